// NetGate against hostile clients: a few thousand random and mutated requests over loopback
// (fixed seed), then NetGate must still be running and answer a valid request. Under the
// sanitizer build NetGate stops at the first report, so a fault shows as a dead gateway.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "gateways/NetGate/tests/values_fixture.h"

using namespace ngw_values_test;

namespace {

void PutF64(std::vector<std::uint8_t>& d, std::size_t at, double v) {
  if (at + 8 <= d.size()) std::memcpy(d.data() + at, &v, 8);
}

// Times a client may send that no clock reaches.
double OddTime(std::mt19937& rng) {
  const double odd[] = {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(),
                        1e300, -1e300, 9.3e18, -9.3e18, 0, -1, 1e12, 4e9};
  return odd[rng() % std::size(odd)];
}

// A well-formed request of a served type, to be mutated.
std::vector<std::uint8_t> Template(std::mt19937& rng, int id) {
  switch (rng() % 10) {
    case 0: return Pack(52, id);
    case 1: return Pack(63, id);
    case 2: return ConstInfoReq(id, 1, "PLANT", "P1");
    case 3: {
      std::vector<std::uint8_t> d;
      int n = int(rng() % 40);
      for (int i = 0; i < n; ++i) {
        d.push_back(std::uint8_t(rng() % 8));
        d.push_back(0);
        d.push_back(std::uint8_t(rng() % 4));
        d.push_back(0);
      }
      return Pack(60, id, n, int(rng() % 3) - 1, 0, d);
    }
    case 4:
      return WriteReq(id, int(rng() % 6), 1, "PLANT", "P1", NumberValue(2.5), "127.0.0.1", "u");
    case 5: {
      std::vector<std::uint8_t> d(16 + 6 + 3, 0);
      PutF64(d, 0, rng() % 2 ? OddTime(rng) : 1e9);
      PutF64(d, 8, rng() % 2 ? OddTime(rng) : 2e9);
      std::memcpy(d.data() + 16, "PLANT", 5);
      std::memcpy(d.data() + 22, "P1", 2);
      return Pack(80, id, 1, 6, 3, d);
    }
    case 6: {
      std::vector<std::uint8_t> d(24 + 6 + 3, 0);
      std::int32_t bounds = int(rng() % 2), limit = int(rng() % 5) - 1;
      std::memcpy(d.data(), &bounds, 4);
      std::memcpy(d.data() + 4, &limit, 4);
      PutF64(d, 8, rng() % 2 ? OddTime(rng) : 1e9);
      PutF64(d, 16, rng() % 2 ? OddTime(rng) : 2e9);
      std::memcpy(d.data() + 24, "PLANT", 5);
      std::memcpy(d.data() + 30, "P1", 2);
      return Pack(81, id, 1, 6, 3, d);
    }
    case 7: {
      int T = 1 + int(rng() % 4);
      std::vector<std::uint8_t> d(16 + 8 * std::size_t(T), 0);
      std::int16_t g = 6, p = 3;
      std::memcpy(d.data(), &g, 2);
      std::memcpy(d.data() + 2, &p, 2);
      std::memcpy(d.data() + 4, "PLANT", 5);
      std::memcpy(d.data() + 10, "P1", 2);
      for (int i = 0; i < T; ++i) PutF64(d, 16 + 8 * std::size_t(i), OddTime(rng));
      return Pack(86, id, 1, T, 0, d);
    }
    case 8: return Pack(110, id, 0, int(rng() % 200) - 100);
    default: {
      std::vector<std::uint8_t> d(16, 0);
      std::int32_t s = rng() % 2 ? 0 : std::int32_t(rng());
      std::memcpy(d.data(), &s, 4);
      return Pack(112, id, 0, int(std::int16_t(rng())), 0, d);
    }
  }
}

std::vector<std::uint8_t> Mutate(std::vector<std::uint8_t> r, std::mt19937& rng) {
  switch (rng() % 6) {
    case 0: return r;   // as it is
    case 1:             // bytes of the data flipped
      for (int i = 0, n = 1 + int(rng() % 8); i < n && r.size() > TCPPACK_HEADER; ++i)
        r[TCPPACK_HEADER + rng() % (r.size() - TCPPACK_HEADER)] = std::uint8_t(rng());
      return r;
    case 2: {           // a header field (not data_len) at random
      const std::size_t fields[] = {TCPPACK_OFF_RET_CODE, TCPPACK_OFF_ANY1, TCPPACK_OFF_ANY2,
                                    TCPPACK_OFF_PACKET_NO, TCPPACK_OFF_MSG_TYPE};
      std::size_t at = fields[rng() % std::size(fields)];
      std::int16_t v = rng() % 2 ? std::int16_t(rng()) : std::int16_t(int(rng() % 200) - 100);
      std::memcpy(r.data() + at, &v, 2);
      return r;
    }
    case 3: {           // data cut or grown, data_len kept right
      std::size_t data = r.size() - TCPPACK_HEADER;
      std::size_t n = rng() % 2 ? (data ? rng() % data : 0) : data + rng() % 64;
      if (n > std::size_t(TCPPACK_MAX_DATA)) n = TCPPACK_MAX_DATA;
      r.resize(TCPPACK_HEADER + n, std::uint8_t(rng()));
      std::int16_t len = std::int16_t(n);
      std::memcpy(r.data() + TCPPACK_OFF_DATA_LEN, &len, 2);
      return r;
    }
    case 4: {           // the whole data random, of random length
      std::size_t n = rng() % (TCPPACK_MAX_DATA + 1);
      r.resize(TCPPACK_HEADER + n);
      for (std::size_t i = TCPPACK_HEADER; i < r.size(); ++i) r[i] = std::uint8_t(rng());
      std::int16_t len = std::int16_t(n);
      std::memcpy(r.data() + TCPPACK_OFF_DATA_LEN, &len, 2);
      return r;
    }
    default:            // names without their ends
      for (std::size_t i = TCPPACK_HEADER; i < r.size(); ++i)
        if (r[i] == 0) r[i] = 'A';
      return r;
  }
}

TEST(NetGateFuzz, SurvivesRandomAndMutatedRequests) {
  NetGateRun run;
  WriteFile(run.cfg(), RightsText({{"127.0.0.1", "u", 3}}));
  // P1 collects history, so the history requests reach their searches.
  WriteValuesPlant(run.tree(), {{"PLANT", 1, "P1", [](RecordData& d) {
                                   d.Put<std::uint32_t>(RecHead::Flags, RecordFlag::Historian);
                                 }},
                                {"PLANT", 3, "T1", nullptr}});
  Child zarn = run.tree().StartServing({"-d"}, {"SRVRLIST=T1,[0]/net/ngwnode"});
  dovrel::test::TempDir dir;
  // At log level 4 the requests' fields go into the logs too.
  Child ngw = run.Start({"-m", "4"}, {"DOVREL_NGW_CLOCK_FILE=" + (dir / "clock"),
                             "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"});
  auto c = std::make_unique<TcpClient>(run.port());
  ASSERT_TRUE(c->ok());
  Answer a;
  ASSERT_TRUE(WaitUntil([&] { return c->Send(Pack(52, 1)) && c->Read(a) && a.h.ret_code == 1; },
                        15000));

  std::mt19937 rng(20261213);
  int answered = 0;
  for (int i = 0; i < 3000; ++i) {
    const int id = i % 30000 + 100;
    std::vector<std::uint8_t> req;
    bool noise = rng() % 20 == 0;
    if (noise) {
      // Pure noise, a header with any data_len included: the stream is lost after it.
      req.resize(rng() % 64);
      for (auto& b : req) b = std::uint8_t(rng());
    } else {
      req = Mutate(Template(rng, id), rng);
    }
    bool alive = c->Send(req);
    // A 52 behind it: once its answer is read, NetGate has dealt with the request (answered
    // it or not, as the request deserves).
    if (noise || !alive || !c->Send(Pack(52, -id))) alive = false;
    bool done = false;
    auto start = std::chrono::steady_clock::now();
    while (alive && c->Read(a, 10000)) {
      if (a.h.pack_ID == -id && a.h.msg_type == 52) {
        done = true;
        break;
      }
    }
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(9))
        << "NetGate did not answer, request " << i;
    answered += done;
    if (!done) {
      ASSERT_EQ(ngw.Wait(0), -1) << "NetGate ended after request " << i;
      c = std::make_unique<TcpClient>(run.port());
      ASSERT_TRUE(c->ok()) << "no connection after request " << i;
    }
  }
  // Most requests left the connection usable.
  EXPECT_GT(answered, 2000);
  // Still serving: a fresh client gets its answers.
  ASSERT_EQ(ngw.Wait(0), -1) << "NetGate ended";
  TcpClient last(run.port());
  ASSERT_TRUE(last.ok());
  ASSERT_TRUE(Ask(last, Pack(52, 77), a));
  EXPECT_EQ(a.h.pack_ID, 77);
  EXPECT_EQ(a.h.ret_code, 1);
  ASSERT_TRUE(Ask(last, ConstInfoReq(78, 1, "PLANT", "P1"), a));
  EXPECT_EQ(a.h.pack_ID, 78);
  EXPECT_EQ(a.h.ret_code, 0);
  EXPECT_EQ(a.h.data_len, PCI_SIZE);
}

}  // namespace
