// AlarmBoard's alarm list: the poll of the server's alarm queue, the merge of each alarm record
// into the list, its order and capacity, the build from the database, the filtered and
// coloured lines, the acknowledge button's colour and the acknowledgement of the lines shown.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "admin/AlarmBoard/alarmboard.h"
#include "client/DatabaseMsgHeader.h"
#include "client/RecordHeader.h"
#include "client/RequestType.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/iosmgr.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "client/updm.h"
#include "platform/gui/events.h"
#include "suite/dvlapp.h"
#include "suite/dvlsrvlist.h"
#include "toolkit/qvmsg.h"

AlarmList GstAlmList = {0, nullptr, nullptr};
int AlarmsToAck_g = 0;
AlarmFilter AlarmFilter_g = {"*", 0, 0, 0, 0, 0, 0};
DvlListItem ListItems_g[kAlarmListCapacity];
AlarmListNode* DisplayedAlarms_g[kAlarmListCapacity];
int DisplayedAlarmsCount_g = 0;
int FlBuild = 0, UpdateAlarmList_g = 0, NeedWakeUp_g = 0, NoDisplayAlarmMessages = 0;
int NewAlarm_g = 0;
AlEvFormat GstAlmFormat;
PtWidget_t* AlmListWidget_g = nullptr;
PtWidget_t* AckButton_g = nullptr;

namespace {

constexpr int kReplySize = 62000;
constexpr int kLevelSuper = 240;
constexpr int kLevelAcknowledge = 16;
constexpr uint32_t kDisableAck = 0x4;
constexpr int kTextNoAccess = 28030;
constexpr int kTextClose = 29010;
constexpr int kTextAckRefused = 29259;  // the server, the alarms left
constexpr int kTextAckHeldBack = 29260;     // the points whose other lines are unseen
constexpr int kTextAckHeldBackHow = 29261;  // how their acknowledgement goes
constexpr int kTextNoCode = 29580;      // a typed character without a CP866 code
constexpr int kTextTooLong = 29612;     // a typed text longer than its field (its length)
constexpr int kTextNoServer = 28192;    // no server answers to the name
constexpr int kTextAlarmsUnknown = 28973;  // the server, the reason
constexpr int kSelectAlarmFlags = 134;  // records with any of the flags 0x1, 0x2, 0x4
constexpr PgColor_t kAckRed = 0xFF0000, kAckGrey = 0xC0C0C0;

// The text of each line slot; a slot's cell points at it.
std::string LineText_g[kAlarmListCapacity];
long LastIndication_g = -1;  // the acknowledge button's colour last set, -1 none yet

// The server does not answer: its alarms are not known, and the list says so in its one line
// instead of standing empty, which reads as "no alarms". Set once at the loss, cleared at the
// first answer.
bool ServerLost_g = false;
std::string LostLine_g;
DvlListCell LostCell_g;
DvlListItem LostItem_g;

void ShowServerLost() {
  if (!AlmListWidget_g) return;
  char text[512];
  QvFormatText(text, sizeof text,
               DvlMsgOr(kTextAlarmsUnknown, "Тревоги сервера %s неизвестны: %s. Список "
                                            "заполнится при ответе сервера")
                   .c_str(),
               GszServerName, DvlServerReason(DB_RESULT_SEND_FAILED).c_str());
  LostLine_g = DvlUtf8(text);
  LostCell_g = DvlListCell{};
  LostCell_g.text = LostLine_g.c_str();
  LostCell_g.color = 0xFFFF00;  // a fault line, apart from every alarm colour
  LostCell_g.fill = -1;
  LostItem_g = DvlListItem{};
  LostItem_g.ncells = 1;
  LostItem_g.cells = &LostCell_g;
  PtSetResource(AlmListWidget_g, Dvl_ARG_LIST_ITEMS, &LostItem_g, 1);
}

bool Unacked(const AlarmEventRecord& r) { return (r.flags & AlarmBit::Unacknowledged) != 0; }
bool Active(const AlarmEventRecord& r) { return (r.flags & AlarmBit::Active) != 0; }

// Whether a listed alarm and an incoming record are the same alarm of the same server. A
// field bus is known by its number only within its I/O server: the buses of two I/O servers
// may bear the same number and are two alarms.
bool SameAlarm(const AlarmListNode& n, const char* server, const AlarmEventRecord& r) {
  if (std::strcmp(n.server, server ? server : "") != 0 || n.record.kind != r.kind ||
      n.record.index != r.index || n.record.recordType != r.recordType)
    return false;
  return r.kind != AlarmKind::IoServerEvent ||
         n.record.body.ioServer.ioServerId == r.body.ioServer.ioServerId;
}

// Whether two records of one point tell different alarms: another limit (or the range, a rate,
// a failed control) of a numeric point, another state of a logical or a multi-state one (each
// of their alarm states is an alarm of its own, reported as the point enters it). The same
// alarm again is the one alarm, moved to its new place.
bool TellsAnotherAlarm(const AlarmEventRecord& listed, const AlarmEventRecord& fresh) {
  constexpr uint32_t kWhich = AlarmBit::Critical | AlarmBit::Warning | AlarmBit::Rate1 |
                              AlarmBit::Rate2 | AlarmBit::InstrumentFailure |
                              RecordFlag::ControlFailed;
  if ((listed.flags ^ fresh.flags) & kWhich) return true;
  if (listed.kind != AlarmKind::RecordAlarm ||
      (listed.recordType != RecType::Logical && listed.recordType != RecType::MultiState))
    return false;
  uint8_t a = 0, b = 0;  // the state: the first byte of the value
  std::memcpy(&a, &listed.value, 1);
  std::memcpy(&b, &fresh.value, 1);
  return a != b;
}

// A database record is being merged (the build): a node made now is the database's.
bool Building_g = false;
// Some node may still be the database's stand-in (a build ran since the queue last came empty).
bool StandIns_g = false;
// Nodes of alarms followed by another of their point (most often none: the merge of a record
// then looks for none).
int Followed_g = 0;

// Kept lines the operator's acknowledgement took from this banner alone while their point stayed
// unacknowledged (another of its lines out of view). The server sends its whole alarm list again
// at each registration (a reconnection, another server chosen and back), oldest first: the
// point's alarms come again then, and the line would be kept again, red, beside the newer one.
// Remembered until their point is acknowledged after them; the oldest forgotten first beyond
// the list's capacity.
//
// Where a record stands against a line taken is told by the order the server's list brings
// them in, never by their times: an alarm's time is the field's clock, an acknowledgement's the
// acknowledging station's. From a registration on, a line awaits its record in the list sent
// again: the point's newer alarm coming while the line's own alarm (its time and value) stands
// unacknowledged on the list, as when the line was first kept. The point's acknowledgements
// before that are older than the line and do not end it; at that record the line goes as the
// operator took it, and the point's next acknowledgement ends it. A line whose record the
// server no longer holds awaits it until the list is read to its end (a read brings nothing).
struct TakenLine {
  AlarmListNode line;
  bool awaitsItsRecord;
};
std::vector<TakenLine> TakenKeptLines_g;

// The line taken that a listed line would be kept as again, still awaiting its record: the same
// alarm of the same point at the same time with the same value, the one record sent again.
TakenLine* TakenAgain(const AlarmListNode& n) {
  for (TakenLine& taken : TakenKeptLines_g)
    if (taken.awaitsItsRecord && SameAlarm(taken.line, n.server, n.record) &&
        taken.line.record.timeStamp == n.record.timeStamp &&
        taken.line.record.value == n.record.value &&
        !TellsAnotherAlarm(taken.line.record, n.record))
      return &taken;
  return nullptr;
}

// The point of a record is acknowledged: its taken lines that came before are over for good.
void ForgetTakenLines(const char* server, const AlarmEventRecord& r) {
  std::erase_if(TakenKeptLines_g, [&](const TakenLine& taken) {
    return !taken.awaitsItsRecord && SameAlarm(taken.line, server, r);
  });
}

// Whether a new node goes in front of an existing one.
bool GoesBefore(const AlarmEventRecord& fresh, const AlarmEventRecord& there) {
  if (GstAlmFormat.displayFlags & AlEvFlagA::SortByLevel) {
    if (fresh.level != there.level) return fresh.level > there.level;
  }
  if (GstAlmFormat.displayFlags2 & AlEvFlagB::OldestFirst)
    return !(there.timeStamp < fresh.timeStamp);  // not older
  return !(there.timeStamp > fresh.timeStamp);    // not newer
}

// Links a node in at its place in the list's order.
void LinkInOrder(AlarmListNode* node, AlarmList* list) {
  AlarmListNode* at = list->first;
  while (at && !GoesBefore(node->record, at->record)) at = at->next;
  node->next = at;
  node->prev = at ? at->prev : list->last;
  (node->prev ? node->prev->next : list->first) = node;
  (at ? at->prev : list->last) = node;
}

// The group menu's items, with the access level raised so that the server hides none.
std::vector<std::string> Groups(const char* server, bool* ok) {
  int saved = GuAccessLevel;
  GuAccessLevel = kLevelSuper;
  char* menu = GroupMenu(server, MENU_SELECT_ALL);
  GuAccessLevel = saved;
  std::vector<std::string> out;
  *ok = menu != nullptr;
  for (int i = 0, n = MenuItemCount(menu); i < n; ++i)
    if (const char* item = GetMenuItem(menu, i)) out.emplace_back(item);
  std::free(menu);
  return out;
}

PtWidget_t* Find(const char* name) {
  return MainWindow_g ? ApGetWidgetPtr(MainWindow_g, name) : nullptr;
}

bool ToggleSet(PtWidget_t* w) { return w && (PtWidgetFlags(w) & Pt_SET) != 0; }

// The current user's name as the level request left it (the user's record in the record
// buffer).
std::string CurrentUserName() {
  char name[kUserNameSize] = "";
  if (GstDbRec)
    std::snprintf(name, sizeof name, "%.*s", int(kUserNameSize - 1),
                  reinterpret_cast<const char*>(GstDbRec));
  return name;
}

// Whether the record an alarm names (group, type and name) is still the one at its index: 1
// it is, 0 it is not (deleted, or made again at another index), -1 the server did not answer.
int HeldAtIndex(const char* server, const AlarmEventRecord& r) {
  char group[sizeof r.body.alarm.group], record[sizeof r.body.alarm.record];
  std::snprintf(group, sizeof group, "%.*s", int(sizeof group - 1), r.body.alarm.group);
  std::snprintf(record, sizeof record, "%.*s", int(sizeof record - 1), r.body.alarm.record);
  uint16_t index = 0;
  int status = CSQuery(REQ_READ_RECORD, server, group, r.recordType, record, &index, nullptr, 0,
                       nullptr);
  if (status == DB_STATUS_DONE) return index == r.index ? 1 : 0;
  return status == 0 ? 0 : -1;
}

bool StillAtIndex(const char* server, const AlarmEventRecord& r) {
  return HeldAtIndex(server, r) == 1;
}

}  // namespace

uint32_t RecordSetChecked_g = 0;

namespace {

// A record deleted puts nothing into the alarm list: its alarm line would stand for good,
// never updated and never to be acknowledged. When records may have been added or deleted
// since the last look, the lines of records no longer at their index go. True when any went.
bool DropAlarmsOfDeletedRecords(const char* server) {
  bool any = false;
  for (AlarmListNode* n = GstAlmList.first; n && !any; n = n->next)
    any = n->record.kind == AlarmKind::RecordAlarm && std::strcmp(n->server, server) == 0;
  if (!any) return false;
  uint32_t generation = UpdmRecordSetGeneration(server);
  if (generation == 0 || generation == RecordSetChecked_g) return false;
  RecordSetChecked_g = generation;
  // Looked for as the build looks for them: no group hidden from the operator's level.
  int saved = GuAccessLevel;
  GuAccessLevel = kLevelSuper;
  bool dropped = false;
  for (AlarmListNode* n = GstAlmList.first; n;) {
    AlarmListNode* next = n->next;
    if (n->record.kind == AlarmKind::RecordAlarm && std::strcmp(n->server, server) == 0) {
      int held = HeldAtIndex(server, n->record);
      if (held == 0) {
        DeleteAlarmFromList(&n, &GstAlmList);
        dropped = true;
      } else if (held < 0) {
        RecordSetChecked_g = 0;  // not answered: looked at again at the next poll
      }
    }
    n = next;
  }
  GuAccessLevel = saved;
  return dropped;
}

}  // namespace

// ---- the list ----

void DeleteAlarmFromList(AlarmListNode** node, AlarmList* list) {
  AlarmListNode* n = node ? *node : nullptr;
  if (!n || !list) return;
  (n->prev ? n->prev->next : list->first) = n->next;
  (n->next ? n->next->prev : list->last) = n->prev;
  if (list->count) --list->count;
  if (Unacked(n->record)) --AlarmsToAck_g;
  if (n->followed) --Followed_g;
  // A line still on screen (the display blocked) no longer stands for an alarm in the list:
  // it acknowledges nothing.
  for (int i = 0; i < DisplayedAlarmsCount_g; ++i)
    if (DisplayedAlarms_g[i] == n) DisplayedAlarms_g[i] = nullptr;
  std::free(n);
  *node = nullptr;
}

int DeleteAllAlarmFromList(const char* server, AlarmList* list) {
  int removed = 0;
  for (AlarmListNode* n = list->first; n;) {
    AlarmListNode* next = n->next;
    if (std::strcmp(n->server, server ? server : "") == 0) {
      DeleteAlarmFromList(&n, list);
      ++removed;
    }
    n = next;
  }
  return removed;
}

int AddToAlarmList(const char* server, const AlarmEventRecord* record, AlarmList* list,
                   int capacity) {
  if (list->count >= uint32_t(capacity) && list->last) {
    AlarmListNode* last = list->last;
    DeleteAlarmFromList(&last, list);
  }
  auto* node = static_cast<AlarmListNode*>(std::calloc(1, sizeof(AlarmListNode)));
  if (!node) MemoryProblem();
  node->record = *record;
  std::snprintf(node->server, sizeof node->server, "%s", server ? server : "");
  node->reserved = 0;
  node->fromDatabase = Building_g;
  if (Building_g) StandIns_g = true;
  LinkInOrder(node, list);
  ++list->count;
  return 1;
}

void SortAlarmList(AlarmList* list) {
  std::vector<AlarmListNode*> nodes;
  for (AlarmListNode* n = list->first; n; n = n->next) nodes.push_back(n);
  list->first = list->last = nullptr;
  // Put back from the last: of alarms that sort alike, the one above stays above.
  for (auto n = nodes.rbegin(); n != nodes.rend(); ++n) LinkInOrder(*n, list);
}

int UpdateAlarmList(const char* server, const AlarmEventRecord* record, AlarmList* list,
                    int capacity) {
  if (!record || (record->kind == AlarmKind::RecordAlarm && record->index == 0)) return 0;
  bool active = Active(*record), unacked = Unacked(*record);
  if (!unacked && !TakenKeptLines_g.empty()) ForgetTakenLines(server, *record);
  // Lines of the point's alarms that were followed by another: the point acknowledged, they
  // are over (the server keeps one acknowledgement for the point, and sends it again at each
  // registration: a line that outlived it would come back unacknowledged at every start); the
  // same alarm come again, it moves to its new place as a new alarm; else they stay, in the
  // colour the point has now.
  if (Followed_g > 0)
    for (AlarmListNode* n = list->first; n;) {
      AlarmListNode* next = n->next;
      if (n->followed && SameAlarm(*n, server, *record)) {
        if (!unacked || (active && !TellsAnotherAlarm(n->record, *record)))
          DeleteAlarmFromList(&n, list);
        else
          n->record.colour = record->colour;
      }
      n = next;
    }
  bool settled = false;  // a node was updated or removed for good
  bool repeated = false;  // the alarm listed already, in the same state, sent again
  for (AlarmListNode* n = list->first; n; n = n->next) {
    if (!SameAlarm(*n, server, *record) || n->followed) continue;
    // A line made from the database stands in for the records of the queue's replay after the
    // build, which are older than its time; a record newer than it tells what came after it.
    if (n->fromDatabase && record->timeStamp > n->record.timeStamp) n->fromDatabase = false;
    if (active && unacked && Unacked(n->record) && !n->fromDatabase &&
        TellsAnotherAlarm(n->record, *record)) {
      if (TakenLine* taken = TakenAgain(*n)) {
        // The server's list sent again: the line the operator took once it was kept. It goes
        // as it went then; the point's next acknowledgement ends it.
        taken->awaitsItsRecord = false;
        DeleteAlarmFromList(&n, list);
        break;
      }
      // Another alarm of the point before this one was acknowledged: the line stays as the
      // alarm the operator has to see (its time, value, limit and limit bits), over now, in
      // the colour the point has now; the new alarm comes in beside it.
      n->record.flags &= ~AlarmBit::Active;
      n->record.colour = record->colour;
      n->followed = true;
      ++Followed_g;
    } else if (active && unacked) {
      repeated = Active(n->record) && Unacked(n->record) && n->record.flags == record->flags &&
                 n->record.alarmCode == record->alarmCode && n->record.level == record->level;
      DeleteAlarmFromList(&n, list);  // inserted anew below, at its place as a new alarm
    } else if (unacked) {
      // Returned before it was acknowledged: the line goes on telling the alarm the operator
      // has to see (its time, value, limit and limit bits), in the colour the point has now:
      // what happened, and that it is over. The entry of the return carries the normal value
      // and none of the alarm.
      if (!Unacked(n->record)) ++AlarmsToAck_g;
      n->record.flags = (n->record.flags & ~AlarmBit::Active) | AlarmBit::Unacknowledged;
      n->record.colour = record->colour;
      settled = true;
    } else if (active) {
      if (Unacked(n->record)) --AlarmsToAck_g;
      // The line shows the entry as the server sends it now (an operator's value with its
      // text, user and colour); it keeps its place in the list: the time and level it was
      // sorted by stay.
      double stamp = n->record.timeStamp;
      uint8_t level = n->record.level;
      n->record = *record;
      n->record.timeStamp = stamp;
      n->record.level = level;
      n->fromDatabase = false;
      settled = true;
    } else {
      DeleteAlarmFromList(&n, list);  // the alarm is over
      settled = true;
    }
    break;
  }
  if (settled || !(active || unacked)) return 0;
  int added = AddToAlarmList(server, record, list, capacity);
  if (added && unacked) ++AlarmsToAck_g;
  // Only a new alarm brings the window forward: a repeat, a change of an alarm's state or its
  // acknowledgement leave it where the operator put it.
  if (added && unacked && !repeated) NewAlarm_g = 1;
  return added;
}

// ---- the queue ----

void ProcessList(const char* server, const uint8_t* reply) {
  int headerSize = DbGetU16(reply, DBMSG_OFF_HEADER_SIZE);
  int count = DbGetI16(reply, 18);
  // Never past the reply buffer, whatever the header says.
  int room = (kReplySize - headerSize) / int(kAlarmEventRecordSize);
  if (headerSize < 0 || headerSize > kReplySize) return;
  if (count > room) count = room;
  for (int i = 0; i < count; ++i) {
    AlarmEventRecord r;
    DecodeAlarmEvent(reply + headerSize + size_t(i) * kAlarmEventRecordSize, r);
    UpdateAlarmList(server, &r, &GstAlmList, kAlarmListCapacity);
  }
}

int GetNewAlarms() {
  static std::vector<uint8_t> reply(kReplySize);
  ServerListEntry* entry = LocateServer(GszServerName);
  if (!entry || !GvpMessageBuffer) return ConnectToZarn(GszServerName);
  _SetHeader(REQ_ALARM_READ, getnid_TCP(), 20, 0);
  if (ZARN_MsgSend(entry, GvpMessageBuffer, reply.data(), 20, kReplySize) != 0 ||
      DbMsgStatus(reply.data()) == 0)
    return ConnectToZarn(GszServerName);
  int length = DbGetU16(reply.data(), DBMSG_OFF_DATA_LENGTH);
  if (length == 0 && StandIns_g) {
    // The queue's replay after a build is over: a line made from the database stands for its
    // alarm from now on, as one the queue brought.
    for (AlarmListNode* n = GstAlmList.first; n; n = n->next) n->fromDatabase = false;
    StandIns_g = false;
  }
  if (length == 0)
    for (TakenLine& taken : TakenKeptLines_g) taken.awaitsItsRecord = false;  // replay over
  if (length != 0) {
    NewAlarm_g = 0;
    ProcessList(GszServerName, reply.data());
    UpdateAlarmList_g = 1;
    ChangeGroupFilter("*");
    if (NewAlarm_g && ((GstAlmFormat.displayFlags & AlEvFlagA::AutoOpen) ||
                       (GstAlmFormat.displayFlags2 & AlEvFlagB::KeepToFront)))
      NeedWakeUp_g = 1;
  }
  return length;
}

void CheckServerForNewAlarms() {
  NeedWakeUp_g = 0;
  if (GetNewAlarms() < 0) {
    // Told once: the next polls find it lost still and leave the line as it is.
    if (ServerLost_g) return;
    ServerLost_g = true;
    DeleteAllAlarmFromList(GszServerName, &GstAlmList);
    DisplayedAlarmsCount_g = 0;  // the map no longer holds freed nodes
    DisplayQueue();
    SetAlarmIndication();
    FlBuild = 0;
    return;
  }
  if (ServerLost_g) {
    ServerLost_g = false;
    UpdateAlarmList_g = 1;  // the line of the loss goes even when the server lists no alarm
  }
  if (!FlBuild) BuildAlmListFromDatabase(GszServerName);
  if (DropAlarmsOfDeletedRecords(GszServerName)) UpdateAlarmList_g = 1;
  if (NeedWakeUp_g) ForceWindowOpen(MainWindow_g);
  if (UpdateAlarmList_g) {
    DisplayQueue();
    SetAlarmIndication();
    UpdateAlarmList_g = 0;
  }
}

int DoCheckAlarms(PtWidget_t* timer, void*, PtCallbackInfo_t*) {
  CheckServerForNewAlarms();
  if (timer) {
    PtSetResource(timer, Pt_ARG_TIMER_REPEAT, 500, 0);
    PtSetResource(timer, Pt_ARG_TIMER_INITIAL, 500, 0);
  }
  return Pt_CONTINUE;
}

// ---- the build from the database ----

void ProcessAlarm(const char* server, const uint8_t* data, const char* group,
                  const char* record, int type) {
  uint32_t flags = LeGetU32(data, RecHead::Flags);
  if (!(flags & (AlarmBit::Active | AlarmBit::Unacknowledged))) return;
  AlarmEventRecord r{};
  r.kind = AlarmKind::RecordAlarm;
  std::memcpy(reinterpret_cast<uint8_t*>(&r) + AlarmEventOffset::HeadCopy, data,
              AlarmEventOffset::HeadCopySize);
  auto& a = r.body.alarm;
  SetAlarmText(a.group, group);
  SetAlarmText(a.record, record);
  char description[CommonRec::DescriptionSize];
  std::snprintf(description, sizeof description, "%.*s", int(sizeof description - 1),
                reinterpret_cast<const char*>(data + CommonRec::Description));
  SetAlarmText(a.description, description);
  if (type == RecType::Numeric) {
    char units[NumericRec::UnitsSize];
    std::snprintf(units, sizeof units, "%.*s", int(sizeof units - 1),
                  reinterpret_cast<const char*>(data + NumericRec::Units));
    SetAlarmText(a.units, units);
    a.detail.numeric.precision = LeGetU16(data, NumericRec::Precision);
    double value = LeGetF64(data, RecHead::Value);
    double limit = 0;
    if (flags & AlarmBit::InstrumentFailure) {
      a.detail.numeric.second = value;
      double lo = LeGetF64(data, NumericRec::EuLow), hi = LeGetF64(data, NumericRec::EuHigh);
      double top = lo > hi ? lo : hi, bottom = lo > hi ? hi : lo;
      limit = value > top ? top : bottom;
    } else if (flags & RecordFlag::HighHigh) {
      limit = LeGetF64(data, NumericRec::HighHighLimit);
    } else if (flags & RecordFlag::High) {
      limit = LeGetF64(data, NumericRec::HighLimit);
    } else if (flags & RecordFlag::LowLow) {
      limit = LeGetF64(data, NumericRec::LowLowLimit);
    } else if (flags & RecordFlag::Low) {
      limit = LeGetF64(data, NumericRec::LowLimit);
    } else if (flags & AlarmBit::Rate1) {
      limit = LeGetF32(data, NumericRec::RiseLimit);
    } else if (flags & AlarmBit::Rate2) {
      limit = LeGetF32(data, NumericRec::FallLimit);
    }
    a.detail.numeric.limit = limit;
  } else if (type == RecType::Logical) {
    auto text = [&](uint8_t state, auto& field) {
      char t[LogicalRec::StateTextSize];
      std::snprintf(t, sizeof t, "%.*s", int(sizeof t - 1),
                    reinterpret_cast<const char*>(
                        data + LogicalRec::StateText(state & LogicalRec::MaxState)));
      SetAlarmText(field, t);
    };
    text(data[RecHead::State], a.units);
    text(data[RecHead::PreviousState], a.detail.previousState);
  }
  Building_g = true;
  UpdateAlarmList(server, &r, &GstAlmList, kAlarmListCapacity);
  Building_g = false;
}

void BuildAlmListFromDatabase(const char* server) {
  char name[kAlarmServerNameSize];
  std::snprintf(name, sizeof name, "%s", server ? server : "");
  StringTrim(name);
  bool ok = false;
  int saved = GuAccessLevel;
  GuAccessLevel = kLevelSuper;
  std::vector<uint8_t> data;
  for (const std::string& group : Groups(name, &ok)) {
    for (int type = RecType::Numeric; type <= RecType::Accumulator; ++type) {
      char* menu = RecordMenu(name, group.c_str(), type, kSelectAlarmFlags);
      int size = ZarnSizeof(type);
      if (size > 0) data.assign(size_t(size), 0);
      for (int i = 0, n = size > 0 ? MenuItemCount(menu) : 0; i < n; ++i) {
        const char* item = GetMenuItem(menu, i);
        if (!item) break;
        std::string record = item;
        if (CSQuery(REQ_READ_RECORD, name, group.c_str(), type, record.c_str(), nullptr, nullptr,
                    size, data.data()) == 1)
          ProcessAlarm(name, data.data(), group.c_str(), record.c_str(), type);
      }
      std::free(menu);
    }
  }
  GuAccessLevel = saved;
  FlBuild = 1;
  // Shown at the end of the poll: after a server's return its queue may bring nothing.
  UpdateAlarmList_g = 1;
}

// ---- the lines ----

int FilterAlarm(const AlarmListNode* node) {
  const AlarmFilter& f = AlarmFilter_g;
  const AlarmEventRecord& r = node->record;
  if (std::strcmp(f.group, "*") != 0 && std::strcmp(f.group, r.body.alarm.group) != 0) return 0;
  if (f.hideAcked && !Unacked(r)) return 0;
  if (f.hideCleared && !Active(r)) return 0;
  if (f.level != 0 && f.level != r.level) return 0;
  if (f.hideInstFail && (r.flags & AlarmBit::InstrumentFailure)) return 0;
  if (f.hideWarnings && (r.flags & AlarmBit::Warning)) return 0;
  if (f.hideCritical && (r.flags & AlarmBit::Critical)) return 0;
  return 1;
}

void AlarmLineColours(const AlarmEventRecord& r, int32_t* text, int32_t* fill) {
  // Readable whatever the colour: blue (0x0000FF), an operator value's, stood dark on the list.
  // The list makes a selected line's text read on its bar as it draws it.
  DvlLineColours(AlmListWidget_g, int32_t(r.colour), Unacked(r), text, fill);
}

void DisplayAlarmMessages(DvlListItem* items, int count) {
  if (!AlmListWidget_g || NoDisplayAlarmMessages) return;
  PtSetResource(AlmListWidget_g, Dvl_ARG_LIST_ITEMS, count ? items : nullptr, count);
}

void DisplayQueue() {
  // While the operator blocks the display the list widget keeps the lines it shows, and with
  // them their texts and the map to their nodes: the list reads the cells in place, and the
  // acknowledgement goes to the alarms on screen, not to ones that came since.
  if (NoDisplayAlarmMessages && AlmListWidget_g) return;
  if (ServerLost_g) {
    DisplayedAlarmsCount_g = 0;  // the line acknowledges nothing
    ShowServerLost();
    return;
  }
  if (GstAlmList.count == 0) {
    DisplayedAlarmsCount_g = 0;
    DisplayAlarmMessages(ListItems_g, 0);
    return;
  }
  int n = 0;
  for (AlarmListNode* node = GstAlmList.first; node && n < kAlarmListCapacity;
       node = node->next) {
    if (!FilterAlarm(node)) continue;
    DvlListItem& item = ListItems_g[n];
    if (!item.cells) {
      item.cells = static_cast<DvlListCell*>(std::calloc(1, sizeof(DvlListCell)));
      if (!item.cells) MemoryProblem();
      item.ncells = 1;
    }
    const char* line = ConstructAlmMsg(&node->record, node->server);
    LineText_g[n] = line ? line : "";
    DvlListCell& cell = item.cells[0];
    cell.text = LineText_g[n].c_str();
    AlarmLineColours(node->record, &cell.color, &cell.fill);
    // A filled line keeps its fill on the selection bar: its text is made for the fill.
    cell.flags = cell.fill != -1 ? Dvl_CELL_OWN_FILL : 0;
    DisplayedAlarms_g[n] = node;
    ++n;
  }
  DisplayedAlarmsCount_g = n;
  DisplayAlarmMessages(ListItems_g, n);
}

void SetAlarmIndication() {
  long colour = AlarmsToAck_g != 0 ? long(kAckRed) : long(kAckGrey);
  if (colour == LastIndication_g || !AckButton_g) return;
  PtSetResource(AckButton_g, Pt_ARG_FILL_COLOR, colour, 0);
  LastIndication_g = colour;
}

void ForceWindowOpen(PtWidget_t* window) {
  if (!window || !PtWidgetIsClass(window, PtWindow)) return;
  long state = PtGetLong(window, Pt_ARG_WINDOW_STATE);
  bool hidden = !(PtWidgetFlags(window) & Pt_REALIZED) || (state & Ph_WM_STATE_ISHIDDEN);
  if ((GstAlmFormat.displayFlags & AlEvFlagA::AutoOpen) && hidden) {
    PtSetResource(window, Pt_ARG_WINDOW_STATE, Ph_WM_STATE_ISNORMAL, Ph_WM_STATE_ISHIDDEN);
    if (!(PtWidgetFlags(window) & Pt_REALIZED)) PtRealizeWidget(window);
  } else if ((GstAlmFormat.displayFlags2 & AlEvFlagB::KeepToFront) && !hidden &&
             !(state & Ph_WM_STATE_ISFRONT)) {
    // Kept in view, not given the focus: a value being typed elsewhere, or a dialog that ends
    // when it loses the focus, must not lose it to a new alarm.
    PtWindowToFront(window);
  }
}

// ---- acknowledgement ----

namespace {

// Whether another line of the point of a line (its newer alarm, or an alarm kept beside it) is
// unacknowledged outside the lines being acknowledged (displayed lines first .. end): an alarm
// the operator has not seen, which the point's acknowledgement at the server would take with it.
// A kept line (over) that the operator's filter hides only as it is over is not waited for:
// with cleared lines hidden it would not come into view, and the newer alarm stayed red with no word why. A
// newer, active alarm the filter hides is still waited for: acknowledged with the point, it
// would be acknowledged unseen.
// Whether the filter hides a line only as it is over (cleared lines hidden): shown were it
// active.
bool HiddenOnlyAsOver(const AlarmListNode* n) {
  if (FilterAlarm(n)) return false;
  AlarmListNode active = *n;
  active.record.flags |= AlarmBit::Active;
  return FilterAlarm(&active) != 0;
}

bool PointLineUnseen(const AlarmListNode* line, int first, int end) {
  for (const AlarmListNode* n = GstAlmList.first; n; n = n->next) {
    if (n == line || !Unacked(n->record) || !SameAlarm(*n, line->server, line->record) ||
        (n->followed && HiddenOnlyAsOver(n)))
      continue;
    bool seen = false;
    for (int i = first; i < end && !seen; ++i) seen = DisplayedAlarms_g[i] == n;
    if (!seen) return true;
  }
  return false;
}

}  // namespace

namespace {

// The servers of the unacknowledged lines in view, the server shown when there are none: those
// whose rights an acknowledgement of the lines in view needs.
std::vector<std::string> ServersInView() {
  std::vector<std::string> servers;
  if (AlmListWidget_g) {
    const long top = PtGetLong(AlmListWidget_g, Pt_ARG_TOP_ITEM_POS);
    const long visible = PtGetLong(AlmListWidget_g, Pt_ARG_VISIBLE_COUNT);
    for (long i = top - 1; top > 0 && i < top - 1 + visible && i < DisplayedAlarmsCount_g; ++i) {
      const AlarmListNode* node = DisplayedAlarms_g[i];
      if (node && Unacked(node->record) &&
          std::find(servers.begin(), servers.end(), node->server) == servers.end())
        servers.emplace_back(node->server);
    }
  }
  if (servers.empty()) servers.emplace_back(GszServerName);
  return servers;
}

}  // namespace

void AckAlarms(int first, int count) {
  if (first < 0) first = 0;
  int end = first + count < DisplayedAlarmsCount_g ? first + count : DisplayedAlarmsCount_g;
  int refused = 0;
  std::string server;
  std::vector<std::string> heldBack;  // the points whose acknowledgement waits for lines unseen
  for (int i = first; i < end; ++i) {
    AlarmListNode* node = DisplayedAlarms_g[i];
    if (!node) continue;  // gone from the list since it was shown
    AlarmEventRecord& r = node->record;
    if (!Unacked(r)) continue;
    if ((Followed_g > 0) && r.kind == AlarmKind::RecordAlarm && PointLineUnseen(node, first, end)) {
      // Only the lines in view are acknowledged, and the server keeps one acknowledgement for
      // a point: while another of the point's alarms is out of view, its acknowledgement would
      // take that one unseen. A line kept for an alarm another followed goes from this
      // banner's list alone, and stays gone when the server sends it again; the point's newer
      // line stays unacknowledged (red) until it is acknowledged with the point's other lines
      // in view. The operator is told why.
      char point[sizeof r.body.alarm.group + sizeof r.body.alarm.record + 2];
      std::snprintf(point, sizeof point, "%.*s.%.*s", int(sizeof r.body.alarm.group - 1),
                    r.body.alarm.group, int(sizeof r.body.alarm.record - 1), r.body.alarm.record);
      if (std::find(heldBack.begin(), heldBack.end(), point) == heldBack.end())
        heldBack.push_back(point);
      if (node->followed) {
        if (TakenKeptLines_g.size() >= size_t(kAlarmListCapacity))
          TakenKeptLines_g.erase(TakenKeptLines_g.begin());
        TakenKeptLines_g.push_back(TakenLine{*node, false});
        DeleteAlarmFromList(&node, &GstAlmList);
      }
      continue;
    }
    if (r.kind == AlarmKind::RecordAlarm && r.index != 0) {
      // The acknowledgement goes by index: only while the index is still the named record's.
      // A record deleted since gives its index to the next one made, whose alarm the operator
      // has not seen. The list follows the server's next record. A line kept for an alarm
      // that another of its point followed, with the newer line in view too (or acknowledged),
      // acknowledges the point as any of its lines does.
      if (!StillAtIndex(node->server, r) || HeaderBits(node->server, r.index, 1, 0) != 1)
        ++refused, server = node->server;
      else if (node->followed)
        DeleteAlarmFromList(&node, &GstAlmList);  // over, and acknowledged now
    } else if (r.kind == AlarmKind::IoServerEvent) {
      if (FBSAckError(node->server, r.body.ioServer.ioServerId, r.index) != 1)
        ++refused, server = node->server;
    } else {
      r.flags &= ~AlarmBit::Unacknowledged;
      --AlarmsToAck_g;
    }
  }
  if (refused == 0 && heldBack.empty()) return;
  // Lines that stay unacknowledged, in red: the operator is told why, in one box for the click.
  std::string told;
  if (!heldBack.empty()) {
    std::string points;
    for (const std::string& point : heldBack) points += (points.empty() ? "" : ", ") + point;
    char text[1024];
    QvFormatText(text, sizeof text,
                 DvlMsgOr(kTextAckHeldBack,
                          "Не квитированы точки %s: видны не все их неквитированные строки "
                          "(часть за краем списка или скрыта фильтром)")
                     .c_str(),
                 points.c_str());
    told = std::string(text) + "\n" +
           DvlMsgOr(kTextAckHeldBackHow, "Квитирование точки снимает все её тревоги: покажите "
                                         "её строки вместе и квитируйте снова");
  }
  if (refused != 0) {
    // Alarms the server did not take: a fault, logged too.
    char number[16];
    std::snprintf(number, sizeof number, "%d", refused);
    const char* format = GetMsg(kTextAckRefused, nullptr);
    std::string text = format ? format : "";
    for (const char* value : {server.c_str(), static_cast<const char*>(number)}) {
      size_t at = text.find("%s");  // a message text is never a format
      if (at != std::string::npos) text.replace(at, 2, value);
    }
    FaultLog(GszAppName, text.c_str());
    told += (told.empty() ? "" : "\n") + text;
  }
  PtAskQuestion(MainWindow_g, "AlarmBoard", Cp866ToUtf8(told.c_str()).c_str(),
                GszFont[0] ? GszFont : nullptr, "&OK", nullptr, nullptr, 1);
}

int UserAckAlarm(PtWidget_t*, void*, PtCallbackInfo_t*) {
  // Nobody logged in, a level below the acknowledging one or the user's bar: told, nothing
  // acknowledged. The bar is that of each server whose alarms are in view, read now where the
  // user is held: that server, else his own.
  bool low = CurrentAccessLevelAM() < kLevelAcknowledge;
  bool barred = false;
  if (!low && GuAccessLevel < kLevelSuper) {
    const std::string user = CurrentUserName();
    for (const std::string& server : ServersInView()) {
      const UserDisableBitsHeld held = UserDisableBitsWhereHeldAM(user.c_str(), server.c_str());
      if (held.how != DisableBitsRead::Read) {
        DvlRefuseRightsUnread(nullptr, "AlarmBoard", GszUserName, held.asked.c_str(), held.how,
                              GszFont, held.notHeld.empty() ? nullptr : held.notHeld.c_str());
        return Pt_CONTINUE;
      }
      if (held.bits & kDisableAck) barred = true;
    }
  }
  if (low || barred) {
    const char* text = GetMsg(kTextNoAccess, nullptr);
    FaultLog(GszAppName, text ? text : "");
    DvlDispMsgByNum(kTextNoAccess, "AlarmBoard", kTextClose, 0, 0, GszFont);
    return Pt_CONTINUE;
  }
  if (AlmListWidget_g) {
    long top = PtGetLong(AlmListWidget_g, Pt_ARG_TOP_ITEM_POS);
    long visible = PtGetLong(AlmListWidget_g, Pt_ARG_VISIBLE_COUNT);
    if (top > 0) AckAlarms(int(top - 1), int(visible));
  }
  DisplayQueue();
  return Pt_CONTINUE;
}

// ---- the filter controls ----

int GetAvailableGroups(const char* server, char*** groups) {
  bool ok = false;
  std::vector<std::string> names = Groups(server, &ok);
  *groups = nullptr;
  if (!ok) return -1;
  auto** out = static_cast<char**>(std::calloc(names.size() + 1, sizeof(char*)));
  if (!out) return -1;
  out[0] = strdup("*");
  for (size_t i = 0; i < names.size(); ++i) out[i + 1] = strdup(names[i].c_str());
  for (size_t i = 0; i <= names.size(); ++i)
    if (!out[i]) {
      for (size_t j = 0; j <= names.size(); ++j) std::free(out[j]);
      std::free(out);
      return -1;
    }
  *groups = out;
  return int(names.size() + 1);
}

void ChangeGroupList(const char* server) {
  PtWidget_t* selector = Find("CbxGroup");
  if (!selector) return;
  char** groups = nullptr;
  int count = GetAvailableGroups(server, &groups);
  if (count < 0) return;
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back(Cp866ToUtf8(groups[i]));
  std::vector<const char*> items;
  for (const std::string& t : texts) items.push_back(t.c_str());
  PtListDeleteAllItems(selector);
  PtListAddItems(selector, items.data(), count, 0);
  PtSetResource(selector, Pt_ARG_TEXT_STRING, "*", 0);
  // The selector says every group: so does the filter, or a group chosen before (of another
  // server) would keep hiding the other groups' alarms behind a "*".
  std::snprintf(AlarmFilter_g.group, sizeof AlarmFilter_g.group, "*");
  PtSetResource(selector, Pt_ARG_VISIBLE_COUNT, count < DVL_LIST_MAX_VISIBLE ? count
                                                                             : DVL_LIST_MAX_VISIBLE, 0);
  for (int i = 0; i < count; ++i) std::free(groups[i]);
  std::free(groups);
}

void ChangeGroupFilter(const char* name) {
  PtWidget_t* selector = Find("CbxGroup");
  if (!selector || !name) return;
  int pos = PtListItemPos(selector, Cp866ToUtf8(name).c_str());
  if (pos <= 0) return;
  PtSetResource(selector, Pt_ARG_CBOX_SEL_ITEM, pos, 0);
  std::snprintf(AlarmFilter_g.group, sizeof AlarmFilter_g.group, "%s", name);
}

int GroupChanged(PtWidget_t* selector, void*, PtCallbackInfo_t* info) {
  if (!info || info->reason_subtype != Pt_LIST_SELECTION_FINAL) return Pt_CONTINUE;
  auto* cb = static_cast<PtListCallback_t*>(info->cbdata);
  const char* typed = cb && cb->item ? cb->item : PtGetString(selector, Pt_ARG_TEXT_STRING);
  // A typed name with a sign without a code would filter by other letters, one too long by the
  // name it is cut to (another group's): told, and the selector shows the filter in force again
  // before the box takes the focus (it reports its text as chosen then).
  std::string text;
  const TypedTextResult taken = TypedTextToCp866(typed, sizeof AlarmFilter_g.group, &text);
  if (taken != kTypedTextTaken) {
    PtSetResource(selector, Pt_ARG_TEXT_STRING, Cp866ToUtf8(AlarmFilter_g.group).c_str(), 0);
    char message[512];
    if (taken == kTypedTextNoCode)
      QvFormatMsg(message, sizeof message, kTextNoCode);
    else
      QvFormatMsg(message, sizeof message, kTextTooLong,
                  std::to_string(sizeof AlarmFilter_g.group - 1).c_str());
    PtAskQuestion(MainWindow_g, "AlarmBoard", Cp866ToUtf8(message).c_str(),
                  GszFont[0] ? GszFont : nullptr, "&OK", nullptr, nullptr, 1);
    return Pt_CONTINUE;
  }
  std::snprintf(AlarmFilter_g.group, sizeof AlarmFilter_g.group, "%s", text.c_str());
  StringTrim(AlarmFilter_g.group);
  DisplayQueue();
  return Pt_CONTINUE;
}

int ServerChanged(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  if (!info || info->reason_subtype != Pt_LIST_SELECTION_FINAL) return Pt_CONTINUE;
  auto* cb = static_cast<PtListCallback_t*>(info->cbdata);
  if (!cb || !cb->item) return Pt_CONTINUE;
  // A name typed longer than a server name, or with a sign without a code, is no server's:
  // told, and the server shown stays (taken for the server to attach to, it ended the program
  // as a wrong SRVRNAME does).
  std::string server;
  if (!DvlTypedServerName(MainWindow_g, Find("CbxServer"), cb->item, GszServerName,
                          "AlarmBoard", GszFont[0] ? GszFont : nullptr, &server))
    return Pt_CONTINUE;
  if (server == GszServerName) return Pt_CONTINUE;
  // A name no server answers to is refused before anything goes: taken, the lines of the
  // server in force went and the board fell back to SRVRNAME's server under the name typed.
  // The selector shows the server in force before the box takes its focus (it reports its text
  // as chosen then).
  if (GetPrimeServerPID(server.c_str()) <= 0) {
    const std::string typed = cb->item;
    if (PtWidget_t* selector = Find("CbxServer"))
      PtSetResource(selector, Pt_ARG_TEXT_STRING, Cp866ToUtf8(GszServerName).c_str(), 0);
    char message[512];
    QvFormatMsg(message, sizeof message, kTextNoServer);
    const std::string told = Cp866ToUtf8(message) + ": " + typed;
    PtAskQuestion(MainWindow_g, "AlarmBoard", told.c_str(), GszFont[0] ? GszFont : nullptr,
                  "&OK", nullptr, nullptr, 1);
    return Pt_CONTINUE;
  }
  // The list is the chosen server's: the lines of the one left would stand on it never
  // updated, and be acknowledged nowhere, so they go (the map of the lines shown with them).
  for (AlarmListNode* n = GstAlmList.first; n;) {
    AlarmListNode* next = n->next;
    if (server != n->server) DeleteAlarmFromList(&n, &GstAlmList);
    n = next;
  }
  DisplayedAlarmsCount_g = 0;
  // The server chosen sends the alarms it lists for subscribers; those it held before (raised
  // before its last start, or beyond its list) are in its database: read as at start.
  ServerLost_g = ConnectToZarn(server.c_str()) != 0;
  if (!ServerLost_g) BuildAlmListFromDatabase(GszServerName);
  else FlBuild = 0;  // built when the server can be reached
  ChangeGroupList(GszServerName);
  DisplayQueue();
  SetAlarmIndication();
  return Pt_CONTINUE;
}

namespace {
int Switch(PtWidget_t* toggle, uint8_t* value) {
  *value = ToggleSet(toggle) ? 1 : 0;
  DisplayQueue();
  return Pt_CONTINUE;
}
}  // namespace

int SeeAckedChanged(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  return Switch(w, &AlarmFilter_g.hideAcked);
}
int SeeClearedChanged(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  return Switch(w, &AlarmFilter_g.hideCleared);
}
int SeeInstFailChanged(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  return Switch(w, &AlarmFilter_g.hideInstFail);
}
int SeeUrgentChanged(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  return Switch(w, &AlarmFilter_g.hideWarnings);
}
int SeeCriticalChanged(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  return Switch(w, &AlarmFilter_g.hideCritical);
}
int SeeEvLevelChanged(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  long level = PtGetLong(w, Pt_ARG_NUMERIC_VALUE);
  AlarmFilter_g.level = uint8_t(level < 0 ? 0 : level > 99 ? 99 : level);
  DisplayQueue();
  return Pt_CONTINUE;
}
int BlockDisplayAlarm(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  int held = NoDisplayAlarmMessages;
  NoDisplayAlarmMessages = ToggleSet(w) ? 1 : 0;
  // Released, the list shows the alarms as they stand: one that came while it was held would
  // else stay off the screen, and one that ended stay on it, until the server next sends.
  if (held && !NoDisplayAlarmMessages) DisplayQueue();
  return Pt_CONTINUE;
}

void AwaitTakenLinesAgain() {
  for (TakenLine& taken : TakenKeptLines_g) taken.awaitsItsRecord = true;
}

void AlarmListReset() {
  while (GstAlmList.first) {
    AlarmListNode* n = GstAlmList.first;
    DeleteAlarmFromList(&n, &GstAlmList);
  }
  AlarmsToAck_g = 0;
  AlarmFilter_g = AlarmFilter{"*", 0, 0, 0, 0, 0, 0};
  DisplayedAlarmsCount_g = 0;
  FlBuild = UpdateAlarmList_g = NeedWakeUp_g = NoDisplayAlarmMessages = NewAlarm_g = 0;
  LastIndication_g = -1;
  RecordSetChecked_g = 0;
  Followed_g = 0;
  TakenKeptLines_g.clear();
  StandIns_g = Building_g = false;
  ServerLost_g = false;
  AlmListWidget_g = AckButton_g = nullptr;
}
