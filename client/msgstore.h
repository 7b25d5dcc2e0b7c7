// The store of numbered texts that the server and the message manager keep: loaded from the
// message files at start, looked up by the server's own code with OGetMsg, and served to
// programs with requests 240-245 (the message manager answers 240 with the same handler).
//
// Message files: one text a line, "number,attribute,text" (decimal number, hexadecimal
// attribute, a text without commas; "\n" in the text is a line break). Lines beginning with a
// blank or "#", lines of 5 characters or fewer and lines with fewer than three parts are
// skipped. The first definition of a number wins.
#pragma once

#include <cstdint>

// Longest line read from a message file (the rest of a longer line is dropped).
constexpr int kMsgFileLineMax = 254;

// Loads one message file into the store (numbers already present are kept). A file that
// cannot be opened is reported on standard output and skipped.
void LoadMsgs(const char* path);
// Loads "SrvrMessages" and "GUIMessages" of the default directory, then the custom file of
// the system data directory ("Messages.0" when readable, else "Messages").
void LoadAllMsgFiles();
// Writes the texts numbered lowest..highest in number order as "%d,%08X,%s" lines (line
// breaks written as "\n"), through a temporary file renamed over path. 1, or 0 when the file
// cannot be written (reported on standard output).
int SaveMsgs(const char* path, int lowest, int highest);
// The custom file the store was loaded from (and is saved to): "Messages.0" when it was
// readable at the last load, else "Messages", in the system data directory.
const char* CustomMsgFile();

// Text of a number, trimmed in place of trailing blanks, tabs, line ends and commas; nullptr
// for 0 or an unknown number. *attribute (may be null) gets its attribute. The text stays
// valid until requests 242-244 change or remove it.
char* OGetMsg(int number, int* attribute);

// Text of a number as the installation's message files hold it, for a program that has no
// server or message manager to ask yet (or any more): the files the server loads
// ("SrvrMessages" and "GUIMessages" of the default directory, then the custom file of the
// system data directory), those that are there, read into this process's store at the first
// call for a default directory (numbers already held are kept); nullptr when none holds it. A program's failure before it has a server is
// told in words, not as "Msg#<number>".
const char* InstalledMsg(int number, int* attribute);

// Handlers of requests 240-245. msg is the request in the server's receive buffer
// (ZARN_MAX_MESSAGE bytes); the reply is written over it (data part at the request's header
// size, data length set) and the status is returned (and set in the header).
int MMGetMsg(uint8_t* msg);       // 240: 1 found (the record), 0 not (data length 0)
int MMGetNextMsg(uint8_t* msg);   // 241: the first text after the number, up to 23999
int MMPutMsg(uint8_t* msg);       // 242: 1 stored; 0 a text with a comma or a bad record
int MMDeleteMsg(uint8_t* msg);    // 243: 1 removed, 0 not found
int MMLoadMsgs(uint8_t* msg);     // 244: reloads all files when the i32 flag is not 0; 1
int MMSaveGUIMsgs(uint8_t* msg);  // 245: writes 0-23999 to the custom file; 1, 0 on failure

// Empties the store (tests; a reload empties it too).
void MsgStoreClear();
// Number of texts in the store.
int MsgStoreCount();
