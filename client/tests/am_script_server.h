// A scripted server for the menu and access-manager client tests, forked from the test
// process before it uses messaging, registered as "MRTDBS/MX" on node 1. Answers:
//   menu requests (25-28, 67, 81, 112, 150), by the name field:
//     "empty"  status 1, no data;   "fail"  status 0 with data;
//     "short"  a header claiming 5000 bytes of data behind which only "A;B;" comes;
//     "long"   5000 bytes of "x", more than the client's exchange takes;
//     other    status 1, data "t=<type> s=<selector> l=<level> n=<name>;" (no terminator)
//   104  status 1, the names "q;p;" and a NUL at 192; for selector 1 the damaged "q;p"
//   100-103, 105, 106  status 1 when the record's name is "ok" or empty (the record back with
//        level 0x33, or the level sent for 102), else status 0 with byte 66 = 0x44
//   23, 0  active, status 1
// Every request code received is appended to the log file, one a line.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/DatabaseMsgHeader.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "platform/ipc/ipc.h"
#include "platform/testsupport/testsupport.h"

namespace am_script {

namespace ts = dovrel::test;

[[noreturn]] inline void Serve(const std::string& log) {
  name_attach_t* a = qnx6_name_attach(1, "MRTDBS/MX");
  if (!a) _exit(1);
  static uint8_t buf[ZARN_MAX_MESSAGE];
  for (;;) {
    _msg_info info{};
    int rcvid = MsgReceive(a->chid, buf, sizeof buf, &info);
    if (rcvid <= 0) continue;
    int code = DbMsgCode(buf);
    if (FILE* f = std::fopen(log.c_str(), "a")) {
      std::fprintf(f, "%d\n", code);
      std::fclose(f);
    }
    if (code == 23 || code == 0) {  // the state request of the attachment, the ping
      DbPutU8(buf, 12, 1);
      DbMsgSetStatus(buf, 1);
      MsgReply(rcvid, 0, buf, code == 23 ? 20 : 16);
    } else if (code == 104) {
      DbMsgSetStatus(buf, 1);
      DbMsgSetHeaderSize(buf, 192);
      const char* names = buf[66] == 1 ? "q;p" : "q;p;";
      size_t n = std::strlen(names) + 1;
      std::memcpy(buf + 192, names, n);
      DbMsgSetDataLength(buf, uint16_t(n));
      MsgReply(rcvid, 0, buf, 192 + n);
    } else if (code >= 100 && code <= 106) {
      std::string name(reinterpret_cast<char*>(buf + 16));
      bool ok = name.empty() || name == "ok";
      DbMsgSetStatus(buf, ok ? 1 : 0);
      if (code != 102 || !ok) buf[66] = ok ? 0x33 : 0x44;
      MsgReply(rcvid, 0, buf, 192);
    } else {
      std::string name(reinterpret_cast<char*>(buf + 16));
      char text[256];
      int n = std::snprintf(text, sizeof text, "t=%d s=%d l=%d n=%s;", buf[97], DbGetI16(buf, 98),
                            buf[100], name.c_str());
      DbMsgSetHeaderSize(buf, 16);
      DbMsgSetStatus(buf, name == "fail" ? 0 : 1);
      size_t len = size_t(n);
      if (name == "empty") len = 0;
      if (name == "long") {  // more than the client's 4000-byte exchange takes
        std::memset(buf + 16, 'x', 5000);
        DbMsgSetDataLength(buf, 5000);
        MsgReply(rcvid, 0, buf, 16 + 5000);
        continue;
      }
      if (name == "short") {
        std::memcpy(buf + 16, "A;B;", 4);
        DbMsgSetDataLength(buf, 5000);
        MsgReply(rcvid, 0, buf, 20);
        continue;
      }
      std::memcpy(buf + 16, text, len);
      DbMsgSetDataLength(buf, len);
      MsgReply(rcvid, 0, buf, 16 + len);
    }
  }
}

// Each test: its own run directory, node 1, the server forked and the library attached to it.
class ScriptedServer : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("MVRNODE", "1", 1);
    setenv("DOVREL_NODENAME", "node1", 1);
    setenv("CONFPATH", tmp_.path().c_str(), 1);
    setenv("SRVRLIST", "MX,[1]/net/node1", 1);
    setenv("SRVRNAME", "MX", 1);
    ZarnServerListReset();
    ZarnTransportReset();
    ZarnPathsReset();
    log_ = tmp_ / "requests";
    pid_ = fork();
    if (pid_ == 0) Serve(log_);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(ts::WaitForName("MRTDBS/MX", 5000));
    ASSERT_NE(ClientServerAttach(4000, "MX"), nullptr);
  }
  void TearDown() override {
    ZarnServerListReset();
    ZarnTransportReset();
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (const char* v : {"SRVRLIST", "SRVRNAME", "CONFPATH"}) unsetenv(v);
    ZarnPathsReset();
  }
  // Request codes received so far.
  std::vector<int> Received() const { return ts::ReadNumberLines(log_); }

  ts::RunDir run_;
  ts::TempDir tmp_;
  std::string log_;
  pid_t pid_ = -1;
};

}  // namespace am_script
