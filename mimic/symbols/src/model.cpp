// PixelEdit's image model: blank images, pixels, flood fill, rotation and resizing.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mimic/symbols/pixeledit.h"
#include "suite/dvlcolorsel.h"
#include "toolkit/qvbitmap.h"
#include "toolkit/qvsymbol.h"

// Holds the picture being edited in Image_g and does the work on its pixels, from single cells and
// flood fills to changes of the whole image. Drawing and filling go through Pxe_GetPixelColor and
// Pxe_SetPixelColor, which hide the storage type from them. Rotating, inserting and deleting give
// back a separate image, which PixelEdit_TakeImage makes the current one after releasing the old
// buffers. The drawing colour, tool and zoom kept here are shared with the window code. Resizing
// sets the change flag itself, while the pixel functions leave that to their caller.
PhImage_t Image_g = {};
PgColor_t DrawColor_g = 0;
int DrawMode_g = PXE_TOOL_DRAW;
int PixelsPerCell_g = 1;
char SymbPath_g[1025] = "";
char SymGroup_g[49] = "";
char SymName_g[93] = "";
char LoadFile_g[1025] = "";
int ImageChanged_g = 0;

// Elements are copied as element_size raw bytes, so a stack suits plain data of one fixed size.
// The result is null for a size or capacity below 1 and when memory runs out.
Stack_t* StackCreate(int element_size, int capacity) {
  if (element_size <= 0 || capacity <= 0) return nullptr;
  auto* s = static_cast<Stack_t*>(std::calloc(1, sizeof(Stack_t)));
  if (!s) return nullptr;
  s->e_size = element_size;
  s->e_max = capacity;
  s->data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(element_size) * capacity));
  if (!s->data) {
    std::free(s);
    return nullptr;
  }
  return s;
}

// Returns the number of elements now held; an unchanged count means the stack could not grow and
// the element was not stored.
int StackPush(Stack_t* s, const void* element) {
  if (s->e_used == s->e_max) {
    // A full stack grows, so that a fill reaches every cell of its region.
    int bigger = s->e_max * 2;
    // The result goes into a local first: when realloc fails, the old block is still valid and
    // still owned by s->data.
    auto* data = static_cast<uint8_t*>(std::realloc(s->data, static_cast<size_t>(s->e_size) * bigger));
    if (!data) {
      std::printf("< push S->e_used=%d/%d\n", s->e_used, s->e_max);
      return s->e_used;
    }
    s->data = data;
    s->e_max = bigger;
  }
  std::memcpy(s->data + static_cast<size_t>(s->e_used) * s->e_size, element, s->e_size);
  return ++s->e_used;
}

// Returns how many elements remain. Taking the last one gives 0, just as an empty stack does, so a
// loop has to test StackIsEmpty and not this result.
int StackPop(Stack_t* s, void* element) {
  if (s->e_used == 0) {
    std::printf("< pop S->e_used=%d/%d\n", s->e_used, s->e_max);
    return 0;
  }
  --s->e_used;
  std::memcpy(element, s->data + static_cast<size_t>(s->e_used) * s->e_size, s->e_size);
  return s->e_used;
}

int StackIsEmpty(const Stack_t* s) { return s->e_used == 0; }

void StackDestroy(Stack_t* s) {
  if (!s) return;
  std::free(s->data);
  std::free(s);
}

// Flags the buffers that are present so that PhReleaseImage frees them, then zeroes the struct so
// that no pointer to freed memory stays behind. The struct must be zeroed or hold a real image
// beforehand, because its pointers are read first. The struct itself is not freed.
void Pxe_ClearImage(PhImage_t* image) {
  if (image->image) image->flags |= Ph_RELEASE_IMAGE;
  if (image->palette) image->flags |= Ph_RELEASE_PALETTE;
  if (image->mask_bm) image->flags |= Ph_RELEASE_TRANSPARENCY_MASK;
  if (image->ghost_bitmap) image->flags |= Ph_RELEASE_GHOST_BITMAP;
  PhReleaseImage(image);
  std::memset(image, 0, sizeof *image);
}

// The old content is released first, so the struct must already be valid or zeroed. An unlisted
// type becomes 24-bit direct colour. If the pixel buffer cannot be allocated, image->image stays
// null and Inside makes later pixel writes do nothing.
void Pxe_InitializeImage(PhImage_t* image, PhDim_t size, int format, int type) {
  Pxe_ClearImage(image);
  switch (type) {
    case Pg_IMAGE_PALETTE_BYTE: case Pg_IMAGE_PALETTE_NIBBLE: case Pg_IMAGE_GRADIENT_BYTE:
    case Pg_IMAGE_GRADIENT_NIBBLE: case Pg_IMAGE_DIRECT_8888: case Pg_IMAGE_DIRECT_888:
    case Pg_IMAGE_DIRECT_565: case Pg_IMAGE_DIRECT_555: case Pg_IMAGE_DIRECT_444:
      break;
    default:
      type = Pg_IMAGE_DIRECT_888;
  }
  image->type = type;
  image->size = size;
  image->bpl = PiImageBpl(type, size.w);
  image->format = static_cast<uint8_t>(format);
  image->transparent = Pg_TRANSPARENT;
  size_t bytes = static_cast<size_t>(image->bpl) * size.h;
  image->image = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
  if (image->image) {
    // All bits set is white in the direct types; in a palette type it is the highest index,
    // whatever colour the palette has there.
    std::memset(image->image, 0xFF, bytes);
    image->flags |= Ph_RELEASE_IMAGE;
  }
  if (type == Pg_IMAGE_PALETTE_BYTE || type == Pg_IMAGE_PALETTE_NIBBLE) {
    // Entry i of the image is record i of the palette file (entry i + 1 of its reader).
    if (const int* file = LoadPalFile(nullptr)) {
      int colors = type == Pg_IMAGE_PALETTE_BYTE ? 256 : 16;
      image->palette = static_cast<PgColor_t*>(std::calloc(colors, sizeof(PgColor_t)));
      if (image->palette) {
        // The byte type reads file[1] to file[256], the nibble type file[1] to file[16]. The mask
        // keeps just the red, green and blue bits.
        for (int i = 0; i < colors; ++i) image->palette[i] = static_cast<PgColor_t>(file[i + 1]) & 0xFFFFFF;
        image->colors = colors;
        image->flags |= Ph_RELEASE_PALETTE;
      }
    }
  }
  DrawMode_g = PXE_TOOL_DRAW;
}

// The caller owns the result. The flags record that its buffers are to be freed with it, also
// after PixelEdit_TakeImage has copied the struct.
PhImage_t* Pxe_LoadImage(const char* path) {
  if (!path || access(path, R_OK) != 0) return nullptr;
  PhImage_t* image = QvLoadImage(path, nullptr);
  if (!image) return nullptr;
  if (image->image) image->flags |= Ph_RELEASE_IMAGE;
  if (image->palette) image->flags |= Ph_RELEASE_PALETTE;
  if (image->mask_bm) image->flags |= Ph_RELEASE_TRANSPARENCY_MASK;
  if (image->ghost_bitmap) image->flags |= Ph_RELEASE_GHOST_BITMAP;
  return image;
}

int Pxe_SaveImage(const PhImage_t* image, const char* path) {
  return PxWriteImage(path, image, nullptr, image->format, image->type);
}

static bool Inside(const PhImage_t* image, PhPoint_t p) {
  return image->image && p.x >= 0 && p.y >= 0 && p.x < image->size.w && p.y < image->size.h;
}

PgColor_t Pxe_GetPixelColor(const PhImage_t* image, PhPoint_t p) {
  if (image->type == Pg_IMAGE_DIRECT_8888) {
    if (!Inside(image, p)) return Pg_TRANSPARENT;
    uint32_t word;
    // In an image 16 wide, cell (3, 2) starts at byte (2 * 16 + 3) * 4 = 140. Pxe_SetPixelColor
    // computes the same offset, and the two must stay in step.
    std::memcpy(&word, image->image + (static_cast<size_t>(p.y) * image->size.w + p.x) * 4, 4);
    return word;
  }
  return QvGetImageColor(image, p.x, p.y);
}

// Straight-line distance in RGB, ignoring the top byte. The casts to int matter, since unsigned
// differences would wrap. 0x030400 against 0 gives differences of 3, 4 and 0, so 5.
double PgxColorDistance(PgColor_t a, PgColor_t b) {
  double r = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  double g = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  double bl = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  return std::sqrt(r * r + g * g + bl * bl);
}

// Returns the index of the nearest entry; on a tie the lowest index wins because the test is
// strict. Without a palette the answer is 255.
int PgxColorMatchPalette(PgColor_t colour, const PgColor_t* palette, int colors) {
  if (!palette || colors <= 0) return 255;
  int best = 0;
  double best_d = PgxColorDistance(colour, palette[0]);
  for (int i = 1; i < colors; ++i) {
    double d = PgxColorDistance(colour, palette[i]);
    if (d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

void Pxe_SetPixelColor(PhImage_t* image, PhPoint_t p, PgColor_t colour) {
  if (!Inside(image, p)) return;
  uint8_t* row = image->image + static_cast<size_t>(p.y) * image->bpl;
  switch (image->type) {
    case Pg_IMAGE_DIRECT_8888: {
      uint32_t word = colour;
      std::memcpy(image->image + (static_cast<size_t>(p.y) * image->size.w + p.x) * 4, &word, 4);
      break;
    }
    case Pg_IMAGE_DIRECT_888:
      // Blue is stored first: 0x112233 becomes the bytes 33, 22, 11.
      row[3 * p.x] = colour & 0xFF;
      row[3 * p.x + 1] = (colour >> 8) & 0xFF;
      row[3 * p.x + 2] = (colour >> 16) & 0xFF;
      break;
    case Pg_IMAGE_PALETTE_BYTE:
      if (image->palette && image->colors > 0) {
        row[p.x] = static_cast<uint8_t>(PgxColorMatchPalette(colour, image->palette, image->colors));
      } else {
        PgColor_t system[256];
        // An image without its own palette is matched against the system's; if that cannot be
        // read, index 255 is stored.
        row[p.x] = PgGetPalette(system) == 0
                       ? static_cast<uint8_t>(PgxColorMatchPalette(colour, system, 256))
                       : 255;
      }
      break;
    default:
      break;
  }
}

PgColor_t Pxe_GetDrawColor() { return DrawColor_g; }
void Pxe_SetDrawColor(PgColor_t colour) { DrawColor_g = colour; }
void Pxe_DrawPixel(PhImage_t* image, PhPoint_t p) { Pxe_SetPixelColor(image, p, DrawColor_g); }
void Pxe_ErasePixel(PhImage_t* image, PhPoint_t p) { Pxe_SetPixelColor(image, p, 0xFFFFFFFF); }

// Recolours the region joined to start through its four sides and reports its bounding box in
// area. On failure it returns -1 with an empty area.
int Pxe_FillColor(PhImage_t* image, PhPoint_t start, PgColor_t colour, PhArea_t* area) {
  *area = PhArea_t{};
  if (!Inside(image, start)) return -1;
  int w = image->size.w, h = image->size.h;
  // One bit per cell, with rows rounded up to whole bytes: a width of 16 takes 3 bytes, a width of
  // 10 takes 2.
  int row_bytes = w / 8 + 1;
  Stack_t* stack = StackCreate(4, (w / 2 + 1) * h);
  auto* seen = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(row_bytes) * h, 1));
  if (!stack || !seen) {
    StackDestroy(stack);
    std::free(seen);
    return -1;
  }
  auto mark = [&](int x, int y) { seen[y * row_bytes + x / 8] |= 1 << (x % 8); };
  auto marked = [&](int x, int y) { return seen[y * row_bytes + x / 8] & (1 << (x % 8)); };
  // Read before anything is recoloured, as the start cell itself is overwritten in the first
  // round.
  PgColor_t target = Pxe_GetPixelColor(image, start);
  int left = start.x, top = start.y, right = start.x, bottom = start.y;
  PhPoint_t cell = start;
  StackPush(stack, &cell);
  mark(cell.x, cell.y);
  while (!StackIsEmpty(stack)) {
    StackPop(stack, &cell);
    const PhPoint_t around[4] = {{cell.x, static_cast<short>(cell.y - 1)},
                                 {cell.x, static_cast<short>(cell.y + 1)},
                                 {static_cast<short>(cell.x - 1), cell.y},
                                 {static_cast<short>(cell.x + 1), cell.y}};
    for (const PhPoint_t& n : around) {
      if (n.x < 0 || n.y < 0 || n.x >= w || n.y >= h || marked(n.x, n.y)) continue;
      if (Pxe_GetPixelColor(image, n) != target) continue;
      StackPush(stack, &n);
      // Marking at push time keeps a cell from being stacked twice by different neighbours. It
      // also lets the loop end when the new colour equals the old one, where the colour test alone
      // would keep finding the same cells.
      mark(n.x, n.y);
    }
    if (cell.x < left) left = cell.x;
    if (cell.x > right) right = cell.x;
    if (cell.y < top) top = cell.y;
    if (cell.y > bottom) bottom = cell.y;
    Pxe_SetPixelColor(image, cell, colour);
  }
  StackDestroy(stack);
  std::free(seen);
  area->pos = {static_cast<short>(left), static_cast<short>(top)};
  // Both edges are inside the region, hence the + 1: columns 2 to 5 give a width of 4.
  area->size = {static_cast<unsigned short>(right - left + 1), static_cast<unsigned short>(bottom - top + 1)};
  return 0;
}

PhImage_t* Pxe_RotateImage(const PhImage_t* image, int kind) {
  return QvRotateImage(image, kind, image->transparent);
}
PhImage_t* Pxe_InsertRows(const PhImage_t* image, int count, int row) {
  return QvImageInsertRows(image, count, row);
}
PhImage_t* Pxe_DeleteRows(const PhImage_t* image, int count, int end_row) {
  return QvImageDeleteRows(image, count, end_row);
}
PhImage_t* Pxe_InsertCols(const PhImage_t* image, int count, int col) {
  return QvImageInsertCols(image, count, col);
}
PhImage_t* Pxe_DeleteCols(const PhImage_t* image, int count, int end_col) {
  return QvImageDeleteCols(image, count, end_col);
}

// Takes over the buffers by copying the struct, then frees just the shell, so the argument must be
// a separate heap image and is gone afterwards. Null leaves the current image as it was, which
// lets callers pass a failed result straight in.
void PixelEdit_TakeImage(PhImage_t* image) {
  if (!image) return;
  Pxe_ClearImage(&Image_g);
  Image_g = *image;
  std::free(image);
}

// Changes the right and bottom edges, keeping the top left corner in place. Sizes outside the
// limits return -1 with nothing touched; 0 does not promise a change, so callers compare the
// sizes.
int PixelEdit_Resize(int width, int height) {
  if (width < 1 || width > PXE_MAX_WIDTH || height < 1 || height > PXE_MAX_HEIGHT) return -1;
  int old_w = Image_g.size.w, old_h = Image_g.size.h;
  auto whiten = [](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        Pxe_SetPixelColor(&Image_g, {static_cast<short>(x), static_cast<short>(y)}, 0xFFFFFFFF);
  };
  if (width < old_w) {
    PixelEdit_TakeImage(Pxe_DeleteCols(&Image_g, old_w - width, old_w));
  } else if (width > old_w) {
    PhImage_t* grown = Pxe_InsertCols(&Image_g, width - old_w, old_w);
    if (grown) {
      PixelEdit_TakeImage(grown);
      // Columns are done before rows, so this covers the old height and the rows below cover the
      // new width. Going from 16x16 to 20x18 whitens columns 16 to 19 of rows 0 to 15, then rows
      // 16 and 17 across 20 columns.
      whiten(old_w, 0, width, Image_g.size.h);
    }
  }
  if (height < old_h) {
    PixelEdit_TakeImage(Pxe_DeleteRows(&Image_g, old_h - height, old_h));
  } else if (height > old_h) {
    PhImage_t* grown = Pxe_InsertRows(&Image_g, height - old_h, old_h);
    if (grown) {
      PixelEdit_TakeImage(grown);
      whiten(0, old_h, Image_g.size.w, height);
    }
  }
  if (Image_g.size.w != old_w || Image_g.size.h != old_h) ImageChanged_g = 1;
  return 0;
}
