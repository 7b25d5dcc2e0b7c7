// The pages of the form on screen: one scrolling pane per page with its column of line
// numbers and its column of line rows; paging, adding and removing pages.
#include <cstdio>
#include <cstring>

#include "platform/gui/events.h"
#include "report/builder/reportsmith.h"
#include "report/builder/src/builder_internal.h"

int16_t cur_page = 0;
PtWidget_t* Current_Page = nullptr;
PtWidget_t *WndPaneMain[MaxPage], *ReportPage_wdg[MaxPage], *NumStr_wdg[MaxPage],
    *Blank_wdg[MaxPage];
PtWidget_t *Parent_wdg[kMaxLines], *String_wdg[kMaxLines];

namespace {

constexpr long kBodyFill = 0xC0C0C0, kBandFill = 0xFFFFFF;
constexpr int kLineTextMargin = 3;  // from a line text's left edge to its first character

// Every line of page p in drawing order: title band, body band, subtitle band.
template <typename F>
void ForPageLines(int p, F f) {
  for (int j = 0; j < Title_lines; ++j) f(Page_border + p * report_page + j, true);
  for (int j = 0; j < REPORT_PAGE; ++j) f(p * REPORT_PAGE + j, false);
  for (int j = 0; j < Subtitle_lines; ++j)
    f(Page_border + p * report_page + Title_lines + j, true);
}

// A press of another button than select into a line text places the caret at the column
// pressed, as the select button does, before the field tells of its focus: the item that the
// click adds goes there, not where the caret last was (the end of the line).
int PlaceCaretAtPress(PtWidget_t* w, void*, PtCallbackInfo_t* info) {
  if (!info || !info->event) return Pt_CONTINUE;
  const auto* pe = static_cast<const PhPointerEvent_t*>(PhGetData(info->event));
  if (!pe || (pe->buttons & Ph_BUTTON_SELECT)) return Pt_CONTINUE;
  const int x = pe->pos.x - kLineTextMargin;
  int column = 0;
  for (int c = 1; c <= LEN_STRING; ++c) {
    const int mid = (ColumnOffset(Font, c - 1) + ColumnOffset(Font, c)) / 2;
    if (x < mid) break;
    column = c;
  }
  PtSetResource(w, Pt_ARG_CURSOR_POSITION, column, 0);
  return Pt_CONTINUE;
}

// The line text that holds the keyboard, as the layer told of it: a click into it tells of no
// focus, and ClickPoint_cb would not hear of the click. It keeps the keyboard through a box or
// dialog that comes and goes, so clicking the same line again after one is such a click.
PtWidget_t* g_keyboard_line = nullptr;
bool g_pressed_with_keyboard = false;

int LineGotFocus(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  g_keyboard_line = w;
  return Pt_CONTINUE;
}
int LineLostFocus(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (g_keyboard_line == w) g_keyboard_line = nullptr;
  return Pt_CONTINUE;
}
int LineGone(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (g_keyboard_line == w) g_keyboard_line = nullptr;
  return Pt_CONTINUE;
}
// A press notes whether the line had the keyboard before it (no focus will be told); its
// release, the caret placed, is then the click ClickPoint_cb takes.
int LinePressed(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  g_pressed_with_keyboard = g_keyboard_line == w;
  return Pt_CONTINUE;
}
// Only a click that can start an item is taken: while an item is made (its dialog open, a text
// or a calculation under way) the line keeps the keyboard, and its click must leave the column's
// marker standing as it leaves it when no focus is told.
int LineReleased(PtWidget_t* w, void*, PtCallbackInfo_t* info) {
  const bool take = g_pressed_with_keyboard && g_keyboard_line == w;
  g_pressed_with_keyboard = false;
  if (!take || !info || !info->event || info->event->subtype == Ph_EV_RELEASE_OUTBOUND) return Pt_CONTINUE;
  if (DynWnd || LineEdited || calc_mode || NewLine) return Pt_CONTINUE;
  return ClickPoint_cb(w, nullptr, nullptr);
}

// A line text: the dots of MASK, an editable field on the page in front, else a label.
PtWidget_t* MakeLineText(int line, bool band, bool editable) {
  PtArg_t args[7];
  int n = 0;
  PhDim_t dim{static_cast<unsigned short>(ColumnOffset(Font, LEN_STRING) + 4),
              static_cast<unsigned short>(LineHeight() - 2)};
  PtSetArg(&args[n++], Pt_ARG_DIM, &dim, 0);
  PtSetArg(&args[n++], Pt_ARG_TEXT_STRING, MASK, 0);
  PtSetArg(&args[n++], Pt_ARG_TEXT_FONT, Font, 0);
  PtSetArg(&args[n++], Pt_ARG_FILL_COLOR, band ? kBandFill : kBodyFill, 0);
  PtSetArg(&args[n++], Pt_ARG_DATA, static_cast<intptr_t>(line), 0);
  PtSetArg(&args[n++], Pt_ARG_BORDER_WIDTH, 0, 0);
  if (editable) PtSetArg(&args[n++], Pt_ARG_FLAGS, Pt_GETS_FOCUS, Pt_GETS_FOCUS);
  PtWidget_t* w = PtCreateWidget(editable ? PtText : PtLabel, Parent_wdg[line], n, args);
  if (editable) {
    PtAddEventHandler(w, Ph_EV_BUT_PRESS, LinePressed, nullptr);
    PtAddEventHandler(w, Ph_EV_BUT_PRESS, PlaceCaretAtPress, nullptr);
    PtAddEventHandler(w, Ph_EV_BUT_RELEASE, LineReleased, nullptr);
    PtAddCallback(w, Pt_CB_GOT_FOCUS, LineGotFocus, nullptr);
    PtAddCallback(w, Pt_CB_GOT_FOCUS, ClickPoint_cb, nullptr);
    PtAddCallback(w, Pt_CB_LOST_FOCUS, LineLostFocus, nullptr);
    PtAddCallback(w, Pt_CB_DESTROYED, LineGone, nullptr);
  }
  return w;
}

}  // namespace

void SetPagerSuffix() {
  if (!Pager_wdg) return;
  char suffix[32];
  snprintf(suffix, sizeof suffix, "%s %d", " ИЗ ", NUM_PAGE + 1);
  PtSetResource(Pager_wdg, Pt_ARG_NUMERIC_SUFFIX, suffix, 0);
}

void ShowPage(int p) {
  for (int i = 0; i <= NUM_PAGE; ++i)
    if (i != p && WndPaneMain[i] && PtWidgetIsRealized(WndPaneMain[i]))
      PtUnrealizeWidget(WndPaneMain[i]);
  if (WndPaneMain[p]) PtRealizeWidget(WndPaneMain[p]);
}

void DrawReportPage(int p) {
  PtArg_t args[4];
  PhArea_t area{{0, 0}, dim_area};
  PtSetArg(&args[0], Pt_ARG_AREA, &area, 0);
  WndPaneMain[p] = PtCreateWidget(PtScrollContainer, PagePane, 1, args);
  PtSetArg(&args[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_HORIZONTAL, 0);
  ReportPage_wdg[p] = PtCreateWidget(PtGroup, WndPaneMain[p], 1, args);
  PtSetArg(&args[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_VERTICAL, 0);
  NumStr_wdg[p] = PtCreateWidget(PtGroup, ReportPage_wdg[p], 1, args);
  Blank_wdg[p] = PtCreateWidget(PtGroup, ReportPage_wdg[p], 1, args);
  int row_h = LineHeight();
  const FormHeader h = CurrentHeader();
  ForPageLines(p, [&](int line, bool band) {
    char number[16];
    snprintf(number, sizeof number, "%04d:", ShownLineNumber(h, line));
    PtArg_t a[7];
    int n = 0;
    PtSetArg(&a[n++], Pt_ARG_TEXT_STRING, number, 0);
    PtSetArg(&a[n++], Pt_ARG_TEXT_FONT, Font, 0);
    PtSetArg(&a[n++], Pt_ARG_FLAGS, Pt_ALL_BUTTONS | Pt_SELECTABLE,
             Pt_ALL_BUTTONS | Pt_SELECTABLE | Pt_GETS_FOCUS);
    PtSetArg(&a[n++], Pt_ARG_DATA, static_cast<intptr_t>(line), 0);
    PhDim_t nd{static_cast<unsigned short>(PfTextWidthOrZero("0000:") + 6),
               static_cast<unsigned short>(row_h)};
    PtSetArg(&a[n++], Pt_ARG_DIM, &nd, 0);
    if (band) PtSetArg(&a[n++], Pt_ARG_COLOR, 0xFF0000, 0);
    PtWidget_t* label = PtCreateWidget(PtLabel, NumStr_wdg[p], n, a);
    PtAddCallback(label, Pt_CB_ACTIVATE, ClickNumLine_cb, nullptr);
    PtArg_t r[3];
    PhDim_t rd{static_cast<unsigned short>(ColumnOffset(Font, LEN_STRING) + 8),
               static_cast<unsigned short>(row_h)};
    PtSetArg(&r[0], Pt_ARG_DIM, &rd, 0);
    PtSetArg(&r[1], Pt_ARG_DATA, static_cast<intptr_t>(line), 0);
    PtSetArg(&r[2], Pt_ARG_BORDER_WIDTH, 0, 0);
    Parent_wdg[line] = PtCreateWidget(PtContainer, Blank_wdg[p], 3, r);
    String_wdg[line] = MakeLineText(line, band, p == 0);
  });
  if (window && PtWidgetIsRealized(window)) {
    PtRealizeWidget(WndPaneMain[p]);
    if (p != cur_page) PtUnrealizeWidget(WndPaneMain[p]);
  }
  PtFlush();
}

void DrawAllPages() {
  for (int p = 0; p <= NUM_PAGE; ++p) DrawReportPage(p);
}

void MakeString(int p) {
  int first = p * REPORT_PAGE;
  if (String_wdg[first]) return;
  ForPageLines(p, [&](int line, bool band) {
    String_wdg[line] = MakeLineText(line, band, true);
    PtWidgetToBack(String_wdg[line]);  // behind the items of its row
    if (PtWidgetIsRealized(Parent_wdg[line])) PtRealizeWidget(String_wdg[line]);
  });
  PtDamageWidget(WndPaneMain[p]);
}

void EraseString(int p) {
  if (p < 0 || p > NUM_PAGE || !String_wdg[p * REPORT_PAGE]) return;
  ForPageLines(p, [&](int line, bool) {
    if (String_wdg[line]) PtDestroyWidget(String_wdg[line]);
    String_wdg[line] = nullptr;
  });
}

// Makes page p the page in front with editable line texts.
void GoToPage(int p) {
  EraseString(cur_page);
  if (p != cur_page) EraseString(p);
  cur_page = static_cast<int16_t>(p);
  Current_Page = WndPaneMain[p];
  ShowPage(p);
  MakeString(p);
}

int addpage() {
  if (NUM_PAGE >= MaxPage - 1) {
    char text[120];
    snprintf(text, sizeof text, "%s MAX_PAGE=%d\n", "ПРЕВЫШЕНО МАКС. ЧИСЛО СТРАНИЦ", MaxPage);
    ReportNotice(text);
    return 1;
  }
  ++NUM_PAGE;
  DrawReportPage(NUM_PAGE);
  SetPagerSuffix();
  return 0;
}

void delpage() {
  if (NUM_PAGE < 1) return;
  int last = NUM_PAGE;
  // An item selected on the page, a line of it selected, a text typed on it go with it: their
  // modes end first, while the page is still the form's.
  EndModesOnPage(WndPaneMain[last]);
  --NUM_PAGE;
  if (WndPaneMain[last]) PtDestroyWidget(WndPaneMain[last]);
  WndPaneMain[last] = ReportPage_wdg[last] = NumStr_wdg[last] = Blank_wdg[last] = nullptr;
  auto clear = [](int line, bool) { Parent_wdg[line] = String_wdg[line] = nullptr; };
  for (int j = 0; j < Title_lines + Subtitle_lines; ++j) clear(Page_border + last * report_page + j, true);
  for (int j = 0; j < REPORT_PAGE; ++j) clear(last * REPORT_PAGE + j, false);
  // The page in front stays there when it is still one of the form's (a save drops the
  // trailing pages while the engineer works on an earlier one); in place of the page that went,
  // the one before it comes to the front.
  if (cur_page < 0 || cur_page >= last) {
    cur_page = -1;  // the old current page is gone: nothing to erase
    GoToPage(NUM_PAGE);
  }
  if (Pager_wdg) PtSetResource(Pager_wdg, Pt_ARG_NUMERIC_VALUE, cur_page + 1, 0);
  SetPagerSuffix();
}

namespace {

// Whether the first body line of the last page holds a tail of an item from an earlier page.
bool LastPageStartsWithTail() {
  PtWidget_t* row = Parent_wdg[NUM_PAGE * REPORT_PAGE];
  for (PtWidget_t* c = PtWidgetChildFront(row); c; c = PtWidgetBrotherInFront(c))
    if (IsTailLabel(c)) return true;
  return false;
}

}  // namespace

int Move_cb(PtWidget_t* widget, void*, PtCallbackInfo_t* info) {
  if (widget && (widget == X_POS_wdg || widget == Y_POS_wdg)) {
    long mv = PtGetLong(widget, Pt_ARG_NUMERIC_VALUE);
    if (info && info->cbdata) mv = static_cast<PtNumericIntegerCallback_t*>(info->cbdata)->numeric_value;
    return MoveItem(widget, mv);
  }
  if (widget != Pager_wdg) return Pt_CONTINUE;
  long v = PtGetLong(Pager_wdg, Pt_ARG_NUMERIC_VALUE);
  if (info && info->cbdata) v = static_cast<PtNumericIntegerCallback_t*>(info->cbdata)->numeric_value;
  if (calc_mode && v > NUM_PAGE + 1) {
    // Operands are picked on existing pages only.
    v = NUM_PAGE + 1;
    PtSetResource(Pager_wdg, Pt_ARG_NUMERIC_VALUE, v, 0);
  }
  if (!calc_mode && v == NUM_PAGE + 2) {
    PtSetResource(Pager_wdg, Pt_ARG_NUMERIC_VALUE, cur_page + 1, 0);
    int answer = PtAskQuestion(window, nullptr, "ДОБАВИТЬ СТРАНИЦУ?", "dutchs10b", "ДА", "НЕТ",
                               NUM_PAGE > 0 ? "УДАЛИТЬ" : nullptr, 2);
    if (answer == 1) {
      if (addpage() == 0) {
        NumCreatedPage = NUM_PAGE;
        CopyLine(NUM_PAGE);
        NumCreatedPage = 0;
      }
    } else if (answer == 2) {
      PtSetResource(Pager_wdg, Pt_ARG_NUMERIC_VALUE, 1, 0);
      GoToPage(0);
    } else if (answer == 3) {
      if (LastPageStartsWithTail()) {
        ReportNotice("Нельзя отрезать хвост предыстории!");
      } else {
        delpage();
        ReportChanged();
      }
    }
    // Whatever the answer (the box closed too), the counter shows the page in front: the clicks
    // on lines and the page-number items take the page from it.
    PtSetResource(Pager_wdg, Pt_ARG_NUMERIC_VALUE, cur_page + 1, 0);
    return Pt_CONTINUE;
  }
  if (v < 1 || v > NUM_PAGE + 1) {
    // A number typed past the pages: the counter shows the page in front again (the page
    // number items and the clicks on lines take the page from it).
    PtSetResource(Pager_wdg, Pt_ARG_NUMERIC_VALUE, cur_page + 1, 0);
    return Pt_CONTINUE;
  }
  GoToPage(static_cast<int>(v - 1));
  if (calc_mode)
    for (int line = 0; line < REPORT_PAGE * (NUM_PAGE + 1); ++line)
      if (Parent_wdg[line]) PtSetResource(Parent_wdg[line], Pt_ARG_FLAGS, 0, Pt_BLOCKED);
  PtSetResource(Pager_wdg, Pt_ARG_NUMERIC_PREFIX, "СТРН ", 0);
  return Pt_CONTINUE;
}
