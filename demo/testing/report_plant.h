// For the tests, screenshot tools and benchmarks of the report and trend programs: a server of
// their own on a small plant in a temporary tree. The installation root (mvr) gets the installation's default files and
// the built programs, the configuration root (conf) the database DemoPlant builds from the
// plant text and the report tree (Reports_1/reports and Reports_1/rg); the process environment
// names both, the server and this node, and HOME is the report root.
#pragma once

#include <string>
#include <vector>

#include "platform/testsupport/testsupport.h"

namespace dovrel::test {

// The demo plant's text (<source dir>/demo/plant.txt) without its I/O server lines: the values
// stand as the plant file gives them.
std::string DemoPlantWithoutIo(const std::string& source_dir);

class ReportPlant {
 public:
  // Lays out the trees under dir and builds the plant, with history_days of made-up past
  // history of its historised numeric records; ok() tells whether all went well.
  ReportPlant(const std::string& dir, const std::string& plant, const std::string& server,
              int history_days = 0);
  ~ReportPlant();
  ReportPlant(const ReportPlant&) = delete;
  ReportPlant& operator=(const ReportPlant&) = delete;

  bool ok() const { return ok_; }
  const std::string& mvr() const { return mvr_; }
  const std::string& conf() const { return conf_; }
  // The environment as "NAME=value" entries (already set in this process).
  const std::vector<std::string>& env() const { return env_; }
  // Starts the server (with these options of its own) and waits until it answers this
  // process; false when it does not.
  bool Start(const std::vector<std::string>& options = {});
  // Stops the server (also at destruction) and forgets the client library's connections.
  void Stop();

 private:
  std::string mvr_, conf_, server_;
  std::vector<std::string> env_;
  Child zarn_;
  bool ok_ = false;
};

}  // namespace dovrel::test
