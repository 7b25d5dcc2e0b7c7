// QvUcServer: the units server. Reads the plant's units file (argument 1, else
// <CONFPATH>/System/QvUnits.cfg), publishes the conversion table as the shared-memory object
// "/QV_UC_TABLE", registers "QV_UC_SERVER" on this node and answers the units client's requests.
// SIGTERM or SIGINT ends it and withdraws the table.
//
// The units file: "group <name>" starts a group of units that convert into one another; each
// following line "<unit> <factor> <offset>" says value_in_unit = base_value × factor + offset
// (the group's first unit is its base, "1 0"). '#' starts a comment line.
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/ByteOrder.h"
#include "client/paths.h"
#include "platform/files/files.h"
#include "platform/ipc/ipc.h"
#include "client/ucformat.h"

namespace {

// Startup fills the global unit and group lists, derives a table entry for each ordered pair of
// different units in one group, and publishes that table before the name is registered, so a
// client that finds the server finds the table too. From then on the globals are only read. One
// loop takes a request, has Answer build a Reply from them, and writes the reply over the request
// in the same buffer. The signal handler only sets this flag, which the loop tests between
// messages.
volatile sig_atomic_t g_stop = 0;
void OnTerm(int) { g_stop = 1; }

struct Unit {
  std::string name;
  // Counted from 1: the number of group lines read when the unit was added, so its name is
  // g_groups[group - 1].
  int group;
  double factor;  // from the group's base
  double offset;
};

std::vector<Unit> g_units;
std::vector<std::string> g_groups;
// Entry 0 is the neutral conversion, which lets index 0 in g_index mean that no entry exists, also
// for units of different groups.
std::vector<UcTabEntry> g_table;
// g_index[a][b]: entry converting unit a to unit b (0 for a == b).
std::vector<std::vector<int>> g_index;

bool LoadUnits(const char* path) {
  FILE* f = fopen(path, "r");
  if (!f) {
    fprintf(stderr, "QvUcServer: cannot read the units file %s: %s\n", path, strerror(errno));
    return false;
  }
  char line[512];
  int number = 0;
  while (fgets(line, sizeof line, f)) {
    ++number;
    char word[64], name[64];
    double factor, offset;
    // A blank line yields no word and is skipped like a comment. The width 63 leaves room for the
    // terminator in the 64-byte buffers.
    if (sscanf(line, " %63s", word) != 1 || word[0] == '#') continue;
    if (strcmp(word, "group") == 0) {
      if (sscanf(line, " group %63s", name) == 1) g_groups.push_back(name);
      continue;
    }
    // A unit needs a group before it and all three fields. A factor of 0 is refused because
    // BuildTable divides by it. A bad line is only skipped; loading goes on.
    if (g_groups.empty() || sscanf(line, " %63s %lf %lf", name, &factor, &offset) != 3 ||
        strlen(name) > 20 || factor == 0) {
      fprintf(stderr, "QvUcServer: %s line %d ignored\n", path, number);
      continue;
    }
    bool known = false;
    // Names must be unique across all groups, ignoring case, because FindUnit compares the same
    // way and returns the first match. The first definition stays.
    for (const Unit& u : g_units) known = known || strcasecmp(u.name.c_str(), name) == 0;
    if (known) {
      fprintf(stderr, "QvUcServer: %s line %d: unit %s given twice\n", path, number, name);
      continue;
    }
    g_units.push_back({name, static_cast<int>(g_groups.size()), factor, offset});
  }
  fclose(f);
  return true;
}

void BuildTable() {
  size_t n = g_units.size();
  g_table.assign(1, UcTabEntry{{0}, {0}, 0, 0, 1.0, 0.0, 0});
  g_index.assign(n, std::vector<int>(n, 0));
  for (size_t a = 0; a < n; ++a)
    for (size_t b = 0; b < n; ++b) {
      if (a == b || g_units[a].group != g_units[b].group) continue;
      const Unit& ua = g_units[a];
      const Unit& ub = g_units[b];
      UcTabEntry e{};
      snprintf(e.name, sizeof e.name, "%s", ua.name.c_str());
      snprintf(e.name2, sizeof e.name2, "%s", ub.name.c_str());
      e.group = static_cast<uint8_t>(ua.group);
      // base = (x - oa) / fa; y = base × fb + ob
      e.factor = ub.factor / ua.factor;
      // With C as "1 0" and F as "1.8 32", F to C gets factor 1 / 1.8 = 0.5556 and offset 0 - 32 ×
      // 1 / 1.8 = -17.78, so 212 becomes 117.78 - 17.78 = 100.
      e.offset = ub.offset - ua.offset * ub.factor / ua.factor;
      g_index[a][b] = static_cast<int>(g_table.size());
      g_table.push_back(e);
    }
  // A second pass, because the opposite entry may not exist yet when an entry is made. For two
  // units in one group, entries 1 and 2 end up naming each other.
  for (size_t a = 0; a < n; ++a)
    for (size_t b = 0; b < n; ++b)
      if (g_index[a][b]) g_table[static_cast<size_t>(g_index[a][b])].reverse = g_index[b][a];
  // The client maps the highest index + 1 entries: keep at least the two of a neutral table.
  if (g_table.size() < 2) g_table.push_back(g_table[0]);
}

// Writes the table whole under a temporary name and renames it into place.
bool PublishTable(std::string& path) {
  char buf[512];
  if (uc_table_path(buf, sizeof buf) < 0) return false;
  path = buf;
  std::string dir = path.substr(0, path.rfind('/'));
  // Makes the parents from the top down: for /a/b this loop makes /a and the call after it /a/b.
  // Results are ignored since existing directories fail too; a directory really missing makes the
  // write below fail.
  for (size_t at = 1; (at = dir.find('/', at)) != std::string::npos; ++at)
    mkdir(dir.substr(0, at).c_str(), 0700);
  mkdir(dir.c_str(), 0700);
  return WriteFileAtomic(path.c_str(), g_table.data(), g_table.size() * sizeof(UcTabEntry),
                         0644) == 0;
}

int FindUnit(const char* name) {
  for (size_t i = 0; i < g_units.size(); ++i)
    if (strcasecmp(g_units[i].name.c_str(), name) == 0) return static_cast<int>(i);
  return -1;
}

// The reply: status, then either an i32 list, an entry or a text.
struct Reply {
  // 1 is success; Fail sets 0 and puts the message in data.
  uint16_t status = 1;
  std::string data;
  // Decides whether the reply's length field carries the size of data or 0.
  bool text = false;
};

void Fail(Reply& r, const std::string& why) {
  r.status = 0;
  r.data = why;
  r.text = true;
}

void PutInts(Reply& r, std::initializer_list<int32_t> v) {
  for (int32_t x : v) r.data.append(reinterpret_cast<const char*>(&x), 4);
}

std::string GroupList(int group) {
  std::string list;
  for (const Unit& u : g_units)
    if (u.group == group) list += u.name + ";";
  return list;
}

Reply Answer(unsigned type, const char* a, const char* b, int32_t value1) {
  Reply r;
  int ia = *a ? FindUnit(a) : -1;
  switch (type) {
    case UC_CONV_INDEX: {
      int ib = *b ? FindUnit(b) : -1;
      if (ia < 0 || ib < 0) {
        Fail(r, std::string("QvUcServer: unknown unit ") + (ia < 0 ? a : b));
        break;
      }
      // Index 0 is still a successful answer: the same unit twice, or units of different groups.
      PutInts(r, {g_index[static_cast<size_t>(ia)][static_cast<size_t>(ib)]});
      break;
    }
    case UC_TAB_ENTRY:
      // The sign is tested before the cast, which would turn a negative index into a huge one.
      if (value1 < 0 || static_cast<size_t>(value1) >= g_table.size()) {
        Fail(r, "QvUcServer: no such table entry " + std::to_string(value1));
        break;
      }
      r.data.assign(reinterpret_cast<const char*>(&g_table[static_cast<size_t>(value1)]),
                    sizeof(UcTabEntry));
      break;
    case UC_UNIT_TEXT:
    case UC_UNIT_GROUP:
    case UC_BASE_UNITS:
      if (ia < 0) {
        Fail(r, std::string("QvUcServer: unknown unit ") + a);
        break;
      }
      r.text = true;
      if (type == UC_UNIT_TEXT)
        r.data = g_units[static_cast<size_t>(ia)].name;
      else if (type == UC_UNIT_GROUP)
        r.data = g_groups[static_cast<size_t>(g_units[static_cast<size_t>(ia)].group - 1)];
      else
        r.data = GroupList(g_units[static_cast<size_t>(ia)].group);
      break;
    case UC_TAB_SIZE:
      // Sends the highest index, not the count: one group of three units gives 6 conversions plus
      // the neutral entry, so 6 and 1 go out.
      PutInts(r, {static_cast<int32_t>(g_table.size() - 1),
                  static_cast<int32_t>(g_groups.size())});
      break;
    case UC_NO_DATA:
      break;
    case UC_UNIT_INDEX:
      // An empty name asks for the names of all units, each followed by a semicolon.
      if (!*a) {
        r.text = true;
        for (const Unit& u : g_units) r.data += u.name + ";";
      } else if (ia < 0) {
        Fail(r, std::string("QvUcServer: unknown unit ") + a);
      } else {
        // Positions are sent counted from 1.
        PutInts(r, {ia + 1});
      }
      break;
    default:
      Fail(r, "QvUcServer: unknown request " + std::to_string(type));
      break;
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  struct sigaction sa {};
  sa.sa_handler = OnTerm;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);

  std::string file = argc > 1 ? argv[1] : std::string(SystemDataPath()) + "/QvUnits.cfg";
  if (!LoadUnits(file.c_str())) return 1;
  BuildTable();
  std::string table_path;
  if (!PublishTable(table_path)) {
    fprintf(stderr, "QvUcServer: cannot publish the table %s\n", UC_TABLE_NAME);
    return 1;
  }
  name_attach_t* attach = name_attach(nullptr, UC_SERVER_NAME, 0);
  if (!attach) {
    fprintf(stderr, "QvUcServer: cannot register the name %s: %s\n", UC_SERVER_NAME,
            strerror(errno));
    // The table is already published here, so a failed registration has to withdraw it.
    unlink(table_path.c_str());
    return 1;
  }

  std::vector<uint8_t> buf(UC_BUFFER_SIZE);
  while (!g_stop) {
    _msg_info info{};
    int rcvid = MsgReceiveTimeout(attach->chid, buf.data(), buf.size(), &info, 500);
    if (rcvid == 0) continue;  // a pulse
    if (rcvid < 0) {
      // Neither a signal nor a timeout is an error; both lead back to the test of g_stop. The
      // timeout also covers a signal that arrives just before the receive starts.
      if (errno == EINTR || errno == ETIMEDOUT) continue;
      fprintf(stderr, "QvUcServer: receive failed: %s\n", strerror(errno));
      break;
    }
    // The fields below are read at fixed offsets, so a shorter message is answered with an error
    // instead of being decoded from bytes of an earlier one.
    if (info.msglen < static_cast<int32_t>(UC_REQUEST_SIZE)) {
      MsgError(rcvid, EINVAL);
      continue;
    }
    uint16_t type = LeGetU16(buf.data(), UC_REQ_TYPE);
    int32_t value1 = LeGetI32(buf.data(), UC_REQ_VALUE1);
    // The extra byte holds a terminator, as a name may fill its whole field without one.
    char a[UC_NAME_MAX + 1], b[UC_NAME_MAX + 1];
    memcpy(a, buf.data() + UC_REQ_NAME_A, UC_NAME_MAX);
    a[UC_NAME_MAX] = '\0';
    memcpy(b, buf.data() + UC_REQ_NAME_B, UC_NAME_MAX);
    b[UC_NAME_MAX] = '\0';
    Reply r = Answer(type, a, b, value1);
    size_t len = r.data.size();
    // An answer too long for the buffer, such as a long unit list, is cut to fit.
    if (len > UC_BUFFER_SIZE - UC_REPLY_DATA) len = UC_BUFFER_SIZE - UC_REPLY_DATA;
    // The request's header stays as it came.
    LePutU16(buf.data(), UC_REPLY_STATUS, r.status);
    LePutU32(buf.data(), UC_REPLY_LENGTH, r.text ? static_cast<uint32_t>(len) : 0);
    memcpy(buf.data() + UC_REPLY_DATA, r.data.data(), len);
    MsgReply(rcvid, 0, buf.data(), UC_REPLY_DATA + len);
  }
  // The name goes before the table, the reverse of startup.
  name_detach(attach, 0);
  unlink(table_path.c_str());
  return 0;
}
