// The group text file: one group of the default server as text. Lines 1 to 6 name the version
// and the group; then for every record type of the group a header line naming the exported
// fields and a line per record: type, name, index and "(id)value" per field, tab-separated.
// Export writes one file a group (whole, through a temporary file); import reads one file into
// the default server, adding records or replacing the group's records by the file's.
#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/ByteOrder.h"
#include "client/DatabaseMsgHeader.h"
#include "client/RecordHeader.h"
#include "client/faultlog.h"
#include "client/menus.h"
#include "client/numtext.h"
#include "client/paths.h"
#include "client/plantowned.h"
#include "client/records.h"
#include "client/valproc.h"
#include "dbtools/DbTransfer/dbtransfer.h"
#include "dbtools/DbTransfer/src/transfer_internal.h"
#include "platform/files/files.h"
#include "suite/dvlcolorsel.h"

using namespace transfer;

namespace {

constexpr const char* kVersion2 = "#(V2.0)";
constexpr const char* kVersion1 = "#(V1.0)";
constexpr int kExportSelector = 2;    // the fields whose flag byte has this bit are exported
constexpr int kAllFields = 255;
constexpr int kTypeLast = 255;

// One field description of a record type (request 151).
struct Field {
  int id = 0;
  char kind = 0;
  int offset = 0;
  std::uint32_t value = 0;  // 'S': the length; 'F': the bit mask
  std::string name;
};

std::vector<Field> TypeFields(int recordType, int selector) {
  int n = 0;
  const auto* data =
      static_cast<const std::uint8_t*>(GetFieldData(nullptr, recordType, 0, selector, &n));
  std::vector<Field> fields;
  for (int i = 0; data && i < n; ++i) {
    const std::uint8_t* d = data + i * 64;
    Field f;
    f.id = LeGetI16(d, 0);
    f.kind = static_cast<char>(d[2]);
    f.offset = LeGetI32(d, 4);
    f.value = LeGetU32(d, 8);
    const char* name = reinterpret_cast<const char*>(d + 12);
    f.name.assign(name, strnlen(name, 48));
    fields.push_back(f);
  }
  return fields;
}

// The bytes a field takes in the record; 0 for a kind the file does not carry.
int FieldWidth(const Field& f) {
  switch (f.kind) {
    case 'B': return 1;
    case 'i': case 'u': return 2;
    case 'C': case 'F': case 'I': case 'L': case 'T': case 'U': case 'f': return 4;
    case 'D': return 8;
    case 'S': return static_cast<int>(f.value);
    default: return 0;
  }
}

// The field lies within the record of size bytes.
bool FieldInside(const Field& f, int size) {
  int width = FieldWidth(f);
  return width > 0 && f.offset >= 0 && f.offset <= size && width <= size - f.offset;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // Sized by a first pass: a real of 1e300 is some 300 digits in "%f".
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? std::size_t(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

// ---- export ----

// The text gives the value back exactly (as a 32-bit real when single).
bool ReadsBack(const std::string& text, double value, bool single) {
  double read = 0;
  if (!TextToReal(text, &read)) return false;
  return single ? static_cast<float>(read) == static_cast<float>(value) : read == value;
}

// A real as the file writes it: with six decimals where they give the value back exactly,
// else in the shortest form that does ("4e-07"), so that an import restores what was exported.
// A value that is no finite number is written as the C library writes it, and refused by the
// import.
std::string RealText(double value, bool single) {
  std::string text = Format("%f", value);
  if (!std::isfinite(value) || ReadsBack(text, value, single)) return text;
  for (int digits = 1; digits < 17; ++digits) {
    text = Format("%.*g", digits, value);
    if (ReadsBack(text, value, single)) return text;
  }
  return Format("%.17g", value);
}

// A field's value as the file writes it.
std::string ExportValue(const Field& f, const std::uint8_t* record, int size) {
  if (!FieldInside(f, size)) return "\"---\"";
  const std::uint8_t* at = record + f.offset;
  switch (f.kind) {
    case 'B': return Format("%d", at[0]);
    case 'C': case 'I': case 'L': case 'T': case 'U': return Format("%d", LeGetI32(at));
    case 'D': return RealText(LeGetF64(at), false);
    case 'F': return (LeGetU32(at) & f.value) ? "1" : "0";
    case 'f': return RealText(static_cast<double>(LeGetF32(at)), true);
    case 'i': return Format("%d", LeGetI16(at));
    case 'u': return Format("%d", LeGetU16(at));
    case 'S': {
      std::string text = "\"";
      const char* s = reinterpret_cast<const char*>(at);
      for (size_t i = 0, n = strnlen(s, f.value); i < n; ++i)
        if (!std::strchr("\"\t\r\n", s[i])) text += s[i];
      return text + "\"";
    }
    default: return "\"---\"";
  }
}

// The header line of a record type: its name, the captions, then each field's name cut to 12
// bytes (a byte is a character of the code page).
void WriteHeader(std::string& file, const char* typeName, const std::vector<Field>& fields) {
  file += Format("#\"%-12s\"\t\"Tag\"\t\"Index\"\t", typeName);
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) file += '\t';
    file += Format("\"%-12s\"", fields[i].name.substr(0, 12).c_str());
  }
  file += '\n';
}

// One record read by name and written as its line; nothing when it cannot be read. The read's
// status.
int WriteData(std::string& file, int recordType, const char* record, const char* group,
              const std::vector<Field>& fields) {
  static std::uint8_t image[DBT_RECORD_MAX];
  int size = ZarnSizeof(recordType);
  std::uint16_t index = 0;
  if (size <= 0 || size > DBT_RECORD_MAX) return 0;
  int status = CSQuery(6, nullptr, group, recordType, record, &index, nullptr, size, image);
  if (status != 1) return status;
  file += Format("%d\t\"", recordType) + record + Format("\"\t%d\t", index);
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) file += '\t';
    file += Format("(%d)", fields[i].id) + ExportValue(fields[i], image, size);
  }
  file += '\n';
  return status;
}

// A request that never reached the server (it is gone, or cannot be found): what follows would
// not reach it either.
bool Unreached(int status) {
  return status == DB_RESULT_NOT_LOCATED || status == DB_RESULT_SEND_FAILED;
}

// ---- import ----

// Inside double quotes tabs become blanks (an opening quote without its closing one runs to
// the line's end); commas stay.
void RemoveDelimFromInsideQuotes(std::string& line) {
  bool inside = false;
  for (char& c : line) {
    if (c == '"') inside = !inside;
    else if (inside && c == '\t') c = ' ';
  }
}

// The line's end (line feed, carriage return) removed.
void StripSpeechTabsEndLine(std::string& line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
}

// The columns of a line: split at tabs, consecutive tabs one separator.
std::vector<std::string> GetToken(const std::string& line) {
  std::vector<std::string> columns;
  size_t at = 0;
  while (at < line.size()) {
    size_t tab = line.find('\t', at);
    if (tab == std::string::npos) tab = line.size();
    if (tab > at) columns.push_back(line.substr(at, tab - at));
    at = tab + 1;
  }
  return columns;
}

// The first run of digits (at most 19) as a number; ULLONG_MAX when the column holds no digit.
unsigned long long GetValueFromString(const std::string& column) {
  size_t at = column.find_first_of("0123456789");
  if (at == std::string::npos) return ULLONG_MAX;
  unsigned long long value = 0;
  for (int n = 0; at < column.size() && n < 19 && column[at] >= '0' && column[at] <= '9'; ++at, ++n)
    value = value * 10 + (column[at] - '0');
  return value;
}

// A quoted text: the opening quote removed, the text up to the next quote.
std::string Strip(const std::string& column) {
  if (column.empty() || column[0] != '"') return column;
  size_t end = column.find('"', 1);
  return column.substr(1, end == std::string::npos ? std::string::npos : end - 1);
}

// A record's or group's name: the column's text without leading blanks (whole: a name longer
// than 80 characters is refused by the caller, not cut into another name); empty for a name of
// blanks only.
std::string StringNoSpace(const std::string& column) {
  std::string name = Strip(column);
  size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return name.substr(first);
}

// A value column "(id)value": false when it has no ')' (or no '(').
bool GetId(const std::string& column, int* id, std::string* value) {
  size_t open = column.find('('), close = column.find(')', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || close == std::string::npos) return false;
  *id = std::atoi(column.c_str() + open + 1);
  *value = column.substr(close + 1);
  return true;
}

const Field* FindFieldId(const std::vector<Field>& fields, int id) {
  for (const Field& f : fields)
    if (f.id == id) return &f;
  return nullptr;
}

// A value column stored into the record image by the field's kind. False, with nothing stored,
// for a value the field cannot hold: text that is no number, a number with more after it, a
// real that is not finite or beyond a 32-bit real's range for a 32-bit field, a whole number
// beyond the field's bits ("70000" for a 16-bit field) or with a fraction. A field outside the
// record is passed over (true).
bool StoreValue(const Field& f, const std::string& value, bool version1, std::uint8_t* record,
                int size) {
  if (!FieldInside(f, size)) return true;
  std::uint8_t* at = record + f.offset;
  long long number = 0;
  double real = 0;
  auto whole = [&](long long low, long long high) { return TextToWhole(value, low, high, &number); };
  switch (f.kind) {
    case 'B':
      if (!whole(0, UINT8_MAX)) return false;
      at[0] = static_cast<std::uint8_t>(number);
      break;
    case 'C':
      if (!whole(INT32_MIN, UINT32_MAX)) return false;
      if (version1 && number >= 0 && number <= 256) number = Index2RGB(static_cast<int>(number));
      LePutU32(at, 0, static_cast<std::uint32_t>(number));
      break;
    case 'D':
      if (!TextToReal(value, &real)) return false;
      LePutF64(at, 0, real);
      break;
    case 'F': {
      if (!whole(LLONG_MIN, LLONG_MAX)) return false;
      std::uint32_t word = LeGetU32(at);
      LePutU32(at, 0, number ? word | f.value : word & ~f.value);
      break;
    }
    case 'I': case 'L': case 'T':
      if (!whole(INT32_MIN, INT32_MAX)) return false;
      LePutU32(at, 0, static_cast<std::uint32_t>(number));
      break;
    case 'U':  // written as signed; the same 32 bits read either way
      if (!whole(INT32_MIN, UINT32_MAX)) return false;
      LePutU32(at, 0, static_cast<std::uint32_t>(number));
      break;
    case 'f':
      if (!TextToReal(value, &real) || std::fabs(real) > FLT_MAX) return false;
      LePutF32(at, 0, static_cast<float>(real));
      break;
    case 'i':
      if (!whole(INT16_MIN, INT16_MAX)) return false;
      LePutU16(at, 0, static_cast<std::uint16_t>(number));
      break;
    case 'u':
      if (!whole(0, UINT16_MAX)) return false;
      LePutU16(at, 0, static_cast<std::uint16_t>(number));
      break;
    case 'S': {
      // The field keeps its terminating zero.
      std::string s = Strip(value).substr(0, f.value > 0 ? f.value - 1 : 0);
      std::memset(at, 0, f.value);
      std::memcpy(at, s.data(), s.size());
      break;
    }
    default: break;
  }
  return true;
}

// The file's lines, each read whole.
int NumberOfLines(FILE* file) {
  int lines = 0, last = '\n';
  for (int c; (c = std::fgetc(file)) != EOF; last = c)
    if (c == '\n') ++lines;
  if (last != '\n') ++lines;
  std::rewind(file);
  return lines;
}

bool ReadLine(FILE* file, std::string& line) {
  line.clear();
  char chunk[2000];
  while (std::fgets(chunk, sizeof chunk, file)) {
    line += chunk;
    if (!line.empty() && line.back() == '\n') return true;
  }
  return !line.empty();
}

// A group line: the group becomes the current one, created when the server does not have it.
// The replace mode does not delete the group here: its records keep their indexes (the I/O
// servers and the open windows know them by those) and the fields the file does not carry;
// the records the file does not hold go once the whole file was read. False when the server
// was not reached.
bool StartNewGroup(const std::string& group) {
  if (GroupExists(nullptr, group.c_str())) return true;
  return !Unreached(CSQuery(1, nullptr, group.c_str(), 0, nullptr, nullptr, nullptr, 0, nullptr));
}

// What the file holds of one group: the record types it speaks of (a type header line or a
// record line) and the records of its lines, as (type, name).
struct GroupHeld {
  std::set<int> types;
  std::set<std::pair<int, std::string>> records;
};

struct ImportState {
  bool version1 = false;
  std::string group;
  int lastType = -1;
  std::vector<Field> fields;
  int unwritten = 0;  // record lines not taken: of a type the server lacks, or refused
  int refusedRecords = 0;  // of them, the records a value of which the field cannot hold
  std::map<std::string, GroupHeld> held;
  std::map<std::string, int> typeNumbers;  // the server's type names, asked once a file
  ImportResult result;
};

// A type header line ("#\"<type name>\"\t\"Tag\"..."): the number of the type it names, or 0.
int HeaderType(ImportState& st, const std::string& line) {
  if (line.compare(0, 2, "#\"") != 0) return 0;
  size_t end = line.find('"', 2);
  if (end == std::string::npos || line.compare(end, 7, "\"\t\"Tag\"") != 0) return 0;
  std::string name = line.substr(2, end - 2);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (st.typeNumbers.empty()) {
    for (int type = 1; type <= kTypeLast; ++type) {
      char* typeName = RecordTypeName(nullptr, type);
      std::string known = typeName ? typeName : "";
      std::free(typeName);
      while (!known.empty() && (known.back() == ';' || known.back() == ' ')) known.pop_back();
      if (!known.empty()) st.typeNumbers.emplace(known, type);
    }
  }
  auto it = st.typeNumbers.find(name);
  return it == st.typeNumbers.end() ? 0 : it->second;
}

// One record line. False when the import of the file must end: a write answered -14, or the
// server not reached.
bool ImportRecord(ImportState& st, int recordType, const std::string& name,
                  const std::vector<std::string>& columns) {
  static std::uint8_t image[DBT_RECORD_MAX];
  if (GnImpMode && !st.group.empty()) {
    GroupHeld& held = st.held[st.group];
    held.types.insert(recordType);
    held.records.emplace(recordType, name);
  }
  if (recordType != st.lastType) {
    st.fields = TypeFields(recordType, kAllFields);
    st.lastType = st.fields.empty() ? -1 : recordType;
  }
  int size = ZarnSizeof(recordType);
  if (st.fields.empty() || size <= 0 || size > DBT_RECORD_MAX) {
    // A type the server does not have: the line is not taken.
    if (Unreached(size)) return false;
    ++st.unwritten;
    return true;
  }
  const char* group = st.group.c_str();
  std::uint16_t index = 0;
  int status = CSQuery(6, nullptr, group, recordType, name.c_str(), &index, nullptr, size, image);
  bool exists = status == 1;
  if (exists && !GnImpMode) return true;  // an existing record is passed over in the add mode
  if (!exists) {
    std::printf("2 QU_ReadRecord: nRetVal=%d\n", status);
    if (Unreached(status)) return false;
    std::memset(image, 0, sizeof image);
  }
  // The values of the line, each checked against its field before anything is written: a value
  // the field cannot hold leaves the record as it is, and is named in the result.
  struct Column {
    const Field* field;
    std::string value;
  };
  std::vector<Column> values;
  std::vector<std::uint8_t> trial(image, image + size);
  bool refused = false;
  for (size_t i = 3; i < columns.size(); ++i) {
    int id = 0;
    std::string value;
    if (!GetId(columns[i], &id, &value)) continue;
    const Field* f = FindFieldId(st.fields, id);
    if (!f) continue;
    if (!StoreValue(*f, value, st.version1, trial.data(), size)) {
      st.result.refused.push_back(name + " (" + std::to_string(id) + ")" + value);
      refused = true;
    }
    values.push_back({f, value});
  }
  if (refused) {
    ++st.unwritten;
    ++st.refusedRecords;
    return true;
  }
  static std::uint8_t held[DBT_RECORD_MAX];
  if (exists) {
    // Its current values are the base: the fields the file does not carry stay as they are.
    int locked = CSQuery(10, nullptr, group, recordType, name.c_str(), nullptr, nullptr, size, image);
    if (locked != 1) std::printf("3 QU_Lock: nRetVal=%d\n", locked);
    if (Unreached(locked)) return false;
    std::memcpy(held, image, size);
  }
  for (const Column& c : values) StoreValue(*c.field, c.value, st.version1, image, size);
  // An existing record written over keeps what the plant owns as the server holds it; an
  // accumulator the file turns to another mode starts it with no reading.
  if (exists) {
    KeepPlantOwned(held, image, recordType, size, nullptr, index);
    RecordData written(image, std::size_t(size));
    ForgetReadingsOnNewMode(written, RecordData(held, std::size_t(size)), recordType);
  }
  status = CSQuery(8, nullptr, group, recordType, name.c_str(), nullptr, nullptr, size, image);
  if (status == -14) {
    FaultLog(GszAppName, "Error write record to database");
    return false;
  }
  if (status != 1) {
    std::printf("4 QU_WriteRecord: nRetVal=%d\n", status);
    if (Unreached(status)) return false;
    ++st.unwritten;
  } else {
    ++(exists ? st.result.replaced : st.result.added);
  }
  Progress(-1, group, Format("%d", recordType).c_str(), name.c_str());
  return true;
}

// The replace mode, after the whole file was read: the records of the groups and types the file
// speaks of that it does not hold are deleted (request 5). False when the server was not
// reached.
bool DeleteRecordsNotHeld(ImportState& st) {
  for (const auto& [group, held] : st.held) {
    for (int type : held.types) {
      char* menu = RecordMenu(nullptr, group.c_str(), type, MENU_SELECT_ALL);
      std::vector<std::string> names;
      for (int i = 0, n = MenuItemCount(menu); i < n; ++i) names.push_back(GetMenuItem(menu, i));
      std::free(menu);
      for (const std::string& name : names) {
        if (held.records.count({type, name})) continue;
        int status = CSQuery(5, nullptr, group.c_str(), type, name.c_str(), nullptr, nullptr, 0, nullptr);
        if (status == 1) {
          ++st.result.deleted;
        } else {
          std::printf("5 QU_DeleteRecord: nRetVal=%d\n", status);
          if (Unreached(status)) return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

int DoExport(const char* group) {
  std::string path = std::string(Export_Path) + "/" + group + ".txt";
  // The record menus of every type, asked once: the total, then the work.
  std::vector<char*> menus(kTypeLast + 1, nullptr);
  int total = 0;
  for (int type = 1; type <= kTypeLast; ++type) {
    menus[type] = RecordMenu(nullptr, group, type, MENU_SELECT_ALL);
    total += MenuItemCount(menus[type]);
  }
  ProgressOpen(path.c_str());
  std::string file = std::string(kVersion2) + "\n#\n# Do not change numbers in brackets or index values\n#\n" +
                     "#\"Rec. Type\"\t\"Name\"\n" + "0\t\"" + group + "\"\n";
  bool whole = true;
  int done = 0;
  for (int type = 1; whole && type <= kTypeLast; ++type) {
    if (!menus[type]) continue;
    char* typeName = RecordTypeName(nullptr, type);
    std::string name = typeName ? typeName : "";
    std::free(typeName);
    while (!name.empty() && (name.back() == ';' || name.back() == ' ')) name.pop_back();
    std::vector<Field> fields = TypeFields(type, kExportSelector);
    int count = MenuItemCount(menus[type]);
    if (fields.empty()) {
      done += count;
      continue;
    }
    WriteHeader(file, name.c_str(), fields);
    for (int i = 0; whole && i < count; ++i) {
      std::string record = GetMenuItem(menus[type], i);
      Progress(total ? done * 100 / total : 0, group, name.c_str(), record.c_str());
      // A record gone since the menu is left out; a server gone ends the group's export.
      whole = !Unreached(WriteData(file, type, record.c_str(), group, fields));
      ++done;
    }
  }
  for (char* m : menus) std::free(m);
  // A menu, field list or type name not had reads as a type without records or exported fields;
  // the server still listing the group at the end tells that it was there all along. A group
  // not exported whole leaves the file that was there as it was.
  whole = whole && GroupExists(nullptr, group);
  int written = whole && WriteFileAtomic(path.c_str(), file.data(), file.size()) == 0;
  ProgressClose();
  if (!whole) {
    TellMsg(30259, group, path.c_str());
  } else if (!written) {
    TellCannotOpen(path.c_str());
  }
  return written;
}

int DoImport(const char* path, ImportResult* result) {
  if (result) *result = ImportResult{};
  FILE* file = std::fopen(path, "r");
  struct stat st {};
  if (!file || fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (file) std::fclose(file);
    TellCannotOpen(path);
    return 0;
  }
  int lines = NumberOfLines(file);
  std::string line;
  ImportState state;
  bool first = ReadLine(file, line);
  if (!first || (line.compare(0, 7, kVersion2) != 0 && line.compare(0, 7, kVersion1) != 0)) {
    std::fclose(file);
    Tell(Msg(30262));
    return 0;
  }
  state.version1 = line.compare(0, 7, kVersion1) == 0;
  // A version 1.0 file gives colours as palette numbers: without the palette every one of them
  // would be stored black. The file is refused, naming the palette, before anything is written.
  if (state.version1 && !LoadPalFile(nullptr)) {
    std::fclose(file);
    TellCannotOpen((std::string(RootPath()) + "/data/QW.pal").c_str());
    return 0;
  }
  ProgressOpen(path);
  bool whole = true;
  std::string stoppedAt;  // the line's record or group name where the import of the file ended
  for (int read = 1; ReadLine(file, line); ++read) {
    if (line[0] == '#') {
      if (GnImpMode && !state.group.empty())
        if (int type = HeaderType(state, line)) state.held[state.group].types.insert(type);
      continue;
    }
    Progress(lines ? read * 100 / lines : 0, nullptr, nullptr, nullptr);
    StripSpeechTabsEndLine(line);
    RemoveDelimFromInsideQuotes(line);
    std::vector<std::string> columns = GetToken(line);
    if (columns.size() < 2) continue;
    unsigned long long recordType = GetValueFromString(columns[0]);
    std::string name = StringNoSpace(columns[1]);
    if (recordType > 0xFFFF || name.empty()) continue;
    if (name.size() > size_t(DBT_NAME_MAX)) {
      // Cut, it would name another record or group: the import stops there and says where.
      whole = false;
      stoppedAt = name;
      break;
    }
    if (recordType == 0) {
      state.group = name;
      whole = StartNewGroup(name);
      Progress(-1, name.c_str(), nullptr, nullptr);
    } else {
      whole = ImportRecord(state, static_cast<int>(recordType), name, columns);
    }
    if (!whole) {
      stoppedAt = name;
      break;
    }
  }
  bool readError = std::ferror(file) != 0;
  std::fclose(file);
  // Records go only after the whole file was read: a file cut short deletes nothing.
  if (whole && !readError && GnImpMode && !DeleteRecordsNotHeld(state)) {
    whole = false;
    stoppedAt = state.group;
  }
  ProgressClose();
  if (result) *result = state.result;
  // The work on a file that ended early, or whose records were not all taken, is told: the
  // server then holds only part of the file (in the replace mode, part of the group).
  if (!whole) {
    TellMsg(30255, path, stoppedAt.c_str());
    return 0;
  }
  if (readError) {
    TellCannotOpen(path);
    return 0;
  }
  if (!state.result.refused.empty()) {
    // The values named, the first ten of them.
    std::string named;
    const std::vector<std::string>& refused = state.result.refused;
    for (size_t i = 0; i < refused.size() && i < 10; ++i) named += (i ? "; " : "") + refused[i];
    if (refused.size() > 10) named += "; ... (" + std::to_string(refused.size()) + ")";
    TellMsg(30275, path, named.c_str());
  }
  // The values are named one by one above; the records not taken otherwise are counted here.
  if (state.unwritten > state.refusedRecords)
    TellMsg(30258, path, std::to_string(state.unwritten - state.refusedRecords).c_str());
  if (state.unwritten) return 0;
  return 1;
}
