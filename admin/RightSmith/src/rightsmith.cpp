// RightSmith's window: the edited user record and the requests to the access manager.
#include "admin/RightSmith/rightsmith.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/DatabaseMsgHeader.h"
#include "client/faultlog.h"
#include "client/paths.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvldial.h"
#include "suite/dvlfont.h"
#include "suite/dvlnodesel.h"
#include "suite/dvlpaths.h"
#include "suite/dvlwindow.h"
#include "toolkit/qvmsg.h"

UserRecord GstUser = {};
int bNewUser = 0;
int bDataChanged = 0;
char GszRsServer[13] = "";
void (*GRsExit)(int status) = std::exit;

const RsDisableBit RsDisable[kRsDisableBits] = {
    {0x1, "Dis1"},       {0x2, "Dis2"},       {0x4, "Dis4"},       {0x8, "Dis8"},
    {0x80, "Dis80"},     {0x100, "Dis100"},   {0x200, "Dis200"},   {0x400, "Dis400"},
    {0x2000, "Dis2000"}, {0x4000, "Dis4000"}, {0x8000, "Dis8000"}, {0x80000000u, "Dis80000000"},
    {kRsScreenLoading, "Dis10000"}};

namespace {

constexpr int kFontRow = 18;
constexpr int kTextNoCode = 29580;  // a typed character without a CP866 code
constexpr int kTextTooLong = 29612;  // a typed text longer than its field (%s: its length)
constexpr int kTextNameSeparator = 29619;  // a ";" typed into a name
constexpr int kTextUnsaved = 29620;  // the unsaved-changes question
char gFont[20] = "";
PtWidget_t* gWindow = nullptr;
std::string gYes = "&Да", gNo = "&Нет";
bool gShowing = false;  // the widgets are being filled: their callbacks change nothing

// Every widget of a record but its name (DisplayUser shows the name too).
void ShowRecord(const UserRecord* r);
// The user's level by the name of its group, or its number when no group of that level has a
// name (or the server does not answer): shown empty, or with the name shown before, the level
// could not be told from another.
void ShowLevel(int level);

PtWidget_t* Find(const char* name) { return gWindow ? ApGetWidgetPtr(gWindow, name) : nullptr; }

[[noreturn]] void End(int status) {
  GRsExit(status);
  std::abort();
}

std::string Utf8(const char* cp866) { return DvlUtf8(cp866); }
std::string Text(int number) { return DvlMsgUtf8(number); }

void SetText(const char* name, const std::string& utf8) {
  if (PtWidget_t* w = Find(name)) PtSetResource(w, Pt_ARG_TEXT_STRING, utf8.c_str(), 0);
}

void SetToggle(const char* name, bool on) {
  if (PtWidget_t* w = Find(name)) PtSetResource(w, Pt_ARG_FLAGS, on ? Pt_SET : 0, Pt_SET);
}

bool Toggled(PtWidget_t* widget) { return PtWidgetFlags(widget) & Pt_SET; }

// The message's text in a box with one OK button.
void Box(const std::string& utf8) {
  PtAskQuestion(gWindow, GszAppName, utf8.c_str(), gFont[0] ? gFont : nullptr, "OK", nullptr,
                nullptr, 1);
}

// The level of the user in force at this node at the server being edited (the record of that
// user into *here when given).
int LevelAtServer(UserRecord* here = nullptr) {
  UserRecord current{};
  return CurrentAccessDataAM(here ? here : &current, GszRsServer);
}

// The server's refusal of the last access request, in words, in a box: the one reason that
// applies (no answer; the user in force at the node is no administrator; for a deletion, no
// such user; else the list could not be written). deleted: the user a deletion named.
void Refused(const char* deleted = nullptr) {
  char text[768];
  int number = 29627;
  if (LastAccessResultAM() == 0) number = 29625;
  else if (LevelAtServer() < kSuperUserLevel) number = 29624;
  else if (deleted && UserDataAM(deleted, GszRsServer) != 1) number = 29628;
  std::string reason = GetMsg(number, nullptr);
  QvFormatMsg(text, sizeof text, 29623, reason.c_str());
  Box(Utf8(text));
}

std::string NameOf(const UserRecord& r) {
  return std::string(r.name, strnlen(r.name, kUserNameSize - 1));
}

// The names of the server's user list, each whole: the server ends every name with ";", and a
// name may hold any other character, those a menu text gives a meaning to too.
std::vector<std::string> UserNames(const char* list) {
  std::vector<std::string> names;
  for (const char* p = list; p && *p;) {
    const char* end = strchr(p, ';');
    const size_t n = end ? size_t(end - p) : strlen(p);
    if (n) names.emplace_back(p, n);
    if (!end) break;
    p = end + 1;
  }
  return names;
}

// Whether the server's user list, with the edited record saved (changed) or the named user
// deleted, still holds an administrator, who may log in from every node, this one too. A list
// that cannot be had is not judged here: the request itself then fails and says so. A server
// without users answers the list refused (111): the first user saved is then the only one.
bool AdministratorRemains(const UserRecord* changed, const std::string& deleted) {
  char* users = UserListAM(1, GszRsServer);
  if (!users) {
    const bool noUsers = LastAccessResultAM() == 111;
    return !changed || !noUsers || changed->level >= kSuperUserLevel;
  }
  const std::vector<std::string> names = UserNames(users);
  free(users);
  bool found = changed && changed->level >= kSuperUserLevel;
  for (size_t i = 0; !found && i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name == deleted || (changed && name == NameOf(*changed))) continue;
    if (UserDataAM(name.c_str(), GszRsServer) == 1 && GstDbRec &&
        GstDbRec[offsetof(UserRecord, level)] >= kSuperUserLevel)
      found = true;
  }
  return found;
}

// The record the server holds for the user, into GstUser; false when unknown.
bool FetchUser(const char* name) {
  if (!UserDataAM(name, GszRsServer) || !GstDbRec) return false;
  DecodeUserRecord(GstDbRec, GstUser);
  GstUser.password[0] = '\0';
  return true;
}

// The user logged in at this node on the current server, into GstUser.
void FetchCurrentUser() {
  UserRecord current{};
  CurrentAccessDataAM(&current, GszRsServer);
  char name[kUserNameSize];
  snprintf(name, sizeof name, "%.*s", int(kUserNameSize - 1), current.name);
  if (!name[0] || !FetchUser(name)) {
    GstUser = current;
    GstUser.password[0] = '\0';
  }
}

// Saves the edited record and confirms it; a refusal is told and the record stays changed.
bool Save() {
  // The user in force at the node when the list changes must be an administrator: after a
  // logout or another login the change is refused before it is sent.
  if (LevelAtServer() < kSuperUserLevel) {
    Refused();
    return false;
  }
  if (!AdministratorRemains(&GstUser, std::string())) {
    Box(Text(29626));
    return false;
  }
  if (AddUserAM(&GstUser, GstUser.level, GszRsServer) != 1) {
    Refused();
    return false;
  }
  bNewUser = bDataChanged = 0;
  char text[512];
  QvFormatMsg(text, sizeof text, 29622, NameOf(GstUser).c_str());
  Box(Utf8(text));
  return true;
}

// The edits dropped at the answer no: whatever is chosen next (another user, or nothing; a
// server that refuses), the record shown is the one the server keeps (none for a new user).
void DropEdits() {
  char name[kUserNameSize];
  snprintf(name, sizeof name, "%.*s", int(kUserNameSize - 1), GstUser.name);
  if (!name[0] || !FetchUser(name)) GstUser = UserRecord{};
  bNewUser = bDataChanged = 0;
  DisplayUser(&GstUser);
}

// The unsaved-changes question; yes saves, no drops the work. False when the caller must not go
// on: the save was asked for and failed, or the box was put away (Escape, its close), which
// keeps the work as a cancel does. A messages file without the question's text (or with an
// empty one) gets it in these words: without a question there is no answer, and the window
// could never be left.
bool AskToSave() {
  if (!bNewUser && !bDataChanged) return true;
  switch (DvlAskMsg(gWindow, kTextUnsaved, "Данные пользователя изменены. Сохранить?", GszAppName,
                    gYes.c_str(), gNo.c_str(), nullptr, gFont)) {
    case 1: return Save();
    case 2: DropEdits(); return true;
    default: return false;
  }
}

// A typed name or password in CP866 into *cp866, whole: a character the server's CP866 texts
// have no code for (stored as other letters, a name no one could log in with as typed) or a
// text longer than its field (cut into another name) is refused with a box, the field as it
// was.
bool TakeTyped(const char* typed, size_t capacity, std::string* cp866) {
  switch (TypedTextToCp866(typed, capacity, cp866)) {
    case kTypedTextTaken: return true;
    case kTypedTextNoCode: Box(Text(kTextNoCode)); return false;
    case kTypedTextTooLong: {
      char text[512];
      QvFormatMsg(text, sizeof text, kTextTooLong, std::to_string(capacity - 1).c_str());
      Box(Utf8(text));
      return false;
    }
  }
  return false;
}

// The whole text a key or a paste would give a field (the layer's modify-verify callback
// carries it); null when there is none.
const char* VerifiedText(PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtTextCallback_t*>(info->cbdata) : nullptr;
  return cb ? cb->text : nullptr;
}

void Refuse(PtCallbackInfo_t* info) { static_cast<PtTextCallback_t*>(info->cbdata)->doit = 0; }

// A name is refused, with a box, before the field takes it, as the password is: the text and the
// caret then stay as they were and the next key goes where the refused one was typed. A name
// the server could not store as shown is refused, and so is one with ";", which ends a name in
// the server's user list: it would be listed as two names, neither of them this user.
int UserNameVerify(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  const char* typed = VerifiedText(info);
  if (gShowing || !typed) return Pt_CONTINUE;
  std::string name;
  if (!TakeTyped(typed, kUserNameSize, &name)) {
    Refuse(info);
  } else if (name.find(';') != std::string::npos) {
    Refuse(info);
    Box(Utf8(DvlMsgOr(kTextNameSeparator,
                      "Знак ; в имени пользователя недопустим: он разделяет имена в списке "
                      "пользователей").c_str()));
  }
  return Pt_CONTINUE;
}

// The name taken as the field shows it; the field itself is not written again, so the caret
// stays where the user types (written, it went to the end after every key).
int UserNameChanged(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  if (gShowing) return Pt_CONTINUE;
  std::string name;
  if (TypedTextToCp866(PtGetString(widget, Pt_ARG_TEXT_STRING), kUserNameSize, &name) !=
      kTypedTextTaken)
    return Pt_CONTINUE;  // refused before it was shown
  // The name of a user the server knows shows that user's record: a new, empty record under
  // it would replace the user at the next save.
  if (!name.empty() && FetchUser(name.c_str())) {
    bNewUser = bDataChanged = 0;
    ShowRecord(&GstUser);
    return Pt_CONTINUE;
  }
  GstUser = UserRecord{};
  memcpy(GstUser.name, name.data(), name.size());
  GstUser.level = 0;
  // A new user's logins reach the event list unless the engineer turns it off.
  GstUser.logEvents = 1;
  // A new user may log in at the node it is made on.
  int node = getnid();
  if (node >= 1 && node <= 256) GstUser.nodeBits[(node - 1) / 8] |= uint8_t(1u << ((node - 1) % 8));
  bDataChanged = 0;
  bNewUser = 1;
  ShowRecord(&GstUser);
  return Pt_CONTINUE;
}

int PasswordVerify(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  const char* typed = VerifiedText(info);
  std::string password;
  if (!gShowing && typed && !TakeTyped(typed, kUserPasswordSize, &password)) Refuse(info);
  return Pt_CONTINUE;
}

int PasswordChanged(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  if (gShowing) return Pt_CONTINUE;
  std::string password;
  if (TypedTextToCp866(PtGetString(widget, Pt_ARG_TEXT_STRING), kUserPasswordSize, &password) !=
      kTypedTextTaken)
    return Pt_CONTINUE;  // refused before it was shown
  memset(GstUser.password, 0, sizeof GstUser.password);
  memcpy(GstUser.password, password.data(), password.size());
  bDataChanged = 1;
  return Pt_CONTINUE;
}

int LogState(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  if (gShowing || Toggled(widget)) return Pt_CONTINUE;
  // The server logs out the user in force at this node, whoever the record names: the logout
  // is sent only when that is the user shown, and only while that user is an administrator.
  // One refused or not carried out is told, and the toggle shows the user logged in again.
  UserRecord here{};
  int level = LevelAtServer(&here);
  bool shown = level >= kSuperUserLevel && NameOf(here) == NameOf(GstUser);
  if (level >= kSuperUserLevel && !shown) {
    char text[512];
    QvFormatMsg(text, sizeof text, 29629, NameOf(GstUser).c_str());
    Box(Utf8(text));
  } else if (!shown || !AccessAM(&GstUser, 101, &level, GszRsServer)) {
    Refused();
  } else {
    GstUser.loggedIn = 0;
    return Pt_CONTINUE;
  }
  SetToggle("State", true);
  return Pt_CONTINUE;
}

int EvLogChanged(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  if (gShowing) return Pt_CONTINUE;
  GstUser.logEvents = Toggled(widget) ? 1 : 0;
  bDataChanged = 1;
  return Pt_CONTINUE;
}

int DisableChanged(PtWidget_t* widget, void* data, PtCallbackInfo_t*) {
  if (gShowing) return Pt_CONTINUE;
  uint32_t bit = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
  if (Toggled(widget)) GstUser.functions |= bit;
  else GstUser.functions &= ~bit;
  bDataChanged = 1;
  return Pt_CONTINUE;
}

int WindowOp(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* event = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (event && event->event_f == Ph_WM_HELP) DovrelHelp("Developers Guide/rightsmith.html");
  if (event && event->event_f == Ph_WM_CLOSE) SaveOnExit();
  return Pt_CONTINUE;
}

// The level at the current server; below 240 the text 29656 in a box. Whether it suffices.
bool LevelSuffices() {
  if (CurrentAccessLevelAM() >= kSuperUserLevel) return true;
  Box(Text(29656));
  return false;
}

void InitDisp(PtWidget_t* window) {
  gWindow = window;
  char name[] = "RightSmith";
  DvlAppInit(name);
  snprintf(GszRsServer, sizeof GszRsServer, "%s", _GszDefServer);
  if (FontGetCoeff(gFont) > 1) FontArrangeWindowF(window, gFont, nullptr);
  gYes = Utf8(DvlMsgOr(29682, "&Да").c_str());
  gNo = Utf8(DvlMsgOr(29683, "&Нет").c_str());
  SetText("ServName", Utf8(GszRsServer));
  if (!LevelSuffices()) End(-1);
  FetchCurrentUser();
  bNewUser = bDataChanged = 0;
  DisplayUser(&GstUser);
}

int Realized(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  DvlInitContainerText(window);
  return Pt_CONTINUE;
}

}  // namespace

int InitRightSmith(int argc, char** argv) {
  GszAppName = "RightSmith";
  optind = 0;  // a full start of the parse (glibc), also for a second parse
  for (int c; (c = getopt(argc, argv, "O")) != -1;)
    if (c == 'O') FaultLog(GszAppName, "-O ignored: the rights need level 240");
  return GetSavedFontByNum(gFont, sizeof gFont, kFontRow) == 0 ? 0 : 2;
}

void DisplayUser(const UserRecord* r) {
  gShowing = true;
  char name[kUserNameSize];
  snprintf(name, sizeof name, "%.*s", int(kUserNameSize - 1), r->name);
  SetText("UserName", Utf8(name));
  // The caret at the name's end, counted in characters.
  if (PtWidget_t* w = Find("UserName"))
    PtSetResource(w, Pt_ARG_CURSOR_POSITION, PtTextCharacters(Utf8(name).c_str()), 0);
  gShowing = false;
  ShowRecord(r);
}

namespace {

void ShowLevel(int level) { SetText("UserGroup", Utf8(DvlUserGroupText(GszRsServer, level).c_str())); }

void ShowRecord(const UserRecord* r) {
  gShowing = true;
  // No stored password is shown: the field holds only what is typed for this record.
  char password[kUserPasswordSize];
  snprintf(password, sizeof password, "%.*s", int(kUserPasswordSize - 1), r->password);
  SetText("Password", Utf8(password));
  SetToggle("State", r->loggedIn != 0);
  SetToggle("EvLog", r->logEvents != 0);
  for (const RsDisableBit& d : RsDisable) SetToggle(d.widget, (r->functions & d.bit) != 0);
  ShowLevel(r->level);
  time_t login = r->lastLogin;
  char when[64] = "";
  if (login) {
    ctime_r(&login, when);
    when[strcspn(when, "\n")] = '\0';
  }
  SetText("LastLog", when);
  SetText("CurrNode", std::to_string(r->node));
  gShowing = false;
}

}  // namespace

int UserSelect(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  if (!AskToSave()) return Pt_CONTINUE;
  if (char* users = UserListAM(1, GszRsServer)) {
    // One item for each name, not a menu text joined from them: a name may hold characters a
    // menu text reads as its syntax (")" ends a sub-menu, "&" marks a key, "|" starts a tag,
    // "@" names a dialog file), which cut it or made other items of it.
    const std::vector<std::string> names = UserNames(users);
    free(users);
    const int chosen = DvlChooseText(widget ? widget : gWindow, gFont, names);
    if (chosen >= 0) FetchUser(names[size_t(chosen)].c_str());
  }
  bNewUser = bDataChanged = 0;
  DisplayUser(&GstUser);
  return Pt_CONTINUE;
}

int SaveUserData(PtWidget_t*, void*, PtCallbackInfo_t*) {
  Save();
  return Pt_CONTINUE;
}

int DeleteUser(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (!GstUser.name[0]) return Pt_CONTINUE;
  char name[kUserNameSize], text[512];
  snprintf(name, sizeof name, "%.*s", int(kUserNameSize - 1), GstUser.name);
  QvFormatMsg(text, sizeof text, 29621, name);
  std::string question = Utf8(text);
  // "No" is the default answer.
  if (PtAskQuestion(gWindow, GszAppName, question.c_str(), gFont[0] ? gFont : nullptr,
                    gYes.c_str(), gNo.c_str(), nullptr, 2) != 1)
    return Pt_CONTINUE;
  if (LevelAtServer() < kSuperUserLevel) {
    Refused();
    return Pt_CONTINUE;
  }
  if (!AdministratorRemains(nullptr, name)) {
    Box(Text(29626));
    return Pt_CONTINUE;
  }
  if (!DelUserAM(GstUser.name, GstUser.password, GszRsServer)) {
    Refused(name);
    return Pt_CONTINUE;
  }
  GstUser = UserRecord{};
  bNewUser = bDataChanged = 0;
  DisplayUser(&GstUser);
  return Pt_CONTINUE;
}

int SelectServer(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  char* servers = ServerMenu();
  if (!servers) return Pt_CONTINUE;
  const char* chosen = DvlDialogMenu(widget ? widget : gWindow, nullptr, gFont, servers);
  std::string server = chosen ? chosen : "";
  free(servers);
  if (server.empty() || server.size() >= sizeof GszRsServer) return Pt_CONTINUE;
  // The record shown is read anew from the server chosen (the same one too): unsaved work is
  // asked about first, and stays when its save fails.
  if (!AskToSave()) return Pt_CONTINUE;
  char previous[sizeof GszRsServer];
  snprintf(previous, sizeof previous, "%s", GszRsServer);
  snprintf(GszRsServer, sizeof GszRsServer, "%s", server.c_str());
  // The level at the chosen server: the change stands only for an administrator there.
  UserRecord current{};
  if (CurrentAccessDataAM(&current, GszRsServer) < kSuperUserLevel) {
    snprintf(GszRsServer, sizeof GszRsServer, "%s", previous);
    Box(Text(29656));
    CurrentAccessLevelAM();
    return Pt_CONTINUE;
  }
  SetText("ServName", Utf8(GszRsServer));
  FetchCurrentUser();
  bNewUser = bDataChanged = 0;
  DisplayUser(&GstUser);
  return Pt_CONTINUE;
}

int SelectUserGroup(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  int saved = GuAccessLevel;
  GuAccessLevel = kSuperUserLevel;  // every group is listed
  const char* tag = DvlInitAccessMenu(widget ? widget : gWindow, nullptr, gFont, GszRsServer);
  GuAccessLevel = saved;
  if (!tag) return Pt_CONTINUE;
  GstUser.level = static_cast<uint8_t>(atoi(tag));
  ShowLevel(GstUser.level);
  bDataChanged = 1;
  return Pt_CONTINUE;
}

int NodeSelect(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  static std::string title, cancel, apply;
  if (title.empty()) {
    title = GetMsg(29657, nullptr);
    cancel = GetMsg(29658, nullptr);
    apply = GetMsg(29659, nullptr);
  }
  int size = 0;
  if (FontGetSize(gFont, &size) != 0) return Pt_CONTINUE;
  char font[32];
  if (size >= 13 && size <= 18) FontMakeStrE(font, gFont, "b");
  else snprintf(font, sizeof font, "%s", size > 18 ? "helv18b" : "helv12b");
  PhPoint_t at{0, 0};
  const PhPoint_t* position = nullptr;
  if (info && info->event) {
    PhQueryCursor(1, &at);
    position = &at;
  }
  uint32_t bits[8];
  memcpy(bits, GstUser.nodeBits, sizeof bits);
  // Cancelled, or applied as they were, the nodes are no change: nothing to ask about later.
  if (DvlNodeSel(gWindow, title.c_str(), font, cancel.c_str(), apply.c_str(), bits, 0, 0xFF0000,
                 0xC0C0C0, 2, position) &&
      memcmp(GstUser.nodeBits, bits, sizeof bits) != 0) {
    memcpy(GstUser.nodeBits, bits, sizeof bits);
    bDataChanged = 1;
  }
  return Pt_CONTINUE;
}

int SaveOnExit(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (!AskToSave()) return Pt_CONTINUE;  // the changes stay for another try
  End(0);
}

PtWidget_t* RightSmithOpenWindow() {
  ApOpenEmbeddedDBase("RightSmith.wgtw");
  PtWidget_t* window = ApCreateModule("base", nullptr, nullptr);
  if (!window) return nullptr;
  InitDisp(window);
  const struct {
    const char* name;
    long reason;
    PtCallbackF_t f;
  } callbacks[] = {{"Select", Pt_CB_ACTIVATE, UserSelect},
                   {"Save", Pt_CB_ACTIVATE, SaveUserData},
                   {"Delete", Pt_CB_ACTIVATE, DeleteUser},
                   {"Server", Pt_CB_ACTIVATE, SelectServer},
                   {"UserName", Pt_CB_MODIFY_VERIFY, UserNameVerify},
                   {"UserName", Pt_CB_TEXT_CHANGED, UserNameChanged},
                   {"Password", Pt_CB_MODIFY_VERIFY, PasswordVerify},
                   {"Password", Pt_CB_TEXT_CHANGED, PasswordChanged},
                   {"State", Pt_CB_ACTIVATE, LogState},
                   {"EvLog", Pt_CB_ACTIVATE, EvLogChanged},
                   {"UserGroup", Pt_CB_ACTIVATE, SelectUserGroup},
                   {"NodeSel", Pt_CB_ACTIVATE, NodeSelect}};
  for (const auto& c : callbacks)
    if (PtWidget_t* w = Find(c.name)) PtAddCallback(w, c.reason, c.f, nullptr);
  for (const RsDisableBit& d : RsDisable) {
    PtWidget_t* w = Find(d.widget);
    if (!w) continue;
    if (d.bit == kRsScreenLoading)
      PtSetResource(w, Pt_ARG_FLAGS, Pt_GHOST | Pt_BLOCKED, Pt_GHOST | Pt_BLOCKED);
    else
      PtAddCallback(w, Pt_CB_ACTIVATE, DisableChanged, reinterpret_cast<void*>(uintptr_t{d.bit}));
  }
  if (PtWidget_t* w = Find("Password")) PtSetResource(w, Pt_ARG_TEXT_FLAGS, Pt_NOECHO, Pt_NOECHO);
  PtAddCallback(window, Pt_CB_REALIZED, Realized, nullptr);
  PtAddCallback(window, Pt_CB_WINDOW, WindowOp, nullptr);
  PtSetResource(window, Pt_ARG_WINDOW_MANAGED_FLAGS, 0, Ph_WM_CLOSE);
  PtSetResource(window, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_CLOSE | Ph_WM_HELP,
                Ph_WM_CLOSE | Ph_WM_HELP);
  // The launcher's shutdown ends the program as its frame's close does.
  DvlCloseOnSignal(window);
  DvlKeepWindowWhole(window);  // made small, the user's fields and rights were cut off
  PtRealizeWidget(window);
  return window;
}
