// Renders a PtDvlList of the demo plant's records (demo/plant.txt) to the PNG file given as the
// last argument: one row per record, its state shown by the colours of its cells as the alarm
// and data tables show them. With --font <name> the window is first scaled to that font, as a
// program configured for it in font.cfg does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gui/testing.h"
#include "suite/dvlfont.h"
#include "suite/dvllist.h"

namespace {

// These values index kPositions, kTitles and the values array in main alike, so all four must keep
// the same order; kColumns stays last because it serves as the count and as the row stride of the
// cell array.
enum Column { kGroup, kName, kType, kDesc, kValue, kUnits, kState, kColumns };
// First and last pixel of each column within the list, both inclusive: {80, 179} is 100 pixels
// wide.
const PtListColumn_t kPositions[kColumns] = {{0, 79},    {80, 179},  {180, 209}, {210, 419},
                                             {420, 569}, {570, 619}, {620, 719}};
const char* const kTitles[kColumns] = {"Group", "Record", "", "Description", "Value", "Units",
                                       "State"};

struct Record {
  std::string group, letter, name, desc, value, units, state;
  // -1 means Classify chose no colour; main passes it on to the cell as it is.
  int32_t colour = -1, fill = -1;
};

// The value of " key=" in a record line: up to the next blank, or between quotes.
std::string Field(const std::string& line, const char* key) {
  // The blank before and the '=' after make the match exact: " state=" does not hit " states=",
  // and both keys occur on logical records.
  std::string k = std::string(" ") + key + "=";
  size_t at = line.find(k);
  if (at == std::string::npos) return "";
  size_t from = at + k.size();
  if (from < line.size() && line[from] == '"') {
    size_t close = line.find('"', from + 1);
    // Without a closing quote the value runs to the end of the line.
    return line.substr(from + 1, close == std::string::npos ? std::string::npos : close - from - 1);
  }
  // For the last field on the line the search gives npos; the length is then still huge and substr
  // cuts it at the end.
  return line.substr(from, line.find_first_of(" \t", from) - from);
}

// Empty pieces are kept, so "a,,b" gives three texts and an empty string gives one empty text, not
// none.
std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  size_t from = 0;
  while (from <= s.size()) {
    size_t comma = s.find(',', from);
    if (comma == std::string::npos) comma = s.size();
    out.push_back(s.substr(from, comma - from));
    from = comma + 1;
  }
  return out;
}

// The record's state and colours: numeric values against their limits (high-high, high, low,
// low-low), logical states against their alarm states.
void Classify(Record* r, const std::string& line) {
  if (r->letter == "N") {
    std::vector<std::string> limits = Split(Field(line, "limits"));
    double v = std::atof(r->value.c_str());
    r->state = "NORMAL";
    r->fill = 0xC8F0C8;
    // With the outer limits equal, every value would meet one of the tests below, so such a
    // record, like one without four limits, stays NORMAL.
    if (limits.size() == 4 && limits[0] != limits[3]) {
      double hh = std::atof(limits[0].c_str()), h = std::atof(limits[1].c_str());
      double l = std::atof(limits[2].c_str()), ll = std::atof(limits[3].c_str());
      // The outer limits are tested first, since a value past them is normally past the inner ones
      // too. Limits count as reached when equalled: with 90,80,20,10 a value of 90 is HIHI, 80 is
      // HIGH, 50 stays NORMAL and 10 is LOLO.
      if (v >= hh || v <= ll) r->state = v >= hh ? "HIHI" : "LOLO", r->fill = 0xE00000, r->colour = 0xFFFFFF;
      else if (v >= h || v <= l) r->state = v >= h ? "HIGH" : "LOW", r->fill = 0xFFD000;
    }
  } else if (r->letter == "L") {
    std::vector<std::string> states = Split(Field(line, "states"));
    int s = std::atoi(Field(line, "state").c_str());
    // A state number without a name is shown as the number: 5 with two names gives "5".
    r->value = s >= 0 && s < (int)states.size() ? states[s] : std::to_string(s);
    std::string alarm = Field(line, "alarm");
    bool in_alarm = false;
    // An empty alarm list still splits into one empty text, which atoi reads as 0; the check keeps
    // state 0 from counting as an alarm then.
    for (const std::string& a : Split(alarm))
      if (!alarm.empty() && std::atoi(a.c_str()) == s) in_alarm = true;
    r->state = in_alarm ? "ALARM" : (s ? "ON" : "OFF");
    r->fill = in_alarm ? 0xE00000 : (s ? 0xC8F0C8 : 0xD8D8D8);
    if (in_alarm) r->colour = 0xFFFFFF;
  } else {
    r->state = "";
    if (r->letter == "S") r->value = Field(line, "text");
  }
}

// A group line applies to the records after it, up to the next group line. A file that cannot be
// opened gives an empty result, which main reports as an error.
std::vector<Record> ReadPlant(const std::string& path) {
  std::vector<Record> out;
  std::ifstream in(path);
  std::string line, group;
  while (std::getline(in, line)) {
    std::istringstream head(line);
    std::string first, name;
    head >> first >> name;
    if (first.empty() || first[0] == '#') continue;
    if (first == "group") {
      group = name;
      continue;
    }
    if (first.size() != 1 || name.empty()) continue;  // I/O server lines and the like
    Record r;
    r.group = group;
    r.letter = first;
    r.name = name;
    r.desc = Field(line, "desc");
    r.value = Field(line, "value");
    r.units = Field(line, "units");
    // Comes after value is filled in, because Classify reads it for numeric records and replaces
    // it for logical and text ones.
    Classify(&r, line);
    out.push_back(r);
  }
  return out;
}

PtWidget_t* Make(PtWidgetClassRef_t cls, PtWidget_t* parent, short x, short y, unsigned short w,
                 unsigned short h) {
  PhPoint_t pos{x, y};
  PhDim_t dim{w, h};
  PtArg_t args[2];
  PtSetArg(&args[0], Pt_ARG_POS, &pos, 0);
  PtSetArg(&args[1], Pt_ARG_DIM, &dim, 0);
  return PtCreateWidget(cls, parent, 2, args);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* output = argv[argc - 1];
  const char* font = nullptr;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--font") == 0) font = argv[++i];

  std::vector<Record> records = ReadPlant(std::string(DOVREL_SOURCE_DIR) + "/demo/plant.txt");
  if (records.empty()) {
    std::fprintf(stderr, "dvllist_screenshot: no records in the demo plant\n");
    return 1;
  }
  // The cells and their texts, kept in place while the list shows them.
  std::vector<std::string> texts(records.size() * kColumns);
  // Sized once and never grown: cells point into texts and items point into cells, so a
  // reallocation would leave dangling pointers. Record 2's value is at 2 * 7 + 4 = 18.
  std::vector<DvlListCell> cells(records.size() * kColumns);
  std::vector<DvlListItem> items(records.size());
  for (size_t r = 0; r < records.size(); ++r) {
    const Record& rec = records[r];
    const std::string values[kColumns] = {rec.group, rec.name, rec.letter, rec.desc,
                                          rec.value, rec.units, rec.state};
    for (int c = 0; c < kColumns; ++c) {
      texts[r * kColumns + c] = values[c];
      bool state = c == kValue || c == kState;
      bool number = c == kValue && rec.letter != "S" && rec.letter != "L";
      unsigned short align = number ? Dvl_CELL_RIGHT : (c == kType || c == kState) ? Dvl_CELL_CENTER : 0;
      cells[r * kColumns + c] = DvlListCell{0, texts[r * kColumns + c].c_str(),
                                            state ? rec.colour : -1, state ? rec.fill : -1, align, 0};
    }
    items[r] = DvlListItem{{}, (unsigned short)kColumns, nullptr, &cells[r * kColumns]};
  }

  PtCreateDvlListClass();
  PtWidget_t* win = Make(PtWindow, Pt_NO_PARENT, 0, 0, 740, 400);
  PtSetResource(win, Pt_ARG_WINDOW_TITLE, "Demo plant records", 0);
  // The column titles, then the list.
  std::vector<PtWidget_t*> titles;
  for (int c = 0; c < kColumns; ++c) {
    // The offset 10 is the list's own x position, so each title stands over its column.
    PtWidget_t* t = Make(PtLabel, win, (short)(10 + kPositions[c].from), 8,
                         (unsigned short)(kPositions[c].to - kPositions[c].from + 1), 18);
    PtSetResource(t, Pt_ARG_TEXT_STRING, kTitles[c], 0);
    PtSetResource(t, Pt_ARG_TEXT_FONT, "TextFont09b", 0);
    titles.push_back(t);
  }
  PtWidget_t* list = Make(PtDvlList, win, 10, 30, 720, 360);
  PtArg_t args[2];
  PtSetArg(&args[0], Pt_ARG_LIST_COLUMN_POS, kPositions, kColumns);
  PtSetArg(&args[1], Pt_ARG_LIST_FONT, "TextFont09", 0);
  PtSetResources(list, 2, args);
  PtSetResource(list, Dvl_ARG_LIST_ITEMS, items.data(), items.size());
  PtSetResource(list, Dvl_ARG_LIST_CURRENT, 4, 0);
  if (font) {
    FontArrangeWindowF(win, font, nullptr);
    // The list's columns and font follow the window's scale, as the programs set them.
    float k = FontGetCoeff(font);
    // At a scale of 1 or less the columns and font set above stay in force.
    if (k > 1) {
      PtListColumn_t scaled[kColumns];
      for (int c = 0; c < kColumns; ++c)
        scaled[c] = PtListColumn_t{(short)(kPositions[c].from * k), (short)(kPositions[c].to * k)};
      // scaled lives just in this block, so the resources are set before it ends.
      PtSetArg(&args[0], Pt_ARG_LIST_COLUMN_POS, scaled, kColumns);
      PtSetArg(&args[1], Pt_ARG_LIST_FONT, font, 0);
      PtSetResources(list, 2, args);
      PtSetResource(list, Dvl_ARG_LIST_ITEMS, items.data(), items.size());
      PtSetResource(list, Dvl_ARG_LIST_CURRENT, 4, 0);
    }
  }
  PtRealizeWidget(win);
  PtTestWait(200);
  int rc = PtTestRender(win, output);
  // The window goes while the texts, cells and items its list shows still exist.
  PtDestroyWidget(win);
  return rc == 0 ? 0 : 1;
}
