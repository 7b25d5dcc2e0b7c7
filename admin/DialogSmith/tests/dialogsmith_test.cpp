// DialogSmith on the demo plant's server: reading and writing dialog files, the start-up
// options and the File menu's actions through the window.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "admin/DialogSmith/dialogsmith.h"
#include "client/access.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"
#include "demo/testing/demo_server.h"

namespace {

namespace ts = dovrel::test;

struct Exited {
  int status;
};

std::vector<std::string> gBoxes;
int AnswerBoxes(void*, unsigned) {
  if (PtWidget_t* message = PtTestFind(nullptr, "message")) {
    PtWidget_t* window = PtGetWindow(message);
    if (std::string(PtGetString(window, Pt_ARG_WINDOW_TITLE)) == "\1") return Pt_CONTINUE;
    gBoxes.push_back(PtTestText(message));
    PtSetResource(window, Pt_ARG_WINDOW_TITLE, "\1", 0);
    PtTestClick(PtTestFind(window, "btn1"));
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
  EXPECT_EQ(Read("plain.dial"), "<Pumps>\nFirst;\nSecond|7;\nChanged;\n")
      << "the title first, the tag kept";
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(Dial, AutoNumbersAndEmptyFiles) {
  Write("auto.dial", "A|1;\nB|2;\n;\nC|9;\n");
  ASSERT_EQ(Init({"-f", "auto.dial", "-d", "3", "-t", "100", "-D", "5"}), -1000);
  EXPECT_EQ(ItemCount, 5);
  DItems[1].text[0] = 0;  // an item emptied: skipped, the numbers run on
  ASSERT_EQ(put_dial_contents((dial_ + "/out.dial").c_str(), ItemCount), 2);
  EXPECT_EQ(Read("out.dial"), "A|100;\nC|101;\n");
  for (DItem& item : DItems) item.text[0] = 0;
  ASSERT_EQ(put_dial_contents((dial_ + "/out.dial").c_str(), ItemCount), 0);
  EXPECT_EQ(Read("out.dial"), "Empty File;\n");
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
  EXPECT_EQ(saved.substr(saved.size() - tail.size()), tail);
  EXPECT_EQ(saved.find(std::string(41, 'x')), std::string::npos);
}

TEST_F(Dial, FileMenuActionsAndAccess) {
  Write("menu.dial", "One|a;\nTwo|b;\n");
  ASSERT_EQ(Init({"-f", "menu.dial", "-d", "1", "-i", "1"}), -1000);
  Open();
  PtTestType(DItems[0].tagw, "z");
  PtTestKey(DItems[0].tagw, Pk_Return, 0);
  EXPECT_STREQ(DItems[0].tag, "az");
  EXPECT_EQ(Action("RESET"), -1000);  // read again: the edit goes
  EXPECT_STREQ(DItems[0].tag, "a");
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

}  // namespace
