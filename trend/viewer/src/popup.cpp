// The trend's pop-up menu: its items' states and texts, and what each item does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "platform/gui/events.h"
#include "platform/gui/resources.h"
#include "platform/gui/widgets.h"
#include "suite/dvlapp.h"
#include "toolkit/dial.h"
#include "toolkit/qvfilesel.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmenu.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "trend/common/mcontext.h"
#include "trend/common/trendsave.h"
#include "trend/engine/trendannotate.h"
#include "trend/engine/trendcontrols.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendfile.h"
#include "trend/engine/trendlayout.h"
#include "trend/engine/trendretrieve.h"
#include "trend/engine/trendzoom.h"
#include "trend/viewer/curvewatch.h"

PtWidget* TrendPopupMenu = nullptr;
int redraw_mc = 0;

std::string TrendSubDir;

namespace {

// The item of tag: enabled or ghosted, with the text of message number (0: kept).
void change(PtWidget* menu, const char* tag, int enable, int number) {
  char text[129] = "";
  if (number) Qvmsgtxt(number, text, nullptr, 128);
  QvChangeMenuItem(menu, tag, 0, enable, text);
}

GraphRec* current_graph() {
  PlotRec* p = Trnd_ptr ? Trnd_ptr->plot : nullptr;
  if (!p || p->current_graph >= TREND_MAX_GRAPHS) return nullptr;
  return p->graphs[p->current_graph];
}
int current_half() {
  PlotRec* p = Trnd_ptr ? Trnd_ptr->plot : nullptr;
  return p && p->current_half == 1 ? 1 : 0;
}

void draw_trend(int retrieve) {
  if (!Trnd_ptr || !Trnd_ptr->plot) return;
  trend_draw(TrendWidget, nullptr, 0, retrieve);
  draw_plot_traks(Trnd_ptr->plot, 1, 0, nullptr, Trnd_ptr->fields, Trnd_ptr->readinfos,
                  Trnd_ptr->dbinfos, nullptr);
}

PhPoint_t event_pos(PtCallbackInfo_t* info) {
  PhPoint_t at{0, 0};
  const PhEvent_t* ev = info ? info->event : nullptr;
  if (const auto* pe = ev ? static_cast<const PhPointerEvent_t*>(ev->data) : nullptr) at = pe->abs;
  return at;
}

// dir with the trend root's Formats directory in front of it taken away; "" for Formats itself
// or for a directory outside it.
std::string sub_dir_of(const char* dir) {
  const std::string formats = std::string(PW_Root_Dir) + "/Formats";
  const std::string d = dir;
  if (d.size() > formats.size() + 1 && d.compare(0, formats.size(), formats) == 0 &&
      d[formats.size()] == '/')
    return d.substr(formats.size() + 1);
  return "";
}

// A saved trend changes the configuration the operators' trends are shown from: the user in
// force at the node when Save is chosen must be logged in, and neither barred from trends nor
// from building them (the one who started the viewer may have logged out since). Otherwise
// text 28030 is logged and shown, and nothing is written.
bool may_save_trend(PtWidget* parent) {
  // The level and both bars are judged from one answer: a second read that failed would give
  // level 0 and no bars, letting through a user the first found barred from building. A read
  // that failed refuses in words.
  char asked[sizeof GszUserName];
  snprintf(asked, sizeof asked, "%s", GszUserName);
  UserRecord user{};
  const int level = CurrentAccessDataAM(&user, nullptr);
  if (LastAccessResultAM() != kAccessOk && LastAccessResultAM() != kAccessFailed) {
    snprintf(PW_err_msg, sizeof PW_err_msg, "%s",
             DvlRightsUnreadText(asked, nullptr, DisableBitsRead::NoAnswer).c_str());
  } else if (trend_user_may_change(level, user)) {
    // A saved trend is one built: a user barred from building trends saves none either.
    if (level >= kSuperUserLevel || !(user.functions & kUserBarTrendBuilder)) return true;
    const char* text = GetMsg(28030, nullptr);
    snprintf(PW_err_msg, sizeof PW_err_msg, "%s", text && text[0] ? text : "access");
  }
  FaultLog(PW_exec_name, PW_err_msg);
  tell_trend_error(parent);
  return false;
}

void open_trend(PtCallbackInfo_t*) {
  PtWidget* parent = TrendWindow ? TrendWindow : TrendWidget;
  if (!unsaved_work_settled()) return;
  char dir[256], name[49];
  // A Formats the file dialog cannot hold whole is told, not opened cut (another directory).
  if (!trend_formats_dir(dir, sizeof dir)) {
    tell_trend_error(parent);
    return;
  }
  snprintf(name, sizeof name, "%s", TrendName);
  const int r = disp_file_select_dial(parent, nullptr, nullptr, nullptr, dir, name, "*", nullptr,
                                      'R', 0);
  if (r == -1) QvConsoleMsg(nullptr);
  if (r != 1) return;
  PlotRec* p = Trnd_ptr->plot;
  if (!OnlineOnly && !(p->flags & PL_REAL_TIME_ONLY) && OnlineOperation) stop_online_operation();
  const int16_t x = p->x, y = p->y;
  const uint16_t w = p->width, h = p->height;
  const PhArea_t page = p->page;
  char path[600];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  // A file that cannot be read leaves the trend on screen as it was, its averaging and
  // alarm-limit lines too.
  const bool loaded = read_trend_file(path);
  if (!loaded) {
    QvConsoleMsg(nullptr);
  } else {
    snprintf(TrendName, sizeof TrendName, "%s", name);
    TrendSubDir = sub_dir_of(dir);
    TrendChanged = false;
  }
  Trnd_ptr = Trend;
  p = Trnd_ptr->plot;
  p->x = x;
  p->y = y;
  p->width = w;
  p->height = h;
  p->page = page;
  if (loaded) {
    patch_new_pars();
    // No graph of the trend read is zoomed: its snapshots are named so.
    memset(Zoom, 0, sizeof Zoom);
    // The trend read is in no pointer mode: the pointer, the menu and the on/off button say so.
    PtSetResource(TrendWidget, Pt_ARG_CURSOR_TYPE, long(Ph_CURSOR_POINTER), 0);
    if (OnlineOfflineButton) PtSetResource(OnlineOfflineButton, Pt_ARG_FLAGS, 0L, Pt_GHOST | Pt_BLOCKED);
    update_popup_menu(TrendPopupMenu, OnlineOperation, 0, 0, 0, static_cast<int16_t>(GetMcMode() ? 1 : 0));
  }
  OnlineUpdateRate = Trnd_ptr->rtrv.update_rate > 0.01 ? Trnd_ptr->rtrv.update_rate : 250;
  if (TrendWindow) update_plot_window(TrendWindow, p->flags, Cp866ToUtf8(TrendName).c_str());
  redraw_whole_trend();
  keep_trend_window_least_size();
}

bool save_trend(const char* tag) {
  char name[49];
  snprintf(name, sizeof name, "%s", TrendName);
  PtWidget* parent = TrendWindow ? TrendWindow : TrendWidget;
  if (!may_save_trend(parent)) return false;
  std::string sub = PointIndex ? "" : TrendSubDir;
  if (!name[0] || tag[4] == 'A') {
    char dir[256];
    if (!trend_formats_dir(dir, sizeof dir)) {
      tell_trend_error(parent);
      return false;
    }
    const int r = disp_file_select_dial(parent, nullptr, nullptr, nullptr, dir, name, "*",
                                        nullptr, 'S', 1);
    if (r == -1) QvConsoleMsg(nullptr);
    if (r != 1) return false;
    // The name confirmed is the save: the user may have logged out, or another logged in, while
    // the dialog stood. His rights are judged again as the save's own, and refused in words.
    if (!may_save_trend(parent)) return false;
    sub = PointIndex ? "" : sub_dir_of(dir);
  }
  // A single-point trend is kept under its record's index in Formats; another trend where it
  // was opened from or the name was chosen, in Formats or below it.
  char file[49];
  if (PointIndex) snprintf(file, sizeof file, "%d", PointIndex);
  else snprintf(file, sizeof file, "%s", name);
  char dir[600];
  snprintf(dir, sizeof dir, "%s/Formats%s%s", PW_Root_Dir, sub.empty() ? "" : "/", sub.c_str());
  // A save that failed leaves the trend's name (and the title) as they were.
  if (!save_trend_file(parent, dir, file)) return false;
  snprintf(TrendName, sizeof TrendName, "%s", name);
  if (!PointIndex) TrendSubDir = sub;
  if (TrendWindow) update_plot_window(TrendWindow, Trnd_ptr->plot->flags, Cp866ToUtf8(TrendName).c_str());
  TrendChanged = false;
  return true;
}

void edit_window(GraphRec* g, PtCallbackInfo_t* info) {
  PlotRec* p = Trnd_ptr->plot;
  const int h = current_half();
  const bool one_half = p->last_hit == HIT_DATA;
  RtrvParams* rtrv = &Trnd_ptr->rtrv;
  DbndxInfo* index = &Trnd_ptr->dbndx;
  if (one_half) {
    if (g->rtrv[h]) rtrv = g->rtrv[h];
    if (g->dbndx[h]) index = g->dbndx[h];
  }
  // The dialog shows the trend's update rate on a half's window too, in a copy: set on the
  // half's own window before the dialog opened, it stayed there when the dialog was cancelled.
  RtrvParams shown = *rtrv;
  shown.update_rate = Trnd_ptr->rtrv.update_rate;
  // The display unit proposed is the one the index holds (its field need not end in a NUL): the
  // dialog proposed "ms" always, so it opened on the list's first unit and Apply stored that one
  // in place of the unit chosen before. "ms" stays for an index that holds none.
  char units[81] = "ms";
  const size_t held = strnlen(index->display_units, sizeof index->display_units);
  if (held) snprintf(units, sizeof units, "%.*s", int(held), index->display_units);
  const PhPoint_t at = event_pos(info);
  const int r = disp_rtrv_parms_dial(TrendWindow ? TrendWindow : TrendWidget, nullptr, nullptr,
                                     info && info->event ? &at : nullptr, &shown, index->units,
                                     units, OnlineOperation, int(sizeof index->display_units),
                                     held != 0);
  if (r == -1) QvConsoleMsg(nullptr);
  if (r != 1) return;
  *rtrv = shown;
  mark_trend_changed();
  snprintf(index->display_units, sizeof index->display_units, "%s", units);
  // A rate of 0.01 ms or less is the trend's "not set": it ticks at 250 ms, as when it is opened.
  OnlineUpdateRate = rtrv->update_rate > 0.01 ? rtrv->update_rate : 250;
  Trnd_ptr->rtrv.update_rate = rtrv->update_rate;
  if (p->rtrv) p->rtrv->update_rate = rtrv->update_rate;
  if (!one_half) {
    for (GraphRec* graph : p->graphs) {
      if (!graph) continue;
      for (int k = 0; k < 2; ++k) {
        if (graph->dbndx[k] && graph->dbndx[k] != &Trnd_ptr->dbndx)
          snprintf(graph->dbndx[k]->display_units, sizeof graph->dbndx[k]->display_units, "%s", units);
        if (graph->rtrv[k] && graph->rtrv[k] != &Trnd_ptr->rtrv) *graph->rtrv[k] = Trnd_ptr->rtrv;
      }
    }
    if (OnlineOperation) {
      switch_online_offline(1);
    } else {
      McStart();
      draw_trend(1);
      McStop();
    }
    return;
  }
  if (OnlineOperation) {
    switch_online_offline(1);
    return;
  }
  PtSetResource(TrendWidget, Pt_ARG_CURSOR_TYPE, long(Ph_CURSOR_DRAG_TL), 0);
  int16_t done = 0;
  retrieve_graph_data(g, &Trnd_ptr->dbndx, Trnd_ptr->fields, Trnd_ptr->readinfos,
                      Trnd_ptr->dbinfos, &done);
  PtSetResource(TrendWidget, Pt_ARG_CURSOR_TYPE, long(Ph_CURSOR_POINTER), 0);
  McStart();
  draw_graph(g, Trnd_ptr->fields, nullptr);
  update_graph_display(g, 1, 0, nullptr, Trnd_ptr->fields, Trnd_ptr->readinfos, Trnd_ptr->dbinfos,
                       nullptr);
  McStop();
}

// While a pointer mode is on the pointer drags and the on/off button is blocked: the timer's
// updates wait for the mode to end.
void set_plot_user_mode(bool any_before, int mode) {
  PlotUserMode = mode;
  const long block = Pt_GHOST | Pt_BLOCKED;
  if (!any_before && PlotUserMode) {
    PtSetResource(TrendWidget, Pt_ARG_CURSOR_TYPE, long(Ph_CURSOR_DRAG_HORIZONTAL), 0);
    if (OnlineOfflineButton) PtSetResource(OnlineOfflineButton, Pt_ARG_FLAGS, block, block);
  } else if (any_before && !PlotUserMode) {
    PtSetResource(TrendWidget, Pt_ARG_CURSOR_TYPE, long(Ph_CURSOR_POINTER), 0);
    if (OnlineOfflineButton) PtSetResource(OnlineOfflineButton, Pt_ARG_FLAGS, 0L, block);
  }
}

void switch_mode(GraphRec* g, const char* tag) {
  const int h = current_half();
  uint8_t& z = g->zoom_mode[h];
  uint8_t& cu = g->cursor_mode[h];
  uint8_t& a = g->annotation_mode[h];
  const bool any_before = z || cu || a;
  const int mc_before = GetMcMode();
  bool full_redraw = false;
  if (strncmp(tag, "ZOOM", 4) == 0) {
    if (!z) {
      z = 1;
    } else {
      if (restore_original_scales() && reset_graph_scales(g, h, Trnd_ptr->fields, 1))
        full_redraw = true;
      z = 0;
    }
  } else if (strncmp(tag, "CURSOR", 6) == 0) {
    cu = !cu;
    if (!cu) erase_cursor_line();
  } else if (strncmp(tag, "ANOTATE", 7) == 0) {
    a = !a;
  } else {
    SetMcMode(!mc_before);
    if (!mc_before) redraw_mc = 1;
  }
  // The MC item reads as the off-screen drawing is after the choice.
  const int16_t mc = static_cast<int16_t>(GetMcMode() ? 1 : 0);
  if (z || cu) {
    a = 0;
    update_popup_menu(TrendPopupMenu, OnlineOperation, z, cu, 0, mc);
  } else {
    update_popup_menu(TrendPopupMenu, OnlineOperation, 0, 0, a, mc);
  }
  set_plot_user_mode(any_before, (z || cu) ? 1 : a ? 2 : 0);
  if (full_redraw) redraw_whole_trend();
}

}  // namespace

void end_annotation_mode() {
  // An annotation dialog open on a point of the offline trend closes with it: its point and
  // time belong to data that go now.
  close_anotate_dial();
  bool ended = PlotUserMode == 2;
  if (PlotRec* p = Trnd_ptr ? Trnd_ptr->plot : nullptr)
    for (GraphRec* g : p->graphs)
      if (g)
        for (uint8_t& a : g->annotation_mode)
          if (a) {
            a = 0;
            ended = true;
          }
  if (!ended) return;
  // A zoom or cursor mode is never on together with annotate mode; what the current graph has
  // of them stays as it is.
  GraphRec* g = current_graph();
  const int h = current_half();
  const int16_t z = g ? g->zoom_mode[h] : 0, cu = g ? g->cursor_mode[h] : 0;
  if (PlotUserMode == 2) set_plot_user_mode(true, 0);
  update_popup_menu(TrendPopupMenu, OnlineOperation, z, cu, 0, static_cast<int16_t>(GetMcMode() ? 1 : 0));
}

void redraw_whole_trend() {
  if (!Trnd_ptr || !Trnd_ptr->plot) return;
  PlotRec* p = Trnd_ptr->plot;
  unrealize_scrolling_controls(p);
  set_plot_areas(p);
  recalc_alm2pix();
  McDestroy();
  McInit(TrendWidget);  // starts the sequence that McStop ends and blits
  draw_trend(1);
  McStop();
}

void create_trend_popup_menu(PtWidget* widget) {
  if (NoPopupMenu || TrendPopupMenu || !widget) return;
  const char* file = EmbeddedPlot ? "TrendEmbed_popup.dial" : "CurveWatch_popup.dial";
  char path[512];
  if (!QvGetAppPath(path, PW_Run_Dir[0] ? PW_Run_Dir : nullptr, "Dial", file, 1)) QvConsoleMsg(nullptr);
  char* list = make_dial_list_from_file(nullptr, 0, path, nullptr);
  if (!list) {
    if (Monitor) QvConsoleMsg(nullptr);
    return;
  }
  TrendPopupMenu = QvCreateMenu(widget, list, file_popup_menu_cb, 0, nullptr, nullptr, 0);
  free(list);
}

int trend_menu_button_cb(PtWidget* widget, void* menu, PtCallbackInfo_t* info) {
  PhEvent_t* ev = info ? info->event : nullptr;
  if (!ev || ev->type != Ph_EV_BUT_RELEASE || ev->subtype != Ph_EV_RELEASE_REAL || !menu)
    return Pt_CONTINUE;
  const auto* pe = static_cast<const PhPointerEvent_t*>(ev->data);
  if (!pe || pe->buttons != Ph_BUTTON_MENU) return Pt_CONTINUE;
  PtWidget* parent = PtWidgetParent(widget);
  if (parent && (PtWidgetFlags(parent) & Pt_BLOCKED)) return Pt_CONTINUE;
  if (Trnd_ptr && Trnd_ptr->plot)
    user_selected(&pe->pos, Trnd_ptr->plot, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  auto* m = static_cast<PtWidget*>(menu);
  update_popup_menu(m, OnlineOperation, -1, -1, -1, -1);
  PtPositionMenu(m, ev);
  PtRealizeWidget(m);
  return Pt_CONTINUE;
}

PtWidget* update_popup_menu(PtWidget* menu, int16_t online, int16_t zoom, int16_t cursor,
                            int16_t annotate, int16_t mc) {
  if (!menu) return nullptr;
  GraphRec* g = current_graph();
  const int h = current_half();
  if (g && g->annotation_block[h]) {
    annotate = -1;
    change(menu, "ANOTATE", 0, 26122);
  }
  if (OneOnly) {
    change(menu, "OPEN", 0, 0);
    change(menu, "SAVEAS", 0, 0);
  }
  if (online) {
    annotate = -1;
    change(menu, "ANOTATE", 0, 26122);
  } else if (annotate != -1) {
    change(menu, "ANOTATE", 1, annotate == 1 ? 26121 : 26122);
  }
  if (zoom != -1) {
    const bool free = annotate != 1;
    change(menu, "ZOOM", free, free && zoom != 1 ? 26115 : 26114);
    change(menu, "CURSOR", free, free && cursor != 1 ? 26117 : 26116);
    change(menu, "MC", free, free && mc != 1 ? 26124 : 26123);
  }
  if ((zoom != -1 && zoom != 0) || (cursor != -1 && cursor != 0)) {
    change(menu, "ANOTATE", 0, 26122);
  } else if (annotate == 0) {
    change(menu, "ZOOM", 1, 0);
    change(menu, "CURSOR", 1, 0);
    change(menu, "ANOTATE", 1, 26122);
  } else if (annotate == 1) {
    change(menu, "ZOOM", 0, 26114);
    change(menu, "CURSOR", 0, 26116);
    change(menu, "ANOTATE", 1, 26121);
  }
  change(menu, "PRINT", online == 0, 0);
  const bool halves = g && (g->options & GR_SEPARATE_WINDOWS) && g->format;
  char text[129];
  Qvmsgtxt(halves ? 26119 + h : 26118, text, nullptr, 128);
  return QvChangeMenuItem(menu, "RTRV", 0, 1, text);
}

bool TrendChanged = false;

bool unsaved_work_settled() {
  if (!TrendChanged) return true;
  auto text = [](int number) {
    char cp[129] = "";
    Qvmsgtxt(number, cp, nullptr, 128);
    return Cp866ToUtf8(cp);
  };
  char question[256], unnamed[129] = "";
  Qvmsgtxt(25016, unnamed, nullptr, 128);
  QvFormatMsg(question, sizeof question, 26125, TrendName[0] ? TrendName : unnamed);
  const int answer = PtAskQuestion(TrendWindow ? TrendWindow : TrendWidget, "CurveWatch",
                                   Cp866ToUtf8(question).c_str(), nullptr, text(25210).c_str(),
                                   text(25211).c_str(), text(25201).c_str(), 1);
  if (answer == 1) return save_trend("SAVE");
  return answer == 2;
}

int restore_original_scales() {
  auto text = [](int number) {
    char cp[129] = "";
    Qvmsgtxt(number, cp, nullptr, 128);
    return Cp866ToUtf8(cp);
  };
  return PtAskQuestion(TrendWindow ? TrendWindow : TrendWidget, nullptr, text(26106).c_str(),
                       "TextFont09", text(25210).c_str(), text(25211).c_str(), nullptr, 1) == 1;
}

int file_popup_menu_cb(PtWidget* item, void*, PtCallbackInfo_t* info) {
  intptr_t len = 0;
  const char* data = static_cast<const char*>(PtGetData(item, Pt_ARG_USER_DATA, &len));
  if (!data || len <= 0 || !Trnd_ptr || !Trnd_ptr->plot) return 0;
  char tag[64];
  snprintf(tag, sizeof tag, "%.*s", static_cast<int>(strnlen(data, static_cast<size_t>(len))), data);
  if (strncmp(tag, "OPEN", 4) == 0) {
    open_trend(info);
  } else if (strncmp(tag, "SAVE", 4) == 0) {
    save_trend(tag);
  } else if (strncmp(tag, "PRINT", 5) == 0) {
    const PhPoint_t at = event_pos(info);
    // A print that fails (the printer, or the file printed to) is told; the trend goes on.
    if (print_plot(Trnd_ptr->plot, Trnd_ptr->fields, 1, TrendWidget, &at) == -1)
      tell_trend_error(TrendWindow ? TrendWindow : TrendWidget);
  } else if (strncmp(tag, "QUIT", 4) == 0) {
    if (unsaved_work_settled()) PtExit(1);
  } else if (GraphRec* g = current_graph()) {
    if (strncmp(tag, "RTRV", 4) == 0) edit_window(g, info);
    else if (!strncmp(tag, "ZOOM", 4) || !strncmp(tag, "CURSOR", 6) || !strncmp(tag, "ANOTATE", 7) ||
             !strncmp(tag, "MC", 2))
      switch_mode(g, tag);
  }
  return 0;
}
