// CurveMenu: its options, the start-up that shows the menu, and running the item chosen.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "platform/gui/events.h"
#include "platform/gui/widgets.h"
#include "platform/proc/proc.h"
#include "suite/dvlpaths.h"
#include "toolkit/dial.h"
#include "toolkit/qvfilesel.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmenu.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvwindow.h"
#include "trend/menu/curvemenu.h"

char PhSrvrName[256];
PhPoint_t pos{-1, -1};
char DialFile[49];
char MenuFont[49] = "helv12";
int OneOnly = 1;
short ExitWhenUnrealized = 1;
PtWidget* TrendMenu = nullptr;

ClArg cl_args[CURVEMENU_OPTIONS] = {
    {'m', CLARG_SET, &Monitor, 0, "Enable Monitor Mode"},
    {'s', CLARG_STRING, PhSrvrName, 255, "Photon Server - node number, full path or relative path"},
    {'x', CLARG_SHORT, &pos.x, 0, "Initial x position (default is current cursor position)"},
    {'y', CLARG_SHORT, &pos.y, 0, "Initial y position (default is current cursor position)"},
    {'P', CLARG_STRING, PW_Run_Dir, 255, "Runtime Root Path for Executable Files"},
    {'p', CLARG_STRING, PW_Root_Dir, 255, "Path for .dial files (relative if no leading '/')"},
    {'f', CLARG_STRING, DialFile, 48, "Name of dialog file (in apps. root dir)"},
    {'M', CLARG_STRING, MenuFont, 48, "Menu Font"},
    {'1', CLARG_CLEAR, &OneOnly, 0, "Only one instance allowed per node"},
};

namespace {

// The expanded list the menu was built from (the menu cuts its own copy up): whether an item
// has a tag at all is looked up here.
std::string g_list;

// An item's text without its accelerator marks and double quotes.
std::string plain_text(const char* text) {
  std::string out;
  for (const char* c = text; *c; ++c)
    if (*c != '&' && *c != '"') out += *c;
  return out;
}

std::string joined(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
  return line;
}

// Starts args (args[0] the program) without a shell; the exit code when waited for, the pid
// otherwise, -1 when it cannot be started.
int start(const std::vector<std::string>& args, int mode) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return spawnvp(mode, argv[0], argv.data());
}

int fail_startup() {
  QvConsoleMsg(PW_exec_name);
  return 1;
}

// A directory of the environment (and what follows it) into a 256-byte path, or false with
// text 7003: cut, it would name another directory, whose lists or viewer would be used.
bool take_dir(char* dir, size_t size, const char* path, const char* below) {
  const std::string whole = below ? std::string(path) + "/" + below : std::string(path);
  if (whole.size() >= size) {
    QvSetErrMsg(7003, std::to_string(size - 1).c_str());
    return false;
  }
  snprintf(dir, size, "%s", whole.c_str());
  return true;
}

}  // namespace

void reset_curvemenu_options() {
  Monitor = 0;
  PhSrvrName[0] = '\0';
  pos = PhPoint_t{-1, -1};
  DialFile[0] = '\0';
  snprintf(MenuFont, sizeof MenuFont, "helv12");
  OneOnly = 1;
  ExitWhenUnrealized = 1;
}

const char* terminal_program() {
  const char* t = getenv("DOVREL_TERMINAL");
  return t && *t ? t : "xterm";
}

int process_item(const char* tag, const PhPoint_t* pointer) {
  if (!tag) return 1;
  char path[600];
  snprintf(path, sizeof path, "%s/%s", PW_Root_Dir, DialFile);
  char text[129] = "";
  if (get_dial_item_text(path, text, tag, 's', 128) <= 0) text[0] = '\0';
  std::vector<std::string> args;
  int mode = P_NOWAIT;
  if (strncmp(tag, "w[", 2) == 0) {
    // The command up to the first "]", run by the shell in a terminal at the pointer.
    const char* body = tag + 2;
    const char* end = strchr(body, ']');
    std::string command(body, end ? static_cast<size_t>(end - body) : strlen(body));
    // A command longer than its 256 characters is not run cut short (as another command).
    if (command.size() > 256) {
      QvSetErrMsg(25007, tag);
      QvConsoleMsg(PW_exec_name);
      return 1;
    }
    char title[4 * sizeof text];
    cp866_to_unc(plain_text(text).c_str(), title, sizeof title);
    const PhPoint_t at = pointer ? *pointer : PhPoint_t{10, 10};
    char geometry[40];
    snprintf(geometry, sizeof geometry, "80x20+%d+%d", at.x, at.y);
    args = {terminal_program(), "-T", title, "-geometry", geometry, "-e", "/bin/sh", "-c", command};
    mode = P_WAIT;
  } else {
    // The tag is the viewer's -f: a plain name of Formats that the viewer takes whole. A name
    // with a directory, one the viewer would cut to its 48 characters (and so open another
    // trend), or one it would read as an option starts nothing.
    if (!qv_plain_file_name(tag) || tag[0] == '-' || strlen(tag) > 48) {
      QvSetErrMsg(26109, tag);
      QvConsoleMsg(PW_exec_name);
      return 1;
    }
    args = {std::string(PW_Run_Dir) + "/bin/CurveWatch", "-f", tag};
    if (!OneOnly) args.push_back("-1");
  }
  const int status = start(args, mode);
  if (status == -1 && mode == P_WAIT) {
    // The terminal could not be started (none installed, say): told, not left unseen.
    const std::string text = args[0] + ": " + strerror(errno);
    PtAskQuestion(nullptr, PW_exec_name, text.c_str(), nullptr, "OK", nullptr, nullptr, 1);
  }
  if (Monitor) {
    printf("%s: Run -\n%s\n", PW_exec_name, joined(args).c_str());
    printf("exit status = %d\n", status);
  }
  return status == -1 || (mode == P_WAIT && status == 255) ? 1 : 0;
}

int menu_cb(PtWidget* item, void*, PtCallbackInfo_t* info) {
  ExitWhenUnrealized = 0;
  if (TrendMenu) PtUnrealizeWidget(TrendMenu);
  intptr_t length = 0;
  const char* data = static_cast<const char*>(PtGetData(item, Pt_ARG_USER_DATA, &length));
  std::string tag = data && length > 0 ? std::string(data, strnlen(data, length)) : "";
  // Items carry their text where they have no tag: such an item starts nothing.
  if (tag.empty() || dial_menu_has_tag(g_list.c_str(), tag.c_str()) != 1)
    PtExit(0);
  if (Monitor) printf("Selected Item: %s\n", tag.c_str());
  // The pointer where the choice was made: the event's, else the pointer now.
  PhPoint_t at{10, 10};
  const PhEvent_t* ev = info ? info->event : nullptr;
  if (ev && ev->data && (ev->type & (Ph_EV_BUT_PRESS | Ph_EV_BUT_RELEASE)))
    at = static_cast<const PhPointerEvent_t*>(ev->data)->abs;
  else
    PhQueryCursor(PhInputGroup(nullptr), &at);
  PtExit(process_item(tag.c_str(), &at));
  return Pt_CONTINUE;
}

int unrealized_cb(PtWidget*, void*, PtCallbackInfo_t*) {
  if (ExitWhenUnrealized) PtExit(0);
  return Pt_CONTINUE;
}

int curvemenu_main(int argc, char** argv) {
  // 1-3: identity, directories, options.
  Qv_init_process(nullptr, 0, nullptr, 'l', argv[0]);
  snprintf(PW_exec_name, sizeof PW_exec_name, "CurveMenu");
  reset_curvemenu_options();
  snprintf(DialFile, sizeof DialFile, "%.40s.dial", PW_exec_name);
  const char* run = getenv("MVRPATH");
  PW_Run_Dir[0] = PW_Root_Dir[0] = '\0';
  if (run && strcmp(run, "///") != 0 && !take_dir(PW_Run_Dir, sizeof PW_Run_Dir, run, nullptr))
    return fail_startup();
  const char* trends = DovrelTrendPath();
  if (trends && *trends && strcmp(trends, "///") != 0 &&
      !take_dir(PW_Root_Dir, sizeof PW_Root_Dir, trends, "Dial"))
    return fail_startup();
  Qv_PhApp = 0;
  if (procargs(argc, argv, cl_args, CURVEMENU_OPTIONS) != 0) return 1;
  // 4: the directories.
  if (!PW_Run_Dir[0]) {
    QvSetErrMsg(25008);
    return fail_startup();
  }
  if (!PW_Root_Dir[0]) {
    QvSetErrMsg(25009);
    return fail_startup();
  }
  // 5: the GUI has one display: -s changes nothing.
  if (PtInit(nullptr) != 0) {
    printf("Photon initialization error\n");
    return 1;
  }
  // 6-7: the list and its menu.
  char path[600];
  snprintf(path, sizeof path, "%s/%s", PW_Root_Dir, DialFile);
  char* list = make_dial_list_from_file(nullptr, 0, path, nullptr);
  if (!list) return fail_startup();
  g_list = list;
  TrendMenu = QvCreateMenu(nullptr, list, menu_cb, 0, nullptr, MenuFont, 1);
  free(list);
  if (!TrendMenu) {
    printf("%s: Unable to create menu widget\n", PW_exec_name);
    return 1;
  }
  PtAddCallback(TrendMenu, Pt_CB_UNREALIZED, unrealized_cb, nullptr);
  PtExtentWidget(TrendMenu);
  PtSetResource(TrendMenu, Pt_ARG_POS, &pos, 0);
  // 8: at the last press, or where asked, kept on the console.
  QvSetWindowPos(TrendMenu, pos.x == -1 && pos.y == -1 ? 1 : 0, 18);
  // 9: shown with the keyboard.
  PtRealizeWidget(TrendMenu);
  PtContainerGiveFocus(TrendMenu, nullptr);
  PtMainLoop();
  return 0;
}
