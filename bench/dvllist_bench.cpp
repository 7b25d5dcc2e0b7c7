// The multi-column list at the size of the alarm list: 6,000 rows of 8 cells in a 1280 x 1024
// window. Measures, as medians:
//   - replacing every item (the resource alone, and with the repaint that follows);
//   - changing one cell and showing it with DvlListUpdatePos (the row's repaint included);
//   - a full repaint of the visible rows, in the same run.
// Targets: replace with repaint under 50 ms; one cell under 1 ms and under 1/50 of the full
// repaint. Exits 1 when a target is missed.
//
//   dvllist_bench [repeats]   (default 201 cell changes, one full repaint per 5 of them, and
//                              20 replacements)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "suite/dvllist.h"

namespace {

constexpr int kRows = 6000;
constexpr int kCells = 8;
constexpr int kWidth = 1280;
constexpr int kHeight = 1024;

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Table {
  std::vector<DvlListCell> cells;
  std::vector<std::string> texts;
  std::vector<DvlListItem> items;
  Table() : cells(kRows * kCells), texts(kRows * kCells), items(kRows) {
    static const char* const kState[] = {"NORMAL", "HIGH", "HIHI", "LOW"};
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCells; ++c) {
        std::string& t = texts[r * kCells + c];
        switch (c) {
          case 0: t = "13.12.26 18:" + std::to_string(10 + r % 50) + ":" + std::to_string(10 + r % 49); break;
          case 1: t = "BOILER"; break;
          case 2: t = "TAG_" + std::to_string(r); break;
          case 3: t = "Boiler outlet water temperature " + std::to_string(r); break;
          case 4: t = std::to_string(80 + r % 40) + "." + std::to_string(r % 10); break;
          case 5: t = "degC"; break;
          case 6: t = kState[r % 4]; break;
          default: t = "UNACK"; break;
        }
        cells[r * kCells + c] = DvlListCell{0, t.c_str(), r % 4 ? 0xFFFFFF : 0, r % 4 ? 0xC00000 : -1,
                                            (unsigned short)(c == 4 ? Dvl_CELL_RIGHT : 0), 0};
      }
      items[r] = DvlListItem{{}, kCells, nullptr, &cells[r * kCells]};
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  int cell_repeats = argc > 1 ? std::max(11, std::atoi(argv[1])) : 201;
  int replace_repeats = std::max(5, cell_repeats / 10);

  PtCreateDvlListClass();
  PhDim_t wd{kWidth, kHeight};
  PtArg_t wa[1];
  PtSetArg(&wa[0], Pt_ARG_DIM, &wd, 0);
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, wa);
  static const PtListColumn_t columns[kCells] = {{0, 139},    {140, 239},  {240, 379},
                                                 {380, 799},  {800, 899},  {900, 979},
                                                 {980, 1099}, {1100, 1259}};
  PhDim_t dim{kWidth, kHeight};
  PtArg_t args[3];
  PtSetArg(&args[0], Pt_ARG_DIM, &dim, 0);
  PtSetArg(&args[1], Pt_ARG_LIST_COLUMN_POS, columns, kCells);
  PtSetArg(&args[2], Pt_ARG_LIST_FONT, "TextFont09", 0);
  PtWidget_t* list = PtCreateWidget(PtDvlList, win, 3, args);
  Table table;
  PtSetResource(list, Dvl_ARG_LIST_ITEMS, table.items.data(), kRows);
  PtRealizeWidget(win);
  PtTestWait(200);
  int row_height = PtGenListFirstItem(list)->size.h;
  int visible = kHeight / row_height;

  // Replacing every item.
  std::vector<double> replace, replace_shown;
  for (int i = 0; i < replace_repeats; ++i) {
    auto t0 = Clock::now();
    PtSetResource(list, Dvl_ARG_LIST_ITEMS, table.items.data(), kRows);
    auto t1 = Clock::now();
    PtFlush();
    auto t2 = Clock::now();
    replace.push_back(Ms(t1 - t0));
    replace_shown.push_back(Ms(t2 - t0));
  }

  // Full repaints of the visible rows, and one cell changed in place with its row redrawn,
  // row after row of the visible ones; taken in turns so that both meet the same load.
  std::vector<double> full, cell;
  int redrawn_elsewhere = 0;
  for (int i = 0; i < cell_repeats; ++i) {
    if (i % 5 == 0) {
      auto t0 = Clock::now();
      PtDamageWidget(list);
      PtFlush();
      full.push_back(Ms(Clock::now() - t0));
    }
    int row = i % visible;
    DvlListCell& c = table.cells[row * kCells + 4];
    for (int r = 0; r < visible; ++r) table.cells[r * kCells].drawn = 0;
    auto t0 = Clock::now();
    c.fill = (i & 1) ? 0x00A000 : 0xA00000;
    DvlListUpdatePos(list, row);
    PtFlush();
    cell.push_back(Ms(Clock::now() - t0));
    for (int r = 0; r < visible; ++r)
      if (r != row && table.cells[r * kCells].drawn) ++redrawn_elsewhere;
  }

  double m_replace = Median(replace), m_shown = Median(replace_shown);
  double m_full = Median(full), m_cell = Median(cell);
  std::printf("rows %d x %d cells, %d visible rows of %d px\n", kRows, kCells, visible, row_height);
  std::printf("replace all items:            %8.3f ms (with repaint %8.3f ms)\n", m_replace, m_shown);
  std::printf("full repaint of visible rows: %8.3f ms\n", m_full);
  std::printf("one cell + DvlListUpdatePos:  %8.3f ms (1/%.0f of the full repaint)\n", m_cell,
              m_cell > 0 ? m_full / m_cell : 0.0);
  bool ok = true;
  if (m_shown >= 50) ok = false, std::printf("MISSED: replacing takes 50 ms or more\n");
  if (m_cell >= 1) ok = false, std::printf("MISSED: one cell takes 1 ms or more\n");
  if (m_cell * 50 >= m_full) ok = false, std::printf("MISSED: one cell is not under 1/50 of a full repaint\n");
  if (redrawn_elsewhere) ok = false, std::printf("MISSED: other rows were redrawn %d times\n", redrawn_elsewhere);
  PtDestroyWidget(win);
  return ok ? 0 : 1;
}
