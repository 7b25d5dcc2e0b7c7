// The form's files on screen: the header reader that builds the pages, the item reader that
// builds the item widgets, and the writer that walks the lines for the items.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "client/paths.h"
#include "platform/gui/fonts.h"
#include "report/builder/reportsmith.h"
#include "report/builder/src/builder_internal.h"

char StringFileName[kFormPathSize] = "", DynFileName[kFormPathSize] = "";
int Max_line = 0;

int16_t NUM_PAGE = 0;
char Font[20] = "cour10";
int16_t Title_lines = 5, REPORT_PAGE = 66, Subtitle_lines = 2;
int report_page = 7;
int Page_border = 6600;
int MaxScrollX = 300, MaxScrollY = 1500;
int LEN_STRING = 128;
PhDim_t dim_area{800, 500};
uint8_t Osf[4] = {0, 0, 0, 0};
char MASK[129], BlankLine[129];
const char Line[129] =
    "OOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOO";

FormHeader CurrentHeader() {
  FormHeader h;
  h.NUM_PAGE = NUM_PAGE;
  snprintf(h.Font, sizeof h.Font, "%s", Font);
  h.Title_lines = Title_lines;
  h.REPORT_PAGE = REPORT_PAGE;
  h.Subtitle_lines = Subtitle_lines;
  h.MaxScrollY = MaxScrollY;
  h.LEN_STRING = LEN_STRING;
  h.dim_w = dim_area.w;
  h.dim_h = dim_area.h;
  memcpy(h.Osf, Osf, 4);
  h.Osf[3] = 0;
  return h;
}

// The line texts end at LEN_STRING.
static void CutLineTexts() {
  memset(MASK, '.', 128);
  memset(BlankLine, ' ', 128);
  int n = LEN_STRING < 1 ? 1 : LEN_STRING > 128 ? 128 : LEN_STRING;
  MASK[n] = BlankLine[n] = 0;
}

void ApplyHeader(const FormHeader& h) {
  NUM_PAGE = h.NUM_PAGE;
  snprintf(Font, sizeof Font, "%s", h.Font);
  Title_lines = h.Title_lines;
  REPORT_PAGE = h.REPORT_PAGE;
  Subtitle_lines = h.Subtitle_lines;
  MaxScrollY = h.MaxScrollY;
  LEN_STRING = h.LEN_STRING;
  dim_area = {h.dim_w, h.dim_h};
  memcpy(Osf, h.Osf, 4);
  Osf[3] = 0;
  report_page = Title_lines + Subtitle_lines;
  Page_border = REPORT_PAGE * 100;
  CutLineTexts();
  if (X_POS_wdg) PtSetResource(X_POS_wdg, Pt_ARG_NUMERIC_MAX, LEN_STRING - 2, 0);
}

int FontTextWidth(const char* text) {
  int w = PfTextWidth(Font, text, -1);
  return w < 0 ? 0 : w;
}

int LineHeight() {
  FontQueryInfo info{};
  if (PfQueryFont(Font, &info) != 0) return 16;
  return info.descender - info.ascender + 4;
}

unsigned long Report_edits = 0;

void ReportChanged() {
  Report_changed = 1;
  ++Report_edits;
  if (Save_wgt) PtSetResource(Save_wgt, Pt_ARG_COLOR, 0xFF0000, 0);
}

// ---- the header reader ----

bool SetFormFileNames(const std::string& dir) {
  const std::string s = dir + "/string", d = dir + "/dyna";
  if (s.size() >= sizeof StringFileName || d.size() >= sizeof DynFileName) return false;
  memcpy(StringFileName, s.c_str(), s.size() + 1);
  memcpy(DynFileName, d.c_str(), d.size() + 1);
  return true;
}

int PictOpen(int argc, const char* name) {
  CutLineTexts();
  if (argc == 1) {
    NUM_PAGE = 0;
    DrawReportPage(0);
    return -1;
  }
  std::string s = FormStringPath(ConfPath(), name);
  FormHeader h;
  std::string error;
  if (!SetFormFileNames(FormDirectory(ConfPath(), name))) {
    printf("ReportSmith: the paths of the form %s are longer than %d bytes\n", name,
           kFormPathSize - 1);
    fflush(stdout);
    ReportExit(-1);
    return -1;
  }
  if (ReadFormHeader(s, &h, &error) != 0) {
    ReportExit(-1);
    return -1;
  }
  ApplyHeader(h);
  DrawAllPages();
  return 0;
}

// ---- the item reader ----

namespace {

// Creates the widget of one item read from the form.
void PlaceItem(FormItem& item) {
  std::string pattern;
  std::string text = ItemDisplayText(item.head, item.text, &pattern);
  stack_ptr = 0;
  if (item.head.dt == calc_dyn) {
    stack_ptr = static_cast<int>(item.entries.size());
    if (stack_ptr) memcpy(CalcStack, item.entries.data(), item.entries.size() * kCalcEntrySize);
  }
  // The measuring pattern gives the width, and the whole text always fits (a history item's
  // date and time come before its value).
  dim_text = std::max(FontTextWidth(pattern.c_str()), FontTextWidth(text.c_str()));
  dyn_data = &item.head;
  dyn_text = text.c_str();
  NumCreatedPage = 0;
  PtWidget_t* w = CREATE_WDG();
  if (w && PtWidgetIsRealized(PtWidgetParent(w))) PtRealizeWidget(w);
  dyn_data = nullptr;
  dyn_text = "";
}

}  // namespace

int OpenDyns() {
  ReportForm form;
  std::string error, stopped;
  int rc = ReadForm(StringFileName, DynFileName, &form, &error, &stopped);
  if (rc != 0) {
    ReportExit(rc);
    return rc;
  }
  Open_dyns = 1;
  ReportNoticesForget();
  for (FormItem& item : form.items) PlaceItem(item);
  Open_dyns = 0;
  stack_ptr = 0;
  return 0;
}

// ---- the writer ----

void CollectForm(ReportForm* form) {
  form->header = CurrentHeader();
  form->items.clear();
  // A static text still being typed goes in as a save that leaves it open writes it.
  std::optional<FormItem> typed;
  PtWidget_t* open = OpenTextAsItStands(&typed);
  for (int p = 0; p <= NUM_PAGE; ++p) {
    PtWidget_t* column = Blank_wdg[p];
    if (!column) continue;
    for (PtWidget_t* w = PtWidgetFamily(column, nullptr); w; w = PtWidgetFamily(column, w)) {
      if (w == column) continue;
      if (w == open) {
        if (typed) form->items.push_back(*typed);
        continue;
      }
      const dyn_header* head = ItemHeader(w);
      if (!head) continue;
      FormItem item;
      item.head = *head;
      item.head.tail = 0;
      if (head->dt == calc_dyn) {
        calc_entry entries[kMaxCalcEntries];
        int n = ItemCalcEntries(w, entries);
        item.entries.assign(entries, entries + n);
        item.head.count = static_cast<int16_t>(n);
      }
      item.text = PtGetString(w, Pt_ARG_TEXT_STRING);
      form->items.push_back(std::move(item));
    }
  }
}

namespace {

// The index of the last page the items need: the pages behind it are not kept.
int PagesToKeep(const ReportForm& form) {
  Max_line = 0;
  for (const FormItem& item : form.items) {
    int last = item.head.y;
    if ((item.head.dt == hvalue_dyn && item.head.typSampl == 0) || item.head.dt == text_dyn)
      last += ItemLineCount(item.head);
    if (last < Page_border && last > Max_line) Max_line = last;
  }
  ++Max_line;
  return (Max_line + REPORT_PAGE - 1) / REPORT_PAGE - 1;
}

// Drops the pages behind the last line an item uses.
void TrimPages(const ReportForm& form) {
  int keep = PagesToKeep(form);
  while (NUM_PAGE > keep && NUM_PAGE != 0) delpage();
}

// Writes the collected form under name; the save button and the menu follow.
int WriteCollected(const ReportForm& form, const char* name) {
  std::string error;
  if (WriteForm(ConfPath(), name, form, &error) != 0) {
    std::string text = "Не могу записать отчет\n" + FormDirectory(ConfPath(), name) + "\n" + error;
    ReportNotice(text.c_str());
    return -1;
  }
  if (RenderButton) PtSetResource(RenderButton, Pt_ARG_FLAGS, 0, Pt_BLOCKED | Pt_GHOST);
  Argc = 3;
  if (Save_wgt) {
    PtSetResource(Save_wgt, Pt_ARG_FLAGS, 0, Pt_BLOCKED | Pt_GHOST);
    PtSetResource(Save_wgt, Pt_ARG_COLOR, 0x000000, 0);
  }
  Report_changed = 0;
  return 0;
}

}  // namespace

int CreateDynFile(int, const char* name) {
  if (!name || !name[0]) return 0;
  // A static text still being typed is saved as shown: taken as Enter takes it, or the save
  // stops where it would not be (told), the work kept on screen.
  if (!TakeOpenText()) return -1;
  ReportForm form;
  CollectForm(&form);
  TrimPages(form);
  CollectForm(&form);
  return WriteCollected(form, name);
}

int SaveReportAsItStands() {
  if (!crt_name[0]) return 0;
  // The file gets what a save writes; the screen keeps its pages (the one in front may be the
  // engineer's, just added, with an item in the making).
  ReportForm form;
  CollectForm(&form);
  const int keep = PagesToKeep(form);
  if (keep < form.header.NUM_PAGE) {
    form.header.NUM_PAGE = static_cast<int16_t>(keep);
    std::erase_if(form.items, [&](const FormItem& item) { return LinePage(form.header, item.head.y) < 0; });
  }
  if (WriteCollected(form, crt_name) != 0) return -1;
  // A static text still open is not entered yet: leaving asks about it still.
  std::optional<FormItem> typed;
  if (OpenTextAsItStands(&typed)) ReportChanged();
  return 0;
}

int SaveReport() { return CreateDynFile(0, crt_name); }
