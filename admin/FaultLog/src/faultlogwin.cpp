// FaultLog's window: the list of the log's records, the Clear button and the window events.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "admin/Dovrel/dovrelmsgs.h"
#include "admin/FaultLog/faultlog.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/paths.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvlfont.h"
#include "suite/dvlpaths.h"

void (*GFaultLogExit)(int status) = std::exit;

namespace {

PtWidget_t* gWindow = nullptr;
std::string gClearText;  // the Clear text of the launcher's file, kept at the set-up
bool gHoldsLines = false;

PtWidget_t* Find(const char* name) { return gWindow ? ApGetWidgetPtr(gWindow, name) : nullptr; }

std::string LogPath(const char* file) { return std::string(SystemDataPath()) + "/" + file; }

void SetClearFill() {
  if (PtWidget_t* clear = Find("Clear"))
    PtSetResource(clear, Pt_ARG_FILL_COLOR, gHoldsLines ? kFaultLogFilled : kFaultLogEmpty, 0);
}

// The whole records of one file as list items.
void AddRecords(PtWidget_t* list, const char* file) {
  FILE* in = DelayOpen(LogPath(file).c_str(), "rb", 0);
  if (!in) return;
  char record[kFaultLogLineSize + 1];
  while (fread(record, 1, kFaultLogLineSize, in) == static_cast<size_t>(kFaultLogLineSize)) {
    record[kFaultLogLineSize] = '\0';
    char utf8[3 * kFaultLogLineSize + 1];
    cp866_to_unc(record, utf8, sizeof utf8);
    const char* item = utf8;
    if (list) PtListAddItems(list, &item, 1, 0);
    gHoldsLines = true;
  }
  fclose(in);
}

}  // namespace

int FaultLogHoldsLines() { return gHoldsLines ? 1 : 0; }

void BuildList() {
  gHoldsLines = false;
  PtWidget_t* list = Find("ErrList");
  if (list) PtListDeleteAllItems(list);
  AddRecords(list, kFaultLogOldFile);
  AddRecords(list, kFaultLogFile);
  if (list) PtListGotoPos(list, 1);
  SetClearFill();
}

int ClearLog(PtWidget_t*, void*, PtCallbackInfo_t*) {
  for (const char* file : {kFaultLogOldFile, kFaultLogFile})
    if (FILE* out = DelayOpen(LogPath(file).c_str(), "wb", 0)) fclose(out);
  if (PtWidget_t* list = Find("ErrList")) PtListDeleteAllItems(list);
  gHoldsLines = false;
  SetClearFill();
  return Pt_CONTINUE;
}

int InitDisp(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  gWindow = window;
  // The Clear text from the launcher's own file, before the program name is ours.
  if (PtWidget_t* clear = Find("Clear")) {
    intptr_t length = 0;
    const char* data = static_cast<const char*>(PtGetData(clear, Pt_ARG_USER_DATA, &length));
    std::string user = data && length > 0 ? std::string(data, strnlen(data, length)) : "";
    size_t mark = user.find('#');
    if (mark != std::string::npos) {
      char text[257];
      GetDovrelStartMsg(atoi(user.c_str() + mark + 1), text, sizeof text);
      gClearText = text;
    }
  }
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

PtWidget_t* FaultLogOpenWindow() {
  ApOpenEmbeddedDBase("FaultLog.wgtw");
  PtWidget_t* window = ApCreateModule("base", nullptr, nullptr);
  if (!window) return nullptr;
  InitDisp(window);
  PtAddCallback(window, Pt_CB_REALIZED, DvlInitText, nullptr);
  if (PtWidget_t* clear = Find("Clear")) {
    PtAddCallback(clear, Pt_CB_REALIZED, DvlInitText, nullptr);
    PtAddCallback(clear, Pt_CB_ACTIVATE, ClearLog, nullptr);
  }
  PtAddCallback(window, Pt_CB_WINDOW, WindowOp, nullptr);
  PtSetResource(window, Pt_ARG_WINDOW_MANAGED_FLAGS, 0, Ph_WM_CLOSE);
  PtSetResource(window, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_CLOSE | Ph_WM_HELP | Ph_WM_MENU,
                Ph_WM_CLOSE | Ph_WM_HELP | Ph_WM_MENU);
  PtRealizeWidget(window);
  return window;
}
