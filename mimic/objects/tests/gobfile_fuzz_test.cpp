// Drawing and group files damaged on purpose: every input is loaded, its objects' extents
// computed, drawn into a memory context, written again and freed, so that faults of loading
// and of drawing alike show. A damaged object is refused or clamped; the rest still loads.
// Drawing makes an input cost some milliseconds: a few hundred inputs a seed here, more with
// DOVREL_FUZZ_RUNS.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "canvas_fixture.h"
#include "fuzz_seeds.h"
#include "gob_fixture.h"
#include "mimic/objects/gauges.h"
#include "mimic/objects/gobdraw.h"
#include "mimic/objects/gobfile.h"
#include "platform/gui/draw.h"
#include "platform/gui/image.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvsymbol.h"

using namespace gobtest;
using namespace fuzzseeds;
namespace ts = dovrel::test;

namespace {

// What every program does with objects it loaded: their extents, a repaint of the window, a
// save; then they are freed.
void Exercise(Gob* head, MimicDrawing* drawing) {
  Canvas canvas(640, 480);
  for (Gob* gob = head; gob != nullptr; gob = gob->next) SetGobExtent(gob);
  const PhRect_t all = Rect(0, 0, 639, 479);
  DvlSetClip(&all);
  if (drawing != nullptr) {
    MarkGobsInExtent(&all, drawing);
    RedrawDamaged(drawing);
  } else {
    for (Gob* gob = head; gob != nullptr; gob = gob->next) DrawGob(gob);
  }
  // Drawn a second time: the caches and scales built by the first draw are used.
  for (Gob* gob = head; gob != nullptr; gob = gob->next) DrawGob(gob);
  DvlSetClip(nullptr);
  canvas.Stop();
  std::string out;
  for (Gob* gob = head; gob != nullptr; gob = gob->next) WriteGob(&out, gob);
}

class GobFileFuzz : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(PtInit("gobfile_fuzz_test"), 0);
    // The question box of a drawing of another version is answered.
    PtAppAddTimer(1, 1, [](void*, unsigned) -> int {
      if (PtWidget_t* button = PtTestFind(nullptr, "btn1")) PtTestClick(button);
      return Pt_CONTINUE;
    }, nullptr);
    conf_ = new ts::TempDir;
    for (const char* d : {"System", "Pictures", "Symbols", "Dialogs"})
      mkdir((*conf_ / d).c_str(), 0755);
    setenv("CONFPATH", conf_->path().c_str(), 1);
    setenv("SYMBOLS", (*conf_ / "Symbols").c_str(), 1);
    DovrelPathsReset();
    WriteSymbol(*conf_ / "Symbols/fuzz");
    MimicBackgroundColor = 0xC0C0C0;
  }
  static void TearDownTestSuite() {
    QvDeleteSymbolList();
    DovrelPathsReset();
    delete conf_;
  }
  static ts::TempDir* conf_;
};
ts::TempDir* GobFileFuzz::conf_ = nullptr;

TEST_F(GobFileFuzz, DamagedDrawingsLoadDrawAndFree) {
  std::vector<ts::FuzzSeed> seeds = {DrawingSeed()};
  // The demo's mimics as its own builder writes them.
  ts::TempDir demo;
  for (const char* d : {"Pictures", "Dialogs", "Symbols", "System"})
    mkdir((demo / d).c_str(), 0755);
  ts::Child tool(ts::BinPath("DemoPlant"),
                 {"mimics", std::string(DOVREL_SOURCE_DIR) + "/demo/install/default"},
                 {"CONFPATH=" + demo.path()});
  ASSERT_TRUE(tool.ok());
  ASSERT_EQ(tool.Wait(60000), 0);
  for (const char* name : {"BoilerHouse", "Metering"}) {
    const std::string bytes = ts::ReadFile(demo / (std::string("Pictures/") + name + ".dvp"));
    ASSERT_FALSE(bytes.empty()) << name;
    seeds.push_back({name, bytes, {{kGobFileHeaderSize + 8, 2}, {kGobFileHeaderSize + 10, 2}}});
  }
  const std::string dir = *conf_ / "Pictures";
  ts::FuzzLoader(seeds, ts::FuzzRuns(400), [&](const std::string& bytes) {
    ASSERT_TRUE(ts::WriteFile(dir + "/Fuzz.dvp", bytes));
    Drawing d;
    uint32_t highest = 0;
    if (LoadDrawing(&d, dir.c_str(), "Fuzz", &highest) != 1) return;
    SetDrawingSize(nullptr, &d);
    Exercise(d.head, &d);
  });
}

TEST_F(GobFileFuzz, DamagedGroupFilesLoadDrawAndFree) {
  const std::string path = *conf_ / "Pictures/Fuzz.gog";
  ts::FuzzLoader({GroupSeed()}, ts::FuzzRuns(600), [&](const std::string& bytes) {
    ASSERT_TRUE(ts::WriteFile(path, bytes));
    Gob* head = nullptr;
    Gob* tail = nullptr;
    if (LoadGroup(path.c_str(), &head, &tail) == 1) Exercise(head, nullptr);
    ClearList(&head, &tail);
  });
}

}  // namespace
