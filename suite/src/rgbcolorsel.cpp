// The RGB colour selector: the widget class PtDvlRGBColorSel, its front ends and the suite's
// colour palette; registered as the toolkit's colour chooser.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/msgtext.h"
#include "client/numtext.h"
#include "platform/gui/events.h"
#include "suite/dvlcolorsel.h"
#include "suite/src/dvl_internal.h"
#include "suite/src/selector.h"
#include "toolkit/qvcolour.h"

// Lets the user choose a colour from a palette held in memory or mix one with three sliders and
// number fields. The current colour and palette index live in the widget's COLOR and INDEX
// resources: Select replaces both, while the sliders and fields change the colour alone. Apply
// writes the colour into the palette entry of that index and answers with the index, which the
// colour front ends turn back into a colour. The palette is shared by the process, so a mixed
// colour is offered again the next time a selector opens.
PtWidgetClassRef_t PtDvlRGBColorSel = nullptr;

namespace {

using dvl::HideBalloon;
using dvl::MarkSwatch;
using dvl::ShowBalloon;
using dvl::SwatchIndex;

// clang-format off
int gPalette[kRGBPaletteSize] = {
    -1,
    0x000000, 0xFFFFFF, 0xC0C0C0, 0x909090, 0x606060, 0x00FF00, 0x008070, 0x00A000,
    0x0000FF, 0x0000A0, 0x00FFFF, 0x0080A0, 0xFFFF00, 0xFF00FF, 0x8500B6, 0xFF0000,
    0x600000, 0x603000, 0x5F6000, 0x006001, 0x005E60, 0x030060, 0x490060, 0x600031,
    0x802B2B, 0x80552B, 0x7F802B, 0x2B802C, 0x2B7E80, 0x2D2B80, 0x6B2B80, 0x802B56,
    0xFE0101, 0xFE8001, 0xFDFE01, 0x01FE04, 0x01F9FE, 0x0801FE, 0xC101FE, 0xFE0181,
    0xFE5555, 0xFEAA55, 0xFEFE55, 0x55FE57, 0x55FBFE, 0x5955FE, 0xD655FE, 0xFE55AA,
    0xFE7F7F, 0xFEBF7F, 0xFEFE7F, 0x7FFE80, 0x7FFCFE, 0x827FFE, 0xE07FFE, 0xFE7FBF,
    0xFFBDBD, 0xFFDEBD, 0xFEFFBD, 0xBDFFBE, 0xBDFDFF, 0xBFBDFF, 0xEFBDFF, 0xFFBDDE,
};
// clang-format on
constexpr int kFixedEntries = 16;
// Takes the mixed colour when the start colour was not found in the palette. It is the first entry
// after the fixed ones.
constexpr int kFirstFreeEntry = 17;

// Swatch rows of the right pane.
constexpr short kSwatchRowY[8] = {4, 24, 101, 123, 145, 168, 190, 211};
// Right limit for balloons in the palette pane, whose last swatch column ends at 8 + 22 * 7 + 16 =
// 178.
constexpr short kBalloonRight = 183;
// The order fixes the component numbers, which also index the slider and field arrays and set the
// shift of the byte in the colour.
const char kComponents[3] = {'r', 'g', 'b'};

// As in the palette selector, base has to stay first because shared code reads the class state as
// SelectorState. Here selected may also be the transparent strip, which is never resized as a
// mark.
struct State {
  dvl::SelectorState base;
  PtWidget_t* preview;
  PtWidget_t* slider[3];
  PtWidget_t* field[3];
  PtWidget_t* strip;
  PtWidget_t* selected;
};

State* StateOf(PtWidget_t* sel) {
  return static_cast<State*>(PtWidgetClassState(sel, sizeof(State)));
}

// The colour being edited. It may differ from the palette entry of CurrentIndex until Apply stores
// it.
int Current(PtWidget_t* sel) { return static_cast<int>(PtGetLong(sel, Pt_ARG_DVLRGB_COLOR)); }
int CurrentIndex(PtWidget_t* sel) { return static_cast<int>(PtGetLong(sel, Pt_ARG_DVLRGB_INDEX)); }

void ShowPreview(PtWidget_t* sel, int colour) {
  PtSetResource(StateOf(sel)->preview, Pt_ARG_FILL_COLOR, static_cast<PgColor_t>(colour), 0);
}

// The component a slider or field stands for: 0 red, 1 green, 2 blue.
int ComponentOf(PtWidget_t* widget) {
  // The user data is a one-letter string set at creation; its first byte is compared with the
  // component letters. Missing or unknown data counts as red.
  const char* data = static_cast<const char*>(PtGetData(widget, Pt_ARG_USER_DATA, nullptr));
  for (int i = 0; data && i < 3; ++i)
    if (*data == kComponents[i]) return i;
  return 0;
}

// Red gives 16, green 8 and blue 0, matching the 0xRRGGBB layout.
int ComponentShift(int component) { return 16 - 8 * component; }

// Replaces one byte of the colour and leaves the index alone, so Apply later changes the entry
// that was selected. With 0x102030, component 1 and value 255, the shift is 8 and the result
// 0x10FF30.
void SetComponent(PtWidget_t* sel, int component, int value) {
  int shift = ComponentShift(component);
  // The 0xFFFFFF mask drops the high bits of a transparent -1, so the result is a plain 24-bit
  // colour.
  int colour = (Current(sel) & 0xFFFFFF & ~(0xFF << shift)) | ((value & 0xFF) << shift);
  PtSetResource(sel, Pt_ARG_DVLRGB_COLOR, colour, 0);
  ShowPreview(sel, colour);
}

// Shows the state: the preview, the sliders and fields (disabled for transparent and the fixed
// colours) with the bytes of the current colour.
void SetProp(PtWidget_t* sel, int index) {
  State* st = StateOf(sel);
  int colour = Current(sel);
  // A negative index means a colour outside the palette, which has no entry to look up; the
  // preview then takes the current colour itself.
  ShowPreview(sel, index < 0 ? colour : RGB_Index2RGB(index));
  // Indexes 0 to 16 can't be edited. Entry 17 and up, and a colour outside the palette, can.
  bool fixed = index >= 0 && index <= kFixedEntries;
  for (int i = 0; i < 3; ++i) {
    int value = (colour >> ComponentShift(i)) & 0xFF;
    // The last argument is the mask: a value of 0 under it clears both flags and so enables the
    // control again.
    PtSetResource(st->slider[i], Pt_ARG_FLAGS, fixed ? Pt_GHOST | Pt_BLOCKED : 0,
                  Pt_GHOST | Pt_BLOCKED);
    PtSetResource(st->field[i], Pt_ARG_FLAGS, fixed ? Pt_GHOST | Pt_BLOCKED : 0,
                  Pt_GHOST | Pt_BLOCKED);
    PtSetResource(st->slider[i], Pt_ARG_GAUGE_VALUE, value, 0);
    std::string text = std::to_string(value);
    PtSetResource(st->field[i], Pt_ARG_TEXT_STRING, text.c_str(), 0);
  }
}

// Stores the colour before finishing, because FinishSelector destroys the selector and the colour
// front ends look the result up by index. For transparent and the fixed entries the controls are
// disabled, so the same colour is written back.
void Apply(PtWidget_t* sel) {
  int index = CurrentIndex(sel);
  // Starting from 0x123456, absent from the initial palette, the colour goes to entry 17 and
  // replaces what was there. The next search for it finds 17.
  if (index < 0) index = kFirstFreeEntry;
  // An index past the palette is not stored, but it is still handed to the caller.
  if (index < kRGBPaletteSize) gPalette[index] = Current(sel);
  dvl::FinishSelector(sel, Pt_CB_DVLRGB_APPLY, static_cast<unsigned long>(index));
}

void Cancel(PtWidget_t* sel) { dvl::FinishSelector(sel, Pt_CB_DVLRGB_CANCEL, 0); }

int ApplyPressed(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  Apply(static_cast<PtWidget_t*>(data));
  return Pt_CONTINUE;
}
int CancelPressed(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  Cancel(static_cast<PtWidget_t*>(data));
  return Pt_CONTINUE;
}

// Carries the slider's value to its number field and then into the colour. The slider's range of 0
// to 255 keeps it within a byte.
int SliderMoved(PtWidget_t* slider, void* data, PtCallbackInfo_t* info) {
  auto* sel = static_cast<PtWidget_t*>(data);
  int component = ComponentOf(slider);
  long value = static_cast<PtSliderCallback_t*>(info->cbdata)->value;
  std::string text = std::to_string(value);
  PtSetResource(StateOf(sel)->field[component], Pt_ARG_TEXT_STRING, text.c_str(), 0);
  SetComponent(sel, component, static_cast<int>(value));
  return Pt_CONTINUE;
}

int FieldActivated(PtWidget_t* field, void* data, PtCallbackInfo_t*) {
  auto* sel = static_cast<PtWidget_t*>(data);
  int component = ComponentOf(field);
  // A component is a byte, typed as a whole number: a fraction ("12,5" is no 125), letters or
  // a number past 255 are refused in words; the field keeps the typing and the colour stays.
  const char* typed = PtGetString(field, Pt_ARG_TEXT_STRING);
  long long value = 0;
  const TypedWholeResult taken = TypedTextToWhole(typed, 0, 255, &value);
  if (taken != kTypedWholeTaken) {
    PtAskQuestion(PtGetWindow(field), dvl::SelectorText(sel, Pt_ARG_DVLRGB_TITLE).c_str(),
                  TypedWholeRefusal(taken, typed, 0, 255).c_str(), nullptr, "&OK", nullptr,
                  nullptr, 1);
    // Returns before the slider, the colour or the preview is touched.
    return Pt_CONTINUE;
  }
  std::string shown = std::to_string(value);
  // Rewrites the field when the accepted text is not the plain decimal form, so that it reads the
  // same as a value set by the slider.
  if (shown != typed) PtSetResource(field, Pt_ARG_TEXT_STRING, shown.c_str(), 0);
  PtSetResource(StateOf(sel)->slider[component], Pt_ARG_GAUGE_VALUE, static_cast<long>(value), 0);
  SetComponent(sel, component, static_cast<int>(value));
  return Pt_CONTINUE;
}

// The colour resource must be set before SetProp, which takes the slider and field values from it.
// Selecting a swatch drops a mixture that was not applied.
void Select(PtWidget_t* sel, PtWidget_t* swatch) {
  State* st = StateOf(sel);
  int index = SwatchIndex(swatch);
  PtSetResource(sel, Pt_ARG_DVLRGB_COLOR, RGB_Index2RGB(index), 0);
  PtSetResource(sel, Pt_ARG_DVLRGB_INDEX, index, 0);
  SetProp(sel, index);
  // The old mark goes before the new one is set, so clicking the selected swatch again leaves it
  // marked. The strip is left out both times, as MarkSwatch would shrink it to a square.
  if (st->selected != st->strip) MarkSwatch(st->selected, false);
  if (swatch != st->strip) MarkSwatch(swatch, true);
  st->selected = swatch;
}

// Shows the bytes as they are: 0x008070 reads R:0 G:128 B:112.
std::string BalloonText(int index) {
  auto colour = static_cast<unsigned>(RGB_Index2RGB(index));
  char text[40];
  std::snprintf(text, sizeof text, "R:%u G:%u B:%u", (colour >> 16) & 0xFF,
                (colour >> 8) & 0xFF, colour & 0xFF);
  return text;
}

// Passes clicks to Select and Apply and pointer crossings to the balloon code; data is the
// selector.
int SwatchEvent(PtWidget_t* swatch, void* data, PtCallbackInfo_t* info) {
  static const dvl::SwatchHandlers handlers{BalloonText, kBalloonRight, Select, Apply};
  dvl::RunSwatchEvent(static_cast<PtWidget_t*>(data), swatch, info, handlers);
  return Pt_CONTINUE;
}

// Puts the area in front of the caller's arguments. The array holds eight, so nargs must not
// exceed 7; the calls here pass at most 5.
PtWidget_t* Make(PtWidgetClassRef_t cls, PtWidget_t* parent, short x, short y, unsigned short w,
                 unsigned short h, int nargs = 0, const PtArg_t* more = nullptr) {
  PhArea_t area{{x, y}, {w, h}};
  PtArg_t args[8];
  PtSetArg(&args[0], Pt_ARG_AREA, &area, 0);
  for (int i = 0; i < nargs && i < 7; ++i) args[i + 1] = more[i];
  return PtCreateWidget(cls, parent, nargs + 1, args);
}

PtWidget_t* Text(PtWidget_t* parent, const std::string& text, const std::string& font, short x,
                 short y, unsigned short w, unsigned short h) {
  PtArg_t args[2];
  PtSetArg(&args[0], Pt_ARG_TEXT_STRING, text.c_str(), 0);
  PtSetArg(&args[1], Pt_ARG_TEXT_FONT, font.c_str(), 0);
  return Make(PtLabel, parent, x, y, w, h, 2, args);
}

// Builds the dialog when the widget is created, from the resources that CreateSelector filled in.
// The palette and the controls must all exist before SetProp runs, since it writes to the preview,
// sliders and fields.
void Initialize(PtWidget_t* sel) {
  State* st = StateOf(sel);
  std::string font = dvl::SelectorText(sel, Pt_ARG_DVLRGB_FONT);
  std::string transparent = dvl::SelectorText(sel, Pt_ARG_DVLRGB_TRANSPARENT);
  std::string title = dvl::SelectorText(sel, Pt_ARG_DVLRGB_TITLE);
  PtWidget_t* window = dvl::SelectorWindow(sel, 380, 288, title.c_str(), 0x40909, Cancel);
  st->base.window = window;

  // Left: the preview over the transparent text, then the sliders and fields.
  PtWidget_t* box = Make(PtContainer, window, 1, 1, 188, 76);
  // Created before the preview so that it lies behind it. The text shows through while the
  // preview's fill is -1.
  Text(box, transparent, font, 53, 25, 120, 20);
  PtArg_t arg[2];
  PtSetArg(&arg[0], Pt_ARG_FILL_COLOR, static_cast<PgColor_t>(-1), 0);
  st->preview = Make(PtRect, box, 1, 1, 181, 70, 1, arg);
  // This one-pixel border argument serves both panes; the slot is overwritten afterwards for the
  // strip's fill.
  PtSetArg(&arg[0], Pt_ARG_BORDER_WIDTH, 1, 0);
  PtWidget_t* pane = Make(PtPane, window, 1, 79, 188, 165, 1, arg);
  Text(pane, dvl::SelectorText(sel, Pt_ARG_DVLRGB_MODEL), font, 45, 24, 140, 20);
  const short rowY[3] = {53, 84, 113};
  const char* names[3] = {"R", "G", "B"};
  for (int i = 0; i < 3; ++i) {
    // The same letter goes to the slider and its field, which is how their callbacks tell the
    // components apart.
    char data[2] = {kComponents[i], 0};
    PtArg_t s[5];
    PtSetArg(&s[0], Pt_ARG_GAUGE_MINIMUM, 0, 0);
    PtSetArg(&s[1], Pt_ARG_GAUGE_MAXIMUM, 255, 0);
    PtSetArg(&s[2], Pt_ARG_SLIDER_HANDLE_WIDTH, 8, 0);
    PtSetArg(&s[3], Pt_ARG_SLIDER_HANDLE_HEIGHT, 8, 0);
    PtSetArg(&s[4], Pt_ARG_USER_DATA, data, 0);
    st->slider[i] = Make(PtSlider, pane, 6, rowY[i], 122, 19, 5, s);
    PtAddCallback(st->slider[i], Pt_CB_SLIDER_MOVE, SliderMoved, sel);
    Text(pane, names[i], font, 131, rowY[i], 12, 19);
    PtArg_t f[5];
    PtSetArg(&f[0], Pt_ARG_TEXT_STRING, "0", 0);
    // Three digits still allow 256 to 999, so the range is checked when the field is activated.
    PtSetArg(&f[1], Pt_ARG_MAX_LENGTH, 3, 0);
    PtSetArg(&f[2], Pt_ARG_EDIT_MASK, "###", 0);
    PtSetArg(&f[3], Pt_ARG_USER_DATA, data, 0);
    PtSetArg(&f[4], Pt_ARG_TEXT_FONT, font.c_str(), 0);
    st->field[i] = Make(PtText, pane, 145, static_cast<short>(rowY[i] - 1), 38, 22, 5, f);
    PtAddCallback(st->field[i], Pt_CB_ACTIVATE, FieldActivated, sel);
  }

  // Right: the palette, with the transparent strip between its second and third rows.
  PtWidget_t* swatches = Make(PtPane, window, 191, 1, 188, 243, 1, arg);
  Text(swatches, transparent, font, 59, 50, 110, 19);
  PtSetArg(&arg[0], Pt_ARG_FILL_COLOR, static_cast<PgColor_t>(gPalette[0]), 0);
  // Four zero bytes form the int 0, so SwatchIndex returns the transparent entry for the strip.
  PtSetArg(&arg[1], Pt_ARG_USER_DATA, "\0\0\0\0", 4);
  st->strip = Make(PtRect, swatches, 8, 47, 171, 25, 2, arg);
  PtSetResource(st->strip, Pt_ARG_FLAGS, Pt_SELECTABLE, Pt_SELECTABLE);
  PtAddEventHandler(st->strip, Ph_EV_BUT_RELEASE | Ph_EV_BOUNDARY, SwatchEvent, sel);
  int index = CurrentIndex(sel);
  // Records the strip as the starting choice, so that the first Select knows it has no mark to
  // remove.
  if (index == 0) st->selected = st->strip;
  for (int n = 1; n < kRGBPaletteSize; ++n) {
    int k = n - 1;
    // Entry 10 has k = 9, so column 1 and row 1: x = 8 + 22 = 30 and y = 24. There are 8 row
    // positions, which limits the palette to 65 entries including entry 0.
    PtWidget_t* swatch =
        dvl::Swatch(swatches, static_cast<short>(8 + 22 * (k % 8)), kSwatchRowY[k / 8], n,
                    static_cast<PgColor_t>(gPalette[n]), SwatchEvent, sel);
    if (n == index) {
      dvl::MarkSwatch(swatch, true);
      st->selected = swatch;
    }
  }
  // Every negative index is passed as -1, the case where the colour comes from the resource and
  // the controls stay enabled.
  SetProp(sel, index < 0 ? -1 : index);

  // Escape is the Cancel button, as in the node selector: a selector the user leaves with the
  // key stayed up, its caller waiting in the modal loop.
  PtWidget_t* cancel = dvl::SelectorButton(window, dvl::SelectorText(sel, Pt_ARG_DVLRGB_CANCEL).c_str(),
                                           font.c_str(), 210, 255, 80, 27, CancelPressed, sel);
  // Tied to the button, so the key ends the dialog by the same CancelPressed path as a click.
  PtAddHotkeyHandler(cancel, Pk_Escape, 0, 2, nullptr, nullptr);
  dvl::SelectorButton(window, dvl::SelectorText(sel, Pt_ARG_DVLRGB_APPLY).c_str(), font.c_str(),
                      298, 255, 80, 27, ApplyPressed, sel);
  // The true argument means that with kSelAtPosition the place is left to QvSetWindowPos, which is
  // why no point is passed.
  dvl::PlaceSelector(sel, window, static_cast<int>(PtGetLong(sel, Pt_ARG_DVLRGB_FLAGS)), nullptr,
                     true);
}

// Holds the converted texts while the argument array points into them; they must last until the
// widget is created.
struct Texts {
  std::string title, transparent, model, cancel, apply;
};

// The arguments of a front end: the texts given (CP866, converted), the flags and the start.
PtWidget_t* CreateSelector(PtWidget_t* window, const char* title, const char* transparent,
                           const char* model, const char* font, const char* cancel,
                           const char* apply, int colour, int index, int flags,
                           const PhPoint_t* position) {
  Texts t{dvl::Utf8Of(title), dvl::Utf8Of(transparent), dvl::Utf8Of(model), dvl::Utf8Of(cancel),
          dvl::Utf8Of(apply)};
  // At most 10 slots are used: six texts, the position, the flags, the colour and the index.
  PtArg_t args[12];
  int n = 0;
  // A null text is left out, so the class default applies.
  if (title) PtSetArg(&args[n++], Pt_ARG_DVLRGB_TITLE, t.title.c_str(), 0);
  if (transparent) PtSetArg(&args[n++], Pt_ARG_DVLRGB_TRANSPARENT, t.transparent.c_str(), 0);
  if (model) PtSetArg(&args[n++], Pt_ARG_DVLRGB_MODEL, t.model.c_str(), 0);
  if (font) PtSetArg(&args[n++], Pt_ARG_DVLRGB_FONT, font, 0);
  if (cancel) PtSetArg(&args[n++], Pt_ARG_DVLRGB_CANCEL, t.cancel.c_str(), 0);
  if (apply) PtSetArg(&args[n++], Pt_ARG_DVLRGB_APPLY, t.apply.c_str(), 0);
  if ((flags & dvl::kSelAtPosition) && position)
    PtSetArg(&args[n++], Pt_ARG_DVLRGB_POS, position, 0);
  PtSetArg(&args[n++], Pt_ARG_DVLRGB_FLAGS, flags, 0);
  PtSetArg(&args[n++], Pt_ARG_DVLRGB_COLOR, colour, 0);
  PtSetArg(&args[n++], Pt_ARG_DVLRGB_INDEX, index, 0);
  return PtCreateWidget(PtCreateDvlRGBColorSelClass(), window ? window : Pt_NO_PARENT, n, args);
}

}  // namespace

// Registers the class at the first call and returns the stored reference afterwards. The string
// defaults also guarantee that Initialize finds a text for each resource it reads.
PtWidgetClassRef_t PtCreateDvlRGBColorSelClass() {
  if (PtDvlRGBColorSel) return PtDvlRGBColorSel;
  static const PtResourceRec_t resources[] = {
      {Pt_ARG_DVLRGB_TITLE, Pt_KIND_STRING, 0, nullptr, intptr_t("Color Menu")},
      {Pt_ARG_DVLRGB_TRANSPARENT, Pt_KIND_STRING, 0, nullptr, intptr_t("Transparent")},
      {Pt_ARG_DVLRGB_MODEL, Pt_KIND_STRING, 0, nullptr, intptr_t("RGB model")},
      {Pt_ARG_DVLRGB_FONT, Pt_KIND_STRING, 0, nullptr, intptr_t("helv12")},
      {Pt_ARG_DVLRGB_CANCEL, Pt_KIND_STRING, 0, nullptr, intptr_t("&Cancel")},
      {Pt_ARG_DVLRGB_APPLY, Pt_KIND_STRING, 0, nullptr, intptr_t("&Apply")},
      {Pt_ARG_DVLRGB_POS, Pt_KIND_STRUCT, sizeof(PhPoint_t), nullptr, 0},
      {Pt_ARG_DVLRGB_FLAGS, Pt_KIND_SCALAR, 0, nullptr, 0},
      {Pt_CB_DVLRGB_CANCEL, Pt_KIND_CALLBACK, 0, nullptr, 0},
      {Pt_CB_DVLRGB_APPLY, Pt_KIND_CALLBACK, 0, nullptr, 0},
      {Pt_ARG_DVLRGB_COLOR, Pt_KIND_SCALAR, 0, nullptr, 0},
      {Pt_ARG_DVLRGB_INDEX, Pt_KIND_SCALAR, 0, nullptr, 0},
  };
  PtDvlRGBColorSel = dvl::SelectorClass("PtDvlRGBColorSel", resources,
                                        int(sizeof resources / sizeof resources[0]), Initialize);
  return PtDvlRGBColorSel;
}

// Index 0 gives -1 for transparent. An index outside the palette gives 0, the same value as black.
int RGB_Index2RGB(int index) { return index >= 0 && index < kRGBPaletteSize ? gPalette[index] : 0; }

// Returns the lowest matching index, or -1 when there is none. The whole int is compared, so -1
// finds entry 0, while a colour with other bits above the lower 24 finds nothing.
int RGB_RGB2Index(int colour) {
  for (int i = 0; i < kRGBPaletteSize; ++i)
    if (gPalette[i] == colour) return i;
  return -1;
}

// Cancel leaves the local colour unchanged, so the caller can't tell it from applying the same
// colour; DvlRGBColorApplied reports the difference.
int DvlRGBColorSel(PtWidget_t* parent, const char* title, const char* transparent,
                   const char* model, const char* font, const char* cancel, const char* apply,
                   int colour, int flags, const PhPoint_t* position) {
  DvlRGBColorApplied(parent, title, transparent, model, font, cancel, apply, &colour, flags,
                     position);
  return colour;
}

// Returns true on Apply, even if the colour is the same as before. On cancel, or with a null
// pointer, nothing is written.
bool DvlRGBColorApplied(PtWidget_t* parent, const char* title, const char* transparent,
                        const char* model, const char* font, const char* cancel,
                        const char* apply, int* colour, int flags, const PhPoint_t* position) {
  if (!colour) return false;
  dvl::SelectorRun run(parent);
  // The index search decides whether the controls start enabled: a colour among the fixed entries
  // can be looked at but not mixed.
  PtWidget_t* sel = CreateSelector(run.window(), title, transparent, model, font, cancel, apply,
                                   *colour, RGB_RGB2Index(*colour), flags, position);
  long index = 0;
  if (!run.Run(sel, Pt_CB_DVLRGB_APPLY, Pt_CB_DVLRGB_CANCEL, &index)) return false;
  *colour = RGB_Index2RGB(static_cast<int>(index));
  return true;
}

// Works with indexes at both ends, but Apply may still change the palette entry behind the one
// returned. A negative start index comes back as 17 when applied; cancel returns it unchanged.
int DvlRGBIndexColorSel(PtWidget_t* parent, const char* title, const char* transparent,
                        const char* model, const char* font, const char* cancel, const char* apply,
                        int index, int flags, const PhPoint_t* position) {
  dvl::SelectorRun run(parent);
  PtWidget_t* sel = CreateSelector(run.window(), title, transparent, model, font, cancel, apply,
                                   RGB_Index2RGB(index), index, flags, position);
  long chosen = 0;
  if (!run.Run(sel, Pt_CB_DVLRGB_APPLY, Pt_CB_DVLRGB_CANCEL, &chosen)) return index;
  return static_cast<int>(chosen);
}

void DvlGetSetColor(PtWidget_t* parent, PtWidget_t* button, int* colour) {
  if (!colour) return;
  // Fetched once and kept for the life of the process, so a later change of the message texts is
  // not picked up.
  static const char* texts[5];
  static bool fetched = false;
  if (!fetched) {
    // The order must match the use below: title, transparent, model, cancel, apply.
    const int numbers[5] = {30432, 29935, 29987, 30392, 30241};
    for (int i = 0; i < 5; ++i) {
      const char* text = GetMsg(numbers[i], nullptr);
      // The text is duplicated because the pointer is kept across calls. A missing message becomes
      // null, which selects the class default.
      texts[i] = MsgMissing(text) ? nullptr : strdup(text);
    }
    fetched = true;
  }
  // The colour is often a field of a packed record: read and written as bytes.
  int value;
  memcpy(&value, colour, sizeof value);
  // Asked for by a press on the colour's button: opened there, over the parent's window (centred
  // on the screen it opened far from it).
  value = DvlRGBColorSel(parent, texts[0], texts[1], texts[2], "helv10b", texts[3], texts[4], value,
                         0x02, nullptr);
  // After a cancel this writes the old value back, and the button is filled with that same colour.
  memcpy(colour, &value, sizeof value);
  if (button) PtSetResource(button, Pt_ARG_FILL_COLOR, static_cast<PgColor_t>(value), 0);
}

// Every program that links the suite library gets this selector in the toolkit's dialogs (the
// library's link options keep this object in).
extern "C" {
// A const object has internal linkage in C++ unless declared extern first; this declaration makes
// the symbol visible to the linker.
extern const int DvlRGBColorSelRegistered;
// The comma expression runs the registration during static initialisation and then yields 1 as the
// constant's value.
const int DvlRGBColorSelRegistered = (QvSetColorChooser(DvlRGBColorSel), 1);
}
