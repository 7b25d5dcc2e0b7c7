// FaultLog's window: the list of the log's records, the Clear button and the window events.
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "admin/Dovrel/dovrelmsgs.h"
#include "admin/FaultLog/faultlog.h"
#include "client/codepage.h"
#include "client/access.h"
#include "client/faultlog.h"
#include "client/msgstore.h"
#include "client/serverlist.h"
#include "client/paths.h"
#include "platform/files/files.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvlfont.h"
#include "suite/dvlpaths.h"
#include "suite/dvlwindow.h"

void (*GFaultLogExit)(int status) = std::exit;

namespace {

// Texts of the launcher's own file: FaultLog runs when the server did not start, and its texts
// must not depend on it.
constexpr int kTextTitle = 24091, kTextClear = 24092, kTextNoRights = 24093;
constexpr int kTextNotCleared = 24094, kTextNewLines = 24095;
// Clearing the log is an administration action: the level the other ones need.
constexpr int kClearLevel = 128;

PtWidget_t* gWindow = nullptr;
std::string gClearText;  // the Clear text of the launcher's file, kept at the set-up
std::string gTitleText;  // the title, likewise
std::string gNoRightsText;
std::string gNotClearedText;  // the format of a log that could not be emptied
std::string gNewLinesText;    // the log grew since it was listed: not cleared
std::string gShown;           // the records the list shows, as read
bool gHoldsLines = false;

PtWidget_t* Find(const char* name) { return gWindow ? ApGetWidgetPtr(gWindow, name) : nullptr; }

std::string LogPath(const char* file) { return std::string(SystemDataPath()) + "/" + file; }

void SetClearFill() {
  if (PtWidget_t* clear = Find("Clear"))
    PtSetResource(clear, Pt_ARG_FILL_COLOR, gHoldsLines ? kFaultLogFilled : kFaultLogEmpty, 0);
}

// A line whose text is a message number alone (written so by a program that could not read
// the text then) shows the number's text from the message files.
std::string WithText(const char* record) {
  std::string line = record;
  size_t close = line.find(']');
  size_t start = close == std::string::npos ? 0 : line.find_first_not_of(' ', close + 1);
  if (start == std::string::npos) return line;
  size_t end = line.find_last_not_of(' ');
  std::string text = line.substr(start, end - start + 1);
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return line;
  // The installation's message files, read quietly as any program without a server reads them.
  const char* found = InstalledMsg(std::atoi(text.c_str()), nullptr);
  if (!found || !*found) return line;
  return line.substr(0, start) + text + " " + found;
}

// The whole records of one file, appended to records.
void ReadRecords(const char* file, std::string* records) {
  // A file that is not there is not waited for (the open's retries are for a file in rotation).
  const std::string path = LogPath(file);
  if (access(path.c_str(), F_OK) != 0) return;
  FILE* in = DelayOpen(path.c_str(), "rb", 0);
  if (!in) return;
  char record[kFaultLogLineSize];
  while (fread(record, 1, kFaultLogLineSize, in) == static_cast<size_t>(kFaultLogLineSize))
    records->append(record, kFaultLogLineSize);
  fclose(in);
}

// The records of both files, oldest first.
std::string LogRecords() {
  std::string records;
  ReadRecords(kFaultLogOldFile, &records);
  ReadRecords(kFaultLogFile, &records);
  return records;
}

// The records as list items.
void AddRecords(PtWidget_t* list, const std::string& records) {
  char record[kFaultLogLineSize + 1];
  for (size_t at = 0; at + kFaultLogLineSize <= records.size(); at += kFaultLogLineSize) {
    memcpy(record, records.data() + at, kFaultLogLineSize);
    record[kFaultLogLineSize] = '\0';
    std::string line = WithText(record);
    char utf8[3 * 2 * kFaultLogLineSize + 1];
    cp866_to_unc(line.c_str(), utf8, sizeof utf8);
    const char* item = utf8;
    if (list) PtListAddItems(list, &item, 1, 0);
    gHoldsLines = true;
  }
}

}  // namespace

int FaultLogHoldsLines() { return gHoldsLines ? 1 : 0; }

void BuildList() {
  gHoldsLines = false;
  PtWidget_t* list = Find("ErrList");
  if (list) PtListDeleteAllItems(list);
  gShown = LogRecords();
  AddRecords(list, gShown);
  if (list) PtListGotoPos(list, 1);
  SetClearFill();
}

int FaultLogMayClear() {
  // The server vouches for the user; without one (the log is often read because it did not
  // start) nobody may clear it.
  const char* server = getenv("SRVRNAME");
  if (!server || !*server || !ClientServerAttach(64000, server)) return 0;
  return CurrentAccessLevelAM() >= kClearLevel ? 1 : 0;
}

int ClearLog(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (!FaultLogMayClear()) {
    PtAskQuestion(gWindow, "FaultLog", gNoRightsText.c_str(), nullptr, "&OK", nullptr, nullptr,
                  1);
    return Pt_CONTINUE;
  }
  // The operator clears what the list shows: lines written since it was read (a program's
  // failure in the meantime) are shown first, not emptied unseen.
  if (LogRecords() != gShown) {
    BuildList();
    PtAskQuestion(gWindow, "FaultLog", gNewLinesText.c_str(), nullptr, "&OK", nullptr, nullptr, 1);
    return Pt_CONTINUE;
  }
  // Each file is replaced by an empty one; a file that cannot be is told, and the list shows
  // what the log still holds.
  for (const char* file : {kFaultLogOldFile, kFaultLogFile}) {
    const std::string path = LogPath(file);
    if (access(path.c_str(), F_OK) != 0 && errno == ENOENT) continue;
    // The emptied file keeps its mode: every program of the node writes into it.
    if (WriteFileAtomic(path.c_str(), "", 0, 0644 | kKeepFileMode) == 0) continue;
    const char* format = gNotClearedText.c_str();
    char text[1024];
    snprintf(text, sizeof text, "%s", format);
    if (const char* at = strstr(format, "%s"))
      snprintf(text, sizeof text, "%.*s%s%s", int(at - format), format, path.c_str(), at + 2);
    char cp866[1024];
    unc_to_cp866(text, cp866, sizeof cp866);  // the launcher's texts come as UTF-8
    FaultLog("FaultLog", cp866);
    BuildList();
    PtAskQuestion(gWindow, "FaultLog", text, nullptr, "&OK", nullptr, nullptr, 1);
    return Pt_CONTINUE;
  }
  if (PtWidget_t* list = Find("ErrList")) PtListDeleteAllItems(list);
  gHoldsLines = false;
  gShown.clear();
  SetClearFill();
  return Pt_CONTINUE;
}

int InitDisp(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  gWindow = window;
  // The texts from the launcher's own file, before the program name is ours.
  char text[257];
  if (PtWidget_t* clear = Find("Clear")) {
    intptr_t length = 0;
    const char* data = static_cast<const char*>(PtGetData(clear, Pt_ARG_USER_DATA, &length));
    std::string user = data && length > 0 ? std::string(data, strnlen(data, length)) : "";
    size_t mark = user.find('#');
    if (mark != std::string::npos) {
      GetDovrelStartMsg(atoi(user.c_str() + mark + 1), text, sizeof text);
      gClearText = text;
    }
  }
  gTitleText = GetDovrelStartMsg(kTextTitle, text, sizeof text) == 0 ? text : "";
  GetDovrelStartMsg(kTextNoRights, text, sizeof text);
  gNoRightsText = text;
  GetDovrelStartMsg(kTextNotCleared, text, sizeof text);
  gNotClearedText = text;
  GetDovrelStartMsg(kTextNewLines, text, sizeof text);
  gNewLinesText = text;
  GszAppName = "FaultLog";
  char font[20];
  if (GetSavedFont(font, sizeof font) == 0 && FontGetCoeff(font) > 1)
    FontArrangeWindowF(window, font, nullptr);
  BuildList();
  return Pt_CONTINUE;
}

int WindowOp(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* event = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (!event) return Pt_CONTINUE;
  if (event->event_f == Ph_WM_MENU) {
    PtWidget_t* clear = Find("Clear");
    if (clear && !*PtGetString(clear, Pt_ARG_TEXT_STRING) && !gClearText.empty())
      PtSetResource(clear, Pt_ARG_TEXT_STRING, gClearText.c_str(), 0);
  } else if (event->event_f == Ph_WM_HELP) {
    DovrelHelp("Developers Guide/faultlog.html");
  } else if (event->event_f == Ph_WM_CLOSE) {
    GFaultLogExit(0);
  }
  return Pt_CONTINUE;
}

namespace {

// After the numbered text: a text that could not be had (no server, no message manager) is the
// launcher file's, never the layout's.
bool Missing(const char* text) {
  return !text || !*text || strncmp(text, "M.E. ", 5) == 0 || strncmp(text, "MNI:", 4) == 0 ||
         strncmp(text, "Msg#", 4) == 0;
}
int TitleFallback(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  if (Missing(PtGetString(window, Pt_ARG_WINDOW_TITLE)) && !gTitleText.empty())
    PtSetResource(window, Pt_ARG_WINDOW_TITLE, gTitleText.c_str(), 0);
  return Pt_CONTINUE;
}
int ClearFallback(PtWidget_t* clear, void*, PtCallbackInfo_t*) {
  if (Missing(PtGetString(clear, Pt_ARG_TEXT_STRING)) && !gClearText.empty())
    PtSetResource(clear, Pt_ARG_TEXT_STRING, gClearText.c_str(), 0);
  return Pt_CONTINUE;
}

}  // namespace

PtWidget_t* FaultLogOpenWindow() {
  ApOpenEmbeddedDBase("FaultLog.wgtw");
  PtWidget_t* window = ApCreateModule("base", nullptr, nullptr);
  if (!window) return nullptr;
  InitDisp(window);
  PtAddCallback(window, Pt_CB_REALIZED, DvlInitText, nullptr);
  PtAddCallback(window, Pt_CB_REALIZED, TitleFallback, nullptr);
  if (PtWidget_t* clear = Find("Clear")) {
    PtAddCallback(clear, Pt_CB_REALIZED, DvlInitText, nullptr);
    PtAddCallback(clear, Pt_CB_REALIZED, ClearFallback, nullptr);
    PtAddCallback(clear, Pt_CB_ACTIVATE, ClearLog, nullptr);
  }
  PtAddCallback(window, Pt_CB_WINDOW, WindowOp, nullptr);
  PtSetResource(window, Pt_ARG_WINDOW_MANAGED_FLAGS, 0, Ph_WM_CLOSE);
  PtSetResource(window, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_CLOSE | Ph_WM_HELP | Ph_WM_MENU,
                Ph_WM_CLOSE | Ph_WM_HELP | Ph_WM_MENU);
  DvlKeepWindowWhole(window);  // made small, Clear and the log's lines were cut off
  PtRealizeWidget(window);
  return window;
}
