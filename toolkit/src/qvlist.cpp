// List widgets filled from dialog lists and text arrays, and recently-used lists.
#include "toolkit/qvlist.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/widgets.h"
#include "toolkit/dial.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvudata.h"
#include "toolkit/src/qvwtext.h"

namespace {

// As many items as the item count can carry: a list cut short leaves items that cannot be
// chosen, and a text past the cut is not found and gives way to the first item.
constexpr int kMaxListItems = SHRT_MAX;

// Plain comparisons, where 9 to 13 covers tab through carriage return, so the answer does not
// depend on the locale and a negative char needs no cast, as isspace would.
bool IsSpace(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// The items of an expanded dialog list, each cut at its '|' and trimmed; a final ';' ends the
// last item rather than opening an empty one.
std::vector<std::string_view> ItemTexts(std::string_view list, int max) {
  // The views point into the caller's text, which must outlive them. For example "A | 1; B|2;"
  // gives "A" and "B", while "A;;B" keeps its empty middle item and gives three.
  std::vector<std::string_view> items;
  size_t start = 0;
  while (start < list.size() && static_cast<int>(items.size()) < max) {
    size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view item = list.substr(start, end - start);
    item = item.substr(0, item.find('|'));
    while (!item.empty() && IsSpace(item.front())) item.remove_prefix(1);
    while (!item.empty() && IsSpace(item.back())) item.remove_suffix(1);
    items.push_back(item);
    // After the last item this steps past the end of the list, which ends the loop. A final ';'
    // leaves start equal to the size, with the same effect.
    start = end + 1;
  }
  return items;
}

char* CopyOf(std::string_view s) {
  // Allocated with malloc because free_cptr_array releases each item with free.
  char* copy = static_cast<char*>(malloc(s.size() + 1));
  if (!copy) return nullptr;
  memcpy(copy, s.data(), s.size());
  copy[s.size()] = '\0';
  return copy;
}

// Copies text into a caller's selection buffer.
void CopySelText(char* dst, const char* text) {
  // The buffer must hold QV_LIST_SEL_TEXT_MAX + 1 bytes, since a longer text is cut at that length
  // and the terminator comes after it.
  size_t n = strnlen(text, QV_LIST_SEL_TEXT_MAX);
  memcpy(dst, text, n);
  dst[n] = '\0';
}

bool IsListWidget(PtWidget_t* widget) {
  return PtWidgetClass(widget) == PtComboBox || PtWidgetClass(widget) == PtList;
}

bool EndsWith(const char* s, const char* suffix) {
  // The length test comes first so that s + n - m cannot point before the start of s.
  size_t n = strlen(s), m = strlen(suffix);
  return n >= m && strcmp(s + n - m, suffix) == 0;
}

}  // namespace

// Builds a malloc'd array of item texts that the caller releases with free_cptr_array and the
// returned count. NULL with a count of 0 means an empty list. When the file cannot be loaded or
// the array cannot be allocated, count is left untouched, and UpdateListWidgetList relies on this
// to tell failure from emptiness.
char** make_ptr_array_from_dial(const char* list, short* count, int max) {
  if (!list || !*list) {
    if (count) *count = 0;
    return nullptr;
  }
  std::string owned;
  std::string_view text = list;
  if (list[0] == '@') {
    char* loaded = make_dial_list_from_file(nullptr, 0, list + 1, nullptr);
    if (!loaded) return nullptr;
    // The item views made below refer to this string, so it is declared outside the block and
    // lives until the items are copied.
    owned = loaded;
    free(loaded);
    text = owned;
  }
  // A max of zero or less yields no items and so takes the empty-list exit. The count is returned
  // as a short, so max should not exceed SHRT_MAX.
  std::vector<std::string_view> items = ItemTexts(text, max > 0 ? max : 0);
  if (items.empty()) {
    if (count) *count = 0;
    return nullptr;
  }
  auto** array = static_cast<char**>(calloc(items.size(), sizeof(char*)));
  if (!array) {
    QvSetErrMsg(8004);
    return nullptr;
  }
  for (size_t i = 0; i < items.size(); ++i) array[i] = CopyOf(items[i]);
  if (count) *count = static_cast<short>(items.size());
  return array;
}

void free_cptr_array(char** array, int count) {
  if (!array) return;
  for (int i = 0; i < count; ++i) free(array[i]);
  free(array);
}

// index works both ways. With a text to find, it brings the number of items in and takes the
// zero-based position out; when nothing matches it keeps its value. With an empty text, it names
// the position whose item is copied into text, so that buffer must have room for the item.
int locate_item_in_cptr_array(char** array, char* text, short* index) {
  if (!array || !text || !index) return 0;
  if (!*text) {
    if (*index < 0 || !array[*index]) return 0;
    strcpy(text, array[*index]);
    return 1;
  }
  for (short i = 0; i < *index; ++i)
    if (array[i] && strcmp(array[i], text) == 0) {
      *index = i;
      return 1;
    }
  return 0;
}

// Message first_msg + i stands for value base + i: with base 1, a match on the third message
// returns 3. No match also returns base, so callers cannot tell it from a match on the first
// message.
int get_list_ndx_from_msgmgr(const char* text, int base, int first_msg, int count) {
  if (!text || !*text) return base;
  char message[129];
  for (int i = 0; i < count; ++i)
    if (strcmp(Qvmsgtxt(first_msg + i, message, nullptr, 128), text) == 0) return base + i;
  return base;
}

// Returns the number of items shown, 0 for an empty list or -1 on failure. sel_text and sel_index
// bring the wanted selection in and take the actual one out, counted from 1. The count argument
// matters only for a ready-made array, as a dialog list supplies its own.
int UpdateListWidgetList(PtWidget_t* widget, const void* list, int is_dial, short count,
                         char* sel_text, short* sel_index, int rows) {
  if (!widget) {
    QvSetErrMsg(25007, ":in UpdateListWidget()");
    return -1;
  }
  char** array = nullptr;
  // Set only when the array is built here, so the calls to free_cptr_array never release an array
  // that belongs to the caller.
  char** made = nullptr;
  if (is_dial) {
    // Starts at -1 so that a NULL result with the count still negative is known as a failure,
    // while 0 is a valid empty list.
    short made_count = -1;
    made = make_ptr_array_from_dial(static_cast<const char*>(list), &made_count, kMaxListItems);
    if (!made && made_count != 0) return -1;  // unreadable file or no memory
    array = made;
    count = made ? made_count : 0;
  } else {
    array = static_cast<char**>(const_cast<void*>(list));
    if (!array || !array[0]) count = 0;
  }
  if (count <= 0) {
    if (sel_index) *sel_index = 0;
    if (sel_text) *sel_text = '\0';
    PtSetResource(widget, Pt_ARG_ITEMS, nullptr, 0);
    PtSetResource(widget, Pt_ARG_VISIBLE_COUNT, 0, 0);
    if (PtWidgetClass(widget) == PtComboBox) PtSetResource(widget, Pt_ARG_TEXT_STRING, "", 0);
    free_cptr_array(made, 0);
    return 0;
  }

  short selected = sel_index ? *sel_index : 0;
  // A text takes precedence over an index. If "C" is third of 3 items, found goes in as 3, comes
  // back as 2, and selected becomes 3; an unknown text selects item 1. Without a text, an index
  // outside 1 to count, such as 9 of 5, also becomes 1.
  if (sel_text && *sel_text) {
    short found = count;
    selected = locate_item_in_cptr_array(array, sel_text, &found) ? found + 1 : 1;
  } else if (selected <= 0 || selected > count) {
    selected = 1;
  }
  const char* chosen = array[selected - 1] ? array[selected - 1] : "";
  // The caller gets the text as it stands in the array, not the qv_widget_text form shown on
  // screen. It is copied now because chosen may point into made, which is freed at the end.
  if (sel_text) CopySelText(sel_text, chosen);
  if (sel_index) *sel_index = selected;

  // Sized in full before any c_str() is taken, because growing the vector later could move the
  // strings and leave the pointers in items dangling.
  std::vector<std::string> shown(count);
  std::vector<const char*> items(count);
  for (int i = 0; i < count; ++i) {
    shown[i] = qv_widget_text(array[i] ? array[i] : "");
    items[i] = shown[i].c_str();
  }
  PtSetResource(widget, Pt_ARG_ITEMS, items.data(), count);
  if (PtWidgetClass(widget) == PtComboBox) {
    PtSetResource(widget, Pt_ARG_CBOX_SEL_ITEM, selected, 0);
    PtSetResource(widget, Pt_ARG_TEXT_STRING, shown[selected - 1].c_str(), 0);
  }
  // With rows 10 and 4 items, 4 rows are shown; rows 0 leaves the visible count as it is.
  if (rows) PtSetResource(widget, Pt_ARG_VISIBLE_COUNT, rows < count ? rows : count, 0);
  free_cptr_array(made, count);
  return count;
}

int GetListWidgetsSelItemTag(PtWidget_t* widget, const char* sel_text, const char* dir,
                             void* tag, int kind, int len) {
  if (!widget || !IsListWidget(widget)) {
    QvSetErrMsg(25007, ":GetListWidgetsSelItemTag(widget)");
    return -1;
  }
  std::string path;
  // A dir ending in ".dial" is the list file itself. Otherwise the file name comes from the
  // widget's user data and dir, if given, is the directory that holds it.
  if (dir && EndsWith(dir, ".dial")) {
    path = dir;
  } else {
    const char* file = static_cast<const char*>(QvDecodeUserData(widget, nullptr, '@'));
    if (!file) {
      QvSetErrMsg(25000, dir ? dir : "Dial");
      return -1;
    }
    if (dir) {
      path = std::string(dir) + "/" + file;
    } else {
      char found[256];
      if (QvGetAppPath(found, nullptr, "Dial", file, 1)) {
        path = found;
      } else {
        if (Monitor) QvConsoleMsg(nullptr);
        path = std::string("../Dial/") + file;
      }
    }
  }
  // A path is taken as it stands, not looked for under the installation's roots.
  if (path[0] != '/' && path[0] != '.') path = "./" + path;

  // A missing or empty sel_text falls back to the text now in the widget; if that is empty too,
  // the call fails.
  std::string text = sel_text ? sel_text : "";
  if (text.empty()) text = qv_data_text(PtGetString(widget, Pt_ARG_TEXT_STRING));
  if (text.empty()) {
    QvSetErrMsg(25007, ":GetListWidgetsSelItemTag(sel_item)");
    return -1;
  }
  return get_dial_item_tag2(("@" + path).c_str(), ';', text.c_str(), tag, kind, len);
}

// Returns the one-based position of the text, or 0 for unusable arguments. The list owns its
// strings and frees those it drops, so each non-null slot, including those past the count, must
// hold a malloc'd string.
int Qv_add_item_to_list(char** list, short* count, int max, const char* text, short to_front) {
  if (!list || !count || !text || !*text || max <= 0) return 0;
  int n = *count < 0 ? 0 : (*count > max ? max : *count);
  for (int i = 0; i < n; ++i) {
    if (!list[i] || strcmp(list[i], text) != 0) continue;
    // A text already present is never stored twice. In [A, B, C], adding C to the front saves its
    // pointer, shifts A and B up one slot over it, and gives [C, A, B]; without to_front the order
    // stays and 3 is returned.
    if (!to_front) return i + 1;
    char* found = list[i];
    memmove(list + 1, list, static_cast<size_t>(i) * sizeof(char*));
    list[0] = found;
    return 1;
  }
  char* copy = strdup(text);
  if (!copy) Qvmemfail("Qv_add_item_to_list()");
  // A full list loses its last item, whichever end the new text goes to. The slot is set to null
  // because it is freed again below.
  if (n == max) {
    free(list[max - 1]);
    list[max - 1] = nullptr;
  } else {
    ++n;
  }
  *count = static_cast<short>(n);
  // The slot that takes the new text may still hold one beyond the old count: it gives way.
  if (!to_front) {
    free(list[n - 1]);
    list[n - 1] = copy;
    return n;
  }
  free(list[n - 1]);
  // Moves the n - 1 older items up one slot, overwriting the last slot, whose string has just been
  // freed.
  memmove(list + 1, list, static_cast<size_t>(n - 1) * sizeof(char*));
  list[0] = copy;
  return 1;
}
