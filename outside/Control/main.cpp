// Control -D server -G group -R record -T type [-V value] [-U units] [-S<n>]
// The operator's control of one record: the record's index is looked up by its names, the
// value (from -V, else asked for in a small window showing the -U units) is sent as a control
// (request 205) and logged as an operator event. Exit 0 when the control was accepted, 1 when
// not, 2 for wrong arguments or a record that is not found.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/RecordHeader.h"
#include "client/RequestType.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/controls.h"
#include "client/events.h"
#include "client/faultlog.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "platform/gui/events.h"
#include "platform/gui/resources.h"
#include "platform/gui/widgets.h"

namespace {

struct Options {
  std::string server, group, record, value, units;
  int type = 0;
  bool has_value = false;
};

// Asks for the value: a text field with the units beside it, OK and Cancel. False when cancelled.
bool AskValue(const Options& o, std::string* value) {
  PtInit("Control");
  PhDim_t dim{300, 110};
  PtArg_t args[2];
  std::string title = o.group + "." + o.record;
  char utf8[256];
  cp866_to_unc(title.c_str(), utf8, sizeof utf8);
  PtSetArg(&args[0], Pt_ARG_DIM, &dim, 0);
  PtSetArg(&args[1], Pt_ARG_WINDOW_TITLE, utf8, 0);
  PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 2, args);
  auto Make = [&](PtWidgetClassRef_t cls, const char* name, short x, short y, unsigned short w,
                  const char* text) {
    PhPoint_t pos{x, y};
    PhDim_t size{w, 24};
    PtArg_t a[3];
    PtSetArg(&a[0], Pt_ARG_POS, &pos, 0);
    PtSetArg(&a[1], Pt_ARG_DIM, &size, 0);
    PtSetArg(&a[2], Pt_ARG_TEXT_STRING, text, 0);
    PtWidget_t* w2 = PtCreateWidget(cls, window, 3, a);
    ApSetName(w2, name);
    return w2;
  };
  char units[128];
  cp866_to_unc(o.units.c_str(), units, sizeof units);
  PtWidget_t* text = Make(PtText, "value", 10, 20, 180, "");
  Make(PtLabel, "units", 200, 20, 90, units);
  PtWidget_t* ok = Make(PtButton, "ok", 60, 70, 80, "OK");
  PtWidget_t* cancel = Make(PtButton, "cancel", 160, 70, 80, "Cancel");
  static int result = 0;
  result = 0;
  PtAddCallback(ok, Pt_CB_ACTIVATE, [](PtWidget_t*, void*, PtCallbackInfo_t*) -> int {
    result = 1;
    return Pt_CONTINUE;
  }, nullptr);
  PtAddCallback(cancel, Pt_CB_ACTIVATE, [](PtWidget_t*, void*, PtCallbackInfo_t*) -> int {
    result = -1;
    return Pt_CONTINUE;
  }, nullptr);
  PtDialogButtons(window, ok, cancel);
  PtRealizeWidget(window);
  while (result == 0 && PtWidgetIsAlive(window)) PtProcessEvent();
  if (result != 1) return false;
  char cp866[128];
  unc_to_cp866(PtGetString(text, Pt_ARG_TEXT_STRING), cp866, sizeof cp866);
  *value = cp866;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  GszAppName = "Control";
  Options o;
  int c;
  opterr = 0;
  while ((c = getopt(argc, argv, "D:G:R:T:V:U:S:")) != -1) {
    switch (c) {
      case 'D': o.server = optarg; break;
      case 'G': o.group = optarg; break;
      case 'R': o.record = optarg; break;
      case 'T': o.type = std::atoi(optarg); break;
      case 'V': o.value = optarg, o.has_value = true; break;
      case 'U': o.units = optarg; break;
      default: break;
    }
  }
  if (o.group.empty() || o.record.empty() || o.type <= 0) {
    std::fprintf(stderr, "usage: Control -D server -G group -R record -T type [-V value] [-U units]\n");
    return 2;
  }
  const char* server = o.server.empty() ? nullptr : o.server.c_str();
  if (!ClientServerAttach(64000, server)) {
    FaultLog(GszAppName, "Failed attach to Zarn server");
    return 2;
  }
  CurrentAccessLevelAM();
  uint16_t index = 0;
  if (CSQuery(REQ_READ_RECORD, server, o.group.c_str(), o.type, o.record.c_str(), &index, nullptr,
              0, nullptr) != 1 || index == 0) {
    std::fprintf(stderr, "Control: %s.%s not found\n", o.group.c_str(), o.record.c_str());
    return 2;
  }
  std::string value = o.value;
  if (!o.has_value && !AskValue(o, &value)) return 1;
  int kind = o.type == RecType::Logical ? CTRL_KIND_LOGICAL
             : o.type == RecType::Text  ? CTRL_KIND_TEXT
                                        : CTRL_KIND_NUMERIC;
  int status;
  if (kind == CTRL_KIND_TEXT) {
    char utf8[400];
    cp866_to_unc(value.c_str(), utf8, sizeof utf8);
    status = ExecControl(server, kind, index, 0, utf8);
  } else {
    const double v = std::strtod(value.c_str(), nullptr);
    status = ExecControl(server, kind, index, 0, &v);
  }
  GenOpLogEvent(o.group.c_str(), o.record.c_str(), GszUserName, getnid(), value.c_str(),
                "Control");
  return status == 1 ? 0 : 1;
}
