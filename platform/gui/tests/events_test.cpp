// The event loop: nested modal sections with timers running, PtTimer widgets, input
// handlers on sockets, SIGTERM into the loop, and the modal convenience dialogs.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gui/draw.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"

namespace {

class Loop : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(PtInit("events_test"), 0); }
};

struct Modal {
  PtModalCtrl_t outer{};
  PtModalCtrl_t inner{};
  int inner_result = -1;
  int ticks = 0;
  int ticks_in_inner = 0;
  std::vector<int> order;
};

int Tick(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  auto* m = (Modal*)data;
  EXPECT_EQ(info->reason, (unsigned long)Pt_CB_TIMER_ACTIVATE);
  ++m->ticks;
  if (PtModalDepth() >= 2) ++m->ticks_in_inner;
  return Pt_CONTINUE;
}

TEST_F(Loop, NestedModalSectionsReturnTheirResultsWhileTimersTick) {
  Modal m;
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  PtArg_t a[3];
  PtSetArg(&a[0], Pt_ARG_TIMER_INITIAL, 5, 0);
  PtSetArg(&a[1], Pt_ARG_TIMER_REPEAT, 5, 0);
  PtSetArg(&a[2], Pt_CB_TIMER_ACTIVATE, nullptr, 0);
  PtWidget_t* timer = PtCreateWidget(PtTimer, win, 2, a);
  PtAddCallback(timer, Pt_CB_TIMER_ACTIVATE, Tick, &m);
  PtRealizeWidget(win);
  // At 20 ms an inner section opens (from a timer, as a dialog opens from a callback);
  // it ends at 80 ms with 7; the outer one ends after it with 42.
  PtAppAddTimer(20, 0, [](void* data, unsigned) -> int {
    auto* m = (Modal*)data;
    m->order.push_back(1);
    PtAppAddTimer(60, 0, [](void* d, unsigned) -> int {
      auto* mm = (Modal*)d;
      mm->order.push_back(2);
      PtModalUnblock(&mm->inner, (void*)7);
      return Pt_CONTINUE;
    }, m);
    m->inner_result = (int)(intptr_t)PtModalBlock(&m->inner, 0);
    m->order.push_back(3);
    PtAppAddTimer(10, 0, [](void* d, unsigned) -> int {
      PtModalUnblock(&((Modal*)d)->outer, (void*)42);
      return Pt_CONTINUE;
    }, m);
    return Pt_CONTINUE;
  }, &m);
  // A guard against a hang: the outer section ends by itself after 60 s at the latest.
  unsigned guard = PtAppAddTimer(60000, 0, [](void* d, unsigned) -> int {
    PtModalUnblock(&((Modal*)d)->outer, (void*)-1);
    return Pt_CONTINUE;
  }, &m);
  int result = (int)(intptr_t)PtModalBlock(&m.outer, 0);
  PtAppRemoveTimer(guard);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(m.inner_result, 7);
  EXPECT_EQ(m.order, (std::vector<int>{1, 2, 3}));
  EXPECT_GE(m.ticks_in_inner, 3);  // the timer kept running inside the inner section
  EXPECT_GE(m.ticks, m.ticks_in_inner + 2);
  // Unrealizing the timer stops it.
  PtUnrealizeWidget(timer);
  int before = m.ticks;
  PtTestWait(30);
  EXPECT_EQ(m.ticks, before);
  PtDestroyWidget(win);
}

TEST_F(Loop, TimerEventsReachARawWidget) {
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  PtWidget_t* raw = PtCreateWidget(PtRaw, win, 0, nullptr);
  static volatile int timer_events = 0;
  timer_events = 0;
  PtAddEventHandler(raw, Ph_EV_TIMER, [](PtWidget_t*, void*, PtCallbackInfo_t* info) -> int {
    if (info->event->type == Ph_EV_TIMER) timer_events = timer_events + 1;
    return Pt_CONTINUE;
  }, nullptr);
  PtRealizeWidget(win);
  PtTimerArm(raw, 10);
  EXPECT_EQ(PtTestWaitFor(&timer_events, 2000), 1);
  PtTimerArm(raw, 10);
  PtTimerArm(raw, 0);  // cancelled
  PtTestWait(40);
  EXPECT_EQ(timer_events, 1);
  PtDestroyWidget(win);
}

// A timer of minutes is brought to its time: it fires once through its own path, the repeat
// arms it again with its period; a one-shot one has run out; one not running is not fired.
TEST_F(Loop, ATimersPeriodIsBroughtToItsEnd) {
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  struct Fired {
    int count = 0;
    unsigned long reason = 0;
    long event = -1;
  };
  auto make = [win](long initial, long repeat, Fired* f) {
    PtArg_t a[2];
    PtSetArg(&a[0], Pt_ARG_TIMER_INITIAL, initial, 0);
    PtSetArg(&a[1], Pt_ARG_TIMER_REPEAT, repeat, 0);
    PtWidget_t* t = PtCreateWidget(PtTimer, win, 2, a);
    PtAddCallback(t, Pt_CB_TIMER_ACTIVATE, [](PtWidget_t*, void* d, PtCallbackInfo_t* info) -> int {
      auto* f = static_cast<Fired*>(d);
      ++f->count;
      f->reason = info->reason;
      f->event = info->event ? static_cast<long>(info->event->type) : -1;
      return Pt_CONTINUE;
    }, f);
    return t;
  };
  Fired every, once, idle;
  PtWidget_t* minutes = make(120000, 120000, &every);
  PtWidget_t* single = make(60000, 0, &once);
  PtWidget_t* zero = make(0, 0, &idle);
  EXPECT_EQ(PtTestExpire(minutes), -1);  // not realized yet
  PtRealizeWidget(win);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(PtTestExpire(minutes), 0);
    EXPECT_EQ(every.count, i);
  }
  EXPECT_EQ(every.reason, static_cast<unsigned long>(Pt_CB_TIMER_ACTIVATE));
  EXPECT_EQ(every.event, static_cast<long>(Ph_EV_TIMER));
  EXPECT_EQ(PtTestExpire(single), 0);
  EXPECT_EQ(PtTestExpire(single), -1);
  EXPECT_EQ(once.count, 1);
  EXPECT_EQ(PtTestExpire(zero), -1);
  EXPECT_EQ(idle.count, 0);
  PtTestWait(30);  // none fires by itself in the meantime
  EXPECT_EQ(every.count, 2);
  PtDestroyWidget(win);
}

TEST_F(Loop, WaitingUntilAConditionRunsTheTimersMeanwhile) {
  static int ticks = 0;
  ticks = 0;
  const unsigned timer = PtAppAddTimer(5, 5, [](void*, unsigned) -> int {
    ++ticks;
    return Pt_CONTINUE;
  }, nullptr);
  EXPECT_TRUE(PtTestWaitUntil([] { return ticks >= 3; }, 10000));
  EXPECT_GE(ticks, 3);
  // A condition that does not come: false at the limit.
  EXPECT_FALSE(PtTestWaitUntil([] { return false; }, 30));
  PtAppRemoveTimer(timer);
}

TEST_F(Loop, ButtonRepeatWhileTheButtonIsHeld) {
  PhDim_t dim{200, 100};
  PtArg_t arg;
  PtSetArg(&arg, Pt_ARG_DIM, &dim, 0);
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, &arg);
  static int repeats = 0, presses = 0;
  static PhPoint_t where{};
  repeats = presses = 0;
  PtAddEventHandler(win, Ph_EV_BUT_PRESS | Ph_EV_BUT_REPEAT,
                    [](PtWidget_t*, void*, PtCallbackInfo_t* info) -> int {
                      if (info->event->type == Ph_EV_BUT_PRESS) ++presses;
                      if (info->event->type == Ph_EV_BUT_REPEAT) {
                        ++repeats;
                        where = static_cast<PhPointerEvent_t*>(PhGetData(info->event))->pos;
                      }
                      return Pt_CONTINUE;
                    },
                    nullptr);
  PtRealizeWidget(win);
  PtTestPress(win, 30, 40, Ph_BUTTON_SELECT);
  PtTestWait(200);
  EXPECT_EQ(repeats, 0);  // not before the first delay
  PtTestWait(700);
  EXPECT_GE(repeats, 2);
  EXPECT_EQ(where.x, 30);
  EXPECT_EQ(where.y, 40);
  PtTestRelease(win, 30, 40, Ph_BUTTON_SELECT);
  const int held = repeats;
  PtTestWait(300);
  EXPECT_EQ(repeats, held);  // none after the release
  EXPECT_EQ(presses, 1);
  PtDestroyWidget(win);
}

TEST_F(Loop, ClosingTheLastWindowEndsTheMainLoop) {
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  PtRealizeWidget(win);
  PtAppAddTimer(20, 0, [](void* w, unsigned) -> int {
    PtTestWindowClose((PtWidget_t*)w);
    return Pt_CONTINUE;
  }, win);
  static bool guarded;
  guarded = false;
  unsigned guard = PtAppAddTimer(60000, 0, [](void*, unsigned) -> int {
    guarded = true;
    PtMainLoopQuit();
    return Pt_CONTINUE;
  }, nullptr);
  PtMainLoop();
  EXPECT_FALSE(guarded);  // ended by the close, not the guard
  EXPECT_FALSE(PtWidgetIsAlive(win));
  PtAppRemoveTimer(guard);
}

TEST_F(Loop, ProgramsOwnModalLoopOnAResultWord) {
  static int result = 0;
  result = 0;
  int count = PtModalStart();
  EXPECT_EQ(PtModalDepth(), count);
  PtAppAddTimer(10, 0, [](void*, unsigned) -> int {
    result = 1;
    return Pt_CONTINUE;
  }, nullptr);
  for (int i = 0; i < 1000 && !result; ++i) PtProcessEvent();
  PtModalEnd(count);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(PtModalDepth(), count - 1);
}

struct Input {
  int calls = 0;
  std::string got;
};

TEST_F(Loop, InputHandlerOnASocketWakesTheLoop) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  Input in;
  PtInputId_t* id = PtAppAddInput(nullptr, sv[0], [](void* data, int fd) -> int {
    auto* in = (Input*)data;
    char buf[64];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) in->got.append(buf, n);
    ++in->calls;
    return in->got.size() >= 10 ? Pt_END : Pt_CONTINUE;  // removed after the second
  }, &in);
  ASSERT_NE(id, nullptr);
  std::thread writer([fd = sv[1]]() {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    (void)!write(fd, "hello", 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    (void)!write(fd, "world", 5);
  });
  // Only the handler can end this wait early: nothing else is pending.
  for (int i = 0; i < 200 && in.got.size() < 10; ++i) PtProcessEvent();
  writer.join();
  EXPECT_EQ(in.got, "helloworld");
  int calls = in.calls;
  (void)!write(sv[1], "x", 1);
  PtTestWait(30);
  EXPECT_EQ(in.calls, calls);  // Pt_END removed the handler
  EXPECT_EQ(PtAppAddInput(nullptr, -1, [](void*, int) -> int { return 0; }, nullptr), nullptr);
  close(sv[0]);
  close(sv[1]);
}

TEST_F(Loop, SigtermIsDeliveredIntoTheLoop) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  static volatile int got = 0;
  got = 0;
  ASSERT_EQ(PtAppAddSignalProc(nullptr, &set, [](int signo, void*) -> int {
    got = signo;
    return Pt_CONTINUE;
  }, nullptr), 0);
  kill(getpid(), SIGTERM);
  EXPECT_EQ(PtTestWaitFor((const volatile int*)&got, 2000), SIGTERM);
}

TEST_F(Loop, ProgramOptionsStayUntouched) {
  char a0[] = "prog", a1[] = "-display", a2[] = ":9", a3[] = "-title", a4[] = "x", a5[] = "-p";
  char* argv[] = {a0, a1, a2, a3, a4, a5, nullptr};
  int argc = 6;
  PtAppInit(nullptr, &argc, argv, 0, nullptr);
  EXPECT_EQ(argc, 6);
  EXPECT_STREQ(argv[1], "-display");
  EXPECT_STREQ(argv[3], "-title");
  EXPECT_STREQ(argv[5], "-p");
}

// A box asked for over a window already destroyed stands alone, and answers: the widget gone
// may lend its address to one of the box's own widgets, and the box must not take that one
// for its owner and block itself (a program kept a pointer to a window it had closed).
TEST_F(Loop, ABoxOverAWindowGoneIsNotBlockedByItsOwnWidgets) {
  for (int i = 0; i < 3; ++i) {
    PtWidget_t* gone = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
    PtRealizeWidget(gone);
    PtDestroyWidget(gone);
    static bool blocked;
    blocked = false;
    PtAppAddTimer(20, 0, [](void*, unsigned) -> int {
      PtWidget_t* box = PtGetWindow(PtTestFind(nullptr, "message"));
      blocked = PtWidgetIsBlocked(box);
      // The operator could not answer a box that blocks itself: freed here for the test's end.
      if (blocked) PtSetResource(box, Pt_ARG_FLAGS, 0, Pt_BLOCKED);
      PtTestClick(PtTestFind(box, "btn1"));
      return Pt_CONTINUE;
    }, nullptr);
    EXPECT_EQ(PtAskQuestion(gone, "Вопрос", "Дальше?", nullptr, "&Да", "&Нет", nullptr, 2), 1) << i;
    EXPECT_FALSE(blocked) << i;
  }
}

TEST_F(Loop, AskQuestionReturnsTheButtonAndCloseCancels) {
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  PtRealizeWidget(win);
  // The operator answers with the second button while the question is up.
  PtAppAddTimer(20, 0, [](void* data, unsigned) -> int {
    PtWidget_t* owner = (PtWidget_t*)data;
    EXPECT_TRUE(PtWidgetIsBlocked(owner));
    EXPECT_EQ(PtGetLong(owner, Pt_ARG_CURSOR_TYPE), Ph_CURSOR_WAIT);
    PtWidget_t* msg = PtTestFind(nullptr, "message");
    EXPECT_STREQ(PtTestText(msg), "Удалить?");
    PtTestClick(PtTestFind(nullptr, "btn2"));
    return Pt_CONTINUE;
  }, win);
  EXPECT_EQ(PtAskQuestion(win, "Вопрос", "Удалить?", "dutchs10b", "&ДА", "&НЕТ", nullptr, 1), 2);
  EXPECT_FALSE(PtWidgetIsBlocked(win));
  EXPECT_EQ(PtTestFind(nullptr, "btn2"), nullptr);  // the dialog is gone
  // Closed by the window manager: 0.
  PtAppAddTimer(20, 0, [](void*, unsigned) -> int {
    PtTestWindowClose(PtGetWindow(PtTestFind(nullptr, "btn1")));
    return Pt_CONTINUE;
  }, nullptr);
  EXPECT_EQ(PtAskQuestion(win, "Вопрос", "Ещё?", nullptr, "&Да", "&Нет", nullptr, 1), 0);
  // The accelerator letter presses its button.
  PtAppAddTimer(20, 0, [](void*, unsigned) -> int {
    PtTestKey(PtTestFind(nullptr, "btn1"), 0x043D /* н */, 0);
    return Pt_CONTINUE;
  }, nullptr);
  EXPECT_EQ(PtAskQuestion(win, "Вопрос", "Ещё?", nullptr, "&Да", "&Нет", nullptr, 1), 2);
  // A box given no title bears its owner's (the window manager showed the toolkit's name).
  PtSetResource(win, Pt_ARG_WINDOW_TITLE, "Новый Отчет", 0);
  PtAppAddTimer(20, 0, [](void*, unsigned) -> int {
    PtWidget_t* box = PtGetWindow(PtTestFind(nullptr, "message"));
    EXPECT_STREQ(PtGetString(box, Pt_ARG_WINDOW_TITLE), "Новый Отчет");
    PtTestClick(PtTestFind(box, "btn1"));
    return Pt_CONTINUE;
  }, nullptr);
  EXPECT_EQ(PtAskQuestion(win, nullptr, "СОХРАНИТЬ ОТЧЕТ?", nullptr, "ДА", "НЕТ", nullptr, 2), 1);
  // Only the second button given: it is the one shown, and it answers 2.
  PtAppAddTimer(20, 0, [](void*, unsigned) -> int {
    PtWidget_t* only = PtTestFind(nullptr, "btn1");
    EXPECT_STREQ(PtTestText(only), "Нет");
    EXPECT_EQ(PtTestFind(nullptr, "btn2"), nullptr);
    PtTestClick(only);
    return Pt_CONTINUE;
  }, nullptr);
  EXPECT_EQ(PtAskQuestion(win, "Вопрос", "Ещё?", nullptr, nullptr, "&Нет", nullptr, 1), 2);
  // Enter answers with the default button, Escape cancels (0).
  const struct {
    unsigned long key;
    int def_btn, answer;
  } keys[] = {{Pk_Return, 2, 2}, {Pk_Return, 3, 3}, {Pk_KP_Enter, 1, 1}, {Pk_Escape, 2, 0}};
  for (const auto& k : keys) {
    static unsigned long key;
    key = k.key;
    PtAppAddTimer(20, 0, [](void*, unsigned) -> int {
      // The key reaches the box where the keyboard is (the first button as the box came up).
      PtWidget_t* focus = PtContainerFindFocus(nullptr);
      PtTestKey(focus ? focus : PtTestFind(nullptr, "btn1"), key, 0);
      return Pt_CONTINUE;
    }, nullptr);
    EXPECT_EQ(PtAskQuestion(win, "Вопрос", "Ещё?", nullptr, "&Да", "&Нет", "&Отмена", k.def_btn),
              k.answer) << k.key << " " << k.def_btn;
  }
  // A title longer than the question and its buttons: the box is wide enough to show it.
  static const char* kTitle = "Завершение работы сервера базы данных на этом узле";
  PtAppAddTimer(20, 0, [](void*, unsigned) -> int {
    PtWidget_t* box = PtGetWindow(PtTestFind(nullptr, "btn1"));
    PhArea_t area;
    PtWidgetArea(box, &area);
    PhRect_t title;
    PhPoint_t at{0, 0};
    EXPECT_TRUE(PgExtentText(&title, &at, "helv12b", kTitle, (int)strlen(kTitle)));
    EXPECT_GT(area.size.w, title.lr.x - title.ul.x + 1);
    PtTestClick(PtTestFind(nullptr, "btn1"));
    return Pt_CONTINUE;
  }, nullptr);
  EXPECT_EQ(PtAskQuestion(win, kTitle, "?", nullptr, "&Да", nullptr, nullptr, 1), 1);
  PtDestroyWidget(win);
}

}  // namespace

// A window at 100, 100 of 200 x 100 with two 40 x 40 rectangles at 10, 10 and 70, 10, each
// with the handler for mask (data: its number 1 or 2).
PtWidget_t* TwoRects(PtWidget_t* rects[2], unsigned long mask, PtCallbackF_t handler) {
  PhArea_t area{{100, 100}, {200, 100}};
  PtArg_t a[1];
  PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
  for (int i = 0; i < 2; ++i) {
    PhArea_t r{{(short)(10 + 60 * i), 10}, {40, 40}};
    PtSetArg(&a[0], Pt_ARG_AREA, &r, 0);
    rects[i] = PtCreateWidget(PtRect, win, 1, a);
    PtAddEventHandler(rects[i], mask, handler, (void*)(intptr_t)(i + 1));
  }
  return win;
}

// Boundary events: entering and leaving the widgets that ask for them, a label laid over one
// not taking the pointer away, and the release of a double click carrying two clicks.
struct Boundary {
  std::vector<std::pair<int, unsigned short>> seen;  // (widget number, subtype)
  int clicks = 0;
};
Boundary* g_boundary = nullptr;

int NoteBoundary(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  if (info->event->type == Ph_EV_BOUNDARY)
    g_boundary->seen.emplace_back((int)(intptr_t)data, info->event->subtype);
  else if (info->event->type == Ph_EV_BUT_RELEASE)
    g_boundary->clicks = ((PhPointerEvent_t*)PhGetData(info->event))->click_count;
  return Pt_CONTINUE;
}

TEST_F(Loop, BoundaryEventsOnEnteringAndLeavingAndTheDoubleClickRelease) {
  Boundary b;
  g_boundary = &b;
  PtWidget_t* rects[2];
  PtWidget_t* win = TwoRects(rects, Ph_EV_BOUNDARY | Ph_EV_BUT_RELEASE, NoteBoundary);
  PtArg_t a[1];
  // A label over the first rectangle, as a balloon is.
  PhArea_t over{{20, 20}, {20, 20}};
  PtSetArg(&a[0], Pt_ARG_AREA, &over, 0);
  PtCreateWidget(PtLabel, win, 1, a);
  PtRealizeWidget(win);
  PtTestWait(50);

  PtTestMove(win, 5, 5, 0);              // outside both
  EXPECT_TRUE(b.seen.empty());
  PtTestMove(win, 15, 15, 0);            // into the first
  PtTestMove(win, 25, 25, 0);            // onto the label over it: still in the first
  PtTestMove(win, 75, 15, 0);            // into the second
  PtTestMove(win, 150, 80, 0);           // out of it
  std::vector<std::pair<int, unsigned short>> want{
      {1, Ph_EV_PTR_ENTER}, {1, Ph_EV_PTR_LEAVE}, {2, Ph_EV_PTR_ENTER}, {2, Ph_EV_PTR_LEAVE}};
  EXPECT_EQ(b.seen, want);

  PtTestClickAt(rects[1], 5, 5, Ph_BUTTON_SELECT, 1);
  EXPECT_EQ(b.clicks, 1);
  PtTestClickAt(rects[1], 5, 5, Ph_BUTTON_SELECT, 2);
  EXPECT_EQ(b.clicks, 2);
  PtDestroyWidget(win);
  g_boundary = nullptr;
}

namespace {

// The right button on a widget with menu callbacks runs them; other widgets keep it.
int CountMenu(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  ++*static_cast<int*>(data);
  EXPECT_EQ(info->reason, (unsigned long)Pt_CB_MENU);
  return Pt_CONTINUE;
}

TEST_F(Loop, RightButtonOnATextFieldRunsItsMenuCallbacks) {
  PhArea_t area{{100, 100}, {200, 60}};
  PtArg_t a[1];
  PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
  PhArea_t r{{10, 10}, {120, 22}};
  PtSetArg(&a[0], Pt_ARG_AREA, &r, 0);
  PtWidget_t* text = PtCreateWidget(PtText, win, 1, a);
  PtWidget_t* plain = PtCreateWidget(PtText, win, 0, nullptr);
  int calls = 0;
  PtAddCallback(text, Pt_CB_MENU, CountMenu, &calls);
  // On a number field the right button lands on the field inside it: the field's menu too.
  PhArea_t n{{10, 35}, {120, 22}};
  PtSetArg(&a[0], Pt_ARG_AREA, &n, 0);
  PtWidget_t* number = PtCreateWidget(PtNumericInteger, win, 1, a);
  int number_calls = 0;
  PtAddCallback(number, Pt_CB_MENU, CountMenu, &number_calls);
  PtRealizeWidget(win);
  PtTestWait(30);
  PtTestClickAt(text, 5, 5, Ph_BUTTON_MENU, 1);
  EXPECT_EQ(calls, 1);
  PtTestClickAt(text, 5, 5, Ph_BUTTON_SELECT, 1);  // the left button is not the menu
  PtTestClickAt(plain, 5, 5, Ph_BUTTON_MENU, 1);
  EXPECT_EQ(calls, 1);
  PtTestClickAt(number, 10, 10, Ph_BUTTON_MENU, 1);
  EXPECT_EQ(number_calls, 1);
  PtDestroyWidget(win);
}

}  // namespace

namespace {

struct Emitted {
  std::vector<int> who;  // the receiving rectangle (1, 2) per event
  std::vector<PhPointerEvent_t> pointer;
  std::vector<PhRect_t> rects;
};
Emitted* g_emitted = nullptr;

int NoteEmitted(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  g_emitted->who.push_back((int)(intptr_t)data);
  g_emitted->pointer.push_back(*static_cast<const PhPointerEvent_t*>(info->event->data));
  g_emitted->rects.push_back(info->event->rect);
  return Pt_CONTINUE;
}

}  // namespace

// An event sent by the program reaches the widget at its console position from the event
// loop, its pointer data made relative to that widget; nowhere in the process's windows: -1.
TEST_F(Loop, EmittedEventsReachTheWidgetUnderTheirRectangle) {
  Emitted e;
  g_emitted = &e;
  PtWidget_t* rects[2];
  PtWidget_t* win = TwoRects(rects, Ph_EV_BUT_PRESS | Ph_EV_BUT_RELEASE, NoteEmitted);
  PtArg_t a[1];
  // A label inside the second: it has no handler, so the rectangle gets the event.
  PhArea_t inner{{5, 5}, {10, 10}};
  PtSetArg(&a[0], Pt_ARG_AREA, &inner, 0);
  PtCreateWidget(PtLabel, rects[1], 1, a);
  PtRealizeWidget(win);
  PtTestWait(50);
  PhPoint_t origin{};
  PtWidgetOffset(rects[1], &origin);

  struct Case {
    const char* name;
    int dx, dy;            // from the second rectangle's corner on the console
    unsigned long type;
    unsigned short button;
    int who;               // 0: nobody
  } cases[] = {
      {"a menu press on the second", 20, 30, Ph_EV_BUT_PRESS, Ph_BUTTON_MENU, 2},
      {"a release over its label", 7, 7, Ph_EV_BUT_RELEASE, Ph_BUTTON_MENU, 2},
      {"the first, left of it", -50, 3, Ph_EV_BUT_PRESS, Ph_BUTTON_SELECT, 1},
      {"outside every window", -2000, -2000, Ph_EV_BUT_PRESS, Ph_BUTTON_MENU, 0},
  };
  for (const Case& c : cases) {
    e = Emitted{};
    PhEvent_t ev{};
    ev.type = c.type;
    ev.num_rects = 1;
    PhPointerEvent_t pe{};
    pe.buttons = c.button;
    pe.click_count = 1;
    const PhPoint_t at{(short)(origin.x + c.dx), (short)(origin.y + c.dy)};
    const PhRect_t rect{at, at};
    EXPECT_EQ(PhEventEmit(&ev, &rect, &pe), c.who ? 0 : -1) << c.name;
    EXPECT_TRUE(e.who.empty()) << c.name << ": not from within the call";
    PtTestWait(20);
    if (!c.who) {
      EXPECT_TRUE(e.who.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(e.who.size(), 1u) << c.name;
    EXPECT_EQ(e.who[0], c.who) << c.name;
    const int x = c.who == 2 ? c.dx : c.dx + 60;
    EXPECT_EQ(e.pointer[0].pos.x, x) << c.name;
    EXPECT_EQ(e.pointer[0].pos.y, c.dy) << c.name;
    EXPECT_EQ(e.pointer[0].buttons, c.button) << c.name;
    EXPECT_EQ(e.rects[0].ul.x, x) << c.name;
  }
  PtDestroyWidget(win);
  g_emitted = nullptr;
}

// A dialog window opened over a widget with raw handlers: its button gets the click, the
// widget under it nothing.
TEST_F(Loop, ADialogOverARawWidgetKeepsItsPointer) {
  PhArea_t area{{100, 100}, {300, 200}};
  PtArg_t a[2];
  PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
  const PhArea_t all{{0, 0}, {300, 200}};
  PtSetArg(&a[0], Pt_ARG_AREA, &all, 0);
  PtWidget_t* raw = PtCreateWidget(PtRaw, win, 1, a);
  int raw_events = 0, activated = 0;
  PtAddEventHandler(raw, Ph_EV_BUT_PRESS | Ph_EV_BUT_RELEASE, [](PtWidget_t*, void* n, PtCallbackInfo_t*) -> int {
    ++*static_cast<int*>(n);
    return Pt_CONTINUE;
  }, &raw_events);
  PtRealizeWidget(win);
  const PhArea_t at{{150, 150}, {120, 60}};
  PtSetArg(&a[0], Pt_ARG_AREA, &at, 0);
  PtWidget_t* dialog = PtCreateWidget(PtWindow, raw, 1, a);
  PtSetArg(&a[0], Pt_ARG_TEXT_STRING, "OK", 0);
  PtWidget_t* button = PtCreateWidget(PtButton, dialog, 1, a);
  PtAddCallback(button, Pt_CB_ACTIVATE, [](PtWidget_t*, void* n, PtCallbackInfo_t*) -> int {
    ++*static_cast<int*>(n);
    return Pt_CONTINUE;
  }, &activated);
  PtRealizeWidget(dialog);
  PtTestWait(30);
  PtTestClick(button);
  EXPECT_EQ(activated, 1);
  EXPECT_EQ(raw_events, 0);
  PtTestClickAt(raw, 10, 10, Ph_BUTTON_SELECT, 1);
  EXPECT_EQ(raw_events, 2) << "the widget's own press and release";
  PtDestroyWidget(win);
}

namespace {

int NoteActivated(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  static_cast<std::vector<std::string>*>(data)->push_back(ApName(w));
  return Pt_CONTINUE;
}

}  // namespace

// A window of number fields and buttons. Every message box it raises is answered, its words kept
// in told; the activations of the widgets made with a note are noted in pressed, by name. The
// button of a press made with Press is let go while the box it raised is up.
class NumberFields : public Loop {
 protected:
  void SetUp() override {
    Loop::SetUp();
    PhArea_t area{{100, 100}, {300, 150}};
    PtArg_t a[1];
    PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
    win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
    answer = PtAppAddTimer(20, 20, [](void* data, unsigned) -> int {
      auto* self = static_cast<NumberFields*>(data);
      if (PtWidget_t* m = PtTestFind(nullptr, "message"); m && PtTestIsVisible(m)) {
        self->told.push_back(PtTestText(m));
        if (PtWidget_t* held = std::exchange(self->held, nullptr))
          PtTestRelease(held, self->held_at.x, self->held_at.y, Ph_BUTTON_SELECT);
        PtTestClick(PtTestFind(PtGetWindow(m), "btn1"));
      }
      return Pt_CONTINUE;
    }, this);
  }
  void TearDown() override {
    PtAppRemoveTimer(answer);
    if (PtWidgetIsAlive(win)) PtDestroyWidget(win);
  }
  PtWidget_t* Make(PtWidgetClassRef_t cls, const char* name, short x, short y, bool noted = true,
                   unsigned short width = 120) {
    PhArea_t r{{x, y}, {width, 24}};
    PtArg_t a[1];
    PtSetArg(&a[0], Pt_ARG_AREA, &r, 0);
    PtWidget_t* w = PtCreateWidget(cls, into ? into : win, 1, a);
    ApSetName(w, name);
    if (noted) PtAddCallback(w, Pt_CB_ACTIVATE, NoteActivated, &pressed);
    return w;
  }
  // A label that acts on a click, as a button drawn as words does, and takes no focus.
  PtWidget_t* SelectableLabel(const char* name, short x, short y) {
    PtWidget_t* label = Make(PtLabel, name, x, y);
    PtSetResource(label, Pt_ARG_TEXT_STRING, "Применить", 0);
    PtSetResource(label, Pt_ARG_FLAGS, Pt_SELECTABLE, Pt_SELECTABLE);
    return label;
  }
  // A whole-number field taking 10 to 1000, holding 66.
  PtWidget_t* Whole(const char* name, short x, short y, bool noted = true) {
    PtWidget_t* w = Make(PtNumericInteger, name, x, y, noted);
    PtSetResource(w, Pt_ARG_NUMERIC_MIN, 10L, 0);
    PtSetResource(w, Pt_ARG_NUMERIC_MAX, 1000L, 0);
    PtSetResource(w, Pt_ARG_NUMERIC_VALUE, 66L, 0);
    return w;
  }
  // A real-number field of one decimal taking 1.5 to 100, holding 20.5.
  PtWidget_t* Real(const char* name, short x, short y, bool noted = true) {
    PtWidget_t* w = Make(PtNumericFloat, name, x, y, noted);
    const double low = 1.5, high = 100, held = 20.5;
    PtSetResource(w, Pt_ARG_NUMERIC_PRECISION, 1L, 0);
    PtSetResource(w, Pt_ARG_NUMERIC_MIN, &low, 0);
    PtSetResource(w, Pt_ARG_NUMERIC_MAX, &high, 0);
    PtSetResource(w, Pt_ARG_NUMERIC_VALUE, &held, 0);
    return w;
  }
  void Show() {
    PtRealizeWidget(win);
    PtTestWait(30);
  }
  // The field's text typed anew key by key, then backspaces Backspaces; told and pressed cleared.
  void TypeOver(PtWidget_t* field, const char* typed, int backspaces = 0) {
    PtGiveFocus(field, nullptr);
    PtTestKey(field, 'a', Pk_KM_Ctrl);
    PtTestType(field, typed);
    for (int i = 0; i < backspaces; ++i) PtTestKey(field, Pk_BackSpace, 0);
    told.clear();
    pressed.clear();
  }
  // A press in the middle of the widget, its button let go as soon as the operator can: on the
  // screen, while the box the press raised is up (the release goes to the window the box blocks).
  void Press(PtWidget_t* w) {
    PhArea_t area{};
    PtWidgetArea(w, &area);
    held = w;
    held_at = PhPoint_t{short(area.size.w / 2), short(area.size.h / 2)};
    PtTestPress(w, held_at.x, held_at.y, Ph_BUTTON_SELECT);
    if (std::exchange(held, nullptr)) PtTestRelease(w, held_at.x, held_at.y, Ph_BUTTON_SELECT);
  }
  static double Value(PtWidget_t* field) {
    return PtWidgetClass(field) == PtNumericInteger ? (double)PtGetLong(field, Pt_ARG_NUMERIC_VALUE)
                                                    : PtGetDouble(field, Pt_ARG_NUMERIC_VALUE);
  }

  PtWidget_t* win = nullptr;
  PtWidget_t* into = nullptr;  // where Make puts its widgets: the window when none
  std::vector<std::string> told;
  std::vector<std::string> pressed;
  unsigned answer = 0;
  PtWidget_t* held = nullptr;  // pressed with Press, its button not let go yet
  PhPoint_t held_at{};
};

// A whole-number field showing a refused fraction keeps Enter and refuses it again: the default
// button, pressed, would apply the value the field held before. Once the field shows a number it
// holds, Enter presses the default button.
TEST_F(NumberFields, EnterOnAFieldShowingWhatItDoesNotHoldIsRefusedThere) {
  PtWidget_t* whole = Whole("whole", 10, 10, false);
  PtWidget_t* apply = Make(PtButton, "apply", 10, 80, true, 80);
  ASSERT_EQ(PtDialogButtons(win, apply, nullptr), 0);
  Show();
  TypeOver(whole, "40,5");
  PtTestKey(whole, Pk_Return, 0);
  EXPECT_TRUE(pressed.empty());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("40,5"), std::string::npos) << told[0];
  EXPECT_TRUE(PtWidgetIsAlive(win) && PtTestIsVisible(win));
  EXPECT_STREQ(PtTestText(whole), "40,5");
  EXPECT_EQ(PtGetLong(whole, Pt_ARG_NUMERIC_VALUE), 66);
  // Mended by the operator: Enter applies the number shown.
  TypeOver(whole, "40");
  PtTestKey(whole, Pk_Return, 0);
  EXPECT_EQ(pressed, std::vector<std::string>{"apply"});
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(PtGetLong(whole, Pt_ARG_NUMERIC_VALUE), 40);
}

// Enter on a number field showing a text it does not take (emptied, a number below its least, a
// fraction in a whole field) is refused in words naming what the field takes, the text kept as
// typed and nothing applied: the box put back the number it held before and handed that on as
// typed. Left with Tab or a click, such a field goes back to the value it held before the typing
// (not a number met on the way, "45" on the way to "4") and is not activated.
TEST_F(NumberFields, EnterOnANumberFieldShowingWhatItDoesNotTakeIsRefusedInWords) {
  PtWidget_t* whole = Whole("whole", 10, 10);
  PtWidget_t* real = Real("real", 150, 10);
  PtWidget_t* other = PtCreateWidget(PtText, win, 0, nullptr);
  PtWidget_t* apply = Make(PtButton, "apply", 10, 110);
  ASSERT_EQ(PtDialogButtons(win, apply, nullptr), 0);
  Show();
  const struct {
    PtWidget_t* field;
    const char* typed;
    int backspaces;  // after typing
    const char* shown;
    std::vector<const char*> words;  // in the refusal
    bool tab;                         // left with Tab, else with a click elsewhere
  } cases[] = {
      {whole, "", 1, "", {"целое число от 10 до 1000", "пустое поле"}, true},
      {whole, "5", 0, "5", {"целое число от 10 до 1000", "«5»"}, false},
      {whole, "45", 1, "4", {"целое число от 10 до 1000", "«4»"}, true},
      {whole, "12,5", 0, "12,5", {"целое число от 10 до 1000", "дробное «12,5»"}, false},
      {real, "", 1, "", {"число от 1.5 до 100.0", "пустое поле"}, true},
      {real, "0.5", 0, "0.5", {"число от 1.5 до 100.0", "«0.5»"}, false},
      {real, "15", 1, "1", {"число от 1.5 до 100.0", "«1»"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ApName(c.field)) + " «" + c.shown + "»");
    const double held = c.field == whole ? 66 : 20.5;
    if (c.field == whole) PtSetResource(whole, Pt_ARG_NUMERIC_VALUE, 66L, 0);
    else PtSetResource(real, Pt_ARG_NUMERIC_VALUE, &held, 0);
    TypeOver(c.field, c.typed, c.backspaces);
    ASSERT_STREQ(PtTestText(c.field), c.shown);
    // Held meanwhile: the value before the typing, not a number met on the way ("45", "15").
    EXPECT_DOUBLE_EQ(Value(c.field), held);
    PtTestKey(c.field, Pk_Return, 0);
    ASSERT_EQ(told.size(), 1u);
    for (const char* w : c.words) EXPECT_NE(told[0].find(w), std::string::npos) << told[0];
    EXPECT_TRUE(pressed.empty());
    EXPECT_STREQ(PtTestText(c.field), c.shown);
    EXPECT_DOUBLE_EQ(Value(c.field), held);
    EXPECT_TRUE(PtWidgetIsAlive(win) && PtTestIsVisible(win));
    // Left: the value before the typing, shown, nothing activated, and told in words.
    told.clear();
    if (c.tab) PtTestKey(c.field, Pk_Tab, 0);
    else PtTestClick(other);
    EXPECT_DOUBLE_EQ(Value(c.field), held);
    EXPECT_STREQ(PtTestText(c.field), c.field == whole ? "66" : "20.5");
    EXPECT_TRUE(pressed.empty());
    ASSERT_EQ(told.size(), 1u);
    for (const char* w : c.words) EXPECT_NE(told[0].find(w), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(c.field == whole ? "прежнее значение 66" : "прежнее значение 20.5"),
              std::string::npos) << told[0];
  }
  // Left with no Enter before: "45" typed over 66 and mended to "4" below the least went back to
  // 45 and activated the field with it.
  for (bool tab : {true, false}) {
    SCOPED_TRACE(tab ? "Tab" : "click");
    PtSetResource(whole, Pt_ARG_NUMERIC_VALUE, 66L, 0);
    TypeOver(whole, "45", 1);
    if (tab) PtTestKey(whole, Pk_Tab, 0);
    else PtTestClick(other);
    EXPECT_EQ(PtGetLong(whole, Pt_ARG_NUMERIC_VALUE), 66);
    EXPECT_STREQ(PtTestText(whole), "66");
    EXPECT_TRUE(pressed.empty());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("«4» не принято. В поле возвращено прежнее значение 66."), std::string::npos)
        << told[0];
  }
}

// "45" typed over 66 and mended to "4", below the field's least: the field held 45, a number met
// on the way, and the program was told it. A dialog button's accelerator, which leaves the focus
// in the field, applied 45, and Up or Down put back 45. As soon as the field shows a text it does
// not take, it holds (and the program is told) the value it held before the typing. A click on a
// button of the window, which leaves the field, went back to 66 and applied it without a word; it
// is told in words, the field showing 66 back, and acts on nothing: a second click applies 66 on
// OK, or cancels on Cancel.
TEST_F(NumberFields, ANumberMetOnTheWayIsNotHeldOnceTheFieldShowsWhatItDoesNotTake) {
  PtWidget_t* field = Whole("field", 10, 10, false);
  struct Seen {
    PtWidget_t* field;
    std::vector<std::string> pressed;  // the button, with the value the field held then
    long changed = -1;                 // the last value the program was told
  } seen{field, {}, -1};
  PtAddCallback(field, Pt_CB_NUMERIC_CHANGED, [](PtWidget_t*, void* data, PtCallbackInfo_t* info) -> int {
    static_cast<Seen*>(data)->changed = static_cast<PtNumericIntegerCallback_t*>(info->cbdata)->numeric_value;
    return Pt_CONTINUE;
  }, &seen);
  auto button = [&](const char* name, short x) {
    PtWidget_t* b = Make(PtButton, name, x, 110, false, 80);
    PtAddCallback(b, Pt_CB_ACTIVATE, [](PtWidget_t* w, void* data, PtCallbackInfo_t*) -> int {
      auto* s = static_cast<Seen*>(data);
      s->pressed.push_back(std::string(ApName(w)) + " " + std::to_string(PtGetLong(s->field, Pt_ARG_NUMERIC_VALUE)));
      return Pt_CONTINUE;
    }, &seen);
    return b;
  };
  PtWidget_t* ok = button("ok", 10);
  PtWidget_t* cancel = button("cancel", 150);
  ASSERT_EQ(PtDialogButtons(win, ok, cancel), 0);
  PtAddHotkeyHandler(ok, 'o', Pk_KM_Alt, 0, nullptr, nullptr);
  Show();
  auto type_4 = [&] {
    PtSetResource(field, Pt_ARG_NUMERIC_VALUE, 66L, 0);
    TypeOver(field, "45", 1);
    ASSERT_STREQ(PtTestText(field), "4");
    seen.pressed.clear();
  };
  // Shown "4": 66 held and told. OK's accelerator, which leaves the focus in the field, is
  // refused there in words as Enter is (it applied 66 without a word), the typing kept; Cancel's
  // still cancels. A letter typed into the field is no accelerator (one with no modifier
  // pressed its button).
  type_4();
  EXPECT_EQ(PtGetLong(field, Pt_ARG_NUMERIC_VALUE), 66);
  EXPECT_EQ(seen.changed, 66);
  PtTestKey(field, 'o', Pk_KM_Alt);
  EXPECT_TRUE(seen.pressed.empty());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("целое число от 10 до 1000: «4» не принято."), std::string::npos) << told[0];
  EXPECT_STREQ(PtTestText(field), "4");
  PtAddHotkeyHandler(cancel, 'c', Pk_KM_Alt, 0, nullptr, nullptr);
  PtTestKey(field, 'c', Pk_KM_Alt);
  EXPECT_EQ(seen.pressed, std::vector<std::string>{"cancel 66"});
  PtWidget_t* plain = button("plain", 240);
  PtAddHotkeyHandler(plain, 'e', 0, 0, nullptr, nullptr);
  type_4();
  PtTestKey(field, 'e', 0);
  EXPECT_TRUE(seen.pressed.empty());
  PtDestroyWidget(plain);
  // Up or Down: the first puts back 66, the next steps from it.
  for (const auto& [key, stepped] : {std::pair{Pk_Up, 67L}, std::pair{Pk_Down, 65L}}) {
    SCOPED_TRACE(key == Pk_Up ? "Up" : "Down");
    type_4();
    PtTestKey(field, key, 0);
    EXPECT_STREQ(PtTestText(field), "66");
    EXPECT_EQ(PtGetLong(field, Pt_ARG_NUMERIC_VALUE), 66);
    PtTestKey(field, key, 0);
    EXPECT_EQ(PtGetLong(field, Pt_ARG_NUMERIC_VALUE), stepped);
    EXPECT_EQ(seen.changed, stepped);
  }
  // A click on OK or Cancel: told, 66 shown, nothing applied; the next click acts.
  for (PtWidget_t* b : {ok, cancel}) {
    SCOPED_TRACE(ApName(b));
    type_4();
    PtTestClick(b);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("целое число от 10 до 1000: «4» не принято. В поле возвращено прежнее значение 66."),
              std::string::npos) << told[0];
    EXPECT_TRUE(seen.pressed.empty());
    EXPECT_STREQ(PtTestText(field), "66");
    EXPECT_EQ(PtGetLong(field, Pt_ARG_NUMERIC_VALUE), 66);
    EXPECT_EQ(seen.changed, 66);
    PtTestClick(b);
    EXPECT_EQ(seen.pressed, std::vector<std::string>{std::string(ApName(b)) + " 66"});
    EXPECT_EQ(told.size(), 1u);
  }
}

// A window's Enter bound to a button as a hotkey, a number field showing a text it does not take:
// refused there as Enter on the field is (the refusal handed its Enter back to the hotkey, into
// itself, until the stack ran out). Escape bound as a hotkey still acts whatever the field shows.
TEST_F(NumberFields, AHotkeyOnEnterOrEscapeBesideARefusedNumber) {
  PtWidget_t* field = Whole("field", 10, 10, false);
  PtAddHotkeyHandler(Make(PtButton, "enter", 10, 110, true, 80), Pk_Return, 0, 0, nullptr, nullptr);
  PtAddHotkeyHandler(Make(PtButton, "escape", 150, 110, true, 80), Pk_Escape, 0, 0, nullptr, nullptr);
  Show();
  TypeOver(field, "45", 1);
  ASSERT_STREQ(PtTestText(field), "4");
  PtTestKey(field, Pk_Return, 0);
  EXPECT_TRUE(pressed.empty());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("«4» не принято."), std::string::npos) << told[0];
  EXPECT_STREQ(PtTestText(field), "4");
  PtTestKey(field, Pk_Escape, 0);
  EXPECT_EQ(pressed, std::vector<std::string>{"escape"});
  EXPECT_EQ(told.size(), 1u);
}

namespace {

// The field's value when the command ran, by the command's name.
struct Commands {
  PtWidget_t* field = nullptr;
  std::vector<std::string> ran;
};
int NoteCommand(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  auto* c = static_cast<Commands*>(data);
  c->ran.push_back(std::string(ApName(w)) + " " + std::to_string(PtGetLong(c->field, Pt_ARG_NUMERIC_VALUE)));
  return Pt_CONTINUE;
}

}  // namespace

// A command chosen from a pop-up menu (the field's own, on the menu button; an item, a ticked
// item, a widget of a panel in the menu) while a number field of the window shows a text it does
// not take: it ran on the value the field held before, the field showing another. It is refused
// there in words as Enter is, the typing kept, a ticked item left as it was; once the field shows
// a number it takes, the command runs on that number.
TEST_F(NumberFields, AMenuCommandIsRefusedWhileANumberFieldShowsWhatItDoesNotTake) {
  PtWidget_t* field = Whole("field", 10, 10, false);
  Commands commands{field, {}};
  PtWidget_t* menu = PtCreateWidget(PtMenu, win, 0, nullptr);
  PtArg_t a[1];
  auto item = [&](PtWidgetClassRef_t cls, PtWidget_t* parent, const char* name, const char* text) {
    PtSetArg(&a[0], Pt_ARG_TEXT_STRING, text, 0);
    PtWidget_t* w = PtCreateWidget(cls, parent, 1, a);
    ApSetName(w, name);
    PtAddCallback(w, Pt_CB_ACTIVATE, NoteCommand, &commands);
    return w;
  };
  item(PtMenuButton, menu, "write", "Записать");
  PtWidget_t* hold = item(PtToggleButton, menu, "hold", "Держать");
  // A panel in the menu: its selectable widgets are items.
  PtWidget_t* sample = item(PtLabel, PtCreateWidget(PtPane, menu, 0, nullptr), "sample", "Образец");
  PhArea_t at{{0, 0}, {60, 20}};
  PtSetResource(sample, Pt_ARG_AREA, &at, 0);
  PtSetResource(sample, Pt_ARG_FLAGS, Pt_SELECTABLE, Pt_SELECTABLE);
  PtAddCallback(field, Pt_CB_MENU, [](PtWidget_t*, void* data, PtCallbackInfo_t*) -> int {
    PtPositionMenu(static_cast<PtWidget_t*>(data), nullptr);
    PtRealizeWidget(static_cast<PtWidget_t*>(data));
    return Pt_CONTINUE;
  }, menu);
  Show();
  for (const char* name : {"write", "hold", "sample"}) {
    SCOPED_TRACE(name);
    auto choose = [&] {
      PtTestClickAt(field, 20, 10, Ph_BUTTON_MENU, 1);
      ASSERT_TRUE(PtMenuIsUp(menu));
      PtTestClick(PtTestFind(menu, name));
      PtTestWait(30);
      ASSERT_FALSE(PtMenuIsUp(menu));
    };
    PtSetResource(field, Pt_ARG_NUMERIC_VALUE, 66L, 0);
    TypeOver(field, "45", 1);
    commands.ran.clear();
    choose();
    EXPECT_TRUE(commands.ran.empty());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("целое число от 10 до 1000: «4» не принято."), std::string::npos) << told[0];
    EXPECT_STREQ(PtTestText(field), "4");
    EXPECT_EQ(PtGetLong(field, Pt_ARG_NUMERIC_VALUE), 66);
    EXPECT_EQ(PtTestIsSet(hold), 0);
    TypeOver(field, "40");
    choose();
    EXPECT_EQ(commands.ran, std::vector<std::string>{std::string(name) + " 40"});
    EXPECT_TRUE(told.empty());
    // The ticked item ticked by the command chosen, and no other time.
    EXPECT_EQ(PtTestIsSet(hold), std::string(name) == "hold" ? 1 : 0);
    PtSetResource(hold, Pt_ARG_FLAGS, 0, Pt_SET);
  }
}

// Help and Exit chosen from a menu while a number field of the window shows a text it does not
// take: refused as every command was, the operator could neither read the help nor leave but by
// the window's frame. Marked as taking no value of the window, they run, the field keeping its
// text (Exit asks the program's own question about unsaved work, as the window's close does);
// another command is still refused. The window's help and close go as before.
TEST_F(NumberFields, HelpAndExitRunWhateverANumberFieldShows) {
  PtWidget_t* field = Whole("field", 10, 10, false);
  Commands commands{field, {}};
  PtWidget_t* menu = PtCreateWidget(PtMenu, win, 0, nullptr);
  PtArg_t a[1];
  for (const char* name : {"help", "exit", "write"}) {
    PtSetArg(&a[0], Pt_ARG_TEXT_STRING, name, 0);
    PtWidget_t* item = PtCreateWidget(PtMenuButton, menu, 1, a);
    ApSetName(item, name);
    PtAddCallback(item, Pt_CB_ACTIVATE, NoteCommand, &commands);
    if (std::string(name) != "write") EXPECT_EQ(PtMenuItemLeavesValues(item), 0);
  }
  PtAddCallback(field, Pt_CB_MENU, [](PtWidget_t*, void* data, PtCallbackInfo_t*) -> int {
    PtPositionMenu(static_cast<PtWidget_t*>(data), nullptr);
    PtRealizeWidget(static_cast<PtWidget_t*>(data));
    return Pt_CONTINUE;
  }, menu);
  PtSetResource(win, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_HELP | Ph_WM_CLOSE, Ph_WM_HELP | Ph_WM_CLOSE);
  PtSetResource(win, Pt_ARG_WINDOW_MANAGED_FLAGS, 0, Ph_WM_CLOSE);
  PtAddCallback(win, Pt_CB_WINDOW, [](PtWidget_t*, void* data, PtCallbackInfo_t* info) -> int {
    const auto* we = static_cast<PhWindowEvent_t*>(info->cbdata);
    static_cast<Commands*>(data)->ran.push_back(we->event_f == Ph_WM_HELP ? "window help" : "window close");
    return Pt_CONTINUE;
  }, &commands);
  Show();
  const struct {
    const char* item;  // chosen from the menu, else the window's own event
    unsigned long event;
    const char* ran;   // what ran, none when refused
  } cases[] = {
      {"help", 0, "help 66"},         {"exit", 0, "exit 66"}, {"write", 0, nullptr},
      {nullptr, Ph_WM_HELP, "window help"}, {nullptr, Ph_WM_CLOSE, "window close"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item ? c.item : c.ran);
    PtSetResource(field, Pt_ARG_NUMERIC_VALUE, 66L, 0);
    TypeOver(field, "45", 1);
    commands.ran.clear();
    if (c.item) {
      PtTestClickAt(field, 20, 10, Ph_BUTTON_MENU, 1);
      ASSERT_TRUE(PtMenuIsUp(menu));
      PtTestClick(PtTestFind(menu, c.item));
      PtTestWait(30);
      ASSERT_FALSE(PtMenuIsUp(menu));
    } else if (c.event == Ph_WM_CLOSE) {
      PtTestWindowClose(win);
    } else {
      PtTestWindowEvent(win, c.event, 0);
    }
    EXPECT_EQ(commands.ran, c.ran ? std::vector<std::string>{c.ran} : std::vector<std::string>{});
    EXPECT_EQ(told.size(), c.ran ? 0u : 1u);
    EXPECT_STREQ(PtTestText(field), "4");
  }
}

// A click on a widget that takes no focus and acts on the press (an up-down's arrow, a
// selectable label, a drawing with handlers of the pointer), a number field of the window showing
// a text it does not take: the field keeps the focus, so nothing was refused or told, and the
// widget acted on the value the field held before. The click is refused there in words as Enter
// is, the typing kept, and acts on nothing; once the field shows a number it takes, it acts.
TEST_F(NumberFields, AClickThatLeavesTheFocusInARefusedNumberActsOnNothing) {
  PtWidget_t* field = Whole("field", 10, 10, false);
  PtWidget_t* arrows = Make(PtUpDown, "arrows", 150, 10, true, 20);
  PtWidget_t* label = SelectableLabel("label", 10, 50);
  PtWidget_t* raw = Make(PtRaw, "raw", 150, 50, false);
  PtAddEventHandler(raw, Ph_EV_BUT_PRESS, [](PtWidget_t* w, void* data, PtCallbackInfo_t*) -> int {
    static_cast<std::vector<std::string>*>(data)->push_back(ApName(w));
    return Pt_CONTINUE;
  }, &pressed);
  Show();
  for (PtWidget_t* w : {arrows, label, raw}) {
    SCOPED_TRACE(ApName(w));
    PtSetResource(field, Pt_ARG_NUMERIC_VALUE, 66L, 0);
    TypeOver(field, "45", 1);
    PtTestClick(w);
    EXPECT_TRUE(pressed.empty());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("целое число от 10 до 1000: «4» не принято."), std::string::npos) << told[0];
    EXPECT_STREQ(PtTestText(field), "4");
    EXPECT_EQ(PtGetLong(field, Pt_ARG_NUMERIC_VALUE), 66);
    TypeOver(field, "40");
    PtTestClick(w);
    EXPECT_EQ(pressed, std::vector<std::string>{ApName(w)});
    EXPECT_TRUE(told.empty());
  }
}

// The same click as the operator makes it: the button let go while the box that refused the press
// is up, the release going to the window the box blocks. The press's release was waited for
// still, and the next click's release was taken for it: that click, on the number mended, acted
// on nothing (a button stayed drawn pressed, a drawing had a press without its release); only a
// third acted. Refused so, by the click itself or by the field told on leaving (a button, which
// takes the focus), the next click acts.
TEST_F(NumberFields, TheClickAfterARefusedOneActsWhenItsButtonWasLetGoDuringTheBox) {
  PtWidget_t* field = Whole("field", 10, 10, false);
  PtWidget_t* arrows = Make(PtUpDown, "arrows", 150, 10, true, 20);
  PtWidget_t* label = SelectableLabel("label", 10, 50);
  PtWidget_t* raw = Make(PtRaw, "raw", 150, 50, false);
  PtAddEventHandler(raw, Ph_EV_BUT_PRESS | Ph_EV_BUT_RELEASE, [](PtWidget_t* w, void* data, PtCallbackInfo_t* info) -> int {
    const bool released = info->event && info->event->type == Ph_EV_BUT_RELEASE;
    static_cast<std::vector<std::string>*>(data)->push_back(std::string(ApName(w)) + (released ? " let go" : ""));
    return Pt_CONTINUE;
  }, &pressed);
  PtWidget_t* apply = Make(PtButton, "apply", 10, 90, true, 80);
  Show();
  for (PtWidget_t* w : {arrows, label, raw, apply}) {
    SCOPED_TRACE(ApName(w));
    PtSetResource(field, Pt_ARG_NUMERIC_VALUE, 66L, 0);
    TypeOver(field, "45", 1);
    Press(w);
    EXPECT_TRUE(pressed.empty());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("«4» не принято."), std::string::npos) << told[0];
    TypeOver(field, "40");
    PtTestClick(w);
    const std::vector<std::string> acted =
        w == raw ? std::vector<std::string>{"raw", "raw let go"} : std::vector<std::string>{ApName(w)};
    EXPECT_EQ(pressed, acted);
    EXPECT_TRUE(told.empty());
  }
}

// A number pasted is part of the typing, as one typed key by key: a text the field does not take
// typed after it went back to the pasted number (held meanwhile, told, and put back on leaving),
// never entered, in place of the value held before the typing. A paste of a text the field does
// not take goes back to that value too.
TEST_F(NumberFields, APastedNumberIsNoValueToGoBackTo) {
  PtWidget_t* whole = Whole("whole", 10, 10, false);
  PtWidget_t* real = Real("real", 150, 10, false);
  Show();
  const struct {
    PtWidget_t* field;
    std::vector<const char*> pasted;  // each over the whole text
    int backspaces;                   // after the pastes
    const char* shown;
    const char* back;
  } cases[] = {
      {whole, {"45"}, 1, "4", "66"},
      {whole, {"45", "5"}, 0, "5", "66"},
      {real, {"15"}, 1, "1", "20.5"},
      {real, {"15", "0.5"}, 0, "0.5", "20.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ApName(c.field)) + " «" + c.shown + "»");
    TypeOver(c.field, "");
    for (const char* pasted : c.pasted) {
      PtTestKey(c.field, 'a', Pk_KM_Ctrl);
      PtTestPaste(c.field, pasted);
    }
    for (int i = 0; i < c.backspaces; ++i) PtTestKey(c.field, Pk_BackSpace, 0);
    ASSERT_STREQ(PtTestText(c.field), c.shown);
    EXPECT_EQ(Value(c.field), std::stod(c.back));
    PtTestKey(c.field, Pk_Tab, 0);
    EXPECT_STREQ(PtTestText(c.field), c.back);
    EXPECT_EQ(Value(c.field), std::stod(c.back));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(std::string("прежнее значение ") + c.back), std::string::npos) << told[0];
  }
}

// A click on a panel group's other tab or on a list's row, a number field of the window showing a
// text it does not take. The tab takes no focus: the panel switched and the field, hidden with its
// panel, went back to the value it held without a word; a row of a list drawn by the program was
// chosen on the value the field held before. Each is refused in words as Enter is (the typing kept
// in the field, where the click leaves the focus there; a list that takes the focus is told as
// left) and acts on nothing; once the field shows a number it takes, the click acts. The panel
// switched from the keyboard likewise.
TEST_F(NumberFields, ATabOrAListRowClickedIsRefusedWhileANumberFieldShowsWhatItDoesNotTake) {
  PtWidget_t* tabs = Make(PtPanelGroup, "tabs", 10, 10, false, 280);
  PhArea_t area{{10, 10}, {280, 80}};
  PtSetResource(tabs, Pt_ARG_AREA, &area, 0);
  PtAddCallback(tabs, Pt_CB_PG_PANEL_SWITCHING, NoteActivated, &pressed);
  for (const char* title : {"Один", "Два"}) {
    PtWidget_t* pane = PtCreateWidget(PtPane, tabs, 0, nullptr);
    PtSetResource(pane, Pt_ARG_TITLE, title, 0);
  }
  into = PtWidgetChildFront(tabs);
  PtWidget_t* field = Whole("field", 10, 10, false);
  into = nullptr;
  PtWidget_t* list = Make(PtList, "list", 10, 100, false);
  const char* items[] = {"первый", "второй"};
  PtListAddItems(list, items, 2, 0);
  PtWidget_t* rows = Make(PtGenList, "rows", 150, 100, false);
  PtGenListItem_t row[2]{};
  row[0].size.h = row[1].size.h = 10;
  row[0].next = &row[1];
  PtGenListAddItems(rows, &row[0], nullptr);
  for (PtWidget_t* w : {list, rows}) PtAddCallback(w, Pt_CB_SELECTION, NoteActivated, &pressed);
  Show();
  const struct {
    PtWidget_t* clicked;
    const char* shown;  // by the field after the refusal
  } cases[] = {{tabs, "4"}, {rows, "4"}, {list, "66"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ApName(c.clicked));
    PtPanelGroupSwitch(tabs, 0);
    PtSetResource(field, Pt_ARG_NUMERIC_VALUE, 66L, 0);
    TypeOver(field, "45", 1);
    PtTestSelect(c.clicked, 2);
    EXPECT_TRUE(pressed.empty());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("целое число от 10 до 1000: «4» не принято."), std::string::npos) << told[0];
    EXPECT_STREQ(PtTestText(field), c.shown);
    EXPECT_EQ(PtGetLong(field, Pt_ARG_NUMERIC_VALUE), 66);
    EXPECT_TRUE(PtTestIsVisible(field));
    TypeOver(field, "40");
    PtTestSelect(c.clicked, 2);
    EXPECT_EQ(pressed, std::vector<std::string>{ApName(c.clicked)});
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(PtGetLong(field, Pt_ARG_NUMERIC_VALUE), 40);
  }
  // The panel switched from the keyboard (Ctrl+Tab in the field): refused as the tab's click.
  PtPanelGroupSwitch(tabs, 0);
  PtSetResource(field, Pt_ARG_NUMERIC_VALUE, 66L, 0);
  TypeOver(field, "45", 1);
  PtTestKey(field, Pk_Tab, Pk_KM_Ctrl);
  EXPECT_TRUE(pressed.empty());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("целое число от 10 до 1000: «4» не принято."), std::string::npos) << told[0];
  EXPECT_STREQ(PtTestText(field), "4");
  EXPECT_TRUE(PtTestIsVisible(field));
  TypeOver(field, "40");
  PtTestKey(field, Pk_Tab, Pk_KM_Ctrl);
  EXPECT_EQ(pressed, std::vector<std::string>{"tabs"});
  EXPECT_FALSE(PtTestIsVisible(field));
}

// The value a number field goes back to is the last it took (set by the program, entered, or
// left with), not a number met on the way: "45" typed over 66 and the field's pop-up menu opened
// and closed, a text the field does not take typed next went back to 45, as though the menu had
// taken it.
TEST_F(NumberFields, APopUpMenuClosedTakesNoNumberTypedOnTheWay) {
  PtWidget_t* whole = Whole("whole", 10, 10, false);
  PtWidget_t* real = Real("real", 150, 10, false);
  PtWidget_t* menu = PtCreateWidget(PtMenu, win, 0, nullptr);
  PtArg_t a[1];
  PtSetArg(&a[0], Pt_ARG_TEXT_STRING, "Записать", 0);
  PtCreateWidget(PtMenuButton, menu, 1, a);
  for (PtWidget_t* f : {whole, real})
    PtAddCallback(f, Pt_CB_MENU, [](PtWidget_t*, void* data, PtCallbackInfo_t*) -> int {
      PtPositionMenu(static_cast<PtWidget_t*>(data), nullptr);
      PtRealizeWidget(static_cast<PtWidget_t*>(data));
      return Pt_CONTINUE;
    }, menu);
  Show();
  const struct {
    PtWidget_t* field;
    const char* back;
  } cases[] = {{whole, "66"}, {real, "20.5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ApName(c.field));
    TypeOver(c.field, "45");
    PtTestClickAt(c.field, 20, 10, Ph_BUTTON_MENU, 1);
    ASSERT_TRUE(PtMenuIsUp(menu));
    PtTestKey(menu, Pk_Escape, 0);
    PtTestWait(30);
    ASSERT_FALSE(PtMenuIsUp(menu));
    PtTestKey(c.field, 'a', Pk_KM_Ctrl);
    PtTestType(c.field, "1");
    ASSERT_STREQ(PtTestText(c.field), "1");
    EXPECT_EQ(Value(c.field), std::stod(c.back));
    PtTestKey(c.field, Pk_Tab, 0);
    EXPECT_STREQ(PtTestText(c.field), c.back);
    EXPECT_EQ(Value(c.field), std::stod(c.back));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(std::string("прежнее значение ") + c.back), std::string::npos) << told[0];
  }
}

// Enter presses a dialog window's default button and Escape its cancel button; a field that
// acts on Enter itself keeps it, a multi-line text takes it as a line, and a button with the
// focus is the one Enter presses.
TEST_F(Loop, EnterPressesTheDefaultButtonAndEscapeTheCancelButton) {
  PhArea_t area{{100, 100}, {300, 120}};
  PtArg_t a[1];
  PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
  std::vector<std::string> pressed;
  auto make = [&](PtWidgetClassRef_t cls, const char* name, short x, short y) {
    PhArea_t r{{x, y}, {80, 24}};
    PtSetArg(&a[0], Pt_ARG_AREA, &r, 0);
    PtWidget_t* w = PtCreateWidget(cls, win, 1, a);
    ApSetName(w, name);
    PtAddCallback(w, Pt_CB_ACTIVATE, NoteActivated, &pressed);
    return w;
  };
  PtWidget_t* plain = PtCreateWidget(PtText, win, 0, nullptr);
  PtWidget_t* field = make(PtText, "field", 100, 10);
  PtWidget_t* lines = PtCreateWidget(PtMultiText, win, 0, nullptr);
  // Number fields activate on Enter as text fields do; one that does not act on it presses the
  // default button as before.
  PtWidget_t* real = make(PtNumericFloat, "real", 190, 10);
  PtWidget_t* whole = make(PtNumericInteger, "whole", 10, 45);
  PhArea_t bare_area{{100, 45}, {80, 24}};
  PtSetArg(&a[0], Pt_ARG_AREA, &bare_area, 0);
  PtWidget_t* bare = PtCreateWidget(PtNumericInteger, win, 1, a);
  PtWidget_t* apply = make(PtButton, "apply", 10, 80);
  PtWidget_t* other = make(PtButton, "other", 100, 80);
  PtWidget_t* cancel = make(PtButton, "cancel", 190, 80);
  PtRealizeWidget(win);
  PtTestWait(30);
  const struct {
    PtWidget_t* focus;
    unsigned long key;
    std::vector<std::string> pressed;
  } cases[] = {
      {plain, Pk_Return, {}},  // no dialog keys yet
      {plain, Pk_Escape, {}},
      {real, Pk_Return, {"real"}},
      {whole, Pk_KP_Enter, {"whole"}},
      {bare, Pk_Return, {}},
  };
  for (const auto& c : cases) {
    pressed.clear();
    PtGiveFocus(c.focus, nullptr);
    PtTestKey(c.focus, c.key, 0);
    EXPECT_EQ(pressed, c.pressed);
  }
  ASSERT_EQ(PtDialogButtons(win, apply, cancel), 0);
  const struct {
    PtWidget_t* focus;
    unsigned long key;
    std::vector<std::string> pressed;
  } dialog[] = {
      {plain, Pk_Return, {"apply"}},   {plain, Pk_KP_Enter, {"apply"}},
      {plain, Pk_Escape, {"cancel"}},  {field, Pk_Return, {"field"}},
      {field, Pk_Escape, {"cancel"}},  {lines, Pk_Return, {}},
      {other, Pk_Return, {"other"}},   {cancel, Pk_Return, {"cancel"}},
      {real, Pk_Return, {"real"}},     {whole, Pk_Return, {"whole"}},
      {bare, Pk_Return, {"apply"}},    {real, Pk_Escape, {"cancel"}},
  };
  for (const auto& c : dialog) {
    SCOPED_TRACE(ApName(c.focus));
    pressed.clear();
    PtGiveFocus(c.focus, nullptr);
    PtTestKey(c.focus, c.key, 0);
    EXPECT_EQ(pressed, c.pressed) << c.key;
  }
  // A ghosted default button is not pressed.
  PtSetResource(apply, Pt_ARG_FLAGS, Pt_GHOST | Pt_BLOCKED, Pt_GHOST | Pt_BLOCKED);
  pressed.clear();
  PtGiveFocus(plain, nullptr);
  PtTestKey(plain, Pk_Return, 0);
  EXPECT_TRUE(pressed.empty());
  // A pop-up menu over the dialog takes Escape itself: it closes, the dialog stays.
  PtWidget_t* menu = PtCreateWidget(PtMenu, win, 0, nullptr);
  PtSetArg(&a[0], Pt_ARG_TEXT_STRING, "Пункт", 0);
  PtCreateWidget(PtMenuButton, menu, 1, a);
  PtRealizeWidget(menu);
  PtTestWait(30);
  ASSERT_TRUE(PtMenuIsUp(menu));
  PtTestKey(menu, Pk_Escape, 0);
  PtTestWait(30);
  EXPECT_TRUE(pressed.empty());
  EXPECT_FALSE(PtWidgetIsAlive(menu) && PtMenuIsUp(menu));
  PtDestroyWidget(win);
}

// Enter taken by a field that tells a refusal in a box is spent there: the dialog's default
// button is not pressed as the key, left by the field, passes on to its parents after the box
// (which leaves no focus widget behind it). A field that does not act on Enter presses it.
TEST_F(Loop, AnEnterRefusedInABoxDoesNotPressTheDefaultButton) {
  PhArea_t area{{100, 100}, {300, 120}};
  PtArg_t a[1];
  PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
  PtWidget_t* pane = PtCreateWidget(PtGroup, win, 0, nullptr);
  std::vector<std::string> pressed;
  auto make = [&](PtWidgetClassRef_t cls, PtWidget_t* parent, const char* name, short y) {
    PhArea_t r{{10, y}, {120, 24}};
    PtSetArg(&a[0], Pt_ARG_AREA, &r, 0);
    PtWidget_t* w = PtCreateWidget(cls, parent, 1, a);
    ApSetName(w, name);
    return w;
  };
  const auto refuse = [](PtWidget_t* w, void* data, PtCallbackInfo_t*) -> int {
    static_cast<std::vector<std::string>*>(data)->push_back(ApName(w));
    PtNotice(w, nullptr, "", nullptr, "refused", nullptr, "OK", nullptr, 0);
    return Pt_CONTINUE;
  };
  PtWidget_t* field = make(PtText, pane, "field", 10);
  PtAddCallback(field, Pt_CB_ACTIVATE, refuse, &pressed);
  PtWidget_t* combo = make(PtComboBox, win, "combo", 40);
  const char* items[] = {"one", "two"};
  PtListAddItems(combo, items, 2, 0);
  PtAddCallback(combo, Pt_CB_ACTIVATE, refuse, &pressed);
  PtWidget_t* bare = make(PtText, pane, "bare", 70);
  PtWidget_t* apply = make(PtButton, win, "apply", 100);
  PtAddCallback(apply, Pt_CB_ACTIVATE, NoteActivated, &pressed);
  ASSERT_EQ(PtDialogButtons(win, apply, nullptr), 0);
  PtRealizeWidget(win);
  PtTestWait(30);
  const unsigned answer = PtAppAddTimer(20, 20, [](void*, unsigned) -> int {
    if (PtWidget_t* m = PtTestFind(nullptr, "message"); m && PtTestIsVisible(m))
      PtTestClick(PtTestFind(PtGetWindow(m), "btn1"));
    return Pt_CONTINUE;
  }, nullptr);
  const struct {
    PtWidget_t* w;
    std::vector<std::string> pressed;
  } cases[] = {{field, {"field"}}, {combo, {"combo"}}, {bare, {"apply"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ApName(c.w));
    pressed.clear();
    PtGiveFocus(c.w, nullptr);
    PtTestType(c.w, "x");
    PtTestKey(c.w, Pk_Return, 0);
    EXPECT_EQ(pressed, c.pressed);
  }
  PtAppRemoveTimer(answer);
  PtDestroyWidget(win);
}

namespace {

int CountCall(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  ++*static_cast<int*>(data);
  return Pt_CONTINUE;
}

}  // namespace

// A window raised to keep itself in view leaves the focus with the window the user works in;
// brought to the front, it takes the focus.
TEST_F(Loop, ARaisedWindowLeavesTheFocusWhereItIs) {
  PtWidget_t* work = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  PtWidget_t* list = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  int got = 0, lost = 0;
  PtAddCallback(work, Pt_CB_GOT_FOCUS, CountCall, &got);
  PtAddCallback(work, Pt_CB_LOST_FOCUS, CountCall, &lost);
  PtRealizeWidget(list);
  PtRealizeWidget(work);
  PtWindowFocus(work);
  ASSERT_TRUE(PtTestWaitUntil([&] { return got > 0; }, 5000));
  EXPECT_EQ(PtWindowToFront(list), 0);
  for (int i = 0; i < 5; ++i) PtProcessPending();
  EXPECT_EQ(lost, 0);
  PtWindowFocus(list);
  EXPECT_TRUE(PtTestWaitUntil([&] { return lost == 1; }, 5000));
  PtDestroyWidget(work);
  PtDestroyWidget(list);
}

// A window losing the keyboard tells whether another window of its own program took it (a
// dialog it opened, as the dialog comes up) or another program's window did.
TEST_F(Loop, AWindowLosingTheFocusTellsWhetherItsProgramKeptIt) {
  static std::vector<int> kept;
  kept.clear();
  PtWidget_t* work = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  PtAddCallback(work, Pt_CB_LOST_FOCUS, [](PtWidget_t* w, void*, PtCallbackInfo_t*) -> int {
    kept.push_back(PtFocusInOtherOwnWindow(w));
    return Pt_CONTINUE;
  }, nullptr);
  int got = 0;
  PtAddCallback(work, Pt_CB_GOT_FOCUS, CountCall, &got);
  PtRealizeWidget(work);
  PtWindowFocus(work);
  ASSERT_TRUE(PtTestWaitUntil([&] { return got == 1; }, 5000));
  EXPECT_EQ(PtFocusInOtherOwnWindow(work), 0);
  PtWidget_t* dialog = PtCreateWidget(PtWindow, work, 0, nullptr);
  PtRealizeWidget(dialog);
  ASSERT_TRUE(PtTestWaitUntil([&] { return !kept.empty(); }, 5000));
  EXPECT_EQ(kept, std::vector<int>{1});
  EXPECT_EQ(PtFocusInOtherOwnWindow(work), 1);
  PtDestroyWidget(dialog);
  PtWindowFocus(work);
  ASSERT_TRUE(PtTestWaitUntil([&] { return got == 2; }, 5000));
  // Another program's window takes the keyboard.
  PtTestWindowEvent(work, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  EXPECT_EQ(kept, (std::vector<int>{1, 0}));
  PtDestroyWidget(work);
}


// A pop-up menu opened from a text field's focus callback borrows the keyboard while it is up:
// the field's focus callbacks do not run as the menu opens and closes (else the menu would open
// again at once, and no choice could ever be taken), and the chosen item is activated. Another
// window taking the keyboard and giving it back leaves the field's focus as it was too.
TEST_F(Loop, APopUpMenuOrAnotherWindowLeavesTheFocusOfTheFieldUnderIt) {
  PhArea_t area{{100, 100}, {300, 120}};
  PtArg_t a[1];
  PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
  PhArea_t r{{10, 10}, {200, 24}};
  PtSetArg(&a[0], Pt_ARG_AREA, &r, 0);
  PtWidget_t* field = PtCreateWidget(PtText, win, 1, a);
  int got = 0, lost = 0, chosen = 0;
  PtAddCallback(field, Pt_CB_GOT_FOCUS, CountCall, &got);
  PtAddCallback(field, Pt_CB_LOST_FOCUS, CountCall, &lost);
  PtRealizeWidget(win);
  PtTestWait(30);
  PtTestClickAt(field, 20, 10, Ph_BUTTON_SELECT, 1);
  ASSERT_EQ(got, 1);
  for (bool choose : {false, true}) {
    SCOPED_TRACE(choose ? "an item chosen" : "closed with Escape");
    PtWidget_t* menu = PtCreateWidget(PtMenu, win, 0, nullptr);
    PtSetArg(&a[0], Pt_ARG_TEXT_STRING, "Пункт", 0);
    PtWidget_t* item = PtCreateWidget(PtMenuButton, menu, 1, a);
    PtAddCallback(item, Pt_CB_ACTIVATE, CountCall, &chosen);
    PtPositionMenu(menu, nullptr);
    PtRealizeWidget(menu);
    PtTestWait(30);
    ASSERT_TRUE(PtMenuIsUp(menu));
    if (choose) PtTestClick(item);
    else PtTestKey(menu, Pk_Escape, 0);
    PtTestWait(30);
    EXPECT_FALSE(PtWidgetIsAlive(menu) && PtMenuIsUp(menu));
    EXPECT_EQ(got, 1);
    EXPECT_EQ(lost, 0);
    if (PtWidgetIsAlive(menu)) PtDestroyWidget(menu);
  }
  EXPECT_EQ(chosen, 1);

  PhArea_t elsewhere{{500, 100}, {200, 100}};
  PtSetArg(&a[0], Pt_ARG_AREA, &elsewhere, 0);
  PtWidget_t* other = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
  PtWidget_t* other_field = PtCreateWidget(PtText, other, 0, nullptr);
  int other_got = 0;
  PtAddCallback(other_field, Pt_CB_GOT_FOCUS, CountCall, &other_got);
  PtRealizeWidget(other);
  PtTestWait(30);
  PtGiveFocus(other_field, nullptr);  // told once, when its window has the keyboard
  for (PtWidget_t* front : {other, win, other, win}) {
    PtWindowFocus(front);
    PtTestWait(30);
  }
  EXPECT_EQ(got, 1);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(other_got, 1);
  PtDestroyWidget(other);
  PtDestroyWidget(win);
}

// Started under a decimal-comma locale, a program with windows still writes and reads numbers
// in the one form its files, requests and the plant use; the rest of the locale is the user's.
static void StartUnderRussianLocale() {
  setenv("LC_ALL", "ru_RU.UTF-8", 1);
  if (PtInit("locale_test") != 0) _exit(2);
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", 3.5);
  if (std::strcmp(text, "3.5") != 0) _exit(3);
  if (std::strtod("3.25", nullptr) != 3.25) _exit(4);
  double read = 0;
  if (std::sscanf("0.5", "%lf", &read) != 1 || read != 0.5) _exit(5);
  // Month names as the programs without windows write them.
  struct tm day {};
  day.tm_mday = 1;
  day.tm_year = 70;
  char month[32];
  std::strftime(month, sizeof month, "%d %b %Y", &day);
  if (std::strcmp(month, "01 Jan 1970") != 0) _exit(7);
  // Letters are still the user's: the character type stays UTF-8.
  const char* ctype = std::setlocale(LC_CTYPE, nullptr);
  if (ctype == nullptr || std::strstr(ctype, "UTF-8") == nullptr) _exit(6);
  _exit(0);
}

TEST(Locale, NumbersKeepTheirFormUnderADecimalCommaLocale) {
  if (std::setlocale(LC_ALL, "ru_RU.UTF-8") == nullptr) {
    GTEST_SKIP() << "the locale ru_RU.UTF-8 is not made on this machine (test.sh makes it)";
  }
  std::setlocale(LC_ALL, "C");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StartUnderRussianLocale(), ::testing::ExitedWithCode(0), "");
}

// Tab in a multi-line text goes to the next field, as in every other field: typed in, it ended
// up in the text (a lockout's reason quoted to other operators) and no key reached the buttons.
TEST_F(Loop, TabLeavesAMultiLineText) {
  PhArea_t area{{100, 100}, {400, 200}};
  PtArg_t a[1];
  PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
  PhArea_t place{{10, 10}, {200, 80}};
  PtSetArg(&a[0], Pt_ARG_AREA, &place, 0);
  PtWidget_t* reason = PtCreateWidget(PtMultiText, win, 1, a);
  place = PhArea_t{{10, 120}, {100, 24}};
  PtSetArg(&a[0], Pt_ARG_AREA, &place, 0);
  PtWidget_t* ok = PtCreateWidget(PtButton, win, 1, a);
  PtRealizeWidget(win);
  PtWindowFocus(win);
  PtGiveFocus(reason, nullptr);
  PtTestWait(30);
  ASSERT_EQ(PtContainerFindFocus(nullptr), reason);
  PtTestType(reason, "Ремонт");
  PtTestKey(PtContainerFindFocus(nullptr), Pk_Tab, 0);
  PtTestWait(10);
  EXPECT_STREQ(PtTestText(reason), "Ремонт");
  EXPECT_EQ(PtContainerFindFocus(nullptr), ok);
  PtDestroyWidget(win);
}

// Fields made from the bottom of a form up take the keyboard from the top down all the same,
// and from the left in a row, once the form asks for the order of their places.
TEST_F(Loop, TabFollowsThePlacesOfTheFieldsWhateverOrderTheyWereMadeIn) {
  PhArea_t area{{100, 100}, {400, 200}};
  PtArg_t a[1];
  PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
  PtWidget_t* pane = PtCreateWidget(PtPane, win, 1, a);
  // Made in this order: the lowest row first, the right field of a row before the left one.
  const PhArea_t places[] = {{{10, 130}, {100, 24}}, {{200, 70}, {100, 24}},
                             {{10, 70}, {100, 24}},  {{10, 10}, {100, 24}}};
  std::vector<PtWidget_t*> made;
  for (const PhArea_t& r : places) {
    PtSetArg(&a[0], Pt_ARG_AREA, &r, 0);
    made.push_back(PtCreateWidget(PtText, pane, 1, a));
  }
  PtCreateWidget(PtLabel, pane, 0, nullptr);  // takes no keyboard
  PtRealizeWidget(win);
  PtWindowFocus(win);
  PtTestWait(30);
  ASSERT_EQ(PtFocusOrderByPlace(pane), 0);
  const std::vector<PtWidget_t*> expected = {made[3], made[2], made[1], made[0]};
  PtGiveFocus(expected[0], nullptr);
  PtTestWait(30);
  ASSERT_EQ(PtContainerFindFocus(nullptr), expected[0]);
  for (size_t i = 1; i < expected.size(); ++i) {
    PtTestKey(PtContainerFindFocus(nullptr), Pk_Tab, 0);
    PtTestWait(10);
    EXPECT_EQ(PtContainerFindFocus(nullptr), expected[i]) << "after Tab " << i;
  }
  PtDestroyWidget(win);
}
