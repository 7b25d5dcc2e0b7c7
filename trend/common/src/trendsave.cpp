// Saving the current trend under a name the operator gave.
#include "trend/common/trendsave.h"

#include <cstdio>
#include <string>

#include "client/codepage.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvfilesel.h"
#include "toolkit/qvmsg.h"
#include "trend/engine/trendfile.h"

namespace {

void tell_failed_save(PtWidget* parent) {
  printf("%s\n", PW_err_msg);
  fflush(stdout);
  char button[129] = "";
  Qvmsgtxt(25227, button, nullptr, 128);
  PtNotice(parent, nullptr, nullptr, nullptr, Cp866ToUtf8(PW_err_msg).c_str(), nullptr,
           Cp866ToUtf8(button).c_str(), nullptr, 0);
}

}  // namespace

void tell_trend_error(PtWidget* parent) { tell_failed_save(parent); }

int save_trend_file(PtWidget* parent, const char* dir, const char* name) {
  // A name such as "../../System/DovrelStart" would put the trend over another program's file.
  if (!qv_plain_file_name(name)) {
    QvSetErrMsg(26109, name ? name : "");
    tell_failed_save(parent);
    return 0;
  }
  const std::string path = std::string(dir ? dir : ".") + "/" + name;
  PW_err_msg[0] = '\0';
  if (write_trend_file(path.c_str())) return 1;
  if (!PW_err_msg[0]) QvSetErrMsg(25002, path.c_str());
  tell_failed_save(parent);
  return 0;
}
