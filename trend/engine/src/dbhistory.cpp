// History read and write of the data drivers.
#include "trend/engine/dbhistory.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "client/ByteOrder.h"
#include "client/DatabaseMsgHeader.h"
#include "client/numtext.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvtime.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/src/dbcommon.h"
#include "trend/engine/trendretrieve.h"

using dbdrv::Num;

// Position k here is the index k of values, times and last_out in ReadInfo: 0 sampled, 1 average,
// 2 minimum, 3 maximum, 4 raw. Statistic() and StatisticTime() list their fields in the same
// order, so a change here has to be made there too.
const uint16_t type_flag_array[READ_STATISTICS] = {READ_SAMPLED, READ_AVERAGE, READ_MINIMUM,
                                                   READ_MAXIMUM, READ_RAW};

namespace {

constexpr int kBusy = 10;
// With the half-second pause, 120 tries keep a caller of get_ZRhist_data() waiting for about 60
// seconds before it gets -2.
constexpr int kBusyTries = 120;
constexpr useconds_t kBusyPauseUs = 500000;
// Counts sends, not repeats: a write that keeps finding the queue full is sent five times with
// four pauses between, about 0.4 seconds in all.
constexpr int kWriteTries = 5;
constexpr useconds_t kWritePauseUs = 100000;
// Flags of an output element: kValid says it holds data, kNew that it differs from the point
// before it. kFlagBits covers both and 0x04, so clearing it resets an element before reuse.
constexpr uint8_t kValid = 0x01, kNew = 0x02, kFlagBits = 0x07;
// Same bit as kNew, but used in the flags of the last_out slots: the slot already holds a written
// value that the next point can be compared with.
constexpr uint8_t kHoldsValue = 0x02;

bool IsText(const ReadInfo* r) { return r->rec_type == 3; }
// With this flag default_value stands for "no data": a sample equal to it is left out of the
// statistics of index points, and an element holding it is not marked valid on its value alone.
bool NoDataDefault(const ReadInfo* r) { return r->flags1 & 0x10; }
bool Complete(int status) { return status == 0 || status == 1 || status == 2; }

// Prints a failure of the reader's set-up and leaves it in PW_err_msg.
int SetupFailure(const char* text) {
  snprintf(PW_err_msg, sizeof PW_err_msg, "%s", text);
  QvConsoleMsg(nullptr);
  return 0;
}

// The result is a separate allocation even for a null text, which becomes an empty string; the
// holder releases it with free().
char* CopyText(const char* text) {
  char* c = strdup(text ? text : "");
  if (!c) Qvmemfail("read_ZRdata()");
  return c;
}

ReadElement* Allocate(int n, const char* function) {
  // Zeroed memory matters: element texts start as null, so the later free(e.text) before an
  // element is refilled has nothing to release the first time.
  auto* a = static_cast<ReadElement*>(calloc(size_t(n), sizeof(ReadElement)));
  if (!a) Qvmemfail(function);
  return a;
}

double Statistic(const ReadInfo* r, int k) {
  const double v[READ_STATISTICS] = {r->st_sampled, r->st_average, r->st_min, r->st_max,
                                     r->st_last};
  return v[k];
}

double StatisticTime(const ReadInfo* r, int k) {
  // The average has no instant of its own; it reports st_t_previous, the time of the last sample
  // that went into it.
  const double t[READ_STATISTICS] = {r->st_t_sampled, r->st_t_previous, r->st_t_min, r->st_t_max,
                                     r->st_t_last};
  return t[k];
}

// A remembered sample takes a new one; texts are copied into slots that own them.
void KeepSample(ReadSample& slot, const ReadSample& s, bool text) {
  if (text) {
    // The flag is tested first because a slot may hold a text pointer it does not own; after the
    // first copy the slot owns its text and each later copy replaces it.
    if (slot.flags & READ_SAMPLE_OWNS_TEXT) free(slot.text);
    slot.text = s.text ? CopyText(s.text) : nullptr;
    slot.flags = uint8_t(slot.flags | READ_SAMPLE_OWNS_TEXT);
  } else {
    slot.value = s.value;
  }
  slot.cls = s.cls;
}

// The index time of point j, 0 when the index has no such point.
double IndexTime(const DbndxInfo* x, int j) {
  // Tests the allocated size, not the count, so a caller may ask for points past those filled in.
  if (!x || !x->points || j < 0 || uint32_t(j) >= x->allocated) return 0;
  return x->points[j].value;
}

// The reader's state during one read.
struct Reader {
  ReadInfo* ri;
  DbndxInfo* x;
  RtrvParams* w;
  // npoints is the caller's limit and sizes the arrays; n is how many points this read may fill,
  // already cut to the arrays' size by read_ZRdata().
  int npoints, n, class_mask;
  bool raw, text, newSeries;
  int textStat;
  HistExportBuffer* block = nullptr;
  double t = 0;          // time of the current sample
  ReadSample s{};        // the current sample
  // Points written from real samples in this read. Fill() uses it to tell a series that had no
  // data at all from one whose data ran out.
  int produced = 0;

  bool Used(int k) const { return ri->statistics_mask & type_flag_array[k]; }

  // A sample taken ahead of its turn (the value holding at the read start) puts the one
  // fetched before it back: the next fetch hands that one out again.
  bool queued = false;
  int queuedResult = 0;
  double queuedTime = 0;
  ReadSample queuedSample{};

  // Gives the next sample in t and s and returns what get_ZRhist_data() returns: 0 or more for a
  // sample, negative when there is none. The start matters only when a first block is requested;
  // later calls walk the block and its continuations.
  int Fetch(double start) {
    if (queued) {
      queued = false;
      t = queuedTime;
      s = queuedSample;
      return queuedResult;
    }
    return get_ZRhist_data(ri, start, w->list_stop, int(w->max_points), &block, &t, &s, 0,
                           class_mask);
  }

  // The last sample stored before time `before`: back from it in windows that widen eightfold
  // from one index step; after three empty ones, one read of all the history before it says
  // whether there is any (and holds the sample when it fits one answer). False when history
  // holds none or a read fails.
  bool LastBefore(double before, double* time, ReadSample* sample) {
    // The first window is 60 seconds, or one index step if that is shorter. With 60 the windows
    // are 60, 480 and 3840 seconds long, each ending where the one before began; if the whole
    // history then does not fit one answer, the search goes on with 30720.
    double span = 60;
    if (x && x->points && x->count > 1 && x->allocated > 1) {
      const double step = x->points[1].value - x->points[0].value;
      if (step > 0 && step < span) span = step;
    }
    double hi = before;
    const double now = trend_now();
    // Looking past the present would waste the narrow first windows on time that cannot hold
    // samples yet.
    if (hi > now) hi = now;
    // The samples of [lo, hi] scanned for the last valid one before `before`: 1 when the
    // window was read whole, 0 when it did not fit one answer (only with whole_only), -1 on a
    // failed read.
    bool found = false;
    auto scan = [&](double lo, double to, bool whole_only) {
      // The scan has a block of its own, so the reader's block and its cursor stay where the main
      // read left them.
      HistExportBuffer* b = nullptr;
      double bt = 0;
      ReadSample bs{};
      int result = 1;
      for (;;) {
        const int r = get_ZRhist_data(ri, lo, to, 0, &b, &bt, &bs, 0, class_mask);
        // -1 is the normal end of the window; lower values are failures and end the whole search.
        if (r == -1) break;
        if (r < 0) {
          result = -1;
          break;
        }
        // This is tested before a sample is looked at: in a partial answer the last sample seen
        // need not be the last one before the wanted time.
        if (whole_only && HistExpStatus(b) == HIST_STATUS_MORE) {
          result = 0;
          break;
        }
        // The scan relies on samples coming in time order: each valid one overwrites the one
        // before, so what remains at this point is the latest.
        if (bt >= before) break;
        if (!(bs.flags & kValid)) continue;
        *time = bt;
        *sample = bs;
        found = true;
      }
      free(b);
      return result;
    };
    for (int round = 0; !found && hi > 1; ++round) {
      if (round == 3) {
        const int whole = scan(1, hi, true);
        if (whole != 0) return found && whole > 0;
      }
      const double lo = hi - span > 1 ? hi - span : 1;
      // Windows run from the newest backwards, so the first window with a valid sample holds the
      // answer and older ones need not be read.
      if (scan(lo, hi, false) < 0) return false;
      hi = lo;
      span *= 8;
    }
    return found;
  }

  void Accumulate(double value) { qv_value_statistics(ri->statistics_mask, ri, value, t, 0); }

  void WritePoint(int j, int* newPoint) {
    // An st_intervals of -1 means no sample came since the last written point. Minimum and maximum
    // then close up to their mean: after 2 and 8 both become 5, instead of the old spread being
    // repeated.
    if (!raw && ri->st_intervals == -1) ri->st_min = ri->st_max = (ri->st_min + ri->st_max) / 2;
    write_to_read_data_arrays(ri, text ? ri->previous.text : nullptr, ri->previous.cls, j,
                              newPoint);
    // Sets the mark for the next interval; a sample passed to qv_value_statistics() removes it.
    if (!raw) ri->st_intervals = -1;
    ++produced;
  }

  // Nothing to read: default values and cleared flags, the counts 0.
  void NoHistory() {
    for (int k = 0; k < READ_STATISTICS; ++k) {
      if (!Used(k)) continue;
      ReadArray& v = ri->values[k];
      for (uint32_t j = 0; v.array && j < v.allocated; ++j) {
        // Clears the whole allocated array, not just n points, so values of an earlier read cannot
        // pass for valid data.
        v.array[j].flags &= uint8_t(~kFlagBits);
        v.array[j].cls = 0;
        if (!text) v.array[j].value = ri->default_value;
      }
      v.filled = 0;
      ReadArray& tm = ri->times[k];
      for (uint32_t j = 0; tm.array && x && x->points && j < tm.allocated && j < x->count &&
                           j < x->allocated;
           ++j)
        tm.array[j].value = x->points[j].value;
      tm.filled = 0;
    }
    w->returned = 0;
    // The mark of a new series is used up here as in Finish() and Clock(); the next read continues
    // the series unless its parameters ask for a new one.
    ri->flags0 &= uint8_t(~0x04);
    free(block);
    block = nullptr;
  }

  // The points from j on, repeated from the last output points.
  void Fill(int j) {
    // In a new series without a single written point there is nothing to repeat: numbers get
    // default_value, while text elements stay as History() emptied them.
    const bool nothing = newSeries && produced == 0;
    if (nothing && !text)
      for (ReadSample& slot : ri->last_out) slot.value = ri->default_value;
    for (int k = 0; k < READ_STATISTICS; ++k) {
      if (!Used(k)) continue;
      ReadArray& v = ri->values[k];
      ReadArray& tm = ri->times[k];
      for (int p = j; p < n; ++p) {
        if (!v.array || uint32_t(p) >= v.allocated) break;
        ReadElement& e = v.array[p];
        bool valid;
        if (text) {
          if (nothing) continue;
          // The array element owns its text, so it gets a copy of its own instead of sharing the
          // pointer kept in last_out.
          free(e.text);
          const char* last = ri->last_out[k].text;
          e.text = last ? CopyText(last) : nullptr;
          valid = last != nullptr;
        } else {
          double value = ri->last_out[k].value;
          // The same rule as in WritePoint(): an interval without samples shows the middle of the
          // last minimum and maximum in both, so 2 and 8 give 5 and 5.
          if (k == 2 || k == 3) value = (ri->last_out[2].value + ri->last_out[3].value) / 2;
          e.value = value;
          valid = !(NoDataDefault(ri) && value == ri->default_value);
        }
        // kNew stays off, since a repeated value is no change.
        e.flags = uint8_t((e.flags & ~kFlagBits) | (valid ? kValid : 0));
        if (tm.array && uint32_t(p) < tm.allocated) {
          tm.array[p].value = IndexTime(x, p);
          tm.array[p].flags = uint8_t((tm.array[p].flags & ~kFlagBits) | (valid ? kValid : 0));
        }
      }
    }
  }

  // Common end of a read that had history: publishes the same count in the parameters and in the
  // used arrays, ends the new-series mark and releases the block. The sample s may refer into that
  // block, so it must not be used afterwards.
  int Finish(int count) {
    w->returned = uint32_t(count);
    for (int k = 0; k < READ_STATISTICS; ++k) {
      if (!Used(k)) continue;
      ri->values[k].filled = uint32_t(count);
      if (ri->times[k].array) ri->times[k].filled = uint32_t(count);
    }
    ri->flags0 &= uint8_t(~0x04);
    free(block);
    block = nullptr;
    return count;
  }

  int Clock();
  int History();
};

// Serves points whose value is the index time itself, without asking the historian. Raw mode needs
// an index here as well, because no samples supply the times.
int Reader::Clock() {
  if (!x || !x->points)
    return SetupFailure(
        "read_ZRdata(): No dbndx (Time) data values for data retrieval available");
  // Never past the index's points, in raw mode too.
  if (uint32_t(n) > x->count) n = int(x->count);
  if (uint32_t(n) > x->allocated) n = int(x->allocated);
  for (int k = 0; k < READ_STATISTICS; ++k) {
    if (!Used(k)) continue;
    ReadArray& v = ri->values[k];
    ReadArray& tm = ri->times[k];
    // No index time is -1, so the first point of a new series counts as a change.
    if (newSeries) ri->last_out[k].value = -1;
    for (int j = 0; j < n; ++j) {
      double t0 = x->points[j].value;
      // Subindex 1 cuts the time to the start of its day in whole multiples of 86400 seconds:
      // 100000 becomes 86400. kNew then marks only the points where the day changes.
      double value = ri->subindex == 1 ? double((int64_t(t0) / 86400) * 86400) : t0;
      ReadElement& e = v.array[j];
      e.value = value;
      bool isNew = value != ri->last_out[k].value;
      if (isNew) ri->last_out[k].value = value;
      e.flags = uint8_t((e.flags & ~kFlagBits) | kValid | (isNew ? kNew : 0));
      if (tm.array && uint32_t(j) < tm.allocated) {
        tm.array[j].value = t0;
        tm.array[j].flags |= kValid;
      }
    }
    // Relies on ascending index times: the first and last values are the range without a search.
    if ((ri->flags0 & 0x02) && n > 0) {
      ri->data_min = v.array[0].value;
      ri->data_max = v.array[n - 1].value;
    }
    if (k == 4 && n > 0) w->next_index_time = x->points[n - 1].value;
    // Elements left from a longer earlier read lose their flags, so a reader that goes by flags
    // stops at n.
    for (uint32_t j = uint32_t(n); j < v.allocated && j <= uint32_t(npoints); ++j)
      v.array[j].flags &= uint8_t(~kFlagBits);
    v.filled = uint32_t(n);
    if (tm.array) tm.filled = uint32_t(n);
  }
  ri->flags0 &= uint8_t(~0x04);
  w->returned = uint32_t(n);
  return n;
}

// Reads samples in time order and turns them into points: one per sample in raw mode, otherwise
// one per index time from the samples up to it. The first sample is fetched before the loops,
// which therefore begin with a current sample and fetch the next one after using it.
int Reader::History() {
  if (text) {
    ReadArray& v = ri->values[textStat];
    // The old texts are released before the history test below, so NoHistory() can leave text
    // elements alone apart from their flags.
    for (uint32_t j = 0; v.array && j < v.allocated; ++j) {
      free(v.array[j].text);
      v.array[j].text = nullptr;
      v.array[j].flags = 0;
      v.array[j].cls = 0;
    }
  }
  // A point without history still reports n elements holding defaults, but w->returned stays 0 and
  // the error message tells why.
  if (!(ri->flags1 & 0x01)) {
    NoHistory();
    QvSetErrMsg(25460);
    return n;
  }
  const double readStart = w->next_index_time;
  int r = Fetch(readStart);
  // A new series of a sampled point opens with the value that holds at its start: the last
  // sample stored before it, when the history's first sample of the window comes later.
  if (!raw && !text && newSeries && (r == -1 || (r >= 0 && t > readStart))) {
    // The search behind LastBefore() makes reads of its own that may set the message; the one
    // belonging to the first fetch is put back afterwards, whether the search succeeds or not.
    char message[sizeof PW_err_msg];
    memcpy(message, PW_err_msg, sizeof message);
    double before = 0;
    ReadSample held{};
    if (LastBefore(readStart, &before, &held)) {
      // The fetched sample and its result are saved before t and s are overwritten. If the window
      // was empty, the saved result is -1: the next Fetch() then reports the end, and the held
      // value is carried through the points.
      queued = true;
      queuedResult = r;
      queuedTime = t;
      queuedSample = s;
      t = before;
      s = held;
      r = 0;
    }
    memcpy(PW_err_msg, message, sizeof message);
  }
  if (r < 0) {
    // -1 is merely an empty range; from -2 down the read failed, which the return value 0 alone
    // would not tell the caller.
    if (r <= -2) ZRdataReadFailed = 1;
    NoHistory();
    return 0;
  }
  int newPoint = 0;
  if (newSeries) {
    // A first sample later than the start says nothing about the time before it, so the statistics
    // open with default_value; one at or before the start opens them with its own value.
    double first = t > readStart || text ? ri->default_value : s.value;
    qv_value_statistics(ri->statistics_mask, ri, first, t, 1);
    KeepSample(ri->previous, s, text);
    if (text) {
      KeepSample(ri->last_out[textStat], s, true);
    } else {
      for (ReadSample& slot : ri->last_out) slot.value = s.value;
    }
    // With the mark gone, the first point written compares as new even if its value equals what
    // was just put into the slots.
    ri->previous.flags &= uint8_t(~kHoldsValue);
    for (ReadSample& slot : ri->last_out) slot.flags &= uint8_t(~kHoldsValue);
    newPoint = 1;
  }
  int j = 0;
  if (!raw && newSeries) {
    // Index points before the first sample have no value yet. With points at 0, 60 and 120 and a
    // first sample at 100, the first two get the default without the valid flag and output goes on
    // at 120. A held earlier sample makes this loop end at once.
    for (; j < n && x->points[j].value < t; ++j)
      for (int k = 0; k < READ_STATISTICS; ++k) {
        if (!Used(k)) continue;
        ReadElement& e = ri->values[k].array[j];
        if (!text) e.value = ri->default_value;
        e.flags &= uint8_t(~kFlagBits);
        ReadArray& tm = ri->times[k];
        if (tm.array && uint32_t(j) < tm.allocated) {
          tm.array[j].value = x->points[j].value;
          tm.array[j].flags &= uint8_t(~kValid);
        }
      }
  }
  bool exhausted = false, failed = false;
  auto next = [&] {
    r = Fetch(readStart);
    // Only -3 sets failed, which keeps the point being gathered from being written below; Fill()
    // then covers it from the last output.
    if (r == -3) failed = true;
    if (r <= -2) ZRdataReadFailed = 1;
    if (r < 0) exhausted = true;
  };
  if (raw) {
    while (j < n) {
      // When a series is continued, samples from before the start only update the statistics and
      // take up no output point.
      if (t >= readStart || newSeries) {
        if (t >= readStart) Accumulate(text ? ri->default_value : s.value);
        write_to_read_data_arrays(ri, text ? s.text : nullptr, s.cls, j, &newPoint);
        ++produced;
        ++j;
        KeepSample(ri->previous, s, text);
      } else {
        Accumulate(text ? ri->default_value : s.value);
      }
      next();
      if (exhausted) {
        // One past the stop time marks the series as read to its end.
        w->next_index_time = w->list_stop + 1;
        return Finish(j);
      }
    }
    // The sample at t was fetched but not written, so the next read has to begin exactly there.
    w->next_index_time = t;
    return Finish(n);
  }
  while (j < n) {
    const double indexTime = x->points[j].value;
    // A point covers the samples after the previous index time up to and including its own. With
    // points at 60 and 120, samples at 30 and 60 belong to the first and one at 90 to the second.
    while (t <= indexTime) {
      const bool nodata = !text && NoDataDefault(ri) && s.value == ri->default_value;
      if (!nodata) {
        Accumulate(text ? ri->default_value : s.value);
        // The previous sample is remembered after each accepted one, because WritePoint() takes
        // the point's text and class from it, not from s, which by then lies beyond the index
        // time.
        KeepSample(ri->previous, s, text);
      }
      next();
      if (exhausted) break;
    }
    if (exhausted) break;
    WritePoint(j, &newPoint);
    ++j;
    // The current sample falls into the next interval: the statistics restart with it, so that
    // minimum, maximum and average do not carry over from the point just written.
    if (j < n && x->points[j].value >= t) {
      double value = s.value;
      if (text)
        value = ri->default_value;
      else if (NoDataDefault(ri) && s.value == ri->default_value)
        value = ri->previous.value;
      // The sample is consumed by the reset itself, hence the fetch that follows; leaving it for
      // the loop above would count it twice.
      qv_value_statistics(ri->statistics_mask, ri, value, t, 1);
      KeepSample(ri->previous, s, text);
      next();
      if (exhausted) break;
    } else if (j < n && !text && ri->previous.value == 0) {
      qv_value_statistics(ri->statistics_mask, ri, 0, t, 1);
    }
  }
  if (!exhausted) {
    w->next_index_time = t;
    return Finish(n);
  }
  // Samples gathered for the unfinished point are still written when history simply ends; the
  // points after it then repeat that output.
  if (!failed && j < n) WritePoint(j++, &newPoint);
  Fill(j);
  const double last = n > 0 ? x->points[n - 1].value : w->list_stop;
  // If the index stops short of the requested stop, the next read resumes from its last time;
  // otherwise the series is marked as finished.
  w->next_index_time = last < w->list_stop ? last : w->list_stop + 1;
  return Finish(n);
}

}  // namespace

// Class numbers 0 to 7 are bit positions: a mask of 5 admits classes 0 and 2. A mask of 0 admits
// none here, while get_ZRhist_data() takes 0 as "no filter" and does not ask.
int include_this_data(int mask, int cls) {
  if (cls < 0 || cls > 7 || mask == 0) return 0;
  return (mask & (1 << cls)) ? 1 : 0;
}

// Hands out one sample per call from the block the caller keeps between calls, starting with a
// null block. The result is the number of samples left in the block, so 0 still comes with a
// sample slot filled; -1 means no more data, -2 a historian that stayed busy, -3 a failure. The
// caller frees the block in each case.
int get_ZRhist_data(ReadInfo* ri, double start, double end, int count, HistExportBuffer** block,
                    double* time_out, ReadSample* sample, int, int class_mask) {
  if (!ri || !block) return -3;
  if (count == 0) {
    if (end < start) return -1;
    // Without a sample count the range alone limits the request, so a single instant is widened by
    // one second.
    if (end == start) end = start + 1;
  }
  const uint32_t kind = (ri->flags1 & 0x01) ? ((ri->flags0 & 0x10) ? 0x1000 : 0x800) : 0;
  HistExportBuffer* b = *block;
  int continuation = 0;
  // The block is used up. If the historian had more, its start and continuation fields say where
  // to go on; they are read before the block is freed.
  if (b && b->cursor >= b->returned) {
    if (HistExpStatus(b) == HIST_STATUS_MORE && b->end > b->start) {
      start = b->start;
      continuation = b->continuation;
      free(b);
      *block = b = nullptr;
    } else {
      QvSetErrMsg(25458);
      return -1;
    }
  }
  if (!b) {
    for (int tries = 1;; ++tries) {
      b = dHistExportByIndex(ri->server, ri->db_index, ri->rec_type, start, end, count, 0,
                             continuation, kind);
      if (!b) {
        Qvmsgtxt(HistErrno, PW_err_msg, nullptr, 128);
        return -3;
      }
      // A busy answer carries no samples; it is released and the same request is sent again after
      // a pause.
      if (HistExpStatus(b) != kBusy) break;
      free(b);
      b = nullptr;
      usleep(kBusyPauseUs);
      if (tries >= kBusyTries) {
        QvSetErrMsg(25456);
        return -2;
      }
    }
    b->cursor = 0;
    *block = b;
    const int status = HistExpStatus(b);
    // An incomplete status is a failure, a complete one without samples the end of data. The block
    // stays with the caller in both cases.
    if (!Complete(status) || b->returned <= 0) {
      QvSetErrMsg(25457, Num(ri->db_index));
      return Complete(status) ? -1 : -3;
    }
  }
  // The reported count is cut to what the buffer can hold, so the cursor stays within it.
  int cap = HistSampleCapacity(b);
  int returned = b->returned < cap ? b->returned : cap;
  const HistSample* h = HistExpSample(b, b->cursor);
  if (time_out) *time_out = h->time;
  ReadSample none{};
  ReadSample& s = sample ? *sample : none;
  const bool taken = !class_mask || include_this_data(class_mask, h->status);
  auto fallback = [&] {
    s.value = ri->default_value;
    s.text = nullptr;
    s.flags = 0;
    s.cls = 0;
  };
  // An end mark in the block turns the sample into the default without the valid flag, while its
  // time is still reported.
  if (b->endFlag) {
    fallback();
  } else {
    switch (ri->rec_type) {
      case 4:
        // Subindex 255 takes each sample; any other value picks the samples whose status equals it
        // and skips those between.
        if (ri->subindex != 255) {
          while (b->cursor < returned && HistExpSample(b, b->cursor)->status != ri->subindex)
            ++b->cursor;
          // None in the rest of this block: the cursor now stands at the end, so the next call
          // asks for the continuation or reports the end.
          if (b->cursor >= returned) {
            fallback();
            return 0;
          }
          h = HistExpSample(b, b->cursor);
          if (time_out) *time_out = h->time;
        }
        [[fallthrough]];
      case 1:
        // The class is tested again instead of using taken, which was worked out for the sample
        // before the skip above.
        if (!class_mask || include_this_data(class_mask, h->status)) {
          s.value = h->value;
          s.cls = h->status;
          s.flags = kValid;
        } else {
          fallback();
        }
        break;
      case 2:
      case 6:
        // A state number outside the record's states has no meaning for the reader and becomes the
        // default value.
        if (h->state < ri->state_count && taken) {
          s.value = h->state;
          s.cls = h->status;
          s.flags = kValid;
        } else {
          fallback();
        }
        break;
      case 3:
        if (taken) {
          // The pointer is handed on without a copy, so whoever keeps the sample beyond the block
          // must copy the text, as KeepSample() does.
          s.text = const_cast<char*>(HistExpSampleText(b, b->cursor));
          s.cls = h->status;
          s.flags = kValid;
        } else {
          fallback();
        }
        break;
      default:
        break;
    }
  }
  ++b->cursor;
  return returned - b->cursor;
}

// Feeds one sample into the running statistics of r. With reset the sample also opens a new
// interval, and it is then counted in the same call.
void qv_value_statistics(int mask, ReadInfo* r, double value, double time, int reset) {
  if (!r) return;
  if (reset) {
    r->st_intervals = 0;
    r->st_sum = 0;
    r->st_duration = 0;
    r->st_previous = r->st_max = r->st_min = r->st_average = value;
    r->st_t_max = r->st_t_min = r->st_t_previous = time;
  }
  r->st_last = value;
  r->st_t_last = time;
  // Raw output needs no more than the last value and its time, set just above.
  if (mask == READ_RAW || mask == 0) return;
  // Without averaging nothing counts the intervals: a sample still ends the mark of an
  // interval without samples, or its minimum and maximum would be taken as their mean.
  if (!(mask & READ_AVERAGE) && r->st_intervals < 0) r->st_intervals = 0;
  if (mask & READ_SAMPLED) {
    r->st_sampled = value;
    r->st_t_sampled = time;
  }
  if (mask & READ_AVERAGE) {
    const double duration = std::fabs(time - r->st_t_previous);
    ++r->st_intervals;
    r->st_duration += duration;
    // The average is weighted by time: each value counts for as long as it held. A reset with 10
    // at 0, then 20 at 30 and 0 at 60 gives 30*10 + 30*20 = 900 over 60 seconds, so 15; the 0 has
    // not held for any time yet.
    r->st_sum += duration * r->st_previous;
    // Before any time has passed there is nothing to divide by, and the value itself is the
    // average.
    r->st_average = r->st_duration > 0 ? r->st_sum / r->st_duration : value;
    r->st_t_previous = time;
    r->st_previous = value;
  }
  if (mask & READ_MINIMUM) {
    if (value < r->st_min) r->st_min = value;
    // Equality is tested after the update, so the time follows the latest sample that reached the
    // minimum; the maximum works the same way.
    if (value == r->st_min) r->st_t_min = time;
  }
  if (mask & READ_MAXIMUM) {
    if (value > r->st_max) r->st_max = value;
    if (value == r->st_max) r->st_t_max = time;
  }
}

void write_to_read_data_arrays(ReadInfo* ri, const char* text, uint8_t cls, int j,
                               int* new_flag) {
  if (!ri || j < 0) return;
  // The flag forces the point to count as new; it is cleared at the end, so it acts on the first
  // point of a series alone.
  int isNewPoint = new_flag ? *new_flag : 0;
  if (ri->rec_type == 3) {
    // Texts have no averages or extremes: one array is filled, raw or sampled.
    const int k = ri->statistics_mask == READ_RAW ? 4 : 0;
    ReadArray& v = ri->values[k];
    ReadArray& tm = ri->times[k];
    if (v.array && uint32_t(j) < v.allocated) {
      ReadElement& e = v.array[j];
      ReadElement* te = tm.array && uint32_t(j) < tm.allocated ? &tm.array[j] : nullptr;
      if (te) te->value = k == 0 ? ri->st_t_sampled : ri->st_t_last;
      free(e.text);
      e.text = text ? CopyText(text) : nullptr;
      e.cls = cls;
      // An empty text is stored but does not become valid, nor does it replace the remembered one,
      // so a later return of the same text is no change.
      if (text && *text) {
        e.flags |= kValid;
        if (te) te->flags |= kValid;
        ReadSample& slot = ri->last_out[k];
        const bool same = !isNewPoint && slot.text && std::strcmp(slot.text, text) == 0;
        if (same) {
          e.flags &= uint8_t(~kNew);
        } else {
          e.flags |= kNew;
          if (slot.flags & READ_SAMPLE_OWNS_TEXT) free(slot.text);
          slot.text = CopyText(text);
          slot.flags |= READ_SAMPLE_OWNS_TEXT | kHoldsValue;
        }
      }
    }
  } else {
    const bool track = ri->flags0 & 0x02;
    // Range tracking starts over with each new series, from the last value the statistics
    // received.
    if (track && isNewPoint) ri->data_min = ri->data_max = ri->st_last;
    for (int k = 0; k < READ_STATISTICS; ++k) {
      if (!(ri->statistics_mask & type_flag_array[k])) continue;
      ReadArray& v = ri->values[k];
      if (!v.array || uint32_t(j) >= v.allocated) continue;
      ReadElement& e = v.array[j];
      const double value = Statistic(ri, k);
      e.value = value;
      if (ri->subindex == 255) e.cls = cls;
      const bool valid = !(NoDataDefault(ri) && value == ri->default_value);
      e.flags = uint8_t((e.flags & ~kValid) | (valid ? kValid : 0));
      ReadArray& tm = ri->times[k];
      if (tm.array && uint32_t(j) < tm.allocated) {
        tm.array[j].value = StatisticTime(ri, k);
        tm.array[j].flags |= kValid;
        e.flags |= kValid;
      }
      if (track) {
        if (value < ri->data_min) ri->data_min = value;
        if (value > ri->data_max) ri->data_max = value;
      }
      ReadSample& slot = ri->last_out[k];
      // Each statistic is compared with its own last output, so an average can be new at a point
      // where the minimum is not.
      const bool isNew = isNewPoint || !(slot.flags & kHoldsValue) || slot.value != value;
      if (isNew) {
        e.flags |= kNew;
        slot.value = value;
        slot.flags |= kHoldsValue;
      } else {
        e.flags &= uint8_t(~kNew);
      }
      e.flags &= uint8_t(~0x04);
    }
  }
  if (new_flag) *new_flag = 0;
}

// Lets a caller of read_ZRdata() tell a failed history read from an empty one. It is cleared at
// the start of each read, so it has to be looked at before the next.
int ZRdataReadFailed = 0;

// Checks the request, sizes the arrays and leaves the reading to Reader. Long ranges are read in
// pieces: w->next_index_time carries the position from one call to the next, while ri keeps the
// statistics and last outputs.
int read_ZRdata(ReadInfo* ri, DbndxInfo* x, RtrvParams* w, int npoints, int class_mask) {
  ZRdataReadFailed = 0;
  if (!ri) return 0;
  if (!x) x = ri->dbndx;
  if (!w) w = ri->rtrv;
  if (ri->statistics_mask == 0) ri->statistics_mask = READ_SAMPLED;
  const uint16_t mask = ri->statistics_mask;
  // Raw output has one point per sample, the other statistics one per index time; the same point
  // number would mean different times, so they cannot share a read.
  if ((mask & READ_RAW) && (mask & ~READ_RAW)) {
    QvSetErrMsg(25419);
    return 0;
  }
  const bool raw = mask == READ_RAW, text = IsText(ri);
  if (text && mask != READ_SAMPLED && mask != READ_RAW) {
    QvSetErrMsg(25461);
    return 0;
  }
  if (npoints <= 0) npoints = MAX_OUT_POINTS;
  if (!raw && !x) return SetupFailure("read_ZRdata(): No db index struct available");
  if (!raw && !x->points)
    return SetupFailure("read_ZRdata(): No Time data values for data retrieval available");
  if (!w) return SetupFailure("read_ZRdata(): No retrieve struct available");

  w->returned = 0;
  // A request to start over is consumed here: the position goes back to the list start and the bit
  // set in ri tells Reader to begin a new series.
  if (w->flags & 0x02) {
    ri->flags0 |= 0x04;
    w->next_index_time = w->list_start;
    w->flags &= uint8_t(~0x02);
  }
  int n;
  if (raw) {
    if (w->max_points == 0)
      n = npoints;
    else {
      // The reduced limit is written back because Fetch() passes max_points on as the sample count
      // of its request.
      if (w->max_points > uint32_t(npoints)) w->max_points = uint32_t(npoints);
      n = int(w->max_points);
    }
  } else {
    n = int(x->count < uint32_t(npoints) ? x->count : uint32_t(npoints));
    if (uint32_t(n) > x->allocated) n = int(x->allocated);
  }
  for (int k = 0; k < READ_STATISTICS; ++k) {
    if (!(mask & type_flag_array[k])) continue;
    ReadArray& v = ri->values[k];
    if (!v.array) {
      v.array = Allocate(npoints + 2, "read_ZRdata()");
      v.allocated = uint32_t(npoints + 2);
      v.flags |= 0x01;
    }
    // Raw points have no index to take their times from, so a time array is created for them; for
    // the other statistics times are filled in only if the caller supplied an array.
    if (k == 4 && !ri->times[k].array) {
      ReadArray& tm = ri->times[k];
      tm.array = Allocate(npoints + 2, "read_ZRdata()");
      tm.allocated = uint32_t(npoints + 2);
      tm.flags |= 0x01;
    }
    // The smallest used array decides, which lets the loops in Clock() and History() index the
    // value arrays up to n without a further test.
    if (uint32_t(n) > v.allocated) n = int(v.allocated);
  }
  Reader reader{.ri = ri, .x = x, .w = w, .npoints = npoints, .n = n, .class_mask = class_mask,
                .raw = raw, .text = text, .newSeries = (ri->flags0 & 0x04) != 0,
                .textStat = raw ? 4 : 0};
  if (ri->flags0 & 0x20) return reader.Clock();
  return reader.History();
}

// Fills x with evenly spaced times, one batch per call, and returns their number. The next call
// goes on where this one stopped, until 0 says the range is done.
int generate_db_index_data(DbndxInfo* x, RtrvParams* w, double interval, int npoints) {
  if (!x || !w) return 0;
  const double iv = interval > 0 ? interval : w->interval;
  if (!(iv > 0)) return 0;
  w->returned = 0;
  double first;
  if (w->flags & 0x02) {
    first = w->list_start;
    w->next_index_time = first;
    w->flags &= uint8_t(~0x02);
    w->total = uint32_t((w->list_stop - w->list_start) / iv + 1);
  } else {
    first = w->next_index_time;
  }
  // Both ends count: 0 to 300 in steps of 60 gives 6 points. The next time is then 360, for which
  // this yields 0 and the following call ends the series.
  const double e = (w->list_stop - first) / iv + 1;
  // Written as a negated comparison so that a result that is not a number is refused too.
  if (!(e > 0)) return 0;
  if (npoints <= 0) npoints = MAX_OUT_POINTS;
  if (!x->points) {
    x->points = Allocate(npoints + 2, "generate_db_index_data()");
    x->allocated = uint32_t(npoints + 2);
    x->flags |= 0x01;
  }
  int n = e < double(npoints) ? int(e) : npoints;
  if (uint32_t(n) > x->allocated) n = int(x->allocated);
  w->next_index_time = first + iv * n;
  for (int j = 0; j < n; ++j) {
    // Computed from the first time rather than by adding the interval repeatedly, so rounding
    // errors do not pile up along the batch.
    x->points[j].value = first + iv * j;
    x->points[j].flags = uint8_t((x->points[j].flags & ~0x05) | 0x02);
  }
  x->count = uint32_t(n);
  x->reserved8 = 0;
  // Unused points behind the batch lose the flags an earlier, longer batch gave them.
  for (uint32_t j = uint32_t(n); j <= uint32_t(npoints) && j < x->allocated; ++j)
    x->points[j].flags &= uint8_t(~0x07);
  w->returned = 0;
  return n;
}

// ---- Writing history ---------------------------------------------------------------------------

namespace {

// Byte offsets into the record message that is read from the server, altered and sent back as a
// history write.
constexpr size_t kStamp = 4, kValue = 12, kFlags = 20, kColour = 24, kClass = 28,
                 kDescription = 68, kNormalColour = 260, kText = 288, kAccElements = 348;

// Sends samples one at a time by patching value and time stamp into the same record copy, which
// keeps the other fields as write_ZRdata() prepared them.
struct Writer {
  ReadInfo* ri;
  uint8_t* copy;
  int length;
  // Starts as success and keeps the first status that is not positive, so one refused value shows
  // in the result of the whole write.
  int result = 1;
  bool fast;

  // Puts a value into the copy; false when there is nothing to write (an empty text).
  bool Put(const ReadElement& e) {
    switch (ri->rec_type) {
      case 1:
        LePutF64(copy, kValue, e.value);
        return true;
      case 2:
      case 6: {
        // A value no state byte holds would go into history wrapped as another state.
        const double v = std::trunc(e.value);
        // Fractions are cut, so 3.9 is written as state 3. 256 would wrap to 0 in the byte, and a
        // value that is not a number fails this comparison too.
        if (!(v >= 0 && v <= 255)) {
          const std::string text = NumberToldWithDecimals(e.value, -1);
          QvSetErrMsg(26244, text.c_str(), ri->server, Num(ri->db_index));
          result = 0;
          return false;
        }
        LePutU8(copy, kValue, uint8_t(v));
        return true;
      }
      case 3:
        if (!e.text || !*e.text) return false;
        // The text area is cleared first, or the end of a longer text sent before would remain
        // behind the new one. At most 300 characters and the terminator are stored.
        memset(copy + kText, 0, 301);
        snprintf(reinterpret_cast<char*>(copy + kText), 301, "%s", e.text);
        LePutU8(copy, kClass, e.cls);
        return true;
      case 4:
        LePutF64(copy, kValue, e.value);
        // For this record type the value is stored at two places in the message, and both have to
        // agree.
        LePutF64(copy, kAccElements, e.value);
        return true;
    }
    return false;
  }

  void Send(const ReadElement& e, double stamp) {
    if (!Put(e)) return;
    LePutF64(copy, kStamp, stamp);
    if (Monitor) printf("About to send to Zarn\n");
    int retries = 0, status;
    for (;;) {
      // The call gets a pointer to a local copy, set afresh for each try, so ri->db_index cannot
      // be changed through it.
      uint16_t idx = ri->db_index;
      status = CSQuery(dbdrv::kWriteByIndex, ri->server, nullptr, ri->rec_type, nullptr, &idx,
                       nullptr, length, copy);
      if (status == -6) {
        QvSetErrMsg(7103);
        if (Monitor) {
          printf("ret_val = %d, db index %d\n", status, int(ri->db_index));
          printf("Hqueue overrun retry#%d\n", retries + 1);
        }
      }
      if (status != 1) ++retries;
      // Only a full queue is worth waiting for; any other status ends the loop at once and is
      // judged below.
      if (status == -6 && retries < kWriteTries) {
        usleep(kWritePauseUs);
        continue;
      }
      break;
    }
    // These writes are for the historian alone: one it did not take (no historian runs) has
    // stored nothing anywhere, whatever the server's "done, but" status says of a record write.
    if (status == DB_STATUS_HIST_NOT_FED) status = DB_STATUS_HIST_QUEUE_FULL;
    if (status <= 0) QvSetErrMsg(7069, ri->server, Num(ri->db_index));
    // A value not written is not hidden by the ones written after it.
    if (result > 0) result = status;
    printf("Completed send to Zarn\n");
    if (retries >= kWriteTries)
      printf("from write_ZRdata(): write to Zarn failed after %d retries\n", retries);
    else if (retries)
      printf("%d retries\n", retries);
    char when[64];
    Qvdstrftime(when, sizeof when, "%d/%m/%y %H:%M:%S.ttt", 't', stamp);
    const char* desc = reinterpret_cast<const char*>(copy + kDescription);
    switch (ri->rec_type) {
      case 2:
      case 6:
        printf("%20.20s: %s = %d\n", desc, when, int(LeGetU8(copy, kValue)));
        break;
      case 3:
        printf("%20.20s: %s = %s\n", desc, when, e.text && *e.text ? e.text : "' '");
        break;
      default:
        printf("%20.20s: %s = %f\n", desc, when, e.value);
        break;
    }
  }

  // Fast history keeps fractions of a second, other history whole seconds: 12.7 stays or becomes
  // 12.
  double Stamp(double t) const { return fast ? t : std::trunc(t); }
};

bool Equal(double a, double b) { return std::fabs(a - b) <= 1e-15; }

}  // namespace

// Merges a series of values, timed by the index, with the samples already stored. Mode 1 writes
// each point without comparing; modes 0 and 2 compare over the span of the index; mode 3 goes on
// comparing up to the present. The result is positive on success, also when there was nothing to
// write.
int write_ZRdata(int, ReadInfo* ri, DbndxInfo* x, int mode) {
  if (!ri || !x) return 0;
  if (!(ri->flags1 & 0x01)) {
    QvSetErrMsg(25460);
    return 1;
  }
  // Allocated once and kept for later calls, so two writes must not run at the same time.
  static uint8_t* copy = nullptr;
  if (!copy) {
    copy = static_cast<uint8_t*>(malloc(ZDB_BUFFER_SIZE));
    if (!copy) Qvmemfail("write_ZRdata()");
  }
  memset(copy, 0, ZDB_BUFFER_SIZE);
  if (!ClientServerAttach(ZDB_BUFFER_SIZE, ri->server)) {
    QvSetErrMsg(25449, ri->server);
    return 0;
  }
  const int type = ri->rec_type;
  int length;
  switch (type) {
    case 1: case 2: case 6: length = 288; break;
    case 3: length = 592; break;
    case 4: length = 460; break;
    default:
      QvSetErrMsg(25447, Num(type));
      return 0;
  }
  uint16_t idx = ri->db_index;
  // The current record is the template for the writes: its description, colours and flags come
  // from the server, not from ri.
  if (CSQuery(dbdrv::kReadByIndex, ri->server, nullptr, type, nullptr, &idx, nullptr, length,
              ZRDBmsgPtr) != 1) {
    QvSetErrMsg(25454, ri->server, Num(ri->db_index));
    return 0;
  }
  memcpy(copy, ZRDBmsgPtr, size_t(length));
  const uint32_t flags = LeGetU32(copy, kFlags);
  // The server's record decides whether history is kept, not just the flag in ri; for texts only
  // one of the two kinds counts.
  if (!((flags & 0x800) || (type != 3 && (flags & 0x1000)))) {
    QvSetErrMsg(25460);
    return 1;
  }
  LePutU16(copy, 2, uint16_t(type));
  LePutU16(copy, 0, ri->db_index);
  // Builds the flags anew and carries over only the listed bits of the record.
  LePutU32(copy, kFlags,
           ((flags & 0x1000) ? 0x5800u : 0x4800u) | (flags & (0x80u | 0x8000u | 0x10000u | 0x20000u)));
  LePutU32(copy, kColour, LeGetU32(copy, kNormalColour));

  const ReadArray& values = ri->values[0];
  int nv = values.array ? int(values.filled < values.allocated ? values.filled : values.allocated)
                        : 0;
  int ni = x->points ? int(x->count < x->allocated ? x->count : x->allocated) : 0;
  // A value without a time, or a time without a value, cannot be written; the shorter of the two
  // sets the limit.
  const int count = nv < ni ? nv : ni;
  Writer wr{.ri = ri, .copy = copy, .length = length, .fast = (ri->flags0 & 0x10) != 0};
  if (count == 0) return 1;
  const bool text = type == 3;

  // Existing history to compare with.
  bool compare = mode == 0 || mode == 2 || mode == 3;
  HistExportBuffer* block = nullptr;
  double et = 0;
  ReadSample es{};
  bool have = false;
  const double first = x->points[0].value, lastIndex = x->points[ni - 1].value;
  double end = lastIndex;
  if (mode == 3) {
    const double now = double(std::time(nullptr));
    if (now > end) end = now;
  } else if (ni == 1) {
    // A single point would make an empty range, so it is widened by a second.
    end = lastIndex + 1;
  }
  auto fetch = [&] {
    int r = get_ZRhist_data(ri, first, end, 0, &block, &et, &es, 0, 0);
    // If history cannot be read, the write goes on without comparing instead of being given up; -1
    // only means there are no further samples.
    if (r == -2 || r == -3) {
      free(block);
      block = nullptr;
      QvConsoleMsg(nullptr);
      compare = false;
    }
    have = compare && r >= 0;
  };
  if (compare) {
    fetch();
    while (have && et < first) fetch();
  }
  // The value written last, for existing samples it replaces.
  ReadElement last{};
  bool wrote = false;
  // Sends a point of the series and remembers it as the value that holds from then on.
  // Replacements of stored samples call wr.Send() directly and leave that memory alone.
  auto send = [&](const ReadElement& e, double stamp) {
    wr.Send(e, stamp);
    last = e;
    wrote = true;
  };
  auto differs = [&](const ReadElement& e) {
    switch (type) {
      case 2:
      case 6: return int64_t(std::trunc(e.value)) != int64_t(es.value);
      // A missing text on either side counts as a difference, which also keeps strcmp() from
      // receiving a null pointer.
      case 3: return !es.text || !e.text || strcmp(e.text, es.text) != 0 || e.cls != es.cls;
      default: return e.value != es.value;
    }
  };
  int j = 0;
  // Works like a merge of two lists in time order: the series and the stored samples. Only mode 3
  // continues with stored samples once the series is used up.
  while (j < count || (mode == 3 && have)) {
    if (j < count) {
      const ReadElement& e = values.array[j];
      const double it = x->points[j].value;
      // The inside of a flat run carries no information: of 5, 5, 5 the first and last are
      // written. A stored sample at the skipped time is met at the next point, where it counts as
      // lying between the series' times.
      if (mode != 1 && !text && j > 0 && j + 1 < count &&
          Equal(e.value, values.array[j - 1].value) && Equal(e.value, values.array[j + 1].value)) {
        last = e;
        ++j;
        continue;
      }
      if (!have) {
        send(e, std::trunc(it));
        ++j;
      } else if (et <= it) {
        // The stored sample is not later than the point, so it is dealt with first and the next
        // one fetched; j moves on only if the times are equal.
        if (et == it) {
          if (differs(e)) send(e, wr.Stamp(et));
          ++j;
        } else {
          // A sample between the series' times takes the value that holds there.
          ReadElement over = last;
          // Nothing sent so far means the points up to here matched history, so the value in force
          // is that of the point before this one.
          if (!wrote && j > 0) over = values.array[j - 1];
          if (text) over = ReadElement{};
          if (wrote || j > 0) wr.Send(over, wr.Stamp(et));
        }
        fetch();
      } else {
        // The stored sample lies later, so history has nothing at this time: the point is added
        // and the sample kept for the next round.
        send(e, std::trunc(it));
        ++j;
      }
    } else {
      ReadElement over = text ? ReadElement{} : last;
      if (text || differs(over)) wr.Send(over, wr.Stamp(et));
      fetch();
    }
  }
  free(block);
  return wr.result;
}
