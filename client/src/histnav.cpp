// Navigation, statistics and resampling over a filled history export buffer.
#include "client/histnav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Values of recordType. Samples of any other type have no number, and ValueOf gives HIST_NO_VALUE
// for them.
constexpr int kNumeric = 1, kLogical = 2, kAccumulator = 4;

// The sample count as far as the buffer can hold it: a reply never makes us read past it.
int Count(const HistExportBuffer* b) { return std::clamp(int(b->returned), 0, HistSampleCapacity(b)); }

// In accumulator records only samples whose status equals accuMarker are stops for the cursor; in
// other records every sample is. The index is not checked here, so callers test it against the
// count first.
bool Marked(const HistExportBuffer* b, int i) {
  return b->recordType != kAccumulator || HistExpSample(b, i)->status == b->accuMarker;
}

double ValueOf(const HistExportBuffer* b, int i) {
  const HistSample* s = HistExpSample(b, i);
  if (b->recordType == kNumeric || b->recordType == kAccumulator) return s->value;
  if (b->recordType == kLogical) return double(s->state);
  return HIST_NO_VALUE;
}

// Cursor to the first (last) sample of the largest (smallest) value.
void Extreme(HistExportBuffer* b, bool largest) {
  // Logical records leave before the cursor is touched, so it keeps its place.
  if (b->recordType == kLogical) return;
  b->cursor = 0;
  // With endFlag set every sample counts as HIST_NO_VALUE, so no later one beats the first and the
  // cursor ends at 0.
  bool ended = b->endFlag != 0;
  int n = Count(b), best = 0;
  double bestValue = 0;
  for (int i = 0; i < n; ++i) {
    double v = ended ? HIST_NO_VALUE : ValueOf(b, i);
    // The first sample seeds bestValue, which makes all-negative data work. The strict comparison
    // keeps the earliest of equals: for 3, 7, 7 the maximum is at index 1.
    if (i == 0 || (largest ? v > bestValue : v < bestValue)) {
      best = i;
      bestValue = v;
    }
  }
  b->cursor = best;
}

// Whole samples as bytes, for the resampling functions.
using SampleBytes = std::vector<uint8_t>;

SampleBytes Copy(const HistExportBuffer* b, int i) {
  const auto* p = reinterpret_cast<const uint8_t*>(HistExpSample(b, i));
  return SampleBytes(p, p + HistSampleSize(b));
}

double TimeOf(const SampleBytes& s) { return reinterpret_cast<const HistSample*>(s.data())->time; }

// A sample halfway between two: time, and for numeric records the value, the mean of the two.
SampleBytes Halfway(const HistExportBuffer* b, const SampleBytes& from, const SampleBytes& to) {
  // Starting from a copy of the earlier sample keeps its remaining bytes, such as the status or a
  // text, in the new one.
  SampleBytes mid = from;
  auto* m = reinterpret_cast<HistSample*>(mid.data());
  const auto* f = reinterpret_cast<const HistSample*>(from.data());
  const auto* t = reinterpret_cast<const HistSample*>(to.data());
  m->time = (f->time + t->time) / 2;
  if (b->recordType == kNumeric) m->value = (f->value + t->value) / 2;
  return mid;
}

// Overwrites the buffer from the start, so the list must hold copies, and the caller must have
// kept its length within the buffer's capacity.
void Replace(HistExportBuffer* b, const std::vector<SampleBytes>& list) {
  size_t size = HistSampleSize(b);
  for (size_t i = 0; i < list.size(); ++i) std::memcpy(b->samples + i * size, list[i].data(), size);
  b->returned = int32_t(list.size());
}

}  // namespace

// An accumulator record without a marked sample ends with the cursor at the count and endFlag set.
// For other types endFlag stays 0 even when the buffer is empty; GetHistValue then relies on its
// range check.
void HistExpFirstSample(HistExportBuffer* b) {
  if (!b) return;
  b->cursor = 0;
  b->endFlag = 0;
  if (b->recordType != kAccumulator) return;
  int n = Count(b);
  while (b->cursor < n && !Marked(b, b->cursor)) ++b->cursor;
  if (b->cursor >= n) b->endFlag = 1;
}

// An empty buffer leaves the cursor at -1.
void HistExpLastSample(HistExportBuffer* b) {
  if (!b) return;
  b->cursor = Count(b) - 1;
  b->endFlag = 0;
  if (b->recordType != kAccumulator) return;
  while (b->cursor >= 0 && !Marked(b, b->cursor)) --b->cursor;
  if (b->cursor < 0) b->endFlag = 1;
}

// On the last sample the cursor stays put and endFlag remains 0 unless an accumulator sample there
// is unmarked. With five accumulator samples, marked at 0 and 3, the cursor goes from 0 to 3, then
// to 5 with endFlag set.
void HistExpNextSample(HistExportBuffer* b) {
  if (!b) return;
  b->endFlag = 0;
  int n = Count(b);
  if (b->cursor + 1 < n) ++b->cursor;
  if (b->recordType != kAccumulator) return;
  if (b->cursor < 0) b->cursor = 0;
  while (b->cursor < n && !Marked(b, b->cursor)) ++b->cursor;
  if (b->cursor >= n) {
    b->cursor = n;
    b->endFlag = 1;
  }
}

void HistExpPrevSample(HistExportBuffer* b) {
  if (!b) return;
  b->endFlag = 0;
  if (b->cursor - 1 >= 0) --b->cursor;
  if (b->recordType != kAccumulator) return;
  // Brings a cursor left past the end back into range before Marked reads the sample; an empty
  // buffer gives -1 and so the end state.
  if (b->cursor >= Count(b)) b->cursor = Count(b) - 1;
  while (b->cursor >= 0 && !Marked(b, b->cursor)) --b->cursor;
  if (b->cursor < 0) {
    b->cursor = -1;
    b->endFlag = 1;
  }
}

double GetHistValue(HistExportBuffer* b) {
  if (!b || b->endFlag) return HIST_NO_VALUE;
  if (b->cursor < 0 || b->cursor >= Count(b)) return HIST_NO_VALUE;
  return ValueOf(b, b->cursor);
}

void HistExpMaximum(HistExportBuffer* b) {
  if (b) Extreme(b, true);
}

void HistExpMinimum(HistExportBuffer* b) {
  if (b) Extreme(b, false);
}

// Averages all samples, unmarked accumulator ones included, and leaves the cursor past the last
// one. A caller that wants to read a value afterwards must position it again.
double HistExpAverage(HistExportBuffer* b) {
  if (!b) return 0;
  int n = Count(b);
  b->cursor = 0;
  double mean = 0;
  if ((b->recordType == kNumeric || b->recordType == kAccumulator) && n > 0) {
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += b->endFlag ? HIST_NO_VALUE : ValueOf(b, i);
    mean = sum / n;
  }
  b->cursor = n;
  return mean;
}

void HistExpShrinkToFit(HistExportBuffer* b, int n) {
  if (!b) return;
  b->cursor = 0;
  int a = Count(b);
  // Nothing to remove, but the cursor has already been set to 0.
  if (a <= n) return;
  n = std::max(n, 0);
  size_t size = HistSampleSize(b);
  // The single sample left keeps the time of the first and takes the mean as its value. The cursor
  // is reset because HistExpAverage moved it to the end.
  if (n == 1) {
    double mean = HistExpAverage(b);
    b->cursor = 0;
    if (b->recordType == kNumeric || b->recordType == kAccumulator) HistExpSample(b, 0)->value = mean;
  } else if (n == 2) {
    std::memmove(HistExpSample(b, 1), HistExpSample(b, a - 1), size);
  } else if (n > 2) {
    // Drops a - n samples spread evenly and closes the gaps in place. For a = 10 and n = 5 the
    // step is 2, so indexes 2, 4 and 6 are skipped and 0, 1, 3, 5, 7 remain. Since out never
    // passes i, no sample is overwritten before it is read.
    double step = double(a) / double(a - n), threshold = step;
    int out = 1;
    for (int i = 1; i < a && out < n; ++i) {
      if (i >= threshold) {
        threshold += step;
      } else {
        if (out != i) std::memmove(HistExpSample(b, out), HistExpSample(b, i), size);
        ++out;
      }
    }
  }
  b->returned = n;
}

void HistExpExpandToFit(HistExportBuffer* b, int n) {
  if (!b) return;
  n = std::min(n, HistSampleCapacity(b));  // 1600, and what text samples leave room for
  b->cursor = 0;
  int a = Count(b);
  if (a >= n || a == 0) return;
  std::vector<SampleBytes> list;
  list.reserve(size_t(n));
  list.push_back(Copy(b, 0));
  // One extra sample is inserted each time i passes h. For a = 4 and n = 6, g is 1.33: one goes in
  // before sample 2 and one before sample 3.
  double g = double(a) / double(n - a + 1), h = g;
  for (int i = 1; i < a && int(list.size()) < n; ++i) {
    SampleBytes s = Copy(b, i);
    while (i > h && int(list.size()) < n) {
      list.push_back(Halfway(b, list.back(), s));
      h += g;
    }
    if (int(list.size()) < n) list.push_back(std::move(s));
  }
  // Places still free are filled from the end. Once the last sample is in the list, halfway to it
  // is a repeat: times 0 and 8 expanded to five become 0, 4, 8, 8, 8.
  SampleBytes last = Copy(b, a - 1);
  while (int(list.size()) < n) list.push_back(Halfway(b, list.back(), last));
  Replace(b, list);
}

// Rebuilds the buffer at a fixed number of samples for each whole second of the span, repeating
// the latest sample where data is lacking. A span or pace that cannot be served empties the
// buffer.
void HistExpHSBestFit(HistExportBuffer* b, int n) {
  if (!b) return;
  b->cursor = 0;
  n = std::min(n, std::min(HIST_MAX_SAMPLES, HistSampleCapacity(b)));
  int a = Count(b);
  double span = b->end - b->start;
  // The negated comparison also catches a span that is not a number.
  if (a == 0 || !(span >= 1) || n <= 0) {
    b->returned = 0;
    return;
  }
  double interval = std::floor(span) / n * 1000.0;  // milliseconds per new sample
  if (!(interval >= 1)) {
    b->returned = 0;
    return;
  }
  // Rounded down, so fewer than n samples may result: a span of 4 s with n = 10 gives 400 ms and 2
  // per second, 8 in all.
  int perSecond = int(1000.0 / interval);
  // A pace slower than a second has no slot in any second: nothing is made, and the seconds
  // of the span (endless for a damaged end) are not walked for it.
  if (perSecond < 1) {
    b->returned = 0;
    return;
  }
  auto second = [](const SampleBytes& s) { return std::floor(TimeOf(s)); };
  auto millis = [](const SampleBytes& s) {
    double t = TimeOf(s);
    // Rounding could turn 0.9996 s into 1000, which belongs to the next second, hence the cap.
    return std::min(999.0, std::floor((t - std::floor(t)) * 1000.0 + 0.5));
  };
  std::vector<SampleBytes> samples;
  for (int i = 0; i < a; ++i) samples.push_back(Copy(b, i));
  std::vector<SampleBytes> list;
  SampleBytes fill = samples[0];
  int i = 0;
  double last = std::floor(b->end);
  // Starts at the first whole second after the start: 100.4 to 103.9 walks 101, 102 and 103.
  for (double s = std::floor(b->start) + 1; s <= last && int(list.size()) < n; ++s) {
    while (i < a && second(samples[size_t(i)]) < s) ++i;
    int made = 0;
    if (i < a && second(samples[size_t(i)]) == s) {
      // Start of the current slot in milliseconds; it moves on only when a sample is taken. With a
      // 250 ms interval, samples at 10, 100 and 260 yield 10 and 260, as 100 lies before the
      // second slot.
      double slot = 0;
      // Every sample of the second carries forward; at most one per slot is taken.
      for (; i < a && second(samples[size_t(i)]) == s; ++i) {
        fill = samples[size_t(i)];
        double ms = millis(fill);
        if (made < perSecond && ms >= slot && ms < slot + interval && int(list.size()) < n) {
          list.push_back(fill);
          ++made;
          slot += interval;
        }
      }
    }
    // Tops the second up to perSecond, also when it had no samples. The copies keep the time of
    // the sample they repeat.
    for (; made < perSecond && int(list.size()) < n; ++made) list.push_back(fill);
  }
  Replace(b, list);
}
