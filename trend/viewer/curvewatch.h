// CurveWatch, the trend viewer: one trend definition of the trend root's Formats directory in a
// window of its own or in a region of another program's window, live or from history, or
// printed once to a file. Its options, configuration, retrieve windows from the command line,
// the window with its drawing, the online switch and timer, and the start-up.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/qvargs.h"
#include "trend/engine/trend.h"

struct PtWidget;
struct PtCallbackInfo_t;

// ---- Options (the option table cl_args, 38 entries) --------------------------------------------
constexpr int CURVEWATCH_OPTIONS = 38;
extern ClArg cl_args[CURVEWATCH_OPTIONS];
extern char TrendName[49];
extern int AbsPositioning, ResizeTrend, MenuBar, NoPopupMenu, TrackDataChangeAllowed;
extern long TrendParentRid;
extern short TrendPosX, TrendPosY, TrendSizeW, TrendSizeH;
extern int AllowOnlineOperation, RemoteControlled, ParentPID, OneOnly, FlagRightButton;
extern char StartStr[2][30], StopStr[2][30];
extern double PlotSpan[2];
extern int RoundConst;
extern char PointServer[81];
extern unsigned short PointIndexOption;  // -i, handed to the engine's PointIndex
// The directory below Formats that the trend on screen was opened from or saved to ("" for
// Formats itself): Save writes back there, never over a trend of the same name in Formats.
extern std::string TrendSubDir;
// The console the viewer runs on: its size and number (800, 600 and 0 when it cannot be asked).
extern short ScrnWidth, ScrnHeight, VConsole;
// Puts every option back to its default (tests run start-up more than once).
void reset_curvewatch_options();

// ---- Configuration ------------------------------------------------------------------------------
// Removes leading and trailing blanks in place; returns text.
char* strip(char* text);
// The value of key in section of the file into value (size bytes). 0; -1 the file cannot be
// read (err: errno); -2 the section is missing or a header lacks "]" (err: the line); -3 the key
// is missing; -4 the key has no value or one of size characters or more (err: the line).
int app_cfg_parse(const char* path, const char* section, const char* key, char* value, int size,
                  int* err);
// ScrollKeySize and FlagRightButton from section "Trends" of <conf>/System/AppConfig.txt.
void def_add_trend_options();

// ---- Retrieve windows -----------------------------------------------------------------------------
// The options of half (0 lower/left, 1 upper/right) applied to rtrv (NULL: the trend's default
// window, half 0). 1, or 0 with the reason in PW_err_msg.
int update_rtrv_params_from_args(RtrvParams* rtrv, int half);
void set_default_rtrv_vals(RtrvParams* rtrv);
// 1, or 0 with the reason in PW_err_msg when the interval is too small.
int set_rtrv_list_vals(RtrvParams* rtrv, int mode);
// 1 valid, 0 only the start of a start-only window checked, -1 invalid (PW_err_msg).
int check_rtrv_params(RtrvParams* rtrv, int checks, int list_mode, double lower, double upper);
// The window moved to end at stop, its span kept (900 s or 100 when it has none).
void set_rtrv_from_stop_val(RtrvParams* rtrv, double stop);

// ---- Window, drawing and the online mode -------------------------------------------------------------
extern PtWidget* TrendWindow;
extern PtWidget* PlotParentWidget;
PtWidget* create_trend_window(const PhArea_t* area);
// The trend window's area from the options and the plot record, which takes it: the position
// of -X and -Y (else the stored one), with -z the outer size of -W and -H less the window frame
// (else the stored canvas size); the position is taken on the visible console unless -a.
PhArea_t trend_window_area(PlotRec* plot);
// Moves the trend's window and every graph half's window to end at now (the online windows).
void end_rtrv_windows_at(double now);
PtWidget* create_trend_draw_region(PtWidget* window);
// The trend window cannot be made smaller than the page on which its axes' values stand apart
// (a window smaller now grows to it); kept again for each trend shown in it.
void keep_trend_window_least_size();
PtWidget* create_online_offline_button(PtWidget* parent, int x, int y);
PtWidget* create_right_button(PtWidget* parent, int x, int y);
void switch_online_offline(int on);
// Annotations are edited offline: annotate mode ends in every graph (pointer, on/off button and
// menu as when its menu item ends it).
void end_annotation_mode();
// Online operation ended (timer stopped, menu and button offline) without reading the history
// again: for callers that read and draw the trend themselves next.
void stop_online_operation();
// The online update timer's period in milliseconds: OnlineUpdateRate held between 1 ms and the
// longest period the timer takes (an option, a trend file or the retrieval dialog may give any
// number: it never wraps round to a short one), 250 when it is not a number.
unsigned long online_timer_period();
int online_offline_cb(PtWidget* widget, void* data, PtCallbackInfo_t* info);
// The drawing widget's events: the online timer, draw events, pointer presses and releases
// (zoom, cursor, annotation and fitted-line drags, the axis, track and graph menus, the
// right-button emulation) and the drags they start.
int trend_raw_event_cb(PtWidget* widget, void* data, PtCallbackInfo_t* info);
// Reads <trend root>/Formats/<index>; 1 when it was read.
int chk_trend_file(int index);

// ---- The pop-up menu --------------------------------------------------------------------------------
extern PtWidget* TrendPopupMenu;
extern int redraw_mc;  // the off-screen picture is to be drawn again in full
// Builds TrendPopupMenu from its dialog list on the drawing widget (nothing with -u).
void create_trend_popup_menu(PtWidget* widget);
// Release events of the drawing widget: the menu button opens the menu (data: the menu).
int trend_menu_button_cb(PtWidget* widget, void* menu, PtCallbackInfo_t* info);
// Item states; -1 leaves an item as it is. Returns the RTRV item.
PtWidget* update_popup_menu(PtWidget* menu, int16_t online, int16_t zoom, int16_t cursor,
                            int16_t annotate, int16_t mc);
int file_popup_menu_cb(PtWidget* item, void* data, PtCallbackInfo_t* info);
// 1 when the operator wants the scales from before zooming back.
int restore_original_scales();
// Whether the trend shown was changed since it was opened or saved: every Apply of a dialog that
// changes it marks it, and so does every change made with the pointer that the trend file keeps
// (fitted lines, a track's alarm lines); Open, Quit and the window's close ask before the work
// is lost.
extern bool TrendChanged;
inline void mark_trend_changed() { TrendChanged = true; }
// Saved (kept when the save fails or is cancelled), dropped, or the action given up; true when
// the action may go on. Nothing changed: true without a question.
bool unsaved_work_settled();
int right_button_cb(PtWidget* widget, void* data, PtCallbackInfo_t* info);
// The whole trend laid out again and drawn into a new off-screen picture.
void redraw_whole_trend();
// Takes away the cursor line a cursor drag left (the graph's data drawn again).
void erase_cursor_line();

// ---- The retrieval window dialog ---------------------------------------------------------------------
struct RtrvDialEntry {
  const char* name;
  PtWidget* widget;
};
constexpr int RTRV_DIAL_WIDGETS = 34;
extern RtrvDialEntry RtrvDialW[RTRV_DIAL_WIDGETS];
extern RtrvParams TempRtrv;
extern int RtrvUCNdx, RtrvOnline, RtrvDialActive, RtrvRetVal;
// 1 Apply (rtrv replaced, out_units holds the unit chosen; out_size bytes, at most 81: a
// unit typed longer is refused in words), 0 Cancel, close or a dialog already open, -1 a
// picture cannot be loaded (PW_err_msg). pos NULL: at the pointer. keep_units: out_units is
// the unit the caller's record holds, kept (and shown as the units' text) when the units list
// lacks it but the axis units convert into it; otherwise such a unit gives way to the list's
// first. A unit the values cannot be shown in is never kept: it gives way to the list's first,
// or to the axis units where there is no list or none to choose.
int disp_rtrv_parms_dial(PtWidget* parent, const char* picture, const char* title,
                         const PhPoint_t* pos, RtrvParams* rtrv, const char* in_units,
                         char* out_units, int online, int out_size = 81, bool keep_units = false);
int draw_rtrv_picture(PtWidget* pane, const char* picture, int redraw, RtrvParams* rtrv,
                      const char* in_units, char* out_units, int online);
void read_rtrv_picture(RtrvParams* rtrv, char* units, int length, int* conversion, int online);
// The value fields, the units list and the automatic-interval switch of a built value picture
// shown again from rtrv (for a window that embeds the picture).
void update_rtrv_picture(PtWidget* widget, RtrvParams* rtrv, const char* in_units, char* out_units,
                         int online);
void show_span_value(RtrvParams* rtrv);
void update_start_or_stop_widget(RtrvParams* rtrv, int index, PtWidget* widget);
void update_span(RtrvParams* rtrv, double span, int to_now);
int rtrv_start_stop_cb(PtWidget*, void*, PtCallbackInfo_t*);
int rtrv_interval_cb(PtWidget*, void*, PtCallbackInfo_t*);
int rtrv_rate_cb(PtWidget*, void*, PtCallbackInfo_t*);
int rtrv_auto_interval_cb(PtWidget*, void*, PtCallbackInfo_t*);
int rtrv_units_cb(PtWidget*, void*, PtCallbackInfo_t*);
int rtrv_set_span_cb(PtWidget*, void*, PtCallbackInfo_t*);
int rtrv_span_cb(PtWidget*, void*, PtCallbackInfo_t*);
int rtrv_hours_cb(PtWidget*, void*, PtCallbackInfo_t*);
int rtrv_min_cb(PtWidget*, void*, PtCallbackInfo_t*);
int rtrv_sec_cb(PtWidget*, void*, PtCallbackInfo_t*);
int rtrv_apply_cb(PtWidget*, void*, PtCallbackInfo_t*);
int rtrv_cancel_cb(PtWidget*, void*, PtCallbackInfo_t*);
int rtrv_window_cb(PtWidget*, void*, PtCallbackInfo_t*);

// ---- One point's trend, the tracks' run-time blocks and name rules ---------------------------------
// The first track of the first graph shows the point of the index (read on PointServer when
// given, else on the attached server) in field slot 3; with template 1 its scale takes the
// point's range. A point not found leaves the trend as loaded; names that cannot be read end
// the program with status -1.
void set_point_params(int db_index, int dummy);
// Whether the last set_point_params found the point of its index (0: the trend read shows no
// point of that index; start-up then ends rather than show the template's own point).
extern int PointFound;
// Every track: shown, averaging off, a new averaging block and, for a numeric point, its four
// alarm-limit lines from the record (colour 0, none drawn, when the point is not found).
void patch_new_pars();
// A track's four alarm-limit lines read again from the record its slot names (after the track
// was moved to another point; colour 0, none drawn, when the point is not found).
void load_alarm_lines(TrendRec* trend, TrakRec* track);
// The label of an alarm-limit line: the track's label (else its legend), at most 40 bytes cut
// between letters, and the limit in the point's precision.
struct QvField;
std::string alarm_line_text(const TrakRec* track, const QvField* field, double limit);
// The alarm-limit lines of the graph's tracks in half: erased first when asked, then drawn.
void draw_alms(GraphRec* graph, int half);
// Frees the tracks' averaging blocks and alarm-limit lines.
void free_gadds(GraphRec* graph);
// Around writing a track: the track as it was before averaging, then put back.
TrakRec* patch_trak_fwrite1(TrakRec* track);
TrakRec* patch_trak_fwrite2(TrakRec* track);
void prt_times(double start, double end);
// The -D, -G and -R rules (in the order given) applied to the names of every slot in use.
void subst_name();
void modify_legend(TrakRec* track, DbInfo* dbinfo, ReadInfo* readinfo, QvField* field);
// Points the engine's calls at the functions above.
void install_curvewatch_hooks();

// ---- Pointer interaction, the axis menu and the track menu --------------------------------------
extern int mode_changed;   // the next draw event redraws everything
extern PtWidget* TrakAddMenu;
extern char CancelStr[31];
extern int TrakDialActive;
// Makes the axis show the track's scaling and title when it has several tracks and no common
// scaling, and draws the axis again.
void axis_current_trak_change(GraphRec* graph, AxisRec* axis, TrakRec* track);
// Builds TrakAddMenu from trak_add.dial once (nothing, with the reason printed, when missing).
void setup_trak_dial(PtWidget* parent);
void trak_add_dial(PtWidget* parent, const PhPoint_t* pos, GraphRec* graph, TrakRec* track);
void graph_add_dial(PtWidget* parent, const PhPoint_t* pos, GraphRec* graph);
int gr_type_sel(PtWidget* item, void* data, PtCallbackInfo_t* info);

// The program: 0 (quit, or -C printed), 1 (another instance woken), -1 (start-up failed).
int curvewatch_main(int argc, char** argv);
