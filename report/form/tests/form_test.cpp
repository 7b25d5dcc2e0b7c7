// The report form files: every item kind written and read back byte for byte, the checks of
// the reader, line numbers, display texts and form descriptions.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/testsupport/testsupport.h"
#include "report/form/form.h"

namespace {

using dovrel::test::ReadFile;
using dovrel::test::TempDir;
using dovrel::test::WriteFile;

class FormFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& d : {tmp_ / "Reports_1", tmp_ / "Reports_1/reports"})
      ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
  }
  std::string conf() const { return tmp_.path(); }
  std::string spath(const char* name = "F") const { return FormStringPath(conf().c_str(), name); }
  std::string dpath(const char* name = "F") const { return FormDynaPath(conf().c_str(), name); }
  int Read(ReportForm* form, std::string* stopped = nullptr) {
    std::string error;
    return ReadForm(spath(), dpath(), form, &error, stopped);
  }
  TempDir tmp_;
};

FormItem Item(int32_t dt, int y, const char* text = "") {
  FormItem item;
  item.head.dt = dt;
  item.head.y = static_cast<int16_t>(y);
  item.head.column = 3;
  item.head.x = 21;
  item.head.db_type = 1;
  item.head.width = 6;
  item.head.prec = 2;
  snprintf(item.head.tag, sizeof item.head.tag, "TEMP_OUT");
  snprintf(item.head.group, sizeof item.head.group, "BOILER");
  item.text = text;
  return item;
}

ReportForm EveryKind() {
  ReportForm form;
  form.header.NUM_PAGE = 1;
  form.header.Osf[0] = 1;
  form.header.Osf[1] = 3;
  form.header.Osf[2] = 2;
  form.header.Osf[3] = 7;  // never written
  int y = 0;
  for (int32_t dt : {value_dyn, desc_dyn, units_dyn, time_dyn, hvalue_dyn, text_dyn, string_dyn,
                     group_dyn, calc_dyn, page_dyn, hlim_dyn, llim_dyn, hhlim_dyn, lllim_dyn,
                     stvalue_dyn}) {
    FormItem item = Item(dt, y++, "текст элемента");
    if (dt == hvalue_dyn) {
      item.head.dimSamp = 6;
      item.head.interval = 3600;
      item.head.period = 600;
      item.head.sHour = 8;
      item.head.tMask = 2;
      item.head.dMask = 1;
    }
    if (dt == text_dyn) item.head.dimSamp = 3;
    if (dt == calc_dyn) {
      for (int i = 0; i < 3; ++i) {
        calc_entry e{};
        e.cop = static_cast<uint8_t>(i == 2 ? 11 : 1);
        snprintf(e.text, sizeof e.text, "E%d", i);
        item.entries.push_back(e);
      }
    }
    form.items.push_back(item);
  }
  return form;
}

TEST_F(FormFiles, EveryKindWrittenAndReadBackByteForByte) {
  ReportForm form = EveryKind();
  std::string error;
  ASSERT_EQ(WriteForm(conf().c_str(), "F", form, &error), 0) << error;
  std::string s = ReadFile(spath()), d = ReadFile(dpath());
  // Record sizes by kind; the calculation is 192 + 3 * 48 = 336 bytes.
  size_t expected = 0;
  for (const FormItem& item : form.items) expected += static_cast<size_t>(dyn_typ_sizes[item.head.dt]);
  EXPECT_EQ(d.size(), expected + 3 * 48);
  EXPECT_EQ(DynRecordSize(form.items[8].head), 192u);  // count not yet set in the source
  const std::string head = "0001\ncour10\n0005\n0066\n0002\n1500\n0128\n0800\n0500\n1320\n";
  EXPECT_EQ(s.substr(0, head.size()), head);
  struct stat st{};
  ASSERT_EQ(stat(FormDirectory(conf().c_str(), "F").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(stat(dpath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0775u);

  ReportForm back;
  ASSERT_EQ(Read(&back), 0);
  ASSERT_EQ(back.items.size(), form.items.size());
  EXPECT_EQ(back.items[8].head.count, 3);
  EXPECT_EQ(DynRecordSize(back.items[8].head), 336u);
  EXPECT_STREQ(back.items[8].entries[1].text, "E1");
  EXPECT_EQ(back.items[4].head.sHour, 8);
  EXPECT_EQ(back.items[0].text, "текст элемента");
  EXPECT_EQ(back.header.Osf[3], 0);
  // Written again, the files are the same bytes.
  ASSERT_EQ(WriteForm(conf().c_str(), "G", back, &error), 0) << error;
  EXPECT_EQ(ReadFile(FormStringPath(conf().c_str(), "G")), s);
  EXPECT_EQ(ReadFile(FormDynaPath(conf().c_str(), "G")), d);
}

TEST_F(FormFiles, TextsAreCutOnACharacterAndKeepOneLine) {
  std::string longer;
  for (int i = 0; i < 200; ++i) longer += "ж";  // 400 bytes
  EXPECT_EQ(StoredItemText(longer).size(), 254u);  // 127 letters: no letter cut in two
  EXPECT_EQ(StoredItemText("a\nb\r"), "a b ");
  ReportForm form;
  form.items = {Item(string_dyn, 0, "первая\nвторая"), Item(string_dyn, 1, "x")};
  std::string error;
  ASSERT_EQ(WriteForm(conf().c_str(), "F", form, &error), 0);
  ReportForm back;
  ASSERT_EQ(Read(&back), 0);
  ASSERT_EQ(back.items.size(), 2u);
  EXPECT_EQ(back.items[0].text, "первая вторая");
  EXPECT_EQ(back.items[1].text, "x");
}

TEST_F(FormFiles, LoadingStopsAtABadRecordAndKeepsWhatCameBefore) {
  struct Case {
    const char* what;
    void (*spoil)(FormItem*);
  } cases[] = {
      {"no such line", [](FormItem* i) { i->head.y = 66; }},  // one page of 66 body lines
      {"title line of a missing page", [](FormItem* i) { i->head.y = 6600 + 7; }},
      {"calculation of 101 entries", [](FormItem* i) {
         i->head.dt = calc_dyn;
         i->entries.resize(101);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReportForm form;
    form.items = {Item(value_dyn, 0), Item(value_dyn, 1), Item(value_dyn, 2)};
    c.spoil(&form.items[1]);
    std::string error;
    ASSERT_EQ(WriteForm(conf().c_str(), "F", form, &error), 0);
    ReportForm back;
    std::string stopped;
    ASSERT_EQ(Read(&back, &stopped), 0);
    EXPECT_EQ(back.items.size(), 1u);
    EXPECT_NE(stopped, "");
  }
  // The writer writes valid kinds only: an invalid one is put into the file by hand.
  ReportForm form;
  form.items = {Item(value_dyn, 0), Item(value_dyn, 1), Item(value_dyn, 2)};
  std::string error;
  ASSERT_EQ(WriteForm(conf().c_str(), "F", form, &error), 0);
  std::string d = ReadFile(dpath());
  std::string spoilt = d;
  spoilt[192 + 8] = 4;
  WriteFile(dpath(), spoilt);
  ReportForm back;
  std::string stopped;
  ASSERT_EQ(Read(&back, &stopped), 0);
  EXPECT_EQ(back.items.size(), 1u);
  EXPECT_NE(stopped.find("invalid kind 4"), std::string::npos);
  // A record cut short ends the loading too.
  WriteFile(dpath(), d.substr(0, d.size() - 1));
  ASSERT_EQ(Read(&back), 0);
  EXPECT_EQ(back.items.size(), 2u);
}

// Point names that fill their fields to the last byte are read as names of 80 characters:
// nothing after a field is taken as part of its name.
TEST_F(FormFiles, PointNamesEndWithinTheirFields) {
  ReportForm form;
  form.items = {Item(hvalue_dyn, 0)};
  std::string error;
  ASSERT_EQ(WriteForm(conf().c_str(), "F", form, &error), 0);
  std::string d = ReadFile(dpath());
  d.replace(offsetof(dyn_header, tag), 81, std::string(81, 'T'));
  d.replace(offsetof(dyn_header, group), 81, std::string(81, 'G'));
  d.replace(offsetof(dyn_header, index), 220 - offsetof(dyn_header, index), 220 - offsetof(dyn_header, index), 'x');
  d.replace(offsetof(dyn_header, dt), 4, std::string("\x09\0\0\0", 4));
  d.replace(offsetof(dyn_header, y), 2, std::string("\0\0", 2));
  WriteFile(dpath(), d);
  ReportForm back;
  ASSERT_EQ(Read(&back), 0);
  ASSERT_EQ(back.items.size(), 1u);
  EXPECT_EQ(std::string(back.items[0].head.tag), std::string(80, 'T'));
  EXPECT_EQ(std::string(back.items[0].head.group), std::string(80, 'G'));
}

TEST_F(FormFiles, EmptyOrMissingDynaGivesPagesWithoutItems) {
  ReportForm form;
  form.header.NUM_PAGE = 2;
  std::string error;
  ASSERT_EQ(WriteForm(conf().c_str(), "F", form, &error), 0);
  EXPECT_EQ(ReadFile(dpath()), "");
  ReportForm back;
  ASSERT_EQ(Read(&back), 0);
  EXPECT_EQ(back.header.NUM_PAGE, 2);
  EXPECT_TRUE(back.items.empty());
  unlink(dpath().c_str());
  ASSERT_EQ(Read(&back), 0);
  EXPECT_TRUE(back.items.empty());
}

TEST_F(FormFiles, BadHeadersAreRefused) {
  const std::string good[] = {"0000", "cour10", "0005", "0066", "0002", "1500", "0128", "0800", "0500", "0000"};
  struct Case {
    int line;
    const char* value;
  } cases[] = {
      {0, "0100"},    // 101 pages
      {3, "0000"},    // no body lines
      {3, "0094"},    // 5 + 94 + 2 = 101 lines a page
      {6, "0000"},    // line length 0
      {6, "0129"},    // line length 129
      {0, "x1"},      // not a number
      {4, "12345"},   // more than four digits
      {1, ""},        // no font
      {9, "1"},       // no page flags
  };
  FormHeader h;
  std::string error;
  EXPECT_EQ(ReadFormHeader(spath("none"), &h, &error), -1);  // no string at all
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + " " + c.value);
    std::string text;
    for (int i = 0; i < 10; ++i) text += (i == c.line ? std::string(c.value) : good[i]) + "\n";
    ASSERT_EQ(mkdir(FormDirectory(conf().c_str(), "F").c_str(), 0755) == 0 || errno == EEXIST, true);
    WriteFile(spath(), text);
    EXPECT_EQ(ReadFormHeader(spath(), &h, &error), -1);
    ReportForm form;
    EXPECT_EQ(Read(&form), -1);
  }
  std::string text;
  for (const std::string& g : good) text += g + "\n";
  WriteFile(spath(), text.substr(0, text.size() - 8));  // cut short
  EXPECT_EQ(ReadFormHeader(spath(), &h, &error), -1);
}

TEST_F(FormFiles, FormNamesAreDirectoryNames) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {{"SHIFT", true},  {"", false},   {".", false},       {"..", false},
               {"a/b", false},   {"/", false},  {"..x", true},
               {"123456789012345678901234567890123456789", true},
               {"1234567890123456789012345678901234567890", false}};
  for (const Case& c : cases) EXPECT_EQ(FormNameValid(c.name), c.valid) << c.name;
  ReportForm form;
  std::string error;
  EXPECT_EQ(WriteForm(conf().c_str(), "../x", form, &error), -1);
}

TEST_F(FormFiles, AFailedWriteKeepsTheOldForm) {
  ReportForm form;
  form.items = {Item(string_dyn, 0, "старый")};
  std::string error;
  ASSERT_EQ(WriteForm(conf().c_str(), "F", form, &error), 0);
  std::string s = ReadFile(spath()), d = ReadFile(dpath());
  form.items[0].text = "новый";
  // A form directory in a place that is no directory: nothing can be written.
  WriteFile(tmp_ / "Reports_1/reports/file", "x");
  EXPECT_EQ(WriteForm(conf().c_str(), "file", form, &error), -1);
  EXPECT_NE(error, "");
  if (geteuid() != 0) {
    // A directory the user may not write into.
    chmod(FormDirectory(conf().c_str(), "F").c_str(), 0555);
    EXPECT_EQ(WriteForm(conf().c_str(), "F", form, &error), -1);
    chmod(FormDirectory(conf().c_str(), "F").c_str(), 0755);
    EXPECT_EQ(ReadFile(spath()), s);
    EXPECT_EQ(ReadFile(dpath()), d);
  }
  // No report tree at all.
  EXPECT_EQ(WriteForm((tmp_ / "none").c_str(), "F", form, &error), -1);
}

// The items and the texts are one form: a save that fails at any stage of either file leaves
// both old files, and leaves nothing else in the form's directory; the form read back is the
// old one whole (a new form that could not be saved is not there at all).
TEST_F(FormFiles, AFailedSaveReplacesBothFilesOrNeither) {
  ReportForm old;
  old.items = {Item(string_dyn, 0, "старый"), Item(value_dyn, 1)};
  std::string error;
  ASSERT_EQ(WriteForm(conf().c_str(), "F", old, &error), 0) << error;
  const std::string s = ReadFile(spath()), d = ReadFile(dpath());
  ReportForm changed = old;
  changed.items[0].text = "новый";
  changed.items.push_back(Item(time_dyn, 2));
  for (const std::string& which : {spath(), dpath()})
    for (const char* at : {"open", "write", "commit"}) {
      SCOPED_TRACE(which + " " + at);
      {
        dovrel::test::FailingWrites failing(which, at);
        EXPECT_EQ(WriteForm(conf().c_str(), "F", changed, &error), -1);
        EXPECT_NE(error, "");
      }
      EXPECT_EQ(ReadFile(spath()), s);
      EXPECT_EQ(ReadFile(dpath()), d);
      size_t files = 0;
      for (const auto& e : std::filesystem::directory_iterator(FormDirectory(conf().c_str(), "F")))
        files += e.path().filename() != "" ? 1 : 0;
      EXPECT_EQ(files, 2u) << "nothing but the two files";
      ReportForm read;
      EXPECT_EQ(Read(&read), 0);
      ASSERT_EQ(read.items.size(), 2u);
      EXPECT_EQ(read.items[0].text, "старый");
    }
  // A new form whose texts cannot be written leaves no items of its own either.
  {
    dovrel::test::FailingWrites failing(FormStringPath(conf().c_str(), "NEW"), "commit");
    EXPECT_EQ(WriteForm(conf().c_str(), "NEW", changed, &error), -1);
  }
  EXPECT_FALSE(std::filesystem::exists(FormDynaPath(conf().c_str(), "NEW")));
  EXPECT_FALSE(std::filesystem::exists(FormStringPath(conf().c_str(), "NEW")));
}

// A form whose page area or scroll height has grown past four digits is still written so
// that it reads back (the numbers held at 9999), not made unreadable.
TEST_F(FormFiles, HeaderNumbersPastFourDigitsStillReadBack) {
  ReportForm form;
  form.header.MaxScrollY = 12000;
  form.header.dim_w = 10240;
  form.header.dim_h = 600;
  form.items = {Item(string_dyn, 0, "текст")};
  std::string error;
  ASSERT_EQ(WriteForm(conf().c_str(), "F", form, &error), 0) << error;
  ReportForm read;
  ASSERT_EQ(Read(&read), 0);
  EXPECT_EQ(read.header.MaxScrollY, 9999);
  EXPECT_EQ(read.header.dim_w, 9999);
  EXPECT_EQ(read.header.dim_h, 600);
  ASSERT_EQ(read.items.size(), 1u);
}

TEST(FormLines, IndexesAndShownNumbers) {
  FormHeader h;  // 5 title, 66 body, 2 subtitle lines
  h.NUM_PAGE = 2;
  struct Case {
    int line, shown, page;
  } cases[] = {
      {BodyLine(h, 0, 0), 1, 0},     {BodyLine(h, 1, 0), 67, 1},     {BodyLine(h, 1, 65), 132, 1},
      {TitleLine(h, 0, 0), 1, 0},    {TitleLine(h, 1, 0), 8, 1},     {TitleLine(h, 1, 4), 12, 1},
      {SubtitleLine(h, 1, 0), 13, 1}, {SubtitleLine(h, 1, 1), 14, 1}, {SubtitleLine(h, 2, 1), 21, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownLineNumber(h, c.line), c.shown) << c.line;
    EXPECT_EQ(LinePage(h, c.line), c.page) << c.line;
  }
  EXPECT_EQ(TitleLine(h, 1, 0), 6607);
  EXPECT_EQ(LinePage(h, BodyLine(h, 3, 0)), -1);
  EXPECT_EQ(LinePage(h, TitleLine(h, 3, 0)), -1);
  EXPECT_EQ(LinePage(h, -1), -1);
}

TEST(FormItems, LineCountsOfMultiLineItems) {
  dyn_header h{};
  h.dt = hvalue_dyn;
  h.dimSamp = 24;
  EXPECT_EQ(ItemLineCount(h), 24);
  h.dimSamp = 0;
  h.interval = 3600;
  h.period = 300;
  EXPECT_EQ(ItemLineCount(h), 12);
  h.period = 0;
  EXPECT_EQ(ItemLineCount(h), 1);  // no period: the item's own line
  h.interval = INT32_MIN;  // a broken form: bounded, no trap
  h.period = -1;
  EXPECT_EQ(ItemLineCount(h), 10000);
  h.interval = 3600;
  h.period = 300;
  h.typSampl = 2;
  EXPECT_EQ(ItemLineCount(h), 1);  // a maximum takes one line
  h.dt = text_dyn;
  h.dimSamp = 0;
  EXPECT_EQ(ItemLineCount(h), 1);
  h.dimSamp = 4;
  EXPECT_EQ(ItemLineCount(h), 4);
}

TEST(FormItems, DisplayTextsRebuiltFromTheHeader) {
  struct Case {
    int32_t dt;
    int db_type, width, prec;
    uint8_t dmask, tmask;
    const char* stored;
    const char* text;
    const char* pattern;
  } cases[] = {
      {value_dyn, 1, 8, 2, 0, 0, "", "XXXXX.XX", "OOOOOOOOOOOO"},
      {calc_dyn, 1, 6, 1, 0, 0, "", "cccc.c", "OOOOOOOOOOOO"},
      {hhlim_dyn, 1, 4, 0, 0, 0, "", "HHH.", "OOOOOOOOOOOO"},
      {value_dyn, 2, 4, 0, 0, 0, "", "SSSS", "OOOOOOOOOO"},
      {value_dyn, 4, 4, 0, 0, 0, "AAAA", "AAAA", "OOOOOOOOO"},
      {hvalue_dyn, 1, 6, 1, 1, 2, "", "ДД/ММ/ГГ ЧЧ:ММ ииии.и", "ииииии"},
      {hvalue_dyn, 2, 3, 0, 0, 1, "", " ЧЧ:ММ:СС иии", "hhhhhh"},
      {desc_dyn, 1, 5, 0, 0, 0, "", "OOOOO", std::string(78, 'O').c_str()},
      {units_dyn, 1, 12, 0, 0, 0, "", "UUUUUUUUUU", "UUUUUUUUUU"},
      {string_dyn, 0, 0, 0, 0, 0, "Итого", "Итого", "Итого"},
  };
  for (const Case& c : cases) {
    dyn_header h{};
    h.dt = c.dt;
    h.db_type = static_cast<int16_t>(c.db_type);
    h.width = static_cast<int8_t>(c.width);
    h.prec = static_cast<int8_t>(c.prec);
    h.dMask = c.dmask;
    h.tMask = c.tmask;
    std::string pattern;
    EXPECT_EQ(ItemDisplayText(h, c.stored, &pattern), c.text) << c.dt;
    if (c.dt != desc_dyn) EXPECT_EQ(pattern, c.pattern) << c.dt;
    else EXPECT_EQ(pattern, std::string(78, 'O'));
  }
}

TEST(FormDescriptions, TheDemoShiftReportParses) {
  std::string text = ReadFile(std::string(DOVREL_SOURCE_DIR) + "/demo/reports/SHIFT.txt");
  ReportForm form;
  std::string error;
  ASSERT_EQ(ParseFormDescription(text, &form, &error), 0) << error;
  int calc = 0, history = 0, time = 0, page = 0;
  for (const FormItem& item : form.items) {
    calc += item.head.dt == calc_dyn;
    history += item.head.dt == hvalue_dyn;
    time += item.head.dt == time_dyn;
    page += item.head.dt == page_dyn;
    EXPECT_EQ(item.head.x, ColumnOffset("cour10", item.head.column));
    EXPECT_GE(LinePage(form.header, item.head.y), 0);
  }
  EXPECT_EQ(calc, 1);
  EXPECT_EQ(time, 1);
  EXPECT_EQ(page, 1);
  EXPECT_GE(history, 17);
  for (const char* bad : {"item value b0:70 col=2", "item nothing b0:1 col=2", "lines 5 95 2",
                          "entry 1", "item value b0:1 col=0", "length 200"}) {
    ReportForm f;
    EXPECT_EQ(ParseFormDescription(bad, &f, &error), -1) << bad;
  }
  // A group or point name longer than its field (80 characters) is refused: cut, it named the
  // point of its first 80 characters, whose values the report showed.
  const std::string name80(80, 'P');
  for (const std::string& bad : {"item value b0:1 col=2 group=BOILER point=" + name80 + "X",
                                 "item value b0:1 col=2 group=" + name80 + "X point=TEMP_OUT"}) {
    ReportForm f;
    EXPECT_EQ(ParseFormDescription(bad, &f, &error), -1) << bad;
    EXPECT_NE(error.find("longer than 80 characters"), std::string::npos) << error;
  }
  ReportForm whole;
  ASSERT_EQ(ParseFormDescription("item value b0:1 col=2 group=BOILER point=" + name80, &whole,
                                 &error), 0) << error;
  ASSERT_EQ(whole.items.size(), 1u);
  EXPECT_EQ(std::string(whole.items[0].head.tag), name80);
  // Names are stored in CP866, as the database holds them: a Cyrillic name of 80 letters fits.
  std::string cyrillic80;
  for (int i = 0; i < 80; ++i) cyrillic80 += "Т";
  ReportForm russian;
  ASSERT_EQ(ParseFormDescription("item value b0:1 col=2 group=КОТЁЛ point=" + cyrillic80,
                                 &russian, &error), 0) << error;
  EXPECT_EQ(std::string(russian.items[0].head.group), "\x8A\x8E\x92\xF0\x8B");
  EXPECT_EQ(std::string(russian.items[0].head.tag), std::string(80, '\x92'));
}

}  // namespace
