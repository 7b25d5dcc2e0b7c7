// The drivers' state, text tables, the driver entry get_ZarnDBInfo and the field slots.
#include "trend/engine/dbdrivers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "client/ByteOrder.h"
#include "client/access.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "trend/engine/src/dbcommon.h"
#include "trend/engine/trendretrieve.h"

// Room for 12 characters and the terminator. Empty means not yet set: the first get_ZarnDBInfo
// call fills it from the environment.
char def_srvr[13];
// Another name for the client library's record buffer, not a second one. Null is taken as not
// attached, and each settings read overwrites what the previous one left there.
uint8_t*& ZRDBmsgPtr = _GstDbRec;
int16_t DB_id;

char* Qv_DbDrvrsText[DB_DRIVERS];
char* Qv_DbDrvrsDesc[DB_DRIVERS];
const char RecTypeMnem[] = "GNLSAT";
char* RecTypeText[9];
char* AccSubtypeText[13];
char* TimeGroupName;
char* TimeRecText[4];
char* TimeRecDesc[3];
char* ReadTypeText[5];

namespace {

// Stands in the last slot of RecTypeText, AccSubtypeText and TimeRecText, so those tables can be
// walked without a count.
constexpr char kEndMarker[] = "\xFF";
// The clock's units, kept with the tables so that a clock read asks the server nothing.
char* TimeUnits;

// Record data fields read by the settings read (byte offsets).
constexpr size_t kFlags = 20, kValue = 12, kDescription = 68, kTag = 229, kNormalColour = 260,
                 kModeWord = 264, kAlarmEnable = 270, kU272 = 272, kU276 = 276, kU280 = 280,
                 kConvMode = 44, kRawValue = 36, kUnits = 288, kRawLow = 312, kRawHigh = 320,
                 kEuLow = 328, kEuHigh = 336, kF344 = 344, kLimits = 352, kLimitDeadband = 384,
                 kPrecision = 400, kLimitColours = 404, kValueDeadband = 448, kStateBits = 290,
                 kAlarmState = 292, kStateTexts = 294, kStateColours = 464, kLogicalI60 = 60,
                 kMultiBase = 38, kMultiI40 = 40, kAccElements = 348, kAccRollover = 444,
                 kAccF452 = 452, kIndirectColour = 252;

// The extra block: five f64 (limits 1-4, limit deadband), the alarm state byte, 27 reserved
// bytes, the four limit colours.
constexpr size_t kExtraAlarmState = 40, kExtraColours = 68, kExtraSize = 84;

char* Copy(const char* text) {
  char* c = strdup(text);
  if (!c) Qvmemfail("qv_db_drvrs_text_init()");
  return c;
}

// Frees the old string first, so the tables can be filled repeatedly; static slots start null,
// which free accepts. A pointer kept from a slot is dead after a refill, and text must not point
// into the slot itself.
void Refill(char*& slot, const char* text) {
  free(slot);
  slot = Copy(text);
}

void RefillMsg(char*& slot, int number, int max) {
  char text[129];
  Refill(slot, Qvmsgtxt(number, text, nullptr, max));
}

// TimeGroupName stands for all the tables, as one call of qv_db_drvrs_text_init fills them
// together.
void EnsureTexts() {
  if (!TimeGroupName) qv_db_drvrs_text_init();
}

// A record text of the record data: width characters, trailing blanks removed.
void RecordText(char* out, const uint8_t* r, size_t at, size_t width) {
  // The terminator is added here, so a field filled to its full width is handled too; out needs
  // width + 1 bytes.
  std::memcpy(out, r + at, width);
  out[width] = '\0';
  del_str_space(out, 't', nullptr);
}

// Taking on as bool matters: a mask result such as 0x8000 counts as true, where a byte parameter
// would cut it to 0.
void SetBit(uint8_t& byte, uint8_t bit, bool on) { byte = on ? (byte | bit) : (byte & ~bit); }

// Builds the settings from the local clock and the text tables, with no record read. The buffer
// pointer returned only signals success; it holds no clock data.
char* ClockSettings(DbInfo* d) {
  EnsureTexts();
  const double now = std::floor(trend_now());
  update_dbinfo_cur_val(d, &now);
  // Only bit 0x80 of the earlier status survives; the rest is set afresh.
  d->status = uint8_t((d->status & 0x80) | DBI_FOUND | 0x02 | 0x08);
  d->db_index = 0;
  d->word568 = 0;
  d->reserved2 = 0;
  d->data_class = 1;
  snprintf(d->units, sizeof d->units, "%.20s", TimeUnits ? TimeUnits : "");
  d->default_value = 0;
  // Compares only as many characters as the given name has, so a shortened name finds the first
  // time record starting with it. An empty or unknown name ends up at 0.
  const size_t n = strlen(d->record);
  d->subindex = 0;
  for (uint16_t i = 0; i < 3; ++i)
    if (TimeRecText[i] && std::strncmp(TimeRecText[i], d->record, n) == 0) {
      d->subindex = i;
      break;
    }
  snprintf(d->description, sizeof d->description, "%s",
           TimeRecDesc[d->subindex] ? TimeRecDesc[d->subindex] : "");
  static const int16_t widths[3] = {17, 8, 10}, precisions[3] = {0, 0, 4};
  d->width = widths[d->subindex];
  d->precision = precisions[d->subindex];
  d->raw_low = d->range_low = 0;
  // The range runs from 0 to the present moment, so its upper end differs with each settings read.
  d->raw_high = d->range_high = d->value688 = now;
  return reinterpret_cast<char*>(ZRDBmsgPtr);
}

// Width of the longer of the two range ends formatted with the precision.
int16_t RangeWidth(double low, double high, int precision) {
  // The clamp bounds the text: the largest double has 309 digits, which with sign, point and 30
  // decimals makes 341 characters, within the 512. A range of 0 to 100 with precision 1 compares
  // "0.0" with "100.0" and gives 5.
  int p = precision < 0 ? 0 : precision > 30 ? 30 : precision;
  char a[512], b[512];
  int la = snprintf(a, sizeof a, "%.*f", p, low), lb = snprintf(b, sizeof b, "%.*f", p, high);
  int w = la > lb ? la : lb;
  // For finite ends this is met only when the precision exceeds the clamp of 30, for example
  // precision 40 with a range of 0 to 1, which formats to 32 characters.
  if (w < precision) w = 7;
  return int16_t(w);
}

// The extra block of alarm settings, as far as the caller's block holds it.
void FillExtra(DbInfo* d, const uint8_t* r, int type) {
  // The caller must both set the option and supply the block; otherwise nothing is written.
  if (!(d->options & DBI_OPT_EXTRA_WANTED) || !d->extra) return;
  uint8_t block[kExtraSize] = {};
  if (type == 1) {
    std::memcpy(block, r + kLimits, 32);
    std::memcpy(block + 32, r + kLimitDeadband, 8);
    std::memcpy(block + kExtraColours, r + kLimitColours, 16);
  } else {
    block[kExtraAlarmState] = uint8_t(LeGetU16(r, kAlarmState));
  }
  // A shorter block gets the leading part: one of 40 bytes receives the limits and deadband but no
  // colours.
  size_t n = d->extra_size < kExtraSize ? d->extra_size : kExtraSize;
  std::memcpy(d->extra, block, n);
}

void StateSettings(DbInfo* d, const uint8_t* r, int type) {
  d->state_count = 8;
  const double state = LeGetU8(r, kValue);
  update_dbinfo_cur_val(d, &state);
  const int n = LeGetU16(r, kStateBits);
  const int base = LeGetI16(r, kMultiBase);
  for (int j = 0; j < 8; ++j) {
    char* text = d->state_text[j];
    // n bits give 1 << n states: with n = 2, slots 0-3 are real and 4-7 get the filler text and
    // white. Testing n < 8 first keeps an odd count in the record from becoming an oversized
    // shift.
    if (n < 8 && (1 << n) <= j) {
      Qvmsgtxt(25010, text, nullptr, 20);
      d->state_colour[j] = 0xFFFFFF;
    } else if (type == 2) {
      // State texts lie 21 bytes apart though 20 are used, so state 7 starts at 294 + 147 = 441.
      RecordText(text, r, kStateTexts + 21 * size_t(j), 20);
      d->state_colour[j] = LeGetI32(r, kStateColours + 4 * size_t(j));
    } else {
      // A multi-state record's state texts are the messages from its base number on.
      int colour = 0;
      Qvmsgtxt(base + j, text, &colour, 20);
      d->state_colour[j] = colour;
    }
  }
  d->default_value = 0;
  d->raw_low = 0;
  d->raw_high = d->range_high = 2.0 * n;
  d->state_bits = uint8_t(n);
  d->value608 = LeGetI32(r, type == 2 ? kLogicalI60 : kMultiI40);
  d->range_low = 0;
  d->precision = 0;
  d->width = 20;
  FillExtra(d, r, type);
}

void NumericSettings(DbInfo* d, const uint8_t* r) {
  d->conv_mode = LeGetI16(r, kConvMode);
  const double value = LeGetF64(r, kValue);
  update_dbinfo_cur_val(d, &value);
  RecordText(d->units, r, kUnits, 20);
  d->default_value = 0;
  d->raw_low = LeGetF64(r, kRawLow);
  d->raw_high = LeGetF64(r, kRawHigh);
  d->raw_value = LeGetF64(r, kRawValue);
  d->range_low = LeGetF64(r, kEuLow);
  d->range_high = LeGetF64(r, kEuHigh);
  d->precision = LeGetI16(r, kPrecision);
  // Needs the range and precision stored just above, so it has to follow them.
  d->width = RangeWidth(d->range_low, d->range_high, d->precision);
  const double deadband = LeGetF64(r, kValueDeadband), span = d->range_high - d->range_low;
  // The record holds the deadband in units of the value, DbInfo in percent of the range: 0.5 over
  // a span of 200 becomes 0.25. A tiny or negative span gives 0 instead of a division by almost
  // nothing.
  d->deadband = deadband > 1e-7 && span > 1e-7 ? deadband / span * 100.0 : 0;
  d->value680 = LeGetF64(r, kF344);
  FillExtra(d, r, 1);
}

// Reads the record by its names into the shared buffer, then copies out the fields common to the
// types and those of its own type. The returned pointer is that buffer, so its contents last only
// until the next read into it.
char* RecordSettings(DbInfo* d) {
  const int type = d->rec_type;
  uint16_t index = 0;
  int status = CSQuery(6, d->server, d->group, type, d->record, &index, nullptr,
                       Sizeof_DBRec(type), ZRDBmsgPtr);
  if (status != 1) {
    // A server not reached says nothing of the record: told as such, not as a record missing.
    if (status == DB_RESULT_NOT_LOCATED || status == DB_RESULT_SEND_FAILED) {
      QvSetErrMsg(25449, d->server);
    } else {
      char type_name[129];
      Qvmsgtxt(28200 + type, type_name, nullptr, 80);
      QvSetErrMsg(25450, type_name, d->server, d->group, d->record);
    }
    // Both kinds of failure end with index 0 and the same status; only the message tells them
    // apart.
    d->db_index = 0;
    d->word568 = 0;
    d->status = uint8_t((d->status & ~DBI_FOUND) | DBI_NOT_FOUND);
    return nullptr;
  }
  const uint8_t* r = ZRDBmsgPtr;
  const uint32_t flags = LeGetU32(r, kFlags);
  d->driver_id = ZARN_DRIVER_ID;
  d->db_index = LeGetU16(r, 0);
  d->word568 = 0;
  d->reserved2 = 0;
  uint8_t s = uint8_t((d->status | DBI_FOUND) & ~DBI_NOT_FOUND);
  // Either of the two flag bits in 0x1800 sets 0x02, while 0x04 needs 0x1000 alone.
  SetBit(s, 0x02, flags & 0x1800);
  SetBit(s, 0x04, flags & 0x1000);
  // Drops among others the 0x08 that ClockSettings sets, so a DbInfo that described the clock
  // before does not keep it.
  s &= uint8_t(~0x88);
  SetBit(s, 0x20, flags & 0x40);
  SetBit(s, 0x40, flags & 0x8000);
  d->status = s;
  // Type 7 is kept out because its colour lies at another offset; its own case below reads
  // description, tag and colour. Its mode and alarm words in DbInfo stay as they were.
  if (type != 7) {
    RecordText(d->description, r, kDescription, 80);
    RecordText(d->tag_text, r, kTag, 20);
    d->state_colour[0] = LeGetI32(r, kNormalColour);
    d->mode_word = LeGetU16(r, kModeWord);
    const uint16_t enable = LeGetU16(r, kAlarmEnable);
    SetBit(d->alarm_flags, 0x02, enable != 0);
    if (enable != 0) {
      int kind = 1;
      // An accumulator's word at this offset is its accumulation mode, so type 4 keeps kind 1. For
      // the others mode word 1 gives kind 2, stored as 0x08 in bits 2 and 3.
      if (type != 4) kind = d->mode_word == 0 ? 1 : d->mode_word == 1 ? 2 : 3;
      if (type == 1 || type == 2 || type == 4 || type == 6)
        d->alarm_flags = uint8_t((d->alarm_flags & ~0x0C) | (kind << 2));
    }
    d->alarm_enable = enable;
    d->rec_u272 = LeGetU32(r, kU272);
    d->rec_u276 = LeGetU32(r, kU276);
    for (int i = 0; i < 4; ++i) d->rec_u280[i] = LeGetU16(r, kU280 + 2 * size_t(i));
  }
  // Cleared before the switch because each type fills only some of these; otherwise a DbInfo
  // reused for another type would show the previous type's numbers.
  d->value688 = 0;
  d->conv_mode = 0;
  d->word652 = 0;
  d->deadband = 0;
  d->value680 = 0;
  d->raw_value = 0;
  d->value608 = 0;
  d->options &= uint8_t(~0x04);
  SetBit(d->alarm_flags, 0x10, flags & 0x800000);
  switch (type) {
    case 1:
      NumericSettings(d, r);
      break;
    case 2:
    case 6:
      StateSettings(d, r, type);
      break;
    case 3:
      update_dbinfo_cur_val(d, reinterpret_cast<const char*>(r + kUnits));
      d->precision = 0;
      // The record is 592 bytes and the text starts at 288, which leaves 304 with the terminator.
      d->width = 303;  // what the record holds
      d->default_value = 0;
      break;
    case 4: {
      // The subindex picks one of the twelve elements; anything beyond 11 falls back to element 0.
      const int element = d->subindex < 12 ? d->subindex : 0;
      const double value = LeGetF64(r, kAccElements + 8 * size_t(element));
      update_dbinfo_cur_val(d, &value);
      RecordText(d->units, r, kUnits, 20);
      d->default_value = 0;
      // In an accumulator record these two offsets hold the factor and the divisor, as Accumulator
      // in dbalarms.cpp uses them, so that is what the range fields carry for type 4.
      d->range_low = LeGetF64(r, kRawLow);
      d->range_high = LeGetF64(r, kRawHigh);
      d->raw_high = LeGetF64(r, kAccRollover);
      d->value680 = LeGetF64(r, kAccF452);
      d->precision = 0;
      d->width = 9;
      break;
    }
    case 7:
      RecordText(d->description, r, kDescription, 80);
      RecordText(d->tag_text, r, kTag, 20);
      d->state_colour[0] = LeGetI32(r, kIndirectColour);
      break;
    default:
      break;
  }
  return reinterpret_cast<char*>(ZRDBmsgPtr);
}

// Success is told by the pointer, not the number: the clock returns a valid pointer to index 0.
// The pointer leads into d and lives as long as d does.
char* LookUpIndex(DbInfo* d) {
  if (d->rec_type == CLOCK_REC_TYPE) {
    d->db_index = 0;
    return reinterpret_cast<char*>(&d->db_index);
  }
  uint32_t found = CSGetIndex(d->server, d->group, d->rec_type, d->record);
  // Only the low 16 bits are the index, and 0 there means the record was not found.
  if ((found & 0xFFFF) == 0) {
    QvSetErrMsg(25451, "", d->server, d->group, d->record);
    d->status = uint8_t((d->status & ~DBI_FOUND) | DBI_NOT_FOUND);
    return nullptr;
  }
  d->status &= uint8_t(~DBI_NOT_FOUND);
  d->db_index = uint16_t(found & 0xFFFF);
  return reinterpret_cast<char*>(&d->db_index);
}

// Fills whichever of the two structures is given with the clock as the time index; with neither,
// it returns null.
char* ClockDefaults(DbndxInfo* x, DbSelectInfo* s) {
  EnsureTexts();
  if (x) {
    x->rec_type = CLOCK_REC_TYPE;
    x->subindex = 0;
    snprintf(x->name, sizeof x->name, "%s", TimeRecText[0] ? TimeRecText[0] : "");
    Qvmsgtxt(25511, x->units, nullptr, 20);
    // Display units already chosen by the caller are kept, as is a server name in the selection
    // below.
    if (!x->display_units[0]) snprintf(x->display_units, sizeof x->display_units, "%s", x->units);
    x->value164 = 0;
    x->set_time = std::floor(trend_now());
    x->value172 = 1;
    x->value180 = 0.01;
  }
  if (s) {
    if (!s->server[0]) snprintf(s->server, sizeof s->server, "%s", def_srvr);
    Qvmsgtxt(25510, s->group, nullptr, 12);
    Qvmsgtxt(25516, s->record, nullptr, 12);
    Qvmsgtxt(28205, s->type_text, nullptr, 12);
    Qvmsgtxt(25512, s->field_text, nullptr, 12);
    Qvmsgtxt(25521, s->data_is_text, nullptr, 12);
    s->type_index = CLOCK_REC_TYPE;
    s->field_index = 0;
    s->data_is_index = 1;
    Qvmsgtxt(25511, s->units, nullptr, 20);
  }
  return x || s ? def_srvr : nullptr;
}

// Any of the arrays may be null. The field goes first, while the ReadInfo it points to still
// exists.
void FreeSlot(int i, QvField** fields, DbInfo** dbinfos, ReadInfo** readinfos, int flag) {
  if (fields) free_qv_field(&fields[i], flag);
  if (dbinfos) free_dbinfo(&dbinfos[i]);
  if (readinfos) free_read_info(&readinfos[i], flag);
}

// Runs no constructor: T has to be valid as all zero bytes, with its pointers starting null.
template <class T>
T* Zeroed(const char* function) {
  T* p = static_cast<T*>(calloc(1, sizeof(T)));
  if (!p) Qvmemfail(function);
  return p;
}

}  // namespace

void qv_db_drvrs_text_init() {
  for (int i = 0; i < DB_DRIVERS; ++i) {
    // Driver texts start at 25400, descriptions at 25406 and read type texts at 25412, so more
    // than six drivers would run into the next group.
    RefillMsg(Qv_DbDrvrsText[i], 25400 + i, 6);
    RefillMsg(Qv_DbDrvrsDesc[i], 25406 + i, 12);
  }
  RefillMsg(RecTypeText[0], 25010, 80);
  // The slot number equals the record type, which lets a type index the table directly.
  for (int i = 1; i <= 7; ++i) RefillMsg(RecTypeText[i], 28200 + i, 80);
  Refill(RecTypeText[8], kEndMarker);
  for (int i = 0; i < 12; ++i) RefillMsg(AccSubtypeText[i], 28850 + i, 80);
  Refill(AccSubtypeText[12], kEndMarker);
  RefillMsg(TimeGroupName, 25510, 80);
  RefillMsg(TimeUnits, 25511, 20);
  for (int i = 0; i < 3; ++i) {
    RefillMsg(TimeRecText[i], 25516 + i, 80);
    RefillMsg(TimeRecDesc[i], 25512 + i, 80);
  }
  Refill(TimeRecText[3], kEndMarker);
  for (int i = 0; i < 5; ++i) RefillMsg(ReadTypeText[i], 25412 + i, 80);
}

// RecordSettings asks the server for this many bytes, so a size must agree with the record layout.
// Only the low byte of type counts; a type above 7 gives 0.
int Sizeof_DBRec(int type) {
  static const int sizes[8] = {int(ZDB_BUFFER_SIZE), 472, 500, 592, 460, 472, 296, 436};
  type &= 0xFF;
  return type > 7 ? 0 : sizes[type];
}

// Commands 0 and 1 attach and have to come first, as the others are refused without the buffer.
// Success is any non-null pointer, whose meaning depends on the command: the server name, the
// record buffer or a field inside info.
char* get_ZarnDBInfo(DbInfo* info, DbndxInfo* dbndx, uint8_t* access, int command, int, int,
                     DbSelectInfo* select) {
  if (!def_srvr[0]) {
    const char* name = std::getenv("SRVRNAME");
    if (!name || !*name) {
      QvSetErrMsg(25005, "SRVRNAME");
      return nullptr;
    }
    // A longer name is refused: cut, it would name another server.
    if (std::strlen(name) >= sizeof def_srvr) {
      QvSetErrMsg(25027, name, "SRVRNAME", std::to_string(sizeof def_srvr - 1).c_str());
      return nullptr;
    }
    snprintf(def_srvr, sizeof def_srvr, "%s", name);
  }
  // Only the low byte selects the command, so 264 acts as 8. Numbers without a case return null
  // and set no message.
  command &= 0xFF;
  if (command > 15) return nullptr;
  if (command >= 2 && !ZRDBmsgPtr) {
    QvSetErrMsg(25452, def_srvr);
    return nullptr;
  }
  switch (command) {
    case 0:
    case 1: {
      // A repeated command 0 or 1 does not attach again; it only refreshes the access level and
      // the defaults.
      if (!ZRDBmsgPtr) {
        void* buffer = command == 0 ? ClientServerAttach(ZDB_BUFFER_SIZE, def_srvr)
                                    : DefaultServerAttach(ZDB_BUFFER_SIZE);
        if (!buffer) {
          snprintf(PW_err_msg, sizeof PW_err_msg, "Unable to attach to DB server '%s'", def_srvr);
          return nullptr;
        }
        qv_db_drvrs_text_init();
      }
      // The buffer belongs to the client library and may already exist when the first call comes,
      // in which case the tables have not been filled above.
      EnsureTexts();
      CurrentAccessLevelAM();
      if (access) *access = uint8_t(GuAccessLevel);
      // Without dbndx the selection is not filled either; command 11 can fill it alone.
      if (!dbndx) return def_srvr;
      return ClockDefaults(dbndx, select);
    }
    case 2:
      if (!access) return nullptr;
      *access = uint8_t(CurrentAccessLevelAM());
      return def_srvr;
    case 8:
      if (!info) return nullptr;
      return info->rec_type == CLOCK_REC_TYPE ? ClockSettings(info) : RecordSettings(info);
    case 9:
      if (!info) return nullptr;
      info->word568 = 0;
      return reinterpret_cast<char*>(&info->word568);
    case 10:
      return info ? LookUpIndex(info) : nullptr;
    case 11:
      return ClockDefaults(dbndx, select);
    case 15:
      return def_srvr;
    default:
      return nullptr;
  }
}

// Returns the slot counted from 1, or 0 on failure. A requested slot is honoured only when it is
// occupied; otherwise the first empty one is taken, so the caller must go by the returned number.
int assign_data_structs(DbSelectInfo* select, int slot, int16_t* used, int driver_id,
                        QvField** fields, DbInfo** dbinfos, ReadInfo** readinfos, int count,
                        int flag) {
  if (!fields || !dbinfos || !readinfos || count <= 0 || slot > count) {
    char n[16];
    snprintf(n, sizeof n, "%d", count);
    QvSetErrMsg(26012, n);
    return 0;
  }
  int i = -1;
  bool fresh = false;
  if (slot > 0 && fields[slot - 1]) {
    i = slot - 1;
  } else {
    for (int k = 0; k < count && i < 0; ++k)
      if (!fields[k]) i = k;
    if (i < 0) {
      char n[16];
      snprintf(n, sizeof n, "%d", count);
      QvSetErrMsg(26012, n);
      if (used) *used = int16_t(count);
      return 0;
    }
    fresh = true;
  }
  // Whatever the slot still holds goes first.
  FreeSlot(i, fields, dbinfos, readinfos, flag);
  QvField* field = fields[i] = Zeroed<QvField>("assign_data_structs()");
  DbInfo* info = dbinfos[i] = Zeroed<DbInfo>("assign_data_structs()");
  ReadInfo* read = readinfos[i] = Zeroed<ReadInfo>("assign_data_structs()");
  // The order matters: info is filled from the selection first, then the ReadInfo and the field
  // are initialised from info. The field's slot_index counts from 0, one less than the returned
  // slot.
  get_db_select_info(select, info, driver_id);
  init_read_from_db_info(info, read);
  field->slot_index = int16_t(i);
  field->readinfo = read;
  init_fld_from_db_info(info, field);
  // A replaced slot was counted when it was first taken.
  if (used && fresh) ++*used;
  return i + 1;
}

void delete_data_structs(int slot, int16_t* used, QvField** fields, DbInfo** dbinfos,
                         ReadInfo** readinfos, int count, int flag) {
  if (slot <= 0) {
    for (int i = 0; i < count; ++i) FreeSlot(i, fields, dbinfos, readinfos, flag);
    if (used) *used = 0;
    return;
  }
  if (slot > count) return;
  // Has to be determined before the slot is freed, so that deleting an empty slot does not lower
  // the count.
  const bool occupied = (fields && fields[slot - 1]) || (dbinfos && dbinfos[slot - 1]) ||
                        (readinfos && readinfos[slot - 1]);
  FreeSlot(slot - 1, fields, dbinfos, readinfos, flag);
  if (used && occupied && *used > 0) --*used;
}

// A null src clears dst. As the old text is freed first, dst must be zeroed or filled already, not
// raw memory.
void copy_dbinfo(DbInfo* dst, const DbInfo* src) {
  if (!dst || dst == src) return;
  free(dst->cur_text);
  dst->cur_text = nullptr;
  // The caller's own fields stay with the record.
  void* widget = dst->widget;
  DbInfo* next = dst->next;
  const uint8_t gen = dst->gen_data_type;
  if (!src) {
    if ((dst->options & DBI_OPT_EXTRA_OWNED) && dst->extra) free(dst->extra);
    memset(static_cast<void*>(dst), 0, sizeof *dst);
  } else {
    memcpy(static_cast<void*>(dst), src, sizeof *dst);
  }
  // The copy or clearing above overwrote these three, so they go back afterwards.
  dst->widget = widget;
  dst->next = next;
  dst->gen_data_type = gen;
  if (!src) return;
  dst->cur_value = 0;
  // After the byte copy this points at src's text; left in place, the next copy into dst would
  // free a string that src still uses.
  dst->cur_text = nullptr;
  dst->cur_valid = 0;
  memset(dst->pad641, 0, sizeof dst->pad641);
  dst->word644 = 0;
  // Type 3 carries text and the other types a number, so the pointer passed has to match the
  // record type.
  if (src->rec_type == 3)
    update_dbinfo_cur_val(dst, src->cur_text);
  else
    update_dbinfo_cur_val(dst, &src->cur_value);
  if (dst->extra && (dst->options & DBI_OPT_EXTRA_OWNED)) {
    // dst needs its own block, since two records owning the same one would both free it. The new
    // block is zeroed, not copied, and a size of 0 still gets one byte so that null means failure.
    dst->extra = calloc(1, dst->extra_size ? dst->extra_size : 1);
    if (!dst->extra) Qvmemfail("copy_dbinfo()");
  }
}
