// The mimic index Mimic.idx: one 240-byte record per mimic behind a 16-byte header.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "client/access.h"
#include "client/faultlog.h"
#include "client/menus.h"
#include "client/paths.h"
#include "platform/files/files.h"
#include "suite/dvlpaths.h"
#include "toolkit/dial.h"

namespace {

constexpr std::size_t kRecordSize = sizeof(MimicRec);
constexpr int kIndexMode = 0664;

std::string IndexPath() { return std::string(DovrelPictPath()) + "/" + kMimicIndexFile; }

void LogIndexFailure(int error) {
  char text[128];
  std::snprintf(text, sizeof text,
                "Unable to write to mimix index file. Check file permissions (errno=%d)", error);
  FaultLog(GszAppName, text);
}

// The name of a record as a string (a name filling its field is cut there).
std::string NameOf(const MimicRec& record) {
  return std::string(record.name, strnlen(record.name, sizeof record.name));
}

// Calls visit with every whole record of the index in file order until it returns false;
// false when the index cannot be read.
template <typename Visit>
bool ForEachRecord(Visit visit) {
  std::string path = IndexPath();
  if (access(path.c_str(), R_OK) != 0) return false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  MimicRec record;
  for (off_t at = kMimicIndexHeaderSize; PReadAll(fd, &record, kRecordSize, at);
       at += off_t(kRecordSize))
    if (!visit(record)) break;
  close(fd);
  return true;
}

// Opens the index for a change and takes the lock that lets one writer at a time change it:
// saves write records in place and a delete writes a new index that replaces the old one, so
// a writer that waited for the lock while the index was replaced opens the new one. The
// descriptor holds the lock until it is closed; -1 with errno when the index cannot be opened.
int OpenForChange(const std::string& path, int flags) {
  for (;;) {
    int fd = open(path.c_str(), flags | O_CLOEXEC, kIndexMode);
    if (fd < 0) return -1;
    int locked;
    while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {}
    struct stat held, named;
    if (locked == 0 && fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
      return fd;
    int error = errno;
    close(fd);
    if (locked != 0) {
      errno = error;
      return -1;
    }
    // Replaced (or removed) while this writer waited: open what the name holds now.
  }
}

// Whether the user may open the mimic on this node (the menu filter).
bool UserMayOpen(const MimicRec& record, unsigned level, int node) {
  bool exclusive = (record.windowFlags & kMimicExclusive) != 0;
  unsigned needed = unsigned(int(record.accessLevel));
  if (exclusive ? level != needed : level < needed) return false;
  if (!CheckNodeBits(record.nodeBits, node)) return false;
  return (record.windowFlags & kMimicHidden) == 0;
}

}  // namespace

int UpdateMimicIndexFile(const MimicRec* record) {
  if (!record) return 0;
  std::string path = IndexPath();
  bool made = false;
  int fd = OpenForChange(path, O_RDONLY);
  if (fd < 0 && errno == ENOENT) {
    fd = OpenForChange(path, O_RDONLY | O_CREAT);
    made = fd >= 0;
  }
  if (fd < 0) {
    LogIndexFailure(errno);
    return 0;
  }
  // The new index is made whole and replaces the old one (platform/files) under the lock: a
  // failure leaves the index as it was. The record of the same name is replaced where it
  // stands; else the record is added behind the last whole record (over a short tail, which no
  // reader could pass).
  std::string name = NameOf(*record);
  std::string data(kMimicIndexHeaderSize, '\0');
  bool ok = true, replaced = false;
  try {
    struct stat st;
    ok = fstat(fd, &st) == 0;
    if (ok && st.st_size >= off_t(kMimicIndexHeaderSize))
      ok = PReadAll(fd, data.data(), kMimicIndexHeaderSize, 0);
    else
      std::memcpy(data.data(), kMimicIndexHeader, sizeof kMimicIndexHeader);
    MimicRec held;
    for (off_t at = kMimicIndexHeaderSize; ok && PReadAll(fd, &held, kRecordSize, at);
         at += off_t(kRecordSize)) {
      const bool same = !replaced && held.name[0] && NameOf(held) == name;
      data.append(reinterpret_cast<const char*>(same ? record : &held), kRecordSize);
      replaced = replaced || same;
    }
    if (!replaced) data.append(reinterpret_cast<const char*>(record), kRecordSize);
  } catch (const std::bad_alloc&) {
    ok = false;
    errno = ENOMEM;
  }
  if (ok) ok = WriteFileAtomic(path.c_str(), data.data(), data.size(), kIndexMode | kKeepFileMode) == 0;
  int error = errno;
  // An index this save made and could not fill is not left behind empty.
  if (!ok && made) unlink(path.c_str());
  close(fd);
  if (!ok) {
    LogIndexFailure(error);
    return 0;
  }
  return 1;
}

int GetMimicData(MimicRec* out, const char* name) {
  if (!out || !name || !*name) return 0;
  bool found = false;
  ForEachRecord([&](const MimicRec& record) {
    found = record.name[0] && NameOf(record) == name;
    if (found) *out = record;
    return !found;
  });
  return found ? 1 : 0;
}

int DelMimicEntry(const char* name) {
  const std::string path = IndexPath();
  if (access(path.c_str(), R_OK) != 0) return 1;  // no index names it
  // The lock is held from the reading of the old index to its replacement, so that no save
  // made meanwhile is lost with the old index.
  int fd = OpenForChange(path, O_RDONLY);
  if (fd < 0) {
    LogIndexFailure(errno);
    return 0;
  }
  std::string data(kMimicIndexHeaderSize, '\0');
  std::memcpy(data.data(), kMimicIndexHeader, sizeof kMimicIndexHeader);
  try {
    MimicRec record;
    for (off_t at = kMimicIndexHeaderSize; PReadAll(fd, &record, kRecordSize, at);
         at += off_t(kRecordSize))
      if (record.name[0] && NameOf(record) != (name ? name : ""))
        data.append(reinterpret_cast<const char*>(&record), kRecordSize);
  } catch (const std::bad_alloc&) {
    MemoryProblem();
  }
  // The new index, written under a name of its own, replaces the old one whole: a failure
  // leaves the old index as it was.
  const bool written =
      WriteFileAtomic(path.c_str(), data.data(), data.size(), kIndexMode | kKeepFileMode) == 0;
  if (!written) LogIndexFailure(errno);
  close(fd);
  return written ? 1 : 0;
}

bool MimicNameFitsMenu(const char* name) {
  if (!name || !*name) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    if (QvDialIsDelim(*p) || *p < 0x20 || *p == 0x7F) return false;
  return true;
}

char* BuildMimicMenu(const char*, int level) {
  int node = getnid();
  unsigned userLevel = unsigned(CurrentAccessLevelAM());
  bool everything = userLevel >= kSuperUserLevel || level == 255;
  std::string list;
  try {
    bool read = ForEachRecord([&](const MimicRec& record) {
      if (!record.name[0]) return true;
      if (!everything && !UserMayOpen(record, userLevel, node)) return true;
      // A name the list cannot hold (written before such names were refused) would split
      // the item and corrupt the items around it: it is left out.
      if (!MimicNameFitsMenu(NameOf(record).c_str())) return true;
      std::string title(record.title, strnlen(record.title, sizeof record.title));
      if (title.empty()) title = NameOf(record);
      // Characters of the dialog-list syntax would split the item or make it a sub-menu.
      for (char& c : title)
        if (std::strchr("();|@^#<>!", c)) c = ' ';
      list += " " + title + " |" + NameOf(record) + ";";
      return true;
    });
    if (!read) return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  char* text = static_cast<char*>(std::malloc(list.size() + 2));
  if (!text) return nullptr;
  std::memcpy(text, list.c_str(), list.size() + 1);
  char* sorted = SortDialList(text);
  if (!sorted) std::free(text);
  return sorted;
}
