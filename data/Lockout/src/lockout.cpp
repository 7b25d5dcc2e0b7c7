// Lockout: the control inhibit dialog of one point.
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
#include "client/paths.h"
#include "client/records.h"
#include "client/timestamp.h"
#include "data/Lockout/lockout.h"
#include "data/pointdlg/pointdlg.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvlfont.h"
#include "toolkit/qvmsg.h"

int GnPendingInhibit = 0;
char GszReason[201] = "";
int GnDisplayOnly = 0;

namespace {

constexpr char kProgram[] = "Lockout";
constexpr uint32_t kInhibited = 0x400;
constexpr int kReasonRecordSize = 592;
constexpr int kReasonText = 288;
constexpr int kReasonDescription = 68;
constexpr int kReasonNotKept = 28930;  // the point, why
constexpr int kNameTaken = 28933;      // the reason record's name
constexpr int kNameTooLong = 28935;    // the reason record's whole name
constexpr int kReasonTooLong = 28937;
constexpr int kReasonNoCode = 29480;   // a sign the record's code page has not
PtWidget_t* gWindow = nullptr;
int gDialogOpen = 0;
bool gReasonTooLong = false;  // the reason typed does not fit the record
bool gReasonNoCode = false;   // the reason typed has a sign without a code
// The operator changed the choice or the reason and has not applied it: the window stays when
// it loses the focus (another window opened over it) instead of ending with the typing lost.
bool gEdited = false;

PtWidget_t* Find(const char* name) { return gWindow ? ApGetWidgetPtr(gWindow, name) : nullptr; }

std::string FullReasonName() {
  char name[96];
  std::snprintf(name, sizeof name, "%d-%s", GnPointType, GszPointRecord);
  return name;
}

std::string ReasonName() { return FullReasonName().substr(0, 80); }

// Whether the reason record's name holds the point's whole name: cut at 80 characters it
// would be the name of every point whose name begins alike, and the reason of one would be
// shown for, overwritten or deleted by another. Such a point keeps no reason record.
bool ReasonNameWhole() { return FullReasonName().size() <= 80; }

void Pause(long ms) {
  struct timespec t{0, ms * 1000000L};
  nanosleep(&t, nullptr);
}

// Whether a record read under the reason's name is a reason record (its description is text
// 29312): a text record of that name made for something else is never shown, overwritten or
// deleted as a reason.
bool IsReasonRecord(const uint8_t* rec) {
  const char* mark = GetMsg(29312, nullptr);
  return std::strncmp(reinterpret_cast<const char*>(rec + kReasonDescription), mark ? mark : "",
                      160) == 0;
}

// Whether a record of the reason's name exists and is not a reason record.
bool NameTakenByAnother() {
  uint8_t rec[kReasonRecordSize];
  const std::string name = ReasonName();
  return CSQuery(6, GszPointServer, GszPointGroup, 3, name.c_str(), nullptr, nullptr,
                 kReasonRecordSize, rec) == 1 &&
         !IsReasonRecord(rec);
}

// The point's control inhibit as it stands on the server (not the pending choice), in the
// colour of its text.
void ShowState(bool inhibited) {
  int colour = 0;
  const char* text = GetMsg(inhibited ? 29314 : 29313, &colour);
  char shown[200];
  if (cp866_to_unc(text ? text : "", shown, sizeof shown) < 0) shown[0] = 0;
  PtSetResource(Find("State"), Pt_ARG_TEXT_STRING, shown, 0);
  PtSetResource(Find("State"), Pt_ARG_COLOR, colour, 0);
}

// The reason record's name is held by a record made for something else.
std::string TakenReason() {
  char text[200];
  QvFormatMsg(text, sizeof text, kNameTaken, ReasonName().c_str());
  return text;
}

// The point's name is too long for a reason record of its own.
std::string LongNameReason() {
  char text[300];
  QvFormatMsg(text, sizeof text, kNameTooLong, FullReasonName().c_str());
  return text;
}

int ContInhibit(PtWidget_t* toggle, void*, PtCallbackInfo_t*) {
  GnPendingInhibit = (PtWidgetFlags(toggle) & Pt_SET) ? 1 : 0;
  gEdited = true;
  return Pt_CONTINUE;
}

int ChangeReasonData(PtWidget_t* text, void*, PtCallbackInfo_t*) {
  // A reason past the record's 200 characters, or with a sign without a code (it would be
  // quoted to other operators as other letters), is neither cut nor converted: Apply refuses
  // it in words.
  std::string taken;
  const TypedTextResult result =
      TypedTextToCp866(PtGetString(text, Pt_ARG_TEXT_STRING), sizeof GszReason, &taken);
  gReasonTooLong = result == kTypedTextTooLong;
  gReasonNoCode = result == kTypedTextNoCode;
  std::snprintf(GszReason, sizeof GszReason, "%s", result == kTypedTextTaken ? taken.c_str() : "");
  gEdited = true;
  return Pt_CONTINUE;
}

int Apply(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (GnPendingInhibit && (gReasonTooLong || gReasonNoCode)) {
    // Told before anything changes; the window stays with the reason for the operator to
    // mend.
    gDialogOpen = 1;
    DvlDispMsgByNum(gReasonNoCode ? kReasonNoCode : kReasonTooLong, kProgram, 0, 0, 0, GszPointFont);
    gDialogOpen = 0;
    return Pt_CONTINUE;
  }
  if (!PdUserMayAct(&gDialogOpen) || !PdPointStillThere(&gDialogOpen)) return Pt_CONTINUE;
  const int status = HeaderBits(GszPointServer, GnPointIndex, 4, GnPendingInhibit);
  // Stored with its history missed (-6, 28153) is a change made.
  if (!DbWriteStored(status)) {
    // The point was not changed: nothing is logged as done; the operator is told and the
    // window stays with the choice and the reason.
    PdNotChanged(kProgram, status, &gDialogOpen);
    return Pt_CONTINUE;
  }
  int text;
  std::string failure;  // why the reason record was not kept or not removed
  if (GnPendingInhibit) {
    const int written = WriteLockoutText(GszReason);
    if (written != 1)
      failure = !ReasonNameWhole()     ? LongNameReason()
                : NameTakenByAnother() ? TakenReason()
                                       : DvlServerReason(written);
    text = 28922;
  } else {
    // A point without a reason record has nothing to delete; one left behind is told.
    char left[201];
    int deleted = 1;
    if (DeleteLockoutText(&deleted) == 0 && ReadLockoutText(left))
      failure = DvlServerReason(deleted);
    text = 28923;
  }
  // The point changed: that is the event, whatever became of its reason.
  GenOpLogEvent(GszPointGroup, GszPointRecord, GszPointUser, getnid(), nullptr, GetMsg(text, nullptr));
  if (!failure.empty()) {
    // The window stays with the reason typed, showing the point's new state: the operator
    // may apply again or cancel.
    ShowState(GnPendingInhibit);
    PdTell(kProgram, kReasonNotKept,
           "Точка %s: причина запрета управления не записана или не удалена: %s", failure,
           &gDialogOpen);
    return Pt_CONTINUE;
  }
  PdEndProgram(0);
  return Pt_CONTINUE;
}

int Cancel(PtWidget_t*, void*, PtCallbackInfo_t*) {
  PdEndProgram(0);
  return Pt_CONTINUE;
}

int LostFocus(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  if (!gDialogOpen && !gEdited && PtModalDepth() == 0 && !PtFocusInOtherOwnWindow(window))
    PdEndProgram(0);
  return Pt_CONTINUE;
}

void Option(int letter, const char*) {
  if (letter == 'V') GnDisplayOnly = 1;
}

}  // namespace

int ReadLockoutText(char* reason) {
  if (!ReasonNameWhole()) return 0;
  uint8_t rec[kReasonRecordSize];
  const std::string name = ReasonName();
  for (int i = 0; i < 5; ++i) {
    if (CSQuery(6, GszPointServer, GszPointGroup, 3, name.c_str(), nullptr, nullptr,
                kReasonRecordSize, rec) == 1) {
      if (!IsReasonRecord(rec)) return 0;
      std::snprintf(reason, 201, "%.200s", reinterpret_cast<const char*>(rec + kReasonText));
      return GnPointIndex;
    }
    Pause(20);
  }
  return 0;
}

int WriteLockoutText(const char* reason) {
  if (!ReasonNameWhole() || NameTakenByAnother()) return 0;
  uint8_t rec[kReasonRecordSize];
  const std::string name = ReasonName();
  CSQuery(10, GszPointServer, GszPointGroup, 3, name.c_str(), nullptr, nullptr, kReasonRecordSize, rec);
  std::memset(rec, 0, sizeof rec);
  // The field shows a blank while there is no reason: what is typed after it is the reason,
  // kept without the blanks around it.
  std::string text = reason ? reason : "";
  size_t first = text.find_first_not_of(" \t\r\n"), last = text.find_last_not_of(" \t\r\n");
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  std::snprintf(reinterpret_cast<char*>(rec + kReasonText), 201, "%s", text.c_str());
  std::snprintf(reinterpret_cast<char*>(rec + kReasonDescription), 161, "%s", GetMsg(29312, nullptr));
  LePutF64(rec, RecHead::TimeStamp, TimeStamp(std::time(nullptr), 0));
  return CSQuery(8, GszPointServer, GszPointGroup, 3, name.c_str(), nullptr, nullptr, kReasonRecordSize, rec);
}

int DeleteLockoutText(int* status) {
  if (!ReasonNameWhole() || NameTakenByAnother()) return 0;
  uint8_t rec[4] = {};
  const std::string name = ReasonName();
  const int deleted =
      CSQuery(5, GszPointServer, GszPointGroup, 3, name.c_str(), nullptr, nullptr, 4, rec);
  if (status) *status = deleted;
  return deleted == 1 ? GnPointIndex : 0;
}

int Init(int argc, char** argv) {
  GnDisplayOnly = 0;
  const PointDialog dlg{kProgram, 0x80, false, 0};
  if (!PdInit(dlg, argc, argv, "V", Option)) return 0;
  GnPendingInhibit = (LeGetU32(GstPointRec, RecHead::Flags) & kInhibited) ? 1 : 0;
  return 1;
}

int Setup(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  gWindow = window;
  if (FontGetCoeff(GszPointFont) > 1) FontArrangeWindowF(window, GszPointFont, nullptr);
  PdShowPoint(window);
  ShowState(LeGetU32(GstPointRec, RecHead::Flags) & kInhibited);
  PtSetResource(Find("Inhibit"), Pt_ARG_FLAGS, GnPendingInhibit ? long(Pt_SET) : 0L, Pt_SET);
  GszReason[0] = 0;
  gReasonTooLong = gReasonNoCode = false;
  gEdited = false;
  char shown[800] = " ";
  if (ReadLockoutText(GszReason) && cp866_to_unc(GszReason, shown, sizeof shown) < 0) shown[0] = 0;
  PtSetResource(Find("Reason"), Pt_ARG_TEXT_STRING, shown[0] ? shown : " ", 0);
  if (GnDisplayOnly) {
    for (const char* name : {"Inhibit", "Reason"})
      PtSetResource(Find(name), Pt_ARG_FLAGS, Pt_BLOCKED | Pt_GHOST, Pt_BLOCKED | Pt_GHOST);
    PtDestroyWidget(Find("Apply"));
  }
  return Pt_CONTINUE;
}

PtWidget_t* LoOpenWindow() {
  PtWidget_t* window = ApCreateModule("Lockout", nullptr, nullptr);
  if (!window) return nullptr;
  gWindow = window;
  DvlInitContainerText(window);
  Setup(window, nullptr, nullptr);
  auto add = [&](const char* name, long reason, PtCallbackF_t f) {
    if (PtWidget_t* w = Find(name)) PtAddCallback(w, reason, f, nullptr);
  };
  add("Inhibit", Pt_CB_ACTIVATE, ContInhibit);
  add("Reason", Pt_CB_TEXT_CHANGED, ChangeReasonData);
  add("Apply", Pt_CB_ACTIVATE, Apply);
  add("Cancel", Pt_CB_ACTIVATE, Cancel);
  PtAddCallback(window, Pt_CB_LOST_FOCUS, LostFocus, nullptr);
  // Escape cancels; Enter does not apply (it may be meant for the reason's next line).
  PtDialogButtons(window, nullptr, Find("Cancel"));
  PtWindowKind(window, PD_WINDOW_KIND);
  PtRealizeWidget(window);
  return window;
}
