// Action links: open another mimic, run a command, close the viewer, open or embed a trend,
// acknowledge alarms, send the window back, start the login program, the mimic menu and the
// balloon switch; the programs started with the link's options and the viewer's patterns.
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/RecordHeader.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/updm.h"
#include "mimic/objects/dynvalues.h"
#include "mimic/viewer/panelview.h"
#include "mimic/viewer/pvactions.h"
#include "platform/proc/proc.h"
#include "suite/dvlapp.h"
#include "suite/dvldial.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvmsg.h"
#include "platform/gui/events.h"

char GszPath[1024];

namespace {

// Option words beyond an argument array are dropped, and said so.
void NoteDropped(const char* word) {
  char text[160];
  std::snprintf(text, sizeof text, "Option word \"%.60s\" dropped: too many arguments", word);
  FaultLog(GszAppName, text);
}

const char* PatternOf(char option) {
  switch (option) {
    case 'D': return SrvrReplacementStr;
    case 'G': return GrpReplacementStr;
    case 'R': return RecReplacementStr;
    default: return nullptr;
  }
}

bool IsPatternOption(const std::string& w) {
  return w.size() == 2 && w[0] == '-' && (w[1] == 'D' || w[1] == 'G' || w[1] == 'R');
}

std::vector<std::string> Words(const char* text) {
  std::vector<std::string> words;
  if (text == nullptr) return words;
  const char* p = std::strchr(text, '-');
  while (p != nullptr && *p) {
    while (*p == ' ') ++p;
    if (!*p) break;
    const char* end = p;
    while (*end && *end != ' ') ++end;
    words.emplace_back(p, static_cast<size_t>(end - p));
    p = end;
  }
  return words;
}

// The link's text at an offset of its record (data[0] is record byte 20), at most n bytes.
std::string LinkText(const DynRec* link, int offset, int n) {
  const int start = offset - kDynRecHeaderSize;
  if (start < 0 || start >= kDynRecMaxData) return std::string();
  const int max = std::min(n, kDynRecMaxData - start);
  const char* p = reinterpret_cast<const char*>(link->data + start);
  return std::string(p, strnlen(p, static_cast<size_t>(max)));
}

pid_t Spawn(const char* program, std::vector<std::string>& args) {
  char path[1024];
  std::snprintf(path, sizeof path, "%s/%s", RunPath(), program);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return PvSpawnProc(P_NOWAIT, path, argv.data());
}


int DefaultSpawn(int mode, const char* path, char* const argv[]) {
  return spawnvp(mode, path, argv);
}

int DefaultSystem(const char* line) { return std::system(line); }

}  // namespace

int (*PvSpawnProc)(int mode, const char* path, char* const argv[]) = DefaultSpawn;
int (*PvSystemProc)(const char* line) = DefaultSystem;

// ---- option words ----

int args_from_LinkOptions(int first, std::vector<std::string>* args, const char* options,
                          int max) {
  const std::vector<std::string> words = Words(options);
  int n = first;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    const bool bare = IsPatternOption(w) && (i + 1 == words.size() || words[i + 1][0] == '-');
    if (bare) {
      const char* pattern = PatternOf(w[1]);
      if (pattern == nullptr || pattern[0] == '\0') continue;
      if (n + 2 > max) {
        NoteDropped(w.c_str());
        continue;
      }
      args->push_back(w);
      args->push_back(pattern);
      n += 2;
      continue;
    }
    if (n + 1 > max) {
      NoteDropped(w.c_str());
      continue;
    }
    args->push_back(w);
    ++n;
  }
  return n;
}

std::string replargs_from_options(const char* options) {
  const std::vector<std::string> words = Words(options);
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    // A pattern glued to its option is one word, kept as it is.
    const std::string& w = words[i];
    const bool glued = w.size() > 2 && IsPatternOption(w.substr(0, 2));
    if (!IsPatternOption(w) && !glued) continue;
    if (!out.empty()) out += ' ';
    out += w;
    if (glued) continue;
    if (i + 1 < words.size() && words[i + 1][0] != '-') out += ' ' + words[++i];
  }
  return out;
}

namespace {

struct PatternTarget {
  const char* option;
  char* pattern;
  size_t max;
};
const PatternTarget kPatternTargets[] = {{"-D", SrvrReplacementStr, 36},
                                         {"-G", GrpReplacementStr, 240},
                                         {"-R", RecReplacementStr, 240}};

// The first pattern a link's options give for the option, apart ("-D PLANT2") or glued to it
// ("-DPLANT2", as a command line takes it too): its text and length (0 for a bare option);
// false when the option is not there.
bool LinkPattern(const char* options, const char* option, const char** value, size_t* length) {
  for (const char* p = std::strstr(options, option); p; p = std::strstr(p + 1, option)) {
    if (p != options && p[-1] != ' ') continue;
    const bool glued = p[2] != ' ' && p[2] != '\0';
    const char* v = p + 2;
    while (!glued && *v == ' ') ++v;
    size_t n = 0;
    while (v[n] && v[n] != ' ') ++n;
    // A bare option (another option follows, or the end) empties the pattern.
    if (!glued && (v[0] == '-' || n == 0)) n = 0;
    *value = v, *length = n;
    return true;
  }
  return false;
}

// Whether every pattern of a link's options fits its field; the first that does not is said
// in the system error log and in a box: cut, it would name another server, group or record.
bool LinkPatternsFit(const char* options) {
  for (const PatternTarget& t : kPatternTargets) {
    const char* v = nullptr;
    size_t n = 0;
    if (!LinkPattern(options, t.option, &v, &n) || n <= t.max) continue;
    const std::string pattern(v, n);
    std::string text(n + 512, '\0');
    QvFormatMsg(text.data(), static_cast<int>(text.size()), 30265, pattern.c_str(),
                std::to_string(t.max).c_str());
    FaultLog(GszAppName, text.c_str());
    const std::string shown = Cp866ToUtf8(text.c_str());
    PtAskQuestion(GstPV.window, GszAppName, shown.c_str(), nullptr, "OK", nullptr, nullptr, 1);
    return false;
  }
  return true;
}

}  // namespace

void update_global_replacement_strings(const char* options) {
  if (options == nullptr) return;
  for (const PatternTarget& t : kPatternTargets) {
    const char* v = nullptr;
    size_t n = 0;
    if (LinkPattern(options, t.option, &v, &n))
      std::snprintf(t.pattern, t.max + 1, "%.*s", static_cast<int>(n), v);
  }
}

// ---- starting programs ----

pid_t StartNewMimic(const char* program, const DynRec* link) {
  std::vector<std::string> args = {program, "-f", LinkText(link, 20, 81)};
  const std::string options = LinkText(link, 102, kDynRecMaxData);
  int n = 3;
  const bool viewer = std::strcmp(program, "PanelView") == 0;
  // Room kept for the display number of a started viewer.
  if (!options.empty()) n = args_from_LinkOptions(3, &args, options.c_str(), kPvMaxViewerArgs - 1);
  if (viewer && n <= 17) {
    int width, height, width2, height2, row, column;
    PhPoint_t pointer{};
    if (GetDisplayResolution(0, &width, &height, &width2, &height2, &row, &column) >= 0 &&
        PhQueryCursor(1, &pointer) == 0) {
      char display[16];
      std::snprintf(display, sizeof display, "%i", (pointer.x / width) / (column + 1));
      args.push_back("-l");
      args.push_back(display);
    }
  }
  return PvStartTold(program, args);
}

int StartTrend(const char* file, int, int x, int y, int height, int width,
               const char* options) {
  if (GnETCount > PV_MAX_TRENDS - 1) return 0;
  int slot = -1;
  for (int i = 0; i < PV_MAX_TRENDS && slot < 0; ++i)
    if (GnETPid[i] < 1) slot = i;
  if (slot < 0) return 0;
  auto Num = [](long v) { return std::to_string(v); };
  std::vector<std::string> args = {
      "CurveWatch", "-f", file, "-X", Num(x), "-Y", Num(y), "-H", Num(height), "-W", Num(width),
      "-A", Num(static_cast<long>(PtWindowNativeId(GstPV.canvas ? GstPV.canvas : GstPV.window))), "-U",
      Num(GstPV.mimic.updatePeriod)};
  if (options != nullptr) {
    const std::string kept = replargs_from_options(options);
    if (!kept.empty())
      args_from_LinkOptions(static_cast<int>(args.size()), &args, kept.c_str(),
                            kPvMaxTrendArgs - 1);
  }
  const pid_t pid = Spawn("CurveWatch", args);
  if (pid > 0) {
    GnETPid[slot] = pid;
    ++GnETCount;
  }
  return pid;
}

// ---- alarms ----

void PvTellNotStarted(const char* program) {
  char text[256];
  QvFormatMsg(text, sizeof text, kPvMsgNotStarted, program);
  FaultLog(GszAppName, text);
  PtAskQuestion(GstPV.window, GszAppName, Cp866ToUtf8(text).c_str(), nullptr, "OK", nullptr,
                nullptr, 1);
}

void AckAlarms() {
  std::vector<std::string> failed;            // the alarms not acknowledged, as told
  std::vector<const UpdmRecNode*> done;       // a record on several objects is acted on once
  bool moved = false;                         // a record followed to a new index
  for (DynLinkNode* node = GstPV.links; node != nullptr; node = node->next)
    for (DynRec* link = node->first; link != nullptr; link = link->next) {
      DynDbLink* db = DynDbLinkOf(link);
      if (db == nullptr || db->record_type == 0 || db->record_type == 255) continue;
      auto* watched = static_cast<UpdmRecNode*>(link->watched);
      if (watched == nullptr || UpdmNodeIndex(watched) == 0) continue;
      uint32_t flags;
      std::memcpy(&flags, watched->head + RecHead::Flags, 4);
      if (!(flags & RecordFlag::AlarmUnacknowledged)) continue;
      if (std::find(done.begin(), done.end(), watched) != done.end()) continue;
      done.push_back(watched);
      // By index only while the index still holds the record the link names: a record
      // deleted since gives its index to the next one made, whose alarm is not on the mimic.
      const int found = PvRefindWatched(link);
      if (found == 2) {
        // Made again at another index: its head is now that record's, shown at the update
        // below, and its changes are asked for there.
        moved = true;
        watched->updateFlag = UPDM_CHANGED;
        std::memcpy(&flags, watched->head + RecHead::Flags, 4);
        if (!(flags & RecordFlag::AlarmUnacknowledged)) continue;
      }
      if (found == 0 || HeaderBits(db->server, UpdmNodeIndex(watched), 1, 0) != 1) {
        char group[sizeof db->group + 1], record[sizeof db->record + 1];
        std::snprintf(group, sizeof group, "%.*s", static_cast<int>(sizeof db->group), db->group);
        std::snprintf(record, sizeof record, "%.*s", static_cast<int>(sizeof db->record),
                      db->record);
        char text[512];
        QvFormatMsg(text, sizeof text, kPvMsgNotAcknowledged, group, record);
        FaultLog(GszAppName, text);
        failed.emplace_back(text);
      }
    }
  if (moved) UpdmRegisterList(nullptr);
  McStart();
  UpdateList();
  McStop(nullptr);
  if (failed.empty()) return;
  std::string told;
  for (const std::string& line : failed) told += (told.empty() ? "" : "\n") + line;
  PtAskQuestion(GstPV.window, GszAppName, Cp866ToUtf8(told.c_str()).c_str(), nullptr, "OK",
                nullptr, nullptr, 1);
}

void AckAllAlarms() {
  std::vector<std::string> args = {"AlarmSweep", "-S", GszServer};
  PvStartTold("AlarmSweep", args);
  AckAlarms();
  McStart();
  UpdateList();
  McStop(nullptr);
}

// The operator acts from level 16, unless the user is barred from that kind of action (a
// super-user never is). Level and bars are those of the user in force at the node now, from
// one answer of his own server; when it does not answer, nobody is known and nothing is allowed
// (the level of an earlier answer no longer counts). The bars of an action on another server's
// point are read there where it holds him, else on his own server, now.
bool PvMayOperate(uint32_t bar, const char* server) {
  UserRecord user{};
  const int level = CurrentAccessDataAM(&user, nullptr);
  uint32_t bars = user.functions;
  bool allowed = level >= kPvOperatorLevel;
  if (allowed && bar != 0 && level < kSuperUserLevel && server && *server &&
      std::strcmp(server, _GszDefServer) != 0) {
    const std::string name(user.name, strnlen(user.name, sizeof user.name - 1));
    const UserDisableBitsHeld held = UserDisableBitsWhereHeldAM(name.c_str(), server);
    if (held.how != DisableBitsRead::Read) {
      DvlRefuseRightsUnread(GstPV.window, GszAppName, name.c_str(), held.asked.c_str(), held.how,
                            nullptr, held.notHeld.empty() ? nullptr : held.notHeld.c_str());
      return false;
    }
    bars = held.bits;
  }
  if (allowed && bar != 0 && level < kSuperUserLevel) allowed = (bars & bar) == 0;
  if (allowed) return true;
  // Without the server the numbered text cannot be had either: the refusal is said all the same.
  const char* text = GetMsg(28030, nullptr);
  if (text != nullptr && text[0] != '\0') {
    FaultLog(GszAppName, text);
    DvlDisplayMsg(28030, GszAppName, nullptr, nullptr, nullptr, nullptr);
  } else {
    FaultLog(GszAppName, "User access not valid");
    PtAskQuestion(GstPV.window, GszAppName, "User access not valid", nullptr, "OK", nullptr,
                  nullptr, 1);
  }
  return false;
}

// ---- carrying out a link ----

namespace {

// The servers of the mimic's points whose alarms are not acknowledged, the mimic's server when
// there are none: those whose rights an acknowledgement of the mimic's alarms needs.
std::vector<std::string> UnacknowledgedServers() {
  std::vector<std::string> servers;
  for (DynLinkNode* node = GstPV.links; node != nullptr; node = node->next)
    for (DynRec* link = node->first; link != nullptr; link = link->next) {
      const DynDbLink* db = DynDbLinkOf(link);
      if (db == nullptr || db->record_type == 0 || db->record_type == 255) continue;
      const auto* watched = static_cast<const UpdmRecNode*>(link->watched);
      if (watched == nullptr || UpdmNodeIndex(watched) == 0) continue;
      uint32_t flags;
      std::memcpy(&flags, watched->head + RecHead::Flags, 4);
      if (!(flags & RecordFlag::AlarmUnacknowledged)) continue;
      const std::string server = PvLinkServer(link);
      if (std::find(servers.begin(), servers.end(), server) == servers.end())
        servers.push_back(server);
    }
  if (servers.empty()) servers.emplace_back(GszServer);
  return servers;
}

// Whether the user may acknowledge alarms on each of these servers; the first refusal is told.
bool MayAcknowledgeOn(const std::vector<std::string>& servers) {
  for (const std::string& server : servers)
    if (!PvMayOperate(kUserBarAlarmAck, server.c_str())) return false;
  return true;
}

// Whether the user may open the mimic; when not, said in the fault log and in a box. The level
// is the one the server gives now: when it does not answer, nobody is known (the level of an
// earlier answer no longer counts).
bool MayOpen(const MimicRec& mimic, int level) {
  if (PVAccessAllowed(&mimic, level, getnid())) return true;
  FaultLog(GszAppName, GetMsg(28030, nullptr));
  PtAskQuestion(GstPV.window, GszAppName, "User access not valid", nullptr, "OK", nullptr,
                nullptr, 1);
  return false;
}

void OpenMimic(const DynRec* link, bool click) {
  if ((link->h.flags & DYN_CTRL_ONLY) && click) {
    if (!(KeyCode == 0 && (KeyMod == Pk_Control_L || KeyMod == Pk_Control_R))) return;
    KeyMod = 0;
  }
  const int level = CurrentAccessLevelAM();
  GstPV.saved = GstPV.mimic;
  const std::string name = LinkText(link, 20, 81);
  MimicRec wanted{};
  if (!GetMimicData(&wanted, name.c_str())) return;
  const bool here = link->data[101 - kDynRecHeaderSize] != 0;
  if (MayOpen(wanted, level)) {
    const std::string options = LinkText(link, 102, kDynRecMaxData);
    // The mimic is read whole before anything of the shown one changes: one that cannot be
    // read leaves the shown mimic, its patterns and its trends as they were (told).
    PvMimic next;
    if (here && LinkPatternsFit(options.c_str()) && PvReadMimic(name.c_str(), &next)) {
      StopTrends(0);
      update_global_replacement_strings(options.c_str());
      if (wanted.windowFlags & kMimicBigCursor) UseBigCursor = 1;
      PvShowMimic(&next);
      return;
    }
    if (!here) StartNewMimic("PanelView", link);
  }
  GstPV.mimic = GstPV.saved;
}

void RunCommand(const DynRec* link) {
  const std::string command = LinkText(link, 20, 81);
  const std::string options = LinkText(link, 101, 121);
  const bool wait = link->data[222 - kDynRecHeaderSize] != 0;
  const bool close = link->data[223 - kDynRecHeaderSize] != 0;
  std::string line = command[0] == '/' ? command : std::string(RunPath()) + "/" + command;
  line += ' ';
  const size_t tail = wait ? 0 : 2;
  if (line.size() + options.size() + tail < sizeof GszPath) line += options;
  if (!wait) line += " &";
  std::snprintf(GszPath, sizeof GszPath, "%s", line.c_str());
  PvSystemProc(GszPath);
  if (close) ShutDown();
}

void MimicMenu() {
  char* menu = BuildMimicMenu(GszServer, 255);
  if (menu == nullptr) return;
  std::string list = std::string("<Select Mimic>") + menu;
  std::free(menu);
  const char* chosen = DvlDialogMenu(GstPV.window, "Select Mimic", nullptr, list.c_str());
  if (chosen == nullptr || *chosen == '\0') return;
  // The menu lists every mimic: the choice is checked as an open-mimic link checks its own.
  const std::string name = chosen;
  const int level = CurrentAccessLevelAM();
  MimicRec wanted{};
  if (!GetMimicData(&wanted, name.c_str()) || !MayOpen(wanted, level)) return;
  LoadNewMimic(name.c_str());
}

void SwitchBalloons(const DynRec* link) {
  BalloonSettings settings;
  std::memcpy(&settings, &link->h, sizeof link->h);
  std::memcpy(reinterpret_cast<uint8_t*>(&settings) + kDynRecHeaderSize, link->data,
              sizeof settings - kDynRecHeaderSize);
  if (std::memcmp(reinterpret_cast<uint8_t*>(&settings) + kDynRecHeaderSize,
                  reinterpret_cast<uint8_t*>(&GsBalloonInfo) + kDynRecHeaderSize,
                  sizeof settings - kDynRecHeaderSize) != 0) {
    GsBalloonInfo = settings;
    UpdateBalloonList(&GsBalloonInfo, GstPV.links);
  }
  GnShowBalloons = !GnShowBalloons;
  if (BalloonFirstGob != nullptr) {
    McStart();
    DrawGobsForExtent(nullptr, 0);
    McStop(nullptr);
    GlBalloonsUpdate = 1;
  }
}

}  // namespace

int PvActionLink(DynRec* link, bool click) {
  switch (link->h.type) {
    case 201: OpenMimic(link, click); return 1;
    case 202:
      // A command may act on the plant: it runs for an operator not barred from controls, as
      // the user in force now is.
      if (PvMayOperate(kUserBarControls)) RunCommand(link);
      return 1;
    case 203:
      UpdmUnregisterList(nullptr);
      ShutDown();
      return 1;
    case 204: StartNewMimic("CurveWatch", link); return 1;
    case 205:
      // Judged by the bar of each server whose alarms on the mimic are not acknowledged.
      if (MayAcknowledgeOn(UnacknowledgedServers())) AckAlarms();
      return 1;
    case 206: PtWindowToBack(GstPV.window); return 1;
    case 207: {
      std::vector<std::string> args = {"Access", "-C"};
      PvStartTold("Access", args);
      return 1;
    }
    case 209: MimicMenu(); return 1;
    case 213: SwitchBalloons(link); return 1;
    case 214: {
      // The sweep acknowledges the mimic's server's alarms, and the mimic's own alarms are
      // acknowledged on their servers: judged by the bar of each.
      std::vector<std::string> servers = UnacknowledgedServers();
      if (std::find(servers.begin(), servers.end(), GszServer) == servers.end())
        servers.emplace_back(GszServer);
      if (MayAcknowledgeOn(servers)) AckAllAlarms();
      return 1;
    }
    default: return 0;
  }
}

// A program the operator asked for that did not start is told, not left to be waited for.
pid_t PvStartTold(const char* program, std::vector<std::string>& args) {
  const pid_t pid = Spawn(program, args);
  if (pid < 0) PvTellNotStarted(program);
  return pid;
}
