// The suite's directories (variable set, unset, set empty) and the help location.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "client/paths.h"
#include "suite/dvlpaths.h"

namespace {

const char* const kVariables[] = {"RECPPATH", "CLIPART", "REPTPATH", "TRNDPATH", "GOGS",
                                  "SYMBOLS",  "WALLPAPER", "DIALOGS", "PICTURES", "DOVRELHELP",
                                  "CONFPATH", "MVRPATH"};

class SuitePaths : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    for (const char* v : kVariables) unsetenv(v);
    ZarnPathsReset();
    DovrelPathsReset();
  }
};

struct PathCase {
  const char* variable;
  const char* (*function)();
  const char* fallback;  // below CONFPATH, or below MVRPATH for the help tree
};
const PathCase kPaths[] = {
    {"RECPPATH", DovrelRecpPath, "/conf/Recipes"},
    {"CLIPART", DovrelClipPath, "/conf/Clipart"},
    {"REPTPATH", DovrelReportPath, "/conf/data"},
    {"TRNDPATH", DovrelTrendPath, "/conf/Trends"},
    {"GOGS", DovrelGogsPath, "/conf/Gogs"},
    {"SYMBOLS", DovrelSymbPath, "/conf/Symbols"},
    {"WALLPAPER", DovrelWallPath, "/conf/Wallpaper"},
    {"DIALOGS", DovrelDialPath, "/conf/Dialogs"},
    {"PICTURES", DovrelPictPath, "/conf/Pictures"},
    {"DOVRELHELP", DovrelHelpPath, "/inst/help"},
};

TEST_F(SuitePaths, EachDirectorySetUnsetAndEmpty) {
  for (const PathCase& c : kPaths) {
    SCOPED_TRACE(c.variable);
    // Unset: below the configuration (or installation) root.
    Clear();
    setenv("CONFPATH", "/conf", 1);
    setenv("MVRPATH", "/inst", 1);
    EXPECT_STREQ(c.function(), c.fallback);
    // Kept for the life of the process: a later change of the environment is not seen.
    setenv(c.variable, "/elsewhere", 1);
    EXPECT_STREQ(c.function(), c.fallback);
    // Set: the variable's own value.
    DovrelPathsReset();
    EXPECT_STREQ(c.function(), "/elsewhere");
    // Set but empty: an empty path.
    setenv(c.variable, "", 1);
    DovrelPathsReset();
    EXPECT_STREQ(c.function(), "");
    // Neither the variable nor the roots: below "/".
    Clear();
    const char* word = std::strchr(c.fallback + 1, '/') + 1;
    EXPECT_EQ(std::string(c.function()), std::string("//") + word);
  }
}

TEST_F(SuitePaths, HelpLocationByInstallationRoot) {
  struct Case {
    const char* root;
    const char* path;
    const char* url;
  };
  const Case cases[] = {
      {"/opt/Dovrel", "/opt/Dovrel/help", "/opt/Dovrel/help/Dovrel"},
      {"/opt/Kelvaro", "/opt/Kelvaro/help", "/opt/Kelvaro/help/Kelvaro"},
      {"/opt/DK", "/opt/DK/help", "/opt/DK/help/Dovrel"},
      {"/opt/scada", "/opt/scada/help", "/opt/scada/help"},
      {"/", "//help", "//help"},
  };
  for (const Case& c : cases) {
    Clear();
    setenv("MVRPATH", c.root, 1);
    setenv("DOVRELHELP", "/not/used/by/the/viewer", 1);
    char path[256], url[256];
    DovrelHelpLocation(path, url, sizeof path);
    EXPECT_STREQ(path, c.path) << c.root;
    EXPECT_STREQ(url, c.url) << c.root;
  }

  // The page opened is the topic below the URL root, handed over without a shell.
  static std::string opened;
  DovrelSetHelpOpener([](const char* page) {
    opened = page;
    return 0;
  });
  Clear();
  setenv("MVRPATH", "/opt/Dovrel", 1);
  EXPECT_EQ(DovrelHelp("User Guide/mimic; rm -rf x.html"), 0);
  EXPECT_EQ(opened, "/opt/Dovrel/help/Dovrel/User Guide/mimic; rm -rf x.html");
  EXPECT_EQ(DovrelHelpAt("/opt/Dovrel/IOServers", "IOSim.html"), 0);
  EXPECT_EQ(opened, "/opt/Dovrel/IOServers/IOSim.html");
  DovrelSetHelpOpener(nullptr);
  // Without an opener on the machine nothing more happens.
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(DovrelHelp("User Guide/x.html"), 0);
  setenv("PATH", path.c_str(), 1);
}

TEST_F(SuitePaths, CleanPathIsTheSelectorsForm) {
  const std::pair<const char*, std::string> cases[] = {
      {"//IOServers", "/IOServers"},
      {"/opt/inst//IOServers", "/opt/inst/IOServers"},
      {"/opt/inst/./conf/../IOServers/", "/opt/inst/IOServers"},
      {"/", "/"},
      {"IOServers", std::filesystem::current_path().string() + "/IOServers"},
  };
  for (const auto& [path, clean] : cases) EXPECT_EQ(DvlCleanPath(path), clean) << path;
}

}  // namespace
