// FieldLink against a hostile OPC side: a few thousand random and mutated bridge messages over
// loopback (fixed seed), then FieldLink must still be running and answer a valid message.
// Under the sanitizer build FieldLink stops at the first report, so a fault shows as a dead
// bridge.
#include <gtest/gtest.h>

#include <ctime>
#include <random>

#include "gateways/FieldLink/tests/fieldlink_fixture.h"

using namespace fieldlink_test;

namespace {

// The types FieldLink serves, and a few it does not.
const int kTypes[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                      18, 19, 20, 52, 55, 56, 60, 61, 62, 63, 64, 81, 82, 83, 84, 85, 86,
                      87, 88, 89, 91, 92, 93, 94, 96, 97, 98, 100, 101, 102, 103, 120, 123,
                      124, 125, 126, 127, 0, -1, 21, 300};

// A message of a type with fields that reach its work: names that exist, small counts, times
// near now; then bytes of it at random.
Msg Make(std::mt19937& rng) {
  const int type = kTypes[rng() % std::size(kTypes)];
  Msg m = M(type);
  for (std::size_t i = 4; i < m.size(); ++i) m[i] = std::uint8_t(rng() % 4 ? 0 : rng());
  switch (type) {
    case 17:
      bridge::PutI32(m.data(), 4, int(rng() % 8) - 1);
      bridge::PutI32(m.data(), 8, int(rng() % 6) - 2);
      PutText(m, 12, 81, "G");
      break;
    case 18:
      bridge::PutI32(m.data(), 4, int(rng() % 5));
      bridge::PutI32(m.data(), 12, std::int32_t(std::time(nullptr) - 86400));
      bridge::PutI32(m.data(), 16, std::int32_t(std::time(nullptr)));
      bridge::PutI32(m.data(), 20, int(rng() % 3) - 1);
      PutText(m, 24, 81, "G");
      PutText(m, 105, 81, "A");
      break;
    case 20:
      bridge::PutI32(m.data(), 4, std::int32_t(std::time(nullptr) - int(rng() % 3) * 86400));
      bridge::PutI32(m.data(), 8, int(rng() % 3) - 1);
      break;
    case 60:
    case 61:
    case 62:
    case 64:
      bridge::PutI16(m.data(), 4, int(rng() % 120) - 10);
      break;
    case 81:
    case 100: {
      static const char* const names[] = {"f", "sub/f", "../f", "/etc/passwd", "", "a/../../b"};
      static const char* const modes[] = {"r", "w", "a+", "rb", "bw", "r+", "x", ""};
      PutText(m, 6, 100, names[rng() % std::size(names)]);
      PutText(m, 106, 10, modes[rng() % std::size(modes)]);
      break;
    }
    case 83:
    case 84:
      bridge::PutI16(m.data(), 4, int(rng() % 2000) - 100);
      bridge::PutI16(m.data(), 6, int(rng() % 2000) - 100);
      break;
    default:
      break;
  }
  // Mutations: a few bytes anywhere but the type, or every zero byte filled.
  if (rng() % 2)
    for (int i = 0, n = 1 + int(rng() % 6); i < n; ++i) m[4 + rng() % (m.size() - 4)] = std::uint8_t(rng());
  if (rng() % 10 == 0)
    for (std::size_t i = 4; i < m.size(); ++i)
      if (m[i] == 0) m[i] = 'A';
  return m;
}

class FieldLinkFuzz : public FieldLinkEnv {};

TEST_F(FieldLinkFuzz, SurvivesRandomAndMutatedMessages) {
  ts::TempDir files;
  StartZarn({"-d"});
  StartLink({"-F", files.path(), "-Q"},
            {"UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"});
  std::mt19937 rng(20261213);
  int closed = 0;
  for (int i = 0; i < 2500; ++i) {
    Msg m = Make(rng);
    const int type = bridge::GetI16(m.data(), 0);
    Msg r = peer_.Ask(m);
    if (type == 200 || bridge::GetI16(r.data(), 0) != type) {
      ASSERT_EQ(link_.Wait(0), -1) << "FieldLink ended after message " << i << " type " << type;
      ASSERT_TRUE(peer_.Connect(port_)) << "no connection after message " << i;
      ++closed;
    }
    if (rng() % 200 == 0) {
      // Part of a message, then gone.
      Peer torn;
      ASSERT_TRUE(torn.Connect(port_));
      torn.SendRaw(m.data(), rng() % m.size());
    }
  }
  ASSERT_EQ(link_.Wait(0), -1) << "FieldLink ended";
  Peer last;
  ASSERT_TRUE(last.Connect(port_));
  Msg echo = M(9);
  bridge::PutI16(echo.data(), 2, 1234);
  Msg r = last.Ask(echo);
  EXPECT_EQ(bridge::GetI16(r.data(), 0), 9);
  EXPECT_EQ(bridge::GetI16(r.data(), 2), 1234);
  EXPECT_EQ(bridge::GetI16(last.Ask(M(63)).data(), 2), 0);
  EXPECT_EQ(Text(last.Ask(M(63)), 4), records_test::kServer);
  (void)closed;
}

}  // namespace
