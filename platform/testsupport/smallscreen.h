// A test fixture on a screen of 800 by 600 under a window manager, the parameter its border (0:
// its theme's own; thicker than the one guessed before a window's frame is known, e.g. 8):
//   class WindowOnASmallScreen : public ts::OnASmallScreen<Window> {};
//   INSTANTIATE_TEST_SUITE_P(Borders, WindowOnASmallScreen, ::testing::Values(0, 8));
// The display is up and the layer pointed at it before the fixture's own set-up.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/testsupport/xdisplay.h"

namespace dovrel::test {

template <class Fixture>
class OnASmallScreen : public Fixture, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    display_ = std::make_unique<XDisplay>(800, 600, this->GetParam());
    if (!display_->why().empty()) GTEST_SKIP() << display_->why();
    ASSERT_EQ(display_->error(), "");
    display_->Use();
    Fixture::SetUp();
  }
  std::unique_ptr<XDisplay> display_;
};

}  // namespace dovrel::test
