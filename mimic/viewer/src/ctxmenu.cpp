// The object context menu: a release of the menu button over an object offers the tools for
// its database point (configuration, trend, history, overwrite) or opens the mimic a text
// names. For a group the operator first chooses the linked member.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/RecordHeader.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/RequestType.h"
#include "mimic/viewer/panelview.h"
#include "mimic/viewer/pvactions.h"
#include "platform/proc/proc.h"
#include "toolkit/dial.h"
#include "toolkit/qvmenu.h"
#include "toolkit/qvmsg.h"

char CancelStr[31];

namespace {

constexpr const char* kGobMenuFile = "../Dial/PanelSmith/AddGobMenu.dial";

std::string gMenuList;   // the items of the menu
std::string gMenuTitle;  // its title ("" none)
bool gMenuReady = false;

// A linked member of a group.
struct DbPoint {
  Gob* gob;
  DynRec* link;
  uint16_t index;
  int number;
  std::string db_name;  // the member menu's text
};
std::vector<DbPoint> db_pts;

void free_db_pts() { db_pts.clear(); }

// The first database link of the object with field entries on a numeric or logical record,
// and the record's index read by names; NULL when there is none or it cannot be read.
DynRec* linked_point(uint32_t id, uint16_t* index) {
  DynLinkNode* node = FindGobInDynRecList(GstPV.links, id);
  if (node == nullptr) return nullptr;
  for (DynRec* link = node->first; link != nullptr; link = link->next) {
    DynDbLink* db = DynDbLinkOf(link);
    if (db == nullptr || link->fields == nullptr) continue;
    if (db->record_type != RecType::Numeric && db->record_type != RecType::Logical) continue;
    uint16_t found = 0;
    if (ZarnQuery(REQ_READ_RECORD, db->server, db->group, db->record_type, db->record, &found,
                  nullptr, 0, 0, nullptr) != 1)
      return nullptr;
    if (index) *index = found;
    return link;
  }
  return nullptr;
}

// The members of a group, from a start marker forwards or an end marker backwards.
void ThroughGroup(Gob* marker, bool forward) {
  free_db_pts();
  for (Gob* g = forward ? marker->next : marker->prev; g != nullptr && g->level > 0;
       g = forward ? g->next : g->prev) {
    if (IsGroupMarker(g)) continue;
    uint16_t index = 0;
    DynRec* link = linked_point(g->id, &index);
    if (link == nullptr) continue;
    DynDbLink* db = DynDbLinkOf(link);
    DbPoint p{g, link, index, static_cast<int>(db_pts.size()) + 1,
              std::string(db->group) + " : " + db->record};
    db_pts.push_back(p);
  }
}

bool HiddenOrDisabled(const Gob* gob) {
  return gob == nullptr || (gob->flags & (GOB_HIDDEN | GOB_DISABLED));
}

// One that does not start is told. The point dialogs it opens, and what a program refuses
// before its window is up, stay over the mimic the operator chose them in.
pid_t Start(std::vector<std::string> args) {
  if (GstPV.window) PtWindowOwnStarted(GstPV.window);
  const pid_t pid = PvStartTold(args[0].c_str(), args);
  PtWindowOwnStarted(nullptr);
  return pid;
}

// Reads the link's record by names; false when it cannot be had.
bool ReadByNames(DynDbLink* db, uint16_t* index) {
  return ZarnQuery(REQ_READ_RECORD, db->server, db->group, db->record_type, db->record, index,
                   nullptr, 0, 0, nullptr) == 1;
}

}  // namespace

// The object has no numeric or logical point with a value: no trend, no history.
constexpr int kMsgNoTrendPoint = 29473;

void menu_item_sel(const char* tag) {
  if (tag == nullptr || *tag == '\0') return;
  Gob* gob = GstPV.clicked;
  const char action = tag[0];
  if (action == '5') {
    if (gob != nullptr && gob->type == GT_Text && gob->text && gob->text[0])
      Start({"PanelView", "-f", gob->text});
    return;
  }
  if (action != '0' && action != '2' && action != '3' && action != '7') return;
  if (HiddenOrDisabled(gob)) return;
  DynLinkNode* node = FindGobInDynRecList(GstPV.links, gob->id);
  bool offered = false;  // a trend or history started for a point of the object
  for (DynRec* link = node ? node->first : nullptr; link != nullptr; link = link->next) {
    DynDbLink* db = DynDbLinkOf(link);
    if (db == nullptr || link->fields == nullptr) continue;
    const std::string type = std::to_string(db->record_type);
    uint16_t index = 0;
    if (action == '0' || action == '7') {
      if (!ReadByNames(db, &index)) return;
      Start({action == '0' ? "DbForge" : "Dizuvovaz", "-D", db->server, "-G", db->group, "-R",
             db->record, "-T", type});
      continue;
    }
    DynField* first = nullptr;
    for (DynField* f = link->fields; f != nullptr && first == nullptr; f = f->next)
      if (f->e.dyn_type == 15 || f->e.dyn_type == 50) first = f;
    if (first == nullptr) continue;
    if (db->record_type != RecType::Numeric && db->record_type != RecType::Logical) continue;
    if (!ReadByNames(db, &index)) return;
    offered = true;
    if (action == '2')
      Start({"CurveWatch", "-i", std::to_string(index), "-J", db->server});
    else
      Start({"HistoryView", "-D", db->server, "-G", db->group, "-T", type, "-R", db->record});
  }
  // No point of the object has a value a trend or the history can show: said, not ignored.
  if ((action == '2' || action == '3') && !offered) {
    const char* text = GetMsg(kMsgNoTrendPoint, nullptr);
    PtAskQuestion(GstPV.window, GszAppName, Cp866ToUtf8(text ? text : "").c_str(), nullptr, "OK",
                  nullptr, nullptr, 1);
  }
}


int setup_add_gob_menu(const char* title) {
  short count = 0;
  char* list = make_dial_list_from_file(nullptr, 0, kGobMenuFile, &count);
  if (list == nullptr) {
    QvConsoleMsg(nullptr);
    gMenuReady = false;
    return 0;
  }
  gMenuList = list;
  std::free(list);
  // The closing part for the member menus: from the last '-' on, cut before its last '|'.
  const size_t dash = gMenuList.rfind('-');
  if (dash == std::string::npos) {
    std::snprintf(CancelStr, sizeof CancelStr, "-;Close");
  } else {
    std::string tail = gMenuList.substr(dash, 30);
    const size_t bar = tail.rfind('|');
    if (bar != std::string::npos) tail.erase(bar);
    std::snprintf(CancelStr, sizeof CancelStr, "%s", tail.c_str());
  }
  gMenuTitle = title ? title : "";
  gMenuReady = true;
  return 1;
}

void add_gob_menu() {
  Gob* gob = FindGobAt(GstPV.pos.x, GstPV.pos.y);
  if (gob == nullptr) return;
  GstPV.clicked = gob;
  GstPV.clickedId = gob->id;
  if (IsGroupMarker(gob)) {
    ThroughGroup(gob, gob->type == GT_GroupStart);
    if (db_pts.empty()) return;
    if (db_pts.size() == 1) {
      GstPV.clicked = db_pts[0].gob;
    } else {
      std::string list;
      for (const DbPoint& p : db_pts) list += p.db_name + "|" + std::to_string(p.number) + ";";
      list += std::string(CancelStr) + "|" + std::to_string(db_pts.size() + 1);
      const char* chosen = QvDoDialog(GstPV.window, nullptr, nullptr, list.c_str());
      const int n = chosen ? std::atoi(chosen) : 0;
      if (n < 1 || n > static_cast<int>(db_pts.size())) {
        free_db_pts();
        return;
      }
      GstPV.clicked = db_pts[static_cast<size_t>(n - 1)].gob;
    }
    free_db_pts();
  }
  GstPV.clickedId = GstPV.clicked->id;
  uint16_t index = 0;
  DynRec* point = linked_point(GstPV.clickedId, &index);
  std::string title;
  if (point != nullptr) {
    DynDbLink* db = DynDbLinkOf(point);
    char text[200];
    std::snprintf(text, sizeof text, " %s : %s", db->group, db->record);
    title = text;
    if (!setup_add_gob_menu(title.c_str())) return;
  } else if (!gMenuReady && !setup_add_gob_menu(nullptr)) {
    return;
  }
  if (!gMenuReady) return;
  // The menu runs modally; the chosen item's action follows once it is down.
  const char* chosen =
      QvDoDialog(GstPV.window, title.empty() ? nullptr : title.c_str(), nullptr,
                 gMenuList.c_str());
  const std::string tag = chosen ? chosen : "";
  menu_item_sel(tag.c_str());
}
