// The dynamic-type table DynToGOB.dat on damaged files: every input gives a table (maybe
// empty), never a crash or a hang, and the type menus built from it stay within their texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "editor_env.h"
#include "mimic/editor/panelsmith.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"

namespace {

namespace ts = dovrel::test;
using editortest::gConf;

TEST(DynToGobFuzz, DamagedTables) {
  const std::vector<ts::FuzzSeed> seeds = {
      {"installed", ts::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/demo/install/Dial/PanelSmith/DynToGOB.dat"), {}},
      {"small", "# type,size,filter,label,object types\n1,216,ILU,Fill,20,30,A0\n"
                "9,216,BCFILUiu,Hide,FFFF\n201,224, ,Open mimic,FFFF\n203,20,,Close,10\n", {}},
  };
  ASSERT_FALSE(seeds[0].bytes.empty());
  const std::string path = *gConf / "DynToGOB.dat";
  int rows = 0;
  ts::FuzzLoader(seeds, ts::FuzzRuns(2000), [&](const std::string& bytes) {
    ts::WriteFile(path, bytes);
    LoadDynToGobFile(path.c_str());
    for (const DynToGobEntry* e = GstGobToDynList; e != nullptr; e = e->next) ++rows;
    for (int type : {0x20, 0x30, 0xA0, 0xE0, 0xFFFF}) {
      free(BuildDBDynDialForGob(type));
      free(BuildDynDialForGob(type));
    }
    for (int type : {0, 1, 9, 201, 213, 999}) {
      (void)DynDataSize(type);
      (void)FindGobToDynData(type);
    }
  });
  EXPECT_GT(rows, 0);
  LoadDynToGobFile((*gConf / "none").c_str());
  EXPECT_EQ(GstGobToDynList, nullptr);
}

}  // namespace
