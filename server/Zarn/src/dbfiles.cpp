// Byte formats of the database files, and the load and save procedures over the model.
#include "client/numtext.h"
#include "server/Zarn/dbfiles.h"

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "client/ByteOrder.h"
#include "platform/files/files.h"
#include "server/Zarn/iosmgr.h"
#include "server/Zarn/zarn.h"

namespace {

// Lines as the configuration files are read: at most 253 characters each. The rest of a
// longer line is dropped, never taken as a line of its own.
std::vector<std::string> ConfigLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    bool hasEnd = end != std::string::npos;
    if (!hasEnd) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (hasEnd) line += '\n';  // the line end counts for the length rule
    if (line.size() > 253) line.resize(253);
    lines.push_back(std::move(line));
    pos = end + 1;
  }
  return lines;
}

bool SkippedLine(const std::string& line) {
  return line.size() < 4 || line[0] == ' ' || line[0] == '\t' || line[0] == '#';
}

std::vector<std::string> SplitFields(const std::string& line) {
  std::string body = line;
  while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.pop_back();
  std::vector<std::string> fields;
  size_t pos = 0;
  for (;;) {
    size_t comma = body.find(',', pos);
    fields.push_back(body.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return fields;
}

std::string Trimmed(const std::string& s, size_t maxLen) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  std::string r = s.substr(b, e - b);
  if (r.size() > maxLen) r.resize(maxLen);
  return r;
}

long Dec(const std::string& s) { return std::strtol(s.c_str(), nullptr, 10); }

// A field that is a decimal number and nothing else, blanks around it allowed: "40O" or "" is
// no size, and taking it as 40 or 0 would cut every record of the type.
bool WholeDec(const std::string& field, long& value) {
  long long whole = 0;
  if (!TextToWhole(Trimmed(field, field.size()), LONG_MIN, LONG_MAX, &whole)) return false;
  value = long(whole);
  return true;
}
unsigned long Hex(const std::string& s) { return std::strtoul(s.c_str(), nullptr, 16); }

std::string g_defaultDir = ".";
std::string g_databaseDir = ".";

}  // namespace

std::vector<RecTypeLine> ParseRecTypesText(const std::string& text) {
  std::vector<RecTypeLine> out;
  int lineNumber = 0;
  for (const std::string& line : ConfigLines(text)) {
    ++lineNumber;
    if (SkippedLine(line)) continue;
    std::vector<std::string> f = SplitFields(line);
    if (f.size() < 4) continue;
    RecTypeLine t;
    t.lineNumber = lineNumber;
    t.name = Trimmed(f[0], 80);
    long number = 0, size = 0, inheritance = 0;
    const std::string* bad = !WholeDec(f[1], number) ? &f[1]
                             : !WholeDec(f[2], size) || size < 0 || size > GroupFile::kMaxDataSize
                                 ? &f[2]
                             : !WholeDec(f[3], inheritance) ? &f[3]
                                                             : nullptr;
    if (bad) {
      t.numbersGood = false;
      t.badField = Trimmed(*bad, 80);
    }
    t.number = uint8_t(number);
    t.dataSize = int32_t(size);
    t.inheritance = uint8_t(inheritance);
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<FieldLine> ParseFieldText(const std::string& text) {
  std::vector<FieldLine> out;
  for (const std::string& line : ConfigLines(text)) {
    if (SkippedLine(line)) continue;
    std::vector<std::string> f = SplitFields(line);
    if (f.size() < 5) continue;
    FieldLine d;
    d.id = int16_t(Dec(f[0]));
    std::string kind = Trimmed(f[1], 80);
    d.kind = kind.empty() ? 0 : kind[0];
    d.offset = int32_t(Dec(f[2]));
    d.value = d.kind == 'F' ? int32_t(uint32_t(Hex(f[3]))) : int32_t(Dec(f[3]));
    d.name = Trimmed(f[4], 48);
    d.flagMask = f.size() > 5 ? uint8_t(Hex(f[5]) & 0xFF) : 0;
    out.push_back(std::move(d));
  }
  return out;
}

// ---- Group file ----

GroupDecode DecodeGroupFile(const uint8_t* bytes, size_t size, GroupFileImage& image) {
  image = GroupFileImage{};
  if (size < kGroupImageSize) return GroupDecode::kShortHeader;
  DecodeGroupImage(bytes, image.head);
  if (image.head.version != GnVersionCheck) return GroupDecode::kBadVersion;
  size_t pos = kGroupImageSize;
  while (pos < size) {
    if (size - pos < kItemImageSize) return GroupDecode::kCorrupt;
    GroupFileItem item;
    DecodeItemImage(bytes + pos, item.head);
    pos += kItemImageSize;
    if (item.head.dataSize < 0 || item.head.dataSize > GroupFile::kMaxDataSize ||
        item.head.recordCount < 0 || item.head.recordCount > GnMaxRecordsPerItem)
      return GroupDecode::kCorrupt;
    size_t nodeSize = kRecordImageHeadSize + size_t(item.head.dataSize);
    if ((size - pos) / nodeSize < size_t(item.head.recordCount)) return GroupDecode::kCorrupt;
    item.records.resize(size_t(item.head.recordCount));
    for (GroupFileRecord& r : item.records) {
      DecodeRecordImageHead(bytes + pos, r.head);
      r.data.assign(bytes + pos + kRecordImageHeadSize, bytes + pos + nodeSize);
      pos += nodeSize;
    }
    image.items.push_back(std::move(item));
  }
  return GroupDecode::kOk;
}

std::vector<uint8_t> EncodeGroupFile(const DbGroup& group) {
  std::vector<uint8_t> out(kGroupImageSize);
  DbGroup head = group;  // the counts written are those of the lists as they are walked
  head.itemCount = 0;
  for (const DbItem* it = group.firstItem; it; it = it->next) ++head.itemCount;
  EncodeGroupImage(head, out.data());
  for (const DbItem* it = group.firstItem; it; it = it->next) {
    DbItem item = *it;
    item.recordCount = 0;
    for (const DbRecord* r = it->firstRecord; r; r = r->next) ++item.recordCount;
    size_t dataSize = size_t(std::max(item.dataSize, 0));
    size_t at = out.size();
    out.resize(at + kItemImageSize + size_t(item.recordCount) * (kRecordImageHeadSize + dataSize));
    EncodeItemImage(item, out.data() + at);
    at += kItemImageSize;
    for (const DbRecord* r = it->firstRecord; r; r = r->next) {
      EncodeRecordImageHead(*r, out.data() + at);
      at += kRecordImageHeadSize;
      std::memcpy(out.data() + at, r->data(), std::min<size_t>(dataSize, r->dataSize));
      at += dataSize;  // a record smaller than its item's size is padded with zeros
    }
  }
  return out;
}

// ---- Real-time values file ----

std::vector<uint8_t> EncodeRtValues(const std::vector<const uint8_t*>& blocks) {
  std::vector<uint8_t> out(RtValuesFile::kSignatureSize +
                           blocks.size() * RtValuesFile::kBlockSize + RtValuesFile::kTrailerSize);
  std::memcpy(out.data(), RtValuesFile::kSignature, RtValuesFile::kSignatureSize);
  size_t pos = RtValuesFile::kSignatureSize;
  for (const uint8_t* b : blocks) {
    std::memcpy(out.data() + pos, b, RtValuesFile::kBlockSize);
    pos += RtValuesFile::kBlockSize;
  }
  LePutU32(out.data(), pos, uint32_t(pos + RtValuesFile::kTrailerSize));
  return out;
}

int CheckRtFile(std::FILE* file, const char* name) {
  if (!file) return 0;
  if (std::fseek(file, 0, SEEK_END) != 0) return 0;
  long length = std::ftell(file);
  if (length > 4) {
    uint8_t t[4];
    if (std::fseek(file, length - 4, SEEK_SET) != 0 || std::fread(t, 1, 4, file) != 4 ||
        LeGetU32(t) != uint32_t(length)) {
      std::printf("Check sum error for %s\n", name);
      std::fflush(stdout);
      return 0;
    }
  }
  char sig[RtValuesFile::kSignatureSize + 1] = {};
  std::fseek(file, 0, SEEK_SET);
  size_t got = std::fread(sig, 1, RtValuesFile::kSignatureSize, file);
  if (got != RtValuesFile::kSignatureSize ||
      std::memcmp(sig, RtValuesFile::kSignature, RtValuesFile::kSignatureSize) != 0) {
    std::printf("Invalid signature (%s) for %s\n", sig, name);
    std::fflush(stdout);
    return 0;
  }
  return 1;
}

// ---- File helpers ----

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      errno = e;
      return false;
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return true;
}

bool WriteFileAtomically(const std::string& path, const uint8_t* data, size_t size,
                         const struct timespec* modified) {
  // 0644, not the temporary file's 0600: the tools read these files too.
  AtomicFile file(path.c_str(), 0644);
  // The precise time, not the file system's coarse one. Nothing is decided by these times:
  // the clock may be set back and copies get new ones.
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  file.SetModificationTime(modified ? *modified : now);
  return file.Write(data, size) == 0 && file.Commit() == 0;
}

void SetDatabaseDirs(const std::string& defaultDir, const std::string& databaseDir) {
  g_defaultDir = defaultDir;
  g_databaseDir = databaseDir;
}
const std::string& DbDefaultDir() { return g_defaultDir; }
const std::string& DbDatabaseDir() { return g_databaseDir; }

// ---- Load and save against the model ----

namespace {

std::string TextOfFile(const std::string& path, bool& found) {
  std::vector<uint8_t> bytes;
  found = ReadWholeFile(path, bytes);
  return std::string(bytes.begin(), bytes.end());
}

bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

std::string RtPath(bool backup) {
  return g_databaseDir + "/" + GstDatabase->serverName +
         (backup ? RtValuesFile::kBackupSuffix : RtValuesFile::kSuffix);
}

}  // namespace

int LoadRecTypes(const char* path) {
  bool found = false;
  std::string text = TextOfFile(path, found);
  if (!found) {
    // Groups still load, their items keeping the sizes of their files; said loudly since a
    // wrong MVRPATH is the usual cause.
    ZarnFaultLog(28107, {path});
    return 0;
  }
  int n = 0;
  for (const RecTypeLine& t : ParseRecTypesText(text)) {
    // Refused before any group is loaded: a wrong size would cut or misread every record of
    // the type, and the next save would write them so for good.
    if (!t.numbersGood) {
      std::string file = path;
      ZarnFaultLog(28108, {file.substr(file.find_last_of('/') + 1), std::to_string(t.lineNumber),
                           t.badField.substr(0, 20)});
      std::exit(-1);
    }
    if (!AddRecTypeDef(t.name.c_str(), t.number, t.dataSize, t.inheritance)) {
      ZarnFaultLog(28009);
      std::exit(-1);
    }
    ++n;
  }
  return n;
}

void FillInFieldData(RecTypeDef* type) {
  bool found = false;
  std::string text = TextOfFile(g_defaultDir + "/" + type->name + ".rfd", found);
  if (!found) return;  // a type without fields
  for (const FieldLine& f : ParseFieldText(text)) {
    FieldDef d{};
    d.id = f.id;
    d.kind = f.kind;
    d.offset = f.offset;
    d.value = f.value;
    std::snprintf(d.name, sizeof d.name, "%s", f.name.c_str());
    d.flagMask = f.flagMask;
    if (!AddFieldDef(type, d)) {
      ZarnFaultLog(28009);
      std::exit(-1);
    }
  }
}

void LoadFieldData() {
  for (RecTypeDef* t = GstDatabase->recTypes; t; t = t->next) FillInFieldData(t);
}

int NLoadGroup(const char* path, const char* groupName) {
  std::string file = path;
  const char* suffix = EndsWith(file, GroupFile::kBackupSuffix) ? GroupFile::kBackupSuffix
                                                                 : GroupFile::kSuffix;
  auto refuse = [&] {
    ZarnFaultLog(28106, {groupName}, suffix);
    return 0;
  };
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(file, bytes)) return refuse();
  GroupFileImage image;
  switch (DecodeGroupFile(bytes.data(), bytes.size(), image)) {
    case GroupDecode::kOk: break;
    case GroupDecode::kBadVersion:
      ZarnFaultLog(28105, {groupName, suffix});
      return 0;
    case GroupDecode::kShortHeader:
    case GroupDecode::kCorrupt: return refuse();
  }
  if (std::strcmp(image.head.name, groupName) != 0) return refuse();
  DbGroup* group = AddGroup(groupName);
  if (!group) return refuse();
  for (const GroupFileItem& it : image.items) {
    DbItem* item = AddItem(group, it.head.type, it.head.dataSize);
    if (!item) continue;  // a second item of one type: never written by the server
    if (const RecTypeDef* t = FindRecType(it.head.type);
        t && t->dataSize < it.head.dataSize && !it.records.empty())
      ZarnFaultLog(28109, {groupName, std::to_string(it.head.type),
                           std::to_string(it.head.dataSize), std::to_string(t->dataSize)});
    for (const GroupFileRecord& r : it.records) {
      if (AddRecord(item, r.head.name, r.head.index, group->number, r.data.data(),
                    r.data.size()))
        continue;
      if (MVRerror == ModelResult::IndexTableFull) {
        ZarnFaultLog(28139, {std::to_string(GuMaxIndex)});
        std::exit(-1);
      }
    }
  }
  return 1;
}

void LoadDatabase() {
  LoadRecTypes((g_defaultDir + "/RecTypes.dat").c_str());
  LoadFieldData();

  struct stat st{};
  if (::stat(g_databaseDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      ::access(g_databaseDir.c_str(), X_OK) != 0) {
    if (::mkdir(g_databaseDir.c_str(), 0777) != 0) {
      ZarnFaultLog(28014);
      std::exit(-2);
    }
  }
  // What saves cut short by a crash left behind goes: the server's own temporary files only.
  RemoveAtomicTemps(g_databaseDir.c_str(), [](const std::string& name) {
    return EndsWith(name, GroupFile::kSuffix) || EndsWith(name, GroupFile::kBackupSuffix) ||
           EndsWith(name, RtValuesFile::kSuffix) || EndsWith(name, RtValuesFile::kBackupSuffix) ||
           name == kIOSMgrFile;
  });
  DIR* dir = ::opendir(g_databaseDir.c_str());
  if (!dir) return;  // no groups
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());  // the same group numbers at every start
  for (const std::string& name : names) {
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0 || name.compare(dot, std::string::npos, GroupFile::kSuffix) != 0)
      continue;
    std::string group = name.substr(0, dot);
    if (ValidZarnNameGroup(group.c_str()) != 1) continue;  // never written by the server
    if (NLoadGroup((g_databaseDir + "/" + name).c_str(), group.c_str())) continue;
    std::string backup = g_databaseDir + "/" + group + GroupFile::kBackupSuffix;
    if (NLoadGroup(backup.c_str(), group.c_str())) continue;
    std::exit(-1);
  }
}

int SaveDatabase(const char* groupName, bool backup, bool* allWritten) {
  const char* suffix = backup ? GroupFile::kBackupSuffix : GroupFile::kSuffix;
  if (allWritten) *allWritten = true;
  auto save = [&](const DbGroup& g) {
    std::string path = g_databaseDir + "/" + g.name + suffix;
    std::vector<uint8_t> bytes = EncodeGroupFile(g);
    if (WriteFileAtomically(path, bytes.data(), bytes.size())) return;
    ZarnFaultLog(28104, {path});
    if (allWritten) *allWritten = false;
  };
  if (groupName) {
    DbGroup* g = FindGroup(groupName);
    if (!g) return 0;
    save(*g);
    return 1;
  }
  for (const DbGroup* g = GstDatabase->firstGroup; g; g = g->next) save(*g);
  return 0;
}

void SaveAllRtValues() {
  // The backup is a real copy, made in-process and renamed into place, before the file is
  // rewritten; it keeps the time of its original, as a copy does.
  std::vector<uint8_t> old;
  struct stat st{};
  if (::stat(RtPath(false).c_str(), &st) == 0 && ReadWholeFile(RtPath(false), old)) {
    if (!WriteFileAtomically(RtPath(true), old.data(), old.size(), &st.st_mtim))
      ZarnFaultLog(28104, {RtPath(true)});
  }
  std::vector<const uint8_t*> blocks;
  for (const DbGroup* g = GstDatabase->firstGroup; g; g = g->next)
    for (const DbItem* it = g->firstItem; it; it = it->next)
      for (const DbRecord* r = it->firstRecord; r; r = r->next)
        if (r->dataSize >= RtValuesFile::kBlockSize) blocks.push_back(r->data());
  std::vector<uint8_t> bytes = EncodeRtValues(blocks);
  if (!WriteFileAtomically(RtPath(false), bytes.data(), bytes.size()))
    ZarnFaultLog(28104, {RtPath(false)});
}

int SaveDatabaseAndValues(const char* groupName, bool backup, bool* allWritten) {
  // The values first: a save cut short between the two leaves the newest heads in the values
  // file, which the next start lays over the older group files. The other way round, the older
  // values file would undo what the group files hold of the last save.
  SaveAllRtValues();
  return SaveDatabase(groupName, backup, allWritten);
}

void LoadAllRtValues() {
  std::string path = RtPath(false);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f || !CheckRtFile(f, path.c_str())) {
    if (f) std::fclose(f);
    path = RtPath(true);
    f = std::fopen(path.c_str(), "rb");
    if (!f || !CheckRtFile(f, path.c_str())) {
      if (f) std::fclose(f);
      return;  // values stay as loaded from the group files
    }
  }
  // The heads are laid over every record whatever the files' times: a save writes this file
  // before the group files (SaveDatabaseAndValues), so a save cut short leaves here heads at
  // least as new as those of any group file.
  std::fseek(f, long(RtValuesFile::kSignatureSize), SEEK_SET);
  uint8_t block[RtValuesFile::kBlockSize];
  while (std::fread(block, 1, sizeof block, f) == sizeof block) {
    RecordData b(block, sizeof block);
    uint16_t index = b.Get<uint16_t>(RecHead::Index);
    uint16_t type = b.Get<uint16_t>(RecHead::Type);
    if (index == 0 || index >= GuMaxIndex) continue;
    DbRecord* r = GstDatabase->indexTable[index];
    if (!r || r->index != index || r->type != type || r->dataSize < sizeof block) continue;
    b.Put<uint32_t>(RecHead::Flags, b.Get<uint32_t>(RecHead::Flags) & ~RecordFlag::ValueInvalid);
    std::memcpy(r->data(), block, sizeof block);
    KeepStateCount(r);
  }
  std::fclose(f);
}
