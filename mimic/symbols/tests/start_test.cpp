// PixelEdit's start on the demo plant's server: the library root, the file of -f, the File menu
// from the installation's dialog list and the server's message texts in the questions.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "client/paths.h"
#include "mimic/symbols/tests/pixeledit_env.h"
#include "platform/testsupport/deepdir.h"
#include "suite/dvlpaths.h"
#include "demo/testing/demo_server.h"

namespace {

namespace ts = dovrel::test;

class Start : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string problem = server_.Start(DOVREL_SOURCE_DIR, tree_.path());
    if (problem.find("not built") != std::string::npos) GTEST_SKIP() << problem;
    ASSERT_EQ(problem, "");
    DovrelPathsReset();
    ASSERT_EQ(PtInit("pixeledit_start_test"), 0);
    GPixelEditExit = [](int status) { throw PixelEditExited{status}; };
    timer_ = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
    gBoxes.clear();
  }
  void TearDown() override {
    PtAppRemoveTimer(timer_);
    if (PixelEdit_base) PtDestroyWidget(PixelEdit_base);
    PixelEdit_base = nullptr;
    Pxe_ClearImage(&Image_g);
    if (cwd_[0] && chdir(cwd_) != 0) ADD_FAILURE() << "cannot return";
  }
  // PixelEdit started with "-f file".
  static int InitWithFile(const std::string& file) {
    std::vector<std::string> words = {"PixelEdit", "-f", file};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    optind = 1;
    return PixelEdit_init(3, argv.data());
  }
  ts::RunDir run_;
  ts::TempDir tree_;
  DemoServer server_;
  unsigned timer_ = 0;
  char cwd_[PATH_MAX] = "";
};

TEST_F(Start, OpensTheFileGivenWithTheFileMenuOfTheInstallation) {
  const std::string mvr = getenv("MVRPATH"), conf = getenv("CONFPATH");
  mkdir((mvr + "/Dial").c_str(), 0755);
  mkdir((mvr + "/Dial/Qv_PixelEdit").c_str(), 0755);
  ASSERT_TRUE(ts::WriteFile(mvr + "/Dial/Qv_PixelEdit/File.dial",
                            ts::ReadFile(std::string(DOVREL_SOURCE_DIR) +
                                         "/demo/install/Dial/Qv_PixelEdit/File.dial")));
  mkdir((conf + "/Symbols").c_str(), 0755);
  mkdir((conf + "/Symbols/tanks").c_str(), 0755);
  PhImage_t symbol = {};
  Pxe_InitializeImage(&symbol, {7, 5}, 0, 33);
  const std::string file = conf + "/Symbols/tanks/tank.bmp";
  ASSERT_EQ(Pxe_SaveImage(&symbol, file.c_str()), 0);
  Pxe_ClearImage(&symbol);
  ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
  // The program runs from a directory beside Dial (the installation's bin is a link here).
  mkdir((mvr + "/run").c_str(), 0755);
  ASSERT_EQ(chdir((mvr + "/run").c_str()), 0);
  ASSERT_EQ(InitWithFile(file), 0);
  EXPECT_STREQ(SymbPath_g, (conf + "/Symbols").c_str());
  EXPECT_EQ(Image_g.size.w, 7);
  EXPECT_EQ(Image_g.size.h, 5);
  // The File menu: its items from File.dial; the end asks first about an edited image.
  PtWidget_t* button = ApGetWidgetPtr(PixelEdit_base, "BtnFile");
  PtTestClick(button);
  PtTestWait(50);
  PtWidget_t* end = PtTestFind(nullptr, "Выход");
  ASSERT_NE(end, nullptr);
  ImageChanged_g = 1;
  gAnswer = 3;
  PtTestClick(end);
  PtTestWait(100);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Изображение изменено. Сохранить его?");
}

// A file given with -f that does not load leaves the blank image, and the operator is told,
// the file named whole (also one named with signs CP866 has no code for).
TEST_F(Start, AFileGivenThatDoesNotLoadIsTold) {
  for (const char* name : {"none.bmp", "«Котёл»—é.bmp"}) {
    SCOPED_TRACE(name);
    gBoxes.clear();
    const std::string file = std::string(getenv("CONFPATH")) + "/Symbols/" + name;
    ASSERT_EQ(InitWithFile(file), 0);
    EXPECT_EQ(Image_g.size.w, 16);
    EXPECT_EQ(Image_g.size.h, 16);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], "Не удалось загрузить рисунок " + file);
  }
}

// Names longer than the editor's 1024-byte buffers, whose cut names exist (a symbol of its own,
// a library directory), are not taken cut: the file given with -f is told as not loaded, a
// library root at the start refuses the start, one chosen in the window is told and the
// library stays as it was.
TEST_F(Start, NamesTooLongForTheEditorAreRefusedNotCut) {
  const std::string conf = getenv("CONFPATH");
  const std::string dir = ts::DeepDir(tree_.path(), 1024 - strlen("/tank.bm"), 'f');
  ASSERT_NE(dir, "");
  PhImage_t symbol = {};
  Pxe_InitializeImage(&symbol, {7, 5}, 0, 33);
  ASSERT_EQ(Pxe_SaveImage(&symbol, (dir + "/tank.bm").c_str()), 0);
  Pxe_ClearImage(&symbol);
  const std::string file = dir + "/tank.bmp";
  ASSERT_EQ(InitWithFile(file), 0);
  EXPECT_EQ(Image_g.size.w, 16);
  EXPECT_EQ(gBoxes, std::vector<std::string>{"Не удалось загрузить рисунок " + file});
  EXPECT_STREQ(SymbPath_g, (conf + "/Symbols").c_str());

  const std::string root = ts::DeepDir(tree_.path(), 1024 - strlen("/Symbol"));
  ASSERT_NE(root, "");
  ASSERT_EQ(mkdir((root + "/Symbol").c_str(), 0755), 0);
  setenv("CONFPATH", root.c_str(), 1);
  ZarnPathsReset();
  DovrelPathsReset();
  gBoxes.clear();
  PtTestSelect(ApGetWidgetPtr(PixelEdit_base, "CbSymbLib"), 2);  // Local
  EXPECT_STREQ(SymbPath_g, (conf + "/Symbols").c_str());
  EXPECT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes.empty() ? std::string::npos : gBoxes[0].find("1024"), std::string::npos);
  PtDestroyWidget(PixelEdit_base);
  PixelEdit_base = nullptr;
  testing::internal::CaptureStdout();
  const int started = InitWithFile(file);
  const std::string told = testing::internal::GetCapturedStdout();
  setenv("CONFPATH", conf.c_str(), 1);
  ZarnPathsReset();
  DovrelPathsReset();
  EXPECT_EQ(started, -1);
  EXPECT_NE(std::string(SymbPath_g), root + "/Symbol");
  EXPECT_NE(told.find("1024"), std::string::npos) << told;
}

}  // namespace
