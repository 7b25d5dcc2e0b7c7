// Placing items on a line: a click into a line text marks the column and offers the item
// kinds; the kind chosen makes the item in place or opens the dialog that collects its data.
// Clicks on items open their dialogs.
#include <cstdio>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "platform/gui/events.h"
#include "report/builder/reportsmith.h"
#include "report/builder/src/builder_internal.h"

int LineEdited = 0, NewLine = 0, selvar = 1;
PtWidget_t* Copy_wdg = nullptr;
PtWidget_t* Line_wdg = nullptr;
PtWidget_t* DynMenu = nullptr;

namespace {

// The item catalogue in the order of the item-kind menu.
const char* const txt_dyns[15] = {"ЗНАЧЕНИЕ ",  "ИСТОРИЯ",  "ВРЕМЯ/ЗНАЧ", "ОПИСАНИЕ",
                                  "ЕДИНИЦЫ",    "Порог ВП", "Порог НП",   "Порог ВА",
                                  "Порог НА",   "ИМЯ ГРУППЫ", "ДАТА/ВРЕМЯ", "ТЕКСТ",
                                  "ВЫЧИСЛЕНИЕ", "СТРАНИЦА", "МУЛЬТИТЕКСТ"};
const int txt_disp[15] = {value_dyn, hvalue_dyn, stvalue_dyn, desc_dyn,   units_dyn,
                          hlim_dyn,  llim_dyn,   hhlim_dyn,   lllim_dyn,  group_dyn,
                          time_dyn,  string_dyn, calc_dyn,    page_dyn,   text_dyn};

const PhDim_t dim_marker{10, 10};

// The item-kind menu last popped up (a new click replaces it). Forgotten when it goes, with
// its window too: a later widget may be made at the same address and must not be taken for it.
PtWidget_t* Kind_menu = nullptr;
int ForgetKindMenu(PtWidget_t* menu, void*, PtCallbackInfo_t*) {
  if (Kind_menu == menu) Kind_menu = nullptr;
  return Pt_CONTINUE;
}



// The mouse button of a pointer callback; the select button when there is no event.
unsigned short Button(PtCallbackInfo_t* info) {
  if (!info || !info->event) return Ph_BUTTON_SELECT;
  auto* pe = static_cast<PhPointerEvent_t*>(PhGetData(info->event));
  return pe ? pe->buttons : static_cast<unsigned short>(Ph_BUTTON_SELECT);
}

int LineOf(PtWidget_t* w) { return static_cast<int>(PtGetLong(w, Pt_ARG_DATA)); }

// The record types a kind offers for a new item.
int OfferedTypes(int dt, int* types) {
  if (dt == units_dyn) {
    types[0] = 1, types[1] = 4;
    return 2;
  }
  if (dt >= hlim_dyn && dt <= lllim_dyn) {
    types[0] = 1;
    return 1;
  }
  types[0] = 1, types[1] = 2, types[2] = 4;
  return 3;
}

void MakeTypePane(int dt) {
  int types[3];
  int n = OfferedTypes(dt, types);
  PhPoint_t at{};
  if (Head.dyntyp) PtWidgetOffset(Head.dyntyp, &at);
  PtArg_t a[4];
  PhArea_t area{{at.x, static_cast<short>(at.y + 24)}, {160, static_cast<unsigned short>(n * 28 + 8)}};
  PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
  PtSetArg(&a[1], Pt_ARG_WINDOW_RENDER_FLAGS, 0, ~0L);
  PtSetArg(&a[2], Pt_ARG_WINDOW_TITLE, "", 0);
  DynMenu = PtCreateWidget(PtWindow, window, 3, a);
  PtSetArg(&a[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_VERTICAL, 0);
  PtSetArg(&a[1], Pt_ARG_GROUP_SPACING, 4, 0);
  PtWidget_t* group = PtCreateWidget(PtGroup, DynMenu, 2, a);
  for (int i = 0; i < n; ++i) {
    PtArg_t b[4];
    int32_t type = types[i];
    PhDim_t d{150, 24};
    PtSetArg(&b[0], Pt_ARG_TEXT_STRING, dyn_typ[type], 0);
    PtSetArg(&b[1], Pt_ARG_TEXT_FONT, mFont, 0);
    PtSetArg(&b[2], Pt_ARG_USER_DATA, &type, sizeof type);
    PtSetArg(&b[3], Pt_ARG_DIM, &d, 0);
    PtWidget_t* button = PtCreateWidget(PtButton, group, 4, b);
    PtAddCallback(button, Pt_CB_ACTIVATE, SetTxtTyp_cb, reinterpret_cast<void*>(static_cast<intptr_t>(type)));
  }
  PtAddEventHandler(group, Ph_EV_BOUNDARY, Blank_boundary, nullptr);
  PtRealizeWidget(DynMenu);
}

void CloseTypePane() {
  if (DynMenu && PtWidgetIsAlive(DynMenu)) PtDestroyWidget(DynMenu);
  DynMenu = nullptr;
}

}  // namespace

int ClickPoint_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  DestroyMarker();
  if (DynWnd) return Pt_CONTINUE;
  if (LineEdited || calc_mode || NewLine) return Pt_CONTINUE;
  click_point = 1;
  if (Pager_wdg) cur_page = static_cast<int16_t>(PtGetLong(Pager_wdg, Pt_ARG_NUMERIC_VALUE) - 1);
  NumLine = LineOf(widget);
  startPos = static_cast<int>(PtGetLong(widget, Pt_ARG_CURSOR_POSITION));
  if (startPos == 0) startPos = 1;
  else if (startPos >= LEN_STRING) startPos = LEN_STRING - 2;
  Symbol_wdg = widget;
  SymParent = PtWidgetParent(widget);
  if (Copy_wdg) {
    // The click that placed the copy ends in the line it was given to, never on the copy: the
    // operator's next click, on the copy or any other item, is a click of its own and acts.
    CopyWidget();
    if (window) PtGiveFocus(window, nullptr);
    return Pt_CONTINUE;
  }
  PtArg_t a[8];
  int n = 0;
  PhPoint_t pos{static_cast<short>(startPos ? ColumnOffset(Font, startPos) : 0), 0};
  int16_t line = static_cast<int16_t>(NumLine);
  uint8_t column = static_cast<uint8_t>(startPos);
  PtSetArg(&a[n++], Pt_ARG_POS, &pos, 0);
  PtSetArg(&a[n++], Pt_ARG_DIM, &dim_marker, 0);
  PtSetArg(&a[n++], Pt_ARG_TEXT_STRING, "*", 0);
  PtSetArg(&a[n++], Pt_ARG_COLOR, 0xFF0000, 0);
  PtSetArg(&a[n++], Pt_ARG_BORDER_WIDTH, 1, 0);
  PtSetArg(&a[n++], Pt_ARG_TEXT_FONT, Font, 0);
  PtSetArg(&a[n++], Pt_ARG_DATA, static_cast<intptr_t>(line), 0);
  PtSetArg(&a[n++], Pt_ARG_USER_DATA, &column, 1);
  Marker_wdg = PtCreateWidget(PtLabel, SymParent, n, a);
  PtRealizeWidget(Marker_wdg);
  Dyn_data = dyn_header{};
  if (cur_page != 0) PtBeep();
  const char* texts[15];
  int kinds[15], count = 0;
  for (int i = 0; i < 15; ++i) {
    if (NumLine >= Page_border && (txt_disp[i] == hvalue_dyn || txt_disp[i] == text_dyn)) continue;
    texts[count] = txt_dyns[i];
    kinds[count++] = txt_disp[i];
  }
  if (Kind_menu && PtWidgetIsAlive(Kind_menu)) PtDestroyWidget(Kind_menu);
  Kind_menu = PopupMenu(window, texts, kinds, count, SetDispTxt_cb);
  if (Kind_menu) PtAddCallback(Kind_menu, Pt_CB_DESTROYED, ForgetKindMenu, nullptr);
  return Pt_CONTINUE;
}

int SetDispTxt_cb(PtWidget_t* entry, void* data, PtCallbackInfo_t*) {
  const int dt = static_cast<int>(reinterpret_cast<intptr_t>(data));
  PtWidget_t* line = String_wdg[NumLine];
  Blocking();
  if (line && PtWidgetIsClass(line, PtText))
    PtSetResource(line, Pt_ARG_TEXT_FLAGS, Pt_EDITABLE, Pt_EDITABLE);
  if (Parent_wdg[NumLine]) PtSetResource(Parent_wdg[NumLine], Pt_ARG_FLAGS, 0, Pt_BLOCKED);
  Disp_typ = dt;
  Dyn_data.dt = dt;
  if (dt == calc_dyn) calc_mode = 1;
  std::string kind = PtGetString(entry, Pt_ARG_TEXT_STRING);
  if (dt == group_dyn || dt == time_dyn || dt == page_dyn || dt == string_dyn) {
    // Made in place: a placeholder to the end of the line's text.
    std::string text = line ? PtGetString(line, Pt_ARG_TEXT_STRING) : "";
    int len = 0;
    for (unsigned char c : text) len += (c & 0xC0) != 0x80;
    int LenString = len - startPos + 1;
    if (LenString < 1) LenString = 1;
    int x = startPos ? ColumnOffset(Font, startPos) : 0;
    Dyn_data.x = static_cast<int16_t>(x);
    Dyn_data.y = static_cast<int16_t>(NumLine);
    Dyn_data.column = static_cast<uint8_t>(startPos);
    PhArea_t area{{static_cast<short>(x), 0},
                  {static_cast<unsigned short>(ColumnOffset(Font, LenString)),
                   static_cast<unsigned short>(LineHeight() - 2)}};
    if (dt == string_dyn) {
      PlaceText(Parent_wdg[NumLine], x, area.size.w, area.size.h);
      return Pt_CONTINUE;
    }
    PtArg_t a[7];
    int n = 0;
    PtSetArg(&a[n++], Pt_ARG_AREA, &area, 0);
    PtSetArg(&a[n++], Pt_ARG_TEXT_STRING, "*", 0);
    PtSetArg(&a[n++], Pt_ARG_TEXT_FONT, Font, 0);
    PtSetArg(&a[n++], Pt_ARG_MAX_LENGTH, 128, 0);
    PtSetArg(&a[n++], Pt_ARG_FLAGS, Pt_SELECTABLE, Pt_SELECTABLE);
    PtSetArg(&a[n++], Pt_ARG_BORDER_WIDTH, 1, 0);
    PtSetArg(&a[n++], Pt_ARG_FILL_COLOR, 0xFFFFFF, 0);
    Symbol_wdg = PtCreateWidget(PtLabel, Parent_wdg[NumLine], n, a);
    PtRealizeWidget(Symbol_wdg);
    if (dt == time_dyn) BlankTime("timepane");
    else if (dt == page_dyn) BlankPage();
    else GroupList();
    return Pt_CONTINUE;
  }
  if (dt == text_dyn) {
    TextBlank("text");
    return Pt_CONTINUE;
  }
  if (Blank("head") != 0) {
    calc_mode = 0;  // no dialog: the page is not waiting for operands
    return Pt_CONTINUE;
  }
  if (dt != calc_dyn && dt != text_dyn) {
    // The record type is chosen in the record-type pane; the group of the item before is
    // offered, shown and put into the header, as the point list and the lookup use it.
    Dyn_typ = -1;
    if (Pcu_name[0]) {
      snprintf(Dyn_data.group, sizeof Dyn_data.group, "%s", Pcu_name);
      snprintf(GszGroupName, sizeof GszGroupName, "%s", Pcu_name);
      if (Head.pcu) {
        char shown[400];
        cp866_to_unc(Pcu_name, shown, sizeof shown);
        PtSetResource(Head.pcu, Pt_ARG_TEXT_STRING, shown, 0);
        PtSetResource(Head.pcu, Pt_ARG_TEXT_FONT, DynFont, 0);
      }
    }
    ShowField(Head.tag, true);
    if (Head.disptyp) {
      PtSetResource(Head.disptyp, Pt_ARG_TEXT_STRING, kind.c_str(), 0);
      PtSetResource(Head.disptyp, Pt_ARG_TEXT_FONT, DynFont, 0);
    }
  }
  const char* mask = nullptr;
  if (dt == desc_dyn) mask = "OOOOOOOOOOOOOOOOOOOO";
  else if (dt == units_dyn) mask = "UUUUUUUUUU";
  if (mask && Head.mask) PtSetResource(Head.mask, Pt_ARG_TEXT_STRING, mask, 0);
  if ((dt == hvalue_dyn || dt == stvalue_dyn) && !HistoryPaneKind(dt, true)) return Pt_CONTINUE;
  if (dt != calc_dyn && dt != text_dyn) MakeTypePane(dt);
  return Pt_CONTINUE;
}

int SetTxtTyp_cb(PtWidget_t* button, void* data, PtCallbackInfo_t*) {
  const int type = static_cast<int>(reinterpret_cast<intptr_t>(data));
  if (Head.dyntyp) {
    PtSetResource(Head.dyntyp, Pt_ARG_TEXT_STRING, PtGetString(button, Pt_ARG_TEXT_STRING), 0);
    PtSetResource(Head.dyntyp, Pt_ARG_TEXT_FONT, DynFont, 0);
  }
  Dyn_typ = type;
  Dyn_data.db_type = static_cast<int16_t>(type);
  CloseTypePane();
  for (PtWidget_t* w : {Head.pcu, Head.tag, Head.disptyp}) ShowField(w, true);
  ShowField(Head.dispsubtyp, type == 4);
  ShowField(Head.subLab, type == 4);
  if (Head.mask)
    PtSetResource(Head.mask, Pt_ARG_TEXT_STRING,
                  type == 2 ? "SSSSSSSSSS" : type == 4 ? "AAAAAAAAAA.0" : "XXXXXXXXXX.XXXXXXXXXX", 0);
  return Pt_CONTINUE;
}

int Blank_boundary(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  if (!DynWnd || !info || !info->event) return Pt_CONTINUE;
  if (info->event->subtype == Ph_EV_PTR_ENTER) {
    PtSetResource(DynWnd, Pt_ARG_CURSOR_TYPE, Ph_CURSOR_POINTER, 0);
    PtSetResource(DynWnd, Pt_ARG_FLAGS, 0, Pt_BLOCKED);
  } else if (info->event->subtype == Ph_EV_PTR_LEAVE) {
    PtSetResource(DynWnd, Pt_ARG_CURSOR_TYPE, 0xE90A, 0);
    PtSetResource(DynWnd, Pt_ARG_FLAGS, Pt_BLOCKED, Pt_BLOCKED);
  }
  return Pt_CONTINUE;
}

int ClickText_cb(PtWidget_t* widget, void*, PtCallbackInfo_t* info) {
  const unsigned short button = Button(info);
  // A constant being typed waits for its field, but for an operand clicked into the calculation
  // (AddCalc takes the constant first).
  if (Line_wdg || (set_number && !(DynWnd && calc_mode))) return Pt_CONTINUE;
  click_point = 0;
  if (button == Ph_BUTTON_SELECT) {
    DestroyMarker();
    if (Copy_wdg) EndObjectMode();
  }
  // While a static text is typed no other item's dialog opens: the text is entered or left first.
  if (!DynWnd && !LineEdited && !NewLine) {
    const dyn_header* h = ItemHeader(widget);
    if (!h) return Pt_CONTINUE;
    Tail_wdg = (h->dt == hvalue_dyn || h->dt == text_dyn) ? TailWidget(h) : nullptr;
    if (button == Ph_BUTTON_MENU) {
      SelectItem(widget);
      return Pt_CONTINUE;
    }
    dyn_header copy = *h;
    Symbol_wdg = widget;
    Disp_typ = copy.dt;
    set_dynamic = 0;
    if (copy.dt == calc_dyn) calc_mode = 1;
    if ((copy.dt == text_dyn ? TextBlank("text") : Blank("head")) != 0) {
      calc_mode = 0;
      return Pt_CONTINUE;
    }
    Dyn_data = dyn_header{};
    memcpy(&Dyn_data, &copy, static_cast<size_t>(dyn_typ_sizes[copy.dt]));
    Dyn_typ = copy.db_type;
    LoadDynamic();
  } else if (DynWnd && calc_mode) {
    AddCalc(widget);
  }
  return Pt_CONTINUE;
}
