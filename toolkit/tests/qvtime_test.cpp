// Time texts with milliseconds, typed times read back and checked, components and month names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "client/msgtext.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvmask.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvtime.h"

namespace {

class QvTimeTest : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SRVRNAME");
    unsetenv("SRVRLIST");
    GetMsgReset();
    // A zone with summer time, so daylight saving is decided by the library as in the plant.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    PW_err_msg[0] = '\0';
  }
  void TearDown() override { GetMsgReset(); }

  static time_t Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    struct tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return mktime(&tm);
  }

  dovrel::test::RunDir run_;
};

TEST_F(QvTimeTest, MillisecondsAreWrittenOverTheFillRun) {
  const double t = static_cast<double>(Local(2009, 2, 1, 10, 11, 0)) + 1.2345;
  struct Case {
    const char* format;
    char fill;
    const char* ending;
  } cases[] = {
      {"%H:%M:%S.ttt", 0, "10:11:01.234"},
      {"%H:%M:%S.t", 0, "10:11:01.2"},
      {"%H:%M:%S.tt", 0, "10:11:01.23"},
      {"%H:%M:%S.tttt", 0, "10:11:01.234t"},  // beyond the third the fill stays
      {"%H:%M:%S,qqq", 'q', "10:11:01,234"},
      {"%H:%M:%S", 0, "10:11:01"},
  };
  for (const Case& c : cases) {
    char buf[64];
    int n = Qvdstrftime(buf, sizeof buf, c.format, c.fill, t);
    EXPECT_STREQ(buf, c.ending) << c.format;
    EXPECT_EQ(n, static_cast<int>(strlen(c.ending)));
  }
  // The default format.
  char buf[64];
  Qvdstrftime(buf, sizeof buf, nullptr, 0, t);
  EXPECT_STREQ(buf, "01/02/09 10:11:01.234");
  // A buffer too small keeps the text cut and terminated.
  Qvdstrftime(buf, 9, nullptr, 0, t);
  EXPECT_STREQ(buf, "01/02/09");
}

// A time value that is not a number, or beyond any date (a damaged value, a field read from
// a damaged record), has no text; it is never made up from an undefined conversion.
TEST_F(QvTimeTest, TimesNoDateStandsForHaveNoText) {
  for (double t : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300, 1e17}) {
    char buf[64];
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(Qvdstrftime(buf, sizeof buf, nullptr, 0, t), 0) << t;
    EXPECT_STREQ(buf, "") << t;
  }
  char buf[64];
  memset(buf, 'x', sizeof buf);
  EXPECT_EQ(Qvstrftime(buf, sizeof buf, nullptr, 0, static_cast<time_t>(1) << 62, 0), 0);
  EXPECT_STREQ(buf, "");
  // Typed seconds beyond any clock fail like any text that is no time.
  double t = 5;
  for (const char* text : {"01/02/2009 10:11:1e300", "01/02/2009 10:11:inf", "01/02/2009 10:11:nan"}) {
    EXPECT_EQ(get_double_time(text, &t), 0) << text;
    EXPECT_DOUBLE_EQ(t, 5) << text;
  }
}

TEST_F(QvTimeTest, FillLettersInsideMonthNamesAreNotMilliseconds) {
  // October's abbreviation carries a 't' in many languages: only literal fill counts.
  setenv("LC_ALL", "C", 1);
  char fmt[40];
  Qvmake_time_fmt_str("DD-MMM-YYYY", fmt);
  EXPECT_STREQ(fmt, "%d-%b-%Y");
  char buf[64];
  Qvdstrftime(buf, sizeof buf, fmt, 't', static_cast<double>(Local(2009, 10, 5)) + 0.987);
  EXPECT_STREQ(buf, "05-Oct-2009");
  Qvdstrftime(buf, sizeof buf, "%b t", 't', static_cast<double>(Local(2009, 10, 5)) + 0.987);
  EXPECT_STREQ(buf, "Oct 9");
}

// Every millisecond typed is the millisecond read, after a point or a decimal comma: a
// fraction such as .001 that binary cannot hold exactly is not cut to the one below.
TEST_F(QvTimeTest, TypedMillisecondsAreReadAsTyped) {
  const double base = static_cast<double>(Local(2009, 2, 1, 10, 11));
  for (int seconds : {0, 1, 7, 59})
    for (char mark : {'.', ','})
      for (int ms = 0; ms < 1000; ++ms) {
        char text[48];
        snprintf(text, sizeof text, "01/02/2009 10:11:%02d%c%03d", seconds, mark, ms);
        double t = 0;
        ASSERT_EQ(get_double_time(text, &t), 1) << text;
        ASSERT_EQ(std::floor(t), base + seconds) << text;
        ASSERT_EQ(std::llround((t - std::floor(t)) * 1000.0), ms) << text;
      }
}

TEST_F(QvTimeTest, TypedTimesAreReadBack) {
  double t = 0;
  ASSERT_EQ(get_double_time("01/02/2009 10:11:12.5", &t), 1);
  EXPECT_DOUBLE_EQ(t, static_cast<double>(Local(2009, 2, 1, 10, 11, 12)) + 0.5);
  // Seconds typed with a decimal comma, as on a Russian desk, keep their fraction.
  ASSERT_EQ(get_double_time("01.02.2009 10:11:12,5", &t), 1);
  EXPECT_DOUBLE_EQ(t, static_cast<double>(Local(2009, 2, 1, 10, 11, 12)) + 0.5);
  ASSERT_EQ(get_double_time("01.02.2009 10:11:12,250", &t), 1);
  EXPECT_DOUBLE_EQ(t, static_cast<double>(Local(2009, 2, 1, 10, 11, 12)) + 0.25);
  ASSERT_EQ(get_double_time("01/02/09", &t), 1);
  EXPECT_DOUBLE_EQ(t, static_cast<double>(Local(2009, 2, 1)));
  EXPECT_EQ(get_double_time("01/02", &t), 0);
  EXPECT_EQ(std::string(PW_err_msg).rfind("Msg#25035", 0), 0u) << PW_err_msg;
  EXPECT_NE(std::string(PW_err_msg).find("01/02"), std::string::npos);
  EXPECT_EQ(get_double_time(nullptr, &t), 0);
  EXPECT_EQ(get_double_time("", nullptr), 0);
  // A field beyond its calendar or clock is refused, never carried into another day or hour.
  t = 5;
  for (const char* text : {"32/01/2026", "31/04/2026", "29/02/2025", "00/12/2026", "15/13/2026",
                           "15/00/2026", "15/12/2026 24:00", "15/12/2026 10:60",
                           "15/12/2026 10:00:60", "-1/12/2026", "15/12/2026 -1:00"}) {
    EXPECT_EQ(get_double_time(text, &t), 0) << text;
    EXPECT_DOUBLE_EQ(t, 5) << text;
  }
  ASSERT_EQ(get_double_time("29/02/2024 23:59:59.5", &t), 1);
  EXPECT_DOUBLE_EQ(t, static_cast<double>(Local(2024, 2, 29, 23, 59, 59)) + 0.5);
  ASSERT_EQ(get_double_time("29/02/2000", &t), 1);
  EXPECT_DOUBLE_EQ(t, static_cast<double>(Local(2000, 2, 29)));

  struct Year {
    const char* text;
    int year;
  } years[] = {{"1/1/69", 2069}, {"1/1/70", 1970}, {"1/1/1999", 1999}, {"1/1/105", 2005}};
  for (const Year& y : years) {
    ASSERT_EQ(get_double_time(y.text, &t), 1) << y.text;
    EXPECT_DOUBLE_EQ(t, static_cast<double>(Local(y.year, 1, 1))) << y.text;
  }

  EXPECT_EQ(get_long_time("01/02/2009 10:11:12"), Local(2009, 2, 1, 10, 11, 12));
  EXPECT_EQ(get_long_time("01/02/2009 10:11"), 0);
  EXPECT_EQ(get_long_time(nullptr), 0);

  // With an order from the checker: month first, milliseconds at the end.
  int order[7];
  ASSERT_EQ(check_date_time_string("02/01/2009 10:11:12.250", "MM/DD/YYYY hh:mm:ss.ttt", order),
            7);
  EXPECT_DOUBLE_EQ(get_double_time2("02/01/2009 10:11:12.250", order),
                   static_cast<double>(Local(2009, 2, 1, 10, 11, 12)) + 0.25);
  EXPECT_DOUBLE_EQ(get_double_time2("01/02/09 10:11:12.5", nullptr),
                   static_cast<double>(Local(2009, 2, 1, 10, 11, 12)) + 0.5);
  EXPECT_EQ(get_double_time2("", order), 0.0);
  EXPECT_EQ(get_double_time2("x", order), 0.0);

  // The same fields beyond their calendar or clock through the other readers (HandEntry's and
  // ClockSet's): refused with text 25035, never carried into another day or hour.
  int day_first[7];
  ASSERT_EQ(check_date_time_string("15/12/2026 10:11:12.250", "DD/MM/YYYY hh:mm:ss.ttt", day_first),
            7);
  for (const char* text : {"31/02/2026 10:11:12", "29/02/2025 10:11:12", "00/12/2026 10:11:12",
                           "15/13/2026 10:11:12", "15/12/2026 25:61:00", "15/12/2026 24:00:00",
                           "15/12/2026 10:60:00", "15/12/2026 10:11:60", "15/12/-1 10:11:12"}) {
    PW_err_msg[0] = '\0';
    EXPECT_EQ(get_long_time(text), 0) << text;
    EXPECT_EQ(std::string(PW_err_msg).rfind("Msg#25035", 0), 0u) << text;
    PW_err_msg[0] = '\0';
    EXPECT_EQ(get_double_time2(text, day_first), 0.0) << text;
    EXPECT_EQ(std::string(PW_err_msg).rfind("Msg#25035", 0), 0u) << text;
  }
  EXPECT_EQ(get_double_time2("15/12/2026 10:11:12.1000", day_first), 0.0);
  EXPECT_EQ(get_long_time("29/02/2024 23:59:59"), Local(2024, 2, 29, 23, 59, 59));
  EXPECT_DOUBLE_EQ(get_double_time2("29/02/2024 23:59:59.999", day_first),
                   static_cast<double>(Local(2024, 2, 29, 23, 59, 59)) + 0.999);
}

TEST_F(QvTimeTest, WrittenTimesParseBack) {
  // Every text the default format writes reads back to the time it came from.
  const double times[] = {static_cast<double>(Local(2000, 2, 29, 23, 59, 59)) + 0.999,
                          static_cast<double>(Local(2026, 3, 29, 1, 30, 0)) + 0.001,
                          static_cast<double>(Local(1999, 12, 31, 0, 0, 0)) + 0.5};
  for (double t : times) {
    char buf[64];
    Qvdstrftime(buf, sizeof buf, nullptr, 0, t);
    int order[7];
    ASSERT_EQ(check_date_time_string(buf, nullptr, order), 7) << buf;
    EXPECT_NEAR(get_double_time2(buf, order), t, 1e-6) << buf;
    double back = 0;
    ASSERT_EQ(get_double_time(buf, &back), 1);
    EXPECT_NEAR(back, t, 1e-6) << buf;
  }
}

TEST_F(QvTimeTest, TextsAreCheckedAgainstMasks) {
  struct Case {
    const char* text;
    const char* mask;
    int result;
  } cases[] = {
      {"29/02/00 00:00:00", nullptr, 7},        // year 0 is leap
      {"31/04/09 00:00:00", nullptr, 0},        // April has 30 days
      {"01/01/09 24:00:00", nullptr, 0},        // hour
      {"29/02/1900 00:00", "DD/MM/YYYY hh:mm", 0},  // 1900 is no leap year
      {"29/02/2000 00:00", "DD/MM/YYYY hh:mm", 5},
      {"01/01/2038", "DD/MM/YYYY", 0},          // four-letter years end at 2037
      {"01/01/09 10:11", nullptr, 7},           // trailing numbers may be left out
      {"01/02", nullptr, 7},
      {"00/02", nullptr, 0},                    // day 0
      {"-1/02/09", nullptr, 0},                 // negative numbers fail
      {"01/02/009", "DD/MM/YYY", 0},            // three year letters never match
      {"7:5", "hh:mm", 2},
      {"7:5:3", "hh:mm", 0},                    // more numbers than groups
      {"", nullptr, 0},
      {"12:30:15.999", "hh:mm:ss.ttt", 4},
      {"12:30:15.1000", "hh:mm:ss.ttt", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(check_date_time_string(c.text, c.mask, nullptr), c.result)
        << c.text << " / " << (c.mask ? c.mask : "default");

  int order[7] = {9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(check_date_time_string("7:5", "hh:mm", order), 2);
  EXPECT_EQ(order[0], TC_HOUR);
  EXPECT_EQ(order[1], TC_MINUTE);
  EXPECT_EQ(order[2], 0);

  PW_err_msg[0] = '\0';
  EXPECT_EQ(check_date_time_string("31/04/09", nullptr, nullptr), 0);
  EXPECT_EQ(std::string(PW_err_msg).rfind("Msg#25035", 0), 0u) << PW_err_msg;

  // Masks without groups, and a group of more than 12 letters, are bad masks.
  for (const char* mask : {"//", "abc", "DDDDDDDDDDDDD/MM"}) {
    PW_err_msg[0] = '\0';
    EXPECT_EQ(check_date_time_string("01/01", mask, nullptr), 0) << mask;
    EXPECT_EQ(std::string(PW_err_msg).rfind("Msg#25018", 0), 0u) << PW_err_msg;
    EXPECT_NE(std::string(PW_err_msg).find("DD/MM/YY hh:mm:ss.ttt"), std::string::npos);
  }
  EXPECT_EQ(check_date_time_string("01", "DDDDDDDDDDDD", nullptr), 1);  // 12 letters still fit
}

TEST_F(QvTimeTest, ComponentListAndMonthNames) {
  char* list = Qvmake_time_component_dial(nullptr, 0, 0, 1);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list,
               "Msg#25045|0;Msg#25046|1;Msg#25047|2;Msg#25048|3;Msg#25049|4;Msg#25050|5;"
               "Msg#25051|6;");
  free(list);
  char buf[200];
  EXPECT_EQ(Qvmake_time_component_dial(buf, 0, 0, 1), nullptr);
  Qvmake_time_component_dial(buf, sizeof buf, ',', 2);
  EXPECT_EQ(std::string(buf).substr(0, 22), "Msg#25045|M,Msg#25046|");
  Qvmake_time_component_dial(buf, sizeof buf, 0, 0);
  EXPECT_EQ(std::string(buf).substr(0, 20), "Msg#25045;Msg#25046;");
  // A small buffer stays bounded.
  char small[90];
  memset(small, 'z', sizeof small);
  Qvmake_time_component_dial(small, sizeof small, 0, 1);
  EXPECT_LT(strlen(small), sizeof small);

  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(Qvget_month_number_from_name("MARCH", 0), 3);
  EXPECT_EQ(Qvget_month_number_from_name("oct", 1), 10);
  EXPECT_EQ(Qvget_month_number_from_name("", 1), 0);
  EXPECT_EQ(Qvget_month_number_from_name(nullptr, 1), 0);
  EXPECT_EQ(Qvget_month_number_from_name("Smarch", 0), 0);
  EXPECT_STREQ(Qvget_month_name_from_number(12, 0), "December");
  EXPECT_STREQ(Qvget_month_name_from_number(1, 1), "Jan");
  EXPECT_EQ(Qvget_month_name_from_number(13, 1), nullptr);
  EXPECT_EQ(Qvget_month_name_from_number(0, 0), nullptr);

  EXPECT_EQ(Qvscanftime(), -1.0);
  double now = Qvdtime();
  EXPECT_NEAR(now, static_cast<double>(time(nullptr)), 2.0);
}

}  // namespace
