// The track info dialog's units list from the units server: the units the point's own converts
// to, the choice applied to the track's field with its conversion.
#include "trend/builder/tests/curvesmith_fixture.h"
#include "toolkit/qvunits.h"
#include "client/codepage.h"
#include "demo/testing/answer_boxes.h"
#include "toolkit/qvmsg.h"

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

// Units typed in the track info dialog are kept as typed or refused in words at Apply, the
// dialog left open with them: a sign without a code was stored as other letters, a longer text
// cut, unsaid. An axis named with a sign without a code names none: it was passed over, unsaid.
TEST_F(TrakUnitsTest, UnitsTypedAreKeptOrRefusedInWords) {
  ASSERT_NO_FATAL_FAILURE(WriteBoiler(root_ / "Formats/Boiler"));
  ASSERT_EQ(Init({"-f", "Boiler"}), 0) << PW_err_msg;
  ASSERT_TRUE(open_trend_window());
  const QvField* field = trend_slot_field(Trend->fields, Gr_ptr->tracks[0]->slots[0]);
  ASSERT_TRUE(field);
  const std::string kept = field->units;
  const struct {
    std::string typed;
    int told;
    int item;  // of the row
  } cases[] = {{"м€/ч", 26110, 5}, {std::string(81, 'm'), 26111, 5}, {"Y«1»", 29580, 3}};
  const int axis = Gr_ptr->tracks[0]->axis;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(open_trak_info_dialog(TrendWindow));
    PtWidget_t* units = find_trak_info_widget(0, c.item);
    ASSERT_TRUE(units);
    gBoxes.clear();
    const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
    PtTestClick(units);
    PtTestKey(units, 'a', Pk_KM_Ctrl);
    PtTestType(units, c.typed.c_str());
    PtTestKey(units, Pk_Tab, 0);
    PtTestClick(PtTestFind(TrakInfoWindow, "trak_apply"));
    PtAppRemoveTimer(answer);
    char message[129] = "";
    QvFormatMsg(message, sizeof message, c.told, c.told == 26111 ? "80" : nullptr);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], Cp866ToUtf8(message));
    ASSERT_TRUE(TrakInfoWindow);
    EXPECT_EQ(std::string(PtTestText(units)), c.typed);
    PtTestClick(PtTestFind(TrakInfoWindow, "trak_cancel"));
    EXPECT_EQ(std::string(field->units), kept);
    EXPECT_EQ(Gr_ptr->tracks[0]->axis, axis);
  }
}

}  // namespace
}  // namespace drivers_test
