// The file selector's column format as a picture or a program gives it: damaged formats show
// the columns of their column letters, and titles the program does not give are Russian.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"

namespace {

using dovrel::test::FuzzLoader;
using dovrel::test::FuzzRuns;
using dovrel::test::FuzzSeed;
using dovrel::test::ReadFile;
using dovrel::test::TempDir;
using dovrel::test::WriteFile;

class FileSelFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PtInit("filesel_fuzz_test"), 0);
    for (const char* f : {"a.dat", "b.txt"}) ASSERT_TRUE(WriteFile(tree_ / f, "12345"));
    PhArea_t area{{0, 0}, {420, 160}};
    PtArg_t arg;
    PtSetArg(&arg, Pt_ARG_AREA, &area, 0);
    window_ = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, &arg);
    PhArea_t sel_area{{0, 0}, {420, 160}};
    PtArg_t a[3];
    PtSetArg(&a[0], Pt_ARG_AREA, &sel_area, 0);
    PtSetArg(&a[1], Pt_ARG_FS_TREE_ROOT, tree_.path().c_str(), 0);
    PtSetArg(&a[2], Pt_ARG_FS_ROOT_DIR, tree_.path().c_str(), 0);
    sel_ = PtCreateWidget(PtFileSel, window_, 3, a);
    PtRealizeWidget(window_);
    Shown("");  // the first row is current only as the selector first shows
  }
  void TearDown() override { PtDestroyWidget(window_); }

  // The selector as it shows with a format: a digest of its image.
  size_t Shown(const std::string& format) {
    PtSetResource(sel_, Pt_ARG_FS_FORMAT, format.c_str(), 0);
    PtProcessPending();
    const std::string png = shots_ / "shown.png";  // outside the directory shown
    EXPECT_EQ(PtTestRender(sel_, png.c_str()), 0);
    return std::hash<std::string>{}(ReadFile(png));
  }

  TempDir tree_, shots_;
  PtWidget_t* window_ = nullptr;
  PtWidget_t* sel_ = nullptr;
};

TEST_F(FileSelFormat, DamagedFormatsShowTheirColumns) {
  std::vector<FuzzSeed> seeds = {{"nkd", "nkd", {}}, {"all", "nsdpog", {}}};
  EXPECT_GT(FuzzLoader(seeds, FuzzRuns(300), [&](const std::string& format) {
              PtSetResource(sel_, Pt_ARG_FS_FORMAT, format.c_str(), 0);
              PtProcessPending();
            }),
            0);
}

// Each column letter makes its column once; other characters make none (a format of 20,000
// characters made as many columns and took a minute and a half to show).
TEST_F(FileSelFormat, ColumnsComeFromTheColumnLettersOnce) {
  const size_t nkd = Shown("nkd");
  EXPECT_EQ(Shown(std::string(20000, 'x') + "nkd"), nkd);
  EXPECT_EQ(Shown("nnkkddn"), nkd);
  EXPECT_EQ(Shown("n?k d"), nkd);
  EXPECT_EQ(Shown(""), nkd);  // the default
  EXPECT_EQ(Shown("zzz"), nkd);
  EXPECT_NE(Shown("nsdpog"), nkd);
}

// Titles the program does not give are Russian, never English.
TEST_F(FileSelFormat, ColumnTitlesNotGivenAreRussian) {
  const size_t fallback = Shown("nsdpog");
  const struct {
    long resource;
    const char* title;
  } titles[] = {{Pt_ARG_FS_LBL_NAME, "Имя"},        {Pt_ARG_FS_LBL_SIZE, "Размер"},
                {Pt_ARG_FS_LBL_DATE, "Дата"},       {Pt_ARG_FS_LBL_PERMISSIONS, "Права"},
                {Pt_ARG_FS_LBL_OWNER, "Владелец"}, {Pt_ARG_FS_LBL_GROUP, "Группа"}};
  for (const auto& t : titles) PtSetResource(sel_, t.resource, t.title, 0);
  PtSetResource(sel_, Pt_ARG_FS_FORMAT, "", 0);
  EXPECT_EQ(Shown("nsdpog"), fallback);
  PtSetResource(sel_, Pt_ARG_FS_LBL_NAME, "Name", 0);
  EXPECT_NE(Shown("nsdpog"), fallback);
}

}  // namespace
