// DbForge on the demo plant served by a real Zarn: the installation's DbForge dialog files and
// layouts and the I/O server's form laid out beside the server's tree, the working directory
// an installation's bin directory, and the main window opened as the program opens it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "client/faultlog.h"
#include "dbtools/DbForge/dbforge.h"
#include "dbtools/DbForge/recpict.h"
#include "dbtools/DbForge/src/forge_internal.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"
#include "suite/dvlpaths.h"

class ForgeFixture {
 public:
  // Starts the server in a tree of its own (a private run directory for its messaging) and
  // opens the window; an empty text when it is up. group: the group named on the command line
  // (-G), with the record and type in GszRecord and GuRecType; plant: a plant file in place of
  // the demo plant.
  std::string Open(const std::string& source_root, const char* group = nullptr,
                   const std::string& plant = "") {
    namespace ts = dovrel::test;
    const std::string& root = tree_.path();
    std::string error = server_.Start(source_root, root, plant);
    if (!error.empty()) return error;
    DovrelPathsReset();  // the suite's directories are this tree's
    const std::string work = root + "/work";
    for (const std::string& d : {work, work + "/bin", work + "/Dial", work + "/Dial/DbForge",
                                 root + "/mvr/IOServers"})
      mkdir(d.c_str(), 0777);
    const std::string dial = source_root + "/demo/install/Dial/DbForge/";
    for (const char* f : {"File.dial", "New.dial", "AlarmLevel.dial", "ConvMode.dial",
                          "Precision.dial", "StateBits.dial", "AccMode.dial", "Numeric.dat",
                          "Logical.dat", "Text.dat", "Accumulator.dat", "Status.dat"})
      if (!ts::WriteFile(work + "/Dial/DbForge/" + f, ts::ReadFile(dial + f)))
        return std::string("cannot copy ") + f;
    const std::string ios = source_root + "/demo/install/IOServers/";
    for (const char* f : {"IOSimNumeric.dat", "IOSimMode.dial"})
      if (!ts::WriteFile(root + "/mvr/IOServers/" + f, ts::ReadFile(ios + f)))
        return std::string("cannot copy ") + f;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) cwd_ = cwd;
    if (chdir((work + "/bin").c_str()) != 0) return "no working directory";
    // As the suite start-up leaves it: the program's name finds its dialog directory.
    GszAppName = "DbForge";
    std::snprintf(GszServer, sizeof GszServer, "%s", DemoServer::kName);
    SetPictServer("");  // the layouts of an earlier test's server are not this one's
    SetPictServer(GszServer);
    std::snprintf(GszGroup, sizeof GszGroup, "%s", group ? group : "");
    nEditPane = 0;
    nItemSelLevel = DBF_LEVEL_NONE;
    GbSingleRecordMode = GbRecordModified = FlagChange = GbDataChanged = GbNameModified = 0;
    window_ = ApLinkWindow(nullptr, "DbForge", SetupDbBuild, nullptr);
    return window_ ? std::string() : "no window";
  }
  void Close() {
    if (window_ && PtWidgetIsAlive(window_)) PtDestroyWidget(window_);
    window_ = nullptr;
    if (!cwd_.empty() && chdir(cwd_.c_str()) != 0) cwd_.clear();
    server_.Stop();
  }
  ~ForgeFixture() { Close(); }
  const std::string& root() const { return tree_.path(); }
  DemoServer& server() { return server_; }

  // Selects a tree item as the operator's click does.
  // A click on the item's row of the tree, as the engineer clicks it (its parents open); false
  // when the item is not there.
  static bool ClickTree(PtTreeItem_t* item) {
    if (item == nullptr) return false;
    PtWidget_t* tree = DbForgeWidget("DbList");
    PtTreeShow(tree, item);
    int row = 0;
    for (DbTreeNode* n = forge::gNodes; n; n = n->next) {
      bool shown = true;
      for (PtTreeItem_t* p = PtTreeItemParent(n->item); p && shown; p = PtTreeItemParent(p))
        shown = PtTreeItemIsOpen(p);
      row += shown;
      if (n->item == item) break;
    }
    return PtTestSelect(tree, row) == 0;
  }
  static void Select(PtTreeItem_t* item) {
    PtWidget_t* tree = DbForgeWidget("DbList");
    PtTreeSelect(tree, item);
    PtTreeCallback_t cb{item, 0};
    PtCallbackInfo_t info{};
    info.cbdata = &cb;
    PtInvokeCallbackList(tree, Pt_CB_TREE_SELECTION, &info);
  }
  // The widget of the record pane placed at (x, y) of that class.
  static PtWidget_t* At(PtWidgetClassRef_t cls, int x, int y) {
    PtWidget_t* pane = DbForgeWidget("RecordData");
    for (PtWidget_t* w = PtWidgetFamily(pane, nullptr); w; w = PtWidgetFamily(pane, w)) {
      if (w == pane || PtWidgetClass(w) != cls) continue;
      PhArea_t a{};
      PtWidgetArea(w, &a);
      if (a.pos.x == x && a.pos.y == y) return w;
    }
    return nullptr;
  }

 private:
  dovrel::test::RunDir run_;
  dovrel::test::TempDir tree_;
  DemoServer server_;
  PtWidget_t* window_ = nullptr;
  std::string cwd_;
};
