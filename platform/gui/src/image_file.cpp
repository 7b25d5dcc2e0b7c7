// Image files: BMP, PNG and JPEG through Qt's readers and writers, GIF read through Qt
// and written here (Qt has no GIF writer). Files are written whole to a temporary name
// and renamed, so a failed write never leaves half a file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

#include "platform/files/files.h"
#include "platform/gui/image.h"
#include "platform/gui/src/draw_internal.h"

// Loading reads the whole file into memory, lets Qt work out the format from the bytes and turns
// the decoded image into a PhImage_t. Writing goes the other way: the PhImage_t becomes either
// palette indices for the GIF encoder or a QImage for Qt's writer, and both build the complete
// file in a QByteArray. That array reaches the disk only through this function, after encoding has
// succeeded, so an encoder failure leaves an existing file as it was. Palette images keep their
// indices where the target format and the mask leave room for them.
bool gui_write_file_atomically(const std::string& path, const QByteArray& bytes) {
  return WriteFileAtomic(path.c_str(), bytes.constData(), static_cast<size_t>(bytes.size()),
                         0644) == 0;
}

namespace {

// Any other name Qt reports is recorded as BMP, so the result is one of the four constants
// PxWriteImage accepts.
int FormatOfReader(const QByteArray& fmt) {
  if (fmt == "bmp") return Pi_FORMAT_BMP;
  if (fmt == "gif") return Pi_FORMAT_GIF;
  if (fmt == "jpeg" || fmt == "jpg") return Pi_FORMAT_JPG;
  if (fmt == "png") return Pi_FORMAT_PNG;
  return Pi_FORMAT_BMP;
}

// ---- GIF writer (GIF89a, one image, LZW) ----

class BitWriter {
 public:
  explicit BitWriter(QByteArray& out) : out_(out) {}
  // Codes are packed lowest bit first. After each call at most 7 bits stay in acc_, so a 12-bit
  // code needs at most 19 of its 32 bits. Putting 4, 1 and 6 at 3 bits each gives 0x18C: byte 0x8C
  // goes out and a single 1 bit waits.
  void Put(unsigned code, int bits) {
    acc_ |= static_cast<uint32_t>(code) << nbits_;
    nbits_ += bits;
    while (nbits_ >= 8) {
      Byte(acc_ & 0xFF);
      acc_ >>= 8;
      nbits_ -= 8;
    }
  }
  // To be called once, after the last code: it pads the final partial byte with zero bits, sends
  // the unfinished block and closes the block chain.
  void Finish() {
    if (nbits_ > 0) Byte(acc_ & 0xFF);
    acc_ = 0;
    nbits_ = 0;
    FlushBlock();
    out_.append('\0');  // block terminator
  }

 private:
  void Byte(unsigned b) {
    block_.append(static_cast<char>(b));
    // A block's length is stored in one byte ahead of its data, so 255 is the most a block can
    // hold.
    if (block_.size() == 255) FlushBlock();
  }
  void FlushBlock() {
    // An empty block would be written as length 0, which a GIF reader takes for the end of the
    // image data.
    if (block_.isEmpty()) return;
    out_.append(static_cast<char>(block_.size()));
    out_.append(block_);
    block_.clear();
  }
  QByteArray& out_;
  QByteArray block_;
  uint32_t acc_ = 0;
  int nbits_ = 0;
};

void Le16(QByteArray& out, unsigned v) {
  out.append(static_cast<char>(v & 0xFF));
  out.append(static_cast<char>((v >> 8) & 0xFF));
}

// indices: w*h palette indices; palette: up to 256 colours; transparent: index or -1.
QByteArray EncodeGif(const std::vector<uint8_t>& indices, int w, int h,
                     const std::vector<PgColor_t>& palette, int transparent) {
  // The colour table must be a power of two in size: 5 colours give bits = 3 and a table of 8, the
  // last three entries filled with black. The lower limit of 2 is there because GIF's LZW has no
  // smaller starting code size, even for two colours.
  int bits = 1;
  while ((1 << bits) < static_cast<int>(palette.size())) ++bits;
  if (bits < 2) bits = 2;
  int table_size = 1 << bits;
  QByteArray out("GIF89a");
  Le16(out, w);
  Le16(out, h);
  // The size field holds bits - 1, from which a reader computes 2^bits entries; for 8 colours the
  // byte is 0x80 | 0x20 | 0x02 = 0xA2.
  out.append(static_cast<char>(0x80 | ((bits - 1) << 4) | (bits - 1)));  // global table
  out.append('\0');  // background
  out.append('\0');  // aspect
  for (int i = 0; i < table_size; ++i) {
    PgColor_t c = i < static_cast<int>(palette.size()) ? palette[i] : 0;
    out.append(static_cast<char>(PgRedValue(c)));
    out.append(static_cast<char>(PgGreenValue(c)));
    out.append(static_cast<char>(PgBlueValue(c)));
  }
  // The graphic control extension has to come before the image it applies to. Its flag byte 1 says
  // that the transparent index is valid; the delay is 0 as there is one image.
  if (transparent >= 0) {
    out.append("\x21\xF9\x04", 3);
    out.append('\x01');
    Le16(out, 0);
    out.append(static_cast<char>(transparent));
    out.append('\0');
  }
  out.append('\x2C');
  Le16(out, 0);
  Le16(out, 0);
  Le16(out, w);
  Le16(out, h);
  out.append('\0');
  int min_code = bits;
  out.append(static_cast<char>(min_code));
  // Codes below clear stand for single pixels. With min_code 2, clear is 4, eoi is 5, the first
  // dictionary entry gets 6 and codes start 3 bits wide.
  const unsigned clear = 1u << min_code, eoi = clear + 1;
  BitWriter bw(out);
  std::unordered_map<uint32_t, unsigned> dict;  // (prefix << 8 | byte) -> code
  unsigned next = eoi + 1;
  int code_bits = min_code + 1;
  bw.Put(clear, code_bits);
  if (!indices.empty()) {
    unsigned prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
      uint8_t k = indices[i];
      // Prefix codes stay below 4096, so the prefix and the byte together take 20 bits and two
      // different pairs cannot share a key.
      uint32_t key = prefix << 8 | k;
      auto it = dict.find(key);
      if (it != dict.end()) {
        prefix = it->second;
        continue;
      }
      bw.Put(prefix, code_bits);
      // Codes have at most 12 bits, hence the limit of 4096. With min_code 2, entries 6 and 7
      // leave the width at 3; adding entry 8 makes it 4 from the next code on. Once the table is
      // full, the clear code still goes out at the old width, and only then do both sides start
      // over.
      if (next < 4096) {
        dict.emplace(key, next);
        // The decoder widens its codes one code later than the encoder adds them.
        if (next == (1u << code_bits) && code_bits < 12) ++code_bits;
        ++next;
      } else {
        bw.Put(clear, code_bits);
        dict.clear();
        next = eoi + 1;
        code_bits = min_code + 1;
      }
      prefix = k;
    }
    bw.Put(prefix, code_bits);
    // The decoder adds its last entry on reading that code and may widen before EOI.
    if (next == (1u << code_bits) && code_bits < 12) ++code_bits;
  }
  bw.Put(eoi, code_bits);
  bw.Finish();
  out.append('\x3B');
  return out;
}

bool WriteGif(const std::string& path, const PhImage_t* image) {
  int w = image->size.w, h = image->size.h;
  std::vector<uint8_t> idx(static_cast<size_t>(w) * h);
  std::vector<PgColor_t> pal;
  int transparent = -1;
  // A 0 bit in the mask marks a transparent pixel, with the leftmost pixel in the highest bit: x =
  // 10 looks at byte 1 of its row, bit 0x20. Without a mask no pixel is transparent.
  auto masked = [image](int x, int y) {
    return image->mask_bm != nullptr &&
           !(image->mask_bm[static_cast<size_t>(y) * image->mask_bpl + (x >> 3)] & (0x80 >> (x & 7)));
  };
  if (image->type == Pg_IMAGE_PALETTE_BYTE && image->palette && image->colors > 0) {
    pal.assign(image->palette, image->palette + std::min(image->colors, 256));
    for (PgColor_t& c : pal) c &= 0xFFFFFF;
    // Rows are copied one by one because bpl may be larger than w, while idx has no padding.
    // Indices beyond the palette become 0 afterwards, so each index has a colour.
    for (int y = 0; y < h; ++y) memcpy(&idx[static_cast<size_t>(y) * w], image->image + static_cast<size_t>(y) * image->bpl, w);
    for (uint8_t& v : idx)
      if (v >= pal.size()) v = 0;
  } else {
    // The image's own colours when they fit in 256, else the system palette.
    std::unordered_map<PgColor_t, int> seen;
    bool fits = true;
    for (int y = 0; y < h && fits; ++y)
      for (int x = 0; x < w; ++x) {
        if (masked(x, y)) continue;
        PgColor_t c = PiGetPixelRGB(image, x, y);
        if (seen.count(c)) continue;
        // Stopping at 255 keeps one index free for the transparent entry added below. The break
        // leaves only the inner loop; the outer one ends on fits.
        if (seen.size() >= 255) { fits = false; break; }
        seen.emplace(c, static_cast<int>(pal.size()));
        pal.push_back(c);
      }
    if (!fits) {
      pal.assign(gui_system_palette(), gui_system_palette() + 256);
      // The indices collected so far belong to the palette just replaced. From here seen serves as
      // a cache, so the nearest system colour is searched once for each distinct colour.
      seen.clear();
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (masked(x, y)) continue;
        PgColor_t c = PiGetPixelRGB(image, x, y);
        auto it = seen.find(c);
        if (it == seen.end())
          it = seen.emplace(c, PgNearestColorIndex(pal.data(), static_cast<int>(pal.size()), c)).first;
        idx[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(it->second);
      }
  }
  if (image->mask_bm != nullptr) {
    // A palette index of its own for transparent pixels; with a full palette the
    // least used entry gives way.
    if (pal.size() < 256) {
      transparent = static_cast<int>(pal.size());
      pal.push_back(0);
    } else {
      // The counting must be done before the loop below writes the transparent index into idx. On
      // a tie the lowest index is taken.
      std::vector<size_t> count(256);
      for (uint8_t v : idx) ++count[v];
      transparent = static_cast<int>(std::min_element(count.begin(), count.end()) - count.begin());
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (masked(x, y)) idx[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(transparent);
  }
  if (pal.empty()) pal.push_back(0);
  return gui_write_file_atomically(path, EncodeGif(idx, w, h, pal, transparent));
}

// A Qt image for writing that keeps a palette image's indices where the format can.
QImage ImageForWriting(const PhImage_t* image, bool keep_palette) {
  // A mask needs one palette entry more, so a masked image with all 256 colours cannot stay
  // indexed and goes through gui_qimage instead.
  if (keep_palette && image->type == Pg_IMAGE_PALETTE_BYTE && image->palette && image->colors > 0 &&
      (image->mask_bm == nullptr || image->colors < 256)) {
    int w = image->size.w, h = image->size.h;
    QImage img(w, h, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < image->colors; ++i) table.push_back(0xFF000000u | (image->palette[i] & 0xFFFFFF));
    int trans = -1;
    if (image->mask_bm) {
      trans = image->colors;
      table.push_back(0);
    }
    img.setColorTable(table);
    for (int y = 0; y < h; ++y) {
      uchar* out = img.scanLine(y);
      memcpy(out, image->image + static_cast<size_t>(y) * image->bpl, w);
      for (int x = 0; x < w; ++x) {
        // This check has to come before the mask is applied: the transparent index equals colors,
        // and checking afterwards would turn it back into 0.
        if (out[x] >= image->colors) out[x] = 0;
        if (trans >= 0 && !(image->mask_bm[static_cast<size_t>(y) * image->mask_bpl + (x >> 3)] & (0x80 >> (x & 7))))
          out[x] = static_cast<uchar>(trans);
      }
    }
    return img;
  }
  return gui_qimage(image);
}

// The image as a palette image of its own colours (transparent pixels one entry) when
// it has at most 256 of them; else unchanged.
QImage ExactIndexed(const QImage& source) {
  QImage argb = source.convertToFormat(QImage::Format_ARGB32);
  std::unordered_map<QRgb, int> index;
  QList<QRgb> table;
  QImage out(argb.size(), QImage::Format_Indexed8);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    uchar* row = out.scanLine(y);
    for (int x = 0; x < argb.width(); ++x) {
      // Alpha is reduced to on or off: 127 becomes the shared transparent entry 0, 128 becomes
      // fully opaque. Colours differing only in alpha thus take one entry.
      QRgb c = qAlpha(in[x]) < 128 ? 0u : (in[x] | 0xFF000000u);
      auto it = index.find(c);
      if (it == index.end()) {
        if (table.size() == 256) return source;
        it = index.emplace(c, static_cast<int>(table.size())).first;
        table.push_back(c);
      }
      row[x] = static_cast<uchar>(it->second);
    }
  }
  out.setColorTable(table);
  return out;
}

}  // namespace

// Takes the extension with or without its dot and in either case; null or an unknown extension
// gives -1.
int PxImageFormatByName(const char* extension) {
  if (extension == nullptr) return -1;
  if (*extension == '.') ++extension;
  if (strcasecmp(extension, "bmp") == 0) return Pi_FORMAT_BMP;
  if (strcasecmp(extension, "gif") == 0) return Pi_FORMAT_GIF;
  if (strcasecmp(extension, "jpg") == 0 || strcasecmp(extension, "jpeg") == 0) return Pi_FORMAT_JPG;
  if (strcasecmp(extension, "png") == 0) return Pi_FORMAT_PNG;
  return -1;
}

PhImage_t* PxLoadImage(const char* path, const PxMethods_t* methods) {
  int load_type = methods ? methods->type : 0;
  // The percentage is handed over in the upper 16 bits, so 100 arrives as 6553600.
  auto progress = [methods](int percent) {
    if (methods && methods->px_progress) methods->px_progress(percent << 16);
  };
  auto fail = [methods](const std::string& text) -> PhImage_t* {
    if (methods && methods->px_error) methods->px_error(text.c_str());
    return nullptr;
  };
  if (path == nullptr || *path == '\0') return fail("no image file named");
  progress(0);
  gui_ensure_app();
  // The file is read by its bytes: names on disk are CP866, which no locale decodes.
  QByteArray data;
  {
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return fail(std::string(path) + ": " + strerror(errno));
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) data.append(chunk, static_cast<qsizetype>(n));
    // The error state is read before fclose, after which the stream may no longer be touched.
    const bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) return fail(std::string(path) + ": read error");
  }
  QBuffer source(&data);
  source.open(QIODevice::ReadOnly);
  QImageReader reader(&source);
  reader.setDecideFormatFromContent(true);
  // Pixels are kept as stored; an orientation noted in a JPEG's metadata is not applied.
  reader.setAutoTransform(false);
  // The format is asked for before read moves the buffer on; it is needed for the GIF test and for
  // the image's format field.
  QByteArray file_format = reader.format();
  QImage img = reader.read();
  if (img.isNull())
    return fail(std::string(path) + ": " + reader.errorString().toLocal8Bit().toStdString());
  // A GIF is a palette image even when the reader hands it over in direct colour.
  if (file_format == "gif" && img.format() != QImage::Format_Indexed8) img = ExactIndexed(img);
  int type = 0;
  // A positive row length from PiImageBpl is the test for a known type. An unknown one only causes
  // a warning and leaves type at 0, so PX_DIRECT_COLOR can still decide. A load_type other than 0
  // implies that methods is not null.
  if (load_type != 0 && PiImageBpl(load_type, 1) > 0) {
    type = load_type;
  } else if (load_type != 0) {
    if (methods->px_warning)
      methods->px_warning((std::string(path) + ": image type " + std::to_string(load_type) +
                           " unknown, the file's own type is used").c_str());
  }
  if (type == 0 && methods && (methods->flags & PX_DIRECT_COLOR)) type = Pg_IMAGE_DIRECT_888;
  PhImage_t* image = gui_image_from_qimage(img, type);
  if (image == nullptr) return fail(std::string(path) + ": the image cannot be held");
  image->format = static_cast<uint8_t>(FormatOfReader(file_format));
  progress(100);
  return image;
}

// Returns 0, or -1 with errno set to EINVAL for an unusable image or format and to EIO when Qt's
// encoder fails.
int PxWriteImage(const char* path, const PhImage_t* image, void*, int format, int) {
  if (path == nullptr || *path == '\0' || image == nullptr || image->image == nullptr ||
      image->size.w == 0 || image->size.h == 0 || PiImageBpl(image->type, 1) <= 0) {
    errno = EINVAL;
    return -1;
  }
  gui_ensure_app();
  std::string p = path;
  if (format == Pi_FORMAT_GIF) return WriteGif(p, image) ? 0 : -1;
  // An unknown format also ends up as "bmp" here, so the check that follows is what rejects it.
  const char* qfmt = format == Pi_FORMAT_PNG ? "png" : format == Pi_FORMAT_JPG ? "jpeg" : "bmp";
  if (format != Pi_FORMAT_PNG && format != Pi_FORMAT_JPG && format != Pi_FORMAT_BMP) {
    errno = EINVAL;
    return -1;
  }
  QImage img = ImageForWriting(image, format != Pi_FORMAT_JPG);
  if (img.isNull()) {
    errno = EINVAL;
    return -1;
  }
  // JPEG stores neither a palette nor transparency, so the image is brought to plain RGB before it
  // is encoded.
  if (format == Pi_FORMAT_JPG) img = img.convertToFormat(QImage::Format_RGB32);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, qfmt);
  if (format == Pi_FORMAT_JPG) writer.setQuality(95);
  if (!writer.write(img)) {
    errno = EIO;
    return -1;
  }
  return gui_write_file_atomically(p, bytes) ? 0 : -1;
}
