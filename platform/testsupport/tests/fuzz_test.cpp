#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"

#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace dovrel::test;

// A failure names an input that can be replayed: the same seed and number give the same bytes.
TEST(Fuzz, MutationsAreReproducibleAndVaried) {
  FuzzSeed seed{"text", std::string("GROUP 12 name;value|tag\nline 2\0end", 34), {{0, 2}, {6, 4}}};
  std::set<std::string> seen;
  for (uint64_t n = 0; n < 200; ++n) {
    std::string a = FuzzMutate(seed, n);
    EXPECT_EQ(a, FuzzMutate(seed, n)) << n;
    seen.insert(a);
  }
  EXPECT_GT(seen.size(), 150u);
  EXPECT_EQ(seen.count(seed.bytes), 0u);
}

TEST(Fuzz, EverySeedAndItsMutationsReachTheLoader) {
  std::vector<FuzzSeed> seeds = {{"a", "abc", {}}, {"b", std::string(100, '\0'), {{4, 4}}}};
  int calls = 0;
  int empty = 0;
  int run = FuzzLoader(seeds, 50, [&](const std::string& bytes) {
    ++calls;
    if (bytes.empty()) ++empty;
  });
  EXPECT_EQ(run, 102);
  EXPECT_EQ(calls, 102);
  EXPECT_GT(empty, 0);  // a cut to nothing is among the inputs
}

// A replay runs the input it names, wherever it lies against the count of inputs: each seed
// itself first (as in a whole run), then that input. A load of the seeds alone stays so.
TEST(Fuzz, AReplayRunsTheInputItNames) {
  std::vector<FuzzSeed> seeds = {{"a", "abc", {}}, {"b", std::string(100, '\0'), {{4, 4}}}};
  struct Case {
    const char* only;
    int runs;
    std::vector<std::string> loaded;
  } cases[] = {
      {"7", 50, {"abc", FuzzMutate(seeds[0], 7), seeds[1].bytes, FuzzMutate(seeds[1], 7)}},
      {"2184", 1000, {"abc", FuzzMutate(seeds[0], 2184), seeds[1].bytes, FuzzMutate(seeds[1], 2184)}},
      {"-1", 50, {"abc", seeds[1].bytes}},
      {"2184", 0, {"abc", seeds[1].bytes}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.only) + " of " + std::to_string(c.runs));
    SetEnvironment({std::string("DOVREL_FUZZ_ONLY=") + c.only});
    std::vector<std::string> loaded;
    int run = FuzzLoader(seeds, c.runs, [&](const std::string& bytes) { loaded.push_back(bytes); });
    EXPECT_EQ(run, static_cast<int>(c.loaded.size()));
    EXPECT_EQ(loaded, c.loaded);
  }
  unsetenv("DOVREL_FUZZ_ONLY");
}

// One seed can be given its inputs alone; the others still load themselves.
TEST(Fuzz, OneSeedCanBeRunAlone) {
  std::vector<FuzzSeed> seeds = {{"a", "abc", {}}, {"b", std::string(100, '\0'), {{4, 4}}}};
  SetEnvironment({"DOVREL_FUZZ_SEED=b"});
  std::vector<std::string> loaded;
  int run = FuzzLoader(seeds, 3, [&](const std::string& bytes) { loaded.push_back(bytes); });
  unsetenv("DOVREL_FUZZ_SEED");
  EXPECT_EQ(run, 5);
  EXPECT_EQ(loaded, (std::vector<std::string>{"abc", seeds[1].bytes, FuzzMutate(seeds[1], 0),
                                               FuzzMutate(seeds[1], 1), FuzzMutate(seeds[1], 2)}));
}

// An input is bounded by the processor time it spends: one that loops for ever is a hang that
// ends the process naming it; one that takes longer on the clock than the bound while the
// machine is busy elsewhere (here: waiting) is none.
TEST(Fuzz, AHangIsTimeSpentNotTimeWaited) {
  const std::vector<FuzzSeed> seeds = {{"a", "abc", {}}};
  EXPECT_EQ(FuzzLoader(seeds, 0, [](const std::string&) { usleep(3500000); }, 1), 1);
  EXPECT_EXIT(FuzzLoader(seeds, 0, [](const std::string&) {
                for (volatile unsigned long n = 0;; n = n + 1) {
                }
              }, 1),
              ::testing::ExitedWithCode(3), "input took too long \\(a hang\\) - seed \"a\", input -1");
}

}  // namespace
