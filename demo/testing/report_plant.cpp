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
  for (size_t at; (at = plant.find("\nios ")) != std::string::npos;)
    plant.erase(at + 1, plant.find('\n', at + 1) - at);
  return plant;
}

const char* const kFuzzPlant =
    "group BOILER\n"
    "N PI desc=\"Температура\" value=3.14159 units=degC eu=0,150 limits=120,105,40,20 prec=2 "
    "hist=1\n"
    "L BURNER desc=\"Burner\" state=1 states=Off,On hist=1\n"
    "group METERING\n"
    "A GAS_TOTAL desc=\"Gas total\" value=152340.5\n";

ReportForm FuzzSeedForm() {
  static const char* const kForm =
      "font cour10\nlines 1 6 1\nlength 60\npages 2\n"
      "item text t0:0 col=1 text=\"ОТЧЕТ\"\n"
      "item time t0:0 col=20 date=1 time=2\n"
      "item page s0:0 col=40\n"
      "item group t1:0 col=1 text=BOILER\n"
      "item desc b0:0 col=1 group=BOILER point=PI width=12\n"
      "item units b0:0 col=14 group=BOILER point=PI width=5\n"
      "item value b0:0 col=20 group=BOILER point=PI width=8 prec=2\n"
      "item hlim b0:1 col=1 group=BOILER point=PI width=6 prec=1\n"
      "item llim b0:1 col=8 group=BOILER point=PI width=6 prec=1\n"
      "item hhlim b0:1 col=15 group=BOILER point=PI width=6 prec=1\n"
      "item lllim b0:1 col=22 group=BOILER point=PI width=6 prec=1\n"
      "item value b0:1 col=30 group=BOILER point=BURNER type=2 width=6\n"
      "item value b0:1 col=40 group=METERING point=GAS_TOTAL type=4 subtyp=3 width=10 prec=1\n"
      "item stamp b0:2 col=1 group=BOILER point=PI width=8 prec=2 sampling=5 date=1 time=3\n"
      "item history b0:3 col=1 group=BOILER point=PI width=8 prec=1 samples=3 interval=3600 "
      "period=600 sampling=0 history=1 time=2\n"
      "item history b0:3 col=20 group=BOILER point=PI width=8 prec=1 interval=3600 period=60 "
      "sampling=1 history=1 date=2 time=4\n"
      "item history b0:3 col=35 group=BOILER point=BURNER type=2 width=6 interval=3600 period=60 "
      "sampling=2 history=1\n"
      "item history b1:0 col=1 group=BOILER point=PI width=8 prec=1 interval=7200 period=60 "
      "sampling=4 history=1\n"
      "item multitext b1:1 col=20 samples=3 text=\"ПОВТОР\"\n"
      "item calc b1:2 col=1 width=9 prec=2\n"
      "entry 10 text=\"+\"\n"
      "entry 1 ref=BOILER/PI text=PI\n"
      "entry 4 value=2.5 text=\"2.5\"\n"
      "entry 6 number=1 text=\"#002\"\n"
      "item calc b1:3 col=1 width=9 prec=2\n"
      "entry 53 text=\"=0\"\n"
      "entry 16 text=avr\n"
      "entry 4 value=7 text=7\n"
      "entry 51 text=skip\n"
      "entry 50 number=1 text=\"ret\"\n"
      "entry 14 text=max\n"
      "entry 4 value=1 text=1\n";
  ReportForm form;
  std::string error;
  ParseFormDescription(kForm, &form, &error);
  // Column ranges of the first page's value column and of the calculations' column.
  for (FormItem& item : form.items)
    if (item.head.dt == calc_dyn && item.head.y == 8) {
      for (int16_t column : {20, 1}) {
        calc_entry e{};
        e.cop = column == 20 ? 2 : 3;
        const int16_t range[3] = {column, 0, 9};
        memcpy(e.operand, range, sizeof range);
        snprintf(e.text, sizeof e.text, "col %d", column);
        item.entries.push_back(e);
      }
      item.head.count = static_cast<int16_t>(item.entries.size());
    }
  return form;
}

std::vector<FuzzSeed> FormFuzzSeeds(const ReportForm& form) {
  FuzzSeed string_seed{"string", EncodeFormString(form), {}};
  FuzzSeed dyna_seed{"dyna", EncodeFormDyna(form), {}};
  size_t at = 0;
  for (const FormItem& item : form.items) {
    const size_t fixed = static_cast<size_t>(dyn_typ_sizes[item.head.dt]);
    for (const FuzzField& f : {FuzzField{0, 2}, FuzzField{2, 2}, FuzzField{4, 1}, FuzzField{8, 4},
                               FuzzField{16, 2}, FuzzField{20, 2}, FuzzField{186, 1},
                               FuzzField{187, 1}, FuzzField{188, 2}, FuzzField{196, 4},
                               FuzzField{200, 4}, FuzzField{204, 4}, FuzzField{208, 1},
                               FuzzField{210, 1}, FuzzField{212, 1}, FuzzField{218, 1},
                               FuzzField{219, 1}})
      if (f.offset + static_cast<size_t>(f.width) <= fixed)
        dyna_seed.fields.push_back({at + f.offset, f.width});
    at += fixed;
    for (size_t e = 0; e < item.entries.size(); ++e, at += kCalcEntrySize)
      for (const FuzzField& f : {FuzzField{0, 1}, FuzzField{4, 2}, FuzzField{6, 2},
                                 FuzzField{8, 2}, FuzzField{10, 2}})
        dyna_seed.fields.push_back({at + f.offset, f.width});
  }
  return {string_seed, dyna_seed};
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
  for (const std::string& d : {mvr_, mvr_ + "/default", conf_, conf_ + "/Database",
                               conf_ + "/System", conf_ + "/Events", conf_ + "/History",
                               conf_ + "/Reports_1", conf_ + "/Reports_1/reports",
                               conf_ + "/Reports_1/rg"})
    mkdir(d.c_str(), 0777);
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
  for (const std::string& e : env_) {
    size_t eq = e.find('=');
    setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
  }
  ResetClient();
  ok_ = true;
}

ReportPlant::~ReportPlant() {
  Stop();
  for (const char* v : {"CONFPATH", "MVRPATH", "SRVRNAME", "SRVRLIST", "MVRNODE", "DOVREL_NODENAME"})
    unsetenv(v);
  ResetClient();
}

bool ReportPlant::Start() {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd) || chdir((mvr_ + "/bin").c_str()) != 0) return false;
  zarn_ = Child(BinPath("Zarn"), {"-d"});
  if (chdir(cwd) != 0) return false;
  if (!WaitForName("MRTDBS/" + server_, 20000)) return false;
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
