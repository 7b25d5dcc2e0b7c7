// Menu requests and the item functions of menu strings.
#include "client/menus.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/access.h"
#include "client/serverlist.h"
#include "client/src/menus_internal.h"
#include "client/transport.h"
#include "platform/ipc/ipc.h"

namespace {

constexpr std::size_t kItemMax = 80;
char g_item[kItemMax + 1];  // the pickers' result

// Bytes of the last reply that really arrived (a QNX-style reply may be shorter than its
// header claims); the buffer's size until the first send.
std::size_t g_received = 0;

std::size_t BufferBytes() { return std::size_t(_GuMaxSize) + DBMSG_MAX_HEADER; }

// Whether the last menu request failed, an empty menu being no failure: see LastMenuFailed.
bool g_menuFailed = false;
// How the last menu request ended: see LastMenuStatus. Set afresh by every request, so that a
// request that never reached the server is not told with an earlier reply's status.
int g_menuStatus = DB_STATUS_DONE;

// A menu request that was not sent: failed, for the reason given.
char* NotSent(int reason) {
  g_menuFailed = true;
  g_menuStatus = reason;
  return nullptr;
}

// Builds the 104-byte request and sends it; the new menu string or NULL.
char* AskMenu(ServerListEntry* entry, int type, const char* name, int recordType, int selector,
              bool dropMarkOnFailure) {
  g_menuFailed = true;
  g_menuStatus = DB_RESULT_NOT_LOCATED;
  if (!entry || !GvpMessageBuffer) return nullptr;
  _SetHeader(type, 0, int(MENU_REQUEST_SIZE), 0);
  MenuRequest req{};
  if (name) std::strncpy(req.name, name, MENU_NAME_SIZE - 1);
  req.type = std::uint8_t(recordType);
  req.selector = std::int16_t(selector);
  req.level = std::uint8_t(GuAccessLevel);
  EncodeMenuRequest(req, GvpMessageBuffer);
  if (MenuSend(entry) != 0) {
    g_menuStatus = DB_RESULT_SEND_FAILED;
    if (dropMarkOnFailure) _GnServerPid = -1;
    return nullptr;
  }
  g_menuStatus = DbMsgStatus(GvpMessageBuffer);
  char* menu = AllocAndReturnMenu();
  g_menuFailed = !menu && (DbMsgStatus(GvpMessageBuffer) != DB_STATUS_DONE ||
                           DbMsgDataLength(GvpMessageBuffer) != 0);
  return menu;
}

// Copies at most 80 characters of text (up to ";", "|" or the end) into the result buffer.
char* Pick(const char* text) {
  std::size_t n = std::size_t(ItemLen(text));
  if (n > kItemMax) n = kItemMax;
  std::memcpy(g_item, text, n);
  g_item[n] = 0;
  return g_item;
}

// The existence tests ask only once the process has attached; after a failed send too, for
// the menu request locates the server again (a restarted one is found).
bool HasDefaultConnection() { return _GnServerPid != 0; }

}  // namespace

int MenuSend(ServerListEntry* entry) {
  bool tcp = entry && entry->current >= 0 && entry->current < entry->slotCount &&
             (entry->slot[entry->current].kind & SLOT_KIND_TCP);
  int r = DoSend(entry);
  if (r != 0) {
    g_received = 0;
    return r;
  }
  // Over TCP the reply is read to its header's length (into the whole buffer); a message
  // reply is as long as it came, cut to the _GuMaxSize bytes the exchange accepts.
  if (tcp) {
    g_received = DbMsgLength(GvpMessageBuffer);
    if (g_received > BufferBytes()) g_received = BufferBytes();
  } else {
    g_received = MsgSendReplyLength();
    if (g_received > _GuMaxSize) g_received = _GuMaxSize;
  }
  return 0;
}

char* ReplyDataString(std::size_t dataOffset, bool emptyIsNull) {
  if (!GvpMessageBuffer) return nullptr;
  std::size_t received = g_received ? g_received : BufferBytes();
  std::size_t length = DbMsgDataLength(GvpMessageBuffer);
  if (dataOffset >= received) length = 0;
  else if (length > received - dataOffset) length = received - dataOffset;
  if (length == 0 && emptyIsNull) return nullptr;
  char* out = static_cast<char*>(std::malloc(length + 1));
  if (!out) return nullptr;
  std::memcpy(out, GvpMessageBuffer + dataOffset, length);
  out[length] = 0;
  return out;
}

void EncodeMenuRequest(const MenuRequest& request, std::uint8_t* msg) {
  std::memcpy(msg + MENU_OFF_NAME, request.name, MENU_NAME_SIZE);
  msg[MENU_OFF_NAME + MENU_NAME_SIZE - 1] = 0;
  DbPutU8(msg, MENU_OFF_TYPE, request.type);
  DbPutI16(msg, MENU_OFF_SELECTOR, request.selector);
  DbPutU8(msg, MENU_OFF_LEVEL, request.level);
}

void DecodeMenuRequest(const std::uint8_t* msg, MenuRequest& request) {
  std::memcpy(request.name, msg + MENU_OFF_NAME, MENU_NAME_SIZE);
  request.name[MENU_NAME_SIZE - 1] = 0;
  request.type = DbGetU8(msg, MENU_OFF_TYPE);
  request.selector = DbGetI16(msg, MENU_OFF_SELECTOR);
  request.level = DbGetU8(msg, MENU_OFF_LEVEL);
}

std::string MenuItemText(const char* text) {
  std::string item;
  for (const char* c = text; c && *c; ++c) {
    switch (*c) {
      case '(': case '<': item += '['; break;
      case ')': case '>': item += ']'; break;
      case ';': item += ','; break;
      case '|': item += '/'; break;
      case '&': item += '+'; break;  // not the letter after it taken as the item's key
      case '#': item += '\xFC'; break;  // the number sign
      case '!': case '@': case '^': case '\r': case '\n': item += ' '; break;
      default: item += *c; break;
    }
  }
  return item;
}

char* AllocAndReturnMenu() {
  if (!GvpMessageBuffer || DbMsgStatus(GvpMessageBuffer) != DB_STATUS_DONE) return nullptr;
  std::size_t header = DbMsgHeaderSize(GvpMessageBuffer);
  if (header < DBMSG_HEADER_SIZE || header > DBMSG_MAX_HEADER) return nullptr;
  return ReplyDataString(header, true);
}

char* GroupMenu(const char* server, int selector) {
  return AskMenu(ZarnServerLoc(server), REQ_GROUP_MENU, nullptr, 0, selector, false);
}

char* RecordMenu(const char* server, const char* group, int recordType, int selector) {
  if (group && std::strlen(group) > kItemMax) return NotSent(DB_RESULT_NAME_TOO_LONG);
  return AskMenu(ZarnServerLoc(server), REQ_RECORD_MENU, group, recordType, selector, false);
}

char* RecordTypeMenu(const char* server, const char* group, int selector) {
  if (group && std::strlen(group) > kItemMax) return NotSent(DB_RESULT_NAME_TOO_LONG);
  return AskMenu(ZarnServerLoc(server), REQ_TYPE_MENU, group, 0, selector, false);
}

char* RecordFieldMenu(const char* server, int recordType, int selector, char* kinds) {
  if (kinds && std::strlen(kinds) > kItemMax) kinds[kItemMax] = 0;
  ServerListEntry* entry = ZarnServerLoc(server);
  if (!entry && server) entry = ZarnServerLoc(nullptr);
  return AskMenu(entry, REQ_FIELD_MENU, kinds, recordType, selector, false);
}

bool LastMenuFailed() { return g_menuFailed; }

int LastMenuStatus() { return g_menuStatus; }

char* HistFileMenu(const char* server) {
  return AskMenu(ZarnServerLoc(server), REQ_HIST_FILE_MENU, nullptr, 0, 0, true);
}

char* EvFileMenu(const char* server) {
  return AskMenu(ZarnServerLoc(server), REQ_EVENT_FILE_MENU, nullptr, 0, 0, true);
}

char* UserGroupMenu(const char* server) {
  return AskMenu(ZarnServerLoc(server), REQ_USER_GROUP_MENU, nullptr, 0, MENU_SELECT_ALL, true);
}

char* RecordTypeName(const char* server, int recordType) {
  ServerListEntry* entry = ZarnServerLoc(server);
  if (!entry && server) entry = ZarnServerLoc(nullptr);
  return AskMenu(entry, REQ_RECTYPE_NAME, nullptr, recordType, 0, true);
}

int MenuItemCount(const char* menu) {
  int n = 0;
  for (const char* p = menu; p && *p; ++p) n += *p == ';';
  return n;
}

char* GetMenuItem(const char* menu, int n) {
  if (!menu || n < 0 || n >= MenuItemCount(menu)) return nullptr;
  const char* p = menu;
  for (int i = 0; i < n; ++i) p = std::strchr(p, ';') + 1;
  return Pick(p);
}

char* GetMenuTag(const char* menu, int n) {
  if (!menu || n < 0) return nullptr;
  const char* p = menu;
  for (int i = 0; i <= n; ++i) {
    p = std::strchr(p, '|');
    if (!p) return nullptr;
    ++p;
  }
  return Pick(p);
}

int ItemLen(const char* text) {
  if (!text) return 0;
  return int(std::strcspn(text, ";|"));
}

char* SortDialList(char* list) {
  if (!list) return nullptr;
  std::size_t inputLength = std::strlen(list);
  std::vector<std::string> items;
  std::string output;
  try {
    for (const char* p = list; *p;) {
      const char* end = std::strchr(p, ';');
      std::size_t len = end ? std::size_t(end - p) : std::strlen(p);
      if (len) items.emplace_back(p, len);
      if (!end) break;
      p = end + 1;
    }
    std::sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) {
      return std::strcmp(a.c_str(), b.c_str()) < 0;
    });
    for (const std::string& item : items) output.append(item).append(";");
  } catch (...) {
    return nullptr;
  }
  if (output.size() > inputLength) return nullptr;  // would run past the caller's buffer
  std::memcpy(list, output.c_str(), output.size() + 1);
  return list;
}

int GroupExists(const char* server, const char* name) {
  if (!HasDefaultConnection() || !name) return 0;
  char* menu = GroupMenu(server, MENU_SELECT_ALL);
  if (!menu) return 0;
  int found = 0;
  std::size_t n = std::strlen(name);
  for (const char* p = menu; *p && !found;) {
    const char* end = std::strchr(p, ';');
    std::size_t len = end ? std::size_t(end - p) : std::strlen(p);
    found = len == n && std::memcmp(p, name, n) == 0;
    if (!end) break;
    p = end + 1;
  }
  std::free(menu);
  return found;
}

int GroupsExist(const char* server) {
  if (!HasDefaultConnection()) return 0;
  char* menu = GroupMenu(server, MENU_SELECT_ALL);
  int exists = menu && *menu;
  std::free(menu);
  return exists;
}

int RecordsExist(const char* server, const char* group, int recordType) {
  if (!HasDefaultConnection() || !group) return 0;
  char* menu = RecordMenu(server, group, recordType, MENU_SELECT_ALL);
  int exists = menu && *menu;
  std::free(menu);
  return exists;
}
