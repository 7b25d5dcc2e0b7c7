// ValveCtl's configuration and control loop.
#include "server/ValveCtl/valvectl.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/controls.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/RecordHeader.h"

namespace {

constexpr int kOwnPriority = 10;
constexpr int kMsgNoServer = 28004;
constexpr int kMsgNoFile = 28027;
constexpr int kMsgStopped = 28044;
// Record bytes read: the numeric head up to and including the dead band; the logical head.
constexpr int kNumericRead = int(NumericRec::DeadBand + sizeof(double));
constexpr int kLogicalRead = int(kRecordHeaderSize);

// The numbered text, or "" when no message store has it.
std::string Text(int number) {
  const char* t = GetMsg(number, nullptr);
  return MsgMissing(t) ? "" : t;
}

// Reads a record by names: its index, and size bytes of its data into buf.
bool Find(const std::string& server, const std::string& group, int type,
          const std::string& name, int size, std::vector<uint8_t>& buf, uint16_t* index) {
  buf.assign(size_t(size), 0);
  *index = 0;
  return CSQuery(REQ_READ_RECORD, server.c_str(), group.c_str(), type, name.c_str(), index, nullptr,
                 size, buf.data()) == 1 &&
         *index != 0;
}
double F64(const std::vector<uint8_t>& b, size_t at) {
  RecordData r(const_cast<uint8_t*>(b.data()), b.size());
  return r.Get<double>(at);
}

// An output change; true when it was carried out (a control done, or a direct write stored,
// its history missed or not).
bool SetOutput(const Valve& v, uint16_t index, int state) {
  int r = DoLogicalControl(v.names.server.c_str(), index, state);
  return r == 0 || DbWriteStored(r);
}

}  // namespace

std::vector<ValveLine> ParseValveConfig(const std::string& text) {
  std::vector<ValveLine> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.size() > size_t(kValveCtlLineMax)) continue;  // never cut into a wrong name
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
      size_t comma = line.find(',', start);
      f.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    if (f.size() < 6) continue;
    bool fits = f[0].size() <= size_t(kValveCtlServerMax);
    for (size_t i = 1; i < f.size() && i < 7; ++i) fits = fits && f[i].size() <= size_t(kValveCtlNameMax);
    if (!fits) continue;
    ValveLine l{f[0], f[1], f[2], f[3], f[4], f[5], f.size() > 6 ? f[6] : ""};
    out.push_back(l);
  }
  return out;
}

int ValveDirection(double setpoint, double deadBand, double position) {
  if (setpoint - deadBand > position) return 1;
  if (position > setpoint + deadBand) return -1;
  return 0;
}

std::list<Valve> LoadValves(const std::vector<ValveLine>& lines) {
  std::list<Valve> valves;
  std::vector<uint8_t> buf;
  for (const ValveLine& l : lines) {
    Valve v;
    v.names = l;
    v.lastError = std::numeric_limits<double>::quiet_NaN();
    if (!Find(l.server, l.group, RecType::Numeric, l.setpoint, kNumericRead, buf, &v.setpointIndex))
      continue;
    v.setpoint = F64(buf, RecHead::Value);
    v.deadBand = F64(buf, NumericRec::DeadBand);
    if (!Find(l.server, l.group, RecType::Numeric, l.position, kRecordHeaderSize, buf,
              &v.positionIndex))
      continue;
    v.position = F64(buf, RecHead::Value);
    if (!Find(l.server, l.group, RecType::Logical, l.open, kLogicalRead, buf, &v.openIndex))
      continue;
    v.openState = buf[RecHead::State];
    if (!Find(l.server, l.group, RecType::Logical, l.close, kLogicalRead, buf, &v.closeIndex))
      continue;
    v.closeState = buf[RecHead::State];
    if (!l.error.empty() &&
        !Find(l.server, l.group, RecType::Numeric, l.error, kRecordHeaderSize, buf, &v.errorIndex))
      continue;
    valves.push_front(v);
  }
  return valves;
}

void ControlValve(Valve& v) {
  const char* server = v.names.server.c_str();
  std::vector<uint8_t> buf;
  uint16_t index = 0;
  // A missing value never drives a valve: the valve waits for the next period.
  if (!Find(v.names.server, v.names.group, RecType::Numeric, v.names.setpoint, kNumericRead, buf,
            &index))
    return;
  double p = ReadNumeric(server, v.positionIndex);
  if (p == NO_NUMERIC_VALUE) return;
  v.setpoint = F64(buf, RecHead::Value);
  v.deadBand = F64(buf, NumericRec::DeadBand);
  v.position = p;

  // What is sent is remembered, carried out or not: a refused control has raised its own
  // failed-control alarm, and sending it again every period would raise another each time
  // and, with an I/O server that does not answer, hold every other valve behind its time-out.
  // The outputs are sent again when the valve is next asked to move otherwise.
  auto drive = [&](int open, int close) {
    if (v.openState == open && v.closeState == close) return;
    v.openState = open;
    v.closeState = close;
    // The output being switched off goes first; one that could not be switched off keeps the
    // other from being switched on, so both are never on together.
    if (open) {
      if (SetOutput(v, v.closeIndex, 0)) SetOutput(v, v.openIndex, 1);
    } else {
      bool off = SetOutput(v, v.openIndex, 0);
      if (!close || off) SetOutput(v, v.closeIndex, close);
    }
  };
  switch (ValveDirection(v.setpoint, v.deadBand, v.position)) {
    case 1: drive(1, 0); break;
    case -1: drive(0, 1); break;
    default: drive(0, 0); break;
  }

  if (v.errorIndex) {
    double e = v.position - v.setpoint;
    if (!(e == v.lastError) && DbWriteStored(WriteRawNumeric(server, v.errorIndex, e)))
      v.lastError = e;
  }
}

int ValveCtlMain(int argc, char** argv) {
  GszAppName = kValveCtlName;
  std::string file = kValveCtlConfigFile;
  double period = 1.0;
  int opt;
  while ((opt = getopt(argc, argv, ":f:r:")) != -1) {
    switch (opt) {
      case 'f': file = optarg; break;
      case 'r': period = std::atof(optarg); break;
      default: break;
    }
  }
  if (!(period > 0)) period = 1.0;
  sched_param sp{};
  sp.sched_priority = kOwnPriority;
  sched_setscheduler(0, SCHED_RR, &sp);  // refused without privileges: normal priority then

  if (!DefaultServerAttach(64000)) {
    std::string text = Text(kMsgNoServer);
    FaultLog(kValveCtlName, text.empty() ? "Failed attach to Zarn server" : text.c_str());
    return -1;
  }
  if (!std::getenv("SRVRNAME")) {
    std::fprintf(stderr, "Unable to read server environment variable \n");
    return -1;
  }
  InstallControlManager();

  std::string path = std::string(SystemDataPath()) + "/" + file;
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) {
    FaultLog(kValveCtlName, MsgWithArgs(Text(kMsgNoFile).c_str(), {path.c_str()}).c_str());
    std::string stopped = Text(kMsgStopped);
    FaultLog(kValveCtlName, stopped.c_str());
    return -1;
  }
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  std::fclose(f);
  std::list<Valve> valves = LoadValves(ParseValveConfig(text));

  const timespec pause{time_t(period), long((period - double(time_t(period))) * 1e9)};
  for (;;) {
    for (Valve& v : valves) ControlValve(v);
    timespec left = pause;
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
}
