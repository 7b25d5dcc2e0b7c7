// The request header: the first 16 bytes of every request and reply between a client and the
// database server, on QNX-style messages and on the TCP stream alike. Little-endian.
//
// The one place that knows the header layout: encode and decode it with the functions below,
// never by casting other structures over the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "client/ByteOrder.h"

// ---- Layout --------------------------------------------------------------------------------

constexpr std::size_t DBMSG_OFF_TYPE = 0;          // u16: low byte request code, high byte subtype
constexpr std::size_t DBMSG_OFF_HEADER_SIZE = 2;   // u16: offset of the data part
constexpr std::size_t DBMSG_OFF_DATA_LENGTH = 4;   // u16: bytes in the data part
constexpr std::size_t DBMSG_OFF_STATUS = 6;        // i16: 0 in a request, the server's result
constexpr std::size_t DBMSG_OFF_NODE = 8;          // i32: node number of the sender
constexpr std::size_t DBMSG_OFF_VALUE = 12;        // u8: request-specific value (state in 23)
constexpr std::size_t DBMSG_OFF_FLAGS = 13;        // u8: DBMSG_FLAG_*
constexpr std::size_t DBMSG_OFF_RESERVED = 14;     // 2 bytes, 0
constexpr std::size_t DBMSG_HEADER_SIZE = 16;      // request-specific fields follow from here

constexpr std::size_t DBMSG_MAX_HEADER = 248;      // every header fits; the buffer holds this more
constexpr std::size_t ZARN_MAX_MESSAGE = 64512;    // the server's receive buffer

constexpr std::uint8_t DBMSG_FLAG_CLIENT = 0x01;   // set by every client; mirrored to the standby
constexpr std::uint8_t DBMSG_FLAG_NEW_USER = 0x02;  // on the active server's copy of a user add: the
                                                  // user was new there (not an edit of one it held)

// Status values the server sets in a reply.
constexpr int DB_STATUS_DONE = 1;
constexpr int DB_STATUS_UNCHANGED = 2;             // a read whose update counter is current
constexpr int DB_STATUS_BUSY = 10;                 // history and event reads
// An update read (33) whose subscription was full and missed changes: the rows come as usual,
// and the subscriber reads every record it watches again.
constexpr int DB_STATUS_UPD_MISSED = 3;
// A client's change sent to a server that is not the active one of its pair: not applied.
// The client library then locates the active server and sends the request there once.
constexpr int DB_STATUS_NOT_ACTIVE = 11;
constexpr int DB_STATUS_ACCEPTED = 255;            // subscriptions
// A write to a record kept in history that the server stored, but whose history was not taken:
// the historian's queue was full, or no historian runs.
constexpr int DB_STATUS_HIST_QUEUE_FULL = -6;
constexpr int DB_STATUS_HIST_NOT_FED = 28153;
// A write for the historian only (it stores nothing else) whose entry the historian did not
// take: nothing at all was kept. A full queue is answered -6 as for any write, to be tried again.
constexpr int DB_STATUS_HIST_ONLY_NOT_FED = -37;
// A list of day files (history, events) whose directory the reader cannot read: why, so that
// the operator is told the cause (a missing directory is not a matter of rights).
constexpr int DB_STATUS_DIR_MISSING = -30;      // no such directory
constexpr int DB_STATUS_DIR_NOT_DIR = -31;      // the path names something else
constexpr int DB_STATUS_DIR_NO_ACCESS = -32;    // the reader may not read it
constexpr int DB_STATUS_DIR_UNREADABLE = -33;   // an error while reading it
// A day file (events) that is there but cannot be read: why. A day without a file is -1, a day
// without events; these are not, and a reader must not pass such a day over as empty.
constexpr int DB_STATUS_FILE_NOT_FILE = -34;    // the day's name names no file (a directory)
constexpr int DB_STATUS_FILE_NO_ACCESS = -35;   // the reader may not read it
constexpr int DB_STATUS_FILE_UNREADABLE = -36;  // an error while opening or reading it
// True when a write's status says the record now holds what was written.
constexpr bool DbWriteStored(int status) {
  return status == DB_STATUS_DONE || status == DB_STATUS_HIST_QUEUE_FULL ||
         status == DB_STATUS_HIST_NOT_FED;
}

// Results the client library returns in place of a server status.
constexpr int DB_RESULT_DATA_TOO_LONG = -7;
constexpr int DB_RESULT_NOT_LOCATED = -8;
constexpr int DB_RESULT_SEND_FAILED = -10;
constexpr int DB_RESULT_NAME_TOO_LONG = -11;

// The header as values. Natural layout equals the wire layout (checked below), so a host
// copy may also be memcpy'd; the encoder/decoder are the portable way.
struct DatabaseMsgHeader {
  std::uint16_t type;
  std::uint16_t headerSize;
  std::uint16_t dataLength;
  std::int16_t status;
  std::int32_t node;
  std::uint8_t value;
  std::uint8_t flags;
  std::uint8_t reserved[2];
};
static_assert(sizeof(DatabaseMsgHeader) == DBMSG_HEADER_SIZE, "request header size");
static_assert(offsetof(DatabaseMsgHeader, type) == DBMSG_OFF_TYPE, "request header layout");
static_assert(offsetof(DatabaseMsgHeader, headerSize) == DBMSG_OFF_HEADER_SIZE, "request header layout");
static_assert(offsetof(DatabaseMsgHeader, dataLength) == DBMSG_OFF_DATA_LENGTH, "request header layout");
static_assert(offsetof(DatabaseMsgHeader, status) == DBMSG_OFF_STATUS, "request header layout");
static_assert(offsetof(DatabaseMsgHeader, node) == DBMSG_OFF_NODE, "request header layout");
static_assert(offsetof(DatabaseMsgHeader, value) == DBMSG_OFF_VALUE, "request header layout");
static_assert(offsetof(DatabaseMsgHeader, flags) == DBMSG_OFF_FLAGS, "request header layout");
static_assert(offsetof(DatabaseMsgHeader, reserved) == DBMSG_OFF_RESERVED, "request header layout");

// ---- Little-endian field access at a byte offset of a message --------------------------------
// The suite's byte-order helpers under the names the request code uses.

inline std::uint8_t DbGetU8(const void* msg, std::size_t off) { return LeGetU8(msg, off); }
inline void DbPutU8(void* msg, std::size_t off, std::uint8_t v) { LePutU8(msg, off, v); }
inline std::uint16_t DbGetU16(const void* msg, std::size_t off) { return LeGetU16(msg, off); }
inline void DbPutU16(void* msg, std::size_t off, std::uint16_t v) { LePutU16(msg, off, v); }
inline std::int16_t DbGetI16(const void* msg, std::size_t off) { return LeGetI16(msg, off); }
inline void DbPutI16(void* msg, std::size_t off, std::int16_t v) { LePutI16(msg, off, v); }
inline std::uint32_t DbGetU32(const void* msg, std::size_t off) { return LeGetU32(msg, off); }
inline void DbPutU32(void* msg, std::size_t off, std::uint32_t v) { LePutU32(msg, off, v); }
inline std::int32_t DbGetI32(const void* msg, std::size_t off) { return LeGetI32(msg, off); }
inline void DbPutI32(void* msg, std::size_t off, std::int32_t v) { LePutI32(msg, off, v); }
inline double DbGetF64(const void* msg, std::size_t off) { return LeGetF64(msg, off); }
inline void DbPutF64(void* msg, std::size_t off, double v) { LePutF64(msg, off, v); }

// ---- The header ------------------------------------------------------------------------------

inline DatabaseMsgHeader DbMsgGetHeader(const void* msg) {
  DatabaseMsgHeader h;
  h.type = DbGetU16(msg, DBMSG_OFF_TYPE);
  h.headerSize = DbGetU16(msg, DBMSG_OFF_HEADER_SIZE);
  h.dataLength = DbGetU16(msg, DBMSG_OFF_DATA_LENGTH);
  h.status = DbGetI16(msg, DBMSG_OFF_STATUS);
  h.node = DbGetI32(msg, DBMSG_OFF_NODE);
  h.value = DbGetU8(msg, DBMSG_OFF_VALUE);
  h.flags = DbGetU8(msg, DBMSG_OFF_FLAGS);
  h.reserved[0] = DbGetU8(msg, DBMSG_OFF_RESERVED);
  h.reserved[1] = DbGetU8(msg, DBMSG_OFF_RESERVED + 1);
  return h;
}

inline void DbMsgPutHeader(void* msg, const DatabaseMsgHeader& h) {
  DbPutU16(msg, DBMSG_OFF_TYPE, h.type);
  DbPutU16(msg, DBMSG_OFF_HEADER_SIZE, h.headerSize);
  DbPutU16(msg, DBMSG_OFF_DATA_LENGTH, h.dataLength);
  DbPutI16(msg, DBMSG_OFF_STATUS, h.status);
  DbPutI32(msg, DBMSG_OFF_NODE, h.node);
  DbPutU8(msg, DBMSG_OFF_VALUE, h.value);
  DbPutU8(msg, DBMSG_OFF_FLAGS, h.flags);
  DbPutU8(msg, DBMSG_OFF_RESERVED, h.reserved[0]);
  DbPutU8(msg, DBMSG_OFF_RESERVED + 1, h.reserved[1]);
}

// Single fields of a message in a buffer.
inline int DbMsgType(const void* msg) { return DbGetU16(msg, DBMSG_OFF_TYPE); }
inline int DbMsgCode(const void* msg) { return DbGetU8(msg, DBMSG_OFF_TYPE); }
inline int DbMsgSubtype(const void* msg) { return DbGetU8(msg, DBMSG_OFF_TYPE + 1); }
inline int DbMsgHeaderSize(const void* msg) { return DbGetU16(msg, DBMSG_OFF_HEADER_SIZE); }
inline int DbMsgDataLength(const void* msg) { return DbGetU16(msg, DBMSG_OFF_DATA_LENGTH); }
inline int DbMsgStatus(const void* msg) { return DbGetI16(msg, DBMSG_OFF_STATUS); }
inline int DbMsgNode(const void* msg) { return DbGetI32(msg, DBMSG_OFF_NODE); }
inline int DbMsgValue(const void* msg) { return DbGetU8(msg, DBMSG_OFF_VALUE); }
inline int DbMsgFlags(const void* msg) { return DbGetU8(msg, DBMSG_OFF_FLAGS); }
// Length of the whole message: header size + data length.
inline std::size_t DbMsgLength(const void* msg) {
  return static_cast<std::size_t>(DbMsgHeaderSize(msg)) + DbMsgDataLength(msg);
}
inline void DbMsgSetStatus(void* msg, int status) {
  DbPutI16(msg, DBMSG_OFF_STATUS, static_cast<std::int16_t>(status));
}
inline void DbMsgSetValue(void* msg, int value) {
  DbPutU8(msg, DBMSG_OFF_VALUE, static_cast<std::uint8_t>(value));
}
inline void DbMsgSetDataLength(void* msg, std::size_t length) {
  DbPutU16(msg, DBMSG_OFF_DATA_LENGTH, static_cast<std::uint16_t>(length));
}
inline void DbMsgSetHeaderSize(void* msg, std::size_t size) {
  DbPutU16(msg, DBMSG_OFF_HEADER_SIZE, static_cast<std::uint16_t>(size));
}

// ---- The state request (23) ------------------------------------------------------------------
// Built by hand: 20 bytes, only the type, the header size and the hand-over byte at 16; no node
// and no flag bit. The reply's byte 12 is the state: 1 active, 0 standby.

constexpr std::size_t STATE_REQUEST_SIZE = 20;
constexpr std::size_t STATE_REQUEST_OFF_HANDOVER = 16;

inline void DbMsgPutStateRequest(void* msg, int handOver) {
  std::memset(msg, 0, STATE_REQUEST_SIZE);
  DbPutU16(msg, DBMSG_OFF_TYPE, 23);
  DbPutU16(msg, DBMSG_OFF_HEADER_SIZE, STATE_REQUEST_SIZE);
  DbPutU8(msg, STATE_REQUEST_OFF_HANDOVER, static_cast<std::uint8_t>(handOver ? 1 : 0));
}
