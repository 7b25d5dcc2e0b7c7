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

constexpr int kLine = 128;      // characters of a text line buffer
constexpr int kCsvLine = 256;   // characters of a CSV line buffer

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
    char cp[kLine + 1];
    unc_to_cp866(PtGetString(w, Pt_ARG_TEXT_STRING), cp, sizeof cp);
    labels.push_back({cp, *point});
  }
  return labels;
}

// Writes the report's rows in line order, each row made by line(labels).
template <typename F>
void WriteReport(const char* suffix_format, F line) {
  char path[256];
  ReportFilePath(suffix_format, path, sizeof path);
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
      const std::string text = "НЕ УДАЛОСЬ ЗАПИСАТЬ ОТЧЕТ В ФАЙЛ\n" + Cp866ToUtf8(path) + "\n" +
                               strerror(e ? e : EIO);
      PtNotice(window, nullptr, crt_name, nullptr, text.c_str(), "dutchs10b", "&Ok!", nullptr, 0);
      return;
    }
    ViewExit(-1);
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

std::string ToUtf8(const std::string& cp, int size) {
  std::vector<char> out(static_cast<size_t>(size) + 1);
  cp866_to_unc(cp.c_str(), out.data(), static_cast<int>(out.size()));
  return out.data();
}

}  // namespace

void ReportFilePath(const char* suffix_format, char* out, int size) {
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  char suffix[96];
  snprintf(suffix, sizeof suffix, suffix_format, t.tm_year - 100, t.tm_mon + 1, t.tm_mday,
           t.tm_hour, t.tm_min, t.tm_sec);
  // A longer path is cut to the buffer.
  std::string path = std::string(ReportFileBase) + suffix;
  size_t n = std::min(path.size(), static_cast<size_t>(size - 1));
  memcpy(out, path.data(), n);
  out[n] = 0;
}

void CreateReportFile866() {
  WriteReport("_866_%d%02d%02d_%02d%02d%02d.txt", [](const std::vector<RowLabel>& labels) {
    return Placed(labels).substr(0, static_cast<size_t>(LEN_STRING)) + "\n";
  });
}

void CreateReportFileUTF8() {
  WriteReport("_UTF8_%d%02d%02d_%02d%02d%02d.txt", [](const std::vector<RowLabel>& labels) {
    return ToUtf8(Placed(labels), 2 * kLine) + "\n";
  });
}

int CsvLine(const CsvCell* cells, int count, char* out, int size) {
  char buf[kCsvLine];
  memset(buf, ' ', sizeof buf);
  int p = 0, f = 0, k = 0, last = -1;
  for (int i = 0; i < count; ++i) {
    std::string cell = cells[i].text;
    const int L = static_cast<int>(cell.size());
    const int d = cells[i].point.date_len, t = cells[i].point.time_len;
    if (d > 0 && L >= d) cell[static_cast<size_t>(d - 1)] = ';';
    if (d > 0 && t > 0 && d + t <= L) cell[static_cast<size_t>(d + t - 1)] = ';';
    if (d <= 0 && t > 0 && L >= t) cell[static_cast<size_t>(t - 1)] = ';';
    cell += ';';
    if (i == 0) {
      p = f = cells[i].point.column;
      k = L;
    } else if (cells[i].point.column < p) {
      p -= L + 1;
    } else {
      p += k + 1;
      k = L + 1;
    }
    // A cell never leaves the buffer: it starts at the buffer's start at the earliest and is
    // cut at its end.
    if (p < 0) p = 0;
    for (int j = 0; j < L + 1 && p + j < kCsvLine; ++j) {
      buf[p + j] = cell[static_cast<size_t>(j)];
      if (cell[static_cast<size_t>(j)] == ';' && p + j > last) last = p + j;
    }
  }
  int from = p < f ? p : f;
  int n = count > 0 && last >= from ? last - from + 1 : 0;
  if (n > size - 1) n = size - 1;
  memcpy(out, buf + from, static_cast<size_t>(n));
  out[n] = 0;
  return n;
}

void CreateReportFileCSV() {
  WriteReport("_CSV_%d%02d%02d_%02d%02d%02d.csv", [](const std::vector<RowLabel>& labels) {
    if (labels.empty()) return std::string(kLine, ' ') + "\n";
    std::vector<CsvCell> cells;
    for (const RowLabel& l : labels) cells.push_back({l.text.c_str(), l.point});
    char line[kCsvLine + 1];
    CsvLine(cells.data(), static_cast<int>(cells.size()), line, sizeof line);
    std::string utf = ToUtf8(line, kCsvLine);
    if (utf.size() > kLine) return utf.substr(0, kLine) + "\n";
    return utf + "\r\n";
  });
}
