// ReportRun: the report list, the time dialog built from the DATE picture, the flags word and
// the time handed to ReportView, which replaces this process.
#include <dirent.h>
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/access.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "report/form/form.h"
#include "report/run/reportrun.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvudata.h"

char name_crt[40] = "";
// The callbacks write set_time and cur_time together with one value; of the two, only set_time is
// read when the report is started.
time_t set_time = 0;
time_t cur_time = 0;
PtWidget_t* Run_window = nullptr;

static void DefaultExit(int status) { PtExit(status); }
void (*RunExit)(int status) = DefaultExit;
static int DefaultExec(const char* path, char* const argv[]) { return execv(path, argv); }
int (*ReportExec)(const char* path, char* const argv[]) = DefaultExec;

namespace {

constexpr const char* REPORTS_LIST_Line = "СПИСОК ОТЧЕТОВ";
constexpr const char* Not_open_dir_Line = "Не могу открыть директорию \n";
constexpr const char* CONTINUE_Line = "ПРОДОЛЖИТЬ";
constexpr const char* DOTN_HURRY_Line = "НЕ СПЕШИТЕ В БУДУЩЕЕ!";
constexpr const char* mFont = "dutchs10b";
constexpr long kWindowColour = 0x909090;
constexpr long kGrey = 0x909090, kRed = 0xFF0000;

// The roles of the dialog's widgets; the callbacks get the role as their data.
const char* const kRoles[] = {"SGR", "Year", "Month", "Day", "Hour", "Minute", "Second",
                              "set", "curr", "end", "begin", "f", "d", "p", "a", "c"};
constexpr int kRoleCount = sizeof kRoles / sizeof kRoles[0];
// Runs parallel to kRoles: the widget of kRoles[i] is role_wdg[i]. An entry stays null when the
// picture has no such widget, so callers go through DateWidget and test the result.
PtWidget_t* role_wdg[kRoleCount] = {};
const char* const kFields[] = {"Year", "Month", "Day", "Hour", "Minute", "Second"};

int pass_d = 0;  // -d: ReportView prints with the printer selection
int given_f = 0;

int RoleIndex(const char* name) {
  for (int i = 0; i < kRoleCount; ++i)
    if (strcmp(kRoles[i], name) == 0) return i;
  return -1;
}

// A role without a widget counts as not set.
bool IsSet(const char* role) {
  PtWidget_t* w = DateWidget(role);
  return w && (PtWidgetFlags(w) & Pt_SET);
}

// The mask is Pt_SET alone, so the widget's other flags keep their values.
void SetToggle(const char* role, bool on) {
  if (PtWidget_t* w = DateWidget(role)) PtSetResource(w, Pt_ARG_FLAGS, on ? Pt_SET : 0, Pt_SET);
}

void Colour(const char* role, long colour) {
  if (PtWidget_t* w = DateWidget(role)) PtSetResource(w, Pt_ARG_COLOR, colour, 0);
}

// Unrealizing hides the widget without destroying it, so its pointer in role_wdg stays good for
// the next Show.
void Show(const char* role, bool shown) {
  PtWidget_t* w = DateWidget(role);
  if (!w) return;
  if (shown) PtRealizeWidget(w);
  else PtUnrealizeWidget(w);
}

void Usage() { printf("sheet_show 1:Use: Lumo -Ffilename\n"); }

// "SGR" shows only while "set" is chosen, "curr" only while "begin" is not.
void ShowChoices() {
  Show("SGR", IsSet("set"));
  Show("curr", !IsSet("begin"));
}

// The container grows to hold its children.
void FitToChildren(PtWidget_t* container) {
  // Starts from a least size of 10 by 20 and takes the farthest right and bottom edge of the
  // direct children plus 4: a child at x 100, 50 wide, asks for a width of 154.
  int w = 10, h = 20;
  for (PtWidget_t* c = PtWidgetChildBack(container); c; c = PtWidgetBrotherInFront(c)) {
    PhArea_t area{};
    PtWidgetArea(c, &area);
    w = std::max(w, area.pos.x + area.size.w + 4);
    h = std::max(h, area.pos.y + area.size.h + 4);
  }
  PhDim_t dim{static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
  PtSetResource(container, Pt_ARG_DIM, &dim, 0);
}

}  // namespace

PtWidget_t* DateWidget(const char* role) {
  int i = RoleIndex(role);
  return i < 0 ? nullptr : role_wdg[i];
}

// Registers the widget classes by name so that ApCreateWidget can build them from a picture; it
// has to run before DateBlank. A class the toolkit does not know is passed over.
void base_setup() {
  static const char* const kNames[] = {
      "PtDivider", "PtScrollArea", "PtContainer", "PtLabel", "PtEllipse", "PtRect",
      "PtToggleButton", "PtWindow", "PtLine", "PtArc", "PtPolygon", "PtText", "PtButton",
      "PtGroup", "PtPane", "PtMenu", "PtMenuButton", "PtMenuBar", "PtNumeric", "PtNumericFloat",
      "PtNumericInteger", "PtSlider", "PtUpDown", "PtMessage", "PtClock", "PtTimer", "PtPixel",
      "PtImageArea", "PtBitmap", "PtGraphic", "PtGauge"};
  for (const char* name : kNames) {
    PtWidgetClassRef_t cls = PtWidgetClassByName(name);
    if (cls) ApAddClass(name, &cls);
  }
}

// An event without data is ignored. RunExit can be replaced by one that returns, so the callback
// still ends normally after it.
int Window_op_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* ev = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (!ev) return Pt_CONTINUE;
  if (ev->event_f == Ph_WM_HELP) DovrelHelp("User Guide/outrep.html");
  else if (ev->event_f == Ph_WM_CLOSE || ev->event_f == Ph_WM_MAX) RunExit(0);
  return Pt_CONTINUE;
}

int DrawCrtList() {
  PtArg_t a[4];
  PtSetArg(&a[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_VERTICAL, 0);
  PtWidget_t* column = PtCreateWidget(PtGroup, Run_window, 1, a);
  PhDim_t dim{385, 265};
  PtSetArg(&a[0], Pt_ARG_DIM, &dim, 0);
  PtSetArg(&a[1], Pt_ARG_BORDER_WIDTH, 2, 0);
  PtWidget_t* scroll = PtCreateWidget(PtScrollContainer, column, 2, a);
  PtSetArg(&a[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_VERTICAL, 0);
  PtSetArg(&a[1], Pt_ARG_GROUP_SPACING, 4, 0);
  PtWidget_t* labels = PtCreateWidget(PtGroup, scroll, 2, a);
  // HOME must be set here, since a std::string cannot be made from null; ReportRunInit checks it
  // before the list is drawn.
  std::string dir = std::string(getenv("HOME")) + "/Reports_1/reports";
  DIR* d = opendir(dir.c_str());
  if (!d) {
    std::string text = std::string(Not_open_dir_Line) + dir;
    PtNotice(Run_window, nullptr, nullptr, nullptr, text.c_str(), mFont, CONTINUE_Line, mFont, 0);
    printf("Error open reports dir=%s\n", dir.c_str());
    return 0;
  }
  // "." and ".." are passed over by name, names that are no report name are not offered.
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (FormNameValid(e->d_name)) names.push_back(e->d_name);
  closedir(d);
  // readdir gives the names in no promised order; sorting by bytes keeps the list the same from
  // run to run.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    int n = 0;
    // The five slots are all filled below; one more resource needs a larger array.
    PtArg_t a[5];
    PhDim_t row{360, 22};
    PtSetArg(&a[n++], Pt_ARG_DIM, &row, 0);
    PtSetArg(&a[n++], Pt_ARG_TEXT_STRING, name.c_str(), 0);
    PtSetArg(&a[n++], Pt_ARG_TEXT_FONT, mFont, 0);
    PtSetArg(&a[n++], Pt_ARG_FLAGS, Pt_SELECTABLE | Pt_HIGHLIGHTED, Pt_SELECTABLE | Pt_HIGHLIGHTED);
    char data[81] = {};
    snprintf(data, sizeof data, "%s", name.c_str());
    PtSetArg(&a[n++], Pt_ARG_USER_DATA, data, sizeof data);
    PtAddCallback(PtCreateWidget(PtLabel, labels, n, a), Pt_CB_ACTIVATE, Crt_render_cb, nullptr);
  }
  return -1000;
}

// The label's text is the report name itself, so any decoration of the text in DrawCrtList would
// end up in the name passed to ReportView.
int Crt_render_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  SetDate(PtGetString(widget, Pt_ARG_TEXT_STRING));
  return Pt_CONTINUE;
}

// The name is kept in name_crt because DateButton_cb needs it later, as the -F argument.
void SetDate(const char* name) {
  snprintf(name_crt, sizeof name_crt, "%s", name);
  PtSetResource(Run_window, Pt_ARG_WINDOW_TITLE, name_crt, 0);
  DateBlank("DATE");
}

// Reads the same picture file in two ways: as a widget database, from which ApCreateWidget makes
// widgets by name, and as text, which gives their order, nesting level and names. Returns -1 when
// either opening fails, before anything of the present dialog is touched, else 0.
int DateBlank(const char* picture) {
  // Whole under a root of any length: cut, it would name another file.
  const std::string path =
      std::string(RootPath()) + "/data/" + picture + "/wgt/" + picture + ".wgtp";
  ApDBase_t* db = ApOpenDBaseFile(path.c_str());
  if (!db) {
    printf("Error mydbase;%s\n", path.c_str());
    return -1;
  }
  FILE* text = fopen(path.c_str(), "r");
  if (!text) {
    printf("Error fopen\n");
    ApCloseDBase(db);
    return -1;
  }
  // Roles the new picture lacks must read as null, not point at widgets of an earlier dialog.
  for (PtWidget_t*& w : role_wdg) w = nullptr;
  char line[24];
  bool root = false;
  while (ReadPictureLine(text, line))
    if (PictureLineBegins(line, "Pt")) {
      root = true;
      break;
    }
  // stack[n] is the container that takes the records of level n + 1. Slot 0 is unused and slot 1
  // is the pane that stands for the picture's root.
  PtWidget_t* stack[20] = {};
  if (root) {
    // The level and name of the root record are read only to step past them: a PtPane made here
    // takes the root's place, and FitToChildren sizes it at the end.
    ReadPictureLine(text, line);
    ReadPictureLine(text, line);
    PtArg_t a[2];
    PhDim_t dim{10, 20};
    PtSetArg(&a[0], Pt_ARG_BORDER_WIDTH, 1, 0);
    PtSetArg(&a[1], Pt_ARG_DIM, &dim, 0);
    stack[1] = PtCreateWidget(PtPane, Run_window, 2, a);
  }
  while (root && ReadPictureLine(text, line)) {
    // A record is a class line followed by a level line and a name line; lines between records are
    // skipped here.
    if (!PictureLineBegins(line, "Pt") && !PictureLineBegins(line, "Rt")) continue;
    char level_line[24] = "", name[24] = "";
    if (!ReadPictureLine(text, level_line) || !ReadPictureLine(text, name)) break;
    int level = atoi(level_line);
    // A record the dialog cannot hold is passed over, as a widget that cannot be created.
    if (level < 2 || level > 19 || !stack[level - 1]) continue;
    // ApCreateWidget puts the widget under the current parent, so that is switched for this one
    // call and then restored.
    PtWidget_t* prev = PtSetParentWidget(stack[level - 1]);
    PtWidget_t* w = ApCreateWidget(db, name, -1, -1, 0, nullptr);
    PtSetParentWidget(prev);
    if (!w) continue;
    QvInitWidget(w);
    if (PtWidgetIsA(w, PtContainer)) {
      stack[level] = w;
      // Deeper slots belong to the branch just left. Once they are cleared, a level 4 record
      // straight after a level 2 container finds stack[3] null and is passed over instead of
      // landing in the old branch.
      for (int i = level + 1; i < 20; ++i) stack[i] = nullptr;
    }
    int role = RoleIndex(name);
    if (role >= 0) role_wdg[role] = w;
    // These four need no callback: "SGR" is only shown or hidden, and "f", "d" and "p" are read
    // when the report is started.
    if (strcmp(name, "SGR") == 0 || strcmp(name, "f") == 0 || strcmp(name, "d") == 0 ||
        strcmp(name, "p") == 0)
      continue;
    // The callback data points at the string in kRoles, which lasts as long as the process; the
    // local name buffer is gone after this pass of the loop. All the names tested here are in
    // kRoles, so role is not -1.
    if (strcmp(name, "set") == 0 || strcmp(name, "curr") == 0 || strcmp(name, "end") == 0 ||
        strcmp(name, "begin") == 0)
      PtAddCallback(w, Pt_CB_ACTIVATE, DateButton_cb, const_cast<char*>(kRoles[role]));
    else if (strcmp(name, "a") == 0 || strcmp(name, "c") == 0)
      PtAddCallback(w, Pt_CB_ACTIVATE, DateButton_cb, const_cast<char*>(kRoles[role]));
    else
      PtAddCallback(w, Pt_CB_NUMERIC_CHANGED, NumChange_cb, nullptr);
  }
  fclose(text);
  ApCloseDBase(db);
  // Needs role_wdg filled, as it finds the time fields by role.
  InitDateBlank();
  // Enter runs the report ("a"), Escape cancels ("c"), whichever field or box has the focus.
  PtDialogButtons(Run_window, DateWidget("a"), DateWidget("c"));
  // Null when the picture had no "Pt" record or the pane could not be created.
  if (stack[1]) {
    FitToChildren(stack[1]);
    PtRealizeWidget(stack[1]);
  }
  // Comes after the pane is realized, because realizing a parent shows its children too, including
  // those that should stay hidden.
  ShowChoices();
  PtSetResource(Run_window, Pt_ARG_FILL_COLOR, kWindowColour, 0);
  FitToChildren(Run_window);
  return 0;
}

// Sets the chosen time to now and shows it in the fields. struct tm counts years from 1900 and
// months from 0, so 124 and 2 show as 2024 and 3.
void InitDateBlank() {
  cur_time = set_time = time(nullptr);
  struct tm tm{};
  localtime_r(&cur_time, &tm);
  const int values[6] = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                         tm.tm_hour, tm.tm_min, tm.tm_sec};
  for (int i = 0; i < 6; ++i)
    if (PtWidget_t* w = DateWidget(kFields[i])) PtSetResource(w, Pt_ARG_NUMERIC_VALUE, values[i], 0);
}

// A change in one field rebuilds the whole time from all six; a field without a widget reads as 0.
int NumChange_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  long v[6] = {};
  for (int i = 0; i < 6; ++i)
    if (PtWidget_t* w = DateWidget(kFields[i])) v[i] = PtGetLong(w, Pt_ARG_NUMERIC_VALUE);
  struct tm tm{};
  tm.tm_year = static_cast<int>(v[0]) - 1900;
  tm.tm_mon = static_cast<int>(v[1]) - 1;
  tm.tm_mday = static_cast<int>(v[2]);
  tm.tm_hour = static_cast<int>(v[3]);
  tm.tm_min = static_cast<int>(v[4]);
  tm.tm_sec = static_cast<int>(v[5]);
  // -1 lets mktime work out whether summer time applies on that date; a fixed 0 would move summer
  // times by an hour.
  tm.tm_isdst = -1;
  // mktime also corrects tm in place, and the lines below rely on that.
  cur_time = set_time = mktime(&tm);
  // The fields show the time the report is made for: a day past the month's end is a day of
  // the next month, and the month says so (31 April showed as 1 April and made the report of
  // 1 May).
  if (PtWidget_t* day = DateWidget("Day")) PtSetResource(day, Pt_ARG_NUMERIC_VALUE, tm.tm_mday, 0);
  // For 31 April v[1] is 4 and mktime leaves tm_mon at 4, May; 4 + 1 differs from v[1], so the
  // field is set to 5.
  if (PtWidget_t* month = DateWidget("Month"); month && tm.tm_mon + 1 != v[1])
    PtSetResource(month, Pt_ARG_NUMERIC_VALUE, tm.tm_mon + 1, 0);
  return Pt_CONTINUE;
}

// Serves the four toggles and both buttons, told apart by the role in data; null data counts as
// "a". Whatever is not a toggle or "c" falls through to starting the report.
int DateButton_cb(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  const std::string role = data ? static_cast<const char*>(data) : "a";
  if (role == "c") {
    RunExit(0);
    return Pt_CONTINUE;
  }
  // Each pair is one choice: the pressed toggle set, its partner cleared, the chosen one red.
  auto choose = [](const char* on, const char* off) {
    SetToggle(on, true);
    SetToggle(off, false);
    Colour(on, kRed);
    Colour(off, kGrey);
  };
  if (role == "set" || role == "curr") {
    role == "set" ? choose("set", "curr") : choose("curr", "set");
    Show("SGR", role == "set");
    return Pt_CONTINUE;
  }
  if (role == "end" || role == "begin") {
    role == "end" ? choose("end", "begin") : choose("begin", "end");
    // The opposite of the "begin" case: choosing "end" brings "curr" back.
    Show("curr", role == "end");
    // Windows that begin at the report time need a chosen time.
    if (role == "begin") {
      choose("set", "curr");
      Show("SGR", true);
    }
    return Pt_CONTINUE;
  }
  // Builds one option word from the toggles. U is the inverted one, added when "d" is not set:
  // with "f" and "end" set and "d" clear the word is "-fUe".
  std::string flags = "-";
  if (IsSet("f")) flags += 'f';
  if (!IsSet("d")) flags += 'U';
  if (IsSet("p")) flags += 'p';
  if (IsSet("begin")) flags += 'b';
  if (IsSet("end")) flags += 'e';
  if (pass_d) flags += 'd';
  // A lone dash is left only when "d" is set and no other letter was added.
  if (flags == "-") flags.clear();
  // The clock is read once, so the report time and the test for a future time use the same moment.
  time_t now = time(nullptr);
  time_t report_time = IsSet("set") ? set_time : now;
  if (now < set_time) {
    PtNotice(Run_window, nullptr, nullptr, nullptr, DOTN_HURRY_Line, mFont, "&Ok!", mFont, 0);
    return Pt_CONTINUE;
  }
  std::string path = std::string(RootPath()) + "/bin/ReportView";
  std::string seconds = std::to_string(static_cast<long long>(report_time));
  std::string args[] = {"ReportView", "-F", name_crt, "-T", seconds, flags};
  // args owns the strings and argv only points into them, so args must outlive the call. The
  // seventh entry stays null, the end mark execv requires.
  char* argv[7] = {};
  for (int i = 0; i < 6; ++i) argv[i] = args[i].data();
  // A successful execv discards stdio buffers, so pending output has to be written first.
  fflush(stdout);
  // Cleared so that an old error is not shown: if ReportExec returns without setting errno, the
  // ENOEXEC text is used.
  errno = 0;
  ReportExec(path.c_str(), argv);
  // ReportView could not be started: the operator is told why, and the dialog stays.
  const int e = errno;
  const std::string text = "НЕ МОГУ ЗАПУСТИТЬ ОТЧЕТ\n" + path + "\n" + strerror(e ? e : ENOEXEC);
  PtNotice(Run_window, nullptr, nullptr, nullptr, text.c_str(), mFont, "&Ok!", mFont, 0);
  return Pt_CONTINUE;
}

// Checks the environment, options and server before the toolkit starts, so those failures return
// without a window. The window then gets either the time dialog of the -F name or the report list.
int ReportRunInit(int argc, char** argv) {
  const char* home = getenv("HOME");
  if (!home) {
    printf("ReportRun:HOME==NULL!!!\n");
    return 0;
  }
  // getopt keeps its position between calls, so it is put back for a repeated run; opterr 0 leaves
  // Usage as the only message on a bad option.
  optind = 1;
  opterr = 0;
  pass_d = given_f = 0;
  std::string name;
  int c;
  while ((c = getopt(argc, argv, "F:UdP")) != -1) {
    switch (c) {
      case 'F': name = optarg; given_f = 1; break;
      case 'd': pass_d = 1; break;
      // Accepted without effect, so that a command line carrying them is not refused.
      case 'P': case 'U': break;
      default: Usage(); return 0;
    }
  }
  // A name that cannot be a report's directory is not offered.
  if (given_f && (name.size() >= sizeof name_crt || !FormNameValid(name.c_str()))) {
    Usage();
    return 0;
  }
  const char* server = getenv("SRVRNAME");
  if (!server) return 1;
  if (!DefaultServerAttach(64000)) {
    printf("Unable to attach to server %s\n", server);
    return -1;
  }
  SetAppToSuper();
  if (PtInit(nullptr) != 0) return 1;
  PtArg_t a[5];
  int n = 0;
  if (given_f) {
    PtSetArg(&a[n++], Pt_ARG_FILL_COLOR, kWindowColour, 0);
  } else {
    PtSetArg(&a[n++], Pt_ARG_WINDOW_TITLE, REPORTS_LIST_Line, 0);
    PtSetArg(&a[n++], Pt_ARG_BORDER_WIDTH, 2, 0);
    // Close and help are taken from the window manager here and asked for as notifications below,
    // so that they reach Window_op_cb.
    PtSetArg(&a[n++], Pt_ARG_WINDOW_MANAGED_FLAGS, 0, Ph_WM_CLOSE | Ph_WM_HELP);
    const long notify = Ph_WM_CLOSE | Ph_WM_HELP;
    PtSetArg(&a[n++], Pt_ARG_WINDOW_NOTIFY_FLAGS, notify, notify);
  }
  Run_window = PtCreateWidget(PtWindow, Pt_NO_PARENT, n, a);
  if (!Run_window) return 1;
  PtAddCallback(Run_window, Pt_CB_WINDOW, Window_op_cb, nullptr);
  base_setup();
  if (given_f) {
    SetDate(name.c_str());
  } else if (int rc = DrawCrtList(); rc != -1000) {
    return rc;
  }
  PtRealizeWidget(Run_window);
  // Realizing the window can show the hidden choices again, so they are set once more. With the
  // report list there are no role widgets and this does nothing.
  ShowChoices();
  fflush(stdout);
  return kRunRunning;
}

// The window may already be gone, hence the test before destroying it. Its children go with it, so
// the role pointers are cleared as well; pass_d and given_f are reset by ReportRunInit.
void ReportRunReset() {
  if (Run_window && PtWidgetIsAlive(Run_window)) PtDestroyWidget(Run_window);
  Run_window = nullptr;
  for (PtWidget_t*& w : role_wdg) w = nullptr;
  name_crt[0] = 0;
  set_time = cur_time = 0;
  RunExit = DefaultExit;
}
