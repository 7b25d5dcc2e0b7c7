// Units-conversion client: conversion indexes and unit lists from the units server
// ("QV_UC_SERVER") and its table of conversions, shared read-only as "/QV_UC_TABLE".
//
// Without a units server (or before link_uc_tab) every answer is neutral: conversion index 0,
// whose table entry converts nothing. Converting a value reads the table and sends nothing.
//
// The shared-memory object lives, as on the original platform, below the node's /dev/shmem:
// here <node root>/dev/shmem/QV_UC_TABLE of the messaging run directory (uc_table_path).
#pragma once

#include <cstddef>
#include <cstdint>

// ---- The table ---------------------------------------------------------------------------------

#pragma pack(push, 1)
// One conversion: value × factor + offset; reverse names the entry that converts back.
struct UcTabEntry {
  char name[21];       // unit converted from
  char name2[21];      // unit converted to
  uint8_t group;       // the server's unit group
  uint8_t reserved43;
  double factor;
  double offset;
  int32_t reverse;
};
#pragma pack(pop)
static_assert(sizeof(UcTabEntry) == 64, "units table entry layout");
static_assert(offsetof(UcTabEntry, name2) == 21 && offsetof(UcTabEntry, group) == 42 &&
                  offsetof(UcTabEntry, factor) == 44 && offsetof(UcTabEntry, offset) == 52 &&
                  offsetof(UcTabEntry, reverse) == 60,
              "units table entry layout");

constexpr char UC_SERVER_NAME[] = "QV_UC_SERVER";
constexpr char UC_TABLE_NAME[] = "/QV_UC_TABLE";

// ---- The request (UcRequest) and its reply -------------------------------------------------------

constexpr size_t UC_BUFFER_SIZE = 15556;   // request and reply buffer
constexpr size_t UC_REQUEST_SIZE = 88;     // bytes sent
constexpr size_t UC_REQ_TYPE = 16;         // u16
constexpr size_t UC_REQ_NAME_A = 18;       // 30 characters and a NUL
constexpr size_t UC_REQ_NAME_B = 49;       // 30 characters and a NUL
constexpr size_t UC_REQ_VALUE1 = 80;       // i32
constexpr size_t UC_REQ_VALUE2 = 84;       // i32
constexpr size_t UC_NAME_MAX = 30;
constexpr size_t UC_REPLY_STATUS = 18;     // u16: 0 failure (data is an error text)
constexpr size_t UC_REPLY_LENGTH = 20;     // u32 length of a text
constexpr size_t UC_REPLY_DATA = 24;

// Request types.
enum UcRequestType : unsigned {
  UC_CONV_INDEX = 0,   // index of the conversion from unit a to unit b (0 none): i32
  UC_TAB_ENTRY = 1,    // table entry value1: 64 bytes
  UC_UNIT_TEXT = 2,    // texts about unit a
  UC_UNIT_GROUP = 3,
  UC_BASE_UNITS = 4,   // units convertible with a, items ending in ";"
  UC_TAB_SIZE = 5,     // highest table index and number of unit groups: 2 × i32
  UC_NO_DATA = 6,
  UC_UNIT_INDEX = 7,   // index of unit a: i32; without a name a text
};

// ---- Client state ------------------------------------------------------------------------------

extern int uc_id;                  // connection to the units server, -1 none
extern int no_uc_srvr;             // 1 when no server was found
extern const UcTabEntry* uc_tab;   // the table in use (dummy_uc_tab without a server)
extern UcTabEntry dummy_uc_tab[2]; // the neutral table
extern int uc_max_tab_ndx;         // highest table index
extern int uc_max_grps;            // number of unit groups
extern char* el_buf;               // process-wide buffer for base-unit lists (callers allocate)

// Connects to the units server and maps its table. The connection id, or -1: no server (the
// neutral table is used; text 25023 in PW_err_msg) or the table could not be opened or mapped.
int link_uc_tab();

// Asks the units server: request type, unit names a and b (NULL sent empty, cut to 30
// characters), two values, and result (an int, a 64-byte entry or a text buffer, by type).
// Returns the reply status (non-zero success), or 0 with the reason in PW_err_msg. Without a
// server every answer is neutral and the result is 1.
int get_uc_info(unsigned type, const char* unit_a, const char* unit_b, int value1, int value2,
                void* result);

// Conversion entry i of the table in use, NULL when i is outside it.
const UcTabEntry* uc_entry(int index);

// The file that stands for the shared-memory object "/QV_UC_TABLE" into buf; its length, or -1.
int uc_table_path(char* buf, size_t size);

// Drops the connection and the mapping and returns to the neutral state (tests).
void uc_client_reset();
