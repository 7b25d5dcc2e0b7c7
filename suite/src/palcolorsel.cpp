// The palette colour selector of stored palette indexes: the palette file, Index2RGB, the
// widget class PtDvlColorSel and its front ends.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/paths.h"
#include "platform/gui/events.h"
#include "suite/dvlcolorsel.h"
#include "suite/src/dvl_internal.h"
#include "suite/src/selector.h"

// Lets the user pick one colour from a palette read from a binary file, and hands back its index
// or its RGB value. A front end calls Run, which creates the selector widget and waits in a modal
// loop, while Initialize builds the dialog and SwatchEvent carries the clicks to Select. Select
// keeps the choice in the widget's INDEX and COLOR resources; Apply reads the index back from
// there and ends the loop. The palette table is loaded on first use, shared by the whole process
// and kept until PalFileReset.
PtWidgetClassRef_t PtDvlColorSel = nullptr;

namespace {

using dvl::HideBalloon;
using dvl::SwatchIndex;

// Owned here: kPaletteEntries + 1 ints, null until a load succeeds. Entry 0 is -1 for transparent,
// and the file's records start at entry 1.
int* gPalette = nullptr;

constexpr int kWindowWidth = 300;
constexpr short kSwatchTop = 76;
// A swatch is 16 pixels square, so a pitch of 18 leaves a gap of 2.
constexpr int kPitch = 18;
constexpr const char* kDefaultFont = "helv12b";

struct State {
  // Must stay the first member: the shared selector code reads this same class state as a plain
  // SelectorState.
  dvl::SelectorState base;
  PtWidget_t* preview;
  // The swatch drawn small as the current choice, or null once the transparent button has been
  // chosen.
  PtWidget_t* selected;
};

State* StateOf(PtWidget_t* sel) {
  return static_cast<State*>(PtWidgetClassState(sel, sizeof(State)));
}

// The index travels as the callback's value to the waiting run. FinishSelector destroys the
// selector, so sel must not be used after it.
void Apply(PtWidget_t* sel) {
  dvl::FinishSelector(sel, Pt_CB_DVLCOL_APPLY,
                      static_cast<unsigned long>(PtGetLong(sel, Pt_ARG_DVLCOL_INDEX)));
}
void Cancel(PtWidget_t* sel) { dvl::FinishSelector(sel, Pt_CB_DVLCOL_CANCEL, 0); }

int ApplyPressed(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  Apply(static_cast<PtWidget_t*>(data));
  return Pt_CONTINUE;
}
int CancelPressed(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  Cancel(static_cast<PtWidget_t*>(data));
  return Pt_CONTINUE;
}

// Runs on a single click. A double click applies what its first click stored here, because Apply
// takes the index from the resource and not from the swatch.
void Select(PtWidget_t* sel, PtWidget_t* swatch) {
  State* st = StateOf(sel);
  int index = SwatchIndex(swatch);
  int colour = Index2RGB(index);
  PtSetResource(sel, Pt_ARG_DVLCOL_COLOR, colour, 0);
  PtSetResource(sel, Pt_ARG_DVLCOL_INDEX, index, 0);
  PtSetResource(st->preview, Pt_ARG_FILL_COLOR, static_cast<PgColor_t>(colour), 0);
  // Index 0 is the wide transparent button; MarkSwatch would force it to a small square, so it is
  // neither marked nor remembered as selected.
  if (index > 0) dvl::MarkSwatch(swatch, true);
  // A second click on the current swatch must not undo the mark just set.
  if (st->selected != swatch) dvl::MarkSwatch(st->selected, false);
  st->selected = index > 0 ? swatch : nullptr;
}

std::string BalloonText(int index) {
  auto colour = static_cast<unsigned>(Index2RGB(index));
  char text[40];
  // Integer division rounds down: a byte of 128 gives 12800 / 255 = 50, and 255 gives 100.
  std::snprintf(text, sizeof text, "%u%%R %u%%G %u%%B", ((colour >> 16) & 0xFF) * 100 / 255,
                ((colour >> 8) & 0xFF) * 100 / 255, (colour & 0xFF) * 100 / 255);
  return text;
}

// The handlers are static because they are the same for every swatch; data is the selector, given
// when the event handler was added.
int SwatchEvent(PtWidget_t* swatch, void* data, PtCallbackInfo_t* info) {
  static const dvl::SwatchHandlers handlers{BalloonText, kWindowWidth - 4, Select, Apply};
  dvl::RunSwatchEvent(static_cast<PtWidget_t*>(data), swatch, info, handlers);
  return Pt_CONTINUE;
}

PtWidget_t* Label(PtWidget_t* parent, const std::string& text, const std::string& font, short x,
                  short y, unsigned short w) {
  PhArea_t area{{x, y}, {w, 20}};
  PtArg_t args[3];
  PtSetArg(&args[0], Pt_ARG_AREA, &area, 0);
  PtSetArg(&args[1], Pt_ARG_TEXT_STRING, text.c_str(), 0);
  PtSetArg(&args[2], Pt_ARG_TEXT_FONT, font.c_str(), 0);
  return PtCreateWidget(PtLabel, parent, 3, args);
}

// Called by the widget class once the creation arguments are in the resources, so the texts, the
// start index and the flags can be read here. The dialog is a window of its own, kept in the state
// so that the shared code can destroy it with the selector.
void Initialize(PtWidget_t* sel) {
  State* st = StateOf(sel);
  LoadPalFile(nullptr);
  int flags = static_cast<int>(PtGetLong(sel, Pt_ARG_DVLCOL_FLAGS));
  std::string font = dvl::SelectorText(sel, Pt_ARG_DVLCOL_FONT);
  // The caller's font reaches the buttons only when the caller also chose the position; otherwise
  // they keep the default font.
  std::string buttonFont = (flags & dvl::kSelAtPosition) ? font : kDefaultFont;
  std::string title = dvl::SelectorText(sel, Pt_ARG_DVLCOL_TITLE);
  // The height of 100 is provisional. The real one is set below, once the button row has reported
  // its bottom edge.
  PtWidget_t* window = dvl::SelectorWindow(sel, kWindowWidth, 100, title.c_str(), 0x40909, Cancel);
  st->base.window = window;
  long highlight = PtWidgetFlags(sel) & Pt_ETCH_HIGHLIGHT;
  int index = static_cast<int>(PtGetLong(sel, Pt_ARG_DVLCOL_INDEX));

  Label(window, dvl::SelectorText(sel, Pt_ARG_DVLCOL_SELECTED), font, 4, 4, 150);
  PhArea_t previewArea{{160, 6}, {32, 16}};
  PtArg_t p[3];
  PtSetArg(&p[0], Pt_ARG_AREA, &previewArea, 0);
  PtSetArg(&p[1], Pt_ARG_FILL_COLOR,
           static_cast<PgColor_t>(static_cast<int>(PtGetLong(sel, Pt_ARG_DVLCOL_COLOR))), 0);
  PtSetArg(&p[2], Pt_ARG_BORDER_WIDTH, 1, 0);
  st->preview = PtCreateWidget(PtRect, window, 3, p);
  Label(window, dvl::SelectorText(sel, Pt_ARG_DVLCOL_PALETTE), font, 4, 28, 284);

  // The transparent button over the whole width, then the 16 rows of 16 swatches.
  PhArea_t stripArea{{4, 50}, {284, 22}};
  int zero = 0;
  PtArg_t s[6];
  PtSetArg(&s[0], Pt_ARG_AREA, &stripArea, 0);
  // Kept in a local because the argument array holds just the pointer until the widget is created.
  std::string transparent = dvl::SelectorText(sel, Pt_ARG_DVLCOL_TRANSPARENT);
  PtSetArg(&s[1], Pt_ARG_TEXT_STRING, transparent.c_str(), 0);
  PtSetArg(&s[2], Pt_ARG_FILL_COLOR, static_cast<PgColor_t>(-1), 0);
  // Stored with its size as a whole int, the form SwatchIndex expects, so this button reads back
  // as index 0.
  PtSetArg(&s[3], Pt_ARG_USER_DATA, &zero, sizeof zero);
  PtSetArg(&s[4], Pt_ARG_FLAGS, highlight, Pt_ETCH_HIGHLIGHT);
  PtSetArg(&s[5], Pt_ARG_TEXT_FONT, font.c_str(), 0);
  PtWidget_t* strip = PtCreateWidget(PtButton, window, 6, s);
  PtAddEventHandler(strip, Ph_EV_BUT_RELEASE | Ph_EV_BOUNDARY, SwatchEvent, sel);
  for (int n = 1; n <= kPaletteEntries; ++n) {
    int k = n - 1;
    auto colour = static_cast<PgColor_t>(Index2RGB(n));
    // Entry 18 has k = 17, so column 1 and row 1: x = 4 + 18 = 22 and y = 76 + 18 = 94.
    PtWidget_t* swatch = dvl::Swatch(window, static_cast<short>(4 + kPitch * (k % 16)),
                                     static_cast<short>(kSwatchTop + kPitch * (k / 16)), n, colour,
                                     SwatchEvent, sel);
    PtArg_t b[4];
    PtSetArg(&b[0], Pt_ARG_COLOR, colour, 0);
    PtSetArg(&b[1], Pt_ARG_BORDER_WIDTH, 1, 0);
    PtSetArg(&b[2], Pt_ARG_OUTLINE_COLOR, 0xC0C0C0, 0);
    PtSetArg(&b[3], Pt_ARG_INLINE_COLOR, 0x606060, 0);
    PtSetResources(swatch, 4, b);
    PtSetResource(swatch, Pt_ARG_FLAGS, Pt_SELECTABLE | Pt_HIGHLIGHTED,
                  Pt_SELECTABLE | Pt_HIGHLIGHTED);
    // Shows the starting choice. A start index of 0 matches no swatch here, since the loop begins
    // at 1.
    if (n == index) {
      dvl::MarkSwatch(swatch, true);
      st->selected = swatch;
    }
  }

  // Apply and Cancel centred under the palette.
  short bottom = 0;
  // The row starts at 76 + 288 + 6 = 370 and is 26 high, so bottom becomes 396 and the window 402
  // high. The Cancel button is returned for the hotkey.
  PtWidget_t* cancel = dvl::SelectorButtonGroup(sel, window, kWindowWidth,
                           static_cast<short>(kSwatchTop + kPitch * 16 + 6),
                           dvl::SelectorText(sel, Pt_ARG_DVLCOL_APPLY).c_str(),
                           dvl::SelectorText(sel, Pt_ARG_DVLCOL_CANCEL).c_str(), buttonFont.c_str(),
                           ApplyPressed, CancelPressed, &bottom);
  // Escape is the Cancel button, as in the node selector: a selector the user leaves with the
  // key stayed up, its caller waiting in the modal loop.
  PtAddHotkeyHandler(cancel, Pk_Escape, 0, 2, nullptr, nullptr);

  PhDim_t size{kWindowWidth, static_cast<unsigned short>(bottom + 6)};
  // Has to come before PlaceSelector, which measures the window to centre it or fit it at a
  // position.
  PtSetResource(window, Pt_ARG_DIM, &size, 0);
  const auto* pos = static_cast<const PhPoint_t*>(PtGetData(sel, Pt_ARG_DVLCOL_POS, nullptr));
  dvl::PlaceSelector(sel, window, flags, pos, false);
}

// Common body of both front ends. A null text adds no argument, which leaves the class default in
// force. At most 10 of the 12 argument slots are filled.
int Run(PtWidget_t* parent, const char* title, const char* selected, const char* font,
        const char* cancel, const char* apply, const char* palette, int value, int flags,
        const PhPoint_t* position, bool* applied) {
  // Created before the widget, because it blocks the parent window and makes it the current
  // parent; its destructor undoes both on return.
  dvl::SelectorRun run(parent);
  // The converted texts must live until PtCreateWidget has returned, as args points into them.
  std::string texts[5] = {dvl::Utf8Of(title), dvl::Utf8Of(selected), dvl::Utf8Of(cancel),
                          dvl::Utf8Of(apply), dvl::Utf8Of(palette)};
  PtArg_t args[12];
  int n = 0;
  if (title) PtSetArg(&args[n++], Pt_ARG_DVLCOL_TITLE, texts[0].c_str(), 0);
  if (selected) PtSetArg(&args[n++], Pt_ARG_DVLCOL_SELECTED, texts[1].c_str(), 0);
  if (font) PtSetArg(&args[n++], Pt_ARG_DVLCOL_FONT, font, 0);
  if (cancel) PtSetArg(&args[n++], Pt_ARG_DVLCOL_CANCEL, texts[2].c_str(), 0);
  if (apply) PtSetArg(&args[n++], Pt_ARG_DVLCOL_APPLY, texts[3].c_str(), 0);
  if (palette) PtSetArg(&args[n++], Pt_ARG_DVLCOL_PALETTE, texts[4].c_str(), 0);
  if ((flags & dvl::kSelAtPosition) && position)
    PtSetArg(&args[n++], Pt_ARG_DVLCOL_POS, position, 0);
  PtSetArg(&args[n++], Pt_ARG_DVLCOL_COLOR, value, 0);
  PtSetArg(&args[n++], Pt_ARG_DVLCOL_INDEX, value, 0);
  PtSetArg(&args[n++], Pt_ARG_DVLCOL_FLAGS, flags, 0);
  PtWidget_t* sel = PtCreateWidget(PtCreateDvlColorSelClass(),
                                   run.window() ? run.window() : Pt_NO_PARENT, n, args);
  // Run writes the index only on Apply, so a cancelled dialog returns the starting value.
  long index = value;
  *applied = run.Run(sel, Pt_CB_DVLCOL_APPLY, Pt_CB_DVLCOL_CANCEL, &index);
  return static_cast<int>(index);
}

}  // namespace

// Returns the table already loaded, whatever path is given; another file is read only after
// PalFileReset. A null or empty path means the palette file under the root path. A file that can't
// be opened gives null and is tried again at the next call.
const int* LoadPalFile(const char* path) {
  if (gPalette) return gPalette;
  std::string file = path && *path ? path : std::string(RootPath()) + "/" + kPaletteFile;
  FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return nullptr;
  // Zeroed, so entries beyond the end of a short file are black.
  auto* table = static_cast<int*>(std::calloc(kPaletteEntries + 1, sizeof(int)));
  if (!table) MemoryProblem();
  table[0] = -1;
  unsigned char record[4];
  for (int k = 1; k <= kPaletteEntries; ++k) {
    std::size_t got = std::fread(record, 1, sizeof record, f);
    if (got == 0) break;
    // A record is blue, green, red and a fourth byte that is not used: 10 20 30 00 in hex becomes
    // 0x302010. Channels cut off by the end of the file count as 0.
    int blue = record[0], green = got > 1 ? record[1] : 0, red = got > 2 ? record[2] : 0;
    table[k] = red << 16 | green << 8 | blue;
    if (got < sizeof record) break;
  }
  std::fclose(f);
  // Published only when filled, so a failed open leaves the pointer null.
  gPalette = table;
  return gPalette;
}

// Loads the palette on demand. Index 0 gives -1, transparent; an index out of range, or no
// palette, gives 0, which is black.
int Index2RGB(int index) {
  const int* palette = LoadPalFile(nullptr);
  if (!palette || index < 0 || index > kPaletteEntries) return 0;
  return palette[index];
}

// Pointers obtained earlier from LoadPalFile dangle after this call. The next lookup reads the
// file again.
void PalFileReset() {
  std::free(gPalette);
  gPalette = nullptr;
}

// Creates the class on the first call and returns the same one afterwards. The resource table
// holds the defaults used where a front end passes a null text.
PtWidgetClassRef_t PtCreateDvlColorSelClass() {
  if (PtDvlColorSel) return PtDvlColorSel;
  static const PtResourceRec_t resources[] = {
      {Pt_ARG_DVLCOL_TITLE, Pt_KIND_STRING, 0, nullptr, intptr_t("Color Menu")},
      {Pt_ARG_DVLCOL_SELECTED, Pt_KIND_STRING, 0, nullptr, intptr_t("Selected Color:")},
      {Pt_ARG_DVLCOL_FONT, Pt_KIND_STRING, 0, nullptr, intptr_t(kDefaultFont)},
      {Pt_ARG_DVLCOL_PALETTE, Pt_KIND_STRING, 0, nullptr, intptr_t("Colour Palette:")},
      {Pt_ARG_DVLCOL_CANCEL, Pt_KIND_STRING, 0, nullptr, intptr_t("&Cancel")},
      {Pt_ARG_DVLCOL_APPLY, Pt_KIND_STRING, 0, nullptr, intptr_t("&Apply")},
      {Pt_ARG_DVLCOL_TRANSPARENT, Pt_KIND_STRING, 0, nullptr, intptr_t("Transparent")},
      {Pt_ARG_DVLCOL_POS, Pt_KIND_STRUCT, sizeof(PhPoint_t), nullptr, 0},
      {Pt_CB_DVLCOL_APPLY, Pt_KIND_CALLBACK, 0, nullptr, 0},
      {Pt_CB_DVLCOL_CANCEL, Pt_KIND_CALLBACK, 0, nullptr, 0},
      {Pt_ARG_DVLCOL_COLOR, Pt_KIND_SCALAR, 0, nullptr, 0},
      {Pt_ARG_DVLCOL_INDEX, Pt_KIND_SCALAR, 0, nullptr, 0},
      {Pt_ARG_DVLCOL_FLAGS, Pt_KIND_SCALAR, 0, nullptr, 0},
  };
  PtDvlColorSel = dvl::SelectorClass("PtDvlColorSel", resources,
                                     int(sizeof resources / sizeof resources[0]), Initialize);
  return PtDvlColorSel;
}

// Apply turns the chosen index into its colour; cancel returns value as it was given.
int DvlColorSel(PtWidget_t* parent, const char* title, const char* selected, const char* font,
                const char* cancel, const char* apply, const char* palette, int value, int flags,
                const PhPoint_t* position) {
  bool applied = false;
  int index =
      Run(parent, title, selected, font, cancel, apply, palette, value, flags, position, &applied);
  return applied ? Index2RGB(index) : value;
}

// The same dialog as DvlColorSel, but Apply returns the palette index itself.
int DvlIndexColorSel(PtWidget_t* parent, const char* title, const char* selected, const char* font,
                     const char* cancel, const char* apply, const char* palette, int value,
                     int flags, const PhPoint_t* position) {
  bool applied = false;
  int index =
      Run(parent, title, selected, font, cancel, apply, palette, value, flags, position, &applied);
  return applied ? index : value;
}
