// The database server Zarn as a program: process-wide state, start-up, the receive loop with
// its dispatch table, forwarding to the reader tasks, mirroring hooks and shutdown.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

constexpr size_t GnReceiveBufSize = 64512;
constexpr int kSecondTimerCode = 6;   // pulse of the 1-second timer
constexpr int kStandbyTimerCode = 5;  // pulse of the standby timer
constexpr int kDeadConnectionCode = 221;
constexpr int kDisconnectCode = 223;

// ---- Process-wide state ------------------------------------------------------------------

extern uint8_t* GcpReceiveBuf;  // the one receive and reply buffer (GstDatabaseMsg)
extern int GnChid;              // receive channel: the registered name's
extern int GnTimerCoid;         // connection to the own channel for timer pulses

// Options.
extern bool bHistorian;         // -H clears: no historian writer nor reader
extern bool bEventTasks;        // -E clears: no event logger nor EventPump
extern bool bHistReader;        // -R clears
extern bool bNetDaemon;         // -d clears
extern int GnHistWriterArg;     // -l, default 5000
extern int GnRtSaveRate;        // -r, minutes, default 10
extern double dMinHWriteInterval;  // -w, seconds, default 0.25

// Tasks started; 0 or -1 when not running.
extern pid_t GnHistWriterPid, GnEventLoggerPid, GnEventPumpPid, GnHistReaderPid,
    GnNetDaemonPid, GuMessengerPid;

// Role: 1 active, 0 standby, -1 waiting for the messenger's verdict.
extern int GbStatus;
extern int GbBackupAvail;
extern int GbActiveStandby;     // standby operation allowed: always 1
extern uint32_t GuLastDBUpdate; // seconds of the last change of the database structure
extern int GnTicksBetweenSaves;

// ---- Pure helpers (tested directly) ------------------------------------------------------

// Parses "HdEr:Rw:l:" into the option globals (other letters are ignored).
void ParseZarnOptions(int argc, char** argv);
// Ticks (seconds) between saves of the real-time values: rate x 60, 600 when rate <= 0.
int TicksBetweenSaves(int rateMinutes);
// -w clamped to 0.1 .. 5 seconds.
double ClampHistWriteInterval(double seconds);
// Formats a numbered text with string arguments: each %s, %d, %i, %u or %x takes the next
// argument; "%%" is "%"; anything else is copied. Texts come from editable files, so they
// never reach printf as a format.
std::string FormatMsg(const std::string& text, std::initializer_list<std::string> args);

// ---- Logging -----------------------------------------------------------------------------

// The server's text of a message number; "" when it is not loaded.
std::string ZarnMsgText(int number);
// Writes the formatted text of number (followed by suffix) to the system error log under the
// program name "Zarn". A text that is not loaded gives a line without text.
void ZarnFaultLog(int number, std::initializer_list<std::string> args = {},
                  const std::string& suffix = "");

// ---- The program -------------------------------------------------------------------------

int ZarnMain(int argc, char** argv);
// The usage text the program carries (for the system's usage utility).
extern const char kZarnUsage[];
// Mirrors the request in the receive buffer to the standby messenger (when a standby is
// available and the request's flag bit 0 is set); 1, or the queue's result.
int SendToStandbyServer();
// Passes an access request (users and access) in the receive buffer to the messenger, without
// the availability and flag conditions; nothing when the own server list entry is missing.
int SendAccessToStandby();
// The same for an access request of len bytes at msg.
int SendAccessToStandby(const uint8_t* msg, size_t len);
// SIGTERM to the I/O servers and the started tasks, then exit with status 0.
[[noreturn]] void Shutdown();
