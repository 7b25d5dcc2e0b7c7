// Record requests on the server side: groups, items, records, reads and writes, bulk
// requests, information requests and the alarm processing of writes.
#include "server/Zarn/records.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/AlarmEventRecord.h"
#include "client/DatabaseMsgHeader.h"
#include "client/RecordHeader.h"
#include "client/valproc.h"
#include "server/Zarn/alarms.h"
#include "server/Zarn/histfeed.h"
#include "server/Zarn/model.h"
#include "server/Zarn/subscriptions.h"
#include "server/Zarn/zarn.h"

namespace {

UserOfNodeFn g_userOfNode = nullptr;

// A name field of the request, always terminated; a field without a terminator gives 81
// characters, which no lookup finds and every name check refuses.
struct Name {
  char text[RecReq::NameSize + 1];
  Name(const uint8_t* request, size_t offset) {
    size_t n = strnlen(reinterpret_cast<const char*>(request + offset), RecReq::NameSize);
    std::memcpy(text, request + offset, n);
    text[n] = 0;
  }
  const char* c_str() const { return text; }
};

void SetReplySizes(uint8_t* request, size_t headerSize, size_t dataLength) {
  DbMsgSetHeaderSize(request, headerSize);
  DbMsgSetDataLength(request, dataLength);
}

// Whether length bytes from offset lie within size bytes of record data.
bool Within(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

// Writes of a head image may carry any index and type: the record keeps its own.
void KeepHead(DbRecord* r) {
  RecordData d = r->view();
  if (!(GetGlobRecordInheritence(r->type) & Inherit::AnyHead)) return;
  d.Put<uint16_t>(RecHead::Index, r->index);
  d.Put<uint16_t>(RecHead::Type, r->type);
  KeepStateCount(r);
}

// A historian-only image goes to the history of the record it was written to, whatever
// index and type it carries.
void StampImage(const DbRecord* r, uint8_t* image) {
  DbPutU16(image, RecHead::Index, r->index);
  DbPutU16(image, RecHead::Type, r->type);
}

size_t DataRoom(size_t headerSize) {
  return headerSize < GnReceiveBufSize ? GnReceiveBufSize - headerSize : 0;
}

// A copy of a bulk request's entries, which the reply overwrites: allocated once, not per
// request.
uint8_t* BulkWork() {
  static uint8_t* work = nullptr;
  if (!work) {
    work = static_cast<uint8_t*>(std::malloc(GnReceiveBufSize));
    if (!work) {
      ZarnFaultLog(28009);
      std::exit(-1);
    }
  }
  return work;
}

}  // namespace

void SetUserOfNode(UserOfNodeFn fn) { g_userOfNode = fn; }

// ---- Groups, items, purges -------------------------------------------------------------------

int CreateGroup(uint8_t* request) {
  SetReplySizes(request, DBMSG_HEADER_SIZE, 0);
  Name group(request, RecReq::Group);
  int valid = ValidZarnNameGroup(group.c_str());
  if (valid != 1) return valid;
  if (FindGroup(group.c_str())) return 0;
  return AddGroup(group.c_str()) ? 1 : 0;
}

int CreateItem(uint8_t* request) {
  SetReplySizes(request, DBMSG_HEADER_SIZE, 0);
  DbGroup* g = FindGroup(Name(request, RecReq::Group).c_str());
  if (!g) return 0;
  uint8_t type = DbGetU8(request, RecReq::RecordType);
  if (type == 0) return 1;
  if (FindItem(g, type)) return 0;
  return AddItem(g, type, GetGlobRecordSize(type)) ? 1 : 0;
}

int PurgeGroupRequest(uint8_t* request) {
  return PurgeGroup(Name(request, RecReq::Group).c_str());
}

int PurgeItemRequest(uint8_t* request) {
  return PurgeItem(Name(request, RecReq::Group).c_str(), DbGetU8(request, RecReq::RecordType));
}

int PurgeRecordRequest(uint8_t* request) {
  return PurgeRecord(Name(request, RecReq::Group).c_str(), DbGetU8(request, RecReq::RecordType),
                     Name(request, RecReq::Record).c_str());
}

// ---- Reads -----------------------------------------------------------------------------------

int ReadRecord(uint8_t* request, bool lock) {
  SetReplySizes(request, RecReq::ByNamesHeaderSize, 0);
  DbRecord* r = nullptr;
  GetRecordHandle(nullptr, Name(request, RecReq::Group).c_str(), nullptr,
                  DbGetU8(request, RecReq::RecordType), &r, Name(request, RecReq::Record).c_str());
  if (!r) return 0;
  uint32_t length = DbGetU32(request, RecReq::Length), offset = DbGetU32(request, RecReq::Offset);
  if (!Within(offset, length, r->dataSize) || length > DataRoom(RecReq::ByNamesHeaderSize))
    return -7;
  if (lock) {
    if (r->locked) return 0;
    r->locked = 1;
  }
  DbPutU16(request, RecReq::Index, r->index);
  DbPutU16(request, RecReq::Counter, r->updateCount);
  std::memcpy(request + RecReq::ByNamesHeaderSize, r->data() + offset, length);
  DbMsgSetDataLength(request, length);
  return 1;
}

int ReadRecordByIndex(uint8_t* request, bool lock) {
  SetReplySizes(request, RecReq::ByIndexHeaderSize, 0);
  uint16_t index = DbGetU16(request, RecReq::Index);
  DbRecord* r = nullptr;
  GetHandleByIndex(index, &r);
  if (!r) return 0;
  uint32_t length = DbGetU32(request, RecReq::Length), offset = DbGetU32(request, RecReq::Offset);
  if (!Within(offset, length, r->dataSize) || length > DataRoom(RecReq::ByIndexHeaderSize))
    return -7;
  if (r->index != index) return ModelResult::IndexMismatch;
  if (lock) {
    if (r->locked) return ModelResult::IndexEmpty;
    r->locked = 1;
  } else {
    uint16_t counter = DbGetU16(request, RecReq::Counter);
    if (counter != 0 && counter == r->updateCount) return DB_STATUS_UNCHANGED;
  }
  DbPutU16(request, RecReq::Counter, r->updateCount);
  std::memcpy(request + RecReq::ByIndexHeaderSize, r->data() + offset, length);
  DbMsgSetDataLength(request, length);
  return 1;
}

// ---- Writes ----------------------------------------------------------------------------------

namespace {

// Thinned by the historian's dead band and minimum interval: a write by the process (and
// node) that wrote the record last, such as a field driver writing its values again and
// again, whoever it is (the I/O server the server started, FieldLink, a program of another
// node). A write by another writer than the last (a value typed by an operator, a recipe, a
// program, a control carried out; the field again after one of these) is a record of what
// was done: a value written a moment before by someone else must not keep it out of the
// history. Writes relayed by the standby messenger, and the server's own, are thinned as
// they always were.
bool ThinnedWrite(DbRecord* r, uint32_t imageFlags) {
  const bool same = r->writerPid == GnRequestPid && r->writerNode == GnRequestNode;
  r->writerPid = GnRequestPid;
  r->writerNode = GnRequestNode;
  if (imageFlags & RecordFlag::ControlPending) return false;
  if (GnRequestPid <= 0) return true;
  if (GuMessengerPid > 0 && GnRequestPid == GuMessengerPid) return true;
  return same;
}

}  // namespace

int WriteRecord(uint8_t* request) {
  size_t carried = DbMsgDataLength(request);
  SetReplySizes(request, RecReq::ByNamesHeaderSize, 0);
  uint8_t type = DbGetU8(request, RecReq::RecordType);
  if (type == 0) return 0;
  uint32_t length = DbGetU32(request, RecReq::Length), offset = DbGetU32(request, RecReq::Offset);
  if (length > carried || length > DataRoom(RecReq::ByNamesHeaderSize)) return -7;
  const uint8_t* data = request + RecReq::ByNamesHeaderSize;
  Name groupName(request, RecReq::Group), recordName(request, RecReq::Record);
  DbGroup* g = nullptr;
  DbItem* item = nullptr;
  DbRecord* r = nullptr;
  GetRecordHandle(&g, groupName.c_str(), &item, type, &r, recordName.c_str());
  if (r) {
    if (!Within(offset, length, r->dataSize)) return -7;
    r->locked = 0;
    RaiseUpdateCount(r);
    DbPutU16(request, RecReq::Index, r->index);
    std::memcpy(r->data() + offset, data, length);
    KeepHead(r);
    uint8_t inherit = GetGlobRecordInheritence(type);
    uint64_t end = uint64_t(offset) + length;
    int body = ((inherit & Inherit::FullHead) && end > kRecordHeaderSize) ||
               ((inherit & Inherit::ShortHead) && end > kShortRecordHeaderSize);
    PutInUpdList(r->data(), body);
    return 1;
  }
  int valid = ValidZarnNameRecord(recordName.c_str());
  if (valid != 1) return valid;
  if (!g) return 0;
  const int32_t itemSize = item ? item->dataSize : GetGlobRecordSize(type);
  size_t size = itemSize > 0 ? size_t(itemSize) : 0;
  if (!Within(offset, length, size)) return -7;
  std::vector<uint8_t> image(size, 0);
  if (length) std::memcpy(image.data() + offset, data, length);
  // The group's first record of the type brings its item.
  if (!item) item = AddItem(g, type, GetGlobRecordSize(type));
  if (!item) return 0;
  r = AddRecord(item, recordName.c_str(), DbGetU16(request, RecReq::Index), g->number,
                image.data(), image.size());
  if (!r) {
    PurgeRecord(groupName.c_str(), type, recordName.c_str());
    return 0;
  }
  DbPutU16(request, RecReq::Index, r->index);
  return 1;
}

void NameNewRecordIndex(uint8_t* request) {
  if (!(DbMsgFlags(request) & DBMSG_FLAG_CLIENT)) return;  // a copy from the active server
  uint8_t type = DbGetU8(request, RecReq::RecordType);
  if (type == 0) return;
  DbItem* item = FindItem(FindGroup(Name(request, RecReq::Group).c_str()), type);
  if (DbRecord* r = item ? FindRecord(item, Name(request, RecReq::Record).c_str()) : nullptr) {
    DbPutU16(request, RecReq::Index, r->index);
    return;
  }
  unsigned wanted = DbGetU16(request, RecReq::Index);
  if (wanted != 0 && wanted < GuMaxIndex && !GstDatabase->indexTable[wanted]) return;
  if (unsigned idx = NextFreeIndex()) DbPutU16(request, RecReq::Index, uint16_t(idx));
}

int WriteRecordByIndex(uint8_t* request) {
  size_t carried = DbMsgDataLength(request);
  SetReplySizes(request, RecReq::ByIndexHeaderSize, 0);
  uint8_t* data = request + RecReq::ByIndexHeaderSize;
  AlarmWriterInfo writer;
  uint16_t index = DbGetU16(request, RecReq::Index);
  DbRecord* r = nullptr;
  GetHandleByIndex(index, &r);
  if (!r) return ModelResult::IndexEmpty;
  uint8_t inherit = GetGlobRecordInheritence(r->type);
  if (!(inherit & Inherit::ShortHead)) {
    // Nothing of such a type is written by index; the lock a read for update took ends all
    // the same, or the record would stay locked to every writer for good.
    if (r->index == index) r->locked = 0;
    return 1;
  }
  if (r->index != index) return ModelResult::IndexMismatch;
  r->locked = 0;
  uint32_t length = DbGetU32(request, RecReq::Length), offset = DbGetU32(request, RecReq::Offset);
  if (length == 0) return 1;
  // Only the bytes the request carries, and never beyond the record's data.
  if (length > carried || length > DataRoom(RecReq::ByIndexHeaderSize) ||
      !Within(offset, length, r->dataSize))
    return -7;
  RaiseUpdateCount(r);
  int body = uint64_t(offset) + length > kShortRecordHeaderSize;
  if (offset != 0 || length < kShortRecordHeaderSize) {
    std::memcpy(r->data() + offset, data, length);
    KeepHead(r);
    PutInUpdList(r->data(), body);
    return 1;
  }
  // A whole head image.
  RecordData image(data, length);
  if (image.Get<uint16_t>(RecHead::Type) == RecType::Numeric)
    writer.flags = image.Get<uint32_t>(NumericRec::WriterFlags);
  uint32_t f = image.Flags();
  if (!(f & RecordFlag::HistorianOnlyWrite)) {
    // An operator's value set on the point or taken off it is reported, so that the alarm
    // list never shows the point otherwise than it stands: the entry carries the held value and
    // the overwritten bit. While the value is held the field's values change nothing; once it
    // is taken off, the first value written after is reported again.
    uint32_t before = r->view().HasFullHead() ? r->view().Flags() : 0;
    bool held = (before ^ f) & RecordFlag::Overwritten;
    bool released = held && !(f & RecordFlag::Overwritten);
    std::memcpy(r->data(), data, length);
    KeepHead(r);
    RecordData now = r->view();
    // A value an operator sets by hand is judged against the limits as a field value would
    // be: one past a limit is an alarm the operator must see, whoever typed it.
    if (r->type == RecType::Numeric && (f & RecordFlag::Overwritten) &&
        r->dataSize >= kNumericProcessedSize)
      now.SetFlags(HeldValueAlarmFlags(r->data(), r->dataSize));
    if (held) now.SetFlags(now.Flags() | RecordFlag::EventToReport);
    uint8_t byte16 = DbGetU8(request, RecReq::RecordType);
    if (!(f & RecordFlag::AlarmUnacknowledged) && (byte16 & 0x80)) {
      // The byte carries seven bits of the acknowledging node; the client's own node, where
      // those bits are its low ones, names a node beyond 127 whole (130 was taken for node 2):
      // the request's sender, or in a copy from the active server (whose sender is this server's
      // partner) the node the active server put in the header's first spare byte.
      const int sender = (DbMsgFlags(request) & DBMSG_FLAG_CLIENT)
                             ? DbMsgNode(request)
                             : DbGetU8(request, DBMSG_OFF_RESERVED);
      writer.node = sender > 0x7F && sender <= 0xFF && (sender & 0x7F) == (byte16 & 0x7F)
                        ? uint16_t(sender)
                        : uint16_t(byte16 & 0x7F);
    }
    ProcessAlarm(r, writer);
    if (released) now.SetFlags(now.Flags() | RecordFlag::EventToReport);
    PutInUpdList(r->data(), body);
  }
  if (f & RecordFlag::SkipHistorianOnce) {
    image.SetFlags(f & ~RecordFlag::HistorianOnlyWrite);
    RecordData rec = r->view();
    rec.SetFlags(rec.Flags() & ~RecordFlag::SkipHistorianOnce);
    return 1;
  }
  int fed;
  if (f & RecordFlag::HistorianOnlyWrite) {
    StampImage(r, data);
    fed = UpdateHistorian(data, length, inherit);
  } else {
    fed = UpdateHistorian(r->data(), r->dataSize, inherit, !ThinnedWrite(r, f));
  }
  if (fed == 0) return DB_STATUS_HIST_QUEUE_FULL;
  if (fed == -1)
    return (f & RecordFlag::HistorianOnlyWrite) ? DB_STATUS_HIST_ONLY_NOT_FED
                                                : DB_STATUS_HIST_NOT_FED;
  return 1;
}

// ---- Bulk requests ---------------------------------------------------------------------------

int MultipleReadRecord(uint8_t* request) {
  size_t hs = DbMsgHeaderSize(request), dl = DbMsgDataLength(request);
  if (hs > GnReceiveBufSize) return 0;
  if (dl > GnReceiveBufSize - hs) dl = GnReceiveBufSize - hs;
  uint8_t* entries = BulkWork();
  std::memcpy(entries, request + hs, dl);
  SetReplySizes(request, DBMSG_HEADER_SIZE, 0);
  size_t n = dl / RecAddr::Size, total = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* e = entries + i * RecAddr::Size;
    uint8_t type = uint8_t(DbGetI16(e, RecAddr::RecordType));
    int32_t s = GetGlobRecordSize(type);
    size_t size = s > 0 ? size_t(s) : 0;
    // Stop before the reply would pass the buffer or the bulk limit.
    if (total + size > kBulkReplyLimit || DBMSG_HEADER_SIZE + total + size > GnReceiveBufSize)
      break;
    DbRecord* r = nullptr;
    GetRecordHandle(nullptr, Name(e, RecAddr::Group).c_str(), nullptr, type, &r,
                    Name(e, RecAddr::Record).c_str());
    uint8_t* out = request + DBMSG_HEADER_SIZE + total;
    std::memset(out, 0, size);
    if (r) std::memcpy(out, r->data(), size < r->dataSize ? size : r->dataSize);
    total += size;
  }
  DbMsgSetDataLength(request, total);
  return 1;
}

int BlockReadByIndex(uint8_t* request) {
  uint8_t* work = BulkWork();
  size_t dl = DbMsgDataLength(request);
  if (dl > GnReceiveBufSize - DBMSG_HEADER_SIZE) dl = GnReceiveBufSize - DBMSG_HEADER_SIZE;
  std::memcpy(work, request + DBMSG_HEADER_SIZE, dl);
  if (dl < BlockItem::Size) {
    DbMsgSetDataLength(request, 0);
    return 0;
  }
  size_t pos = 0;
  for (size_t i = 0; i < dl / BlockItem::Size; ++i) {
    const uint8_t* item = work + i * BlockItem::Size;
    uint16_t index = DbGetU16(item, BlockItem::Index);
    uint16_t offset = DbGetU16(item, BlockItem::Offset), length = DbGetU16(item, BlockItem::Length);
    DbRecord* r = nullptr;
    GetHandleByIndex(index, &r);
    if (r && r->index == index && r->type == DbGetU16(item, BlockItem::RecordType) &&
        Within(offset, length, r->dataSize)) {
      if (DBMSG_HEADER_SIZE + pos + BlockItem::Size + length > GnReceiveBufSize) break;
      uint8_t* out = request + DBMSG_HEADER_SIZE + pos;
      std::memcpy(out, item, BlockItem::Size);
      std::memcpy(out + BlockItem::Size, r->data() + offset, length);
      pos += BlockItem::Size + length;
    }
    if (pos >= kBulkReplyLimit) break;
  }
  DbMsgSetDataLength(request, pos);
  return pos > 0 ? 1 : 0;
}

int BlockWriteByIndex(uint8_t* request) {
  size_t dl = DbMsgDataLength(request);
  if (dl > GnReceiveBufSize - DBMSG_HEADER_SIZE) dl = GnReceiveBufSize - DBMSG_HEADER_SIZE;
  uint8_t* base = request + DBMSG_HEADER_SIZE;
  size_t p = 0;
  int written = 0;
  while (p < kBulkReplyLimit && p < dl) {
    if (p + BlockItem::Size > dl) break;
    const uint8_t* item = base + p;
    uint16_t index = DbGetU16(item, BlockItem::Index);
    uint16_t offset = DbGetU16(item, BlockItem::Offset), length = DbGetU16(item, BlockItem::Length);
    if (p + BlockItem::Size + length > dl) break;  // an item cut short is not written
    uint8_t* data = base + p + BlockItem::Size;
    DbRecord* r = nullptr;
    GetHandleByIndex(index, &r);
    if (r && r->index == index && r->type == DbGetU16(item, BlockItem::RecordType) &&
        length != 0 && Within(offset, length, r->dataSize)) {
      RaiseUpdateCount(r);
      std::memcpy(r->data() + offset, data, length);
      KeepHead(r);
      int body = uint32_t(offset) + length > kRecordHeaderSize;
      if (offset != 0 || length < kRecordHeaderSize) {
        PutInUpdList(r->data(), body);
      } else {
        uint32_t f = DbGetU32(data, RecHead::Flags);
        if (!(f & RecordFlag::HistorianOnlyWrite)) {
          ProcessAlarm(r, AlarmWriterInfo{});
          PutInUpdList(r->data(), body);
        }
        if (!(f & RecordFlag::SkipHistorianOnce)) {
          uint8_t inherit = GetGlobRecordInheritence(r->type);
          if (f & RecordFlag::HistorianOnlyWrite) {
            StampImage(r, data);
            UpdateHistorian(data, length, inherit);
          }
          else
            UpdateHistorian(r->data(), r->dataSize, inherit, !ThinnedWrite(r, f));
        }
      }
      ++written;
    }
    p += BlockItem::Size + length;
  }
  DbMsgSetDataLength(request, p);
  return written > 0 ? 1 : 0;
}

// ---- Information -----------------------------------------------------------------------------

int GetPointCountOfGroup(const char* group, uint8_t type) {
  DbItem* item = FindItem(FindGroup(group), type);
  return item ? item->recordCount : 0;
}

int PointCountRequest(uint8_t* request) {
  DbPutU16(request, RecReq::Index,
           uint16_t(GetPointCountOfGroup(Name(request, RecReq::Group).c_str(),
                                         DbGetU8(request, RecReq::RecordType))));
  return 1;
}

int ReadFieldData(uint8_t* request) {
  SetReplySizes(request, RecReq::ByIndexHeaderSize, 0);
  RecTypeDef* t = FindRecType(DbGetU8(request, RecReq::RecordType));
  if (!t) return 0;
  int16_t id = DbGetI16(request, 18), selector = DbGetI16(request, 20);
  size_t n = 0, room = DataRoom(RecReq::ByIndexHeaderSize) / kFieldDefImageSize;
  for (FieldDef* f = t->firstField; f && n < room; f = f->next) {
    if (id != 0 && id != f->id) continue;
    if (selector != 255 && !(selector & f->flagMask)) continue;
    EncodeFieldDef(*f, request + RecReq::ByIndexHeaderSize + n * kFieldDefImageSize);
    ++n;
  }
  DbPutI16(request, 20, int16_t(n));
  DbMsgSetDataLength(request, n * kFieldDefImageSize);
  return 1;
}

int RecInfoByIndex(uint8_t* request) {
  SetReplySizes(request, RecReq::ByNamesHeaderSize, 0);
  DbRecord* r = nullptr;
  GetHandleByIndex(DbGetU16(request, RecReq::Index), &r);
  if (!r) return 0;
  DbPutU16(request, RecReq::Counter, r->updateCount);
  if (DbGroup* g = FindGroupByIndex(r->groupNumber)) {
    std::memset(request + RecReq::Group, 0, RecReq::NameSize);
    std::memcpy(request + RecReq::Group, g->name, strnlen(g->name, kZarnNameMax));
  }
  std::memset(request + RecReq::Record, 0, RecReq::NameSize);
  std::memcpy(request + RecReq::Record, r->name, strnlen(r->name, kZarnNameMax));
  DbPutU8(request, RecReq::RecordType, r->type);
  return 1;
}

int SizeOfRecType(uint8_t* request) {
  SetReplySizes(request, DBMSG_HEADER_SIZE, 16);
  DbPutI32(request, RecReq::Length, GetGlobRecordSize(DbGetU8(request, RecReq::RecordType)));
  return 1;
}

// ---- Alarm processing ------------------------------------------------------------------------

void ProcessAlarm(DbRecord* record, const AlarmWriterInfo& writer) {
  if (!record) return;
  if (!(GetGlobRecordInheritence(record->type) & Inherit::Alarms)) return;
  RecordData d = record->view();
  if (!d.HasFullHead()) return;
  uint32_t flags = d.Flags();
  if ((flags & RecordFlag::AlarmActive) && (flags & RecordFlag::AlarmUnacknowledged))
    flags |= RecordFlag::AlarmActiveUnacked;
  else
    flags &= ~RecordFlag::AlarmActiveUnacked;
  d.SetFlags(flags);
  uint8_t state = d.Get<uint8_t>(RecHead::State);
  bool invalid = flags & (RecordFlag::ValueInvalid | RecordFlag::OutOfRange);
  if (record->type == RecType::Logical) {
    if (state > LogicalRec::MaxState) return;
    d.Put<uint32_t>(RecHead::Colour,
                    invalid ? 0xFFFFFFu : d.Get<uint32_t>(LogicalRec::StateColour(state)));
    char text[LogicalRec::StateTextSize];
    d.GetText(LogicalRec::StateText(state), LogicalRec::StateTextSize, text, sizeof text);
    d.PutText(LogicalRec::CurrentStateText, LogicalRec::StateTextSize, text);
  } else if (record->type == RecType::MultiState) {
    if (invalid) d.Put<uint32_t>(RecHead::Colour, 0xFFFFFFu);
    d.Put<uint16_t>(MultiStateRec::StateMessage,
                    uint16_t(state + d.Get<uint16_t>(MultiStateRec::Base)));
  }
  if (!(flags & RecordFlag::EventToReport)) return;
  flags &= ~RecordFlag::EventToReport;
  d.SetFlags(flags);

  AlarmEventRecord& e = GstAlmData;
  std::memset(&e, 0, sizeof e);
  e.kind = AlarmKind::RecordAlarm;
  std::memcpy(reinterpret_cast<uint8_t*>(&e) + 4, d.data(), 36);
  auto& a = e.body.alarm;
  if (DbGroup* g = FindGroupByIndex(record->groupNumber))
    std::memcpy(a.group, g->name, strnlen(g->name, sizeof a.group - 1));
  std::memcpy(a.record, record->name, strnlen(record->name, sizeof a.record - 1));
  d.GetText(CommonRec::Description, CommonRec::DescriptionSize, a.description,
            sizeof a.description);
  if (record->type == RecType::Numeric) {
    d.GetText(NumericRec::Units, NumericRec::UnitsSize, a.units, sizeof a.units);
    a.detail.numeric.precision = d.Get<uint16_t>(NumericRec::Precision);
    double& limit = a.detail.numeric.limit;
    double& second = a.detail.numeric.second;
    if (flags & RecordFlag::OutOfRange) {
      second = d.Get<double>(NumericRec::RawValue);
      double lo = d.Get<double>(NumericRec::EuLow), hi = d.Get<double>(NumericRec::EuHigh);
      double v = d.Get<double>(RecHead::Value);
      if (hi >= lo)
        limit = v >= hi ? hi : lo;
      else
        limit = v > hi ? lo : hi;
    } else if (flags & RecordFlag::HighHigh) {
      limit = d.Get<double>(NumericRec::HighHighLimit);
    } else if (flags & RecordFlag::High) {
      limit = d.Get<double>(NumericRec::HighLimit);
    } else if (flags & RecordFlag::LowLow) {
      limit = d.Get<double>(NumericRec::LowLowLimit);
    } else if (flags & RecordFlag::Low) {
      limit = d.Get<double>(NumericRec::LowLimit);
    } else if (flags & RecordFlag::RateRising) {
      limit = d.Get<float>(NumericRec::RiseLimit);
    } else if (flags & RecordFlag::RateFalling) {
      limit = d.Get<float>(NumericRec::FallLimit);
    }
    if (writer.flags & 0x200) second = double(writer.flags);
    if (writer.flags & RecordFlag::RateRising) {
      second = double(writer.flags);
      limit = d.Get<float>(NumericRec::RiseLimit);
    }
    if (writer.flags & RecordFlag::RateFalling) {
      second = double(writer.flags);
      limit = d.Get<float>(NumericRec::FallLimit);
    }
  } else if (record->type == RecType::Logical) {
    uint8_t previous = d.Get<uint8_t>(RecHead::PreviousState);
    if (previous <= LogicalRec::MaxState)
      d.GetText(LogicalRec::StateText(previous), LogicalRec::StateTextSize,
                a.detail.previousState, sizeof a.detail.previousState);
    d.GetText(LogicalRec::StateText(state), LogicalRec::StateTextSize, a.units, sizeof a.units);
  }
  if ((flags & RecordFlag::LevelRaise) && e.level < 2) e.level = 2;
  if (record->type == RecType::Numeric || record->type == RecType::Logical) {
    e.userNode = 0;
    if (!(flags & RecordFlag::AlarmUnacknowledged) && writer.node != 0) {
      const char* user = g_userOfNode ? g_userOfNode(writer.node) : nullptr;
      std::strncpy(a.user, user ? user : "????", sizeof a.user - 1);
      e.userNode = uint8_t(writer.node);
    }
  }
  PutInList(e);
  d.SetFlags(d.Flags() & ~RecordFlag::LevelRaise);
}

// ---- Loop entries ----------------------------------------------------------------------------

int HandleCreateGroup(int) { return CreateGroup(GcpReceiveBuf); }
int HandleCreateItem(int) { return CreateItem(GcpReceiveBuf); }
int HandlePurgeGroup(int) { return PurgeGroupRequest(GcpReceiveBuf); }
int HandlePurgeItem(int) { return PurgeItemRequest(GcpReceiveBuf); }
int HandlePurgeRecord(int) { return PurgeRecordRequest(GcpReceiveBuf); }
int HandleReadRecord(int) { return ReadRecord(GcpReceiveBuf, false); }
int HandleReadRecordByIndex(int) { return ReadRecordByIndex(GcpReceiveBuf, false); }
int HandleWriteRecord(int) { return WriteRecord(GcpReceiveBuf); }
int HandleWriteRecordByIndex(int) { return WriteRecordByIndex(GcpReceiveBuf); }
int HandleReadRecordLock(int) { return ReadRecord(GcpReceiveBuf, true); }
int HandleReadRecordByIndexLock(int) {
  // A standby reads a client's request with lock without taking the lock.
  bool flagged = DbMsgFlags(GcpReceiveBuf) & DBMSG_FLAG_CLIENT;
  return ReadRecordByIndex(GcpReceiveBuf, !(GbStatus == 0 && flagged));
}
int HandleMultipleRead(int) { return MultipleReadRecord(GcpReceiveBuf); }
int HandleBlockRead(int) { return BlockReadByIndex(GcpReceiveBuf); }
int HandleBlockWrite(int) { return BlockWriteByIndex(GcpReceiveBuf); }
int HandlePointCount(int) { return PointCountRequest(GcpReceiveBuf); }
int HandleFieldData(int) { return ReadFieldData(GcpReceiveBuf); }
int HandleRecInfo(int) { return RecInfoByIndex(GcpReceiveBuf); }
int HandleRecTypeSize(int) { return SizeOfRecType(GcpReceiveBuf); }
