// Current values of points and the set-up of a point's records from a selection.
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/ByteOrder.h"
#include "client/DatabaseMsgHeader.h"
#include "client/numtext.h"
#include "client/RecordHeader.h"
#include "client/records.h"
#include "client/valproc.h"
#include "toolkit/qvconv.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmask.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvunits.h"
#include "trend/engine/dbalarms.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/src/dbcommon.h"

using dbdrv::Num;

namespace {

// Byte offsets into the record image that CSQuery leaves in ZRDBmsgPtr. They tie in with the read
// lengths below: a text ends at 288 + 303 + 1 = 592, an address at 256 + 180 = 436, and the twelve
// elements of type 4 end at 348 + 12 * 8 = 444, inside its 460. Moving an offset means checking
// the length that covers it.
constexpr size_t kIndex = 0, kType = 2, kStamp = 4, kValue = 12, kFlags = 20, kColour = 24,
                 kRaw = 36, kLogicalI60 = 60, kMultiI40 = 40, kText = 288, kAddress = 256,
                 kAccMode = 264, kAccElements = 348;
// A text record's value: 303 characters and the terminator, whole both ways.
constexpr size_t kTextMax = 303, kAddressSize = 180;
// The bits of the flag word, together 0xF80000, that a caller of put_ZarnDBVal may replace through
// status_bits; the others stay as the record has them.
constexpr uint32_t kStatusBits = 0x80000 | 0x100000 | 0x200000 | 0x400000 | 0x800000;
// put_ZarnDBVal leaves at most one of the two historian bits set, whatever the mode.
constexpr uint32_t kNoHistorian = 0x2000, kHistorianOnly = 0x4000, kHeld = 0x40;
// There is no pause after the last try, so the pauses add up to at most 9 * 5 = 45 ms before the
// plain read.
constexpr int kLockTries = 10;
constexpr useconds_t kLockPauseUs = 5000;
constexpr int kBusyTries = 5;
constexpr useconds_t kBusyPauseUs = 100000;

// The limit does not count the terminator, so dst needs max + 1 bytes. A longer source is cut, and
// one without a terminator within max is not read further. src must not be null.
void CopyName(char* dst, const char* src, size_t max) {
  size_t n = strnlen(src, max);
  memcpy(dst, src, n);
  dst[n] = '\0';
}

// Reads a record by index for update: with the lock when it can be had in 10 tries 5 ms
// apart, else with a plain read, as the client library's writers do.
int ReadForUpdate(const char* server, int type, int index, int length) {
  // The caller gets 1 from the locked and from the plain read alike and so cannot tell whether it
  // holds the lock.
  int status = 0;
  for (int i = 0; i < kLockTries; ++i) {
    uint16_t idx = uint16_t(index);
    status = CSQuery(dbdrv::kReadByIndexLock, server, nullptr, type, nullptr, &idx, nullptr,
                     length, ZRDBmsgPtr);
    if (status == 1) return 1;
    // These three answers end the tries at once and skip the plain read too; the caller gets the
    // status as it came.
    if (status == -8 || status == -7 || status == -10) return status;
    if (i + 1 < kLockTries) usleep(kLockPauseUs);
  }
  uint16_t idx = uint16_t(index);
  return CSQuery(dbdrv::kReadByIndex, server, nullptr, type, nullptr, &idx, nullptr, length,
                 ZRDBmsgPtr);
}

// Ends the lock of a read for update without changing the record.
void ReleaseLock(const char* server, int type, int index) {
  // A write of length 0 carries no record data. It is also sent after a plain read, because
  // ReadForUpdate does not tell which read succeeded, and its result is ignored.
  uint16_t idx = uint16_t(index);
  CSQuery(dbdrv::kWriteByIndex, server, nullptr, type, nullptr, &idx, nullptr, 0, ZRDBmsgPtr);
}

// Types whose field takes over the record's units in init_fld_from_db_info; for the others the
// field's units are emptied.
bool UsesUnits(int type) { return type == 1 || type == 4 || type == CLOCK_REC_TYPE; }

}  // namespace

namespace {

// Bytes of the current-value read of a record type; 0 (with the reason in PW_err_msg) for a
// type without one.
int CurrentLength(int type, const char* who) {
  // Each length must reach past the last byte TakeCurrent reads for that type. Types 1, 2 and 6
  // share 68, which covers the furthest of their fields, the 32-bit number at 60.
  switch (type) {
    case 1: case 2: case 6: return 68;
    case 3: return 592;
    case 4: return 460;
    case 7: return 436;
    default:
      snprintf(PW_err_msg, sizeof PW_err_msg, "%s: Invalid Record Type (%u)", who,
               unsigned(type));
      return 0;
  }
}

// The current value and the other outputs of get_ZarnDBVal from the reply in ZRDBmsgPtr.
void TakeCurrent(int type, int subindex, uint32_t* flags, double* time_stamp, void* value,
                 double* second, uint32_t* colour) {
  // Null outputs are skipped. The buffer behind value depends on the type: 304 bytes for type 3,
  // 180 bytes for type 7, one double for the rest. second is left untouched for types 3, 4 and 7.
  const uint8_t* r = ZRDBmsgPtr;
  double v = 0, s = 0;
  switch (type) {
    case 1:
      v = LeGetF64(r, kValue);
      s = LeGetF64(r, kRaw);
      break;
    case 2:
    case 6:
      v = LeGetU8(r, kValue);
      // The second output of the two state types lies at different offsets, 60 for type 2 and 40
      // for type 6.
      s = LeGetI32(r, type == 2 ? kLogicalI60 : kMultiI40);
      break;
    case 3:
      if (value) CopyName(static_cast<char*>(value), reinterpret_cast<const char*>(r + kText),
                          kTextMax);
      break;
    case 4:
      // A subindex outside 0 to 11 falls back to element 0, so the read stays inside the reply: 3
      // reads at 348 + 24 = 372, while 12 or -1 reads at 348.
      v = LeGetF64(r, kAccElements + 8 * size_t(subindex >= 0 && subindex < 12 ? subindex : 0));
      break;
    case 7:
      if (value) memcpy(value, r + kAddress, kAddressSize);
      break;
  }
  // Types 3 and 7 have filled their buffer in the switch; storing a double here would overwrite
  // its first eight bytes.
  if (value && type != 3 && type != 7) *static_cast<double*>(value) = v;
  if (second && (type == 1 || type == 2 || type == 6)) *second = s;
  if (time_stamp) *time_stamp = LeGetF64(r, kStamp);
  if (flags) *flags = LeGetU32(r, kFlags);
  if (colour) *colour = LeGetU32(r, kColour);
}

// Seconds and nanoseconds are joined in one double: 5 s and 250000000 ns give 5.25. With a null
// value the clock is still read, so the result tells whether it works.
bool ClockValue(void* value) {
  timespec ts{};
  if (!dbdrv::Now(&ts)) {
    snprintf(PW_err_msg, sizeof PW_err_msg, "clock_gettime(): %s", strerror(errno));
    return false;
  }
  if (value) *static_cast<double*>(value) = double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
  return true;
}

}  // namespace

// Returns 0 when the value was read and -1 with a message when not, unlike put_ZarnDBVal, where 0
// is a refusal. The clock type is answered before the server and the buffer are looked at, as it
// needs neither. The reply stays in the shared ZRDBmsgPtr until the next query overwrites it.
int get_ZarnDBVal(const char* server, int type, int subindex, int, int index, uint32_t* flags,
                  double* time_stamp, void* value, double* second, uint32_t* colour) {
  if (type == CLOCK_REC_TYPE) return ClockValue(value) ? 0 : -1;
  if (!server) server = def_srvr;
  if (!ZRDBmsgPtr) {
    QvSetErrMsg(25452, server);
    return -1;
  }
  const int length = CurrentLength(type, "get_ZarnDBVal()");
  if (length == 0) return -1;
  uint16_t idx = uint16_t(index);
  if (CSQuery(dbdrv::kReadByIndex, server, nullptr, type, nullptr, &idx, nullptr, length,
              ZRDBmsgPtr) != 1) {
    QvSetErrMsg(25454, server, Num(index));
    return -1;
  }
  TakeCurrent(type, subindex, flags, time_stamp, value, second, colour);
  return 0;
}

int get_ZarnDBValByName(DbInfo* db, int type, int subindex, double* time_stamp, void* value) {
  if (type == CLOCK_REC_TYPE) return ClockValue(value) ? 0 : -1;
  // Without a record name the stored index is what identifies the point; with a name, the names
  // are looked up and the index is refreshed from the reply.
  if (!db->record[0])
    return get_ZarnDBVal(db->server, type, subindex, 0, db->db_index, nullptr, time_stamp,
                         value, nullptr, nullptr);
  const char* server = db->server;
  if (!ZRDBmsgPtr) {
    QvSetErrMsg(25452, server);
    return -1;
  }
  const int length = CurrentLength(type, "get_ZarnDBValByName()");
  if (length == 0) return -1;
  uint16_t idx = 0;
  if (CSQuery(dbdrv::kReadByNames, server, db->group, type, db->record, &idx, nullptr, length,
              ZRDBmsgPtr) != 1) {
    char type_name[129];
    Qvmsgtxt(28200 + type, type_name, nullptr, 80);
    QvSetErrMsg(25450, type_name, server, db->group, db->record);
    return -1;
  }
  // The index comes from the record itself, so later reads and writes by index reach the record
  // that the names found. After a failed read the old index stands.
  db->db_index = LeGetU16(ZRDBmsgPtr, kIndex);
  TakeCurrent(type, subindex, nullptr, time_stamp, value, nullptr, nullptr);
  return 0;
}

// Changes a record by reading it into ZRDBmsgPtr, editing it there and writing the same buffer
// back. Mode 8 leaves the value alone and writes just flags and time stamp, 13 clears both
// historian bits, 14 writes for the historian only. A refusal returns 0, a stored write 1 or the
// server's status; a failed read returns its own status.
int put_ZarnDBVal(const char* server, int type, int index, int mode, const void* value,
                  const uint32_t* status_bits, timespec* time_stamp, int full) {
  if (!server) server = def_srvr;
  if (!ZRDBmsgPtr) {
    QvSetErrMsg(25452, server);
    return 0;
  }
  int length;
  switch (type) {
    // Alarm evaluation of these types is tied to full, so proc_ZarnAlarms gets them with the whole
    // record in the buffer. The short form exchanges 68 bytes and stores the value without
    // evaluation.
    case 1: case 2: case 6: length = full ? Sizeof_DBRec(type) : 68; break;
    case 3: length = 592; break;
    case 4: length = 460; break;
    case 7: length = 436; break;
    default:
      snprintf(PW_err_msg, sizeof PW_err_msg, "put_ZarnDBVal(): Invalid Record Type (%u)",
               unsigned(type));
      return 0;
  }
  int status = ReadForUpdate(server, type, index, length);
  if (status != 1) {
    QvSetErrMsg(25454, server, Num(index));
    return status;
  }
  uint8_t* r = ZRDBmsgPtr;
  uint32_t flags = LeGetU32(r, kFlags);
  // A state is one byte: a value it cannot hold (300, 1e20, no number) would be stored wrapped
  // as another state. Refused, nothing written.
  if ((type == 2 || type == 6) && value && mode != 8) {
    // The value is truncated before the check, so 255.9 passes as 255 and -0.5 as 0. The condition
    // is written negated because comparisons with a NaN are false, which makes a NaN fail it and
    // be refused.
    const double v = std::trunc(*static_cast<const double*>(value));
    if (!(v >= 0 && v <= 255)) {
      ReleaseLock(server, type, index);
      const std::string text = NumberToldWithDecimals(*static_cast<const double*>(value), -1);
      QvSetErrMsg(26244, text.c_str(), server, Num(index));
      return 0;
    }
  }
  // A value the operator holds is not replaced: refused in words, so that no caller tells or
  // logs a write that did not happen.
  if ((flags & kHeld) && mode != 8 && mode != 14) {
    // Modes 8 and 14 pass a held record, the first because it writes no value, the second because
    // it is meant for the history. A refusal after the read has to release the lock itself, since
    // the write that would end it is not reached.
    ReleaseLock(server, type, index);
    QvSetErrMsg(26247, server, Num(index));
    return 0;
  }
  // Bits outside the mask are ignored: stored flags 0x80010 with *status_bits 0x100001 become
  // 0x100010.
  if (status_bits) flags = (flags & ~kStatusBits) | (*status_bits & kStatusBits);
  timespec now{};
  const timespec* when = time_stamp;
  // A time stamp with zero seconds counts as none. The time used is handed back through
  // time_stamp, so a caller passing the same variable to further writes gives them the same stamp.
  if (!time_stamp || time_stamp->tv_sec == 0) {
    dbdrv::Now(&now);
    if (time_stamp) *time_stamp = now;
    when = &now;
  }
  // A counter's first reading is its baseline, judged on the record as stored: the reading's
  // time stamp, written next, would make a new counter look as if it had read before.
  const bool counterBaseline = type == 4 && LeGetU16(r, kAccMode) == 1 &&
                               !CounterHadReading(RecordData(r, size_t(length)));
  LePutU16(r, kIndex, uint16_t(index));
  LePutU16(r, kType, uint16_t(type));
  LePutF64(r, kStamp, double(when->tv_sec) + double(when->tv_nsec) / 1e9);
  if (mode == 13)
    flags &= ~(kNoHistorian | kHistorianOnly);
  else if (mode == 14)
    flags = (flags & ~kNoHistorian) | kHistorianOnly;
  else
    flags = (flags | kNoHistorian) & ~kHistorianOnly;
  // The flag word must be in the buffer before the switch: the counter branch adds
  // ZREC_FIRST_READING to it there, and storing the local flags afterwards would drop that bit.
  LePutU32(r, kFlags, flags);
  if (mode != 8) {
    const bool evaluate = full && !(flags & kHistorianOnly);
    const double v = value && type != 3 && type != 7 ? *static_cast<const double*>(value) : 0;
    switch (type) {
      case 1:
        if (!value) break;
        // proc_ZarnAlarms gets the record while it still holds the previous value, with the new
        // one as argument. Storing first would show it the new value in both places.
        if (evaluate) proc_ZarnAlarms(1, 0, r, v);
        LePutF64(r, kValue, v);
        break;
      case 2:
      case 6:
        if (!value) break;
        if (evaluate) proc_ZarnAlarms(type, 0, r, v);
        // Truncated as in the range check above, which has left 0 to 255, so the mask changes
        // nothing: 3.7 is stored as 3.
        LePutU8(r, kValue, uint8_t(int64_t(std::trunc(v)) & 0xFF));
        break;
      case 4:
        if (!value) break;
        // For the historian only, the reading goes into the value field as it is. Otherwise
        // nothing is stored here and the reading is handed to proc_ZarnAlarms, for this type
        // without regard to full.
        if (flags & kHistorianOnly)
          LePutF64(r, kValue, v);
        else {
          if (counterBaseline) LePutU32(r, kFlags, LeGetU32(r, kFlags) | ZREC_FIRST_READING);
          proc_ZarnAlarms(4, LeGetU16(r, kAccMode) != 0 ? 1 : 0, r, v);
        }
        break;
      case 3: {
        // Clearing the full 304 bytes keeps the tail of a longer old text from being written back
        // behind the new one. A null value leaves an empty text.
        memset(r + kText, 0, kTextMax + 1);
        if (value) CopyName(reinterpret_cast<char*>(r + kText), static_cast<const char*>(value),
                            kTextMax);
        break;
      }
      case 7:
        if (value) memcpy(r + kAddress, value, kAddressSize);
        break;
    }
  }
  // A write the server answers -6 (the historian's queue full) or 28153 (no historian) has been
  // stored, its history alone missed: done, and never sent again, for a copy would go through
  // the alarm processing once more. A write for the historian only stores nothing else: its
  // history refused is its failure, and a full queue is tried again a few times, 100 ms apart.
  const bool historyOnly = mode == 14;
  // Only a historian-only write can go round again; other modes leave at the first answer. Five
  // attempts have four pauses between them, so a queue that stays full costs 400 ms of pauses
  // before the call gives up.
  for (int attempt = 1;; ++attempt) {
    uint16_t idx = uint16_t(index);
    status = CSQuery(dbdrv::kWriteByIndex, server, nullptr, type, nullptr, &idx, nullptr, length,
                     r);
    if (!historyOnly || status != DB_STATUS_HIST_QUEUE_FULL) break;
    QvSetErrMsg(25456);
    if (attempt >= kBusyTries) return DB_STATUS_HIST_QUEUE_FULL;
    usleep(kBusyPauseUs);
  }
  // Reached when the record was stored but its history was not. For an ordinary write that is
  // success, told as 1; for a historian-only write it is the failure of the whole call.
  if (status != DB_STATUS_DONE && DbWriteStored(status)) {
    if (!historyOnly) return 1;
    QvSetErrMsg(25453, server, Num(index));
    return DB_STATUS_HIST_QUEUE_FULL;
  }
  if (status == DB_STATUS_HIST_ONLY_NOT_FED)
    QvSetErrMsg(7069, server, Num(index));  // the historian did not take it: nothing kept
  else if (status <= 0)
    QvSetErrMsg(25453, server, Num(index));
  return status;
}

// Keeps the last value in the info: a number in cur_value, a text in a heap buffer that is
// allocated with the first text, reused, and freed when value is null. Fields take a copy of that
// pointer in update_fld_from_db_info, which therefore has to run again after the buffer is
// allocated or freed.
int update_dbinfo_cur_val(DbInfo* info, const void* value) {
  if (!info) return 1;
  if (info->rec_type == 3) {
    if (value) {
      if (!info->cur_text) {
        info->cur_text = static_cast<char*>(malloc(DB_INFO_TEXT_COPY));
        if (!info->cur_text) Qvmemfail("update_dbinfo_cur_val()");
      }
      CopyName(info->cur_text, static_cast<const char*>(value), kTextMax);
      info->cur_valid |= 1;
    } else {
      free(info->cur_text);
      info->cur_text = nullptr;
      info->cur_value = 0;
      info->cur_valid = 0;
      memset(info->pad641, 0, sizeof info->pad641);
      info->word644 = 0;
    }
    return 1;
  }
  if (value) {
    info->cur_value = *static_cast<const double*>(value);
    info->cur_valid |= 1;
  } else {
    // Without a value a number falls back to the record's default, and clearing cur_valid tells it
    // apart from a value that was read.
    info->cur_value = info->default_value;
    info->cur_valid = 0;
    memset(info->pad641, 0, sizeof info->pad641);
    info->word644 = 0;
  }
  return 1;
}

// The server, names and type must be in place before get_ZarnDBInfo completes the rest from the
// database, so that call comes last. Its failure is not returned; the message goes to the console
// when Monitor is set.
void get_ZarnDBSelectInfo(const DbSelectInfo* select, DbInfo* info) {
  if (!select || !info) return;
  copy_dbinfo(info, nullptr);
  info->driver_id = ZARN_DRIVER_ID;
  info->rec_type = uint16_t(select->type_index);
  info->subindex = uint16_t(select->field_index);
  CopyName(info->server, select->server, 80);
  CopyName(info->group, select->group, 80);
  CopyName(info->record, select->record, 80);
  info->data_class = select->data_is_index;
  if (!get_ZarnDBInfo(info, nullptr, nullptr, 8, 0, 0, nullptr) && Monitor)
    QvConsoleMsg(nullptr);
}

void get_db_select_info(const DbSelectInfo* select, DbInfo* info, int driver_id) {
  if (driver_id == ZARN_DRIVER_ID) get_ZarnDBSelectInfo(select, info);
}

void set_db_select_info(DbSelectInfo* select, const DbInfo* info, uint32_t flags) {
  if (!select || !info) return;
  const int type = info->rec_type;
  // Taken before data_is_index is overwritten further down, because the choice of the field text
  // depends on what the selection was until now.
  const bool was_time = select->data_is_index == 1;
  select->type_index = int16_t(type);
  select->field_index = int16_t(info->subindex);
  CopyName(select->server, info->server, 80);
  CopyName(select->group, info->group, 80);
  CopyName(select->record, info->record, 80);
  if (type >= 1 && type <= 6)
    Qvmsgtxt(28200 + type, select->type_text, nullptr, 80);
  else
    select->type_text[0] = '\0';
  // The subindex picks the text by message number, so type 4 with subindex 3 takes message 28853.
  // Other selections that are not of time have no field text.
  if (type == 4)
    Qvmsgtxt(28850 + info->subindex, select->field_text, nullptr, 80);
  else if (was_time || type == CLOCK_REC_TYPE)
    Qvmsgtxt(25512 + info->subindex, select->field_text, nullptr, 80);
  else
    select->field_text[0] = '\0';
  CopyName(select->units, info->units, 80);
  select->data_is_index = info->data_class;
  select->flags = flags;
  CopyName(select->point_text, info->tag_text, 20);
}

// Compares what identifies the data: type, field, data class and the three names, case included.
// Units, flags and display texts do not count as a change. Two null selections are equal; one null
// against a real one is a change.
int changed_db_selection(const DbSelectInfo* a, const DbSelectInfo* b) {
  if (!a || !b) return a != b;
  return a->type_index != b->type_index || a->field_index != b->field_index ||
         a->data_is_index != b->data_is_index || strcmp(a->server, b->server) != 0 ||
         strcmp(a->group, b->group) != 0 || strcmp(a->record, b->record) != 0;
}

// The order of the steps matters: width and precision go into the mask, the mask into the
// conversion spec, and the units must be set before update_fld_from_db_info compares them.
void init_fld_from_db_info(DbInfo* info, QvField* field) {
  if (!info || !field) return;
  const int type = info->rec_type;
  field->rec_type = uint16_t(type);
  if (type == 2 || type == 6) {
    field->state_text = 1;
    field->subindex = 1;
  } else {
    field->subindex = info->subindex;
  }
  field->data_class = info->data_class;
  field->flags = uint8_t((field->flags & ~QVF_DEFAULT_IS_NODATA) |
                         (info->options & DBI_OPT_DEFAULT_IS_NODATA ? QVF_DEFAULT_IS_NODATA : 0));
  if (type == 3) {
    field->width = 40;
  } else {
    // A display field is at most 132 characters wide, whatever the record's ranges print to.
    field->width = uint16_t(info->width < 1 ? 1 : info->width > QV_MAX_MASK ? QV_MAX_MASK
                                                                               : info->width);
    field->precision = info->precision;
  }
  field->default_value = info->default_value;
  // Qvmake_mask works on a copy, so the field keeps its format kind when no mask can be made.
  int16_t form = field->format_kind;
  if (Qvmake_mask(field->mask, type, field->subindex, field->data_class, &form, field->width,
                  field->precision))
    field->format_kind = form;
  Qvmake_conv_spec(field->conv_spec, field->mask, field->format_kind, field->subindex,
                   field->justify, field->pad, field->exponent);
  if (UsesUnits(type))
    CopyName(field->units, info->units, 80);
  else
    field->units[0] = '\0';
  update_fld_from_db_info(info, field);
  CopyName(field->rec_name, info->record, 80);
}

// Refreshes what depends on the record without rebuilding the mask. A precision of 0 counts as not
// set and is filled from the record, for numbers and times alone.
void update_fld_from_db_info(DbInfo* info, QvField* field) {
  if (!info || !field) return;
  const int type = info->rec_type;
  if (field->precision == 0 &&
      (type == 1 || type == 4 || (type == CLOCK_REC_TYPE && field->subindex == 2) ||
       field->data_class == 1))
    field->precision = info->precision;
  // Index 0 stands for no conversion. It stays so when either unit is empty, when they differ just
  // in case, such as "BAR" and "bar", or when no conversion is found.
  field->uc_index = 0;
  if (info->units[0] && field->units[0] && strcasecmp(info->units, field->units) != 0) {
    int index = 0;
    if (get_uc_info(0, info->units, field->units, 0, 0, &index)) field->uc_index = uint16_t(index);
  }
  // The width is that of the transformed upper range as printed: 100 with precision 2 prints
  // "100.00" and gives 6. At most 30 decimals are printed, so with precision 40 the text has 34
  // characters and the width becomes 41.
  if (field->transform_type) {
    char text[512];
    int p = field->precision < 0 ? 0 : field->precision > 30 ? 30 : field->precision;
    int n = snprintf(text, sizeof text, "%.*f", p,
                     transform_val(field->transform_type, info->range_high,
                                   field->transform_power, field->default_value));
    const int width = field->precision > n ? field->precision + 1 : n;
    field->width = uint16_t(width > QV_MAX_MASK ? QV_MAX_MASK : width);
  }
  // Unless the field owns its value, it points into the info, which must then outlive the field.
  if (!(field->flags & QVF_OWN_VALUE))
    field->value = type == 3 ? static_cast<void*>(info->cur_text) : &info->cur_value;
  if (!(field->flags & QVF_OWN_DBINFO)) field->dbinfo = info;
}

void init_read_from_db_info(const DbInfo* info, ReadInfo* read) {
  if (!info || !read) return;
  CopyName(read->server, info->server, 12);
  read->rec_type = info->rec_type;
  read->subindex = int16_t(info->subindex);
  // A type 4 record in mode 1 or 2 is read with subindex 1, whichever element was selected.
  if (info->rec_type == 4 && (info->mode_word == 1 || info->mode_word == 2)) read->subindex = 1;
  read->db_index = info->db_index;
  read->word98 = info->word568;
  // Sets or clears one bit and keeps its neighbours, so a ReadInfo used before keeps no stale bit
  // from its former point.
  auto bit = [](uint8_t& byte, uint8_t b, bool on) { byte = on ? (byte | b) : (byte & ~b); };
  bit(read->flags0, 0x10, info->status & 0x04);
  bit(read->flags0, 0x20, info->status & 0x08);
  bit(read->flags0, 0x40, info->options & 0x01);
  bit(read->flags1, 0x01, info->status & 0x02);
  bit(read->flags1, 0x10, info->options & DBI_OPT_DEFAULT_IS_NODATA);
  read->data_class = info->data_class;
  read->default_value = info->default_value;
  read->state_count = uint16_t(info->state_count);
  CopyName(read->units, info->units, 20);
  read->deadband = info->deadband;
}

// Returns 0 for a wrong driver or an index record that cannot be read. A field whose point is
// missing is no failure: the result is 1 and QVF_POINT_MISSING tells of it.
int ZarnDB_fld_info_check(int driver_id, DbndxInfo* dbndx, QvField* field, DbInfo* info,
                          ReadInfo* read) {
  if (driver_id != 3 && driver_id != 4) {
    QvSetErrMsg(25448);
    return 0;
  }
  if (dbndx) {
    // The time the index was set is its own: a check (of a trend read) does not set it anew.
    const double set_time = dbndx->set_time;
    if (!get_ZarnDBInfo(nullptr, dbndx, nullptr, 11, 0, 0, nullptr)) return 0;
    dbndx->set_time = set_time;
    dbndx->uc_index = 0;
    // When the units cannot be converted, the display units are replaced by the record's own, so
    // that the label agrees with values shown unconverted.
    if ((dbndx->rec_type == CLOCK_REC_TYPE || dbndx->rec_type == 1) && dbndx->units[0] &&
        dbndx->display_units[0]) {
      int index = 0;
      if (get_uc_info(0, dbndx->units, dbndx->display_units, 0, 0, &index))
        dbndx->uc_index = index;
      else
        CopyName(dbndx->display_units, dbndx->units, 20);
    }
  }
  if (!field) return 1;
  // A given info or read becomes the field's unless the field owns its own; a null one is replaced
  // by what the field already has.
  if (!info)
    info = field->dbinfo;
  else if (!(field->flags & QVF_OWN_DBINFO))
    field->dbinfo = info;
  if (!read)
    read = field->readinfo;
  else if (!(field->flags & QVF_OWN_READINFO))
    field->readinfo = read;
  if (!info) return 1;
  // Cleared before the lookup, so a point that is found again loses the mark.
  field->flags &= uint8_t(~QVF_POINT_MISSING);
  if (!get_ZarnDBInfo(info, nullptr, nullptr, 8, 0, 0, nullptr)) field->flags |= QVF_POINT_MISSING;
  update_fld_from_db_info(info, field);
  if (read) {
    init_read_from_db_info(info, read);
    // Comes after init_read_from_db_info, which has just put the record's default there; the
    // field's default takes precedence.
    read->default_value = field->default_value;
    read->flags0 |= 0x04;
  }
  return 1;
}
