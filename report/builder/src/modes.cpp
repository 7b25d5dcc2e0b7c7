// Working on the page: line mode (a line selected by its number: copied onto other lines or
// cleared), object mode (an item selected: moved by the counters and the shift pad, copies
// placed by clicks into lines), and static texts typed and edited in place.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gui/events.h"
#include "report/builder/reportsmith.h"
#include "report/builder/src/builder_internal.h"

int from_line = -1;
int copy_mode = 0;
bool copy_data = false;
dyn_header Copy_data{};
int size_type = 0;

namespace {

constexpr long kGrey = 0xC0C0C0, kRed = 0xFF0000;
constexpr const char* kLineMode = "РЕЖИМ РАБОТЫ\n СО СТРОКАМИ";
constexpr const char* kObjectMode = "РЕЖИМ РАБОТЫ\n С ОБЪЕКТАМИ";
constexpr const char* U_Text = "РЕЖИМ  ВВОДА\n        ТЕКСТА";

unsigned short Button(PtCallbackInfo_t* info, unsigned short* mods = nullptr) {
  if (mods) *mods = 0;
  if (!info || !info->event) return Ph_BUTTON_SELECT;
  auto* pe = static_cast<PhPointerEvent_t*>(PhGetData(info->event));
  if (!pe) return Ph_BUTTON_SELECT;
  if (mods) *mods = pe->key_mods;
  return pe->buttons;
}

bool IsKeyActivation(PtCallbackInfo_t* info) {
  return info && info->reason_subtype == Pt_CB_ACTIVATE_KEY;
}

int Ask(const char* question, const char* b1, const char* b2, const char* b3, int def) {
  return PtAskQuestion(window, nullptr, question, mFont, b1, b2, b3, def);
}

void Tell(const char* text) {
  PtNotice(window, nullptr, nullptr, nullptr, text, mFont, "ПРОДОЛЖИТЬ", mFont, 0);
}

void Fill(PtWidget_t* w, long color) {
  if (w && PtWidgetIsAlive(w)) PtSetResource(w, Pt_ARG_FILL_COLOR, color, 0);
}

// The leave-mode button, with its text and fill, shown or hidden.
void ShowReset(const char* text, long fill) {
  if (!ResetButton) return;
  PtSetResource(ResetButton, Pt_ARG_TEXT_STRING, text, 0);
  PtSetResource(ResetButton, Pt_ARG_FILL_COLOR, fill, 0);
  if (ControlGroup && !PtWidgetIsRealized(ControlGroup)) {
    PtRealizeWidget(ControlGroup);
    for (PtWidget_t* w : {OperPane_wdg, X_POS_wdg, Y_PANE_wdg})
      if (w && w != ResetButton) PtUnrealizeWidget(w);
  }
  PtRealizeWidget(ResetButton);
}

void HideReset() {
  if (ResetButton && PtWidgetIsRealized(ResetButton)) PtUnrealizeWidget(ResetButton);
  bool movers = false;
  for (PtWidget_t* w : {OperPane_wdg, X_POS_wdg, Y_PANE_wdg}) movers |= w && PtWidgetIsRealized(w);
  if (!movers && ControlGroup && PtWidgetIsRealized(ControlGroup)) PtUnrealizeWidget(ControlGroup);
}

void ShowMovers(bool shown) {
  if (shown && ControlGroup && !PtWidgetIsRealized(ControlGroup)) PtRealizeWidget(ControlGroup);
  for (PtWidget_t* w : {OperPane_wdg, X_POS_wdg, Y_PANE_wdg})
    if (w) shown ? (void)PtRealizeWidget(w) : (void)PtUnrealizeWidget(w);
  if (!shown && ControlGroup && !(ResetButton && PtWidgetIsRealized(ResetButton)))
    PtUnrealizeWidget(ControlGroup);
}

void LeaveLineMode() {
  Fill(Line_wdg, kGrey);
  Line_wdg = nullptr;
  ShowMovers(false);
  HideReset();
  copy_mode = 0;
}

}  // namespace

void EndObjectMode() {
  Fill(Copy_wdg, kGrey);
  copy_data = false;
  Copy_wdg = nullptr;
  ShowMovers(false);
  HideReset();
  copy_mode = 0;
}

namespace {

// The header as the item widget's user data; a calculation keeps its entries behind it.
void SetItemHeader(PtWidget_t* w, const dyn_header& head) {
  intptr_t len = 0;
  const char* d = static_cast<const char*>(PtGetData(w, Pt_ARG_USER_DATA, &len));
  size_t n = static_cast<size_t>(dyn_typ_sizes[head.dt]);
  std::string data(reinterpret_cast<const char*>(&head), n);
  if (head.dt == calc_dyn && d && static_cast<size_t>(len) > n) data.append(d + n, static_cast<size_t>(len) - n);
  PtSetResource(w, Pt_ARG_USER_DATA, data.data(), data.size());
}

// The number the line's label shows: title and subtitle lines are numbered on from the first
// page's, as body lines are.
int Shown(int line) { return line < Page_border ? line + 1 : line - Page_border + 1; }

void ShowPosition(const dyn_header& h) {
  if (Y_POS_wdg) PtSetResource(Y_POS_wdg, Pt_ARG_NUMERIC_VALUE, h.y, 0);
  if (Y_POS) {
    PtSetResource(Y_POS, Pt_ARG_NUMERIC_PREFIX, "Y=", 0);
    PtSetResource(Y_POS, Pt_ARG_NUMERIC_VALUE, Shown(h.y), 0);
    PtSetResource(Y_POS, Pt_ARG_NUMERIC_TEXT_COLOR, h.y >= Page_border ? kRed : 0L, 0);
    PtSetResource(Y_POS, Pt_ARG_COLOR, h.y >= Page_border ? kRed : 0L, 0);
  }
  if (X_POS_wdg) PtSetResource(X_POS_wdg, Pt_ARG_NUMERIC_VALUE, h.column, 0);
}

// Whether the lines below line y that a multi-line item of head needs exist, adding pages
// (with their title and subtitle items) as needed; false when no page could be added.
bool TailRoom(const dyn_header& head, int y) {
  if (y >= Page_border) return true;
  int count = ItemLineCount(head);
  while (REPORT_PAGE * (NUM_PAGE + 1) < y + count) {
    if (addpage() != 0) return false;
    NumCreatedPage = NUM_PAGE;
    CopyLine(NUM_PAGE);
    NumCreatedPage = 0;
  }
  return true;
}

bool MultiLine(const dyn_header& h) {
  return (h.dt == hvalue_dyn && h.typSampl == 0) || h.dt == text_dyn;
}

// The calculations' point operands taken from item h follow it to line y and column: an
// operand keeps the line and column of its page item, by which the calculation finds the item
// again when it is opened here, and ReportView when the item carries no record index or
// another than the operand's. The operand is the item at its place whatever index either
// holds now: an item given another point in its dialog takes another index, the operand
// keeps the one it was built with.
void MoveOperands(const dyn_header& h, int y, int column) {
  auto same = [&h](const calc_entry& e) {
    int16_t line;
    memcpy(&line, e.operand + 8, 2);
    return e.cop == 1 && e.operand[0] == static_cast<uint8_t>(h.db_type & 0xFF) &&
           e.operand[1] == static_cast<uint8_t>(h.dt & 0xFF) && e.operand[6] == h.column &&
           line == h.y;
  };
  const int16_t line = static_cast<int16_t>(y);
  auto follow = [&](calc_entry& e) {
    e.operand[6] = static_cast<uint8_t>(column);
    memcpy(e.operand + 8, &line, 2);
  };
  // The calculation open in the item dialog works on its own copy of its entries, which its
  // Apply puts in place of the item's: the copy follows too.
  for (int i = 0; i < stack_ptr && i < kMaxCalcEntries; ++i)
    if (same(CalcStack[i])) follow(CalcStack[i]);
  for (int l = 0; l < kMaxLines; ++l) {
    if (!Parent_wdg[l]) continue;
    for (PtWidget_t* c = PtWidgetChildFront(Parent_wdg[l]); c; c = PtWidgetBrotherInFront(c)) {
      const dyn_header* calc = ItemHeader(c);
      if (!calc || calc->dt != calc_dyn || calc->count <= 0) continue;
      intptr_t len = 0;
      const char* d = static_cast<const char*>(PtGetData(c, Pt_ARG_USER_DATA, &len));
      const size_t head = static_cast<size_t>(dyn_typ_sizes[calc_dyn]);
      if (!d || static_cast<size_t>(len) <= head) continue;
      std::string data(d, static_cast<size_t>(len));
      bool moved = false;
      for (size_t at = head; at + kCalcEntrySize <= data.size(); at += kCalcEntrySize) {
        calc_entry e;
        memcpy(&e, data.data() + at, kCalcEntrySize);
        if (!same(e)) continue;
        follow(e);
        memcpy(data.data() + at, &e, kCalcEntrySize);
        moved = true;
      }
      if (moved) PtSetResource(c, Pt_ARG_USER_DATA, data.data(), data.size());
    }
  }
}

// The selected item's header as the item holds it now: its dialog may have given it another
// point or format since it was selected, and a move must not put the old one back.
void FollowSelected() {
  const dyn_header* now = Copy_wdg ? ItemHeader(Copy_wdg) : nullptr;
  if (!now) return;
  Copy_data = dyn_header{};
  memcpy(&Copy_data, now, static_cast<size_t>(dyn_typ_sizes[now->dt]));
}

// Moves the selected item into line y.
void MoveToLine(int y) {
  PtWidget_t* w = Copy_wdg;
  dyn_header& h = Copy_data;
  MoveOperands(h, y, h.column);
  h.y = static_cast<int16_t>(y);
  copy_data = true;
  SetItemHeader(w, h);
  PtReParentWidget(w, Parent_wdg[y]);
  PhPoint_t pos{h.x, 0};
  PtSetResource(w, Pt_ARG_POS, &pos, 0);
  if (PtWidgetIsRealized(Parent_wdg[y])) PtRealizeWidget(w);
  if (h.dt == page_dyn) {
    char text[32];
    snprintf(text, sizeof text, "%s %04d", "СТРН", cur_page + 1);
    PtSetResource(w, Pt_ARG_TEXT_STRING, text, 0);
    PtSetResource(w, Pt_ARG_TEXT_FONT, Font, 0);
  }
  int line = y + 1;
  for (PtWidget_t* t = TailWidget(&h); t && line < kMaxLines && Parent_wdg[line]; t = NextTail(t), ++line) {
    PtReParentWidget(t, Parent_wdg[line]);
    PtSetResource(t, Pt_ARG_POS, &pos, 0);
    if (PtWidgetIsRealized(Parent_wdg[line])) PtRealizeWidget(t);
  }
  // The static text being edited is typed on in its new row: the page in front is locked again
  // around it, as when its editing began (the move may have turned the page).
  if (LineEdited && w == Symbol_wdg) {
    DeBlock();
    Blocking();
    PtSetResource(Parent_wdg[y], Pt_ARG_FLAGS, 0, Pt_BLOCKED);
  }
  ShowPosition(h);
}

// The columns an item's text takes in its line.
int ItemColumns(PtWidget_t* item) {
  int n = 0;
  for (unsigned char c : std::string(PtGetString(item, Pt_ARG_TEXT_STRING))) n += (c & 0xC0) != 0x80;
  return n;
}

void MoveToColumn(int c) {
  PtWidget_t* w = Copy_wdg;
  dyn_header& h = Copy_data;
  MoveOperands(h, h.y, c);
  h.column = static_cast<uint8_t>(c);
  h.x = static_cast<int16_t>(c > 0 ? ColumnOffset(Font, c) : 0);
  copy_data = true;
  SetItemHeader(w, h);
  PhPoint_t pos{h.x, 0};
  PtSetResource(w, Pt_ARG_POS, &pos, 0);
  PtWidget_t* first = TailWidget(&h);
  PhArea_t fa{};
  if (first) PtWidgetArea(first, &fa);
  for (PtWidget_t* t = first; t; t = NextTail(t)) {
    PhPoint_t tp{h.x, fa.pos.y};
    PtSetResource(t, Pt_ARG_POS, &tp, 0);
  }
  if (X_POS_wdg) PtSetResource(X_POS_wdg, Pt_ARG_NUMERIC_VALUE, c, 0);
}

// The first line and the line past the last of the band of line y.
void BandOf(int y, int* first, int* end) {
  if (y < Page_border) {
    *first = 0;
    *end = REPORT_PAGE * (NUM_PAGE + 1);
  } else {
    *first = Page_border;
    *end = Page_border + (NUM_PAGE + 1) * report_page;
  }
}

void TurnTo(int page) {
  if (page < 0 || page > NUM_PAGE || page == cur_page) return;
  GoToPage(page);
  if (Pager_wdg) PtSetResource(Pager_wdg, Pt_ARG_NUMERIC_VALUE, page + 1, 0);
}

// A key typed into the static text being typed changes the form: leaving or another form asks
// about it before it is lost.
int TextTyped_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  if ((LineEdited || NewLine) && widget == Symbol_wdg) ReportChanged();
  return Pt_CONTINUE;
}

// The place of the static text being typed, new or edited, kept with it from its start: an
// item dialog opened and cancelled meanwhile fills the dialog's header with another item's.
dyn_header typed_head{};
// The text of the static text being edited as it was before the typing.
std::string typed_before;

// The header of the static text typed into widget as it is taken: a static text at its place.
// A text placed before, edited, keeps its place in its own header, which the shift pad and the
// counters move while it is open; a new one has none yet and stands where the click chose.
dyn_header TypedPlace(PtWidget_t* widget) {
  dyn_header head{};
  const dyn_header* own = ItemHeader(widget);
  memcpy(&head, own ? own : &typed_head, 16);
  head.dt = string_dyn;
  return head;
}

void StartEditing(PtWidget_t* w) {
  LineEdited = 1;
  Symbol_wdg = w;
  PtWidget_t* row = PtWidgetParent(w);
  PhArea_t ra{}, wa{};
  PtWidgetArea(row, &ra);
  PtWidgetArea(w, &wa);
  PhDim_t d{static_cast<unsigned short>(ra.size.w > wa.pos.x ? ra.size.w - wa.pos.x : wa.size.w), ra.size.h};
  PtSetResource(w, Pt_ARG_DIM, &d, 0);
  PtSetResource(w, Pt_ARG_TEXT_FLAGS, Pt_EDITABLE, Pt_EDITABLE);
  PtRemoveCallback(w, Pt_CB_ACTIVATE, ClickLine, nullptr);
  PtAddCallback(w, Pt_CB_ACTIVATE, LineEnter, nullptr);
  PtRemoveCallback(w, Pt_CB_TEXT_CHANGED, TextTyped_cb, nullptr);  // once, however often edited
  PtAddCallback(w, Pt_CB_TEXT_CHANGED, TextTyped_cb, nullptr);
  Dyn_data = dyn_header{};
  if (const dyn_header* h = ItemHeader(w)) memcpy(&Dyn_data, h, 16);
  typed_head = Dyn_data;
  typed_before = PtGetString(w, Pt_ARG_TEXT_STRING);
  if (Pager_wdg) cur_page = static_cast<int16_t>(PtGetLong(Pager_wdg, Pt_ARG_NUMERIC_VALUE) - 1);
  PtSetResource(row, Pt_ARG_FLAGS, 0, Pt_BLOCKED);
  PtGiveFocus(w, nullptr);
  PtSetResource(w, Pt_ARG_CURSOR_POSITION, 0, 0);
}

// "УДАЛИТЬ" to an edit question: the static text goes.
void DeleteText(PtWidget_t* w) {
  // Selected for moving or copying, it takes the object mode with it: nothing is left that
  // a click into a line would copy or the shift pad would move.
  if (w == Copy_wdg) EndObjectMode();
  PtDestroyWidget(w);
  if (Symbol_wdg == w) Symbol_wdg = nullptr;
  set_dynamic = 0;
  ReportChanged();
}

}  // namespace

int ClickNumLine_cb(PtWidget_t* widget, void*, PtCallbackInfo_t* info) {
  if (Copy_wdg) return Pt_CONTINUE;
  DestroyMarker();
  if (DynWnd || LineEdited || NewLine || calc_mode) return Pt_CONTINUE;
  click_point = 1;
  const int line = static_cast<int>(PtGetLong(widget, Pt_ARG_DATA));
  switch (Button(info)) {
    case Ph_BUTTON_MENU:
      if (Line_wdg == widget) {
        LeaveLineMode();
        TrueEdit();
      } else if (!Line_wdg) {
        MenuLine(widget);
      }
      break;
    case Ph_BUTTON_SELECT:
      if (Line_wdg == widget) PtBeep();
      else if (Line_wdg && copy_mode == 1) CopyString(from_line, line);
      break;
    default:
      break;  // the middle button starts nothing here
  }
  return Pt_CONTINUE;
}

void MenuLine(PtWidget_t* label) {
  from_line = static_cast<int>(PtGetLong(label, Pt_ARG_DATA));
  Fill(label, kRed);
  Line_wdg = label;
  switch (Ask("ОПЕРАЦИЯ СО СТРОКОЙ", "КОПИРОВАТЬ", "УДАЛИТЬ", "ПРЕРВАТЬ", 3)) {
    case 1:
      copy_mode = 1;
      Tell("УКАЖИТЕ НА НОМЕР СТРОКИ");
      ShowReset(kLineMode, 0xFFFFFF);
      FalseEdit();
      break;
    case 2:
      copy_mode = 2;
      LineClear(from_line);
      LeaveLineMode();
      break;
    default:
      copy_mode = 0;
      Fill(label, kGrey);
      Line_wdg = nullptr;
      break;
  }
}

void LineClear(int line) {
  // Only "ДА" clears: Escape and the box's close keep the line.
  if (Ask("ОЧИСТИТЬ СТРОКУ?", "ДА", "НЕТ", nullptr, 2) != 1) return;
  if (line < 0 || line >= kMaxLines || !Parent_wdg[line]) return;
  std::vector<PtWidget_t*> items;
  for (PtWidget_t* c = PtWidgetChildFront(Parent_wdg[line]); c; c = PtWidgetBrotherInFront(c))
    if (c != String_wdg[line] && ItemHeader(c)) items.push_back(c);
  for (PtWidget_t* c : items) {
    const dyn_header* h = ItemHeader(c);
    if (h->dt == hvalue_dyn || h->dt == text_dyn) {
      Tail_wdg = TailWidget(h);
      DestroyTail();
    }
    PtDestroyWidget(c);
  }
  ReportChanged();
  Copy_wdg = nullptr;
  copy_data = false;
}

void CopyString(int from, int to) {
  DeBlock();
  if (from < 0 || to < 0 || from >= kMaxLines || to >= kMaxLines || !Parent_wdg[from]) return;
  std::vector<PtWidget_t*> items;
  for (PtWidget_t* c = PtWidgetChildFront(Parent_wdg[from]); c; c = PtWidgetBrotherInFront(c))
    if (c != String_wdg[from] && c != Marker_wdg && !PtWidgetIsClass(c, PtGroup) && !IsTailLabel(c) &&
        ItemHeader(c))
      items.push_back(c);
  for (PtWidget_t* c : items) StringCreate(c, to);
}

void SelectItem(PtWidget_t* item) {
  Fill(Copy_wdg, kGrey);
  if (item == Copy_wdg) {
    if (!copy_data) {
      copy_data = true;
      Fill(item, kRed);
    } else {
      EndObjectMode();
    }
    return;
  }
  const dyn_header* h = ItemHeader(item);
  if (!h) return;
  copy_data = true;
  ShowMovers(true);
  ShowReset(kObjectMode, 0xFFFFFF);
  Fill(item, kRed);
  Copy_wdg = item;
  size_type = dyn_typ_sizes[h->dt];
  Copy_data = dyn_header{};
  memcpy(&Copy_data, h, static_cast<size_t>(size_type));
  ShowPosition(Copy_data);
  Tell("УКАЖИТЕ ПОЗИЦИЮ ДЛЯ КОПИИ\n ИЛИ ПЕРЕМЕЩАЙТЕ ОРИГИНАЛ\nСТРЕЛКАМИ ОПЕРАТОРА СДВИГА");
}

int CopyWidget() {
  const dyn_header* src = Copy_wdg ? ItemHeader(Copy_wdg) : nullptr;
  if (!src) return 0;
  dyn_header head{};
  memcpy(&head, src, static_cast<size_t>(dyn_typ_sizes[src->dt]));
  std::string text = PtGetString(Copy_wdg, Pt_ARG_TEXT_STRING);
  const char* pattern = text.c_str();
  switch (head.dt) {
    case value_dyn: case hvalue_dyn: case stvalue_dyn: pattern = "XXXXXXXXXXXX"; break;
    case desc_dyn: pattern = "OOOOOOOOOOOOOOOOOOOO"; break;
    case units_dyn: pattern = "OOOOOOOOOO"; break;
    case calc_dyn:
      pattern = "ccccccccccc";
      stack_ptr = ItemCalcEntries(Copy_wdg, CalcStack);
      break;
    default: break;
  }
  // The copy goes where it fits in the line, as the item itself: one that would run past the
  // line's end (and come out cut in the report) is told, and the selection stays.
  const int columns = ItemColumns(Copy_wdg);
  if (startPos + columns > LEN_STRING) {
    char say[200];
    snprintf(say, sizeof say, "ЭЛЕМЕНТ ИЗ %d ЗНАКОВ С ПОЗИЦИИ %d\nНЕ ПОМЕЩАЕТСЯ В СТРОКУ ИЗ %d ПОЗИЦИЙ",
             columns, startPos, LEN_STRING);
    // The line clicked gives up the focus first: given back to it when the box closes, it
    // would take the focus for another click.
    if (window) PtGiveFocus(window, nullptr);
    Tell(say);
    stack_ptr = 0;
    return 0;
  }
  head.column = static_cast<uint8_t>(startPos);
  head.x = static_cast<int16_t>(startPos ? ColumnOffset(Font, startPos) : 0);
  head.y = static_cast<int16_t>(NumLine);
  if (MultiLine(head)) {
    int per_page = NumLine < Page_border ? REPORT_PAGE : report_page;
    int k = ItemLineCount(head);
    int last = (NumLine % Page_border + k + per_page - 1) / per_page - 1;
    while (last > NUM_PAGE) {
      if (addpage() != 0) {
        stack_ptr = 0;
        return 0;
      }
      NumCreatedPage = NUM_PAGE;
      CopyLine(NUM_PAGE);
      NumCreatedPage = 0;
    }
  }
  // The pattern gives the width, and the whole text always fits (as when a form is read).
  dim_text = std::max(FontTextWidth(pattern), FontTextWidth(text.c_str()));
  dyn_data = &head;
  dyn_text = text.c_str();
  PtWidget_t* w = CREATE_WDG();
  dyn_data = nullptr;
  dyn_text = "";
  stack_ptr = 0;
  if (w) PtRealizeWidget(w);
  CloseDynWnd();
  set_dynamic = 0;
  ReportChanged();
  if (cur_page >= 0 && WndPaneMain[cur_page]) PtDamageWidget(WndPaneMain[cur_page]);
  return 1;
}

int MoveItem(PtWidget_t* widget, long v) {
  if (!Copy_wdg || !PtWidgetIsAlive(Copy_wdg)) return Pt_CONTINUE;
  FollowSelected();
  if (widget == X_POS_wdg) {
    // An item is moved only where it fits in the line.
    if (v < 1 || v + ItemColumns(Copy_wdg) > LEN_STRING) {
      ShowPosition(Copy_data);  // held where it is
      return Pt_CONTINUE;
    }
    MoveToColumn(static_cast<int>(v));
  } else {
    int y = Copy_data.y;
    int y2 = v > y ? y - 1 : y + 1;
    int first, end;
    BandOf(y, &first, &end);
    if (y2 < first || y2 >= end || (MultiLine(Copy_data) && !TailRoom(Copy_data, y2))) {
      ShowPosition(Copy_data);  // held where it is
      return Pt_CONTINUE;
    }
    MoveToLine(y2);
  }
  ReportChanged();
  return Pt_CONTINUE;
}

int OperMove(char letter) {
  if (Copy_wdg && PtWidgetIsAlive(Copy_wdg)) FollowSelected();
  switch (letter) {
    case 'M':
      if (Line_wdg) LeaveLineMode();
      else if (Copy_wdg) EndObjectMode();
      return Pt_CONTINUE;
    case 'T':
    case 'B': {
      if (!Copy_wdg) return Pt_CONTINUE;
      const int R = REPORT_PAGE, N = NUM_PAGE, P = report_page;
      const int y = Y_POS_wdg ? static_cast<int>(PtGetLong(Y_POS_wdg, Pt_ARG_NUMERIC_VALUE)) : Copy_data.y;
      if (letter == 'B' && MultiLine(Copy_data) && y < Page_border) {
        int count = ItemLineCount(Copy_data);
        if (R * (N + 1) < y + count + 1) {
          if (addpage() != 0) return Pt_CONTINUE;
          NumCreatedPage = NUM_PAGE;
          CopyLine(NUM_PAGE);
          NumCreatedPage = 0;
          PtBeep();
        }
      }
      const int y2 = letter == 'T' ? y - 1 : y + 1;
      // The item stays among the lines of its band (body, or title and subtitle): on a form of
      // a hundred pages the last body line and the first title line are neighbours.
      int first, end;
      BandOf(y, &first, &end);
      const bool moves = y2 >= first && y2 < end;
      if (moves) {
        // Onto another page: that page is shown, whichever page was in front.
        auto page_of = [&](int line) { return line < Page_border ? line / R : (line - Page_border) / P; };
        if (page_of(y2) != page_of(y)) TurnTo(page_of(y2));
        MoveToLine(y2);
        ReportChanged();  // only a move changes the form: one held at the edge asks nothing
      }
      return Pt_CONTINUE;
    }
    case 'L':
    case 'R': {
      if (!Copy_wdg) return Pt_CONTINUE;
      const int x = X_POS_wdg ? static_cast<int>(PtGetLong(X_POS_wdg, Pt_ARG_NUMERIC_VALUE)) : Copy_data.column;
      const int x2 = letter == 'L' ? x - 1 : x + 1;
      // Any item, a value's too, stays within the line: its last column at the line's end.
      const bool moves = x2 > 0 && x2 + ItemColumns(Copy_wdg) <= LEN_STRING;
      if (moves) {
        MoveToColumn(x2);
        ReportChanged();
      }
      return Pt_CONTINUE;
    }
    default:
      return Pt_CONTINUE;
  }
}

int Reset_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (Ask("ВЫЙТЕ ИЗ РЕЖИМА?", "ДА", "НЕТ", nullptr, 2) == 2) return Pt_CONTINUE;
  if (Line_wdg) LeaveLineMode();
  if (Copy_wdg) EndObjectMode();
  HideReset();
  TrueEdit();
  return Pt_CONTINUE;
}

// ---- static texts ----

namespace {

// The new static text whose field still holds only its placeholder "*" (by id: ids are never
// given again), 0 once it was edited.
unsigned long placeholder_rid = 0;

// The first key typed into a new static text replaces the placeholder: the text is what was
// typed, not "*" before it.
int PlaceholderTyped_cb(PtWidget_t* widget, void*, PtCallbackInfo_t* info) {
  if (!placeholder_rid || PtWidgetRid(widget) != placeholder_rid) return Pt_CONTINUE;
  placeholder_rid = 0;
  std::string text = PtGetString(widget, Pt_ARG_TEXT_STRING);
  const size_t star = text.find('*');
  if (text.size() < 2 || star == std::string::npos) return Pt_CONTINUE;  // the "*" deleted
  // The caret as the change left it (the field's own resource follows only later).
  long caret = PtGetLong(widget, Pt_ARG_CURSOR_POSITION);
  if (info && info->cbdata) caret = static_cast<PtTextCallback_t*>(info->cbdata)->cur_insert;
  text.erase(star, 1);
  int before = 0;  // characters before the placeholder
  for (size_t i = 0; i < star; ++i) before += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  PtSetResource(widget, Pt_ARG_TEXT_STRING, text.c_str(), 0);
  PtSetResource(widget, Pt_ARG_CURSOR_POSITION, caret > before ? caret - 1 : caret, 0);
  return Pt_CONTINUE;
}

}  // namespace

void PlaceText(PtWidget_t* row, int x, int w, int h) {
  PtArg_t a[6];
  int n = 0;
  PhArea_t area{{static_cast<short>(x), 0}, {static_cast<unsigned short>(w), static_cast<unsigned short>(h)}};
  PtSetArg(&a[n++], Pt_ARG_AREA, &area, 0);
  PtSetArg(&a[n++], Pt_ARG_TEXT_STRING, "*", 0);
  PtSetArg(&a[n++], Pt_ARG_TEXT_FONT, Font, 0);
  PtSetArg(&a[n++], Pt_ARG_MAX_LENGTH, 128, 0);
  PtSetArg(&a[n++], Pt_ARG_FLAGS, Pt_SELECTABLE | Pt_GETS_FOCUS, Pt_SELECTABLE | Pt_GETS_FOCUS);
  Symbol_wdg = PtCreateWidget(PtText, row, n, a);
  typed_head = Dyn_data;  // the place the click chose
  typed_before.clear();
  PtAddCallback(Symbol_wdg, Pt_CB_GOT_FOCUS, SelectLine_cb, nullptr);
  PtAddCallback(Symbol_wdg, Pt_CB_ACTIVATE, LineEnter, nullptr);
  PtAddCallback(Symbol_wdg, Pt_CB_TEXT_CHANGED, PlaceholderTyped_cb, nullptr);
  PtAddCallback(Symbol_wdg, Pt_CB_TEXT_CHANGED, TextTyped_cb, nullptr);
  placeholder_rid = PtWidgetRid(Symbol_wdg);
  PtRealizeWidget(Symbol_wdg);
  NewLine = 1;
  ShowReset(U_Text, 0x0000FF);
  selvar = 0;
  PtGiveFocus(Symbol_wdg, nullptr);
}

namespace {

// Another static text chosen while one is typed ends the typing: left open, the typed text
// would still show but no save would write it, and its Enter would later take the place of
// whatever text was edited meanwhile. It is taken as Enter takes it; one that does not fit
// stays open, told, and the choice is refused.
void TakeTypedText() {
  if (TakeOpenText()) LineEdited = NewLine = 0;
}

}  // namespace

int ClickLine(PtWidget_t* widget, void*, PtCallbackInfo_t* info) {
  if (DynWnd || Line_wdg) return Pt_CONTINUE;
  if (LineEdited || NewLine) {
    TakeTypedText();
    return Pt_CONTINUE;
  }
  unsigned short mods = 0;
  // The press gave the text the keyboard and its focus asked nothing: a click that does not
  // take it for editing moves the keyboard on, as the focus's "ПРЕРВАТЬ" does, so that nothing
  // typed changes the text outside its editing.
  if (Button(info, &mods) == Ph_BUTTON_MENU && mods != Pk_KM_Shift) {
    SelectItem(widget);
    if (window) PtGiveFocus(window, nullptr);
    return Pt_CONTINUE;
  }
  switch (Ask("РЕДАКТИРОВАТЬ ТЕКСТ?", "ДА", "УДАЛИТЬ", "ПРЕРВАТЬ", 3)) {
    case 1:
      // The page's lines are locked while the text is typed, as when its focus asks (a click
      // asked there before); the Enter that ends the typing unlocks them.
      ShowReset(U_Text, 0x0000FF);
      Blocking();
      StartEditing(widget);
      break;
    case 2:
      DeleteText(widget);
      break;
    default:
      LineEdited = 0;
      if (window) PtGiveFocus(window, nullptr);
      break;
  }
  return Pt_CONTINUE;
}

int SelectLine_cb(PtWidget_t* widget, void*, PtCallbackInfo_t* info) {
  if (DynWnd || Line_wdg || !selvar || !ItemHeader(widget)) return Pt_CONTINUE;
  // The focus a pointer press gave is the click's: its release (ClickLine) selects the text on
  // the right button and asks about the others; asked here, the right click would never select.
  if (info && info->event && info->event->type == Ph_EV_BUT_PRESS) return Pt_CONTINUE;
  if ((LineEdited || NewLine) && widget == Symbol_wdg) return Pt_CONTINUE;  // its own focus
  if (LineEdited || NewLine) {
    TakeTypedText();
    return Pt_CONTINUE;
  }
  switch (Ask("РЕДАКТИРОВАТЬ ТЕХТ?", "ДА", "УДАЛИТЬ", "ПРЕРВАТЬ", 3)) {
    case 1:
      ShowReset(U_Text, 0x0000FF);
      Blocking();
      StartEditing(widget);
      break;
    case 2:
      DeleteText(widget);
      break;
    default:
      LineEdited = NewLine = 0;
      if (window) PtGiveFocus(window, nullptr);
      break;
  }
  return Pt_CONTINUE;
}

namespace {

// Takes the static text typed into widget as Enter takes it; false, told, when it does not fit
// its line or the form (it stays open for typing).
bool TakeText(PtWidget_t* widget) {
  const dyn_header head = TypedPlace(widget);
  // The text is taken where it fits in its line; one that would run past the line's end (and
  // come out cut in the report) is told and stays open for typing.
  const int columns = ItemColumns(widget);
  if (head.column + columns > LEN_STRING) {
    char say[200];
    snprintf(say, sizeof say, "ЭЛЕМЕНТ ИЗ %d ЗНАКОВ С ПОЗИЦИИ %d\nНЕ ПОМЕЩАЕТСЯ В СТРОКУ ИЗ %d ПОЗИЦИЙ",
             columns, head.column, LEN_STRING);
    Tell(say);
    PtGiveFocus(widget, nullptr);
    return false;
  }
  if (!TextFitsForm(PtGetString(widget, Pt_ARG_TEXT_STRING))) {
    PtGiveFocus(widget, nullptr);
    return false;
  }
  DeBlock();
  if (ResetButton) PtSetResource(ResetButton, Pt_ARG_FILL_COLOR, 0xFFFFFF, 0);
  HideReset();
  DestroyMarker();
  std::string text = PtGetString(widget, Pt_ARG_TEXT_STRING);
  PhArea_t ra{};
  PtWidgetArea(PtWidgetParent(widget), &ra);
  PhDim_t d{static_cast<unsigned short>(FontTextWidth(text.c_str()) + 8),
            static_cast<unsigned short>(ra.size.h ? ra.size.h - 2 : LineHeight() - 2)};
  PtSetResource(widget, Pt_ARG_DIM, &d, 0);
  PtSetResource(widget, Pt_ARG_FILL_COLOR, kGrey, 0);
  PtSetResource(widget, Pt_ARG_COLOR, 0x0000FF, 0);
  PtSetResource(widget, Pt_ARG_TEXT_FLAGS, 0, Pt_EDITABLE);
  PtSetResource(widget, Pt_ARG_FLAGS, Pt_ALL_BUTTONS | Pt_SELECTABLE, Pt_ALL_BUTTONS | Pt_SELECTABLE);
  PtSetResource(widget, Pt_ARG_USER_DATA, &head, 16);
  PtRemoveCallback(widget, Pt_CB_ACTIVATE, LineEnter, nullptr);
  PtAddCallback(widget, Pt_CB_ACTIVATE, ClickLine, nullptr);
  NewLine = LineEdited = 0;
  if (window) PtGiveFocus(window, nullptr);
  ReportChanged();
  selvar = 1;
  return true;
}

}  // namespace

int LineEnter(PtWidget_t* widget, void*, PtCallbackInfo_t* info) {
  if (!IsKeyActivation(info)) return Pt_CONTINUE;  // a click only places the caret
  TakeText(widget);
  return Pt_CONTINUE;
}

namespace {

PtWidget_t* OpenText() {
  PtWidget_t* w = Symbol_wdg;
  if (!(LineEdited || NewLine) || !w || !PtWidgetIsAlive(w) || !PtWidgetIsClass(w, PtText) ||
      !(PtGetLong(w, Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE))
    return nullptr;
  return w;
}

}  // namespace

namespace {

bool Within(const PtWidget_t* w, const PtWidget_t* pane) {
  for (const PtWidget_t* p = w; p; p = PtWidgetParent(p))
    if (p == pane) return true;
  return false;
}

}  // namespace

void EndModesOnPage(PtWidget_t* pane) {
  if (!pane) return;
  // One already gone has nothing left to select either.
  auto on_page = [pane](PtWidget_t* w) { return w && (!PtWidgetIsAlive(w) || Within(w, pane)); };
  if (on_page(Copy_wdg)) EndObjectMode();
  if (on_page(Line_wdg)) {
    LeaveLineMode();
    from_line = -1;
    TrueEdit();
  }
  PtWidget_t* typed = (LineEdited || NewLine) ? Symbol_wdg : nullptr;
  if (typed && PtWidgetIsAlive(typed) && Within(typed, pane)) {
    // What was typed goes with its page, as the page's items do. The lines locked around it
    // are let go and the text entry ends with its button: nothing is left waiting for an
    // Enter that can no more come, and clicks into lines, numbers and items act again.
    DeBlock();
    if (ResetButton) PtSetResource(ResetButton, Pt_ARG_FILL_COLOR, 0xFFFFFF, 0);
    HideReset();
    DestroyMarker();
    LineEdited = NewLine = 0;
    selvar = 1;
    Symbol_wdg = nullptr;
    placeholder_rid = 0;
    typed_before.clear();
    // An item selected elsewhere before the typing began stays selected, with its button.
    if (Copy_wdg) ShowReset(kObjectMode, 0xFFFFFF);
  }
}

bool TakeOpenText() {
  PtWidget_t* w = OpenText();
  return w ? TakeText(w) : true;
}

PtWidget_t* OpenTextAsItStands(std::optional<FormItem>* item) {
  item->reset();
  PtWidget_t* w = OpenText();
  if (!w) return nullptr;
  FormItem typed;
  typed.head = TypedPlace(w);
  typed.text = PtGetString(w, Pt_ARG_TEXT_STRING);
  // The checks Enter makes, told to nobody: a text past its line's end or the file's room is
  // not written as shown.
  if (typed.head.column + ItemColumns(w) <= LEN_STRING && typed.text.size() <= static_cast<size_t>(kMaxItemText)) {
    *item = std::move(typed);
  } else if (LineEdited && ItemHeader(w)) {
    typed.text = typed_before;
    *item = std::move(typed);
  }
  return w;
}
