// Dialog files, the splicing of included files, and the menus built from dialog texts.
#include "suite/dvldial.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/faultlog.h"
#include "client/menus.h"
#include "platform/gui/events.h"
#include "suite/dvlapp.h"
#include "suite/src/dvl_internal.h"
#include "toolkit/dial.h"
#include "toolkit/qvmenu.h"

char DvlGszDefDialFont[DVL_DIAL_FONT_MAX + 1] = "helv12";

namespace {

constexpr const char* kDefaultFont = "helv12";
constexpr int kTagMax = 255;

// The choice of the pop-up menu: 0 while it is open, 1 chosen, -1 closed without a choice.
int gChoiceState = 0;
char gChoiceTag[kTagMax + 1];

// The menu DvlInitDialogMenu built last, by its id: it goes with its button's window, and a
// widget made later where it was is not taken for it (and destroyed).
unsigned long gDialogMenu = 0;

void SetDialFont(const char* font) {
  std::snprintf(DvlGszDefDialFont, sizeof DvlGszDefDialFont, "%s", font ? font : kDefaultFont);
}

// A heap copy of the widget's user data ("" when it has none), or null without memory.
char* UserDataCopy(PtWidget_t* widget, bool* present) {
  intptr_t len = 0;
  const char* data = static_cast<const char*>(PtGetData(widget, Pt_ARG_USER_DATA, &len));
  *present = data && len > 0 && data[0];
  std::size_t n = *present ? strnlen(data, std::size_t(len)) : 0;
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (!copy) return nullptr;
  if (n) std::memcpy(copy, data, n);
  copy[n] = '\0';
  return copy;
}

// The first callback of the widget's callback resource type, or null.
const PtCallback_t* FirstCallback(PtWidget_t* widget, long type) {
  PtCallbackList_t* list = nullptr;
  if (PtGetResource(widget, type, &list, 0) != 0 || !list) return nullptr;
  return &list->cb;
}

// Takes the first '&' out of label in place; the UTF-8 of the character after it, or "".
std::string TakeAccelerator(char* label) {
  char* amp = std::strchr(label, '&');
  if (!amp) return {};
  char accel[2] = {amp[1], '\0'};
  std::memmove(amp, amp + 1, std::strlen(amp + 1) + 1);
  return accel[0] ? dvl::Utf8Of(accel) : std::string();
}

// The path DvlLoadDialog reads for a name.
std::string DialogPath(const char* name) {
  std::string path;
  if (name[0] == '.' || name[0] == '/') {
    path = name;
  } else if (GszAppName && GszAppName[0]) {
    path = std::string("../Dial/") + GszAppName + "/" + name;
  } else {
    path = std::string("../Dial/") + name;
  }
  if (path.find(".dial") == std::string::npos) path += ".dial";
  return path;
}

// Splices the references of text (a heap string) whose files are not in chain already; the
// text grows to at most room characters. A file is expanded only into the room its splice
// leaves, so the work stays within the room however the files include one another.
char* Expand(char* text, std::vector<std::string>& chain, std::size_t room) {
  std::size_t length = std::strlen(text);
  std::size_t at = 0;
  while (text[at]) {
    if (text[at] != '@' || text[at + 1] == '(') {
      ++at;
      continue;
    }
    std::size_t start = at + 1;
    std::size_t end = start;
    while (!DvlDialIsDelim(static_cast<unsigned char>(text[end]))) ++end;
    std::string name(text + start, end - start);
    std::string path = name.empty() ? std::string() : DialogPath(name.c_str());
    bool known = false;
    for (const std::string& p : chain) known = known || p == path;
    char* file = nullptr;
    if (!name.empty() && !known && int(chain.size()) < DVL_DIAL_MAX_DEPTH)
      file = DvlLoadDialog(name.c_str());
    // text up to "@", "(", the file's text, ")", ";", the rest after the delimiter.
    std::size_t rest = text[end] ? end + 1 : end;
    std::size_t head = at + 1;
    const std::size_t around = head + 3 + (length - rest);
    if (file && (around > room || std::strlen(file) > room - around)) {
      std::free(file);  // no room for it even unexpanded
      file = nullptr;
    }
    if (file) {
      chain.push_back(path);
      file = Expand(file, chain, room - around);
      chain.pop_back();
    }
    std::string joined;
    if (file) {
      joined = std::string(text, head) + "(" + file + ");" + (text + rest);
      std::free(file);
    }
    char* spliced = !joined.empty() && joined.size() <= room ? strdup(joined.c_str()) : nullptr;
    if (!spliced) {
      at = end;  // the reference stays as it is
      continue;
    }
    std::size_t inserted = joined.size() - (length - rest) - head;
    std::free(text);
    text = spliced;
    length = joined.size();
    // Go on after the spliced text: its own references are expanded already.
    at = head + inserted;
  }
  return text;
}

// Closes a menu and destroys it once what its closing started is done.
void DestroyMenu(PtWidget_t* menu) {
  if (!menu || !PtWidgetIsAlive(menu)) return;
  if (PtWidgetIsRealized(menu)) PtUnrealizeWidget(menu);
  PtProcessPending();
  if (PtWidgetIsAlive(menu)) PtDestroyWidget(menu);
}

// Records the chosen item's tag.
int DvlCBDialogMenu(PtWidget_t* item, void*, PtCallbackInfo_t*) {
  intptr_t len = 0;
  const char* tag = static_cast<const char*>(PtGetData(item, Pt_ARG_USER_DATA, &len));
  std::size_t n = tag && len > 0 ? strnlen(tag, std::size_t(len)) : 0;
  if (n > std::size_t(kTagMax)) n = kTagMax;
  if (n) std::memcpy(gChoiceTag, tag, n);
  gChoiceTag[n] = '\0';
  gChoiceState = 1;
  return Pt_CONTINUE;
}

// The menu went away. A choice made just before stays the choice.
int DvlCBDialogClose(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (gChoiceState == 0) {
    gChoiceTag[0] = '\0';
    gChoiceState = -1;
  }
  return Pt_CONTINUE;
}

}  // namespace

char* DvlLoadDialog(const char* name) {
  if (!name) return nullptr;
  std::string path = DialogPath(name);
  if (access(path.c_str(), R_OK) != 0) return nullptr;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  // The text without its line ends, read no further than one character past the longest text
  // (and its final ';'): a longer file is damaged, and a menu of all it holds would take the
  // program minutes to build.
  const std::size_t longest = std::size_t(DVL_DIAL_MAX_TEXT) + 1;
  std::string text;
  bool empty = true;
  char block[4096];
  std::size_t n;
  while (text.size() <= longest && (n = std::fread(block, 1, sizeof block, f)) > 0) {
    empty = false;
    for (std::size_t i = 0; i < n && text.size() <= longest; ++i)
      if (block[i] != '\r' && block[i] != '\n') text += block[i];
  }
  std::fclose(f);
  if (empty) return nullptr;
  if (!text.empty() && text.back() == ';') text.pop_back();
  if (text.size() > std::size_t(DVL_DIAL_MAX_TEXT)) {
    char message[400];
    std::snprintf(message, sizeof message,
                  "The dialog file %.300s is longer than %d characters: not read", path.c_str(),
                  DVL_DIAL_MAX_TEXT);
    FaultLog(GszAppName, message);
    return nullptr;
  }
  char* out = static_cast<char*>(std::calloc(text.size() + 1, 1));
  if (!out) return nullptr;
  std::memcpy(out, text.data(), text.size());
  // Sub-menus nested deeper than any menu: a damaged file, refused (each level would be one
  // more level of menus and of the calls that build them).
  int depth = 0, deepest = 0;
  for (const char* p = out; *p; ++p) {
    if (*p == '(') deepest = std::max(deepest, ++depth);
    else if (*p == ')' && depth > 0) --depth;
  }
  if (deepest > QV_DIAL_MAX_MENU_DEPTH) {
    char message[400];
    std::snprintf(message, sizeof message,
                  "The dialog file %.300s nests its sub-menus deeper than %d: not read",
                  path.c_str(), QV_DIAL_MAX_MENU_DEPTH);
    FaultLog(GszAppName, message);
    std::free(out);
    return nullptr;
  }
  return out;
}

char* DvlDialExpEmb(char* text) {
  if (!text) return nullptr;
  std::vector<std::string> chain;
  return Expand(text, chain, std::size_t(DVL_DIAL_MAX_TEXT));
}

int DvlDialIsDelim(int c) { return QvDialIsDelim(c); }

int DvlDialIsSubMenu(const char* text) { return text && std::strchr(text, '@') ? 1 : 0; }

PtWidget_t* DvlDialAddItem(PtWidget_t* parent, char* label, const char* tag, const char*,
                           const char*, const char* attributes, const PtCallback_t* callback,
                           int cascade) {
  if (!label) return nullptr;
  if (std::strcmp(label, "-") == 0) {
    PtArg_t arg;
    PtSetArg(&arg, Pt_ARG_SEP_TYPE, Pt_ETCHED_OUT, 0);
    return PtCreateWidget(PtSeparator, parent, 1, &arg);
  }
  std::string accel = TakeAccelerator(label);
  bool disabled = !cascade && attributes && std::strchr(attributes, '~');
  std::string text = dvl::Utf8Of(label);
  const char* data = tag ? tag : label;
  PtArg_t args[8];
  int n = 0;
  PtSetArg(&args[n++], Pt_ARG_TEXT_STRING, text.c_str(), 0);
  PtSetArg(&args[n++], Pt_ARG_TEXT_FONT, DvlGszDefDialFont, 0);
  if (!accel.empty()) PtSetArg(&args[n++], Pt_ARG_ACCEL_KEY, accel.c_str(), 0);
  PtSetArg(&args[n++], Pt_ARG_USER_DATA, data, std::strlen(data) + 1);
  PtSetArg(&args[n++], Pt_ARG_FLAGS, disabled ? Pt_GHOST : Pt_SELECTABLE,
           Pt_SELECTABLE | Pt_GHOST);
  PtSetArg(&args[n++], Pt_ARG_CURSOR_TYPE, Ph_CURSOR_FINGER, 0);
  if (cascade) PtSetArg(&args[n++], Pt_ARG_BUTTON_TYPE, Pt_MENU_RIGHT, Pt_MENU_RIGHT);
  PtWidget_t* item = PtCreateWidget(cascade ? PtMenuButton : PtLabel, parent, n, args);
  if (item && callback && !cascade && !disabled) PtAddCallbacks(item, Pt_CB_ACTIVATE, callback, 1);
  if (!cascade) QvMarkItemLeavingValues(item, tag);
  return item;
}

PtWidget_t* DvlCreateMenu(PtWidget_t* parent, char* text, const PtCallback_t* callback,
                          int submenu, int) {
  PtArg_t args[2];
  int n = 0;
  PtSetArg(&args[n++], Pt_ARG_BORDER_WIDTH, 1, 0);
  if (submenu)
    PtSetArg(&args[n++], Pt_ARG_MENU_FLAGS, Pt_MENU_AUTO | Pt_MENU_CHILD,
             Pt_MENU_AUTO | Pt_MENU_CHILD);
  PtWidget_t* menu = PtCreateWidget(PtMenu, parent, n, args);
  if (!menu) return nullptr;
  if (!submenu) PtPositionMenu(menu, nullptr);
  if (!text) return menu;

  char* label = text;
  const char* tag = nullptr;
  const char* attributes = nullptr;
  const char* font = nullptr;
  const char* spare = nullptr;
  char* title = nullptr;
  auto takeFont = [&] {
    if (font) SetDialFont(font);
  };
  auto clearParts = [&] { tag = attributes = font = spare = nullptr; };
  char* p = text;
  for (; *p && *p != ')'; ++p) {
    switch (*p) {
      case '@': {
        *p = '\0';
        takeFont();
        PtWidget_t* cascade = DvlDialAddItem(menu, label, tag, font, spare, attributes, callback, 1);
        clearParts();
        if (p[1] != '(') break;  // a reference left unexpanded: no sub-menu
        char* close = p + 2;
        for (int depth = 1; *close; ++close) {
          if (*close == '(') ++depth;
          if (*close == ')' && --depth == 0) break;
        }
        bool closed = *close == ')';
        if (cascade) {
          // Sub-menus nested deeper than any menu (a text not read from a file, which is
          // refused when read) stay empty.
          static int nested = 0;
          const bool deeper = nested >= QV_DIAL_MAX_MENU_DEPTH;
          ++nested;
          DvlCreateMenu(cascade, deeper ? nullptr : p + 2, callback, 1);
          --nested;
        }
        if (!closed) {  // no closing ')': the sub-menu took the rest
          p = close - 1;
          label = close;
          break;
        }
        // Skip the ')' and the one separator after it; a ')' there closes the enclosing text.
        label = close + 1;
        if (*label && *label != ')') ++label;
        p = label - 1;
        break;
      }
      case '<':
        *p = '\0';
        title = p + 1;
        break;
      case '>':
        *p = '\0';
        if (title) {
          std::string utf8 = dvl::Utf8Of(title);
          PtSetResource(menu, Pt_ARG_MENU_TITLE, utf8.c_str(), 0);
          if (font) {
            PtSetResource(menu, Pt_ARG_MENU_TITLE_FONT, font, 0);
            font = nullptr;
          }
          if (title == text + 1) label = p + 1;
          title = nullptr;
        }
        break;
      case '|':
        *p = '\0';
        tag = p + 1;
        break;
      case '^':
        *p = '\0';
        attributes = p + 1;
        break;
      case '!':
        *p = '\0';
        spare = p + 1;
        break;
      case '#':
        *p = '\0';
        font = p + 1;
        break;
      case '\r':
      case '\n':
        *p = '\0';
        break;
      case ';':
        *p = '\0';
        takeFont();
        DvlDialAddItem(menu, label, tag, font, spare, attributes, callback, 0);
        clearParts();
        title = nullptr;
        label = p + 1;
        break;
      default:
        break;
    }
  }
  if (*p == ')') *p = '\0';
  if (*label) {
    takeFont();
    DvlDialAddItem(menu, label, tag, font, spare, attributes, callback, 0);
  }
  return menu;
}

namespace {

// Pops the menu built (its items activating DvlCBDialogMenu) up at the pointer and waits until
// an item is chosen or the menu goes; the menu is destroyed. Whether an item was chosen (its
// tag in gChoiceTag).
bool RunChoiceMenu(PtWidget_t* menu) {
  if (!menu) return false;
  if (!PtWidgetChildFront(menu)) {  // nothing to choose: no menu comes up to be closed
    PtDestroyWidget(menu);
    return false;
  }
  PtSetResource(menu, Pt_ARG_MENU_FLAGS, Pt_MENU_TRANSIENT, Pt_MENU_TRANSIENT);
  PhPoint_t at{0, 0};
  PhQueryCursor(1, &at);
  PtSetResource(menu, Pt_ARG_POS, &at, 0);
  PtAddCallback(menu, Pt_CB_UNREALIZED, DvlCBDialogClose, nullptr);
  PtRealizeWidget(menu);
  int count = PtModalStart();
  while (gChoiceState == 0) PtProcessEvent();
  PtModalEnd(count);
  DestroyMenu(menu);
  return gChoiceState > 0;
}

}  // namespace

const char* DvlDoDialog(PtWidget_t* parent, const char*, const char* font, char* text) {
  gChoiceState = 0;
  gChoiceTag[0] = '\0';
  PtSetParentWidget(parent);
  SetDialFont(font);
  PtCallback_t activate{DvlCBDialogMenu, nullptr};
  return RunChoiceMenu(DvlCreateMenu(parent, text, &activate, 0)) ? gChoiceTag : nullptr;
}

int DvlChooseText(PtWidget_t* parent, const char* font, const std::vector<std::string>& texts) {
  gChoiceState = 0;
  gChoiceTag[0] = '\0';
  PtSetParentWidget(parent);
  SetDialFont(font);
  PtWidget_t* menu = DvlCreateMenu(parent, nullptr, nullptr, 0);
  if (!menu) return -1;
  PtCallback_t activate{DvlCBDialogMenu, nullptr};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The item's text as it stands (no accelerator, no separator, no parts); its index is its
    // tag.
    const std::string text = dvl::Utf8Of(texts[i].c_str());
    const std::string index = std::to_string(i);
    PtArg_t args[5];
    int n = 0;
    PtSetArg(&args[n++], Pt_ARG_TEXT_STRING, text.c_str(), 0);
    PtSetArg(&args[n++], Pt_ARG_TEXT_FONT, DvlGszDefDialFont, 0);
    PtSetArg(&args[n++], Pt_ARG_USER_DATA, index.c_str(), index.size() + 1);
    PtSetArg(&args[n++], Pt_ARG_FLAGS, Pt_SELECTABLE, Pt_SELECTABLE | Pt_GHOST);
    PtSetArg(&args[n++], Pt_ARG_CURSOR_TYPE, Ph_CURSOR_FINGER, 0);
    if (PtWidget_t* item = PtCreateWidget(PtLabel, menu, n, args))
      PtAddCallbacks(item, Pt_CB_ACTIVATE, &activate, 1);
  }
  if (!RunChoiceMenu(menu)) return -1;
  const long chosen = std::strtol(gChoiceTag, nullptr, 10);
  return chosen >= 0 && std::size_t(chosen) < texts.size() ? int(chosen) : -1;
}

const char* DvlDialogMenu(PtWidget_t* parent, const char* title, const char* font,
                          const char* text) {
  if (!text) return nullptr;
  char* list = text[0] == '@' ? DvlLoadDialog(text + 1) : strdup(text);
  if (!list) return nullptr;
  list = DvlDialExpEmb(list);
  const char* choice = DvlDoDialog(parent, title, font, list);
  std::free(list);
  return choice;
}

const char* DvlInitAccessMenu(PtWidget_t* parent, const char* title, const char* font,
                              const char* server, std::string (*shown)(const char* name)) {
  char* groups = UserGroupMenu(server);
  if (!groups) return nullptr;
  // The groups as the user reads them; the tags (their levels) as the server gave them.
  std::string text = shown ? DvlShownMenuText(groups, shown) : std::string(groups);
  std::free(groups);
  return DvlDoDialog(parent, title, font, text.data());
}

int DvlInitDialogMenu(PtWidget_t* button, void*, PtCallbackInfo_t*) {
  DestroyMenu(gDialogMenu ? PtWidgetByRid(gDialogMenu) : nullptr);
  gDialogMenu = 0;
  bool present = false;
  char* data = UserDataCopy(button, &present);
  if (!data || !present) {
    std::free(data);
    return 0;
  }
  char* mark = std::strpbrk(data, "@(");
  char* list = nullptr;
  if (mark && *mark == '@') {
    char* end = mark + 1;
    while (!DvlDialIsDelim(static_cast<unsigned char>(*end))) ++end;
    *end = '\0';
    list = DvlLoadDialog(mark + 1);
  } else if (mark) {
    list = strdup(mark + 1);
  }
  std::free(data);
  if (!list) return 2;
  list = DvlDialExpEmb(list);
  const PtCallback_t* callback = FirstCallback(button, Pt_CB_MENU);
  PtCallback_t activate = callback ? *callback : PtCallback_t{nullptr, nullptr};
  const char* font = PtGetString(button, Pt_ARG_TEXT_FONT);
  if (font && font[0]) SetDialFont(font);
  PtWidget_t* menu = DvlCreateMenu(button, list, activate.event_f ? &activate : nullptr, 0);
  std::free(list);
  if (menu) {
    gDialogMenu = PtWidgetRid(menu);
    PtRealizeWidget(menu);
  }
  return 0;
}

PtWidget_t* DvlDialAddMenuButton(PtWidget_t* parent, const char* label, const char* tag,
                                 const char* font, const PtCallback_t* callback) {
  if (!label) return nullptr;
  std::string copy = label;
  std::string accel = TakeAccelerator(copy.data());
  copy.resize(std::strlen(copy.c_str()));
  std::string text = dvl::Utf8Of(copy.c_str());
  const std::string data = tag ? std::string(tag) : copy;
  PtArg_t args[10];
  int n = 0;
  PtSetArg(&args[n++], Pt_ARG_TEXT_STRING, text.c_str(), 0);
  if (!accel.empty()) PtSetArg(&args[n++], Pt_ARG_ACCEL_KEY, accel.c_str(), 0);
  PtSetArg(&args[n++], Pt_ARG_CURSOR_TYPE, Ph_CURSOR_FINGER, 0);
  PtSetArg(&args[n++], Pt_ARG_ARM_FILL, -1, 0);
  PtSetArg(&args[n++], Pt_ARG_ARM_COLOR, 255, 0);
  PtSetArg(&args[n++], Pt_ARG_BORDER_WIDTH, 0, 0);
  PtSetArg(&args[n++], Pt_ARG_FLAGS, Pt_MENU_BUTTON, Pt_MENU_BUTTON);
  if (font && font[0]) PtSetArg(&args[n++], Pt_ARG_TEXT_FONT, font, 0);
  PtSetArg(&args[n++], Pt_ARG_USER_DATA, data.c_str(), data.size() + 1);
  PtWidget_t* button = PtCreateWidget(PtMenuButton, parent, n, args);
  if (button && callback && callback->event_f) PtAddCallbacks(button, Pt_CB_ACTIVATE, callback, 1);
  return button;
}

PtWidget_t* DvlCreateSimpleMenu(PtWidget_t* parent, char* text, const PtCallback_t* callback) {
  if (!text) return parent;
  char* label = text;
  const char* tag = nullptr;
  const char* font = nullptr;
  auto add = [&] {
    if (*label) {
      if (font) SetDialFont(font);
      DvlDialAddMenuButton(parent, label, tag, font, callback);
    }
    tag = font = nullptr;
  };
  char* p = text;
  for (; *p && *p != ')'; ++p) {
    switch (*p) {
      case '|':
        *p = '\0';
        tag = p + 1;
        break;
      case '#':
        *p = '\0';
        font = p + 1;
        break;
      case '\r':
      case '\n':
        std::memmove(p, p + 1, std::strlen(p + 1) + 1);
        --p;
        break;
      case ';':
        *p = '\0';
        add();
        label = p + 1;
        break;
      default:
        break;
    }
  }
  *p = '\0';
  add();
  return parent;
}

int DvlInitMenuBar(PtWidget_t* container, void*, PtCallbackInfo_t*) {
  bool present = false;
  char* data = UserDataCopy(container, &present);
  if (!data || !present) {
    std::free(data);
    return 0;
  }
  char* text = data;
  if (data[0] == '@') {
    text = DvlLoadDialog(data + 1);
    std::free(data);
    if (!text) return 2;
  }
  const PtCallback_t* callback = FirstCallback(container, Pt_CB_ACTIVATE);
  PtCallback_t activate = callback ? *callback : PtCallback_t{nullptr, nullptr};
  DvlCreateSimpleMenu(container, text, activate.event_f ? &activate : nullptr);
  std::free(text);
  PtRealizeWidget(container);
  return 0;
}
