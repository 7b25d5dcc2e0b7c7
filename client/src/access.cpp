// Access-manager client: requests 100-106 and the process-wide access level.
#include "client/access.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "client/ByteOrder.h"
#include "client/codepage.h"
#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/faultlog.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "client/src/menus_internal.h"
#include "client/transport.h"
#include "platform/ipc/ipc.h"

// Each request here is built in the shared message buffer and sent by SendAccess, and its reply is
// read back from that same buffer. Whatever a caller needs must therefore be taken out before the
// next request goes. AccessAM serves login, add, delete and user data, while logout, the user list
// and the current-user queries call SendAccess themselves. The calls share the access level, the
// user name, the record buffer and the last result. The rest tests node bits, finds a file on a
// server's nodes and words the refusal shown when rights could not be read.
int GuAccessLevel = 0;
char GszUserName[kUserNameSize];

namespace {

// Type byte of the latest reply, or 0 while the latest request has had no answer.
int g_lastResult = 0;

// Text 28012 (the server cannot be located) under the program's name, when it has one.
void LogNotLocated(const char* fallback) {
  if (!GszAppName || !*GszAppName) return;
  const char* text = GetMsg(28012, nullptr);
  if (MsgMissing(text) && fallback) text = fallback;
  // With neither a message nor a fallback, the bare number still leaves something to log.
  if (!text || !*text) text = "28012";
  FaultLog(GszAppName, text);
}

// The server to send an access request to, or null (logged) when it cannot be located; either
// way the last result is forgotten: nothing has answered this request yet.
ServerListEntry* AccessServer(const char* server, const char* fallback = nullptr) {
  g_lastResult = 0;
  ServerListEntry* entry = ZarnServerLoc(server);
  // A located server is no use without the message buffer, since the request is written there, so
  // both cases end the same way.
  if (entry && GvpMessageBuffer) return entry;
  LogNotLocated(fallback);
  return nullptr;
}

// Zeroes the whole field before copying at most size - 1 bytes, so the text always ends in NUL and
// no old bytes follow it. A null text leaves the field empty; size must be at least 1.
void CopyText(char* field, std::size_t size, const char* text) {
  std::memset(field, 0, size);
  if (text) std::strncpy(field, text, size - 1);
}

// Writes the 192-byte request with the record and sends it; true when the send went through.
bool SendAccess(ServerListEntry* entry, int type, const UserRecord& record, int node = 0) {
  _SetHeader(type, node, int(kAccessHeaderSize), 0);
  EncodeUserRecord(record, GvpMessageBuffer + kAccessRecordOffset);
  g_lastResult = 0;
  if (MenuSend(entry) != 0) return false;
  // Stored before anyone checks the status, so a refusal is remembered too and can be told from
  // silence.
  g_lastResult = DbGetU8(GvpMessageBuffer, DBMSG_OFF_TYPE);
  return true;
}

// The returned record, into the record buffer (and out when given).
void TakeRecord(UserRecord* out) {
  if (_GstDbRec) std::memcpy(_GstDbRec, GvpMessageBuffer + kAccessRecordOffset, kUserRecordSize);
  if (out) DecodeUserRecord(GvpMessageBuffer + kAccessRecordOffset, *out);
}

int ReplyLevel() { return DbGetU8(GvpMessageBuffer, kAccessLevelOffset); }

// The name in the reply of request 105 (empty when the request failed: nobody is logged in).
void TakeUserName(bool ok) {
  // Clearing first supplies the terminator: the copy below fills at most kUserNameSize - 1 bytes.
  std::memset(GszUserName, 0, sizeof GszUserName);
  if (ok)
    std::memcpy(GszUserName, GvpMessageBuffer + kAccessRecordOffset + offsetof(UserRecord, name),
                kUserNameSize - 1);
}

}  // namespace

void EncodeUserRecord(const UserRecord& record, std::uint8_t out[kUserRecordSize]) {
  std::memcpy(out, &record, kUserRecordSize);  // packed and little-endian (checked)
}

void DecodeUserRecord(const std::uint8_t in[kUserRecordSize], UserRecord& out) {
  std::memcpy(&out, in, kUserRecordSize);
}

int LastAccessResultAM() { return g_lastResult; }

// Returns 1 when the server reports the request done, otherwise 0 with *level set to 0. For an
// added user level is also an input; for the other types it only receives the reply's level. Only
// a login changes GuAccessLevel, and a failed login clears it.
int AccessAM(const UserRecord* record, int type, int* level, const char* server) {
  bool login = type == REQ_AM_LOGIN;
  auto fail = [&] {
    if (level) *level = 0;
    if (login) GuAccessLevel = 0;
    return 0;
  };
  ServerListEntry* entry = AccessServer(server);
  if (!entry) return fail();
  if (!record) return fail();
  // A request that then fails must not leave the previous user's record behind.
  if (_GstDbRec) std::memset(_GstDbRec, 0, kUserRecordSize);
  UserRecord r = *record;
  if (type == REQ_AM_ADD_USER) r.level = std::uint8_t(level ? *level : 0);
  // The status is looked at only after a successful send; before that the buffer still holds the
  // request.
  if (!SendAccess(entry, type, r) || DbMsgStatus(GvpMessageBuffer) != DB_STATUS_DONE)
    return fail();
  TakeRecord(nullptr);
  int got = ReplyLevel();
  if (level) *level = got;
  if (login) GuAccessLevel = got;
  return 1;
}

int LoginAM(const char* user, const char* password, int, int* level, const char* server) {
  UserRecord r{};
  if (user && *user) CopyText(r.name, sizeof r.name, user);
  if (password && *password) CopyText(r.password, sizeof r.password, password);
  return AccessAM(&r, REQ_AM_LOGIN, level, server);
}

// The level is passed by value, so the one in the reply ends in this local copy and is dropped.
int AddUserAM(const UserRecord* record, int level, const char* server) {
  return AccessAM(record, REQ_AM_ADD_USER, &level, server);
}

int DelUserAM(const char* user, const char* password, const char* server) {
  UserRecord r{};
  if (user) CopyText(r.name, sizeof r.name, user);
  if (password) CopyText(r.password, sizeof r.password, password);
  int level = 0;
  return AccessAM(&r, REQ_AM_DELETE_USER, &level, server);
}

// The useful result is the record left in _GstDbRec; the returned 1 or 0 only tells whether it is
// there.
int UserDataAM(const char* user, const char* server) {
  UserRecord r{};
  if (user) CopyText(r.name, sizeof r.name, user);
  int level = 0;
  return AccessAM(&r, REQ_AM_USER_DATA, &level, server);
}

// The bits stay kDisableBitsUnread unless a record was really read, and how tells why. An empty
// user name counts as NotHeld without any request.
std::uint32_t UserDisableBitsAM(const char* user, const char* server, DisableBitsRead* how) {
  DisableBitsRead read = DisableBitsRead::NotHeld;
  std::uint32_t bits = kDisableBitsUnread;
  if (user && *user) {
    if (UserDataAM(user, server) == 1 && _GstDbRec) {
      read = DisableBitsRead::Read;
      bits = LeGetU32(_GstDbRec, offsetof(UserRecord, functions));
    } else if (g_lastResult != kAccessFailed) {
      read = DisableBitsRead::NoAnswer;  // not the server's "no such user"
    }
  }
  if (how) *how = read;
  return bits;
}

UserDisableBitsHeld UserDisableBitsWhereHeldAM(const char* user, const char* server) {
  UserDisableBitsHeld held;
  held.asked = server && *server ? server : _GszDefServer;
  held.bits = UserDisableBitsAM(user, held.asked.c_str(), &held.how);
  // Only a definite "not held" moves on to the default server; silence from the first one proves
  // nothing about the user. If A lacks the user and B is the default, notHeld becomes A and asked
  // becomes B.
  if (held.how == DisableBitsRead::NotHeld && held.asked != _GszDefServer) {
    held.notHeld = held.asked;
    held.asked = _GszDefServer;
    held.bits = UserDisableBitsAM(user, nullptr, &held.how);
  }
  return held;
}

int LogoutAM(int* level, int node, const char* server) {
  // Local access is dropped before anything is sent, so it is gone even when the server cannot be
  // reached. The return value tells whether the server confirmed.
  if (level) *level = 0;
  GuAccessLevel = 0;
  ServerListEntry* entry = AccessServer(server);
  if (!entry) return 0;
  UserRecord r{};
  if (!SendAccess(entry, REQ_AM_LOGOUT, r, node)) return 0;
  return DbMsgStatus(GvpMessageBuffer) == DB_STATUS_DONE ? 1 : 0;
}

char* UserListAM(int selector, const char* server) {
  ServerListEntry* entry = AccessServer(server);
  if (!entry) {
    GuAccessLevel = 0;
    return nullptr;
  }
  UserRecord r{};
  // The selector travels in the record's level byte.
  r.level = std::uint8_t(selector);
  if (!SendAccess(entry, REQ_AM_LIST_USERS, r) || DbMsgStatus(GvpMessageBuffer) != DB_STATUS_DONE)
    return nullptr;
  char* names = ReplyDataString(kAccessHeaderSize, false);
  if (!names) return nullptr;
  // The server ends every name with ";": a list that does not end so came damaged.
  std::size_t len = std::strlen(names);
  // "ann;bob;" goes on to sorting and "ann;bo" is refused; an empty list is accepted.
  char* sorted = len && names[len - 1] != ';' ? nullptr : SortDialList(names);
  if (!sorted) {
    std::free(names);
    if (GszAppName && *GszAppName) FaultLog(GszAppName, "Damaged user list from the server");
  }
  return sorted;
}

// Without an answer the known level and name stay as they were, though 0 is returned. An answer
// other than done clears both.
int CurrentAccessLevelAM() {
  ServerListEntry* entry = AccessServer(nullptr, "Server not attached, application error");
  if (!entry) return 0;
  UserRecord r{};
  if (!SendAccess(entry, REQ_AM_CURRENT_USER, r)) return 0;
  if (DbMsgStatus(GvpMessageBuffer) != DB_STATUS_DONE) {
    GuAccessLevel = 0;
    TakeUserName(false);
    return 0;
  }
  GuAccessLevel = ReplyLevel();
  TakeUserName(true);
  TakeRecord(nullptr);
  return GuAccessLevel;
}

// Unlike CurrentAccessLevelAM, this also clears the level when the server cannot be located. Every
// failure returns 0 and leaves an otherwise empty record titled "Viewer".
int CurrentAccessDataAM(UserRecord* record, const char* server) {
  if (record) *record = UserRecord{};
  auto viewer = [&] {
    if (record) CopyText(record->title, sizeof record->title, "Viewer");
    return 0;
  };
  ServerListEntry* entry = AccessServer(server);
  if (!entry) {
    GuAccessLevel = 0;
    return viewer();
  }
  UserRecord r{};
  if (!SendAccess(entry, REQ_AM_CURRENT_USER, r)) return viewer();
  if (DbMsgStatus(GvpMessageBuffer) != DB_STATUS_DONE) {
    GuAccessLevel = 0;
    TakeUserName(false);
    return viewer();
  }
  TakeUserName(true);
  TakeRecord(record);
  GuAccessLevel = ReplyLevel();
  return GuAccessLevel;
}

// Purely local: no request is sent, and a later login or current-user query can replace the level.
int SetAppToSuper() {
  GuAccessLevel = kSuperUserLevel;
  return GuAccessLevel;
}

// Nodes count from 1, with 32 to a word, so the map must span 32 bytes to serve node 256. Node 40
// gives index 39: word 1, at byte 4, bit 7.
int CheckNodeBits(const void* bits, int node) {
  if (!bits || node < 1 || node > 256) return 0;
  std::uint32_t word;
  // Copied rather than dereferenced because bits may not be aligned for a 32-bit read.
  std::memcpy(&word, static_cast<const std::uint8_t*>(bits) + 4 * ((node - 1) / 32), sizeof word);
  return (word >> ((node - 1) % 32)) & 1u;
}

// The result lives in a static buffer that the next successful call overwrites. Null means that
// neither node has the file.
const char* AccessPath(const char* server, const char* path) {
  static char result[NODE_PATH_MAX + 32];
  if (!server || !path) return nullptr;
  if (!ServerNodesPlease(server)) return nullptr;
  // The prime node is tried first, so the backup's copy is named only when the prime's cannot be
  // reached.
  for (int node : {GnPrime, GnBackup}) {
    if (node <= 0) continue;
    // "//<node>" names the node's root; here it is reached through that node's "/net" path.
    char net[NODE_PATH_MAX];
    // netmgr_ndtostr takes 0 for the local node.
    int nd = node == getnid() ? 0 : node;
    if (netmgr_ndtostr(0, nd, net, sizeof net) < 0) continue;
    char real[NODE_PATH_MAX + 64];
    std::string full = std::string(net) + path;
    if (ipc_real_path(full.c_str(), real, sizeof real) < 0 || ::access(real, F_OK) != 0) continue;
    // The caller gets the node form, not the resolved path: node 3 with "/cfg/a" gives
    // "//3/cfg/a".
    std::snprintf(result, sizeof result, "//%d%s", node, path);
    return result;
  }
  return nullptr;
}

namespace {
// A numbered text, or this program's own words (UTF-8, turned into CP866) when the message
// files lack it (the manager's "M.E." and the server's "MNI:" marks of a missing text).
std::string TextOr(int number, const char* own) {
  const char* text = GetMsg(number, nullptr);
  if (!MsgMissing(text)) return text;
  char cp866[400];
  // Words that cannot be converted become an empty text rather than a half-filled buffer.
  if (unc_to_cp866(own, cp866, sizeof cp866) < 0) cp866[0] = 0;
  return cp866;
}
}  // namespace

std::string RightsUnreadText(const char* user, const char* server, DisableBitsRead how,
                             const char* alsoNotHeld) {
  constexpr int kUnreadNoAnswer = 28025, kUnreadNotHeld = 28028, kUnreadNotHeldOnTwo = 28011;
  const char* named = server && *server ? server : _GszDefServer;
  // A second server is named only when the user was not held; with no answer it is ignored.
  const bool two = how != DisableBitsRead::NoAnswer && alsoNotHeld && *alsoNotHeld;
  // A server not reached, busy or refusing the request alike: those words claim no cause.
  const std::string format =
      how == DisableBitsRead::NoAnswer
          ? TextOr(kUnreadNoAnswer,
                   "Права пользователя %s не прочитаны с сервера %s. Действие запрещено")
      : two ? TextOr(kUnreadNotHeldOnTwo,
                     "Права пользователя %s не прочитаны: на серверах %s и %s нет этого "
                     "пользователя. Действие запрещено")
            : TextOr(kUnreadNotHeld,
                     "Права пользователя %s не прочитаны: на сервере %s нет этого пользователя. "
                     "Действие запрещено");
  // The order follows the texts: user, then servers. With alsoNotHeld A and server B the
  // two-server text gets A before B; the others get one server and a null.
  return MsgWithArgs(format.c_str(), {user ? user : "", two ? alsoNotHeld : named, two ? named : nullptr});
}
