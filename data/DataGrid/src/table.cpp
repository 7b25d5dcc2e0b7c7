// The live record table: choosing, subscribing and formatting the records, and the refresh.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/RecordHeader.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/timestamp.h"
#include "client/transport.h"
#include "data/DataGrid/datagrid.h"
#include "platform/gui/draw.h"
#include "suite/dvlapp.h"
#include "toolkit/qvmsg.h"

int GnFilter = 0;
TableSummary* GstSumm = nullptr;
DvlListItem* GspItemList = nullptr;
int GnItems = 0;
int32_t BitColor_00 = 0x000000, BitColor_01 = 0xFF0000, BitColor_10 = 0x0000FF,
        BitColor_11 = 0xA80000;
char GszStatus[56];

namespace {

constexpr int kValueSize = 44;      // UTF-8 of a 21-character value text
// A text record's value is shown whole: all the characters the record holds, each taking up
// to three bytes in UTF-8 ("№").
constexpr size_t kTextValueChars = TextRec::ValueSize - 1;
constexpr int kTextValueSize = int(3 * kTextValueChars + 1);
constexpr int kCellsAllocated = 7;
constexpr size_t kRecordReadSize = 600;  // every type's record fits

PtWidget_t* gList = nullptr;  // the list last given items

// Why the last build could not read the records it was to show (CP866, "" when it could):
// the table then shows this in place of its rows, and the refresh builds it again.
std::string gFailure;
std::string gFailureRow;   // its text in the table (UTF-8)
std::string gFailureTold;  // the failure last written to the fault log
bool gSubscriptionsFull = false;  // the last build's subscription found the server's table full
constexpr int kSubscriptionsFull = -17;
constexpr int kMsgNotShown = 28964;     // server, reason
constexpr int kReasonNoGroup = 28965;   // group
constexpr int kReasonNoRecord = 28196;

// The failure said once in the fault log, not at each build again while it lasts.
void SetFailure(std::string reason) {
  gFailure.clear();
  gFailureRow.clear();
  if (reason.empty()) {
    gFailureTold.clear();
    return;
  }
  char text[512];
  QvFormatText(text, sizeof text,
               DvlMsgOr(kMsgNotShown, "Записи сервера %s не показаны: %s. Таблица заполнится "
                                      "после их чтения")
                   .c_str(),
               GszServer, reason.c_str());
  gFailure = text;
  gFailureRow = Cp866ToUtf8(text);
  if (gFailure != gFailureTold) FaultLog(GszAppName, text);
  gFailureTold = gFailure;
}

// Whether the menu lists the item.
bool MenuHolds(const char* menu, const char* item) {
  const int n = MenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    const char* m = GetMenuItem(menu, i);
    if (m && std::strcmp(m, item) == 0) return true;
  }
  return false;
}

// A text whose UTF-8 is longer than the buffer keeps the whole characters that fit (Russian
// letters take two bytes, some signs three); an empty cell would hide all of it.
void ToUtf8(const char* cp866, char* out, int size) {
  if (size <= 0 || cp866_to_unc(cp866 ? cp866 : "", out, size) >= 0) return;
  const std::string utf8 = Cp866ToUtf8(cp866);
  const size_t n = Utf8CutLength(utf8, static_cast<size_t>(size - 1));
  std::memcpy(out, utf8.data(), n);
  out[n] = 0;
}

RecordHeader Head(const UpdmRecNode* n) {
  RecordHeader h;
  std::memcpy(&h, n->head, sizeof h);
  return h;
}

// The list shows nothing: done before the rows its items point into are freed.
void EmptyWidget() {
  if (gList && PtWidgetIsAlive(gList)) PtSetResource(gList, Dvl_ARG_LIST_ITEMS, nullptr, 0);
}

// ---- status markers ----
struct Marker {
  char text[32];       // CP866, with its ";"
  const char* builtin;
  int message;
};
Marker gMarkers[] = {
    {"", "I;", 30360},   {"", "O;", 30361},    {"", "CI;", 30376},    {"", "SB;", 30375},
    {"", "-A;", 30362},
    {"", "UAk;", 30363}, {"", "Ack;", 30364},  {"", "UAk Clr;", 30365}, {"", "HH;", 30366},
    {"", "HI;", 30367},  {"", "LL;", 30368},   {"", "LO;", 30369},    {"", "RU;", 30371},
    {"", "RD;", 30372},  {"", "Instr;", 30370},
};
bool gMarkersRead = false;

void ReadMarkers() {
  for (Marker& m : gMarkers) {
    std::snprintf(m.text, sizeof m.text, "%s", m.builtin);
    const char* msg = GetMsg(m.message, nullptr);
    if (!msg || !*msg || std::strncmp(msg, "M.E. ", 5) == 0 || std::strncmp(msg, "MNI:", 4) == 0)
      continue;
    std::snprintf(m.text, sizeof m.text, "%.10s;", msg);
  }
  gMarkersRead = true;
}

// ---- choosing the records ----
struct FilterRule {
  int firstType, lastType, selector;
};
FilterRule RuleOf(int filter) {
  switch (filter) {
    case 0: return {1, 6, MENU_SELECT_ALL};
    case 1: case 2: case 3: case 4: return {filter, filter, MENU_SELECT_ALL};
    case 5: return {6, 6, MENU_SELECT_ALL};
    case 6: return {1, 6, 130};
    case 7: return {1, 6, 129};
    case 8: return {1, 6, 133};
    case 9: return {1, 6, 134};
    default: return {1, 6, MENU_SELECT_ALL};
  }
}

void FreeRow(UpdmRecNode* n);

// The head flags a flag filter's selector stands for (any of them); 0 for every record.
uint32_t FlagsOfSelector(int selector) {
  switch (selector) {
    case 130: return RecordFlag::AlarmsDisabled;
    case 129: return RecordFlag::Overwritten;
    case 133: return RecordFlag::ControlsInhibited;
    case 134:
      return RecordFlag::EventToReport | RecordFlag::AlarmActive | RecordFlag::AlarmUnacknowledged;
    default: return 0;
  }
}

// A failed menu is no empty one: taken as one, the table would lack a group's or a type's
// rows and look complete. The server answers the records menu of a type its group holds no
// item of with status 0 and no data: that one is empty (the table's user has a level, to which
// the server gives every menu).
bool RecordMenuFailed() {
  return LastMenuFailed() && LastMenuStatus() != 0;
}

// Adds the records of one type of one group; false when one cannot be added, or when their
// menu failed (failure then says why).
bool AddGroupType(const char* group, int type, int selector, std::string& failure) {
  char* menu = RecordMenu(GszServer, group, type, selector);
  if (!menu) {
    if (!RecordMenuFailed()) return true;
    failure = DvlServerReason(LastMenuStatus());
    return false;
  }
  // The server lists for a selector the records of the I/O server with that number as well:
  // a record of I/O server 129 came with the overwritten ones. Its head, read as it is added,
  // tells whether it is one of the filter's.
  const uint32_t wanted = FlagsOfSelector(selector);
  int n = MenuItemCount(menu);
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) {
    char name[81];
    const char* item = GetMenuItem(menu, i);
    if (!item || !*item) continue;
    std::snprintf(name, sizeof name, "%s", item);
    UpdmRecNode* node = AddPoint(GszServer, group, type, name);
    ok = node != nullptr;
    if (node && wanted && !(LeGetU32(node->head, RecHead::Flags) & wanted)) {
      if (node->userData && GstSumm) GstSumm->nRecords--;
      FreeRow(node);
      // The list is not subscribed while it is built: the last record of it is freed without
      // the unsubscribe its removal would send (one more request for each such record of a
      // filter that has found none yet).
      if (UpdmGetFirst(GszServer) == node && UpdmGetLast(GszServer) == node)
        UpdmFreeRecList(GszServer);
      else
        UpdmDelRecFromList(GszServer, node);
    }
  }
  std::free(menu);
  return ok;
}

void FreeRow(UpdmRecNode* n) {
  auto* row = static_cast<PointRow*>(n->userData);
  if (!row) return;
  std::free(row->value);
  std::free(row->cells);
  std::free(row);
  n->userData = nullptr;
}

void ClearSummary() {
  if (!GstSumm) GstSumm = static_cast<TableSummary*>(std::calloc(1, sizeof(TableSummary)));
  else std::memset(GstSumm, 0, sizeof *GstSumm);
}

// Heading rows own their cell arrays (no name text); record rows' cells belong to their rows.
void FreeHeadingCells(DvlListItem* items, int n) {
  for (int i = 0; i < n; ++i)
    if (items[i].cells && items[i].cells[0].text == nullptr) std::free(items[i].cells);
}

void SetCell(DvlListCell& c, const char* text, int32_t colour, int32_t fill) {
  c.text = text;
  c.color = colour;
  c.fill = fill;
}

// The record's copy of its head says invalid (its update read failed).
void MarkInvalid(UpdmRecNode* n) {
  uint32_t flags = LeGetU32(n->head, RecHead::Flags) | RecordFlag::ValueInvalid;
  std::memcpy(n->head + RecHead::Flags, &flags, 4);
}

// The value's text colour as the record gives it, made legible on the list's white and on its
// selection bar: a colour of less than 4.5:1 contrast against either (pure green is 1.4:1 on
// white) is darkened, keeping its hue, until it reaches that. An unset colour (all 32 bits, as
// a record made without one holds) is black.
int32_t LegibleOnWhite(uint32_t colour) {
  if (colour == 0xFFFFFFFFu) return 0;
  // Each colour is worked out once: the layer keeps what it found.
  return int32_t(PgLegibleOn(colour & 0xFFFFFF, 0xFFFFFF, DG_SELECTION_FILL));
}

int32_t TimeColour(const RecordHeader& h) {
  switch (h.qualityWord & 0xC0) {
    case 0x40: return BitColor_01;
    case 0x80: return BitColor_10;
    case 0xC0: return BitColor_11;
    default: return BitColor_00;
  }
}

// Row texts of a record row (cells, status, value, time).
void FormatRow(UpdmRecNode* n, bool refresh) {
  auto* row = static_cast<PointRow*>(n->userData);
  DgMakeValue(n, refresh);
  if (char* s = MakeStatusString(n)) ToUtf8(s, row->status, sizeof row->status);
  DgMakeTime(n);
}

int CreateList(PtWidget_t* list, bool mayRebuild) {
  gList = list;
  if (list) PtSetResource(list, Pt_ARG_SELECTION_FILL_COLOR, DG_SELECTION_FILL, 0);
  int got = UpdmGetData(GszServer);
  int records = GstSumm ? GstSumm->nRecords : 0, headings = GstSumm ? GstSumm->nHeadings : 0;
  EmptyWidget();
  if (GspItemList) FreeHeadingCells(GspItemList, GnItems);
  std::free(GspItemList);
  GspItemList = nullptr;
  GnItems = 0;
  auto* items = static_cast<DvlListItem*>(
      std::calloc(static_cast<size_t>(records + headings + 1), sizeof(DvlListItem)));
  if (!items) return 2;
  int used = 0, heading = 0;
  const UpdmRecNode* prev = nullptr;
  for (UpdmRecNode* n = GstSumm ? GstSumm->first : nullptr; n; n = n->next) {
    auto* row = static_cast<PointRow*>(n->userData);
    if (!row) continue;  // no row data: no row
    bool newHeading = GnFilter == 0 ? (!prev || prev->recordType != n->recordType)
                                    : (!prev || std::strcmp(prev->group, n->group) != 0);
    if (newHeading && heading < headings && used < records + headings) {
      char text[200];
      if (GnFilter == 0) ToUtf8(GetMsg(28200 + n->recordType, nullptr), text, sizeof text);
      else ToUtf8(n->group, text, sizeof text);
      char*& slot = GstSumm->headings[heading++];
      std::free(slot);
      slot = strdup(text);
      auto* cells = static_cast<DvlListCell*>(std::calloc(kCellsAllocated, sizeof(DvlListCell)));
      if (!cells || !slot) {
        std::free(cells);
        FreeHeadingCells(items, used);
        std::free(items);
        return 2;
      }
      for (int c = 0; c < DG_COLUMNS; ++c) SetCell(cells[c], nullptr, 0, -1);
      cells[1].text = slot;
      cells[1].color = DG_HEADING_COLOUR;
      items[used].ncells = DG_COLUMNS;
      items[used].cells = cells;
      ++used;
    }
    prev = n;
    // A record whose update read failed is shown invalid, as a refresh shows it.
    if (n->updateFlag == UPDM_INVALID) MarkInvalid(n);
    n->updateFlag = UPDM_SEEN;
    row->row = used;
    std::free(row->cells);
    row->cells = static_cast<DvlListCell*>(std::calloc(kCellsAllocated, sizeof(DvlListCell)));
    if (!row->cells) {
      FreeHeadingCells(items, used);
      std::free(items);
      return 2;
    }
    DvlListCell* c = row->cells;
    SetCell(c[0], row->name, 0, -1);
    SetCell(c[1], row->description, 0, -1);
    SetCell(c[2], row->value, 0, -1);
    SetCell(c[3], row->status, 0, -1);
    SetCell(c[4], row->time, 0, -1);
    SetCell(c[5], row->units, 0, -1);
    FormatRow(n, false);
    items[used].ncells = DG_COLUMNS;
    items[used].cells = c;
    ++used;
  }
  if (used == 0 && !gFailure.empty()) {
    // Empty for a failure, not for a selection without records: the row says why.
    auto* cells = static_cast<DvlListCell*>(std::calloc(kCellsAllocated, sizeof(DvlListCell)));
    if (!cells) {
      std::free(items);
      return 2;
    }
    for (int c = 0; c < DG_COLUMNS; ++c) SetCell(cells[c], nullptr, 0, -1);
    SetCell(cells[1], gFailureRow.c_str(), DG_FAILURE_COLOUR, -1);
    items[used].ncells = DG_COLUMNS;
    items[used].cells = cells;
    ++used;
  }
  GspItemList = items;
  GnItems = used;
  if (got == -2 && mayRebuild) {
    // The update read failed to send: build the record list again, then its rows.
    BuildPointList();
    return CreateList(list, false);
  }
  if (list) PtSetResource(list, Dvl_ARG_LIST_ITEMS, items, used);
  return 0;
}

}  // namespace

void DgResetMarkers() { gMarkersRead = false; }

UpdmRecNode* AddPoint(const char* server, const char* group, int recordType, const char* record) {
  if (!record) return nullptr;
  UpdmRecNode* n = UpdmAddRecToList(server, group, recordType, record);
  if (!n) return nullptr;
  FreeRow(n);
  auto* row = static_cast<PointRow*>(std::calloc(1, sizeof(PointRow)));
  n->updateFlag = UPDM_CHANGED;
  if (!row) return n;  // watched without row data: no row
  row->value = static_cast<char*>(
      std::calloc(recordType == RecType::Text ? kTextValueSize : kValueSize, 1));
  if (!row->value) {
    std::free(row);
    return n;
  }
  n->userData = row;
  RecordData rec(GstDbRec, kRecordReadSize);
  char text[400];
  ToUtf8(record, row->name, sizeof row->name);
  rec.GetText(CommonRec::Description, CommonRec::DescriptionSize, text, sizeof text);
  ToUtf8(text, row->description, sizeof row->description);
  switch (recordType) {
    case RecType::Numeric:
      rec.GetText(NumericRec::Units, NumericRec::UnitsSize, text, sizeof text);
      ToUtf8(text, row->units, sizeof row->units);
      row->decimals = rec.Get<int16_t>(NumericRec::Precision);
      break;
    case RecType::Logical:
      for (int i = 0; i < 8; ++i) {
        rec.GetText(LogicalRec::StateText(i), LogicalRec::StateTextSize, text, sizeof text);
        ToUtf8(text, row->stateText[i], sizeof row->stateText[i]);
        row->stateColour[i] = rec.Get<int32_t>(LogicalRec::StateColour(i));
      }
      break;
    case RecType::Accumulator:
      rec.GetText(NumericRec::Units, NumericRec::UnitsSize, text, sizeof text);
      ToUtf8(text, row->units, sizeof row->units);
      break;
    case RecType::MultiState: {
      uint16_t base = LeGetU16(n->head, MultiStateRec::Base);
      if (base == 0) break;
      for (int i = 0; i < 8; ++i) {
        int attribute = 0;
        const char* msg = GetMsg(base + i, &attribute);
        std::snprintf(text, 21, "%s", msg ? msg : "");
        ToUtf8(text, row->stateText[i], sizeof row->stateText[i]);
        row->stateColour[i] = attribute;
      }
      break;
    }
    default: break;
  }
  if (GstSumm) GstSumm->nRecords++;
  return n;
}

void FreeAppData(const char* server) {
  EmptyWidget();
  if (GspItemList) FreeHeadingCells(GspItemList, GnItems);
  std::free(GspItemList);
  GspItemList = nullptr;
  GnItems = 0;
  for (UpdmRecNode* n = UpdmGetFirst(server); n; n = n->next) FreeRow(n);
  if (GstSumm) {
    if (GstSumm->headings)
      for (int i = 0; i <= GstSumm->nHeadings; ++i) std::free(GstSumm->headings[i]);
    std::free(GstSumm->headings);
    std::free(GstSumm->groupMenu);
    GstSumm->headings = nullptr;
    GstSumm->groupMenu = nullptr;
  }
}

int BuildPointList() {
  const char* old = GstSumm && GstSumm->server[0] ? GstSumm->server : GszServer;
  char oldServer[13];
  std::snprintf(oldServer, sizeof oldServer, "%s", old);
  UpdmUnregisterList(oldServer);
  FreeAppData(oldServer);
  UpdmFreeRecList(oldServer);
  ClearSummary();
  if (!GstSumm) return 0;
  std::snprintf(GstSumm->server, sizeof GstSumm->server, "%s", GszServer);
  GstSumm->groupMenu = GroupMenu(GszServer, MENU_SELECT_ALL);
  // A server not reached, a menu it did not give or a group it does not hold gives no rows,
  // but is no table without records: said, and built again at the refresh until the records
  // are read.
  std::string failure;
  if (!GstSumm->groupMenu && LastMenuFailed()) failure = DvlServerReason(LastMenuStatus());
  // The records are found by their names after this: their indexes hold them in this
  // generation of the server's record set.
  const std::uint32_t generation = UpdmRecordSetGeneration(GszServer);
  FilterRule rule = RuleOf(GnFilter);
  if (!failure.empty()) {
    // told above
  } else if (generation == 0) {
    failure = DvlServerReason(DB_RESULT_SEND_FAILED);
  } else if (GnFilter == 0 && !MenuHolds(GstSumm->groupMenu, GszGroup)) {
    char text[200];
    QvFormatText(text, sizeof text, DvlMsgOr(kReasonNoGroup, "группы %s нет на сервере").c_str(),
                 GszGroup);
    failure = text;
  }
  bool ok = failure.empty();
  if (ok && GnFilter == 0) {
    for (int t = rule.firstType; t <= rule.lastType && ok; ++t) {
      GstSumm->nHeadings++;
      ok = AddGroupType(GszGroup, t, rule.selector, failure);
    }
  } else if (ok) {
    int groups = MenuItemCount(GstSumm->groupMenu);
    for (int g = 0; g < groups && ok; ++g) {
      char group[81];
      const char* item = GetMenuItem(GstSumm->groupMenu, g);
      if (!item || !*item) continue;
      std::snprintf(group, sizeof group, "%s", item);
      GstSumm->nHeadings++;
      for (int t = rule.firstType; t <= rule.lastType && ok; ++t)
        ok = AddGroupType(group, t, rule.selector, failure);
    }
  }
  for (UpdmRecNode* n = UpdmGetFirst(GszServer); n; n = n->next) n->namesFound = generation;
  gSubscriptionsFull = false;
  if (ok && UpdmGetFirst(GszServer)) {
    const int status = UpdmRegisterList(GszServer);
    gSubscriptionsFull = status == kSubscriptionsFull;
    if (status != 255) {
      ok = false;
      failure = DvlServerReason(status);
    }
  }
  if (!ok && failure.empty())
    failure = UpdmRecordSetGeneration(GszServer) == 0
                  ? DvlServerReason(DB_RESULT_SEND_FAILED)
                  : DvlMsgOr(kReasonNoRecord, "Запись не найдена");
  SetFailure(failure);
  if (!ok) {
    FreeAppData(GszServer);
    UpdmFreeRecList(GszServer);
    char* menu = GstSumm->groupMenu;
    std::memset(GstSumm, 0, sizeof *GstSumm);
    GstSumm->groupMenu = menu;
    std::snprintf(GstSumm->server, sizeof GstSumm->server, "%s", GszServer);
  }
  GstSumm->headings =
      static_cast<char**>(std::calloc(static_cast<size_t>(GstSumm->nHeadings + 1), sizeof(char*)));
  if (!GstSumm->headings) GstSumm->nHeadings = 0;
  GstSumm->first = UpdmGetFirst(GszServer);
  return ok ? GstSumm->nRecords : 0;
}

int NCreateList(PtWidget_t* list) { return CreateList(list, true); }

const char* DgTableFailure() { return gFailure.c_str(); }

bool DgSubscriptionsFull() { return !gFailure.empty() && gSubscriptionsFull; }

void DgMakeValue(UpdmRecNode* n, bool refresh) {
  auto* row = static_cast<PointRow*>(n->userData);
  if (!row) return;
  RecordHeader h = Head(n);
  char text[320] = "";  // a text record's value whole (304) and every number text
  bool set = true;
  auto number = [&](double v, int decimals) {
    int w = v < 0 ? 11 : 12;
    if (std::fabs(v) > std::pow(10.0, w - decimals - 1))
      std::snprintf(text, sizeof text, "%-*g", 12, v);
    else
      std::snprintf(text, sizeof text, "%-12.*f", decimals, v);
  };
  switch (n->recordType) {
    case RecType::Numeric: number(h.value, row->decimals); break;
    case RecType::Logical:
    case RecType::MultiState:
      if (h.state[0] <= 7) std::snprintf(text, sizeof text, "%s", row->stateText[h.state[0]]);
      else std::snprintf(text, sizeof text, "????");
      set = false;  // state texts are UTF-8 already
      std::snprintf(row->value, kValueSize, "%s", text);
      break;
    case RecType::Text:
      if (UpdmReadRec(GszServer, n) == 1) {
        RecordData rec(GstDbRec, kRecordReadSize);
        rec.GetText(TextRec::Value, kTextValueChars, text, sizeof text);
        if (!text[0]) std::snprintf(text, sizeof text, "************");
        ToUtf8(text, row->value, kTextValueSize);
      }
      set = false;
      break;
    case RecType::Accumulator:
      if (UpdmReadRec(GszServer, n) == 1) {
        RecordData rec(GstDbRec, kRecordReadSize);
        number(rec.Get<double>(AccumulatorRec::Slot1), 0);
        ToUtf8(text, row->value, kValueSize);
      }
      set = false;
      break;
    default: text[0] = 0; break;
  }
  if (set) ToUtf8(text, row->value, kValueSize);
  if (!row->cells) return;
  DvlListCell& c = row->cells[2];
  // A record made without a colour holds all 32 bits: shown as black.
  int32_t colour = h.colour == 0xFFFFFFFFu ? 0 : static_cast<int32_t>(h.colour & 0xFFFFFF);
  if (h.flags & RecordFlag::AlarmUnacknowledged) {
    // The text is made for the fill, black or white whichever reads better on it (black on a
    // blue or navy fill could not be read); the fill stays on the selection bar too (white on
    // the pale bar could not be read).
    c.fill = colour;
    c.color = DvlTextOnFill(colour);
    c.flags |= Dvl_CELL_OWN_FILL;
  } else {
    c.fill = -1;
    c.color = LegibleOnWhite(h.colour);
    c.flags &= static_cast<unsigned short>(~Dvl_CELL_OWN_FILL);
  }
  // An invalid value is shown in white; where white does not read on what is behind it (the
  // list's white, a pale alarm colour) the cell is filled grey, and the fill stays on the
  // selection bar. A white fill keeps its own text, as before.
  if (refresh && (h.flags & RecordFlag::ValueInvalid) && c.fill != 0xFFFFFF) {
    if (c.fill < 0 || DvlContrast(0xFFFFFF, c.fill) < 4.5) {
      c.fill = DG_INVALID_FILL;
      c.flags |= Dvl_CELL_OWN_FILL;
    }
    c.color = 0xFFFFFF;
  }
}

void DgMakeTime(UpdmRecNode* n) {
  auto* row = static_cast<PointRow*>(n->userData);
  if (!row) return;
  RecordHeader h = Head(n);
  if (row->cells) row->cells[4].color = TimeColour(h);
  // A record never written has no time yet.
  if (h.timeStamp == 0) {
    row->time[0] = 0;
    return;
  }
  double whole = std::floor(h.timeStamp);
  // Rounded, as the stamp was made: most f64 stamps lie just below their millisecond.
  int ms = TimeStamp2MSec(h.timeStamp);
  int repeated = 0;
  struct tm* t = LocTime(static_cast<time_t>(whole), &repeated);
  if (!t) {
    row->time[0] = 0;
  } else {
    std::snprintf(row->time, sizeof row->time,
                  repeated ? "%02d.%02d.%04d* %02d:%02d:%02d.%03d"
                           : "%02d.%02d.%04d %02d:%02d:%02d.%03d",
                  t->tm_mday, t->tm_mon + 1, t->tm_year + 1900, t->tm_hour, t->tm_min,
                  t->tm_sec, ms);
  }
}

namespace {

constexpr int kMarkers = int(sizeof gMarkers / sizeof gMarkers[0]);
constexpr int kFirstAckMarker = 5, kFirstLimitMarker = 8;

// The shown markers joined into out (CP866, DG_STATUS_MAX characters), without the last ";".
void JoinMarkers(const bool shown[kMarkers], char* out) {
  size_t len = 0;
  out[0] = 0;
  for (int i = 0; i < kMarkers; ++i) {
    if (!shown[i]) continue;
    size_t m = std::strlen(gMarkers[i].text);
    if (len + m > DG_STATUS_MAX) continue;  // a marker that does not fit whole is left out
    std::memcpy(out + len, gMarkers[i].text, m + 1);
    len += m;
  }
  if (len > 0 && out[len - 1] == ';') out[len - 1] = 0;
}

}  // namespace

int DgStatusTextWidth(const char* font) {
  if (!gMarkersRead) ReadMarkers();
  // What a point shows in use: one marker before the acknowledgement's (a manual, inhibited,
  // invalid... point) or none, then one of UAk and Ack with one limit marker, or UAk Clr alone.
  // The widest of these in the font is the column's width: wide enough for those whole, and
  // narrow enough that the columns after it stay in the window. A point with several markers
  // before the acknowledgement's shows its text cut ("...") until the operator widens the column.
  int widest = 0;
  for (int before = -1; before < kFirstAckMarker; ++before)
    for (int ack = kFirstAckMarker; ack < kFirstLimitMarker; ++ack)
      for (int limit = kFirstLimitMarker - 1; limit < kMarkers; ++limit) {
        if (limit >= kFirstLimitMarker && ack == kFirstLimitMarker - 1) break;  // UAk Clr: no limit
        bool shown[kMarkers] = {};
        if (before >= 0) shown[before] = true;
        shown[ack] = true;
        if (limit >= kFirstLimitMarker) shown[limit] = true;
        char text[DG_STATUS_MAX + 1], utf8[4 * DG_STATUS_MAX + 1];
        JoinMarkers(shown, text);
        ToUtf8(text, utf8, sizeof utf8);
        PhRect_t e;
        PhPoint_t at{0, 0};
        if (PgExtentText(&e, &at, font, utf8, -1) && e.lr.x - e.ul.x + 1 > widest)
          widest = e.lr.x - e.ul.x + 1;
      }
  return widest;
}

char* MakeStatusString(UpdmRecNode* n) {
  if (!n || !n->userData) return nullptr;
  if (!gMarkersRead) ReadMarkers();
  RecordHeader h = Head(n);
  uint32_t f = h.flags;
  bool shown[kMarkers] = {};
  shown[0] = f & RecordFlag::ValueInvalid;
  shown[1] = f & RecordFlag::Overwritten;
  shown[2] = f & RecordFlag::ControlsInhibited;  // the operator sees a locked point
  shown[3] = h.qualityWord & 0x2000;
  shown[4] = f & RecordFlag::AlarmsDisabled;
  shown[5] = (f & 0x2) && (f & 0x4);
  shown[6] = (f & 0x2) && !(f & 0x4);
  shown[7] = (f & 0x4) && !(f & 0x2);
  if (n->recordType == RecType::Numeric && (f & 0x2)) {
    const uint32_t limits[7] = {0x01000000, 0x02000000, 0x08000000, 0x04000000,
                                0x10000000, 0x20000000, 0x40000000};
    for (int i = 0; i < 7; ++i)
      if (f & limits[i]) {
        shown[8 + i] = true;
        break;
      }
  }
  JoinMarkers(shown, GszStatus);
  return GszStatus;
}

int DgRecordAtIndex(const UpdmRecNode* n) {
  if (!n) return 0;
  std::uint16_t index = 0;
  int status = CSQuery(6, GszServer, n->group, n->recordType, n->record, &index, nullptr, 0,
                       nullptr);
  if (status == DB_RESULT_SEND_FAILED || status == DB_RESULT_NOT_LOCATED) return status;
  return status == DB_STATUS_DONE && index == UpdmNodeIndex(n) ? 1 : 0;
}

int UpdateList(PtWidget_t* list) {
  UpdmGetData(GszServer);
  // Asked once, after the changes were read: a record added or deleted before them shows in it.
  std::uint32_t generation = 0;
  bool asked = false;
  std::vector<UpdmRecNode*> doubted;
  for (UpdmRecNode* n = GstSumm ? GstSumm->first : nullptr; n; n = n->next) {
    if (n->updateFlag != UPDM_CHANGED) continue;
    if (!asked) {
      generation = UpdmRecordSetGeneration(GszServer);
      asked = true;
    }
    if (!UpdmNamesConfirmed(n, generation)) doubted.push_back(n);
  }
  // The changed rows whose index is in doubt are asked about together, in a few requests; a
  // row the answer does not confirm is looked up on its own below.
  if (generation != 0 && !doubted.empty()) {
    std::vector<int> holds(doubted.size());
    UpdmIndexesHoldNames(GszServer, doubted.data(), int(doubted.size()), holds.data());
    for (std::size_t i = 0; i < doubted.size(); ++i)
      if (holds[i] == 1) doubted[i]->namesFound = generation;
  }
  for (UpdmRecNode* n = GstSumm ? GstSumm->first : nullptr; n; n = n->next) {
    if (n->updateFlag == UPDM_SEEN) continue;
    if (n->updateFlag == UPDM_CHANGED && !UpdmNamesConfirmed(n, generation)) {
      // Changes come by index: only while the index still holds the record the row names are
      // they this row's. A record deleted since gives its index to the next one made, whose
      // values would show under this row's name; the table is built again from the names.
      // Asked once a row after records may have been added or deleted, not at every change.
      int at = DgRecordAtIndex(n);
      if (at == 0) {
        NDispList(list);
        return 0;
      }
      if (at < 0) n->updateFlag = UPDM_INVALID;  // the server is not reached
      else n->namesFound = generation;
    }
    if (n->updateFlag == UPDM_INVALID) MarkInvalid(n);
    n->updateFlag = UPDM_SEEN;
    auto* row = static_cast<PointRow*>(n->userData);
    if (!row) continue;
    DgMakeValue(n, true);
    char* s = MakeStatusString(n);
    ToUtf8(s ? s : "", row->status, sizeof row->status);
    DgMakeTime(n);
    if (list && row->cells) DvlListUpdatePos(list, row->row);
  }
  return 0;
}

int NDispList(PtWidget_t* list, void*, PtCallbackInfo_t*) {
  PtWidget_t* window = list ? PtGetWindow(list) : nullptr;
  DvlSetWaitCursor(window);
  gList = list;
  BuildPointList();
  NCreateList(list);
  DvlResetCursor(window);
  return Pt_CONTINUE;
}

int Update(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (GstDbRec && gList && PtWidgetIsAlive(gList)) UpdateList(gList);
  return Pt_CONTINUE;
}

UpdmRecNode* FindSelectedItem(int row) {
  for (UpdmRecNode* n = GstSumm ? GstSumm->first : nullptr; n; n = n->next) {
    auto* r = static_cast<PointRow*>(n->userData);
    if (r && r->row == row) return n;
  }
  return nullptr;
}
