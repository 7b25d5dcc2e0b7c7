// Dialog pictures: every dialog of ReportSmith is built at run time from a picture of the
// installation, read as a widget database (to create the widgets by name) and as text (to
// learn which widgets it holds and how they nest). One loader serves every dialog.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/paths.h"
#include "platform/gui/pictures.h"
#include "report/builder/reportsmith.h"
#include "report/builder/src/builder_internal.h"
#include "toolkit/qvudata.h"

// LoadPicture walks the text records in order and creates each accepted one by name from the
// database, using the level in the record to find its parent. Callers steer it through a
// PictureLoad: make_container supplies the outermost parent and on_widget receives each widget
// made. BlankOper fills OperPane_wdg this way with widgets that call OperMove_cb, while
// AdjustBlankInit builds a window only to read numbers from it into the layout globals, then
// destroys it.
PtWidget_t* OperPane_wdg = nullptr;

void base_setup() {
  // The classes pictures may name that the GUI layer has; each under its own name.
  static const char* const kNames[] = {
      "PtScrollContainer", "PtContainer", "PtLabel", "PtRect", "PtToggleButton", "PtWindow",
      "PtLine", "PtEllipse", "PtText", "PtButton", "PtGroup", "PtPane", "PtMenu",
      "PtMenuButton", "PtMenuBar", "PtNumericInteger", "PtNumericFloat", "PtSlider",
      "PtTimer", "PtBitmap", "RtProgress"};
  for (const char* name : kNames) {
    PtWidgetClassRef_t cls = PtWidgetClassByName(name);
    if (cls) ApAddClass(name, &cls);
  }
}

void PicturePath(char* out, int size, const char* name, const char* ext) {
  snprintf(out, static_cast<size_t>(size), "%s/data/%s/wgt/%s.%s", RootPath(), name, name, ext);
}

// Returns 0 when built, -1 when the database does not open, -3 when the text does not, and -2 when
// at least one widget could not be created though the rest were.
int LoadPicture(const PictureLoad& load, char* path_out, int path_size) {
  char path[4096];  // any installation root's path
  PicturePath(path, sizeof path, load.name, load.ext);
  // Copied out before the open is tried, so a caller can name the file after a -1.
  if (path_out) snprintf(path_out, static_cast<size_t>(path_size), "%s", path);
  ApDBase_t* db = ApOpenDBaseFile(path);
  if (!db) return -1;
  FILE* text = fopen(path, "r");
  if (!text) {
    ApCloseDBase(db);
    return -3;
  }
  base_setup();
  char line[24];
  bool first = false;
  // The first "Pt" record is the picture's own root. It is not created: only its size is read, for
  // make_container to use.
  while (ReadPictureLine(text, line))
    if (PictureLineBegins(line, "Pt")) {
      first = true;
      break;
    }
  PhDim_t dim{0, 0};
  if (first) {
    ReadPictureLine(text, line);  // level
    ReadPictureLine(text, line);  // name
    while (ReadPictureLine(text, line))
      if (PictureLineBegins(line, "dim")) {
        if (ReadPictureLine(text, line)) {
          int w = 0, h = 0;
          sscanf(line, "%d,%d", &w, &h);
          dim = {static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
        }
        break;
      }
  }
  PtWidget_t* stack[20] = {};
  // The container stands in for the root at level 1, so the root's children, at level 2, find
  // their parent here. If it is null, those records are refused below.
  stack[1] = load.make_container ? load.make_container(dim, load.data) : nullptr;
  int rc = 0;
  while (first && !load.header_only && ReadPictureLine(text, line)) {
    if (!PictureLineBegins(line, "Pt") && !(load.accept_rt && PictureLineBegins(line, "Rt"))) continue;
    char level_line[24] = "", name[24] = "";
    if (!ReadPictureLine(text, level_line) || !ReadPictureLine(text, name)) break;
    int level = atoi(level_line);
    // Slot 0 is never filled and 19 is the last slot, hence the range. A level 5 record straight
    // after a level 2 container is refused too, as slot 4 is empty.
    if (level < 2 || level > 19 || !stack[level - 1]) {
      PtBeep();  // a record the picture cannot hold
      continue;
    }
    PtWidget_t* prev = PtSetParentWidget(stack[level - 1]);
    PtWidget_t* w = ApCreateWidget(db, name, -1, -1, 0, nullptr);
    // The current parent is global to the toolkit, so it is put back before callbacks or later
    // code create widgets.
    PtSetParentWidget(prev);
    if (!w) {
      PtBeep();  // the picture is built without it
      rc = -2;
      continue;
    }
    if (load.realize) PtRealizeWidget(w);
    if (PtWidgetIsA(w, PtContainer)) {
      stack[level] = w;
      // Deeper slots belong to the previous branch; left set, they would let a later record attach
      // to a container outside this one.
      for (int i = level + 1; i < 20; ++i) stack[i] = nullptr;
    }
    if (load.on_widget) load.on_widget(w, name, load.data);
  }
  fclose(text);
  ApCloseDBase(db);
  return rc;
}

// ---- the shift pad ----

namespace {

PtWidget_t* MakeOperPane(const PhDim_t&, void*) {
  PtArg_t a[2];
  PhDim_t d{10, 10};
  PtSetArg(&a[0], Pt_ARG_DIM, &d, 0);
  PtSetArg(&a[1], Pt_ARG_BORDER_WIDTH, 0, 0);
  OperPane_wdg = PtCreateWidget(PtPane, ControlGroup, 2, a);
  return OperPane_wdg;
}

void OperWidget(PtWidget_t* w, const char* name, void*) {
  QvInitWidget(w);
  if (strcmp(name, "oper") == 0) return;
  // One byte is stored, the first letter of the widget's name, which OperMove_cb reads back and
  // hands to OperMove.
  PtSetResource(w, Pt_ARG_USER_DATA, name, 1);
  PtAddCallback(w, Pt_CB_ACTIVATE, OperMove_cb, nullptr);
}

}  // namespace

int BlankOper(const char* name) {
  PictureLoad load{.name = name};
  load.make_container = MakeOperPane;
  load.on_widget = OperWidget;
  char path[512];
  int rc = LoadPicture(load, path, sizeof path);
  if (rc == -1) {
    std::string text = std::string("Не могу открыть \n") + path;
    ReportNotice(text.c_str());
    ReportExit(1);
    return -1;
  }
  if (rc == -3) return 0;  // the picture cannot be read as text: the pad stays empty
  if (rc == -2) {
    // A pad lacking some of its widgets ends the program, unlike in AdjustBlankInit, which accepts
    // -2.
    ReportExit(0);
    return -1;
  }
  return 0;
}

int OperMove_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  intptr_t len = 0;
  const char* letter = static_cast<const char*>(PtGetData(widget, Pt_ARG_USER_DATA, &len));
  if (!letter || len < 1) return Pt_CONTINUE;
  return OperMove(letter[0]);
}

// ---- the page layout defaults ----

namespace {

// Set only while AdjustBlankInit runs; it keeps the outer window, since LoadPicture gets just the
// pane inside it.
PtWidget_t* g_adjust_window = nullptr;

PtWidget_t* MakeAdjustPane(const PhDim_t&, void*) {
  PtArg_t a[1];
  PhDim_t d{200, 30};
  PtSetArg(&a[0], Pt_ARG_DIM, &d, 0);
  g_adjust_window = PtCreateWidget(PtWindow, window ? window : Pt_NO_PARENT, 1, a);
  return PtCreateWidget(PtPane, g_adjust_window, 0, nullptr);
}

void AdjustWidget(PtWidget_t* w, const char* name, void*) {
  long v = PtGetLong(w, Pt_ARG_NUMERIC_VALUE);
  if (strcmp(name, "Title_lines") == 0) Title_lines = static_cast<int16_t>(v);
  else if (strcmp(name, "REPORT_PAGE") == 0) REPORT_PAGE = static_cast<int16_t>(v);
  else if (strcmp(name, "Subtitle_lines") == 0) Subtitle_lines = static_cast<int16_t>(v);
  else if (strcmp(name, "len") == 0) LEN_STRING = static_cast<int>(v);
}

}  // namespace

int AdjustBlankInit(const char* name) {
  PictureLoad load{.name = name};
  load.make_container = MakeAdjustPane;
  load.on_widget = AdjustWidget;
  // AdjustWidget writes straight into the globals during the load, so the old values are saved
  // first.
  int16_t t = Title_lines, b = REPORT_PAGE, s = Subtitle_lines;
  int len = LEN_STRING;
  int rc = LoadPicture(load);
  if (g_adjust_window) PtDestroyWidget(g_adjust_window);
  g_adjust_window = nullptr;
  // A picture whose values make no form keeps the defaults.
  if (Title_lines < 0 || Subtitle_lines < 0 || REPORT_PAGE < 1 ||
      Title_lines + REPORT_PAGE + Subtitle_lines > kMaxFormLines || LEN_STRING < 1 ||
      LEN_STRING > kMaxLenString) {
    // All four go back together, because the limits apply to their sum as well as to each.
    Title_lines = t, REPORT_PAGE = b, Subtitle_lines = s, LEN_STRING = len;
  }
  // Derived after any rollback, so both match the values kept: 3 title, 20 page and 2 subtitle
  // lines give report_page 5 and Page_border 2000.
  report_page = Title_lines + Subtitle_lines;
  Page_border = REPORT_PAGE * 100;
  return rc == -1 || rc == -3 ? -1 : 0;
}
