// ServerBoard's window: the server lines and the historian switch.
#include "admin/ServerBoard/serverboard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/access.h"
#include "client/codepage.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvldial.h"
#include "suite/dvlfont.h"
#include "suite/dvlpaths.h"
#include "suite/dvlwindow.h"

namespace {

PtWidget_t* gWindow = nullptr;
constexpr int kTextNoAccess = 28030, kTextNotSwitched = 29456;

void Box(const std::string& utf8) {
  PtAskQuestion(gWindow, "ServerBoard", utf8.c_str(), nullptr, "&OK", nullptr, nullptr, 1);
}

PtWidget_t* List() { return gWindow ? ApGetWidgetPtr(gWindow, "ServerList") : nullptr; }

// The slot's node and state; a slot beyond the entry's count is node 0, standby.
int Node(const ServerListEntry* e, int i) { return i < e->slotCount ? e->slot[i].node : 0; }
int State(const ServerListEntry* e, int i) {
  return i < e->slotCount ? e->slot[i].state : SLOT_STATE_STANDBY;
}

// The text of a historian's state; empty when it cannot be had.
std::string HistText(const char* server, int which) {
  int state = GetHistState(server, which);
  if (state == -8 || state == -10) state = -16;
  return DvlMsgUtf8(28915 + state);
}

// A UTF-8 text followed by blanks up to width characters.
std::string Padded(const std::string& text, int width) {
  int chars = 0;
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  return chars < width ? text + std::string(size_t(width - chars), ' ') : text;
}

// The entries of the server list, refreshed, keeping their connections.
ServerListEntry* Entries() {
  UpdateServerList(nullptr, 1);
  return BuildZozodizServerList();
}

void Fill(bool refresh) {
  PtWidget_t* list = List();
  if (!list) return;
  ServerListEntry* entry = Entries();
  if (!entry) {
    const char* item = "Server List Error";
    PtListDeleteAllItems(list);
    PtListAddItems(list, &item, 1, 0);
    return;
  }
  int count = 0;
  PtArg_t arg;
  PtSetArg(&arg, Pt_ARG_ITEMS, 0, 0);
  PtGetResources(list, 1, &arg);
  count = static_cast<int>(arg.len);
  int n = 1;
  for (; entry; entry = entry->next, ++n) {
    char line[kServerLineSize];
    const char* item = BuildServerStatusMessage(entry, line);
    if (refresh && n <= count) PtListReplaceItemPos(list, &item, 1, n);
    else PtListAddItems(list, &item, 1, static_cast<unsigned>(n));
  }
}

}  // namespace

void WorkoutServerState(const ServerListEntry* e, int pair[2]) {
  // The library marks the first slot with flag 1 and the second with 0.
  const int flag[2] = {1, 0};
  int active = 0;
  if (State(e, 0) == SLOT_STATE_ACTIVE) active = Node(e, 0);
  else if (State(e, 1) == SLOT_STATE_ACTIVE) active = Node(e, 1);
  else if (flag[0] == 1) active = -Node(e, 0);
  else if (flag[1] == 1) active = -Node(e, 1);
  int standby = 0;
  if (State(e, 0) == SLOT_STATE_STANDBY) standby = Node(e, 0);
  else if (State(e, 1) == SLOT_STATE_STANDBY) standby = Node(e, 1);
  else if (flag[0] == 0) standby = active == Node(e, 0) ? -Node(e, 1) : -Node(e, 0);
  else if (flag[1] == 0) standby = active == Node(e, 1) ? -Node(e, 0) : -Node(e, 1);
  pair[0] = active;
  pair[1] = standby;
}

char* BuildServerStatusMessage(const ServerListEntry* entry, char* buffer) {
  int pair[2];
  WorkoutServerState(entry, pair);
  // The line is the list's, in UTF-8: the server's name (CP866) converted, the columns padded
  // by characters, and the whole cut to the buffer at a character's start.
  const std::string name = Padded(DvlUtf8(entry->name), 20);
  std::string line;
  if (pair[0] == pair[1] && pair[0] != 0) {
    line = name + "\t*** ERROR ***";
  } else {
    std::string hist = HistText(entry->name, kHistorian);
    std::string fast = HistText(entry->name, kHighSpeedHistorian);
    if (hist.empty() || fast.empty()) hist = fast = "* ERROR *";
    char nodes[32];
    snprintf(nodes, sizeof nodes, "\t%3.0d\t%3.0d\t", pair[0], pair[1]);
    line = name + nodes + Padded(hist, 20) + "\t" + Padded(fast, 20);
  }
  size_t n = Utf8CutLength(line, size_t(kServerLineSize) - 1);
  memcpy(buffer, line.data(), n);
  buffer[n] = '\0';
  return buffer;
}

void CreateServerList() { Fill(false); }

int UpdateList(PtWidget_t*, void*, PtCallbackInfo_t*) {
  Fill(true);
  return Pt_CONTINUE;
}

int ServerSel(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  if (CurrentAccessLevelAM() < kHistSwitchLevel || !info || !info->cbdata) return Pt_CONTINUE;
  // The operator's selections only: a pointer's, or one the list reports without an event
  // (programs select without a callback).
  if (info->event && !(info->event->type & (Ph_EV_BUT_PRESS | Ph_EV_BUT_RELEASE)))
    return Pt_CONTINUE;
  int position = static_cast<PtListCallback_t*>(info->cbdata)->item_pos;
  // The line is a command: unselected again, so that the next choice of it reports anew.
  if (PtWidget_t* list = List()) PtListUnselectPos(list, position);
  ServerListEntry* entry = Entries();
  for (int n = 1; entry && n < position; ++n) entry = entry->next;
  if (!entry) return Pt_CONTINUE;
  // The list is refreshed while the menu is up: the server is kept by its name.
  const std::string server = entry->name;
  const char* tag = DvlDialogMenu(gWindow, nullptr, nullptr, "@HistEnDis");
  if (!tag) return Pt_CONTINUE;
  int which = 0, suspend = 0;
  switch (atoi(tag)) {
    case 1: which = kHistorian, suspend = 0; break;
    case 2: which = kHistorian, suspend = 1; break;
    case 3: which = kHighSpeedHistorian, suspend = 0; break;
    case 4: which = kHighSpeedHistorian, suspend = 1; break;
    default: return Pt_CONTINUE;
  }
  // The user in force at the node when the historian is switched, not the one who opened the
  // menu; a switch the server does not carry out is told.
  if (CurrentAccessLevelAM() < kHistSwitchLevel) {
    Box(DvlMsgUtf8(kTextNoAccess));
    return Pt_CONTINUE;
  }
  if (SetHistState(server.c_str(), which, suspend) != suspend) {
    std::string text = DvlMsgUtf8(kTextNotSwitched);
    size_t at = text.find("%s");  // a message text is never a format
    if (at != std::string::npos) text.replace(at, 2, DvlUtf8(server.c_str()));
    Box(text);
  }
  return Pt_CONTINUE;
}

int SetFontsServerBoard(PtWidget_t* window) {
  char font[20];
  if (GetSavedFont(font, sizeof font) != 0) return 2;
  if (FontGetCoeff(font) > 1) FontArrangeWindowF(window, font, nullptr);
  return 0;
}

namespace {

int WindowEvent(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* event = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (event && event->event_f == Ph_WM_HELP) DovrelHelp("User Guide/serverboard.html");
  return Pt_CONTINUE;
}

int InitDisp(PtWidget_t* window) {
  gWindow = window;
  char name[] = "ServerBoard";
  DvlAppInit(name);
  if (SetFontsServerBoard(window) != 0) return 2;
  CreateServerList();
  return 0;
}

int Realized(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  DvlInitContainerText(window);
  return Pt_CONTINUE;
}

}  // namespace

PtWidget_t* ServerBoardOpenWindow() {
  ApOpenEmbeddedDBase("ServerBoard.wgtw");
  PtWidget_t* window = ApCreateModule("base", nullptr, nullptr);
  if (!window) return nullptr;
  InitDisp(window);
  PtAddCallback(window, Pt_CB_REALIZED, Realized, nullptr);
  PtAddCallback(window, Pt_CB_WINDOW, WindowEvent, nullptr);
  PtSetResource(window, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_HELP, Ph_WM_HELP);
  if (PtWidget_t* timer = ApGetWidgetPtr(window, "UpdTimer"))
    PtAddCallback(timer, Pt_CB_TIMER_ACTIVATE, UpdateList, nullptr);
  if (PtWidget_t* list = List()) PtAddCallback(list, Pt_CB_SELECTION, ServerSel, nullptr);
  DvlKeepWindowWhole(window);  // made small, the headings and the servers' lines were cut off
  PtRealizeWidget(window);
  return window;
}
