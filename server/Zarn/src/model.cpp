// The in-memory database model: lists, the index table, names, adding and purging.
#include "server/Zarn/model.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <new>
#include <unistd.h>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "server/Zarn/controls.h"
#include "server/Zarn/iosmgr.h"
#include "server/Zarn/src/model_io.h"
#include "server/Zarn/subscriptions.h"

DatabaseRoot* GstDatabase = nullptr;
int MVRerror = 0;
uint8_t* GcpRecord = nullptr;
uint8_t* GcpCurrentRequest = nullptr;
pid_t GnRequestPid = 0;
uint32_t GnRequestNode = 0;

namespace {

// Inheritance flags by type number, looked up once: -1 not yet looked up.
int16_t rtype_inherit[256];
bool rtype_inherit_valid = false;

// Indexes of deleted records that an I/O server served, with the last time a request by index
// still came for them (monotonic seconds): such an index is not given to a new record until
// none has come for kRetiredQuietSeconds, so that the I/O server, which reads and writes by
// index until it notices the delete (a rescan), never writes its point's values into another
// record. Reads count as much as writes: a driver that writes through read-compare-write only
// reads a slot it finds empty. A pair agrees on new indexes because the active server names
// the index in the create it mirrors, so the standby's own holds decide nothing until it
// takes over.
constexpr double kRetiredQuietSeconds = 60;
std::map<uint16_t, double> g_retired;
RetiredClockFn g_retiredClock = nullptr;

double RetiredNow() {
  if (g_retiredClock) return g_retiredClock();
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// True while the empty slot's index is kept back; forgets it once it is quiet.
bool KeptBack(unsigned index) {
  auto it = g_retired.find(uint16_t(index));
  if (it == g_retired.end()) return false;
  if (RetiredNow() - it->second < kRetiredQuietSeconds) return true;
  g_retired.erase(it);
  return false;
}

void ResetInheritCache() {
  for (auto& v : rtype_inherit) v = -1;
  rtype_inherit_valid = true;
}

void CopyName(char* dst, size_t size, const char* src) {
  size_t n = 0;
  if (src)
    while (n + 1 < size && src[n]) ++n;
  std::memcpy(dst, src ? src : "", n);
  std::memset(dst + n, 0, size - n);
}

void FreeRecordNode(DbRecord* r) {
  r->~DbRecord();
  ::operator delete(static_cast<void*>(r));
}

DbRecord* NewRecordNode(size_t dataSize) {
  void* mem = ::operator new(sizeof(DbRecord) + dataSize, std::nothrow);
  if (!mem) return nullptr;
  std::memset(mem, 0, sizeof(DbRecord) + dataSize);
  auto* r = new (mem) DbRecord{};
  r->dataSize = static_cast<uint32_t>(dataSize);
  return r;
}

// Frees every record of an item, emptying their index slots.
void FreeItemRecords(DbItem* item) {
  DbRecord* r = item->firstRecord;
  while (r) {
    DbRecord* next = r->next;
    FreeIndex(r->index);
    FreeRecordNode(r);
    r = next;
  }
  item->firstRecord = item->lastRecord = nullptr;
  item->recordCount = 0;
}

// Whoever watches a record of the item is told that it changed, as for a single record's
// delete: looked for by its names, it is found gone, rather than shown at its last value.
void TellWatchersOfItem(const DbItem* item) {
  for (DbRecord* r = item->firstRecord; r; r = r->next) PutInUpdList(r->data(), 0);
}

void FreeGroupItems(DbGroup* g) {
  DbItem* it = g->firstItem;
  while (it) {
    DbItem* next = it->next;
    FreeItemRecords(it);
    delete it;
    it = next;
  }
  g->firstItem = g->lastItem = nullptr;
  g->itemCount = 0;
}

bool GroupNumberUsed(int number) {
  for (DbGroup* g = GstDatabase->firstGroup; g; g = g->next)
    if (g->number == number) return true;
  return false;
}

// A new group takes the group count after its addition as its number. After a purge that
// number can belong to an existing group; then the lowest free number is taken, so that
// lookups by group number (record information, alarm events) find the right group.
int16_t NewGroupNumber() {
  int n = GstDatabase->groupCount;
  if (!GroupNumberUsed(n)) return static_cast<int16_t>(n);
  for (n = 1; GroupNumberUsed(n); ++n) {
  }
  return static_cast<int16_t>(n);
}

void SetRequestStatus(int status) {
  if (GcpCurrentRequest) WriteRequestStatus(GcpCurrentRequest, static_cast<int16_t>(status));
}

// Fixes the head of a typed record: index and type, the invalid flag from the I/O server
// that serves it, no operator overwrite on accumulators, and no stale alarm or control bits.
void FixRecordHead(DbRecord* r) {
  RecordData d = r->view();
  d.Put<uint16_t>(RecHead::Index, r->index);
  d.Put<uint16_t>(RecHead::Type, r->type);
  if (!d.Has(RecHead::Flags, 4)) return;
  uint32_t f = d.Flags();
  if (d.Get<uint16_t>(CommonRec::IoServerId) != 0)
    f |= RecordFlag::ValueInvalid;
  else
    f &= ~RecordFlag::ValueInvalid;
  if (r->type == RecType::Accumulator) f &= ~RecordFlag::Overwritten;
  f &= RecordFlag::KeptAtCreation;
  d.SetFlags(f);
  KeepStateCount(r);
}

int ValidZarnName(const char* name) {
  if (!name) return ModelResult::BadNameLength;
  size_t n = std::strlen(name);
  if (n == 0 || n > kZarnNameMax) return ModelResult::BadNameLength;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c > 127) continue;  // CP866 letters are allowed
    if (std::isspace(c)) return ModelResult::BadNameChar;
    if (std::ispunct(c) && c != '+' && c != '-' && c != '_') return ModelResult::BadNameChar;
  }
  return 1;
}

}  // namespace

int InitDatabase(const char* serverName) {
  FreeDatabase();
  auto* root = new (std::nothrow) DatabaseRoot{};
  if (!root) return -1;
  root->indexTable = new (std::nothrow) DbRecord*[GuMaxIndex]();
  if (!root->indexTable) {
    delete root;
    return 1;
  }
  CopyName(root->serverName, sizeof root->serverName, serverName);
  root->reserved = 1;
  root->lowestFreeIndex = 1;
  GstDatabase = root;
  g_retired.clear();
  MVRerror = 0;
  GcpRecord = nullptr;
  ResetInheritCache();
  return 0;
}

void FreeDatabase() {
  if (GstDatabase) {
    DbGroup* g = GstDatabase->firstGroup;
    while (g) {
      DbGroup* next = g->next;
      FreeGroupItems(g);
      delete g;
      g = next;
    }
    RecTypeDef* t = GstDatabase->recTypes;
    while (t) {
      RecTypeDef* nt = t->next;
      FieldDef* f = t->firstField;
      while (f) {
        FieldDef* nf = f->next;
        delete f;
        f = nf;
      }
      delete t;
      t = nt;
    }
    delete[] GstDatabase->indexTable;
    delete GstDatabase;
    GstDatabase = nullptr;
  }
  GcpRecord = nullptr;
  ResetInheritCache();
}

int ValidZarnNameGroup(const char* name) { return ValidZarnName(name); }
int ValidZarnNameRecord(const char* name) { return ValidZarnName(name); }

DbGroup* FindGroup(const char* name) {
  if (!name || !GstDatabase) return nullptr;
  for (DbGroup* g = GstDatabase->firstGroup; g; g = g->next)
    if (std::strcmp(g->name, name) == 0) return g;
  return nullptr;
}

DbItem* FindItem(DbGroup* group, uint8_t type) {
  if (!group) return nullptr;
  for (DbItem* it = group->firstItem; it; it = it->next)
    if (it->type == type) return it;
  return nullptr;
}

DbRecord* FindRecord(DbItem* item, const char* name) {
  if (!item || !name) return nullptr;
  for (DbRecord* r = item->firstRecord; r; r = r->next)
    if (std::strcmp(r->name, name) == 0) return r;
  return nullptr;
}

DbGroup* FindGroupByIndex(int number) {
  if (number == 0 || !GstDatabase) return nullptr;
  for (DbGroup* g = GstDatabase->firstGroup; g; g = g->next)
    if (g->number == number) return g;
  return nullptr;
}

DbGroup* AddGroup(const char* name) {
  if (!GstDatabase) return nullptr;
  int valid = ValidZarnNameGroup(name);
  if (valid != 1) {
    MVRerror = valid;
    return nullptr;
  }
  if (DbGroup* g = FindGroup(name)) return g;
  auto* g = new (std::nothrow) DbGroup{};
  if (!g) return nullptr;
  g->version = GnVersionCheck;
  CopyName(g->name, sizeof g->name, name);
  // Insert after every group whose name compares lower (byte-wise).
  DbGroup* prev = nullptr;
  DbGroup* cur = GstDatabase->firstGroup;
  while (cur && std::strcmp(cur->name, name) < 0) {
    prev = cur;
    cur = cur->next;
  }
  g->next = cur;
  if (prev)
    prev->next = g;
  else
    GstDatabase->firstGroup = g;
  if (!cur) GstDatabase->lastGroup = g;
  GstDatabase->groupCount++;
  g->number = NewGroupNumber();
  return g;
}

DbItem* AddItem(DbGroup* group, uint8_t type, int32_t dataSize) {
  if (!group || FindItem(group, type)) return nullptr;
  auto* it = new (std::nothrow) DbItem{};
  if (!it) return nullptr;
  it->type = type;
  it->dataSize = dataSize < 0 ? 0 : dataSize;
  DbItem* prev = nullptr;
  DbItem* cur = group->firstItem;
  while (cur && cur->type <= type) {
    prev = cur;
    cur = cur->next;
  }
  it->next = cur;
  if (prev)
    prev->next = it;
  else
    group->firstItem = it;
  if (!cur) group->lastItem = it;
  group->itemCount++;
  return it;
}

unsigned NextFreeIndex() {
  if (!GstDatabase) return 0;
  // Every slot below the root's lowest free index is in use, so the search starts there and
  // finds what a search from slot 1 would. Slots kept back for a deleted record's I/O server
  // are passed over, not counted as used.
  unsigned idx = GstDatabase->lowestFreeIndex ? GstDatabase->lowestFreeIndex : 1;
  unsigned firstEmpty = 0;
  while (idx < GuMaxIndex && (GstDatabase->indexTable[idx] || KeptBack(idx))) {
    if (!firstEmpty && !GstDatabase->indexTable[idx]) firstEmpty = idx;
    ++idx;
  }
  if (idx >= GuMaxIndex) {
    // Empty slots all kept back are not a full table: told apart, for the minute they wait.
    MVRerror = firstEmpty ? ModelResult::IndexesKeptBack : ModelResult::IndexTableFull;
    if (firstEmpty) GstDatabase->lowestFreeIndex = static_cast<uint16_t>(firstEmpty);
    return 0;
  }
  GstDatabase->lowestFreeIndex = static_cast<uint16_t>(firstEmpty ? firstEmpty : idx);
  return idx;
}

void RenewKeptBack() {
  double now = RetiredNow();
  for (auto& kept : g_retired)
    if (!GstDatabase || !GstDatabase->indexTable[kept.first]) kept.second = now;
}

DbRecord* AddRecord(DbItem* item, const char* name, unsigned requestedIndex,
                    int16_t groupNumber, const void* data, size_t dataLen) {
  if (!item || !GstDatabase) return nullptr;
  if (item->recordCount > GnMaxRecordsPerItem - 1) {
    MVRerror = ModelResult::ItemFull;
    return nullptr;
  }
  DbRecord* r = FindRecord(item, name);
  if (!r) {
    // A free requested index is taken as it is, kept back or not: it is the one the active
    // server gave, or the stored one of a record being loaded.
    bool requested = requestedIndex != 0 && requestedIndex < GuMaxIndex &&
                     !GstDatabase->indexTable[requestedIndex];
    unsigned idx = requested ? requestedIndex : NextFreeIndex();
    if (idx == 0) return nullptr;
    int valid = ValidZarnNameRecord(name);
    if (valid != 1) {
      MVRerror = valid;
      return nullptr;
    }
    // The item keeps its own size, the one its records were stored with, even when the type
    // is now defined smaller (or not at all): cutting it would make the next save write every
    // record of the item cut, and the rest of their data would be lost for good.
    r = NewRecordNode(static_cast<size_t>(item->dataSize));
    if (!r) return nullptr;
    CopyName(r->name, sizeof r->name, name);
    r->updateCount = 1;
    r->groupNumber = groupNumber;
    r->type = item->type;
    g_retired.erase(uint16_t(idx));
    r->index = static_cast<uint16_t>(idx);
    GstDatabase->indexTable[idx] = r;
    GstDatabase->recordCount++;
    item->recordCount++;
    DbRecord* prev = nullptr;
    DbRecord* cur = item->firstRecord;
    while (cur && std::strcmp(cur->name, name) <= 0) {
      prev = cur;
      cur = cur->next;
    }
    r->next = cur;
    if (prev)
      prev->next = r;
    else
      item->firstRecord = r;
    if (!cur) item->lastRecord = r;
  }
  // The whole image: the bytes given, the rest zero.
  size_t n = static_cast<size_t>(item->dataSize < 0 ? 0 : item->dataSize);
  if (n > r->dataSize) n = r->dataSize;
  size_t copy = data ? (dataLen < n ? dataLen : n) : 0;
  if (copy) std::memcpy(r->data(), data, copy);
  std::memset(r->data() + copy, 0, n - copy);
  if (r->type != 0 && (GetGlobRecordInheritence(r->type) & Inherit::AnyHead)) FixRecordHead(r);
  return r;
}

// Whether the I/O server of this id is at work: a program the server started for it runs, or a
// program attached its control queue. Only then can requests by a deleted record's index still
// come from it.
static bool IoServerAtWork(uint16_t id) {
  if (id == 0 || id > 255) return false;
  if (IOSEntry[id].pid != 0) return true;
  for (const ControlQueue* q = GstCtrlList; q; q = q->next)
    if (q->iosId == id) return true;
  return false;
}

void FreeIndex(unsigned index) {
  if (!GstDatabase || index == 0 || index >= GuMaxIndex) return;
  DbRecord* r = GstDatabase->indexTable[index];
  if (!r) return;
  RecordData d = r->view();
  if (d.Has(CommonRec::IoServerId, 2) && (GetGlobRecordInheritence(r->type) & Inherit::AnyHead) &&
      IoServerAtWork(d.Get<uint16_t>(CommonRec::IoServerId)))
    g_retired[uint16_t(index)] = RetiredNow();
  GstDatabase->indexTable[index] = nullptr;
  if (index < GstDatabase->lowestFreeIndex) GstDatabase->lowestFreeIndex = static_cast<uint16_t>(index);
  GstDatabase->recordCount--;
}

int PurgeRecord(const char* groupName, uint8_t type, const char* recordName) {
  DbItem* item = FindItem(FindGroup(groupName), type);
  if (!item || !recordName) return 0;
  DbRecord* prev = nullptr;
  DbRecord* r = item->firstRecord;
  while (r && std::strcmp(r->name, recordName) != 0) {
    prev = r;
    r = r->next;
  }
  if (!r) return 0;
  // Whoever watches the record is told that it changed: looked for by its names, it is found
  // gone, rather than shown at its last value.
  PutInUpdList(r->data(), 0);
  if (prev)
    prev->next = r->next;
  else
    item->firstRecord = r->next;
  if (item->lastRecord == r) item->lastRecord = prev;
  FreeIndex(r->index);
  item->recordCount--;
  if (GcpRecord == r->data()) GcpRecord = nullptr;
  FreeRecordNode(r);
  return 1;
}

int PurgeItem(const char* groupName, uint8_t type) {
  DbGroup* g = FindGroup(groupName);
  if (!g) return 0;
  DbItem* prev = nullptr;
  DbItem* it = g->firstItem;
  while (it && it->type != type) {
    prev = it;
    it = it->next;
  }
  if (!it) return 0;
  GcpRecord = nullptr;
  TellWatchersOfItem(it);
  FreeItemRecords(it);
  if (prev)
    prev->next = it->next;
  else
    g->firstItem = it->next;
  if (g->lastItem == it) g->lastItem = prev;
  g->itemCount--;
  delete it;
  return 1;
}

int PurgeGroup(const char* groupName) {
  if (!GstDatabase || !groupName) return 0;
  DbGroup* prev = nullptr;
  DbGroup* g = GstDatabase->firstGroup;
  while (g && std::strcmp(g->name, groupName) != 0) {
    prev = g;
    g = g->next;
  }
  if (!g) return 0;
  GcpRecord = nullptr;
  for (const DbItem* it = g->firstItem; it; it = it->next) TellWatchersOfItem(it);
  FreeGroupItems(g);
  RemoveGroupFile(g->name);
  if (prev)
    prev->next = g->next;
  else
    GstDatabase->firstGroup = g->next;
  if (GstDatabase->lastGroup == g) GstDatabase->lastGroup = prev;
  GstDatabase->groupCount--;
  delete g;
  return 1;
}

uint8_t* GetHandleByIndex(unsigned index, DbRecord** record) {
  GcpRecord = nullptr;
  if (record) *record = nullptr;
  if (!GstDatabase || index == 0 || index >= GuMaxIndex) return nullptr;
  DbRecord* r = GstDatabase->indexTable[index];
  if (!r) {
    // A request for a deleted served record's index, a read or a write: its I/O server
    // still works on it. Not the question what an index holds, which a driver asks of every
    // index as it looks for its points again (and so learns that this one is gone): asked
    // every half minute, it would hold the index for as long as the driver runs.
    auto kept = g_retired.find(uint16_t(index));
    const bool scan = GcpCurrentRequest && DbMsgCode(GcpCurrentRequest) == REQ_RECINFO_BY_INDEX;
    if (kept != g_retired.end() && !scan) kept->second = RetiredNow();
    SetRequestStatus(ModelResult::IndexEmpty);
    return nullptr;
  }
  if (record) *record = r;
  GcpRecord = r->data();
  return GcpRecord;
}

uint8_t* GetRecordHandle(DbGroup** group, const char* groupName, DbItem** item, uint8_t type,
                         DbRecord** record, const char* recordName) {
  GcpRecord = nullptr;
  if (group) *group = nullptr;
  if (item) *item = nullptr;
  if (record) *record = nullptr;
  DbGroup* g = FindGroup(groupName);
  if (!g) return nullptr;
  if (group) *group = g;
  DbItem* it = FindItem(g, type);
  // A group without an item of the type holds no such record: a lookup adds nothing (a read
  // would leave an empty item, written into the group file by the next save).
  if (!it) return nullptr;
  if (item) *item = it;
  DbRecord* r = FindRecord(it, recordName);
  if (!r) {
    SetRequestStatus(ModelResult::RecordNotFound);
    return nullptr;
  }
  if (record) *record = r;
  GcpRecord = r->data();
  return GcpRecord;
}

RecTypeDef* AddRecTypeDef(const char* name, uint8_t number, int32_t dataSize, uint8_t inherit) {
  if (!GstDatabase) return nullptr;
  auto* t = new (std::nothrow) RecTypeDef{};
  if (!t) return nullptr;
  t->number = number;
  t->dataSize = dataSize < 0 ? 0 : dataSize;
  t->inherit = inherit;
  CopyName(t->name, sizeof t->name, name);
  RecTypeDef** tail = &GstDatabase->recTypes;
  while (*tail) tail = &(*tail)->next;
  *tail = t;
  ResetInheritCache();  // a type defined now must not read as the 0 cached before
  return t;
}

FieldDef* AddFieldDef(RecTypeDef* type, const FieldDef& field) {
  if (!type) return nullptr;
  auto* f = new (std::nothrow) FieldDef(field);
  if (!f) return nullptr;
  f->name[kFieldNameSize - 1] = 0;
  f->next = nullptr;
  if (type->lastField)
    type->lastField->next = f;
  else
    type->firstField = f;
  type->lastField = f;
  return f;
}

RecTypeDef* FindRecType(uint8_t number) {
  if (!GstDatabase) return nullptr;
  for (RecTypeDef* t = GstDatabase->recTypes; t; t = t->next)
    if (t->number == number) return t;
  return nullptr;
}

const char* GetGlobRecordName(uint8_t type) {
  RecTypeDef* t = FindRecType(type);
  return t ? t->name : nullptr;
}

int32_t GetGlobRecordSize(uint8_t type) {
  RecTypeDef* t = FindRecType(type);
  return t ? t->dataSize : 0;
}

uint8_t GetGlobRecordInheritence(uint8_t type) {
  if (!rtype_inherit_valid) ResetInheritCache();
  if (rtype_inherit[type] < 0) {
    RecTypeDef* t = FindRecType(type);
    rtype_inherit[type] = t ? t->inherit : 0;
  }
  return static_cast<uint8_t>(rtype_inherit[type]);
}

void KeepStateCount(DbRecord* record) {
  if (record == nullptr || record->type != RecType::Logical) return;
  RecordData d = record->view();
  int16_t bits = d.Get<int16_t>(LogicalRec::StateBits);
  // The state bits are 1 to 3; anything else counts as one bit, so that no reader divides
  // by a count of 0.
  if (bits < 1 || bits > 3) bits = 1;
  d.Put<uint16_t>(LogicalRec::StateCount, static_cast<uint16_t>(1u << bits));
}

void RaiseUpdateCount(DbRecord* record) {
  if (!record) return;
  if (record->updateCount > 65000)
    record->updateCount = 1;
  else
    record->updateCount++;
}

void ResetAllUpdateCount() {
  if (!GstDatabase) return;
  for (unsigned i = 1; i < GuMaxIndex; ++i)
    if (DbRecord* r = GstDatabase->indexTable[i]) r->updateCount = 0;
}

void SetRetiredClock(RetiredClockFn clock) { g_retiredClock = clock; }
