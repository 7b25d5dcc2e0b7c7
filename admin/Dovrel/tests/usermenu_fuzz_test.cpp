// The launcher's button-bar file "UserMenu" and its text file Dovrel.msgs as outside input:
// damaged files are parsed into bar elements and read for texts. Nothing may crash, hang or
// pass a field's bounds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "admin/Dovrel/dovrel.h"
#include "admin/Dovrel/dovrelmsgs.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/paths.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"

namespace {

namespace ts = dovrel::test;

// Each round takes one damaged copy of the bar through comment removal, parsing, a walk over the
// parsed elements and deletion of the list. The settings directory is a temporary one, and the
// variable is unset and the paths reset at the end so that later tests do not inherit it.
TEST(LauncherFiles, DamagedButtonBarFiles) {
  // A damaged number is told in the system error log: the test's own.
  ts::TempDir tmp;
  mkdir((tmp / "System").c_str(), 0755);
  setenv("CONFPATH", tmp.path().c_str(), 1);
  ZarnPathsReset();
  // The undamaged text already mixes reserved names, quoted CP866 names, both forms of FILE_DIALOG
  // and a last comment that is never closed.
  const std::string bar =
      "/* the bar */\n"
      "BUTTON NAME=_ACCESS_; X=LEFT; W=150; H=26; END_BUT\n"
      "BUTTON NAME=\"" + Utf8ToCp866("Тревоги и события") + "\"; IMAGE=alarm.png; "
      "IMAGE_TEXT_POS=Pt_BALLOON_RIGHT; FILE_DIALOG=AlarmBoard; X=LEFT; W=30; H=26; "
      "BALLOON=\"" + Utf8ToCp866("Список тревог") + "\"; Pt_ARG_FLAGS=100; END_BUT\n"
      "BUTTON NAME=Tools; FILE_DIALOG=DIALOG@Tools.dial; X=RIGHT; W=70; H=24; "
      "WIDGET_TYPE=PtButton; END_BUT\n"
      "BUTTON NAME=_STATUS_; X=400; Y=2; WIDGET_TYPE=PtLabel; END_BUT /* unterminated\n";
  int runs = ts::FuzzLoader({{"UserMenu", bar, {}}}, ts::FuzzRuns(2000),
                            [](const std::string& bytes) {
                              // Comments are removed in place, so the round works on its own copy.
                              // Only a pointer goes to the parser, so a zero byte among the
                              // damaged ones ends the text there.
                              std::string text = bytes;  // the file as one text
                              UCM_RemoveComments(text.data());
                              UCM_ParseDialog(text.c_str());
                              for (UCMElem* e = GUCMList; e; e = e->next) {
                                // strnlen stops at kUcmText, so a field without a terminator fails
                                // the check instead of being read past its end.
                                for (const char* field : {e->name, e->image, e->command, e->balloon})
                                  ASSERT_LT(strnlen(field, kUcmText), size_t(kUcmText));
                                ASSERT_GE(e->alignment, 0);
                                ASSERT_LE(e->alignment, 2);
                              }
                              // GUCMList is global and outlives the round.
                              UCM_DeleteList();
                            });
  // With no runs at all the checks above would pass without having tested anything.
  EXPECT_GT(runs, 0);
  unsetenv("CONFPATH");
  ZarnPathsReset();
}

TEST(LauncherFiles, DamagedTextFiles) {
  ts::TempDir tmp;
  // The parent comes first, as mkdir makes one level at a time.
  for (const char* d : {"Dial", "Dial/Dovrel"}) mkdir((tmp / d).c_str(), 0755);
  setenv("MVRPATH", tmp.path().c_str(), 1);
  ZarnPathsReset();
  GszAppName = "Dovrel";
  // The seed holds an empty text (42), a line that starts with a space (60) and texts with two and
  // three %s.
  const std::string texts = Utf8ToCp866(
      "# texts\n1,&Да\n2,&Нет\n3,Ошибка\n22,Нет файла запуска %s ни в %s ни в %s\n42,\n"
      "50,Ошибка файловой системы: %s (код %s)\n 60,ignored\n65,Недостаточно прав\n");
  const std::string path = tmp / "Dial/Dovrel/Dovrel.msgs";
  int runs = ts::FuzzLoader({{"Dovrel.msgs", texts, {}}}, ts::FuzzRuns(2000),
                            [&](const std::string& bytes) {
                              ts::WriteFile(path, bytes);
                              // 99999 has no line in the undamaged file, so a missing number is
                              // asked for too.
                              for (int number : {1, 2, 3, 22, 42, 50, 65, 99999}) {
                                // Text 22 is far longer than eight bytes, so the small buffer
                                // forces a cut that must still end in a terminator.
                                char small[8], text[257];
                                GetDovrelStartMsg(number, small, sizeof small);
                                ASSERT_LT(strnlen(small, sizeof small), sizeof small);
                                char out[512];
                                // Three strings are passed for every number because text 22 has
                                // three %s; text 50 has two and the others none.
                                DovrelFormatMsg(out, sizeof out, number, "%s", "a", "b", "c");
                                ASSERT_LT(strnlen(out, sizeof out), sizeof out);
                                GetDovrelStartMsg(number, text, sizeof text);
                              }
                            });
  EXPECT_GT(runs, 0);
  unsetenv("MVRPATH");
  ZarnPathsReset();
}

}  // namespace
