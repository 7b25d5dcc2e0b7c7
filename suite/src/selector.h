// What the suite's selector dialogs (nodes, RGB colours, palette colours) share: the modal front
// end over a blocked parent window, the dialog window, its buttons and placement, the selection
// mark of the colour swatches and their balloons.
#pragma once

#include <string>

#include "platform/gui/widgets.h"

namespace dvl {

// The front end's side of a selector: blocks the parent's window (unless it was blocked
// already) with the wait cursor, and makes it the current parent; Run() waits in a modal loop
// until the selector answers or goes; the destructor unblocks what it blocked, gives the
// window its cursor back and restores the current parent.
class SelectorRun {
 public:
  explicit SelectorRun(PtWidget_t* parent);
  ~SelectorRun();
  SelectorRun(const SelectorRun&) = delete;
  SelectorRun& operator=(const SelectorRun&) = delete;

  PtWidget_t* window() const { return window_; }
  // Puts the response on the selector's apply and cancel lists (and its end), realizes it and
  // waits. True when applied; the value the apply callbacks carried into *value.
  bool Run(PtWidget_t* selector, long applyList, long cancelList, long* value);

 private:
  static int Response(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
  PtWidget_t* window_ = nullptr;
  PtWidget_t* previousParent_ = nullptr;
  bool blocked_ = false;
  long cursor_ = 0;
  int done_ = 0;
  bool applied_ = false;
  long value_ = 0;
  long applyList_ = 0;
};

// What every selector keeps first in its state: its dialog window and the balloon shown.
struct SelectorState {
  PtWidget_t* window;
  PtWidget_t* balloon;
};

// A selector class on PtContainer: the etched highlight by default, the dialog built by
// initialize, the dialog window destroyed with the widget (also one never realized).
PtWidgetClassRef_t SelectorClass(const char* name, const PtResourceRec_t* resources, int nresources,
                                 void (*initialize)(PtWidget_t* selector));

// Calls the selector's callbacks of list (reason value: value) and destroys it.
void FinishSelector(PtWidget_t* selector, long list, unsigned long value);

// A raw event on a swatch of a selector (whose state begins with SelectorState): entering shows
// the balloon of balloonText (ending at most at balloonRight), leaving hides it, a click of
// the select button selects the swatch, a double click applies.
struct SwatchHandlers {
  std::string (*balloonText)(int index);
  short balloonRight;
  void (*select)(PtWidget_t* selector, PtWidget_t* swatch);
  void (*apply)(PtWidget_t* selector);
};
void RunSwatchEvent(PtWidget_t* selector, PtWidget_t* swatch, const PtCallbackInfo_t* info,
                    const SwatchHandlers& handlers);

// The dialog window of a selector under its parent's window: size, the title (none: no title
// bar), no resize, close, minimise or maximise; managedClear are managed flags taken off. The
// window manager's close answers the dialog as its cancel button: close(selector).
PtWidget_t* SelectorWindow(PtWidget_t* selector, unsigned short width, unsigned short height,
                           const char* title, unsigned long managedClear,
                           void (*close)(PtWidget_t* selector));

// A push button of a selector: text with its "&" accelerator and hotkey, font, activation.
PtWidget_t* SelectorButton(PtWidget_t* parent, const char* text, const char* font, short x, short y,
                           unsigned short width, unsigned short height, PtCallbackF_t activate,
                           void* data);

// Apply and Cancel in a horizontal group centred in width at y (buttons 80 by 26, 20 apart),
// with the selector's etched highlight. Returns the cancel button; the group's bottom into
// *bottom.
PtWidget_t* SelectorButtonGroup(PtWidget_t* selector, PtWidget_t* window, short width, short y,
                                const char* applyText, const char* cancelText, const char* font,
                                PtCallbackF_t apply, PtCallbackF_t cancel, short* bottom);

// Places the selector's window: at position (relative to the parent window) with 0x02, at the
// last pointer press when pressPoint is set instead; at the pointer with 0x01; else centred on
// the visible console, or at the selector's own position when it was given one. Realizes it.
constexpr int kSelAtPosition = 0x02;
constexpr int kSelAtPointer = 0x01;
void PlaceSelector(PtWidget_t* selector, PtWidget_t* window, int flags, const PhPoint_t* position,
                   bool pressPoint);

// A colour swatch at x, y (16 by 16) with its index as user data and the swatch handler on
// release and boundary events.
PtWidget_t* Swatch(PtWidget_t* parent, short x, short y, int index, PgColor_t colour,
                   PtCallbackF_t handler, void* data);
// The index a swatch carries.
int SwatchIndex(PtWidget_t* swatch);
// The selection mark: the swatch 12 by 12 and 2 pixels in (marked) or back to 16 by 16.
void MarkSwatch(PtWidget_t* swatch, bool marked);

// Shows a balloon label with text over the swatch, ending at most at right (in the swatch's
// parent); replaces *balloon. HideBalloon destroys it.
void ShowBalloon(PtWidget_t** balloon, PtWidget_t* swatch, const std::string& text, short right);
void HideBalloon(PtWidget_t** balloon);

// A string resource of a selector, as kept.
std::string SelectorText(PtWidget_t* selector, long resource);

}  // namespace dvl
