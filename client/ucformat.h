// The units server's side of the units conversions that its clients share with it: the table of
// conversions it publishes as the shared-memory object "/QV_UC_TABLE" and the layouts of the
// requests it answers as "QV_UC_SERVER". Little-endian, packed.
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
// The longest text a reply can carry; a buffer for any text reply holds it and a terminator.
constexpr size_t UC_REPLY_TEXT_MAX = UC_BUFFER_SIZE - UC_REPLY_DATA;
constexpr size_t UC_TEXT_BUFFER_SIZE = UC_REPLY_TEXT_MAX + 1;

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

// The file that stands for the shared-memory object "/QV_UC_TABLE" into buf; its length, or -1.
// It lives, as on the original platform, below the node's /dev/shmem: here
// <node root>/dev/shmem/QV_UC_TABLE of the messaging run directory.
int uc_table_path(char* buf, size_t size);
