// The database link dialog DBSelect: server, group, record type and record of a database link,
// and its list of field entries (a dynamic type bound to a field of the record). It edits the
// working record GstDynRec; apply hands it the new field list, cancel leaves it as it was.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/RecordHeader.h"
#include "client/codepage.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "mimic/editor/panelsmith.h"
#include "mimic/editor/src/editor_internal.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvldial.h"
#include "suite/dvlsrvlist.h"
#include "toolkit/qvmsg.h"

DynField* GstFieldList = nullptr;
int GuNumOfFields = 0;
int GbAddingFields = 0;
char GszDynType[13];

namespace {

PtWidget_t* gDb = nullptr;
DynField GstField;
int GuEffRecType = 255;
int GnSelectedItem = -1;
int gObjectType = 0;

// The type and server whose fields the entries were judged against last (or, on opening, the
// link's stored ones), and whether the entries or the field chosen are of a type the link reads
// no more: the server did not answer when they were to be judged against the type it reads now.
// Apply refuses them so: stored, they bound the record read to fields of another type.
int gJudgedType = 0;
std::string gJudgedServer;
bool gUnjudged = false;

PtWidget_t* Db(const char* name) { return ps::DialogWidget(gDb, name); }
DynDbLink* Link() { return reinterpret_cast<DynDbLink*>(GstDynRec.data); }

struct Flag {
  const char* name;
  int32_t bit;
};
constexpr Flag kFlags[] = {{"SelCont", 0x0080},     {"SelConf", 0x0400}, {"NoCtrlDisable", 0x0800},
                           {"SelCtrl", 0x1000},     {"Invert", 0x2000},  {"UseDefSrvr", 0x4000},
                           {"HasBalloon", 0x8000}};

void SetText(const char* name, const std::string& utf8) {
  if (PtWidget_t* w = Db(name)) PtSetResource(w, Pt_ARG_TEXT_STRING, utf8.c_str(), 0);
}

std::string TypeName(int type) {
  char* name = RecordTypeName(GstDynRec.data[0] != 0 ? Link()->server : GszServer, type);
  std::string text = name != nullptr ? name : "";
  free(name);
  static const char* const kStandard[] = {"Numeric", "Logical", "Text", "Accumulator", "Status"};
  for (int i = 0; i < 5; ++i)
    if (text == kStandard[i]) return ps::Msg(30161 + i);
  return ps::Utf8(text.c_str());
}

// What the server said of a field of the type whose fields the link reads.
enum class FieldAnswer {
  kDescribed,  // the field's description
  kNone,       // the type has no such field (of those a link may read)
  kNoAnswer,   // the server not reached, or the request refused: nothing is known of the field
};

// The server's description of a field of the type whose fields the link reads: the entry's
// kind, offset, size and flag mask as an entry keeps them, and the field's name (CP866).
FieldAnswer DescribeField(int field, DynFieldImage* entry, std::string* name) {
  int n = 0;
  auto* d = static_cast<const uint8_t*>(GetFieldData(Link()->server, GuEffRecType, field, 1, &n));
  if (d == nullptr) return FieldAnswer::kNoAnswer;
  if (n < 1) return FieldAnswer::kNone;
  if (name != nullptr) {
    char text[FieldDefImage::NameSize + 1] = {};
    memcpy(text, d + FieldDefImage::Name, FieldDefImage::NameSize);
    *name = text;
  }
  int32_t offset = 0, size = 0;
  memcpy(&offset, d + FieldDefImage::Offset, 4);
  memcpy(&size, d + FieldDefImage::Size, 4);
  entry->kind = static_cast<int16_t>(d[FieldDefImage::Kind]);
  entry->offset = static_cast<int16_t>(offset);
  entry->size = static_cast<int16_t>(size);
  entry->flag_mask = d[FieldDefImage::FlagMask];
  return FieldAnswer::kDescribed;
}

// Whether the record shown has the entry's field: the field of that number is of the kind,
// place and size the entry was made for (kDescribed, its name then in name), it is not (kNone),
// or the server did not say (kNoAnswer).
FieldAnswer FieldOfTheRecordShown(const DynFieldImage& e, std::string* name) {
  DynFieldImage now{};
  const FieldAnswer answer = DescribeField(e.field, &now, name);
  if (answer != FieldAnswer::kDescribed) return answer;
  return now.kind == e.kind && now.offset == e.offset && now.size == e.size ? answer : FieldAnswer::kNone;
}

// The list text of an entry: the dynamic's label and the field's name.
std::string AddListData(const DynField* f) {
  const DynToGobEntry* row = FindGobToDynData(f->e.dyn_type);
  DynFieldImage e{};
  std::string name;
  if (row == nullptr || DescribeField(f->e.field, &e, &name) != FieldAnswer::kDescribed) return {};
  return ps::Utf8(row->label.c_str()) + "\t" + ps::Utf8(DvlFieldNameText(name.c_str()).c_str());
}

void RefillList() {
  PtWidget_t* list = Db("FieldList");
  if (list == nullptr) return;
  PtListDeleteAllItems(list);
  for (const DynField* f = GstFieldList; f != nullptr; f = f->next) {
    const std::string text = AddListData(f);
    const char* item = text.c_str();
    PtListAddItems(list, &item, 1, 0);
  }
}

void EnableFieldChoice(bool field, bool add) {
  ps::Enable(Db("FldType"), field);
  ps::Enable(Db("FieldAdd"), add);
}

// Parameters a pane made for a working entry that was never added are dropped (the working
// entry holds values only for a new entry: a list entry chosen is edited in place).
void DropWorkingValues() {
  free(GstField.values);
  GstField = DynField{};
  p_GstField = nullptr;
  GspBalloonInfo = nullptr;
}

void EmptyPane() {
  ps::Enable(Db("AddData"), false);
  if (PtWidget_t* pane = Db("DispMoreData")) PtClearWidget(pane);
  ps::ForgetPanes();
}

void ResetDynamicFieldSelection() {
  GbAddingFields = 0;
  DropWorkingValues();
  if (GstFieldList == nullptr) gUnjudged = false;  // nothing left to judge
  SetText("ShowFieldType", " ");
  SetText("ShowDynType", " ");
  EnableFieldChoice(false, false);
  EmptyPane();
}

void FreeWorkingList() {
  FreeFieldList(GstFieldList);
  GstFieldList = nullptr;
  GuNumOfFields = 0;
  gUnjudged = false;  // no entry left to judge
}

// The field chosen for the working entry goes, its dynamic kind stays: a field is of one
// record type, the kind of dynamic the engineer chose is not.
void DropChosenField() {
  free(GstField.values);
  const uint16_t dyn_type = GstField.e.dyn_type;
  GstField = DynField{};
  GstField.e.dyn_type = dyn_type;
  p_GstField = nullptr;
  GspBalloonInfo = nullptr;
  GbAddingFields &= 1;
  SetText("ShowFieldType", " ");
  EnableFieldChoice((GbAddingFields & 1) != 0, false);
  EmptyPane();
}

// A text of the program told over the dialog, its %s filled with a and b; in the program's own
// words when the text cannot be had (the texts come from the server, which may not answer).
void Tell(int number, const char* own, const char* a = nullptr, const char* b = nullptr) {
  const std::string pattern = DvlMsgOr(number, own);
  std::string text(pattern.size() + 2 * sizeof Link()->record + 64, '\0');
  QvFormatText(text.data(), static_cast<int>(text.size()), pattern.c_str(), a, b);
  PtMessageBox(gDb, "PanelSmith", ps::Utf8(text.c_str()).c_str(), GszFont,
               ps::Utf8(DvlMsgOr(30241, "&Применить").c_str()).c_str());
}

// The entries are fields of the record shown, judged against it each time a record is chosen
// and its type known (the entries, and a field chosen but not added, may have been made while
// the fields of another type were offered). An entry whose field that record has not goes, and
// so does a field chosen but not added: kept, the list showed the new record's field of that
// number (or nothing) and Apply stored the old field's kind, place and size against a record
// that has no such field. Told when an entry goes; the list shows the names of the record now
// shown. Only the server's word that a field differs or is missing removes anything: when it
// does not answer, everything stays as it was (the list with the names it had) and that is told.
void KeepFieldsOfTheRecordShown() {
  std::string chosen_name;
  bool chosen_kept = true, answered = true;
  if (GbAddingFields & 2) {
    const FieldAnswer answer = FieldOfTheRecordShown(GstField.e, &chosen_name);
    answered = answer != FieldAnswer::kNoAnswer;
    chosen_kept = answer != FieldAnswer::kNone;
  }
  // Each entry's answer first: nothing goes unless every one was given.
  std::vector<bool> keep;
  for (const DynField* f = GstFieldList; f != nullptr && answered; f = f->next) {
    const FieldAnswer answer = FieldOfTheRecordShown(f->e, nullptr);
    answered = answer != FieldAnswer::kNoAnswer;
    keep.push_back(answer == FieldAnswer::kDescribed);
  }
  if (!answered) {
    if (GuEffRecType != gJudgedType || gJudgedServer != Link()->server) gUnjudged = true;
    Tell(29447,
         "Поля записи %s не проверены: сервер %s недоступен или отказал в запросе. Список связи оставлен как был",
         Link()->record, Link()->server);
    return;
  }
  gJudgedType = GuEffRecType;
  gJudgedServer = Link()->server;
  gUnjudged = false;
  if (!chosen_kept) DropChosenField();
  else if (GbAddingFields & 2) SetText("ShowFieldType", ps::Utf8(DvlFieldNameText(chosen_name.c_str()).c_str()));
  bool dropped = false;
  size_t i = 0;
  for (DynField** at = &GstFieldList; *at != nullptr; ++i) {
    if (keep[i]) {
      at = &(*at)->next;
      continue;
    }
    DynField* gone = *at;
    // Its pane edits the entry itself: closed before the entry goes.
    if (p_GstField == gone) ResetDynamicFieldSelection();
    *at = gone->next;
    gone->next = nullptr;
    FreeField(gone);
    --GuNumOfFields;
    dropped = true;
  }
  if (!dropped) {
    RefillList();
    // The entry chosen in the list stays chosen, and is shown so: Delete removes the entry shown.
    if (GnSelectedItem > 0)
      if (PtWidget_t* list = Db("FieldList")) PtListSelectPos(list, GnSelectedItem);
    return;
  }
  // The positions changed: no entry stays chosen.
  if (GbAddingFields == 4 || (p_GstField != nullptr && p_GstField != &GstField)) ResetDynamicFieldSelection();
  GnSelectedItem = -1;
  RefillList();
  PtMessageBox(gDb, "PanelSmith", ps::Msg(29446).c_str(), GszFont, ps::Msg(30241).c_str());
}

// The kind of dynamic chosen for a new entry stays through another record, group or type while
// the type whose fields the link reads has fields it may read; when it has none the choice goes,
// told: kept, the field menu came up empty without a word of why. No answer from the server
// keeps it (nothing is known against it).
void KeepDynamicKindOfTheRecordShown() {
  if (!(GbAddingFields & 1) || GszDynType[0] == '\0') return;
  char kinds[81];
  snprintf(kinds, sizeof kinds, "%s", GszDynType);
  char* menu = RecordFieldMenu(Link()->server, GuEffRecType, 1, kinds);
  if (menu == nullptr) return;
  const bool none = MenuItemCount(menu) == 0;
  free(menu);
  if (!none) return;
  const DynToGobEntry* row = FindGobToDynData(GstField.e.dyn_type);
  const std::string label = row != nullptr ? row->label : std::string();
  ResetDynamicFieldSelection();
  Tell(29458, "У записи %s нет полей для динамики %s: выбор динамики снят", Link()->record, label.c_str());
}

void ShowIndirect();

// The type whose fields the link reads and the indirect type it stores, worked out again from
// the server, group, type and record shown and the indirect switch, whichever of them changed:
// the field menu lists the fields of that type, and the type shown beside the switch is the one
// stored (none while no record is shown or its target cannot be read).
void ResolveRecord() {
  PtWidget_t* indirect = Db("UseIndAdr");
  GuEffRecType = Link()->record_type;
  Link()->indirect_type = 0;
  // Whether the fields the link reads are known: a record is shown and, read through the
  // switch, its target could be read.
  bool known = Link()->record[0] != '\0', unread = false;
  if (Link()->record_type == 7 && ps::IsSet(indirect)) {
    // The switch stays as the engineer set it while no record is shown or the target cannot be
    // read: the next record chosen is read through it.
    if (known) {
      const int type = GetEffectiveRecType(Link()->server, Link()->group, Link()->record);
      Link()->indirect_type = static_cast<uint8_t>(type);
      if (type != 0) {
        GuEffRecType = type;
      } else {
        known = false;
        unread = true;
      }
    }
  } else {
    ps::SetSet(indirect, false);
  }
  ShowIndirect();
  // The engineer sees why the type beside the switch is blank; Apply refuses the link so.
  if (unread)
    Tell(29448,
         "Запись по адресу из %s не прочитана: тип её полей неизвестен. Выберите другую запись или выключите "
         "косвенную адресацию",
         Link()->record);
  // Judged against no record (one cleared, a target not read), every entry went as not of the
  // indirect-address record's own type: the entries stay until a record says what it has.
  if (known) {
    KeepFieldsOfTheRecordShown();
    KeepDynamicKindOfTheRecordShown();
  }
}

// Whether Apply may store the link as shown; told when not. Read through the switch, the link
// needs its target's type: stored without it, the viewer reads the indirect-address record
// itself at the places of the target's fields (and a control writes there). Entries not judged
// against the type the link reads would be bound to it all the same.
bool LinkShownCanBeStored() {
  if (Link()->record_type == 7 && ps::IsSet(Db("UseIndAdr")) && Link()->indirect_type == 0) {
    Tell(29449,
         "Связь не применена: запись по адресу из выбранной записи не прочитана. Выберите запись или "
         "выключите косвенную адресацию");
    return false;
  }
  if (gUnjudged && GstFieldList != nullptr) {
    Tell(29457,
         "Связь не применена: поля списка связи не проверены по записи %s. Выберите её снова когда "
         "сервер %s ответит",
         Link()->record, Link()->server);
    return false;
  }
  return true;
}

// The item chosen in a list, as names are kept: CP866 ("" when none).
std::string ChosenItem(PtCallbackInfo_t* info) {
  auto* cb = info != nullptr ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  return cb != nullptr && cb->item != nullptr ? Utf8ToCp866(cb->item) : std::string();
}

// Without a record type the server lists no records: the list says what to do first.
void RecordListHint() {
  PtWidget_t* list = Db("SelRecord");
  if (list == nullptr) return;
  static const std::string hint = ps::Msg(29442);
  const char* item = hint.c_str();
  PtSetResource(list, Pt_ARG_ITEMS, &item, 1);
}

void ChooseServer(const std::string& server) {
  // A name typed longer than a link holds is told and the link keeps its server: cut, it would
  // name another server.
  if (!ps::NameFits(server, sizeof Link()->server)) {
    SetText("SelServer", ps::Utf8(Link()->server));
    return;
  }
  snprintf(Link()->server, sizeof Link()->server, "%s", server.c_str());
  Link()->group[0] = '\0';
  SetText("SelGroup", "");
  // Without a group the record names nothing: kept, Apply stored a link of no group and the
  // record of another server.
  Link()->record[0] = '\0';
  SetText("SelRecord", "");
  RecordListHint();
  DvlInitGroupList(Db("SelGroup"), Link()->server);
  ResolveRecord();
}

int ServerSel(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  const std::string server = ChosenItem(info);
  if (!server.empty()) ChooseServer(server);
  return Pt_CONTINUE;
}

// The text a box shows (UTF-8), without the blanks around it.
std::string Shown(const char* name) {
  PtWidget_t* w = Db(name);
  const char* text = nullptr;
  if (w != nullptr) PtGetResource(w, Pt_ARG_TEXT_STRING, &text, 0);
  std::string shown = text != nullptr ? text : "";
  shown.erase(0, shown.find_first_not_of(' '));
  shown.erase(shown.find_last_not_of(' ') + 1);
  return shown;
}

// The record type of a record named in the group: the first of the group's types that holds a
// record of that name; 0 when none does.
int TypeOfRecord(const char* record) {
  char* types = RecordTypeMenu(Link()->server, Link()->group, 1);
  int found = 0;
  for (int n = 0; types != nullptr && found == 0; ++n) {
    const char* tag = GetMenuTag(types, n);
    if (tag == nullptr) break;
    const int type = atoi(tag);
    if (type > 0 && CSGetIndex(Link()->server, Link()->group, type, record) != 0) found = type;
  }
  free(types);
  return found;
}

// A record named by typing takes the type the group holds it under, whatever type was shown;
// a record the group does not hold is told and refused, the link keeping the record it had.
void ChooseTypedRecord(const std::string& record) {
  const int type = Link()->record_type;
  if (type == 0 || type == 255 || CSGetIndex(Link()->server, Link()->group, type, record.c_str()) == 0) {
    const int found = TypeOfRecord(record.c_str());
    if (found == 0) {
      std::string text(record.size() + sizeof Link()->group + 512, '\0');
      QvFormatMsg(text.data(), static_cast<int>(text.size()), 29443, record.c_str(), Link()->group);
      PtMessageBox(gDb, "PanelSmith", ps::Utf8(text.c_str()).c_str(), GszFont, ps::Msg(30241).c_str());
      SetText("SelRecord", ps::Utf8(Link()->record));
      return;
    }
    if (found != type) DbSelChooseType(found);
  }
  DbSelChooseRecord(record.c_str());
}

// What stands typed in the server, group and record boxes becomes the link's, as a choice from
// their lists does: the link is never kept with names other than those shown. A name with a
// character that has no code, or longer than the link holds, is told and refused, and the box
// shows the name kept: cut or converted, it named another group or record.
void TakeTyped(const char* box) {
  const std::string typed = Shown(box);
  if (typed.empty()) return;
  const bool server = strcmp(box, "SelServer") == 0, group = strcmp(box, "SelGroup") == 0;
  const char* kept = server ? Link()->server : group ? Link()->group : Link()->record;
  const size_t size = server ? sizeof Link()->server : group ? sizeof Link()->group : sizeof Link()->record;
  std::string shown;
  if (!ps::TypedName(typed, size, &shown)) {
    SetText(box, ps::Utf8(kept));
    return;
  }
  if (shown == kept) return;
  if (server) ChooseServer(shown);
  else if (group) DbSelChooseGroup(shown.c_str());
  else if (shown.find(' ') == std::string::npos) ChooseTypedRecord(shown);
}
int KeyEv(PtWidget_t*, void*, PtCallbackInfo_t* info);
// Enter in a box takes its text and stays in the dialog (it pressed the default button, which
// applied the link with the names the box had replaced); other keys go to the dialog's own.
int BoxKey(PtWidget_t* w, void* data, PtCallbackInfo_t* info) {
  if (KeyEv(w, data, info) == Pt_END) return Pt_END;  // a shortcut being captured
  PhEvent_t* event = info != nullptr ? info->event : nullptr;
  auto* key = event != nullptr ? static_cast<PhKeyEvent_t*>(PhGetData(event)) : nullptr;
  if (key == nullptr || (key->key_sym != Pk_Return && key->key_sym != Pk_KP_Enter)) return Pt_CONTINUE;
  if (key->key_flags & Pk_KF_Key_Down) TakeTyped(ApName(w));
  return Pt_END;
}
// Leaving a box (Tab, a click elsewhere) takes its text too: the type menu, the record list
// and the field menu that follow are those of the names shown.
int BoxLeft(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (gDb != nullptr) TakeTyped(ApName(w));
  return Pt_CONTINUE;
}
int GroupSel(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  const std::string group = ChosenItem(info);
  if (!group.empty()) DbSelChooseGroup(group.c_str());
  return Pt_CONTINUE;
}
int RecordSel(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  const std::string record = ChosenItem(info);
  // "NO RECORDS" stands in the list when the server gave none: no record's name (a name holds
  // no blank), and not to be linked.
  if (!record.empty() && record.find(' ') == std::string::npos) DbSelChooseRecord(record.c_str());
  return Pt_CONTINUE;
}
int TypeSelect(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (Link()->group[0] == '\0') return Pt_CONTINUE;
  static const std::string title = ps::Msg(30449);
  const int type = DvlTypeMenu(gDb, title.c_str(), GszFont, Link()->server, Link()->group, 1);
  if (type != 255) DbSelChooseType(type);
  return Pt_CONTINUE;
}
int DynTypeSelect(PtWidget_t*, void*, PtCallbackInfo_t*) {
  ResetDynamicFieldSelection();
  char* menu = BuildDBDynDialForGob(gObjectType);
  if (menu == nullptr) return Pt_CONTINUE;
  const char* tag = DvlDoDialog(gDb, nullptr, GszFont, menu);
  const int type = tag != nullptr ? atoi(tag) : 0;
  free(menu);
  if (tag != nullptr) DbSelChooseDynType(type);
  return Pt_CONTINUE;
}
int FieldTypeSelect(PtWidget_t*, void*, PtCallbackInfo_t*) {
  char kinds[81];
  snprintf(kinds, sizeof kinds, "%s", GszDynType);
  char* menu = RecordFieldMenu(Link()->server, GuEffRecType, 1, kinds);
  if (menu == nullptr) return Pt_CONTINUE;
  // The fields as the engineer reads them; their ids, the tags, as the server gave them.
  std::string text = DvlShownMenuText(menu, DvlFieldNameText);
  free(menu);
  const char* tag = DvlDoDialog(gDb, nullptr, GszFont, text.data());
  if (tag != nullptr && atoi(tag) != 0) DbSelChooseField(atoi(tag));
  return Pt_CONTINUE;
}
int FieldAddCb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  AddToFieldList();
  ps::Enable(Db("FieldAdd"), false);
  return Pt_CONTINUE;
}
// The list taking the focus drops a choice not yet added; leaving it keeps the entry chosen in
// it (its pane edits the stored entry), but not a choice made since.
int FieldListGotFocus(PtWidget_t*, void*, PtCallbackInfo_t*) {
  ResetDynamicFieldSelection();
  GbAddingFields = 4;
  return Pt_CONTINUE;
}
int FieldListLostFocus(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (GbAddingFields != 4) ResetDynamicFieldSelection();
  return Pt_CONTINUE;
}
int FieldListItemSelected(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info != nullptr ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (cb != nullptr) DbSelSelectField(cb->item_pos);
  return Pt_CONTINUE;
}
void ShowIndirect() {
  const int type = Link()->indirect_type;
  const bool on = Link()->record_type == 7;
  for (const char* name : {"UseIndAdr", "IndType", "IndTypeLab"}) ps::Enable(Db(name), on);
  SetText("IndType", type != 0 ? TypeName(type) : "");
}

int SetIndirectAddressing(PtWidget_t*, void*, PtCallbackInfo_t*) {
  ResolveRecord();
  return Pt_CONTINUE;
}

int DeleteFieldCb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  DbSelDeleteField(GnSelectedItem);
  return Pt_CONTINUE;
}
int FlagCb(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  for (const Flag& f : kFlags)
    if (strcmp(ApName(w), f.name) == 0) {
      if (ps::IsSet(w)) GstDynRec.h.flags |= f.bit;
      else GstDynRec.h.flags &= ~f.bit;
    }
  return Pt_CONTINUE;
}
int ApplyCb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  for (const char* box : {"SelServer", "SelGroup", "SelRecord"}) TakeTyped(box);
  if (GbAddingFields == 3) {
    const std::string q = ps::Msg(30434);
    if (PtAskQuestion(gDb, "PanelSmith", q.c_str(), GszFont, Yes, No, nullptr, 2) == 1)
      AddToFieldList();
  }
  DBSelApply();
  return Pt_CONTINUE;
}
int CancelCb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  DBSelCancel();
  return Pt_CONTINUE;
}
// The window closed by its frame is a cancel: the working list goes and the canvas is free.
int WindowCb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* wm = info != nullptr ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (wm != nullptr && wm->event_f == Ph_WM_CLOSE) DBSelCancel();
  return Pt_CONTINUE;
}
// The key button keeps the keyboard after its click: Enter there is the dialog's Enter (its
// Apply), not another capture, which took the next key typed as the link's.
int KeySelCb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  if (ps::PressedByEnter(info)) return ps::PressForEnter(Db("DBSApply"), info);
  ArmShortcutCapture();
  // A key refused before is told no more: the key stands until another is taken.
  SetText("KeyCode", KeyConv(GstDynRec.h.modifiers, GstDynRec.h.key));
  return Pt_CONTINUE;
}
int KeyClearCb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  GstDynRec.h.key = GstDynRec.h.modifiers = 0;
  SetText("KeyCode", "");
  return Pt_CONTINUE;
}
int KeyEv(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  PhEvent_t* event = info != nullptr ? info->event : nullptr;
  auto* key = event != nullptr ? static_cast<PhKeyEvent_t*>(PhGetData(event)) : nullptr;
  if (key == nullptr || !(key->key_flags & Pk_KF_Key_Down)) return Pt_CONTINUE;
  const int r = CaptureShortcut(static_cast<uint16_t>(key->key_sym),
                                static_cast<uint16_t>(key->key_cap), key->key_mods);
  if (r == 1) SetText("KeyCode", KeyConv(GstDynRec.h.modifiers, GstDynRec.h.key));
  if (r == -1) SetText("KeyCode", ps::Msg(30451));
  // An armed capture has every key, Enter included: passed on, Enter pressed the focused key
  // button or the dialog's Apply as well.
  return r == -2 ? Pt_CONTINUE : Pt_END;
}

}  // namespace

void DbSelChooseGroup(const char* group) {
  snprintf(Link()->group, sizeof Link()->group, "%s", group);
  SetText("SelGroup", ps::Utf8(Link()->group));
  // The record named stays when the new group holds it under the type shown; else it names
  // nothing there and goes.
  if (Link()->record[0] != '\0' &&
      (Link()->record_type == 0 || Link()->record_type == 255 ||
       CSGetIndex(Link()->server, Link()->group, Link()->record_type, Link()->record) == 0)) {
    Link()->record[0] = '\0';
    SetText("SelRecord", "");
  }
  ResolveRecord();
  if (Link()->record_type != 0 && Link()->record_type != 255)
    DvlInitRecordList(Db("SelRecord"), Link()->server, Link()->group, Link()->record_type);
  else
    RecordListHint();
}

void DbSelChooseType(int type) {
  // A record of another type is no record of this one.
  if (type != Link()->record_type) {
    Link()->record[0] = '\0';
    SetText("SelRecord", "");
  }
  const bool other = type != Link()->record_type;
  Link()->record_type = static_cast<int16_t>(type);
  SetText("SelType", TypeName(type));
  int had = 0;
  if (other) {
    // The entries are fields of the type shown before: they go, told when there were any. The
    // kind of dynamic chosen for a new entry stays; its field, of the other type, goes.
    if (GbAddingFields == 4 || (p_GstField != nullptr && p_GstField != &GstField)) ResetDynamicFieldSelection();
    else if (GbAddingFields & 2) DropChosenField();
    GnSelectedItem = -1;
    had = GuNumOfFields;
    FreeWorkingList();
    if (PtWidget_t* list = Db("FieldList")) PtListDeleteAllItems(list);
  }
  ResolveRecord();
  if (had > 0) PtMessageBox(gDb, "PanelSmith", ps::Msg(29444).c_str(), GszFont, ps::Msg(30241).c_str());
  DvlInitRecordList(Db("SelRecord"), Link()->server, Link()->group, type);
}

int GetEffectiveRecType(const char* server, const char* group, const char* record) {
  RecordAddress address{};
  if (ReadIndirectAddressInfo(server, group, record, 0, &address) != 1 &&
      (strcmp(server, GszServer) == 0 ||
       ReadIndirectAddressInfo(GszServer, group, record, 0, &address) != 1))
    return 0;
  return address.recordType;
}

void DbSelChooseRecord(const char* record) {
  // Chosen again, the same name is worked out again: the group or server may have changed.
  snprintf(Link()->record, sizeof Link()->record, "%s", record);
  SetText("SelRecord", ps::Utf8(Link()->record));
  // An indirect-address record with indirect addressing on: its fields are the target's.
  ResolveRecord();
}

int DbSelChooseDynType(int type) {
  ResetDynamicFieldSelection();
  const DynToGobEntry* row = FindGobToDynData(type);
  if (row == nullptr) return 0;
  snprintf(GszDynType, sizeof GszDynType, "%s", row->filter.c_str());
  SetText("ShowDynType", ps::Utf8(row->label.c_str()));
  ps::Enable(Db("FldType"), true);
  if (type < 1 || type > 199) return 0;
  GstField.e.dyn_type = static_cast<uint16_t>(type);
  GbAddingFields |= 1;
  return 1;
}

int DbSelChooseField(int field) {
  GstField.e.field = static_cast<uint16_t>(field);
  ps::Enable(Db("FieldAdd"), true);
  // Kind, place, size and flag mask as the loader makes them from the same description: opened
  // and saved again, the link is the same bytes.
  std::string name;
  if (DescribeField(field, &GstField.e, &name) != FieldAnswer::kDescribed) return 0;
  SetText("ShowFieldType", ps::Utf8(DvlFieldNameText(name.c_str()).c_str()));
  GbAddingFields |= 2;
  p_GstField = &GstField;
  if (GstField.e.dyn_type >= 1 && GstField.e.dyn_type <= 199) DisplayMoreData(GstField.e.dyn_type);
  return 1;
}

void AddToFieldList() {
  if (GstField.e.field == 0 || GstField.e.dyn_type == 0) return;
  DynField* entry = AllocDynField();
  entry->e = GstField.e;
  // The values of a list entry chosen again are copied: each entry owns its own.
  if (p_GstField != nullptr && p_GstField != &GstField)
    SetDynFieldValues(entry, p_GstField->values, p_GstField->e.elem_size, p_GstField->e.elem_count);
  else
    entry->values = GstField.values;
  GstField.values = nullptr;
  entry->next = GstFieldList;
  GstFieldList = entry;
  ++GuNumOfFields;
  RefillList();
  // The new entry went to the head: the entry selected before is one further down, and shown so
  // (Delete removes the entry shown selected, not the one now at its old place).
  if (GnSelectedItem > 0) {
    ++GnSelectedItem;
    if (PtWidget_t* list = Db("FieldList")) PtListSelectPos(list, GnSelectedItem);
  }
  ResetDynamicFieldSelection();
}

void DbSelDeleteField(int position) {
  if (position < 1) return;
  DynField** at = &GstFieldList;
  for (int i = 1; *at != nullptr && i < position; ++i) at = &(*at)->next;
  if (*at == nullptr) return;
  DropWorkingValues();
  EmptyPane();
  DynField* gone = *at;
  *at = gone->next;
  gone->next = nullptr;
  FreeField(gone);
  --GuNumOfFields;
  GnSelectedItem = -1;
  RefillList();
  ResetDynamicFieldSelection();
}

void DBSelApply() {
  // Refused, the dialog stays as it is: nothing of it is changed.
  if (!LinkShownCanBeStored()) return;
  GbAddingFields = 0;
  DropWorkingValues();
  ps::BlockCanvas(false);
  FreeFieldList(GstDynRec.fields);
  GstDynRec.fields = GstFieldList;
  Link()->field_count = static_cast<uint16_t>(GuNumOfFields);
  GstFieldList = nullptr;
  GuNumOfFields = 0;
  ps::ApplyAnimationGroup();
  DisarmShortcutCapture();
  ps::EndDialog(gDb, 1);
}

void DBSelCancel() {
  GbAddingFields = 0;
  DropWorkingValues();
  FreeWorkingList();
  ps::DropAnimationGroup();
  DisarmShortcutCapture();
  ps::EndDialog(gDb, -1);
}

void DbSelSelectField(int position) {
  DynField* entry = GstFieldList;
  for (int i = 1; entry != nullptr && i < position; ++i) entry = entry->next;
  if (position < 1 || entry == nullptr) return;
  DropWorkingValues();
  GnSelectedItem = position;
  GstField = *entry;
  GstField.next = nullptr;
  GstField.values = nullptr;  // the entry's own
  GstField.buffer = nullptr;
  // The pane edits the stored entry itself.
  p_GstField = entry;
  DisplayMoreData(entry->e.dyn_type);
}

void DisplayMoreData(int type) {
  EmptyPane();
  PtWidget_t* pane = Db("DispMoreData");
  if (pane == nullptr || p_GstField == nullptr) return;
  switch (type) {
    case 4: case 5: ps::SetupMoveXY(pane); break;
    case 8: ps::TextIndexInfo(pane); break;
    case 9: ps::HideOnValueSetup(pane); break;
    case 11: ps::ShowSymInfo(pane); break;
    case 25: ps::ShowRangeTextInfo(pane); break;
    case 80: ps::SetDialFileSel(pane); break;
    case 81: ps::SetupKeypad(pane); break;
    case 83: case 84: ps::SetupIncDec(pane); break;
    case 85: ps::SetupBalloon(pane); break;
    case 86:
      GspBalloonInfo = ps::PaneRecord<BalloonSettings>(ps::BalloonInfoDefaults);
      ps::SetupBalloonInfo(pane, false);
      break;
    case 87: {
      CannedValueInfo* c = ps::PaneRecord<CannedValueInfo>(ps::CannedValueDefaults);
      if (p_GstField->e.kind == 'S' || p_GstField->e.kind == 'R') c->flags |= CANNED_TEXT;
      else c->flags &= ~CANNED_TEXT;
      ps::SetupCannedValue(pane);
      break;
    }
    case 100: case 101:
      ps::SetRangeDynType(type);
      ps::ShowRangeInfo(pane);
      break;
    default: return;
  }
  ps::Enable(Db("AddData"), true);
  PtReRealizeWidget(pane);
}

PtWidget_t* OpenDBSelect(int object_type) {
  gObjectType = object_type;
  GstPS.dialog_result = 0;
  DisarmShortcutCapture();
  gDb = ApCreateModule("DBSelect", nullptr, nullptr);
  if (gDb == nullptr) return nullptr;
  DvlInitContainerText(gDb);
  GstField = DynField{};
  p_GstField = nullptr;
  ps::DropAnimationGroup();
  ps::BlockCanvas(true);
  if (Link()->server[0] == '\0') snprintf(Link()->server, sizeof Link()->server, "%s", GszServer);
  SetText("SelServer", ps::Utf8(Link()->server));
  DvlInitGroupList(Db("SelGroup"), Link()->server);
  SetText("SelGroup", ps::Utf8(Link()->group));
  SetText("SelRecord", ps::Utf8(Link()->record));
  GuEffRecType = Link()->record_type;
  if (Link()->indirect_type != 0) GuEffRecType = Link()->indirect_type;
  gJudgedType = GuEffRecType;  // the stored entries are fields of the type stored
  gJudgedServer = Link()->server;
  for (const Flag& f : kFlags) ps::SetSet(Db(f.name), GstDynRec.h.flags & f.bit);
  SetText("KeyCode", KeyConv(GstDynRec.h.modifiers, GstDynRec.h.key));
  if (Link()->record_type != 0 && Link()->record_type != 255) {
    SetText("SelType", TypeName(Link()->record_type));
    DvlInitRecordList(Db("SelRecord"), Link()->server, Link()->group, Link()->record_type);
    SetText("SelRecord", ps::Utf8(Link()->record));
  } else {
    RecordListHint();
  }
  ShowIndirect();
  ps::SetSet(Db("UseIndAdr"), Link()->indirect_type != 0);
  if (Link()->indirect_type != 0)
    for (const char* name : {"UseIndAdr", "IndType", "IndTypeLab"}) ps::Enable(Db(name), true);
  EnableFieldChoice(false, false);
  // The working copy of the link's field list, in order.
  FreeWorkingList();
  GstFieldList = CopyFieldList(GstDynRec.fields);
  for (const DynField* f = GstFieldList; f != nullptr; f = f->next) ++GuNumOfFields;
  RefillList();
  static const ps::Cb kCbs[] = {
      {"SelServer", Pt_CB_SELECTION, ServerSel},      {"SelGroup", Pt_CB_SELECTION, GroupSel},
      {"SelRecord", Pt_CB_SELECTION, RecordSel},      {"SelType", Pt_CB_ACTIVATE, TypeSelect},
      {"TypeSelect", Pt_CB_ACTIVATE, DynTypeSelect},  {"FldType", Pt_CB_ACTIVATE, FieldTypeSelect},
      {"FieldAdd", Pt_CB_ACTIVATE, FieldAddCb},       {"FieldList", Pt_CB_SELECTION, FieldListItemSelected},
      {"FieldList", Pt_CB_GOT_FOCUS, FieldListGotFocus},
      {"FieldList", Pt_CB_LOST_FOCUS, FieldListLostFocus},
      {"DeleteField", Pt_CB_ACTIVATE, DeleteFieldCb}, {"DBSApply", Pt_CB_ACTIVATE, ApplyCb},
      {"DBSCancel", Pt_CB_ACTIVATE, CancelCb},        {"KeySel", Pt_CB_ACTIVATE, KeySelCb},
      {"KeyClear", Pt_CB_ACTIVATE, KeyClearCb},       {"UseIndAdr", Pt_CB_ACTIVATE, SetIndirectAddressing},
  };
  ps::Attach(gDb, kCbs, sizeof kCbs / sizeof kCbs[0]);
  for (const Flag& f : kFlags)
    if (PtWidget_t* w = Db(f.name)) PtAddCallback(w, Pt_CB_ACTIVATE, FlagCb, nullptr);
  static const PtRawCallback_t kRaw[] = {{Ph_EV_KEY, KeyEv, nullptr}};
  PtAddEventHandlers(gDb, kRaw, 1);
  for (const char* box : {"SelServer", "SelGroup", "SelRecord"})
    if (PtWidget_t* w = Db(box)) {
      PtSetResource(w, Pt_ARG_TEXT_FLAGS, Pt_EDITABLE, Pt_EDITABLE);  // names are typed too
      PtAddEventHandler(w, Ph_EV_KEY, BoxKey, nullptr);
      PtAddCallback(w, Pt_CB_LOST_FOCUS, BoxLeft, nullptr);
    }
  PtSetResource(gDb, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_CLOSE, Ph_WM_CLOSE);
  PtAddCallback(gDb, Pt_CB_WINDOW, WindowCb, nullptr);
  PtRealizeWidget(gDb);
  return gDb;
}

int RunDBSelect(int object_type) {
  PtWidget_t* window = OpenDBSelect(object_type);
  if (window == nullptr) return -1;
  ps::ModalWait(window);
  gDb = nullptr;
  return GstPS.dialog_result;
}

DynField* CopyFieldList(const DynField* first) {
  DynField* head = nullptr;
  DynField** tail = &head;
  for (const DynField* f = first; f != nullptr; f = f->next) {
    DynField* copy = AllocDynField();
    copy->e = f->e;
    if (f->values != nullptr && f->e.elem_size > 0 && f->e.elem_count > 0)
      SetDynFieldValues(copy, f->values, f->e.elem_size, f->e.elem_count);
    *tail = copy;
    tail = &copy->next;
  }
  return head;
}
