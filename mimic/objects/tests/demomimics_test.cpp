// The demo plant's mimics: the demo's tool writes them, and they read back whole, every link
// bound to an object of its drawing and every field entry described by the demo's field files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "gob_fixture.h"
#include "mimic/objects/dynamix.h"
#include "mimic/objects/dynvalues.h"
#include "mimic/objects/gobfile.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"

using namespace gobtest;
namespace ts = dovrel::test;

namespace {

// Runs the demo's tool to write its mimics into a temporary folder, points this process at that
// folder and loads each mimic with its links. The links are then walked down to their records and
// fields and compared with the records expected. Loaded keeps a drawing and its links together;
// its destructor frees the links first, while the drawing whose objects they point to still
// exists.
struct Loaded {
  Drawing drawing;
  DynLinkNode* links = nullptr;
  ~Loaded() { FreeDynamix(&links); }
};

}  // namespace

TEST(DemoMimics, BuiltByTheDemoToolAndReadBack) {
  ts::TempDir conf;
  for (const char* d : {"Pictures", "Dialogs", "Symbols", "System"})
    mkdir((conf / d).c_str(), 0755);
  ts::Child tool(ts::BinPath("DemoPlant"),
                 {"mimics", std::string(DOVREL_SOURCE_DIR) + "/demo/install/default"},
                 {"CONFPATH=" + conf.path()});
  ASSERT_TRUE(tool.ok());
  ASSERT_EQ(tool.Wait(60000), 0);

  setenv("CONFPATH", conf.path().c_str(), 1);
  // The tool was given CONFPATH in its own environment; this process needs it set too, and the
  // paths reset after the change.
  DovrelPathsReset();
  MimicRec index{};
  ASSERT_EQ(GetMimicData(&index, "BoilerHouse"), 1);
  EXPECT_EQ(index.updatePeriod, 1000);
  EXPECT_EQ(index.accessLevel, 0);
  EXPECT_EQ(index.nodeBits[0], 0xFF);
  EXPECT_EQ(index.nodeBits[31], 0xFF);
  ASSERT_EQ(GetMimicData(&index, "Metering"), 1);
  EXPECT_NE(ts::ReadFile(conf / "Dialogs/PumpSel.dial").find("|2;"), std::string::npos);

  struct Expect {
    const char* name;
    std::set<std::string> records;
  } mimics[] = {{"BoilerHouse",
                 {"TEMP_OUT", "TEMP_IN", "GAS_FLOW", "PRESSURE", "FLOW", "MODE_TEXT",
                  "FLAME_FAIL", "BURNER", "PUMP1", "PUMP2", "PUMP_SEL", "TEMP_SP",
                  "UNITS_SYSTEM"}},
                {"Metering", {"GAS_FLOW", "FLOW", "GAS_TOTAL", "HEAT_TOTAL"}}};
  for (const Expect& e : mimics) {
    SCOPED_TRACE(e.name);
    Loaded m;
    uint32_t highest = 0;
    ASSERT_EQ(LoadDrawing(&m.drawing, DovrelPictPath(), e.name, &highest), 1);
    EXPECT_GE(+m.drawing.header.width, 50);
    // The last object of the list must carry the highest id.
    EXPECT_EQ(highest, m.drawing.tail->id);
    LoadDynRecs(&m.links, e.name, &m.drawing);
    ASSERT_NE(m.links, nullptr);
    std::set<std::string> records;
    std::set<int> actions;
    for (DynLinkNode* node = m.links; node; node = node->next) {
      // Fatal, because a link without its object means the mimic did not read back whole; the id
      // is printed to find it.
      ASSERT_NE(node->spGob, nullptr) << node->uGobId;
      for (DynRec* rec = node->first; rec; rec = rec->next) {
        if (DynDbLink* link = DynDbLinkOf(rec)) {
          records.insert(link->record);
          EXPECT_STREQ(link->server, "DEMO");
          for (DynField* f = rec->fields; f; f = f->next) {
            EXPECT_NE(f->e.field, 0) << link->record << " " << f->e.dyn_type;
            EXPECT_NE(+f->e.kind, 0);
          }
        } else {
          actions.insert(rec->h.type);
        }
      }
    }
    // Comparing whole sets catches both a missing record and an unexpected one, while a record
    // linked several times counts once.
    EXPECT_EQ(records, e.records);
    EXPECT_TRUE(actions.count(201));  // the way to the other mimic
  }
  unsetenv("CONFPATH");
  DovrelPathsReset();
}
