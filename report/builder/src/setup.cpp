// Page and printer setup: the layout of a new form (title, body and subtitle lines, line
// length, font) and the printing settings (orientation, paper size, fitting); the font menu
// of font samples that the page setup's font button opens.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "client/paths.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "report/builder/reportsmith.h"
#include "report/builder/src/builder_internal.h"
#include "toolkit/qvudata.h"

char NewFont[20] = "cour10";
int Printer_setup = 0;
PtWidget_t* FontPane_wdg = nullptr;
char Name[4096] = "";  // any installation root's path

const char* const list_size[5] = {"legal", "letter", "A3", "A4", "A5"};
const char* const fit_print[3] = {"отключена", "под размер листа", "под размер страницы"};

namespace {

struct AdjustFields {
  PtWidget_t *title, *body, *subtitle, *len, *land, *port, *scount, *size, *fcount, *fit, *font,
      *lpane;
} Adj{};
PhDim_t g_window_size{};

const char* Row(const char* const* table, int n, long r) { return r >= 0 && r < n ? table[r] : ""; }

void ResizeFrame(bool on) {
  if (window)
    PtSetResource(window, Pt_ARG_WINDOW_RENDER_FLAGS, on ? long{Ph_WM_RENDER_RESIZE} : 0L,
                  Ph_WM_RENDER_RESIZE);
}

PtWidget_t* MakeAdjustDialog(const PhDim_t& dim, void*) {
  DialogSpec spec{"НАСТРОЙКА  СТРАНИЦЫ", AdjustPage_cb, nullptr, AdjustCancel_cb};
  spec.min_width = 240;
  spec.no_render = Ph_WM_RENDER_MIN | Ph_WM_RENDER_MAX | Ph_WM_RENDER_RESIZE;
  return DialogWindow(spec, dim);
}

// "land" and "port" are the two choices of one orientation: the one clicked is set and the
// other cleared, so that the dialog shows the orientation it carries out.
int Orientation_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  PtWidget_t* other = widget == Adj.land ? Adj.port : Adj.land;
  PtSetResource(widget, Pt_ARG_FLAGS, Pt_SET, Pt_SET);
  if (other) PtSetResource(other, Pt_ARG_FLAGS, 0, Pt_SET);
  return Pt_CONTINUE;
}

void BindAdjust(PtWidget_t* w, const char* name, void*) {
  QvInitWidget(w);
  long v = PtGetLong(w, Pt_ARG_NUMERIC_VALUE);
  struct Counter {
    const char* name;
    PtWidget_t** slot;
  } const counters[] = {{"Title_lines", &Adj.title}, {"REPORT_PAGE", &Adj.body},
                        {"Subtitle_lines", &Adj.subtitle}, {"len", &Adj.len}};
  for (const Counter& c : counters)
    if (strcmp(name, c.name) == 0) {
      *c.slot = w;
      if (!Printer_setup) {
        if (c.slot == &Adj.title) Title_lines = static_cast<int16_t>(v);
        else if (c.slot == &Adj.body) REPORT_PAGE = static_cast<int16_t>(v);
        else if (c.slot == &Adj.subtitle) Subtitle_lines = static_cast<int16_t>(v);
        else LEN_STRING = static_cast<int>(v);
      }
    }
  if (strcmp(name, "land") == 0 || strcmp(name, "port") == 0) {
    (name[0] == 'l' ? Adj.land : Adj.port) = w;
    PtAddCallback(w, Pt_CB_ACTIVATE, Orientation_cb, nullptr);
  }
  if (strcmp(name, "lpane") == 0) Adj.lpane = w;
  else if (strcmp(name, "size") == 0) {
    Adj.size = w;
    PtSetResource(w, Pt_ARG_TEXT_STRING, Row(list_size, 5, Osf[1]), 0);
  } else if (strcmp(name, "fit") == 0) {
    Adj.fit = w;
    PtSetResource(w, Pt_ARG_TEXT_STRING, Row(fit_print, 3, Osf[2]), 0);
  } else if (strcmp(name, "scount") == 0 || strcmp(name, "fcount") == 0) {
    bool paper = name[0] == 's';
    (paper ? Adj.scount : Adj.fcount) = w;
    PtSetResource(w, Pt_ARG_NUMERIC_VALUE, paper ? Osf[1] : Osf[2], 0);
    PtAddCallback(w, Pt_CB_NUMERIC_CHANGED, FitChanged_cb, nullptr);
  } else if (strcmp(name, "font") == 0) {
    Adj.font = w;
    PtSetResource(w, Pt_ARG_TEXT_STRING, Font, 0);
    PtSetResource(w, Pt_ARG_TEXT_FONT, Font, 0);
    snprintf(NewFont, sizeof NewFont, "%s", Font);
    PtAddCallback(w, Pt_CB_ACTIVATE, BlankFont_cb, nullptr);
  }
}

void CloseAdjust() {
  CloseDynWnd();
  Adj = AdjustFields{};
  FontPane_wdg = nullptr;
}

}  // namespace

int Adjust_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  CancelItemDialog();
  ResizeFrame(true);
  Blocking();
  Printer_setup = 0;
  PhArea_t a{};
  if (window) PtWidgetArea(window, &a);
  g_window_size = a.size;
  if (AdjustBlank("adjust") != 0) {
    // Nothing to set up: the page as it was.
    DeBlock();
    ResizeFrame(false);
  }
  return Pt_CONTINUE;
}

int Adjust_printer_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  CancelItemDialog();
  Blocking();
  Printer_setup = 1;
  if (AdjustBlank("PrSetup") != 0) DeBlock();
  return Pt_CONTINUE;
}

int AdjustBlank(const char* name) {
  CloseAdjust();
  PictureLoad load{.name = name};
  load.make_container = MakeAdjustDialog;
  load.on_widget = BindAdjust;
  char path[512];
  int rc = LoadPicture(load, path, sizeof path);
  if (rc == -1 || rc == -3) {
    CloseAdjust();
    if (rc == -3) printf("Error open file = %s\n", path);
    std::string text = std::string("Не могу открыть \n") + path;
    ReportNotice(text.c_str());
    return -1;
  }
  PtRealizeWidget(DynWnd);
  if (!Printer_setup && Adj.lpane) PtUnrealizeWidget(Adj.lpane);
  if (Adj.land) PtSetResource(Adj.land, Pt_ARG_FLAGS, Osf[0] == 1 ? long{Pt_SET} : 0L, Pt_SET);
  if (Adj.port) PtSetResource(Adj.port, Pt_ARG_FLAGS, Osf[0] == 1 ? 0L : long{Pt_SET}, Pt_SET);
  PtFlush();
  return 0;
}

int FitChanged_cb(PtWidget_t* widget, void*, PtCallbackInfo_t* info) {
  long r = PtGetLong(widget, Pt_ARG_NUMERIC_VALUE);
  if (info && info->cbdata) r = static_cast<PtNumericIntegerCallback_t*>(info->cbdata)->numeric_value;
  if (widget == Adj.scount && Adj.size) PtSetResource(Adj.size, Pt_ARG_TEXT_STRING, Row(list_size, 5, r), 0);
  if (widget == Adj.fcount && Adj.fit) PtSetResource(Adj.fit, Pt_ARG_TEXT_STRING, Row(fit_print, 3, r), 0);
  return Pt_CONTINUE;
}

int AdjustPage_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  auto value = [](PtWidget_t* w, long fallback) { return w ? PtGetLong(w, Pt_ARG_NUMERIC_VALUE) : fallback; };
  const uint8_t was[3] = {Osf[0], Osf[1], Osf[2]};
  Osf[0] = Adj.port && (PtWidgetFlags(Adj.port) & Pt_SET) ? 0 : 1;
  Osf[1] = static_cast<uint8_t>(value(Adj.scount, Osf[1]));
  Osf[2] = static_cast<uint8_t>(value(Adj.fcount, Osf[2]));
  if (!Printer_setup) {
    long t = value(Adj.title, Title_lines), b = value(Adj.body, REPORT_PAGE),
         s = value(Adj.subtitle, Subtitle_lines);
    // A page needs a body line: the form's pages are counted by them.
    if (b + t + s > kMaxFormLines || b < 1 || t < 0 || s < 0) {
      PtNotice(window, nullptr, nullptr, nullptr, "ПРЕВЫШЕН МАКС. РАЗМЕР СТРАНИЦЫ(MAX_PAGE)", mFont,
               "ПРОДОЛЖИТЬ", mFont, 0);
      return Pt_CONTINUE;
    }
    FormHeader h = CurrentHeader();
    h.Title_lines = static_cast<int16_t>(t);
    h.REPORT_PAGE = static_cast<int16_t>(b);
    h.Subtitle_lines = static_cast<int16_t>(s);
    long len = value(Adj.len, LEN_STRING);
    h.LEN_STRING = static_cast<int32_t>(len < 1 ? 1 : len > kMaxLenString ? kMaxLenString : len);
    snprintf(h.Font, sizeof h.Font, "%s", NewFont);
    // The pages of the old layout go; page 0 is made again in the new one. The modes that
    // stand on them end first, as they end with a page deleted: a text typed goes with its
    // page, a line or an item selected on it is no more selected.
    for (int p = 0; p <= NUM_PAGE; ++p) EndModesOnPage(WndPaneMain[p]);
    for (int p = 0; p <= NUM_PAGE; ++p)
      if (WndPaneMain[p]) PtDestroyWidget(WndPaneMain[p]);
    for (int p = 0; p < MaxPage; ++p) WndPaneMain[p] = ReportPage_wdg[p] = NumStr_wdg[p] = Blank_wdg[p] = nullptr;
    for (int i = 0; i < kMaxLines; ++i) Parent_wdg[i] = String_wdg[i] = nullptr;
    h.NUM_PAGE = 0;
    PhArea_t pa{};
    if (PagePane) PtWidgetArea(PagePane, &pa);
    if (pa.size.w) h.dim_w = pa.size.w, h.dim_h = pa.size.h;
    ApplyHeader(h);
    MaxScrollY = LineHeight() * (REPORT_PAGE + report_page + 1);
    if (X_POS_wdg) PtSetResource(X_POS_wdg, Pt_ARG_NUMERIC_MAX, LEN_STRING, 0);
    DrawReportPage(0);
    cur_page = -1;
    GoToPage(0);
    if (Pager_wdg) PtSetResource(Pager_wdg, Pt_ARG_NUMERIC_VALUE, 1, 0);
    SetPagerSuffix();
  }
  // The printer setup applied as it opened changes nothing to ask about; the page setup lays
  // the pages out anew.
  if (!Printer_setup || memcmp(was, Osf, sizeof was) != 0) ReportChanged();
  CloseAdjust();
  DeBlock();
  return Pt_CONTINUE;
}

int AdjustCancel_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  DeBlock();
  CloseAdjust();
  if (!Printer_setup) {
    ResizeFrame(false);
    if (window && g_window_size.w) PtSetResource(window, Pt_ARG_DIM, &g_window_size, 0);
  }
  return Pt_CONTINUE;
}

// ---- the font menu ----

bool WgtTag(const std::string& picture, std::string* tagged) {
  tagged->clear();
  if (picture.empty()) return false;
  size_t copy = 0, at = 0;
  int serial = -1;
  auto next_line = [&](size_t from) {
    size_t nl = picture.find('\n', from);
    return nl == std::string::npos ? picture.size() : nl + 1;
  };
  while (at < picture.size()) {
    size_t end = next_line(at);
    if (picture.compare(at, 2, "Pt") == 0 || picture.compare(at, 2, "Rt") == 0) {
      ++serial;
      size_t level_end = next_line(end);
      tagged->append(picture, copy, level_end - copy);
      if (level_end > 0 && picture[level_end - 1] != '\n') tagged->push_back('\n');
      char num[16];
      snprintf(num, sizeof num, "%04d\n", serial);
      tagged->append(num);
      copy = next_line(level_end);
      at = copy;
      continue;
    }
    at = end;
  }
  if (copy < picture.size()) tagged->append(picture, copy, std::string::npos);
  return true;
}

int BlankFont_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (snprintf(Name, sizeof Name, "%s/data/Fonts/wgt/base.wgtw", RootPath()) >= static_cast<int>(sizeof Name)) {
    ReportNotice((std::string("Не могу открыть \n") + RootPath() + "/data/Fonts/wgt/base.wgtw").c_str());
    return -1;
  }
  // The picture is read as it is; its tagged copy lives in memory only.
  std::ifstream in(Name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string tagged;
  ApDBase_t* db = nullptr;
  if (!in || !WgtTag(text.str(), &tagged) ||
      !(db = ApOpenDBaseText(Name, tagged.data(), static_cast<long>(tagged.size())))) {
    std::string box = std::string("Не могу открыть \n") + Name;
    ReportNotice(box.c_str());
    return -1;
  }
  base_setup();
  if (FontPane_wdg && PtWidgetIsAlive(FontPane_wdg)) PtDestroyWidget(FontPane_wdg);
  PtArg_t a[2];
  PtSetArg(&a[0], Pt_ARG_MENU_FLAGS, Pt_MENU_AUTO, Pt_MENU_AUTO);
  FontPane_wdg = PtCreateWidget(PtMenu, DynWnd ? DynWnd : window, 1, a);
  // The picture's window becomes a group in the menu that grows to its samples, laid out as
  // the picture places them; every record goes under the container of the level above it.
  PtWidget_t* stack[20] = {};
  std::istringstream lines(tagged);
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    if (line.compare(0, 2, "Pt") != 0) continue;
    std::string level_line, serial;
    std::getline(lines, level_line);
    std::getline(lines, serial);
    if (first) {
      first = false;
      PtSetArg(&a[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_ASIS, 0);
      stack[1] = PtCreateWidget(PtGroup, FontPane_wdg, 1, a);
      continue;
    }
    const int level = atoi(level_line.c_str());
    if (level < 2 || level > 19 || !stack[level - 1]) {
      PtBeep();  // a record the menu cannot hold
      continue;
    }
    PtWidget_t* prev = PtSetParentWidget(stack[level - 1]);
    PtWidget_t* w = ApCreateWidget(db, serial.c_str(), -1, -1, 0, nullptr);
    PtSetParentWidget(prev);
    if (!w) {
      PtBeep();
      continue;
    }
    if (PtWidgetIsA(w, PtContainer)) {
      stack[level] = w;
      for (int i = level + 1; i < 20; ++i) stack[i] = nullptr;
    }
    PtSetResource(w, Pt_ARG_FLAGS, Pt_SELECTABLE, Pt_SELECTABLE);
    PtAddCallback(w, Pt_CB_ACTIVATE, FontSet_cb, nullptr);
  }
  ApCloseDBase(db);
  PtPositionMenu(FontPane_wdg, nullptr);
  PtRealizeWidget(FontPane_wdg);
  return 0;
}

int FontSet_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  std::string text = PtGetString(widget, Pt_ARG_TEXT_STRING);
  std::string font = PtGetString(widget, Pt_ARG_TEXT_FONT);
  if (text.empty() || font.empty()) return Pt_CONTINUE;
  // The form file holds a font name of so many characters: a longer one is not cut into
  // another font's name, nor written where the form could not be read again.
  if (font.size() > static_cast<size_t>(kFontNameMax)) {
    std::string say = "ИМЯ ШРИФТА ДЛИННЕЕ " + std::to_string(kFontNameMax) + " ЗНАКОВ:\n" + font;
    ReportNotice(say.c_str());
    return Pt_CONTINUE;
  }
  if (Adj.font) {
    PtSetResource(Adj.font, Pt_ARG_TEXT_STRING, text.c_str(), 0);
    PtSetResource(Adj.font, Pt_ARG_TEXT_FONT, font.c_str(), 0);
  }
  snprintf(NewFont, sizeof NewFont, "%.19s", font.c_str());
  return Pt_CONTINUE;
}
