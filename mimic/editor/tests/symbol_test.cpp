// A symbol drawn in PixelEdit, chosen with the Symbol tool and placed on PanelSmith's canvas,
// draws as it was drawn: the black X opaque, the white around it showing the mimic's background
// when the white was picked as the transparent colour in the chooser, else white. As PixelEdit
// saves it, and as a 1-bit file of two colours.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "editor_env.h"
#include "mimic/editor/panelsmith.h"
#include "mimic/editor/src/editor_internal.h"
#include "mimic/symbols/pixeledit.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"
#include "suite/dvltesting.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvsymbol.h"
#include "toolkit/qvsymsel.h"

namespace {

using editortest::BesideTheMenus;
using editortest::gConf;
namespace ts = dovrel::test;

short S(int v) { return static_cast<short>(v); }

bool IsX(int x, int y) { return x == y || x == 15 - y; }

// A 16 x 16 BMP of one bit per pixel: palette white, black; the X black.
std::string OneBitX() {
  const int row = 4;  // 16 bits padded to 4 bytes
  std::string pixels;
  for (int y = 15; y >= 0; --y) {
    unsigned char bytes[row] = {};
    for (int x = 0; x < 16; ++x)
      if (IsX(x, y)) bytes[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    pixels.append(reinterpret_cast<const char*>(bytes), row);
  }
  std::string out;
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i)); };
  auto u16 = [&](uint16_t v) { out += static_cast<char>(v), out += static_cast<char>(v >> 8); };
  const uint32_t offset = 14 + 40 + 8;
  out += "BM";
  u32(offset + static_cast<uint32_t>(pixels.size())), u16(0), u16(0), u32(offset);
  u32(40), u32(16), u32(16), u16(1), u16(1), u32(0), u32(static_cast<uint32_t>(pixels.size()));
  u32(2835), u32(2835), u32(2), u32(0);
  out += std::string("\xFF\xFF\xFF\x00\x00\x00\x00\x00", 8);  // white, black
  return out + pixels;
}

// The chooser's operator: once the chooser has listed the whole group (a label for each file
// of the group's directory), the symbol named, a click on its white (the transparent colour),
// or on its name (no colour picked), then Apply. A symbol not in the whole list: the operator
// closes the chooser, and the test fails on what was chosen. No time is set for the listing.
std::string gWanted;
std::string gGroupDir;
bool gPickWhite = true;
// Symbols clicked on in the chooser before the one wanted, each on its white.
std::vector<std::string> gWhiteFirst;
// After the symbol wanted, the colour swatch: "none" chosen in the colour selector (ChooseNone).
bool gNoneAtSwatch = false;
// The files of dir the chooser's filter offers ("" every file, else "bmp,png": those kinds).
int FilesIn(const std::string& dir, const std::string& filter = "") {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      const size_t dot = name.rfind('.');
      const std::string kind = dot == std::string::npos ? "" : name.substr(dot + 1);
      if (name[0] != '.' && (filter.empty() || ("," + filter + ",").find("," + kind + ",") != std::string::npos))
        ++n;
    }
    closedir(d);
  }
  return n;
}
// The chooser's filter of kinds, read from the chooser widget in the window it opened over (the
// Tools window, or gChooserOver).
PtWidget_t* gChooserOver = nullptr;
std::string ChooserFilter() {
  for (PtWidget_t* root : {ToolsWindow(), gChooserOver})
    for (PtWidget_t* w = PtWidgetFamily(root, nullptr); root && w; w = PtWidgetFamily(root, w))
      if (PtWidgetClass(w) == PtQvSymbolSelect) return PtGetString(w, Qv_ARG_SYMSEL_EXT);
  ADD_FAILURE() << "no chooser";
  return "";
}
int ChooseWhite(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* window = ApGetWidgetPtr(nullptr, "symbol_select_dial");
  if (window == nullptr || !PtTestIsVisible(window)) return Pt_CONTINUE;
  PtWidget_t* display = ApGetWidgetPtr(window, "symbol_display");
  PtWidget_t* wanted = nullptr;
  std::vector<PtWidget_t*> first(gWhiteFirst.size(), nullptr);
  int listed = 0;
  for (PtWidget_t* w = PtWidgetChildFront(display); w; w = PtWidgetBrotherInFront(w)) {
    if (PtWidgetClass(w) != PtLabel) continue;
    ++listed;
    if (gWanted == PtGetString(w, Pt_ARG_TEXT_STRING)) wanted = w;
    for (size_t i = 0; i < gWhiteFirst.size(); ++i)
      if (gWhiteFirst[i] == PtGetString(w, Pt_ARG_TEXT_STRING)) first[i] = w;
  }
  if (listed < FilesIn(gGroupDir, ChooserFilter())) return Pt_CONTINUE;  // still listing
  if (wanted == nullptr || std::count(first.begin(), first.end(), nullptr) > 0) {
    PtTestWindowClose(window);
    return Pt_END;
  }
  PhArea_t area{};
  for (PtWidget_t* w : first) {
    PtWidgetArea(w, &area);
    PtTestClickAt(w, area.size.w / 2, 2, Ph_BUTTON_SELECT, 1);
  }
  PtWidgetArea(wanted, &area);
  if (gPickWhite)
    PtTestClickAt(wanted, area.size.w / 2, 2, Ph_BUTTON_SELECT, 1);  // image pixel (8, 2): white
  else
    PtTestClickAt(wanted, area.size.w / 2, area.size.h - 3, Ph_BUTTON_SELECT, 1);  // its name
  if (gNoneAtSwatch) PtTestClick(ApGetWidgetPtr(window, "symbol_background"));
  PtTestClick(ApGetWidgetPtr(window, "symbol_select_apply"));
  return Pt_END;
}
// The colour selector the chooser's swatch opens (known by its model's label): the palette's
// first swatch, none (transparent), double-clicked.
int ChooseNone(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  char model[129] = "";
  Qvmsgtxt(29987, model, nullptr, 128);
  if (model[0] == '\0') {
    ADD_FAILURE() << "no text 29987";
    return Pt_END;
  }
  PtWidget_t* mark = PtTestFind(nullptr, model);
  if (mark == nullptr || !PtTestIsVisible(mark)) return Pt_CONTINUE;
  PtWidget_t* none = DvlColorSelSwatch(PtGetWindow(mark), 0);
  if (none == nullptr) {
    ADD_FAILURE() << "no swatch 0";
    PtTestWindowClose(PtGetWindow(mark));
    return Pt_END;
  }
  PtTestClickAt(none, 4, 4, Ph_BUTTON_SELECT, 2);
  return Pt_END;
}

class PlacedSymbol : public testing::Test {
 protected:
  void SetUp() override {
    // The chooser's window picture, as installed.
    mkdir((install_ / "Pict").c_str(), 0755);
    ASSERT_TRUE(ts::WriteFile(install_ / "Pict/symbol_select_dial.wgtd",
                              ts::ReadFile(std::string(DOVREL_SOURCE_DIR) +
                                           "/toolkit/pict/symbol_select_dial.wgtd")));
    snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", install_.path().c_str());
    library_ = *gConf / "Symbols";
    mkdir(library_.c_str(), 0755);
    mkdir((library_ + "/marks").c_str(), 0755);
    DovrelPathsReset();
    FreeDrawing();
    GstPS.drawing.header.background = 0xC0C0C0;
    GstPS.grid = PsGridSettings{};
    frame_ = ApLinkWindow(nullptr, "DrawFrame", InitDrawFrame, nullptr);
    tools_ = ApLinkWindow(nullptr, "Tools", InitTools, nullptr);
    ASSERT_NE(frame_, nullptr);
    ASSERT_NE(tools_, nullptr);
  }
  void TearDown() override {
    FreeDrawing();
    PtDestroyWidget(tools_);
    PtDestroyWidget(frame_);
    ps::ForgetWindows();
  }
  // The symbol chosen with the Symbol tool and placed at (x, y); then each of its pixels as the
  // canvas shows it.
  void PlaceAndCheck(const char* file, int x, int y, bool pick_white = true) {
    gWanted = file;
    gPickWhite = pick_white;
    GstPS.image_template.ext[0] = '\0';  // every kind of image offered, as from the menu
    gGroupDir = library_ + "/marks";
    const unsigned timer = PtAppAddTimer(30, 30, ChooseWhite, nullptr);
    ToolButton("Symbol");
    PtAppRemoveTimer(timer);
    ASSERT_EQ(+GstPS.tool, GT_Image);
    const std::string stem = std::string(file).substr(0, std::string(file).rfind('.'));
    ASSERT_EQ(std::string(GstPS.image_template.name), stem);
    EXPECT_EQ((GstPS.image_template.image_flags & IMAGE_TRANSPARENT) != 0, pick_white);
    white_ = pick_white ? 0xC0C0C0u : 0xFFFFFFu;
    for (unsigned long type : {Ph_EV_BUT_PRESS, Ph_EV_BUT_RELEASE}) {
      PhPointerEvent_t ptr{};
      ptr.pos = PhPoint_t{S(x), S(y)};
      ptr.buttons = Ph_BUTTON_SELECT;
      ptr.click_count = 1;
      PhEvent_t event{};
      event.type = type;
      event.data = &ptr;
      PtCallbackInfo_t info{};
      info.event = &event;
      DrawEventHandler(frame_, nullptr, &info);
    }
    ASSERT_NE(+GstPS.drawing.tail, nullptr);
    ASSERT_EQ(+GstPS.drawing.tail->type, GT_Image);
    Check(file);
    // Saved and opened again, as PanelView reads it too.
    snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Marks");
    ASSERT_EQ(SaveDynamix(nullptr, nullptr), 1);
    ASSERT_EQ(OpenMimic("Marks"), 1);
    Check(file);
  }
  void Check(const char* file) {
    DrawGobsForExtent(nullptr);
    PtTestWait(50);
    const PhPoint_t at = GstPS.drawing.tail->extent.ul;
    int wrong = 0;
    for (int py = 0; py < 16; ++py)
      for (int px = 0; px < 16; ++px) {
        const unsigned long want = IsX(px, py) ? 0x000000u : white_;
        const unsigned long got = PtTestPixel(frame_, at.x + px, at.y + py);
        if (got != want && ++wrong <= 3)
          ADD_FAILURE() << file << " pixel " << px << "," << py << ": " << std::hex << got;
      }
    EXPECT_EQ(wrong, 0) << file;
  }
  ts::TempDir install_;
  std::string library_;
  unsigned long white_ = 0xC0C0C0u;  // what the symbol's white shows as
  PtWidget_t* frame_ = nullptr;
  PtWidget_t* tools_ = nullptr;
};

// Chosen by its name, no transparent colour picked: drawn as it is, the white opaque. (The
// first choice of the editor: the template starts without a transparent colour.)
TEST_F(PlacedSymbol, ChosenWithoutAColourDrawsOpaque) {
  ASSERT_TRUE(ts::WriteFile(library_ + "/marks/plain.bmp", OneBitX()));
  PlaceAndCheck("plain.bmp", 300, 80, false);
}

TEST_F(PlacedSymbol, DrawsAsDrawnInPixelEdit) {
  // Drawn and saved in PixelEdit, in each of its file formats and image types.
  struct Case {
    int format, type;
    const char* name;
    const char* file;
  } cases[] = {{Pi_FORMAT_BMP, Pg_IMAGE_DIRECT_888, "cross", "cross.bmp"},
               {Pi_FORMAT_GIF, Pg_IMAGE_DIRECT_888, "cross_gif", "cross_gif.gif"},
               {Pi_FORMAT_PNG, Pg_IMAGE_DIRECT_8888, "cross_png", "cross_png.png"},
               {Pi_FORMAT_BMP, Pg_IMAGE_PALETTE_BYTE, "cross_pal", "cross_pal.bmp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    snprintf(SymbPath_g, sizeof SymbPath_g, "%s", library_.c_str());
    snprintf(SymGroup_g, sizeof SymGroup_g, "marks");
    snprintf(SymName_g, sizeof SymName_g, "%s", c.name);
    Pxe_InitializeImage(&Image_g, {16, 16}, c.format, c.type);
    Pxe_SetDrawColor(0x000000);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if (IsX(x, y)) Pxe_DrawPixel(&Image_g, PhPoint_t{S(x), S(y)});
    ASSERT_EQ(PixelEdit_SaveImage(), 0);
    Pxe_ClearImage(&Image_g);
    FreeDrawing();
    PlaceAndCheck(c.file, 100, 80);
  }
}

TEST_F(PlacedSymbol, OneBitSymbolDrawsAsDrawn) {
  ASSERT_TRUE(ts::WriteFile(library_ + "/marks/x1.bmp", OneBitX()));
  PlaceAndCheck("x1.bmp", 200, 80);
}

}  // namespace

namespace {

// The Tools window's menus and the canvas's menu answered by the item's text once one is up,
// then the chooser by ChooseWhite.
std::string gMenuItem;
PtWidget_t* gMenuRoots[2] = {};
int AnswerMenuThenChoose(void* data, unsigned id) {
  for (PtWidget_t* root : gMenuRoots)
    for (PtWidget_t* w = PtWidgetFamily(root, nullptr); root && w; w = PtWidgetFamily(root, w)) {
      if (PtWidgetClass(w) != PtMenu || !PtMenuIsUp(w)) continue;
      for (PtWidget_t* i = PtWidgetFamily(w, nullptr); i; i = PtWidgetFamily(w, i)) {
        std::string text = PtGetString(i, Pt_ARG_TEXT_STRING) ? PtGetString(i, Pt_ARG_TEXT_STRING) : "";
        text.erase(0, text.find_first_not_of(' '));
        text.erase(text.find_last_not_of(' ') + 1);
        if (PtWidgetClass(i) == PtLabel && text == gMenuItem) {
          PtTestClick(i);
          return Pt_CONTINUE;
        }
      }
      PtTestKey(w, Pk_Escape, 0);
      return Pt_CONTINUE;
    }
  return ChooseWhite(data, id);
}

// A symbol of w x h pixels of one colour, saved by PixelEdit in the group "marks".
void DrawSolid(const std::string& library, const char* name, int format, int type, int w, int h,
               uint32_t rgb) {
  snprintf(SymbPath_g, sizeof SymbPath_g, "%s", library.c_str());
  snprintf(SymGroup_g, sizeof SymGroup_g, "marks");
  snprintf(SymName_g, sizeof SymName_g, "%s", name);
  Pxe_InitializeImage(&Image_g, {S(w), S(h)}, format, type);
  Pxe_SetDrawColor(rgb);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Pxe_DrawPixel(&Image_g, PhPoint_t{S(x), S(y)});
  ASSERT_EQ(PixelEdit_SaveImage(), 0);
  Pxe_ClearImage(&Image_g);
}

// Symbols chosen and placed one after the other, by the Symbol button, the Tools menu and the
// canvas's menu, each followed by a click on the canvas: each placement is the symbol clicked
// in the chooser, at its size, whatever was chosen before and by whichever way; all are saved.
TEST_F(PlacedSymbol, EachPlacementIsTheSymbolChosen) {
  BesideTheMenus beside;
  DrawSolid(library_, "wide", Pi_FORMAT_BMP, Pg_IMAGE_DIRECT_888, 24, 12, 0x0000FF);
  DrawSolid(library_, "small", Pi_FORMAT_PNG, Pg_IMAGE_DIRECT_8888, 8, 6, 0xFF0000);
  DrawSolid(library_, "tall", Pi_FORMAT_GIF, Pg_IMAGE_DIRECT_888, 6, 20, 0x00A000);
  gGroupDir = library_ + "/marks";
  gPickWhite = false;
  gMenuRoots[0] = tools_, gMenuRoots[1] = frame_;
  enum How { kButton, kToolsMenu, kCanvasMenu };
  struct Step {
    How how;
    const char* file;
    int w, h;
    unsigned long colour;
    bool closed = false;  // the chooser closed unanswered
  } steps[] = {{kButton, "wide.bmp", 24, 12, 0x0000FFu},   {kButton, "small.png", 8, 6, 0xFF0000u},
               {kToolsMenu, "tall.gif", 6, 20, 0x00A000u}, {kButton, "wide.bmp", 24, 12, 0x0000FFu},
               {kCanvasMenu, "small.png", 8, 6, 0xFF0000u}, {kToolsMenu, "wide.bmp", 24, 12, 0x0000FFu},
               {kCanvasMenu, "tall.gif", 6, 20, 0x00A000u}, {kButton, "tall.gif", 6, 20, 0x00A000u},
               // The chooser closed: the symbol chosen last stands, whole.
               {kToolsMenu, "tall.gif", 6, 20, 0x00A000u, true}, {kButton, "small.png", 8, 6, 0xFF0000u},
               {kButton, "small.png", 8, 6, 0xFF0000u, true}};
  std::vector<std::string> placed;
  int x = 20;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.file);
    gWanted = s.closed ? "none" : s.file;
    gMenuItem = "Символ";
    const unsigned timer = PtAppAddTimer(30, 30, AnswerMenuThenChoose, nullptr);
    if (s.how == kButton) PtTestClickAt(PtTestFind(tools_, "Symbol"), 6, 8, Ph_BUTTON_SELECT, 1);
    if (s.how == kToolsMenu) PtTestClick(PtTestFind(tools_, "MTool"));
    if (s.how == kCanvasMenu) PtTestClickAt(frame_, 400, 300, Ph_BUTTON_MENU, 1);
    PtAppRemoveTimer(timer);
    PtTestClickAt(frame_, x, 100, Ph_BUTTON_SELECT, 1);
    Gob* gob = GstPS.drawing.tail;
    ASSERT_NE(gob, nullptr);
    ASSERT_EQ(+gob->type, GT_Image);
    const std::string stem = std::string(s.file).substr(0, std::string(s.file).rfind('.'));
    placed.push_back(stem);
    EXPECT_EQ(std::string(GobImage(gob)->name), stem);
    EXPECT_EQ(std::string(GobImage(gob)->ext), std::string(s.file).substr(stem.size() + 1));
    EXPECT_EQ(gob->extent.ul.x, x);
    EXPECT_EQ(gob->extent.lr.x - gob->extent.ul.x + 1, s.w);
    EXPECT_EQ(gob->extent.lr.y - gob->extent.ul.y + 1, s.h);
    DrawGobsForExtent(nullptr);
    EXPECT_EQ(PtTestPixel(frame_, gob->extent.ul.x + 1, gob->extent.ul.y + 1), s.colour);
    x += 40;
  }
  std::vector<std::string> drawn;
  for (Gob* g = GstPS.drawing.head; g != nullptr; g = g->next) drawn.push_back(GobImage(g)->name);
  EXPECT_EQ(drawn, placed);
  snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Twice");
  ASSERT_EQ(SaveDynamix(nullptr, nullptr), 1);
  ASSERT_EQ(OpenMimic("Twice"), 1);
  std::vector<std::string> opened;
  for (Gob* g = GstPS.drawing.head; g != nullptr; g = g->next) opened.push_back(GobImage(g)->name);
  EXPECT_EQ(opened, placed);
}

// A dynamic image (its own copy of the symbol) copied and pasted with the Tools window's
// buttons: the copy draws its symbol's transparent colour as the original does, transparent or
// not as its flag says.
TEST_F(PlacedSymbol, ACopiedDynamicImageKeepsItsTransparency) {
  DrawSolid(library_, "solid", Pi_FORMAT_BMP, Pg_IMAGE_DIRECT_888, 24, 12, 0x0000FF);
  ps::TakeSymbolRoot();
  for (const bool transparent : {false, true}) {
    SCOPED_TRACE(transparent ? "transparent" : "opaque");
    FreeDrawing();
    Gob* gob = AllocGob(GT_Image);
    GobImageData* image = GobImage(gob);
    snprintf(image->group, sizeof image->group, "marks");
    snprintf(image->name, sizeof image->name, "solid");
    snprintf(image->ext, sizeof image->ext, "bmp");
    image->key_colour = 0x0000FF;  // every pixel of the symbol
    image->tint = image->last_tint = -1;
    image->image_flags = IMAGE_DYNAMIC | IMAGE_LEFT | IMAGE_TOP | (transparent ? IMAGE_TRANSPARENT : 0);
    image->anchor = {20, 100};
    gob->extent.ul = image->anchor;
    gob->symbol = QvLoadRotatedSymbol("marks", "solid", "bmp", QV_SYMBOL_IMAGE | QV_SYMBOL_BITMAP, 0x0000FF,
                                      transparent, transparent, 0);
    ASSERT_NE(gob->symbol, nullptr);
    gob->id = ++GstPS.last_id;
    SetImageGobExtent(gob);
    AddGobToDrawing(gob, &GstPS.drawing);
    DrawGobsForExtent(nullptr);
    const unsigned long shown = transparent ? 0xC0C0C0u : 0x0000FFu;
    ASSERT_EQ(PtTestPixel(frame_, 25, 105), shown);
    PtTestClickAt(frame_, 25, 105, Ph_BUTTON_SELECT, 1);
    ASSERT_NE(gob->flags & GOB_SELECTED, 0u);
    PtTestClick(PtTestFind(tools_, "Copy"));
    PtTestClick(PtTestFind(tools_, "Paste"));
    Gob* pasted = GstPS.drawing.tail;
    ASSERT_NE(pasted, gob);
    ASSERT_EQ(+pasted->type, GT_Image);
    EXPECT_EQ(+GobImage(pasted)->image_flags, +image->image_flags);
    DrawGobsForExtent(nullptr);
    EXPECT_EQ(PtTestPixel(frame_, pasted->extent.ul.x + 5, pasted->extent.ul.y + 5), shown);
  }
  FreeDrawing();
}

// A placed symbol changed in its image dialog (a click on its picture, then Apply) to a symbol of
// another kind of image: the chooser offers every kind, and the object becomes the one chosen.
TEST_F(PlacedSymbol, ImageDialogChangesToAnotherKind) {
  BesideTheMenus beside;
  DrawSolid(library_, "wide", Pi_FORMAT_BMP, Pg_IMAGE_DIRECT_888, 24, 12, 0x0000FF);
  DrawSolid(library_, "small", Pi_FORMAT_PNG, Pg_IMAGE_DIRECT_8888, 8, 6, 0xFF0000);
  gGroupDir = library_ + "/marks";
  gPickWhite = false;
  gMenuRoots[0] = tools_, gMenuRoots[1] = frame_;
  gWanted = "wide.bmp";
  unsigned timer = PtAppAddTimer(30, 30, AnswerMenuThenChoose, nullptr);
  PtTestClickAt(PtTestFind(tools_, "Symbol"), 6, 8, Ph_BUTTON_SELECT, 1);
  PtAppRemoveTimer(timer);
  PtTestClickAt(frame_, 50, 50, Ph_BUTTON_SELECT, 1);
  Gob* gob = GstPS.drawing.tail;
  ASSERT_NE(gob, nullptr);
  ASSERT_STREQ(GobImage(gob)->ext, "bmp");
  PtWidget_t* dialog = OpenImageInfo(gob);
  ASSERT_NE(dialog, nullptr);
  gWanted = "small.png";
  gChooserOver = dialog;
  timer = PtAppAddTimer(30, 30, AnswerMenuThenChoose, nullptr);
  PtTestClick(ApGetWidgetPtr(dialog, "ImageView"));
  PtAppRemoveTimer(timer);
  gChooserOver = nullptr;
  PtTestClick(ApGetWidgetPtr(dialog, "ImageApply"));
  EXPECT_STREQ(GobImage(gob)->name, "small");
  EXPECT_STREQ(GobImage(gob)->ext, "png");
  SetImageGobExtent(gob);
  EXPECT_EQ(gob->extent.lr.x - gob->extent.ul.x + 1, 8);
  EXPECT_EQ(gob->extent.lr.y - gob->extent.ul.y + 1, 6);
}

// One name in two kinds, as PixelEdit saves it: valve.bmp (24 x 12 blue) and valve.png (8 x 6
// red). Each object shows its own file: placed one after the other, changed to the other kind in
// the image dialog, and saved and opened again by a new process (the symbols loaded afresh, in
// the order of the file, as PanelView loads them too).
TEST_F(PlacedSymbol, OneNameInTwoKindsShowsEachObjectsOwnFile) {
  BesideTheMenus beside;
  DrawSolid(library_, "valve", Pi_FORMAT_BMP, Pg_IMAGE_DIRECT_888, 24, 12, 0x0000FF);
  DrawSolid(library_, "valve", Pi_FORMAT_PNG, Pg_IMAGE_DIRECT_8888, 8, 6, 0xFF0000);
  gGroupDir = library_ + "/marks";
  gPickWhite = false;
  gMenuRoots[0] = tools_, gMenuRoots[1] = frame_;
  struct Kind {
    const char* ext;
    int w, h;
    unsigned long colour;
  };
  const Kind bmp{"bmp", 24, 12, 0x0000FFu}, png{"png", 8, 6, 0xFF0000u};
  auto expect = [&](Gob* gob, const Kind& k) {
    ASSERT_NE(gob, nullptr);
    ASSERT_EQ(+gob->type, GT_Image);
    EXPECT_STREQ(GobImage(gob)->name, "valve");
    EXPECT_STREQ(GobImage(gob)->ext, k.ext);
    EXPECT_EQ(gob->extent.lr.x - gob->extent.ul.x + 1, k.w) << k.ext;
    EXPECT_EQ(gob->extent.lr.y - gob->extent.ul.y + 1, k.h) << k.ext;
    DrawGobsForExtent(nullptr);
    EXPECT_EQ(PtTestPixel(frame_, gob->extent.ul.x + 1, gob->extent.ul.y + 1), k.colour) << k.ext;
  };
  // Placed: bmp, png, bmp, png.
  int x = 20;
  std::vector<Gob*> gobs;
  for (const Kind* k : {&bmp, &png, &bmp, &png}) {
    gWanted = std::string("valve.") + k->ext;
    const unsigned timer = PtAppAddTimer(30, 30, AnswerMenuThenChoose, nullptr);
    PtTestClickAt(PtTestFind(tools_, "Symbol"), 6, 8, Ph_BUTTON_SELECT, 1);
    PtAppRemoveTimer(timer);
    PtTestClickAt(frame_, x, 100, Ph_BUTTON_SELECT, 1);
    gobs.push_back(GstPS.drawing.tail);
    expect(GstPS.drawing.tail, *k);
    x += 40;
  }
  ASSERT_EQ(gobs.size(), 4u);
  // The third changed to the png, the fourth to the bmp, in their image dialogs.
  for (auto [gob, k] : {std::pair{gobs[2], &png}, std::pair{gobs[3], &bmp}}) {
    PtWidget_t* dialog = OpenImageInfo(gob);
    ASSERT_NE(dialog, nullptr);
    gWanted = std::string("valve.") + k->ext;
    gChooserOver = dialog;
    const unsigned timer = PtAppAddTimer(30, 30, AnswerMenuThenChoose, nullptr);
    PtTestClick(ApGetWidgetPtr(dialog, "ImageView"));
    PtAppRemoveTimer(timer);
    gChooserOver = nullptr;
    PtTestClick(ApGetWidgetPtr(dialog, "ImageApply"));
    SetImageGobExtent(gob);
    expect(gob, *k);
  }
  const Kind* kinds[] = {&bmp, &png, &png, &bmp};
  for (int i = 0; i < 4; ++i) expect(gobs[i], *kinds[i]);
  snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Valves");
  ASSERT_EQ(SaveDynamix(nullptr, nullptr), 1);
  // Opened again as by a new process: no symbol loaded yet.
  FreeDrawing();
  QvDeleteSymbolList();
  ASSERT_EQ(OpenMimic("Valves"), 1);
  int i = 0;
  for (Gob* g = GstPS.drawing.head; g != nullptr; g = g->next, ++i) {
    SCOPED_TRACE(i);
    ASSERT_LT(i, 4);
    expect(g, *kinds[i]);
  }
  EXPECT_EQ(i, 4);
}

// Apply pressed in the chooser as soon as it shows (nothing shown yet there, or a group with no
// symbol): boxes told are counted and closed.
int gBoxesTold = 0;
int ApplyAtOnce(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (message != nullptr && PtTestIsVisible(message)) {
    ++gBoxesTold;
    PtTestWindowClose(PtGetWindow(message));
    return Pt_CONTINUE;
  }
  PtWidget_t* window = ApGetWidgetPtr(nullptr, "symbol_select_dial");
  if (window != nullptr && PtTestIsVisible(window))
    PtTestClick(ApGetWidgetPtr(window, "symbol_select_apply"));
  return Pt_CONTINUE;
}

// The chooser applied on a group that holds no symbol gives no name: nothing is chosen, the
// template stays as it was and nothing is told (a "not found" box named the group alone).
TEST_F(PlacedSymbol, ApplyOnAGroupWithoutSymbolsChoosesNothing) {
  mkdir((library_ + "/empty").c_str(), 0755);
  GstPS.image_template = GobImageData{};
  snprintf(GstPS.image_template.group, sizeof GstPS.image_template.group, "empty");
  GstPS.image_template.key_colour = -1;
  GstPS.modified = 0;
  gBoxesTold = 0;
  const unsigned timer = PtAppAddTimer(30, 30, ApplyAtOnce, nullptr);
  PtTestClickAt(PtTestFind(tools_, "Symbol"), 6, 8, Ph_BUTTON_SELECT, 1);
  PtAppRemoveTimer(timer);
  EXPECT_EQ(gBoxesTold, 0);
  EXPECT_STREQ(GstPS.image_template.group, "empty");
  EXPECT_STREQ(GstPS.image_template.name, "");
  PtTestClickAt(frame_, 100, 100, Ph_BUTTON_SELECT, 1);
  EXPECT_EQ(GstPS.drawing.head, nullptr);
  EXPECT_EQ(+GstPS.modified, 0);
  rmdir((library_ + "/empty").c_str());  // the chooser opens on the group it showed last
}

// The Symbol tool taken before any symbol was chosen, the chooser closed unanswered (from the
// button and from the menu): a click on the canvas places nothing and changes nothing.
TEST_F(PlacedSymbol, NoSymbolChosenPlacesNothing) {
  BesideTheMenus beside;
  DrawSolid(library_, "wide", Pi_FORMAT_BMP, Pg_IMAGE_DIRECT_888, 24, 12, 0x0000FF);
  gGroupDir = library_ + "/marks";
  gMenuRoots[0] = tools_, gMenuRoots[1] = frame_;
  gMenuItem = "Символ";
  for (bool from_button : {true, false}) {
    SCOPED_TRACE(from_button);
    // As PanelSmith starts: no symbol in the template.
    GstPS.image_template = GobImageData{};
    GstPS.image_template.key_colour = -1;
    GstPS.image_template.tint = GstPS.image_template.last_tint = -1;
    GstPS.modified = 0;
    gWanted = "none";
    const unsigned timer = PtAppAddTimer(30, 30, AnswerMenuThenChoose, nullptr);
    if (from_button) PtTestClickAt(PtTestFind(tools_, "Symbol"), 6, 8, Ph_BUTTON_SELECT, 1);
    else PtTestClick(PtTestFind(tools_, "MTool"));
    PtAppRemoveTimer(timer);
    PtTestClickAt(frame_, 100, 100, Ph_BUTTON_SELECT, 1);
    EXPECT_EQ(GstPS.drawing.head, nullptr);
    EXPECT_EQ(GstPS.building, nullptr);
    EXPECT_EQ(+GstPS.modified, 0);
  }
  // A symbol chosen then: the click places it.
  gWanted = "wide.bmp";
  gPickWhite = false;
  const unsigned timer = PtAppAddTimer(30, 30, AnswerMenuThenChoose, nullptr);
  PtTestClickAt(PtTestFind(tools_, "Symbol"), 6, 8, Ph_BUTTON_SELECT, 1);
  PtAppRemoveTimer(timer);
  PtTestClickAt(frame_, 100, 100, Ph_BUTTON_SELECT, 1);
  ASSERT_NE(GstPS.drawing.head, nullptr);
  EXPECT_STREQ(GobImage(GstPS.drawing.head)->name, "wide");
  EXPECT_EQ(GstPS.drawing.head->extent.lr.x - GstPS.drawing.head->extent.ul.x + 1, 24);
}

// A press on the canvas whose release never reaches it (the menu button's menu, opened while the
// select button was held, takes the release), then another symbol chosen, by the canvas's menu or
// the Symbol button, and a click: the click places the symbol chosen last, and only it. The
// symbol pressed before stayed under construction: the click placed it instead of the one chosen.
// A symbol pressed on the canvas and released off the drawing is not placed: it lay outside, unseen.
TEST_F(PlacedSymbol, APressWithoutItsReleaseLeavesNothingBehind) {
  BesideTheMenus beside;
  DrawSolid(library_, "wide", Pi_FORMAT_BMP, Pg_IMAGE_DIRECT_888, 24, 12, 0x0000FF);
  DrawSolid(library_, "small", Pi_FORMAT_PNG, Pg_IMAGE_DIRECT_8888, 8, 6, 0xFF0000);
  gGroupDir = library_ + "/marks";
  gPickWhite = false;
  gMenuRoots[0] = tools_, gMenuRoots[1] = frame_;
  gMenuItem = "Символ";
  auto choose = [&](const char* file, bool by_menu) {
    gWanted = file;
    const unsigned timer = PtAppAddTimer(30, 30, AnswerMenuThenChoose, nullptr);
    if (by_menu) PtTestClickAt(frame_, 400, 300, Ph_BUTTON_MENU, 1);
    else PtTestClickAt(PtTestFind(tools_, "Symbol"), 6, 8, Ph_BUTTON_SELECT, 1);
    PtAppRemoveTimer(timer);
  };
  auto placed = [] {
    std::vector<std::string> out;
    for (Gob* g = GstPS.drawing.head; g != nullptr; g = g->next)
      out.push_back(std::string(GobImage(g)->name) + "@" + std::to_string(g->extent.ul.x));
    return out;
  };
  choose("wide.bmp", false);
  struct Case {
    const char* how;
    bool by_menu;
    const char* next;
    int x;
  } cases[] = {{"the canvas's menu", true, "small.png", 100}, {"the Symbol button", false, "wide.bmp", 200}};
  std::vector<std::string> want;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    PtTestPress(frame_, 300, 400, Ph_BUTTON_SELECT);
    choose(c.next, c.by_menu);
    PtTestClickAt(frame_, c.x, 100, Ph_BUTTON_SELECT, 1);
    const std::string stem = std::string(c.next).substr(0, std::string(c.next).rfind('.'));
    want.push_back(stem + "@" + std::to_string(c.x));
    EXPECT_EQ(placed(), want);
    EXPECT_EQ(GstPS.building, nullptr);
    Gob* gob = GstPS.drawing.tail;
    ASSERT_NE(gob, nullptr);
    DrawGobsForExtent(nullptr);
    EXPECT_EQ(PtTestPixel(frame_, gob->extent.ul.x + 1, gob->extent.ul.y + 1),
              stem == "wide" ? 0x0000FFu : 0xFF0000u);
  }
  // Pressed, dragged off the canvas and released there (as the window system gives the release to
  // the canvas pressed in): nothing is placed, and the next click places the symbol whole.
  PtTestPress(frame_, 300, 400, Ph_BUTTON_SELECT);
  PtTestMove(frame_, 900, 450, Ph_BUTTON_SELECT);
  PtTestMove(frame_, 1200, 500, Ph_BUTTON_SELECT);
  PtTestRelease(frame_, 1200, 500, Ph_BUTTON_SELECT);
  EXPECT_EQ(placed(), want);
  EXPECT_EQ(GstPS.building, nullptr);
  PtTestClickAt(frame_, 300, 100, Ph_BUTTON_SELECT, 1);
  want.push_back("wide@300");
  EXPECT_EQ(placed(), want);
}

// Another symbol chosen by its name takes no transparent colour of the one chosen before: it
// draws opaque, its white white, whether the colour was picked on the other symbol in an
// earlier choice or in the same one. The symbol chosen again keeps its own, its extension
// stored or not ("" is "bmp"); "none" chosen for it at the swatch makes it opaque. The white
// the symbol before was given showed the mimic's background through the next one; the chooser
// opened with no colour read "none" as nothing picked, and the symbol stayed transparent.
TEST_F(PlacedSymbol, AnotherSymbolTakesNoTransparentColourOfTheOneBefore) {
  ASSERT_TRUE(ts::WriteFile(library_ + "/marks/x1.bmp", OneBitX()));
  ASSERT_TRUE(ts::WriteFile(library_ + "/marks/plain.bmp", OneBitX()));
  gGroupDir = library_ + "/marks";
  GstPS.image_template.ext[0] = '\0';
  enum Click { kWhite, kName, kNoneAtSwatch };
  struct Step {
    const char* what;
    std::vector<std::string> white_first;  // clicked on their white in the chooser first
    const char* file;
    Click click;
    bool no_extension;  // the symbol before kept with none, as a mimic may store it
    bool transparent;
  } steps[] = {{"x1, its white picked", {}, "x1.bmp", kWhite, false, true},
               {"another by its name", {}, "plain.bmp", kName, false, false},
               {"x1, its white picked, again", {}, "x1.bmp", kWhite, false, true},
               {"x1 chosen again by its name", {}, "x1.bmp", kName, false, true},
               {"x1 made opaque: none at the swatch", {}, "x1.bmp", kNoneAtSwatch, false, false},
               {"x1 opaque chosen again by its name", {}, "x1.bmp", kName, false, false},
               {"x1, its white picked, a third time", {}, "x1.bmp", kWhite, false, true},
               {"x1 without its extension chosen again", {}, "x1.bmp", kName, true, true},
               {"x1's white picked, then another by its name", {"x1.bmp"}, "plain.bmp", kName, false,
                false}};
  int x = 20;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.no_extension) GstPS.image_template.ext[0] = '\0';
    gWanted = s.file;
    gPickWhite = s.click == kWhite;
    gNoneAtSwatch = s.click == kNoneAtSwatch;
    gWhiteFirst = s.white_first;
    const unsigned timer = PtAppAddTimer(30, 30, ChooseWhite, nullptr);
    const unsigned none = PtAppAddTimer(30, 30, ChooseNone, nullptr);
    PtTestClickAt(PtTestFind(tools_, "Symbol"), 6, 8, Ph_BUTTON_SELECT, 1);
    PtAppRemoveTimer(timer);
    PtAppRemoveTimer(none);
    gWhiteFirst.clear();
    gNoneAtSwatch = false;
    const std::string stem = std::string(s.file).substr(0, std::string(s.file).rfind('.'));
    ASSERT_EQ(std::string(GstPS.image_template.name), stem);
    EXPECT_EQ((GstPS.image_template.image_flags & IMAGE_TRANSPARENT) != 0, s.transparent);
    PtTestClickAt(frame_, x, 100, Ph_BUTTON_SELECT, 1);
    Gob* gob = GstPS.drawing.tail;
    ASSERT_NE(gob, nullptr);
    ASSERT_EQ(+gob->type, GT_Image);
    EXPECT_EQ((GobImage(gob)->image_flags & IMAGE_TRANSPARENT) != 0, s.transparent);
    EXPECT_EQ(GobImage(gob)->key_colour == -1, !s.transparent);
    x += 30;
    // The picture of a symbol is loaded once, with the transparency of its first object, and
    // shared by the objects of that symbol: x1 made opaque is judged by what its object stores.
    if (stem == "x1" && !s.transparent) continue;
    DrawGobsForExtent(nullptr);
    // Pixel (8, 2) of the symbol is white, (0, 0) black.
    EXPECT_EQ(PtTestPixel(frame_, gob->extent.ul.x + 8, gob->extent.ul.y + 2),
              s.transparent ? 0xC0C0C0u : 0xFFFFFFu);
    EXPECT_EQ(PtTestPixel(frame_, gob->extent.ul.x, gob->extent.ul.y), 0x000000u);
  }
}

}  // namespace
