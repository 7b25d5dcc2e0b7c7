// CurveSmith's smaller editors against the real server: the scaling pictures, the track more
// dialog and the fitted lines and line parameters dialogs, driven offscreen as the engineer would.
#include "platform/gui/image.h"
#include "toolkit/qvsymbol.h"
#include "toolkit/qvtime.h"
#include "trend/builder/formats.h"
#include "trend/builder/tests/curvesmith_fixture.h"

namespace drivers_test {
namespace {

class CurveSmithDialogs : public CurveSmithTest {
 protected:
  void TearDown() override {
    if (window_) PtDestroyWidget(window_);
    CurveSmithTest::TearDown();
  }
  // A window with one pane showing the picture of scaling.
  PtWidget_t* Pane(ScalingInfo* scaling, void (*retitle)()) {
    if (window_) PtDestroyWidget(window_);
    window_ = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
    PhDim_t dim{400, 200};
    PtSetResource(window_, Pt_ARG_DIM, &dim, 0);
    PtWidget_t* pane = PtCreateWidget(PtPane, window_, 0, nullptr);
    PtSetResource(pane, Pt_ARG_DIM, &dim, 0);
    disp_scaling_picture(pane, scaling, retitle);
    update_scaling_widgets(pane, -1, "m3/h");
    PtRealizeWidget(window_);
    return pane;
  }
  PtWidget_t* window_ = nullptr;
};

int gRetitles = 0;
void CountRetitle() { ++gRetitles; }

TEST_F(CurveSmithDialogs, ScalingPictures) {
  ASSERT_EQ(Init({"-n"}), 0) << PW_err_msg;
  struct Case {
    int independent;      // a time scaling
    const char* prefix;   // the picture's widgets
  } cases[] = {{0, "nscale_"}, {1, "rtscale_"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    ScalingInfo s{};
    set_scaling_info_defaults(&s, c.independent);
    s.user_min = c.independent ? 86400.0 : -5;
    s.user_max = c.independent ? 90000.5 : 250;
    s.decimals = 2;
    gRetitles = 0;
    PtWidget_t* pane = Pane(&s, CountRetitle);
    EXPECT_EQ(scaling_of_pane(pane), &s);
    auto w = [&](const char* field) { return PtTestFind(pane, (std::string(c.prefix) + field).c_str()); };
    ASSERT_TRUE(w("type") && w("eumin") && w("eurange"));
    EXPECT_EQ(PtTestText(w("type")), std::string("Линейная"));
    EXPECT_EQ(PtTestText(w("method")), std::string("По данным 1"));
    EXPECT_EQ(PtGetLong(w("precision"), Pt_ARG_NUMERIC_VALUE), 2);
    if (c.independent) {
      EXPECT_EQ(PtTestText(w("eumin")), std::string("02/01/70 00:00:00.000"));
      EXPECT_EQ(PtTestText(w("eumax")), std::string("02/01/70 01:00:00.500"));
    } else {
      EXPECT_DOUBLE_EQ(PtGetDouble(w("eumin"), Pt_ARG_NUMERIC_VALUE), -5);
      EXPECT_EQ(std::string(PtGetString(w("eumax"), Pt_ARG_NUMERIC_SUFFIX)), " m3/h");
    }
    // The operator's changes reach the scaling; a type change retitles, the same type again not.
    PtTestSelect(w("type"), 2);
    EXPECT_EQ(s.type, 1);
    EXPECT_EQ(gRetitles, 1);
    PtTestSelect(w("type"), 2);
    EXPECT_EQ(gRetitles, 1);
    PtTestSelect(w("method"), 1);
    EXPECT_EQ(s.method, 0);
    PtTestClick(w("inverted"));
    EXPECT_TRUE(s.flags & SCL_INVERTED);
    PtTestKey(w("precision"), Pk_Up, 0);
    EXPECT_EQ(s.decimals, 3);
    if (c.independent) {
      PtSetResource(w("eumin"), Pt_ARG_TEXT_STRING, "", 0);
      PtTestType(w("eumin"), "03/01/70 00:00:01.250");
      EXPECT_DOUBLE_EQ(s.user_min, 2 * 86400.0 + 1.25);
      PtTestType(w("eumin"), "x");  // not a time: the last good one stays
      EXPECT_DOUBLE_EQ(s.user_min, 2 * 86400.0 + 1.25);
    } else {
      const double v = 42.5;
      PtSetResource(w("eumin"), Pt_ARG_NUMERIC_VALUE, &v, 0);
      PtTestKey(w("eumin"), Pk_Up, 0);
      EXPECT_GT(s.user_min, 42.5);
    }
    PtTestKey(w("eurange"), Pk_Up, 0);
    EXPECT_GT(s.user_third, 0);
    // A method fixed by the engine cannot change.
    s.flags |= SCL_HALF_LINKED;
    update_scaling_widgets(pane, SCALE_W_METHOD, nullptr);
    EXPECT_TRUE(PtWidgetFlags(w("method")) & Pt_BLOCKED);
  }
}


// ---- Track more, fitted lines and line parameters over the track info dialog of Boiler --------------

// A button of a window by its numbered text as shown (without the '&').
PtWidget_t* ButtonOf(PtWidget_t* window, int number) {
  std::string text = Shown(number);
  const size_t amp = text.find('&');
  if (amp != std::string::npos) text.erase(amp, 1);
  return PtTestFind(window, text.c_str());
}

// The point chooser's answers: FLOW (or the record named) picked, the point as it stands
// applied, or a reset.
enum class Choose { Flow, Same, Reset };
Operator Chooser(Choose how, const char* record = "FLOW") {
  return {"DvlDBSelect", [how, record](PtWidget_t* w) {
            if (how == Choose::Flow) {
              std::vector<PtWidget_t*> boxes;
              for (PtWidget_t* b = PtWidgetFamily(w, nullptr); b; b = PtWidgetFamily(w, b))
                if (PtWidgetClass(b) == PtComboBox) boxes.push_back(b);
              ASSERT_GE(boxes.size(), 4u);
              char type[129], utf8[512];
              cp866_to_unc(Qvmsgtxt(28201, type, nullptr, 0), utf8, sizeof utf8);
              PtTestSelect(boxes[1], PtListItemPos(boxes[1], "PLANT"));
              PtTestSelect(boxes[2], PtListItemPos(boxes[2], utf8));
              PtTestSelect(boxes[3], PtListItemPos(boxes[3], record));
            }
            PtTestClick(ButtonOf(w, how == Choose::Reset ? 25203 : 25200));
          }};
}

class TrackDialogs : public CurveSmithDialogs {
 protected:
  void SetUp() override {
    CurveSmithDialogs::SetUp();
    ASSERT_NO_FATAL_FAILURE(WriteBoiler(root_ / "Formats/Boiler"));
    ASSERT_EQ(Init({"-f", "Boiler"}), 0) << PW_err_msg;
    ASSERT_TRUE(open_trend_window());
    ASSERT_TRUE(Gr_ptr && Gr_ptr->tracks[0]);
    ASSERT_TRUE(open_trak_info_dialog(TrendWindow));
  }
  void TearDown() override {
    close_trak_more_dialog();
    CurveSmithDialogs::TearDown();
  }
  // The track more dialog of row n, through its "More..." button.
  void More(int n) {
    PtTestClick(find_trak_info_widget(n, 6));
    ASSERT_TRUE(TrakMoreWindow);
  }
  PtWidget_t* W(PtWidget_t* window, const char* name) { return PtTestFind(window, name); }
};

// The track more dialog shows the scaling fields it fills, and no precision field, for a
// number scaling as for a time scaling.
TEST_F(TrackDialogs, TheTrackMoreDialogShowsNoPrecisionField) {
  for (int type : {0, 5}) {
    SCOPED_TRACE(type);
    ASSERT_NO_FATAL_FAILURE(More(0));
    if (type) PtTestSelect(W(TrakMoreWindow, "nscale_type"), 6);
    PtWidget_t* pane = W(TrakMoreWindow, "trak_scaling_info");
    PtWidget_t* precision = find_scaling_widget(pane, SCALE_W_PRECISION);
    if (precision) EXPECT_FALSE(PtTestIsVisible(precision));
    PtWidget_t* range = find_scaling_widget(pane, SCALE_W_RANGE);
    ASSERT_TRUE(range);
    EXPECT_TRUE(PtTestIsVisible(range));
  }
}

// Symbol names are file names, CP866 as stored: the symbol button shows them in their letters.
TEST_F(TrackDialogs, ACyrillicPointSymbolNamed) {
  const std::string name = Utf8ToCp866("ромб");
  ts::TempDir symbols;
  ASSERT_EQ(mkdir((symbols / "points").c_str(), 0775), 0);
  PhImage_t* image = PhCreateImage(nullptr, 4, 4, Pg_IMAGE_DIRECT_888, nullptr, 0, 0);
  ASSERT_TRUE(image);
  ASSERT_EQ(PxWriteImage((symbols / ("points/" + name + ".bmp")).c_str(), image, nullptr,
                         Pi_FORMAT_BMP, 0),
            0);
  PhReleaseImage(image);
  free(image);
  char root[sizeof QvSymbolRootPath];
  snprintf(root, sizeof root, "%s", QvSymbolRootPath);
  snprintf(QvSymbolRootPath, sizeof QvSymbolRootPath, "%s", symbols.path().c_str());
  snprintf(Tedit[0].symbol, sizeof Tedit[0].symbol, "%s", name.c_str());
  ASSERT_NO_FATAL_FAILURE(More(0));
  EXPECT_STREQ(PtTestText(W(TrakMoreWindow, "trak_point_symbol")), "ромб");
  close_trak_more_dialog();
  snprintf(QvSymbolRootPath, sizeof QvSymbolRootPath, "%s", root);
}

// A point assigned to an empty row and confirmed again through the chooser (or the chooser
// opened again and left as it was) is still the row's point on Apply: the track is made.
TEST_F(TrackDialogs, APointChosenAgainIsStillApplied) {
  GraphRec* g = Gr_ptr;
  ASSERT_FALSE(g->tracks[1]);
  PtWidget_t* assign = find_trak_info_widget(1, 1);
  WithOperators({Chooser(Choose::Flow)}, [&] { assign_trak_attached_data(0, 1, assign, &Tedit[1]); });
  ASSERT_EQ(Tedit[1].field_states[0], 1);
  WithOperators({Chooser(Choose::Same)}, [&] { assign_trak_attached_data(0, 1, assign, &Tedit[1]); });
  EXPECT_EQ(Tedit[1].field_states[0], 1);
  EXPECT_EQ(Tedit[1].field_changed[0], 1);
  PtTestClick(PtTestFind(TrakInfoWindow, "trak_apply"));
  ASSERT_TRUE(g->tracks[1]) << "the point shown on row 2 applied";
  ASSERT_GT(g->tracks[1]->slots[0], 0);
  EXPECT_STREQ(Trend->dbinfos[g->tracks[1]->slots[0] - 1]->record, "FLOW");
}

// A chooser with no record to choose (the record pattern of the command line passing none):
// its Apply is refused in words and the chooser stays; left by Escape, the empty row stays
// unassigned and unchanged.
TEST_F(TrackDialogs, AChooserWithoutARecordLeavesTheRowUnassigned) {
  ASSERT_FALSE(Gr_ptr->tracks[1]);
  snprintf(RecPattern, sizeof RecPattern, "+NO_SUCH_RECORD");
  const int16_t state = Tedit[1].field_states[0], changed = Tedit[1].field_changed[0];
  std::string told;
  WithOperators({{"DvlDBSelect", [&](PtWidget_t* w) {
                    PtTestClick(ButtonOf(w, 25200));
                    // An Apply that ended the chooser is left standing, so that its answer shows.
                    told = PtTestFind(w, Shown(25519).c_str()) ? Shown(25519) : "";
                    if (!told.empty()) PtTestKey(w, Pk_Escape, 0);
                  }}},
                [&] { assign_trak_attached_data(0, 1, find_trak_info_widget(1, 1), &Tedit[1]); });
  RecPattern[0] = '\0';
  EXPECT_EQ(told, Shown(25519));
  EXPECT_EQ(Tedit[1].field_states[0], state);
  EXPECT_EQ(Tedit[1].field_changed[0], changed);
  EXPECT_NE(Tedit[1].field_states[0], 1);
}

// A point chosen for a track of a logarithmic scale type gets the legend headed by the
// transform's name, as the track more dialog makes it and the track is given it on Apply.
TEST_F(TrackDialogs, APointChosenForALogarithmicTrackKeepsTheTransformInItsLegend) {
  ASSERT_NO_FATAL_FAILURE(More(0));
  PtWidget_t* m = TrakMoreWindow;
  if (!(Tmp_ted.flags & 0x01)) PtTestClick(W(m, "trak_auto_legend"));
  PtTestSelect(W(m, "nscale_type"), 3);  // the binary logarithm
  PtTestClick(W(m, "trak_more_apply"));
  ASSERT_STREQ(Tedit[0].legend, "Log2 FLOW, m3/h");
  WithOperators({Chooser(Choose::Flow, "TEMP")},
                [&] { assign_trak_attached_data(0, 1, find_trak_info_widget(0, 1), &Tedit[0]); });
  ASSERT_STREQ(Tedit[0].fields[0].record, "TEMP");
  EXPECT_STREQ(Tedit[0].legend, "Log2 TEMP, C");
  ASSERT_NO_FATAL_FAILURE(More(0));
  EXPECT_EQ(PtTestText(W(TrakMoreWindow, "trak_legend")), std::string("Log2 TEMP, C"));
  close_trak_more_dialog();
}

// The legend and label typed in the track more dialog are cut between letters to the track's 80
// bytes (a Cyrillic letter takes two), as is a legend generated from a long description.
TEST_F(TrackDialogs, LongTextsAreCutBetweenLetters) {
  std::string typed = "a", kept = "a";
  for (int i = 0; i < 45; ++i) typed += "ж";
  for (int i = 0; i < 39; ++i) kept += "ж";
  ASSERT_NO_FATAL_FAILURE(More(0));
  PtWidget_t* m = TrakMoreWindow;
  if (Tmp_ted.flags & 0x01) PtTestClick(W(m, "trak_auto_legend"));
  for (const char* name : {"trak_legend", "trak_label"}) {
    PtSetResource(W(m, name), Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(W(m, name), typed.c_str());
  }
  EXPECT_EQ(std::string(Tmp_ted.legend), kept);
  EXPECT_EQ(std::string(Tmp_ted.label), kept);
  // "<description>, <units>" with Cyrillic units: 80 bytes would end inside a letter.
  std::string units, generated = "a, ";
  for (int i = 0; i < 45; ++i) units += "ж";
  for (int i = 0; i < 38; ++i) generated += "ж";
  snprintf(Tmp_ted.fields[0].point_text, sizeof Tmp_ted.fields[0].point_text, "a");
  snprintf(Tmp_ted.units, sizeof Tmp_ted.units, "%s", Utf8ToCp866(units.c_str()).c_str());
  PtTestClick(W(m, "trak_auto_legend"));
  if (!(Tmp_ted.flags & 0x20)) PtTestClick(W(m, "trak_legend_desc"));
  ASSERT_TRUE(Tmp_ted.flags & 0x20);
  EXPECT_EQ(std::string(Tmp_ted.legend), generated);
}

TEST_F(TrackDialogs, TrackMore) {
  ASSERT_NO_FATAL_FAILURE(More(0));
  EXPECT_EQ(TED_ptr_original, &Tedit[0]);
  EXPECT_TRUE(PtWidgetFlags(TrakInfoWindow) & Pt_BLOCKED);
  const TrakEditRec before = Tedit[0];
  PtWidget_t* m = TrakMoreWindow;
  // The short description cannot be chosen while the legend is typed.
  if (Tmp_ted.flags & 0x01) PtTestClick(W(m, "trak_auto_legend"));
  EXPECT_FALSE(Tmp_ted.flags & 0x01);
  PtWidget_t* desc = W(m, "trak_legend_desc");
  EXPECT_TRUE(PtWidgetFlags(desc) & Pt_GHOST);
  PtTestClick(desc);
  EXPECT_FALSE(Tmp_ted.flags & 0x20);
  EXPECT_FALSE(PtWidgetFlags(W(m, "trak_legend")) & Pt_BLOCKED);
  // Generated: "<record>, <units>", or the description; shown and not editable.
  PtTestClick(W(m, "trak_auto_legend"));
  EXPECT_STREQ(Tmp_ted.legend, "FLOW, m3/h");
  EXPECT_EQ(PtTestText(W(m, "trak_legend")), std::string("FLOW, m3/h"));
  EXPECT_TRUE(PtWidgetFlags(W(m, "trak_legend")) & Pt_BLOCKED);
  snprintf(Tmp_ted.fields[0].point_text, sizeof Tmp_ted.fields[0].point_text, "Flow in");
  PtTestClick(desc);
  EXPECT_TRUE(Tmp_ted.flags & 0x20);
  EXPECT_STREQ(Tmp_ted.legend, "Flow in, m3/h");
  // A scale type change regenerates the legend, headed by its transform's name as the track's
  // legend is generated from its field.
  snprintf(Tmp_ted.legend, sizeof Tmp_ted.legend, "stale");
  PtTestSelect(W(m, "nscale_type"), 2);
  EXPECT_EQ(Tmp_ted.scalings[0].type, 1);
  EXPECT_STREQ(Tmp_ted.legend, "Lg Flow in, m3/h");
  // The lists number their items by the engine's codes.
  struct Pick {
    const char* box;
    int pos;
    const uint16_t* field;
    int code;
  } picks[] = {{"trak_data_type", 4, &Tmp_ted.data_type, 3},
               {"trak_assoc1_usage", 3, &Tmp_ted.usages[1], 2},
               {"trak_assoc2_usage", 4, &Tmp_ted.usages[2], 3}};
  for (const Pick& p : picks) {
    PtTestSelect(W(m, p.box), p.pos);
    EXPECT_EQ(*p.field, p.code) << p.box;
  }
  PtTestSelect(W(m, "trak_type"), 3);
  EXPECT_EQ(Tmp_ted.type, 2);
  // Min/max bars are never offered; the links wait for line fitting.
  EXPECT_TRUE(PtWidgetFlags(W(m, "trak_min_max_bars")) & Pt_BLOCKED);
  EXPECT_TRUE(PtWidgetFlags(W(m, "trak_line_fitting_links")) & Pt_BLOCKED);
  PtTestClick(W(m, "trak_line_fitting_active"));
  EXPECT_FALSE(PtWidgetFlags(W(m, "trak_line_fitting_links")) & Pt_BLOCKED);
  // Associated data 1 assigned through the chooser, shown on its button; unassigned again.
  PtWidget_t* assoc = W(m, "trak_assoc1");
  EXPECT_EQ(PtTestText(assoc), Shown(25012));
  WithOperators({Chooser(Choose::Flow)}, [&] { assign_trak_data_item(1, 1, assoc, TED_ptr); });
  EXPECT_EQ(Tmp_ted.field_states[1], 1);
  EXPECT_EQ(Tmp_ted.field_changed[1], 1);
  EXPECT_STREQ(Tmp_ted.fields[1].record, "FLOW");
  update_trak_more_info_widgets(9);
  EXPECT_NE(std::string(PtTestText(assoc)).find("PLANT N FLOW"), std::string::npos) << PtTestText(assoc);
  assign_trak_data_item(1, 0, assoc, TED_ptr);
  EXPECT_EQ(Tmp_ted.field_states[1], -2);
  // Cancel keeps the track info record.
  PtTestClick(W(m, "trak_more_cancel"));
  EXPECT_FALSE(TrakMoreWindow);
  EXPECT_FALSE(PtWidgetFlags(TrakInfoWindow) & Pt_BLOCKED);
  EXPECT_EQ(memcmp(&before, &Tedit[0], sizeof before), 0);
  // Another row while open re-targets the dialog, dropping the copy; Apply writes the record.
  ASSERT_NO_FATAL_FAILURE(More(0));
  PtTestSelect(W(TrakMoreWindow, "trak_data_type"), 4);
  disp_trak_more_dialog(nullptr, TrakInfoWindow, &Tedit[1]);
  EXPECT_EQ(TED_ptr_original, &Tedit[1]);
  EXPECT_EQ(Tmp_ted.data_type, Tedit[1].data_type);
  EXPECT_EQ(PtTestText(W(TrakMoreWindow, "trak_assoc1")), Shown(25012));
  disp_trak_more_dialog(nullptr, TrakInfoWindow, &Tedit[0]);
  PtTestSelect(W(TrakMoreWindow, "trak_data_type"), 4);
  PtTestClick(W(TrakMoreWindow, "trak_more_apply"));
  EXPECT_EQ(Tedit[0].data_type, 3);
  // The trend changes only with the track info dialog's Apply.
  TrakRec* t = Gr_ptr->tracks[0];
  const uint8_t style = t->style;
  PtTestClick(W(TrakInfoWindow, "trak_cancel"));
  EXPECT_EQ(t->style, style);
  ASSERT_TRUE(open_trak_info_dialog(TrendWindow));
  ASSERT_NO_FATAL_FAILURE(More(0));
  PtTestSelect(W(TrakMoreWindow, "trak_data_type"), 4);
  PtTestSelect(W(TrakMoreWindow, "trak_assoc2_usage"), 3);
  PtTestClick(W(TrakMoreWindow, "trak_more_apply"));
  PtTestClick(W(TrakInfoWindow, "trak_apply"));
  EXPECT_EQ(Gr_ptr->tracks[0]->style, 3);
  EXPECT_EQ(Gr_ptr->tracks[0]->slot_kind[1], 2);
  // Saved and read back as edited.
  trend_menu_action("SAVE");
  ASSERT_EQ(read_trend_file((root_ / "Formats/Boiler").c_str()), 1) << PW_err_msg;
  t = Trend->plot->graphs[0]->tracks[0];
  ASSERT_TRUE(t);
  EXPECT_EQ(t->style, 3);
  EXPECT_EQ(t->slot_kind[1], 2);
  EXPECT_EQ(t->dependent.type, 0) << "the scale type change was cancelled";
  ASSERT_TRUE(trend_slot_field(Trend->fields, t->slots[0]));
  EXPECT_EQ(trend_slot_field(Trend->fields, t->slots[0])->transform_type, 0);
  // A square root scale applied through both dialogs transforms the point's values.
  current_trend_pointers();
  ASSERT_TRUE(open_trak_info_dialog(TrendWindow));
  ASSERT_NO_FATAL_FAILURE(More(0));
  PtTestSelect(W(TrakMoreWindow, "nscale_type"), 5);
  EXPECT_EQ(Tmp_ted.scalings[0].type, 4);
  PtTestClick(W(TrakMoreWindow, "trak_more_apply"));
  PtTestClick(W(TrakInfoWindow, "trak_apply"));
  t = Gr_ptr->tracks[0];
  EXPECT_EQ(t->dependent.type, 4);
  EXPECT_EQ(trend_slot_field(Trend->fields, t->slots[0])->transform_type, 6);
  // The window manager's close of the dialog unblocks the track info window.
  ASSERT_TRUE(open_trak_info_dialog(TrendWindow));
  ASSERT_NO_FATAL_FAILURE(More(0));
  PtTestWindowClose(TrakMoreWindow);
  EXPECT_FALSE(TrakMoreWindow);
  EXPECT_FALSE(PtWidgetFlags(TrakInfoWindow) & Pt_BLOCKED);
  // While it is open the track info window cannot be closed; then it can.
  ASSERT_NO_FATAL_FAILURE(More(0));
  PtTestWindowClose(TrakInfoWindow);
  EXPECT_TRUE(TrakInfoWindow);
  PtTestClick(W(TrakMoreWindow, "trak_more_cancel"));
  PtTestWindowClose(TrakInfoWindow);
  EXPECT_FALSE(TrakInfoWindow);
  EXPECT_FALSE(PtWidgetFlags(TrendWindow) & Pt_BLOCKED);
}

// A legend typed with the automatic legend off stays through a change of the scale type: the
// generated legend ("<record>, <units>") does not depend on it, and it is the typed one that
// the track shows.
TEST_F(TrackDialogs, ATypedLegendStaysThroughAScaleTypeChange) {
  ASSERT_NO_FATAL_FAILURE(More(0));
  PtWidget_t* m = TrakMoreWindow;
  if (Tmp_ted.flags & 0x01) PtTestClick(W(m, "trak_auto_legend"));
  ASSERT_FALSE(Tmp_ted.flags & 0x01);
  PtWidget_t* legend = W(m, "trak_legend");
  PtTestKey(legend, 'a', Pk_KM_Ctrl);
  PtTestType(legend, "Пар котла");
  EXPECT_STREQ(Tmp_ted.legend, "Пар котла");
  PtTestSelect(W(m, "nscale_type"), 2);
  EXPECT_EQ(Tmp_ted.scalings[0].type, 1);
  EXPECT_STREQ(Tmp_ted.legend, "Пар котла");
  EXPECT_EQ(PtTestText(legend), std::string("Пар котла"));
  PtTestClick(W(m, "trak_more_apply"));
  PtTestClick(W(TrakInfoWindow, "trak_apply"));
  EXPECT_STREQ(Gr_ptr->tracks[0]->legend.text, "Пар котла");
}

// A text typed into a list box of the track more dialog that names no item of its list (a part of
// one, one changed, nothing), then Apply: told, the box showing again the item
// the copy holds, the dialog open. Applied then, the track's record is as it was.
TEST_F(TrackDialogs, ATypedTextNamingNoItemIsRefused) {
  const TrakEditRec before = Tedit[0];
  const struct Case {
    const char* box;
    const char* typed;
  } cases[] = {{"trak_data_type", "Средние!"},   {"trak_type", "Линия X"},
               {"trak_assoc1_usage", "Цвет"},   {"trak_assoc2_usage", ""},
               {"nscale_type", "Лог"},           {"nscale_method", "По данным 4"}};
  ASSERT_NO_FATAL_FAILURE(More(0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    PtWidget_t* box = W(TrakMoreWindow, c.box);
    ASSERT_TRUE(box);
    const std::string shown = PtTestText(box);
    Notices notices;
    TypeOver(box, c.typed, false);
    PtTestClick(W(TrakMoreWindow, "trak_more_apply"));
    ASSERT_TRUE(TrakMoreWindow) << "the dialog stays open";
    ASSERT_EQ(notices.told.size(), 1u) << (notices.told.empty() ? "" : notices.told.back());
    EXPECT_NE(notices.told[0].find(Shown(26147).substr(0, 10)), std::string::npos) << notices.told[0];
    EXPECT_EQ(PtTestText(box), shown);
  }
  PtTestClick(W(TrakMoreWindow, "trak_more_apply"));
  EXPECT_FALSE(TrakMoreWindow);
  EXPECT_EQ(memcmp(&before, &Tedit[0], sizeof before), 0);
  // An item's whole text typed, without Enter, is the one applied.
  ASSERT_NO_FATAL_FAILURE(More(0));
  PtWidget_t* type = W(TrakMoreWindow, "trak_type");
  TypeOver(type, "Только точки", false);
  PtTestClick(W(TrakMoreWindow, "trak_more_apply"));
  EXPECT_FALSE(TrakMoreWindow);
  EXPECT_EQ(Tedit[0].type, 2);
}

// A text naming no item typed into a list box and ended with Enter: told once, the box showing
// again the item held, the dialog open (the Enter went on to Apply, which closed it). Its
// list keeps its items.
TEST_F(TrackDialogs, AnEnterOnATextNamingNoItemLeavesTheDialogOpen) {
  const TrakEditRec before = Tedit[0];
  ASSERT_NO_FATAL_FAILURE(More(0));
  for (const char* name : {"trak_type", "nscale_method"}) {
    SCOPED_TRACE(name);
    PtWidget_t* box = W(TrakMoreWindow, name);
    ASSERT_TRUE(box);
    const std::string shown = PtTestText(box);
    const long items = PtGetLong(box, Pt_ARG_LIST_ITEM_COUNT);
    Notices notices;
    TypeOver(box, "Линия X", true);
    ASSERT_TRUE(TrakMoreWindow) << "the dialog stays open";
    ASSERT_EQ(notices.told.size(), 1u);
    EXPECT_NE(notices.told[0].find(Shown(26147).substr(0, 10)), std::string::npos) << notices.told[0];
    EXPECT_EQ(PtTestText(box), shown);
    EXPECT_EQ(PtGetLong(box, Pt_ARG_LIST_ITEM_COUNT), items);
  }
  PtTestClick(W(TrakMoreWindow, "trak_more_apply"));
  EXPECT_FALSE(TrakMoreWindow);
  EXPECT_EQ(memcmp(&before, &Tedit[0], sizeof before), 0);
}

// A fixed scale's maximum typed not above its minimum, then Apply: told once, the dialog open
// with what was typed, the track's record as it was. Ordered, it is applied.
TEST_F(TrackDialogs, AFixedMaximumNotAboveTheMinimumIsRefused) {
  Tedit[0].scalings[0].method = 0;  // fixed
  const TrakEditRec before = Tedit[0];
  ASSERT_NO_FATAL_FAILURE(More(0));
  PtWidget_t* pane = W(TrakMoreWindow, "trak_scaling_info");
  PtWidget_t* min = find_scaling_widget(pane, SCALE_W_MIN);
  PtWidget_t* max = find_scaling_widget(pane, SCALE_W_MAX);
  ASSERT_TRUE(min && max);
  const struct {
    const char *min, *max;
  } cases[] = {{"40", "25.5"}, {"40", "40"}, {"-1.25", "-3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.min) + " " + c.max);
    TypeOver(min, c.min, false);
    TypeOver(max, c.max, false);
    Notices notices;
    PtTestClick(W(TrakMoreWindow, "trak_more_apply"));
    ASSERT_TRUE(TrakMoreWindow) << "the dialog stays open";
    ASSERT_EQ(notices.told.size(), 1u);
    char want[256] = "";
    QvFormatMsg(want, sizeof want, 26146, c.max, c.min);
    EXPECT_EQ(notices.told[0], Cp866ToUtf8(want));
    EXPECT_EQ(PtGetDouble(min, Pt_ARG_NUMERIC_VALUE), atof(c.min));
    EXPECT_EQ(PtGetDouble(max, Pt_ARG_NUMERIC_VALUE), atof(c.max));
    EXPECT_EQ(memcmp(&before, &Tedit[0], sizeof before), 0) << "nothing stored";
  }
  TypeOver(max, "80", false);
  PtTestClick(W(TrakMoreWindow, "trak_more_apply"));
  EXPECT_FALSE(TrakMoreWindow);
  EXPECT_EQ(Tedit[0].scalings[0].user_min, -1.25);
  EXPECT_EQ(Tedit[0].scalings[0].user_max, 80);
}

TEST_F(TrackDialogs, FittedLinesAndLineParameters) {
  ASSERT_NO_FATAL_FAILURE(More(0));
  PtTestClick(W(TrakMoreWindow, "trak_line_fitting_active"));
  PtTestClick(W(TrakMoreWindow, "trak_line_fitting_links"));
  PtWidget_t* f = FittedLinesWindow;
  ASSERT_TRUE(f);
  EXPECT_TRUE(PtWidgetFlags(TrakMoreWindow) & Pt_BLOCKED);
  EXPECT_EQ(fitted::TED_ptr_original, &Tmp_ted);
  for (const char* name : {"fl_xmin", "fl_xuser", "fl_2_3_y"}) EXPECT_EQ(PtTestText(W(f, name)), Shown(25012)) << name;
  const std::string line = Shown(26160);
  const std::string one = line.substr(0, line.find("%s")) + "1";
  EXPECT_EQ(PtTestText(W(f, "fl_line1")), one);
  EXPECT_EQ(PtTestText(W(f, "fl_line3")), one.substr(0, one.size() - 1) + "3");
  // A result link assigned; the same point again marks nothing changed.
  WithOperators({Chooser(Choose::Flow)}, [&] { PtTestClick(W(f, "fl_xmin")); });
  EXPECT_EQ(fitted::Tmp_ted.result_states[1], 1);
  EXPECT_EQ(fitted::Tmp_ted.result_changed[1], 1);
  EXPECT_NE(std::string(PtTestText(W(f, "fl_xmin"))).find("PLANT N FLOW"), std::string::npos);
  fitted::Tmp_ted.result_changed[1] = 0;
  WithOperators({Chooser(Choose::Same)}, [&] { PtTestClick(W(f, "fl_xmin")); });
  EXPECT_EQ(fitted::Tmp_ted.result_changed[1], 0);
  fitted::Tmp_ted.result_changed[1] = 1;
  const double x = 2.5;
  PtSetResource(W(f, "fl_xuser_val"), Pt_ARG_NUMERIC_VALUE, &x, 0);
  PtTestKey(W(f, "fl_xuser_val"), Pk_Up, 0);
  EXPECT_GT(fitted::Tmp_ted.user_x, 2.5);
  // Line 2's slope through the line parameters dialog, applied one level up only.
  PtTestClick(W(f, "fl_line2"));
  ASSERT_TRUE(LineParamsWindow);
  EXPECT_EQ(CurrLineNdx, 1);
  EXPECT_EQ(LED_ptr_original, &fitted::Tmp_ted.lines[1]);
  WithOperators({Chooser(Choose::Flow)}, [&] { PtTestClick(W(LineParamsWindow, "l_slope")); });
  EXPECT_EQ(fitted::Tmp_ted.lines[1].states[0], -2) << "the copy only";
  PtTestClick(W(LineParamsWindow, "l_apply"));
  EXPECT_FALSE(LineParamsWindow);
  EXPECT_EQ(fitted::Tmp_ted.lines[1].states[0], 1);
  EXPECT_EQ(Tmp_ted.result_states[1], -2) << "the track more copy waits for Apply";
  PtTestClick(W(f, "fl_apply"));
  EXPECT_FALSE(FittedLinesWindow);
  EXPECT_FALSE(PtWidgetFlags(TrakMoreWindow) & Pt_BLOCKED);
  EXPECT_EQ(Tmp_ted.result_states[1], 1);
  EXPECT_EQ(Tmp_ted.lines[1].changed[0], 1);
  EXPECT_EQ(Tedit[0].result_states[1], -2);
  PtTestClick(W(TrakMoreWindow, "trak_more_apply"));
  EXPECT_EQ(Tedit[0].result_states[1], 1);
  TrakRec* t = Gr_ptr->tracks[0];
  EXPECT_FALSE(t->line_fit && t->line_fit->links[1]) << "the trend waits for the track info Apply";
  PtTestClick(W(TrakInfoWindow, "trak_apply"));
  t = Gr_ptr->tracks[0];
  ASSERT_TRUE(t->line_fit);
  EXPECT_TRUE(t->flags & TRK_LINE_FIT);
  ASSERT_GT(t->line_fit->links[1], 0);
  ASSERT_GT(t->line_fit->lines[1].links[0], 0);
  EXPECT_STREQ(Trend->dbinfos[t->line_fit->links[1] - 1]->record, "FLOW");
  EXPECT_GT(t->line_fit->eval, 2.5);
  // Saved and read back, the links and the line fitting stay.
  trend_menu_action("SAVE");
  ASSERT_EQ(read_trend_file((root_ / "Formats/Boiler").c_str()), 1) << PW_err_msg;
  t = Trend->plot->graphs[0]->tracks[0];
  ASSERT_TRUE(t && t->line_fit);
  EXPECT_GT(t->line_fit->links[1], 0);
  EXPECT_GT(t->line_fit->lines[1].links[0], 0);
  // A reset shows text 25012 and frees the slot on the final Apply.
  ASSERT_TRUE(open_trak_info_dialog(TrendWindow));
  ASSERT_NO_FATAL_FAILURE(More(0));
  PtTestClick(W(TrakMoreWindow, "trak_line_fitting_links"));
  ASSERT_TRUE(FittedLinesWindow);
  EXPECT_NE(std::string(PtTestText(W(FittedLinesWindow, "fl_xmin"))).find("FLOW"), std::string::npos);
  WithOperators({Chooser(Choose::Reset)}, [&] { PtTestClick(W(FittedLinesWindow, "fl_xmin")); });
  EXPECT_EQ(PtTestText(W(FittedLinesWindow, "fl_xmin")), Shown(25012));
  PtTestClick(W(FittedLinesWindow, "fl_apply"));
  PtTestClick(W(TrakMoreWindow, "trak_more_apply"));
  const int before = Trend->used;
  PtTestClick(W(TrakInfoWindow, "trak_apply"));
  EXPECT_EQ(Gr_ptr->tracks[0]->line_fit->links[1], 0);
  EXPECT_EQ(Trend->used, before - 1);
}

// The notice over a dialog answered: its text kept in *told.
int AnswerTheNotice(void* told, unsigned) {
  auto* text = static_cast<std::string*>(told);
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (message && text->empty() && PtTestIsVisible(message)) {
    *text = PtTestText(message);
    PtTestClick(PtTestFind(nullptr, "btn1"));
  }
  return Pt_CONTINUE;
}

// A limit of a track's time scaling typed that is no time: the track more dialog's Apply tells
// it and stays open with the text; the track info dialog's record keeps its scaling (not the
// time the field held halfway through the typing). Corrected, it is applied.
TEST_F(TrackDialogs, ATimeLimitThatIsNoTimeIsToldOnTrackMoreApply) {
  // The track's point is a time: its values are shown on a time scale.
  Tedit[0].scalings[0].flags |= SCL_TIME;
  const ScalingInfo before = Tedit[0].scalings[0];
  ASSERT_NO_FATAL_FAILURE(More(0));
  PtWidget_t* pane = W(TrakMoreWindow, "trak_scaling_info");
  PtWidget_t* min = find_scaling_widget(pane, SCALE_W_MIN);
  ASSERT_TRUE(min);
  ASSERT_STREQ(ApName(min), "rtscale_eumin");
  PtSetResource(min, Pt_ARG_TEXT_STRING, "", 0);
  // Hour 25: "12/03/24 2" on the way to it is a time (02:00).
  PtTestType(min, "12/03/24 25:00:00");
  std::string told;
  const unsigned answer = PtAppAddTimer(20, 20, AnswerTheNotice, &told);
  PtTestClick(W(TrakMoreWindow, "trak_more_apply"));
  PtAppRemoveTimer(answer);
  EXPECT_FALSE(told.empty());
  ASSERT_TRUE(TrakMoreWindow) << "the dialog stays open";
  EXPECT_EQ(std::string(PtTestText(min)), "12/03/24 25:00:00");
  EXPECT_EQ(memcmp(&Tedit[0].scalings[0], &before, sizeof before), 0);
  PtSetResource(min, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(min, "12/03/24 21:00:00");
  double typed = 0;
  ASSERT_EQ(get_double_time("12/03/24 21:00:00", &typed), 1);
  PtTestClick(W(TrakMoreWindow, "trak_more_apply"));
  EXPECT_FALSE(TrakMoreWindow);
  EXPECT_DOUBLE_EQ(Tedit[0].scalings[0].user_min, typed);
}

}  // namespace
}  // namespace drivers_test
