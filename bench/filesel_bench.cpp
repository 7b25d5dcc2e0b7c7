// The file selector's refill on a large directory: a directory of a few thousand files (names in
// ASCII, in CP866 and in UTF-8, a tenth of them subdirectories) opened in a selector again and
// again, as a program does when it shows the directory afresh. Prints the median refill time.
//
//   filesel_bench [files [refills [ascii]]]   (default 5000 files, 21 refills after 2 to warm up;
//                                              ascii: every name in ASCII)
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "platform/gui/widgets.h"

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int refills = argc > 2 ? std::atoi(argv[2]) : 21;
  char pattern[] = "/tmp/filesel_benchXXXXXX";
  const std::string dir = mkdtemp(pattern);
  const bool ascii = argc > 3 && std::string(argv[3]) == "ascii";
  const char* kinds[3] = {"file", ascii ? "pump" : "\x8d\xa0\xe1\xae\xe1" /* CP866 */,
                          ascii ? "boiler" : "Котёл" /* UTF-8 */};
  for (int i = 0; i < files; ++i) {
    const std::string name = dir + "/" + kinds[i % 3] + std::to_string(i);
    if (i % 10 == 0) {
      mkdir(name.c_str(), 0755);
    } else if (FILE* f = std::fopen((name + ".dial").c_str(), "w")) {
      std::fputs("1", f);
      std::fclose(f);
    }
  }
  if (PtInit("filesel_bench") != 0) return 1;
  PhDim_t dim{600, 400};
  PtArg_t a[1];
  PtSetArg(&a[0], Pt_ARG_DIM, &dim, 0);
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
  PtWidget_t* sel = PtCreateWidget(PtFileSel, win, 1, a);
  PtSetResource(sel, Pt_ARG_FS_TREE_ROOT, dir.c_str(), 0);
  PtSetResource(sel, Pt_ARG_FS_FILE_SPEC, "*.dial", 0);
  PtRealizeWidget(win);
  std::vector<double> times;
  for (int i = 0; i < refills + 2; ++i) {
    const auto start = bench::Clock::now();
    PtSetResource(sel, Pt_ARG_FS_ROOT_DIR, dir.c_str(), 0);
    PtProcessPending();
    if (i >= 2) times.push_back(bench::Ms(start, bench::Clock::now()));
  }
  std::printf("filesel refill of %d entries: median %.2f ms\n", files, bench::Median(times));
  PtDestroyWidget(win);
  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
