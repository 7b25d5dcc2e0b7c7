// The recipe file and the recipe in memory: images, list operations, reading, the safe writer
// with backup and partner copy, and the helpers the recipe programs share.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/ByteOrder.h"
#include "client/access.h"
#include "client/faultlog.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "data/recipe/recipe.h"
#include "platform/files/files.h"
#include "platform/ipc/ipc.h"
#include "suite/dvlapp.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"

RecipeHeader Recp{};
char RecpFSpec[305] = {};
int CurrEntry = 0;
bool RecpLastReadWhole = false;
int AccessLevel = 0;
char DefServer[13] = {};

namespace {

constexpr int kMsgOpen = 25000, kMsgRead = 25001, kMsgWrite = 25002, kMsgVersion = 25011,
              kMsgNoPoint = 25012, kMsgNoName = 25026, kMsgPartner = 25039, kMsgLevel = 27721,
              kMsgTypes = 28220, kMsgBarredOnServer = 27747;
constexpr std::size_t kMagicCompared = 15;  // the magic and its terminating zero

// Copies a text into a field of size bytes, zero-filled, the last byte always zero.
void PutText(uint8_t* out, const char* text, std::size_t size) {
  std::memset(out, 0, size);
  if (text) std::memcpy(out, text, strnlen(text, size - 1));
}
void GetText(char* out, const uint8_t* in, std::size_t size) {
  std::memcpy(out, in, size);
  out[size - 1] = 0;
}

void Append(RecipeHeader* h, RecipeEntry* e) {
  e->next = nullptr;
  e->prev = h->tail;
  if (h->tail) h->tail->next = e;
  else h->head = e;
  h->tail = e;
  ++h->count;
  // An entry is found, cut and deleted by its number: it is its place in the list, never the
  // number the file gives (0 in a zero-filled tail, or one number twice, named every entry or
  // another one).
  e->number = int16_t(h->count);
}

// The default server, from SRVRNAME when the program has not set it.
const char* DefaultServer() {
  if (!DefServer[0]) recipe_default_server(std::getenv("SRVRNAME"));  // none when too long
  return DefServer;
}

// The whole file; false when it cannot be opened or read (a name that is a directory opens, and
// its reading fails), never an exception.
bool ReadAll(const std::string& path, std::string* out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  char buf[8192];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  const bool read = !std::ferror(f);
  std::fclose(f);
  return read;
}

// The real path of a directory on a node (0 or the own node: the path itself).
std::string NodeDir(int node, const std::string& path) {
  if (node <= 0 || node == getnid()) return path;
  char net[256];
  if (netmgr_ndtostr(0, node, net, sizeof net) < 0) return std::string();
  char real[4096];
  if (ipc_real_path((std::string(net) + path).c_str(), real, sizeof real) < 0) return std::string();
  return real;
}

}  // namespace

int32_t FieldDefOffset(const uint8_t* d) { return LeGetI32(d, 4); }
int32_t FieldDefLength(const uint8_t* d) { return LeGetI32(d, 8); }
std::string FieldDefName(const uint8_t* d) {
  return std::string(reinterpret_cast<const char*>(d + 12), strnlen(reinterpret_cast<const char*>(d + 12), 52));
}

// ---- images ----

void EncodeRecipeHeader(const RecipeHeader& h, uint8_t out[kRecipeHeaderSize]) {
  std::memset(out, 0, kRecipeHeaderSize);
  std::memcpy(out, h.reserved0, 36);
  LePutF64(out, 36, h.saveTime);
  PutText(out + 44, h.saveUser, 31);
  PutText(out + 75, h.description, 161);
  std::memcpy(out + 236, &h.inhibit, sizeof(DbSelectInfo));
  std::memcpy(out + 848, &h.descRecord, sizeof(DbSelectInfo));
  std::memcpy(out + 1460, h.reserved1460, 4);
  LePutU16(out, 1464, h.minLevel);
  std::memcpy(out + 1466, h.reserved1466, 2);
  std::memcpy(out + 1468, h.nodes, 32);
  LePutF64(out, 1500, h.loadTime);
  std::memcpy(out + 1508, h.reserved1508, 13);
  PutText(out + 1521, h.loadUser, 25);
  LePutU16(out, 1546, h.count);
  // 1548 and 1552: the list's links, written as 0.
  std::memcpy(out + 1556, h.reserved1556, 80);
}

void DecodeRecipeHeader(const uint8_t in[kRecipeHeaderSize], RecipeHeader& h) {
  h = RecipeHeader{};
  std::memcpy(h.reserved0, in, 36);
  h.saveTime = LeGetF64(in, 36);
  GetText(h.saveUser, in + 44, 31);
  GetText(h.description, in + 75, 161);
  std::memcpy(&h.inhibit, in + 236, sizeof(DbSelectInfo));
  std::memcpy(&h.descRecord, in + 848, sizeof(DbSelectInfo));
  std::memcpy(h.reserved1460, in + 1460, 4);
  h.minLevel = LeGetU16(in, 1464);
  std::memcpy(h.reserved1466, in + 1466, 2);
  std::memcpy(h.nodes, in + 1468, 32);
  h.loadTime = LeGetF64(in, 1500);
  std::memcpy(h.reserved1508, in + 1508, 13);
  GetText(h.loadUser, in + 1521, 25);
  h.count = LeGetU16(in, 1546);
  std::memcpy(h.reserved1556, in + 1556, 80);
}

void EncodeRecipeEntry(const RecipeEntry& e, uint8_t out[kRecipeEntrySize]) {
  std::memset(out, 0, kRecipeEntrySize);
  LePutU32(out, 0, e.flags);
  LePutI16(out, 4, e.number);
  std::memcpy(out + 6, e.reserved6, 2);
  LePutI32(out, 8, e.action);
  LePutI32(out, 12, e.kind);
  std::memcpy(out + 16, &e.point, sizeof(DbSelectInfo));
  LePutI16(out, 628, e.index);
  LePutU16(out, 630, e.field);
  std::memcpy(out + 632, e.fieldDef, kFieldDefSize);
  PutText(out + 696, e.value, 129);
  std::memcpy(out + 825, e.reserved825, 23);
  // 848, 852, 856: next, previous and the builder's row, written as 0.
  std::memcpy(out + 860, e.reserved860, 32);
}

void DecodeRecipeEntry(const uint8_t in[kRecipeEntrySize], RecipeEntry& e) {
  e = RecipeEntry{};
  e.flags = LeGetU32(in, 0);
  e.number = LeGetI16(in, 4);
  std::memcpy(e.reserved6, in + 6, 2);
  e.action = LeGetI32(in, 8);
  e.kind = LeGetI32(in, 12);
  std::memcpy(&e.point, in + 16, sizeof(DbSelectInfo));
  e.index = LeGetI16(in, 628);
  e.field = LeGetU16(in, 630);
  std::memcpy(e.fieldDef, in + 632, kFieldDefSize);
  GetText(e.value, in + 696, 129);
  std::memcpy(e.reserved825, in + 825, 23);
  std::memcpy(e.reserved860, in + 860, 32);
}

// ---- list operations ----

RecipeHeader* new_recipe_header() { return new RecipeHeader{}; }

RecipeEntry* create_recipe_entry(RecipeHeader* recipe, const RecipeEntry* tmpl, int after) {
  if (!recipe) return nullptr;
  auto* e = new RecipeEntry{};
  if (tmpl) {
    *e = *tmpl;
    e->next = e->prev = nullptr;
    e->row = nullptr;
  } else {
    e->flags = RECP_ENTRY_ACTIVE;
    e->field = 1;
  }
  RecipeEntry* before = nullptr;  // the entry the new one goes in front of; null: last
  if (!recipe->head) {
    before = nullptr;
  } else if (after >= recipe->count) {
    before = nullptr;
  } else if (after <= 0) {
    before = recipe->head;
  } else {
    RecipeEntry* at = find_recipe_entry(recipe, after);
    before = at ? at->next : recipe->head;
  }
  if (!before) {
    e->prev = recipe->tail;
    if (recipe->tail) recipe->tail->next = e;
    else recipe->head = e;
    recipe->tail = e;
  } else {
    e->next = before;
    e->prev = before->prev;
    if (before->prev) before->prev->next = e;
    else recipe->head = e;
    before->prev = e;
  }
  int16_t n = 0;
  for (RecipeEntry* p = recipe->head; p; p = p->next) p->number = ++n;
  ++recipe->count;
  if (recipe == &Recp && CurrEntry == 0) CurrEntry = 1;
  return e;
}

RecipeEntry* find_recipe_entry(RecipeHeader* recipe, int number) {
  if (!recipe || !recipe->head || number == 0) return nullptr;
  for (RecipeEntry* e = recipe->head; e; e = e->next)
    if (e->number == number) return e;
  return nullptr;
}

void delete_recipe(RecipeHeader** place, int number, int freeHeader) {
  if (!place || !*place) return;
  RecipeHeader* h = *place;
  if (number == 0) {
    for (RecipeEntry* e = h->head; e;) {
      RecipeEntry* next = e->next;
      delete e;
      e = next;
    }
    // All the entries are gone, also those a header read alone counts but never loaded.
    h->head = h->tail = nullptr;
    h->count = 0;
  } else if (RecipeEntry* e = find_recipe_entry(h, number)) {
    // The current entry cut: the one after it becomes current, or the one before when it was
    // the last (none when it was the only one). The numbers keep their gap until an insertion,
    // so no other entry bears the number cut: kept, it named no entry, the edit menu acted on
    // none and the next insertion made another entry current, one the user never chose.
    if (h == &Recp && number == CurrEntry)
      CurrEntry = e->next ? e->next->number : e->prev ? e->prev->number : 0;
    if (e->prev) e->prev->next = e->next;
    else h->head = e->next;
    if (e->next) e->next->prev = e->prev;
    else h->tail = e->prev;
    delete e;
    if (h->count) --h->count;
  }
  // The current entry is the open recipe's: a recipe read aside (a file's header read for a
  // save, a recipe a loader runs) and freed leaves the one being edited as it was.
  const bool open = h == &Recp;
  if (h->count == 0) {
    if (freeHeader) {
      delete h;
      *place = nullptr;
    } else if (number == 0) {
      *h = RecipeHeader{};
    }
    if (open) CurrEntry = 0;
  }
}

int get_entry_data_type(const RecipeEntry* e) {
  if (e->flags & RECP_ENTRY_NO_POINT) return e->action == RECP_DELAY ? 'I' : 'S';
  if (!e->point.record[0] || e->field == 0) return 'S';
  if (e->field == 1) {
    switch (e->point.data_is_index) {
      case 1: return 'T';
      case 2: return 'u';
      case 3: return 'S';
      case 4: return 'C';
      default: break;
    }
  }
  return FieldDefKind(e->fieldDef);
}

int get_field_data_fom_server(const DbSelectInfo* point, uint8_t* fieldDef, int field) {
  if (field == 0) return 1;
  if (!point) return 0;
  const char* server = (point->flags & DBSEL_DEFAULT_SERVER_ONLY) ? DefaultServer() : point->server;
  int n = 0;
  void* d = GetFieldData(server, point->type_index, field, 32, &n);
  if (!d || n < 1) return 0;
  std::memcpy(fieldDef, d, kFieldDefSize);
  return 1;
}

int update_recipe_field_data(RecipeHeader* recipe) {
  if (!recipe) return 1;
  for (RecipeEntry* e = recipe->head; e; e = e->next) {
    if ((e->flags & RECP_ENTRY_NO_POINT) || !e->point.record[0]) continue;
    if (e->point.flags & DBSEL_DEFAULT_SERVER_ONLY)
      std::snprintf(e->point.server, sizeof e->point.server, "%s", DefaultServer());
    get_field_data_fom_server(&e->point, e->fieldDef, e->field);
  }
  for (RecipeEntry* e = recipe->head; e; e = e->next) e->kind = get_entry_data_type(e);
  return 1;
}

// ---- files ----

int is_file_version_okay(const char* dir, const char* name, const char* magic) {
  std::string path = std::string(dir ? dir : "") + "/" + (name ? name : "");
  QvSetErrMsg(kMsgOpen, path.c_str());
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  uint8_t head[kRecipeMagicSize];
  std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (n < sizeof head) return 0;
  std::size_t compared = std::strlen(magic) + 1;
  if (compared > sizeof head) compared = sizeof head;
  if (std::memcmp(head, magic, compared) != 0) {
    QvSetErrMsg(kMsgVersion, name, magic);
    return 0;
  }
  return 1;
}

RecipeHeader* read_recipe_file(const char* dir, const char* name, int headerOnly) {
  RecpLastReadWhole = false;
  std::snprintf(PW_FullPath, sizeof PW_FullPath, "%s/%s", dir ? dir : "", name ? name : "");
  QvSetErrMsg(kMsgOpen, PW_FullPath);
  FILE* f = std::fopen(PW_FullPath, "rb");
  if (!f) return nullptr;
  uint8_t magic[kRecipeMagicSize];
  if (std::fread(magic, 1, sizeof magic, f) < sizeof magic) {
    std::fclose(f);
    return nullptr;
  }
  if (std::memcmp(magic, kRecipeMagic, kMagicCompared) != 0) {
    std::fclose(f);
    QvSetErrMsg(kMsgVersion, name, kRecipeMagic);
    return nullptr;
  }
  PW_err_msg[0] = 0;
  RecipeHeader* h = new_recipe_header();
  uint8_t image[kRecipeHeaderSize] = {};
  std::size_t got = std::fread(image, 1, sizeof image, f);
  DecodeRecipeHeader(image, *h);
  const int stored = h->count;
  int read = 0;
  bool refresh = true;
  if (got < sizeof image) {
    QvSetErrMsg(kMsgRead, PW_FullPath);
    std::fclose(f);
    if (headerOnly) return h;
    refresh = false;
    h->count = 0;
  } else if (headerOnly) {
    std::fclose(f);
    RecpLastReadWhole = true;
    return h;
  } else {
    h->count = 0;
    if (stored != 0) {
      uint8_t rec[kRecipeEntrySize];
      for (;;) {
        std::size_t n = std::fread(rec, 1, sizeof rec, f);
        if (n == sizeof rec) {
          auto* e = new RecipeEntry{};
          DecodeRecipeEntry(rec, *e);
          e->index = 0;
          Append(h, e);
          ++read;
          continue;
        }
        if (n != 0 || std::ferror(f)) {
          // A broken record or a read error: what was read stays.
          if (!PW_err_msg[0]) QvSetErrMsg(kMsgRead, PW_FullPath);
          refresh = false;
        }
        break;
      }
    }
    std::fclose(f);
  }
  if (refresh) update_recipe_field_data(h);
  // Every entry the header counts, and no broken one: the recipe may be run.
  RecpLastReadWhole = refresh && read >= stored;
  if (read != stored) {
    std::printf("WARNING: %s -\nstored entries = %d, read entries = %d ?\n", PW_FullPath, stored,
                read);
    std::fflush(stdout);
  }
  h->count = uint16_t(read);
  return h;
}

std::string recipe_backup_name(const char* name) {
  // A hidden name no recipe can bear (recipe_name_allowed refuses a leading '.'), one for each
  // recipe: the backup never overwrites a recipe, and the choosers never list it.
  return "." + std::string(name ? name : "") + ".bak";
}

int write_recipe_file(const char* dir, const char* name, RecipeHeader* recipe, int headerOnly) {
  if (!recipe) {
    std::snprintf(PW_err_msg, sizeof PW_err_msg, "%s: Nothing to write ?", GszAppName ? GszAppName : "");
    return 0;
  }
  if (recipe->minLevel > AccessLevel) {
    QvFormatMsg(PW_err_msg, 81, kMsgLevel);
    return 0;
  }
  if (!name || !*name) {
    QvSetErrMsg(kMsgNoName);
    return 0;
  }
  if (!recipe_name_allowed(name)) {
    QvSetErrMsg(kMsgWrite, name);
    return 0;
  }
  GnPrime = GnBackup = -1;
  ServerNodesPlease(DefaultServer());

  // A directory "//<node>/path" lies on that node.
  std::string directory = dir ? dir : "", path = directory;
  int node = 0;
  if (directory.compare(0, 2, "//") == 0) {
    std::size_t i = 2;
    while (i < directory.size() && std::isdigit(static_cast<unsigned char>(directory[i]))) {
      node = node * 10 + (directory[i] - '0');
      ++i;
    }
    std::size_t slash = directory.find('/', i);
    path = slash == std::string::npos ? std::string() : directory.substr(slash);
  }
  if (node == 0) node = getnid();
  const bool serverNode = (node == GnPrime && GnPrime > 0) || (node == GnBackup && GnBackup > 0);
  if (node > 0) std::snprintf(PW_FullPath, sizeof PW_FullPath, "//%d%s", node, path.c_str());
  else std::snprintf(PW_FullPath, sizeof PW_FullPath, "%s", path.c_str());

  const std::string realDir = NodeDir(node, path);
  const std::string file = realDir + "/" + name;
  std::string old;
  // A recipe on disk is read whatever its mode: one the user may read but not write is still
  // guarded by the minimum stored in it, and one that cannot be read cannot be checked.
  const bool exists = !realDir.empty() && ::access(file.c_str(), F_OK) == 0;
  if (exists && !ReadAll(file, &old)) {
    QvSetErrMsg(kMsgWrite, name);
    return 0;
  }
  // The minimum level that rules a save is that of the recipe on disk, whatever the copy
  // being written says (lowered, or a new recipe saved over the name). The record of a load
  // changes nothing but the load's time and user: the run was checked against the recipe it
  // ran, and a minimum raised meanwhile stays as saved.
  RecipeHeader onDisk{};
  const bool headerOnDisk = old.size() >= kRecipeEntriesOffset &&
                            std::memcmp(old.data(), kRecipeMagic, kMagicCompared) == 0;
  if (headerOnDisk) {
    DecodeRecipeHeader(reinterpret_cast<const uint8_t*>(old.data()) + kRecipeMagicSize, onDisk);
    onDisk.head = onDisk.tail = nullptr;
    if (!headerOnly && onDisk.minLevel > AccessLevel) {
      QvFormatMsg(PW_err_msg, 81, kMsgLevel);
      return 0;
    }
  }
  // A recipe made read-only is not replaced by the file put in its place.
  if (exists && ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) {
    QvSetErrMsg(kMsgWrite, name);
    return 0;
  }

  // The backup: a real copy of the old file, under a name no recipe bears.
  const std::string backupName = recipe_backup_name(name);
  std::string backup;
  if (exists && backupName != name) {
    backup = realDir + "/" + backupName;
    if (WriteFileAtomic(backup.c_str(), old.data(), old.size(), 0644 | kKeepFileMode) != 0)
      backup.clear();
  }

  PW_err_msg[0] = 0;
  std::snprintf(PW_FullPath + std::strlen(PW_FullPath), sizeof PW_FullPath - std::strlen(PW_FullPath),
                "/%s", name);
  // A header-only write needs the file's entries.
  if (realDir.empty() || (headerOnly && !headerOnDisk)) {
    // No directory, or no recipe on disk whose load could be recorded: told, nothing written.
    QvSetErrMsg(kMsgWrite, name);
    return 0;
  }
  std::string bytes(kRecipeEntriesOffset, '\0');
  std::memcpy(bytes.data(), kRecipeMagic, sizeof kRecipeMagic);
  if (headerOnly) {
    // A header-only write records a load: only the time and user of the load change, on the
    // header as the file holds it now (a save made meanwhile stays as it was saved).
    RecipeHeader merged = onDisk;
    merged.loadTime = recipe->loadTime;
    std::memcpy(merged.loadUser, recipe->loadUser, sizeof merged.loadUser);
    EncodeRecipeHeader(merged, reinterpret_cast<uint8_t*>(bytes.data()) + kRecipeMagicSize);
  } else {
    EncodeRecipeHeader(*recipe, reinterpret_cast<uint8_t*>(bytes.data()) + kRecipeMagicSize);
  }
  if (headerOnly) {
    bytes.append(old, kRecipeEntriesOffset, std::string::npos);
  } else if (recipe->count != 0) {
    uint8_t image[kRecipeEntrySize];
    for (const RecipeEntry* e = recipe->head; e; e = e->next) {
      EncodeRecipeEntry(*e, image);
      bytes.append(reinterpret_cast<const char*>(image), sizeof image);
    }
  }
  if (WriteFileAtomic(file.c_str(), bytes.data(), bytes.size(), 0644 | kKeepFileMode) != 0) {
    if (!PW_err_msg[0]) QvSetErrMsg(kMsgWrite, name);
    return 0;
  }
  if (!serverNode) return 1;  // the backup stays beside the recipe

  // The recipe directories of a redundant server pair stay equal.
  int partner = 0;
  if (node == GnPrime && GnBackup > 0) partner = GnBackup;
  else if (node == GnBackup && GnPrime > 0) partner = GnPrime;
  // A copy that fails is told (the caller shows PW_err_msg) and logged: the pair's recipe
  // directories would drift apart unseen.
  bool copied = true;
  if (partner > 0 && partner != node) {
    std::string partnerDir = NodeDir(partner, path);
    copied = !partnerDir.empty() &&
             WriteFileAtomic((partnerDir + "/" + name).c_str(), bytes.data(), bytes.size(),
                             0644 | kKeepFileMode) == 0;
    if (!copied) {
      QvSetErrMsg(kMsgPartner, name, std::to_string(partner).c_str());
      FaultLog(GszAppName ? GszAppName : "recipe", PW_err_msg);
    }
  }
  if (!backup.empty()) ::unlink(backup.c_str());
  return copied ? 1 : 2;
}

// ---- helpers ----

char* get_status_dial_list(char* buffer, int size, const DbSelectInfo* point) {
  if (!point || !point->record[0] || (point->type_index != 2 && point->type_index != 6))
    return nullptr;
  const char* server = (point->flags & DBSEL_DEFAULT_SERVER_ONLY) ? DefaultServer() : point->server;
  int length = ZarnSizeof(point->type_index);
  if (length <= 0) return nullptr;
  std::string record(std::size_t(length), '\0');
  bool ok = false;
  for (int i = 0; i < 3 && !ok; ++i) {
    if (i) usleep(5000);
    ok = CSQuery(6, server, point->group, point->type_index, point->record, nullptr, nullptr,
                 length, record.data()) == 1;
  }
  if (!ok) return nullptr;
  const uint8_t* r = reinterpret_cast<const uint8_t*>(record.data());
  std::string list;
  if (point->type_index == 2) {
    int bits = length > 291 ? LeGetU16(r, 290) : 0;
    int states = bits == 0 ? 2 : (bits >= 3 ? 8 : 1 << bits);
    if (!buffer) {
      size = 24 * states + 1;
      buffer = static_cast<char*>(std::malloc(std::size_t(size)));
      if (!buffer) Qvmemfail("get_status_dial_list()");
    }
    for (int i = 0; i < states; ++i) {
      std::size_t at = 294 + 21 * std::size_t(i);
      if (at + 21 > std::size_t(length)) break;
      std::string t(reinterpret_cast<const char*>(r + at), strnlen(reinterpret_cast<const char*>(r + at), 21));
      if (t.empty()) continue;
      if (int(list.size()) > size - 24) break;
      list += MenuItemText(t.c_str()) + "|" + std::to_string(i) + ";";
    }
  } else {
    if (!buffer) {
      size = 24 * 2 + 1;
      buffer = static_cast<char*>(std::malloc(std::size_t(size)));
      if (!buffer) Qvmemfail("get_status_dial_list()");
    }
    int number = LeGetI16(r, 38);
    if (number != 0) {
      const char* text = GetMsg(number, nullptr);
      if (text && *text && std::strncmp(text, "M.E. ", 5) != 0 && std::strncmp(text, "MNI:", 4) != 0)
        list = MenuItemText(std::string(text).substr(0, 20).c_str()) + "|0;";
    }
  }
  if (!list.empty()) list.pop_back();
  std::snprintf(buffer, std::size_t(size), "%s", list.c_str());
  return buffer;
}

int UpdateUserInfo() {
  UserRecord user{};
  AccessLevel = CurrentAccessDataAM(&user, DefaultServer());
  if (user.title[0]) std::snprintf(GszUserName, sizeof GszUserName, "%.*s", int(kUserNameSize - 1), user.name);
  else GszUserName[0] = 0;
  return AccessLevel;
}

const char* make_dbname_str(const DbSelectInfo* point) {
  static char text[300];
  static std::string types;
  static bool fetched = false;
  if (!point || !point->record[0]) {
    QvFormatMsg(text, 81, kMsgNoPoint);
    return text;
  }
  if (!fetched) {
    const char* t = GetMsg(kMsgTypes, nullptr);
    types = std::string(t ? t : "").substr(0, 255);
    fetched = true;
  }
  std::string mnemonic;
  int position = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = types.find(';', start);
    if (position == point->type_index || (position == 0 && point->type_index == 0)) {
      mnemonic = types.substr(start, end == std::string::npos ? std::string::npos : end - start);
      break;
    }
    if (end == std::string::npos) break;
    start = end + 1;
    ++position;
  }
  const char* server = (point->flags & DBSEL_DEFAULT_SERVER_ONLY) ? "DEFSERVER" : point->server;
  std::snprintf(text, sizeof text, "%.*s:%.*s:%.*s(%.10s)", 12, server, 80, point->group, 80,
                point->record, mnemonic.c_str());
  return text;
}

bool recipe_name_allowed(const char* name) {
  if (!name || !*name || std::strlen(name) > std::size_t(kRecipeNameMax)) return false;
  // A leading '.' is a backup's (recipe_backup_name), never a recipe's.
  if (name[0] == '.') return false;
  return !std::strchr(name, '/') && !std::strstr(name, "..");
}

bool recipe_load_barred(std::string* reason, const char* server, bool* unread) {
  if (unread) *unread = false;
  UserRecord user{};
  int level = CurrentAccessDataAM(&user, DefaultServer());
  if (level >= kSuperUserLevel || !user.name[0]) return false;
  char name[kUserNameSize];
  std::snprintf(name, sizeof name, "%.*s", int(kUserNameSize - 1), user.name);
  if (!server || !*server) {
    DisableBitsRead how = DisableBitsRead::Read;
    if (!(UserDisableBitsAM(name, DefaultServer(), &how) & kUserBarRecipeLoad)) return false;
    if (reason) {
      if (how != DisableBitsRead::Read) *reason = DvlRightsUnreadText(name, DefaultServer(), how);
      else {
        const char* text = GetMsg(28030, nullptr);
        *reason = text ? text : "";
      }
    }
    return true;
  }
  // A server written to judges by its own bits on the user when it holds him, else his own
  // server does.
  const UserDisableBitsHeld held = UserDisableBitsWhereHeldAM(name, server);
  if (!(held.bits & kUserBarRecipeLoad)) return false;
  // Bits that could not be had from another server than his own leave that server's points
  // unwritten, not the whole load refused; his own server's unread bar as ever.
  if (unread && held.how != DisableBitsRead::Read && held.notHeld.empty() &&
      held.asked != DefaultServer())
    *unread = true;
  if (reason) {
    if (held.how != DisableBitsRead::Read) {
      *reason = DvlRightsUnreadText(name, held.asked.c_str(), held.how,
                                    held.notHeld.empty() ? nullptr : held.notHeld.c_str());
    } else {
      char text[300];
      QvFormatMsg(text, sizeof text, kMsgBarredOnServer, name, held.asked.c_str());
      *reason = text;
    }
  }
  return true;
}
