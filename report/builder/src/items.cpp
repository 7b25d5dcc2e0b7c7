// Item widgets: one widget per report item on its line, carrying the item's header as user
// data; the tail labels of multi-line items; copies of items onto other lines and pages.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "report/builder/reportsmith.h"
#include "report/builder/src/builder_internal.h"

dyn_header* dyn_data = nullptr;
const char* dyn_text = "";
int dim_text = 0;
int NumCreatedPage = 0;
int Open_dyns = 0;
calc_entry CalcStack[kMaxCalcEntries];
int stack_ptr = 0;
PtWidget_t *Symbol_wdg = nullptr, *Tail_wdg = nullptr;
dyn_header Dyn_data{};

namespace {

// The mark of tail labels: an extended flag no other widget of the lines carries.
constexpr long kTailMark = 0x4000;

struct Look {
  PtWidgetClassRef_t cls;
  long color;  // -1: the default
  PtCallbackF_t click;
};

Look LookOf(int32_t dt) {
  switch (dt) {
    case time_dyn: return {PtLabel, 0x000000, ClickTime};
    case text_dyn: return {PtLabel, 0x0000FF, ClickText_cb};
    case string_dyn: return {PtText, 0x0000FF, ClickLine};
    case group_dyn: return {PtLabel, 0x000000, ClickTime};
    case calc_dyn: return {PtLabel, 0xFF0000, ClickText_cb};
    case page_dyn: return {PtLabel, -1, ClickTime};
    default: return {PtLabel, -1, ClickText_cb};
  }
}

PtWidget_t* MakeLabel(const Look& look, PtWidget_t* row, int x, int w, int h, const char* text) {
  PtArg_t a[8];
  int n = 0;
  PhArea_t area{{static_cast<short>(x), 0},
                {static_cast<unsigned short>(w), static_cast<unsigned short>(h)}};
  PtSetArg(&a[n++], Pt_ARG_AREA, &area, 0);
  PtSetArg(&a[n++], Pt_ARG_TEXT_STRING, text, 0);
  PtSetArg(&a[n++], Pt_ARG_TEXT_FONT, Font, 0);
  PtSetArg(&a[n++], Pt_ARG_FILL_COLOR, 0xC0C0C0, 0);
  PtSetArg(&a[n++], Pt_ARG_FLAGS, Pt_ALL_BUTTONS | Pt_SELECTABLE, Pt_ALL_BUTTONS | Pt_SELECTABLE);
  PtSetArg(&a[n++], Pt_ARG_BORDER_WIDTH, 0, 0);
  if (look.color >= 0) PtSetArg(&a[n++], Pt_ARG_COLOR, look.color, 0);
  return PtCreateWidget(look.cls, row, n, a);
}

// The widget's copy of the header; a calculation's entries follow it in the same block.
void SetHeader(PtWidget_t* w, const dyn_header& head) {
  std::string data(reinterpret_cast<const char*>(&head), static_cast<size_t>(dyn_typ_sizes[head.dt]));
  if (head.dt == calc_dyn)
    data.append(reinterpret_cast<const char*>(CalcStack), static_cast<size_t>(stack_ptr) * kCalcEntrySize);
  PtSetResource(w, Pt_ARG_USER_DATA, data.data(), data.size());
}

}  // namespace

const dyn_header* ItemHeader(PtWidget_t* widget) {
  if (!widget || IsTailLabel(widget)) return nullptr;
  if (!PtWidgetIsClass(widget, PtLabel) && !PtWidgetIsClass(widget, PtText)) return nullptr;
  intptr_t len = 0;
  const void* d = PtGetData(widget, Pt_ARG_USER_DATA, &len);
  if (!d || len < 12) return nullptr;
  // Records shorter than the full header read as zero beyond their bytes.
  static dyn_header head;
  head = dyn_header{};
  int32_t dt;
  memcpy(&dt, static_cast<const char*>(d) + offsetof(dyn_header, dt), sizeof dt);
  if (!DynTypeValid(dt)) return nullptr;
  size_t n = static_cast<size_t>(dyn_typ_sizes[dt]);
  memcpy(&head, d, static_cast<size_t>(len) < n ? static_cast<size_t>(len) : n);
  return &head;
}

bool IsTailLabel(PtWidget_t* widget) {
  return widget && (PtGetLong(widget, Pt_ARG_EFLAGS) & kTailMark) != 0;
}

PtWidget_t* TailWidget(const dyn_header* head) {
  if (!head || !head->tail) return nullptr;
  PtWidget_t* w = PtWidgetByRid(head->tail);
  return w && IsTailLabel(w) ? w : nullptr;
}

PtWidget_t* NextTail(PtWidget_t* tail) {
  return reinterpret_cast<PtWidget_t*>(PtGetLong(tail, Pt_ARG_DATA));
}

PtWidget_t* MakeTail(dyn_header& head, const char* text, int width) {
  Tail_wdg = nullptr;
  head.tail = 0;
  PtWidget_t* row = head.y >= 0 && head.y < kMaxLines ? Parent_wdg[head.y] : nullptr;
  if (!row) return nullptr;
  PhArea_t ra{};
  PtWidgetArea(row, &ra);
  int h = (ra.size.h ? ra.size.h : LineHeight()) - 2;
  if (h < 1) h = 1;
  Look look = LookOf(head.dt);
  int extra = ItemLineCount(head) - 1;
  PtWidget_t* prev = nullptr;
  for (int i = 1; i <= extra; ++i) {
    int line = head.y + i;
    PtWidget_t* trow = line < kMaxLines ? Parent_wdg[line] : nullptr;
    if (!trow) break;  // no such line: the tail ends where the form ends
    PtWidget_t* t = MakeLabel(look, trow, head.x, width, h, text);
    PtSetResource(t, Pt_ARG_EFLAGS, kTailMark, kTailMark);
    PtSetResource(t, Pt_ARG_FLAGS, Pt_BLOCKED, Pt_BLOCKED);
    if (PtWidgetIsRealized(trow)) PtRealizeWidget(t);
    if (prev) PtSetResource(prev, Pt_ARG_DATA, t, 0);
    else Tail_wdg = t;
    prev = t;
  }
  if (Tail_wdg) head.tail = static_cast<uint32_t>(PtWidgetRid(Tail_wdg));
  return Tail_wdg;
}

PtWidget_t* CREATE_WDG() {
  dyn_header& head = *dyn_data;
  PtWidget_t* row = head.y >= 0 && head.y < kMaxLines ? Parent_wdg[head.y] : nullptr;
  if (!row) return Symbol_wdg = nullptr;
  PhArea_t ra{};
  PtWidgetArea(row, &ra);
  int h = (ra.size.h ? ra.size.h : LineHeight()) - 2;
  if (h < 1) h = 1;
  if (head.dt == hvalue_dyn || head.dt == stvalue_dyn || head.dt == text_dyn) {
    head.tail = 0;
    Tail_wdg = nullptr;
  }
  if (head.dt == calc_dyn) head.count = static_cast<int16_t>(stack_ptr);
  std::string text = dyn_text ? dyn_text : "";
  if (head.dt == page_dyn && !Open_dyns) {
    char page[40];
    // One blank, as the shift pad writes it too.
    snprintf(page, sizeof page, "%s %04d", "СТРН", (NumCreatedPage ? NumCreatedPage : cur_page) + 1);
    text = page;
  }
  Look look = LookOf(head.dt);
  // A text field needs room for its frame beside the text.
  int width = dim_text + (look.cls == PtText ? 8 : 0);
  PtWidget_t* w = MakeLabel(look, row, head.x, width, h, text.c_str());
  if (head.dt == string_dyn) PtAddCallback(w, Pt_CB_GOT_FOCUS, SelectLine_cb, nullptr);
  PtAddCallback(w, Pt_CB_ACTIVATE, look.click, nullptr);
  SetHeader(w, head);
  Symbol_wdg = w;
  if ((head.dt == hvalue_dyn && head.typSampl == 0) || head.dt == text_dyn) {
    int extra = ItemLineCount(head) - 1;
    if (extra > 0 && head.y + extra > MaxPage * REPORT_PAGE - 1) {
      char msg[120];
      snprintf(msg, sizeof msg, "%s MAX_PAGE=%d\n", "ПРЕВЫШЕНО МАКС. ЧИСЛО СТРАНИЦ", MaxPage);
      ReportNotice(msg);
      PtSetResource(w, Pt_ARG_FILL_COLOR, 0x00FFFF, 0);
    } else if (extra > 0 && MakeTail(head, text.c_str(), dim_text)) {
      SetHeader(w, head);  // the widget's copy holds the link
    }
  }
  return w;
}

// The calculation entries an item widget carries.
static int ItemEntries(PtWidget_t* w, calc_entry* out) {
  intptr_t len = 0;
  const char* d = static_cast<const char*>(PtGetData(w, Pt_ARG_USER_DATA, &len));
  if (!d || len <= static_cast<intptr_t>(kDynHeadSize)) return 0;
  int n = static_cast<int>((len - kDynHeadSize) / kCalcEntrySize);
  if (n > kMaxCalcEntries) n = kMaxCalcEntries;
  memcpy(out, d + kDynHeadSize, static_cast<size_t>(n) * kCalcEntrySize);
  return n;
}

int ItemCalcEntries(PtWidget_t* w, calc_entry* out) { return ItemEntries(w, out); }

namespace {

// Whether the lines a multi-line copy on line y needs exist, adding pages as needed; false
// when the pages cannot be added (the refusal was shown).
bool RoomForCopy(const dyn_header& head, int y) {
  if (y >= Page_border) return true;
  int last = y + ItemLineCount(head) - 1;
  while (last > REPORT_PAGE * (NUM_PAGE + 1) - 1) {
    if (NUM_PAGE >= MaxPage - 1) {
      char text[120];
      snprintf(text, sizeof text, "%s MAX_PAGE=%d\n", "ПРЕВЫШЕНО МАКС. ЧИСЛО СТРАНИЦ", MaxPage);
      ReportNotice(text);
      return false;
    }
    if (addpage() != 0) return false;
    NumCreatedPage = NUM_PAGE;
    CopyLine(NUM_PAGE);
    NumCreatedPage = 0;
  }
  return true;
}

PtWidget_t* CopyItem(PtWidget_t* item, int y, int page) {
  const dyn_header* src = ItemHeader(item);
  if (!src) return nullptr;
  dyn_header head{};
  memcpy(&head, src, static_cast<size_t>(dyn_typ_sizes[src->dt]));
  head.y = static_cast<int16_t>(y);
  std::string text = PtGetString(item, Pt_ARG_TEXT_STRING);
  if (head.dt == calc_dyn) stack_ptr = ItemEntries(item, CalcStack);
  if (!RoomForCopy(head, y)) return nullptr;
  NumCreatedPage = page;
  dim_text = FontTextWidth(text.c_str());
  dyn_data = &head;
  dyn_text = text.c_str();
  PtWidget_t* w = CREATE_WDG();
  NumCreatedPage = 0;
  dyn_data = nullptr;
  dyn_text = "";
  ReportChanged();
  if (w && PtWidgetIsRealized(PtWidgetParent(w))) PtRealizeWidget(w);
  return w;
}

}  // namespace

PtWidget_t* StringCreate(PtWidget_t* item, int y) { return CopyItem(item, y, 0); }

PtWidget_t* WidgetCreate(PtWidget_t* item, int p) {
  const dyn_header* src = ItemHeader(item);
  if (!src) return nullptr;
  return CopyItem(item, src->y + report_page, p);
}

void CopyLine(int p) {
  if (p < 1) return;
  std::vector<PtWidget_t*> items;
  for (int line = Page_border + (p - 1) * report_page; line < Page_border + p * report_page; ++line) {
    if (!Parent_wdg[line]) continue;
    for (PtWidget_t* c = PtWidgetChildFront(Parent_wdg[line]); c; c = PtWidgetBrotherInFront(c))
      if (c != String_wdg[line] && !IsTailLabel(c) && ItemHeader(c)) items.push_back(c);
  }
  // A page can be added while an item's dialog is open or a static text is being typed: the
  // copies leave the current item, its calculation and the header being built as they were,
  // so the dialog or the typing goes on with its own item.
  PtWidget_t *symbol = Symbol_wdg, *tail = Tail_wdg;
  dyn_header* data = dyn_data;
  const char* text = dyn_text;
  int width = dim_text, entries = stack_ptr, saved = NumCreatedPage;
  std::vector<calc_entry> stack(CalcStack, CalcStack + kMaxCalcEntries);
  // The placeholder of an item still being placed is no item of the form yet.
  PtWidget_t* placing = ItemBeingPlaced();
  for (PtWidget_t* c : items)
    if (c != placing) WidgetCreate(c, p);
  std::copy(stack.begin(), stack.end(), CalcStack);
  stack_ptr = entries;
  dim_text = width;
  dyn_text = text;
  dyn_data = data;
  Tail_wdg = tail;
  Symbol_wdg = symbol;
  NumCreatedPage = saved;
}

void DestroyTail() {
  PtWidget_t* t = Tail_wdg;
  for (int i = 0; t && i < REPORT_PAGE * (NUM_PAGE + 1); ++i) {
    PtWidget_t* next = NextTail(t);
    if (!PtWidgetIsAlive(t) || PtDestroyWidget(t) != 0) break;
    t = next;
  }
  Dyn_data.tail = 0;
  Tail_wdg = nullptr;
}
