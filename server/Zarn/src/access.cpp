// The access manager: users, logins, user groups, access.data and requests 100-106.
#include "server/Zarn/access.h"

#include <argon2.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "client/AlarmEventRecord.h"
#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/paths.h"
#include "platform/files/files.h"
#include "platform/ipc/ipc.h"
#include "platform/proc/proc.h"
#include "server/Zarn/alarms.h"
#include "server/Zarn/model.h"
#include "client/msgstore.h"
#include "server/Zarn/src/zarn_internal.h"
#include "server/Zarn/zarn.h"

UserNode* GstAccessList = nullptr;
int GnAccessCount = 0;
int GbSpecialUser = -1;
AccessFileState GeAccessFileState = AccessFileState::kMissing;

namespace {

UserGroupDef* g_groups = nullptr;  // in file order

// Any value serves; it only keeps names from being read straight off the disk. A site sets
// its own with DOVREL_ACCESS_SCRAMBLE_KEY (a byte, decimal or 0x hexadecimal); every server of
// a pair and every tool that writes the file must have the same.
constexpr uint8_t kDefaultScrambleKey = 0xA7;

uint8_t ScrambleKey() {
  const char* text = std::getenv("DOVREL_ACCESS_SCRAMBLE_KEY");
  if (!text || !*text) return kDefaultScrambleKey;
  char* end = nullptr;
  unsigned long key = std::strtoul(text, &end, 0);
  if (*end || key > 0xFF) {
    static bool told = false;  // once; the value itself is not written anywhere
    if (!told) FaultLog("Zarn", "DOVREL_ACCESS_SCRAMBLE_KEY is not a byte: the built-in key is used");
    told = true;
    return kDefaultScrambleKey;
  }
  return uint8_t(key);
}

// Argon2id cost: fixed, since the file keeps only salt and hash. About 20 MB and a few tens
// of milliseconds per login in the single receive loop.
constexpr uint32_t kArgonTime = 2;
constexpr uint32_t kArgonMemoryKiB = 19456;
constexpr uint32_t kArgonLanes = 1;

constexpr size_t kNameOff = 0;
constexpr size_t kPasswordOff = offsetof(UserRecord, password);

void ScrambleField(uint8_t* field, size_t bytes) {
  const uint8_t key = ScrambleKey();
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    uint8_t a = field[i], b = field[i + 1];
    field[i] = uint8_t(b ^ key);
    field[i + 1] = uint8_t(a ^ key);
  }
}

std::string CText(const char* field, size_t max) { return std::string(field, strnlen(field, max)); }

// A user name of a request, whole: one that fills its field without an end is longer than any
// user's (24 characters) and is taken so, never cut into the 24 characters of another user's
// name.
std::string RequestName(const char* field) { return CText(field, kUserNameSize); }
bool NameTooLong(const std::string& name) { return name.size() > kUserNameSize - 1; }

void Log(const std::string& text) { FaultLog("Zarn", text.c_str()); }

bool NodeAllowed(const UserRecord& r, int node) {
  if (node < 1 || node > 256) return false;
  return (r.nodeBits[(node - 1) / 8] >> ((node - 1) % 8)) & 1;
}

UserNode* FindUser(const std::string& name) {
  for (UserNode* u = GstAccessList; u; u = u->next)
    if (CText(u->record.name, kUserNameSize - 1) == name) return u;
  return nullptr;
}

// Counts the logins since the server started: the user in force at a node is the one whose
// login came last.
uint64_t g_loginOrder = 0;

bool EmptyPassword(const char* field) {
  for (size_t i = 0; i < kPasswordStoredSize; ++i)
    if (field[i]) return false;
  return true;
}

bool Hash(const char* clear, const void* salt, uint8_t* out) {
  return argon2id_hash_raw(kArgonTime, kArgonMemoryKiB, kArgonLanes, clear, strlen(clear), salt,
                           kPasswordSaltSize, out, kPasswordHashSize) == ARGON2_OK;
}

// The field checked when a login names no user or a user without a password: a salt and a
// hash no password gives in practice; it only makes such a login cost the same hash.
constexpr char kNoUserField[kUserPasswordSize] = "\x3c\x91\x0e\x55\xa2\x17\xe8\x6b\xd4\x29"
                                                 "\x8f\x70\x05\xbe\x43\x9a\x1c\x67\xf2\x38"
                                                 "\xad\x5e\x81\x14";

// Whether the clear password opens the stored field (an empty field opens with anything).
// Always one hash, whatever the field and the password, so that the time of the answer tells
// nothing about the user.
bool PasswordOpens(const char* field, const std::string& clear) {
  bool none = EmptyPassword(field);
  const char* checked = none ? kNoUserField : field;
  uint8_t hash[kPasswordHashSize];
  if (!Hash(clear.c_str(), checked, hash)) return none;
  uint8_t diff = 0;
  for (size_t i = 0; i < kPasswordHashSize; ++i)
    diff |= uint8_t(hash[i] ^ uint8_t(checked[kPasswordSaltSize + i]));
  return none || (diff == 0 && !clear.empty());
}

// ---- Failed logins ----

struct Failures {
  int count = 0;
  int64_t last = 0;          // time of the last failure
  int64_t pausedUntil = 0;   // refused unchecked until then
  long refused = 0;          // refused unchecked since the last line in the log
};

// The names with failures kept at most; beyond, the one failed longest ago is forgotten.
constexpr size_t kMaxFailedNames = 1024;

std::map<int, Failures> g_nodeFailures;
std::map<std::string, Failures> g_nameFailures;

int64_t MonotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
LoginClock g_loginClock = MonotonicMs;

// The failures of a node or name, forgotten after a quiet period; null when none.
template <class Key>
Failures* FailuresOf(std::map<Key, Failures>& all, const Key& key, int64_t now) {
  auto it = all.find(key);
  if (it == all.end()) return nullptr;
  if (now - it->second.last >= kLoginQuietMs) {
    all.erase(it);
    return nullptr;
  }
  return &it->second;
}

// Whether a login of name at node n is refused unchecked now (counted as such when count).
bool LoginPaused(const std::string& name, int n, int64_t now, bool count = true) {
  bool paused = false;
  for (Failures* f : {FailuresOf(g_nodeFailures, n, now), FailuresOf(g_nameFailures, name, now)})
    if (f && now < f->pausedUntil) {
      if (count) ++f->refused;
      paused = true;
    }
  return paused;
}

// Counts a failure; the pause it starts (0 none).
int64_t CountFailure(Failures& f, int64_t now) {
  ++f.count;
  f.last = now;
  if (f.count < kLoginFreeFailures) return 0;
  int64_t pause = kLoginFirstPauseMs << std::min(f.count - kLoginFreeFailures, 16);
  f.pausedUntil = now + std::min(pause, kLoginLongestPauseMs);
  return f.pausedUntil - now;
}

// A name as it may go into the log: control characters shown as '?'.
std::string Printable(std::string name) {
  for (char& c : name)
    if (uint8_t(c) < 0x20 || c == 0x7F) c = '?';
  return name;
}

void LoginFailed(const std::string& name, int n, int64_t now) {
  FailuresOf(g_nodeFailures, n, now);  // forgets a stale count before it grows again
  if (!FailuresOf(g_nameFailures, name, now) && g_nameFailures.size() >= kMaxFailedNames)
    g_nameFailures.erase(std::min_element(g_nameFailures.begin(), g_nameFailures.end(),
                                          [](const auto& a, const auto& b) {
                                            return a.second.last < b.second.last;
                                          }));
  Failures& byNode = g_nodeFailures[n];
  Failures& byName = g_nameFailures[name];
  int64_t pause = std::max(CountFailure(byNode, now), CountFailure(byName, now));
  if (!pause) return;
  // One line per pause, not per refusal: a flood must not push the log's older lines out.
  Log("Failed login of \"" + Printable(name) + "\" at node " + std::to_string(n) +
      " (failures: " + std::to_string(byName.count) + " of the name, " +
      std::to_string(byNode.count) + " at the node): paused " +
      std::to_string((pause + 999) / 1000) + " s; refused while paused: " +
      std::to_string(byName.refused) + " of the name, " + std::to_string(byNode.refused) +
      " at the node");
  byName.refused = byNode.refused = 0;
}

void LoginSucceeded(const std::string& name, int n) {
  g_nodeFailures.erase(n);
  g_nameFailures.erase(name);
}

// The clear password of a request, whole as well: one that fills its field is no password of
// 24 characters that it begins with.
std::string RequestPassword(const uint8_t* msg) {
  return CText(reinterpret_cast<const char*>(msg + kAccessRecordOffset + kPasswordOff),
               kUserPasswordSize);
}

// ---- Reply helpers ----

void SetResult(uint8_t* msg, uint8_t result) { DbPutU8(msg, DBMSG_OFF_TYPE, result); }
void SetLevel(uint8_t* msg, uint8_t level) { DbPutU8(msg, kAccessLevelOffset, level); }
// The stored record at 16, its password bytes blanked.
void PutRecord(uint8_t* msg, const UserRecord& r) {
  UserRecord copy = r;
  std::memset(copy.password, 0, sizeof copy.password);
  EncodeUserRecord(copy, msg + kAccessRecordOffset);
}
void Succeed(uint8_t* msg) {
  SetResult(msg, kAccessOk);
  DbMsgSetStatus(msg, DB_STATUS_DONE);
}
void Fail(uint8_t* msg) {
  SetResult(msg, kAccessFailed);
  SetLevel(msg, 0);
}
void PutTitle(uint8_t* msg, const char* title) {
  char* t = reinterpret_cast<char*>(msg + kAccessRecordOffset + offsetof(UserRecord, title));
  std::memset(t, 0, kUserTitleSize);
  std::strncpy(t, title, kUserTitleSize - 1);
}

// The node is answered as the super-user's (request 105): the bootstrap login made there, or
// no user list at all on an installation that has none yet.
bool SuperUserByDefault(int node) {
  return (GbSpecialUser >= 1 && GbSpecialUser == node) ||
         (!GstAccessList && GeAccessFileState == AccessFileState::kMissing);
}

// Who may add and delete users agrees with the level the node is given: a new installation's
// first user is saved from the node that is answered as the super-user's.
bool IsAdministrator(int node) {
  if (SuperUserByDefault(node)) return true;
  UserNode* u = UserInForceAt(node);
  return u && u->record.level >= kSuperUserLevel;
}

// ---- Handlers ----

void Login(uint8_t* msg, int n) {
  UserRecord req;
  DecodeUserRecord(msg + kAccessRecordOffset, req);
  std::string name = RequestName(req.name);
  std::string clear = RequestPassword(msg);
  int own = getnid();

  if (!GstAccessList) {
    bool bootstrap = GeAccessFileState == AccessFileState::kMissing ||
                     (GeAccessFileState == AccessFileState::kUnusable && n == own);
    if (!bootstrap) {
      Log("Login refused at node " + std::to_string(n) + ": " + kAccessFile +
          " is unusable; only the server's own node may log in");
      Fail(msg);
      return;
    }
    GbSpecialUser = n;
    Log("Super-user login without users at node " + std::to_string(n) + " (no " + kAccessFile +
        ")");
    UserRecord su{};
    std::strncpy(su.name, name.c_str(), kUserNameSize - 1);
    su.level = kSuperUserLevel;
    std::strncpy(su.title, "SuperUser", kUserTitleSize - 1);
    PutRecord(msg, su);
    Succeed(msg);
    return;
  }
  if (GeAccessFileState == AccessFileState::kUnusable && n != own) {
    Log("Login refused at node " + std::to_string(n) + ": " + kAccessFile +
        " is unusable; only the server's own node may log in");
    Fail(msg);
    return;
  }
  GbSpecialUser = -1;
  if (name.empty()) {
    if (UserNode* u = UserInForceAt(n)) {
      PutRecord(msg, u->record);
      Succeed(msg);
      return;
    }
    Fail(msg);
    return;
  }
  int64_t now = g_loginClock();
  if (LoginPaused(name, n, now)) {
    Fail(msg);
    return;
  }
  UserNode* u = FindUser(name);
  // One hash for every named login, whoever it names and whether it may come from n.
  bool opens = PasswordOpens(u ? u->record.password : kNoUserField, clear);
  if (!u || !opens) {
    LoginFailed(name, n, now);
    Fail(msg);
    return;
  }
  UserRecord& r = u->record;
  if (r.level < kSuperUserLevel && !NodeAllowed(r, n)) {
    // The password was right: the operator is told that this node is not allowed, not that
    // the password was wrong. Still counted, so that the answer cannot be used to try
    // passwords from a node the user may not use.
    LoginFailed(name, n, now);
    Fail(msg);
    SetResult(msg, kAccessNodeRefused);
    return;
  }
  if (r.loggedIn && r.node != n) {
    SetResult(msg, kAccessElsewhere);
    DbPutI32(msg, DBMSG_OFF_NODE, r.node);
    SetLevel(msg, 0);
    return;
  }
  LoginSucceeded(name, n);
  // A login of a user logged in here already makes it the user in force again.
  ++r.loginCount;
  r.loggedIn = 1;
  r.node = n;
  r.lastLogin = int32_t(std::time(nullptr));
  u->loginOrder = ++g_loginOrder;
  PutRecord(msg, r);
  Succeed(msg);
  if (r.logEvents) GenerateLogEvent(name.c_str(), 1, n);
}

void Logout(uint8_t* msg, int n) {
  if (GbSpecialUser >= 1 && GbSpecialUser == n) {
    GbSpecialUser = -1;
    Succeed(msg);
    SetLevel(msg, 0);
    return;
  }
  UserNode* u = UserInForceAt(n);
  if (!u) {
    Fail(msg);
    return;
  }
  int was = u->record.node;
  u->record.loggedIn = 0;
  u->record.node = 0;
  Succeed(msg);
  SetLevel(msg, 0);
  if (u->record.logEvents) GenerateLogEvent(CText(u->record.name, kUserNameSize - 1).c_str(), 0, was);
}

void AddUser(uint8_t* msg) {
  UserRecord req;
  DecodeUserRecord(msg + kAccessRecordOffset, req);
  std::string name = RequestName(req.name);
  std::string clear = RequestPassword(msg);
  // A name or a password longer than a user's is refused: cut, the name would be another
  // user's, whose record this one would replace.
  if (name.empty() || NameTooLong(name) || clear.size() > kUserPasswordSize - 1) {
    Fail(msg);
    return;
  }
  req.title[kUserTitleSize - 1] = 0;
  if (const char* t = GroupTitle(req.level)) {
    std::memset(req.title, 0, sizeof req.title);
    std::strncpy(req.title, t, kUserTitleSize - 1);
  }
  UserNode* u = FindUser(name);
  char stored[kUserPasswordSize] = {};
  if (!clear.empty()) {
    if (!SetUserPassword(stored, clear.c_str())) {
      Log("User " + name + " not saved: no random salt for the password");
      Fail(msg);
      return;
    }
  } else if (u) {
    std::memcpy(stored, u->record.password, sizeof stored);
  } else if (GbStatus != 1 && !(DbMsgFlags(msg) & DBMSG_FLAG_NEW_USER)) {
    // An empty password keeps the stored one. A standby that lacks the user (added while it
    // was away) and is not told by the active server that the user is new there takes it as
    // an edit of a user it missed: made here, he would let in any password after a take-over.
    // Refused, the active server logs that the pair's lists differ. A user the active server
    // made new without a password is made here the same.
    Fail(msg);
    return;
  }
  std::memcpy(req.password, stored, sizeof stored);
  // Who is logged in where is the server's own state, not the administrator's: a change made
  // from a record read before the user logged out must not log him in again, and a new user
  // is logged in nowhere.
  req.lastLogin = u ? u->record.lastLogin : 0;
  req.node = u ? u->record.node : 0;
  req.loginCount = u ? u->record.loginCount : 0;
  req.loggedIn = u ? u->record.loggedIn : 0;
  if (!u) {
    u = new (std::nothrow) UserNode{};
    if (!u) {
      Fail(msg);
      return;
    }
    u->next = GstAccessList;
    GstAccessList = u;
    ++GnAccessCount;
  }
  u->record = req;
  PutRecord(msg, req);
  Succeed(msg);
}

void DelUser(uint8_t* msg) {
  std::string name = RequestName(reinterpret_cast<const char*>(msg + kAccessRecordOffset));
  for (UserNode** p = &GstAccessList; *p; p = &(*p)->next) {
    if (CText((*p)->record.name, kUserNameSize - 1) != name) continue;
    UserNode* gone = *p;
    *p = gone->next;
    delete gone;
    --GnAccessCount;
    Succeed(msg);
    SetLevel(msg, 0);
    return;
  }
  Fail(msg);
}

size_t UserMenu(uint8_t* msg, int n) {
  bool all = DbGetU8(msg, kAccessLevelOffset) != 0;
  char* out = reinterpret_cast<char*>(msg + kAccessHeaderSize);
  size_t room = ZARN_MAX_MESSAGE - kAccessHeaderSize;  // for the names and the NUL
  size_t len = 0;
  for (UserNode* u = GstAccessList; u; u = u->next) {
    UserRecord& r = u->record;
    r.name[kUserNameSize - 1] = 0;
    StringTrim(r.name);
    if (!all && (r.loggedIn || (r.level < kSuperUserLevel && !NodeAllowed(r, n)))) continue;
    size_t k = std::strlen(r.name);
    if (len + k + 1 + 1 > room) {
      // Too long for one reply: a failure the client can tell from an empty list.
      SetResult(msg, kAccessFailed);
      DbMsgSetStatus(msg, 0);
      DbMsgSetDataLength(msg, 0);
      return kAccessHeaderSize;
    }
    std::memcpy(out + len, r.name, k);
    out[len + k] = ';';
    len += k + 1;
  }
  out[len] = 0;
  Succeed(msg);
  DbMsgSetDataLength(msg, len + 1);
  return kAccessHeaderSize + len + 1;
}

void CurrentLevel(uint8_t* msg, int n) {
  std::memset(msg + kAccessRecordOffset, 0, kUserRecordSize);
  if (SuperUserByDefault(n)) {
    PutTitle(msg, "SuperUser");
    SetLevel(msg, kSuperUserLevel);
    Succeed(msg);
    return;
  }
  if (UserNode* u = UserInForceAt(n)) {
    UserRecord& r = u->record;
    if (!r.title[0] && (r.level & 0xF0) != 0)
      if (const char* t = GroupTitle(r.level)) std::strncpy(r.title, t, kUserTitleSize - 1);
    PutRecord(msg, r);
    Succeed(msg);
    return;
  }
  PutTitle(msg, "Viewer");
  SetLevel(msg, 0);
  SetResult(msg, kAccessFailed);
}

void UserData(uint8_t* msg) {
  std::string name = RequestName(reinterpret_cast<const char*>(msg + kAccessRecordOffset));
  UserNode* u = FindUser(name);
  if (!u || name.empty()) {
    SetResult(msg, kAccessFailed);
    return;
  }
  PutRecord(msg, u->record);
  Succeed(msg);
}

std::string DirFile(const char* dir, const char* file) { return std::string(dir) + "/" + file; }

void FreeUsers() {
  while (GstAccessList) {
    UserNode* u = GstAccessList;
    GstAccessList = u->next;
    delete u;
  }
  GnAccessCount = 0;
}

void FreeGroups() {
  while (g_groups) {
    UserGroupDef* g = g_groups;
    g_groups = g->next;
    delete g;
  }
  if (GstDatabase) GstDatabase->userGroups = nullptr;
}

}  // namespace

UserNode* UserInForceAt(int node) {
  UserNode* found = nullptr;
  for (UserNode* u = GstAccessList; u; u = u->next)
    if (u->record.loggedIn && u->record.node == node &&
        (!found || u->loginOrder > found->loginOrder))
      found = u;
  return found;
}

const char* UserOfNode(int node) {
  UserNode* u = UserInForceAt(node);
  if (!u) return nullptr;
  u->record.name[kUserNameSize - 1] = 0;
  return u->record.name;
}

// ---- Layout -----------------------------------------------------------------------------------

void ScrambleUserRecord(uint8_t record[kUserRecordSize]) {
  ScrambleField(record + kNameOff, 24);
  ScrambleField(record + kPasswordOff, 24);
}

const char* GroupTitle(uint8_t level) {
  switch (level & 0xF0) {
    case 0x00: return "Viewer";
    case 0x10: return "SecondOp";
    case 0x20: return "FirstOp";
    case 0x40: return "Manager";
    case 0x80: return "Engineer";
    case 0xF0: return "SuperUser";
    default: return nullptr;
  }
}

// ---- Passwords --------------------------------------------------------------------------------

bool SetUserPassword(char field[kUserPasswordSize], const char* clear) {
  std::memset(field, 0, kUserPasswordSize);
  std::string pw = CText(clear ? clear : "", kUserPasswordSize - 1);
  if (pw.empty()) return true;
  char stored[kPasswordStoredSize];
  do {
    size_t got = 0;
    while (got < kPasswordSaltSize) {
      ssize_t k = getrandom(stored + got, kPasswordSaltSize - got, 0);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) return false;
      got += size_t(k);
    }
    if (!Hash(pw.c_str(), stored, reinterpret_cast<uint8_t*>(stored + kPasswordSaltSize)))
      return false;
  } while (EmptyPassword(stored));  // all zero means "no password"
  std::memcpy(field, stored, kPasswordStoredSize);
  return true;
}

bool CheckUserPassword(const char field[kUserPasswordSize], const char* clear) {
  return PasswordOpens(field, CText(clear ? clear : "", kUserPasswordSize - 1));
}

void SetLoginClock(LoginClock clock) { g_loginClock = clock ? clock : MonotonicMs; }

// ---- Files ------------------------------------------------------------------------------------

int LoadUserTypes(const char* path) {
  FreeGroups();
  std::FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  int count = 0;
  UserGroupDef** tail = &g_groups;
  char line[254];
  while (std::fgets(line, sizeof line, f)) {
    size_t len = std::strlen(line);
    bool whole = len > 0 && line[len - 1] == '\n';
    if (!whole && !std::feof(f)) {
      // The rest of an over-long line is not a line of its own.
      int c;
      while ((c = std::fgetc(f)) != EOF && c != '\n') {}
    }
    if (line[0] == ' ' || line[0] == '#' || len < 4) continue;
    char* c1 = std::strchr(line, ',');
    char* c2 = c1 ? std::strchr(c1 + 1, ',') : nullptr;
    char* c3 = c2 ? std::strchr(c2 + 1, ',') : nullptr;
    if (!c3) continue;
    *c1 = *c2 = *c3 = 0;
    char* desc = c3 + 1;
    if (char* c4 = std::strchr(desc, ',')) *c4 = 0;
    UserGroupDef* g = new (std::nothrow) UserGroupDef{};
    if (!g) {
      std::fclose(f);
      ZarnFaultLog(28009);
      std::exit(-1);
    }
    std::snprintf(g->name, sizeof g->name, "%.40s", line);
    g->code = uint8_t(std::strtoul(c1 + 1, nullptr, 16));
    g->mask = int32_t(std::strtoul(c2 + 1, nullptr, 16));
    std::snprintf(g->description, sizeof g->description, "%.30s", desc);
    *tail = g;
    tail = &g->next;
    ++count;
  }
  std::fclose(f);
  if (GstDatabase) GstDatabase->userGroups = g_groups;
  return count;
}

const char* GetUserGroup(int code) {
  for (UserGroupDef* g = g_groups; g; g = g->next)
    if (g->code == code) return g->name;
  return nullptr;
}

const UserGroupDef* UserGroups() { return g_groups; }

void LoadUserData() {
  LoadUserTypes(DirFile(DefaultPath(), kUserTypesFile).c_str());
  const char* dir = DatabasePath();
  if (::access(dir, R_OK) != 0 && ::mkdir(dir, 0777) != 0) ZarnFaultLog(28014, {dir});
  FreeUsers();
  GbSpecialUser = -1;
  std::string path = DirFile(dir, kAccessFile);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (errno == ENOENT) {
      GeAccessFileState = AccessFileState::kMissing;
    } else {
      GeAccessFileState = AccessFileState::kUnusable;
      Log(path + " cannot be read (" + std::strerror(errno) +
          "): no users; only the server's own node may log in");
    }
    return;
  }
  char magic[sizeof kAccessMagic];
  if (std::fread(magic, 1, sizeof magic, f) != sizeof magic ||
      std::memcmp(magic, kAccessMagic, sizeof magic) != 0) {
    std::fclose(f);
    GeAccessFileState = AccessFileState::kUnusable;
    Log(path + " has no valid magic: no users; only the server's own node may log in");
    return;
  }
  uint8_t image[kUserRecordSize];
  while (std::fread(image, 1, sizeof image, f) == sizeof image) {
    ScrambleUserRecord(image);
    UserNode* u = new (std::nothrow) UserNode{};
    if (!u) {
      std::fclose(f);
      ZarnFaultLog(28009);
      std::exit(-1);
    }
    DecodeUserRecord(image, u->record);
    u->record.name[kUserNameSize - 1] = 0;
    u->record.title[kUserTitleSize - 1] = 0;
    u->record.loggedIn = 0;
    u->next = GstAccessList;
    GstAccessList = u;
    ++GnAccessCount;
  }
  std::fclose(f);
  GeAccessFileState = AccessFileState::kLoaded;
}

int SaveUserData() {
  const char* dir = DatabasePath();
  if (::access(dir, W_OK) != 0) {
    ZarnFaultLog(28014, {dir});
    return 0;
  }
  std::string path = DirFile(dir, kAccessFile);
  std::string temp = path + ".new";
  // The file holds password hashes: readable by the server's user only.
  AtomicFile file(path.c_str(), 0600, temp.c_str());
  if (!file.IsOpen()) {
    ZarnFaultLog(28031, {path});
    return 0;
  }
  bool ok = file.Write(kAccessMagic, sizeof kAccessMagic) == 0;
  for (UserNode* u = GstAccessList; ok && u; u = u->next) {
    uint8_t image[kUserRecordSize];
    EncodeUserRecord(u->record, image);
    ScrambleUserRecord(image);
    ok = file.Write(image, sizeof image) == 0;
  }
  if (!ok || file.Commit() != 0) {
    ZarnFaultLog(28029, {path});
    return 0;
  }
  GeAccessFileState = AccessFileState::kLoaded;
  return 1;
}

void ResetAccess() {
  FreeUsers();
  FreeGroups();
  g_nodeFailures.clear();
  g_nameFailures.clear();
  GbSpecialUser = -1;
  GeAccessFileState = AccessFileState::kMissing;
}

// ---- Requests ---------------------------------------------------------------------------------

int AccessRequesterNode(const _msg_info& info) {
  if (info.nd != ND_LOCAL_NODE) return int(info.nd);
  int own = getnid();
  if (own < 1) return -1;
  // Relays of other nodes' requests: the network daemon (and its per-connection processes)
  // and the standby messenger. Their header's node stands.
  if ((GuMessengerPid > 0 && info.pid == GuMessengerPid) ||
      (GnNetDaemonPid > 0 && info.pid == GnNetDaemonPid))
    return -1;
  // Asked of the sender alone: every access request passes here, a flood of them too.
  if (proc_runs(info.pid, "Zarnd") || proc_runs(info.pid, "Twinlink")) return -1;
  return own;
}

// 102/103: a change the file does not take is refused and undone, so that what clients are
// told, the list in memory and what the next start loads stay the same.
static void ChangeUsers(uint8_t* msg, int code) {
  // Everything a user node holds, the order of its last login too: it says who is in force.
  std::vector<UserNode> before;
  for (UserNode* u = GstAccessList; u; u = u->next) before.push_back(*u);
  if (code == REQ_AM_ADD_USER)
    AddUser(msg);
  else
    DelUser(msg);
  if (DbGetU8(msg, DBMSG_OFF_TYPE) != kAccessOk || SaveUserData()) return;
  FreeUsers();
  for (auto r = before.rbegin(); r != before.rend(); ++r) {  // the list is newest first
    UserNode* u = new (std::nothrow) UserNode{};
    if (!u) {
      ZarnFaultLog(28009);
      std::exit(-1);
    }
    *u = *r;
    u->next = GstAccessList;
    GstAccessList = u;
    ++GnAccessCount;
  }
  DbMsgSetStatus(msg, 0);
  Fail(msg);
}

bool AccessRelayedByPartner(const _msg_info& info) {
  return info.nd == ND_LOCAL_NODE && GuMessengerPid > 0 && info.pid == GuMessengerPid;
}

size_t AccessRequest(uint8_t* msg, int requester, bool relayed) {
  int code = DbMsgCode(msg);
  int n = DbMsgNode(msg);
  // A short request: what it did not send is zero, not what the buffer held before.
  size_t sent = DbMsgLength(msg);
  if (sent < kAccessHeaderSize) std::memset(msg + sent, 0, kAccessHeaderSize - sent);
  DbMsgSetStatus(msg, 0);
  DbMsgSetHeaderSize(msg, kAccessHeaderSize);
  DbMsgSetDataLength(msg, 0);
  size_t length = kAccessHeaderSize;

  if (requester > 0 && n != requester) {
    Fail(msg);  // a node the request did not come from
  } else {
    switch (code) {
      case REQ_AM_LOGIN: Login(msg, n); break;
      case REQ_AM_LOGOUT: Logout(msg, n); break;
      case REQ_AM_ADD_USER:
      case REQ_AM_DELETE_USER:
        // The administrator is checked where he acts, on the active server, which passes on
        // only what it took. A standby knows the logins only from what was passed on since it
        // started: checked again there, a change the active server keeps could be refused and
        // the pair's lists would differ after a take-over. So what its own messenger hands over
        // is taken unchecked. Over TCP the active server's copy comes through the network
        // daemon like any client's request; it is told apart by its flag bit 0, cleared as in
        // a mirrored write, which any client can clear too: it is checked here as before. A
        // client's change (the bit set) goes to the active server alone: made on a standby, it
        // would never reach the active one.
        if (!relayed && (DbMsgFlags(msg) & DBMSG_FLAG_CLIENT) && GbStatus != 1) {
          Fail(msg);
          DbMsgSetStatus(msg, DB_STATUS_NOT_ACTIVE);
          break;
        }
        if (!relayed && !IsAdministrator(n)) {
          Fail(msg);
          break;
        }
        ChangeUsers(msg, code);
        break;
      case REQ_AM_LIST_USERS: length = UserMenu(msg, n); break;
      case REQ_AM_CURRENT_USER: CurrentLevel(msg, n); break;
      case REQ_AM_USER_DATA: UserData(msg); break;
      default: break;  // 107-111: status 0, byte 0 as sent
    }
  }
  // Clear passwords never go back.
  std::memset(msg + kAccessRecordOffset + kPasswordOff, 0, kUserPasswordSize);
  return length;
}

int Access(int rcvid, int requester, bool relayed) {
  uint8_t* msg = GcpReceiveBuf;
  int code = DbMsgCode(msg);
  int n = DbMsgNode(msg);
  bool refused = requester > 0 && n != requester;
  // The standby follows the active server's users and logins. A login refused unchecked
  // changes nothing: a flood of them stays here rather than filling the standby's queue.
  if (code == REQ_AM_LOGIN && GstAccessList) {
    std::string name =
        RequestName(reinterpret_cast<const char*>(msg + kAccessRecordOffset + kNameOff));
    if (!name.empty() && LoginPaused(name, n, g_loginClock(), false)) refused = true;
  }
  // What the partner passed on came from there: it does not go back.
  bool mirror = !refused && !relayed && GbStatus == 1 && code != REQ_AM_LIST_USERS &&
                code != REQ_AM_USER_DATA;
  // A change of the users goes to the standby once it stands here: one this server refuses or
  // cannot save (and undoes) must not stay in force on the standby.
  bool change = code == REQ_AM_ADD_USER || code == REQ_AM_DELETE_USER;
  std::vector<uint8_t> request;
  if (mirror && change) {
    request.assign(msg, msg + std::min(ReceivedLength(), GnReceiveBufSize));
    // The standby tells a new user without a password from an edit that keeps the password of
    // a user it may have missed only by this mark.
    uint8_t flags = DbMsgFlags(request.data()) & ~DBMSG_FLAG_NEW_USER;
    if (code == REQ_AM_ADD_USER && request.size() >= kAccessHeaderSize &&
        !FindUser(RequestName(reinterpret_cast<const char*>(msg + kAccessRecordOffset + kNameOff))))
      flags |= DBMSG_FLAG_NEW_USER;
    DbPutU8(request.data(), DBMSG_OFF_FLAGS, flags);
  }
  else if (mirror)
    SendAccessToStandby();
  size_t length = AccessRequest(msg, requester, relayed);
  if (!request.empty() && DbGetU8(msg, DBMSG_OFF_TYPE) == kAccessOk)
    SendAccessToStandby(request.data(), request.size());
  ReplyBuffer(rcvid, length);
  return DbMsgStatus(msg);
}

void AccessChangeNotTaken(const uint8_t* change, size_t length, int result) {
  uint8_t request[kAccessHeaderSize] = {};  // what a short change did not carry reads as zero
  std::memcpy(request, change, std::min(length, sizeof request));
  int code = DbMsgCode(request);
  if (code != REQ_AM_ADD_USER && code != REQ_AM_DELETE_USER) return;
  std::string name =
      Printable(RequestName(reinterpret_cast<const char*>(request + kAccessRecordOffset)));
  ZarnFaultLog(code == REQ_AM_ADD_USER ? 28036 : 28038,
               {name, std::to_string(DbMsgNode(request))},
               result ? " (" + std::to_string(result) + ")" : std::string());
}

void GenerateLogEvent(const char* userName, int login, int node) {
  AlarmEventRecord ev{};
  ev.kind = AlarmKind::LoginEvent;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  ev.timeStamp = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
  ev.level = 1;
  int attribute = 0;
  const char* action = OGetMsg(login ? 28032 : 28033, &attribute);
  ev.colour = attribute ? uint32_t(attribute) : 0xFFFFFFu;
  std::snprintf(ev.body.login.action, sizeof ev.body.login.action, "%s",
                action && *action ? action : (login ? "Login" : "Logout"));
  const char* title = OGetMsg(28034, nullptr);
  std::snprintf(ev.body.login.title, sizeof ev.body.login.title, "%s",
                title && *title ? title : "User Log:");
  std::snprintf(ev.body.login.user, sizeof ev.body.login.user, "%s", userName ? userName : "");
  const char* nodeText = OGetMsg(28045, nullptr);
  char text[64];
  if (nodeText && *nodeText)
    std::snprintf(text, sizeof text, "%.12s%d", nodeText, node);
  else
    std::snprintf(text, sizeof text, "Node=%d", node);
  std::memcpy(ev.body.login.node, text, strnlen(text, sizeof ev.body.login.node - 1));
  PutInList(ev);
}
