// ReportSmith on damaged forms: the form's string and dyna, each mutated beside the other one
// whole, are opened as the program opens a form (its header read, its pages built, its items
// read and drawn on their lines) and walked back as a save walks them. A bad form is refused or
// shown as far as it reads; it never crashes the editor, hangs it or reads past a buffer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "client/paths.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"
#include "report/builder/reportsmith.h"
#include "report/builder/tests/answers.h"
#include "demo/testing/report_plant.h"
#include "report/form/testing/form_fuzz.h"

namespace {

using dovrel::test::FuzzLoader;
using dovrel::test::FuzzRuns;
using dovrel::test::TempDir;
using dovrel::test::WriteFile;


TEST(ReportSmithFormFuzz, DamagedFormsOpenAsFarAsTheyRead) {
  TempDir tmp;
  setenv("CONFPATH", tmp.path().c_str(), 1);
  setenv("MVRPATH", DOVREL_SOURCE_DIR "/report/builder", 1);
  ZarnPathsReset();
  for (const std::string& d : {tmp / "Reports_1", tmp / "Reports_1/reports", tmp / "Reports_1/reports/FZ"})
    mkdir(d.c_str(), 0755);
  PtInit("ReportSmith");
  unsigned boxes = PtAppAddTimer(50, 50, PtTestCloseBoxes, nullptr);
  const ReportForm form = dovrel::test::FuzzSeedForm();
  ASSERT_EQ(form.items.size(), 21u);
  const auto seeds = dovrel::test::FormFuzzSeeds(form);
  const std::string string_path = FormStringPath(tmp.path().c_str(), "FZ");
  const std::string dyna_path = FormDynaPath(tmp.path().c_str(), "FZ");
  auto open = [&](const std::string& string_bytes, const std::string& dyna_bytes) {
    WriteFile(string_path, string_bytes);
    WriteFile(dyna_path, dyna_bytes);
    ReportSmithReset();
    ReportExit = report_test::RecordExit;
    report_test::g_exit_status = 1000;
    snprintf(crt_name, sizeof crt_name, "FZ");
    Argc = 3;
    return BuildReportWindow() == 0;
  };
  // The seed form opens whole: every item drawn and walked back.
  ASSERT_TRUE(open(seeds[0].bytes, seeds[1].bytes));
  ReportForm shown;
  CollectForm(&shown);
  EXPECT_EQ(shown.items.size(), form.items.size());
  int opened = 0;
  // One loader per seed: the seed says which file the input replaces.
  int inputs = 0;
  for (const auto& seed : seeds) {
    inputs += FuzzLoader({seed}, FuzzRuns(300), [&](const std::string& bytes) {
      if (!open(seed.name == "string" ? bytes : seeds[0].bytes,
                seed.name == "dyna" ? bytes : seeds[1].bytes))
        return;
      ++opened;
      ReportForm back;
      CollectForm(&back);
    });
  }
  PtAppRemoveTimer(boxes);
  ReportSmithReset();
  // Most damaged forms still open (a bad header is refused).
  EXPECT_GT(opened, inputs / 4);
}

}  // namespace
