// The editor preferences Pref.cfg on damaged files: every input leaves the editor usable (its
// grid drawn and points snapped to it), never a crash or a hang.
#include <gtest/gtest.h>

#include <string>

#include "editor_env.h"
#include "mimic/editor/panelsmith.h"
#include "mimic/editor/src/editor_internal.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"

namespace {

namespace ts = dovrel::test;
using editortest::gConf;

TEST(PrefFuzz, DamagedPreferences) {
  // The seed as the preferences dialog saves it: a 10 x 5 grid, on, in blue.
  GstPS.grid_edit = PsGridSettings{10, 5, 1, 0, 0x0000FF};
  GnNewBackgroundColour = 0xC0C0C0;
  GstPS.stroke = 0, GstPS.fill = 0xFFFFFFFFu, GstPS.line_width = 1;
  SavePreferences();
  const std::string path = *gConf / "System/Pref.cfg";
  const std::string saved = ts::ReadFile(path);
  ASSERT_EQ(saved.size(), 36u);
  const std::vector<ts::FuzzSeed> seeds = {
      {"saved", saved, {{0, 4}, {4, 4}, {8, 4}, {20, 4}, {32, 4}}}};
  ts::FuzzLoader(seeds, ts::FuzzRuns(2000), [&](const std::string& bytes) {
    ts::WriteFile(path, bytes);
    GstPS.grid = PsGridSettings{};
    GstPS.drawing.header.width = 60, GstPS.drawing.header.height = 40;
    LoadPreferences();
    DrawGrid();
    PhPoint_t p{37, 23};
    ps::Snap(&p);
  });
  GstPS.grid = PsGridSettings{};
}

}  // namespace
