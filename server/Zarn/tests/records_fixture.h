// The real server on a test's own tree with the client library attached to it, and helpers
// that build groups and records through the record requests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/AlarmEventRecord.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "client/RecordHeader.h"
#include "platform/proc/proc.h"
#include "server/Zarn/tests/zarn_tree.h"

namespace records_test {

namespace ts = dovrel::test;
using zarn_test::kServer;

constexpr int kNumericSize = 480, kLogicalSize = 512, kTextSize = 600;

// A record image of a type: the head with value (or state) and flags; the rest zero.
inline std::vector<uint8_t> Image(int type, double value, uint32_t flags = 0) {
  int size = type == 1 ? kNumericSize : type == 2 ? kLogicalSize : kTextSize;
  std::vector<uint8_t> d(size_t(size), 0);
  RecordData r(d.data(), d.size());
  r.Put<uint16_t>(RecHead::Type, uint16_t(type));
  if (type == 2)
    r.Put<uint8_t>(RecHead::State, uint8_t(value));
  else
    r.Put<double>(RecHead::Value, value);
  r.SetFlags(flags);
  return d;
}

// The historian writer the server started; -1 when there is none.
inline pid_t WriterOf(pid_t server) {
  pid_t pids[64];
  int n = proc_find_by_name("Ledgerline", pids, 64);
  for (int i = 0; i < n && i < 64; ++i) {
    std::string stat = ts::ReadFile("/proc/" + std::to_string(pids[i]) + "/stat");
    size_t name = stat.rfind(')');  // "pid (name) state ppid ..."
    char state = 0;
    int parent = 0;
    if (name != std::string::npos &&
        std::sscanf(stat.c_str() + name + 1, " %c %d", &state, &parent) == 2 && parent == server)
      return pids[i];
  }
  return -1;
}

class RecordsEnv : public ::testing::Test {
 protected:
  void TearDown() override {
    if (server_.ok()) server_ = ts::Child();  // ends it with the tasks it started
    ResetClient();
    for (const char* v : {"SRVRLIST", "SRVRNAME", "CONFPATH", "MVRNODE", "DOVREL_NODENAME",
                          "LEDGERLINE_HOLD"})
      unsetenv(v);
  }
  static void ResetClient() {
    ZarnServerListReset();
    ZarnTransportReset();
    ZarnPathsReset();
    RecordRequestsReset();
  }

  // Starts the server (its historian writer and reader too unless -H) and attaches to it.
  void StartZarn(const std::vector<std::string>& args = {"-d", "-E"}) {
    setenv("MVRNODE", "1", 1);
    setenv("DOVREL_NODENAME", "node1", 1);
    setenv("CONFPATH", tree_.conf().c_str(), 1);
    server_ = tree_.StartServing(args);
    setenv("SRVRLIST", (std::string(kServer) + ",[1]/net/node1").c_str(), 1);
    setenv("SRVRNAME", kServer, 1);
    ResetClient();
    ASSERT_NE(ClientServerAttach(64000, kServer), nullptr);
  }

  // Group, item and record through requests 1, 2 and 8; the record's index (0 on failure).
  int MakeRecord(const char* group, int type, const char* name, std::vector<uint8_t> image,
                 unsigned wantedIndex = 0) {
    ZarnQuery(1, nullptr, group, 0, nullptr, nullptr, nullptr, 0, 0, nullptr);
    ZarnQuery(2, nullptr, group, type, nullptr, nullptr, nullptr, 0, 0, nullptr);
    uint16_t index = uint16_t(wantedIndex);
    int status = ZarnQuery(8, nullptr, group, type, name, &index, nullptr, int(image.size()), 0,
                           image.data());
    return status == 1 ? index : 0;
  }

  // Reads size bytes of a record by index into a vector (empty on failure).
  std::vector<uint8_t> Read(int index, int size) {
    std::vector<uint8_t> out(size_t(size), 0);
    uint16_t idx = uint16_t(index);
    if (CSQuery(7, nullptr, nullptr, 0, nullptr, &idx, nullptr, size, out.data()) != 1)
      out.clear();
    return out;
  }

  // Writes a whole head image (or any bytes) by index with the raw request; the status.
  int WriteByIndex(int index, const std::vector<uint8_t>& bytes, int offset = 0,
                   int typeByte = 1) {
    zarn_test::Client c;
    uint8_t* m = c.Request(9, 32, int(bytes.size()));
    DbPutU8(m, 16, uint8_t(typeByte));
    DbPutU16(m, 18, uint16_t(index));
    DbPutI32(m, 24, int32_t(bytes.size()));
    DbPutI32(m, 28, offset);
    if (!bytes.empty()) std::memcpy(m + 32, bytes.data(), bytes.size());
    if (c.Send(32 + bytes.size()) < 16) return -1000;
    return c.status();
  }

  // The alarm list through a subscription of our own; the record alarms (kind 0) of index
  // that are new since the last call.
  void Subscribe() {
    if (!alarms_) alarms_ = std::make_unique<zarn_test::Client>();
    alarms_->Request(40, 20);
    ASSERT_GE(alarms_->Send(20), 16);
    ASSERT_EQ(alarms_->status(), 255);
    NewAlarms(0);  // what is in the list already
  }
  std::vector<AlarmEventRecord> NewAlarms(int idx) {
    std::vector<AlarmEventRecord> out;
    for (int reads = 0; reads < 100; ++reads) {
      alarms_->Request(42, 20);
      EXPECT_GE(alarms_->Send(20), 20);
      EXPECT_EQ(alarms_->status(), 1);
      int n = DbGetI16(alarms_->buf(), 18);
      for (int i = 0; i < n; ++i) {
        AlarmEventRecord e;
        std::memcpy(&e, alarms_->buf() + 20 + size_t(i) * sizeof e, sizeof e);
        if (e.kind == AlarmKind::RecordAlarm && e.index == idx) out.push_back(e);
      }
      if (n == 0) break;
    }
    return out;
  }

  zarn_test::ZarnTree tree_;
  ts::Child server_;
  std::unique_ptr<zarn_test::Client> alarms_;  // connected by Subscribe once the server runs
};

}  // namespace records_test
