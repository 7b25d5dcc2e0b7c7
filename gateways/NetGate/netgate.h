// NetGate, the TCP request server for remote clients: process settings from the command line,
// start-up, the main loop, the watch over the database server, signals and the stop routine.
#pragma once

#include <cstdint>
#include <ctime>

// ---- Settings (set once by the command line) ------------------------------------------------
extern int Suff_reg_name;             // instance number, -r
// Registered name "NGate-<n>"; the client library's GszAppName points at it once started.
extern char NgwRegName[33];
extern char GszServerName[13];        // database server (UTF-8), -S/-s or SRVRNAME
extern int Prio_level;                // -l
extern char AuxFileDir[1025];         // directory of the rights file and clock program, -D
extern char CfgFile[1025];            // rights file, -f
extern int TZ_server;                 // minutes west of UTC with -z, else -77
extern const char* P_RTC_time;        // "UTC" with -UTC, else null
extern char FileName_SetRTC[1100];    // clock program
extern char CurWrkDir[1025];
constexpr int NGW_NO_ZONE = -77;

// ---- State ----------------------------------------------------------------------------------
extern int MS_pid;
extern std::time_t Start_UTC_time;
extern int Channel_ID;                // channel of the registered name, -1 before
extern int ServerStatus;              // last state seen by the watch: 1, 0, -1
extern int AlreadyLogNotConnect;
extern int AlreadyLogNotActive;

extern const char* const Vers_Ngw;    // "Ver: 1.13(s%d) (16.10.2013)"

// Stop codes of finish_work.
enum NgwStopCode {
  NGW_STOP_SIGTERM = 0,
  NGW_STOP_ARGS = 1,
  NGW_STOP_NO_SERVER_NAME = 2,
  NGW_STOP_NAME_ATTACH = 3,
  NGW_STOP_SIGSEGV = 4,
  NGW_STOP_SIGNAL = 5,
  NGW_STOP_SOCKOPT = 6,
  NGW_STOP_BIND = 7,
  NGW_STOP_HOST = 8,
  NGW_STOP_MEMORY = 80,
  NGW_STOP_RIGHTS_FILE = 81,
};

// Parses the command line into the settings; 0, 1 for -v (printed; exit 0), -1 on error
// (logged into the start/stop log).
int ngw_parse_args(int argc, char** argv);
// Writes the stop line into the three logs and ends the process (status 0 for code 0, else 1).
[[noreturn]] void finish_work(int code);
// The watch over the database server: attaches when needed, asks its state; 1 active,
// 0 standby, -1 not attached or no answer. Forgets a non-active attachment.
int check_ZARN();
// Start-up and the main loop; returns only through finish_work.
int ngw_main(int argc, char** argv);
