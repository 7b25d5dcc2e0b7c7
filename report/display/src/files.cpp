// Text report files: the finished pages read back row by row, each row's item labels placed
// at their columns, written as CP866 text, UTF-8 text or semicolon-separated cells.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "platform/files/files.h"
#include "report/display/reportview.h"
#include "report/display/src/view_internal.h"

namespace {

constexpr int kLine = 128;  // characters of a text line

struct RowLabel {
  std::string text;  // CP866
  rpt_point point;
};

// The item labels of a row, the most recently created first, up to its blank label.
std::vector<RowLabel> RowLabels(int line) {
  std::vector<RowLabel> labels;
  if (!Parent_wdg[line]) return labels;
  for (PtWidget_t* w = PtWidgetChildBack(Parent_wdg[line]); w; w = PtWidgetBrotherBehind(w)) {
    const rpt_point* point = LabelPoint(w);
    if (!point) break;
    labels.push_back({Utf8ToCp866(PtGetString(w, Pt_ARG_TEXT_STRING)), *point});
  }
  return labels;
}

// Writes the report's rows in line order, each row made by line(labels).
template <typename F>
void WriteReport(const char* suffix_format, F line) {
  const std::string whole = ReportFilePath(suffix_format);
  const char* path = whole.c_str();
  std::string content;
  for (int p = 0; p <= NUM_PAGE; ++p)
    ForPageRows(p, [&](int row) { content += line(RowLabels(row)); });
  if (WriteFileAtomic(path, content.data(), content.size()) != 0) {
    const int e = errno;
    printf("CreateReportFile:Error fopen %s\n", path);
    fflush(stdout);
    // Shown, the report stays in its window and the operator is told why there is no file;
    // without a window the run ends with the failure.
    if (DISPL && window) {
      const std::string text = "НЕ УДАЛОСЬ ЗАПИСАТЬ ОТЧЕТ В ФАЙЛ\n" + PathToUtf8(path) + "\n" +
                               strerror(e ? e : EIO);
      PtNotice(window, nullptr, crt_name, nullptr, text.c_str(), "dutchs10b", "&Ok!", nullptr, 0);
      return;
    }
    ViewExit(-1);
    return;
  }
  // Where the report went is told: on the console always, and in a box over the report shown.
  printf("ReportView: report written to %s\n", path);
  fflush(stdout);
  if (DISPL && window) {
    // The path as the system holds it: the installation's directories may be named in UTF-8
    // ("Завод — 1"), a report's name in CP866; each shown whole.
    const std::string text = "ОТЧЕТ ЗАПИСАН В ФАЙЛ\n" + PathToUtf8(path);
    PtNotice(window, nullptr, crt_name, nullptr, text.c_str(), "dutchs10b", "&Ok!", nullptr, 0);
  }
}

// The labels at their columns in a line of 128 blanks; a later label over an earlier one.
std::string Placed(const std::vector<RowLabel>& labels) {
  std::string buf(kLine, ' ');
  for (const RowLabel& l : labels) {
    size_t col = l.point.column;
    for (size_t i = 0; i < l.text.size() && col + i < buf.size(); ++i) buf[col + i] = l.text[i];
  }
  return buf;
}

}  // namespace

std::string ReportFilePath(const char* suffix_format) {
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  char suffix[96];
  snprintf(suffix, sizeof suffix, suffix_format, t.tm_year - 100, t.tm_mon + 1, t.tm_mday,
           t.tm_hour, t.tm_min, t.tm_sec);
  // Whole: a path cut to a buffer would name another file.
  return std::string(ReportFileBase) + suffix;
}

void CreateReportFile866() {
  WriteReport("_866_%d%02d%02d_%02d%02d%02d.txt", [](const std::vector<RowLabel>& labels) {
    return Placed(labels).substr(0, static_cast<size_t>(LEN_STRING)) + "\n";
  });
}

void CreateReportFileUTF8() {
  WriteReport("_UTF8_%d%02d%02d_%02d%02d%02d.txt", [](const std::vector<RowLabel>& labels) {
    return Cp866ToUtf8(Placed(labels).c_str()) + "\n";
  });
}

std::string CsvLine(const CsvCell* cells, int count) {
  if (count <= 0) return {};
  // The cells at the positions the packing gives them, however far they reach to either side
  // of the row: a row is written whole, a cell placed later over an earlier one where they meet.
  struct Cell {
    long at;
    std::string cell;
  };
  std::vector<Cell> placed;
  long p = 0, k = 0;
  for (int i = 0; i < count; ++i) {
    std::string cell = cells[i].text ? cells[i].text : "";
    const long L = static_cast<long>(cell.size());
    const long d = cells[i].point.date_len, t = cells[i].point.time_len;
    if (d > 0 && L >= d) cell[static_cast<size_t>(d - 1)] = ';';
    if (d > 0 && t > 0 && d + t <= L) cell[static_cast<size_t>(d + t - 1)] = ';';
    if (d <= 0 && t > 0 && L >= t) cell[static_cast<size_t>(t - 1)] = ';';
    cell += ';';
    if (i == 0) {
      p = cells[i].point.column;
      k = L;
    } else if (cells[i].point.column < p) {
      p -= L + 1;
    } else {
      p += k + 1;
      k = L + 1;
    }
    placed.push_back({p, std::move(cell)});
  }
  long from = placed[0].at, end = placed[0].at;
  for (const Cell& c : placed) {
    from = std::min(from, c.at);
    end = std::max(end, c.at + static_cast<long>(c.cell.size()));
  }
  // The cell reaching furthest ends in its ';' (a later cell over it ends there too): the line
  // runs up to and including it.
  std::string line(static_cast<size_t>(end - from), ' ');
  for (const Cell& c : placed)
    line.replace(static_cast<size_t>(c.at - from), c.cell.size(), c.cell);
  return line;
}

void CreateReportFileCSV() {
  WriteReport("_CSV_%d%02d%02d_%02d%02d%02d.csv", [](const std::vector<RowLabel>& labels) {
    if (labels.empty()) return std::string(kLine, ' ') + "\n";
    std::vector<CsvCell> cells;
    for (const RowLabel& l : labels) cells.push_back({l.text.c_str(), l.point});
    return Cp866ToUtf8(CsvLine(cells.data(), static_cast<int>(cells.size())).c_str()) + "\r\n";
  });
}
