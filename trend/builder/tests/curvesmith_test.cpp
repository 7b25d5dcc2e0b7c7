// CurveSmith against the real server on a temporary tree with a small plant and a user logged
// in at the node: the start-up, the menu's actions, the plot page dialog and the track info
// dialog, driven offscreen as the engineer would.
#include <sstream>

#include "client/codepage.h"
#include "demo/testing/answer_boxes.h"
#include "platform/gui/image.h"
#include "suite/dvlcolorsel.h"
#include "suite/dvlpaths.h"
#include "suite/dvltesting.h"
#include "toolkit/qvfont.h"
#include "toolkit/qvmenu.h"
#include "trend/builder/formats.h"
#include "trend/engine/trendlayout.h"
#include "trend/common/trendsave.h"
#include "trend/builder/tests/curvesmith_fixture.h"
#include "platform/testsupport/windowfit.h"
#include "trend/engine/tests/trend_file_bytes.h"

namespace drivers_test {
namespace {

// CurveSmith's window title on the trend of the name (CP866), in UTF-8.
std::string WindowTitle(const char* name) {
  char title[256];
  QvFormatMsg(title, sizeof title, 26104, name);
  return Cp866ToUtf8(title);
}

TEST_F(CurveSmithTest, StartUp) {
  // A flat root of an older installation: its trend files move, the rest stays.
  ASSERT_NO_FATAL_FAILURE(WriteBoiler(root_ / "Boiler"));
  ts::WriteFile(root_ / "LastTrendFile", "Boiler\n");
  ts::WriteFile(root_ / "SnapshotDir", "/tmp\n");
  ASSERT_EQ(system(("mkdir -p " + (root_ / "Dial")).c_str()), 0);
  ts::WriteFile(root_ / "Dial/menu.dial", "Boiler|Boiler");
  ASSERT_EQ(Init({"-x", "5"}), 0) << PW_err_msg;
  EXPECT_TRUE(Exists(root_ / "Formats/Boiler"));
  EXPECT_FALSE(Exists(root_ / "Boiler"));
  EXPECT_TRUE(Exists(root_ / "LastTrendFile"));
  EXPECT_FALSE(Exists(root_ / "Formats/LastTrendFile"));
  EXPECT_EQ(ts::ReadFile(root_ / "SnapshotDir"), "/tmp\n");
  EXPECT_EQ(ts::ReadFile(root_ / "Dial/menu.dial"), "Boiler|Boiler");
  EXPECT_TRUE(Exists(root_ / "Templates"));
  EXPECT_EQ(New, 0);
  EXPECT_STREQ(TrendName, "Boiler");
  ASSERT_TRUE(Gr_ptr);
  EXPECT_TRUE(Gr_ptr->tracks[0]) << "the last trend loaded";
  // -n with -f: a new trend that Save names after -f.
  ASSERT_EQ(Init({"-n", "-f", "Fresh"}), 0) << PW_err_msg;
  EXPECT_EQ(New, 1);
  EXPECT_FALSE(Gr_ptr->tracks[0]);
  trend_menu_action("SAVE");
  EXPECT_TRUE(Exists(root_ / "Formats/Fresh"));
  // A file that cannot be read: a new trend.
  ASSERT_EQ(Init({"-f", "Missing"}), 0);
  EXPECT_EQ(New, 1);
  // A user of level 15, and one barred from building trends: refused, nothing printed.
  setenv("CONFPATH", tree_.conf().c_str(), 1);
  ASSERT_EQ(system(("mkdir -p " + tree_.conf() + "/Symbols").c_str()), 0);
  int level = 0;
  struct User {
    const char* name;
    int level;
    uint32_t functions;
  } users[] = {{"low", 15, 0u}, {"barred", 0x25, kUserBarTrendBuilder}};
  for (const User& user : users) {
    UserRecord u{};
    strcpy(u.name, user.name);
    strcpy(u.password, "pw");
    memset(u.nodeBits, 0xFF, sizeof u.nodeBits);
    u.functions = user.functions;
    ASSERT_EQ(AddUserAM(&u, user.level, nullptr), 1) << user.name;
  }
  for (const User& user : users) {
    LogoutAM(&level, 0, nullptr);
    ASSERT_EQ(LoginAM(user.name, "pw", 0, &level, nullptr), 1) << user.name;
    const std::string log = tree_.conf() + "/System/FaultLog.dat";
    const size_t before = ts::ReadFile(log).size();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Init({}), -2) << user.name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << user.name;
    const std::string added = ts::ReadFile(log).substr(before);
    EXPECT_NE(added.find("CurveSmith"), std::string::npos) << user.name;
    char text[129];
    EXPECT_NE(added.find(Qvmsgtxt(28030, text, nullptr, 128)), std::string::npos) << user.name;
  }
  unsetenv("CONFPATH");
}

// The level and the bar of the user come from one answer: the server answering the builder's
// first questions of who is logged in and then refusing (busy) does not let through the user
// the answers hold barred.
TEST_F(CurveSmithTest, AUserBarredIsRefusedThoughALaterReadFails) {
  // Request 105 (who is logged in) is answered twice, then refused.
  server_ = ts::Child();
  ts::SetEnvironment({"DOVREL_TEST_REFUSE_REQUESTS=105", "DOVREL_TEST_REFUSE_FROM=3"});
  StartZarn({"-d", "-E", "-H"});
  unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  unsetenv("DOVREL_TEST_REFUSE_FROM");
  if (HasFatalFailure()) return;
  setenv("CONFPATH", tree_.conf().c_str(), 1);
  ASSERT_EQ(system(("mkdir -p " + tree_.conf() + "/Symbols").c_str()), 0);
  UserRecord u{};
  strcpy(u.name, "barred");
  strcpy(u.password, "pw");
  memset(u.nodeBits, 0xFF, sizeof u.nodeBits);
  u.functions = kUserBarTrendBuilder;
  ASSERT_EQ(AddUserAM(&u, 0x25, nullptr), 1);
  int level = 0;
  ASSERT_EQ(LoginAM("barred", "pw", 0, &level, nullptr), 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Init({"-n"}), -2);
  testing::internal::GetCapturedStdout();
  unsetenv("CONFPATH");
}

TEST_F(CurveSmithTest, TimeAxisShowsTheRetrieveWindow) {
  // Drawn without data, a clock half's time axis still spans the half's window as the viewer's
  // would, for a new trend and a loaded one, and again after New; not the clock's own range
  // (which starts in 1970).
  ASSERT_NO_FATAL_FAILURE(WriteBoiler(root_ / "Formats/Boiler"));
  auto spans_window = [](const char* when) {
    ASSERT_TRUE(Plt_ptr) << when;
    for (int n = 0; n < Plt_ptr->ngraphs; ++n) {
      const GraphRec* g = Plt_ptr->graphs[n];
      ASSERT_TRUE(g && g->rtrv[0]) << when;
      const ScalingInfo& s = g->scaling[0][1];
      EXPECT_GT(g->rtrv[0]->list_start, 1e9) << when;
      EXPECT_DOUBLE_EQ(s.eff_min, g->rtrv[0]->list_start) << when << " graph " << n;
      EXPECT_DOUBLE_EQ(s.eff_max, g->rtrv[0]->list_stop) << when << " graph " << n;
      EXPECT_GT(s.ppu, 0) << when;
    }
  };
  ASSERT_EQ(Init({"-n"}), 0) << PW_err_msg;
  ASSERT_TRUE(open_trend_window());
  spans_window("new");
  PtDestroyWidget(TrendWindow);
  TrendWindow = PlotParentWidget = TrendWidget = TrendPopupMenu = TrendMenuBar = nullptr;
  ASSERT_EQ(Init({"-f", "Boiler"}), 0) << PW_err_msg;
  ASSERT_EQ(New, 0);
  ASSERT_TRUE(open_trend_window());
  spans_window("loaded");
  WithOperators({{"plot_page_format", [](PtWidget_t* w) {
                    PtTestClick(PtTestFind(w, "ppage2H"));
                    PtTestClick(PtTestFind(w, "ppage_apply"));
                  }}},
                [] { trend_menu_action("NEW"); });
  spans_window("after New");
}

// The builder's page has no scrolling controls on its axes, even where the viewer's picture
// of them is found; a press where the viewer shows them moves no retrieve window.
TEST_F(CurveSmithTest, ThePlotHasNoScrollButtons) {
  Copy(std::string(DOVREL_SOURCE_DIR) + "/demo/install/Pict/CurveWatch/trend_disp.wgtw",
       mvr_ + "/Pict/CurveSmith/trend_disp.wgtw");
  ASSERT_NO_FATAL_FAILURE(WriteBoiler(root_ / "Formats/Boiler"));
  ASSERT_EQ(Init({"-f", "Boiler"}), 0) << PW_err_msg;
  ASSERT_TRUE(open_trend_window());
  PtTestWait(100);
  AxisRec* scrolling = nullptr;
  for (GraphRec* g : Plt_ptr->graphs)
    for (int i = 0; g && i < GRAPH_AXES; ++i)
      if (AxisRec* a = g->axes[i]; a && (a->flags & 7) == (AX_ACTIVE | AX_SCROLLING)) {
        EXPECT_FALSE(a->scroll[0]) << a->number;
        EXPECT_FALSE(a->scroll[1]) << a->number;
        if (!scrolling && !a->vertical) scrolling = a;
      }
  ASSERT_TRUE(scrolling) << "an axis with scrolling controls in the viewer";
  for (const char* name : {"LB1", "LB2", "LB3", "RB1", "RB2", "RB3"})
    EXPECT_FALSE(PtTestFind(nullptr, name)) << name;
  GraphRec* g = Plt_ptr->graphs[scrolling->graph];
  const RtrvParams* w = g->rtrv[scrolling->half == 1 ? 1 : 0];
  ASSERT_TRUE(w);
  const double start = w->window_start, stop = w->window_stop;
  const PhArea_t& A = scrolling->area;
  PtTestClickAt(TrendWidget, A.pos.x + 4, A.pos.y + A.size.h - 4, Ph_BUTTON_SELECT, 1);
  PtTestWait(50);
  EXPECT_EQ(w->window_start, start);
  EXPECT_EQ(w->window_stop, stop);
  if (AxisFormatWindow) PtDestroyWidget(AxisFormatWindow);
  AxisFormatWindow = nullptr;
}

TEST_F(CurveSmithTest, MenuNewSaveAndOpen) {
  ASSERT_EQ(Init({"-n"}), 0) << PW_err_msg;
  ASSERT_TRUE(open_trend_window());
  const PlotRec before = *Plt_ptr;
  // New with three graphs and a rate of 0.01 ms.
  WithOperators({{"plot_page_format", [](PtWidget_t* w) {
                    PtTestClick(PtTestFind(w, "ppage3"));
                    const double rate = 0.01;
                    PtSetResource(PtTestFind(w, "ppage_update_rate"), Pt_ARG_NUMERIC_VALUE, &rate, 0);
                    PtTestType(PtTestFind(w, "ppage_desc_text"), "Котёл");
                    PtTestClick(PtTestFind(w, "ppage_apply"));
                  }}},
                [] { trend_menu_action("NEW"); });
  ASSERT_TRUE(Plt_ptr);
  EXPECT_EQ(Plt_ptr->type, 3);
  EXPECT_EQ(Plt_ptr->ngraphs, 3);
  EXPECT_EQ(Plt_ptr->width, before.width);
  EXPECT_EQ(Plt_ptr->height, before.height);
  EXPECT_EQ(Plt_ptr->x, before.x);
  const RtrvParams* r = Plt_ptr->rtrv ? Plt_ptr->rtrv : &Trend->rtrv;
  EXPECT_DOUBLE_EQ(r->update_rate, 250);
  EXPECT_STREQ(Plt_ptr->description.text, "Котёл");
  EXPECT_EQ(PtTestText(TrendWindow), WindowTitle(Utf8ToCp866(Shown(25016).c_str()).c_str()));
  // Save of a trend without a name asks for one; Save As always asks.
  WithOperators({{"Qvfile_select_window", [](PtWidget_t* w) {
                    PtTestType(PtTestFind(w, "file_select_name"), "Three");
                    PtTestClick(PtTestFind(w, "file_select_apply"));
                  }}},
                [] { trend_menu_action("SAVE"); });
  EXPECT_STREQ(TrendName, "Three");
  EXPECT_EQ(PtTestText(TrendWindow), WindowTitle("Three"));
  const std::string saved = ts::ReadFile(root_ / "Formats/Three");
  // A disk that fails at any stage of the write: told in a box naming the file, the file on
  // disk as it was and nothing beside it, the trend and its name kept.
  strcpy(Plt_ptr->description.text, "changed");
  for (const char* at : {"open", "write", "commit"}) {
    SCOPED_TRACE(at);
    gBoxes.clear();
    {
      ts::FailingWrites failing(root_ / "Formats", at);
      const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
      trend_menu_action("SAVE");
      PtAppRemoveTimer(answer);
    }
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_NE(gBoxes[0].find("Formats/Three"), std::string::npos) << gBoxes[0];
    EXPECT_TRUE(ts::ReadFile(root_ / "Formats/Three") == saved);
    EXPECT_EQ(system(("test \"$(ls -A " + (root_ / "Formats") + " | wc -l)\" = 1").c_str()), 0);
    EXPECT_STREQ(TrendName, "Three");
    EXPECT_STREQ(Plt_ptr->description.text, "changed");
  }
  strcpy(Plt_ptr->description.text, "Котёл");
  WithOperators({{"Qvfile_select_window", [](PtWidget_t* w) {
                    PtTestClick(PtTestFind(w, "file_select_cancel"));
                  }}},
                [] { trend_menu_action("SAVEAS"); });
  // Open gives back the same trend, which the viewer's reader loads.
  WithOperators({{"plot_page_format", [](PtWidget_t* w) { PtTestClick(PtTestFind(w, "ppage_apply")); }}},
                [] { trend_menu_action("NEW"); });
  EXPECT_EQ(Plt_ptr->ngraphs, 3) << "the format of the page kept";
  WithOperators({{"Qvfile_select_window", [](PtWidget_t* w) {
                    // Formats holds ".." and the one file.
                    PtTestSelectClicks(PtTestFind(w, "file_select"), 2, 1);
                    PtTestClick(PtTestFind(w, "file_select_apply"));
                  }}},
                [] { trend_menu_action("OPEN"); });
  EXPECT_STREQ(TrendName, "Three");
  EXPECT_STREQ(Plt_ptr->description.text, "Котёл");
  trend_menu_action("SAVE");
  EXPECT_EQ(ts::ReadFile(root_ / "Formats/Three").size(), saved.size());
  ASSERT_EQ(read_trend_file((root_ / "Formats/Three").c_str()), 1) << PW_err_msg;
  EXPECT_EQ(Trend->plot->ngraphs, 3);
}

// A trend is saved for the user logged in at the node when saving, not for the one who started
// the builder: one barred from building trends, one below its level, or nobody saves nothing.
class RightsAtTheAction : public CurveSmithTest {
 protected:
  void TearDown() override {
    set_trend_change_right(-1, 0);
    CurveSmithTest::TearDown();
  }
};

TEST_F(RightsAtTheAction, ATrendIsSavedForTheUserLoggedInWhenSaving) {
  ASSERT_EQ(Init({"-n"}), 0) << PW_err_msg;
  ASSERT_TRUE(open_trend_window());
  struct User {
    const char* name;
    uint8_t level;
    uint32_t functions;
  } users[] = {{"op", 0x25, kUserBarTrendBuilder}, {"low", 10, 0}, {"eng", 0x25, 0}};
  for (const User& u : users) {
    UserRecord r{};
    snprintf(r.name, sizeof r.name, "%s", u.name);
    snprintf(r.password, sizeof r.password, "pw");
    memset(r.nodeBits, 0xFF, sizeof r.nodeBits);
    r.functions = u.functions;
    ASSERT_EQ(AddUserAM(&r, u.level, nullptr), 1);
  }
  snprintf(TrendName, sizeof TrendName, "Rights");
  const std::string path = root_ / "Formats/Rights";
  int level = 0;
  for (const char* who : {"op", "low", ""}) {
    SCOPED_TRACE(who);
    if (who[0]) ASSERT_EQ(LoginAM(who, "pw", 0, &level, nullptr), 1);
    else ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
    gBoxes.clear();
    const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
    trend_menu_action("SAVE");
    PtAppRemoveTimer(answer);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_NE(gBoxes[0].find("Недостаточно прав"), std::string::npos) << gBoxes[0];
    EXPECT_FALSE(Exists(path)) << "written";
  }
  ASSERT_EQ(LoginAM("eng", "pw", 0, &level, nullptr), 1);
  trend_menu_action("SAVE");
  EXPECT_TRUE(Exists(path));
}

TEST_F(CurveSmithTest, SaveAsGoesToTheDirectoryShownAndNeverLeavesIt) {
  ASSERT_EQ(Init({"-n"}), 0) << PW_err_msg;
  ASSERT_TRUE(open_trend_window());
  ASSERT_EQ(mkdir((root_ / "Formats/Plant").c_str(), 0775), 0);
  ASSERT_TRUE(ts::WriteFile(root_ / "Formats/Old", "x"));
  // A file clicked, then the directory Plant opened (rows: "..", "Plant/", "Old"), a name typed:
  // the trend goes into Plant, the directory shown.
  WithOperators({{"Qvfile_select_window", [](PtWidget_t* w) {
                    PtWidget_t* files = PtTestFind(w, "file_select");
                    PtTestSelectClicks(files, 3, 1);
                    PtTestSelectClicks(files, 2, 2);
                    PtWidget_t* name = PtTestFind(w, "file_select_name");
                    PtTestKey(name, Pk_End, 0);
                    for (int i = 0; i < 8; ++i) PtTestKey(name, Pk_BackSpace, 0);
                    PtTestType(name, "Котёл");
                    PtTestClick(PtTestFind(w, "file_select_apply"));
                  }}},
                [] { trend_menu_action("SAVEAS"); });
  EXPECT_TRUE(Exists(root_ / ("Formats/Plant/" + Utf8ToCp866("Котёл"))));
  EXPECT_FALSE(Exists(root_ / ("Formats/" + Utf8ToCp866("Котёл"))));
  EXPECT_EQ(std::string(TrendName), Utf8ToCp866("Котёл"));
  EXPECT_EQ(PtTestText(TrendWindow), WindowTitle(Utf8ToCp866("Котёл").c_str()));
  // A name that climbs out of the directory is not applied; nothing is written.
  ASSERT_EQ(mkdir((root_ / "System").c_str(), 0775), 0);
  bool blocked = false;
  WithOperators({{"Qvfile_select_window", [&](PtWidget_t* w) {
                    PtWidget_t* name = PtTestFind(w, "file_select_name");
                    PtTestKey(name, Pk_End, 0);
                    for (int i = 0; i < 8; ++i) PtTestKey(name, Pk_BackSpace, 0);
                    PtTestType(name, "../../System/DovrelStart");
                    blocked = PtGetLong(PtTestFind(w, "file_select_apply"), Pt_ARG_FLAGS) & Pt_BLOCKED;
                    PtTestClick(PtTestFind(w, "file_select_apply"));
                    PtTestClick(PtTestFind(w, "file_select_cancel"));
                  }}},
                [] { trend_menu_action("SAVEAS"); });
  EXPECT_TRUE(blocked);
  EXPECT_FALSE(Exists(root_ / "System/DovrelStart"));
  EXPECT_EQ(std::string(TrendName), Utf8ToCp866("Котёл"));
}

// The legend a track gets on Apply: while the legend is shown, a generated one is made from the
// point as applied (named by its description when the track asks so), a typed one is the
// record's; the field's when it is hidden.
TEST_F(CurveSmithTest, TheLegendOfAnAppliedTrack) {
  ASSERT_NO_FATAL_FAILURE(WriteBoiler(root_ / "Formats/Boiler"));
  ASSERT_EQ(Init({"-f", "Boiler"}), 0) << PW_err_msg;
  ASSERT_TRUE(open_trend_window());
  GraphRec* g = Gr_ptr;
  ASSERT_TRUE(g && g->tracks[0]);
  struct Case {
    const char* what;
    uint8_t flags;  // bit 0 generated, bit 1 shown, bit 5 named by the description
    const char* legend;
    const char* shown;  // "" the field's own legend
  } cases[] = {
      {"generated, shown", 0x03, "Расход пара, m3/h", "FLOW, m3/h"},
      {"generated from the description, shown", 0x23, "FLOW", "Расход пара, m3/h"},
      {"typed, shown", 0x02, "Расход", "Расход"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(open_trak_info_dialog(TrendWindow));
    Tedit[0].flags = static_cast<uint8_t>((Tedit[0].flags & ~0x23) | c.flags);
    snprintf(Tedit[0].fields[0].point_text, sizeof Tedit[0].fields[0].point_text, "%s",
             Utf8ToCp866("Расход пара").c_str());
    snprintf(Tedit[0].legend, sizeof Tedit[0].legend, "%s", c.legend);
    snprintf(Tedit[0].generated_legend, sizeof Tedit[0].generated_legend, "%s", c.legend);
    PtTestClick(PtTestFind(TrakInfoWindow, "trak_apply"));
    ASSERT_TRUE(g->tracks[0]);
    EXPECT_STREQ(g->tracks[0]->legend.text, c.shown);
    EXPECT_GT(g->tracks[0]->legend.area.size.w, 0);
  }
}

TEST_F(CurveSmithTest, PlotPageDialog) {
  ASSERT_EQ(Init({"-n"}), 0) << PW_err_msg;
  ASSERT_TRUE(open_trend_window());
  // Edit mode: the choices are fixed and the format comes back.
  double rate = 500;
  int16_t font = 2;
  char text[81] = "Boiler";
  int result = 0;
  WithOperators({{"plot_page_format", [](PtWidget_t* w) {
                    PtWidget_t* four = PtTestFind(w, "ppage4");
                    EXPECT_TRUE(PtWidgetFlags(four) & Pt_BLOCKED);
                    PtTestClick(four);
                    PtTestClick(PtTestFind(w, "ppage_apply"));
                  }}},
                [&] {
                  result = disp_plot_page_format_dial(TrendWindow, nullptr, nullptr, nullptr, 1,
                                                      &rate, nullptr, &font, text, 1);
                });
  EXPECT_EQ(result, 1);
  // Cancel after changes writes nothing back.
  WithOperators({{"plot_page_format", [](PtWidget_t* w) {
                    PtTestClick(PtTestFind(w, "ppage2V"));
                    PtTestType(PtTestFind(w, "ppage_desc_text"), " more");
                    const double other = 9;
                    PtSetResource(PtTestFind(w, "ppage_update_rate"), Pt_ARG_NUMERIC_VALUE, &other, 0);
                    PtTestClick(PtTestFind(w, "ppage_cancel"));
                  }}},
                [&] {
                  result = disp_plot_page_format_dial(TrendWindow, nullptr, nullptr, nullptr, 0,
                                                      &rate, nullptr, &font, text, 0);
                });
  EXPECT_EQ(result, -1);
  EXPECT_DOUBLE_EQ(rate, 500);
  EXPECT_STREQ(text, "Boiler");
  EXPECT_EQ(font, 2);
  EXPECT_FALSE(PtWidgetFlags(TrendWindow) & Pt_BLOCKED) << "the parent unblocked";
  // The description is kept in 80 bytes (a Cyrillic letter takes two): the field takes no
  // letter past them, so it shows what is kept, and 80 Latin letters whole; the update rate is
  // kept only above 0.01 ms: the field refuses less than the next rate it shows (it shows the
  // rate it had) and takes that one.
  std::string latin(80, 'a');
  std::string typed = "a", kept = "a";
  for (int i = 0; i < 45; ++i) typed += "ж";
  for (int i = 0; i < 39; ++i) kept += "ж";
  const struct {
    std::string typed, shown;
    const char* rate_typed;
    double rate;
  } cases[] = {{typed, kept, "0", 500}, {latin, latin, "0,01", 500}, {"ж", "ж", "0,02", 0.02}};
  // A rate the field does not take, left by Tab, is told in a box (answered here) and the rate
  // it had put back.
  int told = 0;
  const unsigned answer = PtAppAddTimer(20, 20, [](void* data, unsigned) -> int {
    if (PtWidget_t* m = PtTestFind(nullptr, "message"); m && PtTestIsVisible(m)) {
      ++*static_cast<int*>(data);
      PtTestClick(PtTestFind(PtGetWindow(m), "btn1"));
    }
    return Pt_CONTINUE;
  }, &told);
  for (const auto& c : cases) {
    std::string shown, rate_shown;
    WithOperators({{"plot_page_format", [&](PtWidget_t* w) {
                      PtWidget_t* t = PtTestFind(w, "ppage_desc_text");
                      PtTestClick(t);
                      PtTestKey(t, 'a', Pk_KM_Ctrl);
                      PtTestType(t, c.typed.c_str());
                      shown = PtTestText(t);
                      PtWidget_t* r = PtTestFind(w, "ppage_update_rate");
                      PtTestClick(r);
                      PtTestKey(r, 'a', Pk_KM_Ctrl);
                      PtTestType(r, c.rate_typed);
                      PtTestKey(r, Pk_Tab, 0);
                      rate_shown = std::to_string(PtGetDouble(r, Pt_ARG_NUMERIC_VALUE));
                      PtTestClick(PtTestFind(w, "ppage_apply"));
                    }}},
                  [&] {
                    result = disp_plot_page_format_dial(TrendWindow, nullptr, nullptr, nullptr, 0,
                                                        &rate, nullptr, &font, text, 0);
                  });
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(std::string(text), c.shown);
    EXPECT_DOUBLE_EQ(rate, c.rate) << c.rate_typed;
    EXPECT_EQ(rate_shown, std::to_string(c.rate)) << c.rate_typed;
  }
  PtAppRemoveTimer(answer);
  EXPECT_EQ(told, 2);
  // A picture without the description label.
  std::string pict = ts::ReadFile(mvr_ + "/Pict/CurveSmith/plot_page_format.wgtd");
  pict = pict.substr(0, pict.find("PtLabel\n3\nppage_desc_label"));
  ts::WriteFile(mvr_ + "/Pict/CurveSmith/short.wgtd", pict);
  EXPECT_EQ(disp_plot_page_format_dial(TrendWindow, "short.wgtd", nullptr, nullptr, 0, &rate,
                                       nullptr, &font, text, 0), -2);
  EXPECT_NE(std::string(PW_err_msg).find("short.wgtd"), std::string::npos) << PW_err_msg;
  EXPECT_EQ(disp_plot_page_format_dial(TrendWindow, "none.wgtd", nullptr, nullptr, 0, &rate,
                                       nullptr, &font, text, 0), -2);
}

TEST_F(CurveSmithTest, TrackInfo) {
  ASSERT_NO_FATAL_FAILURE(WriteBoiler(root_ / "Formats/Boiler"));
  ASSERT_EQ(Init({"-f", "Boiler"}), 0) << PW_err_msg;
  ASSERT_TRUE(open_trend_window());
  GraphRec* g = Gr_ptr;
  ASSERT_TRUE(g && g->tracks[0] && !g->tracks[1]);
  ASSERT_TRUE(open_trak_info_dialog(TrendWindow));
  ASSERT_TRUE(TrakInfoWindow);
  EXPECT_FALSE(open_trak_info_dialog(TrendWindow)) << "one at a time";
  EXPECT_TRUE(PtWidgetFlags(TrendWindow) & Pt_BLOCKED);
  // The blocked window opens no axis dialog.
  AxisRec* y1 = g->axes[2];
  ASSERT_TRUE(y1);
  const int ax = y1->area.pos.x + y1->area.size.w / 2, ay = y1->area.pos.y + y1->area.size.h / 2;
  PtTestClickAt(TrendWidget, ax, ay, Ph_BUTTON_SELECT, 1);
  EXPECT_FALSE(AxisFormatWindow);
  // Row 1 shows FLOW, row 2 is unassigned with its controls greyed.
  EXPECT_NE(std::string(PtTestText(find_trak_info_widget(0, 1))).find("FLOW"), std::string::npos);
  EXPECT_EQ(PtTestText(find_trak_info_widget(1, 1)), Shown(26013));
  EXPECT_TRUE(PtWidgetFlags(find_trak_info_widget(1, 3)) & Pt_BLOCKED);
  EXPECT_EQ(PtTestText(find_trak_info_widget(0, 3)), std::string("Y1"));
  // The line samples are drawn at dash scale 1.0 (dashes as long as the style says); the
  // style menu's samples too, under the toolkit's title.
  for (int n = 0; n < 8; ++n)
    EXPECT_EQ(PtGetLong(find_trak_info_widget(n, 2), Pt_ARG_DASH_SCALE), 0x10000) << "row " << n + 1;
  PtTestClick(find_trak_info_widget(0, 2));
  PtWidget_t* menu = PtWidgetChildBack(find_trak_info_widget(0, 2));
  ASSERT_TRUE(menu && PtWidgetClass(menu) == PtMenu);
  ASSERT_TRUE(PtWidgetChildFront(menu));
  EXPECT_EQ(PtGetLong(PtWidgetChildFront(menu), Pt_ARG_DASH_SCALE), 0x10000);
  EXPECT_EQ(PtGetString(menu, Pt_ARG_MENU_TITLE), Shown(25525));
  PtDestroyWidget(menu);
  // The units offered: the point's own without a units server.
  PtWidget_t* units = find_trak_info_widget(0, 5);
  EXPECT_FALSE(PtWidgetFlags(units) & Pt_BLOCKED);
  EXPECT_EQ(PtTestText(units), std::string("m3/h"));
  // An axis the graph lacks (X2 of a single graph) is refused; Y3 is taken.
  PtWidget_t* axis = find_trak_info_widget(0, 3);
  PtTestSelect(axis, PtListItemPos(axis, "X2"));
  EXPECT_EQ(Tedit[0].axis, 3);
  PtTestSelect(axis, PtListItemPos(axis, "Y3"));
  EXPECT_EQ(Tedit[0].axis, 5);
  // Cancel: nothing changes.
  Tedit[1].fields[0] = Selection(1, "TEMP");
  Tedit[1].field_states[0] = 1;
  Tedit[1].field_changed[0] = 1;
  PtTestClick(PtTestFind(TrakInfoWindow, "trak_cancel"));
  EXPECT_FALSE(TrakInfoWindow);
  EXPECT_FALSE(PtWidgetFlags(TrendWindow) & Pt_BLOCKED);
  EXPECT_FALSE(g->tracks[1]);
  EXPECT_EQ(g->tracks[0]->axis, 3);
  // TEMP on row 2 and FLOW unassigned, applied: track 2 made in the current half on Y2 in red,
  // track 1 gone with its slot.
  ASSERT_TRUE(open_trak_info_dialog(TrendWindow));
  Tedit[1].fields[0] = Selection(1, "TEMP");
  Tedit[1].field_states[0] = 1;
  Tedit[1].field_changed[0] = 1;
  const int flow_slot = g->tracks[0]->slots[0];
  const int used = Trend->used;
  assign_trak_attached_data(0, 0, nullptr, &Tedit[0]);
  EXPECT_EQ(Tedit[0].field_changed[0], 1);
  PtTestClick(PtTestFind(TrakInfoWindow, "trak_apply"));
  EXPECT_FALSE(TrakInfoWindow);
  EXPECT_FALSE(g->tracks[0]);
  EXPECT_EQ(Trend->used, used) << "FLOW's slot freed (and taken again by TEMP)";
  EXPECT_EQ(g->tracks[1] ? g->tracks[1]->slots[0] : 0, flow_slot);
  ASSERT_TRUE(g->tracks[1]);
  EXPECT_EQ(g->tracks[1]->axis, 4);
  EXPECT_EQ(g->tracks[1]->colour, 0xFF0000u);
  EXPECT_EQ(g->tracks[1]->half, Gr_id);
  ASSERT_GT(g->tracks[1]->slots[0], 0);
  EXPECT_STREQ(Trend->dbinfos[g->tracks[1]->slots[0] - 1]->record, "TEMP");
}


namespace drivers_test {
namespace {

// The boxes the builder shows, answered as they come.
std::vector<std::string> gBoxes;
int AnswerBoxes(void*, unsigned) {
  if (PtWidget_t* message = PtTestFind(nullptr, "message")) {
    PtWidget_t* window = PtGetWindow(message);
    if (std::string(PtGetString(window, Pt_ARG_WINDOW_TITLE)) == "\1") return Pt_CONTINUE;
    gBoxes.push_back(PtTestText(message));
    PtSetResource(window, Pt_ARG_WINDOW_TITLE, "\1", 0);
    PtTestClick(PtTestFind(window, "btn1"));
  }
  return Pt_CONTINUE;
}

// Save writes the trend back into the directory it was opened from: a trend of the same name
// in Formats itself is left alone.
TEST_F(CurveSmithTest, SaveWritesBackWhereTheTrendWasOpened) {
  ASSERT_NO_FATAL_FAILURE(WriteBoiler(root_ / "Formats/Plant/Boiler"));
  ASSERT_TRUE(ts::WriteFile(root_ / "Formats/Boiler", "another trend"));
  ASSERT_EQ(Init({"-n"}), 0) << PW_err_msg;
  ASSERT_TRUE(open_trend_window());
  // Rows of Formats: "..", "Plant/", "Boiler"; of Plant: "..", "Boiler".
  WithOperators({{"Qvfile_select_window", [](PtWidget_t* w) {
                    PtWidget_t* files = PtTestFind(w, "file_select");
                    PtTestSelectClicks(files, 2, 2);
                    PtTestSelectClicks(files, 2, 1);
                    PtTestClick(PtTestFind(w, "file_select_apply"));
                  }}},
                [] { trend_menu_action("OPEN"); });
  ASSERT_STREQ(TrendName, "Boiler");
  ASSERT_TRUE(Gr_ptr && Gr_ptr->tracks[0]) << "the trend of Plant opened";
  ASSERT_EQ(remove((root_ / "Formats/Plant/Boiler").c_str()), 0);
  trend_menu_action("SAVE");
  EXPECT_EQ(ts::ReadFile(root_ / "Formats/Boiler"), "another trend");
  EXPECT_TRUE(Exists(root_ / "Formats/Plant/Boiler"));
  // A new trend is saved in Formats again.
  WithOperators({{"plot_page_format", [](PtWidget_t* w) { PtTestClick(PtTestFind(w, "ppage_apply")); }}},
                [] { trend_menu_action("NEW"); });
  WithOperators({{"Qvfile_select_window", [](PtWidget_t* w) {
                    PtTestType(PtTestFind(w, "file_select_name"), "Fresh");
                    PtTestClick(PtTestFind(w, "file_select_apply"));
                  }}},
                [] { trend_menu_action("SAVE"); });
  EXPECT_TRUE(Exists(root_ / "Formats/Fresh"));
}

// A long trend root: its Formats is used whole, never the Formats of another root whose name
// is the first part of it; a root whose Formats the file dialog cannot hold whole is refused.
TEST_F(CurveSmithTest, ALongTrendRootKeepsItsOwnFormats) {
  const std::string base = root_.path() + "/";
  ASSERT_LT(base.size(), 200u);
  const std::string other = base + std::string(240 - base.size(), 'a');  // 240 characters
  ASSERT_EQ(system(("mkdir -p " + other + "/Formats").c_str()), 0);
  const std::string fits = other + "bbbb";  // <root>/Formats: 252 characters
  ASSERT_EQ(Init({"-n", "-f", "Fresh"}, fits), 0) << PW_err_msg;
  trend_menu_action("SAVE");
  EXPECT_TRUE(Exists(fits + "/Formats/Fresh"));
  EXPECT_FALSE(Exists(other + "/Formats/Fresh"));
  free_trend(&Trend);
  const std::string too_long = other + "bbbbbbbbbb";  // <root>/Formats: 258 characters
  testing::internal::CaptureStdout();
  EXPECT_EQ(Init({"-n", "-f", "Fresh"}, too_long), -1);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find(too_long + "/Formats"), std::string::npos) << said;
  EXPECT_FALSE(Exists(too_long + "/Formats"));
}

// A directory of the environment longer than the builder's path holds ends the start: cut, it
// names another directory (here one that is there), whose trends or files would be used.
TEST_F(CurveSmithTest, AnEnvironmentDirectoryTooLongEndsTheStart) {
  const std::string other = root_.path() + "/" + std::string(254 - root_.path().size(), 'e');
  ASSERT_EQ(other.size(), 255u);
  ASSERT_EQ(system(("mkdir -p " + other + "/Formats " + other + "/Symbols").c_str()), 0);
  struct Case {
    const char* variable;
    std::string value;
  } cases[] = {{"MVRPATH", other + "2"},
               {"TRNDPATH", other + "2"},
               {"CONFPATH", other.substr(0, 248)}};  // <conf>/Symbols: 256 characters
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    const char* was = getenv(c.variable);
    const std::string kept = was ? was : "";
    setenv(c.variable, c.value.c_str(), 1);
    DovrelPathsReset();
    PW_err_msg[0] = '\0';
    testing::internal::CaptureStdout();
    EXPECT_EQ(Init({"-n", "-f", "Fresh"}), -1);
    testing::internal::GetCapturedStdout();
    char said[512];
    cp866_to_unc(PW_err_msg, said, sizeof said);
    EXPECT_STREQ(said, "Путь из переменной окружения длиннее 255 символов");
    if (was) setenv(c.variable, kept.c_str(), 1);
    else unsetenv(c.variable);
    DovrelPathsReset();
  }
}

// The last trend opened from a directory below Formats is the one the next start opens (and
// saves back into that directory), not another trend of its name in Formats; a name kept by an
// older version (a base name) still opens from Formats, and a name leading out of Formats none.
TEST_F(CurveSmithTest, TheLastTrendOfADirectoryBelowFormats) {
  ASSERT_NO_FATAL_FAILURE(WriteBoiler(root_ / "Formats/Plant/Boiler"));
  ASSERT_TRUE(ts::WriteFile(root_ / "Formats/Boiler", "another trend"));
  ASSERT_EQ(Init({"-n"}), 0) << PW_err_msg;
  ASSERT_TRUE(open_trend_window());
  WithOperators({{"Qvfile_select_window", [](PtWidget_t* w) {
                    PtWidget_t* files = PtTestFind(w, "file_select");
                    PtTestSelectClicks(files, 2, 2);
                    PtTestSelectClicks(files, 2, 1);
                    PtTestClick(PtTestFind(w, "file_select_apply"));
                  }}},
                [] { trend_menu_action("OPEN"); });
  ASSERT_TRUE(Gr_ptr && Gr_ptr->tracks[0]) << "the trend of Plant opened";
  EXPECT_EQ(ts::ReadFile(root_ / "LastTrendFile"), std::string("Plant/Boiler", 13));
  PtDestroyWidget(TrendWindow);
  TrendWindow = PlotParentWidget = TrendWidget = TrendPopupMenu = TrendMenuBar = nullptr;
  free_trend(&Trend);
  ASSERT_EQ(Init({}), 0) << PW_err_msg;
  EXPECT_EQ(New, 0);
  EXPECT_STREQ(TrendName, "Boiler");
  EXPECT_EQ(std::string(TrendDir), root_ / "Formats/Plant");
  ASSERT_TRUE(Gr_ptr && Gr_ptr->tracks[0]) << "the trend of Plant again";
  ASSERT_TRUE(open_trend_window());
  ASSERT_EQ(remove((root_ / "Formats/Plant/Boiler").c_str()), 0);
  trend_menu_action("SAVE");
  EXPECT_TRUE(Exists(root_ / "Formats/Plant/Boiler"));
  EXPECT_EQ(ts::ReadFile(root_ / "Formats/Boiler"), "another trend");
  PtDestroyWidget(TrendWindow);
  TrendWindow = PlotParentWidget = TrendWidget = TrendPopupMenu = TrendMenuBar = nullptr;
  // The base name of an older version: from Formats itself.
  ASSERT_NO_FATAL_FAILURE(WriteBoiler(root_ / "Formats/Boiler"));
  ts::WriteFile(root_ / "LastTrendFile", "Boiler\n");
  ASSERT_EQ(Init({}), 0) << PW_err_msg;
  EXPECT_EQ(New, 0);
  EXPECT_STREQ(TrendName, "Boiler");
  EXPECT_STREQ(TrendDir, "");
  // A name leading out of Formats, or one left empty: a new trend.
  for (const char* last : {"../Formats/Boiler", "Plant/../Boiler", "/etc/passwd", " \n"}) {
    ts::WriteFile(root_ / "LastTrendFile", last);
    ASSERT_EQ(Init({}), 0) << last << ": " << PW_err_msg;
    EXPECT_EQ(New, 1) << last;
    EXPECT_STREQ(TrendDir, "") << last;
  }
}

// The move of an older flat root never puts a trend over one of its name already in Formats
// (another copy of the builder may have saved it there meanwhile): the file stays in the root
// and the failure is told with both names.
TEST(CurveSmithMigration, AMoveNeverReplacesATrend) {
  ts::TempDir root;
  ASSERT_EQ(mkdir((root / "Formats").c_str(), 0775), 0);
  ASSERT_TRUE(ts::WriteFile(root / "Boiler", "flat root's"));
  ASSERT_TRUE(ts::WriteFile(root / "Formats/Boiler", "saved meanwhile"));
  ASSERT_TRUE(ts::WriteFile(root / "Pumps", "pumps"));
  EXPECT_EQ(move_without_replacing((root / "Boiler").c_str(), (root / "Formats/Boiler").c_str()),
            -1);
  EXPECT_EQ(ts::ReadFile(root / "Boiler"), "flat root's");
  EXPECT_EQ(ts::ReadFile(root / "Formats/Boiler"), "saved meanwhile");
  const std::string told = PW_err_msg;
  EXPECT_NE(told.find(root / "Boiler"), std::string::npos) << told;
  EXPECT_NE(told.find(root / "Formats/Boiler"), std::string::npos) << told;
  EXPECT_EQ(move_without_replacing((root / "Pumps").c_str(), (root / "Formats/Pumps").c_str()), 0);
  EXPECT_EQ(ts::ReadFile(root / "Formats/Pumps"), "pumps");
  EXPECT_EQ(access((root / "Pumps").c_str(), F_OK), -1);
}

// Save checks the user in force at the node when it is chosen: the builder was started by an
// engineer, who logged out; then a user barred from building trends logged in. Both times:
// refused in a box, nothing written. A save that fails on the disk is told and writes nothing.
TEST_F(RightsAtTheAction, CurveSmithSave) {
  ASSERT_EQ(Init({"-n", "-f", "Fresh"}), 0) << PW_err_msg;
  ASSERT_TRUE(open_trend_window());
  UserRecord u{};
  strcpy(u.name, "barred");
  strcpy(u.password, "pw");
  memset(u.nodeBits, 0xFF, sizeof u.nodeBits);
  u.functions = kUserBarTrendBuilder;
  ASSERT_EQ(AddUserAM(&u, 0x25, nullptr), 1);
  strcpy(u.name, "engineer");
  u.functions = 0;
  ASSERT_EQ(AddUserAM(&u, 0x25, nullptr), 1);
  gBoxes.clear();
  const unsigned timer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  int level = 0;
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  trend_menu_action("SAVE");
  EXPECT_EQ(gBoxes.size(), 1u) << "nobody logged in";
  ASSERT_EQ(LoginAM("barred", "pw", 0, &level, nullptr), 1);
  trend_menu_action("SAVE");
  EXPECT_EQ(gBoxes.size(), 2u) << "a user barred from building trends";
  EXPECT_FALSE(Exists(root_ / "Formats/Fresh"));
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  ASSERT_EQ(LoginAM("engineer", "pw", 0, &level, nullptr), 1);
  {
    ts::FailingWrites failing(root_ / "Formats", "commit");
    trend_menu_action("SAVE");
  }
  EXPECT_EQ(gBoxes.size(), 3u) << "a failed write";
  EXPECT_FALSE(Exists(root_ / "Formats/Fresh"));
  EXPECT_STREQ(TrendName, "Fresh");
  trend_menu_action("SAVE");
  EXPECT_EQ(gBoxes.size(), 3u);
  EXPECT_TRUE(Exists(root_ / "Formats/Fresh"));
  PtAppRemoveTimer(timer);
}

// A save that fails on the disk names the file in its box whole, also under a trend root named
// in UTF-8 with letters CP866 has no code for: the path shows as typed beside the message.
TEST_F(CurveSmithTest, AFailedSaveNamesATrendRootInUtf8Whole) {
  const std::string root = root_ / "Тренды «Café» — котёл";
  ASSERT_EQ(system(("mkdir -p '" + root + "/Formats'").c_str()), 0);
  ASSERT_EQ(Init({"-n", "-f", "Fresh"}, root), 0) << PW_err_msg;
  ASSERT_TRUE(open_trend_window());
  gBoxes.clear();
  {
    ts::FailingWrites failing(root + "/Formats", "commit");
    const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
    trend_menu_action("SAVE");
    PtAppRemoveTimer(answer);
  }
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find(root + "/Formats/Fresh"), std::string::npos) << gBoxes[0];
  EXPECT_TRUE(IsUtf8(gBoxes[0].c_str())) << gBoxes[0];
  EXPECT_FALSE(Exists(root + "/Formats/Fresh"));
}

}  // namespace
}  // namespace drivers_test

namespace drivers_test {
namespace {

// DataGrid starts the builder on a record as it starts the viewer: "-D server -G group -R record
// -T type" after the tag's own words. The builder starts, with them as its select patterns.
TEST_F(CurveSmithTest, StartedOnARecordByDataGrid) {
  ASSERT_EQ(Init({"-n", "-D", "Zarn1", "-G", "PLANT", "-R", "-FLOW", "-T", "1"}), 0) << PW_err_msg;
  EXPECT_STREQ(SrvrPattern, "Zarn1");
  EXPECT_STREQ(GrpPattern, "PLANT");
  EXPECT_STREQ(RecPattern, "-FLOW");
  EXPECT_STREQ(RTypePattern, "1");
}

}  // namespace
}  // namespace drivers_test

// CurveSmith's window on a trend opened from its file, its menu clicked as the engineer does.
class CurveSmithMenu : public CurveSmithTest {
 protected:
  void SetUp() override {
    CurveSmithTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(WriteBoiler(file_));
    ASSERT_EQ(Init({"-f", "Boiler"}), 0) << PW_err_msg;
    // The menu's list, where the program looks for it started in the installation (its bin
    // here is the build's).
    snprintf(PW_exec_name, sizeof PW_exec_name, "CurveSmith");
    ASSERT_EQ(system(("mkdir -p " + mvr_ + "/run").c_str()), 0);
    ASSERT_EQ(chdir((mvr_ + "/run").c_str()), 0);
    ASSERT_TRUE(open_trend_window());
    ASSERT_TRUE(TrendPopupMenu) << PW_err_msg;
  }

 public:
  // The menu's item of tag clicked from the menu opened over the trend.
  static void Menu(const char* tag) {
    // Within the page however small the trend format dialog made it (10 pixels high).
    PhArea_t page{};
    PtWidgetArea(TrendWidget, &page);
    PtTestClickAt(TrendWidget, std::min(30, page.size.w / 2), std::min(30, page.size.h / 2),
                  Ph_BUTTON_MENU, 1);
    ASSERT_TRUE(PtMenuIsUp(TrendPopupMenu)) << tag;
    PtTestClick(QvFindTaggedItem(TrendPopupMenu, tag, 0));
  }
  // The trend opened again from the menu.
  static void Open() {
    WithOperators({{"Qvfile_select_window", [](PtWidget_t* w) {
                      PtTestSelectClicks(PtTestFind(w, "file_select"), 2, 1);
                      EXPECT_STREQ(PtTestText(PtTestFind(w, "file_select_name")), "Boiler");
                      PtTestClick(PtTestFind(w, "file_select_apply"));
                    }}},
                  [] { Menu("OPEN"); });
  }
  const std::string file_ = root_ / "Formats/Boiler";
};

// A description applied in the page dialog is placed on the page at once, where a trend opened
// again places it: it was left unplaced (and so saved) until the trend was opened again.
TEST_F(CurveSmithMenu, APageAppliedIsPlacedAsWhenOpened) {
  WithOperators({{"plot_page_format", [](PtWidget_t* w) {
                    PtTestType(PtTestFind(w, "ppage_desc_text"), "Котёл");
                    PtTestClick(PtTestFind(w, "ppage_apply"));
                  }}},
                [] { Menu("PPAGE"); });
  EXPECT_STREQ(Plt_ptr->description.text, "Котёл");
  const PhArea_t applied = Plt_ptr->description.area;
  EXPECT_GT(applied.size.w, 0);
  Menu("SAVE");
  Open();
  const PhArea_t opened = Plt_ptr->description.area;
  EXPECT_EQ(applied.pos.x, opened.pos.x);
  EXPECT_EQ(applied.pos.y, opened.pos.y);
  EXPECT_EQ(applied.size.w, opened.size.w);
  EXPECT_EQ(applied.size.h, opened.size.h);
}

// The clock's settings are read from the database at every opening and hold its time (its high
// raw and range values, its current value, the word at 688). A trend opened and saved unchanged
// is written with the times its file held: it was written with those of the opening, and so
// differed from its file by when it was opened.
TEST_F(CurveSmithMenu, ATrendOpenedAndSavedUnchangedKeepsItsClocksTimes) {
  Menu("SAVE");
  std::string bytes = PtTestFileBytes(file_.c_str());
  auto word = [&](size_t at) {
    uint32_t w;
    memcpy(&w, bytes.data() + TREND_FILE_HEADER_SIZE + at, 4);
    return w;
  };
  // The slot groups close the file.
  size_t slots = 0;
  for (int s = 0; s < TREND_SLOTS; ++s)
    slots += (word(310 + 4 * s) ? QV_FIELD_SIZE : 0) + (word(1110 + 4 * s) ? DB_INFO_SIZE : 0) +
             (word(1910 + 4 * s) ? READ_INFO_SIZE : 0);
  size_t at = bytes.size() - slots;
  int clocks = 0;
  for (int s = 0; s < TREND_SLOTS; ++s) {
    if (word(310 + 4 * s)) at += QV_FIELD_SIZE;
    if (word(1110 + 4 * s)) {
      uint16_t type;
      memcpy(&type, bytes.data() + at + 4, 2);
      if (type == CLOCK_REC_TYPE) {
        ++clocks;
        const double then = 1000000000.0;  // 2001, long before any opening
        for (size_t where : {592, 624, 632, 688}) memcpy(bytes.data() + at + where, &then, 8);
      }
      at += DB_INFO_SIZE;
    }
    if (word(1910 + 4 * s)) at += READ_INFO_SIZE;
  }
  ASSERT_GT(clocks, 0);
  ts::WriteFile(file_, bytes);
  Open();
  Menu("SAVE");
  EXPECT_EQ(PtTestBytesDifference(bytes, PtTestFileBytes(file_.c_str())), "");
}

// A picker of a dialog: a colour button, or a track's line whose menu click opens the colour
// selector, answered in the selector with a swatch of its palette; or a font button answered in
// its menu of fonts, whose example then shows the font's name.
struct Picker {
  const char* button;
  const char* example = nullptr;  // a font's example; none for a colour
};
// A colour picked, and what shows it: a button's fill, a line's colour; or a font's name, which
// its example shows (resource 0).
struct Picked {
  std::string key;
  long resource;
  long colour;
  std::string font = {};
};
// The colour selector, once it shows (known by its model's label, a text no dialog of the
// builder shows), answered with swatch n of its palette double-clicked.
struct Swatch {
  std::string mark;
  int n;
  bool done = false;
};
int AnswerSwatch(void* data, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  auto* s = static_cast<Swatch*>(data);
  if (!guard || s->done) return Pt_CONTINUE;
  PtWidget_t* mark = PtTestFind(nullptr, s->mark.c_str());
  if (!mark || !PtTestIsVisible(mark)) return Pt_CONTINUE;
  if (PtWidget_t* w = DvlColorSelSwatch(PtGetWindow(mark), s->n)) {
    s->done = true;
    PtTestClickAt(w, 4, 4, Ph_BUTTON_SELECT, 2);
  }
  return Pt_CONTINUE;
}
// The font menu up over the dialog answered with its item at the choice: the last, the first,
// the one between; the item's text kept.
struct FontItem {
  PtWidget_t* root;
  PtTestChoice choice;
  std::string text;
  bool done = false;
};
int AnswerFontMenu(void* data, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  auto* f = static_cast<FontItem*>(data);
  if (!guard || f->done) return Pt_CONTINUE;
  PtWidget_t* menu = nullptr;
  for (PtWidget_t* w = PtWidgetFamily(f->root, nullptr); w && !menu; w = PtWidgetFamily(f->root, w))
    if (PtWidgetClass(w) == PtMenu && PtMenuIsUp(w)) menu = w;
  if (!menu) return Pt_CONTINUE;
  std::vector<PtWidget_t*> items;
  for (PtWidget_t* c = PtWidgetChildFront(menu); c; c = PtWidgetBrotherInFront(c))
    if (PtWidgetClass(c) != PtSeparator && *PtGetString(c, Pt_ARG_TEXT_STRING)) items.push_back(c);
  if (items.empty()) return Pt_CONTINUE;
  PtWidget_t* item = f->choice == PtTestMaximum ? items.back()
                     : f->choice == PtTestMinimum ? items.front() : items[items.size() / 2];
  f->done = true;
  f->text = PtGetString(item, Pt_ARG_TEXT_STRING);
  PtTestClick(item);
  return Pt_CONTINUE;
}
int SwatchOf(PtTestChoice choice) {
  return choice == PtTestMaximum ? kRGBPaletteSize - 1 : choice == PtTestMinimum ? 0 : 30;
}
// Each picker of the window left free by the fill picked at choice: a font's name is then what
// its example shows, a colour what its picker shows.
void Pick(PtWidget_t* window, const std::vector<Picker>& pickers, PtTestChoice choice,
          std::vector<Picked>& picked) {
  for (const Picker& p : pickers) {
    PtWidget_t* b = PtTestFind(window, p.button);
    ASSERT_TRUE(b) << p.button;
    if (PtWidgetFlags(b) & (Pt_BLOCKED | Pt_GHOST)) continue;
    if (p.example) {
      FontItem f{window, choice, ""};
      const unsigned timer = PtAppAddTimer(20, 20, AnswerFontMenu, &f);
      PtTestClick(b);
      PtTestWaitUntil([&] { return f.done; }, 5000);
      PtAppRemoveTimer(timer);
      EXPECT_TRUE(f.done) << p.button;
      picked.push_back({p.example, 0, 0, f.text});
      continue;
    }
    const bool line = PtWidgetClass(b) == PtLine;
    Swatch s{Shown(29987), SwatchOf(choice)};
    const unsigned timer = PtAppAddTimer(20, 20, AnswerSwatch, &s);
    if (line) PtTestClickAt(b, 4, 1, Ph_BUTTON_MENU, 1);
    else PtTestClick(b);
    PtAppRemoveTimer(timer);
    EXPECT_TRUE(s.done) << p.button;
    picked.push_back({p.button, line ? long(Pt_ARG_COLOR) : long(Pt_ARG_FILL_COLOR),
                      s.n == 0 ? long(Pg_TRANSPARENT) : long(RGB_Index2RGB(s.n))});
  }
}
// Each picked colour's picker that does not show it, as PtTestCompareFields tells a field.
std::vector<std::string> ComparePicked(PtWidget_t* window, const std::vector<Picked>& picked) {
  std::vector<std::string> wrong;
  for (const Picked& p : picked) {
    PtWidget_t* w = PtTestFind(window, p.key.c_str());
    if (p.resource == 0) {
      const std::string shows = w ? PtTestText(w) : "(not found)";
      if (shows != p.font) wrong.push_back(p.key + " (font): picked «" + p.font + "», shows «" + shows + "»");
      continue;
    }
    const long shows = w ? PtGetLong(w, p.resource) : -1;
    if (shows == p.colour) continue;
    std::ostringstream line;
    line << p.key << " (colour): picked " << std::hex << p.colour << ", shows " << shows;
    wrong.push_back(line.str());
  }
  return wrong;
}

// A dialog of the menu, every field typed at choice, its colours and fonts picked, and applied
// with the dialog's button; the trend saved from the menu and opened again from it shows in the
// dialog opened anew what was typed and picked, and saves unchanged byte for byte.
struct MenuDialog {
  const char* tag;     // the menu's item
  const char* window;  // the dialog it opens
  const char* apply, *cancel;
  // What the dialog legitimately shows instead of what was typed (set before Apply).
  std::function<void(PtWidget_t*, std::vector<PtTestField>&)> adjust = nullptr;
  std::vector<Picker> pickers = {};
};
void TypedSavedAndOpenedAgain(const MenuDialog& c, const PtTestFillPass& pass, const std::string& file) {
  const PtTestChoice choice = pass.choice;
  SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(choice) +
               (pass.edit_in_middle ? " edited in the middle" : ""));
  std::vector<PtTestField> typed;
  std::vector<Picked> picked;
  WithOperators({{c.window, [&](PtWidget_t* w) {
                    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(w)), "");
                    PtTestFillOptions options;
                    options.choice = choice;
                    options.edit_in_middle = pass.edit_in_middle;
                    typed = PtTestFillFields(w, options);
                    if (c.adjust) c.adjust(w, typed);
                    Pick(w, c.pickers, choice, picked);
                    PtTestClick(PtTestFind(w, c.apply));
                  }}},
                [&] { CurveSmithMenu::Menu(c.tag); });
  ASSERT_FALSE(typed.empty());
  CurveSmithMenu::Menu("SAVE");
  const std::string saved = PtTestFileBytes(file.c_str());
  CurveSmithMenu::Open();
  std::vector<std::string> wrong;
  WithOperators({{c.window, [&](PtWidget_t* w) {
                    wrong = PtTestCompareFields(w, typed);
                    for (const std::string& line : ComparePicked(w, picked)) wrong.push_back(line);
                    PtTestClick(PtTestFind(w, c.cancel));
                  }}},
                [&] { CurveSmithMenu::Menu(c.tag); });
  EXPECT_EQ(PtTestJoin(wrong), "");
  CurveSmithMenu::Menu("SAVE");
  EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(file.c_str())), "");
}

const MenuDialog kPage{"PPAGE", "plot_page_format", "ppage_apply", "ppage_cancel", nullptr,
                       {{"ppage_desc_font", "ppage_text_example"}}};
// A track's axis box lists every axis of a graph (its list file's); one the graph lacks is
// refused and the box shows the axis kept, which is what the trend keeps.
const MenuDialog kTracks{"TRAKS", "trak_info", "trak_apply", "trak_cancel",
                         [](PtWidget_t* w, std::vector<PtTestField>& typed) {
                           for (PtTestField& f : typed) {
                             if (f.key.find("_axis") == std::string::npos || f.typed.size() != 2)
                               continue;
                             const int number = f.typed[0] == 'X' ? f.typed[1] - '0'
                                                                  : 2 + f.typed[1] - '0';
                             if (number >= 1 && number <= GRAPH_AXES && !Gr_ptr->axes[number - 1])
                               f.typed = PtTestText(PtTestFind(w, f.key.c_str()));
                           }
                         },
                         {{"trak1_line"}, {"trak_text_font", "trak_text_example"}}};

const MenuDialog kTrend{"TREND", "trend_format", "format_apply", "format_cancel", nullptr,
                        {{"graph_bkgd_color"}, {"graph_fill_color"}, {"graph_grid_color"},
                         {"graph_subgrid_color"}, {"graph_text_color"}, {"graph_flines_color"},
                         {"graph_desc_font", "graph_text_example"},
                         {"axis_text_font", "axis_text_example"},
                         {"axis_value_font", "axis_value_example"}}};

// Every field of a dialog of the menu typed and its colours and fonts picked, then the dialog
// left by Cancel, Escape or the frame's close: the trend saved is the trend saved before, byte
// for byte, and the dialog opened again shows what it showed.
TEST_F(CurveSmithMenu, EveryMenuDialogLeftUnappliedChangesNothing) {
  Menu("SAVE");
  const std::string saved = PtTestFileBytes(file_.c_str());
  for (const MenuDialog& c : {kPage, kTrend, kTracks})
    for (PtTestLeaving how : PtTestLeavings) {
      SCOPED_TRACE(std::string(c.tag) + " " + PtTestLeavingName(how));
      std::vector<PtTestField> shown;
      int left = 1;
      WithOperators({{c.window, [&](PtWidget_t* w) {
                        shown = PtTestReadFields(w);
                        PtTestFillOptions options;
                        options.choice = PtTestMiddle;
                        PtTestFillFields(w, options);
                        std::vector<Picked> picked;
                        Pick(w, c.pickers, PtTestMiddle, picked);
                        left = PtTestLeaveUnsaved(w, how);
                      }}},
                    [&] { Menu(c.tag); });
      EXPECT_EQ(left, 0);
      PtTestWaitUntil([&] { return !PtTestIsVisible(ApGetWidgetPtr(nullptr, c.window)); }, 5000);
      std::vector<std::string> wrong;
      WithOperators({{c.window, [&](PtWidget_t* w) {
                        wrong = PtTestCompareFields(w, shown);
                        PtTestClick(PtTestFind(w, c.cancel));
                      }}},
                    [&] { Menu(c.tag); });
      EXPECT_EQ(PtTestJoin(wrong), "");
      Menu("SAVE");
      EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(file_.c_str())), "");
    }
}

// CurveSmith's dialogs of the menu at every field's maximum, minimum and middle. The trend
// format dialog is no modal loop: the operator answers it once it shows. Its window size at the
// minimum leaves a page 10 pixels high under the bar's button, which the menu is opened within.
TEST_F(CurveSmithMenu, EveryMenuDialogFieldTypedIsSavedAndOpensAgainTheSame) {
  const MenuDialog cases[] = {kPage, kTrend, kTracks};
  Menu("SAVE");
  Open();
  for (const MenuDialog& c : cases)
    for (const PtTestFillPass& pass : PtTestFillPasses()) TypedSavedAndOpenedAgain(c, pass, file_);
}

// The dialogs opened from the menu's dialogs, each from a button of the one before: every field
// of the last typed at choice and applied with its button, then each dialog before it applied;
// saved from the menu, opened again the same way and compared, then cancelled level by level.
struct Level {
  const char* window;  // the dialog
  const char* apply, *cancel;
  const char* next;    // the button that opens the next level (none on the last)
  // What is set first on the way in (a switch the next level needs), on the way to fill only.
  std::function<void(PtWidget_t*)> before_next = nullptr;
};
struct Route {
  const char* name;
  const char* tag;  // the menu's item that opens the first level
  std::vector<Level> levels;
  std::function<void(PtWidget_t*, std::vector<PtTestField>&)> adjust = nullptr;
  std::function<bool(PtWidget_t*)> skip = nullptr;
  // What the trend legitimately keeps instead of what was typed, once applied.
  std::function<void(std::vector<PtTestField>&)> applied = nullptr;
  std::vector<Picker> pickers = {};  // the last level's
};
// The dialog of the name once shown.
PtWidget_t* Shows(const char* name) {
  PtWidget_t* w = nullptr;
  PtTestWaitUntil([&] {
    w = ApGetWidgetPtr(nullptr, name);
    return w && PtTestIsVisible(w);
  }, 5000);
  EXPECT_TRUE(w && PtTestIsVisible(w)) << name;
  return w && PtTestIsVisible(w) ? w : nullptr;
}
// The levels opened from the menu; the windows, or fewer when one did not show.
std::vector<PtWidget_t*> OpenLevels(const Route& r, bool prepare) {
  std::vector<PtWidget_t*> windows;
  CurveSmithMenu::Menu(r.tag);
  for (size_t k = 0; k < r.levels.size(); ++k) {
    PtWidget_t* w = Shows(r.levels[k].window);
    if (!w) break;
    windows.push_back(w);
    if (!r.levels[k].next) break;
    if (prepare && r.levels[k].before_next) r.levels[k].before_next(w);
    PtTestClick(PtTestFind(w, r.levels[k].next));
  }
  return windows;
}
void Close(const Route& r, const std::vector<PtWidget_t*>& windows, bool apply) {
  for (size_t k = windows.size(); k-- > 0;) {
    const Level& l = r.levels[k];
    PtTestClick(PtTestFind(windows[k], apply ? l.apply : l.cancel));
    PtTestWaitUntil([&] { return !PtTestIsVisible(ApGetWidgetPtr(nullptr, l.window)); }, 5000);
  }
}
// The message boxes told while a route runs, answered so that a refusal fails the case instead
// of leaving the next one waiting on a box nobody closes.
std::vector<std::string> gTold;
int AnswerBoxes(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message || !PtTestIsVisible(message)) return Pt_CONTINUE;
  gTold.push_back(PtTestText(message));
  PtTestWindowClose(PtGetWindow(message));
  return Pt_CONTINUE;
}
struct BoxesAnswered {
  BoxesAnswered() : timer(PtAppAddTimer(20, 20, AnswerBoxes, nullptr)) { gTold.clear(); }
  ~BoxesAnswered() {
    PtAppRemoveTimer(timer);
    EXPECT_EQ(PtTestJoin(gTold), "");
  }
  unsigned timer;
};
void TypedThroughSavedAndOpenedAgain(const Route& r, PtTestChoice choice, bool middle,
                                     const std::string& file) {
  SCOPED_TRACE(std::string(r.name) + " " + std::to_string(choice) + (middle ? " edited in the middle" : ""));
  BoxesAnswered boxes;
  std::vector<PtWidget_t*> windows = OpenLevels(r, true);
  ASSERT_EQ(windows.size(), r.levels.size());
  PtWidget_t* last = windows.back();
  EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(last)), "");
  PtTestFillOptions options;
  options.choice = choice;
  options.edit_in_middle = middle;
  options.skip = r.skip;
  std::vector<PtTestField> typed = PtTestFillFields(last, options);
  if (r.adjust) r.adjust(last, typed);
  std::vector<Picked> picked;
  Pick(last, r.pickers, choice, picked);
  Close(r, windows, true);
  ASSERT_FALSE(typed.empty());
  if (r.applied) r.applied(typed);
  CurveSmithMenu::Menu("SAVE");
  const std::string saved = PtTestFileBytes(file.c_str());
  CurveSmithMenu::Open();
  windows = OpenLevels(r, false);
  ASSERT_EQ(windows.size(), r.levels.size());
  std::vector<std::string> wrong = PtTestCompareFields(windows.back(), typed);
  for (const std::string& line : ComparePicked(windows.back(), picked)) wrong.push_back(line);
  EXPECT_EQ(PtTestJoin(wrong), "");
  Close(r, windows, false);
  CurveSmithMenu::Menu("SAVE");
  EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(file.c_str())), "");
}

const Level kTrackInfo{"trak_info", "trak_apply", "trak_cancel", "trak1_more"};
const Level kTrendFormat{"trend_format", "format_apply", "format_cancel", nullptr};
// Line fitting on, so that its links open.
void FittingOn(PtWidget_t* more) {
  PtWidget_t* on = PtTestFind(more, "trak_line_fitting_active");
  if (!PtTestIsSet(on)) PtTestClick(on);
}

// A track whose legend is automatic, on an axis titled automatically after it, is given the
// legend and label made from its point when it is applied, not ones typed.
void TitledAxisRegenerates(std::vector<PtTestField>& typed) {
  const TrakRec* t = Gr_ptr->tracks[0];
  const AxisRec* a = t && t->axis > 0 ? Gr_ptr->axes[t->axis - 1] : nullptr;
  QvField* field = t ? trend_slot_field(Trend->fields, t->slots[0]) : nullptr;
  if (!a || !(a->flags & AX_AUTO_TITLE) || !(t->flags & TRK_AUTO_LEGEND) || !field) return;
  char legend[81], label[81];
  generate_legend_or_title(legend, field, nullptr);
  generate_label(label, field, nullptr);
  for (PtTestField& f : typed) {
    if (f.key == "trak_legend") f.typed = legend;
    if (f.key == "trak_label") f.typed = label;
  }
}

// With the automatic title on, Apply writes the title generated for the axis's point and scale
// type, which the dialog shows, not the one typed before it was turned on.
void GeneratedTitle(PtWidget_t* window, std::vector<PtTestField>& typed) {
  bool automatic = false;
  for (const PtTestField& f : typed)
    if (f.key == "axis_auto_title") automatic = f.typed == "1";
  for (PtTestField& f : typed)
    if (automatic && f.key == "axis_title") f.typed = PtTestText(PtTestFind(window, "axis_title"));
}

// A fixed scale's maximum not above its minimum is refused (and told): where the walk typed both
// limits alike (each at its field's extreme), the maximum is typed above the minimum, as the
// engineer would.
void OrderedLimits(PtWidget_t* window, std::vector<PtTestField>& typed) {
  PtWidget_t* min = PtTestFind(window, "nscale_eumin");
  PtWidget_t* max = PtTestFind(window, "nscale_eumax");
  if (!min || !max || (PtWidgetFlags(max) & Pt_BLOCKED) || (PtWidgetFlags(min) & Pt_BLOCKED)) return;
  const double low = PtGetDouble(min, Pt_ARG_NUMERIC_VALUE);
  if (PtGetDouble(max, Pt_ARG_NUMERIC_VALUE) > low) return;
  const bool raise_max = low < 1000;
  PtWidget_t* w = raise_max ? max : min;
  const char* value = raise_max ? "1000" : "-1000";
  PtTestClick(w);
  PtTestKey(w, 'a', Pk_KM_Ctrl);
  PtTestType(w, value);
  PtTestKey(w, Pk_Tab, 0);
  for (PtTestField& f : typed)
    if (f.key == ApName(w)) {
      char shown[64];
      snprintf(shown, sizeof shown, "%.*f", f.decimals, atof(value));
      f.typed = shown;
    }
}
void TitleAndOrderedLimits(PtWidget_t* window, std::vector<PtTestField>& typed) {
  GeneratedTitle(window, typed);
  OrderedLimits(window, typed);
}

// A time scaling's limits take a date and time, which is refused otherwise (and told): they are
// left to the walk and typed here as the engineer types a time, one for each choice.
bool TimeField(PtWidget_t* w) {
  const std::string name = ApName(w) ? ApName(w) : "";
  return name == "rtscale_eumin" || name == "rtscale_eumax";
}
std::function<void(PtWidget_t*, std::vector<PtTestField>&)> TypedTimes(PtTestChoice choice) {
  return [choice](PtWidget_t* window, std::vector<PtTestField>& typed) {
    const char* times[][2] = {{"31/12/36 23:59:58.998", "31/12/36 23:59:59.999"},
                              {"02/01/71 00:00:00.000", "02/01/71 00:00:01.000"},
                              {"15/06/24 12:34:56.789", "16/06/24 01:02:03.004"}};
    const char* names[] = {"rtscale_eumin", "rtscale_eumax"};
    for (int k = 0; k < 2; ++k) {
      PtWidget_t* w = PtTestFind(window, names[k]);
      if (!w || !PtTestIsVisible(w) || (PtWidgetFlags(w) & Pt_BLOCKED)) continue;
      PtTestClick(w);
      PtTestKey(w, 'a', Pk_KM_Ctrl);
      PtTestType(w, times[choice][k]);
      PtTestKey(w, Pk_Tab, 0);
      typed.push_back({names[k], "text", times[choice][k]});
    }
  };
}

// The nested dialogs at every field's maximum, minimum and middle, and where they were found
// keeping other than what was typed (below, disabled).
struct Case {
  int route;
  PtTestChoice choice;
  bool middle = false;  // each text edited in the middle once typed
};
class CurveSmithNested : public CurveSmithMenu {
 protected:
  void Run(const std::vector<Case>& cases) {
    const Level axis{"axis_format", "axis_apply", "axis_cancel", nullptr};
    const Level more{"trak_more", "trak_more_apply", "trak_more_cancel", "trak_line_fitting_links",
                     FittingOn};
    Level more_last = more;
    more_last.next = nullptr;
    // The trend format dialog going on to the axis button; Y5 to Y8 and X2 are those of a split
    // graph's second half, which the graph is split for first.
    auto to = [](const char* button, bool split) {
      Level l = kTrendFormat;
      l.next = button;
      if (split)
        l.before_next = [](PtWidget_t* w) { PtTestClick(PtTestFind(w, "graph_format_hsplit")); };
      return l;
    };
    Menu("SAVE");
    Open();
    for (const Case& c : cases) {
      // An independent axis of a clock half: what the trend sets itself on its scaling is shown,
      // not typed; its limits take times; it keeps no common scaling.
      auto clock_axis = [&c](PtWidget_t* w, std::vector<PtTestField>& typed) {
        for (const char* held : {"rtscale_inverted", "rtscale_eumin", "rtscale_eumax"})
          EXPECT_TRUE(PtWidgetFlags(PtTestFind(w, held)) & Pt_BLOCKED) << held;
        GeneratedTitle(w, typed);
        TypedTimes(c.choice)(w, typed);
        for (PtTestField& f : typed)
          if (f.key == "axis_common") f.typed = "0";
      };
      const Route routes[] = {
          {"track more", "TRAKS", {kTrackInfo, more_last}, OrderedLimits, nullptr,
           TitledAxisRegenerates},
          {"fitted lines", "TRAKS", {kTrackInfo, more, {"fitted_lines", "fl_apply", "fl_cancel", nullptr}}},
          {"axis Y1", "TREND", {to("axis_y1", false), axis}, TitleAndOrderedLimits},
          {"axis X1", "TREND", {to("axis_x1", false), axis}, clock_axis, TimeField},
          {"axis Y2", "TREND", {to("axis_y2", false), axis}, TitleAndOrderedLimits},
          {"axis Y3", "TREND", {to("axis_y3", false), axis}, TitleAndOrderedLimits},
          {"axis Y4", "TREND", {to("axis_y4", false), axis}, TitleAndOrderedLimits},
          {"axis Y5", "TREND", {to("axis_y5", true), axis}, TitleAndOrderedLimits},
          {"axis Y6", "TREND", {to("axis_y6", true), axis}, TitleAndOrderedLimits},
          {"axis Y7", "TREND", {to("axis_y7", true), axis}, TitleAndOrderedLimits},
          {"axis Y8", "TREND", {to("axis_y8", true), axis}, TitleAndOrderedLimits},
          {"axis X2", "TREND", {to("axis_x2", true), axis}, clock_axis, TimeField},
      };
      // The axis format dialog's colours are picked in the colour selector.
      Route r = routes[c.route];
      if (r.levels.back().window == std::string("axis_format"))
        r.pickers = {{"axis_lines_color"}, {"axis_text_color"}};
      TypedThroughSavedAndOpenedAgain(r, c.choice, c.middle, file_);
    }
  }
};
enum {
  kMore, kFitted, kAxisY1, kAxisX1, kAxisY2, kAxisY3, kAxisY4, kAxisY5, kAxisY6, kAxisY7, kAxisY8,
  kAxisX2
};

// The nested dialogs, every field of the last typed and its colours picked, then the last left
// by Cancel, Escape or its frame's close and each before it applied: the trend saved is the
// trend saved before, byte for byte, and the last dialog opened again shows what it showed.
TEST_F(CurveSmithMenu, EveryNestedDialogCancelledChangesNothing) {
  Menu("SAVE");
  const std::string saved = PtTestFileBytes(file_.c_str());
  const Level more{"trak_more", "trak_more_apply", "trak_more_cancel", "trak_line_fitting_links",
                   FittingOn};
  Level more_last = more;
  more_last.next = nullptr;
  auto to = [](const char* button) {
    Level l = kTrendFormat;
    l.next = button;
    return l;
  };
  const Level axis{"axis_format", "axis_apply", "axis_cancel", nullptr};
  const std::vector<Picker> axis_colours = {{"axis_lines_color"}, {"axis_text_color"}};
  const Route routes[] = {
      {"track more", "TRAKS", {kTrackInfo, more_last}},
      {"fitted lines", "TRAKS", {kTrackInfo, more, {"fitted_lines", "fl_apply", "fl_cancel", nullptr}}},
      {"axis X1", "TREND", {to("axis_x1"), axis}, nullptr, TimeField, nullptr, axis_colours},
      {"axis Y1", "TREND", {to("axis_y1"), axis}, nullptr, nullptr, nullptr, axis_colours},
  };
  for (const Route& r : routes)
    for (PtTestLeaving how : PtTestLeavings) {
      SCOPED_TRACE(std::string(r.name) + " " + PtTestLeavingName(how));
      BoxesAnswered boxes;
      std::vector<PtWidget_t*> windows = OpenLevels(r, true);
      ASSERT_EQ(windows.size(), r.levels.size());
      const std::vector<PtTestField> shown = PtTestReadFields(windows.back());
      PtTestFillOptions options;
      options.choice = PtTestMiddle;
      options.skip = r.skip;
      PtTestFillFields(windows.back(), options);
      std::vector<Picked> picked;
      Pick(windows.back(), r.pickers, PtTestMiddle, picked);
      EXPECT_EQ(PtTestLeaveUnsaved(windows.back(), how), 0);
      PtTestWaitUntil([&] { return !PtTestIsVisible(ApGetWidgetPtr(nullptr, r.levels.back().window)); },
                      5000);
      // The levels before applied as they stand (cancelled where one was changed on the way
      // in): what the last one left must not reach the trend through them.
      windows.pop_back();
      bool changed_on_the_way = false;
      for (const Level& l : r.levels) changed_on_the_way |= l.before_next != nullptr;
      Close(r, windows, !changed_on_the_way);
      windows = OpenLevels(r, true);
      ASSERT_EQ(windows.size(), r.levels.size());
      EXPECT_EQ(PtTestJoin(PtTestCompareFields(windows.back(), shown)), "");
      Close(r, windows, false);
      Menu("SAVE");
      EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(file_.c_str())), "");
    }
}

// Run as one table, a case after the axis format dialog of X1 had waited on for ever: the walk
// typed letters into the time scaling's limits, whose refusal on Apply is told in a box nobody
// answered. The limits now get times, and a box told fails its case.
TEST_F(CurveSmithNested, EveryNestedDialogFieldTypedIsSavedAndOpensAgainTheSame) {
  Run({{kMore, PtTestMaximum}, {kMore, PtTestMinimum}, {kFitted, PtTestMaximum},
       {kFitted, PtTestMinimum}, {kFitted, PtTestMiddle}, {kMore, PtTestMaximum, true},
       {kFitted, PtTestMaximum, true}});
}

// The axis format dialog of X1, the time scaling of a half plotting against the clock, at every
// field's maximum, minimum and middle. The trend sets that scaling's inversion from the graph's
// scroll direction and, its method not fixed, fits its limits to the half's retrieve window
// whenever it is laid out or opened: those fields are shown as in force and cannot be typed, so
// the walk leaves them (they showed what was typed until the trend was opened again, and the
// trend then saved unchanged differed from its file). The scale type, precision and range typed
// with the axis made active again went to the axis's own scaling, which an active X axis does not
// use, and were lost.
TEST_F(CurveSmithNested, AxisX1FieldsTypedAreSavedAndOpenAgainTheSame) {
  Run({{kAxisX1, PtTestMaximum}, {kAxisX1, PtTestMinimum}, {kAxisX1, PtTestMiddle},
       {kAxisX1, PtTestMaximum, true}});
}

// The axis format dialog of Y1 with common scaling switched on (the maximum) or off (the
// minimum) applies the scaling typed to the one the axis then uses: it went to the one it used
// before, and opened again the dialog showed a square-root scale type as linear, or a scaling set
// by hand as set from the data.
TEST_F(CurveSmithNested, NestedDialogsKeepWhatIsShown) {
  Run({{kMore, PtTestMiddle}, {kAxisY1, PtTestMaximum}, {kAxisY1, PtTestMinimum}, {kAxisY1, PtTestMiddle}});
}

// The axis format dialog of the other axes, opened from their own buttons, each field at its
// maximum, minimum or middle: Y2 to Y4 of the graph as it is; X2 (the second half's clock axis)
// with the graph split in the same dialog just before, then Y5 to Y8 and X2 again of the graph
// split and opened (X1's table takes a clock axis through every choice).
TEST_F(CurveSmithNested, EveryAxisFieldTypedIsSavedAndOpensAgainTheSame) {
  Run({{kAxisY2, PtTestMaximum}, {kAxisY3, PtTestMinimum}, {kAxisY4, PtTestMiddle},
       {kAxisX2, PtTestMaximum}, {kAxisY5, PtTestMinimum}, {kAxisY6, PtTestMiddle},
       {kAxisY7, PtTestMaximum}, {kAxisY8, PtTestMinimum}, {kAxisX2, PtTestMinimum},
       {kAxisY2, PtTestMaximum, true}});
}

// The legend the track more dialog generates is headed by the scale type's transform, as the
// track is given it on Apply: applied with the track's legend shown or not, the track keeps the
// legend the dialog showed and the dialog opened again shows it.
TEST_F(CurveSmithMenu, GeneratedLegendIsTheOneTheTrackKeeps) {
  Menu("SAVE");
  Open();
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown);
    Level info = kTrackInfo;
    info.before_next = [shown](PtWidget_t* w) {
      PtWidget_t* on = PtTestFind(w, "trak1_legend_on");
      if ((PtTestIsSet(on) != 0) != shown) PtTestClick(on);
    };
    const Route more{"track more", "TRAKS",
                     {info, {"trak_more", "trak_more_apply", "trak_more_cancel", nullptr}}};
    std::vector<PtWidget_t*> windows = OpenLevels(more, true);
    ASSERT_EQ(windows.size(), 2u);
    PtWidget_t* automatic = PtTestFind(windows[1], "trak_auto_legend");
    if (!PtTestIsSet(automatic)) PtTestClick(automatic);
    PtTestSelect(PtTestFind(windows[1], "nscale_type"), 3);  // the binary logarithm
    const std::string legend = PtTestText(PtTestFind(windows[1], "trak_legend"));
    Close(more, windows, true);
    ASSERT_TRUE(Gr_ptr && Gr_ptr->tracks[0]);
    char kept[256];
    cp866_to_unc(Gr_ptr->tracks[0]->legend.text, kept, sizeof kept);
    EXPECT_EQ(std::string(kept), legend);
    windows = OpenLevels(more, false);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(std::string(PtTestText(PtTestFind(windows[1], "trak_legend"))), legend);
    Close(more, windows, false);
  }
}

// A scale type applied to X1 heads the half's legend with its transform, as opening the trend
// does: the trend saved opens and saves again unchanged, where the legend differed.
TEST_F(CurveSmithMenu, AxisX1ScaleTypeSavedOpensAndSavesTheSame) {
  Level x1 = kTrendFormat;
  x1.next = "axis_x1";
  const Route axis{"axis X1", "TREND", {x1, {"axis_format", "axis_apply", "axis_cancel", nullptr}}};
  Menu("SAVE");
  Open();
  std::vector<PtWidget_t*> windows = OpenLevels(axis, false);
  ASSERT_EQ(windows.size(), 2u);
  PtTestSelect(PtTestFind(windows[1], "rtscale_type"), 5);  // the square root
  Close(axis, windows, true);
  Menu("SAVE");
  const std::string saved = PtTestFileBytes(file_.c_str());
  Open();
  Menu("SAVE");
  EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(file_.c_str())), "");
}

// The axis format dialog left by Cancel, Escape or the frame's close leaves the trend as it was,
// byte for byte: a scale type chosen there had already set the transform of the axis's point,
// which the trend saved and CurveWatch drew in log space against linear labels.
TEST_F(CurveSmithMenu, TheAxisFormatDialogLeftUnappliedChangesNothing) {
  Level y1 = kTrendFormat;
  y1.next = "axis_y1";
  const Route axis{"axis Y1", "TREND", {y1, {"axis_format", "axis_apply", "axis_cancel", nullptr}}};
  Menu("SAVE");
  const std::string saved = PtTestFileBytes(file_.c_str());
  const std::function<void(PtWidget_t*)> leaves[] = {
      [](PtWidget_t* w) { PtTestClick(PtTestFind(w, "axis_cancel")); },
      // Pressed where the keyboard is: on the switch clicked last.
      [](PtWidget_t* w) { PtTestKey(PtTestFind(w, "axis_auto_title"), Pk_Escape, 0); },
      [](PtWidget_t* w) { PtTestWindowClose(w); },
  };
  for (const auto& leave : leaves) {
    std::vector<PtWidget_t*> windows = OpenLevels(axis, false);
    ASSERT_EQ(windows.size(), 2u);
    PtTestSelect(PtTestFind(windows[1], "nscale_type"), 2);  // the common logarithm
    PtTestClick(PtTestFind(windows[1], "axis_auto_title"));
    leave(windows[1]);
    PtTestWaitUntil([] { return !AxisFormatWindow; }, 5000);
    ASSERT_FALSE(AxisFormatWindow);
    PtTestClick(PtTestFind(windows[0], "format_apply"));
    Menu("SAVE");
    EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(file_.c_str())), "");
  }
}

// A legend and label typed for a track whose legend is not automatic stay when its axis, titled
// automatically, is set up again (the trend format dialog's scroll direction, the tracks
// applied): they were replaced by the ones made from the point.
TEST_F(CurveSmithMenu, ATypedLegendAndLabelStayWhenTheAxisIsTitledAgain) {
  ASSERT_TRUE(Gr_ptr->axes[2] && (Gr_ptr->axes[2]->flags & AX_AUTO_TITLE));
  const Route more{"track more", "TRAKS", {kTrackInfo, {"trak_more", "trak_more_apply", "trak_more_cancel", nullptr}}};
  std::vector<PtWidget_t*> windows = OpenLevels(more, false);
  ASSERT_EQ(windows.size(), 2u);
  PtWidget_t* automatic = PtTestFind(windows[1], "trak_auto_legend");
  if (PtTestIsSet(automatic)) PtTestClick(automatic);
  for (const char* name : {"trak_legend", "trak_label"}) {
    PtWidget_t* w = PtTestFind(windows[1], name);
    PtTestClick(w);
    PtTestKey(w, 'a', Pk_KM_Ctrl);
    PtTestType(w, name == std::string("trak_legend") ? "Расход котла" : "Расход");
  }
  Close(more, windows, true);
  auto expect_typed = [](const char* when) {
    SCOPED_TRACE(when);
    ASSERT_TRUE(Gr_ptr && Gr_ptr->tracks[0]);
    EXPECT_STREQ(Gr_ptr->tracks[0]->legend.text, "Расход котла");
    EXPECT_STREQ(Gr_ptr->tracks[0]->label.text, "Расход");
  };
  expect_typed("tracks applied");
  WithOperators({{"trend_format", [](PtWidget_t* w) {
                    PtTestClick(PtTestFind(w, "graph_scroll_right"));
                    PtTestClick(PtTestFind(w, "format_apply"));
                  }}},
                [] { Menu("TREND"); });
  expect_typed("scroll direction changed");
  Menu("SAVE");
  Open();
  expect_typed("saved and opened again");
}

// A point symbol named with all 48 letters the track holds is kept whole when the tracks are
// applied: the last letter was cut and the track drew no symbols.
TEST_F(CurveSmithMenu, APointSymbolOfFortyEightLettersStaysWholeThroughTheTracksDialog) {
  TrakRec* t = Gr_ptr->tracks[0];
  ASSERT_TRUE(t);
  const std::string name(sizeof t->symbol, 's');
  memcpy(t->symbol, name.data(), name.size());
  WithOperators({{"trak_info", [](PtWidget_t* w) { PtTestClick(PtTestFind(w, "trak_apply")); }}},
                [] { Menu("TRAKS"); });
  t = Gr_ptr->tracks[0];
  EXPECT_EQ(std::string(t->symbol, strnlen(t->symbol, sizeof t->symbol)), name);
}

// The tracks applied keep the font of their value texts, which the trend format dialog's axis
// value font gave them: the tracks dialog set it to the track text font.
TEST_F(CurveSmithMenu, TheTracksAppliedKeepTheAxisValueFont) {
  TrakRec* t = Gr_ptr->tracks[0];
  ASSERT_TRUE(t && QvFontCount > 2);
  const uint16_t value_font = Gr_ptr->legend[0].font == 1 ? 2 : 1;
  Gr_ptr->axes[2]->value_font = t->mask.font = value_font;
  WithOperators({{"trak_info", [](PtWidget_t* w) { PtTestClick(PtTestFind(w, "trak_apply")); }}},
                [] { Menu("TRAKS"); });
  ASSERT_TRUE(Gr_ptr->tracks[0]);
  EXPECT_EQ(Gr_ptr->tracks[0]->mask.font, value_font);
}

// A title or legend made automatically shows greyed and takes no typing while its switch is on,
// as CurveWatch's axis title does: it looked like a field to type in, and what the engineer
// typed went nowhere.
TEST_F(CurveSmithMenu, AnAutomaticTitleOrLegendShowsGreyedAndTakesNoTyping) {
  Level y1 = kTrendFormat;
  y1.next = "axis_y1";
  const Route axis{"axis Y1", "TREND", {y1, {"axis_format", "axis_apply", "axis_cancel", nullptr}}};
  const Route more{"track more", "TRAKS", {kTrackInfo, {"trak_more", "trak_more_apply", "trak_more_cancel", nullptr}}};
  const struct {
    const Route* route;
    const char* automatic, *field;
  } cases[] = {{&axis, "axis_auto_title", "axis_title"}, {&more, "trak_auto_legend", "trak_legend"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    std::vector<PtWidget_t*> windows = OpenLevels(*c.route, false);
    ASSERT_EQ(windows.size(), 2u);
    PtWidget_t* automatic = PtTestFind(windows[1], c.automatic);
    if (!PtTestIsSet(automatic)) PtTestClick(automatic);
    PtWidget_t* field = PtTestFind(windows[1], c.field);
    EXPECT_TRUE(PtWidgetFlags(field) & Pt_GHOST);
    const std::string shown = PtTestText(field);
    PtTestClick(field);
    PtTestType(field, "Котёл");
    PtTestPaste(field, "Котёл");
    EXPECT_EQ(PtTestText(field), shown);
    // Typed by hand once the switch is off.
    PtTestClick(automatic);
    EXPECT_FALSE(PtWidgetFlags(field) & (Pt_GHOST | Pt_BLOCKED));
    Close(*c.route, windows, false);
  }
}

// An axis title made automatically, switched to typing, shows the title Apply then stores:
// the field kept showing the title made (here for a scale type chosen meanwhile) while Apply
// stored the title typed before, unseen.
TEST_F(CurveSmithMenu, AnAutomaticTitleSwitchedOffShowsTheTitleApplyStores) {
  Level y1 = kTrendFormat;
  y1.next = "axis_y1";
  const Route axis{"axis Y1", "TREND", {y1, {"axis_format", "axis_apply", "axis_cancel", nullptr}}};
  std::vector<PtWidget_t*> windows = OpenLevels(axis, false);
  ASSERT_EQ(windows.size(), 2u);
  PtWidget_t* automatic = PtTestFind(windows[1], "axis_auto_title");
  if (!PtTestIsSet(automatic)) PtTestClick(automatic);
  PtWidget_t* field = PtTestFind(windows[1], "axis_title");
  const std::string before = PtTestText(field);
  PtTestSelect(PtTestFind(windows[1], "nscale_type"), 2);  // the common logarithm
  ASSERT_NE(PtTestText(field), before) << "the title made for the scale type";
  PtTestClick(automatic);
  const std::string shown = PtTestText(field);
  Close(axis, windows, true);
  EXPECT_EQ(Gr_ptr->axes[2]->title.text, shown);
}

// CurveSmith's window on a trend is titled as CurveSmith's, opened and opened again: titled with
// the trend's name alone, it opened over CurveWatch's window on the same trend, at the place
// the trend keeps, and was taken for the live trend with its data lost.
TEST_F(CurveSmithMenu, TheWindowIsToldApartFromCurveWatchs) {
  const std::string expected = WindowTitle("Boiler");
  EXPECT_NE(expected.find("CurveSmith"), std::string::npos);
  EXPECT_EQ(PtGetString(TrendWindow, Pt_ARG_WINDOW_TITLE), expected);
  Menu("SAVE");
  Open();
  EXPECT_EQ(PtGetString(TrendWindow, Pt_ARG_WINDOW_TITLE), expected);
}

// CurveSmith's window shows its menu bar from the start, over the page, and a choice from the
// bar's menu acts as from the pop-up menu; the page under the bar keeps the plot's size, the
// size CurveWatch's window shows. With only a pop-up menu nothing told the window from the live
// trend, its data seemingly lost.
TEST_F(CurveSmithMenu, TheMenuBarIsInSightOverThePageAndTakesAChoice) {
  const uint16_t width = Plt_ptr->width, height = Plt_ptr->height;
  PtWidget_t* button = PtTestFind(TrendWindow, Shown(27442).c_str());
  ASSERT_TRUE(button);
  EXPECT_TRUE(PtTestIsVisible(button));
  PhArea_t bar{}, page{}, canvas{};
  PtWidgetArea(PtWidgetParent(button), &bar);
  PtWidgetArea(TrendWidget, &page);
  PtWidgetArea(TrendWindow, &canvas);
  EXPECT_EQ(page.pos.y, bar.pos.y + bar.size.h);
  EXPECT_EQ(page.size.w, width);
  EXPECT_EQ(page.size.h, height);
  EXPECT_EQ(canvas.size.h, height + bar.size.h);
  WithOperators({{"plot_page_format", [](PtWidget_t* w) {
                    PtTestType(PtTestFind(w, "ppage_desc_text"), "Котёл");
                    PtTestClick(PtTestFind(w, "ppage_apply"));
                  }}},
                [&] {
                  PtTestClick(button);
                  PtWidget_t* menu = PtWidgetChildFront(button);
                  ASSERT_TRUE(menu && PtMenuIsUp(menu));
                  PtTestClick(QvFindTaggedItem(menu, "PPAGE", 0));
                });
  EXPECT_STREQ(Plt_ptr->description.text, "Котёл");
  // A resize by the frame leaves the bar over the page.
  PtTestWindowResize(TrendWindow, 600, 400);
  PtWidgetArea(TrendWidget, &page);
  EXPECT_EQ(page.pos.y, bar.pos.y + bar.size.h);
  EXPECT_EQ(Plt_ptr->height, page.size.h);
  EXPECT_EQ(Plt_ptr->page.size.h, page.size.h);
}

// Made as small as the operator can make it, the window keeps its bar's button whole over a
// page, whose size the plot takes. It went down to nothing, the bar's button cut.
TEST_F(CurveSmithMenu, TheWindowMadeSmallKeepsItsBarWhole) {
  ASSERT_EQ(PtTestWindowResize(TrendWindow, 40, 40), 0);
  EXPECT_EQ(PtTestJoin(dovrel::test::ControlsNotWhole(TrendWindow)), "");
  PhArea_t page{};
  PtWidgetArea(TrendWidget, &page);
  EXPECT_GE(page.size.h, 10);
  EXPECT_EQ(Plt_ptr->width, page.size.w);
  EXPECT_EQ(Plt_ptr->height, page.size.h);
}

// Work applied and not saved is asked about before Open would drop it: given up, the trend
// stays as it is; saved, it is written and the file is chosen; nothing changed, nothing is
// asked. Open dropped it without a word.
TEST_F(CurveSmithMenu, WorkNotSavedIsAskedAboutBeforeItIsLost) {
  const std::string before = PtTestFileBytes(file_.c_str());
  WithOperators({{"plot_page_format", [](PtWidget_t* w) {
                    PtWidget_t* text = PtTestFind(w, "ppage_desc_text");
                    PtTestClick(text);
                    PtTestKey(text, 'a', Pk_KM_Ctrl);
                    PtTestType(text, "Котёл");
                    PtTestClick(PtTestFind(w, "ppage_apply"));
                  }}},
                [] { Menu("PPAGE"); });
  // Asked, and given up: no file is chosen, the work stays.
  std::string asked;
  auto answer = [&asked](int button) {
    return [&asked, button](PtWidget_t* message) {
      asked = PtTestText(message);
      PtTestClick(PtTestFind(PtGetWindow(message), ("btn" + std::to_string(button)).c_str()));
    };
  };
  WithOperators({{"message", answer(3)}}, [] { Menu("OPEN"); });
  EXPECT_NE(asked.find("Boiler"), std::string::npos) << asked;
  EXPECT_STREQ(Plt_ptr->description.text, "Котёл");
  EXPECT_EQ(PtTestFileBytes(file_.c_str()), before);
  // Asked, and saved: the file holds the work, then the trend is opened.
  asked.clear();
  WithOperators({{"message", answer(1)},
                 {"Qvfile_select_window", [](PtWidget_t* w) {
                    PtTestSelectClicks(PtTestFind(w, "file_select"), 2, 1);
                    PtTestClick(PtTestFind(w, "file_select_apply"));
                  }}},
                [] { Menu("OPEN"); });
  EXPECT_FALSE(asked.empty());
  EXPECT_STREQ(Plt_ptr->description.text, "Котёл");
  EXPECT_NE(PtTestFileBytes(file_.c_str()), before);
  // Nothing changed since: opened without a question.
  Open();
}

// The window's close by its frame asks about work not saved as the menu's Quit does; Cancel keeps
// the window and the work. The window manager closed it without a word, the work lost.
TEST_F(CurveSmithMenu, TheFramesCloseAsksAboutWorkNotSavedAndCancelKeepsTheWindow) {
  const std::string before = PtTestFileBytes(file_.c_str());
  WithOperators({{"plot_page_format", [](PtWidget_t* w) {
                    PtWidget_t* text = PtTestFind(w, "ppage_desc_text");
                    PtTestClick(text);
                    PtTestKey(text, 'a', Pk_KM_Ctrl);
                    PtTestType(text, "Котёл");
                    PtTestClick(PtTestFind(w, "ppage_apply"));
                  }}},
                [] { Menu("PPAGE"); });
  std::string asked;
  WithOperators({{"message", [&asked](PtWidget_t* message) {
                    asked = PtTestText(message);
                    PtTestClick(PtTestFind(PtGetWindow(message), "btn3"));
                  }}},
                [] { PtTestWindowClose(TrendWindow); });
  EXPECT_NE(asked.find("Boiler"), std::string::npos) << asked;
  ASSERT_TRUE(PtWidgetIsRealized(TrendWindow));
  EXPECT_TRUE(PtTestIsVisible(TrendWindow));
  EXPECT_STREQ(Plt_ptr->description.text, "Котёл");
  EXPECT_EQ(PtTestFileBytes(file_.c_str()), before);
}

// The trend format dialog keeps a copy of the trend to put back when it is left unapplied; the
// copy is no trend of the engineer's, so the name of the last trend stays as it stood, byte for
// byte, whatever its length, or absent. A name of 48 letters or more, an empty or a missing file
// was replaced by the copy's name.
TEST_F(CurveSmithMenu, TheTrendFormatDialogLeavesTheLastTrendsNameAsItStood) {
  const std::string last = root_ / "LastTrendFile";
  const std::string long_name = "Plant/" + std::string(60, 'L');
  const std::initializer_list<const char*> contents = {"Boiler\n", long_name.c_str(), "", nullptr};
  for (const char* content : contents)
    for (const char* leave : {"format_cancel", "format_apply"}) {
      SCOPED_TRACE(std::string(content ? content : "(none)") + " " + leave);
      if (content) ts::WriteFile(last, content);
      else ASSERT_EQ(remove(last.c_str()), Exists(last) ? 0 : -1);
      WithOperators({{"trend_format", [leave](PtWidget_t* w) { PtTestClick(PtTestFind(w, leave)); }}},
                    [] { Menu("TREND"); });
      PtTestWaitUntil([] { return !PtTestIsVisible(ApGetWidgetPtr(nullptr, "trend_format")); }, 5000);
      EXPECT_EQ(Exists(last), content != nullptr);
      if (content) EXPECT_EQ(PtTestFileBytes(last.c_str()), content);
    }
}

// The copy of the trend that cannot be put back when the trend format dialog is left unapplied
// is told in a box, not only on standard output.
TEST_F(CurveSmithMenu, ACopyThatCannotBePutBackIsToldInABox) {
  ts::TempDir tmp;
  const char* old_tmp = getenv("TMPDIR");
  const std::string kept = old_tmp ? old_tmp : "";
  setenv("TMPDIR", tmp.path().c_str(), 1);
  std::string told;
  WithOperators({{"trend_format",
                  [&tmp](PtWidget_t* w) {
                    // The copy damaged while the dialog is open.
                    for (const auto& f : std::filesystem::directory_iterator(tmp.path()))
                      ts::WriteFile(f.path().string(), "damaged");
                    PtTestClick(PtTestFind(w, "format_cancel"));
                  }},
                 {"message", [&told](PtWidget_t* message) {
                    told = PtTestText(message);
                    PtTestWindowClose(PtGetWindow(message));
                  }}},
                [] { Menu("TREND"); });
  if (old_tmp) setenv("TMPDIR", kept.c_str(), 1);
  else unsetenv("TMPDIR");
  EXPECT_FALSE(told.empty());
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "the copy removed";
}

// With the halves' windows apart (LOT style) the time scaling of a clock half's X axis keeps the
// method chosen: set by hand, its limits are typed and kept, saved and opened again as typed, and
// the trend saved unchanged keeps its bytes; from the data, they are the window's, not typed.
TEST_F(CurveSmithMenu, AClockHalfsScaleSetByHandKeepsTheLimitsTyped) {
  WithOperators({{"trend_format", [](PtWidget_t* w) {
                    PtTestClick(PtTestFind(w, "graph_format_hsplit"));
                    PtWidget_t* lot = PtTestFind(w, "graph_lot_type");
                    if (!PtTestIsSet(lot)) PtTestClick(lot);
                    PtTestClick(PtTestFind(w, "format_apply"));
                  }}},
                [] { Menu("TREND"); });
  // Saved and opened, the halves have the windows of their own that opening gives them.
  Menu("SAVE");
  Open();
  ASSERT_TRUE(Gr_ptr && (Gr_ptr->options & GR_SEPARATE_WINDOWS));
  Level x1 = kTrendFormat;
  x1.next = "axis_x1";
  const Route axis{"axis X1", "TREND", {x1, {"axis_format", "axis_apply", "axis_cancel", nullptr}}};
  const char* names[] = {"rtscale_eumin", "rtscale_eumax"};
  const char* times[] = {"02/01/25 10:00:00.250", "02/01/25 11:30:00.000"};
  std::vector<PtWidget_t*> windows = OpenLevels(axis, false);
  ASSERT_EQ(windows.size(), 2u);
  for (const char* name : names)
    EXPECT_TRUE(PtWidgetFlags(PtTestFind(windows[1], name)) & Pt_BLOCKED) << name;
  PtTestSelect(PtTestFind(windows[1], "rtscale_method"), 1);  // set by hand
  for (int k = 0; k < 2; ++k) {
    PtWidget_t* w = PtTestFind(windows[1], names[k]);
    ASSERT_FALSE(PtWidgetFlags(w) & Pt_BLOCKED) << names[k];
    PtTestClick(w);
    PtTestKey(w, 'a', Pk_KM_Ctrl);
    PtTestType(w, times[k]);
    PtTestKey(w, Pk_Tab, 0);
  }
  Close(axis, windows, true);
  Menu("SAVE");
  const std::string saved = PtTestFileBytes(file_.c_str());
  Open();
  windows = OpenLevels(axis, false);
  ASSERT_EQ(windows.size(), 2u);
  for (int k = 0; k < 2; ++k)
    EXPECT_EQ(std::string(PtTestText(PtTestFind(windows[1], names[k]))), times[k]);
  Close(axis, windows, false);
  Menu("SAVE");
  EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(file_.c_str())), "");
}

// The X axis of a half plotting X/Y against FLOW, switched off in the trend as saved, is made
// active again in the axis format dialog: the dialog shows the half's scaling, the one the axis
// then draws, and Apply leaves it as shown (a FLOW scale, not a time scale), saved and opened
// again alike. It showed the axis's own scaling, a time scale from 1970, which Apply wrote over
// the half's.
TEST_F(CurveSmithMenu, AnXAxisMadeActiveAgainShowsAndKeepsItsHalfsScaling) {
  GraphRec* g = Gr_ptr;
  ASSERT_TRUE(g && g->axes[0]);
  g->xy[0] = 1;
  DbSelectInfo flow = Selection(1, "FLOW");
  const int slot = assign_data_structs(&flow, g->slots[0][1], &Trend->used, 4, Trend->fields,
                                       Trend->dbinfos, Trend->readinfos, Trend->count, TREND_POINTS);
  ASSERT_GT(slot, 0);
  g->slots[0][1] = static_cast<int16_t>(slot);
  set_scaling_info_from_db(&g->scaling[0][1], Trend->dbinfos[slot - 1], 0);
  g->axes[0]->flags &= static_cast<uint8_t>(~AX_ACTIVE);
  Menu("SAVE");
  Open();
  const ScalingInfo half = Gr_ptr->scaling[0][1];
  ASSERT_FALSE(half.flags & SCL_TIME);
  Level x1 = kTrendFormat;
  x1.next = "axis_x1";
  const Route axis{"axis X1", "TREND", {x1, {"axis_format", "axis_apply", "axis_cancel", nullptr}}};
  std::vector<PtWidget_t*> windows = OpenLevels(axis, false);
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_TRUE(PtTestIsVisible(PtTestFind(windows[1], "nscale_eumin")));
  PtWidget_t* active = PtTestFind(windows[1], "axis_active");
  ASSERT_FALSE(PtTestIsSet(active));
  // On its box: the switch's text is short, and a click on the blank right of it is no click
  // on the switch.
  PtTestClickAt(active, 10, 13, Ph_BUTTON_SELECT, 1);
  ASSERT_TRUE(PtTestIsSet(active));
  Close(axis, windows, true);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "opened again" : "applied");
    const ScalingInfo& s = Gr_ptr->scaling[0][1];
    EXPECT_TRUE(Gr_ptr->axes[0]->flags & AX_ACTIVE);
    EXPECT_EQ(Gr_ptr->axes[0]->in_use, &s);
    EXPECT_FALSE(s.flags & SCL_TIME);
    EXPECT_EQ(s.user_min, half.user_min);
    EXPECT_EQ(s.user_max, half.user_max);
    EXPECT_EQ(s.decimals, half.decimals);
    Menu("SAVE");
    Open();
  }
}

// A graph split in the trend format dialog and applied with its halves' windows apart (LOT style)
// is saved with the windows of its own each half then has, as opening the trend gives them: the
// trend saved, opened and saved unchanged keeps its bytes, where it grew by the second half's time
// index and retrieve window.
TEST_F(CurveSmithMenu, AGraphAppliedWithLotStyleSavesTheHalvesOpeningMakes) {
  WithOperators({{"trend_format", [](PtWidget_t* w) {
                    PtTestClick(PtTestFind(w, "graph_format_hsplit"));
                    PtWidget_t* lot = PtTestFind(w, "graph_lot_type");
                    if (!PtTestIsSet(lot)) PtTestClick(lot);
                    PtTestClick(PtTestFind(w, "format_apply"));
                  }}},
                [] { Menu("TREND"); });
  ASSERT_TRUE(Gr_ptr && (Gr_ptr->options & GR_SEPARATE_WINDOWS));
  Menu("SAVE");
  const std::string saved = PtTestFileBytes(file_.c_str());
  Open();
  Menu("SAVE");
  EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(file_.c_str())), "");
}

// LOT style switched on and off again before Apply leaves the split graph's halves sharing their
// windows, as they did: the trend saves as it was saved before.
TEST_F(CurveSmithMenu, LotStyleSwitchedOnAndOffAgainLeavesTheHalvesAsTheyWere) {
  WithOperators({{"trend_format", [](PtWidget_t* w) {
                    PtTestClick(PtTestFind(w, "graph_format_hsplit"));
                    PtWidget_t* lot = PtTestFind(w, "graph_lot_type");
                    if (PtTestIsSet(lot)) PtTestClick(lot);
                    PtTestClick(PtTestFind(w, "format_apply"));
                  }}},
                [] { Menu("TREND"); });
  Menu("SAVE");
  const std::string saved = PtTestFileBytes(file_.c_str());
  WithOperators({{"trend_format", [](PtWidget_t* w) {
                    PtWidget_t* lot = PtTestFind(w, "graph_lot_type");
                    PtTestClick(lot);
                    ASSERT_TRUE(PtTestIsSet(lot));
                    PtTestClick(lot);
                    PtTestClick(PtTestFind(w, "format_apply"));
                  }}},
                [] { Menu("TREND"); });
  ASSERT_TRUE(Gr_ptr && !(Gr_ptr->options & GR_SEPARATE_WINDOWS));
  Menu("SAVE");
  EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(file_.c_str())), "");
}

// A trend opened with LOT style keeps its halves' windows, each with the time window it holds,
// when LOT style is switched off (a half that owns its windows keeps them, as opening the trend
// leaves them), and switched on again it is saved as it was: the second half's window and time
// index were dropped for the first one's, and switched on again made anew from the trend's.
TEST_F(CurveSmithMenu, LotStyleSwitchedOffKeepsTheWindowsOfATrendOpenedWithIt) {
  auto lot = [](bool set) {
    WithOperators({{"trend_format", [set](PtWidget_t* w) {
                      PtTestClick(PtTestFind(w, "graph_format_hsplit"));
                      PtWidget_t* lot = PtTestFind(w, "graph_lot_type");
                      if (PtTestIsSet(lot) != set) PtTestClick(lot);
                      PtTestClick(PtTestFind(w, "format_apply"));
                    }}},
                  [] { Menu("TREND"); });
  };
  lot(true);
  ASSERT_TRUE(Gr_ptr && Gr_ptr->own_rtrv[1] && Gr_ptr->rtrv[1] != Gr_ptr->rtrv[0]);
  // The second half reads the day before the first one's window, as the viewer can leave it.
  RtrvParams* top = Gr_ptr->rtrv[1];
  for (double* t : {&top->window_start, &top->window_stop, &top->list_start, &top->list_stop})
    *t -= 86400;
  Menu("SAVE");
  Open();
  Menu("SAVE");
  const std::string saved = PtTestFileBytes(file_.c_str());
  ASSERT_TRUE(Gr_ptr && (Gr_ptr->options & GR_SEPARATE_WINDOWS) && Gr_ptr->rtrv[1]);
  const double start = Gr_ptr->rtrv[1]->window_start;
  ASSERT_EQ(start, Gr_ptr->rtrv[0]->window_start - 86400);

  lot(false);
  Menu("SAVE");
  Open();
  ASSERT_TRUE(Gr_ptr && !(Gr_ptr->options & GR_SEPARATE_WINDOWS));
  ASSERT_TRUE(Gr_ptr->own_rtrv[1] && Gr_ptr->own_dbndx[1] && Gr_ptr->rtrv[1] != Gr_ptr->rtrv[0]);
  EXPECT_EQ(Gr_ptr->rtrv[1]->window_start, start);

  lot(true);
  Menu("SAVE");
  EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(file_.c_str())), "");
}

// A graph split, given LOT style and made single again in one dialog, which clears LOT style,
// leaves its halves sharing their windows, as one split and made single again without it: the
// windows of their own LOT gave the halves went on being saved with the single graph.
TEST_F(CurveSmithMenu, LotStyleClearedByASingleGraphLeavesTheHalvesAsTheyWere) {
  auto split_and_back = [](bool lot) {
    WithOperators({{"trend_format", [lot](PtWidget_t* w) {
                      PtTestClick(PtTestFind(w, "graph_format_hsplit"));
                      if (lot) PtTestClick(PtTestFind(w, "graph_lot_type"));
                      PtTestClick(PtTestFind(w, "graph_format_single"));
                      PtTestClick(PtTestFind(w, "format_apply"));
                    }}},
                  [] { Menu("TREND"); });
    ASSERT_TRUE(Gr_ptr && Gr_ptr->format == 0 && !(Gr_ptr->options & GR_SEPARATE_WINDOWS));
  };
  split_and_back(false);
  Menu("SAVE");
  const std::string saved = PtTestFileBytes(file_.c_str());
  split_and_back(true);
  EXPECT_EQ(Gr_ptr->own_window[0] + Gr_ptr->own_window[1], 0);
  EXPECT_FALSE(Gr_ptr->own_rtrv[1] || Gr_ptr->own_dbndx[1]);
  EXPECT_EQ(Gr_ptr->rtrv[1], Gr_ptr->rtrv[0]);
  EXPECT_EQ(Gr_ptr->dbndx[1], Gr_ptr->dbndx[0]);
  Menu("SAVE");
  EXPECT_EQ(PtTestFileBytes(file_.c_str()).size(), saved.size());
}

// A scale type chosen in the track more dialog and applied gives the track's point the display
// width its values take transformed, as opening the trend gives it: saved, opened and saved
// unchanged, the trend keeps its bytes, for every scale type.
TEST_F(CurveSmithMenu, AScaleTypeAppliedIsSavedAsOpened) {
  const Route more{"track more", "TRAKS", {kTrackInfo, {"trak_more", "trak_more_apply", "trak_more_cancel", nullptr}}};
  for (int type = 5; type >= 1; --type) {
    SCOPED_TRACE(type);
    std::vector<PtWidget_t*> windows = OpenLevels(more, false);
    ASSERT_EQ(windows.size(), more.levels.size());
    PtWidget_t* choice =
        find_scaling_widget(ApGetWidgetPtr(windows.back(), "trak_scaling_info"), SCALE_W_TYPE);
    ASSERT_NE(choice, nullptr);
    PtTestSelect(choice, type);
    Close(more, windows, true);
    Menu("SAVE");
    const std::string saved = PtTestFileBytes(file_.c_str());
    Open();
    Menu("SAVE");
    EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(file_.c_str())), "");
  }
}

// The texts of the nested dialogs take no letter past the 80 bytes the trend keeps them in (a
// Cyrillic letter takes two): typed longer, each shows what is kept, where they showed more and
// the trend kept less unseen.
TEST_F(CurveSmithMenu, NestedDialogTextsShowWhatTheTrendKeeps) {
  Level y1 = kTrendFormat;
  y1.next = "axis_y1";
  const Route more{"track more", "TRAKS", {kTrackInfo, {"trak_more", "trak_more_apply", "trak_more_cancel", nullptr}}};
  const Route axis{"axis Y1", "TREND", {y1, {"axis_format", "axis_apply", "axis_cancel", nullptr}}};
  std::string typed, kept;
  for (int i = 0; i < 45; ++i) typed += "ж";
  for (int i = 0; i < 40; ++i) kept += "ж";
  struct Text {
    const Route* route;
    const char* field;
    const char* record;  // the text the dialog keeps
  };
  const Text texts[] = {{&more, "trak_legend", Tmp_ted.legend},
                        {&more, "trak_label", Tmp_ted.label},
                        {&axis, "axis_title", Aedit.title}};
  for (const Text& t : texts) {
    SCOPED_TRACE(t.field);
    std::vector<PtWidget_t*> windows = OpenLevels(*t.route, false);
    ASSERT_EQ(windows.size(), t.route->levels.size());
    PtWidget_t* w = PtTestFind(windows.back(), t.field);
    if (PtWidgetFlags(w) & Pt_BLOCKED) {  // a generated text: typed once it is not
      PtTestClick(PtTestFind(windows.back(), t.route == &more ? "trak_auto_legend" : "axis_auto_title"));
    }
    PtTestClick(w);
    PtTestKey(w, 'a', Pk_KM_Ctrl);
    PtTestType(w, typed.c_str());
    EXPECT_EQ(PtTestText(w), kept);
    EXPECT_EQ(std::string(t.record), kept);
    Close(*t.route, windows, false);
  }
}

// A trend typed in CurveSmith's dialogs of the menu and saved from its menu is read by CurveWatch
// as typed: CurveWatch's own test, run on the file (the two programs keep the same names and so
// make no one program), opens it from CurveWatch's menu, finds in its axis, track and retrieval
// dialogs every field CurveSmith's dialogs share with them showing what was typed, and saves it
// unchanged keeping every byte but those CurveWatch lays out and reads for itself: the areas of
// its window's layout, the scales fitted to the data it reads and the state of that reading,
// which CurveSmith, reading none, has not (trend_file_bytes.h says which and why).
TEST_F(CurveSmithMenu, ATrendSavedIsReadTheSameByCurveWatch) {
  std::string lines;
  for (const MenuDialog& c : {kPage, MenuDialog{"TREND", "trend_format", "format_apply", "format_cancel"}, kTracks}) {
    WithOperators({{c.window, [&](PtWidget_t* w) {
                      PtTestFillOptions options;
                      options.choice = PtTestMiddle;
                      std::vector<PtTestField> typed = PtTestFillFields(w, options);
                      if (c.adjust) c.adjust(w, typed);
                      for (const PtTestField& f : typed)
                        lines += f.key + "\t" + f.kind + "\t" + f.typed + "\t" +
                                 std::to_string(f.decimals) + "\n";
                      // The colours picked: the colour, and what shows it for the decimals.
                      std::vector<Picked> picked;
                      Pick(w, c.pickers, PtTestMiddle, picked);
                      for (const Picked& p : picked)
                        if (p.resource)
                          lines += p.key + "\tcolour\t" + std::to_string(p.colour) + "\t" +
                                   std::to_string(p.resource) + "\n";
                      PtTestClick(PtTestFind(w, c.apply));
                    }}},
                  [&] { Menu(c.tag); });
  }
  Menu("SAVE");
  const std::string typed = root_ / "typed";
  ts::WriteFile(typed, lines);
  ts::Child watch(std::string(DOVREL_BIN_DIR) + "/../tests/curvewatch_core_paramdial_test",
                  {"--gtest_filter=ParamDialogSaved.ATrendSavedByCurveSmith"},
                  {"DOVREL_CROSS_TREND=" + file_, "DOVREL_CROSS_TYPED=" + typed});
  EXPECT_EQ(watch.Wait(60000), 0);
  // The fields CurveWatch's dialogs share with those typed were compared.
  EXPECT_GT(std::atoi(ts::ReadFile(typed + ".compared").c_str()), 0);
}

// What the trend programs compare of a trend saved by the other keeps the range typed (the third
// value) of a scaling fitted from the data, which fitting leaves as typed: it was left out with
// the limits fitted, and a range the other program lost went unseen.
TEST_F(CurveSmithMenu, TheBytesComparedAcrossProgramsKeepTheRangeTyped) {
  Menu("SAVE");
  const std::string bytes = PtTestFileBytes(file_.c_str());
  ASSERT_FALSE(Plt_ptr->flags & 0x30);  // no time index nor retrieve window of the plot's own
  ASSERT_NE(Gr_ptr->scaling[0][1].method, 0);
  // The first graph's first half's time scaling, third value.
  const size_t third =
      TREND_FILE_HEADER_SIZE + TREND_REC_SIZE + PLOT_REC_SIZE + 754 + SCALING_INFO_SIZE + 28;
  std::string typed = bytes;
  typed[third] = static_cast<char>(typed[third] ^ 1);
  EXPECT_TRUE(trend_file_bytes::Kept(bytes) != trend_file_bytes::Kept(typed));
}

// CurveSmith's item of the scale method that CurveWatch's list names text (UTF-8), by its code.
std::string ScaleMethodInCurveSmith(const std::string& text) {
  auto items = [](const char* list) {
    std::vector<std::pair<std::string, std::string>> coded;  // text, code
    std::stringstream in(Cp866ToUtf8(
        ts::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/demo/install/Dial/" + list).c_str()));
    for (std::string item; std::getline(in, item, ';');) {
      const size_t bar = item.find('|');
      if (bar == std::string::npos) continue;
      std::string code = item.substr(bar + 1);
      while (!code.empty() && isspace(static_cast<unsigned char>(code.back()))) code.pop_back();
      coded.emplace_back(item.substr(0, bar), code);
    }
    return coded;
  };
  for (const auto& [watch, code] : items("CurveWatch/scale_method.dial"))
    if (watch == text)
      for (const auto& [smith, other] : items("CurveSmith/scale_methods.dial"))
        if (other == code) return smith;
  return text;
}

// A trend saved by CurveWatch, run from CurveWatch's test on its file (DOVREL_CROSS_TREND) with
// what was typed into its axis and track dialogs (DOVREL_CROSS_TYPED, a field a line: key, kind,
// text, decimals by tabs): opened from the menu, the track dialog (the first track's row) and the
// axis format dialog of Y1 show what was typed into every field of the same name, and the trend
// saved unchanged keeps the file's bytes. The colours picked there (kind "colour": the colour,
// and for the decimals what shows it) show in the pickers of the same name. How many fields were
// compared is written beside the typed ones, for CurveWatch's test to see that they were.
TEST_F(CurveSmithMenu, ATrendSavedByCurveWatch) {
  const char* from = getenv("DOVREL_CROSS_TREND");
  const char* typed_file = getenv("DOVREL_CROSS_TYPED");
  if (!from || !typed_file) GTEST_SKIP() << "run by CurveWatch's test on a trend it saved";
  std::vector<PtTestField> typed;
  std::vector<Picked> picked;  // the colours picked in CurveWatch
  std::stringstream in(ts::ReadFile(typed_file));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> parts;
    for (size_t at = 0;; ++at) {
      const size_t tab = line.find('\t', at);
      parts.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab;
    }
    // The track's units are the point's as the server gives them, and each program's test has a
    // server of its own.
    if (parts.size() != 4 || parts[0].find('#') != std::string::npos || parts[0] == "trak_unit")
      continue;
    // The track dialog's fields are the first row's here.
    if (parts[0] == "trak_legend_toggle") parts[0] = "trak_legend_on";
    if (parts[0].rfind("trak_", 0) == 0) parts[0] = "trak1_" + parts[0].substr(5);
    // The scale method is named in each program's own words: CurveWatch's item of the code.
    if (parts[0] == "nscale_method") parts[2] = ScaleMethodInCurveSmith(parts[2]);
    if (parts[1] == "colour") {
      picked.push_back({parts[0], std::stol(parts[3]), std::stol(parts[2])});
      continue;
    }
    typed.push_back({parts[0], parts[1], parts[2], std::stoi(parts[3])});
  }
  const std::string bytes = PtTestFileBytes(from);
  ASSERT_FALSE(bytes.empty());
  ts::WriteFile(file_, bytes);
  // A trend opened from the menu is shown in the window already open, which keeps its place,
  // size and page: the window is that of the trend, as the trend started on makes it.
  const uint8_t* plot = reinterpret_cast<const uint8_t*>(bytes.data()) + TREND_FILE_HEADER_SIZE +
                        TREND_REC_SIZE;
  ASSERT_GT(bytes.size(), size_t(TREND_FILE_HEADER_SIZE + TREND_REC_SIZE + PLOT_REC_SIZE));
  Plt_ptr->x = static_cast<int16_t>(LeGetU16(plot + 4));
  Plt_ptr->y = static_cast<int16_t>(LeGetU16(plot + 6));
  Plt_ptr->width = LeGetU16(plot + 8);
  Plt_ptr->height = LeGetU16(plot + 10);
  Plt_ptr->page = PhArea_t{{static_cast<short>(LeGetU16(plot + 12)), static_cast<short>(LeGetU16(plot + 14))},
                           {LeGetU16(plot + 16), LeGetU16(plot + 18)}};
  Open();
  std::vector<std::string> wrong;
  size_t compared = 0;
  auto compare = [&](PtWidget_t* w) {
    std::vector<PtTestField> in_window;
    for (const PtTestField& f : typed)
      if (PtTestFind(w, f.key.c_str())) in_window.push_back(f);
    std::vector<Picked> picked_here;
    for (const Picked& p : picked)
      if (PtTestFind(w, p.key.c_str())) picked_here.push_back(p);
    compared += in_window.size() + picked_here.size();
    for (const std::string& line : PtTestCompareFields(w, in_window)) wrong.push_back(line);
    for (const std::string& line : ComparePicked(w, picked_here)) wrong.push_back(line);
  };
  WithOperators({{"trak_info", [&](PtWidget_t* w) {
                    compare(w);
                    PtTestClick(PtTestFind(w, "trak_cancel"));
                  }}},
                [&] { Menu("TRAKS"); });
  Level y1 = kTrendFormat;
  y1.next = "axis_y1";
  const Route axis{"axis Y1", "TREND", {y1, {"axis_format", "axis_apply", "axis_cancel", nullptr}}};
  std::vector<PtWidget_t*> windows = OpenLevels(axis, false);
  ASSERT_EQ(windows.size(), 2u);
  compare(windows.back());
  Close(axis, windows, false);
  EXPECT_EQ(PtTestJoin(wrong), "");
  Menu("SAVE");
  // The plot keeps the code of the last click's hit (its 199th byte), here that of the menu's.
  std::string expected = bytes;
  expected[TREND_FILE_HEADER_SIZE + TREND_REC_SIZE + 198] = static_cast<char>(Plt_ptr->last_hit);
  // Saved unchanged, the trend keeps its file's bytes but for what each program lays out and reads
  // for itself (trend_file_bytes.h).
  EXPECT_EQ(PtTestBytesDifference(trend_file_bytes::Kept(expected),
                                  trend_file_bytes::Kept(PtTestFileBytes(file_.c_str()))),
            "");
  ts::WriteFile(std::string(typed_file) + ".compared", std::to_string(compared));
}

}  // namespace
}  // namespace drivers_test
