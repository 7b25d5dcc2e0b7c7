// Dovrel, the launcher: the first suite program of every node. It registers itself, checks the
// environment, starts the database server Zarn on a server node, attaches, runs the node's
// start file, lives as a bar across the top of the screen and ends the suite on its node.
//
// Every wait of the launcher goes through one sleeper and every program it starts through one
// spawner, both replaceable (tests), as is the process end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/widgets.h"

// ---- process-wide state ----
constexpr int kDovrelMaxInstances = 10;    // launcher names allowed on the machine
extern int GnWorkstation;                  // 1 workstation, 0 server node
extern int GnServerPid;                    // last look-up of the server's name (0/-1: none)
extern int StandbyType;                    // 0 one node, 1 partner on another node, 2 TCP
extern uint8_t ServerActive;               // passed to started programs as -S<n>
extern char GszFont[20];                   // the launcher's font
extern char GszDialogMenu[31];             // the user's menu set ("Viewer" when empty)
extern int GnSplashOpen;                   // the splash or About window is shown
extern int GnSplashCount;                  // update ticks since it was shown
extern int GnMenuAssigned;                 // the user's menus were loaded

// The windows (null until created).
extern PtWidget_t* GwBar;                  // PBDOVREL
extern PtWidget_t* GwSplash;               // SPLASH
extern PtWidget_t* GwZarnLoad;             // ZarnLoad

// ---- the task list ----
constexpr int kTaskTextSize = 256;
constexpr int kTaskNameSize = 64;
constexpr int kTaskArgs = 80;              // at most 79 words and the null
struct TaskEntry {
  TaskEntry* next;                         // newer
  TaskEntry* prev;                         // older
  char text[kTaskTextSize];                // the words, each NUL-ended
  int pid;                                 // -1: the start failed
  char name[kTaskNameSize];                // the program word as written
  char* args[kTaskArgs];
  int wait;                                // 1 waited for, 0 background
};
extern TaskEntry* GTaskList;               // oldest
extern TaskEntry* GEndList;                // newest
extern int nAccessPid;                     // the login program, kept apart
// Appends an entry (allocated with calloc) at the new end.
void TaskAppend(TaskEntry* entry);
// Unlinks an entry and frees it.
void TaskRemove(TaskEntry* entry);
// Appends a background program started by the launcher's menus under name; pid -1 is dropped.
void TaskAdd(const char* name, int pid);

// ---- replaceable services ----
struct DovrelHooks {
  // Starts path with argv (argv[0] first): P_WAIT the exit code, P_NOWAIT the pid; -1 failure.
  int (*spawn)(int mode, const char* path, char* const argv[]);
  // Waits ms milliseconds; SIGTERM and SIGHUP that arrive meanwhile are acted on.
  void (*sleep)(int ms);
  // Ends the process; must not return.
  void (*exit)(int status);
};
extern DovrelHooks GDovrelHooks;
// The hooks' defaults.
int DovrelSpawnDefault(int mode, const char* path, char* const argv[]);
void DovrelSleepDefault(int ms);
[[noreturn]] void DovrelExit(int status);
void DovrelSleep(int ms);
// Acts on SIGTERM or SIGHUP that arrived (the signal procedures of the event loop run here).
void DovrelCheckSignals();
// Routes SIGTERM and SIGHUP through the event loop, and the ends of the programs started here.
void DovrelInstallSignals();

// ---- start-up ----
// The registered name "DOVREL_<node>".
const char* DovrelRegName();
// The node's role: <CONFPATH>/System/Dovrel.ini "[Node] Workstation=1|0"; without it a server
// node when SRVRLIST gives SRVRNAME a slot here (the own node number, or a TCP slot of this
// host). 1 workstation, 0 server node.
int DovrelIsWorkstation();
// The whole start-up; 0 (2 when the font cannot be had). Ends the process on failure.
int DovrelInit();
int DoWeStartup();
void CheckHistorianFiles();
void CheckFS(int error, const char* path);
// Reads <CONFPATH>/System/ZarnOptions.dat into argv ("Zarn" first, at most 30 words, a null
// after the last); the words live in store, each whole, however long. Returns the argument count.
int ZarnOptions(char* argv[32], std::vector<std::string>* store);
int StartZarnServer();
int IsLocalZarnServerRunning();
int cnt_examples();
void IsStandby();
void DoUserStuff();
// The bar window's set-up: before realising (realized 0) and after (1). 0, or 2 on failure.
int SetPosSize(PtWidget_t* window, int realized);
int GetDisplayResolution(int input_group, int* width, int* height, int* work_width,
                         int* work_height, int* row, int* column);
int get_connect_id(int pid);
int SetFontsDovrel(PtWidget_t* window);
int CloseAbout(PtWidget_t* widget = nullptr, void* data = nullptr,
               PtCallbackInfo_t* info = nullptr);
// Shows the splash window (created on first use) as the About window.
void ShowSplash();
// Creates, sets up and shows the bar with its update timer; the bar window.
PtWidget_t* DovrelShowBar();

// ---- start file and update timer ----
constexpr int kStartLineMax = 253;         // characters of a start-file line
// Parses one start-file line into the entry: the word count, or 0 no word, -1 unterminated
// quote, -2 backslash before a quote, a backslash or the line end, -3 a quote inside an
// unquoted word, -4 the line does not fit the entry (over 253 characters or 79 words). The
// words keep the file's CP866 bytes: names on command lines are CP866 across the suite.
int CmdPart(const char* line, int* wait, char* text, char* name, char** args);
// The pause of a parsed line in seconds (1..10), or 0 when it is no pause.
int TaskPause(const TaskEntry* entry);
void TaskLoader();
int Update(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);

// ---- shutdown ----
void DoWeShutdown();
int nMsgAssign();
// 0 the operator's shutdown, any other value a signal-initiated one. Ends the process unless
// the operator declines it; programs asked to end that still run are waited for or ended as
// the operator says.
void Shutdown(int signal);
[[noreturn]] void sig_hdr();

// ---- the button bar (the dialog file "UserMenu") ----
constexpr int kUcmText = 1024;
// One element of the bar, in file order.
struct UCMElem {
  char name[kUcmText];            // NAME=: the text; a reserved name gives the element its role
  char image[kUcmText];           // IMAGE=: picture file
  char command[kUcmText];         // FILE_DIALOG=: the command, or the menu files' base name
  char balloon[kUcmText];         // BALLOON=
  PtWidgetClassRef_t widgetClass; // WIDGET_TYPE=: PtButton or PtLabel
  int16_t x, y, w, h;             // X=, Y=, W=, H=
  int32_t textPos;                // IMAGE_TEXT_POS=: Pt_BALLOON_*
  PtWidget_t* widget;             // the created widget
  PtWidget_t* menu;               // the current pop-up menu, or null
  int32_t plain;                  // 1 a command element, 0 a menu element ("DIALOG@")
  uint32_t flags;                 // Pt_ARG_FLAGS=: extra widget flags
  int32_t alignment;              // 0 absolute x, 1 packed from the left, 2 from the right
  UCMElem* next;
};
extern UCMElem* GUCMList;
// The login button, the clock label and the state label, null until created.
struct UCMReservedButtons {
  PtWidget_t* access;
  PtWidget_t* clock;
  PtWidget_t* state;
};
extern UCMReservedButtons UCM_ReservedButtons;
extern PtWidget_t* UCM_RightGroup;           // holds the right-packed elements

// Reads, parses, creates and arranges the bar's elements in the menu bar of GwBar. 0, or -1
// when an element's widget cannot be created. No file: an empty bar.
int AddUserConfMenu();
// Blanks the comments "/*" .. "*/" (an unterminated one blanks the rest), in place.
void UCM_RemoveComments(char* text);
// Every "BUTTON" .. "END_BUT" record of the text into the list.
void UCM_ParseDialog(const char* text);
void UCM_ParseOneRec(const char* record);
// The value of key in the record into value (size bytes): 0 found, 1 missing ("" then).
int UCM_GetSpRec(const char* record, char* value, int size, const char* key);
// Splits FILE_DIALOG= into a command element or a menu element's base name.
void UCM_ParseFileDialogString(UCMElem* element);
UCMElem* UCM_CreateUCMElem();
// Appends a copy of the element.
void UCM_AddUCMElem(const UCMElem* element);
// Frees all elements (their widgets go with the bar).
void UCM_DeleteList();
int UCM_ShowMenuElem(UCMElem* element);
// ORs bits into the widget's flags resource: 0, -1 unreadable, -2 not set.
int UCM_SetFlags(PtWidget_t* widget, long resource, unsigned long bits);
// 0; -1 no group; -2 an alignment other than 0, 1 or 2.
int UCM_ArrangeButtons();
void UCM_AddBalloon(UCMElem* element);
// Pops the element's menu up below its widget.
void UCM_CreateButtonMenu(UCMElem* element);
int UCM_ButtonCallback(PtWidget_t* widget, void* element, PtCallbackInfo_t* info);
PtWidget_t* UCM_my_inflate(PtWidget_t* window, PtWidget_t* widget, int position,
                           const char* text, const char* font, PgColor_t fill,
                           PgColor_t color);

// ---- per-user menus and commands ----
// The element's menu for the menu set (command elements have none); an element left without a
// menu is greyed.
void LoadDialogMenu(const char* set, UCMElem* element);
// The menu itself: the user's file of the set read and attached, or none.
void LoadUserMenu(const char* set, UCMElem* element);
// Builds the element's menu from the text (cut in place), items activating HandleMenu.
void AttachMenuDialog(char* text, UCMElem* element);
void DetachMenuDialog(UCMElem* element);
// The menus of every element for GszDialogMenu.
void DovrelLoadMenus();
// Runs the tag in the widget's user data.
int HandleMenu(PtWidget_t* widget, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
// Refreshes the server's entry and shows the node's state in the label.
void ShowState(PtWidget_t* label);
// The state from the entry (null: none), GnPrime, GnWorkstation and StandbyType: the label's
// text and fill, and ServerActive.
struct ServerListEntry;
void ShowStateOf(PtWidget_t* label, const ServerListEntry* entry);
void ShowServer(PtWidget_t* label);
int DateTimeSelected(PtWidget_t* widget = nullptr, void* data = nullptr,
                     PtCallbackInfo_t* info = nullptr);
// Opens the help page with the desktop's opener; a missing page is told in a box, and so is
// an opener that cannot start or ends with a failure (collected by the update timer).
int Help(PtWidget_t* widget = nullptr, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
extern int nHelpPid;                       // the help page's opener while it runs
// Tells the operator that the help page could not be shown.
void DovrelHelpFailed();
int exec_vkbd(PtWidget_t* widget, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
// Starts the login program Access (-S<ServerActive>) in the background, its pid in nAccessPid;
// while the one it started is open, the new start only brings that one to the front.
int DovrelStartAccess(PtWidget_t* widget = nullptr, void* data = nullptr,
                      PtCallbackInfo_t* info = nullptr);
// The login button's text: the name of the user in force, "Вход" while nobody is logged in.
void UCM_ShowAccess(PtWidget_t* widget);

// Forgets all state (tests).
void DovrelReset();
