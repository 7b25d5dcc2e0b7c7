// Record requests of the client library: find a record by group, type and name, read it or a
// part of it, write it back (with or without the lock of a read-for-update), change flag bits
// of its head, read and write the address block of an indirect-address record, ask about
// record types, fields and user groups, and the small requests for alarms, historians and
// stopping the server.
//
// Results are the server's status (1 done, 2 unchanged, the server's negative codes) or the
// client results -7 (too long), -8 (not located), -10 (send failed), -11 (name too long).
// Single-threaded: the functions use the process-wide request and record buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

struct UpdmRecNode;

#pragma pack(push, 1)
// The header of the requests that address one record (behind the 16-byte request header).
// Requests by index (7, 9, 11) use its first 32 bytes; all others the whole 196.
struct RecordRequest {
  std::uint8_t header[16];     // DatabaseMsgHeader
  std::uint8_t recordType;
  std::uint8_t reserved17;
  std::uint16_t index;         // by index: the record; in every reply: its index
  std::uint16_t updateCount;   // sent for 6, 7, 9, 10, 11 when given; the reply's counter
  std::uint8_t reserved22[2];
  std::int32_t length;         // record bytes to read or write
  std::int32_t offset;         // offset of those bytes in the record data
  char group[81];
  char record[81];
  std::uint8_t reserved194[2];
};

// The address of a record: inside indirect-address records (at 256) and the entry of the
// multi-record read.
struct RecordAddress {
  char server[13];
  char group[81];
  char record[81];
  std::uint8_t reserved;
  std::int16_t recordType;
  std::int16_t index;          // 0 until resolved
};
#pragma pack(pop)

static_assert(sizeof(RecordRequest) == 196, "RecordRequest layout");
static_assert(offsetof(RecordRequest, recordType) == 16 && offsetof(RecordRequest, index) == 18 &&
                  offsetof(RecordRequest, updateCount) == 20 &&
                  offsetof(RecordRequest, length) == 24 && offsetof(RecordRequest, offset) == 28 &&
                  offsetof(RecordRequest, group) == 32 && offsetof(RecordRequest, record) == 113 &&
                  offsetof(RecordRequest, reserved194) == 194,
              "RecordRequest layout");
static_assert(sizeof(RecordAddress) == 180, "RecordAddress layout");
static_assert(offsetof(RecordAddress, group) == 13 && offsetof(RecordAddress, record) == 94 &&
                  offsetof(RecordAddress, reserved) == 175 &&
                  offsetof(RecordAddress, recordType) == 176 &&
                  offsetof(RecordAddress, index) == 178,
              "RecordAddress layout");

constexpr int RECREQ_BY_INDEX_HEADER = 32;
constexpr int RECREQ_BY_NAMES_HEADER = 196;
constexpr int RECREQ_NAME_MAX = 80;
constexpr int MULTI_READ_LIMIT = 62000;        // a multi-record read stops before this sum
constexpr double NO_NUMERIC_VALUE = 2.2250738585072014e-308;  // ReadNumeric's failure

// Record fields the writers use (beyond the 68-byte head).
constexpr int RECFIELD_NORMAL_COLOUR = 260;    // u32, numeric and text records
constexpr int RECFIELD_CONTROL_LINK = 264;     // i16, non-zero: changed through controls
constexpr int RECFIELD_STATE_TEXT = 294;       // logical: 21 bytes per state
constexpr int RECFIELD_STATE_COLOUR = 464;     // logical: u32 per state
constexpr int RECFIELD_TEXT = 288;             // text records: 304 bytes
constexpr int RECFIELD_ADDRESS = 256;          // indirect-address records: RecordAddress

// ---- Generic requests ------------------------------------------------------------------------

// Request type (1-14) on one record of the named server (default when null), with a record
// offset. index and counter may be null (not sent, not returned); group and record may be
// null; buffer null is the record buffer.
int ZarnQuery(int type, const char* server, const char* group, int recordType,
              const char* record, std::uint16_t* index, std::uint16_t* counter, int length,
              int offset, void* buffer);
// ZarnQuery at offset 0.
int CSQuery(int type, const char* server, const char* group, int recordType, const char* record,
            std::uint16_t* index, std::uint16_t* counter, int length, void* buffer);
// The same on the attached server; after a failed send the next request locates it again.
int DbQuery(int type, const char* group, int recordType, const char* record,
            std::uint16_t* index, std::uint16_t* counter, int length, void* buffer);

// ---- Finding and reading ---------------------------------------------------------------------

// 0xFFFF0000 + index when found, 0 otherwise.
std::uint32_t CSGetIndex(const char* server, const char* group, int recordType,
                         const char* record);
std::uint32_t DbGetIndex(const char* group, int recordType, const char* record);
// With an index variable: 0 when it holds 0, else reads length bytes by index and returns the
// index. Without: reads by names and returns the index found; 0 when not found.
int CSReadRecord(const char* server, const char* group, int recordType, const char* record,
                 int length, std::uint16_t* index, void* buffer);
// Value of a numeric record's head; NO_NUMERIC_VALUE on any failure.
double ReadNumeric(const char* server, int index);
// State of a logical record; -1 on failure.
int ReadLogical(const char* server, int index);

// ---- Writing ---------------------------------------------------------------------------------

// Read-for-update writers: 1 when the final write answered 1, else that status (or -10).
int WriteRawNumeric(const char* server, int index, double value);
int WriteRawLogical(const char* server, int index, int state);
// seconds null or 0: now. text null: the text stays.
int WriteText(const char* server, int index, const char* text, const std::time_t* seconds);
// The write's status; 1 at once for a null address.
int WriteIndirectAddressInfo(const char* server, int index, const RecordAddress* address);

// A field of a record (length bytes at offset of the record data) written by an operator or
// a program. A field of the head (the value, the state, the flags) goes back with the whole
// head, stamped with the time of the write (a field that is the time stamp keeps the time
// written): the server takes it as a value written (its alarms, its history), where written
// alone into its bytes the value changed under the old time stamp and never reached the
// history. The text of a text record is its value: it goes back as WriteText writes it, the
// head stamped and the whole text. The image names this node as its writer, so that the
// server's events of the write (a value held or let go) name the user. Any other field beyond
// the head is written where it lies. A type whose head has no room for a time stamp is
// refused (-7) before anything is read. Read with lock first; a lock another holds for too
// long is the failure (its status), or with overALock written over after a plain read; every
// read that took the lock ends in the write that ends it. 1 when stored (a value whose history
// was missed too), else the status.
int WriteFieldStamped(const char* server, int recordType, int index, int offset,
                      const void* bytes, int length, bool overALock);
// The record type byte of a write by index that names its writer: this node, so that the
// server's events of the write (a value held) carry the user logged in here; otherwise (the
// record type byte the write has without it) on a node the byte cannot name, beyond 127. A
// write that lets a held value go names no node: an event with a user's node and no alarm
// standing is read as an acknowledgement.
int NamedWriter(int otherwise);

// An operator's change: through the control manager when the record has a control link (0
// when the control answered 1, else 2), else written directly.
int DoNumericControl(const char* server, int index, double value);
int DoLogicalControl(const char* server, int index, int state);
// The control manager's execution (kind 1 numeric, 2 logical); installed by the controls
// module. Without one, a record with a control link is not changed (result 2).
using ExecControlFn = int (*)(const char* server, int kind, int index, int flag, double value);
void SetExecControlHandler(ExecControlFn fn);

// A new value through the value processing, on the attached server.
int WriteNumeric(int index, double value);
int WriteLogical(int index, int state);
// The value processing (record type 1 or 2); installed by its module. Without one, the value
// is written as it is (WriteRawNumeric / WriteRawLogical on the attached server).
using ValueProcessFn = int (*)(int index, int recordType, double value);
void SetValueProcessHandler(ValueProcessFn fn);

// Flag bits of a record head: operation 1 acknowledge (flag 0) / raise (1), 2 alarms
// disabled, 3 control failure, 4 control inhibit.
int HeaderBits(const char* server, int index, int operation, int flag);

// ---- Indirect address ------------------------------------------------------------------------

// Reads the address block of an indirect-address record (by index when not 0, else by names)
// and resolves its target's index when the block has none.
int ReadIndirectAddressInfo(const char* server, const char* group, const char* record,
                            int index, RecordAddress* address);

// ---- Information -----------------------------------------------------------------------------

// Request 152; outputs only when given (group and record: 81 bytes). The status, 0 when no
// server or the send failed.
int GetRecInfo(const char* server, int index, int* recordType, char* group, char* record,
               std::uint16_t* counter);
// Request 151: the descriptions (64 bytes each) in the record buffer, their number in *n;
// null on failure.
void* GetFieldData(const char* server, int recordType, int fieldId, int selector, int* n);
// Request 113: the name, valid until the next request; null on failure.
const char* GetUserGroupName(const char* server, int groupNumber);
// Size of a record of the type, asked once per type and process; 0 for type 0.
int ZarnSizeof(int recordType);
// The same asked of the named server (the default one for null), for a program that serves
// another server than the default.
int ZarnSizeofAt(const char* server, int recordType);

// ---- Other requests --------------------------------------------------------------------------

// 0 registered, -1 not located, -2 otherwise.
int AlarmsRegister(const char* server, int ignored, int lowestLevel);
int AlarmUnRegister(const char* server);
// which 50: the historian, else the high-speed historian. 1 suspended, 0 running; -8, -10.
int SetHistState(const char* server, int which, int suspend);
int GetHistState(const char* server, int which);
// Stops the attached server; its status, -8 never attached, -10 send failed.
int ExitServer();
// Request 37 for the watched records from node first on: the records one after another into
// buffer (the record buffer when null).
int ZarnMultRecRead(const char* server, UpdmRecNode* first, void* buffer);

// Forgets the record-size cache and the handlers (tests).
void RecordRequestsReset();
