// Test support: the operator's edits in the middle of a text already typed (keys and the
// clipboard through the layer's own input path), and the text they give worked out apart
// from the field, on characters, so that a program keeping something else is found.
#include <QString>

#include <algorithm>
#include <string>

#include "gui_internal.h"
#include "platform/gui/testing.h"

namespace {

std::u32string Letters(const std::string& utf8) { return QString::fromUtf8(utf8).toStdU32String(); }
std::string Utf8(const std::u32string& s) { return QString::fromStdU32String(s).toStdString(); }

}  // namespace

std::string PtTestEditInMiddle(PtWidget_t* w, const std::string& typed) {
  if (!gui_alive(w)) return typed;
  const bool multi = w->cls->kind == GuiKind::MultiText;
  std::u32string t = Letters(typed);
  const size_t longest = t.size();
  // The middle: of the text, or of its last line.
  const size_t line = multi ? t.rfind(U'\n') : std::u32string::npos;
  const size_t from = line == std::u32string::npos ? 0 : line + 1;
  size_t at = from + (t.size() - from) / 2;
  // Home (a multi-line text's start: Ctrl+Home), then Right to the middle.
  PtTestKey(w, Pk_Home, multi ? (unsigned long)Pk_KM_Ctrl : 0UL);
  for (size_t i = 0; i < at && gui_alive(w); ++i) PtTestKey(w, Pk_Right, 0);
  if (!gui_alive(w)) return typed;
  // One character after the caret deleted, one before it.
  PtTestKey(w, Pk_Delete, 0);
  if (at < t.size()) t.erase(at, 1);
  if (!gui_alive(w)) return Utf8(t);
  PtTestKey(w, Pk_BackSpace, 0);
  if (at > 0) t.erase(--at, 1);
  if (!gui_alive(w)) return Utf8(t);
  // A letter typed between the two left.
  PtTestType(w, "ж");
  t.insert(at++, 1, U'ж');
  if (!gui_alive(w)) return Utf8(t);
  // The two characters before the caret selected and a letter typed over them.
  const size_t over = std::min<size_t>(2, at);
  for (size_t i = 0; i < over && gui_alive(w); ++i) PtTestKey(w, Pk_Left, Pk_KM_Shift);
  if (!gui_alive(w)) return Utf8(t);
  PtTestType(w, "ы");
  t.replace(at - over, over, 1, U'ы');
  at = at - over + 1;
  if (!gui_alive(w)) return Utf8(t);
  // A text pasted at the caret, as much of it as the length typed leaves room for.
  const std::u32string paste = U"ёЮ";
  const size_t room = longest > t.size() ? std::min(paste.size(), longest - t.size()) : 0;
  if (room > 0) {
    PtTestPaste(w, Utf8(paste.substr(0, room)).c_str());
    t.insert(at, paste.substr(0, room));
  }
  return Utf8(t);
}

// The edits in the middle come first: the choices follow in their order, each after the one
// before it as ever (the middle choice of a toggle turns over what the minimum left, and the
// state a round trip leaves, its last object, is the middle choice's).
const std::vector<PtTestFillPass>& PtTestFillPasses() {
  static const std::vector<PtTestFillPass> passes = {
      {PtTestMaximum, true}, {PtTestMaximum, false}, {PtTestMinimum, false}, {PtTestMiddle, false}};
  return passes;
}
