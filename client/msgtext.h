// Numbered texts: the message text record of requests 240-243, the exchange with the message
// manager "RIZIV", and the client functions that read, browse, store and delete texts in the
// server's store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

// ---- Message text record (data part of requests and replies 240-243) -------------------------
// Little-endian: i32 number at 0, i32 attribute at 4, 16 reserved bytes at 8, i32 text length
// at 24, the text (at most 128 characters) and its terminator at 28.
constexpr int kMsgTextNumberOffset = 0;
constexpr int kMsgTextAttributeOffset = 4;
constexpr int kMsgTextReservedOffset = 8;
constexpr int kMsgTextReservedSize = 16;
constexpr int kMsgTextLengthOffset = 24;
constexpr int kMsgTextTextOffset = 28;
constexpr int kMsgTextMaxChars = 128;
// Data length of a record of a text of n bytes: the 28-byte head, the text, room to spare.
constexpr int MsgTextDataLength(int n) { return n + 32; }

// Highest number a client may store or delete, and the bound of browsing.
constexpr int kMsgLastStorable = 23999;

struct MsgTextRecord {
  int32_t number = 0;
  int32_t attribute = 0;
  int32_t length = 0;  // bytes of text, at most kMsgTextMaxChars
  char text[kMsgTextMaxChars + 1] = {};
};

// Writes the record into data (MsgTextDataLength(length) bytes, text cut to 128, zero padded);
// returns that data length.
int EncodeMsgTextRecord(const MsgTextRecord& record, unsigned char* data);
// Reads a record from data_length bytes; false when the head does not fit or the length field
// is negative or passes the data. The text is cut to 128 bytes and at its first zero byte.
bool DecodeMsgTextRecord(const unsigned char* data, size_t data_length, MsgTextRecord* record);

// ---- Message-manager exchange --------------------------------------------------------------
// Request: 20 bytes, byte 0 = 240, u16 header size 16 at 2, u16 data length 4 at 4, i32 number
// at 16. Reply (at most 177 bytes): i16 status at 6, then the record behind a 16-byte header
// (attribute at 20, text at 44).
constexpr const char* kMsgManagerName = "RIZIV";
constexpr int kMsgManagerRequestSize = 20;
constexpr int kMsgManagerReplyMax = 177;
constexpr int kMsgManagerHeaderSize = 16;
constexpr int kMsgManagerStatusOffset = 6;
constexpr int kMsgManagerNumberOffset = 16;
constexpr int kMsgManagerAttributeOffset = kMsgManagerHeaderSize + kMsgTextAttributeOffset;
constexpr int kMsgManagerTextOffset = kMsgManagerHeaderSize + kMsgTextTextOffset;
static_assert(kMsgManagerAttributeOffset == 20 && kMsgManagerTextOffset == 44);
static_assert(kMsgManagerTextOffset + kMsgTextMaxChars + 1 <= kMsgManagerReplyMax);

// ---- Client functions ------------------------------------------------------------------------

// Text of a number from the message manager, else from the default server's store; trimmed;
// in a process-wide buffer overwritten by the next call. Missing: "M.E. %d" from the manager,
// "MNI:%d" from the server, "" when neither answers. *attribute (may be null) gets the
// text's attribute when one was found.
char* GetMsg(int number, int* attribute);
// Whether a text GetMsg gave is none: empty, or the manager's or the server's mark of a
// missing text ("M.E. n", "MNI:n"). A program then tells its own words.
bool MsgMissing(const char* text);
// A message text with each conversion (%s, %d, %-20s...: whatever its letter) replaced in turn
// by the next argument (a null or missing one by nothing) and "%%" by "%"; a text without a
// conversion gets the arguments after it, each after a space. Texts come from editable files:
// they never reach printf as a format.
std::string MsgWithArgs(const char* text, std::initializer_list<const char*> args);

// Request 240 to a server (default when null): the trimmed text inside the request buffer
// (valid until the next request), "MNI:%d" when the server holds none; null when the server
// is not located. A failed send is fatal (text 28003 to the system error log, exit -1).
char* ReadMsg(const char* server, int number, int* attribute);
// Request 241: the first stored text after *number; sets *number and *attribute; null when
// there is none or on any failure.
char* ReadNextMsg(const char* server, int* number, int* attribute);
// Request 242: stores a text (cut to 128 characters in the caller's string). -1 number outside
// 1-23999, -8 not located, 0 send failed, else the server's status.
int PutMsg(const char* server, int number, int attribute, char* text);
// Request 243: deletes a text; results as PutMsg.
// The message manager keeps the texts every program reads (GetMsg): requests 242 and 243 sent
// to it change a text there as in a server's store, so that texts saved at a server are read at
// once. 1 done, 0 refused, -1 number outside 1-23999, -8 no message manager runs or the
// exchange failed.
int MsgMgrPutMsg(int number, int attribute, const char* text);
int MsgMgrDeleteMsg(int number);
int DeleteMsg(const char* server, int number);
// Request 244: the server reloads its message files. -8, 0 or the status.
int LoadMsgFile(const char* server);
// Request 245: the server writes its store to its custom file. -8, 0 or the status.
int SaveMsgFile(const char* server);

// Forgets the message-manager connection and the result buffer (tests start over with it).
void GetMsgReset();
