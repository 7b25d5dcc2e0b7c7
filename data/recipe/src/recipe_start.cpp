// What the three recipe programs share at their start and in their texts.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "client/paths.h"
#include "data/recipe/recipe.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvtime.h"

// Fills the globals a recipe program works from (run directory, default server, recipe directory),
// checks that a chosen recipe lies in the recipe directory, and converts texts between CP866 and
// UTF-8. The setup functions return false when a value does not fit or a directory cannot be used.
// An unset root, or one of ///, counts as success and leaves PW_Run_Dir alone.
bool recipe_second_root() {
  const char* root = RootPath();
  if (root && *root && std::strcmp(root, "///") != 0)
    return Qv_take_dir(PW_Run_Dir, sizeof PW_Run_Dir, root) != 0;
  return true;
}

bool recipe_default_server(const char* name) {
  // Emptied first, so a missing or refused name leaves no earlier server in force.
  DefServer[0] = 0;
  if (!name) return true;
  if (std::strlen(name) >= sizeof DefServer) {
    QvSetErrMsg(25027, name, "SRVRNAME", std::to_string(sizeof DefServer - 1).c_str());
    return false;
  }
  std::snprintf(DefServer, sizeof DefServer, "%s", name);
  return true;
}

bool recipe_directory_ready() {
  const char* dir = DovrelRecpPath();
  if (!dir || !*dir) {
    QvSetErrMsg(25005, "RECPPATH");
    return false;
  }
  if (::access(dir, X_OK) != 0) {
    QvSetErrMsg(25013, dir);
    return false;
  }
  // Cut, the path would name another directory, whose recipes would be run.
  if (!Qv_take_dir(RecpFSpec, kRecipeDirMax + 1, dir)) return false;
  // Only the directory is set here; the name part starts empty.
  RecpFSpec[kRecpFSpecName] = 0;
  return true;
}

bool recipe_choice_allowed(const char* dir, const char* name) {
  const char* recipes = DovrelRecpPath();
  char chosen[PATH_MAX], own[PATH_MAX];
  // Both paths are resolved, so links and .. still match, while a directory that does not exist
  // fails.
  bool inside = dir && recipes && realpath(dir, chosen) && realpath(recipes, own) &&
                std::strcmp(chosen, own) == 0;
  if (inside && recipe_name_allowed(name)) return true;
  QvSetErrMsg(25040, name ? name : "", recipes ? recipes : "");
  return false;
}

std::string recipe_utf8(const char* cp866) {
  // A CP866 character takes at most three bytes in UTF-8: five characters get 16 bytes with the
  // terminator.
  std::string out(std::strlen(cp866 ? cp866 : "") * 3 + 1, '\0');
  if (cp866_to_unc(cp866 ? cp866 : "", out.data(), int(out.size())) < 0) return std::string();
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string recipe_cp866(const char* utf8) {
  std::string out(std::strlen(utf8 ? utf8 : "") + 1, '\0');
  if (unc_to_cp866(utf8 ? utf8 : "", out.data(), int(out.size())) < 0) return std::string();
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string recipe_msg_utf8(int number, int max) {
  char text[129];
  return recipe_utf8(Qvmsgtxt(number, text, nullptr, max));
}

std::string recipe_time_text(double seconds) {
  // Zero or less stands for no time and gives an empty text.
  if (seconds <= 0) return std::string();
  char text[31];
  Qvdstrftime(text, sizeof text, "%d/%m/%y %H:%M:%S", 0, seconds);
  return text;
}
