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
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/paths.h"
#include "client/serverlist.h"
#include "dbtools/DbForge/dbforge.h"
#include "dbtools/DbForge/src/forge_internal.h"
#include "mimic/objects/dynamix.h"
#include "report/form/form.h"
#include "suite/dvlapp.h"
#include "suite/dvlpaths.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/trendfile.h"

using namespace forge;

namespace {

// A numbered text and the program's own words when the site's message file lacks it: the
// names are told all the same.
struct Text {
  int number;
  const char* own;
};
// The kinds' texts for one record or a group, and for the records of a type.
constexpr Text kUsedByMimics{30239, "Её используют мнемосхемы: %s"},
    kUsedByTrends{30242, "Её используют тренды: %s"},
    kUsedByReports{30247, "Её используют отчёты: %s"},
    kTypeUsedByMimics{30206, "Их используют мнемосхемы: %s"},
    kTypeUsedByTrends{30207, "Их используют тренды: %s"},
    kTypeUsedByReports{30208, "Их используют отчёты: %s"},
    kUsersUnread{30248, "Не удалось прочитать: %s"}, kAndMore{30249, "и ещё %s"};
constexpr size_t kShownNames = 8;  // names of a kind told, the rest counted
constexpr int kTrendDepth = 8;     // directories below the trends' Formats looked into

// What is being deleted, and whether a point a file names is of it.
struct Target {
  std::string server;
  std::string group;
  int type;            // DBF_NO_TYPE: the whole group
  const char* record;  // null: every record of the type
  // A point a file names on that server (empty: the default one), in that group, of that type
  // and name (null: a group's own item). Names are unique only within a type of a group.
  bool Named(const char* fileServer, const char* fileGroup, int fileType,
             const char* fileRecord) const {
    if (group != fileGroup) return false;
    if (type != DBF_NO_TYPE) {
      if (!fileRecord || fileType != type) return false;
      if (record && std::strcmp(record, fileRecord) != 0) return false;
    }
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
  // The directories looked into, by device and inode: a link back up is not followed again.
  std::set<std::pair<dev_t, ino_t>> visited;
};

// A directory, or a link to one (followed as the programs follow it).
bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
// A file, or a link to one; a link leading nowhere (or where this user may not look) is told
// as unread.
bool IsFile(const std::string& path, Found* found) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    found->unread.push_back(path);
    return false;
  }
  return S_ISREG(st.st_mode);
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
    if (!IsFile(path, found)) continue;
    DynLinkNode* list = nullptr;
    const int read = ReadDynLinks(&list, path.c_str());
    bool named = false;
    for (DynLinkNode* node = list; node && !named; node = node->next)
      for (DynRec* rec = node->first; rec && !named; rec = rec->next) {
        const DynDbLink* link = DynDbLinkOf(rec);
        if (!link) continue;
        const char* server = (rec->h.flags & DYN_DEFAULT_SERVER) ? "" : link->server;
        named = target.Named(server, link->group, link->record_type, link->record);
      }
    FreeDynamix(&list);
    if (named) found->mimics.push_back(name.substr(0, name.size() - kExtension));
    else if (read != 1) found->unread.push_back(path);
  }
}

// The trend files of dir and the directories below it; their names relative to Formats.
void Trends(const Target& target, const std::string& dir, const std::string& prefix, int depth,
            Found* found) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0 && !found->visited.insert({st.st_dev, st.st_ino}).second) return;
  std::vector<std::string> names;
  if (!Entries(dir, &names, found)) return;
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    if (IsDirectory(path)) {
      if (depth < kTrendDepth) Trends(target, path, prefix + name + "/", depth + 1, found);
      continue;
    }
    if (!IsFile(path, found)) continue;
    std::vector<TrendFilePoint> points;
    if (!read_trend_file_points(path.c_str(), &points)) {
      found->unread.push_back(path);
      continue;
    }
    for (const TrendFilePoint& p : points)
      // The clock's slot shows the time, no point of the database.
      if (p.type != CLOCK_REC_TYPE &&
          target.Named(p.server.c_str(), p.group.c_str(), p.type, p.record.c_str())) {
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
    if (!FormNameValid(name.c_str())) continue;
    const std::string path = dir + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {  // a link leading nowhere
      found->unread.push_back(path);
      continue;
    }
    if (!S_ISDIR(st.st_mode)) continue;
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
      if (target.Named("", group.c_str(), h.db_type, h.dt == group_dyn ? nullptr : tag.c_str())) {
        named = true;
        break;
      }
    }
    if (named) found->reports.push_back(name);
    else if (read != 0 || !stopped.empty()) found->unread.push_back(FormDirectory(conf, name.c_str()));
  }
}

std::string Filled(Text text, const std::string& value) {
  return FillText(Utf8(DvlMsgOr(text.number, text.own).c_str()), {value});
}

// One line of the question: the kind's text naming the first names, the rest counted.
std::string Line(Text text, const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::string list;
  for (size_t i = 0; i < names.size() && i < kShownNames; ++i)
    list += (i ? ", " : "") + Utf8(names[i].c_str());
  if (names.size() > kShownNames)
    list += " " + Filled(kAndMore, std::to_string(names.size() - kShownNames));
  return "\n" + Filled(text, list);
}

}  // namespace

std::string forge::UsersOf(const char* server, const char* group, int type, const char* record) {
  Target target{server, group, type, record};
  Found found;
  Mimics(target, &found);
  Trends(target, std::string(DovrelTrendPath()) + "/Formats", "", 0, &found);
  Reports(target, &found);
  const bool records = type != DBF_NO_TYPE && !record;
  return Line(records ? kTypeUsedByMimics : kUsedByMimics, found.mimics) +
         Line(records ? kTypeUsedByTrends : kUsedByTrends, found.trends) +
         Line(records ? kTypeUsedByReports : kUsedByReports, found.reports) +
         Line(kUsersUnread, found.unread);
}
