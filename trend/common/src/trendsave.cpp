// Saving the current trend under a name the operator gave.
#include "trend/common/trendsave.h"

#include <cstdio>
#include <string>

#include "client/access.h"
#include "client/codepage.h"
#include "client/msgtext.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvfilesel.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "trend/engine/trendfile.h"

namespace {

void tell_failed_save(PtWidget* parent) {
  QvConsoleMsg(nullptr);
  char button[129] = "";
  Qvmsgtxt(25227, button, nullptr, 128);
  PtNotice(parent, nullptr, nullptr, nullptr, QvErrMsgUtf8().c_str(), nullptr,
           Cp866ToUtf8(button).c_str(), nullptr, 0);
}

// Shared by both trend_user_may_change overloads; while g_right_set is false they let everyone
// through.
bool g_right_set = false;
int g_right_level = 0;
uint32_t g_right_bar = 0;

}  // namespace

void tell_trend_error(PtWidget* parent) { tell_failed_save(parent); }

// A negative min_level switches the check off again; 0 switches it on, and users then still need a
// level above 0.
void set_trend_change_right(int min_level, uint32_t bar) {
  g_right_set = min_level >= 0;
  g_right_level = min_level;
  g_right_bar = bar;
}

int trend_user_may_change() {
  if (!g_right_set) return 1;
  UserRecord user{};
  const int level = CurrentAccessDataAM(&user, nullptr);
  return trend_user_may_change(level, user);
}

// Below kSuperUserLevel a user needs a name, a level of at least 1 and g_right_level, and no
// function bit in common with g_right_bar: functions 0x06 against a bar of 0x04 is refused.
int trend_user_may_change(int level, const UserRecord& user) {
  if (!g_right_set || level >= kSuperUserLevel) return 1;
  if (level > 0 && user.name[0] && level >= g_right_level && !(user.functions & g_right_bar))
    return 1;
  const char* text = GetMsg(28030, nullptr);
  snprintf(PW_err_msg, sizeof PW_err_msg, "%s", text && text[0] ? text : "access");
  return 0;
}

int save_trend_file(PtWidget* parent, const char* dir, const char* name) {
  // A name such as "../../System/DovrelStart" would put the trend over another program's file.
  if (!qv_plain_file_name(name)) {
    QvSetErrMsg(26109, name ? name : "");
    tell_failed_save(parent);
    return 0;
  }
  // The user logged in now, not the one when the window opened, saves.
  if (!trend_user_may_change()) {
    tell_failed_save(parent);
    return 0;
  }
  const std::string path = std::string(dir ? dir : ".") + "/" + name;
  // Cleared so that an older message is not taken for this write's reason; if it stays empty,
  // 25002 with the path is set.
  PW_err_msg[0] = '\0';
  if (write_trend_file(path.c_str())) return 1;
  if (!PW_err_msg[0]) QvSetErrMsg(25002, path.c_str());
  tell_failed_save(parent);
  return 0;
}

bool trend_formats_dir(char* dir, size_t size) {
  const int n = snprintf(dir, size, "%s/Formats", PW_Root_Dir);
  // snprintf returns the full length without the terminating zero, so n equal to size is already
  // cut short: 16 characters need a buffer of 17.
  if (n >= 0 && static_cast<size_t>(n) < size) return true;
  char limit[16];
  snprintf(limit, sizeof limit, "%zu", size - 1);
  QvSetErrMsg(26113, (std::string(PW_Root_Dir) + "/Formats").c_str(), limit);
  if (size) dir[0] = '\0';
  return false;
}
