// DbForge's record table at its fullest: a group of 786 numeric records (as many as a group
// holds of one type) shown through a layout of 30 columns, against the server. The table's
// build and first paint, and a sort by one column (a double click on its header).
// Targets: the table built and shown within 1 s; a column sort within 200 ms (medians).
// Exits 1 when missed.
//
//   dbforge_bench [sorts]   (default 11)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "dbtools/DbForge/table.h"
#include "dbtools/DbForge/tools/forge_fixture.h"
#include "platform/gui/testing.h"
#include "bench/bench_timing.h"

namespace {

constexpr int kRecords = 786;
using bench::Clock;
using bench::Median;
using bench::Ms;

// 30 columns: every numeric field the form shows, some twice in another kind.
const char* const kLayout =
    "20,170,40,T,40,Описание\n32,170,65,T,10,Единицы\n1,170,90,F,0,0,Значение\n"
    "17,170,115,C,AlarmLevel.dial,12,Уровень тревоги\n18,170,140,H,0,FFFF,Код тревоги\n"
    "16,170,165,c,Цвет\n14,170,190,B,Архив\n15,380,190,B,Быстрый архив\n"
    "10,170,215,R,10,Тревоги запрещены\n18,170,240,N,0,65535,Код (дес.)\n"
    "30,170,265,F,0,0,Сырое значение\n42,170,290,F,0,0,Гистерезис\n37,170,315,F,0,0,Зона\n"
    "10,170,340,U,Флаги\n11,170,365,B,Тревога\n12,170,390,B,Не квитирована\nEND\n"
    "33,170,40,F,0,0,Сырой минимум\n34,170,65,F,0,0,Сырой максимум\n"
    "35,170,90,F,-100000,100000,Инж. минимум\n36,170,115,F,-100000,100000,Инж. максимум\n"
    "38,170,140,F,0,0,Авар. верхний\n39,170,165,F,0,0,Верхний предел\n"
    "40,170,190,F,0,0,Нижний предел\n41,170,215,F,0,0,Авар. нижний\n"
    "43,170,240,D,Precision.dial,4,Точность\n31,170,265,C,ConvMode.dial,20,Преобразование\n"
    "44,170,290,N,0,0,Зона архива\n19,170,315,B,Недостоверно\nEND\n"
    "21,170,40,I,Сервер ввода-вывода\n31,170,65,N,0,0,Режим\nEND\n";

}  // namespace

int main(int argc, char** argv) {
  int sorts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  if (PtInit("DbForge") != 0) return 2;
  dovrel::test::TempDir tree;
  std::string plant = tree / "plant.txt", text = "group BIG\n";
  for (int r = 0; r < kRecords; ++r)
    text += "N P" + std::to_string(r) + " desc=\"Point " + std::to_string(r * 7919 % 1000) +
            "\" value=" + std::to_string(r % 97) + " units=bar eu=0,1000 prec=2 code=" +
            std::to_string(r * 31 % 500) + "\n";
  dovrel::test::WriteFile(plant, text);
  ForgeFixture forge;
  std::string problem = forge.Open(DOVREL_SOURCE_DIR, nullptr, plant);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 2;
  }
  std::string layout(std::string(kLayout).size() + 1, '\0');
  unc_to_cp866(kLayout, layout.data(), static_cast<int>(layout.size()));
  layout.resize(std::strlen(layout.c_str()));
  dovrel::test::WriteFile(forge.root() + "/work/Dial/DbForge/Numeric.dat", layout);
  ForgeFixture::Select(FindListItem("BIG", 1, nullptr));
  nEditPane = DBF_PANE_TABLE;

  std::vector<double> builds;
  for (int i = 0; i < 3; ++i) {
    auto t0 = Clock::now();
    DisplayPictureTable(1);
    PtFlush();
    PtTestWait(0);
    builds.push_back(Ms(t0, Clock::now()));
  }
  if (CntPoint != kRecords || ColumnPosition.size() != 30) {
    std::fprintf(stderr, "table of %d rows and %zu columns\n", CntPoint, ColumnPosition.size());
    return 2;
  }
  std::vector<double> sortMs;
  for (int s = 0; s < sorts; ++s) {
    int column = s % 3 == 0 ? 0 : s % 3 == 1 ? 2 : 4;  // a text, a real, a hexadecimal column
    auto t0 = Clock::now();
    sort(column);
    PtFlush();
    PtTestWait(0);
    sortMs.push_back(Ms(t0, Clock::now()));
  }
  double build = Median(builds), sorted = Median(sortMs);
  std::printf("table of %d records x %zu columns: built and shown %.1f ms (target 1000)\n",
              CntPoint, ColumnPosition.size(), build);
  std::printf("column sort: %.1f ms (target 200)\n", sorted);
  forge.Close();
  return build <= 1000 && sorted <= 200 ? 0 : 1;
}
