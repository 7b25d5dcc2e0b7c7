// The layout engine apart from the window: date patterns and codes, the default layout's
// columns, and the placing and widening of fields on the sample line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "admin/AlarmSetup/alarmsetup.h"
#include "client/codepage.h"

namespace {

// The sample line's columns from..to (inclusive).
std::string Columns(int from, int to) { return std::string(GszDispMsg + from, size_t(to - from + 1)); }

// A blank line with the default date pattern of 17 columns and no fields.
void EmptyLine() {
  std::memset(&GstAlmFormat, 0, sizeof GstAlmFormat);
  BlankSample();
  GszDate[0] = 0;
  char pattern[64];
  make_date_format(kDefaultDateFormat, pattern);
  DisplayDate(pattern, kDefaultDateFormat);
}

void Defaults() {
  std::memset(&GstAlmFormat, 0, sizeof GstAlmFormat);
  DefaultCfg();
}

TEST(DatePattern, TypedPatternsToCodesAndBack) {
  struct Case {
    const char* typed;  // UTF-8
    int result;
    const char* codes;
  } cases[] = {
      {"YYYY-MM-DD hh:mm", 0, "0 1-8-3:4"},  // stored day first
      {"DD.MM.YY hh:mm:ss", 0, "0.1.2 3:4:5"},
      {"ДД/ММ/ГГГГ чч:мм:сс", 0, "0/1/8 3:4:5"},
      {"  DD.MM", 0, "0.1"},                 // before the first field: ignored
      {"hh:mm:ss.,;:", 0, "3:4:5.,;"},        // at most three separators kept
      {"DD.MM.DD", -1, ""},                  // the day starts again
      {"D.MM.YY", -1, ""},
      {"DD.MM.YYY", -1, ""},
      {"DDxMM", -1, ""},
      {"", -1, ""},                          // no field: every line is printed with a date
      {" -/.", -1, ""},
  };
  for (const Case& c : cases) {
    char codes[28] = "";
    EXPECT_EQ(ParseDatePattern(Utf8ToCp866(c.typed).c_str(), codes), c.result) << c.typed;
    if (c.result == 0) EXPECT_STREQ(codes, c.codes) << c.typed;
  }
  struct Shown {
    const char* codes;
    const char* pattern;
  } shown[] = {
      {"0 1-8-3:4", "ДД ММ-ГГГГ-чч:мм"},
      {"0/1/2 3:4:5", "ДД/ММ/ГГ чч:мм:сс"},
      {"0x1", "ДД/ММ/ГГГГ чч:мм:сс"},
      {"", "ДД/ММ/ГГ чч:мм:сс"},  // printed with the default codes' date
      {"/0", "ДД/ММ/ГГ чч:мм:сс"},
  };
  for (const Shown& s : shown) {
    char pattern[64];
    EXPECT_EQ(Cp866ToUtf8(make_date_format(s.codes, pattern)), s.pattern) << s.codes;
  }
}

TEST(SampleLine, DefaultColumns) {
  Defaults();
  EXPECT_EQ(Columns(0, 17), std::string(17, 'T') + " ");
  EXPECT_EQ(Columns(18, 21), "PPP ");
  EXPECT_EQ(Columns(22, 40), std::string(18, 'G') + " ");
  EXPECT_EQ(Columns(41, 77), std::string(36, 'R') + " ");
  EXPECT_EQ(Columns(78, 90), std::string(12, 'V') + " ");
  EXPECT_EQ(Columns(91, 97), std::string(6, 'U') + " ");
  EXPECT_EQ(Columns(98, 159), std::string(60, 'C') + "  ");
}

TEST(SampleLine, PlacingAndWidening) {
  // On an empty line a start inside the date goes after it, one column wide.
  EmptyLine();
  NewStart(&GstAlmFormat.serverPos, &GstAlmFormat.serverWidth, 'S', 5);
  EXPECT_EQ(GstAlmFormat.serverPos, 18);
  EXPECT_EQ(GstAlmFormat.serverWidth, 1);
  EXPECT_EQ(Columns(17, 19), " S ");
  NewLen(&GstAlmFormat.serverPos, &GstAlmFormat.serverWidth, 'S', 12);
  EXPECT_EQ(Columns(18, 30), std::string(12, 'S') + " ");
  NewStart(&GstAlmFormat.serverPos, &GstAlmFormat.serverWidth, 'S', 0);
  EXPECT_EQ(GstAlmFormat.serverWidth, 0);
  EXPECT_EQ(Columns(17, 30), std::string(14, ' '));
  // Milliseconds right after the date, the priority after them.
  SetAutoField('M', 1);
  EXPECT_EQ(GstAlmFormat.millisPos, 17);
  EXPECT_EQ(GstAlmFormat.millisWidth, 4);
  SetAutoField('P', 1);
  EXPECT_EQ(GstAlmFormat.markerPos, 22);
  EXPECT_EQ(Columns(16, 25), "T.MMM PPP ");
  // A start past the line's end changes nothing.
  NewStart(&GstAlmFormat.groupPos, &GstAlmFormat.groupWidth, 'G', 159);
  NewLen(&GstAlmFormat.groupPos, &GstAlmFormat.groupWidth, 'G', 10);
  EXPECT_EQ(GstAlmFormat.groupWidth, 1);
  EXPECT_EQ(GstAlmFormat.groupPos, 159);

  // Widening the record into the value field is refused.
  Defaults();
  const std::string before = GszDispMsg;
  NewLen(&GstAlmFormat.recordPos, &GstAlmFormat.recordWidth, 'R', 40);
  EXPECT_EQ(GstAlmFormat.recordWidth, 36);
  EXPECT_EQ(std::string(GszDispMsg), before);
  // Moving the value onto the record is refused; to a free place taken.
  NewStart(&GstAlmFormat.valuePos, &GstAlmFormat.valueWidth, 'V', 60);
  EXPECT_EQ(GstAlmFormat.valuePos, 78);
  // Milliseconds with the priority right after the date: switched off again.
  SetAutoField('M', 1);
  EXPECT_EQ(GstAlmFormat.millisWidth, 0);
  EXPECT_EQ(GstAlmFormat.millisPos, 0);
  EXPECT_EQ(std::string(GszDispMsg), before);
  // A longer date pattern that would run into the priority keeps the old one.
  const std::string date = GszDate;
  char pattern[64];
  const std::string line = GszDispMsg;
  for (const char* longer : {"0/1/8 3:4:5", "0/1/8   3:4:5"}) {  // its end on the priority, past it
    SCOPED_TRACE(longer);
    make_date_format(longer, pattern);
    EXPECT_FALSE(DisplayDate(pattern, longer));
    EXPECT_EQ(std::string(GszDate), date);
    EXPECT_STREQ(GstAlmFormat.dateFormat, kDefaultDateFormat);
    EXPECT_EQ(std::string(GszDispMsg), line);
  }
  // A shorter one is taken and frees its columns.
  make_date_format("3:4", pattern);
  EXPECT_TRUE(DisplayDate(pattern, "3:4"));
  EXPECT_STREQ(GstAlmFormat.dateFormat, "3:4");
  EXPECT_EQ(Columns(0, 17), "TTTTT" + std::string(13, ' '));
  // Removing a width redraws the layout without the field.
  NewLen(&GstAlmFormat.groupPos, &GstAlmFormat.groupWidth, 'G', 0);
  EXPECT_EQ(Columns(22, 39), std::string(18, ' '));
  EXPECT_EQ(Columns(41, 42), "RR");
}

TEST(SampleLine, ClearTurnsEverythingOff) {
  Defaults();
  GstAlmFormat.alarmLines = 9;
  GstAlmFormat.displayFlags2 = 0xFF;
  ClearCfg();
  EXPECT_EQ(GstAlmFormat.groupWidth, 0);
  EXPECT_EQ(GstAlmFormat.markerWidth, 0);
  EXPECT_EQ(GstAlmFormat.alarmLines, 0);
  EXPECT_EQ(GstAlmFormat.displayFlags2, 0xFF & ~0x7C);
  EXPECT_STREQ(GstAlmFormat.dateFormat, kDefaultDateFormat);
  EXPECT_EQ(Columns(0, 17), std::string(17, 'T') + " ");
  EXPECT_EQ(std::string(GszDispMsg + 17), std::string(143, ' '));
  EXPECT_EQ(bDataChanged, 1);
}

}  // namespace
