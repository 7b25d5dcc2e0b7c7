// Image records: creation, copies, release, masks, pixel colours, conversion to and
// from Qt images, palettes and colour conversions.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/gui/image.h"
#include "platform/gui/src/draw_internal.h"

namespace {

// Fills a static table once and hands out its address, so the pointer stays valid for the life of
// the program. The three groups add up exactly: 16 + 216 + 24 = 256 entries.
PgColor_t* MakeSystemPalette() {
  static PgColor_t pal[256];
  // 16 system colours, a 6x6x6 colour cube, then 24 greys.
  static const PgColor_t base[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                     0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                     0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  memcpy(pal, base, sizeof base);
  int k = 16;
  // Red varies slowest, so a cube colour sits at 16 + 36r + 6g + b, and steps of 51 spread six
  // levels over 0 to 255. For r=1, g=2, b=3 that is entry 67 with the colour 0x336699.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) pal[k++] = (r * 51u) << 16 | (g * 51u) << 8 | (b * 51u);
  for (int i = 0; i < 24; ++i) {
    // The greys run from 8 to 238, leaving out black and white, which the tables above already
    // hold.
    unsigned v = 8 + i * 10;
    pal[k++] = v << 16 | v << 8 | v;
  }
  return pal;
}

// Capacity of the palette for a type; 0 means that the type carries none, which PhCreateImage uses
// to skip the palette allocation.
int PaletteSize(int type) {
  return type == Pg_IMAGE_PALETTE_BYTE ? 256 : type == Pg_IMAGE_PALETTE_NIBBLE ? 16 : 0;
}

// Probes with a width of 1, since a width of 0 would give 0 bytes even for a supported type.
bool KnownType(int type) { return PiImageBpl(type, 1) > 0; }

// QRgb keeps alpha in the top byte, so it is forced to 255 here whatever the palette entry had
// there.
QRgb Opaque(PgColor_t c) { return 0xFF000000u | (c & 0xFFFFFFu); }

}  // namespace

// The table is built on the first call through the initialiser of a local static; later calls
// return the same shared array of 256 entries.
const PgColor_t* gui_system_palette() {
  static const PgColor_t* pal = MakeSystemPalette();
  return pal;
}

// Bytes in one row, without padding. A result of 0 stands for an unknown type, a negative width or
// an empty row, and KnownType relies on the first of these.
int PiImageBpl(int type, int width) {
  if (width < 0) return 0;
  switch (type) {
    case Pg_IMAGE_PALETTE_BYTE:
    case Pg_IMAGE_GRADIENT_BYTE: return width;
    case Pg_IMAGE_PALETTE_NIBBLE:
    // Two pixels share a byte and an odd last pixel still needs a whole one: width 5 gives 3
    // bytes.
    case Pg_IMAGE_GRADIENT_NIBBLE: return (width + 1) / 2;
    case Pg_IMAGE_DIRECT_8888: return 4 * width;
    case Pg_IMAGE_DIRECT_888: return 3 * width;
    case Pg_IMAGE_DIRECT_565:
    case Pg_IMAGE_DIRECT_555:
    case Pg_IMAGE_DIRECT_444: return 2 * width;
    default: return 0;
  }
}

// Linear search by squared distance in RGB. On a tie the lowest index wins because the comparison
// is strict. With no colours the result is 0, so the caller must make sure that entry 0 exists
// before using it.
int PgNearestColorIndex(const PgColor_t* palette, int colors, PgColor_t colour) {
  int best = 0;
  // A negative distance marks that nothing has been compared yet, so the first entry is accepted
  // whatever its distance.
  long best_d = -1;
  int r = PgRedValue(colour), g = PgGreenValue(colour), b = PgBlueValue(colour);
  for (int i = 0; i < colors; ++i) {
    long dr = r - static_cast<int>(PgRedValue(palette[i]));
    long dg = g - static_cast<int>(PgGreenValue(palette[i]));
    long db = b - static_cast<int>(PgBlueValue(palette[i]));
    long d = dr * dr + dg * dg + db * db;
    if (best_d < 0 || d < best_d) {
      best_d = d;
      best = i;
      // Nothing can beat an exact match, so the rest of the palette is skipped.
      if (d == 0) break;
    }
  }
  return best;
}

// The caller's buffer must have room for 256 entries, as no size is passed in.
int PgGetPalette(PgColor_t* palette) {
  if (palette == nullptr) return -1;
  memcpy(palette, gui_system_palette(), 256 * sizeof(PgColor_t));
  return 0;
}

int PgColorMatch(int ncolors, const PgColor_t* colors, PgColor_t* matched) {
  // A count of zero is valid even with null arrays; the pointers matter only when there is
  // something to match.
  if (ncolors < 0 || (ncolors > 0 && (colors == nullptr || matched == nullptr))) return -1;
  const PgColor_t* pal = gui_system_palette();
  // Each input is read before the output of the same index is written, so both arrays may be the
  // same one.
  for (int i = 0; i < ncolors; ++i) matched[i] = pal[PgNearestColorIndex(pal, 256, colors[i])];
  return 0;
}

// Hue comes out in degrees from 0 to 359, saturation and value from 0 to 255. Orange 0xFF8000
// gives hue 30, saturation 255, value 255.
PgHSV_t PgRGB2HSV(PgColor_t rgb) {
  int r = PgRedValue(rgb), g = PgGreenValue(rgb), b = PgBlueValue(rgb);
  int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  int delta = mx - mn;
  PgHSV_t out{0, 0, static_cast<uint8_t>(mx)};
  // Black and the greys have no hue, and this return also keeps both divisions below away from a
  // zero divisor.
  if (mx == 0 || delta == 0) return out;
  // Adding half the divisor rounds to the nearest integer instead of cutting off.
  out.s = static_cast<uint8_t>((delta * 255 + mx / 2) / mx);
  double h;
  if (mx == r)
    h = 60.0 * (g - b) / delta;
  else if (mx == g)
    h = 60.0 * (b - r) / delta + 120.0;
  else
    h = 60.0 * (r - g) / delta + 240.0;
  // The red sector turns negative when blue exceeds green: 0xFF0080 gives about -30.1, which
  // becomes 329.9 and then 330.
  if (h < 0) h += 360.0;
  int hi = static_cast<int>(std::lround(h));
  // Rounding can reach 360, as for 0xFF0001 with 359.76, and that is the same hue as 0.
  out.h = static_cast<short>(hi >= 360 ? hi - 360 : hi);
  return out;
}

PgColor_t PgHSV2RGB(PgHSV_t hsv) {
  int v = hsv.v;
  if (hsv.s == 0) return PgRGB(v, v, v);
  // Folds any hue into 0 to 359 before splitting the circle into six sectors; the extra +360 is
  // needed because % keeps the sign in C++. A hue of -30 becomes 330, or 5.5.
  double h = ((hsv.h % 360) + 360) % 360 / 60.0;
  double s = hsv.s / 255.0;
  int i = static_cast<int>(std::floor(h));
  double f = h - i;
  auto c = [](double x) { return static_cast<unsigned>(std::lround(std::clamp(x, 0.0, 255.0))); };
  // p is the weakest channel, q falls and t rises across the sector. Hue 30 with s and v at 255
  // gives f = 0.5, p = 0 and t = 127.5 rounded to 128, so the result is 0xFF8000 again.
  unsigned p = c(v * (1 - s)), q = c(v * (1 - s * f)), t = c(v * (1 - s * (1 - f)));
  unsigned V = static_cast<unsigned>(v);
  switch (i) {
    case 0: return PgRGB(V, t, p);
    case 1: return PgRGB(q, V, p);
    case 2: return PgRGB(p, V, t);
    case 3: return PgRGB(p, q, V);
    case 4: return PgRGB(t, p, V);
    // Sector 5, the only one left after the folding above.
    default: return PgRGB(V, p, q);
  }
}

// Table-driven CRC-32 that takes the low bit first. The table is built on the first call, and an
// empty buffer gives 0 because the initial and final inversions cancel out.
uint32_t PxCRC(const void* data, size_t size) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // Eight shifts work out the effect of one byte in advance, so the main loop needs a single
      // lookup per byte.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    ready = true;
  }
  uint32_t crc = 0xFFFFFFFFu;
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// ---- records ----

PhImage_t* PhCreateImage(PhImage_t* image, short width, short height, int type,
                         const PgColor_t* palette, int colors, int) {
  // The dimensions must be positive and the type known, so the row size below is at least 1 and
  // the buffer is never empty.
  if (width <= 0 || height <= 0 || !KnownType(type)) return nullptr;
  // Remembers who allocated the record: on failure only a record made here is freed, while the
  // caller's stays theirs.
  bool own_record = image == nullptr;
  if (own_record) {
    image = static_cast<PhImage_t*>(calloc(1, sizeof(PhImage_t)));
    if (image == nullptr) return nullptr;
  } else {
    // Wipes whatever the record held, pointers included, without freeing it. A record being reused
    // has to go through PhReleaseImage first.
    memset(image, 0, sizeof *image);
  }
  image->type = type;
  image->size = PhDim_t{static_cast<unsigned short>(width), static_cast<unsigned short>(height)};
  image->bpl = PiImageBpl(type, width);
  image->transparent = Pg_TRANSPARENT;
  // Zeroed pixels mean black for direct and grey types and palette entry 0 for palette types.
  image->image = static_cast<uint8_t*>(calloc(static_cast<size_t>(image->bpl) * height, 1));
  bool ok = image->image != nullptr;
  int pal_size = PaletteSize(type);
  if (ok && pal_size > 0) {
    image->palette = static_cast<PgColor_t*>(calloc(pal_size, sizeof(PgColor_t)));
    ok = image->palette != nullptr;
    if (ok) {
      if (palette != nullptr && colors > 0) {
        // Surplus colours are dropped, such as 300 given for a byte palette that holds 256. With
        // fewer, the remaining entries stay zero and lie outside the count.
        image->colors = std::min(colors, pal_size);
        memcpy(image->palette, palette, image->colors * sizeof(PgColor_t));
      } else {
        image->colors = pal_size;
        // A nibble image takes the first 16 system entries, which are the base colours.
        memcpy(image->palette, gui_system_palette(), pal_size * sizeof(PgColor_t));
      }
      // The tag covers just the entries in use, so zero padding after a short palette does not
      // enter it.
      image->palette_tag = PxCRC(image->palette, image->colors * sizeof(PgColor_t));
    }
  }
  // Ownership is recorded before the failure check because PhReleaseImage frees only flagged
  // buffers; otherwise a pixel buffer would leak when the palette allocation fails.
  image->flags = Ph_RELEASE_IMAGE | Ph_RELEASE_PALETTE;
  if (!ok) {
    PhReleaseImage(image);
    if (own_record) free(image);
    return nullptr;
  }
  return image;
}

// A null or empty source yields null without counting as a failure. The flag is only ever cleared,
// so several copies can share one and be checked once at the end.
static void* CopyBytes(const void* src, size_t n, bool* ok) {
  if (src == nullptr || n == 0) return nullptr;
  void* p = malloc(n);
  if (p == nullptr) {
    *ok = false;
    return nullptr;
  }
  memcpy(p, src, n);
  return p;
}

// Deep copy: the scalar fields are taken over as they are and each of the four buffers is replaced
// by a fresh one. The caller ends up owning both the record and its buffers.
PhImage_t* PiDuplicateImage(const PhImage_t* image, unsigned short) {
  if (image == nullptr) return nullptr;
  auto* copy = static_cast<PhImage_t*>(malloc(sizeof(PhImage_t)));
  if (copy == nullptr) return nullptr;
  *copy = *image;
  bool ok = true;
  size_t h = image->size.h;
  // All four pointers are reassigned even after one copy has failed. That way no pointer into the
  // source remains in the copy when the error path releases it.
  copy->image = static_cast<uint8_t*>(CopyBytes(image->image, static_cast<size_t>(image->bpl) * h, &ok));
  // A negative count would turn into a huge size once cast to size_t, hence the clamp to 0.
  copy->palette = static_cast<PgColor_t*>(
      CopyBytes(image->palette, static_cast<size_t>(std::max(image->colors, 0)) * sizeof(PgColor_t), &ok));
  copy->mask_bm = static_cast<uint8_t*>(CopyBytes(image->mask_bm, static_cast<size_t>(image->mask_bpl) * h, &ok));
  copy->ghost_bitmap =
      static_cast<uint8_t*>(CopyBytes(image->ghost_bitmap, static_cast<size_t>(image->ghost_bpl) * h, &ok));
  // The source may have borrowed some buffers, but the copy allocated its own, so its flags are
  // set afresh rather than inherited.
  copy->flags = Ph_RELEASE_IMAGE_ALL;
  if (!ok) {
    PhReleaseImage(copy);
    free(copy);
    return nullptr;
  }
  return copy;
}

// Frees the buffers that the flags mark as owned and leaves borrowed pointers in place. The record
// itself is not freed; callers that allocated it do that afterwards.
void PhReleaseImage(PhImage_t* image) {
  if (image == nullptr) return;
  if ((image->flags & Ph_RELEASE_IMAGE) && image->image) {
    free(image->image);
    image->image = nullptr;
  }
  if ((image->flags & Ph_RELEASE_PALETTE) && image->palette) {
    free(image->palette);
    image->palette = nullptr;
  }
  if ((image->flags & Ph_RELEASE_TRANSPARENCY_MASK) && image->mask_bm) {
    free(image->mask_bm);
    image->mask_bm = nullptr;
  }
  if ((image->flags & Ph_RELEASE_GHOST_BITMAP) && image->ghost_bitmap) {
    free(image->ghost_bitmap);
    image->ghost_bitmap = nullptr;
  }
  // With no flags left, a second call does nothing.
  image->flags = 0;
}

// Reads one pixel as 24-bit RGB for every supported type. Invalid input or a position outside the
// image returns 0, which cannot be told apart from black.
PgColor_t PiGetPixelRGB(const PhImage_t* image, int x, int y) {
  if (image == nullptr || image->image == nullptr || x < 0 || y < 0 || x >= image->size.w ||
      y >= image->size.h)
    return 0;
  const uint8_t* row = image->image + static_cast<size_t>(y) * image->bpl;
  auto pal = [image](int i) -> PgColor_t {
    // An index past the image's own colours falls back to the system palette instead of reading
    // beyond the used entries.
    if (image->palette != nullptr && i < image->colors) return image->palette[i] & 0xFFFFFF;
    return gui_system_palette()[i & 0xFF];
  };
  switch (image->type) {
    case Pg_IMAGE_PALETTE_BYTE: return pal(row[x]);
    // The left pixel of each pair is in the high half of the byte: x = 4 reads the top of byte 2,
    // x = 5 the bottom.
    case Pg_IMAGE_PALETTE_NIBBLE: return pal((x & 1) ? row[x / 2] & 0xF : row[x / 2] >> 4);
    case Pg_IMAGE_GRADIENT_BYTE: return PgGrey(row[x]);
    case Pg_IMAGE_GRADIENT_NIBBLE: {
      int v = (x & 1) ? row[x / 2] & 0xF : row[x / 2] >> 4;
      // Multiplying by 17 stretches 0 to 15 exactly over 0 to 255.
      return PgGrey(v * 17);
    }
    case Pg_IMAGE_DIRECT_8888: {
      uint32_t w;
      // Copying through memcpy avoids an aligned 32-bit access, which the row address does not
      // guarantee.
      memcpy(&w, row + 4 * x, 4);
      return w & 0xFFFFFF;
    }
    // Bytes are stored blue, green, red, the same order that PiSetPixelRGB writes.
    case Pg_IMAGE_DIRECT_888: return PgRGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    case Pg_IMAGE_DIRECT_565:
    case Pg_IMAGE_DIRECT_555:
    case Pg_IMAGE_DIRECT_444: {
      // The low byte comes first in memory, whatever the machine's own byte order.
      unsigned v = row[2 * x] | row[2 * x + 1] << 8;
      unsigned r, g, b;
      if (image->type == Pg_IMAGE_DIRECT_565) {
        r = (v >> 11) & 31; g = (v >> 5) & 63; b = v & 31;
        // Scales each field so that its maximum becomes 255: a green of 63 gives 255, a red of 16
        // gives 131.
        return PgRGB(r * 255 / 31, g * 255 / 63, b * 255 / 31);
      }
      if (image->type == Pg_IMAGE_DIRECT_555) {
        r = (v >> 10) & 31; g = (v >> 5) & 31; b = v & 31;
        return PgRGB(r * 255 / 31, g * 255 / 31, b * 255 / 31);
      }
      r = (v >> 8) & 15; g = (v >> 4) & 15; b = v & 15;
      return PgRGB(r * 17, g * 17, b * 17);
    }
    default: return 0;
  }
}

// Writes palette-byte, 8888 and 888 images. Nibble, grey and 16-bit types return -1 and leave the
// pixels untouched.
int PiSetPixelRGB(PhImage_t* image, int x, int y, PgColor_t c) {
  if (image == nullptr || image->image == nullptr || x < 0 || y < 0 || x >= image->size.w ||
      y >= image->size.h)
    return -1;
  uint8_t* row = image->image + static_cast<size_t>(y) * image->bpl;
  switch (image->type) {
    case Pg_IMAGE_PALETTE_BYTE:
      if (image->palette != nullptr && image->colors > 0)
        row[x] = static_cast<uint8_t>(PgNearestColorIndex(image->palette, image->colors, c));
      else
        row[x] = static_cast<uint8_t>(PgNearestColorIndex(gui_system_palette(), 256, c));
      return 0;
    case Pg_IMAGE_DIRECT_8888: {
      uint32_t w = c;
      memcpy(row + 4 * x, &w, 4);
      return 0;
    }
    case Pg_IMAGE_DIRECT_888:
      row[3 * x] = static_cast<uint8_t>(PgBlueValue(c));
      row[3 * x + 1] = static_cast<uint8_t>(PgGreenValue(c));
      row[3 * x + 2] = static_cast<uint8_t>(PgRedValue(c));
      return 0;
    default: return -1;
  }
}

// Builds a mask with one bit per pixel, where a set bit means visible. Pixels equal to the given
// colour keep the zero from calloc and so become transparent.
int PhMakeTransBitmap(PhImage_t* image, PgColor_t trans_colour) {
  if (image == nullptr || image->image == nullptr || image->size.w == 0 || image->size.h == 0)
    return -1;
  int bpl = (image->size.w + 7) / 8;
  auto* mask = static_cast<uint8_t*>(calloc(static_cast<size_t>(bpl) * image->size.h, 1));
  if (mask == nullptr) return -1;
  // PiGetPixelRGB returns 24 bits, so any higher bits here would stop every pixel from matching.
  trans_colour &= 0xFFFFFF;
  // The leftmost pixel uses the highest bit: x = 10 lands in byte 1 with the bit 0x80 >> 2 = 0x20.
  for (int y = 0; y < image->size.h; ++y)
    for (int x = 0; x < image->size.w; ++x)
      if (PiGetPixelRGB(image, x, y) != trans_colour)
        mask[static_cast<size_t>(y) * bpl + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
  // The old mask is replaced only once the new one is complete, so a failed allocation leaves the
  // image as it was. A borrowed mask is dropped without being freed.
  if ((image->flags & Ph_RELEASE_TRANSPARENCY_MASK) && image->mask_bm) free(image->mask_bm);
  image->mask_bm = mask;
  image->mask_bpl = bpl;
  image->transparent = trans_colour;
  image->flags |= Ph_RELEASE_TRANSPARENCY_MASK;
  return 0;
}

int PhMakeGhostBitmap(PhImage_t* image) {
  if (image == nullptr || image->size.w == 0 || image->size.h == 0) return -1;
  int bpl = (image->size.w + 7) / 8;
  auto* ghost = static_cast<uint8_t*>(malloc(static_cast<size_t>(bpl) * image->size.h));
  if (ghost == nullptr) return -1;
  // The alternating bytes form a checkerboard: even rows mark even columns, odd rows mark odd
  // ones. gui_qimage dims the marked pixels.
  for (int y = 0; y < image->size.h; ++y)
    memset(ghost + static_cast<size_t>(y) * bpl, (y & 1) ? 0x55 : 0xAA, bpl);
  if ((image->flags & Ph_RELEASE_GHOST_BITMAP) && image->ghost_bitmap) free(image->ghost_bitmap);
  image->ghost_bitmap = ghost;
  image->ghost_bpl = bpl;
  image->flags |= Ph_RELEASE_GHOST_BITMAP;
  return 0;
}

// ---- Qt conversions ----

QImage gui_qimage_of_data(const void* data, int type, int width, int height, int bpl,
                          const PgColor_t* palette, int colors) {
  // Rows may be longer than the pixels need but not shorter, otherwise reading the last pixels
  // would run past the row.
  if (data == nullptr || width <= 0 || height <= 0 || bpl < PiImageBpl(type, width) ||
      !KnownType(type))
    return QImage();
  const auto* bytes = static_cast<const uchar*>(data);
  if (palette == nullptr) {
    palette = gui_system_palette();
    colors = 256;
  }
  // Builds a colour table of exactly n entries, filling those beyond the given colours from the
  // system palette, as PiGetPixelRGB does.
  auto table = [&](int n) {
    QList<QRgb> t(n);
    for (int i = 0; i < n; ++i)
      t[i] = Opaque(i < colors ? palette[i] : gui_system_palette()[i & 0xFF]);
    return t;
  };
  switch (type) {
    case Pg_IMAGE_DIRECT_888:
      return QImage(bytes, width, height, bpl, QImage::Format_BGR888)
          .convertToFormat(QImage::Format_RGB32);
    case Pg_IMAGE_DIRECT_8888:
      // The QImage built on raw bytes only borrows them. The copy detaches the result from the
      // caller's buffer; in the other wrapped cases the format conversion does this.
      return QImage(bytes, width, height, bpl, QImage::Format_RGB32).copy();
    case Pg_IMAGE_DIRECT_565:
      return QImage(bytes, width, height, bpl, QImage::Format_RGB16).convertToFormat(QImage::Format_RGB32);
    case Pg_IMAGE_DIRECT_555:
      return QImage(bytes, width, height, bpl, QImage::Format_RGB555).convertToFormat(QImage::Format_RGB32);
    case Pg_IMAGE_DIRECT_444:
      return QImage(bytes, width, height, bpl, QImage::Format_RGB444).convertToFormat(QImage::Format_RGB32);
    case Pg_IMAGE_GRADIENT_BYTE:
      return QImage(bytes, width, height, bpl, QImage::Format_Grayscale8)
          .convertToFormat(QImage::Format_RGB32);
    case Pg_IMAGE_PALETTE_BYTE: {
      QImage img(bytes, width, height, bpl, QImage::Format_Indexed8);
      img.setColorTable(table(256));
      return img.convertToFormat(QImage::Format_RGB32);
    }
    case Pg_IMAGE_PALETTE_NIBBLE:
    case Pg_IMAGE_GRADIENT_NIBBLE: {
      // These types are unpacked by hand into an image that owns its pixels, with the high half of
      // each byte as the left pixel.
      QImage img(width, height, QImage::Format_RGB32);
      QList<QRgb> t = table(16);
      for (int y = 0; y < height; ++y) {
        const uchar* row = bytes + static_cast<size_t>(y) * bpl;
        auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
          int v = (x & 1) ? row[x / 2] & 0xF : row[x / 2] >> 4;
          out[x] = type == Pg_IMAGE_GRADIENT_NIBBLE ? qRgb(v * 17, v * 17, v * 17) : t[v];
        }
      }
      return img;
    }
    default: return QImage();
  }
}

// Applies the ghost pattern first and the mask second, so that masked pixels end up transparent
// even where they were ghosted.
QImage gui_qimage(const PhImage_t* image) {
  if (image == nullptr || image->image == nullptr || image->size.w == 0 || image->size.h == 0)
    return QImage();
  QImage img = gui_qimage_of_data(image->image, image->type, image->size.w, image->size.h,
                                  image->bpl, image->palette, image->colors);
  if (img.isNull()) return img;
  int w = image->size.w, h = image->size.h;
  // A bitmap whose rows are too short for the width is ignored rather than read past its end.
  if (image->ghost_bitmap != nullptr && image->ghost_bpl >= (w + 7) / 8) {
    // Ghosted pixels are dimmed halfway towards light grey.
    for (int y = 0; y < h; ++y) {
      // Each channel is averaged with 0xC0, so black becomes 0x60 and white 0xDF.
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      const uint8_t* g = image->ghost_bitmap + static_cast<size_t>(y) * image->ghost_bpl;
      for (int x = 0; x < w; ++x)
        if (g[x >> 3] & (0x80 >> (x & 7)))
          line[x] = qRgb((qRed(line[x]) + 0xC0) / 2, (qGreen(line[x]) + 0xC0) / 2,
                         (qBlue(line[x]) + 0xC0) / 2);
    }
  }
  if (image->mask_bm != nullptr && image->mask_bpl >= (w + 7) / 8) {
    // RGB32 ignores alpha, so the image needs a format with an alpha channel before pixels can be
    // cleared to transparent.
    img = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      const uint8_t* m = image->mask_bm + static_cast<size_t>(y) * image->mask_bpl;
      for (int x = 0; x < w; ++x)
        if (!(m[x >> 3] & (0x80 >> (x & 7)))) line[x] = 0;
    }
  }
  return img;
}

// Writes a Qt image into an existing record in the record's own type. Nothing is scaled: the
// overlap from the top left corner is copied and pixels outside it keep their values.
int gui_store_qimage(const QImage& source, PhImage_t* image) {
  if (image == nullptr || source.isNull() || !KnownType(image->type)) return -1;
  int w = std::min<int>(image->size.w, source.width());
  int h = std::min<int>(image->size.h, source.height());
  if (image->bpl < PiImageBpl(image->type, image->size.w)) image->bpl = PiImageBpl(image->type, image->size.w);
  if (image->image == nullptr) {
    image->image = static_cast<uint8_t*>(calloc(static_cast<size_t>(image->bpl) * image->size.h, 1));
    if (image->image == nullptr) return -1;
    // A buffer allocated here becomes owned by the record, so PhReleaseImage will free it.
    image->flags |= Ph_RELEASE_IMAGE;
  }
  switch (image->type) {
    case Pg_IMAGE_DIRECT_888: {
      QImage s = source.convertToFormat(QImage::Format_BGR888);
      // Rows are copied one by one because the two images can have different row lengths; Qt pads
      // its scan lines to four bytes.
      for (int y = 0; y < h; ++y)
        memcpy(image->image + static_cast<size_t>(y) * image->bpl, s.constScanLine(y), 3 * w);
      return 0;
    }
    case Pg_IMAGE_DIRECT_8888: {
      QImage s = source.convertToFormat(QImage::Format_RGB32);
      for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(s.constScanLine(y));
        auto* out = image->image + static_cast<size_t>(y) * image->bpl;
        for (int x = 0; x < w; ++x) {
          // The alpha byte that Qt sets is removed, so the stored top byte is 0.
          uint32_t v = in[x] & 0xFFFFFFu;
          memcpy(out + 4 * x, &v, 4);
        }
      }
      return 0;
    }
    case Pg_IMAGE_DIRECT_565:
    case Pg_IMAGE_DIRECT_555:
    case Pg_IMAGE_DIRECT_444: {
      QImage::Format f = image->type == Pg_IMAGE_DIRECT_565   ? QImage::Format_RGB16
                         : image->type == Pg_IMAGE_DIRECT_555 ? QImage::Format_RGB555
                                                              : QImage::Format_RGB444;
      QImage s = source.convertToFormat(f);
      for (int y = 0; y < h; ++y)
        memcpy(image->image + static_cast<size_t>(y) * image->bpl, s.constScanLine(y), 2 * w);
      return 0;
    }
    default: break;
  }
  // Palette and grey types, pixel by pixel (the nearest palette entry, remembered).
  QImage s = source.convertToFormat(QImage::Format_RGB32);
  const PgColor_t* pal = image->palette && image->colors > 0 ? image->palette : gui_system_palette();
  int ncolors = image->palette && image->colors > 0 ? image->colors : 256;
  // Four bits can address 16 entries, so a larger palette must not offer matches that would be cut
  // off when stored.
  if (image->type == Pg_IMAGE_PALETTE_NIBBLE) ncolors = std::min(ncolors, 16);
  // Maps each colour to its index, so the palette search runs once per distinct colour instead of
  // once per pixel.
  std::unordered_map<QRgb, int> cache;
  for (int y = 0; y < h; ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(s.constScanLine(y));
    uint8_t* row = image->image + static_cast<size_t>(y) * image->bpl;
    for (int x = 0; x < w; ++x) {
      QRgb c = in[x] & 0xFFFFFFu;
      int v;
      if (image->type == Pg_IMAGE_GRADIENT_BYTE || image->type == Pg_IMAGE_GRADIENT_NIBBLE) {
        // Weighted brightness; the weights add up to 1000, so white stays 255 and the result fits
        // a byte.
        v = (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000;
      } else {
        auto it = cache.find(c);
        if (it == cache.end()) it = cache.emplace(c, PgNearestColorIndex(pal, ncolors, c)).first;
        v = it->second;
      }
      if (image->type == Pg_IMAGE_PALETTE_BYTE || image->type == Pg_IMAGE_GRADIENT_BYTE) {
        row[x] = static_cast<uint8_t>(v);
      } else {
        // Rounds to the nearest of 16 levels, the reverse of the factor 17 used when reading: 8
        // becomes 0, 9 becomes 1, 255 becomes 15.
        if (image->type == Pg_IMAGE_GRADIENT_NIBBLE) v = (v + 8) / 17;
        v &= 0xF;
        uint8_t& b = row[x / 2];
        // Only one half of the byte is replaced, because the other half belongs to the
        // neighbouring pixel.
        b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | v) : static_cast<uint8_t>((b & 0x0F) | v << 4);
      }
    }
  }
  return 0;
}

// Creates a record that the caller owns and must release and free. Type 0 selects a palette image
// for an indexed source and 888 otherwise. Alpha is reduced to a one-bit mask, added only if some
// pixel needs it.
PhImage_t* gui_image_from_qimage(const QImage& source, int type) {
  // The sizes are passed to PhCreateImage as short, whose largest value is 32767.
  if (source.isNull() || source.width() > 32767 || source.height() > 32767) return nullptr;
  bool indexed = source.format() == QImage::Format_Indexed8 && source.colorCount() > 0 &&
                 source.colorCount() <= 256;
  if (type == 0) type = indexed ? Pg_IMAGE_PALETTE_BYTE : Pg_IMAGE_DIRECT_888;
  if (!KnownType(type)) return nullptr;
  int w = source.width(), h = source.height();
  // Transparent pixels: alpha below half.
  bool any_transparent = false;
  // Stays null for sources without alpha; the mask loop below reads it only when a transparent
  // pixel was found, and by then it has been filled.
  QImage argb;
  if (source.hasAlphaChannel()) {
    argb = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h && !any_transparent; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
      for (int x = 0; x < w; ++x)
        if (qAlpha(line[x]) < 128) { any_transparent = true; break; }
    }
  }
  PhImage_t* image;
  // An indexed source keeps its palette and indices unchanged, which avoids both the colour search
  // and any loss from matching.
  if (type == Pg_IMAGE_PALETTE_BYTE && indexed) {
    std::vector<PgColor_t> pal(source.colorCount());
    for (int i = 0; i < source.colorCount(); ++i) pal[i] = source.color(i) & 0xFFFFFFu;
    image = PhCreateImage(nullptr, static_cast<short>(w), static_cast<short>(h), type, pal.data(),
                          static_cast<int>(pal.size()), 0);
    if (image == nullptr) return nullptr;
    for (int y = 0; y < h; ++y)
      memcpy(image->image + static_cast<size_t>(y) * image->bpl, source.constScanLine(y), w);
  } else {
    image = PhCreateImage(nullptr, static_cast<short>(w), static_cast<short>(h), type, nullptr, 0, 0);
    if (image == nullptr) return nullptr;
    if (gui_store_qimage(source, image) != 0) {
      PhReleaseImage(image);
      free(image);
      return nullptr;
    }
  }
  if (any_transparent) {
    int bpl = (w + 7) / 8;
    image->mask_bm = static_cast<uint8_t*>(calloc(static_cast<size_t>(bpl) * h, 1));
    // On failure the pixels and palette go first through their flags, then the record, which
    // PhReleaseImage leaves allocated.
    if (image->mask_bm == nullptr) {
      PhReleaseImage(image);
      free(image);
      return nullptr;
    }
    image->mask_bpl = bpl;
    image->flags |= Ph_RELEASE_TRANSPARENCY_MASK;
    for (int y = 0; y < h; ++y) {
      // The threshold matches the scan above: alpha 127 leaves the bit clear for transparent, 128
      // sets it for visible.
      const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
      for (int x = 0; x < w; ++x)
        if (qAlpha(line[x]) >= 128)
          image->mask_bm[static_cast<size_t>(y) * bpl + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
  // Taken after the pixels are in place and over whole rows. The mask is not part of it, so images
  // that differ only in transparency share the same tag.
  image->image_tag = PxCRC(image->image, static_cast<size_t>(image->bpl) * h);
  return image;
}
