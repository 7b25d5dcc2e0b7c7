// The installation a window initialised from user data needs: the message manager serving the
// installation's default texts plus the window's own (toolkit/tools/udata_messages), and a Dial
// directory beside the working directory holding colours.dial. Shared by the user-data tests
// and the screenshot program.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "client/msgtext.h"
#include "platform/testsupport/testsupport.h"

class UdataInstallation {
 public:
  // source_root: the project's sources. False when something could not be set up.
  bool Start(const std::string& source_root) {
    using dovrel::test::ReadFile;
    using dovrel::test::WriteFile;
    const std::string tools = source_root + "/toolkit/tools/";
    for (const char* dir : {"default", "System", "Dial", "bin"})
      if (mkdir((tree_ / dir).c_str(), 0775) != 0) return false;
    const std::string installed = source_root + "/demo/install/default/";
    if (!WriteFile(tree_ / "default/GUIMessages", ReadFile(installed + "GUIMessages")) ||
        !WriteFile(tree_ / "default/SrvrMessages", ReadFile(installed + "SrvrMessages")) ||
        !WriteFile(tree_ / "System/Messages", ReadFile(tools + "udata_messages")) ||
        !WriteFile(tree_ / "Dial/colours.dial", ReadFile(tools + "colours.dial")))
      return false;
    manager_ = dovrel::test::Child(dovrel::test::BinPath("RIZIV"), {},
                                   {"MVRPATH=" + tree_.path(), "CONFPATH=" + tree_.path()});
    if (!manager_.ok() || !dovrel::test::WaitForName("RIZIV", 10000)) return false;
    GetMsgReset();
    // Dialog files are looked for in ../Dial from the working directory.
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return false;
    old_cwd_ = cwd;
    return chdir((tree_ / "bin").c_str()) == 0;
  }
  ~UdataInstallation() {
    if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0) old_cwd_.clear();
    GetMsgReset();
  }
  std::string picture(const std::string& source_root) const {
    return source_root + "/toolkit/tools/udata_window.wgtw";
  }

 private:
  dovrel::test::RunDir run_;
  dovrel::test::TempDir tree_;
  dovrel::test::Child manager_;
  std::string old_cwd_;
};
