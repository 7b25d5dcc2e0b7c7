// The report form files: header lines, item records, the checked reader and the writer.
#include "report/form/form.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "client/codepage.h"
#include "platform/files/files.h"
#include "platform/gui/fonts.h"

// Reads, checks and writes a form kept as two files in its own directory: string, with ten header
// lines and then item texts, and dyna, with binary item records. The reader pairs records and
// texts purely by position, so each record must use up exactly one text line. ParseHeader must run
// first, because it leaves the stream at the first text and its header decides which line numbers
// a record may have. Writing fills both files before replacing either. The remaining functions
// turn item headers into line counts, pixel offsets and display texts.
const int dyn_typ_sizes[kDynTypes] = {192, 192, 192, 192, 192, 192, 192, 20,
                                      192, 220, 200, 192, 16,  192, 192, 192,
                                      192, 192, 16,  192, 192, 192, 192, 220};

// Callers index dyn_typ_sizes right after this check, so a kind accepted here needs its size in
// that table. The table also has lengths for kinds refused here, which lets ReadForm step over
// such records.
bool DynTypeValid(int32_t dt) {
  switch (dt) {
    case value_dyn: case desc_dyn: case units_dyn: case time_dyn: case hvalue_dyn:
    case text_dyn: case string_dyn: case group_dyn: case calc_dyn: case page_dyn:
    case hlim_dyn: case llim_dyn: case hhlim_dyn: case lllim_dyn: case stvalue_dyn:
      return true;
    default:
      return false;
  }
}

// Gives 0 for an invalid kind. A calculation adds its entries by head.count: 192 bytes while the
// count is 0, 192 + 3 * 48 = 336 with three entries.
size_t DynRecordSize(const dyn_header& head) {
  if (!DynTypeValid(head.dt)) return 0;
  size_t size = static_cast<size_t>(dyn_typ_sizes[head.dt]);
  if (head.dt == calc_dyn && head.count > 0) size += static_cast<size_t>(head.count) * kCalcEntrySize;
  return size;
}

// Only a history item with typSampl 0 and a multi-line text take more than one line. A dimSamp of
// 24 gives 24 lines; with dimSamp 0, interval 3600 over period 300 gives 12.
int ItemLineCount(const dyn_header& head) {
  long k = 1;
  if (head.dt == hvalue_dyn && head.typSampl == 0)
    // Divided in 64 bits: the lowest interval over a period of -1 does not fit 32 (a trap).
    k = head.dimSamp != 0 ? head.dimSamp
                          : (head.period != 0 ? static_cast<int64_t>(head.interval) / head.period : 0);
  else if (head.dt == text_dyn)
    k = head.dimSamp;
  // Period 0 or a count of 0 still leaves the item its own line.
  if (k < 1) k = 1;
  // Bounds what a broken header can ask for: the lowest interval over -1 is 2147483648 and comes
  // out as 10000.
  if (k > 10000) k = 10000;
  return static_cast<int>(k);
}

// ---- line numbers ----

int BodyLine(const FormHeader& h, int page, int j) { return page * h.REPORT_PAGE + j; }
// Title and subtitle lines are numbered from Page_border() on, above the body lines, in blocks of
// report_page() per page. With 5 title, 66 body and 2 subtitle lines, the first title line of page
// 1 is 6600 + 7 = 6607.
int TitleLine(const FormHeader& h, int page, int j) {
  return h.Page_border() + page * h.report_page() + j;
}
int SubtitleLine(const FormHeader& h, int page, int j) {
  return h.Page_border() + page * h.report_page() + h.Title_lines + j;
}

int LinePage(const FormHeader& h, int line) {
  if (line < 0 || h.REPORT_PAGE <= 0) return -1;
  int page;
  if (line < h.Page_border()) {
    page = line / h.REPORT_PAGE;
  } else {
    // A form without title and subtitle lines has no lines past the border, and the division below
    // would be by zero.
    if (h.report_page() <= 0) return -1;
    page = (line - h.Page_border()) / h.report_page();
  }
  return page <= h.NUM_PAGE ? page : -1;
}

int ShownLineNumber(const FormHeader& h, int line) {
  return line < h.Page_border() ? line + 1 : line - h.Page_border() + 1;
}

// ---- paths ----

std::string FormDirectory(const char* conf, const char* name) {
  // The name goes into the path as it is; WriteForm checks it with FormNameValid first.
  return std::string(conf) + "/Reports_1/reports/" + name;
}
std::string FormStringPath(const char* conf, const char* name) {
  return FormDirectory(conf, name) + "/string";
}
std::string FormDynaPath(const char* conf, const char* name) {
  return FormDirectory(conf, name) + "/dyna";
}

// Keeps a name to a single directory right under reports. Length is counted in bytes, so Cyrillic
// letters in UTF-8 use it up twice as fast; "..x" is a valid name.
bool FormNameValid(const char* name) {
  if (!name) return false;
  size_t n = strlen(name);
  if (n == 0 || n > static_cast<size_t>(kMaxFormName)) return false;
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
  return strchr(name, '/') == nullptr;
}

// ---- reading ----

namespace {

// A header number: one to four digits and nothing else.
bool ParseHeaderNumber(const std::string& line, int* value) {
  // Four digits hold the value to 9999, so neither this sum nor the later casts to 16 bits can
  // overflow. A sign, a space or a trailing carriage return makes the line no number.
  if (line.empty() || line.size() > 4) return false;
  int v = 0;
  for (char c : line) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

// Takes exactly ten lines from the stream, leaving it at the first item text for ReadForm. *h is
// written only after all checks have passed.
int ParseHeader(std::istream& in, FormHeader* h, std::string* error) {
  std::string lines[10];
  for (int i = 0; i < 10; ++i) {
    if (!std::getline(in, lines[i])) {
      *error = "the header of string ends before line " + std::to_string(i + 1);
      return -1;
    }
  }
  int n[10] = {};
  for (int i : {0, 2, 3, 4, 5, 6, 7, 8}) {
    if (!ParseHeaderNumber(lines[i], &n[i])) {
      *error = "header line " + std::to_string(i + 1) + " is not a number: \"" + lines[i] + "\"";
      return -1;
    }
  }
  if (lines[1].empty() || lines[1].size() > static_cast<size_t>(kFontNameMax)) {
    *error = "header line 2 is no font name";
    return -1;
  }
  if (lines[9].size() < 3) {
    *error = "header line 10 holds no page flags";
    return -1;
  }
  FormHeader r;
  r.NUM_PAGE = static_cast<int16_t>(n[0]);
  snprintf(r.Font, sizeof r.Font, "%s", lines[1].c_str());
  r.Title_lines = static_cast<int16_t>(n[2]);
  r.REPORT_PAGE = static_cast<int16_t>(n[3]);
  r.Subtitle_lines = static_cast<int16_t>(n[4]);
  r.MaxScrollY = n[5];
  r.LEN_STRING = n[6];
  r.dim_w = static_cast<uint16_t>(n[7]);
  r.dim_h = static_cast<uint16_t>(n[8]);
  // The low four bits of an ASCII digit are its value: '3' is 0x33 and gives 3. The fourth flag is
  // not taken from the file, and the writer puts 0 there.
  for (int i = 0; i < 3; ++i) r.Osf[i] = static_cast<uint8_t>(lines[9][i] & 0x0F);
  r.Osf[3] = 0;
  // NUM_PAGE is the last page's index, so 99 means 100 pages and "0100" is refused.
  if (r.NUM_PAGE > MaxPage - 1) {
    *error = "the form has more than 100 pages";
    return -1;
  }
  if (r.REPORT_PAGE < 1) {
    *error = "a page has no body lines";
    return -1;
  }
  if (r.Title_lines + r.REPORT_PAGE + r.Subtitle_lines > kMaxFormLines) {
    *error = "a page has more than 100 lines";
    return -1;
  }
  if (r.LEN_STRING < 1 || r.LEN_STRING > kMaxLenString) {
    *error = "the line length is not 1 to 128";
    return -1;
  }
  *h = r;
  return 0;
}

}  // namespace

int ReadFormHeader(const std::string& string_path, FormHeader* header, std::string* error) {
  std::ifstream in(string_path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + string_path + ": " + strerror(errno);
    return -1;
  }
  return ParseHeader(in, header, error);
}

// Returns -1 when string or its header cannot be read and -5 when dyna cannot, leaving *form
// untouched. Bad records are no failure: the result is 0, *form holds the items before the first
// bad one and *stopped tells why. Items found after a record of an invalid kind are given only to
// a caller that passes after.
int ReadForm(const std::string& string_path, const std::string& dyna_path, ReportForm* form,
             std::string* error, std::string* stopped, std::vector<FormItem>* after) {
  std::string stop_reason;
  if (after) after->clear();
  // Past a record of an invalid kind, when asked: the items read go to *after.
  bool past = false;
  auto stop = [&](std::string why) {
    // Reading may go on after an invalid kind and stop again later; the first reason is the one
    // reported.
    if (stop_reason.empty()) stop_reason = std::move(why);
  };
  std::ifstream in(string_path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + string_path + ": " + strerror(errno);
    return -1;
  }
  ReportForm r;
  if (ParseHeader(in, &r.header, error) != 0) return -1;

  // Stays empty when dyna does not exist, and the form then simply has no items.
  std::string data;
  {
    std::ifstream dyna(dyna_path, std::ios::binary);
    if (dyna) {
      std::ostringstream all;
      // For an empty dyna this insertion sets the failure on all, not on dyna, so an empty file
      // passes as a form without items.
      all << dyna.rdbuf();
      if (dyna.bad()) {
        *error = "cannot read " + dyna_path;
        return -5;
      }
      data = all.str();
    } else if (errno != ENOENT) {
      *error = "cannot open " + dyna_path + ": " + strerror(errno);
      return -5;
    }
  }
  size_t at = 0;
  while (at < data.size()) {
    // Zeroed because most kinds fill only part of it: the fields beyond a kind's fixed size stay
    // 0.
    dyn_header head{};
    // The kind decides the size: read the fixed part far enough to see it.
    if (data.size() - at < 12) {
      stop("a record is cut short");
      break;
    }
    int32_t dt;
    // Copied rather than read through a pointer, as a record may start at any byte of data. The
    // kind takes bytes 8 to 11, within the 12 checked above.
    memcpy(&dt, data.data() + at + offsetof(dyn_header, dt), sizeof dt);
    if (!DynTypeValid(dt)) {
      stop("record " + std::to_string(r.items.size()) + " has the invalid kind " +
           std::to_string(dt));
      // A kind the size table has still tells the record's length: the records after it can
      // be found. Any other length is unknown, and nothing after it is read.
      if (!after || dt < 0 || dt >= kDynTypes ||
          data.size() - at < static_cast<size_t>(dyn_typ_sizes[dt]))
        break;
      past = true;
      std::string skipped;
      // The skipped record has a text line too; left unread, it would become the text of the next
      // item and shift all that follow.
      std::getline(in, skipped);
      at += static_cast<size_t>(dyn_typ_sizes[dt]);
      continue;
    }
    size_t fixed = static_cast<size_t>(dyn_typ_sizes[dt]);
    if (data.size() - at < fixed) {
      stop("a record is cut short");
      break;
    }
    memcpy(&head, data.data() + at, fixed);
    // A link stored in the file means nothing in this run; the writer clears it as well.
    head.tail = 0;
    // The point's names end within their fields, whatever the file holds there.
    head.tag[sizeof head.tag - 1] = 0;
    head.group[sizeof head.group - 1] = 0;
    FormItem item;
    if (dt == calc_dyn) {
      // Checked before the multiplication: a negative count turned into size_t would ask for an
      // enormous resize.
      if (head.count < 0 || head.count > kMaxCalcEntries) {
        stop("a calculation has " + std::to_string(head.count) + " entries");
        break;
      }
      size_t bytes = static_cast<size_t>(head.count) * kCalcEntrySize;
      if (data.size() - at - fixed < bytes) {
        stop("a calculation is cut short");
        break;
      }
      item.entries.resize(static_cast<size_t>(head.count));
      // An empty vector may give a null data(), which memcpy must not be handed even for 0 bytes.
      if (bytes) memcpy(item.entries.data(), data.data() + at + fixed, bytes);
      fixed += bytes;
    }
    if (LinePage(r.header, head.y) < 0) {
      stop("record " + std::to_string(r.items.size()) + " stands on line " +
           std::to_string(head.y) + ", which the form does not have");
      break;
    }
    std::string line;
    // When string has fewer texts than dyna has records, the item is kept with an empty text.
    if (std::getline(in, line)) item.text = line;
    item.head = head;
    (past ? *after : r.items).push_back(std::move(item));
    at += fixed;
  }
  *form = std::move(r);
  if (stopped) *stopped = stop_reason;
  return 0;
}

// ---- writing ----

std::string StoredItemText(const std::string& text) {
  // A line break inside a text would become an extra line of string and move every later text to
  // the wrong item. The cut falls between letters: 200 two-byte letters, 400 bytes, are kept as
  // 127 letters, 254 bytes.
  std::string s = text;
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  s.resize(Utf8CutLength(s, kMaxItemText));
  return s;
}

std::string EncodeFormString(const ReportForm& form) {
  const FormHeader& h = form.header;
  // Every header number is read back as at most four digits: one written longer (a page area
  // or a scroll height past 9999 pixels) would make the whole form unreadable.
  auto four = [](long v) { return static_cast<int>(std::clamp(v, 0L, 9999L)); };
  char head[200];
  // The order is the one ParseHeader reads by position. Each flag is reduced to one digit, since
  // the reader takes one character per flag.
  snprintf(head, sizeof head, "%04d\n%s\n%04d\n%04d\n%04d\n%04d\n%04d\n%04d\n%04d\n%d%d%d%d\n",
           four(h.NUM_PAGE), h.Font, four(h.Title_lines), four(h.REPORT_PAGE),
           four(h.Subtitle_lines), four(h.MaxScrollY), four(h.LEN_STRING), four(h.dim_w),
           four(h.dim_h), h.Osf[0] % 10, h.Osf[1] % 10, h.Osf[2] % 10, 0);
  std::string out = head;
  for (const FormItem& item : form.items) out += StoredItemText(item.text) + "\n";
  return out;
}

std::string EncodeFormDyna(const ReportForm& form) {
  std::string out;
  for (const FormItem& item : form.items) {
    if (!DynTypeValid(item.head.dt)) continue;
    dyn_header head = item.head;
    head.tail = 0;  // a run-time link only
    // The count comes from the entries themselves, so a calculation whose header count was never
    // set is still written correctly. The change is made to a copy, and the caller's form stays as
    // it was.
    if (head.dt == calc_dyn) head.count = static_cast<int16_t>(item.entries.size());
    out.append(reinterpret_cast<const char*>(&head), static_cast<size_t>(dyn_typ_sizes[head.dt]));
    if (head.dt == calc_dyn && !item.entries.empty())
      out.append(reinterpret_cast<const char*>(item.entries.data()),
                 item.entries.size() * kCalcEntrySize);
  }
  return out;
}

int WriteForm(const char* conf, const char* name, const ReportForm& form, std::string* error) {
  if (!FormNameValid(name)) {
    *error = std::string("invalid form name \"") + (name ? name : "") + "\"";
    return -1;
  }
  std::string dir = FormDirectory(conf, name);
  // An existing directory is the usual case of saving again. Only the last level is made, so the
  // reports directory above it must already be there.
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    *error = "cannot make " + dir + ": " + strerror(errno);
    return -1;
  }
  std::string text = EncodeFormString(form), bytes = EncodeFormDyna(form);
  std::string spath = FormStringPath(conf, name), dpath = FormDynaPath(conf, name);
  // Both files are opened and filled before either is committed, so a failure up to that point
  // leaves the old pair in place.
  AtomicFile sfile(spath.c_str(), 0644 | kKeepFileMode);
  AtomicFile dfile(dpath.c_str(), 0775 | kKeepFileMode);
  if (!sfile.IsOpen() || !dfile.IsOpen() || sfile.Write(text.data(), text.size()) != 0 ||
      dfile.Write(bytes.data(), bytes.size()) != 0) {
    // With no error number recorded EIO is reported, as strerror(0) would describe a success.
    int e = sfile.Error() ? sfile.Error() : dfile.Error();
    *error = "cannot write " + dir + ": " + strerror(e ? e : EIO);
    return -1;
  }
  // Both are complete: now they replace the old ones, both or neither. The old items are kept
  // under a second name until the texts are in place, and put back when the texts cannot be:
  // new items never meet old texts.
  std::string keep;
  struct stat st;
  // When there are no old items, keep stays empty, which later selects removal instead of
  // restoring.
  if (lstat(dpath.c_str(), &st) == 0) {
    keep = dir + "/.dyna." + std::to_string(getpid()) + ".kept";
    // A name left by an earlier process with the same id would make link fail.
    unlink(keep.c_str());
    // A hard link gives the old items a second name without copying them, while dyna itself stays
    // readable until the commit replaces it.
    if (link(dpath.c_str(), keep.c_str()) != 0) {
      *error = "cannot write " + dpath + ": " + strerror(errno);
      return -1;
    }
  }
  if (dfile.Commit() != 0) {
    *error = "cannot write " + dpath + ": " + strerror(errno);
    if (!keep.empty()) unlink(keep.c_str());
    return -1;
  }
  if (sfile.Commit() != 0) {
    *error = "cannot write " + spath + ": " + strerror(errno);
    // Undoes the first commit: the rename puts the old items over the new ones and uses up the
    // kept name, while a form that had none loses its new dyna. The first reason is already in
    // *error, because these calls can change errno.
    const int back = keep.empty() ? unlink(dpath.c_str()) : rename(keep.c_str(), dpath.c_str());
    if (back != 0)
      *error += std::string("; the items of ") + dpath + " could not be put back: " +
                strerror(errno);
    return -1;
  }
  if (!keep.empty()) unlink(keep.c_str());
  return 0;
}

// ---- display texts ----

int ColumnOffset(const char* font, int column) {
  // The offset is the width of that many letters O in the font, so column 3 starts where "OOO"
  // ends. A width that cannot be measured gives 0.
  if (column <= 0) return 0;
  std::string line(static_cast<size_t>(column), 'O');
  int w = PfTextWidth(font, line.c_str(), -1);
  return w < 0 ? 0 : w;
}

namespace {
// Items store an index into these lists, so changing their order would change the masks of saved
// forms. Entry 0 is the empty mask.
const char* const kDateMasks[] = {"", "ДД/ММ/ГГ", "ДД/ММ"};
const char* const kTimeMasks[] = {"", "ЧЧ:ММ:СС", "ЧЧ:ММ", "ЧЧ:ММ:СС.МСК", "ММ:СС.МСК", "АСТРОНОМ"};

// The value 0.0 zero-padded to width with prec decimals, every character but the point
// replaced by letter (UTF-8).
std::string ValuePattern(const dyn_header& h, const char* letter) {
  // Negative values become 0 because printf reads a negative width as left alignment and a
  // negative precision as none given, which means six decimals.
  int width = h.width < 0 ? 0 : h.width, prec = h.prec < 0 ? 0 : h.prec;
  char buf[300];
  // Width 8 with 2 decimals prints "00000.00" and gives "XXXXX.XX". The # flag keeps the point
  // without decimals, so width 4 gives "000." and then "HHH.".
  snprintf(buf, sizeof buf, "%#0*.*f", width, prec, 0.0);
  std::string out;
  for (const char* p = buf; *p; ++p) out += *p == '.' ? std::string(".") : std::string(letter);
  return out;
}
std::string Repeat(const char* letter, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += letter;
  return out;
}
int Width(const dyn_header& h, int most) {
  int w = h.width < 0 ? 0 : h.width;
  return w < most ? w : most;
}
}  // namespace

const char* DateMaskText(int index) {
  // The limit repeats the length of the list and has to grow with it; an index outside gives an
  // empty mask.
  return index >= 0 && index < 3 ? kDateMasks[index] : "";
}
const char* TimeMaskText(int index) {
  return index >= 0 && index < 6 ? kTimeMasks[index] : "";
}

// Returns the text to show and, when pattern is given, a sample string whose length does not
// follow the item's width. Kinds and db_types without a case of their own keep the stored text for
// both.
std::string ItemDisplayText(const dyn_header& h, const std::string& stored, std::string* pattern) {
  std::string text = stored, measure = stored;
  switch (h.dt) {
    case value_dyn: case calc_dyn: case hlim_dyn: case llim_dyn: case hhlim_dyn: case lllim_dyn: {
      const char* letter = h.dt == value_dyn ? "X" : h.dt == calc_dyn ? "c" : h.dt == hlim_dyn ? "h"
                         : h.dt == llim_dyn ? "l" : h.dt == hhlim_dyn ? "H" : "L";
      if (h.db_type == 1) {
        text = ValuePattern(h, letter);
        measure = Repeat("O", 12);
      } else if (h.db_type == 2) {
        text = Repeat("S", Width(h, 10));
        measure = Repeat("O", 10);
      } else if (h.db_type == 4) {
        measure = Repeat("O", 9);
      }
      break;
    }
    case hvalue_dyn:
      if (h.db_type == 1) {
        // The spaces stay even when a mask is empty: dMask 0, tMask 2 and width 3 without decimals
        // give " ЧЧ:ММ ии.".
        text = std::string(DateMaskText(h.dMask)) + " " + TimeMaskText(h.tMask) + " " +
               ValuePattern(h, "и");
        measure = Repeat("и", 6);
      } else if (h.db_type == 2) {
        text = std::string(DateMaskText(h.dMask)) + " " + TimeMaskText(h.tMask) + " " +
               Repeat("и", Width(h, 6));
        measure = Repeat("h", 6);
      } else if (h.db_type == 4) {
        measure = Repeat("H", 9);
      }
      break;
    case desc_dyn:
      text = Repeat("O", Width(h, 80));
      measure = Repeat("O", 78);
      break;
    case units_dyn:
      text = Repeat("U", Width(h, 10));
      measure = Repeat("U", 10);
      break;
    default:
      break;
  }
  if (pattern) *pattern = measure;
  return text;
}

// buf must hold at least 20 bytes. A call takes at most 19 characters, and the rest of a longer
// line comes with the next call.
bool ReadPictureLine(FILE* f, char* buf) {
  if (!fgets(buf, 20, f)) return false;
  // Without a line end strcspn gives the full length, and the zero falls on the terminator already
  // there.
  buf[strcspn(buf, "\r\n")] = 0;
  return true;
}

bool PictureLineBegins(const char* line, const char* prefix) {
  return strncmp(line, prefix, strlen(prefix)) == 0;
}
