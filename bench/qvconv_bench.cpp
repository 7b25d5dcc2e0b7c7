// A trend's samples converted into its field's units and back, as the trend programs do for
// every value they draw or read off a pixel: 100,000 values through a units entry with a zero
// offset (degC shown in degF), forward and inverse.
#include <benchmark/benchmark.h>

#include <vector>

#include "toolkit/qvconv.h"
#include "toolkit/qvfield.h"
#include "toolkit/qvunits.h"

namespace {

constexpr int kValues = 100000;

// degC to degF at 1 and back at 2, in place of the units server's table.
struct Table {
  UcTabEntry entries[3]{};
  const UcTabEntry* saved_tab = uc_tab;
  int saved_max = uc_max_tab_ndx;
  Table() {
    entries[1].factor = 1.8, entries[1].offset = 32, entries[1].reverse = 2;
    entries[2].factor = 1 / 1.8, entries[2].offset = -32 / 1.8, entries[2].reverse = 1;
    uc_tab = entries;
    uc_max_tab_ndx = 2;
  }
  ~Table() {
    uc_tab = saved_tab;
    uc_max_tab_ndx = saved_max;
  }
};

void Convert(benchmark::State& state) {
  Table table;
  QvField f{};
  f.uc_index = 1;
  f.zero_offset = 10;
  const int16_t inverse = static_cast<int16_t>(state.range(0));
  std::vector<double> values(kValues);
  for (int i = 0; i < kValues; ++i) values[i] = -50 + i * 0.003;
  for (auto _ : state) {
    double sum = 0;
    for (const double& v : values) sum += convert_value(&v, &f, 0, inverse);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(Convert)->Arg(0)->Arg(1)->ArgName("inverse");

}  // namespace

BENCHMARK_MAIN();
