// Dovrel, the launcher: the first suite program of every node. It registers itself, checks the
// environment, starts the database server Zarn on a server node, attaches, runs the node's
// start file, lives as a bar across the top of the screen and ends the suite on its node.
//
// Every wait of the launcher goes through one sleeper and every program it starts through one
// spawner, both replaceable (tests), as is the process end.
#pragma once

#include <cstdint>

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
// Routes SIGTERM and SIGHUP through the event loop.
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
// after the last); the words live in store (32 x 256 bytes). Returns the argument count.
int ZarnOptions(char* argv[32], char store[32][256]);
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
// unquoted word, -4 the line does not fit the entry (over 253 characters, 255 UTF-8 bytes or
// 79 words).
int CmdPart(const char* line, int* wait, char* text, char* name, char** args);
// The pause of a parsed line in seconds (1..10), or 0 when it is no pause.
int TaskPause(const TaskEntry* entry);
void TaskLoader();
int Update(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);

// ---- shutdown ----
void DoWeShutdown();
int nMsgAssign();
// 0 the operator's shutdown, any other value a signal-initiated one. Ends the process unless
// the operator declines.
void Shutdown(int signal);
[[noreturn]] void sig_hdr();

// Forgets all state (tests).
void DovrelReset();
