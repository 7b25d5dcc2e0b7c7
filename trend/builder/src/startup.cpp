// CurveSmith's start-up: options, directories (with the move of an older flat trend root),
// the user's right to build trends, the fonts and the trend to edit.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/access.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvfiles.h"
#include "toolkit/qvfont.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvsymbol.h"
#include "toolkit/qvunits.h"
#include "trend/builder/formats.h"
#include "trend/common/trenddefaults.h"
#include "trend/common/trendsave.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/trendfile.h"

char TrendName[49] = "";
int New = 0;
char TrendDir[256];
short TrendPosX = -1, TrendPosY = -1, TrendSizeW = 0, TrendSizeH = 0;
char SrvrPattern[256] = "", GrpPattern[256] = "", RTypePattern[256] = "", RecPattern[256] = "";

ClArg cl_args[CURVESMITH_OPTIONS] = {
    {'m', CLARG_TOGGLE, &Monitor, sizeof Monitor, "Enable/Disable Monitor Mode"},
    {'P', CLARG_STRING, PW_Run_Dir, 255, "Runtime Path for Executable Files"},
    {'p', CLARG_STRING, PW_Root_Dir, 255, "Root Path to trend format files"},
    {'f', CLARG_STRING, TrendName, 48, "Name of trend format file"},
    {'n', CLARG_TOGGLE, &New, sizeof New, "Intialize New Plot"},
    {'X', CLARG_SHORT, &TrendPosX, sizeof TrendPosX,
     "X-Origin for trend window or embedded trend region (abs. coords)"},
    {'Y', CLARG_SHORT, &TrendPosY, sizeof TrendPosY,
     "Y-Origin for trend window or embedded trend region (abs. coords)"},
    {'W', CLARG_SHORT, &TrendSizeW, sizeof TrendSizeW,
     "Width of trend window canvas or embedded trend region"},
    {'H', CLARG_SHORT, &TrendSizeH, sizeof TrendSizeH,
     "Height of trend window canvas or embedded trend region"},
    {'d', CLARG_STRING, SrvrPattern, 255, "DB Server Select Pattern"},
    {'g', CLARG_STRING, GrpPattern, 255, "DB Group Select Pattern"},
    {'t', CLARG_STRING, RTypePattern, 255, "DB Record Type Select Pattern"},
    {'r', CLARG_STRING, RecPattern, 255, "DB Record Select Pattern"},
};

void reset_curvesmith_options() {
  Monitor = 0;
  TrendName[0] = '\0';
  TrendDir[0] = '\0';
  New = 0;
  TrendChanged = false;  // the trend the program starts on is as its file holds it
  TrendPosX = TrendPosY = -1;
  TrendSizeW = TrendSizeH = 0;
  SrvrPattern[0] = GrpPattern[0] = RTypePattern[0] = RecPattern[0] = '\0';
}

namespace {

int fail() {
  QvConsoleMsg(PW_exec_name);
  return -1;
}

bool is_dir(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// A directory found or made; 0, or -1 with the reason in PW_err_msg.
int need_dir(const std::string& path) {
  return QvFindOrCreateDir(path.c_str(), 1) == 0 ? 0 : -1;
}

// The last trend's name from LastTrendFile, relative to Formats, into TrendName and (for one
// below Formats) TrendDir; false when it does not fit them.
bool take_last_trend(const char* last) {
  const char* slash = strrchr(last, '/');
  const char* base = slash ? slash + 1 : last;
  if (strlen(base) >= sizeof TrendName) return false;
  if (slash) {
    const int n = snprintf(TrendDir, sizeof TrendDir, "%s/Formats/%.*s", PW_Root_Dir,
                           static_cast<int>(slash - last), last);
    if (n < 0 || n >= static_cast<int>(sizeof TrendDir)) {
      TrendDir[0] = '\0';
      return false;
    }
  }
  snprintf(TrendName, sizeof TrendName, "%s", base);
  return true;
}

}  // namespace

int migrate_flat_trend_root(const char* root) {
  const std::string formats = std::string(root) + "/Formats";
  if (is_dir(formats.c_str())) return 0;
  if (mkdir(formats.c_str(), 0775) != 0 && !is_dir(formats.c_str())) {
    QvSetErrMsg(25000, formats.c_str());
    return -1;
  }
  // Only regular files move; the viewer's small files and every directory (the menus of the
  // trend menu program among them) stay where they are.
  std::vector<std::string> names;
  if (DIR* d = opendir(root)) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "LastTrendFile" || name == "SnapshotDir") continue;
      struct stat st;
      if (lstat((std::string(root) + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        names.push_back(name);
    }
    closedir(d);
  }
  // A file that cannot move stays where it is, and the engineer is told which and why.
  for (const std::string& name : names) {
    const std::string from = std::string(root) + "/" + name;
    if (move_without_replacing(from.c_str(), (formats + "/" + name).c_str()) != 0)
      QvConsoleMsg(PW_exec_name);
  }
  fflush(stdout);
  return 0;
}

int move_without_replacing(const char* from, const char* to) {
  // Another copy of the builder may have saved a trend of that name into Formats meanwhile.
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  int error = errno;
  if (error == EINVAL || error == ENOSYS) {
    // A file system that cannot rename without replacing: a second name (refused when the
    // target exists), then the first one dropped.
    if (link(from, to) == 0) {
      if (unlink(from) == 0) return 0;
      error = errno;
      unlink(to);
    } else {
      error = errno;
    }
  }
  QvSetErrMsg(26112, from, to, strerror(error));
  return -1;
}

int init_trends(int argc, char** argv) {
  // 1-2: identity, defaults, options.
  Qv_init_process(nullptr, 0, nullptr, 'A', argv[0]);
  snprintf(PW_exec_name, sizeof PW_exec_name, "CurveSmith");
  GszAppName = "CurveSmith";
  reset_curvesmith_options();
  // A root of the environment too long for its path ends the start: cut, it would name another
  // directory, whose trends or files would be used.
  const char* mvr = getenv("MVRPATH");
  if (!Qv_take_dir(PW_Run_Dir, sizeof PW_Run_Dir, mvr && strcmp(mvr, "///") != 0 ? mvr : ""))
    return fail();
  const char* trends = DovrelTrendPath();
  if (!Qv_take_dir(PW_Root_Dir, sizeof PW_Root_Dir, strcmp(trends, "///") != 0 ? trends : ""))
    return fail();
  const char* help = DovrelHelpPath();
  if (strcmp(help, "///") != 0) snprintf(PW_Help_Dir, sizeof PW_Help_Dir, "%s", help);
  Qv_PhApp = 1;
  // DataGrid starts the builder on a record with the trend viewer's "-D server -G group -R
  // record -T type": they are taken as the builder's own select patterns -d, -g, -r and -t.
  std::vector<std::string> words(argv, argv + argc);
  for (size_t i = 1; i + 1 < words.size(); ++i) {
    static const char* const kViewerLetters[][2] = {{"-D", "-d"}, {"-G", "-g"}, {"-R", "-r"}, {"-T", "-t"}};
    for (const auto& l : kViewerLetters)
      if (words[i] == l[0]) {
        words[i] = l[1];
        ++i;
        break;
      }
  }
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  if (procargs(argc, args.data(), cl_args, CURVESMITH_OPTIONS) != 0) return fail();
  DB_id = ZARN_DRIVER_ID;
  TrendBuilder = 1;  // the page is built, not viewed: no scrolling controls
  // 3-6: units, directories, the trend root's layout.
  link_uc_tab();
  if (PW_Run_Dir[0] && access(PW_Run_Dir, F_OK) != 0) {
    QvSetErrMsg(25000, PW_Run_Dir);
    return fail();
  }
  if (!PW_Run_Dir[0]) {
    QvSetErrMsg(25008);
    return fail();
  }
  if (!PW_Root_Dir[0]) {
    QvSetErrMsg(25009);
    return fail();
  }
  // The trend definitions live in <root>/Formats, which the file dialog and TrendDir hold
  // whole (255 characters): a longer one would be cut into another directory's name.
  char formats[256];
  if (!trend_formats_dir(formats, sizeof formats)) return fail();
  if (need_dir(PW_Root_Dir) != 0) return fail();
  if (migrate_flat_trend_root(PW_Root_Dir) != 0) return fail();
  for (const char* sub : {"Templates", "Dial"})
    if (need_dir(std::string(PW_Root_Dir) + "/" + sub) != 0) return fail();
  // 7: the symbol root.
  QvSymbolRootPath[0] = '\0';
  const char* conf = getenv("CONFPATH");
  if (conf && strcmp(conf, "///") != 0) {
    if (!QvSetSymbolRoot((std::string(conf) + "/Symbols").c_str())) return fail();
    if (access(QvSymbolRootPath, F_OK) != 0) {
      QvSetErrMsg(25000, QvSymbolRootPath);
      if (Monitor) QvConsoleMsg(nullptr);
      QvSymbolRootPath[0] = '\0';
    }
  }
  if (!QvSymbolRootPath[0]) {
    snprintf(QvSymbolRootPath, sizeof QvSymbolRootPath, "../%s", "Symbols");
    if (access(QvSymbolRootPath, F_OK) != 0) {
      QvSetErrMsg(25000, QvSymbolRootPath);
      QvConsoleMsg(nullptr);
    }
  }
  // 8-10: the scratch buffer, the server, the user.
  if (!el_buf) el_buf = static_cast<char*>(calloc(1, EL_BUF_SIZE));
  if (!el_buf) Qvmemfail("init_trends()");
  if (!get_ZarnDBInfo(nullptr, nullptr, nullptr, 0, 0, 0, nullptr)) return fail();
  // The level and the bar from one answer: a second read that failed would let through a
  // user the first found barred.
  UserRecord user{};
  const int level = CurrentAccessDataAM(&user, nullptr);
  const bool barred = level < kSuperUserLevel && (user.functions & kUserBarTrendBuilder);
  if (level <= 15 || barred) {
    const char* text = GetMsg(28030, nullptr);
    FaultLog(PW_exec_name, text ? text : "");
    return -2;
  }
  // A trend saved later asks the user logged in at that moment the same.
  set_trend_change_right(16, kUserBarTrendBuilder);
  // 11: fonts.
  if (Qvbuild_font_list(nullptr) == 0) return fail();
  // 12-13: the trend. The last one may lie in a directory below Formats ("Plant/Boiler"): it
  // is opened from there, and Save writes it back there.
  if (!New && !TrendName[0]) {
    char last[256] = "";
    if (!last_trend_filename(last, 'r', sizeof last) || !last[0] || !take_last_trend(last))
      New = 1;
  }
  char path[600];
  if (TrendDir[0])
    snprintf(path, sizeof path, "%s/%s", TrendDir, TrendName);
  else
    snprintf(path, sizeof path, "%s/Formats/%s", PW_Root_Dir, TrendName);
  if (!New && access(path, R_OK) != 0) {
    New = 1;
    TrendDir[0] = '\0';
    if (Monitor) {
      QvSetErrMsg(25000, path);
      QvConsoleMsg(nullptr);
    }
  }
  if (New) {
    if (!set_trend_defaults(&Trend, 0)) return fail();
  } else {
    if (!read_trend_file(path)) return fail();
  }
  current_trend_pointers();
  return 0;
}

int curvesmith_main(int argc, char** argv) {
  if (ApInitialize(argc, argv) != 0) return -1;
  const int r = init_trends(argc, argv);
  if (r != 0) return -1;
  if (!open_trend_window()) return fail();
  PtMainLoop();
  return 0;
}
