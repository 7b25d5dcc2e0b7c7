// Record requests through the client library against a running Zarn (with its historian
// writer and reader), each beside a raw SOCK_SEQPACKET ping-pong of the same message sizes:
//  - read by index (request 7, 68 bytes of a numeric record): median round trip and the
//    ratio to the raw ping-pong (target: at most 1.5);
//  - whole-head writes by index (request 9) with alarm processing and historian feed:
//    requests per second, beside the raw ping-pong rate;
//  - a meter's readings through the value processing of a counter accumulator (a locked read
//    and the record written back): readings per second.
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/raw_pingpong.h"
#include "client/DatabaseMsgHeader.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "client/valproc.h"
#include "platform/ipc/ipc.h"

namespace {

constexpr const char* kServer = "B1";
constexpr size_t kReadRequest = 32, kReadReply = 32 + 68;
constexpr size_t kWriteRequest = 32 + 68, kWriteReply = 16;

pid_t g_zarn = -1;
bench::RawPingPong g_raw;
int g_index = 0;
int g_counter = 0;  // a counter accumulator
double g_stamp = 1.6e9;

// A configuration tree of its own, the server started on it, the library attached.
bool StartZarn(const std::string& dir) {
  std::string conf = dir + "/conf", mvr = dir + "/mvr";
  for (const std::string& d : {conf, conf + "/Database", conf + "/System", mvr, mvr + "/default"})
    mkdir(d.c_str(), 0700);
  std::ofstream(mvr + "/default/RecTypes.dat") << "Numeric,1,480,14\nAccumulator,4,480,14\n";
  if (symlink(DOVREL_BIN_DIR, (mvr + "/bin").c_str()) != 0) return false;
  setenv("CONFPATH", conf.c_str(), 1);
  setenv("MVRPATH", mvr.c_str(), 1);
  setenv("SRVRNAME", kServer, 1);
  setenv("SRVRLIST", "", 1);
  setenv("MVRNODE", "1", 1);
  setenv("DOVREL_NODENAME", "node1", 1);
  g_zarn = fork();
  if (g_zarn == 0) {
    bench::DieWithParent();
    std::string path = std::string(DOVREL_BIN_DIR) + "/Zarn";
    execl(path.c_str(), "Zarn", "-d", "-E", static_cast<char*>(nullptr));
    _exit(127);
  }
  setenv("SRVRLIST", (std::string(kServer) + ",[1]/net/node1").c_str(), 1);
  for (int i = 0; i < 500; ++i) {
    if (ClientServerAttach(64000, kServer) && GetHistState(kServer, 50) == 0) break;
    usleep(20000);
  }
  // A historised numeric record with alarm limits.
  std::vector<uint8_t> img(480, 0);
  DbPutU16(img.data(), 2, 1);
  DbPutU32(img.data(), 20, 0x800);
  DbPutF64(img.data(), 352, 90);   // high-high
  DbPutF64(img.data(), 360, 80);   // high
  ZarnQuery(1, kServer, "BENCH", 0, nullptr, nullptr, nullptr, 0, 0, nullptr);
  ZarnQuery(2, kServer, "BENCH", 1, nullptr, nullptr, nullptr, 0, 0, nullptr);
  uint16_t index = 0;
  if (ZarnQuery(8, kServer, "BENCH", 1, "FLOW", &index, nullptr, 480, 0, img.data()) != 1)
    return false;
  g_index = index;
  std::vector<uint8_t> acc(480, 0);
  DbPutU16(acc.data(), 2, 4);
  DbPutU16(acc.data(), 264, 1);     // counter
  DbPutF64(acc.data(), 444, 1e12);  // wrap value
  ZarnQuery(2, kServer, "BENCH", 4, nullptr, nullptr, nullptr, 0, 0, nullptr);
  index = 0;
  if (ZarnQuery(8, kServer, "BENCH", 4, "METER", &index, nullptr, 480, 0, acc.data()) != 1)
    return false;
  g_counter = index;
  return true;
}

void BM_ReadByIndex(benchmark::State& state) {
  for (auto _ : state) {
    uint16_t idx = uint16_t(g_index);
    if (CSQuery(7, kServer, nullptr, 1, nullptr, &idx, nullptr, 68, nullptr) != 1)
      state.SkipWithError("read");
  }
}
BENCHMARK(BM_ReadByIndex)->Repetitions(9)->ReportAggregatesOnly(true)->MinTime(0.2);

void BM_RawReadSizes(benchmark::State& state) {
  for (auto _ : state)
    if (!g_raw.Exchange(kReadRequest, kReadReply)) state.SkipWithError("raw");
}
BENCHMARK(BM_RawReadSizes)->Repetitions(9)->ReportAggregatesOnly(true)->MinTime(0.2);

void BM_WriteHeadByIndex(benchmark::State& state) {
  std::vector<uint8_t> head(68, 0);
  DbPutU16(head.data(), 0, uint16_t(g_index));
  DbPutU16(head.data(), 2, 1);
  int n = 0;
  for (auto _ : state) {
    // A new value and time stamp each time: past the dead band and the minimum interval, so
    // every write is fed to the historian; every tenth crosses the high limit (an alarm).
    g_stamp += 0.3;
    DbPutF64(head.data(), 4, g_stamp);
    DbPutF64(head.data(), 12, (++n % 10 == 0) ? 85.0 + n % 3 : double(n % 50));
    DbPutU32(head.data(), 20, 0x800 | ((n % 10 == 0) ? 0x1 | 0x2 | 0x4 | 0x2000000 : 0));
    uint16_t idx = uint16_t(g_index);
    int status = CSQuery(9, kServer, nullptr, 1, nullptr, &idx, nullptr, 68, head.data());
    if (status != 1) state.SkipWithError(("write status " + std::to_string(status)).c_str());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteHeadByIndex)->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.5);

void BM_CounterReading(benchmark::State& state) {
  static double reading = 123456;
  for (auto _ : state) {
    reading += 3;
    g_stamp += 0.3;
    if (ProcessData(g_counter, 4, std::time_t(g_stamp), 0, &reading, 0) != 1)
      state.SkipWithError("ProcessData");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CounterReading)->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.5);

void BM_RawWriteSizes(benchmark::State& state) {
  for (auto _ : state)
    if (!g_raw.Exchange(kWriteRequest, kWriteReply)) state.SkipWithError("raw");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawWriteSizes)->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
  char dir[] = "/tmp/dovrel-recbench.XXXXXX";
  if (!mkdtemp(dir)) return 1;
  if (!getenv("DOVREL_RUNDIR")) setenv("DOVREL_RUNDIR", (std::string(dir) + "/run").c_str(), 1);
  g_raw.Start();
  if (!StartZarn(dir)) {
    std::fprintf(stderr, "records_bench: the server did not come up\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double read = reporter.medians["BM_ReadByIndex"], raw = reporter.medians["BM_RawReadSizes"];
  double write = reporter.medians["BM_WriteHeadByIndex"];
  double rawWrite = reporter.medians["BM_RawWriteSizes"];
  std::printf("\nread by index (7): %.0f ns, raw SOCK_SEQPACKET %.0f ns, ratio %.2f (target <= 1.50)\n",
              read, raw, raw > 0 ? read / raw : 0.0);
  std::printf("whole-head write by index (9) with alarms and historian: %.0f requests/s, "
              "raw ping-pong %.0f/s\n",
              write > 0 ? 1e9 / write : 0.0, rawWrite > 0 ? 1e9 / rawWrite : 0.0);
  double counter = reporter.medians["BM_CounterReading"];
  std::printf("counter accumulator readings through value processing: %.0f readings/s\n",
              counter > 0 ? 1e9 / counter : 0.0);
  g_raw.Stop();
  kill(g_zarn, SIGTERM);
  waitpid(g_zarn, nullptr, 0);
  usleep(600000);  // its historian tasks end with it
  std::filesystem::remove_all(dir);
  benchmark::Shutdown();
  return 0;
}
