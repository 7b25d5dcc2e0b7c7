// Text arrays between dialog lists and list widgets, filling PtComboBox and PtList widgets,
// the tag of the selected item, a text among numbered messages, and recently-used lists.
//
// Texts in arrays, dialog lists and the caller's buffers are data (CP866); the widgets get them
// as UTF-8.
#pragma once

struct PtWidget;
typedef struct PtWidget PtWidget_t;

// An array of heap copies of the list's items (inline, or "@" and a file), each cut at its
// '|' (attributes and font parts stay), at most max items; count (may be NULL) receives the
// number. NULL for a NULL or empty list (count 0), for an unreadable file (count untouched),
// or when memory runs out (message 8004 in PW_err_msg). Free with free_cptr_array.
char** make_ptr_array_from_dial(const char* list, short* count, int max);
// Frees the non-NULL texts among the first count entries and the array; nothing for NULL.
void free_cptr_array(char** array, int count);
// With an empty text, copies entry *index (0-based) into text (which must have room for it)
// and returns 1 (0 when there is no such entry). Otherwise searches the first *index entries
// for an equal text: 1 with its position in *index, 0 when absent.
int locate_item_in_cptr_array(char** array, char* text, short* index);
// base + the 0-based position of the first of the texts first_msg .. first_msg + count - 1
// that equals text; base when none does or the text is empty.
int get_list_ndx_from_msgmgr(const char* text, int base, int first_msg, int count);

// The most characters of an item copied into UpdateListWidgetList's sel_text.
constexpr int QV_LIST_SEL_TEXT_MAX = 255;

// Fills a PtList or PtComboBox: list is a dialog list when is_dial, else an array (char**) of
// count texts. sel_text (may be NULL; room for QV_LIST_SEL_TEXT_MAX characters and a NUL)
// holds the text to select and receives the selected text; sel_index (may be NULL) the
// 1-based position in and out; rows, when non-zero, the most rows shown. A combo box shows
// the selected item. Returns the number of items, 0 for an empty list, -1 on error.
int UpdateListWidgetList(PtWidget_t* widget, const void* list, int is_dial, short count,
                         char* sel_text, short* sel_index, int rows);

// The tag of the selected item of a combo box or list: sel_text (or, when NULL or empty, the
// widget's text) looked up with get_dial_item_tag2 (kind, len as there) in the dialog file
// named by the widget's user data ('@'), in directory dir (NULL: the program's Dial
// directory); a dir naming a ".dial" file is used itself. Item number, 0 when not found, -1
// on error.
int GetListWidgetsSelItemTag(PtWidget_t* widget, const char* sel_text, const char* dir,
                             void* tag, int kind, int len);

// Adds a copy of text to a recently-used list of max entries (count in use, entries beyond it
// NULL): an equal text already in it is moved to the front (to_front; returns 1) or left
// where it is (returns its 1-based position). A new text goes to the front (returns 1) or
// into the last counted slot (returns count); a full list drops its last entry. 0 for an
// empty text or a NULL list.
int Qv_add_item_to_list(char** list, short* count, int max, const char* text, short to_front);
