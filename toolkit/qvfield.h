// Field-slot records of the display fields and data drivers: the display field (QvField), the
// point's settings and current value (DbInfo), its history read state (ReadInfo), the time index
// (DbndxInfo) and the retrieve window (RtrvParams).
//
// In memory the records hold native pointers. Their stored form (the trend definition file) is a
// fixed little-endian layout with 32-bit pointer words; the *_encode / *_decode functions below
// are the only place that knows those offsets. A stored pointer word only says whether a block
// follows: encoding writes 1 for a set pointer and 0 for none, decoding leaves every pointer NULL
// and hands the stored words to the caller.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t QV_FIELD_SIZE = 836;
constexpr size_t DB_INFO_SIZE = 756;
constexpr size_t READ_INFO_SIZE = 616;
constexpr size_t DBNDX_INFO_SIZE = 188;
constexpr size_t RTRV_PARAMS_SIZE = 80;
constexpr size_t READ_ELEMENT_SIZE = 16;  // stored array element
constexpr int READ_STATISTICS = 5;        // sampled, average, minimum, maximum, raw

struct DbInfo;
struct ReadInfo;

// QvField flags (byte 752).
constexpr uint8_t QVF_OWN_VALUE = 0x01;
constexpr uint8_t QVF_OWN_SECOND = 0x02;
constexpr uint8_t QVF_OWN_DBINFO = 0x04;
constexpr uint8_t QVF_OWN_READINFO = 0x08;
constexpr uint8_t QVF_OWN_LAST = 0x10;
constexpr uint8_t QVF_DEFAULT_IS_NODATA = 0x20;
constexpr uint8_t QVF_POINT_MISSING = 0x40;

// How a point is displayed and where its value and records are.
struct QvField {
  uint8_t reserved0[8];
  int16_t slot_index;        // 0-based
  uint8_t reserved10[16];
  uint16_t rec_type;
  int16_t format_kind;       // 1 number, 3 text, 5 date and time, 0 not yet built
  uint16_t subindex;
  int16_t data_class;        // data-is modifier: 1 UTC seconds, 2 message number
  char mask[136];            // input mask, at most 132 characters
  uint16_t width;            // 1-132
  int16_t precision;
  uint8_t reserved174;
  int8_t pad;                // 1 zero fill
  int8_t justify;            // 0 left, 1 centre, 2 right
  int8_t exponent;
  uint8_t reserved178[4];
  char conv_spec[75];        // value conversion; text conversion at +37
  char units[81];            // display units
  char rec_name[81];
  uint8_t reserved419[81];
  uint16_t uc_index;         // units conversion from the point's units (0 none)
  uint8_t statistic;
  uint8_t reserved503;
  uint8_t transform_type;    // 0-8
  char transform_name[81];
  uint8_t reserved586[2];
  double transform_power;
  double zero_offset;
  double default_value;      // stands for a missing value; the transforms' fallback
  uint8_t state_text;        // 1: a state value shown as its state text
  uint8_t no_value_text;     // 1: the default value shown as the no-value text
  uint8_t reserved614[94];
  uint32_t value_size;
  uint32_t second_size;
  uint32_t dbinfo_size;
  uint32_t readinfo_size;
  uint32_t last_size;
  uint8_t reserved728[4];
  void* value;               // an f64, or the text of a text point
  void* second;
  DbInfo* dbinfo;
  ReadInfo* readinfo;
  void* last;
  uint8_t flags;             // QVF_*
  uint8_t reserved753[83];
};

// DbInfo status (byte 570), alarm flags (571) and options (572).
constexpr uint8_t DBI_FOUND = 0x01;
constexpr uint8_t DBI_NOT_FOUND = 0x10;
constexpr uint8_t DBI_OPT_EXTRA_OWNED = 0x08;
constexpr uint8_t DBI_OPT_EXTRA_WANTED = 0x10;
constexpr uint8_t DBI_OPT_DEFAULT_IS_NODATA = 0x20;
constexpr size_t DB_INFO_TEXT_COPY = 304;  // private copy of a text point's value (303 and a NUL)

// The settings and current value of one database point.
struct DbInfo {
  int16_t driver_id;
  int16_t reserved2;
  uint16_t rec_type;
  uint16_t subindex;
  int16_t data_class;
  uint8_t reserved10[6];
  char server[81];
  char group[81];
  char record[81];
  char description[81];
  char units[21];
  char state_text[8][21];
  uint8_t pad529[3];
  int32_t state_colour[8];
  int16_t state_count;
  uint16_t db_index;
  int16_t word568;
  uint8_t status;
  uint8_t alarm_flags;
  uint8_t options;
  uint8_t pad573[3];
  double default_value;
  double raw_low;            // 584
  double raw_high;           // 592
  double raw_value;          // 600
  double value608;
  double range_low;          // 616
  double range_high;         // 624
  double cur_value;          // 632: the value of non-text points
  char* cur_text;            // 632 for text points: private copy (DB_INFO_TEXT_COPY bytes)
  uint8_t cur_valid;         // bit 0
  uint8_t pad641[3];
  uint32_t word644;
  int16_t conv_mode;
  uint16_t alarm_enable;
  int16_t word652;
  uint8_t pad654[2];
  uint32_t rec_u272;
  uint32_t rec_u276;
  uint16_t rec_u280[4];
  double deadband;
  double value680;
  double value688;
  int16_t width;
  int16_t precision;
  uint16_t mode_word;
  uint8_t pad702[2];
  uint32_t extra_size;
  uint8_t reserved708[4];
  void* extra;               // caller-supplied alarm block (extra_size bytes)
  uint8_t reserved716;
  uint8_t state_bits;
  uint8_t reserved718[6];
  char tag_text[21];
  uint8_t reserved745[11];
  // The caller's own fields, kept in memory only (never stored, not copied by copy_dbinfo).
  void* widget;              // a widget of the caller's (HandEntry: the colour swatch)
  DbInfo* next;              // the caller's list of points
  uint8_t gen_data_type;     // the caller's generic data type
};

// Element of value, time and time-index arrays.
struct ReadElement {
  double value;              // value or time
  char* text;                // text points: owned copy of the sample's text (in place of value)
  uint8_t flags;             // bit 0 valid, bit 1 new
  uint8_t cls;               // class or state byte
  uint8_t reserved[6];
};

// Descriptor of a value or time array.
struct ReadArray {
  uint8_t flags;             // bit 0 the array is owned
  uint8_t pad[3];
  uint32_t filled;
  uint32_t reserved8;
  uint32_t reserved12;
  uint32_t allocated;
  ReadElement* array;
};

// A remembered sample: value (or text), flags and class.
struct ReadSample {
  double value;
  char* text;
  uint8_t flags;             // last output points: bit 1 holds a value, bit 3 owns the text
  uint8_t cls;
  uint8_t reserved[6];
};

struct DbndxInfo;
struct RtrvParams;

constexpr uint8_t RDI_OWN_DBNDX = 0x80;      // flags1
constexpr uint8_t RDI_OWN_RTRV = 0x01;       // flags2
constexpr uint8_t READ_SAMPLE_OWNS_TEXT = 0x08;

// The history read state of one point and the arrays a read fills.
struct ReadInfo {
  uint8_t flags0;
  uint8_t flags1;            // bit 7: dbndx owned
  uint8_t flags2;            // bit 0: rtrv owned
  uint8_t reserved3;
  char server[16];
  uint8_t reserved20[66];
  uint16_t rec_type;
  int16_t subindex;
  int16_t data_class;
  uint8_t reserved92[4];
  uint16_t db_index;
  int16_t word98;
  uint16_t state_count;
  uint16_t statistics_mask;
  double default_value;
  double data_min;
  double data_max;
  // Statistics block (stored at 128, 108 bytes).
  double st_sampled;
  double st_average;
  double st_min;
  double st_max;
  double st_last;
  double st_t_sampled;
  double st_t_previous;
  double st_t_min;
  double st_t_max;
  double st_t_last;
  int32_t st_intervals;
  double st_sum;
  double st_duration;
  double st_previous;
  ReadSample previous;
  ReadSample last_out[READ_STATISTICS];
  ReadArray values[READ_STATISTICS];
  ReadArray times[READ_STATISTICS];
  DbndxInfo* dbndx;
  RtrvParams* rtrv;
  uint8_t reserved580[4];
  char units[21];
  uint8_t pad605[3];
  double deadband;
};

// The independent data (time index) of a retrieval.
struct DbndxInfo {
  uint8_t flags;             // bit 0 the point array is owned
  uint8_t pad[3];
  uint32_t count;
  uint32_t reserved8;
  uint32_t reserved12;
  uint32_t allocated;
  ReadElement* points;
  char name[82];
  int16_t rec_type;
  int16_t subindex;
  char units[21];
  char display_units[21];
  int32_t uc_index;
  double set_time;
  double value164;
  double value172;
  double value180;
};

// The retrieve window.
struct RtrvParams {
  uint8_t flags;
  uint8_t pad[3];
  double window_start;
  double window_stop;
  double list_start;
  double list_stop;
  double interval;
  double span;
  double update_rate;
  double next_index_time;
  uint32_t max_points;
  uint32_t returned;
  uint32_t total;
};

// Frees a DbInfo (the text copy of a text point, the extra block when option bit 3 marks it as
// owned, then the record) and sets *info to NULL. NULL or a pointer to NULL does nothing.
void free_dbinfo(DbInfo** info);

// Frees one statistic's value array (for text points first each element's text, over count
// elements, or over the allocated number when count is 0 or below) and its time array, and
// clears their descriptors.
void free_read_data(ReadInfo* info, int statistic, int count);

// Frees a ReadInfo: the arrays of every statistic, the owned DbndxInfo with its point array, the
// owned RtrvParams, then the record; sets *info to NULL. NULL or a pointer to NULL does nothing.
void free_read_info(ReadInfo** info, int count);

// Frees the point array of a DbndxInfo when it is owned and clears flags, counts and pointer.
void free_dbndx_info_data(DbndxInfo* dbndx);
// That, then frees the record and sets *dbndx to NULL.
void free_dbndx_info(DbndxInfo** dbndx);

// The stored forms (little-endian, 32-bit pointer words). out holds the record's size.
// Decoding zero-fills the record first; pointer words (in stored order) go to words when given:
// QvField 5 (value, second, DbInfo, ReadInfo, last); DbInfo 2 (the text value of a text point,
// the extra block); ReadInfo 12 (5 value arrays, 5 time arrays, DbndxInfo, RtrvParams);
// DbndxInfo 1 (the point array). Sample texts are not stored: their value slots hold 0.
void qv_field_encode(const QvField& field, uint8_t* out);
void qv_field_decode(const uint8_t* in, QvField& field, uint32_t* words = nullptr);
void db_info_encode(const DbInfo& info, uint8_t* out);
void db_info_decode(const uint8_t* in, DbInfo& info, uint32_t* words = nullptr);
void read_info_encode(const ReadInfo& info, uint8_t* out);
void read_info_decode(const uint8_t* in, ReadInfo& info, uint32_t* words = nullptr);
void dbndx_info_encode(const DbndxInfo& info, uint8_t* out);
void dbndx_info_decode(const uint8_t* in, DbndxInfo& info, uint32_t* words = nullptr);
void rtrv_params_encode(const RtrvParams& params, uint8_t* out);
void rtrv_params_decode(const uint8_t* in, RtrvParams& params);
