// The trend model: a trend (TrendRec) holds its plot (PlotRec, the page), the plot up to four
// graphs (GraphRec), a graph up to eight tracks (TrakRec) and ten axes (AxisRec); scalings
// (ScalingInfo) and texts (MvText) are embedded in them. The points a trend shows live in the
// trend's 200 field slots (toolkit/qvfield.h), named elsewhere by 1-based slot numbers.
//
// In memory the records hold native pointers; their stored form (the trend definition file,
// trendfile.h) is a fixed little-endian layout with 32-bit pointer words, known only to the
// *_encode / *_decode functions below. Reserved bytes are kept so that a record read and written
// again stays byte for byte the same.
//
// Record-creating functions take the address of the record pointer: NULL creates a zero-filled
// record, non-NULL resets it in place. Freeing functions take the address and set it to NULL.
// Running out of memory ends the program (Qvmemfail). Single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gui/geometry.h"
#include "toolkit/qvfield.h"
#include "toolkit/qvinit.h"   // PW_Root_Dir
#include "toolkit/qvunits.h"  // el_buf

struct PtWidget;
struct ClArgNode;

constexpr size_t MV_TEXT_SIZE = 125;
constexpr size_t SCALING_INFO_SIZE = 272;
constexpr size_t AXIS_REC_SIZE = 560;
constexpr size_t TRAK_REC_SIZE = 1630;
constexpr size_t GRAPH_REC_SIZE = 2604;
constexpr size_t PLOT_REC_SIZE = 312;
constexpr size_t TREND_REC_SIZE = 2710;
constexpr size_t LINE_FIT_STRUCT_SIZE = 1119;
constexpr size_t FITTED_LINE_SIZE = 319;

constexpr int TREND_SLOTS = 200;       // field slots of a trend
constexpr int TREND_MAX_GRAPHS = 4;
constexpr int GRAPH_TRACKS = 8;
constexpr int GRAPH_AXES = 10;
constexpr int AXIS_TRACKS = 8;
constexpr int TREND_POINTS = 1281;     // output points of a slot's arrays

// A text with its place, font, colour and optional rendered 1-bit image.
constexpr uint8_t MVT_HIDDEN = 0x08;
constexpr uint8_t MVT_ROTATED = 0x10;
struct MvText {
  uint8_t flags;
  uint8_t reserved1[3];
  char text[81];             // UTF-8, at most 80 characters
  PhArea_t area;
  uint16_t font;             // index into the toolkit's font list
  int16_t rotation;          // 0 none, 1 quarter turn clockwise, 3 anticlockwise
  uint32_t colour;
  int16_t image_width;       // after rotation
  int16_t image_height;
  uint8_t* image;            // rows of (width + 7) / 8 bytes, leftmost pixel in the high bit
  uint8_t reserved109[16];
};

// The scale of one axis direction.
constexpr uint8_t SCL_TIME = 0x01;
constexpr uint8_t SCL_DISCRETE = 0x04;
constexpr uint8_t SCL_INVERTED = 0x08;
constexpr uint8_t SCL_ZOOMED = 0x10;
constexpr uint8_t SCL_COMPUTED = 0x40;
constexpr uint8_t SCL_HALF_LINKED = 0x80;
struct ScalingInfo {
  uint8_t flags;
  uint8_t reserved1[3];
  int16_t method;            // 0 fixed, else automatic
  int16_t type;              // 0 linear, 1 log10, 2 log2, 3 ln, 4 square root
  int16_t major;
  int16_t minor;
  double user_min;
  double user_max;
  double user_third;
  double saved_min;
  double saved_max;
  double saved_third;
  double eff_min;
  double eff_max;
  double reserved76;
  double ppu;                // pixels per unit of the effective range
  char conv[74];             // left-justified conversion; text conversion 37 bytes on
  char conv_right[74];       // right-justified
  uint8_t digits;
  uint8_t decimals;          // at most SCALE_DECIMALS_MAX
  uint8_t reserved242[30];
};
// The most decimals a scale's values are shown with, in both trend programs' dialogs and on the
// axis: a file holding more is drawn with these (200 laid an axis out 127 characters wide).
constexpr int SCALE_DECIMALS_MAX = 9;

// Axis flags.
constexpr uint8_t AX_ACTIVE = 0x01;
constexpr uint8_t AX_EXCLUDED = 0x02;
constexpr uint8_t AX_SCROLLING = 0x04;
constexpr uint8_t AX_GRID = 0x08;
constexpr uint8_t AX_COMMON = 0x10;
constexpr uint8_t AX_AUTO_TITLE = 0x20;
constexpr uint8_t AX_TITLE_SHOWN = 0x40;
constexpr uint8_t AX_TRACK_COLOURS = 0x80;
// Axis layout flags.
constexpr uint8_t AXL_LAID_OUT = 0x01;
constexpr uint8_t AXL_CENTRED_ENDS = 0x02;

// The most major or minor intervals an axis or scaling holds (a trend file with more is refused).
constexpr int32_t AXIS_INTERVALS_MAX = 1000;

struct AxisRec {
  uint8_t flags;
  uint8_t layout;
  uint8_t reserved2[2];
  int16_t number;            // 0-9
  int16_t ntracks;           // 0-8
  int16_t tracks[AXIS_TRACKS];  // track number + 1, unused 0
  int16_t current;           // index into tracks
  int16_t graph;
  int16_t half;
  ScalingInfo scaling;       // the axis' own
  ScalingInfo* in_use;       // own, a track's dependent or a half's; never freed through it
  PhArea_t area;
  uint8_t kind;              // 0 dependent, 1 independent, 2 second independent
  uint8_t vertical;
  uint8_t side;              // 0 below, 1 left, 2 above, 3 right of the data area
  uint32_t line_colour;
  uint32_t text_colour;
  int32_t major;
  int32_t minor;
  int16_t grid_type;
  int16_t nticks;
  int16_t* ticks;            // (major x minor) + 1 pixel positions
  int16_t tick_end;
  MvText title;
  uint16_t font2;
  uint16_t value_font;
  PtWidget* scroll[2];       // scrolling controls backwards, forwards
  uint8_t reserved480[80];
};

struct LineFitStruct;

// Run-time pixel arrays of one statistic of a track. A point whose sample holds no data keeps
// its place in the arrays with y = TRAK_GAP: no line is drawn to, from or through it.
constexpr short TRAK_GAP = -32768;
inline bool trak_gap(const PhPoint_t& p) { return p.y == TRAK_GAP; }

struct TrakPixels {
  uint8_t flags;             // bit 0 swapped
  uint8_t reserved11;
  uint16_t capacity;
  int16_t count;
  int16_t prev_count;
  int16_t spare;
  PhPoint_t* current;
  PhPoint_t* previous;
  void* spare_ptr[2];
  uint8_t unused36[18];
};

// Track flags and state.
constexpr uint8_t TRK_IN_USE = 0x01;
constexpr uint8_t TRK_AUTO_LEGEND = 0x04;
constexpr uint8_t TRK_LEGEND = 0x08;
constexpr uint8_t TRK_ANNOTATIONS = 0x10;
constexpr uint8_t TRK_LINE_FIT = 0x20;
constexpr uint8_t TRK_FIT_RESULTS = 0x40;
constexpr uint8_t TRK_OWN_LINE_FIT = 0x80;
constexpr uint8_t TRS_VISIBLE = 0x02;
constexpr uint8_t TRS_UPDATED = 0x04;
constexpr uint8_t TRS_ALARM_LINES = 0x08;
constexpr uint8_t TRS_ERASE_ALARM_LINES = 0x10;
constexpr uint8_t TRS_AVERAGES_PENDING = 0x20;
constexpr uint8_t TRS_AVERAGING = 0x80;

struct TrakRec {
  uint8_t flags;
  uint8_t state;
  uint8_t program_flags[2];  // the trend programs' single-point mode and name substitution
  int16_t number;            // 0-7
  int16_t axis;              // axis number + 1, 0 none
  int16_t graph;
  int16_t half;
  uint8_t orientation;
  uint8_t scroll;
  uint8_t style;
  uint8_t reserved15;
  uint8_t slot_kind[3];      // slots 1-3: 0 none, 1 annotation, 2+ colour
  uint32_t colour;
  uint16_t draw_mode;        // 0 line, 1 line and symbols, 2+ symbols only
  int16_t line_style;
  char symbol[48];
  uint8_t reserved75;
  void* symbol_image;        // the loaded point symbol
  int16_t word80;
  MvText label;
  MvText legend;
  MvText mask;
  PhArea_t legend_box;
  ScalingInfo dependent;
  ScalingInfo independent;
  ScalingInfo third;
  LineFitStruct* line_fit;   // owned with TRK_OWN_LINE_FIT
  uint8_t reserved1285;
  int16_t slots[4];          // [0] the value field, [1]-[3] associated fields
  int16_t online_count;
  PhArea_t* data_area;       // the data area of the track's half
  uint8_t options;           // bit 1 symbols only where the position changes, bit 3 moved
  uint8_t reserved1301[3];
  uint8_t reversed[2];
  TrakPixels pixels[3];      // main, second and third statistic
  uint8_t pixel_heads[2][10];  // unused heads of the second and third blocks
  uint8_t reserved1458[10];
  uint16_t ncolour_runs;
  int16_t colour_slot;
  void* colour_runs;         // 1281 entries of 12 bytes
  uint16_t nannotations;
  int16_t annotation_slot;
  void* annotations;         // 1281 entries of 12 bytes
  void* slot_values[4];      // the value array in use per slot
  QvField* slot_fields[4];
  uint8_t reserved1516[34];
  void* alarm_lines[4];      // the trend programs' alarm-limit lines
  void* averaging;           // the trend programs' averaging block
  uint8_t reserved1570[60];
};

constexpr uint8_t GR_SEPARATE_WINDOWS = 0x10;  // options: halves have their own windows

struct GraphRec {
  uint8_t flags;
  uint8_t reserved1;
  uint8_t options;
  uint8_t reserved3;
  int16_t number;            // 0-3
  uint8_t orientation;       // 0 horizontal independent axis, 1 vertical
  uint8_t format;            // 0 one half, 1 halves one above the other, 2 side by side
  uint8_t scroll;            // 0-3
  int16_t hmargin;
  int16_t vmargin;
  PhArea_t outer;
  PhArea_t data[2];
  PhArea_t legend_area[2];
  MvText legend[2];          // independent legends
  MvText value[2];           // independent value (mask) texts
  MvText title;
  uint16_t fit_font;
  uint32_t background;
  uint32_t data_background;
  uint32_t frame_colour;
  uint32_t minor_grid_colour;
  uint32_t spare_colour[2];
  uint8_t reserved704[24];
  uint8_t xy[2];
  int16_t axis_num[2][3];    // axis number + 1 showing kinds 0, 1, 2
  int16_t slots[2][3];       // [h][1] independent field, [h][2] second independent
  ScalingInfo scaling[2][3]; // [0] dependent, [1] independent, [2] second independent
  double sample_step[2];
  double points_per_pixel[2];
  uint8_t zoom_mode[2];
  uint8_t cursor_mode[2];
  uint8_t annotation_block[2];
  uint8_t annotation_mode[2];
  uint8_t line_fit_state[2];
  uint8_t reserved2428[2];
  uint8_t own_window[2];
  DbndxInfo* dbndx[2];
  RtrvParams* rtrv[2];
  uint8_t own_dbndx[2];
  uint8_t own_rtrv[2];
  TrakRec* tracks[GRAPH_TRACKS];
  AxisRec* axes[GRAPH_AXES];
  uint8_t reserved2524[80];
};

constexpr uint8_t PL_REAL_TIME_ONLY = 0x08;
constexpr uint8_t PL_OWN_DBNDX = 0x10;
constexpr uint8_t PL_OWN_RTRV = 0x20;

struct PlotRec {
  uint8_t flags;
  uint8_t reserved1[3];
  int16_t x;
  int16_t y;
  uint16_t width;
  uint16_t height;
  PhArea_t page;
  MvText description;
  uint32_t background;
  uint32_t colours[5];       // kept, not drawn
  uint8_t reserved169[24];
  uint8_t type;              // 0-4
  uint16_t ngraphs;
  uint8_t current_graph;
  uint8_t current_half;
  uint8_t last_hit;
  uint8_t reserved199;
  DbndxInfo* dbndx;          // own with PL_OWN_DBNDX, else the trend's
  RtrvParams* rtrv;          // own with PL_OWN_RTRV, else the trend's
  GraphRec* graphs[TREND_MAX_GRAPHS];
  uint32_t runtime[2];
  uint8_t reserved232[80];
};

struct TrendRec {
  int16_t driver_id;
  DbndxInfo dbndx;           // default time index
  RtrvParams rtrv;           // default retrieve window
  PlotRec* plot;
  int16_t used;
  int16_t count;             // number of field slots
  uint8_t reserved278[32];
  QvField* fields[TREND_SLOTS];
  DbInfo* dbinfos[TREND_SLOTS];
  ReadInfo* readinfos[TREND_SLOTS];
};

// A fitted line of a track's line-fitting data.
constexpr uint8_t FL_OWN_SAVED = 0x80;  // flags1
struct FittedLine {
  uint8_t flags0;
  uint8_t flags1;
  uint8_t reserved2[4];
  uint32_t colour;
  uint8_t reserved10[8];
  int16_t p1[2];
  int16_t p2[2];
  double real[4];
  double display[4];
  double slope;
  double at_low;
  double at_high;
  double intercept;
  double at_eval;
  uint8_t reserved130[141];
  uint16_t saved_len;
  uint8_t* saved;
  int16_t links[5];
  uint8_t reserved287[32];
};

struct LineFitStruct {
  uint8_t flags;
  uint8_t reserved1;
  uint8_t mode;
  uint8_t current;
  double eval;
  double result[4];
  FittedLine lines[3];
  double intersection[3][2];
  PhArea_t results_drawn;
  PhArea_t results;
  int16_t links[11];
  uint8_t reserved1087[32];
};

// ---- Process-wide state ---------------------------------------------------------------------
extern TrendRec* Trend;     // the loaded trend
extern TrendRec* Trnd_ptr;  // the trend the engine works on
extern PlotRec* Plt_ptr;
extern GraphRec* Gr_ptr;
extern int16_t Gr_id;       // current half

// ---- The trend programs' side -----------------------------------------------------------------
// Globals of the trend programs that the engine reads, here with neutral values; the programs
// set them at start-up.
extern PtWidget* TrendWidget;
extern unsigned long TrendRid;
extern int OnlineOperation;
extern int InitOnlineOperation;
extern int OnlineOnly;
extern int ScrollKeySize;         // 1: big scroll keys
// 1 in the trend builder: its page is drawn without scrolling controls (the builder reads no
// history and has no retrieve window to move).
extern int TrendBuilder;
extern int EmbeddedPlot;
extern PtWidget* OnlineOfflineButton;
extern PtWidget* RightButtonMouse;
extern int PointIndex;            // option -i
extern ClArgNode* SrvrPtrn;       // options -D, -G, -R
extern ClArgNode* GrpPtrn;
extern ClArgNode* RecPtrn;
extern int PlotUserMode;
extern double _HTimeStamp;
extern char SplitMin2[23];
extern int HardcopyOnly;
extern char PrinterName[81];
extern char OutputFile[256];
extern double OnlineUpdateRate;   // milliseconds

// The engine's calls into the trend programs; every default does nothing (and returns what
// "nothing done" means for its caller).
struct TrendHooks {
  void (*free_gadds)(GraphRec* graph);
  void (*set_point_params)(int db_index, int dummy);
  void (*subst_name)();
  TrakRec* (*patch_trak_fwrite1)(TrakRec* track);
  TrakRec* (*patch_trak_fwrite2)(TrakRec* track);
  // 0, or -1 when no averaging block could be built.
  int (*calc_avg)(ReadInfo* read, DbndxInfo* dbndx, void** block, TrakRec* track);
  void (*draw_alms)(GraphRec* graph, int half);
  void (*McStart)();
  void (*McStop)();
  int (*set_zoom)(int graph, int zoom);
  // kind: SEND_VALUE, SEND_RATIO or SEND_BARE (toolkit/qvconv.h).
  int (*send_fld_data_to_db_server)(QvField* target, QvField* source, void* value,
                                    double start, double stop, int kind);
  // Whether the user logged in at the node now may write into the plant (1), asked when a
  // value is written; 0 with the reason in PW_err_msg. By default every write may go.
  int (*user_may_change)();
};
extern TrendHooks trend_hooks;
// Puts every hook back to its default.
void reset_trend_hooks();
// Whether writing value into target's record at start is nothing to do: no target or no record
// read for it, no period (start at 1.0 or earlier), or no value for a record of numbers.
bool nothing_to_send(const QvField* target, const void* value, double start);

// ---- Defaults, freeing and accessors ----------------------------------------------------------
void set_scaling_info_defaults(ScalingInfo* scaling, int independent);
int set_axis_defaults(AxisRec** axis, int graph, int half, int number, const int16_t* tracks,
                      int count, int scrolling, int grid, int kind, int vertical, int side);
int set_track_defaults(TrakRec** track, int graph, int half, int number, int axis, int scroll);
int set_graph_defaults(GraphRec** graph, int number);
int set_plot_defaults(PlotRec** plot, int type, int own_dbndx, int own_rtrv);

void free_line_fit_struct(LineFitStruct** lfs);
void free_axis(AxisRec** axis, TrakRec** tracks);
void free_track(TrakRec** track, AxisRec** axes);
void free_graph(GraphRec** graph);
void delete_axis_scrolling_controls(AxisRec* axis);
void delete_plots_scrolling_controls(PlotRec* plot);
void free_plot(PlotRec** plot);
// The plot, all field slots, the record.
void free_trend(TrendRec** trend);

TrakRec* get_axis_current_trak(GraphRec* graph, int axis_number, AxisRec** axis_out);
void update_axis_trak_num_array(AxisRec* axis, int track_id, int command);
QvField* get_axis_field_info(GraphRec* graph, AxisRec* axis, QvField** fields);
QvField* get_trak_dependant_field_info(TrakRec* track, QvField** fields, int n);
QvField* get_trak_independant_field_info(GraphRec* graph, TrakRec* track, QvField** fields);
int has_trak_an_assoc_text_rec(TrakRec* track);

// A field slot (1-based, 1..count) of the trend, NULL for 0 or one out of range.
QvField* trend_slot_field(QvField** fields, int slot);

// ---- Stored forms -----------------------------------------------------------------------------
// out holds the record's size. Pointer words are written as 1 (a block follows) or 0; decoding
// zero-fills the record first, leaves every pointer NULL and hands the stored words (in stored
// order, as listed) to words when given.
void mv_text_encode(const MvText& text, uint8_t* out);
void mv_text_decode(const uint8_t* in, MvText& text);
void scaling_info_encode(const ScalingInfo& scaling, uint8_t* out);
void scaling_info_decode(const uint8_t* in, ScalingInfo& scaling);
void axis_rec_encode(const AxisRec& axis, uint8_t* out);
void axis_rec_decode(const uint8_t* in, AxisRec& axis);
// Words: 0 the line-fitting structure.
void trak_rec_encode(const TrakRec& track, uint8_t* out);
void trak_rec_decode(const uint8_t* in, TrakRec& track, uint32_t* words = nullptr);
// Words: 0-1 time indexes, 2-3 retrieve windows, 4-11 tracks, 12-21 axes.
void graph_rec_encode(const GraphRec& graph, uint8_t* out);
void graph_rec_decode(const uint8_t* in, GraphRec& graph, uint32_t* words = nullptr);
// Words: 0 time index, 1 retrieve window, 2-5 graphs.
void plot_rec_encode(const PlotRec& plot, uint8_t* out);
void plot_rec_decode(const uint8_t* in, PlotRec& plot, uint32_t* words = nullptr);
// Words: 0 plot, 1-200 fields, 201-400 DbInfos, 401-600 ReadInfos.
void trend_rec_encode(const TrendRec& trend, uint8_t* out);
void trend_rec_decode(const uint8_t* in, TrendRec& trend, uint32_t* words = nullptr);
// Words: the saved data of the three lines.
void line_fit_encode(const LineFitStruct& lfs, uint8_t* out);
void line_fit_decode(const uint8_t* in, LineFitStruct& lfs, uint32_t* words = nullptr);
