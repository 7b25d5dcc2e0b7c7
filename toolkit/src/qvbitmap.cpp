// Multi-plane bitmaps, image rotations, rows and columns, scaling and the tinting colours.
#include "toolkit/qvbitmap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gui/draw.h"
#include "toolkit/qvmsg.h"

// Converts PhImage_t pictures to stacks of one-bit planes with one colour per plane and back, and
// rotates, edits, scales and draws them. The public functions check their arguments, then lean on
// shared helpers: one point mapping serves the rotations, one copier with a row callback serves
// row insertion and deletion, and column work is row work between two quarter turns. Planes are
// packed with the leftmost pixel in the highest bit. The setting below chooses shared memory for
// pixel data; it must have the same value when a block is allocated and when QvImageMemoryFree
// releases it.
int QvUseShmemForImage = 0;

namespace {

// Doubles as "none given" for key, tint and fill arguments, so those tests compare with this
// value, not with 0.
constexpr PgColor_t kNoColour = Pg_TRANSPARENT;

// Bytes per pixel of the handled types, 0 for the others.
int PixelBytes(int type) {
  // The 0 is a refusal signal: callers that take an image's own type give up on it before doing
  // any pixel arithmetic.
  switch (type) {
    case Pg_IMAGE_PALETTE_BYTE: return 1;
    case Pg_IMAGE_DIRECT_888: return 3;
    case Pg_IMAGE_DIRECT_8888: return 4;
    default: return 0;
  }
}

// Rounds up to whole bytes: 8 pixels take 1 byte, 9 take 2.
int PlaneRowBytes(int width) { return std::max(1, (width + 7) / 8); }

// x = 10 reads byte 1 with mask 0x80 >> 2 = 0x20. There is no range check, so callers must keep x
// and y inside the plane.
bool BitAt(const uint8_t* plane, int bpl, int x, int y) {
  return plane[static_cast<size_t>(y) * bpl + (x >> 3)] & (0x80 >> (x & 7));
}
// Only ever turns bits on, so the target plane must be zeroed before the first call.
void SetBit(uint8_t* plane, int bpl, int x, int y) {
  plane[static_cast<size_t>(y) * bpl + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

// The colour a pixel stands for in a bitmap: the palette entry, the 888 pixel's colour or
// the 8888 word itself.
PgColor_t PixelColour(const PhImage_t* image, int bytes, int x, int y) {
  const uint8_t* p = image->image + static_cast<size_t>(y) * image->bpl + static_cast<size_t>(x) * bytes;
  switch (bytes) {
    case 1: return PiGetPixelRGB(image, x, y);
    // The three bytes lie in memory as blue, green, red; QvBitmap2Image writes them in the same
    // order.
    case 3: return PgRGB(p[2], p[1], p[0]);
    default: {
      uint32_t w;
      // Copied instead of read through a cast pointer, so the row start needs no particular
      // alignment.
      memcpy(&w, p, 4);
      return w;
    }
  }
}

// Where a rotation takes pixel (x, y) of a w x h picture; other codes leave it.
void RotatedPoint(int code, int x, int y, int w, int h, int* nx, int* ny) {
  // w and h are the sides before the turn. With w = 3 and h = 2, a 90 turn takes (0, 0) to (1, 0)
  // and (2, 1) to (0, 2), which is clockwise. A 270 turn of the result, given the swapped sides,
  // leads back to the start.
  switch (code) {
    case QV_ROTATE_90: *nx = h - 1 - y; *ny = x; return;
    case QV_ROTATE_180: *nx = w - 1 - x; *ny = h - 1 - y; return;
    case QV_ROTATE_270: *nx = y; *ny = w - 1 - x; return;
    case QV_FLIP_VERTICAL: *nx = x; *ny = h - 1 - y; return;
    case QV_FLIP_HORIZONTAL: *nx = w - 1 - x; *ny = y; return;
    default: *nx = x; *ny = y; return;
  }
}

bool SwapsSides(int code) { return code == QV_ROTATE_90 || code == QV_ROTATE_270; }

// Rotates a plane of src_bpl bytes per row into dst of dst_bpl bytes per row.
void RotatePlane(const uint8_t* src, int src_bpl, uint8_t* dst, int dst_bpl, int w, int h,
                 int code) {
  int nh = SwapsSides(code) ? w : h;
  // The loop copies set bits only, so old contents of dst would otherwise show through; the
  // padding bits at the row ends become zero as well.
  memset(dst, 0, static_cast<size_t>(nh) * dst_bpl);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (BitAt(src, src_bpl, x, y)) {
        int nx, ny;
        RotatedPoint(code, x, y, w, h, &nx, &ny);
        SetBit(dst, dst_bpl, nx, ny);
      }
}

// A plane of height + count rows of bpl bytes with count zero rows before row.
uint8_t* PlaneInsertRows(const uint8_t* plane, int bpl, int height, int count, int row) {
  // Handles whole rows of bytes, so it serves pixel data as well as one-bit planes. With height 4,
  // count 2 and row 1, old row 0 stays, rows 1 and 2 are zero and old rows 1 to 3 become 3 to 5. A
  // row equal to height appends.
  auto* out = static_cast<uint8_t*>(calloc(static_cast<size_t>(height + count) * bpl, 1));
  if (out == nullptr) return nullptr;
  size_t before = static_cast<size_t>(row) * bpl;
  memcpy(out, plane, before);
  memcpy(out + before + static_cast<size_t>(count) * bpl, plane + before,
         static_cast<size_t>(height - row) * bpl);
  return out;
}

// A plane of height - count rows without the count rows before end_row.
uint8_t* PlaneDeleteRows(const uint8_t* plane, int bpl, int height, int count, int end_row) {
  // end_row itself is kept: with height 5, count 2 and end_row 4, rows 2 and 3 go and old row 4
  // becomes row 2. Callers refuse to delete every row, so the size here is above zero.
  auto* out = static_cast<uint8_t*>(malloc(static_cast<size_t>(height - count) * bpl));
  if (out == nullptr) return nullptr;
  size_t kept = static_cast<size_t>(end_row - count) * bpl;
  memcpy(out, plane, kept);
  memcpy(out + kept, plane + static_cast<size_t>(end_row) * bpl,
         static_cast<size_t>(height - end_row) * bpl);
  return out;
}

void RenewTags(PhImage_t* image, const PhImage_t* source) {
  // A tag of 0 in the source stays 0; otherwise the checksum is taken over the new data, so this
  // has to run after the pixels and palette are in place.
  image->image_tag =
      source->image_tag ? PxCRC(image->image, static_cast<size_t>(image->bpl) * image->size.h) : 0;
  image->palette_tag =
      source->palette_tag && image->palette
          ? PxCRC(image->palette, static_cast<size_t>(std::max(image->colors, 0)) * sizeof(PgColor_t))
          : 0;
}

// How a rotation treats the transparency mask: made again for the key colour, or its bits
// turned with the pixels (row and column work keeps inserted pixels clear).
enum class MaskRotation { kRemake, kTurn };

// Builds a separate image and leaves the source alone. Unsuitable input gives NULL, while running
// out of memory goes to Qvmemfail.
PhImage_t* Rotate(const PhImage_t* image, int code, PgColor_t trans_colour, MaskRotation mask) {
  if (image == nullptr || image->image == nullptr) return nullptr;
  int bytes = PixelBytes(image->type);
  int w = image->size.w, h = image->size.h;
  // The upper limit keeps both sides within the short arguments of PhCreateImage, whichever way
  // round they end up.
  if (bytes == 0 || w == 0 || h == 0 || w > 32767 || h > 32767) return nullptr;
  if (code < QV_ROTATE_NONE || code > QV_FLIP_HORIZONTAL) return nullptr;
  // Returns before any mask work, so trans_colour and mask have no effect on an unrotated copy.
  if (code == QV_ROTATE_NONE) {
    PhImage_t* copy = PiDuplicateImage(image, 0);
    if (copy == nullptr) Qvmemfail("QvRotateImage()");
    return copy;
  }
  // A quarter turn of a 40 x 30 picture needs a 30 x 40 one.
  int nw = SwapsSides(code) ? h : w, nh = SwapsSides(code) ? w : h;
  PhImage_t* out = PhCreateImage(nullptr, static_cast<short>(nw), static_cast<short>(nh), image->type,
                                 image->palette, image->colors, QvUseShmemForImage);
  // The lines below use the new image without a further test, so they rely on Qvmemfail not
  // returning.
  if (out == nullptr) Qvmemfail("QvRotateImage()");
  // PhCreateImage is given neither of these two values, so they are carried over by hand.
  out->format = image->format;
  out->transparent = image->transparent;
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = image->image + static_cast<size_t>(y) * image->bpl;
    for (int x = 0; x < w; ++x) {
      int nx, ny;
      RotatedPoint(code, x, y, w, h, &nx, &ny);
      // Moves a pixel as plain bytes, whatever its type. Source and target offsets use their own
      // bytes per row, which may differ even when the width does not.
      memcpy(out->image + static_cast<size_t>(ny) * out->bpl + static_cast<size_t>(nx) * bytes,
             src + static_cast<size_t>(x) * bytes, bytes);
    }
  }
  // Gives the turned plane the tightest row length and reports it through new_bpl, since the old
  // row length no longer fits once the sides swap.
  auto turned_plane = [&](const uint8_t* plane, int bpl, int* new_bpl) {
    *new_bpl = (nw + 7) / 8;
    // Uncleared memory is enough, as RotatePlane zeroes the plane first.
    auto* p = static_cast<uint8_t*>(malloc(static_cast<size_t>(*new_bpl) * nh));
    if (p == nullptr) Qvmemfail("QvRotateImage()");
    RotatePlane(plane, bpl, p, *new_bpl, w, h, code);
    return p;
  };
  if (image->ghost_bitmap != nullptr) {
    out->ghost_bitmap = turned_plane(image->ghost_bitmap, image->ghost_bpl, &out->ghost_bpl);
    // The plane was allocated here, so the flag hands it to the new image for release.
    out->flags |= Ph_RELEASE_GHOST_BITMAP;
  }
  if (image->mask_bm != nullptr) {
    // Without a key colour the mask is the image's own (an alpha channel's, a drawn one): it
    // turns with the pixels, as a mask made for no colour would draw every pixel.
    if (mask == MaskRotation::kTurn || trans_colour == kNoColour) {
      out->mask_bm = turned_plane(image->mask_bm, image->mask_bpl, &out->mask_bpl);
      out->flags |= Ph_RELEASE_TRANSPARENCY_MASK;
    } else if (QvMakeImageTransMask(out, trans_colour) == nullptr) {
      Qvmemfail("QvRotateImage()");
    }
  }
  // Last, because the checksums cover the finished pixels.
  RenewTags(out, image);
  return out;
}

// A copy of the image with new_height rows; make_rows fills pixel data, ghost plane and
// mask from the old ones (each given with its bytes per row) and returns NULL on failure.
template <typename RowOp>
PhImage_t* WithRows(const PhImage_t* image, int new_height, RowOp make_rows) {
  auto* out = static_cast<PhImage_t*>(calloc(1, sizeof(PhImage_t)));
  if (out == nullptr) return nullptr;
  *out = *image;
  // The record copy still points at the source's buffers. They are cleared before anything can
  // fail, or the cleanup below would release memory that belongs to the source.
  out->image = nullptr;
  out->palette = nullptr;
  out->ghost_bitmap = nullptr;
  out->mask_bm = nullptr;
  // Each buffer of the copy is its own, whatever the source owned, so the source's flags are
  // replaced.
  out->flags = Ph_RELEASE_IMAGE_ALL;
  out->size.h = static_cast<unsigned short>(new_height);
  // ok carries the first failure through the steps that follow, so later allocations are skipped
  // and one cleanup at the end serves them all.
  bool ok = (out->image = make_rows(image->image, image->bpl)) != nullptr;
  if (ok && image->palette && image->colors > 0) {
    size_t n = static_cast<size_t>(image->colors) * sizeof(PgColor_t);
    out->palette = static_cast<PgColor_t*>(malloc(n));
    ok = out->palette != nullptr;
    if (ok) memcpy(out->palette, image->palette, n);
  }
  // The row callback runs again with this plane's own row length, so the same rows change in
  // pixels, ghost plane and mask.
  if (ok && image->ghost_bitmap)
    ok = (out->ghost_bitmap = make_rows(image->ghost_bitmap, image->ghost_bpl)) != nullptr;
  if (ok && image->mask_bm)
    ok = (out->mask_bm = make_rows(image->mask_bm, image->mask_bpl)) != nullptr;
  if (!ok) {
    QvFreeImage(&out, 1);
    return nullptr;
  }
  RenewTags(out, image);
  return out;
}

// Column work: the image turned clockwise, rows done, turned back.
template <typename RowFn>
PhImage_t* ThroughRows(const PhImage_t* image, RowFn rows) {
  // A clockwise turn takes column x to row x, so column numbers can be used as row numbers
  // unchanged: pixel (5, y) lands in row 5.
  PhImage_t* turned = Rotate(image, QV_ROTATE_90, kNoColour, MaskRotation::kTurn);
  if (turned == nullptr) return nullptr;
  PhImage_t* done = rows(turned);
  // Released before the test, so the intermediate picture does not leak when the row work fails.
  QvFreeImage(&turned, 1);
  if (done == nullptr) return nullptr;
  // Undoes the first turn exactly; the mask bits are turned both ways rather than made again,
  // which keeps a mask that matches no colour.
  PhImage_t* back = Rotate(done, QV_ROTATE_270, kNoColour, MaskRotation::kTurn);
  QvFreeImage(&done, 1);
  return back;
}

// The common gate before sizes are divided by or pixels addressed: it refuses a missing record,
// missing pixels and zero sides.
bool Usable(const PhImage_t* image) {
  return image != nullptr && image->image != nullptr && image->size.w > 0 && image->size.h > 0;
}

// Draws the planes of a bitmap, the key plane left out with skip_key; choose(plane, is_key,
// first_drawn) gives each plane's colour.
template <typename ChooseColour>
int DrawPlanes(const QvBitmap* bitmap, const PhPoint_t* pos, int centred, const PhDim_t* size,
               PgColor_t key_colour, PgColor_t key_fill, int skip_key, int use_v,
               ChooseColour choose) {
  // Nothing to draw counts as success with 0, whereas missing arrays or planes too short for size
  // give -1. Both return before any drawing state has changed.
  if (bitmap == nullptr || pos == nullptr || size == nullptr || size->w == 0 || size->h == 0 ||
      bitmap->count <= 0)
    return 0;
  int bpl = (size->w + 7) / 8;
  if (bitmap->planes == nullptr || bitmap->colours == nullptr ||
      bitmap->plane_size < bpl * size->h)
    return -1;
  // Set only to learn the old text colour for restoring it later; the loop chooses the real colour
  // for each plane.
  PgColor_t old_text = PgSetTextColor(bitmap->colours[0]);
  PhPoint_t at = *pos;
  // pos is then the middle of the picture: a width of 15 at x = 100 starts at 100 - 7 = 93.
  if (centred) {
    at.x = static_cast<short>(at.x - size->w / 2);
    at.y = static_cast<short>(at.y - size->h / 2);
  }
  // The pixels of no plane are filled once, with the first plane drawn: each later plane
  // with a background would wipe out the planes before it.
  bool back_fill = !skip_key && key_colour == kNoColour && key_fill != kNoColour;
  // The fill colour is touched only when the background is filled; the 0 is never put back.
  PgColor_t old_fill = back_fill ? PgSetFillColor(key_fill) : 0;
  int key_plane = -1;
  // Takes the first plane with the key colour. Without one key_plane stays -1, and no plane is
  // treated as the key.
  for (int i = 0; i < bitmap->count && key_plane < 0; ++i)
    if (bitmap->colours[i] == key_colour) key_plane = i;
  PhDrawContext_t* dc = PhDCGetCurrent();
  int result = 0;
  bool first = true;
  for (int i = 0; i < bitmap->count; ++i) {
    bool is_key = i == key_plane;
    // Leaves first untouched, so that the next plane, the first one really drawn, gets the first
    // plane's treatment.
    if (is_key && skip_key) continue;
    PgSetTextColor(choose(i, is_key, first));
    unsigned flags = 0;
    if (back_fill && first) flags = Pg_BACK_FILL;
    first = false;
    result = use_v ? PgDrawBitmapCxv(dc, bitmap->planes[i], flags, &at, size, bpl, 0)
                   : PgDrawBitmapCx(dc, bitmap->planes[i], flags, &at, size, bpl, 0);
    // Stops drawing but falls through to the lines below, which restore the colours after a
    // failure too.
    if (result < 0) break;
  }
  PgSetTextColor(old_text);
  if (back_fill) PgSetFillColor(old_fill);
  return result;
}

}  // namespace

// ---- small image operations ----

void* QvImageMemoryAllocate(size_t size, int kind) {
  // Only kind 1 can come from shared memory; other kinds use the heap whatever the setting.
  if (kind == 1 && QvUseShmemForImage) return PgShmemCreate(static_cast<unsigned>(size), nullptr);
  // A size of 0 still asks for one byte, so NULL means failure and not an empty request.
  return calloc(size ? size : 1, 1);
}

void QvImageMemoryFree(void* memory, int kind) {
  if (memory == nullptr) return;
  // The block does not record where it came from, so kind must be the one it was allocated with.
  if (kind == 1 && QvUseShmemForImage)
    PgShmemDestroy(memory);
  else
    free(memory);
}

// Returns the bytes of the pixel data with row padding: 10 rows of 12 bytes give 120. On a missing
// image or unhandled type it returns 0 and leaves bits and bytes unwritten; either pointer may be
// NULL.
int QvGetImageSizes(const PhImage_t* image, int* bits, int* bytes) {
  if (image == nullptr) return 0;
  int b = PixelBytes(image->type);
  if (b == 0) return 0;
  if (bits) *bits = b == 3 ? 24 : b * 8;
  if (bytes) *bytes = b;
  return image->bpl * image->size.h;
}

// Positions outside the picture answer with the transparent colour instead of reading past the
// pixels.
PgColor_t QvGetImageColor(const PhImage_t* image, int x, int y) {
  if (!Usable(image) || x < 0 || y < 0 || x >= image->size.w || y >= image->size.h)
    return kNoColour;
  return PiGetPixelRGB(image, x, y);
}

uint8_t* QvMakeImageTransMask(PhImage_t* image, PgColor_t colour) {
  if (image == nullptr) return nullptr;
  // The old mask is freed only if the image owns it; a borrowed one is merely forgotten. The
  // fields are cleared next, so a failed allocation leaves no stale pointer.
  if ((image->flags & Ph_RELEASE_TRANSPARENCY_MASK) && image->mask_bm) free(image->mask_bm);
  image->mask_bm = nullptr;
  image->mask_bpl = 0;
  if (colour == kNoColour) {
    // No key colour: every pixel is drawn.
    if (!Usable(image)) return nullptr;
    int bpl = (image->size.w + 7) / 8;
    auto* mask = static_cast<uint8_t*>(malloc(static_cast<size_t>(bpl) * image->size.h));
    if (mask == nullptr) return nullptr;
    // A set bit means the pixel is drawn. The padding bits are set too.
    memset(mask, 0xFF, static_cast<size_t>(bpl) * image->size.h);
    image->mask_bm = mask;
    image->mask_bpl = bpl;
    image->flags |= Ph_RELEASE_TRANSPARENCY_MASK;
    return mask;
  }
  // Any result but 0 is a failure. The mask returned below belongs to the image, so callers must
  // not free it.
  if (PhMakeTransBitmap(image, colour) != 0) return nullptr;
  return image->mask_bm;
}

// Releases the image's buffers, then either frees the record and clears the caller's pointer, or
// keeps the record. Ask for free_record only when the record itself came from the heap.
void QvFreeImage(PhImage_t** image, int free_record) {
  if (image == nullptr || *image == nullptr) return;
  PhReleaseImage(*image);
  if (free_record) {
    free(*image);
    *image = nullptr;
  } else {
    // Zeroing drops the released pointers and their flags, so the record can be reused.
    memset(*image, 0, sizeof(PhImage_t));
  }
}

// ---- colours ----

PgColor_t QvGreyScale(PgColor_t colour) {
  // Transparent is a marker and not a mixture of channels, so it passes through unchanged.
  if (colour == kNoColour) return kNoColour;
  // Uses the brightest channel, not an average: (200, 100, 50) becomes grey 200.
  return PgGrey(std::max({PgRedValue(colour), PgGreenValue(colour), PgBlueValue(colour)}));
}

PgColor_t QvColorise(PgColor_t colour, PgColor_t tint) {
  if (colour == kNoColour) return kNoColour;
  // Scales the tint by the channel and cuts off the fraction: 128 with tint 200 gives 100.39, so
  // 100. White therefore yields the tint itself and black stays black.
  auto channel = [](unsigned c, unsigned t) {
    return static_cast<unsigned>((c / 255.0) * t);
  };
  return PgRGB(channel(PgRedValue(colour), PgRedValue(tint)),
               channel(PgGreenValue(colour), PgGreenValue(tint)),
               channel(PgBlueValue(colour), PgBlueValue(tint)));
}

PgColor_t QvConvertColor(const PgColor_t* colour, PgColor_t* result, PgColor_t tint) {
  PgColor_t out = kNoColour;
  if (colour != nullptr && *colour != kNoColour) {
    // Only the hue of this tinted colour is used. Saturation and value come from the given colour,
    // so a grey, with saturation 0, stays grey.
    PgHSV_t tinted = PgRGB2HSV(QvColorise(QvGreyScale(*colour), tint));
    PgHSV_t given = PgRGB2HSV(*colour);
    out = PgHSV2RGB(PgHSV_t{tinted.h, given.s, given.v});
  }
  // Written for a missing or transparent colour as well, so result then holds the transparent
  // colour.
  if (result) *result = out;
  return out;
}

// ---- bitmaps ----

QvBitmap* QvImage2Bitmap(const PhImage_t* image, const PhDim_t* size, PgColor_t key_colour,
                         int keep_key) {
  // Works in two passes over the top left size rectangle: the first collects the colours, the
  // second sets each pixel's bit in the plane of its colour. size may be smaller than the image
  // but not larger.
  if (!Usable(image) || size == nullptr) return nullptr;
  int w = size->w, h = size->h;
  int bytes = PixelBytes(image->type);
  if (bytes == 0 || w == 0 || h == 0 || w > image->size.w || h > image->size.h) return nullptr;
  int bpl = PlaneRowBytes(w);
  // Tested on the int product, before it is narrowed to the int16_t plane_size.
  if (bpl * h > QV_BITMAP_MAX_PLANE_SIZE) return nullptr;

  // The colours in the order they first occur; the 49th ends the search.
  PgColor_t colours[QV_BITMAP_MAX_PLANES + 1];
  int count = 0;
  bool palette = bytes == 1;
  for (int y = 0; y < h && count <= QV_BITMAP_MAX_PLANES; ++y)
    for (int x = 0; x < w && count <= QV_BITMAP_MAX_PLANES; ++x) {
      PgColor_t c = PixelColour(image, bytes, x, y);
      if (c == key_colour && !keep_key) {
        // A palette picture of nothing but key colour still gets the key colour's plane.
        bool last = x == w - 1 && y == h - 1;
        // In a 2 x 2 palette picture of key colour only, the first three pixels are skipped and
        // (1, 1) adds the key colour. The direct types skip all four and end with count 0, hence
        // NULL.
        if (!(palette && last && count == 0)) continue;
      }
      // The position in this list is also the plane's number, so the second pass can use it as an
      // index.
      if (std::find(colours, colours + count, c) == colours + count) colours[count++] = c;
    }
  if (count == 0 || count > QV_BITMAP_MAX_PLANES) return nullptr;

  auto* bitmap = static_cast<QvBitmap*>(calloc(1, sizeof(QvBitmap)));
  if (bitmap == nullptr) Qvmemfail("QvImage2Bitmap()");
  bitmap->count = static_cast<int16_t>(count);
  bitmap->plane_size = static_cast<int16_t>(bpl * h);
  bitmap->colours = static_cast<PgColor_t*>(malloc(count * sizeof(PgColor_t)));
  bitmap->planes = static_cast<uint8_t**>(calloc(count, sizeof(uint8_t*)));
  if (bitmap->colours == nullptr || bitmap->planes == nullptr) Qvmemfail("QvImage2Bitmap()");
  memcpy(bitmap->colours, colours, count * sizeof(PgColor_t));
  // The planes start zeroed because SetBit only adds bits.
  for (int i = 0; i < count; ++i)
    if ((bitmap->planes[i] = static_cast<uint8_t*>(calloc(bitmap->plane_size, 1))) == nullptr)
      Qvmemfail("QvImage2Bitmap()");
  // Remembers the plane of the previous pixel, so a run of one colour needs no search.
  int plane = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      PgColor_t c = PixelColour(image, bytes, x, y);
      // Dropped key pixels are set in no plane, so a plane made for a picture of key colour only
      // stays blank.
      if (c == key_colour && !keep_key) continue;
      if (bitmap->colours[plane] != c) {
        plane = static_cast<int>(std::find(colours, colours + count, c) - colours);
        // An index equal to count lies past the arrays, so it is reset before the next pixel
        // compares with it.
        if (plane == count) {
          plane = 0;
          continue;
        }
      }
      SetBit(bitmap->planes[plane], bpl, x, y);
    }
  return bitmap;
}

PhImage_t* QvBitmap2Image(const QvBitmap* bitmap, const PhDim_t* size, int type,
                          PgColor_t key_colour, int make_mask) {
  // Fills the picture with the key colour, then paints the planes over it in order. Pixels set in
  // no plane keep the key colour, and a pixel set in two planes gets the later one's colour.
  if (bitmap == nullptr || size == nullptr || bitmap->count < 1 ||
      bitmap->count > QV_BITMAP_MAX_PLANES || bitmap->colours == nullptr ||
      bitmap->planes == nullptr)
    return nullptr;
  int w = size->w, h = size->h;
  if (w == 0 || h == 0 || w > 32767 || h > 32767) return nullptr;
  int bpl = PlaneRowBytes(w);
  if (bitmap->plane_size < bpl * h) return nullptr;
  // Any other type falls back to 888 instead of being refused.
  if (type != Pg_IMAGE_PALETTE_BYTE && type != Pg_IMAGE_DIRECT_888 && type != Pg_IMAGE_DIRECT_8888)
    type = Pg_IMAGE_DIRECT_888;
  int bytes = PixelBytes(type);

  PgColor_t palette[256] = {};
  // Palette pictures use the current palette, not the bitmap's colours. A failure is only
  // reported, and the conversion goes on.
  if (type == Pg_IMAGE_PALETTE_BYTE && PgGetPalette(palette) != 0)
    printf("PgGetPalette() returned error\n");
  PhImage_t* image = PhCreateImage(nullptr, static_cast<short>(w), static_cast<short>(h), type,
                                   type == Pg_IMAGE_PALETTE_BYTE ? palette : nullptr, 256,
                                   QvUseShmemForImage);
  if (image == nullptr) Qvmemfail("QvBitmap2Image()");

  // The pixel value of each plane and of the key colour, as bytes of a pixel.
  auto value_of = [&](PgColor_t colour, uint8_t* out) {
    if (type == Pg_IMAGE_PALETTE_BYTE) {
      PgColor_t matched = 0;
      // The bitmap's colour need not be in the palette, so the match is looked up and its index
      // becomes the pixel. If it is not found, index 0 is used.
      PgColorMatch(1, &colour, &matched);
      int index = static_cast<int>(std::find(palette, palette + 256, matched) - palette);
      out[0] = static_cast<uint8_t>(index == 256 ? 0 : index);
    } else if (type == Pg_IMAGE_DIRECT_888) {
      out[0] = static_cast<uint8_t>(PgBlueValue(colour));
      out[1] = static_cast<uint8_t>(PgGreenValue(colour));
      out[2] = static_cast<uint8_t>(PgRedValue(colour));
    } else {
      uint32_t word = colour;
      memcpy(out, &word, 4);
    }
  };
  // Four bytes hold the widest pixel; the copies below take only as many as the type needs.
  uint8_t key_value[4];
  value_of(key_colour, key_value);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      memcpy(image->image + static_cast<size_t>(y) * image->bpl + static_cast<size_t>(x) * bytes,
             key_value, bytes);

  if (make_mask) {
    // Mask rows are padded to a multiple of four bytes, unlike the planes: a width of 33 needs 5
    // bytes and gets 8. Hence SetBit below uses mask_bpl, while BitAt uses bpl.
    image->mask_bpl = std::max(4, (bpl + 3) / 4 * 4);
    image->mask_bm = static_cast<uint8_t*>(calloc(static_cast<size_t>(image->mask_bpl) * h, 1));
    if (image->mask_bm == nullptr) Qvmemfail("QvBitmap2Image()");
    image->flags |= Ph_RELEASE_TRANSPARENCY_MASK;
    image->transparent = key_colour;
  }
  for (int i = 0; i < bitmap->count; ++i) {
    const uint8_t* plane = bitmap->planes[i];
    // A missing plane counts as blank.
    if (plane == nullptr) continue;
    uint8_t value[4];
    value_of(bitmap->colours[i], value);
    // The key colour's plane adds no mask bits, so its pixels are left out when the image is drawn
    // through the mask.
    bool masked = image->mask_bm != nullptr && bitmap->colours[i] != key_colour;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (!BitAt(plane, bpl, x, y)) continue;
        memcpy(image->image + static_cast<size_t>(y) * image->bpl + static_cast<size_t>(x) * bytes,
               value, bytes);
        if (masked) SetBit(image->mask_bm, image->mask_bpl, x, y);
      }
  }
  image->image_tag = PxCRC(image->image, static_cast<size_t>(image->bpl) * h);
  return image;
}

void QvFreeBitmap(QvBitmap** bitmap, int free_record) {
  if (bitmap == nullptr || *bitmap == nullptr) return;
  QvBitmap* b = *bitmap;
  // The planes go before the array that holds their pointers.
  if (b->planes)
    for (int i = 0; i < b->count; ++i) free(b->planes[i]);
  free(b->planes);
  free(b->colours);
  if (free_record) {
    free(b);
    *bitmap = nullptr;
  } else {
    // With the arrays NULL and count 0, the kept record can be passed in again without a second
    // release.
    b->count = 0;
    b->planes = nullptr;
    b->colours = nullptr;
  }
}

int QvDrawMultiColorBitmap(const QvBitmap* bitmap, const PhPoint_t* pos, int centred,
                           const PhDim_t* size, PgColor_t first_colour, PgColor_t key_colour,
                           PgColor_t key_fill, int skip_key, int use_v) {
  return DrawPlanes(bitmap, pos, centred, size, key_colour, key_fill, skip_key, use_v,
                    [&](int i, bool is_key, bool first) {
                      // first_colour takes over the first plane drawn, even if that is the key
                      // plane.
                      if (first && first_colour != kNoColour) return first_colour;
                      return is_key ? key_fill : bitmap->colours[i];
                    });
}

int QvDrawMultiColorBitmap2(const QvBitmap* bitmap, const PhPoint_t* pos, int centred,
                            const PhDim_t* size, PgColor_t tint, PgColor_t key_colour,
                            PgColor_t key_fill, int skip_key, int use_v) {
  return DrawPlanes(bitmap, pos, centred, size, key_colour, key_fill, skip_key, use_v,
                    [&](int i, bool is_key, bool) {
                      // Unlike QvDrawMultiColorBitmap, the key plane falls back to its own colour
                      // when no fill is given.
                      if (is_key) return key_fill != kNoColour ? key_fill : key_colour;
                      PgColor_t own = bitmap->colours[i];
                      // Grey first, so only brightness survives and the tint sets the hue: (200,
                      // 100, 50) becomes grey 200 and, with tint (128, 64, 0), ends as (100, 50,
                      // 0).
                      return tint != kNoColour ? QvColorise(QvGreyScale(own), tint) : own;
                    });
}

// ---- rotations ----

uint8_t* Qvrotate_bm_plane(const uint8_t* src, uint8_t* dst, int width, int height, int code) {
  // dst belongs to the caller and must hold the turned plane: 10 x 3 takes 6 bytes, but turned by
  // 90 it is 3 x 10 and takes 10. It must not overlap src, as it is cleared first. Unusable
  // arguments return it untouched.
  if (src == nullptr || dst == nullptr || width <= 0 || height <= 0) return dst;
  int nw = SwapsSides(code) ? height : width;
  RotatePlane(src, (width + 7) / 8, dst, (nw + 7) / 8, width, height, code);
  return dst;
}

PhImage_t* QvRotateImage(const PhImage_t* image, int code, PgColor_t trans_colour) {
  return Rotate(image, code, trans_colour, MaskRotation::kRemake);
}

QvBitmap* QvRotateBitmap(const QvBitmap* bitmap, const PhDim_t* size, PhDim_t* new_size,
                         int code) {
  if (bitmap == nullptr || size == nullptr || size->w == 0 || size->h == 0 || bitmap->count < 1 ||
      bitmap->colours == nullptr || bitmap->planes == nullptr)
    return nullptr;
  int w = size->w, h = size->h;
  // Makes sure the planes really cover size before the bits are read.
  if (bitmap->plane_size < PlaneRowBytes(w) * h) return nullptr;
  // An unknown code is not refused here: the sides stay and RotatedPoint moves nothing, so the
  // result is a plain copy.
  int nw = SwapsSides(code) ? h : w, nh = SwapsSides(code) ? w : h;
  int nbpl = PlaneRowBytes(nw);
  // Checked again after the turn because the padding changes: 8 x 100 takes 100 bytes, 100 x 8
  // takes 13 * 8 = 104.
  if (nbpl * nh > QV_BITMAP_MAX_PLANE_SIZE) return nullptr;
  auto* out = static_cast<QvBitmap*>(calloc(1, sizeof(QvBitmap)));
  if (out == nullptr) Qvmemfail("QvRotateBitmap");
  out->count = bitmap->count;
  out->plane_size = static_cast<int16_t>(nbpl * nh);
  out->colours = static_cast<PgColor_t*>(malloc(bitmap->count * sizeof(PgColor_t)));
  out->planes = static_cast<uint8_t**>(calloc(bitmap->count, sizeof(uint8_t*)));
  if (out->colours == nullptr || out->planes == nullptr) Qvmemfail("QvRotateBitmap");
  memcpy(out->colours, bitmap->colours, bitmap->count * sizeof(PgColor_t));
  for (int i = 0; i < bitmap->count; ++i) {
    out->planes[i] = static_cast<uint8_t*>(calloc(out->plane_size, 1));
    if (out->planes[i] == nullptr) Qvmemfail("QvRotateBitmap");
    // A missing source plane becomes a blank one, so plane and colour numbers still agree.
    if (bitmap->planes[i])
      RotatePlane(bitmap->planes[i], PlaneRowBytes(w), out->planes[i], nbpl, w, h, code);
  }
  if (new_size) *new_size = PhDim_t{static_cast<unsigned short>(nw), static_cast<unsigned short>(nh)};
  return out;
}

// ---- rows and columns ----

uint8_t* QvBitmapPlaneInsertRows(const uint8_t* plane, const PhDim_t* size, int count, int row) {
  // A row equal to the height is allowed and appends. The caller frees the returned plane.
  if (plane == nullptr || size == nullptr || size->w == 0 || count <= 0 || row < 0 ||
      row > size->h)
    return nullptr;
  return PlaneInsertRows(plane, (size->w + 7) / 8, size->h, count, row);
}

uint8_t* QvBitmapPlaneDeleteRows(const uint8_t* plane, const PhDim_t* size, int count,
                                 int end_row) {
  // At least one row has to remain, and the range must not begin above row 0, hence count may not
  // exceed end_row.
  if (plane == nullptr || size == nullptr || size->w == 0 || count <= 0 || count >= size->h ||
      count > end_row || end_row > size->h)
    return nullptr;
  return PlaneDeleteRows(plane, (size->w + 7) / 8, size->h, count, end_row);
}

PhImage_t* QvImageInsertRows(const PhImage_t* image, int count, int row) {
  // The sum is tested as an int, before the new height is narrowed to unsigned short.
  if (!Usable(image) || count <= 0 || row < 0 || row > image->size.h ||
      image->size.h + count > 32767)
    return nullptr;
  int h = image->size.h;
  return WithRows(image, h + count, [&](const uint8_t* rows, int bpl) {
    return PlaneInsertRows(rows, bpl, h, count, row);
  });
}

PhImage_t* QvImageDeleteRows(const PhImage_t* image, int count, int end_row) {
  if (!Usable(image) || count <= 0 || count > end_row || end_row > image->size.h ||
      count >= image->size.h)
    return nullptr;
  int h = image->size.h;
  return WithRows(image, h - count, [&](const uint8_t* rows, int bpl) {
    return PlaneDeleteRows(rows, bpl, h, count, end_row);
  });
}

// Allows col equal to the width, which adds the columns at the right edge. The width is limited
// here since it becomes the height of the turned picture.
PhImage_t* QvImageInsertCols(const PhImage_t* image, int count, int col) {
  if (!Usable(image) || count <= 0 || col < 0 || col > image->size.w ||
      image->size.w + count > 32767)
    return nullptr;
  return ThroughRows(image, [&](const PhImage_t* turned) {
    return QvImageInsertRows(turned, count, col);
  });
}

PhImage_t* QvImageDeleteCols(const PhImage_t* image, int count, int end_col) {
  if (!Usable(image) || count <= 0 || count > end_col || end_col > image->size.w ||
      count >= image->size.w)
    return nullptr;
  // With end_col 5 and count 3, columns 2 to 4 go: they are rows 2 to 4 of the turned picture.
  return ThroughRows(image, [&](const PhImage_t* turned) {
    return QvImageDeleteRows(turned, count, end_col);
  });
}

// ---- scaling ----

uint8_t* QvScaleImage(PhImage_t* image, int width, int height) {
  // Changes the image in place and returns its new pixels, which the image keeps owning. All new
  // buffers are built first, so NULL means the image is as it was.
  if (!Usable(image) || width <= 0 || height <= 0 || width > 32767 || height > 32767)
    return nullptr;
  int bytes = PixelBytes(image->type);
  if (bytes == 0) return nullptr;
  // Nearest pixels in 8.8 fixed point.
  unsigned step_x = (static_cast<unsigned>(image->size.w) << 8) / static_cast<unsigned>(width);
  // From 100 rows to 40 the step is 25600 / 40 = 640, so new row 3 reads old row 1920 >> 8 = 7.
  // The division rounds down, which keeps the last index inside the old picture.
  unsigned step_y = (static_cast<unsigned>(image->size.h) << 8) / static_cast<unsigned>(height);
  auto source_x = [&](int i) { return static_cast<int>(((step_x * i) >> 8) & 0xFFFF); };
  auto source_y = [&](int j) { return static_cast<int>(((step_y * j) >> 8) & 0xFFFF); };

  // The new rows have no padding, so the old row length must not be used on them.
  int bpl = width * bytes;
  auto* pixels = static_cast<uint8_t*>(QvImageMemoryAllocate(static_cast<size_t>(bpl) * height, 1));
  if (pixels == nullptr) return nullptr;
  for (int j = 0; j < height; ++j) {
    const uint8_t* src = image->image + static_cast<size_t>(source_y(j)) * image->bpl;
    uint8_t* dst = pixels + static_cast<size_t>(j) * bpl;
    for (int i = 0; i < width; ++i)
      memcpy(dst + static_cast<size_t>(i) * bytes, src + static_cast<size_t>(source_x(i)) * bytes, bytes);
  }
  // Mask and ghost plane scaled with the pixels, so that they keep matching them.
  int plane_bpl = (width + 7) / 8;
  // NULL stands for both an absent plane and a failed allocation; the test after the two calls
  // tells them apart by the source pointer.
  auto scaled_plane = [&](const uint8_t* plane, int old_bpl) -> uint8_t* {
    if (plane == nullptr) return nullptr;
    auto* out = static_cast<uint8_t*>(calloc(static_cast<size_t>(plane_bpl) * height, 1));
    if (out == nullptr) return nullptr;
    for (int j = 0; j < height; ++j)
      for (int i = 0; i < width; ++i)
        if (BitAt(plane, old_bpl, source_x(i), source_y(j))) SetBit(out, plane_bpl, i, j);
    return out;
  };
  uint8_t* mask = scaled_plane(image->mask_bm, image->mask_bpl);
  uint8_t* ghost = scaled_plane(image->ghost_bitmap, image->ghost_bpl);
  if ((image->mask_bm && mask == nullptr) || (image->ghost_bitmap && ghost == nullptr)) {
    free(mask);
    free(ghost);
    QvImageMemoryFree(pixels, 1);
    return nullptr;
  }
  // Nothing can fail from here on, so the old buffers may go. Those the image does not own are
  // left to their owner and only replaced.
  if (image->flags & Ph_RELEASE_IMAGE) QvImageMemoryFree(image->image, 1);
  image->image = pixels;
  image->flags |= Ph_RELEASE_IMAGE;
  if (mask) {
    if (image->flags & Ph_RELEASE_TRANSPARENCY_MASK) free(image->mask_bm);
    image->mask_bm = mask;
    image->mask_bpl = plane_bpl;
    image->flags |= Ph_RELEASE_TRANSPARENCY_MASK;
  }
  if (ghost) {
    if (image->flags & Ph_RELEASE_GHOST_BITMAP) free(image->ghost_bitmap);
    image->ghost_bitmap = ghost;
    image->ghost_bpl = plane_bpl;
    image->flags |= Ph_RELEASE_GHOST_BITMAP;
  }
  image->size = PhDim_t{static_cast<unsigned short>(width), static_cast<unsigned short>(height)};
  image->bpl = bpl;
  // An image without a tag stays without one.
  if (image->image_tag) image->image_tag = PxCRC(pixels, static_cast<size_t>(bpl) * height);
  return pixels;
}
