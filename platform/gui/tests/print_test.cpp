// Print contexts: BMP pages spooled per page, PDF output, settings and failures.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/gui/draw.h"
#include "platform/gui/image.h"
#include "platform/gui/print.h"
#include "platform/gui/resources.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "platform/gui/src/draw_internal.h"
#include "platform/testsupport/testsupport.h"

namespace {

// Sorting matters because readdir gives no fixed order, and the tests take files[0] as the first
// page. Skipping names that start with a dot drops "." and "..". A directory that cannot be opened
// gives an empty list, the same as an empty one, so check the size before indexing.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Images from PxLoadImage are freed in two steps: PhReleaseImage lets go of what the image holds,
// then free drops the struct itself. The order cannot be swapped, since the release still reads
// the struct. unique_ptr skips the deleter for null, so a failed load is harmless here.
struct ImageDeleter {
  void operator()(PhImage_t* image) const {
    PhReleaseImage(image);
    free(image);
  }
};
using ImagePtr = std::unique_ptr<PhImage_t, ImageDeleter>;

// A one-to-one BMP job of 200 x 100 source pixels into the spool directory.
PpPrintContext_t* BmpContext(const std::string& spool) {
  // The caller owns the context and has to pass it to PpReleasePC. The checks are EXPECT and not
  // ASSERT because a gtest ASSERT returns without a value, which does not compile in a function
  // that returns a pointer.
  PpPrintContext_t* pc = PpCreatePC();
  EXPECT_EQ(PpLoadPrinter(pc, "bmp"), 0);
  EXPECT_EQ(PpSetPC(pc, Pp_PC_DEVICE, spool.c_str(), 0), 0);
  // A negative scale gives output pixels per source pixel in thousandths: -1000 turns 200 source
  // pixels into 200 on the page, and the -2000 used further down turns them into 400.
  PhPoint_t scale{-1000, -1000};
  EXPECT_EQ(PpSetPC(pc, Pp_PC_SCALE, &scale, 0), 0);
  PhDim_t size{200, 100};
  EXPECT_EQ(PpSetPC(pc, Pp_PC_SOURCE_SIZE, &size, 0), 0);
  // With no margins, source pixel (0, 0) lands on page pixel (0, 0), so the tests can probe pages
  // with the coordinates they drew at.
  PhRect_t zero{{0, 0}, {0, 0}};
  EXPECT_EQ(PpSetPC(pc, Pp_PC_MARGINS, &zero, 0), 0);
  EXPECT_EQ(PpSetPC(pc, Pp_PC_JOB_NAME, "trend", 0), 0);
  return pc;
}

}  // namespace

TEST(Print, BmpJobSpoolsOneFilePerPage) {
  dovrel::test::TempDir dir;
  std::string spool = dir / "spool";
  PpPrintContext_t* pc = BmpContext(spool);
  ASSERT_EQ(PpStartJob(pc), 0);
  // From here until PpSuspendJob or PpEndJob the Pg calls draw into the job.
  ASSERT_EQ(PpContinueJob(pc), 0);
  PgSetFillColor(Pg_RED);
  // Both corners are part of the rectangle: it fills x 10 to 29 and y 10 to 19, which is why (29,
  // 19) is checked as red and (30, 19) as white.
  PgDrawIRect(10, 10, 29, 19, Pg_DRAW_FILL);
  ASSERT_EQ(PgFlush(), 0);
  ASSERT_EQ(PpPrintNewPage(pc), 0);
  PgSetFillColor(Pg_BLUE);
  PgDrawIRect(100, 50, 199, 99, Pg_DRAW_FILL);
  PpSuspendJob(pc);
  EXPECT_EQ(PgDrawIRect(0, 0, 5, 5, Pg_DRAW_FILL), -1);  // suspended: not drawn into the job
  // Ending the job also finishes the page in progress, so a single PpPrintNewPage gives two pages.
  // The job may be ended while suspended.
  ASSERT_EQ(PpEndJob(pc), 0);
  EXPECT_EQ(PpPagesPrinted(pc), 2);
  PpReleasePC(pc);

  std::vector<std::string> files = FilesIn(spool);
  ASSERT_EQ(files.size(), 2u);
  // rfind with position 0 can match only at the start, so this is a prefix test against the job
  // name.
  EXPECT_EQ(files[0].rfind("trend-", 0), 0u);
  EXPECT_NE(files[0].find("-001.bmp"), std::string::npos);
  EXPECT_NE(files[1].find("-002.bmp"), std::string::npos);
  ImagePtr page1(PxLoadImage((spool + "/" + files[0]).c_str(), 0));
  ImagePtr page2(PxLoadImage((spool + "/" + files[1]).c_str(), 0));
  ASSERT_TRUE(page1);
  ASSERT_TRUE(page2);
  EXPECT_EQ(page1->size.w, 200);
  EXPECT_EQ(page1->size.h, 100);
  EXPECT_EQ(PiGetPixelRGB(page1.get(), 10, 10), Pg_RED);
  EXPECT_EQ(PiGetPixelRGB(page1.get(), 29, 19), Pg_RED);
  EXPECT_EQ(PiGetPixelRGB(page1.get(), 30, 19), Pg_WHITE);
  // This point lies in page 2's blue rectangle, so white here shows that drawing after
  // PpPrintNewPage does not reach the page before it.
  EXPECT_EQ(PiGetPixelRGB(page1.get(), 150, 70), Pg_WHITE);
  EXPECT_EQ(PiGetPixelRGB(page2.get(), 150, 70), Pg_BLUE);
  EXPECT_EQ(PiGetPixelRGB(page2.get(), 10, 10), Pg_WHITE);
  // (2, 2) lies inside the rectangle refused while the job was suspended. White shows that the
  // refused call left no mark.
  EXPECT_EQ(PiGetPixelRGB(page2.get(), 2, 2), Pg_WHITE);
}

TEST(Print, OutputFileNamesPagesAndOffsetAndScaleApply) {
  dovrel::test::TempDir dir;
  PpPrintContext_t* pc = BmpContext(dir / "unused");
  std::string out = dir / "plot.bmp";
  // A file name takes precedence over the spool directory. The first page gets exactly this name
  // and the second gets "-2" before the extension.
  ASSERT_EQ(PpSetPC(pc, Pp_PC_FILENAME, out.c_str(), 0), 0);
  PhPoint_t offset{50, 20};
  PpSetPC(pc, Pp_PC_SOURCE_OFFSET, &offset, 0);
  PhPoint_t scale{-2000, -2000};
  PpSetPC(pc, Pp_PC_SCALE, &scale, 0);
  ASSERT_EQ(PpStartJob(pc), 0);
  PpContinueJob(pc);
  PgSetFillColor(Pg_GREEN);
  // The offset (50, 20) maps to page pixel (0, 0). Five source pixels, 50 to 54, doubled by the
  // scale, cover page pixels 0 to 9, so (9, 9) is green and (10, 10) is still white.
  PgDrawIRect(50, 20, 54, 24, Pg_DRAW_FILL);  // the source's first pixels
  // Nothing is drawn after this, yet the blank second page is still written as plot-2.bmp.
  PpPrintNewPage(pc);
  PpEndJob(pc);
  EXPECT_EQ(std::string(PpLastOutput(pc)), dir / "plot-2.bmp");
  PpReleasePC(pc);
  ImagePtr page(PxLoadImage(out.c_str(), 0));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->size.w, 400);
  EXPECT_EQ(PiGetPixelRGB(page.get(), 0, 0), Pg_GREEN);
  EXPECT_EQ(PiGetPixelRGB(page.get(), 9, 9), Pg_GREEN);
  EXPECT_EQ(PiGetPixelRGB(page.get(), 10, 10), Pg_WHITE);
  struct stat st;
  EXPECT_EQ(stat((dir / "plot-2.bmp").c_str(), &st), 0);
  EXPECT_FALSE(dir.path().empty());
  EXPECT_EQ(FilesIn(dir.path()).size(), 2u);  // no spool directory, no temporaries
}

TEST(Print, PdfJobWritesOneDocument) {
  dovrel::test::TempDir dir;
  PpPrintContext_t* pc = PpCreatePC();
  ASSERT_EQ(PpLoadPrinter(pc, "pdf"), 0);
  std::string out = dir / "report.pdf";
  PpSetPC(pc, Pp_PC_FILENAME, out.c_str(), 0);
  int landscape = Pp_LANDSCAPE;
  PpSetPC(pc, Pp_PC_ORIENTATION, &landscape, 0);
  PhDim_t size{640, 480};
  PpSetPC(pc, Pp_PC_SOURCE_SIZE, &size, 0);
  PhPoint_t scale{950, 950};
  PpSetPC(pc, Pp_PC_SCALE, &scale, 0);
  ASSERT_EQ(PpStartJob(pc), 0);
  PpContinueJob(pc);
  for (int page = 0; page < 3; ++page) {
    PgSetFont("helv24");
    PhPoint_t at{20, 40};
    PgDrawText("Страница", -1, &at, 0);
    PgDrawIRect(0, 0, 639, 479, Pg_DRAW_STROKE);
    // No new page is asked for after the last one, because PpEndJob finishes it: two calls here
    // make three pages.
    if (page < 2) { ASSERT_EQ(PpPrintNewPage(pc), 0); }
  }
  ASSERT_EQ(PpEndJob(pc), 0);
  EXPECT_EQ(PpPagesPrinted(pc), 3);
  PpReleasePC(pc);
  FILE* f = fopen(out.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // One byte more than is read, all zeroed, so the four bytes form a terminated string for
  // EXPECT_STREQ.
  char head[5] = {};
  ASSERT_EQ(fread(head, 1, 4, f), 4u);
  fclose(f);
  EXPECT_STREQ(head, "%PDF");
  EXPECT_EQ(FilesIn(dir.path()).size(), 1u);
}

TEST(Print, SettingsReadBackAndBadRequestsFail) {
  PpPrintContext_t* pc = PpCreatePC();
  ASSERT_NE(pc, nullptr);
  // Numbers and structs are passed to PpSetPC by address, while strings are passed as the
  // character pointer itself.
  int copies = 3;
  ASSERT_EQ(PpSetPC(pc, Pp_PC_COPIES, &copies, 0), 0);
  PhDim_t paper{8500, 11000};
  ASSERT_EQ(PpSetPC(pc, Pp_PC_PAPER_SIZE, &paper, 0), 0);
  // Setting the name also selects the driver, as the "Pp.bmp" read back below shows.
  PpSetPC(pc, Pp_PC_NAME, "bmp", 0);
  // PpGetPC sets v to point at the value, so each result is cast to the type of the setting asked
  // for. The test does not free it.
  const void* v = nullptr;
  ASSERT_EQ(PpGetPC(pc, Pp_PC_COPIES, &v), 0);
  EXPECT_EQ(*static_cast<const int*>(v), 3);
  ASSERT_EQ(PpGetPC(pc, Pp_PC_PAPER_SIZE, &v), 0);
  EXPECT_EQ(static_cast<const PhDim_t*>(v)->w, 8500);
  ASSERT_EQ(PpGetPC(pc, Pp_PC_NAME, &v), 0);
  EXPECT_STREQ(static_cast<const char*>(v), "bmp");
  ASSERT_EQ(PpGetPC(pc, Pp_PC_DRIVER, &v), 0);
  EXPECT_STREQ(static_cast<const char*>(v), "Pp.bmp");

  int zero = 0;
  EXPECT_EQ(PpSetPC(pc, Pp_PC_COPIES, &zero, 0), -1);
  EXPECT_EQ(PpSetPC(pc, Pp_PC_DRIVER, "Pp.nosuch", 0), -1);
  EXPECT_EQ(PpSetPC(pc, 999, &zero, 0), -1);
  EXPECT_EQ(PpLoadPrinter(pc, "no-such-printer-here"), -1);
  EXPECT_EQ(PpPrintNewPage(pc), -1);  // no job
  EXPECT_EQ(PpEndJob(pc), -1);
  const char* const* names = nullptr;
  EXPECT_GE(PpQueryPrinters(&names), 2);
  EXPECT_STREQ(names[0], "bmp");

  // A spool directory that cannot be made: the job does not start.
  dovrel::test::TempDir dir;
  // A plain file stands where a parent directory is needed, so creating anything below it fails
  // whatever rights the test runs with.
  std::string blocker = dir / "file";
  FILE* f = fopen(blocker.c_str(), "w");
  fclose(f);
  std::string spool = blocker + "/spool";
  PpSetPC(pc, Pp_PC_DEVICE, spool.c_str(), 0);
  EXPECT_EQ(PpStartJob(pc), -1);
  // PDF without an output file.
  PpLoadPrinter(pc, "pdf");
  EXPECT_EQ(PpStartJob(pc), -1);
  PpReleasePC(pc);
}

namespace {
// Answers the dialog once it shows: picks the PDF printer, a file and two copies, then
// presses the named button.
void AnswerSelection(const char* button, const std::string& file) {
  // The pending shots hold the attempt; it holds itself weakly, so it goes after the last.
  auto attempt = std::make_shared<std::function<void(int)>>();
  *attempt = [button, file, self = std::weak_ptr(attempt)](int left) {
    // This runs from a timer while PtPrintSelection is waiting in its dialog, which is how the
    // test can press buttons during a call that has not returned.
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr) {
      // Holding a strong pointer to itself would make the function keep itself alive for good.
      // Locking the weak one gives the next timer its own share. When left reaches 0 no timer is
      // set and the attempts end.
      if (auto again = self.lock(); again && left > 0)
        QTimer::singleShot(20, [again, left] { (*again)(left - 1); });
      return;
    }
    auto* printer = dialog->findChild<QComboBox*>("printer");
    printer->setCurrentIndex(printer->findText("pdf"));
    dialog->findChild<QLineEdit*>("file")->setText(QString::fromStdString(file));
    dialog->findChild<QSpinBox*>("copies")->setValue(2);
    dialog->findChild<QComboBox*>("orientation")->setCurrentIndex(1);
    dialog->findChild<QPushButton*>(button)->click();
  };
  // Call this before PtPrintSelection: the shot is only queued and fires once events are
  // processed. With 250 retries 20 ms apart, it waits about 5 seconds for the dialog.
  QTimer::singleShot(0, [attempt] { (*attempt)(250); });
}
}  // namespace

TEST(Print, SelectionDialogStoresTheChoiceOrLeavesTheContext) {
  gui_ensure_app();
  dovrel::test::TempDir dir;
  PpPrintContext_t* pc = PpCreatePC();
  PpLoadPrinter(pc, "bmp");
  // The cancelled dialog is filled in just like the accepted one, with "pdf" chosen, so reading
  // back "bmp" proves that cancelling discards the choices.
  AnswerSelection("cancel", dir / "x.pdf");
  EXPECT_EQ(PtPrintSelection(nullptr, nullptr, "SELECTION", pc, 7), Pt_PRINTSEL_CANCEL);
  const void* v = nullptr;
  PpGetPC(pc, Pp_PC_NAME, &v);
  EXPECT_STREQ(static_cast<const char*>(v), "bmp");

  AnswerSelection("print", dir / "x.pdf");
  EXPECT_EQ(PtPrintSelection(nullptr, nullptr, "SELECTION", pc, 7), Pt_PRINTSEL_PRINT);
  PpGetPC(pc, Pp_PC_DRIVER, &v);
  EXPECT_STREQ(static_cast<const char*>(v), "Pp.pdf");
  PpGetPC(pc, Pp_PC_FILENAME, &v);
  EXPECT_EQ(std::string(static_cast<const char*>(v)), dir / "x.pdf");
  PpGetPC(pc, Pp_PC_COPIES, &v);
  EXPECT_EQ(*static_cast<const int*>(v), 2);
  PpGetPC(pc, Pp_PC_ORIENTATION, &v);
  EXPECT_EQ(*static_cast<const int*>(v), Pp_LANDSCAPE);
  PpReleasePC(pc);
}

TEST(Print, SelectorWidgetShowsTheContextAndTakesTheChoices) {
  ASSERT_EQ(PtInit("print_test"), 0);
  dovrel::test::TempDir dir;
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  PtWidget_t* sel = PtCreateWidget(PtPrintSel, win, 0, nullptr);
  PtSetResource(sel, Pt_ARG_PRINT_LABEL_FIRST, "Куда:", 0);
  PpPrintContext_t* pc = PpCreatePC();
  PpLoadPrinter(pc, "pdf");
  int three = 3;
  PpSetPC(pc, Pp_PC_COPIES, &three, 0);
  // The context is filled in before it is handed over, and the selector's fields then show its
  // printer and 3 copies.
  PtSetResource(sel, Pt_ARG_PRINT_CONTEXT, pc, 0);
  PtSetResource(sel, Pt_ARG_PRINT_FLAGS, Pt_PRINTSEL_NO_PAGE_RANGE | Pt_PRINTSEL_NO_SELECT_RANGE, 0);
  PtRealizeWidget(win);
  PtWidget_t* printer = ApGetWidgetPtr(sel, "print_printer");
  PtWidget_t* file = ApGetWidgetPtr(sel, "print_file");
  ASSERT_NE(printer, nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(PtTestText(printer), "pdf");
  EXPECT_STREQ(PtTestText(ApGetWidgetPtr(sel, "print_printer_label")), "Куда:");
  EXPECT_EQ(PtGetLong(ApGetWidgetPtr(sel, "print_copies"), Pt_ARG_NUMERIC_VALUE), 3);
  EXPECT_STREQ(PtTestText(ApGetWidgetPtr(sel, "print_paper")), "A4");

  // The operator picks the BMP printer, an output file, landscape and A3.
  const char* const* names = nullptr;
  int n = PpQueryPrinters(&names);
  // List positions count from 1, so index i becomes i + 1 and 0 is left to mean that the name was
  // not found.
  int bmp = 0;
  for (int i = 0; i < n; ++i)
    if (std::string(names[i]) == "bmp") bmp = i + 1;
  ASSERT_GT(bmp, 0);
  EXPECT_EQ(PtTestSelect(printer, bmp), 0);
  std::string out = dir / "page.bmp";
  PtTestType(file, out.c_str());
  PtTestSelect(ApGetWidgetPtr(sel, "print_orientation"), 2);
  PtTestSelect(ApGetWidgetPtr(sel, "print_paper"), 2);
  // Nothing reaches the context until the program reads it back.
  const void* v = nullptr;
  PpGetPC(pc, Pp_PC_NAME, &v);
  EXPECT_STREQ(static_cast<const char*>(v), "pdf");
  void* read = nullptr;
  // Reading the resource does more than fetch a pointer: it stores the selector's choices in the
  // context, then returns that same context. Skipping it would leave the old "pdf" settings in
  // place.
  PtGetResource(sel, Pt_ARG_PRINT_CONTEXT, &read, 0);
  EXPECT_EQ(read, pc);
  PpGetPC(pc, Pp_PC_NAME, &v);
  EXPECT_STREQ(static_cast<const char*>(v), "bmp");
  PpGetPC(pc, Pp_PC_FILENAME, &v);
  EXPECT_EQ(std::string(static_cast<const char*>(v)), out);
  PpGetPC(pc, Pp_PC_ORIENTATION, &v);
  EXPECT_EQ(*static_cast<const int*>(v), Pp_LANDSCAPE);
  PpGetPC(pc, Pp_PC_PAPER_SIZE, &v);
  // A3 is 297 mm wide, or 11.693 inches, so the size is held in thousandths of an inch. The width
  // remains the short side even with landscape chosen.
  EXPECT_EQ(static_cast<const PhDim_t*>(v)->w, 11693);

  // A page printed with the choices lands in the chosen file.
  PhPoint_t scale{-1000, -1000};
  PpSetPC(pc, Pp_PC_SCALE, &scale, 0);
  PhDim_t size{50, 40};
  PpSetPC(pc, Pp_PC_SOURCE_SIZE, &size, 0);
  ASSERT_EQ(PpStartJob(pc), 0);
  ASSERT_EQ(PpContinueJob(pc), 0);
  PgSetFillColor(Pg_RED);
  PgDrawIRect(0, 0, 49, 39, Pg_DRAW_FILL);
  ASSERT_EQ(PpEndJob(pc), 0);
  EXPECT_EQ(std::string(PpLastOutput(pc)), out);
  ImagePtr page(PxLoadImage(out.c_str(), 0));
  ASSERT_TRUE(page);
  // The selector still refers to the context, so its window is destroyed before the context is
  // released.
  PtDestroyWidget(win);
  PpReleasePC(pc);
}

namespace {
// Fills whatever canvas the widget reports and uses no fixed coordinates, so where the blue lands
// on the page depends only on how the widget is placed.
void DrawBlueCanvas(PtWidget_t* widget, void*) {
  PhRect_t canvas;
  PtCalcCanvas(widget, &canvas);
  PgSetFillColor(Pg_BLUE);
  PgDrawRect(&canvas, Pg_DRAW_FILL);
}
}  // namespace

TEST(Print, WidgetsPrintAtTheirPlace) {
  ASSERT_EQ(PtInit(nullptr), 0);
  dovrel::test::TempDir dir;
  PtArg_t args[3];
  PhDim_t wdim{120, 80};
  PtSetArg(&args[0], Pt_ARG_DIM, &wdim, 0);
  PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, args);
  ASSERT_NE(window, nullptr);
  PhPoint_t pos{30, 20};
  PhDim_t dim{40, 30};
  // The argument array is reused, which works because the window has already been created from it.
  PtSetArg(&args[0], Pt_ARG_POS, &pos, 0);
  PtSetArg(&args[1], Pt_ARG_DIM, &dim, 0);
  PtSetArg(&args[2], Pt_ARG_RAW_DRAW_F, DrawBlueCanvas, 0);
  PtWidget_t* raw = PtCreateWidget(PtRaw, window, 3, args);
  ASSERT_NE(raw, nullptr);
  ASSERT_EQ(PtRealizeWidget(window), 0);

  PpPrintContext_t* pc = BmpContext(dir / "spool");
  // Replaces the helper's 200 x 100 source with the window's own size, so page pixels match window
  // pixels.
  PhDim_t source{120, 80};
  PpSetPC(pc, Pp_PC_SOURCE_SIZE, &source, 0);
  std::string out = dir / "page.bmp";
  PpSetPC(pc, Pp_PC_FILENAME, out.c_str(), 0);
  ASSERT_EQ(PpStartJob(pc), 0);
  PpContinueJob(pc);
  ASSERT_EQ(PpPrintWidget(pc, raw, nullptr, nullptr, Pp_PRINT_WIDGET_FAMILY), 0);
  ASSERT_EQ(PpEndJob(pc), 0);
  PpReleasePC(pc);
  PtDestroyWidget(window);

  ImagePtr page(PxLoadImage(out.c_str(), 0));
  ASSERT_TRUE(page);
  // The widget covers x 30 to 69 and y 20 to 49. (50, 35) is inside it, while (10, 10) and (100,
  // 70) lie before and beyond it, so a widget printed at the page's corner would fail.
  EXPECT_EQ(PiGetPixelRGB(page.get(), 50, 35), Pg_BLUE);
  EXPECT_EQ(PiGetPixelRGB(page.get(), 10, 10), Pg_WHITE);
  EXPECT_EQ(PiGetPixelRGB(page.get(), 100, 70), Pg_WHITE);
}

TEST(Print, TestsAnswerTheSelectionDialogByButton) {
  gui_ensure_app();
  PpPrintContext_t* pc = PpCreatePC();
  PpLoadPrinter(pc, "bmp");
  // The answer is arranged before each call, because PtPrintSelection returns only once its dialog
  // has been answered.
  PtTestAnswerPrintSelection("cancel");
  EXPECT_EQ(PtPrintSelection(nullptr, nullptr, "SELECTION", pc, 7), Pt_PRINTSEL_CANCEL);
  PtTestAnswerPrintSelection("print");
  EXPECT_EQ(PtPrintSelection(nullptr, nullptr, "SELECTION", pc, 7), Pt_PRINTSEL_PRINT);
  PpReleasePC(pc);
}
