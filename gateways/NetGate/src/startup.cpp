// Command line, start-up, the main loop, the watch over the database server, signals and the
// stop routine.
#include "gateways/NetGate/netgate.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/select.h>
#include <unistd.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "gateways/NetGate/ngwconf.h"
#include "gateways/NetGate/ngwconn.h"
#include "gateways/NetGate/ngwlog.h"
#include "gateways/NetGate/ngwreq_values.h"
#include "platform/ipc/ipc.h"

int Suff_reg_name = 1;
char NgwRegName[33] = "NGate-1";
char GszServerName[13] = "";
int Prio_level = 10;
char AuxFileDir[1025] = "";
char CfgFile[1025] = "";
int TZ_server = NGW_NO_ZONE;
const char* P_RTC_time = nullptr;
char FileName_SetRTC[1100] = "";
char CurWrkDir[1025] = "";

int MS_pid = 0;
std::time_t Start_UTC_time = 0;
int Channel_ID = -1;
int ServerStatus = -1;
int AlreadyLogNotConnect = 0;
int AlreadyLogNotActive = 255;

const char* const Vers_Ngw = "Ver: 1.13(s%d) (16.10.2013)";

namespace {

name_attach_t* gAttach = nullptr;
bool gServerGiven = false;           // -S/-s was on the command line
volatile sig_atomic_t gStopSignal = 0;

std::string Version() {
  char v[64];
  std::snprintf(v, sizeof v, Vers_Ngw, NGW_MAX_CONN);
  return v;
}

const char* kUsage =
    "%s [-r reg_suf  -h Хост -p TCP/IP-порт -S(-s) ИМЯ_СЕРВЕРА -l Приоритет\n"
    "    -D(-d) Директория -f Файл_прав -m Уровень -g Кб -z -UTC -v]\n"
    "  -r  суффикс регистрируемого имени NGate-<n>, от 1 до 9 (1)\n"
    "  -h  интерфейс для прослушивания: IP-адрес или имя хоста (все)\n"
    "  -p  TCP/IP-порт (7000)\n"
    "  -S  имя сервера БД (значение SRVRNAME)\n"
    "  -l  приоритет, от 8 до 14 (10)\n"
    "  -D  полное имя директории файла прав и программы синхр. времени (текущая)\n"
    "  -f  файл прав доступа (Ngw.cfg в директории)\n"
    "  -m  уровень подробности протокола, от 0 до 4 (0)\n"
    "  -g  размер файлов регистрации в Кб, от 64 до 2048 (512)\n"
    "  -z  учитывать часовой пояс сервера (TZ)\n"
    "  -UTC  аппаратные часы идут по UTC\n"
    "  -a  не сверять имя компьютера клиента с его IP-адресом\n"
    "  -v  версия\n";

void PrintUsage(const char* prog) {
  char text[2048];
  std::snprintf(text, sizeof text, kUsage, prog);
  char cp[2048];
  utf8_to_cp866(text, cp, sizeof cp);
  std::fputs(cp, stdout);
}

std::string StartTimeText() {
  struct tm tm;
  localtime_r(&Start_UTC_time, &tm);
  char t[32];
  std::snprintf(t, sizeof t, "%02d.%02d.%02d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                tm.tm_year % 100, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return t;
}

void MySigHandler(int sig) {
  if (sig == SIGPIPE) {
    Sig_Pipe = 1;
    return;
  }
  if (sig == SIGSEGV) {
    log_mesf(NGW_LOG_ERR | NGW_LOG_MAIN, 1, "Сигнал = %d", sig);
    finish_work(NGW_STOP_SIGSEGV);
  }
  // The stop is made by the main loop: the logs are not written from inside a handler.
  gStopSignal = sig;
}

void InstallSignals() {
  struct sigaction sa{};
  sa.sa_handler = MySigHandler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: select returns at once on SIGTERM
  sigaction(SIGPIPE, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGSEGV, &sa, nullptr);
  signal(SIGHUP, SIG_IGN);
  signal(SIGINT, SIG_IGN);
  signal(SIGWINCH, SIG_IGN);
}

void CheckStopSignal() {
  int sig = gStopSignal;
  if (!sig) return;
  log_mesf(NGW_LOG_ERR | NGW_LOG_MAIN, 1, "Сигнал = %d", sig);
  if (Listen_sock >= 0) close_sock(Listen_sock);
  finish_work(sig == SIGTERM ? NGW_STOP_SIGTERM : NGW_STOP_SIGNAL);
}

int ArgError(const char* format, ...) __attribute__((format(printf, 1, 2)));
int ArgError(const char* format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  log_mes(text, 1);
  return -1;
}

bool ParseInt(const char* text, long* out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno) return false;
  *out = v;
  return true;
}

void print_about_start(int argc, char** argv) {
  char line[256];
  std::snprintf(line, sizeof line, " Запуск %s (Pid=%d) %s", argv[0], MS_pid, Version().c_str());
  log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 0, "\n\n");
  log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "%s", line);
  std::string text = "        АРГУМЕНТЫ: ";
  if (argc <= 1) {
    text += "НЕТ\n";
  } else {
    for (int i = 1; i < argc; ++i) {
      if (text.size() > 70) {
        log_mesf(NGW_LOG_ALL, 0, "%s", text.c_str());
        text = "        ";
      }
      text += argv[i];
      text += ' ';
    }
  }
  log_mesf(NGW_LOG_ALL, 0, "%s", text.c_str());
  log_mesf(NGW_LOG_ALL, 0, "%s '%s'  %s %d\n\n", "        Интерфейсы для прослушивания:",
           HostName[0] ? HostName : "ВСЕ", "Порт:", int(User_port));
}

// The stop told in the system error log as one record: the stop's code first, so that it is
// never lost, then its reason (the entry logged last), cut where the record ends and never
// inside a character. In CP866, as the own logs.
void TellStop(int code) {
  const char* program = GszAppName && *GszAppName ? GszAppName : NgwRegName;
  // What the record leaves the text after the time, the program's name and the node.
  char record[kFaultLogLineSize];
  FormatFaultLogLine(record, tm{}, program, getnid(), "");
  const char* text_at = std::strrchr(record, ']');
  const size_t room = text_at ? kFaultLogLineSize - 1 - size_t(text_at + 3 - record) : 0;
  char stop[64];
  std::snprintf(stop, sizeof stop, "Завершение работы, Код=%d", code);
  std::string text = stop;
  if (*ngw_stop_reason()) text += std::string(": ") + ngw_stop_reason();
  std::string line = Utf8ToCp866(text.c_str());
  while (line.size() > room && !text.empty()) {
    text.resize(Utf8CutLength(text, text.size() - 1));
    line = Utf8ToCp866(text.c_str());
  }
  FaultLog(program, line.c_str());
}

}  // namespace

[[noreturn]] void finish_work(int code) {
  // A stop for a failure (a port held, the rights file missing, a signal) is also told in the
  // system error log, which the fault viewer shows the operator: the own logs lie in a
  // directory nobody watches. A stop asked for by SIGTERM is no fault.
  if (code != NGW_STOP_SIGTERM) TellStop(code);
  log_mesf(NGW_LOG_ALL, 1, "Завершение работы(Pid=%d),Код=%d (Старт:%s)", MS_pid, code,
           StartTimeText().c_str());
  if (gAttach) name_detach(gAttach, 0);
  std::exit(code == 0 ? 0 : 1);
}

int ngw_parse_args(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] == '\0') continue;
    if (a[0] != '-') return ArgError("Аргументы надо задавать с префиксом '-'");
    char letter = a[1];
    if (letter == 'z') {
      tzset();
      TZ_server = int(timezone / 60);
      continue;
    }
    if (letter == 'a') {  // behind address translation the peer is not the client's computer
      Ngw_check_peer = 0;
      continue;
    }
    if (letter == 'U' || letter == 'u') {
      P_RTC_time = "UTC";
      continue;
    }
    if (letter == 'v' || letter == 'V') {
      const char* base = std::strrchr(argv[0], '/');
      std::printf("%s  %s\n", base ? base + 1 : argv[0], Version().c_str());
      return 1;
    }
    if (!std::strchr("rhpSsDdlfmg", letter) || letter == '\0')
      return ArgError("АРГУМЕНТ '-%c' НЕ ПРЕДУСМОТРЕН", letter ? letter : ' ');
    const char* value = a + 2;
    if (*value == '\0') {
      if (i + 1 >= argc) return ArgError("АРГУМЕНТ '-%c' НЕ ПРЕДУСМОТРЕН", letter);
      value = argv[++i];
    }
    long n = 0;
    switch (letter) {
      case 'r':
        if (!ParseInt(value, &n)) n = 0;
        if (n < 1 || n > 9) return ArgError("Суффикс имени(аргумент -r)=%ld. Допустимо от 1 до 9", n);
        Suff_reg_name = int(n);
        std::snprintf(NgwRegName, sizeof NgwRegName, "NGate-%s", n == 1 ? "1" : value);
        break;
      case 'h':
        if (std::strlen(value) >= sizeof HostName)
          return ArgError("Хост(аргумент -h) из %d символов. Допустимо только %d",
                          int(std::strlen(value)), int(sizeof HostName) - 1);
        std::snprintf(HostName, sizeof HostName, "%s", value);
        break;
      case 'p':
        // A port the 16 bits cannot hold wrapped to another service's port, and one that is
        // no number made the system choose any.
        if (!ParseInt(value, &n) || n < 1 || n > 65535)
          return ArgError("Порт(аргумент -p)='%s'. Допустимо от 1 до 65535", value);
        User_port = std::uint16_t(n);
        break;
      case 'S':
      case 's': {
        char utf[64];
        int len = cp866_to_utf8(value, utf, sizeof utf);
        if (len <= 0 || len > 12)
          return ArgError("Имя сервера(арг. -S/s) пустое или длиннее допустимого=%d байт", 12);
        std::memcpy(GszServerName, utf, size_t(len) + 1);
        gServerGiven = true;
        break;
      }
      case 'l':
        if (!ParseInt(value, &n)) n = 0;
        if (n < 8 || n > 14) return ArgError("Приоритет(аргумент -l)=%ld. Допустимо от 8 до 14", n);
        Prio_level = int(n);
        break;
      case 'D':
      case 'd': {
        if (value[0] != '/') {
          ArgError("Аргумент -D ='%s'\n", value);
          log_mes("  !!Директория задана не ПОЛНЫМ именем\n", 0);
          return -1;
        }
        DIR* d = opendir(value);
        if (!d) {
          int err = errno;
          ArgError("Аргумент -D ='%s'\n", value);
          log_mesf(NGW_LOG_MAIN, 0, "  !!Директория не существует или недоступна, errno=%d\n", err);
          return -1;
        }
        closedir(d);
        if (std::strlen(value) >= sizeof AuxFileDir) return ArgError("Аргумент -D ='%s'\n", value);
        std::snprintf(AuxFileDir, sizeof AuxFileDir, "%s", value);
        break;
      }
      case 'f':
        if (std::strlen(value) >= sizeof CfgFile) return ArgError("Аргумент -f ='%s'\n", value);
        std::snprintf(CfgFile, sizeof CfgFile, "%s", value);
        break;
      case 'm':
        Monitor_mode = std::atoi(value);
        break;
      case 'g':
        n = std::atol(value);
        if (n < 64 || n > 2048)
          log_mesf(NGW_LOG_MAIN, 0, "Размер(Кб) файлов рег-и(арг.-g)=%ld.Допустимо:64-2048.Принято 512",
                   n);
        else
          RegFilesMaxSize = n * 1024;
        break;
    }
  }
  if (!::getcwd(CurWrkDir, sizeof CurWrkDir)) {
    log_mesf(NGW_LOG_MAIN, 0, "Ошибка getcwd, errno=%d\n", errno);
    return -1;
  }
  if (AuxFileDir[0] == '\0') std::snprintf(AuxFileDir, sizeof AuxFileDir, "%s", CurWrkDir);
  std::string cfg;
  if (CfgFile[0] == '\0') cfg = std::string(AuxFileDir) + "/Ngw.cfg";
  else if (CfgFile[0] != '/') cfg = std::string(AuxFileDir) + "/" + CfgFile;
  else cfg = CfgFile;
  if (cfg.size() >= sizeof CfgFile) return ArgError("Аргумент -f ='%s'\n", cfg.c_str());
  std::snprintf(CfgFile, sizeof CfgFile, "%s", cfg.c_str());
  std::snprintf(FileName_SetRTC, sizeof FileName_SetRTC, "%s/Ngw_TimeMatch", AuxFileDir);
  return 0;
}

int check_ZARN() {
  if (_GnServerPid <= 0) {
    // With -S naming another server than SRVRNAME, that server is the one attached to, so the
    // watch and every request go to one server.
    const char* def = std::getenv("SRVRNAME");
    bool other = gServerGiven && (!def || std::strcmp(def, GszServerName) != 0);
    void* buffer = other ? ClientServerAttach(64000, GszServerName) : DefaultServerAttach(64000);
    if (buffer && _GnServerPid > 0) {
      AlreadyLogNotConnect = 0;
      // While a standby server is waited for (its state told once) the attachment made again
      // on every pass and request is not written: those lines pushed the error log's real
      // errors out into its older generation and beyond within hours.
      if (AlreadyLogNotActive != 1)
        log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "Есть присоединение к серверу='%s', Pid=%d",
                 GszServerName, _GnServerPid);
    } else if (!AlreadyLogNotConnect) {
      AlreadyLogNotConnect = 1;
      log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1,
               "Неудачное присоединения к серверу='%s'(Доврел не запущен?\?)", GszServerName);
      log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 0, "    Повторяем попытки до присоединения");
    }
  }
  if (_GnServerPid <= 0) {
    ServerStatus = -1;
    return -1;
  }
  int state = CheckServerActive(GszServerName, _GnServerPid);
  ServerStatus = state;
  if (state != 1) {
    if (AlreadyLogNotActive == 0 || AlreadyLogNotActive == 255) {
      log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1,
               "Статус сервера '%s'=%d (-1-Не запущен, 0-Неактивный)", GszServerName, state);
      log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 0, "    Повторяем попытки дождаться активного сервера");
      AlreadyLogNotActive = 1;
    }
    _GnServerPid = 0;
  } else if (AlreadyLogNotActive == 1 || AlreadyLogNotActive == 255) {
    log_mes(" Статус сервера: Активный", 1);
    AlreadyLogNotActive = 0;
  }
  return state;
}

namespace {

// After select reported a bad descriptor: close only the slots whose descriptors are bad; the
// listener is reopened only when it is the bad one.
void DropBadDescriptors() {
  for (int fd = 0; fd < NGW_MAX_CONN; ++fd) {
    if (!FD_ISSET(fd, &Readfds_mask) && !FD_ISSET(fd, &Writefds_mask)) continue;
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == Listen_sock) {
      close_sock(fd);
      ::sleep(2);
      set_listen_socket();
    } else {
      close_sock(fd);
    }
  }
}

void MainLoop() {
  int chan_fd = ChannelFd(Channel_ID);
  for (unsigned pass = 1;; ++pass) {
    CheckStopSignal();
    chk_conf_comp_user();
    if (pass % 50 == 0) check_act_con();
    check_ZARN();
    CheckStopSignal();
    fd_set rd = Readfds_mask;
    fd_set wr = Writefds_mask;
    // Commands wake the loop too, so they are answered at once.
    int nfds = NGW_MAX_CONN;
    if (chan_fd >= 0 && chan_fd < FD_SETSIZE) {
      FD_SET(chan_fd, &rd);
      if (chan_fd + 1 > nfds) nfds = chan_fd + 1;
    }
    timeval tv{2, 0};
    int n = ::select(nfds, &rd, &wr, nullptr, &tv);
    if (n < 0) {
      int err = errno;
      if (err == EINTR) continue;
      log_mesf(NGW_LOG_ERR, 1, "select: Код завершения=%d (errno=%d)", n, err);
      if (err == EBADF) DropBadDescriptors();
      continue;
    }
    if (n == 0) continue;
    for (int fd = 0; fd < NGW_MAX_CONN; ++fd)
      if (FD_ISSET(fd, &wr) && FD_ISSET(fd, &Writefds_mask)) send_remain_packets(fd);
    for (int fd = 0; fd < NGW_MAX_CONN; ++fd) {
      if (!FD_ISSET(fd, &rd) || fd == chan_fd || !FD_ISSET(fd, &Readfds_mask)) continue;
      if (fd == Listen_sock) make_new_connection(fd);
      else read_and_proc_request(fd);
    }
  }
}

}  // namespace

int ngw_main(int argc, char** argv) {
  // Descriptors 0 and 1 are never closed as connections: make sure they are taken.
  for (int fd = 0; fd < 3; ++fd)
    if (::fcntl(fd, F_GETFD) == -1) ::open("/dev/null", O_RDWR);
  std::setlocale(LC_ALL, "C");
  MS_pid = int(::getpid());
  Start_UTC_time = std::time(nullptr);
  GszServerName[0] = '\0';
  InstallSignals();
  int rc = ngw_parse_args(argc, argv);
  if (rc == 1) std::exit(0);
  if (rc != 0) {
    PrintUsage(argv[0]);
    finish_work(NGW_STOP_ARGS);
  }
  log_mesf(NGW_LOG_SS, 0, "\n\n");
  log_mesf(NGW_LOG_SS, 1, " Запуск %s (Pid=%d) %s", argv[0], MS_pid, Version().c_str());
  make_log_files(Suff_reg_name);
  print_about_start(argc, argv);
  log_mesf(NGW_LOG_ALL, 0, "Текущая рабочая директория:\n%s", CurWrkDir);
  log_mesf(NGW_LOG_ALL, 0,
           "Директория программ синхр. времени и конф. файла(если не задан через '-f'):\n%s",
           AuxFileDir);
  log_mesf(NGW_LOG_ALL, 0, "Файл конфигурации прав доступа:\n%s", CfgFile);

  const char* srv = std::getenv("SRVRNAME");
  if (!srv) {
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "Не задана переменная среды '%s'", "SRVRNAME");
    finish_work(NGW_STOP_NO_SERVER_NAME);
  }
  if (!gServerGiven) {
    if (std::strlen(srv) == 0 || std::strlen(srv) > 12) {
      log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1,
               "Имя сервера(SRVRNAME) пустое или длиннее допустимого=%d байт", 12);
      finish_work(NGW_STOP_NO_SERVER_NAME);
    }
    std::snprintf(GszServerName, sizeof GszServerName, "%s", srv);
  }
  if (get_conf_comp_user(CfgFile) != 0) finish_work(NGW_STOP_RIGHTS_FILE);

  GszAppName = NgwRegName;
  gAttach = name_attach(nullptr, NgwRegName, 0);
  if (!gAttach) {
    if (errno == EEXIST) log_mes_err("      Сервер с таким именем уже запущен", 0);
    else log_mesf(NGW_LOG_ERR, 1, "Имя='%s' не зарегистрировано:", NgwRegName);
    finish_work(NGW_STOP_NAME_ATTACH);
  }
  Channel_ID = gAttach->chid;
  sched_param sp{};
  sp.sched_priority = Prio_level;
  sched_setscheduler(0, SCHED_RR, &sp);  // refused without privileges: normal priority then
  ngw_conn_init();
  set_listen_socket();
  GuAccessLevel = 240;
  MainLoop();
  return 0;
}
