// Stored forms of the field-slot records: offsets of the file layout and round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "toolkit/qvfield.h"

namespace {

// Checks that the field-slot records are stored at fixed byte offsets, come back unchanged, and
// are freed with the caller's pointer cleared. The fuller round trips encode a record, check
// chosen offsets through Get, decode it, and compare a second encoding with the first byte for
// byte. A pointer is stored only as a word telling that a block follows; decoding leaves the
// pointer null and hands the words out separately, so the block must be attached again before
// re-encoding. Get copies with memcpy because stored numbers may be unaligned, such as the double
// at 588.
template <class T>
T Get(const std::vector<uint8_t>& b, size_t off) {
  T v;
  memcpy(&v, b.data() + off, sizeof v);
  return v;
}

TEST(QvFieldTest, FieldLayout) {
  QvField f{};
  f.slot_index = 7;
  f.rec_type = 1;
  f.format_kind = 5;
  f.subindex = 2;
  f.data_class = 1;
  strcpy(f.mask, "DD/MM/YY");
  f.width = 21;
  f.precision = 3;
  f.pad = 1;
  f.justify = 2;
  f.exponent = 1;
  strcpy(f.conv_spec, "%d/%m/%y");
  // The second format lies 37 bytes into conv_spec, which starts at 182 in the stored form, so it
  // is looked for at 219.
  strcpy(f.conv_spec + 37, "%-*.*s");
  strcpy(f.units, "degF");
  strcpy(f.rec_name, "TEMP_OUT");
  f.uc_index = 3;
  f.statistic = 2;
  f.transform_type = 5;
  strcpy(f.transform_name, "power");
  f.transform_power = 2.5;
  f.zero_offset = -1.25;
  f.default_value = -999;
  f.state_text = 1;
  f.no_value_text = 1;
  f.dbinfo_size = DB_INFO_SIZE;
  // Reserved bytes must be kept too: index 82 of the block starting at 753 is stored byte 835.
  f.reserved753[82] = 0xAB;
  DbInfo info{};
  // The block is a local variable. The ownership flag below is only stored as data, as nothing in
  // this test releases the field.
  f.dbinfo = &info;
  f.flags = QVF_OWN_DBINFO | QVF_DEFAULT_IS_NODATA;

  std::vector<uint8_t> b(QV_FIELD_SIZE);
  qv_field_encode(f, b.data());
  EXPECT_EQ(Get<int16_t>(b, 8), 7);
  EXPECT_EQ(Get<uint16_t>(b, 26), 1);
  EXPECT_EQ(Get<int16_t>(b, 28), 5);
  EXPECT_EQ(Get<int16_t>(b, 32), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 34), "DD/MM/YY");
  EXPECT_EQ(Get<uint16_t>(b, 170), 21);
  EXPECT_EQ(b[175], 1);
  EXPECT_EQ(b[176], 2);
  EXPECT_EQ(b[177], 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 182 + 37), "%-*.*s");
  EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 257), "degF");
  EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 338), "TEMP_OUT");
  EXPECT_EQ(Get<uint16_t>(b, 500), 3);
  EXPECT_EQ(b[504], 5);
  EXPECT_DOUBLE_EQ(Get<double>(b, 588), 2.5);
  EXPECT_DOUBLE_EQ(Get<double>(b, 596), -1.25);
  EXPECT_DOUBLE_EQ(Get<double>(b, 604), -999);
  EXPECT_EQ(b[612], 1);
  EXPECT_EQ(Get<uint32_t>(b, 716), DB_INFO_SIZE);
  // The presence words are four bytes each from 732 on, so the third, for dbinfo, is at 732 + 2 *
  // 4 = 740.
  EXPECT_EQ(Get<uint32_t>(b, 732), 0u);
  EXPECT_EQ(Get<uint32_t>(b, 740), 1u);  // a block follows
  EXPECT_EQ(b[752], QVF_OWN_DBINFO | QVF_DEFAULT_IS_NODATA);
  EXPECT_EQ(b[835], 0xAB);

  QvField back;
  // The nines show that decoding overwrites the words, also with 0 for a block that is absent.
  uint32_t words[5] = {9, 9, 9, 9, 9};
  qv_field_decode(b.data(), back, words);
  EXPECT_EQ(back.dbinfo, nullptr);
  EXPECT_EQ(words[2], 1u);
  EXPECT_EQ(words[0], 0u);
  std::vector<uint8_t> again(QV_FIELD_SIZE);
  // Without this the word at 740 would be written as 0 and the comparison would fail.
  back.dbinfo = &info;
  qv_field_encode(back, again.data());
  // Comparing all the bytes also covers the fields whose offsets aren't checked one by one.
  EXPECT_EQ(again, b);
}

TEST(QvFieldTest, DriverRecordsRoundTrip) {
  DbInfo d{};
  d.driver_id = 4;
  d.rec_type = 1;
  strcpy(d.server, "DEMO");
  strcpy(d.record, "PRESSURE");
  strcpy(d.units, "bar");
  // The last checked index is used to prove the spacing: texts take 21 bytes each, so this one is
  // at 361 + 7 * 21 = 508, and its colour, at four bytes each, is at 532 + 28 = 560.
  strcpy(d.state_text[7], "seventh");
  d.state_colour[7] = 0x123456;
  d.db_index = 42;
  d.status = DBI_FOUND;
  d.cur_value = 6.35;
  d.cur_valid = 1;
  d.deadband = 0.5;
  d.width = 7;
  d.precision = 2;
  strcpy(d.tag_text, "PT-101");
  std::vector<uint8_t> b(DB_INFO_SIZE);
  db_info_encode(d, b.data());
  EXPECT_EQ(Get<int16_t>(b, 0), 4);
  EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 178), "PRESSURE");
  EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 361 + 7 * 21), "seventh");
  EXPECT_EQ(Get<int32_t>(b, 532 + 28), 0x123456);
  EXPECT_EQ(Get<uint16_t>(b, 566), 42);
  EXPECT_DOUBLE_EQ(Get<double>(b, 632), 6.35);
  EXPECT_EQ(b[640], 1);
  EXPECT_EQ(Get<int16_t>(b, 698), 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 724), "PT-101");
  DbInfo back;
  // The words argument may be left out when the caller doesn't need to know which blocks follow.
  db_info_decode(b.data(), back);
  std::vector<uint8_t> again(DB_INFO_SIZE);
  db_info_encode(back, again.data());
  EXPECT_EQ(again, b);

  // A text point's value is a pointer word.
  DbInfo t{};
  // The record type decides what offset 632 holds: a double for the numeric point above, a
  // presence word for type 3.
  t.rec_type = 3;
  char text[DB_INFO_TEXT_COPY] = "Automatic";
  t.cur_text = text;
  db_info_encode(t, b.data());
  EXPECT_EQ(Get<uint32_t>(b, 632), 1u);
  uint32_t words[2] = {};
  db_info_decode(b.data(), back, words);
  EXPECT_EQ(words[0], 1u);
  EXPECT_EQ(back.cur_text, nullptr);

  ReadInfo r{};
  r.flags1 = RDI_OWN_DBNDX;
  strcpy(r.server, "DEMO");
  r.rec_type = 4;
  // 255 must come back as 255 from a signed 16-bit number, not as -1.
  r.subindex = 255;
  r.statistics_mask = 0x0F;
  r.st_intervals = -1;
  r.st_previous = 3.5;
  // Stored samples take 16 bytes each, so the fifth is at 252 + 4 * 16 = 316.
  r.last_out[4].value = 8.25;
  r.last_out[4].flags = 2;
  // Stored array headers take 24 bytes each, so this one is at 332 + 2 * 24 = 380, with the filled
  // count 4 bytes in and the allocated count 16 bytes in.
  r.values[2].filled = 10;
  r.values[2].allocated = 1281;
  DbndxInfo ndx{};
  r.dbndx = &ndx;
  strcpy(r.units, "m3");
  r.deadband = 0.1;
  std::vector<uint8_t> rb(READ_INFO_SIZE);
  read_info_encode(r, rb.data());
  EXPECT_EQ(Get<int16_t>(rb, 88), 255);
  EXPECT_EQ(Get<int32_t>(rb, 208), -1);
  EXPECT_DOUBLE_EQ(Get<double>(rb, 228), 3.5);
  EXPECT_DOUBLE_EQ(Get<double>(rb, 252 + 64), 8.25);
  EXPECT_EQ(Get<uint32_t>(rb, 332 + 48 + 4), 10u);
  EXPECT_EQ(Get<uint32_t>(rb, 332 + 48 + 16), 1281u);
  EXPECT_EQ(Get<uint32_t>(rb, 572), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(rb.data() + 584), "m3");
  EXPECT_DOUBLE_EQ(Get<double>(rb, 608), 0.1);
  ReadInfo rback;
  uint32_t rwords[12] = {};
  read_info_decode(rb.data(), rback, rwords);
  // The word at 572 is handed out as number 10 of the twelve.
  EXPECT_EQ(rwords[10], 1u);
  EXPECT_EQ(rback.dbndx, nullptr);
  rback.dbndx = &ndx;
  std::vector<uint8_t> ragain(READ_INFO_SIZE);
  read_info_encode(rback, ragain.data());
  EXPECT_EQ(ragain, rb);

  DbndxInfo n{};
  strcpy(n.name, "CLOCK");
  n.rec_type = 5;
  strcpy(n.display_units, "s");
  n.uc_index = 9;
  n.value180 = 0.01;
  std::vector<uint8_t> nb(DBNDX_INFO_SIZE);
  dbndx_info_encode(n, nb.data());
  EXPECT_EQ(Get<int16_t>(nb, 106), 5);
  EXPECT_STREQ(reinterpret_cast<const char*>(nb.data() + 131), "s");
  EXPECT_EQ(Get<int32_t>(nb, 152), 9);
  EXPECT_DOUBLE_EQ(Get<double>(nb, 180), 0.01);

  RtrvParams p{};
  p.flags = 1;
  p.interval = 30;
  p.total = 77;
  std::vector<uint8_t> pb(RTRV_PARAMS_SIZE);
  rtrv_params_encode(p, pb.data());
  // The interval is stored as a double, whatever whole number it was set from.
  EXPECT_DOUBLE_EQ(Get<double>(pb, 36), 30);
  EXPECT_EQ(Get<uint32_t>(pb, 76), 77u);
  RtrvParams pback;
  rtrv_params_decode(pb.data(), pback);
  EXPECT_EQ(pback.total, 77u);
}

TEST(QvFieldTest, FreeingClearsThePointer) {
  // The records come from calloc because the release functions free the record itself.
  DbInfo* d = static_cast<DbInfo*>(calloc(1, sizeof(DbInfo)));
  d->extra = malloc(16);  // not owned: stays the caller's
  // The address is kept apart, since d is null after the release and extra could no longer be
  // reached through it.
  void* extra = d->extra;
  free_dbinfo(&d);
  EXPECT_EQ(d, nullptr);
  free(extra);
  // A second release through the cleared pointer, and one with no pointer, must both do nothing.
  free_dbinfo(&d);
  free_dbinfo(nullptr);
  ReadInfo* r = static_cast<ReadInfo*>(calloc(1, sizeof(ReadInfo)));
  r->values[1].array = static_cast<ReadElement*>(calloc(2, sizeof(ReadElement)));
  r->values[1].allocated = 2;
  // The sample array goes with the record: the test has no pointer to it afterwards and doesn't
  // free it.
  free_read_info(&r, 0);
  EXPECT_EQ(r, nullptr);
  free_read_info(&r, 0);
  DbndxInfo* n = static_cast<DbndxInfo*>(calloc(1, sizeof(DbndxInfo)));
  free_dbndx_info(&n);
  EXPECT_EQ(n, nullptr);
}

}  // namespace
