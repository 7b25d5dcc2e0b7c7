// CurveSmith's smaller editors against the real server: the scaling pictures, the track more
// dialog and the fitted lines and line parameters dialogs, driven offscreen as the engineer would.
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

}  // namespace
}  // namespace drivers_test
