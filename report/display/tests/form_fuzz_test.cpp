// ReportView on damaged forms: the form's string and dyna, each mutated beside the other one
// whole, are computed against a server on the plant the form names (values, limits, states,
// history, calculations over the report's own cells) and written in the three text formats. A
// bad form is refused or computed as far as it reads; it never crashes the engine, hangs it or
// reads past a buffer.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"
#include "report/display/reportview.h"
#include "demo/testing/report_plant.h"
#include "report/form/testing/form_fuzz.h"

namespace {

using dovrel::test::BinPath;
using dovrel::test::FuzzLoader;
using dovrel::test::FuzzRuns;
using dovrel::test::WriteFile;


int g_exit = 1000;
void RecordExit(int status) { g_exit = status; }

TEST(ReportViewFormFuzz, DamagedFormsComputeAsFarAsTheyRead) {
  for (const char* p : {"Zarn", "DemoPlant"})
    if (access(BinPath(p).c_str(), X_OK) != 0) GTEST_SKIP() << p << " not built";
  dovrel::test::RunDir run;
  dovrel::test::TempDir tmp;
  auto plant = std::make_unique<dovrel::test::ReportPlant>(tmp.path(), dovrel::test::kFuzzPlant,
                                                           "RPF", 1);
  ASSERT_TRUE(plant->ok());
  ASSERT_TRUE(plant->Start());
  const std::string conf = plant->conf(), rg = conf + "/Reports_1/rg";
  mkdir((conf + "/Reports_1/reports/FZ").c_str(), 0755);
  const ReportForm form = dovrel::test::FuzzSeedForm();
  const auto seeds = dovrel::test::FormFuzzSeeds(form);
  auto clear_reports = [&] {
    if (DIR* d = opendir(rg.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') unlink((rg + "/" + e->d_name).c_str());
      closedir(d);
    }
  };
  int format = 0, computed = 0;
  auto compute = [&](const std::string& string_bytes, const std::string& dyna_bytes) {
    WriteFile(FormStringPath(conf.c_str(), "FZ"), string_bytes);
    WriteFile(FormDynaPath(conf.c_str(), "FZ"), dyna_bytes);
    ReportViewReset();
    ViewExit = RecordExit;
    g_exit = 1000;
    const std::string n = std::to_string(format++ % 3 + 1);
    const char* args[] = {"ReportView", "-F", "FZ", "-U", "-f", "-n", n.c_str()};
    int rc = ReportViewInit(7, const_cast<char**>(args));
    clear_reports();
    return rc;
  };
  unsigned boxes = PtAppAddTimer(50, 50, PtTestCloseBoxes, nullptr);
  // The seed form computes whole: every item has its label.
  ASSERT_EQ(compute(seeds[0].bytes, seeds[1].bytes), 0);
  int labels = 0;
  for (int line = 0; line < kMaxLines; ++line)
    for (PtWidget_t* w = Parent_wdg[line] ? PtWidgetChildFront(Parent_wdg[line]) : nullptr; w;
         w = PtWidgetBrotherInFront(w))
      labels += LabelPoint(w) != nullptr;
  EXPECT_GE(labels, static_cast<int>(form.items.size()));
  int inputs = 0;
  for (const auto& seed : seeds)
    inputs += FuzzLoader({seed}, FuzzRuns(200), [&](const std::string& bytes) {
      if (compute(seed.name == "string" ? bytes : seeds[0].bytes,
                  seed.name == "dyna" ? bytes : seeds[1].bytes) == 0)
        ++computed;
    });
  PtAppRemoveTimer(boxes);
  ReportViewReset();
  plant.reset();
  // Most damaged forms are still computed (a bad header is refused).
  EXPECT_GT(computed, inputs / 4);
}

}  // namespace
