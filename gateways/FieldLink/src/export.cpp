// Exports of the bridge in pages: groups and records with their images (17), the history of a
// record (18), the node's time (19) and the events day by day (20). History and event reads are
// kept per connection and paged out from there.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/AlarmEventRecord.h"
#include "client/DatabaseMsgHeader.h"
#include "client/faultlog.h"
#include "client/histnav.h"
#include "client/histread.h"
#include "client/menus.h"
#include "client/records.h"
#include "client/transport.h"
#include "gateways/FieldLink/bridge.h"
#include "gateways/FieldLink/fieldlink.h"

using namespace bridge;

namespace {

int GetPoints(std::uint8_t* m) {
  const int type = GetI32(m, 4);
  const int position = GetI32(m, 8);
  char group[82];
  GetText(m, 12, kPointName, group);
  if (position != -2) CtrlPrint("\n\rZarn_GetPoints , group = %s , type = %d\n", group, type);
  auto fail = [&](int entries, int next, int result) {
    PutI32(m, 4, entries);
    PutI32(m, 8, next);
    return result;
  };
  const int dataSize = PointDataSize(type);
  if (dataSize < 0 || (position < 0 && position != -2)) return fail(-1, -1, -1);

  char* menu = nullptr;
  bool exists = false;
  if (type == 0) {
    if (GroupsExist(nullptr)) {
      exists = true;
      menu = GroupMenu(nullptr, MENU_SELECT_ALL);
      if (!menu)
        CtrlPrint("\n\r   Error getting groups menu(GroupMenu() returned NULL)!!!");
    }
  } else if (RecordsExist(nullptr, group, type)) {
    exists = true;
    menu = RecordMenu(nullptr, group, type, MENU_SELECT_ALL);
    if (!menu) CtrlPrint("\n\r   Error getting records menu(RecordMenu() returned NULL)!!!");
  }
  if (!exists) {
    if (_GnServerPid == -1) {
      CtrlPrint("\n\r   Dovrel is not running!!!");
      return fail(0, -3, -1);
    }
    return fail(0, -1, 0);
  }
  if (!menu) return fail(-1, -1, -1);

  const int count = MenuItemCount(menu);
  if (position == -2) {
    CtrlPrint("\n\rZarn_GetPoints(GET_NUMBER_OF_POINTS) , group = %s , type = %d , num_points = %d\n",
              group, type, count);
    std::free(menu);
    return fail(count, -1, 0);
  }
  const int entrySize = PointEntrySize(type);
  const int room = int(kPointsRoom) / entrySize;
  std::uint8_t out[kPointsRoom] = {};
  std::uint8_t rec[600];
  int written = 0;
  int item = position;
  for (; item < count && written < room; ++item) {
    char name[82];
    const char* text = GetMenuItem(menu, item);
    std::snprintf(name, sizeof name, "%s", text ? text : "");
    std::memset(rec, 0, sizeof rec);
    std::uint16_t index = 0;
    // A failed read leaves the data part zero rather than another record's bytes.
    if (CSQuery(6, nullptr, type == 0 ? name : group, type, name, &index, nullptr, dataSize, rec) !=
        1)
      std::memset(rec, 0, sizeof rec);
    std::uint8_t* e = out + std::size_t(written) * std::size_t(entrySize);
    std::memcpy(e, rec, std::size_t(dataSize));
    PutText(e, std::size_t(dataSize), kPointName, name);
    ++written;
  }
  std::free(menu);
  std::memcpy(m + kPointsEntries, out, std::size_t(written) * std::size_t(entrySize));
  return fail(written, item < count ? item : -1, 0);
}

// Appends the samples of one export to the connection's store.
void StoreSamples(BridgeConn& c, HistExportBuffer* b) {
  const int type = c.histOn.type;
  if (type == 4) b->accuMarker = c.histOn.marker;
  const int n = std::min(b->returned, HistSampleCapacity(b));
  for (int i = 0; i < n; ++i) {
    const HistSample* s = HistExpSample(b, i);
    if (type == 4 && s->status != b->accuMarker) continue;
    BridgeHistSample out{s->time, 0, {}};
    if (type == 3) {
      char text[HIST_TEXT_SIZE + 1];
      std::memcpy(text, HistExpSampleText(b, i), HIST_TEXT_SIZE);
      text[HIST_TEXT_SIZE] = 0;
      out.text = text;
    } else {
      // Logical and multi-state records keep their state in the state byte.
      out.value = type == 2 || type == 6 ? double(s->state) : s->value;
    }
    c.hist.push_back(std::move(out));
  }
}

// Checks an export asked from start with continuation. false, told, when it failed, or when it
// says more follow without moving on: such a reader would be asked for ever, and what it gave
// is not the whole history.
bool ExportAnswered(const HistExportBuffer* b, const char* name, double start, int continuation) {
  const int status = b && HistErrno == 0 ? HistExpStatus(b) : 0;
  if (HistErrno != 0 || !b || (status != DB_STATUS_DONE && status != HIST_STATUS_MORE)) {
    if (HistErrno != 0)
      CtrlPrint("\n\r   Error getting history(HistErrno = %d)!!!\n", HistErrno);
    else if (!b)
      CtrlPrint("\n\r   Error getting history(HistExport() returned NULL)!!!");
    else
      CtrlPrint("\n\r   Error getting history(status = %d)!!!\n", status);
    return false;
  }
  // Moving on: a later start, or at the same start the samples given there skipped the next
  // time (a continuation is the number of samples at the start given already, plus one).
  if (status == HIST_STATUS_MORE &&
      !(b->returned > 0 &&
        (b->start > start ||
         (b->start == start &&
          std::int64_t(b->continuation) - std::max(continuation, 1) >= b->returned)))) {
    char text[kFaultLogLineSize];
    std::snprintf(text, sizeof text,
                  "History of %.120s: the historian says more follow but does not move on "
                  "from %.3f; the read ends as failed",
                  name, start);
    CtrlPrint("\n\r   Error getting history(%s)!!!\n", text);
    FaultLog(GszAppName, text);
    return false;
  }
  return true;
}

// Reads on until the store holds the samples up to position upTo or the history ends. The
// samples before keepFrom were served and are let go. false when a read failed.
bool ReadOn(BridgeConn& c, int keepFrom, int upTo) {
  BridgeConn::HistReadOn& on = c.histOn;
  while (on.more && c.histBase + int(c.hist.size()) < upTo) {
    if (keepFrom > c.histBase) {
      const int drop = std::min(keepFrom - c.histBase, int(c.hist.size()));
      c.hist.erase(c.hist.begin(), c.hist.begin() + drop);
      c.histBase += drop;
    }
    // The historian's continuation says which samples at the start time it gave already.
    HistExportBuffer* b = dHistExportByIndex(nullptr, on.index, on.type, on.start, on.end, 0, 0,
                                             on.continuation, on.flags);
    if (!ExportAnswered(b, on.name.c_str(), on.start, on.continuation)) {
      // The read stays where it stopped: the page asked again asks the historian again (a busy
      // one may answer then), and never takes the store so far for the history's end.
      std::free(b);
      return false;
    }
    StoreSamples(c, b);
    on.more = HistExpStatus(b) == HIST_STATUS_MORE;
    on.start = b->start;
    on.continuation = b->continuation;
    std::free(b);
  }
  return true;
}

int GetHistory(BridgeConn& c, std::uint8_t* m) {
  const int type = GetI32(m, 4);
  const int marker = GetI32(m, 8);
  const std::time_t start = GetI32(m, 12);
  const std::time_t end = GetI32(m, 16);
  int position = GetI32(m, 20);
  char group[82], record[82];
  GetText(m, 24, kPointName, group);
  GetText(m, 105, kPointName, record);
  MonPrint("\n\rZarn_GetHistory , group = %s , type = %d , name = %s\n", group, type, record);
  auto fail = [&] {
    PutI32(m, 4, -1);
    PutI32(m, 8, -1);
    return -1;
  };
  if (position == 0) {
    HistExportBuffer* b = HistExport(nullptr, group, type, record, start, end, 0, 0);
    const std::string name = std::string(group) + "/" + record;
    // A reader that failed, stayed busy or was not reached answers no samples: that is an
    // error, not an empty interval, and the stored samples of the last read stay.
    if (!ExportAnswered(b, name.c_str(), double(start), 0)) {
      std::free(b);
      return fail();
    }
    c.hist.clear();
    c.histBase = 0;
    c.histText = type == 3;
    // One export holds at most 1600 samples (150 texts); when more follow, the read goes on
    // from where this one stopped as the peer pages past them.
    BridgeConn::HistReadOn& on = c.histOn;
    on.more = HistExpStatus(b) == HIST_STATUS_MORE;
    on.index = b->index;
    on.type = type;
    on.flags = b->historian == 2 ? HIST_FLAG_FAST : HIST_FLAG_NORMAL;
    on.marker = std::uint8_t(marker);
    on.start = b->start;
    on.end = b->end;
    on.continuation = b->continuation;
    on.name = name;
    StoreSamples(c, b);
    std::free(b);
  }
  if (position < 0) return fail();
  const int per = c.histText ? kHistTextPerReply : kHistPerReply;
  const std::size_t size = c.histText ? kHistTextSample : kHistSample;
  if (position < c.histBase) {
    CtrlPrint("\n\r   Error getting history(position %d was let go)!!!\n", position);
    return fail();
  }
  if (!ReadOn(c, position, position + per)) return fail();
  const int total = c.histBase + int(c.hist.size());
  int n = 0;
  std::uint8_t out[kMessageSize - kHistSamples] = {};
  for (int i = position; i < total && n < per; ++i, ++n) {
    std::uint8_t* e = out + std::size_t(n) * size;
    const BridgeHistSample& s = c.hist[std::size_t(i - c.histBase)];
    PutF64(e, 0, s.time);
    if (c.histText)
      PutText(e, 8, kHistText, s.text.c_str());
    else
      PutF64(e, 8, s.value);
  }
  std::memcpy(m + kHistSamples, out, std::size_t(n) * size);
  const int next = position + n;
  PutI32(m, 4, n);
  // -1 only at the history's true end: a store that ends where an export stopped reads on.
  PutI32(m, 8, next < total || c.histOn.more ? next : -1);
  return 0;
}

// The server's list of event files ("DD.MM.YY;" each). Its event reader may still be busy
// with the request before: asked again then, as history reads are. NULL when there is no list;
// *listed tells an empty list (true) from a failure.
char* EventFileList(bool* listed) {
  for (int attempt = 0;; ++attempt) {
    char* menu = EvFileMenu(nullptr);
    *listed = menu || !LastMenuFailed();
    if (menu || LastMenuStatus() != DB_STATUS_BUSY || attempt >= 10) return menu;
    usleep(100 * 1000);
  }
}

// Why the event reader did not read a day, for the log.
const char* EventReadCause(int status) {
  switch (status) {
    case DB_STATUS_DIR_MISSING: return "the event directory is missing on the server";
    case DB_STATUS_DIR_NOT_DIR: return "the event directory's path names no directory";
    case DB_STATUS_DIR_NO_ACCESS: return "the server may not read the event directory";
    case DB_STATUS_DIR_UNREADABLE: return "the event directory could not be read";
    case DB_STATUS_FILE_NOT_FILE: return "the day's event file is no file";
    case DB_STATUS_FILE_NO_ACCESS: return "the server may not read the day's event file";
    case DB_STATUS_FILE_UNREADABLE: return "the day's event file could not be read";
    case DB_STATUS_BUSY: return "the event reader stayed busy";
    default: return "the event reader refused the read";
  }
}

// Local midnight of the day after t's day.
std::time_t NextLocalDay(std::time_t t) {
  struct tm tm {};
  localtime_r(&t, &tm);
  tm.tm_mday += 1;
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

int GetEvents(BridgeConn& c, std::uint8_t* m) {
  std::time_t start = GetI32(m, 4);
  int position = GetI32(m, 8);
  int filePos = GetI32(m, 12);
  MonPrint("\n\rZarn_GetEvents , start = %d\n", int(start));
  auto fail = [&] {
    PutI32(m, 4, -1);
    PutI32(m, 8, -1);
    return 1;
  };
  if (position == 0) {
    const std::time_t now = std::time(nullptr);
    if (start == 1) {
      bool listed = false;
      char* menu = EventFileList(&listed);
      if (!listed) {
        CtrlPrint("\n\r   Error getting list of event files(EvFileMenu() returned NULL)!!!");
        return fail();
      }
      std::time_t oldest = now;
      for (int i = 0, n = MenuItemCount(menu); i < n; ++i) {
        std::time_t day = get_menu_day(GetMenuItem(menu, i));
        if (day >= 0 && day < oldest) oldest = day;
      }
      std::free(menu);
      start = oldest;
    }
    if (filePos < 0) filePos = 0;
    char today[8], name[8];
    get_cur_filename(today);
    EventReadRequest* block = nullptr;
    bool isToday = false;
    // Days without an event file are passed over without asking the server: after the first
    // empty day the server's list of files says which day comes next.
    std::vector<std::time_t> fileDays;  // local midnights, in order
    bool listed = false;
    for (int asked = 0;; ++asked) {
      get_filename(start, name);
      isToday = std::strcmp(today, name) == 0;
      block = EventExport(name, nullptr, nullptr, nullptr, 0, 0, 0, 0, EVREAD_FORWARD, filePos,
                          kEventSlice);
      if (!block) {
        CtrlPrint("\n\r   Error getting events(EventExport() returned NULL)!!!");
        return fail();
      }
      // A day without an event file has no events; a reader that failed or stayed busy is an
      // error, not an empty day to pass over.
      const int status = EventReadStatus(block);
      if (status == -1) {
        block->returned = 0;
      } else if (status != DB_STATUS_DONE) {
        // Passed over, the day's events would be missing from the export unnoticed: the export
        // fails, and the log tells which day and why.
        char text[200];
        std::snprintf(text, sizeof text, "Events of day %s not read: %s (status %d)", name,
                      EventReadCause(status), status);
        CtrlPrint("\n\r   Error getting events(%s)!!!\n", text);
        FaultLog(GszAppName, text);
        std::free(block);
        return fail();
      }
      // Empty days before today are passed over (bounded: at most some years of days).
      if (block->returned > 0 || isToday || start > now || asked > 4000) break;
      std::free(block);
      block = nullptr;
      if (!listed) {
        char* menu = EventFileList(&listed);
        if (!listed) {
          CtrlPrint("\n\r   Error getting list of event files(EvFileMenu() returned NULL)!!!");
          return fail();
        }
        for (int i = 0, n = MenuItemCount(menu); i < n; ++i) {
          std::time_t day = get_menu_day(GetMenuItem(menu, i));
          if (day >= 0) fileDays.push_back(day);
        }
        std::free(menu);
        std::sort(fileDays.begin(), fileDays.end());
      }
      // The next day with a file, or today when there is none.
      auto next = std::lower_bound(fileDays.begin(), fileDays.end(), NextLocalDay(start));
      start = next != fileDays.end() ? *next : std::max(NextLocalDay(start), now);
      filePos = 0;
    }
    const int got = std::clamp(block->returned, 0, EVREAD_MAX_EVENTS);
    int nextFilePos = block->position;
    bool last = false;
    if (got >= kEventSlice) {
      last = false;
    } else if (isToday) {
      last = true;
    } else {
      nextFilePos = 0;
    }
    c.events.assign(reinterpret_cast<std::uint8_t*>(EventReadRecord(block, 0)),
                    reinterpret_cast<std::uint8_t*>(EventReadRecord(block, 0)) +
                        std::size_t(got) * kAlarmEventRecordSize);
    c.lastFile = last;
    std::free(block);
    PutI32(m, 12, nextFilePos);
  }
  if (position < 0) return fail();
  const int total = int(c.events.size() / kAlarmEventRecordSize);
  int n = 0;
  for (int i = position; i < total && n < kEventsPerReply; ++i, ++n)
    std::memcpy(m + kEventsOffset + std::size_t(n) * kAlarmEventRecordSize,
                c.events.data() + std::size_t(i) * kAlarmEventRecordSize, kAlarmEventRecordSize);
  const int next = position + n;
  PutI32(m, 4, n);
  PutI32(m, 8, next < total ? next : (c.lastFile ? -2 : -1));
  return 0;
}

}  // namespace

int ExecExport(BridgeConn& conn, int type, std::uint8_t* m, bool* known) {
  *known = true;
  switch (type) {
    case kGetPoints: return GetPoints(m);
    case kGetHistory: return GetHistory(conn, m);
    case kGetTime: {
      const std::time_t now = std::time(nullptr);
      PutI32(m, 4, std::int32_t(now));
      CtrlPrint("\n\rZarn_GetCurrentTime , time = %d\n", int(now));
      return 0;
    }
    case kGetEvents: return GetEvents(conn, m);
    default: *known = false; return 0;
  }
}
