// Running recipes against the server on a small plant, its controls carried out by the
// simulating I/O server: the refusals before any entry, then writes, flag bits, times,
// controls with and without waiting, delays, shell commands, program starts, the description
// record and the record of the load.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "client/ByteOrder.h"
#include "client/RecordHeader.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/controls.h"
#include "client/faultlog.h"
#include "client/histread.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/timestamp.h"
#include "data/recipe/recipe.h"
#include "data/recipe/tests/recipe_fixture.h"
#include "data/testing/op_events.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvtime.h"

namespace {

namespace ts = dovrel::test;

std::string Utf8(const char* cp866) {
  char out[1200];
  return cp866_to_unc(cp866, out, sizeof out) >= 0 ? out : "";
}

DbSelectInfo Point(const char* group, int type, const char* record) {
  DbSelectInfo p{};
  std::snprintf(p.server, sizeof p.server, "%s", DemoServer::kName);
  std::snprintf(p.group, sizeof p.group, "%s", group);
  std::snprintf(p.record, sizeof p.record, "%s", record);
  const char* names[] = {"", "Numeric", "Logical", "Text"};
  std::snprintf(p.type_text, sizeof p.type_text, "%s", type <= 3 ? names[type] : "");
  p.type_index = int16_t(type);
  return p;
}

class RecipeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    problem_ = recipe_test::StartWithIOSim(
        server_, tree_.path(), std::string(DOVREL_SOURCE_DIR) + "/data/recipe/tests/plant.txt");
    if (!problem_.empty()) GTEST_SKIP() << problem_;
    // The programs recipes start are stand-ins that log their arguments.
    const std::string stubs = tree_.path() + "/stubs";
    mkdir(stubs.c_str(), 0777);
    mkdir((stubs + "/bin").c_str(), 0777);
    for (const char* p : {"PanelView", "CurveWatch", "ReportRun", "krel"})
      ASSERT_EQ(symlink(ts::BinPath("recipe_stub").c_str(), (stubs + "/bin/" + p).c_str()), 0);
    setenv("MVRPATH", stubs.c_str(), 1);
    ZarnPathsReset();
    log_ = tree_.path() + "/stub.log";
    setenv("RECIPE_STUB_LOG", log_.c_str(), 1);
    std::snprintf(DefServer, sizeof DefServer, "%s", DemoServer::kName);
    std::snprintf(RecpFSpec + kRecpFSpecName, kRecipeNameMax + 1, "TEST");
    recipe_test::BeAdministrator();
    recipe_test::AddUser("chief", 0xF0);
    recipe_test::LogIn("chief");
    // The I/O server takes controls once it has attached its queue.
    uint8_t off[8] = {};
    int spare = Index("PUMPS", 2, "SPARE");
    ASSERT_TRUE(ts::WaitUntil([&] { return ExecControl(DemoServer::kName, 2, spare, 1, off) == 1; },
                              20000));
    Monitor = 0;
  }
  void TearDown() override {
    unsetenv("RECIPE_STUB_LOG");
    unsetenv("RECIPE_STUB_HOME");
    Monitor = 0;
  }
  int Index(const char* group, int type, const char* record) {
    return int(CSGetIndex(DemoServer::kName, group, type, record) & 0xFFFF);
  }
  // The bytes of a record.
  std::string Record(const char* group, int type, const char* record) {
    std::string r(std::size_t(ZarnSizeof(type)), '\0');
    EXPECT_EQ(CSQuery(6, DemoServer::kName, group, type, record, nullptr, nullptr, int(r.size()),
                      r.data()),
              1);
    return r;
  }
  double Value(const char* record) {
    return LeGetF64(Record("BOILER", 1, record).data(), 12);
  }
  // A recipe loadable on node 1 by level 32.
  RecipeHeader* NewRecipe() {
    RecipeHeader* h = new_recipe_header();
    h->minLevel = 32;
    h->nodes[0] = 0x01;
    std::snprintf(h->description, sizeof h->description, "Warm-up");
    return h;
  }
  RecipeEntry* Add(RecipeHeader* h, int action, const DbSelectInfo* point, int field,
                   const char* value) {
    RecipeEntry* e = create_recipe_entry(h, nullptr, h->count);
    e->action = action;
    e->field = uint16_t(field);
    if (point) e->point = *point;
    else e->flags |= RECP_ENTRY_NO_POINT;
    std::snprintf(e->value, sizeof e->value, "%s", value);
    return e;
  }

  ts::RunDir run_;
  ts::TempDir tree_;
  DemoServer server_;
  std::string problem_, log_;
};

TEST_F(RecipeRun, RefusalsBeforeAnyEntry) {
  const DbSelectInfo sp = Point("BOILER", 1, "TEMP_SP");
  struct Case {
    const char* what;
    int minLevel;
    uint8_t node0, node1;  // first two bytes of the node bitmap
    DbSelectInfo inhibit;
    int result;
    const char* message;
  } cases[] = {
      {"level above the user's", 241, 0x01, 0, {}, 0, "Рецепт TEST: недостаточный уровень доступа"},
      {"no node allowed", 32, 0, 0, {}, 0, "Рецепт TEST нельзя загрузить на узле 1"},
      {"another node allowed", 32, 0x02, 0x80, {}, 0, "Рецепт TEST нельзя загрузить на узле 1"},
      {"inhibit record missing", 32, 0x01, 0, Point("BOILER", 1, "NOWHERE"), 0,
       "Запись Numeric DEMO:BOILER.NOWHERE не найдена"},
      {"logical inhibit raised", 32, 0x01, 0, Point("BOILER", 2, "FLAME_FAIL"), 0,
       "Загрузка рецепта TEST запрещена"},
      {"numeric inhibit above 2^-52", 32, 0x01, 0, Point("BOILER", 1, "INH_ON"), 0,
       "Загрузка рецепта TEST запрещена"},
      {"numeric inhibit at 2^-52", 32, 0x01, 0, Point("BOILER", 1, "INH_EPS"), 1, ""},
      {"numeric inhibit negative", 32, 0x01, 0, Point("BOILER", 1, "INH_NEG"), 1, ""},
      {"numeric inhibit zero", 32, 0x01, 0, Point("BOILER", 1, "INH_ZERO"), 1, ""},
      {"logical inhibit normal", 32, 0x01, 0, Point("BOILER", 2, "FLAME_OK"), 1, ""},
      {"a text never inhibits", 32, 0x01, 0, Point("BOILER", 3, "MODE_TEXT"), 1, ""},
  };
  double value = 60;
  for (const Case& c : cases) {
    RecipeHeader* h = NewRecipe();
    h->minLevel = uint16_t(c.minLevel);
    h->nodes[0] = c.node0;
    h->nodes[1] = c.node1;
    h->inhibit = c.inhibit;
    value += 1;
    Add(h, RECP_WRITE, &sp, 1, std::to_string(value).c_str());
    update_recipe_field_data(h);
    double before = Value("TEMP_SP");
    PW_err_msg[0] = 0;
    EXPECT_EQ(process_recipe(h), c.result) << c.what;
    EXPECT_EQ(Utf8(PW_err_msg), c.message) << c.what;
    EXPECT_EQ(Value("TEMP_SP"), c.result ? value : before) << c.what;
    delete_recipe(&h, 0, 1);
  }
  EXPECT_EQ(process_recipe(nullptr), 0);
  EXPECT_STREQ(PW_err_msg, "process_recipe(): NULL pointer\n");
}

TEST_F(RecipeRun, AControlOfAnInhibitedPointIsRefusedWithItsReason) {
  const DbSelectInfo sp = Point("BOILER", 1, "TEMP_SP");
  const int index = Index("BOILER", 1, "TEMP_SP");
  ASSERT_EQ(HeaderBits(DemoServer::kName, index, 4, 1), 1);  // Lockout's inhibit and reason
  std::string reason(592, '\0');
  char text[64];
  unc_to_cp866("Ремонт клапана", text, sizeof text);
  std::memcpy(reason.data() + 288, text, std::strlen(text));
  ASSERT_EQ(CSQuery(8, DemoServer::kName, "BOILER", 3, "1-TEMP_SP", nullptr, nullptr, 592,
                    reason.data()),
            1);
  RecipeHeader* h = NewRecipe();
  Add(h, RECP_CONTROL, &sp, 1, "97");
  update_recipe_field_data(h);
  const double before = Value("TEMP_SP");
  PW_err_msg[0] = 0;
  process_recipe(h);
  EXPECT_EQ(Utf8(PW_err_msg),
            "Рецепт TEST загружен не полностью. Записаны строки: нет. Не записаны строки: 1. "
            "Управление точкой BOILER.TEMP_SP запрещено (запрет управления): Ремонт клапана");
  EXPECT_EQ(Value("TEMP_SP"), before);
  delete_recipe(&h, 0, 1);
}

// A control entry naming a field other than the value (a file made before the builder
// refused it) is not carried out: told, and the point's output is not driven with that field.
TEST_F(RecipeRun, AControlOnAnotherFieldIsRefused) {
  const DbSelectInfo sp = Point("BOILER", 1, "TEMP_SP");
  RecipeHeader* h = NewRecipe();
  Add(h, RECP_CONTROL, &sp, 39, "95");  // the high limit
  update_recipe_field_data(h);
  const double before = Value("TEMP_SP");
  const std::string record = Record("BOILER", 1, "TEMP_SP");
  PW_err_msg[0] = 0;
  process_recipe(h);
  EXPECT_EQ(RecpRunFailures, 1);
  EXPECT_EQ(Utf8(PW_err_msg),
            "Рецепт TEST загружен не полностью. Записаны строки: нет. Не записаны строки: 1. "
            "Команда управления возможна только для поля значения");
  EXPECT_EQ(Value("TEMP_SP"), before);
  EXPECT_TRUE(Record("BOILER", 1, "TEMP_SP") == record);
  delete_recipe(&h, 0, 1);
}

// A Russian text control reaches the record whole, in CP866 as the recipe and the record keep
// it; a text with a sign the system does not store is refused and told as such, not as the
// server's refusal.
TEST_F(RecipeRun, ATextControlGoesWholeOrIsToldWhyNot) {
  const DbSelectInfo order = Point("ORDERS", 3, "ORDER");
  char text[129];
  unc_to_cp866("Перейти на ручное управление котлом", text, sizeof text);
  RecipeHeader* h = NewRecipe();
  Add(h, RECP_CONTROL_WAIT, &order, 1, text);
  update_recipe_field_data(h);
  PW_err_msg[0] = 0;
  EXPECT_EQ(process_recipe(h), 1);
  EXPECT_EQ(RecpRunFailures, 0) << Utf8(PW_err_msg);
  EXPECT_EQ(Record("ORDERS", 3, "ORDER").c_str() + 288, std::string(text));
  delete_recipe(&h, 0, 1);

  h = NewRecipe();
  Add(h, RECP_CONTROL, &order, 1, "\x8D\xA0\xE1\xAE\xE1\r");  // "Насос" and a carriage return
  update_recipe_field_data(h);
  PW_err_msg[0] = 0;
  process_recipe(h);
  EXPECT_EQ(RecpRunFailures, 1);
  EXPECT_EQ(Utf8(PW_err_msg),
            "Рецепт TEST загружен не полностью. Записаны строки: нет. Не записаны строки: 1. "
            "Текст управления точкой ORDERS.ORDER не отправлен: он длиннее 300 знаков или в нем "
            "есть знак вне набора знаков системы");
  EXPECT_EQ(Record("ORDERS", 3, "ORDER").c_str() + 288, std::string(text));
  delete_recipe(&h, 0, 1);
}

// No historian runs: the server stores the description and answers that its history was
// missed (28153). The description is written, the load goes on, and its event is logged.
TEST_F(RecipeRun, ADescriptionStoredWithItsHistoryMissedIsWritten) {
  server_.zarn_args = {"-d", "-H"};
  // The server runs from the installation, not from the stand-ins' directory.
  const std::string stubs = getenv("MVRPATH");
  setenv("MVRPATH", (tree_.path() + "/mvr").c_str(), 1);
  const std::string restarted = recipe_test::RestartRefusing(server_, "", "chief");
  setenv("MVRPATH", stubs.c_str(), 1);
  ASSERT_EQ(restarted, "");
  RecipeHeader* h = NewRecipe();
  h->descRecord = Point("BOILER", 3, "MODE_LOG");
  h->descRecord.flags = DBSEL_DEFAULT_SERVER_ONLY;
  h->descRecord.server[0] = 0;
  ASSERT_TRUE(OperatorEventsStart(DemoServer::kName));
  PW_err_msg[0] = 0;
  EXPECT_EQ(process_recipe(h), 1) << Utf8(PW_err_msg);
  EXPECT_EQ(RecpRunFailures, 0) << Utf8(PW_err_msg);
  EXPECT_NE(Record("BOILER", 3, "MODE_LOG").find("Warm-up"), std::string::npos);
  const std::vector<std::string> events = OperatorEvents(DemoServer::kName, "MODE_LOG");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], "chief=Warm-up");
  delete_recipe(&h, 0, 1);
}

// A recipe loaded in part whose description record could not be written either: the text told
// names the entries not written and the record left without the description (it named the
// entries alone).
TEST_F(RecipeRun, APartLoadWithItsDescriptionLeftTellsBoth) {
  const DbSelectInfo sp = Point("BOILER", 1, "TEMP_SP"), missing = Point("PUMPS", 1, "PUMP1");
  RecipeHeader* h = NewRecipe();
  h->descRecord = Point("BOILER", 3, "NO_SUCH_TEXT");
  Add(h, RECP_WRITE, &sp, 1, "85.5");
  Add(h, RECP_WRITE, &missing, 1, "7");
  update_recipe_field_data(h);
  PW_err_msg[0] = 0;
  EXPECT_EQ(process_recipe(h), 1);
  EXPECT_EQ(Value("TEMP_SP"), 85.5);
  EXPECT_EQ(RecpRunFailures, 2);
  EXPECT_EQ(Utf8(PW_err_msg), "Рецепт TEST загружен не полностью. Записаны строки: 1. "
                              "Не записаны строки: 2. Запись Numeric DEMO:PUMPS.PUMP1 не найдена. "
                              "Описание рецепта не записано в DEMO:BOILER.NO_SUCH_TEXT. "
                              "Запись Text DEMO:BOILER.NO_SUCH_TEXT не найдена");
  delete_recipe(&h, 0, 1);
}

TEST_F(RecipeRun, EntriesInOrder) {
  const DbSelectInfo sp = Point("BOILER", 1, "TEMP_SP"), out = Point("BOILER", 1, "TEMP_OUT");
  const DbSelectInfo pump1 = Point("PUMPS", 2, "PUMP1"), pump2 = Point("PUMPS", 2, "PUMP2");
  RecipeHeader* h = NewRecipe();
  h->descRecord = Point("BOILER", 3, "MODE_TEXT");
  h->descRecord.flags = DBSEL_DEFAULT_SERVER_ONLY;  // read from the default server
  h->descRecord.server[0] = 0;
  Add(h, RECP_WRITE, &sp, 1, "85.5");
  Add(h, RECP_WRITE, &out, 20, "Outlet after the recipe");  // a text shorter than its field
  Add(h, RECP_WRITE, &out, 13, "1");                          // alarms disabled: one flag bit
  RecipeEntry* time = Add(h, RECP_WRITE, &out, 16, "01/02/24 10:20:30.000");
  Add(h, RECP_CONTROL, &pump2, 1, "1");
  Add(h, RECP_CONTROL_WAIT, &pump1, 1, "0");
  Add(h, RECP_DELAY, nullptr, 0, "0");
  Add(h, RECP_DELAY, nullptr, 0, "-5");
  Add(h, RECP_DELAY, nullptr, 0, "abc");
  Add(h, RECP_WRITE, &sp, 1, "90")->flags &= ~RECP_ENTRY_ACTIVE;  // inactive: skipped
  Add(h, RECP_WRITE, nullptr, 0, "1");                             // no point: nothing
  Add(h, RECP_SHELL, nullptr, 0, "exit 3");
  Add(h, RECP_SHELL, nullptr, 0, "");
  std::strcpy(RecipeTarget(Add(h, RECP_PANELVIEW, nullptr, 0, "-S 1")), "Boiler House");
  Add(h, RECP_CURVEWATCH, nullptr, 0, "-f 'two words' \"x y\"");
  Add(h, RECP_REPORTRUN, nullptr, 0, "-d");  // an empty target still passes -F
  std::strcpy(RecipeTarget(Add(h, RECP_KREL, nullptr, 0, "x &")), "warmup");
  Add(h, RECP_PANELVIEW, nullptr, 0, "");  // no target, no arguments: nothing
  const DbSelectInfo missing = Point("PUMPS", 1, "PUMP1");
  Add(h, RECP_WRITE, &missing, 1, "7");  // a record not there: reported, nothing sent
  update_recipe_field_data(h);
  EXPECT_EQ(time->kind, 'U');
  time->kind = 'T';  // a time into a 4-byte field: whole seconds
  setenv("RECIPE_STUB_HOME", "1", 1);
  Monitor = 1;
  const uint32_t flagsBefore = LeGetU32(Record("BOILER", 1, "TEMP_OUT").data(), RecHead::Flags);
  const time_t start = std::time(nullptr);

  testing::internal::CaptureStdout();
  EXPECT_EQ(process_recipe(h), 1);
  const std::string printed = testing::internal::GetCapturedStdout();
  Monitor = 0;

  EXPECT_EQ(Value("TEMP_SP"), 85.5);
  const std::string outRec = Record("BOILER", 1, "TEMP_OUT");
  EXPECT_EQ(outRec.substr(68, 161), std::string("Outlet after the recipe") + std::string(161 - 23, '\0'));
  EXPECT_EQ(LeGetU32(outRec.data(), RecHead::Flags), flagsBefore | 0x10);
  double t = 0;
  ASSERT_EQ(get_double_time("01/02/24 10:20:30.000", &t), 1);
  EXPECT_EQ(LeGetU32(outRec.data(), 24), uint32_t(t));
  // The waited control is done when the recipe ends; the other one soon after.
  EXPECT_EQ(ReadLogical(DemoServer::kName, Index("PUMPS", 2, "PUMP1")), 0);
  EXPECT_TRUE(ts::WaitUntil(
      [&] { return ReadLogical(DemoServer::kName, Index("PUMPS", 2, "PUMP2")) == 1; }, 10000));
  // The description went into the text record, stamped now.
  const std::string text = Record("BOILER", 3, "MODE_TEXT");
  EXPECT_EQ(text.substr(288, 301), std::string("Warm-up") + std::string(301 - 7, '\0'));
  EXPECT_GE(LeGetF64(text.data(), 4), double(start) - 1);
  EXPECT_STREQ(h->loadUser, "chief");
  EXPECT_GE(h->loadTime, double(start));
  EXPECT_EQ(h->loadTime, double(int64_t(h->loadTime)));
  // The failed entries are reported, the run goes on; at its end the message says which
  // entries were written and which not, with the last reason.
  const std::string failed = "Запись Numeric DEMO:PUMPS.PUMP1 не найдена";
  EXPECT_EQ(Utf8(PW_err_msg), "Рецепт TEST загружен не полностью. Записаны строки: 1-6. "
                              "Не записаны строки: 11, 19. " + failed);
  EXPECT_EQ(RecpRunFailures, 2);
  EXPECT_NE(Utf8(printed.c_str()).find(failed + "\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("'exit 3' returned 3\n"), std::string::npos) << printed;

  // The programs, each started once, without a shell.
  std::vector<std::string> lines;
  ASSERT_TRUE(ts::WaitUntil(
      [&] {
        std::istringstream in(ts::ReadFile(log_));
        lines.clear();
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines.size() >= 4;
      },
      10000));
  std::sort(lines.begin(), lines.end());
  // ReportRun finds the report forms under HOME: the configuration root.
  const char* own = std::getenv("HOME");
  const std::string home = std::string(" HOME=") + (own ? own : "");
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "CurveWatch -f 'two words' 'x y'" + home,
                       "PanelView -f 'Boiler House' -S 1" + home,
                       "ReportRun -F -d HOME=" + std::string(ConfPath()),
                       "krel -f warmup x" + home,
                   }));
  delete_recipe(&h, 0, 1);
  recipe_reap_children();

  // A flag entry "0" clears exactly its bits.
  RecipeHeader* clear = NewRecipe();
  Add(clear, RECP_WRITE, &out, 13, "0");
  update_recipe_field_data(clear);
  EXPECT_EQ(process_recipe(clear), 1);
  EXPECT_EQ(RecpRunFailures, 0);
  EXPECT_EQ(LeGetU32(Record("BOILER", 1, "TEMP_OUT").data(), RecHead::Flags), flagsBefore & ~0x10u);
  delete_recipe(&clear, 0, 1);
}

// A control whose completion the server does not confirm (no feedback, time out) is told as
// unconfirmed, and is an event naming the user all the same: it went out to the plant.
TEST_F(RecipeRun, AnUnconfirmedControlIsToldAndLogged) {
  // The server starts from the tree's own installation, not the stand-ins of this fixture.
  const std::string stubs = std::getenv("MVRPATH");
  setenv("MVRPATH", (tree_.path() + "/mvr").c_str(), 1);
  ZarnPathsReset();
  const std::string problem = recipe_test::RestartRefusing(server_, "205:-1", "chief");
  setenv("MVRPATH", stubs.c_str(), 1);
  ZarnPathsReset();
  ASSERT_EQ(problem, "");
  ASSERT_TRUE(OperatorEventsStart(DemoServer::kName));
  const DbSelectInfo sp = Point("BOILER", 1, "TEMP_SP"), pump = Point("PUMPS", 2, "PUMP1");
  RecipeHeader* h = NewRecipe();
  Add(h, RECP_WRITE, &sp, 1, "61");
  Add(h, RECP_CONTROL_WAIT, &pump, 1, "0");
  update_recipe_field_data(h);
  EXPECT_EQ(process_recipe(h), 1);
  EXPECT_EQ(RecpRunFailures, 1);
  EXPECT_EQ(Utf8(PW_err_msg),
            "Рецепт TEST загружен не полностью. Записаны строки: 1. Не записаны строки: 2. "
            "Управление точкой PUMPS.PUMP1 отправлено без подтверждения: нет обратной связи или "
            "истекло время");
  EXPECT_EQ(OperatorEvents(DemoServer::kName),
            (std::vector<std::string>{"chief=61", "chief=Stopped"}));
  delete_recipe(&h, 0, 1);
}

// The event of a write into a limit, a flag or a text names the field written; that of the
// value names none.
TEST_F(RecipeRun, AFieldsWriteIsAnEventNamingTheField) {
  ASSERT_TRUE(OperatorEventsStart(DemoServer::kName));
  const DbSelectInfo sp = Point("BOILER", 1, "TEMP_SP"), out = Point("BOILER", 1, "TEMP_OUT");
  RecipeHeader* h = NewRecipe();
  Add(h, RECP_WRITE, &out, 13, "0");   // AlarmsDisabled
  Add(h, RECP_WRITE, &sp, 39, "7.2");  // HighLimit
  Add(h, RECP_WRITE, &sp, 1, "61");    // the value
  update_recipe_field_data(h);
  EXPECT_EQ(process_recipe(h), 1);
  EXPECT_EQ(RecpRunFailures, 0) << Utf8(PW_err_msg);
  std::vector<std::string> events;
  for (const AlarmEventRecord& e : NewAlarmEvents(DemoServer::kName))
    if (e.kind == AlarmKind::OperatorEvent)
      events.push_back(std::string(e.body.op.record) + " " + e.body.op.value + " " +
                       e.body.op.action);
  const std::string load = std::string(GszAppName && *GszAppName ? GszAppName : "Recipe") + " TEST";
  EXPECT_EQ(events, (std::vector<std::string>{"TEMP_OUT 0 AlarmsDisabled: " + load,
                                              "TEMP_SP 7.2 HighLimit: " + load,
                                              "TEMP_SP 61 " + load}));
  delete_recipe(&h, 0, 1);
}

// A recipe's text into a text record is the record's value, written as every writer's text is:
// the record bears the time of the write (it kept the time of the text before) and a historised
// record's history keeps the text at that time.
TEST_F(RecipeRun, ATextWrittenIsStampedAndKeptInHistory) {
  const DbSelectInfo mode = Point("BOILER", 3, "MODE_LOG");
  const int index = Index("BOILER", 3, "MODE_LOG");
  ASSERT_GT(index, 0);
  const double before = LeGetF64(Record("BOILER", 3, "MODE_LOG").data(), RecHead::TimeStamp);
  const double start = std::floor(TimeStamp(0, 0));
  RecipeHeader* h = NewRecipe();
  Add(h, RECP_WRITE, &mode, 1, "Manual");
  update_recipe_field_data(h);
  EXPECT_EQ(process_recipe(h), 1);
  EXPECT_EQ(RecpRunFailures, 0) << Utf8(PW_err_msg);
  const std::string record = Record("BOILER", 3, "MODE_LOG");
  EXPECT_STREQ(record.c_str() + 288, "Manual");
  const double stamp = LeGetF64(record.data(), RecHead::TimeStamp);
  EXPECT_GE(stamp, start) << "before " << before;
  EXPECT_GT(stamp, before);
  const bool kept = ts::WaitUntil([&] {
    HistExportBuffer* b = HistExportByIndex(DemoServer::kName, index, 3, time_t(start), 0, 0, 0);
    bool found = false;
    for (int i = 0; b && i < b->returned; ++i)
      found = found || (HistExpSample(b, i)->time == stamp &&
                        std::string(HistExpSampleText(b, i)) == "Manual");
    std::free(b);
    return found;
  }, 20000);
  EXPECT_TRUE(kept) << "the history has no text written at " << stamp;
  delete_recipe(&h, 0, 1);
}

// A state text holding the dialog list's own characters keeps its item and tag in the list of
// states the builder shows and the event of a control names: raw, it split the item.
TEST_F(RecipeRun, StateTextsKeepTheirItemsInTheListOfStates) {
  const DbSelectInfo valve = Point("VALVES", 2, "VALVE");
  char list[24 * 8 + 1];
  ASSERT_NE(get_status_dial_list(list, sizeof list, &valve), nullptr);
  EXPECT_STREQ(list, "Open [full]|0;Shut, now/x|1");
}

// An entry whose field the server does not describe as the recipe holds it (a field gone, a
// record type laid out otherwise) writes nothing: the description kept in the recipe would put
// the value into other bytes of the record. The entry fails in words.
TEST_F(RecipeRun, AFieldTheServerDescribesOtherwiseIsNotWritten) {
  const DbSelectInfo sp = Point("BOILER", 1, "TEMP_SP");
  struct Case {
    const char* what;
    int field;
    int offset;  // the offset the recipe's description gives the field
  } cases[] = {
      {"a field the server does not have", 999, 12},
      {"the value's field at other bytes", 1, 4},
  };
  for (const Case& c : cases) {
    RecipeHeader* h = NewRecipe();
    RecipeEntry* e = Add(h, RECP_WRITE, &sp, 1, "55");
    update_recipe_field_data(h);
    ASSERT_EQ(FieldDefOffset(e->fieldDef), 12) << c.what;  // the value, as the server has it
    // As a recipe file of an older layout holds it.
    e->field = uint16_t(c.field);
    LePutI32(e->fieldDef, 4, c.offset);
    const std::string before = Record("BOILER", 1, "TEMP_SP");
    PW_err_msg[0] = 0;
    EXPECT_EQ(process_recipe(h), 1) << c.what;
    EXPECT_EQ(RecpRunFailures, 1) << c.what;
    EXPECT_EQ(Record("BOILER", 1, "TEMP_SP").substr(4, 16), before.substr(4, 16)) << c.what;  // time and value
    EXPECT_EQ(Utf8(PW_err_msg), "Рецепт TEST загружен не полностью. Записаны строки: нет. "
                                "Не записаны строки: 1. Поле " + std::to_string(c.field) +
                                    " записи DEMO:BOILER.TEMP_SP на сервере не совпадает с "
                                    "описанием в рецепте: запись не выполнена")
        << c.what;
    delete_recipe(&h, 0, 1);
  }
}

// A recipe loaded on a machine set up in Russian (the Release tests run under ru_RU.UTF-8):
// its values typed with a decimal comma or point reach the records as meant; a value with more
// than a number is not written, and said.
TEST_F(RecipeRun, RealsWithADecimalCommaReachTheRecordsAsMeant) {
  const DbSelectInfo sp = Point("BOILER", 1, "TEMP_SP"), out = Point("BOILER", 1, "TEMP_OUT");
  RecipeHeader* h = NewRecipe();
  Add(h, RECP_WRITE, &sp, 1, "84,5");
  Add(h, RECP_WRITE, &out, 39, "97,25");  // the high limit
  Add(h, RECP_WRITE, &out, 40, "41.75");  // the low limit
  Add(h, RECP_WRITE, &out, 38, "118,5x");
  update_recipe_field_data(h);
  const double hh = LeGetF64(Record("BOILER", 1, "TEMP_OUT").data(), 352);
  testing::internal::CaptureStdout();
  process_recipe(h);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Value("TEMP_SP"), 84.5);
  const std::string rec = Record("BOILER", 1, "TEMP_OUT");
  EXPECT_EQ(LeGetF64(rec.data(), 360), 97.25);
  EXPECT_EQ(LeGetF64(rec.data(), 368), 41.75);
  EXPECT_EQ(LeGetF64(rec.data(), 352), hh);
  EXPECT_NE(Utf8(PW_err_msg).find("Не записаны строки: 4."), std::string::npos) << Utf8(PW_err_msg);
  delete_recipe(&h, 0, 1);
}

TEST(RecipeWords, SplitAsTheShellSplitsPlainWords) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"-f BoilerHouse  -S 1", {"-f", "BoilerHouse", "-S", "1"}},
      {"-f 'two words' \"x y\" a\\ b", {"-f", "two words", "x y", "a b"}},
      {"x &", {"x"}},
      {"x&", {"x"}},
      {"x & ", {"x"}},
      {"'x&'", {"x&"}},
      {"a;b >c $HOME", {"a;b", ">c", "$HOME"}},
      {"''", {""}},
      {"", {}},
      {"&", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(recipe_split_words(c.text), c.words) << c.text;
}

// A number the field cannot hold gives no value (the entry fails in words, nothing is
// written); numbers within the field's range give their bytes.
TEST(RecipeValues, NumbersTheFieldCannotHoldGiveNoValue) {
  struct Case {
    int kind;
    const char* text;
    bool value;
  } cases[] = {
      {'D', "85.5", true},        {'D', "1e999", false},      {'D', "nan", false},
      {'D', "-inf", false},       {'f', "1e39", false},       {'f', "2.5", true},
      {'I', "2147483647", true},  {'I', "2147483648", false}, {'L', "-2147483649", false},
      {'i', "32767", true},       {'i', "40000", false},      {'u', "65535", true},
      {'u', "70000", false},      {'U', "4294967295", true},  {'U', "4294967296", false},
      {'C', "-1", false},
      // A byte holds 0 to 255: 300 is not 44, -1 not 255.
      {'B', "255", true},         {'B', "256", false},        {'B', "-1", false},
      {'f', "3.4e38", true},      {'f', "3.5e38", false},
      // A text that is no number is not 0, and a number followed by more is not that number
      // ("1,5x" is not 1, "1,5" is no whole number); blanks around a number are nothing.
      {'D', "", false},           {'D', "abc", false},        {'D', "1,5x", false},
      {'I', "1,5", false},        {'i', "2.0", false},
      {'D', " 85.5 ", true},      {'I', "12abc", false},      {'C', "", false},
      {'B', "1x", false},
  };
  for (const Case& c : cases) {
    RecipeEntry e{};
    e.flags = RECP_ENTRY_ACTIVE | RECP_ENTRY_NO_POINT;
    e.kind = c.kind;
    std::snprintf(e.value, sizeof e.value, "%s", c.text);
    EXPECT_EQ(get_value(&e) != nullptr, c.value) << char(c.kind) << " " << c.text;
  }
  // A time into a 4-byte field: its whole seconds, unsigned as the fields keep them (2040 is
  // past 2^31 seconds); none before 1970.
  RecipeEntry t{};
  t.flags = RECP_ENTRY_ACTIVE | RECP_ENTRY_NO_POINT;
  t.kind = 'T';
  LePutI32(t.fieldDef, 8, 4);
  std::snprintf(t.value, sizeof t.value, "01/01/40 00:00:00.000");
  double seconds = 0;
  ASSERT_EQ(get_double_time(t.value, &seconds), 1);
  ASSERT_GT(seconds, 2147483647.0);
  const void* v = get_value(&t);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(LeGetU32(static_cast<const uint8_t*>(v), 0), uint32_t(seconds));
  std::snprintf(t.value, sizeof t.value, "31/12/1969 00:00:00.000");
  EXPECT_EQ(get_value(&t), nullptr);
}

// A real typed into a recipe with a decimal comma is the number meant, with a point the same,
// whatever the locale of the process: the bytes that go to the record.
TEST(RecipeValues, ARealWithADecimalPointOrCommaGivesItsBytes) {
  struct Case {
    int kind;
    const char* text;
    double value;
  } cases[] = {{'D', "1,5", 1.5}, {'D', " -0,25 ", -0.25}, {'D', "85.5", 85.5}, {'f', "2,5", 2.5},
               {'D', "4e-7", 4e-7}};
  for (const Case& c : cases) {
    RecipeEntry e{};
    e.flags = RECP_ENTRY_ACTIVE | RECP_ENTRY_NO_POINT;
    e.kind = c.kind;
    std::snprintf(e.value, sizeof e.value, "%s", c.text);
    const auto* v = static_cast<const uint8_t*>(get_value(&e));
    ASSERT_NE(v, nullptr) << c.text;
    EXPECT_EQ(c.kind == 'D' ? LeGetF64(v, 0) : double(LeGetF32(v, 0)), c.value) << c.text;
  }
}

// A delay of hours is kept whole (a microsecond count would wrap after 71 minutes).
TEST(RecipeDelay, WholeSecondsAndTheRest) {
  struct Case {
    const char* text;
    long long seconds;
    long nanoseconds;
  } cases[] = {{"1500", 1, 500000000}, {"7200000", 7200, 0}, {"0", 0, 0}, {"-5", 0, 0}, {"x", 0, 0}};
  for (const Case& c : cases) {
    const timespec t = recipe_delay(c.text);
    EXPECT_EQ(t.tv_sec, c.seconds) << c.text;
    EXPECT_EQ(t.tv_nsec, c.nanoseconds) << c.text;
  }
}

}  // namespace
