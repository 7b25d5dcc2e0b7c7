// Helpers of the stored forms of records (little-endian, 32-bit pointer words): one description
// of a layout, a list of calls at offsets, serves both encoding and decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qvstore {

struct Io {
  uint8_t* out;       // encoding
  const uint8_t* in;  // decoding
  uint32_t* words;    // decoded pointer words (may be NULL)

  // The same direction at off bytes further on, without pointer words.
  Io at(size_t off) const { return Io{out ? out + off : nullptr, in ? in + off : nullptr, nullptr}; }
};

template <class T>
void at(Io& io, size_t off, T& v) {
  if (io.out)
    memcpy(io.out + off, &v, sizeof v);
  else
    memcpy(&v, io.in + off, sizeof v);
}

inline void raw(Io& io, size_t off, void* p, size_t n) {
  if (io.out)
    memcpy(io.out + off, p, n);
  else
    memcpy(p, io.in + off, n);
}

// A pointer word: 1 when a block follows, else 0. Decoding leaves the pointer NULL and hands
// the stored word to io.words[k] (k < 0: to nobody).
template <class P>
void ptr(Io& io, size_t off, P*& p, int k) {
  if (io.out) {
    uint32_t w = p ? 1u : 0u;
    memcpy(io.out + off, &w, 4);
  } else {
    uint32_t w;
    memcpy(&w, io.in + off, 4);
    if (io.words && k >= 0) io.words[k] = w;
    p = nullptr;
  }
}

// The stored form of rec (size bytes at out) by its description xfer; the record itself stays
// untouched.
template <class R>
void encode(const R& rec, uint8_t* out, size_t size, void (*xfer)(Io&, R&)) {
  memset(out, 0, size);
  R copy;
  memcpy(static_cast<void*>(&copy), &rec, sizeof rec);
  Io io{out, nullptr, nullptr};
  xfer(io, copy);
}

// rec from its stored form, zero-filled first; pointer words to words when given.
template <class R>
void decode(const uint8_t* in, R& rec, uint32_t* words, void (*xfer)(Io&, R&)) {
  memset(static_cast<void*>(&rec), 0, sizeof rec);
  Io io{nullptr, in, words};
  xfer(io, rec);
}

}  // namespace qvstore
