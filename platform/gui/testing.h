// Test support: drive windows headless (QT_QPA_PLATFORM=offscreen) as an operator would.
// Every action goes through the same input paths as real input and processes the events
// it causes before returning.
//
// What is typed is what is saved: a walk over a window (or a dialog's pane) that types into
// every editable field as the operator does, and a second walk that reads them back.
//   PtTestFillOptions options;                           // values at the fields' maxima
//   std::vector<PtTestField> typed = PtTestFillFields(window, options);
//   PtTestClick(PtTestFind(window, "Apply"));            // the program's own save
//   ... close it, open the object again in a new window (or in the program that reads it) ...
//   std::vector<std::string> wrong = PtTestCompareFields(reopened, typed);
//   EXPECT_TRUE(wrong.empty()) << PtTestJoin(wrong);     // one line per field, by its name
// and for "opened and saved unchanged changes no byte":
//   std::string before = PtTestFileBytes(path);  ... open, save ...
//   EXPECT_EQ(PtTestBytesDifference(before, PtTestFileBytes(path)), "");
// Fields are texts, multi-line texts, whole and real numbers, combo boxes, lists, toggles and
// on/off buttons that are shown, not blocked and (texts) editable. Each is clicked, its text
// selected and the value typed key by key, then left with Tab (or Enter); choices are picked
// with the pointer. A program that answers with message boxes needs a timer that answers them
// (PtTestCloseBoxes, or the test's own) while the walk runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/widgets.h"

// A widget by picture name (ApName) in root's family, or by its text when no name
// matches; root NULL searches every top-level widget.
PtWidget_t* PtTestFind(PtWidget_t* root, const char* name_or_text);
// A pointer click (press and release of the select button) in the middle of the widget,
// or at (x, y) within it; clicks 2 gives a double click.
int PtTestClick(PtWidget_t* widget);
int PtTestClickAt(PtWidget_t* widget, int x, int y, unsigned short button, int clicks);
// The same with keys held (Pk_KM_Shift, Pk_KM_Ctrl, Pk_KM_Alt): a Shift+click.
int PtTestClickWith(PtWidget_t* widget, int x, int y, unsigned short button, int clicks,
                    unsigned long key_mods);
int PtTestPress(PtWidget_t* widget, int x, int y, unsigned short button);
int PtTestRelease(PtWidget_t* widget, int x, int y, unsigned short button);
int PtTestMove(PtWidget_t* widget, int x, int y, unsigned short buttons);
// The mouse wheel turned by notches (positive: away from the operator) with the pointer at
// (x, y) within the widget, as the platform delivers it: a widget that takes the focus on a
// wheel turn is given it first, and a widget that leaves the turn passes it to its parent.
int PtTestWheel(PtWidget_t* widget, int x, int y, int notches);
// Types UTF-8 text (Cyrillic too) into the widget, character by character, as key events.
int PtTestType(PtWidget_t* widget, const char* utf8);
// Pastes UTF-8 text into the widget as the operator does: the text on the clipboard, then
// Ctrl+V in the widget (over its selection, or at its cursor).
int PtTestPaste(PtWidget_t* widget, const char* utf8);
// A key (Pk_* or a character code) with modifiers (Pk_KM_*).
int PtTestKey(PtWidget_t* widget, unsigned long key_sym, unsigned long key_mods);
// Selects item pos (1-based) of a list, combo box or generic list as the operator does; of a
// panel group, a click on its pos-th tab.
int PtTestSelect(PtWidget_t* widget, int pos);  // lists, combo boxes, the rows shown of trees
// The same with clicks presses (2: a double click) on a list's or file selector's row.
int PtTestSelectClicks(PtWidget_t* widget, int pos, int clicks);
// The text the widget shows (its text, title, selected item; a file selector's column titles
// joined by " / ") in UTF-8; "" when none.
const char* PtTestText(PtWidget_t* widget);
// The balloon the widget shows while the pointer rests on it (UTF-8); "" when none.
const char* PtTestBalloon(PtWidget_t* widget);
// The pointer resting on the widget until its balloon would show (its inflate function runs).
int PtTestHover(PtWidget_t* widget);
// The pointer rests on the widget (its balloon function runs): the balloon widget shown, NULL
// when none. PtTestLeave: the pointer leaves it (the balloon goes).
PtWidget_t* PtTestRest(PtWidget_t* widget);
int PtTestLeave(PtWidget_t* widget);
// Whether a toggle/on-off/button is set.
int PtTestIsSet(PtWidget_t* widget);
// Whether the widget is shown on the screen (realized and visible).
int PtTestIsVisible(PtWidget_t* widget);
// The window manager's close of a window (as the title bar's close button).
int PtTestWindowClose(PtWidget_t* window);
// The window manager's resize of a window to w x h, as the operator drags its frame.
int PtTestWindowResize(PtWidget_t* window, unsigned short w, unsigned short h);
// Other window-manager events: Ph_WM_FOCUS (state 0 gained / 1 lost), Ph_WM_TOFRONT...
int PtTestWindowEvent(PtWidget_t* window, unsigned long event_f, unsigned short state);
// Renders the widget (a window: its contents) to a PNG file. 0 on success.
int PtTestRender(PtWidget_t* widget, const char* png_path);
// The colour 0x00RRGGBB at (x, y) of the widget as rendered.
unsigned long PtTestPixel(PtWidget_t* widget, int x, int y);
// The ink of what is drawn in the rectangle (x0, y0)-(x1, y1) of the widget as rendered (a
// line's text, say): of its pixels, the colour that contrasts most with the given background
// (the background itself when nothing else is drawn there).
unsigned long PtTestInk(PtWidget_t* widget, int x0, int y0, int x1, int y1,
                        unsigned long background);
// Where the platform cannot embed a window in another process's: the console area of a region
// that a process keeps over the window known as parent (PtWindowNativeId there). 0, or -1 when
// none is published.
int PtTestEmbeddedArea(unsigned long parent, PhArea_t* area);
// How often the bell rang (PtBeep) since the process started.
int PtTestBellCount(void);
// The Qt widgets the process holds, those of destroyed widgets not yet deleted included.
int PtTestQtWidgetCount(void);
// Where a window's frame opens (the rule of PtWindowReserveBand): want the frame asked for,
// owner the frame of the window it belongs to (or NULL), others the frames of its program's
// shown windows, work the work area, step the title bar's height, of_kind non-zero for a window
// of a kind (PtWindowKind), others then its kind's windows too.
PhRect_t PtTestPlaceWindow(PhRect_t want, const PhRect_t* owner, const PhRect_t* others, int count,
                           PhRect_t work, int step, int of_kind);
// Presses a button ("print" or "cancel") of the next print selection dialog
// (PtPrintSelection) as soon as it is up; the dialog's own choices are left as they are.
void PtTestAnswerPrintSelection(const char* button);
// Processes pending events for up to msec milliseconds (timers included).
void PtTestWait(int msec);
// Processes events until *flag becomes non-zero or msec passes; returns *flag.
int PtTestWaitFor(const volatile int* flag, int msec);
// Processes events until done() holds or msec passes; returns done() at the end. Tests wait
// so on what they need (a box shown, a callback run), with room for a loaded machine.
bool PtTestWaitUntil(const std::function<bool()>& done, int msec);
// The period of a running widget timer (PtTimer) runs out now, as though its time had passed:
// it fires through its own path (its repeat arms it again) and the events that causes are
// processed. For a timer whose period is longer than a test may wait (minutes). 0, or -1 when
// the timer does not run (not realized, armed with 0 or gone).
int PtTestExpire(PtWidget_t* timer);

// Keeps a timer callback that clicks or waits (and so processes events, its own timer's too)
// from running again inside itself:
//   static bool busy = false;
//   PtTestNotWithin guard(busy);
//   if (!guard) return Pt_CONTINUE;
struct PtTestNotWithin {
  explicit PtTestNotWithin(bool& busy) : busy_(busy), first_(!busy) { busy = true; }
  ~PtTestNotWithin() {
    if (first_) busy_ = false;
  }
  PtTestNotWithin(const PtTestNotWithin&) = delete;
  PtTestNotWithin& operator=(const PtTestNotWithin&) = delete;
  explicit operator bool() const { return first_; }

 private:
  bool& busy_;
  bool first_;
};

// A timer callback that closes every message box it finds shown (fuzz tests, where damaged input
// may be told in a box nobody answers).
int PtTestCloseBoxes(void*, unsigned);

// ---- what is typed is what is saved ----
enum PtTestChoice { PtTestMaximum, PtTestMinimum, PtTestMiddle };
struct PtTestFillOptions {
  // Which value of each field's range: the maximum (texts: as long as the field takes, numbers:
  // the upper limit, choices: the last item, toggles: set), the minimum (a text of one or two
  // characters, the lower limit, the first item, cleared) or one in the middle (a real number
  // with every decimal the field shows).
  PtTestChoice choice = PtTestMaximum;
  // Characters typed into a text field that sets no limit of its own.
  int unlimited_length = 80;
  // Each text and number is left with Enter instead of Tab.
  bool enter = false;
  // Widgets (and their families) to leave alone; none when empty.
  std::function<bool(PtWidget_t*)> skip;
  // Each text (single and multi-line), once typed, is edited in the middle before it is left
  // (PtTestEditInMiddle): what is recorded as typed is the text those edits give.
  bool edit_in_middle = false;
};
struct PtTestField {
  std::string key;    // the widget's name (or class) and, from the second of that name on, "#n"
  std::string kind;   // "text", "multitext", "integer", "real", "combo", "list", "toggle"
  std::string typed;  // the value typed or chosen, as the field shows it (toggles "1"/"0")
  int decimals = 0;   // a real number's decimals as typed
};
// Types a value into every field of root's family (in the family's order) as the operator does
// and returns what was typed, one entry a field.
std::vector<PtTestField> PtTestFillFields(PtWidget_t* root, const PtTestFillOptions& options = {});
// The operator's edits in the middle of a text field that holds typed, caret anywhere, through
// keys and the clipboard: the caret moved to the middle (Home, then Right), one character
// deleted after it (Delete) and one before it (Backspace), a Russian letter typed there between
// two others, the two characters before the caret selected (Shift+Left) and a letter typed over
// them, a Russian text pasted there (Ctrl+V). A multi-line text is edited in the middle of its
// last line. The text never grows past typed's length, so a field that took typed takes every
// step. Returns the text the edits give, worked out on characters apart from the field.
std::string PtTestEditInMiddle(PtWidget_t* field, const std::string& typed);
// The passes of a round trip over a window's fields: each choice of value as typed, and the
// longest texts edited in the middle (the middle choice stays the last pass).
//   for (auto [choice, middle] : PtTestFillPasses()) { ... options.edit_in_middle = middle; ... }
struct PtTestFillPass {
  PtTestChoice choice;
  bool edit_in_middle;
};
const std::vector<PtTestFillPass>& PtTestFillPasses();
// Reads the fields of root's family (found by their keys) back and returns one line for each
// that does not show what was typed: "key (kind): typed «...», shows «...»" (or "not found").
std::vector<std::string> PtTestCompareFields(PtWidget_t* root, const std::vector<PtTestField>& typed);
// The lines joined, one a line, for a test's failure message.
std::string PtTestJoin(const std::vector<std::string>& lines);
// A file's bytes ("" when it cannot be read), and where two byte strings first differ:
// "" when they are the same, else "sizes A and B, first difference at byte N (0xXX / 0xYY)".
std::string PtTestFileBytes(const char* path);
std::string PtTestBytesDifference(const std::string& before, const std::string& after);
// Callbacks of root's family (root too) on a reason that no operator input raises for the
// widget's class: an activation of a list or a multi-line text, a numeric change of a text, a
// selection of a button... The program waits for them in vain (a test that calls the callback
// itself does not see it). One line each: "key (class): reason". The custom classes, which
// raise reasons of their own, are not judged.
std::vector<std::string> PtTestUnraisedCallbacks(PtWidget_t* root);

// ---- left without saving ----
// A dialog opened on an existing object, every field changed (PtTestFillFields), then left
// without saving: by its cancel button, by Escape, by the window's close. Afterwards the object
// is as it was, byte for byte, and the dialog opened again shows what it showed before:
//   std::vector<PtTestField> shown = PtTestReadFields(dialog);
//   PtTestFillFields(dialog);
//   ASSERT_EQ(PtTestLeaveUnsaved(dialog, how), 0);
//   ... open it again ...
//   EXPECT_TRUE(PtTestCompareFields(reopened, shown).empty());
enum PtTestLeaving { PtTestByCancel, PtTestByEscape, PtTestByClose };
inline constexpr PtTestLeaving PtTestLeavings[] = {PtTestByCancel, PtTestByEscape, PtTestByClose};
// "Cancel", "Escape", "close": for a test's name or message.
const char* PtTestLeavingName(PtTestLeaving how);
// What every shown field of root's family shows now, with the keys of PtTestFillFields (integers
// and reals as their values, toggles "1"/"0", the rest as their text).
std::vector<PtTestField> PtTestReadFields(PtWidget_t* root);
// The cancel button of the window holding widget: the one its dialog keys press on Escape
// (PtDialogButtons), else a shown button named "cancel" (any case, within a longer name too), else
// one whose text is "Отмена", "Отменить", "ПРЕРВАТЬ", "Прервать" or "Cancel". NULL when none.
PtWidget_t* PtTestFindCancel(PtWidget_t* widget);
// Leaves the window holding widget the way asked, as the operator does: a click on its cancel
// button, Escape where the keyboard is in it (its focused widget, else the window), or the window
// manager's close. The events caused are processed. 0, or -1 when there is no such button.
int PtTestLeaveUnsaved(PtWidget_t* widget, PtTestLeaving how);

// ---- another object chosen half-way ----
// The operator types into the fields of one object (a record, a user, a row, a page, an object
// on a canvas, a server) and, without saving, chooses another one in the program's list, tree
// or selector. The unsaved work is asked about (save / discard / stay), or, in a program that
// keeps each edit as it is made, stays with the object it was made on; nothing typed for the
// first object shows in the second one's fields, and "stay" leaves the first object shown with
// what was typed:
//   PtTestSwitch how;
//   how.fields = [] { return the pane that shows the chosen object's fields; };
//   how.choose_first = [] { PtTestSelect(list, 1); };   // the operator's own choice
//   how.choose_other = [] { PtTestSelect(list, 2); };
//   how.answer = PtTestSwitchDiscards;  how.button = 2;  // the question's "no"
//   EXPECT_EQ(PtTestJoin(PtTestSwitchHalfWay(how)), "");
enum PtTestSwitchAnswer {
  PtTestSwitchSaves,     // the question answered save: the first object keeps what was typed
  PtTestSwitchDiscards,  // answered discard: the first object is as it was
  PtTestSwitchStays,     // answered stay: the first object stays shown with what was typed
  PtTestSwitchUnasked,   // asked nothing (each edit is kept as it is made): kept as typed
  PtTestSwitchNotTaken,  // asked nothing, the other not taken while the edits are open (a
                         // dialog that holds the program): the first stays shown as typed
};
struct PtTestSwitch {
  // The root of the fields that show the object chosen (asked anew: a program may rebuild them).
  std::function<PtWidget_t*()> fields;
  // The operator's choice of the first object and of the other one, through the event path.
  std::function<void()> choose_first;
  std::function<void()> choose_other;
  // Where each object is edited in a dialog of its own: that dialog put away unchanged before the
  // next one is chosen while nothing is typed (none: the choices are made with the fields shown).
  std::function<void()> put_away;
  // The fill of the first object's fields.
  PtTestFillOptions options;
  // Keys of fields that never show what is kept (a password): compared only while still typed.
  std::vector<std::string> unshown;
  PtTestSwitchAnswer answer = PtTestSwitchDiscards;
  // The question's button (1..3) that gives the answer; 0 puts the box away with Escape.
  int button = 0;
};
// The other object and the first are chosen (each shows what it holds, nothing asked), the first
// one's fields filled, the other chosen and the question answered with how.button; then what the
// fields show is compared: the first object's typed values (stay, not taken), else the other's own,
// and, the first chosen again, the first object's typed (save, unasked) or former values. One
// line for each fault: "asked 0 times on the switch, 1 wanted", "other: <field line>",
// "first (kept|dropped|stayed): <field line>" (the lines of PtTestCompareFields). Questions of
// two or three buttons are answered (others, at other times, are put away and told); a box of
// one button (a save told done) is acknowledged.
std::vector<std::string> PtTestSwitchHalfWay(const PtTestSwitch& how);
// The texts of the questions the last PtTestSwitchHalfWay answered, in order.
const std::vector<std::string>& PtTestSwitchQuestions();
