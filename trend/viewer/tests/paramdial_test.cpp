// CurveWatch's axis and track parameter dialogs, offscreen on the real server: a trend of FLOW
// (units m) on Y1 in its window; the dialogs driven as the operator would, from the
// installation's pictures and lists. The axis dialog's scaling, title and colours, Cancel, one
// opening at a time; the track dialog from it with and without a change mode, its point lists,
// units and line styles; a new point applied or cancelled.
#include "trend/viewer/paramdial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <deque>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/ucformat.h"
#include "platform/gui/events.h"
#include "platform/gui/resources.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "client/access.h"
#include "client/msgtext.h"
#include "client/numtext.h"
#include "suite/dvlcolorsel.h"
#include "suite/dvltesting.h"
#include "toolkit/qvlstyle.h"
#include "toolkit/qvmenu.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvunits.h"
#include "toolkit/tests/qvdialog_fixture.h"
#include "trend/common/mcontext.h"
#include "trend/engine/tests/trend_file_bytes.h"
#include "trend/engine/tests/trend_fixture.h"
#include "trend/engine/trendavg.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendfile.h"
#include "trend/engine/trendlayout.h"
#include "trend/viewer/curvewatch.h"

namespace drivers_test {
namespace {

bool Ghosted(PtWidget_t* w) { return w && (PtWidgetFlags(w) & Pt_GHOST); }
bool Blocked(PtWidget_t* w) { return w && (PtWidgetFlags(w) & Pt_BLOCKED); }
std::string Utf8(const char* cp866) { return Cp866ToUtf8(cp866); }

constexpr int kY1 = 2;  // the axis number of Y1 (axes[2])

// The colour selector answered as the operator does: once it shows (known by its model's label,
// a text no dialog of the viewer shows), swatch n of its palette double-clicked.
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
// A colour picked for a field: the picker clicked (a button with the select button, a line with
// the menu button, as its menu click opens the selector) and answered with swatch n.
struct Picked {
  std::string key;
  long resource;  // what shows the colour: a button's fill, a line's colour
  long colour;
};
Picked PickSwatch(PtWidget_t* window, const char* key, int n) {
  PtWidget_t* picker = PtTestFind(window, key);
  const bool line = PtWidgetClass(picker) == PtLine;
  const char* model = GetMsg(29987, nullptr);
  Swatch s{model && *model && strncmp(model, "M.E. ", 5) != 0 ? Utf8(model) : "RGB model", n};
  const unsigned timer = PtAppAddTimer(20, 20, AnswerSwatch, &s);
  if (line) PtTestClickAt(picker, 4, 1, Ph_BUTTON_MENU, 1);
  else PtTestClick(picker);
  PtAppRemoveTimer(timer);
  EXPECT_TRUE(s.done) << key;
  const long colour = n == 0 ? long(Pg_TRANSPARENT) : long(RGB_Index2RGB(n));
  return {key, line ? long(Pt_ARG_COLOR) : long(Pt_ARG_FILL_COLOR), colour};
}
// The swatch picked at each choice: the palette's last, its first (none: transparent) and one
// between.
int SwatchOf(PtTestChoice choice) {
  return choice == PtTestMaximum ? kRGBPaletteSize - 1 : choice == PtTestMinimum ? 0 : 30;
}
// Each picked colour's field that does not show it, as PtTestCompareFields tells a field.
std::vector<std::string> ComparePicked(PtWidget_t* window, const std::vector<Picked>& picked) {
  std::vector<std::string> wrong;
  for (const Picked& p : picked) {
    PtWidget_t* w = PtTestFind(window, p.key.c_str());
    const long shows = w ? PtGetLong(w, p.resource) : -1;
    if (shows != p.colour) {
      std::ostringstream line;
      line << p.key << " (colour): picked " << std::hex << p.colour << ", shows " << shows;
      wrong.push_back(line.str());
    }
  }
  return wrong;
}

class ParamDialog : public TrendEnv {
 protected:
  void SetUp() override {
    TrendEnv::SetUp();
    ASSERT_EQ(PtInit("paramdial_test"), 0);
    snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s/demo/install", DOVREL_SOURCE_DIR);
    snprintf(PW_exec_name, sizeof PW_exec_name, "CurveWatch");
    reset_curvewatch_options();
    snprintf(TrendName, sizeof TrendName, "Flows");
  }
  void TearDown() override {
    if (TrendPopupMenu) PtDestroyWidget(TrendPopupMenu);
    TrendPopupMenu = nullptr;
    if (TrendWindow) PtDestroyWidget(TrendWindow);
    TrendWindow = TrendWidget = nullptr;
    // The track menu is a child of the drawing widget and goes with it: the next test's trend
    // window makes its own (the dead one kept, its menu never showed and the loop ended at once).
    TrakAddMenu = nullptr;
    TrakDialActive = 0;
    PtTestWait(10);
    McDestroy();
    reset_curvewatch_options();
    uc_client_reset();
    PW_Run_Dir[0] = PW_Root_Dir[0] = '\0';
    Gr_ptr = nullptr;
    TrendEnv::TearDown();
  }

  // FLOW (m), LEVEL (cm) and DRY (no units) in the plant; FLOW on Y1 over the last hour, read.
  void Open() {
    ASSERT_NO_FATAL_FAILURE(StartTrend(PhArea_t{{10, 10}, {121, 101}}));
    ASSERT_GT(Make("FLOW", Image(1, kHist).f64(336, 100).text(288, "m")), 0);
    const int level = Make("LEVEL", Image(1, kHist).f64(336, 100).text(288, "cm"));
    ASSERT_GT(level, 0);
    FeedHour(level, "LEVEL", [](int j) { return 10.0 + j; });
    ASSERT_GT(Make("DRY", Image(1, kHist).f64(336, 100)), 0);
    Window(t0_, t0_ + 3600, 60, 0x01);
    track_ = Track(0, "FLOW", kY1 + 1);
    snprintf(Trend->fields[track_->slots[0] - 1]->units, 81, "m");
    PlotRec* p = Trend->plot;
    p->width = 400;
    p->height = 300;
    p->page = PhArea_t{{0, 0}, {400, 300}};
    const PhArea_t area{{0, 0}, {400, 300}};
    TrendWindow = create_trend_window(&area);
    ASSERT_TRUE(TrendWindow);
    PtRealizeWidget(TrendWindow);
    set_plot_areas(p);
    ASSERT_TRUE(create_trend_draw_region(TrendWindow));
    McInit(TrendWidget);
    McStop();
    OnlineOperation = 0;
    Retrieve();
    Gr_ptr = g_;
    Gr_id = 0;
    axis_ = g_->axes[kY1];
    PtTestWait(20);
  }

  // The units server on m, cm and km.
  bool Units() {
    if (access(dovrel::test::BinPath("QvUcServer").c_str(), X_OK) != 0) return false;
    dovrel::test::WriteFile(tmp_ / "QvUnits.cfg", "group length\nm 1 0\ncm 100 0\nkm 0.001 0\n");
    units_ = std::make_unique<dovrel::test::Child>(dovrel::test::BinPath("QvUcServer"),
                                                   std::vector<std::string>{tmp_ / "QvUnits.cfg"});
    return dovrel::test::WaitForName(UC_SERVER_NAME, 10000) && link_uc_tab() > 0;
  }

  // Runs a dialog with the operator acting once its window shows.
  int Answered(const char* window, std::function<void(PtWidget_t*)> act, std::function<int()> dialog) {
    qvtest::Operator op{window, std::move(act)};
    const unsigned timer = PtAppAddTimer(20, 20, qvtest::Act, &op);
    // A dialog left open (a loaded machine, a fault) is closed, the inner ones first.
    const unsigned guard = PtAppAddTimer(30000, 0, [](void* name, unsigned) -> int {
      for (const char* open : {"DvlDBSelect", "trak_dialog", static_cast<const char*>(name)})
        if (PtWidget_t* w = ApGetWidgetPtr(nullptr, open)) PtTestWindowClose(w);
      return Pt_END;
    }, const_cast<char*>(window));
    const int r = dialog();
    PtAppRemoveTimer(timer);
    PtAppRemoveTimer(guard);
    EXPECT_TRUE(op.done) << window;
    return r;
  }
  int Axis(std::function<void(PtWidget_t*)> act) {
    return Answered("axis_dialog", std::move(act),
                    [&] { return disp_axis_parms_dial(TrendWindow, nullptr, nullptr, kY1); });
  }
  // From inside the axis dialog: the track dialog through its button.
  void TrackDialog(PtWidget_t* axis_window, std::function<void(PtWidget_t*)> act) {
    qvtest::Operator op{"trak_dialog", std::move(act)};
    const unsigned timer = PtAppAddTimer(20, 20, qvtest::Act, &op);
    PtTestClick(PtTestFind(axis_window, "trak_info_button"));
    PtAppRemoveTimer(timer);
    EXPECT_TRUE(op.done);
  }
  // A combo box's item chosen by its text (UTF-8).
  static void Choose(PtWidget_t* combo, const std::string& text) {
    PtSetResource(combo, Pt_ARG_TEXT_STRING, text.c_str(), 0);
    PtListCallback_t sel{};
    sel.mode = Pt_LIST_SELECTION_FINAL;
    sel.item = text.c_str();
    sel.item_len = static_cast<unsigned short>(text.size());
    PtCallbackInfo_t info{};
    info.reason = Pt_CB_SELECTION;
    info.cbdata = &sel;
    PtInvokeCallbackList(combo, Pt_CB_SELECTION, &info);
  }
  static void Switch(PtWidget_t* onoff, bool on) {
    PtSetResource(onoff, Pt_ARG_ONOFF_STATE, long(on), 0);
    PtCallbackInfo_t info{};
    info.reason = Pt_CB_ONOFF_NEW_VALUE;
    PtInvokeCallbackList(onoff, Pt_CB_ONOFF_NEW_VALUE, &info);
  }
  static void Number(PtWidget_t* w, double v) { PtSetResource(w, Pt_ARG_NUMERIC_VALUE, &v, 0); }
  // A point list of the trend root.
  void List(const std::string& name, const std::string& items) {
    mkdir((root_.path() + "/Dial").c_str(), 0775);
    dovrel::test::WriteFile(root_ / ("Dial/" + name), items);
    snprintf(PW_Root_Dir, sizeof PW_Root_Dir, "%s", root_.path().c_str());
  }
  // The menu item of the text chosen as soon as the menu shows.
  // Clicks the item of that text once it shows, once: after the choice the dialog may show the
  // chosen text elsewhere (a field, a button), which is not to be clicked in turn.
  struct PickState {
    std::string text;
    bool done = false;
  };
  static unsigned Pick(const char* text) {
    static std::deque<PickState> picks;
    picks.push_back({text});
    return PtAppAddTimer(20, 20, [](void* data, unsigned) -> int {
      // The click processes events, this timer's too: an item is not clicked again from inside.
      static bool busy = false;
      PtTestNotWithin guard(busy);
      auto* pick = static_cast<PickState*>(data);
      if (!guard || pick->done) return Pt_CONTINUE;
      if (PtWidget_t* item = PtTestFind(nullptr, pick->text.c_str())) {
        pick->done = true;
        PtTestClick(item);
      }
      return Pt_CONTINUE;
    }, &picks.back());
  }
  std::string Designation(const char* record) {
    return std::string(zarn_test::kServer) + ".PLANT.N." + record + ".0.0";
  }

  TrakRec* track_ = nullptr;
  AxisRec* axis_ = nullptr;
  dovrel::test::TempDir tmp_, root_, run_;
  std::unique_ptr<dovrel::test::Child> units_;
};

TEST_F(ParamDialog, ScalingFieldsFollowTheMethod) {
  ASSERT_NO_FATAL_FAILURE(Open());
  axis_->in_use->method = 0;
  axis_->in_use->user_min = 5;
  axis_->in_use->user_max = 50;
  axis_->in_use->user_third = 45;
  const std::string automatic = Utf8("\x8f\xe0\xa5\xa4\xa5\xab\xeb \xa0\xa2\xe2\xae 1");  // "Пределы авто 1"
  bool min_free = false, min_ghost_after = false, range_free = false, type_ghost = false;
  std::string suffix;
  EXPECT_EQ(Axis([&](PtWidget_t* w) {
              PtWidget_t* min = PtTestFind(w, "nscale_eumin");
              min_free = !Ghosted(min) && !Ghosted(PtTestFind(w, "nscale_eumax"));
              suffix = PtGetString(min, Pt_ARG_NUMERIC_SUFFIX);
              type_ghost = Ghosted(PtTestFind(w, "nscale_type"));
              Choose(PtTestFind(w, "nscale_method"), automatic);
              min_ghost_after = Ghosted(min) && Ghosted(PtTestFind(w, "nscale_eumax"));
              range_free = !Ghosted(PtTestFind(w, "nscale_eurange"));
              Number(PtTestFind(w, "nscale_eurange"), 30);
              PtSetResource(PtTestFind(w, "axis_major_int"), Pt_ARG_NUMERIC_VALUE, 7L, 0);
              PtTestClick(PtTestFind(w, "axis_apply"));
            }),
            1);
  EXPECT_TRUE(min_free) << "method 0 leaves the limits editable";
  EXPECT_TRUE(min_ghost_after) << "another method ghosts them at once";
  EXPECT_TRUE(range_free);
  EXPECT_TRUE(type_ghost) << "the scale type stays ghosted";
  EXPECT_EQ(suffix, "m");
  EXPECT_EQ(axis_->in_use->method, 1);
  EXPECT_DOUBLE_EQ(axis_->in_use->user_third, 30) << "the range is always read back";
  EXPECT_EQ(axis_->major, 7);
  EXPECT_EQ(axis_dial::DialActive, 0);
}

TEST_F(ParamDialog, TitleColoursAndCancel) {
  ASSERT_NO_FATAL_FAILURE(Open());
  axis_->flags &= uint8_t(~(AX_AUTO_TITLE | AX_TRACK_COLOURS));
  snprintf(axis_->title.text, sizeof axis_->title.text, "Old title");
  axis_->line_colour = 0x112233;
  const AxisRec before = *axis_;
  const ScalingInfo scaling = *axis_->in_use;
  const TrakRec track = *track_;
  // Cancel after changing everything: nothing reaches the axis or the track.
  int second = -1;
  EXPECT_EQ(Axis([&](PtWidget_t* w) {
              second = disp_axis_parms_dial(TrendWindow, nullptr, nullptr, kY1);
              PtSetResource(PtTestFind(w, "axis_title"), Pt_ARG_TEXT_STRING, "New", 0);
              PickSwatch(w, "axis_lines_color", 16);  // the palette's red
              Number(PtTestFind(w, "nscale_eurange"), 77);
              PtTestClick(PtTestFind(w, "axis_cancel"));
            }),
            1);
  EXPECT_EQ(second, 0) << "one dialog at a time";
  EXPECT_EQ(memcmp(axis_, &before, sizeof before), 0);
  EXPECT_EQ(memcmp(axis_->in_use, &scaling, sizeof scaling), 0);
  EXPECT_EQ(memcmp(track_, &track, sizeof track), 0);
  EXPECT_FALSE(Blocked(TrendWindow));
  // The automatic title empties the field; Apply builds the title from the track.
  std::string shown;
  bool title_ghosted = false;
  EXPECT_EQ(Axis([&](PtWidget_t* w) {
              shown = PtTestText(PtTestFind(w, "axis_title"));
              Switch(PtTestFind(w, "axis_auto_title"), true);
              title_ghosted = Ghosted(PtTestFind(w, "axis_title"));
              shown += "|" + std::string(PtTestText(PtTestFind(w, "axis_title")));
              PickSwatch(w, "axis_lines_color", 16);
              PtTestClick(PtTestFind(w, "axis_apply"));
            }),
            1);
  EXPECT_EQ(shown, "Old title|");
  EXPECT_TRUE(title_ghosted);
  EXPECT_TRUE(axis_->flags & AX_AUTO_TITLE);
  EXPECT_NE(std::string(axis_->title.text), "Old title");
  EXPECT_NE(std::string(axis_->title.text), "");
  EXPECT_EQ(axis_->line_colour, 0xFF0000u);
  // Colours following the track show the track's, ghosted.
  bool follow_ghost = false;
  long shown_colour = 0;
  EXPECT_EQ(Axis([&](PtWidget_t* w) {
              Switch(PtTestFind(w, "axis_colors_auto"), true);
              follow_ghost = Ghosted(PtTestFind(w, "axis_lines_color"));
              shown_colour = PtGetLong(PtTestFind(w, "axis_text_color"), Pt_ARG_FILL_COLOR);
              PtTestClick(PtTestFind(w, "axis_cancel"));
            }),
            1);
  EXPECT_TRUE(follow_ghost);
  EXPECT_EQ(shown_colour, long(track_->colour));
  // A Russian title longer than the title holds is cut between letters.
  std::string russian = "T";
  for (int i = 0; i < 50; ++i) russian += "ж";  // byte 80 falls inside a letter
  EXPECT_EQ(Axis([&](PtWidget_t* w) {
              Switch(PtTestFind(w, "axis_auto_title"), false);
              PtSetResource(PtTestFind(w, "axis_title"), Pt_ARG_TEXT_STRING, russian.c_str(), 0);
              PtTestClick(PtTestFind(w, "axis_apply"));
            }),
            1);
  EXPECT_EQ(std::string(axis_->title.text), russian.substr(0, 79));
}

// A track's legend and label typed in CurveSmith (its legend not automatic) stay when the axis
// dialog is applied on an axis titled automatically: the title was made by making them anew from
// the point.
TEST_F(ParamDialog, ATypedLegendAndLabelStayWhenTheAxisIsApplied) {
  ASSERT_NO_FATAL_FAILURE(Open());
  axis_->flags |= AX_AUTO_TITLE;
  track_->flags &= uint8_t(~TRK_AUTO_LEGEND);
  snprintf(track_->legend.text, sizeof track_->legend.text, "Расход котла");
  snprintf(track_->label.text, sizeof track_->label.text, "Расход");
  EXPECT_EQ(Axis([&](PtWidget_t* w) { PtTestClick(PtTestFind(w, "axis_apply")); }), 1);
  EXPECT_STREQ(track_->legend.text, "Расход котла");
  EXPECT_STREQ(track_->label.text, "Расход");
  EXPECT_STREQ(axis_->title.text, "Расход котла");
}

// The scaling's fields take what CurveSmith's take: values with 6 decimals within 1e12 either
// way, a precision of 0 to 9. A scale of 0 to 0.005 made in CurveSmith showed 0.00 to 0.01 here
// at the layer's 2 decimals within 1e9, and any Apply rounded it.
TEST_F(ParamDialog, TheScalingFieldsTakeWhatCurveSmithsTake) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ScalingInfo& s = *axis_->in_use;
  s.method = 0;
  s.user_min = 0;
  s.user_max = 0.005;
  s.user_third = 2e11;
  EXPECT_EQ(Axis([&](PtWidget_t* w) { PtTestClick(PtTestFind(w, "axis_apply")); }), 1);
  EXPECT_DOUBLE_EQ(s.user_max, 0.005);
  EXPECT_DOUBLE_EQ(s.user_third, 2e11);
  const struct {
    const char* field, *typed;
  } typed[] = {{"nscale_eumin", "-0.000123"}, {"nscale_eumax", "900000000000"},
               {"nscale_precision", "200"}};
  EXPECT_EQ(Axis([&](PtWidget_t* w) {
              for (const auto& t : typed) {
                PtWidget_t* f = PtTestFind(w, t.field);
                PtTestClick(f);
                PtTestKey(f, 'a', Pk_KM_Ctrl);
                PtTestType(f, t.typed);
                PtTestKey(f, Pk_Tab, 0);
              }
              PtTestClick(PtTestFind(w, "axis_apply"));
            }),
            1);
  EXPECT_DOUBLE_EQ(s.user_min, -0.000123);
  EXPECT_DOUBLE_EQ(s.user_max, 9e11);
  EXPECT_LE(s.decimals, SCALE_DECIMALS_MAX);
}

TEST_F(ParamDialog, IndependentAxisAndMissingPicture) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // The time axis: its colour switch is ghosted, no track button, its limits as times.
  const int x = g_->axis_num[0][1] - 1;
  ASSERT_GE(x, 0);
  AxisRec* a = g_->axes[x];
  a->line_colour = 0x445566;
  bool colours_ghost = false, button_ghost = false;
  std::string start;
  EXPECT_EQ(Answered("axis_dialog", [&](PtWidget_t* w) {
              colours_ghost = Ghosted(PtTestFind(w, "axis_colors_auto"));
              button_ghost = Ghosted(PtTestFind(w, "trak_info_button"));
              Switch(PtTestFind(w, "axis_colors_auto"), true);
              colours_ghost = colours_ghost && !Ghosted(PtTestFind(w, "axis_lines_color")) &&
                              PtGetLong(PtTestFind(w, "axis_lines_color"), Pt_ARG_FILL_COLOR) == 0x445566;
              start = PtTestText(PtTestFind(w, "rtscale_eumin"));
              PtTestClick(PtTestFind(w, "axis_cancel"));
            }, [&] { return disp_axis_parms_dial(TrendWindow, "X", nullptr, a->number); }),
            1);
  EXPECT_TRUE(colours_ghost);
  EXPECT_TRUE(button_ghost);
  EXPECT_EQ(start.size(), 21u) << start;
  // A limit typed that is no time: Apply tells it and the dialog stays open with the text.
  const ScalingInfo scaling = *a->in_use;
  std::string told, kept;
  bool open_after = false;
  EXPECT_EQ(Answered("axis_dialog", [&](PtWidget_t* w) {
              PtSetResource(PtTestFind(w, "rtscale_eumin"), Pt_ARG_TEXT_STRING, "завтра", 0);
              const unsigned answer = PtAppAddTimer(20, 20, [](void* text, unsigned) -> int {
                PtWidget_t* message = PtTestFind(nullptr, "message");
                auto* out = static_cast<std::string*>(text);
                if (message && out->empty()) {
                  *out = PtTestText(message);
                  PtTestClick(PtTestFind(nullptr, "btn1"));
                }
                return Pt_CONTINUE;
              }, &told);
              PtTestClick(PtTestFind(w, "axis_apply"));
              PtTestWait(100);
              PtAppRemoveTimer(answer);
              open_after = axis_dial::DialActive && PtTestFind(nullptr, "axis_dialog");
              kept = PtTestText(PtTestFind(w, "rtscale_eumin"));
              PtTestClick(PtTestFind(w, "axis_cancel"));
            }, [&] { return disp_axis_parms_dial(TrendWindow, "X", nullptr, a->number); }),
            1);
  EXPECT_FALSE(told.empty());
  EXPECT_TRUE(open_after);
  EXPECT_EQ(kept, "завтра");
  EXPECT_EQ(memcmp(a->in_use, &scaling, sizeof scaling), 0);
  // No axis of that number, no picture.
  EXPECT_EQ(disp_axis_parms_dial(TrendWindow, nullptr, nullptr, 9), 0);
  dovrel::test::TempDir empty;
  snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", empty.path().c_str());
  EXPECT_EQ(disp_axis_parms_dial(TrendWindow, nullptr, nullptr, kY1), -1);
  EXPECT_EQ(axis_dial::DialActive, 0);
}

// The axis dialog takes what the axis record and the trend file hold: intervals up to 1000
// (a trend saved with 1500 no longer opened; 50000 by 50000 overran the tick count and ended
// the viewer) and a precision of one byte (300 was stored as 44). What the fields show is
// stored, ticks are laid out, and the trend saved opens again as it was.
TEST_F(ParamDialog, TheFieldsHoldWhatTheTrendFileHolds) {
  ASSERT_NO_FATAL_FAILURE(Open());
  struct Case {
    const char *major, *minor, *precision;
  } const cases[] = {{"1500", "50000", "300"}, {"1000", "1000", "255"}, {"3", "7", "2"},
                     {"0", "0", "0"}};  // no intervals: drawn as one, held as none
  for (const Case& c : cases) {
    SCOPED_TRACE(c.major);
    long major = -1, minor = -1, precision = -1;
    EXPECT_EQ(Axis([&](PtWidget_t* w) {
                auto type = [&](const char* name, const char* text) {
                  PtWidget_t* field = PtTestFind(w, name);
                  PtTestKey(field, 'a', Pk_KM_Ctrl);
                  PtTestType(field, text);
                  return PtGetLong(field, Pt_ARG_NUMERIC_VALUE);
                };
                major = type("axis_major_int", c.major);
                minor = type("axis_minor_int", c.minor);
                precision = type("nscale_precision", c.precision);
                PtTestClick(PtTestFind(w, "axis_apply"));
              }),
              1);
    EXPECT_EQ(axis_->major, major);
    EXPECT_EQ(axis_->minor, minor);
    EXPECT_EQ(axis_->in_use->decimals, precision) << "stored as shown";
    EXPECT_LE(axis_->major, 1000);
    EXPECT_LE(axis_->minor, 1000);
    EXPECT_LE(precision, 255);
    EXPECT_GT(axis_->nticks, 0) << "the ticks laid out";
    const std::string file = tmp_ / "Flows";
    ASSERT_EQ(write_trend_file(file.c_str()), 1) << PW_err_msg;
    const int32_t saved_major = axis_->major, saved_minor = axis_->minor;
    const uint8_t saved_axis = axis_->scaling.decimals, saved_track = track_->dependent.decimals;
    ASSERT_EQ(read_trend_file(file.c_str()), 1) << PW_err_msg;
    Trnd_ptr = Trend;
    g_ = Gr_ptr = Trend->plot->graphs[0];
    axis_ = g_->axes[kY1];
    track_ = g_->tracks[0];
    ASSERT_TRUE(axis_ && track_);
    EXPECT_EQ(axis_->major, saved_major);
    EXPECT_EQ(axis_->minor, saved_minor);
    EXPECT_EQ(axis_->scaling.decimals, saved_axis);
    EXPECT_EQ(track_->dependent.decimals, saved_track);
    set_plot_areas(Trend->plot);
  }
}

// A track moved to another point in the track dialog and applied shows the new point's alarm
// limits (the lines kept the old record's).
TEST_F(ParamDialog, ANewPointShowsItsAlarmLimits) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_GT(Make("HOT", Image(1, kHist).f64(336, 100).f64(376, 55).u32(416, 0xFF0000).f64(368, 45)), 0);
  TrackDataChangeAllowed = 1;
  List("Flows_trak1.dial", Designation("HOT"));
  patch_new_pars();
  auto* before = static_cast<TrakAlarmLine*>(track_->alarm_lines[0]);
  ASSERT_TRUE(before);
  ASSERT_EQ(before->colour, 0u) << "FLOW has no limits";
  EXPECT_EQ(Axis([&](PtWidget_t* w) {
              TrackDialog(w, [&](PtWidget_t* t) {
                const unsigned pick = Pick(Designation("HOT").c_str());
                PtTestClick(PtTestFind(t, "trak_assign"));
                PtAppRemoveTimer(pick);
                PtTestClick(PtTestFind(t, "trak_apply"));
              });
              PtTestClick(PtTestFind(w, "axis_apply"));
            }),
            1);
  ASSERT_STREQ(Trend->dbinfos[track_->slots[0] - 1]->record, "HOT");
  auto* line = static_cast<TrakAlarmLine*>(track_->alarm_lines[0]);
  ASSERT_TRUE(line);
  EXPECT_DOUBLE_EQ(line->limit, 55);
  EXPECT_EQ(line->colour, 0xFF0000u);
  EXPECT_DOUBLE_EQ(static_cast<TrakAlarmLine*>(track_->alarm_lines[1])->limit, 45);
}

// An averaged track moved to another point in the track dialog over the same window: the
// averages drawn are the new point's alone, as averaging asked afresh gives them, never the old
// point's carried on.
TEST_F(ParamDialog, AnAveragedTrackMovedToAnotherPointAveragesThatPoint) {
  ASSERT_NO_FATAL_FAILURE(Open());
  install_trend_program_hooks();  // as CurveWatch starts: the averages computed as drawn
  install_curvewatch_hooks();
  const int flow = Trend->dbinfos[track_->slots[0] - 1]->db_index;
  FeedHour(flow, "FLOW", [](int) { return 500.0; });
  TrackDataChangeAllowed = 1;
  List("Flows_trak1.dial", Designation("LEVEL"));
  patch_new_pars();
  Retrieve();
  // The track menu's item of tag chosen as the operator chooses it: a timer waits for the
  // trend window's own menu to be up with the item in it, then clicks the item; the menu's loop
  // ends with the choice. A menu that never shows is taken down after what a loaded machine
  // takes (30 s), so that the test fails in words instead of waiting for ever.
  auto track_menu = [&](const char* tag) {
    ASSERT_TRUE(TrakAddMenu && PtWidgetIsAlive(TrakAddMenu)) << "the trend window's track menu";
    struct Item {
      const char* tag;
      bool done;
    } item{tag, false};
    const unsigned timer = PtAppAddTimer(20, 20, [](void* data, unsigned) -> int {
      static bool busy = false;
      PtTestNotWithin guard(busy);
      auto* i = static_cast<Item*>(data);
      if (!guard || i->done || !TrakAddMenu || !PtMenuIsUp(TrakAddMenu)) return Pt_CONTINUE;
      if (PtWidget_t* w = QvFindTaggedItem(TrakAddMenu, i->tag, 0)) {
        i->done = true;
        PtTestClick(w);
      }
      return Pt_CONTINUE;
    }, &item);
    const unsigned never_shown = PtAppAddTimer(30000, 0, [](void*, unsigned) -> int {
      if (TrakAddMenu && PtMenuIsUp(TrakAddMenu)) PtUnrealizeWidget(TrakAddMenu);
      return Pt_END;
    }, nullptr);
    trak_add_dial(TrendWidget, nullptr, g_, track_);
    PtAppRemoveTimer(timer);
    PtAppRemoveTimer(never_shown);
    ASSERT_TRUE(item.done) << tag;
    EXPECT_EQ(TrakDialActive, 0) << tag;
  };
  const auto* a = static_cast<const AvgInfo*>(track_->averaging);
  ASSERT_TRUE(a);
  auto curve = [&] {
    std::vector<double> values;
    for (uint32_t j = 0; j < a->values.filled; ++j) values.push_back(a->value_points[j].value);
    return values;
  };
  ASSERT_NO_FATAL_FAILURE(track_menu("3"));  // hourly averages
  ASSERT_TRUE(track_->state & TRS_AVERAGING);
  const std::vector<double> of_flow = curve();
  ASSERT_FALSE(of_flow.empty());
  EXPECT_NEAR(of_flow[0], 500, 0.01);
  EXPECT_EQ(Axis([&](PtWidget_t* w) {
              TrackDialog(w, [&](PtWidget_t* t) {
                const unsigned pick = Pick(Designation("LEVEL").c_str());
                PtTestClick(PtTestFind(t, "trak_assign"));
                PtAppRemoveTimer(pick);
                PtTestClick(PtTestFind(t, "trak_apply"));
              });
              PtTestClick(PtTestFind(w, "axis_apply"));
            }),
            1);
  ASSERT_STREQ(Trend->dbinfos[track_->slots[0] - 1]->record, "LEVEL");
  const std::vector<double> moved = curve();
  // The same window averaged afresh: averaging off and on again.
  ASSERT_NO_FATAL_FAILURE(track_menu("2"));
  ASSERT_NO_FATAL_FAILURE(track_menu("3"));
  const std::vector<double> afresh = curve();
  ASSERT_FALSE(afresh.empty());
  EXPECT_LT(afresh[0], 100) << "LEVEL's values are 10 to 70";
  EXPECT_EQ(moved, afresh);
}

// The fitting method chosen in the track dialog reaches the track only when the axis dialog is
// applied: Cancel there leaves it as it was.
TEST_F(ParamDialog, CancelKeepsTheFittingMethod) {
  ASSERT_NO_FATAL_FAILURE(Open());
  track_->flags |= TRK_LINE_FIT | TRK_OWN_LINE_FIT;
  track_->line_fit = static_cast<LineFitStruct*>(calloc(1, sizeof(LineFitStruct)));
  ASSERT_TRUE(track_->line_fit);
  // "Наименьшие квадраты"
  const std::string squares =
      Utf8("\x8d\xa0\xa8\xac\xa5\xad\xec\xe8\xa8\xa5 \xaa\xa2\xa0\xa4\xe0\xa0\xe2\xeb");
  for (const char* end : {"axis_cancel", "axis_apply"}) {
    SCOPED_TRACE(end);
    EXPECT_EQ(Axis([&](PtWidget_t* w) {
                TrackDialog(w, [&](PtWidget_t* t) {
                  Choose(PtTestFind(t, "trak_line_fit_method"), squares);
                  PtTestClick(PtTestFind(t, "trak_apply"));
                });
                PtTestClick(PtTestFind(w, end));
              }),
              1);
    EXPECT_EQ(track_->line_fit->mode, strcmp(end, "axis_apply") == 0 ? 1 : 0);
  }
}

TEST_F(ParamDialog, TrackDialogWithoutAChangeMode) {
  ASSERT_NO_FATAL_FAILURE(Open());
  TrackDataChangeAllowed = 0;
  track_->line_style = 1;
  const uint32_t colour = track_->colour;
  bool point_ghost = false, fit_ghost = false;
  std::string point;
  EXPECT_EQ(Axis([&](PtWidget_t* w) {
              TrackDialog(w, [&](PtWidget_t* t) {
                point_ghost = Ghosted(PtTestFind(t, "trak_assign_pane"));
                point = PtTestText(PtTestFind(t, "trak_assign"));
                fit_ghost = Ghosted(PtTestFind(t, "trak_line_fit_method"));
                // Line styles out of range or the current one are ignored; another is taken.
                for (const char* data : {"-1", "1", "999", "2"}) {
                  PtWidget_t* item = PtCreateWidget(PtLabel, t, 0, nullptr);
                  PtSetResource(item, Pt_ARG_USER_DATA, data, strlen(data) + 1);
                  line_style_menu_cb(item, nullptr, nullptr);
                  PtDestroyWidget(item);
                }
                PtSetResource(PtTestFind(t, "trak_legend_toggle"), Pt_ARG_FLAGS, 0L, long(Pt_SET));
                Choose(PtTestFind(t, "trak_type"), Utf8("\x92\xae\xe7\xaa\xa8"));  // "Точки"
                PtTestClick(PtTestFind(t, "trak_apply"));
              });
              PtTestClick(PtTestFind(w, "axis_apply"));
            }),
            1);
  EXPECT_TRUE(point_ghost);
  EXPECT_EQ(point, Designation("FLOW"));
  EXPECT_TRUE(fit_ghost) << "a track without line fitting";
  EXPECT_EQ(track_->line_style, 2);
  EXPECT_EQ(track_->draw_mode, 2);
  EXPECT_FALSE(track_->flags & TRK_LEGEND);
  EXPECT_EQ(track_->colour, colour);
  // Cancel in the track dialog: 0, nothing changes; a track dialog already open: 0.
  int second = -1;
  EXPECT_EQ(Axis([&](PtWidget_t* w) {
              TrackDialog(w, [&](PtWidget_t* t) {
                second = disp_trak_parms_dial(t, nullptr, nullptr, track_, 0, nullptr, nullptr, 0);
                PtTestClick(PtTestFind(t, "trak_cancel"));
              });
              PtTestClick(PtTestFind(w, "axis_apply"));
            }),
            1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(track_->draw_mode, 2);
  EXPECT_EQ(trak_dial::DialActive, 0);
}

TEST_F(ParamDialog, ANewPointFromTheListsAppliedOrCancelled) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const bool units = Units();
  TrackDataChangeAllowed = 1;
  // The track-numbered list of the trend comes before the trend's and the general one.
  List("Flows_trak1.dial", Designation("LEVEL") + ";" + Designation("DRY"));
  List("Flows_trak.dial", Designation("DRY"));
  List("trend_trak.dial", Designation("DRY"));
  const int old_slot = track_->slots[0];
  std::string unit_text, limit_suffix, range_suffix;
  bool units_ghost = true, km_listed = false;
  // The point of the list item chosen in the track dialog, which is applied; the axis dialog
  // ended with its button end.
  auto new_point = [&](const std::string& item, const char* end) {
    return Axis([&](PtWidget_t* w) {
      TrackDialog(w, [&](PtWidget_t* t) {
        const unsigned pick = Pick(item.c_str());
        PtTestClick(PtTestFind(t, "trak_assign"));
        PtAppRemoveTimer(pick);
        PtWidget_t* unit = PtTestFind(t, "trak_unit");
        unit_text = PtTestText(unit);
        units_ghost = Ghosted(unit);
        km_listed = PtListItemPos(unit, "km") > 0;
        PtTestClick(PtTestFind(t, "trak_apply"));
      });
      if (!strcmp(end, "axis_apply")) EXPECT_EQ(std::string(axis_dial::NewDBRecDef), item);
      limit_suffix = PtGetString(PtTestFind(w, "nscale_eumin"), Pt_ARG_NUMERIC_SUFFIX);
      range_suffix = PtGetString(PtTestFind(w, "nscale_eurange"), Pt_ARG_NUMERIC_SUFFIX);
      PtTestClick(PtTestFind(w, end));
    });
  };
  // Cancel in the axis dialog keeps the old point.
  EXPECT_EQ(new_point(Designation("LEVEL"), "axis_cancel"), 1);
  EXPECT_STREQ(Trend->dbinfos[old_slot - 1]->record, "FLOW");
  // Apply re-assigns the slot, takes the units and draws the new point.
  EXPECT_EQ(new_point(Designation("LEVEL"), "axis_apply"), 1);
  EXPECT_EQ(unit_text, "cm");
  EXPECT_EQ(limit_suffix, "cm");
  EXPECT_EQ(km_listed, units) << "the units convertible with the point's";
  EXPECT_FALSE(units_ghost);
  ASSERT_GT(track_->slots[0], 0);
  EXPECT_STREQ(Trend->dbinfos[track_->slots[0] - 1]->record, "LEVEL");
  EXPECT_STREQ(Trend->fields[track_->slots[0] - 1]->units, "cm");
  EXPECT_GT(track_->pixels[0].count, 0) << "the new point read and drawn";
  // A point without units empties and ghosts the list; Apply writes no units.
  EXPECT_EQ(new_point(Designation("DRY"), "axis_apply"), 1);
  EXPECT_TRUE(units_ghost);
  EXPECT_EQ(unit_text, "");
  EXPECT_EQ(limit_suffix, "") << "the units of the point before";
  EXPECT_EQ(range_suffix, "") << "the units of the point before";
  EXPECT_STREQ(Trend->dbinfos[track_->slots[0] - 1]->record, "DRY");
  EXPECT_STREQ(Trend->fields[track_->slots[0] - 1]->units, "");
}

// A point whose designation is longer than 80 characters: Apply in the axis dialog keeps it, and
// chosen from a list it is taken whole, not cut into another name.
TEST_F(ParamDialog, ALongDesignationIsKeptWhole) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const std::string group = "PLANT_" + std::string(34, 'G'), first = "FLOW_" + std::string(35, 'A'),
                    second = first + "B";
  for (const std::string& name : {first, second})
    ASSERT_GT(MakeRecord(group.c_str(), 1, name.c_str(), Image(1, kHist).f64(336, 100).d), 0);
  DbSelectInfo sel = Selection(1, first.c_str());
  snprintf(sel.group, sizeof sel.group, "%s", group.c_str());
  track_->slots[0] = static_cast<int16_t>(Assign(sel));
  ASSERT_GT(track_->slots[0], 0);
  const std::string item = std::string(zarn_test::kServer) + "." + group + ".N." + second + ".0.0";
  ASSERT_GT(item.size(), 80u);
  // Apply alone: the point stays.
  EXPECT_EQ(Axis([&](PtWidget_t* w) { PtTestClick(PtTestFind(w, "axis_apply")); }), 1);
  EXPECT_EQ(std::string(Trend->dbinfos[track_->slots[0] - 1]->record), first);
  EXPECT_EQ(std::string(Trend->dbinfos[track_->slots[0] - 1]->group), group);
  // The other point from the list: taken whole.
  TrackDataChangeAllowed = 1;
  List("trend_trak.dial", item);
  EXPECT_EQ(Axis([&](PtWidget_t* w) {
              TrackDialog(w, [&](PtWidget_t* t) {
                const unsigned pick = Pick(item.c_str());
                PtTestClick(PtTestFind(t, "trak_assign"));
                PtAppRemoveTimer(pick);
                PtTestClick(PtTestFind(t, "trak_apply"));
              });
              EXPECT_EQ(std::string(axis_dial::NewDBRecDef), item);
              PtTestClick(PtTestFind(w, "axis_apply"));
            }),
            1);
  EXPECT_EQ(std::string(Trend->dbinfos[track_->slots[0] - 1]->record), second);
}

TEST_F(ParamDialog, AUnitsServerThatCannotListThePointsUnitsLeavesTheTracksUnits) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // The server runs but knows no unit of the point's (m): its list request fails.
  if (access(dovrel::test::BinPath("QvUcServer").c_str(), X_OK) != 0) GTEST_SKIP() << "no units server";
  dovrel::test::WriteFile(tmp_ / "QvUnits.cfg", "group mass\nkg 1 0\ng 1000 0\n");
  units_ = std::make_unique<dovrel::test::Child>(dovrel::test::BinPath("QvUcServer"),
                                                 std::vector<std::string>{tmp_ / "QvUnits.cfg"});
  ASSERT_TRUE(dovrel::test::WaitForName(UC_SERVER_NAME, 10000));
  ASSERT_GT(link_uc_tab(), 0) << PW_err_msg;
  // The trend shows the track in units of its own.
  snprintf(Trend->fields[track_->slots[0] - 1]->units, 81, "ft");
  std::string unit_text;
  bool m_listed = true, ft_listed = false;
  EXPECT_EQ(Axis([&](PtWidget_t* w) {
              TrackDialog(w, [&](PtWidget_t* t) {
                PtWidget_t* unit = PtTestFind(t, "trak_unit");
                unit_text = PtTestText(unit);
                m_listed = PtListItemPos(unit, "m") > 0;
                ft_listed = PtListItemPos(unit, "ft") > 0;
                PtTestClick(PtTestFind(t, "trak_apply"));
              });
              PtTestClick(PtTestFind(w, "axis_apply"));
            }),
            1);
  EXPECT_TRUE(ft_listed);
  EXPECT_FALSE(m_listed);
  EXPECT_STREQ(Trend->fields[track_->slots[0] - 1]->units, "ft");
}

// The list is read whole into the dialog's buffer (the sanitizer build shows a copy past it);
// the list widget shows every unit, the last one too (a list cut short would leave units that
// cannot be chosen).
TEST_F(ParamDialog, AUnitsListFillingAWholeReplyIsReadWhole) {
  ASSERT_NO_FATAL_FAILURE(Open());
  if (access(dovrel::test::BinPath("QvUcServer").c_str(), X_OK) != 0) GTEST_SKIP() << "no units server";
  // m and unit names of 20 characters, until the list fills the reply's 15,532 bytes.
  std::string units = "group length\nm 1 0\n", list = "m;", last;
  for (int i = 1; list.size() + 21 <= UC_REPLY_TEXT_MAX; ++i) {
    char name[32];
    snprintf(name, sizeof name, "unit_%04d_uuuuuuuuuu", i);
    units += std::string(name) + " " + std::to_string(i) + " 0\n";
    list += std::string(name) + ";";
    last = name;
  }
  dovrel::test::WriteFile(tmp_ / "QvUnits.cfg", units);
  units_ = std::make_unique<dovrel::test::Child>(dovrel::test::BinPath("QvUcServer"),
                                                 std::vector<std::string>{tmp_ / "QvUnits.cfg"});
  ASSERT_TRUE(dovrel::test::WaitForName(UC_SERVER_NAME, 10000));
  ASSERT_GT(link_uc_tab(), 0) << PW_err_msg;
  ASSERT_GT(list.size(), 15000u);
  int last_pos = -1, five_hundredth = 0;
  std::string unit_text;
  EXPECT_EQ(Axis([&](PtWidget_t* w) {
              TrackDialog(w, [&](PtWidget_t* t) {
                PtWidget_t* unit = PtTestFind(t, "trak_unit");
                unit_text = PtTestText(unit);
                last_pos = PtListItemPos(unit, last.c_str());
                five_hundredth = PtListItemPos(unit, "unit_0499_uuuuuuuuuu");
                PtTestClick(PtTestFind(t, "trak_cancel"));
              });
              PtTestClick(PtTestFind(w, "axis_cancel"));
            }),
            1);
  EXPECT_EQ(unit_text, "m");
  EXPECT_EQ(five_hundredth, 500);
  EXPECT_EQ(last_pos, static_cast<int>(std::count(list.begin(), list.end(), ';')));
}

TEST_F(ParamDialog, ThePointChooserAskedForFromTheModeMenu) {
  ASSERT_NO_FATAL_FAILURE(Open());
  TrackDataChangeAllowed = 3;
  // The mode menu's second item: the point chooser, where LEVEL is picked.
  const std::string chooser = Utf8("2 - \xa2\xeb\xa1\xae\xe0 \xe2\xae\xe7\xaa\xa8 \xa2 \xa1\xa0\xa7\xa5");
  char apply[129] = "";
  Qvmsgtxt(25200, apply, nullptr, 128);
  std::string button = Utf8(apply);
  if (button.find('&') != std::string::npos) button.erase(button.find('&'), 1);
  std::string point, unit_text;
  bool picked = false;
  EXPECT_EQ(Axis([&](PtWidget_t* w) {
              TrackDialog(w, [&](PtWidget_t* t) {
                qvtest::Operator op{"DvlDBSelect", [&](PtWidget_t* c) {
                  for (PtWidget_t* b = PtWidgetFamily(c, nullptr); b; b = PtWidgetFamily(c, b)) {
                    if (PtWidgetClass(b) != PtComboBox) continue;
                    const int pos = PtListItemPos(b, "LEVEL");
                    if (pos > 0) {
                      PtTestSelect(b, pos);
                      picked = true;
                    }
                  }
                  PtTestClick(PtTestFind(c, button.c_str()));
                }};
                const unsigned timer = PtAppAddTimer(20, 20, qvtest::Act, &op);
                const unsigned pick = Pick(chooser.c_str());
                PtTestClick(PtTestFind(t, "trak_assign"));
                PtAppRemoveTimer(pick);
                PtAppRemoveTimer(timer);
                point = PtTestText(PtTestFind(t, "trak_assign"));
                unit_text = PtTestText(PtTestFind(t, "trak_unit"));
                PtTestClick(PtTestFind(t, "trak_cancel"));
              });
              PtTestClick(PtTestFind(w, "axis_cancel"));
            }),
            1);
  EXPECT_TRUE(picked);
  EXPECT_EQ(point, Designation("LEVEL"));
  EXPECT_EQ(unit_text, "cm");
  EXPECT_STREQ(Trend->dbinfos[track_->slots[0] - 1]->record, "FLOW") << "cancelled";
}

// The trend of Open saved from the menu and opened again from it as the operator does, the axis
// and retrieval dialogs opened on it, every field typed at its maximum, minimum and middle and
// applied with the dialog's button: the trend saved from the menu and opened again shows in the
// dialog opened anew what was typed, and saving it so opened and shown, unchanged, writes the
// file byte for byte as it was.
class ParamDialogSaved : public ParamDialog {
 protected:
  void SetUp() override {
    ParamDialog::SetUp();
    ASSERT_NO_FATAL_FAILURE(Open());
    int level = 0;
    ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
    ASSERT_TRUE(TrendPopupMenu);
    // The trend root of the saved trends; the installation with the file selector's picture.
    ASSERT_EQ(system(("mkdir -p " + (root_ / "Formats") + " " + (run_ / "Pict")).c_str()), 0);
    snprintf(PW_Root_Dir, sizeof PW_Root_Dir, "%s", root_.path().c_str());
    const std::string install = std::string(DOVREL_SOURCE_DIR) + "/demo/install";
    ASSERT_EQ(symlink((install + "/Dial").c_str(), (run_ / "Dial").c_str()), 0);
    ASSERT_EQ(symlink((install + "/Pict/CurveWatch").c_str(), (run_ / "Pict/CurveWatch").c_str()), 0);
    dovrel::test::WriteFile(run_ / "Pict/Qvfile_select_window.wgtd",
                            dovrel::test::ReadFile(std::string(DOVREL_SOURCE_DIR) +
                                                   "/toolkit/pict/Qvfile_select_window.wgtd"));
    snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", run_.path().c_str());
    ASSERT_NO_FATAL_FAILURE(Menu("SAVE"));
    ASSERT_FALSE(PtTestFileBytes(file_.c_str()).empty());
    ASSERT_NO_FATAL_FAILURE(OpenAgain());
  }
  // The menu's item of tag clicked from the menu opened over the data.
  void Menu(const char* tag) {
    const PhArea_t& d = Trend->plot->graphs[0]->data[0];
    PtTestClickAt(TrendWidget, d.pos.x + 20, d.pos.y + 20, Ph_BUTTON_MENU, 1);
    ASSERT_TRUE(PtMenuIsUp(TrendPopupMenu)) << tag;
    PtTestClick(QvFindTaggedItem(TrendPopupMenu, tag, 0));
  }
  void OpenAgain() {
    qvtest::Operator op{"Qvfile_select_window", [](PtWidget_t* w) {
                          EXPECT_STREQ(PtTestText(PtTestFind(w, "file_select_name")), "Flows");
                          PtTestClick(PtTestFind(w, "file_select_apply"));
                        }};
    const unsigned timer = PtAppAddTimer(20, 20, qvtest::Act, &op);
    Menu("OPEN");
    PtAppRemoveTimer(timer);
    EXPECT_TRUE(op.done);
    g_ = Trend->plot->graphs[0];
    axis_ = g_->axes[kY1];
  }
  // The dialog window opened by open, typed at choice and applied with apply, then saved, opened
  // again and compared; cancel closes it.
  // prepare, when given, runs in the dialog before the fill and may set what the fill leaves
  // alone; adjust, after it, may turn what was typed into what the dialog keeps where it
  // refuses it (a test says why). The colour pickers named, where the fill left them free, are
  // answered in the colour selector with the choice's swatch.
  using Prepare = std::function<void(PtWidget_t*, PtTestFillOptions&)>;
  using Adjust = std::function<void(PtWidget_t*, std::vector<PtTestField>&)>;
  void TypedSavedAndOpenedAgain(const char* window, const std::function<void()>& open,
                                const char* apply, const char* cancel, const PtTestFillPass& pass,
                                const Prepare& prepare = nullptr, const Adjust& adjust = nullptr,
                                const std::vector<const char*>& pickers = {}) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE(std::string(window) + " " + std::to_string(choice) +
                 (pass.edit_in_middle ? " edited in the middle" : ""));
    // First (once, at the maximum) every field changed and the colours picked, then the dialog
    // left by its Cancel, by Escape or by its frame's close: the trend saved keeps every byte
    // and the dialog opened again shows what it showed.
    if (choice == PtTestMaximum && !pass.edit_in_middle) {
      Menu("SAVE");
      const std::string before = PtTestFileBytes(file_.c_str());
      for (PtTestLeaving how : PtTestLeavings) {
        SCOPED_TRACE(PtTestLeavingName(how));
        std::vector<PtTestField> shown;
        int left = 1;
        Answered(window, [&](PtWidget_t* w) {
          shown = PtTestReadFields(w);
          PtTestFillOptions options;
          if (prepare) prepare(w, options);
          PtTestFillFields(w, options);
          for (const char* key : pickers)
            if (PtWidget_t* p = PtTestFind(w, key); p && !Blocked(p) && !Ghosted(p))
              PickSwatch(w, key, SwatchOf(PtTestMiddle));
          left = PtTestLeaveUnsaved(w, how);
        }, [&] { open(); return 1; });
        EXPECT_EQ(left, 0);
        std::vector<std::string> wrong;
        Answered(window, [&](PtWidget_t* w) {
          wrong = PtTestCompareFields(w, shown);
          PtTestClick(PtTestFind(w, cancel));
        }, [&] { open(); return 1; });
        EXPECT_EQ(PtTestJoin(wrong), "");
        Menu("SAVE");
        EXPECT_EQ(PtTestBytesDifference(before, PtTestFileBytes(file_.c_str())), "");
      }
    }
    std::vector<PtTestField> typed;
    std::vector<Picked> picked;
    Answered(window, [&](PtWidget_t* w) {
      EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(w)), "");
      PtTestFillOptions options;
      options.choice = choice;
      options.edit_in_middle = pass.edit_in_middle;
      if (prepare) prepare(w, options);
      typed = PtTestFillFields(w, options);
      if (adjust) adjust(w, typed);
      picked.clear();
      for (const char* key : pickers)
        if (PtWidget_t* p = PtTestFind(w, key); p && !Blocked(p) && !Ghosted(p))
          picked.push_back(PickSwatch(w, key, SwatchOf(choice)));
      PtTestClick(PtTestFind(w, apply));
    }, [&] { open(); return 1; });
    ASSERT_FALSE(typed.empty());
    Menu("SAVE");
    const std::string saved = PtTestFileBytes(file_.c_str());
    OpenAgain();
    std::vector<std::string> wrong;
    Answered(window, [&](PtWidget_t* w) {
      wrong = PtTestCompareFields(w, typed);
      for (const std::string& line : ComparePicked(w, picked)) wrong.push_back(line);
      PtTestClick(PtTestFind(w, cancel));
    }, [&] { open(); return 1; });
    EXPECT_EQ(PtTestJoin(wrong), "");
    Menu("SAVE");
    EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(file_.c_str())), "");
  }
  // A click on the axis Y1.
  void ClickAxis() {
    PtTestClickAt(TrendWidget, axis_->area.pos.x + axis_->area.size.w / 2,
                  axis_->area.pos.y + axis_->area.size.h / 2, Ph_BUTTON_SELECT, 1);
  }
  const std::string file_ = root_ / "Formats/Flows";
};

void TypeOver(PtWidget_t* field, const char* text);

// The axis dialog's colour buttons, picked in the colour selector where the colours do not follow
// the track's.
const std::vector<const char*> kAxisColours = {"axis_lines_color", "axis_text_color"};

// The axis dialog from a click on the axis.
TEST_F(ParamDialogSaved, EveryAxisFieldTypedIsAppliedAndOpensAgainTheSame) {
  // A fixed scale takes only a maximum above its minimum: filled alike, one of the two limits is
  // typed again apart from the other.
  auto apart = [](PtWidget_t* w, std::vector<PtTestField>& typed) {
    PtTestField* limit[2] = {};
    for (PtTestField& f : typed)
      if (f.key == "nscale_eumin" || f.key == "nscale_eumax") limit[f.key == "nscale_eumax"] = &f;
    if (!limit[0] || !limit[1]) return;
    const double min = PtGetDouble(PtTestFind(w, "nscale_eumin"), Pt_ARG_NUMERIC_VALUE);
    const double max = PtGetDouble(PtTestFind(w, "nscale_eumax"), Pt_ARG_NUMERIC_VALUE);
    if (max > min) return;
    PtTestField* again = max > 0 ? limit[0] : limit[1];
    PtWidget_t* field = PtTestFind(w, again->key.c_str());
    TypeOver(field, max > 0 || min < 0 ? "0" : "1");
    char shown[64];
    snprintf(shown, sizeof shown, "%.*f", again->decimals,
             PtGetDouble(field, Pt_ARG_NUMERIC_VALUE));
    again->typed = shown;
  };
  for (const PtTestFillPass& pass : PtTestFillPasses())
    TypedSavedAndOpenedAgain("axis_dialog", [&] { ClickAxis(); }, "axis_apply", "axis_cancel", pass,
                             nullptr, apart, kAxisColours);
}

// The axis title takes no letter past the 80 bytes the axis keeps it in (a Cyrillic letter takes
// two): typed longer, it shows what is kept, where it showed more and the axis kept less unseen
// (CurveSmith, reading the trend, showed the title a letter short).
TEST_F(ParamDialogSaved, TheAxisTitleShowsWhatTheAxisKeeps) {
  std::string typed, kept;
  for (int i = 0; i < 45; ++i) typed += "ж";
  for (int i = 0; i < 40; ++i) kept += "ж";
  std::string shown;
  Answered("axis_dialog", [&](PtWidget_t* w) {
    PtWidget_t* title = PtTestFind(w, "axis_title");
    // A generated title: typed once it is not.
    if (PtWidget_t* automatic = PtTestFind(w, "axis_auto_title"); PtTestIsSet(automatic))
      PtTestClickAt(automatic, 6, 10, Ph_BUTTON_SELECT, 1);
    PtTestClick(title);
    PtTestKey(title, 'a', Pk_KM_Ctrl);
    PtTestType(title, typed.c_str());
    shown = PtTestText(title);
    PtTestClick(PtTestFind(w, "axis_apply"));
  }, [&] { ClickAxis(); return 1; });
  EXPECT_EQ(shown, kept);
  EXPECT_EQ(std::string(axis_->title.text), kept);
}

int AnswerBoxes(void* texts, unsigned);

// The axis dialog from a click on the axis, through the axis menu's first item where the
// axis's track has fitted lines.
int ChooseAxisParameters(void*, unsigned) {
  if (PtWidget_t* item = PtTestFind(nullptr, "Параметры оси..."); item && PtTestIsVisible(item))
    PtTestClick(item);
  return Pt_CONTINUE;
}

// The axis dialog of the time axis (its scale's limits are times) from a click on it.
TEST_F(ParamDialogSaved, EveryTimeAxisFieldTypedIsAppliedAndOpensAgainTheSame) {
  auto click = [&] {
    AxisRec* time = nullptr;
    for (AxisRec* a : g_->axes)
      if (a && a->kind != 0 && a->area.size.w > 0 && a->area.size.h > 0) time = a;
    ASSERT_TRUE(time);
    PtTestClickAt(TrendWidget, time->area.pos.x + time->area.size.w / 2,
                  time->area.pos.y + time->area.size.h / 2, Ph_BUTTON_SELECT, 1);
  };
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    std::vector<std::string> told;
    const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, &told);
    TypedSavedAndOpenedAgain("axis_dialog", click, "axis_apply", "axis_cancel", pass, nullptr,
                             nullptr, kAxisColours);
    PtAppRemoveTimer(answer);
    EXPECT_EQ(PtTestJoin(told), "");
  }
}

// The track dialog of the axis's track from the axis dialog's button, applied with both
// dialogs' buttons; opened again the same way and cancelled. Its fitted-line switches and method
// are ghosted on a track without line fitting: they are typed once the tracks have it. The line's
// colour is picked in the colour selector from the line's menu click: transparent, picked at the
// minimum, was dropped and the line kept the colour it had.
TEST_F(ParamDialogSaved, EveryTrackFieldTypedIsAppliedAndOpensAgainTheSame) {
  if (!el_buf) el_buf = static_cast<char*>(calloc(1, EL_BUF_SIZE));  // as start-up makes it
  const unsigned menu = PtAppAddTimer(20, 20, ChooseAxisParameters, nullptr);
  // First, every field of the track dialog changed and its line's colour picked, then the track
  // dialog left by its Cancel, by Escape or by its frame's close and the axis dialog applied: the
  // trend saved keeps every byte, and the track dialog opened again shows what it showed.
  // (The axis dialog applied unchanged once before: a track whose legend is automatic is given
  // the legend made from its point on Apply, where the fixture's file holds another.)
  Answered("axis_dialog", [&](PtWidget_t* w) { PtTestClick(PtTestFind(w, "axis_apply")); },
           [&] { ClickAxis(); return 1; });
  Menu("SAVE");
  const std::string before = PtTestFileBytes(file_.c_str());
  for (PtTestLeaving how : PtTestLeavings) {
    SCOPED_TRACE(PtTestLeavingName(how));
    std::vector<PtTestField> shown;
    int left = 1;
    Answered("axis_dialog", [&](PtWidget_t* w) {
      TrackDialog(w, [&](PtWidget_t* t) {
        shown = PtTestReadFields(t);
        PtTestFillFields(t);
        PickSwatch(t, "trak_line", SwatchOf(PtTestMiddle));
        left = PtTestLeaveUnsaved(t, how);
      });
      PtTestClick(PtTestFind(w, "axis_apply"));
    }, [&] { ClickAxis(); return 1; });
    EXPECT_EQ(left, 0);
    Menu("SAVE");
    EXPECT_EQ(PtTestBytesDifference(before, PtTestFileBytes(file_.c_str())), "");
    std::vector<std::string> wrong;
    Answered("axis_dialog", [&](PtWidget_t* w) {
      TrackDialog(w, [&](PtWidget_t* t) {
        wrong = PtTestCompareFields(t, shown);
        PtTestClick(PtTestFind(t, "trak_cancel"));
      });
      PtTestClick(PtTestFind(w, "axis_cancel"));
    }, [&] { ClickAxis(); return 1; });
    EXPECT_EQ(PtTestJoin(wrong), "");
  }
  for (const bool fitting : {false, true})
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE(std::to_string(fitting) + " " + std::to_string(choice));
    std::vector<Picked> picked;  // the track's line colour
    if (fitting && choice == PtTestMaximum) {
      for (TrakRec* t : g_->tracks)
        if (t && !t->line_fit) {
          t->flags |= TRK_LINE_FIT | TRK_OWN_LINE_FIT;
          t->line_fit = static_cast<LineFitStruct*>(calloc(1, sizeof(LineFitStruct)));
        }
      Menu("SAVE");
      OpenAgain();
    }
    std::vector<PtTestField> typed;
    Answered("axis_dialog", [&](PtWidget_t* w) {
      TrackDialog(w, [&](PtWidget_t* t) {
        EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(t)), "");
        PtTestFillOptions options;
        options.choice = choice;
        options.edit_in_middle = pass.edit_in_middle;
        typed = PtTestFillFields(t, options);
        picked = {PickSwatch(t, "trak_line", SwatchOf(choice))};
        PtTestClick(PtTestFind(t, "trak_apply"));
      });
      PtTestClick(PtTestFind(w, "axis_apply"));
    }, [&] { ClickAxis(); return 1; });
    ASSERT_FALSE(typed.empty());
    Menu("SAVE");
    const std::string saved = PtTestFileBytes(file_.c_str());
    OpenAgain();
    std::vector<std::string> wrong;
    Answered("axis_dialog", [&](PtWidget_t* w) {
      TrackDialog(w, [&](PtWidget_t* t) {
        wrong = PtTestCompareFields(t, typed);
        for (const std::string& line : ComparePicked(t, picked)) wrong.push_back(line);
        PtTestClick(PtTestFind(t, "trak_cancel"));
      });
      PtTestClick(PtTestFind(w, "axis_cancel"));
    }, [&] { ClickAxis(); return 1; });
    EXPECT_EQ(PtTestJoin(wrong), "");
    Menu("SAVE");
    EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(file_.c_str())), "");
  }
  PtAppRemoveTimer(menu);
}

// The span's hours, minutes and seconds typed at the most and the least they take: what they show
// is applied and opens again the same.
TEST_F(ParamDialogSaved, SpanPartsTypedAreAppliedAndOpenAgainTheSame) {
  const std::set<std::string> parts = {"rtrtrv_hours_val", "rtrtrv_min_val", "rtrtrv_sec_val"};
  for (PtTestChoice choice : {PtTestMaximum, PtTestMiddle}) {
    SCOPED_TRACE(choice);
    std::vector<PtTestField> typed;
    std::vector<std::string> shown;
    Answered("rtrv_window", [&](PtWidget_t* w) {
      PtTestFillOptions options;
      options.choice = choice;
      options.skip = [&](PtWidget_t* f) {
        const std::string cls = PtWidgetClassName(PtWidgetClass(f));
        const bool field = cls == "PtNumericFloat" || cls == "PtText" || cls == "PtOnOffButton" ||
                           cls == "PtComboBox";
        return field && !parts.count(ApName(f) ? ApName(f) : "");
      };
      typed = PtTestFillFields(w, options);
      for (const std::string& name : parts)
        shown.push_back(std::to_string(PtGetDouble(PtTestFind(w, name.c_str()), Pt_ARG_NUMERIC_VALUE)));
      PtTestClick(PtTestFind(w, "rtrv_apply"));
    }, [&] { Menu("RTRV"); return 1; });
    std::vector<std::string> again;
    Answered("rtrv_window", [&](PtWidget_t* w) {
      for (const std::string& name : parts)
        again.push_back(std::to_string(PtGetDouble(PtTestFind(w, name.c_str()), Pt_ARG_NUMERIC_VALUE)));
      PtTestClick(PtTestFind(w, "rtrv_cancel"));
    }, [&] { Menu("RTRV"); return 1; });
    EXPECT_EQ(again, shown);
    for (const PtTestField& f : typed)
      if (parts.count(f.key)) EXPECT_LE(std::stod(f.typed), 59) << f.key;
  }
}

// A timer answering every message box shown with its button, the texts kept.
int AnswerBoxes(void* texts, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  if (PtWidget_t* message = PtTestFind(nullptr, "message"); message && PtTestIsVisible(message)) {
    static_cast<std::vector<std::string>*>(texts)->push_back(PtTestText(message));
    PtTestClick(PtTestFind(nullptr, "btn1"));
  }
  return Pt_CONTINUE;
}

// Text typed into a field over what it holds, as the operator does.
void TypeOver(PtWidget_t* field, const char* text) {
  PtTestClick(field);
  PtTestKey(field, 'a', Pk_KM_Ctrl);
  PtTestType(field, text);
  PtTestKey(field, Pk_Tab, 0);
}

// The track's units typed are kept as typed (CP866 in the trend) or refused in words, the dialog
// left open with them: "м³/ч" was saved as other letters and a text past 80 bytes cut, unsaid.
TEST_F(ParamDialog, TrackUnitsTypedAreKeptOrRefusedInWords) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const struct {
    std::string typed;
    int told;  // the text refusing it, 0 taken
  } cases[] = {{"м³/ч", 26110}, {std::string(81, 'm'), 26111}, {"м/ч", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    std::vector<std::string> told;
    const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, &told);
    bool open_after_apply = false;
    EXPECT_EQ(Axis([&](PtWidget_t* w) {
                TrackDialog(w, [&](PtWidget_t* t) {
                  TypeOver(PtTestFind(t, "trak_unit"), c.typed.c_str());
                  PtTestClick(PtTestFind(t, "trak_apply"));
                  open_after_apply = ApGetWidgetPtr(nullptr, "trak_dialog") != nullptr;
                  if (open_after_apply) PtTestClick(PtTestFind(t, "trak_cancel"));
                });
                PtTestClick(PtTestFind(w, "axis_apply"));
              }),
              1);
    PtAppRemoveTimer(answer);
    char message[129] = "";
    if (c.told) QvFormatMsg(message, sizeof message, c.told, c.told == 26111 ? "80" : nullptr);
    EXPECT_EQ(PtTestJoin(told), c.told ? Cp866ToUtf8(message) + "\n" : "");
    EXPECT_EQ(open_after_apply, c.told != 0);
    EXPECT_EQ(Cp866ToUtf8(Trend->fields[track_->slots[0] - 1]->units), c.told ? "m" : c.typed);
  }
}

// Fixed limits typed: the axis is labelled over the range the points are placed on. A range
// narrower than the scale draws (0.0001 a division) was plotted widened under labels still
// reading the limits typed; a maximum not above the minimum is refused in words, the dialog left
// open with it.
TEST_F(ParamDialog, FixedLimitsTypedLabelTheRangeThePointsArePlacedOn) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // As the trend is laid out when opened: Y1 shows its track's own scale.
  set_axis_scaling_info(axis_, track_, g_);
  ASSERT_EQ(axis_->in_use, &track_->dependent);
  const struct {
    const char *min, *max;
    double drawn_max;  // the maximum labelled and drawn to; 0: refused
  } cases[] = {{"0", "0.0005", 0.001}, {"0", "0.25", 0.25}, {"5", "0", 0}, {"5", "5", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.min) + ".." + c.max);
    axis_->in_use->method = 0;
    const ScalingInfo before = *axis_->in_use;
    std::vector<std::string> told;
    const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, &told);
    bool open_after_apply = false;
    std::string kept;
    EXPECT_EQ(Axis([&](PtWidget_t* w) {
                TypeOver(PtTestFind(w, "axis_major_int"), "10");
                TypeOver(PtTestFind(w, "nscale_eumin"), c.min);
                TypeOver(PtTestFind(w, "nscale_eumax"), c.max);
                PtTestClick(PtTestFind(w, "axis_apply"));
                open_after_apply = axis_dial::DialActive && ApGetWidgetPtr(nullptr, "axis_dialog");
                if (!open_after_apply) return;
                kept = NumberToldText(PtGetDouble(PtTestFind(w, "nscale_eumax"), Pt_ARG_NUMERIC_VALUE), -1);
                PtTestClick(PtTestFind(w, "axis_cancel"));
              }),
              1);
    PtAppRemoveTimer(answer);
    const ScalingInfo& s = *axis_->in_use;
    if (!c.drawn_max) {
      char message[200] = "";
      QvFormatMsg(message, sizeof message, 26146, c.max, c.min);
      EXPECT_EQ(PtTestJoin(told), Cp866ToUtf8(message) + "\n");
      EXPECT_TRUE(open_after_apply);
      EXPECT_EQ(kept, c.max);
      EXPECT_EQ(memcmp(&s, &before, sizeof s), 0) << "nothing applied";
      continue;
    }
    EXPECT_EQ(PtTestJoin(told), "");
    EXPECT_FALSE(open_after_apply);
    // The labels run from the user limits, the points over the track's effective ones.
    EXPECT_DOUBLE_EQ(s.user_min, 0);
    EXPECT_DOUBLE_EQ(s.user_max, c.drawn_max);
    EXPECT_DOUBLE_EQ(track_->dependent.eff_min, s.user_min);
    EXPECT_DOUBLE_EQ(track_->dependent.eff_max, s.user_max);
  }
}

// A draw mode typed with a sign without a code names no item: it was passed over
// without a word, the dialog closing as if applied. Told (29580), the dialog left open with it.
TEST_F(ParamDialog, AListChoiceTypedWithASignWithoutACodeIsRefusedInWords) {
  ASSERT_NO_FATAL_FAILURE(Open());
  char message[129] = "";
  QvFormatMsg(message, sizeof message, 29580);
  const int type = track_->draw_mode;
  std::vector<std::string> told;
  const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, &told);
  bool track_open = false;
  Axis([&](PtWidget_t* w) {
    TrackDialog(w, [&](PtWidget_t* t) {
      TypeOver(PtTestFind(t, "trak_type"), "Лин€ия");
      PtTestClick(PtTestFind(t, "trak_apply"));
      track_open = ApGetWidgetPtr(nullptr, "trak_dialog") != nullptr;
      if (track_open) PtTestClick(PtTestFind(t, "trak_cancel"));
    });
    PtTestClick(PtTestFind(w, "axis_cancel"));
  });
  PtAppRemoveTimer(answer);
  EXPECT_EQ(PtTestJoin(told), Cp866ToUtf8(message) + "\n");
  EXPECT_TRUE(track_open);
  EXPECT_EQ(track_->draw_mode, type);
}

// A draw mode or scaling method typed that is no item's whole text (the first letters of one, the
// rest the box offered deleted; one with more after it) is refused in words (26147), the dialog
// left open with it: taken by its first letters it was another item than shown, or dropped
// without a word.
TEST_F(ParamDialog, AListChoiceTypedThatNamesNoItemIsRefusedInWords) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // Typed over what the box shows, the rest of an item it offers deleted.
  const auto type_part = [](PtWidget_t* box, const char* typed) {
    PtTestClick(box);
    PtTestKey(box, 'a', Pk_KM_Ctrl);
    PtTestType(box, typed);
    PtTestKey(box, Pk_Delete, 0);
    PtTestKey(box, Pk_Tab, 0);
  };
  track_->draw_mode = 2;
  axis_->in_use->method = 0;
  const auto told_for = [](const char* typed) {
    char message[256] = "";
    QvFormatMsg(message, sizeof message, 26147, Utf8ToCp866(typed).c_str());
    return Cp866ToUtf8(message) + "\n";
  };
  for (const char* typed : {"Лин", "Линия и", "Точки X"}) {
    SCOPED_TRACE(typed);
    std::vector<std::string> told;
    const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, &told);
    bool track_open = false;
    std::string shown;
    Axis([&](PtWidget_t* w) {
      TrackDialog(w, [&](PtWidget_t* t) {
        type_part(PtTestFind(t, "trak_type"), typed);
        PtTestClick(PtTestFind(t, "trak_apply"));
        track_open = ApGetWidgetPtr(nullptr, "trak_dialog") != nullptr;
        if (!track_open) return;
        shown = PtTestText(PtTestFind(t, "trak_type"));
        PtTestClick(PtTestFind(t, "trak_cancel"));
      });
      PtTestClick(PtTestFind(w, "axis_cancel"));
    });
    PtAppRemoveTimer(answer);
    EXPECT_EQ(PtTestJoin(told), told_for(typed));
    EXPECT_TRUE(track_open);
    EXPECT_EQ(shown, typed);
    EXPECT_EQ(track_->draw_mode, 2);
  }
  std::vector<std::string> told;
  const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, &told);
  bool axis_open = false;
  Axis([&](PtWidget_t* w) {
    type_part(PtTestFind(w, "nscale_method"), "Пределы авто");
    PtTestClick(PtTestFind(w, "axis_apply"));
    axis_open = ApGetWidgetPtr(nullptr, "axis_dialog") != nullptr;
    if (axis_open) PtTestClick(PtTestFind(w, "axis_cancel"));
  });
  PtAppRemoveTimer(answer);
  EXPECT_EQ(PtTestJoin(told), told_for("Пределы авто"));
  EXPECT_TRUE(axis_open);
  EXPECT_EQ(axis_->in_use->method, 0);
}

// A scaling method typed with a sign without a code names no item: the axis dialog closed as
// if applied, the method passed over. Told (29580), the dialog left open with it.
TEST_F(ParamDialog, AScalingMethodTypedWithASignWithoutACodeIsRefusedInWords) {
  ASSERT_NO_FATAL_FAILURE(Open());
  axis_->in_use->method = 0;
  char message[129] = "";
  QvFormatMsg(message, sizeof message, 29580);
  std::vector<std::string> told;
  const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, &told);
  bool open_after_apply = false;
  std::string shown;
  Axis([&](PtWidget_t* w) {
    PtWidget_t* method = PtTestFind(w, "nscale_method");
    ASSERT_FALSE(Ghosted(method));
    TypeOver(method, "Пред€елы авто 1");
    PtTestClick(PtTestFind(w, "axis_apply"));
    open_after_apply = ApGetWidgetPtr(nullptr, "axis_dialog") != nullptr;
    if (!open_after_apply) return;
    shown = PtTestText(method);
    PtTestClick(PtTestFind(w, "axis_cancel"));
  });
  PtAppRemoveTimer(answer);
  EXPECT_EQ(PtTestJoin(told), Cp866ToUtf8(message) + "\n");
  EXPECT_TRUE(open_after_apply);
  EXPECT_EQ(shown, "Пред€елы авто 1");
  EXPECT_EQ(axis_->in_use->method, 0);
}

// A track whose legend and label were typed in CurveSmith, moved to another point or given other
// units in the track dialog and applied: the legend and label name what the track now shows.
// They kept naming the old point (or units).
TEST_F(ParamDialog, ALegendTypedIsMadeAnewForANewPointOrUnits) {
  ASSERT_NO_FATAL_FAILURE(Open());
  TrackDataChangeAllowed = 1;
  List("Flows_trak1.dial", Designation("LEVEL"));
  const struct {
    const char* change;
    std::function<void(PtWidget_t*)> act;  // in the track dialog
    const char* legend;                     // what the legend now names
    const char* label;                      // the point, now LEVEL
  } cases[] = {{"point",
                [this](PtWidget_t* t) {
                  const unsigned pick = Pick(Designation("LEVEL").c_str());
                  PtTestClick(PtTestFind(t, "trak_assign"));
                  PtAppRemoveTimer(pick);
                },
                "LEVEL", "LEVEL"},
               {"units", [](PtWidget_t* t) { TypeOver(PtTestFind(t, "trak_unit"), "км"); }, "км",
                "LEVEL"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    axis_->flags |= AX_AUTO_TITLE;
    track_->flags &= uint8_t(~TRK_AUTO_LEGEND);
    snprintf(track_->legend.text, sizeof track_->legend.text, "Расход котла");
    snprintf(track_->label.text, sizeof track_->label.text, "Расход");
    EXPECT_EQ(Axis([&](PtWidget_t* w) {
                TrackDialog(w, [&](PtWidget_t* t) {
                  c.act(t);
                  PtTestClick(PtTestFind(t, "trak_apply"));
                });
                PtTestClick(PtTestFind(w, "axis_apply"));
              }),
              1);
    const std::string legend = Cp866ToUtf8(track_->legend.text), label = Cp866ToUtf8(track_->label.text);
    EXPECT_NE(legend.find(c.legend), std::string::npos) << legend;
    EXPECT_NE(label.find(c.label), std::string::npos) << label;
  }
}

// The retrieval dialog of the whole trend from the menu. Its start and stop and those of the
// list are times: the harness's letters are no time (Apply refuses them and tells, below), so
// the fill leaves them alone; they follow the span typed. At the maximum the stop is first
// typed late in the last day a field shows, so that the longest span the days take fits
// before it (and the list's stop, a whole interval on, is still a time a field shows). At the minimum the span's parts typed at 0 make a span of 0, which no window holds: the
// seconds are refused and told, and show again the span kept (they showed 0 and the span
// kept its 59 s unseen).
TEST_F(ParamDialogSaved, EveryRetrievalFieldTypedIsAppliedAndOpensAgainTheSame) {
  const std::set<std::string> times = {"rtrtrv_exact_start", "rtrtrv_exact_stop",
                                       "rtrtrv_list_start", "rtrtrv_list_stop"};
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    std::vector<std::string> told;
    const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, &told);
    TypedSavedAndOpenedAgain(
        "rtrv_window", [&] { Menu("RTRV"); }, "rtrv_apply", "rtrv_cancel", pass,
        [&](PtWidget_t* w, PtTestFillOptions& options) {
          if (choice == PtTestMaximum) TypeOver(PtTestFind(w, "rtrtrv_exact_stop"), "31/12/69 23:00:00.000");
          options.skip = [&](PtWidget_t* f) { return times.count(ApName(f) ? ApName(f) : "") > 0; };
        },
        [&](PtWidget_t* w, std::vector<PtTestField>& typed) {
          if (choice != PtTestMinimum) return;
          for (PtTestField& f : typed)
            if (f.key == "rtrtrv_sec_val") {
              f.typed = PtTestText(PtTestFind(w, "rtrtrv_sec_val"));
              EXPECT_NE(f.typed, "0");
            }
        });
    PtAppRemoveTimer(answer);
    EXPECT_EQ(told.size(), choice == PtTestMinimum ? 1u : 0u) << PtTestJoin(told);
  }
}

// The update rate typed in the retrieval dialog as the operator does: 0, the rate a new trend
// keeps as not set, ticks online at the default 250 ms as when the trend is opened, not every
// millisecond (the viewer and its server ran flat out); the trend keeps what was typed, and saved
// and opened again it ticks alike.
TEST_F(ParamDialogSaved, AnUpdateRateOfNoneTicksAtTheDefault) {
  struct Case {
    const char* typed;
    double kept;
    unsigned long period;
  } const cases[] = {{"0", 0, 250}, {"500", 500, 500}, {"0", 0, 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Answered("rtrv_window", [&](PtWidget_t* w) {
      TypeOver(PtTestFind(w, "rtrtrv_rate"), c.typed);
      PtTestClick(PtTestFind(w, "rtrv_apply"));
    }, [&] { Menu("RTRV"); return 1; });
    EXPECT_DOUBLE_EQ(Trend->rtrv.update_rate, c.kept);
    EXPECT_EQ(online_timer_period(), c.period);
    Menu("SAVE");
    OpenAgain();
    EXPECT_DOUBLE_EQ(Trend->rtrv.update_rate, c.kept);
    EXPECT_EQ(online_timer_period(), c.period);
  }
}

// The window's stop typed at the last second a field shows and a span's part typed: the list's
// stop, a whole interval on from the stop, would be past that second, shown as 01/01/70 and
// read back on Apply as 1970. The part is refused and told; the list's stop stays a time shown.
TEST_F(ParamDialogSaved, ASpanWhoseListStopPassesTheLastTimeShownIsTold) {
  std::vector<std::string> told;
  const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, &told);
  std::string list_stop;
  Answered("rtrv_window", [&](PtWidget_t* w) {
    TypeOver(PtTestFind(w, "rtrtrv_exact_stop"), "31/12/69 23:59:59.000");
    // An hours part other than the one shown, so that the field changes whatever the clock.
    PtWidget_t* hours = PtTestFind(w, "rtrtrv_hours_val");
    TypeOver(hours, std::string(PtTestText(hours)) == "1" ? "2" : "1");
    list_stop = PtTestText(PtTestFind(w, "rtrtrv_list_stop"));
    PtTestClick(PtTestFind(w, "rtrv_cancel"));
  }, [&] { Menu("RTRV"); return 1; });
  PtAppRemoveTimer(answer);
  EXPECT_EQ(told.size(), 1u) << PtTestJoin(told);
  EXPECT_NE(list_stop.rfind("01/01/70", 0), 0u) << list_stop;
}

// A time field takes no more than the text of a time; one typed that is no time is told on
// Apply and the dialog stays open with it.
TEST_F(ParamDialogSaved, RetrievalTimesTakeATimeTextAndOneThatIsNoTimeIsTold) {
  std::vector<std::string> told;
  const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, &told);
  bool open_after = false;
  std::vector<PtTestField> typed;
  Answered("rtrv_window", [&](PtWidget_t* w) {
    PtTestFillOptions options;
    options.skip = [&](PtWidget_t* f) {
      const std::string cls = PtWidgetClassName(PtWidgetClass(f));
      const bool field = cls == "PtNumericFloat" || cls == "PtText" || cls == "PtOnOffButton" ||
                         cls == "PtComboBox";
      return field && strcmp(ApName(f) ? ApName(f) : "", "rtrtrv_exact_start") != 0;
    };
    typed = PtTestFillFields(w, options);
    PtTestClick(PtTestFind(w, "rtrv_apply"));
    PtTestWaitUntil([&] { return !told.empty(); }, 5000);
    open_after = RtrvDialActive && PtTestFind(nullptr, "rtrv_window");
    PtTestClick(PtTestFind(w, "rtrv_cancel"));
  }, [&] { Menu("RTRV"); return 1; });
  PtAppRemoveTimer(answer);
  ASSERT_EQ(typed.size(), 1u);
  size_t letters = 0;  // as "31/12/69 23:59:59.000"
  for (unsigned char c : typed[0].typed) letters += (c & 0xC0) != 0x80;
  EXPECT_EQ(letters, 21u) << typed[0].typed;
  EXPECT_EQ(told.size(), 1u);
  EXPECT_TRUE(open_after);
}

// A start typed with its year in four digits: the field shows a year in two, so one it shows
// back as another year (2075 as 75, 1950 as 50) is refused on Apply and told, the dialog
// staying open with it; one it shows back as the same year is taken, and opens again as that
// time.
TEST_F(ParamDialogSaved, AYearTypedInFourDigitsIsTakenOnlyWhereTheFieldShowsIt) {
  const struct {
    const char* typed;
    const char* shown;  // opened again; nullptr: refused, the start kept
  } cases[] = {{"12/03/2075 10:00:00", nullptr},
               {"12/03/1950 10:00:00", nullptr},
               {"12/03/2024 10:00:00", "12/03/24 10:00:00.000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    std::vector<std::string> told;
    const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, &told);
    std::string before;
    bool open_after = false;
    Answered("rtrv_window", [&](PtWidget_t* w) {
      PtWidget_t* start = PtTestFind(w, "rtrtrv_exact_start");
      before = PtTestText(start);
      TypeOver(start, c.typed);
      PtTestClick(PtTestFind(w, "rtrv_apply"));
      if (c.shown) return;
      PtTestWaitUntil([&] { return !told.empty(); }, 5000);
      open_after = RtrvDialActive && PtTestFind(nullptr, "rtrv_window");
      PtTestClick(PtTestFind(w, "rtrv_cancel"));
    }, [&] { Menu("RTRV"); return 1; });
    std::string again;
    Answered("rtrv_window", [&](PtWidget_t* w) {
      again = PtTestText(PtTestFind(w, "rtrtrv_exact_start"));
      PtTestClick(PtTestFind(w, "rtrv_cancel"));
    }, [&] { Menu("RTRV"); return 1; });
    PtAppRemoveTimer(answer);
    if (c.shown) {
      EXPECT_EQ(PtTestJoin(told), "");
      EXPECT_EQ(again, c.shown);
    } else {
      ASSERT_EQ(told.size(), 1u) << PtTestJoin(told);
      EXPECT_NE(told[0].find(c.typed), std::string::npos) << told[0];
      EXPECT_TRUE(open_after);
      EXPECT_EQ(again, before);
    }
  }
}

// The trend of Open with its graph's index made numeric (LEVEL, in cm) where it runs: its
// window from 0 to 100 cm every 10 cm. A trend file opened has the clock as index again (its
// index is set anew from the clock on opening), so the numeric window is applied, and opened
// again, in the trend as it runs; applied unchanged, its bytes stay.
class ParamDialogNumeric : public ParamDialogSaved {
 protected:
  void SetUp() override {
    ParamDialogSaved::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    g_ = Trend->plot->graphs[0];
    Window(0, 100, 10, 0);
    DbndxInfo* index = g_->dbndx[0];
    snprintf(index->name, sizeof index->name, "%s", Designation("LEVEL").c_str());
    index->rec_type = 1;
    index->subindex = 0;
    snprintf(index->units, sizeof index->units, "cm");
    snprintf(index->display_units, sizeof index->display_units, "cm");
  }
  std::string Bytes() const {
    const RtrvParams* r = Trend->plot->graphs[0]->rtrv[0];
    return std::string(reinterpret_cast<const char*>(r), sizeof *r);
  }
};

// The display units typed in the retrieval dialog are kept as typed or refused in words, the
// dialog left open with them: a sign without a code was stored as other letters, unsaid.
TEST_F(ParamDialogNumeric, RetrievalUnitsTypedAreKeptOrRefusedInWords) {
  const struct {
    std::string typed;
    int told;  // the text refusing it, 0 taken
  } cases[] = {{"с€м", 26110}, {std::string(81, 'm'), 26111}, {std::string(30, 'm'), 26111}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    std::vector<std::string> told;
    const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, &told);
    bool open_after_apply = false;
    Answered("rtrv_window", [&](PtWidget_t* w) {
      TypeOver(PtTestFind(w, "nrtrv_units"), c.typed.c_str());
      PtTestClick(PtTestFind(w, "rtrv_apply"));
      open_after_apply = ApGetWidgetPtr(nullptr, "rtrv_window") != nullptr;
      if (open_after_apply) {
        EXPECT_EQ(std::string(PtTestText(PtTestFind(w, "nrtrv_units"))), c.typed);
        PtTestClick(PtTestFind(w, "rtrv_cancel"));
      }
    }, [&] { Menu("RTRV"); return 1; });
    PtAppRemoveTimer(answer);
    char message[129] = "";
    // Too long for the units the window keeps (20 characters).
    QvFormatMsg(message, sizeof message, c.told, c.told == 26111 ? "20" : nullptr);
    EXPECT_EQ(PtTestJoin(told), Cp866ToUtf8(message) + "\n");
    EXPECT_TRUE(open_after_apply);
    EXPECT_STREQ(g_->dbndx[0]->display_units, "cm");
  }
}

// An interval or a span is a difference of two values: in other display units it converts by
// the factor alone. A window of 0 to 100 degC with a 10 degC interval shown in K has an interval
// of 10 K (it showed 283.15) and a span of 100 K, and an interval typed in K is kept as that many
// degC (5 K was kept as -268.15 degC).
TEST_F(ParamDialogNumeric, AnIntervalInOtherUnitsIsADifference) {
  if (access(dovrel::test::BinPath("QvUcServer").c_str(), X_OK) != 0) GTEST_SKIP() << "no units server";
  dovrel::test::WriteFile(tmp_ / "QvUnits.cfg", "group temperature\ndegC 1 0\nK 1 273.15\n");
  units_ = std::make_unique<dovrel::test::Child>(dovrel::test::BinPath("QvUcServer"),
                                                 std::vector<std::string>{tmp_ / "QvUnits.cfg"});
  ASSERT_TRUE(dovrel::test::WaitForName(UC_SERVER_NAME, 10000));
  ASSERT_GT(link_uc_tab(), 0) << PW_err_msg;
  DbndxInfo* index = g_->dbndx[0];
  snprintf(index->units, sizeof index->units, "degC");
  snprintf(index->display_units, sizeof index->display_units, "degC");
  double interval = -1, span = -1, start = -1;
  Answered("rtrv_window", [&](PtWidget_t* w) {
    PtWidget_t* units = PtTestFind(w, "nrtrv_units");
    ASSERT_GT(PtListItemPos(units, "K"), 0);
    PtTestSelect(units, PtListItemPos(units, "K"));
    interval = PtGetDouble(PtTestFind(w, "nrtrv_interval"), Pt_ARG_NUMERIC_VALUE);
    span = PtGetDouble(PtTestFind(w, "nrtrv_span"), Pt_ARG_NUMERIC_VALUE);
    start = PtGetDouble(PtTestFind(w, "nrtrv_exact_start"), Pt_ARG_NUMERIC_VALUE);
    TypeOver(PtTestFind(w, "nrtrv_interval"), "5");
    PtTestClick(PtTestFind(w, "rtrv_apply"));
  }, [&] { Menu("RTRV"); return 1; });
  EXPECT_DOUBLE_EQ(start, 273.15) << "a value takes the offset";
  EXPECT_DOUBLE_EQ(interval, 10);
  EXPECT_DOUBLE_EQ(span, 100);
  EXPECT_DOUBLE_EQ(Trend->plot->graphs[0]->rtrv[0]->interval, 5);
}

// A numeric window's display unit held that the dialog cannot convert into (one no units server
// knows, or of another group) gives way to the list's first, in which the values are: the stop
// of 100 cm was shown as 100 beside the unit held, and a stop typed as 50 of it was kept as
// 50 cm, the unit held stored with it.
TEST_F(ParamDialogNumeric, AHeldUnitTheValuesCannotBeShownInGivesWay) {
  if (access(dovrel::test::BinPath("QvUcServer").c_str(), X_OK) != 0) GTEST_SKIP() << "no units server";
  dovrel::test::WriteFile(tmp_ / "QvUnits.cfg", "group length\ncm 1 0\nm 0.01 0\ngroup mass\nkg 1 0\n");
  units_ = std::make_unique<dovrel::test::Child>(dovrel::test::BinPath("QvUcServer"),
                                                 std::vector<std::string>{tmp_ / "QvUnits.cfg"});
  ASSERT_TRUE(dovrel::test::WaitForName(UC_SERVER_NAME, 10000));
  ASSERT_GT(link_uc_tab(), 0) << PW_err_msg;
  RtrvParams* window = g_->rtrv[0];
  const RtrvParams before = *window;
  ASSERT_DOUBLE_EQ(before.window_stop, 100);
  for (const char* held : {"furlong", "kg"}) {
    SCOPED_TRACE(held);
    *window = before;
    snprintf(g_->dbndx[0]->display_units, sizeof g_->dbndx[0]->display_units, "%s", held);
    std::string text, suffix;
    double stop = -1;
    Answered("rtrv_window", [&](PtWidget_t* w) {
      text = PtTestText(PtTestFind(w, "nrtrv_units"));
      PtWidget_t* field = PtTestFind(w, "nrtrv_exact_stop");
      stop = PtGetDouble(field, Pt_ARG_NUMERIC_VALUE);
      suffix = PtGetString(field, Pt_ARG_NUMERIC_SUFFIX);
      TypeOver(field, "50");
      PtTestClick(PtTestFind(w, "rtrv_apply"));
    }, [&] { Menu("RTRV"); return 1; });
    EXPECT_EQ(text, "cm");
    EXPECT_EQ(suffix, "cm");
    EXPECT_DOUBLE_EQ(stop, 100);
    EXPECT_DOUBLE_EQ(window->window_stop, 50);
    EXPECT_STREQ(g_->dbndx[0]->display_units, "cm");
  }
}

// The retrieval dialog of the numeric window from the menu: its start, stop, list start and
// stop, interval, span and rate are numbers, typed as the others are.
TEST_F(ParamDialogNumeric, EveryRetrievalFieldTypedIsAppliedAndOpensAgainTheSame) {
  ASSERT_FALSE(Trend->plot->graphs[0]->rtrv[0]->flags & 0x01);
  // The span is the stop less the start: its parts follow the start and stop typed (a part typed
  // after them moves the start in turn).
  const std::set<std::string> parts = {"nrtrv_span", "nrtrv_hours_val", "nrtrv_min_val",
                                       "nrtrv_sec_val"};
  // First, every field changed, then the dialog left by its Cancel, by Escape or by its frame's
  // close: the retrieval is as it was, byte for byte, and the dialog opened again shows what it
  // showed.
  for (PtTestLeaving how : PtTestLeavings) {
    SCOPED_TRACE(PtTestLeavingName(how));
    std::vector<std::string> told;
    const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, &told);
    const std::string before = Bytes();
    std::vector<PtTestField> shown;
    int left = 1;
    Answered("rtrv_window", [&](PtWidget_t* w) {
      shown = PtTestReadFields(w);
      PtTestFillOptions options;
      options.skip = [&](PtWidget_t* f) { return parts.count(ApName(f) ? ApName(f) : "") > 0; };
      PtTestFillFields(w, options);
      left = PtTestLeaveUnsaved(w, how);
    }, [&] { Menu("RTRV"); return 1; });
    EXPECT_EQ(left, 0);
    EXPECT_EQ(PtTestBytesDifference(before, Bytes()), "");
    std::vector<std::string> wrong;
    Answered("rtrv_window", [&](PtWidget_t* w) {
      wrong = PtTestCompareFields(w, shown);
      PtTestClick(PtTestFind(w, "rtrv_cancel"));
    }, [&] { Menu("RTRV"); return 1; });
    EXPECT_EQ(PtTestJoin(wrong), "");
    PtAppRemoveTimer(answer);
    EXPECT_EQ(PtTestJoin(told), "");
  }
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE(std::to_string(choice) + (pass.edit_in_middle ? " edited in the middle" : ""));
    std::vector<std::string> told;
    const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, &told);
    std::vector<PtTestField> typed;
    Answered("rtrv_window", [&](PtWidget_t* w) {
      EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(w)), "");
      EXPECT_EQ(PtTestFind(w, "rtrtrv_exact_start"), nullptr);  // the numeric picture
      PtTestFillOptions options;
      options.choice = choice;
      options.edit_in_middle = pass.edit_in_middle;
      options.skip = [&](PtWidget_t* f) { return parts.count(ApName(f) ? ApName(f) : "") > 0; };
      typed = PtTestFillFields(w, options);
      PtTestClick(PtTestFind(w, "rtrv_apply"));
    }, [&] { Menu("RTRV"); return 1; });
    EXPECT_FALSE(typed.empty());
    const std::string applied = Bytes();
    std::vector<std::string> wrong;
    Answered("rtrv_window", [&](PtWidget_t* w) {
      wrong = PtTestCompareFields(w, typed);
      PtTestClick(PtTestFind(w, "rtrv_apply"));
    }, [&] { Menu("RTRV"); return 1; });
    EXPECT_EQ(PtTestJoin(wrong), "");
    EXPECT_EQ(PtTestBytesDifference(applied, Bytes()), "");
    PtAppRemoveTimer(answer);
    EXPECT_EQ(PtTestJoin(told), "");
  }
  // The span's parts typed alone (the start follows them): applied, they open again the same.
  for (PtTestChoice choice : {PtTestMaximum, PtTestMiddle}) {
    SCOPED_TRACE("parts " + std::to_string(choice));
    std::vector<std::string> told;
    const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, &told);
    std::vector<PtTestField> typed;
    Answered("rtrv_window", [&](PtWidget_t* w) {
      PtTestFillOptions options;
      options.choice = choice;
      options.skip = [&](PtWidget_t* f) {
        const std::string cls = PtWidgetClassName(PtWidgetClass(f));
        const bool field = cls == "PtNumericFloat" || cls == "PtText" || cls == "PtOnOffButton" ||
                           cls == "PtComboBox";
        return field && !parts.count(ApName(f) ? ApName(f) : "");
      };
      typed = PtTestFillFields(w, options);
      PtTestClick(PtTestFind(w, "rtrv_apply"));
    }, [&] { Menu("RTRV"); return 1; });
    EXPECT_EQ(typed.size(), parts.size());
    std::vector<std::string> wrong;
    Answered("rtrv_window", [&](PtWidget_t* w) {
      wrong = PtTestCompareFields(w, typed);
      PtTestClick(PtTestFind(w, "rtrv_cancel"));
    }, [&] { Menu("RTRV"); return 1; });
    EXPECT_EQ(PtTestJoin(wrong), "");
    PtAppRemoveTimer(answer);
    EXPECT_EQ(PtTestJoin(told), "");
  }
}

// A trend saved by CurveSmith, run from CurveSmith's test on its file (DOVREL_CROSS_TREND) with
// what was typed into its dialogs (DOVREL_CROSS_TYPED, a field a line: key, kind, text, decimals
// by tabs): opened from the menu, the axis, track and retrieval dialogs show what was typed into
// every field of the same name (the first track's "trak1_" fields are the track dialog's
// "trak_"), and the trend saved unchanged keeps the file's bytes. The colours picked there (kind
// "colour": the colour, and for the decimals what shows it) show in the pickers of the same name.
// How many fields were compared is written beside the typed ones, for CurveSmith's test to see
// that they were.
TEST_F(ParamDialogSaved, ATrendSavedByCurveSmith) {
  const char* from = getenv("DOVREL_CROSS_TREND");
  const char* typed_file = getenv("DOVREL_CROSS_TYPED");
  if (!from || !typed_file) GTEST_SKIP() << "run by CurveSmith's test on a trend it saved";
  if (!el_buf) el_buf = static_cast<char*>(calloc(1, EL_BUF_SIZE));  // as start-up makes it
  std::vector<PtTestField> typed;
  std::vector<Picked> picked;  // the colours picked in CurveSmith
  std::stringstream in(dovrel::test::ReadFile(typed_file));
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
    if (parts.size() != 4 || parts[0].find('#') != std::string::npos || parts[0] == "trak1_unit")
      continue;
    if (parts[0].rfind("trak", 0) == 0 && parts[0].size() > 5 && isdigit(parts[0][4])) {
      if (parts[0].compare(0, 6, "trak1_") != 0) continue;
      parts[0] = "trak_" + parts[0].substr(6);
    }
    // The fields of another name here: the page's update rate is the trend's, which the
    // retrieval dialog shows.
    if (parts[0] == "trak_legend_on") parts[0] = "trak_legend_toggle";
    if (parts[0] == "ppage_update_rate") parts[0] = "rtrtrv_rate";
    if (parts[1] == "colour") {  // a colour picked: the colour, and what shows it for decimals
      picked.push_back({parts[0], std::stol(parts[3]), std::stol(parts[2])});
      continue;
    }
    typed.push_back({parts[0], parts[1], parts[2], std::stoi(parts[3])});
  }
  const std::string bytes = PtTestFileBytes(from);
  ASSERT_FALSE(bytes.empty());
  dovrel::test::WriteFile(file_, bytes);
  // A trend opened from the menu is shown in the window already open, which keeps its place,
  // size and page: the window is that of the trend, as the trend started on makes it.
  const uint8_t* plot = reinterpret_cast<const uint8_t*>(bytes.data()) + TREND_FILE_HEADER_SIZE +
                        TREND_REC_SIZE;
  ASSERT_GT(bytes.size(), size_t(TREND_FILE_HEADER_SIZE + TREND_REC_SIZE + PLOT_REC_SIZE));
  PlotRec* p = Trend->plot;
  p->x = static_cast<int16_t>(LeGetU16(plot + 4));
  p->y = static_cast<int16_t>(LeGetU16(plot + 6));
  p->width = LeGetU16(plot + 8);
  p->height = LeGetU16(plot + 10);
  p->page = PhArea_t{{static_cast<short>(LeGetU16(plot + 12)), static_cast<short>(LeGetU16(plot + 14))},
                     {LeGetU16(plot + 16), LeGetU16(plot + 18)}};
  OpenAgain();
  // The axis dialog of the first track's axis, whichever was typed.
  ASSERT_TRUE(g_->tracks[0] && g_->tracks[0]->axis > 0);
  axis_ = g_->axes[g_->tracks[0]->axis - 1];
  auto shared = [&](PtWidget_t* w) {
    std::vector<PtTestField> in_window;
    for (const PtTestField& f : typed)
      if (PtTestFind(w, f.key.c_str())) in_window.push_back(f);
    return in_window;
  };
  std::vector<std::string> wrong;
  size_t compared = 0;
  auto compare = [&](PtWidget_t* w) {
    const std::vector<PtTestField> in_window = shared(w);
    std::vector<Picked> picked_here;
    for (const Picked& p : picked)
      if (PtTestFind(w, p.key.c_str())) picked_here.push_back(p);
    compared += in_window.size() + picked_here.size();
    for (const std::string& line : PtTestCompareFields(w, in_window)) wrong.push_back(line);
    for (const std::string& line : ComparePicked(w, picked_here)) wrong.push_back(line);
  };
  const unsigned menu = PtAppAddTimer(20, 20, ChooseAxisParameters, nullptr);
  Answered("axis_dialog", [&](PtWidget_t* w) {
    compare(w);
    TrackDialog(w, [&](PtWidget_t* t) {
      compare(t);
      PtTestClick(PtTestFind(t, "trak_cancel"));
    });
    PtTestClick(PtTestFind(w, "axis_cancel"));
  }, [&] {
    // Within the window however long the axis of the trend typed.
    PtTestClickAt(TrendWidget, axis_->area.pos.x + axis_->area.size.w / 2,
                  axis_->area.pos.y + std::min(axis_->area.size.h / 2, 100), Ph_BUTTON_SELECT, 1);
    return 1;
  });
  PtAppRemoveTimer(menu);
  // Cancelled, the retrieval dialog leaves every window's update rate as the file holds it.
  Answered("rtrv_window", [&](PtWidget_t* w) {
    compare(w);
    PtTestClick(PtTestFind(w, "rtrv_cancel"));
  }, [&] { Menu("RTRV"); return 1; });
  EXPECT_EQ(PtTestJoin(wrong), "");
  Menu("SAVE");
  // The plot keeps the code of the last click's hit (its 199th byte), here that of the menu's.
  std::string expected = bytes;
  expected[TREND_FILE_HEADER_SIZE + TREND_REC_SIZE + 198] = static_cast<char>(Trend->plot->last_hit);
  // Saved unchanged, the trend keeps its file's bytes but for what each program lays out and reads
  // for itself (trend_file_bytes.h).
  EXPECT_EQ(PtTestBytesDifference(trend_file_bytes::Kept(expected),
                                  trend_file_bytes::Kept(PtTestFileBytes(file_.c_str()))),
            "");
  dovrel::test::WriteFile(std::string(typed_file) + ".compared", std::to_string(compared));
}

// A trend whose axis and track fields are typed in CurveWatch's dialogs and saved from its menu is
// read by CurveSmith as typed: CurveSmith's own test, run on the file, opens it from CurveSmith's
// menu, finds in its track and axis format dialogs every field they share with CurveWatch's
// showing what was typed, and saves it unchanged keeping every byte but those of the layout in
// its own window and of the data CurveWatch read, which CurveSmith does not read
// (trend_file_bytes.h says which and why).
TEST_F(ParamDialogSaved, ATrendSavedIsReadTheSameByCurveSmith) {
  if (!el_buf) el_buf = static_cast<char*>(calloc(1, EL_BUF_SIZE));  // as start-up makes it
  std::string lines;
  auto keep = [&](PtWidget_t* w) {
    PtTestFillOptions options;
    options.choice = PtTestMiddle;
    for (const PtTestField& f : PtTestFillFields(w, options))
      lines += f.key + "\t" + f.kind + "\t" + f.typed + "\t" + std::to_string(f.decimals) + "\n";
    // The colours picked where the fill left them free: the colour, and what shows it for the
    // decimals.
    for (const char* key : {"trak_line", "axis_lines_color", "axis_text_color"})
      if (PtWidget_t* c = PtTestFind(w, key); c && !Blocked(c) && !Ghosted(c)) {
        const Picked p = PickSwatch(w, key, SwatchOf(PtTestMiddle));
        lines += p.key + "\tcolour\t" + std::to_string(p.colour) + "\t" + std::to_string(p.resource) + "\n";
      }
  };
  const unsigned menu = PtAppAddTimer(20, 20, ChooseAxisParameters, nullptr);
  Answered("axis_dialog", [&](PtWidget_t* w) {
    TrackDialog(w, [&](PtWidget_t* t) {
      keep(t);
      PtTestClick(PtTestFind(t, "trak_apply"));
    });
    keep(w);
    PtTestClick(PtTestFind(w, "axis_apply"));
  }, [&] { ClickAxis(); return 1; });
  PtAppRemoveTimer(menu);
  Menu("SAVE");
  const std::string typed = root_ / "typed";
  dovrel::test::WriteFile(typed, lines);
  dovrel::test::Child smith(std::string(DOVREL_BIN_DIR) + "/../tests/curvesmith_core_curvesmith_test",
                            {"--gtest_filter=CurveSmithMenu.ATrendSavedByCurveWatch"},
                            {"DOVREL_CROSS_TREND=" + file_, "DOVREL_CROSS_TYPED=" + typed});
  EXPECT_EQ(smith.Wait(60000), 0);
  // The fields CurveSmith's dialogs share with those typed were compared.
  EXPECT_GT(std::atoi(dovrel::test::ReadFile(typed + ".compared").c_str()), 0);
}

}  // namespace
}  // namespace drivers_test
