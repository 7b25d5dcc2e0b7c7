// Menus from the server: groups, record types of a group, records of a type, fields of a record
// type, history and event files, user groups and record-type names (requests 25-28, 67, 81,
// 112, 150), returned as new strings; and the small functions that count, pick and sort the
// items of such a menu string ("item;" or "item|tag;" each, as in dialog lists).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A text (CP866: a point's description, a state's or a user group's name) as the label of a
// menu item: the list's own characters would cut the item short, lose its tag or start a
// sub-menu, a title, a font or an attribute, or take the letter after it as the item's key; each
// becomes a look-alike ('(' '<' as '[', ')' '>' as ']', ';' as ',', '|' as '/', '&' as '+', '#' as
// the number sign, '!' '@' '^' and line breaks as spaces).
std::string MenuItemText(const char* text);

// ---- The menu request: header size 104, no data part -------------------------------------

constexpr std::size_t MENU_REQUEST_SIZE = 104;
constexpr std::size_t MENU_OFF_NAME = 16;      // 81 bytes: group name, or field-kind letters
constexpr std::size_t MENU_NAME_SIZE = 81;     // at most 80 characters and a NUL
constexpr std::size_t MENU_OFF_TYPE = 97;      // u8 record type
constexpr std::size_t MENU_OFF_SELECTOR = 98;  // i16: 255 all, other values filter
constexpr std::size_t MENU_OFF_LEVEL = 100;    // u8 access level of the user
constexpr std::size_t MENU_REPLY_OFFSET = 16;  // the reply's menu
constexpr int MENU_SELECT_ALL = 255;

struct MenuRequest {
  char name[MENU_NAME_SIZE];
  std::uint8_t type;
  std::int16_t selector;
  std::uint8_t level;
};
// Writes the request's own fields (bytes 16-103) into msg; reads them back.
void EncodeMenuRequest(const MenuRequest& request, std::uint8_t* msg);
void DecodeMenuRequest(const std::uint8_t* msg, MenuRequest& request);

// ---- Menu requests: a new string (free it), or NULL on any failure -------------------------
// server NULL: the default server. The user's level (GuAccessLevel) goes with every request.

char* GroupMenu(const char* server, int selector);
// NULL without sending for a group name above 80 characters (a failure, LastMenuStatus
// DB_RESULT_NAME_TOO_LONG).
char* RecordMenu(const char* server, const char* group, int recordType, int selector);
char* RecordTypeMenu(const char* server, const char* group, int selector);
// kinds: field-kind letters that filter the fields (NULL or "" all); cut to 80 in place. The
// default server is tried when the named one cannot be located.
char* RecordFieldMenu(const char* server, int recordType, int selector, char* kinds);
// These four drop the default connection mark (_GnServerPid := -1) on a failed send.
char* HistFileMenu(const char* server);
char* EvFileMenu(const char* server);
char* UserGroupMenu(const char* server);
char* RecordTypeName(const char* server, int recordType);
// Whether the last of the menu requests above failed (the server not located, the send failed,
// a failure status or a reply not taken): a NULL menu without it is an empty menu.
bool LastMenuFailed();
// How the last of them ended: the status the server answered with (DB_STATUS_DONE for a menu
// given; 0 when it gave back the request unchanged, as for a user below the menu's level), or,
// when the server did not answer, DB_RESULT_NOT_LOCATED or DB_RESULT_SEND_FAILED;
// DB_RESULT_NAME_TOO_LONG when nothing was sent for the name's length.
int LastMenuStatus();

// The reply in the request buffer as a new string: NULL when the status is not 1, the data
// length is 0 or memory fails. The data length is taken no further than the bytes received.
char* AllocAndReturnMenu();

// ---- Items -------------------------------------------------------------------------------
// Item and tag texts come in one static buffer of 81 bytes, overwritten by the next call of
// either; longer texts are cut to 80 characters.

// Number of ";" in the menu; 0 for NULL or "".
int MenuItemCount(const char* menu);
// Item n (from 0): the text after the n-th ";" up to ";", "|" or the end; NULL for a NULL
// menu or too few items.
char* GetMenuItem(const char* menu, int n);
// Tag n (from 0) of the whole string: the text after the (n+1)-th "|" up to ";", "|" or the
// end; NULL for a NULL menu or too few "|".
char* GetMenuTag(const char* menu, int n);
// Length of the item text at text, up to ";", "|" or the end.
int ItemLen(const char* text);
// Sorts the items in place (strcmp order; runs of ";" count as one, so empty items go) and
// writes each followed by ";". Never writes past the input's NUL: when the sorted list would
// be longer (an input without a closing ";"), the list is left as it was and NULL is returned.
// Returns the list; NULL for NULL or no memory.
char* SortDialList(char* list);

// Existence tests; 0 at once while the process has no default connection.
int GroupExists(const char* server, const char* name);
int GroupsExist(const char* server);
int RecordsExist(const char* server, const char* group, int recordType);
