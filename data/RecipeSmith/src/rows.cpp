// RecipeSmith: the entry rows, their editing and the edit menu.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "client/numtext.h"
#include "client/menus.h"
#include "client/paths.h"
#include "data/RecipeSmith/recipesmith.h"
#include "data/recipe/recipe.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvlcolorsel.h"
#include "suite/dvldial.h"
#include "suite/dvlfont.h"
#include "suite/dvlpaths.h"
#include "toolkit/dial.h"
#include "toolkit/qvfilesel.h"
#include "toolkit/qvlist.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"

namespace {

constexpr int kMsgError = 25209, kMsgControlField = 27720, kMsgTargetTooLong = 27749,
              kMsgBadValue = 27569, kMsgOtherDir = 27750;
constexpr int kRowStep = 35, kRowTop = 35, kRowLeft = 5;
constexpr long kCurrentFill = 0xFEFFB1, kGreyFill = 0xC0C0C0;
const char kRowPicture[] = "RecpB_item_wgts.wgtp";

struct Row {
  PtWidget_t* w[ROW_SLOTS];
};

ApDBase_t* gRows = nullptr;

Row* RowOf(const RecipeEntry* e) { return e ? static_cast<Row*>(e->row) : nullptr; }

ApDBase_t* open_widget_db() {
  if (gRows) return gRows;
  std::string local = std::string("../Pict/RecipeSmith/") + kRowPicture;
  gRows = ApOpenDBaseFile(local.c_str());
  if (!gRows) {
    std::string path = std::string(RootPath()) + "/Pict/RecipeSmith/" + kRowPicture;
    gRows = ApOpenDBaseFile(path.c_str());
    if (!gRows) QvSetErrMsg(25000, path.c_str());
  }
  return gRows;
}

bool HasPoint(const RecipeEntry* e) { return !(e->flags & RECP_ENTRY_NO_POINT); }

const char* ServerOf(const RecipeEntry* e) {
  return (e->point.flags & DBSEL_DEFAULT_SERVER_ONLY) ? DefServer : e->point.server;
}

void SetFlags(PtWidget_t* w, long flags, long mask) {
  if (w) PtSetResource(w, Pt_ARG_FLAGS, flags, mask);
}

void ShowCurrent(const RecipeEntry* e) {
  Row* r = RowOf(e);
  if (!r) return;
  bool current = e->number == CurrEntry;
  SetFlags(r->w[ROW_GROUP], current ? long(Pt_SET) : 0L, Pt_SET);
  PtSetResource(r->w[ROW_GROUP], Pt_ARG_FILL_COLOR, current ? kCurrentFill : kGreyFill + 0x101010, 0);
}

std::string AssignText(const RecipeEntry* e) {
  if (HasPoint(e)) return RecpUtf8(make_dbname_str(&e->point));
  if (e->action >= RECP_PANELVIEW) {
    // A program's target: a name or a path, each of its directories in CP866 or in UTF-8.
    std::string t(RecipeTarget(e), strnlen(RecipeTarget(e), kRecipeTargetMax));
    return PathToUtf8(t.c_str());
  }
  return std::string();
}

// The field list of the point's record type, the entry's field selected.
void FillFields(RecipeEntry* e) {
  PtWidget_t* field = RowWidget(e, ROW_FIELD);
  if (!field) return;
  char* list = nullptr;
  if (HasPoint(e) && e->point.record[0]) list = RecordFieldMenu(ServerOf(e), e->point.type_index, 32, nullptr);
  char selected[QV_LIST_SEL_TEXT_MAX + 1];
  std::snprintf(selected, sizeof selected, "%s", e->field ? FieldDefName(e->fieldDef).c_str() : "");
  UpdateListWidgetList(field, list ? list : "", 1, 0, selected, nullptr, 20);
  if (!list || !*list) PtSetResource(field, Pt_ARG_TEXT_STRING, "", 0);
  std::free(list);
}

void update_entry_widgets(RecipeEntry* e, const PhPoint_t* pos, int number) {
  Row* r = RowOf(e);
  if (!r) return;
  if (pos) PtSetResource(r->w[ROW_GROUP], Pt_ARG_POS, pos, 0);
  if (number) PtSetResource(r->w[ROW_NUM], Pt_ARG_TEXT_STRING, std::to_string(number).c_str(), 0);
  char action[QV_LIST_SEL_TEXT_MAX + 1] = "";
  int code = e->action;
  get_dial_item_text2(ActionList, action, &code, 'N', QV_LIST_SEL_TEXT_MAX);
  UpdateListWidgetList(r->w[ROW_ACTION], ActionList, 1, 0, action, nullptr, 14);
  PtSetResource(r->w[ROW_ASSIGN], Pt_ARG_TEXT_STRING, AssignText(e).c_str(), 0);
  FillFields(e);
  setup_entry_data_widget(e);
  SetFlags(r->w[ROW_ACTIVE], (e->flags & RECP_ENTRY_ACTIVE) ? long(Pt_SET) : 0L, Pt_SET);
  const long off = long(Pt_BLOCKED | Pt_GHOST);
  SetFlags(r->w[ROW_FIELD], HasPoint(e) ? 0L : off, off);
  SetFlags(r->w[ROW_ASSIGN], (HasPoint(e) || e->action >= RECP_PANELVIEW) ? 0L : off, off);
  ShowCurrent(e);
  PtRealizeWidget(r->w[ROW_GROUP]);
}

RecipeEntry* EntryOf(void* data) { return static_cast<RecipeEntry*>(data); }

void RefreshKind(RecipeEntry* e) { e->kind = get_entry_data_type(e); }

int entry_selection_cb(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  RecipeEntry* e = EntryOf(data);
  if (!e || e->number == CurrEntry) return Pt_CONTINUE;
  RecipeEntry* old = find_recipe_entry(&Recp, CurrEntry);
  CurrEntry = e->number;
  if (old) ShowCurrent(old);
  ShowCurrent(e);
  return Pt_CONTINUE;
}

int entry_menu_cb(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  display_list_edit_menu(w, EntryOf(data));
  return Pt_CONTINUE;
}

// The pointer button of a press.
unsigned short PressButton(PtCallbackInfo_t* info) {
  const auto* pe = info && info->event ? static_cast<const PhPointerEvent_t*>(PhGetData(info->event)) : nullptr;
  return pe ? pe->buttons : 0;
}

// A press in a row: the menu button opens the edit menu, any other selects the entry.
int row_press_cb(PtWidget_t* w, void* data, PtCallbackInfo_t* info) {
  entry_selection_cb(w, data, info);
  if (PressButton(info) != Ph_BUTTON_MENU) return Pt_CONTINUE;
  entry_menu_cb(w, data, info);
  return Pt_END;
}

void ShowControlRefusal() {
  QvSetErrMsg(kMsgControlField);
  RecpShowError(kMsgError);
}

int action_cb(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  RecipeEntry* e = EntryOf(data);
  auto* cb = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (!e || !cb || info->reason_subtype != Pt_LIST_SELECTION_FINAL) return Pt_CONTINUE;
  const char* tag = get_dial_item_by_index(ActionList, cb->item_pos - 1, 1);
  if (!tag || !*tag) return Pt_CONTINUE;
  int code = std::atoi(tag);
  if (code < 0 || code > RECP_KREL) return Pt_CONTINUE;
  // The action the entry has already: its point, field, target and value stay as set.
  if (code == e->action) return Pt_CONTINUE;
  // A control drives the output with the value field alone: on another field it is refused,
  // and the entry keeps its action, shown again in the list.
  if ((code == RECP_CONTROL || code == RECP_CONTROL_WAIT) && !(e->flags & RECP_ENTRY_NO_POINT) &&
      e->field != 0 && e->field != 1) {
    ShowControlRefusal();
    update_entry_widgets(e, nullptr, 0);
    return Pt_CONTINUE;
  }
  e->action = code;
  if (code < RECP_DELAY) {
    e->flags &= ~RECP_ENTRY_NO_POINT;
  } else {
    e->flags |= RECP_ENTRY_NO_POINT;
    e->field = 1;
    e->point = DbSelectInfo{};
  }
  RefreshKind(e);
  update_entry_widgets(e, nullptr, 0);
  return Pt_CONTINUE;
}

int field_cb(PtWidget_t* w, void* data, PtCallbackInfo_t* info) {
  RecipeEntry* e = EntryOf(data);
  auto* cb = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (!e || !cb || info->reason_subtype != Pt_LIST_SELECTION_FINAL || !e->point.record[0])
    return Pt_CONTINUE;
  char* list = RecordFieldMenu(ServerOf(e), e->point.type_index, 32, nullptr);
  std::string tag = list ? get_dial_item_by_index(list, cb->item_pos - 1, 1) : "";
  std::free(list);
  int field = tag.empty() ? -1 : std::atoi(tag.c_str());
  if (field < 0 || (e->field != 0 && field == e->field)) return Pt_CONTINUE;
  if ((e->action == RECP_CONTROL || e->action == RECP_CONTROL_WAIT) && field != 0 && field != 1) {
    ShowControlRefusal();
    PtSetResource(w, Pt_ARG_TEXT_STRING, RecpUtf8(FieldDefName(e->fieldDef).c_str()).c_str(), 0);
    FillFields(e);
    return Pt_CONTINUE;
  }
  e->field = uint16_t(field);
  if (field == 0 || !get_field_data_fom_server(&e->point, e->fieldDef, field))
    std::memset(e->fieldDef, 0, sizeof e->fieldDef);
  RefreshKind(e);
  e->value[0] = 0;
  setup_entry_data_widget(e);
  return Pt_CONTINUE;
}

// The directory selector's state.
struct DirDialog {
  PtWidget_t* window = nullptr;
  PtWidget_t* tree = nullptr;
  bool done = false;
  std::string result;
};

// While a branch of the tree is read the window waits, blocked.
int state_cb(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  auto* d = static_cast<DirDialog*>(data);
  const bool start = info && info->reason_subtype == Pt_FS_STATE_START;
  if (start) DvlSetWaitCursor(d->window);
  else DvlResetCursor(d->window);
  PtSetResource(d->window, Pt_ARG_FLAGS, start ? long(Pt_BLOCKED) : 0L, Pt_BLOCKED);
  return Pt_CONTINUE;
}

// The button: the current item's full path is the result.
int file_open(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  auto* d = static_cast<DirDialog*>(data);
  const char* current = PtGetString(d->tree, Pt_ARG_FS_SELECTED);
  if (!current || !*current) return Pt_CONTINUE;
  d->result.assign(current, strnlen(current, 294));
  d->done = true;
  return Pt_CONTINUE;
}

int dir_dialog_closing(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  static_cast<DirDialog*>(data)->done = true;
  return Pt_CONTINUE;
}

// Whether a and b name the same directory.
bool SameDirectory(const char* a, const char* b) {
  struct stat sa{}, sb{};
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return std::strcmp(a, b) == 0;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A file of dir chosen in the file selector: its name, which the started program finds in
// dir. A file chosen in another directory is refused with a word (its program would look for
// the name in dir and open another file or none); empty then and when nothing was chosen.
std::string Choose(int mode, const std::string& dir) {
  char d[256], name[49] = "";
  std::snprintf(d, sizeof d, "%s", dir.c_str());
  if (disp_file_select_dial(nullptr, nullptr, nullptr, nullptr, d, name, "*", nullptr, mode, 0) != 1)
    return std::string();
  if (!SameDirectory(d, dir.c_str())) {
    QvSetErrMsg(kMsgOtherDir, name, dir.c_str());
    RecpShowError(kMsgError);
    return std::string();
  }
  return name;
}

int assign_cb(PtWidget_t* button, void* data, PtCallbackInfo_t*) {
  RecipeEntry* e = EntryOf(data);
  if (!e) return Pt_CONTINUE;
  if (HasPoint(e)) {
    char text[81] = "";
    if (!assign_db_rec(button, text, &e->point, nullptr, 1, e->point.record[0] != 0))
      return Pt_CONTINUE;
    if (!e->point.record[0] || e->field == 0 ||
        !get_field_data_fom_server(&e->point, e->fieldDef, e->field))
      std::memset(e->fieldDef, 0, sizeof e->fieldDef);
    RefreshKind(e);
    update_entry_widgets(e, nullptr, 0);
    return Pt_CONTINUE;
  }
  std::string target;
  switch (e->action) {
    case RECP_PANELVIEW: {
      char* menu = BuildMimicMenu(DefServer, 255);
      if (menu && *menu)
        if (const char* tag = DvlDoDialog(button, nullptr, GszFont, menu)) target = tag;
      std::free(menu);
      break;
    }
    case RECP_CURVEWATCH: target = Choose('R', std::string(DovrelTrendPath()) + "/Formats"); break;
    case RECP_REPORTRUN: {
      // A report is a directory of forms: its base name is what ReportRun's -F takes.
      char path[295];
      std::snprintf(path, sizeof path, "%s/reports", DovrelReportPath());
      const std::string root = path;
      if (disp_dir_select_dial(path) == 1 && root != path) {
        const char* slash = std::strrchr(path, '/');
        target = slash ? slash + 1 : path;
      }
      break;
    }
    case RECP_KREL: target = Choose('R', DovrelKrelPath()); break;
    default: return Pt_CONTINUE;
  }
  if (target.empty()) return Pt_CONTINUE;
  // The recipe holds 48 characters of a target; a longer name (a mimic's takes 60) cut would
  // start another program or none: it is refused, the entry's target kept.
  if (target.size() > std::size_t(kRecipeTargetMax)) {
    QvSetErrMsg(kMsgTargetTooLong, target.c_str(), std::to_string(kRecipeTargetMax).c_str());
    RecpShowError(kMsgError);
    return Pt_CONTINUE;
  }
  std::snprintf(RecipeTarget(e), kRecipeTargetMax + 1, "%s", target.c_str());
  PtSetResource(button, Pt_ARG_TEXT_STRING, AssignText(e).c_str(), 0);
  return Pt_CONTINUE;
}

void get_color(PtWidget_t* w, RecipeEntry* e) {
  char title[129], transparent[129], model[129], cancel[129], apply[129];
  Qvmsgtxt(30432, title, nullptr, 128);
  Qvmsgtxt(29935, transparent, nullptr, 128);
  Qvmsgtxt(29987, model, nullptr, 128);
  Qvmsgtxt(30392, cancel, nullptr, 128);
  Qvmsgtxt(30241, apply, nullptr, 128);
  int colour = int(std::strtoul(e->value, nullptr, 10));
  // Cancelled, the entry keeps what it had: one without a colour is not given black.
  if (!DvlRGBColorApplied(GRecpWindow, title, transparent, model, "helv10b", cancel, apply,
                          &colour, 0, nullptr))
    return;
  std::snprintf(e->value, sizeof e->value, "%u", unsigned(colour));
  PtSetResource(w, Pt_ARG_FILL_COLOR, long(colour), 0);
}

// The bytes a value text may take with its terminator: a text field's own length, which
// holds its terminator, within what an entry keeps.
std::size_t ValueCapacity(const RecipeEntry* e) {
  const std::size_t most = kRecipeValueMax + 1;
  if (e->kind != 'S' || !e->field) return most;
  const long length = FieldDefLength(e->fieldDef);
  return length > 0 && std::size_t(length) < most ? std::size_t(length) : most;
}

// Whether a run takes the value text for the entry's kind, read as the run reads it.
bool RunTakes(const RecipeEntry* e, const char* value) {
  // A delay's or a program's text is read by its own rules, not as a field's value; a field
  // the server gave no description of (kind 0) has no kind to read by and takes the value as
  // it did (strchr would find the list's terminator for it).
  if (!HasPoint(e) || e->kind == 0 || !std::strchr("BCUDfILiuT", e->kind) || e->kind == 'C')
    return true;
  RecipeEntry probe = *e;
  probe.flags |= RECP_ENTRY_NO_POINT;  // the value alone: no point looked up
  std::snprintf(probe.value, sizeof probe.value, "%s", value);
  return get_value(&probe) != nullptr;
}

// A whole number's kind: a byte, a colour, an unsigned, a long, a short.
// (kind 0 is no whole number: strchr would find the list's terminator for it)
bool IsWholeKind(int kind) { return kind && std::strchr("BCUuILi", kind); }

// A text typed for a whole number refused, in the words of every whole-number field.
void TellWholeRefused(const std::string& typed) {
  const TypedWholeResult result = TypedTextToWhole(typed.c_str(), LLONG_MIN, LLONG_MAX, nullptr);
  const std::string words = TypedWholeRefusal(result, typed.c_str(), LLONG_MIN, LLONG_MAX);
  std::snprintf(PW_err_msg, sizeof PW_err_msg, "%s", RecpCp866(words.c_str()).c_str());
  RecpShowError(kMsgError);
}

int data_cb(PtWidget_t* w, void* data, PtCallbackInfo_t* info) {
  RecipeEntry* e = EntryOf(data);
  if (!e) return Pt_CONTINUE;
  if (e->kind == 'C') {
    get_color(w, e);
  } else if (e->kind == 'F') {
    bool set = (PtWidgetFlags(w) & Pt_SET) == 0;  // the click toggles it
    SetFlags(w, set ? long(Pt_SET) : 0L, Pt_SET);
    std::snprintf(e->value, sizeof e->value, "%s", set ? "1" : "0");
    PtSetResource(w, Pt_ARG_TEXT_STRING, set ? "1" : "0", 0);
  } else if (info && (info->reason_subtype == Pt_CB_ACTIVATE_KEY ||
                      info->reason_subtype == Pt_CHANGE_ACTIVATE ||
                      info->reason_subtype == Pt_EDIT_ACTIVATE)) {
    // What is stored is what is shown and what a run takes: a text with a sign without a
    // code, longer than the field holds with its terminator, or a value the run refuses (300
    // for a byte, 1e40 for a float, "12:99" for a time) is refused in words here, the typing
    // kept to be mended, rather than saved for every run to refuse.
    std::string text;
    if (!RecpTypedText(PtGetString(w, Pt_ARG_TEXT_STRING), ValueCapacity(e), &text))
      return Pt_CONTINUE;
    char value[kRecipeValueMax + 1];
    std::snprintf(value, sizeof value, "%s", text.c_str());
    const bool trimmed = del_str_space(value, 't', nullptr) > 0;
    if (IsWholeKind(e->kind) &&
        TypedTextToWhole(value, LLONG_MIN, LLONG_MAX, nullptr) == kTypedWholeFraction) {
      TellWholeRefused(RecpUtf8(value));
      return Pt_CONTINUE;
    }
    if (!RunTakes(e, value)) {
      QvSetErrMsg(kMsgBadValue, value);
      RecpShowError(kMsgError);
      return Pt_CONTINUE;
    }
    std::snprintf(e->value, sizeof e->value, "%s", value);
    if (trimmed) PtSetResource(w, Pt_ARG_TEXT_STRING, RecpUtf8(e->value).c_str(), 0);
  }
  return Pt_CONTINUE;
}

int data_verify_cb(PtWidget_t* w, void* data, PtCallbackInfo_t* info) {
  RecipeEntry* e = EntryOf(data);
  auto* cb = info ? static_cast<PtTextCallback_t*>(info->cbdata) : nullptr;
  if (!e || !cb || !cb->text) return Pt_CONTINUE;
  // The inserted part: what the new text has between the common head and tail of the old; a
  // text typed over a selection replaces the selected part (the new text may be shorter).
  const std::string before = PtGetString(w, Pt_ARG_TEXT_STRING), after = cb->text;
  const TextInsertion edit = TextInserted(before, after, cb->cur_insert);
  const std::string& inserted = edit.inserted;
  if (inserted.empty()) return Pt_CONTINUE;  // deletions always pass
  int keep = ZarnDataVerify(inserted.c_str(), int(inserted.size()), e->kind);
  // A fraction typed into a whole number's field stays as typed, with the digits after its
  // separator, to be mended: refused in words as the text becomes one, and again at Enter,
  // nothing stored. Dropping the separator alone made "12,5" read 125.
  const bool whole = IsWholeKind(e->kind);
  if (whole)
    while (keep < int(inserted.size()) &&
           (inserted[keep] == ',' || inserted[keep] == '.' ||
            std::isdigit(static_cast<unsigned char>(inserted[keep]))))
      ++keep;
  const std::string result =
      keep == int(inserted.size()) ? after : edit.KeepingFirst(std::size_t(keep));
  if (keep < int(inserted.size())) {
    cb->doit = 0;
    // The accepted part in place of the insert, the caret after it (where the next key goes).
    if (keep > 0) {
      PtSetResource(w, Pt_ARG_TEXT_STRING, result.c_str(), 0);
      PtSetResource(w, Pt_ARG_CURSOR_POSITION,
                    PtTextCharacters((edit.head + inserted.substr(0, std::size_t(keep))).c_str()), 0);
    }
  }
  if (whole && result.find_first_of(".,") != std::string::npos &&
      before.find_first_of(".,") == std::string::npos)
    TellWholeRefused(result);
  return Pt_CONTINUE;
}

int data_menu_cb(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  RecipeEntry* e = EntryOf(data);
  if (!e) return Pt_CONTINUE;
  if (e->kind == 'C') {
    get_color(w, e);
    return Pt_CONTINUE;
  }
  if (!HasPoint(e) || e->field != 1) return Pt_CONTINUE;
  char work[1025];
  if (!get_status_dial_list(work, sizeof work, &e->point) || !work[0]) return Pt_CONTINUE;
  std::string menu = std::string("<") + e->point.record + ">" + work;
  const char* tag = DvlDoDialog(w, nullptr, "helv12", menu.data());
  if (!tag || !*tag) return Pt_CONTINUE;
  std::snprintf(e->value, sizeof e->value, "%d", std::atoi(tag));
  PtSetResource(w, Pt_ARG_TEXT_STRING, e->value, 0);
  return Pt_CONTINUE;
}

// A press on the value field: the menu button opens the value menu; a click on a flag or a
// colour acts on it; other presses edit the text.
int data_press_cb(PtWidget_t* w, void* data, PtCallbackInfo_t* info) {
  RecipeEntry* e = EntryOf(data);
  if (!e) return Pt_CONTINUE;
  entry_selection_cb(w, data, info);
  if (PressButton(info) == Ph_BUTTON_MENU) {
    data_menu_cb(w, data, info);
    return Pt_END;
  }
  if (e->kind != 'C' && e->kind != 'F') return Pt_CONTINUE;
  data_cb(w, data, info);
  return Pt_END;
}

int active_cb(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  RecipeEntry* e = EntryOf(data);
  if (!e) return Pt_CONTINUE;
  if (PtWidgetFlags(w) & Pt_SET) e->flags |= RECP_ENTRY_ACTIVE;
  else e->flags &= ~RECP_ENTRY_ACTIVE;
  return Pt_CONTINUE;
}

bool MakeRow(RecipeEntry* e, PtWidget_t* items, ApDBase_t* db, const PhPoint_t& pos) {
  static const char* const kNames[] = {"item_group", "item_num",  "item_action", "item_assign",
                                       "item_field", "item_data", "item_active"};
  auto* r = new Row{};
  PtWidget_t* before = PtSetParentWidget(items);
  r->w[ROW_GROUP] = ApCreateWidgetFamily(db, "item_group", pos.x, pos.y, 0, nullptr);
  PtSetParentWidget(before);
  for (int s = ROW_NUM; s <= ROW_ACTIVE; ++s)
    r->w[s] = r->w[ROW_GROUP] ? ApGetWidgetPtr(r->w[ROW_GROUP], kNames[s]) : nullptr;
  for (int s = ROW_GROUP; s <= ROW_ACTIVE; ++s)
    if (!r->w[s]) {
      if (r->w[ROW_GROUP]) PtDestroyWidget(r->w[ROW_GROUP]);
      delete r;
      return false;
    }
  e->row = r;
  // The action and the field are chosen from their lists: a text typed over an item would be
  // shown while the entry keeps the item chosen before.
  PtSetResource(r->w[ROW_ACTION], Pt_ARG_TEXT_FLAGS, 0L, Pt_EDITABLE);
  PtSetResource(r->w[ROW_FIELD], Pt_ARG_TEXT_FLAGS, 0L, Pt_EDITABLE);
  PtAddEventHandler(r->w[ROW_GROUP], Ph_EV_BUT_PRESS, row_press_cb, e);
  PtAddEventHandler(r->w[ROW_NUM], Ph_EV_BUT_PRESS, row_press_cb, e);
  PtAddEventHandler(r->w[ROW_DATA], Ph_EV_BUT_PRESS, data_press_cb, e);
  PtAddCallback(r->w[ROW_ACTION], Pt_CB_SELECTION, action_cb, e);
  PtAddCallback(r->w[ROW_ASSIGN], Pt_CB_ACTIVATE, assign_cb, e);
  PtAddCallback(r->w[ROW_FIELD], Pt_CB_SELECTION, field_cb, e);
  PtAddCallback(r->w[ROW_DATA], Pt_CB_ACTIVATE, data_cb, e);
  PtAddCallback(r->w[ROW_DATA], Pt_CB_MODIFY_VERIFY, data_verify_cb, e);
  PtAddCallback(r->w[ROW_ACTIVE], Pt_CB_ACTIVATE, active_cb, e);
  if (FontGetCoeff(GszFont) > 1) {
    float k = FontGetCoeff(GszFont);
    for (int s = ROW_NUM; s <= ROW_ACTIVE; ++s) {
      PtSetResource(r->w[s], Pt_ARG_TEXT_FONT, GszFont, 0);
      FontChangePropDim(r->w[s], k);
      FontChangePropPosX(r->w[s], k);
    }
  }
  return true;
}

}  // namespace

int disp_dir_select_dial(char* dir) {
  DirDialog d;
  char text[129];
  std::string title = RecpUtf8(Qvmsgtxt(26500, text, nullptr, 128));
  PhDim_t dim{300, 300};
  PtArg_t args[3];
  PtSetArg(&args[0], Pt_ARG_DIM, &dim, 0);
  PtSetArg(&args[1], Pt_ARG_WINDOW_TITLE, title.c_str(), 0);
  PtSetArg(&args[2], Pt_ARG_WINDOW_MANAGED_FLAGS, 0L, Ph_WM_CLOSE);
  d.window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 3, args);
  if (!d.window) return 1;
  PtWidget_t* before = PtSetParentWidget(d.window);
  std::string label = RecpUtf8(Qvmsgtxt(26502, text, nullptr, 128));
  PhPoint_t at{6, 4};
  PhDim_t size{288, 20};
  PtArg_t la[3];
  PtSetArg(&la[0], Pt_ARG_POS, &at, 0);
  PtSetArg(&la[1], Pt_ARG_DIM, &size, 0);
  PtSetArg(&la[2], Pt_ARG_TEXT_STRING, label.c_str(), 0);
  PtCreateWidget(PtLabel, d.window, 3, la);
  at = {6, 26};
  size = {288, 230};
  PtArg_t ta[3];
  PtSetArg(&ta[0], Pt_ARG_POS, &at, 0);
  PtSetArg(&ta[1], Pt_ARG_DIM, &size, 0);
  PtSetArg(&ta[2], Pt_ARG_FS_FLAGS, Pt_FS_DIR_TREE, Pt_FS_DIR_TREE);
  d.tree = PtCreateWidget(PtFileSel, d.window, 3, ta);
  // The reports' directory as the system holds it (CP866, or UTF-8 as on disk).
  DvlFileSelDirectory(d.tree, dir, nullptr);
  std::string open = RecpUtf8(Qvmsgtxt(26501, text, nullptr, 128));
  if (std::size_t amp = open.find('&'); amp != std::string::npos) open.erase(amp, 1);
  at = {100, 264};
  size = {100, 28};
  PtArg_t ba[3];
  PtSetArg(&ba[0], Pt_ARG_POS, &at, 0);
  PtSetArg(&ba[1], Pt_ARG_DIM, &size, 0);
  PtSetArg(&ba[2], Pt_ARG_TEXT_STRING, open.c_str(), 0);
  PtWidget_t* button = PtCreateWidget(PtButton, d.window, 3, ba);
  PtSetParentWidget(before);
  PtAddCallback(d.tree, Pt_CB_FS_STATE, state_cb, &d);
  PtAddCallback(button, Pt_CB_ACTIVATE, file_open, &d);
  PtAddCallback(d.window, Pt_CB_WINDOW_CLOSING, dir_dialog_closing, &d);
  PtSetResource(d.window, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_CLOSE, Ph_WM_CLOSE);
  PtRealizeWidget(d.window);
  PtBlockedList_t* blocked = PtBlockAllWindows(d.window, Ph_CURSOR_NOINPUT, 0);
  while (!d.done && PtWidgetIsAlive(d.window)) PtProcessEvent();
  PtUnblockWindows(blocked);
  if (PtWidgetIsAlive(d.window)) PtDestroyWidget(d.window);
  if (!d.result.empty()) {
    // The tree's paths are UTF-8: a directory is named as it is on disk, each of its names in
    // CP866 or in UTF-8 (a report so named was started by a name ReportRun found no form of).
    char path[4096];
    if (PtFSDiskPath(d.result.c_str(), path, sizeof path) >= 0) std::snprintf(dir, 295, "%s", path);
  }
  return 1;
}

PtWidget_t* RowWidget(const RecipeEntry* e, RowSlot slot) {
  Row* r = RowOf(e);
  return r && slot < ROW_SLOTS ? r->w[slot] : nullptr;
}

bool ZarnIsValidChar(int c, int kind) {
  const bool digit = c >= '0' && c <= '9';
  switch (kind) {
    case 'B': case 'C': case 'U': case 'u': return digit;
    // A decimal comma is taken as the point (the run reads "1,5" as 1.5), not dropped.
    case 'D': case 'f':
      return digit || c == '+' || c == '-' || c == '.' || c == ',' || c == 'E' || c == 'e';
    case 'I': case 'L': case 'i': return digit || c == '+' || c == '-';
    case 'T': return digit || c == 't' || c == '.' || c == '/' || c == ':' || c == '-';
    // A flag is clicked, never typed.
    case 'F': return false;
    // A text, and a field without a kind letter of these (the server gave no description of
    // it): its value field is an editable text that a run takes as it stands, so it takes
    // what is typed; taking nothing left a field nobody could fill.
    default: return true;
  }
}

int ZarnDataVerify(const char* text, int length, int kind) {
  int n = 0;
  while (n < length && text[n] && ZarnIsValidChar(static_cast<unsigned char>(text[n]), kind)) ++n;
  return n;
}

void setup_entry_data_widget(RecipeEntry* e) {
  PtWidget_t* w = RowWidget(e, ROW_DATA);
  if (!w) return;
  const long editable = Pt_EDITABLE;
  PtSetResource(w, Pt_ARG_EDIT_MASK, "", 0);
  SetFlags(w, 0L, Pt_SET);
  switch (e->kind) {
    case 'B': case 'D': case 'I': case 'L': case 'U': case 'f': case 'i': case 'u':
      PtSetResource(w, Pt_ARG_TEXT_FLAGS, editable, editable);
      PtSetResource(w, Pt_ARG_FILL_COLOR, kGreyFill, 0);
      PtSetResource(w, Pt_ARG_MAX_LENGTH, 15L, 0);
      PtSetResource(w, Pt_ARG_TEXT_STRING, RecpUtf8(e->value).c_str(), 0);
      break;
    case 'T':
      PtSetResource(w, Pt_ARG_TEXT_FLAGS, editable, editable);
      PtSetResource(w, Pt_ARG_FILL_COLOR, kGreyFill, 0);
      PtSetResource(w, Pt_ARG_MAX_LENGTH, 30L, 0);
      PtSetResource(w, Pt_ARG_TEXT_STRING, RecpUtf8(e->value).c_str(), 0);
      PtSetResource(w, Pt_ARG_EDIT_MASK, "##/##/## ##:##:##.###", 0);
      break;
    case 'F': {
      bool set = std::strtol(e->value, nullptr, 10) != 0;
      PtSetResource(w, Pt_ARG_TEXT_FLAGS, 0L, editable);
      PtSetResource(w, Pt_ARG_MAX_LENGTH, 1L, 0);
      PtSetResource(w, Pt_ARG_TEXT_STRING, set ? "1" : "0", 0);
      SetFlags(w, set ? long(Pt_SET) : 0L, Pt_SET);
      PtSetResource(w, Pt_ARG_FILL_COLOR, 0xFFFFFFL, 0);
      break;
    }
    case 'C':
      PtSetResource(w, Pt_ARG_TEXT_FLAGS, 0L, editable);
      PtSetResource(w, Pt_ARG_TEXT_STRING, "", 0);
      PtSetResource(w, Pt_ARG_FILL_COLOR,
                    e->value[0] ? long(std::strtoul(e->value, nullptr, 10)) : kGreyFill, 0);
      break;
    default: {
      const long max = long(ValueCapacity(e)) - 1;  // the terminator is not typed
      PtSetResource(w, Pt_ARG_TEXT_FLAGS, editable, editable);
      PtSetResource(w, Pt_ARG_FILL_COLOR, 0xFFFFFFL, 0);
      PtSetResource(w, Pt_ARG_MAX_LENGTH, max, 0);
      PtSetResource(w, Pt_ARG_TEXT_STRING, RecpUtf8(e->value).c_str(), 0);
    }
  }
}

void update_recipe_disp(RecipeHeader* recipe) {
  PtWidget_t* items = RecpFind("Recp_items");
  if (!recipe || !items) return;
  ApDBase_t* db = open_widget_db();
  if (!db) return;
  PhPoint_t pos{kRowLeft, kRowTop};
  int i = 0;
  for (RecipeEntry* e = recipe->head; e && i < recipe->count; e = e->next) {
    ++i;
    if (!e->row && !MakeRow(e, items, db, pos)) {
      std::printf("%s: Error creating widgets ?\n", "RecipeSmith");
      RecpExit(-1);
      return;
    }
    update_entry_widgets(e, &pos, i);
    pos.y = short(pos.y + kRowStep);
  }
  // The scrolled area: a row's height for every entry and one more, at least the visible height,
  // so that rows added after the window opened can be reached.
  PhArea_t shown{};
  PtWidgetArea(items, &shown);
  PhDim_t area{1, static_cast<unsigned short>(std::max<int>((recipe->count + 1) * kRowStep, shown.size.h))};
  PtScrollAreaSize(items, &area);
}

void destroy_entry_widgets(RecipeHeader* recipe, RecipeEntry* e, int number) {
  if (!e) e = find_recipe_entry(recipe, number);
  if (!e) {
    if (number == 0 && recipe)
      for (RecipeEntry* p = recipe->head; p; p = p->next) destroy_entry_widgets(recipe, p, -1);
    return;
  }
  if (Row* r = RowOf(e)) {
    if (r->w[ROW_GROUP]) PtDestroyWidget(r->w[ROW_GROUP]);
    delete r;
    e->row = nullptr;
  }
}

void clear_recipe(RecipeHeader* recipe) {
  if (!recipe) return;
  destroy_entry_widgets(recipe, nullptr, 0);
  RecipeHeader* h = recipe;
  delete_recipe(&h, 0, 0);
  *recipe = RecipeHeader{};
  // A new recipe may be loaded on the node it is made on.
  if (const int node = getnid(); node >= 1 && node <= 256)
    recipe->nodes[(node - 1) / 8] = uint8_t(1u << ((node - 1) % 8));
  CurrEntry = 0;
  update_recipe_disp(recipe);
  update_recipe_hdr_display(recipe);
}

int delete_entry(RecipeHeader* recipe, RecipeEntry* e, int number) {
  if (!e) e = find_recipe_entry(recipe, number);
  if (!e) return recipe ? recipe->count : 0;
  destroy_entry_widgets(recipe, e, e->number);
  RecipeHeader* h = recipe;
  delete_recipe(&h, e->number, 0);
  update_recipe_disp(recipe);
  return recipe->count;
}

void display_list_edit_menu(PtWidget_t* row, RecipeEntry* e) {
  char* text = DvlLoadDialog("RecpItemListEdit");
  if (!text) {
    std::string path = std::string(RootPath()) + "/Dial/RecipeSmith/RecpItemListEdit.dial";
    text = DvlLoadDialog(path.c_str());
  }
  if (!text) return;
  std::string menu = text;
  std::free(text);
  const char* chosen = DvlDoDialog(row ? row : GRecpWindow, nullptr, GszFont, menu.data());
  if (!chosen || !*chosen) return;
  const int tag = std::atoi(chosen);
  // Pasted into an empty recipe, the copy becomes its first entry.
  if (tag == 3 && !e && CPBuffer.number != 0 && Recp.count == 0) {
    e = create_recipe_entry(&Recp, nullptr, 0);
    if (!e) {
      RecpShowError(kMsgError);
      return;
    }
  }
  if (tag >= 1 && tag <= 3 && !e) return;
  switch (tag) {
    case 1:
    case 2:
      CPBuffer = *e;
      CPBuffer.next = CPBuffer.prev = nullptr;
      CPBuffer.row = nullptr;
      if (tag == 2) delete_entry(&Recp, e, e->number);
      return;
    case 3: {
      if (CPBuffer.number == 0) return;
      RecipeEntry keep = *e;
      *e = CPBuffer;
      e->number = keep.number;
      e->next = keep.next;
      e->prev = keep.prev;
      e->row = keep.row;
      break;
    }
    case 4:
    case 5: {
      // After a cut the numbers have gaps, and "after" is a number: the entries are numbered
      // in list order first (as the insertion does after), or the new entry would go behind
      // another entry or at either end. The current entry stays the same one.
      if (e) {
        int16_t n = 0;
        int current = 0;
        for (RecipeEntry* p = Recp.head; p; p = p->next) {
          ++n;
          if (p->number == CurrEntry && !current) current = n;
          p->number = n;
        }
        if (current) CurrEntry = current;
      }
      int after = e ? (tag == 4 ? e->number - 1 : e->number) : 0;
      if (!create_recipe_entry(&Recp, nullptr, after)) {
        RecpShowError(kMsgError);
        return;
      }
      break;
    }
    default: return;
  }
  update_recipe_disp(&Recp);
}

int item_area_menu_cb(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  RecipeEntry* e = Recp.count ? find_recipe_entry(&Recp, CurrEntry) : nullptr;
  display_list_edit_menu(e ? RowWidget(e, ROW_GROUP) : w, e);
  return Pt_CONTINUE;
}
