// Program settings files: "[Section]" lines and "Key=Value" lines below them, read into a
// context and written back whole. A context opened for writing starts from the file as it
// stands (when there is one) and replaces it at close through an atomic file replace, so a
// failed write leaves the old file untouched. Lines the reader does not understand are kept.
#pragma once

struct PxCONFIG_CONTEXT;

enum : int {
  PxCONFIG_READ = 0,    // the file must exist
  PxCONFIG_WRITE = 1,   // created when missing, written at close
  PxCONFIG_CREATE = 2,  // as WRITE, starting from an empty file
};
enum : int {
  PXCONFIG_FMT_INT_DECIMAL = 0,
  PXCONFIG_FMT_INT_HEX = 1,
};

// Opens the file; null when it cannot be read for PxCONFIG_READ, or cannot be read although
// it exists for PxCONFIG_WRITE. flags are not read.
PxCONFIG_CONTEXT* PxConfigOpenCx(const char* file, int mode, int flags);
// Writes a context opened for writing (0 written, -1 failed) and frees it; 0 for a context
// opened for reading or null.
int PxConfigCloseCx(PxCONFIG_CONTEXT* context);
// *value := the integer of entry in section (decimal, or hexadecimal after "0x"), or deflt
// when there is none or it is not a number. 1 when found, 0 when the default was taken.
int PxConfigReadIntCx(PxCONFIG_CONTEXT* context, const char* section, const char* entry,
                      int deflt, int* value);
// Sets entry of section to value, adding the section at the end and the entry at the end of
// its section when missing. 1, or 0 for a context opened for reading or a null name.
int PxConfigWriteIntCx(PxCONFIG_CONTEXT* context, const char* section, const char* entry,
                       int format, int value);
