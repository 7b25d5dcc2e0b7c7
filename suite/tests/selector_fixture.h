// Headless selector dialogs: a parent window, and answers given from a timer while the
// selector's front end waits in its modal loop.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"

namespace seltest {

inline std::function<void()>& Pending() {
  static std::function<void()> answer;
  return answer;
}
inline int& Answered() {
  static int answered = 0;
  return answered;
}

// Runs answer once the dialog's button named ready is up.
inline void AnswerWhenUp(const char* ready, std::function<void()> answer) {
  Pending() = std::move(answer);
  Answered() = 0;
  static std::string key;
  key = ready;
  PtAppAddTimer(20, 20, [](void*, unsigned) -> int {
    if (!Pending()) return Pt_END;
    if (!PtTestFind(nullptr, key.c_str())) return Pt_CONTINUE;
    std::function<void()> f = std::move(Pending());
    Pending() = nullptr;
    PtTestWait(30);
    f();
    Answered() = 1;
    return Pt_END;
  }, nullptr);
}

// The widget of class cls in root's family whose user data is the 4-byte number n.
inline PtWidget_t* ByNumber(PtWidget_t* root, PtWidgetClassRef_t cls, int n) {
  for (PtWidget_t* w = PtWidgetFamily(root, nullptr); w; w = PtWidgetFamily(root, w)) {
    if (PtWidgetClass(w) != cls) continue;
    intptr_t len = 0;
    const void* data = PtGetData(w, Pt_ARG_USER_DATA, &len);
    int v = 0;
    if (data && len == static_cast<intptr_t>(sizeof v)) {
      std::memcpy(&v, data, sizeof v);
      if (v == n) return w;
    }
  }
  return nullptr;
}

inline PhArea_t AreaOf(PtWidget_t* w) {
  PhArea_t a{};
  PtWidgetArea(w, &a);
  return a;
}

class Selector : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PtInit("selector_test"), 0);
    PhArea_t area{{40, 40}, {300, 200}};
    PtArg_t a[1];
    PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
    parent = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
    PtRealizeWidget(parent);
    PtTestWait(20);
  }
  void TearDown() override {
    if (PtWidgetIsAlive(parent)) PtDestroyWidget(parent);
    PtTestWait(10);
  }
  bool Blocked() const { return (PtWidgetFlags(parent) & Pt_BLOCKED) != 0; }
  PtWidget_t* parent = nullptr;
};

}  // namespace seltest
