// EventBoard reading on at the size of a busy day: a batch of 140 events read from the event
// reader, formatted and appended to a list already holding 60,000 (the list widget included),
// against the server on a day file of 70,000 events.
// Target: under 100 ms a batch (median). Exits 1 when it is missed.
//
//   eventboard_bench [batches]   (default 15)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "admin/EventBoard/eventboard.h"
#include "client/paths.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"

int main(int argc, char** argv) {
  int batches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  dovrel::test::RunDir run;
  dovrel::test::TempDir tree;
  DemoServer server;
  std::string problem = server.Start(DOVREL_SOURCE_DIR, tree.path());
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  // 2 March 2009, 70,000 alarm events a second apart from midnight on.
  struct tm day{};
  day.tm_year = 109, day.tm_mon = 2, day.tm_mday = 2, day.tm_isdst = -1;
  double midnight = double(std::mktime(&day));
  std::vector<AlarmEventRecord> events(70000);
  for (size_t i = 0; i < events.size(); ++i) {
    AlarmEventRecord& e = events[i];
    e.kind = AlarmKind::RecordAlarm;
    e.index = uint16_t(1 + i % 500);
    e.recordType = 1;
    e.timeStamp = midnight + double(i);
    e.value = 100.0 + double(i % 50);
    e.flags = i % 3 ? 0x2 : 0x6;
    e.colour = 0xFF0000;
    e.level = 2;
    std::snprintf(e.body.alarm.group, sizeof e.body.alarm.group, "BOILER");
    std::snprintf(e.body.alarm.record, sizeof e.body.alarm.record, "TAG_%zu", i % 500);
    std::snprintf(e.body.alarm.units, sizeof e.body.alarm.units, "degC");
  }
  std::string bytes(reinterpret_cast<const char*>(events.data()), events.size() * sizeof events[0]);
  if (!dovrel::test::WriteFile(std::string(EventDataPath()) + "/090302", bytes)) return 1;
  char arg0[] = "eventboard_bench";
  char* args[] = {arg0, nullptr};
  PtInit(arg0);
  if (InitDisp(1, args) != 0) return 1;
  PtCreateDvlListClass();
  PtWidget_t* window = PtCreateWidget(PtWindow, nullptr, 0, nullptr);
  PhDim_t dim{900, 500};
  PtSetResource(window, Pt_ARG_DIM, &dim, 0);
  EventListWidget_g = PtCreateWidget(PtDvlList, window, 0, nullptr);
  PtSetResource(EventListWidget_g, Pt_ARG_DIM, &dim, 0);
  PtRealizeWidget(window);
  std::snprintf(GszFileName, sizeof GszFileName, "02.03.09");
  init_event_var();
  while (nTotalEventCount < 60000 && !EndEv) BuildEventList(0);
  std::vector<double> ms;
  for (int b = 0; b < batches && !EndEv; ++b) {
    auto start = std::chrono::steady_clock::now();
    BuildEventList(0);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    PtTestWait(1);
  }
  if (ms.empty()) return 1;
  std::sort(ms.begin(), ms.end());
  double median = ms[ms.size() / 2];
  std::printf("batch of %d events onto %u listed: median %.2f ms, max %.2f ms\n", kEventBatch,
              nTotalEventCount, median, ms.back());
  return median < 100.0 ? 0 : 1;
}
