// A year of history in one report: a tree with a year of hourly history of 5 numeric points
// (made up beforehand, in the historian's own files), the real server and historian reader,
// and a form YEAR: per point the year's mean, maximum and minimum, and the daily values (365
// lines, five columns side by side over six pages) with a calculation averaging each column.
// Measured: ReportView -F YEAR -U -f -n 1 from start to exit. Baseline, in the same run: a bare
// client process (start, attach, exit) making the same history reads and walking every sample.
// Target: at most 2x the baseline.
//   report_year [runs]      (REPORT_YEAR_KEEP=<dir>: a copy of one report is left in <dir>)
#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/histnav.h"
#include "client/histread.h"
#include "client/serverlist.h"
#include "demo/testing/histgen.h"
#include "platform/testsupport/testsupport.h"
#include "report/form/form.h"
#include "demo/testing/report_plant.h"

namespace {

constexpr const char* kServer = "YR";
constexpr int kPoints = 5;
constexpr int kYear = 365 * 86400;
const char* const kNames[kPoints] = {"P1", "P2", "P3", "P4", "P5"};

// The reads of one point as ReportView makes them; the sum of every sample's value.
double ReadLikeTheReport(int index, time_t start, time_t end, long* samples) {
  double sum = 0;
  auto walk = [&](int count, int step) {
    HistExportBuffer* b = HistExportByIndex(nullptr, index, 1, start, end, count, step);
    int left = count;
    while (b) {
      const int n = std::min(int(b->returned), HistSampleCapacity(b));
      for (int i = 0; i < n; ++i) sum += HistExpSample(b, i)->value;
      *samples += n;
      left -= n;
      if (HistExpStatus(b) != HIST_STATUS_MORE || (count && left <= 0)) break;
      HistExportBuffer* next = dHistExportByIndex(nullptr, index, 1, b->start, double(end),
                                                  count ? left : 0, count ? step : 0,
                                                  b->continuation, HIST_FLAG_NORMAL);
      std::free(b);
      b = next;
    }
    std::free(b);
  };
  for (int mode = 0; mode < 3; ++mode) walk(0, 0);  // mean, maximum, minimum
  walk(365, 86400);                                  // the daily lines
  return sum;
}

int Baseline() {
  if (!ClientServerAttach(64000, kServer)) return 1;
  const time_t end = std::time(nullptr), start = end - kYear;
  long samples = 0;
  double sum = 0;
  for (int i = 1; i <= kPoints; ++i) sum += ReadLikeTheReport(i, start, end, &samples);
  std::printf("baseline: %ld samples, sum %.1f\n", samples, sum);
  return samples > 0 ? 0 : 1;
}

// The form YEAR: titles hold the year's figures, the body the daily values, the subtitle the
// column means.
ReportForm YearForm() {
  ReportForm form;
  form.header.NUM_PAGE = 5;
  form.header.Title_lines = 4;
  form.header.REPORT_PAGE = 66;
  form.header.Subtitle_lines = 1;
  form.header.LEN_STRING = 128;
  const FormHeader& h = form.header;
  for (int p = 0; p < kPoints; ++p) {
    const uint8_t col = uint8_t(1 + 24 * p);
    auto item = [&](int dt, int line, int mode) {
      FormItem it;
      dyn_header& d = it.head;
      d.dt = dt;
      d.y = int16_t(line);
      d.column = col;
      d.x = int16_t(ColumnOffset(h.Font, col));
      d.db_type = 1;
      d.index = int16_t(p + 1);
      std::snprintf(d.group, sizeof d.group, "YEAR");
      std::snprintf(d.tag, sizeof d.tag, "%s", kNames[p]);
      d.width = 8;
      d.prec = 2;
      d.interval = kYear;
      d.period = mode == 0 ? 86400 : 3600;
      d.typSampl = uint8_t(mode);
      d.typHist = 1;
      d.dMask = mode == 0 ? 2 : 0;
      d.tMask = 255;
      d.sSec = d.sMin = d.sHour = d.sDay = d.sMon = d.sYear = 255;
      form.items.push_back(it);
      return &form.items.back();
    };
    item(hvalue_dyn, TitleLine(h, 0, 0), 4);
    item(hvalue_dyn, TitleLine(h, 0, 1), 2);
    item(hvalue_dyn, TitleLine(h, 0, 2), 3);
    item(hvalue_dyn, BodyLine(h, 0, 0), 0);
    // The mean of the column's daily values.
    FormItem* calc = item(calc_dyn, SubtitleLine(h, 5, 0), 0);
    calc->head.column = uint8_t(col + 10);
    calc->head.x = int16_t(ColumnOffset(h.Font, col + 10));
    calc_entry op{}, range{};
    op.cop = 16;
    range.cop = 2;
    const int16_t r[3] = {col, 0, 364};
    std::memcpy(range.operand, r, sizeof r);
    calc->entries = {op, range};
    calc->head.count = 2;
  }
  return form;
}

double Seconds(const std::chrono::steady_clock::time_point& t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--baseline") == 0) return Baseline();
  const int runs = argc == 2 ? std::max(1, std::atoi(argv[1])) : 5;
  dovrel::test::RunDir run;
  dovrel::test::TempDir tmp;
  std::string plant = "group YEAR\n";
  for (const char* n : kNames)
    plant += std::string("N ") + n + " desc=\"" + n + "\" value=50 eu=0,100 prec=2 hist=1\n";
  dovrel::test::ReportPlant tree(tmp.path(), plant, kServer);
  if (!tree.ok()) {
    std::fprintf(stderr, "report_year: the tree could not be laid out\n");
    return 1;
  }
  const double now = std::floor(double(std::time(nullptr)) / 3600) * 3600;
  std::string error;
  for (int i = 1; i <= kPoints; ++i) {
    auto samples = histgen::DailyCycle(now - kYear - 86400, now, 3600, 40.0 + 5 * i, 10, 2,
                                       uint32_t(i));
    if (!histgen::WriteHistory(tree.conf() + "/History", uint16_t(i), 1, samples, &error)) {
      std::fprintf(stderr, "report_year: %s\n", error.c_str());
      return 1;
    }
  }
  if (WriteForm(tree.conf().c_str(), "YEAR", YearForm(), &error) != 0) {
    std::fprintf(stderr, "report_year: %s\n", error.c_str());
    return 1;
  }
  if (!tree.Start()) {
    std::fprintf(stderr, "report_year: the server does not answer\n");
    return 1;
  }
  auto timed = [](const std::string& program, const std::vector<std::string>& args) {
    auto t0 = std::chrono::steady_clock::now();
    dovrel::test::Child c(program, args);
    int code = c.Wait(120000);
    double s = Seconds(t0);
    if (code != 0) std::fprintf(stderr, "report_year: %s ended with %d\n", program.c_str(), code);
    return code == 0 ? s : -1.0;
  };
  if (const char* keep = std::getenv("REPORT_YEAR_KEEP")) {
    dovrel::test::Child c(dovrel::test::BinPath("ReportView"), {"-F", "YEAR", "-U", "-f", "-n", "1"});
    c.Wait(120000);
    std::system((std::string("cp -r ") + tree.conf() + "/Reports_1/rg " + keep).c_str());
  }
  std::vector<double> report, baseline;
  for (int r = 0; r < runs; ++r) {
    baseline.push_back(timed(argv[0], {"--baseline"}));
    report.push_back(
        timed(dovrel::test::BinPath("ReportView"), {"-F", "YEAR", "-U", "-f", "-n", "1"}));
    if (baseline.back() < 0 || report.back() < 0) return 1;
  }
  const double b = Median(baseline), v = Median(report);
  std::printf("report_year: ReportView %.3f s, bare client with the same reads %.3f s, "
              "ratio %.2f (target at most 2), median of %d\n",
              v, b, v / b, runs);
  return 0;
}
