// The check of the include directions between the suite's folders: reads the table of
// scripts/layers.txt (its head says what the lines mean) and every #include of every source
// and header of a source tree outside tests/ folders, and names each include the table refuses.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace layers {

struct Rule {
  std::vector<std::string> from;   // folders the rule is for, each ending in "/"
  std::vector<std::string> allow;  // folders ("x/"), single files, or "*"
};

struct Table {
  std::vector<Rule> rules;
  std::vector<std::string> qt;     // folders whose code may include Qt headers
};

// Reads a table. False, with the file, line and reason in *error, on a line it cannot read.
bool ReadTable(const std::string& path, Table* table, std::string* error);

// Checks every source and header below root (hidden folders, build trees and tests/ folders
// left out). Writes one line per refused include, "<file>:<line>: includes <include>: <why>",
// and one per file that no line of the table is for; returns how many lines it wrote. *files
// (may be null) gets the number of files read.
int CheckTree(const std::string& root, const Table& table, std::ostream& out, int* files = nullptr);

}  // namespace layers
