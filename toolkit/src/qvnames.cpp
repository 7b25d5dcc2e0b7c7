// Names, patterns and paths.
#include "toolkit/qvnames.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"

// Builds and checks names and file paths, composing most results in a std::string and copying them
// out only once they are known to fit. The renaming functions return 0 and leave the name as it
// was when a rule does not apply, while the functions that look up, build or create a path leave
// the reason with QvSetErrMsg. PW_FullPath is the shared buffer QvGetAppPath fills when it gets no
// destination, so the next such call overwrites the earlier result.
char PW_FullPath[512];

namespace {

constexpr int kMaxPath = 255;

// maxlen does not count the terminator, so name must have room for maxlen + 1 bytes. On false,
// name is untouched.
bool store_if_fits(char* name, const std::string& result, int maxlen) {
  if (result.size() > static_cast<size_t>(maxlen)) return false;
  memcpy(name, result.c_str(), result.size() + 1);
  return true;
}

}  // namespace

// With name "pump", "*2" gives "pump2", "_old" gives "pump_old", "new*" gives "newpump" and "P_"
// gives "P_pump": the star is dropped, the underscore kept. A pattern without a mark at either end
// replaces the whole name.
int Qv_update_name(char* name, const char* pattern, int maxlen) {
  if (maxlen < 1 || maxlen > kMaxPath || !name || !pattern || !*pattern) return 0;
  const size_t plen = strlen(pattern);
  std::string result;
  // The leading mark is tested first, so a second mark at the end is plain text: "*a*" turns
  // "pump" into "pumpa*".
  if (pattern[0] == '*')
    result = std::string(name) + (pattern + 1);
  else if (pattern[0] == '_')
    result = std::string(name) + pattern;
  else if (pattern[plen - 1] == '*')
    result = std::string(pattern, plen - 1) + name;
  else if (pattern[plen - 1] == '_')
    result = std::string(pattern) + name;
  else
    result = pattern;
  return store_if_fits(name, result, maxlen) ? 1 : 0;
}

int Qv_replace_name(char* name, const char* rule, int maxlen) {
  if (maxlen < 1 || maxlen > kMaxPath || !name || !rule || !*rule) return 0;
  const char* comma = strchr(rule, ',');
  // A rule without a comma is a pattern for the whole name.
  if (!comma) return Qv_update_name(name, rule, maxlen);
  std::string old_text(rule, comma - rule);
  std::string new_text(comma + 1);
  // A part longer than a name can be is refused: cut, it would match or make another name.
  if (old_text.size() > static_cast<size_t>(maxlen) || new_text.size() > static_cast<size_t>(maxlen))
    return 0;
  if (old_text.empty()) return 0;
  // Only when the old text is the whole name may the new text be a pattern: "pump,*2" turns "pump"
  // into "pump2". An empty new text is refused here, but in a partial match below it deletes the
  // old text.
  if (old_text == name) return Qv_update_name(name, new_text.c_str(), maxlen);
  std::string result(name);
  // Only the first occurrence is replaced.
  size_t at = result.find(old_text);
  if (at == std::string::npos) return 0;
  result.replace(at, old_text.size(), new_text);
  return store_if_fits(name, result, maxlen) ? 1 : 0;
}

int str_search_and_replace(char* text, const char* find, const char* replacement,
                           int ignore_case) {
  if (!text || !*text || !find || !*find) return 0;
  std::string hay(text);
  std::string needle(find);
  // Only the copies are lowered. The folding goes byte by byte, so the position found also holds
  // in the original text, whose case is kept around the replacement.
  if (ignore_case) {
    for (char& c : hay) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    for (char& c : needle) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  }
  size_t at = hay.find(needle);
  if (at == std::string::npos) return 0;
  // With a null replacement the call is a plain search.
  if (replacement) {
    std::string result(text);
    result.replace(at, needle.size(), replacement);
    memcpy(text, result.c_str(), result.size() + 1);
  }
  return 1;
}

int del_str_space(char* text, int mode, int* length) {
  if (!text || !*text) {
    if (length) *length = 0;
    return 0;
  }
  size_t len = strlen(text);
  size_t removed = 0;
  // Mode 'l' strips only the front, 't' only the end, and other values strip both.
  if (mode != 'l') {
    while (len > 0 && is_space(static_cast<unsigned char>(text[len - 1]))) {
      --len;
      ++removed;
    }
    text[len] = '\0';
  }
  if (mode != 't') {
    size_t start = 0;
    while (start < len && is_space(static_cast<unsigned char>(text[start]))) ++start;
    if (start) {
      // The + 1 moves the terminator too. For "  ab " in both modes the end loses 1 and the front
      // 2, leaving length 2 and a return value of 3.
      memmove(text, text + start, len - start + 1);
      len -= start;
      removed += start;
    }
  }
  if (length) *length = static_cast<int>(len);
  return static_cast<int>(removed);
}

char* get_path(const char* variable, const char* prefix, char* buffer) {
  const char* value = variable ? getenv(variable) : nullptr;
  // An unset variable returns the buffer untouched, so a caller tells it by message 7001; a path
  // that is too long returns null.
  if (!value) {
    QvSetErrMsg(7001, variable ? variable : "");
    return buffer;
  }
  std::string path;
  if (value[0] != '/' && prefix)
    path = std::string(prefix) + "/" + value;
  else
    path = value;
  if (path.size() > 254) {
    QvSetErrMsg(7003, "255");
    return nullptr;
  }
  if (!path.empty() && path.back() == '/') path.pop_back();
  memcpy(buffer, path.c_str(), path.size() + 1);
  return buffer;
}

int Qv_take_dir(char* dir, size_t size, const char* path) {
  if (!path) path = "";
  // The directory is taken whole or not at all; on refusal dir keeps its content, and the message
  // carries the longest length that fits.
  if (size == 0 || strlen(path) >= size) {
    QvSetErrMsg(7003, std::to_string(size ? size - 1 : 0).c_str());
    return 0;
  }
  memcpy(dir, path, strlen(path) + 1);
  return 1;
}

char* QvGetAppPath(char* dst, const char* root, const char* subdir, const char* file,
                   int must_exist) {
  // The path is complete before out is written, so the arguments may point into the destination.
  // Root "/opt/qv", subdir "Pict", PW_exec_name "x" and file "a" give "/opt/qv/Pict/x/a".
  std::string path = root && *root ? root : "../";
  if (path.back() != '/') path += '/';
  if (subdir && *subdir) {
    path += subdir[0] == '/' ? subdir + 1 : subdir;
    if (path.back() != '/') path += '/';
  }
  if (PW_exec_name[0]) {
    path += PW_exec_name;
    path += '/';
  }
  if (file && *file) path += file;
  char* out = dst ? dst : PW_FullPath;
  // A longer path is refused: cut, it would name another file.
  if (path.size() > static_cast<size_t>(kMaxPath)) {
    out[0] = '\0';
    QvSetErrMsg(25000, path.c_str());
    return nullptr;
  }
  memcpy(out, path.c_str(), path.size() + 1);
  // An unreadable file returns null, but its path stays in out.
  if (must_exist && access(out, R_OK) != 0) {
    QvSetErrMsg(25000, out);
    return nullptr;
  }
  return out;
}

int QvFindOrCreateDir(const char* path, int create) {
  if (!path || !*path) {
    QvSetErrMsg(25000, "' '");
    return -1;
  }
  struct stat st;
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode) && access(path, X_OK) == 0) return 0;
  // mkdir makes one level only, so the parent directory must exist. It also fails on a name that
  // exists already, which sends a plain file or an unsearchable directory to the error below.
  if (create && mkdir(path, 0775) == 0) return 0;
  QvSetErrMsg(25000, path, strerror(errno));
  if (Monitor) QvConsoleMsg(nullptr);
  return -1;
}

int Qv_name_stays_inside(const char* name) {
  if (!name || !*name || name[0] == '/') return 0;
  // Each part between slashes is judged by its text alone; the file system is not asked. "a/b" and
  // "a/..b" pass, while "a//b", "a/" and "a/../b" fail on an empty or dotted part.
  for (const char* part = name;;) {
    const char* end = std::strchr(part, '/');
    const size_t length = end ? size_t(end - part) : std::strlen(part);
    if (length == 0 || (length == 1 && part[0] == '.') || (length == 2 && part[0] == '.' && part[1] == '.'))
      return 0;
    if (!end) return 1;
    part = end + 1;
  }
}
