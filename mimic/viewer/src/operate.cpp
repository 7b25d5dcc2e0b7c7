// The operator controls of database links: dialog-list choices, toggles, increments, canned
// values and the acknowledgement of one record, written into the record's field (read with
// lock, write by index, save) or handed to the program Control.
#include <unistd.h>

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/RecordHeader.h"
#include "client/RequestType.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/events.h"
#include "client/faultlog.h"
#include "client/numtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/updm.h"
#include "mimic/objects/dynvalues.h"
#include "mimic/viewer/panelview.h"
#include "mimic/viewer/pvactions.h"
#include "mimic/viewer/pvcontrols.h"
#include "mimic/viewer/pvfields.h"
#include "platform/proc/proc.h"
#include "suite/dvldial.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvaltu.h"
#include "toolkit/qvmsg.h"

std::string PvLinkServer(DynRec* link) {
  const DynDbLink* db = DynDbLinkOf(link);
  return std::string(db->server, strnlen(db->server, sizeof db->server));
}

namespace {

// What the operator is told of a control that did not reach the record.
constexpr int kMsgNotWritten = 29470;         // the value is not written to group record
constexpr int kMsgControlNotStarted = 29471;  // Control is not started for group record
constexpr int kMsgNotAcknowledged = 29472;    // the alarm of group record is not acknowledged

bool IsOperatorControl(const DynRec* link) { return link->h.flags & DYN_OPERATOR_CONTROL; }

int FieldLength(const DynField* f) { return f->e.kind == 'F' ? 4 : f->e.size; }

// The field's current bytes (8 at most are read as a number) as record data at offset 0.
struct Current {
  uint8_t bytes[512] = {};
  uint16_t index = 0;
  bool ok = false;
};

void ControlFailed(const DynRec* link, int number, bool log);

// The field's current value; when it cannot be read and the control rests on it, the control
// fails and the operator is told by message failed (0: nothing said).
Current ReadCurrent(DynRec* link, DynField* f, int failed = 0) {
  Current c;
  c.ok = ReadValueFromDatabase(link, f, &c.index, c.bytes, sizeof c.bytes) == 1;
  if (!c.ok && failed != 0) ControlFailed(link, failed, true);
  return c;
}

// A copy of the entry reading its field at offset 0 of the bytes read.
DynField AtZero(const DynField* f) {
  DynField copy = *f;
  copy.e.offset = 0;
  return copy;
}

double Number(const DynField* f, const Current& c, const char* accepted) {
  const DynField z = AtZero(f);
  return PvFieldNumber(&z, PvData{c.bytes, static_cast<int>(sizeof c.bytes)}, accepted);
}

// Whether v can be stored in a field of the kind without changing it: a finite number (a
// field never gets "not a number" or an infinity from an operator) whose whole part lies in
// an integer kind's range. wide: a 16-bit C.
bool Storable(char kind, double v, bool wide) {
  if (!std::isfinite(v)) return false;
  const double whole = std::trunc(v);
  auto within = [whole](double lo, double hi) { return whole >= lo && whole <= hi; };
  switch (kind) {
    case 'B': return within(0, UINT8_MAX);
    case 'C': return within(0, wide ? UINT16_MAX : UINT8_MAX);
    case 'I': case 'L': return within(INT32_MIN, INT32_MAX);
    case 'T': case 'U': return within(0, UINT32_MAX);
    case 'i': return within(INT16_MIN, INT16_MAX);
    case 'u': return within(0, UINT16_MAX);
    default: return true;
  }
}

// The value in the field's type for the bytes to write; false for letters not written.
bool Encode(const DynField* f, double v, uint32_t current_word, uint8_t out[8], const char* kinds) {
  std::memset(out, 0, 8);
  const char kind = static_cast<char>(f->e.kind);
  if (kind == 0 || !std::strchr(kinds, kind)) return false;
  switch (kind) {
    case 'B': out[0] = static_cast<uint8_t>(static_cast<long>(v)); return true;
    case 'C':
      if (std::strchr(kinds, 'W')) {  // a 16-bit C (canned values)
        const uint16_t u = static_cast<uint16_t>(static_cast<long>(v));
        std::memcpy(out, &u, 2);
      } else {
        out[0] = static_cast<uint8_t>(static_cast<long>(v));
      }
      return true;
    case 'D': std::memcpy(out, &v, 8); return true;
    case 'F': {
      const uint32_t mask = static_cast<uint32_t>(static_cast<uint16_t>(f->e.size));
      const uint32_t w = v != 0 ? (current_word | mask) : (current_word & ~mask);
      std::memcpy(out, &w, 4);
      return true;
    }
    case 'I': case 'L': {
      const int32_t i = static_cast<int32_t>(v);
      std::memcpy(out, &i, 4);
      return true;
    }
    case 'T': case 'U': {
      const uint32_t u = static_cast<uint32_t>(static_cast<long long>(v));
      std::memcpy(out, &u, 4);
      return true;
    }
    case 'i': {
      const int16_t i = static_cast<int16_t>(v);
      std::memcpy(out, &i, 2);
      return true;
    }
    case 'u': {
      const uint16_t u = static_cast<uint16_t>(static_cast<long>(v));
      std::memcpy(out, &u, 2);
      return true;
    }
    default: return false;
  }
}

// A control that did not go through: said in the fault log and to the operator in a box, so
// that a click that changed nothing is not taken for one that did.
void ControlFailed(const DynRec* link, int number, bool log = true) {
  const DynDbLink* db = DynDbLinkOf(const_cast<DynRec*>(link));
  char group[sizeof db->group + 1], record[sizeof db->record + 1];
  std::snprintf(group, sizeof group, "%.*s", static_cast<int>(sizeof db->group), db->group);
  std::snprintf(record, sizeof record, "%.*s", static_cast<int>(sizeof db->record), db->record);
  char text[512];
  QvFormatMsg(text, sizeof text, number, group, record);
  if (log) FaultLog(GszAppName, text);
  PtAskQuestion(GstPV.window, GszAppName, Cp866ToUtf8(text).c_str(), nullptr, "OK", nullptr,
                nullptr, 1);
}

// The action text of a write's event: a field other than the value (a limit, a flag, a
// text) is named as the server describes it, so that the event is not read as a value of
// the point.
std::string WriteAction(const DynDbLink* db, const DynField* f) {
  std::string action = "PanelView";
  if (!f || f->e.field <= 1) return action;
  int type = db->record_type;
  if (type == 7 && db->indirect_type != 0) type = db->indirect_type;
  char server[sizeof db->server + 1] = {};
  std::memcpy(server, db->server, sizeof db->server);
  int n = 0;
  const auto* d = static_cast<const uint8_t*>(GetFieldData(server, type, f->e.field, 255, &n));
  if (!d || n < 1) return action;
  const char* name = reinterpret_cast<const char*>(d + FieldDefImage::Name);
  const std::string field(name, strnlen(name, 48));
  return field.empty() ? action : field + ": " + action;
}

// A direct write of the operator: the level and the bars checked, the write logged as an
// operator event; one that fails is told. size: the bytes the value holds.
void Write(DynRec* link, DynField* f, const void* bytes, int size, const char* shown) {
  if (!PvMayOperate(kUserBarControls, PvLinkServer(link).c_str())) return;
  DynDbLink* db = DynDbLinkOf(link);
  if (WriteValueToDatabase(link, f, bytes, size) == 1)
    GenOpLogEvent(db->group, db->record, GszUserName, getnid(), shown, WriteAction(db, f).c_str());
  else
    ControlFailed(link, kMsgNotWritten);
}

// A field entry whose length does not fit what the control holds (a damaged dynamics file):
// said once per attempt in the fault log; nothing is read or written.
bool FieldFits(DynRec* link, DynField* entry, int size) {
  const int length = FieldLength(entry);
  if (length > 0 && length <= size) return true;
  const DynDbLink* db = DynDbLinkOf(link);
  char text[256];
  std::snprintf(text, sizeof text,
                "The field at %d of %.80s %.80s is %d bytes long, the control holds %d: "
                "nothing read or written",
                entry->e.offset, db->group, db->record, length, size);
  FaultLog(GszAppName, text);
  return false;
}

// The characters an operator event holds of the value.
constexpr size_t kEventValueMax = 20;

// A value refused for a field (f) or for Control (f NULL): said in the fault log.
void Refused(DynRec* link, const DynField* f, double v) {
  const DynDbLink* db = DynDbLinkOf(link);
  char text[256];
  if (f)
    std::snprintf(text, sizeof text, "The value %s cannot be stored in the '%c' field at %d of "
                  "%.80s %.80s: nothing written", NumberToldText(v, -1).c_str(), static_cast<char>(f->e.kind), f->e.offset,
                  db->group, db->record);
  else
    std::snprintf(text, sizeof text, "The value %g is no number to control %.80s %.80s with: "
                  "nothing sent", v, db->group, db->record);
  FaultLog(GszAppName, text);
  // The operator, whose choice went nowhere, is told too.
  ControlFailed(link, f ? kMsgNotWritten : kMsgControlNotStarted, false);
}

}  // namespace

int PvToldDecimals(DynRec* link, const DynField* f) {
  if (f->e.kind != 'D') return 0;
  const DynDbLink* db = DynDbLinkOf(link);
  if (db->record_type != RecType::Numeric) return -1;
  uint8_t bytes[2] = {};
  uint16_t index = 0;
  if (ZarnQuery(REQ_READ_RECORD, db->server, db->group, db->record_type, db->record, &index,
                nullptr, 2, NumericRec::Precision, bytes) != 1)
    return -1;
  return bytes[0] | bytes[1] << 8;
}

void PvWriteNumber(DynRec* link, DynField* f, double v, const char* kinds) {
  const char kind = static_cast<char>(f->e.kind);
  // A 16-bit C only where the field holds two bytes: an 8-bit one gets the low byte alone.
  const bool wide = std::strchr(kinds, 'W') != nullptr && FieldLength(f) >= 2;
  if (kind != 0 && std::strchr(kinds, kind) && !Storable(kind, v, wide)) {
    Refused(link, f, v);
    return;
  }
  uint32_t word = 0;
  if (f->e.kind == 'F') {
    Current c = ReadCurrent(link, f, kMsgNotWritten);
    if (!c.ok) return;
    std::memcpy(&word, c.bytes, 4);
  }
  uint8_t out[8];
  if (!Encode(f, v, word, out, kinds)) return;
  // The event tells what was written: a whole-number field keeps the whole part (never the
  // rounded one), a flag field the state set; + 0.0 keeps -0.4's whole part from reading "-0".
  const double written = kind == 'D' ? v : kind == 'F' ? (v != 0 ? 1.0 : 0.0) : std::trunc(v) + 0.0;
  Write(link, f, out, sizeof out,
        NumberToldWithDecimals(written, PvToldDecimals(link, f), kEventValueMax).c_str());
}

void PvWriteText(DynRec* link, DynField* f, const char* text) {
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int>(f->e.size, 1)), 0);
  std::snprintf(reinterpret_cast<char*>(bytes.data()), bytes.size(), "%s", text);
  Write(link, f, bytes.data(), static_cast<int>(bytes.size()), text);
}

namespace {

// A record address field from a text: the current address, the text's items over it.
void WriteAddress(DynRec* link, DynField* f, const char* text) {
  Current c = ReadCurrent(link, f);
  RecordAddress address{};
  if (c.ok) std::memcpy(&address, c.bytes, sizeof address);
  const int required = DynDbLinkOf(link)->record_type == RecType::IndirectAddress
                           ? DynDbLinkOf(link)->indirect_type
                           : 0;
  if (GetZarnRecSpecFromString(&address, text, required) == nullptr) return;
  Write(link, f, &address, sizeof address, text);
}

// A number handed to Control as its value text; one that is not a finite number is refused.
void ControlNumber(DynRec* link, double v) {
  if (!std::isfinite(v)) {
    Refused(link, nullptr, v);
    return;
  }
  DoControl(link, PvControlText(v).c_str(), nullptr);
}

const char* AltUnitsName(const DynRec* link, const DynField* f) {
  if (!(f->e.flag_mask & kDynFieldAltUnits) || f->e.units_index == 0 || AltUnitsID == 0)
    return nullptr;
  const char* name = PvAltUnitName(f->e.units_index);
  return name[0] ? name : nullptr;
  (void)link;
}

int DefaultSpawnControl(int mode, const char* path, char* const argv[]) {
  return PvSpawnProc(mode, path, argv);
}

}  // namespace

std::string PvControlText(double v) {
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

void PvTellNotWritten(const DynRec* link) { ControlFailed(link, kMsgNotWritten); }

// ---- reading and writing a field ----

int ReadValueFromDatabase(DynRec* link, DynField* entry, uint16_t* index, void* buffer,
                          int size) {
  if (index) *index = 0;
  if (!FieldFits(link, entry, size)) return 0;
  DynDbLink* db = DynDbLinkOf(link);
  uint16_t found = 0;
  const int status = ZarnQuery(REQ_READ_RECORD, db->server, db->group, db->record_type,
                               db->record, &found, nullptr, FieldLength(entry), entry->e.offset,
                               buffer);
  if (index) *index = found;
  return status;
}

int WriteValueToDatabase(DynRec* link, DynField* entry, const void* value, int size) {
  if (!FieldFits(link, entry, size)) return 0;
  DynDbLink* db = DynDbLinkOf(link);
  const std::uint32_t found = CSGetIndex(db->server, db->group, db->record_type, db->record);
  if (found == 0) return 0;
  // The operator's value is a value written: stamped at the write (its alarms, its history).
  // A record another holds locked is not written over: the operator is told.
  const int status = WriteFieldStamped(db->server, db->record_type, int(found & 0xFFFF),
                                       entry->e.offset, value, FieldLength(entry), false);
  ZarnQuery(REQ_SAVE, db->server, db->group, db->record_type, nullptr, nullptr, nullptr, 0, 0,
            nullptr);
  return status == 1 ? 1 : 0;
}

RecordAddress* GetZarnRecSpecFromString(RecordAddress* address, const char* text,
                                        int required_type) {
  if (address == nullptr || text == nullptr) return nullptr;
  std::vector<std::string> items;
  std::string item;
  for (const char* p = text;; ++p) {
    if (*p == '\0' || *p == '.' || *p == ',' || *p == ' ' || *p == '\n' || *p == '\r') {
      if (!item.empty()) items.push_back(item);
      item.clear();
      if (*p == '\0') break;
      continue;
    }
    item += *p;
  }
  if (items.empty() || items.size() > 4) return nullptr;
  auto TypeOf = [](const std::string& s) {
    if (s.size() == 1 && std::strchr("NLSATMR", s[0])) return static_cast<int>(std::strchr(RecType::Letters, s[0]) - RecType::Letters);
    return std::atoi(s.c_str());
  };
  const size_t n = items.size();
  const int type = n == 1 ? required_type : TypeOf(items[n - 2]);
  if (required_type != 0 && type != required_type) return nullptr;
  if (type <= 0 || type >= 255) return nullptr;
  RecordAddress a = *address;
  // A name longer than its field is refused: cut, it could name another server or record.
  auto fits = [&](size_t i, size_t field) { return items[i].size() < field; };
  if ((n == 4 && !fits(0, sizeof a.server)) || (n >= 3 && !fits(n - 3, sizeof a.group)) ||
      !fits(n - 1, sizeof a.record))
    return nullptr;
  if (n == 4) std::snprintf(a.server, sizeof a.server, "%s", items[0].c_str());
  if (n >= 3) std::snprintf(a.group, sizeof a.group, "%s", items[n - 3].c_str());
  std::snprintf(a.record, sizeof a.record, "%s", items[n - 1].c_str());
  a.recordType = static_cast<int16_t>(type);
  a.index = 0;
  *address = a;
  return address;
}

// ---- Control ----

namespace {

// Starts Control for the link's record; checked: the user's level and bars first, and Shift
// noted makes Control ask for the value.
int StartControl(DynRec* link, const char* value, const char* units, bool checked) {
  if (checked && !PvMayOperate(kUserBarControls, PvLinkServer(link).c_str())) return 0;
  if (checked && (link->h.flags & DYN_CARRIES_VALUE) && KeyCode == 0 &&
      (KeyMod == Pk_Shift_L || KeyMod == Pk_Shift_R)) {
    KeyMod = 0;
    value = nullptr;
  }
  DynDbLink* db = DynDbLinkOf(link);
  std::vector<std::string> args = {"Control", "-D", db->server, "-G", db->group, "-R",
                                   db->record, "-T", std::to_string(db->record_type)};
  if (value) args.insert(args.end(), {"-V", value});
  if (units) args.insert(args.end(), {"-U", units});
  char active[16];
  std::snprintf(active, sizeof active, "-S%d", ServerActive);
  args.push_back(active);
  char path[1024];
  std::snprintf(path, sizeof path, "%s/Control", RunPath());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Control's value box, and a refusal it tells before the box (an inhibited point), stay over
  // the mimic the operator acted in.
  if (GstPV.window) PtWindowOwnStarted(GstPV.window);
  const int spawned = DefaultSpawnControl(P_NOWAIT, path, argv.data());
  PtWindowOwnStarted(nullptr);
  if (spawned < 0) {
    ControlFailed(link, kMsgControlNotStarted);
    return 0;
  }
  return 1;
}

// A dialog choice whose tag is no number for the field: said in the fault log and to the
// operator; nothing written.
void TagRefused(DynRec* link, const DynField* f, const std::string& tag) {
  const DynDbLink* db = DynDbLinkOf(link);
  char text[512];
  std::snprintf(text, sizeof text, "The choice \"%.160s\" is no number for the '%c' field at %d "
                "of %.80s %.80s: nothing written", tag.c_str(), static_cast<char>(f->e.kind),
                f->e.offset, db->group, db->record);
  FaultLog(GszAppName, text);
  ControlFailed(link, kMsgNotWritten, false);
}

}  // namespace

int DoControl(DynRec* link, const char* value, const char* units) {
  return StartControl(link, value, units, true);
}

int PvControlReleased(DynRec* link, const char* value) {
  return StartControl(link, value, nullptr, false);
}

// ---- the controls ----

void DoDialog(DynRec* link, DynField* entry) {
  DialogListInfo* info = DynValue<DialogListInfo>(entry);
  if (info == nullptr) return;
  // No list is offered to a user who may not act.
  if (!PvMayOperate(kUserBarControls, PvLinkServer(link).c_str())) return;
  // The list's file by its whole path: cut, it would name another list, whose tag would be
  // sent to the plant.
  const std::string list = "@" + std::string(DovrelDialPath()) + "/" +
                           std::string(info->file, strnlen(info->file, 48));
  char font[50];
  std::snprintf(font, sizeof font, "%.48s", info->font);
  const char* chosen =
      DvlDialogMenu(GstPV.window, nullptr, font[0] ? font : nullptr, list.c_str());
  if (chosen == nullptr) return;
  const std::string tag = chosen;
  if (IsOperatorControl(link)) {
    DoControl(link, tag.c_str(), nullptr);
    return;
  }
  // A number field takes the tag only when the tag is such a number as a whole: "12.5" is no
  // integer and "abc" no number; cut or taken as 0 they would reach the plant as 12 or 0.
  long long whole = 0;
  double real = 0;
  switch (entry->e.kind) {
    case 'B': case 'C': case 'I': case 'L': case 'T': case 'i': case 'U': case 'u':
      if (TextToWhole(tag, LLONG_MIN, LLONG_MAX, &whole))
        PvWriteNumber(link, entry, static_cast<double>(whole), "BCILTiUu");
      else
        TagRefused(link, entry, tag);
      break;
    case 'D':
      if (TextToReal(tag, &real)) PvWriteNumber(link, entry, real, "D");
      else TagRefused(link, entry, tag);
      break;
    case 'S': PvWriteText(link, entry, tag.c_str()); break;
    case 'R': WriteAddress(link, entry, tag.c_str()); break;
    default: break;
  }
}

int PvToggleState(const DynRec* link, int a, int states) {
  int next = a;
  const bool logical = DynDbLinkOf(const_cast<DynRec*>(link))->record_type == RecType::Logical;
  if (logical && !(link->h.flags & DYN_MOMENTARY) && states >= 1 && states <= 7)
    next = a == states - 1 ? 0 : states - 1;
  if (next == a) next = a == 0 ? 1 : 0;
  return next;
}

void DoToggle(DynRec* link, DynField* entry) {
  if (!PvMayOperate(kUserBarControls, PvLinkServer(link).c_str())) return;
  Current c = ReadCurrent(link, entry, kMsgNotWritten);
  if (!c.ok) return;
  int a;
  switch (entry->e.kind) {
    case 'B': case 'C': case 'I': case 'L': case 'U': case 'i': case 'u': a = c.bytes[0]; break;
    case 'D': {
      // A value that is no number, or beyond any state, has no state to toggle from.
      const double d = Number(entry, c, "D");
      if (!(d > INT32_MIN - 1.0 && d < INT32_MAX + 1.0)) {
        Refused(link, entry, d);
        return;
      }
      a = static_cast<int>(d);
      break;
    }
    case 'F': a = static_cast<int>(Number(entry, c, "F")); break;
    default: return;
  }
  int states = 0;
  if (auto* node = static_cast<UpdmRecNode*>(link->watched)) {
    uint16_t word;
    std::memcpy(&word, node->head + LogicalRec::StateCount, 2);
    states = word;
  }
  const int next = PvToggleState(link, a, states);
  if (IsOperatorControl(link)) {
    DoControl(link, std::to_string(next).c_str(), AltUnitsName(link, entry));
    return;
  }
  PvWriteNumber(link, entry, next, "BCDFILUiu");
}

double PvIncDecValue(uint16_t type, double value, double step, double limit) {
  if (std::fabs(step) < DBL_EPSILON) step = 1;
  // Held at the limit, and never moved the other way: a value already past the limit (set from
  // the keypad or another program) stays where it is; an increment took it down to the limit.
  return type == 83 ? std::max(value, std::min(value + step, limit))
                    : std::min(value, std::max(value - step, limit));
}

void DoIncDec(DynRec* link, DynField* entry) {
  IncDecInfo* info = DynValue<IncDecInfo>(entry);
  if (info == nullptr) return;
  Current c = ReadCurrent(link, entry, kMsgNotWritten);
  if (!c.ok) return;
  // Every integer kind the editor offers an increment on is stepped from its own value.
  const double value = Number(entry, c, "DBCILUiu");
  double step = info->step;
  // The step is given in the units shown and is a difference: taken back to the record's unit
  // by the scale alone (with the offset, 1 degF became -17.2 degC). The limit stays in the
  // record's unit, as stored, whatever unit system is in force.
  if (AltUnitsName(link, entry) != nullptr) step = PvAltReverse(step, entry->e.units_index, true);
  const double next = PvIncDecValue(entry->e.dyn_type, value, step, info->limit);
  if (IsOperatorControl(link)) {
    ControlNumber(link, next);
    return;
  }
  PvWriteNumber(link, entry, next, "BCDILTUiu");
}

void DoCannedValue(DynRec* link, DynField* entry) {
  CannedValueInfo* info = DynValue<CannedValueInfo>(entry);
  if (info == nullptr) return;
  char text[162];
  std::snprintf(text, sizeof text, "%.161s", info->text);
  if (info->flags & CANNED_TEXT) {
    if (IsOperatorControl(link)) {
      DoControl(link, text, nullptr);
    } else if (entry->e.kind == 'S') {
      PvWriteText(link, entry, text);
    } else if (entry->e.kind == 'R') {
      WriteAddress(link, entry, text);
    }
    return;
  }
  double v = info->value;
  if ((info->flags & CANNED_FACTOR) || entry->e.kind == 'F') {
    Current c = ReadCurrent(link, entry, kMsgNotWritten);
    if (!c.ok) return;
    if ((info->flags & CANNED_FACTOR) && entry->e.kind != 'F')
      v = Number(entry, c, "BCDILTUiu") * info->factor;
    // A scaled value stays within the stored limits; one that is no number stays none (and is
    // refused), rather than becoming a limit.
    if ((info->flags & CANNED_FACTOR) && !(info->minimum == 0 && info->maximum == 0) &&
        !std::isnan(v))
      v = std::fmax(info->minimum, std::fmin(v, info->maximum));
  }
  if (IsOperatorControl(link)) {
    ControlNumber(link, v);
    return;
  }
  PvWriteNumber(link, entry, v, "BCWDFILTUiu");
}

void DoSelAlarmNod(DynRec* link, DynField* entry) {
  if (!PvMayOperate(kUserBarAlarmAck, PvLinkServer(link).c_str())) return;
  Current c = ReadCurrent(link, entry, kMsgNotAcknowledged);
  if (!c.ok) return;
  if (HeaderBits(DynDbLinkOf(link)->server, c.index, 1, 0) != 1) {
    ControlFailed(link, kMsgNotAcknowledged);
    return;
  }
  McStart();
  UpdateList();
  McStop(nullptr);
}

int PvDoControlEntry(DynRec* link, DynField* entry) {
  switch (entry->e.dyn_type) {
    case 80: DoDialog(link, entry); return 1;
    case 81: DoNumKeypad(link, entry); return 1;
    case 82: DoToggle(link, entry); return 1;
    case 83: case 84: DoIncDec(link, entry); return 1;
    case 86: return 1;
    case 87: DoCannedValue(link, entry); return 1;
    case 88: DoSelAlarmNod(link, entry); return 1;
    default: return 0;
  }
}
