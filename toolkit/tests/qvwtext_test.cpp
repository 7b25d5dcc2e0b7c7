// The widget text of a CP866 data text and back.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/src/qvwtext.h"

namespace {

// The signs that take three bytes in UTF-8 are shown whole, however many a text holds.
TEST(QvWidgetText, SignsOfThreeBytesShownWhole) {
  EXPECT_EQ(qv_widget_text("\xFC"), "№");
  EXPECT_EQ(qv_widget_text("\xFC\xFC"), "№№");
  EXPECT_EQ(qv_widget_text("\xFC" "1 \x8D\xA0\xE1\xAE\xE1"), "№1 Насос");
  EXPECT_EQ(qv_data_text(qv_widget_text("\xFE\xFE\xFE").c_str()), "\xFE\xFE\xFE");
}

}  // namespace
