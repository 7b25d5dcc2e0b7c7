// The multi-column list class on the generic list.
#include "suite/dvllist.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gui/draw.h"
#include "platform/gui/events.h"

PtWidgetClassRef_t PtDvlList = nullptr;

namespace {

constexpr const char* kListFont = "TextFont09";  // when the list has none of its own
constexpr long kMaxItems = 0xFFFF;                // the count is 16-bit

struct DvlListState {
  DvlListItem* items;        // the block of item records, in list order
  unsigned short count;
  unsigned short item_height;
  unsigned short item_margin;
  unsigned short text_margin;
  short flags;               // Dvl_LIST_*
  unsigned short line_height;
  int current;               // 1-based, 0 none
  bool storing;              // the list itself is writing one of its resources
};

DvlListState* State(PtWidget_t* w) {
  return static_cast<DvlListState*>(PtWidgetClassState(w, sizeof(DvlListState)));
}

// Writes a resource of the class without acting on it again.
void Store(PtWidget_t* w, long type, intptr_t value, intptr_t len) {
  DvlListState* s = State(w);
  s->storing = true;
  PtSetResource(w, type, value, len);
  s->storing = false;
}

const char* ListFont(PtWidget_t* w) {
  const char* f = PtGetString(w, Pt_ARG_LIST_FONT);
  return f && *f ? f : kListFont;
}

int LineHeightOf(const char* font) {
  PhRect_t e;
  PhPoint_t at{0, 0};
  if (!PgExtentText(&e, &at, font, "Wg", 2)) return 0;
  return e.lr.y - e.ul.y + 1;
}

// Heights after a change of items, margins or flags: every row gets the tallest item's height.
void ComputeHeights(PtWidget_t* w) {
  DvlListState* s = State(w);
  const char* list_font = ListFont(w);
  int margins = 2 * s->item_margin;
  if (s->count == 0) {
    s->item_height = (unsigned short)(LineHeightOf(list_font) + 2 * s->text_margin + margins);
    return;
  }
  // Most items use the list's font: measure each distinct font once in a row of equal ones.
  const char* measured = nullptr;
  int measured_height = 0;
  int height = s->item_height;
  for (unsigned i = 0; i < s->count; ++i) {
    const DvlListItem& it = s->items[i];
    const char* font = it.font ? it.font : list_font;
    if (!measured || std::strcmp(font, measured) != 0) {
      measured = font;
      measured_height = LineHeightOf(font);
    }
    if (measured_height > s->line_height) s->line_height = (unsigned short)measured_height;
    int h = (s->flags & Dvl_LIST_STACKED)
                ? (s->line_height + 2 * s->text_margin) * it.ncells + margins
                : s->line_height + 2 * (s->text_margin + s->item_margin);
    if (h > height) height = h;
  }
  s->item_height = (unsigned short)height;
  for (unsigned i = 0; i < s->count; ++i) s->items[i].gen.size.h = s->item_height;
}

// Links the block's records in order with their heights and hands them to the generic list.
void LinkAndAdd(PtWidget_t* w) {
  DvlListState* s = State(w);
  if (s->count == 0) return;
  for (unsigned i = 0; i < s->count; ++i) {
    PtGenListItem_t& g = s->items[i].gen;
    g.flags = 0;
    g.size = PhDim_t{0, s->item_height};
    g.prev = i > 0 ? &s->items[i - 1].gen : nullptr;
    g.next = i + 1 < s->count ? &s->items[i + 1].gen : nullptr;
  }
  PtGenListAddItems(w, &s->items[0].gen, nullptr);
}

void NoCurrent(PtWidget_t* w) {
  DvlListState* s = State(w);
  s->current = 0;
  Store(w, Dvl_ARG_LIST_CURRENT, 0, 0);
  PtGenListClearSelection(w);
}

void Reflow(PtWidget_t* w) {
  DvlListState* s = State(w);
  ComputeHeights(w);
  if (s->count > 0) {
    // Heights changed under the generic list: give it the items again, the current one
    // still selected.
    PtGenListRemoveItems(w, nullptr, nullptr);
    LinkAndAdd(w);
    if (s->current > 0) PtGenListSelect(w, &s->items[s->current - 1].gen);
  }
  PtDamageWidget(w);
}

// Replaces (append false) or extends the items with count records. Nothing changes when the
// block cannot be had.
void SetItems(PtWidget_t* w, const DvlListItem* given, long count, bool append) {
  DvlListState* s = State(w);
  if (count < 0 || (append && count == 0)) return;
  long kept = append ? s->count : 0;
  long total = kept + count;
  if (total > kMaxItems) return;
  DvlListItem* block = nullptr;
  if (total > 0) {
    block = static_cast<DvlListItem*>(std::malloc(sizeof(DvlListItem) * (size_t)total));
    if (!block) return;
    if (kept) std::memcpy(block, s->items, sizeof(DvlListItem) * (size_t)kept);
    if (count) std::memcpy(block + kept, given, sizeof(DvlListItem) * (size_t)count);
  }
  PtGenListRemoveItems(w, nullptr, nullptr);
  std::free(s->items);
  s->items = block;
  s->count = (unsigned short)total;
  ComputeHeights(w);
  LinkAndAdd(w);
  NoCurrent(w);
  PtDamageWidget(w);
}

void ItemsChanged(PtWidget_t* w, long type) {
  DvlListState* s = State(w);
  if (s->storing) return;
  PtArg_t arg;
  PtSetArg(&arg, type, 0, 0);
  PtGetResources(w, 1, &arg);
  if (!arg.value && arg.len > 0) return;
  SetItems(w, reinterpret_cast<const DvlListItem*>(arg.value), (long)arg.len,
           type == Dvl_ARG_LIST_APPEND);
  // Reading the items back gives the list's own block, never the program's array.
  Store(w, Dvl_ARG_LIST_ITEMS, (intptr_t)s->items, s->count);
}

void CurrentChanged(PtWidget_t* w, long type) {
  DvlListState* s = State(w);
  if (s->storing) return;
  long n = PtGetLong(w, type);
  if (n < 0 || n > s->count) {
    Store(w, type, s->current, 0);  // ignored
    return;
  }
  if (n == 0) {
    NoCurrent(w);
    return;
  }
  s->current = (int)n;
  PtGenListSelect(w, &s->items[n - 1].gen);
}

void MarginChanged(PtWidget_t* w, long type) {
  DvlListState* s = State(w);
  if (s->storing) return;
  unsigned short& margin = type == Dvl_ARG_ITEM_MARGIN ? s->item_margin : s->text_margin;
  long v = PtGetLong(w, type);
  if (v < 0 || v > 0x7FFF || v == margin) {
    Store(w, type, margin, 0);
    return;
  }
  margin = (unsigned short)v;
  Reflow(w);
}

void FlagsChanged(PtWidget_t* w, long type) {
  DvlListState* s = State(w);
  if (s->storing) return;
  // The pending-update bit is the list's own.
  s->flags = (short)((PtGetLong(w, type) & ~Dvl_LIST_UPDATE_PENDING) |
                     (s->flags & Dvl_LIST_UPDATE_PENDING));
  Reflow(w);
}

void Defaults(PtWidget_t* w) {
  DvlListState* s = State(w);
  s->item_margin = 1;
  s->text_margin = 2;
  ComputeHeights(w);
  // The generic list's settings of the suite's tables (its selection mode is the class's
  // default of Pt_ARG_SELECTION_MODE).
  PtSetResource(w, Pt_ARG_LIST_FLAGS, 0x400, 0x400);
}

void Initialize(PtWidget_t* w) {
  // The list font may have come with the creation resources.
  ComputeHeights(w);
}

void Destroy(PtWidget_t* w) {
  DvlListState* s = State(w);
  PtGenListRemoveItems(w, nullptr, nullptr);
  std::free(s->items);
  s->items = nullptr;
  s->count = 0;
}

PgColor_t Colour(int32_t c) { return (PgColor_t)c; }

// The text colour of a selected line's cell drawn on the selection bar: the line's colour, made
// for the list, made to read on the bar too. Only the selected line is drawn on the bar: the
// others keep their colour as the program gave it.
int32_t OnBar(PtWidget_t* w, int32_t colour) {
  return DvlReadableOn(colour, int32_t(PtGetLong(w, Pt_ARG_SELECTION_FILL_COLOR)));
}

// A selected cell that keeps its own fill shows the selection by a frame two pixels wide inside
// it, in black or white, whichever reads on the fill (a line of one cell would show none).
void FrameSelected(const PhRect_t& box, int32_t fill) {
  PgSetStrokeColor(Colour(DvlTextOnFill(fill)));
  const int was = PgSetStrokeWidth(1);
  PhRect_t edge = box;
  for (int ring = 0; ring < 2; ++ring) {
    PgDrawRect(&edge, Pg_DRAW_STROKE);
    ++edge.ul.x, ++edge.ul.y, --edge.lr.x, --edge.lr.y;
  }
  PgSetStrokeWidth(was);
}

void DrawStacked(PtWidget_t* w, DvlListState* s, const DvlListItem& it, const char* font,
                 const PhRect_t& row) {
  if (it.ncells == 0 || !it.cells) return;
  DvlListCell& first = it.cells[0];
  if (first.color == -1) first.color = 0;
  const bool filled = (s->flags & Dvl_LIST_CELL_FILL) && first.fill != -1;
  if (filled) {
    PgSetFillColor(Colour(first.fill));
    PgDrawRect(&row, Pg_DRAW_FILL);
  }
  const bool on_bar = (it.gen.flags & Pt_LIST_ITEM_SELECTED) && !filled;
  PgSetFont(font);
  PgSetTextColor(Colour(on_bar ? OnBar(w, first.color) : first.color));
  int x = row.ul.x + s->item_margin + s->text_margin;
  int y = row.ul.y + s->item_margin + s->text_margin;
  for (unsigned i = 0; i < it.ncells; ++i, y += s->line_height + 2 * s->text_margin) {
    const char* text = it.cells[i].text;
    if (!text || !*text) continue;
    PhPoint_t at{(short)x, (short)y};
    PgDrawText(text, -1, &at, Pg_TEXT_LEFT | Pg_TEXT_TOP);
  }
}

int TextWidth(const char* font, const char* text, int len) {
  // A row redrawn for a changed value measures its other cells again: their widths are kept
  // (the cache starts afresh when it grows large).
  static std::unordered_map<std::string, int> known;
  std::string key = std::string(font) + '\0' + std::string(text, size_t(len));
  if (auto it = known.find(key); it != known.end()) return it->second;
  if (known.size() > 8192) known.clear();
  PhRect_t e;
  PhPoint_t at{0, 0};
  int width = PgExtentText(&e, &at, font, text, len) ? e.lr.x - e.ul.x + 1 : 0;
  known.emplace(std::move(key), width);
  return width;
}

// A text wider than its cell is cut at a character and ends in an ellipsis, so that the reader
// sees that it goes on; empty when the text fits as it is.
std::string FittedText(const char* font, const char* text, int width) {
  int len = (int)std::strlen(text);
  while (len > 0 && text[len - 1] == ' ') --len;  // blanks that pad a value do not count
  if (width <= 0 || TextWidth(font, text, len) <= width) return std::string();
  static const char kEllipsis[] = "\u2026";
  // The character starts, then the longest start whose text before it fits with the ellipsis.
  std::vector<int> starts;
  for (int i = 0; i < len; ++i)
    if ((text[i] & 0xC0) != 0x80) starts.push_back(i);
  auto withEllipsis = [&](int end) {
    std::string cut(text, (size_t)end);
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    return cut + kEllipsis;
  };
  int lo = 0, hi = (int)starts.size() - 1;  // starts[lo] fits (the ellipsis alone at worst)
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    std::string cut = withEllipsis(starts[mid]);
    if (TextWidth(font, cut.c_str(), (int)cut.size()) <= width) lo = mid;
    else hi = mid - 1;
  }
  return withEllipsis(starts.empty() ? 0 : starts[lo]);
}

void DrawColumns(PtWidget_t* w, DvlListState* s, const DvlListItem& it, const char* font,
                 const PhRect_t& row) {
  const PtListColumn_t* cols = nullptr;
  int ncols = PtGenListColumns(w, &cols);
  bool selected = it.gen.flags & Pt_LIST_ITEM_SELECTED;
  bool fill_cells = !selected || (s->flags & Dvl_LIST_CELL_FILL);
  long list_fill = PtGetLong(w, Pt_ARG_FILL_COLOR);
  int inset = s->item_margin + s->text_margin;
  PgSetFont(font);
  for (int c = 0; c < ncols && c < it.ncells && it.cells; ++c) {
    DvlListCell& cell = it.cells[c];
    PhRect_t box = row;
    if (ncols > 1) {
      box.ul.x = (short)(row.ul.x + cols[c].from);
      box.lr.x = (short)(row.ul.x + cols[c].to);
    }
    cell.drawn = 1;
    if (cell.color == -1) cell.color = 0;
    const bool own_fill = cell.fill != -1 && (cell.flags & Dvl_CELL_OWN_FILL);
    if (fill_cells || own_fill) {
      long fill = cell.fill == -1 ? list_fill : cell.fill;
      if ((unsigned long)fill != 0xFFFFFFFFUL) {
        PgSetFillColor((PgColor_t)fill);
        PgDrawRect(&box, Pg_DRAW_FILL);
      }
    }
    // The bar is not drawn under a cell that keeps its own fill: a frame shows the selection.
    if (selected && own_fill) FrameSelected(box, cell.fill);
    if (!cell.text || !*cell.text) continue;
    PgSetTextColor(Colour(selected && !fill_cells && !own_fill ? OnBar(w, cell.color) : cell.color));
    PhPoint_t at{(short)(box.ul.x + inset), (short)(box.ul.y + inset)};
    unsigned align = Pg_TEXT_LEFT;
    if (cell.flags & Dvl_CELL_RIGHT) {
      at.x = (short)(box.lr.x - inset);
      align = Pg_TEXT_RIGHT;
    } else if (cell.flags & Dvl_CELL_CENTER) {
      at.x = (short)((box.ul.x + box.lr.x) / 2);
      align = Pg_TEXT_CENTER;
    }
    PgPushClip(&box);  // a long text stays in its cell
    std::string fitted = FittedText(font, cell.text, box.lr.x - box.ul.x + 1 - 2 * inset);
    PgDrawText(fitted.empty() ? cell.text : fitted.c_str(), -1, &at, align | Pg_TEXT_TOP);
    PgPopClip();
  }
}

void Draw(PtWidget_t* w, PtGenListItem_t* item, unsigned, unsigned nitems, const PhRect_t* where) {
  DvlListState* s = State(w);
  const char* list_font = ListFont(w);
  PhRect_t row = *where;
  for (unsigned n = 0; n < nitems && item; ++n, item = item->next) {
    const DvlListItem& it = *reinterpret_cast<DvlListItem*>(item);
    row.lr.y = (short)(row.ul.y + item->size.h - 1);
    const char* font = it.font ? it.font : list_font;
    if (s->flags & Dvl_LIST_STACKED) DrawStacked(w, s, it, font, row);
    else DrawColumns(w, s, it, font, row);
    item->flags &= ~Pt_LIST_ITEM_DAMAGED;
    row.ul.y = (short)(row.lr.y + 1);
  }
  s->flags = (short)(s->flags & ~Dvl_LIST_UPDATE_PENDING);
}

void Selection(PtWidget_t* w, PtGenListItem_t* item, int pos, int column, int nitems, int subtype,
               PhEvent_t* event) {
  DvlListState* s = State(w);
  s->current = nitems > 0 ? pos : 0;
  Store(w, Dvl_ARG_LIST_CURRENT, s->current, 0);
  DvlListCallback_t data{item, column, pos, nitems};
  PtCallbackInfo_t info{(unsigned long)Dvl_CB_LIST_SELECTION, (unsigned long)subtype, event, &data};
  PtInvokeCallbackList(w, Dvl_CB_LIST_SELECTION, &info);
}

}  // namespace

PtWidgetClassRef_t PtCreateDvlListClass(void) {
  if (PtDvlList) return PtDvlList;
  static const PtResourceRec_t resources[] = {
      {Dvl_ARG_LIST_ITEMS, Pt_KIND_POINTER, 0, ItemsChanged, 0},
      {Dvl_ARG_LIST_CURRENT, Pt_KIND_SCALAR, 0, CurrentChanged, 0},
      {Dvl_ARG_ITEM_MARGIN, Pt_KIND_SCALAR, 0, MarginChanged, 1},
      {Dvl_ARG_TEXT_MARGIN, Pt_KIND_SCALAR, 0, MarginChanged, 2},
      {Dvl_ARG_LIST_FLAGS, Pt_KIND_FLAGS, 0, FlagsChanged, 0},
      {Dvl_ARG_LIST_APPEND, Pt_KIND_POINTER, 0, ItemsChanged, 0},
      {Pt_ARG_SELECTION_MODE, Pt_KIND_SCALAR, 0, nullptr, 3},
      {Dvl_CB_LIST_SELECTION, Pt_KIND_CALLBACK, 0, nullptr, 0},
  };
  PtClassMethods_t methods{};
  methods.defaults_f = Defaults;
  methods.initialize_f = Initialize;
  methods.destroy_f = Destroy;
  methods.list_draw_f = Draw;
  methods.list_selection_f = Selection;
  PtDvlList = PtCreateWidgetClass(PtGenList, "PtDvlList", resources,
                                  (int)(sizeof resources / sizeof resources[0]), &methods);
  return PtDvlList;
}

int DvlListHeightFor(PtWidget_t* w, int rows) {
  if (!w || !PtDvlList || !PtWidgetIsA(w, PtDvlList)) return 0;
  const DvlListState* s = State(w);
  // The font may have changed since the rows were measured (no items yet): measured again.
  const int row = std::max<int>(s->item_height,
                                LineHeightOf(ListFont(w)) + 2 * (s->text_margin + s->item_margin));
  return std::max(0, rows) * row + 2 * int(PtGetLong(w, Pt_ARG_BORDER_WIDTH));
}

void DvlListUpdatePos(PtWidget_t* list, int n) {
  if (!list || !PtWidgetIsA(list, PtDvlList) || !PtDvlList) return;
  DvlListState* s = State(list);
  if (s->count == 0 || n < 0 || n >= s->count) return;
  s->flags = (short)(s->flags | Dvl_LIST_UPDATE_PENDING);
  PtHold();
  PtGenListDamageItem(list, &s->items[n].gen);
  PtRelease();
}

double DvlContrast(int32_t a, int32_t b) {
  return PgContrast(PgColor_t(uint32_t(a) & 0xFFFFFF), PgColor_t(uint32_t(b) & 0xFFFFFF));
}

namespace {

constexpr int32_t kListFill = 0x202020;  // the alarm and event lists' fill in their pictures

}  // namespace

void DvlReadableSelection(PtWidget_t* list) {
  if (!list || !PtWidgetIsAlive(list)) return;
  const int32_t fill = int32_t(PtGetLong(list, Pt_ARG_FILL_COLOR));
  // A light text reads on the dark bar as on a dark list, a dark one on the pale bar.
  const bool dark = DvlContrast(fill, 0xFFFFFF) > DvlContrast(fill, 0x000000);
  PtSetResource(list, Pt_ARG_SELECTION_FILL_COLOR, dark ? Dvl_SELECTION_DARK : Dvl_SELECTION_PALE, 0);
}

int32_t DvlReadableOn(int32_t colour, int32_t background) {
  const auto rgb = [](int32_t c) { return PgColor_t(uint32_t(c) & 0xFFFFFF); };
  return int32_t(PgLegibleOn(rgb(colour), rgb(background), rgb(background), kDvlReadableSteps));
}

int32_t DvlReadableOn(PtWidget_t* list, int32_t colour) {
  const bool shown = list && PtWidgetIsAlive(list);
  return DvlReadableOn(colour, shown ? int32_t(PtGetLong(list, Pt_ARG_FILL_COLOR)) : kListFill);
}

int32_t DvlTextOnFill(int32_t fill) {
  return DvlContrast(0x000000, fill) >= DvlContrast(0xFFFFFF, fill) ? 0x000000 : 0xFFFFFF;
}

void DvlLineColours(PtWidget_t* list, int32_t colour, bool filled, int32_t* text, int32_t* fill) {
  if (filled) {
    *fill = colour;
    *text = DvlTextOnFill(colour);
    return;
  }
  *text = DvlReadableOn(list, colour);
  *fill = -1;
}
