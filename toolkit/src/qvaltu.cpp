// Alternative unit systems.
#include "toolkit/qvaltu.h"

#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/msgtext.h"
#include "client/ByteOrder.h"
#include "client/DatabaseMsgHeader.h"
#include "client/access.h"
#include "client/menus.h"
#include "client/paths.h"
#include "client/records.h"
#include "platform/files/files.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvunits.h"

// Keeps the names that each engineering unit has under several unit systems, and follows which
// system is current. System 0 holds the units found in the server's own records, and a text file
// supplies the names for the other systems. The number of the current system lives in a logical
// record on the server, which can be read, polled and rewritten here. qv_altu_init ties this
// together: it finds the record, builds the table from the database, lays the file over it, then
// reads the current state. The globals below are shared by the functions without locking, and
// queries, menus and writes go through the replaceable table db.
char AltUnitsSysName[ALTU_MAX_SYSTEMS][21];
// The first index is the system, the second the unit. Units are numbered from 1, and one unit
// number means the same database unit in every row, so a name is translated by changing the row
// alone. Slots are allocated on demand by entry() and released by qv_free_autab.
AltUnitEntry* AltUnitsSysTab[ALTU_MAX_SYSTEMS][ALTU_MAX_UNITS + 1];
uint16_t AltUnitsSysCnt = 0;
uint16_t AltUnitsCnt = 0;
uint16_t AltUnitsID = 0;
uint16_t AltUnitsSysInitialized = 0;
char UnitSysRec[81] = "GLOBALS.UNITS_SYSTEM";
uint16_t UnitSysRecNdx = 0;
// -1 means the place of the state field is not known yet. qv_unit_system_has_changed fills both
// values at its first successful lookup, and they must be forgotten whenever UnitSysRec changes.
int32_t CurrStateOffset = -1;
int32_t CurrStateLength = 0;

namespace {

// The units-system record (a logical record).
constexpr int kLogicalType = 2;
constexpr int kLogicalSize = 500;
constexpr int kHeadSize = 68;
constexpr int kStateByte = 12;
constexpr int kColourField = 24;
constexpr int kUnitsField = 288;       // numeric and accumulator records: 20 characters

// The scan sees every group and record, whoever is logged in: its menus go with level 255.
struct FullLevel {
  // The initializer runs before the constructor body, so the caller's level is stored before 255
  // replaces it.
  int saved = GuAccessLevel;
  FullLevel() { GuAccessLevel = 255; }
  // Restoring in the destructor covers every way out of the wrappers below, after the menu call
  // has returned.
  ~FullLevel() { GuAccessLevel = saved; }
};
char* GroupMenuAll(const char* server, int selector) {
  FullLevel level;
  return GroupMenu(server, selector);
}
char* RecordMenuAll(const char* server, const char* group, int type, int selector) {
  FullLevel level;
  return RecordMenu(server, group, type, selector);
}

// Filled by position, so the order must match the members of QvAltuDb.
const QvAltuDb kClientDb = {GroupMenuAll,    RecordMenuAll, ZarnQuery, CSGetIndex,
                            WriteRawLogical, GetFieldData,  ZarnSizeof};
const QvAltuDb* db = &kClientDb;

bool unit_sys_found = false;  // the record's index may be 0

// The server name to use; NULL with text 26259 when there is none.
const char* server_name(const char* server) {
  // An explicit name wins over the environment; an empty string counts as not given in both
  // places.
  if (server && *server) return server;
  const char* env = getenv("SRVRNAME");
  if (env && *env) return env;
  Qvmsgtxt(26259, PW_err_msg, nullptr, 128);
  return nullptr;
}

// Numbered text with up to four text arguments into PW_err_msg, at most max characters.
// Conversions take the next argument as text, as QvFormatMsg does.
void set_msg(int number, int max, const char* a1 = nullptr, const char* a2 = nullptr,
             const char* a3 = nullptr, const char* a4 = nullptr) {
  char text[129];
  Qvmsgtxt(number, text, nullptr, 128);
  std::string out = MsgWithArgs(text, {a1, a2, a3, a4});
  // A max of 0 sets no limit here, leaving just the size of PW_err_msg to cut the text.
  if (max > 0 && out.size() > static_cast<size_t>(max)) out.resize(static_cast<size_t>(max));
  snprintf(PW_err_msg, sizeof PW_err_msg, "%s", out.c_str());
}

// The destination must have room for 21 bytes: at most 20 of the name and the terminator. A null
// source gives an empty name.
void copy_name(char* dst, const char* src) { snprintf(dst, 21, "%.20s", src ? src : ""); }

AltUnitEntry* entry(int s, int u, const char* function) {
  // A reference to the slot itself, so the allocation below lands in the table. The indexes are
  // not checked here; callers keep them in range. An entry that already exists keeps its name and
  // uc_index.
  AltUnitEntry*& e = AltUnitsSysTab[s][u];
  if (!e) {
    e = static_cast<AltUnitEntry*>(calloc(1, sizeof(AltUnitEntry)));
    if (!e) Qvmemfail(function);
  }
  e->system = static_cast<uint8_t>(s);
  e->unit = static_cast<uint8_t>(u);
  return e;
}

// Items of a menu string ("item;" or "item|tag;").
std::vector<std::string> menu_items(const char* menu) {
  std::vector<std::string> items;
  if (!menu) return items;
  const char* p = menu;
  while (*p) {
    const char* end = strchr(p, ';');
    size_t len = end ? static_cast<size_t>(end - p) : strlen(p);
    std::string item(p, len);
    // The tag after the bar is dropped: "TANKS|3;PUMPS;" gives "TANKS" and "PUMPS".
    size_t bar = item.find('|');
    if (bar != std::string::npos) item.resize(bar);
    if (!item.empty()) items.push_back(item);
    // The last item may lack its semicolon; it has been taken by now.
    if (!end) break;
    p = end + 1;
  }
  return items;
}

// Group and record of UnitSysRec, split at the first point.
void split_unit_sys_rec(std::string& group, std::string& record) {
  // "GLOBALS.UNITS_SYSTEM" gives "GLOBALS" and "UNITS_SYSTEM". Later points stay in the record
  // name, and without a point the whole text is the group.
  const char* dot = strchr(UnitSysRec, '.');
  if (!dot) {
    group = UnitSysRec;
    record.clear();
    return;
  }
  group.assign(UnitSysRec, static_cast<size_t>(dot - UnitSysRec));
  record = dot + 1;
}

// Reads length bytes of the units-system record by index (request 7, or 11 with the lock).
bool read_record(const char* server, int request, void* buf, int length) {
  // The query takes the index by pointer, so it gets a copy and the cached global cannot be
  // altered through it.
  uint16_t index = UnitSysRecNdx;
  return db->query(request, server, nullptr, kLogicalType, nullptr, &index, nullptr, length, 0,
                   buf) == 1;
}

std::string index_text() { return std::to_string(UnitSysRecNdx); }

// A line begins with a letter or digit (bytes beyond ASCII count as letters: unit names may be
// written in the local alphabet).
bool begins_word(const char* line) {
  // The unsigned cast matters: isalnum is undefined for negative values, which bytes beyond ASCII
  // would be where char is signed. An empty line yields 0 and so does not begin a word.
  unsigned char c = static_cast<unsigned char>(line[0]);
  return c >= 0x80 || isalnum(c);
}

}  // namespace

// Only the pointer is kept, so the caller's table must outlive its use. Null goes back to the
// client's own functions.
void qv_altu_set_db(const QvAltuDb* ops) { db = ops ? ops : &kClientDb; }

// Frees all entries, so pointers taken from the table are invalid afterwards. What remains is
// system 0 with its name and no units; AltUnitsID and the cached record index are left alone.
void qv_free_autab() {
  for (auto& row : AltUnitsSysTab)
    for (AltUnitEntry*& e : row) {
      free(e);
      e = nullptr;
    }
  for (auto& name : AltUnitsSysName) name[0] = '\0';
  strcpy(AltUnitsSysName[0], "DB_UNITS");
  AltUnitsSysCnt = 1;
  AltUnitsCnt = 0;
  AltUnitsSysInitialized = 0;
}

// Goes further than qv_free_autab: the record name, its cached index, the state field's place and
// the current system return to their starting values. The function table set by qv_altu_set_db
// stays.
void qv_altu_reset() {
  qv_free_autab();
  AltUnitsID = 0;
  strcpy(UnitSysRec, "GLOBALS.UNITS_SYSTEM");
  UnitSysRecNdx = 0;
  unit_sys_found = false;
  CurrStateOffset = -1;
  CurrStateLength = 0;
}

int qv_is_unit_in_list(AltUnitEntry* const* list, int count, const char* name) {
  if (!list || !name || !*name) return -1;
  // Slot 0 is skipped because units count from 1, and empty slots are passed over. The comparison
  // ignores case.
  for (int i = 1; i <= count && i <= ALTU_MAX_UNITS; ++i)
    if (list[i] && strcasecmp(list[i]->name, name) == 0) return i;
  return -1;
}

int qv_get_altu_ndx(const char* name) {
  int i = qv_is_unit_in_list(AltUnitsSysTab[0], AltUnitsCnt, name);
  // Not found becomes 0, which cannot be mistaken for a unit since numbering starts at 1.
  return i < 0 ? 0 : i;
}

// Adds a system or resets an existing one, giving it the database's unit names to start with. A
// system below 1 asks for the next free number: with a count of 2 it becomes system 2 and the
// count 3. A result of 0 means failure, as system 0 is the database's own.
int qv_init_alt_sys(int system, const char* name) {
  if (system > ALTU_MAX_SYSTEMS - 1) return 0;
  if (system < 1) {
    if (AltUnitsSysCnt < 1 || AltUnitsSysCnt > ALTU_MAX_SYSTEMS - 1) return 0;
    system = AltUnitsSysCnt++;
  } else if (system >= AltUnitsSysCnt) {
    ++AltUnitsSysCnt;
  }
  copy_name(AltUnitsSysName[system], name && *name ? name : "DB_UNITS");
  // Starts at 0 so that the row has an entry even without units; qv_unit_system_has_changed looks
  // at slot 0 in that case.
  for (int u = 0; u <= AltUnitsCnt; ++u) {
    AltUnitEntry* e = entry(system, u, "qv_init_alt_sys()");
    if (u >= 1) {
      copy_name(e->name, AltUnitsSysTab[0][u] ? AltUnitsSysTab[0][u]->name : "");
      // Index 0 goes with a name equal to the database unit, where there is no conversion to look
      // up.
      e->uc_index = 0;
    }
  }
  return system;
}

int qv_init_au_tab_from_db(const char* server) {
  server = server_name(server);
  if (!server) return 0;
  // The old table goes before the server is asked, so a failed group list leaves it empty rather
  // than stale.
  qv_free_autab();
  entry(0, 0, "qv_init_au_tab_from_db()");
  char* groups = db->group_menu(server, 255);
  if (!groups) {
    if (Monitor) printf("%s: Unable to Build Group list\n", PW_exec_name);
    return 0;
  }
  std::vector<std::string> group_list = menu_items(groups);
  free(groups);
  int count = 0;
  for (const std::string& group : group_list) {
    for (int type : {1, 4}) {
      // Leaves just the loop over types; each later group meets the same test and adds nothing.
      if (count >= ALTU_MAX_UNITS) break;
      char* records = db->record_menu(server, group.c_str(), type, 255);
      if (!records) continue;
      std::vector<std::string> record_list = menu_items(records);
      // The menu string belongs to the caller and is no longer needed once its items are copied.
      free(records);
      int size = db->size_of(type);
      // The units field takes bytes 288 to 307, so a record type shorter than 308 bytes cannot
      // hold it.
      if (size < kUnitsField + 20) continue;
      std::vector<uint8_t> buf(static_cast<size_t>(size));
      for (const std::string& record : record_list) {
        if (count >= ALTU_MAX_UNITS) break;
        if (db->query(6, server, group.c_str(), type, record.c_str(), nullptr, nullptr, size, 0,
                      buf.data()) != 1)
          continue;
        char units[21];
        // The stored field may fill all 20 bytes without a terminator, hence the extra byte.
        memcpy(units, buf.data() + kUnitsField, 20);
        units[20] = '\0';
        if (!units[0] || isspace(static_cast<unsigned char>(units[0]))) continue;
        // Searches with the running count, because AltUnitsCnt is still 0 here. As case is
        // ignored, "PSI" after "psi" adds no unit and the first spelling stays.
        if (qv_is_unit_in_list(AltUnitsSysTab[0], count, units) > 0) continue;
        ++count;
        AltUnitEntry* e = entry(0, count, "qv_init_au_tab_from_db()");
        copy_name(e->name, units);
        e->uc_index = 0;
      }
    }
  }
  AltUnitsSysCnt = 1;
  AltUnitsCnt = static_cast<uint16_t>(count);
  // Both counts must be set first: qv_init_alt_sys copies AltUnitsCnt names, and raises the system
  // count from 1 to 2.
  AltUnitsID = static_cast<uint16_t>(qv_init_alt_sys(1, "Alt. 1"));
  return 1;
}

// Expects a table already built by qv_init_au_tab_from_db. The first line that begins a word names
// the systems; each later line gives a database unit and its name in each system. With the header
// "DB_UNITS SI", a line "psi kPa" names unit psi as kPa in system 1, provided a conversion is
// known.
int qv_update_au_tab_from_file(const char* path) {
  FILE* f = path ? fopen(path, "r") : nullptr;
  if (!f) {
    QvSetErrMsg(25001, path ? path : "");
    return 0;
  }
  bool header = false;
  bool had_line[ALTU_MAX_UNITS + 1] = {};
  char line[512];
  while (fgets(line, sizeof line, f)) {
    size_t len = strlen(line);
    if (len && line[len - 1] == '\n') {
      line[--len] = '\0';
    } else if (len == sizeof line - 1) {
      // A line longer than the buffer: the rest of it is dropped, not read as a line.
      int c;
      while ((c = fgetc(f)) != EOF && c != '\n') {}
    }
    // Cleared for each line, so columns missing from a short line are empty.
    char w[8][21] = {};
    if (!header) {
      if (!begins_word(line)) continue;
      int n = sscanf(line, "%20s%20s%20s%20s%20s%20s%20s%20s", w[0], w[1], w[2], w[3], w[4],
                     w[5], w[6], w[7]);
      if (n < 1 || n > 8) continue;
      for (int s = 0; s < ALTU_MAX_SYSTEMS; ++s) copy_name(AltUnitsSysName[s], s < n ? w[s] : "");
      // The header decides how many systems there are, replacing the count left by the database
      // scan.
      AltUnitsSysCnt = static_cast<uint16_t>(n);
      header = true;
      continue;
    }
    // '#' and '%' are accepted as the start of a unit name, so they do not mark comments. The row
    // of underscores made by qv_write_altu_file is skipped here.
    if (!begins_word(line) && line[0] != '#' && line[0] != '%') continue;
    int n = sscanf(line, "%20s%20s%20s%20s%20s%20s%20s%20s", w[0], w[1], w[2], w[3], w[4], w[5],
                   w[6], w[7]);
    // A line with more words than there are systems is ignored whole, and its unit falls to the
    // loop after the file is closed.
    if (n < 1 || n > AltUnitsSysCnt) continue;
    int u = qv_get_altu_ndx(w[0]);
    if (u == 0) continue;
    had_line[u] = true;
    const char* db_unit = AltUnitsSysTab[0][u]->name;
    for (int s = 1; s < AltUnitsSysCnt; ++s) {
      AltUnitEntry* e = entry(s, u, "qv_update_au_tab_from_file()");
      const char* name = s < n ? w[s] : "";
      int index = 0;
      // A name is taken only when a conversion from the database unit is found with a nonzero
      // index. Otherwise the entry keeps the database unit, so the name and the conversion stay in
      // step.
      if (*name && get_uc_info(0, db_unit, name, 0, 0, &index) != 0 && index != 0) {
        copy_name(e->name, name);
        e->uc_index = index;
      } else {
        copy_name(e->name, db_unit);
        e->uc_index = 0;
      }
    }
  }
  fclose(f);
  // Units the file did not mention get their database names in every other system. This also
  // creates the entries for systems that the header has just added.
  for (int u = 1; u <= AltUnitsCnt; ++u) {
    if (had_line[u]) continue;
    for (int s = 1; s < AltUnitsSysCnt; ++s) {
      AltUnitEntry* e = entry(s, u, "qv_update_au_tab_from_file()");
      copy_name(e->name, AltUnitsSysTab[0][u]->name);
      e->uc_index = 0;
    }
  }
  return 1;
}

int qv_write_altu_file(const char* path) {
  if (!path || !*path) {
    QvSetErrMsg(25002, "");
    return 0;
  }
  std::string text, first;
  char cell[32];
  for (int s = 0; s < AltUnitsSysCnt && s < ALTU_MAX_SYSTEMS; ++s) {
    // Names are cut to 20 and padded to 25, so at least five spaces part the columns and the
    // reader can split them again.
    snprintf(cell, sizeof cell, "%-25.20s", AltUnitsSysName[s]);
    first += cell;
  }
  // Two systems give a header of 50 characters and 50 underscores below it. Neither that row nor
  // the blank one begins a word, so reading the file back passes over them.
  text = first + "\n" + std::string(first.size(), '_') + "\n\n";
  for (int u = 1; u <= AltUnitsCnt; ++u) {
    for (int s = 0; s < AltUnitsSysCnt && s < ALTU_MAX_SYSTEMS; ++s) {
      if (!AltUnitsSysTab[s][u]) continue;
      snprintf(cell, sizeof cell, "%-25.20s", AltUnitsSysTab[s][u]->name);
      text += cell;
    }
    text += "\n";
  }
  // A temporary file renamed into place: the old file stays whole until the new one is.
  if (WriteFileAtomic(path, text.data(), text.size(), 0644) != 0) {
    QvSetErrMsg(25002, path);
    return 0;
  }
  return 1;
}

// The index is looked up once and then cached. A result of 0 may be a real index or a failure, so
// callers must test unit_sys_found.
int qv_get_zarn_unit_sys_rec_ndx(const char* server) {
  if (unit_sys_found) return UnitSysRecNdx;
  server = server_name(server);
  if (!server) return 0;
  std::string group, record;
  split_unit_sys_rec(group, record);
  uint32_t r = db->get_index(server, group.c_str(), kLogicalType, record.c_str());
  // Success is marked by all upper 16 bits being set, with the index in the lower ones: 0xFFFF0005
  // means index 5, while 0x00000005 is a failure.
  if ((r & 0xFFFF0000u) != 0xFFFF0000u) {
    char type_name[129];
    Qvmsgtxt(28202, type_name, nullptr, 128);
    set_msg(25451, 200, type_name, server, group.c_str(), record.c_str());
    return 0;
  }
  UnitSysRecNdx = static_cast<uint16_t>(r & 0xFFFF);
  unit_sys_found = true;
  return UnitSysRecNdx;
}

// Also sets AltUnitsID to the state read. The result points into AltUnitsSysName, so it must not
// be freed and changes when the table is rebuilt. On failure AltUnitsID keeps its value.
const char* qv_get_current_units_system(const char* server) {
  server = server_name(server);
  if (!server) return nullptr;
  qv_get_zarn_unit_sys_rec_ndx(server);
  if (!unit_sys_found) return nullptr;
  uint8_t head[kHeadSize];
  if (!read_record(server, 7, head, kHeadSize)) {
    set_msg(25454, 0, server, index_text().c_str());
    return nullptr;
  }
  int state = head[kStateByte];
  if (state >= AltUnitsSysCnt || state >= ALTU_MAX_SYSTEMS) return nullptr;
  AltUnitsID = static_cast<uint16_t>(state);
  return AltUnitsSysName[state];
}

// Sends AltUnitsID alone as the record's new value; the system names stored in the record are left
// to qv_update_units_system_rec.
int qv_change_units_system_rec(const char* server) {
  server = server_name(server);
  if (!server) return 0;
  qv_get_zarn_unit_sys_rec_ndx(server);
  // A write the server stored with its history missed is done.
  if (!unit_sys_found || !DbWriteStored(db->write_raw_logical(server, UnitSysRecNdx, AltUnitsID))) {
    set_msg(25453, 0, server, index_text().c_str());
    return 0;
  }
  return 1;
}

int qv_update_units_system_rec(const char* server) {
  server = server_name(server);
  if (!server) return 0;
  qv_get_zarn_unit_sys_rec_ndx(server);
  if (!unit_sys_found) {
    set_msg(25453, 0, server, index_text().c_str());
    return 0;
  }
  uint8_t rec[kLogicalSize];
  // Only a locked copy is written back: an unlocked one could undo a concurrent change.
  bool locked = false;
  // Up to five tries with 10 ms between them, so the pauses add about 40 ms before giving up.
  for (int i = 0; i < 5 && !locked; ++i) {
    if (i) usleep(10000);
    locked = read_record(server, 11, rec, kLogicalSize);
  }
  if (!locked) {
    set_msg(25453, 0, server, index_text().c_str());
    return 0;
  }
  int state = AltUnitsID < ALTU_MAX_SYSTEMS ? AltUnitsID : 0;
  rec[kStateByte] = static_cast<uint8_t>(AltUnitsID);
  // Each state has a four-byte colour; the current state's is copied to the record's colour field.
  // State 2 takes the four bytes starting 8 into the colour table.
  memcpy(rec + kColourField, rec + RECFIELD_STATE_COLOUR + 4 * state, 4);
  for (int s = 0; s < ALTU_MAX_SYSTEMS; ++s) {
    char* text = reinterpret_cast<char*>(rec + RECFIELD_STATE_TEXT + 21 * s);
    // Clearing the whole 21-byte slot removes the remains of a longer old name, ends the new one,
    // and blanks the slots of systems not in use.
    memset(text, 0, 21);
    if (s < AltUnitsSysCnt) memcpy(text, AltUnitsSysName[s], strnlen(AltUnitsSysName[s], 20));
  }
  // Written once: a -6 (or 28153) says the server stored the record and only its history was
  // missed; a copy sent again would go through the server's alarm processing once more.
  uint16_t index = UnitSysRecNdx;
  const int status = db->query(9, server, nullptr, kLogicalType, nullptr, &index, nullptr,
                               kLogicalSize, 0, rec);
  if (!DbWriteStored(status)) {
    set_msg(25453, 0, server, index_text().c_str());
    return 0;
  }
  return 1;
}

// Meant for polling: it returns 1 once per change, because AltUnitsID takes the new state before
// returning. Errors give 0, the same as no change.
int qv_unit_system_has_changed(const char* server) {
  server = server_name(server);
  if (!server) return 0;
  qv_get_zarn_unit_sys_rec_ndx(server);
  if (!unit_sys_found) return 0;
  if (CurrStateOffset < 0) {
    int n = 0;
    const uint8_t* desc =
        static_cast<const uint8_t*>(db->field_data(server, kLogicalType, 1, 19, &n));
    if (!desc || n < 1) return 0;
    int32_t offset = LeGetI32(desc, 4), length = LeGetI32(desc, 8);
    // The length is bounded by the buffer that the query below fills, and must cover at least the
    // one byte read as the state.
    if (offset < 0 || length < 1 || length > kLogicalSize) return 0;
    CurrStateOffset = offset;
    CurrStateLength = length;
  }
  uint8_t buf[kLogicalSize];
  uint16_t index = UnitSysRecNdx;
  if (db->query(7, server, nullptr, kLogicalType, nullptr, &index, nullptr, CurrStateLength,
                CurrStateOffset, buf) != 1)
    return 0;
  int state = buf[0];
  // A state naming no system with entries could not be shown.
  if (state >= ALTU_MAX_SYSTEMS ||
      (state >= AltUnitsSysCnt && !AltUnitsSysTab[state][AltUnitsCnt ? 1 : 0]))
    return 0;
  if (state == AltUnitsID) return 0;
  AltUnitsID = static_cast<uint16_t>(state);
  return 1;
}

// Builds a list such as "DB_UNITS|0;SI|1", each tag being the system number. A caller's buffer
// must hold 200 bytes; with a null buffer the result is allocated and the caller frees it.
char* qv_get_unit_sys_dial_list(const char* server, char* buffer) {
  server = server_name(server);
  if (!server) return nullptr;
  qv_get_zarn_unit_sys_rec_ndx(server);
  if (!unit_sys_found) return nullptr;
  uint8_t rec[kLogicalSize];
  if (!read_record(server, 7, rec, kLogicalSize)) {
    set_msg(25454, 0, server, index_text().c_str());
    return nullptr;
  }
  const size_t size = 200;
  char* out = buffer ? buffer : static_cast<char*>(malloc(size));
  if (!out) Qvmemfail("qv_get_unit_sys_dial_list()");
  size_t len = 0;
  out[0] = '\0';
  for (int s = 0; s < AltUnitsSysCnt && s < ALTU_MAX_SYSTEMS; ++s) {
    char text[21];
    memcpy(text, rec + RECFIELD_STATE_TEXT + 21 * s, 20);
    text[20] = '\0';
    int w = snprintf(out + len, size - len, "%s|%d;", MenuItemText(text).c_str(), s);
    // An item that does not fit whole ends the list, and len stays at the end of the last complete
    // one.
    if (w < 0 || len + static_cast<size_t>(w) >= size) break;
    len += static_cast<size_t>(w);
  }
  // Replacing the last semicolon also cuts off any part of an item that was written before the
  // loop stopped.
  if (len && out[len - 1] == ';') out[--len] = '\0';
  return out;
}

int qv_altu_init(const char* server, const char* group, const char* record, const char* file) {
  server = server_name(server);
  if (!server) return 0;
  // Cleared before the work starts, so a failure further on does not leave the table marked as
  // ready.
  AltUnitsSysInitialized = 0;
  std::string path;
  if (file && *file) {
    path = file;
  } else {
    const char* dir = DatabasePath();
    if (!dir || !*dir) {
      Qvmsgtxt(28014, PW_err_msg, nullptr, 128);
      return 0;
    }
    // The database directory whole: cut, it would name another directory, whose units file
    // would be read for this server.
    path = std::string(dir) + "/" + server + ".altu";
  }
  char name[81];
  // Both parts are needed; with either one missing the default record is used.
  if (group && *group && record && *record)
    snprintf(name, sizeof name, "%s.%s", group, record);
  else
    snprintf(name, sizeof name, "GLOBALS.UNITS_SYSTEM");
  // Another record has another index and perhaps another field layout, so what was cached for the
  // old one is dropped.
  if (strcmp(name, UnitSysRec) != 0) {
    strcpy(UnitSysRec, name);
    UnitSysRecNdx = 0;
    unit_sys_found = false;
    CurrStateOffset = -1;
    CurrStateLength = 0;
  }
  // Index 0 is valid, so the lookup has failed only if the record is also not marked as found.
  if (!qv_get_zarn_unit_sys_rec_ndx(server) && !unit_sys_found) return 0;
  // The order matters: file lines are matched against the database units, and the current state is
  // checked against the number of systems the file declares.
  if (qv_init_au_tab_from_db(server) && AltUnitsCnt > 0) {
    if (qv_update_au_tab_from_file(path.c_str())) {
      // The result is not checked: if the state cannot be read, initialization still succeeds with
      // the system chosen by qv_init_au_tab_from_db.
      qv_get_current_units_system(server);
      AltUnitsSysInitialized = 1;
      return 1;
    }
    // Replaces the message left by the file reader with one naming the path, cut to 80 characters.
    set_msg(26254, 80, path.c_str());
    return 0;
  }
  set_msg(26253, 80, server);
  return 0;
}
