// The value tables of the database link dialog: range fills (a colour or a gradient for each
// upper limit), the text index base and range texts (a message for each upper limit). The
// range tables stay sorted by limit, no two limits equal, in the entry's value array and in
// the pane's list alike.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mimic/editor/panelsmith.h"
#include "mimic/editor/src/editor_internal.h"
#include "platform/gui/events.h"
#include "suite/dvlcolorsel.h"

namespace {

PtWidget_t* Pw(const char* name) { return ps::PaneWidget(name); }

// The entries of the edited value array (none when it holds records of another size).
template <class T>
std::vector<T> Entries(const DynField* f) {
  std::vector<T> all;
  if (DynValue<T>(f) != nullptr) all.assign(DynValue<T>(f), DynValue<T>(f) + f->e.elem_count);
  return all;
}

// Sorted insertion: the 0-based position of the new entry, or -1 when its limit is taken.
template <class T>
int PutSorted(DynField* f, const T& entry) {
  std::vector<T> all = Entries<T>(f);
  size_t pos = all.size();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].limit == entry.limit) return -1;
    if (all[i].limit > entry.limit) {
      pos = i;
      break;
    }
  }
  all.insert(all.begin() + static_cast<long>(pos), entry);
  SetDynValues(f, all.data(), static_cast<int>(all.size()));
  return static_cast<int>(pos);
}

// The sorted insertion of each table.
int PutRangeDataInList(DynField* f, const RangeColourEntry& entry) { return PutSorted(f, entry); }
int PutRangeTextInList(DynField* f, const RangeTextEntry& entry) { return PutSorted(f, entry); }
int PutInList(DynField* f, const RangeColourEntry& entry) { return PutRangeDataInList(f, entry); }
int PutInList(DynField* f, const RangeTextEntry& entry) { return PutRangeTextInList(f, entry); }

template <class T>
void RemoveAt(DynField* f, int index) {
  std::vector<T> all = Entries<T>(f);
  if (index < 0 || index >= static_cast<int>(all.size())) return;
  all.erase(all.begin() + index);
  SetDynValues(f, all.data(), static_cast<int>(all.size()));
}

// One range pane: its widgets and what is particular to its entries.
template <class T>
struct RangePane {
  const char* list;
  const char* update;
  const char* remove;
  const char* add;
  std::string (*text)(const T&);
  void (*show)(const T&);
  void (*selected)(const T&);  // the selection shown for the entry
  T tmp;                       // the entry being edited
  int pos;                     // 1-based selected position, -1 after a removal, 0 at opening

  void Fill(const DynField* f) {
    PtWidget_t* w = Pw(list);
    if (w == nullptr) return;
    PtListDeleteAllItems(w);
    for (const T& e : Entries<T>(f)) {
      const std::string t = text(e);
      const char* item = t.c_str();
      PtListAddItems(w, &item, 1, 0);
    }
  }
  void InsertItem(int index) {
    const std::string t = text(tmp);
    const char* item = t.c_str();
    if (PtWidget_t* w = Pw(list)) {
      PtListAddItems(w, &item, 1, static_cast<unsigned>(index + 1));
      PtListSelectPos(w, index + 1);
    }
    pos = index + 1;
    selected(tmp);
    // The new item is the selection: Update and Remove act on it (a removal had greyed them).
    ps::Enable(Pw(update), true);
    ps::Enable(Pw(remove), true);
  }
  void Add() {
    const int index = PutInList(p_GstField, tmp);
    if (index >= 0) InsertItem(index);
  }
  void Select(int position) {
    const std::vector<T> all = Entries<T>(p_GstField);
    if (position < 1 || position > static_cast<int>(all.size())) return;
    pos = position;
    tmp = all[static_cast<size_t>(position - 1)];
    selected(tmp);
    for (const char* n : {add, update, remove}) ps::Enable(Pw(n), true);
    show(tmp);
  }
  void Update() {
    const std::vector<T> all = Entries<T>(p_GstField);
    if (pos < 1 || pos > static_cast<int>(all.size())) return;
    if (all[static_cast<size_t>(pos - 1)].limit == tmp.limit) {
      *DynValue<T>(p_GstField, pos - 1) = tmp;
      const std::string t = text(tmp);
      const char* item = t.c_str();
      PtListReplaceItemPos(Pw(list), &item, 1, pos);
      selected(tmp);
      return;
    }
    for (const T& e : all)
      if (e.limit == tmp.limit) return;
    RemoveAt<T>(p_GstField, pos - 1);
    PtListDeleteItemPos(Pw(list), 1, pos);
    InsertItem(PutInList(p_GstField, tmp));
  }
  void Remove() {
    if (pos < 1 || DynValue<T>(p_GstField, pos - 1) == nullptr) return;
    RemoveAt<T>(p_GstField, pos - 1);
    PtListDeleteItemPos(Pw(list), 1, pos);
    pos = -1;
    ps::Enable(Pw(update), false);
    ps::Enable(Pw(remove), false);
  }
  void Open(const T& fresh) {
    pos = 0;
    if (DynValue<T>(p_GstField) != nullptr && p_GstField->e.elem_count > 0) {
      Fill(p_GstField);
      tmp = fresh;
    } else {
      SetDynValues<T>(p_GstField, nullptr, 0);
      tmp = fresh;
      show(tmp);
    }
  }
};

// ---- Range fill ----

int RangeDynType = 0;

// An entry is a gradient only when it says so; one that says neither (left so by older
// versions) is a colour, as PanelView draws it.
bool IsGradient(const RangeColourEntry& e) { return (e.mode & RANGE_GRADIENT) && !(e.mode & RANGE_SOLID); }

// The kind the entry is stored with: a gradient when chosen (never for a line), else a colour.
// A table entry without a kind was painted as an all-zero gradient: black.
void GiveKind(RangeColourEntry* e) {
  const bool gradient = IsGradient(*e) && RangeDynType != 101;
  e->mode = (e->mode & ~(RANGE_SOLID | RANGE_GRADIENT)) | (gradient ? RANGE_GRADIENT : RANGE_SOLID);
}

std::string FillText(const RangeColourEntry& e) {
  char text[128];
  snprintf(text, sizeof text, "%f\t%s", e.limit, IsGradient(e) ? "Градиент" : "Цвет");
  return text;
}
void FillSelected(const RangeColourEntry& e) {
  const int32_t colour = IsGradient(e) ? 0xC0C0C0 : e.colour;
  if (PtWidget_t* w = Pw("RangeList")) PtSetResource(w, Pt_ARG_SELECTION_FILL_COLOR, static_cast<PgColor_t>(colour), 0);
}
void ShowFill(const RangeColourEntry& e) {
  ps::SetFloat(Pw("RangeValue"), e.limit);
  const bool gradient = IsGradient(e), solid = !gradient;
  ps::SetSet(Pw("tg_color"), solid);
  ps::Enable(Pw("b_color"), solid);
  ps::SetColour(Pw("b_color"), solid ? e.colour : -1);
  ps::SetSet(Pw("tg_gradient"), gradient);
  ps::Enable(Pw("p_gradient"), gradient);
}
RangePane<RangeColourEntry> gFill{"RangeList", "UpdateRangeToList", "RemoveRangeFromList",
                                  "AddRangeToList", FillText, ShowFill, FillSelected, {}, 0};

int AddRangeToList(PtWidget_t*, void*, PtCallbackInfo_t*) {
  GiveKind(&gFill.tmp);
  gFill.Add();
  return Pt_CONTINUE;
}
int UpdateRangeToList(PtWidget_t*, void*, PtCallbackInfo_t*) {
  GiveKind(&gFill.tmp);
  gFill.Update();
  return Pt_CONTINUE;
}
int RemoveRangeFromList(PtWidget_t*, void*, PtCallbackInfo_t*) {
  gFill.Remove();
  return Pt_CONTINUE;
}
int SelectedItemRangeList(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info != nullptr ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (cb != nullptr) gFill.Select(cb->item_pos);
  return Pt_CONTINUE;
}
int ChangedRangeValue_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  gFill.tmp.limit = ps::FloatOf(info);
  return Pt_CONTINUE;
}
int EnableColorRange_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  gFill.tmp.mode = (gFill.tmp.mode & ~RANGE_GRADIENT) | RANGE_SOLID;
  ps::SetSet(Pw("tg_color"), true);
  ps::SetSet(Pw("tg_gradient"), false);
  ps::Enable(Pw("p_gradient"), false);
  ps::Enable(Pw("b_color"), true);
  ps::SetColour(Pw("b_color"), gFill.tmp.colour);
  ps::Enable(Pw("AddRangeToList"), true);
  return Pt_CONTINUE;
}
int EnableGradientRange_cb(PtWidget_t* w, void* data, PtCallbackInfo_t* info) {
  // A line by range has a colour, never a gradient (the viewer would paint it into the fill).
  if (RangeDynType == 101) return EnableColorRange_cb(w, data, info);
  gFill.tmp.mode = (gFill.tmp.mode & ~RANGE_SOLID) | RANGE_GRADIENT;
  ps::SetSet(Pw("tg_color"), false);
  ps::SetSet(Pw("tg_gradient"), true);
  ps::Enable(Pw("b_color"), false);
  ps::SetColour(Pw("b_color"), -1);
  ps::Enable(Pw("p_gradient"), true);
  ps::Enable(Pw("AddRangeToList"), true);
  return Pt_CONTINUE;
}
int SelectColorRange_cb(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  ps::EditColour(ps::Pane(), w, &gFill.tmp.colour);
  return Pt_CONTINUE;
}
int SelectGradientRange_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  EditGradient(&gFill.tmp.gradient);
  return Pt_CONTINUE;
}

// ---- Text index ----

int ChangeIndexBase(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  if (TextIndexInfo* t = ps::PaneRecord<TextIndexInfo>()) t->base = static_cast<int32_t>(ps::IntOf(info));
  return Pt_CONTINUE;
}

// ---- Range text ----

std::string RangeTextText(const RangeTextEntry& e) {
  char text[128];
  snprintf(text, sizeof text, "%f\t%d", e.limit, e.message);
  return text;
}
void ShowRangeText(const RangeTextEntry& e) {
  ps::SetFloat(Pw("RangeValueT"), e.limit);
  ps::SetNumber(Pw("NumMsg"), e.message);
}
void NoSelectionColour(const RangeTextEntry&) {}
RangePane<RangeTextEntry> gText{"RangeListText", "UpdateRangeToListT", "RemoveRangeFromListT",
                                "AddRangeToListT", RangeTextText, ShowRangeText, NoSelectionColour, {}, 0};

int AddRangeTToList(PtWidget_t*, void*, PtCallbackInfo_t*) {
  gText.Add();
  return Pt_CONTINUE;
}
int UpdateRangeTToList(PtWidget_t*, void*, PtCallbackInfo_t*) {
  gText.Update();
  return Pt_CONTINUE;
}
int RemoveRangeTFromList(PtWidget_t*, void*, PtCallbackInfo_t*) {
  gText.Remove();
  return Pt_CONTINUE;
}
int SelectedItemRangeTextList(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info != nullptr ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (cb != nullptr) gText.Select(cb->item_pos);
  return Pt_CONTINUE;
}
int ChangedRangeTValue_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  gText.tmp.limit = ps::FloatOf(info);
  return Pt_CONTINUE;
}
int ChangedRangeTMsg_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  gText.tmp.message = static_cast<int32_t>(ps::IntOf(info));
  return Pt_CONTINUE;
}

void Columns(const char* list) {
  static const PtListColumn_t kColumns[] = {{0, 150}, {156, 262}};
  if (PtWidget_t* w = Pw(list)) PtSetResource(w, Pt_ARG_LIST_COLUMN_POS, kColumns, 2);
}

}  // namespace

namespace ps {

void ShowRangeInfo(PtWidget_t* pane) {
  if (!CreatePane(pane, "PxRangeFill") || p_GstField == nullptr) return;
  Columns("RangeList");
  // A new entry is a colour until the gradient is chosen: shown so, and stored so when added
  // without a toggle touched.
  RangeColourEntry fresh{};
  fresh.mode = RANGE_SOLID;
  fresh.colour = -1;
  gFill.Open(fresh);
  ShowFill(gFill.tmp);
  if (RangeDynType == 101)
    ps::Enable(Pw("tg_gradient"), false);
  static const Cb kCbs[] = {
      {"AddRangeToList", Pt_CB_ACTIVATE, AddRangeToList},
      {"UpdateRangeToList", Pt_CB_ACTIVATE, UpdateRangeToList},
      {"RemoveRangeFromList", Pt_CB_ACTIVATE, RemoveRangeFromList},
      {"RangeList", Pt_CB_SELECTION, SelectedItemRangeList},
      {"RangeValue", Pt_CB_NUMERIC_CHANGED, ChangedRangeValue_cb},
      {"tg_color", Pt_CB_ACTIVATE, EnableColorRange_cb},
      {"tg_gradient", Pt_CB_ACTIVATE, EnableGradientRange_cb},
      {"b_color", Pt_CB_ACTIVATE, SelectColorRange_cb},
      {"p_gradient", Pt_CB_ACTIVATE, SelectGradientRange_cb},
  };
  Attach(Pane(), kCbs, sizeof kCbs / sizeof kCbs[0]);
}

void SetRangeDynType(int type) { RangeDynType = type; }

void TextIndexInfo(PtWidget_t* pane) {
  if (!CreatePane(pane, "PxTextIndex")) return;
  const ::TextIndexInfo* t = PaneRecord<::TextIndexInfo>();
  SetNumber(Pw("TextIndexBase"), t != nullptr ? t->base : 0);
  static const Cb kCbs[] = {{"TextIndexBase", Pt_CB_NUMERIC_CHANGED, ChangeIndexBase}};
  Attach(Pane(), kCbs, 1);
}

void ShowRangeTextInfo(PtWidget_t* pane) {
  if (!CreatePane(pane, "PxRangeText") || p_GstField == nullptr) return;
  Columns("RangeListText");
  gText.Open(RangeTextEntry{0, 1});
  static const Cb kCbs[] = {
      {"AddRangeToListT", Pt_CB_ACTIVATE, AddRangeTToList},
      {"UpdateRangeToListT", Pt_CB_ACTIVATE, UpdateRangeTToList},
      {"RemoveRangeFromListT", Pt_CB_ACTIVATE, RemoveRangeTFromList},
      {"RangeListText", Pt_CB_SELECTION, SelectedItemRangeTextList},
      {"RangeValueT", Pt_CB_NUMERIC_CHANGED, ChangedRangeTValue_cb},
      {"NumMsg", Pt_CB_NUMERIC_CHANGED, ChangedRangeTMsg_cb},
  };
  Attach(Pane(), kCbs, sizeof kCbs / sizeof kCbs[0]);
}

}  // namespace ps
