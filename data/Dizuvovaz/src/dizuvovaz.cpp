// Dizuvovaz: the operator value dialog of one point.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "client/ByteOrder.h"
#include "client/DatabaseMsgHeader.h"
#include "client/RecordHeader.h"
#include "client/codepage.h"
#include "client/controls.h"
#include "client/events.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/numtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/timestamp.h"
#include "data/Dizuvovaz/dizuvovaz.h"
#include "data/pointdlg/pointdlg.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvlfont.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvmsg.h"

double GdEnteredValue = 0;
char GszEntry[15] = "           0.0";
int GnEntered = 0;
int GnChosenState = 0;
char GszEnteredText[304] = "";

namespace {

constexpr char kProgram[] = "Dizuvovaz";
constexpr uint32_t kOverwritten = 0x40;
constexpr uint32_t kValueInvalid = 0x20;
// Record fields of the points (beyond the head).
constexpr int kIoServer = 270;       // i16, 0: no I/O server
constexpr int kStateBits = 290;      // logical: u16
constexpr int kAlarmStates = 292;    // logical: u16 mask
constexpr int kMinimum = 328;        // numeric: f64
constexpr int kMaximum = 336;
constexpr int kPrecision = 400;      // numeric: i16
constexpr int kTextSize = 303;  // the characters a text record holds
constexpr int kMsgTextTooLong = 29437;
constexpr int kMsgTextNoCode = 29480;
constexpr int kMsgNotChanged = 28929;       // the point, why
constexpr int kMsgOutOfLimits = 29438;      // the value, the minimum, the maximum
constexpr int kMsgNoOperatorValue = 28936;  // a type other than numeric, logical and text
constexpr int kMsgIosNotTold = 28931;       // the point, why
constexpr int kMsgIosNoQueue = 28939;       // the control manager refused: no queue, or full
constexpr int kMsgChangeOverwrite = 29433;  // the button of a point overwritten
constexpr size_t kEventValueMax = 20;       // what the event holds of the value
PtWidget_t* gWindow = nullptr;
double gMinimum = 0, gMaximum = 0;
double gOffered = 0;  // the point's own value, offered at start
int gStateBits = 0;
bool gOverwritten = false;
int gHelpOpen = 0;
int gDialogOpen = 0;
bool gTextTooLong = false;  // the text typed does not fit the record
bool gTextNoCode = false;   // the text typed has a sign without a code
// The operator keyed a value, chose a state or typed a text and has not applied it: the window
// stays when it loses the focus instead of ending with the entry lost.
bool gEdited = false;

PtWidget_t* Find(const char* name) { return gWindow ? ApGetWidgetPtr(gWindow, name) : nullptr; }

std::string Utf8(const char* cp866) {
  char out[1024];
  if (cp866_to_unc(cp866 ? cp866 : "", out, sizeof out) < 0) return cp866 ? cp866 : "";
  return out;
}

void SetText(const char* name, const std::string& utf8) {
  if (PtWidget_t* w = Find(name)) PtSetResource(w, Pt_ARG_TEXT_STRING, utf8.c_str(), 0);
}

std::string StateText(int state) {
  char text[21] = "";
  if (state >= 0 && state < 8)
    std::snprintf(text, sizeof text, "%.20s", reinterpret_cast<const char*>(GstPointRec + RECFIELD_STATE_TEXT + 21 * state));
  return text;
}
int32_t StateColour(int state) {
  return LeGetI32(GstPointRec, RECFIELD_STATE_COLOUR + 4 * size_t(state >= 0 && state < 8 ? state : 0));
}

void ShowState(const char* name, int state) {
  SetText(name, Utf8(StateText(state).c_str()));
  if (PtWidget_t* w = Find(name)) PtSetResource(w, Pt_ARG_COLOR, StateColour(state), 0);
}

// A value as the operator is told it and the event keeps it: with the point's own decimals
// where they tell it whole, else with every digit it has (12.25 on a point of one decimal is
// not "12.2": that is another number than the one written). max: 0 no limit.
std::string Number(double value, size_t max = 0) {
  const int precision = LeGetI16(GstPointRec, kPrecision);
  return NumberToldWithDecimals(value, precision < 0 ? 0 : precision, max);
}

void Pause(long ms) {
  struct timespec t{0, ms * 1000000L};
  nanosleep(&t, nullptr);
}

int ReadLocked(int type, int index, int length, uint8_t* rec) {
  return PdReadLocked(GszPointServer, type, index, length, rec);
}

int Keypad(PtWidget_t* key, void*, PtCallbackInfo_t*) {
  const char* data = static_cast<const char*>(PtGetData(key, Pt_ARG_USER_DATA, nullptr));
  if (data && *data) KeypadKey(data[0]);
  gEdited = true;
  return Pt_CONTINUE;
}

int Button(PtWidget_t* button, void*, PtCallbackInfo_t*) {
  const char* data = static_cast<const char*>(PtGetData(button, Pt_ARG_USER_DATA, nullptr));
  if (!data || !std::isdigit(static_cast<unsigned char>(data[0]))) return Pt_CONTINUE;
  GnChosenState = data[0] - '0';
  ShowState("NewValue", GnChosenState);
  gEdited = true;
  return Pt_CONTINUE;
}

int TextData(PtWidget_t* text, void*, PtCallbackInfo_t*) {
  // A text longer than the record holds, or with a sign without a code, is not written cut or
  // as other letters (nor emptied): DoDizuvovaz refuses it in words.
  std::string taken;
  const TypedTextResult result =
      TypedTextToCp866(PtGetString(text, Pt_ARG_TEXT_STRING), sizeof GszEnteredText, &taken);
  gTextTooLong = result == kTypedTextTooLong;
  gTextNoCode = result == kTypedTextNoCode;
  std::snprintf(GszEnteredText, sizeof GszEnteredText, "%s", result == kTypedTextTaken ? taken.c_str() : "");
  gEdited = true;
  return Pt_CONTINUE;
}

// A value outside the point's range is told in words and refused: never held to the range
// and written. A minimum not below the maximum (0 and 0 when none was given) makes no range;
// the point's own value offered is taken as it is.
bool RefusedOutOfRange(double value) {
  if (!(gMinimum < gMaximum) || (value >= gMinimum && value <= gMaximum) || value == gOffered)
    return false;
  const std::string typed = Number(value), low = Number(gMinimum), high = Number(gMaximum);
  char reason[sizeof PW_err_msg];
  QvFormatText(reason, sizeof reason,
               DvlMsgOr(kMsgOutOfLimits, "значение %s вне пределов точки от %s до %s").c_str(),
               typed.c_str(), low.c_str(), high.c_str());
  PdTell(kProgram, kMsgNotChanged, "Точка %s не изменена: %s", reason, &gDialogOpen);
  return true;
}

// The point's I/O server is told of an overwrite set (206) or removed (207); a point without one
// has nobody to tell. False, told in words, when the server's control manager did not take the
// message: the point keeps what was written and logged, and the window stays for the operator
// to press the button again once the I/O server takes controls (or to cancel).
bool IoServerTold(int request, const void* value) {
  if (LeGetU16(GstPointRec, CommonRec::IoServerId) == 0) return true;
  const int status = ExecInfoIOS(GszPointServer, GnPointType, GnPointIndex, request, value);
  if (status == DB_STATUS_DONE) return true;
  const std::string reason =
      status == 0 ? DvlMsgOr(kMsgIosNoQueue, "сервер ввода-вывода не запущен или его очередь полна")
                  : DvlServerReason(status);
  PdTell(kProgram, kMsgIosNotTold, "Сервер ввода-вывода точки %s не извещён об изменении: %s",
         reason, &gDialogOpen);
  gEdited = true;
  return false;
}

int DoDizuvovaz(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (!PdUserMayAct(&gDialogOpen) || !PdPointStillThere(&gDialogOpen)) return Pt_CONTINUE;
  std::string valueText;
  int status = 1;
  double value = 0;
  // The control's 8-byte value item: a number as its double, a state in its first byte.
  uint8_t item[8] = {};
  const void* ios = nullptr;
  switch (GnPointType) {
    case 1:
      // The limits hold for a value typed without "E" too; the point's own value offered is
      // taken as it is. A minimum not below the maximum (0 and 0 when none was given) makes no
      // range to hold a value to: the value is written as typed.
      if (RefusedOutOfRange(GdEnteredValue)) return Pt_CONTINUE;
      value = GdEnteredValue;
      status = WriteVal(1, &value, GnPointIndex, 1);
      valueText = Number(value, kEventValueMax);
      std::memcpy(item, &value, sizeof value);
      ios = item;
      break;
    case 2:
      value = GnChosenState;
      status = WriteVal(2, &value, GnPointIndex, 1);
      valueText = StateText(GnChosenState);
      item[0] = uint8_t(GnChosenState);
      ios = item;
      break;
    case 3:
      if (gTextTooLong || gTextNoCode) {
        // Told, and the window stays with the text for the operator to mend.
        gDialogOpen = 1;
        DvlDispMsgByNum(gTextNoCode ? kMsgTextNoCode : kMsgTextTooLong, kProgram, 29010, 0, 0, nullptr);
        gDialogOpen = 0;
        return Pt_CONTINUE;
      }
      // The point's I/O server is told the text in a control, which carries 300 characters
      // and no pseudographics: a text it cannot carry whole is refused before anything is
      // written, or the record would hold a text the I/O server was never told.
      if (LeGetU16(GstPointRec, CommonRec::IoServerId) != 0 && !ControlTextCarried(GszEnteredText)) {
        PdTell(kProgram, kMsgNotChanged, "Точка %s не изменена: %s",
               "серверу ввода-вывода передаётся текст не длиннее 300 знаков, без псевдографики "
               "и знака №",
               &gDialogOpen);
        return Pt_CONTINUE;
      }
      status = DizuvovazText(GszEnteredText, GnPointIndex, 1);
      valueText = std::string(GszEnteredText).substr(0, 20);
      // Control texts travel in CP866, as the record keeps them.
      ios = GszEnteredText;
      break;
    default:
      // No value can be entered for the point: nothing is written, and nothing is logged as
      // if it had been.
      PdTell(kProgram, kMsgNotChanged, "Точка %s не изменена: %s",
             GetMsg(kMsgNoOperatorValue, nullptr), &gDialogOpen);
      return Pt_CONTINUE;
  }
  // Stored also when the history did not take it: the point holds the value.
  if (!DbWriteStored(status)) {
    PdNotChanged(kProgram, status, &gDialogOpen);
    return Pt_CONTINUE;
  }
  GenOpLogEvent(GszPointGroup, GszPointRecord, GszPointUser, getnid(), valueText.c_str(),
                GetMsg(28926, nullptr));
  // The point is overwritten now: Remove takes it off, whatever the I/O server was told.
  gOverwritten = true;
  SetText("DoDizuvovaz", Utf8(GetMsg(kMsgChangeOverwrite, nullptr)));
  if (!IoServerTold(206, ios)) return Pt_CONTINUE;
  PdEndProgram(0);
  return Pt_CONTINUE;
}

int RemoveDizuvovaz(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (gOverwritten) {
    if (!PdUserMayAct(&gDialogOpen) || !PdPointStillThere(&gDialogOpen)) return Pt_CONTINUE;
    int status = GnPointType == 3 ? DizuvovazText(nullptr, GnPointIndex, 0)
                                  : WriteVal(GnPointType, nullptr, GnPointIndex, 0);
    if (!DbWriteStored(status)) {
      PdNotChanged(kProgram, status, &gDialogOpen);
      return Pt_CONTINUE;
    }
    GenOpLogEvent(GszPointGroup, GszPointRecord, GszPointUser, getnid(), "", GetMsg(28925, nullptr));
    // Untold, the removal stays to be told: Remove does it again.
    if (!IoServerTold(207, nullptr)) return Pt_CONTINUE;
    gOverwritten = false;
  }
  PdEndProgram(0);
  return Pt_CONTINUE;
}

int DoCancel(PtWidget_t*, void*, PtCallbackInfo_t*) {
  PdEndProgram(0);
  return Pt_CONTINUE;
}

int Help(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* wm = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (wm && wm->event_f == Ph_WM_HELP) {
    gHelpOpen = 1;
    DovrelHelp("User Guide/Dizuvovaz.html");
  }
  return Pt_CONTINUE;
}

int GotFocus(PtWidget_t*, void*, PtCallbackInfo_t*) {
  gHelpOpen = 0;
  return Pt_CONTINUE;
}

int LostFocus(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  if (!gHelpOpen && !gDialogOpen && !gEdited && PtModalDepth() == 0 && !PtFocusInOtherOwnWindow(window))
    PdEndProgram(0);
  return Pt_CONTINUE;
}

void RemoveWidget(const char* name) {
  if (PtWidget_t* w = Find(name)) PtDestroyWidget(w);
}

// The keyboard reaches the keypad as its keys: digits (of the number pad too), the decimal
// point typed as "." or ",", and Enter as the keypad's own Enter ("E"). Without them Enter
// pressed the keypad key last clicked (it has the focus) once more, and typed digits were lost.
void KeyboardToKeypad() {
  auto bind = [](const char* name, unsigned long key) {
    if (PtWidget_t* b = Find(name)) PtAddHotkeyHandler(b, key, 0, 0, nullptr, nullptr);
  };
  for (int d = 0; d <= 9; ++d) {
    char name[4];
    std::snprintf(name, sizeof name, "B%d", d);
    bind(name, '0' + d);
    bind(name, Pk_KP_0 + d);
  }
  for (unsigned long key : {0x2EUL, 0x2CUL, (unsigned long)Pk_KP_Decimal}) bind("BDOT", key);
  for (unsigned long key : {(unsigned long)Pk_Return, (unsigned long)Pk_KP_Enter}) bind("BE", key);
}

// The current value follows the point while the window is open (read once a second, the head
// of the record only: the state texts and colours do not change under the operator); the
// window gone, the timer ends.
unsigned gRefreshTimer = 0;

int RefreshCurrent(void*, unsigned) {
  if (!gWindow || !PtWidgetIsAlive(gWindow)) {
    gRefreshTimer = 0;
    return Pt_END;
  }
  if (!Find("CurrValue")) return Pt_CONTINUE;
  uint8_t head[68];
  uint16_t index = 0;
  if (CSQuery(6, GszPointServer, GszPointGroup, GnPointType, GszPointRecord, &index, nullptr,
              sizeof head, head) != 1)
    return Pt_CONTINUE;
  if (GnPointType == 1) SetText("CurrValue", Number(LeGetF64(head, RecHead::Value)));
  else if (GnPointType == 2) ShowState("CurrValue", head[RecHead::State]);
  return Pt_CONTINUE;
}

// The number the entry shows, read as every typed number is (0 for an entry that is none yet).
double EntryValue() {
  double v = 0;
  return TextToReal(GszEntry, &v) ? v : 0;
}

}  // namespace

void KeypadKey(char key) {
  if (std::isdigit(static_cast<unsigned char>(key)) || key == '.') {
    if (GnEntered == 0) GszEntry[0] = 0;  // the first key replaces what the entry shows
    // A second decimal point is not taken: "1.2.3" would show one number and enter another.
    const bool secondPoint = key == '.' && std::strchr(GszEntry, '.');
    if (!secondPoint && GnEntered <= 11 && std::strlen(GszEntry) < sizeof GszEntry - 1) {
      const size_t n = std::strlen(GszEntry);
      GszEntry[n] = key;
      GszEntry[n + 1] = 0;
      ++GnEntered;
    }
    GdEnteredValue = EntryValue();
  } else if (key == 'C') {
    std::snprintf(GszEntry, sizeof GszEntry, "0");
    GnEntered = 0;
    GdEnteredValue = 0;
  } else if (key == 'M') {
    const double entry = EntryValue();
    if (entry != 0) {  // a zero entry stays "0"
      GdEnteredValue = -entry;
      const size_t n = std::strlen(GszEntry);
      if (GdEnteredValue < 0 && n + 1 < sizeof GszEntry) {
        std::memmove(GszEntry + 1, GszEntry, n + 1);
        GszEntry[0] = '-';
        ++GnEntered;
      } else if (GdEnteredValue > 0 && GszEntry[0] == '-') {
        std::memmove(GszEntry, GszEntry + 1, n);
        if (GnEntered > 0) --GnEntered;
      }
    }
  } else if (key == 'E') {
    // Outside the range: told, the typing kept to be mended, the new value not changed.
    if (RefusedOutOfRange(GdEnteredValue)) {
      SetText("NUMBER", GszEntry);
      return;
    }
    SetText("NewValue", Number(GdEnteredValue));
    GszEntry[0] = 0;
    GnEntered = 0;
  }
  SetText("NUMBER", GszEntry);
}

int WriteVal(int type, const double* value, int index, int set) {
  uint8_t rec[500] = {};
  const int length = type == 2 ? 500 : type == 6 ? 296 : 288;
  int status = ReadLocked(type, index, length, rec);
  if (status != 1) return status;
  uint32_t flags = LeGetU32(rec, RecHead::Flags);
  if (LeGetI16(rec, kIoServer) == 0) flags &= ~kValueInvalid;
  const int current = rec[RecHead::State];
  if (set) {
    LePutU32(rec, RecHead::Colour, 255);
    flags |= kOverwritten;
    if (value && type == 2) {
      const int state = int(*value);
      // The mask has a bit for states 0 to 15; a state beyond them (a broken record's) is none
      // of its alarm states.
      const bool alarmState = state >= 0 && state < 16 && ((LeGetU16(rec, kAlarmStates) >> state) & 1);
      if (alarmState && !(flags & 0x02)) flags |= 0x02 | 0x04;
      if (state != current) {
        rec[RecHead::PreviousState] = uint8_t(current);
        rec[RecHead::State] = uint8_t(state);
        flags |= 0x01;
      }
    } else if (value && type == 1) {
      LePutF64(rec, RecHead::Value, *value);
    }
  } else {
    const uint32_t colour =
        type == 2 ? LeGetU32(rec, RECFIELD_STATE_COLOUR + 4 * size_t(current < 8 ? current : 0))
                  : LeGetU32(rec, RECFIELD_NORMAL_COLOUR);
    LePutU32(rec, RecHead::Colour, colour);
    flags &= ~kOverwritten;
  }
  LePutU32(rec, RecHead::Flags, flags);
  LePutF64(rec, RecHead::TimeStamp, TimeStamp(std::time(nullptr), 0));
  uint16_t at = uint16_t(index);
  // A hold names this node, so that the server's event of it names the user.
  return CSQuery(9, GszPointServer, nullptr, set ? NamedWriter(type) : type, nullptr, &at, nullptr, 68, rec);
}

int DizuvovazText(const char* text, int index, int set) {
  uint8_t rec[592] = {};
  int status = ReadLocked(3, index, sizeof rec, rec);
  if (status != 1) return status;
  uint32_t flags = LeGetU32(rec, RecHead::Flags);
  if (LeGetI16(rec, kIoServer) == 0) flags &= ~kValueInvalid;
  if (set) {
    flags |= kOverwritten;
    LePutU32(rec, RecHead::Colour, 16);
    if (text) {
      std::memset(rec + RECFIELD_TEXT, 0, kTextSize + 1);
      std::memcpy(rec + RECFIELD_TEXT, text, strnlen(text, kTextSize));
    }
  } else {
    flags &= ~kOverwritten;
    LePutU32(rec, RecHead::Colour, LeGetU32(rec, RECFIELD_NORMAL_COLOUR));
  }
  LePutU32(rec, RecHead::Flags, flags);
  LePutF64(rec, RecHead::TimeStamp, TimeStamp(std::time(nullptr), 0));
  uint16_t at = uint16_t(index);
  return CSQuery(9, GszPointServer, nullptr, 3, nullptr, &at, nullptr, sizeof rec, rec);
}

int Init(int argc, char** argv) {
  gTextTooLong = gTextNoCode = false;
  const PointDialog dlg{kProgram, 0x100, false, 0};
  if (!PdInit(dlg, argc, argv, "", nullptr)) return 0;
  GdEnteredValue = 0;
  std::snprintf(GszEntry, sizeof GszEntry, "           0.0");
  GnEntered = 0;
  gOverwritten = LeGetU32(GstPointRec, RecHead::Flags) & kOverwritten;
  if (GnPointType == 1) {
    gMinimum = LeGetF64(GstPointRec, kMinimum);
    gMaximum = LeGetF64(GstPointRec, kMaximum);
    // The value offered is the point's own, shown alike in the keypad and as the new value (a
    // zero offered would be written by a press of the button); the first key replaces it.
    GdEnteredValue = gOffered = LeGetF64(GstPointRec, RecHead::Value);
    // The entry shows it with its digits; one too long for the entry leaves it empty, as "E"
    // does, with the value shown whole as the new one (a zero offered instead would be written
    // by a press of the button).
    const std::string offered = Number(GdEnteredValue);
    std::snprintf(GszEntry, sizeof GszEntry, "%s", offered.size() < sizeof GszEntry ? offered.c_str() : "");
  } else if (GnPointType == 2) {
    gStateBits = LeGetU16(GstPointRec, kStateBits);
    GnChosenState = GstPointRec[RecHead::State];
  } else if (GnPointType == 3) {
    std::snprintf(GszEnteredText, sizeof GszEnteredText, "%.303s",
                  reinterpret_cast<const char*>(GstPointRec + RECFIELD_TEXT));
  }
  return 1;
}

int Setup(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  gWindow = window;
  const char* sub = GnPointType == 1 ? "KP" : GnPointType == 2 ? "LB" : GnPointType == 3 ? "TXT" : nullptr;
  if (sub) {
    if (PtWidget_t* part = ApCreateModule(sub, Find("DataEntry"), nullptr)) DvlInitContainerText(part);
  }
  PdShowPoint(window);
  if (gOverwritten) SetText("DoDizuvovaz", Utf8(GetMsg(kMsgChangeOverwrite, nullptr)));
  if (GnPointType == 1) {
    SetText("CurrValue", Number(LeGetF64(GstPointRec, RecHead::Value)));
    SetText("NewValue", Number(GdEnteredValue));
    SetText("NUMBER", GszEntry);
    for (PtWidget_t* w = PtWidgetFamily(Find("DataEntry"), nullptr); w; w = PtWidgetFamily(Find("DataEntry"), w))
      if (PtWidgetClass(w) == PtButton) PtAddCallback(w, Pt_CB_ACTIVATE, Keypad, nullptr);
    KeyboardToKeypad();
  } else if (GnPointType == 2) {
    ShowState("CurrValue", GstPointRec[RecHead::State]);
    ShowState("NewValue", GnChosenState);
    const int shown = gStateBits >= 3 ? 8 : 4;
    for (int i = 0; i < 8; ++i) {
      char name[4];
      std::snprintf(name, sizeof name, "L%d", i);
      PtWidget_t* b = Find(name);
      if (!b) continue;
      const std::string text = StateText(i);
      if (i >= shown || text.empty()) {
        PtDestroyWidget(b);
        continue;
      }
      PtSetResource(b, Pt_ARG_TEXT_STRING, Utf8(text.c_str()).c_str(), 0);
      PtSetResource(b, Pt_ARG_COLOR, StateColour(i), 0);
      PtAddCallback(b, Pt_CB_ACTIVATE, Button, nullptr);
    }
    if (PtWidget_t* first = Find("L0")) PtGiveFocus(first, nullptr);
  } else if (GnPointType == 3) {
    for (const char* name : {"labCurrValue", "CurrValue", "labNewValue", "NewValue"}) RemoveWidget(name);
    if (PtWidget_t* text = Find("TextEntry")) {
      PtSetResource(text, Pt_ARG_TEXT_STRING, Utf8(GszEnteredText).c_str(), 0);
      PtSetResource(text, Pt_ARG_MAX_LENGTH, long(kTextSize), 0);
      PtAddCallback(text, Pt_CB_TEXT_CHANGED, TextData, nullptr);
    }
  }
  if (FontGetCoeff(GszPointFont) > 1) FontArrangeWindowF(window, GszPointFont, nullptr);
  return Pt_CONTINUE;
}

PtWidget_t* DzOpenWindow() {
  PtWidget_t* window = ApCreateModule("Dizuvovaz", nullptr, nullptr);
  if (!window) return nullptr;
  gEdited = false;
  gWindow = window;
  DvlInitContainerText(window);
  Setup(window, nullptr, nullptr);
  auto add = [&](const char* name, long reason, PtCallbackF_t f) {
    if (PtWidget_t* w = Find(name)) PtAddCallback(w, reason, f, nullptr);
  };
  add("DoDizuvovaz", Pt_CB_ACTIVATE, DoDizuvovaz);
  add("Remove", Pt_CB_ACTIVATE, RemoveDizuvovaz);
  add("Cancel", Pt_CB_ACTIVATE, DoCancel);
  // Escape cancels; Enter does not write the value.
  PtDialogButtons(window, nullptr, Find("Cancel"));
  PtAddCallback(window, Pt_CB_LOST_FOCUS, LostFocus, nullptr);
  PtAddCallback(window, Pt_CB_GOT_FOCUS, GotFocus, nullptr);
  PtAddCallback(window, Pt_CB_WINDOW, Help, nullptr);
  PtSetResource(window, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_HELP, Ph_WM_HELP);
  if (gRefreshTimer) PtAppRemoveTimer(gRefreshTimer);
  gRefreshTimer = GnPointType == 1 || GnPointType == 2 ? PtAppAddTimer(1000, 1000, RefreshCurrent, nullptr) : 0;
  PtWindowKind(window, PD_WINDOW_KIND);
  PtRealizeWidget(window);
  return window;
}
