// Request transport of the client library: the process-wide request and record buffers, the
// header writer, locating the server entry for a request, and the exchange over a QNX-style
// connection or a TCP stream to the server's network daemon Zarnd.
//
// Every request function follows one pattern:
//   ServerListEntry* e = ZarnServerLoc(server);          // NULL -> DB_RESULT_NOT_LOCATED (-8)
//   _SetHeader(REQ_..., 0, headerSize, dataLength);       // then fill its own fields
//   if (DoSend(e) != 0) return DB_RESULT_SEND_FAILED;     // -10
//   return DbMsgStatus(GvpMessageBuffer);                 // the reply is in the same buffer
//
// Single-threaded, like the programs: nothing here is locked.
#pragma once

#include <cstdint>

#include "client/DatabaseMsgHeader.h"

struct ServerListEntry;

// ---- Process-wide state (owned by transport.cpp; allocated by the attach functions) ---------

// Request and reply buffer, _GuMaxSize + DBMSG_MAX_HEADER bytes; NULL until attached.
extern DatabaseMsgHeader* _GstDatabaseMsg;
// The same buffer seen as bytes: data offsets are taken from it.
extern std::uint8_t* GvpMessageBuffer;
// Record buffer, _GuMaxSize + 1 bytes; NULL until attached.
extern std::uint8_t* _GstDbRec;
// The record buffer under the name the suite programs use: the same pointer, not a copy, so
// it follows every attachment (non-null once attached). An attachment asking for the size the
// buffers already have keeps them, so a pointer taken from it stays valid.
extern std::uint8_t*& GstDbRec;
// Largest data part of a request and largest reply of a QNX exchange.
extern unsigned _GuMaxSize;
// Connection of the attached server: 0 never attached, -1 after a failed send.
extern int _GnServerPid;
// Server list entry of the attached server.
extern ServerListEntry* si_GnServerPid;
// Session number: the process id once _SetHeader has run; no request carries it.
extern std::uint16_t _GuSessionId;
// -1 until the first TCP connection; 1 after a SIGPIPE; 0 after a send broke on a dead stream.
extern volatile int recv_pipe;

// ---- Requests --------------------------------------------------------------------------------

// Clears header size + data length bytes of the request buffer and writes the header: type,
// sizes, the node (own node number when node is 0) and DBMSG_FLAG_CLIENT.
void _SetHeader(int type, int node, int headerSize, int dataLength);

// The entry to send a request to, or NULL (server unknown, not connected, or not attached).
// NULL name: the default server. A lost server is rescanned at most once every 30 seconds.
ServerListEntry* ZarnServerLoc(const char* serverName);

// Sends the request buffer over the entry's current slot; the reply replaces it. 0, or -10
// (the slot is then dropped and closed; a later request locates the server again).
// -7 when the header announces more than the buffer holds (nothing is sent).
int DoSend(ServerListEntry* entry);

// After a change was refused with DB_STATUS_NOT_ACTIVE, DoSend asks the entry's slots for their
// state at once (not waiting for the 30-second rescan) and sends the request once more when a
// slot answered active; the second reply stands, whatever it says.

// Asks every slot of the entry its state now; true when the current slot is then an active
// server (it also becomes the attached connection when the entry is the attached server).
bool LocateActive(ServerListEntry* entry);

// Failure bookkeeping of DoSend: _GnServerPid := -1, the current slot's connection closed and
// := -1, no current slot. Returns -10.
int SendFailed(ServerListEntry* entry);

// One exchange over the entry's current slot; 0, or a non-zero failure (-1 no slot or broken,
// -2 TCP time-out, or the send's failure).
int ZARN_MsgSend(ServerListEntry* entry, const void* request, void* reply, int length,
                 int replyMax);

// One exchange over a TCP socket: 0, -1 (broken, closed, or a reply longer than replyMax),
// -2 (time-out). replyMax 0 stands for the request buffer's size.
int IPSend(int sock, const void* request, void* reply, int length, int replyMax = 0);

// TCP connection to the network daemon on host: the socket, or -1.
int ZarnDConnect(const char* host);

// Reachability test: 1 answered, 0 no answer, -1 cannot test (unknown host).
int ping(const char* host);

// SIGPIPE handler: a broken stream makes send fail instead of ending the process.
void pipe_handler(int sig);

// TCP port of the network daemon: the services entry "Zarn"/tcp, else ZARN_PORT, else 7010.
int ZarnServicePort();

// ---- Seams for tests -------------------------------------------------------------------------

// Clock of the 30-second rescan rule, in seconds; NULL restores the system clock.
using ZarnClockFn = std::uint32_t (*)();
void ZarnSetRescanClock(ZarnClockFn clock);
// Reachability test used by ZarnDConnect; NULL restores ping.
using ZarnReachFn = int (*)(const char* host);
void ZarnSetReachabilityTest(ZarnReachFn fn);
// Send and receive time-out of TCP connections in milliseconds; 0 restores 3000.
void ZarnSetTcpTimeout(int ms);
// Frees the buffers and puts the transport state back as at process start.
void ZarnTransportReset();
