// ReportSmith's item placing headless against a real server on a small plant: the column
// marker and the item-kind menu, the item dialog with its record-type pane, the group and
// point pickers, applying, reopening, deleting and cancelling items, group-name items, and a
// saved form's items coming out in ReportView's text report.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/paths.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "report/builder/reportsmith.h"
#include "report/builder/src/builder_internal.h"
#include "report/builder/tests/answers.h"
#include "report/form/testing/report_plant.h"

namespace {

using dovrel::test::BinPath;
using dovrel::test::Child;
using dovrel::test::ReadFile;
using dovrel::test::TempDir;
using report_test::AnswerNext;
using report_test::g_question;
using V = std::vector<std::string>;

std::string Plant() {
  std::string p = "group G9\n";
  for (int i = 1; i <= 9; ++i)
    p += "N P" + std::to_string(i) + " desc=\"Point " + std::to_string(i) +
         "\" value=1 units=bar eu=0,16 limits=12,10.5,2,1\n";
  p += "group G10\n";
  for (int i = 1; i <= 10; ++i) p += "N Q" + std::to_string(i) + " desc=Q value=2 units=m3\n";
  p += "group MIX\n"
       "L SW desc=\"Pump switch\" states=OFF,ON state=1\n"
       "A ACC desc=\"Gas total\" units=m3 value=5\n"
       "group BOILER\n"
       "N TEMP_OUT desc=\"Outlet temperature\" value=82.4 units=degC eu=0,150 limits=120,105,40,20\n";
  return p;
}

class ReportItems : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    run_ = new dovrel::test::RunDir;
    tmp_ = new TempDir;
    plant_ = new dovrel::test::ReportPlant(tmp_->path(), Plant(), "RPI");
    up_ = plant_->ok() && plant_->Start() &&
          symlink(DOVREL_SOURCE_DIR "/report/builder/data", (plant_->mvr() + "/data").c_str()) == 0;
  }
  static void TearDownTestSuite() {
    delete plant_;
    delete tmp_;
    delete run_;
  }
  void SetUp() override {
    ASSERT_TRUE(up_) << "the plant's server does not answer";
    ZarnPathsReset();
    PtInit("ReportSmith");
    g_question.clear();
    Open();
  }
  void TearDown() override {
    ReportSmithReset();
    PtTestWait(10);
  }
  void Open() {
    ReportSmithReset();
    ReportExit = report_test::RecordExit;
    ASSERT_EQ(BuildReportWindow(), 0);
    PtTestWait(20);
  }

  // The pop-up menu that is up, and its entries' texts.
  static PtWidget_t* UpMenu() {
    for (PtWidget_t* w = PtWidgetFamily(window, nullptr); w; w = PtWidgetFamily(window, w))
      if (PtWidgetClass(w) == PtMenu && PtMenuIsUp(w)) return w;
    return nullptr;
  }
  static V MenuTexts() {
    V out;
    PtWidget_t* menu = UpMenu();
    for (PtWidget_t* c = menu ? PtWidgetChildFront(menu) : nullptr; c; c = PtWidgetBrotherInFront(c))
      out.push_back(PtGetString(c, Pt_ARG_TEXT_STRING));
    return out;
  }
  static void Choose(const std::string& text) {
    PtWidget_t* menu = UpMenu();
    ASSERT_NE(menu, nullptr) << "no menu for " << text;
    for (PtWidget_t* c = PtWidgetChildFront(menu); c; c = PtWidgetBrotherInFront(c))
      if (text == PtGetString(c, Pt_ARG_TEXT_STRING)) {
        PtTestClick(c);
        PtTestWait(10);
        return;
      }
    ADD_FAILURE() << "no entry " << text;
  }
  // A click into line's text with the caret at caret, as the operator's click gives it.
  static void ClickInto(int line, int caret) {
    PtSetResource(String_wdg[line], Pt_ARG_CURSOR_POSITION, caret, 0);
    PtInvokeCallbackList(String_wdg[line], Pt_CB_GOT_FOCUS, nullptr);
    PtTestWait(10);
  }
  static PtWidget_t* Field(const char* name) { return DynWnd ? PtTestFind(DynWnd, name) : nullptr; }
  static std::string FieldText(const char* name) {
    PtWidget_t* w = Field(name);
    return w ? PtGetString(w, Pt_ARG_TEXT_STRING) : "<none>";
  }
  static void Click(PtWidget_t* w) {
    ASSERT_NE(w, nullptr);
    PtTestClick(w);
    PtTestWait(10);
  }
  static PtWidget_t* ButtonOf(PtWidget_t* root, const char* text) {
    for (PtWidget_t* w = PtWidgetFamily(root, nullptr); w; w = PtWidgetFamily(root, w))
      if ((PtWidgetIsClass(w, PtButton) || PtWidgetIsClass(w, PtLabel)) &&
          std::string(PtGetString(w, Pt_ARG_TEXT_STRING)) == text)
        return w;
    return nullptr;
  }
  // The record-type pane's buttons.
  static V TypeButtons() {
    V out;
    for (PtWidget_t* w = DynMenu ? PtWidgetFamily(DynMenu, nullptr) : nullptr; w; w = PtWidgetFamily(DynMenu, w))
      if (PtWidgetIsClass(w, PtButton)) out.push_back(PtGetString(w, Pt_ARG_TEXT_STRING));
    return out;
  }
  // The point labels of the point menu.
  static std::vector<PtWidget_t*> PointLabels() {
    std::vector<PtWidget_t*> out;
    for (PtWidget_t* w = pane_wdg ? PtWidgetFamily(pane_wdg, nullptr) : nullptr; w; w = PtWidgetFamily(pane_wdg, w))
      if (PtWidgetIsClass(w, PtLabel) && (PtWidgetFlags(w) & Pt_SELECTABLE)) out.push_back(w);
    return out;
  }
  static std::string Total() {
    for (PtWidget_t* w = pane_wdg ? PtWidgetFamily(pane_wdg, nullptr) : nullptr; w; w = PtWidgetFamily(pane_wdg, w))
      if (PtWidgetIsClass(w, PtText)) return PtGetString(w, Pt_ARG_TEXT_STRING);
    return "";
  }
  static void ChoosePoint(const char* name) {
    for (PtWidget_t* l : PointLabels())
      if (std::string(PtGetString(l, Pt_ARG_TEXT_STRING)) == name) return Click(l);
    ADD_FAILURE() << "no point " << name;
  }
  // Starts an item of kind on line at caret and picks its record type, group and point.
  static void Start(int line, int caret, const char* kind, const char* type, const char* group,
                    const char* point) {
    ClickInto(line, caret);
    Choose(kind);
    ASSERT_NE(DynWnd, nullptr);
    Click(ButtonOf(DynMenu, type));
    Click(Field("pcu"));
    Choose(group);
    Click(Field("tag"));
    ChoosePoint(point);
  }
  static void SetMask(const char* text) {
    PtSetResource(Field("mask"), Pt_ARG_TEXT_STRING, text, 0);
  }
  static void Apply() { Click(Apply_wdg); }
  // The items on a line's row.
  static std::vector<PtWidget_t*> Items(int line) {
    std::vector<PtWidget_t*> out;
    for (PtWidget_t* c = PtWidgetChildFront(Parent_wdg[line]); c; c = PtWidgetBrotherInFront(c))
      if (ItemHeader(c)) out.push_back(c);
    return out;
  }
  static bool Ghosted(PtWidget_t* w) { return (PtWidgetFlags(w) & (Pt_GHOST | Pt_BLOCKED)) != 0; }

  static dovrel::test::RunDir* run_;
  static TempDir* tmp_;
  static dovrel::test::ReportPlant* plant_;
  static bool up_;
};
dovrel::test::RunDir* ReportItems::run_ = nullptr;
TempDir* ReportItems::tmp_ = nullptr;
dovrel::test::ReportPlant* ReportItems::plant_ = nullptr;
bool ReportItems::up_ = false;

TEST_F(ReportItems, ApplyTurnsTheMaskIntoWidthDecimalsAndPlaceholder) {
  struct Case {
    const char* kind;
    const char* type;
    const char* group;
    const char* point;
    const char* mask;
    int width, prec;
    std::string shown;
  } cases[] = {
      {"ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "G9", "P1", "12345.67", 8, 2, "XXXXX.XX"},
      {"ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "G9", "P2", "123", 3, 0, "XXX"},
      {"ОПИСАНИЕ", "ЧИСЛОВОЙ", "G9", "P3", "1234567890123456789012345", 25, 0, std::string(25, 'O')},
      {"ЕДИНИЦЫ", "ЧИСЛОВОЙ", "G9", "P4", "12345678901234", 14, 0, std::string(10, 'U')},
      {"ЗНАЧЕНИЕ ", "АККУМУЛЯТОР", "MIX", "ACC", "123.4", 5, 1, "AAA.A"},
      {"ЗНАЧЕНИЕ ", "ЛОГИЧЕСКИЙ", "MIX", "SW", "1234", 4, 0, "SSSS"},
      {"Порог ВП", "ЧИСЛОВОЙ", "G9", "P5", "12.5", 4, 1, "hh.h"},
  };
  int line = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + std::string(" ") + c.mask);
    Start(line, 7, c.kind, c.type, c.group, c.point);
    ASSERT_NE(DynWnd, nullptr);
    EXPECT_FALSE(Ghosted(Apply_wdg));
    SetMask(c.mask);
    Apply();
    EXPECT_EQ(DynWnd, nullptr);
    auto items = Items(line);
    ASSERT_EQ(items.size(), 1u);
    const dyn_header* h = ItemHeader(items[0]);
    EXPECT_EQ(h->width, c.width);
    EXPECT_EQ(h->prec, c.prec);
    EXPECT_EQ(h->column, 7);
    EXPECT_EQ(h->y, line);
    EXPECT_EQ(h->x, ColumnOffset(Font, 7));
    EXPECT_STREQ(h->group, c.group);
    EXPECT_STREQ(h->tag, c.point);
    EXPECT_GT(h->index, 0);
    EXPECT_EQ(PtTestText(items[0]), c.shown);
    EXPECT_EQ(Report_changed, 1);
    EXPECT_EQ(Marker_wdg, nullptr);
    ++line;
  }
}

TEST_F(ReportItems, ReopenedItemsShowTheirMasksAndApplyUnchanged) {
  Start(3, 10, "ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "G9", "P1");
  SetMask("12345.1234");
  Apply();
  PtWidget_t* item = Items(3).at(0);
  // The left click on the item opens its dialog, with "УДАЛИТЬ".
  Click(item);
  ASSERT_NE(DynWnd, nullptr);
  EXPECT_EQ(FieldText("mask"), "XXXXX.XXXX");
  EXPECT_EQ(FieldText("tag"), "P1");
  EXPECT_EQ(FieldText("pcu"), "G9");
  EXPECT_EQ(FieldText("desc"), "Point 1");
  EXPECT_EQ(FieldText("units"), "bar");
  EXPECT_EQ(FieldText("disptyp"), "ЗНАЧЕНИЕ:  0.000000/16.000000");
  EXPECT_NE(ButtonOf(DynWnd, "УДАЛИТЬ"), nullptr);
  EXPECT_FALSE(Ghosted(Apply_wdg));
  Apply();
  const dyn_header* h = ItemHeader(item);
  EXPECT_EQ(h->width, 10);
  EXPECT_EQ(h->prec, 4);
  EXPECT_EQ(h->column, 10);
  EXPECT_EQ(PtTestText(item), std::string("XXXXX.XXXX"));
  EXPECT_EQ(Items(3).size(), 1u);

  // An accumulator of width 12.
  Start(4, 2, "ЗНАЧЕНИЕ ", "АККУМУЛЯТОР", "MIX", "ACC");
  SetMask("123456789012");
  Apply();
  item = Items(4).at(0);
  Click(item);
  EXPECT_EQ(FieldText("mask"), "AAAAAAAAAAAA");
  EXPECT_TRUE(PtTestIsVisible(Field("dispsubtyp")));
  Apply();
  EXPECT_EQ(ItemHeader(item)->width, 12);
  EXPECT_EQ(ItemHeader(item)->prec, 0);

  // Enter in the mask: every character but the point becomes X.
  Click(item);
  PtWidget_t* mask = Field("mask");
  PtSetResource(mask, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(mask, "123.45");
  PtTestKey(mask, Pk_Return, 0);
  PtTestWait(10);
  EXPECT_EQ(FieldText("mask"), "XXX.XX");
  EXPECT_EQ(Dyn_data.width, 6);
  EXPECT_EQ(Dyn_data.prec, 2);

  // The period menu of an accumulator.
  Click(Field("dispsubtyp"));
  Choose("ЧАСОВОЕ");
  EXPECT_EQ(Dyn_data.subtyp, 3);
  EXPECT_EQ(FieldText("dispsubtyp"), "ЧАСОВОЕ");
  Apply();
  EXPECT_EQ(ItemHeader(item)->subtyp, 3);
}

TEST_F(ReportItems, ANewRecordTypeAsksForThePointAgain) {
  for (const char* kind : {"ОПИСАНИЕ", "ЗНАЧЕНИЕ "}) {
    SCOPED_TRACE(kind);
    Open();
    Start(2, 3, kind, "ЧИСЛОВОЙ", "G9", "P1");
    EXPECT_FALSE(Ghosted(Apply_wdg));
    // No "УДАЛИТЬ" for a new item.
    EXPECT_EQ(ButtonOf(DynWnd, "УДАЛИТЬ"), nullptr);
    Click(Field("dyntyp"));
    EXPECT_EQ(MenuTexts(), (V{"ЧИСЛОВОЙ", "ЛОГИЧЕСКИЙ", "АККУМУЛЯТОР"}));
    EXPECT_STREQ(Dyn_data.tag, "-1");
    EXPECT_EQ(FieldText("tag"), "");
    Choose("ЛОГИЧЕСКИЙ");
    EXPECT_TRUE(Ghosted(Apply_wdg));
    EXPECT_EQ(Dyn_data.db_type, 2);
    EXPECT_EQ(FieldText("mask"), "SSSSSSSSSS");
    if (std::string(kind) == "ОПИСАНИЕ") {
      EXPECT_EQ(Dyn_data.dt, -1);
      EXPECT_EQ(FieldText("disptyp"), "");
    } else {
      EXPECT_EQ(Dyn_data.dt, value_dyn);
    }
    // The kinds of a logical point.
    Click(Field("disptyp"));
    EXPECT_EQ(MenuTexts(), (V{"ЗНАЧЕНИЕ", "ИСТОРИЯ", "ВРЕМЯ/ЗНАЧ", "ОПИСАНИЕ"}));
    Choose("ОПИСАНИЕ");
    EXPECT_EQ(Dyn_data.dt, desc_dyn);
    Click(Field("pcu"));
    Choose("MIX");
    Click(Field("tag"));
    ChoosePoint("SW");
    EXPECT_FALSE(Ghosted(Apply_wdg));
    EXPECT_EQ(FieldText("desc"), "Pump switch");
    Apply();
    ASSERT_EQ(Items(2).size(), 1u);
    EXPECT_EQ(ItemHeader(Items(2)[0])->db_type, 2);
    EXPECT_EQ(ItemHeader(Items(2)[0])->dt, desc_dyn);
  }
}

TEST_F(ReportItems, DeleteAndCancel) {
  Start(5, 4, "ЕДИНИЦЫ", "ЧИСЛОВОЙ", "G9", "P2");
  Apply();
  ASSERT_EQ(Items(5).size(), 1u);
  SaveDeblock();
  Click(Items(5)[0]);
  Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
  EXPECT_EQ(DynWnd, nullptr);
  EXPECT_EQ(Items(5).size(), 1u);
  EXPECT_EQ(Report_changed, 0);
  Click(Items(5)[0]);
  Click(ButtonOf(DynWnd, "УДАЛИТЬ"));
  EXPECT_EQ(DynWnd, nullptr);
  EXPECT_EQ(Items(5).size(), 0u);
  EXPECT_EQ(Report_changed, 1);

  // A new item cancelled: nothing placed, the lines free again.
  SaveDeblock();
  ClickInto(6, 3);
  Choose("ЗНАЧЕНИЕ ");
  EXPECT_EQ(PtGetLong(String_wdg[7], Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE, 0);
  Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
  EXPECT_EQ(Items(6).size(), 0u);
  EXPECT_NE(PtGetLong(String_wdg[7], Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE, 0);
  EXPECT_EQ(Report_changed, 0);
}

TEST_F(ReportItems, TheClickedColumnAndTheKindsOffered) {
  ClickInto(0, 0);
  EXPECT_EQ(startPos, 1);
  ASSERT_NE(Marker_wdg, nullptr);
  EXPECT_STREQ(PtTestText(Marker_wdg), "*");
  EXPECT_EQ(PtWidgetParent(Marker_wdg), Parent_wdg[0]);
  EXPECT_EQ(PtGetLong(Marker_wdg, Pt_ARG_COLOR), 0xFF0000);
  const V all{"ЗНАЧЕНИЕ ", "ИСТОРИЯ", "ВРЕМЯ/ЗНАЧ", "ОПИСАНИЕ", "ЕДИНИЦЫ",
              "Порог ВП", "Порог НП", "Порог ВА", "Порог НА", "ИМЯ ГРУППЫ",
              "ДАТА/ВРЕМЯ", "ТЕКСТ", "ВЫЧИСЛЕНИЕ", "СТРАНИЦА", "МУЛЬТИТЕКСТ"};
  EXPECT_EQ(MenuTexts(), all);
  ClickInto(1, LEN_STRING);
  EXPECT_EQ(startPos, LEN_STRING - 2);
  ClickInto(1, LEN_STRING - 1);
  EXPECT_EQ(startPos, LEN_STRING - 1);
  // A title line: no history, no multitext.
  ClickInto(Page_border + 1, 4);
  V title = MenuTexts();
  EXPECT_EQ(title.size(), 13u);
  for (const char* gone : {"ИСТОРИЯ", "МУЛЬТИТЕКСТ"})
    EXPECT_EQ(std::find(title.begin(), title.end(), gone), title.end());

  // The record types each kind offers.
  struct Case {
    const char* kind;
    V types;
  } cases[] = {{"ЗНАЧЕНИЕ ", {"ЧИСЛОВОЙ", "ЛОГИЧЕСКИЙ", "АККУМУЛЯТОР"}},
               {"ОПИСАНИЕ", {"ЧИСЛОВОЙ", "ЛОГИЧЕСКИЙ", "АККУМУЛЯТОР"}},
               {"ЕДИНИЦЫ", {"ЧИСЛОВОЙ", "АККУМУЛЯТОР"}},
               {"Порог НА", {"ЧИСЛОВОЙ"}}};
  for (const Case& c : cases) {
    ClickInto(2, 5);
    Choose(c.kind);
    EXPECT_EQ(TypeButtons(), c.types) << c.kind;
    // Nothing starts while the dialog is open.
    ClickInto(3, 5);
    EXPECT_EQ(UpMenu(), nullptr) << c.kind;
    EXPECT_EQ(Marker_wdg, nullptr);
    Click(ButtonOf(DynWnd, "ПРЕРВАТЬ"));
  }
  // The kinds still to come ring the bell and place nothing.
  int bells = PtTestBellCount();
  ClickInto(2, 5);
  Choose("ВЫЧИСЛЕНИЕ");
  EXPECT_EQ(DynWnd, nullptr);
  EXPECT_EQ(PtTestBellCount(), bells + 1);
}

TEST_F(ReportItems, PointMenusShowTheGroupsPoints) {
  ClickInto(0, 3);
  Choose("Порог ВП");
  Click(ButtonOf(DynMenu, "ЧИСЛОВОЙ"));
  EXPECT_EQ(DynMenu, nullptr);
  Click(Field("pcu"));
  V groups = MenuTexts();
  for (const char* g : {"G9", "G10", "MIX", "BOILER"})
    EXPECT_NE(std::find(groups.begin(), groups.end(), g), groups.end()) << g;
  Choose("G10");
  EXPECT_EQ(FieldText("pcu"), "G10");
  Click(Field("tag"));
  EXPECT_EQ(Total(), "Всего: 10");
  EXPECT_EQ(PointLabels().size(), 10u);
  // The close toggle.
  for (PtWidget_t* w = PtWidgetFamily(pane_wdg, nullptr); w; w = PtWidgetFamily(pane_wdg, w))
    if (PtWidgetIsClass(w, PtToggleButton)) {
      Click(w);
      break;
    }
  EXPECT_EQ(pane_wdg, nullptr);
  Click(Field("pcu"));
  Choose("G9");
  Click(Field("tag"));
  EXPECT_EQ(Total(), "Всего: 9");
  EXPECT_EQ(PointLabels().size(), 9u);
  ChoosePoint("P7");
  EXPECT_EQ(pane_wdg, nullptr);
  EXPECT_EQ(FieldText("disptyp"), "Порог ВП:10.500000");
  EXPECT_EQ(FieldText("desc"), "Point 7");

  // No points of the type in the group.
  Click(Field("pcu"));
  Choose("MIX");
  AnswerNext("ПРОДОЛЖИТЬ");
  Click(Field("tag"));
  EXPECT_NE(g_question.find("Нет Точек типа 1 в Pcu MIX"), std::string::npos) << g_question;
  EXPECT_EQ(pane_wdg, nullptr);
}

TEST_F(ReportItems, APointThatCannotBeFoundIsNotTaken) {
  Start(0, 3, "ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "G9", "P1");
  EXPECT_GT(Dyn_data.index, 0);
  // The record goes between the menu and the choice.
  Click(Field("tag"));
  ASSERT_FALSE(PointLabels().empty());
  snprintf(GszGroupName, sizeof GszGroupName, "NOGROUP");
  int bells = PtTestBellCount();
  ChoosePoint("P2");
  EXPECT_EQ(Dyn_data.index, 0);
  EXPECT_EQ(FieldText("desc"), "");
  EXPECT_EQ(FieldText("units"), "");
  EXPECT_TRUE(Ghosted(Apply_wdg));
  EXPECT_EQ(PtTestBellCount(), bells + 1);
}

TEST_F(ReportItems, GroupNameItemsFromTheGroupWindow) {
  PtSetResource(String_wdg[8], Pt_ARG_TEXT_STRING, "12345678901234567890", 0);
  ClickInto(8, 5);
  Choose("ИМЯ ГРУППЫ");
  ASSERT_NE(Groups_wdg, nullptr);
  // The placeholder reaches to the end of the line's text: 16 characters.
  PtWidget_t* holder = Symbol_wdg;
  ASSERT_NE(holder, nullptr);
  PhArea_t area{};
  PtWidgetArea(holder, &area);
  EXPECT_EQ(area.size.w, ColumnOffset(Font, 16));
  EXPECT_EQ(area.pos.x, ColumnOffset(Font, 5));
  // Closed without a choice: the placeholder goes, the lines are free.
  PtTestWindowClose(Groups_wdg);
  PtTestWait(10);
  EXPECT_EQ(Groups_wdg, nullptr);
  EXPECT_FALSE(PtWidgetIsAlive(holder));
  EXPECT_NE(PtGetLong(String_wdg[9], Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE, 0);
  EXPECT_EQ(Report_changed, 0);

  ClickInto(8, 5);
  Choose("ИМЯ ГРУППЫ");
  Click(ButtonOf(Groups_wdg, "BOILER"));
  EXPECT_EQ(Groups_wdg, nullptr);
  auto items = Items(8);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_STREQ(PtTestText(items[0]), "BOILER");
  intptr_t len = 0;
  PtGetData(items[0], Pt_ARG_USER_DATA, &len);
  EXPECT_EQ(len, 192);
  EXPECT_EQ(ItemHeader(items[0])->dt, group_dyn);
  EXPECT_EQ(ItemHeader(items[0])->column, 5);
  EXPECT_EQ(Report_changed, 1);
  EXPECT_NE(PtGetLong(String_wdg[9], Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE, 0);
  // Saved as a group-name record of its full size.
  ReportForm form;
  CollectForm(&form);
  ASSERT_EQ(form.items.size(), 1u);
  EXPECT_EQ(form.items[0].text, "BOILER");
  EXPECT_EQ(DynRecordSize(form.items[0].head), 192u);
}

TEST_F(ReportItems, ItemsComeOutInTheReport) {
  for (const char* p : {"ReportView"})
    if (access(BinPath(p).c_str(), X_OK) != 0) GTEST_SKIP() << p << " not built";
  Start(0, 2, "ОПИСАНИЕ", "ЧИСЛОВОЙ", "BOILER", "TEMP_OUT");
  SetMask("OOOOOOOOOOOOOOOOOOOO");
  Apply();
  Start(0, 30, "ЗНАЧЕНИЕ ", "ЧИСЛОВОЙ", "BOILER", "TEMP_OUT");
  SetMask("1234.12");
  Apply();
  ASSERT_EQ(Items(0).size(), 2u);
  snprintf(Crt_name, sizeof Crt_name, "ITEMS");
  ASSERT_EQ(CreateDynFile(0, "ITEMS"), 0);
  std::string rg = plant_->conf() + "/Reports_1/rg";
  Child view(BinPath("ReportView"), {"-F", "ITEMS", "-U", "-f", "-n", "1"});
  ASSERT_EQ(view.Wait(60000), 0);
  std::string report;
  if (DIR* d = opendir(rg.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).find("ITEMS") != std::string::npos) report = ReadFile(rg + "/" + e->d_name);
    closedir(d);
  }
  ASSERT_FALSE(report.empty());
  size_t title = 0;
  // The first body line follows the five title lines.
  for (int i = 0; i < 5; ++i) title = report.find('\n', title) + 1;
  std::string body = report.substr(title, report.find('\n', title) - title);
  EXPECT_EQ(body.substr(2, 18), "Outlet temperature") << body;
  EXPECT_EQ(body.substr(30, 7), "  82.40") << body;
}

}  // namespace
