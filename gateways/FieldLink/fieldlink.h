// FieldLink: the OPC bridge. A service program without a window: it attaches to the database
// server of SRVRNAME with full rights, waits until that server is active, optionally attaches
// to its control manager as an I/O server, and serves the 1028-byte bridge messages
// (gateways/FieldLink/bridge.h) of the OPC side on a TCP port, one message at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---- Options ------------------------------------------------------------------------------------
struct FieldLinkOptions {
  int ctrlQueue = 0;           // -i: I/O server number for the control manager; 0 none
  int port = 6000;             // -p: listening port
  bool monitor = false;        // -m
  bool ctrlMonitor = false;    // -C
  int timeoutUnits = 150;      // -t: I/O time-out in 50 ms units
  int priority = 13;           // -l
  std::string ownNames[2];     // -O: one or two names separated by "/"
  std::vector<std::string> peers;  // -A: addresses or names allowed to connect (loopback when empty)
  std::string bindAddress;     // -B: local address to listen on (any when empty)
  std::string fileBase;        // -F: directory the file calls are confined to (none: refused)
  bool rawMessages = false;    // -Q: raw messages to the attached server (read requests only)
};

extern FieldLinkOptions GFieldLink;

// Parses the options into GFieldLink: 0 to go on, 1 when the usage was printed (-?), -1 on a
// bad option (the usage is printed too).
int getargs(int argc, char** argv);
void usage();
// The whole program; does not return while serving.
int FieldLinkMain(int argc, char** argv);

// ---- Time-out of blocking I/O ------------------------------------------------------------------
int CreatTimer();
void SetTimeout(int units);
int ArmTimer(int on);
void DelTimer();
// The time-out in milliseconds.
int TimeoutMs();
extern volatile int GIoTimedOut;   // the timer fired during the last guarded call
extern volatile int GBrokenPipe;   // SIGPIPE during the last guarded send

// ---- Connections ------------------------------------------------------------------------------
constexpr int kMaxConnections = 32;

struct BridgeHistSample {
  double time;
  double value;
  std::string text;   // text records
};

struct BridgeConn {
  bool inUse = false;
  // History and event stores of this connection's last reads, and its open file.
  std::vector<BridgeHistSample> hist;
  bool histText = false;
  // The peer's position of hist[0]: a history longer than one export is read on as the peer
  // pages past the store, and the samples before the page asked are let go.
  int histBase = 0;
  // Where the history read goes on when the historian answered that more follow.
  struct HistReadOn {
    bool more = false;
    int index = 0, type = 0;
    std::uint32_t flags = 0;
    std::uint8_t marker = 0;
    double start = 0, end = 0;
    int continuation = 0;
    std::string name;   // "group/record", for the log
  } histOn;
  std::vector<std::uint8_t> events;   // 436 bytes each
  bool lastFile = false;
  std::FILE* file = nullptr;
  void Release();
};

extern BridgeConn GConn[kMaxConnections];

// Serves the listening socket for ever (returns only when select fails for good).
int adm_tcp_main(int listenSocket);
void make_new_echo(int listenSocket);
void read_and_echo(int fd);
// false when the connection was closed.
bool write_and_echo(int fd, const std::uint8_t* msg);
void CloseConnection(int fd);

// Performs the operation of one message in place; its result goes to byte 2. Returns false
// when the connection is to be closed without a reply (type 200).
bool BridgeExecute(BridgeConn& conn, std::uint8_t* msg);

// Attaches FieldLink as I/O server iosId to the control manager of server, with a queue of
// capacity entries (at start with -i, and for a type 3). The queue is remembered: a poll for a
// control (type 4) that finds the connection lost attaches it again. true when attached.
bool AttachControlQueue(const char* server, int iosId, int capacity);

// Operation groups (each returns the result for byte 2).
int ExecDatabase(int type, std::uint8_t* msg, bool* known);
int ExecExport(BridgeConn& conn, int type, std::uint8_t* msg, bool* known);
int ExecFileOrSystem(BridgeConn& conn, int type, std::uint8_t* msg, bool* known);

// Whether the peer address (IPv4, network order) may connect.
bool PeerAllowed(std::uint32_t address);
// Resolves the -A names; false when one cannot be resolved.
bool ResolvePeers();

// Writes numbered text number to the system error log under the program's name, or fallback
// when that text is not to be had.
void LogNumberedText(int number, const char* fallback);

// Monitor output: -m lines and -C lines (flushed at once).
void MonPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void CtrlPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void OutPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
