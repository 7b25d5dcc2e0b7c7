// Report forms: the two files of a form, as ReportSmith writes them and the report programs
// read them. A form lives in its own directory <CONFPATH>/Reports_1/reports/<name>:
//   string  ten header lines (page geometry and print flags), then one display text a line,
//           one per item record of dyna, in the same order;
//   dyna    binary, little-endian, no file header: for every item the first dyn_typ_sizes[dt]
//           bytes of its dyn_header, a calculation item (dt 17) followed by its count
//           calc_entry records of 48 bytes.
// Line numbers (an item's y) count over the whole form: body line j of page p is
// p * REPORT_PAGE + j; title and subtitle lines run on as a second sequence from
// Page_border = REPORT_PAGE * 100 (title lines of page 0, its subtitle lines, title lines of
// page 1, ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---- limits ----
constexpr int MaxPage = 100;            // pages of a form at most
constexpr int kMaxFormLines = 100;      // title + body + subtitle lines of a page at most
constexpr int kMaxLenString = 128;      // characters of a line at most
constexpr int kMaxCalcEntries = 100;    // entries of a calculation stack at most
constexpr int kMaxFormName = 39;        // bytes of a form name (the directory's name)
constexpr int kMaxItemText = 255;       // bytes of a display text in string
constexpr int kFontNameMax = 18;        // characters of the form's font name

// ---- item kinds (dt) ----
enum : int32_t {
  value_dyn = 2,
  desc_dyn = 3,
  units_dyn = 5,
  time_dyn = 7,      // date/time of generation
  hvalue_dyn = 9,
  text_dyn = 10,     // multitext
  string_dyn = 12,   // static text
  group_dyn = 15,    // group name
  calc_dyn = 17,
  page_dyn = 18,
  hlim_dyn = 19,
  llim_dyn = 20,
  hhlim_dyn = 21,
  lllim_dyn = 22,
  stvalue_dyn = 23,
};
constexpr int kDynTypes = 24;
// Record bytes kept of a header, by dt (0..23).
extern const int dyn_typ_sizes[kDynTypes];
// 1 for the kinds a form may hold.
bool DynTypeValid(int32_t dt);

// ---- the item header: 220 bytes in memory, head 0-191 and the history part dhvt 192-219 ----
constexpr size_t kDynHeadSize = 192;
constexpr size_t kDynHeaderSize = 220;
#pragma pack(push, 1)
struct dyn_header {
  int16_t x;            // pixel offset of the item in its line
  int16_t y;            // line number
  uint8_t column;       // character column of the first character
  uint8_t pad5[3];
  int32_t dt;           // item kind
  uint8_t unused12[4];
  int16_t subtyp;       // accumulator value index; dt 7: byte 16 date format, byte 17 time format
  int16_t spare;
  int16_t db_type;      // record type of the point: 1 numeric, 2 logical, 4 accumulator
  char tag[81];         // record name, "-1" when none
  char group[81];       // group name
  int16_t index;        // record index when chosen
  int8_t width;         // field width in characters
  int8_t prec;          // digits after the point
  int16_t count;        // calculation entries behind a calculation item
  uint8_t pad190[2];
  // dhvt
  uint32_t tail;        // run-time link to the first tail label; no meaning in the file
  int32_t dimSamp;      // history: samples (0: interval / period); multitext: lines
  int32_t interval;     // history: seconds covered
  int32_t period;       // history: sampling period in seconds
  uint8_t typSampl;     // 0 periodic, 1 dump, 2 max, 3 min, 4 average, 5 time/value, 6 time
  uint8_t typHist;      // 0 none, 1 normal, 2 high-speed
  uint8_t sSec, sMin, sHour, sDay, sMon, sYear;  // fixed start, 255 = not fixed
  uint8_t unused216[2];
  uint8_t tMask;        // time format index
  uint8_t dMask;        // date format index
};
#pragma pack(pop)
static_assert(sizeof(dyn_header) == kDynHeaderSize);
static_assert(offsetof(dyn_header, y) == 2 && offsetof(dyn_header, column) == 4);
static_assert(offsetof(dyn_header, dt) == 8 && offsetof(dyn_header, subtyp) == 16);
static_assert(offsetof(dyn_header, spare) == 18 && offsetof(dyn_header, db_type) == 20);
static_assert(offsetof(dyn_header, tag) == 22 && offsetof(dyn_header, group) == 103);
static_assert(offsetof(dyn_header, index) == 184 && offsetof(dyn_header, width) == 186);
static_assert(offsetof(dyn_header, prec) == 187 && offsetof(dyn_header, count) == 188);
static_assert(offsetof(dyn_header, tail) == kDynHeadSize);
static_assert(offsetof(dyn_header, dimSamp) == 196 && offsetof(dyn_header, interval) == 200);
static_assert(offsetof(dyn_header, period) == 204 && offsetof(dyn_header, typSampl) == 208);
static_assert(offsetof(dyn_header, typHist) == 209 && offsetof(dyn_header, sSec) == 210);
static_assert(offsetof(dyn_header, sYear) == 215 && offsetof(dyn_header, tMask) == 218);
static_assert(offsetof(dyn_header, dMask) == 219);

// ---- one entry of a calculation stack: 48 bytes ----
constexpr size_t kCalcEntrySize = 48;
#pragma pack(push, 1)
struct calc_entry {
  uint8_t cop;          // operation code
  uint8_t pad1[3];
  uint8_t operand[12];  // 4-15: constant (f32 at 4), item operand, column range, register
  char text[32];        // display text, CP866, NUL-terminated
};
#pragma pack(pop)
static_assert(sizeof(calc_entry) == kCalcEntrySize);
static_assert(offsetof(calc_entry, operand) == 4 && offsetof(calc_entry, text) == 16);

// Record bytes of an item in dyna: its kind's size, plus count * 48 for a calculation.
// 0 for an invalid kind.
size_t DynRecordSize(const dyn_header& head);

// The lines an item occupies: K for a periodic history item (dimSamp, else interval /
// period) and a multitext item (dimSamp), at least 1; 1 for every other item.
int ItemLineCount(const dyn_header& head);

// ---- the header of string ----
struct FormHeader {
  int16_t NUM_PAGE = 0;          // index of the last page
  char Font[20] = "cour10";      // font of the lines and items
  int16_t Title_lines = 5;
  int16_t REPORT_PAGE = 66;      // body lines per page
  int16_t Subtitle_lines = 2;
  int32_t MaxScrollY = 1500;
  int32_t LEN_STRING = 128;
  uint16_t dim_w = 800, dim_h = 500;  // page area
  uint8_t Osf[4] = {0, 0, 0, 0};     // orientation, paper size, fitting, (always 0)

  int report_page() const { return Title_lines + Subtitle_lines; }
  int Page_border() const { return REPORT_PAGE * 100; }
};

// ---- line numbers ----
int BodyLine(const FormHeader& h, int page, int j);
int TitleLine(const FormHeader& h, int page, int j);
int SubtitleLine(const FormHeader& h, int page, int j);
// The page a line belongs to; -1 for a line that no page of a form of h.NUM_PAGE + 1 pages
// has.
int LinePage(const FormHeader& h, int line);
// The number a line shows: index + 1 for a body line, index - Page_border + 1 otherwise.
int ShownLineNumber(const FormHeader& h, int line);

// ---- one item: its header, calculation entries and display text ----
struct FormItem {
  dyn_header head{};
  std::vector<calc_entry> entries;  // calculation items
  std::string text;                 // display text, UTF-8
};
struct ReportForm {
  FormHeader header;
  std::vector<FormItem> items;
};

// ---- paths ----
// "<conf>/Reports_1/reports/<name>" and the two files in it.
std::string FormDirectory(const char* conf, const char* name);
std::string FormStringPath(const char* conf, const char* name);
std::string FormDynaPath(const char* conf, const char* name);
// A form name is the name of a directory: 1 to 39 bytes, not "." or "..", no "/".
bool FormNameValid(const char* name);

// ---- pictures read as text (the programs' dialog pictures) ----
// One line of at most 19 characters into buf (20 bytes or more), its line end removed; false
// at the end of the file.
bool ReadPictureLine(FILE* f, char* buf);
bool PictureLineBegins(const char* line, const char* prefix);

// ---- reading ----
// Reads the ten header lines of string and checks them: NUM_PAGE 0..99, REPORT_PAGE >= 1,
// title + body + subtitle <= 100, LEN_STRING 1..128, every number 0..9999. 0, or -1 with the
// reason in *error (missing file or a bad header).
int ReadFormHeader(const std::string& string_path, FormHeader* header, std::string* error);
// Reads the whole form: the header as above, then the items of dyna with their lines of
// string. Loading stops without error at a record of an invalid kind, a record that does
// not fit in what is left of dyna, a calculation count above 100 and an item on a line the
// form does not have; the items before it are kept and *stopped tells why ("" when all were
// read). A missing or empty dyna gives a form without items. -1 for a bad header, -5 when
// dyna cannot be read. With after given (emptied first), reading goes on past records of an
// invalid kind whose length the size table gives, and the valid items found past the first
// of them go to *after; the other stops end it there too.
int ReadForm(const std::string& string_path, const std::string& dyna_path, ReportForm* form,
             std::string* error, std::string* stopped = nullptr,
             std::vector<FormItem>* after = nullptr);

// ---- writing ----
// The display text as string stores it: at most 255 bytes, cut on a character boundary,
// line ends turned into blanks (so that record k stays line k).
std::string StoredItemText(const std::string& text);
// The string file and the dyna file of a form as bytes.
std::string EncodeFormString(const ReportForm& form);
std::string EncodeFormDyna(const ReportForm& form);
// Writes the form into its directory under conf (made with mode 0755 when missing; its
// parent must exist). Both files go to temporaries and are renamed once both are complete:
// on any failure the old form stays and -1 is returned with the reason in *error.
int WriteForm(const char* conf, const char* name, const ReportForm& form, std::string* error);

// ---- display texts ----
// The pixel offset of character column c in font: the width of c letters "O".
int ColumnOffset(const char* font, int column);
// Date and time format texts (UTF-8) by index; "" outside the tables.
const char* DateMaskText(int index);
const char* TimeMaskText(int index);
// The display text of an item as ReportSmith shows it, rebuilt from its header; stored is
// the text string holds for it (kept for the kinds whose text is their own). *pattern
// receives the text whose extent gives the item's width.
std::string ItemDisplayText(const dyn_header& head, const std::string& stored,
                            std::string* pattern);

// ---- form descriptions ----
// A form described as text, one statement a line ("#" starts a comment):
//   font <name>                      the form's font
//   lines <title> <body> <subtitle>  lines per page
//   length <characters>              line length
//   pages <count>                    pages of the form
//   item <kind> <band><page>:<line> col=<column> [key=value ...]
//       kinds: value desc units time history multitext text group calc page hlim llim
//       hhlim lllim stamp; bands: t title, b body, s subtitle (lines counted from 0);
//       keys: group point type width prec subtyp samples interval period sampling history
//       date time text (quoted when it holds blanks)
//   entry <cop> [ref=<group>/<point>] [value=<number>] [number=<n>] [text=<text>]
//       one calculation entry of the calculation item before it; ref names an earlier
//       item of that point as the operand.
// Record indexes are -1 (no point looked up). 0, or -1 with the line and reason in *error.
int ParseFormDescription(const std::string& text, ReportForm* form, std::string* error);
