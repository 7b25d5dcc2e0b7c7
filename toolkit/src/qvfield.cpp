// Field-slot records: releasing them and their stored forms.
#include "toolkit/qvfield.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "toolkit/qvstore.h"

// Releases field slots' nested records and converts them to and from byte images with fixed
// offsets. One xfer function per record describes its layout and serves both directions: io.out is
// set when writing and null when reading, so the two cannot drift apart. The public encode and
// decode functions at the end start these passes. Ownership flags decide in several places whether
// a nested block is freed, and they are stored along with the records. The host must be
// little-endian, since db_info_decode, for one, copies stored bytes straight into a member.
static_assert(std::endian::native == std::endian::little, "stored forms are little-endian");

// cur_text is freed without asking a flag, so it must be null or a heap block belonging to this
// record; extra goes by its option bit.
void free_dbinfo(DbInfo** info) {
  if (!info || !*info) return;
  DbInfo* d = *info;
  free(d->cur_text);
  if ((d->options & DBI_OPT_EXTRA_OWNED) && d->extra) free(d->extra);
  free(d);
  *info = nullptr;
}

// Empties one statistic's value and time arrays but keeps the ReadInfo, so the slot can be filled
// again. A statistic out of range changes nothing.
void free_read_data(ReadInfo* info, int statistic, int count) {
  if (!info || statistic < 0 || statistic >= READ_STATISTICS) return;
  ReadArray& v = info->values[statistic];
  if (v.array) {
    // In a type 3 record the value entries own heap texts, which must go before the array that
    // holds their pointers.
    if (info->rec_type == 3) {
      // Never beyond what was allocated, whatever count the caller passes.
      uint32_t n = v.allocated;
      // With 100 allocated, a count of 20 frees 20 texts, while 500 or 0 frees the texts of all
      // 100 entries.
      if (count > 0 && static_cast<uint32_t>(count) < n) n = static_cast<uint32_t>(count);
      for (uint32_t i = 0; i < n; ++i) {
        free(v.array[i].text);
        v.array[i].text = nullptr;
      }
    }
    free(v.array);
  }
  v.array = nullptr;
  v.filled = 0;
  v.allocated = 0;
  v.flags = 0;
  // Time entries are released without a look at their texts, and free accepts a null array.
  ReadArray& t = info->times[statistic];
  free(t.array);
  t.array = nullptr;
  t.filled = 0;
  t.allocated = 0;
  t.flags = 0;
}

// Resets the point list but keeps the record itself and its name and units. Without flag bit 0x01
// the points belong elsewhere and are just let go.
void free_dbndx_info_data(DbndxInfo* dbndx) {
  if (!dbndx) return;
  if ((dbndx->flags & 0x01) && dbndx->points) free(dbndx->points);
  dbndx->flags = 0;
  dbndx->count = 0;
  dbndx->reserved8 = 0;
  dbndx->reserved12 = 0;
  dbndx->allocated = 0;
  dbndx->points = nullptr;
}

// Releases the points first, as their pointer and ownership flag live in the record freed next.
void free_dbndx_info(DbndxInfo** dbndx) {
  if (!dbndx || !*dbndx) return;
  free_dbndx_info_data(*dbndx);
  free(*dbndx);
  *dbndx = nullptr;
}

// Releases the whole tree below a ReadInfo and nulls the caller's pointer. count reaches
// free_read_data unchanged, so for text points it limits how many texts per statistic are freed.
void free_read_info(ReadInfo** info, int count) {
  if (!info || !*info) return;
  ReadInfo* r = *info;
  for (int s = 0; s < READ_STATISTICS; ++s)
    if (r->values[s].array || r->times[s].array) free_read_data(r, s, count);
  // Texts the last output points and the previous sample own would otherwise be lost with the
  // record.
  for (ReadSample& last : r->last_out)
    if ((last.flags & READ_SAMPLE_OWNS_TEXT) && last.text) free(last.text);
  if ((r->previous.flags & READ_SAMPLE_OWNS_TEXT) && r->previous.text) free(r->previous.text);
  // dbndx and rtrv take their ownership bits from different flag bytes, flags1 and flags2. Both
  // are checked before r is freed, since the flags are part of it.
  if ((r->flags1 & RDI_OWN_DBNDX) && r->dbndx) free_dbndx_info(&r->dbndx);
  if ((r->flags2 & RDI_OWN_RTRV) && r->rtrv) free(r->rtrv);
  free(r);
  *info = nullptr;
}

// ---- Stored forms ----------------------------------------------------------------------------

namespace {

using qvstore::at;
using qvstore::Io;
using qvstore::ptr;
using qvstore::raw;

// The offsets are the stored layout, so reordering members of QvField must not change them. The
// last run ends at 753 + 83 = 836.
void xfer(Io& io, QvField& f) {
  raw(io, 0, f.reserved0, 8);
  at(io, 8, f.slot_index);
  raw(io, 10, f.reserved10, 16);
  at(io, 26, f.rec_type);
  at(io, 28, f.format_kind);
  at(io, 30, f.subindex);
  at(io, 32, f.data_class);
  raw(io, 34, f.mask, 136);
  at(io, 170, f.width);
  at(io, 172, f.precision);
  at(io, 174, f.reserved174);
  at(io, 175, f.pad);
  at(io, 176, f.justify);
  at(io, 177, f.exponent);
  raw(io, 178, f.reserved178, 4);
  raw(io, 182, f.conv_spec, 75);
  raw(io, 257, f.units, 81);
  raw(io, 338, f.rec_name, 81);
  raw(io, 419, f.reserved419, 81);
  at(io, 500, f.uc_index);
  at(io, 502, f.statistic);
  at(io, 503, f.reserved503);
  at(io, 504, f.transform_type);
  raw(io, 505, f.transform_name, 81);
  raw(io, 586, f.reserved586, 2);
  at(io, 588, f.transform_power);
  at(io, 596, f.zero_offset);
  at(io, 604, f.default_value);
  at(io, 612, f.state_text);
  at(io, 613, f.no_value_text);
  raw(io, 614, f.reserved614, 94);
  at(io, 708, f.value_size);
  at(io, 712, f.second_size);
  at(io, 716, f.dbinfo_size);
  at(io, 720, f.readinfo_size);
  at(io, 724, f.last_size);
  raw(io, 728, f.reserved728, 4);
  // Pointer words are 4 bytes apart whatever the host's pointer size. The last argument numbers
  // the pointers within the record, here 0 to 4.
  ptr(io, 732, f.value, 0);
  ptr(io, 736, f.second, 1);
  ptr(io, 740, f.dbinfo, 2);
  ptr(io, 744, f.readinfo, 3);
  ptr(io, 748, f.last, 4);
  at(io, 752, f.flags);
  raw(io, 753, f.reserved753, 83);
}

void xfer(Io& io, DbInfo& d) {
  at(io, 0, d.driver_id);
  at(io, 2, d.reserved2);
  at(io, 4, d.rec_type);
  at(io, 6, d.subindex);
  at(io, 8, d.data_class);
  raw(io, 10, d.reserved10, 6);
  raw(io, 16, d.server, 81);
  raw(io, 97, d.group, 81);
  raw(io, 178, d.record, 81);
  raw(io, 259, d.description, 81);
  raw(io, 340, d.units, 21);
  raw(io, 361, d.state_text, 8 * 21);
  raw(io, 529, d.pad529, 3);
  // The state texts end at 361 + 168 = 529, and 3 pad bytes bring the colours to 532. Eight of
  // them, 4 bytes each, end at 564, where state_count starts.
  for (int i = 0; i < 8; ++i) at(io, 532 + 4 * i, d.state_colour[i]);
  at(io, 564, d.state_count);
  at(io, 566, d.db_index);
  at(io, 568, d.word568);
  at(io, 570, d.status);
  at(io, 571, d.alarm_flags);
  at(io, 572, d.options);
  raw(io, 573, d.pad573, 3);
  at(io, 576, d.default_value);
  at(io, 584, d.raw_low);
  at(io, 592, d.raw_high);
  at(io, 600, d.raw_value);
  at(io, 608, d.value608);
  at(io, 616, d.range_low);
  at(io, 624, d.range_high);
  // rec_type was moved at offset 4 earlier in this pass, so when reading it already holds the
  // stored type; that step must stay ahead of this test.
  if (d.rec_type == 3) {
    // A text point's value slot is a pointer word.
    ptr(io, 632, d.cur_text, 0);
    // The pointer word fills half of the 8-byte slot. The other half, 636 to 639, is written as
    // zero so that the image holds no leftover bytes.
    uint32_t zero = 0;
    if (io.out) memcpy(io.out + 636, &zero, 4);
    // Changed on reading alone, because encoding starts from a const record.
    if (!io.out) d.cur_value = 0;
  } else {
    at(io, 632, d.cur_value);
  }
  at(io, 640, d.cur_valid);
  raw(io, 641, d.pad641, 3);
  at(io, 644, d.word644);
  at(io, 648, d.conv_mode);
  at(io, 650, d.alarm_enable);
  at(io, 652, d.word652);
  raw(io, 654, d.pad654, 2);
  at(io, 656, d.rec_u272);
  at(io, 660, d.rec_u276);
  for (int i = 0; i < 4; ++i) at(io, 664 + 2 * i, d.rec_u280[i]);
  at(io, 672, d.deadband);
  at(io, 680, d.value680);
  at(io, 688, d.value688);
  at(io, 696, d.width);
  at(io, 698, d.precision);
  at(io, 700, d.mode_word);
  raw(io, 702, d.pad702, 2);
  at(io, 704, d.extra_size);
  raw(io, 708, d.reserved708, 4);
  ptr(io, 712, d.extra, 1);
  at(io, 716, d.reserved716);
  at(io, 717, d.state_bits);
  raw(io, 718, d.reserved718, 6);
  raw(io, 724, d.tag_text, 21);
  raw(io, 745, d.reserved745, 11);
}

// A sample takes 16 bytes: value 8, flags 1, cls 1 and 6 reserved.
void xfer_sample(Io& io, size_t off, ReadSample& s) {
  // Texts are not stored: the value slot of a text sample holds 0.
  double v = s.text ? 0.0 : s.value;
  at(io, off, v);
  if (!io.out) {
    s.value = v;
    s.text = nullptr;
  }
  // The flags are stored as they are, so a sample read back may still be marked as owning a text
  // while text is null; free_read_info therefore tests both.
  at(io, off + 8, s.flags);
  at(io, off + 9, s.cls);
  raw(io, off + 10, s.reserved, 6);
}

// Moves the 24-byte head of an array, with its counts and the pointer word at 20; k is the
// pointer's number within the record.
void xfer_array(Io& io, size_t off, ReadArray& a, int k) {
  at(io, off, a.flags);
  raw(io, off + 1, a.pad, 3);
  at(io, off + 4, a.filled);
  at(io, off + 8, a.reserved8);
  at(io, off + 12, a.reserved12);
  at(io, off + 16, a.allocated);
  ptr(io, off + 20, a.array, k);
}

// Members follow the stored offsets, not natural alignment: st_sum sits at 212, which is no
// multiple of 8.
void xfer(Io& io, ReadInfo& r) {
  at(io, 0, r.flags0);
  at(io, 1, r.flags1);
  at(io, 2, r.flags2);
  at(io, 3, r.reserved3);
  raw(io, 4, r.server, 16);
  raw(io, 20, r.reserved20, 66);
  at(io, 86, r.rec_type);
  at(io, 88, r.subindex);
  at(io, 90, r.data_class);
  raw(io, 92, r.reserved92, 4);
  at(io, 96, r.db_index);
  at(io, 98, r.word98);
  at(io, 100, r.state_count);
  at(io, 102, r.statistics_mask);
  at(io, 104, r.default_value);
  at(io, 112, r.data_min);
  at(io, 120, r.data_max);
  at(io, 128, r.st_sampled);
  at(io, 136, r.st_average);
  at(io, 144, r.st_min);
  at(io, 152, r.st_max);
  at(io, 160, r.st_last);
  at(io, 168, r.st_t_sampled);
  at(io, 176, r.st_t_previous);
  at(io, 184, r.st_t_min);
  at(io, 192, r.st_t_max);
  at(io, 200, r.st_t_last);
  at(io, 208, r.st_intervals);
  at(io, 212, r.st_sum);
  at(io, 220, r.st_duration);
  at(io, 228, r.st_previous);
  xfer_sample(io, 236, r.previous);
  // The three tables adjoin, with five statistics each: samples from 252 to 332, value heads to
  // 452, time heads to 572, where the dbndx word follows. Pointer numbers run on likewise, 0 to 4
  // for values and 5 to 9 for times, so a change in READ_STATISTICS would break both.
  for (int i = 0; i < READ_STATISTICS; ++i) xfer_sample(io, 252 + 16 * i, r.last_out[i]);
  for (int i = 0; i < READ_STATISTICS; ++i) xfer_array(io, 332 + 24 * i, r.values[i], i);
  for (int i = 0; i < READ_STATISTICS; ++i) xfer_array(io, 452 + 24 * i, r.times[i], 5 + i);
  ptr(io, 572, r.dbndx, 10);
  ptr(io, 576, r.rtrv, 11);
  raw(io, 580, r.reserved580, 4);
  raw(io, 584, r.units, 21);
  raw(io, 605, r.pad605, 3);
  at(io, 608, r.deadband);
}

// The point list appears here as its counts and one pointer word, number 0; the points themselves
// are not walked.
void xfer(Io& io, DbndxInfo& d) {
  at(io, 0, d.flags);
  raw(io, 1, d.pad, 3);
  at(io, 4, d.count);
  at(io, 8, d.reserved8);
  at(io, 12, d.reserved12);
  at(io, 16, d.allocated);
  ptr(io, 20, d.points, 0);
  raw(io, 24, d.name, 82);
  at(io, 106, d.rec_type);
  at(io, 108, d.subindex);
  raw(io, 110, d.units, 21);
  raw(io, 131, d.display_units, 21);
  at(io, 152, d.uc_index);
  at(io, 156, d.set_time);
  at(io, 164, d.value164);
  at(io, 172, d.value172);
  at(io, 180, d.value180);
}

// Holds no pointers, which is why free_read_info can release such a record with a plain free.
void xfer(Io& io, RtrvParams& p) {
  at(io, 0, p.flags);
  raw(io, 1, p.pad, 3);
  at(io, 4, p.window_start);
  at(io, 12, p.window_stop);
  at(io, 20, p.list_start);
  at(io, 28, p.list_stop);
  at(io, 36, p.interval);
  at(io, 44, p.span);
  at(io, 52, p.update_rate);
  at(io, 60, p.next_index_time);
  at(io, 68, p.max_points);
  at(io, 72, p.returned);
  at(io, 76, p.total);
}

// xfer names a set of overloads, and the record type R selects the matching one, so a new record
// needs its xfer defined above.
template <class R>
void encode(const R& rec, uint8_t* out, size_t size) {
  qvstore::encode(rec, out, size, xfer);
}

template <class R>
void decode(const uint8_t* in, R& rec, uint32_t* words) {
  qvstore::decode(in, rec, words, xfer);
}

}  // namespace

// out must have room for QV_FIELD_SIZE bytes; the encoders below likewise need the size they pass
// on.
void qv_field_encode(const QvField& f, uint8_t* out) { encode(f, out, QV_FIELD_SIZE); }
void qv_field_decode(const uint8_t* in, QvField& f, uint32_t* words) { decode(in, f, words); }
void db_info_encode(const DbInfo& d, uint8_t* out) { encode(d, out, DB_INFO_SIZE); }
// The record is cleared first, so a numeric point, whose slot at 632 goes to cur_value, ends with
// a null cur_text that free_dbinfo can pass to free.
void db_info_decode(const uint8_t* in, DbInfo& d, uint32_t* words) {
  // The record type decides the form of the value slot, so it is read first.
  memset(static_cast<void*>(&d), 0, sizeof d);
  memcpy(&d.rec_type, in + 4, 2);
  // A null first member makes this a reading pass.
  Io io{nullptr, in, words};
  xfer(io, d);
}
void read_info_encode(const ReadInfo& r, uint8_t* out) { encode(r, out, READ_INFO_SIZE); }
void read_info_decode(const uint8_t* in, ReadInfo& r, uint32_t* words) { decode(in, r, words); }
void dbndx_info_encode(const DbndxInfo& d, uint8_t* out) { encode(d, out, DBNDX_INFO_SIZE); }
void dbndx_info_decode(const uint8_t* in, DbndxInfo& d, uint32_t* words) {
  decode(in, d, words);
}
void rtrv_params_encode(const RtrvParams& p, uint8_t* out) { encode(p, out, RTRV_PARAMS_SIZE); }
// No words array is needed, since the xfer for RtrvParams never calls ptr.
void rtrv_params_decode(const uint8_t* in, RtrvParams& p) { decode(in, p, nullptr); }
