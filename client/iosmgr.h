// I/O server management through the database server: the configuration of the I/O servers
// (IOSConfigRecord, as in the server's IOSMgr.dat), starting and stopping them, and the
// statistics of their field buses (FieldBusStats), for the configuration program and the
// statistics display; and the two requests the I/O servers send to announce their field
// buses and report each update.
//
// This header is the one place that knows the two record layouts; the server uses them too.
// Single-threaded: the functions use the process's one request buffer; pointers into it are
// valid until the next request.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

static_assert(std::endian::native == std::endian::little,
              "I/O server records are little-endian and mapped directly");

// ---- Layouts -------------------------------------------------------------------------------

constexpr std::size_t IOS_HEADER_SIZE = 24;
constexpr std::size_t IOS_OFF_ID = 16;        // u16 I/O server id
constexpr std::size_t IOS_OFF_FB = 18;        // u16 field-bus id, list position or a number
constexpr std::size_t IOS_OFF_STATUS = 20;    // i16 status (141)
constexpr int IOS_MAX_ID = 255;
constexpr int IOS_TABLE_SIZE = 257;           // client table entries, indexed by id
constexpr std::size_t IOS_PROGRAM_MAX = 12;
constexpr std::size_t IOS_ARGS_MAX = 256;
constexpr std::size_t IOS_DESCRIPTION_MAX = 84;
constexpr std::size_t FB_NAME_MAX = 80;
constexpr std::uint16_t FB_STATUS_FAILED = 0x8000;  // bit of a failed update (141)

#pragma pack(push, 1)
struct IOSConfigRecord {
  std::int32_t id;            // 1-255; 0 an empty slot
  char program[13];           // program file name, at most 12 characters
  char arguments[257];        // argument string, at most 256 characters
  std::uint8_t run;           // 1: running, started at server start
  char description[85];       // at most 84 characters; for the configuration program
};

struct FieldBusStats {
  char name[81];              // at most 80 characters
  std::uint8_t unused1;
  std::uint16_t fieldBusId;   // within its I/O server
  std::int32_t updates;
  std::int32_t goodUpdates;
  std::uint8_t unused2[4];
  double percentGood;         // good / updates x 100; 0 while good is 0
  std::int32_t lastStatus;    // negative: failure
};
#pragma pack(pop)

constexpr std::size_t kIOSConfigRecordSize = 360;
constexpr std::size_t kFieldBusStatsSize = 108;
static_assert(sizeof(IOSConfigRecord) == kIOSConfigRecordSize);
static_assert(offsetof(IOSConfigRecord, id) == 0);
static_assert(offsetof(IOSConfigRecord, program) == 4);
static_assert(offsetof(IOSConfigRecord, arguments) == 17);
static_assert(offsetof(IOSConfigRecord, run) == 274);
static_assert(offsetof(IOSConfigRecord, description) == 275);
static_assert(sizeof(FieldBusStats) == kFieldBusStatsSize);
static_assert(offsetof(FieldBusStats, name) == 0);
static_assert(offsetof(FieldBusStats, fieldBusId) == 82);
static_assert(offsetof(FieldBusStats, updates) == 84);
static_assert(offsetof(FieldBusStats, goodUpdates) == 88);
static_assert(offsetof(FieldBusStats, percentGood) == 96);
static_assert(offsetof(FieldBusStats, lastStatus) == 104);

// The records as their wire and file bytes, and back (the layouts equal the host's packed
// structs on the little-endian machines this runs on).
void EncodeIOSConfig(const IOSConfigRecord& record, void* out);
void DecodeIOSConfig(const void* in, IOSConfigRecord& record);
void EncodeFieldBusStats(const FieldBusStats& stats, void* out);
void DecodeFieldBusStats(const void* in, FieldBusStats& stats);

// ---- Configuration and statistics programs ------------------------------------------------
// server NULL: the default server. 0 or NULL on every failure (not found, send failed).

int WriteIOServerInfo(int id, const IOSConfigRecord* record, const char* server);  // 120
int DeleteIOServer(int id, const char* server);                                    // 121
int StopIOServer(int id, const char* server);                                      // 122
int StartIOServer(int id, const char* server);                                     // 123
int SaveIoSetupToDisk(const char* server);                                         // 124
// 125: the record in the reply (inside the request buffer) when the status is 1.
IOSConfigRecord* GetIOSData(const char* server, int id);
int FBSAckError(const char* server, int id, int fieldBusId);                       // 126
// 127: the process-wide table of IOS_TABLE_SIZE entries indexed by id, refreshed when the
// server answers; as it was when it cannot be reached. NULL when it cannot be allocated.
IOSConfigRecord* GetAllIOSData(const char* server);
// 127 as above, but the table only when this request read it: null when the server was not
// reached, did not answer or refused, for the table then is the one last read, maybe another
// server's. status (when given): the reply's status, or DB_RESULT_SEND_FAILED when nothing was
// answered. The one check of a program that must not show another server's I/O servers.
IOSConfigRecord* GetIOSTable(const char* server, int* status);
int GetNumFBs(const char* server, int id);                                         // 131
// 132: the statistics at a 0-based list position (newest field bus first), inside the
// request buffer, when the status is 1.
FieldBusStats* GetIOSFBData(const char* server, int id, int position);
int FBSReset(const char* server, int id, int fieldBusId);                          // 133
// 135: the server's 16-bit count of field-bus updates; the display redraws when it changes.
int FBUpdate(const char* server);
// Whether the last of the numbered requests above (120-135) was not sent or not answered (the
// server not located or lost), as against one the server answered, a refusal or "none" too.
bool LastIOSRequestFailed();
// Menu string of the configured I/O servers of a table: IOSMenuText "|%d;" per entry; the
// description is cut to 80 characters in the table itself. NULL for a NULL table.
const char* MakeIOSMenu(IOSConfigRecord* table);
// The text an I/O server's entry has in that menu: "%2d :%-12s -%-s", or without
// " -description" when it is empty or starts with a blank (its first 80 characters), as a menu
// item's label (MenuItemText): a ';' or '|' the record holds (the menu's separators) stands as
// its look-alike, and the entry stays one item.
std::string IOSMenuText(int id, const IOSConfigRecord& r);

// ---- I/O servers ---------------------------------------------------------------------------
// Sent over the connection of the attached server; 0 without sending when it is marked
// failed. The reply status otherwise (0 when the send fails).

// 140: announces a field bus with its name (NULL: none), at most 80 characters.
int AddFBToStats(int id, int fieldBusId, const char* name);
// 141: one update of a field bus; bit 0x8000 of status marks a failed update.
int UpdateFBStats(int id, int fieldBusId, int status);

// Frees the table and the menu buffer (tests).
void IOSClientReset();
