// The point lookup and its diagnosis, in process against the real server.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "client/access.h"
#include "client/timestamp.h"
#include "gateways/NetGate/netgate.h"
#include "gateways/NetGate/ngwlog.h"
#include "gateways/NetGate/ngwreq.h"
#include "gateways/NetGate/ngwreq_values.h"
#include "gateways/NetGate/tests/ngw_fixture.h"

using namespace ngw_test;

namespace {

TEST(NetGatePoints, LookupTellsWhyAPointCannotBeRead) {
  NetGateRun run;
  dovrel::test::SetEnvironment(run.Env());
  make_log_files(1);
  Child zarn = run.StartServer();
  std::snprintf(GszServerName, sizeof GszServerName, "T1");
  GuAccessLevel = 240;
  ASSERT_TRUE(WaitUntil([] { return check_ZARN() == 1; }, 15000));
  std::uint16_t index = 0xFFFF;
  ASSERT_EQ(get_GrpPntRecord("T1", "PLANT", "P1", 1, &index, RecordDB), 0);
  EXPECT_NE(index, 0xFFFF);
  EXPECT_EQ(NgwGetF64(RecordDB + 12), 1.5);
  EXPECT_EQ(get_GrpPntRecord("T1", "PLANT", "T1TEXT", 3, &index, RecordDB), 0);
  EXPECT_EQ(get_GrpPntRecord("T1", "NOGROUP", "P1", 1, &index, RecordDB), -2);
  EXPECT_EQ(get_GrpPntRecord("T1", "PLANT", "NOPE", 1, &index, RecordDB), -3);
  EXPECT_EQ(get_GrpPntRecord("T1", "PLANT", "P1", 2, &index, RecordDB), -3);
  EXPECT_NE(run.Log("Err").find(Cp("  Тчк='NOPE' ОШИБКА чтения БД=-3")), std::string::npos);
  zarn.Kill();
  EXPECT_EQ(get_GrpPntRecord("T1", "PLANT", "P1", 1, &index, RecordDB), -1);
  // A client's name cannot start a line of its own in the logs.
  EXPECT_EQ(get_GrpPntRecord("T1", "PLANT", "NO\n01.01.26 FAKE", 1, &index, RecordDB), -1);
  EXPECT_NE(run.Log("Err").find(Cp("  Тчк='NO?01.01.26 FAKE'")), std::string::npos);
  EXPECT_EQ(run.Log("Err").find("\n01.01.26 FAKE"), std::string::npos);
  for (const char* v : {"SRVRNAME", "CONFPATH", "MVRPATH", "DOVREL_NGW_LOGDIR"}) unsetenv(v);
}

TEST(NetGatePoints, SizesByType) {
  int sizes[][3] = {{1, 472, 8}, {2, 500, 1}, {3, 592, 301}, {4, 460, 8}, {6, 296, 1}, {5, 0, 0}};
  for (auto& s : sizes) {
    EXPECT_EQ(getPointTypeSize(s[0]), s[1]) << s[0];
    EXPECT_EQ(valueSize(s[0]), s[2]) << s[0];
  }
}

// The seconds and milliseconds of a record's time stamp; a stamp the i32 cannot hold is 0.
TEST(NetGatePoints, DynamicValueTimes) {
  struct Case {
    double stamp;
    int seconds, millis;
  } cases[] = {{1700000000.25, 1700000000, 250}, {std::nan(""), 0, 0}, {1e300, 0, 0},
               {-HUGE_VAL, 0, 0}, {3e9, 0, 0}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> record(472, 0);
    std::memcpy(record.data() + 4, &c.stamp, 8);
    std::uint8_t out[64] = {};
    EncodeDynValueElem(1, record.data(), record.size(), 0, out);
    EXPECT_EQ(NgwGetI32(out + DYN_ELEM_SECONDS), c.seconds) << c.stamp;
    EXPECT_EQ(NgwGetI16(out + DYN_ELEM_MILLIS), c.millis) << c.stamp;
  }
  // Every millisecond of a stamp the server made is sent as it is: the f64 of most of them
  // lies just below it (.035 is .03499...).
  for (int ms = 0; ms < 1000; ++ms) {
    std::vector<std::uint8_t> record(472, 0);
    const double stamp = TimeStamp(1700000000, ms);
    std::memcpy(record.data() + 4, &stamp, 8);
    std::uint8_t out[64] = {};
    EncodeDynValueElem(1, record.data(), record.size(), 0, out);
    ASSERT_EQ(NgwGetI32(out + DYN_ELEM_SECONDS), 1700000000) << ms;
    ASSERT_EQ(NgwGetI16(out + DYN_ELEM_MILLIS), ms) << ms;
  }
}

}  // namespace
