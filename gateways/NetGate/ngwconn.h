// NetGate's connections: the listening socket, the table of 256 connection slots indexed by
// socket descriptor, request assembly from the byte stream, the per-connection queues of
// answer packets sent without ever blocking, and the pool of answer packets.
//
// Request handlers answer through get_answ_struct + MakeAnswPack, or MakeAnswHdrOnly.
#pragma once

#include <sys/select.h>

#include <cstdint>
#include <ctime>

#include "gateways/NetGate/TcpPack.h"

constexpr int NGW_MAX_CONN = 256;           // descriptors 0..255 can be served
constexpr int NGW_POOL_START = 128;         // answer packets made at start
constexpr int NGW_QUEUE_CAP = 4096;         // unsent packets one connection may hold
constexpr int NGW_IDLE_SECONDS = 600;       // a connection silent this long is closed

// One answer packet: in the pool or in one connection's queue, never both.
struct AnswerPacket {
  AnswerPacket* next;
  std::uint16_t length;     // bytes to send: 16 + data_len
  std::uint16_t sent;       // bytes of it already sent
  std::int16_t attempts;    // partial sends
  std::uint8_t where;       // 0 taken, 1 in the pool, 2 in a queue
  std::uint8_t packet[TCPPACK_HEADER + TCPPACK_ANSWER_ROOM];
};
// The data part of the packet, where handlers write their answer.
inline std::uint8_t* AnswData(AnswerPacket* p) { return p->packet + TCPPACK_HEADER; }

struct ConnSlot {
  char addr[16];            // peer's IPv4 address, dotted
  std::uint16_t port;       // peer's port
  std::int16_t queued;      // packets waiting in the queue
  std::uint16_t received;   // bytes of the current request so far
  std::uint8_t request[TCPPACK_REQUEST_ROOM];
  AnswerPacket* queue;      // first packet to send
  AnswerPacket* tail;       // last packet of the queue
  int socket;               // -1 when free
  std::time_t last_activity;
};

extern ConnSlot Log_con[NGW_MAX_CONN];
extern fd_set Readfds_mask;
extern fd_set Writefds_mask;
extern AnswerPacket* Head_pack_free;
extern int Listen_sock;                // -1 while closed
extern volatile int Sig_Pipe;
extern int AlreadyLogOpenSocket;

// Settings of the listener (Part of the command line).
extern char HostName[16];
extern std::uint16_t User_port;

// Marks every slot free and fills the pool with NGW_POOL_START packets.
void ngw_conn_init();
// Opens the listening socket; retries socket/listen every 5 s, stops the process (6, 7, 8) on
// option, address or bind failures.
void set_listen_socket();
void make_new_connection(int listen_socket);
void read_and_proc_request(int sock);
void send_remain_packets(int sock);
// Closes connections idle longer than the idle limit (NGW_IDLE_SECONDS, or DOVREL_NGW_IDLE_SEC).
void check_act_con();
// Closes a connection (or the listening socket); 0, or -2 when close failed.
int close_sock(int sock);
// Writes the up IPv4 interfaces and their netmasks into the three logs.
void IP_this_sock();

// A zeroed packet for an answer; null after answering the request with -990 header-only.
AnswerPacket* get_answ_struct(int sock, int msg_type, int pack_ID);
// Fills the header, queues the packet and starts sending. 0 all sent, 1 rest deferred, 2 nothing
// queued, -1 send error or queue cap (connection closed), -2 empty packet (connection closed).
int MakeAnswPack(int sock, AnswerPacket* packet, int msg_type, int pack_ID, int packet_no,
                 int packet_type, int data_len, int ret_code, int any1, int any2);
// An answer of one packet without data.
int MakeAnswHdrOnly(int sock, int msg_type, int pack_ID, int ret_code, int any1, int any2);
// Whether the slot of sock is (still) a live connection: handlers stop an answer once false.
bool ngw_conn_open(int sock);
// Whether the queue of sock has room for no more than the packet being filled and one more:
// an answer of many packets ends there (the queue cap would close the connection).
bool ngw_queue_nearly_full(int sock);
