/*
 * Lays out a plant tree on disk, builds its database and runs a server process on it. The
 * constructor prepares everything and sets the environment, Start launches the server and waits
 * for it, and Stop ends it. Environment and client library state belong to the whole process, so
 * two plants alive together would overwrite each other's settings.
 */
#include "demo/testing/report_plant.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "client/access.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "client/transport.h"

namespace dovrel::test {

std::string DemoPlantWithoutIo(const std::string& source_dir) {
  std::string plant = ReadFile(source_dir + "/demo/plant.txt");
  // Erases from after the preceding newline through the line's own. In "a\nios x\nb" at is 1 and
  // six characters go, leaving "a\nb"; the kept newline lets a following ios line match too.
  // Without a final newline the count is huge and erase stops at the end of the text.
  for (size_t at; (at = plant.find("\nios ")) != std::string::npos;)
    plant.erase(at + 1, plant.find('\n', at + 1) - at);
  return plant;
}

namespace {

void ResetClient() {
  ZarnPathsReset();
  ZarnServerListReset();
  ZarnTransportReset();
}

}  // namespace

ReportPlant::ReportPlant(const std::string& dir, const std::string& plant,
                         const std::string& server, int history_days)
    : mvr_(dir + "/mvr"), conf_(dir + "/conf"), server_(server) {
  // Parents come before children, since mkdir makes one level only.
  for (const std::string& d : {mvr_, mvr_ + "/default", conf_, conf_ + "/Database",
                               conf_ + "/System", conf_ + "/Events", conf_ + "/History",
                               conf_ + "/Reports_1", conf_ + "/Reports_1/reports",
                               conf_ + "/Reports_1/rg"})
    mkdir(d.c_str(), 0777);
  // Fails if the link already exists, so dir must be fresh. This and every later early return
  // leave ok_ false.
  if (symlink(DOVREL_BIN_DIR, (mvr_ + "/bin").c_str()) != 0) return;
  const std::string install = std::string(DOVREL_SOURCE_DIR) + "/demo/install/default/";
  for (const char* f : {"RecTypes.dat", "Numeric.rfd", "Logical.rfd", "Text.rfd",
                        "Accumulator.rfd", "Status.rfd", "SrvrMessages", "GUIMessages",
                        "UserTypes.dat"})
    if (!WriteFile(mvr_ + "/default/" + f, ReadFile(install + f))) return;
  if (!WriteFile(dir + "/plant.txt", plant)) return;
  std::vector<std::string> args = {"build", mvr_ + "/default", conf_ + "/Database", server,
                                   dir + "/plant.txt"};
  if (history_days > 0) {
    args.push_back(conf_ + "/History");
    args.push_back(std::to_string(history_days));
  }
  Child build(BinPath("DemoPlant"), args);
  if (build.Wait(20000) != 0) return;
  env_ = {"HOME=" + conf_, "CONFPATH=" + conf_, "MVRPATH=" + mvr_, "SRVRNAME=" + server,
          "SRVRLIST=" + server + ",[1]/net/node1", "MVRNODE=1", "DOVREL_NODENAME=node1",
          "QT_QPA_PLATFORM=offscreen"};
  dovrel::test::SetEnvironment(env_);
  // Comes after the environment is set, so that nothing held from earlier settings is used.
  ResetClient();
  ok_ = true;
}

ReportPlant::~ReportPlant() {
  Stop();
  for (const char* v : {"CONFPATH", "MVRPATH", "SRVRNAME", "SRVRLIST", "MVRNODE", "DOVREL_NODENAME"})
    unsetenv(v);
  ResetClient();
}

bool ReportPlant::Start(const std::vector<std::string>& options) {
  char cwd[4096];
  // The working directory is changed only around the launch, for the child to start in bin, and
  // then restored.
  if (!getcwd(cwd, sizeof cwd) || chdir((mvr_ + "/bin").c_str()) != 0) return false;
  std::vector<std::string> args = {"-d"};
  args.insert(args.end(), options.begin(), options.end());
  zarn_ = Child(BinPath("Zarn"), args);
  if (chdir(cwd) != 0) return false;
  if (!WaitForName("MRTDBS/" + server_, 20000)) return false;
  // A registered name does not yet mean an answering server, so each try resets the client and
  // attaches afresh until an access level is granted.
  return WaitUntil(
      [&] {
        ResetClient();
        return ClientServerAttach(64000, server_.c_str()) != nullptr && CurrentAccessLevelAM() > 0;
      },
      20000);
}

void ReportPlant::Stop() {
  if (zarn_.ok()) {
    zarn_.Signal(SIGTERM);
    zarn_.Wait(30000);
    zarn_ = Child();
  }
  ResetClient();
}

}  // namespace dovrel::test
