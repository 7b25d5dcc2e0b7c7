// The fixture of PixelEdit's window tests: the main window on a temporary symbol library, the
// program's end caught, and the boxes the program asks answered by a timer.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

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
    setenv("MVRPATH", install_.path().c_str(), 1);
    ZarnPathsReset();
    snprintf(SymbPath_g, sizeof SymbPath_g, "%s", library_.path().c_str());
    SymGroup_g[0] = SymName_g[0] = LoadFile_g[0] = '\0';
    GPixelEditExit = [](int status) { throw PixelEditExited{status}; };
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
  }
  PtWidget_t* W(const char* name) { return ApGetWidgetPtr(window_, name); }
  // Runs a File menu command: the exit status, or -1000 when the program goes on.
  int File(char tag) {
    try {
      PixelEdit_File(tag);
    } catch (const PixelEditExited& e) {
      return e.status;
    }
    return -1000;
  }

  dovrel::test::RunDir run_;
  dovrel::test::TempDir install_, library_;
  unsigned timer_ = 0;
  PtWidget_t* window_ = nullptr;
};

inline PhPoint_t Cell(int x, int y) { return {static_cast<short>(x), static_cast<short>(y)}; }
