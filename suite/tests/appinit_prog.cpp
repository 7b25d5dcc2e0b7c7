// Starts as a suite program does (DvlAppInit) and reports what the start-up did, for the
// start-up tests: appinit_prog <report file> [<program name> | -null]
// A question box shown during the start-up is written to the report ("box <title>|<text>")
// and answered with its button; after a start-up that returned, one line "ok ..." follows.
#include <cstdio>
#include <cstring>
#include <string>

#include "client/access.h"
#include "client/faultlog.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "suite/dvlapp.h"

namespace {

const char* gReport;

void Report(const std::string& line) {
  if (FILE* f = std::fopen(gReport, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

// The operator answers a question box as soon as it is up.
int AnswerBox(void*, unsigned) {
  // A click below processes events, this timer's too: the box still up is not seen twice.
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message) return Pt_CONTINUE;
  PtWidget_t* window = PtGetWindow(message);
  Report(std::string("box ") + PtGetString(window, Pt_ARG_WINDOW_TITLE) + "|" +
         PtTestText(message));
  PtTestClick(PtTestFind(window, "btn1"));
  return Pt_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  gReport = argv[1];
  PtInit("appinit");
  PtAppAddTimer(20, 20, AnswerBox, nullptr);
  char name[128] = "appinit";
  bool null = argc > 2 && std::strcmp(argv[2], "-null") == 0;
  if (argc > 2 && !null) std::snprintf(name, sizeof name, "%s", argv[2]);
  int result = DvlAppInit(null ? nullptr : name);
  char line[512];
  std::snprintf(line, sizeof line, "ok %d app=%s arg=%s def=%s cur=%s rec=%d level=%d user=%s",
                result, GszAppName, name, _GszDefServer, GszServer, GstDbRec != nullptr,
                GuAccessLevel, GszUserName);
  Report(line);
  return 0;
}
