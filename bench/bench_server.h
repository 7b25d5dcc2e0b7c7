// The plant of the benchmarks that run a program against the server: groups G0.. of numeric
// records P0.. (value 1, bar, 0..1000, two decimals), served by the demo server on a tree.
#pragma once

#include <cstdio>
#include <string>

#include "demo/testing/demo_server.h"
#include "platform/testsupport/testsupport.h"

namespace bench {

// The plant written into tree and its server started; false (the problem told on stderr)
// when the server did not start.
inline bool StartNumericPlant(DemoServer& server, const dovrel::test::TempDir& tree, int groups,
                              int per_group) {
  std::string plant = tree / "plant.txt", text;
  for (int g = 0; g < groups; ++g) {
    text += "group G" + std::to_string(g) + "\n";
    for (int r = 0; r < per_group; ++r)
      text += "N P" + std::to_string(r) + " desc=\"Point\" value=1 units=bar eu=0,1000 prec=2\n";
  }
  dovrel::test::WriteFile(plant, text);
  std::string problem = server.Start(DOVREL_SOURCE_DIR, tree.path() + "", plant);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return false;
  }
  return true;
}

}  // namespace bench
