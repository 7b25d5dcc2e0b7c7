// The server's in-memory database: the root, the index table, groups, per-type items,
// records with their data images, and the record-type and field definitions. Only the
// server's receive loop touches it (single-threaded); nothing is freed except by the
// purge operations.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "client/RecordHeader.h"

struct UserGroupDef;  // users and access keep their definitions behind the root

constexpr int16_t GnVersionCheck = 4;       // version of a group (and of its group file)
constexpr uint32_t GuMaxIndex = 65001;      // index table slots; indexes 1..65000
constexpr int32_t GnMaxRecordsPerItem = 786;
constexpr size_t kZarnNameMax = 80;         // group, record and type names
constexpr size_t kZarnNameSize = kZarnNameMax + 1;
constexpr size_t kServerNameSize = 13;      // at most 12 characters and a NUL
constexpr size_t kFieldNameSize = 49;       // at most 48 characters and a NUL

// Result codes of the model operations (returned, or left in MVRerror where said).
namespace ModelResult {
constexpr int RecordNotFound = -4;
constexpr int BadNameLength = -11;   // empty or longer than 80 characters
constexpr int IndexEmpty = -12;      // index slot empty, or record locked
constexpr int IndexMismatch = -13;
constexpr int IndexTableFull = -14;  // MVRerror
constexpr int BadNameChar = -18;     // blank or punctuation other than "+", "-", "_"
constexpr int ItemFull = -19;        // MVRerror: 786 records of this type in the group
// MVRerror: every empty slot is kept back for a deleted point's I/O server (free again a
// minute after its last request by that index); never on the wire.
constexpr int IndexesKeptBack = -15;
}  // namespace ModelResult

// One record: the node head, followed directly in the same allocation by its data image
// (dataSize bytes, starting with its RecordHeader when the type has one).
struct DbRecord {
  DbRecord* next;
  uint8_t type;
  int16_t groupNumber;
  char name[kZarnNameSize];
  uint16_t index;
  uint16_t updateCount;  // 1 at creation, raised on every write, 65001 wraps to 1
  uint8_t locked;        // 1 while a client holds it after a read with lock
  uint32_t dataSize;     // bytes of data behind the node (fixed at allocation)
  pid_t writerPid;       // the process that wrote it last, and its node: the historian
  uint32_t writerNode;   // thins a writer's own values, never a change of writer

  uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
  RecordData view() { return RecordData(data(), dataSize); }
};

// One record type present in a group.
struct DbItem {
  uint8_t type;
  int32_t dataSize;      // bytes of data per record
  int32_t recordCount;   // at most 786
  DbRecord* firstRecord; // sorted by record name
  DbRecord* lastRecord;
  DbItem* next;
};

struct DbGroup {
  int16_t version;       // GnVersionCheck
  DbItem* firstItem;     // sorted by record type
  DbItem* lastItem;
  DbGroup* next;
  char name[kZarnNameSize];
  int16_t number;        // 1 and up, given at addition, not saved
  int16_t itemCount;
};

struct FieldDef {
  int16_t id;
  char kind;             // 'F' marks a bit field
  int32_t offset;        // byte offset in the record data
  int32_t value;         // bit mask for kind 'F', else the field length in bytes
  char name[kFieldNameSize];
  uint8_t flagMask;      // matched against the filter of the field menus and reads
  FieldDef* next;
};

struct RecTypeDef {
  uint8_t number;
  int32_t dataSize;
  uint8_t inherit;       // Inherit bits
  char name[kZarnNameSize];
  RecTypeDef* next;
  FieldDef* firstField;  // in file order
  FieldDef* lastField;
};

struct DatabaseRoot {
  DbGroup* firstGroup;   // sorted by group name
  DbGroup* lastGroup;
  char serverName[kServerNameSize];
  int32_t groupCount;
  DbRecord** indexTable; // GuMaxIndex slots; slot 0 never used
  int16_t reserved;      // 1 at start
  uint16_t lowestFreeIndex;
  uint16_t recordCount;  // records in the whole database
  RecTypeDef* recTypes;  // in file order
  UserGroupDef* userGroups;
};

extern DatabaseRoot* GstDatabase;
// The result code of the last add that failed (-14, -19, or the name check's code).
extern int MVRerror;
// The record data found by the last GetHandleByIndex or GetRecordHandle; used by the alarm
// processing of the same request.
extern uint8_t* GcpRecord;
// The request being served (the receive buffer). GetHandleByIndex and GetRecordHandle leave
// -12 and -4 in its status field; the handler's result replaces it. Null outside a request.
extern uint8_t* GcpCurrentRequest;
// Who sent that request: its process on its node (0: own node), 0 when unknown.
extern pid_t GnRequestPid;
extern uint32_t GnRequestNode;

// Allocates the root and the index table; the server name is cut to 12 characters.
// Returns 0, -1 when the root cannot be had, 1 when the index table cannot be had (the
// server's exit statuses for these cases).
int InitDatabase(const char* serverName);
// Frees everything (the model, the type definitions, the cache). For tests and the end.
void FreeDatabase();

// Name rule of groups and records: 1 when valid; -11 for the length, -18 for a character.
int ValidZarnNameGroup(const char* name);
int ValidZarnNameRecord(const char* name);

DbGroup* FindGroup(const char* name);
DbItem* FindItem(DbGroup* group, uint8_t type);
DbRecord* FindRecord(DbItem* item, const char* name);
// The first group (in name order) with that group number; none for 0.
DbGroup* FindGroupByIndex(int number);

// The existing group of that name, or a new one in name order; none for an invalid name
// (MVRerror holds the name check's code) or no memory.
DbGroup* AddGroup(const char* name);
// A new item in type order; none when the group has the type already or no memory.
DbItem* AddItem(DbGroup* group, uint8_t type, int32_t dataSize);
// Adds (or, for an existing name, overwrites) a record. The new record takes the requested
// index when it is free, else the lowest free index. At most dataLen bytes of data are
// copied; the rest of the image is zero. None with MVRerror -14, -15, -19 or a name code.
DbRecord* AddRecord(DbItem* item, const char* name, unsigned requestedIndex,
                    int16_t groupNumber, const void* data, size_t dataLen);

// 1 when something was removed, 0 when not found. PurgeGroup also deletes the group's
// group file in the database directory (its backup file stays).
int PurgeRecord(const char* groupName, uint8_t type, const char* recordName);
int PurgeItem(const char* groupName, uint8_t type);
int PurgeGroup(const char* groupName);
// The index a new record gets when it asks for none: the lowest empty slot not kept back for
// a deleted served record. 0 with MVRerror -14 (no slot empty) or -15 (only kept-back ones).
unsigned NextFreeIndex();
// Every kept-back index waits its full quiet time again from now: a standby taking over has
// seen no reads by index, which went to the active server only.
void RenewKeptBack();
// Empties a used slot: lowest free index and record count follow.
void FreeIndex(unsigned index);
// Clock (monotonic seconds) of the indexes kept back after a served record's delete; null
// restores the system's (tests).
using RetiredClockFn = double (*)();
void SetRetiredClock(RetiredClockFn clock);

// The record data of an index (and the record through *record). None for 0 or an index
// not below GuMaxIndex; none with status -12 for an empty slot.
uint8_t* GetHandleByIndex(unsigned index, DbRecord** record);
// The record data of a record designated by names. No group: none. No item of the type: none
// (nothing is added). No record: status -4, none.
uint8_t* GetRecordHandle(DbGroup** group, const char* groupName, DbItem** item, uint8_t type,
                         DbRecord** record, const char* recordName);

// Record types, defined in file order; the first definition of a number is the one found.
RecTypeDef* AddRecTypeDef(const char* name, uint8_t number, int32_t dataSize, uint8_t inherit);
FieldDef* AddFieldDef(RecTypeDef* type, const FieldDef& field);
RecTypeDef* FindRecType(uint8_t number);
const char* GetGlobRecordName(uint8_t type);     // none for an unknown type
int32_t GetGlobRecordSize(uint8_t type);          // 0 for an unknown type
uint8_t GetGlobRecordInheritence(uint8_t type);  // 0 for an unknown type; cached per number

// Raises a record's update counter: 1, 2, ..., 65001, 1, ...
void RaiseUpdateCount(DbRecord* record);
// A logical record keeps the number of its states (2 to the power of its state bits, 1 to 3)
// in its head for the readers of the head alone; other records are left alone.
void KeepStateCount(DbRecord* record);
// Sets every record's update counter to 0 (a standby server becoming active).
void ResetAllUpdateCount();

// Byte images of the model's nodes, as the group files hold them (little-endian; link
// fields carry no meaning and are written as zero).
constexpr size_t kGroupImageSize = 107;
constexpr size_t kItemImageSize = 21;
constexpr size_t kRecordImageHeadSize = 93;
constexpr size_t kFieldDefImageSize = 64;  // the part of a field sent in replies

struct GroupImage {
  int16_t version;
  char name[kZarnNameSize];
  int16_t number;
  int16_t itemCount;
};
struct ItemImage {
  uint8_t type;
  int32_t dataSize;
  int32_t recordCount;
};
struct RecordImageHead {
  uint8_t type;
  int16_t groupNumber;
  char name[kZarnNameSize];
  uint16_t index;
  uint16_t updateCount;
  uint8_t locked;
};

void EncodeGroupImage(const DbGroup& group, uint8_t out[kGroupImageSize]);
void DecodeGroupImage(const uint8_t in[kGroupImageSize], GroupImage& out);
void EncodeItemImage(const DbItem& item, uint8_t out[kItemImageSize]);
void DecodeItemImage(const uint8_t in[kItemImageSize], ItemImage& out);
void EncodeRecordImageHead(const DbRecord& record, uint8_t out[kRecordImageHeadSize]);
void DecodeRecordImageHead(const uint8_t in[kRecordImageHeadSize], RecordImageHead& out);
void EncodeFieldDef(const FieldDef& field, uint8_t out[kFieldDefImageSize]);
