// The symbol library: small pictures that mimics, trends and the symbol editor draw.
//
// A library is a root directory with one subdirectory per symbol group and one image file
// per symbol, "<root>/<group>/<name>.<extension>" ("bmp" when none is given). Loaded symbols
// are kept in a process-wide list grouped by group name, in the order of creation; a symbol
// is found there and loaded on first use. Records loaded or duplicated directly belong to
// their caller, who frees them with QvFreeSymbol.
#pragma once

#include <cstdint>

#include "platform/gui/geometry.h"
#include "platform/gui/image.h"
#include "toolkit/qvbitmap.h"

// Forms of a symbol (forms and want).
constexpr unsigned QV_SYMBOL_IMAGE = 0x1;
constexpr unsigned QV_SYMBOL_BITMAP = 0x2;
// Options of a symbol record.
constexpr unsigned QV_SYMBOL_MASK = 0x1;     // a transparency mask was made for the image
constexpr unsigned QV_SYMBOL_KEY_OUT = 0x2;  // the key colour is left out of the bitmap
constexpr unsigned QV_SYMBOL_LISTED = 0x4;   // the record belongs to the global list

// Longest group and symbol name.
constexpr int QV_SYMBOL_NAME_MAX = 48;
// Longest file extension (the kind of image) a symbol is loaded from.
constexpr int QV_SYMBOL_EXT_MAX = 15;

struct QvSymbol {
  char name[QV_SYMBOL_NAME_MAX + 1];   // file name without extension
  char group[QV_SYMBOL_NAME_MAX + 1];
  char ext[QV_SYMBOL_EXT_MAX + 1];     // the extension of the file, without the dot
  PhDim_t size;                        // as loaded (rotated size after a rotation)
  PgColor_t trans_colour;              // the key colour
  uint16_t forms;                      // QV_SYMBOL_IMAGE, QV_SYMBOL_BITMAP
  uint8_t options;                     // QV_SYMBOL_MASK, QV_SYMBOL_KEY_OUT, QV_SYMBOL_LISTED
  PhImage_t* image;                    // NULL when absent
  QvBitmap* bitmap;                    // NULL when absent
  uint8_t* saved_pixels;               // the image's pixels as loaded (for tinting), or NULL
  PgColor_t* saved_palette;            // a palette image's palette as loaded, or NULL
  // The tint the image holds now (QvColoriseImage), none after QvRestoreOriginalImage: the
  // objects that share the symbol each tint it to their own colour before they draw it.
  uint8_t tinted;
  PgColor_t tinted_key, tinted_with;
  QvSymbol* prev;                      // neighbours in the group
  QvSymbol* next;
};

struct QvSymbolGroup {
  char name[QV_SYMBOL_NAME_MAX + 1];
  QvSymbol* first;
  QvSymbolGroup* prev;
  QvSymbolGroup* next;
};

// The library's root directory, set before symbols are loaded.
extern char QvSymbolRootPath[256];
// Sets the library's root to path whole: 1. A path that does not fit is refused with message
// 7003 (cut, it would name another directory) and the root is left empty, so that no symbol
// is taken from elsewhere: 0.
int QvSetSymbolRoot(const char* path);
// The first group of the list of loaded symbols, NULL when empty.
extern QvSymbolGroup* QvSymbolList;
// The last progress the image loader reported (percent).
extern double QvImageLoadPcntDone;

// A new record (not listed) of the symbol file with the forms asked for; the image gets a
// transparency mask for trans_colour with make_mask, the bitmap leaves the key colour out with
// key_transparent. NULL with text 25001 and the path in PW_err_msg when the file cannot be
// loaded, a name is not a single file name or the extension is longer than QV_SYMBOL_EXT_MAX.
QvSymbol* QvLoadSymbol(const char* group, const char* name, const char* ext, unsigned forms,
                       PgColor_t trans_colour, int make_mask, int key_transparent);
// The same, rotated or flipped by code (rotation codes of qvbitmap.h; 0 none). A failed
// rotation leaves the symbol unrotated.
QvSymbol* QvLoadRotatedSymbol(const char* group, const char* name, const char* ext,
                              unsigned forms, PgColor_t trans_colour, int make_mask,
                              int key_transparent, int code);
// The listed group of the name, appended when absent and create is set; NULL for an empty
// name or when absent.
QvSymbolGroup* QvFindSymbolGroup(const char* name, int create);
// The listed symbol of the group, name and extension (NULL or "" is "bmp", a leading dot is
// left out), loaded and listed on first use when load is set, with the forms of want made from
// each other when missing. NULL when not found or not loadable. One name may be saved in
// several kinds of image: each file is its own symbol.
QvSymbol* QvFindSymbol(const char* group, const char* name, int load, const char* ext,
                       unsigned want, PgColor_t trans_colour, int make_mask,
                       int key_transparent);
// Remove a listed symbol (the first of the name, whatever its kind; an emptied group goes too), a group (with delete_symbols its
// symbols too) or the whole list, and free them. 0, or -1 when not listed.
int QvDeleteSymbol(const char* group, const char* name);
int QvDeleteSymbolGroup(const char* name, int delete_symbols);
void QvDeleteSymbolList();
// Frees what the record owns and, with free_record, the record (*symbol becomes NULL). A
// listed record is left alone (use QvDeleteSymbol).
void QvFreeSymbol(QvSymbol** symbol, int free_record);
// A new record (not listed) with its own copies of everything.
QvSymbol* QvDuplicateSymbol(const QvSymbol* symbol);

// Tints the symbol's image: every pixel (palette entry) of its loaded colours but key_colour
// becomes QvConvertColor of it with tint; -1 does nothing. QvRestoreOriginalImage undoes it.
void QvColoriseImage(QvSymbol* symbol, PgColor_t key_colour, PgColor_t tint);
void QvRestoreOriginalImage(QvSymbol* symbol);

// Loads an image file; NULL with text 25001 and the path in PW_err_msg.
PhImage_t* QvLoadImage(const char* path, const PxMethods_t* methods);
// Functions for the image loader's method table: progress (16.16 percent) into
// QvImageLoadPcntDone; warnings and errors printed (an error fails that load only).
void QvImageLoadProgress(int value);
void QvImageLoadWarning(const char* text);
void QvImageLoadError(const char* text);
