// Editing the record table in place: a double click or Enter opens an editor of the field's
// kind over the cell, every change goes at once into the cell and marks it, its row and the
// table changed; the arrows move along the row, Escape leaves the editor, and the editor's
// menu copies its value into the whole column.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/iosmgr.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "dbtools/DbForge/dbforge.h"
#include "dbtools/DbForge/recpict.h"
#include "dbtools/DbForge/table.h"
#include "dbtools/DbForge/src/forge_internal.h"
#include "platform/gui/events.h"
#include "suite/dvlapp.h"
#include "suite/dvlcolorsel.h"
#include "suite/dvldial.h"
#include "suite/dvlsrvlist.h"

PtWidget_t* current_widget = nullptr;
PtWidget_t* wgt = nullptr;
CellInfo InfoCurWidget;

using namespace forge;

namespace {

CellInfo info_w;  // the edited cell's user data as the editor opened
std::string gIOSMenu;

void MarkChanged(PtWidget_t* cell) {
  if (CellInfo* info = CellInfoOf(cell)) {
    info->changed = 1;
    info->drawnReal = 0;
    if (info->row) info->row->state = 1;
  }
  FlagChange = 1;
}

// The cell the editor stands over; none for a widget that is not (or no longer) the editor.
PtWidget_t* EditedCell(PtWidget_t* editor) {
  if (!editor || editor != wgt) return nullptr;
  return current_widget && PtWidgetIsAlive(current_widget) ? current_widget : nullptr;
}

// The numeric tag of the menu item showing text (UTF-8); false when no item shows it.
bool TagOfText(const char* menu, const char* utf8, long* tag) {
  return MenuTagOfText(menu, Cp866(utf8).c_str(), tag);
}

// The value a combo box's text stands for: an I/O server's number, or the menu item's tag.
std::int32_t ComboValue(const PictItem* e, const char* text) {
  if (e->kind == 'I') return std::atoi(text);  // "*NONE*" gives 0
  long tag = 0;
  TagOfText(e->menu, text, &tag);
  return static_cast<std::int32_t>(tag);
}

std::string NumberText(PtWidget_t* editor, long value) {
  if (PtGetLong(editor, Pt_ARG_NUMERIC_FLAGS) & Pt_NUMERIC_HEXADECIMAL) return HexText(value);
  return std::to_string(value);
}

// The editor's value as the cell keeps it and a save writes it: every decimal the editor took.
std::string FloatText(double value) { return RealText(value, false); }

// Field 14 (normal history) and field 15 (high-speed history) exclude each other: the one
// switched on clears the other's cell in the same row.
void HistoryRule(int fieldId, int position) {
  int other = fieldId == 14 ? find_num_col_by_fid(15) : fieldId == 15 ? find_num_col_by_fid(14) : -1;
  if (other < 0 || position >= static_cast<int>(ColumnPosition[other].cells.size())) return;
  PtWidget_t* cell = ColumnPosition[other].cells[position];
  PtSetResource(cell, Pt_ARG_TEXT_STRING, "0", 0);
  if (CellInfo* info = CellInfoOf(cell)) info->changed = 1;
}

int TextChangeCB_T(PtWidget_t* editor, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtTextCallback_t*>(info->cbdata) : nullptr;
  PtWidget_t* cell = EditedCell(editor);
  if (!cell || !cb || !cb->text) return Pt_CONTINUE;
  PtSetResource(cell, Pt_ARG_TEXT_STRING, cb->text, 0);
  MarkChanged(cell);
  return Pt_CONTINUE;
}

// A whole number's text keeps digits and signs only, as the form's field. The part of a paste
// the check keeps is put into the editor in place of the paste, which tells no text change: the
// cell takes that text here, so the save writes what the editor shows.
int IntegerTextVerifyCB_T(PtWidget_t* editor, void* data, PtCallbackInfo_t* info) {
  int rc = IntegerTextVerify(editor, data, info);
  auto* cb = info ? static_cast<PtTextCallback_t*>(info->cbdata) : nullptr;
  PtWidget_t* cell = cb && !cb->doit && PtWidgetIsAlive(editor) ? EditedCell(editor) : nullptr;
  if (!cell) return rc;
  const char* now = PtGetString(editor, Pt_ARG_TEXT_STRING);
  const char* shown = PtGetString(cell, Pt_ARG_TEXT_STRING);
  if (now && (!shown || std::strcmp(now, shown) != 0)) {
    PtSetResource(cell, Pt_ARG_TEXT_STRING, now, 0);
    MarkChanged(cell);
  }
  return rc;
}

int BitChangeCB_T(PtWidget_t* toggle, void*, PtCallbackInfo_t*) {
  PtWidget_t* cell = EditedCell(toggle);
  if (!cell) return Pt_CONTINUE;
  bool on = (PtWidgetFlags(toggle) & Pt_SET) != 0;
  PtSetResource(cell, Pt_ARG_TEXT_STRING, on ? "1" : "0", 0);
  if (on && info_w.row) HistoryRule(info_w.item->fieldId, info_w.row->position);
  MarkChanged(cell);
  return Pt_CONTINUE;
}

int ColorChangeCB_T(PtWidget_t* button, void*, PtCallbackInfo_t* info) {
  PtWidget_t* cell = EditedCell(button);
  if (!cell) return Pt_CONTINUE;
  static std::string title = Msg(30238), transparent = Msg(29935), model = Msg(29987),
                     cancel = Msg(30240), apply = Msg(30241);
  const PgColor_t* fill = nullptr;
  PtGetResource(button, Pt_ARG_FILL_COLOR, &fill, 0);
  PgColor_t old = fill ? *fill : 0;
  PhPoint_t at{};
  const PhPoint_t* position = nullptr;
  if (info && info->event)
    if (auto* pe = static_cast<PhPointerEvent_t*>(PhGetData(info->event))) {
      at = pe->abs;
      position = &at;
    }
  int chosen = DvlRGBColorSel(gWindow, title.c_str(), transparent.c_str(), model.c_str(), "helv10b",
                              cancel.c_str(), apply.c_str(), static_cast<int>(old), 2, position);
  if (static_cast<PgColor_t>(chosen) == old) return Pt_CONTINUE;
  PtSetResource(button, Pt_ARG_FILL_COLOR, static_cast<PgColor_t>(chosen), 0);
  PtSetResource(cell, Pt_ARG_FILL_COLOR, static_cast<PgColor_t>(chosen), 0);
  MarkChanged(cell);
  return Pt_CONTINUE;
}

int ComboSelCB_T(PtWidget_t* editor, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  PtWidget_t* cell = EditedCell(editor);
  if (!cell || !cb || !cb->item || info->reason_subtype != Pt_LIST_SELECTION_FINAL) return Pt_CONTINUE;
  std::string text(cb->item, cb->item_len);
  CellInfo* ci = CellInfoOf(cell);
  std::int32_t value = ComboValue(info_w.item, text.c_str());
  // The item the cell shows already (the box confirms it as it closes) is no change.
  if (!ci || (text == PtGetString(cell, Pt_ARG_TEXT_STRING) && value == ci->value)) return Pt_CONTINUE;
  PtSetResource(cell, Pt_ARG_TEXT_STRING, text.c_str(), 0);
  ci->value = value;
  MarkChanged(cell);
  return Pt_CONTINUE;
}

int NumberChangeCB_T(PtWidget_t* editor, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtNumericIntegerCallback_t*>(info->cbdata) : nullptr;
  PtWidget_t* cell = EditedCell(editor);
  if (!cell || !cb) return Pt_CONTINUE;
  PtSetResource(cell, Pt_ARG_TEXT_STRING, NumberText(editor, cb->numeric_value).c_str(), 0);
  MarkChanged(cell);
  return Pt_CONTINUE;
}

int FloatNumChangeCB_T(PtWidget_t* editor, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtNumericFloatCallback_t*>(info->cbdata) : nullptr;
  PtWidget_t* cell = EditedCell(editor);
  if (!cell || !cb) return Pt_CONTINUE;
  PtSetResource(cell, Pt_ARG_TEXT_STRING, FloatText(cb->numeric_value).c_str(), 0);
  FitRealColumns(cell);
  MarkChanged(cell);
  return Pt_CONTINUE;
}

// Escape in the editor gives the cell its focus back; the cell's focus closes the editor.
int cb_hotkey(PtWidget_t* editor, void*, PtCallbackInfo_t* info) {
  auto* key = info && info->event ? static_cast<PhKeyEvent_t*>(PhGetData(info->event)) : nullptr;
  if (!key || !(key->key_flags & Pk_KF_Key_Down) || key->key_sym != Pk_Escape) return Pt_CONTINUE;
  if (PtWidget_t* cell = EditedCell(editor)) PtGiveFocus(cell, nullptr);
  return Pt_HALT;
}

// The editor's value copied into every cell of the column.
void InitAllRecords(PtWidget_t* editor, const PictItem* e) {
  std::string name = e->hasLabel ? Utf8(e->label.c_str()) : Utf8(FieldName(e->description).c_str());
  std::string question = Msg(30234);
  if (size_t at = question.find("%s"); at != std::string::npos) question.replace(at, 2, name);
  static std::string yes = Msg(30235), no = Msg(30236);
  if (AskTwo(question, yes, no, 2) != 1) return;
  PtWidget_t* pane = DbForgeWidget("RecordData");
  long cursor = PtGetLong(pane, Pt_ARG_CURSOR_TYPE);
  PtSetResource(pane, Pt_ARG_CURSOR_TYPE, Ph_CURSOR_WAIT, 0);
  int col = CellColumn(EditedCell(editor));
  if (col >= 0) {
    std::string text;
    std::int32_t value = 0;
    PgColor_t colour = 0;
    bool on = false;
    switch (e->kind) {
      case 'B': case 'R':
        on = (PtWidgetFlags(editor) & Pt_SET) != 0;
        text = on ? "1" : "0";
        break;
      case 'c': {
        const PgColor_t* fill = nullptr;
        PtGetResource(editor, Pt_ARG_FILL_COLOR, &fill, 0);
        colour = fill ? *fill : 0;
        break;
      }
      case 'C': case 'b': case 'I':
        text = PtGetString(editor, Pt_ARG_TEXT_STRING);
        value = ComboValue(e, text.c_str());
        break;
      case 'N': case 'H': text = NumberText(editor, PtGetLong(editor, Pt_ARG_NUMERIC_VALUE)); break;
      case 'F': {
        const double* v = nullptr;
        PtGetResource(editor, Pt_ARG_NUMERIC_VALUE, &v, 0);
        text = FloatText(v ? *v : 0.0);
        break;
      }
      default: text = PtGetString(editor, Pt_ARG_TEXT_STRING); break;
    }
    std::vector<PtWidget_t*>& cells = ColumnPosition[col].cells;
    for (size_t r = 0; r < cells.size(); ++r) {
      if (e->kind == 'c') {
        PtSetResource(cells[r], Pt_ARG_FILL_COLOR, colour, 0);
      } else {
        PtSetResource(cells[r], Pt_ARG_TEXT_STRING, text.c_str(), 0);
        if (on) HistoryRule(e->fieldId, static_cast<int>(r));
      }
      if (CellInfo* info = CellInfoOf(cells[r])) {
        info->changed = 1;
        info->drawnReal = 0;
        if (e->kind == 'C' || e->kind == 'b' || e->kind == 'I') info->value = value;
      }
    }
    if (e->kind == 'F' && !cells.empty()) FitRealColumns(cells[0]);
  }
  for (TableRow* row : AreaPoint) row->state = 1;
  FlagChange = 1;
  PtSetResource(pane, Pt_ARG_CURSOR_TYPE, cursor, 0);
}

int TextMenuCB_T(PtWidget_t* editor, void* data, PtCallbackInfo_t*) {
  auto* e = static_cast<const PictItem*>(data);
  const char* menu = GetMsg(30233, nullptr);
  const char* tag = menu ? DvlDialogMenu(DbForgeWidget("RecordData"), nullptr, nullptr, menu) : nullptr;
  if (tag && tag[0] == '0' && e) InitAllRecords(editor, e);
  if (PtWidgetIsAlive(editor)) PtGiveFocus(editor, nullptr);
  return Pt_CONTINUE;
}
PtWidget_t* Editor(PtWidgetClassRef_t cls, const PhArea_t& area) {
  PtArg_t a[3];
  PtSetArg(&a[0], Pt_ARG_POS, &area.pos, 0);
  PtSetArg(&a[1], Pt_ARG_DIM, &area.size, 0);
  PtSetArg(&a[2], Pt_ARG_FILL_COLOR, 0xFFFFFF, 0);
  PtWidget_t* w = PtCreateWidget(cls, sa_p, 3, a);
  PtSetResource(w, Pt_ARG_TEXT_FONT, "helv12", 0);
  return w;
}

}  // namespace

void DestroyEditor() {
  PtWidget_t* editor = wgt;
  wgt = nullptr;
  if (editor && PtWidgetIsAlive(editor)) PtDestroyWidget(editor);
}

void create_edit_wgt(PtWidget_t* cell, PhEvent_t*, bool byKey) {
  current_widget = cell;
  DestroyEditor();
  CellInfo* info = CellInfoOf(cell);
  int col = CellColumn(cell);
  if (!info || !info->item || col < 0 || !sa_p) return;
  info_w = *info;
  InfoCurWidget = info_w;
  const PictItem* e = info->item;
  PhArea_t cellArea{};
  PtWidgetArea(cell, &cellArea);
  PhArea_t area{{static_cast<short>(ColumnPosition[col].x), cellArea.pos.y},
                {static_cast<unsigned short>(cellArea.size.w > 2 ? cellArea.size.w - 2 : 1),
                 static_cast<unsigned short>(cellArea.size.h > 1 ? cellArea.size.h - 1 : 1)}};
  const char* text = PtGetString(cell, Pt_ARG_TEXT_STRING);
  PtWidget_t* w = nullptr;
  switch (e->kind) {
    case 'T': case 'D': case 'L': {
      w = Editor(PtText, area);
      PtSetResource(w, Pt_ARG_BORDER_WIDTH, 0, 0);
      int limit = e->width > 0 ? e->width : FieldSize(e->description);
      // A text takes its field's length less the terminating zero, as the form does.
      if (e->kind == 'T' && FieldSize(e->description) > 0) limit = FieldSize(e->description) - 1;
      if (limit > 0) PtSetResource(w, Pt_ARG_MAX_LENGTH, limit, 0);
      if (e->kind == 'D') PtAddCallback(w, Pt_CB_MODIFY_VERIFY, IntegerTextVerifyCB_T, nullptr);
      else PtAddCallback(w, Pt_CB_MODIFY_VERIFY, Cp866TextVerify, nullptr);
      PtSetResource(w, Pt_ARG_TEXT_STRING, text, 0);
      // The caret at the text's end, counted in characters (a Cyrillic letter is two bytes).
      PtSetResource(w, Pt_ARG_CURSOR_POSITION, PtTextCharacters(text), 0);
      PtAddCallback(w, Pt_CB_TEXT_CHANGED, TextChangeCB_T, nullptr);
      break;
    }
    case 'B': case 'R': {
      w = Editor(PtToggleButton, area);
      PtSetResource(w, Pt_ARG_HORIZONTAL_ALIGNMENT, Pt_CENTER, 0);
      PtSetResource(w, Pt_ARG_INDICATOR_COLOR, 0x00FF00, 0);
      PtSetResource(w, Pt_ARG_TEXT_STRING, "", 0);
      bool one = text[0] == '1';
      PtSetResource(w, Pt_ARG_FLAGS, (byKey ? !one : one) ? long(Pt_SET) : 0L, Pt_SET);
      PtAddCallback(w, Pt_CB_ACTIVATE, BitChangeCB_T, nullptr);
      break;
    }
    case 'c':
      w = Editor(PtButton, area);
      PtSetResource(w, Pt_ARG_FILL_COLOR, f_color, 0);
      PtSetResource(w, Pt_ARG_TEXT_STRING, "", 0);
      PtAddCallback(w, Pt_CB_ACTIVATE, ColorChangeCB_T, nullptr);
      break;
    case 'C': case 'b': case 'I': {
      w = Editor(PtComboBox, area);
      // A choice from the list only: a typed text would stand for no item.
      PtSetResource(w, Pt_ARG_TEXT_FLAGS, 0, Pt_EDITABLE);
      if (e->kind == 'I') {
        IOSConfigRecord* table = CurrentIOSTable();
        if (!table) {
          // No choice offered, another server's I/O servers least of all: the cell tells why
          // and keeps its record's I/O server.
          gIOSMenu.clear();
          DvlCreateList(w, "", IOSTableFailure().c_str());
          PtSetResource(w, Pt_ARG_FLAGS, Pt_BLOCKED, Pt_BLOCKED);
          break;
        }
        const char* menu = MakeIOSMenu(table);
        gIOSMenu = std::string(menu ? menu : "") + "*NONE*|0;";
        PtSetResource(w, Pt_ARG_MAX_LENGTH, 40, 0);
      } else if (e->width > 0) {
        PtSetResource(w, Pt_ARG_MAX_LENGTH, e->width, 0);
      }
      DvlCreateList(w, e->kind == 'I' ? gIOSMenu.c_str() : e->menu, Cp866(text).c_str());
      // The box shows an item of its list only: the cell's is chosen.
      if (int pos = PtListItemPos(w, text); pos > 0) PtSetResource(w, Pt_ARG_CBOX_SEL_ITEM, pos, 0);
      PtAddCallback(w, Pt_CB_SELECTION, ComboSelCB_T, nullptr);
      break;
    }
    case 'N': case 'H': {
      w = Editor(PtNumericInteger, area);
      double low, high;
      Limits(e, &low, &high);
      PtSetResource(w, Pt_ARG_NUMERIC_MIN, static_cast<long>(low), 0);
      PtSetResource(w, Pt_ARG_NUMERIC_MAX, static_cast<long>(high), 0);
      PtSetResource(w, Pt_ARG_HORIZONTAL_ALIGNMENT, Pt_RIGHT, 0);
      if (e->kind == 'H') {
        PtSetResource(w, Pt_ARG_NUMERIC_FLAGS, Pt_NUMERIC_HEXADECIMAL, Pt_NUMERIC_HEXADECIMAL);
        PtSetResource(w, Pt_ARG_NUMERIC_PREFIX, "0x", 0);
      }
      PtSetResource(w, Pt_ARG_NUMERIC_VALUE, std::strtol(text, nullptr, e->kind == 'H' ? 16 : 10), 0);
      PtAddCallback(w, Pt_CB_NUMERIC_CHANGED, NumberChangeCB_T, nullptr);
      break;
    }
    case 'F': {
      w = Editor(PtNumericFloat, area);
      double low, high;
      Limits(e, &low, &high);
      // The value as the record holds it while the cell shows it as drawn (perhaps rounded),
      // else the value typed or applied, which the cell shows whole.
      double v = info->drawnReal ? info->real : std::strtod(text, nullptr);
      // The editor takes every digit typed; the cell tells the row's value with its precision.
      PtSetResource(w, Pt_ARG_NUMERIC_PRECISION, RealDecimals(v, FieldType(e->description) == 'f'), 0);
      PtSetResource(w, Pt_ARG_NUMERIC_MIN, &low, 0);
      PtSetResource(w, Pt_ARG_NUMERIC_MAX, &high, 0);
      PtSetResource(w, Pt_ARG_HORIZONTAL_ALIGNMENT, Pt_RIGHT, 0);
      PtSetResource(w, Pt_ARG_NUMERIC_VALUE, &v, 0);
      PtAddCallback(w, Pt_CB_NUMERIC_CHANGED, FloatNumChangeCB_T, nullptr);
      break;
    }
    default: break;  // no editor (also 'U')
  }
  if (!w) {
    DvlChangeText(DbForgeWidget("Tag"), " ");
    return;
  }
  wgt = w;
  if (info->row && info->row->label)
    DvlChangeText(DbForgeWidget("Tag"), PtGetString(info->row->label, Pt_ARG_TEXT_STRING));
  PtAddCallback(w, Pt_CB_MENU, TextMenuCB_T, const_cast<PictItem*>(e));
  PtAddEventHandler(w, Ph_EV_KEY, cb_hotkey, nullptr);
  PtRealizeWidget(w);
  PtGiveFocus(w, nullptr);
}

int raw(PtWidget_t* cell, void*, PtCallbackInfo_t* info) {
  PhEvent_t* ev = info ? info->event : nullptr;
  if (!ev) return Pt_CONTINUE;
  if (ev->type == Ph_EV_BUT_PRESS) {
    auto* pe = static_cast<PhPointerEvent_t*>(PhGetData(ev));
    if (pe && pe->buttons == Ph_BUTTON_SELECT && pe->click_count == 2 &&
        ChooseCellRow(cell, true))
      create_edit_wgt(cell, ev, false);
    return Pt_CONTINUE;
  }
  auto* key = ev->type == Ph_EV_KEY ? static_cast<PhKeyEvent_t*>(PhGetData(ev)) : nullptr;
  if (!key || !(key->key_flags & Pk_KF_Key_Down)) return Pt_CONTINUE;
  if (key->key_sym == Pk_Return || key->key_sym == Pk_KP_Enter) {
    if (ChooseCellRow(cell)) create_edit_wgt(cell, ev, true);
    return Pt_HALT;
  }
  if (key->key_sym != Pk_Right && key->key_sym != Pk_Left) return Pt_CONTINUE;
  if (!ChooseCellRow(cell)) return Pt_HALT;
  CellInfo* ci = CellInfoOf(cell);
  int col = CellColumn(cell);
  int n = static_cast<int>(ColumnPosition.size());
  if (!ci || !ci->row || col < 0 || n == 0) return Pt_CONTINUE;
  int next = key->key_sym == Pk_Right ? (col + 1) % n : (col + n - 1) % n;
  const std::vector<PtWidget_t*>& cells = ColumnPosition[next].cells;
  if (ci->row->position < static_cast<int>(cells.size())) PtGiveFocus(cells[ci->row->position], nullptr);
  return Pt_HALT;
}
