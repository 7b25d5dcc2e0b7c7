// PanelView's action links, the programs they start and the alarm acknowledgement, and the
// operator controls of database links.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <string>
#include <vector>

#include "mimic/objects/dynamix.h"
#include "mimic/objects/gob.h"

constexpr int kPvOperatorLevel = 16;  // the level from which the operator may act
constexpr int kPvMaxViewerArgs = 20;  // argument array of a started viewer or trend window
constexpr int kPvMaxTrendArgs = 30;   // argument array of an embedded trend

// The command line of the last run-command link.
extern char GszPath[1024];
// How programs are started and commands run (spawnvp, system; tests replace them).
extern int (*PvSpawnProc)(int mode, const char* path, char* const argv[]);
extern int (*PvSystemProc)(const char* line);

// Appends the option text's words (from its first '-') to args, which holds first words; a bare
// -D, -G or -R takes the viewer's pattern as its value, or is left out without one. Words
// beyond max arguments are dropped (logged). The new count.
int args_from_LinkOptions(int first, std::vector<std::string>* args, const char* options,
                          int max);
// Only the -D, -G and -R options with their values.
std::string replargs_from_options(const char* options);
// The -D, -G and -R values of the option text into the viewer's patterns.
void update_global_replacement_strings(const char* options);

// What the operator is told of a program that did not start, and of an alarm not acknowledged.
constexpr int kPvMsgNotStarted = 29476;       // Program %s is not started
constexpr int kPvMsgNotAcknowledged = 29472;  // the alarm of group record is not acknowledged
// Program (its name) did not start: in the fault log and a box.
void PvTellNotStarted(const char* program);
// Starts program of the run directory with args (args[0] its name); one that does not start
// is told (-1).
pid_t PvStartTold(const char* program, std::vector<std::string>& args);

// Starts program of the run directory with "-f", the link's name and its options; one that
// does not start is told (-1).
pid_t StartNewMimic(const char* program, const DynRec* link);
// The mimic's alarms not acknowledged: each acknowledged at its record (one made again at
// another index followed there, its changes asked for anew); those that could not be (the record
// deleted, the request refused) told together in a box and each in the fault log.
void AckAlarms();
void AckAllAlarms();
// The user's level is at least 16 and, below the super-user's level, the user is not barred
// from the action (bar: the user's disable bits that forbid it, kUserBarControls or
// kUserBarAlarmAck; 0 none); else message 28030 in the fault log and a box. The level is that
// of his own server; the bars are read on server (the server of the point acted on) where it
// holds him, else on his own (null or empty server: his own, for an action on no one point);
// bars that cannot be read refuse, told why.
bool PvMayOperate(uint32_t bar, const char* server = nullptr);
// The server of a link's point, as the link names it after the viewer's patterns.
std::string PvLinkServer(DynRec* link);
// Carries out an action link (201-214); click: from a click rather than a hot key. 1 when the
// link is an action link.
int PvActionLink(DynRec* link, bool click);

// ---- the object context menu (ctxmenu.cpp) ----
extern char CancelStr[31];
// Acts on the chosen item's tag for the clicked object (GstPV.clicked).
void menu_item_sel(const char* tag);
// The object under a window position, as a click finds it.
Gob* FindGobAt(int x, int y);
