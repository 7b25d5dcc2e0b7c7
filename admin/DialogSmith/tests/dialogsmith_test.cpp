// DialogSmith on the demo plant's server: reading and writing dialog files, the start-up
// options and the File menu's actions through the window.
#include <gtest/gtest.h>
#include <algorithm>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "admin/DialogSmith/dialogsmith.h"
#include "client/access.h"
#include "client/codepage.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/shownwhole.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvmsg.h"
#include "demo/testing/demo_server.h"

namespace {

namespace ts = dovrel::test;

struct Exited {
  int status;
};

// Every box shown, answered with button gAnswer (1..3); 0 puts it away with Escape, -1 with
// its window's close.
std::vector<std::string> gBoxes;
std::vector<std::string> gButtons;  // of the last box: the texts of the buttons it showed
int gAnswer = 1;
int AnswerBoxes(void*, unsigned) {
  if (PtWidget_t* message = PtTestFind(nullptr, "message")) {
    PtWidget_t* window = PtGetWindow(message);
    if (std::string(PtGetString(window, Pt_ARG_WINDOW_TITLE)) == "\1") return Pt_CONTINUE;
    gBoxes.push_back(PtTestText(message));
    gButtons.clear();
    for (const char* name : {"btn1", "btn2", "btn3"})
      if (PtWidget_t* b = PtTestFind(window, name); b && PtTestIsVisible(b)) gButtons.push_back(PtTestText(b));
    PtSetResource(window, Pt_ARG_WINDOW_TITLE, "\1", 0);
    if (gAnswer == 0) PtTestKey(window, Pk_Escape, 0);
    else if (gAnswer < 0) PtTestWindowClose(window);
    else if (PtWidget_t* b = PtTestFind(window, ("btn" + std::to_string(gAnswer)).c_str())) PtTestClick(b);
    else PtTestClick(PtTestFind(window, "btn1"));  // a box without that button
  }
  return Pt_CONTINUE;
}

class Dial : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string problem = server_.Start(DOVREL_SOURCE_DIR, tree_.path());
    if (problem.find("not built") != std::string::npos) GTEST_SKIP() << problem;
    ASSERT_EQ(problem, "");
    ASSERT_EQ(PtInit("dialogsmith_test"), 0);
    dial_ = tree_.path() + "/Dialogs";
    mkdir(dial_.c_str(), 0777);
    setenv("DIALOGS", dial_.c_str(), 1);
    DovrelPathsReset();
    GDialExit = [](int status) { throw Exited{status}; };
    gBoxes.clear();
    gAnswer = 1;
    timer_ = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  }
  void TearDown() override {
    PtAppRemoveTimer(timer_);
    if (window_) PtDestroyWidget(window_);
    unsetenv("DIALOGS");
    DovrelPathsReset();
  }
  void Write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(ts::WriteFile(dial_ + "/" + name, text));
  }
  std::string Read(const std::string& name) { return ts::ReadFile(dial_ + "/" + name); }
  // Start-up with the arguments: the exit status, or -1000 when it went through.
  int Init(std::vector<std::string> words) {
    words.insert(words.begin(), "DialogSmith");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    try {
      eddial_init(int(words.size()), argv.data());
    } catch (const Exited& e) {
      return e.status;
    }
    return -1000;
  }
  void Open() {
    window_ = DialogSmithOpenWindow();
    ASSERT_NE(window_, nullptr);
  }
  int Action(const char* tag) {
    try {
      DialFileAction(tag);
    } catch (const Exited& e) {
      return e.status;
    }
    return -1000;
  }

  ts::RunDir run_;
  ts::TempDir tree_;
  DemoServer server_;
  std::string dial_;
  unsigned timer_ = 0;
  PtWidget_t* window_ = nullptr;
};

// A file named in CP866, as PanelSmith's dialog list keeps a Cyrillic name and hands it over
// with -f, is opened by that name, shown in UTF-8, and saved back to it.
TEST_F(Dial, AFileNamedInCp866IsOpenedAndSavedByItsName) {
  const std::string boilers = Utf8ToCp866("Котлы"), pumps = Utf8ToCp866("Котлы/Насосы.dial");
  ASSERT_EQ(mkdir((dial_ + "/" + boilers).c_str(), 0777), 0);
  Write(pumps, Utf8ToCp866("Один|1;\nДва|2;\n"));
  ASSERT_EQ(Init({"-f", pumps}), -1000);
  EXPECT_EQ(ItemCount, 2);
  Open();
  EXPECT_STREQ(PtTestText(ApGetWidgetPtr(window_, "eddial_file_name")), "Котлы/Насосы.dial");
  EXPECT_EQ(Action("SAVE"), -1000);
  EXPECT_EQ(Read(pumps), Utf8ToCp866("Один|1;\nДва|2;\n"));
  EXPECT_TRUE(gBoxes.empty()) << PtTestJoin(gBoxes);
}

// Made small by the operator, the window keeps its headings and the items' area whole.
TEST_F(Dial, AWindowMadeSmallKeepsItsItems) {
  Write("plain.dial", "One|1;\nTwo|2;\n");
  ASSERT_EQ(Init({"-f", "plain.dial"}), -1000);
  Open();
  ASSERT_EQ(PtTestWindowResize(window_, 200, 100), 0);
  EXPECT_EQ(ts::CutWidgets(window_), std::vector<std::string>{});
}

TEST_F(Dial, ReadsTagModesAndWritesBack) {
  // The first item without a tag: no tags, even with -d.
  Write("plain.dial", "<Pumps>\nFirst;\nSecond|7;\n>\nThird;\n");
  ASSERT_EQ(Init({"-f", "plain.dial", "-d", "2"}), -1000);
  EXPECT_EQ(TagType, 0);
  EXPECT_EQ(ItemCount, 3);
  EXPECT_STREQ(Title, "Pumps");
  Open();
  EXPECT_STREQ(PtTestText(ApGetWidgetPtr(window_, "eddial_item_cnt")), "3");
  EXPECT_EQ(DItems[0].tagw, nullptr);
  // Two items a row without tags; the second one in the tag column.
  PhArea_t first{}, second{};
  PtWidgetArea(DItems[0].textw, &first);
  PtWidgetArea(DItems[1].textw, &second);
  EXPECT_EQ(first.pos.y, second.pos.y);
  EXPECT_GT(second.pos.x, first.pos.x);
  // Edited in the field: trimmed, the tag read from the file kept under tag type 0.
  PtSetResource(DItems[2].textw, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(DItems[2].textw, "  Changed  ");
  PtTestKey(DItems[2].textw, Pk_Return, 0);
  EXPECT_STREQ(DItems[2].text, "Changed");
  EXPECT_EQ(Action("SAVE"), -1000);
  EXPECT_EQ(Read("plain.dial"), "<Pumps>\nFirst;\nSecond|7;\n>\nChanged;\n")
      << "the title first, the tag and the file's layout kept";
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(Dial, AutoNumbersAndEmptyFiles) {
  Write("auto.dial", "A|1;\nB|2;\n;\nC|9;\n");
  ASSERT_EQ(Init({"-f", "auto.dial", "-d", "3", "-t", "100", "-D", "5"}), -1000);
  EXPECT_EQ(ItemCount, 5);
  DItems[1].text[0] = 0;  // an item emptied: skipped, the numbers run on
  ASSERT_EQ(put_dial_contents((dial_ + "/out.dial").c_str(), ItemCount), 2);
  EXPECT_EQ(Read("out.dial"), "A|100;\n;\nC|101;\n") << "the empty item kept";
  for (DItem& item : DItems) item.text[0] = 0;
  ASSERT_EQ(put_dial_contents((dial_ + "/out.dial").c_str(), ItemCount), 0);
  EXPECT_EQ(Read("out.dial"), "Empty File;\n");
  // A file of a title only, opened with -c: the title stays first.
  Write("titled.dial", "<Only>\n");
  ASSERT_EQ(Init({"-f", "titled.dial", "-c", "-D", "2", "-d", "1"}), -1000);
  snprintf(DItems[0].text, sizeof DItems[0].text, "A");
  ASSERT_EQ(put_dial_contents((dial_ + "/titled.dial").c_str(), ItemCount), 1);
  EXPECT_EQ(Read("titled.dial"), "<Only>\nA;\n");
  // A file that cannot be written: -1, 25002.
  EXPECT_EQ(put_dial_contents((dial_ + "/no/such/dir.dial").c_str(), ItemCount), -1);
}

TEST_F(Dial, ItemCountsAndStartFailures) {
  std::string twelve;
  for (int i = 1; i <= 12; ++i) twelve += "Item" + std::to_string(i) + ";\n";
  Write("twelve.dial", twelve);
  ASSERT_EQ(Init({"-f", "twelve.dial", "-D", "250"}), -1000);
  EXPECT_EQ(ItemCount, 200);
  ASSERT_EQ(Init({"-f", "twelve.dial", "-D", "0"}), -1000);
  EXPECT_EQ(ItemCount, 12);
  // No file, no -c, no -C: 25026 and -1; with -c or -C a new file of 200.
  EXPECT_EQ(Init({}), -1);
  ASSERT_EQ(Init({"-c"}), -1000);
  EXPECT_EQ(ItemCount, 200);
  ASSERT_EQ(Init({"-C"}), -1000);
  EXPECT_EQ(NamedFileOnly, 0);
  // Names leaving the dialog directory, a missing file without -c.
  EXPECT_EQ(Init({"-f", "../twelve.dial"}), -1);
  EXPECT_EQ(Init({"-f", "/etc/passwd"}), -1);
  EXPECT_EQ(Init({"-f", "x.dial", "-T", "../../t.dial"}), -1);
  EXPECT_EQ(Init({"-f", "missing.dial"}), -1);
  ASSERT_EQ(Init({"-f", "missing.dial", "-c", "-D", "3"}), -1000);
  EXPECT_EQ(ItemCount, 3);
}

// A dialog root whose "/Dial" directory would be too long to hold is refused, not cut into the
// name of another directory (here one that exists).
TEST_F(Dial, ARootTooLongForItsDialDirectoryIsRefused) {
  std::string root = tree_.path() + "/r";
  while (root.size() < 253) root += "/" + std::string(std::min<size_t>(100, 253 - root.size() - 1), 'd');
  ASSERT_EQ(root.size(), 253u);
  ASSERT_EQ(std::system(("mkdir -p '" + root + "/D'").c_str()), 0);  // the first 255 characters
  EXPECT_EQ(Init({"-p", root, "-f", "new.dial", "-c"}), -1);
  EXPECT_STREQ(DialDir, "");
}

// A run root from the environment longer than its path holds is refused: cut, it names another
// installation (here one that is there), whose dialog files would be used.
TEST_F(Dial, ARunRootTooLongIsRefused) {
  const std::string other = tree_.path() + "/" + std::string(254 - tree_.path().size(), 'u');
  ASSERT_EQ(other.size(), 255u);
  ASSERT_EQ(std::system(("mkdir -p '" + other + "/Dial'").c_str()), 0);
  setenv("QvPhUTILS_RUNPATH", (other + "2").c_str(), 1);
  const int status = Init({"-f", "new.dial", "-c"});
  unsetenv("QvPhUTILS_RUNPATH");
  EXPECT_EQ(status, -1);
  char said[512];
  cp866_to_unc(PW_err_msg, said, sizeof said);
  EXPECT_STREQ(said, "Путь из переменной окружения длиннее 255 символов");
}

TEST_F(Dial, LongFilesKeepTheirTailAndLongTags) {
  std::string text, tail;
  for (int i = 1; i <= 230; ++i) {
    std::string line = "Item" + std::to_string(i) + "|" + std::string(i == 1 ? 50 : 1, 'x') + ";\n";
    (i <= 200 ? text : tail) += line;
  }
  Write("long.dial", text + tail);
  ASSERT_EQ(Init({"-f", "long.dial", "-d", "1"}), -1000);
  EXPECT_EQ(ItemCount, 200);
  EXPECT_EQ(std::string(DItems[0].tag), std::string(40, 'x'));
  Open();
  EXPECT_EQ(Action("SAVE"), -1000);
  std::string saved = Read("long.dial");
  EXPECT_EQ(saved, text + tail) << "the long tag is written back whole";
}

// Every dialog file of the demo, opened and saved without an edit under each tag type that
// keeps the file's tags, stays as it was, byte for byte.
TEST_F(Dial, DemoDialogFilesRoundTrip) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           std::string(DOVREL_SOURCE_DIR) + "/demo"))
    if (entry.path().extension() == ".dial") files.push_back(entry.path().string());
  ASSERT_GT(files.size(), 40u);
  for (const std::string& file : files) {
    std::string original = ts::ReadFile(file);
    for (const char* type : {"0", "1", "2"}) {
      Write("rt.dial", original);
      int init = Init({"-f", "rt.dial", "-d", type, "-i", "1"});
      if (init != -1000) {  // a file without an item is not opened: nothing to save
        EXPECT_EQ(original.find_first_not_of("\r\n;<>"), std::string::npos) << file;
        continue;
      }
      Open();
      EXPECT_EQ(Action("SAVE"), -1000);
      EXPECT_EQ(Read("rt.dial"), original) << file << " -d " << type;
      PtDestroyWidget(window_);
      window_ = nullptr;
    }
  }
  EXPECT_TRUE(gBoxes.empty());
}

// An item's edit keeps the other items of its line, its tag, its markers ('^' attributes, '#'
// font, '@' sub-menu) and the file's layout; what the editor cannot show (a text over 40
// characters) is shown cut, cannot be edited and is written back whole.
TEST_F(Dial, EditsKeepWhatTheEditorDoesNotShow) {
  std::string longText(45, 'L');
  std::string numeric = ts::ReadFile(std::string(DOVREL_SOURCE_DIR) +
                                     "/demo/install/Dial/DataGrid/Numeric.dial");
  Write("row.dial", numeric);
  ASSERT_EQ(Init({"-f", "row.dial", "-d", "1", "-i", "1"}), -1000);
  EXPECT_EQ(ItemCount, 7) << "all the items of the one line";
  Open();
  std::string first = DItems[0].text;
  PtSetResource(DItems[1].textw, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(DItems[1].textw, "Forge");
  PtTestKey(DItems[1].textw, Pk_Return, 0);
  EXPECT_EQ(Action("SAVE"), -1000);
  std::string saved = Read("row.dial");
  size_t from = numeric.find(';') + 1, to = numeric.find('|', from);
  EXPECT_EQ(saved, numeric.substr(0, from) + "Forge" + numeric.substr(to));
  PtDestroyWidget(window_);
  window_ = nullptr;

  Write("marks.dial", "<Menu>\nOpen^~|1;\nSub@(a|7;b)|2;\nBold#Helvetica14|3;\n-;\n" +
                          longText + "|9;\nLast|" + std::string(44, 'T') + "\n");
  ASSERT_EQ(Init({"-f", "marks.dial", "-d", "1", "-i", "1", "-D", "7"}), -1000);
  EXPECT_EQ(ItemCount, 7);
  EXPECT_STREQ(DItems[1].text, "Sub");
  EXPECT_STREQ(DItems[1].tag, "2");
  Open();
  EXPECT_TRUE(PtWidgetFlags(DItems[4].textw) & Pt_BLOCKED) << "the long text cannot be edited";
  EXPECT_TRUE(PtWidgetFlags(DItems[5].tagw) & Pt_BLOCKED) << "the long tag cannot be edited";
  EXPECT_FALSE(PtWidgetFlags(DItems[5].textw) & Pt_BLOCKED);
  for (int i : {0, 1, 2, 5}) {
    std::string text = std::string(DItems[i].text) + "X";
    PtSetResource(DItems[i].textw, Pt_ARG_TEXT_STRING, text.c_str(), 0);
    PtTestKey(DItems[i].textw, Pk_Return, 0);
  }
  PtSetResource(DItems[3].textw, Pt_ARG_TEXT_STRING, "", 0);  // the separator goes
  PtTestKey(DItems[3].textw, Pk_Return, 0);
  PtSetResource(DItems[6].textw, Pt_ARG_TEXT_STRING, "New", 0);  // a new item after the last
  PtTestKey(DItems[6].textw, Pk_Return, 0);
  EXPECT_EQ(Action("SAVE"), -1000);
  EXPECT_EQ(Read("marks.dial"), "<Menu>\nOpenX^~|1;\nSubX@(a|7;b)|2;\nBoldX#Helvetica14|3;\n" +
                                    longText + "|9;\nLastX|" + std::string(44, 'T') +
                                    ";\nNew;\n");
  EXPECT_TRUE(gBoxes.empty());
}

// A numeric tag typed into a row and entered (Enter, or leaving the field) is the tag saved.
TEST_F(Dial, ATypedNumericTagIsSaved) {
  Write("row.dial", "One|5;\nTwo|6;\n");
  ASSERT_EQ(Init({"-f", "row.dial", "-d", "2", "-i", "2"}), -1000);
  Open();
  ASSERT_NE(DItems[0].tagw, nullptr);
  PtTestClick(DItems[0].tagw);
  PtTestKey(DItems[0].tagw, 'a', Pk_KM_Ctrl);
  PtTestType(DItems[0].tagw, "417");
  PtTestKey(DItems[0].tagw, Pk_Return, 0);
  PtTestKey(DItems[1].tagw, 'a', Pk_KM_Ctrl);
  PtTestType(DItems[1].tagw, "-23");
  PtTestClick(DItems[0].textw);  // left after the change
  EXPECT_EQ(Action("SAVE"), -1000);
  EXPECT_EQ(Read("row.dial"), "One|417;\nTwo|-23;\n");
  EXPECT_TRUE(gBoxes.empty());
}

// Every field of the window typed into as the operator does, at the fields' limits, saved with
// the File menu's save and opened again: each field shows what was typed; opened and saved
// again unchanged, the file keeps every byte.
TEST_F(Dial, EveryFieldTypedIsSavedAndOpensAgainTheSame) {
  const struct {
    const char* tags;  // -d
    PtTestChoice choice;
    bool middle = false;  // each text edited in the middle once typed
  } cases[] = {{"1", PtTestMaximum}, {"1", PtTestMinimum}, {"2", PtTestMaximum},
               {"2", PtTestMinimum}, {"2", PtTestMiddle}, {"2", PtTestMaximum, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("-d ") + c.tags + " choice " + std::to_string(c.choice) +
                 (c.middle ? " edited in the middle" : ""));
    Write("form.dial", "One|5;\nTwo|6;\nThree|7;\n");
    ASSERT_EQ(Init({"-f", "form.dial", "-d", c.tags, "-i", "1"}), -1000);
    Open();
    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(window_)), "");  // every field's callbacks are raised
    PtTestFillOptions options;
    options.choice = c.choice;
    options.edit_in_middle = c.middle;
    std::vector<PtTestField> typed = PtTestFillFields(window_, options);
    EXPECT_EQ(typed.size(), 6u);
    EXPECT_EQ(Action("SAVE"), -1000);
    std::string saved = Read("form.dial");
    PtDestroyWidget(window_);
    window_ = nullptr;
    ASSERT_EQ(Init({"-f", "form.dial", "-d", c.tags, "-i", "1"}), -1000);
    Open();
    std::vector<std::string> wrong = PtTestCompareFields(window_, typed);
    EXPECT_TRUE(wrong.empty()) << PtTestJoin(wrong) << saved;
    EXPECT_EQ(Action("SAVE"), -1000);
    EXPECT_EQ(PtTestBytesDifference(saved, Read("form.dial")), "");
    EXPECT_TRUE(gBoxes.empty());
    PtDestroyWidget(window_);
    window_ = nullptr;
  }
}

// The tag menu's entry chosen for a numeric tag: a number is taken; an entry that is no number
// the tag field holds is refused in a box, the tag as it was.
TEST_F(Dial, ATagMenuEntryThatIsNoNumberIsRefused) {
  Write("row.dial", "One|5;\n");
  Write("tags.dial", "Seven|7;\nBad|7x;\nHuge|99999999999;\nWord|Pump;\n");
  ASSERT_EQ(Init({"-f", "row.dial", "-d", "2", "-i", "2", "-T", "tags.dial"}), -1000);
  Open();
  const struct {
    const char* entry;
    int num;
    size_t boxes;
  } cases[] = {{"Seven", 7, 0}, {"Bad", 7, 1}, {"Huge", 7, 1}, {"Word", 7, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    gBoxes.clear();
    static const char* entry;
    static PtWidget_t* window;
    entry = c.entry;
    window = window_;
    unsigned chooser = PtAppAddTimer(30, 30, [](void*, unsigned) -> int {
      for (PtWidget_t* m = PtWidgetFamily(window, nullptr); m; m = PtWidgetFamily(window, m)) {
        if (PtWidgetClass(m) != PtMenu || !PtMenuIsUp(m)) continue;
        for (PtWidget_t* i = PtWidgetFamily(m, nullptr); i; i = PtWidgetFamily(m, i))
          if (PtWidgetClass(i) == PtLabel && std::string(PtTestText(i)) == entry) {
            PtTestClick(i);
            return Pt_CONTINUE;
          }
      }
      return Pt_CONTINUE;
    }, nullptr);
    PtTestClickAt(DItems[0].tagw, 10, 10, Ph_BUTTON_MENU, 1);  // the right button on the tag
    PtAppRemoveTimer(chooser);
    PtTestWait(100);
    EXPECT_EQ(DItems[0].num, c.num);
    EXPECT_EQ(gBoxes.size(), c.boxes);
  }
}

TEST_F(Dial, FileMenuActionsAndAccess) {
  Write("menu.dial", "One|a;\nTwo|b;\n");
  ASSERT_EQ(Init({"-f", "menu.dial", "-d", "1", "-i", "1"}), -1000);
  Open();
  PtTestType(DItems[0].tagw, "z");
  PtTestKey(DItems[0].tagw, Pk_Return, 0);
  EXPECT_STREQ(DItems[0].tag, "az");
  gAnswer = 2;                        // "no" to saving the edit first
  EXPECT_EQ(Action("RESET"), -1000);  // read again: the edit goes
  EXPECT_STREQ(DItems[0].tag, "a");
  EXPECT_EQ(gBoxes.size(), 1u);
  gBoxes.clear();
  EXPECT_EQ(ItemCount, 2);
  EXPECT_EQ(Action("NEW"), -1000);
  EXPECT_EQ(ItemCount, 200);
  EXPECT_STREQ(DialFile, "");
  EXPECT_EQ(Action("SAVE"), -1000);  // no name: a box, nothing written
  EXPECT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(Action("EXIT"), 1);
  PtDestroyWidget(window_);
  window_ = nullptr;
  // Below the editors' level: 28030 in a box, -1.
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  UserRecord user{};
  snprintf(user.name, sizeof user.name, "viewer");
  memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
  ASSERT_EQ(AddUserAM(&user, 127, nullptr), 1);
  ASSERT_EQ(LoginAM("viewer", "", 0, &level, nullptr), 1);
  gBoxes.clear();
  EXPECT_EQ(Init({"-f", "menu.dial"}), -1);
  EXPECT_EQ(gBoxes.size(), 1u);
}

// Changed items are asked about before New, Reset, Exit or the window's close drop them:
// Cancel, Escape and the box's close keep them (the file untouched), no drops them; with
// nothing changed, or once saved, nothing is asked. They went unasked.
const char* gMenuEntry = nullptr;
PtWidget_t* gMenuWindow = nullptr;
int ChooseMenuEntry(void*, unsigned) {
  PtWidget_t* base = gMenuWindow;
  for (PtWidget_t* m = base && gMenuEntry ? PtWidgetFamily(base, nullptr) : nullptr; m;
       m = PtWidgetFamily(base, m)) {
    if (PtWidgetClass(m) != PtMenu || !PtMenuIsUp(m)) continue;
    for (PtWidget_t* i = PtWidgetFamily(m, nullptr); i; i = PtWidgetFamily(m, i))
      if (PtWidgetClass(i) == PtLabel && std::string(PtTestText(i)) == gMenuEntry) {
        PtTestClick(i);
        return Pt_CONTINUE;
      }
  }
  return Pt_CONTINUE;
}
TEST_F(Dial, ChangedItemsAreAskedAboutBeforeTheyGo) {
  const std::string original = "One|a;\nTwo|b;\n";
  Write("ask.dial", original);
  // The File menu of the installation's run directory.
  ASSERT_EQ(Init({"-f", "ask.dial", "-d", "1", "-i", "1", "-C", "-P",
                  std::string(DOVREL_SOURCE_DIR) + "/demo/install"}),
            -1000);
  Open();
  gMenuWindow = window_;
  unsigned chooser = PtAppAddTimer(30, 30, ChooseMenuEntry, nullptr);
  // The File menu's entry, or "close": the window's close; the exit status or -1000.
  auto act = [&](const char* entry) {
    try {
      if (std::string(entry) == "close") {
        PtTestWindowClose(window_);
      } else {
        gMenuEntry = entry;
        PtTestClick(PtTestFind(window_, "eddial_file_menu_button"));
        gMenuEntry = nullptr;
      }
    } catch (const Exited& e) {
      gMenuEntry = nullptr;
      return e.status;
    }
    return -1000;
  };
  // The ways an item changes: typed over, a Russian letter typed into the middle, a paste
  // into the middle of the tag.
  const struct {
    const char* way;
    std::function<void()> edit;
    const char* text;
    const char* tag;
  } edits[] = {
      {"typed", [] {
         PtTestClick(DItems[0].textw);
         PtTestKey(DItems[0].textw, 'a', Pk_KM_Ctrl);
         PtTestType(DItems[0].textw, "Edited");
         PtTestKey(DItems[0].textw, Pk_Return, 0);
       }, "Edited", "a"},
      {"middle", [] {
         PtSetResource(DItems[0].textw, Pt_ARG_TEXT_STRING, "One", 0);
         PtTestClick(DItems[0].textw);
         PtTestKey(DItems[0].textw, Pk_Home, 0);
         PtTestKey(DItems[0].textw, Pk_Right, 0);
         PtTestType(DItems[0].textw, "ж");
         PtTestKey(DItems[0].textw, Pk_Return, 0);
       }, "Oжne", "a"},
      {"paste", [] {
         PtSetResource(DItems[0].tagw, Pt_ARG_TEXT_STRING, "ab", 0);
         PtTestClick(DItems[0].tagw);
         PtTestKey(DItems[0].tagw, Pk_Home, 0);
         PtTestKey(DItems[0].tagw, Pk_Right, 0);
         PtTestPaste(DItems[0].tagw, "Пу");
         PtTestKey(DItems[0].tagw, Pk_Return, 0);
       }, "One", "aПуb"},
  };
  for (const auto& e : edits) {
    for (const char* entry : {"Новый", "Восстановить", "Выход", "close"}) {
      for (int answer : {3, 0, -1}) {
        SCOPED_TRACE(std::string(e.way) + " " + entry + " " + std::to_string(answer));
        e.edit();
        EXPECT_EQ(Cp866ToUtf8(DItems[0].text), e.text);
        EXPECT_EQ(Cp866ToUtf8(DItems[0].tag), e.tag);
        gBoxes.clear();
        gAnswer = answer;
        EXPECT_EQ(act(entry), -1000);
        ASSERT_EQ(gBoxes.size(), 1u);
        EXPECT_NE(gBoxes[0].find("ask.dial"), std::string::npos) << gBoxes[0];
        EXPECT_EQ(Cp866ToUtf8(DItems[0].text), e.text);
        EXPECT_EQ(Cp866ToUtf8(DItems[0].tag), e.tag);
        EXPECT_EQ(PtGetString(DItems[0].textw, Pt_ARG_TEXT_STRING), std::string(e.text));
        EXPECT_EQ(Read("ask.dial"), original);
        EXPECT_STREQ(DialFile, "ask.dial");
      }
    }
    // "No" to the question drops the edit: the file is read again.
    gAnswer = 2;
    gBoxes.clear();
    EXPECT_EQ(act("Восстановить"), -1000);
    EXPECT_EQ(gBoxes.size(), 1u);
    EXPECT_STREQ(DItems[0].text, "One");
    EXPECT_STREQ(DItems[0].tag, "a");
  }
  // Unchanged (after the reset), nothing is asked; an edit saved asks nothing either.
  gAnswer = 1;
  gBoxes.clear();
  EXPECT_EQ(act("Восстановить"), -1000);
  edits[0].edit();
  EXPECT_EQ(act("Сохранить"), -1000);
  EXPECT_EQ(Read("ask.dial"), "Edited|a;\nTwo|b;\n");
  // The end taken from the menu's action itself: thrown through a click, the test's end of the
  // program would leave Qt's copy of the click behind.
  EXPECT_EQ(Action("EXIT"), 1);
  EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
  PtAppRemoveTimer(chooser);
}

// A text or tag typed with a delimiter of the list syntax would split the item in the file:
// refused in a box, the item and the file as they were.
// So are characters the file's code page has no code for: written, their bytes came back as
// other letters ("—" as three Russian letters).
TEST_F(Dial, DelimitersInTextsAreRefused) {
  Write("delim.dial", "One|a;\nTwo|b;\n");
  ASSERT_EQ(Init({"-f", "delim.dial", "-d", "1", "-i", "1"}), -1000);
  Open();
  for (const char* typed :
       {"Stop;Start", "A|b", "Sub@x", "Odd!", "«Насос»", "Пар — вода", "Ждите…", "─┐"}) {
    SCOPED_TRACE(typed);
    gBoxes.clear();
    PtTestClick(DItems[0].textw);
    PtTestKey(DItems[0].textw, 'a', Pk_KM_Ctrl);
    PtTestType(DItems[0].textw, typed);
    PtTestKey(DItems[0].textw, Pk_Return, 0);
    ASSERT_EQ(gBoxes.size(), 1u);
    // The refusal's own words, nothing after them.
    const std::string end = "изменение не принято";
    EXPECT_EQ(gBoxes[0].substr(gBoxes[0].size() - std::min(gBoxes[0].size(), end.size())), end) << gBoxes[0];
    EXPECT_STREQ(DItems[0].text, "One");
    EXPECT_STREQ(PtGetString(DItems[0].textw, Pt_ARG_TEXT_STRING), "One");
    PtTestClick(DItems[1].tagw);
    PtTestKey(DItems[1].tagw, 'a', Pk_KM_Ctrl);
    PtTestType(DItems[1].tagw, typed);
    PtTestKey(DItems[1].tagw, Pk_Return, 0);
    EXPECT_EQ(gBoxes.size(), 2u);
    EXPECT_STREQ(DItems[1].tag, "b");
  }
  EXPECT_EQ(Action("SAVE"), -1000);
  EXPECT_EQ(Read("delim.dial"), "One|a;\nTwo|b;\n");
}

// Text typed into an item's field without Enter, the window then closed by its frame: the
// change is asked about. Cancel keeps the program and the text; Yes saves what was shown.
TEST_F(Dial, TextTypedWithoutEnterIsAskedAboutAtTheClose) {
  Write("typed.dial", "One|a;\nTwo|b;\n");
  ASSERT_EQ(Init({"-f", "typed.dial", "-d", "1"}), -1000);
  Open();
  PtTestClick(DItems[1].textw);
  PtTestKey(DItems[1].textw, Pk_End, 0);
  PtTestType(DItems[1].textw, "ва");
  auto close = [&] {
    try {
      PtTestWindowClose(window_);
      PtTestWait(50);
    } catch (const Exited& e) {
      return e.status;
    }
    return -1000;
  };
  gAnswer = 3;
  EXPECT_EQ(close(), -1000);
  ASSERT_EQ(gBoxes.size(), 1u) << PtTestJoin(gBoxes);
  EXPECT_STREQ(PtGetString(DItems[1].textw, Pt_ARG_TEXT_STRING), "Twoва");
  EXPECT_EQ(Read("typed.dial"), "One|a;\nTwo|b;\n");
  gBoxes.clear();
  gAnswer = 1;
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(gBoxes.size(), 1u) << PtTestJoin(gBoxes);
  EXPECT_EQ(Read("typed.dial"), Utf8ToCp866("One|a;\nTwoва|b;\n"));
}

// The question about a changed file without a name names it in words and offers no Yes, which
// could not save it: Cancel keeps the items, No drops them.
TEST_F(Dial, ChangedItemsOfAFileWithoutANameAreAskedAboutInWords) {
  Write("named.dial", "One|a;\n");
  ASSERT_EQ(Init({"-f", "named.dial", "-d", "1"}), -1000);
  Open();
  EXPECT_EQ(Action("NEW"), -1000);
  ASSERT_STREQ(DialFile, "");
  PtTestClick(DItems[0].textw);
  PtTestType(DItems[0].textw, "Насос");
  PtTestKey(DItems[0].textw, Pk_Return, 0);
  gAnswer = 2;  // the second button shown: Cancel
  EXPECT_EQ(Action("EXIT"), -1000);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Файл <без имени> изменён и не сохранён. Сохранить его?");
  EXPECT_EQ(gButtons, (std::vector<std::string>{"Нет", "Отмена"}));
  EXPECT_STREQ(DItems[0].text, Utf8ToCp866("Насос").c_str());
  gAnswer = 1;  // No
  EXPECT_EQ(Action("EXIT"), 1);
  EXPECT_EQ(gBoxes.size(), 2u);
  EXPECT_EQ(Read("named.dial"), "One|a;\n");
}

// A file named in UTF-8 with a sign CP866 has no code for, in an installation under such a
// directory: its name is shown whole in the window and in the question about its changes.
TEST_F(Dial, ANameWithADashIsShownWholeInTheQuestion) {
  dial_ = tree_.path() + "/Завод — 1";
  ASSERT_EQ(mkdir(dial_.c_str(), 0777), 0);
  setenv("DIALOGS", dial_.c_str(), 1);
  DovrelPathsReset();
  Write("Насосы — 2.dial", "One|a;\n");
  ASSERT_EQ(Init({"-f", "Насосы — 2.dial", "-d", "1"}), -1000);
  Open();
  EXPECT_STREQ(PtTestText(ApGetWidgetPtr(window_, "eddial_file_name")), "Насосы — 2.dial");
  PtTestClick(DItems[0].textw);
  PtTestType(DItems[0].textw, "Насос");
  PtTestKey(DItems[0].textw, Pk_Return, 0);
  gAnswer = 3;  // Cancel
  EXPECT_EQ(Action("EXIT"), -1000);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Файл Насосы — 2.dial изменён и не сохранён. Сохранить его?");
  EXPECT_EQ(Read("Насосы — 2.dial"), "One|a;\n");
}

// A save that fails (a full disk) is told in a box; the file stays whole and the edit stays in
// memory, so that the next save writes it.
TEST_F(Dial, FailedSaveIsToldAndKeepsTheWork) {
  Write("keep.dial", "One|a;\nTwo|b;\n");
  ASSERT_EQ(Init({"-f", "keep.dial", "-d", "1"}), -1000);
  Open();
  PtSetResource(DItems[1].textw, Pt_ARG_TEXT_STRING, "Three", 0);
  PtTestKey(DItems[1].textw, Pk_Return, 0);
  for (const char* stage : {"open", "write", "commit"}) {
    gBoxes.clear();
    {
      ts::FailingWrites full(dial_, stage);
      EXPECT_EQ(Action("SAVE"), -1000);
    }
    ASSERT_EQ(gBoxes.size(), 1u) << stage;
    EXPECT_NE(gBoxes[0].find("keep.dial"), std::string::npos) << gBoxes[0];
    EXPECT_EQ(Read("keep.dial"), "One|a;\nTwo|b;\n") << stage;
    EXPECT_STREQ(DItems[1].text, "Three");
  }
  gBoxes.clear();
  EXPECT_EQ(Action("SAVE"), -1000);
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_EQ(Read("keep.dial"), "One|a;\nThree|b;\n");
}

// A dialog directory named with signs CP866 has no code for (made outside the system) is named
// whole in the box of a save that failed.
TEST_F(Dial, ThePathInTheBoxOfAFailedSaveIsShownWhole) {
  dial_ = tree_.path() + "/«Котёл»—é";
  ASSERT_EQ(mkdir(dial_.c_str(), 0777), 0);
  setenv("DIALOGS", dial_.c_str(), 1);
  DovrelPathsReset();
  Write("keep.dial", "One|a;\n");
  ASSERT_EQ(Init({"-f", "keep.dial", "-d", "1"}), -1000);
  Open();
  {
    ts::FailingWrites full(dial_, "open");
    EXPECT_EQ(Action("SAVE"), -1000);
  }
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find(dial_ + "/keep.dial"), std::string::npos) << gBoxes[0];
  EXPECT_EQ(Read("keep.dial"), "One|a;\n");
}

// The save checks the user in force at the node when it is clicked: the window was opened by
// an editor, who logged out; then a viewer logged in. Both times: refused in a box, the file
// unchanged.
class RightsAtTheAction : public Dial {};
TEST_F(RightsAtTheAction, DialogSmithSave) {
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  UserRecord user{};
  snprintf(user.name, sizeof user.name, "viewer");
  memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
  ASSERT_EQ(AddUserAM(&user, 127, nullptr), 1);
  Write("rights.dial", "One|a;\n");
  ASSERT_EQ(Init({"-f", "rights.dial", "-d", "1"}), -1000);
  Open();
  PtSetResource(DItems[0].textw, Pt_ARG_TEXT_STRING, "Changed", 0);
  PtTestKey(DItems[0].textw, Pk_Return, 0);
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  EXPECT_EQ(Action("SAVE"), -1000);
  ASSERT_EQ(gBoxes.size(), 1u) << "nobody logged in";
  ASSERT_EQ(LoginAM("viewer", "", 0, &level, nullptr), 1);
  EXPECT_EQ(Action("SAVE"), -1000);
  ASSERT_EQ(gBoxes.size(), 2u) << "a viewer";
  EXPECT_EQ(Read("rights.dial"), "One|a;\n");
}

}  // namespace

namespace {

// Started with -q, the editor's own box (here a failed save's) takes the focus from its window
// without ending the program: the box is told and the work stays. A loss of focus to another
// window then asks about the unsaved edit ("no" here) and ends it with status 0. (The
// program's end is seen from a process of its own.)
TEST_F(Dial, QuitOnLostFocusOutlivesItsOwnBoxes) {
  Write("keep.dial", "One|a;\nTwo|b;\n");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    GDialExit = [](int status) { _exit(status != 0 ? 52 : gBoxes.size() == 2 ? 50 : 51); };
    if (Init({"-f", "keep.dial", "-d", "1", "-q"}) != -1000) _exit(2);
    window_ = DialogSmithOpenWindow();
    if (!window_) _exit(2);
    PtTestWait(100);
    // The operator clicks into the window (which makes it the active one) and edits.
    PtTestClick(DItems[1].textw);
    PtTestWait(50);
    PtSetResource(DItems[1].textw, Pt_ARG_TEXT_STRING, "Three", 0);
    PtTestKey(DItems[1].textw, Pk_Return, 0);
    {
      ts::FailingWrites full(dial_, "open");
      DialFileAction("SAVE");
    }
    PtTestWait(100);
    if (gBoxes.size() != 1 || std::string(DItems[1].text) != "Three") _exit(3);
    // The operator works in the window again; then another program's window takes the focus.
    PtTestClick(DItems[0].textw);
    PtTestWait(50);
    gAnswer = 2;  // the edit left unsaved
    PtArg_t a[1];
    PtSetArg(&a[0], Pt_ARG_WINDOW_TITLE, "other", 0);
    PtWidget_t* other = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
    PtWidget_t* button = PtCreateWidget(PtButton, other, 0, nullptr);
    PtRealizeWidget(other);
    PtTestWait(50);
    PtTestClick(button);
    PtTestWait(200);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 50) << "51: ended while its own box was up, or unasked; 3: the "
                                        "box or the work was lost; 4: another window's focus did "
                                        "not end it";
  EXPECT_EQ(Read("keep.dial"), "One|a;\nTwo|b;\n");
}

}  // namespace
