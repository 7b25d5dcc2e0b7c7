// The server's access manager: users with their passwords, levels and permitted nodes, who is
// logged in at which node, the user groups of UserTypes.dat, the file access.data, and the
// handlers of requests 100-106. Runs in the server's single receive loop; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/access.h"

struct _msg_info;

// The user record and the request layout are the client library's (client/access.h).

// The password field as stored: 8 salt bytes and the first 16 bytes of Argon2id(password,
// salt) in bytes 0-23; all zero = no password. Requests 100 and 102 carry the clear password.
constexpr size_t kPasswordSaltSize = 8;
constexpr size_t kPasswordHashSize = 16;
constexpr size_t kPasswordStoredSize = kPasswordSaltSize + kPasswordHashSize;  // 24

constexpr char kAccessMagic[8] = {'A', 'C', 'C', 'E', 'S', '2', '.', '1'};
constexpr const char* kAccessFile = "access.data";
constexpr const char* kUserTypesFile = "UserTypes.dat";

// The file's name and password scramble (swap the bytes of each pair, exclusive or with a
// constant); applying it twice gives the plain bytes back.
void ScrambleUserRecord(uint8_t record[kUserRecordSize]);

// Title of a level's group (level & 0xF0): "Viewer", "SecondOp", "FirstOp", "Manager",
// "Engineer", "SuperUser"; none for other groups.
const char* GroupTitle(uint8_t level);

// ---- State ----------------------------------------------------------------------------------

struct UserNode {
  UserRecord record;
  UserNode* next;
  // Order of this user's last login among all logins since the server started (in memory
  // only): of several users logged in at one node, the one logged in last is in force there.
  uint64_t loginOrder = 0;
};

// One user group of UserTypes.dat.
struct UserGroupDef {
  char name[41];
  uint8_t code;
  int32_t mask;
  char description[31];
  UserGroupDef* next;
};

extern UserNode* GstAccessList;  // newest first; names are unique
extern int GnAccessCount;
// Node of a login made while no users were defined; -1 none.
extern int GbSpecialUser;

// What was found of access.data at the last load.
enum class AccessFileState { kMissing, kLoaded, kUnusable };
extern AccessFileState GeAccessFileState;

// ---- Files ----------------------------------------------------------------------------------

// Loads UserTypes.dat (default directory) and access.data (database directory). Every user
// starts logged out. A file that exists but cannot be read or has a bad magic loads no user,
// and then only the server's own node may log in; a line in the system error log says so.
void LoadUserData();
// Reads the user groups of a UserTypes.dat file (replacing the list); how many.
int LoadUserTypes(const char* path);
// Writes access.data through a temporary file renamed over it. 1 written, 0 not (logged).
int SaveUserData();
// Forgets users, groups and the bootstrap mark (tests, and the end).
void ResetAccess();

// The name of the first user group with that code; none when unknown.
const char* GetUserGroup(int code);
// The user groups in file order.
const UserGroupDef* UserGroups();

// ---- Requests -------------------------------------------------------------------------------

// The node a request really came from: the sender's node for another node's connection, the
// own node for a local one; -1 when the transport cannot tell (the network daemon and the
// standby messenger relay requests of other nodes, and a server without a node number).
int AccessRequesterNode(const _msg_info& info);

// Whether the request comes from the own standby messenger, which hands this server what the
// active partner took: told by the sender's process, which no client can take the place of.
bool AccessRelayedByPartner(const _msg_info& info);

// Requests 100-111 in the receive buffer, after the loop's node check. requester is
// AccessRequesterNode's answer: a header node that contradicts it is refused (111). relayed is
// AccessRelayedByPartner's answer: a user change the active partner took and passed on is
// applied without the administrator check, which was made there; a client's user change (flag
// bit 0 set) is taken only by an active server; any other one (the active partner's copy over
// TCP, without the bit) is checked here. Writes the reply over the request and replies to rcvid.
// Returns the status sent.
int Access(int rcvid, int requester, bool relayed = false);
// The same without a reply (for the loop's tests and the standby): works on msg (at least
// ZARN_MAX_MESSAGE bytes) and returns the reply's length.
size_t AccessRequest(uint8_t* msg, int requester, bool relayed = false);
// A user change (102, 103; length bytes of it) that this active server took and passed on,
// and that the standby refused (result, byte 0 of its answer) or never answered (result 0):
// logged, since the pair's user lists now differ.
void AccessChangeNotTaken(const uint8_t* change, size_t length, int result);

// The user in force at a node: of the users logged in there, the one who logged in last;
// null when nobody is logged in there.
UserNode* UserInForceAt(int node);
// Its name, for the alarm events of the node's writes; null when nobody is logged in there.
const char* UserOfNode(int node);

// A kind 2 event into the alarm list: login when login is non-zero, else logout.
void GenerateLogEvent(const char* userName, int login, int node);

// ---- Password hashing (seams for tests) -----------------------------------------------------

// Stores the hash of a clear password (at most 24 characters) with a fresh salt into
// field[0..23]; an empty password clears the field. false when no randomness can be had.
bool SetUserPassword(char field[kUserPasswordSize], const char* clear);
// Whether a clear password matches the stored field (an empty field matches anything).
bool CheckUserPassword(const char field[kUserPasswordSize], const char* clear);

// ---- Failed logins --------------------------------------------------------------------------

// Failed logins are counted per requesting node and per user name (names that are no user's
// too). After kLoginFreeFailures failures of a node or a name, its logins are refused at once,
// without checking the password, for a pause of kLoginFirstPauseMs that doubles with every
// further failure, up to kLoginLongestPauseMs. A success clears the counts of its node and
// name; a count with no failure for kLoginQuietMs is forgotten.
constexpr int kLoginFreeFailures = 5;
constexpr int64_t kLoginFirstPauseMs = 1000;
constexpr int64_t kLoginLongestPauseMs = 60000;
constexpr int64_t kLoginQuietMs = 10 * 60 * 1000;

// The clock of the pauses, in milliseconds (monotonic); tests put one of their own.
using LoginClock = int64_t (*)();
void SetLoginClock(LoginClock clock);  // null: the real clock

