// The single-point dialogs (AlarmGate, Lockout, Dizuvovaz): the point they act on, taken from
// -D -G -R -T (-I the session number), the start-up checks and the point shown in a window.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/widgets.h"

struct PointDialog {
  const char* program;      // the program's name
  uint32_t disableBit;      // the user's disable bit of the program, 0 none
  bool defaultServer;       // no -D: the default server (AlarmGate)
  int defaultType;          // no -T (0: none)
};

extern char GszPointServer[13];
extern char GszPointGroup[81];
extern char GszPointRecord[81];
extern int GnPointType;
extern int GnPointIndex;
extern char GszPointTypeName[81];
extern char GszPointUser[25];
extern char GszPointFont[21];
// The point's record as read at start (ZarnSizeof of its type): as large as the largest record
// the server keeps.
constexpr int PD_RECORD_MAX = 64000;
extern uint8_t GstPointRec[PD_RECORD_MAX];

// How the program ends (status): by default the process exits. Tests replace it.
extern void (*PdEndProgram)(int status);

// The kind of the single-point dialogs' windows (PtWindowKind): opened beside each other, a
// dialog of one of them is not hidden behind the next one opened from another.
constexpr const char* PD_WINDOW_KIND = "point";

// The options: extra (the program's own letters, getopt form) go to onOption. Start-up after
// the options: suite start-up, level 32, a point name longer than its field, the user's disable
// bit below 240 (read as at the action, PdUserMayAct), the user's name, the point. 1, or 0
// after the refusal (logged, boxed as told, PdEndProgram(-1) called).
int PdInit(const PointDialog& dlg, int argc, char** argv, const char* extra,
           void (*onOption)(int letter, const char* value));
// Reads the point's record by name, up to 5 times 20 ms apart: its index, 0 when it cannot.
int GetPoint();
// Shows server, group, type name and record and the description in the window's displays.
void PdShowPoint(PtWidget_t* window);
// The point could not be changed (status: the failing request's): text 28929 naming the point
// and the server's reason in the fault log and in a box; the program goes on with its window
// as it was, for the operator to try again or cancel. dialogOpen (may be NULL) is set while the
// box is up.
void PdNotChanged(const char* program, int status, int* dialogOpen);
// The point as the operator names it: "server:group.record" (CP866).
std::string PdPointName();
// Text number (own: the program's own words, UTF-8, when the text cannot be had) formatted with
// the point's name and reason, in the fault log and in a box titled with the program's name
// (dialogOpen, may be NULL, set while it is up).
void PdTell(const char* program, int text, const char* own, const std::string& reason,
            int* dialogOpen);
// The fault-log line of text number with the point: "<text> (server->group->type->record)".
void PdPointLine(const char* program, int text);
// At the action: whether the user in force at the node now may take it (level 32, not
// holding the program's disable bit below 240: the bits the point's server holds for him, or
// his own server's when the point's does not hold him); GszPointUser then names that user.
// Else the refusal's fault-log line and box 28030, the bits that could not be read told in
// words, or, when the server does not answer, the point not changed for the lost server
// (dialogOpen, may be NULL, set while a box is up); the program goes on and nothing is changed.
bool PdUserMayAct(int* dialogOpen);
// At the action, after the rights: whether the point is still on the server under its names;
// GnPointIndex then is its index now (a point deleted and made again since is followed; the
// index found at the start may be another record's). Else the point not changed, told with the
// reason (deleted, or the server lost), and nothing is sent.
bool PdPointStillThere(int* dialogOpen);
// The refusal at start: the fault-log line and box 28030 (button text 29010 when asked).
void PdRefuse(const char* program, bool closeButton);
// Reads a record with lock by index (request 11), up to 10 times 5 ms apart, into buffer; the
// read's status.
int PdReadLocked(const char* server, int type, int index, int length, uint8_t* buffer);

