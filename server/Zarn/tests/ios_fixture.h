// The real server with records served by I/O servers, the simulating I/O server IOSim (started
// by the test or by the server from the tree's IOServers directory), and a plain client that
// reads the alarm and event list.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/AlarmEventRecord.h"
#include "client/controls.h"
#include "client/iosmgr.h"
#include "server/Zarn/tests/records_fixture.h"

namespace ios_test {

namespace ts = dovrel::test;
using records_test::Image;

// Control fields of the test records.
constexpr size_t kControlLink = 264, kControlTimeOut = 266;

class IosEnv : public records_test::RecordsEnv {
 protected:
  void TearDown() override {
    ControlsReset();
    IOSClientReset();
    RecordsEnv::TearDown();
  }

  // The installation root of the tree (beside its configuration root).
  std::string Mvr() const {
    std::string conf = tree_.conf();
    return conf.substr(0, conf.size() - 4) + "mvr";
  }

  // The server with a server list that names it, so the I/O servers it starts find it.
  // env: more of the server's environment.
  void StartServer(std::vector<std::string> env = {}) {
    setenv("MVRNODE", "1", 1);
    setenv("DOVREL_NODENAME", "node1", 1);
    setenv("CONFPATH", tree_.conf().c_str(), 1);
    std::string list = std::string(zarn_test::kServer) + ",[1]/net/node1";
    env.push_back("SRVRLIST=" + list);
    server_ = tree_.StartServing({"-d", "-E", "-H"}, env);
    setenv("SRVRLIST", list.c_str(), 1);
    setenv("SRVRNAME", zarn_test::kServer, 1);
    ResetClient();
    ControlsReset();
    ASSERT_NE(ClientServerAttach(64000, zarn_test::kServer), nullptr);
  }

  // Makes the simulator available to the server as IOServers/IOSim.
  void InstallSimulator() {
    std::string dir = Mvr() + "/IOServers";
    ::mkdir(dir.c_str(), 0777);
    ASSERT_EQ(::symlink(ts::BinPath("IOSim").c_str(), (dir + "/IOSim").c_str()), 0);
  }

  ts::Child StartSimulator(const std::vector<std::string>& args) {
    return ts::Child(ts::BinPath("IOSim"), args);
  }

  // A record served by I/O server ios, with a control link and a time-out; its index.
  int ServedRecord(const char* name, int type, double value, int ios, int link = 0,
                   int timeOut = 0) {
    std::vector<uint8_t> img = Image(type, value);
    RecordData d(img.data(), img.size());
    d.Put<uint16_t>(CommonRec::IoServerId, uint16_t(ios));
    d.Put<int16_t>(kControlLink, int16_t(link));
    d.Put<uint16_t>(kControlTimeOut, uint16_t(timeOut));
    if (type == 2) d.Put<int16_t>(LogicalRec::StateBits, 1);
    if (type == 1) {
      d.Put<double>(NumericRec::EuLow, 0);
      d.Put<double>(NumericRec::EuHigh, 1000);
      d.Put<double>(NumericRec::RawLow, 0);
      d.Put<double>(NumericRec::RawHigh, 1000);
    }
    return MakeRecord("PLANT", type, name, img);
  }

  uint32_t Flags(int index) {
    std::vector<uint8_t> head = Read(index, 68);
    return head.empty() ? 0xFFFFFFFFu : DbGetU32(head.data(), RecHead::Flags);
  }
  double Value(int index) {
    std::vector<uint8_t> head = Read(index, 68);
    return head.empty() ? -1e300 : DbGetF64(head.data(), RecHead::Value);
  }

  // Waits until I/O server id has announced count field buses.
  bool WaitForBuses(int id, int count = 1, int ms = 15000) {
    return ts::WaitUntil([&] { return GetNumFBs(nullptr, id) == count; }, ms);
  }
};

// A subscriber of the alarm list: every read gives the entries new since the last one.
class AlarmReader {
 public:
  AlarmReader() {
    c_.Request(40, 20);
    ok_ = c_.Send(20) >= 16 && c_.status() == 255;
  }
  bool ok() const { return ok_; }
  std::vector<AlarmEventRecord> Read() {
    std::vector<AlarmEventRecord> out;
    c_.Request(42, 20);
    if (c_.Send(20) < 20 || c_.status() != 1) return out;
    int n = DbGetI16(c_.buf(), 18);
    for (int i = 0; i < n; ++i) {
      AlarmEventRecord e;
      std::memcpy(&e, c_.buf() + 20 + size_t(i) * sizeof e, sizeof e);
      out.push_back(e);
    }
    return out;
  }

 private:
  zarn_test::Client c_;
  bool ok_ = false;
};

// Pids of the children of a process with that program name (from /proc, or a directory laid
// out like it).
inline std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name,
                                        const std::string& proc = "/proc") {
  std::vector<pid_t> out;
  DIR* d = opendir(proc.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    pid_t pid = pid_t(std::atoi(e->d_name));
    if (pid <= 0) continue;
    // A process that ends between the opening of its status and the reading fails the read
    // (ESRCH): ReadFile gives what it read, where a stream iterator would throw past closedir.
    std::string stat = ts::ReadFile(proc + "/" + e->d_name + "/stat");
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string comm = stat.substr(open + 1, close - open - 1);
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
    if (ppid == parent && comm == name && state != 'Z') out.push_back(pid);
  }
  closedir(d);
  return out;
}

}  // namespace ios_test
