// A mimic's dynamic links and its dynamics file (<mimic>.dyn in the picture directory).
//
// The link list holds one DynLinkNode per linked object; each node a chain of DynRec records.
// A database link (type 0) ties the object to one record and holds a chain of DynField entries,
// each a field of the record driving one dynamic, with the dynamic's value array. An action
// link (types 201 to 214) carries its data opaque.
//
// The file (little-endian): the 20-byte header "DYNDEF_3.11" padded with NUL bytes; then per
// linked object its 22-byte node, and each of its records as the 20-byte record header, the
// data (length bytes), and for database links the field entries, each 32 bytes followed by
// element size x count value bytes. Pointer words are stored as 1 where a block exists, else
// 0, and never used when read.
#pragma once

#include <cstdint>
#include <string>

#include "mimic/objects/gob.h"

constexpr const char kDynFileVersion[] = "DYNDEF_3.11";
constexpr int kDynFileHeaderSize = 20;
constexpr int kDynNodeSize = 22;
constexpr int kDynRecHeaderSize = 20;
constexpr int kDynDbLinkSize = 216;       // a database link, header included
constexpr int kDynRecBufferSize = 224;    // the reader's record buffer
constexpr int kDynRecMaxData = kDynRecBufferSize - kDynRecHeaderSize;  // 204
constexpr int kDynFieldSize = 32;
constexpr int32_t kDynValuesMaxBytes = 1 << 20;  // element size x count read at most

// Record types.
enum : int32_t { DYN_DB_LINK = 0, DYN_EDITOR_ONLY = 999 };
// Option flags of a link (DynRec::flags) the file carries.
enum : int32_t {
  DYN_OPERATOR_CONTROL = 0x80,
  DYN_CARRIES_VALUE = 0x400,
  DYN_DEFAULT_SERVER = 0x4000,  // the link's record is on the default server, whatever it names
  DYN_RUNTIME_FLAGS = 0x30000,  // the viewer's own state, cleared when read
};
// Flag mask of a field entry: the field is shown in alternative units.
constexpr uint8_t kDynFieldAltUnits = 0x80;
// Dynamic types of the value layouts the reader looks after.
enum : uint16_t { DYN_MOVE_X = 4, DYN_MOVE_Y = 5, DYN_DIALOG_LIST = 80 };

#pragma pack(push, 1)
// The data of a database link (bytes 20 to 215 of its record).
struct DynDbLink {
  char server[13];          // 20
  char group[81];           // 33
  char record[82];          // 114
  int16_t record_type;      // 196
  uint8_t reserved198[2];   // 198
  uint32_t watched_word;    // 200: run-time: the viewer's watched record
  uint16_t field_count;     // 204
  uint8_t units_index;      // 206: run-time
  uint8_t indirect_type;    // 207: record type 7: the addressed records' type (0: direct)
  uint32_t fields_word;     // 208
  uint32_t indirect_word;   // 212: run-time
};
static_assert(sizeof(DynDbLink) == kDynDbLinkSize - kDynRecHeaderSize);
static_assert(offsetof(DynDbLink, group) == 13 && offsetof(DynDbLink, record) == 94 &&
              offsetof(DynDbLink, record_type) == 176 && offsetof(DynDbLink, watched_word) == 180 &&
              offsetof(DynDbLink, field_count) == 184 && offsetof(DynDbLink, units_index) == 186 &&
              offsetof(DynDbLink, indirect_type) == 187 && offsetof(DynDbLink, fields_word) == 188 &&
              offsetof(DynDbLink, indirect_word) == 192);

// A field entry as stored.
struct DynFieldImage {
  uint32_t next_word;    // 0
  uint16_t field;        // 4: field number
  int16_t kind;          // 6: field kind letter
  int16_t offset;        // 8: byte offset in the record
  int16_t size;          // 10: size; kind 'F': the bit mask
  uint16_t dyn_type;     // 12
  uint8_t flag_mask;     // 14
  uint8_t units_index;   // 15: run-time
  int32_t elem_size;     // 16
  int32_t elem_count;    // 20
  uint32_t values_word;  // 24
  uint32_t buffer_word;  // 28: run-time
};
static_assert(sizeof(DynFieldImage) == kDynFieldSize);
static_assert(offsetof(DynFieldImage, field) == 4 && offsetof(DynFieldImage, kind) == 6 &&
              offsetof(DynFieldImage, offset) == 8 && offsetof(DynFieldImage, size) == 10 &&
              offsetof(DynFieldImage, dyn_type) == 12 && offsetof(DynFieldImage, flag_mask) == 14 &&
              offsetof(DynFieldImage, elem_size) == 16 && offsetof(DynFieldImage, elem_count) == 20 &&
              offsetof(DynFieldImage, values_word) == 24 && offsetof(DynFieldImage, buffer_word) == 28);

// A record header as stored.
struct DynRecHeader {
  uint32_t next_word;  // 0
  int32_t type;        // 4
  int32_t length;      // 8: bytes of data after the header
  int32_t flags;       // 12
  uint16_t key;        // 16: shortcut key cap (0 none)
  uint16_t modifiers;  // 18
};
static_assert(sizeof(DynRecHeader) == kDynRecHeaderSize);

// A node as stored.
struct DynLinkNodeImage {
  uint32_t gob_id;      // 0
  uint32_t gob_word;    // 4
  uint16_t count;       // 8
  uint32_t first_word;  // 10
  uint32_t next_word;   // 14
  uint32_t prev_word;   // 18
};
static_assert(sizeof(DynLinkNodeImage) == kDynNodeSize);
#pragma pack(pop)

// One database-driven dynamic of a database link.
struct DynField {
  DynField* next;
  DynFieldImage e;   // the stored entry; its words are set when written
  uint8_t* values;   // elem_size x elem_count bytes, or NULL
  void* buffer;      // run-time buffer of the program (freed with the entry)
};

// One link of an object: the stored header and data (data[0] is record byte 20), with what
// hangs from it.
struct DynRec {
  DynRec* next;
  DynRecHeader h;
  uint8_t data[kDynRecMaxData];
  DynField* fields;  // database links: the field chain
  void* watched;     // run-time: the viewer's watched record
  void* indirect;    // run-time: the viewer's indirect-link record
};

// The links of one object.
struct DynLinkNode {
  uint32_t uGobId;
  Gob* spGob;
  uint16_t uNumDynLinks;
  DynRec* first;
  DynLinkNode* next;
  DynLinkNode* prev;
};

// The data of a database link; NULL for other records.
DynDbLink* DynDbLinkOf(DynRec* rec);

// Replaces the list by the links of <picture directory>/<name>.dyn, each node bound to the
// drawing's object of its id (none when absent). A missing file leaves the list empty; a file
// of another version loads nothing (printed). The nodes come out in the reverse order of the
// file. Flag masks of the field entries are refreshed from the link's server when it answers.
// Returns 1 when the file was read whole (or there is none), 0 when some of it could not be
// taken (another version, a damaged or cut record): saving the list then keeps less than the
// file holds.
int LoadDynRecs(DynLinkNode** list, const char* name, const MimicDrawing* drawing);
// Replaces the list by the links of the dynamics file at path, as LoadDynRecs reads them but
// bound to no object and without asking any server (for a program that looks at what the links
// name). 1 read whole (an empty file too), 0 some of it could not be taken, -1 not opened.
int ReadDynLinks(DynLinkNode** list, const char* path);
// Appends a copy of the record (216 bytes for a database link, else its length + 20) to the
// object's node, made at the head of the list when missing; the record's type is set first.
// A database link's field chain passes to the copy (the caller's record no longer owns it).
// Refused (printed) for a record of length -20.
void AddDynRec(DynLinkNode** list, uint32_t gob_id, Gob* gob, int type, DynRec* rec);
// Appends an allocated record to the node's chain. Returns 1.
int AddDynRecData(DynLinkNode* node, DynRec* rec);
DynLinkNode* FindGobInDynRecList(DynLinkNode* first, uint32_t gob_id);
// Frees every node, record, field entry and value array; the list becomes empty.
void FreeDynamix(DynLinkNode** list);
void FreeDynRecList(DynRec* first);
DynField* FreeFieldList(DynField* first);
void FreeField(DynField* field);

// A new zeroed record, resp. field entry; running out of memory ends the program.
DynRec* AllocDynRec();
DynField* AllocDynField();
// Gives the entry a copy of size x count bytes as its value array, replacing what it had.
void SetDynFieldValues(DynField* field, const void* values, int32_t size, int32_t count);
// Appends the entry at the end of the database link's chain and counts it.
void AddDynField(DynRec* rec, DynField* field);

// Appends the file as it stands for the list: header, then the nodes in list order.
void EncodeDynamix(const DynLinkNode* list, std::string* out);
// Writes <directory>/<name>.dyn (replaced whole). 1 written, 0 not.
int WriteDynamixFile(const DynLinkNode* list, const char* directory, const char* name);
