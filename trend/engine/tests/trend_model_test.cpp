// The trend records: their stored forms, defaults, freeing and accessors; the axis set-up, the
// layout with the real font metrics, and the conversion between a track's pixels and values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "toolkit/qvfont.h"
#include "toolkit/qvmsg.h"
#include "trend/engine/trend.h"
#include "trend/engine/trendlayout.h"

namespace {

// The expected text is built from the same numbered message and argument as the engine's, so the
// comparisons hold whatever wording the message source gives.
std::string Msg(int number, const char* arg = nullptr) {
  char text[512];
  return QvFormatMsg(text, sizeof text, number, arg);
}

// SetUp builds the font list before a test asks for a font index or a text's size, and clears the
// two globals on which an axis' thickness depends. TearDown clears them again, because
// AxisThickness leaves both set to 1.
class TrendModelTest : public testing::Test {
 protected:
  void SetUp() override {
    Qvbuild_font_list(nullptr);
    OnlineOnly = 0;
    ScrollKeySize = 0;
  }
  void TearDown() override {
    // Tests that never build a plot arrive here with plot_ still null, so free_plot has to accept
    // that.
    free_plot(&plot_);
    OnlineOnly = 0;
    ScrollKeySize = 0;
    // Put back last, after the plot has been freed with whatever hooks the test left in place.
    reset_trend_hooks();
  }
  PlotRec* plot_ = nullptr;
};

// ---- Stored forms -----------------------------------------------------------------------------

// Every byte of a record survives decoding and encoding except its pointer words, which are
// those of the file layout.
struct Layout {
  const char* name;
  // Size in the file. It must equal the literal size given to Round in the same row: the output
  // has the literal's length, while the comparison reads up to this one.
  size_t size;
  // Byte offsets of the 4-byte words that come back as 0.
  std::vector<size_t> pointers;
  std::vector<uint8_t> (*roundtrip)(const std::vector<uint8_t>&);
};

// Decodes the bytes into a record and encodes that record again. Any byte that either direction
// fails to carry over comes out as 0, since both the record and the output start zeroed, and so
// differs from a random non-zero input byte.
template <class R, void (*Dec)(const uint8_t*, R&), void (*Enc)(const R&, uint8_t*), size_t N>
std::vector<uint8_t> Round(const std::vector<uint8_t>& in) {
  // Zeroed memory, so a field the decoder leaves alone gives the same output on each run.
  R* rec = static_cast<R*>(calloc(1, sizeof(R)));
  Dec(in.data(), *rec);
  std::vector<uint8_t> out(N);
  Enc(*rec, out.data());
  // A plain free is enough: the pointer words are expected to decode to 0, so the record owns
  // nothing.
  free(rec);
  return out;
}
// Round takes its decoder as a template argument, whose type has to match exactly. These wrappers
// give the decoders of the larger records that plain form.
void TrakDec(const uint8_t* in, TrakRec& t) { trak_rec_decode(in, t); }
void GraphDec(const uint8_t* in, GraphRec& g) { graph_rec_decode(in, g); }
void PlotDec(const uint8_t* in, PlotRec& p) { plot_rec_decode(in, p); }
void TrendDec(const uint8_t* in, TrendRec& t) { trend_rec_decode(in, t); }
void FitDec(const uint8_t* in, LineFitStruct& f) { line_fit_decode(in, f); }

// Offsets of evenly spaced words: Range(44 + 273, 3, 319) gives 317, 636 and 955, one word in each
// of the three fitted lines.
std::vector<size_t> Range(size_t first, size_t count, size_t step) {
  std::vector<size_t> v;
  for (size_t i = 0; i < count; ++i) v.push_back(first + i * step);
  return v;
}
// Puts single offsets and ranges into one list; their order does not matter, as each is only used
// to zero four bytes.
std::vector<size_t> Join(std::initializer_list<std::vector<size_t>> parts) {
  std::vector<size_t> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

TEST(TrendStoredForms, EveryByteAndPointerWordInPlace) {
  // Added to the start of each embedded text: the track's texts start at 82, 207 and 332, 125
  // bytes apart, so their image words are at 187, 312 and 437.
  const size_t img = 105;  // image word within an MvText
  const Layout layouts[] = {
      {"MvText", MV_TEXT_SIZE, {img}, Round<MvText, mv_text_decode, mv_text_encode, 125>},
      {"ScalingInfo", SCALING_INFO_SIZE, {},
       Round<ScalingInfo, scaling_info_decode, scaling_info_encode, 272>},
      {"AxisRec", AXIS_REC_SIZE, {302, 337, 343 + img, 472, 476},
       Round<AxisRec, axis_rec_decode, axis_rec_encode, 560>},
      {"TrakRec", TRAK_REC_SIZE,
       Join({{76, 82 + img, 207 + img, 332 + img, 1281, 1296},
             Range(1316, 4, 4), Range(1370, 4, 4), Range(1424, 4, 4), {1472, 1480},
             Range(1484, 4, 4), Range(1500, 4, 4), Range(1550, 4, 4), {1566}}),
       Round<TrakRec, TrakDec, trak_rec_encode, 1630>},
      {"GraphRec", GRAPH_REC_SIZE,
       Join({{53 + img, 178 + img, 303 + img, 428 + img, 553 + img},
             Range(2432, 4, 4), Range(2452, 8, 4), Range(2484, 10, 4)}),
       Round<GraphRec, GraphDec, graph_rec_encode, 2604>},
      {"PlotRec", PLOT_REC_SIZE, Join({{20 + img, 200, 204}, Range(208, 4, 4)}),
       Round<PlotRec, PlotDec, plot_rec_encode, 312>},
      {"TrendRec", TREND_REC_SIZE,
       Join({{2 + 20, 270}, Range(310, 200, 4), Range(1110, 200, 4), Range(1910, 200, 4)}),
       Round<TrendRec, TrendDec, trend_rec_encode, 2710>},
      {"LineFitStruct", LINE_FIT_STRUCT_SIZE, Range(44 + 273, 3, 319),
       Round<LineFitStruct, FitDec, line_fit_encode, 1119>},
  };
  // A fixed seed gives the same bytes on each run, so a reported offset can be reproduced.
  std::mt19937 random(41);
  for (const Layout& l : layouts) {
    std::vector<uint8_t> bytes(l.size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    // A stored pointer word means nothing after reading: it comes back as 0.
    std::vector<uint8_t> want = bytes;
    for (size_t p : l.pointers) memset(&want[p], 0, 4);
    const std::vector<uint8_t> out = l.roundtrip(bytes);
    // Looks for the first differing byte instead of comparing whole vectors, so that a failure
    // names the offset to look up in the layout. Reaching l.size means that no byte differs.
    size_t first = 0;
    while (first < l.size && out[first] == want[first]) ++first;
    EXPECT_EQ(first, l.size) << l.name << ": first difference";
  }
}

// The round trip would still pass if two fields of the same size were swapped in both the decoder
// and the encoder. Here named fields are set and looked for at fixed offsets in the encoded bytes.
TEST(TrendStoredForms, NamedFieldsAtTheirOffsets) {
  TrakRec* t = static_cast<TrakRec*>(calloc(1, sizeof(TrakRec)));
  t->colour = 0x00A000;
  t->dependent.user_max = 250.5;
  t->independent.decimals = 3;
  t->slots[2] = 17;
  t->options = 6;
  t->pixels[1].capacity = 2562;
  std::vector<uint8_t> b(TRAK_REC_SIZE);
  trak_rec_encode(*t, b.data());
  uint32_t colour;
  memcpy(&colour, &b[19], 4);
  EXPECT_EQ(colour, 0x00A000u);
  double max;
  // The dependent scaling starts at 465 and its user_max 20 bytes into it; the independent one
  // follows 272 bytes later, at 737.
  memcpy(&max, &b[465 + 20], 8);
  EXPECT_EQ(max, 250.5);
  EXPECT_EQ(b[737 + 241], 3);
  // Slots are 2 bytes each from 1286, so slot 2 is at 1290; 17 fits in the low byte, which comes
  // first.
  EXPECT_EQ(b[1286 + 4], 17);
  EXPECT_EQ(b[1300], 6);
  // The low byte is stored first: 2562 is 0x0A02, so the two bytes are 2 and 10, and 2 | 10 << 8
  // gives 2562 again.
  EXPECT_EQ(b[1350 + 12] | b[1350 + 13] << 8, 2562);
  free(t);

  GraphRec* g = static_cast<GraphRec*>(calloc(1, sizeof(GraphRec)));
  g->scaling[1][1].major = 9;
  g->own_rtrv[1] = 1;
  g->data_background = 0xC0C0C0;
  std::vector<uint8_t> gb(GRAPH_REC_SIZE);
  graph_rec_encode(*g, gb.data());
  // The scalings start at 754 with three of 272 bytes to a half: 816 skips the first half's three,
  // 272 the first of the second half, and 8 leads to major.
  EXPECT_EQ(gb[754 + 816 + 272 + 8], 9);
  EXPECT_EQ(gb[2451], 1);
  // Byte 2 of the colour holds bits 16 to 23, the highest of its three components.
  EXPECT_EQ(gb[684 + 2], 0xC0);
  free(g);
}

// ---- Defaults ---------------------------------------------------------------------------------

TEST_F(TrendModelTest, TrackDefaults) {
  struct Case {
    int number, scroll;
    int16_t want_number;
    uint32_t colour;
    uint8_t orientation;
  };
  // Track number 9 is out of range and is stored as 0, with track 0's colour. Scroll 0 and 1 give
  // orientation 0, scroll 2 and 3 give orientation 1.
  const Case cases[] = {
      {0, 0, 0, 0x000000, 0}, {1, 1, 1, 0xFF0000, 0}, {2, 2, 2, 0x0000FF, 1},
      {7, 3, 7, 0x00A000, 1}, {9, 0, 0, 0x000000, 0},
  };
  for (const Case& c : cases) {
    // A null pointer makes set_track_defaults allocate the record; the second call below gets the
    // existing one and has to overwrite what was changed in it.
    TrakRec* t = nullptr;
    ASSERT_EQ(set_track_defaults(&t, 1, 1, c.number, 3, c.scroll), 1);
    EXPECT_EQ(t->number, c.want_number) << c.number;
    EXPECT_EQ(t->colour, c.colour) << c.number;
    EXPECT_EQ(t->orientation, c.orientation) << c.number;
    EXPECT_EQ(t->line_style, c.want_number);
    EXPECT_EQ(t->flags, 0x1D);
    EXPECT_EQ(t->style, 2);
    EXPECT_EQ(t->options, 6);
    EXPECT_EQ(t->word80, 1);
    EXPECT_STREQ(t->symbol, "dot1");
    EXPECT_EQ(t->axis, 3);
    // Numbers are stored from 0 but shown from 1: track 7 gets the legend text for "8".
    EXPECT_EQ(std::string(t->legend.text), Msg(26011, std::to_string(c.want_number + 1).c_str()));
    EXPECT_EQ(t->legend.font, Qvget_font_index("helv12b"));
    EXPECT_EQ(t->label.font, Qvget_font_index("helv10"));
    EXPECT_EQ(t->independent.flags & SCL_TIME, SCL_TIME);
    EXPECT_EQ(t->dependent.flags & SCL_TIME, 0);
    // A reset keeps the line-fitting flags' neighbours only as the defaults say.
    t->flags = 0xFF;
    // A slot left over from earlier use must not survive the reset, or the track would go on
    // pointing at a field.
    t->slots[0] = 4;
    ASSERT_EQ(set_track_defaults(&t, 1, 1, c.number, 3, c.scroll), 1);
    EXPECT_EQ(t->flags, 0x1D);
    EXPECT_EQ(t->slots[0], 0);
    free_track(&t, nullptr);
    EXPECT_EQ(t, nullptr);
  }
}

TEST_F(TrendModelTest, ScalingAndAxisDefaults) {
  // Left uninitialised on purpose: the values checked below can only come from the call.
  ScalingInfo s;
  set_scaling_info_defaults(&s, 1);
  EXPECT_EQ(s.flags, SCL_TIME);
  EXPECT_EQ(s.major, 4);
  EXPECT_EQ(s.minor, 2);
  EXPECT_EQ(s.digits, 8);
  EXPECT_EQ(s.decimals, 0);
  EXPECT_EQ(s.method, 1);
  EXPECT_EQ(s.user_max, 100);
  EXPECT_EQ(s.eff_max, 100);
  // The same record is set again as a value scale, so the time flag from the first call has to be
  // cleared and not merely left unset.
  set_scaling_info_defaults(&s, 0);
  EXPECT_EQ(s.flags, 0);
  EXPECT_EQ(s.major, 5);
  EXPECT_EQ(s.digits, 5);
  EXPECT_EQ(s.decimals, 1);
  EXPECT_NE(s.conv[0], '\0');
  EXPECT_NE(s.conv_right[0], '\0');

  struct Case {
    int kind, side, scrolling, grid;
    uint8_t flags;
    int16_t rotation;
    int32_t major;
  };
  // Kind 1 is the time axis; kind 2 shares its 4 major divisions but not the time flag. The title
  // is turned only on the vertical sides, 3 on side 1 and 1 on side 3. In the flags, 0x08 appears
  // in the rows with a grid and 0x04 in the scrolling one.
  const Case cases[] = {
      {1, 0, 1, 1, 0x2D, 0, 4}, {0, 1, 0, 1, 0xE9, 3, 5}, {0, 3, 0, 0, 0xE1, 1, 5},
      {2, 2, 0, 0, 0x61, 0, 4},
  };
  for (const Case& c : cases) {
    AxisRec* a = nullptr;
    // Ten tracks are offered but an axis lists eight, so the last two are dropped.
    const int16_t tracks[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(set_axis_defaults(&a, 0, 0, 4, tracks, 10, c.scrolling, c.grid, c.kind, 1, c.side),
              1);
    EXPECT_EQ(a->flags, c.flags) << c.kind << c.side;
    EXPECT_EQ(a->title.rotation, c.rotation);
    EXPECT_EQ(a->major, c.major);
    EXPECT_EQ(a->ntracks, 8);
    EXPECT_EQ(a->tracks[7], 8);
    // The axis points into itself, so a record copied by value would still refer to the scaling of
    // the one it was copied from.
    EXPECT_EQ(a->in_use, &a->scaling);
    EXPECT_EQ(a->scaling.flags & SCL_TIME, c.kind == 1 ? SCL_TIME : 0);
    EXPECT_EQ(std::string(a->title.text), Msg(26074));
    EXPECT_EQ(a->value_font, Qvget_font_index("helv10b"));
    free_axis(&a, nullptr);
  }
}

// What the conversions leave unwritten in a scaling's conversion texts is stored in trend files:
// zeros, never what the stack held (a file differed from run to run and carried addresses).
void __attribute__((noinline)) DirtyTheStack() {
  // Volatile, because the array is never read and the compiler could otherwise drop the writes.
  volatile char junk[8192];
  for (size_t i = 0; i < sizeof junk; ++i) junk[i] = static_cast<char>(0x5A);
}
// A conversion array holds two texts of up to 37 bytes each, one after the other. In each half the
// bytes from the terminator to the half's end must be 0: with "%H:%M" in the first half, bytes 5
// to 36 are checked, then the second half from its own end of text.
bool ZeroPastTexts(const char (&conv)[74]) {
  for (size_t part : {size_t(0), size_t(37)}) {
    const size_t end = part == 0 ? 37 : sizeof conv;
    // strnlen stops at the half's end, so a text that fills its half without a terminator is not
    // read past and leaves nothing to check.
    for (size_t i = part + strnlen(conv + part, end - part); i < end; ++i)
      if (conv[i] != 0) return false;
  }
  return true;
}

TEST_F(TrendModelTest, ScalingConversionsHoldNothingOfTheStack) {
  for (int independent : {1, 0}) {
    ScalingInfo s;
    // Has to come directly before the call under test, as any call in between could overwrite the
    // filled stack.
    DirtyTheStack();
    set_scaling_info_defaults(&s, independent);
    EXPECT_TRUE(ZeroPastTexts(s.conv)) << independent;
    EXPECT_TRUE(ZeroPastTexts(s.conv_right)) << independent;
  }
}

TEST_F(TrendModelTest, PlotTypesAndResettingAPlot) {
  struct Case {
    int type;
    uint8_t want_type;
    uint16_t graphs;
  };
  // Types outside 0 to 4, here 7 and -1, fall back to type 0 with one graph. Types 1 and 2 both
  // have two graphs, so the count alone does not tell the type.
  for (const Case& c : {Case{7, 0, 1}, Case{1, 1, 2}, Case{2, 2, 2}, Case{3, 3, 3},
                        Case{4, 4, 4}, Case{-1, 0, 1}}) {
    PlotRec* p = nullptr;
    ASSERT_EQ(set_plot_defaults(&p, c.type, 0, 1), 1);
    EXPECT_EQ(p->type, c.want_type) << c.type;
    EXPECT_EQ(p->ngraphs, c.graphs) << c.type;
    for (int g = 0; g < 4; ++g) EXPECT_EQ(p->graphs[g] != nullptr, g < c.graphs) << c.type;
    EXPECT_EQ(p->flags, 0x23);
    EXPECT_NE(p->rtrv, nullptr);
    EXPECT_EQ(p->width, 750);
    // Setting the defaults also makes the new plot and its first graph the current ones in the
    // engine's globals.
    EXPECT_EQ(Plt_ptr, p);
    EXPECT_EQ(Gr_ptr, p->graphs[0]);
    free_plot(&p);
  }

  // Going from four graphs to one has to free graphs 1 to 3, yet keep graph 0 at its address with
  // its own contents reset, including the track added here.
  ASSERT_EQ(set_plot_defaults(&plot_, 4, 0, 0), 1);
  GraphRec* g0 = plot_->graphs[0];
  ASSERT_EQ(set_track_defaults(&g0->tracks[2], 0, 0, 2, 3, 0), 1);
  g0->format = 2;
  g0->options = 0xFF;
  ASSERT_EQ(set_plot_defaults(&plot_, 0, 0, 0), 1);
  EXPECT_EQ(plot_->graphs[0], g0) << "graph 0 is reset in place";
  for (int g = 1; g < 4; ++g) EXPECT_EQ(plot_->graphs[g], nullptr);
  EXPECT_EQ(g0->tracks[2], nullptr);
  EXPECT_EQ(g0->format, 0);
  // From 0xFF the reset leaves the two bits of 0x18 clear and the others set.
  EXPECT_EQ(g0->options, 0xE7);
  EXPECT_EQ(g0->background, 0x909090u);
  EXPECT_EQ(g0->spare_colour[1], 0xFFFF00u);
  EXPECT_EQ(g0->scaling[0][1].flags, SCL_TIME);
  EXPECT_EQ(g0->title.font, Qvget_font_index("helv14bi"));
}

TEST_F(TrendModelTest, AxisTrackLists) {
  AxisRec a{};
  // Copies the whole array and not just ntracks entries, so that stale numbers after the end of
  // the list show up.
  auto list = [&] { return std::vector<int16_t>(a.tracks, a.tracks + AXIS_TRACKS); };
  // Adding a track also makes it the current one, so after three additions current is 2.
  for (int id : {1, 3, 5}) update_axis_trak_num_array(&a, id, 'a');
  EXPECT_EQ(a.ntracks, 3);
  EXPECT_EQ(a.current, 2);
  update_axis_trak_num_array(&a, 1, 'A');
  EXPECT_EQ(a.current, 0);
  update_axis_trak_num_array(&a, 5, 'a');
  EXPECT_EQ(a.current, 2) << "already listed: only the current index moves";
  EXPECT_EQ(a.ntracks, 3);
  // Track 5 was the one shown. With it gone the axis falls back to the first in the list, and the
  // freed entry is zeroed.
  update_axis_trak_num_array(&a, 5, 'd');
  EXPECT_EQ(a.current, 0);
  EXPECT_EQ(list(), (std::vector<int16_t>{1, 3, 0, 0, 0, 0, 0, 0}));
  // Another track taken out: the axis goes on showing the one it showed.
  struct Case {
    std::vector<int16_t> ids;
    int current, removed;
    std::vector<int16_t> left;
    int16_t shown;
  } cases[] = {{{1, 2, 3}, 1, 1, {2, 3}, 2}, {{1, 2, 3}, 2, 1, {2, 3}, 3},
               {{1, 2, 3}, 0, 3, {1, 2}, 1}, {{1, 2, 3}, 2, 3, {1, 2}, 1},
               {{1, 2, 3}, 1, 7, {1, 2, 3}, 2}};
  for (const Case& c : cases) {
    AxisRec b{};
    for (int16_t id : c.ids) update_axis_trak_num_array(&b, id, 'a');
    // Set by hand, because the additions above left the last track current.
    b.current = static_cast<int16_t>(c.current);
    update_axis_trak_num_array(&b, c.removed, 'd');
    EXPECT_EQ(std::vector<int16_t>(b.tracks, b.tracks + b.ntracks), c.left) << c.removed;
    EXPECT_EQ(b.tracks[b.current], c.shown) << c.current << " " << c.removed;
  }
  // The list holds 1 and 3 at this point. Of 2 to 9, number 3 is already there, and 2, 4, 5, 6, 7
  // and 8 fill it to eight, so 9 finds no room.
  for (int id = 2; id <= 9; ++id) update_axis_trak_num_array(&a, id, 'a');
  EXPECT_EQ(a.ntracks, 8) << "a full list stays as it is";
  // An unknown operation letter and a null axis are both ignored.
  update_axis_trak_num_array(&a, 3, 'x');
  update_axis_trak_num_array(nullptr, 3, 'd');
  EXPECT_EQ(a.ntracks, 8);
}

TEST_F(TrendModelTest, FreeingATrackTakesItOffItsAxis) {
  ASSERT_EQ(set_plot_defaults(&plot_, 0, 0, 0), 1);
  GraphRec* g = plot_->graphs[0];
  update_graph_axis_array(g, nullptr);
  AxisRec* a = g->axes[2];
  ASSERT_NE(a, nullptr);
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(set_track_defaults(&g->tracks[k], 0, 0, k, 3, 0), 1);
    // Axes list tracks by number from 1, whereas the graph's array counts from 0, hence k + 1. In
    // the same way axis 3 in the track is axes[2].
    update_axis_trak_num_array(a, k + 1, 'a');
  }
  set_axis_scaling_info(a, nullptr, g);
  // The axis shows the scale of its current track, the last one added, through a pointer into that
  // track's record.
  EXPECT_EQ(a->in_use, &g->tracks[2]->dependent);
  // Passing the axes lets free_track unlist the track and turn in_use away from it; otherwise the
  // axis would keep a pointer into freed memory.
  free_track(&g->tracks[2], g->axes);
  EXPECT_EQ(a->ntracks, 2);
  EXPECT_EQ(a->tracks[2], 0);
  EXPECT_EQ(a->current, 0);
  EXPECT_EQ(a->in_use, &a->scaling) << "back on its own scaling";
  EXPECT_EQ(get_axis_current_trak(g, 2, nullptr), g->tracks[0]);
}

TEST_F(TrendModelTest, FieldsOfAxesAndTracks) {
  ASSERT_EQ(set_plot_defaults(&plot_, 0, 0, 0), 1);
  GraphRec* g = plot_->graphs[0];
  update_graph_axis_array(g, nullptr);
  QvField field{};
  QvField* fields[TREND_SLOTS] = {};
  // Slots count from 1 with 0 for none, so slot 5 means fields[4].
  fields[4] = &field;
  EXPECT_EQ(get_axis_field_info(g, g->axes[0], fields), nullptr) << "no independent field";
  g->slots[0][1] = 5;
  EXPECT_EQ(get_axis_field_info(g, g->axes[0], fields), &field);
  ASSERT_EQ(set_track_defaults(&g->tracks[0], 0, 0, 0, 3, 0), 1);
  TrakRec* t = g->tracks[0];
  // The track has no independent field of its own here, so the one found is that of its half of
  // the graph.
  EXPECT_EQ(get_trak_independant_field_info(g, t, fields), &field);
  t->slots[2] = 5;
  EXPECT_EQ(get_trak_dependant_field_info(t, fields, 2), &field);
  EXPECT_EQ(get_trak_dependant_field_info(t, fields, 4), nullptr);
  EXPECT_EQ(get_axis_field_info(g, g->axes[2], fields), nullptr) << "no track on the axis";
  t->slots[0] = 5;
  // An axis finds its field through its current track, so the track has to be listed as well as
  // have its slot set.
  update_axis_trak_num_array(g->axes[2], 1, 'a');
  EXPECT_EQ(get_axis_field_info(g, g->axes[2], fields), &field);
  t->slots[0] = t->slots[2] = 0;
}

// ---- Axis set-up and texts --------------------------------------------------------------------

TEST_F(TrendModelTest, AxisSetUpFollowsTheGraph) {
  ASSERT_EQ(set_plot_defaults(&plot_, 0, 0, 0), 1);
  GraphRec* g = plot_->graphs[0];
  // In format 1 the second half has an independent axis of its own, axes[1], placed on side 2.
  g->format = 1;
  update_graph_axis_array(g, nullptr);
  ASSERT_NE(g->axes[1], nullptr);
  EXPECT_EQ(g->axes[1]->half, 1);
  EXPECT_EQ(g->axes[1]->side, 2);
  EXPECT_EQ(g->axes[1]->flags & AX_SCROLLING, AX_SCROLLING);
  EXPECT_EQ(g->axes[6]->half, 1);
  // Axis numbers are stored from 1, so axes[1] appears as 2.
  EXPECT_EQ(g->axis_num[1][1], 2);
  // An independent axis uses the graph's scaling for its half and not the one inside the axis
  // record.
  EXPECT_EQ(g->axes[0]->in_use, &g->scaling[0][1]);
  EXPECT_EQ(g->scaling[0][1].flags & SCL_HALF_LINKED, SCL_HALF_LINKED);

  // Format 0, orientation 0 has no axis 1: the record stays, inactive.
  AxisRec* one = g->axes[1];
  g->format = 0;
  g->scroll = 1;
  update_graph_axis_array(g, nullptr);
  EXPECT_EQ(g->axes[1], one);
  // A non-null pointer does not mean that an axis is in use; AX_ACTIVE decides that. Keeping the
  // record lets the axis come back when the format changes again.
  EXPECT_EQ(one->flags & AX_ACTIVE, 0);
  EXPECT_EQ(g->axes[6]->flags & AX_ACTIVE, 0);
  EXPECT_EQ(g->axes[0]->flags & AX_ACTIVE, AX_ACTIVE);
  EXPECT_EQ(g->scaling[0][1].flags & SCL_INVERTED, SCL_INVERTED) << "scrolling to the right";

  // Vertical independent axis: on the left, the dependent axes below and above.
  g->orientation = 1;
  g->scroll = 3;
  update_graph_axis_array(g, nullptr);
  EXPECT_EQ(g->axes[0]->side, 1);
  EXPECT_EQ(g->axes[0]->title.rotation, 3);
  EXPECT_EQ(g->axes[2]->side, 0);
  EXPECT_EQ(g->axes[3]->side, 2);
  EXPECT_EQ(g->scaling[0][1].flags & SCL_INVERTED, 0);
}

TEST_F(TrendModelTest, TitlesAndLegendsOfFields) {
  ASSERT_EQ(set_plot_defaults(&plot_, 0, 0, 0), 1);
  GraphRec* g = plot_->graphs[0];
  QvField* fields[TREND_SLOTS] = {};
  QvField level{};
  strcpy(level.rec_name, "LEVEL");
  strcpy(level.units, "m");
  strcpy(level.mask, "####.##");
  level.statistic = 1;
  level.zero_offset = 2.5;
  fields[0] = &level;
  char legend[81];
  generate_legend_or_title(legend, &level, nullptr);
  // The parts come in a fixed order: name, units, the statistic's text in brackets, then the zero
  // offset when it is not 0.
  EXPECT_EQ(std::string(legend), "LEVEL, m (" + Msg(25413) + ") (0=2.5)");
  set_data_trans_from_scale_type(&level, 1);
  EXPECT_EQ(level.transform_type, 1);
  generate_legend_or_title(legend, &level, nullptr);
  EXPECT_EQ(std::string(legend).rfind(Msg(25421) + " LEVEL", 0), 0u) << legend;
  // Scale types and transform types are numbered differently: type 1 gives 1 but type 4 gives 6,
  // and an unknown type gives 0, no transform.
  EXPECT_EQ(set_data_trans_from_scale_type(&level, 4), 6);
  EXPECT_EQ(set_data_trans_from_scale_type(&level, 9), 0);
  generate_legend_or_title(legend, nullptr, "fallback");
  EXPECT_STREQ(legend, "fallback");
  // Names and units come from the server in CP866; legends and labels are held in UTF-8, long
  // ones cut between characters.
  QvField level2{};
  unc_to_cp866("УРОВЕНЬ_БАКА", level2.rec_name, sizeof level2.rec_name);
  unc_to_cp866("м", level2.units, sizeof level2.units);
  generate_legend_or_title(legend, &level2, nullptr);
  EXPECT_STREQ(legend, "УРОВЕНЬ_БАКА, м");
  char label[81];
  generate_label(label, &level2, nullptr);
  EXPECT_STREQ(label, "УРОВЕНЬ_БАКА");
  unc_to_cp866("ДЛИННОЕ_ИМЯ_ТОЧКИ_ДЛИННОЕ_ИМЯ_ТОЧКИ_ДЛИННОЕ", level2.rec_name,
               sizeof level2.rec_name);
  generate_label(label, &level2, nullptr);
  // The label is limited by characters, not bytes: these 30 take 55 bytes, as each Cyrillic letter
  // takes two.
  EXPECT_STREQ(label, "ДЛИННОЕ_ИМЯ_ТОЧКИ_ДЛИННОЕ_ИМЯ_") << "30 characters";
  generate_legend_or_title(legend, &level2, nullptr);
  // The legend is limited by bytes: 80 and the terminator fill the buffer. The beginning compared
  // below is 40 characters in 74 bytes, 34 letters of two bytes and 6 underscores.
  EXPECT_EQ(std::string(legend).size(), 80u) << legend;
  EXPECT_EQ(std::string(legend).rfind("ДЛИННОЕ_ИМЯ_ТОЧКИ_ДЛИННОЕ_ИМЯ_ТОЧКИ_ДЛИН", 0), 0u) << legend;

  // A dependent axis takes its title from its current track's field.
  level.statistic = 0;
  level.zero_offset = 0;
  level.transform_type = 0;
  update_graph_axis_array(g, fields);
  ASSERT_EQ(set_track_defaults(&g->tracks[0], 0, 0, 0, 3, 0), 1);
  g->tracks[0]->slots[0] = 1;
  update_axis_trak_num_array(g->axes[2], 1, 'a');
  update_graph_axis(g, 2, fields);
  EXPECT_STREQ(g->axes[2]->title.text, "LEVEL, m");
  EXPECT_STREQ(g->tracks[0]->label.text, "LEVEL");
  // The title runs upwards on a side axis, so its area is taller than wide, and it is drawn from
  // an image rendered already turned.
  EXPECT_GT(g->axes[2]->title.area.size.h, g->axes[2]->title.area.size.w) << "vertical";
  ASSERT_NE(g->axes[2]->title.image, nullptr);
  EXPECT_EQ(g->axes[2]->title.flags & MVT_ROTATED, MVT_ROTATED);
  EXPECT_GT(g->axes[2]->title.image_height, g->axes[2]->title.image_width);
  update_graph_axis(g, 2, nullptr);
  EXPECT_EQ(std::string(g->axes[2]->title.text), Msg(26011, "1")) << "no field given";
  // With no track listed the title no longer comes from a track's legend but is the text for an
  // empty axis.
  g->axes[2]->ntracks = 0;
  update_graph_axis(g, 2, nullptr);
  EXPECT_EQ(std::string(g->axes[2]->title.text), Msg(26072));
}

// Names are joined in track order. The unit is given once at the end when the tracks agree on it
// and left out when they differ.
TEST_F(TrendModelTest, ASharedAxisIsTitledAfterAllItsTracks) {
  // The trend lives on the stack and holds its own plot, so the fixture's plot_ stays null and
  // this test has to free the plot and clear Trnd_ptr itself.
  TrendRec trend{};
  trend.count = TREND_SLOTS;
  ASSERT_EQ(set_plot_defaults(&trend.plot, 0, 0, 0), 1);
  Trnd_ptr = &trend;
  GraphRec* g = trend.plot->graphs[0];
  QvField out{}, in{}, pressure{};
  strcpy(out.rec_name, "TEMP_OUT");
  strcpy(in.rec_name, "TEMP_IN");
  strcpy(pressure.rec_name, "PRESSURE");
  strcpy(out.units, "degC");
  strcpy(in.units, "degC");
  strcpy(pressure.units, "bar");
  trend.fields[0] = &out;
  trend.fields[1] = &in;
  trend.fields[2] = &pressure;
  update_graph_axis_array(g, trend.fields);
  struct Case {
    const char* name;
    std::vector<int> slots;  // of tracks 0, 1, ... all on axis 3
    const char* want;
  } cases[] = {
      {"one track: its legend", {1}, "TEMP_OUT, degC"},
      {"two of one unit", {1, 2}, "TEMP_OUT / TEMP_IN, degC"},
      {"units differing", {1, 2, 3}, "TEMP_OUT / TEMP_IN / PRESSURE"},
  };
  // The cases build on each other: each one resets the tracks already there and lists them again,
  // which adds no duplicate to the axis, then adds one more.
  for (const Case& c : cases) {
    for (int k = 0; k < static_cast<int>(c.slots.size()); ++k) {
      ASSERT_EQ(set_track_defaults(&g->tracks[k], 0, 0, k, 3, 0), 1);
      g->tracks[k]->slots[0] = static_cast<int16_t>(c.slots[k]);
      update_axis_trak_num_array(g->axes[2], k + 1, 'a');
    }
    update_graph_axis_array(g, trend.fields);
    EXPECT_STREQ(g->axes[2]->title.text, c.want) << c.name;
  }
  // The fields are local variables, not heap blocks, so the slots and the field table are emptied
  // before the freeing calls can follow them.
  for (TrakRec*& t : g->tracks) {
    if (t) memset(t->slots, 0, sizeof t->slots);
    free_track(&t, nullptr);
  }
  memset(trend.fields, 0, sizeof trend.fields);
  free_plot(&trend.plot);
  Trnd_ptr = nullptr;
}

// ---- Layout -----------------------------------------------------------------------------------

TEST_F(TrendModelTest, FiveLegendsTakeThreeRows) {
  ASSERT_EQ(set_plot_defaults(&plot_, 0, 0, 0), 1);
  GraphRec* g = plot_->graphs[0];
  update_graph_axis_array(g, nullptr);
  for (int k = 0; k < 5; ++k) ASSERT_EQ(set_track_defaults(&g->tracks[k], 0, 0, k, 3, 0), 1);
  // The page is the input of the layout and must be set before set_plot_areas, which derives the
  // other areas from it.
  plot_->page = PhArea_t{{0, 0}, {600, 400}};
  ASSERT_EQ(set_plot_areas(plot_), 1);
  const int row = g->tracks[0]->legend.area.size.h;
  ASSERT_GT(row, 0);
  // A reference, so the checks below read the data area as the layout left it.
  const PhArea_t& d = g->data[0];
  const int bottom = d.pos.y + d.size.h;
  EXPECT_EQ(g->tracks[0]->legend_box.pos.x, d.pos.x);
  EXPECT_EQ(g->tracks[1]->legend_box.pos.x, d.pos.x + d.size.w / 2);
  EXPECT_EQ(g->tracks[4]->legend_box.pos.x, d.pos.x) << "left column";
  EXPECT_EQ(g->tracks[4]->legend_box.pos.y - g->tracks[0]->legend_box.pos.y, 2 * row)
      << "third row";
  // The legends come below the axis under the data, never over it.
  const AxisRec* below = g->axes[0];
  EXPECT_EQ(g->tracks[0]->legend_box.pos.y,
            below->area.pos.y + below->area.size.h - 1 + g->legend[0].area.size.h);
  EXPECT_EQ(g->legend_area[0].pos.y, below->area.pos.y + below->area.size.h - 1);
  EXPECT_LE(g->tracks[4]->legend_box.pos.y + row, g->outer.pos.y + g->outer.size.h);
  // The graph is inset by 2 pixels on each side of the page: 600 - 4 = 596.
  EXPECT_EQ(g->outer.pos.x, 2);
  EXPECT_EQ(g->outer.size.w, 596);

  // The axes hug the data area: independent below, dependent on the left.
  const AxisRec* x = g->axes[0];
  const AxisRec* y = g->axes[2];
  EXPECT_EQ(x->area.pos.y, bottom + 1);
  EXPECT_EQ(x->area.size.w, d.size.w);
  // One pixel is left free between the axis and the data, on the left as below.
  EXPECT_EQ(y->area.pos.x + y->area.size.w + 1, d.pos.x);
  EXPECT_EQ(y->area.size.h, d.size.h);
  EXPECT_EQ(y->area.size.w % 2, 0);
  // Axes 4 and 5 stand outside 2 and 3.
  EXPECT_EQ(g->axes[4]->area.pos.x + g->axes[4]->area.size.w, y->area.pos.x);
}

TEST_F(TrendModelTest, MarginsTitlesAndPlotTypes) {
  ASSERT_EQ(set_plot_defaults(&plot_, 3, 0, 0), 1);
  // Odd sizes show the rounding: the halves are 300 and 200 pixels, and the last column and row of
  // the page stay unused.
  plot_->page = PhArea_t{{10, 20}, {601, 401}};
  for (GraphRec* g : plot_->graphs)
    if (g) update_graph_axis_array(g, nullptr);
  ASSERT_EQ(set_plot_areas(plot_), 1);
  GraphRec* g2 = plot_->graphs[2];
  // Graph 2 spans twice the half width: one pixel less than the odd page.
  EXPECT_EQ(g2->outer.pos.x, 10 + 2);
  EXPECT_EQ(g2->outer.size.w, 600 - 4);
  EXPECT_EQ(plot_->graphs[1]->outer.pos.x, 10 + 300 + 2);
  EXPECT_EQ(g2->outer.pos.y, 20 + 200 + 2);

  // Without axes on the right the data area keeps a 25-pixel margin there; no title: a strip
  // of 16 at the top.
  GraphRec* g0 = plot_->graphs[0];
  // Excluded axes take no room. With axes[3] and those after it out, nothing is left on the right
  // of the data.
  for (int a = 3; a < GRAPH_AXES; ++a)
    if (g0->axes[a]) g0->axes[a]->flags |= AX_EXCLUDED;
  ASSERT_EQ(set_plots_graph_areas(plot_, nullptr), 1);
  const PhArea_t& o = g0->outer;
  const PhArea_t& d = g0->data[0];
  // The border takes one pixel on each side of the outer area, hence + 1 and - 2, before the
  // margin of 25 is taken off.
  EXPECT_EQ(o.pos.x + 1 + o.size.w - 2 - 25, d.pos.x + d.size.w);
  EXPECT_EQ(d.pos.y, o.pos.y + 1 + 16);
  // A shown title takes its own height instead.
  strcpy(g0->title.text, "Boiler");
  // Order matters: the first call measures the title, the second places the data area below it
  // using that height.
  ASSERT_EQ(set_graph_areas(g0, nullptr), 1);
  ASSERT_EQ(set_graph_trak_and_axis_areas(g0), 1);
  const int th = g0->title.area.size.h;
  ASSERT_GT(th, 0);
  // The strip is the title's height and 4 more, rounded up to an even number: a title of 17 takes
  // 22 pixels, one of 16 takes 20.
  EXPECT_EQ(g0->data[0].pos.y, o.pos.y + 1 + th + 4 + (th & 1));
  // A description takes its height off the page.
  strcpy(plot_->description.text, "Page");
  ASSERT_EQ(set_plot_areas(plot_), 1);
  EXPECT_GT(plot_->graphs[0]->outer.pos.y, 20 + 2);
}

TEST_F(TrendModelTest, AxisThickness) {
  ASSERT_EQ(set_plot_defaults(&plot_, 0, 0, 0), 1);
  GraphRec* g = plot_->graphs[0];
  update_graph_axis_array(g, nullptr);
  AxisRec* x = g->axes[0];
  // With no title shown, the thickness is the values, the gap passed as 3 and the scroll keys, so
  // the subtractions below leave the keys alone.
  ASSERT_EQ(x->flags & (AX_SCROLLING | AX_TITLE_SHOWN), AX_SCROLLING);
  const int values = axis_value_width(&g->scaling[0][1], x->value_font, x->side);
  EXPECT_GT(values, 0);
  EXPECT_EQ(calc_axis_width(g, 0, 3) - values - 3, 16);
  ScrollKeySize = 1;
  EXPECT_EQ(calc_axis_width(g, 0, 3) - values - 3, 40) << "big scroll keys";
  // Without the scrolling controls the axis needs no room for keys, whatever their size.
  OnlineOnly = 1;
  EXPECT_EQ(calc_axis_width(g, 0, 3) - values - 3, 0);
  EXPECT_EQ(calc_axis_width(g, 1, 3), 0) << "inactive";
  EXPECT_EQ(calc_axis_width(g, 10, 3), 0);

  // A time scale is measured after its first blank (the time under the date): two lines.
  ScalingInfo s = g->scaling[0][1];
  PhArea_t time_area{}, whole{};
  set_text_area("00:00:00", x->value_font, 0, 0, 0, &time_area);
  // Below the graph the thickness is a height, here two lines; at the sides it is the width of the
  // text with 10 pixels added on side 1 and 5 on side 3.
  EXPECT_EQ(values, 2 * time_area.size.h);
  EXPECT_EQ(axis_value_width(&s, x->value_font, 1), time_area.size.w + 10);
  // Without a blank the whole text counts.
  strcpy(s.conv, "%H:%M");
  set_text_area("00:01", x->value_font, 0, 0, 0, &whole);
  // The scale's maximum is the time that gets measured: 60 seconds after the epoch is 00:01,
  // provided the time zone is UTC, which is therefore set first.
  s.user_max = 60;
  setenv("TZ", "UTC0", 1);
  tzset();
  EXPECT_EQ(axis_value_width(&s, x->value_font, 3), whole.size.w + 5);
  // Numbers: digits and decimals wide.
  ScalingInfo n = g->scaling[0][0];
  n.digits = 4;
  n.decimals = 2;
  n.user_max = 7.5;
  PhArea_t number{};
  // Digits and decimals add up to the whole width, point included: 4 + 2 = 6 characters, with 7.5
  // padded by zeros to "007.50".
  set_text_area("007.50", x->value_font, 0, 0, 0, &number);
  EXPECT_EQ(axis_value_width(&n, x->value_font, 1), number.size.w + 10);
}

// ---- Pixels and values ------------------------------------------------------------------------

TEST_F(TrendModelTest, PixelsAndValuesBothWays) {
  TrakRec* t = nullptr;
  ASSERT_EQ(set_track_defaults(&t, 0, 0, 0, 3, 0), 1);
  PhArea_t area{{100, 50}, {200, 100}};
  // The track only borrows this area: it is a local variable and still attached when the track is
  // freed at the end.
  t->data_area = &area;
  t->independent.eff_min = 1000;
  t->independent.ppu = 0.5;   // 400 s across
  t->dependent.eff_min = -10;
  t->dependent.ppu = 5;       // 20 units up
  QvField log{};
  log.transform_type = 1;     // log10
  struct Case {
    uint8_t orientation, inverted_indep, inverted_dep;
    const QvField* dep;
  };
  for (const Case& c : {Case{0, 0, 0, nullptr}, Case{0, 1, 0, nullptr}, Case{0, 0, 1, nullptr},
                        Case{1, 0, 0, nullptr}, Case{1, 1, 1, nullptr}, Case{0, 0, 0, &log}}) {
    t->orientation = c.orientation;
    t->independent.flags = c.inverted_indep ? SCL_INVERTED : 0;
    t->dependent.flags = c.inverted_dep ? SCL_INVERTED : 0;
    // On the logarithmic scale the range is in powers of ten: 100 pixels at 50 per unit run from 0
    // to 2, that is values from 1 to 100.
    t->dependent.eff_min = c.dep ? 0 : -10;
    t->dependent.ppu = c.dep ? 50 : 5;
    const int cases = c.orientation ? 1 : 0;
    for (PhPoint_t p : {PhPoint_t{110, 60}, PhPoint_t{250, 140}, PhPoint_t{100, 50}}) {
      double v[2];
      convert_trak_pixel_to_real_coords(t, v, &p, nullptr, c.dep, 0);
      PhPoint_t back;
      convert_trak_real_to_pixel_coords(t, v, &back, nullptr, c.dep);
      // Pixels are whole numbers, so the way there and back may be off by one through rounding.
      EXPECT_NEAR(back.x, p.x, 1) << int(c.orientation) << int(c.inverted_indep) << cases;
      EXPECT_NEAR(back.y, p.y, 1) << int(c.orientation) << int(c.inverted_indep) << cases;
    }
  }
  // The bottom left pixel of a plain horizontal track is the scales' minimum.
  t->orientation = 0;
  t->independent.flags = t->dependent.flags = 0;
  t->dependent.eff_min = -10;
  t->dependent.ppu = 5;
  double v[2];
  // The last row inside the area is 50 + 100 - 1 = 149; that pixel is exactly the minimum.
  PhPoint_t corner{100, 149};
  convert_trak_pixel_to_real_coords(t, v, &corner, nullptr, nullptr, 0);
  EXPECT_EQ(v[0], 1000);
  EXPECT_EQ(v[1], -10);
  // Values off the scale stop at 0 and at the full length (not length - 1).
  const double low[2] = {0, -100}, high[2] = {1e6, 1e6};
  PhPoint_t p;
  convert_trak_real_to_pixel_coords(t, low, &p, nullptr, nullptr);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 50 + 100) << "counted from the bottom, limited to the full height";
  convert_trak_real_to_pixel_coords(t, high, &p, nullptr, nullptr);
  EXPECT_EQ(p.x, 100 + 200);
  EXPECT_EQ(p.y, 50);
  // Nothing happens without an output.
  convert_trak_pixel_to_real_coords(t, nullptr, &corner, nullptr, nullptr, 0);
  convert_trak_real_to_pixel_coords(t, low, nullptr, nullptr, nullptr);
  free_track(&t, nullptr);
}

}  // namespace
