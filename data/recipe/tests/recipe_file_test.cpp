// The recipe file: its bytes, reading back, damaged files, the list operations, and the writer's
// backup and the copy to the partner node of a server pair.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "client/ByteOrder.h"
#include "client/tests/zarn_fixture.h"
#include "data/recipe/recipe.h"
#include "client/paths.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvmsg.h"

namespace {

namespace ts = dovrel::test;

// A recipe of two entries: a write on a DEFSERVER point and a program start.
RecipeHeader* Fixture() {
  RecipeHeader* h = new_recipe_header();
  h->reserved0[3] = 0x5A;
  h->saveTime = 1700000000;
  std::strcpy(h->saveUser, "engineer");
  std::strcpy(h->description, "Warm-up");
  std::strcpy(h->inhibit.server, "DEMO");
  std::strcpy(h->inhibit.record, "FLAME_FAIL");
  h->descRecord.flags = DBSEL_DEFAULT_SERVER_ONLY;
  std::strcpy(h->descRecord.record, "MODE_TEXT");
  h->minLevel = 32;
  h->nodes[0] = 0x01;   // node 1
  h->nodes[4] = 0x02;   // node 34
  h->loadTime = 1700000100;
  std::strcpy(h->loadUser, "operator");
  h->reserved1556[79] = 0x77;
  RecipeEntry* e = create_recipe_entry(h, nullptr, 0);
  e->action = RECP_WRITE;
  std::strcpy(e->point.group, "BOILER");
  std::strcpy(e->point.record, "TEMP_SP");
  e->point.type_index = 1;
  e->field = 2;
  e->fieldDef[2] = 'D';
  LePutI32(e->fieldDef, 4, 12);
  LePutI32(e->fieldDef, 8, 8);
  std::strcpy(e->value, "85.5");
  e->kind = 'D';
  RecipeEntry* p = create_recipe_entry(h, nullptr, 1);
  p->action = RECP_PANELVIEW;
  p->flags = RECP_ENTRY_NO_POINT;  // inactive
  p->field = 0;
  std::strcpy(RecipeTarget(p), "BoilerHouse");
  std::strcpy(p->value, "-x 1");
  p->kind = 'S';
  p->row = p;  // in-memory words are never written
  return h;
}

// A scripted server answers the requests of the reader and the writer (field descriptions,
// server nodes, texts).
class RecipeFile : public zarn_test::ClientEnv {
 protected:
  void SetUp() override {
    ClientEnv::SetUp();
    server_ = std::make_unique<ts::Child>(StartServer("T1", 1, 1));
    setenv("SRVRLIST", "T1,[1]/net/node1", 1);
    setenv("SRVRNAME", "T1", 1);
    std::strcpy(DefServer, "T1");
    AccessLevel = 255;
    CurrEntry = 0;
  }
  std::string Path(const std::string& name) { return dir_ / name; }
  std::unique_ptr<ts::Child> server_;
  ts::TempDir dir_;
};

TEST_F(RecipeFile, BytesAtTheirOffsetsAndReadBack) {
  RecipeHeader* h = Fixture();
  ASSERT_EQ(write_recipe_file(dir_.path().c_str(), "WARMUP", h, 0), 1) << PW_err_msg;
  std::string bytes = ts::ReadFile(Path("WARMUP"));
  ASSERT_EQ(bytes.size(), 1657u + 2 * 892u);

  std::vector<uint8_t> want(1657 + 2 * 892, 0);
  auto put = [&](std::size_t at, const void* data, std::size_t n) { std::memcpy(&want[at], data, n); };
  auto text = [&](std::size_t at, const char* s) { put(at, s, std::strlen(s)); };
  text(0, "ZRRECIPE_2.002");
  const std::size_t H = 21;
  want[H + 3] = 0x5A;
  LePutF64(&want[H], 36, 1700000000);
  text(H + 44, "engineer");
  text(H + 75, "Warm-up");
  text(H + 236, "DEMO");
  text(H + 236 + 162, "FLAME_FAIL");
  text(H + 848 + 162, "MODE_TEXT");
  LePutU32(&want[H], 848 + 576, DBSEL_DEFAULT_SERVER_ONLY);
  LePutU16(&want[H], 1464, 32);
  want[H + 1468] = 0x01;
  want[H + 1472] = 0x02;
  LePutF64(&want[H], 1500, 1700000100);
  text(H + 1521, "operator");
  LePutU16(&want[H], 1546, 2);
  want[H + 1556 + 79] = 0x77;
  const std::size_t E1 = 1657, E2 = 1657 + 892;
  LePutU32(&want[E1], 0, RECP_ENTRY_ACTIVE);
  LePutI16(&want[E1], 4, 1);
  LePutI32(&want[E1], 8, 3);
  LePutI32(&want[E1], 12, 'D');
  text(E1 + 16 + 81, "BOILER");
  text(E1 + 16 + 162, "TEMP_SP");
  LePutI16(&want[E1], 16 + 568, 1);
  LePutU16(&want[E1], 630, 2);
  want[E1 + 632 + 2] = 'D';
  LePutI32(&want[E1], 632 + 4, 12);
  LePutI32(&want[E1], 632 + 8, 8);
  text(E1 + 696, "85.5");
  LePutU32(&want[E2], 0, RECP_ENTRY_NO_POINT);
  LePutI16(&want[E2], 4, 2);
  LePutI32(&want[E2], 8, 10);
  LePutI32(&want[E2], 12, 'S');
  text(E2 + 16, "BoilerHouse");
  text(E2 + 696, "-x 1");
  EXPECT_EQ(bytes, std::string(want.begin(), want.end()));

  testing::internal::CaptureStdout();
  RecipeHeader* back = read_recipe_file(dir_.path().c_str(), "WARMUP", 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->count, 2);
  EXPECT_EQ(back->head->next, back->tail);
  EXPECT_EQ(back->tail->prev, back->head);
  EXPECT_EQ(back->tail->row, nullptr);
  // Written again, the recipe read gives the same bytes.
  ASSERT_EQ(write_recipe_file(dir_.path().c_str(), "AGAIN", back, 0), 1);
  EXPECT_EQ(ts::ReadFile(Path("AGAIN")), bytes);
  RecipeHeader* header = read_recipe_file(dir_.path().c_str(), "WARMUP", 1);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->count, 2);
  EXPECT_EQ(header->head, nullptr);
  EXPECT_STREQ(header->description, "Warm-up");
  delete_recipe(&header, 0, 1);
  EXPECT_EQ(header, nullptr) << "a header read alone is freed with the rest";
  delete_recipe(&back, 0, 1);
  delete_recipe(&h, 0, 1);
  EXPECT_EQ(h, nullptr);
}

// A recipe written from its text description (UTF-8) by RecipeWrite keeps its group and point
// names and its mimic name in CP866, as the database and the files are named: kept in UTF-8,
// they named no point and no mimic, and the entries failed when the recipe was loaded.
TEST_F(RecipeFile, RussianNamesOfADescriptionAreStoredInCp866) {
  ASSERT_TRUE(ts::WriteFile(Path("warmup.txt"),
                            "description \"Пуск котла\"\n"
                            "entry 2 T1.КОТЁЛ.N.ДАВЛЕНИЕ 1 \"5\"\n"
                            "entry 10 Котельная 0 \"-x 1\"\n"));
  const std::string recipes = Path("Recipes");
  ts::Child write(ts::BinPath("RecipeWrite"), {Path("warmup.txt"), recipes, "R"});
  ASSERT_EQ(write.Wait(20000), 0);
  const std::string bytes = ts::ReadFile(recipes + "/R");
  ASSERT_EQ(bytes.size(), 1657u + 2 * 892u);
  auto field = [&](std::size_t at) { return std::string(bytes.c_str() + at); };
  const std::size_t E1 = 1657, E2 = 1657 + 892;
  EXPECT_EQ(field(21 + 75), "\x8F\xE3\xE1\xAA \xAA\xAE\xE2\xAB\xA0");  // Пуск котла
  EXPECT_EQ(field(E1 + 16 + 81), "\x8A\x8E\x92\xF0\x8B");                 // КОТЁЛ
  EXPECT_EQ(field(E1 + 16 + 162), "\x84\x80\x82\x8B\x85\x8D\x88\x85");    // ДАВЛЕНИЕ
  EXPECT_EQ(field(E2 + 16), "\x8A\xAE\xE2\xA5\xAB\xEC\xAD\xA0\xEF");     // Котельная
  // Read back, the names show in their letters.
  RecipeHeader* back = read_recipe_file(recipes.c_str(), "R", 0);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->count, 2);
  EXPECT_EQ(recipe_utf8(back->head->point.group), "КОТЁЛ");
  EXPECT_EQ(recipe_utf8(back->head->point.record), "ДАВЛЕНИЕ");
  EXPECT_EQ(recipe_utf8(RecipeTarget(back->tail)), "Котельная");
  delete_recipe(&back, 0, 1);
}

TEST_F(RecipeFile, DamagedFiles) {
  RecipeHeader* h = Fixture();
  ASSERT_EQ(write_recipe_file(dir_.path().c_str(), "R", h, 0), 1);
  delete_recipe(&h, 0, 1);
  const std::string good = ts::ReadFile(Path("R"));
  std::string entry = good.substr(1657, 892);
  auto withCount = [&](int count, int entries) {
    std::string s = good.substr(0, 1657);
    LePutU16(s.data(), 21 + 1546, uint16_t(count));
    for (int i = 0; i < entries; ++i) s += entry;
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
    int count;            // entries of the result, -1 none
    const char* warning;  // the stored and read counts printed, or ""
    const char* message;  // PW_err_msg begins with, or ""
  } cases[] = {
      {"more entries than the count", withCount(1, 3), 3, "stored entries = 1, read entries = 3", ""},
      {"fewer entries than the count", withCount(5, 2), 2, "stored entries = 5, read entries = 2", ""},
      {"count 0 with entries after it", withCount(0, 2), 0, "", ""},
      {"a broken last entry", withCount(2, 1) + entry.substr(0, 100), 1,
       "stored entries = 2, read entries = 1", "Msg#25001"},
      {"wrong magic", "ZRRECIPE_2.001" + good.substr(14), -1, "", "Msg#25011 X ZRRECIPE_2.002"},
      {"short header", good.substr(0, 500), 0, "", "Msg#25001"},
      {"shorter than the magic", good.substr(0, 10), -1, "", "Msg#25000"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ts::WriteFile(Path("X"), c.bytes));
    testing::internal::CaptureStdout();
    RecipeHeader* r = read_recipe_file(dir_.path().c_str(), "X", 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r == nullptr, c.count < 0) << c.what;
    if (r) EXPECT_EQ(r->count, c.count) << c.what;
    if (*c.warning) {
      EXPECT_EQ(out.rfind("WARNING: " + Path("X") + " -\n", 0), 0u) << c.what << ": " << out;
      EXPECT_NE(out.find(c.warning), std::string::npos) << c.what << ": " << out;
    } else {
      EXPECT_EQ(out, "") << c.what;
    }
    // No server here: the texts are their numbers.
    std::string msg = PW_err_msg;
    if (*c.message) EXPECT_EQ(msg.rfind(c.message, 0), 0u) << c.what << ": " << msg;
    else EXPECT_EQ(msg, "") << c.what;
    delete_recipe(&r, 0, 1);
  }
  EXPECT_EQ(is_file_version_okay(dir_.path().c_str(), "R", kRecipeMagic), 1);
  EXPECT_EQ(is_file_version_okay(dir_.path().c_str(), "X", kRecipeMagic), 0);
  EXPECT_EQ(is_file_version_okay(dir_.path().c_str(), "none", kRecipeMagic), 0);
}

// The entries read are numbered by their place, whatever numbers the file gives them (0 in a
// zero-filled tail, one number twice): deleting one by its number deletes that one alone.
TEST_F(RecipeFile, EntriesAreNumberedByTheirPlaceNotByTheFile) {
  RecipeHeader* h = Fixture();
  ASSERT_EQ(write_recipe_file(dir_.path().c_str(), "R", h, 0), 1);
  delete_recipe(&h, 0, 1);
  const std::string good = ts::ReadFile(Path("R"));
  std::string bytes = good.substr(0, 1657);
  LePutU16(bytes.data(), 21 + 1546, 3);
  for (int number : {0, 2, 2}) {
    std::string entry = good.substr(1657, 892);
    LePutI16(entry.data(), 4, int16_t(number));
    entry[696] = char('a' + bytes.size() % 7);  // each value its own
    bytes += entry;
  }
  ASSERT_TRUE(ts::WriteFile(Path("X"), bytes));
  RecipeHeader* r = read_recipe_file(dir_.path().c_str(), "X", 0);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->count, 3);
  std::vector<std::string> values;
  int expected = 0;
  for (RecipeEntry* e = r->head; e; e = e->next) {
    EXPECT_EQ(e->number, ++expected);
    values.push_back(e->value);
  }
  for (int number : {2, 1}) {  // the middle one, then the first
    delete_recipe(&r, number, 0);
    ASSERT_NE(r, nullptr);
    values.erase(values.begin() + (number - 1));
    std::vector<std::string> left;
    for (RecipeEntry* e = r->head; e; e = e->next) left.push_back(e->value);
    EXPECT_EQ(left, values) << number;
    EXPECT_EQ(r->count, int(values.size()));
  }
  delete_recipe(&r, 0, 1);
}

TEST_F(RecipeFile, HeaderOnlyWriteKeepsTheEntriesAndFailuresKeepTheOldFile) {
  RecipeHeader* h = Fixture();
  ASSERT_EQ(write_recipe_file(dir_.path().c_str(), "R", h, 0), 1);
  const std::string before = ts::ReadFile(Path("R"));
  delete_recipe(&h, 1, 0);  // the entries in memory change; the file's stay
  std::strcpy(h->loadUser, "night");
  ASSERT_EQ(write_recipe_file(dir_.path().c_str(), "R", h, 1), 1);
  const std::string after = ts::ReadFile(Path("R"));
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(1657), before.substr(1657));
  EXPECT_EQ(after.substr(21 + 1521, 6), std::string("night\0", 6));
  // This node serves T1: the backup made during the write is gone.
  EXPECT_NE(access(Path(".R.bak").c_str(), F_OK), 0);
  // A header-only write needs a file to keep the entries of.
  EXPECT_EQ(write_recipe_file(dir_.path().c_str(), "NEW", h, 1), 0);
  EXPECT_NE(access(Path("NEW").c_str(), F_OK), 0);

  // Refusals: level, name, nothing to write.
  AccessLevel = 31;
  EXPECT_EQ(write_recipe_file(dir_.path().c_str(), "R", h, 0), 0);
  EXPECT_STREQ(PW_err_msg, "Msg#27721");  // no server here: the text is its number
  AccessLevel = 255;
  EXPECT_EQ(write_recipe_file(dir_.path().c_str(), "", h, 0), 0);
  EXPECT_STREQ(PW_err_msg, "Msg#25026");
  EXPECT_EQ(write_recipe_file(dir_.path().c_str(), "R", nullptr, 0), 0);
  EXPECT_NE(std::string(PW_err_msg).find(": Nothing to write ?"), std::string::npos);
  // A directory that cannot be written: the old recipe stays whole (not testable as root).
  ASSERT_EQ(chmod(dir_.path().c_str(), 0500), 0);
  if (::access(dir_.path().c_str(), W_OK) != 0) {
    EXPECT_EQ(write_recipe_file(dir_.path().c_str(), "R", h, 0), 0);
    EXPECT_EQ(ts::ReadFile(Path("R")), after);
  }
  chmod(dir_.path().c_str(), 0700);
  delete_recipe(&h, 0, 1);
}

// A disk that fails at the start, halfway or at the end of a write: every write is refused in
// words (25002), and the recipe on disk stays whole, for a save as for the record of a load.
TEST_F(RecipeFile, AFailingDiskKeepsTheRecipeWhole) {
  RecipeHeader* h = Fixture();
  ASSERT_EQ(write_recipe_file(dir_.path().c_str(), "R", h, 0), 1);
  const std::string before = ts::ReadFile(Path("R"));
  std::strcpy(h->description, "changed");
  std::strcpy(h->loadUser, "op");
  for (const char* at : {"open", "write", "commit"}) {
    ts::FailingWrites failing(dir_.path(), at);
    for (int headerOnly : {0, 1}) {
      PW_err_msg[0] = 0;
      EXPECT_EQ(write_recipe_file(dir_.path().c_str(), "R", h, headerOnly), 0) << at << headerOnly;
      EXPECT_STREQ(PW_err_msg, "Msg#25002 R") << at << headerOnly;  // no server texts here
      EXPECT_EQ(ts::ReadFile(Path("R")), before) << at << headerOnly;
    }
  }
  delete_recipe(&h, 0, 1);
}


// A recipe name that is a directory's in the recipe directory: it opens and cannot be read.
// The save and the record of a load are refused in words; the directory stays as it was.
TEST_F(RecipeFile, AWriteOverADirectorysNameIsRefused) {
  RecipeHeader* h = Fixture();
  ASSERT_EQ(::mkdir(Path("R").c_str(), 0700), 0);
  for (int headerOnly : {0, 1}) {
    PW_err_msg[0] = 0;
    int written = -1;
    EXPECT_NO_THROW(written = write_recipe_file(dir_.path().c_str(), "R", h, headerOnly));
    EXPECT_EQ(written, 0) << headerOnly;
    EXPECT_STREQ(PW_err_msg, "Msg#25002 R") << headerOnly;  // no server texts here
  }
  struct stat st{};
  EXPECT_TRUE(::stat(Path("R").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  delete_recipe(&h, 0, 1);
}

TEST(RecipeBackupName, HiddenAndNeverARecipesName) {
  const std::string n48(48, 'b');
  EXPECT_EQ(recipe_backup_name("WARMUP"), ".WARMUP.bak");
  EXPECT_EQ(recipe_backup_name("WARMUP.v2.rcp"), ".WARMUP.v2.rcp.bak");
  EXPECT_EQ(recipe_backup_name("WARMUP.bak"), ".WARMUP.bak.bak");
  EXPECT_EQ(recipe_backup_name(n48.c_str()), "." + n48 + ".bak");
  for (const char* name : {"WARMUP", "WARMUP.bak", "WARMUP.1"}) {
    EXPECT_TRUE(recipe_name_allowed(name)) << name;
    EXPECT_FALSE(recipe_name_allowed(recipe_backup_name(name).c_str())) << name;
  }
}

// Recipes "pump", "pump.bak" and "pump.1": saving and recording loads of "pump" leave the
// others as they were; the backup is a file no chooser lists and no loader runs.
TEST_F(RecipeFile, ABackupNeverTakesARecipesName) {
  RecipeHeader* h = Fixture();
  std::map<std::string, std::string> others;
  for (const char* name : {"pump.bak", "pump.1"}) {
    std::snprintf(h->description, sizeof h->description, "%s", name);
    ASSERT_EQ(write_recipe_file(dir_.path().c_str(), name, h, 0), 1) << name;
    others[name] = ts::ReadFile(Path(name));
  }
  std::strcpy(h->description, "pump");
  ASSERT_EQ(write_recipe_file(dir_.path().c_str(), "pump", h, 0), 1);
  ASSERT_EQ(write_recipe_file(dir_.path().c_str(), "pump", h, 0), 1);
  std::strcpy(h->loadUser, "op");
  ASSERT_EQ(write_recipe_file(dir_.path().c_str(), "pump", h, 1), 1);
  for (const auto& [name, bytes] : others) EXPECT_EQ(ts::ReadFile(Path(name)), bytes) << name;
  EXPECT_EQ(write_recipe_file(dir_.path().c_str(), ".pump.bak", h, 0), 0);  // not a recipe's name
  delete_recipe(&h, 0, 1);
}

// A recipe the user may read but not write keeps its guard: below its minimum the save is
// refused for the level (it was replaced unchecked), and at the level it is not replaced
// either; the file stays as it was. The user is one without root's way past the file's mode.
TEST_F(RecipeFile, ARecipeReadOnlyToTheUserIsGuardedAndKept) {
  RecipeHeader* h = Fixture();
  h->minLevel = 240;
  // A directory the other user reaches (the test's own may be closed to others), where anyone
  // may make and rename files.
  char made[] = "/tmp/recipe-shared-XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const std::string dir = made;
  struct Gone {
    std::string path;
    ~Gone() { std::filesystem::remove_all(path); }
  } gone{dir};
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  ASSERT_EQ(write_recipe_file(dir.c_str(), "LOCKED", h, 0), 1);
  const std::string file = dir + "/LOCKED";
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  const std::string before = ts::ReadFile(file);
  h->minLevel = 0;
  struct Case {
    int level;
    const char* message;
  } cases[] = {{128, "Msg#27721"}, {255, "Msg#25002"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    AccessLevel = c.level;
    ASSERT_EQ(setresuid(65534, 65534, 0), 0);  // root kept as the saved user, to come back
    const int written = write_recipe_file(dir.c_str(), "LOCKED", h, 0);
    ASSERT_EQ(setresuid(0, 0, 0), 0);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(std::string(PW_err_msg).rfind(c.message, 0), 0u) << PW_err_msg;
    EXPECT_TRUE(ts::ReadFile(file) == before);
  }
  delete_recipe(&h, 0, 1);
}

// The minimum level that rules a save is the recipe's on disk: a lowered copy, or a new recipe
// saved over the name, is refused below it and the file stays.
TEST_F(RecipeFile, TheMinimumOnDiskRulesTheSave) {
  RecipeHeader* h = Fixture();
  h->minLevel = 240;
  ASSERT_EQ(write_recipe_file(dir_.path().c_str(), "GUARDED", h, 0), 1);
  const std::string before = ts::ReadFile(Path("GUARDED"));
  AccessLevel = 128;
  h->minLevel = 0;
  EXPECT_EQ(write_recipe_file(dir_.path().c_str(), "GUARDED", h, 0), 0);
  EXPECT_STREQ(PW_err_msg, "Msg#27721");
  RecipeHeader* fresh = new_recipe_header();
  create_recipe_entry(fresh, nullptr, 0);
  EXPECT_EQ(write_recipe_file(dir_.path().c_str(), "GUARDED", fresh, 0), 0);
  EXPECT_EQ(ts::ReadFile(Path("GUARDED")), before);
  // At the recipe's level it saves.
  AccessLevel = 240;
  EXPECT_EQ(write_recipe_file(dir_.path().c_str(), "GUARDED", fresh, 0), 1);
  delete_recipe(&fresh, 0, 1);
  delete_recipe(&h, 0, 1);
}

// The record of a load changes only the load's time and user, on the header as the file holds
// it then: a save made while the recipe ran stays.
TEST_F(RecipeFile, TheRecordOfALoadKeepsAHeaderSavedMeanwhile) {
  RecipeHeader* h = Fixture();
  h->minLevel = 32;
  ASSERT_EQ(write_recipe_file(dir_.path().c_str(), "R", h, 0), 1);
  RecipeHeader* run = read_recipe_file(dir_.path().c_str(), "R", 0);
  ASSERT_NE(run, nullptr);
  // Meanwhile the engineer tightens the access and changes the description.
  h->minLevel = 200;
  std::strcpy(h->description, "tightened");
  ASSERT_EQ(write_recipe_file(dir_.path().c_str(), "R", h, 0), 1);
  std::strcpy(run->loadUser, "op");
  run->loadTime = 1.7e9;
  ASSERT_EQ(write_recipe_file(dir_.path().c_str(), "R", run, 1), 1);
  RecipeHeader* back = read_recipe_file(dir_.path().c_str(), "R", 1);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->minLevel, 200);
  EXPECT_STREQ(back->description, "tightened");
  EXPECT_STREQ(back->loadUser, "op");
  EXPECT_DOUBLE_EQ(back->loadTime, 1.7e9);
  delete_recipe(&back, 0, 1);
  delete_recipe(&run, 0, 1);
  delete_recipe(&h, 0, 1);
}

TEST(RecipeList, InsertDeleteAndCurrentEntry) {
  // Each entry's value names its order of creation; the list is read back as those names.
  auto order = [](RecipeHeader* h) {
    std::string s;
    for (RecipeEntry* e = h->head; e; e = e->next) {
      s += e->value;
      if (e->next && e->next->prev != e) s += "!";
    }
    if (h->tail && h->tail->next) s += "!";
    return s;
  };
  struct Step {
    char op;    // 'i' insert after n, 'd' delete number n
    int n;
    const char* list;
    int count, current;
  } steps[] = {
      {'i', 0, "a", 1, 1},     {'i', 0, "ba", 2, 1},   {'i', 2, "bac", 3, 1},
      {'i', 9, "bacd", 4, 1},  {'i', 1, "beacd", 5, 1}, {'d', 3, "becd", 4, 1},
  };
  // The open recipe: the current entry follows its insertions and deletions.
  CurrEntry = 0;
  RecipeHeader* h = &Recp;
  delete_recipe(&h, 0, 0);
  char name = 'a';
  for (const Step& s : steps) {
    if (s.op == 'i') {
      RecipeEntry* e = create_recipe_entry(h, nullptr, s.n);
      ASSERT_NE(e, nullptr);
      e->value[0] = name++;
      EXPECT_EQ(e->flags, RECP_ENTRY_ACTIVE);
      EXPECT_EQ(e->field, 1);
    } else {
      delete_recipe(&h, s.n, 0);
    }
    EXPECT_EQ(order(h), s.list);
    EXPECT_EQ(h->count, s.count);
    EXPECT_EQ(CurrEntry, s.current);
  }
  // Deleting 3 of 5 leaves 1, 2, 4, 5 until the next insertion renumbers.
  std::string got;
  for (RecipeEntry* e = h->head; e; e = e->next) got += std::to_string(e->number);
  EXPECT_EQ(got, "1245");
  EXPECT_EQ(find_recipe_entry(h, 3), nullptr);
  EXPECT_STREQ(find_recipe_entry(h, 4)->value, "c");
  EXPECT_EQ(find_recipe_entry(h, 0), nullptr);
  // A copy of an entry keeps its contents and gets links of its own.
  RecipeEntry* copy = create_recipe_entry(h, find_recipe_entry(h, 5), 0);
  EXPECT_STREQ(copy->value, "d");
  EXPECT_EQ(order(h), "dbecd");
  CurrEntry = 5;
  delete_recipe(&h, 5, 0);
  EXPECT_EQ(CurrEntry, 4);
  delete_recipe(&h, 0, 0);
  ASSERT_EQ(h, &Recp);
  EXPECT_EQ(h->count, 0);
  EXPECT_EQ(h->head, nullptr);
  EXPECT_EQ(CurrEntry, 0);

  // A recipe read aside (a file's header for a save, a recipe a loader runs), filled and freed,
  // leaves the open recipe's current entry alone: none stays none, entry 3 stays 3.
  RecipeHeader* aside = new_recipe_header();
  create_recipe_entry(aside, nullptr, 0);
  EXPECT_EQ(CurrEntry, 0);
  for (int n = 0; n < 3; ++n) create_recipe_entry(h, nullptr, n);
  CurrEntry = 3;
  create_recipe_entry(aside, nullptr, 1);
  delete_recipe(&aside, 1, 1);
  EXPECT_EQ(aside->count, 1);
  EXPECT_EQ(CurrEntry, 3);
  delete_recipe(&aside, 2, 1);  // numbers keep their gap until an insertion
  EXPECT_EQ(aside, nullptr);
  EXPECT_EQ(CurrEntry, 3);
  aside = new_recipe_header();
  aside->count = 2;  // a header read alone counts entries it never loaded
  delete_recipe(&aside, 0, 1);
  EXPECT_EQ(aside, nullptr);
  EXPECT_EQ(CurrEntry, 3);
  delete_recipe(&h, 0, 0);
  EXPECT_EQ(CurrEntry, 0);
  EXPECT_EQ(create_recipe_entry(nullptr, nullptr, 0), nullptr);
}

// A server pair on nodes 1 and 2 of one host, and a workstation, node 3.
class RecipePair : public zarn_test::ClientEnv {};

TEST_F(RecipePair, ServerNodeCopiesToThePartnerAndDropsTheBackup) {
  ts::Child prime = StartServer("T1", 1, 1);
  ts::Child backup = StartServer("T1", 2, 0);
  setenv("SRVRLIST", "T1,[1]/net/node1,[2]/net/node2", 1);
  setenv("SRVRNAME", "T1", 1);
  std::strcpy(DefServer, "T1");
  AccessLevel = 255;
  const std::string dir = tmp_ / "Recipes";
  mkdir(dir.c_str(), 0700);
  char real[4096];
  ASSERT_GT(ipc_real_path(("/net/node2" + dir).c_str(), real, sizeof real), 0);
  ASSERT_EQ(std::system(("mkdir -p '" + std::string(real) + "'").c_str()), 0);
  const std::string partner = real;

  RecipeHeader* h = Fixture();
  ASSERT_EQ(write_recipe_file(dir.c_str(), "R", h, 0), 1) << PW_err_msg;
  ASSERT_EQ(write_recipe_file(dir.c_str(), "R", h, 0), 1) << PW_err_msg;
  const std::string local = ts::ReadFile(dir + "/R");
  EXPECT_EQ(local.size(), 1657u + 2 * 892u);
  EXPECT_EQ(ts::ReadFile(partner + "/R"), local);
  EXPECT_NE(access((dir + "/.R.bak").c_str(), F_OK), 0);  // removed on a server node
  // A long name: its backup is still another name, the recipe stays.
  const std::string longName(48, 'L');
  ASSERT_EQ(write_recipe_file(dir.c_str(), longName.c_str(), h, 0), 1);
  ASSERT_EQ(write_recipe_file(dir.c_str(), longName.c_str(), h, 0), 1);
  EXPECT_EQ(ts::ReadFile(dir + "/" + longName), local);
  EXPECT_EQ(ts::ReadFile(partner + "/" + longName), local);
  // The partner's directory gone: the recipe is written here, the failed copy told and logged.
  ASSERT_EQ(std::system(("rm -rf '" + partner + "'").c_str()), 0);
  EXPECT_EQ(write_recipe_file(dir.c_str(), "R", h, 0), 2);
  char told[512];
  QvFormatMsg(told, sizeof told, 25039, "R", "2");
  EXPECT_STREQ(PW_err_msg, told);
  EXPECT_EQ(ts::ReadFile(dir + "/R"), local);
  EXPECT_NE(ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat").find(told), std::string::npos);

  // The workstation: no partner copy, the backup stays.
  setenv("MVRNODE", "3", 1);
  setenv("DOVREL_NODENAME", "node3", 1);
  ResetLibrary();
  const std::string ws = tmp_ / "ws";
  mkdir(ws.c_str(), 0700);
  ASSERT_EQ(write_recipe_file(ws.c_str(), "W", h, 0), 1) << PW_err_msg;
  std::strcpy(h->description, "changed");
  ASSERT_EQ(write_recipe_file(ws.c_str(), "W", h, 0), 1) << PW_err_msg;
  EXPECT_EQ(ts::ReadFile(ws + "/.W.bak"), local);
  EXPECT_NE(ts::ReadFile(ws + "/W"), local);
  EXPECT_NE(access((partner + "/W").c_str(), F_OK), 0);
  delete_recipe(&h, 0, 1);
}

}  // namespace
