// Masks and conversion specifications per record type, and typed-character checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/msgtext.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvfield.h"
#include "toolkit/qvmask.h"
#include "toolkit/qvmsg.h"

namespace {

class QvMaskTest : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SRVRNAME");
    unsetenv("SRVRLIST");
    GetMsgReset();
    // Some checks compare this shared buffer exactly, so text from an earlier test must not
    // remain.
    PW_err_msg[0] = '\0';
  }
  void TearDown() override { GetMsgReset(); }
  dovrel::test::RunDir run_;
};

TEST_F(QvMaskTest, MasksPerRecordType) {
  // A cls of 1 turns a type 1 record into a date and time, with a time mask and kind 5 where it
  // would have a numeric mask and kind 1.
  struct Case {
    int type, subindex, cls, width, decimals;
    const char* mask;
    int kind;
  } cases[] = {
      {1, 0, 0, 8, 3, "XXXX.XXX", 1},
      {1, 0, 0, 8, 0, "XXXXXXXX", 1},
      {4, 0, 0, 5, 1, "XXX.X", 1},
      {1, 0, 1, 21, 3, "DD/MM/YY hh:mm:ss.ttt", 5},
      {1, 0, 1, 20, 3, "DD/MM/YY hh:mm:ss.tt", 5},
      {1, 0, 1, 17, 3, "DD/MM/YY hh:mm:ss", 5},
      {1, 0, 1, 19, 0, "DD/MM/YY hh:mm:ss", 5},
      {1, 0, 1, 8, 3, "DD/MM/YY", 5},
      {1, 0, 1, 16, 3, "DD/MM/YY hh:mm:s", 5},
      {2, 1, 0, 6, 2, "XXXXXX", 3},
      {6, 0, 0, 4, 2, "XXXX", 1},   // a state number: no point
      {3, 0, 0, 5, 2, "XXXXX", 3},
      {5, 0, 0, 21, 3, "DD/MM/YY hh:mm:ss.ttt", 5},
      {5, 2, 0, 6, 2, "XXX.XX", 1},
      {5, 1, 0, 11, 0, "DD-MMM-YYYY", 5},
      {5, 1, 0, 6, 0, "DD-MMM", 5},
  };
  // The point counts towards the width: width 8 with 3 decimals leaves four places before it,
  // "XXXX.XXX". Time masks are cut to the width, so 20 keeps two of the three t and 16 loses the
  // last s. With 0 decimals a width of 19 gives no fraction at all.
  for (const Case& c : cases) {
    char mask[140];
    int16_t kind = 0;
    EXPECT_EQ(Qvmake_mask(mask, c.type, c.subindex, c.cls, &kind, c.width, c.decimals), mask);
    EXPECT_STREQ(mask, c.mask) << c.type << "/" << c.width;
    EXPECT_EQ(kind, c.kind) << c.mask;
  }
  char mask[140];
  // The value 42 shows that a refused type leaves the kind as it was.
  int16_t kind = 42;
  EXPECT_EQ(Qvmake_mask(mask, 7, 0, 0, &kind, 8, 2), nullptr);
  EXPECT_EQ(Qvmake_mask(mask, 0, 0, 0, &kind, 8, 2), nullptr);
  EXPECT_EQ(kind, 42);
  EXPECT_EQ(Qvmake_mask(nullptr, 1, 0, 0, &kind, 8, 2), nullptr);
  // Widths beyond the field's mask are limited to 132.
  EXPECT_EQ(strlen(Qvmake_mask(mask, 3, 0, 0, nullptr, 500, 0)), 132u);
}

TEST_F(QvMaskTest, TypedMasksAreCheckedAndNormalised) {
  QvField f{};
  char mask[140] = "  XX.XX";
  // The leading blanks are not part of the mask: "XX.XX" has width 5, and the two places after the
  // point are its precision.
  ASSERT_EQ(Qvvalid_mask(mask, 1, &f), 1);
  EXPECT_STREQ(f.mask, "XX.XX");
  EXPECT_EQ(f.width, 5);
  EXPECT_EQ(f.precision, 2);
  EXPECT_EQ(f.format_kind, 1);

  strcpy(mask, "XX.X.X");
  // A second decimal point is refused although the point itself is an allowed character. The
  // reason lists the characters that are allowed.
  EXPECT_EQ(Qvvalid_mask(mask, 1, &f), 0);
  EXPECT_STREQ(PW_err_msg, "Msg#25019 xXeE+-.");
  strcpy(mask, "XXAX");
  EXPECT_EQ(Qvvalid_mask(mask, 1, &f), 0);

  strcpy(mask, "DD/MM/YY hh:mm:ss.ttt");
  ASSERT_EQ(Qvvalid_mask(mask, 5, &f), 1);
  // For a time the precision is the number of t letters, here 3.
  EXPECT_EQ(f.precision, 3);
  EXPECT_EQ(f.width, 21);
  EXPECT_EQ(f.format_kind, 5);
  strcpy(mask, "DD/MM/YY Q");
  EXPECT_EQ(Qvvalid_mask(mask, 5, &f), 0);
  EXPECT_STREQ(PW_err_msg, "Msg#25018 DMYhmst ");

  strcpy(mask, " ab c ");
  ASSERT_EQ(Qvvalid_mask(mask, 3, &f), 1);
  // In a text mask any character stands for one place, and the caller's buffer is rewritten. The
  // outer blanks go but the inner one counts, so "ab c" becomes four X.
  EXPECT_STREQ(mask, "XXXX");
  EXPECT_EQ(f.width, 4);
  EXPECT_EQ(f.precision, 0);

  // An empty mask: the kind's text, nothing filled, still 1.
  QvField g{};
  strcpy(mask, "   ");
  EXPECT_EQ(Qvvalid_mask(mask, 3, &g), 1);
  EXPECT_STREQ(PW_err_msg, "Msg#25020 X");
  EXPECT_EQ(g.width, 0);

  strcpy(mask, "XX");
  EXPECT_EQ(Qvvalid_mask(mask, 2, &g), 0);
  EXPECT_STREQ(PW_err_msg, "Qvvalid_mask(): Invalid Data Type");
}

TEST_F(QvMaskTest, TimeMasksAndFormatsBothWays) {
  struct Case {
    const char* mask;
    const char* format;
  } cases[] = {
      {"DD/MM/YY hh:mm:ss.ttt", "%d/%m/%y %H:%M:%S.ttt"},
      {"DD-MMM-YYYY", "%d-%b-%Y"},
      {"D.M.Y H:m", "%d.%m.%y %H:%M"},
      {"MMMM YYY", "%B %Y"},
      {"HHhh", "%H"},
      {"DDqQ/MM", "%d/%m"},        // unknown letters are dropped
  };
  // Case separates month from minute: M gives %m and m gives %M. The number of letters selects the
  // form, so MMM gives %b and MMMM gives %B, and a run such as "HHhh" gives a single %H. The t
  // letters stay as they are because strftime has no conversion for them.
  for (const Case& c : cases) {
    char out[40];
    EXPECT_STREQ(Qvmake_time_fmt_str(c.mask, out), c.format) << c.mask;
  }
  // Long masks are cut at 36 characters, never inside a conversion.
  char out[40];
  Qvmake_time_fmt_str("DD/MM/YY hh:mm:ss DD/MM/YY hh:mm:ss DD", out);
  EXPECT_LE(strlen(out), 36u);
  // One date and time with its trailing blank takes 18 characters, so two fill the 36 exactly and
  // the %d that would follow is left out whole.
  EXPECT_STREQ(out, "%d/%m/%y %H:%M:%S %d/%m/%y %H:%M:%S ");

  int order[7] = {-1, -1, -1, -1, -1, -1, -1};
  // With neither a specification nor a buffer the call uses a default format and returns a string
  // of its own, which is not freed here.
  char* mask = Qvmake_date_time_format_from_conv_spec(nullptr, nullptr, order);
  EXPECT_STREQ(mask, "DD/MM/YY hh:mm:ss");
  for (int i = 0; i < 6; ++i) EXPECT_EQ(order[i], i);
  // The default has no fraction of a second, so the seventh code is not written and keeps its -1.
  EXPECT_EQ(order[6], -1);

  char buf[40];
  int order2[7] = {-1, -1, -1, -1, -1, -1, -1};
  Qvmake_date_time_format_from_conv_spec("%A %d %B %Y %H:%M:%S.ttt%%", buf, order2);
  EXPECT_STREQ(buf, "DDDD DD MMMM YYYY hh:mm:ss.ttt%");
  // The weekday and the day share code 0, so the first two entries are both 0. The month, year,
  // hour, minute and second fill the other five.
  const int want[7] = {0, 0, 1, 2, 3, 4, 5};  // only seven codes: the t comes too late
  for (int i = 0; i < 7; ++i) EXPECT_EQ(order2[i], want[i]) << i;

  // A mask, its format and the mask read back from the format agree.
  char fmt[40], back[40];
  Qvmake_time_fmt_str("DD/MM/YYYY hh:mm:ss.ttt", fmt);
  int order3[7] = {};
  Qvmake_date_time_format_from_conv_spec(fmt, back, order3);
  EXPECT_STREQ(back, "DD/MM/YYYY hh:mm:ss.ttt");
  // The array starts with zeros, so a 6 in the last entry shows that the t was recorded as the
  // seventh code.
  EXPECT_EQ(order3[6], 6);
}

TEST_F(QvMaskTest, ConversionSpecifications) {
  struct Case {
    int kind, subindex, just, pad, exponent;
    const char* value;
    const char* text;
  } cases[] = {
      {1, 0, 0, 0, 0, "%-*.*f", "%-*.*s"},
      {1, 0, 1, 1, 0, "%-0*.*f", "%-*.*s"},
      {1, 0, 2, 1, 1, "%0*.*E", "%*.*s"},
      {4, 0, 2, 0, 0, "%*.*f", "%*.*s"},
      {3, 0, 0, 0, 0, "%-*.*s", "%-*.*s"},
      {2, 0, 3, 0, 0, "%*.*f", "%*.*s"},
      {5, 2, 0, 0, 0, "%-*.*f", "%-*.*s"},
      {5, 0, 0, 0, 0, "%d/%m/%y %H:%M:%S.ttt", "%d/%m/%y %H:%M:%S.ttt"},
      {5, 1, 0, 0, 0, "%d/%m/%y %H:%M:%S.ttt", "%d/%m/%y %H:%M:%S.ttt"},
  };
  // One buffer holds two specifications: the one for the value at the start and the one for its
  // text at QV_TEXT_CONV_OFFSET. Justifications 0 and 1 give the "-" flag, 2 and 3 do not; padding
  // adds a "0" and the exponent flag changes f to E, both in the value only. For times both are
  // the same time format.
  for (const Case& c : cases) {
    char spec[QV_CONV_SPEC_SIZE];
    memset(spec, 0, sizeof spec);
    Qvmake_conv_spec(spec, "DD/MM/YY hh:mm:ss.ttt", c.kind, c.subindex, c.just, c.pad,
                     c.exponent);
    EXPECT_STREQ(spec, c.value) << c.kind;
    EXPECT_STREQ(spec + QV_TEXT_CONV_OFFSET, c.text) << c.kind;
  }
  char spec[QV_CONV_SPEC_SIZE] = "untouched";
  // Kinds 0 and 7 are outside the known ones, so the buffer must stay as it was.
  Qvmake_conv_spec(spec, nullptr, 0, 0, 0, 0, 0);
  Qvmake_conv_spec(spec, nullptr, 7, 0, 0, 0, 0);
  EXPECT_STREQ(spec, "untouched");
}

TEST_F(QvMaskTest, TypedCharacters) {
  // The result is the number of leading characters accepted, so it is also the index of the first
  // bad one: "12.5e3" is 6 long and the x stops the check. With a last argument of 0 the point is
  // refused too, which gives 2.
  EXPECT_EQ(QvDataVerify("12.5e3x", 7, 1, 1), 6);
  EXPECT_EQ(QvDataVerify("12.5e3x", 7, 1, 0), 2);
  EXPECT_EQ(QvDataVerify("12.5e3x", 3, 1, 1), 3);
  EXPECT_EQ(QvDataVerify("3,5", 3, 1, 1), 3);  // a decimal comma, for a real only
  EXPECT_EQ(QvDataVerify("3,5", 3, 4, 0), 1);
  // The given length 5 is more than the text has, and the count stops at its end.
  EXPECT_EQ(QvDataVerify("-7", 5, 4, 0), 2);
  EXPECT_EQ(QvDataVerify("anything!", 9, 3, 0), 9);
  // Type 2 takes digits but no sign, so the check stops at the plus.
  EXPECT_EQ(QvDataVerify("12+", 3, 2, 0), 2);
  EXPECT_EQ(QvDataVerify("3", 1, 0, 1), 0);
  // The literal is split because a hex escape takes all hex digits that follow it, and the "1"
  // would otherwise become part of it.
  EXPECT_EQ(QvDataVerify("\xb3" "1", 2, 5, 0), 0);  // beyond ASCII: no digit
  // These two key codes are accepted for every type, even for 0 and 7, which accept no digit.
  for (int type : {0, 1, 2, 3, 4, 5, 6, 7}) {
    EXPECT_EQ(QvIsValidChar(0xF0FF, static_cast<int16_t>(type), 0), 1);
    EXPECT_EQ(QvIsValidChar(0xF008, static_cast<int16_t>(type), 0), 1);
  }
  EXPECT_EQ(QvIsValidChar('E', 4, 1), 1);
  EXPECT_EQ(QvIsValidChar('E', 4, 0), 0);
  EXPECT_EQ(QvIsValidChar('5', 7, 0), 0);
  EXPECT_EQ(QvIsValidChar(0x0434, 3, 0), 1);  // a Cyrillic key in a text point
}

}  // namespace
