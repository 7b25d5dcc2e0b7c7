// The editor end to end: the demo's BoilerHouse opened, a rectangle added and moved, its fill
// linked (type 1) to the colour of BOILER.TEMP_OUT in the database link dialog, the mimic
// saved; PanelView started headless on it shows the rectangle at its new place in the record's
// colour.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "client/RecordHeader.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "mimic/editor/panelsmith.h"
#include "platform/gui/events.h"
#include "platform/gui/image.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"
#include "demo/testing/demo_server.h"

namespace ts = dovrel::test;

namespace {

TEST(Road, EditLinkSaveAndView) {
  PtInit("PanelSmith");
  for (const char* p : {"PanelView", "DemoPlant", "Zarn"})
    if (access(ts::BinPath(p).c_str(), X_OK) != 0) GTEST_SKIP() << p << " not built";
  ts::RunDir run;
  ts::TempDir tree, shots;
  DemoServer server;
  const std::string problem = server.Start(DOVREL_SOURCE_DIR, tree.path());
  ASSERT_EQ(problem, "");
  const std::string conf = tree.path() + "/conf", mvr = tree.path() + "/mvr";
  for (const char* d : {"Pictures", "Dialogs", "Symbols", "Trends"}) mkdir((conf + "/" + d).c_str(), 0755);
  ts::Child mimics(ts::BinPath("DemoPlant"), {"mimics", mvr + "/default"});
  ASSERT_EQ(mimics.Wait(60000), 0);
  DovrelPathsReset();
  snprintf(GszServer, sizeof GszServer, "%s", DemoServer::kName);
  LoadDynToGobFile((std::string(DOVREL_SOURCE_DIR) + "/demo/install/Dial/PanelSmith/DynToGOB.dat").c_str());
  ASSERT_EQ(DynDataSize(1), 216);

  ASSERT_EQ(OpenMimic("BoilerHouse"), 1);
  Gob* box = AllocGob(GT_Rect);
  GobBoxData* b = GobBox(box);
  b->x1 = 700, b->y1 = 500, b->x2 = 740, b->y2 = 530;
  b->shape.colour = 0, b->shape.fill = 0xFFFFFF, b->shape.width = 1;
  box->id = ++GstPS.last_id;
  SetGobExtent(box);
  AddGobToDrawing(box, &GstPS.drawing);
  AdjustGobPosition(box, 20, 10);
  SetGobExtent(box);

  GstDynRec = DynRec{};
  ASSERT_NE(OpenDBSelect(GT_Rect), nullptr);
  DbSelChooseGroup("BOILER");
  DbSelChooseType(1);
  DbSelChooseRecord("TEMP_OUT");
  ASSERT_EQ(DbSelChooseDynType(1), 1);
  ASSERT_EQ(DbSelChooseField(16), 1);  // Colour
  AddToFieldList();
  DbSelApply();
  ASSERT_EQ(PSAddDynRec(&GstPS.links, box->id, box, DYN_DB_LINK, &GstDynRec), 1);
  GstDynRec.fields = nullptr;
  ASSERT_EQ(SaveDynamix(nullptr, nullptr), 1);

  uint8_t record[1024] = {};
  const int size = ZarnSizeof(1);
  ASSERT_GT(size, 0);
  ASSERT_EQ(CSQuery(6, DemoServer::kName, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, size, record), 1);
  uint32_t colour = 0;
  memcpy(&colour, record + RecHead::Colour, 4);
  ASSERT_NE(colour & 0xFFFFFF, 0xFFFFFFu);  // not the rectangle's own fill

  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir((mvr + "/bin").c_str()), 0);
  const std::string shot = shots / "PanelView-BoilerHouse.png";
  ts::Child viewer(ts::BinPath("PanelView"), {"-f", "BoilerHouse", "-S1"},
                   {"DOVREL_SCREENSHOT_DIR=" + shots.path(), "QT_QPA_PLATFORM=offscreen"});
  const bool written = ts::WaitUntil(
      [&] {
        struct stat st;
        return stat(shot.c_str(), &st) == 0 && st.st_size > 0;
      },
      30000);
  viewer.Signal(SIGTERM);
  viewer.Wait(10000);
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(written);
  PhImage_t* image = PxLoadImage(shot.c_str(), nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(PiGetPixelRGB(image, 740, 525), colour & 0xFFFFFF);   // inside, moved
  EXPECT_NE(PiGetPixelRGB(image, 705, 505), colour & 0xFFFFFF);   // where it was drawn first
  PhReleaseImage(image);
  free(image);
  FreeDynamix(&GstPS.links);
  FreeDrawing();
}

}  // namespace
