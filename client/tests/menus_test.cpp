// Menus from the server, client side: the requests as sent, the replies taken (also short
// and lying ones), and the item functions.
#include "client/menus.h"

#include <string>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/access.h"
#include "client/tests/am_script_server.h"

namespace {

std::string Got(char* menu) {
  std::string s = menu ? menu : "(null)";
  std::free(menu);
  return s;
}

using MenuRequests = am_script::ScriptedServer;

TEST_F(MenuRequests, FieldsSentAndRepliesTaken) {
  GuAccessLevel = 100;
  EXPECT_EQ(Got(GroupMenu(nullptr, 7)), "t=0 s=7 l=100 n=;");
  EXPECT_EQ(Got(RecordMenu("MX", "G1", 3, 255)), "t=3 s=255 l=100 n=G1;");
  EXPECT_EQ(Got(RecordTypeMenu(nullptr, "G2", 0)), "t=0 s=0 l=100 n=G2;");
  EXPECT_EQ(Got(UserGroupMenu(nullptr)), "t=0 s=255 l=100 n=;");
  EXPECT_EQ(Got(HistFileMenu(nullptr)), "t=0 s=0 l=100 n=;");
  EXPECT_EQ(Got(EvFileMenu(nullptr)), "t=0 s=0 l=100 n=;");
  EXPECT_EQ(Got(RecordTypeName(nullptr, 9)), "t=9 s=0 l=100 n=;");
  // An unknown server: the field menu and the type name fall back to the default server.
  char kinds[] = "FD";
  EXPECT_EQ(Got(RecordFieldMenu("NOSUCH", 1, 255, kinds)), "t=1 s=255 l=100 n=FD;");
  EXPECT_EQ(Got(RecordTypeName("NOSUCH", 2)), "t=2 s=0 l=100 n=;");
  EXPECT_EQ(Got(GroupMenu("NOSUCH", 255)), "(null)");

  // Status 1 with no data, a failure status, and a header that claims more than came.
  EXPECT_EQ(Got(RecordMenu(nullptr, "empty", 1, 255)), "(null)");
  EXPECT_EQ(Got(RecordMenu(nullptr, "fail", 1, 255)), "(null)");
  EXPECT_EQ(Got(RecordMenu(nullptr, "short", 1, 255)), "A;B;");
  EXPECT_EQ(Got(RecordMenu(nullptr, "long", 1, 255)), std::string(4000 - 16, 'x'));

  // A menu that failed is told from an empty one, with the status it came with.
  struct FailCase {
    const char* server;
    const char* group;
    bool failed;
    int status;
  } failures[] = {
      {nullptr, "empty", false, 1}, {nullptr, "fail", true, 0}, {nullptr, "short", false, 1},
      {"NOSUCH", "short", true, DB_RESULT_NOT_LOCATED},
  };
  for (const FailCase& k : failures) {
    std::free(RecordMenu(k.server, k.group, 1, 255));
    EXPECT_EQ(LastMenuFailed(), k.failed) << (k.server ? k.server : "") << " " << k.group;
    EXPECT_EQ(LastMenuStatus(), k.status) << (k.server ? k.server : "") << " " << k.group;
  }

  // Names above 80 characters: the record menu sends nothing, the field menu cuts the kinds.
  std::string long81(81, 'k');
  size_t before = Received().size();
  EXPECT_EQ(RecordMenu(nullptr, long81.c_str(), 1, 255), nullptr);
  EXPECT_EQ(RecordTypeMenu(nullptr, long81.c_str(), 255), nullptr);
  EXPECT_EQ(Received().size(), before);
  std::vector<char> cut(long81.begin(), long81.end());
  cut.push_back(0);
  EXPECT_EQ(Got(RecordFieldMenu(nullptr, 1, 255, cut.data())),
            "t=1 s=255 l=100 n=" + std::string(80, 'k') + ";");
  EXPECT_EQ(std::strlen(cut.data()), 80u);

  // The existence tests.
  EXPECT_EQ(GroupsExist(nullptr), 1);
  EXPECT_EQ(GroupExists(nullptr, "t=0 s=255 l=100 n="), 1);
  EXPECT_EQ(GroupExists(nullptr, "t=0"), 0);
  EXPECT_EQ(RecordsExist(nullptr, "empty", 1), 0);
  EXPECT_EQ(RecordsExist(nullptr, nullptr, 1), 0);
  EXPECT_EQ(RecordsExist(nullptr, "G", 1), 1);
}

TEST_F(MenuRequests, FailedSendDropsTheMarkForSomeRequests) {
  ASSERT_GT(_GnServerPid, 0);
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  EXPECT_EQ(GroupMenu(nullptr, 255), nullptr);
  EXPECT_EQ(GroupExists(nullptr, "x"), 0);  // no default connection any more
  ZarnServerListReset();
  ZarnTransportReset();
  EXPECT_EQ(UserGroupMenu(nullptr), nullptr);
}

std::uint32_t g_now = 1000;
std::uint32_t Clock() { return g_now; }

// After a failed send the existence tests ask again, and find the server once it is back.
TEST_F(MenuRequests, ExistenceTestsFindTheServerAgainOnceItIsBack) {
  GuAccessLevel = 100;
  ZarnSetRescanClock(Clock);
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  EXPECT_EQ(HistFileMenu(nullptr), nullptr);  // fails, and drops the mark
  pid_ = fork();
  if (pid_ == 0) am_script::Serve(log_);
  ASSERT_GT(pid_, 0);
  ASSERT_TRUE(am_script::ts::WaitForName("MRTDBS/MX", 5000));
  g_now += 31;  // a search for the server is due
  EXPECT_EQ(GroupsExist(nullptr), 1);
  EXPECT_EQ(GroupExists(nullptr, "t=0 s=255 l=100 n="), 1);
  ZarnSetRescanClock(nullptr);
}

TEST(MenuItems, CountPickAndTag) {
  const char* menu = "P;Q|x;R;";
  EXPECT_EQ(MenuItemCount(menu), 3);
  EXPECT_STREQ(GetMenuItem(menu, 0), "P");
  EXPECT_STREQ(GetMenuItem(menu, 1), "Q");
  EXPECT_STREQ(GetMenuItem(menu, 2), "R");
  EXPECT_EQ(GetMenuItem(menu, 3), nullptr);
  EXPECT_STREQ(GetMenuTag(menu, 0), "x");
  EXPECT_EQ(GetMenuTag(menu, 1), nullptr);
  EXPECT_STREQ(GetMenuTag("P|;Q|t;", 0), "");
  EXPECT_STREQ(GetMenuTag("P|;Q|t;", 1), "t");
  EXPECT_EQ(MenuItemCount(nullptr), 0);
  EXPECT_EQ(MenuItemCount(""), 0);
  EXPECT_EQ(GetMenuItem(nullptr, 0), nullptr);
  EXPECT_EQ(GetMenuTag(nullptr, 0), nullptr);
  EXPECT_EQ(ItemLen("abc|t;"), 3);
  EXPECT_EQ(ItemLen("abc"), 3);
  // Items and tags longer than the result buffer are cut to 80 characters.
  std::string longItem = std::string(100, 'i') + "|" + std::string(90, 't') + ";";
  EXPECT_EQ(std::string(GetMenuItem(longItem.c_str(), 0)), std::string(80, 'i'));
  EXPECT_EQ(std::string(GetMenuTag(longItem.c_str(), 0)), std::string(80, 't'));
}

TEST(MenuItems, SortStaysInsideItsInput) {
  struct Case {
    std::string in;
    const char* out;  // NULL: refused, input unchanged
  } cases[] = {
      {"q;p;r;", "p;q;r;"},
      {"b;;a;", "a;b;"},
      {";;c;a", "a;c;"},
      {"q;p;r", nullptr},  // would need a byte more than the input holds
      {"", ""},
      {"B;a;", "B;a;"},
  };
  for (const Case& c : cases) {
    // Exactly the input's bytes, and guards behind them.
    std::vector<char> buf(c.in.begin(), c.in.end());
    buf.push_back(0);
    size_t end = buf.size();
    buf.insert(buf.end(), 8, '#');
    char* r = SortDialList(buf.data());
    if (c.out) {
      ASSERT_EQ(r, buf.data()) << c.in;
      EXPECT_STREQ(buf.data(), c.out) << c.in;
    } else {
      EXPECT_EQ(r, nullptr) << c.in;
      EXPECT_STREQ(buf.data(), c.in.c_str());
    }
    EXPECT_EQ(std::string(buf.begin() + long(end), buf.end()), "########") << c.in;
  }
  EXPECT_EQ(SortDialList(nullptr), nullptr);
}

TEST(MenuItems, RequestLayout) {
  uint8_t msg[MENU_REQUEST_SIZE] = {};
  MenuRequest r{};
  std::strcpy(r.name, "GROUP");
  r.type = 5;
  r.selector = -2;
  r.level = 240;
  EncodeMenuRequest(r, msg);
  EXPECT_STREQ(reinterpret_cast<char*>(msg + 16), "GROUP");
  EXPECT_EQ(msg[97], 5);
  EXPECT_EQ(DbGetI16(msg, 98), -2);
  EXPECT_EQ(msg[100], 240);
  MenuRequest back{};
  DecodeMenuRequest(msg, back);
  EXPECT_STREQ(back.name, "GROUP");
  EXPECT_EQ(back.selector, -2);
}

}  // namespace
