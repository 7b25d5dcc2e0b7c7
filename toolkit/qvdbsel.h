// A database point as the operator picked it (DbSelectInfo), its one-line text form
// (DbrecString: server.group.T.record[.field.data_is]) and the set-up and release of a display
// field for it.
#pragma once

#include <cstddef>
#include <cstdint>

struct QvField;

// 612 bytes, little-endian, stored verbatim in files and copied byte for byte.
#pragma pack(push, 1)
struct DbSelectInfo {
  char server[81];
  char group[81];
  char record[81];
  char type_text[81];      // the record type as shown
  char field_text[81];     // accumulator period or time item as shown
  char data_is_text[81];   // data-is modifier as shown
  char units[81];          // at most 20 characters
  uint8_t reserved567;
  int16_t type_index;      // 0 group level, 1-7 record types, 8 a letter outside "GNLSATMR"
  int16_t field_index;
  int16_t data_is_index;   // 0 value, 1 UTC seconds, 2 message index, 3 symbol, 4 colour
  uint8_t reserved574[2];
  uint32_t flags;          // DBSEL_*; other bits belong to the caller
  uint8_t reserved580[2];
  char point_text[21];
  uint8_t reserved603[9];
};
#pragma pack(pop)
static_assert(sizeof(DbSelectInfo) == 612, "point selection layout");
static_assert(offsetof(DbSelectInfo, group) == 81 && offsetof(DbSelectInfo, record) == 162 &&
                  offsetof(DbSelectInfo, type_text) == 243 &&
                  offsetof(DbSelectInfo, field_text) == 324 &&
                  offsetof(DbSelectInfo, data_is_text) == 405 &&
                  offsetof(DbSelectInfo, units) == 486 &&
                  offsetof(DbSelectInfo, type_index) == 568 &&
                  offsetof(DbSelectInfo, field_index) == 570 &&
                  offsetof(DbSelectInfo, data_is_index) == 572 &&
                  offsetof(DbSelectInfo, flags) == 576 &&
                  offsetof(DbSelectInfo, point_text) == 582,
              "point selection layout");

constexpr uint32_t DBSEL_NO_PSEUDO_GROUP = 0x1;     // leave the pseudo-group out of the list
constexpr uint32_t DBSEL_DEFAULT_SERVER_ONLY = 0x1000;

extern const char DbTypeLetters[];  // "GNLSATMR"
// Room for the longest long form: three names of 80, the letter, two indexes, five separators.
constexpr size_t DBREC_STRING_SIZE = 3 * 80 + 1 + 2 * 5 + 5 + 1;

// The DbrecString of info with separator sep (0: '.'), the long form with with_indexes, into
// buffer (at least DBREC_STRING_SIZE bytes; NULL: a process-wide buffer the next call
// overwrites). Returns the buffer.
char* make_dbrec_string_from_db_select_info(char* buffer, const DbSelectInfo* info, char sep,
                                            int16_t with_indexes);

// Reads a DbrecString into info; returns the number of parts read (0-6), -1 for an empty text.
// Reading stops at the first part that is missing, does not fit its field or is not a number
// where one is due; fields of parts not read keep their contents.
int init_db_select_info_from_dbrec_string(const char* text, DbSelectInfo* info, char sep);

// Sets a display field up for the chosen point (record name, units and their conversion,
// record type, subindex, class, width 1-132, precision, mask and conversion specification).
void init_fld_from_db_select_info(QvField* field, const DbSelectInfo* info, int width,
                                  int precision);

// Releases a display field and what its ownership bits mark, and sets *field to NULL. count is
// passed to free_read_info. NULL or a pointer to NULL does nothing.
void free_qv_field(QvField** field, int count);
