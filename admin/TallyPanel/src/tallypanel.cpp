// TallyPanel's window: the point's names, the twelve totals and their refresh.
#include "admin/TallyPanel/tallypanel.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/numtext.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlwindow.h"
#include "toolkit/qvmsg.h"

char GszTallyServer[kTallyServerMax + 1] = "Server";
char GszTallyGroup[kTallyNameMax + 1] = "Group";
char GszTallyRecord[kTallyNameMax + 1] = "Record";
int GnTallyType = 4;
unsigned short GnTallyIndex = 0;
double GdTallyValues[kTallyValues] = {};
void (*GTallyExit)(int status) = std::exit;

namespace {

PtWidget_t* gWindow = nullptr;
bool gTooLong = false;           // an option's value did not fit its field
std::vector<uint8_t> gRecord;    // the record buffer
bool gStale = false;             // the last read failed: the fields show stars

// What a field shows while its total cannot be read: no number, so that none is taken for
// the current one.
constexpr const char* kUnread = "********";

PtWidget_t* Find(const char* name) { return gWindow ? ApGetWidgetPtr(gWindow, name) : nullptr; }

void ShowText(const char* field, const char* cp866) {
  char utf8[3 * kTallyNameMax + 1];
  cp866_to_unc(cp866, utf8, sizeof utf8);
  if (PtWidget_t* widget = Find(field)) PtSetResource(widget, Pt_ARG_TEXT_STRING, utf8, 0);
}

void ShowValue(int i) {
  char name[16];
  snprintf(name, sizeof name, "AccVal%d", i);
  // An accumulator holds no decimals of its own: a total is told with every digit it has, as
  // everywhere else (a period's 0.0625 m3 is neither 0 nor 0.063), never cut to another number.
  std::string text = NumberToldWithDecimals(GdTallyValues[i], -1);
  if (text == "-0") text = "0";
  if (PtWidget_t* widget = Find(name)) PtSetResource(widget, Pt_ARG_TEXT_STRING, text.c_str(), 0);
}

double Value(int i) {
  double value;
  memcpy(&value, gRecord.data() + kTallyValuesOffset + i * sizeof(double), sizeof value);
  return value;
}

[[noreturn]] void Fail(const char* cp866) {
  char utf8[1024];
  cp866_to_unc(cp866, utf8, sizeof utf8);
  PtAskQuestion(nullptr, "TallyPanel", utf8, nullptr, "Ok", nullptr, nullptr, 1);
  GTallyExit(0);
  std::abort();
}

void Copy(char* out, size_t size, const char* value) {
  if (strlen(value) >= size) gTooLong = true;
  snprintf(out, size, "%s", value);
}

// The record type of -T: a whole number in range, else -1 (no type): atoi would take "4x"
// for 4, and a number beyond an int wraps into another type (4294967300 as 4).
int TypeNumber(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long value = strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || value < INT_MIN || value > INT_MAX) return -1;
  return static_cast<int>(value);
}

}  // namespace

int TallyPanelInit(int argc, char** argv) {
  GszAppName = "TallyPanel";
  optind = 0;  // a full start of the parse (glibc), also for a second parse
  for (int c; (c = getopt(argc, argv, "D:G:R:T:")) != -1;) {
    switch (c) {
      case 'D': Copy(GszTallyServer, sizeof GszTallyServer, optarg); break;
      case 'G': Copy(GszTallyGroup, sizeof GszTallyGroup, optarg); break;
      case 'R': Copy(GszTallyRecord, sizeof GszTallyRecord, optarg); break;
      case 'T': GnTallyType = TypeNumber(optarg); break;
      default: return -1;
    }
  }
  return 0;
}

int TallyPanelVal(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  gWindow = window;
  gStale = false;
  ShowText("Server", GszTallyServer);
  ShowText("Group", GszTallyGroup);
  ShowText("Record", GszTallyRecord);
  if (GnTallyType != 4) {
    GTallyExit(0);
    return Pt_END;
  }
  if (!DefaultServerAttach(64000)) {
    const char* attach = GetMsg(28004, nullptr);
    Fail(attach && *attach ? GetMsg(30350, nullptr) : "Cannot attach default Server.");
  }
  // The record size is the server's first answer: none (the server lost right after the
  // attach) is told as the attach's failure is.
  const int size = ZarnSizeof(4);
  if (size < 0) {
    const char* lost = GetMsg(28003, nullptr);
    Fail(lost && *lost ? lost : "No connection to the database server.");
  }
  gRecord.assign(static_cast<size_t>(size), 0);
  GnTallyIndex = 0;
  bool found = !gTooLong && gRecord.size() >= kTallyValuesOffset + kTallyValues * sizeof(double) &&
               CSQuery(6, GszTallyServer, GszTallyGroup, 4, GszTallyRecord, &GnTallyIndex,
                       nullptr, static_cast<int>(gRecord.size()), gRecord.data()) == 1;
  if (!found) {
    GnTallyIndex = 0;
    char text[1024];
    QvFormatMsg(text, sizeof text, 30351, GszTallyServer, GszTallyGroup, "4", GszTallyRecord);
    Fail(text);
  }
  for (int i = 0; i < kTallyValues; ++i) {
    GdTallyValues[i] = Value(i);
    ShowValue(i);
  }
  return Pt_CONTINUE;
}

int TallyPanelTimer(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (!GnTallyIndex || gRecord.empty()) return Pt_CONTINUE;
  // Read by the point's names, not by the index found at the start: a point deleted since
  // gives its index to the next record made, whose totals would show under this point's names.
  unsigned short index = 0;
  if (CSQuery(6, GszTallyServer, GszTallyGroup, 4, GszTallyRecord, &index, nullptr,
              static_cast<int>(gRecord.size()), gRecord.data()) != 1) {
    // The server stopped, or the point deleted or renamed: the totals shown are no longer
    // current, and the fields say so until a read succeeds again.
    if (!gStale)
      for (int i = 0; i < kTallyValues; ++i) {
        char name[16];
        snprintf(name, sizeof name, "AccVal%d", i);
        if (PtWidget_t* widget = Find(name)) PtSetResource(widget, Pt_ARG_TEXT_STRING, kUnread, 0);
      }
    gStale = true;
    return Pt_CONTINUE;
  }
  GnTallyIndex = index;
  const bool all = gStale;  // the stars give way to every total, changed or not
  gStale = false;
  for (int i = 0; i < kTallyValues; ++i) {
    double value = Value(i);
    if (!all && value == GdTallyValues[i] && !std::isnan(value)) continue;
    GdTallyValues[i] = value;
    ShowValue(i);
  }
  return Pt_CONTINUE;
}

namespace {

int Close(PtWidget_t*, void*, PtCallbackInfo_t*) {
  GTallyExit(0);
  return Pt_CONTINUE;
}

}  // namespace

PtWidget_t* TallyPanelOpenWindow() {
  ApOpenEmbeddedDBase("TallyPanel.wgtw");
  PtWidget_t* window = ApCreateModule("TallyPanel", nullptr, nullptr);
  if (!window) return nullptr;
  if (TallyPanelVal(window) != Pt_CONTINUE) {
    PtDestroyWidget(window);
    return nullptr;
  }
  PtSetResource(window, Pt_ARG_WINDOW_RENDER_FLAGS, 0, Ph_WM_RENDER_RESIZE | Ph_WM_RENDER_MAX);
  if (PtWidget_t* ok = Find("ButtOK")) {
    PtAddCallback(ok, Pt_CB_ACTIVATE, Close, nullptr);
    // Its one button closes it: Enter and Escape too.
    PtDialogButtons(window, ok, ok);
  }
  if (PtWidget_t* timer = Find("Timer"))
    PtAddCallback(timer, Pt_CB_TIMER_ACTIVATE, TallyPanelTimer, nullptr);
  // The names, the twelve totals and Close stand in one column, each to be read: the window
  // cannot be made smaller than they are (made small, the totals and Close were cut off).
  DvlKeepWindowWhole(window);
  PtRealizeWidget(window);
  return window;
}
