// List widgets filled from the server's menu strings and from dialog texts, and the menu of
// record types.
#include "suite/dvlsrvlist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/access.h"
#include "client/codepage.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "suite/dvlapp.h"
#include "suite/dvldial.h"
#include "suite/src/dvl_internal.h"
#include "toolkit/qvmsg.h"

namespace {

constexpr int kLabelMax = 160;     // bytes of a type label in the type menu
constexpr int kTagMax = 4;         // bytes of a type number
constexpr int kTypeMenuMax = 255;  // bytes of the whole type menu

// The box of a list that cannot be filled.
void ErrorBox(const char* text) { PtMessageBox(nullptr, "Error", text, nullptr, "OK"); }

// Whether the program is attached to its default server; the box when it is not.
bool Attached() {
  if (GstDbRec) return true;
  ErrorBox("Not attached to default server");
  return false;
}

// The current server's name, or null (the default server) when there is none.
const char* CurrentServer() { return GszServer[0] ? GszServer : nullptr; }

// The system's name of a record type the server names.
std::string TypeLabel(const char* name) {
  static const char* const kTypes[] = {"Numeric", "Logical", "Text",
                                       "Accumulator", "Status", "Telemetry"};
  for (int i = 0; i < 6; ++i)
    if (std::strcmp(name, kTypes[i]) == 0) {
      const char* text = GetMsg(30161 + i, nullptr);
      if (text && !MsgMissing(text)) return text;
    }
  return name;
}

}  // namespace

int DvlHowManyDialogItems(const char* text) {
  if (!text) return 0;
  int count = 0;
  for (const char* p = text; *p; ++p) count += *p == ';';
  std::size_t n = std::strlen(text);
  return count + (n == 0 || text[n - 1] != ';' ? 1 : 0);
}

char** DvlListFromDialog(char* text, int* count, int skip) {
  int slots = DvlHowManyDialogItems(text) + 1;
  auto** items = static_cast<char**>(std::calloc(std::size_t(slots), sizeof(char*)));
  if (!items) return nullptr;
  int n = 0;
  if (text) {
    char* item = text;
    bool left_out = false;
    for (char* p = text; *p; ++p) {
      switch (*p) {
        case '~':
          *p = '\0';
          left_out = left_out || skip;
          break;
        case '\r':
        case '\n':
          *p = '\0';
          break;
        case '|':
          *p = '\0';
          while (p[1] && p[1] != ';') ++p;
          break;
        case ';':
          *p = '\0';
          if (!left_out && n < slots - 1) items[n++] = item;
          left_out = false;
          item = p + 1;
          break;
        default:
          break;
      }
    }
    if (*item && !left_out && n < slots - 1) items[n++] = item;
  }
  items[n] = nullptr;
  if (count) *count = n;
  return items;
}

void DvlCreateList(PtWidget_t* widget, const char* text, const char* selected) {
  if (!widget) return;
  char* copy = strdup(text ? text : "");
  if (!copy) return;
  bool combo = PtWidgetIsA(widget, PtComboBox);
  int count = 0;
  char** labels = DvlListFromDialog(copy, &count, combo ? 1 : 0);
  if (!labels) {
    std::free(copy);
    return;
  }
  std::vector<std::string> utf8;
  std::vector<const char*> items;
  utf8.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) utf8.push_back(dvl::Utf8Of(labels[i]));
  for (const std::string& s : utf8) items.push_back(s.c_str());
  if (combo) {
    if (selected) PtSetResource(widget, Pt_ARG_TEXT_STRING, dvl::Utf8Of(selected).c_str(), 0);
    PtSetResource(widget, Pt_ARG_VISIBLE_COUNT,
                  count < DVL_LIST_MAX_VISIBLE ? count : DVL_LIST_MAX_VISIBLE, 0);
  }
  PtSetResource(widget, Pt_ARG_LIST_FLAGS, Pt_TRUE, 2);
  PtSetResource(widget, Pt_ARG_ITEMS, items.data(), count);
  std::free(labels);
  std::free(copy);
}

int DvlInitDialogList(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  intptr_t len = 0;
  const char* data = static_cast<const char*>(PtGetData(widget, Pt_ARG_USER_DATA, &len));
  if (!data || len <= 0) return 0;
  std::string user(data, strnlen(data, std::size_t(len)));
  char* text = user[0] == '@' ? DvlLoadDialog(user.c_str() + 1) : strdup(user.c_str());
  if (!text) return 2;
  const char* first = GetMenuItem(text, 0);
  std::string selected = first ? first : "";
  DvlCreateList(widget, text, first ? selected.c_str() : nullptr);
  std::free(text);
  return 0;
}

int DvlInitRecordList(PtWidget_t* widget, const char* server, const char* group, int type) {
  if (!Attached()) return 2;
  char* records = RecordMenu(server, group, type == 0 ? 1 : type, MENU_SELECT_ALL);
  DvlCreateList(widget, records ? records : "NO RECORDS;", nullptr);
  std::free(records);
  return 0;
}

int DvlInitGroupList(PtWidget_t* widget, const char* server) {
  if (!Attached()) return 2;
  char* groups = GroupMenu(server, MENU_SELECT_ALL);
  if (!groups) {
    ErrorBox("Unable to get group list from server");
    return 0;
  }
  if (!GszGroup[0]) {
    char* current = GroupMenu(CurrentServer(), MENU_SELECT_ALL);
    const char* first = current ? GetMenuItem(current, 0) : nullptr;
    if (first) std::snprintf(GszGroup, sizeof GszGroup, "%s", first);
    std::free(current);
  }
  DvlCreateList(widget, groups, GszGroup);
  std::free(groups);
  return 0;
}

int DvlInitServerList(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  DvlInitText(widget);
  if (!Attached()) return 2;
  char* servers = ServerMenu();
  if (!servers) {
    ErrorBox("Unable to get server list");
    return 0;
  }
  DvlCreateList(widget, servers, GszServer);
  std::free(servers);
  return 0;
}

int DvlInitUserList(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  DvlInitText(widget);
  if (!Attached()) return 2;
  char* users = UserListAM(0, CurrentServer());
  if (users) DvlCreateList(widget, users, nullptr);
  std::free(users);
  return 0;
}

int DvlTypeMenu(PtWidget_t* parent, const char* title, const char* font, const char* server,
                const char* group, int flag) {
  char* types = RecordTypeMenu(server, group, flag);
  if (!types) return 255;
  std::string menu;
  for (int n = 0;; ++n) {
    const char* name = GetMenuItem(types, n);
    if (!name) break;
    // The system's name is a text the site may edit: its menu characters stand as look-alikes.
    std::string label = MenuItemText(TypeLabel(std::string(name).c_str()).c_str()).substr(0, kLabelMax);
    const char* tag = GetMenuTag(types, n);
    std::string item = label + "|" + std::string(tag ? tag : "").substr(0, kTagMax) + ";";
    if (menu.size() + item.size() > std::size_t(kTypeMenuMax)) break;
    menu += item;
  }
  std::free(types);
  if (menu.empty()) return 255;
  const char* choice = DvlDoDialog(parent, title, font, menu.data());
  return choice && choice[0] ? std::atoi(choice) : 255;
}

bool DvlTypedServerFits(PtWidget_t* window, PtWidget_t* selector, const char* typed,
                        const char* current, const char* title, const char* font) {
  if (std::strlen(typed) <= std::size_t(SERVER_NAME_MAX)) return true;
  // The selector shows the server in force before the box takes its focus (it would report the
  // typed name as chosen again).
  if (selector) PtSetResource(selector, Pt_ARG_TEXT_STRING, Cp866ToUtf8(current).c_str(), 0);
  char text[512];
  QvFormatMsg(text, sizeof text, 28008, typed);
  PtAskQuestion(window, title, Cp866ToUtf8(text).c_str(), font, "&OK", nullptr, nullptr, 1);
  return false;
}

bool DvlTypedServerName(PtWidget_t* window, PtWidget_t* selector, const char* typed,
                        const char* current, const char* title, const char* font,
                        std::string* cp866) {
  std::string name;
  const TypedTextResult taken = TypedTextToCp866(typed, SERVER_NAME_MAX + 1, &name);
  if (taken == kTypedTextTaken) {
    *cp866 = std::move(name);
    return true;
  }
  if (taken == kTypedTextTooLong)
    return DvlTypedServerFits(window, selector, Utf8ToCp866(typed).c_str(), current, title, font);
  if (selector) PtSetResource(selector, Pt_ARG_TEXT_STRING, Cp866ToUtf8(current).c_str(), 0);
  char text[512];
  QvFormatMsg(text, sizeof text, 29580);
  PtAskQuestion(window, title, Cp866ToUtf8(text).c_str(), font, "&OK", nullptr, nullptr, 1);
  return false;
}

int DvlSelectServer(PtWidget_t* window, PtWidget_t* selector, const char* item, char* server,
                    int size, const char* title, const char* font) {
  // Copies: the item is the selector's text, which is set again below.
  const std::string current = server, chosen = item ? item : "";
  std::string name;
  const bool typed = DvlTypedServerName(window, selector, chosen.c_str(), current.c_str(),
                                        title, font, &name);
  if (typed && name.size() < std::size_t(size) && SetPrimeServer(name.c_str()) > 0) {
    std::snprintf(server, static_cast<size_t>(size), "%s", name.c_str());
    if (selector) PtSetResource(selector, Pt_ARG_TEXT_STRING, Cp866ToUtf8(server).c_str(), 0);
    return 1;
  }
  if (typed) {
    // No such server: the window would show another's data under the name typed. The selector
    // shows the server in force before the box takes its focus (it would report the typed name
    // as chosen again).
    if (selector) PtSetResource(selector, Pt_ARG_TEXT_STRING, Cp866ToUtf8(server).c_str(), 0);
    char text[512];
    QvFormatMsg(text, sizeof text, 28192);
    const std::string told = Cp866ToUtf8(text) + ": " + chosen;
    PtAskQuestion(window, title, told.c_str(), font, "&OK", nullptr, nullptr, 1);
  }
  // The server in force stays (attached again: the failed attach may have left none), or, gone
  // too, SRVRNAME's server.
  if (!current.empty() && SetPrimeServer(current.c_str()) > 0) return 0;
  const char* fallback = std::getenv("SRVRNAME");
  if (!fallback || std::strlen(fallback) >= std::size_t(size) || SetPrimeServer(fallback) <= 0)
    return -1;
  std::snprintf(server, static_cast<size_t>(size), "%s", fallback);
  if (selector) PtSetResource(selector, Pt_ARG_TEXT_STRING, Cp866ToUtf8(server).c_str(), 0);
  return 1;
}
