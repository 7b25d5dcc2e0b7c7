// Report forms described as text: what the demo installs, made into a form by the writer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "report/form/form.h"

namespace {

// Builds a ReportForm from a text of one directive per line. An item's place, column limit and
// pixel offset are worked out from the header as it stands at that line, so font, lines, length
// and pages have to come before the items that depend on them. An entry belongs to the last item
// read, which must be a calculation, and its ref finds items already read. The first refused line
// ends the parse with its number in the error.
const std::map<std::string, int32_t>& Kinds() {
  static const std::map<std::string, int32_t> kinds = {
      {"value", value_dyn},   {"desc", desc_dyn},      {"units", units_dyn},
      {"time", time_dyn},     {"history", hvalue_dyn}, {"multitext", text_dyn},
      {"text", string_dyn},   {"group", group_dyn},    {"calc", calc_dyn},
      {"page", page_dyn},     {"hlim", hlim_dyn},      {"llim", llim_dyn},
      {"hhlim", hhlim_dyn},   {"lllim", lllim_dyn},    {"stamp", stvalue_dyn}};
  return kinds;
}


// Gives back false so that a caller can record the reason and clear its ok flag in one statement.
// Lines count from 1, blank and comment lines included.
bool Fail(std::string* error, int line, const std::string& why) {
  *error = "line " + std::to_string(line) + ": " + why;
  return false;
}

// Resolves "<band><page>:<line>" to a line number of the form.
bool ParsePlace(const FormHeader& h, const std::string& place, int16_t* y) {
  char band = place.empty() ? 0 : place[0];
  int page = -1, j = -1;
  // An empty place has band 0, which keeps the pointer on the terminator instead of past it;
  // sscanf then finds no numbers.
  if (sscanf(place.c_str() + (band ? 1 : 0), "%d:%d", &page, &j) != 2) return false;
  if (page < 0 || page > h.NUM_PAGE || j < 0) return false;
  int line;
  // Each band is held to its own height: with 66 body lines b0:66 is refused, or it would land on
  // the first body line of page 1.
  if (band == 'b' && j < h.REPORT_PAGE) line = BodyLine(h, page, j);
  else if (band == 't' && j < h.Title_lines) line = TitleLine(h, page, j);
  else if (band == 's' && j < h.Subtitle_lines) line = SubtitleLine(h, page, j);
  else return false;
  *y = static_cast<int16_t>(line);
  return true;
}

}  // namespace

// Returns 0 and moves the form into *out, or -1 with *error set and *out untouched. An empty text
// succeeds and gives the default header without items.
int ParseFormDescription(const std::string& text, ReportForm* out, std::string* error) {
  ReportForm form;
  FormHeader& h = form.header;
  std::istringstream in(text);
  std::string raw;
  int n = 0;
  bool ok = true;
  while (ok && std::getline(in, raw)) {
    ++n;
    // A '#' starts a comment only before the first quote. Without a quote find gives npos, larger
    // than any position, so the comment is cut; once a quote has come first, the whole line is
    // kept.
    if (size_t hash = raw.find('#'); hash != std::string::npos && raw.find('"') > hash)
      raw.resize(hash);
    std::vector<std::string> w = StringWords(raw);
    if (w.empty()) continue;
    const std::string& what = w[0];
    // A wrong word count or too long a name fails this condition and falls through to the last
    // branch, which refuses the line.
    if (what == "font" && w.size() == 2 && w[1].size() <= static_cast<size_t>(kFontNameMax)) {
      snprintf(h.Font, sizeof h.Font, "%s", w[1].c_str());
    } else if (what == "lines" && w.size() == 4) {
      h.Title_lines = static_cast<int16_t>(atoi(w[1].c_str()));
      h.REPORT_PAGE = static_cast<int16_t>(atoi(w[2].c_str()));
      h.Subtitle_lines = static_cast<int16_t>(atoi(w[3].c_str()));
      if (h.REPORT_PAGE < 1 || h.Title_lines < 0 || h.Subtitle_lines < 0 ||
          h.Title_lines + h.REPORT_PAGE + h.Subtitle_lines > kMaxFormLines)
        ok = Fail(error, n, "a page holds 1 to 100 lines");
    } else if (what == "length" && w.size() == 2) {
      h.LEN_STRING = atoi(w[1].c_str());
      if (h.LEN_STRING < 1 || h.LEN_STRING > kMaxLenString) ok = Fail(error, n, "length 1 to 128");
    } else if (what == "pages" && w.size() == 2) {
      int pages = atoi(w[1].c_str());
      if (pages < 1 || pages > MaxPage) ok = Fail(error, n, "pages 1 to 100");
      // The header keeps the index of the last page, not the count: "pages 3" stores 2.
      h.NUM_PAGE = static_cast<int16_t>(pages - 1);
    } else if (what == "item" && w.size() >= 3) {
      auto kind = Kinds().find(w[1]);
      if (kind == Kinds().end()) {
        ok = Fail(error, n, "unknown item kind " + w[1]);
        break;
      }
      FormItem item;
      dyn_header& d = item.head;
      d.dt = kind->second;
      // Values for keys the line leaves out. No item key sets the six time fields, so they stay
      // 255.
      d.db_type = 1;
      d.index = -1;
      snprintf(d.tag, sizeof d.tag, "-1");
      d.sSec = d.sMin = d.sHour = d.sDay = d.sMon = d.sYear = 255;
      d.period = 1;
      if (!ParsePlace(h, w[2], &d.y)) {
        ok = Fail(error, n, "no such line " + w[2]);
        break;
      }
      std::string given;
      for (size_t i = 3; ok && i < w.size(); ++i) {
        size_t eq = w[i].find('=');
        // A word without '=' becomes a key with an empty value, since substr(0, npos) takes it
        // whole; a number read from it is 0.
        std::string key = w[i].substr(0, eq), value = eq == std::string::npos ? "" : w[i].substr(eq + 1);
        long v = atol(value.c_str());
        if (key == "col") d.column = static_cast<uint8_t>(v);
        else if (key == "group" || key == "point") {
          // Names are kept in CP866 as the database has them. A name longer than its field
          // names no point: cut, it would name another one, whose values the report would show.
          char* field = key == "group" ? d.group : d.tag;
          // field may point at either array, and the size passed below is that of tag, so the two
          // must be equally long.
          static_assert(sizeof d.group == sizeof d.tag);
          if (unc_to_cp866(value.c_str(), field, sizeof d.tag) < 0) {
            ok = Fail(error, n, key + " name longer than " + std::to_string(sizeof d.tag - 1) +
                                    " characters");
            break;
          }
        }
        else if (key == "type") d.db_type = static_cast<int16_t>(v);
        else if (key == "width") d.width = static_cast<int8_t>(v);
        else if (key == "prec") d.prec = static_cast<int8_t>(v);
        else if (key == "subtyp") d.subtyp = static_cast<int16_t>(v);
        else if (key == "samples") d.dimSamp = static_cast<int32_t>(v);
        else if (key == "interval") d.interval = static_cast<int32_t>(v);
        else if (key == "period") d.period = static_cast<int32_t>(v);
        else if (key == "sampling") d.typSampl = static_cast<uint8_t>(v);
        else if (key == "history") d.typHist = static_cast<uint8_t>(v);
        else if (key == "index") d.index = static_cast<int16_t>(v);
        else if (key == "date") d.dMask = static_cast<uint8_t>(v);
        else if (key == "time") d.tMask = static_cast<uint8_t>(v);
        else if (key == "text") given = value;
        else ok = Fail(error, n, "unknown key " + key);
      }
      // The breaks above leave only the key loop; this one ends the parse before a half-filled
      // item is added.
      if (!ok) break;
      // With a length of 128 the columns run from 1 to 127.
      if (d.column < 1 || d.column >= h.LEN_STRING) {
        ok = Fail(error, n, "column outside the line");
        break;
      }
      if (d.dt == time_dyn) {
        // Date and time formats of a date/time item are bytes 16 and 17.
        uint8_t formats[2] = {d.dMask, d.tMask};
        // The two bytes overlay subtyp, so a subtyp key on a time item is lost. With date=1 time=2
        // and no text, the item reads "ДД/ММ/ГГ ЧЧ:ММ".
        memcpy(&d.subtyp, formats, 2);
        if (given.empty()) given = std::string(DateMaskText(d.dMask)) + " " + TimeMaskText(d.tMask);
      }
      // ItemDisplayText hands a page item's text back unchanged, so its default has to be set
      // here.
      if (d.dt == page_dyn && given.empty()) given = "СТРН 0001";
      d.x = static_cast<int16_t>(ColumnOffset(h.Font, d.column));
      item.text = ItemDisplayText(d, given, nullptr);
      form.items.push_back(std::move(item));
    } else if (what == "entry" && w.size() >= 2) {
      if (form.items.empty() || form.items.back().head.dt != calc_dyn) {
        ok = Fail(error, n, "an entry follows no calculation item");
        break;
      }
      FormItem& calc = form.items.back();
      // ReadForm stops at a calculation with more entries than this, so the same limit is kept
      // here.
      if (calc.entries.size() >= static_cast<size_t>(kMaxCalcEntries)) {
        ok = Fail(error, n, "more than 100 entries");
        break;
      }
      calc_entry e{};
      e.cop = static_cast<uint8_t>(atoi(w[1].c_str()));
      for (size_t i = 2; ok && i < w.size(); ++i) {
        size_t eq = w[i].find('=');
        std::string key = w[i].substr(0, eq), value = eq == std::string::npos ? "" : w[i].substr(eq + 1);
        if (key == "ref") {
          size_t slash = value.find('/');
          const FormItem* ref = nullptr;
          // The scan goes on after a match, so of two items with the same group and point the
          // later one is used. A value without a slash matches nothing, and a calculation cannot
          // refer to itself.
          for (const FormItem& it : form.items)
            if (&it != &calc && value.substr(0, slash) == it.head.group &&
                slash != std::string::npos && value.substr(slash + 1) == it.head.tag)
              ref = &it;
          if (!ref) {
            ok = Fail(error, n, "no item of " + value);
            break;
          }
          // Operand: db_type, dt, index, spare, column (byte 10), line.
          e.operand[0] = static_cast<uint8_t>(ref->head.db_type);
          e.operand[1] = static_cast<uint8_t>(ref->head.dt);
          memcpy(e.operand + 2, &ref->head.index, 2);
          memcpy(e.operand + 4, &ref->head.spare, 2);
          e.operand[6] = ref->head.column;
          memcpy(e.operand + 8, &ref->head.y, 2);
        } else if (key == "value") {
          float f = static_cast<float>(atof(value.c_str()));
          memcpy(e.operand, &f, 4);
        } else if (key == "number") {
          // The operand bytes are shared: value fills 0 to 3 and number 6 and 7, so those two can
          // stand in one entry, but either one after a ref overwrites part of it.
          int16_t k = static_cast<int16_t>(atoi(value.c_str()));
          memcpy(e.operand + 6, &k, 2);
        } else if (key == "text") {
          char stored[64];
          unc_to_cp866(value.c_str(), stored, sizeof stored);
          stored[sizeof e.text - 1] = 0;  // 31 characters at most
          memcpy(e.text, stored, sizeof e.text);
        } else {
          ok = Fail(error, n, "unknown key " + key);
        }
      }
      calc.entries.push_back(e);
      // DynRecordSize works from head.count, not from the vector, so the two are kept equal after
      // each entry.
      calc.head.count = static_cast<int16_t>(calc.entries.size());
    } else {
      ok = Fail(error, n, "cannot read \"" + raw + "\"");
    }
  }
  if (!ok) return -1;
  *out = std::move(form);
  return 0;
}
