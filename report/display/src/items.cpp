// The item engine: every item of the form's dyna becomes a label on its row, with the value
// of its point read from the server, formatted by the item's width and decimals.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "client/RecordHeader.h"
#include "client/codepage.h"
#include "client/records.h"
#include "client/timestamp.h"
#include "platform/gui/fonts.h"
#include "platform/gui/image.h"
#include "report/display/reportview.h"
#include "report/display/src/view_internal.h"

namespace {

constexpr const char* Not_Dyns_Line = "OpenDyns:НЕТ Динамики!\n";
constexpr const char* Not_exist_Dyns_Line = "Несуществующий тип динамики!dt=%d\n";
constexpr const char* week_day[7] = {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};
constexpr const char* mon[12] = {"Янв ", "Фев ", "Март", "Апр ", "Май ", "Июнь",
                                 "Июль", "Авг ", "Сент", "Окт ", "Нояб", "Дек "};
constexpr long kCopyFill = 0x0000FF;
constexpr int kAccumulatorValues = 12;  // the totals of an accumulator record, from Slot0

template <class T>
T RecordField(size_t offset) {
  return RecordData(Db_record, sizeof Db_record).Get<T>(offset);
}

}  // namespace

const int RecSize[5] = {180, 472, 500, 1000, 460};
uint8_t Db_record[64000];

int RecReadSize(int type) {
  // The table's length, but never past the record the server holds: asked for more, the
  // server refuses the read (a text record is shorter than the table says).
  const int size = ZarnSizeof(type);
  return size > 0 && size < RecSize[type] ? size : RecSize[type];
}

std::string CutText(size_t offset, size_t size, int width) {
  char field[400], cp[400], out[800];
  RecordData(Db_record, sizeof Db_record).GetText(offset, size, field, sizeof field);
  unc_to_cp866(field, cp, sizeof cp);
  size_t n = width > 0 ? static_cast<size_t>(width) : 0;
  if (strlen(cp) > n) cp[n] = 0;
  cp866_to_unc(cp, out, sizeof out);
  return out;
}

std::string Number(const dyn_header& d, double v) {
  char buf[400];
  snprintf(buf, sizeof buf, "%#*.*f", d.width, d.prec, v);
  return buf;
}

std::string DateTimeParts(const dyn_header& d, double t, int ms, int* date_len, int* time_len) {
  time_t secs = static_cast<time_t>(t);
  struct tm tmv;
  localtime_r(&secs, &tmv);
  char date[32] = "", tim[32] = "", base[24];
  if (d.dMask == 1) strftime(date, sizeof date, "%d/%m/%y ", &tmv);
  else if (d.dMask == 2) strftime(date, sizeof date, "%d/%m ", &tmv);
  switch (d.tMask) {
    case 1: strftime(tim, sizeof tim, "%T ", &tmv); break;
    case 2: strftime(tim, sizeof tim, "%H:%M ", &tmv); break;
    case 3:
    case 4:
      strftime(base, sizeof base, d.tMask == 3 ? "%T" : "%M:%S", &tmv);
      snprintf(tim, sizeof tim, "%s.%03d ", base, ms);
      break;
    default: break;
  }
  if (date_len) *date_len = static_cast<int>(strlen(date));
  if (time_len) *time_len = static_cast<int>(strlen(tim));
  return std::string(date) + tim;
}

namespace {

// The value of a point by its record type: text and number; false when the type has none.
bool PointValue(const dyn_header& d, int dt, uint32_t index, std::string* text, double* value) {
  switch (d.db_type) {
    case RecType::Numeric: {
      if (dt == value_dyn || dt == stvalue_dyn) *value = ReadNumeric(GszServerName, index & 0xFFFF);
      else if (dt == hlim_dyn) *value = RecordField<double>(NumericRec::HighLimit);
      else if (dt == llim_dyn) *value = RecordField<double>(NumericRec::LowLimit);
      else if (dt == hhlim_dyn) *value = RecordField<double>(NumericRec::HighHighLimit);
      else *value = RecordField<double>(NumericRec::LowLowLimit);
      *text = Number(d, *value);
      return true;
    }
    case RecType::Accumulator: {
      // The record holds twelve values; an index past them names none (read, it gave the bytes
      // of whatever record the buffer held before).
      int period = d.subtyp & 0xFF;
      if (period >= kAccumulatorValues) {
        *value = 0;
        *text = "";
        return true;
      }
      *value = RecordField<double>(AccumulatorRec::Slot0 + 8 * static_cast<size_t>(period));
      *text = Number(d, *value);
      return true;
    }
    case RecType::Logical: {
      int state = ReadLogical(GszServerName, index & 0xFFFF);
      *value = state;
      if (state < 0 || state > static_cast<int>(LogicalRec::MaxState)) *text = "";
      else *text = CutText(LogicalRec::StateText(static_cast<size_t>(state)), 20, d.width);
      return true;
    }
    default:
      return false;
  }
}

// The date/time part of a time-stamped item, each part followed by a blank.
std::string StampText(const dyn_header& d, uint32_t index) {
  double t = d.typSampl == 6 ? ReadNumeric(GszServerName, index & 0xFFFF)
                             : RecordField<double>(RecHead::TimeStamp);
  if (!std::isfinite(t) || t < 0 || t > 4e9) t = 0;
  // Rounded, as the stamp was made: most f64 stamps lie just below their millisecond.
  return DateTimeParts(d, t, TimeStamp2MSec(t), nullptr, nullptr);
}

}  // namespace

PtWidget_t* ItemLabel(int line, const dyn_header& d, const std::string& text, bool sized,
                      long fill, const rpt_point& point, long color, const char* failure) {
  if (line < 0 || line >= kMaxLines || !Parent_wdg[line]) return nullptr;
  PtArg_t a[8];
  int n = 0;
  PhPoint_t pos{d.x, 0};
  PtSetArg(&a[n++], Pt_ARG_POS, &pos, 0);
  PtSetArg(&a[n++], Pt_ARG_TEXT_STRING, text.c_str(), 0);
  PtSetArg(&a[n++], Pt_ARG_TEXT_FONT, Font, 0);
  PtSetArg(&a[n++], Pt_ARG_COLOR, color, 0);
  PtSetArg(&a[n++], Pt_ARG_FILL_COLOR, fill, 0);
  PtSetArg(&a[n++], Pt_ARG_BORDER_WIDTH, 0, 0);
  PhDim_t dim{};
  if (sized) {
    // The item's width keeps values of one width in their columns; a text wider than that (a
    // time stamp before its value, a number with more digits than its mask) is shown whole,
    // as the text report writes it, never cut to the mask.
    const int column = ColumnOffset(Font, d.width > 0 ? d.width : 0);
    const int whole = PfTextWidth(Font, text.c_str(), -1);
    dim = {static_cast<unsigned short>(std::clamp(std::max(column, whole), 0, 0xFFFF)),
           static_cast<unsigned short>(ReportLineHeight())};
    PtSetArg(&a[n++], Pt_ARG_DIM, &dim, 0);
  }
  PtSetArg(&a[n++], Pt_ARG_USER_DATA, &point, sizeof point);
  PtWidget_t* label = PtCreateWidget(PtLabel, Parent_wdg[line], n, a);
  if (!label) {
    PtNotice(window, nullptr, nullptr, nullptr, failure, "dutchs10b", "&Ok!", nullptr, 0);
    ViewExit(0);
    return nullptr;
  }
  if (line < Page_border && line > Max_Line) Max_Line = line;
  return label;
}

namespace {

bool LooksUpPoint(int dt) {
  return dt != 0 && dt != time_dyn && dt != text_dyn && dt != string_dyn && dt != group_dyn &&
         dt != calc_dyn && dt != page_dyn;
}

// Why loading stopped, as the engine tells it: the unknown kind when that was the cause.
void TellStop(const ReportForm& form, const std::string& stopped) {
  size_t at = 0;
  for (const FormItem& item : form.items) at += DynRecordSize(item.head);
  int32_t dt = 0;
  std::ifstream dyna(DynFileName, std::ios::binary);
  dyna.seekg(static_cast<std::streamoff>(at + offsetof(dyn_header, dt)));
  if (dyna.read(reinterpret_cast<char*>(&dt), sizeof dt) && !DynTypeValid(dt))
    printf(Not_exist_Dyns_Line, dt);
  else
    printf("OpenDyns: %s\n", stopped.c_str());
}

}  // namespace

const rpt_point* LabelPoint(PtWidget_t* label) {
  intptr_t len = 0;
  const void* d = PtGetData(label, Pt_ARG_USER_DATA, &len);
  if (!d || len != static_cast<intptr_t>(sizeof(rpt_point))) return nullptr;
  return static_cast<const rpt_point*>(d);
}

void MakeTime(int date_mask, int time_mask, char* out, int size) {
  time_t now = time(nullptr);
  struct tm tmv;
  localtime_r(&now, &tmv);
  if (time_mask == 5) {
    char c[32];
    ctime_r(&now, c);
    snprintf(out, static_cast<size_t>(size), "%s %s%.17s", week_day[tmv.tm_wday], mon[tmv.tm_mon],
             c + 7);
    return;
  }
  char date[32] = "", tim[48] = "", base[24];
  if (date_mask == 1) strftime(date, sizeof date, "%d/%m/%y", &tmv);
  else if (date_mask == 2) strftime(date, sizeof date, "%d/%m", &tmv);
  struct timespec ts{};
  int ms = clock_gettime(CLOCK_REALTIME, &ts) == 0 ? static_cast<int>(ts.tv_nsec / 1000000) : 0;
  switch (time_mask) {
    case 1: strftime(tim, sizeof tim, "%T", &tmv); break;
    case 2: strftime(tim, sizeof tim, "%H:%M", &tmv); break;
    case 3:
    case 4:
      strftime(base, sizeof base, time_mask == 3 ? "%T" : "%M:%S", &tmv);
      snprintf(tim, sizeof tim, "%s %03d", base, ms);
      break;
    default: break;
  }
  if (date[0] && tim[0]) snprintf(out, static_cast<size_t>(size), "%s %s", date, tim);
  else snprintf(out, static_cast<size_t>(size), "%s", date[0] ? date : tim);
}

int OpenDyns() {
  struct stat st{};
  if (stat(DynFileName, &st) != 0 && errno == ENOENT) printf("%s", Not_Dyns_Line);
  ReportForm form;
  std::string error, stopped;
  std::vector<FormItem> after;
  int rc = ReadForm(StringFileName, DynFileName, &form, &error, &stopped, &after);
  if (rc == -5) {
    printf("-5\n");
    return -5;
  }
  if (rc != 0) {
    printf("ReportView: %s\n", error.c_str());
    return -1;
  }
  // Told before the items past the stop join the form: the stop is found by the sizes of
  // the items before it.
  if (!stopped.empty()) TellStop(form, stopped);
  // An item with a record type no record has hides the later items as an unknown kind does.
  // Only the shown items end there: the calculations, computed after them all, are computed
  // wherever they stand.
  size_t shown = form.items.size();
  for (size_t i = 0; i < form.items.size(); ++i) {
    const dyn_header& d = form.items[i].head;
    if (d.db_type < 0 || d.db_type > 4) {
      shown = i;
      printf("OpenDyns: record %zu names the record type %d\n", i, d.db_type);
      break;
    }
  }
  for (FormItem& item : after) form.items.push_back(std::move(item));
  for (size_t i = 0; i < shown; ++i) {
    const FormItem& item = form.items[i];
    const dyn_header& d = item.head;
    const int dt = d.dt;
    uint32_t index = 0;
    int read = 0;
    if (LooksUpPoint(dt)) {
      index = DbGetIndex(d.group, d.db_type, d.tag);
      if (index) {
        uint16_t idx = 0;
        read = ZarnQuery(6, GszServerName, d.group, d.db_type, d.tag, &idx, nullptr,
                         RecReadSize(d.db_type), 0, Db_record);
      }
    }
    rpt_point point{d.column, d.x, 0.0f, 0, 0, 0};
    std::string text;
    double value = 0;
    bool sized = false;
    switch (dt) {
      case value_dyn: case desc_dyn: case units_dyn: case hlim_dyn: case llim_dyn:
      case hhlim_dyn: case lllim_dyn: case stvalue_dyn:
        if (!index || read <= 0) continue;
        sized = true;
        if (dt == desc_dyn) {
          text = CutText(CommonRec::Description, 160, d.width);
        } else if (dt == units_dyn) {
          text = CutText(NumericRec::Units, 32, d.width);
        } else if (dt == stvalue_dyn) {
          text = StampText(d, index);
          std::string v;
          PointValue(d, value_dyn, index, &v, &value);
          if (d.typSampl == 5) text += v;
          point.value = static_cast<float>(value);
        } else {
          PointValue(d, dt, index, &text, &value);
          point.value = static_cast<float>(value);
        }
        break;
      case hvalue_dyn:
        if (index && read > 0) HistoryItem(d, static_cast<int>(index & 0xFFFF));
        continue;
      case calc_dyn:
        continue;  // computed when all other items are in place
      case time_dyn: {
        char buf[80];
        MakeTime(d.subtyp & 0xFF, (d.subtyp >> 8) & 0xFF, buf, sizeof buf);
        text = buf;
        break;
      }
      case text_dyn: case string_dyn: case group_dyn: case page_dyn:
        text = item.text;
        break;
      default:
        continue;
    }
    ItemLabel(d.y, d, text, sized, Pg_TRANSPARENT, point);
    if (dt == text_dyn) {
      rpt_point copy = point;
      copy.value = 0;
      // The copies stop where the report's rows end.
      for (int k = 1; k < d.dimSamp; ++k)
        if (!ItemLabel(d.y + k, d, text, false, kCopyFill, copy)) break;
    }
  }
  CalcItems(form);
  fflush(stdout);
  return 0;
}
