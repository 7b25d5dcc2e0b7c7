// The demo's boiler-house mimic live on the demo plant: what it shows of the plant's state that
// the operator must see (a set point whose controls are inhibited).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "client/codepage.h"
#include "client/records.h"
#include "mimic/viewer/panelview.h"
#include "mimic/viewer/tests/pv_fixture.h"
#include "platform/gui/events.h"
#include "platform/testsupport/testsupport.h"

namespace {

namespace ts = dovrel::test;

class DemoMimicLive : public pvtest::Viewer {
 protected:
  // The text object whose text is utf8 (the first one).
  static Gob* TextObject(const char* utf8) {
    char cp866[128];
    unc_to_cp866(utf8, cp866, sizeof cp866);
    for (Gob* g = GstPV.drawing.head; g; g = g->next)
      if (g->text && std::strcmp(g->text, cp866) == 0) return g;
    return nullptr;
  }
};

TEST_F(DemoMimicLive, AnInhibitedSetPointIsMarked) {
  const std::string mvr = tree_.path() + "/mvr";
  ts::Child mimics(ts::BinPath("DemoPlant"), {"mimics", mvr + "/default"});
  ASSERT_EQ(mimics.Wait(60000), 0);
  ASSERT_EQ(Start({"-f", "BoilerHouse", "-S1"}), -1000);
  Gob* mark = TextObject("Запрет управления");
  ASSERT_NE(mark, nullptr);
  auto hidden = [&] { return (mark->flags & GOB_HIDDEN) != 0; };
  auto waitFor = [](const std::function<bool()>& pred) {
    return ts::WaitUntil([&] { PtTestWait(20); return pred(); }, 15000);
  };
  EXPECT_TRUE(waitFor(hidden));
  const int sp = int(CSGetIndex(DemoServer::kName, "BOILER", 1, "TEMP_SP") & 0xFFFF);
  ASSERT_EQ(HeaderBits(DemoServer::kName, sp, 4, 1), 1);  // Lockout's inhibit
  EXPECT_TRUE(waitFor([&] { return !hidden(); }));
  ASSERT_EQ(HeaderBits(DemoServer::kName, sp, 4, 0), 1);
  EXPECT_TRUE(waitFor(hidden));
}

}  // namespace
