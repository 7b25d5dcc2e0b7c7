// The walk that leaves a dialog without saving: every field changed, then its cancel button,
// Escape or the window's close; what was kept is as before and the dialog opened again shows
// what it showed. A dialog that keeps each change as it is made is found by the walk.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"

namespace {

struct Kept {
  std::string name = "Насос";
  long count = 7;
  bool alarm = true;
};

struct Dialog {
  Kept* kept = nullptr;
  Kept copy;          // what the fields change (a sound dialog)
  bool live = false;  // a faulty dialog: each change goes straight into *kept
  PtWidget_t* win = nullptr;
};

Kept& Edited(Dialog* d) { return d->live ? *d->kept : d->copy; }

int NameChanged(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  Edited(static_cast<Dialog*>(data)).name = PtGetString(w, Pt_ARG_TEXT_STRING);
  return Pt_CONTINUE;
}
int CountChanged(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  Edited(static_cast<Dialog*>(data)).count = PtGetLong(w, Pt_ARG_NUMERIC_VALUE);
  return Pt_CONTINUE;
}
int AlarmChanged(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  Edited(static_cast<Dialog*>(data)).alarm = (PtGetLong(w, Pt_ARG_FLAGS) & Pt_SET) != 0;
  return Pt_CONTINUE;
}
int Apply(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  auto* d = static_cast<Dialog*>(data);
  if (!d->live) *d->kept = d->copy;
  PtDestroyWidget(d->win);
  return Pt_CONTINUE;
}
int Drop(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  PtDestroyWidget(static_cast<Dialog*>(data)->win);
  return Pt_CONTINUE;
}

// The cancel button found by the dialog's keys, by its name or by its text.
enum class CancelKnownBy { Keys, Name, Text };

PtWidget_t* Open(Dialog* d, CancelKnownBy known = CancelKnownBy::Keys) {
  d->copy = *d->kept;
  PhArea_t area{{40, 40}, {320, 200}};
  PtArg_t a[1];
  PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
  d->win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
  PtSetResource(d->win, Pt_ARG_WINDOW_MANAGED_FLAGS, Pt_FALSE, Ph_WM_CLOSE);
  PtSetResource(d->win, Pt_ARG_WINDOW_NOTIFY_FLAGS, Pt_TRUE, Ph_WM_CLOSE);
  PtAddCallback(d->win, Pt_CB_WINDOW, Drop, d);
  int y = 10;
  auto make = [&](PtWidgetClassRef_t cls, const char* name) {
    PhArea_t r{{10, (short)y}, {200, 24}};
    y += 30;
    PtSetArg(&a[0], Pt_ARG_AREA, &r, 0);
    PtWidget_t* w = PtCreateWidget(cls, d->win, 1, a);
    ApSetName(w, name);
    return w;
  };
  PtWidget_t* name = make(PtText, "name");
  PtSetResource(name, Pt_ARG_TEXT_STRING, d->kept->name.c_str(), 0);
  PtAddCallback(name, Pt_CB_TEXT_CHANGED, NameChanged, d);
  PtWidget_t* count = make(PtNumericInteger, "count");
  PtSetResource(count, Pt_ARG_NUMERIC_MAX, 99L, 0);
  PtSetResource(count, Pt_ARG_NUMERIC_VALUE, d->kept->count, 0);
  PtAddCallback(count, Pt_CB_NUMERIC_CHANGED, CountChanged, d);
  PtWidget_t* alarm = make(PtToggleButton, "alarm");
  PtSetResource(alarm, Pt_ARG_TEXT_STRING, "Тревога", 0);
  PtSetResource(alarm, Pt_ARG_FLAGS, d->kept->alarm ? Pt_SET : 0L, Pt_SET);
  PtAddCallback(alarm, Pt_CB_ACTIVATE, AlarmChanged, d);
  PtWidget_t* ok = make(PtButton, "ok");
  PtSetResource(ok, Pt_ARG_TEXT_STRING, "Применить", 0);
  PtAddCallback(ok, Pt_CB_ACTIVATE, Apply, d);
  PtWidget_t* cancel = make(PtButton, known == CancelKnownBy::Name ? "btn_cancel" : "quit");
  PtSetResource(cancel, Pt_ARG_TEXT_STRING, known == CancelKnownBy::Text ? "Отмена" : "Выйти", 0);
  PtAddCallback(cancel, Pt_CB_ACTIVATE, Drop, d);
  if (known == CancelKnownBy::Keys) PtDialogButtons(d->win, ok, cancel);
  PtRealizeWidget(d->win);
  PtTestWait(20);
  return d->win;
}

class HarnessCancel : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(PtInit("harness_cancel_test"), 0); }
  void TearDown() override {
    for (PtWidget_t* w = PtTestFind(nullptr, "name"); w; w = PtTestFind(nullptr, "name")) {
      PtDestroyWidget(PtGetWindow(w));
      PtProcessPending();
    }
  }
};

// Each way of leaving keeps what was kept; the dialog opened again shows what it showed.
TEST_F(HarnessCancel, LeftWithoutSavingKeepsWhatWasKept) {
  for (PtTestLeaving how : PtTestLeavings) {
    SCOPED_TRACE(PtTestLeavingName(how));
    Kept kept;
    Dialog d;
    d.kept = &kept;
    PtWidget_t* win = Open(&d);
    std::vector<PtTestField> shown = PtTestReadFields(win);
    std::vector<std::string> keys;
    for (const PtTestField& f : shown) keys.push_back(f.key + "=" + f.typed);
    EXPECT_EQ(keys, (std::vector<std::string>{"name=Насос", "count=7", "alarm=1"}));
    PtTestFillOptions options;
    options.choice = PtTestMinimum;
    EXPECT_EQ(PtTestFillFields(win, options).size(), 3u);
    ASSERT_EQ(PtTestLeaveUnsaved(win, how), 0);
    EXPECT_FALSE(PtWidgetIsAlive(win));
    EXPECT_EQ(kept.name, "Насос");
    std::vector<std::string> wrong = PtTestCompareFields(Open(&d), shown);
    EXPECT_TRUE(wrong.empty()) << PtTestJoin(wrong);
    PtDestroyWidget(d.win);
    PtProcessPending();
  }
}

// A dialog that puts each change in place as it is made is told by the fields it changed.
TEST_F(HarnessCancel, ADialogEditingTheLiveObjectIsFound) {
  Kept kept;
  Dialog d;
  d.kept = &kept;
  d.live = true;
  PtWidget_t* win = Open(&d);
  std::vector<PtTestField> shown = PtTestReadFields(win);
  PtTestFillOptions options;
  options.choice = PtTestMinimum;
  PtTestFillFields(win, options);
  ASSERT_EQ(PtTestLeaveUnsaved(win, PtTestByCancel), 0);
  std::vector<std::string> wrong = PtTestCompareFields(Open(&d), shown);
  ASSERT_EQ(wrong.size(), 3u) << PtTestJoin(wrong);
  EXPECT_EQ(wrong[0], "name (text): typed «Насос», shows «№А»");
  PtDestroyWidget(d.win);
  PtProcessPending();
}

// The cancel button is found by the dialog's keys, by a name holding "cancel" or by its text;
// a window without one has none to press.
TEST_F(HarnessCancel, TheCancelButtonIsFoundByKeysNameOrText) {
  for (CancelKnownBy known : {CancelKnownBy::Keys, CancelKnownBy::Name, CancelKnownBy::Text}) {
    Kept kept;
    Dialog d;
    d.kept = &kept;
    PtWidget_t* win = Open(&d, known);
    PtWidget_t* cancel = PtTestFindCancel(PtTestFind(win, "count"));
    ASSERT_NE(cancel, nullptr) << (int)known;
    EXPECT_STRNE(ApName(cancel), "ok");
    PtDestroyWidget(win);
    PtProcessPending();
  }
  Kept kept;
  Dialog d;
  d.kept = &kept;
  PtWidget_t* win = Open(&d, CancelKnownBy::Text);
  PtSetResource(PtTestFind(win, "quit"), Pt_ARG_TEXT_STRING, "Выйти", 0);
  EXPECT_EQ(PtTestFindCancel(win), nullptr);
  EXPECT_EQ(PtTestLeaveUnsaved(win, PtTestByCancel), -1);
  PtDestroyWidget(win);
  PtProcessPending();
}

}  // namespace

namespace {

// An editor of two objects chosen in a list: the fields edit a copy of the object chosen, and a
// choice of the other with changes unsaved asks "save?" (yes / no / cancel). A faulty one leaves
// the count field as it was when another object is chosen.
struct Editor {
  Kept kept[2];
  Kept copy;
  int at = 0;
  bool dirty = false;
  bool keeps_count = false;  // the fault
  PtWidget_t* win = nullptr;
  PtWidget_t* list = nullptr;
  PtWidget_t* name = nullptr;
  PtWidget_t* count = nullptr;
  PtWidget_t* alarm = nullptr;
  bool showing = false;
};
Editor* gEditor = nullptr;

void Show(Editor* e) {
  e->showing = true;
  e->copy = e->kept[e->at];
  PtSetResource(e->name, Pt_ARG_TEXT_STRING, e->copy.name.c_str(), 0);
  if (!e->keeps_count) PtSetResource(e->count, Pt_ARG_NUMERIC_VALUE, e->copy.count, 0);
  else e->copy.count = PtGetLong(e->count, Pt_ARG_NUMERIC_VALUE);
  PtSetResource(e->alarm, Pt_ARG_FLAGS, e->copy.alarm ? Pt_SET : 0L, Pt_SET);
  e->showing = false;
  e->dirty = false;
}

int EditorChanged(PtWidget_t*, void*, PtCallbackInfo_t*) {
  Editor* e = gEditor;
  if (e->showing) return Pt_CONTINUE;
  e->copy.name = PtGetString(e->name, Pt_ARG_TEXT_STRING);
  e->copy.count = PtGetLong(e->count, Pt_ARG_NUMERIC_VALUE);
  e->copy.alarm = (PtGetLong(e->alarm, Pt_ARG_FLAGS) & Pt_SET) != 0;
  e->dirty = true;
  return Pt_CONTINUE;
}

int EditorChosen(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  Editor* e = gEditor;
  const int chosen = static_cast<PtListCallback_t*>(info->cbdata)->item_pos - 1;
  if (chosen == e->at || chosen < 0 || chosen > 1) return Pt_CONTINUE;
  if (e->dirty) {
    switch (PtAskQuestion(e->win, "Редактор", "Сохранить изменения?", nullptr, "Да", "Нет", "Отмена", 1)) {
      case 1: e->kept[e->at] = e->copy; break;
      case 2: break;
      default: PtListSelectPos(e->list, e->at + 1); return Pt_CONTINUE;
    }
  }
  e->at = chosen;
  Show(e);
  return Pt_CONTINUE;
}

PtWidget_t* OpenEditor(Editor* e) {
  gEditor = e;
  e->kept[1] = Kept{"Задвижка", 3, false};
  PhArea_t area{{40, 40}, {420, 220}};
  PtArg_t a[1];
  PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
  e->win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
  PhArea_t la{{220, 10}, {180, 80}};
  PtSetArg(&a[0], Pt_ARG_AREA, &la, 0);
  e->list = PtCreateWidget(PtList, e->win, 1, a);
  const char* items[] = {"Первый", "Второй"};
  PtListAddItems(e->list, items, 2, 0);
  PtListSelectPos(e->list, 1);
  PtAddCallback(e->list, Pt_CB_SELECTION, EditorChosen, e);
  PtWidget_t* pane = PtCreateWidget(PtPane, e->win, 0, nullptr);
  ApSetName(pane, "fields");
  PhArea_t pa{{0, 0}, {210, 200}};
  PtSetResource(pane, Pt_ARG_AREA, &pa, 0);
  int y = 10;
  auto make = [&](PtWidgetClassRef_t cls, const char* name) {
    PhArea_t r{{10, (short)y}, {190, 24}};
    y += 30;
    PtSetArg(&a[0], Pt_ARG_AREA, &r, 0);
    PtWidget_t* w = PtCreateWidget(cls, pane, 1, a);
    ApSetName(w, name);
    return w;
  };
  e->name = make(PtText, "name");
  PtAddCallback(e->name, Pt_CB_TEXT_CHANGED, EditorChanged, e);
  e->count = make(PtNumericInteger, "count");
  PtSetResource(e->count, Pt_ARG_NUMERIC_MIN, 0L, 0);
  PtSetResource(e->count, Pt_ARG_NUMERIC_MAX, 99L, 0);
  PtSetResource(e->count, Pt_ARG_NUMERIC_VALUE, e->kept[0].count, 0);
  PtAddCallback(e->count, Pt_CB_NUMERIC_CHANGED, EditorChanged, e);
  e->alarm = make(PtToggleButton, "alarm");
  PtSetResource(e->alarm, Pt_ARG_TEXT_STRING, "Тревога", 0);
  PtAddCallback(e->alarm, Pt_CB_ACTIVATE, EditorChanged, e);
  Show(e);
  PtRealizeWidget(e->win);
  PtTestWait(20);
  return e->win;
}

PtTestSwitch SwitchOver(Editor* e, PtTestSwitchAnswer answer, int button) {
  PtTestSwitch how;
  how.fields = [e] { return PtTestFind(e->win, "fields"); };
  how.choose_first = [e] { PtTestSelect(e->list, 1); };
  how.choose_other = [e] { PtTestSelect(e->list, 2); };
  how.options.choice = PtTestMinimum;
  how.answer = answer;
  how.button = button;
  return how;
}

}  // namespace

// Each answer to the question is what the editor does: yes keeps the typed values, no drops them,
// cancel (or Escape) stays on the first object with the values typed; the other object shows its
// own.
TEST_F(HarnessCancel, AnotherObjectChosenHalfWayIsAskedAbout) {
  const struct {
    PtTestSwitchAnswer answer;
    int button;
    const char* kept_name;
  } cases[] = {{PtTestSwitchSaves, 1, "№А"},
               {PtTestSwitchDiscards, 2, "Насос"},
               {PtTestSwitchStays, 3, "Насос"},
               {PtTestSwitchStays, 0, "Насос"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    Editor e;
    OpenEditor(&e);
    EXPECT_EQ(PtTestJoin(PtTestSwitchHalfWay(SwitchOver(&e, c.answer, c.button))), "");
    EXPECT_EQ(PtTestSwitchQuestions(), std::vector<std::string>{"Сохранить изменения?"});
    EXPECT_EQ(e.kept[0].name, c.kept_name);
    EXPECT_EQ(e.kept[1].name, "Задвижка");
    EXPECT_EQ(e.at, 0);
    PtDestroyWidget(e.win);
    PtProcessPending();
  }
}

// Told by the move: a value typed for the first object shown for the other, and a program that
// asks nothing where it should (or asks where it keeps each edit by design).
TEST_F(HarnessCancel, AValueCarriedToTheOtherObjectIsFound) {
  Editor e;
  e.keeps_count = true;
  OpenEditor(&e);
  std::vector<std::string> wrong = PtTestSwitchHalfWay(SwitchOver(&e, PtTestSwitchDiscards, 2));
  ASSERT_EQ(wrong.size(), 2u) << PtTestJoin(wrong);
  EXPECT_EQ(wrong[0], "other: count (integer): typed «7», shows «0»");
  EXPECT_EQ(wrong[1], "first (dropped): count (integer): typed «7», shows «0»");
  PtDestroyWidget(e.win);
  PtProcessPending();
  Editor sound;
  OpenEditor(&sound);
  wrong = PtTestSwitchHalfWay(SwitchOver(&sound, PtTestSwitchUnasked, 2));
  ASSERT_FALSE(wrong.empty());
  EXPECT_EQ(wrong[0], "asked 1 times on the switch, 0 wanted: «Сохранить изменения?»");
  PtDestroyWidget(sound.win);
  PtProcessPending();
}
