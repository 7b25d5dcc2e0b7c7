// The track info dialog's units list from the units server: the units the point's own converts
// to, the choice applied to the track's field with its conversion.
#include "trend/builder/tests/curvesmith_fixture.h"
#include "toolkit/qvunits.h"
#include "trend/engine/trendlayout.h"

namespace drivers_test {
namespace {

class TrakUnitsTest : public CurveSmithTest {
 protected:
  void TearDown() override {
    uc_client_reset();
    CurveSmithTest::TearDown();
  }
  ts::Child units_;
};

TEST_F(TrakUnitsTest, UnitsOfTheServer) {
  const std::string file = root_ / "units.cfg";
  ts::WriteFile(file, "group flow\nm3/h 1 0\nl/s 0.27778 0\ngroup temperature\nC 1 0\nF 1.8 32\n");
  units_ = ts::Child(ts::BinPath("QvUcServer"), {file});
  ASSERT_TRUE(units_.ok() && ts::WaitForName(UC_SERVER_NAME, 10000));
  ASSERT_NO_FATAL_FAILURE(WriteBoiler(root_ / "Formats/Boiler"));
  ASSERT_EQ(Init({"-f", "Boiler"}), 0) << PW_err_msg;
  ASSERT_GE(uc_id, 0) << "the start-up connects the units server";
  ASSERT_TRUE(open_trend_window());
  ASSERT_TRUE(open_trak_info_dialog(TrendWindow));
  PtWidget_t* units = find_trak_info_widget(0, 5);
  ASSERT_TRUE(units);
  EXPECT_GT(PtListItemPos(units, "m3/h"), 0);
  EXPECT_GT(PtListItemPos(units, "l/s"), 0);
  EXPECT_LE(PtListItemPos(units, "F"), 0) << "units of another group are not offered";
  EXPECT_EQ(PtTestText(units), std::string("m3/h"));
  PtTestSelect(units, PtListItemPos(units, "l/s"));
  PtTestClick(PtTestFind(TrakInfoWindow, "trak_apply"));
  const QvField* field = trend_slot_field(Trend->fields, Gr_ptr->tracks[0]->slots[0]);
  ASSERT_TRUE(field);
  EXPECT_STREQ(field->units, "l/s");
  EXPECT_NE(field->uc_index, 0) << "the field converts into the chosen units";
}

// Units chosen for a track whose legend is automatic are named in its legend, as in its axis
// title, and saved so: the legend kept naming the units the dialog opened with.
TEST_F(TrakUnitsTest, TheLegendNamesTheUnitsApplied) {
  const std::string file = root_ / "units.cfg";
  ts::WriteFile(file, "group flow\nm3/h 1 0\nl/s 0.27778 0\n");
  units_ = ts::Child(ts::BinPath("QvUcServer"), {file});
  ASSERT_TRUE(units_.ok() && ts::WaitForName(UC_SERVER_NAME, 10000));
  ASSERT_NO_FATAL_FAILURE(WriteBoiler(root_ / "Formats/Boiler"));
  ASSERT_EQ(Init({"-f", "Boiler"}), 0) << PW_err_msg;
  ASSERT_TRUE(open_trend_window());
  TrakRec* t = Gr_ptr->tracks[0];
  ASSERT_TRUE(t && (t->flags & TRK_LEGEND) && (t->flags & TRK_AUTO_LEGEND));
  // The legend a track drawn once has: made from its point.
  generate_trak_legend_and_label(t, trend_slot_field(Trend->fields, t->slots[0]));
  ASSERT_STREQ(t->legend.text, "FLOW, m3/h");
  ASSERT_TRUE(open_trak_info_dialog(TrendWindow));
  PtWidget_t* units = find_trak_info_widget(0, 5);
  ASSERT_TRUE(units);
  PtTestSelect(units, PtListItemPos(units, "l/s"));
  PtTestClick(PtTestFind(TrakInfoWindow, "trak_apply"));
  ASSERT_FALSE(TrakInfoWindow);
  EXPECT_STREQ(Gr_ptr->tracks[0]->legend.text, "FLOW, l/s");
  const AxisRec* axis = Gr_ptr->axes[Gr_ptr->tracks[0]->axis - 1];
  ASSERT_TRUE(axis);
  EXPECT_STREQ(axis->title.text, "FLOW, l/s");
  trend_menu_action("SAVE");
  ASSERT_EQ(read_trend_file((root_ / "Formats/Boiler").c_str()), 1) << PW_err_msg;
  ASSERT_TRUE(Trend->plot->graphs[0]->tracks[0]);
  EXPECT_STREQ(Trend->plot->graphs[0]->tracks[0]->legend.text, "FLOW, l/s");
}

// The units and the axis are chosen from their lists: a text typed over them, with Enter,
// was taken as the track's units (with no conversion: the values shown under another label)
// or left shown over what the track holds.
TEST_F(TrakUnitsTest, TheUnitsAndTheAxisTakeNoTypedText) {
  const std::string file = root_ / "units.cfg";
  ts::WriteFile(file, "group flow\nm3/h 1 0\nl/s 0.27778 0\n");
  units_ = ts::Child(ts::BinPath("QvUcServer"), {file});
  ASSERT_TRUE(units_.ok() && ts::WaitForName(UC_SERVER_NAME, 10000));
  ASSERT_NO_FATAL_FAILURE(WriteBoiler(root_ / "Formats/Boiler"));
  ASSERT_EQ(Init({"-f", "Boiler"}), 0) << PW_err_msg;
  ASSERT_TRUE(open_trend_window());
  const QvField* field = trend_slot_field(Trend->fields, Gr_ptr->tracks[0]->slots[0]);
  ASSERT_TRUE(field);
  const std::string units = field->units;
  const uint16_t index = field->uc_index;
  const int16_t axis = Gr_ptr->tracks[0]->axis;
  for (int item : {5, 3}) {
    SCOPED_TRACE(item);
    ASSERT_TRUE(open_trak_info_dialog(TrendWindow));
    PtWidget_t* box = find_trak_info_widget(0, item);
    ASSERT_TRUE(box);
    EXPECT_EQ(PtGetLong(box, Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE, 0);
    const std::string shown = PtTestText(box);
    PtTestKey(box, 'a', Pk_KM_Ctrl);
    PtTestType(box, "bar");
    EXPECT_EQ(PtTestText(box), shown);
    PtTestKey(box, Pk_Return, 0);  // the dialog's default button, Apply, or nothing
    if (TrakInfoWindow) PtTestClick(PtTestFind(TrakInfoWindow, "trak_apply"));
    EXPECT_FALSE(TrakInfoWindow);
    field = trend_slot_field(Trend->fields, Gr_ptr->tracks[0]->slots[0]);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->units, units);
    EXPECT_EQ(field->uc_index, index);
    EXPECT_EQ(Gr_ptr->tracks[0]->axis, axis);
  }
}

}  // namespace
}  // namespace drivers_test
