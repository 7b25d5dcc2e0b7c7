// What the point, write and clock tests share: a rights file with its checksum, a plant of
// records with the fields the requests look at, request builders, and the test process as a
// client of the server (to read back what NetGate wrote).
#pragma once

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/RequestType.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "gateways/NetGate/ngwconf.h"
#include "gateways/NetGate/ngwreq_values.h"
#include "gateways/NetGate/tests/ngw_fixture.h"
#include "client/RecordHeader.h"
#include "server/Zarn/dbfiles.h"
#include "server/Zarn/model.h"

namespace ngw_values_test {

using namespace ngw_test;

struct Rights {
  std::string computer, user;
  int rights;
};

// The rights file with the checksum line NetGate checks.
inline std::string RightsText(const std::vector<Rights>& lines) {
  std::string text = "# rights of the test\n";
  std::uint32_t crc = 0;
  std::uint64_t length = 0;
  for (const Rights& r : lines) {
    text += "\"" + r.computer + "\" \"" + r.user + "\" " + std::to_string(r.rights) + "\n";
    std::int32_t v = r.rights;
    crc = ngw_cksum_update(crc, r.computer.data(), r.computer.size());
    crc = ngw_cksum_update(crc, r.user.data(), r.user.size());
    crc = ngw_cksum_update(crc, &v, 4);
    length += r.computer.size() + r.user.size() + 4;
  }
  char sum[32];
  std::snprintf(sum, sizeof sum, "CRC = %x\n", ngw_cksum_finish(crc, length));
  return text + sum;
}

// One record of the plant with the fields a test needs set on its image.
struct PlantPoint {
  std::string group;
  int type;
  std::string name;
  std::function<void(RecordData&)> fill;
};

// Record types of the test trees plus accumulators and multi-state points of the sizes
// NetGate reads.
inline const char* kValuesRecTypes =
    "Numeric,1,480,14\n"
    "Logical,2,512,14\n"
    "Text,3,600,6\n"
    "Accumulator,4,460,14\n"
    "MultiState,6,296,14\n";

inline std::string EnvValue(const std::vector<std::string>& env, const std::string& key) {
  for (const std::string& e : env)
    if (e.rfind(key + "=", 0) == 0) return e.substr(key.size() + 1);
  return "";
}

// Writes the group files and real-time values of the plant through the server's own code.
inline void WriteValuesPlant(zarn_test::ZarnTree& tree, const std::vector<PlantPoint>& points) {
  std::string mvr = EnvValue(tree.Env(), "MVRPATH");
  ASSERT_TRUE(WriteFile(mvr + "/default/RecTypes.dat", kValuesRecTypes));
  ASSERT_EQ(InitDatabase(zarn_test::kServer), 0);
  SetDatabaseDirs(mvr + "/default", tree.conf() + "/Database");
  ASSERT_GT(LoadRecTypes((mvr + "/default/RecTypes.dat").c_str()), 0);
  for (const PlantPoint& p : points) {
    DbGroup* g = AddGroup(p.group.c_str());
    ASSERT_TRUE(g);
    DbItem* item = FindItem(g, std::uint8_t(p.type));
    if (!item) item = AddItem(g, std::uint8_t(p.type), GetGlobRecordSize(std::uint8_t(p.type)));
    ASSERT_TRUE(item);
    std::vector<std::uint8_t> data(std::size_t(item->dataSize), 0);
    RecordData d(data.data(), data.size());
    d.Put<double>(RecHead::TimeStamp, 1700000000.25);
    if (p.fill) p.fill(d);
    ASSERT_TRUE(AddRecord(item, p.name.c_str(), 0, g->number, data.data(), data.size()))
        << p.name;
  }
  SaveDatabase(nullptr, false);
  SaveDatabase(nullptr, true);
  SaveAllRtValues();
  FreeDatabase();
}

// Makes the test process a client of the tree's server (reads back records).
inline void BecomeClient(const NetGateRun& run) {
  dovrel::test::SetEnvironment(run.Env());
  ASSERT_NE(ClientServerAttach(64000, zarn_test::kServer), nullptr);
}

inline std::vector<std::uint8_t> ReadRecord(int index, int type, int size) {
  std::vector<std::uint8_t> buf(std::size_t(size), 0);
  std::uint16_t idx = std::uint16_t(index);
  int st = CSQuery(REQ_READ_RECORD_BY_INDEX, zarn_test::kServer, nullptr, type, nullptr, &idx,
                   nullptr, size, buf.data());
  if (st != 1) buf.clear();
  return buf;
}

inline int IndexOf(const char* group, int type, const char* name) {
  std::uint32_t i = CSGetIndex(zarn_test::kServer, group, type, name);
  return i ? int(i & 0xFFFF) : 0;
}

// ---- Request builders ------------------------------------------------------------------------

inline void PutName(std::vector<std::uint8_t>& d, std::size_t at, const std::string& name) {
  std::memcpy(d.data() + at, name.data(), std::min<std::size_t>(name.size(), 81));
}

// Request 12: the point type in ret_code, the two 81-byte names.
inline std::vector<std::uint8_t> ConstInfoReq(int id, int type, const std::string& group,
                                              const std::string& point) {
  std::vector<std::uint8_t> d(162, 0);
  PutName(d, 0, group);
  PutName(d, 81, point);
  return Pack(12, id, type, 0, 0, d);
}

// The value part of request 13 by point type.
inline std::vector<std::uint8_t> NumberValue(double v) {
  std::vector<std::uint8_t> b(8);
  std::memcpy(b.data(), &v, 8);
  return b;
}
inline std::vector<std::uint8_t> StateValue(int s) { return {std::uint8_t(s)}; }
constexpr int kOwnLength = 0x7FFFFFFF;  // the length field says the text's own length
inline std::vector<std::uint8_t> TextValue(const std::string& t, int length = kOwnLength) {
  std::vector<std::uint8_t> b(2 + t.size());
  std::int16_t n = std::int16_t(length == kOwnLength ? int(t.size()) : length);
  std::memcpy(b.data(), &n, 2);
  std::memcpy(b.data() + 2, t.data(), t.size());
  return b;
}

inline std::vector<std::uint8_t> WriteData(int type, const std::string& group,
                                           const std::string& point,
                                           const std::vector<std::uint8_t>& value,
                                           const std::string& computer, const std::string& user) {
  std::vector<std::uint8_t> d(164 + value.size() + computer.size() + 1 + user.size() + 1, 0);
  std::int16_t t = std::int16_t(type);
  std::memcpy(d.data(), &t, 2);
  PutName(d, 2, group);
  PutName(d, 83, point);
  std::size_t at = 164;
  std::memcpy(d.data() + at, value.data(), value.size());
  at += value.size();
  std::memcpy(d.data() + at, computer.data(), computer.size());
  at += computer.size() + 1;
  std::memcpy(d.data() + at, user.data(), user.size());
  return d;
}

inline std::vector<std::uint8_t> WriteReq(int id, int limit, int type, const std::string& group,
                                          const std::string& point,
                                          const std::vector<std::uint8_t>& value,
                                          const std::string& computer, const std::string& user) {
  return Pack(13, id, 0, limit, 0, WriteData(type, group, point, value, computer, user));
}

// Sends one request and reads its one answer.
inline bool Ask(TcpClient& c, const std::vector<std::uint8_t>& req, Answer& a,
                int timeout_ms = 10000) {
  return c.Send(req) && c.Read(a, timeout_ms);
}

}  // namespace ngw_values_test
