#include "client/serverlist.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/paths.h"
#include "client/src/clientlog.h"
#include "client/src/netdir.h"
#include "client/src/transport_internal.h"
#include "client/transport.h"
#include "client/updm.h"
#include "platform/ipc/ipc.h"

// ---- Process-wide state ----------------------------------------------------------------------

ServerListEntry* _GstServerList = nullptr;
char _GszDefServer[SERVER_NAME_MAX + 1];
char _GszServerName[SERVER_NAME_MAX + 1];
char GszServer[SERVER_NAME_MAX + 1];
char GszGroup[GROUP_NAME_MAX + 1];
int _GnMyNid = 0;
int GnPrime = -1;
int GnBackup = -1;

namespace {

bool gListBuilt;  // SRVRLIST is parsed once per process

// A server name that fits the list and the requests whole; a longer one is logged (28008).
bool ServerNameFits(const char* name, bool log = true) {
  if (std::strlen(name) <= std::size_t(SERVER_NAME_MAX)) return true;
  if (log) ZarnLogText(28008, name);
  return false;
}

void CopyCut(char* into, std::size_t size, const char* from) {
  std::snprintf(into, size, "%s", from ? from : "");
}

// Tokens of SRVRLIST: split at "," and "]", empty tokens skipped.
std::vector<std::string> Tokens(const char* text) {
  std::vector<std::string> tokens;
  std::string token;
  for (const char* p = text;; ++p) {
    if (*p == ',' || *p == ']' || *p == '\0') {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
      if (*p == '\0') break;
    } else {
      token += *p;
    }
  }
  return tokens;
}

bool IsSlotToken(const std::string& token) { return token[0] == '[' || token[0] == '@'; }

// Node number after "[": digits; none gives 0.
int NodeNumberAt(const char* p) {
  if (*p < '0' || *p > '9') return 0;
  return std::atoi(p);
}

// Node number of a slot token: "[n", "@" (own node) or "@[n".
int SlotNodeNumber(const std::string& token) {
  if (token[0] == '[') return NodeNumberAt(token.c_str() + 1);
  if (token.size() > 1 && token[1] == '[') return NodeNumberAt(token.c_str() + 2);
  return getnid();
}

std::string OwnNodePath() { return std::string("/net/") + ZarnOwnNodeName(); }

void ClearSlot(ServerSlot& slot) {
  std::memset(&slot, 0, sizeof slot);
  slot.nd = -1;
  slot.state = SLOT_STATE_UNKNOWN;
  slot.connection = -1;
}

void FillQnxSlot(ServerSlot& slot, int node, const std::string& path) {
  ClearSlot(slot);
  CopyCut(slot.path, sizeof slot.path, path.c_str());
  if (path == OwnNodePath()) {
    slot.kind = SLOT_KIND_OWN;
    slot.node = getnid();
    if (is_qnet() > 0) slot.nd = netmgr_strtond(slot.path, nullptr);
  } else {
    slot.kind = SLOT_KIND_REMOTE;
    slot.node = node;
    if (is_qnet() > 1 && node_exists(slot.path)) slot.nd = netmgr_strtond(slot.path, nullptr);
  }
}

void FillTcpSlot(ServerSlot& slot, int node, const std::string& host) {
  ClearSlot(slot);
  // A name too long for any resolver names no host: the slot is left without one and is
  // never reached, rather than reaching whatever host its first characters name.
  if (host.size() < sizeof slot.host) CopyCut(slot.host, sizeof slot.host, host.c_str());
  if (slot.host[0] && std::strcmp(slot.host, ZarnOwnHostName()) == 0) {
    // The own host: reached by the registered name on this node, not through Zarnd.
    slot.kind = SLOT_KIND_OWN;
    slot.node = getnid();
    slot.nd = 0;
  } else {
    slot.kind = SLOT_KIND_TCP;
    slot.node = node;
  }
}

void FreeList(ServerListEntry* head) {
  while (head) {
    ServerListEntry* next = head->next;
    for (int i = 0; i < head->slotCount; ++i) ZarnCloseSlot(head->slot[i]);
    // The update list's nodes are freed before (UpdmFreeRecList); its index buffer goes here.
    std::free(head->updmIndexBuf);
    std::free(head);
    head = next;
  }
}

ServerListEntry* NewEntry(const std::string& name) {
  auto* entry = static_cast<ServerListEntry*>(std::calloc(1, sizeof(ServerListEntry)));
  if (!entry) return nullptr;
  CopyCut(entry->name, sizeof entry->name, name.c_str());
  ClearSlot(entry->slot[0]);
  ClearSlot(entry->slot[1]);
  entry->current = -1;
  return entry;
}

// Entries go to the front as they are parsed: the list runs in reverse order of SRVRLIST.
// A server name longer than a server name may be is refused with its slots, and put into
// refusedNames: cut, it would name another server, or two servers as one.
ServerListEntry* ParseServerList(const char* text, std::vector<std::string>& refusedNames) {
  std::vector<std::string> tokens = Tokens(text);
  ServerListEntry* head = nullptr;
  bool refused = false;  // the slots that follow belong to a refused name
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    if (refused && IsSlotToken(token)) {
      if (i + 1 < tokens.size() && !IsSlotToken(tokens[i + 1])) ++i;
      continue;
    }
    refused = false;
    if (IsSlotToken(token) && head && head->slotCount < 2) {
      std::string argument;
      if (i + 1 < tokens.size() && !IsSlotToken(tokens[i + 1])) argument = tokens[++i];
      ServerSlot& slot = head->slot[head->slotCount++];
      if (token[0] == '[')
        FillQnxSlot(slot, SlotNodeNumber(token), argument);
      else
        FillTcpSlot(slot, SlotNodeNumber(token), argument);
      continue;
    }
    if (IsSlotToken(token) && !head) {
      // A slot before any server name belongs to nobody: skip it with its path or host.
      if (i + 1 < tokens.size() && !IsSlotToken(tokens[i + 1])) ++i;
      continue;
    }
    // A name, or a slot token after two slots: a new server entry named by the token.
    if (!ServerNameFits(token.c_str(), false)) {
      refusedNames.push_back(token);
      refused = true;
      continue;
    }
    ServerListEntry* entry = NewEntry(token);
    if (!entry) {
      FreeList(head);
      return nullptr;
    }
    entry->next = head;
    head = entry;
  }
  return head;
}

int OwnNodeConnectionOf(ServerListEntry* entry) {
  for (int i = 0; i < entry->slotCount; ++i)
    if (entry->slot[i].node == getnid() && entry->slot[i].connection > 0)
      return entry->slot[i].connection;
  return -1;
}

// State request over slot index: 1 active, 0 standby, -1 failure.
int AskState(ServerListEntry* entry, int index, int handOver) {
  std::uint8_t request[STATE_REQUEST_SIZE];
  std::uint8_t reply[DBMSG_MAX_HEADER] = {};
  DbMsgPutStateRequest(request, handOver);
  if (ZarnSlotExchange(entry, index, request, reply, sizeof request, sizeof reply) != 0) return -1;
  return DbMsgValue(reply);
}

std::string RegisteredName(const char* server) { return std::string("MRTDBS/") + server; }

// A new connection to a slot's server (TCP through Zarnd, else by the registered name).
int ConnectSlot(const ServerSlot& slot, const char* server) {
  if (slot.kind & SLOT_KIND_TCP) return ZarnDConnect(slot.host);
  return qnx6_name_locate(slot.path, RegisteredName(server).c_str());
}

// A new connection for the hand-over and AttachServer: QNX slots only when their node is up.
int ConnectSlotIfUp(const ServerSlot& slot, const char* server) {
  if (slot.kind & SLOT_KIND_TCP) return ZarnDConnect(slot.host);
  if (!IsNodeUp(slot.nd, slot.node) && slot.host[0] == '\0') return -1;
  return qnx6_name_locate(slot.path, RegisteredName(server).c_str());
}

void RefreshEntry(ServerListEntry* entry, int keep) {
  for (int i = 0; i < entry->slotCount; ++i) {
    ServerSlot& slot = entry->slot[i];
    bool closeAfter = false;
    if (slot.connection < 0) {
      int connection = ConnectSlot(slot, entry->name);
      if (connection < 0) {
        slot.state = SLOT_STATE_UNKNOWN;
        slot.connection = -1;
        continue;
      }
      slot.connection = connection;
      closeAfter = keep == 0 && !(slot.kind & SLOT_KIND_TCP);
    }
    int before = entry->current;
    entry->current = i;  // asked as the current slot
    int state = AskState(entry, i, 0);
    slot.state = state;
    if (state == SLOT_STATE_ACTIVE)
      entry->current = i;
    else if (before >= 0 && before != i)
      entry->current = before;
    else if (before == i)
      entry->current = slot.connection >= 0 ? i : -1;
    else
      entry->current = (state >= 0 && slot.connection >= 0) ? i : -1;  // first slot asked
    if (state == SLOT_STATE_UNKNOWN || (closeAfter && slot.kind != SLOT_KIND_OWN))
      ZarnCloseSlot(slot);
  }
}

// The slot QueryServer chooses, or -1.
int ChooseSlot(ServerListEntry* entry, int flag, int mode) {
  for (int i = 0; i < entry->slotCount; ++i) {
    const ServerSlot& slot = entry->slot[i];
    bool match = false;
    if (flag == 0)
      match = slot.state == SLOT_STATE_STANDBY;
    else if (mode == -1)
      match = slot.state == SLOT_STATE_ACTIVE;
    else if (mode == 0)
      match = slot.kind == SLOT_KIND_OWN;
    else if (mode == 1)
      match = slot.kind == SLOT_KIND_REMOTE || slot.kind == SLOT_KIND_TCP;
    if (match) return i;
  }
  return -1;
}

// QueryServer with the chosen slot.
ServerListEntry* QuerySlot(const char* name, int flag, int mode, int* chosen) {
  *chosen = -1;
  ServerListEntry* entry = UpdateServerList(name, 1);
  if (!entry || !name || !*name) return nullptr;
  int index = ChooseSlot(entry, flag, mode);
  if (index < 0) return nullptr;
  if (entry->slot[index].connection > 0) entry->current = index;
  *chosen = index;
  return entry;
}

int ActiveSlot(ServerListEntry* entry) {
  for (int i = 0; i < entry->slotCount; ++i)
    if (entry->slot[i].state == SLOT_STATE_ACTIVE) return i;
  return -1;
}

void Pause20ms() { usleep(20 * 1000); }

void* AttachBuffers(unsigned size) { return ZarnAllocBuffers(size); }

}  // namespace

// ---- List and slots --------------------------------------------------------------------------

ServerListEntry* BuildZozodizServerList() {
  if (gListBuilt) return _GstServerList;
  const char* value = std::getenv("SRVRLIST");
  if (!value) {
    ZarnLogText(28006);
    return nullptr;
  }
  std::vector<std::string> refused;
  _GstServerList = ParseServerList(value, refused);
  gListBuilt = true;
  // Logged once the list stands: looking a text up may locate a server through it.
  for (const std::string& name : refused) ZarnLogText(28008, name.c_str());
  return _GstServerList;
}

ServerListEntry* LocateServer(const char* name) {
  if (!name || !*name) return nullptr;
  for (ServerListEntry* entry = BuildZozodizServerList(); entry; entry = entry->next)
    if (std::strcmp(entry->name, name) == 0) return entry;
  return nullptr;
}

ServerListEntry* UpdateServerList(const char* name, int keep) {
  if (name) {
    ServerListEntry* entry = LocateServer(name);
    if (entry) RefreshEntry(entry, keep);
    return entry;
  }
  ServerListEntry* head = BuildZozodizServerList();
  for (ServerListEntry* entry = head; entry; entry = entry->next) RefreshEntry(entry, keep);
  return head;
}

int CheckServerActive(const char* name, int connection) {
  if (connection < 0) return -1;
  ServerListEntry* entry = LocateServer(name);
  if (!entry || entry->current < 0) return -1;
  return AskState(entry, entry->current, 0);
}

ServerListEntry* QueryServer(const char* name, int flag, int mode) {
  int chosen;
  return QuerySlot(name, flag, mode, &chosen);
}

ServerListEntry* ServerNodesPlease(const char* name) {
  GnPrime = -1;
  GnBackup = -1;
  ServerListEntry* entry = UpdateServerList(name, 1);
  if (!entry || !name) return entry;
  for (int i = 0; i < entry->slotCount; ++i) {
    if (entry->slot[i].state == SLOT_STATE_ACTIVE && GnPrime < 0) GnPrime = entry->slot[i].node;
    if (entry->slot[i].state == SLOT_STATE_STANDBY && GnBackup < 0) GnBackup = entry->slot[i].node;
  }
  return entry;
}

int GetPrimeServerPID(const char* name) {
  if (!name) return 0;
  ServerListEntry* entry = UpdateServerList(name, 1);
  if (!entry) return 0;
  int index = ActiveSlot(entry);
  return index < 0 ? 0 : entry->slot[index].connection;
}

int SetPrimeServer(const char* name) {
  if (!name) return 0;
  ServerListEntry* entry = UpdateServerList(name, 1);
  if (!entry) return 0;
  int index = ActiveSlot(entry);
  if (index < 0) return 0;
  _GnServerPid = entry->slot[index].connection;
  si_GnServerPid = entry;
  return _GnServerPid;
}

int ServerNode(const char* name) {
  int chosen;
  ServerListEntry* entry = QuerySlot(name, 1, -1, &chosen);
  return entry && chosen >= 0 ? entry->slot[chosen].node : 0;
}

int ServerPid(const char* name) {
  int chosen;
  ServerListEntry* entry = QuerySlot(name, 1, -1, &chosen);
  return entry && chosen >= 0 ? entry->slot[chosen].connection : -1;
}

int MyServerState() {
  ServerListEntry* entry = si_GnServerPid;
  if (!entry || !_GstDbRec) return -1;
  int index = -1;
  for (int i = 0; i < entry->slotCount && index < 0; ++i)
    if (entry->slot[i].kind == SLOT_KIND_OWN && entry->slot[i].connection >= 0) index = i;
  if (index < 0) index = ActiveSlot(entry);
  if (index < 0) return -1;
  return AskState(entry, index, 0);
}

int SetActiveToStandby(const char* name) {
  ServerListEntry* entry = LocateServer(name);
  if (!entry) return -1;
  int index = ActiveSlot(entry);
  if (index < 0) return -1;
  ServerSlot& slot = entry->slot[index];
  if (slot.connection < 0) {
    slot.connection = ConnectSlotIfUp(slot, entry->name);
    if (slot.connection < 0) return -1;
  }
  return AskState(entry, index, 1);
}

int AttachServer(int* connection, const char* name, int which) {
  if (!connection) return -1;
  if (*connection != 0 || !name || (which != 0 && which != 1)) return *connection;
  ServerListEntry* entry = LocateServer(name);
  int index = -1;
  for (int i = 0; entry && i < entry->slotCount && index < 0; ++i)
    if (entry->slot[i].state == which) index = i;
  if (index < 0) {
    *connection = 0;
    return 0;
  }
  const ServerSlot& slot = entry->slot[index];
  // An unconnected slot stays unconnected: the new connection is the caller's.
  *connection = slot.connection >= 0 ? slot.connection : ConnectSlotIfUp(slot, entry->name);
  if (*connection < 0) *connection = -1;
  return *connection;
}

ServerListEntry* BuildServerList(const char* name) {
  ServerListEntry* head = BuildZozodizServerList();
  if (!head) return nullptr;
  UpdateServerList(name, 0);
  return head;
}

char* ServerMenu() {
  if (!gListBuilt) BuildServerList(nullptr);
  ServerListEntry* head = UpdateServerList(nullptr, 1);
  if (!head) return nullptr;
  std::size_t count = 0;
  for (ServerListEntry* entry = head; entry; entry = entry->next) ++count;
  // 12 characters of name, "^~;" and the terminator: 16 bytes per server.
  char* menu = static_cast<char*>(std::malloc(count * 16 + 1));
  if (!menu) MemoryProblem();
  char* at = menu;
  for (ServerListEntry* entry = head; entry; entry = entry->next) {
    bool known = false;
    for (int i = 0; i < entry->slotCount; ++i) known = known || entry->slot[i].state != SLOT_STATE_UNKNOWN;
    at += std::sprintf(at, "%s%s", entry->name, known ? ";" : "^~;");
  }
  *at = '\0';
  return menu;
}

int GetZozodizServerNodeList(int nodes[2], const char* name) {
  nodes[0] = nodes[1] = -1;
  const char* value = std::getenv("SRVRLIST");
  if (!value || !name) return 0;
  std::vector<std::string> tokens = Tokens(value);
  std::size_t i = 0;
  while (i < tokens.size() && (IsSlotToken(tokens[i]) || tokens[i] != name)) ++i;
  if (i == tokens.size()) return 0;
  int count = 0;
  for (++i; i < tokens.size() && count < 2 && IsSlotToken(tokens[i]); ++i) {
    nodes[count++] = SlotNodeNumber(tokens[i]);
    if (i + 1 < tokens.size() && !IsSlotToken(tokens[i + 1])) ++i;  // its path or host
  }
  return count;
}

// ---- Attachment ------------------------------------------------------------------------------

namespace {

// The attachment of DefaultServerAttach; with ownNodeOnly a server that has a slot on this node
// is reached there or not at all.
void* AttachDefault(unsigned size, bool ownNodeOnly) {
  _GnMyNid = 0;
  const char* name = std::getenv("SRVRNAME");
  if (!name) {
    ZarnLogText(28005);
    std::exit(-1);
  }
  if (!ServerNameFits(name)) return nullptr;
  CopyCut(_GszServerName, sizeof _GszServerName, name);
  CopyCut(_GszDefServer, sizeof _GszDefServer, name);

  // The server on the own node first; a server up only elsewhere is reached by the refresh.
  ServerListEntry* entry = nullptr;
  for (int attempt = 0; attempt < 5 && !entry; ++attempt) {
    int chosen;
    ServerListEntry* found = QuerySlot(_GszDefServer, 1, 0, &chosen);
    if (found && found->slot[chosen].connection > 0) entry = found;
    Pause20ms();
  }
  if (!entry && ownNodeOnly) {
    ServerListEntry* listed = LocateServer(_GszDefServer);
    bool ownSlot = false;
    for (int i = 0; listed && i < listed->slotCount; ++i)
      ownSlot = ownSlot || listed->slot[i].kind == SLOT_KIND_OWN;
    if (ownSlot) {
      // Left unattached: the refresh may have made the other node's server current, and a
      // state asked over the attachment must not be that server's.
      _GnServerPid = -1;
      return nullptr;
    }
  }
  if (!entry) {
    for (int attempt = 0; attempt < 5 && !entry; ++attempt) {
      entry = UpdateServerList(_GszDefServer, 1);
      if (!entry && attempt < 4) Pause20ms();
    }
    if (!entry) return nullptr;
    if (entry->slot[0].state == SLOT_STATE_ACTIVE)
      entry->current = 0;
    else if (entry->slotCount > 1)
      entry->current = 1;
    Pause20ms();
  }
  if (entry->current < 0 || entry->slot[entry->current].connection < 0) return nullptr;

  _GnMyNid = getnid();
  int own = OwnNodeConnectionOf(entry);
  _GnServerPid = own > 0 ? own : entry->slot[entry->current].connection;
  si_GnServerPid = entry;
  return AttachBuffers(size);
}

}  // namespace

void* DefaultServerAttach(unsigned size) { return AttachDefault(size, false); }

void* OwnServerAttach(unsigned size) { return AttachDefault(size, true); }

void* ClientServerAttach(unsigned size, const char* name) {
  _GnMyNid = -1;
  const char* defaultName = std::getenv("SRVRNAME");
  // A default name too long to hold leaves no default server rather than a cut one (told
  // once: a program that attaches again and again would fill the log with it).
  static bool defaultTold = false;
  if (defaultName && !ServerNameFits(defaultName, !defaultTold)) {
    defaultTold = true;
    defaultName = nullptr;
  }
  CopyCut(_GszDefServer, sizeof _GszDefServer, defaultName);
  if (name && !ServerNameFits(name)) return nullptr;
  if (!name && !defaultName) return nullptr;
  // An attach that fails leaves the program on the server it was attached to: the requests
  // over the attachment must not go to a server that never was.
  char attached[sizeof _GszServerName];
  std::memcpy(attached, _GszServerName, sizeof attached);
  CopyCut(_GszServerName, sizeof _GszServerName, name ? name : _GszDefServer);
  ServerListEntry* entry = QueryServer(_GszServerName, 1, -1);
  if (!entry || entry->current < 0 || entry->slot[entry->current].connection < 0) {
    std::memcpy(_GszServerName, attached, sizeof attached);
    return nullptr;
  }
  _GnMyNid = getnid();
  si_GnServerPid = entry;
  _GnServerPid = entry->slot[entry->current].connection;
  return AttachBuffers(size);
}

// ---- Tests -----------------------------------------------------------------------------------

void ZarnServerListReset() {
  // The update lists hang on the entries: freed with them, the nodes too, rather than left
  // unreachable, or found again under a server no longer in the list.
  UpdmFreeRecList(nullptr);
  FreeList(_GstServerList);
  _GstServerList = nullptr;
  gListBuilt = false;
  _GszDefServer[0] = '\0';
  _GszServerName[0] = '\0';
  GszServer[0] = '\0';
  GszGroup[0] = '\0';
  _GnMyNid = 0;
  GnPrime = -1;
  GnBackup = -1;
  ZarnNetDirReset();
}
