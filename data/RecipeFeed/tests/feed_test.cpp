// RecipeFeed against the server on the demo plant: the demo's recipe runs and its load is
// recorded; refusals and failures end with -1; texts are printed only with -m; -o changes
// nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/ByteOrder.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/paths.h"
#include "client/records.h"
#include "data/recipe/recipe.h"
#include "data/recipe/tests/recipe_fixture.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"

namespace {

namespace ts = dovrel::test;

class Feed : public ::testing::Test {
 protected:
  void SetUp() override {
    problem_ = recipe_test::StartWithIOSim(server_, tree_.path());
    if (!problem_.empty()) GTEST_SKIP() << problem_;
    recipes_ = std::string(ConfPath()) + "/Recipes";
    for (const char* r : {"BOILER_WARMUP", "BOILER_ECO"}) {
      ts::Child write(ts::BinPath("RecipeWrite"),
                      {std::string(DOVREL_SOURCE_DIR) + "/demo/recipes/" + r + ".txt", recipes_, r});
      ASSERT_EQ(write.Wait(20000), 0) << r;
    }
    // Users: one who may load, one below level 32, one barred from loading recipes.
    recipe_test::BeAdministrator();
    recipe_test::AddUser("op", 0x40);
    recipe_test::AddUser("guest", 0x10);
    recipe_test::AddUser("clerk", 0x40, kUserBarRecipeLoad);
    LogIn("op");
  }
  void LogIn(const char* name) { recipe_test::LogIn(name); }
  // Runs RecipeFeed with the arguments: its exit status; what it printed into *out.
  int Run(const std::vector<std::string>& args, std::string* out) {
    std::string command = "exec '" + ts::BinPath("RecipeFeed") + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    const std::string file = tree_.path() + "/feed.out";
    command += " >'" + file + "' 2>&1";
    ts::Child feed("/bin/sh", {"-c", command});
    int status = feed.Wait(60000);
    *out = ts::ReadFile(file);
    return status;
  }
  double Value(const char* group, const char* record) {
    uint8_t head[68] = {};
    CSQuery(6, DemoServer::kName, group, 1, record, nullptr, nullptr, 68, head);
    return LeGetF64(head, 12);
  }
  std::string Utf8(const std::string& cp866) {
    char out[2000];
    return cp866_to_unc(cp866.c_str(), out, sizeof out) >= 0 ? out : "";
  }

  ts::RunDir run_;
  ts::TempDir tree_;
  DemoServer server_;
  std::string problem_, recipes_;
};

TEST_F(Feed, RunsTheRecipeAndRecordsTheLoad) {
  std::string out;
  ASSERT_EQ(Run({"-f", "BOILER_WARMUP"}, &out), 0) << out;
  EXPECT_EQ(out, "");
  EXPECT_EQ(Value("BOILER", "TEMP_SP"), 85);
  // The control was waited for: the pump runs as the recipe ends.
  EXPECT_EQ(ReadLogical(DemoServer::kName, int(CSGetIndex(DemoServer::kName, "PUMPS", 2, "PUMP1") & 0xFFFF)), 1);
  std::string text(std::size_t(ZarnSizeof(3)), '\0');
  ASSERT_EQ(CSQuery(6, DemoServer::kName, "BOILER", 3, "MODE_TEXT", nullptr, nullptr,
                    int(text.size()), text.data()),
            1);
  EXPECT_EQ(Utf8(text.c_str() + 288), "Прогрев котла: уставка 85 и насос 1 в работу");
  const time_t before = std::time(nullptr) - 60;
  RecipeHeader* h = read_recipe_file(recipes_.c_str(), "BOILER_WARMUP", 1);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->loadUser, "op");
  EXPECT_GE(h->loadTime, double(before));
  EXPECT_EQ(h->count, 4);
  delete_recipe(&h, 0, 1);
  h = read_recipe_file(recipes_.c_str(), "BOILER_WARMUP", 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->count, 4);  // the entries stay as they were
  delete_recipe(&h, 0, 1);

  // -o: the same; the second recipe runs on the default server's points.
  ASSERT_EQ(Run({"-o", "-f", "BOILER_ECO"}, &out), 0) << out;
  EXPECT_EQ(Value("BOILER", "TEMP_SP"), 75);
}

TEST_F(Feed, FailuresEndWithMinusOneAndSpeakOnlyWithMonitor) {
  struct Case {
    const char* what;
    const char* user;
    std::vector<std::string> args;
    const char* printed;  // with -m (the options given, then -m)
  } cases[] = {
      {"missing recipe", "op", {"-f", "NONE"}, "Не удалось открыть"},
      {"name with a slash", "op", {"-f", "../Recipes/BOILER_ECO"}, "RecipeFeed: invalid recipe name"},
      {"name of 49 characters", "op", {"-f", std::string(49, 'A')}, "RecipeFeed: invalid recipe name"},
      {"level 16", "guest", {"-f", "BOILER_WARMUP"}, "Недостаточно прав доступа"},
      {"barred from loading", "clerk", {"-f", "BOILER_WARMUP"}, "Недостаточно прав доступа"},
  };
  for (const Case& c : cases) {
    LogIn(c.user);
    std::string out;
    EXPECT_EQ(Run(c.args, &out), 255) << c.what;
    EXPECT_EQ(out, "") << c.what;
    std::vector<std::string> monitor = c.args;
    monitor.push_back("-m");
    EXPECT_EQ(Run(monitor, &out), 255) << c.what;
    // A line of its own (after the note that no units server runs, once that was asked).
    EXPECT_NE(("\n" + Utf8(out)).find(std::string("\n") + c.printed), std::string::npos)
        << c.what << ": " << Utf8(out);
  }
  // A recipe whose level is above the user's: refused before any entry.
  RecipeHeader* h = read_recipe_file(recipes_.c_str(), "BOILER_WARMUP", 0);
  ASSERT_NE(h, nullptr);
  h->minLevel = 100;
  AccessLevel = 255;
  ASSERT_EQ(write_recipe_file(recipes_.c_str(), "HIGH", h, 0), 1);
  delete_recipe(&h, 0, 1);
  LogIn("op");
  std::string out;
  EXPECT_EQ(Run({"-f", "HIGH", "-m"}, &out), 255);
  EXPECT_NE(Utf8(out).find("\nРецепт HIGH: недостаточный уровень доступа\n"), std::string::npos);
  EXPECT_EQ(Value("BOILER", "TEMP_SP"), 82);  // nothing ran
  std::string invalid;
  EXPECT_EQ(Run({"-x"}, &invalid), 255);
  EXPECT_EQ(invalid, "RecipeFeed: Invalid arg '-x'\n");
}

// A server name longer than the 12 characters a name holds is refused in words: cut, it
// would name another server, whose records the recipe would write.
TEST_F(Feed, AServerNameThatWouldBeCutIsRefused) {
  const std::string given = getenv("SRVRNAME") ? getenv("SRVRNAME") : "";
  setenv("SRVRNAME", "DEMO_BOILER_2", 1);
  std::string out;
  const int status = Run({"-f", "BOILER_WARMUP", "-m"}, &out);
  setenv("SRVRNAME", given.c_str(), 1);
  EXPECT_EQ(status, 255);
  // Told before any server answers, so by the text's number where no text file is read.
  EXPECT_TRUE(Utf8(out).find("25027 DEMO_BOILER_2 SRVRNAME 12") != std::string::npos ||
              Utf8(out).find("Имя сервера DEMO_BOILER_2 в переменной окружения SRVRNAME длиннее 12 знаков") !=
                  std::string::npos) << Utf8(out);
  EXPECT_EQ(Value("BOILER", "TEMP_SP"), 82) << "no recipe ran";
}

// A recipe directory longer than the loader's path holds is refused: cut, it names another
// directory, whose recipe of the same name would be run.
TEST_F(Feed, ARecipeDirectoryTooLongIsRefused) {
  const std::string other = tree_.path() + "/" + std::string(254 - tree_.path().size(), 'r');
  ASSERT_EQ(other.size(), 255u);
  ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
  ts::Child write(ts::BinPath("RecipeWrite"),
                  {std::string(DOVREL_SOURCE_DIR) + "/demo/recipes/BOILER_WARMUP.txt", other,
                   "BOILER_WARMUP"});
  ASSERT_EQ(write.Wait(20000), 0);
  std::string out;
  setenv("RECPPATH", (other + "2").c_str(), 1);
  ASSERT_EQ(mkdir((other + "2").c_str(), 0755), 0);
  EXPECT_EQ(Run({"-f", "BOILER_WARMUP", "-m"}, &out), 255);
  EXPECT_NE(Utf8(out).find("длиннее 255 символов"), std::string::npos) << Utf8(out);
  EXPECT_EQ(Value("BOILER", "TEMP_SP"), 82) << "no recipe ran";
  setenv("RECPPATH", other.c_str(), 1);
  EXPECT_EQ(Run({"-f", "BOILER_WARMUP"}, &out), 0) << "the directory that fits: " << out;
  unsetenv("RECPPATH");
  EXPECT_EQ(Value("BOILER", "TEMP_SP"), 85);
}

// A recipe the server takes in part (it refuses controls) is a failure end that says which
// entries were written and which not; its load is recorded, as entries of it ran.
TEST_F(Feed, ARecipeLoadedInPartIsAFailure) {
  ASSERT_EQ(recipe_test::RestartRefusing(server_, "205", "op"), "");
  std::string out;
  EXPECT_EQ(Run({"-m", "-f", "BOILER_WARMUP"}, &out), 255) << Utf8(out);
  EXPECT_NE(Utf8(out).find("\nРецепт BOILER_WARMUP загружен не полностью. Записаны строки: 1. "
                           "Не записаны строки: 2, 3. Запись DEMO:PUMPS.PUMP1 не выполнена: "
                           "сервер отказал или недоступен\n"),
            std::string::npos)
      << Utf8(out);
  EXPECT_EQ(Value("BOILER", "TEMP_SP"), 82);
  RecipeHeader* h = read_recipe_file(recipes_.c_str(), "BOILER_WARMUP", 1);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->loadUser, "op");
  delete_recipe(&h, 0, 1);
}

// While a recipe with a delay step runs, an engineer saves it with a higher minimum level: the
// record of the load at the run's end keeps what was saved and adds only the load.
TEST_F(Feed, TheRecordOfALoadKeepsAHeaderSavedWhileItRan) {
  const std::string said = tree_.path() + "/feed.out";
  ts::Child feed("/bin/sh", {"-c", "exec '" + ts::BinPath("RecipeFeed") + "' -m -f BOILER_WARMUP >'" +
                                       said + "' 2>&1"});
  // The set point is written before the recipe's pause of a second.
  ASSERT_TRUE(ts::WaitUntil([&] { return Value("BOILER", "TEMP_SP") == 85; }, 30000));
  RecipeHeader* h = read_recipe_file(recipes_.c_str(), "BOILER_WARMUP", 0);
  ASSERT_NE(h, nullptr);
  h->minLevel = 200;
  std::strcpy(h->description, "tightened");
  AccessLevel = 255;
  ASSERT_EQ(write_recipe_file(recipes_.c_str(), "BOILER_WARMUP", h, 0), 1);
  delete_recipe(&h, 0, 1);
  ASSERT_EQ(feed.Wait(60000), 0) << ts::ReadFile(said);
  h = read_recipe_file(recipes_.c_str(), "BOILER_WARMUP", 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->minLevel, 200);
  EXPECT_STREQ(h->description, "tightened");
  EXPECT_STREQ(h->loadUser, "op");
  delete_recipe(&h, 0, 1);
}

// A recipe file that lost entries (cut at a record's end, or within one) is not run in part.
TEST_F(Feed, ADamagedRecipeIsNotRunInPart) {
  const std::string whole = ts::ReadFile(recipes_ + "/BOILER_WARMUP");
  ASSERT_EQ(whole.size(), 1657u + 4 * 892u);
  const double before = Value("BOILER", "TEMP_SP");
  for (std::size_t cut : {std::size_t(892), std::size_t(100)}) {
    ASSERT_TRUE(ts::WriteFile(recipes_ + "/BOILER_WARMUP", whole.substr(0, whole.size() - cut)));
    std::string out;
    EXPECT_EQ(Run({"-m", "-f", "BOILER_WARMUP"}, &out), 255) << cut;
    EXPECT_NE(out.find("BOILER_WARMUP"), std::string::npos) << out;
    EXPECT_EQ(Value("BOILER", "TEMP_SP"), before) << cut;
  }
}

}  // namespace
