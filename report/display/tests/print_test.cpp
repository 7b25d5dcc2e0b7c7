// ReportView's print mode against the real server on a plant of the test's own: one BMP page
// per report page in the spool of the default printer, in order, with the report's lines.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/image.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "report/display/reportview.h"
#include "demo/testing/report_plant.h"

namespace {

using dovrel::test::BinPath;

int g_exit = 1000;
void RecordExit(int status) { g_exit = status; }

class ReportPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"Zarn", "DemoPlant"})
      if (access(BinPath(p).c_str(), X_OK) != 0) GTEST_SKIP() << p << " not built";
    plant_ = std::make_unique<dovrel::test::ReportPlant>(
        tmp_.path(), "group BOILER\nN PI desc=\"Boiler\" value=3.14159 eu=0,150 prec=2\n", "RPP");
    ASSERT_TRUE(plant_->ok());
    ASSERT_TRUE(plant_->Start());
    spool_ = tmp_ / "spool";
    mkdir(spool_.c_str(), 0755);
    setenv("DOVREL_PRINT_SPOOL", spool_.c_str(), 1);
    setenv("DOVREL_PRINTER", "bmp", 1);
  }
  void TearDown() override {
    ReportViewReset();
    plant_.reset();
  }
  void Form(const std::string& name, const std::string& description) {
    ReportForm form;
    std::string error;
    ASSERT_EQ(ParseFormDescription(description, &form, &error), 0) << error;
    ASSERT_EQ(WriteForm(plant_->conf().c_str(), name.c_str(), form, &error), 0) << error;
  }
  int Run(std::vector<const char*> args) {
    ReportViewReset();
    ViewExit = RecordExit;
    g_exit = 1000;
    args.insert(args.begin(), "ReportView");
    return ReportViewInit(static_cast<int>(args.size()), const_cast<char**>(args.data()));
  }
  // The spooled pages in the order they were printed.
  std::vector<std::string> Pages() {
    std::vector<std::string> names;
    if (DIR* d = opendir(spool_.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(spool_ + "/" + e->d_name);
      closedir(d);
    }
    // "<job>-<pid>-<seq>-<page>.bmp": the page number last.
    auto page = [](const std::string& s) {
      size_t dash = s.rfind('-');
      return atoi(s.c_str() + dash + 1);
    };
    std::sort(names.begin(), names.end(),
              [&](const std::string& a, const std::string& b) { return page(a) < page(b); });
    return names;
  }
  void ClearSpool() {
    for (const std::string& p : Pages()) unlink(p.c_str());
  }

  dovrel::test::RunDir run_;
  dovrel::test::TempDir tmp_;
  std::unique_ptr<dovrel::test::ReportPlant> plant_;
  std::string spool_;
};

constexpr const char* kHead = "font cour10\nlines 0 4 0\nlength 40\n";

// Dark pixels (report text) in a band of rows of a page image.
int DarkPixels(const PhImage_t* img, int top, int bottom) {
  int dark = 0;
  for (int y = std::max(0, top); y < std::min<int>(bottom, img->size.h); ++y)
    for (int x = 0; x < img->size.w; ++x) {
      PgColor_t c = PiGetPixelRGB(img, x, y);
      if ((c >> 16 & 0xFF) < 96 && (c >> 8 & 0xFF) < 96 && (c & 0xFF) < 96) ++dark;
    }
  return dark;
}

// Pixels that are not white in a rectangle of a page image.
int InkPixels(const PhImage_t* img, int left, int top, int right, int bottom) {
  int ink = 0;
  for (int y = std::max(0, top); y < std::min<int>(bottom, img->size.h); ++y)
    for (int x = std::max(0, left); x < std::min<int>(right, img->size.w); ++x)
      if ((PiGetPixelRGB(img, x, y) & 0xFFFFFF) != 0xFFFFFF) ++ink;
  return ink;
}

// Records the next modal question with its title and whether it stands by itself or over a
// window on the screen, and closes it.
struct Question {
  std::string text, title;
  bool on_screen = false;
};
Question g_asked;
int RecordQuestion(void*, unsigned) {
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message || !PtTestIsVisible(message)) return Pt_CONTINUE;
  PtWidget_t* win = PtGetWindow(message);
  PtWidget_t* owner = PtWidgetParent(win);
  g_asked = {PtTestText(message), PtGetString(win, Pt_ARG_WINDOW_TITLE),
             !owner || PtTestIsVisible(owner)};
  PtTestClick(PtTestFind(win, "btn1"));
  return Pt_END;
}

TEST_F(ReportPrintTest, OnePrintedPagePerReportPage) {
  // One page, trimmed from two: one printed page, no page break.
  Form("ONE", std::string(kHead) + "pages 2\nitem text b0:0 col=1 text=ONLY_LINE\n");
  EXPECT_EQ(Run({"-F", "ONE", "-p", "-U"}), 0);
  auto pages = Pages();
  ASSERT_EQ(pages.size(), 1u);
  // The printed page shows the report line: dark text at the top of a white page.
  PhImage_t* img = PxLoadImage(pages[0].c_str(), nullptr);
  ASSERT_NE(img, nullptr);
  EXPECT_GT(DarkPixels(img, 0, img->size.h / 4), 20);
  // The short line leaves the right half of the page white: no frame around the page.
  EXPECT_EQ(InkPixels(img, img->size.w / 2, 0, img->size.w, img->size.h), 0);
  PhReleaseImage(img);
  free(img);
  ClearSpool();

  // Three pages print three pages in order, each with its own line.
  Form("THREE", std::string(kHead) +
                    "pages 3\nitem text b0:0 col=1 text=FIRST\n"
                    "item text b1:0 col=1 text=SECOND_PAGE_TEXT\n"
                    "item text b2:3 col=1 text=THIRD\n");
  EXPECT_EQ(Run({"-F", "THREE", "-p", "-U"}), 0);
  pages = Pages();
  ASSERT_EQ(pages.size(), 3u);
  // The first dark row of each page and the text in the band of the first line.
  std::vector<int> first, ink;
  for (const std::string& p : pages) {
    PhImage_t* page = PxLoadImage(p.c_str(), nullptr);
    ASSERT_NE(page, nullptr) << p;
    int y = 0;
    while (y < page->size.h && DarkPixels(page, y, y + 1) == 0) ++y;
    first.push_back(y);
    ink.push_back(DarkPixels(page, 0, first[0] + 12));
    PhReleaseImage(page);
    free(page);
  }
  // Pages 1 and 2 have their line on the first row, page 3 on its fourth; the second
  // page's text is the longest.
  EXPECT_EQ(first[0], first[1]);
  EXPECT_GT(first[2], first[0] + 20);
  EXPECT_GT(ink[1], ink[0]);
  EXPECT_EQ(ink[2], 0);
  EXPECT_EQ(g_exit, 1000);
}

// The rightmost column of a page image with report text in it; -1 for none.
int RightmostInk(const PhImage_t* img) {
  for (int x = img->size.w - 1; x >= 0; --x)
    for (int y = 0; y < img->size.h; ++y) {
      PgColor_t c = PiGetPixelRGB(img, x, y);
      if ((c >> 16 & 0xFF) < 96 && (c >> 8 & 0xFF) < 96 && (c & 0xFF) < 96) return x;
    }
  return -1;
}

// A time-stamped value of width 1 prints its date, time and value whole: on paper it reaches
// as far as a text of the same length does.
TEST_F(ReportPrintTest, ATimeStampedValuePrintsWhole) {
  std::vector<int> right;
  for (const char* item : {"item text b0:0 col=1 text=\"00/00/00 00:00:00 0.00\"\n",
                           "item stamp b0:0 col=1 group=BOILER point=PI width=1 prec=2 date=1 "
                           "time=1 sampling=5\n"}) {
    SCOPED_TRACE(item);
    ClearSpool();
    Form("STAMP", std::string(kHead) + "pages 1\n" + item);
    EXPECT_EQ(Run({"-F", "STAMP", "-p", "-U"}), 0);
    auto pages = Pages();
    ASSERT_EQ(pages.size(), 1u);
    PhImage_t* img = PxLoadImage(pages[0].c_str(), nullptr);
    ASSERT_NE(img, nullptr);
    right.push_back(RightmostInk(img));
    PhReleaseImage(img);
    free(img);
  }
  ASSERT_GT(right[0], 0);
  // Glyphs differ at their right edge: within a character's width of the text's end.
  EXPECT_GT(right[1], right[0] - right[0] / 22) << right[0];
}

TEST_F(ReportPrintTest, SelectionDialogCancelledOrChosen) {
  Form("ONE", std::string(kHead) + "pages 1\nitem text b0:0 col=1 text=X\n");
  // Cancelled: nothing printed, the text file still written.
  PtTestAnswerPrintSelection("cancel");
  EXPECT_EQ(Run({"-F", "ONE", "-p", "-U", "-d", "-f", "-n", "1"}), 0);
  EXPECT_TRUE(Pages().empty());
  std::vector<std::string> files;
  if (DIR* d = opendir((plant_->conf() + "/Reports_1/rg").c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') files.push_back(e->d_name);
    closedir(d);
  }
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].rfind("ONE_866_", 0), 0u);
  // Chosen: the page printed on the printer of the dialog.
  PtTestAnswerPrintSelection("print");
  EXPECT_EQ(Run({"-F", "ONE", "-p", "-U", "-d", "-n", "1"}), 0);
  EXPECT_EQ(Pages().size(), 1u);
}

// Printing asks nothing and writes no text report of its own accord; "show" (no -U) shows the
// printed report in its window; a text report asked for with the print is asked about on the
// screen.
TEST_F(ReportPrintTest, PrintAsksNothingWritesNothingAndShowsWhenAsked) {
  Form("ONE", std::string(kHead) + "pages 1\nitem text b0:0 col=1 text=ONLY_LINE\n");
  const std::string rg = plant_->conf() + "/Reports_1/rg";
  auto text_reports = [&] {
    std::vector<std::string> files;
    if (DIR* d = opendir(rg.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') files.push_back(e->d_name);
      closedir(d);
    }
    return files;
  };
  unsigned timer = 0;
  auto watch = [&] {
    if (timer) PtAppRemoveTimer(timer);
    g_asked = {};
    timer = PtAppAddTimer(30, 30, RecordQuestion, nullptr);
  };
  // Printing alone, with and without the window.
  for (bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "shown" : "not shown");
    ClearSpool();
    watch();
    std::vector<const char*> args{"-F", "ONE", "-p"};
    if (!shown) args.push_back("-U");
    EXPECT_EQ(Run(args), shown ? kViewRunning : 0);
    EXPECT_EQ(Pages().size(), 1u);
    PtTestWait(100);
    EXPECT_EQ(g_asked.text, "");
    // Not shown, the window is the frameless parent of the pages to print.
    EXPECT_EQ(PtTestIsVisible(window) && PtGetLong(window, Pt_ARG_WINDOW_RENDER_FLAGS) != 0, shown);
    if (shown) {
      EXPECT_STREQ(PtGetString(window, Pt_ARG_WINDOW_TITLE), "ONE");
      EXPECT_TRUE(PtTestFind(window, "ONLY_LINE"));
      EXPECT_EQ(PtWidgetChildBack(PagePane), WndPaneMain[0]);
    }
  }
  // Printing with a text report and no format: the question on the screen, titled with the
  // report, its answer (CP866) written, the page printed.
  ClearSpool();
  watch();
  EXPECT_EQ(Run({"-F", "ONE", "-p", "-U", "-f"}), 0);
  EXPECT_EQ(g_asked.text, "В каком виде записать отчет?");
  EXPECT_EQ(g_asked.title, "ONE");
  EXPECT_TRUE(g_asked.on_screen);
  auto files = text_reports();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].rfind("ONE_866_", 0), 0u);
  EXPECT_EQ(Pages().size(), 1u);
  PtAppRemoveTimer(timer);
}

TEST_F(ReportPrintTest, JobThatCannotStartEndsWithMinusOne) {
  Form("ONE", std::string(kHead) + "pages 1\nitem text b0:0 col=1 text=X\n");
  // The spool is a file: no page can be written.
  rmdir(spool_.c_str());
  dovrel::test::WriteFile(spool_, "not a directory");
  testing::internal::CaptureStdout();
  EXPECT_EQ(Run({"-F", "ONE", "-p", "-U"}), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Error:PpPrintOpen(pc)\n"),
            std::string::npos);
}

// A spool whose pages cannot be written: nothing is printed, and that is told, by the exit
// status when the report is not shown, by "ОТЧЕТ НЕ НАПЕЧАТАН" over the report when it is.
TEST_F(ReportPrintTest, PagesTheSpoolDoesNotTakeAreToldNotPrinted) {
  Form("TWO", std::string(kHead) + "pages 2\nitem text b0:0 col=1 text=FIRST\n"
                                   "item text b1:0 col=1 text=SECOND\n");
  for (const char* at : {"write", "commit"}) {
    SCOPED_TRACE(at);
    dovrel::test::FailingWrites full(spool_, at);
    testing::internal::CaptureStdout();
    const int status = Run({"-F", "TWO", "-p", "-U"});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(Pages().empty());
    g_asked = {};
    unsigned timer = PtAppAddTimer(30, 30, RecordQuestion, nullptr);
    testing::internal::CaptureStdout();
    const int shown = Run({"-F", "TWO", "-p"});
    testing::internal::GetCapturedStdout();
    PtAppRemoveTimer(timer);
    EXPECT_EQ(shown, kViewRunning);
    EXPECT_EQ(g_asked.text, "ОТЧЕТ НЕ НАПЕЧАТАН");
    EXPECT_TRUE(Pages().empty());
  }
}

}  // namespace
