// CurveWatch's start-up: options, directories, the trend file, the retrieve windows, the window
// or embedded region, the first picture and the main loop (or one hardcopy).
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/access.h"
#include "client/faultlog.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "platform/gui/draw.h"
#include "platform/gui/events.h"
#include "platform/gui/widgets.h"
#include "suite/dvlapp.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvfiles.h"
#include "toolkit/qvfont.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvsymbol.h"
#include "toolkit/qvunits.h"
#include "trend/common/mcontext.h"
#include "trend/common/trendsave.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendfile.h"
#include "trend/engine/trendlayout.h"
#include "trend/engine/trendretrieve.h"
#include "trend/engine/trendzoom.h"
#include "trend/viewer/curvewatch.h"
#include "trend/viewer/remotecontrol.h"

namespace {

// A fatal start-up error: "<program>: <text>", status -1.
int fail() {
  QvConsoleMsg(PW_exec_name);
  return -1;
}

bool is_dir(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool readable(const char* path) { return access(path, R_OK) == 0; }

// A directory of the environment into a 256-byte path, or false with text 7003: cut, it would
// name another directory (one whose trends are then shown).
bool take_dir(char* dir, size_t size, const char* path) {
  if (strlen(path) >= size) {
    char most[16];
    snprintf(most, sizeof most, "%zu", size - 1);
    QvSetErrMsg(7003, most);
    return false;
  }
  snprintf(dir, size, "%s", path);
  return true;
}

bool has_options(int h) { return StartStr[h][0] || StopStr[h][0] || PlotSpan[h] != 0; }

// Step 18: the graphs' retrieve windows from the options.
int graph_windows() {
  PlotRec* p = Trnd_ptr->plot;
  GraphRec* first = p->graphs[0];
  if (first) {
    for (int h = 0; h < 2; ++h) {
      const bool split = first->options & GR_SEPARATE_WINDOWS;
      if (!first->rtrv[h] || (!split && !first->own_rtrv[h])) continue;
      if ((split || has_options(h)) && !update_rtrv_params_from_args(first->rtrv[h], h)) return 0;
    }
  }
  if (p->type == 0 || !has_options(0)) return 1;
  for (int i = 1; i < p->ngraphs && i < TREND_MAX_GRAPHS; ++i) {
    GraphRec* g = p->graphs[i];
    if (!g) continue;
    for (int h = 0; h < (g->format ? 2 : 1); ++h) {
      if (!g->own_rtrv[h] || !g->rtrv[h]) continue;
      if (has_options(h)) {
        if (!update_rtrv_params_from_args(g->rtrv[h], h)) return 0;
      } else {
        *g->rtrv[h] = h == 0 ? Trnd_ptr->rtrv : *g->rtrv[0];
      }
    }
  }
  return 1;
}

}  // namespace

int curvewatch_main(int argc, char** argv) {
  // 1-2: identity, defaults, directories, options.
  Qv_init_process(nullptr, 0, nullptr, 'A', argv[0]);
  snprintf(PW_exec_name, sizeof PW_exec_name, "CurveWatch");
  reset_curvewatch_options();
  DB_id = ZARN_DRIVER_ID;
  const char* root = RootPath();
  if (root[0] && strcmp(root, "///") != 0 && !take_dir(PW_Run_Dir, sizeof PW_Run_Dir, root))
    return fail();
  const char* trends = DovrelTrendPath();
  if (strcmp(trends, "///") != 0 && !take_dir(PW_Root_Dir, sizeof PW_Root_Dir, trends))
    return fail();
  const char* help = DovrelHelpPath();
  if (strcmp(help, "///") != 0 && !take_dir(PW_Help_Dir, sizeof PW_Help_Dir, help)) return fail();
  Qv_PhApp = 0;
  if (procargs(argc, argv, cl_args, CURVEWATCH_OPTIONS) != 0) return fail();
  PointIndex = PointIndexOption;
  // 3-4: online rules and the embedded region.
  if (OnlineOnly)
    AllowOnlineOperation = OnlineOperation = 1;
  else if (!AllowOnlineOperation)
    OnlineOperation = 0;
  if (TrendParentRid != -1) {
    if (TrendPosX < 0 || TrendPosY < 0 || TrendSizeW < 1 || TrendSizeH < 1) {
      QvSetErrMsg(26100);
      return fail();
    }
    EmbeddedPlot = 1;
  }
  // 5: the snapshot stem.
  snapshot_dirname(SnapFullName);
  if (SnapFullName[0] && SnapFullName[strlen(SnapFullName) - 1] != '/')
    strncat(SnapFullName, "/", sizeof SnapFullName - strlen(SnapFullName) - 1);
  strncat(SnapFullName, "Tr[0]", sizeof SnapFullName - strlen(SnapFullName) - 1);
  // 6: one instance of a trend.
  bool registered = false;
  if (OneOnly && !EmbeddedPlot && !HardcopyOnly && TrendName[0]) {
    char name[128];
    snprintf(name, sizeof name, "%s/%s", "CurveWatch", TrendName);
    const int r = Qv_init_process(name, 0, nullptr, 'W', argv[0]);
    if (r == 1) return QV_EXIT_RUNNING_COPY;  // the running copy brought forward: no failure
    if (r != 0) return fail();
    registered = true;
  }
  // 7-9: units, directories, symbols, the database.
  link_uc_tab();
  if (!PW_Run_Dir[0]) {
    QvSetErrMsg(25008);
    return fail();
  }
  if (!is_dir(PW_Run_Dir)) {
    QvSetErrMsg(25000, PW_Run_Dir);
    return fail();
  }
  if (!PW_Root_Dir[0]) {
    QvSetErrMsg(25009);
    return fail();
  }
  if (!is_dir(PW_Root_Dir)) {
    QvSetErrMsg(25000, PW_Root_Dir);
    return fail();
  }
  // 8: the symbol library: <CONFPATH>/Symbols, else ../Symbols; a missing one is said.
  std::string symbols;
  const bool conf = ConfPath()[0] && strcmp(ConfPath(), "///") != 0;
  if (conf) {
    symbols = std::string(ConfPath()) + "/Symbols";
    if (!is_dir(symbols.c_str())) {
      QvSetErrMsg(25000, symbols.c_str());
      if (Monitor) QvConsoleMsg(nullptr);
      symbols.clear();
    }
  }
  if (symbols.empty()) {
    symbols = "../Symbols";
    if (!is_dir(symbols.c_str())) {
      QvSetErrMsg(25000, symbols.c_str());
      QvConsoleMsg(nullptr);
    }
  }
  // A root too long for the library is said, and no symbol is taken from a cut one.
  if (!QvSetSymbolRoot(symbols.c_str())) QvConsoleMsg(nullptr);
  if (!el_buf) el_buf = static_cast<char*>(calloc(1, EL_BUF_SIZE));
  if (!el_buf) Qvmemfail("init_trends()");
  if (!get_ZarnDBInfo(nullptr, nullptr, nullptr, 0, 0, 0, nullptr)) return fail();
  // A user below the super-user barred from trends may not start the viewer. The level and the
  // bar are of one answer, and only an answer counts: a read that failed would let through a user
  // the server holds barred (the attach's own read found him logged in).
  UserRecord user{};
  char asked[sizeof GszUserName];
  snprintf(asked, sizeof asked, "%s", GszUserName);
  const int level = CurrentAccessDataAM(&user, nullptr);
  if (LastAccessResultAM() != kAccessOk && LastAccessResultAM() != kAccessFailed) {
    snprintf(PW_err_msg, sizeof PW_err_msg, "%s",
             DvlRightsUnreadText(asked, nullptr, DisableBitsRead::NoAnswer).c_str());
    FaultLog(PW_exec_name, PW_err_msg);
    return fail();
  }
  if (level < kSuperUserLevel && (user.functions & kUserBarTrends)) {
    char name[sizeof user.name + 1];
    snprintf(name, sizeof name, "%.*s", static_cast<int>(sizeof user.name), user.name);
    QvSetErrMsg(26107, name);
    FaultLog(PW_exec_name, PW_err_msg);
    return fail();
  }
  // A trend saved or values written later ask the user logged in at that moment the same.
  set_trend_change_right(1, kUserBarTrends);
  // 10: the trend file.
  char formats[512];
  snprintf(formats, sizeof formats, "%s/Formats", PW_Root_Dir);
  TrendSubDir.clear();
  if (!PointIndex && !TrendName[0]) {
    // The last trend may lie in a directory below Formats ("Plant/Boiler"): it is shown from
    // there, and Save writes it back there.
    char last[256] = "";
    char path[600];
    if (last_trend_filename(last, 'r', sizeof last)) snprintf(path, sizeof path, "%s/%s", formats, last);
    const char* slash = strrchr(last, '/');
    const char* base = slash ? slash + 1 : last;
    if (last[0] && strlen(base) < sizeof TrendName && readable(path)) {
      snprintf(TrendName, sizeof TrendName, "%s", base);
      TrendSubDir.assign(last, slash ? static_cast<size_t>(slash - last) : 0);
    } else {
      char first[256] = "";
      if (!find_first_file_in_dir(formats, first) || !first[0]) {
        QvSetErrMsg(26101);
        return fail();
      }
      snprintf(TrendName, sizeof TrendName, "%s", first);
    }
  }
  // 11-13: configuration, Photon, fonts.
  def_add_trend_options();
  PtInit(nullptr);
  PgSetDrawBufferSizeCx(PhDCGetCurrent(), 16384);
  if (Qvbuild_font_list(nullptr) == 0) return fail();
  // 15-17: the trend, its default window and the update period.
  install_curvewatch_hooks();
  bool read = false;
  if (PointIndex) read = chk_trend_file(PointIndex);
  if (!read) {
    char path[600];
    if (PointIndex)
      snprintf(path, sizeof path, "%s/%s/%s", PW_Run_Dir, "default", "Dummy");
    else
      snprintf(path, sizeof path, "%s/%s%s%s", formats, TrendSubDir.c_str(),
               TrendSubDir.empty() ? "" : "/", TrendName);
    if (!read_trend_file(path)) return fail();
  }
  // The point asked for is not there: the trend would show the template's own point (or
  // none) as if it were that one.
  if (PointIndex && !PointFound) {
    char index[16];
    snprintf(index, sizeof index, "%d", PointIndex);
    QvSetErrMsg(25017, index, PointServer[0] ? PointServer : _GszServerName);
    return fail();
  }
  Trnd_ptr = Trend;
  if (!update_rtrv_params_from_args(nullptr, 0)) return fail();
  patch_new_pars();
  if (OnlineUpdateRate > 0.01)
    Trend->rtrv.update_rate = OnlineUpdateRate;
  else
    OnlineUpdateRate = Trend->rtrv.update_rate > 0.01 ? Trend->rtrv.update_rate : 250;
  // 18: the graphs' windows.
  if (!graph_windows()) return fail();
  // 19: the console.
  const int console =
      QvGetDisplayResolution(1, &ScrnWidth, &ScrnHeight, nullptr, nullptr, nullptr, nullptr);
  VConsole = static_cast<short>(console);
  if (console == -1) {
    ScrnWidth = 800;
    ScrnHeight = 600;
    VConsole = 0;
  }
  // 20-21: the page, the window or region, the drawing widget and its picture.
  PlotRec* p = Trend->plot;
  p->page.pos = PhPoint_t{0, 0};
  if (EmbeddedPlot) {
    p->page.size = PhDim_t{static_cast<unsigned short>(TrendSizeW), static_cast<unsigned short>(TrendSizeH)};
  } else {
    const PhArea_t area = trend_window_area(p);
    TrendWindow = create_trend_window(&area);
    if (!TrendWindow) return fail();
    // 12: a wake-up from a second start of the same trend raises this window.
    if (registered && Qv_add_wakeup_input(TrendWindow, nullptr, nullptr) != 0) {
      printf("%s: Unable to add input handler ?\n", PW_exec_name);
      return 1;
    }
    if (!HardcopyOnly) PtRealizeWidget(TrendWindow);
  }
  set_plot_areas(p);
  install_trend_program_hooks();
  if (!create_trend_draw_region(TrendWindow)) {
    QvSetErrMsg(25014, TrendName);
    return fail();
  }
  // 14: the controlling process's messages, served from the loop.
  if (RemoteControlled && !HardcopyOnly) init_remote_control(ParentPID, nullptr);
  // 22-23: the first picture; a hardcopy is printed from it and ends the program.
  McInit(TrendWidget);
  if (OnlineOperation && !HardcopyOnly) {
    OnlineOperation = 0;
    switch_online_offline(1);
  } else {
    // A hardcopy of an online trend shows the windows ending now, as the screen would.
    if (OnlineOperation) end_rtrv_windows_at(trend_now());
    trend_draw(TrendWidget, nullptr, 0, 1);
    draw_plot_traks(p, 1, 0, nullptr, Trend->fields, Trend->readinfos, Trend->dbinfos, nullptr);
  }
  if (HardcopyOnly) {
    McClose();
    if (print_plot(p, Trend->fields, 0, nullptr, nullptr) != 1) return fail();
    return 0;
  }
  McStop();
  recalc_alm2pix();
  keep_trend_window_least_size();
  PtMainLoop();
  return 0;
}
