// EventPump: reads the daily event files that the event logger writes (436-byte
// AlarmEventRecords, one file per local day named "YYMMDD" in the event directory) for the
// clients of the server. It announces itself ready with request 70; the server answers with a
// client's event read (80) or file list request (81); EventPump sends the result back as a
// whole reply message and announces itself ready again.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char* kEventPumpName = "EventPump";
constexpr int kEventPumpMaxFiles = 9215;     // names collected for a file list
constexpr int kEventPumpListedFiles = 7166;  // "DD.MM.YY;" entries that fit one reply

// Works on the client request in buffer (ZARN_MAX_MESSAGE bytes, received bytes of it valid)
// and writes the answer over it; returns the answer's length. dir is the event directory.
size_t EventPumpAnswer(uint8_t* buffer, size_t received, const char* dir);

// The program: connects to the server of SRVRNAME and serves it until it goes away. -1 when
// the server cannot be reached (also logged to the system error log).
int EventPumpMain();
