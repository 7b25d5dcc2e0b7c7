// Record requests of the client library.
#include "client/records.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "client/timestamp.h"
#include "client/transport.h"
#include "client/updm.h"
#include "client/valproc.h"

namespace {

constexpr int kLockTries = 10;
constexpr useconds_t kLockPauseUs = 5000;
constexpr int kSizeCacheTypes = 255;

// One entry serves all servers: the first to answer for a type sets its size until
// RecordRequestsReset.
int g_sizeCache[kSizeCacheTypes] = {};  // record types 1-254; 0 not yet fetched
// While this is null, DoControl returns 2 for a record that has a control link.
ExecControlFn g_execControl = nullptr;
// While this is null, WriteNumeric and WriteLogical go to ProcessValueOnWrite.
ValueProcessFn g_valueProcess = nullptr;

// Record head fields the writers touch.
constexpr std::size_t kHeadIndex = 0, kHeadType = 2, kHeadTime = 4, kHeadValue = 12,
                      kHeadFlags = 20, kHeadColour = 24, kHeadText = 36;
constexpr std::size_t kHeadSize = 68;
// The raw writers read these longer stretches but send back only the head, because they take the
// colour and the state text from fields of the record they read.
constexpr int kNumericLockRead = 288, kLogicalRead = 500, kTextRecord = 592,
              kIndirectRecord = 436;

// The size the message buffer is taken to have. Header size and data length in a reply come from
// the other side, so copies out of the buffer are held to this limit.
std::size_t Capacity() { return std::size_t(_GuMaxSize) + DBMSG_MAX_HEADER; }

// This governs sending only: a reply's counter goes back to the caller for all request types.
bool NeedsCounter(int type) {
  return type == REQ_READ_RECORD || type == REQ_READ_RECORD_BY_INDEX ||
         type == REQ_WRITE_RECORD_BY_INDEX || type == REQ_READ_RECORD_LOCK ||
         type == REQ_READ_RECORD_BY_INDEX_LOCK;
}

// These requests use the shorter header, and their names are neither checked nor sent.
bool ByIndex(int type) {
  return type == REQ_READ_RECORD_BY_INDEX || type == REQ_WRITE_RECORD_BY_INDEX ||
         type == REQ_READ_RECORD_BY_INDEX_LOCK;
}

enum class Route { kLocate, kAttached };

// The one path behind ZarnQuery, CSQuery and DbQuery. The request is built in GvpMessageBuffer and
// the reply arrives in the same place. The buffer argument is the source of a write and the target
// of reply data, and null means _GstDbRec. Index and counter go out with the request and are
// updated only when the server answers DB_STATUS_DONE. The result is that status, another status
// of the server, or a DB_RESULT code from this side.
int RecordQuery(Route route, const char* server, bool checkOffset, int type, const char* group,
                int recordType, const char* record, std::uint16_t* index, std::uint16_t* counter,
                int length, int offset, void* buffer) {
  ServerListEntry* entry = nullptr;
  if (route == Route::kLocate) {
    entry = ZarnServerLoc(server);
    if (!entry) return DB_RESULT_NOT_LOCATED;
  } else {
    // The attached server, located again when a send to it failed: a server that was
    // restarted is found by the next request, as every other request finds it.
    if (_GnServerPid == 0) return DB_RESULT_NOT_LOCATED;
    entry = ZarnServerLoc(_GszServerName[0] ? _GszServerName : nullptr);
    if (!entry) return DB_RESULT_NOT_LOCATED;
    // The connection is taken afresh from the entry's current slot, since locating the server may
    // have changed it.
    if (entry == si_GnServerPid) _GnServerPid = entry->slot[entry->current].connection;
  }
  if (!GvpMessageBuffer) return DB_RESULT_NOT_LOCATED;
  auto* out = static_cast<std::uint8_t*>(buffer ? buffer : _GstDbRec);
  if (!out) return DB_RESULT_NOT_LOCATED;
  if (length < 0 || offset < 0 || unsigned(length) > _GuMaxSize) return DB_RESULT_DATA_TOO_LONG;
  // The sum is made in 64 bits: length 100 with offset 2147483647 would overflow an int, but here
  // it is compared correctly and refused.
  if (checkOffset && std::uint64_t(length) + unsigned(offset) > _GuMaxSize)
    return DB_RESULT_DATA_TOO_LONG;
  // A name that is too long matters only where names are sent, so requests by index pass.
  if ((group && std::strlen(group) > RECREQ_NAME_MAX) ||
      (record && std::strlen(record) > RECREQ_NAME_MAX))
    if (!ByIndex(type)) return DB_RESULT_NAME_TOO_LONG;

  _SetHeader(type, 0, DBMSG_MAX_HEADER, 0);
  std::uint8_t* msg = GvpMessageBuffer;
  DbPutU8(msg, offsetof(RecordRequest, recordType), std::uint8_t(recordType));
  DbPutI32(msg, offsetof(RecordRequest, length), length);
  DbPutI32(msg, offsetof(RecordRequest, offset), offset);
  if (index) DbPutU16(msg, offsetof(RecordRequest, index), *index);
  if (counter && NeedsCounter(type)) DbPutU16(msg, offsetof(RecordRequest, updateCount), *counter);
  int headerSize = ByIndex(type) ? RECREQ_BY_INDEX_HEADER : RECREQ_BY_NAMES_HEADER;
  if (!ByIndex(type)) {
    if (group) std::memcpy(msg + offsetof(RecordRequest, group), group, std::strlen(group));
    if (record) std::memcpy(msg + offsetof(RecordRequest, record), record, std::strlen(record));
  }
  DbMsgSetHeaderSize(msg, headerSize);
  int dataLength = 0;
  // Only writes carry data behind the header. For a read the length field alone says how much is
  // wanted.
  if (type == REQ_WRITE_RECORD || type == REQ_WRITE_RECORD_BY_INDEX) {
    dataLength = length;
    std::memcpy(msg + headerSize, out, std::size_t(length));
  }
  DbMsgSetDataLength(msg, dataLength);

  if (route == Route::kLocate) {
    if (DoSend(entry) != 0) return DB_RESULT_SEND_FAILED;
  } else if (ZARN_MsgSend(entry, msg, msg, headerSize + dataLength, int(_GuMaxSize)) != 0) {
    // As DoSend: a socket kept after a time-out would hand its late reply to the next request.
    return SendFailed(entry);
  }
  int status = DbMsgStatus(msg);
  if (status != DB_STATUS_DONE) return status;
  // From here msg holds the reply, so these fields are the server's and not the ones put in above.
  if (index) *index = DbGetU16(msg, offsetof(RecordRequest, index));
  if (counter) *counter = DbGetU16(msg, offsetof(RecordRequest, updateCount));
  std::size_t hs = DbMsgHeaderSize(msg), dl = DbMsgDataLength(msg);
  // The length is cut in turn to the data limit, to the end of the message buffer and to what was
  // asked for. With length 68, a reply of 300 bytes gives 68.
  if (dl > 0 && hs <= Capacity()) {
    if (dl > _GuMaxSize) dl = _GuMaxSize;
    if (hs + dl > Capacity()) dl = Capacity() - hs;
    // The caller's buffer holds the length it asked for: a reply that carries more (a
    // damaged reply, a server of another build) must not write past it.
    if (length > 0 && dl > std::size_t(length)) dl = std::size_t(length);
    std::memcpy(out, msg + hs, dl);
  }
  return DB_STATUS_DONE;
}

// Read with lock by index into the record buffer, 10 tries 5 ms apart; the last status.
int LockRead(const char* server, int index, int recordType, int length) {
  int status = 0;
  for (int i = 0; i < kLockTries; ++i) {
    // A fresh copy for each try, because the query takes the index by pointer and may store into
    // it.
    std::uint16_t idx = std::uint16_t(index);
    status = CSQuery(REQ_READ_RECORD_BY_INDEX_LOCK, server, nullptr, recordType, nullptr, &idx,
                     nullptr, length, nullptr);
    if (status == DB_STATUS_DONE) return status;
    // Waiting cures neither of these, so they end the tries at once. Other failures are taken as a
    // lock that may go away.
    if (status == DB_RESULT_NOT_LOCATED || status == DB_RESULT_DATA_TOO_LONG) return status;
    // No pause follows the last try, so there are at most nine pauses, 45 ms in all, besides the
    // requests themselves.
    if (i + 1 < kLockTries) usleep(kLockPauseUs);
  }
  return status;
}

// Sends the first length bytes of _GstDbRec, so the caller must have filled them by a read. The
// type byte is not always a type: HeaderBits passes 0 or a node marked with 0x80.
int WriteByIndex(const char* server, int index, int recordTypeByte, int length) {
  std::uint16_t idx = std::uint16_t(index);
  return CSQuery(REQ_WRITE_RECORD_BY_INDEX, server, nullptr, recordTypeByte, nullptr, &idx,
                 nullptr, length, nullptr);
}


// Works on the record in _GstDbRec and so belongs after the read, which would overwrite it.
// WriteText replaces the time afterwards when its caller gives one.
void StampHead(int index, int recordType) {
  DbPutU16(_GstDbRec, kHeadIndex, std::uint16_t(index));
  DbPutU16(_GstDbRec, kHeadType, std::uint16_t(recordType));
  DbPutF64(_GstDbRec, kHeadTime, TimeStamp(0, 0));
}

// The text of a field, terminated within its width.
void PutText(std::uint8_t* at, std::size_t width, const char* text) {
  // The whole width is cleared first, so no tail of a longer old text remains. A null text leaves
  // the field empty.
  std::size_t n = text ? strnlen(text, width - 1) : 0;
  std::memset(at, 0, width);
  if (n) std::memcpy(at, text, n);
}

// The size is that of the output, which must be at least 1. The input need not be terminated
// within it: size 81 takes at most 80 characters and adds the zero.
void CopyName(char* out, const char* in, std::size_t size) {
  std::size_t n = strnlen(in, size - 1);
  std::memcpy(out, in, n);
  out[n] = 0;
}

// Only requests for information fall back like this. Record reads and writes fail instead when the
// named server is not found, since the same index on another server could be another record.
ServerListEntry* LocateOrDefault(const char* server) {
  ServerListEntry* e = ZarnServerLoc(server);
  if (!e && server) e = ZarnServerLoc(nullptr);
  return e;
}

}  // namespace

int NamedWriter(int otherwise) {
  // The byte carries seven bits of the node: a node beyond them would name another node.
  const int node = getnid();
  // Node 5 gives 0x85. Node 0 or node 200 gives the caller's own value.
  return node >= 1 && node <= 0x7F ? node | 0x80 : otherwise;
}

// ---- Generic requests ------------------------------------------------------------------------

int ZarnQuery(int type, const char* server, const char* group, int recordType,
              const char* record, std::uint16_t* index, std::uint16_t* counter, int length,
              int offset, void* buffer) {
  // The only one of the three entries that takes an offset, and so the only one that asks for the
  // check of offset plus length.
  return RecordQuery(Route::kLocate, server, true, type, group, recordType, record, index,
                     counter, length, offset, buffer);
}

int CSQuery(int type, const char* server, const char* group, int recordType, const char* record,
            std::uint16_t* index, std::uint16_t* counter, int length, void* buffer) {
  return RecordQuery(Route::kLocate, server, false, type, group, recordType, record, index,
                     counter, length, 0, buffer);
}

int DbQuery(int type, const char* group, int recordType, const char* record,
            std::uint16_t* index, std::uint16_t* counter, int length, void* buffer) {
  // Takes no server name: the request goes to the attached server, and fails when none is
  // attached.
  return RecordQuery(Route::kAttached, nullptr, false, type, group, recordType, record, index,
                     counter, length, 0, buffer);
}

// ---- Finding and reading ---------------------------------------------------------------------

std::uint32_t CSGetIndex(const char* server, const char* group, int recordType,
                         const char* record) {
  // A read of length 0 by name: only the index in the reply is of interest.
  std::uint16_t idx = 0;
  if (CSQuery(REQ_READ_RECORD, server, group, recordType, record, &idx, nullptr, 0, nullptr) !=
      DB_STATUS_DONE)
    return 0;
  // The high half marks success, so even index 0 differs from the 0 of a failure. Index 5 comes
  // back as 0xFFFF0005, and the low 16 bits are the index.
  return 0xFFFF0000u + idx;
}

// As CSGetIndex, with the same marked result, but asking the attached server.
std::uint32_t DbGetIndex(const char* group, int recordType, const char* record) {
  std::uint16_t idx = 0;
  if (DbQuery(REQ_READ_RECORD, group, recordType, record, &idx, nullptr, 0, nullptr) !=
      DB_STATUS_DONE)
    return 0;
  return 0xFFFF0000u + idx;
}

int CSReadRecord(const char* server, const char* group, int recordType, const char* record,
                 int length, std::uint16_t* index, void* buffer) {
  // A given index takes precedence and the names are ignored. The result is the record's index and
  // not a status, so 0 stands for every failure, and an index of 0 is refused without a request.
  if (index) {
    if (*index == 0) return 0;
    int status = CSQuery(REQ_READ_RECORD_BY_INDEX, server, nullptr, recordType, nullptr, index,
                         nullptr, length, buffer);
    return status == DB_STATUS_DONE ? *index : 0;
  }
  std::uint16_t idx = 0;
  int status = CSQuery(REQ_READ_RECORD, server, group, recordType, record, &idx, nullptr, length,
                       buffer);
  return status == DB_STATUS_DONE ? idx : 0;
}

// Reads just the head, which is enough for the value, and leaves it in _GstDbRec over what was
// there. Any failure gives NO_NUMERIC_VALUE.
double ReadNumeric(const char* server, int index) {
  std::uint16_t idx = std::uint16_t(index);
  if (CSQuery(REQ_READ_RECORD_BY_INDEX, server, nullptr, 1, nullptr, &idx, nullptr, kHeadSize,
              nullptr) != DB_STATUS_DONE)
    return NO_NUMERIC_VALUE;
  return DbGetF64(_GstDbRec, kHeadValue);
}

int ReadLogical(const char* server, int index) {
  std::uint16_t idx = std::uint16_t(index);
  if (CSQuery(REQ_READ_RECORD_BY_INDEX, server, nullptr, 2, nullptr, &idx, nullptr, kHeadSize,
              nullptr) != DB_STATUS_DONE)
    return -1;
  // The state is the first byte of the value field, so a result lies between 0 and 255 and cannot
  // be mistaken for the -1 of a failure.
  return DbGetU8(_GstDbRec, kHeadValue);
}

// ---- Writing ---------------------------------------------------------------------------------

int WriteRawNumeric(const char* server, int index, double value) {
  // On success the record is locked and lies in _GstDbRec. The write at the end ends that lock.
  if (LockRead(server, index, 1, kNumericLockRead) != DB_STATUS_DONE) {
    // Locked by someone else for too long: write over a fresh plain read.
    std::uint16_t idx = std::uint16_t(index);
    int status = CSQuery(REQ_READ_RECORD_BY_INDEX, server, nullptr, 1, nullptr, &idx, nullptr,
                         kNumericLockRead, nullptr);
    if (status != DB_STATUS_DONE) return status;
  }
  StampHead(index, 1);
  DbPutF64(_GstDbRec, kHeadValue, value);
  // A raw value passes no alarm check here, so the colour returns to the record's normal one.
  DbPutU32(_GstDbRec, kHeadColour, DbGetU32(_GstDbRec, RECFIELD_NORMAL_COLOUR));
  // The colour source was needed only for reading: no more than the 68 bytes of the head are sent.
  return WriteByIndex(server, index, 1, kHeadSize);
}

int WriteRawLogical(const char* server, int index, int state) {
  // The same fallback as in WriteRawNumeric: after ten failed tries a plain read supplies the
  // record.
  if (LockRead(server, index, 2, kLogicalRead) != DB_STATUS_DONE) {
    std::uint16_t idx = std::uint16_t(index);
    int status = CSQuery(REQ_READ_RECORD_BY_INDEX, server, nullptr, 2, nullptr, &idx, nullptr,
                         kLogicalRead, nullptr);
    if (status != DB_STATUS_DONE) return status;
  }
  // This bit is cleared in the flags just read and the other bits go back as they were. The
  // numeric writer leaves all flags alone.
  DbPutU32(_GstDbRec, kHeadFlags, DbGetU32(_GstDbRec, kHeadFlags) & ~0x20u);
  StampHead(index, 2);
  DbPutU8(_GstDbRec, kHeadValue, std::uint8_t(state));
  // States 0 to 7 have a colour and a text of their own. State 2 takes the colour 8 bytes and the
  // text 42 bytes into their tables. For another state only the value byte changes, and the head
  // keeps its old colour and text.
  if (state >= 0 && state <= 7) {
    DbPutU32(_GstDbRec, kHeadColour, DbGetU32(_GstDbRec, RECFIELD_STATE_COLOUR + 4 * state));
    // Room for 20 characters and the terminator. The text goes through this copy because source
    // and target lie in the same record buffer.
    char text[21];
    CopyName(text, reinterpret_cast<const char*>(_GstDbRec + RECFIELD_STATE_TEXT + 21 * state),
             sizeof text);
    PutText(_GstDbRec + kHeadText, 21, text);
  }
  return WriteByIndex(server, index, 2, kHeadSize);
}

int WriteText(const char* server, int index, const char* text, const std::time_t* seconds) {
  int status = LockRead(server, index, 3, kTextRecord);
  // Unlike the raw writers, this one does not write over a lock held by someone else: the caller
  // gets the status.
  if (status != DB_STATUS_DONE) return status;
  DbPutU32(_GstDbRec, kHeadColour, DbGetU32(_GstDbRec, RECFIELD_NORMAL_COLOUR));
  StampHead(index, 3);
  // Must follow StampHead, which has just set the time. A null pointer or zero seconds keeps that
  // stamp.
  if (seconds && *seconds) DbPutF64(_GstDbRec, kHeadTime, TimeStamp(*seconds, 0));
  // A null text keeps the old text, and the write then renews only stamp and colour. Otherwise at
  // most 303 characters are stored.
  if (text) PutText(_GstDbRec + RECFIELD_TEXT, 304, text);
  return WriteByIndex(server, index, 3, kTextRecord);
}

int WriteIndirectAddressInfo(const char* server, int index, const RecordAddress* address) {
  // The 1 comes back before any request is made, so no lock is left behind.
  if (!address) return 1;
  int status = LockRead(server, index, 7, kIndirectRecord);
  if (status != DB_STATUS_DONE) return status;
  DbPutU16(_GstDbRec, kHeadIndex, std::uint16_t(index));
  // Replaces the whole address. Time stamp, flags and value go back as they were read.
  std::memcpy(_GstDbRec + RECFIELD_ADDRESS, address, sizeof(RecordAddress));
  return WriteByIndex(server, index, 7, kIndirectRecord);
}

// Writes length bytes at offset of a record and, where the head is involved, renews its time
// stamp. It works in a buffer of its own, so _GstDbRec keeps its contents. With overALock a record
// that stays locked is written over a plain read; without it the lock status is returned.
int WriteFieldStamped(const char* server, int recordType, int index, int offset,
                      const void* bytes, int length, bool overALock) {
  const int size = ZarnSizeofAt(server, recordType);
  // Written as a subtraction because offset + length could overflow. For size 100 and length 8 the
  // last offset allowed is 92. A failed size request gives no positive size and ends here too.
  if (!bytes || offset < 0 || length <= 0 || size <= 0 || offset > size - length)
    return DB_RESULT_DATA_TOO_LONG;
  const int head = std::min(size, int(kHeadSize));
  // A text record's value is its text, beyond the head: it goes back as WriteText writes it,
  // the head and the text in one image.
  const bool text = recordType == 3 && size >= kTextRecord && offset < kTextRecord &&
                    offset + length > int(RECFIELD_TEXT);
  // A change inside the head, or to a text, needs the head in the image, so that value and stamp
  // go out in one write.
  const bool withHead = offset < head || text;
  // A type whose head has no room for the time stamp (a damaged type file) is refused before
  // anything is read or locked.
  if (withHead && size < int(kHeadTime + 8)) return DB_RESULT_DATA_TOO_LONG;
  const int from = withHead ? 0 : offset;
  // The image covers only what is needed. Four bytes at offset 100 of a numeric record give 100 to
  // 104. Eight bytes at offset 12 of a record of 288 give 0 to 68. A text gives 0 to 592.
  const int end = std::max({withHead ? head : 0, text ? kTextRecord : 0, offset + length});
  std::vector<std::uint8_t> record(std::size_t(end - from), 0);
  int status = 0;
  // The same tries and pauses as LockRead, but reading into the local image and from an offset.
  for (int i = 0; i < kLockTries; ++i) {
    std::uint16_t at = std::uint16_t(index);
    status = ZarnQuery(REQ_READ_RECORD_BY_INDEX_LOCK, server, nullptr, recordType, nullptr, &at,
                       nullptr, end - from, from, record.data());
    if (status == DB_STATUS_DONE || status == DB_RESULT_NOT_LOCATED ||
        status == DB_RESULT_DATA_TOO_LONG)
      break;
    if (i + 1 < kLockTries) usleep(kLockPauseUs);
  }
  // The two excluded results would fail for a plain read as well, so only a lasting lock leads
  // here.
  if (overALock && status != DB_STATUS_DONE && status != DB_RESULT_NOT_LOCATED &&
      status != DB_RESULT_DATA_TOO_LONG) {
    // Locked by someone else for too long: over a fresh plain read.
    std::uint16_t at = std::uint16_t(index);
    status = ZarnQuery(REQ_READ_RECORD_BY_INDEX, server, nullptr, recordType, nullptr, &at,
                       nullptr, end - from, from, record.data());
  }
  // From here on every path ends in a write by index, which ends the lock the read took.
  if (status != DB_STATUS_DONE) return status;
  if (text) {
    // The whole text is the value: what lay beyond the new one goes, and it stays terminated.
    const int tail = std::max(offset + length, int(RECFIELD_TEXT));
    if (tail < kTextRecord) std::memset(record.data() + tail, 0, std::size_t(kTextRecord - tail));
  }
  // The image starts at from, so the record's offset is shifted: with from 100, offset 100 is its
  // first byte.
  std::memcpy(record.data() + (offset - from), bytes, std::size_t(length));
  if (text) {
    // Set after the copy, because the caller's bytes may reach the last byte of the field.
    record[std::size_t(kTextRecord) - 1] = 0;
    DbPutU32(record.data(), kHeadColour, DbGetU32(record.data(), RECFIELD_NORMAL_COLOUR));
  }
  // A record of a type with a head carries its type there (the server keeps it so); the
  // bytes of a type without one are its own data, which no time stamp overwrites. A write
  // of the time stamp itself keeps the time written. The writer's node goes with an image
  // that holds the value (flag 0x40), so that the event of the hold names the user; an image
  // that lets it go names no node, which the event lines would read as an acknowledgement.
  std::uint16_t at = std::uint16_t(index);
  // Holds only when the head was read and names this type. Otherwise just the caller's bytes go
  // out at their own offset.
  if (withHead && DbGetU16(record.data(), kHeadType) == recordType) {
    // True when the bytes touch any of 4 to 11. Offset 0 with length 4 ends just before them and
    // gets a new stamp, while offset 8 with length 1 does not.
    const bool ownStamp = offset < int(kHeadTime + 8) && offset + length > int(kHeadTime);
    if (!ownStamp) DbPutF64(record.data(), kHeadTime, TimeStamp(0, 0));
    // The flags are looked at only when the image reaches past them, since a short type may end
    // before byte 24. They are read after the caller's bytes went in, so a write that sets or
    // clears 0x40 counts by its new state.
    const bool held = end >= int(kHeadFlags + 4) &&
                      (DbGetU32(record.data(), kHeadFlags) & 0x40u) != 0;
    status = ZarnQuery(REQ_WRITE_RECORD_BY_INDEX, server, nullptr,
                       held ? NamedWriter(recordType) : recordType, nullptr, &at, nullptr, end, 0,
                       record.data());
  } else {
    status = ZarnQuery(REQ_WRITE_RECORD_BY_INDEX, server, nullptr, recordType, nullptr, &at,
                       nullptr, length, offset, record.data() + (offset - from));
  }
  // Statuses that DbWriteStored accepts are folded into DB_STATUS_DONE, so callers have one
  // success value to test.
  return DbWriteStored(status) ? DB_STATUS_DONE : status;
}

// A new handler replaces the one before it, and null removes it.
void SetExecControlHandler(ExecControlFn fn) { g_execControl = fn; }
void SetValueProcessHandler(ValueProcessFn fn) { g_valueProcess = fn; }

namespace {
// The plain read serves to see the control link, and takes no lock that would have to be ended
// when the control goes to the handler.
int DoControl(const char* server, int index, int kind, double value) {
  std::uint16_t idx = std::uint16_t(index);
  int status = CSQuery(REQ_READ_RECORD_BY_INDEX, server, nullptr, kind, nullptr, &idx, nullptr,
                       kNumericLockRead, nullptr);
  if (status != DB_STATUS_DONE) return status;
  // A linked record is not written here: the handler has to carry the control out. Its 1 becomes
  // 0, and anything else, like a missing handler, becomes 2.
  if (DbGetI16(_GstDbRec, RECFIELD_CONTROL_LINK) != 0) {
    if (!g_execControl) return 2;
    return g_execControl(server, kind, index, 1, value) == 1 ? 0 : 2;
  }
  // Without a link the value goes straight into the record, and the result is the status of that
  // write. A logical state survives the trip through double, which holds every int exactly.
  return kind == 1 ? WriteRawNumeric(server, index, value)
                   : WriteRawLogical(server, index, int(value));
}
}  // namespace

int DoNumericControl(const char* server, int index, double value) {
  return DoControl(server, index, 1, value);
}

int DoLogicalControl(const char* server, int index, int state) {
  return DoControl(server, index, 2, state);
}

int WriteNumeric(int index, double value) {
  // The handler replaces the processing in the library, it does not come before it. No server can
  // be named on this path.
  if (g_valueProcess) return g_valueProcess(index, 1, value);
  return ProcessValueOnWrite(index, 1, value);
}

int WriteLogical(int index, int state) {
  // The same choice as in WriteNumeric, with kind 2 for a logical record.
  if (g_valueProcess) return g_valueProcess(index, 2, state);
  return ProcessValueOnWrite(index, 2, state);
}

// Changes flag bits of a record's head under a lock and writes the head back. The result is 1 on
// success, also when nothing needed changing, and otherwise the status of the read or write that
// failed.
int HeaderBits(const char* server, int index, int operation, int flag) {
  int status = LockRead(server, index, 0, kHeadSize);
  if (status != DB_STATUS_DONE) return status;
  std::uint32_t f = DbGetU32(_GstDbRec, kHeadFlags);
  bool stamped = false;
  auto stamp = [&] {
    DbPutF64(_GstDbRec, kHeadTime, TimeStamp(0, 0));
    stamped = true;
  };
  // Only operation 1 can find nothing to do. The others write even when their bit already stands
  // as wanted, because they renew the stamp.
  bool changed = true;
  switch (operation) {
    case 1:
      changed = false;
      if (flag == 0) {
        // Clearing 0x4 sets 0x1 with it, and happens only if 0x4 was set.
        if (f & 0x4) {
          f &= ~0x4u;
          stamp();
          f |= 0x1;
          changed = true;
        }
        // Runs on the flags the step above left. From 0x20F, that step gives 0x20B; here 0x1, 0x2,
        // 0x8 and 0x200 go and 0x1 and 0x8 return, so 0x9 remains.
        if (f & 0x200) {
          f &= ~(0x1u | 0x2u | 0x8u | 0x200u | 0x100000u | 0x200000u);
          f |= 0x1 | 0x8;
          // When both steps apply, the stamp of the first stands for both.
          if (!stamped) stamp();
          changed = true;
        }
      } else if (!(f & 0x4)) {
        // Reached only while 0x4 is clear, so a repeated request leaves stamp and flags alone.
        f |= 0x4;
        stamp();
        f |= 0x1;
        changed = true;
      }
      break;
    case 2: stamp(); f = flag ? (f | 0x10) : (f & ~0x10u); break;
    // Not symmetrical: setting adds 0x20F in all, while clearing takes away 0x200 alone.
    case 3: stamp(); f = flag ? (f | 0x1 | 0x2 | 0x4 | 0x8 | 0x200) : (f & ~0x200u); break;
    case 4: stamp(); f = flag ? (f | 0x400) : (f & ~0x400u); break;
    default: break;
  }
  if (operation == 1 && !changed) {
    // Nothing to change: a write of length 0 ends the lock the read took.
    WriteByIndex(server, index, 0, 0);
    return 1;
  }
  f |= 0x2000;  // the historian skips this change once
  DbPutU32(_GstDbRec, kHeadFlags, f);
  // An acknowledgement carries the low seven bits of its node; the server takes the whole node
  // from the request's header where they agree.
  int typeByte = operation == 1 ? (getnid() & 0x7F) | 0x80 : 0;
  // For operation 1 from node 5 the type byte is 0x85. Operations 2 to 4 send 0 and so name no
  // node.
  status = WriteByIndex(server, index, typeByte, kHeadSize);
  return status == DB_STATUS_DONE ? 1 : status;
}

// ---- Indirect address ------------------------------------------------------------------------

int ReadIndirectAddressInfo(const char* server, const char* group, const char* record,
                            int index, RecordAddress* address) {
  if (!address) return 0;
  int status;
  // A nonzero index is used and the names are ignored. Without one, server, group and record must
  // all be given.
  if (index != 0) {
    std::uint16_t idx = std::uint16_t(index);
    status = ZarnQuery(REQ_READ_RECORD_BY_INDEX, server, nullptr, 7, nullptr, &idx, nullptr,
                       sizeof(RecordAddress), RECFIELD_ADDRESS, address);
  } else {
    if (!server || !group || !record) return 0;
    status = ZarnQuery(REQ_READ_RECORD, server, group, 7, record, nullptr, nullptr,
                       sizeof(RecordAddress), RECFIELD_ADDRESS, address);
  }
  // An address whose index is 0 is known by its names only, and is looked up below. One with an
  // index is complete.
  if (status != DB_STATUS_DONE || address->index != 0) return status;
  // The fields are not relied on to be terminated, so bounded copies go into the request.
  char s[sizeof address->server], g[sizeof address->group], r[sizeof address->record];
  CopyName(s, address->server, sizeof s);
  CopyName(g, address->group, sizeof g);
  CopyName(r, address->record, sizeof r);
  std::uint16_t found = 0;
  status = CSQuery(REQ_READ_RECORD, s[0] ? s : nullptr, g, address->recordType, r, &found,
                   nullptr, 0, nullptr);
  // The index found goes into the caller's address only; the record on the server is not changed.
  // If the lookup fails, its status is returned although the address itself was read.
  if (status == DB_STATUS_DONE) address->index = std::int16_t(found);
  return status;
}

// ---- Information -----------------------------------------------------------------------------

int GetRecInfo(const char* server, int index, int* recordType, char* group, char* record,
               std::uint16_t* counter) {
  // Any of the four outputs may be null and is then skipped. Without a server or when sending
  // fails the result is 0, otherwise the server's status.
  ServerListEntry* e = LocateOrDefault(server);
  if (!e || !GvpMessageBuffer) return 0;
  _SetHeader(REQ_RECINFO_BY_INDEX, 0, RECREQ_BY_NAMES_HEADER, 0);
  DbPutI16(GvpMessageBuffer, offsetof(RecordRequest, index), std::int16_t(index));
  if (DoSend(e) != 0) return 0;
  const std::uint8_t* m = GvpMessageBuffer;
  int status = DbMsgStatus(m);
  if (status != DB_STATUS_DONE) return status;
  if (recordType) *recordType = DbGetU8(m, offsetof(RecordRequest, recordType));
  // The caller's buffers for group and record must hold 81 bytes each, 80 characters and the
  // terminator.
  if (group) CopyName(group, reinterpret_cast<const char*>(m + offsetof(RecordRequest, group)), 81);
  if (record)
    CopyName(record, reinterpret_cast<const char*>(m + offsetof(RecordRequest, record)), 81);
  if (counter) *counter = DbGetU16(m, offsetof(RecordRequest, updateCount));
  return status;
}

void* GetFieldData(const char* server, int recordType, int fieldId, int selector, int* n) {
  // Set first, so that every failure leaves a count of 0 beside the null result.
  if (n) *n = 0;
  ServerListEntry* e = LocateOrDefault(server);
  if (!e || !GvpMessageBuffer || !_GstDbRec) return nullptr;
  _SetHeader(REQ_FIELD_DEFS, 0, RECREQ_BY_INDEX_HEADER, 0);
  DbPutU8(GvpMessageBuffer, 16, std::uint8_t(recordType));
  DbPutI16(GvpMessageBuffer, 18, std::int16_t(fieldId));
  DbPutI16(GvpMessageBuffer, 20, std::int16_t(selector));
  if (DoSend(e) != 0 || DbMsgStatus(GvpMessageBuffer) != DB_STATUS_DONE) return nullptr;
  std::size_t hs = DbMsgHeaderSize(GvpMessageBuffer), dl = DbMsgDataLength(GvpMessageBuffer);
  if (hs > Capacity()) return nullptr;
  if (dl > _GuMaxSize) dl = _GuMaxSize;
  if (hs + dl > Capacity()) dl = Capacity() - hs;
  std::memcpy(_GstDbRec, GvpMessageBuffer + hs, dl);
  // Bytes 20 and 21 carried the selector out and bring the count back, so they are read only after
  // the reply.
  if (n) *n = DbGetI16(GvpMessageBuffer, 20);
  // The data lies in the shared record buffer and lasts only until the next call that fills it.
  // The caller must not free it.
  return _GstDbRec;
}

const char* GetUserGroupName(const char* server, int groupNumber) {
  ServerListEntry* e = LocateOrDefault(server);
  if (!e || !GvpMessageBuffer) return nullptr;
  _SetHeader(REQ_USER_GROUP_NAME, 0, 60, 0);
  DbPutU8(GvpMessageBuffer, 16, std::uint8_t(groupNumber));
  if (DoSend(e) != 0 || DbMsgStatus(GvpMessageBuffer) != DB_STATUS_DONE) return nullptr;
  // Byte 57 is the last the text can need, inside the 60 bytes asked for as header.
  GvpMessageBuffer[17 + 40] = 0;  // at most 40 characters
  // Points into the message buffer, so the name must be copied before the next request is built
  // there.
  return reinterpret_cast<const char*>(GvpMessageBuffer + 17);
}

int ZarnSizeof(int recordType) { return ZarnSizeofAt(nullptr, recordType); }

// Answers from the cache when it can, and otherwise sends a request through GvpMessageBuffer,
// which destroys any message being prepared there. Types outside 1 to 254 give 0, and failures
// return their own code.
int ZarnSizeofAt(const char* server, int recordType) {
  if (recordType <= 0 || recordType >= kSizeCacheTypes) return 0;
  if (g_sizeCache[recordType]) return g_sizeCache[recordType];
  ServerListEntry* e = ZarnServerLoc(server);
  if (!e || !GvpMessageBuffer) return DB_RESULT_NOT_LOCATED;
  _SetHeader(REQ_RECTYPE_SIZE, 0, DBMSG_MAX_HEADER, 0);
  DbMsgSetHeaderSize(GvpMessageBuffer, RECREQ_BY_INDEX_HEADER);
  DbPutU8(GvpMessageBuffer, 16, std::uint8_t(recordType));
  if (DoSend(e) != 0) return DB_RESULT_SEND_FAILED;
  int status = DbMsgStatus(GvpMessageBuffer);
  if (status != DB_STATUS_DONE) return status;
  int size = DbGetI32(GvpMessageBuffer, offsetof(RecordRequest, length));
  // Only a real size is kept, so a failed type is asked for again at the next call.
  if (size > 0) g_sizeCache[recordType] = size;
  return size;
}

// ---- Other requests --------------------------------------------------------------------------

int AlarmsRegister(const char* server, int, int lowestLevel) {
  ServerListEntry* e = ZarnServerLoc(server);
  if (!e || !GvpMessageBuffer) return -1;
  _SetHeader(REQ_ALARM_SUBSCRIBE, 0, 20, 0);
  DbPutI16(GvpMessageBuffer, 18, std::int16_t(lowestLevel));
  if (DoSend(e) != 0) return -2;
  int status = DbMsgStatus(GvpMessageBuffer);
  // Either status counts as registered. The result is 0 for success, -1 without a server and -2
  // for a failed or refused request.
  return status == DB_STATUS_DONE || status == DB_STATUS_ACCEPTED ? 0 : -2;
}

int AlarmUnRegister(const char* server) {
  ServerListEntry* e = ZarnServerLoc(server);
  if (!e || !GvpMessageBuffer) return -1;
  _SetHeader(REQ_ALARM_UNSUBSCRIBE, 0, 20, 0);
  if (DoSend(e) != 0) return -2;
  // Here only DB_STATUS_DONE counts, while AlarmsRegister also takes DB_STATUS_ACCEPTED.
  return DbMsgStatus(GvpMessageBuffer) == DB_STATUS_DONE ? 0 : -2;
}

namespace {
int HistState(const char* server, int which, bool set, int suspend) {
  ServerListEntry* e = ZarnServerLoc(server);
  if (!e || !GvpMessageBuffer) return DB_RESULT_NOT_LOCATED;
  // Any value other than REQ_HIST_SUSPEND selects the fast history.
  _SetHeader(which == REQ_HIST_SUSPEND ? REQ_HIST_SUSPEND : REQ_FASTHIST_SUSPEND, 0, 20, 0);
  // Byte 16 tells setting from asking. Both get the state back in the value byte, so SetHistState
  // returns what the server now reports.
  DbPutU8(GvpMessageBuffer, 16, set ? 1 : 0);
  if (set) DbPutU8(GvpMessageBuffer, DBMSG_OFF_VALUE, suspend ? 1 : 0);
  if (DoSend(e) != 0 || DbMsgStatus(GvpMessageBuffer) != DB_STATUS_DONE)
    return DB_RESULT_SEND_FAILED;
  return DbGetU8(GvpMessageBuffer, DBMSG_OFF_VALUE);
}
}  // namespace

int SetHistState(const char* server, int which, int suspend) {
  return HistState(server, which, true, suspend);
}

int GetHistState(const char* server, int which) { return HistState(server, which, false, 0); }

int ExitServer() {
  if (_GnServerPid == 0 || !GvpMessageBuffer) return DB_RESULT_NOT_LOCATED;
  // Only this node's own server is stopped. When it is not there (it died), the current slot
  // is another's, the partner node's active server, which must go on serving.
  ServerListEntry* e = QueryServer(_GszServerName, 1, 0);
  // Besides the kind, the slot number must lie in the table before it is used, and the slot must
  // have a live connection.
  if (!e || e->current < 0 || e->current >= e->slotCount ||
      e->slot[e->current].kind != SLOT_KIND_OWN || e->slot[e->current].connection <= 0)
    return DB_RESULT_NOT_LOCATED;
  _SetHeader(REQ_STOP_SERVER, 0, 20, 0);
  if (DoSend(e) != 0) return DB_RESULT_SEND_FAILED;
  return DbMsgStatus(GvpMessageBuffer);
}

// Reads the records of a linked list in one request, and returns their data together in buffer, or
// in _GstDbRec when buffer is null. The target must have room for the reply, which may be as long
// as _GuMaxSize.
int ZarnMultRecRead(const char* server, UpdmRecNode* first, void* buffer) {
  ServerListEntry* e = ZarnServerLoc(server);
  if (!e || !GvpMessageBuffer) return DB_RESULT_NOT_LOCATED;
  // Sizes first: they may need requests of their own.
  std::vector<RecordAddress> entries;
  // Starting at 1 keeps the sizes together at MULTI_READ_LIMIT - 1 or less.
  long sum = 1;
  for (UpdmRecNode* n = first; n; n = n->next) {
    int size = ZarnSizeof(n->recordType);
    // A record whose size could not be had counts as nothing but is still asked for.
    if (size < 0) size = 0;
    // The list is cut at the first record that does not fit. Later ones are not tried, even if
    // smaller, so the records asked for are an unbroken run from its start.
    if (sum + size > MULTI_READ_LIMIT) break;
    if ((entries.size() + 1) * sizeof(RecordAddress) > _GuMaxSize) break;
    // Zeroed, so the index stays 0 and the record is given by its names.
    RecordAddress a{};
    CopyName(a.group, n->group, sizeof a.group);
    CopyName(a.record, n->record, sizeof a.record);
    a.recordType = n->recordType;
    entries.push_back(a);
    sum += size;
  }
  std::size_t bytes = entries.size() * sizeof(RecordAddress);
  // The message is begun only now, because the size requests in the loop use the same buffer.
  _SetHeader(REQ_MULTI_READ, 0, DBMSG_HEADER_SIZE, int(bytes));
  if (bytes) std::memcpy(GvpMessageBuffer + DBMSG_HEADER_SIZE, entries.data(), bytes);
  if (DoSend(e) != 0) return DB_RESULT_SEND_FAILED;
  int status = DbMsgStatus(GvpMessageBuffer);
  if (status != DB_STATUS_DONE) return status;
  std::size_t hs = DbMsgHeaderSize(GvpMessageBuffer), dl = DbMsgDataLength(GvpMessageBuffer);
  auto* out = static_cast<std::uint8_t*>(buffer ? buffer : _GstDbRec);
  if (dl && out && hs <= Capacity()) {
    if (dl > _GuMaxSize) dl = _GuMaxSize;
    if (hs + dl > Capacity()) dl = Capacity() - hs;
    std::memcpy(out, GvpMessageBuffer + hs, dl);
  }
  return DB_STATUS_DONE;
}

// Forgets the sizes, so the next use of a type asks a server again, and drops both handlers, which
// must then be set anew.
void RecordRequestsReset() {
  std::memset(g_sizeCache, 0, sizeof g_sizeCache);
  g_execControl = nullptr;
  g_valueProcess = nullptr;
}
