// The parameter panes of the database link dialog and the image, animation and balloon dialogs
// under the offscreen platform: each pane is created in a pane of its own over a field entry,
// driven through its widgets, and the entry's record read back.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/paths.h"
#include "demo/testing/answer_boxes.h"
#include "editor_env.h"
#include "mimic/editor/panelsmith.h"
#include "mimic/editor/src/editor_internal.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvsymbol.h"

namespace {

using editortest::gConf;

PtWidget_t* Find(const char* name) {
  PtWidget_t* w = ps::PaneWidget(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}
// A toggle clicked near its left end, where its box and text are.
void Press(const char* name) {
  if (PtWidget_t* w = Find(name)) PtTestClickAt(w, 6, 8, Ph_BUTTON_SELECT, 1);
}
// A button clicked.
void Activate(PtWidget_t* w) {
  ASSERT_NE(w, nullptr);
  PtTestClick(w);
}
// Text typed into a field as the user types it: the field clicked, its text selected and typed
// over (or deleted), and left with Enter.
void Enter(const char* name, const char* text) {
  PtWidget_t* w = Find(name);
  if (w == nullptr) return;
  PtTestClick(w);
  PtTestKey(w, 'a', Pk_KM_Ctrl);
  if (*text != '\0') PtTestType(w, text);
  else PtTestKey(w, Pk_BackSpace, 0);
  PtTestKey(w, Pk_Return, 0);
}
void Number(const char* name, long value) { Enter(name, std::to_string(value).c_str()); }
// A real number typed with the point, as short as it reads whole.
void Float(const char* name, double value) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text - 1, value);
  *end.ptr = '\0';
  Enter(name, text);
}
bool Enabled(const char* name) {
  return !(PtGetLong(Find(name), Pt_ARG_FLAGS) & (Pt_BLOCKED | Pt_GHOST));
}
std::vector<std::string> Items(const char* name) {
  PtArg_t arg;
  PtSetArg(&arg, Pt_ARG_ITEMS, 0, 0);
  PtGetResources(Find(name), 1, &arg);
  std::vector<std::string> out;
  for (long i = 0; arg.value != 0 && i < arg.len; ++i) out.emplace_back(reinterpret_cast<const char**>(arg.value)[i]);
  return out;
}

// A dialog file chosen in the pane's file selector as the user does: its directory opened with a
// double click from the dialog directory (the selector shows directories first, each one
// alone in the tests' tree), then the file, the one file there, clicked.
void ChooseDialFile(const std::string& directory, const std::string& file) {
  const std::string root = DovrelDialPath();
  mkdir(root.c_str(), 0777);
  mkdir((root + "/" + directory).c_str(), 0777);
  std::ofstream(root + "/" + directory + "/" + file) << "dialog\n";
  PtWidget_t* sel = Find("DialSel");
  if (sel == nullptr) return;
  PtSetResource(sel, Pt_ARG_FS_ROOT_DIR, root.c_str(), 0);  // the directory as it now is
  std::vector<std::string> directories;
  if (DIR* d = opendir(root.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_type == DT_DIR && e->d_name[0] != '.') directories.emplace_back(e->d_name);
    closedir(d);
  }
  std::sort(directories.begin(), directories.end());
  const auto at = std::find(directories.begin(), directories.end(), directory) - directories.begin();
  PtTestSelectClicks(sel, static_cast<int>(at) + 1, 2);
  PtTestSelectClicks(sel, 2, 1);  // after ".."
}

// A window with a pane, and the field entry the pane edits.
class Panes : public testing::Test {
 protected:
  void SetUp() override {
    window_ = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
    PtArg_t args[1];
    PtSetArg(&args[0], Pt_ARG_DIM, &kSize, 0);
    PtSetResource(window_, Pt_ARG_DIM, &kSize, 0);
    pane_ = PtCreateWidget(PtPane, window_, 1, args);
    PtRealizeWidget(window_);
    entry_ = DynField{};
    p_GstField = &entry_;
    GstDynRec = DynRec{};
  }
  void TearDown() override {
    PtDestroyWidget(window_);
    ps::ForgetPanes();
    SetDynFieldValues(&entry_, nullptr, 0, 0);
    p_GstField = nullptr;
  }
  template <class T>
  T Record() {
    const T* r = DynValue<T>(&entry_);
    EXPECT_NE(r, nullptr);
    return r != nullptr ? *r : T{};
  }
  static constexpr PhDim_t kSize{370, 300};
  PtWidget_t* window_ = nullptr;
  PtWidget_t* pane_ = nullptr;
  DynField entry_{};
};

TEST_F(Panes, MoveRecordsAndTheirRules) {
  ps::SetupMoveXY(pane_);
  MoveXYInfo zero{};
  MoveXYInfo r = Record<MoveXYInfo>();
  EXPECT_EQ(memcmp(&r, &zero, sizeof r), 0);  // a new move link: all zero
  EXPECT_FALSE(Enabled("XYPixMin"));

  // Scaled with limits and values, then off and on again: all back at zero.
  Press("XYScaled");
  Number("XYPixMin", 10);
  Number("XYPixMax", 90);
  Float("XYScaleMin", 1.5);
  Float("XYScaleMax", 20);
  Press("XYUseFactor");
  Float("XYScaleFactor", 2.5);
  r = Record<MoveXYInfo>();
  EXPECT_EQ(+r.flags, MOVE_SCALED | MOVE_USE_FACTOR);
  EXPECT_EQ(+r.end, 90);
  EXPECT_EQ(+r.factor, 2.5);
  Press("XYScaled");
  Press("XYScaled");
  r = Record<MoveXYInfo>();
  EXPECT_EQ(+r.flags, MOVE_SCALED);
  EXPECT_EQ(+r.buddy_id, 0);
  EXPECT_EQ(+r.start, 0);
  EXPECT_EQ(+r.end, 0);
  EXPECT_EQ(+r.factor, 0);
  EXPECT_EQ(+r.value_start, 0);
  EXPECT_EQ(+r.value_end, 0);

  // A template object: its limits and scale; the scale from it takes the factor away.
  Press("XYUseFactor");
  Press("XYUseBuddy");
  Number("XYBuddyGobID", 7);
  r = Record<MoveXYInfo>();
  EXPECT_EQ(+r.flags, MOVE_SCALED | MOVE_USE_BUDDY | MOVE_BUDDY_PIXELS | MOVE_BUDDY_SCALE);
  EXPECT_EQ(+r.buddy_id, 7);
  EXPECT_FALSE(ps::IsSet(Find("XYUseFactor")));
  for (const char* name : {"XYUseFactor", "XYScaleFactor", "XYScaleMin", "XYScaleMax", "XYPixMin"})
    EXPECT_FALSE(Enabled(name)) << name;
  EXPECT_TRUE(Enabled("XYBuddyGobID"));
  // Without the template the template's id goes.
  Press("XYUseBuddy");
  r = Record<MoveXYInfo>();
  EXPECT_EQ(+r.flags, MOVE_SCALED);
  EXPECT_EQ(+r.buddy_id, 0);
  EXPECT_TRUE(Enabled("XYScaleMin"));
}

TEST_F(Panes, HideOnValue) {
  ps::HideOnValueSetup(pane_);
  EXPECT_FALSE(Enabled("HideOnValue"));
  Press("b_le");
  Press("b_eq");
  Number("HideOnValue", 42);
  EXPECT_EQ(+Record<HideOnValueInfo>().compare, HIDE_LESS | HIDE_EQUAL);
  EXPECT_EQ(+Record<HideOnValueInfo>().value, 42);
  Press("b_le");
  Press("b_eq");
  EXPECT_EQ(+Record<HideOnValueInfo>().compare, 0);
  EXPECT_EQ(+Record<HideOnValueInfo>().value, 0);
  EXPECT_FALSE(Enabled("HideOnValue"));
}

// The number in the value text is what is sent, as a value or, switched so, as a factor: the
// switch does not leave the text showing one number and the record sending another (0).
TEST_F(Panes, TheCannedNumberShownIsTheOneSentAsValueOrFactor) {
  ps::SetupCannedValue(pane_);
  Enter("CVText", "2");
  Press("CVIsFactor");
  EXPECT_EQ(+Record<CannedValueInfo>().factor, 2.0);
  EXPECT_STREQ(PtTestText(Find("CVText")), "2.000000000");
  Enter("CVText", "1.5");
  Press("CVIsFactor");
  EXPECT_EQ(+Record<CannedValueInfo>().value, 1.5);
  EXPECT_STREQ(PtTestText(Find("CVText")), "1.500000000");
}

TEST_F(Panes, CannedValues) {
  // A numeric field: the typed number stored and shown as the record keeps it.
  ps::SetupCannedValue(pane_);
  EXPECT_EQ(+Record<CannedValueInfo>().flags, CANNED_WRAP);
  Enter("CVText", "12.5");
  EXPECT_EQ(+Record<CannedValueInfo>().value, 12.5);
  EXPECT_STREQ(PtTestText(Find("CVText")), "12.500000000");
  // A decimal comma is the point meant; a text that is no number is refused in words, and the
  // number stays.
  Enter("CVText", "3,5");
  EXPECT_EQ(+Record<CannedValueInfo>().value, 3.5);
  EXPECT_STREQ(PtTestText(Find("CVText")), "3.500000000");
  gBoxes.clear();
  const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  Enter("CVText", "12a");
  PtAppRemoveTimer(answer);
  EXPECT_EQ(+Record<CannedValueInfo>().value, 3.5);
  EXPECT_STREQ(PtTestText(Find("CVText")), "3.500000000");
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("12a"), std::string::npos) << gBoxes[0];
  // A flag bit is written in hexadecimal after "0x", as the switch says: no number refused.
  gBoxes.clear();
  const unsigned hex = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  Enter("CVText", "0x80");
  PtAppRemoveTimer(hex);
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_EQ(+Record<CannedValueInfo>().value, 128);
  EXPECT_STREQ(PtTestText(Find("CVText")), "128.000000000");
  Enter("CVText", "12.5");
  EXPECT_FALSE(Enabled("CVMsgNdx"));
  Press("CVIsFactor");
  Float("CVMin", -3);
  EXPECT_EQ(+Record<CannedValueInfo>().minimum, -3);
  Press("CVIsFactor");
  EXPECT_EQ(+Record<CannedValueInfo>().minimum, 0);  // no factor: no limits

  // A text field keeps the text as typed (cut to its field) and no number.
  SetDynFieldValues(&entry_, nullptr, 0, 0);
  CannedValueInfo text{};
  text.flags = CANNED_TEXT | CANNED_WRAP;
  SetDynValues(&entry_, &text, 1);
  ps::SetupCannedValue(pane_);
  Enter("CVText", "ON 12");
  CannedValueInfo r = Record<CannedValueInfo>();
  EXPECT_STREQ(r.text, "ON 12");
  EXPECT_EQ(+r.value, 0);
  EXPECT_EQ(+r.flags, CANNED_TEXT);
  EXPECT_TRUE(Enabled("CVMsgNdx"));
  EXPECT_FALSE(Enabled("CVMin"));
  // A text longer than the field is refused in words, not cut: the text kept is the one sent.
  const std::string longest(160, 'x');
  Enter("CVText", longest.c_str());
  EXPECT_EQ(Record<CannedValueInfo>().text, longest);
  gBoxes.clear();
  const unsigned answer_long = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  Enter("CVText", (longest + "Ж").c_str());
  PtAppRemoveTimer(answer_long);
  EXPECT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(Record<CannedValueInfo>().text, longest);
  EXPECT_EQ(PtTestText(Find("CVText")), longest);
}

// A canned text and a balloon text typed with a character that has no code ("—", "«") are told
// and refused, the record and the field keeping the text they had: converted, it was sent to
// the plant and shown to the operator as other letters.
TEST_F(Panes, ATextWithoutACodeIsRefusedInWords) {
  struct Case {
    const char* field;
    void (*setup)(PtWidget_t*);
    const char* (*stored)(const DynField*);
  };
  const Case kCases[] = {
      {"CVText", ps::SetupCannedValue,
       [](const DynField* f) -> const char* { return DynValue<CannedValueInfo>(f)->text; }},
      {"BText", ps::SetupBalloon, [](const DynField* f) -> const char* { return DynValue<BalloonData>(f)->text; }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.field);
    SetDynFieldValues(&entry_, nullptr, 0, 0);
    CannedValueInfo text{};
    text.flags = CANNED_TEXT;
    if (c.setup == ps::SetupCannedValue) SetDynValues(&entry_, &text, 1);
    c.setup(pane_);
    Enter(c.field, "Котёл 1");
    for (const char* typed : {"Котёл — 1", "«Котёл» 1"}) {
      gBoxes.clear();
      const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
      Enter(c.field, typed);
      PtAppRemoveTimer(answer);
      ASSERT_EQ(gBoxes.size(), 1u) << typed;
      // The text of a character without a code (its number where no message manager serves).
      EXPECT_TRUE(gBoxes[0].find("CP866") != std::string::npos || gBoxes[0].find("29580") != std::string::npos)
          << gBoxes[0];
      EXPECT_EQ(std::string(c.stored(&entry_)), Utf8ToCp866("Котёл 1"));
      EXPECT_STREQ(PtTestText(Find(c.field)), "Котёл 1");
    }
  }
}

TEST_F(Panes, NewRecordsTakeTheirDefaults) {
  ps::SetupKeypad(pane_);
  const KeypadInfo k = Record<KeypadInfo>();
  EXPECT_EQ(+k.flags, 0);
  EXPECT_EQ(+k.minimum, -100000.0);
  EXPECT_EQ(+k.maximum, 100000.0);
  EXPECT_EQ(+k.major, 5);
  EXPECT_EQ(+k.minor, 5);
  EXPECT_EQ(+k.increment, 1);
  EXPECT_EQ(+k.big_increment, 10);
  EXPECT_EQ(+k.precision, 1);
  Press("KPSize");
  Number("KPPrec", 3);
  EXPECT_EQ(+Record<KeypadInfo>().flags, KEYPAD_BIG);
  EXPECT_EQ(+Record<KeypadInfo>().precision, 3);

  SetDynFieldValues(&entry_, nullptr, 0, 0);
  ps::SetupBalloon(pane_);
  EXPECT_EQ(+Record<BalloonData>().position, 0x42);
  EXPECT_TRUE(ps::IsSet(Find("BRight")));
  EXPECT_TRUE(ps::IsSet(Find("BMiddle")));
  Press("BCenter");
  Press("BTop");
  EXPECT_EQ(+Record<BalloonData>().position, 0x14);
  EXPECT_FALSE(ps::IsSet(Find("BRight")));
  // A balloon text longer than the record holds is refused in words and the text kept shown.
  Enter("BText", "Насос 1");
  EXPECT_STREQ(Record<BalloonData>().text, Utf8ToCp866("Насос 1").c_str());
  gBoxes.clear();
  const unsigned answer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  Enter("BText", std::string(81, 'b').c_str());
  PtAppRemoveTimer(answer);
  EXPECT_EQ(gBoxes.size(), 1u);
  EXPECT_STREQ(Record<BalloonData>().text, Utf8ToCp866("Насос 1").c_str());
  EXPECT_STREQ(PtTestText(Find("BText")), "Насос 1");
  Enter("BText", std::string(80, 'b').c_str());
  EXPECT_EQ(strlen(Record<BalloonData>().text), 80u);

  SetDynFieldValues(&entry_, nullptr, 0, 0);
  ps::SetupIncDec(pane_);
  Float("IncDecStep", 0.5);
  Float("IncDecLimit", 80);
  EXPECT_EQ(+Record<IncDecInfo>().step, 0.5);
  EXPECT_EQ(+Record<IncDecInfo>().limit, 80);

  SetDynFieldValues(&entry_, nullptr, 0, 0);
  ps::TextIndexInfo(pane_);
  EXPECT_EQ(+Record<TextIndexInfo>().base, 0);  // never edited: base 0
  Number("TextIndexBase", 3000);
  EXPECT_EQ(+Record<TextIndexInfo>().base, 3000);
}

// The real numbers of the panes are the record's doubles: 0.005 can be typed (not cut at two
// decimals), a number beyond a billion is kept, and a stored 0.125 stays 0.125 when its field
// is stepped up and down again (not rounded to 0.13).
TEST_F(Panes, RealFieldsKeepWhatTheirRecordHolds) {
  auto record = [](auto r, size_t at, double v) {
    std::vector<uint8_t> bytes(sizeof r);
    memcpy(bytes.data(), &r, sizeof r);
    memcpy(bytes.data() + at, &v, sizeof v);
    return bytes;
  };
  MoveXYInfo move{};
  move.flags = MOVE_SCALED;
  CannedValueInfo canned{};
  canned.flags = CANNED_FACTOR;
  struct Case {
    void (*setup)(PtWidget_t*);
    const char* field;
    std::vector<uint8_t> bytes;  // the record, 0.125 in the field
    size_t at;
  } cases[] = {
      {ps::SetupMoveXY, "XYScaleMin", record(move, offsetof(MoveXYInfo, value_start), 0.125),
       offsetof(MoveXYInfo, value_start)},
      {ps::SetupMoveXY, "XYScaleMax", record(move, offsetof(MoveXYInfo, value_end), 0.125),
       offsetof(MoveXYInfo, value_end)},
      {ps::SetupCannedValue, "CVMin", record(canned, offsetof(CannedValueInfo, minimum), 0.125),
       offsetof(CannedValueInfo, minimum)},
      {ps::SetupIncDec, "IncDecStep", record(IncDecInfo{}, offsetof(IncDecInfo, step), 0.125),
       offsetof(IncDecInfo, step)},
      {ps::SetupKeypad, "KPMax", record(KeypadInfo{}, offsetof(KeypadInfo, maximum), 0.125),
       offsetof(KeypadInfo, maximum)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ps::ForgetPanes();
    SetDynFieldValues(&entry_, c.bytes.data(), static_cast<int32_t>(c.bytes.size()), 1);
    c.setup(pane_);
    PtWidget_t* w = Find(c.field);
    ASSERT_NE(w, nullptr);
    auto stored = [&] {
      double v = 0;
      if (entry_.values != nullptr) memcpy(&v, entry_.values + c.at, sizeof v);
      return v;
    };
    PtTestKey(w, Pk_Up, 0);
    PtTestKey(w, Pk_Down, 0);
    EXPECT_EQ(stored(), 0.125);
    for (auto [typed, want] : {std::pair{"0.005", 0.005}, std::pair{"-2500000000", -2.5e9},
                               std::pair{"123456.789", 123456.789}}) {
      PtTestKey(w, 'a', Pk_KM_Ctrl);
      PtTestType(w, typed);
      EXPECT_DOUBLE_EQ(stored(), want) << typed;
    }
  }
}

// A dialog file's name longer than the link's 48 bytes is never cut unseen: the field takes no
// letter past the 48th as it is typed (and shows the name the link keeps), and a file chosen in
// the selector with a longer name is refused with a box, the name kept. The limit counts CP866
// letters.
TEST_F(Panes, ALongDialogFileNameIsRefusedNotCut) {
  ps::SetDialFileSel(pane_);
  Enter("DialFile", "Plant/Pumps.dial");
  gBoxes.clear();
  const unsigned timer = PtAppAddTimer(30, 30, AnswerBoxes, nullptr);
  const std::string too_long = "Plant/" + std::string(40, 'p') + ".dial";  // 51 bytes
  Enter("DialFile", too_long.c_str());
  EXPECT_EQ(PtTestText(Find("DialFile")), too_long.substr(0, 48));
  EXPECT_EQ(Record<DialogListInfo>().file, too_long.substr(0, 48));
  EXPECT_TRUE(gBoxes.empty());
  Enter("DialFile", "Plant/Pumps.dial");
  ChooseDialFile("Plants", std::string(40, 'p') + ".dial");  // 52 bytes
  EXPECT_STREQ(Record<DialogListInfo>().file, "Plant/Pumps.dial");
  ASSERT_EQ(gBoxes.size(), 1u);
  // The name and its limit (the installation's text, or the number and its arguments).
  EXPECT_NE(gBoxes[0].find("Plants/" + std::string(40, 'p') + ".dial"), std::string::npos) << gBoxes[0];
  EXPECT_NE(gBoxes[0].find(" 48"), std::string::npos) << gBoxes[0];
  // Cyrillic names of 86 bytes of UTF-8 are 46 letters in CP866: taken whole.
  std::string cyrillic = "Котлы/";
  for (int i = 0; i < 35; ++i) cyrillic += "ж";
  cyrillic += ".dial";
  Enter("DialFile", cyrillic.c_str());
  EXPECT_EQ(std::string(Record<DialogListInfo>().file), Utf8ToCp866(cyrillic.c_str()));
  EXPECT_EQ(gBoxes.size(), 1u);
  PtAppRemoveTimer(timer);
}

// The dialog directory as the configuration writes it (its path ending in "/", or with a "/"
// doubled): a file chosen in the selector is named within it, as in a path written clean.
TEST_F(Panes, ADialogFileIsChosenHoweverTheDialogDirectoryIsWritten) {
  const std::string clean = DovrelDialPath();
  const std::string parent = clean.substr(0, clean.rfind('/'));
  const std::string leaf = clean.substr(clean.rfind('/') + 1);
  const struct {
    std::string written;
    const char* directory;
  } cases[] = {{clean + "/", "PlantA"}, {parent + "//" + leaf, "PlantB"}, {parent + "/./" + leaf + "/", "PlantC"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    setenv("DIALOGS", c.written.c_str(), 1);
    DovrelPathsReset();
    ps::SetDialFileSel(pane_);
    ChooseDialFile(c.directory, "Pumps.dial");
    EXPECT_EQ(std::string(Record<DialogListInfo>().file), std::string(c.directory) + "/Pumps.dial");
    EXPECT_EQ(std::string(PtTestText(Find("DialFile"))), std::string(c.directory) + "/Pumps.dial");
  }
  unsetenv("DIALOGS");
  DovrelPathsReset();
  EXPECT_EQ(DovrelDialPath(), clean);
}

// A dialog file is kept in CP866, as names are on disk: a Cyrillic one chosen in the selector
// (its directory opened with a double click) or typed is kept so, shown as chosen and found by
// the name kept; a name with a character CP866 has no code for, chosen or typed, and one written
// on disk in UTF-8 (no name kept in CP866 finds it) are refused in a box, the name before kept.
// The dialog directory's own path may be written in UTF-8 ("Завод — 1"): the selector shows it.
TEST_F(Panes, ACyrillicDialogFileIsKeptInCp866) {
  // The dialog directory in an installation under a directory named with a dash.
  dovrel::test::TempDir tree;
  const std::string dialogs = tree / "Завод — 1";
  ASSERT_EQ(mkdir(dialogs.c_str(), 0777), 0);
  setenv("DIALOGS", dialogs.c_str(), 1);
  DovrelPathsReset();
  const std::string boilers = Utf8ToCp866("Котлы"), pumps = Utf8ToCp866("Котлы/Насосы.dial");
  ASSERT_EQ(mkdir((dialogs + "/" + boilers).c_str(), 0777), 0);
  for (const std::string& file : {pumps, boilers + "/«Пар».dial", boilers + "/Пар.dial"})
    ASSERT_TRUE(dovrel::test::WriteFile(dialogs + "/" + file, Utf8ToCp866("Один|1;")));
  ps::SetDialFileSel(pane_);
  gBoxes.clear();
  const unsigned timer = PtAppAddTimer(30, 30, AnswerBoxes, nullptr);
  PtWidget_t* sel = Find("DialSel");
  // "Котлы/", opened: "..", "«Пар».dial", "Насосы.dial", "Пар.dial".
  PtTestSelectClicks(sel, 1, 2);
  PtTestSelect(sel, 3);
  EXPECT_EQ(std::string(Record<DialogListInfo>().file), pumps);
  EXPECT_STREQ(PtTestText(Find("DialFile")), "Котлы/Насосы.dial");
  EXPECT_EQ(dovrel::test::ReadFile(dialogs + "/" + Record<DialogListInfo>().file), Utf8ToCp866("Один|1;"));
  EXPECT_TRUE(gBoxes.empty()) << PtTestJoin(gBoxes);
  for (int row : {2, 4}) PtTestSelect(sel, row);
  Enter("DialFile", "Котлы/«Пар».dial");
  EXPECT_EQ(std::string(Record<DialogListInfo>().file), pumps);
  EXPECT_STREQ(PtTestText(Find("DialFile")), "Котлы/Насосы.dial");
  ASSERT_EQ(gBoxes.size(), 3u) << PtTestJoin(gBoxes);
  EXPECT_NE(gBoxes[1].find("Пар.dial"), std::string::npos) << gBoxes[1];
  EXPECT_EQ(gBoxes[0], gBoxes[2]);
  Enter("DialFile", "Котлы/Пар.dial");  // typed, a name in CP866: taken as typed
  EXPECT_EQ(std::string(Record<DialogListInfo>().file), Utf8ToCp866("Котлы/Пар.dial"));
  PtAppRemoveTimer(timer);
  unsetenv("DIALOGS");
  DovrelPathsReset();
}

TEST_F(Panes, DialogListFileAndEditor) {
  ps::SetDialFileSel(pane_);
  EXPECT_STREQ(Record<DialogListInfo>().font, GszFont);
  // A file chosen in a sub-directory keeps the sub-directory in its name.
  ChooseDialFile("Plant", "Pumps.dial");
  EXPECT_STREQ(Record<DialogListInfo>().file, "Plant/Pumps.dial");
  EXPECT_STREQ(PtTestText(Find("DialFile")), "Plant/Pumps.dial");
  // The selector keeps to the dialog directory: no file outside it can be chosen there, and a
  // name typed leading out of it is refused below.
  // Typed, a name is taken only inside the dialog directory; a refused one shows the kept name.
  for (const char* bad : {"/etc/passwd", "../Other.dial", "Plant/../../x.dial", "a//b", ""}) {
    Enter("DialFile", bad);
    EXPECT_STREQ(Record<DialogListInfo>().file, "Plant/Pumps.dial") << bad;
    EXPECT_STREQ(PtTestText(Find("DialFile")), "Plant/Pumps.dial") << bad;
  }
  Enter("DialFile", "Котлы/Насосы.dial");
  EXPECT_STREQ(Record<DialogListInfo>().file, Utf8ToCp866("Котлы/Насосы.dial").c_str());
  Enter("DialFile", "Plant/Pumps.dial");

  // DialogSmith of the run directory, started with the file and not waited for; a stub logs
  // its arguments.
  dovrel::test::TempDir root;
  mkdir((root / "bin").c_str(), 0777);
  const std::string log = root / "args.txt";
  const std::string stub = root / "bin/DialogSmith";
  {
    std::ofstream out(stub);
    out << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " << log << ".tmp\nmv " << log << ".tmp " << log
        << "\n";
  }
  chmod(stub.c_str(), 0755);
  const char* old_root = getenv("MVRPATH");
  setenv("MVRPATH", root.path().c_str(), 1);
  ZarnPathsReset();
  Activate(Find("DialFileEdit"));
  std::string args;
  for (int i = 0; i < 200 && args.empty(); ++i) {
    PtTestWait(50);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    args = text.str();
  }
  EXPECT_EQ(args, "-p\n" + std::string(DovrelDialPath()) + "\n-f\nPlant/Pumps.dial\n-C\n-c\n-D\n50\n-d\n1\n-i\n1\n-q\n");

  // A DialogSmith that cannot be started leaves the record as it is.
  unlink(stub.c_str());
  const DialogListInfo before = Record<DialogListInfo>();
  Activate(Find("DialFileEdit"));
  const DialogListInfo after = Record<DialogListInfo>();
  EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
  std::ifstream fault(std::string(SystemDataPath()) + "/FaultLog.dat", std::ios::binary);
  std::stringstream faults;
  faults << fault.rdbuf();
  EXPECT_NE(faults.str().find(stub + " could not be started"), std::string::npos);
  if (old_root != nullptr) setenv("MVRPATH", old_root, 1);
  else unsetenv("MVRPATH");
  ZarnPathsReset();
}

// A line by range takes a colour, never a gradient: its gradient switch clicked leaves the
// range it adds solid (the viewer painted a gradient of a line into the fill).
TEST_F(Panes, ALineByRangeTakesNoGradient) {
  ps::SetRangeDynType(101);
  ps::ShowRangeInfo(pane_);
  Press("tg_gradient");
  EXPECT_FALSE(ps::IsSet(Find("tg_gradient")));
  Float("RangeValue", 5);
  Activate(Find("AddRangeToList"));
  ASSERT_EQ(+entry_.e.elem_count, 1);
  EXPECT_FALSE(DynValue<RangeColourEntry>(&entry_, 0)->mode & RANGE_GRADIENT);
}

// A range entry always has a kind: added without either toggle touched it is a colour, shown
// and stored so, for a fill and for a line (whose gradient toggle is greyed); stored without a
// kind by an older version, it is listed as the colour PanelView draws and stored with it.
TEST_F(Panes, ARangeAddedWithoutAToggleIsAColour) {
  for (int type : {100, 101}) {
    SCOPED_TRACE(type);
    SetDynFieldValues(&entry_, nullptr, 0, 0);
    ps::SetRangeDynType(type);
    ps::ShowRangeInfo(pane_);
    EXPECT_TRUE(ps::IsSet(Find("tg_color")));
    EXPECT_FALSE(ps::IsSet(Find("tg_gradient")));
    Float("RangeValue", 5);
    Activate(Find("AddRangeToList"));
    ASSERT_EQ(+entry_.e.elem_count, 1);
    EXPECT_EQ(DynValue<RangeColourEntry>(&entry_, 0)->mode, RANGE_SOLID);
    EXPECT_EQ(Items("RangeList"), (std::vector<std::string>{"5.000000\tЦвет"}));
  }
  RangeColourEntry old{};
  old.limit = 7;
  old.colour = 0x0000FF;
  SetDynFieldValues(&entry_, nullptr, 0, 0);
  SetDynValues(&entry_, &old, 1);
  ps::SetRangeDynType(100);
  ps::ShowRangeInfo(pane_);
  EXPECT_EQ(Items("RangeList"), (std::vector<std::string>{"7.000000\tЦвет"}));
  PtTestSelect(Find("RangeList"), 1);
  EXPECT_TRUE(ps::IsSet(Find("tg_color")));
  Activate(Find("UpdateRangeToList"));
  EXPECT_EQ(DynValue<RangeColourEntry>(&entry_, 0)->mode, RANGE_SOLID);
  EXPECT_EQ(DynValue<RangeColourEntry>(&entry_, 0)->colour, 0x0000FF);
}

TEST_F(Panes, RangeFillKeepsItsTableSorted) {
  ps::SetRangeDynType(100);
  ps::ShowRangeInfo(pane_);
  EXPECT_EQ(+entry_.e.elem_size, 40);
  EXPECT_EQ(+entry_.e.elem_count, 0);
  const auto add = [](double value) {
    Float("RangeValue", value);
    Activate(Find("AddRangeToList"));
  };
  Press("tg_color");
  for (double v : {5.0, 1.0, 3.0}) add(v);
  const auto limits = [&] {
    std::vector<double> out;
    for (int i = 0; i < entry_.e.elem_count; ++i) out.push_back(static_cast<double>(DynValue<RangeColourEntry>(&entry_, i)->limit));
    return out;
  };
  EXPECT_EQ(limits(), (std::vector<double>{1, 3, 5}));
  EXPECT_EQ(Items("RangeList"), (std::vector<std::string>{"1.000000\tЦвет", "3.000000\tЦвет", "5.000000\tЦвет"}));
  add(3);  // taken: nothing changes
  EXPECT_EQ(+entry_.e.elem_count, 3);

  // The first entry updated to another entry's value: nothing; to a new value: moved, selected.
  PtTestSelect(Find("RangeList"), 1);
  Float("RangeValue", 5);
  Activate(Find("UpdateRangeToList"));
  EXPECT_EQ(limits(), (std::vector<double>{1, 3, 5}));
  Float("RangeValue", 4);
  Press("tg_gradient");
  Activate(Find("UpdateRangeToList"));
  EXPECT_EQ(limits(), (std::vector<double>{3, 4, 5}));
  EXPECT_EQ(DynValue<RangeColourEntry>(&entry_, 1)->mode, RANGE_GRADIENT);
  EXPECT_EQ(Items("RangeList")[1], "4.000000\tГрадиент");
  EXPECT_STREQ(PtTestText(Find("RangeList")), "4.000000\tГрадиент");  // still selected

  // Removing every entry leaves an empty table.
  for (int i = 0; i < 3; ++i) {
    PtTestSelect(Find("RangeList"), 1);
    Activate(Find("RemoveRangeFromList"));
  }
  EXPECT_EQ(+entry_.e.elem_count, 0);
  EXPECT_TRUE(Items("RangeList").empty());
  EXPECT_FALSE(Enabled("RemoveRangeFromList"));
}

// After a removal the entry added next is the selection: Update and Remove act on it, in both
// range panes.
TEST_F(Panes, TheRangeAddedAfterARemovalCanBeUpdatedAndRemoved) {
  const struct {
    void (*open)(PtWidget_t*);
    const char *list, *value, *add, *update, *remove;
  } panes[] = {{ps::ShowRangeInfo, "RangeList", "RangeValue", "AddRangeToList", "UpdateRangeToList",
                "RemoveRangeFromList"},
               {ps::ShowRangeTextInfo, "RangeListText", "RangeValueT", "AddRangeToListT",
                "UpdateRangeToListT", "RemoveRangeFromListT"}};
  ps::SetRangeDynType(100);
  for (const auto& p : panes) {
    SCOPED_TRACE(p.list);
    SetDynFieldValues(&entry_, nullptr, 0, 0);
    p.open(pane_);
    for (double v : {1.0, 2.0}) {
      Float(p.value, v);
      Activate(Find(p.add));
    }
    PtTestSelect(Find(p.list), 1);
    Activate(Find(p.remove));
    EXPECT_FALSE(Enabled(p.update));
    Float(p.value, 3);
    Activate(Find(p.add));
    EXPECT_TRUE(Enabled(p.update));
    EXPECT_TRUE(Enabled(p.remove));
    Activate(Find(p.remove));  // the new entry, 3, goes
    ASSERT_EQ(+entry_.e.elem_count, 1);
    ASSERT_EQ(Items(p.list).size(), 1u);
    EXPECT_EQ(Items(p.list)[0].rfind("2.000000\t", 0), 0u) << Items(p.list)[0];
  }
}

TEST_F(Panes, RangeTexts) {
  ps::ShowRangeTextInfo(pane_);
  EXPECT_EQ(PtGetLong(Find("NumMsg"), Pt_ARG_NUMERIC_VALUE), 1);  // a new pane: 0 and 1
  EXPECT_EQ(PtGetDouble(Find("RangeValueT"), Pt_ARG_NUMERIC_VALUE), 0);
  for (auto [value, message] : {std::pair{20.0, 301}, {10.0, 300}}) {
    Float("RangeValueT", value);
    Number("NumMsg", message);
    Activate(Find("AddRangeToListT"));
  }
  EXPECT_EQ(Items("RangeListText"), (std::vector<std::string>{"10.000000\t300", "20.000000\t301"}));
  EXPECT_EQ(DynValue<RangeTextEntry>(&entry_, 0)->message, 300);
  PtTestSelect(Find("RangeListText"), 2);
  Activate(Find("RemoveRangeFromListT"));
  PtTestSelect(Find("RangeListText"), 1);
  Activate(Find("RemoveRangeFromListT"));
  EXPECT_EQ(+entry_.e.elem_count, 0);
}

TEST_F(Panes, AnimationList) {
  ps::ShowSymInfo(pane_);
  EXPECT_EQ(static_cast<uint32_t>(GstDynRec.h.flags), 0x01000000u);  // a new link: by value
  EXPECT_TRUE(Items("SymbolList").empty());
  // The first value typed has more decimals than a number field shows by default: taken whole.
  for (auto [value, name] : {std::pair{0.005, "PumpOff"}, {1.0, "PumpOn"}, {2.0, "PumpFault"}}) {
    ChooseAnimationSymbol(name);
    Float("AnimateValue", value);
    Activate(Find("AddSymbolToList"));
  }
  ASSERT_EQ(+entry_.e.elem_count, 3);
  EXPECT_EQ(+DynValue<AnimationEntry>(&entry_, 0)->value, 0.005);
  EXPECT_EQ(Items("SymbolList")[0], "0.005000\tPumpOff");
  const auto names = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < entry_.e.elem_count; ++i) out.emplace_back(DynValue<AnimationEntry>(&entry_, i)->symbol);
    return out;
  };
  // Moves at the ends do nothing; inside they carry the entry and its selection.
  PtTestSelect(Find("SymbolList"), 1);
  Activate(Find("UpSymbolToList"));
  PtTestSelect(Find("SymbolList"), 3);
  Activate(Find("DownSymbolToList"));
  EXPECT_EQ(names(), (std::vector<std::string>{"PumpOff", "PumpOn", "PumpFault"}));
  Activate(Find("UpSymbolToList"));
  Activate(Find("UpSymbolToList"));
  EXPECT_EQ(names(), (std::vector<std::string>{"PumpFault", "PumpOff", "PumpOn"}));
  EXPECT_EQ(Items("SymbolList")[0], "2.000000\tPumpFault");
  Activate(Find("RemoveSymbolFromList"));
  EXPECT_EQ(names(), (std::vector<std::string>{"PumpOff", "PumpOn"}));

  Press("AnimateRotate");
  EXPECT_EQ(static_cast<uint32_t>(GstDynRec.h.flags), 0x02000000u);
  EXPECT_FALSE(Enabled("AnimateValue"));
}

// The chooser's group goes, once the link is applied, to the image object that receives the
// link, not to an object selected before (the link tree edits links of any object).
TEST_F(Panes, AnimationSymbolGroupGoesToTheLinkedImage) {
  Gob* images[2] = {AllocGob(GT_Image), AllocGob(GT_Image)};
  const char* groups[2] = {"Tanks", "Pumps"};
  for (int i = 0; i < 2; ++i) {
    images[i]->id = static_cast<uint32_t>(i + 1);
    snprintf(GobImage(images[i])->group, sizeof GobImage(images[i])->group, "%s", groups[i]);
    AddGobToDrawing(images[i], &GstPS.drawing);
  }
  GstPS.selected = images[0];
  GstPS.link_id = images[1]->id;
  ps::ShowSymInfo(pane_);
  AnimationSymbolChosen("Valves", "NoSuchSymbol", "bmp", -1);
  EXPECT_STREQ(GobImage(images[1])->group, "Pumps");  // the link dialog not yet applied
  ps::ApplyAnimationGroup();
  EXPECT_STREQ(GobImage(images[0])->group, "Tanks");
  EXPECT_STREQ(GobImage(images[1])->group, "Valves");
  Activate(Find("AddSymbolToList"));  // a symbol that cannot be found is not taken
  EXPECT_EQ(+entry_.e.elem_count, 0);
  GstPS.selected = nullptr;
  GstPS.link_id = 0;
  FreeDrawing();
}

TEST_F(Panes, BalloonSettingsWithAndWithoutTheirKey) {
  BalloonSettings settings{};
  ps::BalloonInfoDefaults(&settings);
  GspBalloonInfo = &settings;
  ps::SetupBalloonInfo(pane_, false);  // in the link dialog: no key part
  EXPECT_EQ(ps::PaneWidget("BalloonKC"), nullptr);
  EXPECT_EQ(ps::PaneWidget("KeySel"), nullptr);
  Press("UseRecName");
  Press("BalloonBorder");
  EXPECT_EQ(+settings.text_source, 1);
  EXPECT_EQ(+settings.flags, 0x1042);
  EXPECT_STREQ(settings.font, "helv10");
  EXPECT_EQ(+settings.fill_colour, 0xFEFFB1);
  // The balloon's area box is chosen from its list, and its choice changes nothing: a word typed
  // there and Enter was shown and never taken.
  if (PtWidget_t* area = Find("BalloonClass")) {
    const std::string shown = PtTestText(area);
    const BalloonSettings before = settings;
    Enter("BalloonClass", "Круг");
    EXPECT_EQ(PtTestText(area), shown);
    EXPECT_EQ(std::memcmp(&before, &settings, sizeof settings), 0);
  }
  GspBalloonInfo = nullptr;

  // The balloons action link: the window with the settings and the key part.
  GuDynType = 213;
  GstDynRec = DynRec{};
  GstDynRec.h.type = 213;
  PtWidget_t* window = OpenSystemLink();
  ASSERT_NE(window, nullptr);
  EXPECT_NE(ApGetWidgetPtr(window, "BalloonKC"), nullptr);
  EXPECT_NE(ApGetWidgetPtr(window, "KeySel"), nullptr);
  EXPECT_STREQ(reinterpret_cast<BalloonSettings*>(&GstDynRec.h)->font, "helv10");  // an empty font
  Press("UseDynText");
  EXPECT_EQ(reinterpret_cast<BalloonSettings*>(&GstDynRec.h)->text_source, 2);
  CloseSystemLink();
  GuDynType = 0;
  GspBalloonInfo = nullptr;
}

}  // namespace

namespace {

TEST(ImageInfo, SymbolNameShown) {
  const struct {
    const char* group;
    const char* name;
    const char* shown;
  } cases[] = {
      {"Pumps", "Pump1", "./Pumps/Pump1.bmp"},
      // 40 characters stay whole; of 41 the last 36 show after "....".
      {"ABCDEFGHIJKLMNOPQRSTUVW", "0123456789", "./ABCDEFGHIJKLMNOPQRSTUVW/0123456789.bmp"},
      {"ABCDEFGHIJKLMNOPQRSTUVWX", "0123456789", "....DEFGHIJKLMNOPQRSTUVWX/0123456789.bmp"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(make_image_name(c.group, c.name, "bmp"), c.shown) << c.group;
    EXPECT_LE(strlen(make_image_name(c.group, c.name, "bmp")), 40u);
  }
}

// The dialog on an image object (its symbol not in the library), closed by Apply.
class ImageDialog : public testing::Test {
 protected:
  void SetUp() override {
    gob_ = AllocGob(GT_Image);
    GobImageData* im = GobImage(gob_);
    snprintf(im->group, sizeof im->group, "Pumps");
    snprintf(im->name, sizeof im->name, "Missing");
    snprintf(im->ext, sizeof im->ext, "bmp");
    im->key_colour = 0xFF00FF;
    im->image_flags = IMAGE_RIGHT | IMAGE_TOP;
    // A symbol the object holds from the shared list.
    symbol_.options = QV_SYMBOL_LISTED;
    gob_->symbol = &symbol_;
  }
  void TearDown() override {
    if (gob_->symbol == &symbol_) gob_->symbol = nullptr;
    FreeGob(gob_);
  }
  PtWidget_t* Open() {
    window_ = OpenImageInfo(gob_);
    EXPECT_NE(window_, nullptr);
    return window_;
  }
  void Click(const char* name) { PtTestClickAt(ApGetWidgetPtr(window_, name), 6, 8, Ph_BUTTON_SELECT, 1); }
  int Apply() {
    PtTestClick(ApGetWidgetPtr(window_, "ImageApply"));
    return GstPS.dialog_result;
  }
  Gob* gob_ = nullptr;
  QvSymbol symbol_{};
  PtWidget_t* window_ = nullptr;
};

TEST_F(ImageDialog, NothingChangedIsNotApplied) {
  Open();
  EXPECT_STREQ(PtTestText(ApGetWidgetPtr(window_, "ImageName")), "./Pumps/Missing.bmp");
  EXPECT_TRUE(PtTestIsSet(ApGetWidgetPtr(window_, "ImageRight")));
  EXPECT_EQ(Apply(), -1);
  EXPECT_EQ(GobImage(gob_)->image_flags, IMAGE_RIGHT | IMAGE_TOP);
}

TEST_F(ImageDialog, AlignmentAloneKeepsTheSymbol) {
  GobImage(gob_)->image_flags = IMAGE_RIGHT;  // no vertical alignment: opens as top
  Open();
  EXPECT_TRUE(PtTestIsSet(ApGetWidgetPtr(window_, "ImageTop")));
  Click("ImageMiddle");
  EXPECT_EQ(Apply(), 1);
  EXPECT_EQ(GobImage(gob_)->image_flags, IMAGE_RIGHT | IMAGE_MIDDLE);
  EXPECT_EQ(+gob_->symbol, &symbol_);
}

TEST_F(ImageDialog, NoTransparentColourClearsTheBit) {
  GobImage(gob_)->key_colour = -1;
  GobImage(gob_)->image_flags |= IMAGE_TRANSPARENT;
  Open();
  EXPECT_FALSE(PtTestIsSet(ApGetWidgetPtr(window_, "ImageTransparent")));
  EXPECT_EQ(Apply(), 1);
  EXPECT_EQ(GobImage(gob_)->image_flags, IMAGE_RIGHT | IMAGE_TOP);
  EXPECT_EQ(+gob_->symbol, nullptr);  // the symbol could not be found again
}

TEST_F(ImageDialog, StoredOneOpensAsDynamicLeftTop) {
  GobImage(gob_)->image_flags = 1;
  Open();
  EXPECT_TRUE(PtTestIsSet(ApGetWidgetPtr(window_, "ImageDynamic")));
  EXPECT_FALSE(PtGetLong(ApGetWidgetPtr(window_, "ImageRot1"), Pt_ARG_FLAGS) & Pt_BLOCKED);
  EXPECT_TRUE(PtTestIsSet(ApGetWidgetPtr(window_, "ImageLeft")));
  EXPECT_TRUE(PtTestIsSet(ApGetWidgetPtr(window_, "ImageTop")));
  PtTestClick(ApGetWidgetPtr(window_, "ImageCancel"));
  EXPECT_EQ(+GstPS.dialog_result, -1);
}

TEST_F(ImageDialog, DynamicImageThatCannotLoadIsNotDynamic) {
  Open();
  EXPECT_FALSE(PtTestIsSet(ApGetWidgetPtr(window_, "ImageRot0")) &&
               !(PtGetLong(ApGetWidgetPtr(window_, "ImageRot0"), Pt_ARG_FLAGS) & Pt_BLOCKED));
  Click("ImageDynamic");
  Click("ImageRot2");
  EXPECT_EQ(Apply(), 1);
  EXPECT_EQ(GobImage(gob_)->image_flags & IMAGE_DYNAMIC, 0);
  EXPECT_EQ(GobImage(gob_)->rotation, 2);
  EXPECT_EQ(+gob_->symbol, nullptr);
}

}  // namespace
