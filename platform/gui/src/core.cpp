// The widget record: classes, creation, resources kept by code, callbacks, the family,
// realizing and destroying. The Qt side of each class lives in classes.cpp.
#include <QApplication>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "gui_internal.h"

namespace {

// Holds the address of each widget from PtCreateWidget until FreeWidget. Membership is tested by
// address alone, so gui_alive can answer for a pointer whose widget has been freed without reading
// through it. A destroyed widget that still waits to be freed stays in the set; its destroyed flag
// tells it apart.
std::unordered_set<const PtWidget*>& LiveWidgets() {
  static std::unordered_set<const PtWidget*> live;
  return live;
}
// Leads from a Qt object back to the widget it belongs to. Entries come from gui_register_qobject
// and go with gui_forget_qobject; gui_widget_of reads them.
std::unordered_map<const QObject*, PtWidget*>& QtOwners() {
  static std::unordered_map<const QObject*, PtWidget*> owners;
  return owners;
}
// An entry leaves when its widget is destroyed, not when its memory is freed, so PtWidgetByRid
// does not hand out a widget that is waiting in g_graveyard.
std::unordered_map<unsigned long, PtWidget*>& Rids() {
  static std::unordered_map<unsigned long, PtWidget*> rids;
  return rids;
}
// Counts up by one for each widget and is not wound back, so a number is not given to a second
// widget after the first is gone. Starting above 0 leaves 0 free for PtWidgetRid to mean a dead
// widget.
unsigned long g_next_rid = 0x100;
// The parent that Pt_DEFAULT_PARENT stands for in PtCreateWidget. PtCreateWidget moves it to a new
// container, and DestroyFamily moves it off a widget that goes away.
PtWidget* g_current_parent = nullptr;
// Widgets destroyed while callbacks run are freed when the outermost callback returns.
int g_depth_store = 0;
// Another name for the same counter, not a second one: what changes through gui_callback_depth is
// what BuryPending tests.
#define g_callback_depth g_depth_store
// Destroyed widgets whose memory is still held. PtDestroyWidget puts them in, with the buried flag
// keeping each to one entry, and BuryPending frees them.
std::vector<PtWidget*> g_graveyard;

// The records are held by unique_ptr so that their addresses stay the same when the vector grows.
// Class references such as PtButton, and the base pointers between records, are plain pointers to
// them.
std::vector<std::unique_ptr<PtWidgetClassRec>>& AllClasses() {
  static std::vector<std::unique_ptr<PtWidgetClassRec>> classes;
  return classes;
}

// The list owns the record and the caller gets a plain pointer. Nothing takes a record out again,
// so a class reference stays good while the program runs.
PtWidgetClassRec* MakeClass(const char* name, PtWidgetClassRec* base, GuiKind kind, bool container) {
  auto c = std::make_unique<PtWidgetClassRec>();
  c->name = name;
  c->base = base;
  c->kind = kind;
  c->container = container;
  AllClasses().push_back(std::move(c));
  return AllClasses().back().get();
}

// Kinds of the layer's own resource codes.
struct KindRec {
  int kind;
  // What this counts depends on the kind: the bytes of the whole record for a struct, the bytes of
  // one element for an array. For a callback, 1 marks the raw handlers. 0 means there is no fixed
  // size.
  int size;
};
// Gives the kind and size of a code that no class record describes. A code found nowhere here ends
// as a scalar, so a new resource that holds text, a struct or a list must be added to the switch,
// or SetOne would store its address as a number.
KindRec BuiltinKind(GuiKind k, long code) {
  switch (code) {
    case Pt_ARG_AREA: return {Pt_KIND_STRUCT, sizeof(PhArea_t)};
    case Pt_ARG_DIM: return {Pt_KIND_STRUCT, sizeof(PhDim_t)};
    case Pt_ARG_POS:
    case Pt_ARG_ORIGIN:
    case Pt_ARG_SCROLL_AREA_POS: return {Pt_KIND_STRUCT, sizeof(PhPoint_t)};
    case Pt_ARG_FLAGS: case Pt_ARG_RESIZE_FLAGS: case Pt_ARG_ANCHOR_FLAGS: case Pt_ARG_EFLAGS:
    case Pt_ARG_BASIC_FLAGS: case Pt_ARG_LABEL_FLAGS: case Pt_ARG_TEXT_FLAGS:
    case Pt_ARG_CONTAINER_FLAGS: case Pt_ARG_GROUP_FLAGS: case Pt_ARG_WINDOW_STATE:
    case Pt_ARG_WINDOW_MANAGED_FLAGS: case Pt_ARG_WINDOW_NOTIFY_FLAGS:
    case Pt_ARG_WINDOW_RENDER_FLAGS: case Pt_ARG_WINDOW_CURSOR_OVERRIDE:
    case Pt_ARG_MENU_FLAGS: case Pt_ARG_GAUGE_FLAGS: case Pt_ARG_SLIDER_FLAGS:
    case Pt_ARG_LIST_FLAGS: case Pt_ARG_CBOX_FLAGS: case Pt_ARG_GRAPHIC_FLAGS:
    case Pt_ARG_TREE_FLAGS: case Pt_ARG_DIVIDER_FLAGS: case Pt_ARG_SEP_FLAGS:
    case Pt_ARG_SCROLL_CONT_FLAGS: case Pt_ARG_PRINT_FLAGS: case Pt_ARG_FS_FLAGS:
    case Pt_ARG_NUMERIC_FLAGS: case Pt_ARG_REGION_FIELDS: case Pt_ARG_REGION_FLAGS:
    case Pt_ARG_REGION_OPAQUE: case Pt_ARG_REGION_SENSE:
      return {Pt_KIND_FLAGS, 0};
    case Pt_ARG_HELP_TOPIC: case Pt_ARG_TEXT_FONT: case Pt_ARG_TEXT_STRING:
    case Pt_ARG_ACCEL_KEY: case Pt_ARG_EDIT_MASK: case Pt_ARG_TITLE: case Pt_ARG_TITLE_FONT:
    case Pt_ARG_WINDOW_TITLE: case Pt_ARG_MENU_TITLE_FONT: case Pt_ARG_MENU_TITLE:
    case Pt_ARG_MENU_FONT: case Pt_ARG_BITMAP_CAPS: case Pt_ARG_BITMAP_TEXT:
    case Pt_ARG_GAUGE_FONT: case Pt_ARG_GAUGE_VALUE_SUFFIX: case Pt_ARG_SLIDER_LABEL_TL:
    case Pt_ARG_LIST_FONT: case Pt_ARG_PG_CURRENT: case Pt_ARG_FONT_NAME:
    case Pt_ARG_FONT_SAMPLE: case Pt_ARG_FS_ROOT_DIR: case Pt_ARG_FS_FILE_SPEC:
    case Pt_ARG_FS_TREE_ROOT: case Pt_ARG_FS_FORMAT: case Pt_ARG_FS_LBL_NAME: case Pt_ARG_FS_LBL_SIZE:
    case Pt_ARG_FS_LBL_DATE: case Pt_ARG_FS_LBL_PERMISSIONS: case Pt_ARG_FS_LBL_OWNER:
    case Pt_ARG_FS_LBL_GROUP: case Pt_ARG_FS_SELECTED: case Pt_ARG_NUMERIC_PREFIX:
    case Pt_ARG_NUMERIC_SUFFIX: case Pt_ARG_NUMERIC_TEXT_FONT: case Pt_ARG_BALLOON_TEXT:
      return {Pt_KIND_STRING, 0};
    case Pt_ARG_USER_DATA: return {Pt_KIND_ALLOC, 1};
    case Pt_ARG_DASH_LIST: return {Pt_KIND_ARRAY, 1};
    case Pt_ARG_POINTS: return {Pt_KIND_ARRAY, sizeof(PhPoint_t)};
    case Pt_ARG_SELECTION_INDEXES: return {Pt_KIND_ARRAY, sizeof(unsigned short)};
    case Pt_ARG_LIST_COLUMN_POS: return {Pt_KIND_ARRAY, sizeof(PtListColumn_t)};
    case Pt_ARG_DIVIDER_SIZES: return {Pt_KIND_ARRAY, sizeof(short)};
    // The size stays 0 because SetOne and FillGet treat this code separately and do not take it
    // from here.
    case Pt_ARG_ITEMS: return {Pt_KIND_ARRAY, 0};  // strings
    case Pt_ARG_DATA: case Pt_ARG_LABEL_IMAGE: case Pt_ARG_ARM_IMAGE:
    case Pt_ARG_RAW_DRAW_F: case Pt_ARG_RAW_EXTENT_F: case Pt_ARG_RAW_INIT_F:
    case Pt_ARG_RAW_CONNECT_F: case Pt_ARG_RAW_CALC_OPAQUE_F: case Pt_ARG_REGION_HANDLE:
    case Pt_ARG_PRINT_CONTEXT: case Pt_ARG_BITMAP_COLORS: case Pt_ARG_LABEL_BALLOON:
      return {Pt_KIND_POINTER, 0};
    case Pt_CB_DESTROYED: case Pt_CB_HOTKEY: case Pt_CB_REALIZED: case Pt_CB_BLOCKED:
    case Pt_CB_UNREALIZED: case Pt_CB_ARM: case Pt_CB_ACTIVATE: case Pt_CB_DISARM:
    case Pt_CB_LOST_FOCUS: case Pt_CB_GOT_FOCUS: case Pt_CB_REPEAT: case Pt_CB_MENU:
    case Pt_CB_MODIFY_VERIFY: case Pt_CB_TEXT_CHANGED: case Pt_CB_MENU_BUTTON:
    case Pt_CB_ONOFF_NEW_VALUE: case Pt_CB_RESIZE: case Pt_CB_WINDOW: case Pt_CB_WINDOW_CLOSING:
    case Pt_CB_SLIDER_MOVE: case Pt_CB_SELECTION: case Pt_CB_LIST_INPUT:
    case Pt_CB_CBOX_ACTIVATE: case Pt_CB_CBOX_CLOSE: case Pt_CB_TREE_STATE:
    case Pt_CB_TREE_SELECTION: case Pt_CB_DIVIDER_DRAG: case Pt_CB_SCROLLED:
    case Pt_CB_PG_PANEL_SWITCHING: case Pt_CB_FONT_MODIFY: case Pt_CB_TIMER_ACTIVATE:
    case Pt_CB_PRINT: case Pt_CB_PRINT_CANCEL: case Pt_CB_FS_SELECTION: case Pt_CB_FS_STATE:
    case Pt_CB_NUMERIC_CHANGED:
      return {Pt_KIND_CALLBACK, 0};
    // The 1 tells SetOne that the value points to PtRawCallback_t records, which carry an event
    // mask, and not to PtCallback_t records.
    case Pt_CB_RAW: return {Pt_KIND_CALLBACK, 1};
    default: break;
  }
  if (code >= Pt_ARG_PRINT_LABEL_FIRST && code <= Pt_ARG_PRINT_LABEL_LAST) return {Pt_KIND_STRING, 0};
  // The same codes have two kinds: on a PtNumericFloat, Pt_ARG_NUMERIC_VALUE is a double passed by
  // address, while on a PtNumericInteger it falls through to a scalar passed as the number itself.
  if (k == GuiKind::NumericFloat &&
      (code == Pt_ARG_NUMERIC_VALUE || code == Pt_ARG_NUMERIC_MIN || code == Pt_ARG_NUMERIC_MAX ||
       code == Pt_ARG_NUMERIC_INCREMENT))
    return {Pt_KIND_DOUBLE, 0};
  return {Pt_KIND_SCALAR, 0};
}

// Searches from the class up to its bases and stops at the first match, so a class's own record
// hides one with the same code further up. Null means that BuiltinKind and the built-in defaults
// decide.
const PtResourceRec_t* ClassResource(const PtWidgetClassRec* c, long code) {
  for (; c; c = c->base)
    for (const PtResourceRec_t& r : c->resources)
      if (r.type == code) return &r;
  return nullptr;
}

// The surface is reported gone while the widget still holds it, and the address leaves LiveWidgets
// before the memory is released, so gui_alive answers false from then on. Call it once per widget:
// BuryPending is the caller that sees to this.
void FreeWidget(PtWidget* w) {
  gui_draw_surface_gone(w->surface.get());
  LiveWidgets().erase(w);
  w->magic = 0;
  delete w;
}

void DestroyFamily(PtWidget* w);

}  // namespace

// ---- classes ----
PtWidgetClassRef_t PtBasic, PtContainer, PtWindow, PtButton, PtLabel, PtText, PtMultiText,
    PtComboBox, PtList, PtGenList, PtTree, PtMenu, PtMenuButton, PtMenuBar, PtSeparator,
    PtToggleButton, PtOnOffButton, PtNumericInteger, PtNumericFloat, PtSlider, PtGroup, PtPane,
    PtScrollContainer, PtRaw, PtBitmap, PtRect, PtLine, PtEllipse, PtDivider, PtPanelGroup, PtTab,
    PtFileSel, PtPrintSel, PtFontSel, PtTimer, PtRegion, RtProgress, PtOSContainer, PtUpDown;

namespace {
// Fills the class globals while static objects are being built. The order of the lines matters,
// because MakeClass copies the base pointer as it is at that moment: PtButton made before PtLabel
// would get a null base, and the walks up the chain would end too early.
struct ClassTable {
  ClassTable() {
    PtBasic = MakeClass("PtBasic", nullptr, GuiKind::Basic, false);
    PtContainer = MakeClass("PtContainer", PtBasic, GuiKind::Container, true);
    PtWindow = MakeClass("PtWindow", PtContainer, GuiKind::Window, true);
    PtLabel = MakeClass("PtLabel", PtBasic, GuiKind::Label, false);
    PtButton = MakeClass("PtButton", PtLabel, GuiKind::Button, false);
    PtText = MakeClass("PtText", PtLabel, GuiKind::Text, false);
    PtMultiText = MakeClass("PtMultiText", PtText, GuiKind::MultiText, false);
    PtGenList = MakeClass("PtGenList", PtBasic, GuiKind::GenList, false);
    PtList = MakeClass("PtList", PtGenList, GuiKind::List, false);
    // Derived from PtContainer but not marked as a container, so creating one leaves the current
    // parent alone and the widgets created next do not land inside it. The numeric and selector
    // classes do the same.
    PtComboBox = MakeClass("PtComboBox", PtContainer, GuiKind::ComboBox, false);
    PtTree = MakeClass("PtTree", PtGenList, GuiKind::Tree, false);
    PtMenu = MakeClass("PtMenu", PtContainer, GuiKind::Menu, true);
    PtMenuButton = MakeClass("PtMenuButton", PtButton, GuiKind::MenuButton, false);
    PtMenuBar = MakeClass("PtMenuBar", PtContainer, GuiKind::MenuBar, true);
    PtSeparator = MakeClass("PtSeparator", PtBasic, GuiKind::Separator, false);
    PtToggleButton = MakeClass("PtToggleButton", PtButton, GuiKind::ToggleButton, false);
    PtOnOffButton = MakeClass("PtOnOffButton", PtButton, GuiKind::OnOffButton, false);
    PtNumericInteger = MakeClass("PtNumericInteger", PtContainer, GuiKind::NumericInteger, false);
    PtNumericFloat = MakeClass("PtNumericFloat", PtContainer, GuiKind::NumericFloat, false);
    PtSlider = MakeClass("PtSlider", PtBasic, GuiKind::Slider, false);
    PtGroup = MakeClass("PtGroup", PtContainer, GuiKind::Group, true);
    PtPane = MakeClass("PtPane", PtContainer, GuiKind::Pane, true);
    // Drawn off screen first: every container here is, so it is a plain container.
    PtOSContainer = MakeClass("PtOSContainer", PtContainer, GuiKind::Container, true);
    PtScrollContainer = MakeClass("PtScrollContainer", PtContainer, GuiKind::ScrollContainer, true);
    PtRaw = MakeClass("PtRaw", PtBasic, GuiKind::Raw, false);
    PtBitmap = MakeClass("PtBitmap", PtBasic, GuiKind::Bitmap, false);
    PtRect = MakeClass("PtRect", PtBasic, GuiKind::Rect, false);
    PtLine = MakeClass("PtLine", PtBasic, GuiKind::Line, false);
    PtEllipse = MakeClass("PtEllipse", PtBasic, GuiKind::Ellipse, false);
    PtDivider = MakeClass("PtDivider", PtContainer, GuiKind::Divider, true);
    PtPanelGroup = MakeClass("PtPanelGroup", PtContainer, GuiKind::PanelGroup, true);
    // Shares its kind with PtPanelGroup, so code that switches on the kind treats both alike;
    // PtWidgetIsClass still tells them apart by the record.
    PtTab = MakeClass("PtTab", PtPanelGroup, GuiKind::PanelGroup, true);
    PtFileSel = MakeClass("PtFileSel", PtGenList, GuiKind::FileSel, false);
    PtUpDown = MakeClass("PtUpDown", PtBasic, GuiKind::UpDown, false);
    PtPrintSel = MakeClass("PtPrintSel", PtContainer, GuiKind::PrintSel, false);
    PtFontSel = MakeClass("PtFontSel", PtContainer, GuiKind::FontSel, false);
    // Has no base at all, so PtWidgetIsA with PtBasic gives 0 for a timer.
    PtTimer = MakeClass("PtTimer", nullptr, GuiKind::Timer, false);
    PtRegion = MakeClass("PtRegion", PtContainer, GuiKind::Region, true);
    RtProgress = MakeClass("RtProgress", PtBasic, GuiKind::Progress, false);
  }
};
ClassTable g_class_table;
}  // namespace

const char* PtWidgetClassName(PtWidgetClassRef_t cls) { return cls ? cls->name.c_str() : ""; }
// Compares names in the order the classes were made and returns the first match. A custom class
// created under a name already taken is therefore reached only through the reference
// PtCreateWidgetClass returned.
PtWidgetClassRec* gui_class_lookup(const char* name) {
  if (!name) return nullptr;
  for (auto& c : AllClasses())
    if (c->name == name) return c.get();
  return nullptr;
}
PtWidgetClassRef_t PtWidgetClassByName(const char* name) { return gui_class_lookup(name); }
PtWidgetClassRef_t PtWidgetClass(const PtWidget_t* w) { return gui_alive(w) ? w->cls : nullptr; }
// Matches the exact class only. For a PtButton widget, asking for PtLabel gives 0 here but 1 from
// PtWidgetIsA, which climbs from PtButton to PtLabel to PtBasic.
int PtWidgetIsClass(const PtWidget_t* w, PtWidgetClassRef_t cls) {
  return gui_alive(w) && cls && w->cls == cls;
}
int PtWidgetIsA(const PtWidget_t* w, PtWidgetClassRef_t cls) {
  if (!gui_alive(w)) return 0;
  for (PtWidgetClassRec* c = w->cls; c; c = c->base)
    if (c == cls) return 1;
  return 0;
}
PtWidgetClassRef_t PtWidgetClassBase(PtWidgetClassRef_t cls) { return cls ? cls->base : nullptr; }
// Compares the kind and does not climb to the bases: a PtList is not of kind GenList although
// PtGenList is its base. A custom class takes over the kind of its base and so does match. Only
// null is caught here, so w must not have been freed.
bool gui_is_a(const PtWidget* w, GuiKind kind) { return w && w->cls->kind == kind; }

// The new class takes over the kind and the container mark of its base, and so the built-in
// behaviour chosen by kind. Records and methods are copied, but pointers inside the records, such
// as the text of a string default, are read again later and must outlive the class. Methods of the
// base are not merged in; the callers find them by climbing the chain.
PtWidgetClassRef_t PtCreateWidgetClass(PtWidgetClassRef_t base, const char* name,
                                       const PtResourceRec_t* resources, int nresources,
                                       const PtClassMethods_t* methods) {
  if (!base) base = PtContainer;
  PtWidgetClassRec* c = MakeClass(name ? name : "PtCustom", base, base->kind, base->container);
  for (int i = 0; i < nresources && resources; ++i) c->resources.push_back(resources[i]);
  if (methods) c->methods = *methods;
  return c;
}

// The block only grows, and new room is filled with zeros, so the first call hands out a cleared
// state. A later call that asks for more may move the block, which makes pointers from earlier
// calls invalid.
void* PtWidgetClassState(PtWidget_t* w, size_t size) {
  if (!gui_alive(w)) return nullptr;
  if (w->class_state.size() < size) w->class_state.resize(size, 0);
  return w->class_state.data();
}

// Returns the counter itself and not a copy, so that a caller can raise and lower the depth
// BuryPending looks at.
int& gui_callback_depth() { return g_depth_store; }

// ---- registry ----
bool gui_alive(const PtWidget* w) {
  // The order of the tests matters: the set is searched by address first, and destroyed is read
  // only once the address is known to belong to a widget still in memory. Swapping them would read
  // freed memory for a stale pointer.
  return w && w != Pt_NO_PARENT && LiveWidgets().count(w) && !w->destroyed;
}
int PtWidgetIsAlive(const PtWidget_t* w) { return gui_alive(w) ? 1 : 0; }
// Climbs from the object through its Qt parents to the nearest registered one, so an inner part of
// a Qt widget leads to the widget that owns it. If that owner is dead the answer is null; the
// search does not go on to an ancestor further out.
PtWidget* gui_widget_of(const QObject* o) {
  for (; o; o = o->parent()) {
    auto it = QtOwners().find(o);
    if (it != QtOwners().end()) return gui_alive(it->second) ? it->second : nullptr;
  }
  return nullptr;
}
void gui_register_qobject(QObject* o, PtWidget* w) { QtOwners()[o] = w; }
void gui_forget_qobject(QObject* o) { QtOwners().erase(o); }
// The widgets without a parent, in the order they were added. Siblings uses this list as their
// family list, so brothers and order work for them as they do for children.
std::vector<PtWidget*>& gui_top_widgets() {
  static std::vector<PtWidget*> tops;
  return tops;
}
// Needs no test for life, because DestroyFamily erases the entry right after it sets destroyed.
PtWidget_t* PtWidgetByRid(unsigned long rid) {
  auto it = Rids().find(rid);
  return it == Rids().end() ? nullptr : it->second;
}

// ---- values ----
GuiValue* gui_find(PtWidget* w, long type) {
  auto it = w->res.find(type);
  return it == w->res.end() ? nullptr : &it->second;
}

// A record of the widget's class comes before the built-in table, so a custom class can give a
// known code another kind. SizeOf follows the same order, which keeps kind and size from the same
// source.
int gui_kind_of(PtWidget* w, long type) {
  if (const PtResourceRec_t* r = ClassResource(w->cls, type)) return r->kind;
  return BuiltinKind(w->cls->kind, type).kind;
}
static int SizeOf(PtWidget* w, long type) {
  if (const PtResourceRec_t* r = ClassResource(w->cls, type)) return r->size;
  return BuiltinKind(w->cls->kind, type).size;
}

// Looks at stored values only and falls back on the caller's dflt; PtGetLong is the one that falls
// back on the class default. A stored double is cut toward zero, so 2.9 reads as 2.
long gui_long(PtWidget* w, long type, long dflt) {
  GuiValue* v = gui_find(w, type);
  if (!v) return dflt;
  if (v->kind == Pt_KIND_DOUBLE) return (long)v->dbl;
  if (v->kind == Pt_KIND_POINTER) return (long)(intptr_t)v->ptr;
  return v->num;
}
// The pointer leads into the stored value and lasts until that value is changed. Allocated data
// can be read as text because SetOne puts a zero after it.
const char* gui_str(PtWidget* w, long type, const char* dflt) {
  GuiValue* v = gui_find(w, type);
  if (!v) return dflt;
  if (v->kind == Pt_KIND_STRING) return v->str.c_str();
  if (v->kind == Pt_KIND_ALLOC) return v->bytes.empty() ? "" : v->bytes.data();
  return dflt;
}
// Records a value without calling mod_f or gui_apply, unlike SetOne, so the Qt side is not touched
// and no class method runs. For a double resource both dbl and num are filled, so readers of
// either field agree.
void gui_store_long(PtWidget* w, long type, long value) {
  GuiValue& v = w->res[type];
  v.kind = gui_kind_of(w, type);
  if (v.kind == Pt_KIND_DOUBLE) v.dbl = (double)value;
  v.num = value;
}
void gui_store_string(PtWidget* w, long type, const char* s) {
  GuiValue& v = w->res[type];
  v.kind = Pt_KIND_STRING;
  v.str = s ? s : "";
}
void gui_store_double(PtWidget* w, long type, double d) {
  GuiValue& v = w->res[type];
  v.kind = Pt_KIND_DOUBLE;
  v.dbl = d;
  v.num = (long)d;
}

// Class defaults: what a resource reads as before it is set.
static bool DefaultValue(PtWidget* w, long type, GuiValue* out) {
  // Once a class record describes the code, it alone decides. Its struct, array, allocated, double
  // and callback kinds have no default and give false, even where the switch below has one for the
  // same code.
  if (const PtResourceRec_t* r = ClassResource(w->cls, type)) {
    out->kind = r->kind;
    if (r->kind == Pt_KIND_STRING) {
      if (r->deflt) out->str = (const char*)r->deflt;
      return true;
    }
    if (r->kind == Pt_KIND_SCALAR || r->kind == Pt_KIND_FLAGS) {
      out->num = (long)r->deflt;
      return true;
    }
    if (r->kind == Pt_KIND_POINTER) {
      out->ptr = (void*)r->deflt;
      return true;
    }
    return false;
  }
  GuiKind k = w->cls->kind;
  out->kind = BuiltinKind(k, type).kind;
  switch (type) {
    case Pt_ARG_COLOR: out->num = 0x000000; return true;
    case Pt_ARG_SELECTION_FILL_COLOR: out->num = kDefaultSelectionFill; return true;
    case Pt_ARG_FILL_COLOR:
      // Chosen by kind and not by descent: a PtButton gets 0xC8C8C8, while a PtLabel, its base
      // class, falls through to the last value. A custom class gets the colour of the base whose
      // kind it took.
      out->num = (k == GuiKind::Text || k == GuiKind::MultiText || k == GuiKind::List ||
                  k == GuiKind::GenList || k == GuiKind::Tree)
                     ? 0xFFFFFF
                     : (k == GuiKind::Window || k == GuiKind::Button || k == GuiKind::MenuButton ||
                        k == GuiKind::ToggleButton || k == GuiKind::OnOffButton || k == GuiKind::Menu ||
                        k == GuiKind::MenuBar || k == GuiKind::Pane)
                           ? 0xC8C8C8
                           : 0xFFFFFFFF;  // transparent
      return true;
    case Pt_ARG_CURSOR_TYPE: out->num = k == GuiKind::Text ? Ph_CURSOR_INSERT : Ph_CURSOR_INHERIT; return true;
    case Pt_ARG_BORDER_WIDTH:
      out->num = (k == GuiKind::Label || k == GuiKind::Window || k == GuiKind::Group ||
                  k == GuiKind::Container || k == GuiKind::Separator || k == GuiKind::Raw ||
                  k == GuiKind::Rect || k == GuiKind::Line || k == GuiKind::Ellipse ||
                  k == GuiKind::Timer || k == GuiKind::Region || k == GuiKind::Bitmap)
                     ? 0 : 2;
      return true;
    case Pt_ARG_TEXT_FONT:
      out->str = (k == GuiKind::Text || k == GuiKind::MultiText) ? "TextFont09" : "helv12";
      return true;
    case Pt_ARG_WINDOW_RENDER_FLAGS: out->num = 0x73F0; return true;
    case Pt_ARG_WINDOW_MANAGED_FLAGS: out->num = 0xFFFF; return true;
    case Pt_ARG_WINDOW_NOTIFY_FLAGS: out->num = 0; return true;
    case Pt_ARG_TEXT_FLAGS: out->num = Pt_EDITABLE | Pt_INSERT_MODE; return true;
    case Pt_ARG_GAUGE_MAXIMUM: out->num = 100; return true;
    case Pt_ARG_SLIDER_INCREMENT: out->num = 1; return true;
    case Pt_ARG_NUMERIC_MAX:
      // The value must go into the field that fits the kind BuiltinKind gives: readers look at dbl
      // for a float widget and at num for an integer one.
      if (k == GuiKind::NumericFloat) out->dbl = 1e9; else out->num = 2147483647L;
      return true;
    case Pt_ARG_NUMERIC_MIN:
      if (k == GuiKind::NumericFloat) out->dbl = -1e9; else out->num = -2147483647L;
      return true;
    case Pt_ARG_NUMERIC_INCREMENT:
      if (k == GuiKind::NumericFloat) out->dbl = 1.0; else out->num = 1;
      return true;
    case Pt_ARG_NUMERIC_PRECISION: out->num = 2; return true;
    case Pt_ARG_VISIBLE_COUNT: out->num = 0; return true;
    case Pt_ARG_GROUP_ORIENTATION: out->num = Pt_GROUP_HORIZONTAL; return true;
    case Pt_ARG_MENU_FLAGS: out->num = 0; return true;
    default: break;
  }
  return false;
}

// ---- creating ----
PtWidget_t* PtSetParentWidget(PtWidget_t* w) {
  // Returns the parent that was set before, so a caller can put it back afterwards. It may have
  // died meanwhile; passing it in again is fine, since a widget that is not alive is stored as
  // null and the next default parent is then none.
  PtWidget* old = g_current_parent;
  g_current_parent = gui_alive(w) ? w : nullptr;
  return old;
}
PtWidget_t* PtGetParentWidget(void) { return gui_alive(g_current_parent) ? g_current_parent : nullptr; }

// Registers the widget, makes or postpones its Qt side, then lets class defaults, the caller's
// arguments and the initialize methods work on it in that order. With Pt_DEFAULT_PARENT and no
// current parent the widget becomes a top one. A parent that is given but not alive creates
// nothing and returns null.
PtWidget_t* PtCreateWidget(PtWidgetClassRef_t cls, PtWidget_t* parent, int nargs, const PtArg_t* args) {
  gui_ensure_init();
  if (!cls) return nullptr;
  if (parent == Pt_DEFAULT_PARENT) parent = PtGetParentWidget();
  else if (parent == Pt_NO_PARENT) parent = nullptr;
  else if (!gui_alive(parent)) return nullptr;
  PtWidget* w = new PtWidget;
  w->cls = cls;
  w->parent = parent;
  w->rid = g_next_rid++;
  // Must come before the Qt side and the class methods: PtSetResources and the other calls they
  // may make refuse a widget that gui_alive does not find in this set.
  LiveWidgets().insert(w);
  Rids()[w->rid] = w;
  if (parent) parent->children.push_back(w);
  else gui_top_widgets().push_back(w);
  // A toggle takes the operator's clicks and keys until a program clears its Pt_SELECTABLE.
  if (cls->kind == GuiKind::ToggleButton || cls->kind == GuiKind::OnOffButton) {
    // Written straight into the store, because the Qt side does not exist yet, and ahead of the
    // arguments, so that a Pt_ARG_FLAGS among them can still clear the bit.
    GuiValue& f = w->res[Pt_ARG_FLAGS];
    f.kind = Pt_KIND_FLAGS;
    f.num |= Pt_SELECTABLE;
  }
  // A widget whose Qt side is put off is only marked here; PtRealizeWidget calls
  // gui_lazy_create_family before it lays the family out.
  if (gui_lazy_wait(parent, cls)) w->qt_pending = true;
  else gui_create_qt(w);
  // Defaults of the custom classes, base first.
  std::vector<PtWidgetClassRec*> chain;
  for (PtWidgetClassRec* c = cls; c; c = c->base) chain.push_back(c);
  // The chain was gathered from the class up to its root, so walking it backwards runs the base
  // first and lets a derived class override what its base set.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if ((*it)->methods.defaults_f) (*it)->methods.defaults_f(w);
  // Comes after the defaults so that the caller's values win, and before initialize_f so that the
  // methods see the final ones.
  PtSetResources(w, nargs, args);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if ((*it)->methods.initialize_f && gui_alive(w)) (*it)->methods.initialize_f(w);
  // A class method or a callback may have destroyed the widget during creation. The caller then
  // gets null instead of a dead pointer.
  if (!gui_alive(w)) return nullptr;
  if (cls->kind == GuiKind::PrintSel) gui_print_sel_build(w);
  // A created container becomes the parent of the widgets created next.
  if (cls->container && cls->kind != GuiKind::Menu) g_current_parent = w;
  if (parent && parent->realized) {
    // Children of realized parents wait for their own realize, as the programs expect.
  }
  return w;
}

// ---- resources ----
static bool g_boundary_wanted = false;
// Once a handler with Ph_EV_BOUNDARY in its mask has been added, this stays true, also after that
// handler is removed.
bool gui_boundary_wanted() { return g_boundary_wanted; }
// Every raw handler is added through here, whether it comes as a resource or from
// PtAddEventHandler, so that the boundary mark is not missed.
static void AddRaw(PtWidget* w, const PtRawCallback_t& r) {
  w->raw.push_back(r);
  if (r.event_mask & Ph_EV_BOUNDARY) g_boundary_wanted = true;
}
// Stores one argument: finds its kind, seeds a fresh entry with the default, writes the value in
// the way of that kind, then tells the class through mod_f and the Qt side through gui_apply. What
// value and len mean differs with the kind.
static int SetOne(PtWidget* w, const PtArg_t& a) {
  long type = a.type;
  int kind = gui_kind_of(w, type);
  // Geometry aliases: the area sets position and size.
  if (type == Pt_ARG_AREA && a.value) {
    PhArea_t area;
    std::memcpy(&area, (const void*)a.value, sizeof area);
    // The area itself is not stored. Position and size go through SetOne one by one, so each is
    // kept and applied under its own code, and ReadValue puts the area together again when asked.
    PtArg_t two[2];
    PtSetArg(&two[0], Pt_ARG_POS, &area.pos, 0);
    PtSetArg(&two[1], Pt_ARG_DIM, &area.size, 0);
    SetOne(w, two[0]);
    return SetOne(w, two[1]);
  }
  GuiValue& v = w->res[type];
  // A kind of 0 is taken as not set yet. The default has to be in place before a masked change:
  // clearing bit 0x1 of Pt_ARG_WINDOW_MANAGED_FLAGS must turn 0xFFFF into 0xFFFE, not leave 0.
  if (v.kind == 0) {
    GuiValue d;
    if (DefaultValue(w, type, &d)) v = d;
  }
  v.kind = kind;
  switch (kind) {
    case Pt_KIND_SCALAR: v.num = (long)a.value; v.len = a.len; break;
    case Pt_KIND_FLAGS: {
      // For flags, len is the mask of the bits to change, and 0 means all of them. With 0x3
      // stored, value 0x4 and mask 0x6 give (0x3 & ~0x6) | 0x4 = 0x5: bit 0x1 is outside the mask
      // and survives.
      unsigned long mask = a.len ? (unsigned long)a.len : ~0UL;
      v.num = (long)(((unsigned long)v.num & ~mask) | ((unsigned long)a.value & mask));
      break;
    }
    case Pt_KIND_STRING: v.str = a.value ? (const char*)a.value : ""; break;
    case Pt_KIND_STRUCT: {
      int size = SizeOf(w, type);
      // A class record may leave the size at 0; the length given with the value then sets it.
      if (!size) size = (int)a.len;
      v.bytes.assign(size, 0);
      // A value given with a length shorter than the record (a picture file's list of fewer
      // numbers) fills that much of it; the rest stays 0.
      const int given = a.len > 0 && a.len < size ? (int)a.len : size;
      if (a.value && size > 0) std::memcpy(v.bytes.data(), (const void*)a.value, given);
      v.len = size;
      // A null value fills the size with zeros and also clears dim_set, so the widget no longer
      // counts as having a size of its own.
      if (type == Pt_ARG_DIM) w->dim_set = a.value != 0;
      break;
    }
    case Pt_KIND_ALLOC: {
      const char* p = (const char*)a.value;
      if (!p) { v.bytes.clear(); v.len = 0; break; }
      // Without a length the data is taken as text and its terminator is counted: "ab" gives n =
      // 3, and v.len is 3 while bytes holds 4 with the extra zero. With a length of 2 they are 2
      // and 3.
      size_t n = a.len > 0 ? (size_t)a.len : std::strlen(p) + 1;
      v.bytes.assign(p, p + n);
      v.bytes.push_back(0);  // a terminator past the data, so text data reads as a string
      v.len = (intptr_t)n;
      break;
    }
    case Pt_KIND_ARRAY: {
      if (type == Pt_ARG_ITEMS) {
        v.items.clear();
        const char* const* items = (const char* const*)a.value;
        for (intptr_t i = 0; items && i < a.len; ++i) v.items.push_back(items[i] ? items[i] : "");
        // The pointers are taken only after the last string is in, because a growing vector moves
        // its strings and would leave earlier pointers stale. They belong to these copies, so the
        // caller's own list may go away after the call.
        v.item_ptrs.clear();
        for (auto& s : v.items) v.item_ptrs.push_back(s.c_str());
        v.len = (intptr_t)v.items.size();
        break;
      }
      int esize = SizeOf(w, type);
      if (esize <= 0) esize = 1;
      // The length counts elements, not bytes: three points copy 3 * sizeof(PhPoint_t) bytes and
      // v.len becomes 3. A null value or a length of 0 empties the array.
      size_t n = a.value && a.len > 0 ? (size_t)a.len : 0;
      v.bytes.assign(n * esize, 0);
      if (n) std::memcpy(v.bytes.data(), (const void*)a.value, n * esize);
      v.len = (intptr_t)n;
      break;
    }
    case Pt_KIND_POINTER: v.ptr = (void*)a.value; v.len = a.len; break;
    case Pt_KIND_DOUBLE:
      // The value is the address of a double, since the number itself would not pass through the
      // integer argument unharmed. A null address keeps the default or the earlier value.
      if (a.value) v.dbl = *(const double*)a.value;
      v.num = (long)v.dbl;
      break;
    case Pt_KIND_CALLBACK: {
      // Raw handlers go to w->raw, where gui_deliver_raw looks, and not into this entry's
      // callbacks.
      if (SizeOf(w, type) == 1 && type == Pt_CB_RAW) {  // raw handlers
        const PtRawCallback_t* r = (const PtRawCallback_t*)a.value;
        int n = a.len > 0 ? (int)a.len : 1;
        for (int i = 0; r && i < n; ++i) AddRaw(w, r[i]);
        break;
      }
      const PtCallback_t* cb = (const PtCallback_t*)a.value;
      // A length of 0 means a single record. Unlike the other kinds, setting a callback resource
      // adds to what is there; entries without a function are left out because gui_invoke calls
      // event_f without testing it.
      int n = a.len > 0 ? (int)a.len : 1;
      for (int i = 0; cb && i < n; ++i)
        if (cb[i].event_f) v.callbacks.push_back(cb[i]);
      break;
    }
  }
  // Runs after the value is stored, so the method reads the new one. It may destroy the widget,
  // which is why gui_alive is asked again before the Qt side is updated.
  if (const PtResourceRec_t* r = ClassResource(w->cls, type))
    if (r->mod_f) r->mod_f(w, type);
  if (gui_alive(w)) gui_apply(w, type);
  return 0;
}

// Arguments take effect one by one in the order given, so a later one for the same code wins. If a
// method destroys the widget midway, the rest is dropped and -1 comes back, with the earlier ones
// already applied.
int PtSetResources(PtWidget_t* w, int nargs, const PtArg_t* args) {
  if (!gui_alive(w)) return -1;
  for (int i = 0; i < nargs && args; ++i) {
    if (!gui_alive(w)) return -1;
    SetOne(w, args[i]);
  }
  return 0;
}
int PtSetResource(PtWidget_t* w, long type, intptr_t value, intptr_t len) {
  PtArg_t a;
  PtSetArg(&a, type, value, len);
  return PtSetResources(w, 1, &a);
}

// A value for reading: the stored one or the class default (kept so pointers stay valid).
static GuiValue* ReadValue(PtWidget* w, long type) {
  // Worked out anew on every read, as the area is not kept by SetOne. It is copied into the store
  // only so that the pointer handed to the caller has somewhere to live; the next read writes over
  // it.
  if (type == Pt_ARG_AREA) {
    PhArea_t area{};
    PtWidgetArea(w, &area);
    GuiValue& v = w->res[Pt_ARG_AREA];
    v.kind = Pt_KIND_STRUCT;
    v.bytes.assign((const char*)&area, (const char*)&area + sizeof area);
    v.len = sizeof area;
    return &v;
  }
  if (type == Pt_ARG_DIM && !gui_find(w, Pt_ARG_DIM)) {
    PhArea_t area{};
    PtWidgetArea(w, &area);
    GuiValue& v = w->res[Pt_ARG_DIM];
    v.kind = Pt_KIND_STRUCT;
    v.bytes.assign((const char*)&area.size, (const char*)&area.size + sizeof area.size);
    v.len = sizeof area.size;
    return &v;
  }
  if (type == Pt_ARG_FLAGS) {
    GuiValue& v = w->res[Pt_ARG_FLAGS];
    v.kind = Pt_KIND_FLAGS;
    // The realized bit is taken from w->realized at each read, so whatever a program stored in
    // that bit is overruled.
    v.num = w->realized ? (v.num | Pt_REALIZED) : (v.num & ~Pt_REALIZED);
    return &v;
  }
  // A generic list's first row in view and the number of rows it shows follow its scrolling.
  if ((type == Pt_ARG_TOP_ITEM_POS || type == Pt_ARG_VISIBLE_COUNT) &&
      gui_is_a(w, GuiKind::GenList)) {
    long top = 0, visible = 0;
    gui_genlist_view(w, &top, &visible);
    GuiValue& v = w->res[type];
    v.kind = Pt_KIND_SCALAR;
    v.num = type == Pt_ARG_TOP_ITEM_POS ? top : visible;
    return &v;
  }
  // Reading a print selector's context puts the operator's choices into it.
  if (type == Pt_ARG_PRINT_CONTEXT && w->cls->kind == GuiKind::PrintSel) gui_print_sel_store(w);
  if (GuiValue* v = gui_find(w, type)) return v;
  GuiValue d;
  // Unset positions read as a point of zeros, so a caller that follows the returned pointer finds
  // a record there and not null.
  if (type == Pt_ARG_POS || type == Pt_ARG_ORIGIN || type == Pt_ARG_SCROLL_AREA_POS) {
    d.kind = Pt_KIND_STRUCT;
    d.bytes.assign(sizeof(PhPoint_t), 0);
    d.len = sizeof(PhPoint_t);
  } else if (!DefaultValue(w, type, &d)) {
    // With no default the value is empty but still has the right kind, so that FillGet takes the
    // proper branch: a string reads as "" and an array as null with length 0.
    d.kind = gui_kind_of(w, type);
  }
  GuiValue& v = w->res[type];
  v = d;
  return &v;
}

static void FillGet(PtWidget* w, PtArg_t& a) {
  GuiValue* v = ReadValue(w, a.type);
  intptr_t result = 0, len = v->len;
  void* where = nullptr;
  switch (v->kind) {
    case Pt_KIND_SCALAR:
    case Pt_KIND_FLAGS: result = v->num; where = &v->num; break;
    case Pt_KIND_DOUBLE: where = &v->dbl; result = (intptr_t)where; break;
    // The length of a string leaves out the terminator.
    case Pt_KIND_STRING: where = (void*)v->str.c_str(); result = (intptr_t)where; len = (intptr_t)v->str.size(); break;
    case Pt_KIND_STRUCT:
    case Pt_KIND_ALLOC:
      where = v->bytes.empty() ? nullptr : v->bytes.data();
      result = (intptr_t)where;
      break;
    case Pt_KIND_ARRAY:
      if (a.type == Pt_ARG_ITEMS) where = v->item_ptrs.empty() ? nullptr : (void*)v->item_ptrs.data();
      else where = v->bytes.empty() ? nullptr : v->bytes.data();
      result = (intptr_t)where;
      break;
    case Pt_KIND_POINTER: where = v->ptr; result = (intptr_t)where; break;
    case Pt_KIND_CALLBACK: {
      // The chain gets its full size before it is linked, because the next pointers lead to its
      // own elements and growing it would move them. For two callbacks, element 0 points to
      // element 1, which ends with null. It is rebuilt on each read, so a chain from an earlier
      // read must not be kept.
      v->cb_chain.assign(v->callbacks.size(), PtCallbackList_t{});
      for (size_t i = 0; i < v->callbacks.size(); ++i) {
        v->cb_chain[i].cb = v->callbacks[i];
        v->cb_chain[i].next = i + 1 < v->callbacks.size() ? &v->cb_chain[i + 1] : nullptr;
      }
      where = v->cb_chain.empty() ? nullptr : v->cb_chain.data();
      result = (intptr_t)where;
      len = (intptr_t)v->callbacks.size();
      break;
    }
  }
  // Two ways to answer. With value 0 the result goes into the argument itself. Otherwise value is
  // the address of a pointer variable that is made to point at the stored data, and len, if not 0,
  // is the address that receives the length. In the second way a scalar arrives as a pointer to
  // the stored long, not as the number.
  if (a.value == 0) {
    a.value = result;
    a.len = len;
  } else {
    *(void**)a.value = where;
    if (a.len) *(intptr_t*)a.len = len;
  }
}

int PtGetResources(PtWidget_t* w, int nargs, PtArg_t* args) {
  if (!gui_alive(w)) return -1;
  for (int i = 0; i < nargs && args; ++i) FillGet(w, args[i]);
  return 0;
}
// Insists on an address for the result, since a null one would make FillGet put the answer into
// the local argument, where it would be lost.
int PtGetResource(PtWidget_t* w, long type, void* value, intptr_t len) {
  if (!gui_alive(w) || !value) return -1;
  PtArg_t a;
  PtSetArg(&a, type, value, len);
  FillGet(w, a);
  return 0;
}
// Reads through ReadValue, so an unset resource gives its class default, or 0 where there is none.
long PtGetLong(PtWidget_t* w, long type) {
  if (!gui_alive(w)) return 0;
  GuiValue* v = ReadValue(w, type);
  if (v->kind == Pt_KIND_DOUBLE) return (long)v->dbl;
  if (v->kind == Pt_KIND_POINTER) return (long)(intptr_t)v->ptr;
  return v->num;
}
double PtGetDouble(PtWidget_t* w, long type) {
  if (!gui_alive(w)) return 0;
  GuiValue* v = ReadValue(w, type);
  return v->kind == Pt_KIND_DOUBLE ? v->dbl : (double)v->num;
}
const char* PtGetString(PtWidget_t* w, long type) {
  if (!gui_alive(w)) return "";
  GuiValue* v = ReadValue(w, type);
  if (v->kind == Pt_KIND_STRING) return v->str.c_str();
  if (v->kind == Pt_KIND_ALLOC && !v->bytes.empty()) return v->bytes.data();
  return "";
}
// QString counts UTF-16 units, not bytes or characters: a two-byte letter such as é counts as 1,
// while a four-byte emoji counts as 2. Null counts as 0.
long PtTextCharacters(const char* utf8) {
  // The fields place their caret in the units of the string they hold.
  return utf8 ? (long)QString::fromUtf8(utf8).size() : 0;
}
// Leaves value at 0 so that FillGet returns the result in the argument. The data still belongs to
// the widget and must not be freed; for a scalar or flags the pointer is the number itself.
const void* PtGetData(PtWidget_t* w, long type, intptr_t* len) {
  if (!gui_alive(w)) return nullptr;
  PtArg_t a;
  PtSetArg(&a, type, 0, 0);
  FillGet(w, a);
  if (len) *len = a.len;
  return (const void*)a.value;
}
int PtWidgetHasResource(const PtWidget_t* w, long type) {
  return gui_alive(w) && const_cast<PtWidget*>(w)->res.count(type) ? 1 : 0;
}
long PtWidgetFlags(PtWidget_t* w) { return PtGetLong(w, Pt_ARG_FLAGS); }

// ---- callbacks ----
int PtAddCallback(PtWidget_t* w, long type, PtCallbackF_t fn, void* data) {
  PtCallback_t cb{fn, data};
  return PtAddCallbacks(w, type, &cb, 1);
}
// Duplicates are kept: a function added twice with the same data runs twice, and PtRemoveCallback
// takes out only the first match at each call.
int PtAddCallbacks(PtWidget_t* w, long type, const PtCallback_t* list, int n) {
  if (!gui_alive(w) || !list) return -1;
  GuiValue& v = w->res[type];
  v.kind = Pt_KIND_CALLBACK;
  for (int i = 0; i < n; ++i)
    if (list[i].event_f) v.callbacks.push_back(list[i]);
  return 0;
}
// Function and data must both match, so one function registered for two objects can be taken off
// for one of them. Returns -1 when nothing matches.
int PtRemoveCallback(PtWidget_t* w, long type, PtCallbackF_t fn, void* data) {
  if (!gui_alive(w)) return -1;
  GuiValue* v = gui_find(w, type);
  if (!v) return -1;
  auto& c = v->callbacks;
  auto it = std::find_if(c.begin(), c.end(), [&](const PtCallback_t& x) { return x.event_f == fn && x.data == data; });
  if (it == c.end()) return -1;
  c.erase(it);
  return 0;
}
int PtRemoveAllCallbacks(PtWidget_t* w, long type) {
  if (!gui_alive(w)) return -1;
  if (GuiValue* v = gui_find(w, type)) v->callbacks.clear();
  return 0;
}
bool gui_has_callbacks(PtWidget* w, long type) {
  GuiValue* v = gui_alive(w) ? gui_find(w, type) : nullptr;
  return v && !v->callbacks.empty();
}

// While a callback is running nothing is freed, since functions further up the stack may still
// hold pointers to the dead widgets.
static void BuryPending() {
  if (g_callback_depth > 0) return;
  std::vector<PtWidget*> dead;
  // The list is emptied before anything is freed, so if freeing a widget leads back here, the
  // inner call does not meet the same widgets again.
  dead.swap(g_graveyard);
  for (PtWidget* w : dead) FreeWidget(w);
}
void gui_bury_pending() { BuryPending(); }

// Runs the callbacks in the order they were added, until one returns Pt_END or the widget dies. A
// dead widget or an empty list gives Pt_CONTINUE.
int gui_invoke(PtWidget* w, long type, unsigned long subtype, PhEvent_t* ev, void* cbdata) {
  if (!gui_alive(w)) return Pt_CONTINUE;
  GuiValue* v = gui_find(w, type);
  if (!v || v->callbacks.empty()) return Pt_CONTINUE;
  // Because of the copy, a callback added during the round first runs at the next invocation, and
  // one removed during the round still runs in this one.
  std::vector<PtCallback_t> list = v->callbacks;  // callbacks may change the list
  PtCallbackInfo_t info{(unsigned long)type, subtype, ev, cbdata};
  int result = Pt_CONTINUE;
  // Covers the loop, so a widget that a callback destroys waits in g_graveyard and is not freed
  // beneath the calls still running.
  GuiCallbackScope depth;
  for (const PtCallback_t& cb : list) {
    if (!gui_alive(w)) break;
    int r = cb.event_f(w, cb.data, &info);
    if (r == Pt_END) { result = Pt_END; break; }
  }
  return result;
}
// The reason comes from type, whatever info says; only the subtype, event and data are taken over
// from it.
int PtInvokeCallbackList(PtWidget_t* w, long type, PtCallbackInfo_t* info) {
  if (!info) return gui_invoke(w, type, 0, nullptr, nullptr);
  return gui_invoke(w, type, info->reason_subtype, info->event, info->cbdata);
}

int PtAddEventHandler(PtWidget_t* w, unsigned long mask, PtCallbackF_t fn, void* data) {
  if (!gui_alive(w) || !fn) return -1;
  AddRaw(w, PtRawCallback_t{mask, fn, data});
  return 0;
}
int PtAddEventHandlers(PtWidget_t* w, const PtRawCallback_t* h, int n) {
  if (!gui_alive(w) || !h) return -1;
  for (int i = 0; i < n; ++i) AddRaw(w, h[i]);
  return 0;
}
// The mask must equal the one used when adding. A handler added for two event types at once is not
// found by naming one of them, and part of a mask cannot be taken off.
int PtRemoveEventHandler(PtWidget_t* w, unsigned long mask, PtCallbackF_t fn, void* data) {
  if (!gui_alive(w)) return -1;
  auto& r = w->raw;
  auto it = std::find_if(r.begin(), r.end(), [&](const PtRawCallback_t& x) {
    return x.event_mask == mask && x.event_f == fn && x.data == data;
  });
  if (it == r.end()) return -1;
  r.erase(it);
  return 0;
}

// Runs each handler whose mask shares a bit with the event's type. The event must not be null, as
// its type and subtype are read. The list is copied for the same reason as in gui_invoke.
int gui_deliver_raw(PtWidget* w, PhEvent_t* ev) {
  if (!gui_alive(w) || w->raw.empty()) return Pt_CONTINUE;
  std::vector<PtRawCallback_t> list = w->raw;
  PtCallbackInfo_t info{(unsigned long)Pt_CB_RAW, ev->subtype, ev, nullptr};
  int result = Pt_CONTINUE;
  GuiCallbackScope depth;
  for (const PtRawCallback_t& r : list) {
    if (!(r.event_mask & ev->type)) continue;
    if (!gui_alive(w)) break;
    int rc = r.event_f(w, r.data, &info);
    // Both Pt_END and Pt_HALT stop the round and are passed back unchanged, so the caller can tell
    // them apart. In gui_invoke only Pt_END stops it.
    if (rc == Pt_END || rc == Pt_HALT) { result = rc; break; }
  }
  return result;
}

int PtAddHotkeyHandler(PtWidget_t* w, unsigned long key_sym, unsigned long key_mods, short,
                       void* data, PtCallbackF_t fn) {
  if (!gui_alive(w)) return -1;
  w->hotkeys.push_back(GuiHotkey{key_sym, key_mods, data, fn});
  return 0;
}
// All four of key, modifiers, data and function must match. The short parameter is not looked at,
// here or when adding.
int PtRemoveHotkeyHandler(PtWidget_t* w, unsigned long key_sym, unsigned long key_mods, short,
                          void* data, PtCallbackF_t fn) {
  if (!gui_alive(w)) return -1;
  auto& h = w->hotkeys;
  auto it = std::find_if(h.begin(), h.end(), [&](const GuiHotkey& k) {
    return k.key_sym == key_sym && k.key_mods == key_mods && k.data == data && k.fn == fn;
  });
  if (it == h.end()) return -1;
  h.erase(it);
  return 0;
}

// ---- family ----
PtWidget_t* PtWidgetParent(const PtWidget_t* w) { return gui_alive(w) ? w->parent : nullptr; }
// This is the first entry of the list, the child added earliest. PtWidgetBrotherInFront steps from
// it through the list until it reaches the one PtWidgetChildBack returns.
PtWidget_t* PtWidgetChildFront(const PtWidget_t* w) {
  return gui_alive(w) && !w->children.empty() ? w->children.front() : nullptr;
}
PtWidget_t* PtWidgetChildBack(const PtWidget_t* w) {
  return gui_alive(w) && !w->children.empty() ? w->children.back() : nullptr;
}
// Returns the live list and not a copy, so the reference must not be held across calls that
// create, move or destroy brothers.
static const std::vector<PtWidget*>& Siblings(const PtWidget* w) {
  return w->parent ? w->parent->children : gui_top_widgets();
}
PtWidget_t* PtWidgetBrotherInFront(const PtWidget_t* w) {
  if (!gui_alive(w)) return nullptr;
  auto& s = Siblings(w);
  auto it = std::find(s.begin(), s.end(), w);
  return it != s.end() && it + 1 != s.end() ? *(it + 1) : nullptr;
}
PtWidget_t* PtWidgetBrotherBehind(const PtWidget_t* w) {
  if (!gui_alive(w)) return nullptr;
  auto& s = Siblings(w);
  auto it = std::find(s.begin(), s.end(), w);
  return it != s.end() && it != s.begin() ? *(it - 1) : nullptr;
}
// One step of a walk that visits a widget before its children. With root R holding A and B, and A
// holding A1, the calls starting from null give R, A, A1, B and then null. It keeps no state, so
// cur must still be alive when the next step is asked for.
PtWidget_t* PtWidgetFamily(PtWidget_t* root, PtWidget_t* cur) {
  if (!gui_alive(root)) return nullptr;
  if (!cur) return root;
  if (!gui_alive(cur)) return nullptr;
  if (!cur->children.empty()) return cur->children.front();
  // Climbs until a widget with a further brother is found: from A1, which has none, to A, whose
  // brother is B. Stopping at root keeps the walk out of root's own brothers, and the parent test
  // keeps it from crossing to another top widget.
  for (PtWidget* w = cur; w && w != root; w = w->parent) {
    PtWidget* next = PtWidgetBrotherInFront(w);
    if (next && w->parent) return next;
  }
  return nullptr;
}
// The family of root in the order of PtWidgetFamily, in one pass (PtWidgetFamily looks each
// widget up among its brothers, which is slow for a menu of many thousands of items).
std::vector<PtWidget*> gui_family(PtWidget* root) {
  std::vector<PtWidget*> out;
  if (!gui_alive(root)) return out;
  out.push_back(root);
  // Each entry pairs a widget with the index of its next child to visit.
  std::vector<std::pair<PtWidget*, size_t>> open{{root, 0}};
  while (!open.empty()) {
    PtWidget* at = open.back().first;
    size_t next = open.back().second;
    if (next < at->children.size()) {
      ++open.back().second;
      PtWidget* c = at->children[next];
      out.push_back(c);
      open.emplace_back(c, 0);
    } else {
      open.pop_back();
    }
  }
  return out;
}
// The nearest window or menu, starting with the widget itself, or else the topmost ancestor.
PtWidget_t* PtFindDisjoint(PtWidget_t* w) {
  for (; gui_alive(w); w = w->parent)
    if (w->cls->kind == GuiKind::Window || w->cls->kind == GuiKind::Menu || !w->parent) return w;
  return nullptr;
}
PtWidget_t* PtGetWindow(PtWidget_t* w) {
  for (PtWidget* p = w; gui_alive(p); p = p->parent)
    if (p->cls->kind == GuiKind::Window) return p;
  return nullptr;
}
unsigned long PtWidgetRid(const PtWidget_t* w) { return gui_alive(w) ? w->rid : 0; }
const char* ApName(const PtWidget_t* w) { return gui_alive(w) ? w->name.c_str() : ""; }
void ApSetName(PtWidget_t* w, const char* name) {
  if (gui_alive(w)) w->name = name ? name : "";
}
// Returns the first match in the order of PtWidgetFamily, root included, so among equal names the
// earlier one is found. A null root searches the family of each top widget in turn.
PtWidget_t* ApGetWidgetPtr(PtWidget_t* root, const char* name) {
  if (!name) return nullptr;
  if (!root) {
    for (PtWidget* top : gui_top_widgets())
      if (PtWidget* f = ApGetWidgetPtr(top, name)) return f;
    return nullptr;
  }
  for (PtWidget* w = PtWidgetFamily(root, nullptr); w; w = PtWidgetFamily(root, w))
    if (w->name == name) return w;
  return nullptr;
}

// ---- realizing ----
// The walks of a family go down with a list of their own, not by calling themselves: a family
// nested many thousands deep (a damaged list built into sub-menus) must not exhaust the stack.
static void RealizeFamily(PtWidget* root) {
  // The flag marks the widget the walk started from, which may be a menu; menus met further down
  // are subject to the test below.
  std::vector<std::pair<PtWidget*, bool>> open{{root, true}};
  while (!open.empty()) {
    auto [w, top] = open.back();
    open.pop_back();
    if (!gui_alive(w) || w->realized) continue;
    // Menus come up on their own realize, not with the widget that holds them.
    // A sub-menu of a menu's item comes up with that menu.
    if (!top && w->cls->kind == GuiKind::Menu && !(w->parent && w->parent->action)) continue;
    // Only flags are set in this pass, with no callbacks, so by the time the first realized
    // callback runs the whole family already counts as realized.
    w->realized = true;
    // Pushed in reverse because the last entry is taken first, which makes the children come up in
    // list order.
    for (auto c = w->children.rbegin(); c != w->children.rend(); ++c) open.emplace_back(*c, false);
  }
}
static void NotifyRealized(PtWidget* root) {
  std::vector<PtWidget*> open{root};
  while (!open.empty()) {
    PtWidget* w = open.back();
    open.pop_back();
    // Menus that RealizeFamily passed over are not realized, so neither they nor what they hold
    // are reported.
    if (!gui_alive(w) || !w->realized) continue;
    // Only the nearest class that has the method is called. A derived class that wants its base's
    // work done has to call it itself.
    for (PtWidgetClassRec* c = w->cls; c; c = c->base)
      if (c->methods.realized_f) { c->methods.realized_f(w); break; }
    gui_invoke(w, Pt_CB_REALIZED, 0, nullptr, nullptr);
    // The children as the callbacks left them.
    if (gui_alive(w)) open.insert(open.end(), w->children.rbegin(), w->children.rend());
  }
}
int PtRealizeWidget(PtWidget_t* w) {
  gui_ensure_init();
  if (!gui_alive(w)) return -1;
  if (w->realized) return 0;
  // Returns success without doing anything yet: the flag is set when RealizeFamily comes down from
  // the parent. Windows and menus do not wait for their parents.
  if (w->parent && !w->parent->realized && w->cls->kind != GuiKind::Window &&
      w->cls->kind != GuiKind::Menu) {
    // Realized with its parent later.
    return 0;
  }
  // The order matters: put-off Qt sides are created first, the flags are set before layout and the
  // Qt step, and callbacks come last, when everything is in place.
  gui_lazy_create_family(w);
  RealizeFamily(w);
  gui_layout(w);
  gui_realize_qt(w);
  NotifyRealized(w);
  return 0;
}
// Children before their parent.
static void UnrealizeFamily(PtWidget* root, bool notify) {
  struct Open {
    PtWidget* w;
    std::vector<PtWidget*> children;  // as they were when the walk came down
    size_t next;
  };
  if (!gui_alive(root) || !root->realized) return;
  std::vector<Open> open;
  open.push_back({root, root->children, 0});
  while (!open.empty()) {
    Open& at = open.back();
    if (at.next < at.children.size()) {
      // The index moves on before push_back, which may move the whole list and leave the reference
      // at stale; the loop then starts over and fetches it again.
      PtWidget* c = at.children[at.next++];
      if (gui_alive(c) && c->realized) open.push_back({c, c->children, 0});
      continue;
    }
    PtWidget* w = at.w;
    open.pop_back();
    // Asked again, because the callbacks of the children may have destroyed or unrealized this
    // widget meanwhile.
    if (!gui_alive(w) || !w->realized) continue;
    // Cleared before the callbacks, so one that unrealizes the same widget again finds nothing to
    // do instead of starting a second round.
    w->realized = false;
    if (notify) {
      for (PtWidgetClassRec* c = w->cls; c; c = c->base)
        if (c->methods.unrealize_f) { c->methods.unrealize_f(w); break; }
      gui_invoke(w, Pt_CB_UNREALIZED, 0, nullptr, nullptr);
    }
  }
}
int PtUnrealizeWidget(PtWidget_t* w) {
  if (!gui_alive(w)) return -1;
  if (!w->realized) return 0;
  gui_unrealize_qt(w);
  UnrealizeFamily(w, true);
  return 0;
}
// The callbacks on the way down may destroy the widget; PtRealizeWidget tests for that and returns
// -1.
int PtReRealizeWidget(PtWidget_t* w) {
  if (!gui_alive(w)) return -1;
  if (w->realized) {
    gui_unrealize_qt(w);
    UnrealizeFamily(w, true);
  }
  return PtRealizeWidget(w);
}
int PtWidgetIsRealized(const PtWidget_t* w) { return gui_alive(w) && w->realized ? 1 : 0; }

// ---- destroying ----
namespace {
// The widget and its family, children before their parent. top: the widget PtDestroyWidget was
// given, which leaves its parent's children; the others go with their parent, whose list is
// emptied once (one by one would take the square of the number of children).
void DestroyFamily(PtWidget* root, bool root_top) {
  struct Open {
    PtWidget* w;
    bool top;
    std::vector<PtWidget*> children;  // as they were when the walk came down
    size_t next;
  };
  std::vector<Open> open;
  open.push_back({root, root_top, root->children, 0});
  while (!open.empty()) {
    Open& at = open.back();
    if (at.next < at.children.size()) {
      PtWidget* c = at.children[at.next++];
      if (gui_alive(c)) open.push_back({c, false, c->children, 0});
      continue;
    }
    PtWidget* w = at.w;
    const bool top = at.top;
    open.pop_back();
    // What the children's callbacks did not destroy stays (a child moved here meanwhile).
    w->children.erase(std::remove_if(w->children.begin(), w->children.end(),
                                     [](PtWidget* c) { return c->destroyed; }),
                      w->children.end());
    // The unrealized callbacks run before the destroyed ones, and both while the widget still
    // counts as alive, so they can read its resources.
    if (w->realized) UnrealizeFamily(w, true);
    gui_invoke(w, Pt_CB_DESTROYED, 0, nullptr, nullptr);
    for (PtWidgetClassRec* c = w->cls; c; c = c->base)
      if (c->methods.destroy_f) { c->methods.destroy_f(w); break; }
    // Set only after the callbacks, because gui_invoke does nothing for a destroyed widget. From
    // here gui_alive is false, though the memory stays until FreeWidget.
    w->destroyed = true;
    // Falls back to the parent if that one is not destroyed, so that widgets created next with
    // Pt_DEFAULT_PARENT do not go into a dead container.
    if (g_current_parent == w) g_current_parent = w->parent && !w->parent->destroyed ? w->parent : nullptr;
    Rids().erase(w->rid);
    if (top) {
      auto& s = w->parent ? w->parent->children : gui_top_widgets();
      s.erase(std::remove(s.begin(), s.end(), w), s.end());
    }
    w->children.clear();
  }
}
}  // namespace

int PtDestroyWidget(PtWidget_t* w) {
  if (!gui_alive(w)) return -1;
  gui_destroy_qt(w);  // the Qt widgets of the whole family go with their parent
  // Taken before any callback runs, because the walk empties the lists of children and the family
  // could not be found through them afterwards.
  std::vector<PtWidget*> family = gui_family(w);
  {
    // Keeps the depth up while the callbacks run. Were a nested PtDestroyWidget to free widgets at
    // once, the family list would hold stale pointers when its flags are read below.
    GuiCallbackScope destroying(/*bury=*/false);  // the family's destroy callbacks run here
    DestroyFamily(w, true);
  }
  // A member a destroy callback destroyed on its own (a selector's window, destroyed with the
  // owner it belongs to) is there already: each is freed once; one a callback moved out of the
  // family before the walk reached it lives on.
  for (PtWidget* f : family)
    if (f->destroyed && !f->buried) {
      f->buried = true;
      g_graveyard.push_back(f);
    }
  // Frees at once when no callback is running. Called from inside one, it leaves the widgets in
  // g_graveyard for a later call.
  BuryPending();
  return 0;
}
int PtClearWidget(PtWidget_t* w) {
  if (!gui_alive(w)) return -1;
  // Walks a copy, because each PtDestroyWidget takes its child out of w->children. A child that an
  // earlier callback already destroyed is refused there by its address.
  for (PtWidget* c : std::vector<PtWidget*>(w->children)) PtDestroyWidget(c);
  return 0;
}

int PtReParentWidget(PtWidget_t* w, PtWidget_t* parent) {
  if (!gui_alive(w)) return -1;
  if (parent == Pt_NO_PARENT) parent = nullptr;
  else if (!gui_alive(parent)) return -1;
  // Refuses a move into the widget itself or into its own family, which would close the parent
  // chain into a ring and leave walks such as this one without an end.
  for (PtWidget* p = parent; p; p = p->parent)
    if (p == w) return -1;
  if (w->parent == parent) return 0;
  // The widget leaves the old list before its parent changes, since the parent is what tells which
  // list that is. In the new list it goes to the end, so it becomes the last brother.
  auto& from = w->parent ? w->parent->children : gui_top_widgets();
  from.erase(std::remove(from.begin(), from.end(), w), from.end());
  w->parent = parent;
  (parent ? parent->children : gui_top_widgets()).push_back(w);
  gui_reparent_qt(w);
  return 0;
}
