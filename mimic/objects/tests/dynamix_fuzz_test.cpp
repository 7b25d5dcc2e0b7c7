// Dynamics files damaged on purpose: every input is loaded against the drawing its links name,
// written again and freed. A record or entry that no file holds ends the load; what was read
// before stays.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "gob_fixture.h"
#include "mimic/objects/dynamix.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"

namespace {

namespace ts = dovrel::test;

TEST(DynamixFuzz, DamagedDynamicsFilesLoadAndFree) {
  ts::TempDir conf;
  for (const char* d : {"System", "Pictures"}) mkdir((conf / d).c_str(), 0755);
  setenv("CONFPATH", conf.path().c_str(), 1);
  DovrelPathsReset();
  gobtest::Drawing drawing;
  for (Gob* gob : fuzzseeds::EveryType()) drawing.Add(gob);
  std::vector<ts::FuzzSeed> seeds = {fuzzseeds::DynamicsSeed()};
  // The demo's dynamics as its own builder writes them.
  ts::TempDir demo;
  for (const char* d : {"Pictures", "Dialogs", "Symbols", "System"})
    mkdir((demo / d).c_str(), 0755);
  ts::Child tool(ts::BinPath("DemoPlant"),
                 {"mimics", std::string(DOVREL_SOURCE_DIR) + "/demo/install/default"},
                 {"CONFPATH=" + demo.path()});
  ASSERT_TRUE(tool.ok());
  ASSERT_EQ(tool.Wait(60000), 0);
  for (const char* name : {"BoilerHouse", "Metering"}) {
    const std::string bytes = ts::ReadFile(demo / (std::string("Pictures/") + name + ".dyn"));
    ASSERT_FALSE(bytes.empty()) << name;
    seeds.push_back({name, bytes, fuzzseeds::DynamicsFields(bytes)});
  }
  const std::string path = conf / "Pictures/Fuzz.dyn";
  // The seed itself loads whole: every node, the label's ten entries.
  ASSERT_TRUE(ts::WriteFile(path, seeds[0].bytes));
  DynLinkNode* whole = nullptr;
  LoadDynRecs(&whole, "Fuzz", &drawing);
  int nodes = 0;
  for (DynLinkNode* n = whole; n != nullptr; n = n->next) ++nodes;
  EXPECT_EQ(nodes, 11);
  DynLinkNode* label = FindGobInDynRecList(whole, fuzzseeds::kLabelId);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(+DynDbLinkOf(label->first)->field_count, 10);
  FreeDynamix(&whole);
  ts::FuzzLoader(seeds, ts::FuzzRuns(2000), [&](const std::string& bytes) {
    ASSERT_TRUE(ts::WriteFile(path, bytes));
    DynLinkNode* list = nullptr;
    LoadDynRecs(&list, "Fuzz", &drawing);
    std::string out;
    EncodeDynamix(list, &out);
    FreeDynamix(&list);
    EXPECT_EQ(list, nullptr);
  });
  DovrelPathsReset();
}

}  // namespace
