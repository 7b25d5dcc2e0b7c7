// Byte images of groups, items, records and field definitions (little-endian, packed). The
// link fields of the images carry no meaning outside the writing process: written as zero,
// ignored when read.
#include <cstring>

#include "client/ByteOrder.h"
#include "client/RecordHeader.h"
#include "server/Zarn/model.h"

namespace {

// Group image.
constexpr size_t kGiVersion = 0, kGiLinks = 2, kGiName = 18, kGiNumber = 99, kGiItemCount = 101;
// Item image.
constexpr size_t kIiType = 0, kIiDataSize = 1, kIiRecordCount = 5, kIiLinks = 9;
// Record image head.
constexpr size_t kRiLink = 0, kRiType = 4, kRiGroupNumber = 5, kRiName = 7, kRiIndex = 88,
                 kRiUpdateCount = 90, kRiLocked = 92;
// Field definition as sent: the client library's layout.
constexpr size_t kFdId = FieldDefImage::Number, kFdKind = FieldDefImage::Kind,
                 kFdOffset = FieldDefImage::Offset, kFdValue = FieldDefImage::Size,
                 kFdName = FieldDefImage::Name, kFdFlagMask = FieldDefImage::FlagMask;

// Offsets are written by hand, so these checks tie them to the shared sizes: 18 + 81 = 99 puts the
// number right behind the name, and the last four bytes, 103 to 106, belong to no named field.
static_assert(kGiLinks + 12 + 4 == kGiName && kGiName + kZarnNameSize == kGiNumber &&
              kGiItemCount + 2 + 4 == kGroupImageSize);
static_assert(kIiLinks + 12 == kItemImageSize);
static_assert(kRiName + kZarnNameSize == kRiIndex && kRiLocked + 1 == kRecordImageHeadSize);
// The two bytes after the flag mask have no field here and go out as zero.
static_assert(kFdName + kFieldNameSize == kFdFlagMask && kFdFlagMask + 3 == kFieldDefImageSize);
// Server and client library each have their own size constants; a change to only one of them stops
// the build here.
static_assert(kFieldNameSize == FieldDefImage::NameSize &&
              kFieldDefImageSize == FieldDefImage::ImageSize);

// Cuts the name to size - 1 bytes and zeroes the rest, at least one byte, so the field always ends
// in a terminator: "PUMP" in 81 bytes is 4 characters and 77 zeros.
void PutName(uint8_t* p, size_t off, const char* name, size_t size) {
  size_t n = strnlen(name, size - 1);
  std::memcpy(p + off, name, n);
  std::memset(p + off + n, 0, size - n);
}
// Copies the whole field, so out must hold size bytes.
void GetName(const uint8_t* p, size_t off, char* out, size_t size) {
  std::memcpy(out, p + off, size);
  // A field filled to its last byte loses that byte to the terminator.
  out[size - 1] = 0;
}

}  // namespace

void EncodeGroupImage(const DbGroup& group, uint8_t out[kGroupImageSize]) {
  // Clears the link bytes and the tail, which no line below sets.
  std::memset(out, 0, kGroupImageSize);
  LePutI16(out, kGiVersion, group.version);
  PutName(out, kGiName, group.name, kZarnNameSize);
  LePutI16(out, kGiNumber, group.number);
  LePutI16(out, kGiItemCount, group.itemCount);
}

// Takes the values as they come, without range checks; the caller judges number and item count.
void DecodeGroupImage(const uint8_t in[kGroupImageSize], GroupImage& out) {
  out.version = LeGetI16(in, kGiVersion);
  GetName(in, kGiName, out.name, kZarnNameSize);
  out.number = LeGetI16(in, kGiNumber);
  out.itemCount = LeGetI16(in, kGiItemCount);
}

void EncodeItemImage(const DbItem& item, uint8_t out[kItemImageSize]) {
  std::memset(out, 0, kItemImageSize);
  out[kIiType] = item.type;
  LePutI32(out, kIiDataSize, item.dataSize);
  LePutI32(out, kIiRecordCount, item.recordCount);
}

void DecodeItemImage(const uint8_t in[kItemImageSize], ItemImage& out) {
  out.type = in[kIiType];
  out.dataSize = LeGetI32(in, kIiDataSize);
  out.recordCount = LeGetI32(in, kIiRecordCount);
}

// Covers only the head; the record's data is not part of this image.
void EncodeRecordImageHead(const DbRecord& record, uint8_t out[kRecordImageHeadSize]) {
  std::memset(out, 0, kRecordImageHeadSize);
  (void)kRiLink;
  out[kRiType] = record.type;
  LePutI16(out, kRiGroupNumber, record.groupNumber);
  PutName(out, kRiName, record.name, kZarnNameSize);
  LePutU16(out, kRiIndex, record.index);
  LePutU16(out, kRiUpdateCount, record.updateCount);
  out[kRiLocked] = record.locked;
}

void DecodeRecordImageHead(const uint8_t in[kRecordImageHeadSize], RecordImageHead& out) {
  out.type = in[kRiType];
  out.groupNumber = LeGetI16(in, kRiGroupNumber);
  GetName(in, kRiName, out.name, kZarnNameSize);
  out.index = LeGetU16(in, kRiIndex);
  out.updateCount = LeGetU16(in, kRiUpdateCount);
  out.locked = in[kRiLocked];
}

void EncodeFieldDef(const FieldDef& field, uint8_t out[kFieldDefImageSize]) {
  // ReadFieldData encodes straight into the request buffer, so bytes left unset would send old
  // buffer content to the client.
  std::memset(out, 0, kFieldDefImageSize);
  LePutI16(out, kFdId, field.id);
  out[kFdKind] = static_cast<uint8_t>(field.kind);
  LePutI32(out, kFdOffset, field.offset);
  // The value travels in the slot the client library's layout calls Size.
  LePutI32(out, kFdValue, field.value);
  PutName(out, kFdName, field.name, kFieldNameSize);
  out[kFdFlagMask] = field.flagMask;
}
