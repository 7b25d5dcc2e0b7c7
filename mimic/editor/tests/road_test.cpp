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
#include "client/codepage.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "mimic/editor/panelsmith.h"
#include "platform/gui/events.h"
#include "platform/gui/image.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"
#include "demo/testing/demo_server.h"

namespace ts = dovrel::test;

namespace {

// PanelView started headless on the mimic: its screenshot, or NULL (free with PhReleaseImage
// and free).
PhImage_t* ViewerShot(const std::string& mvr, const std::string& dir, const char* mimic) {
  // The caller's directory is kept because the viewer is started from mvr/bin. Both early failures
  // leave the process where it was: either nothing has been changed yet, or chdir itself failed.
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr || chdir((mvr + "/bin").c_str()) != 0) return nullptr;
  // The name is built from the mimic's, so "BoilerHouse" is awaited as PanelView-BoilerHouse.png
  // in dir.
  const std::string shot = dir + "/PanelView-" + mimic + ".png";
  ts::Child viewer(ts::BinPath("PanelView"), {"-f", mimic, "-S1"},
                   {"DOVREL_SCREENSHOT_DIR=" + dir, "QT_QPA_PLATFORM=offscreen"});
  // The viewer is another process, so its file is polled for; an existing file of zero bytes does
  // not count yet.
  const bool written = ts::WaitUntil(
      [&] {
        struct stat st;
        return stat(shot.c_str(), &st) == 0 && st.st_size > 0;
      },
      30000);
  // PanelView is ended whether or not the screenshot came, before any of the returns below.
  viewer.Signal(SIGTERM);
  viewer.Wait(10000);
  // chdir stands first so that it runs even when nothing was written; with the operands swapped, a
  // missing screenshot would leave the test process in mvr/bin.
  if (chdir(cwd) != 0 || !written) return nullptr;
  return PxLoadImage(shot.c_str(), nullptr);
}

TEST(Road, EditLinkSaveAndView) {
  PtInit("PanelSmith");
  // The test runs these as separate programs; one that is missing skips the test instead of
  // failing it.
  for (const char* p : {"PanelView", "DemoPlant", "Zarn"})
    if (access(ts::BinPath(p).c_str(), X_OK) != 0) GTEST_SKIP() << p << " not built";
  ts::RunDir run;
  // Locals are destroyed in reverse order, so the server goes before the directories it was
  // started on.
  ts::TempDir tree, shots;
  DemoServer server;
  const std::string problem = server.Start(DOVREL_SOURCE_DIR, tree.path());
  ASSERT_EQ(problem, "");
  const std::string conf = tree.path() + "/conf", mvr = tree.path() + "/mvr";
  for (const char* d : {"Pictures", "Dialogs", "Symbols", "Trends"}) mkdir((conf + "/" + d).c_str(), 0755);
  // DemoPlant must have finished before BoilerHouse is opened below, hence the wait for its exit
  // code.
  ts::Child mimics(ts::BinPath("DemoPlant"), {"mimics", mvr + "/default"});
  ASSERT_EQ(mimics.Wait(60000), 0);
  DovrelPathsReset();
  snprintf(GszServer, sizeof GszServer, "%s", DemoServer::kName);
  LoadDynToGobFile((std::string(DOVREL_SOURCE_DIR) + "/demo/install/Dial/PanelSmith/DynToGOB.dat").c_str());
  // A table that was not read stops the test here, before the dialog builds a link of type 1.
  ASSERT_EQ(DynDataSize(1), 216);

  ASSERT_EQ(OpenMimic("BoilerHouse"), 1);
  Gob* box = AllocGob(GT_Rect);
  GobBoxData* b = GobBox(box);
  // AdjustGobPosition below shifts this by (20, 10), from 700..740 x 500..530 to 720..760 x
  // 510..540.
  b->x1 = 700, b->y1 = 500, b->x2 = 740, b->y2 = 530;
  b->shape.colour = 0, b->shape.fill = 0xFFFFFF, b->shape.width = 1;
  // The next id after the mimic's last; the link is attached to the rectangle by it.
  box->id = ++GstPS.last_id;
  SetGobExtent(box);
  AddGobToDrawing(box, &GstPS.drawing);
  AdjustGobPosition(box, 20, 10);
  SetGobExtent(box);

  // The dialog builds the link in this global, so it starts blank; the choices then go from group
  // to type, record, link type and field.
  GstDynRec = DynRec{};
  ASSERT_NE(OpenDBSelect(GT_Rect), nullptr);
  DbSelChooseGroup("BOILER");
  DbSelChooseType(1);
  DbSelChooseRecord("TEMP_OUT");
  ASSERT_EQ(DbSelChooseDynType(1), 1);
  ASSERT_EQ(DbSelChooseField(16), 1);  // Colour
  AddToFieldList();
  DBSelApply();
  ASSERT_EQ(PSAddDynRec(&GstPS.links, box->id, box, DYN_DB_LINK, &GstDynRec), 1);
  // Dropped, not freed: GstDynRec no longer refers to the field list handed over with the link.
  GstDynRec.fields = nullptr;
  // The viewer shares no memory with this process and sees the rectangle and its link only once
  // they are saved.
  ASSERT_EQ(SaveDynamix(nullptr, nullptr), 1);

  uint8_t record[1024] = {};
  const int size = ZarnSizeof(1);
  ASSERT_GT(size, 0);
  // The expected colour is asked of the running server, not written into the test.
  ASSERT_EQ(CSQuery(6, DemoServer::kName, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, size, record), 1);
  uint32_t colour = 0;
  memcpy(&colour, record + RecHead::Colour, 4);
  ASSERT_NE(colour & 0xFFFFFF, 0xFFFFFFu);  // not the rectangle's own fill

  PhImage_t* image = ViewerShot(mvr, shots.path(), "BoilerHouse");
  ASSERT_NE(image, nullptr);
  // (740, 525) is the centre of the moved rectangle; (705, 505) lies in the old place only, as the
  // new one starts at x = 720.
  EXPECT_EQ(PiGetPixelRGB(image, 740, 525), colour & 0xFFFFFF);   // inside, moved
  EXPECT_NE(PiGetPixelRGB(image, 705, 505), colour & 0xFFFFFF);   // where it was drawn first
  PhReleaseImage(image);
  free(image);
  // GstPS is global and outlives the test, so its links and drawing are emptied for the next one.
  FreeDynamix(&GstPS.links);
  FreeDrawing();
}

}  // namespace

namespace {

// A link to a group and a record named in Cyrillic, made through the database link dialog's
// lists as the engineer picks them, resolves live in PanelView.
TEST(Road, CyrillicGroupAndRecordLinkedAndViewed) {
  PtInit("PanelSmith");
  for (const char* p : {"PanelView", "DemoPlant", "Zarn"})
    if (access(ts::BinPath(p).c_str(), X_OK) != 0) GTEST_SKIP() << p << " not built";
  ts::RunDir run;
  ts::TempDir tree, shots;
  // The plant file, the link and the queries carry CP866, one byte a letter, while the dialog's
  // lists are searched in UTF-8: the group's name is 5 bytes in one and 10 in the other.
  const std::string group = Utf8ToCp866("КОТЁЛ"), record = Utf8ToCp866("ТЕМП_ВЫХ");
  const std::string plant = tree / "plant.txt";
  ASSERT_TRUE(ts::WriteFile(plant, "group " + group + "\nN " + record +
                                       " desc=Outlet value=82.4 units=degC eu=0,150"
                                       " limits=120,105,40,20 prec=1 level=2\n"));
  DemoServer server;
  ASSERT_EQ(server.Start(DOVREL_SOURCE_DIR, tree.path(), plant), "");
  const std::string conf = tree.path() + "/conf", mvr = tree.path() + "/mvr";
  for (const char* d : {"Pictures", "Dialogs", "Symbols", "Trends"}) mkdir((conf + "/" + d).c_str(), 0755);
  DovrelPathsReset();
  snprintf(GszServer, sizeof GszServer, "%s", DemoServer::kName);
  LoadDynToGobFile((std::string(DOVREL_SOURCE_DIR) + "/demo/install/Dial/PanelSmith/DynToGOB.dat").c_str());

  NewMimic();
  // ViewerShot below asks for the mimic by this same name.
  snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Cyr");
  Gob* box = AllocGob(GT_Rect);
  GobBoxData* b = GobBox(box);
  b->x1 = 100, b->y1 = 100, b->x2 = 160, b->y2 = 140;
  b->shape.colour = 0, b->shape.fill = 0xFFFFFF, b->shape.width = 1;
  box->id = ++GstPS.last_id;
  SetGobExtent(box);
  AddGobToDrawing(box, &GstPS.drawing);

  GstDynRec = DynRec{};
  PtWidget_t* w = OpenDBSelect(GT_Rect);
  ASSERT_NE(w, nullptr);
  PtWidget_t* groups = ApGetWidgetPtr(w, "SelGroup");
  const int group_at = PtListItemPos(groups, "КОТЁЛ");
  // List positions count from 1, and 0 means the text was not found.
  ASSERT_GT(group_at, 0);
  // Selected in the list widget itself, not through DbSelChooseGroup, so the dialog's own handling
  // of the Cyrillic text is tested.
  PtTestSelect(groups, group_at);
  DbSelChooseType(1);
  PtWidget_t* records = ApGetWidgetPtr(w, "SelRecord");
  const int record_at = PtListItemPos(records, "ТЕМП_ВЫХ");
  ASSERT_GT(record_at, 0);  // the group's records are listed
  PtTestSelect(records, record_at);
  auto* link = reinterpret_cast<DynDbLink*>(GstDynRec.data);
  // The lists were searched in UTF-8, but the link must hold the CP866 bytes.
  EXPECT_EQ(std::string(link->group), group);
  EXPECT_EQ(std::string(link->record), record);
  ASSERT_EQ(DbSelChooseDynType(1), 1);
  ASSERT_EQ(DbSelChooseField(16), 1);  // Colour
  AddToFieldList();
  DBSelApply();
  ASSERT_EQ(PSAddDynRec(&GstPS.links, box->id, box, DYN_DB_LINK, &GstDynRec), 1);
  GstDynRec.fields = nullptr;
  ASSERT_EQ(SaveDynamix(nullptr, nullptr), 1);

  uint8_t data[1024] = {};
  ASSERT_EQ(CSQuery(6, DemoServer::kName, group.c_str(), 1, record.c_str(), nullptr, nullptr,
                    ZarnSizeof(1), data), 1);
  uint32_t colour = 0;
  memcpy(&colour, data + RecHead::Colour, 4);
  // If the record were white too, the pixel check would pass without the link working.
  ASSERT_NE(colour & 0xFFFFFF, 0xFFFFFFu);  // not the rectangle's own fill
  PhImage_t* image = ViewerShot(mvr, shots.path(), "Cyr");
  ASSERT_NE(image, nullptr);
  // The centre of 100..160 x 100..140; this rectangle was not moved.
  EXPECT_EQ(PiGetPixelRGB(image, 130, 120), colour & 0xFFFFFF);
  PhReleaseImage(image);
  free(image);
  FreeDynamix(&GstPS.links);
  FreeDrawing();
}

}  // namespace
