// Dynamic links and the dynamics file.
#include "mimic/objects/dynamix.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/RecordHeader.h"
#include "client/paths.h"
#include "client/records.h"
#include "mimic/objects/dynvalues.h"
#include "platform/files/files.h"
#include "suite/dvlpaths.h"

namespace {

// A size of 0 must not be passed, as calloc may answer it with null, which would count as out of
// memory. The zeroing matters too: a new DynField has null next, buffer and values, so FreeField
// can take it at any stage of reading.
void* ZeroedOrDie(size_t size) {
  void* block = calloc(1, size);
  if (block == nullptr) MemoryProblem();
  return block;
}

// Reading 0 bytes succeeds without touching the file; anything short of size is a failure.
bool ReadAll(FILE* file, void* data, size_t size) {
  return size == 0 || fread(data, 1, size, file) == size;
}

void Append(std::string* out, const void* data, size_t size) {
  out->append(static_cast<const char*>(data), size);
}

// Pointers are stored as 1 or 0, telling only whether there was something to point at.
uint32_t Word(const void* block) { return block != nullptr ? 1 : 0; }

// The bytes of the value array the entry says it has; 0 when none, -1 when the sizes are
// negative or pass the bound a reader takes.
int64_t ValueBytes(const DynFieldImage& e) {
  if (e.elem_size < 0 || e.elem_count < 0) return -1;
  // Multiplied in 64 bits: 65536 elements of 65536 bytes would come to 0 in 32 bits and pass the
  // bound.
  int64_t n = int64_t{e.elem_size} * e.elem_count;
  return n > kDynValuesMaxBytes ? -1 : n;
}

// A dialog-list value of another size becomes the 98-byte record, its font "helv12" when
// none was stored.
void ConvertDialogList(DynField* field) {
  if (field->e.dyn_type != DYN_DIALOG_LIST || field->values == nullptr ||
      field->e.elem_size == static_cast<int32_t>(sizeof(DialogListInfo)))
    return;
  auto* info = static_cast<DialogListInfo*>(ZeroedOrDie(sizeof(DialogListInfo)));
  // Only the first element is taken, cut to the record's size; a shorter one leaves the rest of
  // the record zero. elem_size is above 0 here, since values is not null.
  memcpy(info, field->values,
         std::min<size_t>(static_cast<size_t>(field->e.elem_size), sizeof(DialogListInfo)));
  // Both names are ended before the font is tested, as the stored bytes may hold no terminator.
  info->file[48] = 0;
  info->font[48] = 0;
  if (info->font[0] == 0) strcpy(info->font, "helv12");
  free(field->values);
  field->values = reinterpret_cast<uint8_t*>(info);
  // Size and count must describe the new block, because ValueBytes works out from them how much
  // EncodeDynamix writes.
  field->e.elem_size = sizeof(DialogListInfo);
  field->e.elem_count = 1;
}

void ClearMoveState(DynField* field) {
  if (field->e.dyn_type != DYN_MOVE_X && field->e.dyn_type != DYN_MOVE_Y) return;
  // A value under 54 bytes is left as it is, since it may not reach the words changed below.
  if (field->values == nullptr || field->e.elem_size < 54) return;
  uint32_t flags;
  memcpy(&flags, field->values, 4);
  flags &= ~uint32_t{MOVE_COMPUTED};
  memcpy(field->values, &flags, 4);
  memset(field->values + offsetof(MoveXYInfo, buddy_word), 0, 4);
}

// The flag mask of the field as the link's server describes it now.
void RefreshFlagMask(const DynDbLink* link, DynField* field) {
  // Type 7 takes the field's description from indirect_type when one is set.
  int type = link->record_type;
  if (type == 7 && link->indirect_type != 0) type = link->indirect_type;
  // One byte longer than the name, so the copy ends in a zero even when the name fills its field.
  char server[sizeof link->server + 1] = {};
  memcpy(server, link->server, sizeof link->server);
  int n = 0;
  auto* description =
      static_cast<const uint8_t*>(GetFieldData(server, type, field->e.field, 255, &n));
  // Without a description the entry keeps the mask and units index read from the file.
  if (description == nullptr || n < 1) return;
  field->e.flag_mask = description[FieldDefImage::FlagMask];
  field->e.units_index = 0;
}

// Reads the field entries of a database link. False when the file ends or the entries say
// something no file holds: the load stops there, keeping what was read.
bool ReadFields(FILE* file, DynRec* rec, bool ask_server) {
  DynDbLink* link = DynDbLinkOf(rec);
  DynField* last = nullptr;
  int count = link->field_count;
  // The count starts again from 0 and rises as entries are linked, so it matches the list wherever
  // the load stops. If 5 are announced and the file ends inside the third, field_count is 2 and
  // the list holds 2.
  link->field_count = 0;
  for (int i = 0; i < count; ++i) {
    DynField* field = AllocDynField();
    if (!ReadAll(file, &field->e, sizeof field->e)) {
      FreeField(field);
      return false;
    }
    // The stored words stand for pointers of the program that wrote the file and mean nothing
    // here.
    field->e.next_word = field->e.buffer_word = field->e.values_word = 0;
    int64_t bytes = ValueBytes(field->e);
    if (bytes < 0) {
      FreeField(field);
      return false;
    }
    // With either number 0 no value bytes follow in the file, and values stays null.
    if (field->e.elem_size != 0 && field->e.elem_count != 0) {
      field->values = static_cast<uint8_t*>(ZeroedOrDie(static_cast<size_t>(bytes)));
      if (!ReadAll(file, field->values, static_cast<size_t>(bytes))) {
        FreeField(field);
        return false;
      }
    }
    ConvertDialogList(field);
    ClearMoveState(field);
    if (ask_server) RefreshFlagMask(link, field);
    if (last != nullptr)
      last->next = field;
    else
      rec->fields = field;
    last = field;
    ++link->field_count;
  }
  return true;
}

}  // namespace

// The result points into rec->data, so changes through it change the record, and it lasts only as
// long as the record does. Records of other types give null.
DynDbLink* DynDbLinkOf(DynRec* rec) {
  if (rec == nullptr || rec->h.type != DYN_DB_LINK) return nullptr;
  return reinterpret_cast<DynDbLink*>(rec->data);
}

DynRec* AllocDynRec() { return static_cast<DynRec*>(ZeroedOrDie(sizeof(DynRec))); }
DynField* AllocDynField() { return static_cast<DynField*>(ZeroedOrDie(sizeof(DynField))); }

// The old values are freed before the new ones are copied, so values must not point into the
// field's own block. With null values the new block stays zero; with a size or count of 0 or less
// there is no block.
void SetDynFieldValues(DynField* field, const void* values, int32_t size, int32_t count) {
  if (field == nullptr) return;
  free(field->values);
  field->values = nullptr;
  field->e.elem_size = size;
  field->e.elem_count = count;
  if (size > 0 && count > 0) {
    size_t n = static_cast<size_t>(size) * static_cast<size_t>(count);
    field->values = static_cast<uint8_t*>(ZeroedOrDie(n));
    if (values != nullptr) memcpy(field->values, values, n);
  }
}

// The record owns the field from here on and frees it with its list. The record's type must
// already be DYN_DB_LINK: otherwise nothing is attached and the field stays with the caller.
// Fields go at the end, which keeps their order.
void AddDynField(DynRec* rec, DynField* field) {
  DynDbLink* link = DynDbLinkOf(rec);
  if (link == nullptr || field == nullptr) return;
  field->next = nullptr;
  DynField** at = &rec->fields;
  while (*at != nullptr) at = &(*at)->next;
  *at = field;
  ++link->field_count;
}

DynLinkNode* FindGobInDynRecList(DynLinkNode* first, uint32_t gob_id) {
  for (DynLinkNode* node = first; node != nullptr; node = node->next)
    if (node->uGobId == gob_id) return node;
  return nullptr;
}

// Takes over rec itself, not a copy. It does not raise uNumDynLinks; AddDynRec does that, and the
// reader relies on that count in the file.
int AddDynRecData(DynLinkNode* node, DynRec* rec) {
  if (node == nullptr || rec == nullptr) return 1;
  rec->next = nullptr;
  DynRec** at = &node->first;
  while (*at != nullptr) at = &(*at)->next;
  *at = rec;
  return 1;
}

// Stores a copy, so rec may be a local variable of the caller. The field list of a database link
// is not copied but moved; when the record is refused it stays with rec, for the caller to free.
void AddDynRec(DynLinkNode** list, uint32_t gob_id, Gob* gob, int type, DynRec* rec) {
  if (list == nullptr || rec == nullptr) return;
  rec->h.type = type;
  // A database link has a fixed size, whatever its header says; other records are measured by
  // their own length. The header is counted in, so a record without data is not taken for length
  // 0.
  int length = type == DYN_DB_LINK ? kDynDbLinkSize : rec->h.length + kDynRecHeaderSize;
  if (length == 0) {
    printf("No record size, %d must be illegal record type\n", type);
    fflush(stdout);
    return;
  }
  DynLinkNode* node = FindGobInDynRecList(*list, gob_id);
  bool made = node == nullptr;
  if (made) {
    node = static_cast<DynLinkNode*>(calloc(1, sizeof(DynLinkNode)));
    if (node == nullptr) {
      printf("Out of memory \n");
      return;
    }
    node->uGobId = gob_id;
    node->spGob = gob;
  }
  DynRec* copy = static_cast<DynRec*>(calloc(1, sizeof(DynRec)));
  if (copy == nullptr) {
    printf("Out of memory\n");
    // A new node is not yet in the list at this point, so it can be freed and the list is
    // unchanged.
    if (made) free(node);
    return;
  }
  copy->h = rec->h;
  size_t data = static_cast<size_t>(std::clamp(length - kDynRecHeaderSize, 0, kDynRecMaxData));
  memcpy(copy->data, rec->data, data);
  if (type == DYN_DB_LINK) {
    // Cleared in rec so that the fields have one owner; otherwise the caller's FreeFieldList would
    // free what the copy still uses.
    copy->fields = rec->fields;
    rec->fields = nullptr;
  }
  AddDynRecData(node, copy);
  ++node->uNumDynLinks;
  // New nodes go to the front: nodes read as A, B, C stand as C, B, A and are written in that
  // order. Records within a node keep their order.
  if (made) {
    node->next = *list;
    if (*list != nullptr) (*list)->prev = node;
    *list = node;
  }
}

// Does not unlink the field, so the caller must read next beforehand.
void FreeField(DynField* field) {
  if (field == nullptr) return;
  free(field->buffer);
  free(field->values);
  free(field);
}

DynField* FreeFieldList(DynField* first) {
  while (first != nullptr) {
    DynField* next = first->next;
    FreeField(first);
    first = next;
  }
  return nullptr;
}

void FreeDynRecList(DynRec* first) {
  while (first != nullptr) {
    DynRec* next = first->next;
    FreeFieldList(first->fields);
    free(first);
    first = next;
  }
}

// The Gob a node refers to is not freed. The list pointer ends as null, ready for new links.
void FreeDynamix(DynLinkNode** list) {
  if (list == nullptr) return;
  DynLinkNode* node = *list;
  while (node != nullptr) {
    DynLinkNode* next = node->next;
    FreeDynRecList(node->first);
    free(node);
    node = next;
  }
  *list = nullptr;
}

namespace {

// Reads the open file (closing it) into the emptied list, as LoadDynRecs tells; with ask_server
// the field entries' flag masks are refreshed from the links' servers.
int ReadDynFile(DynLinkNode** list, FILE* file, const std::string& path,
                const MimicDrawing* drawing, bool ask_server) {
  char header[kDynFileHeaderSize];
  const size_t got_header = fread(header, 1, sizeof header, file);
  if (got_header != sizeof header) {
    const bool empty = got_header == 0 && !ferror(file);  // an empty file holds no links
    fclose(file);
    return empty ? 1 : 0;
  }
  if (memcmp(header, kDynFileVersion, sizeof kDynFileVersion) != 0) {
    printf("LoadDynRecs(): %s is NOT a %s version file\n", path.c_str(), kDynFileVersion);
    fflush(stdout);
    fclose(file);
    return 0;
  }
  // whole_file tells whether everything was read, going whether the place in the file is still
  // known. An overlong record that can be skipped clears only the first, so later records still
  // load, but the result is 0.
  bool whole_file = true;
  DynLinkNodeImage node;
  bool going = true;
  while (going) {
    // The nodes have no total: reading nothing where a node would start is the ordinary end.
    const size_t got_node = fread(&node, 1, sizeof node, file);
    if (got_node != sizeof node) {
      if (got_node != 0) whole_file = false;  // a node cut short by the end of the file
      break;
    }
    Gob* gob = FindGobId(node.gob_id, drawing);
    for (int i = 0; i < node.count && going; ++i) {
      DynRec rec{};
      if (!ReadAll(file, &rec.h, sizeof rec.h)) {
        printf("Failed to read dynamic record data \n");
        fflush(stdout);
        going = whole_file = false;  // the file has ended: nothing more follows
        break;
      }
      rec.h.next_word = 0;
      rec.h.flags &= ~DYN_RUNTIME_FLAGS;
      // Tested before the length is turned into a size_t, where a negative number would become
      // huge.
      if (rec.h.length < 0) {  // no file holds this: the load ends here
        going = whole_file = false;
        break;
      }
      if (rec.h.length > kDynRecMaxData) {
        // Longer than any record: skipped by its length.
        whole_file = false;
        // Seeking beyond the end can succeed; the next read then comes up short and ends the load.
        if (fseek(file, rec.h.length, SEEK_CUR) != 0) going = false;
        continue;
      }
      size_t got = rec.h.length > 0 ? fread(rec.data, 1, static_cast<size_t>(rec.h.length), file)
                                    : 0;
      bool whole = got == static_cast<size_t>(rec.h.length);
      if (rec.h.type == DYN_DB_LINK) {
        DynDbLink* link = DynDbLinkOf(&rec);
        link->watched_word = link->fields_word = link->indirect_word = 0;
        link->units_index = 0;
        // The names are fixed fields of at most 12, 80 and 80 characters: ended there.
        link->server[sizeof link->server - 1] = '\0';
        link->group[sizeof link->group - 1] = '\0';
        link->record[sizeof link->record - 2] = '\0';
        // Field entries follow only a link with data, as EncodeDynamix writes them. After a record
        // cut short there is nothing to read, so its count is set to 0 to match the empty list.
        if (whole && rec.h.length > 0) {
          if (!ReadFields(file, &rec, ask_server)) going = whole_file = false;
        } else {
          link->field_count = 0;
        }
      }
      if (!whole) going = whole_file = false;
      // A record cut short is still added, with the bytes that came and zeros after them. Nodes
      // with the same gob id are merged into one.
      AddDynRec(list, node.gob_id, gob, rec.h.type, &rec);
      FreeFieldList(rec.fields);  // left only when the record was refused
    }
  }
  fclose(file);
  return whole_file ? 1 : 0;
}

}  // namespace

int LoadDynRecs(DynLinkNode** list, const char* name, const MimicDrawing* drawing) {
  if (list == nullptr) return 1;
  // The old links go first, so even a failed load leaves none of them, and pointers into the list
  // are no longer valid.
  FreeDynamix(list);
  if (name == nullptr) return 1;
  std::string path = std::string(DovrelPictPath()) + "/" + name + ".dyn";
  FILE* file = fopen(path.c_str(), "rb");
  // A drawing without a dynamics file simply has no links, which is success; other failures to
  // open give 0.
  if (file == nullptr) return errno == ENOENT ? 1 : 0;
  return ReadDynFile(list, file, path, drawing, true);
}

// Unlike LoadDynRecs, it takes a full path, asks no server, and gives -1 for a file it cannot
// open, a missing one included. 0 means only part was read, and that part is in the list.
int ReadDynLinks(DynLinkNode** list, const char* path) {
  if (list == nullptr) return -1;
  FreeDynamix(list);
  if (path == nullptr) return -1;
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return -1;
  return ReadDynFile(list, file, path, nullptr, false);
}

// Appends to out without clearing it. The layout must stay in step with ReadDynFile and
// ReadFields.
void EncodeDynamix(const DynLinkNode* list, std::string* out) {
  if (out == nullptr) return;
  char header[kDynFileHeaderSize] = {};
  memcpy(header, kDynFileVersion, sizeof kDynFileVersion);
  Append(out, header, sizeof header);
  for (const DynLinkNode* node = list; node != nullptr; node = node->next) {
    // uNumDynLinks must equal the number of records that follow, since the reader counts by it.
    DynLinkNodeImage image{node->uGobId, Word(node->spGob), node->uNumDynLinks,
                           Word(node->first), Word(node->next), Word(node->prev)};
    Append(out, &image, sizeof image);
    for (const DynRec* rec = node->first; rec != nullptr; rec = rec->next) {
      DynRecHeader h = rec->h;
      h.next_word = Word(rec->next);
      Append(out, &h, sizeof h);
      size_t length = static_cast<size_t>(std::clamp(h.length, 0, kDynRecMaxData));
      if (h.type != DYN_DB_LINK) {
        Append(out, rec->data, length);
        continue;
      }
      uint8_t data[kDynRecMaxData];
      // A copy is changed, so that encoding leaves the live record as it was.
      memcpy(data, rec->data, sizeof data);
      reinterpret_cast<DynDbLink*>(data)->fields_word = Word(rec->fields);
      Append(out, data, length);
      if (length == 0) continue;
      for (const DynField* field = rec->fields; field != nullptr; field = field->next) {
        DynFieldImage e = field->e;
        e.next_word = Word(field->next);
        e.values_word = Word(field->values);
        e.buffer_word = Word(field->buffer);
        Append(out, &e, sizeof e);
        int64_t bytes = ValueBytes(e);
        if (bytes > 0 && field->values != nullptr)
          Append(out, field->values, static_cast<size_t>(bytes));
      }
    }
  }
}

// Returns 1 when written and 0 otherwise, the reverse of WriteFileAtomic, where 0 is success. A
// null list gives a file of the header alone, which loads as no links.
int WriteDynamixFile(const DynLinkNode* list, const char* directory, const char* name) {
  if (directory == nullptr || name == nullptr) return 0;
  std::string out;
  EncodeDynamix(list, &out);
  std::string path = std::string(directory) + "/" + name + ".dyn";
  return WriteFileAtomic(path.c_str(), out.data(), out.size()) == 0 ? 1 : 0;
}
