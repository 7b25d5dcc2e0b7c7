// History, time/value, date/time, page-number and multitext items: the history pane of the
// item dialog and its fields, their part of applying an item (the lines and pages a
// multi-line item takes), the date/time dialog, page numbers, the multitext dialog and the
// clicks on placed fixed-text items.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <ctime>
#include <set>
#include <string>

#include "client/codepage.h"
#include "client/numtext.h"
#include "platform/gui/events.h"
#include "report/builder/reportsmith.h"
#include "report/builder/src/builder_internal.h"
#include "toolkit/qvudata.h"

HistFields Hist{};
PtWidget_t* HistPane_wdg = nullptr;
int BlankAnim = 0;
PtWidget_t* SetWidget = nullptr;
PtWidget_t* Time_wdg = nullptr;

const char* const typSampl_texts[7] = {"Периодический", "Дамп",       "Максимум", "Минимум",
                                       "Среднее",       "Время/Знач", "Время"};
const char* const typHist_texts[3] = {"", "Нормальная", "Скоростная"};

namespace {

// The first page a multi-line item added while applying (0: none).
int g_first_added = 0;

const char* Row(const char* const* table, int n, long r) {
  return r >= 0 && r < n ? table[r] : "";
}

struct Bind {
  const char* name;
  PtWidget_t** slot;
};

const Bind kHistBinds[] = {
    {"sGroup", &Hist.sGroup},     {"iGroup", &Hist.iGroup},       {"pGroup", &Hist.pGroup},
    {"sSec", &Hist.sSec},         {"sMin", &Hist.sMin},           {"sHour", &Hist.sHour},
    {"sDay", &Hist.sDay},         {"sMon", &Hist.sMon},           {"sYear", &Hist.sYear},
    {"sStar", &Hist.sStar},       {"iSec", &Hist.iSec},           {"iMin", &Hist.iMin},
    {"iHour", &Hist.iHour},       {"iDay", &Hist.iDay},           {"iMon", &Hist.iMon},
    {"pSec", &Hist.pSec},         {"pMin", &Hist.pMin},           {"pHour", &Hist.pHour},
    {"pDay", &Hist.pDay},         {"pMon", &Hist.pMon},           {"dimSampl", &Hist.dimSampl},
    {"typCount", &Hist.typCount}, {"typSampl", &Hist.typSampl},   {"histCount", &Hist.histCount},
    {"typHist", &Hist.typHist},   {"tCount", &Hist.tCount},       {"tMask", &Hist.tMask},
    {"dCount", &Hist.dCount},     {"dMask", &Hist.dMask}};

void RecordHist(PtWidget_t* w, const char* name) {
  for (const Bind& b : kHistBinds)
    if (strcmp(name, b.name) == 0) *b.slot = w;
}

long StartValue(PtWidget_t* w);
void SetNumberText(PtWidget_t* w, long v);

// The pane's whole-number fields that show a fraction typed ("12,5"): kept as typed for the
// operator to mend, never read as its digits run together (125); the item is not applied while
// one stands.
std::set<PtWidget_t*> gFractions;

// A fraction typed into a whole-number field of the pane: refused in words as it comes (once,
// until mended), the text kept. False when the text holds none.
bool FractionTyped(PtWidget_t* widget) {
  const char* text = PtGetString(widget, Pt_ARG_TEXT_STRING);
  if (!text || !std::strpbrk(text, ".,")) {
    gFractions.erase(widget);
    return false;
  }
  if (gFractions.insert(widget).second) {
    while (*text == '*') ++text;
    ReportNotice(TypedWholeRefusal(TypedTextToWhole(text, LLONG_MIN, LLONG_MAX, nullptr), text,
                                   LLONG_MIN, LLONG_MAX).c_str());
  }
  return true;
}

// The keyboard left a start day or month still holding a leading zero or nothing: it shows the
// value stored for it. A fraction typed stays for the operator to mend.
int StartLeft_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  if (gFractions.count(widget)) return Pt_CONTINUE;
  const dyn_header& h = Dyn_data;
  const uint8_t stored = widget == Hist.sDay ? h.sDay : widget == Hist.sMon ? h.sMon : 255;
  if (stored != 255 && StartValue(widget) < 1) SetNumberText(widget, stored);
  return Pt_CONTINUE;
}

void BindHist(PtWidget_t* w, const char* name, void*) {
  QvInitWidget(w);
  if (name[0] == 'L') return;  // a label of the picture
  RecordHist(w, name);
  if (w == Hist.sGroup || w == Hist.iGroup || w == Hist.pGroup) return;
  if (PtWidgetIsClass(w, PtNumericInteger)) PtAddCallback(w, Pt_CB_NUMERIC_CHANGED, NumericChanged_cb, nullptr);
  if (name[0] == 's') PtAddEventHandler(w, Ph_EV_BUT_PRESS, PressText, nullptr);
  // The start, interval and period fields; "sStar", the button that unfixes a start field, is
  // no text.
  if ((name[0] == 's' || name[0] == 'i' || name[0] == 'p' || strcmp(name, "dimSampl") == 0) &&
      PtWidgetIsClass(w, PtText))
    PtAddCallback(w, Pt_CB_TEXT_CHANGED, TextChanged_cb, nullptr);
  if (w == Hist.sDay || w == Hist.sMon) PtAddCallback(w, Pt_CB_LOST_FOCUS, StartLeft_cb, nullptr);
  // The interval and the period are kept in seconds, and a month has no fixed number of them:
  // their month fields show none and take no typing (typed months were shown and then lost).
  if (w == Hist.iMon || w == Hist.pMon) {
    PtSetResource(w, Pt_ARG_TEXT_STRING, "00", 0);
    PtSetResource(w, Pt_ARG_TEXT_FLAGS, 0, Pt_EDITABLE);
    PtSetResource(w, Pt_ARG_FLAGS, Pt_GHOST | Pt_BLOCKED, Pt_GHOST | Pt_BLOCKED | Pt_GETS_FOCUS);
  }
}

PtWidget_t* MakeHistPane(const PhDim_t& dim, void*) {
  PhArea_t area{};
  PtWidgetArea(DynWnd, &area);
  PhDim_t grown{area.size.w > dim.w ? area.size.w : dim.w,
                static_cast<unsigned short>(area.size.h + dim.h + 10)};
  PtSetResource(DynWnd, Pt_ARG_DIM, &grown, 0);
  PtWidget_t* table = Head.table ? Head.table : DynWnd;
  PtSetResource(table, Pt_ARG_DIM, &dim, 0);
  // The dialog's pane holds the table: it grows as the window does.
  if (PtWidget_t* pane = Head.table ? PtWidgetParent(Head.table) : nullptr) {
    PhArea_t pa{};
    PtWidgetArea(pane, &pa);
    PhDim_t pd{pa.size.w > dim.w ? pa.size.w : dim.w, static_cast<unsigned short>(pa.size.h + dim.h + 10)};
    PtSetResource(pane, Pt_ARG_DIM, &pd, 0);
  }
  PtArg_t a[2];
  // As large as the picture's window: the pane holds it all.
  PhArea_t pa{{0, 0}, {dim.w > 200 ? dim.w : static_cast<unsigned short>(200),
                       dim.h > 50 ? dim.h : static_cast<unsigned short>(50)}};
  PtSetArg(&a[0], Pt_ARG_AREA, &pa, 0);
  PtSetArg(&a[1], Pt_ARG_BORDER_WIDTH, 0, 0);
  HistPane_wdg = PtCreateWidget(PtPane, table, 2, a);
  return HistPane_wdg;
}

// The leading decimal digits of a text (0 when none).
long Leading(const char* text) {
  long v = 0;
  for (const char* c = text; *c >= '0' && *c <= '9'; ++c) {
    v = v * 10 + (*c - '0');
    if (v > 100000000) break;
  }
  return v;
}

long FieldValue(PtWidget_t* w) { return w ? Leading(PtGetString(w, Pt_ARG_TEXT_STRING)) : 0; }

// A start field's value: the digits typed into a field shown "**" are the value meant.
long StartValue(PtWidget_t* w) {
  const char* text = PtGetString(w, Pt_ARG_TEXT_STRING);
  while (*text == '*') ++text;
  return Leading(text);
}

void SetNumberText(PtWidget_t* w, long v) {
  char text[24];
  snprintf(text, sizeof text, "%ld", v);
  if (strcmp(PtGetString(w, Pt_ARG_TEXT_STRING), text) != 0) PtSetResource(w, Pt_ARG_TEXT_STRING, text, 0);
}

int32_t GroupSeconds(PtWidget_t* day, PtWidget_t* hour, PtWidget_t* min, PtWidget_t* sec) {
  long total = FieldValue(day) * 86400 + FieldValue(hour) * 3600 + FieldValue(min) * 60 + FieldValue(sec);
  return total > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(total);
}

bool InGroup(PtWidget_t* w, PtWidget_t* group) {
  for (PtWidget_t* p = w; p; p = PtWidgetParent(p))
    if (p == group) return group != nullptr;
  return false;
}

void TwoDigits(PtWidget_t* w, int v) {
  if (!w) return;
  char text[8];
  if (v == 255) snprintf(text, sizeof text, "**");
  else snprintf(text, sizeof text, "%02d", v);
  PtSetResource(w, Pt_ARG_TEXT_STRING, text, 0);
}

void SetCounter(PtWidget_t* counter, PtWidget_t* label, long r, const char* text) {
  if (counter) PtSetResource(counter, Pt_ARG_NUMERIC_VALUE, r, 0);
  if (label) PtSetResource(label, Pt_ARG_TEXT_STRING, text, 0);
}

// Page growth of a multi-line item of lines lines on line: false when the form cannot take
// it (told; the dialog stays open).
bool GrowPages(int line, int lines, bool history) {
  g_first_added = 0;
  int position = line % Page_border;
  int per_page = line < Page_border ? REPORT_PAGE : report_page;
  if (per_page < 1) return false;
  int needed = (position + lines + per_page - 1) / per_page;
  if (history && needed > MaxPage) {
    char text[120];
    snprintf(text, sizeof text, "%s MAX_PAGE=%d\n", "ПРЕВЫШЕНО МАКС. ЧИСЛО СТРАНИЦ", MaxPage);
    ReportNotice(text);
    return false;
  }
  while (NUM_PAGE < needed - 1) {
    if (addpage() != 0) return false;
    if (!g_first_added) g_first_added = NUM_PAGE;
  }
  return true;
}

}  // namespace

int BlankA(const char* name) {
  if (BlankAnim) return 0;
  BlankAnim = 1;
  Hist = HistFields{};
  gFractions.clear();
  SetWidget = nullptr;
  PictureLoad load{.name = name};
  load.accept_rt = false;
  load.make_container = MakeHistPane;
  load.on_widget = BindHist;
  load.realize = true;
  char path[512];
  int rc = LoadPicture(load, path, sizeof path);
  if (rc == -1 || rc == -3) {
    // No pane: the dialog goes and the form stays as it was.
    std::string text = std::string("Не могу открыть \n") + path;
    CloseDynWnd();
    DeBlock();
    ReportNotice(text.c_str());
    return -1;
  }
  if (HistPane_wdg) PtRealizeWidget(HistPane_wdg);
  PtFlush();
  return 0;
}

void CloseHistPane() {
  if (HistPane_wdg && PtWidgetIsAlive(HistPane_wdg)) PtDestroyWidget(HistPane_wdg);
  HistPane_wdg = nullptr;
  Hist = HistFields{};
  SetWidget = nullptr;
  BlankAnim = 0;
  gFractions.clear();
}

int TextChanged_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  dyn_header& h = Dyn_data;
  // A fraction is no value of a whole-number field: its digits are not read, nor the text
  // rewritten to them ("12,5" read 125).
  if (FractionTyped(widget)) return Pt_CONTINUE;
  long v = FieldValue(widget);
  struct Start {
    PtWidget_t* w;
    uint8_t* field;
    long low, high;
  };
  time_t now = time(nullptr);
  struct tm tmv;
  localtime_r(&now, &tmv);
  const long year = tmv.tm_year % 100;
  const Start starts[] = {{Hist.sSec, &h.sSec, 0, 59},   {Hist.sMin, &h.sMin, 0, 59},
                          {Hist.sHour, &h.sHour, 0, 23}, {Hist.sDay, &h.sDay, 1, 31},
                          {Hist.sMon, &h.sMon, 1, 12},   {Hist.sYear, &h.sYear, 0, year}};
  for (const Start& s : starts)
    if (widget == s.w) {
      v = StartValue(widget);
      if (v < s.low) {
        // A day or month typed with its leading zero, or cleared to be typed again: what is
        // there yet stays, so the next digit makes the value meant ("01", "03"); until then
        // the lowest value is the one stored.
        *s.field = static_cast<uint8_t>(s.low);
        return Pt_CONTINUE;
      }
      if (v > s.high) v = s.high;
      *s.field = static_cast<uint8_t>(v);
      SetNumberText(widget, v);
      return Pt_CONTINUE;
    }
  if (widget == Hist.dimSampl) {
    h.dimSamp = static_cast<int32_t>(v);
    SetNumberText(widget, v);
    return Pt_CONTINUE;
  }
  for (PtWidget_t* w : {Hist.iSec, Hist.iMin, Hist.pSec, Hist.pMin})
    if (widget == w && v > 59) v = 59;
  for (PtWidget_t* w : {Hist.iHour, Hist.pHour})
    if (widget == w && v > 23) v = 23;
  // The interval and period are kept in seconds (32 bits): their days go as far as the
  // seconds of a full last day still fit.
  constexpr long kMostDays = (0x7fffffffL - 86399) / 86400;
  for (PtWidget_t* w : {Hist.iDay, Hist.pDay})
    if (widget == w && v > kMostDays) v = kMostDays;
  bool interval = widget == Hist.iSec || widget == Hist.iMin || widget == Hist.iHour ||
                  widget == Hist.iDay || widget == Hist.iMon;
  bool period = widget == Hist.pSec || widget == Hist.pMin || widget == Hist.pHour ||
                widget == Hist.pDay || widget == Hist.pMon;
  if (!interval && !period) return Pt_CONTINUE;
  SetNumberText(widget, v);
  if (interval) h.interval = GroupSeconds(Hist.iDay, Hist.iHour, Hist.iMin, Hist.iSec);
  else h.period = GroupSeconds(Hist.pDay, Hist.pHour, Hist.pMin, Hist.pSec);
  return Pt_CONTINUE;
}

int NumericChanged_cb(PtWidget_t* widget, void*, PtCallbackInfo_t* info) {
  long r = PtGetLong(widget, Pt_ARG_NUMERIC_VALUE);
  if (info && info->cbdata) r = static_cast<PtNumericIntegerCallback_t*>(info->cbdata)->numeric_value;
  dyn_header& h = Dyn_data;
  if (widget == Hist.typCount && r >= 0 && r < 7) {
    h.typSampl = static_cast<uint8_t>(r);
    SetCounter(nullptr, Hist.typSampl, r, typSampl_texts[r]);
  } else if (widget == Hist.histCount && r >= 0 && r < 3) {
    h.typHist = static_cast<uint8_t>(r);
    SetCounter(nullptr, Hist.typHist, r, typHist_texts[r]);
  } else if (widget == Hist.tCount && r >= 0 && r < 6) {
    h.tMask = static_cast<uint8_t>(r);
    SetCounter(nullptr, Hist.tMask, r, TimeMaskText(static_cast<int>(r)));
  } else if (widget == Hist.dCount && r >= 0 && r < 3) {
    h.dMask = static_cast<uint8_t>(r);
    SetCounter(nullptr, Hist.dMask, r, DateMaskText(static_cast<int>(r)));
  }
  return Pt_CONTINUE;
}

int PressText(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  if (widget == Hist.sStar) {
    if (!SetWidget) return Pt_CONTINUE;
    dyn_header& h = Dyn_data;
    uint8_t* fields[6] = {&h.sSec, &h.sMin, &h.sHour, &h.sDay, &h.sMon, &h.sYear};
    PtWidget_t* ws[6] = {Hist.sSec, Hist.sMin, Hist.sHour, Hist.sDay, Hist.sMon, Hist.sYear};
    for (int i = 0; i < 6; ++i)
      if (SetWidget == ws[i]) {
        *fields[i] = 255;
        PtSetResource(SetWidget, Pt_ARG_TEXT_STRING, "**", 0);
        // The text set above went through the text callback: the mark stays.
        *fields[i] = 255;
      }
    return Pt_CONTINUE;
  }
  if (InGroup(widget, Hist.sGroup)) SetWidget = widget;
  return Pt_CONTINUE;
}

bool HistoryPaneKind(int dt, bool from_menu) {
  // A pane of another kind goes first.
  CloseHistPane();
  if (dt != hvalue_dyn && dt != stvalue_dyn) return true;
  if (BlankA(dt == hvalue_dyn ? "histpane" : "stamppane") != 0) return false;
  if (dt == hvalue_dyn && from_menu) {
    dyn_header& h = Dyn_data;
    h.sSec = h.sMin = h.sHour = h.sDay = h.sMon = h.sYear = 255;
  }
  return true;
}

void LoadHistoryFields() {
  const dyn_header& h = Dyn_data;
  SetCounter(Hist.tCount, Hist.tMask, h.tMask, TimeMaskText(h.tMask));
  SetCounter(Hist.dCount, Hist.dMask, h.dMask, DateMaskText(h.dMask));
  SetCounter(Hist.typCount, Hist.typSampl, h.typSampl, Row(typSampl_texts, 7, h.typSampl));
  if (h.dt != hvalue_dyn) return;
  SetCounter(Hist.histCount, Hist.typHist, h.typHist, Row(typHist_texts, 3, h.typHist));
  if (Hist.dimSampl) {
    char text[16];
    snprintf(text, sizeof text, "%04d", h.dimSamp);
    PtSetResource(Hist.dimSampl, Pt_ARG_TEXT_STRING, text, 0);
  }
  dyn_header saved = h;  // the fields' own callbacks see the texts going in
  TwoDigits(Hist.sYear, saved.sYear);
  TwoDigits(Hist.sMon, saved.sMon);
  TwoDigits(Hist.sDay, saved.sDay);
  TwoDigits(Hist.sHour, saved.sHour);
  TwoDigits(Hist.sMin, saved.sMin);
  TwoDigits(Hist.sSec, saved.sSec);
  auto split = [](int32_t s, PtWidget_t* d, PtWidget_t* hr, PtWidget_t* m, PtWidget_t* sec) {
    if (s < 0) s = 0;
    TwoDigits(d, s / 86400);
    TwoDigits(hr, s % 86400 / 3600);
    TwoDigits(m, s % 3600 / 60);
    TwoDigits(sec, s % 60);
  };
  split(saved.interval, Hist.iDay, Hist.iHour, Hist.iMin, Hist.iSec);
  split(saved.period, Hist.pDay, Hist.pHour, Hist.pMin, Hist.pSec);
  Dyn_data = saved;
}

bool ApplyOtherKind(std::string* text) {
  dyn_header& h = Dyn_data;
  const int dt = h.dt;
  g_first_added = 0;
  std::string mask = Head.mask ? PtGetString(Head.mask, Pt_ARG_TEXT_STRING) : "";
  if (dt == text_dyn) {
    if (!TextFitsForm(mask.c_str())) return false;
    long lines = Head.dimSampl ? PtGetLong(Head.dimSampl, Pt_ARG_NUMERIC_VALUE) : 1;
    if (lines < 1) lines = 1;
    h.dimSamp = static_cast<int32_t>(lines);
    *text = mask;
    int line = set_dynamic ? h.y : NumLine;
    return GrowPages(line, static_cast<int>(lines), false);
  }
  if (dt != hvalue_dyn && dt != stvalue_dyn) {
    PtBeep();
    return false;
  }
  // A fraction typed into a start, interval or period field is refused in words again: the
  // item is not applied, the dialog stays for the operator to mend it.
  for (PtWidget_t* w : gFractions)
    if (const char* typed = PtWidgetIsAlive(w) ? PtGetString(w, Pt_ARG_TEXT_STRING) : nullptr;
        typed && std::strpbrk(typed, ".,")) {
      while (*typed == '*') ++typed;
      ReportNotice(TypedWholeRefusal(TypedTextToWhole(typed, LLONG_MIN, LLONG_MAX, nullptr), typed,
                                     LLONG_MIN, LLONG_MAX).c_str());
      return false;
    }
  ShowField(Head.mask, true);
  if (dt == stvalue_dyn && Hist.typCount)
    h.typSampl = static_cast<uint8_t>(PtGetLong(Hist.typCount, Pt_ARG_NUMERIC_VALUE));
  std::string value;
  if (dt == hvalue_dyn) {
    value = MaskPlaceholder(mask.c_str(), '\x01', &h);
    std::string letters;
    for (char c : value) letters += c == '.' ? "." : "И";
    value = letters;
  } else {
    char letter = h.db_type == 1 ? 'N' : h.db_type == 2 ? 'L' : 'A';
    value = MaskPlaceholder(mask.c_str(), letter, &h);
    if (h.typSampl != 5) value.clear();
  }
  if (dt == hvalue_dyn) {
    h.interval = GroupSeconds(Hist.iDay, Hist.iHour, Hist.iMin, Hist.iSec);
    h.period = GroupSeconds(Hist.pDay, Hist.pHour, Hist.pMin, Hist.pSec);
    if (h.period < 1) h.period = 1;
    if (h.typSampl != 0) {
      Tail_wdg = TailWidget(&h);
      DestroyTail();
      h.tail = 0;
    } else {
      int lines = ItemLineCount(h);
      int line = set_dynamic ? h.y : NumLine;
      if (!GrowPages(line, lines, true)) return false;
    }
  }
  auto counter = [](PtWidget_t* w, long fallback) { return w ? PtGetLong(w, Pt_ARG_NUMERIC_VALUE) : fallback; };
  h.tMask = static_cast<uint8_t>(counter(Hist.tCount, h.tMask));
  h.dMask = static_cast<uint8_t>(counter(Hist.dCount, h.dMask));
  h.typSampl = static_cast<uint8_t>(counter(Hist.typCount, h.typSampl));
  if (Hist.tMask) PtSetResource(Hist.tMask, Pt_ARG_TEXT_STRING, TimeMaskText(h.tMask), 0);
  if (Hist.dMask) PtSetResource(Hist.dMask, Pt_ARG_TEXT_STRING, DateMaskText(h.dMask), 0);
  if (dt == hvalue_dyn) h.typHist = static_cast<uint8_t>(counter(Hist.histCount, h.typHist));
  *text = std::string(DateMaskText(h.dMask)) + " " + TimeMaskText(h.tMask) + " " + value;
  return true;
}

void RebuildTail(PtWidget_t* item, const std::string& text, int width) {
  dyn_header& h = Dyn_data;
  if (h.dt != hvalue_dyn && h.dt != text_dyn) return;
  Tail_wdg = TailWidget(&h);
  DestroyTail();
  h.tail = 0;
  if ((h.dt == hvalue_dyn && h.typSampl != 0) || ItemLineCount(h) < 2) return;
  MakeTail(h, text.c_str(), width);
  PtSetResource(item, Pt_ARG_USER_DATA, &h, static_cast<size_t>(dyn_typ_sizes[h.dt]));
}

void AfterApply() {
  if (!g_first_added) return;
  for (int p = g_first_added; p <= NUM_PAGE; ++p) {
    NumCreatedPage = p;
    CopyLine(p);
    NumCreatedPage = 0;
  }
  g_first_added = 0;
}

// ---- date/time, page numbers and multitext ----

namespace {

// A placed fixed-text item's look: grey, framed, selectable, its first 16 header bytes.
void FixedItem(PtWidget_t* w, const char* text, int height) {
  PhArea_t area{};
  PtWidgetArea(w, &area);
  PhDim_t d{static_cast<unsigned short>(FontTextWidth(text)), static_cast<unsigned short>(height)};
  PtSetResource(w, Pt_ARG_TEXT_STRING, text, 0);
  PtSetResource(w, Pt_ARG_DIM, &d, 0);
  PtSetResource(w, Pt_ARG_FILL_COLOR, 0xC0C0C0, 0);
  PtSetResource(w, Pt_ARG_BORDER_WIDTH, 1, 0);
  PtSetResource(w, Pt_ARG_TEXT_FONT, Font, 0);
  PtSetResource(w, Pt_ARG_FLAGS, Pt_ALL_BUTTONS | Pt_SELECTABLE, Pt_ALL_BUTTONS | Pt_SELECTABLE);
  PtSetResource(w, Pt_ARG_USER_DATA, &Dyn_data, 16);
  PtRemoveCallback(w, Pt_CB_ACTIVATE, LineEnter, nullptr);
  PtRemoveCallback(w, Pt_CB_ACTIVATE, ClickLine, nullptr);
  PtRemoveCallback(w, Pt_CB_ACTIVATE, ClickTime, nullptr);
  PtAddCallback(w, Pt_CB_ACTIVATE, ClickTime, nullptr);
}

int RowHeight(PtWidget_t* w) {
  PhArea_t a{};
  PtWidgetArea(PtWidgetParent(w), &a);
  return a.size.h ? a.size.h - 2 : LineHeight() - 2;
}

PtWidget_t* MakeTimeDialog(const PhDim_t& dim, void*) {
  DialogSpec spec{"ДАТА/ВРЕМЯ", ApplyTime_cb, Delete_cb, Cancel_cb};
  spec.with_delete = !click_point;
  spec.no_render = Ph_WM_RENDER_MIN | Ph_WM_RENDER_MAX;
  return DialogWindow(spec, dim);
}

PtWidget_t* MakeTextDialog(const PhDim_t& dim, void*) {
  DialogSpec spec{"МУЛЬТИТЕКСТ", Apply_cb, Delete_cb, Cancel_cb};
  spec.with_delete = !click_point;
  spec.no_render = Ph_WM_RENDER_MIN | Ph_WM_RENDER_MAX;
  return DialogWindow(spec, dim);
}

void BindTime(PtWidget_t* w, const char* name, void*) {
  QvInitWidget(w);
  if (name[0] == 'L') return;
  RecordHist(w, name);
  if (PtWidgetIsClass(w, PtNumericInteger)) PtAddCallback(w, Pt_CB_NUMERIC_CHANGED, NumericChanged_cb, nullptr);
}

void BindText(PtWidget_t* w, const char* name, void* data) {
  if (strcmp(name, "dimSampl") == 0) {
    QvInitWidget(w);
    Head.dimSampl = w;
    return;
  }
  BindHead(w, name, data);
}

}  // namespace

int BlankT(const char* name) {
  CloseDynWnd();
  Hist = HistFields{};
  PictureLoad load{.name = name};
  load.make_container = MakeTimeDialog;
  load.on_widget = BindTime;
  char path[512];
  int rc = LoadPicture(load, path, sizeof path);
  if (rc == -1 || rc == -3) {
    CloseDynWnd();
    if (rc == -3) printf("Error open file = %s\n", path);
    std::string text = std::string("Не могу открыть \n") + path;
    ReportNotice(text.c_str());
    return -1;
  }
  const dyn_header& h = Dyn_data;
  int d = h.subtyp & 0xFF, t = (h.subtyp >> 8) & 0xFF;
  SetCounter(Hist.tCount, Hist.tMask, t, TimeMaskText(t));
  SetCounter(Hist.dCount, Hist.dMask, d, DateMaskText(d));
  PtRealizeWidget(DynWnd);
  return 0;
}

int BlankTime(const char* name) {
  if (!name) return 0;
  DeBlock();
  PtWidget_t* w = Symbol_wdg;
  if (!w) return 0;
  FixedItem(w, "*", RowHeight(w));
  PtSetResource(w, Pt_ARG_COLOR, 0x000000, 0);
  DestroyMarker();
  ReportChanged();
  Time_wdg = w;
  return BlankT(name);
}

bool ItemFitsLine(int column, const char* text) {
  int width = 0;
  for (const char* c = text; *c; ++c) width += (static_cast<unsigned char>(*c) & 0xC0) != 0x80;
  if (column + width <= LEN_STRING) return true;
  // Past the line's end the item would be drawn over the frame and cut in the report.
  char say[200];
  snprintf(say, sizeof say, "ЭЛЕМЕНТ ИЗ %d ЗНАКОВ С ПОЗИЦИИ %d\nНЕ ПОМЕЩАЕТСЯ В СТРОКУ ИЗ %d ПОЗИЦИЙ",
           width, column, LEN_STRING);
  PtNotice(window, nullptr, nullptr, nullptr, say, mFont, "ПРОДОЛЖИТЬ", mFont, 0);
  return false;
}

bool TextFitsForm(const char* text) {
  const size_t bytes = strlen(text);
  if (bytes <= static_cast<size_t>(kMaxItemText)) return true;
  // The file would keep only the text's beginning: the text is told and stays to be shortened.
  char say[200];
  snprintf(say, sizeof say, "ТЕКСТ ИЗ %zu БАЙТ НЕ ПОМЕЩАЕТСЯ В ФОРМУ\nФОРМА ХРАНИТ ТЕКСТ ДО %d БАЙТ",
           bytes, kMaxItemText);
  PtNotice(window, nullptr, nullptr, nullptr, say, mFont, "ПРОДОЛЖИТЬ", mFont, 0);
  return false;
}

std::string TimeItemText(int d, int t, long now_seconds) {
  time_t now = static_cast<time_t>(now_seconds);
  char cp[128] = "";
  if (t == 5) {
    char c[32];
    ctime_r(&now, c);
    c[24] = 0;
    return c;
  }
  if (d && t) snprintf(cp, sizeof cp, "%s %s", DateMaskText(d), TimeMaskText(t));
  else if (d) snprintf(cp, sizeof cp, "%s", DateMaskText(d));
  else if (t) snprintf(cp, sizeof cp, "%s", TimeMaskText(t));
  return cp;
}

int ApplyTime_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  long t = Hist.tCount ? PtGetLong(Hist.tCount, Pt_ARG_NUMERIC_VALUE) : 0;
  long d = Hist.dCount ? PtGetLong(Hist.dCount, Pt_ARG_NUMERIC_VALUE) : 0;
  if (t < 0 || t > 5) t = 0;
  if (d < 0 || d > 2) d = 0;
  dyn_header& h = Dyn_data;
  h.dt = time_dyn;
  h.subtyp = static_cast<int16_t>((d & 0xFF) | ((t & 0xFF) << 8));
  std::string text = TimeItemText(static_cast<int>(d), static_cast<int>(t), time(nullptr));
  // A format too long for the item's place: the dialog stays for a shorter one.
  if (!ItemFitsLine(h.column, text.c_str())) return Pt_CONTINUE;
  DeBlock();
  if (Time_wdg && PtWidgetIsAlive(Time_wdg)) {
    PhDim_t dim{static_cast<unsigned short>(FontTextWidth(text.c_str())),
                static_cast<unsigned short>(RowHeight(Time_wdg))};
    PtSetResource(Time_wdg, Pt_ARG_TEXT_STRING, text.c_str(), 0);
    PtSetResource(Time_wdg, Pt_ARG_DIM, &dim, 0);
    PtSetResource(Time_wdg, Pt_ARG_USER_DATA, &h, static_cast<size_t>(dyn_typ_sizes[time_dyn]));
  }
  DestroyMarker();
  CloseDynWnd();
  set_dynamic = 0;
  ReportChanged();
  return Pt_CONTINUE;
}

int BlankPage() {
  char text[32];
  long page = Pager_wdg ? PtGetLong(Pager_wdg, Pt_ARG_NUMERIC_VALUE) : cur_page + 1;
  snprintf(text, sizeof text, "CTPH %04ld", page);
  DeBlock();
  PtWidget_t* w = Symbol_wdg;
  if (!w) return 0;
  if (!ItemFitsLine(Dyn_data.column, text)) {
    // Not placed: the form stays as it was.
    PtDestroyWidget(w);
    Symbol_wdg = nullptr;
    DestroyMarker();
    return 0;
  }
  PhArea_t area{};
  PtWidgetArea(w, &area);
  FixedItem(w, text, area.size.h);
  DestroyMarker();
  ReportChanged();
  return 0;
}

int TextBlank(const char* name) {
  CloseDynWnd();
  PictureLoad load{.name = name, .ext = "wgtp"};
  load.make_container = MakeTextDialog;
  load.on_widget = BindText;
  char path[512];
  int rc = LoadPicture(load, path, sizeof path);
  if (rc == -1 || rc == -3) {
    CloseDynWnd();
    DeBlock();
    if (rc == -3) printf("Error open file = %s\n", path);
    std::string text = std::string("Не могу открыть \n") + path;
    ReportNotice(text.c_str());
    return -1;
  }
  for (PtWidget_t* w : {Head.dyntyp, Head.pcu, Head.tag, Head.disptyp, Head.dispsubtyp}) ShowField(w, false);
  EnableButton(Apply_wdg, true);
  PtRealizeWidget(DynWnd);
  PtFlush();
  return 0;
}

int ClickTime(PtWidget_t* widget, void*, PtCallbackInfo_t* info) {
  if (Line_wdg || DynWnd || LineEdited || NewLine || calc_mode) return Pt_CONTINUE;
  DestroyMarker();
  unsigned short button = Ph_BUTTON_SELECT;
  if (info && info->event)
    if (auto* pe = static_cast<PhPointerEvent_t*>(PhGetData(info->event))) button = pe->buttons;
  if (button == Ph_BUTTON_MENU) {
    SelectItem(widget);
    return Pt_CONTINUE;
  }
  int answer = PtAskQuestion(window, nullptr, KindText(ItemHeader(widget) ? ItemHeader(widget)->dt : 0),
                             mFont, "ПРЕРВАТЬ", "УДАЛИТЬ", nullptr, 1);
  if (answer == 1) return Pt_CONTINUE;
  if (answer == 2) {
    // The item selected for moving or copying goes with it: nothing is left selected that a
    // click into a line or the shift pad would take.
    if (widget == Copy_wdg) EndObjectMode();
    if (widget == Symbol_wdg) Symbol_wdg = nullptr;
    PtDestroyWidget(widget);
    ReportChanged();
    return Pt_CONTINUE;
  }
  // Closed without a choice: the item becomes the current one.
  BlankAnim = 0;
  Symbol_wdg = widget;
  Dyn_data = dyn_header{};
  if (const dyn_header* h = ItemHeader(widget))
    memcpy(&Dyn_data, h, static_cast<size_t>(dyn_typ_sizes[h->dt]));
  if (Pager_wdg) cur_page = static_cast<int16_t>(PtGetLong(Pager_wdg, Pt_ARG_NUMERIC_VALUE) - 1);
  NumLine = Dyn_data.y;
  if (NumLine >= 0 && NumLine < kMaxLines && Parent_wdg[NumLine])
    PtSetResource(Parent_wdg[NumLine], Pt_ARG_FLAGS, 0, Pt_BLOCKED);
  return Pt_CONTINUE;
}
