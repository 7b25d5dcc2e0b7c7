// HND_DBUtils: the generic data type of a point, point specs, the point list and the send.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "client/DatabaseMsgHeader.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/events.h"
#include "client/numtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "data/HandEntry/handentry.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/dbhistory.h"

DbInfo* HndList = nullptr;
int HndCount = 0;

namespace {

constexpr int kRecordGone = 28960;  // the row's record deleted since the list was built
constexpr int kPartMax = 80;
constexpr int kLineMax = 511;

// Splits a spec at '.' into at most five parts, the last taking the rest; false for an empty
// or over-long part.
int SplitSpec(const char* spec, std::string parts[5]) {
  int n = 0;
  const char* p = spec;
  while (n < 5) {
    const char* e = n == 4 ? p + std::strlen(p) : std::strchr(p, '.');
    if (!e) e = p + std::strlen(p);
    if (e == p || e - p > kPartMax) return -1;
    parts[n++].assign(p, e);
    if (!*e) break;
    p = e + 1;
  }
  return n;
}

DbInfo* NewEntry() {
  auto* d = static_cast<DbInfo*>(std::calloc(1, sizeof(DbInfo)));
  if (!d) Qvmemfail("hnd_decode_dbspec_string()");
  d->extra = std::calloc(1, HND_LABEL_SIZE);
  if (!d->extra) Qvmemfail("hnd_decode_dbspec_string()");
  d->extra_size = HND_LABEL_SIZE;
  d->options |= DBI_OPT_EXTRA_OWNED;
  return d;
}

char* Label(DbInfo* d) { return static_cast<char*>(d->extra); }

// Reads the record's settings; a record that cannot be read stays as a row not found.
void ReadSettings(DbInfo* d) {
  if (get_ZarnDBInfo(d, nullptr, nullptr, 8, 0, 0, nullptr)) return;
  if (Monitor) QvConsoleMsg(PW_exec_name);
  Qvmsgtxt(25010, d->units, nullptr, 20);
}

}  // namespace

void hnd_console(const char* text) {
  std::printf("%s: %s\n", PW_exec_name, ConsoleText(text).c_str());
}

int hnd_set_gen_dtype(DbInfo* d) {
  const int type = d->rec_type, cls = d->data_class;
  uint8_t g;
  if (type == 0) g = HND_GDT_NONE;
  else if (type == 2 || type == 6) g = HND_GDT_STATES;
  else if ((type == 1 || type == 4 || (type == 5 && d->subindex == 2)) &&
           (cls == 0 || cls == 2 || cls == 4))
    g = HND_GDT_NUMBER;
  else if (type == 5 || cls == 1) g = HND_GDT_DATETIME;
  else if (type == 3 || cls == 3) g = HND_GDT_TEXT;
  else g = HND_GDT_NUMBER;
  d->gen_data_type = g;
  return g;
}

DbInfo* hnd_decode_dbspec_string(DbInfo*, const char* spec) {
  std::string parts[5];
  int n = spec ? SplitSpec(spec, parts) : -1;
  int type = 0;
  if (n >= 4) {
    const std::string& letter = parts[n - 3];
    const char* at = std::strchr(RecTypeMnem, letter[0]);
    type = at && letter[0] != RecTypeMnem[0] ? int(at - RecTypeMnem) : 0;
  }
  if (n < 4 || type == 0) {
    QvSetErrMsg(27533, spec ? spec : "");
    return nullptr;
  }
  DbInfo* d = NewEntry();
  const int first = n - 4;  // 1 when the point string names its server
  std::snprintf(d->server, sizeof d->server, "%s", first ? parts[0].c_str() : HndServer);
  std::snprintf(d->group, sizeof d->group, "%s", parts[first].c_str());
  std::snprintf(d->record, sizeof d->record, "%s", parts[first + 2].c_str());
  d->rec_type = uint16_t(type);
  d->data_class = int16_t(std::atoi(parts[first + 3].c_str()));
  return d;
}

void hnd_free_dbinfo_list(DbInfo** list) {
  while (list && *list) {
    DbInfo* next = (*list)->next;
    free_dbinfo(list);
    *list = next;
  }
  HndCount = 0;
}

int hnd_make_dbinfo_list(const char* spec, const char* path, char* title, DbInfo** list) {
  hnd_free_dbinfo_list(list);
  DbInfo** tail = list;
  int count = 0;
  auto append = [&](DbInfo* d) {
    hnd_set_gen_dtype(d);
    *tail = d;
    tail = &d->next;
    ++count;
  };
  if (spec && *spec) {
    DbInfo* d = hnd_decode_dbspec_string(nullptr, spec);
    if (!d) {
      QvConsoleMsg(PW_exec_name);
      return 0;
    }
    ReadSettings(d);
    std::snprintf(Label(d), HND_LABEL_SIZE, "%.80s", d->description);
    append(d);
    HndCount = count;
    return count;
  }
  FILE* f = path && *path ? std::fopen(path, "r") : nullptr;
  if (!f) {
    QvSetErrMsg(25001, path ? path : "");
    return 0;
  }
  char line[kLineMax + 1];
  DbInfo* last = nullptr;
  bool first = true, cut = false;
  while (std::fgets(line, sizeof line, f)) {
    size_t len = std::strcspn(line, "\r\n");
    bool whole = line[len] != 0 || std::feof(f);
    line[len] = 0;
    if (cut) {  // the rest of a line longer than we read
      cut = !whole;
      continue;
    }
    cut = !whole;
    if (first && line[0] == '<') {
      first = false;
      if (title) {
        title[0] = 0;
        std::sscanf(line + 1, "%80[^|>^\n;]", title);
      }
      continue;
    }
    first = false;
    if (count >= HND_MAX_ROWS) {
      hnd_console((PathToUtf8(path) + ": only the first " + std::to_string(HND_MAX_ROWS) +
                   " entries are shown").c_str());
      break;
    }
    if (line[0] == ';' || line[0] == '-') {
      DbInfo* d = static_cast<DbInfo*>(std::calloc(1, sizeof(DbInfo)));
      if (!d) Qvmemfail("hnd_make_dbinfo_list()");
      append(d);
      last = d;
      continue;
    }
    if (line[0] == '!') {
      if (last) last->alarm_flags |= HND_ROW_MARK;
      continue;
    }
    // The label before the '|', the point's spec after it up to ';', '@' or '^'. A spec longer
    // than a spec may be is refused: cut, it would name another point (or another class of
    // it). A longer label is shown cut (CP866: between letters), its row kept.
    const char* bar = std::strchr(line, '|');
    if (!bar || bar == line) continue;
    std::string label(line, static_cast<size_t>(bar - line));
    std::string pspec(bar + 1, std::strcspn(bar + 1, ";@^"));
    pspec.erase(pspec.find_last_not_of(" \t") + 1);  // blanks after the class say nothing
    if (pspec.empty()) continue;
    if (pspec.size() > static_cast<size_t>(kPartMax)) {
      hnd_console((PathToUtf8(path) + ": the point " + PieceToUtf8(pspec.c_str()) + " is longer than " +
                   std::to_string(kPartMax) + " characters").c_str());
      continue;
    }
    if (label.size() > static_cast<size_t>(kPartMax)) label.resize(kPartMax);
    DbInfo* d = hnd_decode_dbspec_string(nullptr, pspec.c_str());
    if (!d) {
      QvConsoleMsg(PW_exec_name);
      continue;
    }
    ReadSettings(d);
    std::snprintf(Label(d), HND_LABEL_SIZE, "%s", label.c_str());
    append(d);
    last = d;
  }
  std::fclose(f);
  HndCount = count;
  return count;
}

namespace {

constexpr size_t kEventValueMax = 20;  // what the event holds of the value

// The value of a row as the record keeps it, for the event of the write.
std::string ShownValue(const DbInfo* d) {
  if (d->rec_type == 3) return d->cur_text ? d->cur_text : "";
  if (d->gen_data_type == HND_GDT_STATES) {
    const int state = int(d->cur_value);
    if (state >= 0 && state < 8 && d->state_text[state][0])
      return std::string(d->state_text[state], strnlen(d->state_text[state], 21));
    return std::to_string(state);
  }
  // The point's decimals where they tell the value written, else every digit it has; cut to
  // what the event holds, a whole number still.
  return NumberToldWithDecimals(d->cur_value, d->precision, kEventValueMax);
}

}  // namespace

int send_hnddata(DbInfo* list, double time, int, int, int mode,
                 const std::map<std::string, std::string>* refused) {
  for (DbInfo* d = list; d; d = d->next) d->alarm_flags &= uint8_t(~HND_ROW_UNWRITTEN);
  if (mode == 0) return 1;
  struct timespec stamp{};
  if (time > 0) {
    stamp.tv_sec = time_t(std::floor(time));
    stamp.tv_nsec = long((time - std::floor(time)) * 1e9);
  }
  const int full = mode == 14 ? 0 : 1;
  // The user in force now names each change.
  char user[kUserNameSize];
  std::snprintf(user, sizeof user, "%s", GszUserName);
  std::string failed, reason;
  for (DbInfo* d = list; d; d = d->next) {
    if (d->rec_type == 0) continue;
    uint32_t status = (d->alarm_flags & HND_ROW_INACTIVE) ? HND_STATUS_INACTIVE : 0;
    const void* value =
        d->rec_type == 3 ? static_cast<const void*>(d->cur_text) : &d->cur_value;
    int rc = 1;
    bool valueWritten = true;
    const std::string* barred = nullptr;
    if (refused) {
      const auto at = refused->find(d->server[0] ? d->server : HndServer);
      if (at != refused->end()) barred = &at->second;
    }
    if (barred) {
      // The row's server refuses this user: not written, with the server's reason.
      std::snprintf(PW_err_msg, sizeof PW_err_msg, "%s", barred->c_str());
      rc = 0;
    } else if (d->status & DBI_FOUND) {
      // The row's record as named now: the index found when the list was built may be another
      // record's (a record deleted gives its index to the next one made). A server not reached
      // is told by the write.
      uint16_t index = 0;
      const int found = CSQuery(6, d->server, d->group, d->rec_type, d->record, &index, nullptr,
                                0, nullptr);
      if (found == 1 && index != 0) {
        d->db_index = index;
      } else if (found != DB_RESULT_SEND_FAILED && found != DB_RESULT_NOT_LOCATED) {
        QvSetErrMsg(kRecordGone);
        rc = 0;
      }
    }
    // In a history-only send the current record is written (its status bits replaced, its
    // time stamp the history's) only where the operator asked for it by clicking the row's
    // toggle: not for a column break after the row, nor for a row unchecked as it was read.
    const bool toCurrent = mode != 14 || (d->alarm_flags & HND_ROW_TOGGLED);
    if (rc <= 0) {
      // Not written: told below.
    } else if ((d->alarm_flags & HND_ROW_INACTIVE) && HndMode == 0) {
      if (!toCurrent) continue;  // nothing asked of this row
      rc = put_ZarnDBVal(d->server, d->rec_type, d->db_index, 8, value, &status, &stamp, 0);
      valueWritten = false;
    } else {
      rc = put_ZarnDBVal(d->server, d->rec_type, d->db_index, mode, value, &status, &stamp, full);
      if (rc > 0 && mode == 14 && toCurrent)
        rc = put_ZarnDBVal(d->server, d->rec_type, d->db_index, 8, value, &status, &stamp, 0);
    }
    if (rc <= 0) {
      // The row stays marked and the reason is kept for the window; the rows after it are
      // still written.
      QvConsoleMsg(PW_exec_name);
      d->alarm_flags |= HND_ROW_UNWRITTEN;
      const char* label = static_cast<const char*>(d->extra);
      if (!failed.empty()) failed += ", ";
      failed += label && *label ? label : d->record;
      if (reason.empty()) reason = PW_err_msg;
      continue;
    }
    GenOpLogEvent(d->group, d->record, user, getnid(),
                  valueWritten ? ShownValue(d).c_str() : "", PW_exec_name);
  }
  std::fflush(stdout);
  if (failed.empty()) return 1;
  QvSetErrMsg(27567, failed.c_str(), reason.c_str());
  return 0;
}
