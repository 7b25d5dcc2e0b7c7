// File and system calls of the bridge. Files are confined to the base directory of -F: a name
// is taken relative to it (an absolute name must lie inside it), ".." is refused and so is a
// symbolic link that leads out of it. Each connection has its own open file.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/serverlist.h"
#include "client/transport.h"
#include "gateways/FieldLink/bridge.h"
#include "gateways/FieldLink/fieldlink.h"
#include "platform/ipc/ipc.h"

using namespace bridge;

namespace {

// Answers file, environment, time and raw-message requests, reading arguments from fixed offsets
// of one message buffer and writing results back into it. ExecFileOrSystem sorts by type number:
// FileCall works on the connection's single stdio stream, SystemCall handles the rest and hands
// raw requests to RawMessage. A new stream comes only from SandboxOpen, so the path is checked
// once, at the open, and later calls use the stream as it is. The returned int tells only whether
// the type was known; success or failure of the call itself stands in the message.
constexpr std::size_t kFileDataRoom = kMessageSize - kFileDataOffset;  // 1018

// Names are compared exactly; one that is not listed gets the same empty text as a variable that
// is not set.
const char* const kEnvAllowed[] = {"SRVRNAME", "SRVRLIST", "CONFPATH", "MVRPATH", "MVRNODE", "TZ",
                                   "HOME", "KRELPATH", "QvPhUTILS_HELPPATH", "QvPhUTILS_RUNPATH"};

// Read requests the raw message call may pass on.
const int kRawAllowed[] = {6, 7, 23};

// A plain text comparison that resolves nothing itself. The '/' after the prefix keeps siblings
// out: with base /data, /data/a is inside and /database is not.
bool Inside(const std::string& base, const std::string& path) {
  return path == base || (path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
                          path[base.size()] == '/');
}

// Open flags of a stdio mode: r, w, a, r+, w+, a+, each with an optional b.
bool ModeFlags(const char* mode, int* flags) {
  // fdopen wants the letter first: "b" leading would fail only after the open had created or
  // emptied the file.
  if (mode[0] == 'b') return false;
  std::string m;
  for (const char* p = mode; *p; ++p)
    if (*p != 'b') m += *p;
  // At most one b may have been dropped: "rb+" and "r+b" both become "r+", while "rbb" is refused.
  if (std::strlen(mode) - m.size() > 1) return false;
  if (m == "r") *flags = O_RDONLY;
  else if (m == "w") *flags = O_WRONLY | O_CREAT | O_TRUNC;
  else if (m == "a") *flags = O_WRONLY | O_CREAT | O_APPEND;
  else if (m == "r+") *flags = O_RDWR;
  else if (m == "w+") *flags = O_RDWR | O_CREAT | O_TRUNC;
  else if (m == "a+") *flags = O_RDWR | O_CREAT | O_APPEND;
  else return false;
  return true;
}

// The opened stream, or null when the name or mode is refused or the open fails.
std::FILE* SandboxOpen(const char* name, const char* mode) {
  if (GFieldLink.fileBase.empty() || !name[0]) return nullptr;
  int flags;
  if (!ModeFlags(mode, &flags)) return nullptr;
  char realBase[PATH_MAX];
  // The base is resolved at each open, so the checks below compare real paths even when the
  // configured base is itself a link. A base that does not exist refuses the open.
  if (!realpath(GFieldLink.fileBase.c_str(), realBase)) return nullptr;
  const std::string base = realBase;
  // No ".." component anywhere.
  std::string n = name;
  // Whole components are compared, so "a..b" passes and "a/../b" does not.
  for (std::size_t at = 0; at <= n.size();) {
    std::size_t slash = n.find('/', at);
    std::string part = n.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (part == "..") return nullptr;
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  std::string full;
  if (n[0] == '/') {
    // Absolute names are taken as given, and must lie within the base (as configured or
    // resolved).
    if (!Inside(GFieldLink.fileBase, n) && !Inside(base, n)) return nullptr;
    // A name under the configured base is moved to the resolved one: with /srv/f a link to
    // /disk/f, /srv/f/a becomes /disk/f/a.
    full = Inside(base, n) ? n : base + n.substr(GFieldLink.fileBase.size());
  } else {
    full = base + "/" + n;
  }
  std::size_t slash = full.find_last_of('/');
  std::string dir = full.substr(0, slash), leaf = full.substr(slash + 1);
  if (leaf.empty() || leaf == ".") return nullptr;
  char realDir[PATH_MAX];
  // The directory must exist already; none is created. A name equal to the base fails here too,
  // since its parent lies outside.
  if (!realpath(dir.c_str(), realDir) || !Inside(base, realDir)) return nullptr;
  std::string target = std::string(realDir) + "/" + leaf;
  struct stat st {};
  // A missing leaf is no refusal, as the w and a modes create it. A link is resolved here because
  // the open below follows none; a dangling link fails realpath and is refused.
  if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char realTarget[PATH_MAX];
    if (!realpath(target.c_str(), realTarget) || !Inside(base, realTarget)) return nullptr;
    target = realTarget;
  }
  // Without O_NONBLOCK the open of a FIFO would wait for its other end and stop the bridge.
  int fd = open(target.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return nullptr;
  // F_SETFL replaces the status flags: this takes O_NONBLOCK off again, and O_APPEND has to be
  // handed back or the append modes would lose it.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, flags & O_APPEND) != 0) {
    close(fd);
    return nullptr;
  }
  // From here the stream owns the descriptor and fclose closes it; only when fdopen fails is it
  // still ours to close.
  std::FILE* f = fdopen(fd, mode);
  if (!f) close(fd);
  return f;
}

// With no open file the stream calls answer a fixed value instead of failing, such as 0 items read
// or 1 for end of file.
int FileCall(BridgeConn& c, int type, std::uint8_t* m) {
  std::FILE* f = c.file;
  switch (type) {
    case 81:
    case 100: {
      char name[kFileNameSize + 1], mode[kFileModeSize + 1];
      GetText(m, kFileNameOffset, kFileNameSize, name);
      GetText(m, kFileModeOffset, kFileModeSize, mode);
      // The old stream is closed before the new name is checked, so a refused open leaves the
      // connection without a file.
      if (c.file) std::fclose(c.file);
      c.file = SandboxOpen(name, mode);
      PutI16(m, 4, c.file ? 1 : 0);
      return 0;
    }
    case 82:
      PutI16(m, 4, f ? std::fclose(f) : 0);
      // fclose ends the stream even when it reports an error, so the pointer is dropped either
      // way.
      c.file = nullptr;
      return 0;
    case 83:
    case 84: {
      const int size = GetI16(m, 4);
      int count = GetI16(m, 6);
      if (!f || size <= 0 || count <= 0) {
        PutI16(m, 8, 0);
        return 0;
      }
      // The count is cut to what the data area holds: items of 100 bytes give at most 10 (1018 /
      // 100), items over 1018 bytes give 0. The test above also keeps a zero size out of this
      // division.
      count = std::min(count, int(kFileDataRoom / std::size_t(size)));
      std::size_t done = type == 83
                             ? std::fread(m + kFileDataOffset, std::size_t(size), std::size_t(count), f)
                             : std::fwrite(m + kFileDataOffset, std::size_t(size), std::size_t(count), f);
      PutI16(m, 8, int(done));
      return 0;
    }
    case 85: PutI16(m, 4, f ? std::feof(f) : 1); return 0;
    case 86: PutI16(m, 4, f ? std::ferror(f) : 1); return 0;
    case 87: PutI16(m, 4, f ? std::fflush(f) : 1); return 0;
    case 88:
    case 92:
    case 93: {
      int size = GetI16(m, 4);
      if (!f || size <= 0) {
        PutI16(m, 6, 0);
        return 0;
      }
      // fgets counts its closing NUL within size, so this limit keeps the NUL inside the message
      // as well.
      size = std::min(size, int(kMessageSize - kGetsLineOffset));
      const bool none = std::fgets(reinterpret_cast<char*>(m + kGetsLineOffset), size, f) == nullptr;
      PutI16(m, 6, none ? 1 : 0);
      return 0;
    }
    case 89: PutI16(m, 4, f ? std::fgetc(f) : 0); return 0;
    case 91: {
      if (!f) {
        PutI16(m, 4, 0);
        return 0;
      }
      off_t at = ftello(f);
      // The position fills the first 8 of these 16 bytes; the others go back as zero, not as
      // remains of the request.
      std::memset(m + 6, 0, 16);
      if (at < 0) {
        PutI16(m, 4, -1);
        return 0;
      }
      PutU64(m, 6, std::uint64_t(at));
      PutI16(m, 4, 0);
      return 0;
    }
    case 94: PutI16(m, 4, f ? fileno(f) : 1); return 0;
    case 95:
    case 99: PutI16(m, 4, 1); return 0;
    case 96:
    case 98: {
      // The two types differ only in layout: 96 has its result at 6 and text at 8, 98 has them at
      // 4 and 6.
      const std::size_t at = type == 96 ? 8 : 6;
      const std::size_t out = type == 96 ? 6 : 4;
      if (!f) {
        PutI16(m, out, 0);
        return 0;
      }
      char text[kMessageSize];
      GetText(m, at, kMessageSize - at, text);
      PutI16(m, out, std::fputs(text, f));
      return 0;
    }
    case 97: PutI16(m, 6, f ? std::fputc(GetI16(m, 4), f) : 0); return 0;
    case 101: {
      const int whence = GetI16(m, 8);
      if (!f) {
        PutI16(m, 10, 0);
        return 0;
      }
      if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
        PutI16(m, 10, -1);
        return 0;
      }
      PutI16(m, 10, std::fseek(f, GetI32(m, 4), whence));
      return 0;
    }
    case 102: {
      if (!f) {
        PutI16(m, 4, 0);
        return 0;
      }
      // Reads the position from the offset where type 91 stores it.
      const std::int64_t at = std::int64_t(GetU64(m, 6));
      PutI16(m, 4, at < 0 ? -1 : fseeko(f, off_t(at), SEEK_SET));
      return 0;
    }
    case 103: {
      long at = f ? std::ftell(f) : 0;
      // The reply field has 32 bits, so a position past 2147483647 is reported as -1 instead of
      // wrapping; type 91 carries the full 64 bits.
      if (at > INT32_MAX) at = -1;
      PutI32(m, 4, std::int32_t(at));
      return 0;
    }
    case 120: PutI32(m, 4, std::int32_t(std::time(nullptr))); return 0;
    default: return kResultUnknownType;
  }
}

int RawMessage(std::uint8_t* m) {
  const int coid = GetI32(m, 6);
  const int sendLen = GetI16(m, 10);
  const int replyLen = GetI16(m, 12);
  // Both lengths come from the peer and are used to copy into and out of arrays of kRawMax bytes
  // below.
  bool ok = GFieldLink.rawMessages && sendLen >= int(DBMSG_HEADER_SIZE) && sendLen <= kRawMax &&
            replyLen >= 0 && replyLen <= kRawMax;
  // Only to the attached server's own connection, and only read requests.
  if (ok) {
    ServerListEntry* e = si_GnServerPid;
    // The tests run left to right: the entry and its current index must be good before slot is
    // indexed.
    ok = e && e->current >= 0 && e->slot[e->current].kind != SLOT_KIND_TCP &&
         e->slot[e->current].connection == coid && coid > 0;
  }
  if (ok) {
    const int request = GetU16(m, kRawOffset);
    ok = std::find(std::begin(kRawAllowed), std::end(kRawAllowed), request) != std::end(kRawAllowed);
  }
  if (!ok) {
    PutI16(m, 4, -1);
    return 0;
  }
  std::uint8_t out[kRawMax], reply[kRawMax] = {};
  std::memcpy(out, m + kRawOffset, std::size_t(sendLen));
  long rc = MsgSendTimeout(coid, out, std::size_t(sendLen), reply, std::size_t(replyLen),
                           TimeoutMs());
  if (rc < 0) {
    if (errno == ETIMEDOUT) MonPrint("\n\rQNX Send:timeout error");
    PutI16(m, 4, -1);
    return 0;
  }
  PutI16(m, 4, int(rc));
  // All replyLen bytes are copied, not just those received; the part the server did not fill is
  // zero because reply starts cleared. The reply follows directly after the request.
  std::memcpy(m + kRawOffset + std::size_t(sendLen), reply, std::size_t(replyLen));
  return 0;
}

int SystemCall(int type, std::uint8_t* m) {
  switch (type) {
    case kTimeZone: {
      const char* tz = std::getenv("TZ");
      // A copy is passed because tz points into the very variable that setenv replaces.
      if (tz) setenv("TZ", std::string(tz).c_str(), 1);
      tzset();
      // The field has 16 bits: a zone 10 hours west of UTC is 36000 seconds and is sent as 32767.
      PutI16(m, 4, ClampZoneOffset(timezone));
      return 0;
    }
    case kGetEnv: {
      char name[kEnvNameSize + 1];
      GetText(m, 4, kEnvNameSize, name);
      const char* value = nullptr;
      for (const char* allowed : kEnvAllowed)
        if (std::strcmp(allowed, name) == 0) value = std::getenv(name);
      PutText(m, kEnvValueOffset, kMessageSize - kEnvValueOffset, value ? value : "");
      return 0;
    }
    case kDateText: {
      tzset();
      // The zone's standard offset is subtracted and the result split as UTC, so daylight saving
      // time is not counted.
      const std::time_t t = std::time(nullptr) - timezone;
      struct tm tm {};
      gmtime_r(&t, &tm);
      char text[64];
      std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday,
                    tm.tm_year, tm.tm_hour, tm.tm_min, tm.tm_sec);
      PutText(m, 4, std::strlen(text) + 1, text);
      return 0;
    }
    case kNameLocate: PutI32(m, 4, 0); return 0;
    case kRawMessage: return RawMessage(m);
    default: return kResultUnknownType;
  }
}

}  // namespace

// When known comes back false, the message is untouched and the 0 returned means nothing. A number
// inside the ranges that has no case, such as 90, still counts as known and returns
// kResultUnknownType.
int ExecFileOrSystem(BridgeConn& conn, int type, std::uint8_t* m, bool* known) {
  if ((type >= 81 && type <= 121) || type == 123 || type == 124 || type == 125 || type == 126 ||
      type == 127) {
    *known = true;
    if (type >= 81 && type <= 121) return FileCall(conn, type, m);
    return SystemCall(type, m);
  }
  *known = false;
  return 0;
}
