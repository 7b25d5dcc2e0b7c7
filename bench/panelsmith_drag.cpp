// One drag step of PanelSmith's edit mode: a selected object moved by one pixel, the grid on,
// in a mimic of 5,000 objects (bench/mimic_gobs.h) drawn off-screen into a memory context of the
// drawing's size, as the canvas repaints the area the object left and entered.
//
// Reports the median step; target: under 16 ms. Exits 1 when the target is missed.
//
//   panelsmith_drag [steps]   (default 200)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/mimic_gobs.h"
#include "mimic/editor/panelsmith.h"
#include "mimic/objects/gobdraw.h"
#include "platform/gui/events.h"

namespace {

using Clock = std::chrono::steady_clock;

void Send(unsigned long type, int x, int y) {
  PhPointerEvent_t ptr{};
  ptr.pos = PhPoint_t{static_cast<short>(x), static_cast<short>(y)};
  ptr.buttons = Ph_BUTTON_SELECT;
  ptr.click_count = 1;
  PhEvent_t event{};
  event.type = type;
  event.data = &ptr;
  PtCallbackInfo_t info{};
  info.event = &event;
  DrawEventHandler(nullptr, nullptr, &info);
}

}  // namespace

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::max(10, atoi(argv[1])) : 200;
  PhImage_t image{};
  image.type = Pg_IMAGE_DIRECT_888;
  PhDim_t dim{mimic_gobs::kWidth, mimic_gobs::kHeight};
  PmMemoryContext_t* mc = PmMemCreateMC(&image, &dim, nullptr);
  PmMemStart(mc);
  QvSymbol* symbol = mimic_gobs::MakeSymbol();
  mimic_gobs::Build(&GstPS.drawing, symbol, 5000);
  MimicBackgroundColor = GstPS.drawing.header.background;
  GstPS.grid = PsGridSettings{1, 1, 1, 0, 0x404040};
  DrawGobsForExtent(nullptr);
  SetMode("2");
  // A rectangle near the middle, front-most where it is pressed.
  const int x = 960, y = 540;
  Gob* box = AllocGob(GT_Rect);
  GobBoxData* b = GobBox(box);
  b->x1 = x - 40, b->y1 = y - 20, b->x2 = x + 40, b->y2 = y + 20;
  b->shape.colour = 0, b->shape.fill = 0xFF8000, b->shape.width = 1;
  box->id = 60000;
  SetGobExtent(box);
  AddGobToDrawing(box, &GstPS.drawing);
  Send(Ph_EV_BUT_PRESS, x, y);
  std::vector<double> times;
  for (int i = 1; i <= steps; ++i) {
    const Clock::time_point start = Clock::now();
    Send(Ph_EV_PTR_MOTION_BUTTON, x + i, y);
    PmMemFlush(mc, &image);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  Send(Ph_EV_BUT_RELEASE, x + steps, y);
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  printf("One drag step in a mimic of 5,000 objects on %d x %d: median %.2f ms, slowest %.2f ms "
         "over %d steps (target 16 ms); the object moved to x %d\n",
         mimic_gobs::kWidth, mimic_gobs::kHeight, median, times.back(), steps, b->x1);
  PmMemStop(mc);
  PmMemReleaseMC(mc);
  PhReleaseImage(&image);
  return median < 16.0 ? 0 : 1;
}
