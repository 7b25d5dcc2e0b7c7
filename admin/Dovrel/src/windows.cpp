// The launcher's windows: the bar across the screen with its update timer, the splash (About)
// window and the loading window shown while the server starts.
#include <cstdio>
#include <cstring>

#include "admin/Dovrel/dovrel.h"
#include "admin/Dovrel/dovrelmsgs.h"
#include "admin/Dovrel/src/internal.h"
#include "client/codepage.h"
#include "client/msgtext.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/resources.h"
#include "suite/dvlfont.h"

// Apart from the bar, windows are built from the embedded widget modules on first need and kept in
// global pointers; hiding one only unrealizes it, so the next show reuses the same widget. The
// splash serves both startup and the About command, and GnSplashOpen tells the two uses apart.
// DovrelShowBar sets GwBar first, because the button bar finds its menu bar through that pointer.
// It then calls SetPosSize twice: before realizing, to size the window and build the buttons, and
// afterwards, to push it behind the other windows.
PtWidget_t* GwBar = nullptr;
PtWidget_t* GwSplash = nullptr;
PtWidget_t* GwZarnLoad = nullptr;

namespace {

constexpr int kBarHeight = 30;

PtWidget_t* Module(const char* name) {
  ApOpenEmbeddedDBase("Dovrel.wgtw");
  return ApCreateModule(name, nullptr, nullptr);
}

// A null window or a label the module lacks is skipped, so callers may set texts before the window
// exists.
void SetText(PtWidget_t* window, const char* label, const char* text) {
  if (PtWidget_t* widget = window ? ApGetWidgetPtr(window, label) : nullptr)
    PtSetResource(widget, Pt_ARG_TEXT_STRING, text, 0);
}

// Pending events are handled and the drawing flushed here, so the window appears even if the
// caller goes on working without returning to the event loop.
void Show(PtWidget_t* window) {
  PtRealizeWidget(window);
  PtProcessPending();
  PtFlush();
}

// The operator's doing closes the About window; the window system's own move and focus
// events, which come as the window is shown, do not (else it would vanish as it appears).
int SplashEvent(PtWidget_t* widget, void* data, PtCallbackInfo_t* info) {
  // A callback without info counts as the operator's doing and closes the window.
  auto* event = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (event && (event->event_f == Ph_WM_MOVE || event->event_f == Ph_WM_FOCUS))
    return Pt_CONTINUE;
  return CloseAbout(widget, data, info);
}

// The splash window, created once with its texts.
PtWidget_t* Splash() {
  if (GwSplash) return GwSplash;
  GwSplash = Module("SPLASH");
  if (!GwSplash) return nullptr;
  char version[260];
  cp866_to_unc(GetMsg(29998, nullptr), version, sizeof version);
  SetText(GwSplash, "VERSION", version);
  SetText(GwSplash, "OPERATION", " ");
  SetText(GwSplash, "logo_name", "DOVREL");
  // Pt_TRUE with a mask switches on just these bits and leaves the other notify flags as they
  // were.
  PtSetResource(GwSplash, Pt_ARG_WINDOW_NOTIFY_FLAGS, Pt_TRUE,
                Ph_WM_CLOSE | Ph_WM_MOVE | Ph_WM_TOFRONT | Ph_WM_MENU);
  PtAddCallback(GwSplash, Pt_CB_WINDOW, SplashEvent, nullptr);
  return GwSplash;
}

}  // namespace

void DovrelShowZarnLoad(bool show) {
  if (!show) {
    if (GwZarnLoad) PtUnrealizeWidget(GwZarnLoad);
    return;
  }
  if (!GwZarnLoad) GwZarnLoad = Module("ZarnLoad");
  if (!GwZarnLoad) return;
  char text[257];
  SetText(GwZarnLoad, "L99", GetDovrelStartMsg(60, text, sizeof text) == 0
                                 ? text : "Загружается Zarn сервер");
  SetText(GwZarnLoad, "L100", GetDovrelStartMsg(61, text, sizeof text) == 0
                                  ? text : "Загрузка Базы Данных");
  SetText(GwZarnLoad, "LoadTime", "0");
  Show(GwZarnLoad);
}

void DovrelSetLoadText(const char* label, const char* text) {
  SetText(GwZarnLoad, label, text);
  PtFlush();
}

// GnSplashOpen is left alone here, so a click on the startup splash reaches CloseAbout but does
// not hide it.
void DovrelStartSplash(bool show) {
  if (!show) {
    if (GwSplash) PtUnrealizeWidget(GwSplash);
    return;
  }
  if (PtWidget_t* splash = Splash()) Show(splash);
}

void DovrelSetOperation(const char* text) {
  SetText(GwSplash, "OPERATION", text);
  PtFlush();
}

void ShowSplash() {
  if (GnSplashOpen) return;
  if (PtWidget_t* splash = Splash()) {
    // The flag is set before Show, which handles pending events and may already run CloseAbout.
    GnSplashOpen = 1;
    GnSplashCount = 0;
    Show(splash);
  }
}

int CloseAbout(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (GnSplashOpen && GwSplash) PtUnrealizeWidget(GwSplash);
  GnSplashOpen = 0;
  return Pt_CONTINUE;
}

// Returns the console's cell in a grid three wide, or -1 with the outputs untouched when the query
// fails. A console from (1920,1080) to (3839,2159) is 1920 by 1080, so row 1, column 1 and result
// 4.
int GetDisplayResolution(int input_group, int* width, int* height, int* work_width,
                         int* work_height, int* row, int* column) {
  if (input_group <= 1) input_group = 1;
  PhRect_t rect;
  if (PhWindowQueryVisible(Ph_QUERY_CONSOLE, 0, input_group, &rect) != 0) {
    puts("GetDisplayResolution: PhWindowQueryVisible( Ph_QUERY_GRAPHICS...) error!");
    return -1;
  }
  // Both corners belong to the rectangle, hence the 1: 0 to 1919 is 1920 pixels.
  int w = rect.lr.x - rect.ul.x + 1;
  int h = rect.lr.y - rect.ul.y + 1;
  // An empty rectangle gives -1, which also keeps the divisions below from running; row or column
  // is then 0.
  if (w <= 0) w = -1;
  if (h <= 0) h = -1;
  if (width) *width = w;
  if (height) *height = h;
  int r = h > 0 ? rect.ul.y / h : 0;
  int c = w > 0 ? rect.ul.x / w : 0;
  if (row) *row = r;
  if (column) *column = c;
  if (work_width || work_height) {
    PhRect_t work;
    // The work area falls back to the full size, for each dimension that is empty or when its
    // query fails.
    int ww = w, wh = h;
    if (PhWindowQueryVisible(Ph_QUERY_WORKSPACE, 0, input_group, &work) == 0) {
      if (work.lr.x - work.ul.x + 1 > 0) ww = work.lr.x - work.ul.x + 1;
      if (work.lr.y - work.ul.y + 1 > 0) wh = work.lr.y - work.ul.y + 1;
    }
    if (work_width) *work_width = ww;
    if (work_height) *work_height = wh;
  }
  return c + 3 * r;
}

// The layer reaches no other process's windows: no connection is ever found.
int get_connect_id(int) { return -1; }

int SetFontsDovrel(PtWidget_t* window) {
  float factor = FontGetCoeff(GszFont);
  if (factor <= 1) return 0;
  PhDim_t dim = {0, 0};
  PhArea_t area;
  PtWidgetArea(window, &area);
  dim = area.size;
  dim.h = static_cast<short>(kBarHeight * factor);
  PtSetResource(window, Pt_ARG_DIM, &dim, 0);
  // The menu bar is left out of the rearranging; its elements get their font as UCM_ShowMenuElem
  // creates them.
  PtWidget_t* skip[] = {ApGetWidgetPtr(window, "DVLMENU"), nullptr};
  FontArrangeWindow(window, GszFont, skip);
  return 0;
}

int SetPosSize(PtWidget_t* window, int realized) {
  if (!realized) {
    SetFontsDovrel(window);
    int width = 0, height = 0, work_width = 0, work_height = 0, row = 0, column = 0;
    // On failure the sizes stay 0, so the bar lands at the origin with the width 800 set below.
    int graphics = GetDisplayResolution(1, &width, &height, &work_width, &work_height, &row,
                                        &column) < 0 ? -1 : width;
    float factor = FontGetCoeff(GszFont);
    // The bar never gets lower than kBarHeight: a factor of 1.5 gives 45, one of 0.8 still 30.
    int bar_height = kBarHeight * factor > kBarHeight ? static_cast<int>(kBarHeight * factor)
                                                      : kBarHeight;
    PhArea_t area;
    area.pos.x = static_cast<short>(work_width * column);
    area.pos.y = static_cast<short>(work_height * row);
    area.size.w = static_cast<unsigned short>(graphics > 0 ? graphics : 800);
    area.size.h = static_cast<unsigned short>(bar_height);
    PtWindowReserveBand(window, 1);  // the other windows open clear of the bar
    PtSetResource(window, Pt_ARG_AREA, &area, 0);
    if (PtWidget_t* menu = ApGetWidgetPtr(window, "DVLMENU")) {
      PhDim_t dim = {area.size.w, area.size.h};
      // UCM_ArrangeButtons reads this size to centre the elements and place the right-hand group,
      // so it must be set before AddUserConfMenu.
      PtSetResource(menu, Pt_ARG_DIM, &dim, 0);
    }
    // The button bar, built on the menu bar at its final width.
    if (AddUserConfMenu() != 0) return 2;
    return 0;
  }
  PtWindowToBack(window);
  // The first PanelView started would get a window event here; the layer reaches no other
  // process's windows, so get_connect_id finds no connection and nothing is forwarded.
  for (TaskEntry* entry = GTaskList; entry; entry = entry->next)
    if (strcmp(entry->name, "PanelView") == 0 && entry->pid != -1) {
      get_connect_id(entry->pid);
      break;
    }
  return 0;
}

PtWidget_t* DovrelShowBar() {
  GwBar = Module("PBDOVREL");
  if (!GwBar) return nullptr;
  if (SetPosSize(GwBar, 0) != 0) return nullptr;
  if (PtWidget_t* timer = ApGetWidgetPtr(GwBar, "Update"))
    PtAddCallback(timer, Pt_CB_TIMER_ACTIVATE, Update, nullptr);
  PtRealizeWidget(GwBar);
  SetPosSize(GwBar, 1);
  return GwBar;
}
