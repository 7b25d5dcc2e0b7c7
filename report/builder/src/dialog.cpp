// The item dialog: the fields of a database or calculation item built from the picture
// "head", filled from the item's header, their menus, and the three buttons that apply,
// delete or cancel the item.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/RecordHeader.h"
#include "client/codepage.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "platform/gui/events.h"
#include "report/builder/reportsmith.h"
#include "report/builder/src/builder_internal.h"
#include "toolkit/qvudata.h"
#include "toolkit/qvwindow.h"

int Disp_typ = 0;
int Dyn_typ = -1;
int set_dynamic = 0;
int click_point = 0;
int NumLine = 0, startPos = 0;
int font_width = 0;
PtWidget_t *SymParent = nullptr, *DynWnd = nullptr, *Marker_wdg = nullptr, *Apply_wdg = nullptr;
HeadFields Head{};

const double RecSize[5] = {180, 472, 500, 1000, 460};
uint8_t Db_record[64000];
bool Db_record_read = false;

const char* const dyn_typ[5] = {"ГРУППА", "ЧИСЛОВОЙ", "ЛОГИЧЕСКИЙ", "текст", "АККУМУЛЯТОР"};
const char* const dyn_subtyp[12] = {
    "БРУТТО",       "НЕТТО",     "ЗА ПОСЛЕДНИЙ ЧАС", "ЧАСОВОЕ",      "ВЧЕРА",       "ДНЕВНОЕ",
    "ПОСЛ. НЕДЕЛЯ", "НЕДЕЛЬНОЕ", "ПОСЛ. МЕСЯЦ",      "МЕСЯЧНОЕ",     "ЗА ПОСЛ. ГОД", "ГОДОВОЕ"};

namespace {

// The item kinds each record type offers in the dialog's kind menu.
const char* const an_dyns[9] = {"ЗНАЧЕНИЕ",   "ИСТОРИЯ",  "ВРЕМЯ/ЗНАЧ", "ОПИСАНИЕ", "ЕДИНИЦЫ",
                                "Порог ВП", "Порог НП", "Порог ВА",   "Порог НА"};
const int an_disp[9] = {value_dyn, hvalue_dyn, stvalue_dyn, desc_dyn, units_dyn,
                        hlim_dyn,  llim_dyn,   hhlim_dyn,   lllim_dyn};
constexpr int kAcKinds = 5, kStKinds = 4;  // the first entries of the numeric table

const char* const kTypeTexts[3] = {"ЧИСЛОВОЙ", "ЛОГИЧЕСКИЙ", "АККУМУЛЯТОР"};
const int kTypeCodes[3] = {1, 2, 4};

constexpr const char* kO40 = "OOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOO";
constexpr const char* kO80 =
    "OOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOO";
constexpr const char* kU10 = "UUUUUUUUUU";
constexpr int kMaskMax = 80;

bool IsValueKind(int dt) {
  return dt == value_dyn || dt == calc_dyn || (dt >= hlim_dyn && dt <= lllim_dyn);
}

void SetText(PtWidget_t* w, const std::string& text, const char* font = DynFont) {
  if (!w) return;
  PtSetResource(w, Pt_ARG_TEXT_STRING, text.c_str(), 0);
  if (font) PtSetResource(w, Pt_ARG_TEXT_FONT, font, 0);
}

std::string First(const char* s, int n) {
  std::string t(s);
  return t.substr(0, n < 0 ? 0 : static_cast<size_t>(n));
}

// The limit or range the kind field shows beside a numeric point's kind.
std::string KindWithRecord(int dt, bool limit_colon_blank) {
  char buf[200];
  const char* kind = KindText(dt);
  if (dt >= hlim_dyn && dt <= lllim_dyn) {
    size_t at = dt == hlim_dyn ? NumericRec::HighLimit : dt == llim_dyn ? NumericRec::LowLimit
                : dt == hhlim_dyn ? NumericRec::HighHighLimit : NumericRec::LowLowLimit;
    snprintf(buf, sizeof buf, limit_colon_blank ? "%s: : %f" : "%s: %f", kind, RecordDouble(at));
  } else {
    snprintf(buf, sizeof buf, "%s %f/%f", kind, RecordDouble(NumericRec::EuLow),
             RecordDouble(NumericRec::EuHigh));
  }
  return buf;
}

}  // namespace

PtWidget_t* DialogButton(PtWidget_t* parent, const char* text, int x, PtCallbackF_t cb) {
  PtArg_t a[3];
  PhArea_t area{{static_cast<short>(x), 4}, {110, 24}};
  PtSetArg(&a[0], Pt_ARG_TEXT_STRING, text, 0);
  PtSetArg(&a[1], Pt_ARG_TEXT_FONT, mFont, 0);
  PtSetArg(&a[2], Pt_ARG_AREA, &area, 0);
  PtWidget_t* b = PtCreateWidget(PtButton, parent, 3, a);
  PtAddCallback(b, Pt_CB_ACTIVATE, cb, nullptr);
  return b;
}

namespace {

// The dialog window up is an item's (its modes end with it), not the page setup's.
bool item_dialog = false;

// Enter on УДАЛИТЬ is the dialog's Enter: ВЫПОЛНИТЬ, when it can be pressed, never the delete.
// An item goes by its button pressed, never by a key meant for the dialog; Space still presses
// the button the operator moved the focus to.
int EnterIsApply(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  const auto* key = info && info->event ? static_cast<const PhKeyEvent_t*>(PhGetData(info->event)) : nullptr;
  if (!key || (key->key_sym != Pk_Return && key->key_sym != Pk_KP_Enter)) return Pt_CONTINUE;
  if ((key->key_flags & Pk_KF_Key_Down) && Apply_wdg && PtWidgetIsRealized(Apply_wdg) &&
      !(PtWidgetFlags(Apply_wdg) & (Pt_GHOST | Pt_BLOCKED))) {
    PtCallbackInfo_t press{};
    press.reason_subtype = Pt_CB_ACTIVATE_KEY;
    press.event = info->event;
    PtInvokeCallbackList(Apply_wdg, Pt_CB_ACTIVATE, &press);
  }
  return Pt_END;
}

}  // namespace

int DialogClosed(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  auto* ev = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  auto cancel = data ? reinterpret_cast<PtCallbackF_t>(data) : Cancel_cb;
  if (ev && ev->event_f == Ph_WM_CLOSE) cancel(nullptr, nullptr, nullptr);
  return Pt_CONTINUE;
}

PtWidget_t* DialogWindow(const DialogSpec& spec, const PhDim_t& dim) {
  constexpr int kBarHeight = 32;
  PtArg_t a[5];
  int n = 0;
  PhDim_t wd{static_cast<unsigned short>(dim.w < spec.min_width ? spec.min_width : dim.w),
             static_cast<unsigned short>(dim.h + kBarHeight)};
  PtSetArg(&a[n++], Pt_ARG_WINDOW_TITLE, spec.title, 0);
  PtSetArg(&a[n++], Pt_ARG_DIM, &wd, 0);
  PtSetArg(&a[n++], Pt_ARG_WINDOW_MANAGED_FLAGS, 0, Ph_WM_CLOSE);
  PtSetArg(&a[n++], Pt_ARG_BORDER_WIDTH, 1, 0);
  PtSetArg(&a[n++], Pt_ARG_WINDOW_RENDER_FLAGS, 0, spec.no_render);
  DynWnd = PtCreateWidget(PtWindow, window, n, a);
  item_dialog = spec.cancel == Cancel_cb;
  // The dialog opens where the click that asked for it was (the record-type pane of a new
  // item is placed over it, at its field), kept on the screen.
  QvSetWindowPos(DynWnd, 1, 0);
  // The window manager's close is the cancel.
  PtAddCallback(DynWnd, Pt_CB_WINDOW, DialogClosed, reinterpret_cast<void*>(spec.cancel));
  PtSetResource(DynWnd, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_CLOSE, Ph_WM_CLOSE);
  Apply_wdg = DialogButton(DynWnd, "ВЫПОЛНИТЬ", 4, spec.apply);
  int x = 120;
  if (spec.with_delete && spec.erase) {
    PtWidget_t* erase = DialogButton(DynWnd, "УДАЛИТЬ", x, spec.erase);
    PtAddEventHandler(erase, Ph_EV_KEY, EnterIsApply, nullptr);
    x += 116;
  }
  PtWidget_t* cancel = DialogButton(DynWnd, "ПРЕРВАТЬ", spec.erase ? 236 : x, spec.cancel);
  // Enter applies (a field that acts on it keeps it; ПРЕРВАТЬ given the focus cancels), Escape
  // cancels.
  PtDialogButtons(DynWnd, Apply_wdg, cancel);
  PhArea_t pa{{0, kBarHeight}, dim};
  PtSetArg(&a[0], Pt_ARG_AREA, &pa, 0);
  PtSetArg(&a[1], Pt_ARG_BORDER_WIDTH, 0, 0);
  return PtCreateWidget(PtPane, DynWnd, 2, a);
}

namespace {

// The pane the picture's widgets go into.
PtWidget_t* DynPane = nullptr;

PtWidget_t* MakeDialog(const PhDim_t& dim, void*) {
  DialogSpec spec{calc_mode ? "ВЫЧИСЛЕНИЕ" : "БЛАНК ТОЧЕК БД", Apply_cb, Delete_cb, Cancel_cb};
  spec.with_delete = click_point == 0;
  spec.min_width = 360;
  DynPane = DialogWindow(spec, dim);
  if (Disp_typ != time_dyn && Disp_typ != page_dyn) EnableButton(Apply_wdg, false);
  return DynPane;
}

}  // namespace

void BindHead(PtWidget_t* w, const char* name, void*) {
  QvInitWidget(w);
  struct Bind {
    const char* name;
    PtWidget_t** slot;
  } const binds[] = {
      {"dyntyp", &Head.dyntyp},       {"pcu", &Head.pcu},
      {"tag", &Head.tag},             {"disptyp", &Head.disptyp},
      {"dispsubtyp", &Head.dispsubtyp}, {"mask", &Head.mask},
      {"desc", &Head.desc},           {"units", &Head.units},
      {"subLab", &Head.subLab},       {"masklabel", &Head.masklabel},
      {"desclabel", &Head.desclabel}, {"displabel", &Head.displabel},
      {"pculabel", &Head.pculabel},   {"codelabel", &Head.codelabel},
      {"ctrllabel", &Head.ctrllabel}, {"control", &Head.control},
      {"color", &Head.color},         {"fill", &Head.fill},
      {"colorlabel", &Head.colorlabel}, {"filllabel", &Head.filllabel},
      {"table", &Head.table}};
  for (const Bind& b : binds)
    if (strcmp(name, b.name) == 0) *b.slot = w;
  for (PtWidget_t* selector : {Head.dyntyp, Head.pcu, Head.tag, Head.disptyp, Head.dispsubtyp,
                               Head.control, Head.color, Head.fill})
    if (selector == w) {
      PtSetResource(w, Pt_ARG_FLAGS, Pt_SELECTABLE, Pt_SELECTABLE);
      PtAddCallback(w, Pt_CB_ACTIVATE, SetHdr_cb, nullptr);
    }
}

namespace {

// The record's texts are the server's (CP866).
std::string Utf8(const char* cp866) {
  char out[512];
  cp866_to_unc(cp866, out, sizeof out);
  return out;
}

}  // namespace

std::string RecordText(size_t offset, size_t size) {
  if (!Db_record_read) return "";
  char field[400];
  size_t n = 0;
  while (n < size && n + 1 < sizeof field && Db_record[offset + n]) {
    field[n] = static_cast<char>(Db_record[offset + n]);
    ++n;
  }
  field[n] = 0;
  return Utf8(field);
}

double RecordDouble(size_t offset) {
  if (!Db_record_read) return 0.0;
  double v;
  memcpy(&v, Db_record + offset, sizeof v);
  return v;
}

const char* KindText(int dt) {
  switch (dt) {
    case value_dyn: return "ЗНАЧЕНИЕ";
    case hvalue_dyn: return "ИСТОРИЯ";
    case stvalue_dyn: return "ВРЕМЯ/ЗНАЧ";
    case desc_dyn: return "ОПИСАНИЕ";
    case units_dyn: return "ЕДИНИЦЫ";
    case hlim_dyn: return "Порог ВП";
    case llim_dyn: return "Порог НП";
    case hhlim_dyn: return "Порог ВА";
    case lllim_dyn: return "Порог НА";
    case group_dyn: return "ИМЯ ГРУППЫ";
    case time_dyn: return "ДАТА/ВРЕМЯ";
    case string_dyn: return "ТЕКСТ";
    case calc_dyn: return "ВЫЧИСЛЕНИЕ";
    case page_dyn: return "СТРАНИЦА";
    case text_dyn: return "МУЛЬТИТЕКСТ";
    default: return "";
  }
}

void ShowField(PtWidget_t* w, bool shown) {
  if (!w) return;
  if (shown) {
    if (!PtWidgetIsRealized(w)) PtRealizeWidget(w);
  } else if (PtWidgetIsRealized(w)) {
    PtUnrealizeWidget(w);
  }
}

void EnableButton(PtWidget_t* w, bool enabled) {
  if (w) PtSetResource(w, Pt_ARG_FLAGS, enabled ? 0L : long{Pt_BLOCKED | Pt_GHOST}, Pt_BLOCKED | Pt_GHOST);
}

PtWidget_t* PopupMenu(PtWidget_t* parent, const char* const* texts, const int* data, int n,
                      PtCallbackF_t cb) {
  PtArg_t a[1];
  PtSetArg(&a[0], Pt_ARG_MENU_FLAGS, Pt_MENU_AUTO, Pt_MENU_AUTO);
  PtWidget_t* menu = PtCreateWidget(PtMenu, parent, 1, a);
  for (int i = 0; i < n; ++i) {
    PtArg_t e[3];
    int32_t v = data[i];
    PtSetArg(&e[0], Pt_ARG_TEXT_STRING, texts[i], 0);
    PtSetArg(&e[1], Pt_ARG_TEXT_FONT, mFont, 0);
    PtSetArg(&e[2], Pt_ARG_USER_DATA, &v, sizeof v);
    PtWidget_t* item = PtCreateWidget(PtMenuButton, menu, 3, e);
    PtAddCallback(item, Pt_CB_ACTIVATE, cb, reinterpret_cast<void*>(static_cast<intptr_t>(v)));
  }
  PtPositionMenu(menu, nullptr);
  PtRealizeWidget(menu);
  return menu;
}

namespace {

// The characters of a UTF-8 text (the field's text): a letter typed is one column of the
// item, whatever its bytes.
int Characters(const char* text) {
  int n = 0;
  for (const char* c = text; *c; ++c)
    if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

std::string MaskPlaceholder(const char* mask, char letter, dyn_header* head) {
  int width = Characters(mask);
  if (width > kMaskMax) width = kMaskMax;
  const char* point = strchr(mask, '.');
  int prec = point ? Characters(point + 1) : 0;
  if (prec > width) prec = width;
  head->width = static_cast<int8_t>(width);
  head->prec = static_cast<int8_t>(prec);
  char fmt[32], text[kMaskMax * 2 + 8];
  snprintf(fmt, sizeof fmt, "%c%d.%df", '%', width, prec);
  snprintf(text, sizeof text, fmt, 0.0);
  for (char* c = text; *c; ++c)
    if (*c != '.') *c = letter;
  return text;
}

void FocusDialog() {
  if (!DynWnd || !PtWidgetIsAlive(DynWnd)) return;
  auto usable = [](PtWidget_t* w) {
    return w && PtWidgetIsAlive(w) && PtWidgetIsRealized(w) &&
           !(PtWidgetFlags(w) & (Pt_GHOST | Pt_BLOCKED));
  };
  if (usable(Apply_wdg)) PtGiveFocus(Apply_wdg, nullptr);
  else if (usable(Head.mask)) PtGiveFocus(Head.mask, nullptr);
}

void CloseDynWnd() {
  if (DynWnd && PtWidgetIsAlive(DynWnd)) PtDestroyWidget(DynWnd);
  DynWnd = nullptr;
  item_dialog = false;
  Apply_wdg = nullptr;
  Head = HeadFields{};
  HistPane_wdg = nullptr;  // gone with the window
  CloseHistPane();
  for (PtWidget_t*& p : parent_wdg) p = nullptr;
  Const_wdg = stack_line_wdg = nullptr;
  if (PointMenu_wdg && !PtWidgetIsAlive(PointMenu_wdg)) PointMenu_wdg = nullptr;  // gone with it
  if (DynMenu && PtWidgetIsAlive(DynMenu)) PtDestroyWidget(DynMenu);
  DynMenu = nullptr;
}

void DestroyMarker() {
  if (Marker_wdg && PtWidgetIsAlive(Marker_wdg)) PtDestroyWidget(Marker_wdg);
  Marker_wdg = nullptr;
}

int Blank(const char* name) {
  CloseDynWnd();
  PictureLoad load{.name = name, .ext = "wgtp"};
  load.make_container = MakeDialog;
  load.on_widget = BindHead;
  load.header_only = calc_mode != 0;
  char path[512];
  int rc = LoadPicture(load, path, sizeof path);
  if (rc == -1 || rc == -3) {
    // The edit goes no further; the form stays as it was.
    CloseDynWnd();
    DeBlock();
    PtNotice(window, nullptr, nullptr, nullptr, "Не могу открыть \n", rc == -1 ? mFont : "cour14b",
             "ПРОДОЛЖИТЬ", mFont, 0);
    return -1;
  }
  if (calc_mode) {
    // The calculation area in place of the fields; the page's items become operands.
    StackDraw(DynPane);
    for (int line = cur_page * REPORT_PAGE; line < (cur_page + 1) * REPORT_PAGE && line < kMaxLines; ++line)
      if (Parent_wdg[line]) PtSetResource(Parent_wdg[line], Pt_ARG_FLAGS, 0, Pt_BLOCKED);
    return 0;
  }
  if (Head.mask) {
    PtSetResource(Head.mask, Pt_ARG_MAX_LENGTH, kMaskMax, 0);
    PtSetResource(Head.mask, Pt_ARG_TEXT_FONT, Font, 0);
    PtAddCallback(Head.mask, Pt_CB_ACTIVATE, SetMask_cb, nullptr);
  }
  PtRealizeWidget(DynWnd);
  if (Head.ctrllabel) PtSetResource(Head.ctrllabel, Pt_ARG_TEXT_STRING, "Сбор Истории:", 0);
  for (PtWidget_t* w : {Head.ctrllabel, Head.control, Head.color, Head.colorlabel, Head.fill,
                        Head.filllabel, Head.subLab, Head.dispsubtyp})
    ShowField(w, false);
  return 0;
}

// The mask an existing item of any other kind shows: its width in its letter, with the point
// where its decimals begin, so that applied unchanged it keeps its width and decimals.
static std::string WidthMask(const dyn_header& h, char letter) {
  const int width = h.width < 0 ? 0 : h.width;
  const int prec = h.prec < 0 ? 0 : h.prec;
  if (prec == 0 || prec >= width) return std::string(static_cast<size_t>(width), letter);
  return std::string(static_cast<size_t>(width - prec - 1), letter) + '.' +
         std::string(static_cast<size_t>(prec), letter);
}

// The mask an existing value item shows: 0.0 zero-padded to its width and decimals. A mask
// with no place before its point (".99") or a single place and no decimals ("9") prints
// longer than its width; it shows as it was typed instead, so that applied unchanged the item
// keeps its width.
static std::string ReopenedMask(const dyn_header& h, char letter) {
  char fmt[32], text[kMaskMax * 2 + 8];
  snprintf(fmt, sizeof fmt, "%c#0%d.%df", '%', h.width, h.prec);
  snprintf(text, sizeof text, fmt, 0.0);
  if (static_cast<int>(strlen(text)) > h.width) return WidthMask(h, letter);
  for (char* c = text; *c; ++c)
    if (*c != '.') *c = letter;
  return text;
}

namespace {
// The item widget whose dialog is open, by its id: ids are never given again, so a widget
// made later at the same address is not taken for it.
unsigned long edited_rid = 0;
bool EditedItemAlive() {
  return Symbol_wdg && edited_rid && PtWidgetByRid(edited_rid) == Symbol_wdg;
}
}  // namespace

void LoadDynamic() {
  if (set_dynamic) return;
  set_dynamic = 1;
  edited_rid = PtWidgetRid(Symbol_wdg);
  dyn_header& h = Dyn_data;
  uint16_t index = static_cast<uint16_t>(h.index);
  int type = Dyn_typ >= 0 && Dyn_typ <= 4 ? Dyn_typ : 0;
  // The point is looked up by its names, which the form keeps for every item; the index the
  // item carries is only as good as the database it was chosen in (a form written elsewhere
  // holds none).
  // The table's length, but never past the record the server holds: asked for more, the
  // server refuses the read (a text record is shorter than the table says), and the dialog
  // would show nothing of the point. What the read does not reach shows nothing, not the
  // point read before.
  const int table = static_cast<int>(RecSize[type]);
  const int held = type > 0 ? ZarnSizeofAt(_GszServerName, type) : 0;
  const int length = held > 0 && held < table ? held : table;
  memset(Db_record, 0, static_cast<size_t>(table));
  char point_group[81], point[81];
  snprintf(point_group, sizeof point_group, "%.80s", h.group);
  snprintf(point, sizeof point, "%.80s", h.tag);
  uint16_t found = 0;
  Db_record_read = type > 0 && point[0] && strcmp(point, "-1") != 0 && point_group[0] &&
                   ZarnQuery(6, _GszServerName, point_group, type, point, &found, nullptr, length,
                             0, Db_record) == 1;
  if (!Db_record_read)
    Db_record_read = type > 0 && ZarnQuery(7, _GszServerName, nullptr, type, nullptr, &index,
                                           nullptr, length, 0, Db_record) == 1;
  if (h.dt == text_dyn) {
    if (Head.mask && Symbol_wdg) PtSetResource(Head.mask, Pt_ARG_TEXT_STRING, PtGetString(Symbol_wdg, Pt_ARG_TEXT_STRING), 0);
    if (Head.dimSampl) PtSetResource(Head.dimSampl, Pt_ARG_NUMERIC_VALUE, h.dimSamp, 0);
    return;
  }
  Disp_typ = h.dt;
  snprintf(GszGroupName, sizeof GszGroupName, "%.80s", h.group);
  snprintf(Pcu_name, sizeof Pcu_name, "%.80s", h.group);
  if (h.dt == hvalue_dyn || h.dt == stvalue_dyn) {
    dyn_header kept = h;
    HistoryPaneKind(h.dt, false);
    Dyn_data = kept;
  }
  if (h.dt == calc_dyn) calc_mode = 1;
  if (!calc_mode && type > 0) SetText(Head.dyntyp, dyn_typ[type]);
  const bool numeric = Dyn_typ == 1;
  if (IsValueKind(h.dt)) {
    std::string mask = numeric ? ReopenedMask(h, 'X') : WidthMask(h, Dyn_typ == 4 ? 'A' : 'S');
    SetText(Head.mask, mask, Font);
    ShowField(Head.mask, true);
    if (h.dt == calc_dyn) {
      LoadCalcStack();
      return;
    }
    ShowField(Head.masklabel, true);
    std::string kind = KindText(h.dt);
    if (numeric && Db_record_read) kind = KindWithRecord(h.dt, true);
    if (h.dt == value_dyn && numeric && Db_record_read) {
      char buf[200];
      snprintf(buf, sizeof buf, "%s %f/%f", "ЗНАЧЕНИЕ: ", RecordDouble(NumericRec::EuLow),
               RecordDouble(NumericRec::EuHigh));
      kind = buf;
    }
    SetText(Head.disptyp, kind);
  } else if (h.dt == desc_dyn) {
    SetText(Head.disptyp, KindText(h.dt));
    SetText(Head.mask, WidthMask(h, 'O'), Font);
  } else if (h.dt == units_dyn) {
    SetText(Head.disptyp, KindText(h.dt));
    SetText(Head.mask, WidthMask(h, 'U'), Font);
  } else if (h.dt == hvalue_dyn || h.dt == stvalue_dyn) {
    SetText(Head.mask, numeric ? ReopenedMask(h, 'H') : WidthMask(h, 'h'), Font);
    ShowField(Head.mask, true);
    ShowField(Head.masklabel, true);
    LoadHistoryFields();
    std::string kind = KindText(h.dt);
    if (numeric && Db_record_read) {
      char buf[200];
      snprintf(buf, sizeof buf, "%s: %f/%f", KindText(h.dt), RecordDouble(NumericRec::EuLow),
               RecordDouble(NumericRec::EuHigh));
      kind = buf;
    }
    SetText(Head.disptyp, kind);
  }
  SetText(Head.desc, RecordText(CommonRec::Description, CommonRec::DescriptionSize));
  if (Dyn_typ == 1 || Dyn_typ == 4) SetText(Head.units, RecordText(NumericRec::Units, NumericRec::UnitsSize));
  if (Dyn_typ == 4) {
    ShowField(Head.dispsubtyp, true);
    ShowField(Head.subLab, true);
    if (h.subtyp >= 0 && h.subtyp < 12) SetText(Head.dispsubtyp, dyn_subtyp[h.subtyp]);
  } else {
    ShowField(Head.dispsubtyp, false);
    ShowField(Head.subLab, false);
  }
  // Up to three bytes a letter in UTF-8: a long Russian name shows whole.
  char tag[sizeof h.tag * 3], group[sizeof h.group * 3];
  cp866_to_unc(h.tag, tag, sizeof tag);
  cp866_to_unc(h.group, group, sizeof group);
  SetText(Head.tag, tag);
  SetText(Head.pcu, group);
  EnableButton(Apply_wdg, true);
}

int SetHdr_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  dyn_header& h = Dyn_data;
  if (widget == Head.dyntyp) {
    // The point is forgotten when another record type is chosen (SetDynTyp_cb): the menu
    // closed, or the type the item has chosen again, leaves the item as it was.
    if (IsValueKind(h.dt) || h.dt == hvalue_dyn || h.dt == stvalue_dyn) ShowField(Head.mask, true);
    PopupMenu(DynWnd, kTypeTexts, kTypeCodes, 3, SetDynTyp_cb);
  } else if (widget == Head.pcu) {
    snprintf(h.tag, sizeof h.tag, "-1");
    h.index = -1;
    if (Dyn_typ == 1) SetText(Head.units, "");
    for (PtWidget_t* w : {Head.desc, Head.tag}) SetText(w, "");
    PcuList(0);
  } else if (widget == Head.tag) {
    PointList(0);
  } else if (widget == Head.dispsubtyp) {
    int idx[12];
    for (int i = 0; i < 12; ++i) idx[i] = i;
    PopupMenu(DynWnd, dyn_subtyp, idx, 12, SetDispSubtyp_cb);
  } else if (widget == Head.disptyp) {
    int n = Dyn_typ == 1 ? 9 : Dyn_typ == 4 ? kAcKinds : Dyn_typ == 2 ? kStKinds : 0;
    if (n > 0) PopupMenu(DynWnd, an_dyns, an_disp, n, SetDispTyp_cb);
  }
  return Pt_CONTINUE;
}

// The mask a record type starts with.
static const char* TypeMask(int type) {
  return type == 2 ? "SSSSSSSSSS" : type == 4 ? "AAAAAAAAAAA.0" : "XXXXXXXXXX.XXXXXXXXXX";
}

// Shows the period field and its label for an accumulator only.
static void ShowPeriod(int type) {
  ShowField(Head.dispsubtyp, type == 4);
  ShowField(Head.subLab, type == 4);
}

int SetDynTyp_cb(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  int type = static_cast<int>(reinterpret_cast<intptr_t>(data));
  if (!DynWnd) return Pt_CONTINUE;
  // The record type the item has already: its point, format, kind and period stay as set.
  if (type == Dyn_typ) return Pt_CONTINUE;
  dyn_header& h = Dyn_data;
  // A point of another record type is none of this one: the item waits for a point again.
  h.index = 0;
  h.spare = 0;
  snprintf(h.tag, sizeof h.tag, "-1");
  if (Dyn_typ == 1 || Dyn_typ == 4) SetText(Head.units, "");
  for (PtWidget_t* w : {Head.desc, Head.tag, Head.pcu}) SetText(w, "");
  SetText(Head.dyntyp, dyn_typ[type]);
  Dyn_typ = type;
  ShowPeriod(type);
  SetText(Head.mask, TypeMask(type), Font);
  if (h.dt != value_dyn && h.dt != hvalue_dyn && h.dt != stvalue_dyn) {
    h.dt = -1;
    SetText(Head.disptyp, "");
    SetText(Head.dispsubtyp, "");
  }
  h.db_type = static_cast<int16_t>(type);
  // An accumulator's period chosen before belongs to the record given up: the item starts
  // again without one, as it started.
  h.subtyp = 0;
  SetText(Head.dispsubtyp, "");
  for (PtWidget_t* w : {Head.pcu, Head.tag, Head.disptyp}) ShowField(w, true);
  EnableButton(Apply_wdg, false);
  return Pt_CONTINUE;
}

int SetDispTyp_cb(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  int dt = static_cast<int>(reinterpret_cast<intptr_t>(data));
  if (!DynWnd) return Pt_CONTINUE;
  // The kind the item has already: its format, history fields and operands stay as set.
  if (dt == Dyn_data.dt) return Pt_CONTINUE;
  if (!HistoryPaneKind(dt, true)) return Pt_CONTINUE;
  SetText(Head.disptyp, KindText(dt));
  Disp_typ = dt;
  Dyn_data.dt = dt;
  const bool value_like = dt == value_dyn || dt == hvalue_dyn || dt == stvalue_dyn ||
                          (dt >= hlim_dyn && dt <= lllim_dyn);
  if (Dyn_typ == 1 && value_like && Db_record_read) SetText(Head.disptyp, KindWithRecord(dt, false));
  if (value_like)
    SetText(Head.mask, Dyn_typ == 4 ? "AAAAAAAAAA.0" : Dyn_typ == 2 ? "SSSSSSSSSS" : "XXXXX.XXXX", Font);
  else if (dt == desc_dyn)
    SetText(Head.mask, kO40, Font);
  else if (dt == units_dyn)
    SetText(Head.mask, kU10, Font);
  for (PtWidget_t* w : {Head.pcu, Head.tag}) ShowField(w, true);
  stack_ptr = 0;
  return Pt_CONTINUE;
}

int SetDispSubtyp_cb(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  int index = static_cast<int>(reinterpret_cast<intptr_t>(data));
  if (index < 0 || index >= 12) return Pt_CONTINUE;
  Dyn_data.subtyp = static_cast<int16_t>(index);
  SetText(Head.dispsubtyp, dyn_subtyp[index]);
  return Pt_CONTINUE;
}

int SetMask_cb(PtWidget_t* widget, void*, PtCallbackInfo_t* info) {
  if (widget != Head.mask) return Pt_CONTINUE;
  if (!info || info->reason_subtype != Pt_CB_ACTIVATE_KEY) {
    PtGiveFocus(widget, nullptr);
    return Pt_CONTINUE;
  }
  std::string mask = PtGetString(widget, Pt_ARG_TEXT_STRING);
  MaskPlaceholder(mask.c_str(), 'X', &Dyn_data);
  // One X for every character but the point (a letter of several bytes too).
  std::string shown;
  for (char c : mask)
    if (c == '.') shown += '.';
    else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) shown += 'X';
  PtSetResource(widget, Pt_ARG_TEXT_STRING, shown.c_str(), 0);
  PtGiveFocus(Apply_wdg ? Apply_wdg : DynWnd, nullptr);
  return Pt_CONTINUE;
}

namespace {

// The letter of a value placeholder by kind and record type.
char ValueLetter(int dt, int type) {
  if (type != 1 && type != 4) return 'S';
  switch (dt) {
    case calc_dyn: return 'c';
    case hlim_dyn: return 'h';
    case llim_dyn: return 'l';
    case hhlim_dyn: return 'H';
    case lllim_dyn: return 'L';
    default: return type == 4 ? 'A' : 'X';
  }
}

}  // namespace

int Apply_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  dyn_header& h = Dyn_data;
  // A kind cleared by a new record type must be chosen again first.
  if (!DynTypeValid(h.dt) || !DynWnd) {
    PtBeep();
    return Pt_CONTINUE;
  }
  // The item's page may have been deleted while the dialog was open: an item being edited is
  // then gone, and a new one has no line to go on. Nothing is made (not the item again where
  // the last click was); the user is told and the dialog closes.
  const bool gone = set_dynamic ? !EditedItemAlive()
                                : NumLine < 0 || NumLine >= kMaxLines || !Parent_wdg[NumLine];
  if (gone) {
    PtNotice(window, nullptr, nullptr, nullptr, "СТРОКИ ЭЛЕМЕНТА БОЛЬШЕ НЕТ\nЭЛЕМЕНТ НЕ СОЗДАН", mFont,
             "ПРОДОЛЖИТЬ", mFont, 0);
    Cancel_cb(nullptr, nullptr, nullptr);
    return Pt_CONTINUE;
  }
  // A calculation is stored as the dialog shows it. A line being replaced has its entry still:
  // the replace ends and the line shows it again, as it is stored. A line inserted and still
  // blank, or a constant not yet entered, would go into the form as an entry the user never
  // made (a copy of the line that moved down, a constant of no value) and the report would
  // compute with it: the user is told which line waits and the dialog stays as it is.
  if (h.dt == calc_dyn && calc_mode) {
    // A constant typed and not yet entered is taken as shown.
    if (!TakeTypedConstant(true)) return Pt_CONTINUE;
    EndCalcReplace();
    if (CalcEntryWaiting()) return Pt_CONTINUE;
  }
  // The item stays where it stands now: the shift pad may have moved it while its dialog was
  // open, and the place it had when the dialog opened is not where the user left it.
  if (set_dynamic)
    if (const dyn_header* now = ItemHeader(Symbol_wdg)) {
      h.x = now->x;
      h.y = now->y;
      h.column = now->column;
    }
  // A description or units item is as wide as its mask and shows nothing else: an emptied mask
  // would make an item of no characters, nothing on the line to click again and nothing in the
  // report. It is told; the dialog stays for a mask.
  if ((h.dt == desc_dyn || h.dt == units_dyn) && Head.mask &&
      !*PtGetString(Head.mask, Pt_ARG_TEXT_STRING)) {
    PtNotice(window, nullptr, nullptr, nullptr, "ПУСТАЯ МАСКА\nЭЛЕМЕНТ ИЗ 0 ЗНАКОВ НЕ ВИДЕН В СТРОКЕ",
             mFont, "ПРОДОЛЖИТЬ", mFont, 0);
    return Pt_CONTINUE;
  }
  dyn_data = &Dyn_data;
  DeBlock();
  const int dt = h.dt;
  std::string mask = Head.mask ? PtGetString(Head.mask, Pt_ARG_TEXT_STRING) : "";
  std::string text;
  if (IsValueKind(dt)) {
    if (dt == calc_dyn) {
      h.db_type = 1;
      Dyn_typ = 1;
      if (set_dynamic) h.count = static_cast<int16_t>(stack_ptr);
    }
    text = MaskPlaceholder(mask.c_str(), ValueLetter(dt, h.db_type), &h);
  } else if (dt == desc_dyn) {
    h.width = static_cast<int8_t>(std::min(Characters(mask.c_str()), kMaskMax));
    h.prec = 0;
    text = First(kO80, h.width);
  } else if (dt == units_dyn) {
    h.width = static_cast<int8_t>(std::min(Characters(mask.c_str()), kMaskMax));
    h.prec = 0;
    text = First(kU10, h.width);
  } else if (!ApplyOtherKind(&text)) {
    AfterApply();  // pages added before it stopped are whole pages, with their title items
    DestroyMarker();
    return Pt_CONTINUE;  // stopped; the dialog stays open
  }
  // The item is shown and reported within its line: one that would run past the line's end
  // (and come out cut in the report) is refused; the dialog stays for a shorter mask.
  const bool editing = set_dynamic && Symbol_wdg && PtWidgetIsAlive(Symbol_wdg);
  const int column = editing ? h.column : startPos;
  const int width = Characters(text.c_str());
  if (column + width > LEN_STRING) {
    if (!editing) Blocking();  // as while a new item's dialog is open
    char say[200];
    std::snprintf(say, sizeof say,
                  "ЭЛЕМЕНТ ИЗ %d ЗНАКОВ С ПОЗИЦИИ %d\nНЕ ПОМЕЩАЕТСЯ В СТРОКУ ИЗ %d ПОЗИЦИЙ", width,
                  column, LEN_STRING);
    PtNotice(window, nullptr, nullptr, nullptr, say, mFont, "ПРОДОЛЖИТЬ", mFont, 0);
    // The pages a multi-line item's tail has made room for stay: they get their title and
    // subtitle items now (a later apply finds them there and copies nothing onto them).
    AfterApply();
    return Pt_CONTINUE;
  }
  DestroyMarker();
  int text_w = FontTextWidth(text.c_str());
  if (dt != hvalue_dyn && dt != text_dyn && TailWidget(&h)) {
    Tail_wdg = TailWidget(&h);
    DestroyTail();
  }
  font_width = ColumnOffset(Font, startPos);
  bool changed = true;  // a new item always changes the form
  if (set_dynamic && Symbol_wdg && PtWidgetIsAlive(Symbol_wdg)) {
    std::string data(reinterpret_cast<const char*>(&h), static_cast<size_t>(dyn_typ_sizes[dt]));
    if (dt == calc_dyn)
      data.append(reinterpret_cast<const char*>(CalcStack), static_cast<size_t>(stack_ptr) * kCalcEntrySize);
    // An item applied as it was changes nothing, and nothing is asked about it on leaving.
    intptr_t was_len = 0;
    const char* was = static_cast<const char*>(PtGetData(Symbol_wdg, Pt_ARG_USER_DATA, &was_len));
    changed = !was || std::string(was, static_cast<size_t>(was_len)) != data ||
              text != PtGetString(Symbol_wdg, Pt_ARG_TEXT_STRING);
    PtSetResource(Symbol_wdg, Pt_ARG_USER_DATA, data.data(), data.size());
    PtSetResource(Symbol_wdg, Pt_ARG_TEXT_STRING, text.c_str(), 0);
    PhArea_t area{};
    PtWidgetArea(Symbol_wdg, &area);
    PhDim_t d{static_cast<unsigned short>(text_w), area.size.h};
    PtSetResource(Symbol_wdg, Pt_ARG_DIM, &d, 0);
    RebuildTail(Symbol_wdg, text, text_w);
  } else {
    h.column = static_cast<uint8_t>(startPos);
    h.x = static_cast<int16_t>(font_width);
    h.y = static_cast<int16_t>(NumLine);
    dyn_text = text.c_str();
    dim_text = text_w;
    PtWidget_t* w = CREATE_WDG();
    dyn_text = "";
    if (w) PtRealizeWidget(w);
  }
  EndCalcEditing();
  CloseDynWnd();
  set_dynamic = 0;
  if (changed) ReportChanged();
  AfterApply();
  return Pt_CONTINUE;
}

int Delete_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  DeBlock();
  EndCalcEditing();
  // The item whose dialog is open, while it is there: its page may have been deleted meanwhile,
  // and a widget made later where it was (an item, a line of a new page) is not it.
  PtWidget_t* item = (set_dynamic ? EditedItemAlive() : Symbol_wdg && PtWidgetIsAlive(Symbol_wdg))
                         ? Symbol_wdg
                         : nullptr;
  // The item selected for moving or copying goes with it (a middle click opens its dialog).
  if (item && item == Copy_wdg) EndObjectMode();
  if (item) {
    const dyn_header* h = ItemHeader(item);
    if (h && (h->dt == hvalue_dyn || h->dt == text_dyn)) {
      Tail_wdg = TailWidget(h);
      DestroyTail();
    }
    PtDestroyWidget(item);
  }
  Symbol_wdg = nullptr;
  set_dynamic = 0;
  CloseDynWnd();
  ReportChanged();
  return Pt_CONTINUE;
}

PtWidget_t* ItemBeingPlaced() {
  if (DynWnd && click_point && !set_dynamic && (Dyn_data.dt == time_dyn || Dyn_data.dt == group_dyn) &&
      Symbol_wdg && PtWidgetIsAlive(Symbol_wdg) && PtWidgetIsClass(Symbol_wdg, PtLabel))
    return Symbol_wdg;
  return nullptr;
}

void CancelItemDialog() {
  if (item_dialog && DynWnd) Cancel_cb(nullptr, nullptr, nullptr);
}

int Cancel_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  DeBlock();
  if (PtWidget_t* placing = ItemBeingPlaced()) {
    PtDestroyWidget(placing);
    Symbol_wdg = nullptr;
  }
  EndCalcEditing();
  CloseDynWnd();
  set_dynamic = 0;
  if (window) {
    PtSetResource(window, Pt_ARG_CURSOR_TYPE, Ph_CURSOR_POINTER, 0);
    PtSetResource(window, Pt_ARG_FLAGS, 0, Pt_BLOCKED);
  }
  return Pt_CONTINUE;
}
