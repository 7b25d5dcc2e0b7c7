// Access-manager client: log users in and out, ask the level of the user logged in at this
// node, and add, change, delete and list users (requests 100-106). Keeps the process-wide
// access level GuAccessLevel that the menu requests send to the server.
//
// Every access request has header size 192: the 16-byte header and a 176-byte UserRecord at
// 16, no data part (104 answers with data). The server puts its result into byte 0 of the
// reply (110 success, 111 failure, 108 logged in at another node, that node in bytes 8-11);
// the client reads the status (1 success), the returned record and the level byte at 66.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---- The user record: 176 bytes, little-endian, packed; the same in requests 100-106 and in
// the server's file.

constexpr std::size_t kUserRecordSize = 176;
constexpr std::size_t kUserNameSize = 25;      // at most 24 characters
constexpr std::size_t kUserPasswordSize = 25;  // at most 24 characters; empty = none
constexpr std::size_t kUserTitleSize = 35;
constexpr std::size_t kUserNodeBitsSize = 32;  // bit n-1 allows a login from node n (1..256)
constexpr std::uint8_t kSuperUserLevel = 240;

#pragma pack(push, 1)
struct UserRecord {
  char name[kUserNameSize];
  char password[kUserPasswordSize];  // clear text in requests 100, 102, 103; blank in replies
  std::uint8_t level;                // the user group's code
  std::uint8_t unused51;
  std::int32_t lastLogin;            // seconds since 1970
  std::int32_t node;                 // node logged in at, 0 after a logout
  std::int32_t loginCount;
  std::int32_t loggedIn;             // 1 yes, 0 no
  std::int32_t logEvents;            // non-zero: logins and logouts become events
  std::uint8_t nodeBits[kUserNodeBitsSize];
  std::uint32_t functions;           // restriction bits, tested by the programs (kUserBar*)
  std::uint8_t spare[33];            // kept as written
  char title[kUserTitleSize];
};
#pragma pack(pop)
static_assert(sizeof(UserRecord) == kUserRecordSize);
static_assert(offsetof(UserRecord, password) == 25);
static_assert(offsetof(UserRecord, level) == 50);
static_assert(offsetof(UserRecord, lastLogin) == 52);
static_assert(offsetof(UserRecord, node) == 56);
static_assert(offsetof(UserRecord, loginCount) == 60);
static_assert(offsetof(UserRecord, loggedIn) == 64);
static_assert(offsetof(UserRecord, logEvents) == 68);
static_assert(offsetof(UserRecord, nodeBits) == 72);
static_assert(offsetof(UserRecord, functions) == 104);
static_assert(offsetof(UserRecord, spare) == 108);
static_assert(offsetof(UserRecord, title) == 141);

// Function restriction bits of UserRecord::functions.
constexpr std::uint32_t kUserBarControls = 0x1;
constexpr std::uint32_t kUserBarAlarmDisable = 0x2;
constexpr std::uint32_t kUserBarAlarmAck = 0x4;
constexpr std::uint32_t kUserBarControlInhibit = 0x80;
constexpr std::uint32_t kUserBarOverwrite = 0x100;
constexpr std::uint32_t kUserBarManualEntry = 0x200;
constexpr std::uint32_t kUserBarRecipeLoad = 0x400;
constexpr std::uint32_t kUserBarTrends = 0x2000;
constexpr std::uint32_t kUserBarTrendBuilder = 0x4000;
constexpr std::uint32_t kUserBarPointMenu = 0x8000;
constexpr std::uint32_t kUserBarUserApp4 = 0x80000000u;

// Places in an access request.
constexpr std::size_t kAccessRecordOffset = 16;
constexpr std::size_t kAccessLevelOffset = kAccessRecordOffset + offsetof(UserRecord, level);  // 66
constexpr std::size_t kAccessHeaderSize = kAccessRecordOffset + kUserRecordSize;              // 192

// Results in byte 0 of an access reply.
constexpr std::uint8_t kAccessOk = 110;
constexpr std::uint8_t kAccessFailed = 111;
constexpr std::uint8_t kAccessElsewhere = 108;  // logged in at another node (header bytes 8-11)
// The password was right but the user may not log in from the requesting node.
constexpr std::uint8_t kAccessNodeRefused = 109;

// The record as bytes and back (the one encoder of the layout).
void EncodeUserRecord(const UserRecord& record, std::uint8_t out[kUserRecordSize]);
void DecodeUserRecord(const std::uint8_t in[kUserRecordSize], UserRecord& out);

// ---- Client functions --------------------------------------------------------------------
// server NULL: the default server. Records returned by the server are also copied into the
// process's record buffer (_GstDbRec).

// Access level of the current user, 0-255 (240 super-user); 0 until a request sets it.
extern int GuAccessLevel;
// Name of the user logged in at this node, as the last request 105 (CurrentAccessLevelAM,
// CurrentAccessDataAM) gave it; empty while nobody is logged in.
extern char GszUserName[kUserNameSize];

// Common sender of requests 100-103 and 106 with the caller's record (102: the level byte
// := *level, 0 without level). Status 1: the returned record into the record buffer, *level
// from its level byte, and for a login (100) GuAccessLevel too; returns 1. Any failure: *level
// := 0 (and GuAccessLevel := 0 for a login); returns 0.
int AccessAM(const UserRecord* record, int type, int* level, const char* server);
// Request 100: logs user in at this node; 1 and *level, else 0 (GuAccessLevel 0).
int LoginAM(const char* user, const char* password, int ignored, int* level, const char* server);
// The server's result (byte 0: kAccessOk, kAccessFailed, kAccessElsewhere, kAccessNodeRefused)
// of the last request 100-106 answered; 0 when none was.
int LastAccessResultAM();
// Request 102: adds or replaces a user with that level. An empty password keeps the stored one.
int AddUserAM(const UserRecord* record, int level, const char* server);
// Request 103: deletes a user (the server takes it from an administrator's node only).
int DelUserAM(const char* user, const char* password, const char* server);
// Request 106: 1 when the server knows the user (its record, password blank, is then in the
// record buffer), else 0.
int UserDataAM(const char* user, const char* server);
// How the user's record was had for the disable bits.
enum class DisableBitsRead {
  Read,      // the server holds the record: the bits are its functions word
  NotHeld,   // the server holds no such user (or no user was named)
  NoAnswer,  // the server was not reached, or did not answer the request (busy, refused)
};
// The bits that stand for a user whose record cannot be had: every function barred.
constexpr std::uint32_t kDisableBitsUnread = 0xFFFFFFFFu;
// The user's disable bits on server (the functions word of the stored record, through request
// 106). Rights fail closed: a record that cannot be had gives kDisableBitsUnread, so that no
// function a bit guards goes through for a user nobody could check; *how (may be null) tells
// why, for a refusal in words.
std::uint32_t UserDisableBitsAM(const char* user, const char* server,
                                DisableBitsRead* how = nullptr);
// The user's disable bits in force for an action on a point of server (null or empty: the
// default server). The point's server judges a user it holds; one it does not hold is judged by
// his own server (the default one, where he logged in and got his level), so that an operator
// need not be defined on every server of the plant, and no user passes unchecked. Rights fail
// closed as UserDisableBitsAM's: how tells why they could not be had, from the server last asked
// (asked); notHeld names the point's server when it held no such user and his own was asked then.
struct UserDisableBitsHeld {
  std::uint32_t bits = kDisableBitsUnread;
  DisableBitsRead how = DisableBitsRead::NotHeld;
  std::string asked;
  std::string notHeld;
};
UserDisableBitsHeld UserDisableBitsWhereHeldAM(const char* user, const char* server);
// The words (CP866) that refuse an action because the user's rights could not be read from
// server (null or empty: the default one), for the reason how; alsoNotHeld names a second
// server that holds no such user either.
std::string RightsUnreadText(const char* user, const char* server, DisableBitsRead how,
                             const char* alsoNotHeld = nullptr);
// Request 101 for node (own node when 0); *level and GuAccessLevel := 0 first. 1 when the
// status is 1.
int LogoutAM(int* level, int node, const char* server);
// Request 104 (selector non-zero: every user; 0: those who may log in here and are not logged
// in): the names sorted, each followed by ";", in a new string the caller frees (free); ""
// for no user; NULL on failure.
char* UserListAM(int selector, const char* server);
// Request 105 to the default server: the level of the user logged in at this node (also into
// GuAccessLevel, the record into the record buffer); another status: GuAccessLevel := 0 and 0;
// a failed send or no server: 0 with GuAccessLevel unchanged.
int CurrentAccessLevelAM();
// Request 105 to a server: the caller's record gets the returned one and the level is
// returned (also into GuAccessLevel); otherwise the record is zero but for the title "Viewer"
// and 0 is returned (another status also sets GuAccessLevel to 0).
int CurrentAccessDataAM(UserRecord* record, const char* server);
// GuAccessLevel := 240 for programs that run without a user; returns 240.
int SetAppToSuper();
// Bit node-1 of a bit set of 32-bit little-endian words (such as UserRecord::nodeBits); 0 for
// node 0 and nodes above 256.
int CheckNodeBits(const void* bits, int node);
// "//<node><path>" with the node of the server's active slot when that file exists there, else
// with the standby slot's node, else NULL (also for a NULL server). Static buffer.
const char* AccessPath(const char* server, const char* path);
