// Menus built from dialog lists: pop-up menus that report the chosen item's tag, the drop-down
// menu of a menu button, the buttons of a menu bar, and items found again by their tags.
//
// Every item carries its tag (or, without one, its text) as user data; a pop-up reports that
// value. Lists are data (CP866); the menus show them as UTF-8.
#pragma once

struct PtWidget;
typedef struct PtWidget PtWidget_t;
struct PtCallbackInfo_t;
typedef int (*PtCallbackF_t)(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);

// The result of the running pop-up menu.
struct QvListSelInfo {
  char chosen;      // 1 when an item was chosen
  short done;       // 0 while the menu is up, 1 after an item was activated, -1 closed
  char text[256];   // the chosen item's user data
};
extern QvListSelInfo ListSelInfo;
// The user data of the item last activated in a menu of the default item callback.
extern char TagSelected[256];
// The current item font: set by each menu as it starts, changed by every '#' font part.
extern char DefDialFont[81];
// The menu last built by QvInitDialogMenu.
extern PtWidget_t* _wpDialogMenu;

// Builds a PtMenu under parent from an expanded list, which is cut up in place. callback NULL:
// the default item callback QvCBDialogMenu with ListSelInfo (reset). data is given to any
// other callback. A sub-menu carries the current item font on; a top-level menu starts with
// font (or "TextFont10") and is positioned at once.
PtWidget_t* QvCreateMenu(PtWidget_t* parent, char* list, PtCallbackF_t callback, int is_submenu,
                         const char* title, const char* font, int item_flag, void* data = nullptr);
// One item of a menu: a separator for "-", a sub-menu button (holding no menu yet) when
// is_submenu, else a label; attributes with '~' give a disabled item. NULL for a NULL text.
PtWidget_t* QvDialAddItem(PtWidget_t* menu, const char* text, const char* tag, const char* font,
                          int unused, const char* attributes, PtCallbackF_t callback,
                          int is_submenu, int item_flag, void* data = nullptr);

// Pop-up menus, run modally: the chosen item's user data (in ListSelInfo, overwritten by the
// next menu), or NULL when the menu was dismissed, an item "CANCEL" was chosen, or another
// pop-up is up already.
// list: an expanded dialog list (copied).
char* QvDoDialog(PtWidget_t* parent, const char* title, const char* font, const char* list);
// list: an inline list, or '@' and a file whose includes are expanded relative to its directory.
char* QvDialogMenu(PtWidget_t* parent, const char* title, const char* font, const char* list);
// An already built menu (built with the default item callback), moved under parent when given.
char* QvDisplayDialogMenu(PtWidget_t* parent, int unused1, int unused2, PtWidget_t* menu);

// The drop-down menu of a menu button from its user data: a list in parentheses, or '@' and a
// dialog file, at the start or after a label. Items call the button's first menu callback
// (2016) and use its font. 0 (also without user data), or 2 when the user data holds no menu.
int QvInitDialogMenu(PtWidget_t* widget);
// The buttons of a menu bar from its user data (an inline list, or '@' and a dialog file); each
// calls the bar's own first activate callback. 0, or 2 when the file cannot be read.
int QvInitMenuBar(PtWidget_t* widget);
// One menu button per item of list (';', '|' tag, '#' font; a line break ends an item's text,
// ')' or the end ends the list). Returns bar.
PtWidget_t* QvCreateSimpleMenu(PtWidget_t* bar, char* list, PtCallbackF_t callback, int flag,
                               void* data = nullptr);
PtWidget_t* QvDialAddMenuButton(PtWidget_t* bar, const char* text, const char* tag,
                                const char* font, PtCallbackF_t callback, int unused, int flag,
                                void* data = nullptr);

// An item whose tag names a command that takes no value of its window, "EXIT" or "HELP" (Exit
// asks the program's own question about unsaved work, as the window's close does), runs while a
// number field there shows a text it does not take; every other command is refused there in
// words (PtMenuItemLeavesValues). Every builder of menu items from lists marks its items so.
void QvMarkItemLeavingValues(PtWidget_t* item, const char* tag);

// The item callbacks of pop-up menus. Both return 0.
int QvCBDialogMenu(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int QvCBDialogClose(PtWidget_t* widget = nullptr, void* data = nullptr,
                    PtCallbackInfo_t* info = nullptr);

// The first descendant of container with a tag equal to *tag: its user data's '|' part, or
// its whole user data when that has no marker. numeric: tag is an int, compared with numeric
// tags and with plain user data beginning with a digit; else a text. NULL when none, or when
// container is not a container.
PtWidget_t* QvFindTaggedItem(PtWidget_t* container, const void* tag, int numeric);
// Finds the item, enables or disables it, and gives it new_text (CP866) when non-empty.
PtWidget_t* QvChangeMenuItem(PtWidget_t* menu, const void* tag, int numeric, int enable,
                             const char* new_text);
// Finds the widget and sets its flags to value under mask, and its text when non-empty.
PtWidget_t* QvChangeTaggedItem(PtWidget_t* container, const void* tag, int numeric, long value,
                               long mask, const char* new_text);
