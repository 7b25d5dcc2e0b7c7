// Transforms, value conversions with units (through the units server stand-in and the neutral
// table) and field texts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/msgtext.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvconv.h"
#include "toolkit/qvdbsel.h"
#include "toolkit/qvfield.h"
#include "toolkit/qvmask.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvunits.h"

namespace {

using dovrel::test::BinPath;
using dovrel::test::Child;
using dovrel::test::RunDir;
using dovrel::test::TempDir;

const char kUnits[] =
    "group temperature\n"
    "degC 1 0\n"
    "degF 1.8 32\n"
    "K 1 273.15\n"
    "group pressure\n"
    "bar 1 0\n"
    "kPa 100 0\n";

class QvConvTest : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SRVRNAME");
    unsetenv("SRVRLIST");
    GetMsgReset();
    uc_client_reset();
    PW_err_msg[0] = '\0';
  }
  void TearDown() override {
    uc_client_reset();
    GetMsgReset();
  }

  // Starts the units server on a units file and connects the client.
  bool StartUnitsServer() {
    if (access(BinPath("QvUcServer").c_str(), X_OK) != 0) return false;
    std::string file = tmp_ / "units.cfg";
    if (!dovrel::test::WriteFile(file, kUnits)) return false;
    server_ = Child(BinPath("QvUcServer"), {file});
    if (!server_.ok() || !dovrel::test::WaitForName(UC_SERVER_NAME, 10000)) return false;
    return link_uc_tab() > 0;
  }

  // A numeric field of width 8 and 2 decimals, left-justified, set up as the chooser does, on
  // a point in point_units.
  static QvField NumericField(const char* units = "", const char* point_units = "degC") {
    QvField f{};
    snprintf(f.units, sizeof f.units, "%s", units);
    DbSelectInfo si{};
    strcpy(si.record, "TEMP_OUT");
    snprintf(si.units, sizeof si.units, "%s", point_units);
    si.type_index = 1;
    init_fld_from_db_select_info(&f, &si, 8, 2);
    return f;
  }

  RunDir run_;
  TempDir tmp_;
  Child server_;
};

TEST_F(QvConvTest, Transforms) {
  struct Case {
    bool inverse;
    int type;
    double value, power, fallback, want;
  } cases[] = {
      {false, 1, 1000, 0, -1, 3},      {false, 1, 0, 0, -1, -1},
      {true, 1, 3, 0, -1, 1000},       {false, 2, 8, 0, 0, 3},
      {false, 2, 10, 0, 0, 3.321928},  {true, 2, 3, 0, 0, 8},
      {false, 3, M_E, 0, 0, 1},        {false, 3, -1, 0, 7, 7},
      {true, 3, 1, 0, 0, M_E},         {false, 4, 1, 0, 0, M_E},
      {true, 4, 0, 0, 9, 9},           {true, 4, M_E, 0, 9, 1},
      {false, 6, 16, 0, 0, 4},         {true, 6, 4, 0, 0, 16},
      {false, 7, 16, 0, 0, 2},         {true, 7, 2, 0, 0, 16},
      {false, 8, 27, 0, 0, 3},         {true, 8, 3, 0, 0, 27},
      {false, 5, 2, 3, 0, 8},          {true, 5, 8, 3, 0, 2},
      {true, 5, 8, 0, -1, -1},         {false, 5, 0, -2, 5, 5},
      {true, 5, -8, -3, 4, 4},         {false, 0, 12.5, 0, 0, 12.5},
      {false, 9, 12.5, 0, 0, 12.5},    {true, 200, 12.5, 0, 0, 12.5},
      // A fractional power of a value below 0 is not defined: the fallback.
      {false, 6, -0.2, 0, 5, 5},       {false, 7, -16, 0, 5, 5},
      {false, 8, -27, 0, 5, 5},        {false, 5, -2, 0.5, 5, 5},
      {true, 5, -4, 2, 5, 5},          {true, 8, -0.5, 0, 5, -0.125},
      {false, 5, -2, 3, 0, -8},        {true, 6, -4, 0, 0, 16},
  };
  for (const Case& c : cases) {
    double got = c.inverse ? inv_transform_val(static_cast<uint8_t>(c.type), c.value, c.power,
                                               c.fallback)
                           : transform_val(static_cast<uint8_t>(c.type), c.value, c.power,
                                           c.fallback);
    EXPECT_NEAR(got, c.want, 1e-6) << (c.inverse ? "inverse " : "") << c.type << " " << c.value;
  }
}

TEST_F(QvConvTest, PercentOfSpanAndCentring) {
  EXPECT_DOUBLE_EQ(eu_pcntfs_conv(1, 50, 0, 200), 25);
  EXPECT_DOUBLE_EQ(eu_pcntfs_conv(0, 25, 0, 200), 50);
  EXPECT_DOUBLE_EQ(eu_pcntfs_conv(1, 15, 10, 20), 50);
  EXPECT_EQ(eu_pcntfs_conv(1, 5, 10, 10), DBL_MIN);
  EXPECT_STREQ(PW_err_msg, "Msg#7151");

  struct Case {
    const char* text;
    int width, pad;
    const char* want;
  } cases[] = {
      {"12   ", 8, 0, "   12   "},
      {"12   ", 8, 1, "00012000"},
      {"12   ", 3, 0, "12   "},
      {"abc", 7, 0, "  abc  "},
      {" ", 5, 0, "     "},  // the first character is kept, even a blank
  };
  for (const Case& c : cases) {
    char buf[32];
    strcpy(buf, c.text);
    EXPECT_STREQ(centre_justify(buf, c.width, c.pad), c.want) << c.text << "/" << c.width;
  }
  EXPECT_EQ(centre_justify(nullptr, 5, 0), nullptr);
}

TEST_F(QvConvTest, ConversionsThroughTheUnitsServer) {
  if (!StartUnitsServer()) GTEST_SKIP() << "QvUcServer not built";
  QvField f = NumericField("degF");
  ASSERT_NE(f.uc_index, 0);
  EXPECT_STREQ(f.units, "degF");
  double v = 100;
  EXPECT_NEAR(convert_value(&v, &f, 0, 0), 212, 1e-9);
  char out[32];
  EXPECT_STREQ(create_fld_data_str(out, &f, &v, 0, nullptr, nullptr, nullptr, 1), "212.00  ");

  // Forward then inverse gives the value back, with offset and transform too.
  for (double start : {-40.0, 0.0, 36.6, 1000.0}) {
    for (uint8_t transform : {0, 6}) {
      f.zero_offset = 5;
      f.transform_type = transform;
      f.default_value = -999;
      double fwd = convert_value(&start, &f, 0, 0);
      if (transform == 6 && start + 5 <= -17.7) continue;  // below absolute zero of the root
      double back = convert_value(&fwd, &f, 0, 1);
      EXPECT_NEAR(back, start, 1e-9) << start << " transform " << int(transform);
    }
  }
  f.transform_type = 0;
  f.zero_offset = 0;
  // The default value stands for no data and is left alone with skip_default.
  f.default_value = 7;
  double d = 7;
  EXPECT_EQ(convert_value(&d, &f, 1, 0), 7);
  EXPECT_EQ(convert_value(&d, &f, 1, 1), 7);

  // The same units need no conversion; another group has none; an unknown unit is refused with
  // the server's text.
  int index = -1;
  EXPECT_NE(get_uc_info(UC_CONV_INDEX, "degC", "DEGC", 0, 0, &index), 0);
  EXPECT_EQ(index, 0);
  EXPECT_NE(get_uc_info(UC_CONV_INDEX, "degC", "bar", 0, 0, &index), 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(get_uc_info(UC_CONV_INDEX, "degC", "furlong", 0, 0, &index), 0);
  EXPECT_NE(std::string(PW_err_msg).find("furlong"), std::string::npos) << PW_err_msg;
  // A field whose units the point cannot be converted into takes the point's units.
  QvField g = NumericField("bar");
  EXPECT_EQ(g.uc_index, 0);
  EXPECT_STREQ(g.units, "degC");
}

// The zero offset shifts the value in the point's units, and the shifted value is converted:
// 100 degC shifted by 10 is 110 degC, shown 230 degF. The offset is a shift, not a temperature:
// converted as one, the units' own offset was added twice (262 degF, and 0 K shifted by 10
// showed 556.3 K). Converted back, the value shown gives the point's value.
TEST_F(QvConvTest, TheZeroOffsetShiftsTheValueBeforeItIsConverted) {
  if (!StartUnitsServer()) GTEST_SKIP() << "QvUcServer not built";
  struct Case {
    const char* point_units;
    const char* units;
    double zero_offset, value;
    const char* shown;
  } cases[] = {
      {"degC", "degF", 0, 100, "212.00  "},  {"degC", "degF", 10, 100, "230.00  "},
      {"degC", "degF", -40, 0, "-40.00  "},  {"degC", "degF", 2.5, -20, "0.50    "},
      {"degC", "K", 10, 0, "283.15  "},      {"degC", "K", -273.15, 0, "0.00    "},
      {"bar", "kPa", 0.5, 1, "150.00  "},    {"degC", "degC", 10, 100, "110.00  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.point_units) + " " + c.units + " zero offset " +
                 std::to_string(c.zero_offset) + " value " + std::to_string(c.value));
    QvField f = NumericField(c.units, c.point_units);
    EXPECT_STREQ(f.units, c.units);
    f.zero_offset = c.zero_offset;
    char out[32];
    EXPECT_STREQ(create_fld_data_str(out, &f, &c.value, 0, nullptr, nullptr, nullptr, 1), c.shown);
    const double shown = std::strtod(c.shown, nullptr);
    EXPECT_NEAR(convert_value(&c.value, &f, 0, 0), shown, 1e-9);
    EXPECT_NEAR(convert_value(&shown, &f, 0, 1), c.value, 1e-9);
  }
}

TEST_F(QvConvTest, NeutralWithoutUnitsServer) {
  EXPECT_EQ(link_uc_tab(), -1);
  EXPECT_EQ(std::string(PW_err_msg).rfind("Msg#25023 QV_UC_SERVER", 0), 0u) << PW_err_msg;
  QvField f = NumericField("degF");
  EXPECT_EQ(f.uc_index, 0);
  EXPECT_STREQ(f.units, "degC");
  double v = 100;
  f.zero_offset = 10;
  EXPECT_DOUBLE_EQ(convert_value(&v, &f, 0, 0), 110);
  EXPECT_DOUBLE_EQ(convert_value(&v, &f, 0, 1), 90);
  // An index outside the table converts nothing rather than reading beyond it.
  f.uc_index = 999;
  EXPECT_DOUBLE_EQ(convert_value(&v, &f, 0, 0), 110);
}

TEST_F(QvConvTest, FieldTexts) {
  QvField f = NumericField();
  double v = 1.5;
  char out[64];
  // Left-justified, zero padding turns the trailing blanks into zeros.
  f.pad = 1;
  Qvmake_conv_spec(f.conv_spec, f.mask, f.format_kind, f.subindex, 0, 1, 0);
  EXPECT_STREQ(create_fld_data_str(out, &f, &v, 0, nullptr, nullptr, nullptr, 1), "1.500000");
  f.pad = 0;
  Qvmake_conv_spec(f.conv_spec, f.mask, f.format_kind, f.subindex, 2, 0, 0);
  EXPECT_STREQ(create_fld_data_str(out, &f, &v, 0, nullptr, nullptr, nullptr, 1), "    1.50");
  f.justify = 1;
  Qvmake_conv_spec(f.conv_spec, f.mask, f.format_kind, f.subindex, 1, 0, 0);
  EXPECT_STREQ(create_fld_data_str(out, &f, &v, 0, nullptr, nullptr, nullptr, 1), "  1.50  ");
  f.justify = 0;
  Qvmake_conv_spec(f.conv_spec, f.mask, f.format_kind, f.subindex, 0, 0, 1);
  double big = 12345.678;
  f.precision = 1;
  EXPECT_STREQ(create_fld_data_str(out, &f, &big, 0, nullptr, nullptr, nullptr, 1), "1.2E+04 ");

  // A number wider than the field is not shown cut (123456.00 as 12345.6, another number).
  Qvmake_conv_spec(f.conv_spec, f.mask, f.format_kind, f.subindex, 0, 0, 0);
  f.precision = 2;
  for (double wide : {123456.0, -1234567.0, 1e300}) {
    EXPECT_STREQ(create_fld_data_str(out, &f, &wide, 0, nullptr, nullptr, nullptr, 1), "********")
        << wide;
  }
  double fits = -1234.5;
  EXPECT_STREQ(create_fld_data_str(out, &f, &fits, 0, nullptr, nullptr, nullptr, 1), "-1234.50");

  // The default value: as it is, or the no-value text.
  f.precision = 2;
  Qvmake_conv_spec(f.conv_spec, f.mask, f.format_kind, f.subindex, 0, 0, 0);
  f.flags |= QVF_DEFAULT_IS_NODATA;
  f.default_value = -1;
  f.zero_offset = 100;
  double def = -1;
  EXPECT_STREQ(create_fld_data_str(out, &f, &def, 0, nullptr, nullptr, nullptr, 1), "-1.00   ");
  EXPECT_STREQ(create_fld_data_str(out, &f, &v, 0, nullptr, nullptr, nullptr, 1), "101.50  ");
  f.no_value_text = 1;
  int32_t colour = 5;
  EXPECT_STREQ(create_fld_data_str(out, &f, &def, 0, nullptr, nullptr, &colour, 1), "Msg#2501");
  f.zero_offset = 0;

  // Nothing to show.
  f.value = nullptr;
  EXPECT_EQ(create_fld_data_str(out, &f, nullptr, 0, nullptr, nullptr, nullptr, 1), nullptr);
  f.value = &v;
  EXPECT_STREQ(create_fld_data_str(out, &f, nullptr, 0, nullptr, nullptr, nullptr, 1),
               "1.50    ");

  // A conversion from a damaged file never reaches printf.
  strcpy(f.conv_spec, "%s%s%n");
  EXPECT_STREQ(create_fld_data_str(out, &f, &v, 0, nullptr, nullptr, nullptr, 1), "    1.50");
}

TEST_F(QvConvTest, StateTextsMessagesAndPlainTexts) {
  DbSelectInfo si{};
  strcpy(si.record, "PUMP1");
  si.type_index = 2;
  QvField f{};
  init_fld_from_db_select_info(&f, &si, 10, 0);
  ASSERT_EQ(f.format_kind, 3);
  ASSERT_EQ(f.state_text, 1);
  char out[64];
  double v = 1.7;
  EXPECT_STREQ(create_fld_data_str(out, &f, &v, 0, nullptr, nullptr, nullptr, 1), "State#1   ");
  v = 16;
  EXPECT_STREQ(create_fld_data_str(out, &f, &v, 0, nullptr, nullptr, nullptr, 1), "");
  v = -1;
  EXPECT_STREQ(create_fld_data_str(out, &f, &v, 0, nullptr, nullptr, nullptr, 1), "");

  char texts[2 * 21] = {};
  strcpy(texts, "Stopped");
  strcpy(texts + 21, "Running");
  const int32_t colours[2] = {0x00FF00, 0xFF0000};
  int32_t colour = -1;
  v = 1;
  EXPECT_STREQ(create_fld_data_str(out, &f, &v, 2, colours, texts, &colour, 1), "Running   ");
  EXPECT_EQ(colour, 0xFF0000);
  v = 2;
  EXPECT_STREQ(create_fld_data_str(out, &f, &v, 2, colours, texts, &colour, 1), "");
  f.justify = 1;
  v = 0;
  EXPECT_STREQ(create_fld_data_str(out, &f, &v, 2, colours, texts, &colour, 1), " Stopped  ");
  f.justify = 0;

  // A message number: its text.
  QvField m = NumericField();
  m.data_class = 2;
  m.width = 10;
  double number = 25010;
  EXPECT_STREQ(create_fld_data_str(out, &m, &number, 0, nullptr, nullptr, nullptr, 1),
               "Msg#25010 ");

  // A text point: whole characters of its first width bytes.
  DbSelectInfo ti{};
  strcpy(ti.record, "MODE_TEXT");
  ti.type_index = 3;
  QvField t{};
  init_fld_from_db_select_info(&t, &ti, 6, 0);
  EXPECT_STREQ(create_fld_data_str(out, &t, "Automatic", 0, nullptr, nullptr, nullptr, 1),
               "Automa");
  EXPECT_STREQ(create_fld_data_str(out, &t, "ab", 0, nullptr, nullptr, nullptr, 1), "ab");
  // "Режим" in UTF-8: two-byte letters are never split.
  EXPECT_STREQ(create_fld_data_str(out, &t, "\xd0\xa0\xd0\xb5\xd0\xb6\xd0\xb8", 0, nullptr,
                                   nullptr, nullptr, 1),
               "\xd0\xa0\xd0\xb5\xd0\xb6");

  // A date and time field.
  setenv("TZ", "UTC", 1);
  tzset();
  QvField d = NumericField();
  d.data_class = 1;
  si = DbSelectInfo{};
  si.type_index = 1;
  si.data_is_index = 1;
  init_fld_from_db_select_info(&d, &si, 21, 3);
  ASSERT_EQ(d.format_kind, 5);
  double when = 1234567890.125;
  EXPECT_STREQ(create_fld_data_str(out, &d, &when, 0, nullptr, nullptr, nullptr, 1),
               "13/02/09 23:31:30.125");
}

}  // namespace
