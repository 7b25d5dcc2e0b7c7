// Directory listings, disk space and path splitting.
#include "toolkit/qvfiles.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "toolkit/qvmsg.h"
#include "toolkit/src/qvdial_internal.h"

namespace {

void copy_cut(char* dst, const char* src, size_t n, size_t max) {
  if (!dst) return;
  if (n > max) n = max;
  memcpy(dst, src, n);
  dst[n] = '\0';
}

}  // namespace

char* make_file_list(const char* dir, char* buffer, int size, int* count, int sep, int kind,
                     const char* pattern, int strip_ext, int sort) {
  if (count) *count = 0;
  DIR* d = dir ? opendir(dir) : nullptr;
  if (!d) {
    QvSetErrMsg(25000, dir && *dir ? dir : "' '");
    return nullptr;
  }
  if (size < 1) size = 1;
  // A buffer of the list's own grows to hold every name: a name left out would look absent.
  const bool grows = !buffer;
  size_t cap = static_cast<size_t>(size);
  int left_out = 0;
  char* out = buffer;
  if (!out) {
    out = static_cast<char*>(malloc(cap));
    if (!out) {
      closedir(d);
      Qvmemfail("make_file_list()");
    }
  }
  const char s = sep ? static_cast<char>(sep) : ';';
  out[0] = '\0';
  size_t len = 0;
  int n = 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string full = std::string(dir) + "/" + e->d_name;
    struct stat st;
    if (stat(full.c_str(), &st) != 0) continue;
    const bool fits_kind = (kind == QV_LIST_DIRS && S_ISDIR(st.st_mode)) ||
                           (kind == QV_LIST_FILES && S_ISREG(st.st_mode));
    if (!fits_kind) continue;
    if (pattern && *pattern && fnmatch(pattern, e->d_name, 0) != 0) continue;
    // A name holding the separator would read back as two entries, each another file's name.
    if (strchr(e->d_name, s)) continue;
    // Names are shown in UTF-8; CP866 names are converted, UTF-8 ones stay as they are.
    // Any name the directory holds, each byte up to three in UTF-8 ("№").
    char shown[3 * NAME_MAX + 1];
    if (cp866_to_unc(e->d_name, shown, sizeof shown) < 0) continue;
    if (strip_ext && kind == QV_LIST_FILES) {
      if (char* dot = strchr(shown, '.')) *dot = '\0';
    }
    const size_t add = strlen(shown);
    if (len + add + 1 + 1 > cap) {
      if (!grows) {
        ++left_out;
        continue;
      }
      const size_t bigger = std::max(cap * 2, len + add + 2);
      char* more = static_cast<char*>(realloc(out, bigger));
      if (!more) {
        free(out);
        closedir(d);
        Qvmemfail("make_file_list()");
      }
      out = more;
      cap = bigger;
    }
    memcpy(out + len, shown, add);
    len += add;
    out[len++] = s;
    out[len] = '\0';
    ++n;
  }
  closedir(d);
  // The caller's buffer could not hold every name: the list is told cut, never taken as whole.
  auto tell_cut = [&] {
    if (left_out) QvSetErrMsg(25022, dir, std::to_string(left_out).c_str());
  };
  if (n == 0) {
    QvSetErrMsg(25015);
    tell_cut();
    return out;
  }
  if (sort) {
    out[len - 1] = '\0';  // sorted without the final separator, which comes back after
    qv_sort_items(out, s, 0, 0);
    len = strlen(out);
    out[len++] = s;
    out[len] = '\0';
  }
  if (count) *count = n;
  tell_cut();
  return out;
}

char* find_first_file_in_dir(const char* dir, char* name) {
  DIR* d = dir ? opendir(dir) : nullptr;
  if (!d) {
    QvSetErrMsg(25000, dir && *dir ? dir : "' '");
    return nullptr;
  }
  char* result = nullptr;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string full = std::string(dir) + "/" + e->d_name;
    struct stat st;
    if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A name longer than the buffer's 48 characters is passed over: cut, it would name
    // another file, or none.
    if (strlen(e->d_name) > 48) continue;
    if (name) {
      copy_cut(name, e->d_name, strlen(e->d_name), 48);
      result = name;
    }
    break;
  }
  closedir(d);
  if (!result) QvSetErrMsg(25029);
  return result;
}

long get_disk_space(const char* path, long* total) {
  struct statvfs vfs;
  if (!path || statvfs(path, &vfs) != 0) {
    snprintf(PW_err_msg, sizeof PW_err_msg, "%s: %s", path ? path : "", strerror(errno));
    return -1;
  }
  // In kilobytes, as half the count of 512-byte blocks.
  const unsigned long long unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  if (total) *total = static_cast<long>(vfs.f_blocks * unit / 1024);
  return static_cast<long>(vfs.f_bavail * unit / 1024);
}

void split_filename(const char* path, char* node, char* dir, char* name, char* ext, int ext_len) {
  if (node) node[0] = '\0';
  if (dir) dir[0] = '\0';
  if (name) name[0] = '\0';
  if (ext) ext[0] = '\0';
  if (!path) return;
  if (ext_len < 1 || ext_len > 48) ext_len = 48;
  const char* rest = path;
  if (path[0] == '/' && path[1] == '/' && path[2] != '/' && path[2] != '\0') {
    const char* end = strchr(path + 2, '/');
    size_t n = end ? static_cast<size_t>(end - path) : strlen(path);
    copy_cut(node, path, n, 256);
    rest = end ? end + 1 : path + n;
  }
  const char* slash = strrchr(rest, '/');
  if (!slash) {
    copy_cut(dir, rest, strlen(rest), 255);
    return;
  }
  copy_cut(dir, rest, static_cast<size_t>(slash - rest), 255);
  const char* base = slash + 1;
  const char* dot = strchr(base, '.');
  copy_cut(name, base, dot ? static_cast<size_t>(dot - base) : strlen(base), 48);
  if (dot) copy_cut(ext, dot + 1, strlen(dot + 1), static_cast<size_t>(ext_len));
}
