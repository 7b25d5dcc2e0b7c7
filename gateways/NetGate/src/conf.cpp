// Access-rights file and the commands on the registered name.
#include "gateways/NetGate/ngwconf.h"

#include <errno.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gateways/NetGate/netgate.h"
#include "gateways/NetGate/ngwlog.h"
#include "platform/ipc/ipc.h"

// Keeps the access rights of remote users in a linked list and answers the commands that reload
// it. get_conf_comp_user reads the rights file, adds accepted lines to a list of its own and to a
// running checksum, and makes that list the current HeadCompUser once the sum agrees.
// find_comp_user then searches the current list. chk_conf_comp_user takes one command at a time
// from Channel_ID, checks its sender, and either reloads the list or sets Monitor_mode.
CompUser* HeadCompUser = nullptr;

// The two fields are copied as they lie in memory, command at offset 0 and argument at offset 4,
// so both sides must use the same byte order.
void EncodeGateCommand(const GateCommand& c, std::uint8_t out[GATE_COMMAND_SIZE]) {
  std::memcpy(out, &c.command, 4);
  std::memcpy(out + 4, &c.argument, 4);
}

GateCommand DecodeGateCommand(const std::uint8_t in[GATE_COMMAND_SIZE]) {
  GateCommand c;
  std::memcpy(&c.command, in, 4);
  std::memcpy(&c.argument, in + 4, 4);
  return c;
}

// Returns zeroed memory. Dup and get_conf_comp_user use the result without a null test, so
// finish_work must not return here.
void* mem_calloc(std::size_t size) {
  void* p = std::calloc(1, size);
  if (!p) {
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "Ошибка выделения памяти (%d байт)", int(size));
    finish_work(NGW_STOP_MEMORY);
  }
  return p;
}

namespace {

// Table entry for one byte value: the byte goes to the top of the word and is shifted out bit by
// bit, with the polynomial XORed in whenever a set bit leaves. For i = 1 seven shifts give
// 0x80000000 and the eighth gives 0x04C11DB7.
std::uint32_t CrcTable(std::uint32_t i) {
  std::uint32_t c = i << 24;
  for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
  return c;
}

const std::uint32_t* Table() {
  static std::uint32_t table[256];
  static bool built = false;
  if (!built) {
    for (std::uint32_t i = 0; i < 256; ++i) table[i] = CrcTable(i);
    built = true;
  }
  return table;
}

void FreeList(CompUser* p) {
  while (p) {
    // Read before the entry is freed, since p->next is gone afterwards.
    CompUser* next = p->next;
    std::free(p->computer);
    std::free(p->user);
    std::free(p);
    p = next;
  }
}

// The extra byte stays zero from mem_calloc and ends the string.
char* Dup(const std::string& s) {
  char* p = static_cast<char*>(mem_calloc(s.size() + 1));
  std::memcpy(p, s.data(), s.size());
  return p;
}

// Each report is an entry of its own: a complaint about one line, which is skipped, is no part
// of the reason of a stop that a later failure of the file makes.
void print_about_error(const char* path, int line_no, const char* line, const char* reason) {
  log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR | NGW_LOG_ENTRY, 0, "Файл доступа '%s'.Строка=%d:", path,
           line_no);
  log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 0, "%s", line);
  log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 0, "%s", reason);
}

// One rights line: "computer" "user" digits. False when it is malformed.
enum class LineVerdict { Ok, Quotes, Rights };
// The caller must have trimmed the line, because a space after the digits counts as a bad right.
// For "PC1" "ivan" 2 the quotes are found at 0, 4, 6 and 11 and the digit at 13. What stands
// between the two quoted names is not checked.
LineVerdict ParseRights(const std::string& line, std::string& computer, std::string& user,
                        int& rights) {
  if (line.empty() || line[0] != '"') return LineVerdict::Quotes;
  size_t c_end = line.find('"', 1);
  if (c_end == std::string::npos || c_end == 1) return LineVerdict::Quotes;
  size_t u_start = line.find('"', c_end + 1);
  if (u_start == std::string::npos) return LineVerdict::Quotes;
  size_t u_end = line.find('"', u_start + 1);
  if (u_end == std::string::npos || u_end == u_start + 1) return LineVerdict::Quotes;
  computer = line.substr(1, c_end - 1);
  user = line.substr(u_start + 1, u_end - u_start - 1);
  size_t i = u_end + 1;
  while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  long value = 0;
  size_t digits = 0;
  for (; i < line.size(); ++i, ++digits) {
    if (!std::isdigit(static_cast<unsigned char>(line[i]))) return LineVerdict::Rights;
    value = value * 10 + (line[i] - '0');
    // Tested after each digit, so value cannot pass 39 and a long number cannot overflow; 03 still
    // passes as 3.
    if (value > 3) return LineVerdict::Rights;
  }
  // A line without digits gives right 0.
  rights = digits ? int(value) : 0;
  return LineVerdict::Ok;
}

}  // namespace

std::uint32_t ngw_cksum_update(std::uint32_t crc, const void* bytes, std::size_t count) {
  const std::uint32_t* t = Table();
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < count; ++i) crc = (crc << 8) ^ t[((crc >> 24) ^ p[i]) & 0xFF];
  return crc;
}

// Mixes in the length, low byte first and without leading zero bytes, as POSIX cksum does: 300
// (0x12C) adds 0x2C and then 0x01. With no data at all the result is 0xFFFFFFFF.
std::uint32_t ngw_cksum_finish(std::uint32_t crc, std::uint64_t length) {
  const std::uint32_t* t = Table();
  for (; length; length >>= 8) crc = (crc << 8) ^ t[((crc >> 24) ^ (length & 0xFF)) & 0xFF];
  return ~crc;
}

// Returns 0, or -1 when the file cannot be opened, -2 for a CRC line without '=', -3 for a wrong
// sum. On these failures the list in use stays as it was, because the new one is built apart.
int get_conf_comp_user(const char* path) {
  FILE* f = std::fopen(path, "r");
  if (!f) {
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "Ошибка открытия файла прав доступа. errno=%d\n",
             errno);
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 0, "   '%s'\n", path);
    return -1;
  }
  CompUser* head = nullptr;
  std::uint32_t crc = 0;
  std::uint64_t length = 0;
  // Equal to the sum of no data, so a file with neither rights lines nor a CRC line is accepted
  // and leaves an empty list.
  std::uint32_t expected = 0xFFFFFFFFu;
  int line_no = 0;
  char buf[256];
  while (std::fgets(buf, sizeof buf, f)) {
    ++line_no;
    // A line longer than the buffer is skipped whole: its rest is never judged as a line of
    // its own (the tail of a long comment would otherwise grant rights).
    // A line of exactly 255 characters fills the buffer too: only what follows it up to its
    // end (at most a carriage return) tells whether it was longer.
    size_t got = std::strlen(buf);
    if (got == sizeof buf - 1 && buf[got - 1] != '\n') {
      bool longer = false;
      int ch;
      while ((ch = std::fgetc(f)) != EOF && ch != '\n')
        if (ch != '\r') longer = true;
      if (longer) {
        print_about_error(path, line_no, buf, " Строка длиннее 255 символов");
        continue;
      }
    }
    // Tested before trimming: a # makes a comment in the first column, while an indented one is
    // reported as a bad line.
    if (buf[0] == '#') continue;
    std::string line = buf;
    size_t b = 0;
    while (b < line.size() && std::isspace(static_cast<unsigned char>(line[b]))) ++b;
    size_t e = line.size();
    while (e > b && std::isspace(static_cast<unsigned char>(line[e - 1]))) --e;
    line = line.substr(b, e - b);
    if (line.empty()) continue;
    if (line.size() >= 3 && strncasecmp(line.c_str(), "CRC", 3) == 0) {
      size_t eq = line.find('=');
      if (eq == std::string::npos) {
        print_about_error(path, line_no, line.c_str(), " Синтаксис контр.суммы: CRC = nnnnn");
        std::fclose(f);
        FreeList(head);
        return -2;
      }
      expected = std::uint32_t(std::strtoul(line.c_str() + eq + 1, nullptr, 16));
      // Reading ends at the CRC line; whatever follows it is ignored.
      break;
    }
    std::string computer, user;
    int rights = 0;
    LineVerdict v = ParseRights(line, computer, user, rights);
    if (v == LineVerdict::Quotes) {
      print_about_error(path, line_no, line.c_str(),
                        " Не хватает кавычек или имя компьютера/пользователя пустое");
      continue;
    }
    if (v == LineVerdict::Rights) {
      print_about_error(path, line_no, line.c_str(), "Код доступа: Допустимо только 0,1,2 или 3");
      continue;
    }
    // The right is summed as four bytes, whatever its size in CompUser, so "PC1" "ivan" 2 adds 3 +
    // 4 + 4 = 11 to length. Skipped lines add nothing.
    std::int32_t r = rights;
    crc = ngw_cksum_update(crc, computer.data(), computer.size());
    crc = ngw_cksum_update(crc, user.data(), user.size());
    crc = ngw_cksum_update(crc, &r, 4);
    length += computer.size() + user.size() + 4;
    CompUser* entry = static_cast<CompUser*>(mem_calloc(sizeof(CompUser)));
    entry->computer = Dup(computer);
    entry->user = Dup(user);
    entry->rights = std::int16_t(rights);
    // Entries go in at the front, so the list runs backwards through the file and for a repeated
    // pair the last line wins in find_comp_user.
    entry->next = head;
    head = entry;
  }
  std::fclose(f);
  std::uint32_t sum = ngw_cksum_finish(crc, length);
  if (sum != expected) {
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR | NGW_LOG_ENTRY, 0, "Файл доступа '%s' Ошибка контрольной суммы",
             path);
    FreeList(head);
    return -3;
  }
  FreeList(HeadCompUser);
  HeadCompUser = head;
  log_mesf(NGW_LOG_ALL, 0, " Компьютер   Пользователь   Права:");
  for (CompUser* p = HeadCompUser; p; p = p->next)
    log_mesf(NGW_LOG_ALL, 0, "    '%s'\t'%s'\t%d\n", p->computer, p->user, p->rights);
  return 0;
}

// Both names must match exactly, case included; no match gives NGW_NO_RIGHTS. rights may be null.
int find_comp_user(const char* computer, const char* user, int* rights) {
  int r = NGW_NO_RIGHTS;
  for (CompUser* p = HeadCompUser; p; p = p->next) {
    if (std::strcmp(p->computer, computer) == 0 && std::strcmp(p->user, user) == 0) {
      r = p->rights;
      break;
    }
  }
  if (rights) *rights = r;
  return r;
}

namespace {

// Commands change what NetGate lets remote clients do: only our own user or root may send them.
bool SenderAllowed(pid_t pid) {
  struct stat st;
  std::string proc = "/proc/" + std::to_string(pid);
  // A process that has already gone has no /proc entry and is refused.
  if (pid <= 0 || ::stat(proc.c_str(), &st) != 0) return false;
  return st.st_uid == ::getuid() || st.st_uid == 0;
}

}  // namespace

void chk_conf_comp_user() {
  if (Channel_ID < 0) return;
  // Zeroed so that a message shorter than a command decodes with zeros in place of the missing
  // bytes.
  std::uint8_t buf[64] = {};
  _msg_info info{};
  int rcvid = MsgReceiveTimeout(Channel_ID, buf, sizeof buf, &info, 0);
  if (rcvid <= 0) return;  // nothing, or a pulse
  if (!SenderAllowed(info.pid)) {
    log_mesf(NGW_LOG_MAIN | NGW_LOG_ERR, 1, "Команда от чужого пользователя (Pid=%d) отклонена",
             int(info.pid));
    MsgError(rcvid, EPERM);
    return;
  }
  GateCommand c = DecodeGateCommand(buf);
  log_mesf(NGW_LOG_MAIN, 1, "Требование серверу. type=%d,code=%d\n", c.command, c.argument);
  std::uint8_t reply[GATE_COMMAND_SIZE];
  if (c.command == GATE_CMD_RELOAD_RIGHTS) {
    // The reply carries the outcome in argument: the code of get_conf_comp_user, or -4 when the
    // argument was not 1.
    c.argument = c.argument == 1 ? get_conf_comp_user(CfgFile) : -4;
  } else if (c.command == GATE_CMD_LOG_LEVEL) {
    if (c.argument >= 0 && c.argument <= 5) Monitor_mode = c.argument;
    else c.argument = -1;
  } else {
    // An unknown command gets a reply of four bytes holding -1 instead of a full command.
    std::int32_t minus = -1;
    std::memcpy(reply, &minus, 4);
    MsgReply(rcvid, 0, reply, 4);
    return;
  }
  EncodeGateCommand(c, reply);
  MsgReply(rcvid, 0, reply, GATE_COMMAND_SIZE);
}
