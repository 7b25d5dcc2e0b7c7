// Dialogs from window pictures over a parent window, answered by clicks, typing, Enter, Escape
// or the window manager's close: the common procedure, the text entry, the print dialog and
// the progress window; picture modules in a container and the message box.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "platform/gui/draw.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/print.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvpict.h"
#include "toolkit/tests/qvdialog_fixture.h"

namespace {

using dovrel::test::ReadFile;
using dovrel::test::WriteFile;

// Exercises the dialogs from the caller's side. Most tests hand Answered a window name, a function
// that acts on the open window and the call that opens it, then check the call's result, the
// caller's data and that the parent is usable again. In these tests an applied dialog gives 1, a
// dismissed one 0 and a failed one -1. The progress window is driven differently: its display call
// returns while the window stays up, and later update calls change or end it. Text passed to the
// toolkit goes through Cp866, while widgets are read back as UTF-8.
std::string Cp866(const char* utf8) {
  // The UTF-8 length is enough room, since a CP866 character takes one byte and a UTF-8 one at
  // least one: "Ещё" is 6 bytes here and 3 after conversion, plus the terminating zero.
  std::vector<char> out(strlen(utf8) + 1);
  unc_to_cp866(utf8, out.data(), (int)out.size());
  return out.data();
}

class QvPictTest : public qvtest::DialogTest {
 protected:
  void SetUp() override {
    // These are the pictures the dialogs take when the caller passes no file name, as the error
    // texts checked below show for two of them.
    Install("qvpict_test", {"print_dialog.wgtd", "Qvtext_window.wgtd", "Qvprogress_window.wgtd"});
  }
};

TEST_F(QvPictTest, ParentBlockedWhileOpenAndOneDialogOfAKind) {
  char text[301] = "start";
  bool blocked = false;
  // Neither outcome of a dialog is -5, so the later check for 0 also proves that the function
  // acting on the window ran.
  int second = -5;
  int r = Answered("Qvtext_window", [&](PtWidget_t* w) {
    blocked = ParentBlocked();
    char other[301] = "x";
    // Called while the first dialog is still open: it must return at once with 0, the same value
    // as a cancel, and open nothing. It has its own buffer, so it cannot disturb the text of the
    // first.
    second = Qvdisp_text_dial(parent_, nullptr, nullptr, nullptr, other, 10);
    EXPECT_STREQ(PtTestText(w), "Заголовок");
    PtTestClick(PtTestFind(w, "text_apply"));
  }, [&] { return Qvdisp_text_dial(parent_, nullptr, Cp866("Заголовок").c_str(), nullptr, text, 20); });
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(blocked);
  EXPECT_EQ(second, 0);
  EXPECT_TRUE(ParentFree());
  EXPECT_EQ(ApGetWidgetPtr(nullptr, "Qvtext_window"), nullptr);
  // Apply without typing gives 1 but hands back the starting text unchanged.
  EXPECT_STREQ(text, "start");
}

TEST_F(QvPictTest, MissingPictureFailsAndLeavesTheParentAlone) {
  char text[301] = "keep";
  // Called directly, not through Answered, because no window is expected to open and there is
  // nothing to answer.
  EXPECT_EQ(Qvdisp_text_dial(parent_, "none.wgtd", nullptr, nullptr, text, 10), -1);
  EXPECT_NE(strstr(PW_err_msg, "none.wgtd"), nullptr) << PW_err_msg;
  EXPECT_STREQ(text, "keep");
  EXPECT_TRUE(ParentFree());
  // A picture that lacks a widget of the dialog: nothing of it is left.
  ASSERT_TRUE(WriteFile(install_ / "Pict/broken.wgtd",
                        "PtWindow\n1\nQvtext_window\ndim\n200,50\nPtText\n2\ntext_string\n"));
  EXPECT_EQ(Qvdisp_text_dial(parent_, "broken.wgtd", nullptr, nullptr, text, 10), -1);
  EXPECT_NE(strstr(PW_err_msg, "broken.wgtd"), nullptr) << PW_err_msg;
  // The broken picture names its window like the real one, so this lookup would find a half-built
  // window left behind.
  EXPECT_EQ(ApGetWidgetPtr(nullptr, "Qvtext_window"), nullptr);
  EXPECT_TRUE(ParentFree());
  // Every dialog with an installation that has no pictures.
  dovrel::test::TempDir empty;
  // From here the run directory points at an empty tree, so even the default pictures cannot be
  // found.
  snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", empty.path().c_str());
  // Cleared so that the picture name looked for next can only come from the call that follows, not
  // from the broken.wgtd failure.
  PW_err_msg[0] = '\0';
  EXPECT_EQ(disp_print_info_dial(parent_, nullptr, nullptr, nullptr), -1);
  EXPECT_NE(strstr(PW_err_msg, "print_dialog.wgtd"), nullptr) << PW_err_msg;
  EXPECT_EQ(disp_progress_dial(parent_, nullptr, nullptr, nullptr, 0, "%", 0, 100, nullptr), -1);
  EXPECT_NE(strstr(PW_err_msg, "Qvprogress_window.wgtd"), nullptr) << PW_err_msg;
  // The result equals the last argument in each update call of these tests, window or no window: 0
  // here, 1 where the progress test passes 1.
  EXPECT_EQ(update_progress_dial(0, 5, nullptr, 0), 0);  // none shown
  EXPECT_EQ(Qvdisp_text_dial(parent_, nullptr, nullptr, nullptr, text, 10), -1);
  EXPECT_TRUE(ParentFree());
  // Looks at the parent's children directly, which catches a leftover window whatever its name.
  EXPECT_EQ(PtWidgetChildFront(parent_), nullptr);
}

TEST_F(QvPictTest, TextDialogAnswers) {
  const std::string pump = Cp866("Насос 2, ёмкость");
  // Each row gives the starting text and length limit, the action on the open dialog, and then the
  // expected result, the caller's text afterwards and the limit set on the entry widget.
  const struct {
    const char* name;
    short maxlen;
    std::string start;
    std::function<void(PtWidget_t*)> act;
    int result;
    std::string text;
    long max_shown;
  } cases[] = {
      {"maxlen 0 acts as 300", 0, "abc", [](PtWidget_t* w) { PtTestClick(PtTestFind(w, "text_cancel")); }, 0, "abc", 300},
      {"maxlen 500 acts as 300", 500, "abc", [](PtWidget_t* w) { PtTestClick(PtTestFind(w, "text_apply")); }, 1, "abc", 300},
      {"maxlen 5 keeps 5 of 8 typed, Enter applies", 5, "",
       [](PtWidget_t* w) {
         PtWidget_t* t = PtTestFind(w, "text_string");
         // Eight characters go in with a limit of 5, so "fgh" is dropped while typing and Enter
         // hands back "abcde".
         PtTestType(t, "abcdefgh");
         PtTestKey(t, Pk_Return, 0);
       }, 1, "abcde", 5},
      {"typed then Apply", 20, "old",
       [](PtWidget_t* w) {
         PtWidget_t* t = PtTestFind(w, "text_string");
         // The entry opens holding "old"; it is emptied first so that the typed word replaces that
         // text and does not join it.
         PtSetResource(t, Pt_ARG_TEXT_STRING, "", 0);
         PtTestType(t, "новое");
         PtTestClick(PtTestFind(w, "text_apply"));
       }, 1, Cp866("новое"), 20},
      {"Cancel keeps the caller's text", 20, "old",
       [](PtWidget_t* w) {
         PtTestType(PtTestFind(w, "text_string"), "xyz");
         PtTestClick(PtTestFind(w, "text_cancel"));
       }, 0, "old", 20},
      {"Escape cancels", 20, "old",
       [](PtWidget_t* w) {
         PtWidget_t* t = PtTestFind(w, "text_string");
         PtTestType(t, "xyz");
         PtTestKey(t, Pk_Escape, 0);
       }, 0, "old", 20},
      {"close cancels", 20, "old",
       [](PtWidget_t* w) {
         PtTestType(PtTestFind(w, "text_string"), "xyz");
         PtTestWindowClose(w);
       }, 0, "old", 20},
      {"Cyrillic comes back as it was", 40, pump,
       [](PtWidget_t* w) {
         // The caller's buffer is CP866 but the widget must show UTF-8. Enter then converts back,
         // and the row expects the same bytes as at the start.
         EXPECT_STREQ(PtTestText(PtTestFind(w, "text_string")), "Насос 2, ёмкость");
         PtTestKey(PtTestFind(w, "text_string"), Pk_Return, 0);
       }, 1, pump, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 300 characters and the terminating zero, matching the highest limit the dialog sets, as the
    // first two rows show.
    char text[301];
    snprintf(text, sizeof text, "%s", c.start.c_str());
    // Stays -1 if the window never opens, which no row expects.
    long max_shown = -1;
    int r = Answered("Qvtext_window", [&](PtWidget_t* w) {
      max_shown = PtGetLong(PtTestFind(w, "text_string"), Pt_ARG_MAX_LENGTH);
      c.act(w);
    }, [&] { return Qvdisp_text_dial(parent_, nullptr, nullptr, nullptr, text, c.maxlen); });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(std::string(text), c.text);
    EXPECT_EQ(max_shown, c.max_shown);
    EXPECT_TRUE(ParentFree());
  }
}

TEST_F(QvPictTest, PrintDialogUsesAndKeepsThePrintSettings) {
  // The settings are global, so they are reset to keep earlier use from deciding the values
  // checked below.
  PrtInfo = PrintInfo{};
  std::string out = install_ / "page.bmp";
  int r = Answered("print_dialog", [&](PtWidget_t* w) {
    PtWidget_t* resize = PtTestFind(w, "print_resize");
    EXPECT_TRUE(PtGetLong(resize, Pt_ARG_FLAGS) & Pt_BLOCKED);  // shown, not changed
    // On/off buttons are pressed on their indicator.
    PtTestClickAt(resize, 6, 10, Ph_BUTTON_SELECT, 1);
    PtTestClickAt(PtTestFind(w, "print_white_bkgd"), 6, 10, Ph_BUTTON_SELECT, 1);
    PtWidget_t* printer = PtTestFind(w, "print_printer");
    const char* const* names = nullptr;
    // The list counts from 1 and the name array from 0, hence i + 1 for the selection.
    int n = PpQueryPrinters(&names);
    for (int i = 0; i < n; ++i)
      if (strcmp(names[i], "bmp") == 0) PtTestSelect(printer, i + 1);
    PtTestType(PtTestFind(w, "print_file"), out.c_str());
    PtTestClick(PtTestFind(w, "print_apply"));
  }, [&] { return disp_print_info_dial(parent_, nullptr, nullptr, nullptr); });
  EXPECT_EQ(r, 1);
  // Stops the test here on failure, since the context is used by the calls below.
  ASSERT_NE(PrtInfo.pc, nullptr);
  EXPECT_EQ(PrtInfo.resize, 0);
  EXPECT_EQ(PrtInfo.white_bkgd, 1);
  EXPECT_EQ(PrtInfo.border, 0);
  EXPECT_TRUE(ParentFree());
  const void* v = nullptr;
  PpGetPC(PrtInfo.pc, Pp_PC_FILENAME, &v);
  EXPECT_EQ(std::string(static_cast<const char*>(v)), out);

  // A page printed with the context lands in the chosen file.
  PhPoint_t scale{-1000, -1000};
  PpSetPC(PrtInfo.pc, Pp_PC_SCALE, &scale, 0);
  PhDim_t size{40, 30};
  // Matches the rectangle drawn below, whose corners 0,0 and 39,29 are both included: 40 by 30.
  PpSetPC(PrtInfo.pc, Pp_PC_SOURCE_SIZE, &size, 0);
  // Drawing goes to the job only between start and end, and the file is read after the end, when
  // the page is complete.
  ASSERT_EQ(PpStartJob(PrtInfo.pc), 0);
  ASSERT_EQ(PpContinueJob(PrtInfo.pc), 0);
  PgSetFillColor(Pg_BLUE);
  PgDrawIRect(0, 0, 39, 29, Pg_DRAW_FILL);
  ASSERT_EQ(PpEndJob(PrtInfo.pc), 0);
  // A BMP file begins with the letters "BM", so this also shows that the chosen printer was used.
  EXPECT_EQ(ReadFile(out).substr(0, 2), "BM");

  // The second time the same context shows; cancelling changes nothing.
  PpPrintContext_t* first = PrtInfo.pc;
  std::string shown_file;
  r = Answered("print_dialog", [&](PtWidget_t* w) {
    shown_file = PtTestText(PtTestFind(w, "print_file"));
    EXPECT_TRUE(PtTestIsSet(PtTestFind(w, "print_white_bkgd")));
    // Changes the border in the dialog before Escape, so the later check for 0 shows that the
    // change was dropped.
    PtTestClickAt(PtTestFind(w, "print_border"), 6, 10, Ph_BUTTON_SELECT, 1);
    PtTestKey(PtTestFind(w, "print_file"), Pk_Escape, 0);
  }, [&] { return disp_print_info_dial(parent_, nullptr, nullptr, nullptr); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(PrtInfo.pc, first);
  EXPECT_EQ(shown_file, out);
  EXPECT_EQ(PrtInfo.border, 0);

  // A record of the caller's own gets a context of its own.
  PrintInfo own{};
  // Differs from the global settings, where border is 0, so a set button proves that the dialog
  // reads the caller's record.
  own.border = 1;
  r = Answered("print_dialog", [&](PtWidget_t* w) {
    EXPECT_TRUE(PtTestIsSet(PtTestFind(w, "print_border")));
    PtTestWindowClose(w);
  }, [&] { return disp_print_info_dial(parent_, nullptr, nullptr, &own); });
  EXPECT_EQ(r, 0);
  // The context is made even though the dialog was closed without applying.
  EXPECT_NE(own.pc, nullptr);
  EXPECT_NE(own.pc, PrtInfo.pc);
  EXPECT_TRUE(ParentFree());
  // The caller owns this context and releases it; being distinct from PrtInfo.pc, its release
  // leaves the global one usable.
  PpReleasePC(own.pc);
}

TEST_F(QvPictTest, ProgressWindowShownUpdatedAndClosed) {
  EXPECT_EQ(update_progress_dial(0, 5, nullptr, 1), 1);  // none shown: nothing done
  // Returns 0 with the window still up, unlike the other dialogs, so the test goes on to inspect
  // it.
  ASSERT_EQ(disp_progress_dial(parent_, nullptr, Cp866("Символы").c_str(), nullptr, 10, "%", 0, 200,
                               Cp866("Загрузка").c_str()), 0);
  PtWidget_t* window = ApGetWidgetPtr(nullptr, "Qvprogress_window");
  ASSERT_NE(window, nullptr);
  PtTestWait(20);
  EXPECT_TRUE(PtTestIsVisible(window));
  EXPECT_TRUE(ParentBlocked());
  EXPECT_STREQ(PtTestText(window), "Символы");
  PtWidget_t* bar = PtTestFind(window, "progress_bar");
  EXPECT_EQ(PtGetLong(bar, Pt_ARG_GAUGE_VALUE), 10);
  EXPECT_EQ(PtGetLong(bar, Pt_ARG_GAUGE_MAXIMUM), 200);
  EXPECT_STREQ(PtGetString(bar, Pt_ARG_GAUGE_VALUE_SUFFIX), "%");
  EXPECT_STREQ(PtTestText(PtTestFind(window, "progress_label")), "Загрузка");
  // Centred on the parent.
  PhArea_t own{};
  PtWidgetArea(window, &own);
  PhPoint_t at{};
  PtWidgetOffset(parent_, &at);
  // The parent's offset plus 200 and 150 is its middle for a 400 by 300 window; the tolerance of 2
  // allows for halving odd sizes.
  EXPECT_NEAR(own.pos.x + own.size.w / 2, at.x + 200, 2);
  EXPECT_NEAR(own.pos.y + own.size.h / 2, at.y + 150, 2);

  // A second display call also reports 0, though it adds no window.
  EXPECT_EQ(disp_progress_dial(parent_, nullptr, nullptr, nullptr, 0, "%", 0, 100, nullptr), 0);
  int windows = 0;
  for (PtWidget_t* c = PtWidgetChildFront(parent_); c; c = PtWidgetBrotherInFront(c)) ++windows;
  EXPECT_EQ(windows, 1);  // the one shown stays the only one
  EXPECT_EQ(update_progress_dial(0, 120, Cp866("Ещё").c_str(), 0), 0);
  // The bar found before the second display call is still the live one, so the first window was
  // kept and not rebuilt.
  EXPECT_EQ(PtGetLong(bar, Pt_ARG_GAUGE_VALUE), 120);
  EXPECT_STREQ(PtTestText(PtTestFind(window, "progress_label")), "Ещё");
  // A last argument of 1 ends the window; with 0, as above, it stays up.
  EXPECT_EQ(update_progress_dial(0, 0, nullptr, 1), 1);
  PtTestWait(10);
  EXPECT_EQ(ApGetWidgetPtr(nullptr, "Qvprogress_window"), nullptr);
  EXPECT_TRUE(ParentFree());

  // The window manager's close ends it too; untitled, it has no title bar.
  PhPoint_t pos{50, 60};
  ASSERT_EQ(disp_progress_dial(parent_, nullptr, nullptr, &pos, 0, "%", 0, 100, nullptr), 0);
  window = ApGetWidgetPtr(nullptr, "Qvprogress_window");
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(PtGetLong(window, Pt_ARG_WINDOW_RENDER_FLAGS) & Ph_WM_RENDER_TITLE);
  PtWidgetArea(window, &own);
  // A given position replaces the centring.
  EXPECT_EQ(own.pos.x, 50);
  PtTestWindowClose(window);
  EXPECT_TRUE(ParentFree());
  EXPECT_EQ(update_progress_dial(0, 5, nullptr, 0), 0);
  EXPECT_EQ(ApGetWidgetPtr(nullptr, "Qvprogress_window"), nullptr);
}

TEST_F(QvPictTest, PictureReplacesTheContainersContents) {
  const char* pages =
      "PtWindow\n1\npage_a\ndim\n100,50\n"
      "PtLabel\n2\na_label\n"
      "PtWindow\n1\npage_b\ndim\n100,50\n"
      "PtButton\n2\nb_button\n";
  // Both pages come from this database, so it stays open until the last picture call and is closed
  // at the end.
  ApDBase_t* db = ApOpenDBaseText("pages", pages, -1);
  ASSERT_NE(db, nullptr);
  PtWidget_t* box = PtCreateWidget(PtContainer, parent_, 0, nullptr);
  QvDispPicture(box, "page_a", "xy", 2);
  EXPECT_NE(ApGetWidgetPtr(box, "a_label"), nullptr);
  intptr_t len = 0;
  const char* data = static_cast<const char*>(PtGetData(box, Pt_ARG_USER_DATA, &len));
  // Must hold before the next line builds a string from exactly two bytes.
  ASSERT_EQ(len, 2);
  EXPECT_EQ(std::string(data, 2), "xy");
  EXPECT_TRUE(PtWidgetIsRealized(box));
  QvDispPicture(box, "page_b", nullptr, 0);
  EXPECT_EQ(ApGetWidgetPtr(box, "a_label"), nullptr);
  EXPECT_NE(ApGetWidgetPtr(box, "b_button"), nullptr);
  EXPECT_TRUE(PtTestIsVisible(ApGetWidgetPtr(box, "b_button")));
  PtGetData(box, Pt_ARG_USER_DATA, &len);
  // No data with length 0 clears the "xy" of the previous page; it does not leave it in place.
  EXPECT_EQ(len, 0);
  QvDispPicture(nullptr, "page_a", "xy", 2);  // nothing happens
  ApCloseDBase(db);
}

TEST(QvMsgBox, ShowsTheTextAndEndsThroughItsCallback) {
  // Declared before the child process, so it is destroyed after it.
  dovrel::test::RunDir run;
  // The box runs in a process of its own, on Qt's offscreen platform, so no display is needed.
  dovrel::test::Child box(dovrel::test::BinPath("qvtoolkit_msgbox"), {"Нет связи с сервером", "OK"},
                          {"QT_QPA_PLATFORM=offscreen"});
  ASSERT_TRUE(box.ok());
  // 7 and not the 0 of an ordinary exit, so a child that merely finished would fail here.
  EXPECT_EQ(box.Wait(30000), 7);
}

}  // namespace
