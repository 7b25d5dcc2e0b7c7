// MsgSmith's list of messages, its menus, the edit dialog and the requests to the store.
#include "admin/MsgSmith/msgsmith.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/serverlist.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvlcolorsel.h"
#include "suite/dvldial.h"
#include "suite/dvlfont.h"
#include "suite/dvlpaths.h"
#include "suite/dvlsrvlist.h"
#include "suite/dvlwindow.h"
#include "toolkit/qvmsg.h"

MsgNode* GspMsgList = nullptr;
MsgNode* GspSelected = nullptr;
MsgNode GstTemp = {};
int bDataChanged = 0;
void (*GMsgExit)(int status) = std::exit;

namespace {

constexpr int kEditLevel = 128;
constexpr int kTextNotSaved = 30312;  // a format of the server's name
constexpr int kTextNoComma = 30313;
constexpr int kTextTooLong = 30314;  // a format of the longest text
constexpr int kTextNoCode = 30315;
constexpr int kTextNumberKept = 30316;  // an edited message keeps its number
char gFont[20] = "";
PtWidget_t* gWindow = nullptr;
PtWidget_t* gEdit = nullptr;
int gEditResult = 0;
const MsgNode* gEdited = nullptr;  // the message the dialog edits; null for a new one
std::vector<DvlListItem> gItems;

PtWidget_t* Find(const char* name) { return gWindow ? ApGetWidgetPtr(gWindow, name) : nullptr; }

[[noreturn]] void End(int status) {
  GMsgExit(status);
  std::abort();
}

std::string Utf8(const char* cp866) { return DvlUtf8(cp866); }
std::string Text(int number) { return DvlMsgUtf8(number); }

// A question with the buttons 30328 (yes) and 30329 (no): 1 yes, 2 no, 0 put away (Escape,
// the box's close).
int Answer(int number) {
  std::string text = Text(number), yes = Text(30328), no = Text(30329);
  return PtAskQuestion(gWindow, "MsgSmith", text.c_str(), gFont[0] ? gFont : nullptr,
                       yes.c_str(), no.c_str(), nullptr, 1);
}
// Whether yes was chosen.
bool Ask(int number) { return Answer(number) == 1; }

// The node's cells from its number, text and colour (the attribute itself stays as stored).
// The number's cell shows the colour as it is, as its fill under a black or white number, so
// that two colours never look alike (a colour made to read on the list's white would: pure,
// mid and dark green alike); it keeps the fill on the selected line. The text is in the colour
// made to read on the list (white on white could not be read).
void MakeCells(MsgNode* m, PtWidget_t* list) {
  snprintf(m->numberText, sizeof m->numberText, "%d", m->number);
  cp866_to_unc(m->text, m->cellText, sizeof m->cellText);
  const int32_t colour = m->attribute & 0xFFFFFF;
  const int32_t listFill = list ? int32_t(PtGetLong(list, Pt_ARG_FILL_COLOR)) : 0xFFFFFF;
  m->cells[0] = {0, m->numberText, DvlTextOnFill(colour), colour, Dvl_CELL_OWN_FILL, 0};
  m->cells[1] = {0, m->cellText, DvlReadableOn(colour, listFill), -1, 0, 0};
}

MsgNode* NewNode(int number, int attribute, const char* text) {
  auto* m = static_cast<MsgNode*>(calloc(1, sizeof(MsgNode)));
  if (!m) return nullptr;
  m->number = number;
  m->attribute = attribute;
  snprintf(m->text, sizeof m->text, "%.*s", kMsgTextMax, text ? text : "");
  MakeCells(m, Find("MsgList"));
  return m;
}

// Numbers deleted at the server since the last save: the message manager loses them with the
// next save, as the server's disk file does.
std::vector<int> gDeleted;

// The list read again; with fromDisk the server first reloads its store from its disk file.
void Reload(bool fromDisk) {
  FreeMsgList();
  if (fromDisk) LoadMsgFile(GszServer);
  BuildMsgList();
  DisplayMsgData();
  bDataChanged = 0;
  gDeleted.clear();
}

// ---- the edit dialog ----

int EditNumber(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  GstTemp.number = static_cast<int>(PtGetLong(widget, Pt_ARG_NUMERIC_VALUE));
  return Pt_CONTINUE;
}

// The text typed is longer than a message holds: the save is refused until it is shortened.
bool gTextTooLong = false;
// The text typed holds a character the message files have no code for: stored, its bytes would
// be read back as other letters. The save is refused until it is changed.
bool gTextNoCode = false;

int EditText(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  // Through the suite's one conversion of a typed text: refused, the text is kept as typed in
  // the field and the save is refused in words until it is changed.
  std::string cp866;
  const TypedTextResult taken = TypedTextToCp866(PtGetString(widget, Pt_ARG_TEXT_STRING),
                                                 size_t(kMsgTextMax) + 1, &cp866);
  gTextNoCode = taken == kTypedTextNoCode;
  gTextTooLong = taken == kTypedTextTooLong;
  if (taken == kTypedTextTaken) snprintf(GstTemp.text, sizeof GstTemp.text, "%s", cp866.c_str());
  return Pt_CONTINUE;
}

int EditColour(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  int colour = GstTemp.attribute;
  DvlGetSetColor(gEdit, widget, &colour);
  GstTemp.attribute = colour;
  return Pt_CONTINUE;
}

int EditDone(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  const int result = static_cast<int>(reinterpret_cast<intptr_t>(data));
  // The message files end a text at a comma, and the server refuses one: said here, while the
  // engineer can still change the text, not as a failed save of every message later.
  // A text longer than a message holds would be stored cut, its end lost without a word: the
  // engineer shortens it.
  // A number changed while a message is edited: the edit went nowhere at Save, without a word.
  // Said while the engineer can still set it back (a message under another number is a new one).
  if (result == 1 && gEdited && gEdited->number != GstTemp.number) {
    const char* kept = GetMsg(kTextNumberKept, nullptr);
    PtAskQuestion(gEdit ? gEdit : gWindow, "MsgSmith", Utf8(kept ? kept : "").c_str(),
                  gFont[0] ? gFont : nullptr, "&OK", nullptr, nullptr, 1);
    return Pt_CONTINUE;
  }
  if (result == 1 && (strchr(GstTemp.text, ',') || gTextTooLong || gTextNoCode)) {
    char text[300];
    if (gTextNoCode) {
      const char* no_code = GetMsg(kTextNoCode, nullptr);
      snprintf(text, sizeof text, "%s", no_code ? no_code : "");
    } else if (gTextTooLong) {
      const std::string longest = std::to_string(kMsgTextMax);
      QvFormatMsg(text, sizeof text, kTextTooLong, longest.c_str());
    } else {
      const char* comma = GetMsg(kTextNoComma, nullptr);
      snprintf(text, sizeof text, "%s", comma ? comma : "");
    }
    PtAskQuestion(gEdit ? gEdit : gWindow, "MsgSmith", Utf8(text).c_str(),
                  gFont[0] ? gFont : nullptr, "&OK", nullptr, nullptr, 1);
    return Pt_CONTINUE;
  }
  gEditResult = result;
  return Pt_CONTINUE;
}

int EditWindowOp(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* event = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (event && event->event_f == Ph_WM_CLOSE) gEditResult = -1;
  if (event && event->event_f == Ph_WM_HELP) DovrelHelp("Developers Guide/msgsmith.html");
  return Pt_CONTINUE;
}

void FillInEditDialog(PtWidget_t* edit) {
  PtSetResource(ApGetWidgetPtr(edit, "MsgNumber"), Pt_ARG_NUMERIC_VALUE, GstTemp.number, 0);
  PtSetResource(ApGetWidgetPtr(edit, "ColorSel"), Pt_ARG_FILL_COLOR, GstTemp.attribute, 0);
  PtSetResource(ApGetWidgetPtr(edit, "MsgEdit"), Pt_ARG_TEXT_STRING, Utf8(GstTemp.text).c_str(), 0);
}

// ---- the main window ----

int MsgSelect(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<DvlListCallback_t*>(info->cbdata) : nullptr;
  if (!cb) return Pt_CONTINUE;
  GspSelected = FindMessageIndex(cb->item_pos);
  if (GspSelected && info->reason_subtype == Pt_LIST_SELECTION_FINAL) MsgOp("E");
  return Pt_CONTINUE;
}

int FileButton(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  if (const char* tag = DvlDialogMenu(widget, nullptr, gFont, "@File")) FileMenu(std::string(tag).c_str());
  return Pt_CONTINUE;
}

int MsgButton(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  if (const char* tag = DvlDialogMenu(widget, nullptr, gFont, "@Edit")) MsgOp(std::string(tag).c_str());
  return Pt_CONTINUE;
}

int ServerSel(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (!cb || info->reason_subtype != Pt_LIST_SELECTION_FINAL || !cb->item) return Pt_CONTINUE;
  // A typed name with a sign without a code, or longer than a server name, would name another
  // server: told, the box shows the server in force again.
  std::string name;
  if (!DvlTypedServerName(gWindow, Find("ServerSel"), cb->item, GszServer, "MsgSmith",
                          gFont[0] ? gFont : nullptr, &name))
    return Pt_CONTINUE;
  // The box put back after a refusal is activated again when it is left: the server in force
  // is no choice, and asks nothing.
  if (name == GszServer) return Pt_CONTINUE;
  MsgSmithServer(Utf8(name.c_str()).c_str());
  return Pt_CONTINUE;
}

int WindowEvent(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* event = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (!event) return Pt_CONTINUE;
  if (event->event_f == Ph_WM_HELP) DovrelHelp("Developers Guide/msgsmith.html");
  if (event->event_f == Ph_WM_CLOSE) {
    if (!DoWeSave()) return Pt_CONTINUE;  // the changes stay when their save failed
    End(0);
  }
  return Pt_CONTINUE;
}

int Realized(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  DvlInitContainerText(window);
  return Pt_CONTINUE;
}

}  // namespace

int InitiMsgEdit() {
  char name[] = "MsgSmith";
  DvlAppInit(name);
  GetSavedFont(gFont, sizeof gFont);
  if (CurrentAccessLevelAM() < kEditLevel) End(-1);
  FreeMsgList();
  GspSelected = nullptr;
  bDataChanged = 0;
  BuildMsgList();
  return 0;
}

// The numbers the server's store holds as far as the editor knows (read or saved).
static std::set<int> gOnServer;

void BuildMsgList() {
  int number = 0, attribute = 0;
  gOnServer.clear();
  while (const char* text = ReadNextMsg(GszServer, &number, &attribute)) {
    gOnServer.insert(number);
    if (MsgNode* m = NewNode(number, attribute, text)) AddMsg(m);
  }
}

void AddMsg(MsgNode* msg) {
  msg->next = msg->prev = nullptr;
  MsgNode* last = nullptr;
  for (MsgNode* n = GspMsgList; n; n = n->next) {
    last = n;
    if (n->number <= msg->number) continue;
    if (!n->prev || n->prev->number < msg->number) {
      msg->next = n;
      msg->prev = n->prev;
      if (n->prev) n->prev->next = msg;
      else GspMsgList = msg;
      n->prev = msg;
      return;
    }
    break;  // the number is present already: the message goes last
  }
  while (last && last->next) last = last->next;
  msg->prev = last;
  if (last) last->next = msg;
  else GspMsgList = msg;
}

void DisplayMsgData() {
  gItems.clear();
  PtWidget_t* list = Find("MsgList");
  int position = 0;
  for (MsgNode* m = GspMsgList; m; m = m->next) {
    m->position = ++position;
    MakeCells(m, list);
    DvlListItem item{};
    item.ncells = 2;
    item.cells = m->cells;
    gItems.push_back(item);
  }
  if (list) PtSetResource(list, Dvl_ARG_LIST_ITEMS, gItems.data(), static_cast<long>(gItems.size()));
}

MsgNode* FindMessageIndex(int position) {
  for (MsgNode* m = GspMsgList; m; m = m->next)
    if (m->position == position) return m;
  return nullptr;
}

MsgNode* GetLastMessage() {
  MsgNode* m = GspMsgList;
  while (m && m->next) m = m->next;
  return m;
}

void RemoveMsgFromList(MsgNode* msg) {
  if (msg->prev) msg->prev->next = msg->next;
  else GspMsgList = msg->next;
  if (msg->next) msg->next->prev = msg->prev;
  if (GspSelected == msg) GspSelected = nullptr;
  free(msg);
}

void FreeMsgList() {
  while (GspMsgList) RemoveMsgFromList(GspMsgList);
  GspSelected = nullptr;
}

void CopyMessageToTemp(const MsgNode* msg) {
  GstTemp = *msg;
  GstTemp.next = GstTemp.prev = nullptr;
}

int DoMsgDialog() {
  ApOpenEmbeddedDBase("MsgSmith.wgtw");
  gEdit = ApCreateModule("Edit", nullptr, nullptr);
  if (!gEdit) return -1;
  FillInEditDialog(gEdit);
  PtAddCallback(ApGetWidgetPtr(gEdit, "MsgNumber"), Pt_CB_NUMERIC_CHANGED, EditNumber, nullptr);
  PtAddCallback(ApGetWidgetPtr(gEdit, "MsgEdit"), Pt_CB_TEXT_CHANGED, EditText, nullptr);
  PtAddCallback(ApGetWidgetPtr(gEdit, "ColorSel"), Pt_CB_ACTIVATE, EditColour, nullptr);
  PtAddCallback(ApGetWidgetPtr(gEdit, "Save"), Pt_CB_ACTIVATE, EditDone, reinterpret_cast<void*>(1));
  PtAddCallback(ApGetWidgetPtr(gEdit, "Close"), Pt_CB_ACTIVATE, EditDone, reinterpret_cast<void*>(-1));
  // Enter saves (but in the text, where it breaks the line) and Escape closes, as the buttons do.
  PtDialogButtons(gEdit, ApGetWidgetPtr(gEdit, "Save"), ApGetWidgetPtr(gEdit, "Close"));
  PtAddCallback(gEdit, Pt_CB_WINDOW, EditWindowOp, nullptr);
  PtAddCallback(gEdit, Pt_CB_REALIZED, Realized, nullptr);
  PtSetResource(gEdit, Pt_ARG_WINDOW_MANAGED_FLAGS, 0, Ph_WM_CLOSE);
  PtSetResource(gEdit, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_CLOSE | Ph_WM_HELP, Ph_WM_CLOSE | Ph_WM_HELP);
  float factor = FontGetCoeff(gFont);
  if (factor > 1) FontArrangeWindowF(gEdit, gFont, nullptr);
  DvlKeepWindowWhole(gEdit);  // made small, the text and Save were cut off
  gEditResult = 0;
  gTextTooLong = false;
  gTextNoCode = false;
  PtRealizeWidget(gEdit);
  // The list and the menus wait for the dialog: a message chosen meanwhile would take the
  // edit's place, and the edit would be dropped at Save.
  PtBlockedList_t* blocked = PtBlockAllWindows(gEdit, Ph_CURSOR_NOINPUT, 0);
  int count = PtModalStart();
  while (gEditResult == 0) PtProcessEvent();
  PtModalEnd(count);
  PtUnblockWindows(blocked);
  PtDestroyWidget(gEdit);
  gEdit = nullptr;
  return gEditResult;
}

void ChangeMsg() {
  if (!GspSelected || GstTemp.number != GspSelected->number) return;
  GspSelected->attribute = GstTemp.attribute;
  snprintf(GspSelected->text, sizeof GspSelected->text, "%s", GstTemp.text);
  bDataChanged = 1;
  DisplayMsgData();
}

void CreateNewMsg() {
  MsgNode* m = NewNode(GstTemp.number, GstTemp.attribute, GstTemp.text);
  if (!m) return;
  AddMsg(m);
  bDataChanged = 1;
  DisplayMsgData();
}

// The user in force at the node now may change the message store; refused: told, nothing sent.
static bool MayEdit() {
  if (CurrentAccessLevelAM() >= kEditLevel) return true;
  const char* text = GetMsg(28030, nullptr);
  FaultLog("MsgSmith", text ? text : "");
  PtAskQuestion(gWindow, "MsgSmith", Utf8(text ? text : "").c_str(), gFont[0] ? gFont : nullptr,
                "&OK", nullptr, nullptr, 1);
  return false;
}

void DeleteMessage() {
  if (!GspSelected || !Ask(30330) || !MayEdit()) return;
  if (DeleteMsg(GszServer, GspSelected->number) != 1 && gOnServer.count(GspSelected->number)) {
    // The server kept it: the message stays in the list.
    char text[300];
    QvFormatMsg(text, sizeof text, kTextNotSaved, GszServer);
    PtAskQuestion(gWindow, "MsgSmith", Utf8(text).c_str(), gFont[0] ? gFont : nullptr, "&OK",
                  nullptr, nullptr, 1);
    return;
  }
  gDeleted.push_back(GspSelected->number);
  RemoveMsgFromList(GspSelected);
  GspSelected = nullptr;
  bDataChanged = 1;
  DisplayMsgData();
}

void MsgOp(const char* tag) {
  if (strcmp(tag, "E") == 0) {
    if (!GspSelected) return;
    CopyMessageToTemp(GspSelected);
    gEdited = GspSelected;
    const int done = DoMsgDialog();
    gEdited = nullptr;
    if (done == 1) ChangeMsg();
  } else if (strcmp(tag, "N") == 0) {
    if (!GspSelected) GspSelected = GetLastMessage();
    if (GspSelected) {
      CopyMessageToTemp(GspSelected);
    } else {
      GstTemp = MsgNode{};
      GstTemp.number = 1;
    }
    if (DoMsgDialog() == 1) CreateNewMsg();
  } else if (strcmp(tag, "D") == 0) {
    DeleteMessage();
  }
}

int SaveMessagesToDisk() {
  if (!MayEdit()) return 0;  // the changes stay
  bool written = true;
  for (MsgNode* m = GspMsgList; m && written; m = m->next) {
    char text[kMsgTextMax + 1];
    snprintf(text, sizeof text, "%s", m->text);
    written = PutMsg(GszServer, m->number, m->attribute, text) == 1;
  }
  // A put that failed leaves the disk file as it was: half the changes would pass for all of
  // them. The changes count as saved only when every text was written and the store is on disk.
  bool saved = written && SaveMsgFile(GszServer) == 1;
  if (!saved) {
    char text[300];
    QvFormatMsg(text, sizeof text, kTextNotSaved, GszServer);
    PtAskQuestion(gWindow, "MsgSmith", Utf8(text).c_str(), gFont[0] ? gFont : nullptr, "&OK",
                  nullptr, nullptr, 1);
    return 0;
  }
  for (MsgNode* m = GspMsgList; m; m = m->next) gOnServer.insert(m->number);
  SendMsgsToMsgMgr();
  bDataChanged = 0;
  return 1;
}

int SendMsgsToMsgMgr() {
  // The programs read their texts from the running message manager: it gets the saved texts
  // and loses the deleted ones now, not at its next start.
  int sent = 0;
  for (int number : gDeleted) MsgMgrDeleteMsg(number);
  gDeleted.clear();
  for (MsgNode* m = GspMsgList; m; m = m->next)
    if (MsgMgrPutMsg(m->number, m->attribute, m->text) == 1) ++sent;
  return sent;
}

bool DoWeSave() {
  if (!bDataChanged) return true;
  // The question put away keeps the changes, as a failed save does: the caller does not go on.
  switch (Answer(30327)) {
    case 1: return SaveMessagesToDisk() == 1;
    case 2: return true;
    default: return false;
  }
}

void FileMenu(const char* tag) {
  if (strcmp(tag, "L") == 0) {
    if (!DoWeSave()) return;  // the changes stay when their save failed
    // The reload replaces the server's store (what others changed and did not save goes): the
    // user in force at the node now must be an editor.
    if (!MayEdit()) return;
    Reload(true);
  } else if (strcmp(tag, "S") == 0) {
    if (Ask(30327)) SaveMessagesToDisk();
  } else if (strcmp(tag, "E") == 0) {
    End(0);
  }
}

void MsgSmithServer(const char* server) {
  PtWidget_t* box = Find("ServerSel");
  const char* font = gFont[0] ? gFont : nullptr;
  // A copy: the item may be the box's own text, which is set again below.
  const std::string typed = server ? server : "";
  std::string name;
  if (!DvlTypedServerName(gWindow, box, typed.c_str(), GszServer, "MsgSmith", font, &name))
    return;
  // The server in force chosen again (the box put back after a refusal reports it again when
  // it loses the focus) changes nothing: no question, no reload.
  if (name == GszServer) {
    if (box) PtSetResource(box, Pt_ARG_TEXT_STRING, Utf8(GszServer).c_str(), 0);
    return;
  }
  // A name of no server is refused in words before any question (the selection below tells
  // it): the list stays the server's in force.
  const bool located = GetPrimeServerPID(name.c_str()) > 0;
  if (located && !DoWeSave()) {
    // The list is still the current server's, its changes kept: so says the box, not the
    // server chosen.
    if (box) PtSetResource(box, Pt_ARG_TEXT_STRING, Utf8(GszServer).c_str(), 0);
    return;
  }
  const int chosen =
      DvlSelectServer(gWindow, box, typed.c_str(), GszServer, sizeof GszServer, "MsgSmith", font);
  if (chosen < 0) {
    FaultLog("MsgSmith", GetMsg(28004, nullptr));
    End(-1);
  }
  if (chosen != 1) return;
  snprintf(_GszDefServer, sizeof _GszDefServer, "%s", GszServer);
  // Only an editor has the server's store reloaded from disk; for anyone else the list shows
  // the store as it is.
  Reload(CurrentAccessLevelAM() >= kEditLevel);
  if (box) PtSetResource(box, Pt_ARG_TEXT_STRING, Utf8(GszServer).c_str(), 0);
}

PtWidget_t* MsgSmithOpenWindow() {
  PtCreateDvlListClass();
  ApAddClass("PtDvlList", &PtDvlList);
  ApOpenEmbeddedDBase("MsgSmith.wgtw");
  gWindow = ApCreateModule("MsgSmith", nullptr, nullptr);
  if (!gWindow) return nullptr;
  DvlReadableSelection(Find("MsgList"));  // a pale bar under the white list
  float factor = FontGetCoeff(gFont);
  if (factor > 1) {
    FontArrangeWindowF(gWindow, gFont, nullptr);
    PtSetResource(Find("MsgList"), Pt_ARG_LIST_FONT, gFont, 0);
  }
  PtListColumn_t columns[2] = {{0, 80}, {84, 588}};
  PtSetResource(Find("MsgList"), Pt_ARG_LIST_COLUMN_POS, columns, 2);
  DvlInitServerList(Find("ServerSel"));
  DisplayMsgData();
  PtAddCallback(Find("MsgList"), Dvl_CB_LIST_SELECTION, MsgSelect, nullptr);
  PtAddCallback(Find("File"), Pt_CB_ACTIVATE, FileButton, nullptr);
  PtAddCallback(Find("Msg"), Pt_CB_ACTIVATE, MsgButton, nullptr);
  PtAddCallback(Find("ServerSel"), Pt_CB_SELECTION, ServerSel, nullptr);
  PtAddCallback(gWindow, Pt_CB_REALIZED, Realized, nullptr);
  // The launcher's shutdown ends the program as its frame's close does.
  DvlCloseOnSignal(gWindow);
  PtAddCallback(gWindow, Pt_CB_WINDOW, WindowEvent, nullptr);
  PtSetResource(gWindow, Pt_ARG_WINDOW_MANAGED_FLAGS, 0, Ph_WM_CLOSE);
  PtSetResource(gWindow, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_CLOSE | Ph_WM_HELP,
                Ph_WM_CLOSE | Ph_WM_HELP);
  DvlKeepWindowWhole(gWindow);  // made small, the server box and the messages were cut off
  PtRealizeWidget(gWindow);
  return gWindow;
}
