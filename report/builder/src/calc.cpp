// The calculation editor of the item dialog: a stack of operands (page items, constants,
// results of earlier lines) and operators, built by clicking items on the page and the
// operator buttons, edited through the stack lines' menu.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "client/codepage.h"
#include "platform/gui/events.h"
#include "report/builder/reportsmith.h"
#include "report/builder/src/builder_internal.h"

int set_number = 0;
int calc_ins_line = -1;
int num_stack_line = 0;
PtWidget_t* stack_line_wdg = nullptr;
PtWidget_t* parent_wdg[kMaxCalcEntries];
PtWidget_t* Const_wdg = nullptr;

namespace {

constexpr int kLineChars = 30;
// The page item each stack line came from (point operands), and lines whose text is hidden
// while an insert or replace waits for its entry.
PtWidget_t* line_item[kMaxCalcEntries];
bool line_hidden[kMaxCalcEntries];
// The line waiting (calc_ins_line) is being replaced, not inserted: its entry stays as it is
// until a new one is written there.
bool replacing = false;
// The constant's field has been typed into (its value is no more the one it opened with).
bool constant_typed = false;

struct Cop {
  const char* text;
  uint8_t code;
};
const Cop kCops[] = {{"+", 10}, {"-", 11},   {"*", 12},   {"/", 13},
                     {"max", 14}, {"min", 15}, {"avr", 16}, {"const", 4}};

long LineColor(uint8_t cop) {
  return (cop >= 10 && cop <= 16) || cop > 49 ? 0xFF0000 : 0x000000;
}

PtWidget_t* LineWidget(int i) {
  return i >= 0 && i < kMaxCalcEntries && parent_wdg[i] ? PtWidgetChildFront(parent_wdg[i]) : nullptr;
}

// The target of the next entry: the pending insert or replace, else the next free line;
// -1 when the stack is full.
int Target() {
  if (calc_ins_line >= 0) return calc_ins_line;
  return stack_ptr < kMaxCalcEntries ? stack_ptr : -1;
}

void SetEntryText(calc_entry& e, const char* cp866) {
  memset(e.text, 0, sizeof e.text);
  snprintf(e.text, sizeof e.text, "%.31s", cp866);
}

// An entry's text as the form holds it: up to its terminator or to the end of its field.
std::string EntryText(const calc_entry& e) { return std::string(e.text, strnlen(e.text, sizeof e.text)); }

int16_t EntryRef(const calc_entry& e) {
  int16_t r;
  memcpy(&r, e.operand + 6, sizeof r);
  return r;
}

void SetEntryRef(calc_entry& e, int16_t r) { memcpy(e.operand + 6, &r, sizeof r); }

// Shows line i from the stack: its entry's text and colour, or blank.
void RenderLine(int i) {
  PtWidget_t* w = LineWidget(i);
  if (!w) return;
  std::string text;
  if (i < stack_ptr && !line_hidden[i]) {
    char utf8[128];
    cp866_to_unc(EntryText(CalcStack[i]).c_str(), utf8, sizeof utf8);
    text = utf8;
  }
  int chars = 0;
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  if (chars < kLineChars) text.append(static_cast<size_t>(kLineChars - chars), ' ');
  PtSetResource(w, Pt_ARG_TEXT_STRING, text.c_str(), 0);
  // A line waiting for its entry shows blank and takes no click as a blank line does: as an
  // operand it would be the result of itself, which no line has.
  if (i < stack_ptr && !line_hidden[i]) {
    PtSetResource(w, Pt_ARG_COLOR, LineColor(CalcStack[i].cop), 0);
    PtSetResource(w, Pt_ARG_FLAGS, Pt_SELECTABLE | Pt_ALL_BUTTONS, Pt_SELECTABLE | Pt_ALL_BUTTONS);
    PtRemoveCallback(w, Pt_CB_ACTIVATE, ClickStackLine_cb, nullptr);
    PtAddCallback(w, Pt_CB_ACTIVATE, ClickStackLine_cb, nullptr);
  } else {
    PtSetResource(w, Pt_ARG_FLAGS, 0, Pt_SELECTABLE | Pt_ALL_BUTTONS);
    PtRemoveCallback(w, Pt_CB_ACTIVATE, ClickStackLine_cb, nullptr);
  }
}

// Line references of codes 6 and 50 from line from on: those of at least (insert) or above
// (delete) line k move by step, their texts renumbered.
void Renumber(int from, int k, int step) {
  for (int i = from; i < stack_ptr; ++i) {
    calc_entry& e = CalcStack[i];
    if (e.cop != 6 && e.cop != 50) continue;
    int16_t r = EntryRef(e);
    if (step < 0 ? r <= k : r < k) continue;
    r = static_cast<int16_t>(r + step);
    SetEntryRef(e, r);
    // The number replaces the last three characters and always fits.
    std::string t = EntryText(e);
    t.resize(std::min(t.size() >= 3 ? t.size() - 3 : 0, sizeof e.text - 4));
    char num[8];
    snprintf(num, sizeof num, "%03d", r + 1);
    SetEntryText(e, (t + num).c_str());
  }
}

// Removes line k: the lines below move up one.
void RemoveLine(int k) {
  if (k < 0 || k >= stack_ptr) return;
  for (int i = k; i + 1 < stack_ptr; ++i) {
    CalcStack[i] = CalcStack[i + 1];
    line_item[i] = line_item[i + 1];
    line_hidden[i] = line_hidden[i + 1];
  }
  --stack_ptr;
  CalcStack[stack_ptr] = calc_entry{};
  line_item[stack_ptr] = nullptr;
  line_hidden[stack_ptr] = false;
  Renumber(k, k, -1);
  for (int i = k; i <= stack_ptr; ++i) RenderLine(i);
}

// Shows the entry just written in its target line; the target, or -1.
int DrawStackText(int target, PtWidget_t* item) {
  if (target < 0) return -1;
  if (target == stack_ptr) ++stack_ptr;
  line_hidden[target] = false;
  line_item[target] = item;
  calc_ins_line = -1;
  replacing = false;
  RenderLine(target);
  return target;
}

void DrawStackLine(int i) {
  PtArg_t a[6];
  PhDim_t d{static_cast<unsigned short>(PfTextWidthOrZero("OOOOOOOOOOOOOOOOOOOOOOOOOOOOOO") + 6), 20};
  PtSetArg(&a[0], Pt_ARG_BORDER_WIDTH, 0, 0);
  PtSetArg(&a[1], Pt_ARG_TEXT_FLAGS, 0, Pt_EDITABLE);
  PtSetArg(&a[2], Pt_ARG_TEXT_FONT, DynFont, 0);
  const std::string blank(kLineChars, ' ');
  PtSetArg(&a[3], Pt_ARG_TEXT_STRING, blank.c_str(), 0);
  PtSetArg(&a[4], Pt_ARG_DIM, &d, 0);
  PtWidget_t* w = PtCreateWidget(PtText, parent_wdg[i], 5, a);
  if (parent_wdg[i] && PtWidgetIsRealized(parent_wdg[i])) PtRealizeWidget(w);
}

void FreshLine(int i) {
  if (!parent_wdg[i]) return;
  PtClearWidget(parent_wdg[i]);
  if (Const_wdg && !PtWidgetIsAlive(Const_wdg)) Const_wdg = nullptr;
  DrawStackLine(i);
}

int LineIndex(PtWidget_t* line) {
  PtWidget_t* group = PtWidgetParent(line);
  for (int i = 0; i < kMaxCalcEntries; ++i)
    if (parent_wdg[i] == group) return i;
  return -1;
}

}  // namespace

void ResetCalcEditor() {
  stack_ptr = 0;
  calc_ins_line = -1;
  replacing = false;
  set_number = 0;
  constant_typed = false;
  num_stack_line = 0;
  stack_line_wdg = Const_wdg = nullptr;
  for (int i = 0; i < kMaxCalcEntries; ++i) {
    parent_wdg[i] = nullptr;
    line_item[i] = nullptr;
    line_hidden[i] = false;
  }
}

void EndCalcEditing() {
  calc_mode = 0;
  ResetCalcEditor();
}

void EndCalcReplace() {
  if (!replacing || calc_ins_line < 0 || set_number) return;
  const int k = calc_ins_line;
  replacing = false;
  calc_ins_line = -1;
  line_hidden[k] = false;
  RenderLine(k);
}

int StackDraw(PtWidget_t* pane) {
  ResetCalcEditor();
  EnableButton(Apply_wdg, true);
  PtArg_t a[6];
  PtSetArg(&a[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_VERTICAL, 0);
  PtSetArg(&a[1], Pt_ARG_GROUP_SPACING, 4, 0);
  PtWidget_t* vert = PtCreateWidget(PtGroup, pane, 2, a);
  PtSetArg(&a[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_HORIZONTAL, 0);
  PtSetArg(&a[1], Pt_ARG_BORDER_WIDTH, 1, 0);
  PtSetArg(&a[2], Pt_ARG_GROUP_SPACING, 2, 0);
  PtWidget_t* cops = PtCreateWidget(PtGroup, vert, 3, a);
  PhDim_t md{static_cast<unsigned short>(PfTextWidthOrZero("XXXXXXXXXXXX") + 8), 22};
  PtSetArg(&a[0], Pt_ARG_TEXT_STRING, "XXXXXXXXXXXX", 0);
  PtSetArg(&a[1], Pt_ARG_TEXT_FONT, Font, 0);
  PtSetArg(&a[2], Pt_ARG_MAX_LENGTH, 12, 0);
  PtSetArg(&a[3], Pt_ARG_DIM, &md, 0);
  Head.mask = PtCreateWidget(PtText, cops, 4, a);
  ApSetName(Head.mask, "mask");
  PtAddCallback(Head.mask, Pt_CB_ACTIVATE, SetMask_cb, nullptr);
  for (const Cop& c : kCops) {
    uint8_t code = c.code;
    PhDim_t d{static_cast<unsigned short>(PfTextWidthOrZero(c.text) + 14), 22};
    PtSetArg(&a[0], Pt_ARG_TEXT_STRING, c.text, 0);
    PtSetArg(&a[1], Pt_ARG_FLAGS, Pt_SELECTABLE, Pt_SELECTABLE);
    PtSetArg(&a[2], Pt_ARG_BORDER_WIDTH, 2, 0);
    PtSetArg(&a[3], Pt_ARG_USER_DATA, &code, 1);
    PtSetArg(&a[4], Pt_ARG_DIM, &d, 0);
    PtWidget_t* b = PtCreateWidget(PtLabel, cops, 5, a);
    PtAddCallback(b, Pt_CB_ACTIVATE, SetCop_cb, nullptr);
  }
  PhDim_t sd{280, 200};
  PtSetArg(&a[0], Pt_ARG_DIM, &sd, 0);
  PtSetArg(&a[1], Pt_ARG_BORDER_WIDTH, 2, 0);
  PtWidget_t* scroll = PtCreateWidget(PtScrollContainer, vert, 2, a);
  PtSetArg(&a[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_HORIZONTAL, 0);
  PtSetArg(&a[1], Pt_ARG_GROUP_SPACING, 0, 0);
  PtWidget_t* list = PtCreateWidget(PtGroup, scroll, 2, a);
  PtSetArg(&a[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_VERTICAL, 0);
  PtWidget_t* nums = PtCreateWidget(PtGroup, list, 2, a);
  PtWidget_t* lines = PtCreateWidget(PtGroup, list, 2, a);
  for (int i = 0; i < kMaxCalcEntries; ++i) {
    char num[8];
    snprintf(num, sizeof num, "%03d:", i + 1);
    PhDim_t nd{static_cast<unsigned short>(PfTextWidthOrZero("000:") + 6), 20};
    PtArg_t n[3];
    PtSetArg(&n[0], Pt_ARG_TEXT_STRING, num, 0);
    PtSetArg(&n[1], Pt_ARG_TEXT_FONT, DynFont, 0);
    PtSetArg(&n[2], Pt_ARG_DIM, &nd, 0);
    PtCreateWidget(PtLabel, nums, 3, n);
    int32_t index = i;
    PtSetArg(&n[0], Pt_ARG_USER_DATA, &index, sizeof index);
    PtSetArg(&n[1], Pt_ARG_GROUP_SPACING, 0, 0);
    parent_wdg[i] = PtCreateWidget(PtGroup, lines, 2, n);
    DrawStackLine(i);
  }
  PhArea_t wa{};
  PtWidgetArea(DynWnd, &wa);
  PhDim_t wd{static_cast<unsigned short>(wa.size.w > 460 ? wa.size.w : 460), 300};
  PtSetResource(DynWnd, Pt_ARG_DIM, &wd, 0);
  PhDim_t pd{wd.w, 260};
  PtSetResource(pane, Pt_ARG_DIM, &pd, 0);
  PtRealizeWidget(DynWnd);
  return 0;
}

void LoadCalcStack() {
  if (!Symbol_wdg) return;
  calc_entry entries[kMaxCalcEntries];
  int n = ItemCalcEntries(Symbol_wdg, entries);
  if (Dyn_data.count < n) n = Dyn_data.count < 0 ? 0 : Dyn_data.count;
  stack_ptr = n;
  memcpy(CalcStack, entries, static_cast<size_t>(n) * kCalcEntrySize);
  for (int i = 0; i < n; ++i) {
    line_item[i] = nullptr;
    line_hidden[i] = false;
    const calc_entry& e = CalcStack[i];
    if (e.cop == 1) {
      int16_t line;
      memcpy(&line, e.operand + 8, sizeof line);
      PtWidget_t* row = line >= 0 && line < kMaxLines ? Parent_wdg[line] : nullptr;
      for (PtWidget_t* c = row ? PtWidgetChildFront(row) : nullptr; c && !line_item[i]; c = PtWidgetBrotherInFront(c))
        if (const dyn_header* h = ItemHeader(c))
          if (h->column == e.operand[6]) line_item[i] = c;
    }
    RenderLine(i);
  }
}

int SetCop_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  // The constant being typed goes in first, the operator after it; none while the field waits.
  if (!TakeTypedConstant(true) || set_number) return Pt_CONTINUE;
  int t = Target();
  if (t < 0) {
    PtBeep();  // the stack is full
    return Pt_CONTINUE;
  }
  intptr_t len = 0;
  const uint8_t* code = static_cast<const uint8_t*>(PtGetData(widget, Pt_ARG_USER_DATA, &len));
  if (!code || len < 1) return Pt_CONTINUE;
  // A constant's entry is written when its value is entered: until then a line being replaced
  // keeps the entry it had.
  if (*code == 4) {
    PtArg_t a[6];
    double val = 1000000.0, max = 1000000.0, min = -1000000.0;
    PtSetArg(&a[0], Pt_ARG_NUMERIC_MAX, &max, 0);
    PtSetArg(&a[1], Pt_ARG_NUMERIC_MIN, &min, 0);
    PtSetArg(&a[2], Pt_ARG_NUMERIC_VALUE, &val, 0);
    PtSetArg(&a[3], Pt_ARG_NUMERIC_PRECISION, 4, 0);
    PtSetArg(&a[4], Pt_ARG_BORDER_WIDTH, 1, 0);
    Const_wdg = PtCreateWidget(PtNumericFloat, parent_wdg[t], 5, a);
    PtAddCallback(Const_wdg, Pt_CB_NUMERIC_CHANGED, StackNumChanged_cb, nullptr);
    PtAddCallback(Const_wdg, Pt_CB_ACTIVATE, NumberEnter, nullptr);
    PtAddCallback(Const_wdg, Pt_CB_LOST_FOCUS, ConstantLeft, nullptr);
    PtRealizeWidget(Const_wdg);
    PtGiveFocus(Const_wdg, nullptr);
    set_number = 1;
    constant_typed = false;
    return Pt_CONTINUE;
  }
  CalcStack[t].cop = *code;
  SetEntryText(CalcStack[t], PtGetString(widget, Pt_ARG_TEXT_STRING));
  DrawStackText(t, nullptr);
  return Pt_CONTINUE;
}

int StackNumChanged_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  if (widget == Const_wdg) constant_typed = true;
  double v = PtGetDouble(widget, Pt_ARG_NUMERIC_VALUE);
  PtSetResource(widget, Pt_ARG_NUMERIC_VALUE, &v, 0);
  return Pt_CONTINUE;
}

namespace {

// The decimals typed, of the four the field takes: a trailing zero is no digit typed.
int TypedDecimals(double v) {
  char text[64];
  snprintf(text, sizeof text, "%.4f", std::fabs(v));
  int decimals = 4;
  for (size_t n = std::strlen(text); decimals > 0 && text[n - 1] == '0'; --n) --decimals;
  return decimals;
}

// Whether the form's 32-bit float holds the constant v as typed: read back to the decimals
// typed, it is what was typed (2500.1 is held as 2500.1, 1024.0001 as 1024.0001; 999999.9999
// would be kept as 1000000).
bool ConstantHeldAsTyped(double v, int decimals) {
  const float f = static_cast<float>(v);
  if (!std::isfinite(f)) return false;
  char typed[64], held[64];
  snprintf(typed, sizeof typed, "%.*f", decimals, v);
  snprintf(held, sizeof held, "%.*f", decimals, static_cast<double>(f));
  return std::strcmp(typed, held) == 0;
}

}  // namespace

namespace {

// The constant of the field written into its line as Enter takes it; false when the form would
// hold it as another number: told when tell, the field kept to be corrected.
bool EnterConstant(PtWidget_t* widget, bool tell) {
  double v = PtGetDouble(widget, Pt_ARG_NUMERIC_VALUE);
  // The form keeps a constant as a 32-bit float. A number the float reads back as typed, to
  // the decimals typed, is taken; one the float would make another number (999999.9999 kept
  // as 1000000) is refused in words, naming the number kept, and left to be corrected.
  float f = static_cast<float>(v);
  const int decimals = TypedDecimals(v);
  char typed[64], held[64];
  snprintf(typed, sizeof typed, "%.*f", decimals, v);
  snprintf(held, sizeof held, "%.*f", decimals, static_cast<double>(f));
  if (!ConstantHeldAsTyped(v, decimals)) {
    if (!tell) return false;
    char say[240];
    snprintf(say, sizeof say, "КОНСТАНТА %s НЕ ХРАНИТСЯ В ФОРМЕ ТОЧНО\nБЛИЖАЙШАЯ, КОТОРУЮ ФОРМА ХРАНИТ: %s",
             typed, held);
    PtNotice(window, nullptr, nullptr, nullptr, say, mFont, "ПРОДОЛЖИТЬ", mFont, 0);
    PtGiveFocus(widget, nullptr);
    return false;
  }
  set_number = 0;
  constant_typed = false;
  int t = Target();
  if (t < 0) return true;
  FreshLine(t);
  Const_wdg = nullptr;
  calc_entry& e = CalcStack[t];
  e.cop = 4;
  memcpy(e.operand, &f, sizeof f);
  char text[64];
  snprintf(text, sizeof text, "%#10.4f", v);
  SetEntryText(e, text);
  DrawStackText(t, nullptr);
  return true;
}

}  // namespace

int NumberEnter(PtWidget_t* widget, void*, PtCallbackInfo_t* info) {
  // The field left after a change is taken by ConstantLeft, without a box: the box telling a
  // refusal takes the keyboard from the field, and would be told again from under itself.
  if (info && info->reason_subtype == Pt_CHANGE_ACTIVATE) return Pt_CONTINUE;
  if (set_number) EnterConstant(widget, true);
  return Pt_CONTINUE;
}

bool TakeTypedConstant(bool tell) {
  // Nothing typed: the number the field opened with is none the user gave. The field stays
  // for its Enter (ВЫПОЛНИТЬ tells of it) or gives way to a line's result clicked.
  if (!set_number || !constant_typed || !Const_wdg || !PtWidgetIsAlive(Const_wdg)) return true;
  return EnterConstant(Const_wdg, tell);
}

int ConstantLeft(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  // No box here: the focus went to a button whose press comes next (ПРЕРВАТЬ among them). A
  // number that cannot be taken stays in its field, told at ВЫПОЛНИТЬ or the next operand.
  if (set_number && widget == Const_wdg) TakeTypedConstant(false);
  return Pt_CONTINUE;
}

int AddCalc(PtWidget_t* item) {
  // The constant being typed goes in first, the operand after it; none while the field waits.
  if (!TakeTypedConstant(true) || set_number) return 0;
  const dyn_header* h = IsTailLabel(item) ? nullptr : ItemHeader(item);
  const char* suffix = nullptr;
  if (h) {
    switch (h->dt) {
      case value_dyn: suffix = ":знач"; break;
      case hvalue_dyn: suffix = ":ист "; break;
      case hlim_dyn: suffix = ":вп  "; break;
      case llim_dyn: suffix = ":нп  "; break;
      case hhlim_dyn: suffix = ":ввп "; break;
      case lllim_dyn: suffix = ":ннп "; break;
      case stvalue_dyn: suffix = "SAMPLE"; break;
      default: break;
    }
  }
  int t = Target();
  if (!suffix || t < 0) {
    PtBeep();
    return 0;
  }
  char cp_suffix[16];
  unc_to_cp866(suffix, cp_suffix, sizeof cp_suffix);
  // A long point name gives way to the suffix, which tells the value from the limits.
  std::string name(h->tag, strnlen(h->tag, sizeof h->tag));
  const size_t room = sizeof CalcStack[0].text - 1 - strlen(cp_suffix);
  if (name.size() > room) name.resize(room);
  std::string text = name + cp_suffix;
  calc_entry& e = CalcStack[t];
  e.cop = 1;
  e.operand[0] = static_cast<uint8_t>(h->db_type & 0xFF);
  e.operand[1] = static_cast<uint8_t>(h->dt & 0xFF);
  memcpy(e.operand + 2, &h->index, 2);
  memcpy(e.operand + 4, &h->spare, 2);
  e.operand[6] = h->column;
  memcpy(e.operand + 8, &h->y, 2);
  SetEntryText(e, text.c_str());
  DrawStackText(t, item);
  return 1;
}

int ClickStackLine_cb(PtWidget_t* widget, void*, PtCallbackInfo_t* info) {
  if (!TakeTypedConstant(true)) return Pt_CONTINUE;
  unsigned short button = Ph_BUTTON_SELECT;
  if (info && info->event)
    if (auto* pe = static_cast<PhPointerEvent_t*>(PhGetData(info->event))) button = pe->buttons;
  if (button == Ph_BUTTON_MENU) {
    // Not while an insert waits, nor while a constant is typed: the lines would move under the
    // entry being written and leave its field behind on another line. A replace waiting has
    // changed nothing yet: the command chosen ends it first (ПРЕРВАТЬ only ends it).
    if ((calc_ins_line >= 0 && !replacing) || set_number) return Pt_CONTINUE;
    stack_line_wdg = widget;
    num_stack_line = LineIndex(widget);
    const char* texts[4] = {"УДАЛИТЬ", "ВСТАВИТЬ", "ЗАМЕНИТЬ", "ПРЕРВАТЬ"};
    const int cmds[4] = {0, 1, 2, 4};
    PtWidget_t* menu = PopupMenu(DynWnd, texts, cmds, 4, CalcEdit_cb);
    if (PtWidget_t* last = PtWidgetChildBack(menu)) PtSetResource(last, Pt_ARG_COLOR, 0xFF0000, 0);
    return Pt_CONTINUE;
  }
  int answer = PtAskQuestion(window, nullptr, "ИСПОЛЬЗОВАТЬ ЗНАЧЕНИЕ РЕГИСТРА\n В КАЧЕСТВЕ ОПЕРАНДА?",
                             mFont, "ДА", "НЕТ", nullptr, 1);
  if (answer != 2) RegLoad(widget);
  return Pt_CONTINUE;
}

int RegLoad(PtWidget_t* line) {
  num_stack_line = LineIndex(line);
  if (num_stack_line < 0) return 0;
  if (line_hidden[num_stack_line]) {
    PtBeep();  // the line waiting for its entry has no result yet
    return 0;
  }
  set_number = 0;
  int t = Target();
  if (t < 0) {
    PtBeep();
    return 0;
  }
  FreshLine(t);
  Const_wdg = nullptr;
  if (t < num_stack_line) {
    // A line's result used before the line: the line inserted goes again; a line being
    // replaced keeps its entry, which nothing has replaced.
    if (replacing) {
      EndCalcReplace();
    } else {
      calc_ins_line = -1;
      RemoveLine(t);
    }
    PtBeep();
    PtNotice(window, nullptr, nullptr, nullptr, "ОШИБОЧНОЕ ДЕЙСТВИЕ", mFont, "ПРОДОЛЖИТЬ", mFont, 0);
    return 0;
  }
  calc_entry& e = CalcStack[t];
  e.cop = 6;
  SetEntryRef(e, static_cast<int16_t>(num_stack_line));
  char text[16];
  snprintf(text, sizeof text, "#%03ld", static_cast<long>(num_stack_line) + 1);
  SetEntryText(e, text);
  DrawStackText(t, nullptr);
  return 1;
}

int CalcEdit_cb(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  const int cmd = static_cast<int>(reinterpret_cast<intptr_t>(data));
  EndCalcReplace();
  const int k = num_stack_line;
  if (k < 0 || k >= stack_ptr) return Pt_CONTINUE;
  auto grey = [](int i) {
    if (line_item[i] && PtWidgetIsAlive(line_item[i])) PtSetResource(line_item[i], Pt_ARG_FILL_COLOR, 0xC0C0C0, 0);
  };
  switch (cmd) {
    case 0:
      grey(k);
      RemoveLine(k);
      break;
    case 1: {
      if (stack_ptr >= kMaxCalcEntries) {
        PtBeep();  // a full stack takes no more lines
        break;
      }
      for (int i = stack_ptr; i > k; --i) {
        CalcStack[i] = CalcStack[i - 1];
        line_item[i] = line_item[i - 1];
        line_hidden[i] = line_hidden[i - 1];
      }
      ++stack_ptr;
      line_hidden[k] = true;
      line_item[k] = nullptr;
      calc_ins_line = k;
      Renumber(k, k, 1);
      for (int i = k; i < stack_ptr; ++i) RenderLine(i);
      break;
    }
    case 2:
      grey(k);
      line_hidden[k] = true;
      calc_ins_line = k;
      replacing = true;
      RenderLine(k);
      break;
    default:
      break;
  }
  return Pt_CONTINUE;
}

bool CalcEntryWaiting() {
  if (calc_ins_line < 0 && !set_number) return false;
  char say[200];
  if (set_number)
    snprintf(say, sizeof say, "КОНСТАНТА В СТРОКЕ %03d НЕ ВВЕДЕНА\nВВЕДИТЕ ЕЁ КЛАВИШЕЙ ENTER", Target() + 1);
  else
    snprintf(say, sizeof say, "СТРОКА %03d ВЫЧИСЛЕНИЯ НЕ ЗАПОЛНЕНА\nЗАПОЛНИТЕ ЕЁ ОПЕРАНДОМ ИЛИ ОПЕРАТОРОМ",
             calc_ins_line + 1);
  PtNotice(window, nullptr, nullptr, nullptr, say, mFont, "ПРОДОЛЖИТЬ", mFont, 0);
  if (set_number && Const_wdg && PtWidgetIsAlive(Const_wdg)) PtGiveFocus(Const_wdg, nullptr);
  return true;
}
