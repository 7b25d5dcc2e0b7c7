// DbForge's structural edits: new groups and records, deleting groups, record types and
// records, and copying and pasting records, record types and whole groups (also between
// servers).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/RecordHeader.h"
#include "client/plantowned.h"
#include "client/faultlog.h"
#include "client/menus.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/timestamp.h"
#include "client/valproc.h"
#include "dbtools/DbForge/dbforge.h"
#include "dbtools/DbForge/recpict.h"
#include "dbtools/DbForge/table.h"
#include "dbtools/DbForge/src/forge_internal.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvlsrvlist.h"

char GszSaveRecordName[DBF_NAME_MAX + 1];
char GszNewGroup[DBF_NAME_MAX + 1];
RecordClipboard GstRecPB;
TypeClipboard GstTypePB;
GroupClipboard GstGrpPB;

using namespace forge;

namespace {

PtWidget_t* gNewGroup = nullptr;
PtWidget_t* gNewRecord = nullptr;
// The selection before the new-record dialog, put back when no record is made.
int gSavedType = DBF_NO_TYPE, gSavedLevel = DBF_LEVEL_NONE;
char gSavedGroup[DBF_NAME_MAX + 1];

void RestoreSelection() {
  std::snprintf(GszGroup, sizeof GszGroup, "%s", gSavedGroup);
  std::snprintf(GszRecord, sizeof GszRecord, "%s", GszSaveRecordName);
  GuRecType = gSavedType;
  nItemSelLevel = gSavedLevel;
}

}  // namespace

std::string forge::Fill(int number, std::initializer_list<std::string> values) {
  return FillText(Msg(number), values);
}

std::string forge::FillText(std::string text, std::initializer_list<std::string> values) {
  size_t from = 0;
  for (const std::string& v : values) {
    size_t at = text.find("%s", from);
    if (at == std::string::npos) break;
    text.replace(at, 2, v);
    from = at + v.size();
  }
  return text;
}

namespace {

int AskTitled(int title, const std::string& question) {
  return PtAskQuestion(gWindow, Msg(title).c_str(), question.c_str(), nullptr, gYes.c_str(),
                       gNo.c_str(), nullptr, 1);
}

void Notice(const std::string& title, const std::string& text) {
  PtAskQuestion(gWindow, title.c_str(), text.c_str(), nullptr, "OK", nullptr, nullptr, 1);
}

// A failed create: the status's own text (28200 + status), or the text for status 0.
void CreateFailed(int status, const std::string& zeroText) {
  if (status != 0) {
    if (status >= 2 && status <= 6) {
      Notice("DbForge", std::to_string(status));
    } else {
      DvlDisplayMsg(28200 + status, "DbForge", nullptr, nullptr, nullptr, "helv12");
    }
    return;
  }
  Notice(Msg(30228), zeroText);
}

// The record type's name as the server gives it (request 150), in UTF-8.
std::string TypeName(const char* server, int recordType) {
  char* name = RecordTypeName(server, recordType);
  if (!name) return std::to_string(recordType);
  std::string s(name);
  std::free(name);
  while (!s.empty() && (s.back() == ';' || s.back() == ' ')) s.pop_back();
  return s;
}

void CloseDialog(PtWidget_t** dialog) {
  if (*dialog && PtWidgetIsAlive(*dialog)) PtDestroyWidget(*dialog);
  *dialog = nullptr;
  // The main window takes input again once no dialog of its stands open.
  if (gWindow && PtWidgetIsAlive(gWindow) && !NewDialog())
    PtSetResource(gWindow, Pt_ARG_FLAGS, 0, Pt_BLOCKED);
}

PtWidget_t* OpenDialog(PtWidget_t** dialog, const char* module,
                       std::initializer_list<std::pair<const char*, PtCallbackF_t>> buttons,
                       const char* field, PtCallbackF_t changed, const char* text) {
  CloseDialog(dialog);
  // A dialog of the main window: it opens over it.
  *dialog = ApCreateModule(module, gWindow, nullptr);
  if (!*dialog) return nullptr;
  DvlInitContainerText(*dialog);
  for (const auto& b : buttons)
    if (PtWidget_t* w = ApGetWidgetPtr(*dialog, b.first)) PtAddCallback(w, Pt_CB_ACTIVATE, b.second, nullptr);
  // Enter presses the first button (create), Escape the last (cancel); the window closed by
  // its frame is cancelled as well.
  if (buttons.size() >= 2) {
    PtDialogButtons(*dialog, ApGetWidgetPtr(*dialog, buttons.begin()->first),
                    ApGetWidgetPtr(*dialog, (buttons.end() - 1)->first));
    PtAddCallback(*dialog, Pt_CB_WINDOW_CLOSING, (buttons.end() - 1)->second, nullptr);
  }
  if (PtWidget_t* w = ApGetWidgetPtr(*dialog, field)) {
    PtSetResource(w, Pt_ARG_TEXT_STRING, Utf8(text).c_str(), 0);
    PtAddCallback(w, Pt_CB_MODIFY_VERIFY, Cp866TextVerify, nullptr);
    PtAddCallback(w, Pt_CB_TEXT_CHANGED, changed, nullptr);
  }
  PtRealizeWidget(*dialog);
  // Modal: the dialog has taken the type and name of the record shown, so a tab, an edit, Save,
  // Copy or a tree click meanwhile would act on the shown record's image through the wrong
  // type; the main window is held until the dialog's answer.
  if (gWindow) PtSetResource(gWindow, Pt_ARG_FLAGS, Pt_BLOCKED, Pt_BLOCKED);
  return *dialog;
}

// The new-group dialog's name as typed: it becomes the group's name on Create only, so that a
// name left by Cancel, Escape or the frame's close is not offered again as the last group made.
char gGroupTyped[DBF_NAME_MAX + 1];

int GrpNameCB(PtWidget_t* field, void*, PtCallbackInfo_t*) {
  std::snprintf(gGroupTyped, sizeof gGroupTyped, "%s",
                Cp866(PtGetString(field, Pt_ARG_TEXT_STRING)).c_str());
  return Pt_CONTINUE;
}

int GrpCancelCB(PtWidget_t*, void*, PtCallbackInfo_t*) {
  CloseDialog(&gNewGroup);
  return Pt_CONTINUE;
}

int GrpCreateCB(PtWidget_t*, void*, PtCallbackInfo_t*) {
  CloseDialog(&gNewGroup);
  std::snprintf(GszNewGroup, sizeof GszNewGroup, "%s", gGroupTyped);
  if (!GszNewGroup[0] || !MayBuild()) return Pt_CONTINUE;
  int status = CSQuery(1, GszServer, GszNewGroup, 0, nullptr, nullptr, nullptr, 0, nullptr);
  if (status == 1) {
    GbDataChanged = 1;  // on the server's disk only by its save of the groups
    BuildDynTree();
  } else {
    CreateFailed(status, Fill(30229, {Utf8(GszNewGroup)}));
  }
  return Pt_CONTINUE;
}

int RecNameCB(PtWidget_t* field, void*, PtCallbackInfo_t*) {
  if (GbSingleRecordMode) return Pt_CONTINUE;
  std::snprintf(GszRecord, sizeof GszRecord, "%s",
                Cp866(PtGetString(field, Pt_ARG_TEXT_STRING)).c_str());
  return Pt_CONTINUE;
}

int RecCancelCB(PtWidget_t*, void*, PtCallbackInfo_t*) {
  CloseDialog(&gNewRecord);
  RestoreSelection();
  return Pt_CONTINUE;
}

// The colour words of a record type: the normal colour, a numeric record's limit and rate
// colours, a logical record's state colours.
std::vector<int> ColourOffsets(int recordType) {
  std::vector<int> offsets;
  if (recordType >= 1 && recordType <= 4) offsets.push_back(260);
  if (recordType == 1) offsets.insert(offsets.end(), {404, 408, 412, 416, 440, 444});
  if (recordType == 2)
    for (int offset = 464; offset <= 492; offset += 4) offsets.push_back(offset);
  return offsets;
}

// The record's colour now (head byte 24) starts as its normal colour (a logical record's: the
// colour of state 0).
void StartColour(std::uint8_t* image, int recordType) {
  if (recordType >= 1 && recordType <= 4) std::memcpy(image + 24, image + (recordType == 2 ? 464 : 260), 4);
}

// A new record's colours: those of the first readable record of its type in the group, else
// on the server; else the usual ones (normal green, limits HH and LL red, H, L and the rates
// yellow, logical states green).
void NewRecordColours(std::uint8_t* image, int recordType, int size) {
  static std::uint8_t other[DBF_RECORD_MAX];
  std::vector<int> offsets = ColourOffsets(recordType);
  if (offsets.empty()) return;
  std::vector<std::string> groups{GszGroup};
  char* all = GroupMenu(GszServer, MENU_SELECT_ALL);
  for (int i = 0, n = MenuItemCount(all); i < n; ++i) groups.push_back(GetMenuItem(all, i));
  std::free(all);
  for (const std::string& group : groups) {
    char* records = RecordMenu(GszServer, group.c_str(), recordType, MENU_SELECT_ALL);
    std::vector<std::string> names;
    for (int i = 0, n = MenuItemCount(records); i < n; ++i) names.push_back(GetMenuItem(records, i));
    std::free(records);
    for (const std::string& name : names) {
      if (CSQuery(6, GszServer, group.c_str(), recordType, name.c_str(), nullptr, nullptr, size,
                  other) != 1)
        continue;
      for (int offset : offsets) std::memcpy(image + offset, other + offset, 4);
      StartColour(image, recordType);
      return;
    }
  }
  for (int offset : offsets) {
    std::uint32_t colour = 0x00FF00;
    if (recordType == 1 && (offset == 404 || offset == 416)) colour = 0xFF0000;
    if (recordType == 1 && (offset == 408 || offset == 412 || offset >= 440)) colour = 0xFFFF00;
    std::memcpy(image + offset, &colour, 4);
  }
  StartColour(image, recordType);
}


int RecCreateCB(PtWidget_t*, void*, PtCallbackInfo_t*) {
  CloseDialog(&gNewRecord);
  if (GbSingleRecordMode) return Pt_CONTINUE;
  int size = RecordSize(GuRecType);
  // No name typed: no record, the one shown stays current.
  if (size < 4 || !GszRecord[0]) {
    RestoreSelection();
    return Pt_CONTINUE;
  }
  const std::string where = " (" + Utf8(GszServer) + "->" + Utf8(GszGroup) + "->" +
                            Utf8(TypeName(GszServer, GuRecType).c_str()) + "->" +
                            Utf8(GszRecord) + ")";
  const std::string names = Msg(28081) + where;
  if (!MayBuild()) {
    RestoreSelection();
    return Pt_CONTINUE;
  }
  // The server writes over a record of that name: a name in use is refused, saying so.
  if (CSGetIndex(GszServer, GszGroup, GuRecType, GszRecord) != 0) {
    RestoreSelection();
    CreateFailed(0, Msg(28081) + ": " + Msg(kNameInUse) + where);
    return Pt_CONTINUE;
  }
  // The new image is made apart: the record shown keeps its own until the create is done.
  static std::uint8_t image[DBF_RECORD_MAX];
  std::memset(image, 0, sizeof image);
  NewRecordColours(image, GuRecType, size);
  // Stamped at its making: its value (0) stands from now, not from 1970 until a first write.
  // Only a standard type's head has its time stamp there; a type the plant defines may be a
  // plain data block whose own fields start at byte 4 and are left as made.
  if (GuRecType >= RecType::Numeric && GuRecType <= RecType::IndirectAddress) {
    const double made = TimeStamp(0, 0);
    std::memcpy(image + RecHead::TimeStamp, &made, 8);
  }
  std::uint16_t index = 0;
  int status = CSQuery(8, GszServer, GszGroup, GuRecType, GszRecord, &index, nullptr, size,
                       image);
  if (status != 1) {
    RestoreSelection();
    CreateFailed(status, names);
    return Pt_CONTINUE;
  }
  GbDataChanged = 1;
  std::memcpy(GstTempRec, image, sizeof GstTempRec);
  std::uint16_t type = static_cast<std::uint16_t>(GuRecType);
  std::memcpy(GstTempRec, &index, 2);
  std::memcpy(GstTempRec + 2, &type, 2);
  gRecordRead = true;
  KeepReadImage(true);
  SetSaveAllowed(true);
  SetTag(Utf8(GszRecord).c_str());
  BuildDynTree();
  if (PtTreeItem_t* item = FindListItem(GszGroup, GuRecType, GszRecord)) {
    PtWidget_t* tree = DbForgeWidget("DbList");
    PtTreeShow(tree, item);
    PtTreeSelect(tree, item);
  }
  if (nEditPane == DBF_PANE_TABLE) {
    // The table of this type gets the new record's row on top (or its row anew).
    if (curRecType == GuRecType) {
      int position = isNewPoint(GszRecord);
      if (position < 0) add_record_in_table(TableLayout(), 0, index, GszRecord);
      else {
        KeepRowRead(AreaPoint[position]);  // the row's record is the one just made
        ChangeValueColumn(AreaPoint[position]);
      }
    }
    return Pt_CONTINUE;
  }
  DisplayPicture(GuRecType, nEditPane);
  return Pt_CONTINUE;
}

// The record following the current one under its type in the tree; empty when it is the last.
std::string FollowingRecord() {
  for (DbTreeNode* n = gNodes; n; n = n->next) {
    if (n->level != DBF_LEVEL_RECORD || n->recordType != GuRecType ||
        std::strcmp(n->name, GszRecord) != 0 || !n->parent || !n->parent->parent ||
        std::strcmp(n->parent->parent->name, GszGroup) != 0)
      continue;
    DbTreeNode* next = n->next;
    if (next && next->level == DBF_LEVEL_RECORD && next->parent == n->parent) return next->name;
    return {};
  }
  return {};
}

void ShowAndSelect(PtTreeItem_t* item) {
  if (!item) return;
  PtWidget_t* tree = DbForgeWidget("DbList");
  PtTreeShow(tree, item);
  PtTreeSelect(tree, item);
}

// A failed delete is written to the fault log with its status.
void CheckDeleted(int status, const char* what) {
  if (status == 1) {
    GbDataChanged = 1;  // gone from the server's disk only by its save of the groups
    return;
  }
  char line[200];
  std::snprintf(line, sizeof line, "Error deleting %.150s, %d", what, status);
  FaultLog("DbForge", line);
}

// Copies every record of one type from the source group to the destination group: request 6
// from the source, request 8 to the destination; an unreadable record is passed over, a
// failed write is logged. typeName is how the fault-log line names the type. The records whose
// destination could not be read are added to unread (not written).
void CopyRecords(const char* srcServer, const char* srcGroup, int recordType,
                 const char* dstServer, const char* dstGroup, const std::string& typeName,
                 const char* lineFormat, std::vector<std::string>& unread) {
  int size = RecordSize(recordType);
  if (size < 4) return;
  char* records = RecordMenu(srcServer, srcGroup, recordType, MENU_SELECT_ALL);
  std::vector<std::string> names;
  for (int i = 0, n = MenuItemCount(records); i < n; ++i) names.push_back(GetMenuItem(records, i));
  std::free(records);
  static std::uint8_t held[DBF_RECORD_MAX];
  for (const std::string& name : names) {
    if (CSQuery(6, srcServer, srcGroup, recordType, name.c_str(), nullptr, nullptr, size,
                GstTempRec) != 1)
      continue;
    // Whether the destination has the record is asked of the record itself (a menu leaves out
    // what the user may not see, and a failed one lists nothing). One that exists already takes
    // the copy's configuration and keeps what the plant owns of it (its value, time stamp and
    // state); one the paste makes is a new point that has taken no reading yet (a counter's
    // first reading is its baseline, not an advance from the source's meter). One that could
    // not be read is not written over blind.
    const int there = CSQuery(6, dstServer, dstGroup, recordType, name.c_str(), nullptr, nullptr,
                              size, held);
    RecordData image(GstTempRec, std::size_t(size));
    if (there == 1) {
      KeepPlantOwned(held, GstTempRec, recordType, size);
      ForgetReadingsOnNewMode(image, RecordData(held, std::size_t(size)), recordType);
    } else if (there == 0) {  // the server has no record of the name
      ForgetReadings(image, recordType);
    } else {
      char line[400];
      std::snprintf(line, sizeof line, "Error reading record %s->%s->%s->%s, %d", dstServer,
                    dstGroup, typeName.c_str(), name.c_str(), there);
      FaultLog("DbForge", line);
      unread.push_back(name);
      continue;
    }
    int status = CSQuery(8, dstServer, dstGroup, recordType, name.c_str(), nullptr, nullptr, size,
                         GstTempRec);
    if (status == 1) GbDataChanged = 1;  // the destination is the server shown
    if (status != 1) {
      char line[400];
      std::snprintf(line, sizeof line, lineFormat, dstServer, dstGroup, typeName.c_str(),
                    name.c_str(), status);
      FaultLog("DbForge", line);
    }
  }
  // The image no longer holds the current record.
  gRecordRead = false;
}

// The records a paste left alone because their destination could not be read, told.
void TellUnread(const char* dstServer, const char* dstGroup,
                const std::vector<std::string>& unread) {
  if (unread.empty()) return;
  std::string names;
  for (const std::string& n : unread) names += (names.empty() ? "" : " ") + Utf8(n.c_str());
  TellFailure(kPasteUnread, {Utf8(dstServer), Utf8(dstGroup), names});
}

// The table's row of the current record (the highlighted one), when the table is shown.
TableRow* CurrentRow() {
  if (nEditPane != DBF_PANE_TABLE || !wgt_Point) return nullptr;
  for (TableRow* row : AreaPoint)
    if (row->label == wgt_Point) return row;
  return nullptr;
}

struct Busy {
  PtBlockedList_t* blocked = PtBlockAllWindows(nullptr, Ph_CURSOR_WAIT, 0);
  // The windows are given back (before a box tells what the work left undone).
  void End() {
    if (blocked) PtUnblockWindows(blocked);
    blocked = nullptr;
  }
  ~Busy() { End(); }
};

}  // namespace

void DoNewGroup() {
  if (GbSingleRecordMode) return;
  std::snprintf(gGroupTyped, sizeof gGroupTyped, "%s", GszNewGroup);
  OpenDialog(&gNewGroup, "NewGroup", {{"GrpCreate", GrpCreateCB}, {"GrpCancel", GrpCancelCB}},
             "GrpName", GrpNameCB, GszNewGroup);
}

void DoNewRecord() {
  if (GbSingleRecordMode) return;
  if (nItemSelLevel == DBF_LEVEL_NONE) {
    // Nothing chosen in the tree: the new record would have no group. Told, not ignored.
    Notice("DbForge", Msg(30246));
    return;
  }
  // The new record takes the image: the edits of the record shown are offered for saving
  // first (one that does not go through keeps them, and no new record is begun; answered no,
  // the record is shown as the server keeps it, whether a record is made or not).
  if (GbRecordModified) {
    CheckSaveRecord();
    if (GbRecordModified) return;
  }
  int type = DvlTypeMenu(gWindow, nullptr, nullptr, GszServer, nullptr, MENU_SELECT_ALL);
  if (type == DBF_NO_TYPE) return;
  gSavedType = GuRecType;
  gSavedLevel = nItemSelLevel;
  std::snprintf(gSavedGroup, sizeof gSavedGroup, "%s", GszGroup);
  GuRecType = type;
  std::snprintf(GszSaveRecordName, sizeof GszSaveRecordName, "%s", GszRecord);
  // The name is what is typed into the dialog's field, which opens empty.
  GszRecord[0] = '\0';
  nItemSelLevel = DBF_LEVEL_RECORD;
  OpenDialog(&gNewRecord, "NewRecord", {{"RecCreate", RecCreateCB}, {"RecCancel", RecCancelCB}},
             "RecName", RecNameCB, "");
}

bool forge::HoldTreeClick() {
  if (!gNewRecord || !PtWidgetIsAlive(gNewRecord)) return false;
  // The tree shows again what was selected when the dialog opened (the record, its type or
  // its group), and the dialog comes to the front for its answer.
  PtTreeItem_t* own = nullptr;
  for (DbTreeNode* n = gNodes; n && !own; n = n->next) {
    if (n->level != gSavedLevel) continue;
    const DbTreeNode* group = n->level == DBF_LEVEL_RECORD ? n->parent->parent
                              : n->level == DBF_LEVEL_TYPE ? n->parent
                                                           : n;
    if (!group || std::strcmp(group->name, gSavedGroup) != 0) continue;
    if (n->level != DBF_LEVEL_GROUP && n->recordType != gSavedType) continue;
    if (n->level == DBF_LEVEL_RECORD && std::strcmp(n->name, GszSaveRecordName) != 0) continue;
    own = n->item;
  }
  if (own) PtTreeSelect(DbForgeWidget("DbList"), own);
  PtWindowToFront(gNewRecord);
  return true;
}

PtWidget_t* NewDialog() {
  if (gNewGroup && PtWidgetIsAlive(gNewGroup)) return gNewGroup;
  if (gNewRecord && PtWidgetIsAlive(gNewRecord)) return gNewRecord;
  return nullptr;
}

namespace {
// The deleted record's row leaves the table; its type stays selected.
void delete_record_t() {
  int position = isNewPoint(GszRecord);
  if (position >= 0) del_ele_scroll_area(AreaPoint[position]->label);
  BuildDynTree();
  ShowAndSelect(FindListItem(GszGroup, GuRecType, nullptr));
  SetTag(" ");
  GszRecord[0] = '\0';
  wgt_Point = nullptr;
  nItemSelLevel = DBF_LEVEL_TYPE;
  gRecordRead = false;
  SetSaveAllowed(false);
}
}  // namespace

void Delete() {
  if (GbSingleRecordMode) return;
  if (nItemSelLevel == DBF_LEVEL_GROUP) {
    std::string users;
    {
      Busy busy;  // the files are read while the question waits
      users = UsersOf(GszServer, GszGroup, DBF_NO_TYPE, nullptr);
    }
    if (AskTitled(30218, Fill(30217, {Utf8(GszGroup)}) + users) != 1 || !MayBuild()) return;
    CheckDeleted(CSQuery(3, GszServer, GszGroup, 0, nullptr, nullptr, nullptr, 0, nullptr),
                 GszGroup);
    GszGroup[0] = '\0';
    nItemSelLevel = DBF_LEVEL_NONE;
    BuildDynTree();
  } else if (nItemSelLevel == DBF_LEVEL_TYPE) {
    std::string type = TypeName(GszServer, GuRecType);
    std::string users;
    {
      Busy busy;
      users = UsersOf(GszServer, GszGroup, GuRecType, nullptr);
    }
    if (AskTitled(30218, Fill(30221, {Utf8(type.c_str()), Utf8(GszGroup)}) + users) != 1 ||
        !MayBuild())
      return;
    std::string what = std::string(GszGroup) + "->" + type;
    CheckDeleted(CSQuery(4, GszServer, GszGroup, GuRecType, nullptr, nullptr, nullptr, 0, nullptr),
                 what.c_str());
    GuRecType = DBF_NO_TYPE;
    nItemSelLevel = DBF_LEVEL_NONE;
    BuildDynTree();
  } else if (nItemSelLevel == DBF_LEVEL_RECORD) {
    std::string following = FollowingRecord();
    std::string users;
    {
      Busy busy;
      users = UsersOf(GszServer, GszGroup, GuRecType, GszRecord);
    }
    if (AskTitled(30218, Fill(30222, {Utf8(GszRecord), Utf8(GszGroup)}) + users) != 1 ||
        !MayBuild())
      return;
    std::string what = std::string(GszGroup) + "->" + GszRecord;
    CheckDeleted(CSQuery(5, GszServer, GszGroup, GuRecType, GszRecord, nullptr, nullptr, 0, nullptr),
                 what.c_str());
    GbRecordModified = 0;
    if (nEditPane == DBF_PANE_TABLE) {
      delete_record_t();
      return;
    }
    BuildDynTree();
    if (!following.empty()) {
      std::snprintf(GszRecord, sizeof GszRecord, "%s", following.c_str());
      bool read = ReadCurrentRecord();
      SetTag(Utf8(GszRecord).c_str());
      ShowAndSelect(FindListItem(GszGroup, GuRecType, GszRecord));
      if (read) DisplayPicture(GuRecType, nEditPane < DBF_PANE_TABLE ? nEditPane : 0);
      else ClearPane();
    } else {
      GszGroup[0] = GszRecord[0] = '\0';
      GuRecType = DBF_NO_TYPE;
      nItemSelLevel = DBF_LEVEL_NONE;
      gRecordRead = false;
      SetSaveAllowed(false);
      SetTag(" ");
      ClearPane();
    }
  }
}

void Copy() {
  if (GbSingleRecordMode) return;
  if (nItemSelLevel == DBF_LEVEL_RECORD) {
    // The table built over a selected record cleared the image: the record is read again
    // (nothing is copied when it cannot be), so that no emptied image is pasted elsewhere.
    if (TableRow* row = CurrentRow()) RowImage(row);
    else if (!gRecordRead && !ReadCurrentRecord()) return;
    GstRecPB.filled = 1;
    GstRecPB.recordType = GuRecType;
    std::memcpy(GstRecPB.image, GstTempRec, sizeof GstRecPB.image);
  } else if (nItemSelLevel == DBF_LEVEL_TYPE) {
    GstTypePB = TypeClipboard{};
    GstTypePB.filled = 1;
    GstTypePB.recordType = GuRecType;
    std::snprintf(GstTypePB.srcServer, sizeof GstTypePB.srcServer, "%s", GszServer);
    std::snprintf(GstTypePB.srcGroup, sizeof GstTypePB.srcGroup, "%s", GszGroup);
  } else if (nItemSelLevel == DBF_LEVEL_GROUP) {
    GstGrpPB = GroupClipboard{};
    GstGrpPB.filled = 1;
    std::snprintf(GstGrpPB.srcServer, sizeof GstGrpPB.srcServer, "%s", GszServer);
    std::snprintf(GstGrpPB.srcGroup, sizeof GstGrpPB.srcGroup, "%s", GszGroup);
  }
}

void DoTypePaste() {
  std::string type = TypeName(GstTypePB.srcServer, GstTypePB.recordType);
  if (AskTitled(30226, Fill(30225, {Utf8(type.c_str()), Utf8(GstTypePB.srcServer),
                                    Utf8(GstTypePB.srcGroup), Utf8(GstTypePB.dstServer),
                                    Utf8(GstTypePB.dstGroup)})) != 1 ||
      !MayBuild())
    return;
  Busy busy;
  if (GstTypePB.recordType == DBF_NO_TYPE) return;
  std::vector<std::string> unread;
  CopyRecords(GstTypePB.srcServer, GstTypePB.srcGroup, GstTypePB.recordType, GstTypePB.dstServer,
              GstTypePB.dstGroup, type, "Error creating record %s->%s->%s->%s, %d", unread);
  BuildDynTree();
  busy.End();
  TellUnread(GstTypePB.dstServer, GstTypePB.dstGroup, unread);
}

void DoGrpPaste() {
  if (AskTitled(30224, Fill(30223, {Utf8(GstGrpPB.srcServer), Utf8(GstGrpPB.srcGroup),
                                    Utf8(GstGrpPB.dstServer), Utf8(GstGrpPB.dstGroup)})) != 1 ||
      !MayBuild())
    return;
  Busy busy;
  if (!GroupExists(GstGrpPB.dstServer, GstGrpPB.dstGroup))
    if (CSQuery(1, GstGrpPB.dstServer, GstGrpPB.dstGroup, 0, nullptr, nullptr, nullptr, 0,
                nullptr) == 1)
      GbDataChanged = 1;
  char* types = RecordTypeMenu(GstGrpPB.srcServer, GstGrpPB.srcGroup, MENU_SELECT_ALL);
  if (!types) return;
  std::vector<std::pair<int, std::string>> list;
  for (int i = 0, n = MenuItemCount(types); i < n; ++i) {
    std::string name = GetMenuItem(types, i);
    char* tag = GetMenuTag(types, i);
    list.emplace_back(tag ? std::atoi(tag) : 0, name);
  }
  std::free(types);
  std::vector<std::string> unread;
  for (const auto& t : list)
    CopyRecords(GstGrpPB.srcServer, GstGrpPB.srcGroup, t.first, GstGrpPB.dstServer,
                GstGrpPB.dstGroup, t.second, "Error creating record %s->%s->%s->%s, code %d",
                unread);
  BuildDynTree();
  busy.End();
  TellUnread(GstGrpPB.dstServer, GstGrpPB.dstGroup, unread);
}

namespace {
// A clipboard's destination := the current server and group; false (nothing to paste) when
// that is its source.
template <class Clipboard>
bool AimAtCurrent(Clipboard& pb) {
  if (std::strcmp(pb.srcServer, GszServer) == 0 && std::strcmp(pb.srcGroup, GszGroup) == 0)
    return false;
  std::snprintf(pb.dstServer, sizeof pb.dstServer, "%s", GszServer);
  std::snprintf(pb.dstGroup, sizeof pb.dstGroup, "%s", GszGroup);
  return true;
}
}  // namespace

void Paste() {
  if (nItemSelLevel == DBF_LEVEL_RECORD) {
    if (!GstRecPB.filled) return;
    if (GstRecPB.recordType != GuRecType) {
      Notice("DbForge", Msg(30227));
      return;
    }
    std::memcpy(GstTempRec, GstRecPB.image, sizeof GstRecPB.image);
    // The configuration is pasted; the record keeps its own value, time stamp and state (as
    // read, when the image read is this record's: a table row's record is not read when its
    // row is chosen; its save takes them from the server all the same).
    TableRow* row = CurrentRow();
    std::uint16_t readIndex = 0;
    std::memcpy(&readIndex, gReadImage, 2);
    if (gReadImageValid && (row ? readIndex == row->index : nEditPane != DBF_PANE_TABLE))
      KeepPlantOwned(gReadImage, GstTempRec, GuRecType, RecordSize(GuRecType));
    NotePaste();
    GbRecordModified = 1;
    if (row) {
      // The whole pasted record is the row's: its save writes the fields the table does not
      // show too.
      // Every cell shows the paste, what was typed in the row before it replaced.
      PasteOntoRow(row);
      ChangeValueColumn(row, RowCells::Replaced);
    }
    else if (nEditPane != DBF_PANE_TABLE) {
      // The whole pasted record is saved, the fields the form does not show too.
      KeepReadImage(false);
      DisplayPicture(GuRecType, nEditPane);
    }
  } else if (nItemSelLevel == DBF_LEVEL_TYPE) {
    if (GstTypePB.filled && AimAtCurrent(GstTypePB)) DoTypePaste();
  } else if (nItemSelLevel == DBF_LEVEL_GROUP) {
    if (GstGrpPB.filled && !GbSingleRecordMode && AimAtCurrent(GstGrpPB)) DoGrpPaste();
  } else if (nItemSelLevel == DBF_LEVEL_NONE && GstGrpPB.filled && !GbSingleRecordMode &&
             std::strcmp(GstGrpPB.srcServer, GszServer) != 0) {
    // Nothing selected on another server (as after choosing it): the copied group goes there
    // under its own name, made when that server lacks it.
    std::snprintf(GstGrpPB.dstServer, sizeof GstGrpPB.dstServer, "%s", GszServer);
    std::snprintf(GstGrpPB.dstGroup, sizeof GstGrpPB.dstGroup, "%s", GstGrpPB.srcGroup);
    DoGrpPaste();
  }
}
