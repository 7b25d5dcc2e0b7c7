// The access and menu tests' own tree: a configuration and installation root per test, the
// real server started on them as node 1 ("node1"), and the client library attached to it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/faultlog.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "platform/ipc/ipc.h"
#include "platform/testsupport/testsupport.h"
#include "server/Zarn/dbfiles.h"
#include "server/Zarn/model.h"
#include "server/Zarn/tests/plant_files.h"

namespace am_test {

namespace ts = dovrel::test;
constexpr const char* kServer = "AM1";

inline const char* kRecTypes =
    "Numeric,1,480,14\n"
    "Logical,2,512,14\n"
    "Text,3,600,6\n";

struct Plant {
  std::string group;
  uint8_t type;
  std::string name;
  uint32_t flags = 0;
  uint16_t ioServer = 0;
};

class Tree {
 public:
  Tree() {
    conf_ = tmp_ / "conf";
    mvr_ = tmp_ / "mvr";
    for (const std::string& d :
         {conf_, conf_ + "/Database", conf_ + "/System", mvr_, mvr_ + "/default"})
      ::mkdir(d.c_str(), 0777);
    EXPECT_EQ(::symlink(DOVREL_BIN_DIR, (mvr_ + "/bin").c_str()), 0);
    ts::WriteFile(mvr_ + "/default/RecTypes.dat", kRecTypes);
    // This process is node 1 too, and finds its files in the same tree.
    Become(1);
    setenv("CONFPATH", conf_.c_str(), 1);
    setenv("MVRPATH", mvr_.c_str(), 1);
    ZarnPathsReset();
  }
  ~Tree() {
    ZarnServerListReset();
    ZarnTransportReset();
    unsetenv("CONFPATH");
    unsetenv("MVRPATH");
    unsetenv("SRVRLIST");
    unsetenv("SRVRNAME");
    ZarnPathsReset();
  }

  std::string db(const std::string& file) const { return conf_ + "/Database/" + file; }
  std::string def(const std::string& file) const { return mvr_ + "/default/" + file; }

  // Group files written with the server's own file code.
  void WritePlant(const std::vector<Plant>& records) {
    std::vector<plant_files::Record> plant;
    for (const Plant& p : records)
      plant.push_back({.group = p.group, .type = p.type, .name = p.name, .flags = p.flags,
                       .ioServer = p.ioServer});
    ASSERT_NO_FATAL_FAILURE(
        plant_files::Build(kServer, mvr_ + "/default", conf_ + "/Database", plant));
    SaveDatabase(nullptr, false);
    FreeDatabase();
  }

  // The server as node 1; waits until it serves: its name is registered early, and until
  // the messenger's verdict is in, clients are refused.
  ts::Child StartServer();

  // This process as node n ("node<n>"), attached afresh to the server on node 1.
  bool AttachAs(int node) {
    Become(node);
    setenv("SRVRLIST", (std::string(kServer) + ",[1]/net/node1").c_str(), 1);
    setenv("SRVRNAME", kServer, 1);
    // A server just started may not have settled on being active yet.
    return ts::WaitUntil(
        [] {
          ZarnServerListReset();
          ZarnTransportReset();
          ZarnPathsReset();
          return ClientServerAttach(4000, kServer) != nullptr;
        },
        10000);
  }

  std::string FaultLogText() const {
    std::string all = ts::ReadFile(conf_ + "/System/FaultLog.dat");
    std::string text;
    for (size_t at = 0; at + 240 <= all.size(); at += 240)
      text += std::string(all.c_str() + at) + "\n";
    return text;
  }

 private:
  static void Become(int node) {
    setenv("MVRNODE", std::to_string(node).c_str(), 1);
    setenv("DOVREL_NODENAME", ("node" + std::to_string(node)).c_str(), 1);
  }

  ts::RunDir run_;
  ts::TempDir tmp_;
  std::string conf_, mvr_;
};

// A raw request on a connection of its own (for headers the library would not write).
class RawClient {
 public:
  RawClient() { coid_ = name_open((std::string("MRTDBS/") + kServer).c_str(), 0); }
  ~RawClient() {
    if (coid_ > 0) name_close(coid_);
  }
  bool ok() const { return coid_ > 0; }
  uint8_t* Request(int type, int headerSize, int node, int dataLength = 0) {
    std::memset(buf_.data(), 0, 1024);
    DbPutU16(buf_.data(), DBMSG_OFF_TYPE, uint16_t(type));
    DbPutU16(buf_.data(), DBMSG_OFF_HEADER_SIZE, uint16_t(headerSize));
    DbPutU16(buf_.data(), DBMSG_OFF_DATA_LENGTH, uint16_t(dataLength));
    DbPutI32(buf_.data(), DBMSG_OFF_NODE, node);
    DbPutU8(buf_.data(), DBMSG_OFF_FLAGS, DBMSG_FLAG_CLIENT);
    return buf_.data();
  }
  long Send(size_t len) {
    std::vector<uint8_t> out(buf_.begin(), buf_.begin() + long(len));
    if (MsgSend(coid_, out.data(), len, buf_.data(), buf_.size()) < 0) return -1;
    return long(MsgSendReplyLength());
  }
  uint8_t* buf() { return buf_.data(); }

 private:
  int coid_ = -1;
  std::vector<uint8_t> buf_ = std::vector<uint8_t>(ZARN_MAX_MESSAGE);
};

inline ts::Child Tree::StartServer() {
  ts::Child c(ts::BinPath("Zarn"), {"-d", "-H", "-E"},
              {"CONFPATH=" + conf_, "MVRPATH=" + mvr_, std::string("SRVRNAME=") + kServer,
               "SRVRLIST=", "MVRNODE=1", "DOVREL_NODENAME=node1"});
  EXPECT_TRUE(c.ok());
  EXPECT_TRUE(ts::WaitForName(std::string("MRTDBS/") + kServer, 15000));
  bool serving = ts::WaitUntil(
      [] {
        RawClient probe;
        probe.Request(REQ_ACTIVE_OR_STANDBY, 20, 1);
        return probe.ok() && probe.Send(20) == 20;
      },
      15000);
  EXPECT_TRUE(serving);
  return c;
}

}  // namespace am_test
