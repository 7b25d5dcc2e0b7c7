// NetGate end to end: a scripted TCP client on 127.0.0.1 against the real NetGate and a real
// server on a tree of the test's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sched.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "gateways/NetGate/tests/ngw_fixture.h"

using namespace ngw_test;

namespace {

// Runs the command stand-in; its output.
std::string Command(const std::string& instance, int command, int argument) {
  dovrel::test::TempDir dir;
  std::string file = dir / "out";
  std::string cmd = BinPath("NgwCmd") + " " + instance + " " + std::to_string(command) + " " +
                    std::to_string(argument) + " > " + file + " 2>&1";
  int rc = std::system(cmd.c_str());
  (void)rc;
  return ReadFile(file);
}

TEST(NetGate, AnswersServerStateNameUnknownTypeAndClose) {
  NetGateRun run;
  Child zarn = run.StartServer();
  Child ngw = run.Start();
  TcpClient c(run.port());
  ASSERT_TRUE(c.ok());
  Answer a;
  // 52: the state of the server (1 active) in ret_code.
  ASSERT_TRUE(WaitUntil([&] {
    return c.Send(Pack(52, 7)) && c.Read(a) && a.h.ret_code == 1;
  }, 15000));
  EXPECT_EQ(a.h.msg_type, 52);
  EXPECT_EQ(a.h.pack_ID, 7);
  EXPECT_EQ(a.h.packet_no, 1);
  EXPECT_EQ(a.h.packet_type, 1);
  EXPECT_EQ(a.h.data_len, 0);
  // 63: the 13-byte name, the last state in any1.
  ASSERT_TRUE(c.Send(Pack(63, 8)));
  ASSERT_TRUE(c.Read(a));
  EXPECT_EQ(a.h.msg_type, 63);
  EXPECT_EQ(a.h.pack_ID, 8);
  EXPECT_EQ(a.h.ret_code, 0);
  EXPECT_EQ(a.h.any1, 1);
  ASSERT_EQ(a.data.size(), 13u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a.data.data())), "T1");
  EXPECT_EQ(a.data[12], 0);
  // An unknown type: -999, and the connection stays.
  ASSERT_TRUE(c.Send(Pack(99, 9)));
  ASSERT_TRUE(c.Read(a));
  EXPECT_EQ(a.h.msg_type, 99);
  EXPECT_EQ(a.h.ret_code, -999);
  EXPECT_TRUE(run.LogHas("Err", "Тип запроса=99 НЕ ПРЕДУСМОТРЕН"));
  ASSERT_TRUE(c.Send(Pack(52, 10)));
  ASSERT_TRUE(c.Read(a));
  EXPECT_EQ(a.h.pack_ID, 10);
  // 200: closed after logging, no answer.
  ASSERT_TRUE(c.Send(Pack(200, 11)));
  EXPECT_TRUE(c.Closed());
  EXPECT_TRUE(run.LogHas("Log", "Запр.CLIENT_TERMINATE от 127.0.0.1"));

  // With the server gone: 52 answers -1, 63 still answers the name.
  zarn.Kill();
  TcpClient d(run.port());
  ASSERT_TRUE(d.ok());
  ASSERT_TRUE(WaitUntil([&] { return d.Send(Pack(52, 1)) && d.Read(a) && a.h.ret_code == -1; },
                        20000));
  ASSERT_TRUE(d.Send(Pack(63, 2)));
  ASSERT_TRUE(d.Read(a));
  EXPECT_EQ(a.h.ret_code, 0);
  EXPECT_EQ(a.h.any1, -1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a.data.data())), "T1");

  pid_t pid = ngw.pid();
  EXPECT_TRUE(ngw.Signal(SIGTERM));
  EXPECT_EQ(ngw.Wait(10000), 0);
  EXPECT_NE(run.StartStop().find(Cp("Завершение работы(Pid=" + std::to_string(pid) +
                                    "),Код=0")),
            std::string::npos)
      << run.StartStop();
}

TEST(NetGate, AssemblesRequestsFromTheStream) {
  NetGateRun run;
  Child zarn = run.StartServer();
  Child ngw = run.Start();
  TcpClient c(run.port());
  ASSERT_TRUE(c.ok());
  Answer a;
  // One byte at a time: dispatched once, when complete.
  std::vector<uint8_t> req = Pack(63, 21);
  for (uint8_t b : req) {
    ASSERT_TRUE(c.Send({b}));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(c.Read(a));
  EXPECT_EQ(a.h.pack_ID, 21);
  EXPECT_FALSE(c.Read(a, 500)) << "dispatched more than once";
  // A request with data, split in the middle of its data.
  std::vector<uint8_t> with_data = Pack(99, 22, 0, 0, 0, std::vector<uint8_t>(100, 0x55));
  ASSERT_TRUE(c.Send(std::vector<uint8_t>(with_data.begin(), with_data.begin() + 40)));
  EXPECT_FALSE(c.Read(a, 300));
  ASSERT_TRUE(c.Send(std::vector<uint8_t>(with_data.begin() + 40, with_data.end())));
  ASSERT_TRUE(c.Read(a));
  EXPECT_EQ(a.h.pack_ID, 22);
  EXPECT_EQ(a.h.ret_code, -999);
  // Two requests in one segment: answered in order.
  std::vector<uint8_t> two = Pack(63, 31);
  std::vector<uint8_t> second = Pack(99, 32);
  two.insert(two.end(), second.begin(), second.end());
  ASSERT_TRUE(c.Send(two));
  ASSERT_TRUE(c.Read(a));
  EXPECT_EQ(a.h.pack_ID, 31);
  EXPECT_EQ(a.h.msg_type, 63);
  ASSERT_TRUE(c.Read(a));
  EXPECT_EQ(a.h.pack_ID, 32);
  EXPECT_EQ(a.h.msg_type, 99);

  // data_len out of 0..1424 closes without an answer.
  for (int len : {1425, -1, 1440}) {
    TcpClient bad(run.port());
    ASSERT_TRUE(bad.ok());
    ASSERT_TRUE(bad.Send(Pack(63, 40, 0, 0, 0, {}, len)));
    EXPECT_TRUE(bad.Closed()) << len;
  }
  EXPECT_TRUE(run.LogHas("Err", "data_len=1425 ??"));
  EXPECT_TRUE(run.LogHas("Err", "data_len=-1 ??"));
  // The largest data is fine.
  TcpClient big(run.port());
  ASSERT_TRUE(big.Send(Pack(99, 41, 0, 0, 0, std::vector<uint8_t>(1424, 1))));
  ASSERT_TRUE(big.Read(a));
  EXPECT_EQ(a.h.pack_ID, 41);
}

TEST(NetGate, RightsCommandsAndLogLevel) {
  NetGateRun run;
  Child zarn = run.StartServer();
  Child ngw = run.Start({"-r", "3"});
  ASSERT_TRUE(dovrel::test::WaitForName("NGate-3", 10000));
  // Log level: 4402 with 0..5 is taken, 6 refused.
  EXPECT_EQ(Command("3", 4402, 6), "command=4402 result=-1\n");
  EXPECT_EQ(Command("3", 4402, 3), "command=4402 result=3\n");
  TcpClient c(run.port());
  Answer a;
  ASSERT_TRUE(c.Send(Pack(63, 5)));
  ASSERT_TRUE(c.Read(a));
  EXPECT_TRUE(run.LogHas("Log", "ЗАПРОС от log_sock=", 10000, 3));
  EXPECT_TRUE(run.LogHas("Log", "ОТВЕТ в log_sock=", 10000, 3));
  EXPECT_EQ(run.Log("Log", 3).find("ZARN_GET_SERVER_NAME(63)"), std::string::npos);
  EXPECT_EQ(Command("3", 4402, 4), "command=4402 result=4\n");
  ASSERT_TRUE(c.Send(Pack(63, 6)));
  ASSERT_TRUE(c.Read(a));
  EXPECT_TRUE(run.LogHas("Log", "ZARN_GET_SERVER_NAME(63): Srv='T1'", 10000, 3));
  EXPECT_TRUE(run.LogHas("Log", "54 31 00 00", 10000, 3));  // the hex dump of the name

  // Reload: 2 is refused without reading; a good file is taken; a bad checksum keeps the list.
  EXPECT_EQ(Command("3", 4401, 2), "command=4401 result=-4\n");
  WriteFile(run.cfg(), "\"pc1\" \"ivan\" 3\nCRC = 0\n");
  EXPECT_EQ(Command("3", 4401, 1), "command=4401 result=-3\n");
  EXPECT_TRUE(run.LogHas("Err", "Ошибка контрольной суммы", 10000, 3));
  WriteFile(run.cfg(), "\"pc1\" \"ivan\" 3\nCRC\n");
  EXPECT_EQ(Command("3", 4401, 1), "command=4401 result=-2\n");
  std::remove(run.cfg().c_str());
  EXPECT_EQ(Command("3", 4401, 1), "command=4401 result=-1\n");
  WriteFile(run.cfg(), "# only comments\n\n");
  EXPECT_EQ(Command("3", 4401, 1), "command=4401 result=0\n");
  // An unknown command: a 4-byte reply of -1.
  EXPECT_EQ(Command("3", 4403, 1), "reply=-1\n");
  EXPECT_TRUE(run.LogHas("Log", "Требование серверу. type=4401,code=1", 10000, 3));
  // A second instance with the same number does not start.
  Child second = run.Start({"-r", "3"}, {}, false);
  EXPECT_EQ(second.Wait(15000), 1);
  EXPECT_NE(run.Log("Err", 3).find(Cp("      Сервер с таким именем уже запущен")),
            std::string::npos);
  EXPECT_NE(run.StartStop().find(Cp("),Код=3 (Старт:")), std::string::npos);
}

// -l asks for round-robin scheduling at that level; where this user may not have it, the
// gateway runs on at normal priority.
TEST(NetGate, SchedulingPriorityOfOptionL) {
  const pid_t probe = fork();
  if (probe == 0) {
    sched_param p{};
    p.sched_priority = 12;
    _exit(sched_setscheduler(0, SCHED_RR, &p) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(probe, &status, 0), probe);
  const bool allowed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  NetGateRun run;
  Child zarn = run.StartServer();
  Child ngw = run.Start({"-r", "4", "-l", "12"});
  ASSERT_TRUE(dovrel::test::WaitForName("NGate-4", 10000));
  sched_param p{};
  ASSERT_EQ(sched_getparam(ngw.pid(), &p), 0);
  EXPECT_EQ(sched_getscheduler(ngw.pid()), allowed ? SCHED_RR : SCHED_OTHER);
  if (allowed) EXPECT_EQ(p.sched_priority, 12);
}

TEST(NetGate, LogsRotateBySize) {
  NetGateRun run;
  Child zarn = run.StartServer();
  Child ngw = run.Start({"-m", "4", "-g", "64"});
  TcpClient c(run.port());
  Answer a;
  // Each request with a hex dump writes some 400 bytes; 400 of them pass the 64 KB twice.
  std::vector<uint8_t> data(100, 0xAB);
  for (int i = 0; i < 400; ++i) {
    ASSERT_TRUE(c.Send(Pack(99, int16_t(i), 0, 0, 0, data)));
    ASSERT_TRUE(c.Read(a));
  }
  std::string old = ReadFile(run.logdir() + "/Ngw_Log.old-1.txt");
  std::string cur = run.Log("Log");
  EXPECT_GT(old.size(), 64u * 1024);
  EXPECT_LT(old.size(), 64u * 1024 + 300);
  EXPECT_LT(cur.size(), 64u * 1024 + 300);
  EXPECT_NE(old.find(Cp("ЗАПРОС от log_sock=")), std::string::npos);
  EXPECT_NE(cur.find("ab ab ab"), std::string::npos);
  // Every line is whole and the texts are CP866.
  EXPECT_EQ(cur.back(), '\n');
  EXPECT_EQ(cur.find("\xD0\x97"), std::string::npos);
}

TEST(NetGate, LevelZeroLogsNoRequests) {
  NetGateRun run;
  Child zarn = run.StartServer();
  Child ngw = run.Start({"-g", "30"});  // kept at 512 KB, starts all the same
  TcpClient c(run.port());
  Answer a;
  ASSERT_TRUE(c.Send(Pack(63, 1)));
  ASSERT_TRUE(c.Read(a));
  EXPECT_TRUE(run.LogHas("Log", "Создано соед. с: 127.0.0.1"));
  EXPECT_EQ(run.Log("Log").find(Cp("ЗАПРОС")), std::string::npos);
  EXPECT_NE(run.StartStop().find(Cp("Размер(Кб) файлов рег-и(арг.-g)=30.Допустимо:64-2048.Принято 512")),
            std::string::npos);
  // The start record and the rights file heading.
  std::string log = run.Log("Log");
  EXPECT_NE(log.find(Cp("        АРГУМЕНТЫ: -h 127.0.0.1 -p ")), std::string::npos);
  EXPECT_NE(log.find(Cp(" Компьютер   Пользователь   Права:")), std::string::npos);
  EXPECT_NE(log.find(Cp("готов к работе (TCP listen socket=")), std::string::npos);
  EXPECT_NE(log.find("Ver: 1.13(s256) (16.10.2013)"), std::string::npos);
}

TEST(NetGate, ClosesIdleConnections) {
  NetGateRun run;
  Child zarn = run.StartServer();
  Child ngw = run.Start({}, {"DOVREL_NGW_IDLE_SEC=2"});
  TcpClient idle(run.port());
  TcpClient busy(run.port());
  ASSERT_TRUE(idle.ok());
  Answer a;
  // The idle check runs every 50th pass; a busy client makes passes.
  bool closed = WaitUntil([&] {
    if (!busy.Send(Pack(52, 1)) || !busy.Read(a)) return false;
    pollfd p{idle.fd(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }, 30000);
  ASSERT_TRUE(closed);
  EXPECT_TRUE(idle.Closed(1000));
  EXPECT_TRUE(run.LogHas("Err", "ЗАКРЫТО по НЕАКТИВНОСТИ"));
}

TEST(NetGate, ClosesAClientThatDoesNotReadItsAnswers) {
  NetGateRun run;
  Child zarn = run.StartServer();
  Child ngw = run.Start();
  TcpClient slow(run.port(), 4096);
  ASSERT_TRUE(slow.ok());
  // Requests go out without reading a single answer until NetGate gives up on the client.
  int flags = fcntl(slow.fd(), F_GETFL);
  fcntl(slow.fd(), F_SETFL, flags | O_NONBLOCK);
  std::vector<uint8_t> many;
  for (int i = 0; i < 256; ++i) {
    std::vector<uint8_t> p = Pack(63, int16_t(i));
    many.insert(many.end(), p.begin(), p.end());
  }
  bool capped = WaitUntil([&] {
    for (int k = 0; k < 20; ++k)
      if (::send(slow.fd(), many.data(), many.size(), MSG_NOSIGNAL) < 0 && errno != EAGAIN)
        return true;  // reset by NetGate
    return run.Log("Err").find(Cp("Очередь ответов переполнена")) != std::string::npos;
  }, 60000);
  EXPECT_TRUE(capped);
  EXPECT_TRUE(run.LogHas("Err", "Очередь ответов переполнена (4096 пакетов)"));
  // Others are still served.
  TcpClient other(run.port());
  Answer a;
  ASSERT_TRUE(other.Send(Pack(63, 1)));
  EXPECT_TRUE(other.Read(a));
}

TEST(NetGate, StartUpChecks) {
  NetGateRun run;
  // A rights file with a line it skips and a wrong checksum: the checksum stops it, not the line.
  const std::string bad_rights = run.logdir() + "/Bad.cfg";
  ASSERT_TRUE(WriteFile(bad_rights, "pc1 ivan 3\n\"pc2\" \"petr\" 1\nCRC = 0\n"));
  // A path longer than the record, of two-byte characters after one of one byte.
  std::string long_path = "/x";
  for (int i = 0; i < 600; ++i) long_path += "é";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int code;
    std::string text;
    std::string absent = "";  // not in the system error log's line
    std::string ends = "";    // the end of that line, when the reason is cut
  } cases[] = {
      {{"-r", "0"}, {}, 1, "Суффикс имени(аргумент -r)=0. Допустимо от 1 до 9"},
      {{"-r10"}, {}, 1, "Суффикс имени(аргумент -r)=10. Допустимо от 1 до 9"},
      {{"-l", "15"}, {}, 1, "Приоритет(аргумент -l)=15. Допустимо от 8 до 14"},
      {{"-h", "1234567890123456"}, {}, 1, "Хост(аргумент -h) из 16 символов. Допустимо только 15"},
      {{"-p", "70000"}, {}, 1, "Порт(аргумент -p)='70000'. Допустимо от 1 до 65535"},
      {{"-p", "port"}, {}, 1, "Порт(аргумент -p)='port'. Допустимо от 1 до 65535"},
      {{"-x"}, {}, 1, "АРГУМЕНТ '-x' НЕ ПРЕДУСМОТРЕН"},
      {{"r"}, {}, 1, "Аргументы надо задавать с префиксом '-'"},
      {{"-D", "relative"}, {}, 1, "  !!Директория задана не ПОЛНЫМ именем"},
      {{"-f", long_path}, {}, 1, "Аргумент -f ='/xéé", "", "éé"},
      // The -S name in CP866: 7 Cyrillic letters make 14 bytes of UTF-8.
      {{"-S", "\x80\x81\x82\x83\x84\x85\x86"}, {}, 1, "Имя сервера(арг. -S/s) пустое или длиннее"},
      {{"-S", "T1"}, {"SRVRNAME="}, 2, "Не задана переменная среды 'SRVRNAME'"},
      {{}, {"SRVRNAME=ABCDEFGHIJKLM"}, 2, "Имя сервера(SRVRNAME) пустое или длиннее"},
      {{"-f", "/nonexistent/Ngw.cfg"}, {}, 81, "Ошибка открытия файла прав доступа"},
      {{"-f", bad_rights}, {}, 81, "Файл доступа '" + bad_rights + "' Ошибка контрольной суммы",
       "Строка="},
  };
  for (const Case& c : cases) {
    std::vector<std::string> env = c.env;
    Child ngw = run.Start(c.args, env, false);
    ASSERT_TRUE(ngw.ok());
    EXPECT_EQ(ngw.Wait(15000), 1) << c.text;
    std::string all = run.StartStop() + run.Log("Log") + run.Log("Err");
    EXPECT_NE(all.find(Cp(c.text)), std::string::npos) << c.text;
    EXPECT_NE(all.find(Cp("),Код=" + std::to_string(c.code) + " (Старт:")), std::string::npos)
        << c.text;
    // The operator reads it in the system error log: the stop's code first, then what stopped
    // it, a long one cut where the record ends, between characters.
    const std::vector<std::string> faults = run.tree().FaultLines();
    ASSERT_FALSE(faults.empty()) << c.text;
    const std::string& fault = faults.back();
    const size_t code_at = fault.find(Cp("Завершение работы, Код=" + std::to_string(c.code) + ": "));
    const size_t text_at = fault.find(Cp(c.text.substr(c.text.find_first_not_of(' '))));
    EXPECT_NE(code_at, std::string::npos) << fault;
    EXPECT_NE(text_at, std::string::npos) << fault;
    EXPECT_LT(code_at, text_at) << fault;
    if (!c.absent.empty()) {
      EXPECT_EQ(fault.find(Cp(c.absent)), std::string::npos) << fault;
    }
    if (!c.ends.empty()) {
      EXPECT_GT(fault.size(), 230u) << fault;  // the record filled
      EXPECT_EQ(fault.substr(fault.size() - c.ends.size()), c.ends) << fault;
    }
    std::remove((run.logdir() + "/Ngw_Start.cur.txt").c_str());
    std::remove((run.logdir() + "/Ngw_Log.cur-1.txt").c_str());
    std::remove((run.logdir() + "/Ngw_Err.cur-1.txt").c_str());
  }
  // -v prints the version and ends with 0; -r 02 registers "NGate-02".
  Child v = run.Start({"-v"}, {}, false);
  EXPECT_EQ(v.Wait(10000), 0);
  Child two = run.Start({"-r", "02", "-UTC"});
  EXPECT_TRUE(dovrel::test::WaitForName("NGate-02", 10000));
}

// A port another program holds: the failure names the address and the port as they were
// given, not as the socket's bytes read as numbers, in NetGate's error log and in the system
// error log that the fault viewer shows the operator (NetGate's own logs nobody watches).
TEST(NetGate, APortHeldElsewhereIsToldAsGiven) {
  NetGateRun run;
  int port = FreePort();
  int held = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(held, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(::listen(held, 1), 0);
  Child ngw = run.Start({"-p", std::to_string(port)}, {}, false);
  ASSERT_TRUE(ngw.ok());
  EXPECT_EQ(ngw.Wait(15000), 1);
  std::string err = run.Log("Err");
  const std::string where = "(Адр=127.0.0.1, Порт=" + std::to_string(port) + ")";
  EXPECT_NE(err.find(Cp(where)), std::string::npos) << err;
  const std::vector<std::string> faults = run.tree().FaultLines();
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("[NGate-1"), std::string::npos) << faults[0];
  EXPECT_NE(faults[0].find(Cp("Завершение работы, Код=7: Ошибка ф-ии 'bind',errno=" +
                              std::to_string(EADDRINUSE) + " " + where)),
            std::string::npos)
      << faults[0];
  ::close(held);
}

TEST(NetGate, RefusesLogsThatAreNotItsOwnFiles) {
  NetGateRun run;
  // A link planted at the error log's name is not followed.
  std::string target = run.logdir() + "/target";
  WriteFile(target, "");
  ASSERT_EQ(::symlink(target.c_str(), (run.logdir() + "/Ngw_Err.cur-1.txt").c_str()), 0);
  Child ngw = run.Start({"-x"}, {}, false);
  EXPECT_EQ(ngw.Wait(10000), 1);
  EXPECT_EQ(ReadFile(target), "");
  EXPECT_NE(run.StartStop().find(Cp("НЕ ПРЕДУСМОТРЕН")), std::string::npos);
  Child ok = run.Start();
  EXPECT_TRUE(run.LogHas("Log", "готов к работе"));
  EXPECT_EQ(ReadFile(target), "");
}

TEST(NetGate, WaitsForAnActiveServer) {
  NetGateRun run;
  // The messenger's verdict makes the server a standby.
  Child zarn = run.StartServer({"-d", "-E"}, {"TWINLINK_VERDICT=0"});
  Child ngw = run.Start();
  TcpClient c(run.port());
  Answer a;
  // A standby answers 0; every pass and request attaches again, but the attachment and the
  // state are written once each, not on every pass (they flooded the error log).
  for (int i = 1; i <= 6; ++i) {
    ASSERT_TRUE(c.Send(Pack(52, i)));
    ASSERT_TRUE(c.Read(a));
    EXPECT_EQ(a.h.ret_code, 0);
  }
  ASSERT_TRUE(c.Send(Pack(63, 7)));
  ASSERT_TRUE(c.Read(a));
  EXPECT_EQ(a.h.any1, 0);
  auto count = [](const std::string& log, const std::string& line) {
    int n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  std::string attached = Cp("Есть присоединение к серверу='T1'");
  std::string state = Cp("Статус сервера 'T1'=0 (-1-Не запущен, 0-Неактивный)");
  for (const char* which : {"Log", "Err"}) {
    std::string log = run.Log(which);
    EXPECT_EQ(count(log, attached), 1) << which;
    EXPECT_EQ(count(log, state), 1) << which;
  }
}

TEST(NetGate, AttachesToTheServerOfItsOption) {
  NetGateRun run;
  Child zarn = run.StartServer();
  // SRVRNAME names a server that is not running: -S T1 makes NetGate use T1 all the same.
  Child ngw = run.Start({"-S", "T1"}, {"SRVRNAME=OTHER"});
  TcpClient c(run.port());
  Answer a;
  ASSERT_TRUE(WaitUntil([&] {
    return c.Send(Pack(52, 1)) && c.Read(a) && a.h.ret_code == 1;
  }, 15000));
  ASSERT_TRUE(c.Send(Pack(63, 2)));
  ASSERT_TRUE(c.Read(a));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a.data.data())), "T1");
  EXPECT_EQ(a.h.any1, 1);
}

TEST(NetGate, RefusesDescriptorsBeyondItsTable) {
  NetGateRun run;
  Child zarn = run.StartServer();
  Child ngw = run.Start();
  // Descriptors 0..255 are served; the connections beyond are accepted and closed at once.
  // One connection at a time, each answered (or closed) before the next: a burst would
  // overflow the short listen queue and wait out the peer's connect retries.
  std::vector<std::unique_ptr<TcpClient>> clients;
  int served = 0, refused = 0;
  for (int i = 0; i < 270; ++i) {
    clients.push_back(std::make_unique<TcpClient>(run.port()));
    TcpClient& c = *clients.back();
    ASSERT_TRUE(c.ok()) << i;
    Answer a;
    if (refused == 0 && c.Send(Pack(63, i)) && c.Read(a)) {
      EXPECT_EQ(a.h.pack_ID, i);
      ++served;
    } else {
      EXPECT_TRUE(c.Closed()) << i;  // once one is refused, so is every later one
      ++refused;
    }
  }
  EXPECT_GT(served, 200);
  EXPECT_LT(served, 256);
  EXPECT_GT(refused, 0);
  EXPECT_TRUE(clients.back()->Closed());
  EXPECT_TRUE(run.LogHas("Err", "слишком велик. Допустимый максимум=255"));
  Answer a;
  ASSERT_TRUE(clients.front()->Send(Pack(63, 1)));
  EXPECT_TRUE(clients.front()->Read(a));
}

}  // namespace
