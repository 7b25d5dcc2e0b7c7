// The DataGrid program: start-up, settings file, the window, acknowledge and row actions.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/RecordHeader.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/timestamp.h"
#include "client/transport.h"
#include "data/DataGrid/datagrid.h"
#include "platform/gui/config.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/proc/proc.h"
#include "suite/dvlapp.h"
#include "suite/dvldial.h"
#include "suite/dvlfont.h"
#include "suite/dvlpaths.h"
#include "suite/dvlsrvlist.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"

// Built-in values: the file could not be opened.
constexpr DataGridSettings kBuiltInSettings = {100, 200, 50, 70, 80, 100, 1,    1,
                                               1,   750, 460, -1000, -1000, 1, 1};
DataGridSettings GstSettings = kBuiltInSettings;
int GnConfigOpened = 0;
char GszFont[20] = "TextFont09";

namespace {

constexpr int kNoAccess = 28030;
constexpr int kLevelSuper = 240;
constexpr int kAckRefused = 28932;      // server, reason, the records left unacknowledged
constexpr size_t kLeftNamesMax = 300;   // the records named in the box, then "..."
constexpr int kReasonNotAtIndex = 28960;  // the record is no longer at the row's index
constexpr int kNotAtIndex = -1000000;     // not a status of the server's
constexpr uint32_t kDisableAck = 0x4;
constexpr uint32_t kDisableMenu = 0x8000;
constexpr int kRetryTicks = 10;         // ticks of 100 ms between builds of a failed table
constexpr int kFullRetryTicks = 100;    // the same while the server's subscriptions are full
constexpr const char* kTableFont = "TextFont12";  // the rows, at the standard font
char gProgram[] = "DataGrid";
PtWidget_t* gWindow = nullptr;
bool gBuiltBeforeRealize = false;  // a filter change rebuilds before it realizes the list

const char* ColumnKeys[DG_COLUMNS] = {"Name", "Description", "Value", "Status", "Time", "Units"};
int* ColumnValue(DataGridSettings& s, int c) {
  int* v[DG_COLUMNS] = {&s.name, &s.description, &s.value, &s.status, &s.time, &s.units};
  return v[c];
}
const char* HeaderNames[DG_COLUMNS] = {"Tag", "Desc", "Value", "Status", "Time", "Units"};

void GetDim(PtWidget_t* w, PhDim_t* d) {
  const void* p = w ? PtGetData(w, Pt_ARG_DIM, nullptr) : nullptr;
  if (p) std::memcpy(d, p, sizeof *d);
}

std::string ConfigFile() { return std::string(SystemDataPath()) + "/DataGrid.ini"; }

PtWidget_t* Find(const char* name) { return gWindow ? ApGetWidgetPtr(gWindow, name) : nullptr; }

std::string Cp866(const char* utf8) {
  char out[256];
  if (unc_to_cp866(utf8 ? utf8 : "", out, sizeof out) < 0) out[0] = 0;
  return out;
}

// The refusal of a user: the fault-log line and a box with the program's title.
void Refuse() {
  const char* text = GetMsg(kNoAccess, nullptr);
  FaultLog(GszAppName, text ? text : "");
  DvlDispMsgByNum(kNoAccess, gProgram, 29010, 0, 0, GszFont);
}

// The current user's disable bits for the table's points and his level, fetched afresh. The
// bits are read where the user is held: the table's server, else his own. Bits that cannot be
// read bar everything; *how tells why, *held (may be null) where they were asked (Read while
// nobody is logged in: no bits are asked for then).
uint32_t UserBits(int* level, DisableBitsRead* how, UserDisableBitsHeld* held = nullptr,
                  std::string* user = nullptr) {
  *how = DisableBitsRead::Read;
  *level = CurrentAccessLevelAM();
  if (*level <= 0) return 0;
  // The level request leaves the user's record in the record buffer: its name.
  char name[kUserNameSize] = "";
  if (GstDbRec)
    std::snprintf(name, sizeof name, "%.*s", int(kUserNameSize - 1),
                  reinterpret_cast<const char*>(GstDbRec));
  if (user) *user = name;
  UserDisableBitsHeld read = UserDisableBitsWhereHeldAM(name, GszServer);
  *how = read.how;
  if (held) *held = read;
  return read.bits;
}

// Rights that could not be read, told in words with the server(s) asked.
void RefuseUnread(const UserDisableBitsHeld& held) {
  DvlRefuseRightsUnread(nullptr, gProgram, GszUserName, held.asked.c_str(), held.how, GszFont,
                        held.notHeld.empty() ? nullptr : held.notHeld.c_str());
}

void FirstGroup() {
  char* groups = GroupMenu(GszServer, MENU_SELECT_ALL);
  const char* first = groups ? GetMenuItem(groups, 0) : nullptr;
  std::snprintf(GszGroup, sizeof GszGroup, "%s", first ? first : "");
  std::free(groups);
}

// The list's columns follow the header labels of the divider.
void ArrangeColumns() {
  PtWidget_t* list = Find("DvlList");
  if (!list) return;
  PtListColumn_t cols[DG_COLUMNS];
  short at = 0;
  for (int c = 0; c < DG_COLUMNS; ++c) {
    PtWidget_t* h = Find(HeaderNames[c]);
    short w = 0;
    if (h) {
      PhDim_t d{};
      GetDim(h, &d);
      w = static_cast<short>(d.w);
    }
    cols[c].from = at;
    cols[c].to = static_cast<short>(at + w - 1);
    at = static_cast<short>(at + w);
  }
  PtSetResource(list, Pt_ARG_LIST_COLUMN_POS, cols, DG_COLUMNS);
}

int WidthOf(PtWidget_t* w) {
  PhDim_t d{};
  GetDim(w, &d);
  return d.w;
}
void SetWidth(PtWidget_t* w, int width);
void SetDim(PtWidget_t* w, int width, int height);

// What the layout added to the Description column beyond the width the operator gave it: not
// his, so never saved as his.
int gDescriptionStretch = 0;
// Room under the table for the scroll bar of a table wider than the window.
constexpr int kScrollBarRoom = 20;

// The row of boxes and buttons over the table, as the picture and the font placed it (taken
// once): in a window narrower than it, the three boxes give up width, so that Квитировать and
// Выход stay in the window (in a larger font the row is wider than the screen, and they were
// past its edge). The operator cannot make the window narrower than the row: only a screen
// narrower than it does, down to a quarter of the boxes' widths.
struct TopRow {
  bool taken = false;
  PhArea_t label[3]{}, box[3]{}, ack{}, exit{};
  int right = 0;  // the row's right edge with the margin after it
};
TopRow gTopRow;
const char* const kRowLabels[3] = {"LabServer", "LabGroup", "LabFilter"};
const char* const kRowBoxes[3] = {"Server", "Group", "Filter"};

PhArea_t AreaOf(const char* name) {
  PhArea_t a{};
  if (PtWidget_t* w = Find(name)) PtWidgetArea(w, &a);
  return a;
}

void TakeTopRow() {
  TopRow& r = gTopRow;
  for (int i = 0; i < 3; ++i) r.label[i] = AreaOf(kRowLabels[i]), r.box[i] = AreaOf(kRowBoxes[i]);
  r.ack = AreaOf("Ack");
  r.exit = AreaOf("bExit");
  const PhArea_t last = Find("bExit") ? r.exit : r.ack;
  r.right = last.pos.x + last.size.w + r.box[0].pos.x;
  r.taken = r.box[0].size.w > 0;
}

constexpr double kNarrowestBoxScale = 0.25;

void LayOutTopRow(int width) {
  const TopRow& r = gTopRow;
  if (!r.taken) return;
  int own = 0;
  for (const PhArea_t& b : r.box) own += b.size.w;
  const double scale =
      std::clamp(double(own - (r.right - width)) / std::max(1, own), kNarrowestBoxScale, 1.0);
  auto place = [](const char* name, int x, int y, int w, int h) {
    PtWidget_t* widget = Find(name);
    if (!widget) return;
    const PhPoint_t pos{static_cast<short>(x), static_cast<short>(y)};
    PtSetResource(widget, Pt_ARG_POS, &pos, 0);
    SetDim(widget, w, h);
  };
  int shift = 0;  // what the boxes before gave up
  for (int i = 0; i < 3; ++i) {
    const PhArea_t& b = r.box[i];
    const int w = int(b.size.w * scale);
    place(kRowBoxes[i], b.pos.x - shift, b.pos.y, w, b.size.h);
    place(kRowLabels[i], r.label[i].pos.x - shift, r.label[i].pos.y, std::min<int>(r.label[i].size.w, w),
          r.label[i].size.h);
    shift += b.size.w - w;
  }
  place("Ack", r.ack.pos.x - shift, r.ack.pos.y, r.ack.size.w, r.ack.size.h);
  place("bExit", r.exit.pos.x - shift, r.exit.pos.y, r.exit.size.w, r.exit.size.h);
}

// Where the rows start below the headings (lower in a larger font).
int ListTop() {
  PhPoint_t at{0, 22};
  PtWidget_t* list = Find("DvlList");
  if (const auto* p = list ? static_cast<const PhPoint_t*>(PtGetData(list, Pt_ARG_POS, nullptr)) : nullptr)
    at = *p;
  return at.y;
}

// The table lays out to the window: the box under the menu takes the window's inside, the
// Description column takes the width the window has beyond the columns, and a window narrower
// than the columns scrolls the table (headings and rows together) across.
void LayOutTable(PtWidget_t* window) {
  PhDim_t win{};
  GetDim(window, &win);
  if (PtWidget_t* menu = Find("MainMenu")) SetWidth(menu, win.w);
  LayOutTopRow(win.w);
  PtWidget_t* box = Find("os_container");
  if (!box) return;
  PhPoint_t at{};
  if (const auto* p = static_cast<const PhPoint_t*>(PtGetData(box, Pt_ARG_POS, nullptr))) at = *p;
  const int height = std::max(1, int(win.h) - at.y - 2);
  SetDim(box, win.w, height);
  SetDim(Find("table_scroll"), win.w, height);
  int others = 0;
  for (int c = 0; c < DG_COLUMNS; ++c)
    if (c != 1) others += WidthOf(Find(HeaderNames[c]));
  // The headings and the cells stand inside the borders of the divider and the list.
  PtWidget_t* div = Find("div");
  const int borders = div ? 2 * int(PtGetLong(div, Pt_ARG_BORDER_WIDTH)) : 0;
  PtWidget_t* desc = Find(HeaderNames[1]);
  const int own = std::max(1, WidthOf(desc) - gDescriptionStretch);
  gDescriptionStretch = std::max(0, int(win.w) - 2 - borders - others - own);
  SetWidth(desc, own + gDescriptionStretch);
  const int table = others + own + gDescriptionStretch + borders;
  SetWidth(div, table);
  PtExtentWidget(div);  // the headings placed anew by their widths
  SetDim(Find("DvlList"), table, height - ListTop() - (table > win.w ? kScrollBarRoom : 0));
  PtExtentWidget(Find("table_scroll"));  // its scrolled area follows the table
  ArrangeColumns();
}

// The window's size as it opened, before the operator sized it (a size the screen cannot show
// is made smaller as the window opens, and again once its frame is known: not the operator's).
PhDim_t gOpenedSize{};

// Rows of the table a window made as small as it goes still shows under the headings.
constexpr int kLeastRows = 3;

// The window cannot be made smaller than its row of boxes and buttons (Квитировать and Выход
// were cut off and could not be reached) nor than the table's headings with a few rows and
// the scroll bar; a table wider than that scrolls across.
void KeepLeastSize(PtWidget_t* window) {
  std::vector<PtWidget_t*> row;
  for (const char* name : {"Server", "Group", "Filter", "Ack", "bExit"})
    if (PtWidget_t* w = Find(name)) row.push_back(w);
  PhDim_t least{1, 1};
  PtWindowShownSize(window, row.data(), static_cast<int>(row.size()), &least);
  if (PtWidget_t* box = Find("os_container")) {
    PhPoint_t at{};
    if (const auto* p = static_cast<const PhPoint_t*>(PtGetData(box, Pt_ARG_POS, nullptr))) at = *p;
    // The rows as high as the list's font needs (a larger font, a taller row), below the
    // headings as high as they stand.
    const int table = at.y + 2 + ListTop() + DvlListHeightFor(Find("DvlList"), kLeastRows) + kScrollBarRoom;
    least.h = static_cast<unsigned short>(std::max<int>(least.h, table));
  }
  PtWindowLeastSize(window, &least);
}

void SetWidth(PtWidget_t* w, int width) {
  if (!w) return;
  PhDim_t d{};
  GetDim(w, &d);
  d.w = static_cast<unsigned short>(width > 0 ? width : 1);
  PtSetResource(w, Pt_ARG_DIM, &d, 0);
}
void SetDim(PtWidget_t* w, int width, int height) {
  if (!w) return;
  PhDim_t d{static_cast<unsigned short>(width > 0 ? width : 1),
            static_cast<unsigned short>(height > 0 ? height : 1)};
  PtSetResource(w, Pt_ARG_DIM, &d, 0);
}

// The Status widths the program itself gave or wrote without the operator: the built-in, the
// window's designed width (written back at the end when there was no settings file) and the
// width taken for a missing key. They cut the status texts; an operator's own width is kept.
bool IsStatusDefault(int width) {
  return width <= 0 || width == kBuiltInSettings.status || width == 90 || width == 100;
}

// The Status column's width showing a point's usual status text whole in the list's font.
int StatusFitWidth() {
  PtWidget_t* list = Find("DvlList");
  const char* font = list ? PtGetString(list, Pt_ARG_LIST_FONT) : nullptr;
  long inset =
      list ? PtGetLong(list, Dvl_ARG_ITEM_MARGIN) + PtGetLong(list, Dvl_ARG_TEXT_MARGIN) : 3;
  return DgStatusTextWidth(font && *font ? font : kTableFont) + 2 * int(inset);
}

// ---- callbacks ----
// The group box refilled from the server, showing what the table is built of: the group, or
// every group under a filter.
void GroupList() {
  PtWidget_t* group = Find("Group");
  DvlInitGroupList(group, GszServer);
  if (GnFilter == 0) return;
  char text[200];
  if (cp866_to_unc(GetMsg(30374, nullptr), text, sizeof text) < 0) text[0] = 0;
  PtSetResource(group, Pt_ARG_TEXT_STRING, text, 0);
}

int ServerSelect(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (!cb || info->reason_subtype != Pt_LIST_SELECTION_FINAL || !cb->item) return Pt_CONTINUE;
  // A name typed longer than a server name is no server's: cut, it would name another server,
  // whose points would be shown and controlled for it; one with a sign without a code would be
  // another name. Told; the server shown stays.
  std::string server;
  if (!DvlTypedServerName(gWindow, Find("Server"), cb->item, GszServer, gProgram, GszFont,
                          &server))
    return Pt_CONTINUE;
  // The server shown chosen again (to read it again, or the selector put back after a refusal
  // telling it once more): its lists and the table are read again on the group shown.
  const bool same = server == GszServer;
  std::snprintf(GszServer, sizeof GszServer, "%s", server.c_str());
  if (!same) FirstGroup();
  GroupList();
  NDispList(Find("DvlList"));
  return Pt_CONTINUE;
}

int GroupSelect(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (!cb || info->reason_subtype != Pt_LIST_SELECTION_FINAL || !cb->item) return Pt_CONTINUE;
  std::snprintf(GszGroup, sizeof GszGroup, "%s", Cp866(cb->item).c_str());
  // A group chosen under a filter of every group is the group the operator wants shown: the
  // table is of that group again, and the filter box says so.
  if (GnFilter != 0) {
    GnFilter = 0;
    if (PtWidget_t* filter = Find("Filter")) PtSetResource(filter, Pt_ARG_CBOX_SEL_ITEM, 1L, 0);
  }
  NDispList(Find("DvlList"));
  return Pt_CONTINUE;
}

int ApplyFilter(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (!cb || info->reason_subtype != Pt_LIST_SELECTION_FINAL || cb->item_pos < 1)
    return Pt_CONTINUE;
  GnFilter = cb->item_pos - 1;
  GroupList();
  PtWidget_t* list = Find("DvlList");
  NDispList(list);
  gBuiltBeforeRealize = true;
  PtRealizeWidget(list);
  gBuiltBeforeRealize = false;
  return Pt_CONTINUE;
}

int Acknowledge(PtWidget_t*, void*, PtCallbackInfo_t*) {
  int level = 0;
  DisableBitsRead how;
  UserDisableBitsHeld held;
  uint32_t bits = UserBits(&level, &how, &held);
  // No answer to the rights check: the server is lost, and nothing is sent (below).
  int status = level <= 0 && LastAccessResultAM() == 0 ? DB_RESULT_SEND_FAILED : 1;
  if (level > 0 && level < kLevelSuper && how != DisableBitsRead::Read) {
    RefuseUnread(held);
    return Pt_CONTINUE;
  }
  // Nobody logged in (any more) acknowledges nothing, as a user barred from it.
  if (status == 1 && (level <= 0 || (level < kLevelSuper && (bits & kDisableAck)))) {
    Refuse();
    return Pt_CONTINUE;
  }
  // Every alarm the server does not take stays unacknowledged (its row keeps showing it) and
  // is named to the operator with the server's reason.
  std::string left, reason;
  for (UpdmRecNode* n = GstSumm ? GstSumm->first : nullptr; n; n = n->next) {
    if (!(LeGetU32(n->head, RecHead::Flags) & RecordFlag::AlarmUnacknowledged)) continue;
    // With the server gone the rest are not tried: each would wait out its own failed send.
    if (status != DB_RESULT_SEND_FAILED && status != DB_RESULT_NOT_LOCATED) {
      // The acknowledgement goes by index: only while the index still holds the record the
      // row names. A record deleted since gives its index to the next one made, whose alarm
      // the operator has not seen.
      int at = DgRecordAtIndex(n);
      status = at == 1   ? HeaderBits(GszServer, UpdmNodeIndex(n), 1, 0)
               : at == 0 ? kNotAtIndex
                         : at;
    }
    if (status == 1) continue;
    if (reason.empty() && status == kNotAtIndex)
      reason = DvlMsgOr(kReasonNotAtIndex,
                        "запись удалена с сервера или её номер занят другой записью");
    else if (reason.empty())
      reason = DvlServerReason(status);
    if (left.size() < kLeftNamesMax) left += (left.empty() ? "" : ", ") + std::string(n->record);
    else if (left.compare(left.size() - 3, 3, "...") != 0) left += ", ...";
  }
  if (!left.empty()) {
    char text[sizeof PW_err_msg];
    const std::string format = DvlMsgOr(
        kAckRefused, "Сервер %s не принял квитирование: %s. Остались неквитированными: %s");
    QvFormatText(text, sizeof text, format.c_str(), GszServer, reason.c_str(), left.c_str());
    FaultLog(GszAppName, text);
    PtAskQuestion(gWindow, gProgram, Cp866ToUtf8(text).c_str(), GszFont, "&OK", nullptr, nullptr, 1);
  }
  return Pt_CONTINUE;
}

void StartAction(const char* tag, const char* group, const char* record, int type) {
  char path[512], args[16][128];
  int nargs = 0;
  if (!DgActionArgv(tag, GszServer, group, record, type, path, args, &nargs)) {
    FaultLog(GszAppName, (std::string("cannot start ") + tag).c_str());
    return;
  }
  char* argv[17];
  for (int i = 0; i < nargs; ++i) argv[i] = args[i];
  argv[nargs] = nullptr;
  // The point dialogs it opens stay over the table (the operator clicks its rows for the next).
  PtWindowOwnStarted(gWindow);
  const int spawned = proc_spawn(P_NOWAIT, path, argv, nullptr);
  PtWindowOwnStarted(nullptr);
  if (spawned < 0) {
    char line[700];
    std::snprintf(line, sizeof line, "cannot start %s", path);
    FaultLog(GszAppName, line);
  }
}

int ItemSelected(PtWidget_t* list, void*, PtCallbackInfo_t* info) {
  // Only a selection by the pointer opens the menu (the list selects at the button press).
  if (!GstSettings.menu || !info || !info->event ||
      !(info->event->type & (Ph_EV_BUT_PRESS | Ph_EV_BUT_RELEASE)))
    return Pt_CONTINUE;
  auto* cb = static_cast<DvlListCallback_t*>(info->cbdata);
  if (!cb) return Pt_CONTINUE;
  UpdmRecNode* n = FindSelectedItem(cb->item_pos - 1);
  if (!n) return Pt_CONTINUE;
  char* typeName = RecordTypeName(GszServer, n->recordType);

  if (!typeName) return Pt_CONTINUE;
  std::string type = typeName;
  std::free(typeName);
  // A type name that would name another dialog file gives no menu.
  if (type.empty() || type[0] == '.' || type.find('/') != std::string::npos) return Pt_CONTINUE;
  int level = 0;
  DisableBitsRead how;
  UserDisableBitsHeld held;
  std::string user;
  uint32_t bits = UserBits(&level, &how, &held, &user);
  if (how != DisableBitsRead::Read) {
    // Below 240 nothing of the menu is offered to a user nobody could check; the super-user's
    // menu has nothing greyed (every program it starts lets the super-user through).
    if (level < kLevelSuper) {
      RefuseUnread(held);
      return Pt_CONTINUE;
    }
    bits = 0;
  }
  if (level < kLevelSuper && (bits & kDisableMenu)) {
    Refuse();
    return Pt_CONTINUE;
  }
  // The bars of the user's own server, for the programs that read them there: those read
  // already when the table's server does not hold him.
  uint32_t own = bits;
  if (level > 0 && held.asked != _GszDefServer) {
    const UserDisableBitsHeld home = UserDisableBitsWhereHeldAM(user.c_str(), nullptr);
    // Unread, they bar those programs below 240 (each would refuse him), none for the super-user.
    own = home.how == DisableBitsRead::Read ? home.bits : level < kLevelSuper ? kDisableBitsUnread : 0;
  }
  char* text = DvlLoadDialog(type.c_str());
  if (!text) return Pt_CONTINUE;
  std::string barred(text);
  std::free(text);
  std::vector<char> buf(barred.size() * 3 + 1);
  std::memcpy(buf.data(), barred.c_str(), barred.size() + 1);
  DgBarEntries(buf.data(), static_cast<int>(buf.size()), bits, own);
  // The record's names are kept: the table may be rebuilt while the menu is up.
  std::string group = n->group, record = n->record;
  int recordType = n->recordType;
  // The menu in the menus' own font (the table's small font made its rows hard to read).
  const char* tag = DvlDialogMenu(list, gProgram, nullptr, buf.data());
  if (tag && *tag) StartAction(tag, group.c_str(), record.c_str(), recordType);
  return Pt_CONTINUE;
}

int TimerTick(PtWidget_t* w, void* d, PtCallbackInfo_t* i) {
  while (proc_reap(-1, nullptr, false) > 0) {
  }
  // A table left empty by a server not reached or a group not on it is built again once a
  // second, not at every tick (each build asks the server for its menus), until the server
  // answers with the records; the group box then shows the server's groups again. A server
  // whose subscription table is full is asked every ten seconds.
  static int failedTicks = 0;
  if (*DgTableFailure()) {
    if (++failedTicks < (DgSubscriptionsFull() ? kFullRetryTicks : kRetryTicks))
      return Pt_CONTINUE;
    failedTicks = 0;
    if (!GszGroup[0]) FirstGroup();
    NDispList(Find("DvlList"));
    if (!*DgTableFailure()) GroupList();
    return Pt_CONTINUE;
  }
  failedTicks = 0;
  return Update(w, d, i);
}

int CloseWin(PtWidget_t*, void*, PtCallbackInfo_t*) {
  close_win();
  PtExit(0);
}

int ExitButton(PtWidget_t*, void*, PtCallbackInfo_t*) {
  close_win();
  PtExit(0);
}

int WinResize(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  LayOutTable(window);
  PtRealizeWidget(Find("DvlList"));
  return Pt_CONTINUE;
}

int WindowOp(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* wm = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (wm && wm->event_f == Ph_WM_HELP) DovrelHelp("User Guide/datagrid.html");
  return Pt_CONTINUE;
}

// The table is built when its list is first realized; later realizes (a filter change, which
// rebuilds itself, a resize, a menu opened on it) keep it.
int ListRealized(PtWidget_t* list, void*, PtCallbackInfo_t*) {
  static PtWidget_t* built = nullptr;
  if (list != built && !gBuiltBeforeRealize) NDispList(list);
  built = list;
  return Pt_CONTINUE;
}

int GroupRealized(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  DvlInitGroupList(w, GszServer);
  return Pt_CONTINUE;
}

}  // namespace

int InitDataGrid(int argc, char** argv) {
  parse_TZ();
  const char* server = nullptr;
  const char* group = nullptr;
  long session = static_cast<long>(getppid());
  // A session beyond 16 bits, or no number at all: wrapped or taken as 0 it would be another
  // one. The first such -I as given refuses the start.
  std::string badSession;
  optind = 1;
  int c;
  while ((c = getopt(argc, argv, "D:G:I:")) != -1) {
    if (c == 'D') server = optarg;
    else if (c == 'G') group = optarg;
    else if (c == 'I') {
      char* end = nullptr;
      errno = 0;
      const long v = std::strtol(optarg, &end, 10);
      if (end == optarg || *end != '\0' || errno != 0 || v < 0 || v > 65535) {
        if (badSession.empty()) badSession = std::string("-I ") + optarg;
      } else {
        session = v;
      }
    }
  }
  DvlAppInit(gProgram);
  if (!badSession.empty()) {
    std::string text(badSession.size() + 512, '\0');
    QvFormatMsg(text.data(), static_cast<int>(text.size()), 27569, badSession.c_str());
    FaultLog(GszAppName ? GszAppName : gProgram, text.c_str());
    std::fprintf(stderr, "%s: %s\n", gProgram, ConsoleText(text.c_str()).c_str());
    return 0;
  }
  _GuSessionId = static_cast<uint16_t>(session);
  // A server or group name longer than its field would, cut, name another one (or none): the
  // start is refused with the name and its limit, in the fault log and on the console.
  const struct {
    const char* given;
    size_t size;
    int message;
  } names[] = {{server, sizeof GszServer, 28008}, {group, sizeof GszGroup, 30265}};
  for (const auto& n : names) {
    if (!n.given || std::strlen(n.given) < n.size) continue;
    std::string text(std::strlen(n.given) + 512, '\0');
    QvFormatMsg(text.data(), static_cast<int>(text.size()), n.message, n.given,
                std::to_string(n.size - 1).c_str());
    FaultLog(GszAppName ? GszAppName : gProgram, text.c_str());
    std::fprintf(stderr, "%s: %s\n", gProgram, ConsoleText(text.c_str()).c_str());
    return 0;
  }
  if (server && *server) std::snprintf(GszServer, sizeof GszServer, "%s", server);
  if (CurrentAccessLevelAM() == 0) {
    const char* text = GetMsg(kNoAccess, nullptr);
    FaultLog(GszAppName, text ? text : "");
    return 0;
  }
  if (group && *group) std::snprintf(GszGroup, sizeof GszGroup, "%s", group);
  else FirstGroup();
  if (GetSavedFont(GszFont, sizeof GszFont) != 0) std::snprintf(GszFont, sizeof GszFont, "TextFont09");
  get_config_file();
  uint8_t* rec = GstDbRec;
  if (rec && CSQuery(6, GszServer, "_SYSTEM_DATA", RecType::Logical, "User_color", nullptr,
                     nullptr, 500, rec) == 1) {
    RecordData data(rec, 500);
    BitColor_00 = data.Get<int32_t>(LogicalRec::StateColour(0));
    BitColor_01 = data.Get<int32_t>(LogicalRec::StateColour(1));
    BitColor_10 = data.Get<int32_t>(LogicalRec::StateColour(2));
    BitColor_11 = data.Get<int32_t>(LogicalRec::StateColour(3));
  }
  return 1;
}

int get_config_file() {
  GstSettings = kBuiltInSettings;
  PxCONFIG_CONTEXT* cx = PxConfigOpenCx(ConfigFile().c_str(), PxCONFIG_READ, 0);
  GnConfigOpened = cx != nullptr;
  if (!cx) return 0;
  DataGridSettings& s = GstSettings;
  const int defaults[DG_COLUMNS] = {70, 250, 50, 100, 100, 100};
  for (int c = 0; c < DG_COLUMNS; ++c)
    PxConfigReadIntCx(cx, "Columns", ColumnKeys[c], defaults[c], ColumnValue(s, c));
  PxConfigReadIntCx(cx, "Window", "MIN", 1, &s.min);
  PxConfigReadIntCx(cx, "Window", "RESIZE", 1, &s.resize);
  PxConfigReadIntCx(cx, "Window", "HELP", 1, &s.help);
  PxConfigReadIntCx(cx, "Window", "Width", 750, &s.width);
  PxConfigReadIntCx(cx, "Window", "Height", 460, &s.height);
  PxConfigReadIntCx(cx, "Window", "X", -1000, &s.x);
  PxConfigReadIntCx(cx, "Window", "Y", -1000, &s.y);
  PxConfigReadIntCx(cx, "Misc", "MENU", 1, &s.menu);
  PxConfigReadIntCx(cx, "Misc", "EXIT", 1, &s.exit);
  PxConfigCloseCx(cx);
  return 1;
}

int SaveDataGridSettings(const int widths[DG_COLUMNS], int width, int height) {
  DataGridSettings& s = GstSettings;
  bool same = width == s.width && height == s.height;
  for (int c = 0; c < DG_COLUMNS; ++c) same = same && widths[c] == *ColumnValue(s, c);
  if (same) return 0;
  std::string file = ConfigFile();
  bool readable = access(file.c_str(), R_OK) == 0;
  PxCONFIG_CONTEXT* cx =
      PxConfigOpenCx(file.c_str(), readable ? PxCONFIG_WRITE : PxCONFIG_CREATE, 0);
  if (!cx) {
    QvSetErrMsg(25002, file.c_str());
    QvConsoleMsg(gProgram);
    FaultLog(GszAppName ? GszAppName : gProgram, PW_err_msg);
    return -1;
  }
  if (!readable) {
    PxConfigWriteIntCx(cx, "Window", "MIN", PXCONFIG_FMT_INT_DECIMAL, 1);
    PxConfigWriteIntCx(cx, "Window", "RESIZE", PXCONFIG_FMT_INT_DECIMAL, 1);
    PxConfigWriteIntCx(cx, "Window", "HELP", PXCONFIG_FMT_INT_DECIMAL, 1);
    PxConfigWriteIntCx(cx, "Window", "X", PXCONFIG_FMT_INT_DECIMAL, -1000);
    PxConfigWriteIntCx(cx, "Window", "Y", PXCONFIG_FMT_INT_DECIMAL, -1000);
    PxConfigWriteIntCx(cx, "Misc", "MENU", PXCONFIG_FMT_INT_DECIMAL, 1);
    PxConfigWriteIntCx(cx, "Misc", "EXIT", PXCONFIG_FMT_INT_DECIMAL, 1);
  }
  const int order[DG_COLUMNS] = {0, 1, 2, 3, 5, 4};  // Name, Description, Value, Status, Units, Time
  for (int i = 0; i < DG_COLUMNS; ++i) {
    int c = order[i];
    PxConfigWriteIntCx(cx, "Columns", ColumnKeys[c], PXCONFIG_FMT_INT_DECIMAL, widths[c]);
  }
  PxConfigWriteIntCx(cx, "Window", "Width", PXCONFIG_FMT_INT_DECIMAL, width);
  PxConfigWriteIntCx(cx, "Window", "Height", PXCONFIG_FMT_INT_DECIMAL, height);
  if (PxConfigCloseCx(cx) != 0) {
    // The file stays as it was; the sizes are not taken as saved, and the failure is told.
    QvSetErrMsg(25002, file.c_str());
    QvConsoleMsg(gProgram);
    FaultLog(GszAppName ? GszAppName : gProgram, PW_err_msg);
    return -1;
  }
  for (int c = 0; c < DG_COLUMNS; ++c) *ColumnValue(s, c) = widths[c];
  s.width = width;
  s.height = height;
  return 1;
}

int close_win() {
  if (!gWindow) return 0;
  int widths[DG_COLUMNS];
  for (int c = 0; c < DG_COLUMNS; ++c) {
    PhDim_t d{};
    if (PtWidget_t* h = Find(HeaderNames[c])) GetDim(h, &d);
    widths[c] = d.w;
  }
  widths[1] = std::max(1, widths[1] - gDescriptionStretch);
  PhDim_t d{};
  GetDim(gWindow, &d);
  PhDim_t fitted{};
  if (PtWindowFittedSize(gWindow, &fitted) == 0 && d.w == fitted.w && d.h == fitted.h) d = gOpenedSize;
  // A window the operator did not size keeps the size the file gave, grown or not to what it
  // must show: closing it unchanged writes nothing.
  if (GnConfigOpened && d.w == gOpenedSize.w && d.h == gOpenedSize.h)
    return SaveDataGridSettings(widths, GstSettings.width, GstSettings.height);
  return SaveDataGridSettings(widths, d.w, d.h);
}

int SetupDataGrid(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  gWindow = window;
  float coeff = FontGetCoeff(GszFont);
  if (coeff > 1) {
    FontArrangeWindowF(window, GszFont, nullptr);
    char bold[40];
    FontMakeStrE(bold, GszFont, "b");
    PtSetResource(Find("DvlList"), Pt_ARG_LIST_FONT, bold, 0);
  } else {
    // The table is the window's main data: read at a glance, from a step away.
    PtSetResource(Find("DvlList"), Pt_ARG_LIST_FONT, kTableFont, 0);
  }
  DataGridSettings& s = GstSettings;
  // The Status column's width left at a default (never set by the operator) fits a point's
  // usual status text in the list's font.
  if (IsStatusDefault(s.status)) s.status = StatusFitWidth();
  if (!GnConfigOpened) {
    // The window as designed, wider by what the Status column grew: the columns after it stay
    // in the window.
    PhDim_t designed{};
    GetDim(Find("Status"), &designed);
    SetWidth(Find("Status"), s.status);
    const int grow = s.status - int(designed.w);
    if (designed.w > 0 && grow > 0)
      for (const char* name : {"", "MainMenu", "os_container", "DvlList", "div"}) {
        PtWidget_t* w = *name ? Find(name) : window;
        PhDim_t d{};
        GetDim(w, &d);
        if (w && d.w > 0) SetWidth(w, d.w + grow);
      }
  }
  if (GnConfigOpened) {
    if (!s.exit) {
      PtDestroyWidget(Find("bExit"));
    }
    if (s.x != -1000 || s.y != -1000) {
      PhPoint_t p{static_cast<short>(s.x == -1000 ? 0 : s.x),
                  static_cast<short>(s.y == -1000 ? 0 : s.y)};
      PtSetResource(window, Pt_ARG_POS, &p, 0);
    }
    PtSetResource(window, Pt_ARG_WINDOW_RENDER_FLAGS, s.min ? long(Ph_WM_RENDER_MIN) : 0L,
                  Ph_WM_RENDER_MIN);
    PtSetResource(window, Pt_ARG_WINDOW_RENDER_FLAGS, s.resize ? long(Ph_WM_RENDER_RESIZE) : 0L,
                  Ph_WM_RENDER_RESIZE);
    PtSetResource(window, Pt_ARG_WINDOW_RENDER_FLAGS, s.help ? long(Ph_WM_RENDER_HELP) : 0L,
                  Ph_WM_RENDER_HELP);
    SetDim(window, s.width, s.height);  // the menu and the table are laid out to it below
    for (int c = 0; c < DG_COLUMNS; ++c) SetWidth(Find(HeaderNames[c]), *ColumnValue(s, c));
  }
  TakeTopRow();
  KeepLeastSize(window);
  GetDim(window, &gOpenedSize);
  gDescriptionStretch = 0;
  LayOutTable(window);
  return Pt_CONTINUE;
}

PtWidget_t* DgOpenWindow() {
  PtCreateDvlListClass();
  ApAddClass("PtDvlList", &PtDvlList);
  PtWidget_t* window = ApCreateModule("DataGrid", nullptr, nullptr);
  if (!window) return nullptr;
  gWindow = window;
  DvlInitContainerText(window);
  // The headings and the rows scroll across together in a container of the box's size; the
  // rows scroll up and down in the list itself, which keeps the focus and the keys.
  if (PtWidget_t* box = Find("os_container")) {
    const PhPoint_t origin{0, 0};
    PtArg_t a[5];
    PtSetArg(&a[0], Pt_ARG_POS, &origin, 0);
    PtSetArg(&a[1], Pt_ARG_BORDER_WIDTH, 0, 0);
    PtSetArg(&a[2], Pt_ARG_SCROLLBAR_Y_DISPLAY, Pt_NEVER, 0);
    PtSetArg(&a[3], Pt_ARG_SCROLLBAR_X_DISPLAY, Pt_AS_REQUIRED, 0);
    PtSetArg(&a[4], Pt_ARG_FLAGS, Pt_FALSE, Pt_GETS_FOCUS);
    PtWidget_t* scroll = PtCreateWidget(PtScrollContainer, box, 5, a);
    ApSetName(scroll, "table_scroll");
    for (const char* name : {"div", "DvlList"})
      if (PtWidget_t* w = Find(name)) PtReParentWidget(w, scroll);
  }
  auto add = [&](const char* name, long reason, PtCallbackF_t f) {
    if (PtWidget_t* w = Find(name)) PtAddCallback(w, reason, f, nullptr);
  };
  add("Ack", Pt_CB_ACTIVATE, Acknowledge);
  add("bExit", Pt_CB_ACTIVATE, ExitButton);
  add("Server", Pt_CB_SELECTION, ServerSelect);
  // The group and the filter are chosen from their lists: a text typed over them was shown,
  // or taken as a group no server has, while the table showed another.
  for (const char* name : {"Group", "Filter"})
    if (PtWidget_t* box = Find(name)) PtSetResource(box, Pt_ARG_TEXT_FLAGS, 0L, Pt_EDITABLE);
  add("Group", Pt_CB_SELECTION, GroupSelect);
  add("Filter", Pt_CB_SELECTION, ApplyFilter);
  add("DvlList", Dvl_CB_LIST_SELECTION, ItemSelected);
  add("DvlList", Pt_CB_REALIZED, ListRealized);
  add("UpdateTimer", Pt_CB_TIMER_ACTIVATE, TimerTick);
  PtAddCallback(window, Pt_CB_WINDOW_CLOSING, CloseWin, nullptr);
  PtAddCallback(window, Pt_CB_RESIZE, WinResize, nullptr);
  PtAddCallback(window, Pt_CB_WINDOW, WindowOp, nullptr);
  PtSetResource(window, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_HELP, Ph_WM_HELP);
  DvlInitServerList(Find("Server"));
  GroupRealized(Find("Group"), nullptr, nullptr);
  DvlInitDialogList(Find("Filter"));
  SetupDataGrid(window, nullptr, nullptr);
  PtRealizeWidget(window);
  return window;
}

// ---- row actions ----

bool DgActionArgv(const char* tag, const char* server, const char* group, const char* record,
                  int type, char path[512], char args[16][128], int* nargs) {
  *nargs = 0;
  if (!tag) return false;
  // The tag's words and the eight of the record's options must fit the argument vector: a
  // longer command is refused whole rather than run cut short.
  constexpr int kWordsMax = 16 - 8;
  std::string words[kWordsMax];
  int n = 0;
  for (const char* p = tag; *p;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    if (n == kWordsMax) return false;
    const char* e = p;
    while (*e && *e != ' ' && *e != '\t') ++e;
    words[n++].assign(p, e);
    p = e;
  }
  if (n == 0 || words[0].find('/') != std::string::npos || words[0] == "." || words[0] == "..")
    return false;
  // Nor is a word, or the program's path, cut to its slot: the program would get another word.
  for (int i = 0; i < n; ++i)
    if (words[i].size() >= 128) return false;
  if (std::snprintf(path, 512, "%s/%s", RunPath(), words[0].c_str()) >= 512) return false;
  auto put = [&](const std::string& s) { std::snprintf(args[(*nargs)++], 128, "%s", s.c_str()); };
  put(words[0]);
  for (int i = 1; i < n; ++i) put(words[i]);
  put("-D");
  put(server ? server : "");
  put("-G");
  put(group ? group : "");
  put("-R");
  put(record ? record : "");
  put("-T");
  put(std::to_string(type));
  return true;
}

void DgBarEntries(char* text, int size, uint32_t tableBits, uint32_t ownBits) {
  // Each program is judged by the bars it reads itself. Those acting on the row's point,
  // Control and HandEntry among them, read them on the table's server where it holds the user,
  // else on his own; the recipes and the trends read his own server's.
  static const struct {
    const char* program;
    uint32_t bit;
    bool own;
  } kBars[] = {{"Control", 0x0001, false},    {"AlarmGate", 0x0002, false},
               {"AlarmNod", 0x0004, false},   {"DbForge", 0x0008, false},
               {"Lockout", 0x0080, false},    {"Dizuvovaz", 0x0100, false},
               {"RecipePanel", 0x0400, true}, {"CurveWatch", 0x2000, true},
               {"CurveSmith", 0x4000, true},  {"HandEntry", 0x0200, false}};
  std::string out;
  for (const char* p = text; *p; ++p) {
    out += *p;
    if (*p != '|') continue;
    for (const auto& b : kBars)
      if (((b.own ? ownBits : tableBits) & b.bit) &&
          std::strncmp(p + 1, b.program, std::strlen(b.program)) == 0) {
        out += "^~";
        break;
      }
  }
  if (static_cast<int>(out.size()) < size) std::memcpy(text, out.c_str(), out.size() + 1);
}
