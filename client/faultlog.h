// The system error log: one shared file of fixed 240-byte lines that every program appends its
// own faults to (FaultLog.dat in the system data directory, rotated to FaultLog_old.dat above
// 500000 bytes). It needs no server: it is the library's last resort. Also two small file
// helpers of the library.
#pragma once

#include <cstdio>

constexpr int kFaultLogLineSize = 240;          // bytes per record, the text NUL-terminated
constexpr long kFaultLogRotateSize = 500000;    // a longer file is moved aside before a write
constexpr const char* kFaultLogFile = "FaultLog.dat";
constexpr const char* kFaultLogOldFile = "FaultLog_old.dat";
constexpr const char* kFaultLogNoText = "Invalid message !";

// The program's name, set by every program at start; what callers pass to FaultLog.
extern const char* GszAppName;

// Appends one line "DD/MM/YY hh:mm:ss [<program>  <node>]  <text>" (program at least 12 wide,
// node 3 digits, text at least 80 wide). 1 when written, 0 when the file could not be opened
// or written. Never exits.
int FaultLog(const char* programName, const char* text);

// Builds the 240-byte record of a line for the given local time (the zero byte follows the
// text; the rest is zero). Returns the text length.
int FormatFaultLogLine(char record[kFaultLogLineSize], const struct tm& local,
                       const char* programName, int node, const char* text);

// fopen with retries while the failure may pass (a busy file, no descriptor or memory free):
// at most 20 attempts, a pause of pauseMs (200 when 0) after each failed one. A file missing
// for reading gets one more try; other failures end at once. The stream, or null.
std::FILE* DelayOpen(const char* path, const char* mode, int pauseMs);

// Reads lines into buffer (at most size - 1 characters each) lineNumber times (once for 0), so
// that it holds that line, or the last line when the file is shorter. Returns buffer; when the
// file cannot be opened the buffer is left as it was.
char* ReadFileString(const char* path, char* buffer, int size, int lineNumber);
