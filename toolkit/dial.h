// Dialog lists: the toolkit's text form of everything a user picks from, and the ".dial"
// files that hold them.
//
// Items are separated by ';'. An item is a text (one '&' before its accelerator letter),
// then in any order '|' tag, '^' attributes ('~' disabled), '#' font. "-" is a separator;
// "text@(list)" a sub-menu; "text@file" a sub-menu from a file (expanded to "text@(list)");
// '<' title '>' the menu's title; '!' drops the item. A list "@file" stands for the file's
// list. Names that do not begin with '.' or '/' are looked for as
// <root>/Dial/<program>/<name> with the roots PW_Root_Dir, PW_Run_Dir and "../".
#pragma once

// A dialog list: one NUL-terminated text.
typedef char DialList;

// Includes nest at most this deep and expand to at most this many characters.
constexpr int QV_DIAL_MAX_INCLUDE_DEPTH = 16;
constexpr int QV_DIAL_MAX_TEXT = 65534;
// Sub-menus nest at most this deep: a list read from a file nested deeper (includes expanded)
// is refused with message 25021, and the menu builder builds no sub-menu deeper.
constexpr int QV_DIAL_MAX_MENU_DEPTH = 32;

// 1 for the delimiters ! # ( ) ; < > @ ^ | and the terminator, else 0.
int QvDialIsDelim(int c);

// ---- Reading and expanding -------------------------------------------------------------------

// Reads a dialog file into buffer (size bytes), or into a new buffer the caller frees when
// buffer is NULL (size 0: the whole file, at most 65534 characters). Line breaks are dropped,
// and a final ';'. NULL with message 25000 when it cannot be opened.
char* load_dial_file_into_memory(char* buffer, int size, const char* name);

// Expands the includes ("@file") of an allocated text, which it may free and replace; dir is
// the directory of the including file or NULL. Returns the (new) text.
char* expand_embedded_dialog_files(const char* dir, char* text);

// Reads a dialog file and expands its includes. Returns dst (the text copied, at most dst_size
// characters; dst needs dst_size + 1 bytes; an empty list leaves it empty), or the allocated
// text when dst is NULL (the caller frees it); NULL when the file cannot be read, or (message
// 25021) when its sub-menus nest deeper than QV_DIAL_MAX_MENU_DEPTH. count (may be NULL)
// receives the number of items.
char* make_dial_list_from_file(char* dst, int dst_size, const char* name, short* count);

// ---- Counting and looking up (list: inline, or "@" and a file name) -------------------------

// Number of items: separators (sep, ';' when 0) plus one unless the text ends with one; 0 for
// NULL or empty; -1 when a list file cannot be read.
int dial_item_cnt(const char* list, int sep);

// Item at the 0-based index: its tag when want_tag and it has one, else its text; empty past
// the end. In a static 256-byte buffer overwritten by the next call.
char* get_dial_item_by_index(const char* list, int index, int want_tag);

// 1-based number of the first item whose text or tag (cut at '^') equals text; 0 when none.
// With is_array, list is an array (char**) of count texts compared whole.
int is_item_in_list(const void* list, const char* text, int sep, int is_array, int count);

// Finds the first item whose tag equals *tag (kind 'n'/'N': tag is an int*, compared with the
// item tag's decimal value; else a char* compared without regard to case) and copies its text
// into dst (at most len characters and a NUL; dst may be NULL). Item number, 0 when not found.
int get_dial_item_text2(const char* list, char* dst, const void* tag, int kind, int len);
// 1 when an item of the list has the tag as a menu built from it takes it (up to the item's
// attributes, font or title; a sub-menu's last without its closing ")"), else 0. The list is
// the menu's text as built (its includes read): one beginning with "@name" has an include that
// could not be read there, not a file to read.
int dial_menu_has_tag(const char* list, const char* tag);

// Finds the first item with a tag whose text equals text without regard to case and stores
// its tag in dst (kind 'n'/'N': an int; else at most len characters and a NUL). Item number,
// 0 when not found or dst is NULL.
int get_dial_item_tag2(const char* list, int sep, const char* text, void* dst, int kind, int len);

// The same two look-ups read straight from a file (no includes; exact comparisons). -1 when the
// file cannot be opened.
int get_dial_item_text(const char* path, char* dst, const void* tag, int kind, int len);
int get_dial_item_tag(const char* path, const char* text, void* dst, int kind, int len);

// Reads a file of items "text|number":
//   'X' copies the text (at most 255 characters; texts[0] needs 256 bytes) of the item whose tag
//       is *number into texts[0]; 1 found, 0 not;
//   'T' stores in *number the tag of the first item whose text begins with texts[0]; 1 or 0;
//   'A' texts has *number slots, all NULL: each item with a tag 0..*number-1 gets an allocated
//       copy of its text in slot [tag]; returns how many, -1 (message 7005) for a tag given twice.
// -1 (message 7004) when the file cannot be opened.
int get_dial_item(const char* path, char** texts, int* number, int mode);

// ---- Filtering, building and sorting ---------------------------------------------------------

// Name filter by comma-separated patterns "+SEP1_,-_MEAS,+GLOBALS": 1 include, 0 exclude, -1
// for a NULL or empty name.
int include_this_one(const char* name, const char* patterns);

// Copies into dst (size bytes) the items of list (split at sep, ';' when 0; or an array
// (char**) of count texts) whose text include_this_one accepts, each followed by sep. Returns
// the number kept.
int filter_dial_list(char* dst, int size, const void* list, const char* patterns, int sep,
                     int is_array, int count);

// Makes a list in dst (size bytes) from texts: an array (char**) when is_array, else one block
// of consecutive NUL-terminated texts; it ends at a NULL, an empty text or a text beginning with
// stop. Texts are numbered from first_number; an accepted text adds at most 31 characters, then
// "|<number>" when count > 0, then ';'. With count > 0 the text numbered count ends the list,
// bare. Returns the next number. (unused is kept for the callers' argument order.)
int make_dial_from_list(char* dst, int size, const void* texts, const char* patterns, int unused,
                        int stop, int count, int first_number, int is_array);

// Sorts the items in place by text, or by tag when on_tag; with with_tags the tags travel with
// their items, else the whole item is the key. 1 sorted, 0 when count <= 0 or the list is empty.
int QvSortDialList(char* list, int with_tags, int on_tag, int count);

// ---- Writing and line reading ----------------------------------------------------------------

// Writes every non-empty text as a line "text;", the last slot bare. Returns the number written,
// 0 with message 25001 when the file cannot be written.
int Qv_write_list_to_dial_file(const char* path, char** texts, int count);

// Frees and clears texts[0..max-1], then stores a copy of every non-empty line of the file, cut
// at '|', else '^', else ';'. count receives the number stored. NULL (message 25001) when the
// file cannot be opened.
char** Qv_build_list_from_dial_file(const char* path, char** texts, int* count, int max);
