// A trend file's bytes with what the program that saved it laid out and read for itself cleared:
// for comparing a trend saved by one trend program with the same trend opened and saved
// unchanged by the other. Both programs write their records as they hold them; what is cleared
// here is what each holds of its own making, not what the trend keeps of the user's:
// - its layout in its window: the areas of the graphs, of their texts, track legends and axes,
//   the texts' images rendered for drawing, and every scaling's pixels per unit. The viewer's
//   page differs from the builder's (scrolling controls, a strip for the online switch) and the
//   axes are as wide as the values they show, which the viewer fits to its data. Every reader
//   lays the trend out anew.
// - what it read to draw the data (the builder reads none): the sample steps and points per
//   pixel of the graph halves, the time indexes built, the retrieve windows' state of the last
//   read (not their update rate, which is the user's), the read state of each point, the
//   effective range and range-computed mark of every scaling and the user limits of a scaling
//   fitted from the data (method not fixed), a track's copy of its half's time scaling, its
//   drawing state and the pointer words of its drawing's buffers.
// - the point as the opening program's database server describes it (each program's tests run a
//   server of their own, its points alike in name only): a point's description, units, states,
//   status and ranges, and its history flag and units where the read state keeps them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "trend/engine/trend.h"
#include "trend/engine/trendfile.h"

namespace trend_file_bytes {

namespace detail {

inline uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= b.size()) memcpy(&v, b.data() + at, 4);
  return v;
}

inline uint16_t U16(const std::string& b, size_t at) {
  uint16_t v = 0;
  if (at + 2 <= b.size()) memcpy(&v, b.data() + at, 2);
  return v;
}

inline void Clear(std::string& b, size_t at, size_t n) {
  if (at < b.size()) memset(b.data() + at, 0, std::min(n, b.size() - at));
}

inline void ClearBits(std::string& b, size_t at, uint8_t bits) {
  if (at < b.size()) b[at] = static_cast<char>(static_cast<uint8_t>(b[at]) & ~bits);
}

// A text's area and its rendered image (width, height and pointer).
inline void MvText(std::string& b, size_t at) {
  Clear(b, at + 85, 8);
  Clear(b, at + 101, 8);
}

// A scaling's range as laid out and fitted: effective range and pixels per unit, the
// range-computed mark, and the user minimum and maximum with the unzoomed copies when fitted
// from the data. The user's third value (the range typed) is the user's: fitting keeps it.
inline void Scaling(std::string& b, size_t at) {
  ClearBits(b, at, 0x40);
  if (U16(b, at + 4) != 0) {
    Clear(b, at + 12, 16);
    Clear(b, at + 36, 24);
  }
  Clear(b, at + 60, 16);
  Clear(b, at + 84, 8);
}

constexpr size_t kDbndx = 188, kRtrv = 80, kQvField = 836, kDbInfo = 756, kReadInfo = 616;

}  // namespace detail

// The file's bytes with those cleared; a file cut short keeps the rest as it is.
inline std::string Kept(std::string b) {
  using namespace detail;
  size_t at = TREND_FILE_HEADER_SIZE;
  const size_t trend = at;
  at += TREND_REC_SIZE;
  Clear(b, trend + 2, 24);  // the default time index's run-time part
  if (U32(b, trend + 270)) {
    const size_t plot = at;
    at += PLOT_REC_SIZE;
    MvText(b, plot + 20);
    const uint8_t flags = plot < b.size() ? static_cast<uint8_t>(b[plot]) : 0;
    if ((flags & 0x10) && U32(b, plot + 200)) {
      Clear(b, at, 24);
      at += kDbndx;
    }
    if ((flags & 0x20) && U32(b, plot + 204)) {
      Clear(b, at + 60, 20);
      at += kRtrv;
    }
    for (int g = 0; g < 4; ++g) {
      if (!U32(b, plot + 208 + 4 * g)) continue;
      const size_t graph = at;
      at += GRAPH_REC_SIZE;
      Clear(b, graph + 13, 40);  // outer, data and legend areas
      for (size_t text : {53, 178, 303, 428, 553}) MvText(b, graph + text);
      for (int s = 0; s < 6; ++s) Scaling(b, graph + 754 + SCALING_INFO_SIZE * s);
      Clear(b, graph + 2386, 32);  // sample steps and points per pixel
      for (int h = 0; h < 2; ++h)
        if (b.size() > graph + 2448 + h && b[graph + 2448 + h] && U32(b, graph + 2432 + 4 * h)) {
          Clear(b, at, 24);
          at += kDbndx;
        }
      for (int h = 0; h < 2; ++h)
        if (b.size() > graph + 2450 + h && b[graph + 2450 + h] && U32(b, graph + 2440 + 4 * h)) {
          Clear(b, at + 60, 20);
          at += kRtrv;
        }
      for (int k = 0; k < 8; ++k) {
        if (!U32(b, graph + 2452 + 4 * k)) continue;
        const size_t t = at;
        at += TRAK_REC_SIZE;
        ClearBits(b, t + 1, 0x3E);  // shown, updated, limit lines, averages pending
        Clear(b, t + 76, 4);        // the symbol loaded
        for (size_t text : {82, 207, 332}) MvText(b, t + text);
        Clear(b, t + 457, 8);  // legend box
        Scaling(b, t + 465);
        Clear(b, t + 737, SCALING_INFO_SIZE);  // its half's time scaling, copied when drawn
        Scaling(b, t + 1009);
        Clear(b, t + 1296, 4);    // data area
        Clear(b, t + 1304, 2);    // reversed marks of the pixel arrays
        Clear(b, t + 1316, 16);   // pixel arrays of the three statistics
        Clear(b, t + 1370, 16);
        Clear(b, t + 1424, 16);
        Clear(b, t + 1468, 48);   // colour runs, annotations, values and points of the slots
        Clear(b, t + 1550, 20);   // limit lines, averaging block
        const uint8_t tf = static_cast<uint8_t>(b.size() > t ? b[t] : 0);
        if ((tf & 0xA0) == 0xA0 && U32(b, t + 1281)) {
          const size_t fit = at;
          at += LINE_FIT_STRUCT_SIZE;
          for (int i = 0; i < 3; ++i) {
            const size_t line = fit + 44 + FITTED_LINE_SIZE * i;
            const uint16_t n = U16(b, line + 271);
            if (b.size() > line + 1 && (static_cast<uint8_t>(b[line + 1]) & 0x80) && n &&
                U32(b, line + 273))
              at += n;
          }
        }
      }
      for (int a = 0; a < 10; ++a) {
        if (!U32(b, graph + 2484 + 4 * a)) continue;
        const size_t axis = at;
        at += AXIS_REC_SIZE;
        Scaling(b, axis + 30);
        Clear(b, axis + 306, 8);  // area
        MvText(b, axis + 343);
      }
    }
  }
  const int16_t slots = static_cast<int16_t>(U16(b, trend + 276));
  for (int s = 0; s < slots && s < 200; ++s) {
    if (U32(b, trend + 310 + 4 * s)) at += kQvField;
    if (U32(b, trend + 1110 + 4 * s)) {
      Clear(b, at + 259, kDbInfo - 259);
      at += kDbInfo;
    }
    if (U32(b, trend + 1910 + 4 * s)) {
      ClearBits(b, at + 1, 0x81);
      ClearBits(b, at + 2, 0x01);
      Clear(b, at + 102, 2);
      Clear(b, at + 112, 584 - 112);
      Clear(b, at + 584, 21);
      at += kReadInfo;
    }
  }
  return b;
}

}  // namespace trend_file_bytes
