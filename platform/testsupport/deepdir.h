// A directory as deep as an operator's configuration or installation root may be: nested
// directories with long names below a base, for the tests of paths built on such a root.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace dovrel::test {

// Makes (where missing) nested directories below base, an existing directory, so that the path
// returned is exactly length characters long; "" when base leaves no room for a name or a
// directory cannot be made.
inline std::string DeepDir(const std::string& base, size_t length, char fill = 'd') {
  if (length < base.size() + 2) return "";
  std::string path = base;
  while (path.size() < length) {
    size_t room = length - path.size() - 1;
    size_t n = room > 200 ? 200 : room;
    if (room - n == 1) --n;  // the next one needs a '/' and a character
    path += "/" + std::string(n, fill);
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return "";
  }
  return path;
}

}  // namespace dovrel::test
