// The dial and bar setup dialogs DialSetup and BarSetup: every control writes into the dialog
// object at once; apply marks it for a full redraw and sets the default alarm limits.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/paths.h"
#include "mimic/editor/panelsmith.h"
#include "mimic/editor/src/editor_internal.h"
#include "mimic/objects/gauges.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvlcolorsel.h"

namespace {

constexpr int kMaxNeedleWidth = 15;  // the widest needle the dial dialog offers

// The Photon callbacks get only the widget and its event, so the handlers reach the open window
// through these pointers. They are set by OpenDialSetup and OpenBarSetup before the set-up
// functions run, which read the globals and not their own parameter.
PtWidget_t* gDial = nullptr;
PtWidget_t* gBar = nullptr;
// One pointer serves both dialogs: opening a second gauge makes the handlers of either dialog work
// on that one. Dial() and Bar() look the data up through it on each call.
Gob* gGob = nullptr;
// The engineer's choice of centring, -1 for centred and 0 for not, kept apart from the bar's flags
// because the line mode clears BAR_CENTRED. BarOnOffLine reads it to bring the choice back.
int barCenter;

using ps::Attach;
using ps::BlockCanvas;
using ps::Enable;
using ps::IsSet;
using ps::SetColour;
using ps::SetSet;
PtWidget_t* Wd(PtWidget_t* window, const char* name) { return ps::DialogWidget(window, name); }
void SetInt(PtWidget_t* w, long v) { ps::SetNumber(w, v); }
using ps::SetFloat;
void SetFont(PtWidget_t* w, const char* font) {
  if (w != nullptr) PtSetResource(w, Pt_ARG_FONT_NAME, font, 0);
}
// An event without data counts as 0, so the handler that asked then stores 0 in its field.
long IntOf(PtCallbackInfo_t* info) {
  auto* cb = info != nullptr ? static_cast<PtNumericIntegerCallback_t*>(info->cbdata) : nullptr;
  return cb != nullptr ? cb->numeric_value : 0;
}
double FloatOf(PtCallbackInfo_t* info) {
  auto* cb = info != nullptr ? static_cast<PtNumericFloatCallback_t*>(info->cbdata) : nullptr;
  return cb != nullptr ? cb->numeric_value : 0;
}
// The tag of a mode button: the eighth character of its user data ("#nnnnn|t").
int ModeTag(PtWidget_t* w) {
  // With "#12345|8" the character at index 7 is '8', which gives 8. Data shorter than eight
  // characters gives -1; a character that is no digit is not sorted out here, so callers must cope
  // with other numbers.
  const std::string data = ps::UserDataOf(w);
  return data.size() >= 8 ? data[7] - '0' : -1;
}
// The colour field of a colour button by the first character of its user data.
int ColourIndex(PtWidget_t* w) {
  // The characters run on like hexadecimal digits but start at 1: '1' gives 0, '9' gives 8, 'A'
  // gives 9 and 'C' gives 11. Empty data or another character gives -1, for which the colour field
  // functions return null.
  const std::string data = ps::UserDataOf(w);
  const char c = data.empty() ? '\0' : data[0];
  if (c >= '1' && c <= '9') return c - '1';
  if (c >= 'A' && c <= 'C') return 9 + c - 'A';
  return -1;
}
// The widget's font name is copied into the gauge's own fixed array, cut to size - 1 characters if
// it is longer. When the widget has no name to give, the old font stays.
void CopyFont(char* field, size_t size, PtWidget_t* w) {
  const char* font = nullptr;
  PtGetResource(w, Pt_ARG_FONT_NAME, &font, 0);
  if (font != nullptr && font[0] != '\0') snprintf(field, size, "%s", font);
}

int End(PtWidget_t*& window, int result) { return ps::EndDialog(window, result); }

// A gauge's scale: major and minor intervals of at least 1, whose ticks (their product) the
// drawing can hold, and the decimals its labels take; a field offers no more than that, so what
// is typed is what the mimic keeps when it is read again.
void LimitIntervals(PtWidget_t* window, const char* major_field, const char* minor_field,
                    int major, int minor) {
  // Each field's upper limit is the tick limit divided by the other interval, rounded down, so the
  // product cannot pass the limit. Were the limit 100, a major of 10 and a minor of 3 would allow
  // majors up to 33 and minors up to 10. The max with 1 keeps an interval of 0 from dividing by
  // zero.
  ps::SetRange(Wd(window, major_field), 1, kMaxGaugeTicks / std::max(minor, 1));
  ps::SetRange(Wd(window, minor_field), 1, kMaxGaugeTicks / std::max(major, 1));
}

// ---- Dials ----

GobDialData* Dial() { return GobDial(gGob); }

// Makes one numeric handler. The statements passed in see the new number under the name value, a
// long when read by IntOf and a double when read by FloatOf; they may use Dial() freely because
// the null check comes first.
#define DIAL_NUM(fn, of, ...)                                   \
  int fn(PtWidget_t*, void*, PtCallbackInfo_t* info) {            \
    if (Dial() == nullptr) return Pt_CONTINUE;                    \
    const auto value = of(info);                                  \
    __VA_ARGS__;                                                         \
    return Pt_CONTINUE;                                           \
  }
// Changing one interval moves the upper limit of the other, so both ranges are worked out again
// from the stored pair.
DIAL_NUM(MajInt, IntOf, {
  Dial()->major = static_cast<int16_t>(value);
  LimitIntervals(gDial, "MajorInt", "MinInt", Dial()->major, Dial()->minor);
})
DIAL_NUM(MinorInt, IntOf, {
  Dial()->minor = static_cast<int16_t>(value);
  LimitIntervals(gDial, "MajorInt", "MinInt", Dial()->major, Dial()->minor);
})
DIAL_NUM(MinScale, FloatOf, Dial()->minimum = value)
DIAL_NUM(MaxScale, FloatOf, Dial()->maximum = value)
DIAL_NUM(TickLen, IntOf, Dial()->tick_length = static_cast<int16_t>(value))
DIAL_NUM(ValuePrecision, IntOf, Dial()->decimals = static_cast<int16_t>(value))
DIAL_NUM(Needle, IntOf, Dial()->needle_width = static_cast<int16_t>(value))
#undef DIAL_NUM

// The needle's kinds and the label multipliers are each one choice: the button clicked is set
// (clicked again it stays set) and the others of its choice are cleared, as the dial keeps it.
void ShowChoice(const char* const* names, size_t n, PtWidget_t* chosen) {
  // The buttons are compared by widget pointer, so the chosen one must itself be among the named
  // widgets of the dial window, or the whole group ends up cleared.
  for (size_t i = 0; i < n; ++i)
    if (PtWidget_t* w = Wd(gDial, names[i])) SetSet(w, w == chosen);
}
int PointerType(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (Dial() == nullptr) return Pt_CONTINUE;
  // Only tag 1 asks for the wedge; every other tag, the -1 of unreadable data included, gives the
  // plain needle.
  if (ModeTag(w) == 1) Dial()->flags |= DIAL_WEDGE_NEEDLE;
  else Dial()->flags &= ~DIAL_WEDGE_NEEDLE;
  static const char* const kKinds[] = {"TypeNeedle", "TypePointer"};
  ShowChoice(kKinds, 2, w);
  return Pt_CONTINUE;
}
int Divider(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (Dial() == nullptr) return Pt_CONTINUE;
  // The number is read from the start of the button's user data; text without a leading number
  // gives 0. SetupDialInfo lights button divN for a power of N, so the data of each button has to
  // agree with its name.
  Dial()->power = atoi(ps::UserDataOf(w).c_str());
  static const char* const kDividers[] = {"div0", "div1", "div2", "div3", "div4", "div5"};
  ShowChoice(kDividers, 6, w);
  return Pt_CONTINUE;
}
int DialStyle(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (Dial() == nullptr) return Pt_CONTINUE;
  uint32_t bit = 0;
  // The tags are the digits at the end of the dial_style names. An unknown tag returns before any
  // flag is touched.
  switch (ModeTag(w)) {
    case 0: bit = DIAL_TICKS_OUTSIDE; break;
    case 4: bit = DIAL_NO_LABELS; break;
    case 5: bit = DIAL_BANDS_NO_BORDER; break;
    case 8: bit = DIAL_NO_BANDS; break;
    default: return Pt_CONTINUE;
  }
  // The flag follows the button's state and is not flipped on its own, so the two cannot drift
  // apart.
  if (IsSet(w)) Dial()->flags |= bit;
  else Dial()->flags &= ~bit;
  return Pt_CONTINUE;
}
int LabelFont(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (Dial() != nullptr) CopyFont(Dial()->font, sizeof Dial()->font, w);
  return Pt_CONTINUE;
}
// Gives the address of the colour, so that EditColour can work on the field itself. The index
// order is that of the names Col1 to ColC in SetupDialInfo, and both must change together. The
// last five indexes are the bands: 9 gives band_colours[2]. The dial is not checked here, so
// callers must make sure that there is one.
void* DialColourField(int index) {
  GobDialData* d = Dial();
  switch (index) {
    case 0: return &d->major_tick_colour;
    case 1: return &d->minor_tick_colour;
    case 2: return &d->label_colour;
    case 3: return &d->needle_colour;
    case 4: return &d->centre_colour;
    case 5: return &d->background_colour;
    case 6: return &d->band_border_colour;
    case 7: case 8: case 9: case 10: case 11: return &d->band_colours[index - 7];
    default: return nullptr;
  }
}
int DialColor(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (Dial() == nullptr) return Pt_CONTINUE;
  // A button whose user data names no colour yields a null field, and no colour editor opens.
  if (void* field = DialColourField(ColourIndex(w))) ps::EditColour(gDial, w, field);
  return Pt_CONTINUE;
}
int DialApply(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (Dial() != nullptr) {
    // The edits are already in the object; what is left is to mark it and set its limits, and both
    // happen before the dialog ends, so that the object is complete by then.
    Dial()->flags |= DIAL_NEW_NEEDLE | DIAL_NEW_BANDS | DIAL_NEW_TICKS;
    DvlSetDefDialAlarmLimits(Dial());
  }
  return End(gDial, 1);
}
// Nothing is put back here: the handlers have already changed the dialog's copy, and only the -1
// passed on tells this ending from an applied one.
int DialCancel(PtWidget_t*, void*, PtCallbackInfo_t*) { return End(gDial, -1); }

// ---- Bars ----

GobBarData* Bar() { return GobBar(gGob); }

}  // namespace

// Puts each dial and bar of the drawing at the minimum of its scale. Only gauges whose value
// really changes are marked and redrawn.
void ps::GaugesAsOpened() {
  for (Gob* gob = GstPS.drawing.head; gob != nullptr; gob = gob->next) {
    if (GobDialData* dial = GobDial(gob)) {
      // The bytes are compared and not the numbers: a minimum that is NaN never equals itself, so
      // with == such a gauge would be drawn again on every call.
      if (memcmp(&dial->value, &dial->minimum, sizeof dial->value) == 0) continue;
      dial->value = dial->minimum;
      dial->flags |= DIAL_NEW_NEEDLE;
    } else if (GobBarData* bar = GobBar(gob)) {
      if (memcmp(&bar->value, &bar->minimum, sizeof bar->value) == 0) continue;
      bar->value = bar->minimum;
      bar->flags |= BAR_NEW_VALUE;
    } else {
      // An object that is neither dial nor bar skips the redraw below.
      continue;
    }
    // The new value and its flag are set by now, so this drawing can take them in.
    DrawGobsForExtent(&gob->extent);
  }
}

// Refreshes the direction in every case, but the middle only for a bar that is both centred and
// automatic; otherwise mid is returned as it stands. Half the span is added to the lower end,
// whichever field holds it: a scale from 100 down to 0 has direction -1 and gives 50 + 0 = 50, one
// from 20 to 100 gives 40 + 20 = 60. Equal ends count as direction 1.
double CalcBarMidValue(GobBarData* bar) {
  bar->direction = bar->minimum > bar->maximum ? -1 : 1;
  if ((bar->flags & BAR_CENTRED) && (bar->flags & BAR_AUTO_MID))
    bar->mid = std::fabs(bar->maximum - bar->minimum) / 2 +
               (bar->direction == -1 ? bar->maximum : bar->minimum);
  return bar->mid;
}

// The check made when the dialog is applied: it leaves an automatic middle to CalcBarMidValue and
// tests a typed one against the scale.
double CheckBarMidValue(GobBarData* bar) {
  CalcBarMidValue(bar);
  if ((bar->flags & BAR_CENTRED) && !(bar->flags & BAR_AUTO_MID)) {
    // The direction, refreshed just above, tells which end is the lower one. A middle lying
    // exactly on an end is still inside. On a scale from 100 down to 0, a typed 120 is above the
    // minimum field's 100, so it is outside and becomes 0 + 50 = 50.
    const bool outside = bar->direction == 1
                             ? (bar->mid < bar->minimum || bar->mid > bar->maximum)
                             : (bar->mid > bar->minimum || bar->mid < bar->maximum);
    if (outside)
      bar->mid = std::fmin(bar->minimum, bar->maximum) + std::fabs(bar->maximum - bar->minimum) / 2;
  }
  return bar->mid;
}

namespace {

// Callers must have checked that there is a bar; this reads it directly.
void ShowMid() { SetFloat(Wd(gBar, "BarMidValue"), Bar()->mid); }

// Works as the dial's macro does, with the check made on Bar().
#define BAR_NUM(fn, of, ...)                                    \
  int fn(PtWidget_t*, void*, PtCallbackInfo_t* info) {            \
    if (Bar() == nullptr) return Pt_CONTINUE;                     \
    const auto value = of(info);                                  \
    __VA_ARGS__;                                                         \
    return Pt_CONTINUE;                                           \
  }
BAR_NUM(BarMajInt, IntOf, {
  Bar()->major = static_cast<int16_t>(value);
  LimitIntervals(gBar, "BarMajInt", "BarMinInt", Bar()->major, Bar()->minor);
})
BAR_NUM(BarMinInt, IntOf, {
  Bar()->minor = static_cast<int16_t>(value);
  LimitIntervals(gBar, "BarMajInt", "BarMinInt", Bar()->major, Bar()->minor);
})
BAR_NUM(BarTickLen, IntOf, Bar()->tick_length = static_cast<int16_t>(value))
BAR_NUM(BarValuePrecision, IntOf, Bar()->decimals = static_cast<int16_t>(value))
BAR_NUM(BarValueWidth, IntOf, Bar()->label_width = static_cast<int16_t>(value))
BAR_NUM(BarMidValue, FloatOf, Bar()->mid = value)
BAR_NUM(LineWidth, IntOf, Bar()->line_width = static_cast<int16_t>(value))
BAR_NUM(BarMinEU, FloatOf, {
  Bar()->minimum = value;
  // Moving an end of the scale moves an automatic middle with it: a centred bar from 0 to 100
  // whose minimum becomes 50 goes from 50 to 75. A typed middle stays, even outside the new scale,
  // until BarApply checks it.
  CalcBarMidValue(Bar());
  if (Bar()->flags & BAR_AUTO_MID) ShowMid();
})
BAR_NUM(BarMaxEU, FloatOf, {
  Bar()->maximum = value;
  CalcBarMidValue(Bar());
  if (Bar()->flags & BAR_AUTO_MID) ShowMid();
})
#undef BAR_NUM

int BarBit(PtWidget_t* w, uint32_t bit) {
  // The check for a missing bar is made here for all the one-line handlers below, which simply
  // pass on the result.
  if (Bar() == nullptr) return Pt_CONTINUE;
  if (IsSet(w)) Bar()->flags |= bit;
  else Bar()->flags &= ~bit;
  return Pt_CONTINUE;
}
int BarHorzVert(PtWidget_t* w, void*, PtCallbackInfo_t*) { return BarBit(w, BAR_HORIZONTAL); }
// This button and the next three stand for leaving something out: pressed, they turn a "no" flag
// on, so a set button means that the part is absent.
int BarNoLabels(PtWidget_t* w, void*, PtCallbackInfo_t*) { return BarBit(w, BAR_NO_SCALE); }
int BarNoAlSeg(PtWidget_t* w, void*, PtCallbackInfo_t*) { return BarBit(w, BAR_NO_BANDS); }
int BarNoSegBorder(PtWidget_t* w, void*, PtCallbackInfo_t*) { return BarBit(w, BAR_BANDS_NO_BORDER); }
int BarNoOutline(PtWidget_t* w, void*, PtCallbackInfo_t*) { return BarBit(w, BAR_NO_FRAME); }
int BarTickPos(PtWidget_t* w, void*, PtCallbackInfo_t*) { return BarBit(w, BAR_SCALE_AFTER); }
// A bar not centred takes its middle value itself, and the dialog shows it so.
void ShowAutomaticMid() {
  // BarOnOffLine calls this after it has cleared BAR_CENTRED. Both the button and the field are
  // greyed, so no start can be chosen while the line mode is on.
  Bar()->flags |= BAR_AUTO_MID;
  SetSet(Wd(gBar, "BarMVAuto"), true);
  Enable(Wd(gBar, "BarMVAuto"), false);
  CalcBarMidValue(Bar());
  ShowMid();
  Enable(Wd(gBar, "BarMidValue"), false);
}
int BarCentered(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (Bar() == nullptr) return Pt_CONTINUE;
  BarBit(w, BAR_CENTRED);
  // Only this handler and the opening of the dialog record the choice; the line mode leaves it
  // alone so that it can be restored.
  barCenter = (Bar()->flags & BAR_CENTRED) ? -1 : 0;
  if (!(Bar()->flags & BAR_CENTRED)) {
    // A bar that is not centred fills from its automatic start, as when the dialog opens: the
    // automatic button shows it, so that centring again does not put a start value that is no
    // longer used in the field (applied, the automatic start replaced it).
    Bar()->flags |= BAR_AUTO_MID;
    SetSet(Wd(gBar, "BarMVAuto"), true);
    Enable(Wd(gBar, "BarMidValue"), false);
  }
  // Only a centred bar's start is the engineer's to choose.
  Enable(Wd(gBar, "BarMVAuto"), Bar()->flags & BAR_CENTRED);
  // An uncentred bar has the automatic flag on, so centring it arrives here with the flag still
  // set and gets its middle at once: 100 for a scale from 0 to 200. The field stays greyed until
  // the automatic button is released.
  if (Bar()->flags & BAR_AUTO_MID) {
    CalcBarMidValue(Bar());
    ShowMid();
  }
  return Pt_CONTINUE;
}
int BarMVAuto(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (Bar() == nullptr) return Pt_CONTINUE;
  BarBit(w, BAR_AUTO_MID);
  const bool on = Bar()->flags & BAR_AUTO_MID;
  // Switching to automatic replaces a typed middle. Switching it off keeps the last value, which
  // the engineer then edits from there.
  if (on) {
    CalcBarMidValue(Bar());
    ShowMid();
  }
  Enable(Wd(gBar, "BarMidValue"), !on);
  return Pt_CONTINUE;
}
// The fill start of a centred bar before the line mode took the automatic one: the line mode
// switched off again gives it back as it was, automatic or typed.
bool gMidWasAuto = true;
// Saved together with gMidWasAuto, both when the line mode goes on and when a bar's dialog opens.
double gMidBefore = 0;
int BarOnOffLine(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (Bar() == nullptr) return Pt_CONTINUE;
  PtWidget_t* centred = Wd(gBar, "BarCentered");
  if (IsSet(w)) {
    // The start must be saved before ShowAutomaticMid below, which turns the automatic flag on and
    // would make every start look automatic.
    gMidWasAuto = (Bar()->flags & BAR_AUTO_MID) != 0;
    gMidBefore = Bar()->mid;
    Bar()->flags |= BAR_VALUE_LINE;
    Enable(Wd(gBar, "LineWidth"), true);
    Enable(centred, false);
    // The button is cleared but barCenter is not, since it has to remember the choice for when the
    // line mode goes off.
    SetSet(centred, false);
    Bar()->flags &= ~BAR_CENTRED;
    ShowAutomaticMid();
  } else {
    Bar()->flags &= ~BAR_VALUE_LINE;
    Enable(Wd(gBar, "LineWidth"), false);
    Enable(centred, true);
    // From here the state before the line mode is rebuilt from barCenter, not from the flag, which
    // the line mode had cleared.
    SetSet(centred, barCenter == -1);
    if (barCenter == -1) Bar()->flags |= BAR_CENTRED;
    else Bar()->flags &= ~BAR_CENTRED;
    Enable(Wd(gBar, "BarMVAuto"), barCenter == -1);
    // Only a typed start needs giving back. A centred bar from 0 to 100 with a typed start of 30
    // saved false and 30, so the automatic flag goes off, 30 returns and the field opens for
    // typing. For an automatic start the flag is still on, and BarApply works the middle out
    // again.
    if (barCenter == -1 && !gMidWasAuto) {
      Bar()->flags &= ~BAR_AUTO_MID;
      Bar()->mid = gMidBefore;
      SetSet(Wd(gBar, "BarMVAuto"), false);
      Enable(Wd(gBar, "BarMidValue"), true);
      ShowMid();
    }
  }
  return Pt_CONTINUE;
}
int BarLabelFont(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (Bar() != nullptr) CopyFont(Bar()->font, sizeof Bar()->font, w);
  return Pt_CONTINUE;
}
// The order is that of BC1 to BCC in SetupBarInfo and differs from the dial's: index 6 is the
// background here but the band border there. As with the dial, callers must make sure that there
// is a bar.
void* BarColourField(int index) {
  GobBarData* b = Bar();
  switch (index) {
    case 0: return &b->major_tick_colour;
    case 1: return &b->minor_tick_colour;
    case 2: return &b->label_colour;
    case 3: return &b->bar_colour;
    case 4: return &b->band_border_colour;
    case 5: return &b->outline_colour;
    case 6: return &b->background_colour;
    case 7: case 8: case 9: case 10: case 11: return &b->band_colours[index - 7];
    default: return nullptr;
  }
}
int BarColorSel(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (Bar() == nullptr) return Pt_CONTINUE;
  if (void* field = BarColourField(ColourIndex(w))) ps::EditColour(gBar, w, field);
  return Pt_CONTINUE;
}
int BarApply(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (Bar() != nullptr) {
    Bar()->flags |= BAR_VALUE_ONLY | BAR_NEW_BANDS | BAR_NEW_TICKS;
    // A typed middle is judged only now because the ends of the scale may be changed after it, and
    // a value outside for a moment is no reason to replace it.
    CheckBarMidValue(Bar());
    DvlSetDefBarAlarmLimits(Bar());
  }
  return End(gBar, 1);
}
int BarCancel(PtWidget_t*, void*, PtCallbackInfo_t*) { return End(gBar, -1); }

}  // namespace

// The dial dialog shows the copy it edits (its set-up).
static void SetupDialInfo(PtWidget_t*) {
  DvlInitContainerText(gDial);
  BlockCanvas(true);
  // The object is used without a check from here on, so gGob must be a dial when the dialog opens.
  GobDialData* d = GobDial(gGob);
  // A tick shorter than none points nowhere; the needle is 1 to 15 pixels wide.
  ps::SetRange(Wd(gDial, "TickLen"), 0, 32767);
  ps::SetRange(Wd(gDial, "Needle"), 1, kMaxNeedleWidth);
  LimitIntervals(gDial, "MajorInt", "MinInt", d->major, d->minor);
  ps::SetRange(Wd(gDial, "ValPrec"), 0, kMaxGaugeDecimals);
  // The object's number is shown, not edited.
  SetInt(Wd(gDial, "GobID"), static_cast<long>(gGob->id));
  Enable(Wd(gDial, "GobID"), false);
  SetFont(Wd(gDial, "LabelFont"), d->font);
  SetInt(Wd(gDial, "TickLen"), d->tick_length);
  SetInt(Wd(gDial, "Needle"), d->needle_width);
  SetInt(Wd(gDial, "ValPrec"), d->decimals);
  SetInt(Wd(gDial, "MajorInt"), d->major);
  SetInt(Wd(gDial, "MinInt"), d->minor);
  SetFloat(Wd(gDial, "MaxScale"), d->maximum);
  SetFloat(Wd(gDial, "MinScale"), d->minimum);
  for (int i = 0; i <= 5; ++i) {
    char name[8];
    snprintf(name, sizeof name, "div%d", i);
    // A power outside 0 to 5 leaves all six buttons clear.
    SetSet(Wd(gDial, name), d->power == i);
  }
  SetSet(Wd(gDial, "dial_style0"), d->flags & DIAL_TICKS_OUTSIDE);
  SetSet(Wd(gDial, "dial_style4"), d->flags & DIAL_NO_LABELS);
  SetSet(Wd(gDial, "dial_style5"), d->flags & DIAL_BANDS_NO_BORDER);
  SetSet(Wd(gDial, "dial_style8"), d->flags & DIAL_NO_BANDS);
  static const char* const kColours[] = {"Col1", "Col2", "Col3", "Col4", "Col5", "Col6",
                                         "Col7", "Col8", "Col9", "ColA", "ColB", "ColC"};
  // The position of a name in the table is the index of its field, so Col1 shows index 0 and ColC
  // index 11, the last band.
  for (int i = 0; i < 12; ++i) SetColour(Wd(gDial, kColours[i]), ps::GetColour(DialColourField(i)));
  SetSet(Wd(gDial, "TypePointer"), d->flags & DIAL_WEDGE_NEEDLE);
  SetSet(Wd(gDial, "TypeNeedle"), !(d->flags & DIAL_WEDGE_NEEDLE));
  static const ps::Cb kCbs[] = {
      {"DialsApply", Pt_CB_ACTIVATE, DialApply},   {"DialsCancel", Pt_CB_ACTIVATE, DialCancel},
      {"MajorInt", Pt_CB_NUMERIC_CHANGED, MajInt}, {"MinInt", Pt_CB_NUMERIC_CHANGED, MinorInt},
      {"MinScale", Pt_CB_NUMERIC_CHANGED, MinScale}, {"MaxScale", Pt_CB_NUMERIC_CHANGED, MaxScale},
      {"TickLen", Pt_CB_NUMERIC_CHANGED, TickLen}, {"ValPrec", Pt_CB_NUMERIC_CHANGED, ValuePrecision},
      {"Needle", Pt_CB_NUMERIC_CHANGED, Needle},   {"TypeNeedle", Pt_CB_ACTIVATE, PointerType},
      {"TypePointer", Pt_CB_ACTIVATE, PointerType}, {"div0", Pt_CB_ACTIVATE, Divider},
      {"div1", Pt_CB_ACTIVATE, Divider},           {"div2", Pt_CB_ACTIVATE, Divider},
      {"div3", Pt_CB_ACTIVATE, Divider},           {"div4", Pt_CB_ACTIVATE, Divider},
      {"div5", Pt_CB_ACTIVATE, Divider},           {"dial_style0", Pt_CB_ACTIVATE, DialStyle},
      {"dial_style4", Pt_CB_ACTIVATE, DialStyle},  {"dial_style5", Pt_CB_ACTIVATE, DialStyle},
      {"dial_style8", Pt_CB_ACTIVATE, DialStyle},  {"LabelFont", Pt_CB_FONT_MODIFY, LabelFont},
      {"Col1", Pt_CB_ACTIVATE, DialColor}, {"Col2", Pt_CB_ACTIVATE, DialColor},
      {"Col3", Pt_CB_ACTIVATE, DialColor}, {"Col4", Pt_CB_ACTIVATE, DialColor},
      {"Col5", Pt_CB_ACTIVATE, DialColor}, {"Col6", Pt_CB_ACTIVATE, DialColor},
      {"Col7", Pt_CB_ACTIVATE, DialColor}, {"Col8", Pt_CB_ACTIVATE, DialColor},
      {"Col9", Pt_CB_ACTIVATE, DialColor}, {"ColA", Pt_CB_ACTIVATE, DialColor},
      {"ColB", Pt_CB_ACTIVATE, DialColor}, {"ColC", Pt_CB_ACTIVATE, DialColor},
  };
  // The handlers are attached after the widgets are filled, so that showing the stored values
  // cannot call them and write back into the object.
  Attach(gDial, kCbs, sizeof kCbs / sizeof kCbs[0]);
}

PtWidget_t* OpenDialSetup(Gob* gob) {
  // Set before SetupDialInfo, which reads the object through it. It stays changed even when the
  // window cannot be made and null is returned.
  gGob = gob;
  // Clears what an earlier dialog may have left, so that an old result is not taken for this
  // one's.
  GstPS.dialog_result = 0;
  gDial = ApCreateModule("DialSetup", nullptr, nullptr);
  if (gDial == nullptr) return nullptr;
  ps::ForgetWhenGone(&gDial);
  SetupDialInfo(gDial);
  // The window is realized last, already filled and limited. The function then returns without
  // waiting; the outcome comes later, from the apply or cancel handler.
  PtRealizeWidget(gDial);
  return gDial;
}

// The bar dialog shows the copy it edits (its set-up).
static void SetupBarInfo(PtWidget_t*) {
  DvlInitContainerText(gBar);
  BlockCanvas(true);
  GobBarData* b = GobBar(gGob);
  // Neither a tick nor the value line is shorter or narrower than none: a tick length below 0
  // turned the bar's extent inside out, and the bar opened again was never drawn.
  for (const char* name : {"BarMajTickLen", "LineWidth"}) ps::SetRange(Wd(gBar, name), 0, 32767);
  LimitIntervals(gBar, "BarMajInt", "BarMinInt", b->major, b->minor);
  ps::SetRange(Wd(gBar, "BarValuePrec"), 0, kMaxGaugeDecimals);
  ps::SetRange(Wd(gBar, "BarValWidth"), 0, kMaxBarLabelWidth);
  // The object's number is shown, not edited.
  SetInt(Wd(gBar, "BarGobID"), static_cast<long>(gGob->id));
  Enable(Wd(gBar, "BarGobID"), false);
  SetFont(Wd(gBar, "BarLabFont"), b->font);
  SetInt(Wd(gBar, "BarMajTickLen"), b->tick_length);
  SetInt(Wd(gBar, "BarValuePrec"), b->decimals);
  SetInt(Wd(gBar, "BarValWidth"), b->label_width);
  SetInt(Wd(gBar, "BarMajInt"), b->major);
  SetInt(Wd(gBar, "BarMinInt"), b->minor);
  SetFloat(Wd(gBar, "BarMaxScale"), b->maximum);
  SetFloat(Wd(gBar, "BarMinScale"), b->minimum);
  SetSet(Wd(gBar, "BarHorz"), b->flags & BAR_HORIZONTAL);
  SetSet(Wd(gBar, "BarTicks"), b->flags & BAR_NO_SCALE);
  SetSet(Wd(gBar, "BarAlSeg"), b->flags & BAR_NO_BANDS);
  SetSet(Wd(gBar, "BarSegBord"), b->flags & BAR_BANDS_NO_BORDER);
  SetSet(Wd(gBar, "BarOutline"), b->flags & BAR_NO_FRAME);
  SetSet(Wd(gBar, "BarTickPos"), b->flags & BAR_SCALE_AFTER);
  SetSet(Wd(gBar, "BarCentered"), b->flags & BAR_CENTRED);
  // Read before the line mode part below clears BAR_CENTRED, or the choice would be lost for a bar
  // that holds both flags.
  barCenter = (b->flags & BAR_CENTRED) ? -1 : 0;
  // This changes the object on opening, not just the display: an uncentred bar carries the
  // automatic flag from now on.
  if (!(b->flags & BAR_CENTRED)) b->flags |= BAR_AUTO_MID;
  const bool automatic = b->flags & BAR_AUTO_MID;
  SetSet(Wd(gBar, "BarMVAuto"), automatic);
  // Only a centred bar's middle value is the engineer's to choose.
  Enable(Wd(gBar, "BarMVAuto"), b->flags & BAR_CENTRED);
  // The middle has to be worked out before it is shown and before it is saved in gMidBefore.
  if (automatic) CalcBarMidValue(b);
  Enable(Wd(gBar, "BarMidValue"), !automatic);
  ShowMid();
  // The fill start given back when the line mode goes off is this bar's, never the one another
  // bar's dialog left.
  gMidWasAuto = automatic;
  // A bar opened already in line mode never went through the saving step of BarOnOffLine, so these
  // values are what it falls back on when the mode is switched off.
  gMidBefore = b->mid;
  static const char* const kColours[] = {"BC1", "BC2", "BC3", "BC4", "BC5", "BC6",
                                         "BC7", "BC8", "BC9", "BCA", "BCB", "BCC"};
  for (int i = 0; i < 12; ++i) SetColour(Wd(gBar, kColours[i]), ps::GetColour(BarColourField(i)));
  const bool line = b->flags & BAR_VALUE_LINE;
  SetSet(Wd(gBar, "onOffLine"), line);
  Enable(Wd(gBar, "LineWidth"), line);
  SetInt(Wd(gBar, "LineWidth"), b->line_width);
  // Brings the centring controls to the state in which BarOnOffLine leaves them when the line mode
  // is switched on.
  if (line) {
    Enable(Wd(gBar, "BarCentered"), false);
    SetSet(Wd(gBar, "BarCentered"), false);
    b->flags &= ~BAR_CENTRED;
  }
  static const ps::Cb kCbs[] = {
      {"BarApply", Pt_CB_ACTIVATE, BarApply},          {"BarCancel", Pt_CB_ACTIVATE, BarCancel},
      {"BarMajInt", Pt_CB_NUMERIC_CHANGED, BarMajInt},  {"BarMinInt", Pt_CB_NUMERIC_CHANGED, BarMinInt},
      {"BarMinScale", Pt_CB_NUMERIC_CHANGED, BarMinEU}, {"BarMaxScale", Pt_CB_NUMERIC_CHANGED, BarMaxEU},
      {"BarMajTickLen", Pt_CB_NUMERIC_CHANGED, BarTickLen},
      {"BarValuePrec", Pt_CB_NUMERIC_CHANGED, BarValuePrecision},
      {"BarValWidth", Pt_CB_NUMERIC_CHANGED, BarValueWidth},
      {"BarMidValue", Pt_CB_NUMERIC_CHANGED, BarMidValue}, {"LineWidth", Pt_CB_NUMERIC_CHANGED, LineWidth},
      {"BarHorz", Pt_CB_ACTIVATE, BarHorzVert},        {"BarTicks", Pt_CB_ACTIVATE, BarNoLabels},
      {"BarAlSeg", Pt_CB_ACTIVATE, BarNoAlSeg},        {"BarSegBord", Pt_CB_ACTIVATE, BarNoSegBorder},
      {"BarOutline", Pt_CB_ACTIVATE, BarNoOutline},    {"BarTickPos", Pt_CB_ACTIVATE, BarTickPos},
      {"BarCentered", Pt_CB_ACTIVATE, BarCentered},    {"BarMVAuto", Pt_CB_ACTIVATE, BarMVAuto},
      {"onOffLine", Pt_CB_ACTIVATE, BarOnOffLine},     {"BarLabFont", Pt_CB_FONT_MODIFY, BarLabelFont},
      {"BC1", Pt_CB_ACTIVATE, BarColorSel}, {"BC2", Pt_CB_ACTIVATE, BarColorSel},
      {"BC3", Pt_CB_ACTIVATE, BarColorSel}, {"BC4", Pt_CB_ACTIVATE, BarColorSel},
      {"BC5", Pt_CB_ACTIVATE, BarColorSel}, {"BC6", Pt_CB_ACTIVATE, BarColorSel},
      {"BC7", Pt_CB_ACTIVATE, BarColorSel}, {"BC8", Pt_CB_ACTIVATE, BarColorSel},
      {"BC9", Pt_CB_ACTIVATE, BarColorSel}, {"BCA", Pt_CB_ACTIVATE, BarColorSel},
      {"BCB", Pt_CB_ACTIVATE, BarColorSel}, {"BCC", Pt_CB_ACTIVATE, BarColorSel},
  };
  // Attached last, as in the dial dialog: the fields set above must not call handlers that change
  // the bar.
  Attach(gBar, kCbs, sizeof kCbs / sizeof kCbs[0]);
}

// Follows the same order as OpenDialSetup, and for the same reasons: object, result, window,
// contents, then realizing.
PtWidget_t* OpenBarSetup(Gob* gob) {
  gGob = gob;
  GstPS.dialog_result = 0;
  gBar = ApCreateModule("BarSetup", nullptr, nullptr);
  if (gBar == nullptr) return nullptr;
  ps::ForgetWhenGone(&gBar);
  SetupBarInfo(gBar);
  PtRealizeWidget(gBar);
  return gBar;
}
