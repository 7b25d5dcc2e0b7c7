// The suite's directories and the help pages.
#include "suite/dvlpaths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "client/paths.h"
#include "platform/proc/proc.h"

namespace {

// One directory: its variable, the word below the base path, the cached result.
struct SuiteDir {
  // An environment variable of this name replaces the whole path, so neither the base path nor the
  // word is used then.
  const char* variable;
  const char* word;
  bool underRoot;  // the base path is RootPath, not ConfPath
  const char* path = nullptr;
  // True only for a path PathOf allocated. A pointer from getenv belongs to the environment and
  // must not be freed.
  bool owned = false;
};

SuiteDir gRecp{"RECPPATH", "Recipes", false};
SuiteDir gClip{"CLIPART", "Clipart", false};
SuiteDir gReport{"REPTPATH", "data", false};
SuiteDir gTrend{"TRNDPATH", "Trends", false};
SuiteDir gGogs{"GOGS", "Gogs", false};
SuiteDir gSymb{"SYMBOLS", "Symbols", false};
SuiteDir gWall{"WALLPAPER", "Wallpaper", false};
SuiteDir gDial{"DIALOGS", "Dialogs", false};
SuiteDir gPict{"PICTURES", "Pictures", false};
SuiteDir gHelp{"DOVRELHELP", "help", true};

// DovrelPathsReset walks this table, so a directory missing here would keep its cached path after
// a reset.
SuiteDir* const kAllDirs[] = {&gRecp, &gClip, &gReport, &gTrend, &gGogs,
                              &gSymb, &gWall, &gDial,   &gPict,  &gHelp};

// Resolves the directory on the first call and caches the pointer, so later changes of the
// variable go unnoticed until DovrelPathsReset. A variable that is set but empty still counts as
// set.
const char* PathOf(SuiteDir& dir) {
  if (dir.path) return dir.path;
  if (const char* value = std::getenv(dir.variable)) return dir.path = value;
  const char* base = dir.underRoot ? RootPath() : ConfPath();
  // Room for the slash and the closing null: base "/a" and word "help" need 2 + 1 + 4 + 1 = 8
  // bytes.
  std::size_t size = std::strlen(base) + 1 + std::strlen(dir.word) + 1;
  char* path = static_cast<char*>(std::calloc(size, 1));
  if (!path) MemoryProblem();
  std::snprintf(path, size, "%s/%s", base, dir.word);
  dir.owned = true;
  return dir.path = path;
}

std::vector<pid_t> gOpeners;  // help openers started and not yet reaped

int XdgOpen(const char* page) {
  // Openers that ended since the last page are reaped here (only ours: the program may wait
  // for children of its own); none is waited for.
  std::erase_if(gOpeners, [](pid_t pid) { return proc_reap(pid, nullptr, false) != 0; });
  char program[] = "xdg-open";
  char* argv[] = {program, const_cast<char*>(page), nullptr};
  int pid = proc_spawn(P_NOWAIT, program, argv, nullptr);
  // Only a started process has an id to reap later; a failed start is just returned.
  if (pid > 0) gOpeners.push_back(pid);
  return pid;
}

DovrelHelpOpener gOpener = XdgOpen;

}  // namespace

const char* DovrelRecpPath() { return PathOf(gRecp); }
const char* DovrelClipPath() { return PathOf(gClip); }
const char* DovrelReportPath() { return PathOf(gReport); }
const char* DovrelTrendPath() { return PathOf(gTrend); }
const char* DovrelGogsPath() { return PathOf(gGogs); }
const char* DovrelSymbPath() { return PathOf(gSymb); }
const char* DovrelWallPath() { return PathOf(gWall); }
const char* DovrelDialPath() { return PathOf(gDial); }
const char* DovrelPictPath() { return PathOf(gPict); }
const char* DovrelHelpPath() { return PathOf(gHelp); }

// Works on the text alone once the path is absolute, so symbolic links are not resolved:
// "/a/b/../c/" becomes "/a/c/", then "/a/c". Null gives an empty string.
std::string DvlCleanPath(const char* path) {
  if (path == nullptr) return {};
  std::error_code failed;
  const std::filesystem::path made = std::filesystem::absolute(path, failed);
  if (failed) return path;
  std::string clean = made.lexically_normal().string();
  // The size check keeps the root "/" from becoming empty.
  if (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  return clean;
}

// Frees the built paths, so pointers the getters returned earlier must not be used afterwards. The
// next getter call reads the environment again.
void DovrelPathsReset() {
  for (SuiteDir* dir : kAllDirs) {
    if (dir->owned) std::free(const_cast<char*>(dir->path));
    dir->path = nullptr;
    dir->owned = false;
  }
}

void DovrelHelpLocation(char* path, char* urlRoot, std::size_t size) {
  // The help path is formed from the installation root, not from DOVRELHELP.
  std::snprintf(path, size, "%s/help", RootPath());
  if (std::strchr(path, 'D'))
    std::snprintf(urlRoot, size, "%s/help/Dovrel", RootPath());
  else if (std::strchr(path, 'K'))
    std::snprintf(urlRoot, size, "%s/help/Kelvaro", RootPath());
  else
    std::snprintf(urlRoot, size, "%s", path);
}

// Null restores XdgOpen, so gOpener is never null when DovrelHelpAt calls it.
void DovrelSetHelpOpener(DovrelHelpOpener opener) { gOpener = opener ? opener : XdgOpen; }

int DovrelHelp(const char* topic) {
  char path[1024], urlRoot[1024];
  DovrelHelpLocation(path, urlRoot, sizeof path);
  return DovrelHelpAt(urlRoot, topic);
}

// Null parts count as empty: root "/h" with a null topic opens "/h/". The page text lives only
// until this call returns, so an opener that needs it longer must copy it.
int DovrelHelpAt(const char* root, const char* topic) {
  std::string page = std::string(root ? root : "") + "/" + (topic ? topic : "");
  gOpener(page.c_str());
  return 0;
}
