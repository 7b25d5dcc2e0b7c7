// Small dialogs built from the window pictures of the installation's Pict directory (the print
// dialog of the trends, the progress window, one-line text entry), picture modules placed in a
// container, and the message box of a fatal problem.
//
// A dialog runs one at a time of each kind; while it is open its parent is blocked and shows
// the wait cursor. Modal dialogs return 1 when applied, 0 when cancelled (Cancel, Escape, the
// window manager's close) or when one of the kind is open already, -1 when the picture cannot
// be loaded or a widget not created (the reason, text 25000, in PW_err_msg).
#pragma once

#include <cstdint>

#include "platform/gui/geometry.h"

struct PtWidget;
typedef struct PtWidget PtWidget_t;
struct PtCallbackInfo_t;
struct PpPrintContext_t;
typedef int (*PtCallbackF_t)(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);

// Print settings: the print context (made on first use) and three options of the page.
struct PrintInfo {
  PpPrintContext_t* pc;
  uint16_t resize;      // the trend resized to the page
  uint16_t white_bkgd;  // printed on a white background
  uint16_t border;      // with a border
};
// The process's print settings, used when a caller gives none.
extern PrintInfo PrtInfo;

// The print dialog over parent: printer and output of the context, and the options. info NULL
// means PrtInfo. Applied: the choices are in info (and its context).
int disp_print_info_dial(PtWidget_t* parent, const char* title, const PhPoint_t* position,
                         PrintInfo* info);

// Shows the progress window and returns at once (0; also when one is shown already; -1 on
// failure). The bar goes from minimum to maximum and shows value with suffix after it.
// picture NULL or "": "Qvprogress_window.wgtd". Placed at position, else centred on parent,
// else at the last pointer press. The parent stays blocked until the window closes.
int disp_progress_dial(PtWidget_t* parent, const char* picture, const char* title,
                       const PhPoint_t* position, int value, const char* suffix, int minimum,
                       int maximum, const char* label);
// With close non-zero, closes the progress window (the parent unblocked); otherwise sets the
// value and, when given, the label. Nothing when no window is shown; returns close then, else 0.
int update_progress_dial(int ignored, int value, const char* label, short close);

// Edits text (CP866, room for maxlen characters and a terminator) in a one-line entry.
// maxlen outside 1..300 counts as 300. Applied (Apply or Enter): the edited text is copied
// back. picture NULL or "": "Qvtext_window.wgtd".
int Qvdisp_text_dial(PtWidget_t* parent, const char* picture, const char* title,
                     const PhPoint_t* position, char* text, short maxlen);
// Callbacks of the entry: activation (Enter, or leaving it after a change) copies its text
// into the buffer given as data; Enter also applies. text_changed_cb copies on each change
// (reason Pt_CB_TEXT_CHANGED); it is for programs to attach.
int text_activate_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int text_changed_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);

// Replaces the container's contents by the picture module of that name and gives it the user
// data (length bytes; none when data or length is 0). Nothing for a NULL container.
void QvDispPicture(PtWidget_t* container, const char* module, const void* data, int length);

// A window "Warning" with text and one button whose activation calls callback (with the
// window as data). Never returns: the callback ends the program.
[[noreturn]] void MsgBox(PtCallbackF_t callback, const char* text, const char* button_text);
