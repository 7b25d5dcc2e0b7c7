// check_layers <source root> [<table>]
// Checks the include directions of the tree against the table (default
// <source root>/scripts/layers.txt). Prints each include the table refuses; exits 0 when there
// is none, 1 when there are, 2 when the table cannot be read.
#include <cstdio>
#include <iostream>
#include <string>

#include "scripts/layers/layers.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: check_layers <source root> [<table>]\n");
    return 2;
  }
  const std::string root = argv[1];
  const std::string path = argc == 3 ? argv[2] : root + "/scripts/layers.txt";
  layers::Table table;
  std::string error;
  if (!layers::ReadTable(path, &table, &error)) {
    std::cerr << "check_layers: " << error << "\n";
    return 2;
  }
  int files = 0;
  const int faults = layers::CheckTree(root, table, std::cout, &files);
  if (faults > 0) {
    std::cout << "check_layers: " << faults << " include(s) against " << path << "\n";
    return 1;
  }
  std::cout << "check_layers: " << files << " files, every include as " << path << " allows\n";
  return 0;
}
