// The message manager stand-in and the client's GetMsg against it, against a server's message
// store, and with neither running.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/msgtext.h"
#include "client/paths.h"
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

  // The manager goes: the text in flight reads as missing, then the server's store is asked
  // (none here, so the text is empty).
  EXPECT_EQ(manager_.Kill(), 128 + SIGKILL);
  EXPECT_STREQ(GetMsg(12, nullptr), "M.E. 12");
  EXPECT_STREQ(GetMsg(12, nullptr), "");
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

  // Anything but the text request is refused; the manager goes on serving.
  request[0] = REQ_MSG_PUT;
  EXPECT_EQ(MsgSend(coid, request, sizeof request, reply, sizeof reply), -1);
  EXPECT_EQ(MsgSend(coid, request, 8, reply, sizeof reply), -1);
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

TEST_F(MsgManagerTest, NeitherManagerNorServer) {
  int attribute = 42;
  EXPECT_STREQ(GetMsg(12, &attribute), "");
  EXPECT_EQ(attribute, 42);
  EXPECT_EQ(ReadMsg(nullptr, 12, &attribute), nullptr);
  int number = 0;
  EXPECT_EQ(ReadNextMsg(nullptr, &number, &attribute), nullptr);
  char text[] = "text";
  EXPECT_EQ(PutMsg(nullptr, 0, 0, text), -1);
  EXPECT_EQ(PutMsg(nullptr, 24000, 0, text), -1);
  EXPECT_EQ(PutMsg(nullptr, 1, 0, text), DB_RESULT_NOT_LOCATED);
  EXPECT_EQ(DeleteMsg(nullptr, 0), -1);
  EXPECT_EQ(DeleteMsg(nullptr, 24000), -1);
  EXPECT_EQ(DeleteMsg(nullptr, 23999), DB_RESULT_NOT_LOCATED);
  EXPECT_EQ(LoadMsgFile(nullptr), DB_RESULT_NOT_LOCATED);
  EXPECT_EQ(SaveMsgFile(nullptr), DB_RESULT_NOT_LOCATED);
}
