// Calculation items: a small program of operands (points, constants, other entries, column
// ranges of the report) and operators, computed once all other items of the report exist.
#include <cmath>
#include <cstring>
#include <string>

#include "client/RecordHeader.h"
#include "client/records.h"
#include "platform/gui/image.h"
#include "report/display/reportview.h"
#include "report/display/src/view_internal.h"

float result = 0;

namespace {

constexpr long kUsedCellFill = 0x909090;
constexpr long kCalcColor = 0xFF0000;
constexpr int kAccumulatorTotals = 12;  // the totals an accumulator record holds

// One entry of the working stack: the stored bytes and what loading gives them.
struct CalcEntry {
  int cop = 0;
  float value = 0;
  int16_t count = 0;  // bytes 8-9: an operator's operand count; a range's last line
  int16_t reg = 0;    // bytes 10-11: the entry referred to
  uint8_t record_type = 0, item_type = 0;
  uint16_t index = 0;
  int16_t column = 0, first = 0;
  // A point operand's page item: its column (byte 10) and line (bytes 12-13).
  uint8_t item_column = 0;
  int16_t item_line = 0;
};

CalcEntry CalcStack[kMaxCalcEntries];
int stack_ptr = 0;

template <class T>
T At(const calc_entry& e, size_t offset) {
  T v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&e) + offset, sizeof v);
  return v;
}

CalcEntry FromStored(const calc_entry& e) {
  CalcEntry c;
  c.cop = e.cop;
  c.value = At<float>(e, 4);
  c.count = At<int16_t>(e, 8);
  c.reg = At<int16_t>(e, 10);
  c.record_type = At<uint8_t>(e, 4);
  c.item_type = At<uint8_t>(e, 5);
  c.index = At<uint16_t>(e, 6);
  c.column = At<int16_t>(e, 4);
  c.first = At<int16_t>(e, 6);
  c.item_column = At<uint8_t>(e, 10);
  c.item_line = At<int16_t>(e, 12);
  return c;
}

// The value of entry n; 0 for an entry outside the stack.
float EntryValue(int n) { return n >= 0 && n < stack_ptr ? CalcStack[n].value : 0.0f; }

float StartValue(int code) {
  switch (code) {
    case 12: case 13: return 1;
    case 14: return -999999;
    case 15: return 999999;
    default: return 0;
  }
}

// The aggregate of the column range of entry r for the operator entry o of code c; the cells
// used turn grey and count as operands of o.
float ResolveArea(int o, int c, int r) {
  const CalcEntry& range = CalcStack[r];
  float v = StartValue(c);
  if (c < 10 || c > 16) v = 0;
  const int last = range.count;
  for (int line = range.first; line <= last; ++line) {
    if (line < 0 || line >= kMaxLines || !Parent_wdg[line]) continue;
    for (PtWidget_t* w = PtWidgetChildFront(Parent_wdg[line]); w; w = PtWidgetBrotherInFront(w)) {
      const rpt_point* point = LabelPoint(w);
      if (!point || point->column != range.column) continue;
      PtSetResource(w, Pt_ARG_FILL_COLOR, kUsedCellFill, 0);
      const float x = point->value;
      if (c == 10 || c == 11 || c == 16) v += x;
      else if (c == 12 || c == 13) v *= x;
      else if (c == 14) v = v > x ? v : x;
      else if (c == 15) v = v < x ? v : x;
      ++CalcStack[o].count;
      break;
    }
  }
  return v;
}

// The page item a point operand was taken from, among the form's items of the operand's item
// and record type. The entry keeps the line and column the item had when the calculation was
// built and the record index the item carried; the item may have been moved since, while its
// index stays with it (the index is compared with the item's, never taken as the database's).
// First the item on that line and column with that index; else the item with that index,
// wherever it stands now; else the item on that line and column (a form whose items carry no
// index). Null when the form has none: the item was deleted.
const dyn_header* OperandItem(const ReportForm& form, const CalcEntry& e) {
  const bool indexed = e.index != 0 && e.index != 0xFFFF;
  const dyn_header* by_index = nullptr;
  const dyn_header* by_place = nullptr;
  for (const FormItem& item : form.items) {
    const dyn_header& d = item.head;
    if (d.dt == calc_dyn || static_cast<uint8_t>(d.dt) != e.item_type ||
        static_cast<uint8_t>(d.db_type) != e.record_type)
      continue;
    const bool place = d.y == e.item_line && d.column == e.item_column;
    const bool index = indexed && static_cast<uint16_t>(d.index) == e.index;
    if (place && index) return &d;
    if (index && !by_index) by_index = &d;
    if (place && !by_place) by_place = &d;
  }
  return by_index ? by_index : by_place;
}

// The value a history item shows on its own line (its first sample, or the extreme or mean it
// stands for); false when it shows none (no data, or a failed read).
bool ShownHistoryValue(const dyn_header& d, float* value) {
  if (d.y < 0 || d.y >= kMaxLines || !Parent_wdg[d.y]) return false;
  for (PtWidget_t* w = PtWidgetChildFront(Parent_wdg[d.y]); w; w = PtWidgetBrotherInFront(w)) {
    const rpt_point* point = LabelPoint(w);
    if (!point || point->column != d.column || point->samples <= 0) continue;
    *value = point->value;
    return true;
  }
  return false;
}

// The value of a point operand, read by its own record and item type as its item reads it:
// a numeric value or limit, an accumulator's total for the item's period, a logical point's
// state, a history item's sample. The point is found by its item's group and name as the value
// items find theirs; false when the item or its point cannot be found or read, or the kind
// gives no number (the entry's own bytes are its record type, item type and index, no value).
bool OperandValue(const ReportForm& form, CalcEntry& e) {
  const dyn_header* d = OperandItem(form, e);
  // An item of a record type no record has (a damaged form) reads nothing.
  if (!d || d->db_type < 0 || d->db_type > 4) return false;
  const uint32_t index = DbGetIndex(d->group, d->db_type, d->tag);
  uint16_t idx = 0;
  if (!index || ZarnQuery(6, GszServerName, d->group, d->db_type, d->tag, &idx, nullptr,
                          RecReadSize(d->db_type), 0, Db_record) <= 0)
    return false;
  if (e.item_type == hvalue_dyn) return ShownHistoryValue(*d, &e.value);
  const bool value_kind = e.item_type == value_dyn || e.item_type == stvalue_dyn;
  RecordData rec(Db_record, sizeof Db_record);
  switch (d->db_type) {
    case RecType::Numeric:
      switch (e.item_type) {
        case value_dyn: case stvalue_dyn: {
          const double v = ReadNumeric(GszServerName, index & 0xFFFF);
          if (v == NO_NUMERIC_VALUE) return false;
          e.value = static_cast<float>(v);
          return true;
        }
        case hlim_dyn: e.value = static_cast<float>(rec.Get<double>(NumericRec::HighLimit)); return true;
        case llim_dyn: e.value = static_cast<float>(rec.Get<double>(NumericRec::LowLimit)); return true;
        case hhlim_dyn: e.value = static_cast<float>(rec.Get<double>(NumericRec::HighHighLimit)); return true;
        case lllim_dyn: e.value = static_cast<float>(rec.Get<double>(NumericRec::LowLowLimit)); return true;
        default: return false;
      }
    case RecType::Accumulator: {
      // The twelve totals from Slot0; the item's period names one of them.
      const int period = d->subtyp & 0xFF;
      if (!value_kind || period >= kAccumulatorTotals) return false;
      e.value = static_cast<float>(rec.Get<double>(AccumulatorRec::Slot0 + 8 * static_cast<size_t>(period)));
      return true;
    }
    case RecType::Logical: {
      const int state = value_kind ? ReadLogical(GszServerName, index & 0xFFFF) : -1;
      if (state < 0 || state > static_cast<int>(LogicalRec::MaxState)) return false;
      e.value = static_cast<float>(state);
      return true;
    }
    default:
      return false;
  }
}

// Loads the stack; false when a point operand cannot be found or read.
bool LoadStack(const ReportForm& form) {
  bool whole = true;
  int o = 0, code = 0;
  for (int i = 0; i < stack_ptr; ++i) {
    CalcEntry& e = CalcStack[i];
    if (e.cop >= 10 && e.cop <= 16) {
      o = i;
      code = e.cop;
      e.count = 0;
      e.value = StartValue(e.cop);
      continue;
    }
    switch (e.cop) {
      case 1:
        // A point that cannot be found (deleted from the database, or its item from the form)
        // or read has no value: a result made with another in its place would be a wrong
        // number shown as right.
        if (!OperandValue(form, e)) whole = false;
        ++CalcStack[o].count;
        break;
      case 2:
      case 3:
        e.value = ResolveArea(o, code, i);
        break;
      case 4:
        ++CalcStack[o].count;
        break;
      case 6:
        e.value = EntryValue(e.reg);
        ++CalcStack[o].count;
        break;
      default:
        e.value = 0;
        ++CalcStack[o].count;
        break;
    }
  }
  return whole;
}

float ResolveStack() {
  int i = 0, op = 0, code = 0;
  auto average = [&] {
    if (code != 16) return;
    CalcStack[op].value = CalcStack[op].value / CalcStack[op].count;
    result = CalcStack[op].value;
  };
  while (i < stack_ptr) {
    const int c = CalcStack[i].cop;
    if (c == 51) {
      ++i;
      while (i < stack_ptr && CalcStack[i].cop < 50) ++i;
      average();
      ++i;
    } else if (c == 50) {
      return EntryValue(CalcStack[i].reg);
    } else if (c == 52) {
      code = 52;
      op = i;
      i += 2;
    } else if (c >= 53 && c <= 57) {
      code = c;
      op = i;
      bool holds = (c == 53 && result == 0) || (c == 54 && result < 0) ||
                   (c == 55 && result <= 0) || (c == 56 && result > 0) || (c == 57 && result >= 0);
      ++i;
      if (!holds) {
        while (i < stack_ptr && CalcStack[i].cop <= 50) ++i;
        ++i;
      }
    } else if (c >= 10 && c <= 16) {
      code = c;
      op = i;
      ++i;
      if (i < stack_ptr && CalcStack[i].cop > 9) {
        result = CalcStack[i].value;
        ++i;
        continue;
      }
      CalcEntry& o = CalcStack[op];
      float& V = o.value;
      // "-" and "/" start from their first operand: a - b - c, a / b / c. Which one is first
      // is told by its place in the run, not by a count: an operand's own bytes where an
      // operator keeps its count are a range's last line, or whatever a constant left there.
      bool first = true;
      while (i < stack_ptr) {
        CalcEntry& e = CalcStack[i];
        if (e.cop == 6) e.value = EntryValue(e.reg);
        const float v = e.value;
        switch (code) {
          case 10: case 16: V = V + v; break;
          case 11: case 13:
            if (first) V = v;
            else V = code == 11 ? V - v : V / v;
            break;
          case 12: V = V * v; break;
          case 14: if (!(V > v)) V = v; break;
          case 15: if (!(V < v)) V = v; break;
          default: break;
        }
        result = V;
        first = false;
        ++i;
        if (i >= stack_ptr) {
          average();
          return result;
        }
        if (CalcStack[i].cop > 9) {
          average();
          break;
        }
      }
    } else {
      result = CalcStack[i].value;
      average();
      ++i;
    }
  }
  return result;
}

}  // namespace

void CalcItems(const ReportForm& form) {
  for (const FormItem& item : form.items) {
    const dyn_header& d = item.head;
    if (d.dt != calc_dyn) continue;
    stack_ptr = std::min(static_cast<int>(item.entries.size()), kMaxCalcEntries);
    for (int i = 0; i < stack_ptr; ++i) CalcStack[i] = FromStored(item.entries[static_cast<size_t>(i)]);
    // A calculation with an operand that has no value gives no number: it is left out of the
    // report as a value item whose point cannot be read is, and the running result stays.
    if (!LoadStack(form)) continue;
    const float value = ResolveStack();
    std::string text = Number(d, value);
    // Every digit the mask asks for is shown, as a value item shows it. Without decimals the
    // "#" format leaves a point behind the number, which is no digit and goes (as the builder's
    // placeholder has none); a result that is no number ("inf", "nan") is then as much narrower,
    // by a leading blank, and keeps its word whole.
    if (d.prec <= 0) {
      if (!std::isfinite(value)) {
        if (!text.empty() && text[0] == ' ') text.erase(0, 1);
      } else if (!text.empty() && text.back() == '.') {
        text.pop_back();
      }
    }
    rpt_point point{d.column, d.x, value, 0, 0, 0};
    ItemLabel(d.y, d, text, true, Pg_TRANSPARENT, point, kCalcColor, "Error create 6");
  }
}
