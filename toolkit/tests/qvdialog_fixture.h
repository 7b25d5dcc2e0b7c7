// A parent window and an installation with the toolkit's pictures, and an operator who acts
// once a dialog's window shows: for the tests of the modal picture dialogs.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>

#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvinit.h"

namespace qvtest {

// What the operator does once the dialog's window shows (once).
struct Operator {
  const char* window = nullptr;
  std::function<void(PtWidget_t* window)> act;
  bool done = false;
};

inline int Act(void* data, unsigned) {
  auto* op = static_cast<Operator*>(data);
  PtWidget_t* w = op->done ? nullptr : ApGetWidgetPtr(nullptr, op->window);
  if (!w || !PtTestIsVisible(w)) return Pt_CONTINUE;
  op->done = true;
  op->act(w);
  return Pt_CONTINUE;
}

class DialogTest : public testing::Test {
 protected:
  // Installs the pictures of the toolkit named into <install>/Pict.
  void Install(const char* program, std::initializer_list<const char*> pictures) {
    ASSERT_EQ(PtInit(program), 0);
    ASSERT_EQ(mkdir((install_ / "Pict").c_str(), 0775), 0);
    for (const char* name : pictures)
      ASSERT_TRUE(dovrel::test::WriteFile(
          install_ / ("Pict/" + std::string(name)),
          dovrel::test::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/toolkit/pict/" + name)));
    snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", install_.path().c_str());
    PhArea_t area{{200, 200}, {400, 300}};
    PtArg_t args[2];
    PtSetArg(&args[0], Pt_ARG_AREA, &area, 0);
    PtSetArg(&args[1], Pt_ARG_CURSOR_TYPE, Ph_CURSOR_CROSSHAIR, 0);
    parent_ = PtCreateWidget(PtWindow, Pt_NO_PARENT, 2, args);
    PtRealizeWidget(parent_);
    PtTestWait(20);
  }
  void TearDown() override {
    PtDestroyWidget(parent_);
    PtTestWait(10);
    PW_Run_Dir[0] = '\0';
  }

  // Runs dialog with the operator acting once its window shows.
  int Answered(const char* window, std::function<void(PtWidget_t*)> act, std::function<int()> dialog) {
    Operator op{window, std::move(act)};
    unsigned timer = PtAppAddTimer(20, 20, Act, &op);
    unsigned guard = PtAppAddTimer(8000, 0, [](void* name, unsigned) -> int {
      if (PtWidget_t* w = ApGetWidgetPtr(nullptr, static_cast<const char*>(name))) PtTestWindowClose(w);
      return Pt_END;
    }, const_cast<char*>(window));
    int r = dialog();
    PtAppRemoveTimer(timer);
    PtAppRemoveTimer(guard);
    EXPECT_TRUE(op.done);
    return r;
  }

  bool ParentBlocked() {
    return (PtGetLong(parent_, Pt_ARG_FLAGS) & Pt_BLOCKED) &&
           PtGetLong(parent_, Pt_ARG_CURSOR_TYPE) == Ph_CURSOR_WAIT;
  }
  bool ParentFree() {
    return !(PtGetLong(parent_, Pt_ARG_FLAGS) & Pt_BLOCKED) &&
           PtGetLong(parent_, Pt_ARG_CURSOR_TYPE) == Ph_CURSOR_CROSSHAIR;
  }

  dovrel::test::TempDir install_;
  PtWidget_t* parent_ = nullptr;
};

}  // namespace qvtest
