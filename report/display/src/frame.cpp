// ReportView's frame: the command line, the start-up in its order, the window with its bar and
// pager, the question for the text format, and how the process ends.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/access.h"
#include "client/codepage.h"
#include "client/msgtext.h"
#include "client/numtext.h"
#include "client/serverlist.h"
#include "platform/gui/events.h"
#include "report/display/reportview.h"
#include "report/display/src/view_internal.h"

char crt_name[40] = "";
int32_t Tloc = 0;
int Begin = 0, Oper = 0, PULT = 0, DISPL = 1, print = 0, print_deb = 0, text_file = 0;
int text_format = 0;
char GszServerName[50] = "Demo";

PtWidget_t* window = nullptr;
PtWidget_t* Pager_wdg = nullptr;
PtWidget_t* PagePane = nullptr;

static void DefaultExit(int status) { PtExit(status); }
void (*ViewExit)(int status) = DefaultExit;

namespace {

constexpr const char* vFont = "helv14b";
constexpr const char* mFont = "dutchs10b";
constexpr const char* ToBackWnd = "НАЗАД";
constexpr const char* EXIT_Line = "ВЫХОД";
constexpr const char* PAGE_NUM_Line = "СТРН: ";
constexpr const char* FROM = " ИЗ  ";
constexpr const char* FROM_Line = " ИЗ  ";
constexpr const char* NOT_PRINTED_Line = "ОТЧЕТ НЕ НАПЕЧАТАН";
constexpr long kWindowColour = 0x909090;

PtWidget_t *Bar_wdg = nullptr, *Column_wdg = nullptr;

int Exit_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  ViewExit(0);
  return Pt_CONTINUE;
}

int Resized_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (!PagePane || !window) return Pt_CONTINUE;
  // The page pane and every page follow the window below the bar.
  PhArea_t win{}, area{};
  PtWidgetArea(window, &win);
  PtWidgetArea(PagePane, &area);
  if (win.size.h <= area.pos.y || win.size.w == 0) return Pt_CONTINUE;
  PhDim_t dim{win.size.w, static_cast<unsigned short>(win.size.h - area.pos.y)};
  PtSetResource(PagePane, Pt_ARG_DIM, &dim, 0);
  PhArea_t pane{{0, 0}, dim};
  for (int p = 0; p <= NUM_PAGE; ++p)
    if (WndPaneMain[p]) PtSetResource(WndPaneMain[p], Pt_ARG_AREA, &pane, 0);
  return Pt_CONTINUE;
}

// The name as -F gave it, before any conversion.
std::string& RawName() {
  static std::string name;
  return name;
}

void Usage(const char* prefix) { printf("%s:Use: ReportView -Ffilename\n", prefix); }

// The options; -1 when an unknown one ends the program.
int report_display_args(int argc, char** argv) {
  optind = 1;
  opterr = 0;
  int c;
  while ((c = getopt(argc, argv, "F:T:n:UdPpfbetO")) != -1) {
    switch (c) {
      case 'F': RawName() = optarg; crt_name_given() = 1; break;
      case 'T': {
        // A time that is no whole number of seconds, or one past what the time holds, names
        // no time: refused, not made the time of start or another time.
        char* end = nullptr;
        errno = 0;
        const long long v = strtoll(optarg, &end, 10);
        if (end == optarg || *end != 0 || errno != 0 || v < INT32_MIN || v > INT32_MAX) {
          Usage("sheet_show 1");
          return -1;
        }
        Tloc = static_cast<int32_t>(v);
        break;
      }
      case 't': Tloc = static_cast<int32_t>(time(nullptr)); break;
      case 'b': Begin = 1; break;
      case 'e': Begin = 0; break;
      case 'O': Oper = 1; break;
      case 'P': PULT = 1; break;
      case 'U': DISPL = 0; break;
      case 'p': print = 1; break;
      case 'd': print_deb = 1; break;
      case 'f': text_file = 1; break;
      case 'n': {
        // A format is 0 (ask) or one of the three: a mistyped one ("l", "2x") names no format,
        // and is refused instead of asked for or taken as another.
        long long format = 0;
        if (!TextToWhole(optarg, 0, 3, &format)) {
          Usage("sheet_show 1");
          return -1;
        }
        text_format = static_cast<int>(format);
        break;
      }
      default: Usage("sheet_show 1"); return -1;
    }
  }
  return 0;
}

}  // namespace

int& crt_name_given() {
  static int given = 0;
  return given;
}

void SetPagerCount() {
  if (!Pager_wdg) return;
  char suffix[32];
  snprintf(suffix, sizeof suffix, "%s %d", FROM_Line, NUM_PAGE + 1);
  PtSetResource(Pager_wdg, Pt_ARG_NUMERIC_SUFFIX, suffix, 0);
  PtSetResource(Pager_wdg, Pt_ARG_NUMERIC_MAX, NUM_PAGE + 1, 0);
  LayoutBar();
}

// The least width the window had before it kept to its bar, and the height a page keeps below
// the bar when the window is made as small as it goes: a few lines and the scroll bar.
constexpr int kLeastWidth = 650;
constexpr int kLeastPageHeight = 80;

namespace {

// The window cannot be made smaller than its bar (Выход and the page number were cut off and
// could not be reached) nor than a few lines of the page below it, which scrolls to the rest.
// Kept again whenever the bar's texts change its width.
void KeepLeastSize() {
  if (!DISPL || !window || !Bar_wdg || !PagePane || !PtWidgetIsRealized(window)) return;
  std::vector<PtWidget_t*> shown;
  for (PtWidget_t* w = PtWidgetChildFront(Bar_wdg); w; w = PtWidgetBrotherInFront(w)) shown.push_back(w);
  PhDim_t least{1, 1};
  PtWindowShownSize(window, shown.data(), static_cast<int>(shown.size()), &least);
  int top = 0;  // the page's top in the window
  for (PtWidget_t* w = PagePane; w && w != window; w = PtWidgetParent(w)) {
    PhArea_t a{};
    PtWidgetArea(w, &a);
    top += a.pos.y;
  }
  least.w = static_cast<unsigned short>(std::max<int>(least.w, kLeastWidth));
  least.h = static_cast<unsigned short>(std::max<int>(least.h, top + kLeastPageHeight));
  PtWindowLeastSize(window, &least);
}

}  // namespace

void LayoutBar() {
  if (Bar_wdg) PtExtentWidgetFamily(Bar_wdg);
  KeepLeastSize();
}

int ToBack_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  PtWindowToBack(window);
  return Pt_CONTINUE;
}

int Window_op_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* ev = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (ev && (ev->event_f == Ph_WM_CLOSE || ev->event_f == Ph_WM_MAX)) ViewExit(0);
  return Pt_CONTINUE;
}

int Move_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtNumericIntegerCallback_t*>(info->cbdata) : nullptr;
  if (!cb) return Pt_CONTINUE;
  int page = static_cast<int>(cb->numeric_value) - 1;
  if (page >= 0 && page <= NUM_PAGE && WndPaneMain[page]) {
    PtWidgetToFront(WndPaneMain[page]);
    PtDamageWidget(WndPaneMain[page]);
  }
  PtSetResource(Pager_wdg, Pt_ARG_NUMERIC_PREFIX, "PAGE: ", 0);
  LayoutBar();
  return Pt_CONTINUE;
}

int AskTextFormat() {
  // Each text is copied before the next is fetched.
  char question[300], b1[100], b2[100], b3[100];
  char* const out[4] = {question, b1, b2, b3};
  const int size[4] = {sizeof question, sizeof b1, sizeof b2, sizeof b3};
  for (int i = 0; i < 4; ++i) cp866_to_unc(GetMsg(27184 + i, nullptr), out[i], size[i]);
  // The question stands on the screen by itself when the window is not shown (printing
  // without it, -U), so that the operator sees it.
  PtWidget_t* parent = window && PtWidgetIsRealized(window) ? window : nullptr;
  return PtAskQuestion(parent, crt_name, question, vFont, b1, b2, b3, 3);
}

namespace {

void BuildWindow() {
  PtArg_t a[8];
  int n = 0;
  // The arguments point at it until the window is created.
  const PhDim_t tiny{2, 2};
  if (DISPL) {
    PtSetArg(&a[n++], Pt_ARG_WINDOW_TITLE, crt_name, 0);
    PtSetArg(&a[n++], Pt_ARG_MIN_WIDTH, kLeastWidth, 0);
    PtSetArg(&a[n++], Pt_ARG_FILL_COLOR, kWindowColour, 0);
    PtSetArg(&a[n++], Pt_ARG_WINDOW_MANAGED_FLAGS, 0, Ph_WM_CLOSE);
    PtSetArg(&a[n++], Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_CLOSE | Ph_WM_RESIZE,
             Ph_WM_CLOSE | Ph_WM_RESIZE);
  } else {
    PtSetArg(&a[n++], Pt_ARG_DIM, &tiny, 0);
    PtSetArg(&a[n++], Pt_ARG_WINDOW_RENDER_FLAGS, 0, ~0UL);
  }
  window = PtCreateWidget(PtWindow, Pt_NO_PARENT, n, a);
  if (!window) return;
  PtAddCallback(window, Pt_CB_WINDOW, Window_op_cb, nullptr);
  PtAddCallback(window, Pt_CB_RESIZE, Resized_cb, nullptr);
  PtSetArg(&a[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_VERTICAL, 0);
  Column_wdg = PtCreateWidget(PtGroup, window, 1, a);
  PtSetArg(&a[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_HORIZONTAL, 0);
  PtSetArg(&a[1], Pt_ARG_GROUP_SPACING, 4, 0);
  Bar_wdg = PtCreateWidget(PtGroup, Column_wdg, 2, a);
  PtSetArg(&a[0], Pt_ARG_TEXT_FONT, mFont, 0);
  PtSetArg(&a[1], Pt_ARG_TEXT_STRING, ToBackWnd, 0);
  PtAddCallback(PtCreateWidget(PtButton, Bar_wdg, 2, a), Pt_CB_ACTIVATE, ToBack_cb, nullptr);
  PtSetArg(&a[1], Pt_ARG_TEXT_STRING, EXIT_Line, 0);
  PtAddCallback(PtCreateWidget(PtButton, Bar_wdg, 2, a), Pt_CB_ACTIVATE, Exit_cb, nullptr);
  n = 0;
  PtSetArg(&a[n++], Pt_ARG_NUMERIC_PREFIX, PAGE_NUM_Line, 0);
  PtSetArg(&a[n++], Pt_ARG_NUMERIC_SUFFIX, FROM, 0);
  PtSetArg(&a[n++], Pt_ARG_NUMERIC_MIN, 1, 0);
  PtSetArg(&a[n++], Pt_ARG_TEXT_FONT, mFont, 0);
  PhDim_t pd{170, 24};
  PtSetArg(&a[n++], Pt_ARG_DIM, &pd, 0);
  Pager_wdg = PtCreateWidget(PtNumericInteger, Bar_wdg, n, a);
  PtAddCallback(Pager_wdg, Pt_CB_NUMERIC_CHANGED, Move_cb, nullptr);
  PtSetArg(&a[0], Pt_ARG_BORDER_WIDTH, 1, 0);
  PtSetArg(&a[1], Pt_ARG_FILL_COLOR, kWindowColour, 0);
  PagePane = PtCreateWidget(PtContainer, Column_wdg, 2, a);
}

}  // namespace

int ReportViewInit(int argc, char** argv) {
  const char* home = getenv("HOME");
  if (!home) {
    printf("HOME==NULL!!!\n");
    return 0;
  }
  crt_name_given() = 0;
  if (report_display_args(argc, argv) != 0) return 0;
  if (Tloc == 0) Tloc = static_cast<int32_t>(time(nullptr));
  std::string name = RawName();
  if (PULT && crt_name_given()) {
    // A CP866 byte becomes up to three bytes (the number sign): a name converted into less
    // room would be cut into another name.
    std::string utf(name.size() * 3 + 1, '\0');
    if (cp866_to_unc(name.c_str(), utf.data(), static_cast<int>(utf.size())) < 0) utf.clear();
    name = utf.c_str();
  }
  if (name.size() < sizeof crt_name) snprintf(crt_name, sizeof crt_name, "%s", name.c_str());
  else crt_name_given() = 0;
  // A name that is no directory name is no report name.
  if (!crt_name_given() || !FormNameValid(crt_name)) {
    Usage("ReportView 2");
    return 0;
  }
  const char* server = getenv("SRVRNAME");
  if (!server) return 1;
  snprintf(GszServerName, sizeof GszServerName, "%s", server);
  if (!DefaultServerAttach(64000)) {
    printf("Unable to attach to server %s\n", GszServerName);
    return -1;
  }
  SetAppToSuper();
  if (PtInit(nullptr) != 0) return 1;
  BuildWindow();
  if (!window) return 1;
  if (int rc = PictOpen(argc, crt_name); rc != 0) return rc;
  if (int rc = OpenDyns(); rc != 0) return rc;
  if (DISPL) {
    SetPagerCount();
    PtRealizeWidget(window);
    PtSetResource(Pager_wdg, Pt_ARG_NUMERIC_VALUE, 1, 0);
  }
  RemoveTrailingPages();
  if (DISPL && WndPaneMain[0]) PtWidgetToFront(WndPaneMain[0]);
  // A text report is written only when one was asked for; printing does not ask for one.
  if (text_file) {
    int format = text_format >= 1 && text_format <= 3 ? text_format : AskTextFormat();
    if (format == 1) CreateReportFile866();
    else if (format == 2) CreateReportFileUTF8();
    else if (format == 3) CreateReportFileCSV();
  }
  fflush(stdout);
  if (print) {
    int rc = PrintReport();
    if (!DISPL) return rc;
    // Printed and shown: the report stands on its first page again, a failed print told.
    if (WndPaneMain[0]) PtWidgetToFront(WndPaneMain[0]);
    if (rc != 0) PtNotice(window, nullptr, crt_name, nullptr, NOT_PRINTED_Line, mFont, "&Ok!", mFont, 0);
  }
  if (!DISPL) return 0;
  Resized_cb(nullptr, nullptr, nullptr);
  KeepLeastSize();
  PtFlush();
  return kViewRunning;
}

void ReportViewReset() {
  if (window && PtWidgetIsAlive(window)) {
    PtDestroyWidget(window);
    // Its Qt widgets are deleted once events are processed, as the event loop of a program
    // does: a process reset form after form without it kept every window it built.
    PtProcessPending();
  }
  window = Pager_wdg = PagePane = Bar_wdg = Column_wdg = nullptr;
  for (int p = 0; p < MaxPage; ++p) WndPaneMain[p] = ReportPage_wdg[p] = Blank_wdg[p] = nullptr;
  for (int i = 0; i < kMaxLines; ++i) Parent_wdg[i] = String_wdg[i] = nullptr;
  crt_name[0] = 0;
  Tloc = Begin = Oper = PULT = print = print_deb = text_file = text_format = 0;
  DISPL = 1;
  NUM_PAGE = 0;
  Max_Line = 0;
  ViewExit = DefaultExit;
}
