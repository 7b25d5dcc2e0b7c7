// The bridge's conversions: OPC quality to quality flags, FILETIME, event file days, the
// time-out units and the zone offset field.
#include "gateways/FieldLink/bridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "gateways/FieldLink/fieldlink.h"

namespace {

// Checks the conversions and the time-out units against fixed numbers, without a server or a
// connection. State shared by the process is touched in two places: EventFileDays sets TZ and
// removes it at its end, and the last test leaves the time-out at 7500 ms.
TEST(BridgeConversions, QualityToFlags) {
  struct Case {
    int quality;
    std::uint32_t flags;
  } cases[] = {
      {0x00, 0x100},     {0x04, 0x8100},   {0x08, 0x10100}, {0x0C, 0x20100}, {0x10, 0x40100},
      {0x14, 0x80100},   {0x18, 0x100100}, {0x1C, 0x200100}, {0x20, 0x100},  {0x3C, 0x100},
      {0x40, 0x400},     {0x44, 0xC00},    {0x48, 0x400},   {0x4C, 0x400},   {0x50, 0x1400},
      {0x54, 0x2400},    {0x58, 0x4400},   {0x5C, 0x400},   {0x7C, 0x400},   {0x80, 0},
      {0xBC, 0},         {0xC0, 0},        {0xD8, 0x200},   {0xDC, 0x200},   {0xF8, 0x200},
      {0xFC, 0x200},     {0xC4, 0},        {0xE8, 0},       {0xC3, 0},       {0x03, 0x100},
      {0x1B, 0x100100},
  };
  // The quality is printed on failure, since the loop gives all cases the same line.
  for (const Case& c : cases) EXPECT_EQ(bridge::QualityToFlags(c.quality), c.flags) << c.quality;
}

TEST(BridgeConversions, FiletimeBothWays) {
  EXPECT_EQ(bridge::FILETIME_to_ZARNtime(116444736000000000ull), 0.0);
  std::uint64_t ft = 0;
  bridge::ZARNtime_to_FILETIME(0, &ft);
  EXPECT_EQ(ft, 116444736000000000ull);
  bridge::ZARNtime_to_FILETIME(1700000000.5, &ft);
  // The exact comparison holds because this sum is a multiple of 16, the spacing of doubles of
  // this size.
  EXPECT_EQ(ft, 116444736000000000ull + 17000000005000000ull);
  EXPECT_DOUBLE_EQ(bridge::FILETIME_to_ZARNtime(ft), 1700000000.5);
  bridge::ZARNtime_to_FILETIME(-2e10, &ft);  // before 1601
  EXPECT_EQ(ft, 0u);
  // Past the last FILETIME (about the year 60000) or endless: held at the last one.
  for (double late : {2e12, 1e300, HUGE_VAL}) {
    bridge::ZARNtime_to_FILETIME(late, &ft);
    EXPECT_EQ(ft, UINT64_MAX) << late;
  }
}

TEST(BridgeConversions, EventFileDays) {
  // Local midnight depends on the zone; with UTC fixed, the expected seconds hold on any machine.
  setenv("TZ", "UTC0", 1);
  tzset();
  EXPECT_EQ(bridge::get_time("260307"), 1772841600);
  EXPECT_EQ(bridge::get_time("991231"), 946598400);
  // One character short, then a letter among the digits: both are refused.
  EXPECT_EQ(bridge::get_time("26030"), -1);
  EXPECT_EQ(bridge::get_time("26x307"), -1);
  EXPECT_EQ(bridge::get_menu_day("07.03.26"), 1772841600);
  EXPECT_EQ(bridge::get_menu_day("07-03-26"), -1);
  char name[8];
  // The last second of the day must still give that day's name.
  bridge::get_filename(1772841600 + 86399, name);
  EXPECT_STREQ(name, "260307");
  std::time_t t = 1772841600;
  EXPECT_EQ(bridge::next_day(&t), 1772841600 + 86400);
  EXPECT_EQ(bridge::get_hour(1772841600 + 5 * 3600 + 59), 5);
  unsetenv("TZ");
  tzset();
}

TEST(BridgeConversions, TimeOutUnitsAndZoneField) {
  SetTimeout(20);
  EXPECT_EQ(TimeoutMs(), 1000);
  SetTimeout(30);
  EXPECT_EQ(TimeoutMs(), 1500);
  SetTimeout(150);
  EXPECT_EQ(TimeoutMs(), 7500);
  EXPECT_EQ(bridge::ClampZoneOffset(-3600), -3600);
  // 50400 seconds are 14 hours, more than the 16-bit field holds; both signs stop at the same
  // size.
  EXPECT_EQ(bridge::ClampZoneOffset(50400), 32767);
  EXPECT_EQ(bridge::ClampZoneOffset(-50400), -32767);
}

}  // namespace
