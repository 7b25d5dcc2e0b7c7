// The numeric keypad dialog and the key editing of its number text.
#include "toolkit/qvkeypad.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "client/numtext.h"
#include "platform/gui/events.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvmsg.h"
#include "toolkit/src/qvpictdial.h"
#include "toolkit/src/qvwtext.h"

namespace {

constexpr int kMaxWidth = 15;
// The longest text the value box takes back as a number.
constexpr size_t kBoxMax = 14;

short Width(short width) { return width < 1 || width > kMaxWidth ? kMaxWidth : width; }

// The number the text shows as far as it is one (0 for an empty text or a lone sign).
double Shown(const char* text) {
  const size_t n = NumberPrefixLength(text, true);
  double v = 0.0;
  if (n) TextToReal(std::string(text, n), &v);
  return v;
}

// The value printed width wide with decimals, cut to 15 characters.
void PrintValue(char* text, short width, short decimals, double value) {
  char buf[400];
  snprintf(buf, sizeof buf, "%-#*.*f", width, decimals, value);
  snprintf(text, kMaxWidth + 1, "%s", buf);
}

}  // namespace

double QvNumericKeypadResponse2(const char* key, char* text, short width, short decimals,
                                double value, short* length, short* fresh) {
  if (!text || !length || !fresh) return 0.0;
  width = Width(width);
  if (decimals < 0) decimals = 0;
  if (decimals >= width) decimals = static_cast<short>(width - 1);
  if (*length > kMaxWidth || *length < 0) *length = 0;
  if (*fresh) {
    PrintValue(text, width, decimals, value);
    int n = static_cast<int>(strlen(text));
    while (n > 0) {
      char c = text[n - 1];
      if (c == ' ' || c == '0') {
        --n;
      } else if (c == '.') {
        --n;
        if (std::fabs(value) >= 1.0) break;
      } else {
        break;
      }
    }
    *length = static_cast<short>(n);
    *fresh = 0;
  }
  int n = *length;
  auto terminate = [&] {
    text[n] = '\0';
    if (n == 0) strcpy(text, "0");
  };
  terminate();
  if (key) {
    char k = *key;
    if (k == 'C') {
      n = 0;
    } else if (k == 'D') {
      if (n > 0) --n;
    } else if (k == 'E') {
      *fresh = 1;
    } else if (k == 'P') {
      if (n < width && !memchr(text, '.', static_cast<size_t>(n))) text[n++] = '.';
    } else if (k == 'S') {
      if (n > 0) {
        if (text[0] == '-') {
          memmove(text, text + 1, static_cast<size_t>(n));
          --n;
        } else if (text[0] == '+') {
          text[0] = '-';
        } else {
          if (n >= width) --n;
          memmove(text + 1, text, static_cast<size_t>(n));
          text[0] = '-';
          ++n;
        }
      }
    } else if (k >= '0' && k <= '9') {
      bool refused = k == '0' && n == 2 && (text[0] == '+' || text[0] == '-') &&
                     std::fabs(Shown(text)) < 1.0;
      if (n < width && !refused) text[n++] = k;
    }
  }
  *length = static_cast<short>(n);
  terminate();
  return Shown(text);
}

double QvNumericKeypadResponse(const char* key, short width, short decimals, double* value,
                               short* length, short* fresh) {
  static char text[kMaxWidth + 1];
  if (!value || !length || !fresh) return 0.0;
  width = Width(width);
  if (decimals < 0 || decimals >= width) decimals = static_cast<short>(width - 1);
  if (*length > kMaxWidth || *length < 0) *length = 0;
  PrintValue(text, width, decimals, *value);
  int n;
  if (*fresh) {
    n = static_cast<int>(strlen(text));
    while (n > 1 && (text[n - 1] == ' ' || text[n - 1] == '0' || text[n - 1] == '.')) --n;
    *fresh = 0;
  } else {
    n = *length;
  }
  text[n] = '\0';
  if (key) {
    char k = *key;
    if (k == 'C') {
      strcpy(text, "+");
      n = 1;
    } else if (k == 'D') {
      if (n > 1) {
        --n;
        if (text[n - 1] == '.') --n;
      }
    } else if (k == 'E') {
      *fresh = 1;
    } else if (k == 'P') {
      if (n < width && !memchr(text, '.', static_cast<size_t>(n))) {
        if (std::fabs(*value) < 1.0 && n == 1 && n + 2 <= width) {
          text[n++] = '0';
          text[n++] = '.';
        } else {
          text[n++] = '.';
        }
      }
    } else if (k == 'S') {
      if (n > 0) text[0] = text[0] == '+' ? '-' : '+';
    } else if (k >= '0' && k <= '9') {
      bool refused = k == '0' && n == 2 && std::fabs(*value) < 1.0;
      if (n < width && !refused) text[n++] = k;
    }
  }
  *length = static_cast<short>(n);
  text[n] = '\0';
  *value = Shown(text);
  return *value;
}

// ---- the dialog ----
namespace {

enum Slot {
  kWindow, kButtons, kApply, kCancel, kPane, kKeyGroup,
  kKey1, kKey9 = kKey1 + 8, kKey0, kPoint, kClear, kSign, kDelete, kEnter,
  kSlideGroup, kMin, kMax, kSlide, kVal, kUnit, kSlots
};

QvPictDialog& Dialog(bool big) {
  static QvPictDialog small(
      "Qvnum_keyp_window.wgtd",
      {"Qvnum_keyp_window", "kp_buttons", "kp_apply", "kp_cancel", "kp_pane", "kp_key_group",
       "kp_1", "kp_2", "kp_3", "kp_4", "kp_5", "kp_6", "kp_7", "kp_8", "kp_9", "kp_0", "kp_pt",
       "kp_clr", "kp_sign", "kp_bs", "kp_ent", "kp_slide_group", "kp_min", "kp_max", "kp_slide",
       "kp_val", "kp_unit"},
      {"PtWindow", "PtPane", "PtGroup", "PtButton", "PtText", "PtLabel", "PtSlider"});
  static QvPictDialog large(
      "QvBnum_keyp_window.wgtd",
      {"QvBnum_keyp_window", "Bkp_buttons", "Bkp_apply", "Bkp_cancel", "Bkp_pane",
       "Bkp_key_group", "Bkp_1", "Bkp_2", "Bkp_3", "Bkp_4", "Bkp_5", "Bkp_6", "Bkp_7", "Bkp_8",
       "Bkp_9", "Bkp_0", "Bkp_pt", "Bkp_clr", "Bkp_sign", "Bkp_bs", "Bkp_ent", "Bkp_slide_group",
       "Bkp_min", "Bkp_max", "Bkp_slide", "Bkp_val", "Bkp_unit"},
      {"PtWindow", "PtPane", "PtGroup", "PtButton", "PtText", "PtLabel", "PtSlider"});
  return big ? large : small;
}

KeypadInfo KPInfo;
int ShownDecimals;  // the decimals the value is shown with (the caller's, else the keypad's)
double NewVal;
char TBuf[81];
short CPos;
short InitVal = 1;
// Whether the value box holds the operator's own typing (an edit of the box since the keypad
// last set its text or took it): only such a text is read as a number, though it reads as the
// text shown. A text the keypad put there shows NewVal, which is what it applies.
bool BoxEdited = false;
QvPictDialog* Open_ = nullptr;  // the keypad running

PtWidget_t* W(int slot) { return Open_ ? Open_->widget(slot) : nullptr; }

double Scale() {
  int d = KPInfo.decimals;
  return d >= 1 && d <= 9 ? std::pow(10.0, d) : 1.0;
}
// The slider's position for v: a value the slider cannot hold (not a number, beyond its
// range) stands at the nearest end.
long SliderUnits(double v) {
  constexpr double kEnd = 2147483647.0;
  // A value on a step lands on it though its product is a hair below (0.29 * 100 is
  // 28.999999999999996); one between two steps goes to the lower.
  double x = v * Scale(), near = std::nearbyint(x);
  double units = std::fabs(x - near) <= 1e-12 * std::fmax(1.0, std::fabs(x)) ? near : std::trunc(x);
  if (std::isnan(units)) return 0;
  return static_cast<long>(std::fmax(-kEnd, std::fmin(units, kEnd)));
}

// The value text printed anew from NewVal with the keypad's decimals.
void PrintFresh() {
  InitVal = 1;
  QvNumericKeypadResponse2(nullptr, TBuf, kMaxWidth, static_cast<short>(KPInfo.decimals), NewVal,
                           &CPos, &InitVal);
}

// Whether the keys go on from the value text: a plain number within the keypad's width. One in
// exponent form ("1e+20", or "1e5" typed in the box) or wider is shown whole: digits added to
// it would make another number, or none ("1e542" reads as no number at all); so is a value that
// is no finite number ("nan", "inf": "nan5" read as 0).
bool KeysGoOn() {
  return std::isfinite(NewVal) && strlen(TBuf) <= static_cast<size_t>(kMaxWidth) &&
         !strpbrk(TBuf, "eE");
}

// How much of a value text printed fresh the keys go on from: the text without the zeros
// that only fill its decimals ("12.50" goes on as "12.5", "12.00" as "12") and without a bare
// zero ("0.0": the first digit replaces it), as the text printed fresh for typing always was.
short TypedLength(const char* text) {
  size_t n = strlen(text);
  if (strchr(text, '.') && !strpbrk(text, "eE")) {
    while (n > 0 && text[n - 1] == '0') --n;
    if (n > 0 && text[n - 1] == '.') --n;
  }
  if (n == 1 && text[0] == '0') n = 0;
  else if (n == 2 && text[0] == '-' && text[1] == '0') n = 1;
  return static_cast<short>(n);
}

// The value text printed anew from NewVal as the value is shown: with the decimals it is shown
// with, every one of them ("85.00" with two, never "85"), rounded to them (30.134310134310134
// with two is "30.13", as the point shows it) and never longer than the box takes back (a value
// wider loses decimals, then goes to exponent form). The value is then the one shown: applied
// untouched, it is the number the operator reads (30.13), not digits the box never showed.
// With exact (a limit), a value the decimals would round is shown with its digits (9.5 with
// none is not "10": the value shown is the value applied). The keys go on from the text without
// its filling zeros (TypedLength), where KeysGoOn allows.
void ShowFresh(bool exact) {
  PrintFresh();
  if (!std::isfinite(NewVal)) return;
  std::string shown;
  if (exact) {
    shown = NumberToldWithDecimals(NewVal, ShownDecimals);
    if (shown.size() > kBoxMax) shown = NumberToldText(NewVal, -1);
  } else {
    shown = NumberToldText(NewVal, ShownDecimals, kBoxMax);
    double v = 0;
    if (TextToReal(shown, &v)) NewVal = v;
  }
  snprintf(TBuf, sizeof TBuf, "%s", shown.c_str());
  CPos = TypedLength(TBuf);
}

// The box shows TBuf, the keypad's own text: no typing of the operator's is left in it.
void set_text_val() {
  if (PtWidget_t* box = W(kVal)) PtSetResource(box, Pt_ARG_TEXT_STRING, TBuf, 0);
  BoxEdited = false;
}
void set_slider_val() {
  if (PtWidget_t* slide = W(kSlide)) PtSetResource(slide, Pt_ARG_GAUGE_VALUE, SliderUnits(NewVal), 0);
}

bool Limited() { return KPInfo.maximum > KPInfo.minimum; }

// (A value that is no finite number is refused on its own, without these words.)
bool OutOfRange(double v) {
  return std::isfinite(v) && Limited() && (v < KPInfo.minimum || v > KPInfo.maximum);
}

// A limit as the operator is told it: with the keypad's decimals where they show it whole,
// else with every digit it has (0.5 with no decimals read "1", a limit the value passes).
std::string LimitText(double limit) {
  return NumberToldWithDecimals(limit, static_cast<int>(KPInfo.decimals));
}

// Tells the operator that the value shown is past the limits; the keypad stays open.
void TellOutOfRange(const char* shown) {
  char text[512];
  const std::string low = LimitText(KPInfo.minimum), high = LimitText(KPInfo.maximum);
  QvFormatMsg(text, sizeof text, 25041, shown, low.c_str(), high.c_str());
  PtNotice(W(kWindow), nullptr, nullptr, nullptr, Cp866ToUtf8(text).c_str(), nullptr, "OK",
           nullptr, 0);
}

// The box's text without the blanks around it.
std::string BoxText() {
  std::string t = PtGetString(W(kVal), Pt_ARG_TEXT_STRING);
  size_t first = t.find_first_not_of(" \t"), last = t.find_last_not_of(" \t");
  return first == std::string::npos ? std::string() : t.substr(first, last - first + 1);
}

// The number a box text holds: the whole text must be one finite number of at most 14
// characters, with a decimal point or a decimal comma ("3,5" is 3.5). A text with more than the
// number ("3,5x"), too long to be kept whole, or naming no finite number ("nan", "inf",
// "1e999") is refused: applying any part of it would set a value the operator never typed.
bool BoxNumber(const std::string& t, double* v) {
  if (t.size() > kBoxMax) return false;
  return TextToReal(t, v);
}

// Tells the operator that the box holds no number (an emptied box holds none); the keypad
// stays open.
void TellNoNumber(const std::string& shown) {
  char text[512];
  if (shown.empty()) QvFormatMsg(text, sizeof text, 25043);
  else QvFormatMsg(text, sizeof text, 25044, shown.c_str());
  PtNotice(W(kWindow), nullptr, nullptr, nullptr, Cp866ToUtf8(text).c_str(), nullptr, "OK",
           nullptr, 0);
}

// The value box's text taken as the value (Enter: applied). A text that is refused leaves
// the value as it was and stays in the box for the operator to correct (still the operator's
// typing); the dialog stays open. An emptied box is no value either: taking it as 0 would send
// 0 to the plant, past any limit.
void TakeBoxText(unsigned long subtype) {
  std::string t = BoxText();
  double v = 0;
  // The emptied box is an empty entry: the next key starts a new number, never going on from
  // the text the box showed before. The value stays as it was until a number is entered.
  if (t.empty()) {
    TBuf[0] = '\0';
    CPos = 0;
  }
  // The keypad's own text, not edited, shows NewVal (a limit wider than the box takes back
  // included). Whatever the operator typed is read as typed, a text equal to the one shown too.
  if (!t.empty() && !BoxEdited && std::isfinite(NewVal)) v = NewVal;
  else if (t.empty() || !BoxNumber(t, &v)) {
    if (subtype == Pt_EDIT_ACTIVATE) TellNoNumber(t);
    return;
  }
  // A value past the limits is the operator's to correct, never one to send at a limit:
  // refused (told when the operator enters it) and left in the box as typed.
  if (OutOfRange(v)) {
    if (subtype == Pt_EDIT_ACTIVATE) TellOutOfRange(t.c_str());
    return;
  }
  // The keys go on from the number in the form they write (a decimal point).
  snprintf(TBuf, sizeof TBuf, "%s", t.c_str());
  for (char* c = TBuf; *c; ++c)
    if (*c == ',') *c = '.';
  NewVal = v;
  CPos = static_cast<short>(strlen(TBuf));
  BoxEdited = false;  // the typing is the value now
  if (subtype == Pt_EDIT_ACTIVATE) {
    if (std::isfinite(NewVal)) Open_->Close(1);
  } else {
    set_slider_val();
  }
}

// Closes the dialog as applied: a text typed into the box and not yet taken is taken first
// (and a refused one keeps the dialog open); a value that is not a finite number (a limit
// or a starting value that is not) is never applied.
void Apply() {
  if (BoxText().empty()) TellNoNumber("");  // an empty entry is no value to apply
  else if (BoxEdited) TakeBoxText(Pt_EDIT_ACTIVATE);
  else if (OutOfRange(NewVal)) TellOutOfRange(TBuf);
  else if (std::isfinite(NewVal)) Open_->Close(1);
}

int kp_val_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  if (!Open_ || !info ||
      (info->reason_subtype != Pt_EDIT_ACTIVATE && info->reason_subtype != Pt_CHANGE_ACTIVATE))
    return Pt_CONTINUE;
  TakeBoxText(info->reason_subtype);
  return Pt_CONTINUE;
}

// Any edit of the operator's in the value box (typed, pasted, deleted; the keypad's own setting
// of its text is none).
int kp_val_changed_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (Open_) BoxEdited = true;
  return Pt_CONTINUE;
}

int kp_button_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  if (!Open_) return Pt_CONTINUE;
  const char* data = static_cast<const char*>(PtGetData(widget, Pt_ARG_USER_DATA, nullptr));
  const char* bar = data ? strchr(data, '|') : nullptr;
  if (!bar || !bar[1]) return Pt_CONTINUE;
  char key = bar[1];
  if (key == 'E') {
    // Enter while the value is being typed in the box takes the typed value.
    if (PtContainerFindFocus(W(kWindow)) == W(kVal)) TakeBoxText(Pt_EDIT_ACTIVATE);
    else Apply();
    return Pt_CONTINUE;
  }
  // Judged from the text at each key: every text shown keeps its caret at its end.
  if (!KeysGoOn()) {
    // A value shown whole is no text to type on: the sign turns the value shown, and any other
    // key starts a new entry, as the box then shows.
    if (key == 'S') {
      NewVal = -NewVal;
      if (TBuf[0] == '-') memmove(TBuf, TBuf + 1, strlen(TBuf));
      else if (TBuf[0] == '+') TBuf[0] = '-';
      else if (strlen(TBuf) + 1 < sizeof TBuf) {
        memmove(TBuf + 1, TBuf, strlen(TBuf) + 1);
        TBuf[0] = '-';
      }
      CPos = static_cast<short>(strlen(TBuf));
      set_text_val();
      set_slider_val();
      return Pt_CONTINUE;
    }
    CPos = 0;
  } else if (key == 'D' && CPos > 0) {
    // Delete takes the last character shown, a zero that fills the decimals too ("12.50" is
    // "12.5"); the other keys go on from the value without those zeros.
    CPos = static_cast<short>(strlen(TBuf));
  }
  NewVal = QvNumericKeypadResponse2(&key, TBuf, kMaxWidth, 9, NewVal, &CPos, &InitVal);
  set_text_val();
  set_slider_val();
  return Pt_CONTINUE;
}

int kp_slider_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  if (!Open_ || !info || !info->cbdata) return Pt_CONTINUE;
  long v = static_cast<PtSliderCallback_t*>(info->cbdata)->value;
  NewVal = static_cast<double>(v) / Scale();
  ShowFresh(false);
  set_text_val();
  return Pt_CONTINUE;
}

int kp_min_max_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  if (!Open_) return Pt_CONTINUE;
  double limit = widget == W(kMin) ? KPInfo.minimum : KPInfo.maximum;
  // A limit that is not a finite number is no value to jump to. The limit the value stands at
  // is shown again over an emptied box.
  if (std::isfinite(limit) && (NewVal != limit || !TBuf[0])) {
    NewVal = limit;
    // A limit the decimals shown would round (9.5 shown "10") is shown with its digits: the
    // value shown is the value applied.
    ShowFresh(true);
    set_text_val();
    set_slider_val();
  }
  return Pt_CONTINUE;
}

int apply_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (Open_) Apply();
  return Pt_CONTINUE;
}
int cancel_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (Open_) Open_->Close(0);
  return Pt_CONTINUE;
}
int window_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  return Open_ ? QvPictDialogWindowEvent(Open_, info) : Pt_CONTINUE;
}

// The keyboard keys of the keypad's widgets. Those that also edit a typed text (the number
// pad's digits, point and minus, Delete, Backspace, Home and End) are the keypad's only while
// the operator is not typing in the value box: there they edit the typed text, which they
// would otherwise replace by the keypad's own (or by a limit).
void BindKeys(bool editing_keys, bool on) {
  auto key = [on](int slot, unsigned long code) {
    if (on) PtAddHotkeyHandler(W(slot), code, 0, 0, nullptr, nullptr);
    else PtRemoveHotkeyHandler(W(slot), code, 0, 0, nullptr, nullptr);
  };
  if (!editing_keys) {
    for (int d = 1; d <= 9; ++d) key(kKey1 + d - 1, '0' + d);
    key(kKey0, '0');
    // A decimal comma is the point, as the operator on a Russian keyboard types it.
    key(kPoint, '.');
    key(kPoint, ',');
    key(kSign, '-');
    key(kEnter, Pk_Return);
    key(kEnter, Pk_KP_Enter);
    // Escape cancels, in the value box too.
    key(kCancel, Pk_Escape);
    return;
  }
  for (int d = 1; d <= 9; ++d) key(kKey1 + d - 1, Pk_KP_0 + d);
  key(kKey0, Pk_KP_0);
  key(kPoint, Pk_KP_Decimal);
  key(kSign, Pk_KP_Subtract);
  key(kClear, Pk_Delete);
  key(kDelete, Pk_BackSpace);
  key(kMin, Pk_Home);
  key(kMax, Pk_End);
}

bool EditingKeysBound = false;
void EditingKeys(bool on) {
  if (!Open_ || on == EditingKeysBound) return;
  BindKeys(true, on);
  EditingKeysBound = on;
}

int kp_val_focus_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  EditingKeys(false);
  return Pt_CONTINUE;
}
int kp_val_unfocus_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  EditingKeys(true);
  return Pt_CONTINUE;
}

void AddKeys() {
  BindKeys(false, true);
  EditingKeysBound = false;
  EditingKeys(true);
}

}  // namespace

int Qvdisp_num_keyp_dial(PtWidget_t* parent, const char* picture, const char* title,
                         const PhPoint_t* position, double* value, const char* units,
                         const KeypadInfo* info, int shown_decimals) {
  if (Open_ || !value) return 0;
  if (info) {
    KPInfo = *info;
  } else {
    KPInfo = KeypadInfo{};
    KPInfo.minimum = -10000;
    KPInfo.maximum = 10000;
    KPInfo.slider1 = 5;
    KPInfo.slider2 = 5;
    KPInfo.slider3 = 1;
  }
  // Never fewer than the slider steps by: a value the slider gives is shown as it is applied
  // (on a whole-number point with a keypad of one decimal, 0.4 showed as "0" and 0.6 as "1").
  ShownDecimals = std::max(shown_decimals, static_cast<int>(KPInfo.decimals));
  QvPictDialog& d = Dialog(KPInfo.options & KEYPAD_BIG);
  NewVal = *value;
  ShowFresh(false);
  BoxEdited = false;
  if (!(KPInfo.options & KEYPAD_CONTINUE)) CPos = 0;

  static PtCallback_t key_cb{kp_button_cb, nullptr}, limit_cb{kp_min_max_cb, nullptr},
      slide_cb{kp_slider_cb, nullptr}, val_cb{kp_val_cb, nullptr}, ok_cb{apply_cb, nullptr},
      no_cb{cancel_cb, nullptr}, focus_cb{kp_val_focus_cb, nullptr},
      unfocus_cb{kp_val_unfocus_cb, nullptr}, changed_cb{kp_val_changed_cb, nullptr};
  bool with_units = units && *units;
  std::string units_shown = with_units ? qv_widget_text(units) : std::string();
  Open_ = &d;
  int opened = d.Open(parent, picture, title, position, window_cb, [&](int i, PtArg_t* a) {
    if (i >= kKey1 && i <= kEnter) {
      PtSetArg(&a[0], Pt_CB_ACTIVATE, &key_cb, 1);
      return 1;
    }
    switch (i) {
      case kMin:
      case kMax: {
        static char label[2][64];
        double limit = i == kMin ? KPInfo.minimum : KPInfo.maximum;
        char* text = label[i == kMin ? 0 : 1];
        snprintf(text, 64, "%s", LimitText(limit).c_str());
        PtSetArg(&a[0], Pt_ARG_TEXT_STRING, text, 0);
        PtSetArg(&a[1], Pt_CB_ACTIVATE, &limit_cb, 1);
        return 2;
      }
      case kSlide:
        PtSetArg(&a[0], Pt_ARG_SLIDER_TICK_MAJOR_DIV, KPInfo.slider1, 0);
        PtSetArg(&a[1], Pt_ARG_SLIDER_TICK_MINOR_DIV, KPInfo.slider2, 0);
        PtSetArg(&a[2], Pt_ARG_SLIDER_INCREMENT, KPInfo.slider3 ? KPInfo.slider3 : 1, 0);
        PtSetArg(&a[3], Pt_ARG_SLIDER_HANDLE_WIDTH, KPInfo.slider4, 0);
        PtSetArg(&a[4], Pt_ARG_GAUGE_MINIMUM, SliderUnits(KPInfo.minimum), 0);
        PtSetArg(&a[5], Pt_ARG_GAUGE_MAXIMUM, SliderUnits(KPInfo.maximum), 0);
        PtSetArg(&a[6], Pt_ARG_GAUGE_VALUE, SliderUnits(NewVal), 0);
        PtSetArg(&a[7], Pt_CB_SLIDER_MOVE, &slide_cb, 1);
        return 8;
      case kVal:
        PtSetArg(&a[0], Pt_ARG_TEXT_STRING, TBuf, 0);
        PtSetArg(&a[1], Pt_CB_ACTIVATE, &val_cb, 1);
        PtSetArg(&a[2], Pt_CB_GOT_FOCUS, &focus_cb, 1);
        PtSetArg(&a[3], Pt_CB_LOST_FOCUS, &unfocus_cb, 1);
        PtSetArg(&a[4], Pt_CB_TEXT_CHANGED, &changed_cb, 1);
        return 5;
      case kUnit:
        PtSetArg(&a[0], Pt_ARG_TEXT_STRING, units_shown.c_str(), 0);
        return 1;
      case kApply:
        PtSetArg(&a[0], Pt_CB_ACTIVATE, &ok_cb, 1);
        return 1;
      case kCancel:
        PtSetArg(&a[0], Pt_CB_ACTIVATE, &no_cb, 1);
        return 1;
      default:
        return 0;
    }
  });
  if (opened != 1) {
    Open_ = nullptr;
    return opened;
  }
  if (!with_units) d.Destroy(kUnit);
  AddKeys();
  PtWidget_t* window = d.widget(kWindow);
  PtRealizeWidget(window);
  PtGiveFocus(d.widget(kSlide), nullptr);
  int result = d.Run();
  Open_ = nullptr;
  // Applied only within the limits (a value past them is refused while the keypad is open).
  if (result == 1) *value = NewVal;
  if (parent) {
    if (PtWidgetClass(parent) == PtWindow) PtWindowFocus(parent);
    else PtContainerGiveFocus(parent, nullptr);
  }
  return result;
}
