// How ./demo.sh configures and builds its build directory, run against a stand-in cmake that
// writes down its command lines and stops the script at the build: a new directory is made with
// Ninja for a release build, one that exists keeps its generator and build type, and the
// programs are found in the target list of either generator.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/testsupport/testsupport.h"

namespace ts = dovrel::test;

namespace {

// Writes its command line (one line per call) into $FAKE_CMAKE_LOG; "--build --target help"
// prints $FAKE_CMAKE_HELP; any other build fails, which ends the script there.
const char kFakeCmake[] = R"(#!/bin/sh
echo "$*" >>"$FAKE_CMAKE_LOG"
case "$*" in
  *"--target help"*) cat "$FAKE_CMAKE_HELP"; exit 0 ;;
  --build*) exit 3 ;;
esac
exit 0
)";

struct Case {
  const char* name;
  const char* cache;  // CMakeCache.txt of the build directory; nullptr: no directory yet
  const char* help;   // the target list the generator prints
  const char* configure;
};

const Case kCases[] = {
    {"new directory", nullptr, "Zarn: phony\nDovrel: phony\nalarm_sounds: phony\nall: phony\n",
     "-G Ninja -DCMAKE_BUILD_TYPE=Release"},
    {"Ninja tree", "CMAKE_BUILD_TYPE:STRING=Debug\nCMAKE_GENERATOR:INTERNAL=Ninja\n",
     "Zarn: phony\nDovrel: phony\nalarm_sounds: phony\nall: phony\n", "-G Ninja"},
    {"Make tree", "CMAKE_BUILD_TYPE:STRING=Release\nCMAKE_GENERATOR:INTERNAL=Unix Makefiles\n",
     "The following are some of the valid targets for this Makefile:\n... all (the default if no "
     "target is provided)\n... clean\n... Zarn\n... Dovrel\n... alarm_sounds\n",
     "-G Unix Makefiles"},
};

TEST(DemoBuild, ConfiguresWithTheDirectorysGeneratorAndBuildsItsPrograms) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ts::TempDir dir;
    const std::string bin = dir / "bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    ASSERT_TRUE(ts::WriteFile(bin + "/cmake", kFakeCmake));
    ASSERT_EQ(chmod((bin + "/cmake").c_str(), 0755), 0);
    ASSERT_TRUE(ts::WriteFile(dir / "help", c.help));
    const std::string build = dir / "build";
    if (c.cache != nullptr) {
      ASSERT_EQ(mkdir(build.c_str(), 0755), 0);
      ASSERT_TRUE(ts::WriteFile(build + "/CMakeCache.txt", c.cache));
    }
    ts::Child demo(std::string(DOVREL_SOURCE_DIR) + "/demo.sh", {},
                   {"PATH=" + bin + ":" + std::getenv("PATH"), "DOVREL_BUILD_DIR=" + build,
                    "DOVREL_DEMO_DIR=" + dir / "run", "FAKE_CMAKE_LOG=" + dir / "log",
                    "FAKE_CMAKE_HELP=" + dir / "help"});
    ASSERT_TRUE(demo.ok());
    EXPECT_EQ(demo.Wait(60000), 3);
    const std::string calls = ts::ReadFile(dir / "log");
    const std::string root = DOVREL_SOURCE_DIR;
    EXPECT_EQ(calls.substr(0, calls.find('\n')),
              "-S " + root + " -B " + build + " " + c.configure);
    // The programs and the sounds the build lists, not the targets it lacks.
    EXPECT_NE(calls.find("--target Zarn Dovrel alarm_sounds\n"), std::string::npos) << calls;
  }
}

}  // namespace
