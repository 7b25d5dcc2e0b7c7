// Automatic axis scales and one-digit rounding.
#include <gtest/gtest.h>

#include "toolkit/qvscale.h"

namespace {

// Checks the scale functions against tables of limits and worked results. auto_scales2 takes its
// limits by value and writes the scale through two pointers, while auto_scales overwrites the
// limits it is given, so the last test sets them anew before each call. Both return 1 for a scale
// found and 0 for none.
TEST(QvScaleTest, NiceLimits) {
  struct Case {
    double a, b;
    int divisions;
    // With equal limits this sets the width: 4 divisions of 2 around 50 give 46 to 54.
    double min_division;
    int result;
    double lo, hi;
  } cases[] = {
      {87, 0, 5, 1, 1, 0, 100},
      {0, 87, 5, 1, 1, 0, 100},
      {-87, -3, 5, 1, 1, -100, 0},     // mirrored
      {50, 50, 4, 2, 1, 46, 54},       // equal limits widened
      {0, 1, 10, 0, 1, 0, 1},
      {-5, 5, 4, 0, 1, -5, 5},
      {-5, 5, 3, 0, 1, -5, 10},
      {0.013, 0.0871, 5, 0, 1, 0, 0.1},
      {990, 1010, 5, 0, 1, 990, 1015},
      {0, 87, 0, 1, 1, 0, 100},        // divisions below 1 count as 1
      {7, 7, 4, 0, 0, 7, 7},           // nothing to widen: no nice limits
      {-7, -7, 4, 0, 0, -7, -7},
      {0, 5e-324, 4, 0, 0, 0, 5e-324},  // a span that divides to nothing: no nice limits
  };
  for (const Case& c : cases) {
    // No row expects 12345, so even a result of 0 must write the limits back.
    double lo = 12345, hi = 12345;
    EXPECT_EQ(auto_scales2(c.a, c.b, c.divisions, c.min_division, &lo, &hi), c.result)
        << c.a << ".." << c.b;
    EXPECT_NEAR(lo, c.lo, 1e-9) << c.a << ".." << c.b;
    EXPECT_NEAR(hi, c.hi, 1e-9) << c.a << ".." << c.b;
  }
}

TEST(QvScaleTest, RoundingToOneDigit) {
  struct Case {
    double value;
    // 'x' rounds up, 'n' down and 'a' away from zero. 300 already has one digit, yet 'x' gives
    // 400.
    char mode;
    double want;
  } cases[] = {
      {0.25, 'x', 0.3},  {0.25, 'n', 0.2},  {-0.25, 'x', -0.2}, {-0.25, 'n', -0.3},
      {300, 'x', 400},   {300, 'n', 300},   {-300, 'n', -400},  {-300, 'x', -300},
      {300, 'a', 400},   {-300, 'a', -400}, {0, 'x', 0},        {0.3, 'n', 0.3},
      {17.4, 'x', 20},   {9.99, 'x', 10},   {0.7, 'n', 0.7},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(round_it(c.value, c.mode), c.want, 1e-12) << c.value << " " << c.mode;
}

TEST(QvScaleTest, StepScales) {
  double lo = 0, hi = 87;
  EXPECT_EQ(auto_scales(&lo, &hi, 5, 0), 1);
  EXPECT_DOUBLE_EQ(lo, 0);
  EXPECT_DOUBLE_EQ(hi, 100);
  lo = 0, hi = 87;
  EXPECT_EQ(auto_scales(&lo, &hi, 5, 25), 1);
  EXPECT_DOUBLE_EQ(lo, -25);
  EXPECT_DOUBLE_EQ(hi, 100);
  lo = 5, hi = 5;
  EXPECT_EQ(auto_scales(&lo, &hi, 5, 0), 0);
  lo = 6, hi = 5;
  EXPECT_EQ(auto_scales(&lo, &hi, 5, 0), 0);
  // Refused limits stay as they were.
  EXPECT_EQ(lo, 6);
  EXPECT_EQ(hi, 5);
  lo = -1, hi = 1;
  EXPECT_EQ(auto_scales(&lo, &hi, 0, 0), 1);  // one division
  EXPECT_DOUBLE_EQ(hi, 3);
  EXPECT_DOUBLE_EQ(lo, 0);
}

}  // namespace
