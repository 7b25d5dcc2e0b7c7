// The files of the installation that name a record or a group about to be deleted: the mimics'
// links, the trends' points and the report forms' items, read with the readers of the programs
// that use them, in the directories those programs take.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/paths.h"
#include "client/serverlist.h"
#include "dbtools/DbForge/src/forge_internal.h"
#include "mimic/objects/dynamix.h"
#include "report/form/form.h"
#include "suite/dvlpaths.h"
#include "trend/engine/trendfile.h"

using namespace forge;

namespace {

constexpr int kUsedByMimics = 30239, kUsedByTrends = 30242, kUsedByReports = 30247,
              kUsersUnread = 30248, kAndMore = 30249;
constexpr size_t kShownNames = 8;  // names of a kind told, the rest counted
constexpr int kTrendDepth = 8;     // directories below the trends' Formats looked into

// What is being deleted, and whether a point a file names is of it.
struct Target {
  std::string server;
  std::string group;
  const char* record;  // null: the whole group
  // A point a file names on that server (empty: the default one), in that group, of that name
  // (null: a group's own item).
  bool Named(const char* fileServer, const char* fileGroup, const char* fileRecord) const {
    if (group != fileGroup) return false;
    if (record && (!fileRecord || std::strcmp(record, fileRecord) != 0)) return false;
    return OnServer(fileServer);
  }
  bool OnServer(const char* fileServer) const {
    if (fileServer && fileServer[0]) return server == fileServer;
    const char* def = _GszDefServer[0] ? _GszDefServer : std::getenv("SRVRNAME");
    return !def || !def[0] || server == def;
  }
};

struct Found {
  std::vector<std::string> mimics, trends, reports, unread;
};

bool IsDirectory(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The entries of a directory by name; false (the directory told as unread) when it is there
// but cannot be read. A missing directory holds nothing.
bool Entries(const std::string& dir, std::vector<std::string>* names, Found* found) {
  DIR* d = opendir(dir.c_str());
  if (!d) {
    if (errno != ENOENT) found->unread.push_back(dir);
    return false;
  }
  while (dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names->push_back(e->d_name);
  closedir(d);
  std::sort(names->begin(), names->end());
  return true;
}

void Mimics(const Target& target, Found* found) {
  const std::string dir = DovrelPictPath();
  std::vector<std::string> names;
  if (!Entries(dir, &names, found)) return;
  for (const std::string& name : names) {
    constexpr size_t kExtension = 4;  // ".dyn"
    if (name.size() <= kExtension || name.compare(name.size() - kExtension, kExtension, ".dyn") != 0)
      continue;
    const std::string path = dir + "/" + name;
    if (!IsFile(path)) continue;
    DynLinkNode* list = nullptr;
    const int read = ReadDynLinks(&list, path.c_str());
    bool named = false;
    for (DynLinkNode* node = list; node && !named; node = node->next)
      for (DynRec* rec = node->first; rec && !named; rec = rec->next) {
        const DynDbLink* link = DynDbLinkOf(rec);
        if (!link) continue;
        const char* server = (rec->h.flags & DYN_DEFAULT_SERVER) ? "" : link->server;
        named = target.Named(server, link->group, link->record);
      }
    FreeDynamix(&list);
    if (named) found->mimics.push_back(name.substr(0, name.size() - kExtension));
    else if (read != 1) found->unread.push_back(path);
  }
}

// The trend files of dir and the directories below it; their names relative to Formats.
void Trends(const Target& target, const std::string& dir, const std::string& prefix, int depth,
            Found* found) {
  std::vector<std::string> names;
  if (!Entries(dir, &names, found)) return;
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    if (IsDirectory(path)) {
      if (depth < kTrendDepth) Trends(target, path, prefix + name + "/", depth + 1, found);
      continue;
    }
    if (!IsFile(path)) continue;
    std::vector<TrendFilePoint> points;
    if (!read_trend_file_points(path.c_str(), &points)) {
      found->unread.push_back(path);
      continue;
    }
    for (const TrendFilePoint& p : points)
      if (target.Named(p.server.c_str(), p.group.c_str(), p.record.c_str())) {
        found->trends.push_back(prefix + name);
        break;
      }
  }
}

// The items of a form that show a point of the database.
bool NamesPoint(int32_t dt) {
  switch (dt) {
    case value_dyn: case desc_dyn: case units_dyn: case hvalue_dyn: case hlim_dyn:
    case llim_dyn: case hhlim_dyn: case lllim_dyn: case stvalue_dyn:
      return true;
    default:
      return false;
  }
}

void Reports(const Target& target, Found* found) {
  const char* conf = ConfPath();
  const std::string dir = std::string(conf) + "/Reports_1/reports";
  std::vector<std::string> names;
  if (!Entries(dir, &names, found)) return;
  // The report programs read their points from the default server.
  if (!target.OnServer("")) return;
  for (const std::string& name : names) {
    if (!FormNameValid(name.c_str()) || !IsDirectory(dir + "/" + name)) continue;
    ReportForm form;
    std::string error, stopped;
    const int read = ReadForm(FormStringPath(conf, name.c_str()), FormDynaPath(conf, name.c_str()),
                              &form, &error, &stopped);
    bool named = false;
    for (const FormItem& item : form.items) {
      const dyn_header& h = item.head;
      if (!NamesPoint(h.dt) && h.dt != group_dyn) continue;
      const std::string group(h.group, strnlen(h.group, sizeof h.group));
      const std::string tag(h.tag, strnlen(h.tag, sizeof h.tag));
      // A group's name item names the group alone.
      if (h.dt != group_dyn && tag == "-1") continue;
      if (target.Named("", group.c_str(), h.dt == group_dyn ? nullptr : tag.c_str())) {
        named = true;
        break;
      }
    }
    if (named) found->reports.push_back(name);
    else if (read != 0 || !stopped.empty()) found->unread.push_back(FormDirectory(conf, name.c_str()));
  }
}

// One line of the question: the kind's text naming the first names, the rest counted.
std::string Line(int number, const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::string list;
  for (size_t i = 0; i < names.size() && i < kShownNames; ++i)
    list += (i ? ", " : "") + Utf8(names[i].c_str());
  if (names.size() > kShownNames)
    list += " " + Fill(kAndMore, {std::to_string(names.size() - kShownNames)});
  return "\n" + Fill(number, {list});
}

}  // namespace

std::string forge::UsersOf(const char* server, const char* group, const char* record) {
  Target target{server, group, record};
  Found found;
  Mimics(target, &found);
  Trends(target, std::string(DovrelTrendPath()) + "/Formats", "", 0, &found);
  Reports(target, &found);
  return Line(kUsedByMimics, found.mimics) + Line(kUsedByTrends, found.trends) +
         Line(kUsedByReports, found.reports) + Line(kUsersUnread, found.unread);
}
