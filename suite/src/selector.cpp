// The shared parts of the selector dialogs.
#include "suite/src/selector.h"

#include <algorithm>
#include <cstring>

#include "platform/gui/events.h"
#include "platform/gui/fonts.h"
#include "suite/src/dvl_internal.h"
#include "toolkit/qvwindow.h"

namespace dvl {

// Runs a selector dialog modally and supplies the window, buttons, swatches and balloons that the
// selectors are built from. A SelectorRun blocks the parent window for its lifetime, and its Run
// processes events until the apply, cancel or destroyed callback reaches Response. Clicks, the
// buttons and the window's close end in FinishSelector, which reports the answer and then destroys
// the selector. SelectorGone then removes the dialog window and the balloon recorded in the class
// state, so a selector must store its window there.
SelectorRun::SelectorRun(PtWidget_t* parent) {
  if (!parent) return;
  window_ = PtGetWindow(parent);
  if (!window_) window_ = parent;
  // The former parent is kept so that the destructor can put it back; widgets created meanwhile
  // can default to this window.
  previousParent_ = PtSetParentWidget(window_);
  // Remembers whether this run does the blocking. A window already blocked, by an outer dialog for
  // instance, must still be blocked when this one ends.
  blocked_ = (PtWidgetFlags(window_) & Pt_BLOCKED) == 0;
  // Read before the wait cursor replaces it.
  cursor_ = PtGetLong(window_, Pt_ARG_CURSOR_TYPE);
  PtSetResource(window_, Pt_ARG_CURSOR_TYPE, Ph_CURSOR_WAIT, 0);
  if (blocked_) PtSetResource(window_, Pt_ARG_FLAGS, Pt_BLOCKED, Pt_BLOCKED);
}

SelectorRun::~SelectorRun() {
  // Comes before the check below, so the former parent is restored even when the window died
  // during the dialog.
  if (window_) PtSetParentWidget(previousParent_);
  // The modal loop may have destroyed the window, and its resources can't be restored then.
  if (!PtWidgetIsAlive(window_)) return;
  if (blocked_)
    QvUnblockWidget(window_, static_cast<unsigned short>(cursor_));
  else
    PtSetResource(window_, Pt_ARG_CURSOR_TYPE, cursor_, 0);
}

int SelectorRun::Response(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  auto* run = static_cast<SelectorRun*>(data);
  // The first answer wins. FinishSelector destroys the selector right after invoking the list, and
  // the destroyed callback must not turn an Apply into a cancel.
  if (run->done_) return Pt_CONTINUE;
  run->done_ = 1;
  // The list number arrives as the reason and the chosen value as the subtype, just as
  // FinishSelector fills them in.
  run->applied_ = static_cast<long>(info->reason) == run->applyList_;
  if (run->applied_) run->value_ = static_cast<long>(info->reason_subtype);
  return Pt_CONTINUE;
}

// Waits for the answer and returns true on Apply. The value is written only then, so the caller's
// start value survives a cancel. A null selector returns false at once instead of waiting for an
// answer that can't come.
bool SelectorRun::Run(PtWidget_t* selector, long applyList, long cancelList, long* value) {
  if (!selector) return false;
  // Set before the callbacks are added, because Response compares against it.
  applyList_ = applyList;
  PtAddCallback(selector, applyList, Response, this);
  PtAddCallback(selector, cancelList, Response, this);
  // A selector that goes without an answer (its parent window destroyed) counts as cancelled.
  PtAddCallback(selector, Pt_CB_DESTROYED, Response, this);
  // Without a parent window the selector itself is not realized; its dialog window is realized by
  // PlaceSelector.
  if (window_) PtRealizeWidget(selector);
  int modal = PtModalStart();
  while (!done_) PtProcessEvent();
  PtModalEnd(modal);
  if (applied_ && value) *value = value_;
  return applied_;
}

namespace {

// Ties a dialog window to its selector. It is allocated per window and freed by that window's
// destroyed callback.
struct CloseHook {
  PtWidget_t* selector;
  void (*close)(PtWidget_t*);
};

int WindowEvent(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  auto* hook = static_cast<CloseHook*>(data);
  // The selector may already be gone while its window still delivers events, so it is checked
  // before the close function, Cancel in both selectors, is called.
  if (info->reason_subtype == Ph_WM_CLOSE && PtWidgetIsAlive(hook->selector))
    hook->close(hook->selector);
  return Pt_CONTINUE;
}

int FreeHook(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  delete static_cast<CloseHook*>(data);
  return Pt_CONTINUE;
}

}  // namespace

namespace {

void SelectorDefaults(PtWidget_t* selector) {
  PtSetResource(selector, Pt_ARG_FLAGS, Pt_ETCH_HIGHLIGHT, Pt_ETCH_HIGHLIGHT);
}

// May run twice, on unrealize and again on destroy. The cleared pointers make the second pass do
// nothing.
void SelectorGone(PtWidget_t* selector) {
  auto* st = static_cast<SelectorState*>(PtWidgetClassState(selector, sizeof(SelectorState)));
  if (!st) return;
  // Hidden first because the balloon lies inside the window destroyed next.
  HideBalloon(&st->balloon);
  // The window was created under the owner window, not under the selector, so it has to be
  // destroyed explicitly.
  if (st->window && PtWidgetIsAlive(st->window)) PtDestroyWidget(st->window);
  st->window = nullptr;
}

}  // namespace

PtWidgetClassRef_t SelectorClass(const char* name, const PtResourceRec_t* resources, int nresources,
                                 void (*initialize)(PtWidget_t*)) {
  // Zero-initialised, so methods not set here stay null.
  PtClassMethods_t methods{};
  methods.defaults_f = SelectorDefaults;
  methods.initialize_f = initialize;
  methods.unrealize_f = SelectorGone;
  methods.destroy_f = SelectorGone;  // also when it was never realized (no parent)
  return PtCreateWidgetClass(PtContainer, name, resources, nresources, &methods);
}

// The last step of Apply and Cancel. The selector is gone when it returns, so callers must not
// touch it afterwards.
void FinishSelector(PtWidget_t* selector, long list, unsigned long value) {
  PtCallbackInfo_t info{static_cast<unsigned long>(list), value, nullptr, nullptr};
  PtInvokeCallbackList(selector, list, &info);
  // A callback on the list may have destroyed the selector already.
  if (PtWidgetIsAlive(selector)) PtDestroyWidget(selector);
}

// Shared by both selectors: entering a swatch shows its balloon and other boundary events hide it.
// A release counts as a click when it is a real one with the select button alone.
void RunSwatchEvent(PtWidget_t* selector, PtWidget_t* swatch, const PtCallbackInfo_t* info,
                    const SwatchHandlers& handlers) {
  const PhEvent_t* ev = info->event;
  if (!PtWidgetIsAlive(selector) || !ev) return;
  auto* st = static_cast<SelectorState*>(PtWidgetClassState(selector, sizeof(SelectorState)));
  if (ev->type == Ph_EV_BOUNDARY) {
    if (ev->subtype == Ph_EV_PTR_ENTER)
      ShowBalloon(&st->balloon, swatch, handlers.balloonText(SwatchIndex(swatch)),
                  handlers.balloonRight);
    else
      HideBalloon(&st->balloon);
    return;
  }
  const auto* pe = static_cast<const PhPointerEvent_t*>(ev->data);
  if (ev->type != Ph_EV_BUT_RELEASE || ev->subtype != Ph_EV_RELEASE_REAL || !pe ||
      pe->buttons != Ph_BUTTON_SELECT)
    return;
  // A double click arrives as a count of 1 and then 2, so the swatch is selected before it is
  // applied. Higher counts do nothing.
  if (pe->click_count == 1)
    handlers.select(selector, swatch);
  else if (pe->click_count == 2)
    handlers.apply(selector);
}

// Creates the window without realizing it; PlaceSelector does that once the contents and the
// position are set.
PtWidget_t* SelectorWindow(PtWidget_t* selector, unsigned short width, unsigned short height,
                           const char* title, unsigned long managedClear,
                           void (*close)(PtWidget_t*)) {
  PtWidget_t* owner = PtGetWindow(selector);
  PhArea_t area{{0, 0}, {width, height}};
  PtArg_t args[8];
  int n = 0;
  PtSetArg(&args[n++], Pt_ARG_AREA, &area, 0);
  unsigned long render = Ph_WM_RENDER_RESIZE | Ph_WM_RENDER_CLOSE | Ph_WM_RENDER_MIN |
                         Ph_WM_RENDER_MAX | Ph_WM_RENDER_COLLAPSE;
  // With no text to show, the title bar is removed too.
  if (!title || !*title) render |= Ph_WM_RENDER_TITLE;
  PtSetArg(&args[n++], Pt_ARG_WINDOW_RENDER_FLAGS, 0, render);
  // The window manager keeps it in front; its close is the program's (the cancel button).
  PtSetArg(&args[n++], Pt_ARG_WINDOW_MANAGED_FLAGS, 0, managedClear | Ph_WM_CLOSE);
  // A second argument for the same resource: the one before clears bits under its mask, this one
  // sets the bit that keeps the window in front.
  PtSetArg(&args[n++], Pt_ARG_WINDOW_MANAGED_FLAGS, Ph_WM_FFRONT, Ph_WM_FFRONT);
  // Asks for the close event, which WindowEvent turns into a cancel.
  PtSetArg(&args[n++], Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_CLOSE, Ph_WM_CLOSE);
  if (title && *title) PtSetArg(&args[n++], Pt_ARG_WINDOW_TITLE, title, 0);
  PtWidget_t* window = PtCreateWidget(PtWindow, owner ? owner : Pt_NO_PARENT, n, args);
  auto* hook = new CloseHook{selector, close};
  PtAddCallback(window, Pt_CB_WINDOW, WindowEvent, hook);
  PtAddCallback(window, Pt_CB_DESTROYED, FreeHook, hook);
  return window;
}

// data goes to the activate callback; the selectors pass their own widget, not the button.
PtWidget_t* SelectorButton(PtWidget_t* parent, const char* text, const char* font, short x, short y,
                           unsigned short width, unsigned short height, PtCallbackF_t activate,
                           void* data) {
  PhArea_t area{{x, y}, {width, height}};
  PtArg_t args[3];
  PtSetArg(&args[0], Pt_ARG_AREA, &area, 0);
  PtSetArg(&args[1], Pt_ARG_TEXT_FONT, font, 0);
  PtSetArg(&args[2], Pt_ARG_HORIZONTAL_ALIGNMENT, 2, 0);  // centred
  PtWidget_t* button = PtCreateWidget(PtButton, parent, 3, args);
  SetButtonText(button, text ? text : "");
  PtAddCallback(button, Pt_CB_ACTIVATE, activate, data);
  return button;
}

// Returns the Cancel button, so that the caller can give it a hotkey, and reports the row's lower
// edge through bottom if that is not null.
PtWidget_t* SelectorButtonGroup(PtWidget_t* selector, PtWidget_t* window, short width, short y,
                                const char* applyText, const char* cancelText, const char* font,
                                PtCallbackF_t apply, PtCallbackF_t cancel, short* bottom) {
  const unsigned short buttonWidth = 80, buttonHeight = 26, spacing = 20;
  unsigned short groupWidth = 2 * buttonWidth + spacing;
  // The group is 2 * 80 + 20 = 180 wide, so in a window of width 300 it starts at x = 60.
  PhArea_t area{{static_cast<short>((width - groupWidth) / 2), y}, {groupWidth, buttonHeight}};
  PtArg_t g[4];
  PtSetArg(&g[0], Pt_ARG_AREA, &area, 0);
  PtSetArg(&g[1], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_HORIZONTAL, 0);
  PtSetArg(&g[2], Pt_ARG_GROUP_FLAGS, Pt_GROUP_EQUAL_SIZE, Pt_GROUP_EQUAL_SIZE);
  PtSetArg(&g[3], Pt_ARG_GROUP_SPACING, spacing, 0);
  PtWidget_t* group = PtCreateWidget(PtGroup, window, 4, g);
  // The buttons follow the selector's own highlight flag, which SelectorDefaults switches on.
  long highlight = PtWidgetFlags(selector) & Pt_ETCH_HIGHLIGHT;
  PtWidget_t* buttons[2] = {
      SelectorButton(group, applyText, font, 0, 0, buttonWidth, buttonHeight, apply, selector),
      SelectorButton(group, cancelText, font, static_cast<short>(buttonWidth + spacing), 0,
                     buttonWidth, buttonHeight, cancel, selector)};
  for (PtWidget_t* button : buttons)
    PtSetResource(button, Pt_ARG_FLAGS, highlight, Pt_ETCH_HIGHLIGHT);
  if (bottom) *bottom = static_cast<short>(y + buttonHeight);
  return buttons[1];
}

// Picks the place in this order: a given position, the pointer, the selector's own position
// resource, the centre of the console. Each path ends by realizing the window, so its contents
// must be complete before the call.
void PlaceSelector(PtWidget_t* selector, PtWidget_t* window, int flags, const PhPoint_t* position,
                   bool pressPoint) {
  PhArea_t area{};
  PtWidgetArea(window, &area);
  PhPoint_t pos = area.pos;
  if (flags & kSelAtPosition) {
    if (pressPoint) {
      QvSetWindowPos(window, 1, 0);
      PtRealizeWidget(window);
      return;
    }
    // A position flag without a point means the origin.
    PhPoint_t given = position ? *position : PhPoint_t{0, 0};
    int left = 0, top = 0, right = 0, bottom = 0;
    // The frame is added to the window's own size, so that the placement allows for the borders
    // and title bar as well.
    PtFrameSize(static_cast<unsigned long>(PtGetLong(window, Pt_ARG_WINDOW_RENDER_FLAGS)), 0, &left,
                &top, &right, &bottom);
    PhDim_t outer{static_cast<unsigned short>(area.size.w + left + right),
                  static_cast<unsigned short>(area.size.h + top + bottom)};
    PtCalcAbsPosition(PtGetWindow(selector), &given, &outer, &pos);
  } else if (flags & kSelAtPointer) {
    PtCalcAbsPosition(nullptr, nullptr, &area.size, &pos);
  } else if (PtWidgetHasResource(selector, Pt_ARG_POS)) {
    PtWidgetArea(selector, &area);
    pos = area.pos;
  } else {
    PhRect_t console{};
    // If the query fails, the window keeps the position it was created with.
    if (PhWindowQueryVisible(Ph_QUERY_WORKSPACE, 0, 0, &console) == 0) {
      PhArea_t win{};
      PtWidgetArea(window, &win);
      // The lower right corner is inclusive, hence the + 1: a console from 0 to 1023 and a window
      // 300 wide give (1024 - 300) / 2 = 362.
      pos.x = static_cast<short>((console.ul.x + console.lr.x + 1 - win.size.w) / 2);
      pos.y = static_cast<short>((console.ul.y + console.lr.y + 1 - win.size.h) / 2);
    }
  }
  // Set before realizing, so the window first appears in its final place.
  PtSetResource(window, Pt_ARG_POS, &pos, 0);
  PtRealizeWidget(window);
}

PtWidget_t* Swatch(PtWidget_t* parent, short x, short y, int index, PgColor_t colour,
                   PtCallbackF_t handler, void* data) {
  PhArea_t area{{x, y}, {16, 16}};
  PtArg_t args[5];
  PtSetArg(&args[0], Pt_ARG_AREA, &area, 0);
  PtSetArg(&args[1], Pt_ARG_FILL_COLOR, colour, 0);
  // The size goes along with the index because SwatchIndex checks the length before reading it.
  PtSetArg(&args[2], Pt_ARG_USER_DATA, &index, sizeof index);
  PtSetArg(&args[3], Pt_ARG_FLAGS, Pt_SELECTABLE, Pt_SELECTABLE);
  PtSetArg(&args[4], Pt_ARG_COLOR, 0x606060, 0);
  PtWidget_t* swatch = PtCreateWidget(PtRect, parent, 5, args);
  PtAddEventHandler(swatch, Ph_EV_BUT_RELEASE | Ph_EV_BOUNDARY, handler, data);
  return swatch;
}

// Copies the bytes rather than casting the pointer, which needs no alignment of the stored data.
// Missing or short data gives 0, the transparent entry.
int SwatchIndex(PtWidget_t* swatch) {
  intptr_t len = 0;
  const void* data = PtGetData(swatch, Pt_ARG_USER_DATA, &len);
  int index = 0;
  if (data && len >= static_cast<intptr_t>(sizeof index)) std::memcpy(&index, data, sizeof index);
  return index;
}

// A marked swatch is 12 pixels square instead of 16 and moved by 2, so its centre stays put: x
// from 4 to 20 becomes 6 to 18.
void MarkSwatch(PtWidget_t* swatch, bool marked) {
  if (!PtWidgetIsAlive(swatch)) return;
  PhArea_t area{};
  PtWidgetArea(swatch, &area);
  // The width itself records the mark, so repeating a call does not move the swatch again. This
  // works only for widgets made 16 or 12 wide.
  bool small = area.size.w == 12;
  if (small == marked) return;
  short shift = marked ? 2 : -2;
  area.pos.x = static_cast<short>(area.pos.x + shift);
  area.pos.y = static_cast<short>(area.pos.y + shift);
  area.size.w = area.size.h = marked ? 12 : 16;
  PtSetResource(swatch, Pt_ARG_AREA, &area, 0);
}

// Keeps one balloon per pointer passed in: the old one is removed before the new one is created
// beside the swatch's siblings.
void ShowBalloon(PtWidget_t** balloon, PtWidget_t* swatch, const std::string& text, short right) {
  HideBalloon(balloon);
  const char* font = "helv10";
  PhArea_t at{};
  PtWidgetArea(swatch, &at);
  int width = PfTextWidth(font, text.c_str(), static_cast<int>(text.size())) + 8;
  short x = at.pos.x;
  // Moves a balloon left when it would pass the edge. With right 183, x 162 and width 100, 262
  // exceeds 187, so x becomes 83; a balloon wider than the limit starts at 0.
  if (x + width > right + 4) x = static_cast<short>(std::max(0, right - width));
  // Below the swatch, leaving its colour in sight. The balloon lets the pointer through: it
  // lies over the next row, where the pointer goes next, and took the click meant for the
  // swatch there, so that no colour could be picked with the mouse.
  const short y = static_cast<short>(at.pos.y + at.size.h + 2);
  PhArea_t area{{x, y}, {static_cast<unsigned short>(width), 18}};
  PtArg_t args[5];
  PtSetArg(&args[0], Pt_ARG_AREA, &area, 0);
  PtSetArg(&args[1], Pt_ARG_TEXT_STRING, text.c_str(), 0);
  PtSetArg(&args[2], Pt_ARG_TEXT_FONT, font, 0);
  PtSetArg(&args[3], Pt_ARG_BORDER_WIDTH, 1, 0);
  PtSetArg(&args[4], Pt_ARG_FILL_COLOR, 0xFEFFB1, 0);
  *balloon = PtCreateWidget(PtLabel, PtWidgetParent(swatch), 5, args);
  PtSetPointerThrough(*balloon);
  PtRealizeWidget(*balloon);
}

// Clears the caller's pointer whether or not a balloon existed, so it can be called repeatedly.
// The balloon may have died with its window, hence the check.
void HideBalloon(PtWidget_t** balloon) {
  if (*balloon && PtWidgetIsAlive(*balloon)) PtDestroyWidget(*balloon);
  *balloon = nullptr;
}

// Returns a copy, which callers can hold while they build widgets from it.
std::string SelectorText(PtWidget_t* selector, long resource) {
  return PtGetString(selector, resource);
}

}  // namespace dvl
