// Connections, packet framing and the answer queues.
#include "gateways/NetGate/ngwconn.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "gateways/NetGate/netgate.h"
#include "gateways/NetGate/ngwlog.h"
#include "gateways/NetGate/ngwreq.h"

// Serves TCP clients without blocking, with the descriptor number as the index into Log_con.
// read_and_proc_request gathers one request in its slot and hands it to proc_request; answers come
// back through MakeAnswPack, which queues a packet and tries at once to send the queue. What the
// kernel does not take waits, marked in Writefds_mask, for send_remain_packets. Packets move
// between the slot queues and the shared pool Head_pack_free, and close_sock returns a slot's
// packets there. ngw_conn_init must run first, because a slot of plain zeros would make descriptor
// 0 look open.
ConnSlot Log_con[NGW_MAX_CONN];
fd_set Readfds_mask;
fd_set Writefds_mask;
AnswerPacket* Head_pack_free = nullptr;
int Listen_sock = -1;
volatile int Sig_Pipe = 0;
int AlreadyLogOpenSocket = 0;
char HostName[16] = "";
std::uint16_t User_port = 7000;

namespace {

// A slot is open exactly when it holds its own index; a free one holds -1. The range test comes
// first so that a bad number never indexes the array.
bool InSlot(int sock) { return sock >= 0 && sock < NGW_MAX_CONN && Log_con[sock].socket == sock; }

// Leaves the queue alone, so a slot that may hold packets needs FreeQueue as well.
void FreeSlot(ConnSlot& c) {
  c.socket = -1;
  c.last_activity = 0;
  c.received = 0;
  c.addr[0] = '\0';
  c.port = 0;
}

// where tells which list a packet is in: 0 none, 1 the pool, 2 a queue. Without the test a second
// return of the pool's head would link it to itself and the list would never end. sock serves the
// log line alone.
void free_TCP_pack(int sock, AnswerPacket* p) {
  if (p->where == 1) {
    log_mesf(NGW_LOG_ERR, 1, "free_TCP_pack(lsock=%d): !!(Ош)Адр=%p УЖЕ В СПИСКЕ СВОБОДНЫХ", sock,
             static_cast<void*>(p));
    return;
  }
  p->where = 1;
  p->next = Head_pack_free;
  Head_pack_free = p;
}

// Gives the queued packets of a slot back to the pool.
void FreeQueue(int sock, ConnSlot& c) {
  AnswerPacket* p = c.queue;
  while (p) {
    // Saved first, because free_TCP_pack reuses next for the pool.
    AnswerPacket* next = p->next;
    p->where = 0;
    free_TCP_pack(sock, p);
    p = next;
  }
  c.queue = c.tail = nullptr;
  c.queued = 0;
}

// A packet from the pool (zeroed) or a new one; null when memory is exhausted.
AnswerPacket* get_timer_elem() {
  AnswerPacket* p = Head_pack_free;
  if (p) {
    Head_pack_free = p->next;
  } else {
    p = new (std::nothrow) AnswerPacket;
    if (!p) {
      log_mes("get_timer_elem: Нет дин.памяти для пакета на передачу\n", 1);
      return nullptr;
    }
  }
  // Also sets where to 0, taking the packet out of the pool state so that it can be queued or
  // given back.
  std::memset(p, 0, sizeof *p);
  return p;
}

// Appends at the tail, so packets leave in the order they were made. Queuing a packet twice would
// reset its next and cut off whatever stood behind it, hence the refusal.
int put_pack_list(int sock, AnswerPacket* p) {
  ConnSlot& c = Log_con[sock];
  if (p->where == 2) {
    log_mesf(NGW_LOG_ERR, 1, "put_pack_list(lsock=%d): !!(Ош)Адр=%p УЖЕ В ОЧЕРЕДИ", sock,
             static_cast<void*>(p));
    return -1;
  }
  p->where = 2;
  p->next = nullptr;
  if (c.tail) c.tail->next = p;
  else c.queue = p;
  c.tail = p;
  ++c.queued;
  return 0;
}

void LogPacketDetail(const TcpPackHeader& h) {
  log_mesf(NGW_LOG_MAIN, 0,
           "      pack_ID=%d,Пакет/Тип пак=%d/%d,data_len=%d,ret_code=%d,any1=%d,any2=%d",
           h.pack_ID, h.packet_no, h.packet_type, h.data_len, h.ret_code, h.any1, h.any2);
}

void LogClose(int sock) {
  ConnSlot& c = Log_con[sock];
  log_mesf(NGW_LOG_ERR, 0, "    Закр.соед.с: %s,Порт=%d(log_sock=%d)", c.addr, c.port, sock);
}

int IdleLimit() {
  // The environment is read at the first call and the result kept. An unset, non-numeric, zero or
  // negative value falls back to NGW_IDLE_SECONDS.
  static int limit = [] {
    const char* v = std::getenv("DOVREL_NGW_IDLE_SEC");
    int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : NGW_IDLE_SECONDS;
  }();
  return limit;
}

// The sending of a connection's queue (write_tcp).
int write_tcp(int sock) {
  ConnSlot& c = Log_con[sock];
  bool sent_one = false;
  bool empty_from_start = c.queue == nullptr;
  while (AnswerPacket* p = c.queue) {
    if (p->length == 0) {
      log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1,
               "Треб.на передачу:Лог.сок=%d,IP='%s' В пакете НЕТ ДАННЫХ", sock, c.addr);
      log_mes_err("  Закрыть соединение", 0);
      close_sock(sock);
      return -2;
    }
    // A packet is logged while none of it has been sent, so the later parts of a split one are not
    // logged again.
    if (Monitor_mode >= 3 && p->sent == 0) {
      TcpPackHeader h = DecodeTcpPackHeader(p->packet);
      log_mesf(NGW_LOG_MAIN, 1, "ОТВЕТ в log_sock=%d(%s,%d): type=%d, Байтов=%d", sock, c.addr,
               c.port, h.msg_type, p->length);
      LogPacketDetail(h);
      if (Monitor_mode >= 4 && h.data_len > 0) print16_mes(AnswData(p), h.data_len);
    }
    Sig_Pipe = 0;
    int left = p->length - p->sent;
    // MSG_NOSIGNAL turns a write to a broken connection into an error code instead of a SIGPIPE.
    ssize_t n = ::send(sock, p->packet + p->sent, size_t(left), MSG_NOSIGNAL);
    if (n == left) {
      c.queue = p->next;
      if (!c.queue) c.tail = nullptr;
      p->where = 0;
      free_TCP_pack(sock, p);
      --c.queued;
      sent_one = true;
      continue;
    }
    // A short write is handled like a full socket buffer: the packet stays at the head and the
    // next call goes on from sent. Of 100 bytes with 40 taken, sent becomes 40 and left is then
    // 60.
    if (n >= 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      int rc = int(n);
      if (n > 0) p->sent = std::uint16_t(p->sent + n);
      ++p->attempts;
      // The mask bit is still clear at the first delay, so repeated delays of one queue are logged
      // once.
      if (!FD_ISSET(sock, &Writefds_mask))
        log_mesf(NGW_LOG_MAIN, 1, "Сок=%d(%s): Передано=%d из %d.rc=%d.Отложить передачу", sock,
                 c.addr, n > 0 ? int(n) : 0, left, rc);
      FD_SET(sock, &Writefds_mask);
      return 1;
    }
    // Kept before the log calls, which may change errno.
    int err = errno;
    log_mesf(NGW_LOG_ERR, 1, "Ош.TCP(send):Лог.сок=%d,IP='%s', Байт в пакете=%d", sock, c.addr,
             p->length);
    log_mesf(NGW_LOG_ERR, 0, "      Sig_Pipe=%d,rc=%d,errno=%d,Повторов=%d", Sig_Pipe, int(n),
             err, p->attempts);
    // Logged before closing, since close_sock wipes the address and port.
    LogClose(sock);
    close_sock(sock);
    return -1;
  }
  if (sent_one || !empty_from_start) {
    // An idle socket is nearly always writable, so a bit left set would make a select on this mask
    // return at once every time.
    FD_CLR(sock, &Writefds_mask);
    return 0;
  }
  log_mesf(NGW_LOG_MAIN, 1, "Треб.на передачу:Лог.сок=%d,IP='%s' В очереди НЕТ ни одного пакета",
           sock, c.addr);
  return 2;
}

void ListConnections() {
  log_mesf(NGW_LOG_ERR, 1,
           "Прослушивающий сокет=%d, Установленные соединения(Лог.сокет:IP-адрес):", Listen_sock);
  std::string line;
  int in_line = 0;
  for (int s = 0; s < NGW_MAX_CONN; ++s) {
    if (Log_con[s].socket != s) continue;
    char entry[64];
    std::snprintf(entry, sizeof entry, "%s%d:%.15s", s < 10 ? " " : "", s, Log_con[s].addr);
    std::string e = entry;
    if (e.size() < 19) e.append(19 - e.size(), ' ');
    line += e;
    if (++in_line == 4) {
      log_mes_err(line.c_str(), 0);
      line.clear();
      in_line = 0;
    }
  }
  if (in_line) log_mes_err(line.c_str(), 0);
}

}  // namespace

// Meant for start-up: it zeroes the queue pointers without giving their packets back to the pool.
void ngw_conn_init() {
  FD_ZERO(&Readfds_mask);
  FD_ZERO(&Writefds_mask);
  for (int s = 0; s < NGW_MAX_CONN; ++s) {
    std::memset(&Log_con[s], 0, sizeof Log_con[s]);
    FreeSlot(Log_con[s]);
  }
  for (int i = 0; i < NGW_POOL_START; ++i) {
    AnswerPacket* p = new (std::nothrow) AnswerPacket;
    // A short pool is no failure, as get_timer_elem allocates when the pool is empty.
    if (!p) break;
    // where must be 0 here, or free_TCP_pack could take the new packet for one already in the
    // pool.
    std::memset(p, 0, sizeof *p);
    free_TCP_pack(-1, p);
  }
}

bool ngw_conn_open(int sock) { return InSlot(sock); }

// Only writes to the log. It lists the IPv4 interfaces that are up and does not look at HostName,
// so addresses may appear that the listener is not bound to.
void IP_this_sock() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return;
  int n = 0;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
    if (n == 0) log_mesf(NGW_LOG_ALL, 0, "\n  IP-адреса и МАСКИ прослушиваемых интерфейсов:");
    char addr[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, addr, sizeof addr);
    std::uint32_t mask = 0;
    if (i->ifa_netmask)
      mask = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
    char head[64];
    std::snprintf(head, sizeof head, "    %d) '%s' ", ++n, addr);
    std::string line = head;
    if (line.size() < 27) line.append(27 - line.size(), ' ');
    char tail[16];
    std::snprintf(tail, sizeof tail, "0x%08x\n", mask);
    line += tail;
    log_mesf(NGW_LOG_ALL, 0, "%s", line.c_str());
  }
  freeifaddrs(list);
}

// Returns only with a listening socket. Failures of socket and listen are retried after 5 seconds,
// during which the caller is blocked; failed options, host name or bind go to finish_work, which
// is expected not to return. The old Listen_sock is overwritten, not closed, so that is up to the
// caller.
void set_listen_socket() {
  for (;;) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
      // One report per outage: the flag holds back the repeats until a socket opens again.
      if (!AlreadyLogOpenSocket) {
        AlreadyLogOpenSocket = 1;
        log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "Ошибка ф-ии 'socket'(errno=%d)", errno);
        log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 0,
                 "    Если не запущен администратор Socket(Socklet) - ЗАПУСТИТЕ");
        log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 0,
                 "    Повторяем попытки открытия сокета с интервалами %d сек", 5);
      }
      ::sleep(5);
      continue;
    }
    if (AlreadyLogOpenSocket) {
      AlreadyLogOpenSocket = 0;
      log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "Прослушивающий сокет открыт. Дескр=%d", s);
      AlreadyLogNotConnect = 0;
      AlreadyLogNotActive = 255;
    }
    int on = 1;
    // Lets bind succeed while old connections on this port are still in TIME_WAIT.
    if (::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
      log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "Ошибка ф-ии 'setsockopt'(opt=%d,errno=%d)", 4,
               errno);
      ::close(s);
      finish_work(NGW_STOP_SOCKOPT);
    }
    // Without O_NONBLOCK an accept would hang when the waiting client has already gone.
    int fl = ::fcntl(s, F_GETFL);
    if (fl < 0 || ::fcntl(s, F_SETFL, fl | O_NONBLOCK) != 0) {
      log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "Ошибка ф-ии 'setsockopt'(opt=%d,errno=%d)", 1111,
               errno);
      ::close(s);
      finish_work(NGW_STOP_SOCKOPT);
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(User_port);
    // An empty HostName listens on every interface, a dotted address is taken as it is, and
    // anything else is looked up by name.
    if (HostName[0] == '\0') {
      sa.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (inet_aton(HostName, &sa.sin_addr) == 0) {
      addrinfo hints{};
      // Limits the lookup to IPv4, which the cast of ai_addr to sockaddr_in relies on.
      hints.ai_family = AF_INET;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* res = nullptr;
      if (getaddrinfo(HostName, nullptr, &hints, &res) != 0 || !res) {
        log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "Хост(аргумент -h)='%s' нераспознан", HostName);
        ::close(s);
        finish_work(NGW_STOP_HOST);
      }
      sa.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
      freeaddrinfo(res);
    }
    if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      // The address and port as the operator gave them, not in network byte order.
      int e = errno;
      char addr[INET_ADDRSTRLEN] = "?";
      inet_ntop(AF_INET, &sa.sin_addr, addr, sizeof addr);
      log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "Ошибка ф-ии 'bind',errno=%d (Адр=%s, Порт=%d)", e,
               addr, int(ntohs(sa.sin_port)));
      ::close(s);
      finish_work(NGW_STOP_BIND);
    }
    if (::listen(s, 5) != 0) {
      log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "Ошибка ф-ии 'listen'(errno=%d)", errno);
      ::close(s);
      ::sleep(5);
      continue;
    }
    Listen_sock = s;
    // Live connections stay watched: reopening the listener must not orphan them.
    FD_ZERO(&Readfds_mask);
    FD_ZERO(&Writefds_mask);
    FD_SET(s, &Readfds_mask);
    for (int c = 0; c < NGW_MAX_CONN; ++c) {
      if (Log_con[c].socket != c) continue;
      FD_SET(c, &Readfds_mask);
      // Unsent answers get their write bit back, otherwise nothing would wake send_remain_packets
      // for them.
      if (Log_con[c].queue) FD_SET(c, &Writefds_mask);
    }
    IP_this_sock();
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1,
             " NetGate (Pid=%d) готов к работе (TCP listen socket=%d)\n\n", MS_pid, s);
    return;
  }
}

void make_new_connection(int listen_socket) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // On Linux an accepted socket does not inherit O_NONBLOCK from the listener, so it is asked for
  // here.
  int s = ::accept4(listen_socket, reinterpret_cast<sockaddr*>(&sa), &len,
                    SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (s < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;  // the peer gave up meanwhile
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "Ошибка ф-ии 'accept'(errno=%d)", errno);
    return;
  }
  char addr[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &sa.sin_addr, addr, sizeof addr);
  int port = ntohs(sa.sin_port);
  // The descriptor becomes the index into Log_con, so one beyond the array has no slot and is
  // closed at once.
  if (s >= NGW_MAX_CONN) {
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "Не принят запрос на соединение от '%s', Порт=%d",
             addr, port);
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 0, "    Дескриптор=%d слишком велик. Допустимый максимум=%d",
             s, NGW_MAX_CONN - 1);
    ::close(s);
  } else {
    ConnSlot& c = Log_con[s];
    FreeQueue(s, c);
    std::snprintf(c.addr, sizeof c.addr, "%s", addr);
    c.port = std::uint16_t(port);
    c.received = 0;
    c.socket = s;
    c.last_activity = time(nullptr);
    FD_SET(s, &Readfds_mask);
    FD_CLR(s, &Writefds_mask);
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "Создано соед. с: %s,Порт=%d(log_sock=%d)", addr, port,
             s);
  }
  ListConnections();
}

// Handles at most one request per call. It first reads the header and then the data that the
// header announces; whatever is still missing is left for a later call, with received marking the
// place.
void read_and_proc_request(int sock) {
  if (!InSlot(sock)) return;
  ConnSlot& c = Log_con[sock];
  for (;;) {
    Sig_Pipe = 0;
    int data_len = c.received >= TCPPACK_HEADER ? NgwGetI16(c.request + TCPPACK_OFF_DATA_LEN) : 0;
    // Asks for no more than the current request lacks, so bytes of the next one stay in the
    // kernel. With data_len 20 and 5 data bytes in hand, need is 15. It is never 0, because a
    // complete request resets received.
    int need = c.received < TCPPACK_HEADER ? int(TCPPACK_HEADER) - c.received
                                           : int(TCPPACK_HEADER) + data_len - c.received;
    ssize_t n = ::recv(sock, c.request + c.received, size_t(need), 0);
    if (n < 0) {
      int err = errno;
      if (err == EINTR) continue;
      log_mesf(NGW_LOG_ERR, 1, "TCP-recv:Сок=%d,IP='%s',Sig_Pipe=%d,need_recv=%d,errno=%d", sock,
               c.addr, Sig_Pipe, need, err);
      // The part already read stays in the slot for the next call.
      if (err == EAGAIN || err == EWOULDBLOCK) return;
      LogClose(sock);
      close_sock(sock);
      return;
    }
    // As need is above 0, a result of 0 means that the client has closed its side.
    if (n == 0) {
      log_mesf(NGW_LOG_ERR, 1, "Принято 0 байт. Закр.соед.с: %s,log_sock=%d", c.addr, sock);
      close_sock(sock);
      return;
    }
    bool header_was_complete = c.received >= TCPPACK_HEADER;
    c.received = std::uint16_t(c.received + n);
    if (c.received < TCPPACK_HEADER) return;
    TcpPackHeader h = DecodeTcpPackHeader(c.request);
    // Checked once, when the header becomes complete and before data_len is used as a read size.
    // Later passes rely on it.
    if (!header_was_complete && (h.data_len < 0 || h.data_len > TCPPACK_MAX_DATA)) {
      log_mesf(NGW_LOG_ERR, 1, "TCP-recv:Соед.с: %s,log_sock=%d, data_len=%d ??", c.addr, sock,
               h.data_len);
      log_mesf(NGW_LOG_ERR, 0, "   msg_type=%d,pack_ID=%d,Пакет/Тип пак=%d/%d,ret_code=%d",
               h.msg_type, h.pack_ID, h.packet_no, h.packet_type, h.ret_code);
      log_mes_err("  Закрыть соединение", 0);
      close_sock(sock);
      return;
    }
    if (c.received == TCPPACK_HEADER + std::size_t(h.data_len)) {
      // Reset before the handler runs, because the handler may close the slot. The request bytes
      // stay in place for it to decode.
      c.received = 0;
      if (Monitor_mode >= 3) {
        log_mesf(NGW_LOG_MAIN, 1, "ЗАПРОС от log_sock=%d(%s,%d): type=%d", sock, c.addr, c.port,
                 h.msg_type);
        LogPacketDetail(h);
        if (Monitor_mode >= 4 && h.data_len > 0) print16_mes(c.request + TCPPACK_HEADER, h.data_len);
      }
      // Only a complete request counts as activity here; partial data does not put off the idle
      // closing.
      c.last_activity = time(nullptr);
      proc_request(sock);
      return;
    }
    // When the header has just become complete the loop goes round once more, since its data may
    // already be there.
    if (header_was_complete) return;  // more data to come on later events
  }
}

void send_remain_packets(int sock) {
  if (!InSlot(sock)) return;
  ConnSlot& c = Log_con[sock];
  log_mesf(NGW_LOG_MAIN, 1, "Отложенная передача клиенту '%s'(Пакетов в оч=%d)", c.addr, c.queued);
  int rc = write_tcp(sock);
  // write_tcp may have closed the connection, so the slot is tested again before its count is
  // shown.
  log_mesf(NGW_LOG_MAIN, 0, "Результат отлож.передачи=%d(Пакетов в оч=%d)", rc,
           InSlot(sock) ? c.queued : 0);
}

void check_act_con() {
  time_t now = time(nullptr);
  for (int s = 0; s < NGW_MAX_CONN; ++s) {
    ConnSlot& c = Log_con[s];
    // Strictly greater: with a limit of 60 a connection survives 60 seconds of silence and is
    // closed at 61.
    if (c.socket != s || now - c.last_activity <= IdleLimit()) continue;
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "Соед.с:%s,Порт=%d(log_sock=%d)ЗАКРЫТО по НЕАКТИВНОСТИ",
             c.addr, c.port, s);
    close_sock(s);
  }
}

// Descriptors 0 and 1 are left open and negative ones ignored, all with result 0. The slot and
// masks are cleared before the close, so they are free even when it fails and -2 is returned.
int close_sock(int sock) {
  if (sock == 0 || sock == 1 || sock < 0) return 0;
  // FD_CLR is undefined for numbers from FD_SETSIZE up.
  if (sock < FD_SETSIZE) {
    FD_CLR(sock, &Readfds_mask);
    FD_CLR(sock, &Writefds_mask);
  }
  if (sock == Listen_sock) Listen_sock = -1;
  if (sock < NGW_MAX_CONN) {
    ConnSlot& c = Log_con[sock];
    FreeQueue(sock, c);
    FreeSlot(c);
  }
  if (::close(sock) != 0) {
    log_mesf(NGW_LOG_ERR, 1, "close_sock: Ошибка ф-и close (errno=%d, socket=%d)", errno, sock);
    return -2;
  }
  return 0;
}

// False leaves room for at least three more packets: with a cap of 100 it turns true at 98. A
// closed socket gives false too.
bool ngw_queue_nearly_full(int sock) {
  return InSlot(sock) && Log_con[sock].queued + 2 >= NGW_QUEUE_CAP;
}

// On null the client has already been sent NGW_RC_NO_PACKET, or the connection is closed, so the
// caller just returns. Otherwise the packet is the caller's until it goes to MakeAnswPack.
AnswerPacket* get_answ_struct(int sock, int msg_type, int pack_ID) {
  AnswerPacket* p = get_timer_elem();
  if (!p) MakeAnswHdrOnly(sock, msg_type, pack_ID, NGW_RC_NO_PACKET, 0, 0);
  return p;
}

// The data must already be in the packet; this adds the header, queues it and sends. The packet
// belongs to this function from the call on, whatever the result, and must not be touched
// afterwards. Returns 2 for a null packet, -1 when the socket is not open or had to be closed for
// a full queue, otherwise the result of write_tcp.
int MakeAnswPack(int sock, AnswerPacket* packet, int msg_type, int pack_ID, int packet_no,
                 int packet_type, int data_len, int ret_code, int any1, int any2) {
  if (!packet) return 2;
  if (!InSlot(sock)) {
    packet->where = 0;
    free_TCP_pack(sock, packet);
    return -1;
  }
  ConnSlot& c = Log_con[sock];
  if (c.queued >= NGW_QUEUE_CAP) {
    // A client that does not read its answers must not exhaust memory for everyone.
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1,
             "Соед.с:%s,Порт=%d(log_sock=%d): Очередь ответов переполнена (%d пакетов)", c.addr,
             c.port, sock, int(c.queued));
    LogClose(sock);
    packet->where = 0;
    free_TCP_pack(sock, packet);
    close_sock(sock);
    return -1;
  }
  TcpPackHeader h;
  h.msg_type = std::int16_t(msg_type);
  h.pack_ID = std::int16_t(pack_ID);
  h.packet_no = std::int16_t(packet_no);
  h.packet_type = std::int16_t(packet_type);
  h.data_len = std::int16_t(data_len);
  h.ret_code = std::int16_t(ret_code);
  h.any1 = std::int16_t(any1);
  h.any2 = std::int16_t(any2);
  EncodeTcpPackHeader(h, packet->packet);
  packet->length = std::uint16_t(TCPPACK_HEADER + std::size_t(data_len < 0 ? 0 : data_len));
  packet->sent = 0;
  packet->attempts = 0;
  if (put_pack_list(sock, packet) != 0) return -1;
  // write_tcp starts with the oldest packet, so earlier answers still go out first.
  return write_tcp(sock);
}

int MakeAnswHdrOnly(int sock, int msg_type, int pack_ID, int ret_code, int any1, int any2) {
  if (!InSlot(sock)) return -1;
  AnswerPacket* p = get_timer_elem();
  if (p) return MakeAnswPack(sock, p, msg_type, pack_ID, 1, PACK_TYPE_LAST, 0, ret_code, any1, any2);
  // No packet to queue: the header goes straight out.
  ConnSlot& c = Log_con[sock];
  log_mesf(NGW_LOG_ERR, 1, "Прямая передача в лог.сок=%d", sock);
  TcpPackHeader h;
  h.msg_type = std::int16_t(msg_type);
  h.pack_ID = std::int16_t(pack_ID);
  h.packet_no = 1;
  h.packet_type = PACK_TYPE_LAST;
  h.ret_code = std::int16_t(ret_code);
  h.any1 = std::int16_t(any1);
  h.any2 = std::int16_t(any2);
  std::uint8_t buf[TCPPACK_HEADER];
  EncodeTcpPackHeader(h, buf);
  Sig_Pipe = 0;
  ssize_t n = ::send(sock, buf, sizeof buf, MSG_NOSIGNAL);
  // There is no packet to keep an unsent rest in, so a partial send is treated as a failure and
  // closes the connection.
  if (n != ssize_t(sizeof buf) || Sig_Pipe) {
    log_mesf(NGW_LOG_ERR, 1, "Ош.TCP(send) Sig_Pipe=%d,rc=%d,errno=%d", Sig_Pipe, int(n), errno);
    LogClose(sock);
    (void)c;
    close_sock(sock);
    return -1;
  }
  return 0;
}
