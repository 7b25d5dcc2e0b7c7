// Alternative unit systems: up to seven systems in which the values of numeric and accumulator
// points are shown, each naming a counterpart for every database unit. The table comes from the
// database (which units exist) and the server's alternative-units file ("<server>.altu" in the
// database directory); the system in use is the state of a logical record ("GLOBALS.
// UNITS_SYSTEM" unless another is named) whose state texts are the systems' names, so every
// program on every node switches together.
//
// Functions that talk to the server take its name; NULL or "" means SRVRNAME, and without it
// they fail with text 26259.
#pragma once

#include <cstdint>

// One unit of one system.
struct AltUnitEntry {
  uint8_t system;
  uint8_t unit;              // 1..100; 0 the placeholder
  char name[21];
  int32_t uc_index;          // conversion from the database unit to this one, 0 none
};
static_assert(sizeof(AltUnitEntry) == 28, "unit entry layout");

constexpr int ALTU_MAX_SYSTEMS = 8;   // the database column and seven systems
constexpr int ALTU_MAX_UNITS = 100;

extern char AltUnitsSysName[ALTU_MAX_SYSTEMS][21];
extern AltUnitEntry* AltUnitsSysTab[ALTU_MAX_SYSTEMS][ALTU_MAX_UNITS + 1];
extern uint16_t AltUnitsSysCnt;          // systems including the database column
extern uint16_t AltUnitsCnt;             // database units
extern uint16_t AltUnitsID;              // the system in use
extern uint16_t AltUnitsSysInitialized;  // 1 after a complete load
extern char UnitSysRec[81];              // "group.record" of the units-system record
extern uint16_t UnitSysRecNdx;           // its database index, 0 until found
extern int32_t CurrStateOffset;          // the state field within the record, -1 until asked
extern int32_t CurrStateLength;

// Loads the whole table: file NULL or "" is "<database dir>/<server>.altu"; group and record,
// when both given, name the units-system record. 1 loaded, 0 failed.
int qv_altu_init(const char* server, const char* group, const char* record, const char* file);
// Rebuilds the database units and one system "Alt. 1"; 1, or 0 on failure.
int qv_init_au_tab_from_db(const char* server);
// Reads an alternative-units file into the table; 1, or 0 when it cannot be opened.
int qv_update_au_tab_from_file(const char* path);
// Writes the table as an alternative-units file (through a temporary file); 1, or 0.
int qv_write_altu_file(const char* path);
// Sets system 1..7 (0 or less: the next free one) up as a copy of the database units named
// name ("DB_UNITS" when empty); the system's number, 0 when it cannot.
int qv_init_alt_sys(int system, const char* name);
// Releases every unit entry and resets names and counts.
void qv_free_autab();

// The units-system record's index (found once, then remembered); 0 when not found.
int qv_get_zarn_unit_sys_rec_ndx(const char* server);
// Reads the record's state; when it names a known system makes it AltUnitsID and returns its
// name, else NULL.
const char* qv_get_current_units_system(const char* server);
// Writes AltUnitsID as the record's state; 1 or 0.
int qv_change_units_system_rec(const char* server);
// Writes AltUnitsID and every system name into the record (read with its lock, written back;
// nothing is written when the lock cannot be had); 1 or 0.
int qv_update_units_system_rec(const char* server);
// 1 (and AltUnitsID takes it) when the record's state differs from AltUnitsID, else 0.
int qv_unit_system_has_changed(const char* server);
// "name|number;" per system from the record's state texts, the last ';' removed, into buffer
// (at least 200 bytes; NULL: a new 200-byte buffer the caller frees). NULL on failure.
char* qv_get_unit_sys_dial_list(const char* server, char* buffer);
// Index 1..count of the entry of list named name (case ignored), -1 when none.
int qv_is_unit_in_list(AltUnitEntry* const* list, int count, const char* name);
// The database unit's index 1..100, 0 when it is not a database unit.
int qv_get_altu_ndx(const char* name);

// The database requests the module uses; the client library's by default. Tests and programs
// with a database of their own replace them.
struct QvAltuDb {
  char* (*group_menu)(const char* server, int selector);          // new string (free) or NULL
  char* (*record_menu)(const char* server, const char* group, int type, int selector);
  // Request type on one record, by names or by *index; status 1 success.
  int (*query)(int request, const char* server, const char* group, int type, const char* record,
               uint16_t* index, uint16_t* counter, int length, int offset, void* buffer);
  uint32_t (*get_index)(const char* server, const char* group, int type, const char* record);
  int (*write_raw_logical)(const char* server, int index, int state);
  void* (*field_data)(const char* server, int type, int field, int selector, int* n);
  int (*size_of)(int type);
};
// NULL restores the client library's requests.
void qv_altu_set_db(const QvAltuDb* db);
// Forgets the table, the record's index and the state field (tests).
void qv_altu_reset();
