// ReportFormWrite <description> <configuration root> <form name>: writes the form a text
// describes into <root>/Reports_1/reports/<name> (the report tree is made when missing).
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "report/form/form.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: ReportFormWrite <description> <configuration root> <form name>\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    fprintf(stderr, "ReportFormWrite: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  ReportForm form;
  std::string error;
  if (ParseFormDescription(text.str(), &form, &error) != 0) {
    fprintf(stderr, "ReportFormWrite: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::string root = std::string(argv[2]) + "/Reports_1";
  for (const std::string& d : {root, root + "/reports", root + "/rg", root + "/print"})
    mkdir(d.c_str(), 0755);
  if (WriteForm(argv[2], argv[3], form, &error) != 0) {
    fprintf(stderr, "ReportFormWrite: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
