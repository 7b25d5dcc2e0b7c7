// AlarmGate: the alarm enable and disable dialog of one point.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "client/ByteOrder.h"
#include "client/DatabaseMsgHeader.h"
#include "client/RecordHeader.h"
#include "client/codepage.h"
#include "client/events.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/numtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/timestamp.h"
#include "data/AlarmGate/alarmgate.h"
#include "data/pointdlg/pointdlg.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvlfont.h"

int QuitOnLostFocus = 1;
int DialogActive = 0;
int GnPendingDisable = 0;

namespace {

constexpr char kProgram[] = "AlarmGate";
constexpr uint32_t kAlarmsDisabled = 0x10;
constexpr int kBadPassword = 29285;
constexpr int kNoAlarms = 28938;  // the point's type has no alarms
constexpr int kTextNoCode = 29580;  // a typed character without a CP866 code
char gPassword[13] = "";
bool gHasPassword = false;
std::string gTyped;  // the collected password, at most 24 characters
PtWidget_t* gWindow = nullptr;

PtWidget_t* Find(const char* name) { return gWindow ? ApGetWidgetPtr(gWindow, name) : nullptr; }

std::string Utf8(const char* cp866) {
  char out[512];
  if (cp866_to_unc(cp866 ? cp866 : "", out, sizeof out) < 0) return cp866 ? cp866 : "";
  return out;
}

// Compares the typed password in time that does not depend on where they differ.
bool SamePassword(const std::string& typed) {
  const size_t n = std::strlen(gPassword);
  unsigned diff = typed.size() != n;
  for (size_t i = 0; i < typed.size(); ++i) diff |= unsigned(uint8_t(typed[i]) ^ uint8_t(gPassword[i % (n ? n : 1)]));
  return diff == 0;
}

void ShowState(bool disabled) {
  PtWidget_t* state = Find("State");
  int colour = 0;
  const char* text = GetMsg(disabled ? 28903 : 28904, &colour);
  PtSetResource(state, Pt_ARG_TEXT_STRING, Utf8(text).c_str(), 0);
  PtSetResource(state, Pt_ARG_COLOR, colour, 0);
}

void ClearPassword(PtWidget_t* field, void*) {
  gTyped.clear();
  PtSetResource(field, Pt_ARG_TEXT_STRING, "", 0);
  PtGiveFocus(field, nullptr);
}

void BadPassword() {
  DialogActive = 1;
  DvlDisplayMsg(kBadPassword, kProgram, "&OK", nullptr, nullptr, nullptr);
  DialogActive = 0;
  ClearPassword(Find("password"), nullptr);
}

// A typed sign refused in the password field is told once the field's change is over: a box
// with its own loop inside the field's check of the change would run the window's events
// within it. Typed or pasted again before it is up, it is told once.
unsigned gRefusalTimer = 0;

int TellNoCode(void*, unsigned) {
  gRefusalTimer = 0;
  DialogActive = 1;  // the box taking the focus does not end the program
  DvlDisplayMsg(kTextNoCode, kProgram, "&OK", nullptr, nullptr, nullptr);
  DialogActive = 0;
  if (PtWidget_t* field = Find("password")) PtGiveFocus(field, nullptr);
  return Pt_END;
}

// A refusal not yet told goes with the window it was typed in.
int Destroyed(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  if (gRefusalTimer) PtAppRemoveTimer(gRefusalTimer);
  gRefusalTimer = 0;
  if (gWindow == window) gWindow = nullptr;
  return Pt_CONTINUE;
}

bool gSetting = false;  // the toggles are being set by the program

void SetToggles(bool disable) {
  gSetting = true;
  PtSetResource(Find("DISABLE"), Pt_ARG_FLAGS, disable ? long(Pt_SET) : 0L, Pt_SET);
  PtSetResource(Find("ENABLE"), Pt_ARG_FLAGS, disable ? 0L : long(Pt_SET), Pt_SET);
  gSetting = false;
}

// The pair is exclusive: the toggle pressed is the choice.
int Choose(bool disable) {
  if (gSetting) return Pt_CONTINUE;
  GnPendingDisable = disable ? 1 : 0;
  SetToggles(disable);
  return Pt_CONTINUE;
}
int Enable(PtWidget_t*, void*, PtCallbackInfo_t*) { return Choose(false); }
int Disable(PtWidget_t*, void*, PtCallbackInfo_t*) { return Choose(true); }

int password_verify_cb(PtWidget_t* field, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtTextCallback_t*>(info->cbdata) : nullptr;
  if (!cb || !cb->text) return Pt_CONTINUE;
  // The field shows stars: what differs from them at the cursor is the new text. Stars are
  // alike, so the stars the edit replaced are the ones the field names (the selection typed or
  // pasted over, the caret's place), else the caret (after the edit, at the end of what it put
  // in) tells where the edit was: a star deleted in the middle is that one, not the last, and a
  // star typed or pasted there (a sign of the password, shown as itself) goes in at its place.
  const std::string shown = PtGetString(field, Pt_ARG_TEXT_STRING), after = cb->text;
  TextInsertion edit;
  const size_t from = size_t(cb->start_pos), to = size_t(cb->end_pos);
  if (cb->start_pos >= 0 && from <= to && to <= shown.size() &&
      after.size() >= from + shown.size() - to)
    edit = {shown.substr(0, from), after.substr(from, after.size() - from - (shown.size() - to)),
            shown.substr(to)};
  else
    edit = TextInserted(shown, after, cb->cur_insert);
  const size_t head = edit.head.size(), tail = edit.tail.size();
  // Collected in CP866, as the -P password is given (a star a letter): typed Russian letters
  // compare with it, and each counts once against the field's characters. A sign without a
  // code would be collected as other letters and match a password of those: refused, the
  // password typed before kept.
  std::string inserted;
  if (TypedTextToCp866(edit.inserted.c_str(), 0, &inserted) != kTypedTextTaken) {
    cb->doit = 0;
    PtSetResource(field, Pt_ARG_TEXT_STRING, std::string(gTyped.size(), '*').c_str(), 0);
    if (!gRefusalTimer) gRefusalTimer = PtAppAddTimer(1, 0, TellNoCode, nullptr);
    return Pt_CONTINUE;
  }
  const size_t kept = shown.size() - tail;  // characters before the end of the replaced range
  std::string collected = gTyped.substr(0, head < gTyped.size() ? head : gTyped.size()) + inserted;
  if (kept < gTyped.size()) collected += gTyped.substr(kept);
  gTyped = collected.substr(0, 24);
  cb->doit = 0;
  PtSetResource(field, Pt_ARG_TEXT_STRING, std::string(gTyped.size(), '*').c_str(), 0);
  // The caret stays after what was put in, where the next key goes.
  PtSetResource(field, Pt_ARG_CURSOR_POSITION, long(std::min(head + inserted.size(), gTyped.size())), 0);
  return Pt_CONTINUE;
}

int password_activate_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  // Enter checks the password; the focus leaving the field (to a box telling a refused sign,
  // to the toggles or Apply, which checks it itself) is no Enter.
  if (info && info->reason_subtype == Pt_CHANGE_ACTIVATE) return Pt_CONTINUE;
  if (!SamePassword(gTyped)) BadPassword();
  return Pt_CONTINUE;
}

// The types whose alarms value processing evaluates, and so the flag turns off: the others
// (text, accumulator, status) have none to disable or enable.
bool HasAlarms(int type) {
  return type == RecType::Numeric || type == RecType::Logical || type == RecType::MultiState;
}

int Apply(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (gHasPassword && !SamePassword(gTyped)) {
    BadPassword();
    return Pt_CONTINUE;
  }
  if (!HasAlarms(GnPointType)) {
    // Logged as done, the change told the event list of a disable that changed nothing.
    DialogActive = 1;
    DvlDisplayMsg(kNoAlarms, kProgram, "&OK", nullptr, nullptr, nullptr);
    DialogActive = 0;
    return Pt_CONTINUE;
  }
  if (!PdUserMayAct(&DialogActive) || !PdPointStillThere(&DialogActive)) return Pt_CONTINUE;
  const int status = SetFlags(GszPointServer, GnPointType, GnPointIndex, GnPendingDisable);
  // Stored with its history missed (-6, 28153) is a change made.
  if (!DbWriteStored(status)) {
    // Not changed: not logged as a change; the operator is told and the window stays.
    PdNotChanged(kProgram, status, &DialogActive);
    return Pt_CONTINUE;
  }
  GenOpLogEvent(GszPointGroup, GszPointRecord, GszPointUser, getnid(), nullptr,
                GetMsg(GnPendingDisable ? 28920 : 28921, nullptr));
  PdEndProgram(0);
  return Pt_CONTINUE;
}

int Cancel(PtWidget_t*, void*, PtCallbackInfo_t*) {
  PdEndProgram(0);
  return Pt_CONTINUE;
}

int LostFocus(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  if (QuitOnLostFocus && !DialogActive && PtModalDepth() == 0 && !PtFocusInOtherOwnWindow(window))
    PdEndProgram(0);
  return Pt_CONTINUE;
}

void Option(int letter, const char* value) {
  if (letter == 'X') QuitOnLostFocus = 0;
  if (letter == 'P' && value) {
    std::snprintf(gPassword, sizeof gPassword, "%s", value);
    gHasPassword = true;
    // The password leaves the process list at once.
    std::memset(const_cast<char*>(value), 0, std::strlen(value));
  }
}

}  // namespace

int SetFlags(const char* server, int type, int index, int disable) {
  uint8_t rec[472] = {};
  // A type whose records are shorter (accumulator, status) is read and written whole: a read
  // past its end is refused and would leave the point as it was.
  const int size = ZarnSizeof(type);
  const int length = type == 2 ? 68 : size > 0 && size < int(sizeof rec) ? size : int(sizeof rec);
  int status = PdReadLocked(server, type, index, length, rec);
  if (status != 1) return status;
  const std::time_t now = std::time(nullptr);
  LePutF64(rec, RecHead::TimeStamp, TimeStamp(now, 0));
  uint32_t flags = LeGetU32(rec, RecHead::Flags);
  if (!disable) {
    flags &= ~kAlarmsDisabled;
  } else if (type == RecType::Logical || type == RecType::MultiState) {
    flags = (flags | kAlarmsDisabled) & ~uint32_t(0x02 | 0x04);
  } else if (type == 1) {
    flags = (flags | kAlarmsDisabled | 0x01) & ~uint32_t(0x40000000 | 0x3F000000 | 0x04 | 0x02);
    LePutU32(rec, RecHead::Colour, LeGetU32(rec, RECFIELD_NORMAL_COLOUR));
  }
  LePutU32(rec, RecHead::Flags, flags | 0x2000);
  uint16_t at = uint16_t(index);
  return CSQuery(9, server, nullptr, type, nullptr, &at, nullptr, length, rec);
}

int Init(int argc, char** argv) {
  const PointDialog dlg{kProgram, 0x02, true, 1};
  // A start without -P asks no password (tests start the program more than once).
  gHasPassword = false;
  gPassword[0] = 0;
  if (!PdInit(dlg, argc, argv, "P:X", Option)) return 0;
  GnPendingDisable = (LeGetU32(GstPointRec, RecHead::Flags) & kAlarmsDisabled) ? 1 : 0;
  return 1;
}

int Setup(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  gWindow = window;
  if (FontGetCoeff(GszPointFont) > 1) FontArrangeWindowF(window, GszPointFont, nullptr);
  PdShowPoint(window);
  const bool disabled = LeGetU32(GstPointRec, RecHead::Flags) & kAlarmsDisabled;
  SetToggles(disabled);
  ShowState(disabled);
  PtWidget_t* field = Find("password");
  if (gHasPassword) {
    ClearPassword(field, nullptr);
  } else {
    for (PtWidget_t* w : {field, Find("password_label")})
      PtSetResource(w, Pt_ARG_FLAGS, Pt_BLOCKED | Pt_GHOST, Pt_BLOCKED | Pt_GHOST);
  }
  return Pt_CONTINUE;
}

PtWidget_t* AgOpenWindow() {
  PtWidget_t* window = ApCreateModule("AlarmGate", nullptr, nullptr);
  if (!window) return nullptr;
  gWindow = window;
  DvlInitContainerText(window);
  auto add = [&](const char* name, long reason, PtCallbackF_t f) {
    if (PtWidget_t* w = Find(name)) PtAddCallback(w, reason, f, nullptr);
  };
  add("ENABLE", Pt_CB_ACTIVATE, Enable);
  add("DISABLE", Pt_CB_ACTIVATE, Disable);
  add("password", Pt_CB_MODIFY_VERIFY, password_verify_cb);
  add("password", Pt_CB_ACTIVATE, password_activate_cb);
  add("Apply", Pt_CB_ACTIVATE, Apply);
  add("Cancel", Pt_CB_ACTIVATE, Cancel);
  // Escape cancels; Enter in the password field checks the password, elsewhere (on the
  // choice just ticked) it applies.
  PtDialogButtons(window, Find("Apply"), Find("Cancel"));
  PtAddCallback(window, Pt_CB_LOST_FOCUS, LostFocus, nullptr);
  PtAddCallback(window, Pt_CB_DESTROYED, Destroyed, nullptr);
  Setup(window, nullptr, nullptr);
  PtWindowKind(window, PD_WINDOW_KIND);
  PtRealizeWidget(window);
  return window;
}
