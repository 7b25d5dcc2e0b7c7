// CurveWatch's options, its configuration file and the retrieve windows the options give.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "client/numtext.h"
#include "client/paths.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvtime.h"
#include "trend/common/mcontext.h"
#include "trend/engine/trendretrieve.h"
#include "trend/viewer/curvewatch.h"

// The option table ties each command-line letter to a global variable, so parsing fills these
// globals and the later functions read them. The reset puts them back to their defaults and must
// run before parsing, or it wipes what was given. Two further settings come from the "Trends"
// section of a configuration file through a small line parser. The start, stop and span options
// stay as text and hours until they are turned into a retrieve window for one graph half, which is
// then checked.
char TrendName[49];
int AbsPositioning, ResizeTrend, MenuBar, NoPopupMenu, TrackDataChangeAllowed;
short ScrnWidth = 800, ScrnHeight = 600, VConsole = 0;
long TrendParentRid = -1;
short TrendPosX = -1, TrendPosY = -1, TrendSizeW, TrendSizeH;
int AllowOnlineOperation = 1, RemoteControlled, ParentPID, OneOnly, FlagRightButton;
// The first index is the graph half, 0 lower/left and 1 upper/right, as in PlotSpan. An empty text
// means the option was not given.
char StartStr[2][30], StopStr[2][30];
double PlotSpan[2];
int RoundConst;
char PointServer[81];

unsigned short PointIndexOption;

// A text entry's number must stay below the size of its array to leave room for the terminator: 48
// for the 49 bytes of TrendName, 22 for the 30 of StartStr. An entry's kind must also match the
// type of the variable it points to, since the pointer carries no type.
ClArg cl_args[CURVEWATCH_OPTIONS] = {
    {'m', CLARG_SET, &Monitor, 0, "Enable Monitor Mode"},
    {'P', CLARG_STRING, PW_Run_Dir, 255, "Runtime Path for Executable Files"},
    {'p', CLARG_STRING, PW_Root_Dir, 255, "Root Path to trend format files"},
    {'f', CLARG_STRING, TrendName, 48, "Name of trend format file"},
    {'a', CLARG_TOGGLE, &AbsPositioning, 0, "Use absolute positioning"},
    {'z', CLARG_TOGGLE, &ResizeTrend, 0, "Fit trend to window"},
    {'M', CLARG_TOGGLE, &MenuBar, 0, "Include a menu bar in the trend window"},
    {'u', CLARG_TOGGLE, &NoPopupMenu, 0, "Disable the popup menu"},
    {'T', CLARG_INT, &TrackDataChangeAllowed, 0,
     "Allow change of tracks attached DB record (via menu - 1, dialog - 2, either - 3)"},
    {'A', CLARG_LONG, &TrendParentRid, 0, "Parent Region id (for embedded trend)"},
    {'X', CLARG_SHORT, &TrendPosX, 0,
     "X-Origin for trend window or embedded trend region (abs. coords)"},
    {'Y', CLARG_SHORT, &TrendPosY, 0,
     "Y-Origin for trend window or embedded trend region (abs. coords)"},
    {'W', CLARG_SHORT, &TrendSizeW, 0, "Width of trend window canvas or embedded trend region"},
    {'H', CLARG_SHORT, &TrendSizeH, 0, "Height of trend window canvas or embedded trend region"},
    {'o', CLARG_CLEAR, &AllowOnlineOperation, 0, "Disallow Online Operation"},
    {'h', CLARG_SET, &OnlineOnly, 0, "Online/Realtime Operation Only"},
    {'O', CLARG_CLEAR, &OnlineOperation, 0, "Start in Offline/Historical Mode"},
    {'U', CLARG_DOUBLE, &OnlineUpdateRate, 0, "Online Update Rate (in msecs)"},
    {'r', CLARG_SET, &RemoteControlled, 0,
     "This trend is remotely controlled by another process"},
    {'I', CLARG_INT, &ParentPID, 0,
     "PID of specific controlling process for a remote controlled trend"},
    {'C', CLARG_SET, &HardcopyOnly, 0, "Output hardcopy and exit"},
    {'F', CLARG_STRING, OutputFile, 255, "Ouput file spec., eg. for hardcopy only to a bmp file"},
    {'d', CLARG_STRING, PrinterName, 80,
     "Name of printer for Harcopy Only - eg. 'BMP Spool File'"},
    {'b', CLARG_STRING, StartStr[0], 22,
     "Start for Lower/Left  Graph Half - '01/12/00 12:00:00' or '10.0' ('now' for time now)"},
    {'e', CLARG_STRING, StopStr[0], 22,
     "Stop  for Lower/Left  Graph Half - '01/12/00 12:00:00' or '10.0' ('now' for time now)"},
    {'B', CLARG_STRING, StartStr[1], 22,
     "Start for Upper/right Graph Half - '01/12/00 12:00:00' or '10.0' ('now' for time now)"},
    {'E', CLARG_STRING, StopStr[1], 22,
     "Stop  for Upper/right Graph Half - '01/12/00 12:00:00' or '10.0' ('now' for time now)"},
    {'l', CLARG_DOUBLE, &PlotSpan[0], 0, "Span  for Lower/Left  Graph Half - time in hours"},
    {'L', CLARG_DOUBLE, &PlotSpan[1], 0, "Span  for Upper/right Graph Half - time in hours"},
    {'c', CLARG_INT, &RoundConst, 0,
     "Plot Start Time Rounded to Multiple of this value if start is 'time now', Mins"},
    {'N', CLARG_STRING, SplitMin2, 22,
     "XScale Min for Upper/Right Half of a Split Graph - '01/12/00 12:00:00' or '10.0'"},
    {'1', CLARG_SET, &OneOnly, 0, "Only one copy allowed on node at any one time"},
    {'J', CLARG_STRING, PointServer, 80, "Server of the point whose trend to display"},
    {'i', CLARG_SHORT, &PointIndexOption, 0, "DB Index of the point whose trend to display"},
    {'D', CLARG_LIST, &SrvrPtrn, 255, "DB Server Select Pattern"},
    {'G', CLARG_LIST, &GrpPtrn, 255, "DB Group Select Pattern"},
    {'R', CLARG_LIST, &RecPtrn, 255, "DB Record Select Pattern"},
    {'k', CLARG_STRING, SnapFullName, 255, "Snapshot file directory"},
};

void reset_curvewatch_options() {
  Monitor = 0;
  TrendName[0] = '\0';
  AbsPositioning = ResizeTrend = MenuBar = NoPopupMenu = TrackDataChangeAllowed = 0;
  TrendParentRid = -1;
  TrendPosX = TrendPosY = -1;
  TrendSizeW = TrendSizeH = 0;
  // These two start at 1 because their options, 'o' and 'O', are of the clearing kind; from 0 the
  // options would have no effect.
  AllowOnlineOperation = OnlineOperation = 1;
  OnlineOnly = RemoteControlled = ParentPID = HardcopyOnly = OneOnly = 0;
  OnlineUpdateRate = 0;
  OutputFile[0] = PrinterName[0] = PointServer[0] = '\0';
  memset(StartStr, 0, sizeof StartStr);
  memset(StopStr, 0, sizeof StopStr);
  PlotSpan[0] = PlotSpan[1] = 0;
  RoundConst = 0;
  SplitMin2[0] = '\0';
  PointIndexOption = 0;
  PointIndex = 0;
  SrvrPtrn = GrpPtrn = RecPtrn = nullptr;
  snprintf(SnapFullName, sizeof SnapFullName, "/tmp");
  FlagRightButton = 0;
  ScrollKeySize = 0;
}

// ---- AppConfig.txt ------------------------------------------------------------------------------

namespace {

// Comparing characters directly keeps the test independent of the locale and valid for negative
// char values, which isspace does not accept.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// Trims in place and returns the same pointer, so the buffer must be writable; null comes back as
// null. "  ab \n" becomes "ab", and a text of blanks only becomes empty.
char* strip(char* text) {
  if (!text) return text;
  char* start = text;
  while (*start && blank(*start)) ++start;
  size_t n = strlen(start);
  while (n > 0 && blank(start[n - 1])) --n;
  // The two ranges overlap when leading blanks were skipped, hence memmove; n leaves out the
  // terminator, which is written after it.
  memmove(text, start, n);
  text[n] = '\0';
  return text;
}

// Returns 0 with the value; -1 when the file cannot be opened or read; -2 when the section is
// absent or a header before it lacks its "]"; -3 when the section has no such key; -4 when the key
// has no value or one that does not fit. err receives errno for -1 and the line number for a bad
// header or value; otherwise it is untouched. value is written only on success, and names are
// matched by case.
int app_cfg_parse(const char* path, const char* section, const char* key, char* value, int size,
                  int* err) {
  FILE* f = path ? fopen(path, "r") : nullptr;
  if (!f) {
    if (err) *err = errno;
    return -1;
  }
  char line[257];
  int number = 0;
  bool in_section = false;
  // Holds the answer for reaching the end of the file: -2 until the section is met, -3 after it.
  int result = -2;
  while (fgets(line, sizeof line, f)) {
    ++number;
    // A line longer than the buffer is read to its end and passed over: its rest is no line
    // of its own (a comment's tail would be taken for a key).
    if (!strchr(line, '\n') && !feof(f)) {
      // An int, so that EOF stays distinct from every character value.
      int c;
      while ((c = fgetc(f)) != EOF && c != '\n') {
      }
      continue;
    }
    strip(line);
    if (!line[0] || line[0] == '#') continue;
    if (!in_section) {
      if (line[0] != '[') continue;
      char* close = strchr(line, ']');
      if (!close) {
        if (err) *err = number;
        fclose(f);
        return -2;
      }
      *close = '\0';
      char* name = line + 1;
      strip(name);
      if (strcmp(name, section) == 0) {
        in_section = true;
        result = -3;
      }
      continue;
    }
    // key and value: the first two tokens between runs of blanks and "=".
    const char* separators = " \t=";
    // "SCROLL_KEY_SIZE = BIG" gives the key and "BIG". A value ends at its first blank or "=", so
    // "A B" yields "A".
    char* rest = nullptr;
    char* k = strtok_r(line, separators, &rest);
    if (!k || strcmp(k, key) != 0) continue;
    char* v = strtok_r(nullptr, separators, &rest);
    // The terminator needs a byte too: with a size of 32, 31 characters fit and 32 are refused
    // rather than cut.
    if (!v || static_cast<int>(strlen(v)) >= size) {
      if (err) *err = number;
      fclose(f);
      return -4;
    }
    snprintf(value, static_cast<size_t>(size), "%s", v);
    fclose(f);
    return 0;
  }
  // fgets returns null both at the end and on an error. The error state and errno must be taken
  // before fclose, which ends the stream and may change errno.
  const bool failed = ferror(f);
  if (failed && err) *err = errno;
  fclose(f);
  return failed ? -1 : result;
}

// A missing file, section or key leaves the defaults. FlagRightButton is only ever raised here, so
// clearing it is left to the reset.
void def_add_trend_options() {
  ScrollKeySize = 0;
  char value[32];
  // Whole under a root of any length: cut, it would name another file.
  const std::string path = std::string(ConfPath()) + "/System/AppConfig.txt";
  if (app_cfg_parse(path.c_str(), "Trends", "SCROLL_KEY_SIZE", value, sizeof value, nullptr) == 0 &&
      strcmp(value, "BIG") == 0)
    ScrollKeySize = 1;
  // atoi gives 0 for text that does not start with a number, so "1" turns this on while "yes" does
  // not.
  if (app_cfg_parse(path.c_str(), "Trends", "RIGHT_BUTTON_MOUSE", value, sizeof value, nullptr) == 0 &&
      atoi(value) != 0)
    FlagRightButton = 1;
}

// ---- Retrieve windows from the options ----------------------------------------------------------

namespace {

// A time from the option text: "now" (rounded by -c when asked), or a date and time. false with
// the parser's text in PW_err_msg.
bool option_time(const char* text, bool stop, double* out) {
  if (strcasecmp(text, "now") == 0) {
    const double now = trend_now();
    if (RoundConst >= 1 && RoundConst <= 44640) {
      // With 15 minutes the unit is 900 seconds: a now of 10000 gives a start of 9900 and a stop
      // of 10800. The stop moves up even from an exact multiple, so a start and stop both given as
      // "now" still enclose a whole unit.
      const double unit = RoundConst * 60.0;
      *out = stop ? (std::floor(now / unit) + 1) * unit : std::floor(now / unit) * unit;
    } else {
      *out = now;
    }
    return true;
  }
  return get_double_time(text, out) != 0;
}

}  // namespace

// Returns 1 when the window is accepted, 0 otherwise. Without rtrv it works on the current trend's
// own parameters and half 0. Fields are written as the options are read, so a 0 does not mean that
// rtrv is unchanged.
int update_rtrv_params_from_args(RtrvParams* rtrv, int half) {
  if (!rtrv) {
    if (!Trnd_ptr) return 0;
    rtrv = &Trnd_ptr->rtrv;
    half = 0;
  }
  if (half < 0 || half > 1) return 0;
  QvSetErrMsg(25007, PW_exec_name);
  const char* s = StartStr[half];
  const char* e = StopStr[half];
  const double p = PlotSpan[half];
  const bool time_window = rtrv->flags & 0x01;
  // A span of 0 means none was given. For a time window the limit is 8760 hours, that is 365 days.
  if (p < 0 || (time_window && p > 8760)) return 0;
  if (p > 0) rtrv->span = p * 3600;
  // A time window counts in seconds, so 1.5 hours become 5400; other windows take the number in
  // their own units.
  const double span = time_window ? p * 3600 : p;
  if (s[0]) {
    if (time_window) {
      if (!option_time(s, false, &rtrv->window_start)) return 0;
    } else {
      if (!TextToReal(s, &rtrv->window_start)) return 0;
    }
  }
  // A span alone keeps the window's start and ends it a span later.
  if (p > 0 && !e[0]) rtrv->window_stop = rtrv->window_start + span;
  if (e[0]) {
    if (time_window) {
      if (!option_time(e, true, &rtrv->window_stop)) return 0;
    } else {
      if (!TextToReal(e, &rtrv->window_stop)) return 0;
    }
  }
  // With a stop and a span, the start is counted back from the stop. When start and stop are both
  // given, they fix the window and the span does not move it.
  if (p > 0 && !s[0]) rtrv->window_start = rtrv->window_stop - span;
  const double now = trend_now();
  // The window may reach past now by its own length plus one second, which lets a rounded-up stop
  // through: with now 10000 and a window of 9900 to 10800 the bound is 10901. The max keeps a
  // reversed window from pulling the bound below now.
  const double upper = now + std::max(rtrv->window_stop - rtrv->window_start, 0.0) + 1;
  return check_rtrv_params(rtrv, 15, 0, 0.0, upper) == -1 ? 0 : 1;
}

// Slides the window to end at stop and keeps its length: 0 to 3600 moved to 10000 becomes 6400 to
// 10000. The length must be taken before window_stop is overwritten, and the list bounds follow
// the new window.
void set_rtrv_from_stop_val(RtrvParams* rtrv, double stop) {
  if (!rtrv) return;
  double span = rtrv->window_stop - rtrv->window_start;
  // An empty or reversed window has no usable length, so it gets 900 seconds on a time axis, or
  // 100 units otherwise.
  if (span <= 0) span = (rtrv->flags & 0x01) ? 900 : 100;
  rtrv->span = span;
  rtrv->window_stop = stop;
  rtrv->window_start = stop - span;
  rtrv->list_start = rtrv->window_start;
  rtrv->list_stop = rtrv->window_stop;
}
