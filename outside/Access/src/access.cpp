// The login window of Access.
#include "outside/Access/access.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/access.h"
#include "client/codepage.h"
#include "client/DatabaseMsgHeader.h"
#include "client/faultlog.h"
#include "client/paths.h"
#include "client/transport.h"
#include "platform/gui/events.h"
#include "platform/ipc/ipc.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"

void (*GAccessExit)(int status) = std::exit;

namespace {

PtWidget_t* gWindow = nullptr;

PtWidget_t* Make(PtWidgetClassRef_t cls, PtWidget_t* parent, const char* name, int x, int y,
                 int w, int h, const char* text) {
  PhArea_t area = {{static_cast<short>(x), static_cast<short>(y)},
                   {static_cast<unsigned short>(w), static_cast<unsigned short>(h)}};
  PtArg_t args[2];
  int n = 0;
  PtSetArg(&args[n++], Pt_ARG_AREA, &area, 0);
  if (text) PtSetArg(&args[n++], Pt_ARG_TEXT_STRING, text, 0);
  PtWidget_t* widget = PtCreateWidget(cls, parent, n, args);
  if (widget) ApSetName(widget, name);
  return widget;
}

// The typed text of a field in CP866, as the server holds names and passwords, through the
// suite's one conversion: a sign without a code would be sent as other letters (and match
// another password), a text too long would be cut into another user's name.
TypedTextResult Field(const char* name, size_t size, std::string* out) {
  return TypedTextToCp866(PtGetString(ApGetWidgetPtr(gWindow, name), Pt_ARG_TEXT_STRING), size,
                          out);
}

// The refusal of a typed name or password, told over the login window; what was typed stays.
bool Refused(TypedTextResult user, TypedTextResult password) {
  if (user == kTypedTextTaken && password == kTypedTextTaken) return false;
  std::string text = "Вход не выполнен: ";
  if (user == kTypedTextNoCode || password == kTypedTextNoCode)
    text += std::string(user == kTypedTextNoCode ? "имя пользователя" : "пароль") +
            " содержит знак без кода в кодовой странице CP866.";
  else
    text += user == kTypedTextTooLong
                ? "имя пользователя длиннее " + std::to_string(kUserNameSize - 1) + " знаков."
                : "пароль длиннее " + std::to_string(kUserPasswordSize - 1) + " знаков.";
  PtAskQuestion(gWindow, "Вход в систему", text.c_str(), nullptr, "OK", nullptr, nullptr, 1);
  return true;
}

int Login(PtWidget_t*, void*, PtCallbackInfo_t*) {
  std::string typedUser, typedPassword;
  const TypedTextResult takenUser = Field("User", kUserNameSize, &typedUser);
  const TypedTextResult takenPassword = Field("Password", kUserPasswordSize, &typedPassword);
  if (Refused(takenUser, takenPassword)) return Pt_CONTINUE;
  char user[kUserNameSize], password[kUserPasswordSize];
  std::snprintf(user, sizeof user, "%s", typedUser.c_str());
  std::snprintf(password, sizeof password, "%s", typedPassword.c_str());
  int level = 0;
  if (user[0] && LoginAM(user, password, 0, &level, nullptr) == 1) {
    GAccessExit(0);
    return Pt_CONTINUE;
  }
  PtSetResource(ApGetWidgetPtr(gWindow, "Password"), Pt_ARG_TEXT_STRING, "", 0);
  // The server tells a node the user may not log in from (after the right password) and a
  // user logged in elsewhere from a wrong name or password.
  std::string text = "Вход не выполнен: неверное имя или пароль.";
  if (user[0] && LastAccessResultAM() == kAccessNodeRefused)
    text = "Вход не выполнен: пользователю не разрешён вход с этого узла (узел " +
           std::to_string(getnid()) + ").";
  else if (user[0] && LastAccessResultAM() == kAccessElsewhere)
    text = "Вход не выполнен: пользователь уже вошёл в систему на узле " +
           std::to_string(DbMsgNode(GvpMessageBuffer)) + ".";
  else if (user[0] && LastAccessResultAM() == 0)  // no server answered: no word on the password
    text = "Вход не выполнен: сервер базы данных не ответил.";
  // The box opens over the login window.
  PtAskQuestion(gWindow, "Вход в систему", text.c_str(), nullptr, "OK", nullptr, nullptr, 1);
  return Pt_CONTINUE;
}

int Logout(PtWidget_t*, void*, PtCallbackInfo_t*) {
  int level = 0;
  // The server's "nobody logged in at this node" is a logout done; any other answer, or none,
  // may leave the user in force at this node: the next operator would work under his name.
  // Said, and the window stays for another try.
  if (LogoutAM(&level, 0, nullptr) != 1 && LastAccessResultAM() != kAccessFailed) {
    PtAskQuestion(gWindow, "Вход в систему",
                  "Выход не выполнен: сервер базы данных не подтвердил выход. Пользователь "
                  "остаётся в системе.",
                  nullptr, "OK", nullptr, nullptr, 1);
    return Pt_CONTINUE;
  }
  GAccessExit(0);
  return Pt_CONTINUE;
}

int Cancel(PtWidget_t*, void*, PtCallbackInfo_t*) {
  GAccessExit(0);
  return Pt_CONTINUE;
}

// A second start of Access: the operator asked for the login window again. It comes to the
// front with the keyboard, for the name to be typed at once; raised alone, the window manager
// keeps it under the window that has the keyboard.
void WakeUp(void* msg, int rcvid, const _msg_info*, void*) {
  if (Qv_process_wakeup_msg(msg, rcvid) == -1) {
    MsgError(rcvid, ENOSYS);  // nothing else is asked of the login window
    return;
  }
  if (gWindow) PtWindowFocus(gWindow);
}

}  // namespace

int AccessOnlyOne(const char* argv0) {
  const int found = Qv_init_process(kAccessRegName, 0, nullptr, 'W', argv0);
  if (found == 1) return 1;
  if (found < 0) FaultLog(GszAppName, PW_err_msg);
  return 0;
}

PtWidget_t* AccessOpenWindow() {
  PtArg_t args[2];
  PhDim_t dim = {300, 130};
  PtSetArg(&args[0], Pt_ARG_DIM, &dim, 0);
  PtSetArg(&args[1], Pt_ARG_WINDOW_TITLE, "Вход в систему", 0);
  gWindow = PtCreateWidget(PtWindow, Pt_NO_PARENT, 2, args);
  if (!gWindow) return nullptr;
  ApSetName(gWindow, "Access");
  Make(PtLabel, gWindow, "UserLabel", 10, 12, 100, 24, "Пользователь");
  Make(PtText, gWindow, "User", 115, 12, 175, 24, "");
  Make(PtLabel, gWindow, "PasswordLabel", 10, 44, 100, 24, "Пароль");
  PtWidget_t* password = Make(PtText, gWindow, "Password", 115, 44, 175, 24, "");
  PtSetResource(password, Pt_ARG_TEXT_FLAGS, Pt_NOECHO, Pt_NOECHO);
  // No length limit on the fields: a longer name pasted would be cut silently into another
  // user's name; the login refuses it in words.
  const struct {
    const char* name;
    const char* text;
    int x;
    PtCallbackF_t activate;
  } buttons[] = {{"Login", "Вход", 10, Login},
                 {"Logout", "Выход", 105, Logout},
                 {"Cancel", "Отмена", 200, Cancel}};
  for (const auto& b : buttons)
    if (PtWidget_t* button = Make(PtButton, gWindow, b.name, b.x, 88, 90, 28, b.text))
      PtAddCallback(button, Pt_CB_ACTIVATE, b.activate, nullptr);
  PtDialogButtons(gWindow, ApGetWidgetPtr(gWindow, "Login"), ApGetWidgetPtr(gWindow, "Cancel"));
  PtRealizeWidget(gWindow);
  // A second start while the window is open (the button pressed again, the window hidden
  // behind others) brings this one to the front.
  if (Qv_registration_chid() >= 0) Qv_add_channel_input(WakeUp, nullptr);
  return gWindow;
}
