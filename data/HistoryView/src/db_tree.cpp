// db_tree: the record tree of HistoryView: the groups, record types and historised records of
// the current server, and the choice of a record.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "data/HistoryView/historyview.h"
#include "suite/dvlapp.h"
#include "toolkit/dial.h"
#include "trend/engine/dbdrivers.h"

PtWidget_t* HvTree = nullptr;

namespace {

constexpr int kHistorised = 137;
constexpr int kAlsoHistorised = 128;  // the other selector of the records kept by a historian
constexpr int kAll = 255;
DbListData* gList = nullptr;

std::string Utf8(const char* cp866) {
  char out[600];
  if (cp866_to_unc(cp866 ? cp866 : "", out, sizeof out) < 0) return cp866 ? cp866 : "";
  return out;
}
std::string Cp866(const char* utf8) {
  char out[600];
  if (unc_to_cp866(utf8 ? utf8 : "", out, sizeof out) < 0) return utf8 ? utf8 : "";
  return out;
}

// The items of a menu string: (text, tag).
std::vector<std::pair<std::string, std::string>> Items(const char* menu) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!menu) return out;
  std::string s = menu;
  size_t at = 0;
  while (at < s.size()) {
    size_t end = s.find(';', at);
    if (end == std::string::npos) end = s.size();
    std::string item = s.substr(at, end - at);
    at = end + 1;
    if (item.empty()) continue;
    size_t bar = item.find('|');
    out.emplace_back(item.substr(0, bar), bar == std::string::npos ? "" : item.substr(bar + 1));
  }
  return out;
}

// The names of a record menu.
std::set<std::string> Names(char* menu) {
  std::set<std::string> names;
  for (const auto& [name, tag] : Items(menu)) names.insert(name);
  std::free(menu);
  return names;
}

// The server lists for a selector the records of the I/O server of that number as well: the
// menu of historised records (137) brings every record of I/O server 137. The other selector of
// historised records (128) brings those of I/O server 128 instead; a record has one I/O server,
// so a record both menus list is one kept by a historian.
std::set<std::string> KeptByAHistorian(const char* server, const char* group, int type) {
  return Names(RecordMenu(server, group, type, kAlsoHistorised));
}

PtTreeItem_t* MakeDynTreeItem(const std::string& text, PtTreeItem_t* parent, PtTreeItem_t* after,
                              bool opened, int image) {
  PtTreeItem_t* item = PtTreeAllocItem(HvTree, Utf8(text.c_str()).c_str(), short(image), short(image));
  if (after) PtTreeAddAfter(HvTree, item, after);
  else PtTreeAddFirst(HvTree, item, parent);
  (void)opened;
  return item;
}

DbListData* create_dblist_data(PtTreeItem_t* group, PtTreeItem_t* type, int number, int highSpeed) {
  auto* d = static_cast<DbListData*>(std::calloc(1, sizeof(DbListData)));
  if (!d) return nullptr;
  d->tag = 'R';
  d->type = int16_t(number);
  d->group = group;
  d->typeItem = type;
  d->highSpeed = int16_t(highSpeed);
  d->next = gList;
  gList = d;
  return d;
}

std::string TypeText(const std::string& name) {
  static const char* const kNames[] = {"Numeric", "Logical", "Text", "Accumulator", "Status"};
  for (int i = 0; i < 5; ++i)
    if (name == kNames[i]) {
      const char* t = GetMsg(30140 + 11 + i, nullptr);
      return t ? t : name;
    }
  return name;
}

void ChooseRecordItem(PtTreeItem_t* item, const DbListData* data);

}  // namespace

void free_dblist_data_list() {
  while (gList) {
    DbListData* next = gList->next;
    std::free(gList);
    gList = next;
  }
}

bool BuildDynTree(const char* server, std::string* reason, bool* retry) {
  if (CurrDBRec.server[0] && std::strcmp(CurrDBRec.server, server) != 0) CurrDBRec = DbSelectInfo{};
  free_dblist_data_list();
  if (!HvTree) return true;
  PtTreeRemoveAll(HvTree);
  const bool opened = CurrRecord[0] != 0;
  // A group or type menu that could not be had leaves the tree short, not a server without
  // such records: the first failure is kept to be told.
  bool built = true;
  auto check = [&] {
    if (!built || !LastMenuFailed()) return;
    built = false;
    if (reason) *reason = DvlMenuFailure();
  };
  char* groups = GroupMenu(server, kAll);
  check();
  // Only a tree without its groups for want of the server is worth building again: a refusal
  // stands, and a tree built partway holds what the user may have opened.
  if (retry) *retry = !built && DvlMenuRetry();
  PtTreeItem_t* lastGroup = nullptr;
  std::vector<PtTreeItem_t*> toOpen, chosen;
  for (const auto& [group, gtag] : Items(groups)) {
    if (CurrGroup[0] && group != CurrGroup) continue;
    PtTreeItem_t* g = MakeDynTreeItem(group, nullptr, lastGroup, opened, -1);
    PtTreeItemSetData(g, nullptr);
    char* types = RecordTypeMenu(server, group.c_str(), kAll);
    check();
    PtTreeItem_t* lastType = nullptr;
    int groupRecords = 0;
    for (const auto& [type, ttag] : Items(types)) {
      const int number = std::atoi(ttag.c_str());
      if (CurrRecord[0] && number != CurrTypeRecord) continue;
      PtTreeItem_t* t = lastType ? MakeDynTreeItem(TypeText(type), nullptr, lastType, opened, -1)
                                 : MakeDynTreeItem(TypeText(type), g, nullptr, opened, -1);
      // Not checked: the server answers a type the group holds no record of as a failure.
      char* records = RecordMenu(server, group.c_str(), number, kHistorised);
      PtTreeItem_t* lastRecord = nullptr;
      int typeRecords = 0;
      const auto listed = Items(records);
      const std::set<std::string> kept =
          listed.empty() ? std::set<std::string>{} : KeptByAHistorian(server, group.c_str(), number);
      for (auto [record, rtag] : listed) {
        int highSpeed = 0;
        if (!record.empty() && uint8_t(record.back()) == 0xFF) {
          record.pop_back();
          highSpeed = 1;
        }
        if (!kept.count(record)) continue;
        if (CurrRecord[0] && record != CurrRecord) continue;
        PtTreeItem_t* r = lastRecord ? MakeDynTreeItem(record, nullptr, lastRecord, opened, highSpeed)
                                     : MakeDynTreeItem(record, t, nullptr, opened, highSpeed);
        PtTreeItemSetData(r, create_dblist_data(g, t, number, highSpeed));
        chosen.push_back(r);
        lastRecord = r;
        ++typeRecords;
      }
      std::free(records);
      if (typeRecords == 0) {
        PtTreeRemoveItem(HvTree, t);
        continue;
      }
      lastType = t;
      groupRecords += typeRecords;
      if (opened) toOpen.push_back(t);
    }
    std::free(types);
    if (groupRecords == 0) {
      PtTreeRemoveItem(HvTree, g);
      continue;
    }
    lastGroup = g;
    if (opened) toOpen.push_back(g);
  }
  std::free(groups);
  for (PtTreeItem_t* item : toOpen) PtTreeExpand(HvTree, item, nullptr);
  // Started for one record (-R, as the row menus start it): that record is chosen at once, so
  // that "get data" reads it.
  if (CurrRecord[0] && chosen.size() == 1) {
    PtTreeSelect(HvTree, chosen[0]);
    ChooseRecordItem(chosen[0], static_cast<DbListData*>(PtTreeItemData(chosen[0])));
  }
  return built;
}

namespace {

// A record item chosen: its field set up and shown in the selection line (no page read yet).
void ChooseRecordItem(PtTreeItem_t* item, const DbListData* data) {
  FlagHiSp = data->highSpeed;
  DbSelectInfo s{};
  std::snprintf(s.server, sizeof s.server, "%s", CurrSrvr);
  std::snprintf(s.group, sizeof s.group, "%.80s",
                Cp866(PtTreeItemText(static_cast<PtTreeItem_t*>(data->group))).c_str());
  std::snprintf(s.type_text, sizeof s.type_text, "%.80s",
                Cp866(PtTreeItemText(static_cast<PtTreeItem_t*>(data->typeItem))).c_str());
  std::snprintf(s.record, sizeof s.record, "%.80s", Cp866(PtTreeItemText(item)).c_str());
  s.type_index = data->type;
  if (Fld && !changed_db_selection(&s, &CurrDBRec)) return;
  NewRequest = 1;
  CurrDBRec = s;
  const int ok = assign_fld_data_structs();
  clear_page_history();
  char line[400];
  if (ok && (s.type_index == 1 || s.type_index == 4) && Fld->dbinfo->units[0])
    std::snprintf(line, sizeof line, "%.80s %.80s %.80s (%s %.20s)", s.group, s.type_text, s.record,
                  GetMsg(27439, nullptr), Fld->dbinfo->units);
  else
    std::snprintf(line, sizeof line, "%.80s %.80s %.80s", s.group, s.type_text, s.record);
  if (HvWindow)
    if (PtWidget_t* sel = ApGetWidgetPtr(HvWindow, "hist_view_selection"))
      PtSetResource(sel, Pt_ARG_TEXT_STRING, Utf8(line).c_str(), 0);
}

}  // namespace

int dbrec_selection_cb(PtWidget_t* tree, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtTreeCallback_t*>(info->cbdata) : nullptr;
  auto* item = cb ? static_cast<PtTreeItem_t*>(cb->item) : nullptr;
  if (!item) return Pt_CONTINUE;
  auto* data = static_cast<DbListData*>(PtTreeItemData(item));
  if (!data || data->tag != 'R') {
    if (PtTreeItemIsOpen(item)) PtTreeCollapse(tree, item, nullptr);
    else PtTreeExpand(tree, item, nullptr);
    return Pt_CONTINUE;
  }
  ChooseRecordItem(item, data);
  return Pt_CONTINUE;
}
