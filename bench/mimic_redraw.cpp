// A full redraw of a plant mimic off-screen, as the viewer repaints its window: 5,000 objects on
// a 1920 x 1080 drawing (lines, pipes, rectangles, bevels, texts, one shape in ten
// gradient-filled, number texts, buttons, 150 bars, 100 dials, symbol images) drawn into a memory
// context of the drawing's size: clip, background, MarkGobsInExtent of the whole drawing and
// RedrawDamaged.
//
// Reports the first frame (caches and scales built) apart from the median of the following
// ones; target: median under 16 ms. Then the cost per object of each type, from 5,000 objects
// of that type alone. Exits 1 when the target is missed.
//
//   mimic_redraw [frames]   (default 40)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/mimic_gobs.h"
#include "mimic/objects/gobdraw.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A memory context of the drawing's size.
class Frame {
 public:
  Frame() {
    image_.type = Pg_IMAGE_DIRECT_888;
    PhDim_t dim{mimic_gobs::kWidth, mimic_gobs::kHeight};
    mc_ = PmMemCreateMC(&image_, &dim, nullptr);
    PmMemStart(mc_);
  }
  ~Frame() {
    PmMemStop(mc_);
    PmMemReleaseMC(mc_);
    PhReleaseImage(&image_);
  }
  // One full redraw, flushed into the image; its time in ms.
  double Redraw(MimicDrawing* drawing) {
    const PhRect_t all{{0, 0}, {mimic_gobs::kWidth - 1, mimic_gobs::kHeight - 1}};
    const Clock::time_point start = Clock::now();
    DvlSetClip(&all);
    PgSetFillColor(static_cast<PgColor_t>(MimicBackgroundColor));
    PgDrawRect(&all, Pg_DRAW_FILL);
    MarkGobsInExtent(&all, drawing);
    RedrawDamaged(drawing);
    DvlSetClip(nullptr);
    PmMemFlush(mc_, &image_);
    return Ms(Clock::now() - start);
  }

 private:
  PhImage_t image_{};
  PmMemoryContext_t* mc_ = nullptr;
};

struct Result {
  double first, median;
};

Result Measure(MimicDrawing* drawing, int frames) {
  Frame frame;
  Result r{frame.Redraw(drawing), 0};
  std::vector<double> times;
  for (int i = 0; i < frames; ++i) times.push_back(frame.Redraw(drawing));
  r.median = Median(times);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, atoi(argv[1])) : 40;
  MimicBackgroundColor = mimic_gobs::kBackground;
  QvSymbol* symbol = mimic_gobs::MakeSymbol();

  MimicDrawing drawing;
  mimic_gobs::Build(&drawing, symbol, 5000);
  const Result plant = Measure(&drawing, frames);
  ClearList(&drawing.head, &drawing.tail);
  printf("Full redraw of 5,000 objects on %d x %d: first %.2f ms, median %.2f ms over %d frames "
         "(target 16 ms)\n",
         mimic_gobs::kWidth, mimic_gobs::kHeight, plant.first, plant.median, frames);

  MimicDrawing empty;
  mimic_gobs::Build(&empty, symbol, 0);
  printf("The frame alone (clip, background, flush): median %.2f ms\n",
         Measure(&empty, frames).median);

  printf("\nPer object, 5,000 of one type:\n%-12s %12s %12s\n", "type", "first us", "median us");
  const int per_type_frames = std::max(1, frames / 4);
  for (int kind = 0; kind < mimic_gobs::kKinds; ++kind) {
    mimic_gobs::Build(&drawing, symbol, 5000, kind);
    const Result r = Measure(&drawing, per_type_frames);
    ClearList(&drawing.head, &drawing.tail);
    printf("%-12s %12.2f %12.2f\n", mimic_gobs::KindName(kind), r.first * 1000 / 5000,
           r.median * 1000 / 5000);
  }
  PhReleaseImage(symbol->image);
  free(symbol->image);
  free(symbol);
  return plant.median < 16.0 ? 0 : 1;
}
