// Reading DbForge's record form layout files and the I/O servers' form files, and the cache of
// the layouts loaded during the run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/iosmgr.h"
#include "client/menus.h"
#include "client/paths.h"
#include "client/records.h"
#include "dbtools/DbForge/recpict.h"
#include "suite/dvlapp.h"
#include "suite/dvldial.h"
#include "toolkit/qvmsg.h"

namespace {

// Tokens separated by commas; runs of commas count as one separator.
std::vector<std::string> Tokens(const char* line) {
  // Empty tokens cannot occur, so a blank column does not hold its place: "5,10,,T" gives three
  // tokens, with "T" moving into the third.
  std::vector<std::string> out;
  const char* p = line;
  while (*p) {
    while (*p == ',') ++p;
    if (!*p) break;
    const char* e = std::strchr(p, ',');
    if (!e) e = p + std::strlen(p);
    out.emplace_back(p, e - p);
    p = e;
  }
  return out;
}

long Dec(const std::string& s) { return std::strtol(s.c_str(), nullptr, 10); }
// Goes through strtoul so that a mask with its top bit set, such as FFFFFFFF, is read as unsigned;
// text without hex digits gives 0.
long Hex(const std::string& s) { return static_cast<long>(std::strtoul(s.c_str(), nullptr, 16)); }
double Real(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

}  // namespace

// Returns the section for the next line, which the caller must pass back in. A line that is
// skipped or rejected leaves both the section and the layout as they were.
int ReadPictLine(const char* line, bool ioServer, int section, const PictSource& source,
                 RecPict& layout) {
  if (line[0] == '#' || line[0] == ' ' || line[0] == '\t') return section;
  // "END" alone is a section end too, though it is no longer than the short lines skipped.
  if (std::strncmp(line, "END", 3) == 0) return ioServer ? section : section + 1;
  if (std::strlen(line) <= 3) return section;
  if (line[0] < '0' || line[0] > '9') return section;
  // END lines can push the section past the last list; items after that are dropped instead of
  // indexing beyond the array.
  if (section >= PICT_SECTIONS) return section;

  std::vector<std::string> t = Tokens(line);
  if (t.size() < 4) return section;
  // A field id beyond 16 bits names no field (wrapped round it would name another one).
  const long id = Dec(t[0]);
  if (id < 0 || id > 0xFFFF) return section;
  auto item = new PictItem;
  item->fieldId = static_cast<std::uint16_t>(id);
  // Id 0 is an item without a field and is accepted unasked. For other ids source.field must
  // succeed, as it fills in the description the item is later read and written by.
  if (item->fieldId != 0 && !(source.field && source.field(item->fieldId, item->description))) {
    delete item;
    return section;
  }
  item->x = static_cast<std::int32_t>(Dec(t[1]));
  item->y = static_cast<std::int32_t>(Dec(t[2]));
  item->kind = static_cast<unsigned char>(t[3][0]);
  size_t i = 4;
  auto next = [&]() -> const std::string* { return i < t.size() ? &t[i++] : nullptr; };
  auto num = [&](long (*conv)(const std::string&)) {
    const std::string* s = next();
    return s ? conv(*s) : 0L;
  };
  // Each kind takes its own parameters off the tokens in order, and the next one left becomes the
  // label. "17,5,8,N,1,4,Level" gives first 1, second 4 and label "Level"; a parameter added to a
  // kind shifts the label in existing files.
  switch (item->kind) {
    case 'C': case 'D':
      // The menu name stands before the width here, but after the label in an I/O server form:
      // "12,0,3,C,colors,20,Pump" against "12,0,3,C,20,Pump,colors".
      if (!ioServer) {
        if (const std::string* s = next()) item->menuName = *s;
      }
      item->width = static_cast<std::int32_t>(num(Dec));
      break;
    case 'b':
      if (!ioServer) {
        if (const std::string* s = next()) item->menuName = *s;
      }
      item->width = static_cast<std::int32_t>(num(Dec));
      item->first = static_cast<std::int32_t>(num(Dec));
      item->second = static_cast<std::int32_t>(num(Dec));
      break;
    case 'F':
      if (const std::string* s = next()) item->minimum = Real(*s);
      if (const std::string* s = next()) item->maximum = Real(*s);
      break;
    case 'H':
      item->first = static_cast<std::int32_t>(num(Hex));
      item->second = static_cast<std::int32_t>(num(Hex));
      break;
    case 'N':
      item->first = static_cast<std::int32_t>(num(Dec));
      item->second = static_cast<std::int32_t>(num(Dec));
      break;
    case 'R': item->mask = static_cast<std::uint32_t>(num(Hex)); break;
    case 'T': item->width = static_cast<std::int32_t>(num(Dec)); break;
    default: break;
  }
  if (const std::string* s = next()) {
    item->label = *s;
    item->hasLabel = true;
  }
  if (ioServer) {
    if (const std::string* s = next()) item->menuName = *s;
  }
  // The item owns what source.menu returns, and FreePict releases it with free(), so a callback
  // must hand over a malloc'd block of its own.
  if (!item->menuName.empty() && source.menu) item->menu = source.menu(item->menuName);
  // Items are pushed at the head, so a list runs in the reverse of the file's order.
  item->next = layout.list[section];
  layout.list[section] = item;
  return section;
}

bool ReadPictFile(const char* path, bool ioServer, const PictSource& source, RecPict& layout) {
  FILE* f = std::fopen(path, "r");
  if (!f) return false;
  char buf[PICT_LINE_MAX + 2];
  int section = 0;
  bool rest = false;  // the rest of a line longer than the limit: never read as a line
  while (std::fgets(buf, PICT_LINE_MAX + 1, f)) {
    size_t n = std::strlen(buf);
    bool whole = n > 0 && buf[n - 1] == '\n';
    // The old flag is taken before it is updated: the first piece of an overlong line is still
    // parsed, cut at the limit, and so is a last line with no newline.
    bool skip = rest;
    rest = !whole;
    if (skip) continue;
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = '\0';
    section = ReadPictLine(buf, ioServer, section, source, layout);
  }
  std::fclose(f);
  return true;
}

// Frees one layout with its items and menus but does not follow layout->next, so the caller must
// take that pointer first.
void FreePict(RecPict* layout) {
  if (!layout) return;
  for (PictItem*& head : layout->list) {
    while (head) {
      PictItem* next = head->next;
      std::free(head->menu);
      delete head;
      head = next;
    }
  }
  delete layout;
}

bool SafeFileNamePart(const char* name) {
  return name && *name && !std::strchr(name, '/') && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0;
}

namespace {

std::string gServer;
RecPict* gCache = nullptr;
RecPict* gIOServerForm = nullptr;
int gLastType = -1;

const char* Server() { return gServer.empty() ? nullptr : gServer.c_str(); }

bool DescribeField(int recordType, int fieldId, std::uint8_t* description) {
  int n = 0;
  void* data = GetFieldData(Server(), recordType, fieldId, MENU_SELECT_ALL, &n);
  // The id inside the returned description is compared as well, so an answer for another field
  // makes the layout line be dropped.
  if (!data || n < 1) return false;
  std::memcpy(description, data, FIELD_DESC_SIZE);
  return FieldId(description) == fieldId;
}

// Empty when the name cannot be had, which SafeFileNamePart then rejects. Trailing semicolons and
// spaces go, so "PUMP; " becomes "PUMP".
std::string TypeName(int recordType) {
  char* name = RecordTypeName(Server(), recordType);
  if (!name) return {};
  std::string s(name);
  std::free(name);
  while (!s.empty() && (s.back() == ';' || s.back() == ' ')) s.pop_back();
  return s;
}

void SetTypeName(RecPict& layout, const std::string& name) {
  std::snprintf(layout.typeName, sizeof layout.typeName, "%s", name.c_str());
}

}  // namespace

void SetPictServer(const char* server) {
  std::string name = server ? server : "";
  // The same name again keeps the cache. A different one frees every layout, so pointers obtained
  // from the load functions before the change must not be used after it.
  if (name == gServer) return;
  gServer = name;
  // The layouts hold the fields as one server describes them (offsets, types): another
  // server's record type of the same number may differ, so they are read anew.
  while (gCache) {
    RecPict* next = gCache->next;
    FreePict(gCache);
    gCache = next;
  }
  FreePict(gIOServerForm);
  gIOServerForm = nullptr;
  gLastType = -1;
}

RecPict* FindPicture(int recordType) {
  for (RecPict* p = gCache; p; p = p->next) {
    if (p->key == recordType) return p;
  }
  return nullptr;
}

RecPict* LoadRecPictData(int recordType) {
  // Runs before the cache lookup, so switching record types calls GetAllIOSData even when the
  // layout is already loaded.
  if (recordType != gLastType) {
    GetAllIOSData(Server());
    gLastType = recordType;
  }
  if (RecPict* cached = FindPicture(recordType)) return cached;
  std::string name = TypeName(recordType);
  if (!SafeFileNamePart(name.c_str())) return nullptr;
  std::string path = "../Dial/DbForge/" + name + ".dat";
  // Opened just to see that the file is there before a layout is allocated. A missing file is not
  // remembered, so the next call tries again.
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    std::fclose(f);
  } else {
    return nullptr;
  }
  auto layout = new RecPict;
  layout->key = recordType;
  SetTypeName(*layout, name);
  PictSource source;
  source.field = [recordType](int id, std::uint8_t* d) { return DescribeField(recordType, id, d); };
  source.menu = [](const std::string& menu) { return DvlLoadDialog(menu.c_str()); };
  ReadPictFile(path.c_str(), false, source, *layout);
  // The cache owns the layout from here on; callers must not free it.
  layout->next = gCache;
  gCache = layout;
  return layout;
}

namespace {
int gIOSTableStatus = DB_STATUS_DONE;  // how the last request for the table ended
}  // namespace

// Also records the status IOSTableFailure puts into words, so that text describes the latest call
// made here.
IOSConfigRecord* CurrentIOSTable() { return GetIOSTable(Server(), &gIOSTableStatus); }

std::string IOSTableFailure() {
  constexpr int kTextNoIOServers = 28983;
  const std::string format =
      DvlMsgOr(kTextNoIOServers, "Серверы ввода-вывода сервера %s не получены: %s");
  char text[512];
  QvFormatText(text, sizeof text, format.c_str(), Server() ? Server() : "",
               DvlServerReason(gIOSTableStatus).c_str());
  return text;
}

RecPict* LoadIOServerPictData(int ioServer, int recordType) {
  // I/O server 3 with record type 7 gives 307; keys stay distinct while record types are below
  // 100.
  int key = recordType + 100 * ioServer;
  if (gIOServerForm && gIOServerForm->key == key) return gIOServerForm;
  // Only the form of an I/O server of this server's table: another server's may have another
  // program under the same number.
  IOSConfigRecord* table = CurrentIOSTable();
  // One form is held at a time, and it goes before the checks below: a pointer from an earlier
  // call is dead even when this call returns null.
  FreePict(gIOServerForm);
  gIOServerForm = nullptr;
  if (!table || ioServer < 1 || ioServer > 255 || table[ioServer].id == 0) return nullptr;
  std::string name = TypeName(recordType);
  // The extra zero byte ends the name when it fills the whole program field without a terminator.
  char program[sizeof table[ioServer].program + 1] = {};
  std::memcpy(program, table[ioServer].program, sizeof table[ioServer].program);
  if (!SafeFileNamePart(name.c_str()) || !SafeFileNamePart(program)) return nullptr;
  std::string dir = std::string(RootPath()) + "/IOServers/";
  // Program and type name are joined with no separator: "abc" and "PUMP" give "abcPUMP.dat".
  std::string path = dir + program + name + ".dat";
  auto layout = new RecPict;
  layout->key = key;
  SetTypeName(*layout, name);
  PictSource source;
  source.field = [recordType](int id, std::uint8_t* d) { return DescribeField(recordType, id, d); };
  source.menu = [dir](const std::string& menu) { return DvlLoadDialog((dir + menu).c_str()); };
  if (!ReadPictFile(path.c_str(), true, source, *layout)) {
    FreePict(layout);
    return nullptr;
  }
  gIOServerForm = layout;
  return layout;
}

// The text is a strdup copy that the caller must free; the same holds for the overload below.
char* MakeIOSText(int number, const IOSConfigRecord* table) {
  char text[PICT_MENU_TEXT + 1];
  if (number < 1 || number > 255 || !table) {
    std::snprintf(text, sizeof text, "*NONE*");
  } else {
    // As the I/O server menu names it.
    std::snprintf(text, sizeof text, "%s", IOSMenuText(number, table[number]).c_str());
  }
  return strdup(text);
}

char* MakeIOSText(int number) {
  // Checked first, so a number that names no I/O server gives "*NONE*" without asking for the
  // table.
  if (number < 1 || number > 255) return MakeIOSText(number, nullptr);
  if (const IOSConfigRecord* table = CurrentIOSTable()) return MakeIOSText(number, table);
  // The table not had: the number alone, neither the name another server's table gives it
  // nor "*NONE*", which would read as no I/O server.
  char text[16];
  std::snprintf(text, sizeof text, "%2d :?", number);
  return strdup(text);
}
