// Walking, statistics and resampling over history buffers built by code.
#include "client/histnav.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct Free {
  void operator()(HistExportBuffer* b) const { std::free(b); }
};
using Buffer = std::unique_ptr<HistExportBuffer, Free>;

// A buffer of a record type with samples at times 100, 101, ... of the values (logical: the
// state); statuses per sample when given.
Buffer Make(int type, const std::vector<double>& values, const std::vector<int>& statuses = {},
            int marker = 0) {
  Buffer b(static_cast<HistExportBuffer*>(std::calloc(1, sizeof(HistExportBuffer))));
  b->recordType = int16_t(type);
  b->accuMarker = uint8_t(marker);
  b->returned = int32_t(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    HistSample* s = HistExpSample(b.get(), int(i));
    s->time = 100 + double(i);
    if (type == 2) s->state = uint8_t(values[i]);
    else s->value = values[i];
    if (i < statuses.size()) s->status = uint8_t(statuses[i]);
  }
  return b;
}

std::vector<double> Values(HistExportBuffer* b) {
  std::vector<double> v;
  for (int i = 0; i < b->returned; ++i)
    v.push_back(double{HistExpSample(b, i)->value});  // a copy: the field is packed
  return v;
}

TEST(HistNav, WalkingNumericBuffers) {
  Buffer b = Make(1, {1, 2, 3});
  HistExpFirstSample(b.get());
  EXPECT_EQ(GetHistValue(b.get()), 1);
  HistExpNextSample(b.get());
  HistExpNextSample(b.get());
  HistExpNextSample(b.get());  // stops at the last sample, no end flag
  EXPECT_EQ(b->cursor, 2);
  EXPECT_EQ(b->endFlag, 0);
  EXPECT_EQ(GetHistValue(b.get()), 3);
  HistExpLastSample(b.get());
  HistExpPrevSample(b.get());
  HistExpPrevSample(b.get());
  HistExpPrevSample(b.get());
  EXPECT_EQ(b->cursor, 0);

  Buffer empty = Make(1, {});
  HistExpFirstSample(empty.get());
  EXPECT_EQ(empty->cursor, 0);
  EXPECT_EQ(empty->endFlag, 0);
  EXPECT_EQ(GetHistValue(empty.get()), HIST_NO_VALUE);  // nothing under the cursor
  HistExpLastSample(empty.get());
  EXPECT_EQ(GetHistValue(empty.get()), HIST_NO_VALUE);

  // Logical: the state as a number; text: no value.
  Buffer logical = Make(2, {0, 1});
  HistExpLastSample(logical.get());
  EXPECT_EQ(GetHistValue(logical.get()), 1);
  Buffer text = Make(3, {0});
  EXPECT_EQ(GetHistValue(text.get()), HIST_NO_VALUE);
  // A null buffer is ignored everywhere.
  HistExpFirstSample(nullptr);
  HistExpNextSample(nullptr);
  HistExpMaximum(nullptr);
  HistExpShrinkToFit(nullptr, 1);
  HistExpExpandToFit(nullptr, 1);
  HistExpHSBestFit(nullptr, 1);
  EXPECT_EQ(GetHistValue(nullptr), HIST_NO_VALUE);
  EXPECT_EQ(HistExpAverage(nullptr), 0);
}

TEST(HistNav, AccumulatorsWalkMarkedSamplesOnly) {
  Buffer b = Make(4, {10, 20, 30, 40, 50}, {0, 7, 0, 7, 0}, 7);
  HistExpFirstSample(b.get());
  EXPECT_EQ(GetHistValue(b.get()), 20);
  HistExpNextSample(b.get());
  EXPECT_EQ(GetHistValue(b.get()), 40);
  HistExpNextSample(b.get());
  EXPECT_EQ(b->endFlag, 1);
  EXPECT_EQ(b->cursor, 5);
  EXPECT_EQ(GetHistValue(b.get()), HIST_NO_VALUE);
  HistExpLastSample(b.get());
  EXPECT_EQ(GetHistValue(b.get()), 40);
  HistExpPrevSample(b.get());
  EXPECT_EQ(GetHistValue(b.get()), 20);
  HistExpPrevSample(b.get());
  EXPECT_EQ(b->endFlag, 1);
  EXPECT_EQ(b->cursor, -1);

  Buffer none = Make(4, {1, 2}, {0, 0}, 3);
  HistExpFirstSample(none.get());
  EXPECT_EQ(none->endFlag, 1);
  EXPECT_EQ(GetHistValue(none.get()), 2.2250738585072014e-308);
  HistExpNextSample(none.get());
  EXPECT_EQ(none->endFlag, 1);
  HistExpLastSample(none.get());
  EXPECT_EQ(none->endFlag, 1);
}

TEST(HistNav, MaximumMinimumAverage) {
  Buffer b = Make(1, {5, 7, 7, 3});
  HistExpMaximum(b.get());
  EXPECT_EQ(b->cursor, 1);
  HistExpMinimum(b.get());
  EXPECT_EQ(b->cursor, 3);
  EXPECT_DOUBLE_EQ(HistExpAverage(b.get()), 5.5);
  EXPECT_EQ(b->cursor, 4);

  Buffer logical = Make(2, {0, 1, 1});
  logical->cursor = 2;
  HistExpMaximum(logical.get());
  EXPECT_EQ(logical->cursor, 2);  // left alone
  EXPECT_EQ(HistExpAverage(logical.get()), 0);
  Buffer empty = Make(1, {});
  EXPECT_EQ(HistExpAverage(empty.get()), 0);
  // A count the buffer cannot hold is not read past the buffer.
  Buffer wild = Make(1, {1, 2});
  wild->returned = 1000000;
  HistExpMaximum(wild.get());
  EXPECT_EQ(wild->cursor, 1);
}

TEST(HistNav, ShrinkAndExpand) {
  Buffer b = Make(1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  HistExpShrinkToFit(b.get(), 5);
  EXPECT_EQ(Values(b.get()), (std::vector<double>{0, 1, 3, 5, 7}));
  HistExpShrinkToFit(b.get(), 2);
  EXPECT_EQ(Values(b.get()), (std::vector<double>{0, 7}));
  HistExpShrinkToFit(b.get(), 1);
  EXPECT_EQ(Values(b.get()), (std::vector<double>{3.5}));
  HistExpShrinkToFit(b.get(), 4);  // already fewer
  EXPECT_EQ(b->returned, 1);

  Buffer e = Make(1, {0, 10, 20});
  HistExpExpandToFit(e.get(), 5);
  ASSERT_EQ(e->returned, 5);
  std::vector<double> v = Values(e.get());
  EXPECT_EQ(v, (std::vector<double>{0, 10, 15, 20, 20}));
  EXPECT_EQ(v.front(), 0);
  EXPECT_EQ(v.back(), 20);
  for (size_t i = 1; i < v.size(); ++i) {
    EXPECT_GE(v[i], v[i - 1]);
    EXPECT_GE(double{HistExpSample(e.get(), int(i))->time},
              double{HistExpSample(e.get(), int(i - 1))->time});
  }
  // Above the buffer's capacity: as with 1600.
  Buffer big = Make(1, {0, 1});
  HistExpExpandToFit(big.get(), 5000);
  EXPECT_EQ(big->returned, 1600);
  Buffer text = Make(3, {0, 1});
  HistExpExpandToFit(text.get(), 1600);
  EXPECT_EQ(text->returned, HIST_MAX_TEXT_SAMPLES);
}

TEST(HistNav, HighSpeedBestFit) {
  // Ten samples a second over three seconds, at 0, 100, ... 900 ms.
  std::vector<double> values;
  for (int i = 0; i < 40; ++i) values.push_back(i);
  Buffer b = Make(1, values);
  for (int i = 0; i < 40; ++i) HistExpSample(b.get(), i)->time = 1000.0 + i * 0.1;
  b->start = 1000;
  b->end = 1003.95;
  // Three seconds to 15 samples: a 200 ms pace, five to a second, from the second after start.
  HistExpHSBestFit(b.get(), 15);
  ASSERT_EQ(b->returned, 15);
  std::vector<double> want = {10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38};
  std::vector<double> got = Values(b.get());
  // Each slot takes the sample that starts it; a sample in between only carries forward.
  EXPECT_EQ(got, want);
  // A second without samples repeats the last one.
  Buffer gap = Make(1, {1, 2});
  HistExpSample(gap.get(), 0)->time = 1001.0;
  HistExpSample(gap.get(), 1)->time = 1003.5;
  gap->start = 1000;
  gap->end = 1003.9;
  HistExpHSBestFit(gap.get(), 3);
  EXPECT_EQ(Values(gap.get()), (std::vector<double>{1, 1, 2}));

  struct Case {
    double start, end;
    int n;
    int count;
  } cases[] = {
      {1000, 1000.5, 10, 0},   // less than a second
      {1000, 1003, 0, 0},      // n not positive
      {1000, 1003, 5000, 0},   // n at most 1600: a 1.875 ms pace over 3 s
      {1000, 1001, 1600, 0},   // a pace below 1 ms
      {1000, 1e12, 10, 0},     // a pace above a second (a damaged end): none, and at once
  };
  for (const Case& c : cases) {
    Buffer x = Make(1, values);
    x->start = c.start;
    x->end = c.end;
    HistExpHSBestFit(x.get(), c.n);
    if (c.n == 5000) {
      EXPECT_LE(x->returned, 1600);
    } else {
      EXPECT_EQ(x->returned, c.count) << c.start << " " << c.end << " " << c.n;
    }
  }
}

}  // namespace
