// The mimic scene of the drawing benchmark, drawn through the layer into a memory
// context, matches pixel for pixel the reference image kept in tests/data.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/gui/draw.h"
#include "platform/gui/image.h"
#include "bench/mimic_scene.h"

namespace {

const char* const kReference = DOVREL_SOURCE_DIR "/platform/gui/tests/data/bench_scene_ref.png";

// Where a rendering that does not match is left for a look.
std::string ActualPath() {
  const char* dir = getenv("DOVREL_TEST_TMP");
  if (dir == nullptr || *dir == '\0') dir = getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = "/tmp";
  return std::string(dir) + "/bench_scene_actual.png";
}

}  // namespace

TEST(Scene, MimicSceneMatchesTheReferenceImagePixelForPixel) {
  mimic_scene::Scene scene;
  mimic_scene::Build(&scene);
  ASSERT_EQ(scene.objects, 5000);

  PhImage_t image;
  memset(&image, 0, sizeof image);
  image.type = Pg_IMAGE_DIRECT_888;
  PhDim_t dim{mimic_scene::kWidth, mimic_scene::kHeight};
  PmMemoryContext_t* mc = PmMemCreateMC(&image, &dim, nullptr);
  ASSERT_NE(mc, nullptr);
  PmMemStart(mc);
  // Twice: the second frame starts from the state the first one left.
  mimic_scene::DrawThroughLayer(scene);
  mimic_scene::DrawThroughLayer(scene);
  PmMemStop(mc);
  ASSERT_EQ(PmMemFlush(mc, &image), 0);
  PmMemReleaseMC(mc);

  PhImage_t* ref = PxLoadImage(kReference, nullptr);
  long differing = 0;
  int first_x = -1, first_y = -1;
  if (ref != nullptr && ref->size.w == image.size.w && ref->size.h == image.size.h) {
    for (int y = 0; y < image.size.h; ++y)
      for (int x = 0; x < image.size.w; ++x)
        if (PiGetPixelRGB(&image, x, y) != PiGetPixelRGB(ref, x, y) && differing++ == 0) {
          first_x = x;
          first_y = y;
        }
  }
  if (ref == nullptr || differing != 0 || ref->size.w != image.size.w ||
      ref->size.h != image.size.h) {
    std::string actual = ActualPath();
    PxWriteImage(actual.c_str(), &image, nullptr, Pi_FORMAT_PNG, 0);
    if (ref == nullptr)
      ADD_FAILURE() << "no reference image " << kReference << " (rendering left in " << actual << ")";
    else
      ADD_FAILURE() << differing << " pixels differ (or the size), the first at " << first_x << ","
                    << first_y << " (rendering left in " << actual << ")";
  }
  if (ref != nullptr) {
    PhReleaseImage(ref);
    free(ref);
  }
  PhReleaseImage(&image);
}
