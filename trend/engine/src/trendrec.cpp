// The trend records: their defaults, freeing them, and the small accessors.
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvdbsel.h"
#include "toolkit/qvfont.h"
#include "toolkit/qvmask.h"
#include "toolkit/qvmsg.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/trend.h"
#include "trend/engine/trendlayout.h"
#include "trendcommon.h"

// Holds the engine's shared state and manages the life of the record tree: a trend owns a plot, a
// plot its graphs, a graph its tracks and axes. The set_..._defaults functions create a record
// when the pointer is null and otherwise reset the existing one in place, freeing what it owned.
// The free_... functions walk the same tree from the top down and null the caller's pointer.
// Tracks, graphs and line fits refer to data by 1-based slot numbers, which free_slot resolves
// against Trnd_ptr, so that global must point at the right trend while anything is being freed.
// The accessors at the end turn axes, tracks and slots into fields and return null or 0 when a
// link is absent.
TrendRec* Trend = nullptr;
TrendRec* Trnd_ptr = nullptr;
PlotRec* Plt_ptr = nullptr;
GraphRec* Gr_ptr = nullptr;
// Holds a half, not a graph number: set_plot_defaults copies current_half into it.
int16_t Gr_id = 0;

PtWidget* TrendWidget = nullptr;
unsigned long TrendRid = 0;
int OnlineOperation = 0;
int InitOnlineOperation = 0;
int OnlineOnly = 0;
int ScrollKeySize = 0;
int TrendBuilder = 0;
int EmbeddedPlot = 0;
PtWidget* OnlineOfflineButton = nullptr;
PtWidget* RightButtonMouse = nullptr;
int PointIndex = 0;
ClArgNode* SrvrPtrn = nullptr;
ClArgNode* GrpPtrn = nullptr;
ClArgNode* RecPtrn = nullptr;
int PlotUserMode = 0;
double _HTimeStamp = 0;
char SplitMin2[23] = "";
int HardcopyOnly = 0;
char PrinterName[81] = "";
char OutputFile[256] = "";
double OnlineUpdateRate = 0;

namespace {

void no_graph(GraphRec*) {}
void no_point_params(int, int) {}
void no_call() {}
TrakRec* same_track(TrakRec* track) { return track; }
// create_trak_point_arrays reads -1 as "no averages for this window", so with this default no
// averaged curve is built.
int no_avg(ReadInfo*, DbndxInfo*, void**, TrakRec*) { return -1; }
void no_alms(GraphRec*, int) {}
int no_zoom(int graph, int) { return graph; }
int no_send(QvField*, QvField*, void*, double, double, int) { return 1; }
int may_change() { return 1; }

constexpr TrendHooks kDefaultHooks = {no_graph, no_point_params, no_call, same_track,
                                      same_track, no_avg,          no_alms, no_call,
                                      no_call,  no_zoom,         no_send, may_change};

}  // namespace

TrendHooks trend_hooks = kDefaultHooks;
void reset_trend_hooks() { trend_hooks = kDefaultHooks; }

// True means the send is to be skipped. A missing value is accepted for record type 3 alone; a
// start time of 1.0 or less counts as not set.
bool nothing_to_send(const QvField* target, const void* value, double start) {
  if (!target || !target->readinfo || start <= 1.0) return true;
  return !value && target->readinfo->rec_type != 3;
}

namespace trend_detail {

// The memory is zeroed, and the defaults functions count on it: they free the pointers of a record
// before filling it, which on a new record must all be null.
void* alloc_record(size_t size, const char* function) {
  void* p = calloc(1, size);
  if (!p) Qvmemfail(function);
  return p;
}

// A font that is not found gives index 0, as the negative result would turn into a large number in
// the unsigned type.
uint16_t font_index(const char* name) {
  int i = Qvget_font_index(name);
  return i < 0 ? 0 : static_cast<uint16_t>(i);
}

// Nulling the pointer lets a text be freed again later, by a reset and then by the freeing of its
// record, without a double free.
void free_text_image(MvText& text) {
  free(text.image);
  text.image = nullptr;
}

// Needs a size of at least 1. The cut is by bytes: with size 8 a source of 10 bytes gives 7 and
// the terminator. A null source gives an empty text.
void copy_text(char* dst, size_t size, const char* src) {
  size_t n = src ? strnlen(src, size - 1) : 0;
  if (n) memcpy(dst, src, n);
  dst[n] = '\0';
}

void message_text(char* dst, size_t size, int number, const char* arg) {
  char text[512], shown[1024];
  QvFormatMsg(text, sizeof text, number, arg);
  // Message files speak CP866; the trend's texts are shown as they are held, in UTF-8.
  cp866_to_unc(text, shown, sizeof shown);
  // Cut between characters: a text cut inside one shows a broken letter.
  if (!size) return;
  const std::string utf8 = shown;
  // One byte is kept back for the terminator. With size 4 the limit is 3 bytes, so of a text of
  // two-byte letters one letter fits, not one and a half.
  const size_t n = Utf8CutLength(utf8, size - 1);
  memcpy(dst, utf8.data(), n);
  dst[n] = '\0';
}

// Slot 0 means "none", so callers pass their slot numbers without testing them. With no current
// trend nothing is freed.
void free_slot(int slot) {
  TrendRec* t = Trnd_ptr;
  // Besides the range, this keeps 0 away from delete_data_structs; free_trend passes that value in
  // its call for the whole tables.
  if (!t || slot <= 0 || slot > t->count || slot > TREND_SLOTS) return;
  delete_data_structs(slot, &t->used, t->fields, t->dbinfos, t->readinfos, t->count,
                      TREND_POINTS);
}

}  // namespace trend_detail

using namespace trend_detail;

// Slots count from 1, so slot 3 is fields[2] and 0 gives null. The trend's own count is a limit
// only when the table is that of Trnd_ptr; for another table just TREND_SLOTS applies.
QvField* trend_slot_field(QvField** fields, int slot) {
  if (!fields || slot <= 0 || slot > TREND_SLOTS) return nullptr;
  if (Trnd_ptr && fields == Trnd_ptr->fields && slot > Trnd_ptr->count) return nullptr;
  return fields[slot - 1];
}

void set_scaling_info_defaults(ScalingInfo* s, int independent) {
  if (!s) return;
  // This clears SCL_COMPUTED as well, so the next retrieval fits the scale anew.
  memset(s, 0, sizeof *s);
  s->flags = independent ? SCL_TIME : 0;
  // With a method other than 0, set_scale_min_max replaces the limits of 0 to 100 below by ones
  // fitted to the data; method 0 would keep them.
  s->method = 1;
  s->type = 0;
  s->user_min = 0;
  s->user_max = 100;
  s->eff_min = 0;
  s->eff_max = 100;
  s->major = independent ? 4 : 5;
  s->minor = 2;
  s->digits = independent ? 8 : 5;
  s->decimals = independent ? 0 : 1;
  const int kind = independent ? 5 : 1;
  // The conversions fill parts of the buffer; the rest is stored in trend files too, so it
  // holds zeros, not what the stack held before.
  char spec[QV_CONV_SPEC_SIZE] = {};
  Qvmake_conv_spec(spec, "DD/MM/YY hh:mm:ss.tt", kind, 0, 0, 0, 0);
  memcpy(s->conv, spec, sizeof s->conv);
  // Cleared between the two conversions, or the tail of conv_right could keep bytes of the first
  // one.
  memset(spec, 0, sizeof spec);
  Qvmake_conv_spec(spec, "DD/MM/YY hh:mm:ss.tt", kind, 0, 2, 0, 0);
  memcpy(s->conv_right, spec, sizeof s->conv_right);
}

// Fails only on a null pp. An existing axis is reset in place, and a null tracks argument leaves
// its track list as it stands.
int set_axis_defaults(AxisRec** pp, int graph, int half, int number, const int16_t* tracks,
                      int count, int scrolling, int grid, int kind, int vertical, int side) {
  if (!pp) return 0;
  if (!*pp) *pp = static_cast<AxisRec*>(alloc_record(sizeof(AxisRec), "set_axis_defaults()"));
  AxisRec* a = *pp;
  a->flags = static_cast<uint8_t>(AX_ACTIVE | AX_AUTO_TITLE | (scrolling ? AX_SCROLLING : 0) |
                                  (grid ? AX_GRID : 0) | (kind != 1 ? AX_TITLE_SHOWN : 0) |
                                  (kind == 0 ? AX_TRACK_COLOURS : 0));
  a->number = static_cast<int16_t>(number);
  a->graph = static_cast<int16_t>(graph);
  a->half = static_cast<int16_t>(half);
  if (tracks) {
    // The count is brought into 0 to AXIS_TRACKS before the copy, and the places after it are
    // zeroed, 0 being no track id.
    if (count > AXIS_TRACKS) count = AXIS_TRACKS;
    if (count < 0) count = 0;
    memset(a->tracks, 0, sizeof a->tracks);
    memcpy(a->tracks, tracks, sizeof(int16_t) * count);
    a->ntracks = static_cast<int16_t>(count);
  }
  a->current = 0;
  a->area = PhArea_t{};
  set_scaling_info_defaults(&a->scaling, kind == 1);
  // The pointer leads into the record itself. It may also be set to a track's dependent scale,
  // which is why free_track puts it back here.
  a->in_use = &a->scaling;
  a->line_colour = 0;
  a->text_colour = 0;
  a->kind = static_cast<uint8_t>(kind);
  a->vertical = static_cast<uint8_t>(vertical);
  a->side = static_cast<uint8_t>(side);
  a->major = (kind == 1 || kind == 2) ? 4 : 5;
  a->minor = 2;
  a->grid_type = 0;
  a->nticks = 0;
  a->tick_end = 0;
  free(a->ticks);
  a->ticks = nullptr;
  free_text_image(a->title);
  // Titles on sides 1 and 3 are turned in opposite directions; the other sides keep theirs
  // unturned.
  a->title.rotation = side == 1 ? 3 : side == 3 ? 1 : 0;
  // The default title depends on the axis number: axis 2 takes message 26072.
  message_text(a->title.text, sizeof a->title.text, 26070 + number, nullptr);
  a->title.font = font_index("helv12bi");
  set_axis_title(a, nullptr, nullptr);
  a->font2 = font_index("helv12bi");
  a->value_font = font_index("helv10b");
  return 1;
}

namespace {

const uint32_t kTrackColours[4] = {0x000000, 0xFF0000, 0x0000FF, 0x00A000};

// The six pixel arrays, the colour-run and annotation tables.
void free_track_buffers(TrakRec* t) {
  // Counts and capacities are left alone, so a caller that keeps the track must clear them too, as
  // set_track_defaults does.
  for (TrakPixels& p : t->pixels) {
    free(p.current);
    free(p.previous);
    p.current = p.previous = nullptr;
  }
  free(t->colour_runs);
  t->colour_runs = nullptr;
  free(t->annotations);
  t->annotations = nullptr;
}

// An owned structure goes with the track also while line fitting is off: the owned flag alone
// says whose it is.
void free_own_line_fit(TrakRec* t) {
  // A structure that is not owned stays untouched and its pointer stays set; set_track_defaults
  // drops that pointer itself.
  if (t->flags & TRK_OWN_LINE_FIT) free_line_fit_struct(&t->line_fit);
}

}  // namespace

// Resets the track in place or creates it. Whatever the old track owned has to be released before
// the fields that lead to it are cleared, which fixes the order of the second half.
int set_track_defaults(TrakRec** pp, int graph, int half, int number, int axis, int scroll) {
  if (!pp) return 0;
  if (!*pp) *pp = static_cast<TrakRec*>(alloc_record(sizeof(TrakRec), "set_track_defaults()"));
  TrakRec* t = *pp;
  // The top three bits survive this step because free_own_line_fit still has to read the old
  // flags; the mask with 0x1F further down then drops them.
  t->flags = static_cast<uint8_t>((t->flags & 0xE0) | 0x1D);
  // Done before the number is used: a negative one would give a negative index into the colour
  // table.
  if (number < 0 || number > 7) number = 0;
  t->number = static_cast<int16_t>(number);
  t->axis = static_cast<int16_t>(axis);
  t->graph = static_cast<int16_t>(graph);
  t->half = static_cast<int16_t>(half);
  t->scroll = static_cast<uint8_t>(scroll);
  // Scroll values 0 and 1 give orientation 0, higher ones orientation 1.
  t->orientation = scroll > 1 ? 1 : 0;
  set_scaling_info_defaults(&t->dependent, 0);
  set_scaling_info_defaults(&t->independent, 1);
  set_scaling_info_defaults(&t->third, 0);
  t->style = 2;
  // The four colours repeat: track 5 takes entry 1, the same as track 1.
  t->colour = kTrackColours[number % 4];
  t->draw_mode = 0;
  t->line_style = static_cast<int16_t>(number);
  memset(t->symbol, 0, sizeof t->symbol);
  strcpy(t->symbol, "dot1");
  t->reserved75 = 0;
  t->word80 = 1;
  free_text_image(t->label);
  free_text_image(t->legend);
  free_text_image(t->mask);
  t->label.font = font_index("helv10");
  t->legend.font = font_index("helv12b");
  t->mask.font = font_index("helv12b");
  t->legend_box = PhArea_t{};
  generate_trak_legend_and_label(t, nullptr);
  free_own_line_fit(t);
  t->line_fit = nullptr;
  t->flags &= 0x1F;
  // The slot numbers are forgotten here, not freed as in free_track: the data stay in the trend's
  // tables.
  memset(t->slots, 0, sizeof t->slots);
  t->data_area = nullptr;
  // Must come before the clearing of pixels below, which would otherwise wipe the only pointers to
  // the arrays.
  free_track_buffers(t);
  // The 250 bytes from the drawing options on: options, marks, pixel arrays, tables.
  t->options = 0;
  memset(t->reserved1301, 0, sizeof t->reserved1301);
  memset(t->reversed, 0, sizeof t->reversed);
  memset(t->pixels, 0, sizeof t->pixels);
  memset(t->pixel_heads, 0, sizeof t->pixel_heads);
  memset(t->reserved1458, 0, sizeof t->reserved1458);
  t->ncolour_runs = 0;
  t->colour_slot = 0;
  t->nannotations = 0;
  t->annotation_slot = 0;
  memset(t->slot_values, 0, sizeof t->slot_values);
  memset(t->slot_fields, 0, sizeof t->slot_fields);
  memset(t->reserved1516, 0, sizeof t->reserved1516);
  t->options = 6;
  return 1;
}

namespace {

const uint32_t kGraphColours[6] = {0x909090, 0xC0C0C0, 0x000000, 0x909090, 0x000000, 0xFFFF00};
const uint32_t kPlotColours[5] = {0xC0C0C0, 0x000000, 0x909090, 0x000000, 0xFFFF00};

// The image is freed first because the memset wipes its pointer.
void reset_text(MvText& t, const char* font) {
  free_text_image(t);
  memset(&t, 0, sizeof t);
  t.font = font_index(font);
}

// An index may be borrowed: retrieve_graph_data stores its shared index in graphs that have none
// of their own. Only an owned one is freed, but the pointer and the flag are cleared either way.
void free_own_dbndx(DbndxInfo*& d, uint8_t& own) {
  if (own && d) free_dbndx_info(&d);
  d = nullptr;
  own = 0;
}

void free_own_rtrv(RtrvParams*& r, uint8_t& own) {
  if (own && r) free(r);
  r = nullptr;
  own = 0;
}

}  // namespace

// Leaves a graph with default settings and no tracks or axes; those it had are freed, so pointers
// to them kept elsewhere become invalid.
int set_graph_defaults(GraphRec** pp, int number) {
  if (!pp) return 0;
  if (!*pp) *pp = static_cast<GraphRec*>(alloc_record(sizeof(GraphRec), "set_graph_defaults()"));
  GraphRec* g = *pp;
  // The upper four flag bits of an existing graph are kept, and so are the upper three of options
  // below.
  g->flags = static_cast<uint8_t>((g->flags & 0xF0) | 3);
  g->orientation = g->format = g->scroll = 0;
  g->options = static_cast<uint8_t>((g->options & 0xE0) | 7);
  g->outer = g->data[0] = g->data[1] = g->legend_area[0] = PhArea_t{};
  g->number = static_cast<int16_t>(number);
  g->hmargin = g->vmargin = 2;
  for (int h = 0; h < 2; ++h) {
    reset_text(g->legend[h], "helv12b");
    reset_text(g->value[h], "helv12b");
  }
  reset_text(g->title, "helv14bi");
  g->fit_font = font_index("helv12b");
  g->background = kGraphColours[0];
  g->data_background = kGraphColours[1];
  g->frame_colour = kGraphColours[2];
  g->minor_grid_colour = kGraphColours[3];
  g->spare_colour[0] = kGraphColours[4];
  g->spare_colour[1] = kGraphColours[5];
  for (int h = 0; h < 2; ++h) {
    for (int k = 0; k < 3; ++k) {
      g->axis_num[h][k] = 0;
      g->slots[h][k] = 0;
      // Index 1 is the independent scale and gets the time defaults, in line with axis kind 1.
      set_scaling_info_defaults(&g->scaling[h][k], k == 1);
    }
    g->sample_step[h] = 0;
    g->points_per_pixel[h] = 0;
    g->xy[h] = 0;
    g->zoom_mode[h] = g->cursor_mode[h] = 0;
    g->annotation_mode[h] = g->line_fit_state[h] = 0;
    free_own_dbndx(g->dbndx[h], g->own_dbndx[h]);
    free_own_rtrv(g->rtrv[h], g->own_rtrv[h]);
  }
  // Passing the axes lets each track take itself off its axis's list; the axes themselves go in
  // the next step.
  for (TrakRec*& t : g->tracks) free_track(&t, g->axes);
  for (AxisRec*& a : g->axes) free_axis(&a, nullptr);
  return 1;
}

// Builds or resets a plot with the number of graphs its type calls for and makes it the current
// one. The two own arguments ask for a new index and new retrieval parameters that the plot itself
// will free.
int set_plot_defaults(PlotRec** pp, int type, int own_dbndx, int own_rtrv) {
  if (!pp) return 0;
  // Remembered so that a failure frees only a plot made by this call, never one the caller already
  // had.
  const bool created = !*pp;
  if (created) *pp = static_cast<PlotRec*>(alloc_record(sizeof(PlotRec), "set_plot_defaults()"));
  PlotRec* p = *pp;
  p->flags = static_cast<uint8_t>((p->flags & 0xF0) | 3);
  p->x = p->y = 20;
  p->width = 750;
  p->height = 500;
  reset_text(p->description, "helv14b");
  p->background = 0x909090;
  memcpy(p->colours, kPlotColours, sizeof p->colours);
  if (type < 0 || type > 4) type = 0;
  static const uint16_t kGraphs[5] = {1, 2, 2, 3, 4};
  p->type = static_cast<uint8_t>(type);
  // Types 1 and 2 both have two graphs, types 3 and 4 have three and four; a type out of range was
  // turned into 0, one graph.
  p->ngraphs = kGraphs[type];
  p->current_graph = p->current_half = 0;
  for (int g = 0; g < TREND_MAX_GRAPHS; ++g) {
    if (g < p->ngraphs) {
      if (!set_graph_defaults(&p->graphs[g], g)) {
        if (created) free_plot(pp);
        return 0;
      }
    } else {
      // Graphs left over from a type with more of them are removed: going from type 4 to type 1
      // frees graphs 2 and 3.
      free_graph(&p->graphs[g]);
    }
  }
  // The old flags decide what is freed, so they are cleared only after both releases. Borrowed
  // pointers stay in place unless a new owned structure replaces them.
  if ((p->flags & PL_OWN_DBNDX) && p->dbndx) free_dbndx_info(&p->dbndx);
  if (p->flags & PL_OWN_DBNDX) p->dbndx = nullptr;
  if ((p->flags & PL_OWN_RTRV) && p->rtrv) free(p->rtrv);
  if (p->flags & PL_OWN_RTRV) p->rtrv = nullptr;
  p->flags &= static_cast<uint8_t>(~(PL_OWN_DBNDX | PL_OWN_RTRV));
  if (own_dbndx) {
    p->dbndx = static_cast<DbndxInfo*>(alloc_record(sizeof(DbndxInfo), "set_plot_defaults()"));
    p->flags |= PL_OWN_DBNDX;
  }
  if (own_rtrv) {
    p->rtrv = static_cast<RtrvParams*>(alloc_record(sizeof(RtrvParams), "set_plot_defaults()"));
    p->flags |= PL_OWN_RTRV;
  }
  Plt_ptr = p;
  Gr_ptr = p->graphs[p->current_graph];
  Gr_id = p->current_half;
  return 1;
}

// The linked slots are freed through Trnd_ptr, so the trend that holds this fit must be the
// current one.
void free_line_fit_struct(LineFitStruct** pp) {
  if (!pp || !*pp) return;
  LineFitStruct* f = *pp;
  for (int16_t s : f->links) free_slot(s);
  for (FittedLine& l : f->lines) {
    for (int16_t s : l.links) free_slot(s);
    // Saved data are freed only under their own flag; otherwise the line just lets go of the
    // pointer.
    if (l.flags1 & FL_OWN_SAVED) free(l.saved);
    l.saved = nullptr;
  }
  free(f);
  *pp = nullptr;
}

void free_axis(AxisRec** pp, TrakRec** tracks) {
  if (!pp || !*pp) return;
  AxisRec* a = *pp;
  // Tracks that remain must not refer to the freed axis. They hold the axis number plus 1, so for
  // axis number 2 the tracks with axis 3 are set to 0, no axis. Null is passed when the tracks
  // need no such update.
  if (tracks)
    for (int k = 0; k < GRAPH_TRACKS; ++k)
      if (tracks[k] && tracks[k]->axis == a->number + 1) tracks[k]->axis = 0;
  free(a->ticks);
  free(a->title.image);
  free(a);
  *pp = nullptr;
}

// Frees the track with its slots and buffers. With axes given it also removes the track from its
// axis; free_graph passes null, as it frees the axes right after.
void free_track(TrakRec** pp, AxisRec** axes) {
  if (!pp || !*pp) return;
  TrakRec* t = *pp;
  for (int16_t s : t->slots) free_slot(s);
  if (axes && t->axis > 0 && t->axis <= GRAPH_AXES && axes[t->axis - 1]) {
    AxisRec* a = axes[t->axis - 1];
    // Axis lists hold the track number plus 1, which leaves 0 free to mark an empty place.
    const int16_t id = static_cast<int16_t>(t->number + 1);
    int n = a->ntracks < 0 ? 0 : a->ntracks > AXIS_TRACKS ? AXIS_TRACKS : a->ntracks;
    for (int i = 0; i < n; ++i) {
      if (a->tracks[i] != id) continue;
      memmove(&a->tracks[i], &a->tracks[i + 1], sizeof(int16_t) * (AXIS_TRACKS - 1 - i));
      a->tracks[AXIS_TRACKS - 1] = 0;
      --n;
      // Stepping back rechecks the entry that has just moved into this place, so duplicates go
      // too. Removing 3 from {3, 3, 5} takes the first, tests place 0 again, takes the second and
      // ends with {5}.
      --i;
    }
    a->ntracks = static_cast<int16_t>(n);
    a->current = 0;
    // The scale lies inside the track about to be freed, so the axis would be left with a dangling
    // pointer.
    if (a->in_use == &t->dependent) a->in_use = &a->scaling;
  }
  free_text_image(t->label);
  free_text_image(t->legend);
  free_text_image(t->mask);
  free_track_buffers(t);
  free_own_line_fit(t);
  free(t->averaging);  // the viewer's averaging block, one plain allocation
  free(t->alarm_lines[0]);  // the viewer's four alarm lines, one block from the first
  free(t);
  *pp = nullptr;
}

void free_graph(GraphRec** pp) {
  if (!pp || !*pp) return;
  GraphRec* g = *pp;
  // Called first, while the graph's tracks and axes are all still there for the hook to use.
  trend_hooks.free_gadds(g);
  free_text_image(g->title);
  for (int h = 0; h < 2; ++h) {
    // Places 1 and 2 are the ones get_axis_field_info reads for axis kinds 1 and 2; the dependent
    // fields belong to the tracks' own slots.
    free_slot(g->slots[h][1]);
    free_slot(g->slots[h][2]);
    free_text_image(g->legend[h]);
    free_text_image(g->value[h]);
    free_own_dbndx(g->dbndx[h], g->own_dbndx[h]);
    free_own_rtrv(g->rtrv[h], g->own_rtrv[h]);
  }
  for (TrakRec*& t : g->tracks) free_track(&t, nullptr);
  for (AxisRec*& a : g->axes) free_axis(&a, nullptr);
  free(g);
  *pp = nullptr;
}

// The pointers are nulled, so a second call finds nothing to destroy.
void delete_axis_scrolling_controls(AxisRec* axis) {
  if (!axis) return;
  for (PtWidget*& w : axis->scroll) {
    if (w) PtDestroyWidget(w);
    w = nullptr;
  }
}

void delete_plots_scrolling_controls(PlotRec* plot) {
  if (!plot) return;
  for (int g = 0; g < plot->ngraphs && g < TREND_MAX_GRAPHS; ++g) {
    GraphRec* graph = plot->graphs[g];
    if (!graph) continue;
    for (AxisRec* a : graph->axes)
      if (a && (a->flags & AX_SCROLLING)) delete_axis_scrolling_controls(a);
  }
}

void free_plot(PlotRec** pp) {
  if (!pp || !*pp) return;
  PlotRec* p = *pp;
  // Has to precede the freeing of the graphs: free_axis releases the axis record without touching
  // its scroll widgets, and their pointers would be lost with it.
  delete_plots_scrolling_controls(p);
  if ((p->flags & PL_OWN_RTRV) && p->rtrv) free(p->rtrv);
  if ((p->flags & PL_OWN_DBNDX) && p->dbndx) free_dbndx_info(&p->dbndx);
  free_text_image(p->description);
  for (GraphRec*& g : p->graphs) free_graph(&g);
  // Gr_ptr is cleared along with Plt_ptr, since set_plot_defaults points it at one of the plot's
  // graphs, freed just above.
  if (Plt_ptr == p) {
    Plt_ptr = nullptr;
    Gr_ptr = nullptr;
  }
  free(p);
  *pp = nullptr;
}

void free_trend(TrendRec** pp) {
  if (!pp || !*pp) return;
  TrendRec* t = *pp;
  // The slots freed with the plot's tracks and graphs are this trend's.
  TrendRec* saved = Trnd_ptr;
  Trnd_ptr = t;
  free_plot(&t->plot);
  // Comes after the plot, whose tracks and graphs free their own slots first; this call covers the
  // full range of the tables.
  delete_data_structs(0, &t->used, t->fields, t->dbinfos, t->readinfos, TREND_SLOTS,
                      TREND_POINTS);
  free_dbndx_info_data(&t->dbndx);
  // The caller's current trend is put back, unless it is the one being freed.
  Trnd_ptr = saved == t ? nullptr : saved;
  if (Trend == t) Trend = nullptr;
  free(t);
  *pp = nullptr;
}

// Returns the track the axis shows at present, or null. The axis is handed out even when it has no
// track, but axis_out is not written if the graph or the number is invalid.
TrakRec* get_axis_current_trak(GraphRec* graph, int axis_number, AxisRec** axis_out) {
  if (!graph || axis_number < 0 || axis_number >= GRAPH_AXES) return nullptr;
  AxisRec* a = graph->axes[axis_number];
  if (axis_out) *axis_out = a;
  if (!a || a->ntracks <= 0 || a->current < 0 || a->current >= AXIS_TRACKS) return nullptr;
  const int id = a->tracks[a->current];
  // The list holds ids from 1: id 3 is tracks[2]. An empty place holds 0 and gives null.
  if (id <= 0 || id > GRAPH_TRACKS) return nullptr;
  return graph->tracks[id - 1];
}

// 'A' adds a track id and makes it current, 'D' removes it, in either letter case; other commands
// change nothing.
void update_axis_trak_num_array(AxisRec* axis, int track_id, int command) {
  if (!axis) return;
  int n = axis->ntracks < 0 ? 0 : axis->ntracks > AXIS_TRACKS ? AXIS_TRACKS : axis->ntracks;
  int pos = -1;
  for (int i = 0; i < n; ++i)
    if (axis->tracks[i] == track_id) {
      pos = i;
      break;
    }
  if (command == 'A' || command == 'a') {
    // An id already listed is only made current, so this function adds no duplicates. When the
    // list is full a new id is ignored and the current track stays.
    if (pos >= 0) {
      axis->current = static_cast<int16_t>(pos);
    } else if (n < AXIS_TRACKS) {
      axis->tracks[n] = static_cast<int16_t>(track_id);
      axis->current = static_cast<int16_t>(n);
      axis->ntracks = static_cast<int16_t>(n + 1);
    }
  } else if (command == 'D' || command == 'd') {
    // The axis goes on showing the track it showed: its place moves down with the entries
    // after the one taken out. Showing the one taken out, or out of the list, it shows the
    // first.
    if (axis->current < 0 || axis->current >= n || axis->tracks[axis->current] == track_id)
      axis->current = 0;
    else if (pos >= 0 && pos < axis->current)
      --axis->current;
    // The entries move only after current is settled, as the tests above read the old list. With
    // {4, 7, 2} and current 2, removing 4 gives {7, 2} and current 1, so track id 2 is still
    // shown.
    if (pos >= 0) {
      memmove(&axis->tracks[pos], &axis->tracks[pos + 1],
              sizeof(int16_t) * (AXIS_TRACKS - 1 - pos));
      axis->tracks[AXIS_TRACKS - 1] = 0;
      axis->ntracks = static_cast<int16_t>(n - 1);
    }
  }
}

// Kinds 1 and 2 take their field from the graph's slots for the axis's half, while kind 0 takes
// that of its current track. Other kinds have none.
QvField* get_axis_field_info(GraphRec* graph, AxisRec* axis, QvField** fields) {
  if (!graph || !axis || !fields) return nullptr;
  if (axis->kind == 1 || axis->kind == 2) {
    if (axis->half < 0 || axis->half > 1) return nullptr;
    return trend_slot_field(fields, graph->slots[axis->half][axis->kind]);
  }
  if (axis->kind != 0) return nullptr;
  // The lookup goes by number, so the axis read is the one at that place in the graph, which must
  // be the one passed in.
  TrakRec* t = get_axis_current_trak(graph, axis->number, nullptr);
  return t ? trend_slot_field(fields, t->slots[0]) : nullptr;
}

QvField* get_trak_dependant_field_info(TrakRec* track, QvField** fields, int n) {
  if (!track || !fields || n < 0 || n > 3) return nullptr;
  return trend_slot_field(fields, track->slots[n]);
}

// The independent field belongs to the half, not to the track: tracks on the same half share the
// slot in place 1 of the graph.
QvField* get_trak_independant_field_info(GraphRec* graph, TrakRec* track, QvField** fields) {
  if (!graph || !track || !fields || track->half < 0 || track->half > 1) return nullptr;
  return trend_slot_field(fields, graph->slots[track->half][1]);
}

// Returns the slot number of the first text field among places 1 to 3, not just a yes or no. It
// relies on slot_fields, which create_trak_point_arrays fills, so after a reset to defaults the
// answer is 0 until the arrays are built.
int has_trak_an_assoc_text_rec(TrakRec* track) {
  if (!track) return 0;
  for (int k = 1; k < 4; ++k)
    if (track->slots[k] && track->slot_fields[k] && track->slot_fields[k]->rec_type == 3)
      return track->slots[k];
  return 0;
}
