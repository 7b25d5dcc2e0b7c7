// The colour chooser pointer: nothing set leaves the colour; a chooser set gets every argument.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/qvcolour.h"

namespace {

// Chooser is a plain function with no state of its own, so it leaves its arguments in gCall for
// the test to read.
struct Call {
  std::string title, font;
  int colour = 0, flags = 0;
  const PhPoint_t* pos = nullptr;
} gCall;

int Chooser(PtWidget_t*, const char* title, const char*, const char*, const char* font,
            const char*, const char*, int colour, int flags, const PhPoint_t* pos) {
  // Copying into std::string needs title and font non-null.
  gCall = Call{title, font, colour, flags, pos};
  return 0x123456;
}

TEST(QvColour, WithoutAChooserTheColourStaysAndASetOneIsCalled) {
  // The previous chooser is kept and put back at the end; EXPECT checks don't return early, so a
  // failed one still reaches that restore.
  QvColorChooser_t before = QvSetColorChooser(nullptr);
  EXPECT_EQ(QvChooseColor(nullptr, "t", nullptr, nullptr, "f", nullptr, nullptr, 0xFF00, 0,
                          nullptr),
            0xFF00);
  EXPECT_EQ(QvSetColorChooser(Chooser), nullptr);
  EXPECT_EQ(QvGetColorChooser(), &Chooser);
  PhPoint_t at{3, 4};
  EXPECT_EQ(QvChooseColor(nullptr, "title", nullptr, nullptr, "helv10b", nullptr, nullptr, -1, 2,
                          &at),
            0x123456);
  EXPECT_EQ(gCall.title, "title");
  EXPECT_EQ(gCall.font, "helv10b");
  EXPECT_EQ(gCall.colour, -1);
  EXPECT_EQ(gCall.flags, 2);
  // Compares addresses, so a copy of the point would fail.
  EXPECT_EQ(gCall.pos, &at);
  QvSetColorChooser(before);
}

}  // namespace
