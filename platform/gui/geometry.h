// Plain geometry and colour types shared by every part of the GUI layer.
#pragma once

#include <cstdint>

// Colours are 32-bit words 0x00RRGGBB; all ones means "no colour" (transparent).
typedef uint32_t PgColor_t;

struct PhPoint_t {
  short x;
  short y;
};

struct PhDim_t {
  unsigned short w;
  unsigned short h;
};

// Corners are inclusive: a 1x1 rectangle has ul == lr.
struct PhRect_t {
  PhPoint_t ul;
  PhPoint_t lr;
};

struct PhArea_t {
  PhPoint_t pos;
  PhDim_t size;
};
