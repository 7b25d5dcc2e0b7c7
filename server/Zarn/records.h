// The server's handlers of the record requests: create and purge groups, items and records,
// reads and writes by names and by index (with the record lock), block and multi-record
// reads and writes, record information, field definitions, type sizes, and the alarm
// processing that runs on whole-head writes by index.
//
// Each handler works on the request in the receive buffer (GnReceiveBufSize bytes), writes its
// reply over it (header size, data length, reply fields, data) and returns the status that the
// receive loop stores before replying.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/records.h"

struct DbRecord;

// Offsets of the record request header and the record address (the client's layouts).
namespace RecReq {
constexpr size_t RecordType = offsetof(RecordRequest, recordType);  // u8
constexpr size_t Index = offsetof(RecordRequest, index);            // u16
constexpr size_t Counter = offsetof(RecordRequest, updateCount);    // u16
constexpr size_t Length = offsetof(RecordRequest, length);          // u32
constexpr size_t Offset = offsetof(RecordRequest, offset);          // u32
constexpr size_t Group = offsetof(RecordRequest, group);            // 81 bytes
constexpr size_t Record = offsetof(RecordRequest, record);          // 81 bytes
constexpr size_t NameSize = sizeof(RecordRequest::group);
constexpr size_t ByNamesHeaderSize = RECREQ_BY_NAMES_HEADER;
constexpr size_t ByIndexHeaderSize = RECREQ_BY_INDEX_HEADER;
}  // namespace RecReq

namespace RecAddr {
constexpr size_t Size = sizeof(RecordAddress);
constexpr size_t Server = offsetof(RecordAddress, server);
constexpr size_t Group = offsetof(RecordAddress, group);
constexpr size_t Record = offsetof(RecordAddress, record);
constexpr size_t RecordType = offsetof(RecordAddress, recordType);  // i16
constexpr size_t Index = offsetof(RecordAddress, index);            // i16
}  // namespace RecAddr

// Block item of requests 38 and 39: 8 bytes, followed in a write (and a read's reply) by data.
namespace BlockItem {
constexpr size_t Size = 8;
constexpr size_t Index = 0;        // u16
constexpr size_t RecordType = 2;   // u16
constexpr size_t Offset = 4;       // u16
constexpr size_t Length = 6;       // u16
}  // namespace BlockItem

constexpr size_t kBulkReplyLimit = 62000;  // bulk replies stop near this

// What a write tells the alarm processing about its writer.
struct AlarmWriterInfo {
  uint32_t flags = 0;  // writer flags (numeric records: head image bytes 48-51)
  uint16_t node = 0;   // node of the writing user, 0 none
};

int CreateGroup(uint8_t* request);             // 1
int CreateItem(uint8_t* request);              // 2
int PurgeGroupRequest(uint8_t* request);       // 3
int PurgeItemRequest(uint8_t* request);        // 4
int PurgeRecordRequest(uint8_t* request);      // 5
int ReadRecord(uint8_t* request, bool lock);   // 6, 10
int ReadRecordByIndex(uint8_t* request, bool lock);  // 7, 11
int WriteRecord(uint8_t* request);             // 8
// Before a write by names is mirrored: names in it the index the record has, or the one a
// new record will get here, so that the standby gives the same index whatever it keeps back.
void NameNewRecordIndex(uint8_t* request);
int WriteRecordByIndex(uint8_t* request);      // 9
int MultipleReadRecord(uint8_t* request);      // 37
int BlockReadByIndex(uint8_t* request);        // 38
int BlockWriteByIndex(uint8_t* request);       // 39
// Number of records of a type in a group, 0 when either is missing.
int GetPointCountOfGroup(const char* group, uint8_t type);
int PointCountRequest(uint8_t* request);       // 44: u16 at 18, status 1
int ReadFieldData(uint8_t* request);           // 151
int RecInfoByIndex(uint8_t* request);          // 152
int SizeOfRecType(uint8_t* request);           // 153

// Alarm processing of one record just written: colours and texts of logical and multi-state
// records, and the alarm event of a record whose flags ask for one (into the alarm list).
void ProcessAlarm(DbRecord* record, const AlarmWriterInfo& writer);

// The logged-in user of a node, for the alarm events of writes (none: null). The users
// server sets it at start to the access manager's user in force; unset, every writer is
// unknown ("????").
using UserOfNodeFn = const char* (*)(int node);
void SetUserOfNode(UserOfNodeFn fn);

// ---- Loop entries (work on the receive buffer) -----------------------------------------------
int HandleCreateGroup(int rcvid);
int HandleCreateItem(int rcvid);
int HandlePurgeGroup(int rcvid);
int HandlePurgeItem(int rcvid);
int HandlePurgeRecord(int rcvid);
int HandleReadRecord(int rcvid);
int HandleReadRecordByIndex(int rcvid);
int HandleWriteRecord(int rcvid);
int HandleWriteRecordByIndex(int rcvid);
int HandleReadRecordLock(int rcvid);
int HandleReadRecordByIndexLock(int rcvid);  // without the lock on a standby for bit 0
int HandleMultipleRead(int rcvid);
int HandleBlockRead(int rcvid);
int HandleBlockWrite(int rcvid);
int HandlePointCount(int rcvid);
int HandleFieldData(int rcvid);
int HandleRecInfo(int rcvid);
int HandleRecTypeSize(int rcvid);
