// IoStatus's rows: built from the server's I/O server table and field-bus statistics, shown in
// a PtDvlList, refreshed once a second when the server's change counter moves.
#include "admin/IoStatus/iostatus.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/access.h"
#include "client/codepage.h"
#include "client/controls.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvldial.h"
#include "suite/dvlfont.h"
#include "suite/dvlpaths.h"
#include "suite/dvlsrvlist.h"
#include "suite/dvlwindow.h"
#include "toolkit/qvmsg.h"

unsigned GuCompareId = 0;
char GszIOSPattern[64] = "*** ALL ***";
unsigned GuUpdateCount = 0;
FieldBusRow* GspRows = nullptr;
void (*GIoStatusExit)(int status) = std::exit;

namespace {

constexpr int kLevelView = 16, kLevelControl = 32, kLevelSuper = 240;
constexpr std::uint32_t kDisableAck = 0x4;
constexpr int kTextNoAccess = 28030, kTextNoServer = 28004, kTextClose = 29010;
constexpr int kTextBusStatus = 28050, kTextAll = 29409, kTextNotDone = 30385;
constexpr int kTextNoAction = 30388;  // the entry's tag, the menu file
constexpr int kTextNoTable = 31300;   // the server

PtWidget_t* gWindow = nullptr;
char gFont[20] = "";
std::vector<DvlListItem> gItems;
// The I/O servers' table could not be read (the server lost or not reached): the list says so
// in one row across it instead of standing empty, which reads as "no I/O servers". Told in the
// fault log once per server lost; read again at each tick until the server answers.
bool gReadFailed = false;
std::string gFailureText;
std::string gFailedServer;  // the server the row names
DvlListCell gFailureCell;
DvlListItem gFailureItem;

PtWidget_t* Find(const char* name) { return gWindow ? ApGetWidgetPtr(gWindow, name) : nullptr; }

[[noreturn]] void End(int status) {
  GIoStatusExit(status);
  std::abort();
}

std::string Utf8(const char* cp866) {
  char utf8[1024];
  cp866_to_unc(cp866 ? cp866 : "", utf8, sizeof utf8);
  return utf8;
}

void SetText(PtWidget_t* w, const char* cp866) {
  if (w) PtSetResource(w, Pt_ARG_TEXT_STRING, Utf8(cp866).c_str(), 0);
}

void FreeRows() {
  while (GspRows) {
    FieldBusRow* next = GspRows->next;
    delete GspRows;
    GspRows = next;
  }
}

// The seven cell texts and colours of a row from its statistics; the message's colour made to
// read on the list (the list makes a selected row's text read on its bar as it draws it).
void MakeCells(FieldBusRow& r, bool first, PtWidget_t* list) {
  const FieldBusStats& s = r.stats;
  char cp866[kIOSCells][kIOSCellText];
  if (first) snprintf(cp866[0], kIOSCellText, " %02d %-12s", r.iosId, r.program);
  else cp866[0][0] = 0;
  snprintf(cp866[1], kIOSCellText, "%s", s.name);
  snprintf(cp866[2], kIOSCellText, "%8d", s.goodUpdates);
  snprintf(cp866[3], kIOSCellText, "%8d", s.updates - s.goodUpdates);
  snprintf(cp866[4], kIOSCellText, "%5.1f", s.percentGood);
  snprintf(cp866[5], kIOSCellText, "%2d", s.lastStatus);
  int attribute = 0;
  const char* message = GetMsg(kTextBusStatus + s.lastStatus, &attribute);
  if (message && *message) snprintf(cp866[6], 33, "%-s", message);
  else snprintf(cp866[6], kIOSCellText, "Msg Error");
  const int32_t colour = DvlReadableOn(list, attribute & 0xFFFFFF);
  for (int c = 0; c < kIOSCells; ++c) {
    cp866_to_unc(cp866[c], r.text[c], sizeof r.text[c]);
    r.cells[c] = DvlListCell{};
    r.cells[c].text = r.text[c];
    r.cells[c].color = colour;
    r.cells[c].fill = -1;
  }
}

bool FirstOfItsServer(const FieldBusRow* previous, const FieldBusRow& r) {
  return !previous || previous->iosId != r.iosId;
}

// A program name of the table that stays inside the I/O server directory.
bool InsideName(const char* name) {
  return *name && name[0] != '/' && name[0] != '.' && !strchr(name, '/');
}

// The user in force at the node when an action on the server shown is taken: at least the
// level, and not barred by bar (0: none; a super-user passes) on that server where it holds
// him, else on his own, read now. Nobody logged in, a lower user or a bar: told (28030),
// nothing sent. Bits that cannot be read bar as well, told in words. The one check of every
// action.
bool MayAct(int level, std::uint32_t bar) {
  int now = CurrentAccessLevelAM();
  bool ok = now >= level;
  if (ok && bar && now < kLevelSuper) {
    const UserDisableBitsHeld held = UserDisableBitsWhereHeldAM(GszUserName, GszServer);
    if (held.how != DisableBitsRead::Read) {
      DvlRefuseRightsUnread(nullptr, "IoStatus", GszUserName, held.asked.c_str(), held.how, gFont,
                            held.notHeld.empty() ? nullptr : held.notHeld.c_str());
      return false;
    }
    ok = (held.bits & bar) == 0;
  }
  if (ok) return true;
  const char* text = GetMsg(kTextNoAccess, nullptr);
  FaultLog(GszAppName, text ? text : "");
  DvlDispMsgByNum(kTextNoAccess, "IoStatus", kTextClose, 0, 0, gFont);
  return false;
}

// A request the server did not carry out for an I/O server, told (30385: server, number).
void TellNotDone(int iosId) {
  const char* format = GetMsg(kTextNotDone, nullptr);
  std::string text = format ? format : "";
  char number[16];
  snprintf(number, sizeof number, "%d", iosId);
  for (const char* value : {static_cast<const char*>(GszServer), static_cast<const char*>(number)}) {
    size_t at = text.find("%s");  // a message text is never a format
    if (at != std::string::npos) text.replace(at, 2, value);
  }
  PtAskQuestion(gWindow, "IoStatus", Utf8(text.c_str()).c_str(), gFont[0] ? gFont : nullptr, "&OK",
                nullptr, nullptr, 1);
}

void ShowAll() {
  GuCompareId = 0;
  snprintf(GszIOSPattern, sizeof GszIOSPattern, "%s", GetMsg(kTextAll, nullptr) ?: "*** ALL ***");
  SetText(Find("IOSSel"), GszIOSPattern);
  BuildIOSDataList();
  DisplayIOSData(0);
}

// The list's columns follow the widths of the headers.
void ArrangeColumns() {
  PtWidget_t* list = Find("IOSList");
  if (!list) return;
  PtListColumn_t cols[kIOSCells];
  short at = 0;
  for (int c = 0; c < kIOSCells; ++c) {
    char name[8];
    snprintf(name, sizeof name, "LL%d", c + 1);
    PhArea_t area{};
    if (PtWidget_t* h = Find(name)) PtWidgetArea(h, &area);
    cols[c].from = at;
    cols[c].to = static_cast<short>(at + area.size.w - 1);
    at = static_cast<short>(at + area.size.w);
  }
  PtSetResource(list, Pt_ARG_LIST_COLUMN_POS, cols, kIOSCells);
}

}  // namespace

int CheckIOSId(unsigned number) { return GuCompareId == 0 || GuCompareId == number; }

void SetReadFailed(bool failed) {
  // The row names the server asked at this read: another server chosen while the row stood
  // and not reached either is told under its own name, not under the one lost before.
  if (failed && (!gReadFailed || gFailedServer != GszServer)) {
    gFailedServer = GszServer;
    const std::string format =
        DvlMsgOr(kTextNoTable, "Таблица серверов ввода-вывода сервера %s не получена: сервер "
                               "недоступен или отказал в запросе");
    char text[512];
    QvFormatText(text, sizeof text, format.c_str(), GszServer);
    FaultLog(GszAppName ? GszAppName : "IoStatus", text);
    gFailureText = Utf8(text);
  }
  if (!failed) gFailedServer.clear();
  gReadFailed = failed;
}

void BuildIOSDataList() {
  // The list reads the rows' cells in place: it lets them go before they are freed, and shows
  // the new rows when they are displayed.
  if (PtWidget_t* list = Find("IOSList")) PtSetResource(list, Dvl_ARG_LIST_ITEMS, nullptr, 0);
  FreeRows();
  gItems.clear();
  FieldBusRow** tail = &GspRows;
  int row = 0;
  bool failed = false;
  for (int id = 1; id <= IOS_MAX_ID; ++id) {
    if (!CheckIOSId(static_cast<unsigned>(id))) continue;
    IOSConfigRecord* record = GetIOSData(GszServer, id);
    if (!record && LastIOSRequestFailed()) {
      failed = true;
      break;
    }
    if (!record || record->id != id) continue;
    char program[IOS_PROGRAM_MAX + 1];
    snprintf(program, sizeof program, "%s", record->program);
    int count = GetNumFBs(GszServer, id);
    for (int position = 0; position < count; ++position) {
      FieldBusStats* stats = GetIOSFBData(GszServer, id, position);
      if (!stats) continue;
      auto* r = new FieldBusRow{};
      r->row = row++;
      r->iosId = id;
      memcpy(r->program, program, sizeof program);
      r->position = position;
      r->stats = *stats;
      *tail = r;
      tail = &r->next;
    }
  }
  // A table read in part is no table: the rows read before the failure are not kept behind
  // the row telling it (a reset, an acknowledgement or a click would act on them).
  if (failed) {
    FreeRows();
    row = 0;
  }
  gItems.resize(static_cast<size_t>(row));
  SetReadFailed(failed);
}

void DisplayIOSData(int refresh) {
  PtWidget_t* list = Find("IOSList");
  const FieldBusRow* previous = nullptr;
  for (FieldBusRow* r = GspRows; r; previous = r, r = r->next) {
    FieldBusStats* fresh = GetIOSFBData(GszServer, r->iosId, r->position);
    // The I/O server's list of field buses changed since the rows were built (a bus announced
    // comes first and moves the others on): the position now names another bus, and a bus
    // would be left out. The rows are built again and shown in full.
    if (refresh && fresh && fresh->fieldBusId != r->stats.fieldBusId) {
      BuildIOSDataList();
      DisplayIOSData(0);
      return;
    }
    FieldBusStats now{};
    if (fresh) now = *fresh;
    else now.lastStatus = -1;
    if (refresh && now.updates == r->stats.updates && now.lastStatus == r->stats.lastStatus)
      continue;
    if (fresh || !refresh) r->stats = fresh ? now : r->stats;
    if (!fresh) {
      FieldBusStats zero{};
      memcpy(zero.name, r->stats.name, sizeof zero.name);
      zero.fieldBusId = r->stats.fieldBusId;
      zero.lastStatus = -1;
      r->stats = zero;
    }
    MakeCells(*r, FirstOfItsServer(previous, *r), list);
    if (refresh && list) DvlListUpdatePos(list, r->row);
  }
  if (refresh || !list) return;
  if (gReadFailed) {
    // One column across the list: the text is not cut to the first column's width.
    const PtListColumn_t whole{0, 32767};
    PtSetResource(list, Pt_ARG_LIST_COLUMN_POS, &whole, 1);
    gFailureCell = DvlListCell{};
    gFailureCell.text = gFailureText.c_str();
    gFailureCell.color = DvlReadableOn(list, 0xA00000);
    gFailureCell.fill = -1;
    gFailureItem = DvlListItem{};
    gFailureItem.ncells = 1;
    gFailureItem.cells = &gFailureCell;
    PtSetResource(list, Dvl_ARG_LIST_ITEMS, &gFailureItem, 1);
    return;
  }
  ArrangeColumns();
  for (FieldBusRow* r = GspRows; r; r = r->next) {
    DvlListItem& item = gItems[static_cast<size_t>(r->row)];
    item = DvlListItem{};
    item.ncells = kIOSCells;
    item.cells = r->cells;
  }
  PtSetResource(list, Dvl_ARG_LIST_ITEMS, gItems.data(), static_cast<long>(gItems.size()));
}

int UpdateList(PtWidget_t*, void*, PtCallbackInfo_t*) {
  // Lost, or not read since it was: the rows are built again (the row telling the loss, or
  // the I/O servers once it answers).
  if (gReadFailed) {
    BuildIOSDataList();
    DisplayIOSData(0);
    return Pt_CONTINUE;
  }
  int count = FBUpdate(GszServer);
  if (LastIOSRequestFailed()) {
    BuildIOSDataList();
    DisplayIOSData(0);
    return Pt_CONTINUE;
  }
  if (count != static_cast<int>(GuUpdateCount)) {
    GuUpdateCount = static_cast<unsigned>(count);
    DisplayIOSData(1);
  }
  return Pt_CONTINUE;
}

int DoIOSList(PtWidget_t*, void*, PtCallbackInfo_t*) {
  DisplayIOSData(0);
  return Pt_CONTINUE;
}

int ServerSel(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (!cb || info->reason_subtype != Pt_LIST_SELECTION_FINAL || !cb->item) return Pt_CONTINUE;
  // A name of no server is refused in words: the server shown, and its data, stay.
  const int chosen = DvlSelectServer(gWindow, Find("CbxServer"), cb->item, GszServer,
                                     sizeof GszServer, "IoStatus", gFont[0] ? gFont : nullptr);
  if (chosen < 0) {
    const char* text = GetMsg(kTextNoServer, nullptr);
    FaultLog(GszAppName, text ? text : "");
    End(-1);
  }
  if (chosen != 1) return Pt_CONTINUE;
  ShowAll();
  return Pt_CONTINUE;
}

int IOSel(PtWidget_t*, void*, PtCallbackInfo_t*) {
  IOSConfigRecord* table = GetIOSTable(GszServer, nullptr);
  // A table not had: none of the I/O servers last read (maybe another server's) is offered;
  // the list tells the loss for this server.
  if (!table) {
    BuildIOSDataList();
    DisplayIOSData(0);
    return Pt_CONTINUE;
  }
  const char* menu = MakeIOSMenu(table);
  if (!menu || !*menu) return Pt_CONTINUE;
  const char* tag = DvlDialogMenu(gWindow, nullptr, gFont, menu);
  if (!tag) return Pt_CONTINUE;
  GuCompareId = static_cast<unsigned>(atoi(tag));
  snprintf(GszIOSPattern, sizeof GszIOSPattern, "%s", tag);
  BuildIOSDataList();
  if (GspRows)
    snprintf(GszIOSPattern, sizeof GszIOSPattern, "%d: %s", GspRows->iosId, GspRows->program);
  SetText(Find("IOSSel"), GszIOSPattern);
  DisplayIOSData(0);
  return Pt_CONTINUE;
}

int IOSControl(int iosId, int fieldBusId, int action) {
  // To the server shown, whose I/O server the row is: the default server's name may be
  // another's.
  return SpecControl(GszServer, action, fieldBusId, iosId);
}

int ItemSelect(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  // A selection by the pointer only (the list selects at the button press).
  if (!info || !info->event || !(info->event->type & (Ph_EV_BUT_PRESS | Ph_EV_BUT_RELEASE)))
    return Pt_CONTINUE;
  // The level last known is asked of the server again before a click is refused: a user of
  // the control level may have logged in at the node since.
  if (GuAccessLevel < kLevelControl && CurrentAccessLevelAM() < kLevelControl) return Pt_CONTINUE;
  auto* cb = static_cast<DvlListCallback_t*>(info->cbdata);
  if (!cb) return Pt_CONTINUE;
  FieldBusRow* r = GspRows;
  while (r && r->row != cb->item_pos - 1) r = r->next;
  if (!r || !InsideName(r->program)) return Pt_CONTINUE;
  std::string path = std::string(RootPath()) + "/IOServers/" + r->program + ".dial";
  if (access(path.c_str(), R_OK) != 0) return Pt_CONTINUE;
  // The rows may be built again while the menu is up (a refresh, another server chosen):
  // the field bus is kept by value.
  const int iosId = r->iosId, fieldBusId = r->stats.fieldBusId;
  const char* tag = DvlDialogMenu(gWindow, nullptr, gFont, ("@" + path).c_str());
  if (!tag) return Pt_CONTINUE;
  // The tag is the action code the I/O server carries out (16 bits in the request): a tag that
  // is no such number names no action, and another one (its leading digits, 0, or the number
  // wrapped) must not go out in its place.
  const std::string given = tag;
  char* end = nullptr;
  errno = 0;
  const long action = std::strtol(given.c_str(), &end, 10);
  if (given.empty() || *end || errno || action < INT16_MIN || action > INT16_MAX) {
    char text[1024];
    QvFormatMsg(text, sizeof text, kTextNoAction, given.c_str(), path.c_str());
    PtAskQuestion(gWindow, "IoStatus", Utf8(text).c_str(), gFont[0] ? gFont : nullptr, "&OK",
                  nullptr, nullptr, 1);
    return Pt_CONTINUE;
  }
  if (MayAct(kLevelControl, 0) && IOSControl(iosId, fieldBusId, int(action)) != 1)
    TellNotDone(iosId);
  return Pt_CONTINUE;
}

int Reset(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (!MayAct(kLevelView, 0)) return Pt_CONTINUE;
  int failed = 0;
  for (FieldBusRow* r = GspRows; r; r = r->next)
    if (FBSReset(GszServer, r->iosId, r->stats.fieldBusId) != 1 && !failed) failed = r->iosId;
  if (failed) TellNotDone(failed);
  return Pt_CONTINUE;
}

int AckAlm(PtWidget_t*, void*, PtCallbackInfo_t*) {
  // Acknowledging is barred for users with the acknowledge disable bit, as in the alarm list.
  if (!MayAct(kLevelView, kDisableAck)) return Pt_CONTINUE;
  int failed = 0;
  for (FieldBusRow* r = GspRows; r; r = r->next)
    if (r->stats.lastStatus != 0 && FBSAckError(GszServer, r->iosId, r->stats.fieldBusId) != 1 &&
        !failed)
      failed = r->iosId;
  if (failed) TellNotDone(failed);
  return Pt_CONTINUE;
}

namespace {

int WindowEvent(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* event = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (event && event->event_f == Ph_WM_HELP) DovrelHelp("User Guide/iostatus.html");
  return Pt_CONTINUE;
}

int InitDisp(PtWidget_t* window) {
  gWindow = window;
  char name[] = "IoStatus";
  DvlAppInit(name);
  if (GetSavedFont(gFont, sizeof gFont) != 0) return -1;
  if (FontGetCoeff(gFont) > 1) {
    FontArrangeWindowF(window, gFont, nullptr);
    char bold[40];
    FontMakeStrE(bold, gFont, "b");
    PtSetResource(Find("IOSList"), Pt_ARG_LIST_FONT, bold, 0);
  }
  if (CurrentAccessLevelAM() < kLevelView) {
    const char* text = GetMsg(kTextNoAccess, nullptr);
    FaultLog(GszAppName, text ? text : "");
    End(-1);
  }
  DvlInitContainerText(window);
  DvlReadableSelection(Find("IOSList"));  // a pale bar under the white list
  ArrangeColumns();
  SetText(Find("CbxServer"), GszServer);
  snprintf(GszIOSPattern, sizeof GszIOSPattern, "%s", GetMsg(kTextAll, nullptr) ?: "*** ALL ***");
  SetText(Find("IOSSel"), GszIOSPattern);
  GuCompareId = 0;
  GuUpdateCount = static_cast<unsigned>(FBUpdate(GszServer));
  BuildIOSDataList();
  DvlInitServerList(Find("CbxServer"));
  return 0;
}

}  // namespace

PtWidget_t* IoStatusOpenWindow() {
  PtCreateDvlListClass();
  ApAddClass("PtDvlList", &PtDvlList);
  ApOpenEmbeddedDBase("IoStatus.wgtw");
  PtWidget_t* window = ApCreateModule("base", nullptr, nullptr);
  if (!window) return nullptr;
  InitDisp(window);
  auto add = [&](const char* name, long reason, PtCallbackF_t f) {
    if (PtWidget_t* w = Find(name)) PtAddCallback(w, reason, f, nullptr);
  };
  add("IOSList", Pt_CB_REALIZED, DoIOSList);
  add("IOSList", Dvl_CB_LIST_SELECTION, ItemSelect);
  add("CbxServer", Pt_CB_SELECTION, ServerSel);
  add("IOSSel", Pt_CB_ACTIVATE, IOSel);
  add("Reset", Pt_CB_ACTIVATE, Reset);
  add("Ack", Pt_CB_ACTIVATE, AckAlm);
  add("UpdTimer", Pt_CB_TIMER_ACTIVATE, UpdateList);
  PtAddCallback(window, Pt_CB_WINDOW, WindowEvent, nullptr);
  PtSetResource(window, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_HELP, Ph_WM_HELP);
  DvlKeepWindowWhole(window);  // made small, Reset, the acknowledgement and the list were cut off
  PtRealizeWidget(window);
  return window;
}
