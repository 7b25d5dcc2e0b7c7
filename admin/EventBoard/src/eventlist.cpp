// EventBoard's list engine: batches of events read from the server's event reader under the
// filters, their coloured lines handed to the list, reading on at the list's end and the
// refresh of today's list.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "admin/EventBoard/eventboard.h"
#include "client/alevformat.h"
#include "client/codepage.h"
#include "client/histread.h"
#include "client/paths.h"
#include "client/timestamp.h"
#include "platform/gui/events.h"
#include "suite/dvlapp.h"

char GszFileName[9] = "";
char SelectDay[9] = "";
char GszRecord[81] = "";
char GszGroupPattern[81] = "*", GszRecordPattern[81] = "*";
int GuRecType = 0;
char GszRecType[81] = "";
int GnEventType = 0, GnAlarmType = 0;
uint8_t GuAlmEventLevel = 0;
int GnHourS = 0, GnHour = 24;
int GbDirection = 0;
int GlStartPos = 0;
int EndEv = 0;
unsigned nTotalEventCount = 0;
EvListNode* GspEvList = nullptr;
EvListNode* GspEvLast = nullptr;
DvlListItem* GspEventList = nullptr;
char GszFontList[32] = "cour12";
PtWidget_t* EventListWidget_g = nullptr;
char GszEvServer[13] = "";

namespace {

struct FreeBlock {
  void operator()(EventReadRequest* r) const { std::free(r); }
};
using Block = std::unique_ptr<EventReadRequest, FreeBlock>;

// The filters a list was read under. A level, hour or type set in its control takes effect
// when the list is read anew: the events read on as the list is scrolled, and today's list
// read again for a new event, are those of the filters the list shows, not the ones set since
// and not applied.
struct InForce {
  int hourS, hour, eventType, alarmType, recType;
  uint8_t level;
};
InForce gInForce{0, 24, 0, 0, 0, 0};

InForce Current() {
  return InForce{GnHourS, GnHour, GnEventType, GnAlarmType, GuRecType, GuAlmEventLevel};
}

Block ReadUnder(const InForce& f, int direction, int position, int count) {
  return Block(EventExport(get_event_name_file(), GszEvServer, GszGroupPattern, GszRecordPattern,
                           f.eventType + f.alarmType * 65536, f.recType, f.level, f.hour,
                           direction, position, count));
}

// Where the reader goes on after the newest event of the list (the newest event's place in
// the file): an event of the same text in the same second is a new event all the same, and
// only its place tells it from the one listed.
bool gNewestKnown = false;
int32_t gNewestPlace = 0;

// The newest event under the filters, read alone; null when the read fails.
Block ReadNewest(const InForce& f) {
  Block newest = ReadUnder(f, 0, 0, 1);
  if (!newest || EventReadStatus(newest.get()) != 1) return nullptr;
  return newest;
}

void ShowCount(const char* text) {
  if (!EventListWidget_g) return;
  if (PtWidget_t* field = ApGetWidgetPtr(PtGetWindow(EventListWidget_g), "e_cnt_rec"))
    PtSetResource(field, Pt_ARG_TEXT_STRING, text, 0);
}

// A batch the reader did not give (the server not found, the send failed, the reader still
// busy, the day's file gone under the list) leaves the list short of the day's events: the
// list is kept as read, its count marked, and the next scroll or refresh reads the batch again.
// Only a day without an event file, found at the list's first read, has no events.
// A refresh that fails leaves today's list short of the events since: marked the same way,
// until a refresh finds the list's newest event still the newest.
constexpr int kTextListCut = 29367;
bool gCut = false, gStale = false;
int gCutStatus = 0;  // the status of the read that left the list short
// The operator is being told (a box): the timer and the scrolling read nothing meanwhile.
bool gTelling = false;

// The count, marked while the list is short of the day's events ("140+": at least these), and
// the operator told when the list has just become short; not again while it stays short.
void ShowCountAndTell(bool wasShort, PtWidget_t* window) {
  const bool isShort = gCut || gStale;
  char count[16];
  if (!isShort)
    std::snprintf(count, sizeof count, "%u", nTotalEventCount);
  else if (nTotalEventCount)
    std::snprintf(count, sizeof count, "%u+", nTotalEventCount);
  else
    std::snprintf(count, sizeof count, "?");
  ShowCount(count);
  if (!isShort || wasShort) return;
  gTelling = true;
  // The words stand even when the server that keeps the texts is the one lost.
  std::string text = DvlMsgOr(kTextListCut, "Список событий неполон: не все события удалось прочитать");
  if (const std::string reason = DvlDayFileReason(gCutStatus); gCut && !reason.empty())
    text += ": " + reason;
  text = Cp866ToUtf8(text.c_str());
  PtAskQuestion(window, "EventBoard", text.c_str(), nullptr, "&OK", nullptr, nullptr, 1);
  gTelling = false;
}

}  // namespace

int EventHour(double seconds) {
  // A time stamp that is no time (not a number, or beyond what the clock holds) counts as the
  // first hour shown: the event is listed where it was read and ends neither the list nor the
  // printout.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12) return GnHourS;
  std::time_t t = std::time_t(seconds);
  struct tm local{};
  if (!localtime_r(&t, &local)) return GnHourS;
  return local.tm_hour;
}

EventReadRequest* ReadDay(int hour, int direction, int position, int count, int alarmType) {
  return EventExport(get_event_name_file(), GszEvServer, GszGroupPattern, GszRecordPattern,
                     GnEventType + alarmType * 65536, GuRecType, GuAlmEventLevel, hour, direction,
                     position, count);
}

int EventCount(const EventReadRequest* batch) {
  if (!batch) return 0;
  return std::clamp(int(batch->returned), 0, EVREAD_MAX_EVENTS);
}

void TodayName(char out[9]) {
  char day[8];
  HistDataFileName(nullptr, day, sizeof day);  // YYMMDD
  std::snprintf(out, 9, "%.2s.%.2s.%.2s", day + 4, day + 2, day);
}

const char* get_event_name_file() {
  static char name[7];
  std::snprintf(name, sizeof name, "%.2s%.2s%.2s", GszFileName + 6, GszFileName + 3, GszFileName);
  return name;
}

void EventLineColours(const AlarmEventRecord& e, int32_t* text, int32_t* fill) {
  constexpr uint32_t kActiveUnacked = 0x2 | 0x4;
  // Readable whatever the colour: an operator value's blue (0x0000FF) stood dark on the list.
  // The list makes a selected line's text read on its bar as it draws it.
  DvlLineColours(EventListWidget_g, int32_t(e.colour), (e.flags & kActiveUnacked) == kActiveUnacked,
                 text, fill);
}

void FreeEvList() {
  for (EvListNode* n = GspEvList; n;) {
    EvListNode* next = n->next;
    std::free(n->text);
    std::free(n);
    n = next;
  }
  GspEvList = GspEvLast = nullptr;
}

void init_event_var() {
  nTotalEventCount = 0;
  GlStartPos = 0;
  EndEv = 0;
  gCut = gStale = false;
  gNewestKnown = false;
  // The list reads the cells in place: it lets them go before they are freed.
  if (EventListWidget_g) PtSetResource(EventListWidget_g, Dvl_ARG_LIST_ITEMS, nullptr, 0);
  FreeEvList();
  std::free(GspEventList);
  GspEventList = nullptr;
  ShowCount("");
}

int BuildEventList(int refresh) {
  if (gTelling) return -1;
  Block newest;
  if (refresh && GspEvList) {
    PtWidget_t* window = EventListWidget_g ? PtGetWindow(EventListWidget_g) : nullptr;
    const bool wasShort = gCut || gStale;
    newest = ReadNewest(gInForce);
    if (!newest) {  // the list stays
      gStale = true;
      ShowCountAndTell(wasShort, window);
      return -1;
    }
    if (EventCount(newest.get()) > 0) {
      const char* line = ConstructAlmMsg(EventReadRecord(newest.get(), 0), GszEvServer);
      if (line && GspEvList->text && std::strcmp(line, GspEvList->text) == 0 &&
          gNewestKnown && newest->position == gNewestPlace) {
        gStale = false;
        if (wasShort) ShowCountAndTell(wasShort, window);
        return -1;
      }
    }
    init_event_var();
  } else if (!GspEvList) {
    // A list read anew takes the filters shown; today's list read again keeps its own.
    if (!refresh) gInForce = Current();
    newest = ReadNewest(gInForce);  // a list read from its newest event: note where that lies
  }
  if (newest && EventCount(newest.get()) > 0) {
    gNewestKnown = true;
    gNewestPlace = newest->position;
  }
  PtWidget_t* window = EventListWidget_g ? PtGetWindow(EventListWidget_g) : nullptr;
  if (window) DvlSetWaitCursor(window);
  bool wasEmpty = GspEvList == nullptr;
  const InForce& f = gInForce;
  EvListNode* firstNew = nullptr;
  unsigned added = 0;
  Block batch = ReadUnder(f, GbDirection, GlStartPos, kEventBatch);
  const int status = batch ? EventReadStatus(batch.get()) : 0;
  const bool wasShort = gCut || gStale;
  if (status == -1 && wasEmpty && GlStartPos == 0) {
    EndEv = 1;  // no event file for the day
    gCut = false;
  } else if (status != 1) {
    gCut = true;
    gCutStatus = status;
  } else {
    gCut = false;
    int n = EventCount(batch.get());
    for (int i = 0; i < n; ++i) {
      AlarmEventRecord* e = EventReadRecord(batch.get(), i);
      if (EventHour(e->timeStamp) < f.hourS || nTotalEventCount + added >= kEventListMax) {
        EndEv = 1;
        break;
      }
      auto* node = static_cast<EvListNode*>(std::calloc(1, sizeof(EvListNode)));
      const char* line = ConstructAlmMsg(e, GszEvServer);
      if (!node || !(node->text = strdup(line ? line : ""))) MemoryProblem();
      node->ncells = 1;
      node->cell.text = node->text;
      EventLineColours(*e, &node->cell.color, &node->cell.fill);
      // A filled line keeps its fill on the selection bar: its text is made for the fill.
      if (node->cell.fill != -1) node->cell.flags = Dvl_CELL_OWN_FILL;
      (GspEvLast ? GspEvLast->next : GspEvList) = node;
      GspEvLast = node;
      if (!firstNew) firstNew = node;
      ++added;
    }
    GlStartPos = batch->position;
    if (GlStartPos <= 0 || n < kEventBatch) EndEv = 1;
  }
  nTotalEventCount += added;
  if (nTotalEventCount >= kEventListMax) EndEv = 1;
  std::free(GspEventList);
  GspEventList = added ? static_cast<DvlListItem*>(std::calloc(added, sizeof(DvlListItem)))
                       : nullptr;
  if (added && !GspEventList) MemoryProblem();
  unsigned i = 0;
  for (EvListNode* n = firstNew; n; n = n->next, ++i) {
    GspEventList[i].ncells = 1;
    GspEventList[i].cells = &n->cell;
    GspEventList[i].font = GszFontList;
  }
  if (EventListWidget_g) {
    if (nTotalEventCount == 0)
      PtSetResource(EventListWidget_g, Dvl_ARG_LIST_ITEMS, nullptr, 0);
    else if (added)
      PtSetResource(EventListWidget_g, wasEmpty ? Dvl_ARG_LIST_ITEMS : Dvl_ARG_LIST_APPEND,
                    GspEventList, int(added));
  }
  if (window) DvlResetCursor(window);
  ShowCountAndTell(wasShort, window);
  return int(nTotalEventCount);
}

int cb_scrolled(PtWidget_t* list, void*, PtCallbackInfo_t*) {
  static bool reading = false;
  if (reading || gTelling || EndEv) return Pt_CONTINUE;
  long top = PtGetLong(list, Pt_ARG_TOP_ITEM_POS);
  long visible = PtGetLong(list, Pt_ARG_VISIBLE_COUNT);
  if (top + visible <= long(nTotalEventCount)) return Pt_CONTINUE;
  reading = true;
  BuildEventList(0);
  PtSetResource(list, Pt_ARG_TOP_ITEM_POS, top, 0);
  PtGiveFocus(list, nullptr);
  reading = false;
  return Pt_CONTINUE;
}

int timer_events(PtWidget_t*, void*, PtCallbackInfo_t*) {
  char today[9];
  TodayName(today);
  if (std::strcmp(SelectDay, today) != 0 || !EventListWidget_g) return Pt_CONTINUE;
  if (PtGetLong(EventListWidget_g, Pt_ARG_TOP_ITEM_POS) > 1) return Pt_CONTINUE;
  BuildEventList(1);
  return Pt_CONTINUE;
}

void ClearType() {
  GuRecType = 0;
  GszRecType[0] = 0;
}

void ClearRecord() { GszRecord[0] = 0; }

void ResetFilter() {
  GszGroup[0] = 0;
  ClearRecord();
  std::snprintf(GszGroupPattern, sizeof GszGroupPattern, "*");
  std::snprintf(GszRecordPattern, sizeof GszRecordPattern, "*");
  ClearType();
  GnEventType = GnAlarmType = 0;
  GuAlmEventLevel = 0;
  GnHourS = 0;
  GnHour = 24;
}
