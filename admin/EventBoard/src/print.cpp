// EventBoard's printout: the day's events read afresh forwards from the start of the hour range,
// pages of a number of event lines under a header line and a blank line, printed on the default
// printer in a chosen font; and the print window that sets lines per page and font.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "admin/EventBoard/eventboard.h"
#include "client/alevformat.h"
#include "client/codepage.h"
#include "client/histread.h"
#include "client/msgtext.h"
#include "platform/gui/draw.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/print.h"
#include "suite/dvlapp.h"
#include "suite/dvlfont.h"
#include "suite/dvlwindow.h"

int NumberofLines = 35;
char GszFontPattern[13] = "helv24";

namespace {

constexpr int kTextTotal = 29370, kTextPages = 29371, kTextPage = 29372, kTextTooMany = 29358;
constexpr int kTextNotPrinted = 29366, kTextPrintCut = 29369;
constexpr int kLineColumns = 322;
const char* kFonts[] = {"helv24",  "helv24i", "helv24b", "helv24bi",
                                  "helv18",  "helv18i", "helv18b", "helv18bi"};

// Characters of a UTF-8 text.
int Chars(const std::string& s) {
  int n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Adds a segment at a column of a line being made (its text padded with blanks up to there).
// A segment that would not fit the line's text, with its terminator, is left out, so that the
// offsets stay inside the text.
void AddSegment(AlmMsgPieces* line, std::string* text, int* columns, int* count, int column,
                const std::string& segment) {
  const size_t pad = column > *columns ? size_t(column - *columns) : 0;
  if (*count >= 10 || text->size() + pad + segment.size() >= sizeof line->text) return;
  while (*columns < column) {
    *text += ' ';
    ++*columns;
  }
  int n = *count;
  line->startColumn[n] = column;
  line->startByte[n] = int(text->size());
  line->chars[n] = Chars(segment);
  line->bytes[n] = int(segment.size());
  line->inUse[n] = 1;
  *text += segment;
  *columns += Chars(segment);
  ++*count;
}

// The text of segment s of a line: its offsets kept inside the line's text.
std::string SegmentText(const AlmMsgPieces& line, int s) {
  const size_t length = strnlen(line.text, sizeof line.text);
  if (line.startByte[s] < 0 || size_t(line.startByte[s]) >= length || line.bytes[s] <= 0)
    return std::string();
  return std::string(line.text + line.startByte[s],
                     std::min(size_t(line.bytes[s]), length - size_t(line.startByte[s])));
}

// The font's size and the width of one of its characters.
void FontMetrics(const char* font, int* size, int* width) {
  *size = 12;
  FontGetSize(font, size);
  if (*size <= 0) *size = 12;
  PhRect_t e{};
  PhPoint_t at{0, 0};
  *width = PgExtentText(&e, &at, font, "M", 1) ? e.lr.x - e.ul.x + 1 : *size * 2 / 3;
  if (*width <= 0) *width = 1;
}

}  // namespace

AlmMsgPieces* ConstructD(time_t start, int total, int pages, int page) {
  static AlmMsgPieces line;
  std::memset(&line, 0, sizeof line);
  std::string text;
  int columns = 0, count = 0;
  if (start == 0 && total == 0 && pages == 0 && page == 0) {
    AddSegment(&line, &text, &columns, &count, 0, " ");
    text.append(kLineColumns - 1, ' ');
  } else {
    // The date the way the suite writes dates, not the English weekday and month of ctime.
    char when[32];
    struct tm local;
    localtime_r(&start, &local);
    std::strftime(when, sizeof when, "%d.%m.%Y %H:%M:%S", &local);
    AddSegment(&line, &text, &columns, &count, 0, when);
    const int numbers[3] = {total, pages, page};
    const int texts[3] = {kTextTotal, kTextPages, kTextPage};
    for (int i = 0; i < 3; ++i) {
      char number[16];
      std::snprintf(number, sizeof number, "  %d", numbers[i]);
      AddSegment(&line, &text, &columns, &count, columns + (i == 0 ? 3 : 5),
                 Cp866ToUtf8(GetMsg(texts[i], nullptr)) + number);
    }
  }
  std::snprintf(line.text, sizeof line.text, "%s", text.c_str());
  return &line;
}

AlmMsgPieces* EventPrintLine(AlarmEventRecord* event, const char* server) {
  static AlmMsgPieces line;
  std::memset(&line, 0, sizeof line);
  const char* text = event ? ConstructAlmMsg(event, server) : nullptr;
  size_t length = text ? strnlen(text, sizeof line.text - 1) : 0;
  while (length > 0 && text[length - 1] == ' ') --length;
  // Whole characters only (the line's room holds every line the builder makes).
  while (length > 0 && length < std::strlen(text) && (uint8_t(text[length]) & 0xC0) == 0x80)
    --length;
  if (length == 0) return &line;
  std::memcpy(line.text, text, length);
  line.startColumn[0] = 0;
  line.startByte[0] = 0;
  line.chars[0] = Chars(std::string(text, length));
  line.bytes[0] = int(length);
  line.inUse[0] = 1;
  return &line;
}

std::string PrintFont(const char* chosen) {
  const char* digits = chosen ? std::strpbrk(chosen, "0123456789") : nullptr;
  return std::string("cour") + (digits ? digits : "12");
}

std::vector<PrintLabel> PageLayout(const AlmMsgPieces* lines, int count, const char* font) {
  // Columns are character cells of a fixed-pitch font: the lines keep their columns.
  const std::string fixed = PrintFont(font);
  int size = 0, w = 0;
  FontMetrics(fixed.c_str(), &size, &w);
  int lineHeight = size * 13 / 10;
  std::vector<PrintLabel> labels;
  for (int l = 0; l < count; ++l) {
    int start[10];
    for (int s = 0; s < 10; ++s) start[s] = std::clamp(lines[l].startColumn[s], 0, kLineColumns);
    for (int s = 0; s < 10; ++s) {
      const AlmMsgPieces& line = lines[l];
      if (!line.inUse[s]) continue;
      std::string text = SegmentText(line, s);
      if (text.empty()) continue;
      PrintLabel label{start[s] * w, l * lineHeight, 0, lineHeight, text};
      PhRect_t e{};
      PhPoint_t at{0, 0};
      int extent = PgExtentText(&e, &at, fixed.c_str(), text.c_str(), int(text.size()))
                       ? e.lr.x - e.ul.x + 1
                       : Chars(text) * w;
      bool next = s + 1 < 10 && line.inUse[s + 1];
      if (next) {
        // A segment wider than the room to the next one pushes the next one on.
        label.width = start[s + 1] * w - label.x;
        if (extent > label.width - w) {
          label.width = extent;
          start[s + 1] = start[s] + (extent + w - 1) / w + 1;
        }
      } else {
        label.width = std::max(extent, Chars(text) * w);
      }
      labels.push_back(label);
    }
  }
  return labels;
}

PhDim_t PageSource(const std::vector<PrintLabel>& labels, int lines, const char* font) {
  int size = 0, w = 0;
  FontMetrics(PrintFont(font).c_str(), &size, &w);
  int lineHeight = size * 13 / 10;
  int width = w * 640 / 12, height = std::max(w * 480 / 12, lines * lineHeight);
  for (const PrintLabel& label : labels)
    width = std::max(width, label.x + label.width + 2 * kPrintMarginCells * w);
  return PhDim_t{static_cast<unsigned short>(std::min(width, 65535)),
                 static_cast<unsigned short>(std::min(height, 65535))};
}

namespace {

// The job of print_to_printer while it runs: the pages of one printout go into it.
PpPrintContext_t* gJob = nullptr;
bool gJobStarted = false;
bool gJobFailed = false;  // a page of the job could not be begun

// Draws one page into a started job.
void DrawPage(const std::vector<PrintLabel>& labels, const char* font) {
  const std::string fixed = PrintFont(font);
  int size = 0, w = 0;
  FontMetrics(fixed.c_str(), &size, &w);
  PgSetFont(fixed.c_str());
  PgSetTextColor(0x000000);
  for (const PrintLabel& label : labels) {
    PhPoint_t at{short(label.x + kPrintMarginCells * w), short(label.y)};
    PgDrawText(label.text.c_str(), int(label.text.size()), &at, Pg_TEXT_LEFT | Pg_TEXT_TOP);
  }
}

// A print context of the default printer; null, with the reason on standard output, when it
// cannot be had.
PpPrintContext_t* DefaultPrinter() {
  PpPrintContext_t* pc = PpCreatePC();
  if (!pc) return nullptr;
  if (PpLoadPrinter(pc, nullptr) != 0) {
    std::printf("Error PpLoadPrinter()\n");
    PpReleasePC(pc);
    return nullptr;
  }
  PpSetPC(pc, Pp_PC_PAGE_RANGE, "all", 0);
  return pc;
}

// Starts the job with its first page, or begins the next page; the page's source size first.
// Wide pages print across the paper.
bool BeginPage(PpPrintContext_t* pc, bool* started, PhDim_t source) {
  PpSetPC(pc, Pp_PC_SOURCE_SIZE, &source, 0);
  if (!*started) {
    int orientation = source.w > source.h ? Pp_LANDSCAPE : Pp_PORTRAIT;
    PpSetPC(pc, Pp_PC_ORIENTATION, &orientation, 0);
    if (PpStartJob(pc) != 0) return false;
    *started = true;
    return true;
  }
  return PpPrintNewPage(pc) == 0;
}

}  // namespace

void Print_alm(const AlmMsgPieces* buffer, int lines, const char* font) {
  std::vector<PrintLabel> labels = PageLayout(buffer, lines, font);
  PhDim_t source = PageSource(labels, lines, font);
  if (gJob) {
    if (!BeginPage(gJob, &gJobStarted, source)) {
      gJobFailed = true;
      return;
    }
    PpContinueJob(gJob);
    DrawPage(labels, font);
    PpSuspendJob(gJob);
    return;
  }
  PpPrintContext_t* pc = DefaultPrinter();
  if (!pc) return;
  bool started = false;
  if (BeginPage(pc, &started, source)) {
    PpContinueJob(pc);
    DrawPage(labels, font);
    PpSuspendJob(pc);
    PpEndJob(pc);
  }
  PpReleasePC(pc);
}

namespace {
int gPrintFailure = 0;  // the reader's status that cut the last printout short
}  // namespace

int PrintEvents(PagePrinter printPage, bool* complete) {
  if (complete) *complete = true;
  gPrintFailure = 0;
  if (NumberofLines < 1) NumberofLines = 1;
  if (NumberofLines > kPageEventLines) NumberofLines = kPageEventLines;
  const time_t started = std::time(nullptr);
  std::vector<AlmMsgPieces> page(size_t(NumberofLines) + 2);
  // The first pass counts what the second prints, with the same reads and filters.
  int total = 0, pages = 0, printed = 0;
  for (int pass = 0; pass < 2; ++pass) {
    int position = 0, n = 0, number = 1, read = 0;
    bool done = false, aborted = false, cut = false;
    auto flush = [&] {
      if (n == 0) return;
      page[0] = *ConstructD(started, total, pages, number);
      page[1] = *ConstructD(0, 0, 0, 0);
      printPage(page.data(), n + 2, GszFontPattern);
      ++printed;
      ++number;
      n = 0;
    };
    for (bool first = true; !done; first = false) {
      std::unique_ptr<EventReadRequest, void (*)(void*)> batch(
          ReadDay(GnHourS, 1, position, kEventBatch, 0), std::free);
      // A day without an event file has no events; any other failed read leaves the printout
      // short of the day's events, and a short printout must not pass for the whole day.
      const int status = batch ? EventReadStatus(batch.get()) : 0;
      if (status != 1) {
        cut = !(first && status == -1);
        if (cut) gPrintFailure = status;
        break;
      }
      const int count = EventCount(batch.get());
      if (count <= 0) break;
      for (int i = 0; i < count && !done; ++i) {
        AlarmEventRecord* e = EventReadRecord(batch.get(), i);
        if (EventHour(e->timeStamp) >= GnHour) {
          done = true;
        } else if (read + 1 > kEventListMax) {
          if (pass == 1) DvlDisplayMsg(kTextTooMany, "EventBoard", "&OK", nullptr, nullptr, nullptr);
          done = aborted = true;
        } else if (pass == 1 && read >= total) {
          // Logged since the count: the pages hold the events their headers count.
          done = true;
        } else {
          ++read;
          if (pass == 1) {
            page[size_t(n) + 2] = *EventPrintLine(e, GszEvServer);
            if (++n == NumberofLines) flush();
          }
        }
      }
      position = batch->position;
      if (position <= 0) break;
    }
    if (cut && complete) *complete = false;
    if (pass == 0) {
      // Without the count the headers would be wrong: nothing is printed.
      if (cut) return 0;
      total = read;
      pages = total / NumberofLines + (total % NumberofLines ? 1 : 0);
    } else if (!aborted) {
      flush();
    }
  }
  return printed;
}

int print_to_printer() {
  // One job for the whole printout: the pages come out together, as one document.
  gJob = DefaultPrinter();
  if (!gJob) return -1;
  gJobStarted = gJobFailed = false;
  bool complete = true;
  int pages = PrintEvents(Print_alm, &complete);
  if (gJobStarted && PpEndJob(gJob) != 0) gJobFailed = true;
  PpReleasePC(gJob);
  gJob = nullptr;
  if (gJobFailed) return -1;
  return complete ? pages : -2;
}

// ---- the print window ----

namespace {

int NumberLines(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  NumberofLines = int(PtGetLong(w, Pt_ARG_NUMERIC_VALUE));
  return Pt_CONTINUE;
}
int FontSel(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (cb && info->reason_subtype == Pt_LIST_SELECTION_FINAL && cb->item)
    std::snprintf(GszFontPattern, sizeof GszFontPattern, "%s", cb->item);
  return Pt_CONTINUE;
}
PtWidget_t* gPrintWindow = nullptr;

int PrintWindowGone(PtWidget_t*, void*, PtCallbackInfo_t*) {
  gPrintWindow = nullptr;
  return Pt_CONTINUE;
}
void ClosePrintWindow() {
  if (gPrintWindow && PtWidgetIsAlive(gPrintWindow)) PtDestroyWidget(gPrintWindow);
  gPrintWindow = nullptr;
}
// The window has done its work once the printout is out.
int PrinterBtn(PtWidget_t*, void*, PtCallbackInfo_t*) {
  PtWidget_t* window = gPrintWindow;
  if (window) DvlSetWaitCursor(window);
  int pages = print_to_printer();
  if (window && PtWidgetIsAlive(window)) DvlResetCursor(window);
  if (pages < 0) {
    // Told; the window stays for another try.
    const int text = pages == -2 ? kTextPrintCut : kTextNotPrinted;
    const char* message = GetMsg(text, nullptr);
    std::string told = message ? message : "";
    if (const std::string reason = DvlDayFileReason(gPrintFailure); pages == -2 && !reason.empty())
      told += ": " + reason;
    PtAskQuestion(window, "EventBoard", Cp866ToUtf8(told.c_str()).c_str(), nullptr, "&OK", nullptr,
                  nullptr, 1);
    return Pt_CONTINUE;
  }
  ClosePrintWindow();
  return Pt_CONTINUE;
}
int CloseBtn(PtWidget_t*, void*, PtCallbackInfo_t*) {
  ClosePrintWindow();
  return Pt_CONTINUE;
}

}  // namespace

PtWidget_t* OpenPrintWindow() {
  if (gPrintWindow && PtWidgetIsAlive(gPrintWindow)) {
    PtWindowToFront(gPrintWindow);
    return gPrintWindow;
  }
  PtWidget_t* window = ApCreateModule("PrintAlm", nullptr, nullptr);
  if (!window) return nullptr;
  gPrintWindow = window;
  PtAddCallback(window, Pt_CB_DESTROYED, PrintWindowGone, nullptr);
  DvlInitContainerText(window);
  if (PtWidget_t* lines = ApGetWidgetPtr(window, "NumberLines")) {
    DvlSetIntNumber(lines, NumberofLines);
    PtAddCallback(lines, Pt_CB_NUMERIC_CHANGED, NumberLines, nullptr);
  }
  if (PtWidget_t* fonts = ApGetWidgetPtr(window, "CtxFont")) {
    PtListAddItems(fonts, kFonts, 8, 0);
    PtSetResource(fonts, Pt_ARG_VISIBLE_COUNT, 8, 0);
    PtSetResource(fonts, Pt_ARG_TEXT_STRING, GszFontPattern, 0);
    PtAddCallback(fonts, Pt_CB_SELECTION, FontSel, nullptr);
  }
  if (PtWidget_t* printer = ApGetWidgetPtr(window, "Printer"))
    PtAddCallback(printer, Pt_CB_ACTIVATE, PrinterBtn, nullptr);
  if (PtWidget_t* close = ApGetWidgetPtr(window, "Cancel"))
    PtAddCallback(close, Pt_CB_ACTIVATE, CloseBtn, nullptr);
  // Enter prints, Escape closes the window.
  PtDialogButtons(window, ApGetWidgetPtr(window, "Printer"), ApGetWidgetPtr(window, "Cancel"));
  DvlKeepWindowWhole(window);  // made small, Печать and Закрыть were cut off
  PtRealizeWidget(window);
  return window;
}
