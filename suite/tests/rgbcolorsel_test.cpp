// The RGB colour selector over a parent window, answered by clicks, keys, pointer moves and the
// window manager's close; its palette; the button helper; the toolkit's chooser.
#include "suite/dvlcolorsel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "suite/tests/selector_fixture.h"
#include "toolkit/qvcolour.h"

namespace {

using seltest::AnswerWhenUp;
using seltest::AreaOf;
using seltest::ByNumber;

class RGBSelector : public seltest::Selector {
 protected:
  int Open(int colour, std::function<void()> answer, int flags = 0) {
    AnswerWhenUp("Apply", std::move(answer));
    return DvlRGBColorSel(parent, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, colour,
                          flags, nullptr);
  }
  static PtWidget_t* Dialog() { return PtGetWindow(PtTestFind(nullptr, "Apply")); }
  static PtWidget_t* SwatchOf(int n) { return ByNumber(Dialog(), PtRect, n); }
  // The sliders and number fields, red first.
  static PtWidget_t* Nth(PtWidgetClassRef_t cls, int n) {
    PtWidget_t* d = Dialog();
    for (PtWidget_t* w = PtWidgetFamily(d, nullptr); w; w = PtWidgetFamily(d, w))
      if (PtWidgetClass(w) == cls && n-- == 0) return w;
    return nullptr;
  }
  static bool Marked(int n) { return AreaOf(SwatchOf(n)).size.w == 12; }
  static void Press(const char* button) { PtTestClick(PtTestFind(Dialog(), button)); }
  static std::string BalloonOf(int n) {
    const auto c = static_cast<unsigned>(RGB_Index2RGB(n));
    return "R:" + std::to_string(c >> 16 & 0xFF) + " G:" + std::to_string(c >> 8 & 0xFF) +
           " B:" + std::to_string(c & 0xFF);
  }
};

TEST_F(RGBSelector, APaletteColourOpensMarkedWithTheSlidersDisabled) {
  int got = Open(0xFF0000, [] {
    EXPECT_TRUE(Marked(16));
    for (int n = 1; n < kRGBPaletteSize; ++n) {
      if (n != 16) {
        EXPECT_FALSE(Marked(n)) << n;
      }
    }
    EXPECT_TRUE(PtWidgetFlags(Nth(PtSlider, 0)) & Pt_GHOST);
    EXPECT_TRUE(PtWidgetFlags(Nth(PtText, 0)) & Pt_GHOST);
    EXPECT_STREQ(PtGetString(Nth(PtText, 0), Pt_ARG_TEXT_STRING), "255");
    Press("Apply");
  });
  EXPECT_EQ(got, 0xFF0000);
  EXPECT_FALSE(Blocked());
}

TEST_F(RGBSelector, SliderColourTakesEntry17AndTheNextDialogShowsIt) {
  int got = Open(0x123456, [] {
    for (int n = 1; n < kRGBPaletteSize; ++n) EXPECT_FALSE(Marked(n)) << n;
    PtWidget_t* red = Nth(PtSlider, 0);
    EXPECT_FALSE(PtWidgetFlags(red) & Pt_GHOST);
    EXPECT_STREQ(PtGetString(Nth(PtText, 0), Pt_ARG_TEXT_STRING), "18");
    for (int i = 0; i < 128 - 0x12; ++i) PtTestKey(red, Pk_Right, 0);
    EXPECT_STREQ(PtGetString(Nth(PtText, 0), Pt_ARG_TEXT_STRING), "128");
    Press("Apply");
  });
  EXPECT_EQ(got, 0x803456);
  EXPECT_EQ(RGB_Index2RGB(17), 0x803456);
  EXPECT_EQ(RGB_RGB2Index(0x803456), 17);
  got = Open(0x803456, [] {
    EXPECT_EQ(PtGetLong(SwatchOf(17), Pt_ARG_FILL_COLOR), 0x803456);
    EXPECT_TRUE(Marked(17));
    Press("Cancel");
  });
  EXPECT_EQ(got, 0x803456);
}

TEST_F(RGBSelector, TransparentStripDoubleClickAndTypedField) {
  EXPECT_EQ(Open(0x00FF00, [] {
              PtTestClick(SwatchOf(0));
              EXPECT_TRUE(PtWidgetFlags(Nth(PtSlider, 1)) & Pt_GHOST);
              EXPECT_FALSE(Marked(6));
              Press("Apply");
            }),
            -1);
  // A double click applies at once.
  EXPECT_EQ(Open(0x00FF00, [] { PtTestClickAt(SwatchOf(9), 8, 8, Ph_BUTTON_SELECT, 2); }),
            0x0000FF);
}

// A component typed into its field goes through the one check of a typed whole number: a
// fraction ("12,5" read 12, a point or comma dropped), letters or a number past a byte's 255
// are refused in words, the field keeps the typing and the colour applied is the one before.
std::vector<std::string> gTold;
int AnswerBoxes(void*, unsigned) {
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message || !PtTestIsVisible(message)) return Pt_CONTINUE;
  gTold.push_back(PtTestText(message));
  PtTestClick(PtTestFind(PtGetWindow(message), "btn1"));
  return Pt_CONTINUE;
}

TEST_F(RGBSelector, ATypedComponentIsAWholeByteOrRefusedInWords) {
  struct Case {
    const char* typed;
    const char* shown;  // the field after Enter (three characters at most are typed)
    int colour;         // applied
    const char* told;   // a part of the words, or null
  } cases[] = {
      {"128", "128", 0x800203, nullptr},
      {" 7", "7", 0x070203, nullptr},
      {"12,5", "12,", 0x010203, "дробное \"12,\""},
      {"0.5", "0.5", 0x010203, "дробное \"0.5\""},
      {"7a", "7a", 0x010203, "\"7a\" не число"},
      {"", "", 0x010203, "\"\" не число"},
      {"300", "300", 0x010203, "300 вне пределов от 0 до 255"},
      {"-1", "-1", 0x010203, "-1 вне пределов"},
  };
  const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    gTold.clear();
    EXPECT_EQ(Open(0x010203, [&c] {
                PtWidget_t* red = Nth(PtText, 0);
                PtTestClick(red);
                PtTestKey(red, 'a', Pk_KM_Ctrl);
                PtTestKey(red, Pk_BackSpace, 0);
                PtTestType(red, c.typed);
                PtTestKey(red, Pk_Return, 0);
                if (c.told) PtTestWaitUntil([] { return !gTold.empty(); }, 5000);
                EXPECT_STREQ(PtGetString(red, Pt_ARG_TEXT_STRING), c.shown);
                Press("Apply");
              }),
              c.colour);
    if (c.told) {
      ASSERT_EQ(gTold.size(), 1u);
      EXPECT_NE(gTold[0].find(c.told), std::string::npos) << gTold[0];
    } else {
      EXPECT_TRUE(gTold.empty());
    }
  }
  PtAppRemoveTimer(answer);
}

TEST_F(RGBSelector, CancelCloseAndABlockedParent) {
  PtSetResource(parent, Pt_ARG_CURSOR_TYPE, Ph_CURSOR_FINGER, 0);
  EXPECT_EQ(Open(0x010203, [this] {
              EXPECT_TRUE(Blocked());
              EXPECT_EQ(PtGetLong(parent, Pt_ARG_CURSOR_TYPE), Ph_CURSOR_WAIT);
              PtTestClick(SwatchOf(2));
              Press("Cancel");
            }),
            0x010203);
  EXPECT_FALSE(Blocked());
  EXPECT_EQ(PtGetLong(parent, Pt_ARG_CURSOR_TYPE), Ph_CURSOR_FINGER);
  // The window manager's close is a cancel.
  EXPECT_EQ(Open(0x010203, [] {
              PtTestClick(SwatchOf(2));
              PtTestWindowClose(Dialog());
            }),
            0x010203);
  // A parent blocked before stays blocked.
  PtSetResource(parent, Pt_ARG_FLAGS, Pt_BLOCKED, Pt_BLOCKED);
  EXPECT_EQ(Open(0xFFFFFF, [] { PtTestKey(Dialog(), 'c', 0); }), 0xFFFFFF);
  EXPECT_TRUE(Blocked());
  // Without a parent the dialog stands alone.
  AnswerWhenUp("Apply", [] { PtTestClickAt(SwatchOf(3), 8, 8, Ph_BUTTON_SELECT, 2); });
  EXPECT_EQ(DvlRGBColorSel(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0,
                           nullptr),
            0xC0C0C0);
}

// A cancel is told from every colour applied, transparent (-1) too; a cancel leaves the colour.
TEST_F(RGBSelector, AppliedTellsACancelFromTransparent) {
  struct Case {
    int start;
    std::function<void()> answer;
    bool applied;
    int colour;
  } cases[] = {{-1, [] { Press("Cancel"); }, false, -1},
               {0, [] { Press("Cancel"); }, false, 0},
               {0, [] { PtTestClick(SwatchOf(0)); Press("Apply"); }, true, -1},
               {-1, [] { Press("Apply"); }, true, -1},
               {0, [] { PtTestWindowClose(Dialog()); }, false, 0}};
  for (const Case& c : cases) {
    AnswerWhenUp("Apply", c.answer);
    int colour = c.start;
    EXPECT_EQ(DvlRGBColorApplied(parent, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 &colour, 0, nullptr),
              c.applied);
    EXPECT_EQ(colour, c.colour);
  }
}

TEST_F(RGBSelector, FlagTwoPlacesTheDialogAtTheLastPress) {
  PtTestClickAt(parent, 50, 40, Ph_BUTTON_SELECT, 1);
  PhPoint_t press = PtLastPointerPress();
  Open(0, [press] {
    PhArea_t a = AreaOf(Dialog());
    EXPECT_EQ(a.pos.x, press.x);
    EXPECT_EQ(a.pos.y, press.y);
    Press("Cancel");
  }, 0x02);
}

TEST_F(RGBSelector, EnteringASwatchShowsItsBalloon) {
  Open(0xFF0000, [] {
    PtWidget_t* swatch = SwatchOf(16);
    PtTestMove(swatch, 8, 8, 0);
    PtWidget_t* balloon = PtTestFind(Dialog(), "R:255 G:0 B:0");
    ASSERT_NE(balloon, nullptr);
    // Kept inside the palette: it ends at 183 at the latest.
    PhArea_t a = AreaOf(balloon);
    EXPECT_LE(a.pos.x + a.size.w, 187);
    PtTestMove(Dialog(), 5, 5, 0);
    EXPECT_EQ(PtTestFind(Dialog(), "R:255 G:0 B:0"), nullptr);
    Press("Cancel");
  });
}

// The balloon of the swatch under the pointer leaves the swatch to the click: the colour is
// picked with the mouse, as the pointer gives the click to whatever lies on top there.
TEST_F(RGBSelector, ASwatchUnderItsBalloonTakesTheClick) {
  Open(0x00FF00, [] {
    PtWidget_t* swatch = SwatchOf(16);
    PtTestMove(swatch, 6, 6, 0);
    ASSERT_NE(PtTestFind(Dialog(), "R:255 G:0 B:0"), nullptr);
    const PhArea_t a = AreaOf(swatch);
    PtTestClickAt(PtWidgetParent(swatch), a.pos.x + 6, a.pos.y + 6, Ph_BUTTON_SELECT, 1);
    EXPECT_TRUE(Marked(16));
    Press("Cancel");
  });
}

// The balloon lies below its swatch, over the swatch of the next row, where the pointer goes
// next: it lets the click through to that swatch. It took the click, and no colour of the
// palette could be picked with the mouse.
TEST_F(RGBSelector, ABalloonOverTheNextRowLetsTheClickThrough) {
  const struct {
    int hovered, clicked;
  } cases[] = {{8, 16}, {1, 9}, {20, 28}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.hovered) + " " + std::to_string(c.clicked));
    const int got = Open(0x123456, [&c] {
      PtTestMove(SwatchOf(c.hovered), 8, 8, 0);
      PtWidget_t* balloon = PtTestFind(Dialog(), BalloonOf(c.hovered).c_str());
      ASSERT_NE(balloon, nullptr);
      const PhArea_t b = AreaOf(balloon), s = AreaOf(SwatchOf(c.clicked));
      const PhPoint_t at{static_cast<short>(s.pos.x + 8), static_cast<short>(s.pos.y + 8)};
      // The fixture is the fault: the balloon stands over the point clicked.
      ASSERT_TRUE(at.x >= b.pos.x && at.x < b.pos.x + b.size.w && at.y >= b.pos.y &&
                  at.y < b.pos.y + b.size.h);
      PtTestClickAt(PtWidgetParent(SwatchOf(c.clicked)), at.x, at.y, Ph_BUTTON_SELECT, 1);
      EXPECT_TRUE(Marked(c.clicked));
      Press("Apply");
    });
    EXPECT_EQ(got, RGB_Index2RGB(c.clicked));
  }
}

TEST_F(RGBSelector, GetSetColorPaintsTheButtonAndTheToolkitOpensThisSelector) {
  PhArea_t area{{10, 10}, {40, 20}};
  PtArg_t a[1];
  PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
  PtWidget_t* button = PtCreateWidget(PtButton, parent, 1, a);
  PtRealizeWidget(button);
  int colour = 0x123456;
  // Opened where the button was pressed.
  PtTestClickAt(button, 5, 5, Ph_BUTTON_SELECT, 1);
  const PhPoint_t press = PtLastPointerPress();
  AnswerWhenUp("Apply", [press] {
    const PhArea_t a = AreaOf(Dialog());
    EXPECT_EQ(a.pos.x, press.x);
    EXPECT_EQ(a.pos.y, press.y);
    PtTestClickAt(SwatchOf(11), 8, 8, Ph_BUTTON_SELECT, 2);
  });
  DvlGetSetColor(parent, button, &colour);
  EXPECT_EQ(colour, 0x00FFFF);
  EXPECT_EQ(PtGetLong(button, Pt_ARG_FILL_COLOR), 0x00FFFF);

  // The toolkit's dialogs (the symbol chooser's swatch) open this selector.
  EXPECT_EQ(QvGetColorChooser(), &DvlRGBColorSel);
  AnswerWhenUp("Apply", [] { PtTestClickAt(SwatchOf(1), 8, 8, Ph_BUTTON_SELECT, 2); });
  EXPECT_EQ(QvChooseColor(parent, nullptr, nullptr, nullptr, "helv10b", nullptr, nullptr,
                          0xFFFFFF, 0, nullptr),
            0x000000);
}

TEST_F(RGBSelector, IndexFrontEndReturnsTheIndex) {
  AnswerWhenUp("Apply", [] {
    EXPECT_TRUE(Marked(5));
    PtTestClick(SwatchOf(20));
    EXPECT_TRUE(Marked(20));
    EXPECT_FALSE(Marked(5));
    Press("Apply");
  });
  EXPECT_EQ(DvlRGBIndexColorSel(parent, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 5,
                                0, nullptr),
            20);
  AnswerWhenUp("Apply", [] { Press("Cancel"); });
  EXPECT_EQ(DvlRGBIndexColorSel(parent, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 5,
                                0, nullptr),
            5);
}

}  // namespace
