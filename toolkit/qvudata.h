// Widget user data: the marker text a window picture's widget carries in place of texts,
// and the initialisation of widgets from it.
//
// User data begins with one of four markers, each at most once, in any order:
//   '#' number   the message number of the widget's text
//   '@' file     the dialog-list file whose items fill a combo box
//   '[' text ']' a text for the program's own use
//   '|' tag      the widget's tag: decimal, "0x" and hexadecimal, or a word
// Each part runs from its marker to the next of # @ [ ] | or the end (at most 512 characters).
// Example: #25100@units|7 is text 25100, list file units and tag 7.
#pragma once

struct PtWidget;
typedef struct PtWidget PtWidget_t;
struct PtCallbackInfo_t;

// The record type letters: a type's position in it is the record type (N 1 ... T 5).
extern const char rec_type_mnem[];

// Decodes text, or the widget's user data when text is NULL. marker '#' gives a pointer to
// the message number (int), '@' the file name, '[' the bracketed text, '|' a pointer to the
// numeric tag (int) for a tag beginning with a digit or "0x" (hexadecimal when more follows),
// else the tag text. NULL when there is no text, it does not begin with a marker, lacks the
// marker or the part is empty, and for any other marker. The results live in static storage
// that the next call overwrites.
void* QvDecodeUserData(PtWidget_t* widget, const char* text, int marker);

// Puts the widget's text (its message number's text in the current language, with the
// message's attribute as colour), accelerator and list items in place; also the fixed labels
// of file and print selectors. Returns 0; the last two arguments let it serve as a callback.
int QvInitWidget(PtWidget_t* widget, void* unused = nullptr, PtCallbackInfo_t* info = nullptr);
// QvInitWidget on a container (a window too) with user data and on each descendant with user
// data, in family order; nothing for other widgets. Returns 1.
int QvInitContainerWidgets(PtWidget_t* widget);
// The 19 labels of a print selector from texts 25275 to 25293. Returns 0.
int QvInitPrintSelectWidget(PtWidget_t* widget);

// Gives a button (or label) its text (CP866) as QvInitWidget gives a numbered text: the '&'
// removed, the letter after it the accelerator and a hot key of the window. Nothing for NULL.
void QvSetAccelText(PtWidget_t* widget, const char* text);

// The accelerator letter of a label: the character after its first '&' (a pointer into the
// label), NULL when there is none.
const char* QvFindAccel(const char* label);

// Splits a database point specification "server group type record [qualifier]" (white space
// between; names at most 12 characters) into the caller's 13-byte buffers. The qualifier,
// when present, becomes an int: for accumulators (type 4) and type 5 with more than three
// characters its position among their qualifier texts (0 when absent), else its first three
// characters packed as (c1 << 16) | (c2 << 8) | c3. Returns the record type 1-5, or 0 with
// message 25507 (a malformed specification) or 25508 (an unknown type letter).
int QvDecodeDBSpecString(const char* spec, int unused, char* server, char* group, char* type,
                         char* record, int* qualifier);
