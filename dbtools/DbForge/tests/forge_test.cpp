// DbForge against the real server on the demo plant: the tree, a record's form, edits in the
// record image, and the save read back from the server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/records.h"
#include "dbtools/DbForge/tools/forge_fixture.h"
#include "platform/gui/testing.h"

namespace {

std::string FieldText(const std::uint8_t* image, int offset) {
  return std::string(reinterpret_cast<const char*>(image + offset));
}

TEST(DbForge, TreeFormEditsAndSave) {
  ASSERT_EQ(PtInit("dbforge_test"), 0);
  ForgeFixture forge;
  std::string error = forge.Open(DOVREL_SOURCE_DIR);
  if (error.find("not built") != std::string::npos) GTEST_SKIP() << error;
  ASSERT_EQ(error, "");

  // The tree: groups, record types labelled by message with their count, records.
  std::string count = PtTestText(DbForgeWidget("Count"));
  EXPECT_EQ(count.size(), 5u);
  EXPECT_NE(count, "00000");
  PtTreeItem_t* type = FindListItem("BOILER", 1, nullptr);
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(PtTreeItemText(type), "Аналоговые [ 4 ]");
  PtTreeItem_t* record = FindListItem("BOILER", 1, "TEMP_OUT");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(FindListItem("BOILER", 1, "NO_SUCH"), nullptr);

  // A type selected: the pane is empty, the Tag field holds one blank.
  ForgeFixture::Select(type);
  EXPECT_EQ(nItemSelLevel, DBF_LEVEL_TYPE);
  EXPECT_STREQ(PtTestText(DbForgeWidget("Tag")), " ");

  // The record's form, section 0.
  ForgeFixture::Select(record);
  EXPECT_EQ(nItemSelLevel, DBF_LEVEL_RECORD);
  EXPECT_STREQ(PtTestText(DbForgeWidget("Tag")), "TEMP_OUT");
  PtWidget_t* description = ForgeFixture::At(PtText, 170, 40);
  ASSERT_NE(description, nullptr);
  EXPECT_STREQ(PtTestText(description), "Boiler outlet water temperature");
  EXPECT_NE(PtTestFind(DbForgeWidget("RecordData"), "Описание"), nullptr);

  // Edits go into the record image.
  PtSetResource(description, Pt_ARG_TEXT_STRING, "Outlet temperature", 0);
  PtCallbackInfo_t info{};
  PtInvokeCallbackList(description, Pt_CB_ACTIVATE, &info);
  EXPECT_EQ(FieldText(GstTempRec, 68), "Outlet temperature");
  EXPECT_EQ(GbRecordModified, 1);

  // Field 14 set clears field 15 (the historian flags are exclusive).
  PtWidget_t* hist = ForgeFixture::At(PtToggleButton, 170, 190);
  PtWidget_t* fast = ForgeFixture::At(PtToggleButton, 380, 190);
  ASSERT_NE(hist, nullptr);
  ASSERT_NE(fast, nullptr);
  if (!PtTestIsSet(fast)) PtTestClick(fast);
  std::uint32_t flags;
  std::memcpy(&flags, GstTempRec + 20, 4);
  EXPECT_TRUE(flags & 0x1000);
  if (PtTestIsSet(hist)) PtTestClick(hist);
  PtTestClick(hist);
  std::memcpy(&flags, GstTempRec + 20, 4);
  EXPECT_TRUE(flags & 0x800);
  EXPECT_FALSE(flags & 0x1000);
  EXPECT_FALSE(PtTestIsSet(fast));

  // Tab changes keep the edits: they live in the image.
  PtInvokeCallbackList(DbForgeWidget("TAB2"), Pt_CB_ACTIVATE, &info);
  EXPECT_EQ(nEditPane, 1);
  EXPECT_EQ(ForgeFixture::At(PtText, 170, 40), nullptr);
  PtInvokeCallbackList(DbForgeWidget("TAB1"), Pt_CB_ACTIVATE, &info);
  description = ForgeFixture::At(PtText, 170, 40);
  ASSERT_NE(description, nullptr);
  EXPECT_STREQ(PtTestText(description), "Outlet temperature");

  // Section 2: the I/O server choice; "*NONE*" stores 0, IOSim draws its own form below.
  PtInvokeCallbackList(DbForgeWidget("TAB3"), Pt_CB_ACTIVATE, &info);
  EXPECT_EQ(GuIOServerId, 0);
  for (int pos : {1, 2, 1}) {
    SCOPED_TRACE(pos);
    PtWidget_t* ios = ForgeFixture::At(PtComboBox, 170, 40);
    ASSERT_NE(ios, nullptr);
    PtTestSelect(ios, pos);
    int chosen = pos == 1 ? 1 : 0;  // IOSim, then "*NONE*"
    EXPECT_EQ(GuIOServerId, chosen);
    EXPECT_EQ(GstTempRec[270], chosen);
    EXPECT_EQ(PtTestFind(DbForgeWidget("RecordData"), "Имитатор IOSim") != nullptr, chosen == 1);
  }

  // The save writes the image; read back equal.
  EXPECT_EQ(DoSaveIt(), 1);
  EXPECT_EQ(GbRecordModified, 0);
  EXPECT_EQ(GbDataChanged, 1);
  static std::uint8_t back[DBF_RECORD_MAX];
  ASSERT_EQ(CSQuery(6, GszServer, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, ZarnSizeof(1), back), 1);
  EXPECT_EQ(FieldText(back, 68), "Outlet temperature");
  std::uint32_t stored;
  std::memcpy(&stored, back + 20, 4);
  EXPECT_EQ(stored & 0x1800u, 0x800u);
  EXPECT_EQ(back[270], 1);

  // A rename through the Tag field creates the new record, keeps the old, selects the new.
  PtWidget_t* tag = DbForgeWidget("Tag");
  PtSetResource(tag, Pt_ARG_TEXT_STRING, "TEMP_OUT2", 0);
  PtInvokeCallbackList(tag, Pt_CB_TEXT_CHANGED, &info);
  EXPECT_EQ(GbNameModified, 1);
  EXPECT_EQ(DoSaveIt(), 1);
  EXPECT_NE(CSGetIndex(GszServer, "BOILER", 1, "TEMP_OUT2"), 0u);
  EXPECT_NE(CSGetIndex(GszServer, "BOILER", 1, "TEMP_OUT"), 0u);
  PtTreeItem_t* renamed = FindListItem("BOILER", 1, "TEMP_OUT2");
  ASSERT_NE(renamed, nullptr);
  PtTreeItem_t* current = PtTreeGetCurrent(DbForgeWidget("DbList"));
  EXPECT_EQ(current, renamed) << PtTreeItemText(current) << " " << GszGroup << " " << GszRecord;
  forge.Close();
}

// The operator's answer to the next question box: the button pressed; the text seen is kept.
struct Answer {
  int button = 2;
  std::string text;
  int shown = 0;
};
Answer gAnswer;
int AnswerBox(void*, unsigned) {
  static unsigned long answered = 0;  // the box answered last, until it is gone
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message || PtWidgetRid(PtGetWindow(message)) == answered) return Pt_CONTINUE;
  answered = PtWidgetRid(PtGetWindow(message));
  gAnswer.text = PtTestText(message);
  ++gAnswer.shown;
  char name[8];
  std::snprintf(name, sizeof name, "btn%d", gAnswer.button);
  PtTestClick(PtTestFind(PtGetWindow(message), name));
  return Pt_CONTINUE;
}

std::string Description(const char* record) {
  static std::uint8_t back[DBF_RECORD_MAX];
  if (CSQuery(6, GszServer, "BOILER", 1, record, nullptr, nullptr, ZarnSizeof(1), back) != 1)
    return "(not read)";
  return FieldText(back, 68);
}

void EditDescription(const char* text) {
  PtWidget_t* description = ForgeFixture::At(PtText, 170, 40);
  ASSERT_NE(description, nullptr);
  PtSetResource(description, Pt_ARG_TEXT_STRING, text, 0);
  PtCallbackInfo_t info{};
  PtInvokeCallbackList(description, Pt_CB_ACTIVATE, &info);
}

// Leaving an edited record asks 30231 with its name: no writes nothing and the next record is
// read with its own values, yes writes. Closing asks 30230 only after records were written.
TEST(DbForge, SaveQuestionsAndExit) {
  ASSERT_EQ(PtInit("dbforge_test"), 0);
  ForgeFixture forge;
  std::string error = forge.Open(DOVREL_SOURCE_DIR);
  if (error.find("not built") != std::string::npos) GTEST_SKIP() << error;
  ASSERT_EQ(error, "");
  GbDataChanged = 0;
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  EditDescription("Not to be kept");
  gAnswer = Answer{2};
  ForgeFixture::Select(FindListItem("BOILER", 1, "PRESSURE"));
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_NE(gAnswer.text.find("TEMP_OUT"), std::string::npos) << gAnswer.text;
  EXPECT_EQ(Description("TEMP_OUT"), "Boiler outlet water temperature");
  EXPECT_EQ(FieldText(GstTempRec, 68), "Boiler drum pressure");
  EXPECT_EQ(GbDataChanged, 0);

  EditDescription("Drum pressure");
  gAnswer = Answer{1};
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_IN"));
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_EQ(Description("PRESSURE"), "Drum pressure");
  EXPECT_EQ(GbDataChanged, 1);

  gAnswer = Answer{2};
  ExitSequence(false);
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_EQ(gAnswer.text, "Записи изменены. Сохранить базу данных на диске?");
  GbDataChanged = 0;
  gAnswer = Answer{2};
  ExitSequence(false);
  EXPECT_EQ(gAnswer.shown, 0);
  PtAppRemoveTimer(timer);
  forge.Close();
}

// The operator's choice in the next pop-up menu, by the item's text.
std::string gMenuItem;
bool gMenuDone = false;
int AnswerMenu(void*, unsigned) {
  PtWidget_t* root = DbForgeWindow();
  if (gMenuDone || !root) return Pt_CONTINUE;
  PtWidget_t* menu = nullptr;
  for (PtWidget_t* w = PtWidgetFamily(root, nullptr); w && !menu; w = PtWidgetFamily(root, w))
    if (PtWidgetClass(w) == PtMenu && PtMenuIsUp(w)) menu = w;
  if (!menu) return Pt_CONTINUE;
  gMenuDone = true;
  for (PtWidget_t* w = PtWidgetChildFront(menu); w; w = PtWidgetBrotherInFront(w))
    if (gMenuItem == PtGetString(w, Pt_ARG_TEXT_STRING)) return PtTestClick(w), Pt_CONTINUE;
  PtTestKey(menu, Pk_Escape, 0);
  return Pt_CONTINUE;
}

void ChooseFile(const char* item) {
  gMenuItem = item;
  gMenuDone = false;
  unsigned timer = PtAppAddTimer(20, 20, AnswerMenu, nullptr);
  PtCallbackInfo_t info{};
  PtInvokeCallbackList(DbForgeWidget("File"), Pt_CB_ACTIVATE, &info);
  PtAppRemoveTimer(timer);
}

// The server writes its files after its reply: wait for them.
bool FileHolds(const std::string& path, const std::string& text, int msec = 5000) {
  return dovrel::test::WaitUntil(
      [&] { return dovrel::test::ReadFile(path).find(text) != std::string::npos; }, msec);
}

// The File menu: B has the server write its backup copies (13), S save the groups (14).
TEST(DbForge, FileMenuBackupAndSave) {
  ASSERT_EQ(PtInit("dbforge_test"), 0);
  ForgeFixture forge;
  std::string error = forge.Open(DOVREL_SOURCE_DIR);
  const std::string root = forge.root();
  if (error.find("not built") != std::string::npos) GTEST_SKIP() << error;
  ASSERT_EQ(error, "");
  const std::string db = root + "/conf/Database/";
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  EditDescription("Saved outlet temperature");
  ASSERT_EQ(DoSaveIt(), 1);
  EXPECT_FALSE(FileHolds(db + "BOILER.Group", "Saved outlet temperature", 0));
  ChooseFile("Сохранить резервную копию");
  EXPECT_TRUE(gMenuDone);
  EXPECT_TRUE(FileHolds(db + "BOILER.BUGroup", "Saved outlet temperature"));
  EXPECT_EQ(GbDataChanged, 1);
  ChooseFile("Сохранить базу данных");
  EXPECT_TRUE(FileHolds(db + "BOILER.Group", "Saved outlet temperature"));
  EXPECT_EQ(GbDataChanged, 0);
  forge.Close();
}

// An emptied integer field shows "0" and holds 0; a save while another client holds the
// record's lock tries the lock five times, 10 ms apart, then writes (which ends the lock).
TEST(DbForge, EmptiedIntegerFieldAndSaveUnderLock) {
  ASSERT_EQ(PtInit("dbforge_test"), 0);
  ForgeFixture forge;
  std::string error = forge.Open(DOVREL_SOURCE_DIR);
  if (error.find("not built") != std::string::npos) GTEST_SKIP() << error;
  ASSERT_EQ(error, "");
  ForgeFixture::Select(FindListItem("BOILER", 1, "PRESSURE"));
  PtCallbackInfo_t info{};
  PtInvokeCallbackList(DbForgeWidget("TAB2"), Pt_CB_ACTIVATE, &info);
  PtWidget_t* precision = ForgeFixture::At(PtText, 170, 240);
  ASSERT_NE(precision, nullptr);
  EXPECT_STREQ(PtTestText(precision), "2");
  PtSetResource(precision, Pt_ARG_TEXT_STRING, "", 0);
  PtInvokeCallbackList(precision, Pt_CB_ACTIVATE, &info);
  EXPECT_STREQ(PtTestText(precision), "0");
  std::uint16_t value = 7;
  std::memcpy(&value, GstTempRec + 400, 2);
  EXPECT_EQ(value, 0);

  static std::uint8_t other[DBF_RECORD_MAX];
  std::uint16_t index = 0;
  ASSERT_EQ(CSQuery(10, GszServer, "BOILER", 1, "PRESSURE", &index, nullptr, ZarnSizeof(1), other), 1);
  EXPECT_NE(CSQuery(10, GszServer, "BOILER", 1, "PRESSURE", nullptr, nullptr, ZarnSizeof(1), other), 1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(DoSaveIt(), 1);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(50));
  ASSERT_EQ(CSQuery(10, GszServer, "BOILER", 1, "PRESSURE", nullptr, nullptr, ZarnSizeof(1), other), 1);
  std::memcpy(&value, other + 400, 2);
  EXPECT_EQ(value, 0);
  CSQuery(8, GszServer, "BOILER", 1, "PRESSURE", nullptr, nullptr, ZarnSizeof(1), other);

  // A record gone from the server since the tree was built: the read fails, the pane stays
  // empty, the image holds nothing of the previous record and cannot be saved.
  PtWidget_t* save = DbForgeWidget("SaveIt");
  EXPECT_FALSE(PtWidgetFlags(save) & Pt_GHOST);
  ASSERT_EQ(CSQuery(5, GszServer, "BOILER", 1, "TEMP_SP", nullptr, nullptr, 0, nullptr), 1);
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_SP"));
  EXPECT_EQ(PtWidgetChildFront(DbForgeWidget("RecordData")), nullptr);
  EXPECT_TRUE(PtWidgetFlags(save) & Pt_GHOST);
  EXPECT_EQ(FieldText(GstTempRec, 68), "");
  EXPECT_EQ(DoSaveIt(), 0);
  EXPECT_EQ(CSGetIndex(GszServer, "BOILER", 1, "TEMP_SP"), 0u);
  ForgeFixture::Select(FindListItem("BOILER", 1, "PRESSURE"));
  EXPECT_FALSE(PtWidgetFlags(save) & Pt_GHOST);
  forge.Close();
}

// Started for one record (-G -R -T): the tree holds that record alone and its form is drawn;
// a record that does not exist leaves the whole tree with nothing selected.
TEST(DbForge, SingleRecordModeAndMissingRecord) {
  ASSERT_EQ(PtInit("dbforge_test"), 0);
  struct Case {
    const char* record;
    int single;
  } cases[] = {{"PUMP1", 1}, {"NO_SUCH", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    std::snprintf(GszRecord, sizeof GszRecord, "%s", c.record);
    GuRecType = 2;
    ForgeFixture forge;
    std::string error = forge.Open(DOVREL_SOURCE_DIR, "PUMPS");
    if (error.find("not built") != std::string::npos) GTEST_SKIP() << error;
    ASSERT_EQ(error, "");
    EXPECT_EQ(GbSingleRecordMode, c.single);
    if (c.single) {
      EXPECT_EQ(nItemSelLevel, DBF_LEVEL_RECORD);
      PtTreeItem_t* item = FindListItem("PUMPS", 2, "PUMP1");
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(PtTreeGetCurrent(DbForgeWidget("DbList")), item);
      EXPECT_STREQ(PtTreeItemText(PtTreeItemParent(item)), "Дискретные");
      EXPECT_EQ(FindListItem("PUMPS", 2, "PUMP2"), nullptr);
      EXPECT_NE(ForgeFixture::At(PtText, 170, 40), nullptr);
    } else {
      EXPECT_EQ(nItemSelLevel, DBF_LEVEL_NONE);
      EXPECT_EQ(GuRecType, DBF_NO_TYPE);
      EXPECT_NE(FindListItem("PUMPS", 2, "PUMP2"), nullptr);
      EXPECT_EQ(PtTreeGetCurrent(DbForgeWidget("DbList")), nullptr);
    }
    forge.Close();
  }
  GbSingleRecordMode = 0;
}

}  // namespace
