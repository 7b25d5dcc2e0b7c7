// The launcher's own files as outside input: damaged start files are read line by line into task
// entries as the start-file runner reads them, and damaged server options files into the
// server's argument table. Nothing may crash, hang or pass an entry's bounds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "admin/Dovrel/dovrel.h"
#include "client/codepage.h"
#include "client/paths.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"

namespace {

namespace ts = dovrel::test;

// Reads a start file's lines as the runner does; the number of entries parsed.
int ReadStartFile(const std::string& path) {
  FILE* file = fopen(path.c_str(), "r");
  if (!file) return 0;
  int entries = 0;
  char* line = nullptr;
  size_t capacity = 0;
  while (getline(&line, &capacity, file) >= 0) {
    if (line[0] == '#' || line[0] == ' ' || line[0] == '\n') continue;
    TaskEntry entry{};
    int words = CmdPart(line, &entry.wait, entry.text, entry.name, entry.args);
    if (words <= 0) break;
    EXPECT_LT(words, kTaskArgs);
    EXPECT_EQ(entry.args[words], nullptr);
    for (int i = 0; i < words; ++i) {
      // Every word lies in the entry's text.
      EXPECT_GE(entry.args[i], entry.text);
      EXPECT_LT(entry.args[i] + strlen(entry.args[i]), entry.text + kTaskTextSize);
    }
    EXPECT_LT(strnlen(entry.name, kTaskNameSize), size_t(kTaskNameSize));
    TaskPause(&entry);
    ++entries;
  }
  free(line);
  fclose(file);
  return entries;
}

TEST(LauncherFiles, DamagedStartFilesAndServerOptions) {
  ts::TempDir tmp;
  mkdir((tmp / "System").c_str(), 0755);
  setenv("CONFPATH", tmp.path().c_str(), 1);
  ZarnPathsReset();
  const std::string start = tmp / "DovrelStart";
  const std::string mimic = Utf8ToCp866("Котельная");
  const std::string file =
      "# the node's programs\n"
      "QvUcServer &\n"
      "Chimed&\n"
      "sleep 3\n"
      "PanelView -f \"" + mimic + "\" -S1 &\n"
      "Tool a\\ b \"quoted \\\\ word\" &\n"
      "/opt/x/Waited --exit\n"
      "AlarmBoard -1 &\n";
  int runs = ts::FuzzLoader({{"start file", file, {}}}, ts::FuzzRuns(2000),
                            [&](const std::string& bytes) {
                              ts::WriteFile(start, bytes);
                              ReadStartFile(start);
                            });
  EXPECT_GT(runs, 0);

  // ZarnOptions.dat: words of the lines, at most 30 behind the program name.
  const std::string options = tmp / "System/ZarnOptions.dat";
  runs = ts::FuzzLoader(
      {{"server options", "# options\n-d -H\n\n-E\t-x,\r\n-n 5\n", {}}}, ts::FuzzRuns(2000),
      [&](const std::string& bytes) {
        ts::WriteFile(options, bytes);
        char* argv[32];
        std::vector<std::string> store;
        int argc = ZarnOptions(argv, &store);
        ASSERT_GE(argc, 1);
        ASSERT_LE(argc, 31);
        ASSERT_EQ(argv[argc], nullptr);
        ASSERT_EQ(store.size(), static_cast<size_t>(argc));
        for (int i = 0; i < argc; ++i) ASSERT_EQ(argv[i], store[static_cast<size_t>(i)].data());
      });
  EXPECT_GT(runs, 0);
  unsetenv("CONFPATH");
  ZarnPathsReset();
}

}  // namespace
