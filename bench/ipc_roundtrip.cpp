// Round trip of a 64-byte request and a 64-byte reply: through platform/ipc (name_open, MsgSend;
// the server in MsgReceive/MsgReply) against a raw SOCK_SEQPACKET ping-pong of the same sizes.
// Prints both medians and their ratio; the target is a ratio of at most 1.3.
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/raw_pingpong.h"
#include "platform/ipc/ipc.h"

namespace {

constexpr size_t kSize = 64;
constexpr const char* kName = "bench/echo";

pid_t g_ipc_server = -1;
int g_coid = -1;
bench::RawPingPong g_raw;

void StartIpcServer() {
  g_ipc_server = fork();
  if (g_ipc_server == 0) {
    bench::DieWithParent();
    name_attach_t* att = name_attach(nullptr, kName, 0);
    if (!att) _exit(1);
    char buf[IPC_MAX_MESSAGE];
    for (;;) {
      int rcvid = MsgReceive(att->chid, buf, sizeof buf, nullptr);
      if (rcvid > 0) MsgReply(rcvid, 0, buf, kSize);
    }
  }
  for (int i = 0; i < 500 && g_coid <= 0; ++i) {
    g_coid = name_open(kName, 0);
    if (g_coid <= 0) usleep(10000);
  }
  if (g_coid <= 0) {
    fprintf(stderr, "ipc_roundtrip: the ipc server did not come up\n");
    exit(1);
  }
}

void BM_IpcRoundTrip(benchmark::State& state) {
  char req[kSize] = {1}, rep[kSize];
  for (auto _ : state) {
    if (MsgSend(g_coid, req, sizeof req, rep, sizeof rep) != 0) state.SkipWithError("MsgSend");
  }
}
BENCHMARK(BM_IpcRoundTrip)->Repetitions(9)->ReportAggregatesOnly(true)->MinTime(0.2);

void BM_RawSeqpacketRoundTrip(benchmark::State& state) {
  for (auto _ : state)
    if (!g_raw.Exchange(kSize, kSize)) state.SkipWithError("raw");
}
BENCHMARK(BM_RawSeqpacketRoundTrip)->Repetitions(9)->ReportAggregatesOnly(true)->MinTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  char dir[] = "/tmp/dovrel-bench.XXXXXX";
  if (!getenv("DOVREL_RUNDIR")) {
    if (!mkdtemp(dir)) return 1;
    setenv("DOVREL_RUNDIR", (std::string(dir) + "/run").c_str(), 1);
  }
  StartIpcServer();
  g_raw.Start();
  benchmark::Initialize(&argc, argv);
  bench::MedianReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ipc = reporter.medians["BM_IpcRoundTrip"];
  double raw = reporter.medians["BM_RawSeqpacketRoundTrip"];
  printf("\nmedian round trip: ipc %.0f ns, raw SOCK_SEQPACKET %.0f ns, ratio %.2f (target <= 1.30)\n",
         ipc, raw, raw > 0 ? ipc / raw : 0.0);
  name_close(g_coid);
  g_raw.Stop();
  kill(g_ipc_server, SIGKILL);
  waitpid(g_ipc_server, nullptr, 0);
  // The servers were killed, so their files remain: remove the private run directory.
  if (dir[sizeof dir - 2] != 'X') std::filesystem::remove_all(dir);
  benchmark::Shutdown();
  return 0;
}
