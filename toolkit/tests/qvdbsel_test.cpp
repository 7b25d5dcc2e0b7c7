// Point strings and selection records both ways, display-field set-up and release.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/msgtext.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvdbsel.h"
#include "toolkit/qvfield.h"
#include "toolkit/qvunits.h"

namespace {

// Checks the conversion between separated point strings and DbSelectInfo, the filling of a QvField
// from a selection, and the release of a QvField with the blocks it owns. The string tests compare
// the number of parts read as well as the record, because reading stops at the first part it can't
// take and keeps what came before. Point builds the records for the writing and field tests. The
// release test builds its records on the heap, since the release code frees them and clears the
// caller's pointer.
class QvDbSelTest : public testing::Test {
 protected:
  // The environment is shared by the whole process, so a server name set outside must not reach
  // the tests.
  void SetUp() override {
    unsetenv("SRVRNAME");
    GetMsgReset();
    uc_client_reset();
  }
  void TearDown() override { GetMsgReset(); }
  dovrel::test::RunDir run_;
};

// The record starts zeroed, so units is empty and each name array has zeros behind its text. Names
// may have at most 80 characters, as strcpy doesn't check the length.
DbSelectInfo Point(const char* server, const char* group, int type, const char* record,
                   int field = 0, int data_is = 0) {
  DbSelectInfo si{};
  strcpy(si.server, server);
  strcpy(si.group, group);
  strcpy(si.record, record);
  si.type_index = static_cast<int16_t>(type);
  si.field_index = static_cast<int16_t>(field);
  si.data_is_index = static_cast<int16_t>(data_is);
  return si;
}

TEST_F(QvDbSelTest, PointStringsAreRead) {
  // The value parts is the expected return: how many leading parts were taken. A separator of 0
  // means the dot. "S1.G1..R7" gives 2 because the empty type part ends the reading,
  // "S1.G1.T.R7.x.0" gives 4 because x is no number, and "Numeric" gives the same type as "N".
  struct Case {
    const char* text;
    char sep;
    int parts;
    int type;
  } cases[] = {
      {"S1.G1.N.R7", 0, 4, 1},     {"S1.G1", 0, 2, 0},         {"S1.G1.X.R7", 0, 4, 8},
      {"S1.G1.M.R7", 0, 4, 6},     {"S1.G1.R.R7", 0, 4, 7},    {"S1.G1..R7", 0, 2, 0},
      {"S1.G1.G.R7", 0, 4, 0},     {"S1.G1.Numeric.R7", 0, 4, 1},
      {"S1", 0, 1, 0},             {"S1.G1.A.R7.3.0", 0, 6, 4},
      {"S1.G1.T.R7.x.0", 0, 4, 5}, {"S1;G1;L;R7;1;2", ';', 6, 2},
      {"S1.G1.N", 0, 3, 1},        {".G1.N.R7", 0, 0, 0},
  };
  for (const Case& c : cases) {
    DbSelectInfo si{};
    // No case has 11 as its field number, so finding it afterwards proves that the reader didn't
    // write there.
    si.field_index = 11;
    si.data_is_index = 22;
    EXPECT_EQ(init_db_select_info_from_dbrec_string(c.text, &si, c.sep), c.parts) << c.text;
    EXPECT_EQ(si.type_index, c.type) << c.text;
    if (c.parts < 5) {
      EXPECT_EQ(si.field_index, 11) << c.text;  // untouched
    }
  }
  DbSelectInfo si{};
  // Empty and null texts give -1, unlike a text whose first part is empty, which gives 0.
  EXPECT_EQ(init_db_select_info_from_dbrec_string("", &si, 0), -1);
  EXPECT_EQ(init_db_select_info_from_dbrec_string(nullptr, &si, 0), -1);

  // A part longer than its field is refused and counts as not read.
  std::string long_group(81, 'g');
  si = DbSelectInfo{};
  EXPECT_EQ(init_db_select_info_from_dbrec_string(("S1." + long_group + ".N.R7").c_str(), &si, 0),
            1);
  EXPECT_STREQ(si.group, "");
  // 80 characters is the longest part accepted, one less than the group refused above.
  std::string group80(80, 'g');
  EXPECT_EQ(init_db_select_info_from_dbrec_string(("S1." + group80 + ".N.R7").c_str(), &si, 0), 4);
  EXPECT_EQ(std::string(si.group), group80);
  // Numbers out of the 16-bit range stop the reading.
  EXPECT_EQ(init_db_select_info_from_dbrec_string("S1.G1.N.R7.70000.1", &si, 0), 4);
}

TEST_F(QvDbSelTest, PointStringsRoundTrip) {
  // The third point has field number -1, which must survive being written as an unsigned number.
  const DbSelectInfo points[] = {
      Point("S1", "G1", 1, "R7", 0, 1),
      Point("DEMO", "METERING", 4, "GAS_TOTAL", 11, 0),
      Point("DEMO", "BOILER", 2, "BURNER", -1, 2),
      Point("X", "TIME", 5, "CLOCK", 2, 1),
  };
  for (char sep : {'\0', ';', '|'}) {
    for (const DbSelectInfo& p : points) {
      // The long form adds the field number and the data_is number, hence six parts instead of
      // four.
      for (int16_t with : {0, 1}) {
        char buf[DBREC_STRING_SIZE];
        make_dbrec_string_from_db_select_info(buf, &p, sep, with);
        DbSelectInfo back{};
        EXPECT_EQ(init_db_select_info_from_dbrec_string(buf, &back, sep), with ? 6 : 4) << buf;
        EXPECT_STREQ(back.server, p.server);
        EXPECT_STREQ(back.group, p.group);
        EXPECT_STREQ(back.record, p.record);
        EXPECT_EQ(back.type_index, p.type_index);
        if (with) {
          // For field number -1 the text holds 65535, which must come back as -1 in the 16-bit
          // field.
          EXPECT_EQ(back.field_index, p.field_index) << buf;
          EXPECT_EQ(back.data_is_index, p.data_is_index) << buf;
        }
      }
    }
  }
  DbSelectInfo p = Point("S1", "G1", 1, "R7", -1, 1);
  // With a null buffer the function returns text in storage of its own, which the test doesn't
  // free.
  EXPECT_STREQ(make_dbrec_string_from_db_select_info(nullptr, &p, 0, 0), "S1.G1.N.R7");
  EXPECT_STREQ(make_dbrec_string_from_db_select_info(nullptr, &p, 0, 1), "S1.G1.N.R7.65535.1");
  // Type 8 is written as an empty part, so reading stops after the group and the type stays 0:
  // this type doesn't survive the round trip, although "X" is read as 8.
  p.type_index = 8;
  char* text = make_dbrec_string_from_db_select_info(nullptr, &p, 0, 0);
  EXPECT_STREQ(text, "S1.G1..R7");
  DbSelectInfo back{};
  EXPECT_EQ(init_db_select_info_from_dbrec_string(text, &back, 0), 2);
  EXPECT_EQ(back.type_index, 0);
  // The longest long form fits the buffer.
  DbSelectInfo longest = Point("", "", 1, "", -1, -1);
  // Exactly 80 bytes are filled, and the zeros left by Point still end each name.
  memset(longest.server, 's', 80);
  memset(longest.group, 'g', 80);
  memset(longest.record, 'r', 80);
  // Three names of 80, one type letter, five separators and twice "65535" make 256 characters, so
  // the buffer needs 257 bytes with the terminator.
  EXPECT_EQ(strlen(make_dbrec_string_from_db_select_info(nullptr, &longest, 0, 1)),
            3 * 80u + 1 + 5 + 10);
}

TEST_F(QvDbSelTest, FieldsAreSetUpFromThePoint) {
  // Width is held within 1 to 132, then precision within 0 to width - 1. Width 5 with precision 9
  // gives 4, and width 1 with precision 1 gives 0.
  struct Case {
    int width, precision, want_width, want_precision;
  } sizes[] = {{0, 0, 1, 0}, {200, 3, 132, 3}, {5, 9, 5, 4}, {8, -3, 8, 0}, {1, 1, 1, 0}};
  for (const Case& c : sizes) {
    QvField f{};
    DbSelectInfo si = Point("S1", "G1", 1, "R7");
    strcpy(si.units, "bar");
    init_fld_from_db_select_info(&f, &si, c.width, c.precision);
    EXPECT_EQ(f.width, c.want_width) << c.width;
    EXPECT_EQ(f.precision, c.want_precision) << c.width;
    // The mask is as long as the limited width, not the width asked for: 132 characters for 200.
    EXPECT_EQ(strlen(f.mask), static_cast<size_t>(c.want_width));
    EXPECT_STREQ(f.units, "bar");
    EXPECT_STREQ(f.rec_name, "R7");
    EXPECT_EQ(f.format_kind, 1);
  }
  // Texts and message numbers have no units.
  for (DbSelectInfo si : {Point("S1", "G1", 3, "T"), Point("S1", "G1", 1, "R", 0, 2)}) {
    QvField f{};
    // The field starts with old units and a conversion index, so the test shows that they are
    // cleared and not merely left empty.
    strcpy(f.units, "old");
    f.uc_index = 3;
    strcpy(si.units, "bar");
    init_fld_from_db_select_info(&f, &si, 10, 0);
    EXPECT_STREQ(f.units, "");
    EXPECT_EQ(f.uc_index, 0);
  }
  QvField f{};
  DbSelectInfo acc = Point("S1", "G1", 4, "A", 3, 0);
  init_fld_from_db_select_info(&f, &acc, 9, 0);
  // For type 4 the field number is carried over as the subindex.
  EXPECT_EQ(f.subindex, 3);
  EXPECT_EQ(f.rec_type, 4);
  DbSelectInfo logical = Point("S1", "G1", 2, "L", 5, 0);
  QvField g{};
  init_fld_from_db_select_info(&g, &logical, 10, 0);
  // For type 2 the field number 5 isn't carried over: the subindex becomes 1.
  EXPECT_EQ(g.subindex, 1);
  EXPECT_EQ(g.state_text, 1);
  EXPECT_EQ(g.format_kind, 3);
  // conv_spec holds a second format string that starts at its byte 37.
  EXPECT_STREQ(g.conv_spec + 37, "%-*.*s");
}

TEST_F(QvDbSelTest, FieldsAreReleasedWithWhatTheyOwn) {
  // Nothing owned: only the record goes (the blocks stay the caller's).
  QvField* f = static_cast<QvField*>(calloc(1, sizeof(QvField)));
  double value = 1;
  // The value is on the stack and no ownership flag is set, so an attempt to free it would be an
  // error.
  f->value = &value;
  free_qv_field(&f, 0);
  EXPECT_EQ(f, nullptr);
  // The pointer is null by now; this call and the one with no pointer at all must do nothing.
  free_qv_field(&f, 0);
  free_qv_field(nullptr, 0);

  // Everything owned, with text samples and a time index (checked by the sanitizers and
  // valgrind runs of CI).
  f = static_cast<QvField*>(calloc(1, sizeof(QvField)));
  f->value = malloc(8);
  f->second = malloc(16);
  f->last = malloc(4);
  f->dbinfo = static_cast<DbInfo*>(calloc(1, sizeof(DbInfo)));
  f->dbinfo->rec_type = 3;
  f->dbinfo->cur_text = static_cast<char*>(calloc(DB_INFO_TEXT_COPY, 1));
  // This option hands extra over to the DbInfo, so it goes when the DbInfo is released.
  f->dbinfo->options = DBI_OPT_EXTRA_OWNED;
  f->dbinfo->extra = malloc(64);
  f->readinfo = static_cast<ReadInfo*>(calloc(1, sizeof(ReadInfo)));
  ReadInfo* r = f->readinfo;
  r->rec_type = 3;
  // The count of allocated elements bounds the release of the sample texts: the call below passes
  // 1281, but only four elements exist.
  r->values[0].allocated = 4;
  r->values[0].array = static_cast<ReadElement*>(calloc(4, sizeof(ReadElement)));
  for (int i = 0; i < 4; ++i) r->values[0].array[i].text = strdup("sample");
  r->times[0].array = static_cast<ReadElement*>(calloc(4, sizeof(ReadElement)));
  r->last_out[0].text = strdup("last");
  // The last sample's text is freed on account of its own flag, apart from the texts in the
  // arrays.
  r->last_out[0].flags = READ_SAMPLE_OWNS_TEXT;
  r->flags1 = RDI_OWN_DBNDX;
  r->dbndx = static_cast<DbndxInfo*>(calloc(1, sizeof(DbndxInfo)));
  r->dbndx->flags = 1;
  r->dbndx->points = static_cast<ReadElement*>(calloc(8, sizeof(ReadElement)));
  r->flags2 = RDI_OWN_RTRV;
  r->rtrv = static_cast<RtrvParams*>(calloc(1, sizeof(RtrvParams)));
  // Each flag gives one block to the field; a block without its flag would stay the caller's and
  // leak here.
  f->flags = QVF_OWN_VALUE | QVF_OWN_SECOND | QVF_OWN_DBINFO | QVF_OWN_READINFO | QVF_OWN_LAST;
  free_qv_field(&f, 1281);  // a count beyond the allocation frees only what is there
  EXPECT_EQ(f, nullptr);
}

}  // namespace
