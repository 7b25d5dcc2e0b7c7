// The I/O server manager of the server: the configuration of the I/O servers (IOSMgr.dat in
// the database directory), starting them from the installation's IOServers directory and
// stopping them, noticing their death, marking the records they serve invalid, and the
// statistics of their field buses. Requests 120-145 are served by IOServer. The record layouts
// are the client library's (client/iosmgr.h).
//
// Runs in the server's single receive loop; nothing is locked.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/iosmgr.h"

constexpr const char* kIOSMgrFile = "IOSMgr.dat";
constexpr const char* kIOServersDir = "IOServers";
constexpr int kIOSMaxArgs = 31;   // words of the argument string passed to the program

struct FieldBusEntry {
  FieldBusStats stats;
  FieldBusEntry* next;
};

struct IOSRunEntry {
  pid_t pid;               // running program, 0 none
  int16_t fbCount;
  FieldBusEntry* fbList;   // newest first
};

extern IOSConfigRecord GstIOSRec[256];  // by id; slot 0 unused
extern IOSRunEntry IOSEntry[256];
extern uint32_t GuNumberOfIOS;           // start attempts since the server started
extern uint16_t GuUpdateCount;           // field-bus updates since start (wraps)

// Requests 120-145 on the request buffer: writes the reply over it and returns its length.
size_t IOServer(uint8_t* request);
// Loop entry: serves the receive buffer and replies.
void HandleIOServer(int rcvid);

// Start-up and shutdown.
void LoadIOSData();
int SaveIOSData();                  // 1 written, 0 failed
void StartAllIOServers();
void StopAllIOServers();
void IOSShutdown();                 // SIGTERM to every running I/O server
// A child process that ended (reaped by the loop once a second): when it was a running I/O
// server, its field buses get status -1 with an alarm event and its records are marked
// invalid. true when it was one.
bool CheckDeadTasks(pid_t ended);

int IOServerAdd(int id, const IOSConfigRecord& record);  // 1 stored, 0 refused
void RemoveIOServer(int id);
void StartIt(int id);
void StopIt(int id);
void SetPointsInvalid(int id);
void AddFB(int id, const FieldBusStats& stats);
void UpdateFB(int id, int fieldBusId, int status);
FieldBusStats* GetFBNData(int id, int position);
int AckFBNError(int id, int fieldBusId);

// Pure helpers.
// A program name that may be started: not empty, not "." or "..", no "/".
bool ValidIOSProgramName(const char* name);
// The argument vector of a configuration: program name, then at most 31 words of at most 256
// characters of the argument string, split at blanks and line ends and trimmed.
std::vector<std::string> IOSArguments(const IOSConfigRecord& record);

// ---- Seams ---------------------------------------------------------------------------------
// Spawner of the I/O servers (path, argv): the pid or -1. Null restores the real one.
using IOSSpawnFn = pid_t (*)(const char* path, char* const argv[]);
void SetIOSSpawner(IOSSpawnFn fn);
// Forgets the table, the run-time entries and the counters (tests).
void ResetIOSManager();
