// The point list, the rows and the send: point specs, picture files and generic data types as
// tables; the row layout of the window; and writes against the server with the units server.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "client/ByteOrder.h"
#include "client/RecordHeader.h"
#include "client/codepage.h"
#include "client/msgtext.h"
#include "client/records.h"
#include "client/transport.h"
#include "data/HandEntry/handentry.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/answer_boxes.h"
#include "data/testing/op_events.h"
#include "demo/testing/demo_server.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvunits.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/dbhistory.h"

namespace {

namespace ts = dovrel::test;
const std::string kSource = DOVREL_SOURCE_DIR;

TEST(PointSpec, Decoding) {
  std::snprintf(HndServer, sizeof HndServer, "HOME");
  const std::string longName(81, 'R'), fitting(80, 'R');
  struct Case {
    std::string spec;
    bool ok;
    const char *server, *group, *record;
    int type, cls;
  } cases[] = {
      {"S1.BOILER.N.PRESSURE.0", true, "S1", "BOILER", "PRESSURE", 1, 0},
      {"BOILER.L.BURNER.2", true, "HOME", "BOILER", "BURNER", 2, 2},
      {"BOILER.Sx.NOTE.3", true, "HOME", "BOILER", "NOTE", 3, 3},
      {"BOILER.A.GAS.0", true, "HOME", "BOILER", "GAS", 4, 0},
      {"BOILER.T.CLOCK.1", true, "HOME", "BOILER", "CLOCK", 5, 1},
      {"BOILER.N." + fitting + ".0", true, "HOME", "BOILER", fitting.c_str(), 1, 0},
      {"BOILER.N." + longName + ".0", false, "", "", "", 0, 0},
      {"BOILER.X.PRESSURE.0", false, "", "", "", 0, 0},
      {"BOILER.G.PRESSURE.0", false, "", "", "", 0, 0},
      {"BOILER.N.PRESSURE", false, "", "", "", 0, 0},
      {"BOILER..PRESSURE.0", false, "", "", "", 0, 0},
  };
  for (const Case& c : cases) {
    DbInfo* d = hnd_decode_dbspec_string(nullptr, c.spec.c_str());
    ASSERT_EQ(d != nullptr, c.ok) << c.spec;
    if (!d) {
      EXPECT_NE(std::string(PW_err_msg).find(c.spec), std::string::npos) << PW_err_msg;
      continue;
    }
    EXPECT_STREQ(d->server, c.server);
    EXPECT_STREQ(d->group, c.group);
    EXPECT_STREQ(d->record, c.record);
    EXPECT_EQ(d->rec_type, c.type);
    EXPECT_EQ(d->data_class, c.cls);
    EXPECT_EQ(d->extra_size, 81u);  // the label buffer
    free_dbinfo(&d);
  }
}

TEST(PointSpec, GenericDataTypes) {
  struct Case {
    int type, subindex, cls, want;
  } cases[] = {
      {0, 0, 0, 0}, {2, 0, 0, 2}, {6, 0, 3, 2}, {1, 0, 0, 1}, {4, 0, 2, 1}, {5, 2, 4, 1},
      {1, 0, 1, 5}, {5, 0, 0, 5}, {3, 0, 0, 3}, {1, 0, 3, 3}, {7, 0, 0, 1},
  };
  for (const Case& c : cases) {
    DbInfo d{};
    d.rec_type = uint16_t(c.type);
    d.subindex = uint16_t(c.subindex);
    d.data_class = int16_t(c.cls);
    EXPECT_EQ(hnd_set_gen_dtype(&d), c.want) << c.type << "/" << c.subindex << "/" << c.cls;
    EXPECT_EQ(d.gen_data_type, c.want);
  }
}

TEST(PointSpec, ChooserPatterns) {
  char p[129];
  Qvmsgtxt(25510, p, nullptr, 80);
  const std::string time = p;
  struct Case {
    const char *group, *type;
    std::string wantGroup, wantType;
  } cases[] = {
      {"SEP", "NL", "-SEP,-" + time, "-NL-T"},
      {"+SEP", "+S", "+SEP", "+S"},
      {"", "", "-" + time, "-T"},
      {"-A", "NT", "-A", "-NT"},
  };
  for (const Case& c : cases) {
    char group[256], type[11];
    hnd_make_patterns(c.group, c.type, group, type);
    EXPECT_EQ(group, c.wantGroup) << c.group;
    EXPECT_EQ(type, c.wantType) << c.type;
  }
}

// Picture files read without a server: every point row stays as a row not found.
TEST(PictureFile, Lines) {
  ts::TempDir dir;
  std::snprintf(HndServer, sizeof HndServer, "NONE");
  const std::string longLine = "A|BOILER.N.X.0" + std::string(511 - 14, ' ') + "B|BOILER.N.Y.0";
  struct Case {
    std::string text;
    int count;
    std::string title;
    std::vector<std::string> records;  // "" for a blank entry, "*" after a marked one
  } cases[] = {
      {"<Boiler house|x\nP|BOILER.N.P.0\n;\n-\nQ|B.L.Q.0\n", 4, "Boiler house", {"P", "", "", "Q"}},
      {"!\nP|BOILER.N.P.0\n!\nQ|BOILER.N.Q.0\n", 2, "", {"P*", "Q"}},
      {"junk\nP|BOILER.X.P.0\n<not a title\nR|BOILER.N.R.0;tail\n", 1, "", {"R"}},
      {longLine + "\nC|BOILER.N.C.0\n", 2, "", {"X", "C"}},
      // A spec longer than 80 characters is refused, not cut into a spec of another class;
      // a label longer than 80 characters keeps its row.
      {"P|BOILER.N." + std::string(68, 'R') + ".003\nC|BOILER.N.C.0\n", 1, "", {"C"}},
      {std::string(90, 'L') + "|BOILER.N.P.0\n", 1, "", {"P"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ts::WriteFile(dir / "pict", c.text));
    char title[81] = "";
    EXPECT_EQ(hnd_make_dbinfo_list(nullptr, (dir / "pict").c_str(), title, &HndList), c.count)
        << c.text;
    EXPECT_EQ(HndCount, c.count);
    EXPECT_EQ(title, c.title);
    std::vector<std::string> got;
    for (DbInfo* d = HndList; d; d = d->next)
      got.push_back(std::string(d->record) + ((d->alarm_flags & HND_ROW_MARK) ? "*" : ""));
    EXPECT_EQ(got, c.records) << c.text;
  }
  ASSERT_TRUE(ts::WriteFile(dir / "pict", std::string(90, 'L') + "|BOILER.N.P.0\n"));
  EXPECT_EQ(hnd_make_dbinfo_list(nullptr, (dir / "pict").c_str(), nullptr, &HndList), 1);
  EXPECT_EQ(std::string(static_cast<const char*>(HndList->extra)), std::string(80, 'L'));
  // The label is the file's; a picture of more than 50 entries keeps the first 50.
  std::string many;
  for (int i = 0; i < 60; ++i) many += "L" + std::to_string(i) + "|BOILER.N.R" + std::to_string(i) + ".0\n";
  ASSERT_TRUE(ts::WriteFile(dir / "pict", many));
  EXPECT_EQ(hnd_make_dbinfo_list(nullptr, (dir / "pict").c_str(), nullptr, &HndList), 50);
  EXPECT_STREQ(static_cast<const char*>(HndList->extra), "L0");
  EXPECT_EQ(hnd_make_dbinfo_list(nullptr, (dir / "missing").c_str(), nullptr, &HndList), 0);
  EXPECT_EQ(HndList, nullptr);
  hnd_free_dbinfo_list(&HndList);
}

// A picture file in an installation under a directory named with Cyrillic letters and a dash:
// its console lines name the file and a point named in CP866 (small letters whose bytes read as
// UTF-8 of another script) whole.
TEST(PictureFile, ConsoleLinesNameTheFileAndThePointWhole) {
  ts::TempDir tree;
  const std::string dir = tree / "Завод — 1";
  ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
  std::snprintf(HndServer, sizeof HndServer, "NONE");
  std::string record;
  while (record.size() < 72) record += Utf8ToCp866("сад");
  ASSERT_TRUE(ts::WriteFile(dir + "/pict", "P|BOILER.N." + record + ".0\nC|BOILER.N.C.0\n"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(hnd_make_dbinfo_list(nullptr, (dir + "/pict").c_str(), nullptr, &HndList), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(": " + dir + "/pict: the point BOILER.N." + Cp866ToUtf8(record.c_str()) + ".0 is longer"),
            std::string::npos)
      << out;
  hnd_free_dbinfo_list(&HndList);
}

// ---- rows ----

DbInfo* Entry(int type, const char* record, bool found = true, uint8_t flags = 0) {
  DbInfo* d = static_cast<DbInfo*>(std::calloc(1, sizeof(DbInfo)));
  d->rec_type = uint16_t(type);
  std::snprintf(d->record, sizeof d->record, "%s", record);
  d->extra = std::calloc(1, 81);
  d->extra_size = 81;
  d->options = DBI_OPT_EXTRA_OWNED;
  std::snprintf(static_cast<char*>(d->extra), 81, "%s", record);
  d->status = found ? DBI_FOUND : 0;
  d->alarm_flags = flags;
  d->width = 8;
  d->precision = 1;
  hnd_set_gen_dtype(d);
  return d;
}

class Rows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PtInit("entry_test"), 0);
    db_ = ApOpenDBaseFile((kSource + "/demo/install/Pict/HandEntry/HandEntryWindow.wgtw").c_str());
    ASSERT_NE(db_, nullptr) << ApError();
    window_ = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  }
  void TearDown() override {
    PtDestroyWidget(window_);
    ApCloseDBase(db_);
    hnd_free_dbinfo_list(&HndList);
  }
  int Build(std::vector<DbInfo*> entries, int* width, int* height) {
    hnd_free_dbinfo_list(&HndList);
    DbInfo** tail = &HndList;
    for (DbInfo* d : entries) *tail = d, tail = &d->next;
    HndCount = int(entries.size());
    std::memset(rows_, 0, sizeof rows_);
    return hnd_build_rows(window_, 0, db_, HndList, HndCount, rows_, width, height);
  }
  PhPoint_t Pos(PtWidget_t* w) { return *static_cast<const PhPoint_t*>(PtGetData(w, Pt_ARG_POS, nullptr)); }
  ApDBase_t* db_ = nullptr;
  PtWidget_t* window_ = nullptr;
  HndRows rows_;
};

TEST_F(Rows, OneEntryHasNoToggle) {
  int w = 0, h = 0;
  ASSERT_EQ(Build({Entry(1, "P")}, &w, &h), 1);
  EXPECT_EQ(rows_[0][HND_ACTIVE], nullptr);
  ASSERT_NE(rows_[0][HND_VALUE], nullptr);
  EXPECT_EQ(w, 390);
  EXPECT_EQ(h, 10 + 50 + 25);
  EXPECT_EQ(Pos(rows_[0][HND_VALUE]).x, 105);
  EXPECT_EQ(Pos(rows_[0][HND_VALUE]).y, 35);
}

TEST_F(Rows, ColumnBreakAndInactiveAndMissingRows) {
  int w = 0, h = 0;
  DbInfo* missing = Entry(1, "M", false);
  std::snprintf(missing->units, sizeof missing->units, "%s", "Msg");
  ASSERT_EQ(Build({Entry(1, "A"), Entry(1, "B", true, HND_ROW_INACTIVE), Entry(1, "C", true, HND_ROW_MARK),
                   Entry(1, "D"), missing},
                  &w, &h),
            1);
  EXPECT_EQ(w, 775);
  EXPECT_TRUE(PtWidgetFlags(rows_[0][HND_ACTIVE]) & Pt_SET);
  EXPECT_FALSE(PtWidgetFlags(rows_[1][HND_ACTIVE]) & Pt_SET);  // the status bit 0x800000 was set
  EXPECT_EQ(Pos(rows_[3][HND_ACTIVE]).x, 390);
  EXPECT_EQ(Pos(rows_[3][HND_ACTIVE]).y, 85);
  EXPECT_EQ(Pos(rows_[4][HND_DESC]).y, 135);
  for (int k : {HND_ACTIVE, HND_DESC, HND_VALUE})
    EXPECT_EQ(PtWidgetFlags(rows_[4][k]) & (Pt_GHOST | Pt_BLOCKED), Pt_GHOST | Pt_BLOCKED) << k;
  EXPECT_STREQ(PtTestText(rows_[4][HND_UNITS]), "Msg");
  EXPECT_EQ(h, 10 + 3 * 25 + 25 + 50 + 25 + 25 + 25);
  // Clicking a toggle makes the row inactive and notes the click; it breaks no column.
  PtRealizeWidget(window_);
  PtTestClick(rows_[0][HND_ACTIVE]);
  EXPECT_EQ(HndList->alarm_flags & (HND_ROW_INACTIVE | HND_ROW_TOGGLED | HND_ROW_MARK),
            HND_ROW_INACTIVE | HND_ROW_TOGGLED);
}

TEST_F(Rows, TypingAndTakingValues) {
  int w = 0, h = 0;
  DbInfo* whole = Entry(1, "W");
  whole->precision = 0;
  DbInfo* real = Entry(1, "R");
  DbInfo* text = Entry(3, "T");
  ASSERT_EQ(Build({whole, real, text}, &w, &h), 1);
  PtRealizeWidget(window_);
  PtTestWait(20);
  struct Case {
    int row;
    const char* typed;
    const char* shown;
    double value;
  } cases[] = {
      {0, "-12", "-12", -12}, {1, "-1.5e1", "-1.5e1", -15}, {1, "4x", "4", 4}, {2, "Слово", "Слово", 0},
      {1, "3,5", "3,5", 3.5}, {1, "-0,25", "-0,25", -0.25}, {0, "7e", "7", 7},
  };
  for (const Case& c : cases) {
    PtWidget_t* f = rows_[c.row][HND_VALUE];
    PtSetResource(f, Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(f, c.typed);
    EXPECT_STREQ(PtTestText(f), c.shown) << c.typed;
    PtTestKey(f, Pk_Return, 0);
    if (c.row < 2) {
      EXPECT_DOUBLE_EQ((c.row == 0 ? whole : real)->cur_value, c.value) << c.typed;
    } else {
      char cp[40];
      unc_to_cp866(c.shown, cp, sizeof cp);
      ASSERT_NE(text->cur_text, nullptr);
      EXPECT_STREQ(text->cur_text, cp);
    }
  }
}

// A fraction in a row without decimals, typed, pasted or in the text taken, is refused in words
// as it comes and again at Enter: the row keeps the typing, to be mended, and its value is not
// changed, never "12,5" read as 125 (the separator refused and the digits after it taken) nor
// 12.5 written as 12.
TEST_F(Rows, AFractionInAWholeNumberIsRefusedInWords) {
  int w = 0, h = 0;
  DbInfo* whole = Entry(1, "W");
  whole->precision = 0;
  whole->width = 12;
  whole->cur_value = -5e9 - 0.7;  // shown whole as it is, not wrapped to an int's range
  ASSERT_EQ(Build({whole}, &w, &h), 1);
  PtRealizeWidget(window_);
  PtTestWait(20);
  PtWidget_t* f = rows_[0][HND_VALUE];
  EXPECT_STREQ(PtTestText(f), "-5000000000");
  struct Case {
    const char* before;  // taken first
    double value;
    const char* typed;  // typed after it
    const char* pasted;  // pasted after it
    const char* set;  // put in the field as its text, then taken
    const char* named;  // in the boxes, and kept in the field
    size_t boxes;  // as the fraction comes, and at Enter
    bool over = false;  // typed over the whole text, selected
  } cases[] = {
      {"12", 12, ",5", nullptr, nullptr, "12,5", 2},
      {"7", 7, ",", nullptr, nullptr, "7,", 2},
      {"12", 12, ".", nullptr, nullptr, "12.", 2},
      {"4", 4, nullptr, "7,5", nullptr, "47,5", 2},
      {"5", 5, nullptr, nullptr, "12.5", "12.5", 1},
      // The box told as the comma comes takes the window: the field left then is not taken
      // with the digits typed before the comma (the value became 12, the field showing 12,5).
      {"7", 7, "12,5", nullptr, nullptr, "12,5", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    PtSetResource(f, Pt_ARG_TEXT_STRING, c.before, 0);
    PtTestKey(f, Pk_Return, 0);
    ASSERT_EQ(whole->cur_value, c.value);
    gBoxes.clear();
    const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
    PtTestKey(f, Pk_End, 0);
    if (c.over) PtTestKey(f, 'a', Pk_KM_Ctrl);
    if (c.typed) PtTestType(f, c.typed);
    if (c.pasted) PtTestPaste(f, c.pasted);
    if (c.set) PtSetResource(f, Pt_ARG_TEXT_STRING, c.set, 0);
    EXPECT_STREQ(PtTestText(f), c.named);
    EXPECT_EQ(whole->cur_value, c.value);
    PtTestKey(f, Pk_Return, 0);
    PtAppRemoveTimer(answer);
    ASSERT_EQ(gBoxes.size(), c.boxes);
    for (const std::string& box : gBoxes) EXPECT_NE(box.find("дробное"), std::string::npos) << box;
    EXPECT_NE(gBoxes.back().find(c.named), std::string::npos) << gBoxes.back();
    EXPECT_STREQ(PtTestText(f), c.named);
    EXPECT_EQ(whole->cur_value, c.value);
  }
  // Pasted in the middle, the digits kept leave the caret after them: the next key goes there
  // (it went to the end).
  PtSetResource(f, Pt_ARG_TEXT_STRING, "125", 0);
  PtTestKey(f, Pk_Return, 0);
  PtTestKey(f, Pk_End, 0);
  PtTestKey(f, Pk_Left, 0);
  PtTestPaste(f, "3y");
  PtTestType(f, "4");
  EXPECT_STREQ(PtTestText(f), "12345");
  PtTestKey(f, Pk_Return, 0);
  EXPECT_EQ(whole->cur_value, 12345);
}

// A text that is no number as a whole ("-", "1e", a lone point) is refused in words and the
// row's value stays; it is never taken as 0 or as its leading digits.
TEST_F(Rows, ATextThatIsNoNumberIsRefusedInWords) {
  int w = 0, h = 0;
  DbInfo* real = Entry(1, "R");
  ASSERT_EQ(Build({real}, &w, &h), 1);
  PtRealizeWidget(window_);
  PtTestWait(20);
  PtWidget_t* f = rows_[0][HND_VALUE];
  PtSetResource(f, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(f, "2,5");
  PtTestKey(f, Pk_Return, 0);
  ASSERT_EQ(real->cur_value, 2.5);
  for (const char* typed : {"-", "1e", "."}) {
    SCOPED_TRACE(typed);
    gBoxes.clear();
    const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
    PtSetResource(f, Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(f, typed);
    PtTestKey(f, Pk_Return, 0);
    PtAppRemoveTimer(answer);
    EXPECT_EQ(real->cur_value, 2.5);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_NE(gBoxes[0].find(typed), std::string::npos) << gBoxes[0];
  }
}

// ---- against the server ----

std::string Utf8(const char* cp866) {
  char out[512];
  cp866_to_unc(cp866, out, sizeof out);
  return out;
}

class Send : public ::testing::Test {
 protected:
  void SetUp() override {
    problem_ = server_.Start(kSource, tree_.path(), kSource + "/data/HandEntry/tests/plant.txt");
    if (!problem_.empty()) GTEST_SKIP() << problem_;
    ASSERT_EQ(PtInit("entry_test"), 0);
    std::snprintf(HndServer, sizeof HndServer, "%s", DemoServer::kName);
    data_ = tree_.path() + "/data";
    mkdir(data_.c_str(), 0777);
    std::snprintf(PW_Root_Dir, sizeof PW_Root_Dir, "%s", data_.c_str());
    ASSERT_NE(get_ZarnDBInfo(nullptr, nullptr, &level_, 0, 0, 0, nullptr), nullptr) << PW_err_msg;
    HndMode = 0;
  }
  void TearDown() override {
    hnd_free_dbinfo_list(&HndList);
    if (window_) PtDestroyWidget(window_);
    if (db_) ApCloseDBase(db_);
    uc_client_reset();
  }
  void Picture(const std::string& text) {
    ASSERT_TRUE(ts::WriteFile(data_ + "/pict", text));
    ASSERT_GT(hnd_make_dbinfo_list(nullptr, (data_ + "/pict").c_str(), nullptr, &HndList), 0);
  }
  DbInfo* Find(const char* record) {
    for (DbInfo* d = HndList; d; d = d->next)
      if (!std::strcmp(d->record, record)) return d;
    return nullptr;
  }
  std::vector<uint8_t> Head(int type, const char* record) {
    std::vector<uint8_t> head(68);
    EXPECT_EQ(CSQuery(6, DemoServer::kName, "BOILER", type, record, nullptr, nullptr, 68, head.data()), 1);
    return head;
  }
  uint32_t Flags(int type, const char* record) { return LeGetU32(Head(type, record).data(), RecHead::Flags); }
  double Value(const char* record) { return LeGetF64(Head(1, record).data(), RecHead::Value); }
  double Stamp(const char* record) { return LeGetF64(Head(1, record).data(), RecHead::TimeStamp); }
  void Window() {
    db_ = ApOpenDBaseFile((kSource + "/demo/install/Pict/HandEntry/HandEntryWindow.wgtw").c_str());
    ASSERT_NE(db_, nullptr);
    window_ = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
    int w = 0, h = 0;
    ASSERT_EQ(hnd_build_rows(window_, 0, db_, HndList, HndCount, rows_, &w, &h), 1);
    PtRealizeWidget(window_);
    PtTestWait(20);
  }
  int Row(const char* record) {
    int i = 0;
    for (DbInfo* d = HndList; d; d = d->next, ++i)
      if (!std::strcmp(d->record, record)) return i;
    return -1;
  }

  ts::RunDir run_;
  ts::TempDir tree_;
  DemoServer server_;
  std::string problem_, data_;
  uint8_t level_ = 0;
  ApDBase_t* db_ = nullptr;
  PtWidget_t* window_ = nullptr;
  HndRows rows_{};
};

TEST_F(Send, WriteModesAndTheMarkedRowInHistoryOnly) {
  Picture("<Test\nPressure|BOILER.N.PRESSURE.0\nStarts|BOILER.N.STARTS.0\nMissing|BOILER.N.NONE.0\n");
  DbInfo* p = Find("PRESSURE");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->status & DBI_FOUND);
  EXPECT_FALSE(Find("NONE")->status & DBI_FOUND);
  EXPECT_EQ(Utf8(Find("NONE")->units), Utf8(GetMsg(25010, nullptr)));
  double v = 7.5;
  update_dbinfo_cur_val(p, &v);
  const double stamp = double(std::time(nullptr) - 3600) + 0.25;
  // Current values: written with the time stamp; the missing row gets one console line,
  // "<program>: <reason>".
  std::snprintf(PW_exec_name, sizeof PW_exec_name, "HandEntry");
  testing::internal::CaptureStdout();
  EXPECT_EQ(send_hnddata(HndList, stamp, 0, 0, 13), 0);  // the missing row was not written
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  // The line is UTF-8, as the launcher's log that gathers every program's lines is: the
  // reason as the window tells it (it was the CP866 of the message).
  const size_t colon = out.find(": ");
  ASSERT_NE(colon, std::string::npos) << out;
  const std::string reason = out.substr(colon + 2, out.size() - colon - 3);
  EXPECT_NE(reason.find("запись"), std::string::npos) << reason;
  EXPECT_NE(Utf8(PW_err_msg).find(reason), std::string::npos) << reason;
  EXPECT_NE(Find("NONE")->alarm_flags & HND_ROW_UNWRITTEN, 0);
  EXPECT_EQ(p->alarm_flags & HND_ROW_UNWRITTEN, 0);
  EXPECT_NE(Utf8(PW_err_msg).find("Missing"), std::string::npos) << Utf8(PW_err_msg);
  EXPECT_DOUBLE_EQ(Value("PRESSURE"), 7.5);
  EXPECT_DOUBLE_EQ(Stamp("PRESSURE"), stamp);
  EXPECT_DOUBLE_EQ(Stamp("STARTS"), stamp);  // the rows after the failing one are written

  // History only: the current record keeps its value and time.
  v = 8.5;
  update_dbinfo_cur_val(p, &v);
  testing::internal::CaptureStdout();
  send_hnddata(HndList, stamp + 60, 0, 0, 14);
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(Value("PRESSURE"), 7.5);
  EXPECT_DOUBLE_EQ(Stamp("PRESSURE"), stamp);
  // A row whose toggle was clicked also gets its status and time stamp in the current record.
  p->alarm_flags |= HND_ROW_TOGGLED | HND_ROW_INACTIVE;
  testing::internal::CaptureStdout();
  send_hnddata(HndList, stamp + 120, 0, 0, 14);
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(Value("PRESSURE"), 7.5);
  EXPECT_DOUBLE_EQ(Stamp("PRESSURE"), stamp + 120);
  EXPECT_NE(Flags(1, "PRESSURE") & HND_STATUS_INACTIVE, 0u);
  EXPECT_DOUBLE_EQ(Stamp("STARTS"), stamp);
}

// A row's record deleted after the list was built, its index taken by a record made since:
// the send does not write into that record and tells the row as not written; a record made
// again under the row's name is written at its new index.
TEST_F(Send, ARowGoesToItsRecordNotItsFormerIndex) {
  Picture("Pressure|BOILER.N.PRESSURE.0\nStarts|BOILER.N.STARTS.0\n");
  DbInfo* p = Find("PRESSURE");
  DbInfo* s = Find("STARTS");
  ASSERT_TRUE(p && s);
  const uint16_t former = p->db_index;
  ASSERT_EQ(CSQuery(5, DemoServer::kName, "BOILER", 1, "PRESSURE", nullptr, nullptr, 0, nullptr), 1);
  auto make = [](const char* name) {
    std::vector<uint8_t> image(size_t(ZarnSizeof(1)), 0);
    uint16_t index = 0;
    EXPECT_EQ(CSQuery(8, DemoServer::kName, "BOILER", 1, name, &index, nullptr,
                      int(image.size()), image.data()), 1) << name;
    return index;
  };
  ASSERT_EQ(make("OTHER"), former);
  double v = 7.5, n = 4;
  update_dbinfo_cur_val(p, &v);
  update_dbinfo_cur_val(s, &n);
  const double stamp = double(std::time(nullptr) - 3600) + 0.25;
  testing::internal::CaptureStdout();
  EXPECT_EQ(send_hnddata(HndList, stamp, 0, 0, 13), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(Value("OTHER"), 0);
  EXPECT_NE(p->alarm_flags & HND_ROW_UNWRITTEN, 0);
  EXPECT_NE(Utf8(PW_err_msg).find("Pressure"), std::string::npos) << Utf8(PW_err_msg);
  EXPECT_NE(Utf8(PW_err_msg).find("запись удалена"), std::string::npos) << Utf8(PW_err_msg);
  EXPECT_DOUBLE_EQ(Value("STARTS"), 4);

  ASSERT_NE(make("PRESSURE"), former);
  testing::internal::CaptureStdout();
  EXPECT_EQ(send_hnddata(HndList, stamp, 0, 0, 13), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(Value("PRESSURE"), 7.5);
  EXPECT_DOUBLE_EQ(Value("OTHER"), 0);
}

// The historian's queue full: a value the server stored with its history missed is written,
// once; its row is not marked and its event is logged.
TEST_F(Send, AValueStoredWithItsHistoryMissedIsWritten) {
  ASSERT_EQ(server_.Halt(), 0);
  setenv("LEDGERLINE_HOLD", "1", 1);  // the historian's disk stalls: its queue of one fills
  server_.zarn_args = {"-d", "-l", "1"};
  const std::string resumed = server_.Resume(true);
  unsetenv("LEDGERLINE_HOLD");
  ASSERT_EQ(resumed, "");
  ASSERT_TRUE(ts::WaitForName("MVRHDQ", 10000));
  Picture("<Test\nPressure|BOILER.N.PRESSURE.0\n");
  DbInfo* p = Find("PRESSURE");
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(OperatorEventsStart(DemoServer::kName));
  const double stamp = double(std::time(nullptr) - 3600);
  for (int i = 0; i < 2; ++i) {  // the first fills the queue, the second finds it full
    SCOPED_TRACE(i);
    double v = 7.5 + i;
    update_dbinfo_cur_val(p, &v);
    testing::internal::CaptureStdout();
    EXPECT_EQ(send_hnddata(HndList, stamp + 60 * i, 0, 0, 13), 1) << Utf8(PW_err_msg);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(p->alarm_flags & HND_ROW_UNWRITTEN, 0);
    EXPECT_DOUBLE_EQ(Value("PRESSURE"), v);
    EXPECT_EQ(OperatorEvents(DemoServer::kName, "PRESSURE"),
              std::vector<std::string>{"=" + std::string(i ? "8.50" : "7.50")});
  }
}

// History only while no historian takes entries (its writer down or restarting): a text or a
// value written for the history alone is kept nowhere, so its row is marked as not written and
// the reason told; the record keeps what it held. The first send that fails and one dropped
// while the historian counts as out alike.
TEST_F(Send, AHistoryOnlyRowTheHistorianDidNotTakeIsNotWritten) {
  ASSERT_EQ(server_.Halt(), 0);
  server_.zarn_args = {"-d", "-H"};  // no historian
  ASSERT_EQ(server_.Resume(true), "");
  for (const char* line : {"Log|BOILER.Sx.LOG.0\n", "Pressure|BOILER.N.PRESSURE.0\n"}) {
    SCOPED_TRACE(line);
    hnd_free_dbinfo_list(&HndList);
    Picture(line);
    DbInfo* d = HndList;
    ASSERT_TRUE(d && (d->status & DBI_FOUND));
    double v = 8.5;
    update_dbinfo_cur_val(d, d->rec_type == 3 ? static_cast<const void*>("checked") : &v);
    const double stamp = double(std::time(nullptr) - 3600);
    for (int i = 0; i < 2; ++i) {
      d->alarm_flags &= ~HND_ROW_UNWRITTEN;
      testing::internal::CaptureStdout();
      EXPECT_EQ(send_hnddata(HndList, stamp + i, 0, 0, 14), 0) << i;
      testing::internal::GetCapturedStdout();
      EXPECT_NE(d->alarm_flags & HND_ROW_UNWRITTEN, 0) << i;
      EXPECT_NE(Utf8(PW_err_msg).find("Не удалось записать историю"), std::string::npos)
          << Utf8(PW_err_msg);
    }
  }
  std::vector<uint8_t> rec(592);
  ASSERT_EQ(CSQuery(6, DemoServer::kName, "BOILER", 3, "LOG", nullptr, nullptr, int(rec.size()),
                    rec.data()), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(rec.data() + 288), "ok");
  EXPECT_DOUBLE_EQ(Value("PRESSURE"), 6.35);
}

// A row whose record's value the operator holds: nothing written, the row marked, the reason
// in words, and no event of a write.
TEST_F(Send, ARowOfAHeldRecordIsNotWrittenAndToldSo) {
  Picture("<Test\nPressure|BOILER.N.PRESSURE.0\n");
  DbInfo* p = Find("PRESSURE");
  ASSERT_NE(p, nullptr);
  std::vector<uint8_t> head(68);
  uint16_t index = p->db_index;
  ASSERT_EQ(CSQuery(7, DemoServer::kName, nullptr, 1, nullptr, &index, nullptr, 68, head.data()), 1);
  // Held (0x40), the write kept from the historian (0x2000): its queue is no part of this.
  LePutU32(head.data(), RecHead::Flags, LeGetU32(head.data(), RecHead::Flags) | 0x40 | 0x2000);
  ASSERT_EQ(CSQuery(9, DemoServer::kName, nullptr, 1, nullptr, &index, nullptr, 68, head.data()), 1);
  ASSERT_NE(Flags(1, "PRESSURE") & 0x40, 0u);
  ASSERT_TRUE(OperatorEventsStart(DemoServer::kName));
  double v = 9.5;
  update_dbinfo_cur_val(p, &v);
  testing::internal::CaptureStdout();
  EXPECT_EQ(send_hnddata(HndList, double(std::time(nullptr) - 60), 0, 0, 13), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(Value("PRESSURE"), 6.35);
  EXPECT_NE(p->alarm_flags & HND_ROW_UNWRITTEN, 0);
  EXPECT_NE(Utf8(PW_err_msg).find("удерживается"), std::string::npos) << Utf8(PW_err_msg);
  EXPECT_TRUE(OperatorEvents(DemoServer::kName, "PRESSURE").empty());
}

TEST_F(Send, AnUncheckedRowInPictureModeGetsOnlyItsStatusAndTime) {
  Picture("Pressure|BOILER.N.PRESSURE.0\nStarts|BOILER.N.STARTS.0\n");
  Window();
  PtTestClick(rows_[0][HND_ACTIVE]);  // unchecked
  double v = 9.0;
  update_dbinfo_cur_val(Find("PRESSURE"), &v);
  const double stamp = double(std::time(nullptr) - 60);
  send_hnddata(HndList, stamp, 0, 0, 13);
  auto head = Head(1, "PRESSURE");
  EXPECT_DOUBLE_EQ(LeGetF64(head.data(), RecHead::Value), 6.35);
  EXPECT_EQ(LeGetU32(head.data(), RecHead::Flags) & HND_STATUS_INACTIVE, HND_STATUS_INACTIVE);
  EXPECT_DOUBLE_EQ(LeGetF64(head.data(), RecHead::TimeStamp), stamp);
  // In menu mode the same row's value is written with its status bit.
  HndMode = 1;
  send_hnddata(HndList, stamp, 0, 0, 13);
  EXPECT_DOUBLE_EQ(LeGetF64(Head(1, "PRESSURE").data(), RecHead::Value), 9.0);
  EXPECT_NE(Flags(1, "PRESSURE") & HND_STATUS_INACTIVE, 0u);
  HndMode = 0;
}

// The value typed in a row reaches the record as the operator typed it, with a decimal point or
// a decimal comma, whatever the machine's locale (the Release tests run under ru_RU.UTF-8). Its
// event tells it with the point's two decimals where they tell it as it is, else with every
// digit it has (7.125 was logged "7.12", another number than the one written).
TEST_F(Send, ATypedValueReachesThePlantAsTyped) {
  Picture("Pressure|BOILER.N.PRESSURE.0\n");
  Window();
  ASSERT_TRUE(OperatorEventsStart(DemoServer::kName));
  const double stamp = double(std::time(nullptr) - 60);
  struct Case {
    const char* typed;
    double sent;
    const char* told;
  } const cases[] = {{"6,45", 6.45, "6.45"}, {"5.5", 5.5, "5.50"}, {"7,125", 7.125, "7.125"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    PtWidget_t* f = rows_[0][HND_VALUE];
    PtSetResource(f, Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(f, c.typed);
    PtTestKey(f, Pk_Return, 0);
    send_hnddata(HndList, stamp, 0, 0, 13);
    EXPECT_EQ(Value("PRESSURE"), c.sent);
    EXPECT_EQ(OperatorEvents(DemoServer::kName, "PRESSURE"),
              std::vector<std::string>{"=" + std::string(c.told)});
  }
}

// Picks the item of the pop-up menu that is up.
const char* gPick = nullptr;
int PickItem(void*, unsigned) {
  // Its clicks process events, this timer's next tick too: not again inside itself.
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* item = gPick ? PtTestFind(nullptr, gPick) : nullptr;
  PtWidget_t* menu = item ? PtWidgetParent(item) : nullptr;
  if (menu && PtWidgetClass(menu) == PtMenu && PtMenuIsUp(menu)) {
    PtTestClick(item);
    return Pt_END;
  }
  return Pt_CONTINUE;
}

TEST_F(Send, ValueMenuConvertsUnitsAndStateChoiceColours) {
  if (access(ts::BinPath("QvUcServer").c_str(), X_OK) != 0) GTEST_SKIP() << "QvUcServer not built";
  ts::Child units(ts::BinPath("QvUcServer"), {kSource + "/data/HandEntry/tests/units.cfg"});
  ASSERT_TRUE(ts::WaitForName("QV_UC_SERVER", 10000));
  ASSERT_GE(link_uc_tab(), 0) << PW_err_msg;
  ASSERT_TRUE(ts::WriteFile(data_ + "/PRESSURE.dial", "6 бар|6 bar;600 кПа|600 kPa;7|7;"));
  Picture("Pressure|BOILER.N.PRESSURE.0\nBurner|BOILER.L.BURNER.0\n");
  Window();
  DbInfo* p = Find("PRESSURE");
  struct Case {
    const char* item;
    double value;
  } cases[] = {{"600 кПа", 6.0}, {"7", 7.0}, {"6 бар", 6.0}};
  for (const Case& c : cases) {
    gPick = c.item;
    unsigned timer = PtAppAddTimer(30, 30, PickItem, nullptr);
    PtTestClickAt(rows_[0][HND_VALUE], 5, 5, Ph_BUTTON_MENU, 1);
    PtAppRemoveTimer(timer);
    EXPECT_NEAR(p->cur_value, c.value, 1e-9) << c.item;
  }
  // Every digit of the value, without a leading blank the row would not take back.
  EXPECT_STREQ(PtTestText(rows_[0][HND_VALUE]), "6.000000000");

  DbInfo* b = Find("BURNER");
  PtWidget_t* list = rows_[Row("BURNER")][HND_VALUE];
  EXPECT_EQ(PtGetLong(list, Pt_ARG_CBOX_SEL_ITEM), 2);
  PtTestSelect(list, 1);
  EXPECT_DOUBLE_EQ(b->cur_value, 0);
  EXPECT_EQ(PtGetLong(rows_[Row("BURNER")][HND_COLOR], Pt_ARG_FILL_COLOR), b->state_colour[0]);
  send_hnddata(HndList, 0, 0, 0, 13);
  EXPECT_EQ(Head(2, "BURNER")[RecHead::State], 0);
}

// A number row shows and takes a value past its range (1500 in 0..100) and a point without a
// range whole; a state chosen in the list is the state of its place, though two share a text.
TEST_F(Send, NumbersPastTheRangeAndStatesSharingATextAreTakenWhole) {
  Picture("Level|BOILER.N.LEVEL.0\nCount|BOILER.N.COUNT.0\nValve|BOILER.L.VALVE.0\n");
  Window();
  EXPECT_STREQ(PtTestText(rows_[Row("LEVEL")][HND_VALUE]), "1500");
  EXPECT_STREQ(PtTestText(rows_[Row("COUNT")][HND_VALUE]), "42");
  for (const char* record : {"LEVEL", "COUNT"}) {
    PtWidget_t* f = rows_[Row(record)][HND_VALUE];
    PtSetResource(f, Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(f, "123456");
    EXPECT_STREQ(PtTestText(f), "123456") << record;
    PtTestKey(f, Pk_Return, 0);
    EXPECT_DOUBLE_EQ(Find(record)->cur_value, 123456) << record;
  }
  PtWidget_t* list = rows_[Row("VALVE")][HND_VALUE];
  PtTestSelect(list, 2);
  EXPECT_DOUBLE_EQ(Find("VALVE")->cur_value, 1);
  send_hnddata(HndList, 0, 0, 0, 13);
  EXPECT_DOUBLE_EQ(Value("LEVEL"), 123456);
  EXPECT_DOUBLE_EQ(Value("COUNT"), 123456);
  EXPECT_EQ(Head(2, "VALVE")[RecHead::State], 1);
}

// A row without decimals shows a menu value as a whole number, and what it shows is what the
// send writes: an item of 2.7 is shown "2" and written 2, not 2.7.
TEST_F(Send, AMenuValueInARowWithoutDecimalsIsWrittenAsShown) {
  ASSERT_TRUE(ts::WriteFile(data_ + "/STARTS.dial", "2.7|2.7;"));
  Picture("Starts|BOILER.N.STARTS.0\n");
  Window();
  DbInfo* s = Find("STARTS");
  ASSERT_TRUE(s);
  ASSERT_EQ(s->precision, 0);
  gPick = "2.7";
  unsigned timer = PtAppAddTimer(30, 30, PickItem, nullptr);
  PtTestClickAt(rows_[0][HND_VALUE], 5, 5, Ph_BUTTON_MENU, 1);
  PtAppRemoveTimer(timer);
  EXPECT_STREQ(PtTestText(rows_[0][HND_VALUE]), "2");
  EXPECT_DOUBLE_EQ(s->cur_value, 2);
  testing::internal::CaptureStdout();
  EXPECT_EQ(send_hnddata(HndList, 0, 0, 0, 13), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(Value("STARTS"), 2);
}

// A value picked from the row's menu, taken again by Enter or as the field is left, stays the
// value it shows; it was emptied and written as 0. A text about a number is taken without the
// blanks around it; a text that is no number, or none, is refused in words and the value kept.
TEST_F(Send, AMenuValueTakenAgainStaysTheValueShown) {
  ASSERT_TRUE(ts::WriteFile(data_ + "/PRESSURE.dial", "7|7;2.5|2.5;"));
  Picture("Pressure|BOILER.N.PRESSURE.0\n");
  Window();
  DbInfo* p = Find("PRESSURE");
  ASSERT_TRUE(p);
  PtWidget_t* f = rows_[0][HND_VALUE];
  for (const auto& [item, value] : {std::pair<const char*, double>{"7", 7}, {"2.5", 2.5}}) {
    SCOPED_TRACE(item);
    gPick = item;
    unsigned timer = PtAppAddTimer(30, 30, PickItem, nullptr);
    PtTestClickAt(f, 5, 5, Ph_BUTTON_MENU, 1);
    PtAppRemoveTimer(timer);
    EXPECT_DOUBLE_EQ(p->cur_value, value);
    const std::string shown = PtTestText(f);
    PtTestKey(f, Pk_Return, 0);
    EXPECT_EQ(PtTestText(f), shown);
    EXPECT_DOUBLE_EQ(p->cur_value, value);
  }
  PtSetResource(f, Pt_ARG_TEXT_STRING, " 3,5 ", 0);
  PtTestKey(f, Pk_Return, 0);
  EXPECT_DOUBLE_EQ(p->cur_value, 3.5);
  for (const char* text : {"", " ", "3 5"}) {
    SCOPED_TRACE(std::string("[") + text + "]");
    gBoxes.clear();
    const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
    PtSetResource(f, Pt_ARG_TEXT_STRING, text, 0);
    PtTestKey(f, Pk_Return, 0);
    PtAppRemoveTimer(answer);
    EXPECT_EQ(gBoxes.size(), 1u);
    EXPECT_STREQ(PtTestText(f), text);
    EXPECT_DOUBLE_EQ(p->cur_value, 3.5);
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(send_hnddata(HndList, 0, 0, 0, 13), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(Value("PRESSURE"), 3.5);
}

// The state list and the units box are chosen from, never typed: "Вкл." typed over "Off" was
// shown while the send wrote the state chosen before.
TEST_F(Send, TheStateListAndTheUnitsTakeNoTypedText) {
  Picture("Pressure|BOILER.N.PRESSURE.0\nBurner|BOILER.L.BURNER.0\n");
  Window();
  for (PtWidget_t* box : {rows_[Row("BURNER")][HND_VALUE], rows_[Row("PRESSURE")][HND_UNITS]}) {
    ASSERT_NE(box, nullptr);
    const std::string shown = PtTestText(box);
    EXPECT_EQ(PtGetLong(box, Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE, 0);
    PtTestClick(box);
    PtTestKey(box, Pk_Escape, 0);
    PtTestType(box, "Вкл.");
    PtTestKey(box, Pk_Tab, 0);
    EXPECT_EQ(PtTestText(box), shown);
  }
  EXPECT_STREQ(PtTestText(rows_[Row("BURNER")][HND_VALUE]), "On");
  send_hnddata(HndList, 0, 0, 0, 13);
  EXPECT_EQ(Head(2, "BURNER")[RecHead::State], 1);
}

// A text row stores what it shows: a Russian letter typed between two others, and all 303
// characters the record holds; a sign without a code is refused in words with the text kept
// and the value not changed. It was stored as other letters, and cut at 300 without a word.
TEST_F(Send, ATextRowStoresWhatItShowsOrRefusesInWords) {
  Picture("Note|BOILER.Sx.NOTE.0\n");
  Window();
  DbInfo* n = Find("NOTE");
  ASSERT_TRUE(n);
  PtWidget_t* f = rows_[0][HND_VALUE];
  PtSetResource(f, Pt_ARG_TEXT_STRING, "ав", 0);
  PtTestKey(f, Pk_Home, 0);
  PtTestKey(f, Pk_Right, 0);
  PtTestType(f, "б");
  EXPECT_STREQ(PtTestText(f), "абв");
  PtTestKey(f, Pk_Return, 0);
  ASSERT_NE(n->cur_text, nullptr);
  EXPECT_EQ(Utf8(n->cur_text), "абв");
  gBoxes.clear();
  unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  PtTestPaste(f, "«");
  PtTestKey(f, Pk_Return, 0);
  PtAppRemoveTimer(answer);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], Utf8(GetMsg(29480, nullptr)));
  EXPECT_NE(std::string(PtTestText(f)).find("«"), std::string::npos);
  EXPECT_EQ(Utf8(n->cur_text), "абв");

  const std::string full = std::string(300, 'x') + "где";
  PtSetResource(f, Pt_ARG_TEXT_STRING, full.c_str(), 0);
  EXPECT_EQ(PtTestText(f), full);
  PtTestKey(f, Pk_Return, 0);
  EXPECT_EQ(Utf8(n->cur_text), full);
  testing::internal::CaptureStdout();
  EXPECT_EQ(send_hnddata(HndList, 0, 0, 0, 13), 1);
  testing::internal::GetCapturedStdout();
  std::vector<uint8_t> rec(592);
  ASSERT_EQ(CSQuery(6, DemoServer::kName, "BOILER", 3, "NOTE", nullptr, nullptr, int(rec.size()), rec.data()), 1);
  EXPECT_EQ(Utf8(reinterpret_cast<const char*>(rec.data() + 288)), full);
}

}  // namespace
