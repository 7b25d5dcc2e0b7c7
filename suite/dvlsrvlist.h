// Lists and combo boxes filled from the menu strings of the database server (servers, groups,
// records, users) or from a dialog text, and the pop-up menu of the record types of a group.
//
// A list text is a ';'-separated menu string; only the labels are shown: a '|' tag is dropped
// with the rest of its item, CR, LF and '~' end a label, and a combo box leaves out the items
// that hold a '~' (the server list marks servers of unknown state so). Texts are CP866; the
// widgets show UTF-8.
#pragma once

#include <string>

#include "platform/gui/widgets.h"

// A combo box shows at most this many items at a time.
constexpr int DVL_LIST_MAX_VISIBLE = 20;

// Fills a PtList or PtComboBox with the labels of text; a combo box shows selected (may be
// null) as its text.
void DvlCreateList(PtWidget_t* widget, const char* text, const char* selected);
// Splits text in place into its labels (with skip, items holding '~' are left out). A new
// null-terminated array of pointers into text (free the array only), its length in *count; null
// without memory.
char** DvlListFromDialog(char* text, int* count, int skip);
// The number of ';' in text, plus one when it does not end with ';'; 0 for null.
int DvlHowManyDialogItems(const char* text);

// Callbacks of list widgets. Each returns 0, or 2: DvlInitDialogList when its "@" file does not
// load, the others when the program is not attached to its default server (after a message
// box).
// The list text of the widget's user data, or of the dialog file named after '@'; the first
// item shown selected.
int DvlInitDialogList(PtWidget_t* widget, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
// The records of a record type (0: 1) of a group; "NO RECORDS" when the server does not answer.
int DvlInitRecordList(PtWidget_t* widget, const char* server, const char* group, int type);
// The groups of a server, the current group (GszGroup) selected; an empty current group becomes
// the current server's first group.
int DvlInitGroupList(PtWidget_t* widget, const char* server);
// The servers of SRVRLIST, the current server (GszServer) selected; the widget's text from its
// user data first.
int DvlInitServerList(PtWidget_t* widget, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
// The server chosen or typed in a server combo box (UTF-8 item) made the default connection
// (SetPrimeServer; no active slot counts as a failure); server holds the server in force (CP866,
// size bytes) and gets the one chosen. A name that is no server's (a sign without a code, longer
// than a server name, no server located) is refused in a box over window (title, font; 29580,
// 28008 or 28192 naming it) and the server in force stays, attached again, else SRVRNAME's
// server. The selector (may be null) shows the server in force after.
// 1: the server in server is in force (the one chosen, or SRVRNAME's), its data to be shown;
// 0: refused, nothing changed; -1: no server can be had (server unchanged).
int DvlSelectServer(PtWidget_t* window, PtWidget_t* selector, const char* item, char* server,
                    int size, const char* title, const char* font);
// Whether a server name typed into a selector (CP866) may be a server's. One longer than a
// server name is none (cut, it would name another server): the selector shows current (CP866)
// again and message 28008 names the typed name in a box over window; false.
bool DvlTypedServerFits(PtWidget_t* window, PtWidget_t* selector, const char* typed,
                        const char* current, const char* title, const char* font);
// A server name typed into a selector (UTF-8) through the shared conversion of a typed text:
// true with its CP866 in *cp866. A name with a sign without a code (stored, it would be
// another name) or longer than a server name (cut, it would name another server) is none: the
// selector shows current (CP866) again, a box over window says why (message 29580, or 28008
// naming the typed name), *cp866 is left as it was; false.
bool DvlTypedServerName(PtWidget_t* window, PtWidget_t* selector, const char* typed,
                        const char* current, const char* title, const char* font,
                        std::string* cp866);
// The users of the current server (of the default server when GszServer is empty).
int DvlInitUserList(PtWidget_t* widget, void* data = nullptr, PtCallbackInfo_t* info = nullptr);

// Pops up the menu of the record types present in group of server (selector flag), with the
// system's type names (texts 30161-30166 for Numeric .. Telemetry). The chosen type number, or
// 255 when none was chosen or the types cannot be had. title is not read.
int DvlTypeMenu(PtWidget_t* parent, const char* title, const char* font, const char* server,
                const char* group, int flag);
