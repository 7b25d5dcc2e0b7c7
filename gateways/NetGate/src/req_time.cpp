// The server machine's time (110) and setting it from a client (112), with the clock
// program that brings the hardware clock into line afterwards.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "gateways/NetGate/netgate.h"
#include "gateways/NetGate/ngwconn.h"
#include "gateways/NetGate/ngwlog.h"
#include "gateways/NetGate/ngwreq.h"
#include "gateways/NetGate/ngwreq_values.h"
#include "platform/files/files.h"
#include "platform/proc/proc.h"

namespace {

constexpr const char* kClockFileEnv = "DOVREL_NGW_CLOCK_FILE";
constexpr long long kNs = 1000000000LL;

// Results of 112.
constexpr int kTimeTooFar = -1;
constexpr int kTimeBadLength = -2;
constexpr int kTimeNoClock = -3;
constexpr int kTimeNotSet = -4;
constexpr int kTimeNoFirst = -5;

// The first request of a pair, kept for its connection only: a pair is never completed or
// disturbed by another client. A new connection on the same descriptor is told apart by
// the socket itself, so a pending time never outlives its connection.
struct PendingTime {
  bool set = false;
  timespec time{};
  ino_t socket = 0;
  std::uint16_t port = 0;
  char addr[16] = {};
};
PendingTime gPending[NGW_MAX_CONN];
pid_t gClockPid = 0;

ino_t SocketId(int sock) {
  struct stat st;
  return ::fstat(sock, &st) == 0 ? st.st_ino : 0;
}

bool SameConnection(const PendingTime& p, int sock) {
  return p.set && p.socket == SocketId(sock) && p.port == Log_con[sock].port &&
         std::strcmp(p.addr, Log_con[sock].addr) == 0;
}

// Minutes west of UTC, with TZ read again.
int ServerZone() {
  tzset();
  return int(timezone / 60);
}

long long ToNs(const timespec& t) { return (long long)t.tv_sec * kNs + t.tv_nsec; }
timespec FromNs(long long ns) {
  timespec t;
  t.tv_sec = time_t(ns / kNs);
  t.tv_nsec = long(ns % kNs);
  if (t.tv_nsec < 0) {
    t.tv_nsec += kNs;
    t.tv_sec -= 1;
  }
  return t;
}

// The offset of the file clock in nanoseconds; a missing file is no offset.
bool ReadOffset(const char* file, long long* offset) {
  *offset = 0;
  FILE* f = std::fopen(file, "r");
  if (!f) return errno == ENOENT;
  bool ok = std::fscanf(f, "%lld", offset) == 1;
  std::fclose(f);
  if (!ok) errno = EIO;
  return ok;
}

bool WriteOffset(const char* file, long long offset) {
  char text[32];
  int n = std::snprintf(text, sizeof text, "%lld\n", offset);
  std::string tmp = std::string(file) + ".tmp";
  return WriteFileAtomic(file, text, size_t(n), 0644, tmp.c_str()) == 0;
}

// Starts the clock program without waiting for it; one at a time.
void StartClockProgram() {
  if (ngw_clock_program_pid() > 0) {
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1,
             "SET_TIME: Задача уст.времени '%s' ещё работает (Pid=%d). Не запускаем",
             FileName_SetRTC, int(gClockPid));
    return;
  }
  char* argv[3] = {FileName_SetRTC, const_cast<char*>(P_RTC_time), nullptr};
  int pid = proc_spawn(P_NOWAIT, FileName_SetRTC, argv, nullptr);
  if (pid < 0) {
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "SET_TIME: Задача уст.времени '%s' не создана, errno=%d",
             FileName_SetRTC, errno);
    return;
  }
  gClockPid = pid;
  if (Monitor_mode >= 2) {
    log_mesf(NGW_LOG_MAIN, 1, "SET_TIME: Запущена задача установки времени:\n");
    log_mesf(NGW_LOG_MAIN, 0, "        '%s'\n", FileName_SetRTC);
  }
}

int SetTime(int sock, const TcpPackHeader& h) {
  const std::uint8_t* data = Log_con[sock].request + TCPPACK_HEADER;
  if (h.data_len != SET_TIME_SIZE) {
    log_mesf(NGW_LOG_ERR, 0, "SET_TIME: Ош.запроса: d_len=%d(Ожидаемая длина=%d)", int(h.data_len),
             SET_TIME_SIZE);
    return kTimeBadLength;
  }
  // The clock of the plant is the server's: only a computer of the rights file may set it,
  // known by its address as a write's named computer is. With -a the address is the
  // translating router's and names no computer: it is not compared, as for a write.
  if (Ngw_check_peer && !ngw_peer_listed(Log_con[sock].addr)) {
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1,
             "SET_TIME: Не выполнен: компьютер %s не указан в файле прав доступа",
             Log_con[sock].addr);
    return NGW_RC_NO_RIGHTS;
  }
  std::int32_t sec = NgwGetI32(data), nsec = NgwGetI32(data + 4);
  if (Monitor_mode >= 3)
    log_mesf(NGW_LOG_MAIN, 1, "SET_TIME: ЗАПРОС: sec=%d, nsec=%d, TZ=%d", sec, nsec, int(h.any1));
  timespec now;
  if (ngw_clock_get(&now) != 0) {
    log_mesf(NGW_LOG_ERR, 1, "SET_TIME: Ош.функции clock_gettime. ret=%d,errno=%d", -1, errno);
    return kTimeNoClock;
  }
  if (Monitor_mode >= 3)
    log_mesf(NGW_LOG_MAIN, 0, "SET_TIME: Свое время: sec=%d, nsec=%d", int(now.tv_sec),
             int(now.tv_nsec));
  PendingTime& pending = gPending[sock];
  if (sec == 0) {
    pending.set = true;
    pending.time = now;
    pending.socket = SocketId(sock);
    pending.port = Log_con[sock].port;
    std::memcpy(pending.addr, Log_con[sock].addr, sizeof pending.addr);
    return NGW_RC_DONE;
  }
  if (!SameConnection(pending, sock)) {
    pending = PendingTime{};
    return kTimeNoFirst;
  }
  long long elapsed = ToNs(now) - ToNs(pending.time);
  pending = PendingTime{};
  long long target = (long long)sec * kNs + nsec + elapsed;
  int client_zone = h.any1;
  int server_zone = ServerZone();
  if (TZ_server == NGW_NO_ZONE) {
    if (client_zone != server_zone) {
      log_mesf(NGW_LOG_ERR, 1, "SET_TIME: Не выполнен: Зона клиента=%d, а сервера=%d", client_zone,
               server_zone);
      return NGW_RC_ZONE_DIFFERS;
    }
  } else {
    target += (long long)(server_zone - client_zone) * 60 * kNs;
  }
  double diff = double(target - ToNs(now)) / double(kNs);
  if (std::fabs(diff) > NGW_TIME_MAX_DIFF) {
    log_mesf(NGW_LOG_ERR, 1, "SET_TIME: Не выполнен: Расхождение=%6.2f сек больше %4.1f", diff,
             NGW_TIME_MAX_DIFF);
    return kTimeTooFar;
  }
  if (std::fabs(diff) < NGW_TIME_MIN_DIFF) {
    if (Monitor_mode >= 2)
      log_mesf(NGW_LOG_MAIN, 1, "SET_TIME: Не делаем: Расхождение=%6.2f сек меньше %4.1f", diff,
               NGW_TIME_MIN_DIFF);
  } else {
    if (ngw_clock_set(FromNs(target)) != 0) {
      log_mesf(NGW_LOG_ERR, 1, "SET_TIME: Ош.функции clock_settime. ret=%d,errno=%d", -1, errno);
      return kTimeNotSet;
    }
    if (Monitor_mode >= 2)
      log_mesf(NGW_LOG_MAIN, 1, "SET_TIME:Корр. на %f сек. Запрос шел %f сек", diff,
               double(elapsed) / double(kNs));
  }
  StartClockProgram();
  return NGW_RC_DONE;
}

}  // namespace

void EncodeUtcTime(std::int32_t seconds, std::int32_t nanoseconds, std::uint8_t* out) {
  NgwPutI32(out, seconds);
  NgwPutI32(out + 4, nanoseconds);
  NgwPutI32(out + 8, seconds);
  NgwPutI32(out + 12, nanoseconds);
}

int ngw_clock_get(timespec* now) {
  if (::clock_gettime(CLOCK_REALTIME, now) != 0) return -1;
  const char* file = std::getenv(kClockFileEnv);
  if (!file || !*file) return 0;
  long long offset = 0;
  if (!ReadOffset(file, &offset)) return -1;
  *now = FromNs(ToNs(*now) + offset);
  return 0;
}

int ngw_clock_set(const timespec& t) {
  const char* file = std::getenv(kClockFileEnv);
  if (!file || !*file) return ::clock_settime(CLOCK_REALTIME, &t);
  timespec real;
  if (::clock_gettime(CLOCK_REALTIME, &real) != 0) return -1;
  return WriteOffset(file, ToNs(t) - ToNs(real)) ? 0 : -1;
}

int ngw_clock_program_pid() {
  if (gClockPid > 0 && proc_reap(gClockPid, nullptr, false) != 0) gClockPid = 0;
  return gClockPid;
}

void req_utc_time(int sock) {
  TcpPackHeader h = DecodeTcpPackHeader(Log_con[sock].request);
  AnswerPacket* p = get_answ_struct(sock, h.msg_type, h.pack_ID);
  if (!p) return;
  timespec now;
  if (ngw_clock_get(&now) != 0) {
    log_mesf(NGW_LOG_ERR, 1, "UTC_TIME: Ош.функции clock_gettime. ret=%d,errno=%d", -1, errno);
    MakeAnswPack(sock, p, h.msg_type, h.pack_ID, 1, PACK_TYPE_LAST, 0, kTimeNoClock, 0, 0);
    return;
  }
  int correction = 0, any1 = 0;
  if (TZ_server != NGW_NO_ZONE && h.any1 != 0) {
    correction = (h.any1 - TZ_server) * 60;
    any1 = TZ_server;
  }
  EncodeUtcTime(std::int32_t(now.tv_sec + correction), std::int32_t(now.tv_nsec), AnswData(p));
  MakeAnswPack(sock, p, h.msg_type, h.pack_ID, 1, PACK_TYPE_LAST, UTC_TIME_SIZE, NGW_RC_DONE, any1,
               ServerZone());
}

void set_utc_time(int sock) {
  TcpPackHeader h = DecodeTcpPackHeader(Log_con[sock].request);
  int rc = SetTime(sock, h);
  MakeAnswHdrOnly(sock, h.msg_type, h.pack_ID, rc, 0, 0);
}
