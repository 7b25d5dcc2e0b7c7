// A colour change reaching a mimic: 500 symbols of 32 x 32 pixels tinted and drawn into a
// memory context, in the image form with its transparency mask and in the bitmap form
// (target: under 16 ms in all, one frame), beside the plain draw of the same symbols.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gui/draw.h"
#include "platform/gui/image.h"
#include "toolkit/qvbitmap.h"
#include "toolkit/qvsymbol.h"

namespace {

constexpr int kSymbols = 500;
constexpr int kSide = 32;
constexpr PgColor_t kKey = Pg_WHITE;

// The pump-like test symbol: a red disc with a blue ring and a dark centre on the key colour.
PgColor_t Pixel(int x, int y) {
  int dx = x - 15, dy = y - 15, d = dx * dx + dy * dy;
  if (d > 225) return kKey;
  if (d > 169) return Pg_BLUE;
  if (d < 16) return PgRGB(40, 40, 40);
  return Pg_RED;
}

struct Scene {
  std::vector<QvSymbol*> symbols;
  PhImage_t frame{};
  PmMemoryContext_t* mc = nullptr;

  Scene() {
    char dir[] = "/tmp/symbols_bench.XXXXXX";
    if (mkdtemp(dir) == nullptr) return;
    std::string group = std::string(dir) + "/bench";
    mkdir(group.c_str(), 0700);
    PhImage_t* image = PhCreateImage(nullptr, kSide, kSide, Pg_IMAGE_DIRECT_888, nullptr, 0, 0);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) PiSetPixelRGB(image, x, y, Pixel(x, y));
    std::string file = group + "/pump.bmp";
    PxWriteImage(file.c_str(), image, nullptr, Pi_FORMAT_BMP, 0);
    QvFreeImage(&image, 1);
    snprintf(QvSymbolRootPath, sizeof QvSymbolRootPath, "%s", dir);
    QvSymbol* first = QvLoadSymbol("bench", "pump", nullptr, 3, kKey, 1, 1);
    unlink(file.c_str());
    rmdir(group.c_str());
    rmdir(dir);
    if (first == nullptr) return;
    symbols.push_back(first);
    while (symbols.size() < kSymbols) symbols.push_back(QvDuplicateSymbol(first));
    frame.type = Pg_IMAGE_DIRECT_888;
    PhDim_t size{25 * 34, 20 * 34};
    mc = PmMemCreateMC(&frame, &size, nullptr);
    PmMemStart(mc);
  }
  PhPoint_t At(size_t i) const {
    return PhPoint_t{static_cast<short>((i % 25) * 34), static_cast<short>((i / 25) * 34)};
  }
  // Draws every symbol in both forms; tint -1 draws them as loaded.
  void Draw(PgColor_t tint) {
    PhDim_t size{kSide, kSide};
    for (size_t i = 0; i < symbols.size(); ++i) {
      QvSymbol* s = symbols[i];
      if (tint != Pg_TRANSPARENT) QvColoriseImage(s, kKey, tint);
      PhPoint_t pos = At(i);
      PgDrawPhImage(&pos, s->image, 0);
      QvDrawMultiColorBitmap2(s->bitmap, &pos, 0, &size, tint, kKey, Pg_TRANSPARENT, 1, 0);
    }
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_PlainDraw(benchmark::State& state) {
  Scene& scene = TheScene();
  if (scene.symbols.size() != kSymbols) {
    state.SkipWithError("no symbols");
    return;
  }
  for (auto _ : state) scene.Draw(Pg_TRANSPARENT);
}

void BM_TintAndDraw(benchmark::State& state) {
  Scene& scene = TheScene();
  if (scene.symbols.size() != kSymbols) {
    state.SkipWithError("no symbols");
    return;
  }
  // Every frame a new colour, as when a record's colour changes.
  unsigned n = 0;
  for (auto _ : state) {
    scene.Draw(PgRGB(40 + n % 200, 200 - n % 150, 90));
    ++n;
  }
}

}  // namespace

BENCHMARK(BM_PlainDraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_TintAndDraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_MAIN();
