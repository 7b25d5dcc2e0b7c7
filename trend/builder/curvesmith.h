// CurveSmith, the trend builder: one trend definition of the trend root's Formats directory
// edited in a window that shows its page as the viewer will, without data; its start-up, the
// main window with its pop-up menu and pointer events, the plot page format dialog and the
// track info dialog.
#pragma once

#include <string>

#include "trend/common/textlimit.h"

#include <cstddef>
#include <cstdint>

#include "toolkit/qvargs.h"
#include "toolkit/qvdbsel.h"
#include "trend/engine/trend.h"

struct PtWidget;
struct PtCallbackInfo_t;

// ---- Options and process state --------------------------------------------------------------------
constexpr int CURVESMITH_OPTIONS = 13;
extern ClArg cl_args[CURVESMITH_OPTIONS];
extern char TrendName[49];
// The directory TrendName lies in: where the trend was opened from or last saved to (Formats
// or a directory below it); empty for a trend that came from Formats at start-up or is new.
// Save writes back there.
extern char TrendDir[256];
extern int New;
extern short TrendPosX, TrendPosY, TrendSizeW, TrendSizeH;
extern char SrvrPattern[256], GrpPattern[256], RTypePattern[256], RecPattern[256];
extern PtWidget* TrendWindow;
extern PtWidget* PlotParentWidget;
extern PtWidget* TrendPopupMenu;
// The menu bar across the top of the window, over the page: the pop-up menu's actions under one
// button, in sight from the start, so that the window reads as the trend's editor and not as a
// trend whose data are lost. The window's canvas is the page and the bar above it; the plot's
// width and height stay the page's, the size CurveWatch's window shows.
extern PtWidget* TrendMenuBar;
constexpr int TREND_MENU_BAR_HEIGHT = 30;
// The page (the plot's size and page area, the drawing widget) and the bar fitted to the
// window's canvas as it stands.
void fit_page_to_window();
// The window cannot be made smaller than its bar's button whole over a page of the least size the
// trend format dialog takes (a window smaller now grows to it).
PhDim_t least_trend_window_size();
void keep_trend_window_least_size();
extern unsigned long PlotRegionID;
extern short ScrnWidth, ScrnHeight, VConsole;
// Puts every option and the window state back to the defaults (tests start up more than once).
void reset_curvesmith_options();

// ---- Start-up -------------------------------------------------------------------------------------
// Moves the regular files of an older flat trend root into <root>/Formats, all but LastTrendFile
// and SnapshotDir; directories stay. A file that cannot move (one of its name already in
// Formats among them) stays in the root, with "<program>: <text 26112>" on standard output.
// 0, or -1 when Formats cannot be made (PW_err_msg).
int migrate_flat_trend_root(const char* root);
// Moves the file from to the path to, never over a file already there: 0, or -1 with text
// 26112 (both paths and the reason) in PW_err_msg and the file left where it was.
int move_without_replacing(const char* from, const char* to);
// The start-up before the main window opens. 0; -1 after "<program>: <text>" on standard output;
// -2 for a user without the right to build trends (logged in FaultLog, nothing printed).
int init_trends(int argc, char** argv);
// The main window (module trends_window) set up, its drawing and menu: the program's window.
PtWidget* open_trend_window();
int setup_trend_pict(PtWidget* window, void* data, PtCallbackInfo_t* info);
int trend_init_drawing(PtWidget* window, void* data, PtCallbackInfo_t* info);
int trend_window_events(PtWidget* window, void* data, PtCallbackInfo_t* info);
int trend_raw_event_cb(PtWidget* widget, void* data, PtCallbackInfo_t* info);
int trend_menu_button_cb(PtWidget* widget, void* data, PtCallbackInfo_t* info);
// The pop-up menu's item callback; the item's tag names the action.
int file_popup_menu_cb(PtWidget* widget, void* data, PtCallbackInfo_t* info);
// Lays the page out for the window and fits every clock half's time scale to the half's
// retrieve window, as the viewer's retrieval would, without reading data: the page as the viewer
// shows it, empty.
void lay_out_page();
// The window's title shows the trend's name as CurveSmith's, so that it is told apart from
// CurveWatch's window on the same trend at the same place; the name is CP866, or NULL for the
// trend open. Also sets the window's frame as the plot's flags say.
void show_trend_window_title(const char* name);
// The trend holds work not saved: every dialog's Apply marks it, saving, opening and New clear
// it. New, Open, Quit and the window's close ask first whether to save it.
void mark_trend_changed();
extern bool TrendChanged;
// A copy of the trend as it stands, kept for a dialog that changes the trend as it is edited:
// put back when the dialog is left unapplied, the trend is as it was, byte for byte. The copy
// is the trend's file form in a file of its own; "" when none could be made (PW_err_msg says why).
std::string keep_trend_copy();
// The trend of the copy made current again, laid out and drawn in the window as it was; the
// copy is removed. False, the trend left as it stands and the reason told in a box over the
// window, when it cannot be read back. Neither touches the name of the last trend.
bool put_back_trend_copy(const std::string& copy);
void drop_trend_copy(const std::string& copy);
// The time scale of each half of graph whose independent point is the clock, fitted to the
// half's retrieve window (the graph laid out first).
void fit_time_scales(GraphRec* graph);
// Whether the time scale of the half is one fit_time_scales fits: the half plots against the
// clock and has a retrieve window.
bool time_scale_fitted(const GraphRec* graph, int half);
// The menu action of a tag ("NEW", "OPEN", "SAVE", "SAVEAS", "PPAGE", "TRAKS", ...).
void trend_menu_action(const char* tag);
// The program: its exit status.
int curvesmith_main(int argc, char** argv);

// ---- Plot page format dialog ------------------------------------------------------------------------
// The page format chosen (0-4), -1 cancelled or closed (or the dialog already open), -2 when the
// picture cannot be read or lacks a widget (PW_err_msg). Writes back rate, font index and
// description only on a result of 0 or more.
int disp_plot_page_format_dial(PtWidget* parent, const char* picture, const char* title,
                               const PhPoint_t* position, int format, double* rate,
                               const char* rate_label, int16_t* font_index, char* description,
                               int edit_mode);

// ---- Track info dialog -------------------------------------------------------------------------------
struct TeditLine {
  DbSelectInfo links[5];
  int16_t states[5];
  int16_t changed[5];
};
struct TrakEditRec {
  uint8_t flags;             // bit 0 auto legend, 1 legend on, 2 changes only, 3 min/max bars,
                             // 4 line fitting, 5 short description
  DbSelectInfo fields[4];
  int16_t field_states[4];   // 1 assigned, -2 unassigned
  int16_t field_changed[4];
  DbSelectInfo results[11];
  int16_t result_states[11];
  int16_t result_changed[11];
  double user_x;
  TeditLine lines[3];
  int16_t number;
  uint32_t colour;
  int16_t type;
  int16_t line_style;
  char symbol[49];
  int16_t label_count;
  int16_t axis;              // 1-based axis number, 0 none
  char units[81];
  uint16_t data_type;
  uint16_t usages[4];
  ScalingInfo scalings[3];
  char legend[81];
  char generated_legend[81];
  char label[81];
  int16_t legend_font;
};
extern TrakEditRec Tedit[GRAPH_TRACKS];
extern TrakEditRec* ted_ptr[GRAPH_TRACKS];
extern int16_t TrakTextFont;
extern PtWidget* TrakInfoWindow;

void set_tedit_data(int track, int mode);
void get_tedit_data(int track);
// The track's legend from its edit record once the record is written: with the legend shown,
// the record's legend when it is generated or the track has a point, else text 26011 with the
// track's number.
void generate_trak_legend(TrakRec* track, QvField* field, const TrakEditRec* record);
void update_tedit_data_from_attached_data(TrakEditRec* record, int mode);
int assign_trak_attached_data(int slot, int mode, PtWidget* button, TrakEditRec* record);
PtWidget* find_trak_info_widget(int track, int item);
void update_trak_info_widgets(int track, int item);
// Opens the track info dialog over parent (NULL: the trend window); NULL when it is open already
// or cannot be made.
PtWidget* open_trak_info_dialog(PtWidget* parent);
int trak_dial_setup(PtWidget* window, void* data, PtCallbackInfo_t* info);
int trak_dial_apply(PtWidget* widget, void* data, PtCallbackInfo_t* info);
int trak_dial_cancel(PtWidget* widget, void* data, PtCallbackInfo_t* info);

// ---- Scaling pictures ------------------------------------------------------------------------------
// The pictures scaling_num and scaling_rt edit one ScalingInfo, reached through the pointer the
// pane that shows them holds as its user data.
// Shows in pane the picture for *scaling (scaling_rt for a time scaling, else scaling_num), with
// its texts and callbacks; retitle (may be NULL) runs after a change of the scale type (the track
// more dialog regenerates its legend, the axis format dialog its title). held (may be NULL) names
// the fields (SCALE_W_INVERTED, SCALE_W_MIN, SCALE_W_MAX) whose value the trend sets itself for
// the scaling as it stands: those are shown as in force and cannot be typed.
void disp_scaling_picture(PtWidget* pane, ScalingInfo* scaling, void (*retitle)(),
                          bool (*held)(const ScalingInfo& scaling, int which) = nullptr);
// The scaling the pane shows, NULL when none.
ScalingInfo* scaling_of_pane(PtWidget* pane);
// Picture fields by number: type, method, inverted, precision, minimum, maximum, range.
enum { SCALE_W_TYPE, SCALE_W_METHOD, SCALE_W_INVERTED, SCALE_W_PRECISION, SCALE_W_MIN,
       SCALE_W_MAX, SCALE_W_RANGE, SCALE_W_COUNT };
// The field of the picture in pane (nscale_ or rtscale_ by the scaling's time flag).
PtWidget* find_scaling_widget(PtWidget* pane, int which);
// Refreshes one field (which 0 to 6) or all (which outside) from the scaling; units (CP866, may be
// NULL) are the numeric fields' suffix.
void update_scaling_widgets(PtWidget* pane, int which, const char* units);
// For Apply: false, told over window with the field given the focus, when the minimum or the
// maximum of a time scaling in pane holds a text that is no time (its value is the last time
// the field held while it was typed); true otherwise.
bool scaling_times_readable(PtWidget* pane, PtWidget* window);
// For Apply: a fixed scale whose maximum, as the pane shows it, is not above its minimum told
// over window (text 26146) with the maximum focused, false: the trend would draw a range of its
// own, not the one typed. True otherwise (a time that is no time is scaling_times_readable's).
bool scaling_limits_ordered(PtWidget* pane, PtWidget* window);
// For Apply: the scale type and method the pane shows taken (dial_choice_taken); false when
// one of them names no item (told, the item held shown again).
bool scaling_choices_taken(PtWidget* pane);
int scale_method_cb(PtWidget* widget, void* data, PtCallbackInfo_t* info);
int scale_type_cb(PtWidget* widget, void* data, PtCallbackInfo_t* info);
int scale_inverted_cb(PtWidget* widget, void* data, PtCallbackInfo_t* info);
int scale_min_cb(PtWidget* widget, void* data, PtCallbackInfo_t* info);
int scale_max_cb(PtWidget* widget, void* data, PtCallbackInfo_t* info);
int scale_range_cb(PtWidget* widget, void* data, PtCallbackInfo_t* info);
int scale_precision_cb(PtWidget* widget, void* data, PtCallbackInfo_t* info);

// A text as the widgets hold it (UTF-8) into one of the trend's texts of size bytes: cut between
// characters, never inside one (a Cyrillic letter takes two bytes).
void copy_widget_text(char* dst, size_t size, const char* utf8);
// A point's values transformed as the scale type draws them, with the display width the
// transformed values take, as opening the trend sets it.
void transform_field(QvField* field, int scale_type);

// The numeric fields of container show their texts before their values with a blank between.
void space_numeric_prefixes(PtWidget* container);

// ---- Dialog-list combo boxes -------------------------------------------------------------------------
// A list file of the builder's Dial directory (the default root's, then the run directory's):
// true with its path, false when neither has it (PW_err_msg says why).
bool builder_dial_path(const char* name, char* path, int size);
// Shows in a combo box whose user data names a list file the item numbered number (selected in
// its list); a missing file prints its error text and leaves the box as it was.
void show_dial_item(PtWidget* combo, int number);
// The number of the item of the combo box's list file whose text is the text selected (a final
// selection, chosen from the list or typed): 1 with *number set. *number holds, on the call, the
// item the work holds: a text naming no item is told in a box over the box's window (text 26147,
// or 29580 for a sign without a CP866 code), the item held shown again, 0. 0 also for a missing
// list file (its error text printed).
int selected_dial_item(PtWidget* combo, PtCallbackInfo_t* info, int* number);
// For Apply: the item the combo box shows (typed, perhaps, without a selection) taken into
// *number, true; a text naming no item told as above, the item held (*number) shown again and
// the box given the focus, false. True with *number unchanged when the list file is missing.
bool dial_choice_taken(PtWidget* combo, int* number);

// ---- Track more dialog -------------------------------------------------------------------------------
// One track's less common settings, edited in a copy of its track info record; Apply writes the
// copy back into that record (the trend changes only when the track info dialog applies).
extern TrakEditRec Tmp_ted;
extern TrakEditRec* TED_ptr;             // the copy
extern TrakEditRec* TED_ptr_original;    // the record it came from
extern PtWidget* TrakMoreWindow;
// Opens the dialog on a copy of record over parent (the track info window), or re-targets the
// open one (its unapplied copy dropped). The window, NULL when it cannot be made.
PtWidget* disp_trak_more_dialog(PtWidget* button, PtWidget* parent, TrakEditRec* record);
// Closes the dialog (and those it opened) when it is open; the copy is dropped.
void close_trak_more_dialog();
// Refreshes widget which (0 to 21), or all when which is negative or above 21.
void update_trak_more_info_widgets(int which);
// Assigns (mode 1, through the point chooser) or unassigns (mode 0) field slot 1 or 2 of record;
// the chooser's result, 1 when it did not run.
int assign_trak_data_item(int slot, int mode, PtWidget* button, TrakEditRec* record);
// Regenerates the copy's legend from its data point ("<record>, <units>", or the description).
void update_trak_legend();
int trak_more_setup(PtWidget* window, void* data, PtCallbackInfo_t* info);
int trak_more_apply(PtWidget* widget, void* data, PtCallbackInfo_t* info);
int trak_more_cancel(PtWidget* widget, void* data, PtCallbackInfo_t* info);

// ---- Fitted lines and line parameters dialogs -------------------------------------------------------
// The database links of a track's line fitting: the fitted lines dialog edits a copy of the track
// more copy (its result links and user x value), the line parameters dialog a copy of one line's
// block of that; each Apply writes its copy one level up.
namespace fitted {
extern TrakEditRec Tmp_ted;
extern TrakEditRec* TED_ptr;
extern TrakEditRec* TED_ptr_original;
}  // namespace fitted
extern TeditLine Tmp_led;
extern TeditLine* LED_ptr;
extern TeditLine* LED_ptr_original;
extern int CurrLineNdx;
extern PtWidget* FittedLinesWindow;
extern PtWidget* LineParamsWindow;
// Open (or re-target) the dialogs on a copy of record or of a line block; 1.
int disp_fitted_lines_dialog(PtWidget* button, PtWidget* parent, TrakEditRec* record);
int disp_line_params_dialog(PtWidget* button, PtWidget* parent, int line, TeditLine* block);
void close_fitted_lines_dialog();
void close_line_params_dialog();
// Edits a line link (line 0 to 2, link 0 to 4) of the line parameters copy, else a result link
// (0 to 10) of the fitted lines copy, through the point chooser: its result, 0 for other numbers.
int assign_fl_data_item(int line, int link, PtWidget* button);
// A link on its button: "<server> <group> <type letter> <record>", or text 25012.
void update_assignment_button_text(PtWidget* button, int state, const DbSelectInfo* selection);
// The window manager's close of a dialog window calls close (the dialog's cancel).
void close_on_wm_close(PtWidget* window, void (*close)());
// Where a chooser opened from a button goes: the button's position plus its parent's.
PhPoint_t chooser_position(PtWidget* button);
// The point chooser over button for one link (filter: the record types left out): reset
// unassigns, apply assigns; *changed is set when the link changed. The chooser's result.
int choose_db_link(PtWidget* button, unsigned flags, const char* filter, DbSelectInfo* selection,
                   int16_t* state, int16_t* changed);
