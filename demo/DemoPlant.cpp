// The demo plant's tool.
//   DemoPlant build <default dir> <database dir> <server> <plant file>
//     writes the group files (and their backups) and the real-time values file of the plant
//     described in the plant file, with the record types of <default dir>/RecTypes.dat, and
//     the alarm line layout AlmMsgCfg.dat in the System directory beside <database dir>.
//   DemoPlant build <default dir> <database dir> <server> <plant file> <history dir> <days>
//     the same, and past history of the historised numeric records for the last days, a sample
//     a minute, written into the historian's files under <history dir>.
//   DemoPlant show <server>
//     asks the running server what it is and prints a few live answers.
//   DemoPlant stop <server>
//     asks the server to save everything and stop (request 15).
//   DemoPlant mimics <default dir>
//     writes the plant's mimics, their index records and dialog files below CONFPATH.
//   DemoPlant users <database dir> <operator's password> <engineer's password>
//     writes the demo's users into access.data: "operator" (group FirstOp) and "engineer"
//     (group SuperUser, the administrator), allowed at every node, logins logged as events.
//   DemoPlant login <server> <user> [<password>]
//     logs the user in at this node (the first login of a plant without users: super-user).
//   DemoPlant write <server> <group> <record> <value>
//     writes a value into a numeric record of the running server, as the I/O server stores its
//     values.
//   DemoPlant delete <server> <group> <type number> <record>
//     deletes the record on the running server, as DbForge's delete does.
//   DemoPlant make <server> <plant file> <group> <record>
//     makes the record on the running server as the plant file describes it, as DbForge's
//     create does (a record deleted put back).
//
// Plant file (UTF-8; its texts go into the records in CP866): "group <NAME>" starts a group; a record line is "<letter> <NAME> key=value ...",
// the letter one of N (numeric), L (logical), S (text), A (accumulator), T (status), R (indirect
// address, with a record type 7 in RecTypes.dat: addr=<server>,<group>,<type>,<record>); values
// with blanks are quoted. Keys: desc, value, units, eu=<low>,<high>,
// limits=<hh>,<h>,<l>,<ll>, prec, level, code, hist (1: historised), swing (the daily swing of
// a historised record's made-up history in percent of its range, 5 when not given; 0 a flat
// history at its value, as for a set point), states=<s0>,<s1>,...,
// state, text, colour (hex), ios (id of the I/O server that serves it), ctl=<link>,<time-out>
// (control link, 3 with feedback check, and control time-out in seconds), alarm=<s>,<s>,...
// (the states of a logical record that are alarms), periods=<p1>,...,<p10> (an accumulator's
// period totals: last and current hour, day, week, month and year).
// An I/O server line, "ios <id> <program> args=\"...\" desc=\"...\" run=1", goes into IOSMgr.dat.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "client/access.h"
#include "client/codepage.h"
#include "client/AlarmEventRecord.h"
#include "client/alevformat.h"
#include "client/serverlist.h"
#include "client/valproc.h"
#include "platform/files/files.h"
#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "platform/ipc/ipc.h"
#include "client/iosmgr.h"
#include "client/records.h"
#include "demo/DemoMimics.h"
#include "demo/testing/histgen.h"
#include "server/Zarn/access.h"
#include "server/Zarn/controls.h"
#include "server/Zarn/dbfiles.h"
#include "server/Zarn/model.h"

namespace {


std::vector<double> Numbers(const std::string& s) {
  std::vector<double> out;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, ',')) out.push_back(std::atof(part.c_str()));
  return out;
}

std::vector<std::string> Parts(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, ',')) out.push_back(part);
  return out;
}

// A line of the plant file (UTF-8) in CP866, as the records hold their texts.
std::string Cp866Line(const std::string& line) {
  std::string cp866(line.size() + 1, '\0');
  unc_to_cp866(line.c_str(), cp866.data(), static_cast<int>(cp866.size()));
  return cp866.c_str();
}

// The key=value words of a record line (after its letter and name).
std::map<std::string, std::string> KeyValues(const std::vector<std::string>& w) {
  std::map<std::string, std::string> kv;
  for (size_t i = 2; i < w.size(); ++i) {
    size_t eq = w[i].find('=');
    if (eq != std::string::npos) kv[w[i].substr(0, eq)] = w[i].substr(eq + 1);
  }
  return kv;
}

int TypeOfLetter(char c) {
  switch (c) {
    case 'N': return RecType::Numeric;
    case 'L': return RecType::Logical;
    case 'S': return RecType::Text;
    case 'A': return RecType::Accumulator;
    case 'T': return RecType::Status;
    case 'R': return RecType::IndirectAddress;
    default: return 0;
  }
}

// Fills a record image from the key=value words of its line.
void FillRecord(RecordData d, int type, const std::map<std::string, std::string>& kv) {
  auto has = [&](const char* k) { return kv.count(k) != 0; };
  auto get = [&](const char* k) { return has(k) ? kv.at(k) : std::string(); };
  d.Put<double>(RecHead::TimeStamp, double(std::time(nullptr)));
  d.Put<uint32_t>(RecHead::Colour, has("colour") ? uint32_t(std::strtoul(get("colour").c_str(), nullptr, 16)) : 0x00FF00);
  d.Put<uint8_t>(RecHead::AlarmLevel, uint8_t(std::atoi(get("level").c_str())));
  d.Put<uint16_t>(RecHead::AlarmCode, uint16_t(std::atoi(get("code").c_str())));
  uint32_t flags = 0;
  if (get("hist") == "1") flags |= RecordFlag::Historian;
  if (get("hist") == "2") flags |= RecordFlag::HighSpeedHistorian;  // kept by the high-speed historian
  d.SetFlags(flags);
  d.PutText(CommonRec::Description, CommonRec::DescriptionSize, get("desc").c_str());
  if (has("ios")) d.Put<uint16_t>(CommonRec::IoServerId, uint16_t(std::atoi(get("ios").c_str())));
  std::vector<double> ctl = Numbers(get("ctl"));
  if (ctl.size() == 2) {
    d.Put<int16_t>(ControlRec::Link, int16_t(ctl[0]));
    d.Put<uint16_t>(ControlRec::TimeOut, uint16_t(ctl[1]));
  }
  switch (type) {
    case RecType::Numeric: {
      double v = std::atof(get("value").c_str());
      d.Put<double>(RecHead::Value, v);
      d.Put<double>(NumericRec::RawValue, v);
      d.PutText(NumericRec::Units, NumericRec::UnitsSize, get("units").c_str());
      std::vector<double> eu = Numbers(get("eu"));
      if (eu.size() == 2) {
        d.Put<double>(NumericRec::EuLow, eu[0]);
        d.Put<double>(NumericRec::EuHigh, eu[1]);
        d.Put<double>(NumericRec::RawLow, eu[0]);
        d.Put<double>(NumericRec::RawHigh, eu[1]);
      }
      std::vector<double> lim = Numbers(get("limits"));
      if (lim.size() == 4) {
        d.Put<double>(NumericRec::HighHighLimit, lim[0]);
        d.Put<double>(NumericRec::HighLimit, lim[1]);
        d.Put<double>(NumericRec::LowLimit, lim[2]);
        d.Put<double>(NumericRec::LowLowLimit, lim[3]);
      }
      d.Put<uint16_t>(NumericRec::Precision, uint16_t(std::atoi(get("prec").c_str())));
      d.Put<uint32_t>(NumericRec::NormalColour, 0x00FF00);
      d.Put<uint32_t>(NumericRec::HighHighColour, 0xFF0000);
      d.Put<uint32_t>(NumericRec::HighColour, 0xFFFF00);
      d.Put<uint32_t>(NumericRec::LowColour, 0xFFFF00);
      d.Put<uint32_t>(NumericRec::LowLowColour, 0xFF0000);
      break;
    }
    case RecType::Logical: {
      std::vector<std::string> states = Parts(get("states"));
      int state = std::atoi(get("state").c_str());
      d.Put<uint8_t>(RecHead::State, uint8_t(state));
      d.Put<int16_t>(LogicalRec::StateBits, int16_t(states.size() > 4 ? 3 : states.size() > 2 ? 2 : 1));
      uint16_t alarmMask = 0;
      for (double s : Numbers(get("alarm")))
        if (s >= 0 && s <= LogicalRec::MaxState) alarmMask = uint16_t(alarmMask | (1u << unsigned(s)));
      // An alarm state is red, so that a failure stands out in the alarm lists and on mimics.
      for (size_t n = 0; n < states.size() && n <= LogicalRec::MaxState; ++n) {
        d.PutText(LogicalRec::StateText(n), LogicalRec::StateTextSize, states[n].c_str());
        uint32_t colour = (alarmMask & (1u << n)) ? 0xFF0000 : n == 0 ? 0x808080 : 0x00FF00;
        d.Put<uint32_t>(LogicalRec::StateColour(n), colour);
      }
      d.Put<uint16_t>(LogicalRec::AlarmStateMask, alarmMask);
      if (size_t(state) < states.size())
        d.PutText(LogicalRec::CurrentStateText, LogicalRec::StateTextSize, states[size_t(state)].c_str());
      break;
    }
    case RecType::Text:
      d.PutText(TextRec::Value, TextRec::ValueSize, get("text").c_str());
      break;
    case RecType::Accumulator: {
      // The reading (gross) and the total (net) both start at the value.
      d.Put<double>(RecHead::Value, std::atof(get("value").c_str()));
      d.Put<double>(AccumulatorRec::Slot0, std::atof(get("value").c_str()));
      d.Put<double>(AccumulatorRec::Slot1, std::atof(get("value").c_str()));
      std::vector<std::string> periods = Parts(get("periods"));
      for (size_t i = 0; i < periods.size() && i < 10; ++i)
        d.Put<double>(AccumulatorRec::Slot1 + 8 * (i + 1), std::atof(periods[i].c_str()));
      break;
    }
    case RecType::IndirectAddress: {
      std::vector<std::string> a = Parts(get("addr"));
      if (a.size() == 4 && d.size() >= IndirectRec::Address + IndirectRec::AddressSize) {
        RecordAddress address{};
        std::snprintf(address.server, sizeof address.server, "%s", a[0].c_str());
        std::snprintf(address.group, sizeof address.group, "%s", a[1].c_str());
        address.recordType = int16_t(std::atoi(a[2].c_str()));
        std::snprintf(address.record, sizeof address.record, "%s", a[3].c_str());
        std::memcpy(d.data() + IndirectRec::Address, &address, sizeof address);
      }
      break;
    }
    default:
      d.Put<double>(RecHead::Value, std::atof(get("value").c_str()));
      break;
  }
}

// A historised numeric record of the plant: its history is made up around its value, with a
// daily swing (5 % of its range unless the plant says otherwise) and noise of a fifth of it,
// ending in its value. A record the simulating I/O server moves (served, without a control
// link that holds it) also swings as that server moves it (4 % of its range, some nine minutes
// a round), so that its live values lie within its recent past.
struct Historised {
  std::string group, name;
  double value, span, swing;
  bool served;
};

constexpr int kLauncherBarHeight = 30;  // the launcher Dovrel's bar across the screen

int Build(const char* defaultDir, const char* databaseDir, const char* server, const char* plant,
          const char* historyDir = nullptr, int days = 0) {
  if (InitDatabase(server) != 0) return 1;
  SetDatabaseDirs(defaultDir, databaseDir);
  if (LoadRecTypes((std::string(defaultDir) + "/RecTypes.dat").c_str()) == 0) {
    std::fprintf(stderr, "DemoPlant: no record types in %s/RecTypes.dat\n", defaultDir);
    return 1;
  }
  std::ifstream in(plant);
  if (!in) {
    std::fprintf(stderr, "DemoPlant: cannot read %s\n", plant);
    return 1;
  }
  DbGroup* group = nullptr;
  std::string line;
  int lineNo = 0, records = 0;
  std::string ioServers;  // IOSMgr.dat: the I/O server lines in order
  std::vector<Historised> historised;
  while (std::getline(in, line)) {
    ++lineNo;
    line = Cp866Line(line);
    std::vector<std::string> w = StringWords(line);
    if (w.empty() || w[0][0] == '#') continue;
    if (w[0] == "group" && w.size() == 2) {
      group = AddGroup(w[1].c_str());
      if (!group) {
        std::fprintf(stderr, "DemoPlant: %s:%d: bad group name\n", plant, lineNo);
        return 1;
      }
      continue;
    }
    if (w[0] == "ios" && w.size() >= 3) {
      IOSConfigRecord r{};
      r.id = std::atoi(w[1].c_str());
      std::snprintf(r.program, sizeof r.program, "%s", w[2].c_str());
      for (size_t i = 3; i < w.size(); ++i) {
        size_t eq = w[i].find('=');
        std::string k = w[i].substr(0, eq), v = eq == std::string::npos ? "" : w[i].substr(eq + 1);
        if (k == "args") std::snprintf(r.arguments, sizeof r.arguments, "%s", v.c_str());
        if (k == "desc") std::snprintf(r.description, sizeof r.description, "%s", v.c_str());
        if (k == "run") r.run = uint8_t(std::atoi(v.c_str()));
      }
      char bytes[kIOSConfigRecordSize];
      EncodeIOSConfig(r, bytes);
      ioServers.append(bytes, sizeof bytes);
      continue;
    }
    int type = w[0].size() == 1 ? TypeOfLetter(w[0][0]) : 0;
    if (!group || !type || w.size() < 2) {
      std::fprintf(stderr, "DemoPlant: %s:%d: not a record line\n", plant, lineNo);
      return 1;
    }
    std::map<std::string, std::string> kv = KeyValues(w);
    int32_t size = GetGlobRecordSize(uint8_t(type));
    DbItem* item = FindItem(group, uint8_t(type));
    if (!item) item = AddItem(group, uint8_t(type), size);
    std::vector<uint8_t> data(size_t(size), 0);
    FillRecord(RecordData(data.data(), data.size()), type, kv);
    if (!item || !AddRecord(item, w[1].c_str(), 0, group->number, data.data(), data.size())) {
      std::fprintf(stderr, "DemoPlant: %s:%d: record refused (%d)\n", plant, lineNo, MVRerror);
      return 1;
    }
    ++records;
    if (type == RecType::Numeric && kv["hist"] == "1") {
      double low = 0, high = 100;
      if (kv.count("eu")) std::sscanf(kv["eu"].c_str(), "%lf,%lf", &low, &high);
      const double swing = kv.count("swing") ? std::atof(kv["swing"].c_str()) / 100 : 0.05;
      const bool served = kv.count("ios") > 0 && kv.count("ctl") == 0;
      historised.push_back(
          {group->name, w[1], std::atof(kv["value"].c_str()), high - low, swing, served});
    }
  }
  SaveDatabase(nullptr, false);
  SaveDatabase(nullptr, true);
  SaveAllRtValues();
  if (!ioServers.empty()) {
    std::string path = std::string(databaseDir) + "/IOSMgr.dat";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(ioServers.data(), 1, ioServers.size(), f) != ioServers.size()) {
      std::fprintf(stderr, "DemoPlant: cannot write %s\n", path.c_str());
      if (f) std::fclose(f);
      return 1;
    }
    std::fclose(f);
    std::printf("I/O servers: %zu written to %s\n", ioServers.size() / kIOSConfigRecordSize,
                path.c_str());
  }
  // The alarm and event line layout: the defaults, with the alarm banner placed under the
  // launcher's bar (30 pixels high) at the top of the screen. Only where the configuration
  // has its System directory.
  {
    AlEvFormat format{};
    DefaultAlmEvCfg(&format);
    format.windowPosition = 0;
    format.verticalOffset = kLauncherBarHeight;
    std::string dir = databaseDir;
    size_t slash = dir.find_last_of('/');
    std::string system = (slash == std::string::npos ? std::string(".") : dir.substr(0, slash)) +
                         "/System";
    std::string path = system + "/" + kAlmMsgCfgFile;
    if (access(system.c_str(), W_OK) == 0 &&
        WriteFileAtomic(path.c_str(), &format, sizeof format) != 0)
      std::fprintf(stderr, "DemoPlant: cannot write %s\n", path.c_str());
  }
  std::printf("Demo plant: %d groups, %d records written to %s\n", GstDatabase->groupCount,
              records, databaseDir);
  for (DbGroup* g = GstDatabase->firstGroup; g; g = g->next)
    for (DbItem* it = g->firstItem; it; it = it->next)
      for (DbRecord* r = it->firstRecord; r; r = r->next)
        std::printf("  %5u  %s.%c.%s\n", r->index, g->name, RecType::Letters[r->type < 8 ? r->type : 0], r->name);
  if (!historyDir) return 0;
  const double now = std::floor(double(std::time(nullptr)) / 60) * 60;
  uint32_t seed = 1;
  for (const Historised& h : historised)
    for (DbGroup* g = GstDatabase->firstGroup; g; g = g->next)
      for (DbItem* it = g->firstItem; it; it = it->next)
        for (DbRecord* r = it->firstRecord; r; r = r->next) {
          if (r->type != RecType::Numeric || h.group != g->name || h.name != r->name) continue;
          std::string error;
          // The past leads to the value the record has now: the latest sample is that value.
          auto samples = histgen::DailyCycleThrough(now - days * 86400.0, now, 60, h.value,
                                                    h.span * h.swing, h.span * h.swing / 5, seed++);
          if (h.served)
            for (histgen::Sample& s : samples)
              s.value += 0.04 * h.span * std::sin((s.time - now) / 90.0);  // 0 at now
          if (!histgen::WriteHistory(historyDir, uint16_t(r->index), RecType::Numeric, samples,
                                     &error)) {
            std::fprintf(stderr, "DemoPlant: history: %s\n", error.c_str());
            return 1;
          }
        }
  std::printf("History: %zu records, %d days, written to %s\n", historised.size(), days, historyDir);
  return 0;
}

// ---- show ----

int g_coid = -1;
std::vector<uint8_t> g_buf(ZARN_MAX_MESSAGE);

long Send(size_t len) {
  DbPutU8(g_buf.data(), DBMSG_OFF_FLAGS, DBMSG_FLAG_CLIENT);
  return MsgSend(g_coid, g_buf.data(), len, g_buf.data(), g_buf.size());
}

void Header(int type, int headerSize, int dataLength) {
  std::memset(g_buf.data(), 0, 248);
  DbPutU16(g_buf.data(), DBMSG_OFF_TYPE, uint16_t(type));
  DbPutU16(g_buf.data(), DBMSG_OFF_HEADER_SIZE, uint16_t(headerSize));
  DbPutU16(g_buf.data(), DBMSG_OFF_DATA_LENGTH, uint16_t(dataLength));
  const char* node = std::getenv("MVRNODE");
  DbPutI32(g_buf.data(), DBMSG_OFF_NODE, node ? std::atoi(node) : 0);
}

std::string Stamp(double t) {
  time_t s = time_t(t);
  struct tm lt{};
  localtime_r(&s, &lt);
  char out[32];
  std::strftime(out, sizeof out, "%H:%M:%S", &lt);
  return out;
}

// A UTF-8 text padded with blanks to width characters (printf's width counts bytes: a Russian
// state text took two for a letter and the columns after it stood out of line).
std::string Padded(const std::string& utf8, size_t width) {
  size_t chars = 0;
  for (unsigned char c : utf8) chars += (c & 0xC0) != 0x80;
  return chars >= width ? utf8 : utf8 + std::string(width - chars, ' ');
}

// A 20-byte CP866 text field of a record (units, a state's text), for the UTF-8 console.
std::string Field20(const uint8_t* field) {
  const char* text = reinterpret_cast<const char*>(field);
  return Cp866ToUtf8(std::string(text, strnlen(text, 20)).c_str());
}

int Show(const char* server) {
  std::string name = std::string("MRTDBS/") + server;
  g_coid = name_open(name.c_str(), 0);
  if (g_coid < 0) {
    std::printf("Server %s is not running\n", server);
    return 1;
  }
  Header(REQ_ACTIVE_OR_STANDBY, 20, 0);
  if (Send(20) < 0) return 1;
  int state = DbGetU8(g_buf.data(), DBMSG_OFF_VALUE);
  std::printf("Server %s: %s\n", server, state == 1 ? "active" : state == 0 ? "standby" : "role unknown");

  Header(REQ_PING, 16, 0);
  DbPutU8(g_buf.data(), 1, 1);
  if (Send(16) >= 0)
    std::printf("  database structure last changed at %s\n",
                Stamp(double(DbGetU32(g_buf.data(), 8))).c_str());

  Header(REQ_RECORD_COUNT, 20, 0);
  if (Send(20) >= 0) std::printf("  records: %u\n", unsigned(DbGetU16(g_buf.data(), 18)));
  // The field moves: the outlet temperature gets a new value through the value processing,
  // as an I/O server writes it (the server then runs its alarm processing and historian feed).
  // A value the operator substituted (Dizuvovaz) holds: the processing leaves it as it is.
  if (ClientServerAttach(64000, server)) {
    const uint32_t found = CSGetIndex(server, "BOILER", RecType::Numeric, "TEMP_OUT");
    const double now = double(std::time(nullptr));
    const double value = 82.0 + 6.0 * std::sin(now / 60.0);
    if (found != 0) ProcessData(int(found & 0xFFFF), RecType::Numeric, 0, 0, &value, 0);
  }

  // Every record: its names (request 152), then its data by index (request 7).
  Header(REQ_RECORD_COUNT, 20, 0);
  int count = Send(20) >= 0 ? DbGetU16(g_buf.data(), 18) : 0;
  int misses = 0;
  for (unsigned index = 1, shown = 0; index < 65001 && shown < unsigned(count) && shown < 20; ++index) {
    Header(REQ_RECINFO_BY_INDEX, 196, 0);
    DbPutU16(g_buf.data(), 18, uint16_t(index));
    if (Send(196) < 0) break;
    if (DbMsgStatus(g_buf.data()) != 1) {
      if (++misses > 200) break;  // a server that does not serve record requests
      continue;
    }
    ++shown;
    int type = DbGetU8(g_buf.data(), 16);
    // Names, units, states and texts are CP866 in the server; the console shows UTF-8.
    std::string name = Cp866ToUtf8(reinterpret_cast<char*>(g_buf.data() + 32)) + "." +
                       RecType::Letters[type < 8 ? type : 0] + "." +
                       Cp866ToUtf8(reinterpret_cast<char*>(g_buf.data() + 113));
    uint32_t length = type == RecType::Numeric ? 310 : type == RecType::Text ? 592 : 68;
    Header(REQ_READ_RECORD_BY_INDEX, 32, 0);
    DbPutU8(g_buf.data(), 16, uint8_t(type));
    DbPutU16(g_buf.data(), 18, uint16_t(index));
    DbPutU32(g_buf.data(), 24, length);
    if (Send(32) < 0 || DbMsgStatus(g_buf.data()) != 1) continue;
    const uint8_t* d = g_buf.data() + 32;
    char value[700];
    switch (type) {
      case RecType::Numeric:
        std::snprintf(value, sizeof value, "%.2f %s", DbGetF64(d, RecHead::Value),
                      Field20(d + NumericRec::Units).c_str());
        break;
      case RecType::Logical:
        std::snprintf(value, sizeof value, "%s (state %d)",
                      Field20(d + LogicalRec::CurrentStateText).c_str(), d[RecHead::State]);
        break;
      case RecType::Text: {
        // The record's text is CP866; the console shows UTF-8.
        char text[2 * 304 + 1];
        std::snprintf(value, sizeof value, "%.303s", reinterpret_cast<const char*>(d + TextRec::Value));
        if (cp866_to_unc(value, text, int(sizeof text)) < 0) text[sizeof text - 1] = 0;
        std::snprintf(value, sizeof value, "\"%s\"", text);
        break;
      }
      default:
        std::snprintf(value, sizeof value, "%.2f", DbGetF64(d, RecHead::Value));
        break;
    }
    std::printf("  %5u  %s %s %s  flags %08X\n", index, Padded(name, 24).c_str(),
                Padded(value, 36).c_str(),
                Stamp(DbGetF64(d, RecHead::TimeStamp)).c_str(), DbGetU32(d, RecHead::Flags));
  }

  // The user groups of UserTypes.dat (request 112): "name|code;" each.
  Header(REQ_USER_GROUP_MENU, 104, 0);
  DbPutI16(g_buf.data(), 98, 255);  // every group
  g_buf[100] = 255;                  // asked with the highest level
  if (Send(104) >= 0 && DbMsgStatus(g_buf.data()) == 1) {
    size_t length = std::min(size_t(DbGetU16(g_buf.data(), DBMSG_OFF_DATA_LENGTH)), g_buf.size() - 16);
    std::string menu(reinterpret_cast<const char*>(g_buf.data() + 16), length);
    menu = menu.substr(0, menu.find('\0'));
    std::printf("  user groups: %s\n", menu.empty() ? "none" : Cp866ToUtf8(menu.c_str()).c_str());
  }

  // The alarm and event list: put an operator event, then read the list as a subscriber.
  AlarmEventRecord ev{};
  ev.kind = AlarmKind::OperatorEvent;
  ev.timeStamp = double(std::time(nullptr));
  ev.colour = 0xFFFFFF;
  ev.level = 1;
  std::snprintf(ev.body.op.group, sizeof ev.body.op.group, "DEMO");
  std::snprintf(ev.body.op.record, sizeof ev.body.op.record, "SHOW");
  std::snprintf(ev.body.op.user, sizeof ev.body.op.user, "demo");
  const char* node = std::getenv("MVRNODE");
  std::snprintf(ev.body.op.node, sizeof ev.body.op.node, "%s", node ? node : "1");
  std::snprintf(ev.body.op.action, sizeof ev.body.op.action, "plant checked");
  Header(REQ_PUT_EVENT, 16, int(sizeof ev));
  std::memcpy(g_buf.data() + 16, &ev, sizeof ev);
  if (Send(16 + sizeof ev) >= 0)
    std::printf("  operator event put into the alarm list: %s\n",
                DbMsgStatus(g_buf.data()) == 1 ? "taken" : "refused");

  Header(REQ_ALARM_SUBSCRIBE, 20, 0);
  if (Send(20) >= 0 && DbMsgStatus(g_buf.data()) == 255) {
    // The list comes a reply's worth at a time (about 140 entries): read on until a reply
    // brings none, so that the count and the last entries are the list's, however long.
    int n = 0;
    bool read = false;
    std::vector<AlarmEventRecord> last;
    for (;;) {
      Header(REQ_ALARM_READ, 20, 0);
      if (Send(20) < 0 || DbMsgStatus(g_buf.data()) != 1) break;
      read = true;
      const int got = DbGetI16(g_buf.data(), 18);
      const int room = int((g_buf.size() - 20) / sizeof(AlarmEventRecord));
      if (got <= 0 || got > room) break;
      n += got;
      for (int i = got > 5 ? got - 5 : 0; i < got; ++i) {
        AlarmEventRecord r;
        std::memcpy(&r, g_buf.data() + 20 + size_t(i) * sizeof r, sizeof r);
        last.push_back(r);
      }
      if (last.size() > 5) last.erase(last.begin(), last.end() - 5);
    }
    if (read) {
      std::printf("  alarm and event list: %d entries\n", n);
      // The last entries as the alarm display shows them: the line format of AlmMsgCfg.dat
      // (its defaults when the file is missing), with the texts the server holds.
      bool lines = ClientServerAttach(64000, server) != nullptr;
      if (lines) {
        AlEvFormat format;
        LoadAlmEvCfg(0, &format, nullptr);
      }
      for (AlarmEventRecord& r : last) {
        const char* line = lines ? ConstructAlmMsg(&r, server) : nullptr;
        if (line) {
          std::string text = Cp866ToUtf8(line);
          text.erase(text.find_last_not_of(' ') + 1);
          std::printf("    %s\n", text.c_str());
        } else {
          std::printf("    %s kind %d %s\n", Stamp(r.timeStamp).c_str(), r.kind,
                      r.kind == AlarmKind::OperatorEvent ? r.body.op.action : "");
        }
      }
    }
    Header(REQ_ALARM_UNSUBSCRIBE, 20, 0);
    Send(20);
  }
  name_close(g_coid);
  return 0;
}

// Request 15: the server saves its groups and values, answers, and stops its tasks.
int Stop(const char* server) {
  std::string name = std::string("MRTDBS/") + server;
  g_coid = name_open(name.c_str(), 0);
  if (g_coid < 0) return 1;
  Header(REQ_STOP_SERVER, 16, 0);
  long r = Send(16);
  name_close(g_coid);
  return r < 0 || DbMsgStatus(g_buf.data()) != 1;
}

// The burner's flame failure trips once: BOILER.FLAME_FAIL goes to its alarm state, stored as
// the I/O server stores its values, so that the alarm list opens on an alarm line. Reset (0)
// returns it to normal: each change is a new line of the alarm list.
int Trip(const char* server, uint8_t failure = 1) {
  if (!ClientServerAttach(64000, server)) {
    std::fprintf(stderr, "DemoPlant: server %s is not running\n", server);
    return 1;
  }
  const uint32_t found = CSGetIndex(server, "BOILER", RecType::Logical, "FLAME_FAIL");
  const int r = found != 0 ? ProcessData(int(found & 0xFFFF), RecType::Logical, 0, 0, &failure, 0) : 0;
  if (r != 1 && r != -6) {
    std::fprintf(stderr, "DemoPlant: BOILER.FLAME_FAIL could not be %s on %s\n",
                 failure ? "tripped" : "reset", server);
    return 1;
  }
  std::printf("BOILER.FLAME_FAIL %s\n", failure ? "tripped" : "reset");
  return 0;
}

// Writes a value into a numeric record, through the value processing as the I/O server does.
int Write(const char* server, const char* group, const char* record, const char* text) {
  if (!ClientServerAttach(64000, server)) {
    std::fprintf(stderr, "DemoPlant: server %s is not running\n", server);
    return 1;
  }
  char* end = nullptr;
  double value = std::strtod(text, &end);
  const uint32_t found = CSGetIndex(server, group, RecType::Numeric, record);
  const int r = found != 0 && end != text && *end == '\0'
                    ? ProcessData(int(found & 0xFFFF), RecType::Numeric, 0, 0, &value, 0)
                    : 0;
  if (r != 1 && r != -6) {
    std::fprintf(stderr, "DemoPlant: %s could not be written into %s.%s on %s\n", text, group,
                 record, server);
    return 1;
  }
  std::printf("%s.%s = %s\n", group, record, text);
  return 0;
}

// Deletes a record on the running server (request 5, as DbForge's delete).
int Delete(const char* server, const char* group, const char* type, const char* record) {
  if (!ClientServerAttach(64000, server)) {
    std::fprintf(stderr, "DemoPlant: server %s is not running\n", server);
    return 1;
  }
  if (CSQuery(REQ_PURGE_RECORD, server, group, std::atoi(type), record, nullptr, nullptr, 0,
              nullptr) != 1) {
    std::fprintf(stderr, "DemoPlant: %s.%s could not be deleted on %s\n", group, record, server);
    return 1;
  }
  std::printf("%s.%s deleted\n", group, record);
  return 0;
}

// Makes the record on the running server as the plant file describes it (request 8 by names,
// as DbForge's create): a record deleted put back.
int Make(const char* server, const char* plant, const char* group, const char* record) {
  if (!ClientServerAttach(64000, server)) {
    std::fprintf(stderr, "DemoPlant: server %s is not running\n", server);
    return 1;
  }
  std::ifstream in(plant);
  if (!in) {
    std::fprintf(stderr, "DemoPlant: cannot read %s\n", plant);
    return 1;
  }
  std::string line, current;
  while (std::getline(in, line)) {
    std::vector<std::string> w = StringWords(Cp866Line(line));
    if (w.empty() || w[0][0] == '#') continue;
    if (w[0] == "group" && w.size() == 2) {
      current = w[1];
      continue;
    }
    const int type = w[0].size() == 1 ? TypeOfLetter(w[0][0]) : 0;
    if (type == 0 || w.size() < 2 || current != group || w[1] != record) continue;
    const int size = ZarnSizeof(type);
    std::vector<uint8_t> data(size_t(std::max(size, 0)), 0);
    uint16_t index = 0;
    if (size > 0) FillRecord(RecordData(data.data(), data.size()), type, KeyValues(w));
    if (size <= 0 || CSQuery(REQ_WRITE_RECORD, server, group, type, record, &index, nullptr, size,
                             data.data()) != 1) {
      std::fprintf(stderr, "DemoPlant: %s.%s could not be made on %s\n", group, record, server);
      return 1;
    }
    std::printf("%s.%s made at %u\n", group, record, unsigned(index));
    return 0;
  }
  std::fprintf(stderr, "DemoPlant: %s.%s is not in %s\n", group, record, plant);
  return 1;
}

// Writes access.data as the server stores it: the magic, then each user's record with its
// password hashed and the name and password fields scrambled.
int Users(const char* databaseDir, const char* operatorPassword, const char* engineerPassword) {
  const struct {
    const char* name;
    const char* password;
    uint8_t level;
  } kDemoUsers[] = {{"operator", operatorPassword, 0x20}, {"engineer", engineerPassword, 0xF0}};
  const std::string path = std::string(databaseDir) + "/" + kAccessFile;
  AtomicFile file(path.c_str(), 0600);
  bool ok = file.IsOpen() && file.Write(kAccessMagic, sizeof kAccessMagic) == 0;
  for (const auto& u : kDemoUsers) {
    UserRecord r{};
    std::snprintf(r.name, sizeof r.name, "%s", u.name);
    ok = ok && SetUserPassword(r.password, u.password);
    r.level = u.level;
    std::memset(r.nodeBits, 0xFF, sizeof r.nodeBits);
    r.logEvents = 1;
    if (const char* title = GroupTitle(u.level)) std::snprintf(r.title, sizeof r.title, "%s", title);
    uint8_t image[kUserRecordSize];
    EncodeUserRecord(r, image);
    ScrambleUserRecord(image);
    ok = ok && file.Write(image, sizeof image) == 0;
  }
  if (!ok || file.Commit() != 0) {
    std::fprintf(stderr, "DemoPlant: %s could not be written\n", path.c_str());
    return 1;
  }
  std::printf("Users written to %s:", path.c_str());
  for (const auto& u : kDemoUsers) std::printf(" %s", u.name);
  std::printf("\n");
  return 0;
}

// Logs the user in at this node (a plant without users takes the first login as super-user).
int Login(const char* server, const char* user, const char* password = "") {
  if (!ClientServerAttach(64000, server)) return 1;
  int level = 0;
  if (LoginAM(user, password, 0, &level, server) != 1) {
    std::fprintf(stderr, "DemoPlant: %s could not log in\n", user);
    return 1;
  }
  std::printf("%s logged in at level %d\n", user, level);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "build") == 0) return Build(argv[2], argv[3], argv[4], argv[5]);
  if (argc == 8 && std::strcmp(argv[1], "build") == 0 && std::atoi(argv[7]) > 0)
    return Build(argv[2], argv[3], argv[4], argv[5], argv[6], std::atoi(argv[7]));
  if (argc == 3 && std::strcmp(argv[1], "show") == 0) return Show(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "stop") == 0) return Stop(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "mimics") == 0) return BuildDemoMimics(argv[2]);
  if (argc == 5 && std::strcmp(argv[1], "users") == 0) return Users(argv[2], argv[3], argv[4]);
  if (argc == 4 && std::strcmp(argv[1], "login") == 0) return Login(argv[2], argv[3]);
  if (argc == 5 && std::strcmp(argv[1], "login") == 0) return Login(argv[2], argv[3], argv[4]);
  if (argc == 3 && std::strcmp(argv[1], "trip") == 0) return Trip(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "reset") == 0) return Trip(argv[2], 0);
  if (argc == 6 && std::strcmp(argv[1], "write") == 0)
    return Write(argv[2], argv[3], argv[4], argv[5]);
  if (argc == 6 && std::strcmp(argv[1], "delete") == 0)
    return Delete(argv[2], argv[3], argv[4], argv[5]);
  if (argc == 6 && std::strcmp(argv[1], "make") == 0)
    return Make(argv[2], argv[3], argv[4], argv[5]);
  std::fprintf(stderr,
               "usage: DemoPlant build <default dir> <database dir> <server> <plant file>\n"
               "       DemoPlant show <server>\n"
               "       DemoPlant stop <server>\n"
               "       DemoPlant mimics <default dir>\n"
               "       DemoPlant users <database dir> <operator's password> <engineer's password>\n"
               "       DemoPlant login <server> <user> [<password>]\n"
               "       DemoPlant trip <server>\n"
               "       DemoPlant reset <server>\n"
               "       DemoPlant write <server> <group> <record> <value>\n"
               "       DemoPlant delete <server> <group> <type number> <record>\n"
               "       DemoPlant make <server> <plant file> <group> <record>\n");
  return 2;
}
