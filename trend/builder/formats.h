// CurveSmith's trend format and axis format dialogs: the current graph's split format, scroll
// direction, window, colours, description, axis fonts and independent points, edited in the
// trend at once; one axis of the graph edited through a copy written back on Apply.
#pragma once

#include <cstdint>

#include "trend/builder/curvesmith.h"

// ---- Helpers of the dialogs --------------------------------------------------------------------
// Trnd_ptr, Plt_ptr, Gr_ptr and Gr_id taken from Trend (its plot's current graph and half).
void current_trend_pointers();
// Shows font (an index of the toolkit's font list) on example: in the font, its name as text.
void show_font_example(PtWidget* example, int font);
// Pops up the font menu over button: the chosen font's index, -1 for no choice.
int choose_font(PtWidget* button);
// The colour dialog over window (blocked meanwhile), starting from colour: the colour chosen,
// colour itself when cancelled.
uint32_t choose_colour(PtWidget* window, uint32_t colour);
// A colour button: filled and armed with colour, not pressed; enabled or blocked and greyed.
void show_colour_button(PtWidget* button, uint32_t colour, bool enabled);
void enable_widget(PtWidget* widget, bool enabled);
// "<server> <group> <type letter> <record>" of a point (CP866), or empty without one.
void point_name(const DbInfo* info, char* text, int size);
// Sets a widget's text from CP866.
void set_cp866_text(PtWidget* widget, const char* text);
// A dialog's title: the text of the window's own message, " : " and more (UTF-8).
void set_dialog_title(PtWidget* window, const char* more);
// "Graph <n>" of a graph (UTF-8).
void graph_title_text(const GraphRec* graph, char* utf8, int size);

// ---- Trend format dialog -------------------------------------------------------------------------
extern PtWidget* TrendFormatWindow;
// Opens the trend format dialog over parent (NULL: the trend window); NULL when it is open
// already or cannot be made.
PtWidget* open_trend_format_dialog(PtWidget* parent);
int disp_trend_format_dialog(PtWidget* window, void* data, PtCallbackInfo_t* info);
int trend_dial_setup(PtWidget* window, void* data, PtCallbackInfo_t* info);
// Refreshes widget number which (0 to 43), or all for a number outside.
void update_trend_format_widgets(int which, TrendRec* trend, GraphRec* graph);
// Assigns (mode 1, through the point chooser) or unassigns (mode 0) the independent point of
// the half tagged on button: the chooser's result, 1 when it did not run.
int assign_indepen_data(int mode, PtWidget* button);

// ---- Axis format dialog ----------------------------------------------------------------------------
struct AxisEditRec {
  uint8_t flags;       // bit 0 active, 1 grid, 2 auto title, 3 title shown, 4 track colour,
                       // 5 common scaling
  uint16_t major;
  uint16_t minor;
  int16_t grid_type;
  ScalingInfo scaling;
  char units[81];
  char title[81];
  uint32_t line_colour;
  uint32_t text_colour;
  uint8_t type;        // 0 dependent, 1 independent, 2 second independent
  uint8_t vertical;
  uint8_t side;        // 0 bottom, 1 left, 2 top, 3 right
  uint32_t trak_colour;
  char shown_title[81];
  uint8_t orientation;
};
extern int16_t Axis_ndx;       // 0 X1, 1 X2, 2-9 Y1-Y8; -1 none yet
extern int16_t PrevAxis_ndx;
extern AxisEditRec Aedit;
extern AxisEditRec* aed_ptr;
extern PtWidget* AxisFormatWindow;

// Makes index current and copies the graph's axis of that index into Aedit: 0, or 2 for an
// index outside 0 to 9.
int set_current_axis(PtWidget* widget, int index);
void set_aedit_data(AxisRec* axis);
void get_aedit_data(AxisRec* axis);
// The axis buttons of the trend format dialog: the tagged axis made current (the open axis
// dialog retitled and refreshed), then the axis dialog opened over the trend format window.
int axis_format_set_index(PtWidget* button, void* data, PtCallbackInfo_t* info);
// Opens the axis format dialog on the current axis over parent (NULL: the trend window); NULL
// when it is open already or cannot be made.
PtWidget* open_axis_format_dialog(PtWidget* parent);
int axis_format_dial_setup(PtWidget* window, void* data, PtCallbackInfo_t* info);
// Refreshes widget number which (0 to 24), or all for a number outside.
void update_axis_format_widgets(int which);
// The shown title generated again from the axis's field and the edited scale type.
void update_axis_title();
