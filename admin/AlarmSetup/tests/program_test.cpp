// AlarmSetup's window against the server: the controls write the layout (0 lines stored as 4,
// the typed date pattern), the file menu's saving and loading, the -f option, and leaving with
// changes asks first.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "admin/AlarmSetup/alarmsetup.h"
#include "client/access.h"
#include "client/alevformat.h"
#include "client/codepage.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/timestamp.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvmsg.h"
#include "demo/testing/demo_server.h"

namespace {

namespace ts = dovrel::test;

int gBoxes = 0;
std::string gLastBox;  // the text of the last box answered
const char* gPress = "btn2";  // the button AnswerNo presses
// Answers the next box with its second button (the only one when it has one), or the one
// gPress names.
int AnswerNo(void*, unsigned) {
  // Its clicks process events, this timer's next tick too: not again inside itself.
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message) return Pt_CONTINUE;
  // A box already answered may still be up while the click is carried out (this timer can
  // come again meanwhile): its title marks it.
  if (std::string(PtGetString(PtGetWindow(message), Pt_ARG_WINDOW_TITLE)) == "\1") return Pt_CONTINUE;
  PtSetResource(PtGetWindow(message), Pt_ARG_WINDOW_TITLE, "\1", 0);
  ++gBoxes;
  gLastBox += std::string(PtTestText(message) ? PtTestText(message) : "") + "|";
  PtWidget_t* window = PtGetWindow(message);
  PtWidget_t* no = ApGetWidgetPtr(window, gPress);
  PtTestClick(no ? no : PtTestFind(window, "btn1"));
  return Pt_END;
}

class LayoutEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    problem_ = server_.Start(DOVREL_SOURCE_DIR, tree_.path());
    if (!problem_.empty()) GTEST_SKIP() << problem_;
    Fname[0] = 0;
  }
  void TearDown() override {
    if (window_) PtDestroyWidget(window_);
  }
  void Open(const char* option = nullptr) {
    char arg0[] = "AlarmSetup", f[] = "-f";
    char name[64];
    std::snprintf(name, sizeof name, "%s", option ? option : "");
    char* args[] = {arg0, f, name, nullptr};
    int argc = option ? 3 : 1;
    ApInitialize(argc, args);
    ASSERT_EQ(InitApp(argc, args), 0);
    window_ = AlarmSetupOpenWindow();
    ASSERT_NE(window_, nullptr);
  }
  PtWidget_t* W(const char* name) { return PtTestFind(window_, name); }
  // The operator clicks the field, selects its text, types and presses Enter.
  void Enter(const char* name, const std::string& text) {
    PtTestClick(W(name));
    PtTestKey(W(name), 'a', Pk_KM_Ctrl);
    PtTestType(W(name), text.c_str());
    PtTestKey(W(name), Pk_Return, 0);
  }
  void SetNumber(const char* name, int value) { Enter(name, std::to_string(value)); }
  std::string SystemFile(const char* name) { return std::string(SystemDataPath()) + "/" + name; }

  ts::RunDir run_;
  ts::TempDir tree_;
  DemoServer server_;
  std::string problem_;
  PtWidget_t* window_ = nullptr;
};

TEST_F(LayoutEditor, ControlsWriteTheLayoutAndTheFileMenuSavesIt) {
  Open();
  EXPECT_EQ(bDataChanged, 0);
  EXPECT_EQ(std::string(PtTestText(W("Sample"))).substr(0, 21), std::string(17, 'T') + " PPP");
  SetNumber("NumAlmLines", 0);
  EXPECT_EQ(GstAlmFormat.alarmLines, 4);
  SetNumber("NumAlmLines", 7);
  EXPECT_EQ(GstAlmFormat.alarmLines, 7);
  SetNumber("YPosOffset", 30);
  PtTestSelect(W("DispPos"), 3);
  EXPECT_EQ(GstAlmFormat.windowPosition, 2);
  PtTestClickAt(W("FullWidth"), 8, 12, Ph_BUTTON_SELECT, 1);  // on in the defaults
  EXPECT_EQ(GstAlmFormat.displayFlags2 & AlEvFlagB::FullWidth, 0);
  PtTestClickAt(W("AllowAckButt"), 8, 12, Ph_BUTTON_SELECT, 1);
  EXPECT_NE(GstAlmFormat.noAckButton, 0);
  // A field's start and width controls.
  SetNumber("CMLen", 40);
  EXPECT_EQ(std::string(PtTestText(W("Sample"))).substr(137, 3), "C  ");
  SetNumber("SNPos", 150);
  SetNumber("SNLen", 8);
  EXPECT_EQ(PtGetLong(W("SNPos"), Pt_ARG_NUMERIC_VALUE), 150);
  EXPECT_EQ(std::string(PtTestText(W("Sample"))).substr(149, 10), " SSSSSSSS ");
  // The typed date pattern.
  Enter("DateFormatT", "YYYY-MM-DD hh:mm");
  EXPECT_STREQ(GstAlmFormat.dateFormat, "0 1-8-3:4");
  EXPECT_STREQ(PtTestText(W("DateFormatT")), "YYYY-MM-DD hh:mm");
  // A refused pattern: the box, the pattern in force stays.
  gBoxes = 0;
  unsigned timer = PtAppAddTimer(20, 20, AnswerNo, nullptr);
  Enter("DateFormatT", "DD.MM.DD");
  PtTestWait(100);
  EXPECT_EQ(gBoxes, 1);
  EXPECT_STREQ(GstAlmFormat.dateFormat, "0 1-8-3:4");
  PtAppRemoveTimer(timer);
  // Leaving with changes asks; "no" stays.
  gBoxes = 0;
  timer = PtAppAddTimer(20, 20, AnswerNo, nullptr);
  EXPECT_EQ(DoWeExit(), 0);
  PtAppRemoveTimer(timer);
  EXPECT_EQ(gBoxes, 1);

  // S saves the 300 bytes to the default file and clears the mark.
  ASSERT_EQ(FileAction('S', nullptr), 1);
  EXPECT_EQ(bDataChanged, 0);
  std::string saved = ts::ReadFile(SystemFile("AlmMsgCfg.dat"));
  ASSERT_EQ(saved.size(), kAlEvFormatSize);
  AlEvFormat back;
  std::memcpy(&back, saved.data(), sizeof back);
  EXPECT_EQ(back.alarmLines, 7);
  EXPECT_EQ(back.verticalOffset, 30);
  EXPECT_EQ(back.windowPosition, 2);
  EXPECT_STREQ(back.dateFormat, "0 1-8-3:4");
  EXPECT_EQ(DoWeExit(), 1);  // nothing to ask
  // A saves under another name, which O loads.
  ASSERT_EQ(FileAction('A', "Other.dat"), 1);
  EXPECT_STREQ(Fname, "Other.dat");
  EXPECT_EQ(ts::ReadFile(SystemFile("Other.dat")), saved);
  EXPECT_EQ(FileAction('A', "../Other.dat"), 0);  // a path is no name of the directory
  DefaultCfg();
  EXPECT_EQ(GstAlmFormat.alarmLines, 4);
  EXPECT_EQ(GstAlmFormat.verticalOffset, 30);  // the defaults leave the window's place
  ASSERT_EQ(FileAction('O', "Other.dat"), 1);
  EXPECT_STREQ(GstAlmFormat.dateFormat, "0 1-8-3:4");
  EXPECT_EQ(PtGetLong(W("NumAlmLines"), Pt_ARG_NUMERIC_VALUE), 7);
}

// A value chosen again as it stands (the position in force, the lines, the offset, a field's
// width and start typed as they are) changes nothing: leaving asks nothing. Another one does.
TEST_F(LayoutEditor, AValueChosenAgainAsItStandsChangesNothing) {
  Open();
  ASSERT_EQ(bDataChanged, 0);
  const int position = GstAlmFormat.windowPosition;
  PtTestSelect(W("DispPos"), position + 1);
  PtTestWait(10);
  EXPECT_EQ(bDataChanged, 0) << "DispPos";
  for (const char* name : {"NumAlmLines", "YPosOffset", "SNLen", "SNPos", "CMLen"}) {
    SetNumber(name, int(PtGetLong(W(name), Pt_ARG_NUMERIC_VALUE)));
    PtTestWait(10);
    EXPECT_EQ(bDataChanged, 0) << name;
  }
  gBoxes = 0;
  unsigned timer = PtAppAddTimer(20, 20, AnswerNo, nullptr);
  EXPECT_EQ(DoWeExit(), 1);
  PtAppRemoveTimer(timer);
  EXPECT_EQ(gBoxes, 0) << gLastBox;
  PtTestSelect(W("DispPos"), (position + 1) % 3 + 1);
  EXPECT_EQ(bDataChanged, 1);
}

// The File menu's item chosen and, in the file selector it opens, what the engineer does; false
// when the selector did not come up. The menu and the selector's picture are found from the
// working directory as ../Dial/AlarmSetup/File.dial and ../Pict.
struct SelectorStep {
  PtWidget_t* window = nullptr;
  const char* item = nullptr;
  std::function<void(PtWidget_t*)> act;
  bool chosen = false, selected = false;
};
class FileSelector {
 public:
  explicit FileSelector(const std::string& tree) {
    const std::string mvr = tree + "/mvr";
    mkdir((mvr + "/work").c_str(), 0777);
    EXPECT_EQ(symlink(DOVREL_SOURCE_DIR "/demo/install/Dial", (mvr + "/Dial").c_str()), 0);
    EXPECT_EQ(symlink(DOVREL_SOURCE_DIR "/toolkit/pict", (mvr + "/Pict").c_str()), 0);
    EXPECT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    EXPECT_EQ(chdir((mvr + "/work").c_str()), 0);
  }
  ~FileSelector() { EXPECT_EQ(chdir(cwd_), 0); }
  bool Run(PtWidget_t* window, const char* item, std::function<void(PtWidget_t*)> act) {
    step_ = SelectorStep{window, item, std::move(act)};
    unsigned op = PtAppAddTimer(30, 30, Act, nullptr);
    PtTestClick(ApGetWidgetPtr(window, "FileBtn"));
    PtTestWait(200);
    PtAppRemoveTimer(op);
    return step_.selected;
  }

 private:
  static int Act(void*, unsigned) {
    if (!step_.chosen) {
      PtWidget_t* w = step_.window;
      for (PtWidget_t* m = PtWidgetFamily(w, nullptr); m; m = PtWidgetFamily(w, m)) {
        if (PtWidgetClass(m) != PtMenu || !PtMenuIsUp(m)) continue;
        for (PtWidget_t* i = PtWidgetFamily(m, nullptr); i; i = PtWidgetFamily(m, i))
          if (PtWidgetClass(i) == PtLabel &&
              std::string(PtTestText(i)).find(step_.item) != std::string::npos) {
            step_.chosen = true;
            PtTestClick(i);
            return Pt_CONTINUE;
          }
      }
    } else if (!step_.selected) {
      PtWidget_t* sel = ApGetWidgetPtr(nullptr, "Qvfile_select_window");
      if (!sel || !PtTestIsVisible(sel)) return Pt_CONTINUE;
      step_.selected = true;
      step_.act(sel);
    }
    return Pt_CONTINUE;
  }
  static inline SelectorStep step_;
  char cwd_[4096] = "";
};

// "Other.dat" opened from the File menu of window, its name typed into the selector; the
// questions that come are counted and answered (gPress). Whether the selector was used.
bool OpenOther(FileSelector& selector, PtWidget_t* window) {
  gBoxes = 0;
  gLastBox.clear();
  unsigned answer = PtAppAddTimer(20, 20, AnswerNo, nullptr);
  const bool selected = selector.Run(window, "Открыть", [](PtWidget_t* sel) {
    PtWidget_t* name = PtTestFind(sel, "file_select_name");
    PtSetResource(name, Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(name, "Other.dat");
    PtTestClick(PtTestFind(sel, "file_select_apply"));
  });
  PtTestWait(100);
  PtAppRemoveTimer(answer);
  return selected;
}

// The program must not end here: an end would be the window closed without a word.
bool gMustNotEnd = false;
void EndedUnasked() {
  if (!gMustNotEnd) return;
  std::fprintf(stderr, "AlarmSetup ended without a word\n");
  std::_Exit(3);
}

// A date pattern typed and not entered, the window then closed by its frame: the pattern is
// taken and the close asks about the unsaved layout ("no" stays); it was dropped unasked. A
// save from the menu takes it too. The window position box takes no typed text.
TEST_F(LayoutEditor, ADatePatternTypedIsKeptWhenTheWindowIsClosed) {
  static const bool registered = std::atexit(EndedUnasked) == 0;
  ASSERT_TRUE(registered);
  Open();
  ASSERT_EQ(bDataChanged, 0);
  PtTestClick(W("DateFormatT"));
  PtTestKey(W("DateFormatT"), 'a', Pk_KM_Ctrl);
  PtTestType(W("DateFormatT"), "YYYY-MM-DD hh:mm");
  gBoxes = 0;
  gLastBox.clear();
  unsigned timer = PtAppAddTimer(20, 20, AnswerNo, nullptr);
  gMustNotEnd = true;
  PtTestWindowClose(window_);
  gMustNotEnd = false;
  PtAppRemoveTimer(timer);
  EXPECT_EQ(gBoxes, 1) << gLastBox;
  EXPECT_STREQ(GstAlmFormat.dateFormat, "0 1-8-3:4");
  EXPECT_EQ(bDataChanged, 1);
  // Typed again, then saved from the menu: the file holds the pattern typed last.
  PtTestClick(W("DateFormatT"));
  PtTestKey(W("DateFormatT"), 'a', Pk_KM_Ctrl);
  PtTestType(W("DateFormatT"), "DD.MM.YY hh:mm");
  ASSERT_EQ(FileAction('S', nullptr), 1);
  const std::string saved = ts::ReadFile(SystemFile("AlmMsgCfg.dat"));
  ASSERT_EQ(saved.size(), kAlEvFormatSize);
  AlEvFormat stored;
  std::memcpy(&stored, saved.data(), sizeof stored);
  EXPECT_STREQ(stored.dateFormat, GstAlmFormat.dateFormat);
  EXPECT_STRNE(stored.dateFormat, "0 1-8-3:4");
  // The position box: chosen, never typed.
  const std::string shown = PtTestText(W("DispPos"));
  PtTestClick(W("DispPos"));
  PtTestType(W("DispPos"), "Где-то");
  EXPECT_EQ(std::string(PtTestText(W("DispPos"))), shown);
}

// A start typed into its control digit by digit is the start the field takes: the first
// digit, inside the date, is not turned into the column after the date under the next one.
TEST_F(LayoutEditor, AStartTypedDigitByDigitIsTheStartTaken) {
  Open();
  PtRealizeWidget(window_);
  PtTestWait(20);
  // The group name made narrow, then its start typed.
  SetNumber("GNLen", 4);
  PtWidget_t* pos = W("GNPos");
  PtGiveFocus(pos, nullptr);
  PtTestWait(5);
  PtTestKey(pos, Pk_End, 0);
  for (int i = 0; i < 4; ++i) PtTestKey(pos, Pk_BackSpace, 0);
  PtTestType(pos, "30");
  PtTestWait(5);
  EXPECT_EQ(GstAlmFormat.groupPos, 30) << PtTestText(W("Sample"));
  EXPECT_EQ(PtGetLong(pos, Pt_ARG_NUMERIC_VALUE), 30);
  EXPECT_EQ(std::string(PtTestText(W("Sample"))).substr(29, 6), " GGGG ");
  // Leaving the control shows the start taken.
  PtGiveFocus(W("GNLen"), nullptr);
  PtTestWait(5);
  EXPECT_EQ(PtGetLong(pos, Pt_ARG_NUMERIC_VALUE), 30);
}

// A file chosen in the file selector outside the system data directory is neither saved nor
// loaded, and the engineer is told so; the layout keeps its changes.
TEST_F(LayoutEditor, AFileChosenOutsideTheSystemDirectoryIsTold) {
  FileSelector selector(tree_.path());
  Open();
  SetNumber("NumAlmLines", 9);
  ASSERT_EQ(bDataChanged, 1);
  const std::string outside = tree_.path() + "/conf/Elsewhere.dat";
  ASSERT_EQ(std::string(SystemDataPath()), tree_.path() + "/conf/System");
  for (const char* item : {"как", "Открыть"}) {
    SCOPED_TRACE(item);
    gBoxes = 0;
    gLastBox.clear();
    unsigned answer = PtAppAddTimer(20, 20, AnswerNo, nullptr);
    ASSERT_TRUE(ts::WriteFile(outside, std::string(kAlEvFormatSize, '\0')));
    EXPECT_TRUE(selector.Run(window_, item, [](PtWidget_t* sel) {
      PtTestSelectClicks(PtTestFind(sel, "file_select"), 1, 2);  // "..": the configuration root
      PtWidget_t* name = PtTestFind(sel, "file_select_name");
      PtSetResource(name, Pt_ARG_TEXT_STRING, "", 0);
      PtTestType(name, "Elsewhere.dat");
      PtTestClick(PtTestFind(sel, "file_select_apply"));
    }));
    PtAppRemoveTimer(answer);
    EXPECT_EQ(gBoxes, 1);
    EXPECT_NE(gLastBox.find(SystemDataPath()), std::string::npos) << gLastBox;
    EXPECT_EQ(ts::ReadFile(outside), std::string(kAlEvFormatSize, '\0'));
    EXPECT_EQ(GstAlmFormat.alarmLines, 9);
    EXPECT_EQ(bDataChanged, 1);
    EXPECT_STREQ(Fname, "");
  }
}

// Another file opened from the File menu over unsaved changes: asked first; "no" keeps the
// layout being edited. It was replaced without a word.
TEST_F(LayoutEditor, AnotherFileOpenedOverUnsavedChangesAsks) {
  FileSelector selector(tree_.path());
  Open();
  SetNumber("NumAlmLines", 7);
  ASSERT_EQ(FileAction('A', "Other.dat"), 1);
  SetNumber("NumAlmLines", 9);
  ASSERT_EQ(bDataChanged, 1);
  EXPECT_TRUE(OpenOther(selector, window_));
  EXPECT_EQ(gBoxes, 1);
  EXPECT_NE(gLastBox.find("не сохранён"), std::string::npos) << gLastBox;
  EXPECT_EQ(GstAlmFormat.alarmLines, 9);
  EXPECT_EQ(PtGetLong(W("NumAlmLines"), Pt_ARG_NUMERIC_VALUE), 9);
  EXPECT_EQ(bDataChanged, 1);
}

// A messages file without the texts of the unsaved-changes questions, or with empty ones: the
// questions are still asked, in the program's own words, and answered. Without a text no
// question came and the answer taken was "no": the window could never be closed with changes,
// nor another file opened over them.
TEST_F(LayoutEditor, TheUnsavedChangesQuestionsWithoutTheirTextsAreStillAsked) {
  FileSelector selector(tree_.path());
  const std::string texts = tree_.path() + "/mvr/default/SrvrMessages";
  const std::string original = ts::ReadFile(texts);
  static const bool registered = std::atexit(EndedUnasked) == 0;
  ASSERT_TRUE(registered);
  for (const char* replacement : {"", "00000000,"}) {
    SCOPED_TRACE(replacement);
    ASSERT_EQ(server_.Halt(), 0);
    std::istringstream lines(original);
    std::string changed;
    for (std::string line; std::getline(lines, line);) {
      const bool asked = line.rfind("30126,", 0) == 0 || line.rfind("30134,", 0) == 0;
      if (!asked) changed += line + "\n";
      else if (*replacement) changed += line.substr(0, 6) + replacement + "\n";
    }
    ASSERT_TRUE(ts::WriteFile(texts, changed));
    ASSERT_EQ(server_.Resume(true), "");
    GetMsgReset();
    Open();
    SetNumber("NumAlmLines", 7);
    ASSERT_EQ(FileAction('A', "Other.dat"), 1);
    SetNumber("NumAlmLines", 9);
    ASSERT_EQ(bDataChanged, 1);

    // The close answered "no": the window stays with its changes.
    gBoxes = 0;
    gLastBox.clear();
    gPress = "btn2";
    unsigned answer = PtAppAddTimer(20, 20, AnswerNo, nullptr);
    gMustNotEnd = true;
    PtTestWindowClose(window_);
    gMustNotEnd = false;
    PtAppRemoveTimer(answer);
    EXPECT_EQ(gBoxes, 1);
    EXPECT_EQ(gLastBox, "Формат изменён и не сохранён. Выйти?|");
    EXPECT_EQ(bDataChanged, 1);

    // Another file opened over the changes, answered "yes": it is opened.
    gPress = "btn1";
    EXPECT_TRUE(OpenOther(selector, window_));
    gPress = "btn2";
    EXPECT_EQ(gBoxes, 1);
    EXPECT_EQ(gLastBox, "Формат изменён и не сохранён. Открыть другой файл без сохранения?|");
    EXPECT_EQ(GstAlmFormat.alarmLines, 7);
    EXPECT_EQ(PtGetLong(W("NumAlmLines"), Pt_ARG_NUMERIC_VALUE), 7);
    PtDestroyWidget(window_);
    window_ = nullptr;
  }
}

// A file in use whose name is longer than the file selector takes is not proposed cut (that
// would be another file's name): the selector proposes no name.
TEST_F(LayoutEditor, ANameTooLongForTheSelectorIsNotProposedCut) {
  const std::string name = std::string(56, 'f') + ".dat";
  ASSERT_TRUE(ts::WriteFile(SystemFile(name.c_str()), std::string(kAlEvFormatSize, '\0')));
  FileSelector selector(tree_.path());
  Open(name.c_str());
  ASSERT_EQ(std::string(Fname), name);
  std::string proposed = "(none)";
  EXPECT_TRUE(selector.Run(window_, "как", [&](PtWidget_t* sel) {
    proposed = PtTestText(PtTestFind(sel, "file_select_name"));
    PtTestClick(PtTestFind(sel, "file_select_cancel"));
  }));
  EXPECT_EQ(proposed, "");
  EXPECT_EQ(std::string(Fname), name);
}

TEST_F(LayoutEditor, ASaveThatFailsIsToldAndKeepsTheWork) {
  Open();
  ASSERT_EQ(FileAction('S', nullptr), 1);
  const std::string old = ts::ReadFile(SystemFile("AlmMsgCfg.dat"));
  ASSERT_EQ(old.size(), kAlEvFormatSize);
  SetNumber("NumAlmLines", 9);
  ASSERT_EQ(bDataChanged, 1);
  {
    ts::UnwritableDir readOnly(SystemDataPath());
    ASSERT_TRUE(readOnly.ok());
    // Save, save as and save as default: each told, none done.
    for (char tag : {'S', 'A', 'D'}) {
      gBoxes = 0;
      gLastBox.clear();
      unsigned timer = PtAppAddTimer(20, 20, AnswerNo, nullptr);
      EXPECT_EQ(FileAction(tag, "New.dat"), 0) << tag;
      PtAppRemoveTimer(timer);
      EXPECT_EQ(gBoxes, 1) << tag << " " << gLastBox;
      EXPECT_NE(gLastBox.find("Не удалось сохранить файл"), std::string::npos) << gLastBox;
    }
  }
  // A disk that fails on opening, halfway or at the end: the same.
  for (const char* stage : {"open", "write", "commit"}) {
    ts::FailingWrites full(SystemDataPath(), stage);
    gBoxes = 0;
    gLastBox.clear();
    unsigned timer = PtAppAddTimer(20, 20, AnswerNo, nullptr);
    EXPECT_EQ(FileAction('S', nullptr), 0) << stage;
    PtAppRemoveTimer(timer);
    EXPECT_NE(gLastBox.find("Не удалось сохранить файл"), std::string::npos) << stage << gLastBox;
  }
  // The changes and their mark stay, the old file is whole, the name in use unchanged.
  EXPECT_EQ(bDataChanged, 1);
  EXPECT_EQ(GstAlmFormat.alarmLines, 9);
  EXPECT_STREQ(Fname, "");
  EXPECT_EQ(ts::ReadFile(SystemFile("AlmMsgCfg.dat")), old);
  EXPECT_NE(access(SystemFile("New.dat").c_str(), F_OK), 0);
  // Leaving still asks.
  gBoxes = 0;
  unsigned timer = PtAppAddTimer(20, 20, AnswerNo, nullptr);
  EXPECT_EQ(DoWeExit(), 0);
  PtAppRemoveTimer(timer);
  EXPECT_EQ(gBoxes, 1);
}

// A system data directory named with signs CP866 has no code for (made outside the system) is
// named whole in the box of a save that failed, with the numbered text around it.
TEST_F(LayoutEditor, ThePathInTheBoxOfAFailedSaveIsShownWhole) {
  const std::string kept = getenv("CONFPATH");
  const std::string conf = tree_.path() + "/«Котёл»—é";
  ASSERT_EQ(system(("mkdir -p '" + conf + "/System'").c_str()), 0);
  setenv("CONFPATH", conf.c_str(), 1);
  ZarnPathsReset();
  Open();
  {
    ts::UnwritableDir readOnly(SystemDataPath());
    ASSERT_TRUE(readOnly.ok());
    gBoxes = 0;
    gLastBox.clear();
    unsigned timer = PtAppAddTimer(20, 20, AnswerNo, nullptr);
    EXPECT_EQ(FileAction('S', nullptr), 0);
    PtAppRemoveTimer(timer);
  }
  setenv("CONFPATH", kept.c_str(), 1);
  ZarnPathsReset();
  EXPECT_EQ(gBoxes, 1);
  EXPECT_NE(gLastBox.find("Не удалось сохранить файл"), std::string::npos) << gLastBox;
  EXPECT_NE(gLastBox.find(conf + "/System/AlmMsgCfg.dat"), std::string::npos) << gLastBox;
}

TEST_F(LayoutEditor, FormatFileOption) {
  ASSERT_TRUE(ts::WriteFile(SystemFile("Mine.dat"), std::string(kAlEvFormatSize, '\0')));
  Open("../System/Mine.dat");
  EXPECT_STREQ(Fname, "");  // not a plain name: the default file
  PtDestroyWidget(window_);
  window_ = nullptr;
  Open("Mine.dat");
  EXPECT_STREQ(Fname, "Mine.dat");
}

// A system data directory longer than the file selector's directory ends the start with 7003:
// cut, it named another directory, whose files the selector offered and where -f was checked.
TEST_F(LayoutEditor, ASystemDirectoryTooLongEndsTheStart) {
  const std::string kept = getenv("CONFPATH");
  const std::string conf = tree_.path() + "/" + std::string(248 - tree_.path().size(), 'c');
  ASSERT_EQ(conf.size() + std::strlen("/System"), 256u);
  const std::string cut = (conf + "/System").substr(0, 255);
  ASSERT_EQ(system(("mkdir -p '" + conf + "/System' '" + cut + "'").c_str()), 0);
  ASSERT_TRUE(ts::WriteFile(cut + "/Mine.dat", std::string(kAlEvFormatSize, '\0')));
  char arg0[] = "AlarmSetup", f[] = "-f", name[] = "Mine.dat";
  char* args[] = {arg0, f, name, nullptr};
  setenv("CONFPATH", conf.c_str(), 1);
  ZarnPathsReset();
  const int status = InitApp(3, args);
  const std::string message = PW_err_msg;
  setenv("CONFPATH", kept.c_str(), 1);
  ZarnPathsReset();
  EXPECT_EQ(status, -1);
  EXPECT_NE(Cp866ToUtf8(message.c_str()).find("длиннее 255 символов"), std::string::npos) << message;
  EXPECT_STREQ(Fname, "") << "a file of the other directory taken for -f";
  EXPECT_NE(std::string(Fpath), cut);
  // A directory that fits is taken whole.
  const std::string fits = conf.substr(0, conf.size() - 1);
  ASSERT_EQ(system(("mkdir -p '" + fits + "/System'").c_str()), 0);
  setenv("CONFPATH", fits.c_str(), 1);
  ZarnPathsReset();
  const int fitting = InitApp(1, args);
  setenv("CONFPATH", kept.c_str(), 1);
  ZarnPathsReset();
  EXPECT_EQ(fitting, 0);
  EXPECT_EQ(std::string(Fpath), fits + "/System");
}

// The save checks the user in force at the node when it is chosen: the window was opened by an
// engineer; then nobody, then a viewer (level 127). Refused in a box (30125), the file as it
// was, the changes kept.
class RightsAtTheAction : public LayoutEditor {};
TEST_F(RightsAtTheAction, AlarmSetupSave) {
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  UserRecord user{};
  std::snprintf(user.name, sizeof user.name, "viewer");
  std::memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
  ASSERT_EQ(AddUserAM(&user, 127, nullptr), 1);
  Open();
  ASSERT_EQ(FileAction('S', nullptr), 1);
  const std::string old = ts::ReadFile(SystemFile("AlmMsgCfg.dat"));
  SetNumber("NumAlmLines", 9);
  for (const char* who : {"", "viewer"}) {
    SCOPED_TRACE(*who ? who : "nobody");
    LogoutAM(&level, 0, nullptr);
    if (*who) ASSERT_EQ(LoginAM(who, "", 0, &level, nullptr), 1);
    for (char tag : {'S', 'A', 'D'}) {
      gBoxes = 0;
      gLastBox.clear();
      unsigned timer = PtAppAddTimer(20, 20, AnswerNo, nullptr);
      EXPECT_EQ(FileAction(tag, "New.dat"), 0) << tag;
      PtAppRemoveTimer(timer);
      EXPECT_EQ(gBoxes, 1) << tag;
      EXPECT_NE(gLastBox.find(Cp866ToUtf8(GetMsg(30125, nullptr))), std::string::npos) << gLastBox;
    }
    EXPECT_EQ(ts::ReadFile(SystemFile("AlmMsgCfg.dat")), old);
    EXPECT_NE(access(SystemFile("New.dat").c_str(), F_OK), 0);
    EXPECT_EQ(bDataChanged, 1);
  }
}

}  // namespace
namespace {
// The File menu's item of that text clicked (a timer procedure chooses it once the menu is up).
const char* gItem = nullptr;
int ChooseItem(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard || !gItem) return Pt_CONTINUE;
  PtWidget_t* w = PtTestFind(nullptr, "AlmConf");
  for (PtWidget_t* m = w ? PtWidgetFamily(w, nullptr) : nullptr; m; m = PtWidgetFamily(w, m)) {
    if (PtWidgetClass(m) != PtMenu || !PtMenuIsUp(m)) continue;
    for (PtWidget_t* i = PtWidgetFamily(m, nullptr); i; i = PtWidgetFamily(m, i))
      if (PtWidgetClass(i) == PtLabel && std::string(PtTestText(i)) == gItem) {
        gItem = nullptr;
        PtTestClick(i);
        return Pt_CONTINUE;
      }
  }
  return Pt_CONTINUE;
}

// Every box shown, its text kept, answered with its first button.
std::vector<std::string> gShown;
int AnswerAll(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message) return Pt_CONTINUE;
  PtWidget_t* window = PtGetWindow(message);
  if (std::string(PtGetString(window, Pt_ARG_WINDOW_TITLE)) == "\1") return Pt_CONTINUE;
  PtSetResource(window, Pt_ARG_WINDOW_TITLE, "\1", 0);
  gShown.push_back(PtTestText(message));
  PtTestClick(PtTestFind(window, "btn1"));
  return Pt_CONTINUE;
}

// A layout's window options typed at their largest, smallest and in between, saved through the
// File menu, show the same in a new window; saved unchanged, the file keeps every byte.
TEST_F(LayoutEditor, EveryFieldTypedIsSavedAndOpensAgainTheSame) {
  FileSelector menus(tree_.path());
  gShown.clear();
  unsigned answer = PtAppAddTimer(20, 20, AnswerAll, nullptr);
  const std::string file = SystemFile("AlmMsgCfg.dat");
  unsigned chooser = PtAppAddTimer(30, 30, ChooseItem, nullptr);
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE(std::to_string(choice) + (pass.edit_in_middle ? " edited in the middle" : ""));
    Open();
    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(window_)), "");
    PtTestFillOptions options;
    options.choice = choice;
    options.edit_in_middle = pass.edit_in_middle;
    // The fields' starts and widths share one line of 160 columns: a field typed over another
    // moves or narrows it, so each is typed at its limits on a line of its own (EveryFields
    // WidthStartAndDateTypedAtItsLimitsIsSaved); and the date pattern takes date codes only,
    // another text is refused in a box (typed there as patterns). The window's options are
    // typed. The milliseconds' toggle needs the columns after the date free (TheMilliseconds
    // NeedTheColumnsAfterTheDate).
    options.skip = [this](PtWidget_t* w) {
      const std::string n = ApName(w);
      return PtWidgetParent(w) == W("SampleGroup") || n == "DateFormatT" || n == "APLen" ||
             n == "Msec" || (n.size() == 5 && (n.substr(2) == "Len" || n.substr(2) == "Pos"));
    };
    std::vector<PtTestField> typed = PtTestFillFields(window_, options);
    EXPECT_EQ(typed.size(), 11u);
    // No alarm lines are taken as the default four.
    for (PtTestField& f : typed)
      if (f.key == "NumAlmLines" && f.typed == "0") f.typed = "4";
    gItem = "&Сохранить";
    PtTestClick(W("FileBtn"));
    EXPECT_EQ(bDataChanged, 0);
    const std::string saved = PtTestFileBytes(file.c_str());
    PtDestroyWidget(window_);
    window_ = nullptr;
    Open();
    std::vector<std::string> wrong = PtTestCompareFields(window_, typed);
    EXPECT_TRUE(wrong.empty()) << PtTestJoin(wrong);
    gItem = "&Сохранить";
    PtTestClick(W("FileBtn"));
    EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(file.c_str())), "");
    PtDestroyWidget(window_);
    window_ = nullptr;
  }
  PtAppRemoveTimer(chooser);
  PtAppRemoveTimer(answer);
  EXPECT_EQ(PtTestJoin(gShown), "");
}

// The milliseconds take the four columns after the date: while another field holds them, the
// toggle turned on is told and goes off, the layout as it was; with them free it is taken and
// saved. The toggle stayed off without a word.
TEST_F(LayoutEditor, TheMillisecondsNeedTheColumnsAfterTheDate) {
  gShown.clear();
  unsigned answer = PtAppAddTimer(20, 20, AnswerAll, nullptr);
  Open();
  const std::string before = PtTestText(W("Sample"));
  ASSERT_EQ(before.substr(17, 4), " PPP");  // the priority after the date
  PtTestClick(W("Msec"));
  PtTestWait(20);
  ASSERT_EQ(gShown.size(), 1u);
  EXPECT_NE(gShown[0].find("после даты"), std::string::npos) << gShown[0];
  EXPECT_FALSE(PtTestIsSet(W("Msec")));
  EXPECT_EQ(GstAlmFormat.millisWidth, 0);
  EXPECT_EQ(PtTestText(W("Sample")), before);
  EXPECT_EQ(bDataChanged, 0);
  PtTestClick(W("APLen"));  // the priority off: the columns are free
  PtTestClick(W("Msec"));
  PtTestWait(20);
  EXPECT_EQ(gShown.size(), 1u);
  EXPECT_TRUE(PtTestIsSet(W("Msec")));
  EXPECT_EQ(GstAlmFormat.millisWidth, 4);
  PtAppRemoveTimer(answer);
}
}  // namespace
namespace {

// Each field's width and start, the date pattern and the two automatic fields' toggles typed as
// the engineer types them, at the control's largest, smallest and a middle value, on a cleared
// line (a width on a field placed at column 18 first, as a field without a start takes no
// width), saved through the File menu: a new window shows the same controls and the same
// sample line, and saved unchanged the file keeps every byte. The comment's widest, 157, fits
// only from column 3, after the shortest date (a day's two columns) and a free column: its
// field is placed there. The widest took 16, the leading digits of a 160 that never fits.
TEST_F(LayoutEditor, EveryFieldsWidthStartAndDateTypedAtItsLimitsIsSaved) {
  FileSelector menus(tree_.path());
  gShown.clear();
  unsigned answer = PtAppAddTimer(20, 20, AnswerAll, nullptr);
  unsigned chooser = PtAppAddTimer(30, 30, ChooseItem, nullptr);
  const std::string file = SystemFile("AlmMsgCfg.dat");
  struct Case {
    const char* control;
    const char* start = nullptr;  // the field's start control, typed 18 first
  };
  const Case cases[] = {
      {"SNPos"}, {"GNPos"}, {"RNPos"}, {"VAPos"}, {"UNPos"}, {"DEPos"}, {"CMPos"},
      {"SNLen", "SNPos"}, {"GNLen", "GNPos"}, {"RNLen", "RNPos"}, {"VALen", "VAPos"},
      {"UNLen", "UNPos"}, {"DELen", "DEPos"}, {"CMLen", "CMPos"}, {"APLen"}, {"Msec"},
  };
  // The date pattern: the longest (every field with three separators, the 32 columns its
  // field shows), one field alone, and the usual one without seconds; in the order the codes
  // keep, as a pattern typed in another order is shown in theirs when opened again.
  const char* const dates[] = {"ДД./-ММ./-ГГГГ./-чч:.-мм:.-сс:.-", "ДД", "ДД.ММ.ГГГГ чч:мм"};
  for (int n = 0; n < int(std::size(cases)) + 1; ++n) {
    for (const PtTestFillPass& pass : PtTestFillPasses()) {
      const PtTestChoice choice = pass.choice;
      const std::string control = n < int(std::size(cases)) ? cases[n].control : "DateFormatT";
      SCOPED_TRACE(control + " choice " + std::to_string(choice));
      Open();
      PtTestClick(W("ClearBtn"));
      std::vector<PtTestField> typed;
      if (n < int(std::size(cases))) {
        const bool wholeLine = control == "CMLen";
        if (wholeLine) {
          Enter("DateFormatT", "ДД");
          typed.push_back({"DateFormatT", "text", "ДД"});
        }
        const int start = wholeLine ? 3 : 18;
        if (cases[n].start) SetNumber(cases[n].start, start);
        PtTestFillOptions options;
        options.choice = choice;
        options.edit_in_middle = pass.edit_in_middle;
        std::vector<PtTestField> field = PtTestFillFields(W(cases[n].control), options);
        ASSERT_EQ(field.size(), 1u);
        typed.push_back(field[0]);
        if (cases[n].start)
          typed.push_back({cases[n].start, "integer", choice == PtTestMinimum ? "0" : std::to_string(start)});
      } else {
        Enter("DateFormatT", dates[choice]);
        typed.push_back({"DateFormatT", "text", dates[choice]});
      }
      EXPECT_EQ(PtTestJoin(PtTestCompareFields(window_, typed)), "") << "as typed";
      const std::string sample = PtTestText(W("Sample"));
      gItem = "&Сохранить";
      PtTestClick(W("FileBtn"));
      EXPECT_EQ(bDataChanged, 0);
      const std::string saved = PtTestFileBytes(file.c_str());
      PtDestroyWidget(window_);
      window_ = nullptr;
      Open();
      EXPECT_EQ(PtTestJoin(PtTestCompareFields(window_, typed)), "");
      EXPECT_EQ(PtTestText(W("Sample")), sample);
      gItem = "&Сохранить";
      PtTestClick(W("FileBtn"));
      EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(file.c_str())), "");
      PtDestroyWidget(window_);
      window_ = nullptr;
    }
  }
  PtAppRemoveTimer(chooser);
  PtAppRemoveTimer(answer);
  EXPECT_EQ(PtTestJoin(gShown), "");
}

// Where the line a reader of the saved layout prints differs from what the editor shows (""
// when nowhere): the shown pattern's letters are the printed date's digits and its separators
// stand as shown; after it, the server's columns on the sample line hold the server's name and
// a blank column a blank.
std::string ShownNotPrinted(const std::string& shownPattern, const std::string& sample,
                            const std::string& printed) {
  const std::string pattern = Utf8ToCp866(shownPattern.c_str());
  const std::string server = "Srv123";
  const size_t serverAt = sample.find('S');
  for (size_t c = 0; c < sample.size(); ++c) {
    const unsigned char shown = c < pattern.size() ? pattern[c] : 0;
    const bool letter = shown >= 0x80 || std::isalpha(shown);
    const char want = c >= pattern.size() ? (sample[c] == 'S' ? server[c - serverAt] : ' ')
                      : letter               ? '9'
                                             : char(shown);
    const bool same = want == '9' ? std::isdigit(static_cast<unsigned char>(printed[c])) != 0
                                  : printed[c] == want;
    if (!same || (c < pattern.size()) != (sample[c] == 'T'))
      return "column " + std::to_string(c) + ": shown «" + shownPattern + "» «" + sample +
             "», printed «" + printed.substr(0, sample.size()) + "»";
  }
  return "";
}

// The line of a record alarm from the server "Srv123" as every reader prints it: the layout
// file loaded by the library, the line built by it.
std::string PrintedLine() {
  AlEvFormat read{};
  LoadAlmEvCfg(0, &read, nullptr);
  AlarmEventRecord event{};
  event.kind = 0;
  event.index = 1;
  event.timeStamp = TimeStamp(1700000000, 0);
  return ConstructAlmMsg(&event, "Srv123");
}

// A date pattern that names no field (emptied, blanks, separators alone) is refused in words,
// the pattern in force kept: every reader prints a date at the start of the line, the default
// when the codes name none, and the fields the engineer placed on a line shown without one were
// printed over it. A layout saved with no date codes opens showing the date it is printed with.
TEST_F(LayoutEditor, ADatePatternNamingNoFieldIsRefusedAndTheLineIsPrintedAsShown) {
  FileSelector menus(tree_.path());
  unsigned answer = PtAppAddTimer(20, 20, AnswerAll, nullptr);
  unsigned chooser = PtAppAddTimer(30, 30, ChooseItem, nullptr);
  const std::string refused = Cp866ToUtf8(GetMsg(30131, nullptr));
  const std::string file = SystemFile("AlmMsgCfg.dat");
  for (const char* typed : {"", "   ", "-/.:"}) {
    SCOPED_TRACE(std::string("«") + typed + "»");
    Open();
    PtTestClick(W("ClearBtn"));
    const std::string inForce = PtTestText(W("DateFormatT"));
    gShown.clear();
    PtTestClick(W("DateFormatT"));
    PtTestKey(W("DateFormatT"), 'a', Pk_KM_Ctrl);
    PtTestKey(W("DateFormatT"), Pk_Delete, 0);
    PtTestType(W("DateFormatT"), typed);
    PtTestKey(W("DateFormatT"), Pk_Return, 0);
    ASSERT_EQ(gShown.size(), 1u);
    EXPECT_NE(gShown[0].find(refused), std::string::npos) << gShown[0];
    EXPECT_EQ(PtTestText(W("DateFormatT")), inForce);
    SetNumber("SNPos", 1);
    SetNumber("SNLen", 6);
    gItem = "&Сохранить";
    PtTestClick(W("FileBtn"));
    ASSERT_EQ(bDataChanged, 0);
    EXPECT_EQ(ShownNotPrinted(PtTestText(W("DateFormatT")), PtTestText(W("Sample")), PrintedLine()), "");
    PtDestroyWidget(window_);
    window_ = nullptr;
  }
  std::string saved = PtTestFileBytes(file.c_str());
  ASSERT_EQ(saved.size(), kAlEvFormatSize);
  std::memset(saved.data(), 0, sizeof AlEvFormat::dateFormat);
  ts::WriteFile(file, saved);
  Open();
  EXPECT_EQ(ShownNotPrinted(PtTestText(W("DateFormatT")), PtTestText(W("Sample")), PrintedLine()), "");
  PtAppRemoveTimer(chooser);
  PtAppRemoveTimer(answer);
}

}  // namespace
namespace {

// A width typed digit by digit that does not fit leaves the field as it was: the description
// placed at column 100, one column wide, typed 80 wide (past the line's end) keeps its one
// column, where it kept the 8 of the 80; a width typed after a first 0 is taken, where the 0
// had taken the field off the line and the next digit found no field to widen.
TEST_F(LayoutEditor, AWidthTypedDigitByDigitIsTakenWholeOrNotAtAll) {
  Open();
  PtTestClick(W("ClearBtn"));
  SetNumber("DEPos", 100);
  ASSERT_EQ(GstAlmFormat.descriptionPos, 100);
  ASSERT_EQ(GstAlmFormat.descriptionWidth, 1);
  const std::string sample = PtTestText(W("Sample"));
  PtWidget_t* width = W("DELen");
  PtTestClick(width);
  PtTestKey(width, 'a', Pk_KM_Ctrl);
  PtTestType(width, "80");
  PtTestKey(width, Pk_Tab, 0);
  EXPECT_EQ(GstAlmFormat.descriptionWidth, 1);
  EXPECT_EQ(GstAlmFormat.descriptionPos, 100);
  EXPECT_EQ(PtTestText(W("Sample")), sample);
  EXPECT_EQ(PtGetLong(width, Pt_ARG_NUMERIC_VALUE), 1);
  PtTestClick(width);
  PtTestKey(width, 'a', Pk_KM_Ctrl);
  PtTestType(width, "05");
  PtTestKey(width, Pk_Tab, 0);
  EXPECT_EQ(GstAlmFormat.descriptionWidth, 5);
  EXPECT_EQ(GstAlmFormat.descriptionPos, 100);
  EXPECT_EQ(std::string(PtTestText(W("Sample"))).substr(99, 7), " DDDDD ");
  EXPECT_EQ(PtGetLong(width, Pt_ARG_NUMERIC_VALUE), 5);
}

}  // namespace
namespace {

// A width or start stepped with the control's arrows (its Up key, or a click on its upper
// arrow) is taken a step at a time, each step a whole number as a number typed is: a step that
// does not fit leaves the field where the step before put it, and the control shows at once
// what the field took. The description at column 100 beside the comment at 105 widens a column
// a step up to 5, a sixth would run into the comment; two wide, it moves right up to 102.
TEST_F(LayoutEditor, AWidthOrStartSteppedByItsArrowsIsTakenStepByStep) {
  struct Case {
    const char* control;
    int width;         // the description's width before the steps
    int steps;         // Up keys, or clicks on the upper arrow when negative
    int taken;         // the width or start the field has after them
    const char* line;  // the sample from column 99 to 106
  } const cases[] = {
      {"DELen", 1, 4, 5, " DDDDDC "}, {"DELen", 1, 5, 5, " DDDDDC "},
      {"DELen", 1, 7, 5, " DDDDDC "}, {"DELen", 1, -6, 5, " DDDDDC "},
      {"DEPos", 2, 3, 102, "   DD C "}, {"DEPos", 2, -4, 102, "   DD C "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.control) + " " + std::to_string(c.steps));
    Open();
    PtTestClick(W("ClearBtn"));
    SetNumber("DEPos", 100);
    SetNumber("DELen", c.width);
    SetNumber("CMPos", 105);
    ASSERT_EQ(GstAlmFormat.descriptionWidth, c.width);
    ASSERT_EQ(GstAlmFormat.commentPos, 105);
    PtWidget_t* w = W(c.control);
    PtTestClick(w);
    const PhDim_t* dim = nullptr;
    PtGetResource(w, Pt_ARG_DIM, &dim, 0);
    ASSERT_NE(dim, nullptr);
    for (int i = 0; i < std::abs(c.steps); ++i) {
      if (c.steps > 0) PtTestKey(w, Pk_Up, 0);
      else PtTestClickAt(w, dim->w - 6, dim->h / 4, Ph_BUTTON_SELECT, 1);
    }
    const bool width = c.control[2] == 'L';
    EXPECT_EQ(width ? GstAlmFormat.descriptionWidth : GstAlmFormat.descriptionPos, c.taken);
    EXPECT_EQ(PtGetLong(w, Pt_ARG_NUMERIC_VALUE), c.taken);
    EXPECT_EQ(std::string(PtTestText(W("Sample"))).substr(99, std::strlen(c.line)), c.line);
    PtDestroyWidget(window_);
    window_ = nullptr;
  }
}

}  // namespace
