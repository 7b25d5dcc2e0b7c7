// History items: the stored history of a point over a time window, one line per sample or one
// line with the window's maximum, minimum or mean. The history comes from the historian in
// answers of at most a bufferful; a read that goes on continues where the last answer stopped.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/histnav.h"
#include "client/histread.h"
#include "client/RecordHeader.h"
#include "client/records.h"
#include "client/timestamp.h"
#include "platform/gui/image.h"
#include "report/display/reportview.h"
#include "report/display/src/view_internal.h"

namespace {

constexpr const char* NO_DATA = "нет данных";
constexpr const char* Error_Data_Line = "Ошибка Данных";
constexpr long kDataColor = 0x603600;
constexpr int kLogical = 2, kAccumulator = 4;

// Whether the historian answered the export: all samples of the window, or a part and more to
// follow.
bool Answered(const HistExportBuffer* b) {
  int status = HistExpStatus(b);
  return status == 1 || status == HIST_STATUS_MORE;
}

// One read of the item's window, answer by answer. The buffer is the last answer received.
class WindowRead {
 public:
  WindowRead(const dyn_header& d, int index, time_t end) : d_(d), index_(index), end_(end) {}
  ~WindowRead() { std::free(b_); }
  WindowRead(const WindowRead&) = delete;
  WindowRead& operator=(const WindowRead&) = delete;

  // The first answer from start; false when the export failed.
  bool First(time_t start, int count, int step) {
    Take(HistExportByIndex(nullptr, index_, d_.db_type, start, end_, count, step));
    return b_ != nullptr;
  }
  // The next answer when the last one said more follow; false when none follows or it failed
  // (failed() tells which). An answer without samples ends the read: it would not move on.
  bool Next(int count, int step) {
    if (!b_ || HistExpStatus(b_) != HIST_STATUS_MORE || b_->returned <= 0) return false;
    uint32_t flags = b_->historian == 2 ? HIST_FLAG_FAST : HIST_FLAG_NORMAL;
    Take(dHistExportByIndex(nullptr, index_, d_.db_type, b_->start, double(end_), count,
                            double(step), b_->continuation, flags));
    return b_ != nullptr;
  }
  bool failed() const { return b_ == nullptr; }
  // Whether the last export failed for the historian or the server (no answer, busy, a send
  // that failed, an answer with an error), not for the point or the window: there may be data
  // that was not read, which is no "no data".
  bool error() const {
    if (!b_)
      return HistErrno != HIST_ERR_NOT_FOUND && HistErrno != HIST_ERR_NOT_HISTORISED &&
             HistErrno != HIST_ERR_BAD_TIME;
    return !Answered(b_);
  }
  // The samples of the last answer; an accumulator's only those of the item's period.
  const std::vector<const HistSample*>& samples() const { return samples_; }
  int K() const { return static_cast<int>(samples_.size()); }

 private:
  void Take(HistExportBuffer* b) {
    std::free(b_);
    b_ = b;
    samples_.clear();
    if (!b_ || !Answered(b_)) return;
    b_->accuMarker = static_cast<uint8_t>(d_.subtyp & 0xFF);
    int n = std::min(static_cast<int>(b_->returned), HistSampleCapacity(b_));
    for (int i = 0; i < n; ++i) {
      const HistSample* s = HistExpSample(b_, i);
      if (d_.db_type != kAccumulator || s->status == b_->accuMarker) samples_.push_back(s);
    }
  }

  const dyn_header& d_;
  int index_;
  time_t end_;
  HistExportBuffer* b_ = nullptr;
  std::vector<const HistSample*> samples_;
};

// The line of one sample: date and time parts of shown (whole seconds), the milliseconds of
// the sample's own time, then the state text or the value.
std::string SampleLine(const dyn_header& d, double shown, const HistSample* s, double value,
                       rpt_point* point) {
  // Rounded, as the stamp was made: most f64 stamps lie just below their millisecond.
  int ms = s ? TimeStamp2MSec(s->time) : 0;
  std::string text = DateTimeParts(d, std::floor(shown), ms, &point->date_len, &point->time_len);
  if (d.db_type == kLogical) {
    int state = s ? s->state : -1;
    std::string state_text;
    if (state >= 0 && state <= static_cast<int>(LogicalRec::MaxState))
      state_text = CutText(LogicalRec::StateText(static_cast<size_t>(state)), 20, d.width);
    point->value = static_cast<float>(state);
    return text + " " + state_text;
  }
  point->value = static_cast<float>(value);
  return text + Number(d, value);
}

double ValueOf(const dyn_header& d, const HistSample* s) {
  return d.db_type == kLogical ? double(s->state) : s->value;
}

// Whether the line after line is one the report has: a body line of an existing page.
bool LineExists(int line) {
  return line >= 0 && line < Page_border && line < kMaxLines && Parent_wdg[line] != nullptr;
}

// Adds pages until page index last exists; false when adding was refused.
bool PagesUpTo(int last) {
  while (NUM_PAGE < last)
    if (addpage() != 0) return false;
  return true;
}

// The data error line of an item below its line; a dump gets the page the line needs.
void DataErrorAfter(const dyn_header& d, int line) {
  if (d.typSampl == 1) PagesUpTo((line + 1) / REPORT_PAGE);
  if (!LineExists(line + 1)) return;
  rpt_point point{d.column, d.x, 0.0f, 0, 0, 0};
  ItemLabel(line + 1, d, Error_Data_Line, false, Pg_TRANSPARENT, point, kDataColor);
}

int CeilDiv(long a, long b) { return static_cast<int>((a + b - 1) / b); }

// The further lines of a periodic or dump item after its own line. The first sample of the
// current answer is already shown.
void FurtherLines(const dyn_header& d, WindowRead& read, int wanted) {
  const bool dump = d.typSampl == 1;
  int line = d.y, k = 1;
  for (;;) {
    for (; k < read.K(); ++k) {
      if (!LineExists(line + 1)) {
        if (!dump && DISPL)
          PtNotice(window, nullptr, nullptr, nullptr, "??????", "dutchs10b", "&Ok!", nullptr, 0);
        return;
      }
      ++line;
      const HistSample* s = read.samples()[static_cast<size_t>(k)];
      rpt_point point{d.column, d.x, 0.0f, 0, 0, 0};
      std::string text = SampleLine(d, s->time, s, ValueOf(d, s), &point);
      if (dump) point.date_len = point.time_len = 0;
      ItemLabel(line, d, text, false, Pg_TRANSPARENT, point);
    }
    if (!dump) {
      wanted -= read.K();
      if (wanted <= 0) return;
    }
    if (!read.Next(dump ? 0 : wanted, dump ? 0 : d.period) || read.K() == 0) {
      // A later answer that failed leaves the list cut short: the line after it says so,
      // or the report would pass for whole.
      if (read.failed() || read.error()) DataErrorAfter(d, line);
      return;
    }
    // Pages that the refusal leaves out end the item at their first line.
    if (dump) PagesUpTo((line + read.K()) / REPORT_PAGE);
    k = 0;
  }
}

// The line of an item whose window gave no sample, or whose read failed: a data error when
// samples had been counted or the historian failed.
void NoDataLine(const dyn_header& d, bool error) {
  rpt_point point{d.column, d.x, 0.0f, 0, 0, 0};
  ItemLabel(d.y, d, error ? Error_Data_Line : NO_DATA, false, Pg_TRANSPARENT, point,
            kDataColor);
}

// Modes 2 to 4 over every sample of the window: the first sample of the largest (smallest)
// value, or the mean.
void Aggregate(const dyn_header& d, WindowRead& read, time_t start) {
  const int mode = d.typSampl;
  long count = 0;
  double mean = 0;
  HistSample best{};
  double best_value = 0, first_time = 0;
  bool ok = read.First(start, 0, 0);
  while (ok) {
    for (const HistSample* s : read.samples()) {
      double v = ValueOf(d, s);
      // A sample that holds no number has no place in an extreme or a mean: taken, it made
      // the extreme depend on where it lay and the mean no number at all.
      if (std::isnan(v)) continue;
      if (count == 0) first_time = s->time;
      // A logical point's extremes stay on its first sample.
      bool better = count == 0 || (d.db_type != kLogical &&
                                   (mode == 2 ? v > best_value : mode == 3 && v < best_value));
      if (better) {
        best = *s;
        best_value = v;
      }
      // The mean kept as it goes, not as a sum: values near the largest ones a double holds
      // would overflow a sum where their mean does not.
      ++count;
      mean += (v - mean) / double(count);
    }
    if (!read.Next(0, 0)) break;
  }
  if (read.failed() || read.error() || count == 0) {
    NoDataLine(d, count != 0 || read.error());
    return;
  }
  rpt_point point{d.column, d.x, 0.0f, 1, 0, 0};
  std::string text;
  if (mode == 4) text = SampleLine(d, first_time, nullptr, mean, &point);
  else text = SampleLine(d, best.time, &best, best_value, &point);
  ItemLabel(d.y, d, text, false, Pg_TRANSPARENT, point);
}

}  // namespace

void HistoryItem(const dyn_header& d, int index) {
  const time_t now = time(nullptr);
  struct tm tmv;
  if (Oper) {
    time_t from = now - d.interval;
    localtime_r(&from, &tmv);
    if (d.sSec != 255) tmv.tm_sec = d.sSec;
    if (d.sMin != 255) tmv.tm_min = d.sMin;
    if (d.sHour != 255) tmv.tm_hour = d.sHour;
    if (d.sDay != 255) tmv.tm_mday = d.sDay;
    if (d.sMon != 255) tmv.tm_mon = d.sMon - 1;
    if (d.sYear != 255) tmv.tm_year = d.sYear + 100;
  } else {
    time_t from = Begin ? Tloc : static_cast<time_t>(Tloc) - d.interval;
    localtime_r(&from, &tmv);
  }
  tmv.tm_isdst = -1;
  const time_t start = mktime(&tmv);
  const time_t end = now > start + d.interval ? start + d.interval : now;
  if (d.period <= 0) {
    NoDataLine(d, false);
    return;
  }
  const long DimSampl = static_cast<long>(end - start) / d.period;
  WindowRead read(d, index, end);
  switch (d.typSampl) {
    case 0: {
      long n = d.dimSamp != 0 ? d.dimSamp : d.interval / d.period;
      if (n > DimSampl) n = DimSampl;
      if (n <= 0 || !read.First(start, static_cast<int>(n), d.period) || read.K() == 0) {
        NoDataLine(d, n > 0 && read.error());
        return;
      }
      rpt_point point{d.column, d.x, 0.0f, static_cast<int16_t>(read.K()), 0, 0};
      const HistSample* s = read.samples()[0];
      ItemLabel(d.y, d, SampleLine(d, double(start), s, ValueOf(d, s), &point), false,
                Pg_TRANSPARENT, point);
      FurtherLines(d, read, static_cast<int>(n));
      return;
    }
    case 1: {
      // Counted first, so that the pages are there before the lines.
      long total = 0;
      for (bool ok = read.First(start, 0, 0); ok; ok = read.Next(0, 0)) total += read.K();
      PagesUpTo(CeilDiv(d.y + total, REPORT_PAGE));
      if (!read.First(start, 0, 0) || read.K() == 0) {
        NoDataLine(d, total != 0 || read.error());
        return;
      }
      PagesUpTo(CeilDiv(d.y + read.K(), REPORT_PAGE) - 1);
      rpt_point point{d.column, d.x, 0.0f, static_cast<int16_t>(read.K()), 0, 0};
      const HistSample* s = read.samples()[0];
      ItemLabel(d.y, d, SampleLine(d, double(start), s, ValueOf(d, s), &point), false,
                Pg_TRANSPARENT, point);
      FurtherLines(d, read, 0);
      return;
    }
    case 2:
    case 3:
    case 4:
      Aggregate(d, read, start);
      return;
    default:
      NoDataLine(d, false);  // no fetch for the time-stamp modes
      return;
  }
}
