// Program settings files (see config.h).
#include "platform/gui/config.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/files.h"

// Edits an INI-style settings file through an in-memory list of its lines. Opening loads the
// lines, reads and writes look up an entry by scanning them, and nothing reaches the disk until
// the close, which rewrites the whole file if the context was opened for writing. Lines that no
// write touches keep their text and order. The close also frees the context, so it must be the
// last call on it.
struct PxCONFIG_CONTEXT {
  std::string path;
  bool write = false;
  std::vector<std::string> lines;
};

namespace {

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// "[name]" gives name; anything else "" and false.
bool SectionOf(const std::string& line, std::string* name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
  *name = Trim(t.substr(1, t.size() - 2));
  return true;
}

// "key = value" gives both trimmed.
bool EntryOf(const std::string& line, std::string* key, std::string* value) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  *key = Trim(line.substr(0, eq));
  *value = Trim(line.substr(eq + 1));
  return !key->empty();
}

// Line index of the entry, -1 when missing; *sectionEnd: the line after the section's last
// line (-1 when the section is missing).
int Find(const PxCONFIG_CONTEXT* cx, const char* section, const char* entry, int* sectionEnd) {
  // A second header ends the scan once inside the section, so if a section name occurs twice only
  // its first block is searched.
  bool in = false;
  int found = -1;
  *sectionEnd = -1;
  for (size_t i = 0; i < cx->lines.size(); ++i) {
    std::string name, key, value;
    if (SectionOf(cx->lines[i], &name)) {
      if (in) break;
      in = (name == section);
      if (in) *sectionEnd = static_cast<int>(i) + 1;
      continue;
    }
    if (!in) continue;
    // Blank lines don't move the end, so a new entry lands before the gap that separates sections:
    // with "[a]", "x=1", "", "[b]" the end for a is 2.
    if (!Trim(cx->lines[i]).empty()) *sectionEnd = static_cast<int>(i) + 1;
    // There is no break here, so the last of several duplicate keys wins.
    if (EntryOf(cx->lines[i], &key, &value) && key == entry) found = static_cast<int>(i);
  }
  return found;
}

}  // namespace

PxCONFIG_CONTEXT* PxConfigOpenCx(const char* file, int mode, int /*flags*/) {
  if (!file || !*file) return nullptr;
  auto* cx = new PxCONFIG_CONTEXT;
  cx->path = file;
  cx->write = mode != PxCONFIG_READ;
  // Create mode skips the load, so the close replaces whatever the file held.
  if (mode != PxCONFIG_CREATE) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      // A missing file is an error only for reading; a writer starts with no lines.
      if (mode == PxCONFIG_READ || errno != ENOENT) {
        delete cx;
        return nullptr;
      }
    } else {
      std::string line;
      while (std::getline(in, line)) {
        // CRLF input is accepted, but the close writes plain LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        cx->lines.push_back(line);
      }
      if (in.bad()) {
        delete cx;
        return nullptr;
      }
    }
  }
  return cx;
}

int PxConfigCloseCx(PxCONFIG_CONTEXT* cx) {
  if (!cx) return 0;
  int rc = 0;
  if (cx->write) {
    std::string text;
    for (const auto& l : cx->lines) text += l + "\n";
    rc = WriteFileAtomic(cx->path.c_str(), text.data(), text.size(), 0644 | kKeepFileMode) == 0
             ? 0
             : -1;
  }
  delete cx;
  return rc;
}

int PxConfigReadIntCx(PxCONFIG_CONTEXT* cx, const char* section, const char* entry, int deflt,
                      int* value) {
  // Set first, so every failure below leaves the caller with the default.
  if (value) *value = deflt;
  if (!cx || !section || !entry || !value) return 0;
  int end = 0;
  int i = Find(cx, section, entry, &end);
  if (i < 0) return 0;
  std::string key, text;
  EntryOf(cx->lines[i], &key, &text);
  if (text.empty()) return 0;
  errno = 0;
  char* stop = nullptr;
  long v = std::strtol(text.c_str(), &stop, 0);
  // Rejects trailing text such as "12px" and values outside 32 bits. Base 0 above means "0x10"
  // reads as 16 and "010" as 8.
  if (errno || *stop || v < -2147483648L || v > 2147483647L) return 0;
  *value = static_cast<int>(v);
  return 1;
}

int PxConfigWriteIntCx(PxCONFIG_CONTEXT* cx, const char* section, const char* entry, int format,
                       int value) {
  if (!cx || !cx->write || !section || !*section || !entry || !*entry) return 0;
  char number[32];
  if (format == PXCONFIG_FMT_INT_HEX)
    std::snprintf(number, sizeof number, "0x%X", static_cast<unsigned>(value));
  else
    std::snprintf(number, sizeof number, "%d", value);
  std::string line = std::string(entry) + "=" + number;
  int end = 0;
  int i = Find(cx, section, entry, &end);
  if (i >= 0) {
    cx->lines[i] = line;
  } else if (end >= 0) {
    cx->lines.insert(cx->lines.begin() + end, line);
  } else {
    if (!cx->lines.empty() && !Trim(cx->lines.back()).empty()) cx->lines.push_back("");
    cx->lines.push_back(std::string("[") + section + "]");
    cx->lines.push_back(line);
  }
  return 1;
}
