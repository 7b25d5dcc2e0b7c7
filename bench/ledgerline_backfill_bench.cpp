// The historian writer taking a back-fill: an hour of 1-second samples of one record sent older
// than the one sample its day file holds (each goes before it), as a field device that was
// cut off sends its buffer when it comes back; beside it the same hour sent in time order.
// Timed from the first sample sent until the writer, ended as the server ends it, has stored
// and synced them all (its end writes out what it holds). Target: the back-fill within a few
// times the in-order hour.
//   ledgerline_backfill_bench [runs] [samples]
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "client/ByteOrder.h"
#include "outside/Ledgerline/histfile.h"
#include "outside/Ledgerline/ledgerline_feed.h"
#include "platform/ipc/ipc.h"
#include "platform/testsupport/testsupport.h"

namespace {

using dovrel::test::BinPath;
using dovrel::test::Child;
using dovrel::test::TempDir;

constexpr uint16_t kIndex = 12, kType = 1;

// One run: milliseconds until all samples are stored, or -1 when they were not.
double Run(int samples, bool backFill) {
  TempDir tmp;
  const double t0 = ledgerline_feed::Morning();
  const std::string day = tmp / ("conf/History/" + histfile::DayName(t0));
  for (const std::string& dir : {tmp / "conf", tmp / "conf/History", day}) mkdir(dir.c_str(), 0755);
  const std::string file = day + "/" + histfile::FileName(kIndex, kType);
  // The sample the day file holds: after the back-filled hour, or before the in-order one.
  std::string held(histfile::kSampleSize, '\0');
  LePutF64(held.data(), 0, backFill ? t0 + samples : t0 - 1);
  if (!dovrel::test::WriteFile(file, held)) return -1;
  Child writer(BinPath("Ledgerline"), {}, {"CONFPATH=" + tmp / "conf", "SRVRNAME=T1"});
  if (!writer.ok() || !dovrel::test::WaitForName("MVRHDQ", 10000)) return -1;
  const int coid = name_open("MVRHDQ", 0);
  if (coid <= 0) return -1;
  const auto start = bench::Clock::now();
  for (int i = 0; i < samples; ++i) {
    // A full queue answers 0: the sample is sent again, as the server's writer would be told.
    while (ledgerline_feed::SendSample(coid, kIndex, kType, t0 + i, double(i)) == 0) usleep(1000);
  }
  writer.Signal(SIGTERM);
  const int code = writer.Wait(600000);
  const auto end = bench::Clock::now();
  ConnectDetach(coid);
  struct stat st{};
  if (code != 0 || stat(file.c_str(), &st) != 0 ||
      size_t(st.st_size) != size_t(samples + 1) * histfile::kSampleSize)
    return -1;
  return bench::Ms(start, end);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 3;
  const int samples = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 3600;
  dovrel::test::RunDir run;
  for (bool backFill : {false, true}) {
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
      const double t = Run(samples, backFill);
      if (t < 0) {
        std::fprintf(stderr, "ledgerline_backfill_bench: the samples were not all stored\n");
        return 1;
      }
      ms.push_back(t);
    }
    std::printf("%-9s %d samples stored: median %.1f ms of %d runs\n",
                backFill ? "back-fill" : "in order", samples, bench::Median(ms), runs);
  }
  return 0;
}
