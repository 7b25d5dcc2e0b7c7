// Per-program fonts from font.cfg, the scaling factor and the scaling of a window.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/faultlog.h"
#include "platform/gui/events.h"
#include "platform/gui/fonts.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlfont.h"

namespace {

namespace ts = dovrel::test;

// Checks how a program's font is chosen from font.cfg and how a window is scaled to it. The
// fixture gives each test its own configuration tree through CONFPATH, which the lookups read, so
// WriteConfig must run before the lookup it is meant to affect. The tests go from the lookup and
// its return codes to the factor taken from a font's size, and then to that factor applied to
// single widgets and whole windows. GszAppName selects the program's row, and being global it is
// put back after every test.
class Fonts : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir((tmp_ / "System").c_str(), 0755);
    setenv("CONFPATH", tmp_.path().c_str(), 1);
    saved_name_ = GszAppName;
  }
  void TearDown() override {
    unsetenv("CONFPATH");
    GszAppName = saved_name_;
  }
  // A null text removes font.cfg. The result of the removal is ignored, so this also works when no
  // file was written yet.
  void WriteConfig(const char* text) {
    std::string path = tmp_ / "System/font.cfg";
    if (text) ts::WriteFile(path, text);
    else std::remove(path.c_str());
  }
  ts::TempDir tmp_;
  const char* saved_name_ = nullptr;
};

// One lookup: the contents of font.cfg, the program that asks and the font it must get.
struct ConfigCase {
  const char* file;     // null: no file
  const char* program;  // the name the program gave DvlAppInit
  const char* font;
};
// The order the rows pin down is the program's own key, then FONT=, then the default TextFont09.
// With FONT_PANELSMITH=TextFont14 and FONT=TextFont12, PanelSmith gets 14 while DbForge, having no
// key there, gets 12.
const ConfigCase kConfigs[] = {
    {nullptr, "PanelSmith", "TextFont09"},
    {"FONT=TextFont12\n", "PanelSmith", "TextFont12"},
    {"FONT=TextFont12\n", "HistoryView", "TextFont12"},
    {"FONT_PANELSMITH=TextFont14\nFONT=TextFont12\n", "PanelSmith", "TextFont14"},
    {"FONT_PANELSMITH=TextFont14\nFONT=TextFont12\n", "DbForge", "TextFont12"},
    {"# FONT=TextFont20\n", "DbForge", "TextFont09"},
    {"# FONT=TextFont20\nFONT=TextFont12\n", "DbForge", "TextFont12"},
    {"FONT = Text Font 12   # every program\n", "DbForge", "TextFont12"},
    {"FONT_PANELSMITH = TextFont12 # editor\n", "PanelSmith", "TextFont12"},
    // The IoSetup row's key is spelt FONT_IOSETPU.
    {"FONT_IOSETUP=TextFont16\nFONT_IOSETPU=TextFont14\nFONT=TextFont12\n", "IoSetup", "TextFont14"},
    {"FONT_IOSETUP=TextFont16\nFONT=TextFont12\n", "IoSetup", "TextFont12"},
    // A program outside the table, and names match exactly.
    {"FONT_PANELSMITH=TextFont14\nFONT=TextFont12\n", "panelsmith", "TextFont12"},
    {"FONT_PANELSMITH=TextFont14\n", nullptr, "TextFont09"},
    // The first matching line wins; a key with nothing after it falls back.
    {"FONT=TextFont12\nFONT=TextFont16\n", "DbForge", "TextFont12"},
    {"FONT_DBFORGE=\nFONT=TextFont16\n", "DbForge", "TextFont16"},
};

TEST_F(Fonts, ProgramFontFromConfiguration) {
  for (const ConfigCase& c : kConfigs) {
    // Null file and program names are replaced by words here because a std::string must not be
    // built from a null pointer.
    SCOPED_TRACE(std::string(c.file ? c.file : "(no file)") + " for " +
                 (c.program ? c.program : "(none)"));
    WriteConfig(c.file);
    GszAppName = c.program;
    // Refilled on each pass, so a lookup that returned 0 without writing could not pass on the
    // font left by the previous case.
    char font[20] = "unchanged";
    EXPECT_EQ(GetSavedFont(font, sizeof font), 0);
    EXPECT_STREQ(font, c.font);
  }
  // By row number and by an explicit key.
  WriteConfig("FONT_PANELSMITH=TextFont14\nFONT_HISTORYVIEW=TextFont16\nFONT=TextFont12\n");
  char font[20];
  EXPECT_EQ(GetSavedFontByNum(font, sizeof font, 13), 0);
  EXPECT_STREQ(font, "TextFont16");
  // Row 99 lies outside the table. That is not an error: the lookup goes on to FONT= as if the
  // program had no key.
  EXPECT_EQ(GetSavedFontByNum(font, sizeof font, 99), 0);
  EXPECT_STREQ(font, "TextFont12");
  EXPECT_EQ(GetSavedFontByStr(font, sizeof font, "FONT_PANELSMITH="), 0);
  EXPECT_STREQ(font, "TextFont14");
  EXPECT_EQ(GetSavedFontByStr(font, sizeof font, "FONT_NOBODY="), 0);
  EXPECT_STREQ(font, "TextFont12");
  // A value too long for the buffer falls back; only a buffer too small for the default fails.
  WriteConfig("FONT_PANELSMITH=TextFont14bi\nFONT=helv9\n");
  GszAppName = "PanelSmith";
  // Eleven bytes hold exactly the ten characters of TextFont12 or TextFont09 and the terminator,
  // while TextFont14bi needs thirteen.
  char small[11];
  EXPECT_EQ(GetSavedFont(small, sizeof small), 0);
  EXPECT_STREQ(small, "helv9");
  // The rest of a line longer than 1023 characters is no line of its own: a comment's tail
  // is no setting.
  const std::string long_comment = "#" + std::string(1100, 'x') + " FONT=TextFont20\n";
  // Read in pieces of 1023 characters, the comment would leave a second piece of 78 x's and
  // FONT=TextFont20 with no # before it. TextFont12 must win, so that piece has to be dropped.
  WriteConfig((long_comment + "FONT=TextFont12\n").c_str());
  EXPECT_EQ(GetSavedFont(small, sizeof small), 0);
  EXPECT_STREQ(small, "TextFont12");
  WriteConfig(nullptr);
  // With no file only the default is left, and TextFont09 needs eleven bytes, one more than
  // offered.
  EXPECT_EQ(GetSavedFont(small, 10), -2);
  EXPECT_EQ(GetSavedFont(small, sizeof small), 0);
  EXPECT_STREQ(small, "TextFont09");
}

TEST_F(Fonts, FindStringReturnCodes) {
  char out[16];
  WriteConfig(nullptr);
  EXPECT_EQ(FontFindStringWithFont("FONT=", out, sizeof out), -2);  // no file
  WriteConfig("FONT_DBFORGE=\nFONT=TextFont12\tx\nFONT_PANELSMITH=TextFont14verylongname\n");
  // A null key means FONT=. The tab ends the value, so the x after it is not taken, whereas spaces
  // inside a value are squeezed out.
  EXPECT_EQ(FontFindStringWithFont(nullptr, out, sizeof out), 0);
  EXPECT_STREQ(out, "TextFont12");
  // A marker for the three failing calls below: whatever their code, they must leave the caller's
  // buffer as it was.
  std::strcpy(out, "kept");
  EXPECT_EQ(FontFindStringWithFont("FONT_DBFORGE=", out, sizeof out), -3);
  EXPECT_EQ(FontFindStringWithFont("FONT_PANELSMITH=", out, sizeof out), -2);  // too long
  EXPECT_EQ(FontFindStringWithFont("FONT_NOBODY=", out, sizeof out), -4);
  EXPECT_STREQ(out, "kept");
  EXPECT_EQ(FontFindStringWithFont("FONT=", out, 10), -2);  // "TextFont12" needs 11
  EXPECT_EQ(FontFindStringWithFont("FONT=", out, 11), 0);
  // An overlong CONFPATH gives -4, the same code as a key that is not found, while an unset one
  // gives -1.
  setenv("CONFPATH", std::string(1008, 'x').c_str(), 1);
  EXPECT_EQ(FontFindStringWithFont("FONT=", out, sizeof out), -4);
  unsetenv("CONFPATH");
  EXPECT_EQ(FontFindStringWithFont("FONT=", out, sizeof out), -1);

  char key[128];
  int row = 14;
  // The second argument decides how the third is read: 0 takes a pointer to a row number, 1 a
  // program name, and 2 is refused with -1. The key comes back without the '=' that the lookups by
  // key are given.
  EXPECT_EQ(FontFindDefRecord(key, 0, &row), 0);
  EXPECT_STREQ(key, "FONT_IOSETPU");
  EXPECT_EQ(FontFindDefRecord(key, 1, "ClockSet"), 0);
  EXPECT_STREQ(key, "FONT_CLOCKSET");
  EXPECT_EQ(FontFindDefRecord(key, 1, "Nobody"), -2);
  EXPECT_EQ(FontFindDefRecord(key, 2, "ClockSet"), -1);
  // Each row's number must equal its index, so a row inserted in the middle means renumbering
  // those after it.
  for (int i = 0; i < kFontDefCount; ++i) EXPECT_EQ(FontDef[i].number, i);

  // rm_sc edits the text in place, so it needs a writable array. It cuts from the first # and
  // drops the blanks, even the one inside the key.
  char line[] = "  FONT _X = Text Font 12 # a comment # more";
  rm_sc(line);
  EXPECT_STREQ(line, "FONT_X=TextFont12");
}

TEST_F(Fonts, FactorRoundingAndNames) {
  // The factor is the size in the font's name divided by 9, so helv18b gives 18/9 = 2 with its
  // style letter ignored. A name with no size, or with size 0, gives -1.
  EXPECT_FLOAT_EQ(FontGetCoeff("TextFont12"), 12.0f / 9.0f);
  EXPECT_FLOAT_EQ(FontGetCoeff("TextFont09"), 1.0f);
  EXPECT_FLOAT_EQ(FontGetCoeff("helv18b"), 2.0f);
  EXPECT_FLOAT_EQ(FontGetCoeff("courier"), -1.0f);
  EXPECT_FLOAT_EQ(FontGetCoeff("helv0"), -1.0f);
  // Starts at -1 so that the 0 seen afterwards proves the failing call wrote it.
  int n = -1;
  EXPECT_EQ(FontGetSize("courier", &n), -1);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(FontGetSize("TextFont12bi", &n), 0);
  EXPECT_EQ(n, 12);

  // A style replaces the one already in the name instead of being added to it: helv10b with i
  // becomes helv10i.
  struct { const char* font; const char* style; const char* result; } names[] = {
      {"TextFont12", "b", "TextFont12b"},
      {"TextFont12", "", "TextFont12"},
      {"helv10b", "i", "helv10i"},
      {"courier", "b", "courier"},  // no size: unchanged
  };
  for (auto& c : names) {
    char out[40];
    EXPECT_STREQ(FontMakeStrE(out, c.font, c.style), c.result) << c.font;
  }

  // 15 becomes 20 and 10 becomes 13 at 12/9; sizes likewise.
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  PhPoint_t pos{15, 10};
  PhDim_t dim{15, 10};
  PtArg_t args[2];
  PtSetArg(&args[0], Pt_ARG_POS, &pos, 0);
  PtSetArg(&args[1], Pt_ARG_DIM, &dim, 0);
  PtWidget_t* w = PtCreateWidget(PtLabel, win, 2, args);
  float k = FontGetCoeff("TextFont12");
  FontChangePropPos(w, k);
  FontChangePropDim(w, k);
  PhArea_t a;
  PtWidgetArea(w, &a);
  EXPECT_EQ(a.pos.x, 20);
  EXPECT_EQ(a.pos.y, 13);
  EXPECT_EQ(a.size.w, 20);
  EXPECT_EQ(a.size.h, 13);
  // A negative coordinate, or a size of 0, leaves that value alone, so these two calls change only
  // y and the height.
  FontChangePos(w, -1, 40);
  FontChangeDim(w, 0, 30);
  PtWidgetArea(w, &a);
  EXPECT_EQ(a.pos.x, 20);
  EXPECT_EQ(a.pos.y, 40);
  EXPECT_EQ(a.size.w, 20);
  EXPECT_EQ(a.size.h, 30);
  PtDestroyWidget(win);
}

// The arguments hold the addresses of pos and dim, which therefore have to live until the widget
// is created. Lists keep their font under another resource, hence font_type.
PtWidget_t* Make(PtWidgetClassRef_t cls, PtWidget_t* parent, short x, short y, unsigned short w,
                 unsigned short h, const char* font = nullptr, long font_type = Pt_ARG_TEXT_FONT) {
  PhPoint_t pos{x, y};
  PhDim_t dim{w, h};
  PtArg_t args[3];
  int n = 0;
  PtSetArg(&args[n++], Pt_ARG_POS, &pos, 0);
  PtSetArg(&args[n++], Pt_ARG_DIM, &dim, 0);
  if (font) PtSetArg(&args[n++], font_type, font, 0);
  return PtCreateWidget(cls, parent, n, args);
}

PhArea_t Area(PtWidget_t* w) {
  PhArea_t a;
  PtWidgetArea(w, &a);
  return a;
}

TEST_F(Fonts, WindowScaledWithSkipList) {
  PtWidget_t* win = Make(PtWindow, Pt_NO_PARENT, 0, 0, 300, 180);
  PtWidget_t* label = Make(PtLabel, win, 15, 10, 90, 18, "helv10b");
  PtWidget_t* pane = Make(PtPane, win, 15, 40, 150, 60);
  PtWidget_t* button = Make(PtButton, pane, 6, 9, 60, 21, "helv10");
  PtWidget_t* toggle = Make(PtToggleButton, win, 180, 10, 90, 18, "TextFont09");
  PtWidget_t* list = Make(PtList, win, 180, 40, 90, 60, "helv10i", Pt_ARG_LIST_FONT);
  PtWidget_t* bitmap = Make(PtBitmap, win, 30, 120, 16, 16);
  PtWidget_t* timer = Make(PtTimer, win, 60, 120, 10, 10);
  PtWidget_t* skipped = Make(PtPane, win, 100, 110, 150, 60);
  PtWidget_t* inner = Make(PtLabel, skipped, 6, 9, 60, 21, "helv10");
  // The list ends with a null pointer. Naming the pane also shields the label inside it.
  PtWidget_t* skip[] = {skipped, nullptr};

  // A factor of 1 or less, or a font without a size, changes nothing.
  for (const char* font : {"TextFont09", "helv8", "courier"}) {
    FontArrangeWindowF(win, font, skip);
    EXPECT_EQ(Area(win).size.w, 300) << font;
    EXPECT_EQ(Area(label).pos.x, 15) << font;
  }
  // The name carries a usable size, 12, but no such font exists. The call must fail before it
  // moves the label, which would otherwise stand at 20.
  EXPECT_EQ(FontSetResOneElem(label, "nosuch12"), -1);
  EXPECT_EQ(Area(label).pos.x, 15);

  EXPECT_EQ(FontArrangeWindowF(win, "TextFont12", skip), 0);
  // All values are at 12/9, whatever size the widget's old font had: 40 becomes 53.3, kept as 53,
  // and 21 becomes 28. The timer is neither moved nor resized.
  struct { PtWidget_t* w; PhArea_t area; } expected[] = {
      {win, {{0, 0}, {400, 240}}},
      {label, {{20, 13}, {120, 24}}},
      {pane, {{20, 53}, {200, 80}}},
      {button, {{8, 12}, {80, 28}}},  // relative to its scaled parent
      {toggle, {{240, 13}, {120, 24}}},
      {list, {{240, 53}, {120, 80}}},
      {bitmap, {{40, 160}, {16, 16}}},  // moved, never resized
      {timer, {{60, 120}, {10, 10}}},
      {skipped, {{100, 110}, {150, 60}}},
      {inner, {{6, 9}, {60, 21}}},
  };
  for (auto& e : expected) {
    SCOPED_TRACE(PtWidgetClassName(PtWidgetClass(e.w)));
    PhArea_t a = Area(e.w);
    EXPECT_EQ(a.pos.x, e.area.pos.x);
    EXPECT_EQ(a.pos.y, e.area.pos.y);
    EXPECT_EQ(a.size.w, e.area.size.w);
    EXPECT_EQ(a.size.h, e.area.size.h);
  }
  // The family and size come from the new font, the style from the widget's old one: helv10b turns
  // into TextFont12b and helv10i into TextFont12i.
  EXPECT_STREQ(PtGetString(label, Pt_ARG_TEXT_FONT), "TextFont12b");
  EXPECT_STREQ(PtGetString(button, Pt_ARG_TEXT_FONT), "TextFont12");
  EXPECT_STREQ(PtGetString(toggle, Pt_ARG_TEXT_FONT), "TextFont12");
  EXPECT_STREQ(PtGetString(list, Pt_ARG_LIST_FONT), "TextFont12i");
  EXPECT_STREQ(PtGetString(inner, Pt_ARG_TEXT_FONT), "helv10");
  FontQueryInfo info;
  ASSERT_EQ(PfQueryFont("TextFont12", &info), 0);
  EXPECT_EQ(PtGetLong(toggle, Pt_ARG_INDICATOR_WIDTH), info.size);
  EXPECT_EQ(PtGetLong(toggle, Pt_ARG_INDICATOR_HEIGHT), info.size);

  // A factor so large that places and sizes pass the 16-bit range keeps them at its end
  // instead of wrapping round to the other side.
  PtWidget_t* far = Make(PtLabel, Pt_NO_PARENT, 400, 300, 700, 20, "helv10");
  FontQueryInfo huge;
  ASSERT_EQ(PfQueryFont("TextFont900", &huge), 0);
  EXPECT_EQ(FontSetResOneElem(far, "TextFont900"), 0);
  EXPECT_EQ(Area(far).pos.x, 32767);
  EXPECT_EQ(Area(far).pos.y, 30000);
  EXPECT_EQ(Area(far).size.w, 65535);
  EXPECT_EQ(Area(far).size.h, 2000);
  PtDestroyWidget(far);

  // The scaled window shows: realized, every widget where it was put.
  PtRealizeWidget(win);
  PtTestWait(20);
  EXPECT_EQ(Area(label).pos.x, 20);
  EXPECT_EQ(Area(button).size.w, 80);
  PtDestroyWidget(win);
}

TEST_F(Fonts, AlignmentHelpers) {
  PtWidget_t* win = Make(PtWindow, Pt_NO_PARENT, 0, 0, 300, 200);
  PtWidget_t* a = Make(PtLabel, win, 10, 10, 100, 20);
  PtWidget_t* b = Make(PtLabel, win, 50, 80, 40, 20);
  PtWidget_t* c = Make(PtLabel, win, 0, 120, 70, 20);
  // The second label takes the first one's x and goes directly below it: 10 + 20 = 30.
  FontVertAlign(a, b);
  EXPECT_EQ(Area(b).pos.x, 10);
  EXPECT_EQ(Area(b).pos.y, 30);
  PtWidget_t* row[] = {a, b, c};
  // The last argument is the index of the widget to align to, so with three widgets 3 and -1 are
  // both refused.
  EXPECT_EQ(FontRBVertAlign(nullptr, row, 3, 3), -1);
  EXPECT_EQ(FontRBVertAlign(nullptr, row, 3, -1), -1);
  EXPECT_EQ(FontRBVertAlign(nullptr, row, 3, 0), 0);
  EXPECT_EQ(Area(b).pos.x, 70);  // right edges at 110
  EXPECT_EQ(Area(c).pos.x, 40);
  EXPECT_EQ(Area(c).pos.y, 120);
  EXPECT_EQ(IsInList(nullptr, a), 0);
  PtWidget_t* list[] = {win, nullptr};
  // The label matches through its parent window, which is in the list. A sibling in the list, as
  // below, does not count.
  EXPECT_EQ(IsInList(list, c), 1);
  PtWidget_t* other[] = {b, nullptr};
  EXPECT_EQ(IsInList(other, c), 0);
  EXPECT_EQ(FontSkipBranch(a, nullptr), 0);
  PtDestroyWidget(win);
}

}  // namespace
