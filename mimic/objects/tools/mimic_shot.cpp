// mimic_shot <source dir> <mimic> <png>: a demo mimic as the demo's tool writes it, with the
// demo symbol library, loaded and drawn object by object into an image for the screenshots.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "mimic/objects/gobdraw.h"
#include "mimic/objects/gobfile.h"
#include "platform/gui/draw.h"
#include "platform/gui/image.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"

namespace ts = dovrel::test;

namespace {

// True only when the program started and its wait returned 0; a failed start never reaches the
// wait.
bool Run(const std::string& program, const std::vector<std::string>& args,
         const std::vector<std::string>& env) {
  ts::Child child(ts::BinPath(program), args, env);
  return child.ok() && child.Wait(60000) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: mimic_shot <source dir> <mimic> <png>\n");
    return 2;
  }
  ts::TempDir conf;
  for (const char* d : {"Pictures", "Dialogs", "Symbols", "System"})
    mkdir((conf / d).c_str(), 0755);
  // The symbols are made first, and || skips DemoPlant when that fails. DemoPlant gets CONFPATH
  // through its own environment list, as this process sets the variable only afterwards.
  if (!Run("SymbolMaker", {conf / "Symbols"}, {}) ||
      !Run("DemoPlant", {"mimics", std::string(argv[1]) + "/demo/install/default"},
           {"CONFPATH=" + conf.path()})) {
    fprintf(stderr, "mimic_shot: the demo's symbols or mimics could not be made\n");
    return 1;
  }
  // Must come before DovrelPictPath is called below, so that the picture path follows the
  // temporary directory.
  setenv("CONFPATH", conf.path().c_str(), 1);
  DovrelPathsReset();
  MimicDrawing drawing{};
  if (LoadDrawing(&drawing, DovrelPictPath(), argv[2], nullptr) != 1) {
    fprintf(stderr, "mimic_shot: %s could not be loaded\n", argv[2]);
    return 1;
  }
  PhImage_t image{};
  image.type = Pg_IMAGE_DIRECT_888;
  const PhDim_t dim{static_cast<unsigned short>(drawing.header.width),
                    static_cast<unsigned short>(drawing.header.height)};
  PmMemoryContext_t* mc = PmMemCreateMC(&image, &dim, nullptr);
  if (mc == nullptr) return 1;
  PmMemStart(mc);
  MimicBackgroundColor = drawing.header.background;
  PgSetFillColor(static_cast<PgColor_t>(MimicBackgroundColor));
  // The corners are inclusive, so a width of 800 fills columns 0 to 799. The fill comes before the
  // objects, which it would otherwise cover.
  PgDrawIRect(0, 0, dim.w - 1, dim.h - 1, Pg_DRAW_FILL);
  for (Gob* gob = drawing.head; gob != nullptr; gob = gob->next) DrawGob(gob);
  // Pending drawing has to reach the image before it is written as PNG.
  PmMemFlush(mc, &image);
  PmMemStop(mc);
  const int rc = PxWriteImage(argv[3], &image, nullptr, Pi_FORMAT_PNG, 0);
  // The context goes before the image it draws into.
  PmMemReleaseMC(mc);
  PhReleaseImage(&image);
  ClearList(&drawing.head, &drawing.tail);
  return rc == 0 ? 0 : 1;
}
