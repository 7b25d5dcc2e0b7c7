// Byte images of groups, items, records and field definitions (little-endian, packed). The
// link fields of the images carry no meaning outside the writing process: written as zero,
// ignored when read.
#include <cstring>

#include "server/Zarn/model.h"

namespace {

// Group image.
constexpr size_t kGiVersion = 0, kGiLinks = 2, kGiName = 18, kGiNumber = 99, kGiItemCount = 101;
// Item image.
constexpr size_t kIiType = 0, kIiDataSize = 1, kIiRecordCount = 5, kIiLinks = 9;
// Record image head.
constexpr size_t kRiLink = 0, kRiType = 4, kRiGroupNumber = 5, kRiName = 7, kRiIndex = 88,
                 kRiUpdateCount = 90, kRiLocked = 92;
// Field definition as sent.
constexpr size_t kFdId = 0, kFdKind = 2, kFdOffset = 4, kFdValue = 8, kFdName = 12,
                 kFdFlagMask = 61;

static_assert(kGiLinks + 12 + 4 == kGiName && kGiName + kZarnNameSize == kGiNumber &&
              kGiItemCount + 2 + 4 == kGroupImageSize);
static_assert(kIiLinks + 12 == kItemImageSize);
static_assert(kRiName + kZarnNameSize == kRiIndex && kRiLocked + 1 == kRecordImageHeadSize);
static_assert(kFdName + kFieldNameSize == kFdFlagMask && kFdFlagMask + 3 == kFieldDefImageSize);

template <class T>
void Put(uint8_t* p, size_t off, T v) {
  std::memcpy(p + off, &v, sizeof v);
}
template <class T>
T Get(const uint8_t* p, size_t off) {
  T v;
  std::memcpy(&v, p + off, sizeof v);
  return v;
}
void PutName(uint8_t* p, size_t off, const char* name, size_t size) {
  size_t n = strnlen(name, size - 1);
  std::memcpy(p + off, name, n);
  std::memset(p + off + n, 0, size - n);
}
void GetName(const uint8_t* p, size_t off, char* out, size_t size) {
  std::memcpy(out, p + off, size);
  out[size - 1] = 0;
}

}  // namespace

void EncodeGroupImage(const DbGroup& group, uint8_t out[kGroupImageSize]) {
  std::memset(out, 0, kGroupImageSize);
  Put<int16_t>(out, kGiVersion, group.version);
  PutName(out, kGiName, group.name, kZarnNameSize);
  Put<int16_t>(out, kGiNumber, group.number);
  Put<int16_t>(out, kGiItemCount, group.itemCount);
}

void DecodeGroupImage(const uint8_t in[kGroupImageSize], GroupImage& out) {
  out.version = Get<int16_t>(in, kGiVersion);
  GetName(in, kGiName, out.name, kZarnNameSize);
  out.number = Get<int16_t>(in, kGiNumber);
  out.itemCount = Get<int16_t>(in, kGiItemCount);
}

void EncodeItemImage(const DbItem& item, uint8_t out[kItemImageSize]) {
  std::memset(out, 0, kItemImageSize);
  out[kIiType] = item.type;
  Put<int32_t>(out, kIiDataSize, item.dataSize);
  Put<int32_t>(out, kIiRecordCount, item.recordCount);
}

void DecodeItemImage(const uint8_t in[kItemImageSize], ItemImage& out) {
  out.type = in[kIiType];
  out.dataSize = Get<int32_t>(in, kIiDataSize);
  out.recordCount = Get<int32_t>(in, kIiRecordCount);
}

void EncodeRecordImageHead(const DbRecord& record, uint8_t out[kRecordImageHeadSize]) {
  std::memset(out, 0, kRecordImageHeadSize);
  (void)kRiLink;
  out[kRiType] = record.type;
  Put<int16_t>(out, kRiGroupNumber, record.groupNumber);
  PutName(out, kRiName, record.name, kZarnNameSize);
  Put<uint16_t>(out, kRiIndex, record.index);
  Put<uint16_t>(out, kRiUpdateCount, record.updateCount);
  out[kRiLocked] = record.locked;
}

void DecodeRecordImageHead(const uint8_t in[kRecordImageHeadSize], RecordImageHead& out) {
  out.type = in[kRiType];
  out.groupNumber = Get<int16_t>(in, kRiGroupNumber);
  GetName(in, kRiName, out.name, kZarnNameSize);
  out.index = Get<uint16_t>(in, kRiIndex);
  out.updateCount = Get<uint16_t>(in, kRiUpdateCount);
  out.locked = in[kRiLocked];
}

void EncodeFieldDef(const FieldDef& field, uint8_t out[kFieldDefImageSize]) {
  std::memset(out, 0, kFieldDefImageSize);
  Put<int16_t>(out, kFdId, field.id);
  out[kFdKind] = static_cast<uint8_t>(field.kind);
  Put<int32_t>(out, kFdOffset, field.offset);
  Put<int32_t>(out, kFdValue, field.value);
  PutName(out, kFdName, field.name, kFieldNameSize);
  out[kFdFlagMask] = field.flagMask;
}
