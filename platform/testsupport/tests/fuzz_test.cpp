#include "platform/testsupport/fuzz.h"

#include <set>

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

}  // namespace
