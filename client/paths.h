// Configuration paths, the own node number and the out-of-memory end of the client library.
// Each path is built on first use and the same string is returned afterwards.
#pragma once

const char* ConfPath();        // CONFPATH, else "/"
const char* RootPath();        // MVRPATH, else "/"
const char* HistDataPath();    // <ConfPath>/History
const char* EventDataPath();   // <ConfPath>/Events
const char* SystemDataPath();  // <ConfPath>/System
const char* DatabasePath();    // <ConfPath>/Database
const char* DefaultPath();     // <RootPath>/default
const char* RunPath();         // <RootPath>/bin
const char* DialPath();        // <RootPath>/dial
const char* PictPath();        // <RootPath>/pict

// Own node number: MVRNODE as a decimal number, read at each call; 0 when unset.
int getnid();
int getnid_TCP();

// Writes text 28135 to the system error log under the program name and ends the process
// with exit code -1.
[[noreturn]] void MemoryProblem();

// Forgets the cached paths, so that the environment is read again (tests).
void ZarnPathsReset();
