// Test support: another object chosen half-way through the edits of one, the question about the
// unsaved work answered as asked, and what the fields show then compared with what each object
// holds.
#include <algorithm>
#include <string>
#include <vector>

#include "gui_internal.h"
#include "platform/gui/testing.h"

namespace {

// The questions (PtAskQuestion, PtAlert: boxes of two or three buttons) that come up while the
// switch is made are answered with the button asked for; those that come up at other times are
// put away and counted apart. A box of one button (a word: done, refused) is acknowledged.
struct Answering {
  int button = 0;
  bool on = false;
  std::vector<std::string> asked;   // while the other object is chosen
  std::vector<std::string> stray;   // at any other time
  unsigned long last = 0;           // the box answered last (a box is answered once)
};
Answering gAnswering;

PtWidget* ShownBox() {
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message || !PtTestIsVisible(message)) return nullptr;
  PtWidget_t* box = PtGetWindow(message);
  return box && PtTestFind(box, "btn1") ? box : nullptr;
}

int AnswerBoxes(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget* box = ShownBox();
  if (!box || PtWidgetRid(box) == gAnswering.last) return Pt_CONTINUE;
  gAnswering.last = PtWidgetRid(box);
  const std::string text = PtTestText(PtTestFind(box, "message"));
  if (!PtTestFind(box, "btn2")) {
    // A word with one button (a save told done): taken note of, no question.
    PtTestClick(PtTestFind(box, "btn1"));
    return Pt_CONTINUE;
  }
  if (gAnswering.on) {
    gAnswering.asked.push_back(text);
    const std::string name = "btn" + std::to_string(gAnswering.button);
    PtWidget_t* b = gAnswering.button > 0 ? PtTestFind(box, name.c_str()) : nullptr;
    if (b) PtTestClick(b);
    else PtTestKey(box, Pk_Escape, 0);
  } else {
    // Not the switch's question: put away so that the walk goes on, and told.
    gAnswering.stray.push_back(text);
    PtTestKey(box, Pk_Escape, 0);
  }
  return Pt_CONTINUE;
}

// What the fields show; none when no fields are up (a dialog closed).
std::vector<PtTestField> Shown(PtWidget_t* root) {
  return root ? PtTestReadFields(root) : std::vector<PtTestField>{};
}
std::vector<std::string> Compared(PtWidget_t* root, const std::vector<PtTestField>& fields) {
  if (root) return PtTestCompareFields(root, fields);
  std::vector<std::string> lines;
  for (const PtTestField& f : fields) lines.push_back(f.key + " (" + f.kind + "): not shown");
  return lines;
}

void Prefixed(std::vector<std::string>* faults, const char* prefix, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) faults->push_back(prefix + l);
}

}  // namespace

const std::vector<std::string>& PtTestSwitchQuestions() { return gAnswering.asked; }

std::vector<std::string> PtTestSwitchHalfWay(const PtTestSwitch& how) {
  std::vector<std::string> faults;
  gAnswering = Answering{};
  gAnswering.button = how.button;
  const unsigned timer = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  // What each object shows before any edit.
  how.choose_other();
  const std::vector<PtTestField> other = Shown(how.fields());
  if (how.put_away) how.put_away();
  how.choose_first();
  const std::vector<PtTestField> first = Shown(how.fields());
  if (!gAnswering.stray.empty())
    faults.push_back("asked with nothing changed: «" + gAnswering.stray.front() + "»");
  gAnswering.stray.clear();
  PtWidget_t* root = how.fields();
  const std::vector<PtTestField> typed = root ? PtTestFillFields(root, how.options) : std::vector<PtTestField>{};
  if (typed.empty()) faults.push_back("no field of the first object typed");
  for (const std::string& s : gAnswering.stray) faults.push_back("a box while typing: «" + s + "»");
  gAnswering.stray.clear();
  // The switch, the question answered.
  gAnswering.on = true;
  how.choose_other();
  // A box answered leaves the program to go on after it: the events it causes are processed.
  PtProcessPending();
  gAnswering.on = false;
  const size_t asked = gAnswering.asked.size();
  const size_t wanted = how.answer == PtTestSwitchUnasked || how.answer == PtTestSwitchNotTaken ? 0 : 1;
  if (asked != wanted)
    faults.push_back("asked " + std::to_string(asked) + " times on the switch, " +
                     std::to_string(wanted) + " wanted" +
                     (asked ? ": «" + gAnswering.asked.front() + "»" : std::string()));
  if (how.answer == PtTestSwitchStays || how.answer == PtTestSwitchNotTaken) {
    Prefixed(&faults, "first (stayed): ", Compared(how.fields(), typed));
  } else {
    Prefixed(&faults, "other: ", Compared(how.fields(), other));
    if (how.put_away) how.put_away();
    how.choose_first();
    for (const std::string& s : gAnswering.stray) faults.push_back("asked on the way back: «" + s + "»");
    const bool kept = how.answer == PtTestSwitchSaves || how.answer == PtTestSwitchUnasked;
    std::vector<PtTestField> wanted_back;
    for (const PtTestField& f : kept ? typed : first)
      if (std::find(how.unshown.begin(), how.unshown.end(), f.key) == how.unshown.end())
        wanted_back.push_back(f);
    Prefixed(&faults, kept ? "first (kept): " : "first (dropped): ", Compared(how.fields(), wanted_back));
  }
  PtAppRemoveTimer(timer);
  return faults;
}
