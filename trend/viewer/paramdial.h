// CurveWatch's axis and track parameter dialogs: one axis of the current graph (intervals,
// scaling, title, colours) and, from it, the axis' current track (point, units, type, line,
// colour, symbol, legend, fitted lines). Both are modal, edit copies and write back on Apply.
#pragma once

#include "toolkit/qvdbsel.h"
#include "trend/engine/trend.h"

struct PtWidget;
struct PtCallbackInfo_t;
typedef struct ApDBase ApDBase_t;

struct ParamDialEntry {
  const char* name;
  PtWidget* widget;
};

// ---- The axis dialog ----------------------------------------------------------------------------
constexpr int AXIS_DIAL_WIDGETS = 36;
namespace axis_dial {
extern ParamDialEntry DialW[AXIS_DIAL_WIDGETS];
extern TrakRec TempTrak;        // the axis' current track, all zero without one
extern char TempUnits[81];      // the units of the axis' field
extern DbSelectInfo TempDBSel;  // the track's point when the dialog opened
extern char NewDBRecDef[DBREC_STRING_SIZE];  // the point the track dialog may choose
extern int DialActive;
}  // namespace axis_dial

// 1 shown and closed (Apply or Cancel), 0 a dialog already open or no axis of that number in
// the current graph, -1 a picture cannot be loaded (PW_err_msg). pos NULL: at the pointer.
int disp_axis_parms_dial(PtWidget* parent, const char* title, const PhPoint_t* pos,
                         int axis_number);
// The scaling picture of a time or other scale into group; 1, or 0 (PW_err_msg).
int draw_scaling_picture(PtWidget* group, int time_scale);
void update_axis_dialog(AxisRec* axis, TrakRec* track);
void read_axis_dialog(AxisRec* axis);
int axis_window_cb(PtWidget*, void*, PtCallbackInfo_t*);
int axis_apply_cb(PtWidget*, void*, PtCallbackInfo_t*);
int axis_cancel_cb(PtWidget*, void*, PtCallbackInfo_t*);
int axis_done_cb(PtWidget*, void*, PtCallbackInfo_t*);
int trak_info_button_cb(PtWidget*, void*, PtCallbackInfo_t*);
int scale_type_cb(PtWidget*, void*, PtCallbackInfo_t*);
int scale_method_cb(PtWidget*, void*, PtCallbackInfo_t*);
int auto_title_cb(PtWidget*, void*, PtCallbackInfo_t*);
int auto_colors_cb(PtWidget*, void*, PtCallbackInfo_t*);
int color_select_cb(PtWidget*, void*, PtCallbackInfo_t*);

// ---- The track dialog ---------------------------------------------------------------------------
constexpr int TRAK_DIAL_WIDGETS = 25;
namespace trak_dial {
extern ParamDialEntry DialW[TRAK_DIAL_WIDGETS];
extern int TrakNum;  // track number + 1
extern int DialActive;
}  // namespace trak_dial

// 1 Apply (track, units (81 bytes) and designation (DBREC_STRING_SIZE bytes: a point's
// designation whole) updated), 0 Cancel, close, a dialog
// already open or no track; -1 the picture cannot be loaded (PW_err_msg). track NULL: track
// index (0-based) of the current graph. mode: how the point may be changed (0 not, 1 a list,
// 2 the point chooser, 3 asked).
int disp_trak_parms_dial(PtWidget* parent, const char* title, const PhPoint_t* pos,
                         TrakRec* track, int index, char* units, char* designation, int mode);
int trak_window_cb(PtWidget*, void*, PtCallbackInfo_t*);
int trak_apply_cb(PtWidget*, void*, PtCallbackInfo_t*);
int trak_cancel_cb(PtWidget*, void*, PtCallbackInfo_t*);
int trak_dassign_cb(PtWidget*, void*, PtCallbackInfo_t*);
int trak_line_style_cb(PtWidget*, void*, PtCallbackInfo_t*);
int trak_color_cb(PtWidget*, void*, PtCallbackInfo_t*);
int line_style_menu_cb(PtWidget*, void*, PtCallbackInfo_t*);
int trak_point_symbol_cb(PtWidget*, void*, PtCallbackInfo_t*);

// ---- What both use ------------------------------------------------------------------------------
// The dialog-list file named by a widget's user data ("@") in the installation's Dial directory
// into path (512 bytes); 1 found, 0 not (PW_err_msg printed, path built anyway), -1 no name.
int param_dial_path(PtWidget* widget, char* path);
// A combo box filled from its dialog-list file showing the item numbered code; 1 found, else 0.
int param_combo_show(PtWidget* combo, int code);
// The number of the item whose whole text a combo box shows, -1 when its file has no such item
// (a part of an item's text, another spelling, a sign without a CP866 code).
int param_combo_code(PtWidget* combo);
// Whether the text in a combo box that can be typed names no item of its file: then told in a
// box over window (26147 naming the text, 29580 for a sign without a CP866 code) and the combo
// given the focus, for the dialog to stay open with it.
bool param_combo_refused(PtWidget* combo, PtWidget* window);
// A dialog's picture in the installation's Pict directory, opened; NULL with message 25000 in
// PW_err_msg (printed) when it cannot be.
ApDBase_t* param_open_picture(const char* name);
// The dialog window of the picture under parent at pos (NULL: the picture's), closed by the
// window manager through window_cb; NULL when the picture has no such window.
PtWidget* param_create_window(ApDBase_t* db, const char* name, PtWidget* parent,
                              const PhPoint_t* pos,
                              int (*window_cb)(PtWidget*, void*, PtCallbackInfo_t*));
// Blocks parent with the wait cursor (the old one in *cursor), places and shows the window
// (at the pointer without pos) and runs events until *active is cleared.
void param_run_modal(PtWidget* window, PtWidget* parent, const PhPoint_t* pos, int* active,
                     unsigned short* cursor);
// Ghosts and blocks a widget, or enables it (blocked only: the text kept readable).
void param_ghost(PtWidget* widget, bool on);
void param_block(PtWidget* widget, bool on);
