// The message manager stand-in and the client's GetMsg against it, against a server's message
// store, and with neither running.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "platform/ipc/ipc.h"
#include "platform/testsupport/testsupport.h"

namespace {

using dovrel::test::BinPath;
using dovrel::test::Child;
using dovrel::test::RunDir;
using dovrel::test::TempDir;
using dovrel::test::WaitForName;

void WriteText(const std::string& path, const std::string& content) {
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  fwrite(content.data(), 1, content.size(), f);
  fclose(f);
}

// "Насос" in CP866.
const std::string kPumpCp866 = "\x8D\xA0\xE1\xAE\xE1";

// Message files on a private installation and configuration tree, a private run directory,
// and no server configured.
class MsgManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    mkdir((root_ / "default").c_str(), 0777);
    mkdir((conf_ / "System").c_str(), 0777);
    WriteText(root_ / "default/SrvrMessages",
              "28003,0,Нет связи с сервером\n"
              "28045,7,Узел \n");
    WriteText(root_ / "default/GUIMessages",
              "12,FF,Pump\n"
              "13,0,trailing , \r\n"
              "14,3," + kPumpCp866 + " 1\n"
              "15,0,A\\nB\n"
              "16,0," + std::string(150, 'L') + "\n");
    WriteText(conf_ / "System/Messages", "200,5,site text\n");
    setenv("MVRPATH", root_.path().c_str(), 1);
    setenv("CONFPATH", conf_.path().c_str(), 1);
    unsetenv("SRVRLIST");
    unsetenv("SRVRNAME");
    ZarnPathsReset();
    GetMsgReset();
  }
  void TearDown() override {
    GetMsgReset();
    unsetenv("MVRPATH");
    unsetenv("CONFPATH");
    ZarnPathsReset();
  }

  void StartManager() {
    manager_ = Child(BinPath("RIZIV"));
    ASSERT_TRUE(manager_.ok());
    ASSERT_TRUE(WaitForName(kMsgManagerName, 5000));
  }

  RunDir run_;
  TempDir root_;
  TempDir conf_;
  Child manager_;
};

}  // namespace

TEST_F(MsgManagerTest, GetMsgFromTheManager) {
  StartManager();
  struct {
    int number;
    std::string text;
    int attribute;  // -1: left unchanged
  } cases[] = {
      {12, "Pump", 0xFF},
      {13, "trailing", 0},
      {14, kPumpCp866 + " 1", 3},
      {15, "A\nB", 0},
      {16, std::string(128, 'L'), 0},
      {28045, "Узел", 7},
      {200, "site text", 5},
      {28012, "M.E. 28012", -1},
      {0, "M.E. 0", -1},
      {24000, "M.E. 24000", -1},
  };
  for (auto& c : cases) {
    int attribute = -1;
    const char* text = GetMsg(c.number, &attribute);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), c.text) << c.number;
    EXPECT_EQ(attribute, c.attribute) << c.number;
  }
  EXPECT_EQ(GetMsg(12, nullptr), GetMsg(13, nullptr)) << "one process-wide result buffer";

  // An editor's saved texts reach the manager: stored, replaced and deleted as in a server's
  // store, and read that way at once.
  EXPECT_EQ(MsgMgrPutMsg(300, 0x12, "new text"), 1);
  EXPECT_EQ(MsgMgrPutMsg(12, 0x34, "Pump 2"), 1);
  EXPECT_EQ(MsgMgrPutMsg(301, 0, "a, b"), 0);  // a comma would end the text in the file
  EXPECT_EQ(MsgMgrDeleteMsg(200), 1);
  EXPECT_EQ(MsgMgrDeleteMsg(200), 0);
  EXPECT_EQ(MsgMgrPutMsg(24000, 0, "x"), -1);
  int attribute = 0;
  EXPECT_STREQ(GetMsg(300, &attribute), "new text");
  EXPECT_EQ(attribute, 0x12);
  EXPECT_STREQ(GetMsg(12, &attribute), "Pump 2");
  EXPECT_EQ(attribute, 0x34);
  EXPECT_STREQ(GetMsg(200, nullptr), "M.E. 200");

  // The manager goes: the text in flight reads as missing, then the server's store is asked
  // (none here, so the text is empty).
  EXPECT_EQ(manager_.Kill(), 128 + SIGKILL);
  EXPECT_STREQ(GetMsg(12, nullptr), "M.E. 12");
  EXPECT_STREQ(GetMsg(12, nullptr), "");
  EXPECT_EQ(MsgMgrPutMsg(300, 0, "gone"), -8);
}

// A text the manager does not hold ("M.E. n") is no text: the rights refusal, built in the
// client library for every program, is told in its own words with the user and the server
// (it read "M.E. 28025" alone).
TEST_F(MsgManagerTest, ARefusalWhoseTextIsMissingIsToldInItsOwnWords) {
  StartManager();
  EXPECT_TRUE(MsgMissing(GetMsg(28025, nullptr)));
  EXPECT_FALSE(MsgMissing(GetMsg(12, nullptr)));
  for (DisableBitsRead how : {DisableBitsRead::NoAnswer, DisableBitsRead::NotHeld}) {
    const std::string text = Cp866ToUtf8(RightsUnreadText("op", "DEMO", how, nullptr).c_str());
    SCOPED_TRACE(text);
    EXPECT_EQ(text.rfind("M.E.", 0), std::string::npos);
    EXPECT_NE(text.find("op"), std::string::npos);
    EXPECT_NE(text.find("DEMO"), std::string::npos);
  }
}

TEST_F(MsgManagerTest, ExchangeLayout) {
  StartManager();
  int coid = name_open(kMsgManagerName, 0);
  ASSERT_GT(coid, 0);
  uint8_t request[kMsgManagerRequestSize] = {};
  request[0] = REQ_MSG_GET;
  DbPutU16(request, 2, 16);
  DbPutU16(request, 4, 4);
  DbPutI32(request, 16, 16);
  uint8_t reply[512];
  std::memset(reply, 0xEE, sizeof reply);
  ASSERT_EQ(MsgSend(coid, request, sizeof request, reply, sizeof reply), 0);
  EXPECT_LE(MsgSendReplyLength(), static_cast<size_t>(kMsgManagerReplyMax));
  EXPECT_EQ(DbGetI16(reply, 6), 1);
  EXPECT_EQ(DbGetI32(reply, 20), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply + 44)), std::string(128, 'L'));

  DbPutI32(request, 16, 99);
  ASSERT_EQ(MsgSend(coid, request, sizeof request, reply, sizeof reply), 0);
  EXPECT_EQ(DbGetI16(reply, 6), 0) << "not found";

  // Anything but reading, storing and deleting a text is refused, and so is a message shorter
  // than its header; the manager goes on serving.
  request[0] = REQ_MSG_LOAD;
  EXPECT_EQ(MsgSend(coid, request, sizeof request, reply, sizeof reply), -1);
  request[0] = REQ_MSG_PUT;
  EXPECT_EQ(MsgSend(coid, request, 8, reply, sizeof reply), -1);
  // A put whose record does not fit its data is refused with status 0.
  ASSERT_EQ(MsgSend(coid, request, sizeof request, reply, sizeof reply), 0);
  EXPECT_EQ(DbGetI16(reply, 6), 0);
  request[0] = REQ_MSG_GET;
  DbPutI32(request, 16, 12);
  ASSERT_EQ(MsgSend(coid, request, sizeof request, reply, sizeof reply), 0);
  EXPECT_EQ(DbGetI32(reply, 20), 0xFF);
  EXPECT_STREQ(reinterpret_cast<char*>(reply + 44), "Pump\n");
  name_close(coid);

  // SIGTERM ends it and takes its name away.
  EXPECT_TRUE(manager_.Signal(SIGTERM));
  EXPECT_EQ(manager_.Wait(5000), 0);
  EXPECT_EQ(name_open(kMsgManagerName, 0), -1);
}

// Without a manager the texts come from the default server's store; the other requests
// browse, change, save and reload that store.
class ServerTextsTest : public MsgManagerTest {
 protected:
  void SetUp() override {
    MsgManagerTest::SetUp();
    setenv("MVRNODE", "1", 1);
    setenv("DOVREL_NODENAME", "node1", 1);
    setenv("SRVRNAME", "T1", 1);
    setenv("SRVRLIST", "T1,[1]/net/node1", 1);
    ResetClient();
    server_ = Child(BinPath("msg_script_server"), {"-n", "T1", "-l", log_});
    ASSERT_TRUE(server_.ok());
    ASSERT_TRUE(WaitForName("MRTDBS/T1", 5000));
    ASSERT_NE(DefaultServerAttach(64000), nullptr);
  }
  void TearDown() override {
    ResetClient();
    unsetenv("SRVRNAME");
    unsetenv("SRVRLIST");
    MsgManagerTest::TearDown();
  }
  static void ResetClient() {
    GetMsgReset();
    ZarnServerListReset();
    ZarnTransportReset();
    ZarnPathsReset();
  }
  // Request codes the server received so far, the state requests left out.
  std::vector<int> Received() {
    std::vector<int> codes;
    std::string text = dovrel::test::ReadFile(log_);
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      int code = atoi(text.substr(at, end - at).c_str());
      if (code != 23) codes.push_back(code);
      at = end + 1;
    }
    return codes;
  }

  std::string log_ = conf_ / "requests";
  Child server_;
};

TEST_F(ServerTextsTest, GetMsgThroughTheServer) {
  struct {
    int number;
    std::string text;
    int attribute;
  } cases[] = {
      {12, "Pump", 0xFF},
      {13, "trailing", 0},
      {14, kPumpCp866 + " 1", 3},
      {16, std::string(128, 'L'), 0},
      {28045, "Узел", 7},
      {28012, "MNI:28012", -1},
      {0, "MNI:0", -1},
  };
  for (auto& c : cases) {
    int attribute = -1;
    const char* text = GetMsg(c.number, &attribute);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), c.text) << c.number;
    EXPECT_EQ(attribute, c.attribute) << c.number;
  }
  int attribute = -1;
  EXPECT_STREQ(ReadMsg(nullptr, 15, &attribute), "A\nB");
  EXPECT_STREQ(ReadMsg("T1", 99, &attribute), "MNI:99");
  EXPECT_EQ(ReadMsg("T9", 99, &attribute), nullptr) << "unknown server";

  // A manager, once it runs, comes first: a text the server holds only in memory is not
  // the manager's.
  char text[] = "only in the server";
  ASSERT_EQ(PutMsg(nullptr, 300, 1, text), 1);
  EXPECT_STREQ(GetMsg(300, nullptr), "only in the server");
  StartManager();
  GetMsgReset();
  EXPECT_STREQ(GetMsg(300, nullptr), "M.E. 300");
  EXPECT_STREQ(GetMsg(12, nullptr), "Pump");
}

TEST_F(ServerTextsTest, BrowseStoreDeleteSaveReload) {
  std::vector<int> walked;
  int number = 0, attribute = 0;
  while (const char* text = ReadNextMsg(nullptr, &number, &attribute)) {
    walked.push_back(number);
    if (number == 12) {
      EXPECT_STREQ(text, "Pump");
      EXPECT_EQ(attribute, 0xFF);
    }
    ASSERT_LT(walked.size(), 20u);
  }
  EXPECT_EQ(walked, (std::vector<int>{12, 13, 14, 15, 16, 200})) << "28000 and above not browsed";

  std::vector<int> before = Received();
  char text[] = "text";
  EXPECT_EQ(PutMsg(nullptr, 0, 0, text), -1);
  EXPECT_EQ(PutMsg(nullptr, 24000, 0, text), -1);
  EXPECT_EQ(DeleteMsg(nullptr, 0), -1);
  EXPECT_EQ(DeleteMsg(nullptr, 24000), -1);
  EXPECT_EQ(Received(), before) << "refused numbers send nothing";

  std::string long_text(200, 'Q');
  EXPECT_EQ(PutMsg(nullptr, 23999, 0x10, long_text.data()), 1);
  EXPECT_EQ(strlen(long_text.c_str()), 128u) << "the caller's string is cut";
  EXPECT_EQ(std::string(ReadMsg(nullptr, 23999, &attribute)), std::string(128, 'Q'));
  EXPECT_EQ(attribute, 0x10);
  char comma[] = "a,b";
  EXPECT_EQ(PutMsg(nullptr, 201, 0, comma), 0) << "the file could not hold it";
  char two_lines[] = "first\nsecond";
  EXPECT_EQ(PutMsg(nullptr, 12, 0x20, two_lines), 1);
  EXPECT_EQ(DeleteMsg(nullptr, 13), 1);
  EXPECT_EQ(DeleteMsg(nullptr, 13), 0);

  EXPECT_EQ(SaveMsgFile(nullptr), 1);
  std::string saved = dovrel::test::ReadFile(conf_ / "System/Messages");
  EXPECT_NE(saved.find("12,00000020,first\\nsecond\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("\n13,"), std::string::npos) << saved;
  EXPECT_NE(saved.find("23999,00000010," + std::string(128, 'Q') + "\n"), std::string::npos);
  EXPECT_EQ(saved.find("28045"), std::string::npos) << "only 0-23999 are saved";

  // The reload reads the files again: the defaults win over the saved custom texts.
  EXPECT_EQ(PutMsg(nullptr, 23999, 0, text), 1);
  EXPECT_EQ(LoadMsgFile(nullptr), 1);
  EXPECT_STREQ(ReadMsg(nullptr, 12, &attribute), "Pump");
  EXPECT_STREQ(ReadMsg(nullptr, 13, &attribute), "trailing") << "deleted only in memory";
  EXPECT_EQ(std::string(ReadMsg(nullptr, 23999, &attribute)), std::string(128, 'Q'));
  EXPECT_EQ(Received().back(), 240);
}

// A server lost while a text is asked for ends no program: the text is missing, the program
// goes on.
TEST_F(ServerTextsTest, LostServerEndsNoProgram) {
  EXPECT_STREQ(GetMsg(12, nullptr), "Pump");
  server_.Kill();
  EXPECT_EQ(ReadMsg(nullptr, 12, nullptr), nullptr);
  EXPECT_STREQ(GetMsg(12, nullptr), "");
}
