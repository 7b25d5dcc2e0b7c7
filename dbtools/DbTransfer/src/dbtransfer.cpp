// DbTransfer's frame: start-up and access check, the main window with its import and export
// modes shown in one pane, the file and directory choosers, the start buttons and the progress
// window around the work on one file.
#include "dbtools/DbTransfer/dbtransfer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "dbtools/DbTransfer/src/transfer_internal.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvldial.h"
#include "suite/dvlfont.h"
#include "suite/dvlpaths.h"
#include "suite/dvlsrvlist.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"

int GnMode = 0;
int GnImpMode = 0;
int GnSomethingSelected = 0;
int GbSomethingToExport = 0;
std::vector<ExportGroup> ExportGroupList;
char Export_Path[DBT_PATH_MAX + 1];
char GszFont[21];

namespace {

constexpr const char* kProgram = "DbTransfer";
constexpr int kLevelNeeded = 128, kLevelSuper = 240;
constexpr std::uint32_t kDisableDbBuilder = 0x8;

PtWidget_t* gWindow = nullptr;
PtWidget_t* gModule = nullptr;    // the module shown in the pane
PtWidget_t* gProgress = nullptr;  // the progress window
int gModalCount = 0;

std::string Cp866(const char* utf8) { return Utf8ToCp866(utf8); }
using transfer::Msg;

// Enabled: not dimmed, not blocked.
void Enable(PtWidget_t* button, bool enabled) {
  if (button) PtSetResource(button, Pt_ARG_FLAGS, enabled ? 0 : Pt_BLOCKED | Pt_GHOST, Pt_BLOCKED | Pt_GHOST);
}

// The saved font larger than the standard one: the module's widgets scaled for it.
void ArrangeForFont(PtWidget_t* window, bool windowToo) {
  if (FontGetCoeff(GszFont) <= 1) return;
  if (windowToo) FontArrangeWindowF(window, GszFont, nullptr);
  else FontArrangeWindow(window, GszFont, nullptr);
}

// A path as a chooser gives it (UTF-8) named as it is on disk: each of its names in UTF-8 or in
// CP866 (names stored in the code page arrive from the choosers converted to UTF-8).
std::string Openable(const char* path) {
  std::string disk(4096, '\0');
  if (PtFSDiskPath(path, disk.data(), int(disk.size())) < 0) return path ? path : "";
  disk.resize(std::strlen(disk.c_str()));
  return disk;
}

void ShowModule(const char* name);

// ---- the import module ----

int ImpFileSel(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (!GnSomethingSelected) {
    Enable(DbTransferWidget("StartImport"), true);
    GnSomethingSelected = 1;
  }
  return Pt_CONTINUE;
}

int ImpMode(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtOnOffCallback_t*>(info->cbdata) : nullptr;
  if (cb) GnImpMode = cb->state ? 1 : 0;
  return Pt_CONTINUE;
}

// The user in force at the node now may replace groups or write group files: the database
// builder's level, and below the super-user's no disable bit. Refused: told, nothing sent or
// written.
bool MayTransfer() {
  int level = CurrentAccessLevelAM();
  DisableBitsRead how = DisableBitsRead::Read;
  bool refused = level < kLevelNeeded ||
                 (level < kLevelSuper &&
                  (UserDisableBitsAM(GszUserName, nullptr, &how) & kDisableDbBuilder) != 0);
  if (how != DisableBitsRead::Read) {
    // Bits that cannot be read (nobody named, no answer) bar the transfer, told why.
    DvlRefuseRightsUnread(gWindow, kProgram, GszUserName, nullptr, how, nullptr);
    return false;
  }
  if (refused) {
    FaultLog(kProgram, GetMsg(28030, nullptr));
    transfer::Tell(Msg(28030));
  }
  return !refused;
}

int StartImport(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (!MayTransfer()) return Pt_CONTINUE;  // the files stay chosen
  PtWidget_t* chooser = DbTransferWidget("ImpFile");
  Enable(DbTransferWidget("StartImport"), false);
  GnSomethingSelected = 0;
  std::vector<std::string> paths;
  if (PtFileSelItem_t** items = PtFSGetSelectedItems(chooser)) {
    for (int i = 0; items[i]; ++i) paths.push_back(items[i]->fullpath);
    std::free(items);
  }
  // What was done, file by file (a file that failed told its own box).
  std::string done;
  for (const std::string& path : paths) {
    std::string file = Openable(path.c_str());
    ImportResult result;
    if (DoImport(file.c_str(), &result)) {
      const std::string line =
          transfer::MsgText(30273, file.c_str(), std::to_string(result.replaced).c_str(),
                            std::to_string(result.added).c_str(), std::to_string(result.deleted).c_str());
      done += (done.empty() ? "" : "\n") + line;
    }
    PtFSUnselect(chooser, path.c_str());
  }
  // The groups saved on the server's disk; a refusal is told with the rest.
  if (CSQuery(14, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr) != 1) {
    done += (done.empty() ? "" : "\n") + transfer::MsgText(28104, DatabasePath());
  }
  if (!done.empty()) transfer::Tell(done);
  return Pt_CONTINUE;
}

// Both choosers: rooted at the database directory, the column titles from the texts.
void SetupChooser(PtWidget_t* chooser) {
  if (!chooser) return;
  DvlFileSelDirectory(chooser, DatabasePath(), DatabasePath());
  PtSetResource(chooser, Pt_ARG_FS_LBL_NAME, Msg(30266).c_str(), 0);
  PtSetResource(chooser, Pt_ARG_FS_LBL_SIZE, Msg(30263).c_str(), 0);
  PtSetResource(chooser, Pt_ARG_FS_LBL_DATE, Msg(30267).c_str(), 0);
}

void SetupImport(PtWidget_t* module) {
  PtWidget_t* chooser = DbTransferWidget("ImpFile");
  SetupChooser(chooser);
  ArrangeForFont(module, false);
  if (chooser) PtAddCallback(chooser, Pt_CB_FS_SELECTION, ImpFileSel, nullptr);
  if (PtWidget_t* mode = DbTransferWidget("ImpMode")) {
    PtSetResource(mode, Pt_ARG_FLAGS, GnImpMode ? long(Pt_SET) : 0L, Pt_SET);
    PtAddCallback(mode, Pt_CB_ONOFF_NEW_VALUE, ImpMode, nullptr);
  }
  if (PtWidget_t* start = DbTransferWidget("StartImport")) {
    Enable(start, false);
    PtAddCallback(start, Pt_CB_ACTIVATE, StartImport, nullptr);
  }
}

// ---- the export module ----

int ExportList(PtWidget_t* list, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (!cb || info->reason_subtype != Pt_LIST_SELECTION_FINAL) return Pt_CONTINUE;
  intptr_t count = 0;
  auto* items = static_cast<const char* const*>(PtGetData(list, Pt_ARG_ITEMS, &count));
  ExportGroupList.clear();
  for (int i = 0; cb->sel_array && i < cb->sel_items; ++i) {
    int pos = cb->sel_array[i];
    if (items && pos >= 1 && pos <= count) ExportGroupList.push_back({Cp866(items[pos - 1]), pos});
  }
  GbSomethingToExport = !ExportGroupList.empty();
  Enable(DbTransferWidget("StartExport"), GbSomethingToExport);
  return Pt_CONTINUE;
}

int StartExport(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (!GbSomethingToExport) return Pt_CONTINUE;
  if (!MayTransfer()) return Pt_CONTINUE;  // the groups stay chosen
  std::vector<ExportGroup> groups = ExportGroupList;
  int written = 0;
  for (const ExportGroup& g : groups) {
    written += DoExport(g.text.c_str());
    if (PtWidget_t* list = DbTransferWidget("ExpList")) PtListUnselectPos(list, g.pos);
  }
  // What was written, and where (a group that failed told its own box).
  if (written) transfer::TellMsg(30274, std::to_string(written).c_str(), Export_Path);
  ExportGroupList.clear();
  GbSomethingToExport = 0;
  GnSomethingSelected = 0;
  Enable(DbTransferWidget("StartExport"), false);
  return Pt_CONTINUE;
}

int SelectExportPath(PtWidget_t*, void*, PtCallbackInfo_t*) {
  ShowModule("PathSelect");
  Enable(DbTransferWidget("SelectPath"), false);
  GnSomethingSelected = 0;
  return Pt_CONTINUE;
}

void SetupExport(PtWidget_t* module) {
  PtWidget_t* list = DbTransferWidget("ExpList");
  if (list) {
    DvlInitGroupList(list, nullptr);
    PtAddCallback(list, Pt_CB_SELECTION, ExportList, nullptr);
  }
  ExportGroupList.clear();
  GbSomethingToExport = 0;
  if (PtWidget_t* path = DbTransferWidget("ExportPath")) {
    PtSetResource(path, Pt_ARG_TEXT_STRING, PathToUtf8(Export_Path).c_str(), 0);
    // The directory is chosen through the chooser; what is shown is what is used.
    PtSetResource(path, Pt_ARG_TEXT_FLAGS, 0, Pt_EDITABLE);
  }
  if (PtWidget_t* start = DbTransferWidget("StartExport")) {
    Enable(start, false);
    PtAddCallback(start, Pt_CB_ACTIVATE, StartExport, nullptr);
  }
  if (PtWidget_t* select = DbTransferWidget("SelExpPath"))
    PtAddCallback(select, Pt_CB_ACTIVATE, SelectExportPath, nullptr);
  ArrangeForFont(module, false);
}

// ---- the directory chooser ----

// The directory the chooser shows, above the rows (UTF-8 as the chooser keeps it).
void ShowChooserDirectory() {
  PtWidget_t* chooser = DbTransferWidget("ExpFileDir");
  PtWidget_t* label = DbTransferWidget("ExpDirShown");
  if (chooser && label)
    PtSetResource(label, Pt_ARG_TEXT_STRING, PtGetString(chooser, Pt_ARG_FS_ROOT_DIR), 0);
}

int ExpDirSel(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  if (info && info->reason_subtype == Pt_FS_OPEN_DIR) ShowChooserDirectory();
  if (!GnSomethingSelected) {
    Enable(DbTransferWidget("SelectPath"), true);
    GnSomethingSelected = 1;
  }
  return Pt_CONTINUE;
}

// The directory chosen: the first selected row (a file stands for its directory); with no row
// selected (a directory opened by a double click), the directory shown.
int SelectPath(PtWidget_t*, void*, PtCallbackInfo_t*) {
  Enable(DbTransferWidget("SelectPath"), false);
  GnSomethingSelected = 0;
  PtWidget_t* chooser = DbTransferWidget("ExpFileDir");
  std::string path;
  bool file = false;
  if (PtFileSelItem_t** items = PtFSGetSelectedItems(chooser)) {
    if (items[0]) {
      path = Openable(items[0]->fullpath);
      file = items[0]->type == Pt_FS_FILE;
    }
    std::free(items);
  }
  if (path.empty() && chooser) path = Openable(PtGetString(chooser, Pt_ARG_FS_ROOT_DIR));
  if (file && path.find('/') != std::string::npos) path.erase(path.rfind('/'));
  if (path.size() > DBT_PATH_MAX) {
    // Cut, it would name another directory: the export directory stays, and the user is told.
    transfer::TellMsg(30276, path.c_str(), std::to_string(DBT_PATH_MAX).c_str());
  } else if (!path.empty()) {
    std::snprintf(Export_Path, sizeof Export_Path, "%s", path.c_str());
  }
  ShowModule("Export");
  return Pt_CONTINUE;
}

int Cansel(PtWidget_t*, void*, PtCallbackInfo_t*) {
  ShowModule("Export");
  return Pt_CONTINUE;
}

void SetupPathSelect(PtWidget_t* module) {
  PtWidget_t* chooser = DbTransferWidget("ExpFileDir");
  SetupChooser(chooser);
  if (chooser) {
    // A directory chooser: the directories alone, from the export directory shown, with the
    // way up (an export may go to another disk).
    PtSetResource(chooser, Pt_ARG_FS_FLAGS, Pt_FS_NO_FILES, Pt_FS_NO_FILES);
    DvlFileSelDirectory(chooser, Export_Path, "/");
  }
  ShowChooserDirectory();
  ArrangeForFont(module, false);
  if (chooser) PtAddCallback(chooser, Pt_CB_FS_SELECTION, ExpDirSel, nullptr);
  if (PtWidget_t* select = DbTransferWidget("SelectPath")) {
    Enable(select, false);
    PtAddCallback(select, Pt_CB_ACTIVATE, SelectPath, nullptr);
  }
  if (PtWidget_t* cancel = DbTransferWidget("SelectPath0"))
    PtAddCallback(cancel, Pt_CB_ACTIVATE, Cansel, nullptr);
}

// ---- the progress window ----

// Its texts, and its widgets arranged and scaled for the saved font.
void SetupIEProgress(PtWidget_t* window) {
  DvlInitContainerText(window);
  ArrangeForFont(window, true);
}

// ---- the pane and the modes ----

// The pane emptied and the module put in it, set up and drawn.
void ShowModule(const char* name) {
  PtWidget_t* pane = DbTransferWidget("ShowModeInfo");
  if (!pane) return;
  if (gModule && PtWidgetIsAlive(gModule)) PtDestroyWidget(gModule);
  gModule = ApCreateModule(name, pane, nullptr);
  if (!gModule) return;
  DvlInitContainerText(gModule);
  if (std::strcmp(name, "Import") == 0) SetupImport(gModule);
  else if (std::strcmp(name, "Export") == 0) SetupExport(gModule);
  else SetupPathSelect(gModule);
  PtRealizeWidget(gModule);
}

void ChangeMode() {
  GnMode = !GnMode;
  GnSomethingSelected = 0;
  ShowModule(GnMode ? "Export" : "Import");
  if (PtWidget_t* mode = DbTransferWidget("Mode"))
    PtSetResource(mode, Pt_ARG_TEXT_STRING, DvlMsgUtf8(GnMode ? 30253 : 30252).c_str(), 0);
}

int ModeButton(PtWidget_t*, void*, PtCallbackInfo_t*) {
  ChangeMode();
  return Pt_CONTINUE;
}

int FileMenu(PtWidget_t* button, void*, PtCallbackInfo_t*) {
  FileChoice(DvlDialogMenu(button, nullptr, nullptr, "@File.dial"));
  return Pt_CONTINUE;
}

int WindowOp(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* ev = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (!ev) return Pt_CONTINUE;
  if (ev->event_f == Ph_WM_HELP) DovrelHelp("Developers Guide/dbtransfer.html");
  else if (ev->event_f == Ph_WM_CLOSE) PtExit(0);
  return Pt_CONTINUE;
}

}  // namespace

namespace transfer {

std::string Msg(int number) { return DvlMsgUtf8(number); }

void Tell(const std::string& text) {
  PtAskQuestion(gWindow, kProgram, text.c_str(), nullptr, "&OK", nullptr, nullptr, 1);
}

// Each argument (a path as the system or the chooser gives it, a CP866 group or record name)
// turned into UTF-8 on its own, each directory of a path on its own too, then put into the text
// turned into UTF-8: a path with "—" or "é" is shown whole beside a name in CP866, and so is an
// installation under "Завод — 1" with a CP866 directory below it.
std::string MsgText(int number, const char* arg1, const char* arg2, const char* arg3,
                    const char* arg4) {
  const std::string a1 = PathToUtf8(arg1), a2 = PathToUtf8(arg2), a3 = PathToUtf8(arg3),
                    a4 = PathToUtf8(arg4);
  return QvFormatUtf8(Qvmsgtxt(number, nullptr, nullptr, 0), a1.c_str(), a2.c_str(), a3.c_str(),
                      a4.c_str());
}

void TellMsg(int number, const char* arg1, const char* arg2) { Tell(MsgText(number, arg1, arg2)); }

// The path, as the system or the file selector gives it, may hold UTF-8: put into the text
// turned into UTF-8.
void TellCannotOpen(const char* path) {
  Tell(QvFormatUtf8(Qvmsgtxt(25000, nullptr, nullptr, 0), PathToUtf8(path).c_str(), ""));
}

void ProgressOpen(const char* file) {
  gProgress = ApCreateModule("IEProgress", nullptr, nullptr);
  if (gWindow) PtSetResource(gWindow, Pt_ARG_FLAGS, Pt_BLOCKED, Pt_BLOCKED);
  gModalCount = PtModalStart();
  if (!gProgress) return;
  SetupIEProgress(gProgress);
  if (PtWidget_t* name = ApGetWidgetPtr(gProgress, "FileName"))
    PtSetResource(name, Pt_ARG_TEXT_STRING, PathToUtf8(file).c_str(), 0);
  PtRealizeWidget(gProgress);
  PtBkgdHandlerProcess();
}

void Progress(int percent, const char* group, const char* type, const char* record) {
  if (gProgress) {
    if (percent >= 0)
      if (PtWidget_t* bar = ApGetWidgetPtr(gProgress, "ProgMet"))
        PtSetResource(bar, Pt_ARG_GAUGE_VALUE, percent, 0);
    const char* texts[] = {group, type, record};
    const char* labels[] = {"Group", "Type", "Record"};
    for (int i = 0; i < 3; ++i)
      if (texts[i])
        if (PtWidget_t* label = ApGetWidgetPtr(gProgress, labels[i]))
          PtSetResource(label, Pt_ARG_TEXT_STRING, DvlUtf8(texts[i]).c_str(), 0);
  }
  PtBkgdHandlerProcess();
}

void ProgressClose() {
  for (int i = 0; i < 10; ++i) PtBkgdHandlerProcess();
  PtModalEnd(gModalCount);
  if (gProgress && PtWidgetIsAlive(gProgress)) PtDestroyWidget(gProgress);
  gProgress = nullptr;
  if (gWindow) PtSetResource(gWindow, Pt_ARG_FLAGS, 0, Pt_BLOCKED);
}

}  // namespace transfer

PtWidget_t* DbTransferWindow() { return gWindow; }
PtWidget_t* IEProgressWindow() { return gProgress; }
PtWidget_t* DbTransferWidget(const char* name) {
  return gWindow && PtWidgetIsAlive(gWindow) ? ApGetWidgetPtr(gWindow, name) : nullptr;
}

int InitDbTransfer(int argc, char** argv) {
  // The window framework's own options are all the program takes.
  opterr = 0;
  optind = 1;
  while (getopt(argc, argv, "s:x:y:h:w:S:") != -1) {
  }
  char name[] = "DbTransfer";
  DvlAppInit(name);
  // It deletes and replaces whole groups: the database builder's level and disable bit.
  DisableBitsRead how = DisableBitsRead::Read;
  bool refused = GuAccessLevel < kLevelNeeded ||
                 (GuAccessLevel < kLevelSuper &&
                  (UserDisableBitsAM(GszUserName, nullptr, &how) & kDisableDbBuilder) != 0);
  if (how != DisableBitsRead::Read) {
    FaultLog(kProgram, DvlRightsUnreadText(GszUserName, nullptr, how).c_str());
    return -1;
  }
  if (refused) {
    FaultLog(kProgram, GetMsg(28030, nullptr));
    return -1;
  }
  // The export directory at the start: cut, the path would name another directory, into which
  // the groups would be written. Refused, and the reason logged.
  if (!Qv_take_dir(Export_Path, sizeof Export_Path, DatabasePath())) {
    FaultLog(kProgram, PW_err_msg);
    return -1;
  }
  if (GetSavedFont(GszFont, sizeof GszFont) != 0) std::snprintf(GszFont, sizeof GszFont, "%s", kDvlDefaultFont);
  GnMode = GnImpMode = GnSomethingSelected = GbSomethingToExport = 0;
  return 0;
}

void FileChoice(const char* tag, bool exitAtEnd) {
  if (!tag) return;
  switch (tag[0]) {
    case 'I': if (GnMode == 1) ChangeMode(); break;
    case 'E': if (GnMode == 0) ChangeMode(); break;
    case 'X': if (exitAtEnd) PtExit(0); break;
    default: break;
  }
}

int SetupDbTransfer(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  gWindow = window;
  gModule = nullptr;
  DvlInitContainerText(window);
  PtAddCallback(window, Pt_CB_WINDOW, WindowOp, nullptr);
  PtSetResource(window, Pt_ARG_WINDOW_MANAGED_FLAGS, 0, Ph_WM_CLOSE);
  PtSetResource(window, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_CLOSE | Ph_WM_HELP,
                Ph_WM_CLOSE | Ph_WM_HELP);
  PtWidget_t* file = DbTransferWidget("File");
  float factor = FontGetCoeff(GszFont);
  if (factor > 1) {
    PtWidget_t* skip[] = {file, nullptr};
    FontArrangeWindowF(window, GszFont, skip);
    if (file) {
      PtSetResource(file, Pt_ARG_TEXT_FONT, GszFont, 0);
      FontChangePropPos(file, factor);
      FontChangePropDim(file, factor);
    }
  }
  if (file) PtAddCallback(file, Pt_CB_ACTIVATE, FileMenu, nullptr);
  if (PtWidget_t* mode = DbTransferWidget("Mode")) PtAddCallback(mode, Pt_CB_ACTIVATE, ModeButton, nullptr);
  GnMode = 0;
  GnSomethingSelected = 0;
  ShowModule("Import");
  return Pt_CONTINUE;
}
