// The trend format and axis format dialogs against the real server, driven offscreen: the
// TREND item and a click on an axis open them, their controls change the trend (the trend
// format at once, the axis format through its copy on Apply), and the window is redrawn.
#include "trend/builder/tests/curvesmith_fixture.h"

#include "client/msgtext.h"
#include "toolkit/qvmenu.h"
#include "toolkit/qvtime.h"
#include "suite/dvlcolorsel.h"
#include "trend/builder/formats.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendlayout.h"

namespace drivers_test {
namespace {

// Acts once on the window that holds a widget showing text, when it shows.
struct Answer {
  std::string text;
  std::function<void(PtWidget_t*)> act;
  bool done = false;
};
Answer* gAnswer = nullptr;
int AnswerTick(void*, unsigned) {
  if (!gAnswer || gAnswer->done) return Pt_CONTINUE;
  PtWidget_t* w = PtTestFind(nullptr, gAnswer->text.c_str());
  if (!w || !PtTestIsVisible(w)) return Pt_CONTINUE;
  gAnswer->done = true;
  PtTestWait(30);
  gAnswer->act(PtGetWindow(w));
  return Pt_CONTINUE;
}
void Answering(const std::string& text, std::function<void(PtWidget_t*)> act,
               const std::function<void()>& body) {
  Answer answer{text, std::move(act)};
  gAnswer = &answer;
  const unsigned timer = PtAppAddTimer(20, 20, AnswerTick, nullptr);
  body();
  PtAppRemoveTimer(timer);
  gAnswer = nullptr;
  EXPECT_TRUE(answer.done) << text;
}

// The colour dialog answered with palette entry 9 (a double click applies it).
void ChooseColour(PtWidget_t* dialog) {
  for (PtWidget_t* w = PtWidgetFamily(dialog, nullptr); w; w = PtWidgetFamily(dialog, w)) {
    intptr_t len = 0;
    const void* data = PtGetData(w, Pt_ARG_USER_DATA, &len);
    int n = 0;
    if (PtWidgetClass(w) != PtRect || !data || len != sizeof n) continue;
    memcpy(&n, data, sizeof n);
    if (n == 9) {
      PtTestClickAt(w, 4, 4, Ph_BUTTON_SELECT, 2);
      return;
    }
  }
  ADD_FAILURE() << "no palette entry 9";
}

// A button's label: its message without the accelerator mark.
std::string Label(int number) {
  std::string text = Shown(number);
  if (size_t amp = text.find('&'); amp != std::string::npos) text.erase(amp, 1);
  return text;
}

bool Blocked(PtWidget_t* w) { return PtWidgetFlags(w) & Pt_BLOCKED; }
bool On(PtWidget_t* w) { return PtGetLong(w, Pt_ARG_ONOFF_STATE) != 0; }
// An on/off switch flipped by a click on its mark.
void Toggle(PtWidget_t* w) { PtTestClickAt(w, 6, 10, Ph_BUTTON_SELECT, 1); }

class FormatsTest : public CurveSmithTest {
 protected:
  void SetUp() override {
    CurveSmithTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(WriteBoiler(root_ / "Formats/Boiler"));
    ASSERT_EQ(Init({"-f", "Boiler"}), 0) << PW_err_msg;
    ASSERT_TRUE(open_trend_window());
    g_ = Gr_ptr;
    ASSERT_TRUE(g_ && g_->tracks[0]);
    // The page as the window shows it after a first layout.
    set_plot_areas(Plt_ptr);
    trend_draw(TrendWidget, nullptr, 0, 0);
  }
  void TearDown() override {
    for (PtWidget** w : {&AxisFormatWindow, &TrendFormatWindow}) {
      if (*w) PtDestroyWidget(*w);
      *w = nullptr;
    }
    CurveSmithTest::TearDown();
  }
  PtWidget_t* T(const char* name) { return PtTestFind(TrendFormatWindow, name); }
  PtWidget_t* A(const char* name) { return PtTestFind(AxisFormatWindow, name); }
  // Fires a numeric field's change as the operator's typing would.
  static void Numeric(PtWidget_t* w, long value) {
    PtNumericIntegerCallback_t cb{value};
    PtCallbackInfo_t info{};
    info.reason = Pt_CB_NUMERIC_CHANGED;
    info.reason_subtype = Pt_NUMERIC_CHANGED;
    info.cbdata = &cb;
    PtInvokeCallbackList(w, Pt_CB_NUMERIC_CHANGED, &info);
  }
  void OpenTrendFormat() {
    trend_menu_action("TREND");
    ASSERT_TRUE(TrendFormatWindow);
  }
  // The axis buttons enabled exactly for the axes the layout has.
  void ExpectAxisButtons() {
    const char* names[GRAPH_AXES] = {"axis_x1", "axis_x2", "axis_y1", "axis_y2", "axis_y3",
                                     "axis_y4", "axis_y5", "axis_y6", "axis_y7", "axis_y8"};
    for (int k = 0; k < GRAPH_AXES; ++k) {
      const bool has = g_->axes[k] && ActiveAxis[g_->orientation][g_->format][k];
      EXPECT_EQ(!Blocked(T(names[k])), has) << names[k] << " format " << int(g_->format);
      if (g_->axes[k]) {
        EXPECT_EQ((g_->axes[k]->flags & AX_ACTIVE) != 0, ActiveAxis[g_->orientation][g_->format][k]) << k;
      }
    }
  }

  GraphRec* g_ = nullptr;
};

// The graph's name in the dialogs' titles comes from text 26009 with the graph's number; a
// text with other conversions than the one number is never a printf format.
TEST_F(FormatsTest, AGraphsNameFromAnyText) {
  const std::string messages = mvr_ + "/default/GUIMessages";
  const std::string kept = ts::ReadFile(messages);
  struct Case {
    const char* text;  // CP866
    const char* shown;
  } cases[] = {
      {"graph %d", "graph 2"},
      {"graph %s%s%s%s%s%s%s%s", "graph 2"},
      {"%n%n graph %x %d", "graph"},
  };
  GraphRec graph{};
  graph.number = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ts::WriteFile(messages, "26009,00000000," + std::string(c.text) + "\n");
    ASSERT_GT(LoadMsgFile(nullptr), 0);
    GetMsgReset();
    char utf8[128];
    graph_title_text(&graph, utf8, sizeof utf8);
    EXPECT_NE(std::string(utf8).find(c.shown), std::string::npos) << utf8;
  }
  ts::WriteFile(messages, kept);
  LoadMsgFile(nullptr);
  GetMsgReset();
}

TEST_F(FormatsTest, TrendFormatSplitScrollAndWindow) {
  ASSERT_NO_FATAL_FAILURE(OpenTrendFormat());
  EXPECT_TRUE(Blocked(TrendWindow));
  EXPECT_FALSE(open_trend_format_dialog(TrendWindow)) << "one at a time";
  EXPECT_NE(std::string(PtTestText(TrendFormatWindow)).find(" : "), std::string::npos);
  // A single graph: no half 1, no LOT style.
  EXPECT_TRUE(PtTestIsSet(T("graph_format_single")));
  EXPECT_TRUE(Blocked(T("graph_lot_type")));
  EXPECT_TRUE(Blocked(T("graph_xyplot2")));
  EXPECT_EQ(PtTestText(T("graph_indepen_data2")), Shown(25012));
  ExpectAxisButtons();
  // Split: the axes follow the layout table, the half-1 controls come alive.
  PtTestClick(T("graph_format_hsplit"));
  EXPECT_EQ(g_->format, 1);
  ExpectAxisButtons();
  EXPECT_FALSE(Blocked(T("graph_lot_type")));
  EXPECT_FALSE(Blocked(T("graph_xyplot2")));
  Toggle(T("graph_lot_type"));
  EXPECT_TRUE(g_->options & GR_SEPARATE_WINDOWS);
  // Back to single clears the LOT style at once.
  PtTestClick(T("graph_format_single"));
  EXPECT_EQ(g_->format, 0);
  EXPECT_FALSE(g_->options & GR_SEPARATE_WINDOWS);
  EXPECT_TRUE(Blocked(T("graph_lot_type")));
  EXPECT_TRUE(Blocked(T("graph_xyplot2")));
  ExpectAxisButtons();
  // Scrolling up makes the graph and its tracks vertical; left makes them horizontal again.
  PtTestClick(T("graph_scroll_up"));
  EXPECT_EQ(g_->orientation, 1);
  EXPECT_EQ(g_->tracks[0]->orientation, 1);
  EXPECT_EQ(g_->tracks[0]->scroll, 2);
  PtTestClick(T("graph_scroll_left"));
  EXPECT_EQ(g_->orientation, 0);
  EXPECT_EQ(g_->tracks[0]->scroll, 0);
  // Window size: 0 is ignored; the flags go into plot and graph alike.
  struct Size {
    long value;
    uint16_t want;
  } sizes[] = {{0, Plt_ptr->width}, {700, 700}};
  for (const Size& s : sizes) {
    Numeric(T("graph_width"), s.value);
    EXPECT_EQ(Plt_ptr->width, s.want) << s.value;
  }
  Numeric(T("graph_height"), 420);
  EXPECT_EQ(Plt_ptr->height, 420);
  const bool moveable = Plt_ptr->flags & 0x02;
  Toggle(T("graph_moveable"));
  EXPECT_EQ((Plt_ptr->flags & 0x02) != 0, !moveable);
  EXPECT_EQ((g_->flags & 0x02) != 0, !moveable);
  // Apply: the page takes the size, the window the page and its menu bar, and the page is laid
  // out for it.
  PtTestClick(T("format_apply"));
  EXPECT_FALSE(TrendFormatWindow);
  EXPECT_FALSE(Blocked(TrendWindow));
  PhArea_t area{};
  PtWidgetArea(TrendWindow, &area);
  EXPECT_EQ(area.size.w, 700);
  EXPECT_EQ(area.size.h, 420 + TREND_MENU_BAR_HEIGHT);
  EXPECT_EQ(Plt_ptr->page.size.w, 700);
  EXPECT_EQ(Plt_ptr->page.size.h, 420);
  EXPECT_EQ(Plt_ptr->height, 420);
}

TEST_F(FormatsTest, TrendFormatColoursAndDescription) {
  ASSERT_NO_FATAL_FAILURE(OpenTrendFormat());
  const uint32_t chosen = static_cast<uint32_t>(RGB_Index2RGB(9));
  ASSERT_NE(g_->data_background, chosen);
  Answering(Shown(29987), ChooseColour, [&] { PtTestClick(T("graph_fill_color")); });
  EXPECT_EQ(g_->data_background, chosen);
  EXPECT_EQ(static_cast<uint32_t>(PtGetLong(T("graph_fill_color"), Pt_ARG_FILL_COLOR)), chosen);
  PtTestType(T("graph_desc_text"), "Котёл");
  EXPECT_STREQ(g_->title.text, "Котёл");
  // Cancel puts the trend back as the dialog found it (the graph read back anew); the window
  // shows the fill chosen once it is applied.
  PtTestClick(T("format_cancel"));
  EXPECT_FALSE(TrendFormatWindow);
  EXPECT_FALSE(Blocked(TrendWindow));
  g_ = Gr_ptr;
  ASSERT_TRUE(g_);
  EXPECT_NE(g_->data_background, chosen);
  EXPECT_STRNE(g_->title.text, "Котёл");
  const PhArea_t& d = g_->data[0];
  const int x = d.pos.x + d.size.w * 3 / 10, y = d.pos.y + d.size.h * 7 / 20;
  EXPECT_NE(PtTestPixel(TrendWidget, x, y), chosen);
  ASSERT_NO_FATAL_FAILURE(OpenTrendFormat());
  Answering(Shown(29987), ChooseColour, [&] { PtTestClick(T("graph_fill_color")); });
  PtTestClick(T("format_apply"));
  EXPECT_EQ(PtTestPixel(TrendWidget, x, y), chosen);
}

// A Cyrillic letter takes two bytes in a widget: a text longer than the trend's 80 bytes is cut
// between letters, never inside one (half a letter shows as a broken character).
TEST_F(FormatsTest, LongTextsAreCutBetweenLetters) {
  std::string typed = "a", kept = "a";
  for (int i = 0; i < 45; ++i) typed += "ж";
  for (int i = 0; i < 39; ++i) kept += "ж";
  ASSERT_NO_FATAL_FAILURE(OpenTrendFormat());
  PtSetResource(T("graph_desc_text"), Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(T("graph_desc_text"), typed.c_str());
  EXPECT_EQ(std::string(g_->title.text), kept);
  PtTestClick(T("axis_y1"));
  ASSERT_TRUE(AxisFormatWindow);
  if (On(A("axis_auto_title"))) Toggle(A("axis_auto_title"));
  PtSetResource(A("axis_title"), Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(A("axis_title"), typed.c_str());
  EXPECT_EQ(std::string(Aedit.title), kept);
}

TEST_F(FormatsTest, IndependentPointOfAHalf) {
  ASSERT_NO_FATAL_FAILURE(OpenTrendFormat());
  PtWidget_t* xy = T("graph_xyplot1");
  PtWidget_t* point = T("graph_indepen_data1");
  EXPECT_TRUE(Blocked(point)) << "the clock while the half plots against time";
  Toggle(xy);
  EXPECT_EQ(g_->xy[0], 1);
  EXPECT_FALSE(Blocked(point));
  // Reset in the point chooser unassigns the half's point.
  Answering(Label(25203), [](PtWidget_t* w) { PtTestClick(PtTestFind(w, Label(25203).c_str())); },
            [&] { EXPECT_EQ(assign_indepen_data(1, point), -2); });
  EXPECT_EQ(g_->slots[0][1], 0);
  EXPECT_STREQ(g_->legend[0].text, "");
  // X/Y off: the clock is the independent point again, with its legend.
  Toggle(xy);
  EXPECT_EQ(g_->xy[0], 0);
  const int slot = g_->slots[0][1];
  ASSERT_GT(slot, 0);
  ASSERT_TRUE(Trend->dbinfos[slot - 1]);
  EXPECT_EQ(Trend->dbinfos[slot - 1]->rec_type, 5);
  EXPECT_STRNE(g_->legend[0].text, "");
  EXPECT_TRUE(Blocked(point));
  // The menu's unassign item (mode 0) frees it.
  const int used = Trend->used;
  EXPECT_EQ(assign_indepen_data(0, point), 1);
  EXPECT_EQ(g_->slots[0][1], 0);
  EXPECT_EQ(Trend->used, used - 1);
}

TEST_F(FormatsTest, AxisFormatFromTheTrendFormat) {
  ASSERT_NO_FATAL_FAILURE(OpenTrendFormat());
  AxisRec* y1 = g_->axes[2];
  AxisRec* x1 = g_->axes[0];
  ASSERT_TRUE(y1 && x1);
  y1->flags |= AX_TRACK_COLOURS | AX_COMMON;
  y1->flags &= static_cast<uint8_t>(~AX_GRID);
  x1->flags |= AX_TRACK_COLOURS | AX_COMMON;
  PtTestClick(T("axis_y1"));
  ASSERT_TRUE(AxisFormatWindow);
  EXPECT_EQ(Axis_ndx, 2);
  EXPECT_TRUE(Blocked(TrendFormatWindow));
  EXPECT_NE(std::string(PtTestText(AxisFormatWindow)).find(Shown(26072)), std::string::npos);
  // Y1: its track's colour is offered and shown; no grid, so no grid type.
  EXPECT_FALSE(Blocked(A("axis_colors_auto")));
  EXPECT_TRUE(On(A("axis_colors_auto")));
  EXPECT_TRUE(Blocked(A("axis_lines_color")));
  EXPECT_EQ(static_cast<uint32_t>(PtGetLong(A("axis_lines_color"), Pt_ARG_FILL_COLOR)),
            g_->tracks[0]->colour);
  EXPECT_TRUE(On(A("axis_common")));
  EXPECT_TRUE(Blocked(A("axis_grid_type")));
  Toggle(A("axis_active"));
  EXPECT_FALSE(Aedit.flags & 0x01);
  Numeric(A("axis_major_int"), 7);
  EXPECT_EQ(Aedit.major, 7);
  // X1 chosen while the dialog is open: retitled with the graph, the other axis shown, Y1
  // untouched.
  // (The trend format window is blocked meanwhile: its button's callback runs as the program
  // would run it.)
  axis_format_set_index(T("axis_x1"), nullptr, nullptr);
  EXPECT_EQ(Axis_ndx, 0);
  EXPECT_NE(std::string(PtTestText(AxisFormatWindow)).find(Shown(26070)), std::string::npos);
  EXPECT_TRUE(y1->flags & AX_ACTIVE);
  EXPECT_EQ(y1->major, 5);
  // X1: never its track's colour, never common scaling.
  EXPECT_TRUE(Blocked(A("axis_colors_auto")));
  EXPECT_FALSE(On(A("axis_colors_auto")));
  EXPECT_FALSE(On(A("axis_common")));
  EXPECT_FALSE(Aedit.flags & (0x10 | 0x20));
  // Its generated title names the clock as the trend format dialog does (in UTF-8).
  EXPECT_EQ(std::string(PtTestText(A("axis_title"))), std::string(PtTestText(T("graph_indepen_data1"))));
  // The time axis's method is fixed by the engine.
  EXPECT_TRUE(Aedit.scaling.flags & SCL_TIME);
  PtWidget_t* pane = A("axis_scaling_info");
  PtWidget_t* method = find_scaling_widget(pane, SCALE_W_METHOD);
  ASSERT_TRUE(method);
  ASSERT_TRUE(x1->in_use->flags & SCL_HALF_LINKED);
  EXPECT_TRUE(Blocked(method));
  // Apply writes X1 back and redraws.
  PtTestClick(A("axis_apply"));
  EXPECT_FALSE(AxisFormatWindow);
  EXPECT_FALSE(Blocked(TrendFormatWindow));
  EXPECT_FALSE(x1->flags & AX_TRACK_COLOURS);
  EXPECT_FALSE(x1->flags & AX_COMMON);
}

// The pop-up menu opens where the menu button is released, each time.
TEST_F(FormatsTest, ThePopupMenuOpensAtThePointer) {
  char list[] = "New|NEW;Open|OPEN";
  PtWidget_t* menu = QvCreateMenu(TrendWindow, list, nullptr, 0, nullptr, nullptr, 1, TrendWindow);
  ASSERT_TRUE(menu);
  for (const PhPoint_t at : {PhPoint_t{300, 200}, PhPoint_t{120, 60}}) {
    PhPointerEvent_t pe{};
    pe.buttons = Ph_BUTTON_MENU;
    pe.abs = at;
    PhEvent_t ev{};
    ev.type = Ph_EV_BUT_RELEASE;
    ev.subtype = Ph_EV_RELEASE_REAL;
    ev.data = &pe;
    PtCallbackInfo_t info{};
    info.event = &ev;
    trend_menu_button_cb(TrendWidget, menu, &info);
    PtTestWait(10);
    PhPoint_t pos{};
    ASSERT_EQ(PtWidgetOffset(menu, &pos), 0);
    EXPECT_EQ(pos.x, at.x);
    EXPECT_EQ(pos.y, at.y);
    PtUnrealizeWidget(menu);
  }
  PtDestroyWidget(menu);
}

TEST_F(FormatsTest, AxisClickGridAndGeneratedTitle) {
  AxisRec* y1 = g_->axes[2];
  ASSERT_TRUE(y1 && y1->area.size.w > 0);
  const int x = y1->area.pos.x + y1->area.size.w / 2, y = y1->area.pos.y + y1->area.size.h / 2;
  // The menu button never opens it, nor the press alone; the release of another does.
  PtTestClickAt(TrendWidget, x, y, Ph_BUTTON_MENU, 1);
  if (TrendPopupMenu) PtUnrealizeWidget(TrendPopupMenu);
  EXPECT_FALSE(AxisFormatWindow);
  PtTestPress(TrendWidget, x, y, Ph_BUTTON_SELECT);
  EXPECT_FALSE(AxisFormatWindow);
  PtTestRelease(TrendWidget, x, y, Ph_BUTTON_SELECT);
  ASSERT_TRUE(AxisFormatWindow);
  EXPECT_EQ(Axis_ndx, 2);
  EXPECT_TRUE(Blocked(TrendWindow));
  // With a grid the grid type can be chosen.
  y1->flags |= AX_GRID;
  Aedit.flags |= 0x02;
  update_axis_format_widgets(4);
  PtWidget_t* grid = A("axis_grid_type");
  EXPECT_FALSE(Blocked(grid));
  PtTestSelect(grid, 2);
  EXPECT_EQ(Aedit.grid_type, 1);
  // Typed title, then generated: Apply writes the generated one, the typed one stays in the copy.
  if (On(A("axis_auto_title"))) Toggle(A("axis_auto_title"));
  EXPECT_FALSE(Blocked(A("axis_title")));
  PtTestType(A("axis_title"), "Расход");
  EXPECT_STREQ(Aedit.title + strlen(Aedit.title) - strlen("Расход"), "Расход");
  Toggle(A("axis_auto_title"));
  EXPECT_TRUE(Blocked(A("axis_title")));
  const std::string linear = Aedit.shown_title;
  EXPECT_NE(linear.find("FLOW"), std::string::npos) << linear;
  // A scale type chosen in the scaling picture retitles the axis.
  PtWidget_t* type = find_scaling_widget(A("axis_scaling_info"), SCALE_W_TYPE);
  ASSERT_TRUE(type);
  PtTestSelect(type, 2);
  EXPECT_EQ(Aedit.scaling.type, 1);
  const std::string generated = Aedit.shown_title;
  EXPECT_NE(generated, linear);
  EXPECT_NE(generated.find("FLOW"), std::string::npos) << generated;
  EXPECT_EQ(std::string(PtTestText(A("axis_title"))), generated);
  PtTestClick(A("axis_apply"));
  EXPECT_FALSE(AxisFormatWindow);
  EXPECT_FALSE(Blocked(TrendWindow));
  EXPECT_EQ(std::string(y1->title.text), generated);
  EXPECT_EQ(y1->grid_type, 1);
  EXPECT_NE(std::string(Aedit.title).find("Расход"), std::string::npos);
  // Cancel drops the copy.
  PtTestPress(TrendWidget, x, y, Ph_BUTTON_SELECT);
  PtTestRelease(TrendWidget, x, y, Ph_BUTTON_SELECT);
  ASSERT_TRUE(AxisFormatWindow);
  Toggle(A("axis_active"));
  PtTestClick(A("axis_cancel"));
  EXPECT_FALSE(AxisFormatWindow);
  EXPECT_TRUE(y1->flags & AX_ACTIVE);
}

// The notice over the dialog answered: its text kept in *told.
int AnswerNotice(void* told, unsigned) {
  auto* text = static_cast<std::string*>(told);
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (message && text->empty() && PtTestIsVisible(message)) {
    *text = PtTestText(message);
    PtTestClick(PtTestFind(nullptr, "btn1"));
  }
  return Pt_CONTINUE;
}

// The trend format dialog changes the trend as the engineer edits, and Cancel puts back the copy
// taken when it opened: where no copy can be kept (no temporary directory), the dialog does not
// open and the engineer is told why, rather than a Cancel that would undo nothing.
TEST_F(FormatsTest, TheTrendFormatDoesNotOpenWithoutItsCopyAndSaysWhy) {
  const char* kept = getenv("TMPDIR");
  const std::string before = kept ? kept : "";
  const std::string missing = root_ / "no_such_directory";
  setenv("TMPDIR", missing.c_str(), 1);
  std::string told;
  const unsigned answer = PtAppAddTimer(20, 20, AnswerNotice, &told);
  trend_menu_action("TREND");
  PtAppRemoveTimer(answer);
  if (kept) setenv("TMPDIR", before.c_str(), 1);
  else unsetenv("TMPDIR");
  EXPECT_FALSE(TrendFormatWindow);
  EXPECT_NE(told.find("Не удалось создать файл " + missing), std::string::npos) << told;
  // With its directory back, it opens.
  ASSERT_NO_FATAL_FAILURE(OpenTrendFormat());
}

// A limit of a time axis typed that is no time: Apply tells it and the dialog stays open with
// the text; the axis keeps its scaling (not the time the field held halfway through the typing).
// The halves in windows of their own: the time axis's limits are the engineer's to set.
TEST_F(FormatsTest, ATimeLimitThatIsNoTimeIsToldOnApply) {
  ASSERT_NO_FATAL_FAILURE(OpenTrendFormat());
  PtTestClick(T("graph_format_hsplit"));
  Toggle(T("graph_lot_type"));
  ASSERT_TRUE(g_->options & GR_SEPARATE_WINDOWS);
  PtTestClick(T("axis_x1"));
  ASSERT_TRUE(AxisFormatWindow);
  ASSERT_EQ(Axis_ndx, 0);
  ASSERT_TRUE(Aedit.scaling.flags & SCL_TIME);
  PtWidget_t* pane = A("axis_scaling_info");
  PtWidget_t* method = find_scaling_widget(pane, SCALE_W_METHOD);
  ASSERT_TRUE(method && !Blocked(method));
  PtTestSelect(method, 1);
  ASSERT_EQ(Aedit.scaling.method, 0);
  AxisRec* x1 = g_->axes[0];
  ASSERT_TRUE(x1 && x1->in_use);
  const ScalingInfo before = *x1->in_use;
  PtWidget_t* min = find_scaling_widget(pane, SCALE_W_MIN);
  ASSERT_TRUE(min);
  PtSetResource(min, Pt_ARG_TEXT_STRING, "", 0);
  // Hour 25: "12/03/24 2" on the way to it is a time (02:00).
  PtTestType(min, "12/03/24 25:00:00");
  std::string told;
  const unsigned answer = PtAppAddTimer(20, 20, AnswerNotice, &told);
  PtTestClick(A("axis_apply"));
  PtAppRemoveTimer(answer);
  EXPECT_FALSE(told.empty());
  ASSERT_TRUE(AxisFormatWindow) << "the dialog stays open";
  EXPECT_EQ(std::string(PtTestText(min)), "12/03/24 25:00:00");
  EXPECT_EQ(memcmp(x1->in_use, &before, sizeof before), 0);
  // Corrected, it is applied.
  PtSetResource(min, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(min, "12/03/24 21:00:00");
  double typed = 0;
  ASSERT_EQ(get_double_time("12/03/24 21:00:00", &typed), 1);
  PtTestClick(A("axis_apply"));
  EXPECT_FALSE(AxisFormatWindow);
  EXPECT_DOUBLE_EQ(x1->in_use->user_min, typed);
}

// A fixed time axis whose maximum typed is not above its minimum: Apply tells it once and the
// dialog stays open with what was typed; the axis keeps its scaling.
TEST_F(FormatsTest, AFixedMaximumNotAboveTheMinimumIsToldOnApply) {
  ASSERT_NO_FATAL_FAILURE(OpenTrendFormat());
  PtTestClick(T("graph_format_hsplit"));
  Toggle(T("graph_lot_type"));
  PtTestClick(T("axis_x1"));
  ASSERT_TRUE(AxisFormatWindow);
  PtWidget_t* pane = A("axis_scaling_info");
  PtTestSelect(find_scaling_widget(pane, SCALE_W_METHOD), 1);
  ASSERT_EQ(Aedit.scaling.method, 0);
  AxisRec* x1 = g_->axes[0];
  ASSERT_TRUE(x1 && x1->in_use);
  const ScalingInfo before = *x1->in_use;
  PtWidget_t* min = find_scaling_widget(pane, SCALE_W_MIN);
  PtWidget_t* max = find_scaling_widget(pane, SCALE_W_MAX);
  ASSERT_TRUE(min && max);
  PtSetResource(min, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(min, "12/03/24 21:00:00");
  PtSetResource(max, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(max, "12/03/24 20:30:00");
  std::vector<std::string> told;
  const unsigned answer = PtAppAddTimer(20, 20, [](void* out, unsigned) {
    PtWidget_t* message = PtTestFind(nullptr, "message");
    if (message && PtTestIsVisible(message)) {
      static_cast<std::vector<std::string>*>(out)->push_back(PtTestText(message));
      PtTestClick(PtTestFind(nullptr, "btn1"));
    }
    return int(Pt_CONTINUE);
  }, &told);
  PtTestClick(A("axis_apply"));
  PtAppRemoveTimer(answer);
  char want[256] = "";
  QvFormatMsg(want, sizeof want, 26146, "12/03/24 20:30:00", "12/03/24 21:00:00");
  EXPECT_EQ(told, std::vector<std::string>{Cp866ToUtf8(want)});
  ASSERT_TRUE(AxisFormatWindow) << "the dialog stays open";
  EXPECT_EQ(std::string(PtTestText(min)), "12/03/24 21:00:00");
  EXPECT_EQ(std::string(PtTestText(max)), "12/03/24 20:30:00");
  EXPECT_EQ(memcmp(x1->in_use, &before, sizeof before), 0);
}

TEST_F(FormatsTest, EditedTrendSavedAndReadBack) {
  ASSERT_NO_FATAL_FAILURE(OpenTrendFormat());
  PtTestClick(T("graph_format_hsplit"));
  PtTestClick(T("graph_scroll_right"));
  Toggle(T("graph_realtime_only"));
  PtTestType(T("graph_desc_text"), " 2");
  Answering(Shown(29987), ChooseColour, [&] { PtTestClick(T("graph_bkgd_color")); });
  PtTestClick(T("axis_y1"));
  ASSERT_TRUE(AxisFormatWindow);
  Numeric(A("axis_major_int"), 8);
  Numeric(A("axis_minor_int"), 4);
  PtTestClick(A("axis_apply"));
  PtTestClick(T("format_apply"));
  const GraphRec edited = *g_;
  const AxisRec y1 = *g_->axes[2];
  const uint8_t plot_flags = Plt_ptr->flags;
  trend_menu_action("SAVE");
  ASSERT_EQ(read_trend_file((root_ / "Formats/Boiler").c_str()), 1) << PW_err_msg;
  const GraphRec* g = Trend->plot->graphs[0];
  ASSERT_TRUE(g && g->axes[2]);
  EXPECT_EQ(g->format, 1);
  EXPECT_EQ(g->scroll, 1);
  EXPECT_EQ(g->background, edited.background);
  EXPECT_STREQ(g->title.text, edited.title.text);
  EXPECT_EQ(Trend->plot->flags & 0x0F, plot_flags & 0x0F);
  EXPECT_EQ(g->axes[2]->major, 8);
  EXPECT_EQ(g->axes[2]->minor, 4);
  EXPECT_STREQ(g->axes[2]->title.text, y1.title.text);
}

}  // namespace
}  // namespace drivers_test
