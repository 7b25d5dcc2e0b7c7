// The track info dialog: the eight tracks of the current graph edited in one window through
// eight edit records (their points, line styles, colours, axes, units and legends), written
// back into the trend on Apply.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/resources.h"
#include "platform/gui/widgets.h"
#include "suite/dvlcolorsel.h"
#include "toolkit/dial.h"
#include "toolkit/qvdbpoint.h"
#include "toolkit/qvfont.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvlstyle.h"
#include "toolkit/qvmenu.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvudata.h"
#include "toolkit/qvunits.h"
#include "toolkit/qvwindow.h"
#include "trend/builder/formats.h"
#include "trend/common/trenddefaults.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendlayout.h"

// Copies the tracks of the current graph into one edit record per dialog row, lets the widget
// callbacks change those records, and stores them in the trend when Apply is pressed.
// trak_dial_setup fills the records, binds the callbacks and paints the rows; each callback finds
// its row from the number in the widget's user data. Apply runs get_tedit_data for every row,
// which may create, change or free the track, and then rebuilds the axes and the legends before
// the page is drawn again. The current graph pointer, the records and the window pointer are
// shared state, so current_trend_pointers has to run before the records are loaded.
TrakEditRec Tedit[GRAPH_TRACKS];
TrakEditRec* ted_ptr[GRAPH_TRACKS] = {&Tedit[0], &Tedit[1], &Tedit[2], &Tedit[3],
                                      &Tedit[4], &Tedit[5], &Tedit[6], &Tedit[7]};
// One font serves the whole dialog: it is read from the first legend of the graph when the window
// opens, and Apply gives it to the legend and label of every track as well as to the graph's own
// texts.
int16_t TrakTextFont = 0;
// Doubles as the mark that the dialog is open: while it is null, widget lookups return null and
// closing does nothing.
PtWidget* TrakInfoWindow = nullptr;

namespace {

// Taken by row number modulo 4, so the fifth row starts with the colour of the first.
constexpr uint32_t kDefaultColours[4] = {0x000000, 0xFF0000, 0x0000FF, 0x00A000};
// Name endings indexed by item number, added to "trak" and the row counted from 1: row 2 with item
// 3 gives "trak3_axis". Item 0 has no ending because it is the row's pane, and item 7 belongs to
// no row.
const char* const kItems[8] = {"", "_assign", "_line", "_axis", "_legend_on", "_unit", "_more", ""};
// The widget kept blocked while the dialog is up, with the cursor it had, so that closing can
// restore both.
PtWidget* Blocked = nullptr;
unsigned short BlockedCursor = 0;

// Looks along the default application path first, then below the run directory. An empty result
// means that neither has the file, and callers must test for it.
std::string dial_path(const char* name) {
  char path[512];
  if (QvGetAppPath(path, nullptr, "Dial", name, 1)) return path;
  if (PW_Run_Dir[0] && QvGetAppPath(path, PW_Run_Dir, "Dial", name, 1)) return path;
  return {};
}

// The row number is stored as an int in the part of the user data marked '|'. Anything missing or
// outside 0 to GRAPH_TRACKS - 1 becomes -1, so that no callback indexes Tedit with it.
int tag_of(PtWidget* widget) {
  auto* tag = static_cast<int*>(QvDecodeUserData(widget, nullptr, '|'));
  return tag && *tag >= 0 && *tag < GRAPH_TRACKS ? *tag : -1;
}

// Values for a row without a track. For n = 5 the colour is entry 1 (5 % 4), the axis is 4 (3 + 1)
// and the line style is 5. The whole record is cleared first, which also drops the changed marks
// left from an earlier opening.
void defaults(TrakEditRec* r, int n) {
  *r = TrakEditRec{};
  r->flags = 0x01;
  r->number = static_cast<int16_t>(n);
  r->colour = kDefaultColours[n % 4];
  r->axis = static_cast<int16_t>(3 + n % 4);
  r->line_style = static_cast<int16_t>(n);
  r->label_count = 1;
  r->data_type = 2;  // the engine's default: the values as sampled
  snprintf(r->symbol, sizeof r->symbol, "dot1");
  // A state of -2 means that no point is attached and 1 that one is; the selection beside it
  // counts only with state 1.
  for (int16_t& s : r->field_states) s = -2;
  for (int16_t& s : r->result_states) s = -2;
  for (TeditLine& l : r->lines)
    for (int16_t& s : l.states) s = -2;
  set_scaling_info_defaults(&r->scalings[0], 0);
  set_scaling_info_defaults(&r->scalings[1], 1);
  set_scaling_info_defaults(&r->scalings[2], 0);
}

// A selection from a field slot: state 1 with database information, else cleared and -2.
void select_from_slot(int slot, DbSelectInfo* s, int16_t* state) {
  *s = DbSelectInfo{};
  *state = -2;
  // Slots count from 1 and 0 means none, so slot 1 is dbinfos[0]; every lookup by slot has to
  // subtract one.
  if (slot <= 0 || slot > Trend->count || !Trend->dbinfos[slot - 1]) return;
  set_db_select_info(s, Trend->dbinfos[slot - 1], 0);
  *state = 1;
}

// Shows the row's style and colour on its line button, from the record and not from the track, so
// that a choice is seen before Apply.
void redraw_line(int n) {
  PtWidget* line = find_trak_info_widget(n, 2);
  if (line) QvChangeWidgetsLineStyle(line, Tedit[n].line_style, 0x10000, static_cast<long>(Tedit[n].colour));
}

// A slot's selection written into the track's slot: assigned, or freed.
void write_slot(DbSelectInfo* s, int16_t state, int16_t* slot) {
  // The selection is read only in this branch, so callers that free a slot may pass null for it.
  if (state == 1) {
    // A slot already held is offered for reuse, while 0 asks for a new one. On failure the number
    // in the track stays as it was and the message is shown.
    const int i = assign_data_structs(s, *slot > 0 ? *slot : 0, &Trend->used, DB_id, Trend->fields,
                                      Trend->dbinfos, Trend->readinfos, Trend->count, TREND_POINTS);
    if (i > 0)
      *slot = static_cast<int16_t>(i);
    else
      QvConsoleMsg(nullptr);
  } else if (*slot > 0) {
    // The number is still needed to release the entry, so it is zeroed after this call; a slot
    // left at its old number would point at a released entry.
    delete_data_structs(*slot, &Trend->used, Trend->fields, Trend->dbinfos, Trend->readinfos,
                        Trend->count, TREND_POINTS);
    *slot = 0;
  }
}

// A widget whose user data names a menu file after '@' asks first what to do; one without goes
// straight to the point chooser as mode 1. Dismissing the menu leaves the row untouched.
int trak_data_assign(PtWidget* widget, void*, PtCallbackInfo_t*) {
  const int n = tag_of(widget);
  if (n < 0) return Pt_CONTINUE;
  int mode = 1;
  const char* file = static_cast<const char*>(QvDecodeUserData(widget, nullptr, '@'));
  const std::string path = file ? dial_path(file) : std::string();
  if (!path.empty()) {
    const char* chosen = QvDialogMenu(widget, nullptr, nullptr, ("@" + path).c_str());
    if (!chosen) return Pt_CONTINUE;
    // The number after the prefix is the mode: "DASSIGN_2" gives 2, which detaches the point
    // without opening the chooser, as every mode but 1 does.
    if (strncmp(chosen, "DASSIGN_", 8) == 0) mode = atoi(chosen + 8);
  } else if (Monitor) {
    QvConsoleMsg(nullptr);
  }
  assign_trak_attached_data(0, mode, widget, &Tedit[n]);
  // The first slot is the point that names the row and supplies its units, and it decides whether
  // the other widgets are enabled, so the whole row is repainted.
  if (Tedit[n].field_changed[0]) update_trak_info_widgets(n, 0);
  return Pt_CONTINUE;
}

int Tedit_menu_track = -1;  // the row whose line-style menu is up

// The widget received is the menu item, not the row's button, so the row cannot be read from its
// tag and comes from Tedit_menu_track, set just before the menu was made. The item's user data
// holds the style as text: "3" becomes 3.
int line_style_menu_cb(PtWidget* item, void*, PtCallbackInfo_t*) {
  const int n = Tedit_menu_track;
  intptr_t len = 0;
  const char* style = static_cast<const char*>(PtGetData(item, Pt_ARG_USER_DATA, &len));
  if (!style || len <= 0 || n < 0 || n >= GRAPH_TRACKS) return Pt_CONTINUE;
  Tedit[n].line_style = static_cast<int16_t>(atoi(style));
  redraw_line(n);
  return Pt_CONTINUE;
}

int trak_line_style(PtWidget* widget, void*, PtCallbackInfo_t*) {
  const int n = tag_of(widget);
  if (n < 0) return Pt_CONTINUE;
  Tedit_menu_track = n;
  PtWidget* menu = QvCreateLineStyleMenu(widget, line_style_menu_cb, "", "TextFont09b", 0x10000,
                                         static_cast<long>(Tedit[n].colour), 0, 0, 1);
  if (menu) {
    PtPositionMenu(menu, nullptr);
    PtRealizeWidget(menu);
  }
  return Pt_CONTINUE;
}

// Bound to the menu event of the same button whose activation offers the line styles. Getting the
// old colour back counts as no change.
int trak_color(PtWidget* widget, void*, PtCallbackInfo_t*) {
  const int n = tag_of(widget);
  if (n < 0) return Pt_CONTINUE;
  const uint32_t colour = choose_colour(TrakInfoWindow, Tedit[n].colour);
  if (colour != Tedit[n].colour) {
    Tedit[n].colour = colour;
    redraw_line(n);
  }
  return Pt_CONTINUE;
}

// Turns the chosen text back into an axis number through the same dial file that supplied the
// list, after converting it to the code page in which the file is searched.
int trak_axis(PtWidget* widget, void*, PtCallbackInfo_t* info) {
  const int n = tag_of(widget);
  auto* cb = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (n < 0 || !cb || !cb->item || !cb->item[0] || (info->reason_subtype != 0)) return Pt_CONTINUE;
  const std::string path = dial_path("trak_axis.dial");
  if (path.empty()) return Pt_CONTINUE;
  char cp866[256];
  unc_to_cp866(std::string(cb->item, cb->item_len).c_str(), cp866, sizeof cp866);
  char* texts[1] = {cp866};
  int number = 0;
  if (get_dial_item(path.c_str(), texts, &number, 'T') != 1) return Pt_CONTINUE;
  // Number 0 is no axis and is accepted at any time; another is taken only if the graph has that
  // axis. If 5 is picked while axes[4] is null, the record keeps its old axis and the repaint
  // below puts the old text back.
  if (number == 0 || (number >= 1 && number <= GRAPH_AXES && Gr_ptr && Gr_ptr->axes[number - 1]))
    Tedit[n].axis = static_cast<int16_t>(number);
  update_trak_info_widgets(n, 3);
  return Pt_CONTINUE;
}

// Keeps the name of the units in the record; the conversion that goes with it is looked up when
// get_tedit_data writes the field.
int trak_unit(PtWidget* widget, void*, PtCallbackInfo_t* info) {
  const int n = tag_of(widget);
  auto* cb = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (n < 0 || !cb || !cb->item || !cb->item[0] || info->reason_subtype != 0) return Pt_CONTINUE;
  char cp866[81];
  unc_to_cp866(std::string(cb->item, cb->item_len).c_str(), cp866, sizeof cp866);
  snprintf(Tedit[n].units, sizeof Tedit[n].units, "%s", cp866);
  return Pt_CONTINUE;
}

int trak_legend_on(PtWidget* widget, void*, PtCallbackInfo_t*) {
  const int n = tag_of(widget);
  if (n < 0) return Pt_CONTINUE;
  if (PtGetLong(widget, Pt_ARG_ONOFF_STATE))
    Tedit[n].flags |= 0x02;
  else
    Tedit[n].flags &= static_cast<uint8_t>(~0x02);
  return Pt_CONTINUE;
}

void show_text_font() {
  show_font_example(ApGetWidgetPtr(TrakInfoWindow, "trak_text_example"), TrakTextFont);
}

int trak_text_font(PtWidget* widget, void*, PtCallbackInfo_t*) {
  const int font = choose_font(widget);
  // A negative answer means that no font was chosen, so the present one stays.
  if (font >= 0) TrakTextFont = static_cast<int16_t>(font);
  show_text_font();
  return Pt_CONTINUE;
}

int trak_more_cb(PtWidget* widget, void*, PtCallbackInfo_t*) {
  const int n = tag_of(widget);
  if (n >= 0) disp_trak_more_dialog(widget, TrakInfoWindow, &Tedit[n]);
  return Pt_CONTINUE;
}

int trak_dial_closing_cb(PtWidget*, void*, PtCallbackInfo_t*) {
  QvUnblockWidget(Blocked, BlockedCursor);
  Blocked = nullptr;
  TrakInfoWindow = nullptr;
  return Pt_CONTINUE;
}

// The window pointer is copied first because trak_dial_closing_cb clears the global one. The
// further dialog was given the address of a row's record and this window as its parent, so it is
// closed before this window is destroyed.
void close_dialog() {
  PtWidget* window = TrakInfoWindow;
  if (!window) return;
  close_trak_more_dialog();
  trak_dial_closing_cb(window, nullptr, nullptr);
  PtDestroyWidget(window);
}

}  // namespace

namespace {
// The chooser's part of assign_trak_attached_data: marks the slot changed when it changed.
int choose_trak_attached_data(int slot, int mode, PtWidget* button, TrakEditRec* r);
}  // namespace

// With a mode other than 0, or for a row without a track, the record keeps the defaults. Such a
// row has no changed slot, so applying it creates nothing.
void set_tedit_data(int n, int mode) {
  TrakEditRec* r = &Tedit[n];
  defaults(r, n);
  TrakRec* t = Gr_ptr ? Gr_ptr->tracks[n] : nullptr;
  if (mode != 0 || !t) return;
  // Gathers bits from three places of the track into one byte: 0x01 automatic legend, 0x02 legend
  // shown, 0x04 and 0x08 from options, 0x10 line fitting, 0x20 from program_flags[1].
  // get_tedit_data takes the byte apart again, so a change of one mapping needs the same change in
  // the other.
  r->flags = static_cast<uint8_t>(((t->flags & TRK_AUTO_LEGEND) ? 0x01 : 0) |
                                  ((t->flags & TRK_LEGEND) ? 0x02 : 0) |
                                  ((t->options & 0x02) ? 0x04 : 0) |
                                  ((t->options & 0x04) ? 0x08 : 0) |
                                  ((t->flags & TRK_LINE_FIT) ? 0x10 : 0) |
                                  ((t->program_flags[1] & 0x01) ? 0x20 : 0));
  for (int k = 0; k < 4; ++k) select_from_slot(t->slots[k], &r->fields[k], &r->field_states[k]);
  if ((t->flags & TRK_LINE_FIT) && t->line_fit) {
    r->user_x = t->line_fit->eval;
    for (int k = 0; k < 11; ++k)
      select_from_slot(t->line_fit->links[k], &r->results[k], &r->result_states[k]);
    for (int l = 0; l < 3; ++l)
      for (int k = 0; k < 5; ++k)
        select_from_slot(t->line_fit->lines[l].links[k], &r->lines[l].links[k],
                         &r->lines[l].states[k]);
  }
  r->colour = t->colour;
  r->type = static_cast<int16_t>(t->draw_mode);
  r->line_style = t->line_style;
  // The precision stops the read at 48 bytes, as a name that fills the track's array has no
  // terminator.
  snprintf(r->symbol, sizeof r->symbol, "%.48s", t->symbol);
  r->label_count = t->word80;
  r->axis = t->axis;
  if (QvField* f = trend_slot_field(Trend->fields, t->slots[0]))
    snprintf(r->units, sizeof r->units, "%s", f->units);
  r->data_type = t->style;
  r->usages[0] = t->reserved15;
  // The kinds of the second to fourth slots are stored from index 0, so usages[1] pairs with
  // slot_kind[0]; the first slot's usage has a place of its own in reserved15.
  for (int k = 1; k < 4; ++k) r->usages[k] = t->slot_kind[k - 1];
  r->scalings[0] = t->dependent;
  r->scalings[1] = t->independent;
  r->scalings[2] = t->third;
  snprintf(r->legend, sizeof r->legend, "%s", t->legend.text);
  snprintf(r->generated_legend, sizeof r->generated_legend, "%s", t->legend.text);
  snprintf(r->label, sizeof r->label, "%s", t->label.text);
  r->legend_font = static_cast<int16_t>(t->legend.font);
}

// Builds a temporary database entry and field from the row's first selection just to derive texts
// and scaling from them, then frees both; nothing in the trend is touched. An automatic legend is
// renewed in either mode, while the scaling and the label are replaced in mode 0 only.
void update_tedit_data_from_attached_data(TrakEditRec* r, int mode) {
  auto* info = static_cast<DbInfo*>(calloc(1, sizeof(DbInfo)));
  auto* field = static_cast<QvField*>(calloc(1, sizeof(QvField)));
  if (!info || !field) Qvmemfail("update_tedit_data_from_attached_data()");
  get_db_select_info(&r->fields[0], info, DB_id);
  init_fld_from_db_info(info, field);
  if (r->flags & 0x01) {
    // Headed by the transform of the row's scale type, as the track more dialog makes it and
    // the track is given it on Apply.
    transform_field(field, r->scalings[0].type);
    generate_legend_or_title(r->legend, field, nullptr);
    snprintf(r->generated_legend, sizeof r->generated_legend, "%s", r->legend);
  }
  if (mode == 0) {
    set_scaling_info_from_db(&r->scalings[0], info, 0);
    generate_label(r->label, field, nullptr);
  }
  free_qv_field(&field, 0);
  free_dbinfo(&info);
}

int assign_trak_attached_data(int slot, int mode, PtWidget* button, TrakEditRec* r) {
  if (!r) return 0;
  // A change made earlier in this dialog stays marked: the chooser opened again and left as
  // it was would otherwise drop the point shown on the row from the Apply.
  const int16_t before = r->field_changed[slot];
  r->field_changed[slot] = 0;
  const int result = choose_trak_attached_data(slot, mode, button, r);
  if (before) r->field_changed[slot] = 1;
  return result;
}

namespace {

// Mode 1 opens the chooser: 1 accepts a point, -2 detaches it, and any other answer leaves the
// slot as it is. Another mode skips the chooser and detaches at once, still returning 1, so
// callers cannot take 1 as proof of an attached point; field_states tells that.
int choose_trak_attached_data(int slot, int mode, PtWidget* button, TrakEditRec* r) {
  int result = 1;
  if (mode == 1) {
    // The chooser works on a copy, so that leaving it without a choice cannot alter the record.
    DbSelectInfo chosen = r->field_states[slot] == 1 ? r->fields[slot] : DbSelectInfo{};
    const PhPoint_t pos = chooser_position(button);
    result = DvlDBSelectDialog(button, 0x4A, &pos, "TextFont09b", "TextFont09", &chosen,
                               SrvrPattern, GrpPattern, "-S", RecPattern, nullptr);
    if (result == 1) {
      // Detaching leaves the old selection in fields, so picking the same point again compares as
      // unchanged; without this mark Apply would miss that the slot is in use again.
      if (r->field_states[slot] != 1) r->field_changed[slot] = 1;
      r->field_states[slot] = 1;
      if (changed_db_selection(&chosen, &r->fields[slot])) {
        r->fields[slot] = chosen;
        r->field_changed[slot] = 1;
        if (slot == 0) update_tedit_data_from_attached_data(r, 0);
        snprintf(r->units, sizeof r->units, "%s", chosen.units);
      }
      return result;
    }
    if (result != -2) return result;
  }
  if (r->field_states[slot] != -2) r->field_changed[slot] = 1;
  r->field_states[slot] = -2;
  return result;
}

}  // namespace

// Slots are settled first, because the first one decides whether the track exists at all:
// attaching it creates a missing track, detaching it frees the track and ends the work for this
// row. The remaining settings are then copied, and the texts are made once the field has its new
// units and transform.
void get_tedit_data(int n) {
  TrakEditRec* r = &Tedit[n];
  GraphRec* g = Gr_ptr;
  if (!g) return;
  for (int k = 0; k < 4; ++k) {
    if (!r->field_changed[k]) continue;
    // A reference to the graph's own pointer, so that creating or freeing the track through it
    // changes the graph and not a local copy.
    TrakRec*& t = g->tracks[n];
    if (r->field_states[k] == 1) {
      if (k == 0 && !t && !set_track_defaults(&t, g->number, Gr_id, n, 0, g->scroll)) {
        QvConsoleMsg(nullptr);
        return;
      }
      // The other slots cannot create a track, so their changes are passed over while the row has
      // none.
      if (!t) continue;
      write_slot(&r->fields[k], 1, &t->slots[k]);
      if (k == 0 && t->slots[0] > 0)
        set_scaling_info_from_db(&t->dependent, Trend->dbinfos[t->slots[0] - 1], 0);
    } else if (k == 0) {
      if (!t) return;
      // Read now because the axis is still needed after the track has been freed.
      const int axis = t->axis;
      for (int16_t& slot : t->slots)
        if (slot > 0) write_slot(nullptr, -2, &slot);
      // A line fit record without the own flag does not belong to this track, so its links are
      // left alone.
      if (t->line_fit && (t->flags & TRK_OWN_LINE_FIT)) {
        for (int16_t& slot : t->line_fit->links)
          if (slot > 0) write_slot(nullptr, -2, &slot);
        for (FittedLine& l : t->line_fit->lines)
          for (int16_t& slot : l.links)
            if (slot > 0) write_slot(nullptr, -2, &slot);
      }
      AxisRec* a = axis > 0 ? g->axes[axis - 1] : nullptr;
      // Has to be found out before free_track, which is handed the axes. They list tracks from 1,
      // so row 2 is looked for as 3. An axis that loses its current track is then scaled with no
      // track.
      const bool was_current = a && a->ntracks > 0 && a->tracks[a->current] == n + 1;
      free_track(&t, g->axes);
      if (was_current) set_axis_scaling_info(a, nullptr, g);
      return;
    } else if (t) {
      write_slot(nullptr, -2, &t->slots[k]);
    }
  }
  TrakRec* t = g->tracks[n];
  if (!t) return;
  t->draw_mode = static_cast<uint16_t>(r->type);
  auto set = [](uint8_t& bits, uint8_t bit, bool on) {
    bits = static_cast<uint8_t>(on ? bits | bit : bits & ~bit);
  };
  set(t->flags, TRK_AUTO_LEGEND, r->flags & 0x01);
  set(t->flags, TRK_LEGEND, r->flags & 0x02);
  set(t->program_flags[1], 0x01, r->flags & 0x20);
  set(t->flags, TRK_LINE_FIT, r->flags & 0x10);
  // Switching the fit off frees the record only if the track owns it, and otherwise just drops the
  // pointer. The own flag goes with it, so that a later record not owned by the track is never
  // freed here.
  if (!(r->flags & 0x10)) {
    if (t->flags & TRK_OWN_LINE_FIT) free_line_fit_struct(&t->line_fit);
    t->line_fit = nullptr;
    t->flags &= static_cast<uint8_t>(~TRK_OWN_LINE_FIT);
  } else if (!t->line_fit) {
    // The zeroed record starts with every link at 0, which write_slot reads as no slot held.
    t->line_fit = static_cast<LineFitStruct*>(calloc(1, sizeof(LineFitStruct)));
    if (!t->line_fit) Qvmemfail("get_tedit_data()");
    t->flags |= TRK_OWN_LINE_FIT;
  }
  // Links made with the line fitting switched on are written into its new record too.
  if ((r->flags & 0x10) && (t->flags & TRK_OWN_LINE_FIT)) {
    // Reached only with an owned record; edits made on a row whose record is not its own are not
    // written to it.
    t->line_fit->eval = r->user_x;
    for (int k = 0; k < 11; ++k)
      if (r->result_changed[k])
        write_slot(&r->results[k], r->result_states[k], &t->line_fit->links[k]);
    for (int l = 0; l < 3; ++l)
      for (int k = 0; k < 5; ++k)
        if (r->lines[l].changed[k])
          write_slot(&r->lines[l].links[k], r->lines[l].states[k],
                     &t->line_fit->lines[l].links[k]);
  }
  set(t->options, 0x02, r->flags & 0x04);
  set(t->options, 0x04, r->flags & 0x08);
  t->colour = r->colour;
  t->line_style = r->line_style;
  // All 48 bytes hold the name, without a terminator when it has 48 letters.
  memset(t->symbol, 0, sizeof t->symbol);
  memcpy(t->symbol, r->symbol, strnlen(r->symbol, sizeof t->symbol));
  t->word80 = r->label_count;
  // The order matters: the old axis must drop the track while t->axis still names it, and the new
  // one gets it after the number has changed. The track also takes the half of its new axis, or
  // the current graph's when it has no axis or that axis does not exist.
  if (r->axis != t->axis) {
    if (t->axis > 0 && g->axes[t->axis - 1]) update_axis_trak_num_array(g->axes[t->axis - 1], n + 1, 'd');
    t->half = r->axis == 0 ? Gr_id : (g->axes[r->axis - 1] ? g->axes[r->axis - 1]->half : Gr_id);
    t->axis = r->axis;
    if (t->axis > 0 && g->axes[t->axis - 1]) update_axis_trak_num_array(g->axes[t->axis - 1], n + 1, 'a');
  }
  QvField* field = trend_slot_field(Trend->fields, t->slots[0]);
  DbInfo* info = t->slots[0] > 0 ? Trend->dbinfos[t->slots[0] - 1] : nullptr;
  if (field && info) {
    snprintf(field->units, sizeof field->units, "%s", r->units);
    int index = 0;
    // The index stays 0 when either name is empty or no conversion between the two units is found.
    if (info->units[0] && r->units[0] && !get_uc_info(UC_CONV_INDEX, info->units, r->units, 0, 0, &index))
      index = 0;
    field->uc_index = static_cast<uint16_t>(index);
    snprintf(t->mask.text, sizeof t->mask.text, "%.80s", field->mask);
  }
  t->style = static_cast<uint8_t>(r->data_type);
  t->reserved15 = static_cast<uint8_t>(r->usages[0]);
  for (int k = 1; k < 4; ++k) t->slot_kind[k - 1] = static_cast<uint8_t>(r->usages[k]);
  t->dependent = r->scalings[0];
  t->independent = r->scalings[1];
  t->third = r->scalings[2];
  // The point's values are transformed as its scale is drawn (a log or root scale type chosen
  // in the track more dialog reaches the field only here, with the rest of the record).
  transform_field(field, t->dependent.type);
  // A legend typed by hand is kept as it is. An automatic one is generated from the field, or
  // falls back on the record's last generated text when the track has no field.
  if (!(r->flags & 0x01))
    snprintf(t->legend.text, sizeof t->legend.text, "%s", r->legend);
  else if (!field)
    snprintf(t->legend.text, sizeof t->legend.text, "%s", r->generated_legend);
  else
    generate_legend_or_title(t->legend.text, field, nullptr);
  snprintf(t->label.text, sizeof t->label.text, "%s", r->label);
  // The value text keeps its font, the axis value font of the trend format dialog.
  t->legend.font = t->label.font = static_cast<uint16_t>(TrakTextFont);
  // Areas follow from text and font, so they are measured after both are set; a text changed later
  // needs measuring again, as generate_trak_legend does.
  set_text_area(t->legend.text, t->legend.font, 0, 0, 0, &t->legend.area);
  set_text_area(t->label.text, t->label.font, 0, 0, 0, &t->label.area);
  set_text_area(t->mask.text, t->mask.font, 0, 0, 0, &t->mask.area);
  AxisRec* a = t->axis > 0 ? g->axes[t->axis - 1] : nullptr;
  // An axis takes its title and scaling from its current track alone, so the other tracks on it
  // leave both unchanged.
  if (a && a->ntracks > 0 && a->tracks[a->current] == n + 1) {
    set_axis_title(a, t, field);
    set_axis_scaling_info(a, t, g);
  }
  generate_trak_legend(t, field, r);
}

// Writes the final legend of a track that shows one and leaves the others alone. An automatic
// legend with a field is generated; with just one of these two the record's text is used; with
// neither, the legend is a numbered text in which the track stored as 2 appears as 3.
void generate_trak_legend(TrakRec* t, QvField* field, const TrakEditRec* r) {
  if (!t || !r || !(t->flags & TRK_LEGEND)) return;
  if ((r->flags & 0x01) && field) {
    // Made from the field as applied, not taken from the record: the record's generated legend
    // names the units and zero offset the track had when the dialog opened, and a unit chosen
    // here reaches the field only now. Named by the point's description when the track asks so.
    QvField named = *field;
    // The description replaces the record name in a copy of the field, cut to 20 characters, so
    // the trend's own field keeps its name.
    if ((r->flags & 0x20) && r->fields[0].point_text[0])
      snprintf(named.rec_name, sizeof named.rec_name, "%.20s", r->fields[0].point_text);
    generate_legend_or_title(t->legend.text, &named, nullptr);
  } else if ((r->flags & 0x01) || field) {
    snprintf(t->legend.text, sizeof t->legend.text, "%s", r->legend);
  } else {
    char number[12], cp866[129];
    snprintf(number, sizeof number, "%d", t->number + 1);
    QvFormatMsg(cp866, sizeof cp866, 26011, number);
    cp866_to_unc(cp866, t->legend.text, sizeof t->legend.text);
  }
  set_text_area(t->legend.text, t->legend.font, 0, 0, 0, &t->legend.area);
}

PtWidget* find_trak_info_widget(int n, int item) {
  if (!TrakInfoWindow || n < 0 || n >= GRAPH_TRACKS || item < 0 || item > 7) return nullptr;
  // The sample text is shared by all rows, so the row number is checked but does not affect the
  // result.
  if (item == 7) return ApGetWidgetPtr(TrakInfoWindow, "trak_text_example");
  char name[32];
  snprintf(name, sizeof name, "trak%d%s", n + 1, kItems[item]);
  return ApGetWidgetPtr(TrakInfoWindow, name);
}

// Paints one item of a row from its record; an item outside 1 to 7, such as 0, paints all of them.
// The calls made for that stay within the range, so the recursion is one level deep.
void update_trak_info_widgets(int n, int item) {
  if (item < 1 || item > 7) {
    for (int i = 1; i <= 7; ++i) update_trak_info_widgets(n, i);
    return;
  }
  TrakEditRec* r = &Tedit[n];
  PtWidget* w = find_trak_info_widget(n, item);
  if (!w) return;
  const bool assigned = r->field_states[0] == 1;
  char text[512], utf8[1024];
  switch (item) {
    case 1: {
      const DbSelectInfo& s = r->fields[0];
      const int type = s.type_index;
      if (assigned)
        snprintf(text, sizeof text, "%s %s %c %s", s.server, s.group,
                 type >= 0 && type < static_cast<int>(strlen(rec_type_mnem)) ? rec_type_mnem[type] : '?',
                 s.record);
      else
        Qvmsgtxt(26013, text, nullptr, 80);
      cp866_to_unc(text, utf8, sizeof utf8);
      PtSetResource(w, Pt_ARG_TEXT_STRING, utf8, 0);
      return;
    }
    case 2:
      redraw_line(n);
      break;
    case 3: {
      const std::string path = dial_path("trak_axis.dial");
      char buf[256] = "";
      char* texts[1] = {buf};
      int number = r->axis;
      if (path.empty())
        QvConsoleMsg(nullptr);
      else if (get_dial_item(path.c_str(), texts, &number, 'X') == 1) {
        cp866_to_unc(buf, utf8, sizeof utf8);
        const char* items[1] = {utf8};
        PtListDeleteAllItems(w);
        PtListAddItems(w, items, 1, 0);
        PtListSelectPos(w, 1);
        PtSetResource(w, Pt_ARG_TEXT_STRING, utf8, 0);
        // The whole list to choose from.
        std::vector<std::string> all;
        // Starts at 0 so that the entry for no axis can be chosen too. Numbers the file has no
        // text for are left out, so a list position need not match an axis number and the
        // selection is found by its text.
        for (int k = 0; k <= GRAPH_AXES; ++k) {
          char t[256] = "";
          char* tt[1] = {t};
          int kk = k;
          if (get_dial_item(path.c_str(), tt, &kk, 'X') == 1) {
            char u[512];
            cp866_to_unc(t, u, sizeof u);
            all.push_back(u);
          }
        }
        std::vector<const char*> p;
        // The pointers are taken once all texts are stored, since adding to the vector can move
        // the strings.
        for (const std::string& s : all) p.push_back(s.c_str());
        PtListDeleteAllItems(w);
        PtListAddItems(w, p.data(), static_cast<int>(p.size()), 0);
        const int pos = PtListItemPos(w, utf8);
        if (pos > 0) PtListSelectPos(w, pos);
        PtSetResource(w, Pt_ARG_TEXT_STRING, utf8, 0);
      }
      break;
    }
    case 4:
      PtSetResource(w, Pt_ARG_ONOFF_STATE, (r->flags & 0x02) ? 1L : 0L, 0);
      break;
    case 5: {
      PtListDeleteAllItems(w);
      // Leaves before the common enabling at the end, which would otherwise open the units list of
      // a row that has a point but no units.
      if (!assigned || !r->fields[0].units[0]) {
        PtSetResource(w, Pt_ARG_TEXT_STRING, "", 0);
        PtSetResource(w, Pt_ARG_FLAGS, Pt_BLOCKED | Pt_GHOST, Pt_BLOCKED | Pt_GHOST);
        return;
      }
      PtSetResource(w, Pt_ARG_FLAGS, 0L, Pt_BLOCKED | Pt_GHOST);
      el_buf[0] = '\0';
      std::vector<std::string> units;
      if (get_uc_info(UC_BASE_UNITS, r->fields[0].units, nullptr, 0, 0, el_buf, EL_BUF_SIZE)) {
        // Splits a list separated by semicolons: "a;b;;c" gives a, b and c, the empty part being
        // skipped, and the last name needs no semicolon after it.
        for (const char* p = el_buf; *p;) {
          const char* e = strchr(p, ';');
          std::string u = e ? std::string(p, e) : std::string(p);
          if (!u.empty()) units.push_back(u);
          if (!e) break;
          p = e + 1;
        }
      }
      // Without known conversions the point's own units are the sole choice, and the record is set
      // to them so that Apply does not store units that cannot be converted.
      if (units.empty()) {
        units.push_back(r->fields[0].units);
        snprintf(r->units, sizeof r->units, "%s", units.back().c_str());
      }
      std::vector<std::string> shown;
      for (const std::string& u : units) {
        cp866_to_unc(u.c_str(), utf8, sizeof utf8);
        shown.push_back(utf8);
      }
      std::vector<const char*> p;
      for (const std::string& s : shown) p.push_back(s.c_str());
      PtListAddItems(w, p.data(), static_cast<int>(p.size()), 0);
      PtSetResource(w, Pt_ARG_VISIBLE_COUNT, static_cast<long>(std::min<size_t>(p.size(), 20)), 0);
      // The record's units are shown even when the list lacks them; then no entry is selected.
      cp866_to_unc(r->units, utf8, sizeof utf8);
      const int pos = PtListItemPos(w, utf8);
      if (pos > 0) PtListSelectPos(w, pos);
      PtSetResource(w, Pt_ARG_TEXT_STRING, utf8, 0);
      return;
    }
    case 7:
      show_text_font();
      return;
    default:
      break;
  }
  // A row without a point has its settings greyed out, while the assign button stays usable so
  // that a point can be attached. Item 5 has set its own state above and does not get here.
  if (item >= 2 && item <= 6)
    PtSetResource(w, Pt_ARG_FLAGS, assigned ? 0L : long(Pt_BLOCKED | Pt_GHOST), Pt_BLOCKED | Pt_GHOST);
}

// The window pointer is set first because every widget lookup goes through it. The records are
// loaded before the rows are painted from them, and data is the parent handed to
// open_trak_info_dialog, with the trend window taking its place when it is null.
int trak_dial_setup(PtWidget* window, void* data, PtCallbackInfo_t*) {
  TrakInfoWindow = window;
  Blocked = data ? static_cast<PtWidget*>(data) : TrendWindow;
  BlockedCursor = QvBlockWidget(Blocked, Ph_CURSOR_WAIT);
  current_trend_pointers();
  TrakTextFont = Gr_ptr ? static_cast<int16_t>(Gr_ptr->legend[0].font) : 0;
  for (int n = 0; n < GRAPH_TRACKS; ++n) set_tedit_data(n, 0);
  QvInitContainerWidgets(window);
  for (int n = 0; n < GRAPH_TRACKS; ++n) {
    if (PtWidget* pane = find_trak_info_widget(n, 0)) {
      char format[256], title[300];
      snprintf(format, sizeof format, "%s", PtGetString(pane, Pt_ARG_TITLE));
      // The row number is spliced in where the title has "%s", so "Track %s" becomes "Track 3" for
      // row 2. A title without it is left unchanged.
      if (char* at = strstr(format, "%s")) {
        *at = '\0';
        snprintf(title, sizeof title, "%s%d%s", format, n + 1, at + 2);
        PtSetResource(pane, Pt_ARG_TITLE, title, 0);
      }
    }
    struct {
      int item;
      long reason;
      PtCallbackF_t cb;
    } binds[] = {{1, Pt_CB_ACTIVATE, trak_data_assign}, {2, Pt_CB_ACTIVATE, trak_line_style},
                 {2, Pt_CB_MENU, trak_color},           {3, Pt_CB_SELECTION, trak_axis},
                 {5, Pt_CB_SELECTION, trak_unit},       {4, Pt_CB_ONOFF_NEW_VALUE, trak_legend_on},
                 {6, Pt_CB_ACTIVATE, trak_more_cb}};
    for (const auto& b : binds)
      if (PtWidget* w = find_trak_info_widget(n, b.item)) PtAddCallback(w, b.reason, b.cb, nullptr);
    // The axis and the units are chosen from their lists: a text typed over them was taken as
    // units with no conversion to them, or shown over what the track holds.
    for (int item : {3, 5})
      if (PtWidget* w = find_trak_info_widget(n, item)) PtSetResource(w, Pt_ARG_TEXT_FLAGS, 0L, Pt_EDITABLE);
    update_trak_info_widgets(n, 0);
  }
  if (PtWidget* w = ApGetWidgetPtr(window, "trak_text_font")) PtAddCallback(w, Pt_CB_ARM, trak_text_font, nullptr);
  if (PtWidget* w = ApGetWidgetPtr(window, "trak_apply")) PtAddCallback(w, Pt_CB_ACTIVATE, trak_dial_apply, nullptr);
  if (PtWidget* w = ApGetWidgetPtr(window, "trak_cancel")) PtAddCallback(w, Pt_CB_ACTIVATE, trak_dial_cancel, nullptr);
  PtDialogButtons(window, ApGetWidgetPtr(window, "trak_apply"), ApGetWidgetPtr(window, "trak_cancel"));
  // Closing from the window frame takes the same path as Cancel, so the blocked widget is released
  // then as well.
  close_on_wm_close(window, close_dialog);
  QvKeepInView(window);
  return Pt_CONTINUE;
}

// Allows one dialog at a time, because all openings would share the same records, and needs a
// trend with a plot; otherwise it returns null.
PtWidget* open_trak_info_dialog(PtWidget* parent) {
  if (TrakInfoWindow || !Trend || !Trend->plot) return nullptr;
  return ApLinkWindow(nullptr, "trak_info", trak_dial_setup, parent);
}

// The graph's fonts and all rows are written before the axis arrays are rebuilt, since these
// depend on which tracks remain. Without a current graph nothing is stored and the dialog just
// closes. It closes before the redraw, so the widget it blocked is released by then.
int trak_dial_apply(PtWidget*, void*, PtCallbackInfo_t*) {
  if (GraphRec* g = Gr_ptr) {
    mark_trend_changed();
    g->fit_font = static_cast<uint16_t>(TrakTextFont);
    for (int h = 0; h < 2; ++h) {
      g->legend[h].font = g->value[h].font = static_cast<uint16_t>(TrakTextFont);
      set_text_area(g->legend[h].text, g->legend[h].font, 0, 0, 0, &g->legend[h].area);
      set_text_area(g->value[h].text, g->value[h].font, 0, 0, 0, &g->value[h].area);
    }
    for (int n = 0; n < GRAPH_TRACKS; ++n) get_tedit_data(n);
    update_graph_axis_array(g, Trend->fields);
    // Titling the axes regenerates each one's current track legend from its point: the legend
    // the records give stays the last word.
    for (int n = 0; n < GRAPH_TRACKS; ++n)
      if (TrakRec* t = g->tracks[n])
        generate_trak_legend(t, trend_slot_field(Trend->fields, t->slots[0]), &Tedit[n]);
  }
  close_dialog();
  if (Plt_ptr) {
    lay_out_page();
    trend_draw(TrendWidget, nullptr, 0, 0);
  }
  return Pt_CONTINUE;
}

// Nothing has to be undone: the rows' edits remain in Tedit, which is loaded afresh from the
// tracks the next time the dialog opens.
int trak_dial_cancel(PtWidget*, void*, PtCallbackInfo_t*) {
  close_dialog();
  return Pt_CONTINUE;
}
