// Menus built from dialog lists: pop-up menus run modally, the menus of menu buttons, the
// buttons of menu bars, and items found again by their tags.
#include "toolkit/qvmenu.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>

#include "platform/gui/events.h"
#include "platform/gui/widgets.h"
#include "toolkit/dial.h"
#include "toolkit/qvudata.h"
#include "toolkit/src/qvwtext.h"

QvListSelInfo ListSelInfo;
char TagSelected[256];
char DefDialFont[81] = "TextFont10";
PtWidget_t* _wpDialogMenu;

namespace {

constexpr const char* kDefaultFont = "TextFont10";
// A pop-up menu is running (its result lives in ListSelInfo).
bool g_popup_up = false;

void SetDefFont(const char* font) {
  snprintf(DefDialFont, sizeof DefDialFont, "%s", font && *font ? font : kDefaultFont);
}

void ResetSelInfo() {
  ListSelInfo.chosen = 0;
  ListSelInfo.done = 0;
  ListSelInfo.text[0] = '\0';
}

// The label's text without its accelerator's '&', and the accelerator as the widget shows it.
void SetLabel(PtWidget_t* widget, const char* text) {
  std::string shown = text;
  const char* accel = QvFindAccel(text);
  if (accel) shown.erase(static_cast<size_t>(accel - text - 1), 1);
  qv_set_widget_text(widget, Pt_ARG_TEXT_STRING, shown.c_str());
  if (accel) {
    const char letter[2] = {*accel, '\0'};
    qv_set_widget_text(widget, Pt_ARG_ACCEL_KEY, letter);
  }
}

// The user data an item carries: its tag, or else its text, with the terminator.
void SetItemData(PtWidget_t* widget, const char* text, const char* tag) {
  const char* data = tag && *tag ? tag : text;
  PtSetResource(widget, Pt_ARG_USER_DATA, data, strlen(data) + 1);
}

bool IsUserDataMarker(char c) { return c == '#' || c == '@' || c == '[' || c == ']' || c == '|'; }

// The widget's user data as text ("" when none).
std::string UserData(PtWidget_t* widget) {
  intptr_t len = 0;
  const char* data = static_cast<const char*>(PtGetData(widget, Pt_ARG_USER_DATA, &len));
  if (!data || len <= 0) return {};
  return std::string(data, strnlen(data, static_cast<size_t>(len)));
}

// The text of a widget's tag: the '|' part of marked user data, or plain user data whole;
// false when it has none.
bool TagText(const std::string& data, std::string* tag) {
  if (data.empty()) return false;
  if (!IsUserDataMarker(data[0])) {
    *tag = data.substr(0, 512);
    return true;
  }
  size_t bar = data.find('|');
  if (bar == std::string::npos) return false;
  size_t end = bar + 1;
  while (end < data.size() && !IsUserDataMarker(data[end])) ++end;
  *tag = data.substr(bar + 1, std::min<size_t>(end - bar - 1, 512));
  return !tag->empty();
}

bool TagMatches(const std::string& data, const void* sought, int numeric) {
  std::string tag;
  if (!TagText(data, &tag)) return false;
  if (!numeric) return strncmp(tag.c_str(), static_cast<const char*>(sought), 512) == 0;
  int want = *static_cast<const int*>(sought);
  if (IsUserDataMarker(data[0])) {
    const int* n = static_cast<const int*>(QvDecodeUserData(nullptr, data.c_str(), '|'));
    // A word tag decodes to text, not to a number.
    return n && (isdigit(static_cast<unsigned char>(tag[0]))) && *n == want;
  }
  return isdigit(static_cast<unsigned char>(tag[0])) && atoi(tag.c_str()) == want;
}

// The position of the ')' that closes the '(' at open, or of the terminator when none does.
char* MatchingParen(char* open) {
  int depth = 0;
  char* p = open;
  for (; *p; ++p) {
    if (*p == '(') ++depth;
    else if (*p == ')' && --depth == 0) return p;
  }
  return p;
}

// Adds the separator, label or sub-menu button of one collected item.
PtWidget_t* AddCollected(PtWidget_t* menu, const char* text, const char* tag, const char* font,
                         const char* attributes, PtCallbackF_t callback, int item_flag,
                         void* data, int is_submenu) {
  if (font && *font) SetDefFont(font);
  return QvDialAddItem(menu, text, tag, font, 0, attributes, callback, is_submenu, item_flag,
                       data);
}

// Shows a built pop-up menu at its place and waits for the choice.
char* RunPopup(PtWidget_t* menu) {
  PtAddCallback(menu, Pt_CB_UNREALIZED,
                [](PtWidget_t*, void*, PtCallbackInfo_t*) { return QvCBDialogClose(); }, nullptr);
  g_popup_up = true;
  PtRealizeWidget(menu);
  int modal = PtModalStart();
  while (ListSelInfo.done == 0 && PtWidgetIsRealized(menu)) PtProcessEvent();
  // A menu taken down without a choice ends as a dismissal.
  if (ListSelInfo.done == 0) QvCBDialogClose();
  PtModalEnd(modal);
  if (PtWidgetIsAlive(menu)) PtDestroyWidget(menu);
  g_popup_up = false;
  return ListSelInfo.chosen ? ListSelInfo.text : nullptr;
}

// Places a pop-up menu: under a menu button, below another widget, else at the pointer.
void PlacePopup(PtWidget_t* menu, PtWidget_t* parent) {
  PhPoint_t pos{0, 0};
  PtWidgetClassRef_t cls = parent ? PtWidgetClass(parent) : nullptr;
  bool at_pointer = !parent || cls == PtWindow || cls == PtRegion;
  if (!at_pointer && cls == PtMenuButton) {
    PtPositionMenu(menu, nullptr);
    return;
  }
  PhArea_t area{};
  if (!at_pointer && PtWidgetOffset(parent, &pos) == 0 && PtWidgetArea(parent, &area) == 0) {
    pos.y = static_cast<short>(pos.y + area.size.h);
  } else {
    PhQueryCursor(0, &pos);
  }
  PtSetResource(menu, Pt_ARG_POS, &pos, 0);
}

}  // namespace

void QvMarkItemLeavingValues(PtWidget_t* item, const char* tag) {
  if (item && tag && (strcmp(tag, "EXIT") == 0 || strcmp(tag, "HELP") == 0))
    PtMenuItemLeavesValues(item);
}

PtWidget_t* QvDialAddItem(PtWidget_t* menu, const char* text, const char* tag, const char* font,
                          int, const char* attributes, PtCallbackF_t callback, int is_submenu,
                          int item_flag, void* data) {
  (void)font;  // the item font is DefDialFont, which the builder keeps
  if (!text) return nullptr;
  if (strcmp(text, "-") == 0 && !is_submenu) {
    PtArg_t arg;
    PtSetArg(&arg, Pt_ARG_SEP_TYPE, Pt_ETCHED_OUT, 0);
    return PtCreateWidget(PtSeparator, menu, 1, &arg);
  }
  bool disabled = attributes && strchr(attributes, '~');
  PtWidget_t* item = PtCreateWidget(is_submenu ? PtMenuButton : PtLabel, menu, 0, nullptr);
  if (!item) return nullptr;
  SetLabel(item, text);
  PtSetResource(item, Pt_ARG_TEXT_FONT, DefDialFont, 0);
  SetItemData(item, text, tag);
  if (!is_submenu) QvMarkItemLeavingValues(item, tag);
  if (is_submenu) PtSetResource(item, Pt_ARG_BUTTON_TYPE, Pt_MENU_RIGHT, 0);
  // A disabled item gets its callback too: a program that enables it later
  // (QvChangeMenuItem) must get an item that answers; while greyed it is not selectable.
  if (!is_submenu && callback) {
    PtCallback_t cb{callback, data};
    PtSetResource(item, Pt_CB_ACTIVATE, &cb, item_flag ? -1 : 1);
  }
  if (disabled) {
    long grey = Pt_GHOST | (is_submenu ? long{Pt_BLOCKED} : 0L);
    PtSetResource(item, Pt_ARG_FLAGS, grey, grey | Pt_SELECTABLE);
    return item;
  }
  PtSetResource(item, Pt_ARG_FLAGS, Pt_SELECTABLE, Pt_SELECTABLE);
  PtSetResource(item, Pt_ARG_CURSOR_TYPE, Ph_CURSOR_FINGER, 0);
  return item;
}

PtWidget_t* QvCreateMenu(PtWidget_t* parent, char* list, PtCallbackF_t callback, int is_submenu,
                         const char* title, const char* font, int item_flag, void* data) {
  // A sub-menu goes on with the item font of its parent, so that a font part carries on into
  // it and back.
  if (!is_submenu) SetDefFont(font);
  PtArg_t args[4];
  int n = 0;
  if (is_submenu) PtSetArg(&args[n++], Pt_ARG_MENU_FLAGS, Pt_MENU_AUTO | Pt_MENU_CHILD, Pt_MENU_AUTO | Pt_MENU_CHILD);
  else if (item_flag) PtSetArg(&args[n++], Pt_ARG_MENU_FLAGS, Pt_MENU_TRANSIENT, Pt_MENU_TRANSIENT);
  PtSetArg(&args[n++], Pt_ARG_BORDER_WIDTH, 1, 0);
  PtWidget_t* saved = PtGetParentWidget();
  PtWidget_t* menu = PtCreateWidget(PtMenu, parent ? parent : Pt_NO_PARENT, n, args);
  PtSetParentWidget(saved);
  if (!menu) return nullptr;
  if (title && *title) qv_set_widget_text(menu, Pt_ARG_MENU_TITLE, title);
  if (!is_submenu) PtPositionMenu(menu, nullptr);
  if (!callback) {
    callback = QvCBDialogMenu;
    data = &ListSelInfo;
    ResetSelInfo();
  }
  if (!list) return menu;

  char* text = list;
  char* tag = nullptr;
  char* attributes = nullptr;
  // The first item's font part is the menu's font argument (a sub-menu's carries on).
  const char* item_font = is_submenu ? nullptr : font;
  char* title_start = nullptr;
  bool title_leads = false;
  auto next_item = [&](char* start) {
    text = start;
    tag = attributes = nullptr;
    item_font = nullptr;
  };
  char* p = list;
  while (*p) {
    switch (*p) {
      case ';':
        *p = '\0';
        AddCollected(menu, text, tag, item_font, attributes, callback, item_flag, data, 0);
        next_item(++p);
        break;
      case '|':
        *p = '\0';
        tag = ++p;
        break;
      case '^':
        *p = '\0';
        attributes = ++p;
        break;
      case '#':
        *p = '\0';
        item_font = ++p;
        break;
      case '<':
        title_leads = p == text;
        *p = '\0';
        title_start = ++p;
        break;
      case '>':
        *p = '\0';
        if (title_start) {
          qv_set_widget_text(menu, Pt_ARG_MENU_TITLE, title_start);
          if (item_font && *item_font) PtSetResource(menu, Pt_ARG_MENU_TITLE_FONT, item_font, 0);
          if (title_leads) text = p + 1;
        }
        title_start = nullptr;
        ++p;
        break;
      case '!':
        // The item being collected is dropped; ';' right after the '!' goes with it.
        *p = '\0';
        next_item(p[1] ? p + 2 : p + 1);
        p = text;
        break;
      case '\r':
      case '\n':
        // The rest of the line, up to the next ';', is not part of the item.
        *p = '\0';
        ++p;
        while (*p && *p != ';') ++p;
        break;
      case '@': {
        *p = '\0';
        if (item_font && *item_font) SetDefFont(item_font);
        if (p[1] != '(') {
          // An include that was not read: an empty sub-menu, then the rest of the list.
          PtWidget_t* button = QvDialAddItem(menu, text, tag, item_font, 0, nullptr, callback,
                                             1, item_flag, data);
          if (button) QvCreateMenu(button, nullptr, callback, 1, nullptr, font, item_flag, data);
          ++p;
          while (*p && *p != ';') ++p;
          next_item(*p ? p + 1 : p);
          p = text;
          break;
        }
        char* close = MatchingParen(p + 1);
        if (*close == ')' && close[1] == '^' && close[2] == '~') {
          QvDialAddItem(menu, text, tag, item_font, 0, "~", callback, 1, item_flag, data);
          char* after = close + 3;
          next_item(*after ? after + 1 : after);
          p = text;
          break;
        }
        PtWidget_t* button = QvDialAddItem(menu, text, tag, item_font, 0, attributes, callback,
                                           1, item_flag, data);
        char* after = close;
        if (*close) {
          *close = '\0';
          after = close[1] ? close + 2 : close + 1;
        }
        if (close > p + 2 && close[-1] == ';') close[-1] = '\0';
        if (button) {
          // Sub-menus nested deeper than any menu (a list not read from a file, which is
          // refused when read) stay empty.
          static int nested = 0;
          const bool deeper = nested >= QV_DIAL_MAX_MENU_DEPTH;
          ++nested;
          QvCreateMenu(button, deeper ? nullptr : p + 2, callback, 1, nullptr, font, item_flag, data);
          --nested;
        }
        next_item(after);
        p = text;
        break;
      }
      case ')':
        // Inside a sub-menu a ')' ends the list.
        if (is_submenu) {
          *p = '\0';
          continue;
        }
        ++p;
        break;
      default:
        ++p;
        break;
    }
  }
  if (*text) AddCollected(menu, text, tag, item_font, attributes, callback, item_flag, data, 0);
  return menu;
}

char* QvDoDialog(PtWidget_t* parent, const char* title, const char* font, const char* list) {
  if (g_popup_up || !list) return nullptr;
  ResetSelInfo();
  SetDefFont(font);
  std::string copy = list;
  PtWidget_t* menu = QvCreateMenu(parent, copy.data(), nullptr, 0, title, font, 1);
  if (!menu) return nullptr;
  PlacePopup(menu, parent);
  return RunPopup(menu);
}

char* QvDialogMenu(PtWidget_t* parent, const char* title, const char* font, const char* list) {
  if (!list) return nullptr;
  if (list[0] != '@') return QvDoDialog(parent, title, font, list);
  char* text = load_dial_file_into_memory(nullptr, 0, list + 1);
  if (!text) return nullptr;
  std::string dir = list + 1;
  size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? std::string() : dir.substr(0, slash);
  text = expand_embedded_dialog_files(dir.empty() ? nullptr : dir.c_str(), text);
  if (!text) return nullptr;
  char* chosen = QvDoDialog(parent, title, font, text);
  free(text);
  return chosen;
}

char* QvDisplayDialogMenu(PtWidget_t* parent, int, int, PtWidget_t* menu) {
  if (g_popup_up || !PtWidgetIsAlive(menu)) return nullptr;
  // A menu built a while ago: what another menu left in the record is no answer of this one.
  ResetSelInfo();
  if (parent && PtWidgetParent(menu) != parent) PtReParentWidget(menu, parent);
  if (parent && PtWidgetClass(parent) == PtMenuButton) {
    PtPositionMenu(menu, nullptr);
  } else {
    PhPoint_t pos{0, 0};
    PhQueryCursor(0, &pos);
    PtSetResource(menu, Pt_ARG_POS, &pos, 0);
  }
  return RunPopup(menu);
}

int QvCBDialogMenu(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  std::string data = UserData(widget);
  TagSelected[0] = '\0';
  snprintf(TagSelected, sizeof TagSelected, "%s", data.c_str());
  ListSelInfo.done = 1;
  if (strcasecmp(TagSelected, "CANCEL") == 0) {
    ListSelInfo.text[0] = '\0';
    return 0;
  }
  snprintf(ListSelInfo.text, sizeof ListSelInfo.text, "%s", TagSelected);
  ListSelInfo.chosen = 1;
  return 0;
}

int QvCBDialogClose(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (!ListSelInfo.chosen) {
    ListSelInfo.done = -1;
    ListSelInfo.text[0] = '\0';
  }
  return 0;
}

int QvInitDialogMenu(PtWidget_t* widget) {
  if (!widget || !PtWidgetHasResource(widget, Pt_ARG_USER_DATA)) return 0;
  std::string data = UserData(widget);
  if (data.empty()) return 2;
  size_t open = data.find('(');
  size_t at = data.find('@');
  char* list = nullptr;
  if (open != std::string::npos && (at == std::string::npos || open < at)) {
    std::string inner = data.substr(open);
    char* close = MatchingParen(inner.data());
    *close = '\0';
    list = strdup(inner.c_str() + 1);
  } else if (at != std::string::npos) {
    size_t end = at + 1;
    while (end < data.size() && !IsUserDataMarker(data[end])) ++end;
    std::string file = data.substr(at + 1, end - at - 1);
    if (!file.empty()) list = make_dial_list_from_file(nullptr, 0, file.c_str(), nullptr);
  }
  if (!list) return 2;
  if (_wpDialogMenu && PtWidgetIsAlive(_wpDialogMenu)) PtDestroyWidget(_wpDialogMenu);
  _wpDialogMenu = nullptr;
  PtCallbackF_t callback = nullptr;
  void* cb_data = nullptr;
  PtCallbackList_t* callbacks = nullptr;
  PtGetResource(widget, Pt_CB_MENU, &callbacks, 0);
  if (callbacks) {
    callback = callbacks->cb.event_f;
    cb_data = callbacks->cb.data;
  }
  // Without a callback of its own the items report like a pop-up's.
  const char* font = PtGetString(widget, Pt_ARG_TEXT_FONT);
  _wpDialogMenu = QvCreateMenu(widget, list, callback, 0, nullptr, font, 0, cb_data);
  free(list);
  return 0;
}

PtWidget_t* QvDialAddMenuButton(PtWidget_t* bar, const char* text, const char* tag,
                                const char* font, PtCallbackF_t callback, int, int,
                                void* data) {
  if (!text) return nullptr;
  PtArg_t args[5];
  PtSetArg(&args[0], Pt_ARG_ARM_COLOR, 255, 0);
  PtSetArg(&args[1], Pt_ARG_ARM_FILL, -1, 0);
  PtSetArg(&args[2], Pt_ARG_BORDER_WIDTH, 0, 0);
  PtSetArg(&args[3], Pt_ARG_FLAGS, Pt_MENU_BUTTON, Pt_MENU_BUTTON);
  PtSetArg(&args[4], Pt_ARG_CURSOR_TYPE, Ph_CURSOR_FINGER, 0);
  PtWidget_t* saved = PtGetParentWidget();
  PtWidget_t* button = PtCreateWidget(PtMenuButton, bar, 5, args);
  PtSetParentWidget(saved);
  if (!button) return nullptr;
  SetLabel(button, text);
  SetItemData(button, text, tag);
  if (font && *font) PtSetResource(button, Pt_ARG_TEXT_FONT, font, 0);
  if (callback) PtAddCallback(button, Pt_CB_ACTIVATE, callback, data);
  return button;
}

PtWidget_t* QvCreateSimpleMenu(PtWidget_t* bar, char* list, PtCallbackF_t callback, int flag,
                               void* data) {
  if (!list) return bar;
  char* text = list;
  char* tag = nullptr;
  char* font = nullptr;
  bool ended = false;
  char* p = list;
  for (; !ended; ++p) {
    switch (*p) {
      case ';':
      case ')':
      case '\0':
        ended = *p != ';';
        *p = '\0';
        if (*text) QvDialAddMenuButton(bar, text, tag, font, callback, 0, flag, data);
        text = p + 1;
        tag = font = nullptr;
        break;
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
        *p = '\0';
        break;
      default:
        break;
    }
  }
  return bar;
}

int QvInitMenuBar(PtWidget_t* widget) {
  std::string data = UserData(widget);
  if (data.empty()) return 0;
  char* list = data[0] == '@' ? make_dial_list_from_file(nullptr, 0, data.c_str() + 1, nullptr)
                              : strdup(data.c_str());
  if (!list) return 2;
  PtCallbackList_t* callbacks = nullptr;
  PtGetResource(widget, Pt_CB_ACTIVATE, &callbacks, 0);
  QvCreateSimpleMenu(widget, list, callbacks ? callbacks->cb.event_f : nullptr, 0,
                     callbacks ? callbacks->cb.data : nullptr);
  free(list);
  PtRealizeWidget(widget);
  return 0;
}

PtWidget_t* QvFindTaggedItem(PtWidget_t* container, const void* tag, int numeric) {
  if (!container || !tag || !PtWidgetIsA(container, PtContainer)) return nullptr;
  for (PtWidget_t* w = PtWidgetFamily(container, nullptr); (w = PtWidgetFamily(container, w));) {
    std::string data = UserData(w);
    if (!data.empty() && TagMatches(data, tag, numeric)) return w;
  }
  return nullptr;
}

PtWidget_t* QvChangeMenuItem(PtWidget_t* menu, const void* tag, int numeric, int enable,
                             const char* new_text) {
  PtWidget_t* item = QvFindTaggedItem(menu, tag, numeric);
  if (!item) return nullptr;
  long mask = Pt_GHOST | Pt_SELECTABLE;
  PtSetResource(item, Pt_ARG_FLAGS, enable ? Pt_SELECTABLE : Pt_GHOST, mask);
  if (new_text && *new_text) SetLabel(item, new_text);
  return item;
}

PtWidget_t* QvChangeTaggedItem(PtWidget_t* container, const void* tag, int numeric, long value,
                               long mask, const char* new_text) {
  PtWidget_t* item = QvFindTaggedItem(container, tag, numeric);
  if (!item) return nullptr;
  PtSetResource(item, Pt_ARG_FLAGS, value, mask);
  if (new_text && *new_text) qv_set_widget_text(item, Pt_ARG_TEXT_STRING, new_text);
  return item;
}
