// Stored forms of the trend records: one description of each layout serves both directions.
#include <bit>
#include <cstring>

#include "toolkit/qvstore.h"
#include "trend/engine/trend.h"

// Converts trend records between their in-memory structs and fixed little-endian byte images. Each
// public function passes its record to the encode or decode template, which hands the overloaded
// xfer layouts to the qvstore library; the record type picks the layout. A layout names each field
// with its byte offset, and larger records embed smaller ones by running the inner layout at a
// shifted base. Offsets are literal and fields sit unaligned, so changing a width or an offset
// changes the stored form. Pointer fields go through ptr, whose last argument is a position in the
// caller's words array, or -1 where the field has none.
static_assert(std::endian::native == std::endian::little, "stored forms are little-endian");

namespace {

using qvstore::at;
using qvstore::Io;
using qvstore::ptr;
using qvstore::raw;

// Elements are packed with a stride of sizeof(T), so the element type in the struct fixes the
// stored width of the whole run.
template <class T, size_t N>
void arr(Io& io, size_t off, T (&v)[N]) {
  for (size_t i = 0; i < N; ++i) at(io, off + i * sizeof(T), v[i]);
}

// Takes an absolute offset instead of a shifted Io; the four 2-byte values fill 8 bytes.
void area(Io& io, size_t off, PhArea_t& a) {
  at(io, off, a.pos.x);
  at(io, off + 2, a.pos.y);
  at(io, off + 4, a.size.w);
  at(io, off + 6, a.size.h);
}

// sub below calls xfer on a type it only learns when instantiated. Argument-dependent lookup does
// not reach into this unnamed namespace, so an overload for an embeddable record must be declared
// before sub. The ScalingInfo layout is defined after it and would not be found without this.
void xfer(Io& io, MvText& t);
void xfer(Io& io, ScalingInfo& s);

void xfer(Io& io, MvText& t) {
  at(io, 0, t.flags);
  raw(io, 1, t.reserved1, 3);
  // The text takes 81 bytes, 4 to 84, which puts the area at the odd offset 85.
  raw(io, 4, t.text, 81);
  area(io, 85, t.area);
  at(io, 93, t.font);
  at(io, 95, t.rotation);
  at(io, 97, t.colour);
  at(io, 101, t.image_width);
  at(io, 103, t.image_height);
  ptr(io, 105, t.image, -1);
  raw(io, 109, t.reserved109, 16);
}

// An embedded record at off.
template <class R>
void sub(Io& io, size_t off, R& rec) {
  // The inner layout counts from 0, so the same xfer serves a record on its own and one embedded
  // anywhere. The records embedded this way, MvText and ScalingInfo, use no word positions, so
  // they cannot collide with those of the outer record.
  Io inner = io.at(off);
  xfer(inner, rec);
}

void xfer(Io& io, ScalingInfo& s) {
  at(io, 0, s.flags);
  raw(io, 1, s.reserved1, 3);
  at(io, 4, s.method);
  at(io, 6, s.type);
  at(io, 8, s.major);
  at(io, 10, s.minor);
  at(io, 12, s.user_min);
  at(io, 20, s.user_max);
  at(io, 28, s.user_third);
  at(io, 36, s.saved_min);
  at(io, 44, s.saved_max);
  at(io, 52, s.saved_third);
  at(io, 60, s.eff_min);
  at(io, 68, s.eff_max);
  at(io, 76, s.reserved76);
  at(io, 84, s.ppu);
  raw(io, 92, s.conv, 74);
  raw(io, 166, s.conv_right, 74);
  at(io, 240, s.digits);
  at(io, 241, s.decimals);
  raw(io, 242, s.reserved242, 30);
}

void xfer(Io& io, AxisRec& a) {
  at(io, 0, a.flags);
  at(io, 1, a.layout);
  raw(io, 2, a.reserved2, 2);
  at(io, 4, a.number);
  at(io, 6, a.ntracks);
  arr(io, 8, a.tracks);
  at(io, 24, a.current);
  at(io, 26, a.graph);
  at(io, 28, a.half);
  // ScalingInfo occupies 272 bytes, so the next field falls at 30 + 272 = 302. The title at 343
  // takes 125 bytes in the same way and ends at 468.
  sub(io, 30, a.scaling);
  ptr(io, 302, a.in_use, -1);
  area(io, 306, a.area);
  at(io, 314, a.kind);
  at(io, 315, a.vertical);
  at(io, 316, a.side);
  at(io, 317, a.line_colour);
  at(io, 321, a.text_colour);
  at(io, 325, a.major);
  at(io, 329, a.minor);
  at(io, 333, a.grid_type);
  at(io, 335, a.nticks);
  ptr(io, 337, a.ticks, -1);
  at(io, 341, a.tick_end);
  sub(io, 343, a.title);
  at(io, 468, a.font2);
  at(io, 470, a.value_font);
  ptr(io, 472, a.scroll[0], -1);
  ptr(io, 476, a.scroll[1], -1);
  raw(io, 480, a.reserved480, 80);
}

// Covers bytes 10 to 53 of a 54-byte block. The first 10 bytes are left to the caller, because in
// the first block they hold ordinary track fields.
void pixels(Io& io, size_t off, TrakPixels& p) {
  at(io, off + 10, p.flags);
  at(io, off + 11, p.reserved11);
  at(io, off + 12, p.capacity);
  at(io, off + 14, p.count);
  at(io, off + 16, p.prev_count);
  at(io, off + 18, p.spare);
  ptr(io, off + 20, p.current, -1);
  ptr(io, off + 24, p.previous, -1);
  ptr(io, off + 28, p.spare_ptr[0], -1);
  ptr(io, off + 32, p.spare_ptr[1], -1);
  raw(io, off + 36, p.unused36, 18);
}

void xfer(Io& io, TrakRec& t) {
  at(io, 0, t.flags);
  at(io, 1, t.state);
  raw(io, 2, t.program_flags, 2);
  at(io, 4, t.number);
  at(io, 6, t.axis);
  at(io, 8, t.graph);
  at(io, 10, t.half);
  at(io, 12, t.orientation);
  at(io, 13, t.scroll);
  at(io, 14, t.style);
  at(io, 15, t.reserved15);
  raw(io, 16, t.slot_kind, 3);
  at(io, 19, t.colour);
  at(io, 23, t.draw_mode);
  at(io, 25, t.line_style);
  raw(io, 27, t.symbol, 48);
  at(io, 75, t.reserved75);
  ptr(io, 76, t.symbol_image, -1);
  at(io, 80, t.word80);
  sub(io, 82, t.label);
  sub(io, 207, t.legend);
  sub(io, 332, t.mask);
  area(io, 457, t.legend_box);
  sub(io, 465, t.dependent);
  sub(io, 737, t.independent);
  sub(io, 1009, t.third);
  ptr(io, 1281, t.line_fit, 0);
  at(io, 1285, t.reserved1285);
  arr(io, 1286, t.slots);
  at(io, 1294, t.online_count);
  ptr(io, 1296, t.data_area, -1);
  at(io, 1300, t.options);
  raw(io, 1301, t.reserved1301, 3);
  raw(io, 1304, t.reversed, 2);
  // The blocks start at 1296, 1350 and 1404. The head of block 0 is bytes 1296 to 1305, already
  // described above as data_area through reversed; the heads of blocks 1 and 2 are carried as raw
  // bytes in pixel_heads. Block 2 ends at 1458, where reserved1458 begins.
  for (int k = 0; k < 3; ++k) pixels(io, 1296 + 54 * k, t.pixels[k]);
  raw(io, 1350, t.pixel_heads[0], 10);
  raw(io, 1404, t.pixel_heads[1], 10);
  raw(io, 1458, t.reserved1458, 10);
  at(io, 1468, t.ncolour_runs);
  at(io, 1470, t.colour_slot);
  ptr(io, 1472, t.colour_runs, -1);
  at(io, 1476, t.nannotations);
  at(io, 1478, t.annotation_slot);
  ptr(io, 1480, t.annotations, -1);
  for (int k = 0; k < 4; ++k) ptr(io, 1484 + 4 * k, t.slot_values[k], -1);
  for (int k = 0; k < 4; ++k) ptr(io, 1500 + 4 * k, t.slot_fields[k], -1);
  raw(io, 1516, t.reserved1516, 34);
  for (int k = 0; k < 4; ++k) ptr(io, 1550 + 4 * k, t.alarm_lines[k], -1);
  ptr(io, 1566, t.averaging, -1);
  raw(io, 1570, t.reserved1570, 60);
}

void xfer(Io& io, GraphRec& g) {
  at(io, 0, g.flags);
  at(io, 1, g.reserved1);
  at(io, 2, g.options);
  at(io, 3, g.reserved3);
  at(io, 4, g.number);
  at(io, 6, g.orientation);
  at(io, 7, g.format);
  at(io, 8, g.scroll);
  at(io, 9, g.hmargin);
  at(io, 11, g.vmargin);
  area(io, 13, g.outer);
  area(io, 21, g.data[0]);
  area(io, 29, g.data[1]);
  area(io, 37, g.legend_area[0]);
  area(io, 45, g.legend_area[1]);
  sub(io, 53, g.legend[0]);
  sub(io, 178, g.legend[1]);
  sub(io, 303, g.value[0]);
  sub(io, 428, g.value[1]);
  sub(io, 553, g.title);
  at(io, 678, g.fit_font);
  at(io, 680, g.background);
  at(io, 684, g.data_background);
  at(io, 688, g.frame_colour);
  at(io, 692, g.minor_grid_colour);
  arr(io, 696, g.spare_colour);
  raw(io, 704, g.reserved704, 24);
  raw(io, 728, g.xy, 2);
  for (int h = 0; h < 2; ++h) arr(io, 730 + 6 * h, g.axis_num[h]);
  for (int h = 0; h < 2; ++h) arr(io, 742 + 6 * h, g.slots[h]);
  // Each half holds three 272-byte records, hence the step of 816. For h = 1, k = 2 the offset is
  // 754 + 816 + 544 = 2114, and that record ends at 2386, where sample_step starts.
  for (int h = 0; h < 2; ++h)
    for (int k = 0; k < 3; ++k) sub(io, 754 + 816 * h + 272 * k, g.scaling[h][k]);
  arr(io, 2386, g.sample_step);
  arr(io, 2402, g.points_per_pixel);
  raw(io, 2418, g.zoom_mode, 2);
  raw(io, 2420, g.cursor_mode, 2);
  raw(io, 2422, g.annotation_block, 2);
  raw(io, 2424, g.annotation_mode, 2);
  raw(io, 2426, g.line_fit_state, 2);
  raw(io, 2428, g.reserved2428, 2);
  raw(io, 2430, g.own_window, 2);
  ptr(io, 2432, g.dbndx[0], 0);
  ptr(io, 2436, g.dbndx[1], 1);
  ptr(io, 2440, g.rtrv[0], 2);
  ptr(io, 2444, g.rtrv[1], 3);
  raw(io, 2448, g.own_dbndx, 2);
  raw(io, 2450, g.own_rtrv, 2);
  // Word positions 0 to 3 belong to the four pointers above, tracks start at 4 and axes at 12. The
  // ranges stay apart only while GRAPH_TRACKS is at most 8, which is also the room between offsets
  // 2452 and 2484.
  for (int k = 0; k < GRAPH_TRACKS; ++k) ptr(io, 2452 + 4 * k, g.tracks[k], 4 + k);
  for (int k = 0; k < GRAPH_AXES; ++k) ptr(io, 2484 + 4 * k, g.axes[k], 12 + k);
  raw(io, 2524, g.reserved2524, 80);
}

void xfer(Io& io, PlotRec& p) {
  at(io, 0, p.flags);
  raw(io, 1, p.reserved1, 3);
  at(io, 4, p.x);
  at(io, 6, p.y);
  at(io, 8, p.width);
  at(io, 10, p.height);
  area(io, 12, p.page);
  sub(io, 20, p.description);
  at(io, 145, p.background);
  arr(io, 149, p.colours);
  raw(io, 169, p.reserved169, 24);
  at(io, 193, p.type);
  at(io, 194, p.ngraphs);
  at(io, 196, p.current_graph);
  at(io, 197, p.current_half);
  at(io, 198, p.last_hit);
  at(io, 199, p.reserved199);
  ptr(io, 200, p.dbndx, 0);
  ptr(io, 204, p.rtrv, 1);
  // Graph words follow the two at positions 0 and 1. The 16 bytes from 208 to 224 leave room for
  // four graphs.
  for (int k = 0; k < TREND_MAX_GRAPHS; ++k) ptr(io, 208 + 4 * k, p.graphs[k], 2 + k);
  arr(io, 224, p.runtime);
  raw(io, 232, p.reserved232, 80);
}

void xfer(Io& io, TrendRec& t) {
  at(io, 0, t.driver_id);
  // The two nested records have their own codecs that take plain byte pointers, so the direction
  // has to be tested here. A non-null io.out means encoding; otherwise io.in is read. Both
  // branches must use the same offsets, 2 and 190.
  if (io.out) {
    dbndx_info_encode(t.dbndx, io.out + 2);
    rtrv_params_encode(t.rtrv, io.out + 190);
  } else {
    dbndx_info_decode(io.in + 2, t.dbndx);
    rtrv_params_decode(io.in + 190, t.rtrv);
  }
  ptr(io, 270, t.plot, 0);
  at(io, 274, t.used);
  at(io, 276, t.count);
  raw(io, 278, t.reserved278, 32);
  // Three parallel tables of 4-byte pointers, 800 bytes apart, so they fit 200 slots each. Word
  // positions are spaced by 200 to match, after plot at 0. Slot 3, for example, uses offsets 322,
  // 1122 and 1922 and words 4, 204 and 404.
  for (int s = 0; s < TREND_SLOTS; ++s) {
    ptr(io, 310 + 4 * s, t.fields[s], 1 + s);
    ptr(io, 1110 + 4 * s, t.dbinfos[s], 201 + s);
    ptr(io, 1910 + 4 * s, t.readinfos[s], 401 + s);
  }
}

// The extra parameter k is the word position for the saved pointer. It also keeps this overload
// out of the two-argument form that sub, encode and decode use, so lines are reached only through
// the LineFitStruct layout.
void xfer(Io& io, FittedLine& l, int k) {
  at(io, 0, l.flags0);
  at(io, 1, l.flags1);
  raw(io, 2, l.reserved2, 4);
  at(io, 6, l.colour);
  raw(io, 10, l.reserved10, 8);
  arr(io, 18, l.p1);
  arr(io, 22, l.p2);
  arr(io, 26, l.real);
  arr(io, 58, l.display);
  at(io, 90, l.slope);
  at(io, 98, l.at_low);
  at(io, 106, l.at_high);
  at(io, 114, l.intercept);
  at(io, 122, l.at_eval);
  raw(io, 130, l.reserved130, 141);
  at(io, 271, l.saved_len);
  ptr(io, 273, l.saved, k);
  arr(io, 277, l.links);
  raw(io, 287, l.reserved287, 32);
}

void xfer(Io& io, LineFitStruct& f) {
  at(io, 0, f.flags);
  at(io, 1, f.reserved1);
  at(io, 2, f.mode);
  at(io, 3, f.current);
  at(io, 4, f.eval);
  arr(io, 12, f.result);
  for (int k = 0; k < 3; ++k) {
    Io line = io.at(44 + FITTED_LINE_SIZE * k);
    line.words = io.words ? io.words + k : nullptr;
    xfer(line, f.lines[k], 0);
  }
  for (int k = 0; k < 3; ++k) arr(io, 1001 + 16 * k, f.intersection[k]);
  area(io, 1049, f.results_drawn);
  area(io, 1057, f.results);
  arr(io, 1065, f.links);
  raw(io, 1087, f.reserved1087, 32);
}

template <class R>
void encode(const R& rec, uint8_t* out, size_t size) {
  qvstore::encode(rec, out, size, xfer);
}

template <class R>
void decode(const uint8_t* in, R& rec, uint32_t* words) {
  qvstore::decode(in, rec, words, xfer);
}

}  // namespace

void mv_text_encode(const MvText& t, uint8_t* out) { encode(t, out, MV_TEXT_SIZE); }
// This layout gives each pointer position -1, so no words array is needed. The same holds for
// ScalingInfo and AxisRec.
void mv_text_decode(const uint8_t* in, MvText& t) { decode(in, t, nullptr); }
void scaling_info_encode(const ScalingInfo& s, uint8_t* out) {
  encode(s, out, SCALING_INFO_SIZE);
}
void scaling_info_decode(const uint8_t* in, ScalingInfo& s) { decode(in, s, nullptr); }
void axis_rec_encode(const AxisRec& a, uint8_t* out) { encode(a, out, AXIS_REC_SIZE); }
void axis_rec_decode(const uint8_t* in, AxisRec& a) { decode(in, a, nullptr); }
void trak_rec_encode(const TrakRec& t, uint8_t* out) { encode(t, out, TRAK_REC_SIZE); }
// Only line_fit has a word position here, so words has one entry.
void trak_rec_decode(const uint8_t* in, TrakRec& t, uint32_t* words) { decode(in, t, words); }
void graph_rec_encode(const GraphRec& g, uint8_t* out) { encode(g, out, GRAPH_REC_SIZE); }
// Positions run from 0 to 11 + GRAPH_AXES, so words must have 12 + GRAPH_AXES entries.
void graph_rec_decode(const uint8_t* in, GraphRec& g, uint32_t* words) {
  decode(in, g, words);
}
void plot_rec_encode(const PlotRec& p, uint8_t* out) { encode(p, out, PLOT_REC_SIZE); }
// Uses 2 + TREND_MAX_GRAPHS entries of words.
void plot_rec_decode(const uint8_t* in, PlotRec& p, uint32_t* words) { decode(in, p, words); }
void trend_rec_encode(const TrendRec& t, uint8_t* out) { encode(t, out, TREND_REC_SIZE); }
// The highest position is 400 + TREND_SLOTS, so with 200 slots words needs 601 entries.
void trend_rec_decode(const uint8_t* in, TrendRec& t, uint32_t* words) {
  decode(in, t, words);
}
void line_fit_encode(const LineFitStruct& f, uint8_t* out) {
  encode(f, out, LINE_FIT_STRUCT_SIZE);
}
// Uses three entries of words, one for the saved pointer of each fitted line.
void line_fit_decode(const uint8_t* in, LineFitStruct& f, uint32_t* words) {
  decode(in, f, words);
}
