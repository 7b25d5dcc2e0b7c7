// PanelView's dynamics over damaged dynamics files: every input is loaded with its drawing, each
// link's entries applied to their objects from two records (one of values, one of bytes 0xFF,
// the second with the records unavailable), the redraw areas, flashing and balloons drawn into
// the viewer's memory context, and everything freed. No server is needed: the records are the
// test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mimic/objects/dynvalues.h"
#include "mimic/objects/gobfile.h"
#include "mimic/objects/tests/fuzz_seeds.h"
#include "mimic/viewer/panelview.h"
#include "mimic/viewer/pvactions.h"
#include "mimic/viewer/pvcontrols.h"
#include "mimic/viewer/pvfields.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvsymbol.h"

namespace {

namespace ts = dovrel::test;

// Above any pid the kernel hands out: stopping the "trends" signals no process.
constexpr int kNoSuchPid = 2000000000;
int CatchSpawn(int, const char*, char* const[]) { return kNoSuchPid; }
int CatchSystem(const char*) { return 0; }

// A record of values: the value 15.5, state 1, a green word, a symbol name as the text.
std::vector<uint8_t> Values() {
  std::vector<uint8_t> r(600, 0);
  const double value = 15.5;
  const int32_t word = 0x00FF00;
  std::memcpy(r.data() + fuzzseeds::kValueAt, &value, 8);
  r[fuzzseeds::kStateAt] = 1;
  std::memcpy(r.data() + fuzzseeds::kWordAt, &word, 4);
  std::memcpy(r.data() + fuzzseeds::kTextAt, "lamp", 5);
  return r;
}

// Every link's entries applied to its object from the record, as the update period applies
// them, and the areas drawn.
void ApplyAll(const std::vector<uint8_t>& record, bool unavailable) {
  const PvData data{record.data(), static_cast<int>(record.size())};
  for (DynLinkNode* node = GstPV.links; node != nullptr; node = node->next) {
    Gob* gob = node->spGob;
    if (gob == nullptr) continue;
    int result = 0;
    for (DynRec* link = node->first; link != nullptr; link = link->next) {
      if (link->h.type != DYN_DB_LINK) continue;
      if (unavailable) link->h.flags |= DYN_UNAVAILABLE;
      bool own = false;
      int changed = 0;
      for (DynField* f = link->fields; f != nullptr; f = f->next)
        changed |= PvApplyField(link, f, gob, data, &own);
      if (!own) result |= changed;
    }
    if (result) AddAreaToList(&gob->extent, &GstPV.drawing);
    if (gob->flags & GOB_MOVE_BUDDIES) {
      UpdateBuddyGobs(gob);
      gob->flags &= ~static_cast<uint16_t>(GOB_MOVE_BUDDIES);
    }
  }
  DrawAreaList();
  FreeAreaList();
}

class DynamicsFuzz : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(PtInit("PanelView"), 0);
    PtAppAddTimer(1, 1, [](void*, unsigned) -> int {
      if (PtWidget_t* button = PtTestFind(nullptr, "btn1")) PtTestClick(button);
      return Pt_CONTINUE;
    }, nullptr);
    conf_ = new ts::TempDir;
    for (const char* d : {"System", "Pictures", "Symbols", "Dialogs", "Trends"})
      mkdir((*conf_ / d).c_str(), 0755);
    setenv("CONFPATH", conf_->path().c_str(), 1);
    setenv("SYMBOLS", (*conf_ / "Symbols").c_str(), 1);
    DovrelPathsReset();
    fuzzseeds::WriteSymbol(*conf_ / "Symbols/fuzz");
    PvSpawnProc = CatchSpawn;
    PvSystemProc = CatchSystem;
    SetBalloonDefaults(&GsBalloonInfo);
  }
  static void TearDownTestSuite() {
    QvDeleteSymbolList();
    DovrelPathsReset();
    delete conf_;
  }

  // Loads the drawing and the dynamics (bytes) of the mimic, applies and draws everything,
  // and frees it all.
  static void Exercise(const char* mimic, const std::string& bytes) {
    const std::string pictures = *conf_ / "Pictures";
    ASSERT_TRUE(ts::WriteFile(pictures + "/" + mimic + ".dyn", bytes));
    std::memset(&GstPV, 0, sizeof GstPV);
    ASSERT_EQ(LoadDrawing(&GstPV.drawing, pictures.c_str(), mimic, nullptr), 1);
    SetDrawingSize(nullptr, &GstPV.drawing);
    MimicBackgroundColor = GstPV.drawing.header.background;
    LoadDynRecs(&GstPV.links, mimic, &GstPV.drawing);
    const PhRect_t whole = PvWindowRect();
    McInit(&whole);
    BuildBalloonGobList(&GsBalloonInfo, GstPV.links);
    GnShowBalloons = 1;
    SetDynControlList();
    ApplyAll(Values(), false);
    ApplyAll(std::vector<uint8_t>(600, 0xFF), true);
    ShowHideAllHiFlash(1, 1);
    ShowHideAllLoFlash(0, 1);
    DrawGobsForExtent(nullptr, 0);
    for (int x = 0; x < GstPV.drawing.header.width; x += 37) FindGobAt(x, x / 2);
    McStop(&whole);
    FreeBalloonList();
    FreeDynamix(&GstPV.links);
    McRelease();
    ClearList(&GstPV.drawing.head, &GstPV.drawing.tail);
    FreeAreaList();
    ClearDynControlList();
    StopTrends(0);
    GnShowBalloons = 0;
    SetBalloonDefaults(&GsBalloonInfo);
  }
  static ts::TempDir* conf_;
};
ts::TempDir* DynamicsFuzz::conf_ = nullptr;

TEST_F(DynamicsFuzz, DamagedDynamicsAppliedAndDrawn) {
  fuzzseeds::Drawing drawing;
  drawing.header.background = 0xC0C0C0;
  drawing.header.width = 640, drawing.header.height = 480;
  for (Gob* gob : fuzzseeds::EveryType()) drawing.Add(gob);
  ASSERT_EQ(SaveDrawing(&drawing, (*conf_ / "Pictures").c_str(), "Fuzz"), 1);
  ts::FuzzLoader({fuzzseeds::DynamicsSeed()}, ts::FuzzRuns(1000),
                 [](const std::string& bytes) { Exercise("Fuzz", bytes); });
}

TEST_F(DynamicsFuzz, DemoMimicsDynamicsDamaged) {
  // The demo's mimics as its own builder writes them, in this test's picture directory.
  ts::Child tool(ts::BinPath("DemoPlant"),
                 {"mimics", std::string(DOVREL_SOURCE_DIR) + "/demo/install/default"},
                 {"CONFPATH=" + conf_->path()});
  ASSERT_TRUE(tool.ok());
  ASSERT_EQ(tool.Wait(60000), 0);
  for (const char* name : {"BoilerHouse", "Metering"}) {
    const std::string bytes = ts::ReadFile(*conf_ / (std::string("Pictures/") + name + ".dyn"));
    ASSERT_FALSE(bytes.empty()) << name;
    ts::FuzzLoader({{name, bytes, fuzzseeds::DynamicsFields(bytes)}}, ts::FuzzRuns(500),
                   [name](const std::string& damaged) { Exercise(name, damaged); });
  }
}

}  // namespace
