// The symbol chooser on a small library of the test's own, answered by an operator: the rows
// of the gallery, the extension filter, groups, rotations, colours and the results.
#include <algorithm>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "platform/gui/events.h"
#include "platform/gui/image.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvcolour.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvsymsel.h"
#include "toolkit/tests/qvimage_fixture.h"

namespace {

using dovrel::test::ReadFile;
using dovrel::test::TempDir;
using dovrel::test::WriteFile;

// Writes a w x h image, the left half red and the right half blue.
void WriteSymbol(const std::string& path, int w, int h, int format) {
  qvtest::Image image = qvtest::MakeImage(Pg_IMAGE_DIRECT_888, w, h,
                                          [w](int x, int) { return x < w / 2 ? Pg_RED : Pg_BLUE; });
  ASSERT_EQ(PxWriteImage(path.c_str(), image.get(), nullptr, format, 0), 0) << path;
}

struct Operator {
  std::function<void(PtWidget_t*)> act;
  bool done = false;
  int depth = PtModalDepth();  // the test's own, where the chooser is opened
};
int Act(void* data, unsigned) {
  auto* op = static_cast<Operator*>(data);
  PtWidget_t* w = op->done ? nullptr : ApGetWidgetPtr(nullptr, "symbol_select_dial");
  if (!w || !PtTestIsVisible(w)) return Pt_CONTINUE;
  // The gallery is filled once the chooser waits for the operator in its own loop (a symbol is
  // described as soon as the first is shown, while images after it may still load).
  if (PtModalDepth() <= op->depth) return Pt_CONTINUE;
  op->done = true;
  op->act(w);
  return Pt_CONTINUE;
}

// The gallery's labels in order.
std::vector<PtWidget_t*> Labels(PtWidget_t* window) {
  std::vector<PtWidget_t*> labels;
  PtWidget_t* display = ApGetWidgetPtr(window, "symbol_display");
  for (PtWidget_t* w = PtWidgetChildFront(display); w; w = PtWidgetBrotherInFront(w))
    if (PtWidgetClass(w) == PtLabel) labels.push_back(w);
  return labels;
}
std::vector<std::string> Names(PtWidget_t* window) {
  std::vector<std::string> names;
  for (PtWidget_t* l : Labels(window)) names.push_back(PtGetString(l, Pt_ARG_TEXT_STRING));
  return names;
}

// The colour chooser the suite would register: it records its texts and answers green.
std::vector<std::string> g_chooser_texts;
int GreenChooser(PtWidget_t*, const char* title, const char* transparent, const char* model,
                 const char*, const char* cancel, const char* apply, int, int, const PhPoint_t*) {
  g_chooser_texts = {title, transparent, model, cancel, apply};
  return 0x00FF00;
}

class QvSymSelTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(PtInit("qvsymsel_test"), 0); }
  void SetUp() override {
    mkdir((install_ / "Pict").c_str(), 0775);
    ASSERT_TRUE(WriteFile(install_ / "Pict/symbol_select_dial.wgtd",
                          ReadFile(std::string(DOVREL_SOURCE_DIR) + "/toolkit/pict/symbol_select_dial.wgtd")));
    snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", install_.path().c_str());
    for (const char* g : {"/pumps", "/valves"}) mkdir((lib_.path() + g).c_str(), 0775);
    for (int i = 0; i < 14; ++i) {
      char name[32];
      snprintf(name, sizeof name, "/pumps/p%02d.bmp", i);
      WriteSymbol(lib_.path() + name, 20, 16, Pi_FORMAT_BMP);
    }
    WriteSymbol(lib_.path() + "/pumps/a.gif", 12, 12, Pi_FORMAT_GIF);
    WriteFile(lib_.path() + "/valves/broken.bmp", "not an image");
    WriteSymbol(lib_.path() + "/valves/v1.bmp", 30, 10, Pi_FORMAT_BMP);
    PhArea_t area{{20, 20}, {300, 200}};
    PtArg_t a;
    PtSetArg(&a, Pt_ARG_AREA, &area, 0);
    parent_ = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, &a);
    PtRealizeWidget(parent_);
  }
  void TearDown() override {
    PtDestroyWidget(parent_);
    QvSetColorChooser(nullptr);
  }

  int Run(std::function<void(PtWidget_t*)> act, unsigned flags, const char* ext) {
    Operator op{std::move(act)};
    unsigned timer = PtAppAddTimer(20, 20, Act, &op);
    // An operator who fails closes the window, so that the test ends (late enough for a loaded
    // machine: this only ends a test that failed).
    unsigned guard = PtAppAddTimer(60000, 0, [](void*, unsigned) -> int {
      if (PtWidget_t* w = ApGetWidgetPtr(nullptr, "symbol_select_dial")) PtTestWindowClose(w);
      return Pt_END;
    }, nullptr);
    int result = QvSymbolSelectDialog(parent_, flags, nullptr, nullptr, lib_.path().c_str(), group_,
                                      name_, &colour_, ext ? ext_ : nullptr);
    PtAppRemoveTimer(timer);
    PtAppRemoveTimer(guard);
    EXPECT_TRUE(op.done);
    return result;
  }
  void SetExt(const char* ext) { snprintf(ext_, sizeof ext_, "%s", ext); }

  TempDir install_, lib_;
  PtWidget_t* parent_ = nullptr;
  char group_[49] = "pumps";
  char name_[49] = "";
  char ext_[49] = "bmp";
  int colour_ = -1;
};

TEST_F(QvSymSelTest, GalleryRowsAndFilterAndDoubleClick) {
  int result = Run(
      [&](PtWidget_t* window) {
        std::vector<PtWidget_t*> labels = Labels(window);
        ASSERT_EQ(labels.size(), 14u);  // a.gif is not shown with "bmp"
        std::vector<int> rows;
        short y = -1;
        for (PtWidget_t* l : labels) {
          PhArea_t area{};
          PtWidgetArea(l, &area);
          if (area.pos.y != y) rows.push_back(0), y = area.pos.y;
          ++rows.back();
        }
        EXPECT_EQ(rows, (std::vector<int>{6, 6, 2}));
        std::string descr = PtTestText(ApGetWidgetPtr(window, "symbol_selected_descr"));
        EXPECT_EQ(descr, "pumps | p00.bmp (20 x 16)");
        // A double click on the image's left (red) half, which is centred over the name.
        PhArea_t area{};
        PtWidgetArea(labels[3], &area);
        PtTestClickAt(labels[3], area.size.w / 2 - 5, 2, Ph_BUTTON_SELECT, 2);
      },
      0, "bmp");
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(name_, "p03");
  EXPECT_STREQ(ext_, "bmp");
  EXPECT_STREQ(group_, "pumps");
  EXPECT_EQ(colour_, static_cast<int>(Pg_RED));  // the pixel under the pointer
  EXPECT_EQ(PtWidgetFlags(parent_) & Pt_BLOCKED, 0);

  // An empty extension shows every image kind.
  SetExt("");
  result = Run(
      [&](PtWidget_t* window) {
        std::vector<std::string> names = Names(window);
        EXPECT_EQ(names.size(), 15u);
        EXPECT_EQ(names[0], "a.gif");
        PtTestKey(window, Pk_Escape, 0);
      },
      0, "");
  EXPECT_EQ(result, 0);
}

// A group of more symbols than the gallery shows at once: every one is placed below the
// others, and the last can be scrolled to and chosen.
TEST_F(QvSymSelTest, EverySymbolOfALargeGroupCanBeChosen) {
  mkdir((lib_.path() + "/many").c_str(), 0775);
  for (int i = 0; i < 60; ++i) {
    char name[32];
    snprintf(name, sizeof name, "/many/s%02d.bmp", i);
    WriteSymbol(lib_.path() + name, 40, 40, Pi_FORMAT_BMP);
  }
  snprintf(group_, sizeof group_, "many");
  int result = Run(
      [&](PtWidget_t* window) {
        std::vector<PtWidget_t*> labels = Labels(window);
        ASSERT_EQ(labels.size(), 60u);
        EXPECT_EQ(Names(window).back(), "s59.bmp");
        // Rows are filled across the gallery, the last as the first: 6 each.
        std::vector<int> rows;
        short row_y = -1;
        for (PtWidget_t* l : labels) {
          PhArea_t area{};
          PtWidgetArea(l, &area);
          if (area.pos.y != row_y) rows.push_back(0), row_y = area.pos.y;
          ++rows.back();
        }
        EXPECT_EQ(rows, std::vector<int>(10, 6));
        PhArea_t shown{}, last{};
        PtWidgetArea(ApGetWidgetPtr(window, "symbol_display"), &shown);
        PtWidgetArea(labels.back(), &last);
        EXPECT_GT(last.pos.y, shown.size.h);  // beyond the first screen
        PhPoint_t to{0, static_cast<short>(last.pos.y)};
        PtSetResource(ApGetWidgetPtr(window, "symbol_display"), Pt_ARG_SCROLL_AREA_POS, &to, 0);
        PtTestClickAt(labels.back(), last.size.w / 2 - 5, 2, Ph_BUTTON_SELECT, 2);
      },
      0, "bmp");
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(group_, "many");
  EXPECT_STREQ(name_, "s59");
}

// A group taller than a gallery position can reach: the first symbols are placed in order,
// every one within the gallery (none wrapped above it), and a note below the last tells that
// the others are not shown; the last placed can be scrolled to and chosen.
TEST_F(QvSymSelTest, AGroupTallerThanTheGalleryCanHoldIsToldCut) {
  mkdir((lib_.path() + "/tall").c_str(), 0775);
  constexpr int kCount = 35;  // one to a row, 1000 pixels tall: more than 32767 pixels in all
  for (int i = 0; i < kCount; ++i) {
    char name[32];
    snprintf(name, sizeof name, "/tall/t%02d.bmp", i);
    WriteSymbol(lib_.path() + name, 240, 1000, Pi_FORMAT_BMP);
  }
  snprintf(group_, sizeof group_, "tall");
  std::string last_name;
  int result = Run(
      [&](PtWidget_t* window) {
        std::vector<PtWidget_t*> symbols, notes;
        for (PtWidget_t* l : Labels(window)) {
          const char* data = static_cast<const char*>(PtGetData(l, Pt_ARG_USER_DATA, nullptr));
          (data && data[0] == '@' ? symbols : notes).push_back(l);
        }
        ASSERT_GT(symbols.size(), 20u);
        ASSERT_LT(symbols.size(), static_cast<size_t>(kCount));
        int bottom = 0;
        for (size_t i = 0; i < symbols.size(); ++i) {
          char name[32];
          snprintf(name, sizeof name, "t%02d.bmp", static_cast<int>(i));
          EXPECT_EQ(PtGetString(symbols[i], Pt_ARG_TEXT_STRING), std::string(name));  // the first, in order
          PhArea_t area{};
          PtWidgetArea(symbols[i], &area);
          EXPECT_GT(area.pos.y, bottom) << name;  // below the one before: none wrapped
          bottom = area.pos.y + area.size.h;
        }
        ASSERT_EQ(notes.size(), 1u);
        PhArea_t note{};
        PtWidgetArea(notes[0], &note);
        EXPECT_GT(note.pos.y, bottom);
        EXPECT_LE(note.pos.y + note.size.h, 32767);
        EXPECT_NE(std::string(PtTestText(notes[0])), "");
        PhArea_t last{};
        PtWidgetArea(symbols.back(), &last);
        PhPoint_t to{0, static_cast<short>(last.pos.y)};
        PtSetResource(ApGetWidgetPtr(window, "symbol_display"), Pt_ARG_SCROLL_AREA_POS, &to, 0);
        last_name = PtGetString(symbols.back(), Pt_ARG_TEXT_STRING);
        PtTestClickAt(symbols.back(), last.size.w / 2 - 5, 2, Ph_BUTTON_SELECT, 2);
      },
      0, "bmp");
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(group_, "tall");
  EXPECT_EQ(std::string(name_) + ".bmp", last_name);
}

TEST_F(QvSymSelTest, GroupRotationAndColour) {
  QvSetColorChooser(GreenChooser);
  int result = Run(
      [&](PtWidget_t* window) {
        // Another group: refilled, its first loadable symbol selected.
        PtWidget_t* groups = ApGetWidgetPtr(window, "symbol_group");
        PtTestSelect(groups, PtListItemPos(groups, "valves"));
        EXPECT_EQ(Names(window), std::vector<std::string>{"v1.bmp"});
        EXPECT_STREQ(PtTestText(ApGetWidgetPtr(window, "symbol_selected_descr")), "valves | v1.bmp (30 x 10)");
        // Rotated right: 10 x 30.
        PtTestClick(ApGetWidgetPtr(window, "rotater"));
        EXPECT_STREQ(PtTestText(ApGetWidgetPtr(window, "symbol_selected_descr")), "valves | v1.bmp (10 x 30)");
        // The swatch opens the registered chooser.
        PtTestClick(ApGetWidgetPtr(window, "symbol_background"));
        PtTestClick(ApGetWidgetPtr(window, "symbol_select_apply"));
      },
      0, "bmp");
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(group_, "valves");
  EXPECT_STREQ(name_, "v1");
  EXPECT_EQ(colour_, 0x00FF00);
  std::vector<std::string> expected;
  char text[129];
  for (int n : {30432, 29935, 29987, 30392, 30241}) expected.push_back(Qvmsgtxt(n, text, nullptr, 0));
  EXPECT_EQ(g_chooser_texts, expected);
}

// A group that shows no symbol (none of its files is an image, or none loads) has none
// selected: Apply gives that group and no name, not the symbol selected in the group before.
TEST_F(QvSymSelTest, AGroupWithoutSymbolsGivesNoSymbol) {
  mkdir((lib_.path() + "/empty").c_str(), 0775);
  WriteFile(lib_.path() + "/empty/notes.txt", "no image");
  mkdir((lib_.path() + "/broken").c_str(), 0775);
  WriteFile(lib_.path() + "/broken/b1.bmp", "not an image");
  for (const char* group : {"empty", "broken"}) {
    snprintf(group_, sizeof group_, "pumps");
    snprintf(name_, sizeof name_, "before");
    SetExt("bmp");
    int result = Run(
        [&](PtWidget_t* window) {
          PtWidget_t* groups = ApGetWidgetPtr(window, "symbol_group");
          ASSERT_GT(PtListItemPos(groups, group), 0) << group;
          PtTestSelect(groups, PtListItemPos(groups, group));
          EXPECT_TRUE(Names(window).empty()) << group;
          EXPECT_STREQ(PtTestText(ApGetWidgetPtr(window, "symbol_selected_descr")), "") << group;
          PtTestClick(ApGetWidgetPtr(window, "symbol_select_apply"));
        },
        0, "bmp");
    EXPECT_EQ(result, 1) << group;
    EXPECT_STREQ(group_, group);
    EXPECT_STREQ(name_, "") << group;
    EXPECT_STREQ(ext_, "") << group;
  }
}

// Names on disk are CP866 as the mimics keep them; the chooser shows them in UTF-8 and gives
// them back as they are on disk.
TEST_F(QvSymSelTest, CyrillicGroupAndSymbol) {
  const std::string group = Utf8ToCp866("Насосы"), name = Utf8ToCp866("Насос");
  mkdir((lib_.path() + "/" + group).c_str(), 0775);
  WriteSymbol(lib_.path() + "/" + group + "/" + name + ".bmp", 10, 10, Pi_FORMAT_BMP);
  int result = Run(
      [&](PtWidget_t* window) {
        PtWidget_t* groups = ApGetWidgetPtr(window, "symbol_group");
        PtTestSelect(groups, PtListItemPos(groups, "Насосы"));
        EXPECT_EQ(Names(window), std::vector<std::string>{"Насос.bmp"});
        PtTestClick(ApGetWidgetPtr(window, "symbol_select_apply"));
      },
      0, "bmp");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(std::string(group_), group);
  EXPECT_EQ(std::string(name_), name);
}

// A symbol whose file name holds a character that marks a part of user data ('#', '|', '[')
// is chosen by its whole name: a double click on it gives it, not the symbol selected before.
TEST_F(QvSymSelTest, NameHoldingUserDataMarkers) {
  mkdir((lib_.path() + "/marks").c_str(), 0775);
  WriteSymbol(lib_.path() + "/marks/a.bmp", 10, 10, Pi_FORMAT_BMP);
  WriteSymbol(lib_.path() + "/marks/p#1|x.bmp", 10, 10, Pi_FORMAT_BMP);
  snprintf(group_, sizeof group_, "marks");
  int result = Run(
      [&](PtWidget_t* window) {
        std::vector<PtWidget_t*> labels = Labels(window);
        ASSERT_EQ(labels.size(), 2u);
        EXPECT_STREQ(PtGetString(labels[1], Pt_ARG_TEXT_STRING), "p#1|x.bmp");
        PhArea_t area{};
        PtWidgetArea(labels[1], &area);
        PtTestClickAt(labels[1], area.size.w / 2, 2, Ph_BUTTON_SELECT, 2);
      },
      0, "bmp");
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(name_, "p#1|x");
}

// A file whose name no record can hold is not offered, and what is given back fits the
// buffers: a name of at most 48 characters, an extension of at most 4.
TEST_F(QvSymSelTest, OverlongNamesAreNotOffered) {
  mkdir((lib_.path() + "/long").c_str(), 0775);
  WriteSymbol(lib_.path() + "/long/a." + std::string(50, 'x') + ".bmp", 10, 10, Pi_FORMAT_BMP);
  WriteSymbol(lib_.path() + "/long/" + std::string(48, 'y') + ".bmp", 10, 10, Pi_FORMAT_BMP);
  snprintf(group_, sizeof group_, "long");
  struct {
    char ext[6];
    char guard[16];
  } out{};
  snprintf(out.ext, sizeof out.ext, "bmp");
  int result = Run(
      [&](PtWidget_t* window) {
        EXPECT_EQ(Names(window), std::vector<std::string>{std::string(48, 'y') + ".bmp"});
        PtTestClick(ApGetWidgetPtr(window, "symbol_select_apply"));
      },
      0, nullptr);
  // Run passes its own extension buffer when asked; this one is the caller's small one.
  (void)result;
  Operator op{[&](PtWidget_t* window) { PtTestClick(ApGetWidgetPtr(window, "symbol_select_apply")); }};
  unsigned timer = PtAppAddTimer(20, 20, Act, &op);
  result = QvSymbolSelectDialog(parent_, 0, nullptr, nullptr, lib_.path().c_str(), group_, name_,
                                &colour_, out.ext);
  PtAppRemoveTimer(timer);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(std::string(name_), std::string(48, 'y'));
  EXPECT_STREQ(out.ext, "bmp");
  EXPECT_EQ(std::string(out.guard, sizeof out.guard), std::string(sizeof out.guard, '\0'));
}

// A group directory whose name no record can hold is not offered: cut to 48 characters it
// would be the group of that name, whose symbols would be shown and given back.
TEST_F(QvSymSelTest, OverlongGroupsAreNotOffered) {
  const std::string kept(48, 'g'), longer = kept + "_OLD";
  for (const std::string& g : {kept, longer}) mkdir((lib_.path() + "/" + g).c_str(), 0775);
  WriteSymbol(lib_.path() + "/" + kept + "/k.bmp", 10, 10, Pi_FORMAT_BMP);
  WriteSymbol(lib_.path() + "/" + longer + "/old.bmp", 10, 10, Pi_FORMAT_BMP);
  int result = Run(
      [&](PtWidget_t* window) {
        PtWidget_t* groups = ApGetWidgetPtr(window, "symbol_group");
        EXPECT_EQ(PtListItemPos(groups, longer.c_str()), 0);
        ASSERT_GT(PtListItemPos(groups, kept.c_str()), 0);
        PtTestSelect(groups, PtListItemPos(groups, kept.c_str()));
        EXPECT_EQ(Names(window), std::vector<std::string>{"k.bmp"});
        PtTestClick(ApGetWidgetPtr(window, "symbol_select_apply"));
      },
      0, "bmp");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(std::string(group_), kept);
  EXPECT_STREQ(name_, "k");
}

// Images other than bitmaps load with a progress dialog, which lets events run: what the
// operator does while the gallery fills counts, and a group chosen meanwhile fills the gallery
// with its own symbols only.
class QvSymSelLoadingTest : public QvSymSelTest {
 protected:
  void SetUp() override {
    QvSymSelTest::SetUp();
    mkdir((lib_.path() + "/many").c_str(), 0775);
    for (int i = 0; i < 40; ++i) {
      char name[32];
      snprintf(name, sizeof name, "/many/m%02d.gif", i);
      WriteSymbol(lib_.path() + name, 96, 96, Pi_FORMAT_GIF);
    }
    snprintf(group_, sizeof group_, "many");
  }
  // The operator's steps, each taken on the first tick its condition holds (ticks come often
  // enough to come while the images load).
  struct Step {
    std::function<bool(PtWidget_t*)> ready;
    std::function<void(PtWidget_t*)> act;
  };
  int RunSteps(std::vector<Step> steps) {
    struct Script {
      std::vector<Step> steps;
      size_t next = 0;
    } script{std::move(steps)};
    unsigned timer = PtAppAddTimer(1, 1, [](void* data, unsigned) -> int {
      auto* sc = static_cast<Script*>(data);
      PtWidget_t* w = ApGetWidgetPtr(nullptr, "symbol_select_dial");
      if (sc->next >= sc->steps.size() || !w || !PtTestIsVisible(w)) return Pt_CONTINUE;
      Step& step = sc->steps[sc->next];
      if (!step.ready(w)) return Pt_CONTINUE;
      ++sc->next;
      step.act(w);
      return Pt_CONTINUE;
    }, &script);
    unsigned guard = PtAppAddTimer(60000, 0, [](void*, unsigned) -> int {
      if (PtWidget_t* w = ApGetWidgetPtr(nullptr, "symbol_select_dial")) PtTestWindowClose(w);
      return Pt_END;
    }, nullptr);
    int result = QvSymbolSelectDialog(parent_, 0, nullptr, nullptr, lib_.path().c_str(), group_,
                                      name_, &colour_, ext_);
    PtAppRemoveTimer(timer);
    PtAppRemoveTimer(guard);
    EXPECT_EQ(script.next, script.steps.size());
    return result;
  }
  static std::string Descr(PtWidget_t* window) {
    return PtTestText(ApGetWidgetPtr(window, "symbol_selected_descr"));
  }
};

TEST_F(QvSymSelLoadingTest, GroupChosenWhileTheGalleryLoads) {
  SetExt("");
  int result = RunSteps({
      {[](PtWidget_t* w) { return !Descr(w).empty(); },
       [](PtWidget_t* w) {
         PtWidget_t* groups = ApGetWidgetPtr(w, "symbol_group");
         PtTestSelect(groups, PtListItemPos(groups, "valves"));
       }},
      {[](PtWidget_t* w) { return Descr(w).rfind("valves |", 0) == 0; },
       [](PtWidget_t* w) {
         EXPECT_EQ(Names(w), std::vector<std::string>{"v1.bmp"});
         PtTestClick(ApGetWidgetPtr(w, "symbol_select_apply"));
       }},
  });
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(group_, "valves");
  EXPECT_STREQ(name_, "v1");
}

TEST_F(QvSymSelLoadingTest, ApplyWhileTheGalleryLoads) {
  SetExt("gif");
  int result = RunSteps({{[](PtWidget_t* w) { return !Descr(w).empty(); },
                          [](PtWidget_t* w) { PtTestClick(ApGetWidgetPtr(w, "symbol_select_apply")); }}});
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(group_, "many");
  EXPECT_STREQ(name_, "m00");
}

// Opened on the group's last symbol with its colour, Apply pressed before that one has loaded
// gives the symbol selected when it was pressed: the first shown, or one clicked; with none
// shown yet, the symbol opened on with its colour. A colour picked with the swatch meanwhile is
// the one given, and what the operator does after Apply, while the rest loads, counts no more.
// (The chooser moved its selection to the symbol opened on once it loaded, and gave that one
// back; then, pressed before any was shown, it gave the first symbol loaded without the colour,
// and dropped a colour picked without a click.)
TEST_F(QvSymSelLoadingTest, ApplyWhileTheGalleryLoadsGivesTheSymbolSelected) {
  QvSetColorChooser(GreenChooser);
  const struct {
    int shown;    // the labels shown when the operator acts (0: none yet), the last never
    int clicked;  // the label clicked before Apply, -1 none
    bool swatch;  // a colour picked with the swatch before Apply
    bool after;   // after Apply, the second label clicked and the window closed
    const char* name;
    int colour;
  } cases[] = {
      {1, -1, false, false, "m00", -1},       {2, 1, false, false, "m01", 0xFF0000},
      {0, -1, false, false, "m39", 0x123456}, {1, -1, true, false, "m00", 0x00FF00},
      {0, -1, true, false, "m39", 0x00FF00},  {2, -1, false, true, "m00", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " shown " + std::to_string(c.shown) +
                 (c.swatch ? " swatch" : "") + (c.after ? " after" : ""));
    SetExt("gif");
    snprintf(group_, sizeof group_, "many");
    snprintf(name_, sizeof name_, "m39");
    colour_ = 0x123456;
    const int shown = c.shown, clicked = c.clicked;
    const bool swatch = c.swatch, after = c.after;
    // Acted on while the gallery is still filling: the labels wanted shown (none: before the
    // first image has loaded), the last not yet.
    auto ready = [shown](PtWidget_t* w) {
      const std::vector<std::string> names = Names(w);
      return (shown == 0 ? names.empty() : static_cast<int>(names.size()) >= shown) &&
             std::find(names.begin(), names.end(), "m39.gif") == names.end();
    };
    auto act = [clicked, swatch, after](PtWidget_t* w) {
      if (clicked >= 0) PtTestClickAt(Labels(w)[clicked], 2, 2, Ph_BUTTON_SELECT, 1);
      if (swatch) PtTestClick(ApGetWidgetPtr(w, "symbol_background"));
      PtTestClick(ApGetWidgetPtr(w, "symbol_select_apply"));
      if (!after) return;
      PtTestClickAt(Labels(w)[1], 2, 2, Ph_BUTTON_SELECT, 1);
      PtTestWindowClose(w);
    };
    int result = RunSteps({{ready, act}});
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(group_, "many");
    EXPECT_STREQ(name_, c.name);
    EXPECT_STREQ(ext_, "gif");
    EXPECT_EQ(colour_, c.colour);
  }
}

// Another group chosen while the gallery still loads, then a label of the group before (still
// shown) clicked and Apply before the new group shows a symbol: nothing is chosen in it (the
// symbol selected or clicked in the group before, or the one opened on, was given with the new
// group's name: a symbol never shown there). Apply once the new group shows gives its own.
TEST_F(QvSymSelLoadingTest, AnotherGroupChosenWhileLoadingTakesNothingOfTheOneBefore) {
  mkdir((lib_.path() + "/other").c_str(), 0775);
  for (const char* name : {"/other/m39.gif", "/other/m00.gif", "/other/x01.gif"})
    WriteSymbol(lib_.path() + name, 96, 96, Pi_FORMAT_GIF);
  for (bool wait_for_it : {false, true}) {
    SCOPED_TRACE(wait_for_it);
    SetExt("gif");
    snprintf(group_, sizeof group_, "many");
    snprintf(name_, sizeof name_, "m39");
    colour_ = 0x123456;
    auto loading = [](PtWidget_t* w) {
      const std::vector<std::string> names = Names(w);
      return !names.empty() && std::find(names.begin(), names.end(), "m39.gif") == names.end();
    };
    auto other = [wait_for_it](PtWidget_t* w) {
      PtWidget_t* groups = ApGetWidgetPtr(w, "symbol_group");
      PtTestSelect(groups, PtListItemPos(groups, "other"));
      if (wait_for_it) return;
      // A label of the group before, still shown, clicked: no choice in the new group.
      const std::vector<PtWidget_t*> labels = Labels(w);
      if (!labels.empty()) PtTestClickAt(labels.back(), 2, 2, Ph_BUTTON_SELECT, 1);
      PtTestClick(ApGetWidgetPtr(w, "symbol_select_apply"));
    };
    auto shown = [](PtWidget_t* w) {
      const std::vector<std::string> names = Names(w);
      return std::find(names.begin(), names.end(), "x01.gif") != names.end();
    };
    auto apply = [](PtWidget_t* w) { PtTestClick(ApGetWidgetPtr(w, "symbol_select_apply")); };
    std::vector<Step> steps = {{loading, other}};
    if (wait_for_it) steps.push_back({shown, apply});
    EXPECT_EQ(RunSteps(steps), 1);
    EXPECT_STREQ(group_, "other");
    EXPECT_STREQ(name_, wait_for_it ? "m00" : "");
    EXPECT_EQ(colour_, -1);
  }
}

// Opened on the group's last symbol, the chooser moved its selection there when that one loaded,
// over a symbol double-clicked before: the symbol given back was not the one chosen.
TEST_F(QvSymSelLoadingTest, ASymbolDoubleClickedWhileTheGalleryLoadsIsTheOneGiven) {
  SetExt("gif");
  snprintf(name_, sizeof name_, "m39");
  // Acted on while the gallery is still filling: a label shown, the last one not yet.
  int result = RunSteps({{[](PtWidget_t* w) {
                            const std::vector<std::string> names = Names(w);
                            return !names.empty() &&
                                   std::find(names.begin(), names.end(), "m39.gif") == names.end();
                          },
                          [](PtWidget_t* w) { PtTestClickAt(Labels(w)[0], 2, 2, Ph_BUTTON_SELECT, 2); }}});
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(group_, "many");
  EXPECT_STREQ(name_, "m00");
  EXPECT_STREQ(ext_, "gif");
}

TEST_F(QvSymSelTest, Failures) {
  group_[0] = '\0';
  EXPECT_EQ(QvSymbolSelectDialog(parent_, SYMSEL_FIXED_GROUP, nullptr, nullptr, lib_.path().c_str(),
                                 group_, name_, &colour_, nullptr), -1);
  char text[129];
  EXPECT_STREQ(PW_err_msg, Qvmsgtxt(25540, text, nullptr, 0));
  // Without the picture: -1, the parent as it was.
  unlink((install_ / "Pict/symbol_select_dial.wgtd").c_str());
  snprintf(group_, sizeof group_, "pumps");
  EXPECT_EQ(QvSymbolSelectDialog(parent_, 0, nullptr, nullptr, lib_.path().c_str(), group_, name_,
                                 &colour_, nullptr), -1);
  EXPECT_EQ(PtWidgetFlags(parent_) & Pt_BLOCKED, 0);
}

}  // namespace
