// Dialog texts and the suite's menus: reading the installation's dialog files, splicing the
// files a text names into it, building pop-up and cascading menus, menu bars and menu buttons
// from a text, and popping a menu up at the pointer until the operator chooses.
//
// A dialog text is a list of items separated by ';'. An item is a label (one '&' before its
// accelerator character), then in any order '|' tag, '^' attributes ('~' disabled), '#' font
// (for this item and every later one) and '!' a spare value (read and ignored). "-" is a
// separator; "label@(text)" a cascade with a sub-menu (parentheses nest); "label@name" names a
// dialog file that DvlDialExpEmb splices in as "label@(file text);". '<' title '>' at the start
// of a text is the menu's title ('#' inside it: the title's font). CR and LF end a part.
//
// Texts are CP866 as the files and the server hold them; the widgets show UTF-8. An item's tag
// (or, without one, its label) is kept with its NUL as the item's user data, unchanged.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/widgets.h"

// The font of the items built, "helv12" until a "#" font or DvlDoDialog changes it.
constexpr int DVL_DIAL_FONT_MAX = 32;
extern char DvlGszDefDialFont[DVL_DIAL_FONT_MAX + 1];

// Includes nest at most this deep, and a text grows by them to at most this many characters (no
// dialog file holds more).
constexpr int DVL_DIAL_MAX_DEPTH = 16;
constexpr int DVL_DIAL_MAX_TEXT = 65534;

// The text of a dialog file as a new string (free it), or null when the file cannot be read or
// is empty. A name beginning with '.' or '/' is used as it stands, any other is looked for as
// ../Dial/<program>/<name> (../Dial/<name> when the program has no name) from the working
// directory; ".dial" is appended when the path holds none. Line ends are dropped (lines join
// with nothing between them) and so is one ';' at the very end. A text longer than
// DVL_DIAL_MAX_TEXT, or nested deeper than QV_DIAL_MAX_MENU_DEPTH, is refused (null) and said in
// the fault log.
char* DvlLoadDialog(const char* name);

// Splices the dialog files that "@name" references in text name (a heap string) into it.
// Returns text, or a new heap string when something was spliced (text is then freed). A
// reference whose file does not load, that is met again in its own chain of includes, that
// nests too deep or that would make the text too long stays as it is.
char* DvlDialExpEmb(char* text);

// 1 for ! # ( ) ; < > @ ^ | and NUL, else 0.
int DvlDialIsDelim(int c);
// Non-zero when the text holds '@'.
int DvlDialIsSubMenu(const char* text);

// One item of menu parent: a separator for the label "-", a cascade (PtMenuButton) when
// cascade is set, otherwise a PtLabel, disabled when attributes hold '~'. The '&' is taken out
// of the label in place. font and spare are not read (the font is DvlGszDefDialFont). Null for
// a null label.
PtWidget_t* DvlDialAddItem(PtWidget_t* parent, char* label, const char* tag, const char* font,
                           const char* spare, const char* attributes,
                           const PtCallback_t* callback, int cascade);

// A PtMenu under parent with the items of text, which is cut in place; the walk ends at the
// text's end or at a ')' of its outer level. callback (may be null) is the items' activate
// callback; a sub-menu opens from its cascade, a top-level menu at its position.
PtWidget_t* DvlCreateMenu(PtWidget_t* parent, char* text, const PtCallback_t* callback,
                          int submenu, int unused = 0);

// Pops a menu of text (cut in place) up at the pointer and waits for the choice. font (null:
// "helv12") is the items' first font. The chosen item's tag, in a buffer the next menu
// overwrites, or null when the menu closed without a choice. title is not read.
const char* DvlDoDialog(PtWidget_t* parent, const char* title, const char* font, char* text);
// The same for a dialog text or "@" and a dialog file name; includes are spliced in.
const char* DvlDialogMenu(PtWidget_t* parent, const char* title, const char* font,
                          const char* text);
// Pops a menu of texts (CP866) up at the pointer and waits for the choice, as DvlDoDialog does,
// but each text is one item, shown and chosen whole: names that the server or the operator gave
// (users, servers) may hold any of the dialog syntax's characters (";" "|" "&" "@" "(" ")" ...),
// which a dialog text would take as parts of the menu. font (null: "helv12") is the items'
// font. The index of the text chosen, or -1 when the menu closed without a choice or there is
// nothing to choose.
int DvlChooseText(PtWidget_t* parent, const char* font, const std::vector<std::string>& texts);
// The menu of the user groups of server (null: the default); the chosen group's access level
// as a decimal text, or null. shown (none: as the server names them) gives the text each
// group's name is shown as; the levels stay the server's.
const char* DvlInitAccessMenu(PtWidget_t* parent, const char* title, const char* font,
                              const char* server, std::string (*shown)(const char* name) = nullptr);

// A callback of a menu button: builds its menu from the button's user data ("@" and a dialog
// file name, or "(" and a dialog text), its items activating the button's first Pt_CB_MENU
// callback, and shows it; the menu of the previous call goes. 0, or 2 when the user data names
// no list that loads.
int DvlInitDialogMenu(PtWidget_t* button, void* data = nullptr, PtCallbackInfo_t* info = nullptr);

// A menu-bar button under parent: label without its '&' (taken as the accelerator), font when
// given, the activate callback (may be null), and its tag (or label) with its NUL as user data.
// Null for a null label.
PtWidget_t* DvlDialAddMenuButton(PtWidget_t* parent, const char* label, const char* tag,
                                 const char* font, const PtCallback_t* callback);
// Menu-bar buttons of the items of text (cut in place; "|" tag and "#" font are read). Returns
// parent.
PtWidget_t* DvlCreateSimpleMenu(PtWidget_t* parent, char* text, const PtCallback_t* callback);
// A callback of a container (a menu bar): its buttons from its user data (a text, or "@" and a
// dialog file name), each activating the container's first Pt_CB_ACTIVATE callback; then the
// container is realized. 0, or 2 when the dialog file does not load.
int DvlInitMenuBar(PtWidget_t* container, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
