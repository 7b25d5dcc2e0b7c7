// HistoryView's history pages: the chosen record's field, the rows, reading a page of raw
// samples with the page history that makes paging back possible, the row texts, the balloon
// of long text values and the start of CurveWatch.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/paths.h"
#include "data/HistoryView/historyview.h"
#include "platform/gui/draw.h"
#include "platform/gui/events.h"
#include "platform/gui/image.h"
#include "platform/gui/pictures.h"
#include "platform/proc/proc.h"
#include "suite/dvlfont.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvtime.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/dbhistory.h"

// These globals carry one reading from step to step. assign_fld_data_structs builds Fld from
// CurrDBRec, create_data_display makes the rows and sets DispCount, and get_data reads samples
// into Fld->readinfo, from which update_data_display fills the rows. A read made before the rows
// exist finds DispCount at 0 and shows nothing.
DbSelectInfo CurrDBRec{};
QvField* Fld = nullptr;
RtrvParams Rtrv{};
// The page on screen is entry PrevPageNum - 1. Paging back lowers the count but leaves the later
// entries in place, so paging on again can start from the same recorded times.
PrevPage PrevPageArr[HV_MAX_PAGES] = {};
int16_t PrevPageNum = 0;
// Nonzero makes the next get_data ignore its direction and start at the chosen date and time; that
// call clears it before reading.
int16_t NewRequest = 0;
std::vector<HDataEntry> HDataArr;
int16_t DispCount = 0;
// CurrDate is in seconds since the epoch, CurrTime in seconds of the day; StartOfReading joins
// them.
double CurrDate = 0, CurrTime = 0;
int ShowMSECS = 0, FlagHiSp = 0;
int GnHour = 24, GnMin = 0;
char GszFont[20] = "TextFont09";

namespace {

// Index into both the values and the times arrays; the two run in parallel, so a sample and its
// time share one position.
constexpr int kRawStatistic = 4;
constexpr int kMinValueWidth = 140;
constexpr int kReadPoints = 100;  // samples one read holds at least

// Text that cannot be converted comes back as its original bytes, and null as an empty string. A
// CP866 character takes at most three bytes in UTF-8, so the 399 characters HvValueText can pass
// from its own buffer need 1198 bytes with the terminator and fit.
std::string Utf8(const char* cp866) {
  char out[1300];
  if (cp866_to_unc(cp866 ? cp866 : "", out, sizeof out) < 0) return cp866 ? cp866 : "";
  return out;
}

const PhDim_t* Dim(PtWidget_t* w) { return static_cast<const PhDim_t*>(PtGetData(w, Pt_ARG_DIM, nullptr)); }

int RowCallback(PtWidget_t*, void*, PtCallbackInfo_t*) { return Pt_CONTINUE; }
int item_index_cb(PtWidget_t* w, void* d, PtCallbackInfo_t* i) { return RowCallback(w, d, i); }
int item_value_cb(PtWidget_t* w, void* d, PtCallbackInfo_t* i) { return RowCallback(w, d, i); }

// A tree image: a square of the label's fill colour.
PhImage_t* IconOf(PtWidget_t* label) {
  PgColor_t colour = PgColor_t(label ? PtGetLong(label, Pt_ARG_FILL_COLOR) : 0x808080);
  PhImage_t* image = PhCreateImage(nullptr, 14, 14, Pg_IMAGE_PALETTE_BYTE, &colour, 1, 0);
  return image;
}

// Null when there is no field or nothing has been read into the arrays. The index i is not checked
// here, so callers keep it below the number of samples read.
ReadElement* Sample(int k, int i) {
  ReadInfo* r = Fld ? Fld->readinfo : nullptr;
  if (!r || !r->values[k].array || !r->times[k].array) return nullptr;
  return &r->values[k].array[i];
}
// Unlike Sample this has no null check: call it only after a read has filled the arrays.
double SampleTime(int i) {
  ReadInfo* r = Fld->readinfo;
  return r->times[kRawStatistic].array[i].value;
}

// The chosen day at the chosen time of day as the clock shows it. On the days the clock is put
// forward or back the time of day is not that many seconds after midnight: 10:00 is nine or
// eleven hours after it.
double StartOfReading() {
  const double plain = CurrDate + CurrTime;
  // Written as negated ranges so that a NaN fails them too. The bounds also keep the conversions
  // to time_t and long within range.
  if (!(CurrDate > 0 && CurrDate < 9.0e15) || !(CurrTime >= 0 && CurrTime < 86400)) return plain;
  const time_t day = time_t(CurrDate);
  struct tm t {};
  if (!localtime_r(&day, &t)) return plain;
  // Only whole seconds fit in struct tm; the fraction is added back at the end. A CurrTime of
  // 36000.25 gives 10:00:00, and 0.25 is added to what mktime returns.
  const long whole = long(CurrTime);
  t.tm_hour = int(whole / 3600);
  t.tm_min = int(whole / 60 % 60);
  t.tm_sec = int(whole % 60);
  // A negative value has mktime work out for itself whether summer time holds at that hour; the
  // flag localtime_r set belongs to the moment in CurrDate and may differ.
  t.tm_isdst = -1;
  const time_t at = std::mktime(&t);
  return at == time_t(-1) ? plain : double(at) + (CurrTime - double(whole));
}

// The first count of the n samples read are taken out (shown on an earlier page): the rest
// move to the front.
void PassOver(int count, int n) {
  if (count <= 0 || n <= 0) return;
  if (count > n) count = n;
  ReadInfo* r = Fld->readinfo;
  ReadArray& v = r->values[kRawStatistic];
  ReadArray& t = r->times[kRawStatistic];
  // Text samples own their strings, so these are freed before the move overwrites the pointers.
  for (int i = 0; r->rec_type == 3 && i < count; ++i) {
    std::free(v.array[i].text);
    v.array[i].text = nullptr;
  }
  const size_t kept = size_t(n - count);
  std::memmove(v.array, v.array + count, kept * sizeof(ReadElement));
  std::memmove(t.array, t.array + count, kept * sizeof(ReadElement));
  // The vacated tail still holds copies of the moved elements, text pointers included. Zeroing it
  // leaves each string with one owner. With n = 5 and count = 2, elements 2 to 4 move to 0 to 2,
  // slots 3 and 4 are cleared and filled becomes 3.
  for (int i = n - count; i < n; ++i) v.array[i] = t.array[i] = ReadElement{};
  v.filled = t.filled = uint32_t(kept);
}

}  // namespace

// The pitch is the scaled height plus both borders and a gap of 3: height 25, border 1 and factor
// 1 give 30. A pitch of 0 would divide by zero, so fixed values replace it.
void HvRowLayout(int height, int border, double factor, int* pitch, int* rows) {
  *pitch = 3 + 2 * border + int(std::lround(height * factor));
  if (*pitch == 0) {
    *pitch = 22;
    *rows = 38;
    return;
  }
  *rows = HV_SCROLL_HEIGHT / *pitch;
  // When the pitch does not divide the area evenly, one whole row is given up as well. In an area
  // 100 high a pitch of 30 would fit three rows, and two are used.
  if (HV_SCROLL_HEIGHT % *pitch != 0) --*rows;
}

// Replaces the current field with one built from CurrDBRec. Returns 1 on success, or 0 when the
// record is not found, after giving the half-built field back to free_qv_field.
int assign_fld_data_structs() {
  free_qv_field(&Fld, 100);
  Fld = static_cast<QvField*>(std::calloc(1, sizeof(QvField)));
  DbInfo* info = static_cast<DbInfo*>(std::calloc(1, sizeof(DbInfo)));
  ReadInfo* read = static_cast<ReadInfo*>(std::calloc(1, sizeof(ReadInfo)));
  if (!Fld || !info || !read) Qvmemfail("assign_fld_data_structs()");
  Fld->dbinfo = info;
  Fld->readinfo = read;
  // The ownership flags go on before the lookup, because the not-found path already hands the
  // field to free_qv_field.
  Fld->flags |= QVF_OWN_DBINFO | QVF_OWN_READINFO;
  Fld->dbinfo_size = sizeof(DbInfo);
  Fld->readinfo_size = sizeof(ReadInfo);
  get_ZarnDBSelectInfo(&CurrDBRec, info);
  if (!(info->status & DBI_FOUND)) {
    free_qv_field(&Fld, 100);
    return 0;
  }
  init_read_from_db_info(info, read);
  // The record itself can ask for milliseconds. A record without this bit leaves ShowMSECS as it
  // was.
  if (read->flags0 & 0x10) {
    // The toggle shows what the rows show: the operator's next click turns milliseconds off.
    ShowMSECS = 1;
    if (PtWidget_t* toggle = HvWindow ? ApGetWidgetPtr(HvWindow, "hist_view_msecs") : nullptr)
      PtSetResource(toggle, Pt_ARG_FLAGS, long(Pt_SET), Pt_SET);
  }
  init_fld_from_db_info(info, Fld);
  return 1;
}

// Builds the rows once, from the widget database, using the two sample widgets in the window only
// for their measurements. Returns 0 after HvEndProgram when the database or a row cannot be had.
int create_data_display() {
  double f = FontGetCoeff(GszFont);
  if (f < 1) f = 1;
  ApDBase_t* db = ApOpenEmbeddedDBase("HistoryView.wgtw");
  if (!db) {
    std::printf("%s: Unable to widget database from ABM_eddial_window ?\n", PW_exec_name);
    HvEndProgram(-1);
    return 0;
  }
  PtWidget_t* index = ApGetWidgetPtr(HvWindow, "item_index");
  PtWidget_t* value = ApGetWidgetPtr(HvWindow, "item_value");
  // Copied by value, since Dim points into the widget's own data and the sample widget is
  // destroyed at the end.
  const PhDim_t tdim = index && Dim(index) ? *Dim(index) : PhDim_t{142, 25};
  const int border = index ? int(PtGetLong(index, Pt_ARG_BORDER_WIDTH)) : 1;
  int pitch = 0, rows = 0;
  HvRowLayout(tdim.h, border, f, &pitch, &rows);
  DispCount = int16_t(rows);
  const int w = int(std::lround(tdim.w * f));
  // With a width of 142, factor 1 and border 1 the values start at x = 154, clear of the time
  // column that starts at 5.
  const int valueX = 10 + w + 2 * border;
  HDataArr.assign(size_t(rows), HDataEntry{});
  // The tree's images.
  if (HvTree) {
    PtWidget_t* normal = ApGetWidgetPtr(HvWindow, "icon_hist_normal");
    PtWidget_t* speed = ApGetWidgetPtr(HvWindow, "icon_hist_speed");
    PhImage_t* images[2] = {IconOf(normal), IconOf(speed)};
    const PhImage_t* list[2] = {images[0], images[1]};
    PtTreeAddImages(HvTree, list, 2);
    for (PhImage_t* i : images) {  // the tree keeps copies; the records are ours
      PhReleaseImage(i);
      std::free(i);
    }
    PtSetResource(HvTree, Pt_ARG_TREE_FLAGS, 128L, 128L);
    // The two labels served only to give their fill colours, so they go once IconOf has read them.
    for (PtWidget_t* icon : {normal, speed})
      if (icon) PtDestroyWidget(icon);
  }
  PtWidget_t* area = ApGetWidgetPtr(HvWindow, "hist_view_scrollarea");
  // ApCreateWidget puts new widgets under the current default parent, so the scroll area is made
  // that parent for the loop and the former one is restored afterwards, on failure too.
  PtWidget_t* before = PtSetParentWidget(area);
  bool ok = area != nullptr;
  for (int i = 0, y = 3; ok && i < rows; ++i, y += pitch) {
    HDataEntry& e = HDataArr[size_t(i)];
    e.row = i;
    e.time = ApCreateWidget(db, "item_index", 5, y, 0, nullptr);
    e.value = ApCreateWidget(db, "item_value", valueX, y, 0, nullptr);
    ok = e.time && e.value;
    if (!ok) break;
    PhDim_t d{static_cast<unsigned short>(w + 2 * border - 2), tdim.h};
    PtSetResource(e.time, Pt_ARG_DIM, &d, 0);
    for (PtWidget_t* x : {e.time, e.value}) {
      PtSetResource(x, Pt_ARG_EDIT_MASK, "", 0);
      PtSetResource(x, Pt_ARG_TEXT_STRING, "", 0);
      PtSetResource(x, Pt_ARG_TEXT_FLAGS, 0L, Pt_EDITABLE);
    }
    // The row number travels in the callback's data pointer itself, so there is nothing to
    // allocate or free.
    PtAddCallback(e.time, Pt_CB_ACTIVATE, item_index_cb, reinterpret_cast<void*>(intptr_t(i)));
    PtAddCallback(e.time, Pt_CB_MENU, item_index_cb, reinterpret_cast<void*>(intptr_t(i)));
    PtAddCallback(e.value, Pt_CB_ACTIVATE, item_value_cb, reinterpret_cast<void*>(intptr_t(i)));
    PtAddCallback(e.value, Pt_CB_MENU, item_value_cb, reinterpret_cast<void*>(intptr_t(i)));
  }
  PtSetParentWidget(before);
  ApCloseDBase(db);
  if (!ok) {
    std::printf("Errors occurred trying to create the HistoryView Display?\n");
    HvEndProgram(-1);
    return 0;
  }
  for (PtWidget_t* t : {index, value})
    if (t) PtDestroyWidget(t);
  return 1;
}

// Wipes the entries as well as the count: a page number left behind would make get_data take an
// old entry for a page already visited.
void clear_page_history() {
  std::memset(PrevPageArr, 0, sizeof PrevPageArr);
  PrevPageNum = 0;
  update_data_display(0);
}

// Direction 0 reads from the chosen time, 1 goes back a page, and other values go on. Returns the
// number of rows shown; 0 can also mean that the page on screen was left as it was.
int get_data(int direction) {
  if (!Fld || !Fld->readinfo) {
    update_data_display(0);
    return 0;
  }
  Rtrv = RtrvParams{};
  Rtrv.flags = 3;
  double start;
  int skip = 0;  // samples at the start time that the pages before showed
  bool back = false, fresh = false;
  if (direction == 0 || NewRequest || PrevPageNum == 0) {
    fresh = true;
    start = StartOfReading();
  } else if (direction == 1) {
    if (PrevPageNum < 2) return 0;
    // Lowered before the read, so the entry for the page wanted is again at PrevPageNum - 1. The
    // exits that keep the old page on screen must raise it again.
    --PrevPageNum;
    back = true;
    start = PrevPageArr[PrevPageNum - 1].first;
    skip = PrevPageArr[PrevPageNum - 1].skip;
  } else if (PrevPageNum < HV_MAX_PAGES && PrevPageArr[PrevPageNum].page) {
    // This page was visited before and then paged back from, so its recorded start is used again.
    start = PrevPageArr[PrevPageNum].first;
    skip = PrevPageArr[PrevPageNum].skip;
  } else {
    // A new page starts at the last time shown, not after it, since several samples can share one
    // time. If the last three rows are all at 500, the read starts at 500 and passes over three,
    // so a fourth sample at 500 is not lost.
    start = PrevPageArr[PrevPageNum - 1].last;
    skip = PrevPageArr[PrevPageNum - 1].shownAtLast;
  }
  if (skip < 0) skip = 0;
  // The samples passed over are read too: the arrays take them and a page.
  const int wanted = DispCount + skip;
  // With 17 rows and 3 samples to skip, 20 are wanted, yet room is made for 100.
  const int points = wanted > kReadPoints ? wanted : kReadPoints;
  Rtrv.window_start = Rtrv.list_start = start;
  Rtrv.window_stop = Rtrv.list_stop = 0;
  Rtrv.max_points = uint32_t(wanted);
  NewRequest = 0;
  ReadInfo* r = Fld->readinfo;
  if (r->values[kRawStatistic].array && r->values[kRawStatistic].allocated < uint32_t(points + 2))
    free_read_data(r, kRawStatistic, 0);
  r->flags0 = uint8_t((r->flags0 & ~0x10) | (FlagHiSp ? 0x10 : 0) | 0x02);
  r->statistics_mask = READ_RAW;
  if (r->rec_type == 4) r->subindex = 255;
  const int n = read_ZRdata(r, nullptr, &Rtrv, points, 0);
  if (ZRdataReadFailed) {
    // A history that could not be read is told, not shown as its end: paging, the page shown
    // stays with its place in the page history; a new series shows none.
    if (back) ++PrevPageNum;
    if (fresh) update_data_display(0);
    char text[3 * sizeof PW_err_msg + 1];
    if (cp866_to_unc(PW_err_msg, text, sizeof text) < 0) text[0] = '\0';
    PtAskQuestion(HvWindow, GszAppName, text, nullptr, "&OK", nullptr, nullptr, 1);
    return 0;
  }
  // Only samples exactly at the start time count as shown. If fewer are found there than expected,
  // passing stops early and no later sample is dropped.
  int passed = 0;
  while (passed < skip && passed < n && SampleTime(passed) == start) ++passed;
  PassOver(passed, n);
  const int left = n - passed;
  // An empty read gives 0 rows here and goes on to clear the display, whereas a read holding only
  // samples already shown leaves it alone.
  const int rows = left < DispCount ? left : DispCount;
  if (n > 0 && rows <= 0) {
    // Only samples shown already (the end of the history): the page shown stays.
    if (back) ++PrevPageNum;
    return 0;
  }
  if (rows > 0 && direction != 1) {
    if (PrevPageNum == HV_MAX_PAGES) {
      // The page history is full: its oldest page goes, so that paging on goes on.
      std::memmove(PrevPageArr, PrevPageArr + 1, sizeof(PrevPage) * (HV_MAX_PAGES - 1));
      --PrevPageNum;
      // The entries have moved down one place, so they are renumbered to keep page equal to index
      // + 1.
      for (int i = 0; i < PrevPageNum; ++i) PrevPageArr[i].page = int16_t(i + 1);
    }
    PrevPage& p = PrevPageArr[PrevPageNum];
    p.page = int16_t(PrevPageNum + 1);
    p.first = SampleTime(0);
    p.last = SampleTime(rows - 1);
    p.count = int16_t(rows);
    // If the page opens at the time it was read from, returning to it must pass over the same
    // samples again. If it opens later, none of the earlier ones share its first time.
    p.skip = p.first == start ? passed : 0;
    int atLast = 0;
    for (int i = rows - 1; i >= 0 && SampleTime(i) == p.last; --i) ++atLast;
    // When one time fills the whole page, the samples passed over belong to that time too. Ten
    // rows after a skip of 3 give 13, so the next page passes over 13 and not just 10.
    p.shownAtLast = atLast + (p.first == p.last ? p.skip : 0);
    ++PrevPageNum;
  }
  if (Monitor) {
    std::printf("\n%d Items Read -\n", n);
    for (int i = 0; i < rows; ++i) std::printf("%5d. %20.9f UTC\n", i + 1, SampleTime(i));
    std::printf("\n");
  }
  update_data_display(rows);
  return rows;
}

// Gives the text of sample i in UTF-8 and always sets colour, which must not be null. Only state
// records bring a colour of their own; the rest use 0.
std::string HvValueText(int i, long* colour) {
  *colour = 0;
  const ReadElement* s = Sample(kRawStatistic, i);
  const DbInfo* d = Fld ? Fld->dbinfo : nullptr;
  if (!s || !d) return {};
  char text[400];
  switch (d->rec_type) {
    case 2:
    case 6: {
      const int state = int(s->value);
      // The state indexes tables of texts and colours, so a value outside 0 to 7 gets a
      // placeholder.
      if (state < 0 || state > 7) return "????";
      *colour = d->state_colour[state];
      return Utf8(d->state_text[state]);
    }
    case 4:
      std::snprintf(text, sizeof text, "%12.9f (%d)", s->value, int(s->cls));
      return text;
    case 3:
      std::snprintf(text, sizeof text, "%.300s", s->text ? s->text : "");
      return Utf8(text);
    default: {
      // Numbers with the field's precision (numeric records and types not shown otherwise).
      char format[16];
      // The doubled percent sign leaves one in the result: precision 2 gives "%12.2f", and 3.14159
      // is shown as 3.14 padded to twelve places.
      std::snprintf(format, sizeof format, "%%12.%df", int(Fld->precision));
      std::snprintf(text, sizeof text, format, s->value);
      return text;
    }
  }
}

// Fills the first n rows from the arrays and hides the rest. Hidden rows are only unrealized, not
// destroyed, so a later page can show them again.
void update_data_display(int n) {
  // Without a field neither the sample times nor the record type below can be read, so all rows
  // are hidden.
  if (!Fld) n = 0;
  for (int i = 0; i < DispCount && size_t(i) < HDataArr.size(); ++i) {
    HDataEntry& e = HDataArr[size_t(i)];
    if (!e.time || !e.value) continue;
    if (i >= n) {
      PtUnrealizeWidget(e.time);
      PtUnrealizeWidget(e.value);
      continue;
    }
    char when[40];
    Qvdstrftime(when, sizeof when, ShowMSECS ? "%d/%m/%y %H:%M:%S.ttt" : "%d/%m/%y %H:%M:%S", 't',
                SampleTime(i));
    PtSetResource(e.time, Pt_ARG_EDIT_MASK, ShowMSECS ? "##/##/## ##:##:##.###" : "##/##/## ##:##:##", 0);
    PtSetResource(e.time, Pt_ARG_TEXT_STRING, when, 0);
    PtSetResource(e.time, Pt_ARG_COLOR, 0L, 0);
    PtSetResource(e.time, Pt_ARG_TEXT_FONT, GszFont, 0);
    long colour = 0;
    const std::string text = HvValueText(i, &colour);
    if (Fld->dbinfo->rec_type == 3) {
      PtSetResource(e.value, Pt_ARG_LABEL_BALLOON, reinterpret_cast<void*>(&inflate_value_balloon), 0);
      PtSetResource(e.value, Pt_ARG_LABEL_FLAGS, Pt_SHOW_BALLOON, Pt_SHOW_BALLOON);
    } else {
      // Rows are reused from one record to the next, so the balloon a text record switched on has
      // to be switched off here.
      PtSetResource(e.value, Pt_ARG_LABEL_FLAGS, 0L, Pt_SHOW_BALLOON);
    }
    PtSetResource(e.value, Pt_ARG_EDIT_MASK, "", 0);
    PtSetResource(e.value, Pt_ARG_TEXT_STRING, text.c_str(), 0);
    PtSetResource(e.value, Pt_ARG_COLOR, colour, 0);
    PtSetResource(e.value, Pt_ARG_TEXT_FONT, GszFont, 0);
    PhRect_t extent{};
    PgExtentText(&extent, nullptr, GszFont, text.c_str(), 0);
    // Both corners belong to the extent, hence the + 1: from 0 to 199 is 200 wide.
    int width = extent.lr.x - extent.ul.x + 1;
    if (width < kMinValueWidth) width = kMinValueWidth;
    PhDim_t d = Dim(e.value) ? *Dim(e.value) : PhDim_t{};
    d.w = static_cast<unsigned short>(width);
    PtSetResource(e.value, Pt_ARG_DIM, &d, 0);
    if (!PtWidgetIsRealized(e.time)) PtRealizeWidget(e.time);
    if (!PtWidgetIsRealized(e.value)) PtRealizeWidget(e.value);
  }
}

PtWidget_t* inflate_value_balloon(PtWidget_t* window, PtWidget_t* widget, int, const char* text,
                                  const char* font, PgColor_t fill, PgColor_t colour) {
  PtWidget_t* area = ApGetWidgetPtr(HvWindow, "hist_view_scrollarea");
  PtWidget_t* divider = ApGetWidgetPtr(HvWindow, "hist_view_divider");
  auto pos = [](PtWidget_t* w) {
    const PhPoint_t* p = w ? static_cast<const PhPoint_t*>(PtGetData(w, Pt_ARG_POS, nullptr)) : nullptr;
    return p ? *p : PhPoint_t{0, 0};
  };
  // The 100 taken off is the balloon's height, so its lower edge falls at the divider's y plus the
  // row's y. Change it together with dim.
  PhPoint_t at{short(pos(area).x + pos(widget).x), short(pos(divider).y + pos(widget).y - 100)};
  PhDim_t dim{300, 100};
  // The eight settings below fill this array exactly; another one needs a larger array.
  PtArg_t args[8];
  int n = 0;
  PtSetArg(&args[n++], Pt_ARG_POS, &at, 0);
  PtSetArg(&args[n++], Pt_ARG_DIM, &dim, 0);
  PtSetArg(&args[n++], Pt_ARG_BORDER_WIDTH, 1, 0);
  PtSetArg(&args[n++], Pt_ARG_TEXT_FLAGS, 0, Pt_EDITABLE);
  PtSetArg(&args[n++], Pt_ARG_TEXT_STRING, text ? text : "", 0);
  PtSetArg(&args[n++], Pt_ARG_TEXT_FONT, font && *font ? font : GszFont, 0);
  PtSetArg(&args[n++], Pt_ARG_FILL_COLOR, fill, 0);
  PtSetArg(&args[n++], Pt_ARG_COLOR, colour, 0);
  PtWidget_t* balloon = PtCreateWidget(PtMultiText, window, n, args);
  if (balloon) {
    PtSetResource(balloon, Pt_ARG_FLAGS, Pt_BLOCKED, Pt_BLOCKED);
    PtRealizeWidget(balloon);
  }
  return balloon;
}

std::vector<std::string> HvTrendArgs() {
  if (!Fld || !Fld->readinfo) return {};
  const double start = StartOfReading();
  // The span is added as elapsed seconds: 24 hours is 86400, so across a clock change the end
  // shows a different time of day from the start.
  const double end = start + GnHour * 3600.0 + GnMin * 60.0;
  char b[40], e[40];
  const time_t ts = time_t(start), te = time_t(end);
  // localtime may reuse one static result, so each time is formatted before the next is converted.
  std::strftime(b, sizeof b, "%d/%m/%y %H:%M:%S", std::localtime(&ts));
  std::strftime(e, sizeof e, "%d/%m/%y %H:%M:%S", std::localtime(&te));
  return {"CurveWatch", "-O", "-b", b, "-e", e, "-i", std::to_string(Fld->readinfo->db_index),
          "-J", Fld->readinfo->server};
}

int trend_view(PtWidget_t*, void*, PtCallbackInfo_t*) {
  std::vector<std::string> args = HvTrendArgs();
  if (args.empty()) return Pt_CONTINUE;
  // Started without a shell: the server's name is one argument whatever it holds.
  const std::string path = std::string(RunPath()) + "/CurveWatch";
  std::vector<char*> argv;
  // argv borrows the strings' own buffers, so args must stay alive and unchanged until the spawn
  // call returns.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (proc_spawn(P_NOWAIT, path.c_str(), argv.data(), nullptr) < 0) {
    if (Monitor) std::printf("%s: cannot start %s\n", PW_exec_name, path.c_str());
    // The operator pressed the button and saw nothing: told in a box and in the system error
    // log, whatever the monitor option.
    char text[1200], shown[3 * sizeof text + 1];
    QvFormatMsg(text, sizeof text, 25042, path.c_str());
    // Logged before the conversion for the box, so the log has the message even if the box comes
    // up empty.
    FaultLog(GszAppName ? GszAppName : "HistoryView", text);
    if (cp866_to_unc(text, shown, sizeof shown) < 0) shown[0] = '\0';
    PtAskQuestion(HvWindow, GszAppName, shown, nullptr, "&OK", nullptr, nullptr, 1);
  }
  return Pt_CONTINUE;
}
