// The fixture of PixelEdit's window tests: the main window on a temporary symbol library, the
// program's end caught, and the boxes the program asks answered by a timer.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/paths.h"

#include "mimic/symbols/pixeledit.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"

struct PixelEditExited {
  int status;
};

inline int gExited = -1000;  // the status the program ended with, -1000 while it goes on
inline std::vector<std::string> gBoxes;  // the boxes shown, each answered with gAnswer
inline int gAnswer = 1;

inline int AnswerBoxes(void*, unsigned) {
  if (PtWidget_t* message = PtTestFind(nullptr, "message")) {
    PtWidget_t* window = PtGetWindow(message);
    // An answered box loses its name, so that a box opened next is found while it goes.
    ApSetName(message, "");
    gBoxes.push_back(PtTestText(message));
    PtWidget_t* button = PtTestFind(window, ("btn" + std::to_string(gAnswer)).c_str());
    PtTestClick(button ? button : PtTestFind(window, "btn1"));
  }
  return Pt_CONTINUE;
}

class PixelEditWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PtInit("pixeledit_test"), 0);
    // The installation's message files, without a message service running.
    mkdir((install_ / "default").c_str(), 0755);
    for (const char* file : {"SrvrMessages", "GUIMessages"})
      dovrel::test::WriteFile(install_ / (std::string("default/") + file),
                              dovrel::test::ReadFile(std::string(DOVREL_SOURCE_DIR) +
                                                     "/demo/install/default/" + file));
    // The File menu from the installation's dialog list beside the run directory, as the
    // program runs installed.
    const std::string menu = dovrel::test::ReadFile(std::string(DOVREL_SOURCE_DIR) +
                                                    "/demo/install/Dial/Qv_PixelEdit/File.dial");
    for (const char* dir : {"Dial", "Dial/Qv_PixelEdit", "run"}) mkdir((install_ / dir).c_str(), 0755);
    dovrel::test::WriteFile(install_ / "Dial/File.dial", menu);
    dovrel::test::WriteFile(install_ / "Dial/Qv_PixelEdit/File.dial", menu);
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir((install_ / "run").c_str()), 0);
    setenv("MVRPATH", install_.path().c_str(), 1);
    ZarnPathsReset();
    snprintf(SymbPath_g, sizeof SymbPath_g, "%s", library_.path().c_str());
    SymGroup_g[0] = SymName_g[0] = LoadFile_g[0] = '\0';
    GPixelEditExit = [](int status) { gExited = status; };
    gExited = -1000;
    gBoxes.clear();
    gAnswer = 1;
    timer_ = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
    window_ = PixelEdit_OpenWindow();
    ASSERT_NE(window_, nullptr);
    PtTestWait(50);
  }
  void TearDown() override {
    PtAppRemoveTimer(timer_);
    if (window_) PtDestroyWidget(window_);
    PixelEdit_base = nullptr;
    Pxe_ClearImage(&Image_g);
    if (cwd_[0] && chdir(cwd_) != 0) ADD_FAILURE() << "cannot return";
  }
  PtWidget_t* W(const char* name) { return ApGetWidgetPtr(window_, name); }
  // Types into a field as the operator does: clicked, its text selected, typed, left with Tab.
  static void TypeField(PtWidget_t* field, const std::string& text) {
    PtTestClick(field);
    PtTestKey(field, 'a', Pk_KM_Ctrl);
    PtTestType(field, text.c_str());
    PtTestKey(field, Pk_Tab, 0);
  }
  // A File menu entry clicked, as the operator opens the menu and chooses it.
  void Menu(const char* entry) {
    PtTestClick(W("BtnFile"));
    PtTestWait(30);
    PtWidget_t* item = PtTestFind(nullptr, entry);
    ASSERT_NE(item, nullptr) << entry;
    PtTestClick(item);
    PtTestWait(30);
  }
  // A File menu command as the operator gives it (save and save as with their keys, the others
  // from the menu): the exit status, or -1000 when the program goes on.
  int File(char tag) {
    gExited = -1000;
    switch (tag) {
      case 'S': PtTestKey(window_, 's', Pk_KM_Ctrl); break;
      case 'A': PtTestKey(window_, 'a', Pk_KM_Ctrl); break;
      case 'E': Menu("Выход"); break;
      case 'N': Menu("Новое изображение"); break;
      case 'O': Menu("Открыть символ"); break;
      default: ADD_FAILURE() << "no such command " << tag;
    }
    return gExited;
  }

  dovrel::test::RunDir run_;
  dovrel::test::TempDir install_, library_;
  unsigned timer_ = 0;
  PtWidget_t* window_ = nullptr;
  char cwd_[PATH_MAX] = "";
};

inline PhPoint_t Cell(int x, int y) { return {static_cast<short>(x), static_cast<short>(y)}; }
