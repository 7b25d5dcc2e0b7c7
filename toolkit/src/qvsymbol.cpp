// The symbol library: loading, the list of loaded symbols, freeing, duplicating and tinting.
#include "toolkit/qvsymbol.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"

// Loads symbols from files below a root directory and keeps them in a global list of groups, each
// with its own chain of symbols. QvFindSymbol searches the list first and loads and appends on a
// miss; symbols in the list belong to it and are freed through the delete functions, while those
// from QvLoadSymbol or QvDuplicateSymbol belong to the caller. A record may hold an image, a
// bitmap or both, plus saved copies of the untinted pixels and palette, from which tinting and
// restoring work.
char QvSymbolRootPath[256] = "";
// Doubly linked, in order of creation; null when no group exists.
QvSymbolGroup* QvSymbolList = nullptr;
double QvImageLoadPcntDone = 0.0;

// A refused path clears the root rather than keeping the old one, so that later loads fail instead
// of reading from another directory.
int QvSetSymbolRoot(const char* path) {
  if (Qv_take_dir(QvSymbolRootPath, sizeof QvSymbolRootPath, path)) return 1;
  QvSymbolRootPath[0] = '\0';
  return 0;
}

namespace {

// As a key colour or tint this value means that there is none.
constexpr PgColor_t kNoColour = Pg_TRANSPARENT;

// A name a record keeps whole (48 characters): a longer one, cut, would be another symbol's.
bool KeptWhole(const char* name) { return strlen(name) <= static_cast<size_t>(QV_SYMBOL_NAME_MAX); }

// Group and symbol names come from mimic files and database texts: each must name one entry
// of its directory, and be kept whole.
bool SingleComponent(const char* name) {
  return name != nullptr && *name != '\0' && strchr(name, '/') == nullptr &&
         strcmp(name, ".") != 0 && strcmp(name, "..") != 0 && KeptWhole(name);
}

// Upper and lower case differ.
bool SameName(const char* kept, const char* name) { return strcmp(kept, name) == 0; }

// strncpy leaves no terminator on a source that fills the field, hence the explicit one; dst has
// QV_SYMBOL_NAME_MAX + 1 bytes.
void CopyName(char* dst, const char* src) {
  strncpy(dst, src, QV_SYMBOL_NAME_MAX);
  dst[QV_SYMBOL_NAME_MAX] = '\0';
}

void* CopyOf(const void* src, size_t size, const char* function) {
  // malloc(0) may return null, which would be taken for lack of memory.
  void* p = malloc(size ? size : 1);
  if (p == nullptr) Qvmemfail(function);
  memcpy(p, src, size);
  return p;
}

// bpl is the length of a stored row, including any padding, so the width is not used.
size_t PixelDataSize(const PhImage_t* image) {
  return static_cast<size_t>(image->bpl) * image->size.h;
}

bool HasPalette(const PhImage_t* image) { return image->palette != nullptr && image->colors > 0; }

// Saved copies of the image's pixels and palette as they are now.
void SaveOriginal(QvSymbol* symbol, const char* function) {
  // Earlier copies are not freed here; a symbol that has some must go through DropSaved first.
  const PhImage_t* image = symbol->image;
  if (image->image != nullptr)
    symbol->saved_pixels = static_cast<uint8_t*>(CopyOf(image->image, PixelDataSize(image), function));
  if (HasPalette(image))
    symbol->saved_palette = static_cast<PgColor_t*>(
        CopyOf(image->palette, static_cast<size_t>(image->colors) * sizeof(PgColor_t), function));
}

void DropSaved(QvSymbol* symbol) {
  free(symbol->saved_pixels);
  free(symbol->saved_palette);
  // Nulled so that a second call frees nothing twice and tinting knows to save anew.
  symbol->saved_pixels = nullptr;
  symbol->saved_palette = nullptr;
}

QvSymbolGroup* GroupOf(const char* name) {
  for (QvSymbolGroup* g = QvSymbolList; g; g = g->next)
    if (SameName(g->name, name)) return g;
  return nullptr;
}

// The extension a symbol file is loaded with.
const char* KindOf(const char* ext) {
  // ".png" and "png" both give "png", so a search and a load agree on the kind. The result may
  // point into ext.
  if (ext == nullptr || *ext == '\0') return "bmp";
  return *ext == '.' ? ext + 1 : ext;
}

// With a kind, the symbol of that file only: PixelEdit saves one name in several kinds, and
// each object shows its own file. Without one, the first of the name.
QvSymbol* SymbolOf(const QvSymbolGroup* group, const char* name, const char* kind = nullptr) {
  for (QvSymbol* s = group->first; s; s = s->next)
    if (SameName(s->name, name) && (kind == nullptr || SameName(s->ext, kind))) return s;
  return nullptr;
}

// Takes a listed symbol out of the list and frees it.
void DropListed(QvSymbol* symbol) {
  // QvFreeSymbol refuses a record with this flag, so it goes first. The links are the caller's
  // work: QvDeleteSymbol joins the neighbours beforehand, and DeleteGroupNode drops the whole
  // chain.
  symbol->options &= ~QV_SYMBOL_LISTED;
  QvFreeSymbol(&symbol, 1);
}

void DeleteGroupNode(QvSymbolGroup* group, int delete_symbols) {
  if (delete_symbols) {
    for (QvSymbol* s = group->first; s;) {
      // Read before the record is freed.
      QvSymbol* next = s->next;
      DropListed(s);
      s = next;
    }
    group->first = nullptr;
  }
  // A group without a predecessor is the head, so the list itself moves on.
  if (group->prev)
    group->prev->next = group->next;
  else
    QvSymbolList = group->next;
  if (group->next) group->next->prev = group->prev;
  free(group);
}

}  // namespace

// ---- loader ----

void QvImageLoadProgress(int value) {
  QvImageLoadPcntDone = (value >> 16) + (value & 0xFFFF) / 10000;
}

void QvImageLoadWarning(const char* text) {
  printf("%s\n", text ? text : "");
  fflush(stdout);
}

void QvImageLoadError(const char* text) {
  // Only the load fails: a viewer or an editor with unsaved work goes on.
  printf("%s\n", text ? text : "");
  fflush(stdout);
}

// The caller owns the image. A null result has already set message 25001 with the path.
PhImage_t* QvLoadImage(const char* path, const PxMethods_t* methods) {
  PhImage_t* image = PxLoadImage(path, methods);
  if (image == nullptr) QvSetErrMsg(25001, path ? path : "");
  return image;
}

// ---- loading ----

QvSymbol* QvLoadSymbol(const char* group, const char* name, const char* ext, unsigned forms,
                       PgColor_t trans_colour, int make_mask, int key_transparent) {
  ext = KindOf(ext);
  // Formatted before the checks so that the message below can name the path asked for.
  int n = snprintf(PW_FullPath, sizeof PW_FullPath, "%s/%s/%s.%s", QvSymbolRootPath,
                   group ? group : "", name ? name : "", ext);
  // Without a root (none set, or one refused) the path would start at the file system's root.
  if (QvSymbolRootPath[0] == '\0' || !SingleComponent(group) || !SingleComponent(name) ||
      strchr(ext, '/') != nullptr || strlen(ext) > static_cast<size_t>(QV_SYMBOL_EXT_MAX) ||
      n < 0 || n >= static_cast<int>(sizeof PW_FullPath)) {
    QvSetErrMsg(25001, PW_FullPath);
    return nullptr;
  }
  PxMethods_t methods{};
  if (make_mask) methods.flags |= PX_TRANSPARENT;
  if (strcmp(ext, "jpg") == 0 || strcmp(ext, "jpeg") == 0) methods.flags |= PX_DIRECT_COLOR;
  // Without flags no methods are passed at all.
  PhImage_t* image = QvLoadImage(PW_FullPath, methods.flags ? &methods : nullptr);
  if (image == nullptr) return nullptr;

  auto* symbol = static_cast<QvSymbol*>(calloc(1, sizeof(QvSymbol)));
  if (symbol == nullptr) Qvmemfail("QvLoadSymbol()");
  CopyName(symbol->name, name);
  CopyName(symbol->group, group);
  snprintf(symbol->ext, sizeof symbol->ext, "%s", ext);
  symbol->size = image->size;
  symbol->trans_colour = trans_colour;
  // Records what was asked for. QvFindSymbol relies on it to decide whether a missing form is
  // still to be made.
  symbol->forms = static_cast<uint16_t>(forms);
  symbol->options = static_cast<uint8_t>((make_mask ? QV_SYMBOL_MASK : 0) |
                                         (key_transparent ? QV_SYMBOL_KEY_OUT : 0));
  if (forms & QV_SYMBOL_BITMAP)
    symbol->bitmap = QvImage2Bitmap(image, &symbol->size, trans_colour, !key_transparent);
  // The bitmap has been made from the image by now, so the image can go when only the bitmap was
  // wanted.
  if (!(forms & QV_SYMBOL_IMAGE)) {
    QvFreeImage(&image, 1);
    return symbol;
  }
  symbol->image = image;
  // Taken at load, before any tint can change the pixels.
  SaveOriginal(symbol, "QvLoadSymbol()");
  // Without a key colour an image with its own transparency (a PNG's alpha) keeps its mask: one
  // made for no colour would draw every pixel.
  if (make_mask && !(trans_colour == kNoColour && image->mask_bm != nullptr))
    QvMakeImageTransMask(image, trans_colour);
  return symbol;
}

// Loads as QvLoadSymbol does, then turns each form the symbol has. If the image cannot be rotated,
// the symbol comes back as loaded.
QvSymbol* QvLoadRotatedSymbol(const char* group, const char* name, const char* ext,
                              unsigned forms, PgColor_t trans_colour, int make_mask,
                              int key_transparent, int code) {
  QvSymbol* symbol =
      QvLoadSymbol(group, name, ext, forms, trans_colour, make_mask, key_transparent);
  if (symbol == nullptr || code == QV_ROTATE_NONE) return symbol;
  // The bitmap still has the loaded dimensions after symbol->size has been changed for the rotated
  // image.
  PhDim_t loaded = symbol->size;
  if (symbol->image) {
    PhImage_t* rotated = QvRotateImage(symbol->image, code, trans_colour);
    if (rotated == nullptr) return symbol;
    QvFreeImage(&symbol->image, 1);
    symbol->image = rotated;
    symbol->size = rotated->size;
    // The saved copies have the old row layout; restoring from them would write unrotated pixels
    // into the rotated image.
    DropSaved(symbol);
    SaveOriginal(symbol, "QvLoadRotatedSymbol()");
  }
  if (symbol->bitmap) {
    PhDim_t size;
    QvBitmap* rotated = QvRotateBitmap(symbol->bitmap, &loaded, &size, code);
    if (rotated) {
      QvFreeBitmap(&symbol->bitmap, 1);
      symbol->bitmap = rotated;
      symbol->size = size;
    }
  }
  return symbol;
}

// ---- the list ----

QvSymbolGroup* QvFindSymbolGroup(const char* name, int create) {
  // A name longer than a record keeps cannot be in the list, and cut it could match another group.
  if (name == nullptr || *name == '\0' || !KeptWhole(name)) return nullptr;
  QvSymbolGroup* group = GroupOf(name);
  if (group || !create) return group;
  group = static_cast<QvSymbolGroup*>(calloc(1, sizeof(QvSymbolGroup)));
  if (group == nullptr) Qvmemfail("QvFindSymbolGroup()");
  CopyName(group->name, name);
  // Appended at the end, so the groups keep their order of creation.
  QvSymbolGroup* last = QvSymbolList;
  while (last && last->next) last = last->next;
  if (last) {
    last->next = group;
    group->prev = last;
  } else {
    QvSymbolList = group;
  }
  return group;
}

// With load 0 only the list is searched. A symbol returned stays the list's property and is valid
// until it, its group or the whole list is deleted.
QvSymbol* QvFindSymbol(const char* group, const char* name, int load, const char* ext,
                       unsigned want, PgColor_t trans_colour, int make_mask,
                       int key_transparent) {
  if (group == nullptr || name == nullptr) return nullptr;
  if (!SingleComponent(group) || !SingleComponent(name)) {
    // Refused as the file it names would be: nothing is listed for it.
    if (load) QvLoadSymbol(group, name, ext, want, trans_colour, make_mask, key_transparent);
    return nullptr;
  }
  QvSymbolGroup* g = QvFindSymbolGroup(group, load);
  if (g == nullptr) return nullptr;
  // No extension means "bmp" here too, so the same name loaded as "png" is not a match.
  QvSymbol* symbol = SymbolOf(g, name, KindOf(ext));
  if (symbol == nullptr) {
    if (!load) return nullptr;
    symbol = QvLoadSymbol(group, name, ext, want, trans_colour, make_mask, key_transparent);
    if (symbol == nullptr) return nullptr;
    QvSymbol* last = g->first;
    while (last && last->next) last = last->next;
    if (last) {
      last->next = symbol;
      symbol->prev = last;
    } else {
      g->first = symbol;
    }
    // From here on QvFreeSymbol leaves the record alone.
    symbol->options |= QV_SYMBOL_LISTED;
    return symbol;
  }
  // A listed symbol lacking the wanted form gets it from the one it has, without reading the file
  // again. For example, one loaded as bitmap only gains an image when a caller first wants it.
  if ((want & QV_SYMBOL_IMAGE) && symbol->image == nullptr && !(symbol->forms & QV_SYMBOL_IMAGE) &&
      symbol->bitmap) {
    PhImage_t* image = QvBitmap2Image(symbol->bitmap, &symbol->size, Pg_IMAGE_DIRECT_888,
                                      trans_colour, make_mask);
    if (image) {
      symbol->image = image;
      symbol->forms |= QV_SYMBOL_IMAGE;
      // Only the mask bit follows the new image; the key bit describes the bitmap and stays.
      symbol->options = static_cast<uint8_t>((symbol->options & ~QV_SYMBOL_MASK) |
                                             (make_mask ? QV_SYMBOL_MASK : 0));
    }
  }
  // A bitmap that was asked for at load but could not be made is not tried again, as its bit in
  // forms is set.
  if ((want & QV_SYMBOL_BITMAP) && symbol->bitmap == nullptr &&
      !(symbol->forms & QV_SYMBOL_BITMAP) && symbol->image) {
    QvBitmap* bitmap = QvImage2Bitmap(symbol->image, &symbol->size, trans_colour, !key_transparent);
    if (bitmap) {
      symbol->bitmap = bitmap;
      symbol->forms |= QV_SYMBOL_BITMAP;
      symbol->options = static_cast<uint8_t>((symbol->options & ~QV_SYMBOL_KEY_OUT) |
                                             (key_transparent ? QV_SYMBOL_KEY_OUT : 0));
    }
  }
  return symbol;
}

// Takes the first symbol of the name, whatever its kind. Returns 0 when deleted and -1 when not
// found.
int QvDeleteSymbol(const char* group, const char* name) {
  if (group == nullptr || name == nullptr) return -1;
  QvSymbolGroup* g = QvFindSymbolGroup(group, 0);
  QvSymbol* symbol = g ? SymbolOf(g, name) : nullptr;
  if (symbol == nullptr) return -1;
  // Unlinked while the record still exists, since DropListed frees it.
  if (symbol->prev)
    symbol->prev->next = symbol->next;
  else
    g->first = symbol->next;
  if (symbol->next) symbol->next->prev = symbol->prev;
  DropListed(symbol);
  // A group does not outlive its last symbol when that is deleted here.
  if (g->first == nullptr) DeleteGroupNode(g, 1);
  return 0;
}

// With delete_symbols 0 only the group node is removed and freed, and its symbol records are left
// alone.
int QvDeleteSymbolGroup(const char* name, int delete_symbols) {
  QvSymbolGroup* g = QvFindSymbolGroup(name, 0);
  if (g == nullptr) return -1;
  DeleteGroupNode(g, delete_symbols);
  return 0;
}

void QvDeleteSymbolList() {
  while (QvSymbolList) DeleteGroupNode(QvSymbolList, 1);
}

// ---- records ----

void QvFreeSymbol(QvSymbol** symbol, int free_record) {
  if (symbol == nullptr || *symbol == nullptr) return;
  QvSymbol* s = *symbol;
  // Freeing a listed record would leave its neighbours pointing at freed memory.
  if (s->options & QV_SYMBOL_LISTED) {
    if (Monitor)
      printf("QvFreeSymbol(): Attempt to free a member of the global symbol list\n"
             "Use QvDeleteSymbol() instead\n");
    return;
  }
  if (s->image) {
    // Set before the release so that it covers all the data the image holds.
    s->image->flags |= Ph_RELEASE_IMAGE_ALL;
    QvFreeImage(&s->image, 1);
  }
  DropSaved(s);
  QvFreeBitmap(&s->bitmap, 1);
  // With free_record 0 the contents go but the record stays with the caller, and *symbol still
  // points to it.
  if (free_record) {
    free(s);
    *symbol = nullptr;
  }
}

// The record is copied whole, then each pointer it owns is replaced by a copy, so the two can be
// changed and freed independently. The tint state comes along with the image as it is now.
QvSymbol* QvDuplicateSymbol(const QvSymbol* symbol) {
  if (symbol == nullptr) return nullptr;
  auto* copy = static_cast<QvSymbol*>(malloc(sizeof(QvSymbol)));
  if (copy == nullptr) Qvmemfail("QvDuplicateSymbol()");
  *copy = *symbol;
  // The copy is in no list, so the caller frees it with QvFreeSymbol.
  copy->options &= ~QV_SYMBOL_LISTED;
  copy->prev = copy->next = nullptr;
  copy->image = symbol->image ? QvRotateImage(symbol->image, QV_ROTATE_NONE, symbol->trans_colour)
                              : nullptr;
  // Cleared first: if the conditions below fail, the copied pointers would otherwise be freed by
  // both records.
  copy->saved_pixels = nullptr;
  copy->saved_palette = nullptr;
  // The copy keeps the original's untinted pixels and palette, so that it restores and
  // tints as the original does.
  if (symbol->saved_pixels && copy->image && copy->image->image)
    copy->saved_pixels = static_cast<uint8_t*>(
        CopyOf(symbol->saved_pixels, PixelDataSize(copy->image), "QvDuplicateSymbol()"));
  if (symbol->saved_palette && copy->image && HasPalette(copy->image))
    copy->saved_palette = static_cast<PgColor_t*>(
        CopyOf(symbol->saved_palette, static_cast<size_t>(copy->image->colors) * sizeof(PgColor_t),
               "QvDuplicateSymbol()"));
  // Rotation by nothing serves as the copy.
  copy->bitmap = symbol->bitmap
                     ? QvRotateBitmap(symbol->bitmap, &symbol->size, nullptr, QV_ROTATE_NONE)
                     : nullptr;
  return copy;
}

// ---- tinting ----

void QvColoriseImage(QvSymbol* symbol, PgColor_t key_colour, PgColor_t tint) {
  if (symbol == nullptr || symbol->image == nullptr || tint == kNoColour) return;
  PhImage_t* image = symbol->image;
  symbol->tinted = 1;
  symbol->tinted_key = key_colour;
  symbol->tinted_with = tint;
  // Direct colour images are tinted pixel by pixel; 0 sends others to the palette branch.
  int bytes = image->type == Pg_IMAGE_DIRECT_888 ? 3 : image->type == Pg_IMAGE_DIRECT_8888 ? 4 : 0;
  if (bytes && image->image) {
    if (symbol->saved_pixels == nullptr)
      symbol->saved_pixels =
          static_cast<uint8_t*>(CopyOf(image->image, PixelDataSize(image), "QvColoriseImage()"));
    // A symbol has few colours: the last conversion is kept.
    PgColor_t last_in = kNoColour, last_out = kNoColour;
    for (int y = 0; y < image->size.h; ++y) {
      // Read from the saved pixels, not from the image, so a second tint replaces the first
      // instead of adding to it.
      const uint8_t* src = symbol->saved_pixels + static_cast<size_t>(y) * image->bpl;
      uint8_t* dst = image->image + static_cast<size_t>(y) * image->bpl;
      for (int x = 0; x < image->size.w; ++x, src += bytes, dst += bytes) {
        PgColor_t pixel = 0;
        // The lowest byte comes first: 0x10, 0x20, 0x30 become 0x302010. The loop that writes the
        // result takes it apart in the same order.
        for (int b = 0; b < bytes; ++b) pixel |= static_cast<PgColor_t>(src[b]) << (8 * b);
        // Pixels of the key colour are not written, so the transparent parts take no tint.
        if (pixel == key_colour) continue;
        if (pixel != last_in) {
          last_in = pixel;
          QvConvertColor(&pixel, &last_out, tint);
        }
        for (int b = 0; b < bytes; ++b) dst[b] = static_cast<uint8_t>(last_out >> (8 * b));
      }
    }
  } else if (HasPalette(image)) {
    if (symbol->saved_palette == nullptr)
      symbol->saved_palette = static_cast<PgColor_t*>(
          CopyOf(image->palette, static_cast<size_t>(image->colors) * sizeof(PgColor_t),
                 "QvColoriseImage()"));
    // Only the palette entries change; the pixels keep their indexes. The source is again the
    // saved palette.
    for (int i = 0; i < image->colors; ++i)
      if (symbol->saved_palette[i] != key_colour)
        QvConvertColor(&symbol->saved_palette[i], &image->palette[i], tint);
  }
}

// The saved copies are kept, so the symbol can be tinted and restored again. Without copies the
// image stays as it is.
void QvRestoreOriginalImage(QvSymbol* symbol) {
  if (symbol == nullptr || symbol->image == nullptr) return;
  PhImage_t* image = symbol->image;
  symbol->tinted = 0;
  if (HasPalette(image) && symbol->saved_palette)
    memcpy(image->palette, symbol->saved_palette, static_cast<size_t>(image->colors) * sizeof(PgColor_t));
  if (symbol->saved_pixels && image->image)
    memcpy(image->image, symbol->saved_pixels, PixelDataSize(image));
}
