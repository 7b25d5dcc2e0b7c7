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

}  // namespace qvstore
