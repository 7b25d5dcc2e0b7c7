// Little-endian field access at a byte offset of a buffer: the one set of helpers every wire
// and file layout of the suite is encoded and decoded with. The layouts are little-endian and
// so is every host the suite runs on, so a field is a plain unaligned copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the suite's wire and file layouts are little-endian and copied as they stand");

namespace byteorder {
template <class T>
inline T Get(const void* at, std::size_t off) {
  T v;
  std::memcpy(&v, static_cast<const unsigned char*>(at) + off, sizeof v);
  return v;
}
template <class T>
inline void Put(void* at, std::size_t off, T v) {
  std::memcpy(static_cast<unsigned char*>(at) + off, &v, sizeof v);
}
}  // namespace byteorder

inline std::uint8_t LeGetU8(const void* at, std::size_t off = 0) {
  return static_cast<const std::uint8_t*>(at)[off];
}
inline std::uint16_t LeGetU16(const void* at, std::size_t off = 0) {
  return byteorder::Get<std::uint16_t>(at, off);
}
inline std::int16_t LeGetI16(const void* at, std::size_t off = 0) {
  return byteorder::Get<std::int16_t>(at, off);
}
inline std::uint32_t LeGetU32(const void* at, std::size_t off = 0) {
  return byteorder::Get<std::uint32_t>(at, off);
}
inline std::int32_t LeGetI32(const void* at, std::size_t off = 0) {
  return byteorder::Get<std::int32_t>(at, off);
}
inline std::uint64_t LeGetU64(const void* at, std::size_t off = 0) {
  return byteorder::Get<std::uint64_t>(at, off);
}
inline float LeGetF32(const void* at, std::size_t off = 0) {
  return byteorder::Get<float>(at, off);
}
inline double LeGetF64(const void* at, std::size_t off = 0) {
  return byteorder::Get<double>(at, off);
}

inline void LePutU8(void* at, std::size_t off, std::uint8_t v) {
  static_cast<std::uint8_t*>(at)[off] = v;
}
inline void LePutU16(void* at, std::size_t off, std::uint16_t v) { byteorder::Put(at, off, v); }
inline void LePutI16(void* at, std::size_t off, std::int16_t v) { byteorder::Put(at, off, v); }
inline void LePutU32(void* at, std::size_t off, std::uint32_t v) { byteorder::Put(at, off, v); }
inline void LePutI32(void* at, std::size_t off, std::int32_t v) { byteorder::Put(at, off, v); }
inline void LePutU64(void* at, std::size_t off, std::uint64_t v) { byteorder::Put(at, off, v); }
inline void LePutF32(void* at, std::size_t off, float v) { byteorder::Put(at, off, v); }
inline void LePutF64(void* at, std::size_t off, double v) { byteorder::Put(at, off, v); }
