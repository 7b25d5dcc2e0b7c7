// The report's pages: the geometry read from the form's string, one pane per page holding
// its title, body and subtitle rows, pages added while items are computed and the trailing
// pages without body items removed afterwards.
#include <cstdio>
#include <cstring>

#include "platform/gui/fonts.h"
#include "platform/gui/image.h"
#include "report/display/reportview.h"
#include "report/display/src/view_internal.h"

// Builds the widget tree the items are placed on and keeps its geometry in globals shared with the
// item and print code. PictOpen loads the form header, then draws pages 0 to NUM_PAGE; NUM_PAGE is
// the index of the last page, so the page count is one more. Rows of the whole report share one
// line index: body rows come first, title and subtitle rows start at Page_border. addpage appends
// a page, and RemoveTrailingPages drops the unused ones once the items have set Max_Line.
int16_t NUM_PAGE = 0;
char Font[20] = "cour10";
int16_t Title_lines = 0, REPORT_PAGE = 1, Subtitle_lines = 0;
int32_t LEN_STRING = kMaxLenString;
PhDim_t dim_area{800, 500};
int Page_border = 100;
// Highest body line holding an item, raised by ItemLabel, until RemoveTrailingPages turns it into
// a line count.
int Max_Line = 0;
char StringFileName[kPathSize], DynFileName[kPathSize], ReportFileBase[kPathSize];
char BlankLine[kMaxLenString + 1];

PtWidget_t *WndPaneMain[MaxPage], *ReportPage_wdg[MaxPage], *Blank_wdg[MaxPage];
PtWidget_t *Parent_wdg[kMaxLines], *String_wdg[kMaxLines];

namespace {

constexpr long kWhite = 0xFFFFFF;
constexpr long kPageFill = 0x909090;

// The container becomes the parent of the item labels on this line; the label of blanks inside it
// has the same size and carries the row's blank fill.
PtWidget_t* MakeRow(int line, PtWidget_t* rows, long row_fill, long blank_fill) {
  PtArg_t a[5];
  PhDim_t rd{static_cast<unsigned short>(ColumnOffset(Font, LEN_STRING) + 4),
             static_cast<unsigned short>(ReportLineHeight())};
  PtSetArg(&a[0], Pt_ARG_DIM, &rd, 0);
  PtSetArg(&a[1], Pt_ARG_BORDER_WIDTH, 0, 0);
  PtSetArg(&a[2], Pt_ARG_FILL_COLOR, row_fill, 0);
  Parent_wdg[line] = PtCreateWidget(PtContainer, rows, 3, a);
  int n = 0;
  PtSetArg(&a[n++], Pt_ARG_TEXT_STRING, BlankLine, 0);
  PtSetArg(&a[n++], Pt_ARG_TEXT_FONT, Font, 0);
  PtSetArg(&a[n++], Pt_ARG_FILL_COLOR, blank_fill, 0);
  PtSetArg(&a[n++], Pt_ARG_BORDER_WIDTH, 0, 0);
  PtSetArg(&a[n++], Pt_ARG_DIM, &rd, 0);
  String_wdg[line] = PtCreateWidget(PtLabel, Parent_wdg[line], n, a);
  return Parent_wdg[line];
}

}  // namespace

int ReportLineHeight() {
  FontQueryInfo info{};
  if (PfQueryFont(Font, &info) != 0) return 16;
  // The ascender counts as negative, so subtracting it adds: -11 and 3 give 3 + 11 + 2 = 16.
  return info.descender - info.ascender + 2;
}

int PictOpen(int, const char* name) {
  const char* root = getenv("HOME");
  std::string dir = FormDirectory(root, name);
  // A path that does not fit is refused: cut, it would name another file.
  const int n[3] = {snprintf(StringFileName, sizeof StringFileName, "%s/string", dir.c_str()),
                    snprintf(DynFileName, sizeof DynFileName, "%s/dyna", dir.c_str()),
                    snprintf(ReportFileBase, sizeof ReportFileBase, "%s/Reports_1/rg/%s", root,
                             name)};
  // snprintf returns the length it needed, so a length equal to kPathSize already means the end
  // was cut.
  for (int length : n)
    if (length < 0 || length >= kPathSize) {
      printf("ReportView: the paths of the form %s are longer than %d bytes\n", name,
             kPathSize - 1);
      StringFileName[0] = DynFileName[0] = ReportFileBase[0] = 0;
      return -1;
    }
  FormHeader h;
  std::string error;
  if (ReadFormHeader(StringFileName, &h, &error) != 0) {
    printf("ReportView: %s\n", error.c_str());
    return -1;
  }
  NUM_PAGE = h.NUM_PAGE;
  snprintf(Font, sizeof Font, "%s", h.Font);
  Title_lines = h.Title_lines;
  REPORT_PAGE = h.REPORT_PAGE;
  Subtitle_lines = h.Subtitle_lines;
  LEN_STRING = h.LEN_STRING;
  dim_area = {h.dim_w, h.dim_h};
  memset(BlankLine, ' ', static_cast<size_t>(LEN_STRING));
  BlankLine[LEN_STRING] = 0;
  // Must be set before the first DrawReportPage, which numbers title and subtitle rows from it.
  // With 60 body rows a page it is 6000.
  Page_border = REPORT_PAGE * 100;
  for (int p = 0; p <= NUM_PAGE; ++p) DrawReportPage(p);
  return 0;
}

void DrawReportPage(int n) {
  PtArg_t a[3];
  PhArea_t area{{0, 0}, dim_area};
  PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
  if (print) {
    // A printed page is white to its edges: the pane draws no frame of its own.
    PtSetArg(&a[1], Pt_ARG_FILL_COLOR, kWhite, 0);
    PtSetArg(&a[2], Pt_ARG_BORDER_WIDTH, 0, 0);
    WndPaneMain[n] = PtCreateWidget(PtPane, PagePane, 3, a);
  } else {
    PtSetArg(&a[1], Pt_ARG_FILL_COLOR, kPageFill, 0);
    WndPaneMain[n] = PtCreateWidget(PtScrollContainer, PagePane, 2, a);
  }
  ReportPage_wdg[n] = PtCreateWidget(PtGroup, WndPaneMain[n], 0, nullptr);
  PtSetArg(&a[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_VERTICAL, 0);
  Blank_wdg[n] = PtCreateWidget(PtGroup, ReportPage_wdg[n], 1, a);
  // Title and subtitle rows of a page are numbered together although the body stands between them.
  // With Page_border 6000, 3 title and 2 subtitle lines, page 2 has titles 6010 to 6012 and
  // subtitles 6013 to 6014. The three loops run in display order because the vertical group stacks
  // its children as they are created.
  const int band = Title_lines + Subtitle_lines;
  for (int l = 0; l < Title_lines; ++l)
    MakeRow(Page_border + n * band + l, Blank_wdg[n], Pg_TRANSPARENT, kWhite);
  // On screen odd rows are white and even ones let the page fill through; in print every row is
  // white.
  for (int l = 0; l < REPORT_PAGE; ++l)
    MakeRow(n * REPORT_PAGE + l, Blank_wdg[n],
            print || l % 2 ? kWhite : static_cast<long>(Pg_TRANSPARENT), Pg_TRANSPARENT);
  for (int l = 0; l < Subtitle_lines; ++l)
    MakeRow(Page_border + n * band + Title_lines + l, Blank_wdg[n], Pg_TRANSPARENT, kWhite);
  // Pages made before the window is realized appear with it; one added later has to be realized
  // here.
  if (window && PtWidgetIsRealized(window)) PtRealizeWidget(WndPaneMain[n]);
}

int addpage() {
  if (NUM_PAGE >= MaxPage - 1) {
    if (DISPL) {
      char text[128];
      snprintf(text, sizeof text, "%s MAX_PAGE=%d\n", "ПРЕВЫШЕНО МАКС. ЧИСЛО СТРАНИЦ", MaxPage);
      PtNotice(window, nullptr, nullptr, nullptr, text, "dutchs10b", "&Ok!", nullptr, 0);
    }
    return 1;
  }
  ++NUM_PAGE;
  DrawReportPage(NUM_PAGE);
  if (Pager_wdg && (DISPL || !print)) {
    char suffix[32];
    snprintf(suffix, sizeof suffix, "ИЗ %4d   ", NUM_PAGE + 1);
    PtSetResource(Pager_wdg, Pt_ARG_NUMERIC_SUFFIX, suffix, 0);
    PtSetResource(Pager_wdg, Pt_ARG_NUMERIC_TEXT_FONT, Font, 0);
    PtSetResource(Pager_wdg, Pt_ARG_NUMERIC_MAX, NUM_PAGE + 1, 0);
    LayoutBar();
  }
  return 0;
}

void RemoveTrailingPages() {
  ++Max_Line;
  // Rounds the line count up to whole pages, less one for the index: with 60 rows a page, 60 lines
  // give page 0 and 61 give page 1. Page 0 stays even when empty.
  int last = (Max_Line + REPORT_PAGE - 1) / REPORT_PAGE - 1;
  bool removed = false;
  while (NUM_PAGE > last && NUM_PAGE > 0) {
    PtDestroyWidget(WndPaneMain[NUM_PAGE]);
    // Destroying the pane destroys its rows too, so their pointers are cleared while NUM_PAGE
    // still names this page; ItemLabel then returns null for those lines.
    ForPageRows(NUM_PAGE, [](int line) { Parent_wdg[line] = String_wdg[line] = nullptr; });
    WndPaneMain[NUM_PAGE] = ReportPage_wdg[NUM_PAGE] = Blank_wdg[NUM_PAGE] = nullptr;
    --NUM_PAGE;
    removed = true;
  }
  if (removed) SetPagerCount();
}
