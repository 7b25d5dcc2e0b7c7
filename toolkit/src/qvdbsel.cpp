// Database point strings, selection info and display-field set-up.
#include "toolkit/qvdbsel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit/qvfield.h"
#include "toolkit/qvmask.h"
#include "toolkit/qvunits.h"

// Turns a database point selection into text parts joined by a separator, reads such text back,
// and sets up a display field from a selection. A type is kept as its position in this letter
// table, so A is 4, while 8 stands for a type without a letter. Reading counts the parts it
// accepts, which tells the caller how complete the selection is. Field set-up fills in type and
// indexes first, because the mask is built from them and the conversion spec from the mask.
const char DbTypeLetters[] = "GNLSATMR";

namespace {

// Shared result for callers that pass no buffer; the next such call overwrites the text returned
// before.
char dbrec_buffer[DBREC_STRING_SIZE];

// The next part of text up to sep (or the end): its start and length; false when there is none.
bool next_part(const char*& p, char sep, const char*& start, size_t& len) {
  // p is null once the last part has been given out. A closing separator still yields an empty
  // part: "a." gives "a", then "", then false.
  if (!p) return false;
  start = p;
  const char* end = strchr(p, sep);
  if (end) {
    len = static_cast<size_t>(end - p);
    p = end + 1;
  } else {
    len = strlen(p);
    p = nullptr;
  }
  return true;
}

// A name part of 1 to 80 characters into dst (81 bytes).
bool store_name(char* dst, const char* start, size_t len) {
  if (len == 0 || len > 80) return false;
  memcpy(dst, start, len);
  dst[len] = '\0';
  return true;
}

// A signed 16-bit decimal number; 65535 and down are read as the unsigned form of a negative.
bool parse_index(const char* start, size_t len, int16_t* out) {
  if (len == 0 || len > 7) return false;
  // The part has no terminator of its own, so it is copied for strtol; 7 characters and the
  // terminator fill the 8 bytes.
  char text[8];
  memcpy(text, start, len);
  text[len] = '\0';
  char* end;
  errno = 0;
  long v = strtol(text, &end, 10);
  // Characters left over after the number reject the part, and out then keeps its old value.
  if (*end != '\0' || errno != 0 || v < -32768 || v > 65535) return false;
  *out = static_cast<int16_t>(static_cast<uint16_t>(v));
  return true;
}

}  // namespace

// A caller's own buffer must hold DBREC_STRING_SIZE bytes, the limit given to snprintf. A null
// info gives an empty string.
char* make_dbrec_string_from_db_select_info(char* buffer, const DbSelectInfo* info, char sep,
                                            int16_t with_indexes) {
  if (!sep) sep = '.';
  if (!buffer) buffer = dbrec_buffer;
  buffer[0] = '\0';
  if (!info) return buffer;
  char letter[2] = {0, 0};
  // Type 8 and anything outside the letters write no letter.
  if (info->type_index >= 0 && info->type_index < 8) letter[0] = DbTypeLetters[info->type_index];
  int n = snprintf(buffer, DBREC_STRING_SIZE, "%.80s%c%.80s%c%s%c%.80s", info->server, sep,
                   info->group, sep, letter, sep, info->record);
  // n is the length the whole text needs, so a value at or above the size means it was cut, and
  // the indexes are left off. An index of -1 is written as 65535, which parse_index turns back
  // into -1.
  if (with_indexes && n > 0 && static_cast<size_t>(n) < DBREC_STRING_SIZE)
    snprintf(buffer + n, DBREC_STRING_SIZE - static_cast<size_t>(n), "%c%u%c%u", sep,
             static_cast<unsigned>(static_cast<uint16_t>(info->field_index)), sep,
             static_cast<unsigned>(static_cast<uint16_t>(info->data_is_index)));
  return buffer;
}

// Returns -1 for null or empty text, 0 for a null info, else the number of leading parts accepted,
// up to 6. The first bad part ends the reading, and members after it keep their old contents.
// "S.G.A.R.65535.1" gives type_index 4, field_index -1, data_is_index 1 and the result 6.
int init_db_select_info_from_dbrec_string(const char* text, DbSelectInfo* info, char sep) {
  if (!text || !*text) return -1;
  if (!info) return 0;
  if (!sep) sep = '.';
  const char* p = text;
  const char* start;
  size_t len;
  int parts = 0;
  char type_char = 0;
  if (next_part(p, sep, start, len) && store_name(info->server, start, len)) {
    ++parts;
    if (next_part(p, sep, start, len) && store_name(info->group, start, len)) {
      ++parts;
      if (next_part(p, sep, start, len) && len > 0) {
        type_char = start[0];  // the type counts by its first character
        ++parts;
        if (next_part(p, sep, start, len) && store_name(info->record, start, len)) {
          ++parts;
          if (next_part(p, sep, start, len) && parse_index(start, len, &info->field_index)) {
            ++parts;
            if (next_part(p, sep, start, len) && parse_index(start, len, &info->data_is_index))
              ++parts;
          }
        }
      }
    }
  }
  // Rewritten even when reading stopped early: 0 without a type part, 8 for a letter not in the
  // table.
  info->type_index = 0;
  if (parts >= 3) {
    const char* at = type_char ? strchr(DbTypeLetters, type_char) : nullptr;
    info->type_index = static_cast<int16_t>(at ? at - DbTypeLetters : 8);
  }
  return parts;
}

void init_fld_from_db_select_info(QvField* f, const DbSelectInfo* info, int width,
                                  int precision) {
  if (!f || !info) return;
  snprintf(f->rec_name, sizeof f->rec_name, "%.80s", info->record);

  const int type = info->type_index;
  const bool has_units =
      (type == 1 || type == 4 || type == 5) && (info->data_is_index == 0 || info->data_is_index == 1);
  if (has_units) {
    bool keep = false;
    // Units already in the field stay if get_uc_info finds a non-zero conversion index for them;
    // otherwise the point's own units replace them and uc_index is 0.
    if (f->units[0]) {
      int index = 0;
      char point_units[21];
      snprintf(point_units, sizeof point_units, "%.20s", info->units);
      get_uc_info(UC_CONV_INDEX, point_units, f->units, 0, 0, &index);
      f->uc_index = static_cast<uint16_t>(index);
      keep = index != 0;
    }
    if (!keep) {
      snprintf(f->units, sizeof f->units, "%.80s", info->units);
      f->uc_index = 0;
    }
  } else {
    f->units[0] = '\0';
    f->uc_index = 0;
  }

  f->rec_type = static_cast<uint16_t>(type);
  // Types 2 and 6 take subindex 1 whatever field_index holds.
  if (type == 2 || type == 6) {
    f->state_text = 1;
    f->subindex = 1;
  } else {
    f->subindex = static_cast<uint16_t>(info->field_index);
  }
  f->data_class = info->data_is_index;

  // Width ends between 1 and 132 and precision below it: width 5 with precision 9 gives precision
  // 4.
  if (width > 132) width = 132;
  if (width <= 0) width = 1;
  if (precision < 0) precision = 0;
  if (precision >= width) precision = width - 1;
  f->width = static_cast<uint16_t>(width);
  f->precision = static_cast<int16_t>(precision);

  // Must follow the assignments above, whose rec_type, subindex and data_class it takes. It fills
  // in mask and format_kind, which the conversion spec call then reads.
  Qvmake_mask(f->mask, f->rec_type, f->subindex, f->data_class, &f->format_kind, width,
              precision);
  Qvmake_conv_spec(f->conv_spec, f->mask, f->format_kind, f->subindex, f->justify, f->pad,
                   f->exponent);
}

// Releases what the flags mark as owned; a pointer without its flag is left alone. count is handed
// to free_read_info, where it limits the freeing of texts.
void free_qv_field(QvField** field, int count) {
  if (!field || !*field) return;
  QvField* f = *field;
  if ((f->flags & QVF_OWN_VALUE) && f->value) free(f->value);
  if ((f->flags & QVF_OWN_SECOND) && f->second) free(f->second);
  if ((f->flags & QVF_OWN_DBINFO) && f->dbinfo) free_dbinfo(&f->dbinfo);
  if ((f->flags & QVF_OWN_READINFO) && f->readinfo) free_read_info(&f->readinfo, count);
  if ((f->flags & QVF_OWN_LAST) && f->last) free(f->last);
  free(f);
  *field = nullptr;
}
