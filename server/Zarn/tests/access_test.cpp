// The access manager: logins, levels, administrators' changes, access.data and the user groups,
// first through the request handler in this process, then end to end through the real server
// and the client library.
#include "server/Zarn/access.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <string>

#include "client/RequestType.h"
#include "client/access.h"
#include "server/Zarn/alarms.h"
#include "server/Zarn/tests/am_fixture.h"
#include "server/Zarn/tests/forked.h"

namespace am_test {
namespace {

// One node bit set.
void Allow(UserRecord& r, int node) { r.nodeBits[(node - 1) / 8] |= uint8_t(1u << ((node - 1) % 8)); }

UserRecord User(const char* name, const char* password, uint8_t level,
                std::initializer_list<int> nodes = {}) {
  UserRecord r{};
  std::strncpy(r.name, name, sizeof r.name - 1);
  std::strncpy(r.password, password, sizeof r.password - 1);
  r.level = level;
  for (int n : nodes) Allow(r, n);
  return r;
}

struct Reply {
  int result;   // byte 0
  int status;
  int level;    // byte 66
  int node;     // header bytes 8-11
  UserRecord record;
  std::string data;
};

// Requests handled in this process, as the loop hands them over.
class AccessHere : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAccess();
    ResetAlarmList();
  }
  void TearDown() override {
    ResetAccess();
    SetLoginClock(nullptr);
  }

  Reply Ask(int code, int node, const UserRecord& r = UserRecord{}, int requester = -1) {
    std::vector<uint8_t> buf(ZARN_MAX_MESSAGE, 0xEE);  // stale bytes of an earlier request
    DbPutU16(buf.data(), DBMSG_OFF_TYPE, uint16_t(code));
    DbPutU16(buf.data(), DBMSG_OFF_HEADER_SIZE, uint16_t(kAccessHeaderSize));
    DbPutU16(buf.data(), DBMSG_OFF_DATA_LENGTH, 0);
    DbPutI16(buf.data(), DBMSG_OFF_STATUS, 0);
    DbPutI32(buf.data(), DBMSG_OFF_NODE, node);
    EncodeUserRecord(r, buf.data() + kAccessRecordOffset);
    size_t len = AccessRequest(buf.data(), requester);
    Reply out{DbGetU8(buf.data(), 0), DbMsgStatus(buf.data()), DbGetU8(buf.data(), 66),
              DbMsgNode(buf.data()), {}, {}};
    DecodeUserRecord(buf.data() + kAccessRecordOffset, out.record);
    EXPECT_EQ(DbMsgHeaderSize(buf.data()), int(kAccessHeaderSize));
    EXPECT_EQ(len, kAccessHeaderSize + size_t(DbMsgDataLength(buf.data())));
    if (DbMsgDataLength(buf.data()) > 0)
      out.data.assign(reinterpret_cast<char*>(buf.data() + kAccessHeaderSize));
    // No reply carries password bytes.
    for (char c : out.record.password) EXPECT_EQ(c, 0) << code;
    return out;
  }
  Reply Login(const char* name, const char* password, int node) {
    return Ask(REQ_AM_LOGIN, node, User(name, password, 0));
  }
  // The bootstrap super-user at node 1 adds the users.
  void AddAsBootstrap(std::initializer_list<UserRecord> users) {
    ASSERT_EQ(Login("admin", "", 1).result, kAccessOk);
    for (const UserRecord& u : users) ASSERT_EQ(Ask(REQ_AM_ADD_USER, 1, u).result, kAccessOk);
    ASSERT_EQ(Ask(REQ_AM_LOGOUT, 1).result, kAccessOk);
  }

  Tree tree_;
};

TEST_F(AccessHere, BootstrapSuperUserOnlyWhileNoFileExists) {
  LoadUserData();
  EXPECT_EQ(GeAccessFileState, AccessFileState::kMissing);
  Reply r = Login("anyone", "x", 3);
  EXPECT_EQ(r.result, kAccessOk);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.level, 240);
  EXPECT_EQ(GbSpecialUser, 3);
  EXPECT_NE(tree_.FaultLogText().find("node 3"), std::string::npos) << tree_.FaultLogText();
  // Every node asking gets the super-user while there are no users and no file.
  Reply cur = Ask(REQ_AM_CURRENT_USER, 5);
  EXPECT_EQ(cur.level, 240);
  EXPECT_STREQ(cur.record.title, "SuperUser");
  EXPECT_EQ(Ask(REQ_AM_LOGOUT, 3).result, kAccessOk);
  EXPECT_EQ(GbSpecialUser, -1);
  EXPECT_EQ(Ask(REQ_AM_CURRENT_USER, 3).level, 240);

  // With a file (here one without users) there is no bootstrap.
  ASSERT_EQ(SaveUserData(), 1);
  LoadUserData();
  EXPECT_EQ(GeAccessFileState, AccessFileState::kLoaded);
  EXPECT_EQ(Login("anyone", "", 3).result, kAccessFailed);
  Reply viewer = Ask(REQ_AM_CURRENT_USER, 3);
  EXPECT_EQ(viewer.result, kAccessFailed);
  EXPECT_EQ(viewer.level, 0);
  EXPECT_STREQ(viewer.record.title, "Viewer");
}

TEST_F(AccessHere, UnusableFileLetsOnlyTheOwnNodeIn) {
  for (const std::string& content : {std::string("BADMAGIC") + std::string(176, 'x'), std::string("ACC")}) {
    ASSERT_TRUE(ts::WriteFile(tree_.db("access.data"), content));
    LoadUserData();
    EXPECT_EQ(GeAccessFileState, AccessFileState::kUnusable);
    EXPECT_EQ(GnAccessCount, 0);
    EXPECT_EQ(Login("x", "", 2).result, kAccessFailed);
    EXPECT_EQ(Ask(REQ_AM_CURRENT_USER, 2).level, 0);
    Reply own = Login("x", "", 1);  // this process is node 1, as the server would be
    EXPECT_EQ(own.result, kAccessOk);
    EXPECT_EQ(own.level, 240);
    EXPECT_EQ(Ask(REQ_AM_LOGOUT, 1).result, kAccessOk);
  }
  std::string log = tree_.FaultLogText();
  EXPECT_NE(log.find("magic"), std::string::npos) << log;
  EXPECT_NE(log.find("Login refused at node 2"), std::string::npos) << log;
}

TEST_F(AccessHere, LoginRules) {
  LoadUserData();
  UserRecord op = User("op", "secret", 0x10, {1, 2});
  UserRecord open = User("open", "", 0x10, {2});
  UserRecord boss = User("boss", "topsecret", 240);
  AddAsBootstrap({op, open, boss});

  EXPECT_EQ(Login("op", "wrong", 2).result, kAccessFailed);
  EXPECT_EQ(Login("op", "", 2).result, kAccessFailed);
  // Node 3 not permitted: after the right password the answer says so (a wrong one does not).
  Reply refused = Login("op", "secret", 3);
  EXPECT_EQ(refused.result, kAccessNodeRefused);
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(refused.level, 0);
  EXPECT_EQ(Login("op", "wrong", 3).result, kAccessFailed);
  Reply in = Login("op", "secret", 2);
  EXPECT_EQ(in.result, kAccessOk);
  EXPECT_EQ(in.status, 1);
  EXPECT_EQ(in.level, 0x10);
  EXPECT_EQ(in.record.node, 2);
  EXPECT_EQ(in.record.loginCount, 1);
  EXPECT_STREQ(in.record.title, "SecondOp");
  // The same user from another node: 108 and the node it is logged in at.
  Reply elsewhere = Login("op", "secret", 1);
  EXPECT_EQ(elsewhere.result, kAccessElsewhere);
  EXPECT_EQ(elsewhere.node, 2);
  EXPECT_EQ(elsewhere.level, 0);
  // A user without a password comes in with any; the super-user from any node.
  EXPECT_EQ(Login("open", "whatever", 2).result, kAccessOk);
  EXPECT_EQ(Login("boss", "topsecret", 256).level, 240);
  // Who is logged in at node 2: the first such user of the list.
  Reply who = Login("", "", 2);
  EXPECT_EQ(who.result, kAccessOk);
  EXPECT_EQ(std::string(who.record.name).empty(), false);

  Reply cur = Ask(REQ_AM_CURRENT_USER, 2);
  EXPECT_EQ(cur.result, kAccessOk);
  EXPECT_EQ(cur.level, 0x10);
  EXPECT_EQ(Ask(REQ_AM_LOGOUT, 2).result, kAccessOk);
  EXPECT_EQ(Ask(REQ_AM_LOGOUT, 2).result, kAccessOk);  // the second user at node 2
  EXPECT_EQ(Ask(REQ_AM_LOGOUT, 2).result, kAccessFailed);
  EXPECT_EQ(Ask(REQ_AM_CURRENT_USER, 2).level, 0);
}

TEST_F(AccessHere, TheLastLoginAtANodeRules) {
  LoadUserData();
  AddAsBootstrap({User("ivanov", "i1", 0x10, {2}), User("admin", "a1", 240),
                  User("petrov", "p1", 0x20, {2})});
  auto Current = [&](int node) { return std::string(Ask(REQ_AM_CURRENT_USER, node).record.name); };
  ASSERT_EQ(Login("ivanov", "i1", 2).result, kAccessOk);
  EXPECT_EQ(Current(2), "ivanov");
  EXPECT_STREQ(UserOfNode(2), "ivanov");
  // A second login at the node takes over: level, name and the writes' user follow it,
  // whatever the order of the list.
  for (const char* name : {"admin", "petrov"}) {
    ASSERT_EQ(Login(name, name[0] == 'a' ? "a1" : "p1", 2).result, kAccessOk) << name;
    EXPECT_EQ(Current(2), name);
    EXPECT_STREQ(UserOfNode(2), name);
    EXPECT_STREQ(Login("", "", 2).record.name, name);
  }
  EXPECT_EQ(Ask(REQ_AM_CURRENT_USER, 2).level, 0x20);
  // Logging in again as a user still logged in here makes it the one in force again.
  Reply again = Login("ivanov", "i1", 2);
  EXPECT_EQ(again.result, kAccessOk);
  EXPECT_EQ(again.record.loginCount, 2);
  EXPECT_EQ(Current(2), "ivanov");
  EXPECT_EQ(Ask(REQ_AM_CURRENT_USER, 2).level, 0x10);
  // Only an administrator in force may change users.
  EXPECT_EQ(Ask(REQ_AM_DELETE_USER, 2, User("petrov", "", 0)).result, kAccessFailed);
  // A logout ends the user in force; the one logged in before it is in force again.
  ASSERT_EQ(Ask(REQ_AM_LOGOUT, 2).result, kAccessOk);
  EXPECT_EQ(Current(2), "petrov");
  EXPECT_EQ(UserOfNode(3), nullptr);
}

int64_t g_now = 0;
int64_t TestClock() { return g_now; }

TEST_F(AccessHere, FailedLoginsPauseTheirNameAndNode) {
  LoadUserData();
  AddAsBootstrap({User("op", "secret", 0x10, {1, 2, 3}), User("ann", "pw", 0x10, {2, 3, 4})});
  SetLoginClock(TestClock);
  g_now = 5000000;

  // A few wrong passwords for one name, from two nodes, are checked as usual.
  for (int i = 0; i < kLoginFreeFailures; ++i)
    EXPECT_EQ(Login("op", "wrong", 2 + i % 2).result, kAccessFailed);
  // Then the name is refused from every node, the right password too, for the first pause;
  // other names at those nodes are not.
  EXPECT_EQ(Login("op", "secret", 1).result, kAccessFailed);
  EXPECT_EQ(Login("ann", "pw", 2).result, kAccessOk);
  g_now += kLoginFirstPauseMs - 1;
  EXPECT_EQ(Login("op", "secret", 1).result, kAccessFailed);
  // After the pause one login is checked; failing again doubles the pause.
  g_now += 1;
  EXPECT_EQ(Login("op", "wrong", 1).result, kAccessFailed);
  g_now += 2 * kLoginFirstPauseMs - 1;
  EXPECT_EQ(Login("op", "secret", 1).result, kAccessFailed);
  g_now += 1;
  Reply in = Login("op", "secret", 1);
  EXPECT_EQ(in.result, kAccessOk);
  EXPECT_EQ(in.level, 0x10);
  // The success cleared the count: as many failures as before go unpaused.
  ASSERT_EQ(Ask(REQ_AM_LOGOUT, 1).result, kAccessOk);
  for (int i = 0; i + 1 < kLoginFreeFailures; ++i)
    EXPECT_EQ(Login("op", "wrong", 1).result, kAccessFailed);
  EXPECT_EQ(Login("op", "secret", 1).result, kAccessOk);

  // Names that are nobody's, one each from node 4: the node is paused, even for a right
  // login there, but not the user's logins from elsewhere.
  for (int i = 0; i < kLoginFreeFailures; ++i)
    EXPECT_EQ(Login(("ghost" + std::to_string(i)).c_str(), "x", 4).result, kAccessFailed);
  EXPECT_EQ(Login("ann", "pw", 4).result, kAccessFailed);
  EXPECT_EQ(Login("ann", "pw", 3).result, kAccessElsewhere);  // still in at node 2
  // A quiet period forgets the count: the first failure after it starts no pause.
  g_now += kLoginQuietMs;
  EXPECT_EQ(Login("ghost9", "x", 4).result, kAccessFailed);
  EXPECT_EQ(Ask(REQ_AM_LOGOUT, 2).result, kAccessOk);
  EXPECT_EQ(Login("ann", "pw", 4).result, kAccessOk);

  // A line in the system error log for each pause, with what was refused since the last one.
  std::string log = tree_.FaultLogText();
  EXPECT_NE(log.find("Failed login of \"op\" at node 2 (failures: 5 of the name, 3 at the node)"),
            std::string::npos) << log;
  EXPECT_NE(log.find("paused 2 s; refused while paused: 2 of the name, 0 at the node"),
            std::string::npos) << log;
  EXPECT_NE(log.find("\"ghost4\" at node 4 (failures: 1 of the name, 5 at the node)"),
            std::string::npos) << log;
}

TEST_F(AccessHere, OnlyAdministratorsChangeUsers) {
  LoadUserData();
  UserRecord op = User("op", "secret", 0x25, {2});
  UserRecord boss = User("boss", "topsecret", 240);
  AddAsBootstrap({op, boss});

  // Titles: a known group gets its title, another keeps the one it carries.
  EXPECT_STREQ(Ask(REQ_AM_USER_DATA, 1, User("op", "", 0)).record.title, "FirstOp");
  UserRecord odd = User("odd", "", 0x30);
  std::strcpy(odd.title, "Special");

  // A user below 240 is refused; nothing changes.
  ASSERT_EQ(Login("op", "secret", 2).result, kAccessOk);
  EXPECT_EQ(Ask(REQ_AM_ADD_USER, 2, odd).result, kAccessFailed);
  EXPECT_EQ(Ask(REQ_AM_DELETE_USER, 2, User("boss", "topsecret", 0)).result, kAccessFailed);
  EXPECT_EQ(GnAccessCount, 2);
  // A node nobody is logged in at is refused too.
  EXPECT_EQ(Ask(REQ_AM_ADD_USER, 7, odd).result, kAccessFailed);

  ASSERT_EQ(Login("boss", "topsecret", 1).result, kAccessOk);
  Reply added = Ask(REQ_AM_ADD_USER, 1, odd);
  EXPECT_EQ(added.result, kAccessOk);
  EXPECT_STREQ(added.record.title, "Special");
  // Saving a record loaded with its password blank keeps the password.
  UserRecord changed = Ask(REQ_AM_USER_DATA, 1, User("op", "", 0)).record;
  changed.level = 0x40;
  changed.loggedIn = 0;
  EXPECT_EQ(Ask(REQ_AM_ADD_USER, 1, changed).result, kAccessOk);
  EXPECT_EQ(Login("op", "", 2).result, kAccessFailed);
  EXPECT_EQ(Login("op", "secret", 2).level, 0x40);
  // A new password replaces the old one.
  changed = Ask(REQ_AM_USER_DATA, 1, User("op", "", 0)).record;
  changed.loggedIn = 0;
  std::strcpy(changed.password, "newer");
  EXPECT_EQ(Ask(REQ_AM_ADD_USER, 1, changed).result, kAccessOk);
  EXPECT_EQ(Login("op", "secret", 2).result, kAccessFailed);
  EXPECT_EQ(Login("op", "newer", 2).result, kAccessOk);
  // Deleting needs no password of that user.
  Reply del = Ask(REQ_AM_DELETE_USER, 1, User("op", "", 0));
  EXPECT_EQ(del.result, kAccessOk);
  EXPECT_EQ(del.level, 0);
  EXPECT_EQ(Ask(REQ_AM_USER_DATA, 1, User("op", "", 0)).result, kAccessFailed);
  EXPECT_EQ(Ask(REQ_AM_DELETE_USER, 1, User("op", "", 0)).result, kAccessFailed);
  // An empty name is no user.
  EXPECT_EQ(Ask(REQ_AM_ADD_USER, 1, User("", "", 1)).result, kAccessFailed);
}

// A name or a password that fills its field of the request, with no end within it, is longer
// than any user's: it names nobody and opens nothing, and it is refused, never cut to the 24
// characters it begins with (another user, whom it would log in, replace or delete).
TEST_F(AccessHere, ANameOrPasswordFillingItsFieldIsNoOther) {
  LoadUserData();
  const std::string name(24, 'n'), password(24, 'p');
  AddAsBootstrap({User(name.c_str(), password.c_str(), 0x25, {2, 3, 4}),
                  User("boss", "topsecret", 240)});
  UserRecord longer = User("", password.c_str(), 240, {2, 3, 4});
  std::memset(longer.name, 'n', sizeof longer.name);  // 25 letters, no end
  UserRecord longer_password = User(name.c_str(), "", 0x25, {2, 3, 4});
  std::memset(longer_password.password, 'p', sizeof longer_password.password);
  EXPECT_EQ(Ask(REQ_AM_LOGIN, 3, longer).result, kAccessFailed);
  EXPECT_EQ(Ask(REQ_AM_LOGIN, 4, longer_password).result, kAccessFailed);

  ASSERT_EQ(Login("boss", "topsecret", 1).result, kAccessOk);
  EXPECT_EQ(Ask(REQ_AM_USER_DATA, 1, longer).result, kAccessFailed);
  EXPECT_EQ(Ask(REQ_AM_ADD_USER, 1, longer).result, kAccessFailed);
  EXPECT_EQ(Ask(REQ_AM_ADD_USER, 1, longer_password).result, kAccessFailed);
  EXPECT_EQ(Ask(REQ_AM_DELETE_USER, 1, longer).result, kAccessFailed);
  EXPECT_EQ(GnAccessCount, 2);
  // The user of those 24 letters is as added.
  Reply own = Login(name.c_str(), password.c_str(), 2);
  EXPECT_EQ(own.result, kAccessOk);
  EXPECT_EQ(own.level, 0x25);
}

TEST_F(AccessHere, ChangesThatCannotBeSavedAreRefusedAndUndone) {
  LoadUserData();
  UserRecord op = User("op", "secret", 0x25, {2});
  AddAsBootstrap({op, User("boss", "topsecret", 240)});
  ASSERT_EQ(Login("boss", "topsecret", 1).result, kAccessOk);
  std::string saved = ts::ReadFile(tree_.db("access.data"));
  // The new file cannot be made (root writes anywhere, but not over a directory).
  ASSERT_EQ(::mkdir(tree_.db("access.data.new").c_str(), 0777), 0);

  Reply added = Ask(REQ_AM_ADD_USER, 1, User("new", "x", 0x10));
  EXPECT_EQ(added.result, kAccessFailed);
  EXPECT_EQ(added.status, 0);
  EXPECT_EQ(Ask(REQ_AM_USER_DATA, 1, User("new", "", 0)).result, kAccessFailed);
  UserRecord changed = Ask(REQ_AM_USER_DATA, 1, User("op", "", 0)).record;
  changed.level = 0x40;
  changed.loggedIn = 0;
  EXPECT_EQ(Ask(REQ_AM_ADD_USER, 1, changed).result, kAccessFailed);
  EXPECT_EQ(Ask(REQ_AM_USER_DATA, 1, User("op", "", 0)).record.level, 0x25);
  EXPECT_EQ(Ask(REQ_AM_DELETE_USER, 1, User("op", "", 0)).result, kAccessFailed);
  EXPECT_EQ(Login("op", "secret", 2).level, 0x25);
  EXPECT_EQ(GnAccessCount, 2);
  EXPECT_TRUE(ts::ReadFile(tree_.db("access.data")) == saved);

  ASSERT_EQ(::rmdir(tree_.db("access.data.new").c_str()), 0);
  EXPECT_EQ(Ask(REQ_AM_ADD_USER, 1, User("new", "x", 0x10)).result, kAccessOk);
  LoadUserData();
  EXPECT_EQ(GnAccessCount, 3);
}

TEST_F(AccessHere, AnUndoneChangeKeepsWhoLoggedInLast) {
  LoadUserData();
  // op is added last, so it stands before boss in the list.
  AddAsBootstrap({User("boss", "b", 240, {1}), User("op", "o", 0x25, {1})});
  ASSERT_EQ(Login("op", "o", 1).result, kAccessOk);
  ASSERT_EQ(Login("boss", "b", 1).result, kAccessOk);
  ASSERT_EQ(Ask(REQ_AM_CURRENT_USER, 1).level, 240);
  for (const char* at : {"open", "write", "commit"}) {
    ts::FailingWrites failing(tree_.db("access.data"), at);
    EXPECT_EQ(Ask(REQ_AM_ADD_USER, 1, User("new", "x", 0x10)).result, kAccessFailed) << at;
    Reply cur = Ask(REQ_AM_CURRENT_USER, 1);
    EXPECT_EQ(cur.level, 240) << at;
    EXPECT_STREQ(cur.record.name, "boss") << at;
  }
}

// The login state belongs to the server: a change sent with a record read while the user was
// logged in does not log him in again, and a user added as logged in somewhere is not.
TEST_F(AccessHere, AChangeKeepsWhoIsLoggedInWhere) {
  LoadUserData();
  AddAsBootstrap({User("boss", "b", 240, {1}), User("op", "o", 0x25, {1, 2})});
  ASSERT_EQ(Login("op", "o", 2).result, kAccessOk);
  ASSERT_EQ(Login("boss", "b", 1).result, kAccessOk);
  UserRecord read = Ask(REQ_AM_USER_DATA, 1, User("op", "", 0)).record;
  ASSERT_EQ(read.loggedIn, 1);
  ASSERT_EQ(Ask(REQ_AM_LOGOUT, 2).result, kAccessOk);
  read.level = 0x40;
  ASSERT_EQ(Ask(REQ_AM_ADD_USER, 1, read).result, kAccessOk);
  EXPECT_EQ(Ask(REQ_AM_CURRENT_USER, 2).result, kAccessFailed);  // nobody in force at node 2
  UserRecord back = Ask(REQ_AM_USER_DATA, 1, User("op", "", 0)).record;
  EXPECT_EQ(back.level, 0x40);
  EXPECT_EQ(back.loggedIn, 0);
  EXPECT_EQ(back.node, 0);

  UserRecord sneaky = User("sneaky", "s", 240, {3});
  sneaky.loggedIn = 1;
  sneaky.node = 3;
  ASSERT_EQ(Ask(REQ_AM_ADD_USER, 1, sneaky).result, kAccessOk);
  EXPECT_EQ(Ask(REQ_AM_CURRENT_USER, 3).result, kAccessFailed);
}

TEST_F(AccessHere, RequestsFromANodeTheyDidNotComeFromAreRefused) {
  LoadUserData();
  Reply r = Ask(REQ_AM_LOGIN, 3, User("a", "", 0), /*requester=*/2);
  EXPECT_EQ(r.result, kAccessFailed);
  EXPECT_EQ(GbSpecialUser, -1);
  EXPECT_EQ(Ask(REQ_AM_LOGIN, 2, User("a", "", 0), 2).result, kAccessOk);
  // Requests 107-111: status 0, byte 0 as sent.
  Reply spare = Ask(109, 2, UserRecord{}, 2);
  EXPECT_EQ(spare.result, 109);
  EXPECT_EQ(spare.status, 0);
}

TEST_F(AccessHere, UserListFiltersAndTellsFailureFromEmpty) {
  LoadUserData();
  Reply empty = Ask(REQ_AM_LIST_USERS, 2, User("", "", 1));
  EXPECT_EQ(empty.result, kAccessOk);
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.data, "");

  AddAsBootstrap({User("far", "", 0x10, {5}), User("near", "", 0x10, {2}),
                  User("super", "", 240), User("busy", "", 0x10, {2})});
  ASSERT_EQ(Login("busy", "", 2).result, kAccessOk);
  EXPECT_EQ(Ask(REQ_AM_LIST_USERS, 2, User("", "", 0)).data, "super;near;");
  EXPECT_EQ(Ask(REQ_AM_LIST_USERS, 2, User("", "", 1)).data, "busy;super;near;far;");
}

TEST_F(AccessHere, FileLayoutOrderAndUnreadablePasswords) {
  LoadUserData();
  UserRecord a = User("alpha", "Sup3rSecret", 0x20, {1, 9});
  a.logEvents = 1;
  a.functions = 0x80000001u;
  std::memset(a.spare, 0x5C, sizeof a.spare);
  AddAsBootstrap({a, User("beta", "", 0x40)});  // list: beta, alpha

  std::string file = ts::ReadFile(tree_.db("access.data"));
  ASSERT_EQ(file.size(), 8 + 2 * kUserRecordSize);
  EXPECT_EQ(file.substr(0, 8), "ACCES2.1");
  struct stat st;
  ASSERT_EQ(::stat(tree_.db("access.data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);  // hashes stay with the server's user
  // Names are scrambled, passwords are neither stored in the clear nor scrambled clear text.
  EXPECT_EQ(file.find("alpha"), std::string::npos);
  EXPECT_EQ(file.find("Sup3rSecret"), std::string::npos);
  std::vector<uint8_t> rec(file.begin() + 8 + long(kUserRecordSize), file.end());  // alpha
  ScrambleUserRecord(rec.data());
  UserRecord stored;
  DecodeUserRecord(rec.data(), stored);
  EXPECT_STREQ(stored.name, "alpha");
  EXPECT_EQ(stored.level, 0x20);
  EXPECT_EQ(stored.functions, 0x80000001u);
  EXPECT_EQ(stored.spare[32], 0x5C);
  EXPECT_EQ(stored.logEvents, 1);
  EXPECT_STREQ(stored.title, "FirstOp");
  EXPECT_EQ(std::string(stored.password, 24).find("Sup3rSecret"), std::string::npos);
  EXPECT_TRUE(CheckUserPassword(stored.password, "Sup3rSecret"));
  EXPECT_FALSE(CheckUserPassword(stored.password, "sup3rsecret"));
  EXPECT_EQ(stored.password[24], 0);

  // One load reverses the order; the passwords survive it.
  LoadUserData();
  ASSERT_EQ(GnAccessCount, 2);
  EXPECT_STREQ(GstAccessList->record.name, "alpha");
  EXPECT_EQ(Login("alpha", "Sup3rSecret", 9).result, kAccessOk);
  EXPECT_EQ(Login("alpha", "Sup3rSecret", 1).result, kAccessElsewhere);
}

TEST_F(AccessHere, TheScrambleKeyIsASettingWithTheBuiltInDefault) {
  // The built-in key: "al" of "alpha" swapped and combined with 0xA7.
  LoadUserData();
  AddAsBootstrap({User("alpha", "", 0x20, {1})});
  std::string file = ts::ReadFile(tree_.db("access.data"));
  ASSERT_GE(file.size(), 10u);
  EXPECT_EQ(uint8_t(file[8]), uint8_t('l' ^ 0xA7));
  EXPECT_EQ(uint8_t(file[9]), uint8_t('a' ^ 0xA7));
  // A site's own key scrambles the file with it; the server reads its file back.
  setenv("DOVREL_ACCESS_SCRAMBLE_KEY", "0x3C", 1);
  ResetAccess();
  std::remove(tree_.db("access.data").c_str());
  LoadUserData();
  AddAsBootstrap({User("alpha", "", 0x20, {1})});
  file = ts::ReadFile(tree_.db("access.data"));
  EXPECT_EQ(uint8_t(file[8]), uint8_t('l' ^ 0x3C));
  LoadUserData();
  EXPECT_EQ(Login("alpha", "", 1).result, kAccessOk);
  // A value that is no byte: the built-in key, said once in the log without the value.
  setenv("DOVREL_ACCESS_SCRAMBLE_KEY", "secret-word", 1);
  uint8_t image[kUserRecordSize] = {'a', 'l'};
  ScrambleUserRecord(image);
  EXPECT_EQ(image[0], uint8_t('l' ^ 0xA7));
  EXPECT_EQ(tree_.FaultLogText().find("secret-word"), std::string::npos);
  EXPECT_NE(tree_.FaultLogText().find("DOVREL_ACCESS_SCRAMBLE_KEY"), std::string::npos);
  unsetenv("DOVREL_ACCESS_SCRAMBLE_KEY");
}

TEST_F(AccessHere, LoginsOfMarkedUsersBecomeEvents) {
  LoadUserData();
  UserRecord logged = User("watched", "", 0x10, {4});
  logged.logEvents = 1;
  AddAsBootstrap({logged, User("quiet", "", 0x10, {4})});
  int before = GstAlmList.count;
  ASSERT_EQ(Login("quiet", "", 4).result, kAccessOk);
  ASSERT_EQ(Ask(REQ_AM_LOGOUT, 4).result, kAccessOk);
  EXPECT_EQ(GstAlmList.count, before);
  ASSERT_EQ(Login("watched", "", 4).result, kAccessOk);
  ASSERT_EQ(Ask(REQ_AM_LOGOUT, 4).result, kAccessOk);
  ASSERT_EQ(GstAlmList.count, before + 2);
  const AlarmEventRecord& out = GstAlmList.tail->record;
  EXPECT_EQ(out.kind, AlarmKind::LoginEvent);
  EXPECT_EQ(out.level, 1);
  EXPECT_STREQ(out.body.login.user, "watched");
  EXPECT_STREQ(out.body.login.node, "Node=4");
  EXPECT_STREQ(out.body.login.action, "Logout");
  EXPECT_STREQ(out.body.login.title, "User Log:");
}

TEST_F(AccessHere, UserTypesFile) {
  std::string longDesc(40, 'd');
  ASSERT_TRUE(ts::WriteFile(tree_.def("UserTypes.dat"),
                            "# groups\n"
                            " Indented,10,0,skipped\n"
                            "Operators,20,FF," + longDesc + "\n"
                            "Short,30\n"
                            "ab\n"
                            "Engineers,80,1,Plant engineers,extra\n"
                            "Low,1A5,0,low byte\n"));
  LoadUserData();
  const UserGroupDef* g = UserGroups();
  ASSERT_TRUE(g);
  EXPECT_STREQ(g->name, "Operators");
  EXPECT_EQ(g->code, 0x20);
  EXPECT_EQ(g->mask, 0xFF);
  EXPECT_EQ(std::string(g->description), std::string(30, 'd'));
  ASSERT_TRUE(g->next);
  EXPECT_STREQ(g->next->description, "Plant engineers");
  EXPECT_STREQ(GetUserGroup(0x80), "Engineers");
  EXPECT_STREQ(GetUserGroup(0xA5), "Low");
  EXPECT_EQ(GetUserGroup(0x10), nullptr);
}

TEST(AccessPasswords, HashAndCheck) {
  char field[kUserPasswordSize];
  ASSERT_TRUE(SetUserPassword(field, "pw"));
  char again[kUserPasswordSize];
  ASSERT_TRUE(SetUserPassword(again, "pw"));
  EXPECT_NE(std::memcmp(field, again, kPasswordStoredSize), 0);  // salted
  EXPECT_TRUE(CheckUserPassword(field, "pw"));
  EXPECT_TRUE(CheckUserPassword(again, "pw"));
  EXPECT_FALSE(CheckUserPassword(field, "pW"));
  EXPECT_FALSE(CheckUserPassword(field, ""));
  ASSERT_TRUE(SetUserPassword(field, ""));
  EXPECT_TRUE(CheckUserPassword(field, "anything"));
}

// ---- End to end: the real server and the client library --------------------------------------

TEST(AccessEndToEnd, LoginsLevelsAndAdministration) {
  Tree tree;
  ts::Child zarn = tree.StartServer();
  ASSERT_TRUE(tree.AttachAs(1));

  int level = -1;
  EXPECT_EQ(CurrentAccessLevelAM(), 240);  // no users, no file
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  EXPECT_EQ(level, 240);
  EXPECT_EQ(GuAccessLevel, 240);

  UserRecord boss = User("boss", "", 0);
  UserRecord op = User("op", "pw1", 0, {1, 2});
  ASSERT_EQ(AddUserAM(&boss, 240, nullptr), 1);
  ASSERT_EQ(AddUserAM(&op, 0x25, nullptr), 1);
  EXPECT_EQ(GuAccessLevel, 240);  // adding a user leaves the process level alone
  UserRecord bossPw = User("boss", "topsecret", 0);
  ASSERT_EQ(AddUserAM(&bossPw, 240, nullptr), 1);
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  EXPECT_EQ(GuAccessLevel, 0);

  // Wrong password, then the right one.
  EXPECT_EQ(LoginAM("op", "bad", 0, &level, nullptr), 0);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(GuAccessLevel, 0);
  ASSERT_EQ(LoginAM("op", "pw1", 0, &level, nullptr), 1);
  EXPECT_EQ(level, 0x25);
  EXPECT_EQ(CurrentAccessLevelAM(), 0x25);
  UserRecord cur;
  EXPECT_EQ(CurrentAccessDataAM(&cur, nullptr), 0x25);
  EXPECT_STREQ(cur.name, "op");
  EXPECT_STREQ(cur.title, "FirstOp");
  EXPECT_EQ(cur.password[0], 0);
  // Not an administrator: refused, and the process level stays.
  UserRecord other = User("other", "", 0);
  EXPECT_EQ(AddUserAM(&other, 0x10, nullptr), 0);
  EXPECT_EQ(DelUserAM("boss", nullptr, nullptr), 0);
  EXPECT_EQ(GuAccessLevel, 0x25);

  char* names = UserListAM(1, nullptr);
  ASSERT_TRUE(names);
  EXPECT_STREQ(names, "boss;op;");
  std::free(names);

  // The same user from node 2: logged in at node 1 already.
  ASSERT_TRUE(tree.AttachAs(2));
  EXPECT_EQ(LoginAM("op", "pw1", 0, &level, nullptr), 0);
  EXPECT_EQ(DbGetU8(GvpMessageBuffer, 0), kAccessElsewhere);
  EXPECT_EQ(DbMsgNode(GvpMessageBuffer), 1);
  EXPECT_EQ(CurrentAccessLevelAM(), 0);
  // Node 2 cannot log node 1 out: the header's node is not where the request came from.
  EXPECT_EQ(LogoutAM(&level, 1, nullptr), 0);

  ASSERT_TRUE(tree.AttachAs(1));
  EXPECT_EQ(CurrentAccessLevelAM(), 0x25);
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  ASSERT_EQ(LoginAM("boss", "topsecret", 0, &level, nullptr), 1);
  EXPECT_EQ(UserDataAM("op", nullptr), 1);
  UserRecord fetched;
  DecodeUserRecord(_GstDbRec, fetched);
  EXPECT_EQ(fetched.level, 0x25);
  EXPECT_EQ(fetched.password[0], 0);
  ASSERT_EQ(DelUserAM("op", nullptr, nullptr), 1);
  EXPECT_EQ(UserDataAM("op", nullptr), 0);
  EXPECT_EQ(GuAccessLevel, 240);
  EXPECT_EQ(ts::ReadFile(tree.db("access.data")).size(), 8 + kUserRecordSize);

  // A raw request whose header names another node than the connection's.
  RawClient raw;
  ASSERT_TRUE(raw.ok());
  raw.Request(REQ_AM_CURRENT_USER, int(kAccessHeaderSize), 5);
  ASSERT_EQ(raw.Send(kAccessHeaderSize), long(kAccessHeaderSize));
  EXPECT_EQ(DbGetU8(raw.buf(), 0), kAccessFailed);
  EXPECT_EQ(DbGetU8(raw.buf(), 66), 0);

  // After a restart the file exists: no bootstrap login, the users are back.
  EXPECT_TRUE(zarn.Signal(SIGTERM));
  EXPECT_EQ(zarn.Wait(10000), 0);
  ts::Child again = tree.StartServer();
  ASSERT_TRUE(tree.AttachAs(1));
  EXPECT_EQ(CurrentAccessLevelAM(), 0);
  EXPECT_EQ(LoginAM("nobody", "", 0, &level, nullptr), 0);
  EXPECT_EQ(LoginAM("boss", "topsecret", 0, &level, nullptr), 1);
  EXPECT_EQ(level, 240);
}

// The network daemon Zarnd relaying to the tree's server on a free port.
ts::Child StartZarnd(int port) {
  ts::Child zarnd(ts::BinPath("Zarnd"), {"-a", "127.0.0.1"},
                  {std::string("SRVRNAME=") + kServer, "ZARN_PORT=" + std::to_string(port),
                   "MVRNODE=1", "DOVREL_NODENAME=node1"});
  EXPECT_TRUE(zarnd.ok());
  return zarnd;
}

// A connection to Zarnd once it listens; -1 when it does not.
int ConnectTo(int port) {
  int sock = -1;
  bool up = ts::WaitUntil(
      [&] {
        sock = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
        close(sock);
        return false;
      },
      5000);
  return up ? sock : -1;
}

// Requests relayed by the network daemon carry the node of their client: the header stands.
TEST(AccessEndToEnd, RelayedRequestsKeepTheirNode) {
  Tree tree;
  ts::Child zarn = tree.StartServer();
  int port = ts::FreePort();
  ts::Child zarnd = StartZarnd(port);
  int sock = ConnectTo(port);
  ASSERT_GE(sock, 0);
  std::vector<uint8_t> buf(ZARN_MAX_MESSAGE, 0);
  auto ask = [&](int code, int node) {
    std::memset(buf.data(), 0, kAccessHeaderSize);
    DbPutU16(buf.data(), DBMSG_OFF_TYPE, uint16_t(code));
    DbPutU16(buf.data(), DBMSG_OFF_HEADER_SIZE, uint16_t(kAccessHeaderSize));
    DbPutI32(buf.data(), DBMSG_OFF_NODE, node);
    std::strcpy(reinterpret_cast<char*>(buf.data() + 16), "remote");
    EXPECT_EQ(IPSend(sock, buf.data(), buf.data(), int(kAccessHeaderSize), int(buf.size())), 0);
    return int(DbGetU8(buf.data(), 0));
  };
  EXPECT_EQ(ask(REQ_AM_LOGIN, 7), kAccessOk);  // the bootstrap super-user at node 7
  EXPECT_EQ(DbGetU8(buf.data(), 66), 240);
  EXPECT_EQ(ask(REQ_AM_CURRENT_USER, 7), kAccessOk);
  EXPECT_EQ(ask(REQ_AM_LOGOUT, 7), kAccessOk);
  close(sock);

  // The same header on a local connection is refused.
  RawClient raw;
  uint8_t* m = raw.Request(REQ_AM_LOGIN, int(kAccessHeaderSize), 7);
  std::strcpy(reinterpret_cast<char*>(m + 16), "local");
  ASSERT_EQ(raw.Send(kAccessHeaderSize), long(kAccessHeaderSize));
  EXPECT_EQ(DbGetU8(raw.buf(), 0), kAccessFailed);

  // The access path names the server's node when the file is there.
  ASSERT_TRUE(tree.AttachAs(1));
  std::string registry = std::string("/dev/name/local/MRTDBS/") + kServer;
  EXPECT_STREQ(AccessPath(kServer, registry.c_str()), ("//1" + registry).c_str());
  EXPECT_EQ(AccessPath(kServer, "/no/such/file"), nullptr);
}

// One client sends wrong logins as fast as it can while another reads by index: the reader
// is served as if nothing happened, the flood is answered without hashing, and the right
// password comes in once the pause is over. Unknown and known names cost the same.
TEST(AccessEndToEnd, AFloodOfWrongLoginsStallsNobodyAndTellsNoNames) {
  Tree tree;
  tree.WritePlant({{"G1", 1, "A"}});
  ts::Child zarn = tree.StartServer();
  ASSERT_TRUE(tree.AttachAs(1));
  int level = -1;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  UserRecord op = User("op", "right", 0, {1});
  ASSERT_EQ(AddUserAM(&op, 0x25, nullptr), 1);
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);

  auto login = [](RawClient& c, const char* name, const char* password) {
    uint8_t* m = c.Request(REQ_AM_LOGIN, int(kAccessHeaderSize), 1);
    UserRecord u = User(name, password, 0);
    EncodeUserRecord(u, m + kAccessRecordOffset);
    return c.Send(kAccessHeaderSize) < 1 ? -1 : int(DbGetU8(c.buf(), 0));
  };
  RawClient me;
  ASSERT_TRUE(me.ok());
  // Fewer failures than start a pause: every one of these is checked.
  double known = 1e9, unknown = 1e9;
  for (int i = 0; i < 2; ++i) {
    for (auto [name, best] : {std::pair{"op", &known}, {"nosuchuser", &unknown}}) {
      double t = zarn_forked::NowMs();
      EXPECT_EQ(login(me, name, "wrong"), kAccessFailed);
      *best = std::min(*best, zarn_forked::NowMs() - t);
    }
  }
  std::printf("wrong login of a known user %.1f ms, of an unknown one %.1f ms\n", known, unknown);
  EXPECT_LT(std::max(known, unknown), 3 * std::min(known, unknown));

  // The flood from this node, then from node 7 through the network daemon.
  int port = ts::FreePort();
  ts::Child zarnd = StartZarnd(port);
  for (bool relayed : {false, true}) {
    SCOPED_TRACE(relayed ? "through Zarnd" : "local");
    const double floodMs = 5000;
    zarn_forked::Forked flood([&] {
      RawClient local;
      int sock = relayed ? ConnectTo(port) : -1;
      std::vector<uint8_t> buf(ZARN_MAX_MESSAGE, 0);
      double attempts = 0;
      for (double end = zarn_forked::NowMs() + floodMs; zarn_forked::NowMs() < end; ++attempts) {
        int result = -1;
        if (relayed) {
          std::memset(buf.data(), 0, kAccessHeaderSize);
          DbPutU16(buf.data(), DBMSG_OFF_TYPE, REQ_AM_LOGIN);
          DbPutU16(buf.data(), DBMSG_OFF_HEADER_SIZE, uint16_t(kAccessHeaderSize));
          DbPutI32(buf.data(), DBMSG_OFF_NODE, 7);
          EncodeUserRecord(User("op", "guess", 0), buf.data() + kAccessRecordOffset);
          if (IPSend(sock, buf.data(), buf.data(), int(kAccessHeaderSize), int(buf.size())) == 0)
            result = DbGetU8(buf.data(), 0);
        } else {
          result = login(local, "op", "guess");
        }
        if (result != kAccessFailed) _exit(1);
      }
      return std::vector<double>{attempts};
    });
    ASSERT_TRUE(flood.ok());
    std::vector<double> reads;
    for (double end = zarn_forked::NowMs() + floodMs; zarn_forked::NowMs() < end;) {
      uint8_t* m = me.Request(REQ_READ_RECORD_BY_INDEX, 32, 1);
      DbPutU8(m, 16, 1);
      DbPutU16(m, 18, 1);
      DbPutU32(m, 24, 36);
      double t = zarn_forked::NowMs();
      ASSERT_EQ(me.Send(32), 32 + 36);
      ASSERT_EQ(DbMsgStatus(me.buf()), 1);
      reads.push_back(zarn_forked::NowMs() - t);
      usleep(500);
    }
    std::vector<double> attempts = flood.Results(30000);
    ASSERT_EQ(attempts.size(), 1u);
    double p50 = zarn_forked::Quantile(reads, 0.5), p99 = zarn_forked::Quantile(reads, 0.99);
    std::printf("flood %s: %.0f wrong logins in %.0f s; %zu reads, p50 %.2f ms, p99 %.2f ms\n",
                relayed ? "through Zarnd" : "local", attempts[0], floodMs / 1000, reads.size(),
                p50, p99);
    // Hashing every attempt served about 30 a second and held each read for a hash (30 ms
    // and more); the margins are for a loaded machine.
    EXPECT_GT(attempts[0], 1000);
    EXPECT_GT(reads.size(), 500u);
    EXPECT_LT(p50, 3.0);
    EXPECT_LT(p99, 15.0);

    // The pause ends a few seconds after the flood: then the right password comes in.
    double waited = zarn_forked::NowMs();
    EXPECT_TRUE(ts::WaitUntil([&] { return login(me, "op", "right") == kAccessOk; }, 70000));
    waited = zarn_forked::NowMs() - waited;
    EXPECT_LT(waited, 65000);
    std::printf("right login after %.1f s\n", waited / 1000);
    ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  }

  // The log holds one line per pause, not one per refusal.
  std::string log = tree.FaultLogText();
  size_t lines = 0;
  for (size_t at = log.find("Failed login of \"op\""); at != std::string::npos;
       at = log.find("Failed login of \"op\"", at + 1))
    ++lines;
  EXPECT_GE(lines, 4u) << log;
  EXPECT_LT(lines, 40u) << log;
}

TEST(AccessClient, NodeBitsAndFailuresWithoutAServer) {
  uint8_t bits[32] = {};
  bits[4] = 0x01;  // node 33: bit 0 of the second word
  bits[31] = 0x80; // node 256
  EXPECT_EQ(CheckNodeBits(bits, 33), 1);
  EXPECT_EQ(CheckNodeBits(bits, 32), 0);
  EXPECT_EQ(CheckNodeBits(bits, 256), 1);
  EXPECT_EQ(CheckNodeBits(bits, 257), 0);
  EXPECT_EQ(CheckNodeBits(bits, 0), 0);

  Tree tree;
  ZarnServerListReset();
  ZarnTransportReset();
  GuAccessLevel = 77;
  UserRecord rec;
  std::memset(&rec, 0x55, sizeof rec);
  EXPECT_EQ(CurrentAccessDataAM(&rec, nullptr), 0);
  UserRecord viewer{};
  std::strcpy(viewer.title, "Viewer");
  EXPECT_EQ(std::memcmp(&rec, &viewer, sizeof rec), 0);
  GuAccessLevel = 77;
  EXPECT_EQ(CurrentAccessLevelAM(), 0);
  EXPECT_EQ(GuAccessLevel, 77);  // a failed send leaves it
  int level = 5;
  EXPECT_EQ(LogoutAM(&level, 0, nullptr), 0);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(GuAccessLevel, 0);
  EXPECT_EQ(SetAppToSuper(), 240);
  EXPECT_EQ(LoginAM("a", "b", 0, &level, nullptr), 0);
  EXPECT_EQ(GuAccessLevel, 0);
  EXPECT_EQ(UserListAM(1, nullptr), nullptr);
}

}  // namespace
}  // namespace am_test
