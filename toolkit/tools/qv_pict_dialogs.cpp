// qv_pict_dialogs <source root> print|text|progress|menu|file|keypad|bigkeypad|dbselect|symbol
// <out.png>: opens one of the toolkit's picture dialogs (or a pop-up menu from a dialog list, or
// the database-point chooser with lists of its own, or the symbol chooser on the library in
// DOVREL_SYMBOLS_DIR) over a window, with its texts from the
// message manager, and renders it to a PNG while it is up.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvdbpoint.h"
#include "toolkit/qvfilesel.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvkeypad.h"
#include "toolkit/qvsymsel.h"
#include "toolkit/qvmenu.h"
#include "toolkit/qvpict.h"
#include "demo/testing/udata_fixture.h"

namespace {

// The timer callbacks get one data pointer, taken up by a widget name or left null, so the output
// path reaches them through this variable. main sets it before any timer is armed.
const char* g_out = nullptr;
// Starts as failure: only a render that succeeds makes it 0, so a dialog that returns without
// having been drawn still gives exit status 1.
int g_status = 1;

// The buffer of the UTF-8 length plus one is always enough, since CP866 takes one byte for a
// character and UTF-8 at least one: "Насос" is 10 bytes in and 5 out.
std::string Cp866(const char* utf8) {
  std::vector<char> out(strlen(utf8) + 1);
  unc_to_cp866(utf8, out.data(), static_cast<int>(out.size()));
  return out.data();
}

// Renders the named widget once it shows, then cancels the dialog (Escape).
int RenderThenCancel(void* name, unsigned) {
  // One flag serves the whole process, which is enough because each run opens a single dialog.
  static bool rendered = false;
  // Looked up again on each tick: until the dialog exists and is visible the timer just carries
  // on.
  PtWidget_t* w = ApGetWidgetPtr(nullptr, static_cast<const char*>(name));
  if (rendered || !w || !PtTestIsVisible(w)) return Pt_CONTINUE;
  rendered = true;  // the wait below runs this timer again
  PtTestWait(50);
  g_status = PtTestRender(w, g_out) == 0 ? 0 : 1;
  PtTestWindowClose(w);
  return Pt_END;
}

// The menu's timer callback is a lambda without captures, so it finds the window through this
// pointer.
PtWidget_t* g_parent = nullptr;

// Searches the parent's widget family for a menu that is up, as the menu is built from a list and
// has no known name to look up. Null means that none is up yet, and the timer tries again.
PtWidget_t* UpMenu() {
  for (PtWidget_t* w = PtWidgetFamily(g_parent, nullptr); w; w = PtWidgetFamily(g_parent, w))
    if (PtWidgetClass(w) == PtMenu && PtMenuIsUp(w)) return w;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <source root> print|text|progress|menu|file|keypad|bigkeypad <out.png>\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  const std::string which = argv[2];
  g_out = argv[3];
  UdataInstallation installation;
  if (!installation.Start(root)) {
    std::fprintf(stderr, "%s: cannot start the message manager\n", argv[0]);
    return 1;
  }
  // A temporary run directory with the Pict and Dial files copied from the source tree, so that
  // the dialogs need no installed toolkit.
  dovrel::test::TempDir install;
  mkdir((install / "Pict").c_str(), 0775);
  for (const char* name : {"print_dialog.wgtd", "Qvtext_window.wgtd", "Qvprogress_window.wgtd",
                           "Qvfile_select_window.wgtd", "Qvnum_keyp_window.wgtd", "QvBnum_keyp_window.wgtd",
                           "symbol_select_dial.wgtd"})
    dovrel::test::WriteFile(install / ("Pict/" + std::string(name)),
                            dovrel::test::ReadFile(root + "/toolkit/pict/" + name));
  mkdir((install / "Dial").c_str(), 0775);
  dovrel::test::WriteFile(install / "Dial/DataIs.dial",
                          dovrel::test::ReadFile(root + "/demo/install/Dial/DataIs.dial"));
  // Set once the files are in place and before any dialog opens.
  snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", install.path().c_str());
  if (PtInit(argv[0]) != 0) return 1;
  PhArea_t area{{0, 0}, {500, 400}};
  PtArg_t arg;
  PtSetArg(&arg, Pt_ARG_AREA, &area, 0);
  PtWidget_t* parent = g_parent = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, &arg);
  PtRealizeWidget(parent);
  PtTestWait(20);
  PhPoint_t at{40, 40};
  if (which == "print") {
    // Armed before the dialog opens: main runs no event loop of its own, so the ticks come while
    // the dialog call is running. The other timer branches keep the same order.
    PtAppAddTimer(30, 30, RenderThenCancel, const_cast<char*>("print_dialog"));
    disp_print_info_dial(parent, nullptr, &at, nullptr);
  } else if (which == "text") {
    char text[301];
    snprintf(text, sizeof text, "%s", Cp866("Насос подачи воды 2").c_str());
    PtAppAddTimer(30, 30, RenderThenCancel, const_cast<char*>("Qvtext_window"));
    Qvdisp_text_dial(parent, nullptr, Cp866("Имя точки").c_str(), &at, text, 40);
  } else if (which == "progress") {
    // This call returns with its window still up, so the render follows in line after a short wait
    // and no timer is needed.
    disp_progress_dial(parent, nullptr, Cp866("Библиотека символов").c_str(), &at, 42, "%", 0, 100,
                       Cp866("Загрузка символов: насосы").c_str());
    PtTestWait(50);
    PtWidget_t* w = ApGetWidgetPtr(nullptr, "Qvprogress_window");
    // A window that was not found counts as a failed render.
    g_status = w && PtTestRender(w, g_out) == 0 ? 0 : 1;
    update_progress_dial(0, 0, nullptr, 1);
  } else if (which == "menu") {
    PtAppAddTimer(30, 30, [](void*, unsigned) -> int {
      static bool rendered = false;
      PtWidget_t* menu = UpMenu();
      if (rendered || !menu) return Pt_CONTINUE;
      // Set before the wait for the same reason as in RenderThenCancel: a tick during the wait
      // must not render a second time.
      rendered = true;
      PtTestWait(50);
      g_status = PtTestRender(menu, g_out) == 0 ? 0 : 1;
      PtTestKey(menu, Pk_Escape, 0);
      return Pt_END;
    }, nullptr);
    // One list mixes several forms of entry, among them a title, a "-" entry and a nested group in
    // parentheses that holds items 5 and 6.
    std::string list = Cp866("<Единицы>м|1;км|2;-;&Другие|3;Выключено^~|4;Ещё@(дюймы|5;мили|6);Крупно#helv14|7");
    QvDoDialog(parent, nullptr, nullptr, list.c_str());
  } else if (which == "file") {
    char dir[256], name[49] = "";
    snprintf(dir, sizeof dir, "%s/toolkit", root.c_str());
    PtAppAddTimer(30, 30, RenderThenCancel, const_cast<char*>("Qvfile_select_window"));
    disp_file_select_dial(parent, nullptr, nullptr, &at, dir, name, nullptr, nullptr, 's', 1);
  } else if (which == "keypad" || which == "bigkeypad") {
    KeypadInfo info{};
    // The option here and the window name given to the timer below must change together, or the
    // timer would wait for a window that never shows.
    info.options = which == "bigkeypad" ? KEYPAD_BIG : 0;
    info.minimum = 0;
    info.maximum = 100;
    info.slider1 = 5;
    info.slider2 = 5;
    info.slider3 = 1;
    info.decimals = 1;
    double value = 42.5;
    PtAppAddTimer(30, 30, RenderThenCancel,
                  const_cast<char*>(which == "bigkeypad" ? "QvBnum_keyp_window" : "Qvnum_keyp_window"));
    Qvdisp_num_keyp_dial(parent, nullptr, Cp866("Давление на входе").c_str(), &at, &value, Cp866("кПа").c_str(), &info);
  } else if (which == "dbselect") {
    // The lists are given, so that no server is needed.
    DbSelectInfo info{};
    // Server, group, type and record each name the first entry of the matching list passed below.
    snprintf(info.server, sizeof info.server, "DEMO");
    snprintf(info.group, sizeof info.group, "BOILER");
    snprintf(info.type_text, sizeof info.type_text, "%s", Cp866("Числовая").c_str());
    snprintf(info.record, sizeof info.record, "TEMP_OUT");
    std::string types = Cp866("Числовая;Логическая;Текстовая;");
    PtAppAddTimer(30, 30, RenderThenCancel, const_cast<char*>("DvlDBSelect"));
    DvlDBSelectDialog(parent, 0, nullptr, nullptr, nullptr, &info, "DEMO;RESERVE;",
                      "BOILER;PUMPS;METERING;", types.c_str(), "TEMP_OUT;TEMP_IN;PRESSURE;",
                      nullptr);
  } else if (which == "symbol") {
    const char* library = getenv("DOVREL_SYMBOLS_DIR");
    // The chooser starts in the group "pumps", one of the groups SymbolMaker draws, with no symbol
    // chosen.
    char group[49] = "pumps", name[49] = "", ext[49] = "";
    int colour = 0x3070C0;
    PtAppAddTimer(30, 30, RenderThenCancel, const_cast<char*>("symbol_select_dial"));
    QvSymbolSelectDialog(parent, 0, nullptr, nullptr, library, group, name, &colour, ext);
  } else {
    // An unknown dialog name is noticed only here, after the window is up, and gives the same
    // status as a usage error.
    return 2;
  }
  if (g_status != 0) std::fprintf(stderr, "%s: nothing rendered to %s\n", argv[0], g_out);
  return g_status;
}
