// The server's database files: record types (RecTypes.dat), field files (.rfd), group files
// (.Group / .BUGroup) and the real-time values file (.rtd / .BUrtd).
// Each binary layout is encoded and decoded here and nowhere else, byte by byte, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "server/Zarn/model.h"

// ---- Record-type and field files (text) ----------------------------------------------------

// One line of RecTypes.dat: "name,number,size,inheritance".
struct RecTypeLine {
  std::string name;        // cut to 80 characters
  uint8_t number = 0;
  int32_t dataSize = 0;
  uint8_t inheritance = 0;
  int lineNumber = 0;      // in the file, from 1
  bool numbersGood = true; // false: badField is not a whole decimal number (or no size)
  std::string badField;
};

// One line of <type>.rfd: "id,kind,offset,value,name[,flagmask]".
struct FieldLine {
  int16_t id = 0;
  char kind = 0;
  int32_t offset = 0;
  int32_t value = 0;       // bit mask for kind 'F', otherwise the length in bytes
  std::string name;        // cut to 48 characters
  uint8_t flagMask = 0;
};

// Parse the text of a record-type file / field file. Skipped lines leave no trace.
std::vector<RecTypeLine> ParseRecTypesText(const std::string& text);
std::vector<FieldLine> ParseFieldText(const std::string& text);

// ---- Group file --------------------------------------------------------------------------
// The file is the byte images of the model's nodes one after the other (model.h encodes and
// decodes each node): the group, then per item its 21 bytes and its records (93 + s bytes).

namespace GroupFile {
// Larger sizes and counts than these mark a corrupt file.
constexpr int32_t kMaxDataSize = 64000;
const char* const kSuffix = ".Group";
const char* const kBackupSuffix = ".BUGroup";
}  // namespace GroupFile

struct GroupFileRecord {
  RecordImageHead head;
  std::vector<uint8_t> data;  // exactly the item's data size
};
struct GroupFileItem {
  ItemImage head;
  std::vector<GroupFileRecord> records;
};
struct GroupFileImage {
  GroupImage head;
  std::vector<GroupFileItem> items;
};

enum class GroupDecode { kOk, kShortHeader, kBadVersion, kCorrupt };
// Decodes a whole group file. A file cut short, with impossible sizes or counts, or with
// bytes after its last record is kCorrupt: loading half a group would lose records at the
// next save.
GroupDecode DecodeGroupFile(const uint8_t* bytes, size_t size, GroupFileImage& image);
// The whole file of a group of the model.
std::vector<uint8_t> EncodeGroupFile(const DbGroup& group);

// ---- Real-time values file ---------------------------------------------------------------

namespace RtValuesFile {
constexpr char kSignature[] = "_ZarnRTDataValues_&V03_090412";
constexpr size_t kSignatureSize = 30;  // 29 characters and a NUL
constexpr size_t kBlockSize = 68;      // one RecordHeader
constexpr size_t kTrailerSize = 4;
static_assert(sizeof(kSignature) == kSignatureSize);
const char* const kSuffix = ".rtd";
const char* const kBackupSuffix = ".BUrtd";
}  // namespace RtValuesFile

// The whole file from the 68-byte blocks: signature, blocks, u32 trailer (the file's length).
std::vector<uint8_t> EncodeRtValues(const std::vector<const uint8_t*>& blocks);
// Checks length trailer and signature of an open file; prints the reason when bad.
// 1 good, 0 bad.
int CheckRtFile(std::FILE* file, const char* name);

// ---- Small file helpers ------------------------------------------------------------------

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);
// Writes a temporary file in the same directory, fsyncs it and renames it over path, so a
// crash or a full disk never leaves a truncated file. false (errno set) on failure, and then
// the old file stays as it was. The file's modification time is modified when given (a copy
// keeps its original's), else the precise time of its writing.
bool WriteFileAtomically(const std::string& path, const uint8_t* data, size_t size,
                         const struct timespec* modified = nullptr);

// ---- Load and save against the in-memory model --------------------------------------------

// Directories used by the load and save procedures: set by the server at start-up.
void SetDatabaseDirs(const std::string& defaultDir, const std::string& databaseDir);
const std::string& DbDefaultDir();
const std::string& DbDatabaseDir();

// Loads the record types and field definitions (in the default directory) and every group
// file (in the database directory). Ends the process as the failure rules say.
void LoadDatabase();
int LoadRecTypes(const char* path);  // number of types read
void FillInFieldData(RecTypeDef* type);
void LoadFieldData();
// 1 loaded, 0 refused or unreadable.
int NLoadGroup(const char* path, const char* groupName);
// Saves one group (or every group when groupName is null) to its group or backup file.
// 1 after a named group, 0 after all groups or when the named group does not exist.
// allWritten (when given) is set false when a file could not be written.
int SaveDatabase(const char* groupName, bool backup, bool* allWritten = nullptr);
void LoadAllRtValues();
void SaveAllRtValues();
// A save of groups (as SaveDatabase) with the real-time values, written before the groups.
int SaveDatabaseAndValues(const char* groupName, bool backup, bool* allWritten = nullptr);
