// History reads (request 60) and event reads (request 80): the blocks go to the server, which
// hands them to the historian reader or to EventPump and passes their answers back.
#include "client/histread.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "client/RequestType.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"

int HistErrno = 0;

namespace {

constexpr int kBusyRepeats = 10;
constexpr useconds_t kBusyPauseUs = 100 * 1000;
constexpr size_t kHeadSize = 68;   // record head read for the history flags
constexpr size_t kHeadFlags = 20;  // u32 flags word of the head

void PutHeader(void* block, int type, size_t headerSize) {
  DatabaseMsgHeader h{};
  h.type = uint16_t(type);
  h.headerSize = uint16_t(headerSize);
  h.dataLength = 0;
  h.status = 0;
  h.node = getnid_TCP();
  h.flags = DBMSG_FLAG_CLIENT;
  DbMsgPutHeader(block, h);
}

void CopyName(char* field, size_t size, const char* name) {
  std::memset(field, 0, size);
  if (name) std::memcpy(field, name, strnlen(name, size - 1));
}

// One request with busy retries: the status, or -1 when the server is not located.
int SendWithRetries(void* block, int type, size_t headerSize, size_t replyMax,
                    const char* server) {
  ServerListEntry* entry = ZarnServerLoc(server && *server ? server : nullptr);
  if (!entry) {
    HistErrno = HIST_ERR_NOT_LOCATED;
    return -1;
  }
  for (int attempt = 0;; ++attempt) {
    PutHeader(block, type, headerSize);
    if (ZARN_MsgSend(entry, block, block, int(headerSize), int(replyMax)) != 0) {
      SendFailed(entry);  // the next request locates the server again
      DbMsgSetStatus(block, HIST_ERR_NOT_ATTACHED);
      return HIST_ERR_NOT_ATTACHED;
    }
    int status = DbMsgStatus(block);
    if (status != DB_STATUS_BUSY || attempt >= kBusyRepeats) return status;
    usleep(kBusyPauseUs);
  }
}

double NowSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The buffer freed, the error set: null.
HistExportBuffer* Failed(HistExportBuffer* b, int error) {
  HistErrno = error;
  std::free(b);
  return nullptr;
}

// Steps 2 and 4-8 of every history export, with the index found and the flags known.
HistExportBuffer* FillAndRead(HistExportBuffer* b, int index, int recordType, double start,
                              double end, int count, double step, int continuation,
                              uint32_t flags, double now) {
  if (index == 0) {
    HistErrno = HIST_ERR_NOT_FOUND;
    std::free(b);
    return nullptr;
  }
  b->index = int16_t(index);
  if (!(flags & (HIST_FLAG_NORMAL | HIST_FLAG_FAST))) {
    HistErrno = HIST_ERR_NOT_HISTORISED;
    std::free(b);
    return nullptr;
  }
  b->historian = (flags & HIST_FLAG_NORMAL) ? 1 : 2;
  if (!(start > 0) || start > now) {
    HistErrno = HIST_ERR_BAD_TIME;
    std::free(b);
    return nullptr;
  }
  b->start = start;
  b->end = end > 0 && end <= now ? end : now;
  if (recordType == 1) {
    b->wanted = count != 0 ? count : HIST_MAX_SAMPLES;
    if (step == 0)
      b->step = 0;
    else if (count < 1)
      b->step = step;
    else
      b->step = (b->end - b->start) / count;
  } else {
    b->wanted = recordType == 3 ? HIST_MAX_TEXT_SAMPLES : HIST_MAX_SAMPLES;
    b->step = 0;
  }
  if (continuation != 0) b->continuation = continuation;
  HRead(b);
  if (HistErrno != 0) {
    std::free(b);
    return nullptr;
  }
  return b;
}

// The record lookup's status as the export's error: a server that was not located or not
// reached is told as such, not as a record it does not have (the history may well be there);
// not found only when the server answered. 0 when the lookup succeeded.
int LookupError(int status) {
  if (status == DB_STATUS_DONE) return 0;
  if (status == DB_RESULT_NOT_LOCATED) return HIST_ERR_NOT_LOCATED;
  if (status == DB_RESULT_SEND_FAILED) return HIST_ERR_NOT_ATTACHED;
  return HIST_ERR_NOT_FOUND;
}

// A server name the request's field cannot hold whole names no server: cut, it could name
// another one, whose history would be read for it.
bool ServerNameTooLong(const char* server) {
  return server && std::strlen(server) > size_t(SERVER_NAME_MAX);
}

// Steps 1-2: the zeroed buffer with server and type, or null with HistErrno set.
HistExportBuffer* NewBuffer(const char* server, int recordType) {
  HistErrno = 0;
  if (!_GstDbRec) {
    HistErrno = HIST_ERR_NOT_ATTACHED;
    return nullptr;
  }
  if (ServerNameTooLong(server)) {
    HistErrno = HIST_ERR_NOT_LOCATED;
    return nullptr;
  }
  auto* b = static_cast<HistExportBuffer*>(std::calloc(1, sizeof(HistExportBuffer)));
  if (!b) {
    HistErrno = HIST_ERR_NO_MEMORY;
    return nullptr;
  }
  CopyName(b->server, sizeof b->server, server && *server ? server : _GszDefServer);
  b->recordType = int16_t(recordType);
  return b;
}

}  // namespace

int HistExpStatus(const HistExportBuffer* b) { return DbMsgStatus(b->header); }
int EventReadStatus(const EventReadRequest* r) { return DbMsgStatus(r->header); }

int HRead(HistExportBuffer* buffer) {
  if (!buffer) return -1;
  // The reply never reaches the cursor and end flag behind the samples.
  return SendWithRetries(buffer, REQ_HIST_READ, HIST_HEADER_SIZE,
                         offsetof(HistExportBuffer, cursor), buffer->server);
}

int EvRead(EventReadRequest* request) {
  if (!request) return -1;
  return SendWithRetries(request, REQ_EVENT_READ, EVREAD_HEADER_SIZE, EVREAD_BLOCK_SIZE,
                         request->server);
}

HistExportBuffer* HistExportByIndex(const char* server, int index, int recordType, time_t start,
                                    time_t end, int count, int step) {
  HistExportBuffer* b = NewBuffer(server, recordType);
  if (!b) return nullptr;
  uint8_t head[kHeadSize] = {};
  uint16_t idx = uint16_t(index);
  uint32_t flags = 0;
  if (index != 0) {
    int error = LookupError(CSQuery(REQ_READ_RECORD_BY_INDEX, b->server, nullptr, recordType,
                                    nullptr, &idx, nullptr, int(kHeadSize), head));
    if (error != 0) return Failed(b, error);
    flags = DbGetU32(head, kHeadFlags);
  }
  return FillAndRead(b, index, recordType, double(start), double(end), count, double(step), 0,
                     flags, double(std::time(nullptr)));
}

HistExportBuffer* HistExport(const char* server, const char* group, int recordType,
                             const char* record, time_t start, time_t end, int count, int step) {
  HistExportBuffer* b = NewBuffer(server, recordType);
  if (!b) return nullptr;
  uint8_t head[kHeadSize] = {};
  uint16_t idx = 0;
  int error = LookupError(CSQuery(REQ_READ_RECORD, b->server, group, recordType, record, &idx,
                                  nullptr, int(kHeadSize), head));
  if (error != 0) return Failed(b, error);
  int index = idx;
  uint32_t flags = DbGetU32(head, kHeadFlags);
  return FillAndRead(b, index, recordType, double(start), double(end), count, double(step), 0,
                     flags, double(std::time(nullptr)));
}

HistExportBuffer* dHistExportByIndex(const char* server, int index, int recordType, double start,
                                     double end, int count, double step, int continuation,
                                     uint32_t historyFlags) {
  HistExportBuffer* b = NewBuffer(server, recordType);
  if (!b) return nullptr;
  return FillAndRead(b, index, recordType, start, end, count, step, continuation, historyFlags,
                     NowSeconds());
}

HistExportBuffer* dHistExport(const char* server, const char* group, int recordType,
                              const char* record, double start, double end, int count,
                              double step, uint32_t historyFlags) {
  HistErrno = 0;
  if (!_GstDbRec) {
    HistErrno = HIST_ERR_NOT_ATTACHED;
    return nullptr;
  }
  if (ServerNameTooLong(server)) {
    HistErrno = HIST_ERR_NOT_LOCATED;
    return nullptr;
  }
  uint16_t idx = 0;
  int error = LookupError(
      CSQuery(REQ_READ_RECORD, server, group, recordType, record, &idx, nullptr, 0, nullptr));
  if (error == 0 && idx == 0) error = HIST_ERR_NOT_FOUND;
  if (error != 0) {
    HistErrno = error;
    return nullptr;
  }
  return dHistExportByIndex(server, idx, recordType, start, end, count, step, 0, historyFlags);
}

EventReadRequest* EventExport(const char* fileName, const char* server, const char* groupPattern,
                              const char* recordPattern, int kindSelector, int recordType,
                              int minLevel, int hour, int direction, int startPosition,
                              int count) {
  HistErrno = 0;
  if (!_GstDbRec) {
    HistErrno = HIST_ERR_NOT_ATTACHED;
    return nullptr;
  }
  if (!fileName || !*fileName || std::strlen(fileName) > 6) {
    HistErrno = HIST_ERR_BAD_FILE_NAME;
    return nullptr;
  }
  if (ServerNameTooLong(server)) {
    HistErrno = HIST_ERR_NOT_LOCATED;
    return nullptr;
  }
  auto* r = static_cast<EventReadRequest*>(std::calloc(1, EVREAD_BLOCK_SIZE));
  if (!r) {
    HistErrno = HIST_ERR_NO_MEMORY;
    return nullptr;
  }
  CopyName(r->server, sizeof r->server, server && *server ? server : _GszDefServer);
  CopyName(r->fileName, sizeof r->fileName, fileName);
  r->position = startPosition;
  r->direction = direction;
  r->hour = hour;
  r->kindSelector = kindSelector;
  r->minLevel = uint8_t(minLevel);
  r->recordType = uint8_t(recordType);
  r->wanted = count;
  CopyName(r->groupPattern, sizeof r->groupPattern, groupPattern);
  CopyName(r->recordPattern, sizeof r->recordPattern, recordPattern);
  EvRead(r);
  if (HistErrno != 0) {
    std::free(r);
    return nullptr;
  }
  return r;
}
