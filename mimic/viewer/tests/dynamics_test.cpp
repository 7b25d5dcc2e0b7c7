// The dynamics of a database link over record bytes: number, date, elapsed, range and state
// texts, colours, hiding; and the live mimic on the demo plant's server: the update period,
// the flashing, an unavailable server, an unknown record and the alternative units.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/RecordHeader.h"
#include "client/RequestType.h"
#include "client/codepage.h"
#include "client/msgtext.h"
#include "client/records.h"
#include "client/updm.h"
#include "client/transport.h"
#include "mimic/objects/dynvalues.h"
#include "mimic/objects/gobdraw.h"
#include "mimic/viewer/panelview.h"
#include "mimic/viewer/pvactions.h"
#include "mimic/viewer/pvfields.h"
#include "mimic/viewer/tests/pv_fixture.h"
#include "platform/gui/events.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlapp.h"
#include "toolkit/qvaltu.h"
#include "toolkit/qvsymbol.h"

// The records looked up by their names (the linker's wrap of DoSend).
int gLookups = 0;
int gMultiReads = 0;
// The index of a record whose reads by index are answered as the server answers for an index
// without a record: the record deleted between its look-up and its first whole read (0: none).
uint16_t gVanished = 0;
extern "C" int __real__Z6DoSendP15ServerListEntry(ServerListEntry* entry);
extern "C" int __wrap__Z6DoSendP15ServerListEntry(ServerListEntry* entry) {
  if (GvpMessageBuffer && GvpMessageBuffer[0] == REQ_READ_RECORD) ++gLookups;
  if (GvpMessageBuffer && GvpMessageBuffer[0] == REQ_MULTI_READ) ++gMultiReads;
  const bool vanished = gVanished != 0 && GvpMessageBuffer &&
                        GvpMessageBuffer[0] == REQ_READ_RECORD_BY_INDEX &&
                        DbGetU16(GvpMessageBuffer, offsetof(RecordRequest, index)) == gVanished;
  const int rc = __real__Z6DoSendP15ServerListEntry(entry);
  if (vanished && rc == 0) DbPutI16(GvpMessageBuffer, DBMSG_OFF_STATUS, 0);
  return rc;
}

namespace {

namespace ts = dovrel::test;
using pvtest::FieldAt;
using pvtest::Mimic;
using pvtest::Viewer;

// A record image of 600 bytes with the header flags and one field written.
struct Record {
  uint8_t bytes[600] = {};
  template <typename T>
  Record& Put(int offset, T v) {
    std::memcpy(bytes + offset, &v, sizeof v);
    return *this;
  }
  PvData Data(int length = 600) const { return PvData{bytes, length}; }
};

// One link with one entry on an object, applied as the update period applies it.
struct Applied {
  DynRec* link = AllocDynRec();
  DynField* field = AllocDynField();
  Applied(FieldAt at, uint16_t type, int16_t record_type = 1, int32_t flags = 0) {
    link->h.type = DYN_DB_LINK;
    link->h.flags = flags;
    DynDbLinkOf(link)->record_type = record_type;
    field->e.kind = at.kind;
    field->e.offset = static_cast<int16_t>(at.offset);
    field->e.size = static_cast<int16_t>(at.size);
    field->e.dyn_type = type;
    AddDynField(link, field);
  }
  ~Applied() { FreeDynRecList(link); }
  int Apply(Gob* gob, const Record& r) {
    bool own = false;
    return PvApplyField(link, field, gob, r.Data(), &own);
  }
};

class PanelViewHandlers : public ::testing::Test {
 protected:
  void SetUp() override { std::memset(&GstPV, 0, sizeof GstPV); }
  void TearDown() override { FreeAreaList(); }
  Mimic m{400, 300, 0xFFFFFF};
};

TEST_F(PanelViewHandlers, NumberTextsByTemplate) {
  struct Case {
    const char* templ;
    FieldAt at;
    Record record;
    const char* shown;
  } cases[] = {
      {"f000.00", pvtest::kValue, Record().Put(12, 3.14159), "   3.14"},
      {"X0000", {'I', 36, 4}, Record().Put(36, int32_t{255}), "   FF"},
      {"d00", {'i', 36, 2}, Record().Put(36, int16_t{-7}), " -7"},
      {"o000", {'U', 36, 4}, Record().Put(36, uint32_t{8}), "  10"},
      {"E000000.00", pvtest::kValue, Record().Put(12, 1234.5), "  1.23E+03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templ);
    Gob* text = m.Text(c.templ, 10, 10);
    Applied a(c.at, 15);
    EXPECT_EQ(a.Apply(text, c.record), 1);
    EXPECT_STREQ(text->text, c.shown);
    // An unavailable record shows stars over the template's width.
    a.link->h.flags |= DYN_UNAVAILABLE;
    a.Apply(text, c.record);
    EXPECT_EQ(std::string(text->text), std::string(std::strlen(c.templ), '*'));
  }
}

// A number wider than its text holds is never cut into another number (1000 in "fff" read
// "100", 12345.6 in "ff.f" "1234"): it loses decimals, then goes to exponent form; one that
// fits in no form shows the overflow mark, not the stars of a record that cannot be read.
TEST_F(PanelViewHandlers, NumberTextsWiderThanTheTemplateReadAsTheirValue) {
  struct Case {
    const char* templ;
    FieldAt at;
    Record record;
    const char* shown;
  } cases[] = {
      // Fits as printed.
      {"fff", pvtest::kValue, Record().Put(12, 42.0), " 42"},
      {"fff", pvtest::kValue, Record().Put(12, 999.0), "999"},
      {"fff", pvtest::kValue, Record().Put(12, -5.0), " -5"},
      {"ff.f", pvtest::kValue, Record().Put(12, 1.5), " 1.5"},
      {"ff.f", pvtest::kValue, Record().Put(12, 12.34), "12.3"},
      {"f.ff", pvtest::kValue, Record().Put(12, 1.234), "1.23"},
      {"f.ff", pvtest::kValue, Record().Put(12, -1.5), "-1.5"},
      // Fewer decimals.
      {"ff.f", pvtest::kValue, Record().Put(12, 123.4), " 123"},
      {"ff.f", pvtest::kValue, Record().Put(12, 1234.7), "1235"},
      {"ff.f", pvtest::kValue, Record().Put(12, -12.7), " -13"},
      {"f.ff", pvtest::kValue, Record().Put(12, 12.99), "13.0"},
      {"f.ff", pvtest::kValue, Record().Put(12, 123.4), " 123"},
      {"f.ff", pvtest::kValue, Record().Put(12, -9.99), " -10"},
      // Exponent form.
      {"ffffff", pvtest::kValue, Record().Put(12, 1234567.0), " 1e+06"},
      {"ffffffff.f", pvtest::kValue, Record().Put(12, 1.5e12), "   1.5e+12"},
      {"ffffffff.f", pvtest::kValue, Record().Put(12, -1.5e12), "  -1.5e+12"},
      {"E000.0", pvtest::kValue, Record().Put(12, 1.6e100), "2E+100"},
      // Fits in no form.
      {"fff", pvtest::kValue, Record().Put(12, 1000.0), "###"},
      {"fff", pvtest::kValue, Record().Put(12, -100.0), "###"},
      {"ff.f", pvtest::kValue, Record().Put(12, 12345.6), "####"},
      {"f.ff", pvtest::kValue, Record().Put(12, -12345.0), "####"},
      {"E.e", pvtest::kValue, Record().Put(12, 1234.0), "###"},
      {"fff", {'I', 36, 4}, Record().Put(36, int32_t{1000}), "###"},
      {"ffff", {'I', 36, 4}, Record().Put(36, int32_t{-1000}), "####"},
      {"X0", {'I', 36, 4}, Record().Put(36, int32_t{0x1FF}), "##"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.templ) + " " + c.shown);
    Gob* text = m.Text(c.templ, 10, 10);
    Applied a(c.at, 15);
    EXPECT_EQ(a.Apply(text, c.record), 1);
    EXPECT_STREQ(text->text, c.shown);
  }
}

TEST_F(PanelViewHandlers, DatesAndElapsedTimes) {
  setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    const char* mask;
    int32_t seconds;
    const char* shown;
  } dates[] = {{"DD/MM/YY hh:mm:ss", 86400 + 3725, "02/01/70 01:02:05"},
               {"DD MMM YYYY", 0, "01 Jan 1970"}};
  for (const Case& c : dates) {
    SCOPED_TRACE(c.mask);
    Gob* text = m.Text(c.mask, 10, 10);
    Applied a({'I', 36, 4}, 13);
    EXPECT_EQ(a.Apply(text, Record().Put(36, c.seconds)), 1);
    EXPECT_STREQ(text->text, c.shown);
    // The same bytes again: nothing to do.
    EXPECT_EQ(a.Apply(text, Record().Put(36, c.seconds)), 0);
  }
  char format[32];
  EXPECT_STREQ(DvlMakeTimeFmtStr("DD/MM/YY hh:mm:ss", format, 31), "%d/%m/%y %H:%M:%S");
  EXPECT_STREQ(DvlMakeTimeFmtStr("DD MMM YYYY", format, 31), "%d %b %Y");

  EXPECT_EQ(PvElapsedText("HH:mm:ss", 3725), "01:02:05");
  EXPECT_EQ(PvElapsedText("mm:ss", 3725), "62:05");
  EXPECT_EQ(PvElapsedText("HH-mm", 7300), "02-01");
  EXPECT_EQ(PvElapsedText("sss", 75), "075");
  Gob* text = m.Text("HH:mm:ss", 10, 10);
  Applied a({'L', 36, 4}, 16);
  EXPECT_EQ(a.Apply(text, Record().Put(36, int32_t{3725})), 1);
  EXPECT_STREQ(text->text, "01:02:05");
}

// A time or elapsed-time text that showed stars while its record was unavailable shows its
// value again when the record returns holding the value it held before (it kept the stars:
// the bytes were those of its last application).
TEST_F(PanelViewHandlers, TimeTextsComeBackAfterTheStars) {
  setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    const char* templ;
    uint16_t type;
    const char* shown;
  } cases[] = {{"DD/MM/YY hh:mm:ss", 13, "02/01/70 01:02:05"}, {"HH:mm:ss", 16, "25:02:05"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templ);
    Gob* text = m.Text(c.templ, 10, 10);
    Applied a({'I', 36, 4}, c.type);
    const Record record = Record().Put(36, int32_t{86400 + 3725});
    EXPECT_EQ(a.Apply(text, record), 1);
    EXPECT_STREQ(text->text, c.shown);
    a.link->h.flags |= DYN_UNAVAILABLE;
    a.Apply(text, record);
    EXPECT_EQ(std::string(text->text), std::string(std::strlen(c.templ), '*'));
    a.link->h.flags &= ~DYN_UNAVAILABLE;
    EXPECT_EQ(a.Apply(text, record), 1);
    EXPECT_STREQ(text->text, c.shown);
  }
}

TEST_F(PanelViewHandlers, HideCompareAndInverse) {
  Gob* rect = m.Rect(10, 10, 50, 50, 0x00FF00);
  const int32_t equal3[2] = {1, 3};
  Applied a(pvtest::kValue, 9, 1, DYN_INVERSE);
  SetDynFieldValues(a.field, equal3, 8, 1);
  for (double v : {2.0, 3.0, 3.7, 4.0, -1.0}) {
    a.Apply(rect, Record().Put(12, v));
    EXPECT_EQ((rect->flags & GOB_HIDDEN) != 0, static_cast<int>(v) != 3) << v;
  }
  // A value far past an integer's range compares as the value it is, not wrapped below.
  const int32_t above100[2] = {2, 100}, below100[2] = {4, 100};
  for (const double v : {1e30, -1e30, HUGE_VAL, 150.0}) {
    Applied above(pvtest::kValue, 9), below(pvtest::kValue, 9);
    SetDynFieldValues(above.field, above100, 8, 1);
    SetDynFieldValues(below.field, below100, 8, 1);
    above.Apply(rect, Record().Put(12, v));
    EXPECT_EQ((rect->flags & GOB_HIDDEN) != 0, v > 100) << v;
    below.Apply(rect, Record().Put(12, v));
    EXPECT_EQ((rect->flags & GOB_HIDDEN) != 0, v < 100) << v;
  }
  // Without comparison: hidden while the field holds (shown with the inverse flag).
  Applied plain(pvtest::kState, 9);
  plain.Apply(rect, Record().Put(12, uint8_t{1}));
  EXPECT_NE(rect->flags & GOB_HIDDEN, 0);
  plain.Apply(rect, Record().Put(12, uint8_t{0}));
  EXPECT_EQ(rect->flags & GOB_HIDDEN, 0);
}

TEST_F(PanelViewHandlers, ColoursWhiteWhenUnavailableAndBlackOnBlack) {
  Gob* rect = m.Rect(10, 10, 50, 50, 0x000000, 0x00FF00);
  Applied stroke(pvtest::kColour, 2);
  EXPECT_EQ(stroke.Apply(rect, Record().Put(24, uint32_t{0})), 1);
  EXPECT_EQ(+GobColours(rect)->colour, 0xFFFFFF);
  stroke.Apply(rect, Record().Put(24, uint32_t{0xFF0000}));
  EXPECT_EQ(+GobColours(rect)->colour, 0xFF0000);
  Applied fill(pvtest::kColour, 1);
  fill.Apply(rect, Record().Put(24, uint32_t{0x123456}));
  EXPECT_EQ(+GobColours(rect)->fill, 0x123456);
  fill.link->h.flags |= DYN_UNAVAILABLE;
  fill.Apply(rect, Record().Put(24, uint32_t{0x123456}));
  EXPECT_EQ(+GobColours(rect)->fill, 0xFFFFFF);
}

TEST_F(PanelViewHandlers, RangeColourOnALogicalRecordTakesOnlyAnEqualLimit) {
  Gob* rect = m.Rect(10, 10, 50, 50, 0x000000);
  uint8_t table[2][40] = {};
  const double limits[2] = {2, 1};
  const int32_t colours[2] = {0x0000FF, 0x00FF00};
  for (int i = 0; i < 2; ++i) {
    std::memcpy(table[i], &limits[i], 8);
    const int32_t plain = 1;
    std::memcpy(table[i] + 8, &plain, 4);
    std::memcpy(table[i] + 12, &colours[i], 4);
  }
  Applied logical(pvtest::kState, 100, 2);
  SetDynFieldValues(logical.field, table, 40, 2);
  EXPECT_EQ(logical.Apply(rect, Record().Put(12, uint8_t{1})), 1);
  EXPECT_EQ(+GobColours(rect)->fill, 0x00FF00);
  EXPECT_EQ(logical.Apply(rect, Record().Put(12, uint8_t{3})), 0);
  // On a numeric record the first limit at least the value.
  Applied numeric(pvtest::kValue, 100, 1);
  SetDynFieldValues(numeric.field, table, 40, 2);
  EXPECT_EQ(numeric.Apply(rect, Record().Put(12, 1.0)), 1);
  EXPECT_EQ(+GobColours(rect)->fill, 0x0000FF);
}

// A record updated without a new colour for its object changes nothing to redraw: a fill, a
// text colour, a range's colour or gradient, a group's tint. A new colour (or a gradient left
// for a plain colour) does.
TEST_F(PanelViewHandlers, AColourThatStaysChangesNothing) {
  // Range table: a plain colour up to 10, a gradient up to 20.
  uint8_t table[2][40] = {};
  const double limits[2] = {10, 20};
  const int32_t kinds[2] = {1, 2}, colours[2] = {0x0000FF, 0};
  for (int i = 0; i < 2; ++i) {
    std::memcpy(table[i], &limits[i], 8);
    std::memcpy(table[i] + 8, &kinds[i], 4);
    std::memcpy(table[i] + 12, &colours[i], 4);
  }
  table[1][16] = 7;  // a gradient description of some kind
  const struct {
    const char* name;
    FieldAt at;
    uint16_t dyn_type;
    Record record, other;
    bool group;
  } cases[] = {
      {"fill", pvtest::kColour, 1, Record().Put(24, uint32_t{0x123456}),
       Record().Put(24, uint32_t{0x654321}), false},
      {"stroke", pvtest::kColour, 2, Record().Put(24, uint32_t{0x123456}),
       Record().Put(24, uint32_t{0x654321}), false},
      {"range colour", pvtest::kValue, 100, Record().Put(12, 5.0), Record().Put(12, 15.0), false},
      {"range gradient", pvtest::kValue, 101, Record().Put(12, 15.0), Record().Put(12, 5.0),
       false},
      {"group tint", pvtest::kColour, 1, Record().Put(24, uint32_t{0x123456}),
       Record().Put(24, uint32_t{0x654321}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Gob* object = m.Rect(10, 10, 50, 50, 0x00FF00);
    if (c.group) {
      object->level = 1;
      object = m.Add(AllocGob(GT_GroupEnd));
    }
    Applied a(c.at, c.dyn_type);
    if (c.dyn_type >= 100) SetDynFieldValues(a.field, table, 40, 2);
    EXPECT_EQ(a.Apply(object, c.record), 1);
    // The record again, another field of it changed: its colour stays.
    Record again = c.record;
    again.Put(40, int32_t{99});
    EXPECT_EQ(a.Apply(object, again), 0);
    EXPECT_EQ(a.Apply(object, c.other), 1);
    EXPECT_EQ(a.Apply(object, c.record), 1);
  }
}

// A range entry's kind: a colour (bit 0), a gradient (bit 1), or neither, as older editors
// stored an entry added without a toggle touched: that one is its colour too, where it was
// taken for an all-zero gradient and the object went black.
TEST_F(PanelViewHandlers, ARangeEntryOfNoKindIsItsColour) {
  const struct {
    int32_t mode;
    bool gradient;
  } cases[] = {{0, false}, {1, false}, {2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Gob* rect = m.Rect(10, 10, 50, 50, 0x00FF00);
    rect->flags |= GOB_GRADIENT;
    uint8_t entry[40] = {};
    const double limit = 10;
    const int32_t colour = 0x0000FF;
    std::memcpy(entry, &limit, 8);
    std::memcpy(entry + 8, &c.mode, 4);
    std::memcpy(entry + 12, &colour, 4);
    entry[16] = 7;  // a gradient description of some kind
    Applied a(pvtest::kValue, 100, 1);
    SetDynFieldValues(a.field, entry, 40, 1);
    EXPECT_EQ(a.Apply(rect, Record().Put(12, 5.0)), 1);
    EXPECT_EQ((rect->flags & GOB_GRADIENT) != 0, c.gradient);
    if (!c.gradient) EXPECT_EQ(+GobColours(rect)->fill, colour);
  }
}

// Every dynamic reads its field by the field's own kind, over all the kinds the editor offers
// the dynamic on: a time on a T or U field, an elapsed time on a T, U or u field, a number on a
// C, F or T field, a range colour on a C, L, U or u field and a hide on an L field. Read as 0
// they showed 1 January 1970, 00:00:00, the template, the first range and a shown object.
TEST_F(PanelViewHandlers, EveryKindTheEditorOffersIsRead) {
  setenv("TZ", "UTC", 1);
  tzset();
  struct TextCase {
    const char* templ;
    uint16_t type;
    FieldAt at;
    Record record;
    const char* shown;
  } texts[] = {
      {"DD/MM/YY hh:mm:ss", 13, {'T', 36, 4}, Record().Put(36, uint32_t{86400 + 3725}),
       "02/01/70 01:02:05"},
      {"DD/MM/YY hh:mm:ss", 13, {'U', 36, 4}, Record().Put(36, uint32_t{86400 + 3725}),
       "02/01/70 01:02:05"},
      {"HH:mm:ss", 16, {'T', 36, 4}, Record().Put(36, uint32_t{3725}), "01:02:05"},
      {"HH:mm:ss", 16, {'U', 36, 4}, Record().Put(36, uint32_t{3725}), "01:02:05"},
      {"HH:mm:ss", 16, {'u', 36, 2}, Record().Put(36, uint16_t{3725}), "01:02:05"},
      {"d000", 15, {'C', 36, 1}, Record().Put(36, uint8_t{200}), " 200"},
      {"d0000", 15, {'T', 36, 4}, Record().Put(36, uint32_t{1000}), " 1000"},
      {"d0", 15, {'F', 36, 4}, Record().Put(36, uint32_t{4}), " 1"},
  };
  for (const TextCase& c : texts) {
    SCOPED_TRACE(std::string(c.templ) + " " + c.at.kind);
    Gob* text = m.Text(c.templ, 10, 10);
    Applied a(c.at, c.type);
    EXPECT_EQ(a.Apply(text, c.record), 1);
    EXPECT_STREQ(text->text, c.shown);
  }

  uint8_t table[2][40] = {};
  const double limits[2] = {10, 300};
  const int32_t colours[2] = {0x0000FF, 0x00FF00};
  for (int i = 0; i < 2; ++i) {
    std::memcpy(table[i], &limits[i], 8);
    const int32_t plain = 1;
    std::memcpy(table[i] + 8, &plain, 4);
    std::memcpy(table[i] + 12, &colours[i], 4);
  }
  const struct {
    FieldAt at;
    Record record;
  } ranges[] = {{{'C', 36, 1}, Record().Put(36, uint8_t{200})},
                {{'L', 36, 4}, Record().Put(36, int32_t{200})},
                {{'U', 36, 4}, Record().Put(36, uint32_t{200})},
                {{'u', 36, 2}, Record().Put(36, uint16_t{200})}};
  for (const auto& c : ranges) {
    SCOPED_TRACE(c.at.kind);
    Gob* rect = m.Rect(10, 10, 50, 50, 0x000000);
    Applied a(c.at, 100);
    SetDynFieldValues(a.field, table, 40, 2);
    EXPECT_EQ(a.Apply(rect, c.record), 1);
    EXPECT_EQ(+GobColours(rect)->fill, 0x00FF00);
  }

  Gob* rect = m.Rect(10, 10, 50, 50, 0x00FF00);
  Applied plain({'L', 36, 4}, 9);
  plain.Apply(rect, Record().Put(36, int32_t{5}));
  EXPECT_NE(rect->flags & GOB_HIDDEN, 0);
  const int32_t above3[2] = {2, 3};
  Applied above({'L', 36, 4}, 9);
  SetDynFieldValues(above.field, above3, 8, 1);
  above.Apply(rect, Record().Put(36, int32_t{2}));
  EXPECT_EQ(rect->flags & GOB_HIDDEN, 0);
  above.Apply(rect, Record().Put(36, int32_t{5}));
  EXPECT_NE(rect->flags & GOB_HIDDEN, 0);
}

// A dial's or a bar's scale end or limit linked to an integer field takes the field's value, as
// the editor offers these links on I, L, U, i and u fields; read as 0, a maximum of 200 made
// the scale empty.
TEST_F(PanelViewHandlers, GaugeScalesFromIntegerFields) {
  const struct {
    FieldAt at;
    Record record;
  } kinds[] = {{{'I', 36, 4}, Record().Put(36, int32_t{200})},
               {{'L', 36, 4}, Record().Put(36, int32_t{200})},
               {{'U', 36, 4}, Record().Put(36, uint32_t{200})},
               {{'i', 36, 2}, Record().Put(36, int16_t{200})},
               {{'u', 36, 2}, Record().Put(36, uint16_t{200})}};
  for (const auto& c : kinds) {
    SCOPED_TRACE(c.at.kind);
    Gob* dial = AllocGob(GT_Dial);
    m.Add(dial);
    Applied maximum(c.at, 51);
    maximum.Apply(dial, c.record);
    EXPECT_EQ(+GobDial(dial)->maximum, 200);
    Gob* bar = AllocGob(GT_Bar);
    m.Add(bar);
    Applied high(c.at, 59);
    high.Apply(bar, c.record);
    EXPECT_EQ(+GobBar(bar)->limits[LIMIT_HH], 200);
  }
}

// An animation by value on a C, L, U or u field, as the editor offers it, shows the frame of
// the field's value; read as 0, the frame of 0 stood whatever the value.
TEST_F(PanelViewHandlers, AnimationFramesFromEveryKind) {
  // Two frames of the symbol library, listed as found (records without pictures do to choose).
  QvSymbolGroup* group = QvFindSymbolGroup("ANIM", 1);
  ASSERT_NE(group, nullptr);
  QvSymbol* frames[2];
  for (int i = 0; i < 2; ++i) {
    frames[i] = static_cast<QvSymbol*>(std::calloc(1, sizeof(QvSymbol)));
    std::snprintf(frames[i]->name, sizeof frames[i]->name, "F%d", i);
    std::snprintf(frames[i]->group, sizeof frames[i]->group, "ANIM");
    std::snprintf(frames[i]->ext, sizeof frames[i]->ext, "bmp");
    frames[i]->options = QV_SYMBOL_LISTED;
  }
  frames[0]->next = frames[1], frames[1]->prev = frames[0], group->first = frames[0];
  const AnimationEntry entries[2] = {{0, "F0", 0}, {5, "F1", 0}};
  const struct {
    FieldAt at;
    Record record;
  } kinds[] = {{{'C', 36, 1}, Record().Put(36, uint8_t{5})},
               {{'L', 36, 4}, Record().Put(36, int32_t{5})},
               {{'U', 36, 4}, Record().Put(36, uint32_t{5})},
               {{'u', 36, 2}, Record().Put(36, uint16_t{5})}};
  std::vector<Gob*> images;
  for (const auto& c : kinds) {
    SCOPED_TRACE(c.at.kind);
    Gob* image = AllocGob(GT_Image);
    m.Add(image);
    images.push_back(image);
    std::snprintf(GobImage(image)->group, sizeof GobImage(image)->group, "ANIM");
    Applied a(c.at, 11, 1, 0x01000000);
    SetDynFieldValues(a.field, entries, sizeof(AnimationEntry), 2);
    a.Apply(image, c.record);
    EXPECT_EQ(image->symbol, frames[1]);
  }
  for (Gob* image : images) image->symbol = nullptr;
  QvDeleteSymbolList();
}

// The balloon display switch on a C or L field, as the editor offers it, follows the field;
// it was left as it was.
TEST_F(PanelViewHandlers, BalloonSwitchOnEveryKind) {
  const struct {
    FieldAt at;
    Record on, off;
  } kinds[] = {{{'C', 36, 1}, Record().Put(36, uint8_t{1}), Record().Put(36, uint8_t{0})},
               {{'L', 36, 4}, Record().Put(36, int32_t{1}), Record().Put(36, int32_t{0})}};
  Gob* rect = m.Rect(10, 10, 50, 50, 0x00FF00);
  for (const auto& c : kinds) {
    SCOPED_TRACE(c.at.kind);
    GnShowBalloons = 0;
    Applied a(c.at, DYN_BALLOON_SWITCH);
    a.Apply(rect, c.on);
    EXPECT_NE(GnShowBalloons, 0);
    a.Apply(rect, c.off);
    EXPECT_EQ(GnShowBalloons, 0);
  }
  GnShowBalloons = 0;
}

// A state text on a C, I, L, U, i or u field, as the editor offers it, shows the text of the
// field's state; the text kept what it showed.
TEST_F(PanelViewHandlers, StateTextOnEveryKind) {
  const struct {
    FieldAt at;
    Record record;
  } kinds[] = {{{'C', 36, 1}, Record().Put(36, uint8_t{1})},
               {{'I', 36, 4}, Record().Put(36, int32_t{1})},
               {{'L', 36, 4}, Record().Put(36, int32_t{1})},
               {{'U', 36, 4}, Record().Put(36, uint32_t{1})},
               {{'i', 36, 2}, Record().Put(36, int16_t{1})},
               {{'u', 36, 2}, Record().Put(36, uint16_t{1})}};
  for (const auto& c : kinds) {
    SCOPED_TRACE(c.at.kind);
    Gob* text = m.Text("STATE", 10, 10, 20);
    Applied a(c.at, 70, 2);
    // The table of the logical record's state names, as built from the record.
    PvFieldState* s = PvStateOf(a.field);
    s->states = 2;
    std::snprintf(s->table[0], sizeof s->table[0], "OFF");
    std::snprintf(s->table[1], sizeof s->table[1], "ON");
    EXPECT_EQ(a.Apply(text, c.record), 1);
    EXPECT_STREQ(text->text, "ON");
  }
}

// A state text of a value marked invalid keeps its mark when the state's name fills the
// object: the name is cut, not the mark, or an invalid value would look valid.
TEST_F(PanelViewHandlers, StateTextKeepsTheInvalidMarkWhenTheNameFillsTheObject) {
  struct Case {
    const char* name;
    uint32_t flags;
    const char* shown;
  } cases[] = {{"OFF", 0, "OFF"},
               {"OFF", RecordFlag::ValueInvalid, "OFF*"},
               {"STOPPD", 0, "STOPPD"},
               {"STOPPD", RecordFlag::ValueInvalid, "STOPP*"},
               {"STOPPED LONG", 0, "STOPPE"},
               {"STOPPED LONG", RecordFlag::ValueInvalid, "STOPP*"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.flags));
    Gob* text = m.Text("STATE", 10, 10, 6);
    Applied a(pvtest::kState, 70, RecType::Logical);
    PvFieldState* s = PvStateOf(a.field);
    s->states = 2;
    std::snprintf(s->table[1], sizeof s->table[1], "%s", c.name);
    EXPECT_EQ(a.Apply(text, Record().Put(12, uint8_t{1}).Put(20, c.flags)), 1);
    EXPECT_STREQ(text->text, c.shown);
  }
}

TEST_F(PanelViewHandlers, TextDynamicsOnOtherObjectsChangeNothing) {
  Gob* rect = m.Rect(10, 10, 50, 50, 0x00FF00);
  Applied a(pvtest::kValue, 15);
  testing::internal::CaptureStdout();
  EXPECT_EQ(a.Apply(rect, Record().Put(12, 5.0)), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "32, wrong Gob type, must be GT_Text\n");
  Applied unknown(pvtest::kValue, 77);
  testing::internal::CaptureStdout();
  EXPECT_EQ(unknown.Apply(rect, Record().Put(12, 5.0)), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "77 unknown dynamic type\n");
}

TEST_F(PanelViewHandlers, TextFieldsReadOnlyWithinTheRecord) {
  // A damaged dynamics file may place a text field before the record or past its end.
  Gob* text = m.Text("old", 10, 10, 40);
  Record r;
  std::memcpy(r.bytes + 596, "abcd", 4);  // no NUL up to the end of the record
  struct Case {
    int offset, size;
    const char* shown;
  } cases[] = {{-4, 40, ""}, {-32768, 40, ""}, {596, 40, "abcd"}, {600, 40, ""},
               {590, 40, ""}, {596, 2, "ab"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    Applied field({'S', c.offset, c.size}, 7, 3);
    std::strcpy(text->text, "old");
    field.Apply(text, r);
    EXPECT_STREQ(text->text, c.shown);
  }
}

// An embedded trend's file named by a text value longer than the 81 characters the viewer
// keeps starts no trend: cut, it would be another trend's file.
std::vector<std::string> gTrends;
int CatchTrend(int, const char*, char* const argv[]) {
  gTrends.push_back(argv[2]);  // CurveWatch -f <file> ...
  return 0;
}
TEST_F(PanelViewHandlers, ATrendFileNameTooLongStartsNoTrend) {
  Gob* box = m.Rect(10, 10, 100, 80, 0xFFFFFF);
  const auto spawn = PvSpawnProc;
  PvSpawnProc = CatchTrend;
  gTrends.clear();
  struct Case {
    std::string name;
    bool started;
  } cases[] = {{std::string(85, 'b') + ".trd", false}, {std::string(77, 'b') + ".trd", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    Record r;
    std::memcpy(r.bytes + 288, c.name.c_str(), c.name.size() + 1);
    Applied field({'S', 288, 300}, 23, 3);
    gTrends.clear();
    field.Apply(box, r);
    EXPECT_EQ(gTrends, c.started ? std::vector<std::string>{c.name} : std::vector<std::string>{});
  }
  PvSpawnProc = spawn;
  GnETCount = 0;
  std::memset(GnETPid, 0, sizeof GnETPid);
}

// A symbol named by a text longer than the 48 characters symbols are known by is not shown:
// cut, the name would be another symbol of the group.
TEST_F(PanelViewHandlers, ASymbolNameTooLongShowsNoOtherSymbol) {
  Gob* image = m.Add(AllocGob(GT_Image));
  std::snprintf(GobImage(image)->group, sizeof GobImage(image)->group, "%s", "pumps");
  const std::string short_name(48, 'p');
  QvSymbolGroup* group = QvFindSymbolGroup("pumps", 1);
  auto* listed = static_cast<QvSymbol*>(calloc(1, sizeof(QvSymbol)));
  std::snprintf(listed->name, sizeof listed->name, "%s", short_name.c_str());
  std::snprintf(listed->group, sizeof listed->group, "%s", "pumps");
  std::snprintf(listed->ext, sizeof listed->ext, "bmp");
  listed->options = QV_SYMBOL_LISTED;
  group->first = listed;
  struct Case {
    std::string name;
    bool shown;
  } cases[] = {{short_name + "_stopped", false}, {std::string(90, 'p'), false},
               {short_name, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record r;
    std::memcpy(r.bytes + 288, c.name.c_str(), c.name.size() + 1);
    Applied field({'S', 288, 300}, 17, 3);
    image->symbol = nullptr;
    testing::internal::CaptureStdout();
    field.Apply(image, r);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(image->symbol, c.shown ? listed : nullptr);
    EXPECT_EQ(out.find("longer than 48") != std::string::npos, !c.shown);
  }
  image->symbol = nullptr;
  QvDeleteSymbolList();
  FreeAreaList();
}

// ---- with the server ----

class PanelViewLive : public Viewer {
 protected:
  static std::string Utf8(const char* cp866) {
    char out[256];
    cp866_to_unc(cp866, out, sizeof out);
    return out;
  }
  // Waits until the predicate holds, the window's timer running.
  static bool WaitFor(const std::function<bool()>& pred, int ms = 15000) {
    return ts::WaitUntil(
        [&] {
          PtTestWait(20);
          return pred();
        },
        ms);
  }
  static uint32_t Index(const char* group, int type, const char* record) {
    return CSGetIndex(DemoServer::kName, group, type, record);
  }
  void StartOnIndirectAddress(const char* addressed = "TEMP_SP", const char* shown = "  82.0");
  void AddIndirectAddress(int type, const char* addressed);
  static void Address(const char* record, int type = RecType::Numeric);
  // A mimic saved as name of a number text ("f000.0") for each of BOILER's numeric records
  // given, one under the other 50 pixels apart from (10, 10), each showing its record's value;
  // the texts are the objects 1, 2, ... in that order.
  static void SaveNumberTexts(const char* name, std::initializer_list<const char*> records,
                              int period = 0) {
    Mimic m(300, 200, 0xFFFFFF);
    int y = 10;
    for (const char* record : records) {
      Gob* text = m.Text("f000.0", 10, y, 0, 0x000000, 0xFFFFFF);
      DynRec* link = m.Link("BOILER", 1, record);
      m.Entry(link, pvtest::kValue, 15);
      m.Attach(text, link);
      y += 50;
    }
    m.Save(name, 0, 0, period);
  }
};

TEST_F(PanelViewLive, RangeTextsByLimit) {
  Mimic m(300, 200, 0xFFFFFF);
  m.Save("Empty");
  ASSERT_EQ(Start({"-f", "Empty"}), -1000);
  Gob* text = m.Text("", 10, 10, 40);
  // The last range names a message that does not exist.
  constexpr int32_t kMissing = 28999;
  ASSERT_EQ(std::string(GetMsg(kMissing, nullptr)).rfind("MNI:", 0), 0u);
  uint8_t table[4][12] = {};
  const double limits[4] = {10, 20, 30, 40};
  const int32_t messages[4] = {28030, 28031, 28032, kMissing};
  for (int i = 0; i < 4; ++i) {
    std::memcpy(table[i], &limits[i], 8);
    std::memcpy(table[i] + 8, &messages[i], 4);
  }
  Applied a(pvtest::kValue, 25);
  SetDynFieldValues(a.field, table, 12, 4);
  struct Case {
    double value;
    int message;  // 0: unchanged
  } cases[] = {{15, 28031}, {10, 28030}, {-5, 28030}, {41, 0}, {35, kMissing}, {15, 28031}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string before = text->text;
    // The missing message's range shows its placeholder, not the text of the range before,
    // and counts as no entry found.
    EXPECT_EQ(a.Apply(text, Record().Put(12, +c.value)), c.message && c.message != kMissing ? 1 : 0);
    if (c.message) {
      std::string expected = GetMsg(c.message, nullptr);
      EXPECT_EQ(std::string(text->text), expected.substr(0, 40));
    } else {
      EXPECT_EQ(before, text->text);
    }
  }
}

// The dynamics that take a numbered text or its colour read their field by its own kind over
// every kind the editor offers them on: a message text on a C field, a range text on a C field
// and a message colour on an L, U or u field. Read as 0 they showed the base's message, the
// first range's and the colour of none.
TEST_F(PanelViewLive, MessageDynamicsReadEveryKindTheEditorOffers) {
  Mimic m(300, 200, 0xFFFFFF);
  m.Save("Empty");
  ASSERT_EQ(Start({"-f", "Empty"}), -1000);
  const int32_t base = 28000;
  for (uint16_t type : {8, 24}) {
    SCOPED_TRACE(type);
    Gob* text = m.Text("", 10, 10, 40);
    Applied a({'C', 36, 1}, type);
    SetDynFieldValues(a.field, &base, 4, 1);
    a.Apply(text, Record().Put(36, uint8_t{30}));
    EXPECT_EQ(std::string(text->text), std::string(GetMsg(28030, nullptr)).substr(0, 40));
  }
  {
    Gob* text = m.Text("", 10, 10, 40);
    uint8_t table[2][12] = {};
    const double limits[2] = {10, 300};
    const int32_t messages[2] = {28031, 28030};
    for (int i = 0; i < 2; ++i) {
      std::memcpy(table[i], &limits[i], 8);
      std::memcpy(table[i] + 8, &messages[i], 4);
    }
    Applied a({'C', 36, 1}, 25);
    SetDynFieldValues(a.field, table, 12, 2);
    EXPECT_EQ(a.Apply(text, Record().Put(36, uint8_t{200})), 1);
    EXPECT_EQ(std::string(text->text), std::string(GetMsg(28030, nullptr)).substr(0, 40));
  }
  int attribute = INT32_MIN;
  GetMsg(28030, &attribute);
  ASSERT_NE(attribute, INT32_MIN);
  const int32_t none = 0x123456;
  ASSERT_NE(attribute, none);
  const struct {
    FieldAt at;
    Record record;
  } colours[] = {{{'L', 36, 4}, Record().Put(36, int32_t{28030})},
                 {{'U', 36, 4}, Record().Put(36, uint32_t{28030})},
                 {{'u', 36, 2}, Record().Put(36, uint16_t{28030})}};
  for (const auto& c : colours) {
    SCOPED_TRACE(c.at.kind);
    Gob* rect = m.Rect(10, 10, 50, 50, 0xFFFFFF, none);
    Applied a(c.at, 6);
    EXPECT_EQ(a.Apply(rect, c.record), 1);
    EXPECT_EQ(+GobColours(rect)->colour, attribute);
  }
}

// A name pattern that would make a record name longer than a name can be shows the link as a
// record not found, not as the record its unchanged name names.
TEST_F(PanelViewLive, APatternThatMakesANameTooLongShowsNoRecord) {
  SaveNumberTexts("Patterned", {"TEMP_SP"});
  ASSERT_EQ(Start({"-f", "Patterned", "-R", "*" + std::string(74, 'X')}), -1000);
  Gob* number = FindGobId(1, &GstPV.drawing);
  EXPECT_STREQ(number->text, "f000.0");
  const DynRec* link = GstPV.links->first;
  EXPECT_TRUE(link->h.flags & DYN_UNAVAILABLE);
  EXPECT_EQ(link->watched, nullptr);
}

// The same for a pattern whose result passes even the 255 characters a name is formed in: the
// link was left with its name unchanged and watched that record.
TEST_F(PanelViewLive, APatternThatMakesANameBeyondAnyNameShowsNoRecord) {
  // A record of the longest name, which the link names and the pattern lengthens.
  const std::string record = "TEMP_SP" + std::string(73, 'X');
  uint8_t bytes[68] = {};
  uint16_t index = 0;
  ASSERT_EQ(CSQuery(REQ_WRITE_RECORD, DemoServer::kName, "BOILER", 1, record.c_str(), &index,
                      nullptr, sizeof bytes, bytes), 1);
  SaveNumberTexts("Patterned", {record.c_str()});
  ASSERT_EQ(Start({"-f", "Patterned", "-R", "*" + std::string(200, 'Y')}), -1000);
  const DynRec* link = GstPV.links->first;
  EXPECT_TRUE(link->h.flags & DYN_UNAVAILABLE);
  EXPECT_EQ(link->watched, nullptr);
  EXPECT_EQ(DynDbLinkOf(const_cast<DynRec*>(link))->record, record);
}

TEST_F(PanelViewLive, ValuesColoursAndVisibilityAtTheNextPeriod) {
  {
    Mimic m(300, 200, 0xFFFFFF);
    Gob* number = m.Text("f000.0", 10, 10, 0, 0x000000, 0xFFFFFF);
    DynRec* temp = m.Link("BOILER", 1, "TEMP_SP");
    m.Entry(temp, pvtest::kValue, 15);
    m.Attach(number, temp);
    Gob* lamp = m.Rect(100, 10, 140, 40, 0x0000FF);
    DynRec* colour = m.Link("BOILER", 2, "BURNER");
    m.Entry(colour, pvtest::kColour, 1);
    m.Attach(lamp, colour);
    Gob* flame = m.Rect(200, 10, 240, 40, 0xFF8000);
    DynRec* burner = m.Link("BOILER", 2, "BURNER", DYN_INVERSE);
    m.Entry(burner, pvtest::kState, 9);  // shown while the burner is on
    m.Attach(flame, burner);
    Gob* unknown = m.Rect(10, 100, 40, 130, 0x0000FF);
    DynRec* nowhere = m.Link("BOILER", 1, "NO_SUCH_RECORD");
    m.Entry(nowhere, pvtest::kColour, 1);
    m.Attach(unknown, nowhere);
    m.Save("Live", 0, 0, 0);
  }
  ASSERT_EQ(Start({"-f", "Live"}), -1000);
  EXPECT_EQ(GstPV.mimic.updatePeriod, 1000);  // 0 stands for 1000
  Gob* number = FindGobId(1, &GstPV.drawing);
  EXPECT_STREQ(number->text, "  82.0");
  EXPECT_EQ(Pixel(120, 25), 0x00FF00u);   // the colour of the burner's state
  EXPECT_EQ(Pixel(220, 25), 0xFF8000u);   // the burner is on
  EXPECT_EQ(Pixel(25, 115), 0x0000FFu);   // an unknown record leaves its object as drawn

  const uint32_t temp = Index("BOILER", 1, "TEMP_SP");
  const uint32_t burner = Index("BOILER", 2, "BURNER");
  ASSERT_NE(temp, 0u);
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, temp, 90.5));
  ASSERT_EQ(WriteRawLogical(DemoServer::kName, static_cast<int>(burner), 0), 1);
  GnUpdateCounter = 0;
  // Half a period: nothing shown yet.
  ASSERT_TRUE(WaitFor([] { return GnUpdateCounter >= 500; }));
  EXPECT_STREQ(number->text, "  82.0");
  EXPECT_EQ(Pixel(220, 25), 0xFF8000u);
  // The period: the new value, the state's colour, the flame gone.
  ASSERT_TRUE(WaitFor([&] { return std::strcmp(number->text, "  90.5") == 0; }));
  EXPECT_LT(GnUpdateCounter, 500);
  EXPECT_EQ(Pixel(120, 25), 0x808080u);
  EXPECT_EQ(Pixel(220, 25), 0xFFFFFFu);
  EXPECT_EQ(Pixel(25, 115), 0x0000FFu);

  // The server stopped: white colours and stars; back with the server.
  server_.Halt();
  ASSERT_TRUE(WaitFor([&] { return std::strcmp(number->text, "******") == 0; }));
  EXPECT_EQ(Pixel(120, 25), 0xFFFFFFu);
  ASSERT_EQ(server_.Resume(), "");
  // The client library looks for a lost server again after its rescan time.
  ZarnSetRescanClock([] { return static_cast<uint32_t>(std::time(nullptr)) + 3600; });
  ASSERT_TRUE(WaitFor([&] { return number->text[0] != '*'; }, 30000));
  ZarnSetRescanClock(nullptr);
  // What the server holds after its start.
  char value[16];
  std::snprintf(value, sizeof value, "%6.1f", ReadNumeric(DemoServer::kName, static_cast<int>(temp)));
  EXPECT_STREQ(number->text, value);
  const int state = ReadLogical(DemoServer::kName, static_cast<int>(burner));
  EXPECT_EQ(Pixel(120, 25), state == 1 ? 0x00FF00u : 0x808080u);
}

// Records deleted while the mimic runs, their indexes taken by records made since: the new
// records' values do not show on the deleted records' objects, nor is their alarm acknowledged
// from the mimic; a record made again is followed to its new index.
TEST_F(PanelViewLive, ARecordDeletedGivesItsIndexToNoneOfItsObjects) {
  SaveNumberTexts("Gone", {"TEMP_SP", "TEMP_IN", "PRESSURE"});
  ASSERT_EQ(Start({"-f", "Gone"}), -1000);
  Gob* setpoint = FindGobId(1, &GstPV.drawing);
  Gob* inlet = FindGobId(2, &GstPV.drawing);
  ASSERT_STREQ(setpoint->text, "  82.0");
  ASSERT_STREQ(inlet->text, "  61.8");
  auto remove = [](const char* name) {
    ASSERT_EQ(CSQuery(5, DemoServer::kName, "BOILER", 1, name, nullptr, nullptr, 0, nullptr), 1);
  };
  auto make = [](const char* name) {
    std::vector<uint8_t> image(size_t(ZarnSizeof(1)), 0);
    uint16_t index = 0;
    EXPECT_EQ(CSQuery(8, DemoServer::kName, "BOILER", 1, name, &index, nullptr,
                      int(image.size()), image.data()), 1) << name;
    return uint32_t(index);
  };
  const uint32_t sp = Index("BOILER", 1, "TEMP_SP") & 0xFFFF;
  const uint32_t in = Index("BOILER", 1, "TEMP_IN") & 0xFFFF;
  remove("TEMP_SP");
  ASSERT_EQ(make("OTHER_1"), sp);
  const uint32_t again = make("TEMP_SP");
  ASSERT_NE(again, sp);
  remove("TEMP_IN");
  ASSERT_EQ(make("OTHER_2"), in);
  ASSERT_EQ(HeaderBits(DemoServer::kName, int(in), 1, 1), 1);
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, sp, 55.5));
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, in, 44.4));
  // Written last, shown in the same period as the writes before it.
  Gob* witness = FindGobId(3, &GstPV.drawing);
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, Index("BOILER", 1, "PRESSURE") & 0xFFFF, 7.7));
  ASSERT_TRUE(WaitFor([&] { return std::strcmp(witness->text, "   7.7") == 0; }));
  EXPECT_STREQ(setpoint->text, "   0.0");  // TEMP_SP as made again
  EXPECT_STREQ(inlet->text, "******");    // gone: no number at all
  AckAlarms();
  uint8_t head[68] = {};
  ASSERT_EQ(CSQuery(6, DemoServer::kName, "BOILER", 1, "OTHER_2", nullptr, nullptr, 68, head), 1);
  EXPECT_NE(LeGetU32(head, RecHead::Flags) & RecordFlag::AlarmUnacknowledged, 0u);
  // TEMP_SP is followed at its new index.
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, again, 66.6));
  EXPECT_TRUE(WaitFor([&] { return std::strcmp(setpoint->text, "  66.6") == 0; }));
}

// Values change at every period and no record is added or deleted: once the server's record
// set has stood (two seconds), a period shows them without looking any record up by its names;
// it was asked at every change, one request a changed record.
TEST_F(PanelViewLive, ChangedValuesAreNotLookedUpByNameEachPeriod) {
  SaveNumberTexts("Often", {"TEMP_SP", "PRESSURE"}, 200);
  ASSERT_EQ(Start({"-f", "Often"}), -1000);
  Gob* setpoint = FindGobId(1, &GstPV.drawing);
  Gob* pressure = FindGobId(2, &GstPV.drawing);
  const uint32_t sp = Index("BOILER", 1, "TEMP_SP") & 0xFFFF;
  const uint32_t pr = Index("BOILER", 1, "PRESSURE") & 0xFFFF;
  double value = 10;
  // Writes both values and waits until a period shows them; the look-ups made meanwhile.
  auto period = [&] {
    value += 1;
    const int before = gLookups;
    EXPECT_TRUE(pvtest::WriteNumeric(DemoServer::kName, sp, value));
    EXPECT_TRUE(pvtest::WriteNumeric(DemoServer::kName, pr, value + 0.5));
    char a[16], b[16];
    std::snprintf(a, sizeof a, "%6.1f", value);
    std::snprintf(b, sizeof b, "%6.1f", value + 0.5);
    EXPECT_TRUE(WaitFor([&] {
      return std::strcmp(setpoint->text, a) == 0 && std::strcmp(pressure->text, b) == 0;
    })) << setpoint->text << "|" << pressure->text;
    return gLookups - before;
  };
  ASSERT_TRUE(ts::WaitUntil([&] { return period() == 0; }, 15000));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(period(), 0) << i;
}

// While the server's record set may still change unseen (the first seconds after it was seen,
// or after a record was made or deleted), the changed records are checked by their names all
// together, one request a period, not one request a record.
TEST_F(PanelViewLive, ChangedRecordsInDoubtAreCheckedTogether) {
  static std::uint64_t now = 9000000;
  UpdmSetRecordSetClock([] { return now; });  // the record set never stands
  SaveNumberTexts("Doubt", {"TEMP_SP", "PRESSURE"}, 200);
  ASSERT_EQ(Start({"-f", "Doubt"}), -1000);
  Gob* setpoint = FindGobId(1, &GstPV.drawing);
  Gob* pressure = FindGobId(2, &GstPV.drawing);
  const uint32_t sp = Index("BOILER", 1, "TEMP_SP") & 0xFFFF;
  const uint32_t pr = Index("BOILER", 1, "PRESSURE") & 0xFFFF;
  for (double value = 20; value < 23; value += 1) {
    const int lookups = gLookups, multi = gMultiReads;
    ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, sp, value));
    ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, pr, value));
    char shown[16];
    std::snprintf(shown, sizeof shown, "%6.1f", value);
    EXPECT_TRUE(WaitFor([&] {
      return std::strcmp(setpoint->text, shown) == 0 && std::strcmp(pressure->text, shown) == 0;
    })) << setpoint->text << "|" << pressure->text;
    EXPECT_EQ(gLookups - lookups, 0) << value;
    EXPECT_GE(gMultiReads - multi, 1) << value;
  }
  UpdmSetRecordSetClock(nullptr);
}

// A record deleted while the mimic shows it (nothing made in its place) shows as missing from
// the next period on, never as the last value it had; made again (at its old index, or at
// another while a record made before it took the old one), it shows its values again.
TEST_F(PanelViewLive, ARecordDeletedShowsAsMissingUntilMadeAgain) {
  SaveNumberTexts("Deleted", {"TEMP_IN", "PRESSURE"});
  ASSERT_EQ(Start({"-f", "Deleted"}), -1000);
  Gob* inlet = FindGobId(1, &GstPV.drawing);
  Gob* witness = FindGobId(2, &GstPV.drawing);
  ASSERT_STREQ(inlet->text, "  61.8");
  auto make = [](const char* name) {
    std::vector<uint8_t> image(size_t(ZarnSizeof(1)), 0);
    uint16_t index = 0;
    EXPECT_EQ(CSQuery(8, DemoServer::kName, "BOILER", 1, name, &index, nullptr,
                      int(image.size()), image.data()), 1) << name;
    return uint32_t(index);
  };
  const uint32_t pressure = Index("BOILER", 1, "PRESSURE") & 0xFFFF;
  const struct {
    const char* before;  // made after the deletion, before the record
    double value;
  } cases[] = {{nullptr, 44.4}, {"OTHER", 55.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before ? c.before : "at its old index");
    const uint32_t old = Index("BOILER", 1, "TEMP_IN") & 0xFFFF;
    ASSERT_EQ(CSQuery(5, DemoServer::kName, "BOILER", 1, "TEMP_IN", nullptr, nullptr, 0, nullptr),
              1);
    ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, pressure, c.value));
    char shown[16];
    std::snprintf(shown, sizeof shown, "%6.1f", c.value);
    ASSERT_TRUE(WaitFor([&] { return std::strcmp(witness->text, shown) == 0; }));
    ASSERT_TRUE(WaitFor([&] { return std::strcmp(inlet->text, "******") == 0; }, 5000))
        << inlet->text;
    if (c.before != nullptr) {
      ASSERT_EQ(make(c.before), old);
      ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, old, 1.5));
    }
    const uint32_t again = make("TEMP_IN");
    ASSERT_EQ(again == old, c.before == nullptr);
    ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, again, c.value));
    EXPECT_TRUE(WaitFor([&] { return std::strcmp(inlet->text, shown) == 0; }, 5000))
        << inlet->text;
  }
}

// A record deleted for good is not looked for by its names at every period the mimic stays
// open: once the server's record set has stood, a period asks about it no more.
TEST_F(PanelViewLive, ARecordDeletedForGoodIsNotLookedUpEachPeriod) {
  SaveNumberTexts("Lost", {"TEMP_IN", "PRESSURE"}, 200);
  ASSERT_EQ(Start({"-f", "Lost"}), -1000);
  Gob* inlet = FindGobId(1, &GstPV.drawing);
  Gob* witness = FindGobId(2, &GstPV.drawing);
  ASSERT_EQ(CSQuery(5, DemoServer::kName, "BOILER", 1, "TEMP_IN", nullptr, nullptr, 0, nullptr),
            1);
  const uint32_t pressure = Index("BOILER", 1, "PRESSURE") & 0xFFFF;
  double value = 10;
  // Writes the witness and waits until a period shows it; the look-ups made meanwhile.
  auto period = [&] {
    value += 1;
    const int before = gLookups;
    EXPECT_TRUE(pvtest::WriteNumeric(DemoServer::kName, pressure, value));
    char shown[16];
    std::snprintf(shown, sizeof shown, "%6.1f", value);
    EXPECT_TRUE(WaitFor([&] { return std::strcmp(witness->text, shown) == 0; })) << shown;
    return gLookups - before;
  };
  ASSERT_TRUE(ts::WaitUntil([&] { return period() == 0; }, 15000));
  EXPECT_STREQ(inlet->text, "******");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(period(), 0) << i;
}

// A bar and a dial on a record deleted while shown are left empty and without their needle,
// never showing the value last read: linked to the value alone, and linked to a field past the
// record's head as well (the scale's top). The record is written just before its delete, as an
// I/O server writes it: the period gets the delete with the mark that more than the head
// changed, and the record cannot be read whole any more.
TEST_F(PanelViewLive, ARecordDeletedEmptiesItsBarAndDial) {
  constexpr FieldAt kScaleTop{'D', NumericRec::EuHigh, 8};
  constexpr int kPair = 300;  // the second pair of gauges lies this far right of the first
  {
    Mimic m(2 * kPair, 260, 0xFFFFFF);
    for (int pair = 0; pair < 2; ++pair) {
      const short dx = static_cast<short>(pair * kPair);
      Gob* bar = AllocGob(GT_Bar);
      GobBarData* b = GobBar(bar);
      b->box.x1 = 20 + dx, b->box.y1 = 20, b->box.x2 = 60 + dx, b->box.y2 = 220;
      b->minimum = 0, b->maximum = 150, b->major = 5, b->minor = 2, b->label_width = 4;
      b->flags = BAR_NEW_VALUE | BAR_NEW_BANDS | BAR_NEW_TICKS;
      b->bar_colour = 0x2060D0, b->direction = 1, b->line_width = 1, b->tick_length = 6;
      std::strcpy(b->font, "helv10");
      m.Add(bar);
      Gob* dial = AllocGob(GT_Dial);
      GobArcData* arc = GobArc(dial);
      arc->centre = {short(190 + dx), 150}, arc->start = {short(270 + dx), 150},
      arc->end = {short(110 + dx), 150};
      GobDial(dial)->maximum = 150;
      m.Add(dial);
      for (Gob* gob : {bar, dial}) {
        DynRec* inlet = m.Link("BOILER", 1, "TEMP_IN");
        m.Entry(inlet, pvtest::kValue, 50);
        if (pair == 1) m.Entry(inlet, kScaleTop, 51);  // TEMP_IN's range ends at 150 too
        m.Attach(gob, inlet);
      }
    }
    Gob* text = m.Text("f000.0", 250, 10, 0, 0x000000, 0xFFFFFF);
    DynRec* pressure = m.Link("BOILER", 1, "PRESSURE");
    m.Entry(pressure, pvtest::kValue, 15);
    m.Attach(text, pressure);
    m.Save("DeletedGauges");
  }
  ASSERT_EQ(Start({"-f", "DeletedGauges"}), -1000);
  Gob* witness = FindGobId(5, &GstPV.drawing);
  struct Shown {
    int x, y;  // in the bar's fill
    unsigned long empty;  // above it
    int nx, ny;  // halfway along the dial's needle
  };
  std::vector<Shown> shown;
  for (int pair = 0; pair < 2; ++pair) {
    SCOPED_TRACE(pair == 0 ? "the value alone" : "a field past the head too");
    Gob* bar = FindGobId(1 + 2 * pair, &GstPV.drawing);
    Gob* dial = FindGobId(2 + 2 * pair, &GstPV.drawing);
    ASSERT_NE(bar->scale, nullptr);
    ASSERT_NE(dial->scale, nullptr);
    const PhRect_t fill = bar->scale->value_rect;
    Shown s{(fill.ul.x + fill.lr.x) / 2, fill.lr.y - 2, 0, 0, 0};
    ASSERT_EQ(PtTestPixel(GstPV.window, s.x, s.y), 0x2060D0u);
    s.empty = PtTestPixel(GstPV.window, s.x, fill.ul.y - 4);
    ASSERT_NE(s.empty, 0x2060D0u);
    const auto& needle = dial->scale->needle;
    s.nx = (needle.base.x + needle.tip.x) / 2, s.ny = (needle.base.y + needle.tip.y) / 2;
    ASSERT_EQ(PtTestPixel(GstPV.window, s.nx, s.ny),
              static_cast<unsigned long>(GobDial(dial)->needle_colour));
    shown.push_back(s);
  }
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, Index("BOILER", 1, "TEMP_IN") & 0xFFFF, 75));
  ASSERT_EQ(CSQuery(5, DemoServer::kName, "BOILER", 1, "TEMP_IN", nullptr, nullptr, 0, nullptr), 1);
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, Index("BOILER", 1, "PRESSURE") & 0xFFFF, 7.7));
  ASSERT_TRUE(WaitFor([&] { return std::strcmp(witness->text, "   7.7") == 0; }));
  for (int pair = 0; pair < 2; ++pair) {
    SCOPED_TRACE(pair == 0 ? "the value alone" : "a field past the head too");
    const Shown& s = shown[size_t(pair)];
    EXPECT_TRUE(WaitFor([&] { return PtTestPixel(GstPV.window, s.x, s.y) == s.empty; }, 5000));
    EXPECT_EQ(PtTestPixel(GstPV.window, s.nx, s.ny), 0xFFFFFFu);  // the mimic's background
  }
}

// A record deleted while shown shows missing in every dynamic that shows its value, as its
// number does: range and message colours go white, range, message and field texts show stars
// (each link carries its record's description too, past the head). Made again, it shows its
// value in them again.
TEST_F(PanelViewLive, ARecordDeletedShowsMissingInItsColoursAndTexts) {
  constexpr FieldAt kDescription{'S', CommonRec::Description, 80};
  constexpr int32_t kMessage = 28030;
  int32_t attribute = INT32_MIN;
  const std::string message = GetMsg(kMessage, &attribute);
  ASSERT_NE(attribute, INT32_MIN) << message;
  {
    Mimic m(400, 300, 0xFFFFFF);
    uint8_t ranges[40] = {};  // up to the top: a plain blue
    const double top = 30000;
    const int32_t plain = 1, blue = 0x0000FF;
    std::memcpy(ranges, &top, 8);
    std::memcpy(ranges + 8, &plain, 4);
    std::memcpy(ranges + 12, &blue, 4);
    uint8_t texts[12] = {};  // up to the top: the message
    std::memcpy(texts, &top, 8);
    std::memcpy(texts + 8, &kMessage, 4);
    const int32_t base = 0;  // the message text of the value: its number
    struct Object {
      Gob* gob;
      uint16_t type;
      FieldAt at;
      const void* values;
      int32_t size;
    } objects[] = {
        {m.Rect(10, 10, 50, 50, 0x00FF00), 100, pvtest::kValue, ranges, 40},
        {m.Rect(60, 10, 100, 50, 0x00FF00, 0x00FF00, 3), 101, pvtest::kValue, ranges, 40},
        {m.Rect(110, 10, 150, 50, 0x00FF00, 0x00FF00, 3), 6, pvtest::kValue, nullptr, 0},
        {m.Text("", 10, 70, 30), 25, pvtest::kValue, texts, 12},
        {m.Text("", 10, 100, 30), 8, pvtest::kValue, &base, 4},
        {m.Text("", 10, 130, 30), 7, kDescription, nullptr, 0},
    };
    for (const Object& o : objects) {
      DynRec* inlet = m.Link("BOILER", 1, "TEMP_IN");
      m.Entry(inlet, o.at, o.type, o.values, o.size, o.values ? 1 : 0);
      if (o.type != 7) m.Entry(inlet, kDescription, DYN_BALLOON_TEXT);
      m.Attach(o.gob, inlet);
    }
    Gob* text = m.Text("f000.0", 250, 10, 0, 0x000000, 0xFFFFFF);
    DynRec* pressure = m.Link("BOILER", 1, "PRESSURE");
    m.Entry(pressure, pvtest::kValue, 15);
    m.Attach(text, pressure);
    m.Save("DeletedLooks");
  }
  // The value is the number of a message, for the message colour and text.
  auto write = [](const char* record, double value) {
    return pvtest::WriteNumeric(DemoServer::kName, Index("BOILER", 1, record) & 0xFFFF, value);
  };
  ASSERT_TRUE(write("TEMP_IN", kMessage));
  ASSERT_EQ(Start({"-f", "DeletedLooks"}), -1000);
  Gob* fill = FindGobId(1, &GstPV.drawing);
  Gob* stroke = FindGobId(2, &GstPV.drawing);
  Gob* coloured = FindGobId(3, &GstPV.drawing);
  Gob* range = FindGobId(4, &GstPV.drawing);
  Gob* said = FindGobId(5, &GstPV.drawing);
  Gob* described = FindGobId(6, &GstPV.drawing);
  Gob* witness = FindGobId(7, &GstPV.drawing);
  const std::string description = described->text;
  // The message's colour (black on the green fill stays black).
  const int32_t shade = attribute;
  auto shown = [&](bool missing) {
    const std::string stars(30, '*');
    return GobColours(fill)->fill == (missing ? 0xFFFFFF : 0x0000FF) &&
           GobColours(stroke)->colour == (missing ? 0xFFFFFF : 0x0000FF) &&
           GobColours(coloured)->colour == (missing ? 0xFFFFFF : shade) &&
           std::string(range->text) == (missing ? stars : message.substr(0, 30)) &&
           std::string(said->text) == (missing ? stars : message.substr(0, 30)) &&
           std::string(described->text) == (missing ? stars : description);
  };
  ASSERT_TRUE(WaitFor([&] { return shown(false); }));
  ASSERT_FALSE(description.empty());
  // Written just before its delete, as an I/O server writes it.
  ASSERT_TRUE(write("TEMP_IN", kMessage));
  ASSERT_EQ(CSQuery(5, DemoServer::kName, "BOILER", 1, "TEMP_IN", nullptr, nullptr, 0, nullptr), 1);
  ASSERT_TRUE(write("PRESSURE", 7.7));
  ASSERT_TRUE(WaitFor([&] { return std::strcmp(witness->text, "   7.7") == 0; }));
  EXPECT_TRUE(WaitFor([&] { return shown(true); }, 5000))
      << range->text << " | " << said->text << " | " << described->text << " | " << std::hex
      << GobColours(fill)->fill << " " << GobColours(stroke)->colour << " "
      << GobColours(coloured)->colour;
  // Made again with its description, at the value it had.
  std::vector<uint8_t> image(size_t(ZarnSizeof(1)), 0);
  std::memcpy(image.data() + CommonRec::Description, description.data(), description.size());
  uint16_t index = 0;
  ASSERT_EQ(CSQuery(8, DemoServer::kName, "BOILER", 1, "TEMP_IN", &index, nullptr,
                    int(image.size()), image.data()), 1);
  ASSERT_TRUE(write("TEMP_IN", kMessage));
  EXPECT_TRUE(WaitFor([&] { return shown(false); }, 5000))
      << range->text << " | " << said->text << " | " << described->text;
}

// A record back with a value that maps to nothing (no range holds it, its message has no
// colour) shows its range and message colours and its range text as they were before it went
// missing, as such a value leaves them while the record stays: never white or stars, which
// would read "cannot be read" while the record is fine. A group's members as well.
TEST_F(PanelViewLive, ARecordBackWithAValueThatMapsToNothingLooksAsBeforeItWentMissing) {
  constexpr int32_t kMessage = 28030;    // black
  constexpr int32_t kNoMessage = 29000;  // no message, in no range
  int32_t attribute = INT32_MIN;
  const std::string message = GetMsg(kMessage, &attribute);
  ASSERT_NE(attribute, INT32_MIN) << message;
  attribute = INT32_MIN;
  GetMsg(kNoMessage, &attribute);
  ASSERT_EQ(attribute, INT32_MIN);
  {
    Mimic m(400, 300, 0xFFFFFF);
    uint8_t ranges[40] = {};  // up to the message's number: a plain blue
    const double top = kMessage;
    const int32_t plain = 1, blue = 0x0000FF;
    std::memcpy(ranges, &top, 8);
    std::memcpy(ranges + 8, &plain, 4);
    std::memcpy(ranges + 12, &blue, 4);
    uint8_t texts[12] = {};  // up to the message's number: the message
    std::memcpy(texts, &top, 8);
    std::memcpy(texts + 8, &kMessage, 4);
    Gob* start = m.Add(AllocGob(GT_GroupStart));
    Gob* member = m.Rect(160, 10, 200, 50, 0x00FF00);
    member->level = 1;
    Gob* end = m.Add(AllocGob(GT_GroupEnd));
    start->extent = end->extent = member->extent;
    const struct {
      Gob* gob;
      uint16_t type;
      const void* values;
      int32_t size;
    } objects[] = {
        {m.Rect(10, 10, 50, 50, 0x00FF00), 100, ranges, 40},
        {m.Rect(60, 10, 100, 50, 0x00FF00, 0xFF0000, 3), 101, ranges, 40},
        {m.Rect(110, 10, 150, 50, 0x00FF00, 0xFF0000, 3), 6, nullptr, 0},
        {m.Text("", 10, 70, 30), 25, texts, 12},
        {end, 100, ranges, 40},
        {m.Text("f0000", 10, 100, 0, 0x000000, 0xFFFFFF), 15, nullptr, 0},
    };
    for (const auto& o : objects) {
      DynRec* inlet = m.Link("BOILER", 1, "TEMP_IN");
      m.Entry(inlet, pvtest::kValue, o.type, o.values, o.size, o.values ? 1 : 0);
      m.Attach(o.gob, inlet);
    }
    m.Save("MapsToNothing");
  }
  const uint32_t inlet = Index("BOILER", 1, "TEMP_IN") & 0xFFFF;
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, inlet, kMessage));
  ASSERT_EQ(Start({"-f", "MapsToNothing"}), -1000);
  Gob* member = FindGobId(2, &GstPV.drawing);
  Gob* fill = FindGobId(4, &GstPV.drawing);
  Gob* stroke = FindGobId(5, &GstPV.drawing);
  Gob* coloured = FindGobId(6, &GstPV.drawing);
  Gob* range = FindGobId(7, &GstPV.drawing);
  Gob* number = FindGobId(8, &GstPV.drawing);
  const int32_t tinted = Colorise(GobColours(member)->tint_fill, 0x0000FF);
  // The look of the message's number; white and stars for a record that cannot be read.
  auto looks = [&](bool missing) {
    return GobColours(fill)->fill == (missing ? 0xFFFFFF : 0x0000FF) &&
           GobColours(stroke)->colour == (missing ? 0xFFFFFF : 0x0000FF) &&
           GobColours(coloured)->colour == (missing ? 0xFFFFFF : 0x000000) &&
           std::string(range->text) == (missing ? std::string(30, '*') : message.substr(0, 30)) &&
           (GobColours(member)->fill == tinted) != missing;
  };
  auto shown = [&] {
    std::ostringstream out;
    out << std::hex << GobColours(fill)->fill << " " << GobColours(stroke)->colour << " "
        << GobColours(coloured)->colour << " " << GobColours(member)->fill << " | " << range->text
        << " | " << number->text;
    return out.str();
  };
  ASSERT_TRUE(WaitFor([&] { return std::strcmp(number->text, "28030") == 0 && looks(false); }))
      << shown();
  // A value that maps to nothing leaves the objects as they are.
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, inlet, kNoMessage));
  ASSERT_TRUE(WaitFor([&] { return std::strcmp(number->text, "29000") == 0; })) << shown();
  ASSERT_TRUE(looks(false)) << shown();
  ASSERT_EQ(CSQuery(5, DemoServer::kName, "BOILER", 1, "TEMP_IN", nullptr, nullptr, 0, nullptr), 1);
  ASSERT_TRUE(WaitFor([&] { return std::strcmp(number->text, "*****") == 0 && looks(true); }))
      << shown();
  // Made again at the value it had: the objects look as they did before it went missing.
  std::vector<uint8_t> image(size_t(ZarnSizeof(1)), 0);
  const double value = kNoMessage;
  std::memcpy(image.data() + RecHead::Value, &value, sizeof value);
  uint16_t index = 0;
  ASSERT_EQ(CSQuery(8, DemoServer::kName, "BOILER", 1, "TEMP_IN", &index, nullptr,
                    int(image.size()), image.data()), 1);
  ASSERT_TRUE(WaitFor([&] { return std::strcmp(number->text, "29000") == 0; })) << shown();
  EXPECT_TRUE(looks(false)) << shown();
}

// A record gone before it was ever read whole (deleted between its look-up and its first
// whole read) is known by its head only: its dial shows it missing (no needle) and its
// description stars, and the dial's scale end, limit and band colour, fields past the head,
// stay as drawn, not read as zeros (a scale ending at 0, a black band).
TEST_F(PanelViewLive, ARecordNeverReadWholeKeepsTheDialAsDrawnWhenMissing) {
  constexpr FieldAt kScaleTop{'D', NumericRec::EuHigh, 8};
  constexpr FieldAt kHighLimit{'D', NumericRec::HighLimit, 8};
  constexpr FieldAt kHighColour{'U', NumericRec::HighColour, 4};
  constexpr FieldAt kDescription{'S', CommonRec::Description, 80};
  constexpr double kTop = 150, kLimit = 120;
  constexpr int32_t kBand = 0x00C000;
  {
    Mimic m(400, 260, 0xFFFFFF);
    Gob* dial = AllocGob(GT_Dial);
    GobArcData* arc = GobArc(dial);
    arc->centre = {190, 150}, arc->start = {270, 150}, arc->end = {110, 150};
    GobDialData* data = GobDial(dial);
    data->maximum = kTop, data->limits[LIMIT_H] = kLimit, data->band_colours[BAND_H] = kBand;
    data->value = 75;
    m.Add(dial);
    DynRec* inlet = m.Link("BOILER", 1, "TEMP_IN");
    m.Entry(inlet, pvtest::kValue, 50);
    m.Entry(inlet, kScaleTop, 51);
    m.Entry(inlet, kHighLimit, 57);
    m.Entry(inlet, kHighColour, 58);
    m.Attach(dial, inlet);
    Gob* described = m.Text("", 10, 10, 30);
    DynRec* description = m.Link("BOILER", 1, "TEMP_IN");
    m.Entry(description, kDescription, 7);
    m.Attach(described, description);
    Gob* text = m.Text("f000.0", 250, 10, 0, 0x000000, 0xFFFFFF);
    DynRec* pressure = m.Link("BOILER", 1, "PRESSURE");
    m.Entry(pressure, pvtest::kValue, 15);
    m.Attach(text, pressure);
    m.Save("NeverReadWhole");
  }
  gVanished = static_cast<uint16_t>(Index("BOILER", 1, "TEMP_IN") & 0xFFFF);
  const int started = Start({"-f", "NeverReadWhole"});
  ASSERT_EQ(started, -1000);
  Gob* dial = FindGobId(1, &GstPV.drawing);
  Gob* described = FindGobId(2, &GstPV.drawing);
  Gob* witness = FindGobId(3, &GstPV.drawing);
  ASSERT_NE(dial->scale, nullptr);
  const auto& needle = dial->scale->needle;
  const int nx = (needle.base.x + needle.tip.x) / 2, ny = (needle.base.y + needle.tip.y) / 2;
  ASSERT_EQ(PtTestPixel(GstPV.window, nx, ny),
            static_cast<unsigned long>(GobDial(dial)->needle_colour));
  ASSERT_EQ(CSQuery(5, DemoServer::kName, "BOILER", 1, "TEMP_IN", nullptr, nullptr, 0, nullptr), 1);
  gVanished = 0;
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, Index("BOILER", 1, "PRESSURE") & 0xFFFF, 7.7));
  ASSERT_TRUE(WaitFor([&] { return std::strcmp(witness->text, "   7.7") == 0; }));
  EXPECT_TRUE(WaitFor([&] { return std::string(described->text) == std::string(30, '*'); }, 5000))
      << described->text;
  EXPECT_TRUE(WaitFor([&] { return PtTestPixel(GstPV.window, nx, ny) == 0xFFFFFFu; }, 5000));
  const GobDialData* data = GobDial(dial);
  const double top = data->maximum, limit = data->limits[LIMIT_H];
  const int32_t band = data->band_colours[BAND_H];
  EXPECT_EQ(top, kTop);
  EXPECT_EQ(limit, kLimit);
  EXPECT_EQ(band, kBand);
}

// A bar drawn again in a period that changes only colours as well shows no fill it no longer
// has: a bar without a ground of its own kept its last fill when its record went, and the old
// fill's top when its scale grew.
TEST_F(PanelViewLive, ABarRedrawnInAColourOnlyPeriodShowsNoFillItLost) {
  const uint32_t sp = Index("BOILER", 1, "TEMP_SP") & 0xFFFF;
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, sp, 100));
  const struct {
    const char* mimic;
    bool deleted;  // else the scale's maximum (TEMP_SP) grows
  } kCases[] = {{"BarRescaled", false}, {"BarGone", true}};  // the record goes last
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mimic);
    {
      Mimic m(300, 260, 0xFFFFFF);
      Gob* bar = AllocGob(GT_Bar);
      GobBarData* b = GobBar(bar);
      b->box.x1 = 20, b->box.y1 = 20, b->box.x2 = 60, b->box.y2 = 220;
      b->minimum = 0, b->maximum = 150, b->major = 5, b->minor = 2, b->label_width = 4;
      b->flags = BAR_NEW_VALUE | BAR_NEW_BANDS | BAR_NEW_TICKS;
      b->bar_colour = 0x2060D0, b->direction = 1, b->line_width = 1, b->tick_length = 6;
      b->background_colour = -1;  // no ground of its own: the mimic shows through
      std::strcpy(b->font, "helv10");
      m.Add(bar);
      DynRec* inlet = m.Link("BOILER", 1, "TEMP_IN");
      m.Entry(inlet, pvtest::kValue, 50);
      m.Attach(bar, inlet);
      const char* changed = "TEMP_IN";
      if (!c.deleted) {
        changed = "TEMP_SP";
        DynRec* top = m.Link("BOILER", 1, changed);
        m.Entry(top, pvtest::kValue, 51);
        m.Attach(bar, top);
      }
      // The changed record's colour on a lamp: the period's only kind of change besides.
      Gob* lamp = m.Rect(150, 20, 190, 60, 0x00FF00);
      DynRec* colour = m.Link("BOILER", 1, changed);
      m.Entry(colour, pvtest::kColour, 1);
      m.Attach(lamp, colour);
      m.Save(c.mimic, 0, 0, 1000);
    }
    ASSERT_EQ(Start({"-f", c.mimic}), -1000);
    Gob* bar = FindGobId(1, &GstPV.drawing);
    ASSERT_NE(bar->scale, nullptr);
    const PhRect_t fill = bar->scale->value_rect;
    const int x = (fill.ul.x + fill.lr.x) / 2;
    ASSERT_EQ(Pixel(x, fill.ul.y + 2), 0x2060D0u);
    const unsigned long empty = Pixel(x, fill.ul.y - 4);  // above the fill
    ASSERT_NE(empty, 0x2060D0u);
    if (c.deleted) {
      ASSERT_EQ(CSQuery(5, DemoServer::kName, "BOILER", 1, "TEMP_IN", nullptr, nullptr, 0, nullptr), 1);
      ASSERT_TRUE(WaitFor([&] {
        return (bar->scale->state & SCALE_VALUE_HIDDEN) && (bar->flags & GOB_DRAWN);
      }));
    } else {
      ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, sp, 400));
      ASSERT_TRUE(WaitFor([&] { return GobBar(bar)->maximum == 400 && (bar->flags & GOB_DRAWN); }));
    }
    EXPECT_EQ(Pixel(x, fill.ul.y + 2), empty) << std::hex << Pixel(x, fill.ul.y + 2);
    Reset();
  }
}

// A balloon whose text gets shorter in a period that changes only colours as well leaves no
// part of its longer self behind.
TEST_F(PanelViewLive, ABalloonThatShrinksInAColourOnlyPeriodLeavesNothingBehind) {
  const uint32_t mode = Index("BOILER", 3, "MODE_TEXT");
  ASSERT_EQ(WriteText(DemoServer::kName, static_cast<int>(mode), std::string(20, 'W').c_str(),
                      nullptr),
            1);
  {
    Mimic m(400, 200, 0xFFFFFF);
    // The balloons shown from the start, with the records' texts.
    BalloonSettings settings{};
    settings.flags = BALLOON_RIGHT | BALLOON_BELOW;
    settings.text_source = 2;
    settings.text_colour = 0x000000, settings.fill_colour = 0xFFFF00;
    std::snprintf(settings.font, sizeof settings.font, "helv12");
    DynRec* shown = m.Link("BOILER", 1, "TEMP_IN");
    m.Entry(shown, pvtest::kValue, DYN_BALLOON_SWITCH, &settings, sizeof settings, 1);
    m.Attach(m.Rect(300, 150, 310, 160, 0xC0C0C0), shown);
    // A lamp with the mode's text in its balloon, and the mode's colour.
    Gob* lamp = m.Rect(10, 10, 30, 30, 0x00FF00);
    BalloonData balloon{};
    balloon.position = BALLOON_RIGHT | BALLOON_BELOW;
    DynRec* link = m.Link("BOILER", 3, "MODE_TEXT", kBalloonLink);
    m.Entry(link, pvtest::kText, DYN_BALLOON_TEXT, &balloon, sizeof balloon, 1);
    m.Entry(link, pvtest::kColour, 1);
    m.Attach(lamp, link);
    m.Save("Balloons", 0, 0, 1000);
  }
  ASSERT_EQ(Start({"-f", "Balloons"}), -1000);
  ASSERT_TRUE(WaitFor([] { return GnShowBalloons != 0 && BalloonFirstGob != nullptr; }));
  const PhRect_t wide = BalloonFirstGob->extent;
  const int x = wide.lr.x - 3, y = wide.ul.y + 1;  // the long one's ground, at its end
  ASSERT_TRUE(WaitFor([&] { return Pixel(x, y) == 0xFFFF00u; })) << std::hex << Pixel(x, y);
  ASSERT_EQ(WriteText(DemoServer::kName, static_cast<int>(mode), "W", nullptr), 1);
  ASSERT_TRUE(WaitFor([] { return std::strcmp(BalloonFirstGob->text, "W") == 0; }))
      << BalloonFirstGob->text;
  ASSERT_LT(BalloonFirstGob->extent.lr.x, x);
  EXPECT_EQ(Pixel(x, y), 0xFFFFFFu) << std::hex << Pixel(x, y);
}

// In a period that changes a colour somewhere, an object that another link of the same period
// hid, released from its pressed look or left without a fill has its old pixels gone: every
// area of the period is cleared before it is drawn.
TEST_F(PanelViewLive, WhatAnObjectNoLongerShowsGoesInAPeriodThatAlsoChangesAColour) {
  const uint32_t burner = Index("BOILER", 2, "BURNER");
  const uint32_t pump = Index("PUMPS", 2, "PUMP1");
  // A fill of the pump's state: none while it stands, green while it runs.
  uint8_t fills[2][40] = {};
  const double states[2] = {0, 1};
  const int32_t plain = 1, colours[2] = {-1, 0x00FF00};
  for (int i = 0; i < 2; ++i) {
    std::memcpy(fills[i], &states[i], 8);
    std::memcpy(fills[i] + 8, &plain, 4);
    std::memcpy(fills[i] + 12, &colours[i], 4);
  }
  const struct {
    const char* mimic;
    uint16_t dyn_type;
    unsigned long running;  // the object's middle while the pump runs
  } kCases[] = {{"Hidden", 9, 0xFF8000},      // shown while the pump runs
                {"Released", DYN_INVERT, 0},  // a text pressed (black) while it runs
                {"FillGone", 100, 0x00FF00}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mimic);
    ASSERT_EQ(WriteRawLogical(DemoServer::kName, static_cast<int>(burner), 1), 1);
    ASSERT_EQ(WriteRawLogical(DemoServer::kName, static_cast<int>(pump), 1), 1);
    {
      Mimic m(300, 200, 0xFFFFFF);
      Gob* lamp = m.Rect(100, 10, 140, 40, 0x0000FF);
      DynRec* colour = m.Link("BOILER", 2, "BURNER");
      m.Entry(colour, pvtest::kColour, 1);
      m.Attach(lamp, colour);
      Gob* object = c.dyn_type == DYN_INVERT ? m.Text("        ", 200, 10, 0, 0x000000, -1)
                                             : m.Rect(200, 10, 240, 40, 0xFF8000);
      DynRec* link = m.Link("PUMPS", 2, "PUMP1", c.dyn_type == 9 ? DYN_INVERSE : 0);
      if (c.dyn_type == 100)
        m.Entry(link, pvtest::kState, 100, fills, 40, 2);
      else
        m.Entry(link, pvtest::kState, c.dyn_type);
      m.Attach(object, link);
      m.Save(c.mimic, 0, 0, 1000);
    }
    ASSERT_EQ(Start({"-f", c.mimic}), -1000);
    const PhRect_t e = FindGobId(2, &GstPV.drawing)->extent;
    const int x = (e.ul.x + e.lr.x) / 2, y = (e.ul.y + e.lr.y) / 2;
    ASSERT_EQ(Pixel(120, 25), 0x00FF00u) << std::hex << Pixel(120, 25);
    ASSERT_EQ(Pixel(x, y), c.running) << std::hex << Pixel(x, y);
    // Both in one period: the viewer's timer runs only while the test waits.
    ASSERT_EQ(WriteRawLogical(DemoServer::kName, static_cast<int>(burner), 0), 1);
    ASSERT_EQ(WriteRawLogical(DemoServer::kName, static_cast<int>(pump), 0), 1);
    ASSERT_TRUE(WaitFor([] { return Pixel(120, 25) == 0x808080u; })) << std::hex << Pixel(120, 25);
    EXPECT_EQ(Pixel(x, y), 0xFFFFFFu) << std::hex << Pixel(x, y);  // the mimic's background
    Reset();
  }
}

// A link that moves its object, gives it a balloon text or drives its gauge still shows the
// object's other changes in the same link when those move nothing: a lamp's state colour
// beside the state's balloon text, the colour of an object held at the end of its move, a bar
// hidden by a flag of its record. The window then looks as a fresh drawing of the mimic does.
// They stayed as they were: such a link counted as having queued its own areas whether it
// had or not.
TEST_F(PanelViewLive, AnObjectsOtherChangesShowBesideItsMoveBalloonOrGauge) {
  const int burner = static_cast<int>(Index("BOILER", 2, "BURNER"));
  const uint32_t inlet = Index("BOILER", 1, "TEMP_IN");
  const int outlet = static_cast<int>(Index("BOILER", 1, "TEMP_OUT"));
  // Fills by limit: grey, then green, then red.
  auto Fills = [](std::initializer_list<double> limits) {
    std::vector<uint8_t> fills(40 * limits.size());
    const int32_t plain = 1, colours[3] = {0x808080, 0x00FF00, 0xFF0000};
    int i = 0;
    for (double limit : limits) {
      std::memcpy(&fills[40 * i], &limit, 8);
      std::memcpy(&fills[40 * i + 8], &plain, 4);
      std::memcpy(&fills[40 * i + 12], &colours[i], 4);
      ++i;
    }
    return fills;
  };
  const std::vector<uint8_t> states = Fills({0, 1}), values = Fills({-1, 110, 150});
  const struct {
    const char* mimic;
    std::function<bool()> before, after;  // the record written before the start, then
    std::function<void(Mimic&)> make;
    std::function<bool(Gob*)> applied;  // the object after the change
  } kCases[] = {
      {"StateBesideBalloon", [&] { return WriteRawLogical(DemoServer::kName, burner, 1) == 1; },
       [&] { return WriteRawLogical(DemoServer::kName, burner, 0) == 1; },
       [&](Mimic& m) {
         Gob* lamp = m.Rect(100, 40, 140, 80, 0x0000FF);
         DynRec* link = m.Link("BOILER", 2, "BURNER", kBalloonLink);
         m.Entry(link, pvtest::kState, 100, states.data(), 40, 2);
         BalloonData balloon{};
         balloon.position = BALLOON_RIGHT | BALLOON_BELOW;
         constexpr FieldAt kStateText{'S', static_cast<int>(LogicalRec::CurrentStateText),
                                      static_cast<int>(LogicalRec::StateTextSize)};
         m.Entry(link, kStateText, DYN_BALLOON_TEXT, &balloon, sizeof balloon, 1);
         m.Attach(lamp, link);
       },
       [](Gob* lamp) { return GobBox(lamp)->shape.fill == 0x808080; }},
      {"ColourAtTheEndOfItsMove",
       [&] { return pvtest::WriteNumeric(DemoServer::kName, inlet, 100); },
       [&] { return pvtest::WriteNumeric(DemoServer::kName, inlet, 120); },
       [&](Mimic& m) {
         Gob* slider = m.Rect(10, 40, 30, 60, 0x0000FF);
         DynRec* link = m.Link("BOILER", 1, "TEMP_IN");
         MoveXYInfo move{};  // 0 to 90 from 10 to 100: held at 100 beyond 90
         move.flags = MOVE_SCALED;
         move.start = 10, move.end = 100;
         move.value_start = 0, move.value_end = 90;
         m.Entry(link, pvtest::kValue, DYN_MOVE_X, &move, sizeof move, 1);
         m.Entry(link, pvtest::kValue, 100, values.data(), 40, 3);
         m.Attach(slider, link);
       },
       [](Gob* slider) { return GobBox(slider)->shape.fill == 0xFF0000; }},
      {"BarHidden", [&] { return HeaderBits(DemoServer::kName, outlet, 2, 0) == 1; },
       [&] { return HeaderBits(DemoServer::kName, outlet, 2, 1) == 1; },
       [&](Mimic& m) {
         Gob* bar = AllocGob(GT_Bar);
         GobBarData* b = GobBar(bar);
         b->box.x1 = 200, b->box.y1 = 20, b->box.x2 = 240, b->box.y2 = 220;
         b->minimum = 0, b->maximum = 150, b->major = 5, b->minor = 2, b->label_width = 4;
         b->flags = BAR_NEW_VALUE | BAR_NEW_BANDS | BAR_NEW_TICKS;
         b->bar_colour = 0x2060D0, b->direction = 1, b->line_width = 1, b->tick_length = 6;
         std::strcpy(b->font, "helv10");
         // Its labels measured before its extent is taken, so that the extent holds them.
         int width = 0, height = 0;
         DvlSetFontData(b->font, &width, &height);
         b->char_width = width, b->line_height = height;
         m.Add(bar);
         DynRec* link = m.Link("BOILER", 1, "TEMP_OUT");
         m.Entry(link, pvtest::kValue, 50);
         // Hidden while the record's alarms are disabled.
         constexpr FieldAt kAlarmsDisabled{'F', static_cast<int>(RecHead::Flags),
                                           static_cast<int>(RecordFlag::AlarmsDisabled)};
         m.Entry(link, kAlarmsDisabled, 9);
         m.Attach(bar, link);
       },
       [](Gob* bar) { return (bar->flags & GOB_HIDDEN) != 0; }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mimic);
    ASSERT_TRUE(c.before());
    {
      Mimic m(300, 260, 0xFFFFFF);
      c.make(m);
      m.Save(c.mimic, 0, 0, 100);
    }
    ASSERT_EQ(Start({"-f", c.mimic}), -1000);
    Gob* object = FindGobId(1, &GstPV.drawing);
    const PhRect_t before = object->extent;
    ASSERT_FALSE(c.applied(object));
    ASSERT_TRUE(c.after());
    ASSERT_TRUE(WaitFor([&] { return c.applied(object); }));
    EXPECT_EQ(object->extent.ul.x, before.ul.x);  // nothing moved
    const pvtest::Shown updated(tree_.path() + "/updated.png");
    Reset();
    ASSERT_EQ(Start({"-f", c.mimic}), -1000);
    object = FindGobId(1, &GstPV.drawing);
    ASSERT_TRUE(WaitFor([&] { return c.applied(object); }));
    const pvtest::Shown fresh(tree_.path() + "/fresh.png");
    EXPECT_EQ(updated.Differing(fresh), 0);
    Reset();
  }
}

// A label without a background whose colour a record gives, its record updated period after
// period, looks as a fresh drawing of the mimic does: its antialiased edges are not drawn
// over themselves, whether its colour changes or stays, and whether a number text elsewhere
// changes in the same periods or not.
TEST_F(PanelViewLive, ALabelsColourPeriodAfterPeriodLooksAsAFreshDrawing) {
  const uint32_t burner = Index("BOILER", 2, "BURNER");
  const uint32_t inlet = Index("BOILER", 1, "TEMP_IN");
  const struct {
    const char* mimic;
    const char* colour_of;  // the label's colour: BURNER's (green, grey) or TEMP_IN's
    bool toggles;           // BURNER toggled each period
    bool number;            // TEMP_IN written each period (the number text changes)
  } kCases[] = {{"ToggledBesideANumber", "BURNER", true, true},
                {"SteadyBesideANumber", "TEMP_IN", false, true},
                {"ToggledAlone", "BURNER", true, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mimic);
    ASSERT_EQ(WriteRawLogical(DemoServer::kName, static_cast<int>(burner), 1), 1);
    ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, inlet, 60));
    {
      Mimic m(300, 200, 0xFFFFFF);
      Gob* label = m.Text("Burner on", 20, 20, 0, 0x000000, -1, "helv14");
      DynRec* colour = std::strcmp(c.colour_of, "BURNER") == 0 ? m.Link("BOILER", 2, "BURNER")
                                                                : m.Link("BOILER", 1, "TEMP_IN");
      m.Entry(colour, pvtest::kColour, 2);
      m.Attach(label, colour);
      // Far from the label: its own redraw area.
      Gob* number = m.Text("f000.0", 200, 150, 0, 0x000000, 0xFFFFFF);
      DynRec* value = m.Link("BOILER", 1, "TEMP_IN");
      m.Entry(value, pvtest::kValue, 15);
      m.Attach(number, value);
      m.Save(c.mimic, 0, 0, 100);
    }
    ASSERT_EQ(Start({"-f", c.mimic}), -1000);
    Gob* label = FindGobId(1, &GstPV.drawing);
    Gob* number = FindGobId(2, &GstPV.drawing);
    const int32_t steady = GobText(label)->colour;
    if (c.toggles) {
      ASSERT_TRUE(WaitFor([&] { return GobText(label)->colour == 0x00FF00; }));
    }
    for (int i = 0; i < 4; ++i) {
      const int32_t want = !c.toggles ? steady : i % 2 == 0 ? 0x808080 : 0x00FF00;
      const std::string before = number->text;
      if (c.toggles) {
        ASSERT_EQ(WriteRawLogical(DemoServer::kName, static_cast<int>(burner), i % 2), 1);
      }
      if (c.number) {
        ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, inlet, 61 + i));
      }
      ASSERT_TRUE(WaitFor([&] {
        return GobText(label)->colour == want && (!c.number || before != number->text);
      })) << std::hex << GobText(label)->colour << " " << number->text;
    }
    const std::string shown = number->text;
    const int32_t last = GobText(label)->colour;
    const pvtest::Shown updated(tree_.path() + "/updated.png");
    Reset();
    ASSERT_EQ(Start({"-f", c.mimic}), -1000);
    label = FindGobId(1, &GstPV.drawing);
    number = FindGobId(2, &GstPV.drawing);
    ASSERT_TRUE(WaitFor([&] { return GobText(label)->colour == last && shown == number->text; }));
    const pvtest::Shown fresh(tree_.path() + "/fresh.png");
    EXPECT_EQ(updated.Differing(fresh), 0);
    Reset();
  }
}

// A symbol file of one colour, 20 by 20 unless told, in a group directory.
struct SymbolFile {
  const char* file;
  int format;
  PgColor_t colour;
  short width = 20, height = 20;
};
void WriteSymbol(const std::string& group, const SymbolFile& f) {
  PhImage_t* picture =
      PhCreateImage(nullptr, f.width, f.height, Pg_IMAGE_DIRECT_888, nullptr, 0, 0);
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) PiSetPixelRGB(picture, x, y, f.colour);
  ASSERT_EQ(PxWriteImage((group + "/" + f.file).c_str(), picture, nullptr, f.format, 0), 0);
  picture->flags |= Ph_RELEASE_IMAGE_ALL;
  PhReleaseImage(picture);
  std::free(picture);
}

// An animation's frames saved in other kinds of image than the image's own picture (the editor
// keeps a frame's name alone) are shown: the frame's own file was looked for in the picture's
// kind only, and the image stood still on its picture.
TEST_F(PanelViewLive, AnimationShowsFramesOfEveryKind) {
  const std::string group = tree_.path() + "/conf/Symbols/lamps";
  ASSERT_EQ(mkdir(group.c_str(), 0777), 0);
  const SymbolFile kFiles[] = {{"off.bmp", Pi_FORMAT_BMP, 0x0000FF},
                {"on.gif", Pi_FORMAT_GIF, 0x00FF00},
                {"fault.png", Pi_FORMAT_PNG, 0xFF0000}};
  for (const SymbolFile& f : kFiles) ASSERT_NO_FATAL_FAILURE(WriteSymbol(group, f));
  {
    Mimic m(200, 120, 0xFFFFFF);
    Gob* image = AllocGob(GT_Image);
    GobImageData* im = GobImage(image);
    std::strcpy(im->group, "lamps"), std::strcpy(im->name, "off"), std::strcpy(im->ext, "bmp");
    im->key_colour = -1, im->tint = -1, im->last_tint = -1;
    im->image_flags = IMAGE_LEFT | IMAGE_TOP;
    im->anchor = {40, 40};
    im->rect = {{40, 40}, {59, 59}};
    image->extent = im->rect;
    m.Add(image);
    const AnimationEntry frames[3] = {{0, "off", 0}, {1, "on", 0}, {2, "fault", 0}};
    DynRec* link = m.Link("BOILER", 1, "PRESSURE", 0x01000000);
    m.Entry(link, pvtest::kValue, 11, frames, sizeof(AnimationEntry), 3);
    m.Attach(image, link);
    m.Save("Lamps", 0, 0, 0);
  }
  const uint32_t pressure = Index("BOILER", 1, "PRESSURE") & 0xFFFF;
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, pressure, 0));
  ASSERT_EQ(Start({"-f", "Lamps"}), -1000);
  Gob* image = FindGobId(1, &GstPV.drawing);
  ASSERT_NE(image, nullptr);
  const struct {
    double value;
    const char* ext;
    unsigned long colour;
  } kShown[] = {{1, "gif", 0x00FF00}, {2, "png", 0xFF0000}, {0, "bmp", 0x0000FF}, {1, "gif", 0x00FF00}};
  for (const auto& c : kShown) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, pressure, c.value));
    EXPECT_TRUE(WaitFor([&] { return Pixel(50, 50) == c.colour; }, 5000)) << std::hex << Pixel(50, 50);
    ASSERT_NE(image->symbol, nullptr);
    EXPECT_STREQ(image->symbol->ext, c.ext);
  }
}

// A turned image shows every frame turned as it is: the frames after the first were drawn as
// stored, lying across where the image stands. Each frame is turned once and kept: its file
// gone, the animation cycles on (it was read and turned at every change).
TEST_F(PanelViewLive, AnimationOfATurnedImageTurnsItsFrames) {
  const std::string group = tree_.path() + "/conf/Symbols/turned";
  ASSERT_EQ(mkdir(group.c_str(), 0777), 0);
  // A group of its own: the library keeps what it loaded for the tests after this one.
  // Lying frames, 20 wide and 10 high: turned a quarter, they stand 10 wide and 20 high.
  const SymbolFile kFiles[] = {{"off.bmp", Pi_FORMAT_BMP, 0x0000FF, 20, 10},
                               {"on.bmp", Pi_FORMAT_BMP, 0x00FF00, 20, 10}};
  for (const SymbolFile& f : kFiles) ASSERT_NO_FATAL_FAILURE(WriteSymbol(group, f));
  {
    Mimic m(200, 120, 0xFFFFFF);
    Gob* image = AllocGob(GT_Image);
    GobImageData* im = GobImage(image);
    std::strcpy(im->group, "turned"), std::strcpy(im->name, "off"), std::strcpy(im->ext, "bmp");
    im->key_colour = -1, im->tint = -1, im->last_tint = -1;
    im->image_flags = IMAGE_LEFT | IMAGE_TOP | IMAGE_DYNAMIC;
    im->rotation = IMAGE_ROT_CW;
    im->anchor = {40, 40};
    im->rect = {{40, 40}, {49, 59}};
    image->extent = im->rect;
    m.Add(image);
    const AnimationEntry frames[2] = {{0, "off", 0}, {1, "on", 0}};
    DynRec* link = m.Link("BOILER", 1, "PRESSURE", 0x01000000);
    m.Entry(link, pvtest::kValue, 11, frames, sizeof(AnimationEntry), 2);
    m.Attach(image, link);
    m.Save("TurnedLamp", 0, 0, 0);
  }
  const uint32_t pressure = Index("BOILER", 1, "PRESSURE") & 0xFFFF;
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, pressure, 0));
  ASSERT_EQ(Start({"-f", "TurnedLamp"}), -1000);
  Gob* image = FindGobId(1, &GstPV.drawing);
  ASSERT_NE(image, nullptr);
  for (const bool files : {true, false}) {
    SCOPED_TRACE(files ? "with the files" : "the files gone");
    if (!files)
      for (const SymbolFile& f : kFiles) ASSERT_EQ(unlink((group + "/" + f.file).c_str()), 0);
    for (const auto& [value, colour] : {std::pair{1.0, 0x00FF00u}, std::pair{0.0, 0x0000FFu},
                                        std::pair{1.0, 0x00FF00u}}) {
      SCOPED_TRACE(value);
      ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, pressure, value));
      EXPECT_TRUE(WaitFor([&] { return Pixel(45, 55) == colour; }, 5000)) << std::hex << Pixel(45, 55);
      EXPECT_EQ(Pixel(55, 45), 0xFFFFFFu) << std::hex << Pixel(55, 45);  // beside it: background
      ASSERT_NE(image->symbol, nullptr);
      EXPECT_EQ(image->symbol->size.w, 10);
      EXPECT_EQ(image->symbol->size.h, 20);
    }
  }
}

// A frame whose name the group has in the image's own kind is shown in that kind, even when
// another object of the mimic has already loaded the name in another kind.
TEST_F(PanelViewLive, AnimationTakesTheFrameOfItsOwnKindFirst) {
  const std::string group = tree_.path() + "/conf/Symbols/lamps";
  ASSERT_EQ(mkdir(group.c_str(), 0777), 0);
  const SymbolFile kFiles[] = {{"off.bmp", Pi_FORMAT_BMP, 0x0000FF},
                {"on.bmp", Pi_FORMAT_BMP, 0xFFFF00},
                {"on.gif", Pi_FORMAT_GIF, 0x00FF00}};
  for (const SymbolFile& f : kFiles) ASSERT_NO_FATAL_FAILURE(WriteSymbol(group, f));
  {
    Mimic m(200, 120, 0xFFFFFF);
    auto add = [&](const char* name, const char* ext, short x) {
      Gob* image = AllocGob(GT_Image);
      GobImageData* im = GobImage(image);
      std::strcpy(im->group, "lamps"), std::strcpy(im->name, name), std::strcpy(im->ext, ext);
      im->key_colour = -1, im->tint = -1, im->last_tint = -1;
      im->image_flags = IMAGE_LEFT | IMAGE_TOP;
      im->anchor = {x, 40};
      im->rect = {{x, 40}, {short(x + 19), 59}};
      image->extent = im->rect;
      m.Add(image);
      return image;
    };
    add("on", "gif", 120);  // loads on.gif when the mimic opens
    Gob* animated = add("off", "bmp", 40);
    const AnimationEntry frames[2] = {{0, "off", 0}, {1, "on", 0}};
    DynRec* link = m.Link("BOILER", 1, "PRESSURE", 0x01000000);
    m.Entry(link, pvtest::kValue, 11, frames, sizeof(AnimationEntry), 2);
    m.Attach(animated, link);
    m.Save("Lamps2", 0, 0, 0);
  }
  const uint32_t pressure = Index("BOILER", 1, "PRESSURE") & 0xFFFF;
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, pressure, 0));
  ASSERT_EQ(Start({"-f", "Lamps2"}), -1000);
  ASSERT_TRUE(WaitFor([&] { return Pixel(130, 50) == 0x00FF00u; }, 5000)) << std::hex << Pixel(130, 50);
  Gob* animated = FindGobId(2, &GstPV.drawing);
  ASSERT_NE(animated, nullptr);
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, pressure, 1));
  EXPECT_TRUE(WaitFor([&] { return Pixel(50, 50) == 0xFFFF00u; }, 5000)) << std::hex << Pixel(50, 50);
  ASSERT_NE(animated->symbol, nullptr);
  EXPECT_STREQ(animated->symbol->ext, "bmp");
}

TEST_F(PanelViewLive, FlashTogglesEverySecondAndFifthTick) {
  {
    Mimic m(300, 200, 0xFFFFFF);
    m.Rect(10, 10, 40, 40, 0xFF0000);
    m.Save("Flash", 0, 0, 1000);
  }
  ASSERT_EQ(Start({"-f", "Flash"}), -1000);
  FindGobId(1, &GstPV.drawing)->flags |= GOB_FAST_FLASH;
  PhTimerArm(PtWidgetRid(GstPV.window), 0);
  GnUpdateCounter = GnHiFlashCounter = GnLoFlashCounter = 0;
  PhEvent_t tick{};
  tick.type = Ph_EV_TIMER;
  PtCallbackInfo_t info{};
  info.event = &tick;
  std::string fast, slow;
  int hi = GbHiFlashState, lo = GbLoFlashState;
  bool hidden_seen = false;
  for (int i = 1; i <= 20; ++i) {
    RawEventHandler(GstPV.window, nullptr, &info);
    fast += GbHiFlashState != hi ? 'x' : '.';
    slow += GbLoFlashState != lo ? 'x' : '.';
    hi = GbHiFlashState, lo = GbLoFlashState;
    hidden_seen |= (FindGobId(1, &GstPV.drawing)->flags & GOB_HIDDEN) != 0;
    if (i == 10 || i == 20) {
      EXPECT_EQ(GnUpdateCounter, 0) << i;  // the update ticks
    }
  }
  EXPECT_EQ(fast, ".x.x.x.x.x.x.x.x.x.x");
  EXPECT_EQ(slow, "....x....x....x....x");
  EXPECT_TRUE(hidden_seen);
}

TEST_F(PanelViewLive, AlternativeUnitsAndColourOnlyPeriods) {
  const std::string conf = tree_.path() + "/conf";
  ASSERT_TRUE(ts::WriteFile(conf + "/Database/DEMO.altu",
                            ts::ReadFile(DOVREL_SOURCE_DIR "/demo/config/Database/DEMO.altu")));
  ts::Child units(ts::BinPath("QvUcServer"), {DOVREL_SOURCE_DIR "/demo/config/System/QvUnits.cfg"});
  ASSERT_TRUE(units.ok());
  ASSERT_TRUE(ts::WaitForName("QV_UC_SERVER", 20000));
  {
    Mimic m(300, 200, 0xFFFFFF);
    Gob* number = m.Text("f000.0", 10, 10, 0, 0x000000, 0xFFFFFF);
    DynRec* temp = m.Link("BOILER", 1, "TEMP_SP");
    m.Entry(temp, pvtest::kValue, 15)->e.flag_mask = kDynFieldAltUnits;
    m.Attach(number, temp);
    Gob* outline = m.Rect(100, 100, 160, 160, -1, 0x000000, 2);
    outline->flags |= GOB_NO_FILL;
    DynRec* pump = m.Link("PUMPS", 2, "PUMP1");
    m.Entry(pump, pvtest::kColour, 2);
    m.Attach(outline, pump);
    m.Save("Units", 0, 0, 1000);
  }
  ASSERT_EQ(Start({"-f", "Units"}), -1000);
  Gob* number = FindGobId(1, &GstPV.drawing);
  EXPECT_STREQ(number->text, "  82.0");

  // Imperial: degF.
  const uint32_t system = Index("GLOBALS", 2, "UNITS_SYSTEM");
  ASSERT_EQ(WriteRawLogical(DemoServer::kName, static_cast<int>(system), 1), 1);
  ASSERT_TRUE(WaitFor([&] { return std::strcmp(number->text, " 179.6") == 0; }))
      << number->text;

  // A colour-only period clears its areas as any other does: what lies inside the outline and
  // is no object's (painted into the image here) goes; the window shows the mimic.
  McStart();
  PgSetFillColor(0xFF00FF);
  PgDrawIRect(120, 120, 130, 130, Pg_DRAW_FILL);
  McStop(nullptr);
  PhRect_t dot{{120, 120}, {130, 130}};
  McDrawGob(&dot);
  PgFlush();
  ASSERT_EQ(Pixel(125, 125), 0xFF00FFu);
  const uint32_t pump = Index("PUMPS", 2, "PUMP1");
  ASSERT_EQ(WriteRawLogical(DemoServer::kName, static_cast<int>(pump), 0), 1);
  ASSERT_TRUE(WaitFor([] { return Pixel(100, 130) == 0x808080u; })) << std::hex << Pixel(100, 130);
  EXPECT_EQ(Pixel(125, 125), 0xFFFFFFu) << std::hex << Pixel(125, 125);
  WriteRawLogical(DemoServer::kName, static_cast<int>(system), 0);
}

// An object moved along a bar's scale keeps to the bar's value end when the bar shows its
// record in another unit: the object went by the converted value over the scale's stored
// ends, and stood apart from the bar. A scale whose converted range is not whole has its ends
// rounded by the bar; the object keeps to them also when it is moved while the bar waits to be
// drawn again (a limit changed by a record): it stood apart until its value changed.
TEST_F(PanelViewLive, AnObjectMovedAlongABarKeepsToItsValueEndInAnotherUnit) {
  const std::string conf = tree_.path() + "/conf";
  ASSERT_TRUE(ts::WriteFile(conf + "/Database/DEMO.altu",
                            ts::ReadFile(DOVREL_SOURCE_DIR "/demo/config/Database/DEMO.altu")));
  ts::Child units(ts::BinPath("QvUcServer"), {DOVREL_SOURCE_DIR "/demo/config/System/QvUnits.cfg"});
  ASSERT_TRUE(units.ok());
  ASSERT_TRUE(ts::WaitForName("QV_UC_SERVER", 20000));
  const uint32_t system = Index("GLOBALS", 2, "UNITS_SYSTEM");
  ASSERT_EQ(WriteRawLogical(DemoServer::kName, static_cast<int>(system), 1), 1);  // degF
  const uint32_t temp = Index("BOILER", 1, "TEMP_OUT") & 0xFFFF;
  const uint32_t sp = Index("BOILER", 1, "TEMP_SP") & 0xFFFF;
  // 0..150 degC is 32..302 degF, whole over 5 intervals; 0..110 is 32..230, rounded to 25..275.
  for (const double maximum : {150.0, 110.0}) {
    SCOPED_TRACE(maximum);
    {
      Mimic m(300, 260, 0xFFFFFF);
      Gob* bar = AllocGob(GT_Bar);
      GobBarData* b = GobBar(bar);
      b->box.x1 = 20, b->box.y1 = 20, b->box.x2 = 60, b->box.y2 = 220;
      b->minimum = 0, b->maximum = maximum, b->major = 5, b->minor = 2, b->label_width = 4;
      b->flags = BAR_NEW_VALUE | BAR_NEW_BANDS | BAR_NEW_TICKS;
      b->bar_colour = 0x2060D0, b->direction = 1, b->line_width = 1, b->tick_length = 6;
      std::strcpy(b->font, "helv10");
      m.Add(bar);
      DynRec* shown = m.Link("BOILER", 1, "TEMP_OUT");
      m.Entry(shown, pvtest::kValue, 50)->e.flag_mask = kDynFieldAltUnits;
      m.Attach(bar, shown);
      DynRec* limit = m.Link("BOILER", 1, "TEMP_SP");
      m.Entry(limit, pvtest::kValue, 53);  // the low limit
      m.Attach(bar, limit);
      Gob* pointer = m.Rect(120, 0, 140, 4, 0xFF0000);
      MoveXYInfo along{};
      along.flags = MOVE_SCALED | MOVE_USE_BUDDY | MOVE_BUDDY_SCALE | MOVE_REVERSE;
      along.start = 20, along.end = 220;
      along.buddy_id = static_cast<int32_t>(bar->id);
      DynRec* moved = m.Link("BOILER", 1, "TEMP_OUT");
      m.Entry(moved, pvtest::kValue, DYN_MOVE_Y, &along, sizeof along, 1)->e.flag_mask =
          kDynFieldAltUnits;
      m.Attach(pointer, moved);
      m.Save("Pointer", 0, 0, 1000);
    }
    ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, sp, 30));
    ASSERT_EQ(Start({"-f", "Pointer"}), -1000);
    Gob* bar = FindGobId(1, &GstPV.drawing);
    Gob* pointer = FindGobId(2, &GstPV.drawing);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(pointer, nullptr);
    auto KeepsToTheFill = [&] {
      const int end = GobBar(bar)->value_rect.ul.y;  // the top of the fill
      EXPECT_TRUE(WaitFor([&] { return std::abs(pointer->extent.ul.y - end) <= 1; }, 3000))
          << "pointer at " << pointer->extent.ul.y << ", the bar's value end at " << end;
    };
    for (double value : {50.0, 120.0, 100.0}) {
      SCOPED_TRACE(value);
      ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, temp, value));
      ASSERT_TRUE(WaitFor([&] { return GobBar(bar)->value == value && (bar->flags & GOB_DRAWN); }));
      KeepsToTheFill();
    }
    // The limit changed: the bar is drawn anew, the object moved before it is.
    ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, sp, 40));
    ASSERT_TRUE(WaitFor([&] {
      double low = 0;
      std::memcpy(&low, &GobBar(bar)->limits[LIMIT_L], sizeof low);
      return low == 40 && (bar->flags & GOB_DRAWN);
    }));
    KeepsToTheFill();
    Reset();
  }
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, sp, 82));
  WriteRawLogical(DemoServer::kName, static_cast<int>(system), 0);
}

// An object that rides a bar's fill keeps to its top when the bar's scale changes (the fill is
// worked out anew only when the bar is drawn, after the object is moved in the same period),
// and when the bar's value comes back after missing.
TEST_F(PanelViewLive, AnObjectRidingABarsFillKeepsToItWhenTheScaleChanges) {
  const uint32_t temp = Index("BOILER", 1, "TEMP_IN") & 0xFFFF;
  const uint32_t sp = Index("BOILER", 1, "TEMP_SP") & 0xFFFF;
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, temp, 50));
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, sp, 150));
  {
    Mimic m(300, 260, 0xFFFFFF);
    Gob* bar = AllocGob(GT_Bar);
    GobBarData* b = GobBar(bar);
    b->box.x1 = 20, b->box.y1 = 20, b->box.x2 = 60, b->box.y2 = 220;
    b->minimum = 0, b->maximum = 150, b->major = 5, b->minor = 2, b->label_width = 4;
    b->flags = BAR_NEW_VALUE | BAR_NEW_BANDS | BAR_NEW_TICKS;
    b->bar_colour = 0x2060D0, b->direction = 1, b->line_width = 1, b->tick_length = 6;
    std::strcpy(b->font, "helv10");
    m.Add(bar);
    DynRec* shown = m.Link("BOILER", 1, "TEMP_IN");
    m.Entry(shown, pvtest::kValue, 50);
    m.Attach(bar, shown);
    DynRec* top = m.Link("BOILER", 1, "TEMP_SP");
    m.Entry(top, pvtest::kValue, 51);  // the maximum
    m.Attach(bar, top);
    // Its value maps over the whole fill: at the value end of the scale, the fill's top.
    Gob* pointer = m.Rect(120, 0, 140, 4, 0xFF0000);
    MoveXYInfo along{};
    along.flags = MOVE_SCALED | MOVE_USE_BUDDY | MOVE_BUDDY_PIXELS;
    along.value_start = 0, along.value_end = 50;
    along.buddy_id = static_cast<int32_t>(bar->id);
    DynRec* moved = m.Link("BOILER", 1, "TEMP_IN");
    m.Entry(moved, pvtest::kValue, DYN_MOVE_Y, &along, sizeof along, 1);
    m.Attach(pointer, moved);
    m.Save("Riding", 0, 0, 1000);
  }
  ASSERT_EQ(Start({"-f", "Riding"}), -1000);
  Gob* bar = FindGobId(1, &GstPV.drawing);
  Gob* pointer = FindGobId(2, &GstPV.drawing);
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(pointer, nullptr);
  auto KeepsToTheFill = [&] {
    const int end = GobBar(bar)->value_rect.ul.y;
    EXPECT_TRUE(WaitFor([&] { return std::abs(pointer->extent.ul.y - end) <= 1; }, 3000))
        << "pointer at " << pointer->extent.ul.y << ", the fill's top at " << end;
  };
  ASSERT_TRUE(WaitFor([&] { return bar->flags & GOB_DRAWN; }));
  KeepsToTheFill();
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, sp, 100));
  ASSERT_TRUE(WaitFor([&] { return GobBar(bar)->maximum == 100 && (bar->flags & GOB_DRAWN); }));
  KeepsToTheFill();
  Reset();
}

// A record deleted and made anew without the engineering units it had shows its values in its
// own units, not converted from the old ones: found again at its old index once missing, or at
// another index at its next change.
TEST_F(PanelViewLive, ARecordMadeAnewInOtherUnitsShowsInThem) {
  const std::string conf = tree_.path() + "/conf";
  ASSERT_TRUE(ts::WriteFile(conf + "/Database/DEMO.altu",
                            ts::ReadFile(DOVREL_SOURCE_DIR "/demo/config/Database/DEMO.altu")));
  ts::Child units(ts::BinPath("QvUcServer"), {DOVREL_SOURCE_DIR "/demo/config/System/QvUnits.cfg"});
  ASSERT_TRUE(units.ok());
  ASSERT_TRUE(ts::WaitForName("QV_UC_SERVER", 20000));
  {
    Mimic m(300, 200, 0xFFFFFF);
    int y = 10;
    for (const char* record : {"TEMP_IN", "TEMP_SP"}) {
      Gob* number = m.Text("f000.0", 10, y, 0, 0x000000, 0xFFFFFF);
      DynRec* temp = m.Link("BOILER", 1, record);
      m.Entry(temp, pvtest::kValue, 15)->e.flag_mask = kDynFieldAltUnits;
      m.Attach(number, temp);
      y += 50;
    }
    m.Save("Anew", 0, 0, 200);
  }
  ASSERT_EQ(Start({"-f", "Anew"}), -1000);
  Gob* inlet = FindGobId(1, &GstPV.drawing);
  Gob* setpoint = FindGobId(2, &GstPV.drawing);
  const uint32_t system = Index("GLOBALS", 2, "UNITS_SYSTEM");
  ASSERT_EQ(WriteRawLogical(DemoServer::kName, static_cast<int>(system), 1), 1);  // degF
  ASSERT_TRUE(WaitFor([&] {
    return std::strcmp(inlet->text, " 143.2") == 0 && std::strcmp(setpoint->text, " 179.6") == 0;
  })) << inlet->text << "|" << setpoint->text;
  auto remove = [](const char* name) {
    ASSERT_EQ(CSQuery(5, DemoServer::kName, "BOILER", 1, name, nullptr, nullptr, 0, nullptr), 1);
  };
  auto make = [](const char* name) {  // no units
    std::vector<uint8_t> image(size_t(ZarnSizeof(1)), 0);
    uint16_t index = 0;
    EXPECT_EQ(CSQuery(8, DemoServer::kName, "BOILER", 1, name, &index, nullptr,
                      int(image.size()), image.data()), 1) << name;
    return uint32_t(index);
  };

  const uint32_t in = Index("BOILER", 1, "TEMP_IN") & 0xFFFF;
  remove("TEMP_IN");
  ASSERT_TRUE(WaitFor([&] { return std::strcmp(inlet->text, "******") == 0; })) << inlet->text;
  ASSERT_EQ(make("TEMP_IN"), in);
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, in, 20));
  EXPECT_TRUE(WaitFor([&] { return std::strcmp(inlet->text, "  20.0") == 0; })) << inlet->text;

  const uint32_t sp = Index("BOILER", 1, "TEMP_SP") & 0xFFFF;
  remove("TEMP_SP");
  ASSERT_EQ(make("OTHER"), sp);
  const uint32_t again = make("TEMP_SP");
  ASSERT_NE(again, sp);
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, again, 20));
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, sp, 1.5));
  EXPECT_TRUE(WaitFor([&] { return std::strcmp(setpoint->text, "  20.0") == 0; }))
      << setpoint->text;
  WriteRawLogical(DemoServer::kName, static_cast<int>(system), 0);
}

// The plant again with an indirect-address record LINKS.SHOWN pointing at BOILER.<addressed>,
// a record of the type.
void PanelViewLive::AddIndirectAddress(int type, const char* addressed) {
  const std::string mvr = tree_.path() + "/mvr", conf = tree_.path() + "/conf";
  server_.Halt();
  ASSERT_TRUE(ts::WriteFile(mvr + "/default/RecTypes.dat",
                            ts::ReadFile(mvr + "/default/RecTypes.dat") +
                                "IndirectAddress,7,436,6\n"));
  const std::string plant = tree_ / "plant.txt";
  ASSERT_TRUE(ts::WriteFile(plant, ts::ReadFile(DOVREL_SOURCE_DIR "/demo/plant.txt") +
                                       "group LINKS\nR SHOWN addr=DEMO,BOILER," +
                                       std::to_string(type) + "," + addressed + "\n"));
  ts::Child build(ts::BinPath("DemoPlant"),
                  {"build", mvr + "/default", conf + "/Database", DemoServer::kName, plant});
  ASSERT_EQ(build.Wait(20000), 0);
  ASSERT_EQ(server_.Resume(true), "");
}

// The plant with LINKS.SHOWN pointing at BOILER.<addressed> (the set point), and PanelView on a
// mimic whose number text (object 1) shows the record it points at, shown as given at the start.
void PanelViewLive::StartOnIndirectAddress(const char* addressed, const char* shown) {
  ASSERT_NO_FATAL_FAILURE(AddIndirectAddress(RecType::Numeric, addressed));
  {
    Mimic m(300, 200, 0xFFFFFF);
    Gob* number = m.Text("f000.0", 10, 10, 0, 0x000000, 0xFFFFFF);
    DynRec* link = m.Link("LINKS", RecType::IndirectAddress, "SHOWN");
    DynDbLinkOf(link)->indirect_type = RecType::Numeric;
    m.Entry(link, pvtest::kValue, 15);
    m.Attach(number, link);
    m.Save("Indirect");
  }
  ASSERT_EQ(Start({"-f", "Indirect"}), -1000);
  ASSERT_STREQ(FindGobId(1, &GstPV.drawing)->text, shown);
}

// Points LINKS.SHOWN at BOILER.<record>, a record of the type.
void PanelViewLive::Address(const char* record, int type) {
  const uint32_t shown = Index("LINKS", RecType::IndirectAddress, "SHOWN");
  ASSERT_NE(shown, 0u);
  RecordAddress address{};
  std::snprintf(address.server, sizeof address.server, "%s", DemoServer::kName);
  std::snprintf(address.group, sizeof address.group, "BOILER");
  std::snprintf(address.record, sizeof address.record, "%s", record);
  address.recordType = static_cast<int16_t>(type);
  ASSERT_EQ(WriteIndirectAddressInfo(DemoServer::kName, static_cast<int>(shown), &address), 1);
}

TEST_F(PanelViewLive, IndirectAddressShowsTheAddressedRecord) {
  ASSERT_NO_FATAL_FAILURE(StartOnIndirectAddress());
  Gob* number = FindGobId(1, &GstPV.drawing);

  // Another address: the object shows that record from the next period on.
  ASSERT_NO_FATAL_FAILURE(Address("TEMP_IN"));
  ASSERT_TRUE(WaitFor([&] { return std::strcmp(number->text, "  61.8") == 0; })) << number->text;
  // And it follows the new record's values.
  const uint32_t in = Index("BOILER", 1, "TEMP_IN");
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, in, 55.5));
  ASSERT_TRUE(WaitFor([&] { return std::strcmp(number->text, "  55.5") == 0; })) << number->text;
}

// An address that names no record shows as a record that cannot be read, not as the record
// addressed before (whose later values do not show either); once the record is made, it shows.
TEST_F(PanelViewLive, IndirectAddressOfNoRecordShowsNoOldValue) {
  ASSERT_NO_FATAL_FAILURE(StartOnIndirectAddress());
  Gob* number = FindGobId(1, &GstPV.drawing);
  ASSERT_NO_FATAL_FAILURE(Address("LATER"));
  ASSERT_TRUE(WaitFor([&] { return std::strcmp(number->text, "******") == 0; }, 5000))
      << number->text;
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, Index("BOILER", 1, "TEMP_SP"), 33.3));
  std::vector<uint8_t> image(size_t(ZarnSizeof(1)), 0);
  uint16_t made = 0;
  ASSERT_EQ(CSQuery(8, DemoServer::kName, "BOILER", 1, "LATER", &made, nullptr, int(image.size()),
                    image.data()),
            1);
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, made, 12.5));
  EXPECT_TRUE(WaitFor([&] { return std::strcmp(number->text, "  12.5") == 0; })) << number->text;
}

// A state text through an indirect address shows the state names of the record the address
// names now, not those of the record it named first; and a record deleted and made anew with
// other state names shows those.
TEST_F(PanelViewLive, AStateTextFollowsTheNamesOfTheRecordAddressed) {
  ASSERT_NO_FATAL_FAILURE(AddIndirectAddress(RecType::Logical, "BURNER"));
  {
    Mimic m(300, 200, 0xFFFFFF);
    Gob* state = m.Text("", 10, 10, 20, 0x000000, 0xFFFFFF);
    DynRec* link = m.Link("LINKS", RecType::IndirectAddress, "SHOWN");
    DynDbLinkOf(link)->indirect_type = RecType::Logical;
    m.Entry(link, pvtest::kState, 70);
    m.Attach(state, link);
    m.Save("IndirectState", 0, 0, 200);
  }
  ASSERT_EQ(Start({"-f", "IndirectState"}), -1000);
  Gob* state = FindGobId(1, &GstPV.drawing);
  // The plant's field may switch either record: any of its own names will do.
  auto shows = [&](std::initializer_list<const char*> names) {
    return WaitFor([&] {
      for (const char* name : names)
        if (Utf8(state->text) == name) return true;
      return false;
    });
  };
  ASSERT_TRUE(shows({"Выкл.", "Вкл."})) << Utf8(state->text);
  ASSERT_NO_FATAL_FAILURE(Address("FLAME_FAIL", RecType::Logical));
  ASSERT_TRUE(shows({"Норма", "Авария"})) << Utf8(state->text);

  ASSERT_EQ(CSQuery(5, DemoServer::kName, "BOILER", RecType::Logical, "FLAME_FAIL", nullptr,
                    nullptr, 0, nullptr),
            1);
  ASSERT_TRUE(WaitFor([&] { return std::string(state->text) == std::string(20, '*'); }))
      << Utf8(state->text);
  std::vector<uint8_t> image(size_t(ZarnSizeof(RecType::Logical)), 0);
  const uint16_t count = 2;
  const int16_t bits = 1;
  std::memcpy(image.data() + LogicalRec::StateCount, &count, 2);
  std::memcpy(image.data() + LogicalRec::StateBits, &bits, 2);
  std::snprintf(reinterpret_cast<char*>(image.data() + LogicalRec::StateText(0)),
                LogicalRec::StateTextSize, "SHUT");
  std::snprintf(reinterpret_cast<char*>(image.data() + LogicalRec::StateText(1)),
                LogicalRec::StateTextSize, "OPEN");
  uint16_t made = 0;
  ASSERT_EQ(CSQuery(8, DemoServer::kName, "BOILER", RecType::Logical, "FLAME_FAIL", &made,
                    nullptr, int(image.size()), image.data()),
            1);
  ASSERT_EQ(WriteRawLogical(DemoServer::kName, made, 1), 1);
  EXPECT_TRUE(shows({"OPEN"})) << Utf8(state->text);
}

// Balloons switched on and off by a record, and the settings of another switch taken over
// while they show, reach the screen at the period that switches them.
// An address that names no record when the mimic opens shows as a record that cannot be read,
// never the address record's own bytes, and is read again until it names one.
TEST_F(PanelViewLive, IndirectAddressOfNoRecordAtTheStartShowsItOnceMade) {
  ASSERT_NO_FATAL_FAILURE(StartOnIndirectAddress("LATER", "******"));
  Gob* number = FindGobId(1, &GstPV.drawing);
  // What the objects show (and a control on them would write) is the record the address
  // names, not found yet.
  auto* shown = static_cast<DynRec*>(FindGobInDynRecList(GstPV.links, 1)->first->indirect);
  ASSERT_NE(shown, nullptr);
  EXPECT_STREQ(DynDbLinkOf(shown)->record, "LATER");
  std::vector<uint8_t> image(size_t(ZarnSizeof(1)), 0);
  uint16_t made = 0;
  ASSERT_EQ(CSQuery(8, DemoServer::kName, "BOILER", 1, "LATER", &made, nullptr, int(image.size()),
                    image.data()),
            1);
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, made, 12.5));
  EXPECT_TRUE(WaitFor([&] { return std::strcmp(number->text, "  12.5") == 0; })) << number->text;
}

// An address that names no record when the mimic opens: its dial shows the record missing (no
// needle), and the dial's scale end, limit and band colour stay as drawn, never read from a
// record of zeros (a scale ending at 0, a black band).
TEST_F(PanelViewLive, IndirectAddressOfNoRecordAtTheStartKeepsTheDialAsDrawn) {
  constexpr FieldAt kScaleTop{'D', NumericRec::EuHigh, 8};
  constexpr FieldAt kHighLimit{'D', NumericRec::HighLimit, 8};
  constexpr FieldAt kHighColour{'U', NumericRec::HighColour, 4};
  constexpr double kTop = 150, kLimit = 120;
  constexpr int32_t kBand = 0x00C000;
  ASSERT_NO_FATAL_FAILURE(AddIndirectAddress(RecType::Numeric, "LATER"));
  {
    Mimic m(400, 260, 0xFFFFFF);
    Gob* dial = AllocGob(GT_Dial);
    GobArcData* arc = GobArc(dial);
    arc->centre = {190, 150}, arc->start = {270, 150}, arc->end = {110, 150};
    GobDialData* data = GobDial(dial);
    data->maximum = kTop, data->limits[LIMIT_H] = kLimit, data->band_colours[BAND_H] = kBand;
    data->value = 75;
    m.Add(dial);
    DynRec* link = m.Link("LINKS", RecType::IndirectAddress, "SHOWN");
    DynDbLinkOf(link)->indirect_type = RecType::Numeric;
    m.Entry(link, pvtest::kValue, 50);
    m.Entry(link, kScaleTop, 51);
    m.Entry(link, kHighLimit, 57);
    m.Entry(link, kHighColour, 58);
    m.Attach(dial, link);
    m.Save("IndirectDial");
  }
  ASSERT_EQ(Start({"-f", "IndirectDial"}), -1000);
  Gob* dial = FindGobId(1, &GstPV.drawing);
  ASSERT_NE(dial->scale, nullptr);
  const auto& needle = dial->scale->needle;
  const int nx = (needle.base.x + needle.tip.x) / 2, ny = (needle.base.y + needle.tip.y) / 2;
  EXPECT_TRUE(WaitFor([&] { return PtTestPixel(GstPV.window, nx, ny) == 0xFFFFFFu; }, 5000));
  const GobDialData* data = GobDial(dial);
  const double top = data->maximum, limit = data->limits[LIMIT_H];
  const int32_t band = data->band_colours[BAND_H];
  EXPECT_EQ(top, kTop);
  EXPECT_EQ(limit, kLimit);
  EXPECT_EQ(band, kBand);
}

TEST_F(PanelViewLive, BalloonsSwitchedByARecordShowAndGo) {
  {
    Mimic m(300, 200, 0xFFFFFF);
    const struct {
      int type;
      const char* record;
      FieldAt at;
      int32_t fill;
      int y;
    } switches[] = {{2, "BURNER", pvtest::kState, 0xFFFF00, 20},
                    {1, "TEMP_SP", pvtest::kValue, 0x00FFFF, 120}};
    for (const auto& s : switches) {
      Gob* lamp = m.Rect(100, s.y, 140, s.y + 40, 0x00FF00);
      DynRec* link = m.Link("BOILER", s.type, s.record, kBalloonLink);
      BalloonSettings settings{};
      settings.flags = BALLOON_RIGHT | BALLOON_VCENTRE;
      settings.text_colour = 0x0000FF;
      settings.fill_colour = s.fill;
      std::snprintf(settings.font, sizeof settings.font, "helv12");
      m.Entry(link, s.at, DYN_BALLOON_SWITCH, &settings, sizeof settings, 1);
      m.Attach(lamp, link);
    }
    m.Save("Balloons");
  }
  ASSERT_EQ(Start({"-f", "Balloons"}), -1000);
  // A point of the burner's balloon's background, beside its text.
  const Gob* balloon = nullptr;
  for (DynLinkNode* node = GstPV.links; node != nullptr; node = node->next)
    if (std::strcmp(DynDbLinkOf(node->first)->record, "BURNER") == 0)
      balloon = BalloonOfLink(node->first);
  ASSERT_NE(balloon, nullptr);
  const int x = balloon->extent.ul.x + 2, y = balloon->extent.ul.y + 2;
  const int burner = static_cast<int>(Index("BOILER", 2, "BURNER"));
  const uint32_t setpoint = Index("BOILER", 1, "TEMP_SP");
  // The set point's switch off, then: the burner's switch off and on, the set point's on.
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, setpoint, 0));
  const struct {
    bool burner;
    int state;
    int shown;
    unsigned long colour;
  } steps[] = {{true, 0, 0, 0xFFFFFF}, {true, 1, 1, 0xFFFF00}, {false, 5, 1, 0x00FFFF}};
  for (const auto& step : steps) {
    SCOPED_TRACE(&step - steps);
    if (step.burner)
      ASSERT_EQ(WriteRawLogical(DemoServer::kName, burner, step.state), 1);
    else
      ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, setpoint, step.state));
    ASSERT_TRUE(WaitFor([&] {
      return GnShowBalloons == step.shown &&
             (!step.shown || GsBalloonInfo.fill_colour == static_cast<int32_t>(step.colour));
    }));
    EXPECT_TRUE(WaitFor([&] { return Pixel(x, y) == step.colour; }, 3000))
        << std::hex << Pixel(x, y);
  }
}

TEST_F(PanelViewLive, TheDemoMimicShowsThePlantsRussianTextsWhole) {
  // The demo's boiler house as its builder writes it, on the demo plant.
  ts::Child tool(ts::BinPath("DemoPlant"),
                 {"mimics", std::string(DOVREL_SOURCE_DIR) + "/demo/install/default"},
                 {"CONFPATH=" + tree_.path() + "/conf"});
  ASSERT_TRUE(tool.ok());
  ASSERT_EQ(tool.Wait(60000), 0);
  ASSERT_EQ(Start({"-f", "BoilerHouse"}), -1000);
  auto Shown = [](const char* record) -> std::string {
    for (DynLinkNode* node = GstPV.links; node != nullptr; node = node->next)
      for (DynRec* link = node->first; link != nullptr; link = link->next)
        if (DynDbLink* db = DynDbLinkOf(link);
            db && std::strcmp(db->record, record) == 0 && node->spGob &&
            node->spGob->type == GT_Text && link->fields && link->fields->e.dyn_type != 15)
          return Utf8(node->spGob->text);
    return "(no text)";
  };
  EXPECT_EQ(Shown("MODE_TEXT"), "Автомат, двухступенчатое горение");
  EXPECT_EQ(Shown("PUMP1"), "Работает");
  EXPECT_EQ(Shown("PUMP2"), "Остановлен");
  EXPECT_EQ(Shown("BURNER"), "Вкл.");
  EXPECT_EQ(Shown("UNITS_SYSTEM"), "Метрическая");
  // A mode text longer than the 40 characters of the label's own text shows whole.
  const std::string mode = "Прогрев котла: уставка 85 и насос 1 в работе, горелка на второй ступени";
  char cp866[256];
  unc_to_cp866(mode.c_str(), cp866, sizeof cp866);
  ASSERT_EQ(WriteText(DemoServer::kName, static_cast<int>(Index("BOILER", 3, "MODE_TEXT")), cp866,
                      nullptr),
            1);
  ASSERT_TRUE(WaitFor([&] { return Shown("MODE_TEXT") == mode; })) << Shown("MODE_TEXT");
}

TEST_F(PanelViewLive, AFailedIndirectLinkLeavesTheObjectsOtherLinks) {
  // An indirect-address link whose record does not exist, followed by a link of its own: the
  // second link stays in the chain and shows its record.
  {
    Mimic m(300, 200, 0xFFFFFF);
    Gob* number = m.Text("f000.0", 10, 10, 0, 0x000000, 0xFFFFFF);
    DynRec* missing = m.Link("LINKS", RecType::IndirectAddress, "NO_SUCH_RECORD");
    DynDbLinkOf(missing)->indirect_type = RecType::Numeric;
    m.Entry(missing, pvtest::kValue, 15);
    m.Attach(number, missing);
    DynRec* direct = m.Link("BOILER", RecType::Numeric, "TEMP_SP");
    m.Entry(direct, pvtest::kValue, 15);
    m.Attach(number, direct);
    m.Save("Missing");
  }
  ASSERT_EQ(Start({"-f", "Missing"}), -1000);
  DynLinkNode* node = FindGobInDynRecList(GstPV.links, 1);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->first, nullptr);
  // After the indirect link and the copy that shows what its address names.
  DynRec* second = node->first->next;
  ASSERT_NE(second, nullptr);
  if (second == node->first->indirect) second = second->next;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->next, nullptr);
  EXPECT_STREQ(DynDbLinkOf(second)->record, "TEMP_SP");
  EXPECT_NE(second->watched, nullptr);
  EXPECT_STREQ(FindGobId(1, &GstPV.drawing)->text, "  82.0");
  // Loading another mimic frees the chain once.
  Mimic empty(300, 200, 0xFFFFFF);
  empty.Save("Empty");
  LoadNewMimic("Empty");
  EXPECT_EQ(GstPV.links, nullptr);
}

}  // namespace
