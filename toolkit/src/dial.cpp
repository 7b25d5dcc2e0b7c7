// Dialog lists and ".dial" files.
#include "toolkit/dial.h"

#include <limits.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/files.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/src/qvdial_internal.h"

namespace {

// The longest path a dial name may have; with the terminator it fills the 256-byte buffer used in
// qv_resolve_dial_name.
constexpr int kMaxPath = 255;
constexpr size_t kFileItemMax = 512;  // characters of one item read from a file

// Codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return. The argument is
// unsigned so that CP866 letters, which are negative as plain char, compare correctly, and the
// answer does not depend on the locale.
bool is_blank(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

// The result is a view into the same characters, so it is valid only as long as their owner lives
// and is not changed.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && is_blank(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Lower case of ASCII and of the CP866 Cyrillic capitals, for comparisons without regard to case.
unsigned char fold(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  // CP866 keeps its small Cyrillic letters in two separate blocks, hence two offsets: 0x8F becomes
  // 0xAF, but 0x90 becomes 0xE0.
  if (c >= 0x80 && c <= 0x8F) return static_cast<unsigned char>(c + 0x20);  // А-П -> а-п
  if (c >= 0x90 && c <= 0x9F) return static_cast<unsigned char>(c + 0x50);  // Р-Я -> р-я
  if (c == 0xF0) return 0xF1;                                              // Ё -> ё
  return c;
}

bool equal_nocase(std::string_view a, std::string_view b) {
  // Folding maps one byte to one byte, so texts of different length can never be equal.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// max counts characters without the terminator, so dst must hold max + 1 bytes. The callers that
// pass their len argument on as max hand the same rule to their own callers.
void copy_cut(char* dst, std::string_view src, size_t max) {
  size_t n = std::min(src.size(), max);
  memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

// Splits at sep; a final separator ends the last item rather than opening an empty one.
std::vector<std::string_view> split_items(std::string_view text, char sep) {
  // Splitting is flat: separators inside a sub-menu count too. "a;;b" gives three items, the
  // middle one empty, and "a;b;" gives two. The items are views into text.
  std::vector<std::string_view> items;
  if (text.empty()) return items;
  size_t start = 0;
  while (true) {
    size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      if (start < text.size()) items.push_back(text.substr(start));
      break;
    }
    items.push_back(text.substr(start, at - start));
    start = at + 1;
    if (start == text.size()) break;
  }
  return items;
}

// The views point into the item that was split. has_tag tells "a|", which has an empty tag, from
// "a", which has none.
struct ItemParts {
  std::string_view text;  // before '|', trimmed
  std::string_view tag;   // after '|', trimmed; empty when there is none
  bool has_tag = false;
};

ItemParts parts_of(std::string_view item) {
  ItemParts p;
  // The first bar divides the item; later ones stay in the tag, so "a|b|c" has the tag "b|c".
  size_t bar = item.find('|');
  if (bar == std::string_view::npos) {
    p.text = trim(item);
  } else {
    p.text = trim(item.substr(0, bar));
    p.tag = trim(item.substr(bar + 1));
    p.has_tag = true;
  }
  return p;
}

// The tag as a menu takes it: up to the mark of the item's next part (its attributes, its
// font, a title, a dropped item, the end of a line; in a sub-menu, the end of the sub-menu).
std::string_view menu_tag(std::string_view tag, bool in_submenu) {
  // A ")" ends a tag only inside a sub-menu; at the top level there is nothing for it to close,
  // and it stays part of the tag. The tag "7^~" becomes "7" in both cases.
  const char* marks = in_submenu ? "^#<>!\r\n@)" : "^#<>!\r\n@";
  return trim(tag.substr(0, std::min(tag.size(), tag.find_first_of(marks))));
}

// The sub-menu depth after an item ("@(" opens one, a ")" inside one closes it).
int depth_after(std::string_view item, int depth) {
  // "File@(Open|1" takes depth 0 to 1 and "Close|2)" takes it back to 0. A ")" at depth 0 is
  // ignored, so the depth never becomes negative.
  for (size_t i = 0; i < item.size(); ++i) {
    if (item[i] == '@' && i + 1 < item.size() && item[i + 1] == '(') ++depth, ++i;
    else if (item[i] == ')' && depth > 0) --depth;
  }
  return depth;
}

std::string_view cut_at(std::string_view s, char c) {
  size_t at = s.find(c);
  return at == std::string_view::npos ? s : s.substr(0, at);
}

// A decimal number, white space around it allowed; false for anything else.
bool parse_decimal(std::string_view s, long* value) {
  // strtol needs a terminated text, which a view does not guarantee, so the digits are copied
  // first.
  std::string t(trim(s));
  // Without this test an empty text would pass as 0, because strtol would stop at once on the
  // terminator.
  if (t.empty()) return false;
  char* end = nullptr;
  // strtol reports overflow through errno and leaves it alone on success, so an old error must be
  // cleared first.
  errno = 0;
  long v = strtol(t.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  *value = v;
  return true;
}

// A numeric tag as an int: false for a tag that is no whole number or does not fit an int
// (such an item is never taken as code 0 or as a wrapped code).
bool numeric_tag(std::string_view tag, int* value) {
  long v;
  if (!parse_decimal(tag, &v) || v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

bool readable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// The text of a list argument: inline, or the expanded list of the file after '@'.
// false when the file cannot be read.
bool list_text(const char* list, std::string& owned, std::string_view& text) {
  // "@(" opens a sub-menu written in place and a lone "@" names no file, so both are taken as
  // inline text.
  if (list[0] == '@' && list[1] != '(' && list[1] != '\0') {
    char* loaded = make_dial_list_from_file(nullptr, 0, list + 1, nullptr);
    if (!loaded) return false;
    owned = loaded;
    free(loaded);
    // The view must refer to owned, as the loaded copy has just been freed. Callers therefore keep
    // owned alive for as long as they use text or items split from it.
    text = owned;
    return true;
  }
  text = list;
  return true;
}

// Items of a file read one at a time up to ';' (line breaks dropped, at most 512 characters
// kept of each, trimmed); fn(number, item) returns true to stop. Returns the stopping number,
// 0 when it never stopped.
template <typename Fn>
int scan_file_items(FILE* f, Fn fn) {
  std::string item;
  int number = 0;
  // An int, so that EOF stays distinct from the byte 0xFF.
  int c;
  bool more = true;
  while (more) {
    c = fgetc(f);
    if (c == EOF) {
      more = false;
      // A last item without a closing ';' still goes through the common path below, while a file
      // that ends right after ';' adds no further item.
      if (item.empty()) break;
    } else if (c == '\r' || c == '\n') {
      continue;
    } else if (c != ';') {
      // Characters beyond the limit are read and dropped up to the next ';', so an overlong item
      // does not spill into the following one.
      if (item.size() < kFileItemMax) item += static_cast<char>(c);
      continue;
    }
    // Blank items are numbered although fn does not see them, which keeps the numbers equal to
    // positions in the file: in "a;;b" the item b is number 3.
    ++number;
    std::string_view it = trim(item);
    if (!it.empty() && fn(number, it)) return number;
    item.clear();
  }
  return 0;
}

FILE* open_list_file(const char* path, std::string& resolved) {
  if (!path || !qv_resolve_dial_name(path, resolved)) {
    // Callers report strerror(errno), and a name that does not resolve has made no failing fopen
    // to set it. resolved likewise receives something printable for their message.
    errno = ENOENT;
    resolved = path ? path : "' '";
    return nullptr;
  }
  return fopen(resolved.c_str(), "r");
}

std::string canonical(const std::string& path) {
  char buf[PATH_MAX];
  // Resolving links and ".." lets two spellings of one file compare equal in the include chain. A
  // path that cannot be resolved stands for itself.
  return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// ---- Include expansion -----------------------------------------------------------------------

struct Expander {
  // The directory searched first for plain include names, NULL or empty for none. It is borrowed,
  // and it stays the same for includes nested in other files.
  const char* dir;
  std::vector<std::string> chain;  // files being expanded, to stop a file including itself

  bool locate(const std::string& name, std::string& path) {
    // Such a name is accepted without checking that the file exists; a missing one shows up when
    // expand tries to load it.
    if (name[0] == '.' || name[0] == '/') {
      path = name;
      return true;
    }
    if (dir && *dir) {
      path = std::string(dir) + "/" + name;
      if (readable(path)) return true;
    }
    return qv_resolve_dial_name(name.c_str(), path);
  }

  void not_expanded(const std::string& path) {
    // The callers then step over the include, which stays in the text as it was written.
    QvSetErrMsg(25000, path.c_str());
    if (Monitor) QvConsoleMsg(nullptr);
  }

  // Expands s in place; depth is the nesting of the text s came from.
  void expand(std::string& s, int depth) {
    // i moves past whatever has been dealt with in each turn, replaced or left alone, so the loop
    // ends and no '@' is handled twice at this level.
    size_t i = 0;
    while ((i = s.find('@', i)) != std::string::npos) {
      if (i + 1 < s.size() && s[i + 1] == '(') {
        // Only the two characters are skipped, not the whole sub-menu, so includes inside it are
        // still found.
        i += 2;
        continue;
      }
      size_t end = i + 1;
      while (end < s.size() && !strchr(";|^!>()@#", s[end])) ++end;
      const char ended_by = end < s.size() ? s[end] : '\0';
      if (ended_by == '^' && end + 1 < s.size() && s[end + 1] == '~') {
        // A disabled include: the file is not read, the item keeps its attributes.
        s.erase(i, end - i);
        // After the erase i stands on '^', so this steps over "^~": "Units@units^~;X" has become
        // "Units^~;X".
        i += 2;
        continue;
      }
      std::string name = s.substr(i + 1, end - i - 1);
      if (name.empty()) {
        i = end;
        continue;
      }
      std::string path;
      if (!locate(name, path)) {
        not_expanded(name);
        i = end;
        continue;
      }
      std::string canon = canonical(path);
      // The chain catches files that include each other in a circle; the depth limit also ends
      // long chains of different files. One file may still be included several times side by side,
      // since it leaves the chain after its expansion.
      if (depth >= QV_DIAL_MAX_INCLUDE_DEPTH ||
          std::find(chain.begin(), chain.end(), canon) != chain.end()) {
        not_expanded(path);
        i = end;
        continue;
      }
      char* loaded = load_dial_file_into_memory(nullptr, 0, path.c_str());
      if (!loaded) {
        // The loader has already set the message, so it only remains to print it.
        if (Monitor) QvConsoleMsg(nullptr);
        i = end;
        continue;
      }
      std::string inner(loaded);
      free(loaded);
      chain.push_back(canon);
      // The included text is expanded completely before it is inserted, and the chain entry is
      // taken off again afterwards so that it covers only the files currently open above this
      // text.
      expand(inner, depth + 1);
      chain.pop_back();

      std::string closing;
      size_t rest;
      if (ended_by == '\0') {
        closing = ")";
        rest = end;
      } else if (ended_by == ';') {
        // The separator is consumed and written again after the bracket, and a doubled one is
        // reduced to one. With "x;y" in file f, "A@f;B" becomes "A@(x;y);B".
        closing = ");";
        rest = end + 1;
        if (rest < s.size() && s[rest] == ';') ++rest;
      } else if (ended_by == ')') {
        // The include was the last entry of a sub-menu, so two brackets close: its own and the
        // enclosing one. When "^~" follows, these attributes must stay attached to the enclosing
        // item, so no separator may come between; otherwise one is added and an existing one
        // consumed.
        if (end + 2 < s.size() && s[end + 1] == '^' && s[end + 2] == '~') {
          closing = "))";
          rest = end + 1;
        } else {
          closing = "));";
          rest = end + 1;
          if (rest < s.size() && s[rest] == ';') ++rest;
        }
      } else {
        // A tag, attributes or font after the file name stay with the sub-menu item.
        closing = ")";
        rest = end;
      }
      // The terms are the text up to and including '@', the "(", the inserted list, the closing
      // and the untouched remainder. Checking the sum before building leaves s unchanged when the
      // result would be too long.
      const size_t new_size = (i + 1) + 1 + inner.size() + closing.size() + (s.size() - rest);
      if (new_size > static_cast<size_t>(QV_DIAL_MAX_TEXT)) {
        not_expanded(path);
        i = end;
        continue;
      }
      std::string out;
      out.reserve(new_size);
      out.append(s, 0, i + 1);
      out += '(';
      out += inner;
      out += closing;
      out.append(s, rest, std::string::npos);
      // Continues at the first character of the remainder. Scanning the inserted text again would
      // retry includes that the inner call has already refused and reported.
      i = (i + 1) + 1 + inner.size() + closing.size();
      s.swap(out);
    }
  }
};

// text must come from malloc. Either it is returned itself, unchanged, or it is freed and a new
// malloc'ed text takes its place, so callers must go on with the returned pointer only. When
// memory runs out the unexpanded text is returned.
char* expand_text(const char* dir, char* text, const std::string& own_file) {
  if (!text) return text;
  try {
    std::string s(text);
    Expander ex{dir, {}};
    // Starting the chain with the list's own file refuses an include of itself at the first
    // attempt.
    if (!own_file.empty()) ex.chain.push_back(canonical(own_file));
    ex.expand(s, 0);
    if (s == text) return text;
    char* out = static_cast<char*>(malloc(s.size() + 1));
    if (!out) {
      QvSetErrMsg(8004);
      return text;
    }
    memcpy(out, s.c_str(), s.size() + 1);
    free(text);
    return out;
  } catch (const std::bad_alloc&) {
    QvSetErrMsg(8004);
    return text;
  }
}

}  // namespace

// ---- Shared with the other toolkit modules ---------------------------------------------------

bool qv_resolve_dial_name(const char* name, std::string& path) {
  if (!name || !*name) return false;
  // A path longer than a path may be does not resolve: cut, it would name another file.
  if (name[0] == '.' || name[0] == '/') {
    if (strlen(name) > static_cast<size_t>(kMaxPath)) return false;
    // Existence is not checked here, so true for such a name does not mean that the file can be
    // opened.
    path = name;
    return true;
  }
  const char* roots[] = {PW_Root_Dir, PW_Run_Dir, nullptr};
  // The first root that gives a readable file wins, so PW_Root_Dir goes before PW_Run_Dir. path is
  // left unchanged when none does.
  for (const char* root : roots) {
    char buf[256];
    if (QvGetAppPath(buf, root, "Dial", name, 0) && readable(buf)) {
      path = buf;
      return true;
    }
  }
  return false;
}

// Sorts in place, so list must be writable. Without with_tags the whole item, tag included, is the
// key. The parts are not trimmed, so leading blanks take part in the order.
void qv_sort_items(char* list, char sep, int with_tags, int on_tag) {
  std::string_view text(list);
  struct Entry {
    std::string text;
    std::string tag;
    bool has_tag;
  };
  std::vector<Entry> entries;
  for (std::string_view item : split_items(text, sep)) {
    if (!with_tags) {
      entries.push_back({std::string(item), {}, false});
      continue;
    }
    size_t bar = item.find('|');
    if (bar == std::string_view::npos)
      entries.push_back({std::string(item), {}, false});
    else
      entries.push_back(
          {std::string(item.substr(0, bar)), std::string(item.substr(bar + 1)), true});
  }
  // Byte-wise comparison; an item without a tag sorts as an empty tag.
  auto key = [&](const Entry& e) -> const std::string& { return with_tags && on_tag ? e.tag : e.text; };
  // Bytes compare as unsigned, which puts CP866 Cyrillic after ASCII. The stable sort keeps items
  // with equal keys in their former order.
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    return std::string_view(key(a)) < std::string_view(key(b));
  });
  std::string out;
  for (size_t k = 0; k < entries.size(); ++k) {
    // Separators go between items only, so a final one in the input disappears: "b|2;a|1;" becomes
    // "a|1;b|2".
    if (k) out += sep;
    out += entries[k].text;
    // has_tag, not the tag's length, decides, so that "a|" keeps its bar.
    if (with_tags && entries[k].has_tag) {
      out += '|';
      out += entries[k].tag;
    }
  }
  // Never longer than the input: it has the same items and at most as many separators.
  memcpy(list, out.c_str(), out.size() + 1);
}

// ---- Public interface ------------------------------------------------------------------------

int QvDialIsDelim(int c) {
  // The terminator counts as a delimiter, so a scan for the next delimiter also stops at the end
  // of the text. Blanks do not count.
  switch (c) {
    case '!': case '#': case '(': case ')': case ';': case '<': case '>': case '@': case '^':
    case '|': case '\0':
      return 1;
    default:
      return 0;
  }
}

// Reads the file into buffer, or into malloc'ed memory that the caller frees when buffer is NULL.
// A NULL buffer with size 0 or less takes the size from the file, up to QV_DIAL_MAX_TEXT
// characters; otherwise size includes the terminator and a longer file is cut there.
char* load_dial_file_into_memory(char* buffer, int size, const char* name) {
  std::string path;
  if (!name || !qv_resolve_dial_name(name, path)) {
    QvSetErrMsg(25000, name && *name ? name : "' '");
    return nullptr;
  }
  FILE* f = fopen(path.c_str(), "r");
  if (!f) {
    QvSetErrMsg(25000, path.c_str());
    return nullptr;
  }
  char* out = buffer;
  if (!out) {
    if (size <= 0) {
      long len = 0;
      if (fseek(f, 0, SEEK_END) == 0) len = ftell(f);
      rewind(f);
      if (len < 0) len = 0;
      size = static_cast<int>(std::min<long>(len, QV_DIAL_MAX_TEXT)) + 1;
    }
    out = static_cast<char*>(malloc(static_cast<size_t>(size)));
    if (!out) {
      fclose(f);
      Qvmemfail("load_dial_file_into_memory()");
    }
  } else if (size <= 0) {
    fclose(f);
    return nullptr;
  }
  int n = 0;
  int c;
  // The room is tested before reading. Line breaks are not stored and so use none of it.
  while (n < size - 1 && (c = fgetc(f)) != EOF) {
    if (c == '\r' || c == '\n') continue;
    out[n++] = static_cast<char>(c);
  }
  fclose(f);
  // One final separator is dropped, so "x;y;" is stored as "x;y" and include expansion can put its
  // closing bracket directly after the last item.
  if (n > 0 && out[n - 1] == ';') --n;
  out[n] = '\0';
  return out;
}

// The text's own file is not known here, so if that file includes itself it is inserted once
// before the chain stops it. As text may be freed and replaced, it must come from malloc.
char* expand_embedded_dialog_files(const char* dir, char* text) {
  return expand_text(dir, text, std::string());
}

namespace {

// How deep the parentheses of a list nest (every '(' counted, as the menu builder finds the
// end of a sub-menu).
int nesting_depth(const char* text) {
  // "a@(b@(c));d" gives 2. A ")" with nothing open is ignored.
  int depth = 0, deepest = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == '(') deepest = std::max(deepest, ++depth);
    else if (*p == ')' && depth > 0) --depth;
  }
  return deepest;
}

}  // namespace

// Loads the file, expands its includes and checks the nesting. With dst the list is copied there
// and dst is returned; otherwise the result is malloc'ed and the caller frees it. dst_size counts
// characters without the terminator, so dst must hold dst_size + 1 bytes. NULL means failure, with
// count 0.
char* make_dial_list_from_file(char* dst, int dst_size, const char* name, short* count) {
  if (count) *count = 0;
  char* text = load_dial_file_into_memory(nullptr, 0, name);
  if (!text) return nullptr;
  std::string dir;
  // A file named by path has its includes looked up beside it first: "/a/b" gives "/a" and "/b"
  // gives "/". For a plain name dir stays empty and only the Dial search applies.
  if (name[0] == '.' || name[0] == '/') {
    const char* slash = strrchr(name, '/');
    dir = slash ? std::string(name, slash - name) : std::string(".");
    if (dir.empty()) dir = "/";
  }
  std::string own;
  qv_resolve_dial_name(name, own);
  text = expand_text(dir.empty() ? nullptr : dir.c_str(), text, own);
  // A list nested deeper than any menu is a damaged file: every level of it would be one more
  // level of sub-menu, of widgets and of the calls that build and take them down.
  if (nesting_depth(text) > QV_DIAL_MAX_MENU_DEPTH) {
    free(text);
    const std::string deepest = std::to_string(QV_DIAL_MAX_MENU_DEPTH);
    QvSetErrMsg(25021, own.empty() ? name : own.c_str(), deepest.c_str());
    if (Monitor) QvConsoleMsg(nullptr);
    return nullptr;
  }
  char* result = text;
  if (dst) {  // an empty list too: the caller's buffer is the list it reads
    // A list longer than the caller's buffer ends at its last whole item: an item cut short
    // would be another name (another group, file or point).
    size_t keep = dst_size > 0 ? static_cast<size_t>(dst_size) : 0;
    // When the first character left out is a separator, the cut already falls at the end of an
    // item. Otherwise it moves back: "ab;cd;ef" with dst_size 4 becomes "ab", with 5 "ab;cd". If
    // not even the first item fits, the list is empty.
    if (strlen(text) > keep && text[keep] != ';') {
      while (keep > 0 && text[keep - 1] != ';') --keep;
      if (keep > 0) --keep;
    }
    copy_cut(dst, text, keep);
    free(text);
    result = dst;
  }
  // Counted on the result, so items lost to a short buffer are not included.
  if (count) *count = static_cast<short>(dial_item_cnt(result, 0));
  return result;
}

// Gives the same number as split_items, with empty items and those inside sub-menus counted:
// "A@(b;c);d" has 3. The result is -1 when the list names a file that cannot be read.
int dial_item_cnt(const char* list, int sep) {
  if (!list || !*list) return 0;
  std::string owned;
  std::string_view text;
  if (!list_text(list, owned, text)) return -1;
  if (text.empty()) return 0;
  const char s = sep ? static_cast<char>(sep) : ';';
  int n = static_cast<int>(std::count(text.begin(), text.end(), s));
  if (text.back() != s) ++n;
  return n;
}

char* get_dial_item_by_index(const char* list, int index, int want_tag) {
  // One buffer serves all calls, so the next call overwrites the result, and it must not be shared
  // between threads.
  static char item[256];
  item[0] = '\0';
  // index counts from 0. An empty text answers a bad index and an unreadable file as well as an
  // empty item.
  if (!list || index < 0) return item;
  std::string owned;
  std::string_view text;
  if (!list_text(list, owned, text)) return item;
  auto items = split_items(text, ';');
  if (static_cast<size_t>(index) >= items.size()) return item;
  ItemParts p = parts_of(items[index]);
  // When a tag is wanted but the item has no bar, its text stands in: "Volt" gives "Volt", while
  // "Volt|" gives an empty text.
  copy_cut(item, want_tag && p.has_tag ? p.tag : p.text, sizeof item - 1);
  return item;
}

// Returns the position from 1, 0 when absent, or -1 when the list's file cannot be read, so
// success is a result above 0. The comparison respects case.
int is_item_in_list(const void* list, const char* text, int sep, int is_array, int count) {
  if (!list || !text || !*text) return 0;
  if (is_array) {
    auto texts = static_cast<char* const*>(list);
    // NULL entries are skipped but keep their place in the numbering.
    for (int k = 0; k < count; ++k)
      if (texts[k] && strcmp(texts[k], text) == 0) return k + 1;
    return 0;
  }
  std::string owned;
  std::string_view all;
  if (!list_text(static_cast<const char*>(list), owned, all)) return -1;
  const std::string_view want(text);
  auto items = split_items(all, sep ? static_cast<char>(sep) : ';');
  for (size_t k = 0; k < items.size(); ++k) {
    std::string_view item = items[k];
    size_t bar = item.find('|');
    // Attributes after '^' are left out of the comparison on both sides of the bar, so "Open|7^~"
    // is found by "Open" and by "7". Blanks are not trimmed here.
    std::string_view t = cut_at(item.substr(0, bar), '^');
    if (t == want) return static_cast<int>(k + 1);
    if (bar != std::string_view::npos && cut_at(item.substr(bar + 1), '^') == want)
      return static_cast<int>(k + 1);
  }
  return 0;
}

// For kind 'n' or 'N' tag points to an int, otherwise to a text compared without regard to case.
// The position counts from 1 and dst may be NULL when only that is wanted; 0 means not found, -1
// an unreadable file.
int get_dial_item_text2(const char* list, char* dst, const void* tag, int kind, int len) {
  if (!list || !tag || !*list) {
    snprintf(PW_err_msg, sizeof PW_err_msg,
             "Prog. Error in get_dial_item_text2(): Invalid 'dial' or 'tag' arg");
    return 0;
  }
  std::string owned;
  std::string_view all;
  if (!list_text(list, owned, all)) return -1;
  const bool numeric = kind == 'n' || kind == 'N';
  auto items = split_items(all, ';');
  for (size_t k = 0; k < items.size(); ++k) {
    ItemParts p = parts_of(items[k]);
    if (p.tag.empty()) continue;
    bool match;
    if (numeric) {
      long v;
      // Compared as long, so a tag too large for an int does not match a wrapped value. The whole
      // tag must be a number: "07" matches 7, "7^~" does not.
      match = parse_decimal(p.tag, &v) && v == *static_cast<const int*>(tag);
    } else {
      match = equal_nocase(p.tag, static_cast<const char*>(tag));
    }
    if (!match) continue;
    if (dst) copy_cut(dst, p.text, len > 0 ? static_cast<size_t>(len) : 0);
    return static_cast<int>(k + 1);
  }
  char sought[32];
  if (numeric) snprintf(sought, sizeof sought, "%d", *static_cast<const int*>(tag));
  const char* s = numeric ? sought : static_cast<const char*>(tag);
  QvSetErrMsg(25017, *s ? s : "' '", "Dialog");
  return 0;
}

// Works on the inline list alone; an "@file" in it is not loaded.
int dial_menu_has_tag(const char* list, const char* tag) {
  if (!list || !tag || !*tag) return 0;
  const std::string_view all = list;
  int depth = 0;
  for (std::string_view item : split_items(all, ';')) {
    // The depth is taken before and after the item, because ")" ends the tag in the first item of
    // a sub-menu as well as in its last.
    const bool in_submenu = depth > 0;
    depth = depth_after(item, depth);
    const ItemParts p = parts_of(item);
    // In "File@(Open|1)" the depth is 0 both before and after, so only this test shows that the
    // tag is "1" and not "1)".
    const bool opens = item.find("@(") != std::string_view::npos;  // a sub-menu of one item too
    if (p.has_tag && equal_nocase(menu_tag(p.tag, in_submenu || depth > 0 || opens), tag)) return 1;
  }
  return 0;
}

// The reverse of get_dial_item_text2: the text, compared without regard to case, gives the tag.
// dst points to an int for kind 'n' or 'N', otherwise to at least len + 1 bytes, and is written
// only on a match.
int get_dial_item_tag2(const char* list, int sep, const char* text, void* dst, int kind, int len) {
  if (text && *text && list && dst) {
    std::string owned;
    std::string_view all;
    if (!list_text(list, owned, all)) return -1;
    auto items = split_items(all, sep ? static_cast<char>(sep) : ';');
    for (size_t k = 0; k < items.size(); ++k) {
      ItemParts p = parts_of(items[k]);
      if (p.tag.empty() || !equal_nocase(p.text, text)) continue;
      int code;
      if (kind == 'n' || kind == 'N') {
        // The search goes on, so a later item with the same text and a usable number can still
        // answer.
        if (!numeric_tag(p.tag, &code)) continue;
        *static_cast<int*>(dst) = code;
      } else
        copy_cut(static_cast<char*>(dst), p.tag, len > 0 ? static_cast<size_t>(len) : 0);
      return static_cast<int>(k + 1);
    }
  }
  QvSetErrMsg(25017, text && *text ? text : "' '", list && *list ? list : "' '");
  return 0;
}

// Reads the file item by item and stops at the match, without loading it whole or expanding
// includes. Returns the item's position from 1, 0 when not found, -1 when the file cannot be
// opened.
int get_dial_item_text(const char* path, char* dst, const void* tag, int kind, int len) {
  std::string resolved;
  FILE* f = open_list_file(path, resolved);
  if (!f) {
    QvSetErrMsg(25000, resolved.c_str(), strerror(errno));
    return -1;
  }
  const bool numeric = kind == 'n' || kind == 'N';
  std::string sought;
  if (tag) {
    if (numeric) {
      // The number is compared as text, so 7 finds the tag "7" but not "07", unlike
      // get_dial_item_text2.
      sought = std::to_string(*static_cast<const int*>(tag));
    } else {
      const char* t = static_cast<const char*>(tag);
      sought.assign(t, strnlen(t, 80));
    }
  }
  int found = 0;
  if (tag && dst) {
    found = scan_file_items(f, [&](int, std::string_view item) {
      ItemParts p = parts_of(item);
      if (p.tag.empty()) return false;
      // Text tags count to 80 characters on both sides, matching the cut of sought above, and here
      // case matters.
      std::string_view t = numeric ? p.tag : p.tag.substr(0, 80);
      if (t != sought) return false;
      copy_cut(dst, p.text, len > 0 ? static_cast<size_t>(len) : 0);
      return true;
    });
  }
  fclose(f);
  if (!found) QvSetErrMsg(25017, sought.empty() ? "' '" : sought.c_str(), resolved.c_str());
  return found;
}

int get_dial_item_tag(const char* path, const char* text, void* dst, int kind, int len) {
  std::string resolved;
  FILE* f = open_list_file(path, resolved);
  if (!f) {
    QvSetErrMsg(25000, resolved.c_str(), strerror(errno));
    return -1;
  }
  int found = 0;
  if (text && *text && dst) {
    found = scan_file_items(f, [&](int, std::string_view item) {
      ItemParts p = parts_of(item);
      // The text must match exactly, case included, unlike in get_dial_item_tag2.
      if (p.tag.empty() || p.text != text) return false;
      int code;
      if (kind == 'n' || kind == 'N') {
        if (!numeric_tag(p.tag, &code)) return false;
        *static_cast<int*>(dst) = code;
      } else
        copy_cut(static_cast<char*>(dst), p.tag, len > 0 ? static_cast<size_t>(len) : 0);
      return true;
    });
  }
  fclose(f);
  if (!found) QvSetErrMsg(25017, text && *text ? text : "' '", resolved.c_str());
  return found;
}

// Modes: 'X' finds the text of *number, 'T' the number of a text, and 'A' fills an array indexed
// by number. Items without a whole-number tag are passed over. Returns 1 or 0 for 'X' and 'T', the
// number of texts stored for 'A', and -1 on failure.
int get_dial_item(const char* path, char** texts, int* number, int mode) {
  std::string resolved;
  FILE* f = open_list_file(path, resolved);
  if (!f) {
    QvSetErrMsg(7004, resolved.c_str(), strerror(errno));
    return -1;
  }
  if (!texts || !number) {
    fclose(f);
    return 0;
  }
  int result = 0;
  scan_file_items(f, [&](int, std::string_view item) {
    size_t bar = item.find('|');
    if (bar == std::string_view::npos) return false;
    long tag;
    if (!parse_decimal(item.substr(bar + 1), &tag)) return false;
    std::string_view text = trim(item.substr(0, bar));
    if (text.size() > 255) text = text.substr(0, 255);
    switch (mode) {
      case 'X':
        if (tag != *number || !texts[0]) return false;
        // texts[0] must have room for 256 bytes.
        copy_cut(texts[0], text, 255);
        result = 1;
        return true;
      case 'T':
        // texts[0] need only be the beginning of the item's text: "Vol" finds "Volt|3" and sets
        // *number to 3. An empty one takes the first numbered item.
        if (!texts[0] || text.substr(0, strlen(texts[0])) != std::string_view(texts[0]))
          return false;
        *number = static_cast<int>(tag);
        result = 1;
        return true;
      case 'A':
        // In this mode *number is the size of the array, and tags outside it are skipped.
        if (tag < 0 || tag >= *number) return false;
        // A filled slot means a duplicate number, so the slots must be NULL on entry. The texts
        // stored before the duplicate remain in the array for the caller to free.
        if (texts[tag]) {
          QvSetErrMsg(7005, std::to_string(tag).c_str());
          result = -1;
          return true;
        }
        texts[tag] = strndup(text.data(), text.size());
        if (!texts[tag]) Qvmemfail("get_dial_item()");
        ++result;
        return false;
      default:
        return true;
    }
  });
  fclose(f);
  return result;
}

// Tries the whole name, then its prefix, then its suffix, and the first entry found decides.
// Returns 1 to include, 0 to exclude, and -1 when there are patterns but no name. Without
// patterns, or with "+" alone, everything is included.
int include_this_one(const char* name, const char* patterns) {
  if (!patterns || !*patterns || strcmp(patterns, "+") == 0) return 1;
  if (!name || !*name) {
    snprintf(PW_err_msg, sizeof PW_err_msg, "include_this_one(): No name defined");
    return -1;
  }
  // The first character sets the kind of list. Beginning with '+' it names what to include and
  // leaves out the rest; otherwise it names exceptions and keeps the rest. An entry without a sign
  // follows the kind of its list.
  const bool inclusions = patterns[0] == '+';
  const int default_answer = inclusions ? 0 : 1;
  auto answer = [&](char sign) { return sign == '+' ? 1 : sign == '-' ? 0 : (inclusions ? 1 : 0); };

  // Entries are compared whole, so that a name never matches part of another entry.
  struct Entry {
    char sign;
    std::string_view body;
  };
  std::vector<Entry> entries;
  for (std::string_view e : split_items(patterns, ',')) {
    e = trim(e);
    char sign = 0;
    if (!e.empty() && (e[0] == '+' || e[0] == '-')) {
      sign = e[0];
      e = trim(e.substr(1));
    }
    if (!e.empty()) entries.push_back({sign, e});
  }
  auto find = [&](std::string_view body) -> const Entry* {
    for (const Entry& e : entries)
      if (e.body == body) return &e;
    return nullptr;
  };

  const std::string_view whole(name);
  if (const Entry* e = find(whole)) return answer(e->sign);

  // An underscore at the start belongs to the prefix, so "_sys_x" is tried as "_sys_".
  size_t from = name[0] == '_' ? 1 : 0;
  size_t us = whole.find('_', from);
  if (us == std::string_view::npos) return default_answer;
  // With "+A_,B_" the name "A_x" is included through its prefix "A_", while "C_x" matches nothing
  // and is left out.
  if (const Entry* e = find(whole.substr(0, us + 1))) return answer(e->sign);
  std::string_view remainder = whole.substr(us + 1);
  for (size_t k = 0; k < remainder.size(); ++k)
    if (is_blank(static_cast<unsigned char>(remainder[k]))) {
      remainder = remainder.substr(0, k);
      break;
    }
  if (!remainder.empty()) {
    // The suffix is everything after the separating underscore up to a blank: "a_b_c" is tried as
    // "_b_c", not as "_c". With "-_tmp" the name "a_tmp" is excluded and "a_b" kept.
    std::string suffix = "_" + std::string(remainder);
    if (const Entry* e = find(suffix)) return answer(e->sign);
  }
  return default_answer;
}

// Copies the items whose text passes include_this_one, each followed by the separator, the last
// one too. Returns how many were kept. dst is emptied before list is read, so the two must not be
// the same buffer.
int filter_dial_list(char* dst, int size, const void* list, const char* patterns, int sep,
                     int is_array, int count) {
  if (!dst || size <= 0) return 0;
  dst[0] = '\0';
  if (!list) return 0;
  const char s = is_array || !sep ? ';' : static_cast<char>(sep);
  std::vector<std::string_view> items;
  std::string owned;
  if (is_array) {
    auto texts = static_cast<char* const*>(list);
    for (int k = 0; k < count; ++k)
      if (texts[k]) items.emplace_back(texts[k]);
  } else {
    std::string_view all;
    if (!list_text(static_cast<const char*>(list), owned, all)) return 0;
    items = split_items(all, s);
  }
  size_t len = 0;
  int kept = 0;
  for (std::string_view item : items) {
    // Stops once 31 bytes or fewer are left, so a dst of 31 bytes or fewer receives nothing. The
    // signed comparison keeps a small size from wrapping to a huge one.
    if (static_cast<long>(len) >= static_cast<long>(size) - 31) break;
    // The filter sees only the trimmed text, but the item is copied whole with its tag.
    std::string name(parts_of(item).text);
    if (include_this_one(name.c_str(), patterns) != 1) continue;
    // The item needs room for itself, the separator and the terminator; one that does not fit ends
    // the list rather than being cut.
    if (len + item.size() + 1 >= static_cast<size_t>(size)) break;
    memcpy(dst + len, item.data(), item.size());
    len += item.size();
    dst[len++] = s;
    dst[len] = '\0';
    ++kept;
  }
  return kept;
}

// texts is an array of pointers or, without is_array, a block of terminated texts one after
// another. Either ends at an empty text or one that begins with stop, an array also at NULL.
// Returns the number following the last text dealt with.
int make_dial_from_list(char* dst, int size, const void* texts, const char* patterns, int,
                        int stop, int count, int first_number, int is_array) {
  int number = first_number;
  if (!dst || size <= 0) return number;
  dst[0] = '\0';
  if (!texts) return number;
  size_t len = 0;
  const char* block = static_cast<const char*>(texts);
  auto array = static_cast<char* const*>(texts);
  for (int k = 0;; ++k) {
    const char* t = is_array ? array[k] : block;
    if (!t || !*t || (stop && t[0] == static_cast<char>(stop))) break;
    // The block advances before the filter is asked, so a text left out is stepped over as well.
    if (!is_array) block += strlen(block) + 1;
    if (include_this_one(t, patterns) == 1) {
      std::string piece(t, strnlen(t, 31));
      // With a count, texts are tagged until number reaches it, and that one closes the list bare:
      // a, b, c from 1 with count 3 give "a|1;b|2;c" and the result 4.
      const bool last = count > 0 && number >= count;
      if (!last) {
        if (count > 0) piece += "|" + std::to_string(number);
        piece += ';';
      }
      // Leaves before number is advanced, so the result is the number of the text that did not
      // fit.
      if (len + piece.size() >= static_cast<size_t>(size)) break;
      memcpy(dst + len, piece.c_str(), piece.size() + 1);
      len += piece.size();
      if (last) {
        ++number;
        break;
      }
    }
    // Texts that are filtered out use up a number too, so a tag gives the text's place in the
    // source and not in the list.
    ++number;
    if (len + 1 >= static_cast<size_t>(size)) break;
  }
  return number;
}

int QvSortDialList(char* list, int with_tags, int on_tag, int count) {
  // count only switches the sorting on; the items themselves are found by their separators.
  if (count <= 0 || !list || !*list) return 0;
  try {
    qv_sort_items(list, ';', with_tags, on_tag);
  } catch (const std::bad_alloc&) {
    Qvmemfail("QvSortDialList()");
  }
  return 1;
}

// Returns the number of texts written. 0 means failure but also a list without any text, for which
// an empty file is still written. The texts go out as they are, so a ';' or '|' inside one acts as
// a delimiter when the file is read.
int Qv_write_list_to_dial_file(const char* path, char** texts, int count) {
  if (!path || !*path) {
    QvSetErrMsg(25001, "' '");
    return 0;
  }
  std::string content;
  int written = 0;
  for (int k = 0; texts && k < count; ++k) {
    if (!texts[k] || !*texts[k]) continue;
    content += texts[k];
    // The line break is for readability, as the loaders drop it and split at ';'. A separator left
    // at the end by empty last texts adds no item on reading.
    if (k < count - 1) content += ";\n";
    ++written;
  }
  // A new file replaces the old one whole, so a failed write never leaves half a list.
  if (WriteFileAtomic(path, content.data(), content.size(), 0664) != 0) {
    QvSetErrMsg(25001, path);
    return 0;
  }
  return written;
}

// Reads one text per line, not per ';'. On entry each of the max slots must be NULL or hold a
// malloc'ed text, because they are freed first, even if the file then cannot be opened. Afterwards
// the caller owns the new texts, and the unused slots are NULL.
char** Qv_build_list_from_dial_file(const char* path, char** texts, int* count, int max) {
  if (count) *count = 0;
  for (int k = 0; texts && k < max; ++k) {
    free(texts[k]);
    texts[k] = nullptr;
  }
  std::string resolved;
  FILE* f = open_list_file(path, resolved);
  if (!f) {
    QvSetErrMsg(25001, path && *path ? path : "' '");
    return nullptr;
  }
  int n = 0;
  char* line = nullptr;
  size_t cap = 0;
  ssize_t got;
  while (texts && n < max && (got = getline(&line, &cap, f)) >= 0) {
    std::string_view l(line, static_cast<size_t>(got));
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.remove_suffix(1);
    if (l.size() > 511) l = l.substr(0, 511);
    // Keeps only the name: "Volt|3;" gives "Volt". The marks are tried in this order and the first
    // kind present makes the only cut.
    for (char c : {'|', '^', ';'}) {
      size_t at = l.find(c);
      if (at != std::string_view::npos) {
        l = l.substr(0, at);
        break;
      }
    }
    // A line with nothing before its mark takes no slot, so the texts stay without gaps.
    if (l.empty()) continue;
    texts[n] = strndup(l.data(), l.size());
    if (!texts[n]) Qvmemfail("Qv_build_list_from_dial_file()");
    ++n;
  }
  // getline reuses and enlarges this one buffer for all lines, so it is freed once, after the
  // loop.
  free(line);
  fclose(f);
  if (count) *count = n;
  return texts;
}
