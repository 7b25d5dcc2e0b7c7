// Start-up of every suite program and the small widget helpers its window code calls: the check
// of the environment with the attachment to the default server, one-line resource setters, the
// widget texts from numbered messages named in the widgets' user data, a date and time label
// and two modal message boxes.
//
// The process-wide names the start-up fills belong to the client library: GszAppName
// (client/faultlog.h), _GszDefServer, GszServer (client/serverlist.h), GstDbRec
// (client/transport.h), GuAccessLevel and GszUserName (client/access.h).
#pragma once

#include <cstdint>
#include <string>

#include "client/access.h"
#include "platform/gui/widgets.h"

// Checks SRVRNAME, SRVRLIST, CONFPATH and MVRPATH in this order, sets the program name (a name
// longer than 30 characters is cut in the caller's string), the default and current server,
// attaches to the default server and reads the user's access level. Returns 1; on any failure
// the program ends: -1 .. -4 for the first missing variable (with a question box and a system
// error log line), -1 when the attachment fails (text 28004 in the system error log).
int DvlAppInit(char* name);

// Asked to end by a signal (the launcher's shutdown sends SIGTERM, the session's end SIGHUP), the
// program ends as when its window's frame is closed: an editor asks there for its unsaved work
// (save, do not save, or stay) instead of being ended with the work lost. The close waits while
// a dialog or question of the program is open (it works on the program's data), and a signal
// that comes while the close's own question stands asks nothing more. Without the window the
// program ends at once, as without this call. The program is registered as DvlAsksAtItsEnd
// does. 0, or -1 when the signals could not be taken.
int DvlCloseOnSignal(PtWidget_t* window);
// Registers the program among those that ask about their unsaved work at their end, under
// the name "<kDvlAskingAtEnd>/<pid>" on its node: the launcher's shutdown asks every program
// so registered on its node to end and waits for it, whoever started it (the launcher, another
// program, a terminal). The name goes with the process. DvlCloseOnSignal registers the program;
// one that takes the end signal its own way calls this. 0, or -1 when it cannot be registered.
constexpr char kDvlAskingAtEnd[] = "DVLASKING";
int DvlAsksAtItsEnd();
// Whether the window's close under way is the one a signal asked for (the launcher ending the
// suite): a program that would ask "close?" with nothing unsaved ends without asking then.
bool DvlClosingOnSignal();

// ---- resource setters (those marked null-safe ignore a null widget) ----
void DvlResetCursor(PtWidget_t* widget);                  // plain pointer; null-safe
void DvlSetWaitCursor(PtWidget_t* widget);                // wait cursor; null-safe
void DvlSetIntNumber(PtWidget_t* widget, int number);     // numeric value; null-safe
void DvlSetColor(PtWidget_t* widget, PgColor_t colour);   // foreground colour; null-safe
int DvlChangeIndexColor(PtWidget_t* widget, PgColor_t colour);  // needs a widget; 0
// Sets (state non-zero) or clears the widget's Pt_SET flag; null-safe.
void DvlSetState(PtWidget_t* widget, int state);
void DvlSetFromFlag(PtWidget_t* widget, unsigned long value, unsigned long mask);
// The widget's text; nothing for a null text. 0.
int DvlChangeText(PtWidget_t* widget, const char* text);
// The widget's text := the current user's name (GszUserName). 0.
int DvlShowUserName(PtWidget_t* widget);
int _DvlShowUserName(PtWidget_t* widget);
// Frees what *pointer holds, if anything, and sets it to null.
void DvlFree(void** pointer);
template <typename T>
inline void DvlFree(T** pointer) {
  DvlFree(reinterpret_cast<void**>(pointer));
}
// The screen size in pixels as two 16-bit values, width first. 0, or -1 when the console
// cannot be queried.
int PhotonScreenSize(int16_t size[2]);
// The character after the first "&" of the text, or null.
const char* DvlFindAccelKey(const char* text);

// ---- texts from message numbers ----
// A CP866 text (messages, server texts) in the UTF-8 the widgets show; "" for null.
std::string DvlUtf8(const char* cp866);
// The text of message number in UTF-8; "" when none can be had.
std::string DvlMsgUtf8(int number);
// Gives a file selector (PtFileSel) the directory it shows and, when tree_root is not null, the
// directory it may go up to, both as the system holds paths (CP866, as the paths functions
// give them, or UTF-8, as a chooser or the installation's own path may hold them: "é", "—"):
// the selector takes UTF-8, and a CP866 path with Cyrillic letters would list nothing. The one
// way a program gives a selector a directory.
void DvlFileSelDirectory(PtWidget_t* selector, const char* dir, const char* tree_root);
// The text of message number (CP866), or the program's own words (given in UTF-8, returned
// in CP866) when it cannot be had (no answer, no such text, an empty one): the texts come from
// the server, which may be the lost one.
std::string DvlMsgOr(int number, const char* own);
// Why a request to the server failed, in words (CP866), from the request's status: the server
// not reached, the record locked by another program, a directory of day files or a day's file
// that the server's reader could not read and why, or the server's refusal with its status.
// The program's own words stand in for a text the server (which may be the one lost) cannot give.
std::string DvlServerReason(int status);
// Why the server's reader could not read a directory of day files or a day's file, in words
// (CP866), when the status tells it (missing, not of its kind, not readable, a read error); ""
// for any other status. DvlServerReason gives the same words for these statuses.
std::string DvlDayFileReason(int status);
// How a user level is shown (CP866): the name of the server's user group of that level, or,
// when no group of that level has a name (none, an empty name, the server not answering), the
// level's number: an empty text would not tell such a level from another.
std::string DvlUserGroupText(const char* server, int level);
// The standard names the installation's files give (a field of a record description, a user
// group), CP866, shown in the user's language (CP866): "Value" as "Значение", "Viewer" as
// "Наблюдатель"; any other name as it stands. The stored name stays the key: only what is shown
// changes, so a name is looked up and written back as the files hold it.
std::string DvlFieldNameText(const char* name);
std::string DvlUserGroupNameText(const char* name);
// A menu text ("label|tag;label|tag;...") with each label shown through one of the two above,
// the menu's own characters in the words shown as their look-alikes (MenuItemText); the tags,
// which the choice is read from, unchanged.
std::string DvlShownMenuText(const char* menu, std::string (*shown)(const char* name));
// Why the last menu request failed (LastMenuFailed), in words (CP866): no rights when the
// server gave the request back unchanged (status 0), the cause when a list of day files found
// its directory missing or unreadable, the server's refusal with its status when it answered
// another, a name too long when nothing was sent, else the server not reached.
std::string DvlMenuFailure();
// Whether the last menu request that failed may be given by asking again: the server was not
// reached, was busy, or its reply came damaged. A refusal stands until the user changes.
bool DvlMenuRetry();
// Why an action a disable bit guards is refused when the user's disable bits could not be had on
// server (null: the default server) for the reason how (UserDisableBitsAM): text 28025 (the
// server did not give them: not reached, busy or refusing) or 28028 (the server holds no such
// user), or 28011 when alsoNotHeld names a server asked first that does not hold him either;
// with the user's name and the server(s), or the program's own words when the text cannot be
// had (CP866).
std::string DvlRightsUnreadText(const char* user, const char* server, DisableBitsRead how,
                                const char* alsoNotHeld = nullptr);
// That refusal told: its text in the system error log under program and in a box titled with
// program, modal over parent (may be null), with one button (text 29010) in font (may be null).
// The one way a program tells that rights it must check could not be read.
void DvlRefuseRightsUnread(PtWidget_t* parent, const char* program, const char* user,
                           const char* server, DisableBitsRead how, const char* font,
                           const char* alsoNotHeld = nullptr);
// Sets the widget's text (and colour) from the message named in its user data ("#" and a
// decimal number after any other text; nothing for user data beginning with a digit). Usable as
// a callback: the last two arguments are not read. 0.
int DvlInitText(PtWidget_t* widget, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
// DvlInitText on the container and every widget of its family, depth-first. 0.
int DvlInitContainerText(PtWidget_t* container);
// The strftime format of a date pattern (DD.MM.YYYY hh:mm:ss gives %d.%m.%Y %H:%M:%S); at most
// 31 characters, and never more than size bytes with the terminator. Returns out.
char* DvlMakeTimeFmtStr(const char* pattern, char* out, int size);
// Shows the current local date and time in a PtLabel, formatted by the date pattern of its user
// data, or of the message its user data numbers (which then replaces the user data). 0.
int DvlDateTime(PtWidget_t* label);

// ---- message boxes (modal, no parent, default button 1; font may be null) ----
// The text of message number with buttons labelled by messages (0: no such button; all three
// 0: one button "&OK"). The pressed button (1..3, by its place), 0 when the box was closed. A
// text that cannot be had is shown as its number and a line saying the text was not found; a
// button label that cannot be had, as its number.
int DvlDispMsgByNum(int number, const char* title, int button1, int button2, int button3,
                    const char* font);
// The same with the button labels given as texts (a null first label: "&OK"); a text that
// cannot be had (no answer, no such text, an empty one, the manager's or the server's mark of a
// missing one) is shown as its number and a line saying the text was not found.
int DvlDisplayMsg(int number, const char* title, const char* button1, const char* button2,
                  const char* button3, const char* font);
// A question always asked in words, modal over parent (null: none): the text of message number,
// or the program's own words (UTF-8) when it cannot be had (no answer, no such text, an empty
// one, the manager's or the server's mark of a missing one), with the buttons labelled by the
// given UTF-8 texts (a null first label: "&OK"). The pressed button (1..3, by its place), 0 when
// the box was put away (Escape, its close): never a question left unasked, whose missing answer
// would keep a window from closing. The one way a program asks a numbered question.
int DvlAskMsg(PtWidget_t* parent, int number, const char* own, const char* title,
              const char* button1, const char* button2, const char* button3, const char* font,
              int default_button = 1);
