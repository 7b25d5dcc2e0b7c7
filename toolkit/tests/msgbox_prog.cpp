// The message box of a fatal problem, for the tests: qvtoolkit_msgbox <text> <button>. Once the
// box shows, the operator presses its button; the callback ends the program with status 7 when
// the box is the window "Warning" with the text above the button, else with status 3.
#include <cstdlib>
#include <cstring>

#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvpict.h"

namespace {

const char* g_text = "";
const char* g_button = "";

int OnButton(PtWidget_t*, void* window, PtCallbackInfo_t*) {
  auto* w = static_cast<PtWidget_t*>(window);
  PtWidget_t* label = PtTestFind(w, g_text);
  PtWidget_t* button = PtTestFind(w, g_button);
  PhArea_t l{}, b{};
  PtWidgetArea(label, &l);
  PtWidgetArea(button, &b);
  bool right = strcmp(PtTestText(w), "Warning") == 0 && label && button &&
               b.pos.y >= l.pos.y + l.size.h;
  exit(right ? 7 : 3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  g_text = argv[1];
  g_button = argv[2];
  PtInit(argv[0]);
  PtAppAddTimer(50, 50, [](void*, unsigned) -> int {
    if (PtWidget_t* b = PtTestFind(nullptr, g_button); b && PtTestIsVisible(b)) PtTestClick(b);
    return Pt_CONTINUE;
  }, nullptr);
  PtAppAddTimer(20000, 0, [](void*, unsigned) -> int { exit(4); }, nullptr);
  MsgBox(OnButton, g_text, g_button);
}
