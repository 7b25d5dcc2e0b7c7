// CurveSmith's main window: the page drawn without data, the pop-up menu with its actions
// (new, open, save, plot page, tracks) and the pointer and window-manager events.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/resources.h"
#include "platform/gui/widgets.h"
#include "suite/dvlpaths.h"
#include "toolkit/dial.h"
#include "toolkit/qvfont.h"
#include "toolkit/qvfilesel.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmenu.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvudata.h"
#include "toolkit/qvwindow.h"
#include "trend/builder/formats.h"
#include "trend/common/trenddefaults.h"
#include "trend/common/trendsave.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/trendcontrols.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendfile.h"
#include "trend/engine/trendlayout.h"
#include "trend/engine/trendretrieve.h"
#include "suite/dvlapp.h"

// Keeps the builder's main window: a menu bar, a canvas widget under it, and the trend drawn on
// that canvas. open_trend_window links the window, whose setup places and sizes it, and then
// trend_init_drawing makes the canvas and menus. Menu tags reach trend_menu_action, and New, Open,
// Quit and the frame's close first pass unsaved_work_settled. Whatever replaces the trend must
// call current_trend_pointers before using Plt_ptr, then lay out and draw the page again. The copy
// functions let the format dialog undo its edits.
PtWidget* TrendWindow = nullptr;
PtWidget* PlotParentWidget = nullptr;
PtWidget* TrendPopupMenu = nullptr;
PtWidget* TrendMenuBar = nullptr;
unsigned long PlotRegionID = 0;
short ScrnWidth = 800, ScrnHeight = 600, VConsole = 0;

namespace {

char RateLabel[129] = "";

// The layout must come before the drawing, which uses the areas and time scales it sets.
void redraw() {
  if (!Plt_ptr) return;
  lay_out_page();
  trend_draw(TrendWidget, nullptr, 0, 0);
}

void read_console() {
  const int console =
      QvGetDisplayResolution(1, &ScrnWidth, &ScrnHeight, nullptr, nullptr, nullptr, nullptr);
  VConsole = static_cast<short>(console);
  // When the display cannot be read, an 800 by 600 screen on console 0 is assumed, so that the
  // sizes stay usable.
  if (console < 0) {
    ScrnWidth = 800;
    ScrnHeight = 600;
    VConsole = 0;
  }
}

// title: CP866.
void set_title(const char* title) { show_trend_window_title(title); }

// The plot's window geometry kept over New and Open.
struct Geometry {
  int16_t x, y;
  uint16_t w, h;
  PhArea_t page;
};
Geometry save_geometry() {
  // All zeros mark that there was no plot to take a geometry from.
  if (!Plt_ptr) return Geometry{0, 0, 0, 0, {}};
  return Geometry{Plt_ptr->x, Plt_ptr->y, Plt_ptr->width, Plt_ptr->height, Plt_ptr->page};
}
void put_geometry(const Geometry& g) {
  // A geometry with no width and no height was saved without a plot, so the new trend keeps its
  // own. Otherwise the window's place and size outlive the trend that was shown in it.
  if (!Plt_ptr || (!g.w && !g.h)) return;
  Plt_ptr->x = g.x;
  Plt_ptr->y = g.y;
  Plt_ptr->width = g.w;
  Plt_ptr->height = g.h;
  Plt_ptr->page = g.page;
}

// The plot's own retrieval settings come before the trend's; with neither, the rate is 0.
double plot_rate() {
  const RtrvParams* r = Plt_ptr && Plt_ptr->rtrv ? Plt_ptr->rtrv : Trend ? &Trend->rtrv : nullptr;
  return r ? r->update_rate : 0;
}
// Needs a current plot, since the description is written into it. The rate goes to the same
// settings that plot_rate reads.
void store_page(double rate, int16_t font, const char* text) {
  RtrvParams* r = Plt_ptr && Plt_ptr->rtrv ? Plt_ptr->rtrv : &Trend->rtrv;
  // A rate of 0.01 or less is replaced by 250: 0 becomes 250, while 500 stays 500.
  r->update_rate = rate > 0.01 ? rate : 250;
  OnlineUpdateRate = r->update_rate;
  copy_widget_text(Plt_ptr->description.text, sizeof Plt_ptr->description.text, text);
  Plt_ptr->description.font = static_cast<uint16_t>(font);
}

void new_trend(const Geometry& g) {
  int16_t font = Plt_ptr ? static_cast<int16_t>(Plt_ptr->description.font) : 0;
  // Font and description are copied out as the dialog's starting values. The copies are also what
  // store_page writes later, when the old plot has been freed.
  char text[81] = "";
  if (Plt_ptr) snprintf(text, sizeof text, "%s", Plt_ptr->description.text);
  double rate = OnlineUpdateRate;
  const int format = disp_plot_page_format_dial(PlotParentWidget, nullptr, nullptr, nullptr,
                                                Plt_ptr ? Plt_ptr->type : 0, &rate, RateLabel,
                                                &font, text, 0);
  // A cancelled dialog leaves the present trend untouched, because nothing has been freed or
  // renamed yet.
  if (format < 0) return;
  // With the name empty, the next Save asks for one; with the directory empty, it starts from the
  // formats directory.
  TrendName[0] = '\0';
  TrendDir[0] = '\0';
  TrendChanged = false;
  free_trend(&Trend);
  if (!set_trend_defaults(&Trend, format)) {
    QvConsoleMsg(nullptr);
    // The old trend is already freed here, so the current pointers must be refreshed even though
    // no new one was made.
    current_trend_pointers();
    return;
  }
  current_trend_pointers();
  // Written through Plt_ptr, so this has to follow current_trend_pointers.
  put_geometry(g);
  store_page(rate, font, text);
  char title[129];
  Qvmsgtxt(25016, title, nullptr, 128);
  set_title(title);
  redraw();
}

void open_trend(const Geometry& g) {
  char dir[256], name[49];
  if (!trend_formats_dir(dir, sizeof dir)) {
    QvConsoleMsg(nullptr);
    return;
  }
  snprintf(name, sizeof name, "%s", TrendName);
  const int r = disp_file_select_dial(TrendWindow, nullptr, nullptr, nullptr, dir, name, "*",
                                      nullptr, 'r', 0);
  if (r == -1) QvConsoleMsg(nullptr);
  // Only 1 means that a file was chosen; -1 has put its message on the console above, and any
  // other answer is taken as giving up.
  if (r != 1) return;
  const std::string path = std::string(dir) + "/" + name;
  if (!read_trend_file(path.c_str())) {
    QvConsoleMsg(nullptr);
  } else {
    // Name, directory and the unsaved mark change only after a successful read. After a failed one
    // the previous name stays, and Save would still use it.
    TrendChanged = false;
    snprintf(TrendName, sizeof TrendName, "%s", name);
    snprintf(TrendDir, sizeof TrendDir, "%s", dir);
  }
  current_trend_pointers();
  // The window keeps its place and size: the values read from the file are replaced by those saved
  // before opening.
  put_geometry(g);
  set_title(TrendName);
  redraw();
}

// The trend definitions are the configuration: the user in force at the node when Save is
// chosen must be allowed to build trends (the one who started the program may have logged
// out since). Otherwise text 28030 is logged and shown, and nothing is written.
bool may_save_trend() {
  if (trend_user_may_change()) return true;
  FaultLog(PW_exec_name, PW_err_msg);
  tell_trend_error(TrendWindow);
  return false;
}

// Returns true only once the file is written; unsaved_work_settled relies on this to decide
// whether the trend may be discarded.
bool save_trend(bool ask) {
  if (!may_save_trend()) return false;
  char dir[256], name[49];
  // Back where the trend came from: a trend opened from a directory below Formats is not
  // written over a trend of the same name in Formats itself.
  if (TrendDir[0]) {
    snprintf(dir, sizeof dir, "%s", TrendDir);
  } else if (!trend_formats_dir(dir, sizeof dir)) {
    QvConsoleMsg(nullptr);
    tell_trend_error(TrendWindow);
    return false;
  }
  snprintf(name, sizeof name, "%s", TrendName);
  // The file dialog appears for Save As and for a trend that has no name yet; otherwise the known
  // name and directory are used at once.
  if (ask || !TrendName[0]) {
    const int r = disp_file_select_dial(TrendWindow, nullptr, nullptr, nullptr, dir, name, "*",
                                        nullptr, 's', 1);
    if (r == -1) QvConsoleMsg(nullptr);
    if (r != 1 || !name[0]) return false;
  }
  if (!save_trend_file(TrendWindow, dir, name)) return false;
  // The new name is taken over only after the write, so a failed Save As leaves the trend under
  // its old name.
  snprintf(TrendName, sizeof TrendName, "%s", name);
  snprintf(TrendDir, sizeof TrendDir, "%s", dir);
  set_title(TrendName);
  TrendChanged = false;
  return true;
}

// Work not saved is asked about before it would be lost: saved (and kept when the save fails
// or is cancelled), dropped, or the action given up. True when the action may go on.
bool unsaved_work_settled() {
  if (!TrendChanged) return true;
  char text[256], unnamed[129], yes[129], no[129], cancel[129];
  Qvmsgtxt(25016, unnamed, nullptr, 128);
  QvFormatMsg(text, sizeof text, 26125, TrendName[0] ? TrendName : unnamed);
  Qvmsgtxt(25210, yes, nullptr, 128);
  Qvmsgtxt(25211, no, nullptr, 128);
  Qvmsgtxt(25201, cancel, nullptr, 128);
  const int answer = PtAskQuestion(TrendWindow, "CurveSmith", Cp866ToUtf8(text).c_str(), nullptr,
                                   Cp866ToUtf8(yes).c_str(), Cp866ToUtf8(no).c_str(),
                                   Cp866ToUtf8(cancel).c_str(), 1);
  // The first button saves, and the action goes on only if that succeeded. The second drops the
  // changes. Any other answer gives the action up.
  if (answer == 1) return save_trend(false);
  return answer == 2;
}

// Needs a current plot, which the menu action checks before the call. The edits go into local
// copies, so a cancelled dialog leaves the plot's page as it was.
void plot_page() {
  OnlineUpdateRate = plot_rate();
  double rate = OnlineUpdateRate;
  int16_t font = static_cast<int16_t>(Plt_ptr->description.font);
  char text[81];
  snprintf(text, sizeof text, "%s", Plt_ptr->description.text);
  if (disp_plot_page_format_dial(PlotParentWidget, nullptr, nullptr, nullptr, Plt_ptr->type, &rate,
                                 RateLabel, &font, text, 1) < 0)
    return;
  store_page(rate, font, text);
  mark_trend_changed();
  // The description applied is placed and shown, as when the trend is opened.
  redraw();
}

}  // namespace

// True for a half that has retrieval settings of its own, is not in X/Y mode and has a clock field
// as its independent variable. An X/Y half is scaled by its point and not by the time window.
bool time_scale_fitted(const GraphRec* g, int h) {
  if (!g || !Trend || h < 0 || h > 1 || !g->rtrv[h] || g->xy[h]) return false;
  const QvField* f = trend_slot_field(Trend->fields, g->slots[h][1]);
  return f && f->rec_type == CLOCK_REC_TYPE;
}

void fit_time_scales(GraphRec* g) {
  if (!g || !Trend) return;
  // A single graph has only half 0; both split formats have two.
  for (int h = 0; h < (g->format ? 2 : 1); ++h) {
    if (!time_scale_fitted(g, h)) continue;
    const RtrvParams* w = g->rtrv[h];
    QvField* f = trend_slot_field(Trend->fields, g->slots[h][1]);
    ScalingInfo* s = &g->scaling[h][1];
    // Axis numbers count from 1, so 2 means g->axes[1]. With no valid axis the scale is made with
    // 1 in place of the axis's major value.
    const int a = g->axis_num[h][1];
    const AxisRec* axis = a > 0 && a <= GRAPH_AXES ? g->axes[a - 1] : nullptr;
    const PhArea_t& d = g->data[h];
    // The scale runs from the start to the stop of the half's time window. Its length in pixels is
    // the data area's width for orientation 0 and its height otherwise.
    set_scale_min_max(s, f, w->list_start, w->list_stop, 1, s->decimals,
                      static_cast<int16_t>(axis ? axis->major : 1),
                      g->orientation == 0 ? d.size.w : d.size.h);
    // Called after the first scale is set, because the second independent scale is derived from
    // it.
    set_indep2scale_from_indep1scale(g, h, Trend->fields);
  }
}

void lay_out_page() {
  if (!Plt_ptr) return;
  // The areas are set before the scales, since fit_time_scales measures the data areas.
  set_plot_areas(Plt_ptr);
  for (int g = 0; g < Plt_ptr->ngraphs && g < TREND_MAX_GRAPHS; ++g)
    fit_time_scales(Plt_ptr->graphs[g]);
}

void trend_menu_action(const char* tag) {
  // The label is fetched once and kept for the later page dialogs.
  if (!RateLabel[0]) Qvmsgtxt(26191, RateLabel, nullptr, 128);
  // Saved before any action, because New and Open free the plot that holds it.
  const Geometry g = save_geometry();
  // Tags are matched by their beginning only, so a longer tag with the same start takes the same
  // branch.
  if (strncmp(tag, "NEW", 3) == 0) {
    if (unsaved_work_settled()) new_trend(g);
  } else if (strncmp(tag, "OPEN", 4) == 0) {
    if (unsaved_work_settled()) open_trend(g);
  } else if (strncmp(tag, "SAVE", 4) == 0) {
    // The fifth character tells the two saves apart: "SAVEAS" has an 'A' there and asks for a
    // name, while plain "SAVE" ends there and does not.
    save_trend(tag[4] == 'A');
  } else if (strncmp(tag, "QUIT", 4) == 0) {
    if (unsaved_work_settled()) PtExit(1);
  } else if (strncmp(tag, "PPAGE", 5) == 0) {
    if (Plt_ptr) plot_page();
  } else if (strncmp(tag, "TRAKS", 5) == 0) {
    open_trak_info_dialog(PlotParentWidget);
  } else if (strncmp(tag, "TREND", 5) == 0) {
    open_trend_format_dialog(PlotParentWidget);
  }
  // PRINT and RTRV do nothing.
}

int file_popup_menu_cb(PtWidget* widget, void*, PtCallbackInfo_t*) {
  intptr_t len = 0;
  const char* data = static_cast<const char*>(PtGetData(widget, Pt_ARG_USER_DATA, &len));
  if (!data || len <= 0) return Pt_CONTINUE;
  // The user data is bounded by its length and may lack a closing zero, so the tag is copied to a
  // string that has one.
  const std::string tag(data, strnlen(data, static_cast<size_t>(len)));
  trend_menu_action(tag.c_str());
  return Pt_CONTINUE;
}

PtWidget* open_trend_window() {
  TrendWindow = ApLinkWindow(nullptr, "trends_window", setup_trend_pict, nullptr);
  if (!TrendWindow) {
    QvSetErrMsg(25014, TrendName);
    return nullptr;
  }
  // Runs after the link, since it creates its widgets inside the window.
  trend_init_drawing(TrendWindow, nullptr, nullptr);
  return TrendWindow;
}

bool TrendChanged = false;
void mark_trend_changed() { TrendChanged = true; }

void fit_page_to_window() {
  if (!TrendWindow) return;
  PhArea_t area{};
  PtWidgetArea(TrendWindow, &area);
  const auto bar = static_cast<unsigned short>(TREND_MENU_BAR_HEIGHT);
  // The page gets the window's height less the menu bar, and at least 1: in a window no taller
  // than the bar the subtraction would wrap around to a huge unsigned number.
  const auto height = static_cast<unsigned short>(area.size.h > bar ? area.size.h - bar : 1);
  const PhArea_t page{{0, 0}, {area.size.w, height}};
  if (Plt_ptr) {
    // The plot's size is therefore the page without the bar, and code that sizes the window from
    // it must add the bar's height again.
    Plt_ptr->width = page.size.w;
    Plt_ptr->height = page.size.h;
    Plt_ptr->page = page;
  }
  // The page's own origin is 0,0 on the canvas, while the canvas sits one bar's height down in the
  // window.
  const PhArea_t under_bar{{0, static_cast<short>(bar)}, page.size};
  if (TrendWidget) PtSetResource(TrendWidget, Pt_ARG_AREA, &under_bar, 0);
  const PhArea_t across{{0, 0}, {area.size.w, bar}};
  if (TrendMenuBar) PtSetResource(TrendMenuBar, Pt_ARG_AREA, &across, 0);
}

PhDim_t least_trend_window_size() {
  // The bar's button whole over a page of the least the trend format dialog takes.
  PhDim_t least{1, static_cast<unsigned short>(TREND_MENU_BAR_HEIGHT + 10)};
  std::vector<PtWidget*> bar;
  for (PtWidget* w = TrendMenuBar ? PtWidgetChildFront(TrendMenuBar) : nullptr; w; w = PtWidgetBrotherInFront(w))
    bar.push_back(w);
  PhDim_t shown{};
  // The width that the bar's widgets need is used only when it could be worked out; otherwise the
  // least width stays 1.
  if (TrendWindow && PtWindowShownSize(TrendWindow, bar.data(), static_cast<int>(bar.size()), &shown) == 0)
    least.w = shown.w;
  return least;
}

void keep_trend_window_least_size() {
  if (!TrendWindow) return;
  const PhDim_t least = least_trend_window_size();
  PtWindowLeastSize(TrendWindow, &least);
}

void show_trend_window_title(const char* name) {
  if (!TrendWindow || !Plt_ptr) return;
  char title[256];
  // A null name stands for the present trend's name. The text is built in CP866 and converted to
  // UTF-8 for the window.
  QvFormatMsg(title, sizeof title, 26104, name ? name : TrendName);
  update_plot_window(TrendWindow, Plt_ptr->flags, Cp866ToUtf8(title).c_str());
}

// Writes the trend to a temporary file and returns its path, or an empty string on failure. The
// caller owns the file and must hand the path to put_back_trend_copy or drop_trend_copy, which
// delete it.
std::string keep_trend_copy() {
  if (!Trend) return {};
  const char* dir = getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/CurveSmith-XXXXXX";
  // mkstemp fills in the X's in the string itself, so path then names the file that was created.
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    QvSetErrMsg(25002, path.c_str());
    return {};
  }
  // Only the name is needed from here on, because write_trend_file takes a path.
  close(fd);
  // Not recorded as the last trend: the copy is no trend of the engineer's.
  if (!write_trend_file(path.c_str(), false)) {
    unlink(path.c_str());
    return {};
  }
  return path;
}

bool put_back_trend_copy(const std::string& copy) {
  if (copy.empty()) return false;
  const bool read = read_trend_file(copy.c_str(), false) == 1;
  // Deleted whether or not it was read, so a copy serves only once.
  unlink(copy.c_str());
  if (!read) {
    // The engineer is told: the trend stays as the dialog left it, not as it was.
    tell_trend_error(TrendWindow);
    return false;
  }
  // Reading has replaced the trend, so the pointers are refreshed before the title and the page
  // use them. TrendChanged is left alone: edits that were undone do not count as unsaved work.
  current_trend_pointers();
  show_trend_window_title(nullptr);
  redraw();
  return true;
}

void drop_trend_copy(const std::string& copy) {
  if (!copy.empty()) unlink(copy.c_str());
}

int setup_trend_pict(PtWidget* window, void*, PtCallbackInfo_t*) {
  TrendWindow = window;
  QvInitContainerWidgets(window);
  PtCallback_t cb{trend_window_events, nullptr};
  PtSetResource(window, Pt_CB_WINDOW, &cb, 1);
  // The close by the frame is the program's: work not saved is asked about first, and Cancel
  // keeps the window.
  const long notify = Ph_WM_CLOSE | Ph_WM_RESIZE | Ph_WM_MOVE | Ph_WM_HELP | Ph_WM_MAX;
  PtSetResource(window, Pt_ARG_WINDOW_NOTIFY_FLAGS, notify, notify);
  PtSetResource(window, Pt_ARG_WINDOW_MANAGED_FLAGS, 0L, long(Ph_WM_CLOSE));
  // The launcher's shutdown ends the program as its frame's close does.
  DvlCloseOnSignal(window);
  current_trend_pointers();
  show_trend_window_title(nullptr);
  read_console();
  PhArea_t area{};
  PtWidgetArea(window, &area);
  if (Plt_ptr) {
    // A position given in TrendPosX wins, then the one stored with a loaded trend, and for a new
    // trend the window's own. The vertical position follows the same order.
    if (TrendPosX >= 0) area.pos.x = TrendPosX;
    else if (!New) area.pos.x = Plt_ptr->x;
    if (TrendPosY >= 0) area.pos.y = TrendPosY;
    else if (!New) area.pos.y = Plt_ptr->y;
    Plt_ptr->x = area.pos.x;
    Plt_ptr->y = area.pos.y;
    if (TrendSizeW > 0) Plt_ptr->width = static_cast<uint16_t>(TrendSizeW);
    if (TrendSizeH > 0) Plt_ptr->height = static_cast<uint16_t>(TrendSizeH);
    // A size of zero leaves the window as wide or as high as it was made.
    if (Plt_ptr->width) area.size.w = Plt_ptr->width;
    if (Plt_ptr->height)
      area.size.h = static_cast<unsigned short>(Plt_ptr->height + TREND_MENU_BAR_HEIGHT);
  }
  Qvset_pos_relative(&area.pos, 0);
  PtSetResource(window, Pt_ARG_AREA, &area, 0);
  if (Plt_ptr) {
    // Laid out for this canvas, a loaded trend too (its stored areas belong to another window).
    fit_page_to_window();
    lay_out_page();
  }
  return Pt_CONTINUE;
}

int trend_init_drawing(PtWidget* window, void*, PtCallbackInfo_t*) {
  // Dialogs opened from the menu take this widget as their parent.
  PlotParentWidget = window;
  // The canvas and bar are made once; a later call keeps the ones that exist.
  if (!TrendWidget) {
    // The page is drawn on a widget covering the window's canvas under the menu bar.
    TrendMenuBar = PtCreateWidget(PtMenuBar, window, 0, nullptr);
    TrendWidget = PtCreateWidget(PtRaw, window, 0, nullptr);
    fit_page_to_window();
  }
  if (!TrendPopupMenu) {
    char path[512];
    short count = 0;
    char* list = nullptr;
    if (QvGetAppPath(path, nullptr, "Dial", "CurveSmith_popup.dial", 1))
      list = make_dial_list_from_file(nullptr, 0, path, &count);
    else if (Monitor)
      QvConsoleMsg(nullptr);
    if (list) {
      std::string bar_list = list;  // the menu is made from the list in place
      TrendPopupMenu = QvCreateMenu(window, list, file_popup_menu_cb, 0, nullptr, nullptr, 1, window);
      // The pop-up opens on a release over the canvas, and the menu travels to the handler as its
      // data.
      PtAddEventHandler(TrendWidget, Ph_EV_BUT_RELEASE, trend_menu_button_cb, TrendPopupMenu);
      // The same actions from the bar's button, which drops its menu down.
      char label[129];
      Qvmsgtxt(27442, label, nullptr, 128);
      const std::string text = Cp866ToUtf8(label);
      const PhDim_t dim{100, TREND_MENU_BAR_HEIGHT - 4};
      PtArg_t a[2];
      PtSetArg(&a[0], Pt_ARG_TEXT_STRING, text.c_str(), 0);
      PtSetArg(&a[1], Pt_ARG_DIM, &dim, 0);
      if (PtWidget* button = PtCreateWidget(PtMenuButton, TrendMenuBar, 2, a))
        QvCreateMenu(button, bar_list.data(), file_popup_menu_cb, 0, nullptr, nullptr, 1, window);
      free(list);
    }
  }
  PtAddEventHandler(TrendWidget, Ph_EV_BUT_PRESS | Ph_EV_BUT_RELEASE | Ph_EV_PTR_MOTION |
                        Ph_EV_EXPOSE, trend_raw_event_cb, nullptr);
  PtRealizeWidget(window);
  PtRealizeWidget(TrendMenuBar);
  PtRealizeWidget(TrendWidget);
  keep_trend_window_least_size();
  // The region exists only once the widget is realized, so its number is taken after the calls
  // above.
  TrendRid = PlotRegionID = PtWidgetRid(TrendWidget);
  trend_draw(TrendWidget, nullptr, 0, 0);
  return Pt_CONTINUE;
}

int trend_menu_button_cb(PtWidget* widget, void* data, PtCallbackInfo_t* info) {
  const PhEvent_t* ev = info ? info->event : nullptr;
  auto* menu = static_cast<PtWidget*>(data);
  // Only the real release counts, so one press of the menu button opens the menu once.
  if (!ev || !menu || ev->subtype != Ph_EV_RELEASE_REAL) return Pt_CONTINUE;
  const auto* pe = static_cast<const PhPointerEvent_t*>(PhGetData(ev));
  if (!pe || pe->buttons != Ph_BUTTON_MENU) return Pt_CONTINUE;
  // While a dialog blocks the canvas, the menu stays shut.
  if (PtWidgetFlags(widget) & Pt_BLOCKED) return Pt_CONTINUE;
  // At the pointer of this release (the menu keeps no place from an earlier opening).
  PtPositionMenu(menu, const_cast<PhEvent_t*>(ev));
  PtRealizeWidget(menu);
  return Pt_CONTINUE;
}

int trend_raw_event_cb(PtWidget*, void*, PtCallbackInfo_t* info) {
  const PhEvent_t* ev = info ? info->event : nullptr;
  if (!ev || !Plt_ptr) return Pt_CONTINUE;
  // Only the uncovered rectangle is drawn again, without a new layout.
  if (ev->type == Ph_EV_EXPOSE && ev->subtype == 0) {
    trend_draw(TrendWidget, &ev->rect, 1, 0);
    return Pt_CONTINUE;
  }
  const auto* pe = static_cast<const PhPointerEvent_t*>(PhGetData(ev));
  if (!pe) return Pt_CONTINUE;
  if (ev->type == Ph_EV_BUT_PRESS) {
    // A press passes its click count to the selection, which may change what is current, hence the
    // refresh of the pointers after it.
    user_selected(&pe->pos, Plt_ptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  pe->click_count);
    current_trend_pointers();
  } else if (ev->type == Ph_EV_BUT_RELEASE && ev->subtype == Ph_EV_RELEASE_REAL &&
             pe->buttons != Ph_BUTTON_MENU) {
    AxisRec* axis = nullptr;
    const int hit = user_selected(&pe->pos, Plt_ptr, nullptr, nullptr, &axis, nullptr, nullptr, 0);
    current_trend_pointers();
    // A release over an axis makes that axis current and opens its format dialog. The axis must be
    // set first, since the dialog is given only the window.
    if (hit == 4 && axis) {
      set_current_axis(TrendWindow, axis->number);
      open_axis_format_dialog(TrendWindow);
    }
  }
  return Pt_CONTINUE;
}

int trend_window_events(PtWidget*, void*, PtCallbackInfo_t* info) {
  auto* we = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (!we) return Pt_CONTINUE;
  if (we->event_f == Ph_WM_HELP) {
    DovrelHelp("Developers Guide/curvesmith.html");
    return Pt_CONTINUE;
  }
  if (we->event_f == Ph_WM_CLOSE) {
    // The program ends only if the work was saved or dropped; after Cancel or a failed save the
    // window stays.
    if (unsaved_work_settled()) PtExit(1);
    return Pt_CONTINUE;
  }
  if (!(we->event_f & (Ph_WM_RESIZE | Ph_WM_MAX | Ph_WM_MOVE)) || !Plt_ptr) return Pt_CONTINUE;
  read_console();
  Plt_ptr->x = we->pos.x;
  Plt_ptr->y = we->pos.y;
  // A plain move changes only the stored position, so no layout or drawing is needed.
  if (we->event_f == Ph_WM_MOVE) return Pt_CONTINUE;
  // After a resize the page takes the new window size before it is laid out and drawn.
  fit_page_to_window();
  redraw();
  return Pt_CONTINUE;
}
