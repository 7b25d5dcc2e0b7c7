// HND_CBS: the rows of the entry window (one per point) and their callbacks: typing, taking a
// typed value, the value menu with units conversion, the state list and the active toggle.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "client/numtext.h"
#include "data/HandEntry/handentry.h"
#include "platform/gui/events.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvlist.h"
#include "toolkit/qvmask.h"
#include "toolkit/qvmenu.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvtime.h"
#include "toolkit/qvunits.h"
#include "trend/engine/dbdrivers.h"

namespace {

constexpr int kPitch = 25;
// The longest number a number row takes: any value as its precision writes it.
constexpr int kNumberChars = 24;
constexpr int kSecondColumn = 390;
constexpr int kColumnWidth = 385;
// A text record's value: the characters the record holds.
constexpr int kTextValueChars = 303;
constexpr int kMsgTextNoCode = 29480, kMsgTextTooLong = 29437;

std::string Utf8(const char* cp866) {
  char out[1024];
  if (cp866_to_unc(cp866 ? cp866 : "", out, sizeof out) < 0) return cp866 ? cp866 : "";
  return out;
}
std::string Cp866(const char* utf8) {
  char out[1024];
  if (unc_to_cp866(utf8 ? utf8 : "", out, sizeof out) < 0) return utf8 ? utf8 : "";
  return out;
}

void SetText(PtWidget_t* w, const std::string& utf8) {
  PtSetResource(w, Pt_ARG_TEXT_STRING, utf8.c_str(), 0);
}

std::string Trimmed(const char* text) {
  std::string s(text);
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The value of a number row as the field shows it.
std::string NumberText(const DbInfo* d) {
  char text[400];
  int width = d->width > 0 && d->width < 60 ? d->width : 0;
  // Whole numbers truncated as "%d" would, without the wrap of one beyond an int's range.
  if (d->precision == 0) std::snprintf(text, sizeof text, "%*.0f", width, std::trunc(d->cur_value) + 0.0);
  else std::snprintf(text, sizeof text, "%*.*f", width, int(d->precision), d->cur_value);
  return Trimmed(text);
}

// A row shows its data class's kind, while its value goes as the record stores it: a text
// record takes a text whatever its row (a date row's text as typed), any other record a number
// (a text row's text read as one).
bool StoresText(const DbInfo* d) { return d->rec_type == 3; }

int StateCount(const DbInfo* d) { return 1 << (d->state_bits > 3 ? 3 : d->state_bits); }

bool IsFloat(const DbInfo* d) {
  return d->gen_data_type == HND_GDT_NUMBER && d->precision != 0;
}
bool IsWhole(const DbInfo* d) {
  return d->gen_data_type == HND_GDT_NUMBER && d->precision == 0;
}

// Characters a row accepts: by its generic data type; a date row also the mask's separators,
// which its field does not supply itself.
int Accepted(const DbInfo* d, const char* text, int length) {
  if (d->gen_data_type != HND_GDT_DATETIME)
    return QvDataVerify(text, length, d->gen_data_type, IsFloat(d));
  int n = 0;
  while (n < length && (std::isdigit(static_cast<unsigned char>(text[n])) ||
                        std::strchr("/ :.", text[n])))
    ++n;
  return n;
}

PtWidget_t* Make(ApDBase_t* db, const char* name, int x, int y) {
  return ApCreateWidget(db, name, x, y, 0, nullptr);
}

// A box of fixed choices (the states, the units) takes no typed text: a text typed over its
// item would be shown while the row keeps the state chosen before.
void ChoiceOnly(PtWidget_t* box) { PtSetResource(box, Pt_ARG_TEXT_FLAGS, 0, Pt_EDITABLE); }

void Disable(PtWidget_t* w) { PtSetResource(w, Pt_ARG_FLAGS, Pt_BLOCKED | Pt_GHOST, Pt_BLOCKED | Pt_GHOST); }

void SetDim(PtWidget_t* w, int width, int height) {
  PhDim_t d{static_cast<unsigned short>(width), static_cast<unsigned short>(height)};
  PtSetResource(w, Pt_ARG_DIM, &d, 0);
}

PtWidget_t* ValueWidget(ApDBase_t* db, DbInfo* d, int x, int y, PtWidget_t* row[]) {
  PtWidget_t* w = nullptr;
  switch (d->gen_data_type) {
    case HND_GDT_STATES: {
      w = Make(db, "hnd_vlist", x, y);
      if (!w) return nullptr;
      ChoiceOnly(w);
      const int n = StateCount(d);
      std::string items[8];
      const char* list[8];
      for (int i = 0; i < n; ++i) {
        items[i] = Utf8(d->state_text[i]);
        list[i] = items[i].c_str();
      }
      PtSetResource(w, Pt_ARG_ITEMS, list, n);
      PtSetResource(w, Pt_ARG_VISIBLE_COUNT, 20, 0);
      const int state = int(d->cur_value);
      if (state >= 0 && state < 8) {
        PtSetResource(w, Pt_ARG_CBOX_SEL_ITEM, state < n ? state + 1 : 0, 0);
        SetText(w, state < n ? items[state] : std::string());
      }
      PtAddCallback(w, Pt_CB_SELECTION, hnd_value_selection_cb, d);
      PtWidget_t* swatch = Make(db, "hnd_color", x + 150, y);
      if (!swatch) return nullptr;
      if (state >= 0 && state < 8) PtSetResource(swatch, Pt_ARG_FILL_COLOR, d->state_colour[state], 0);
      d->widget = swatch;
      row[HND_COLOR] = swatch;
      return w;
    }
    case HND_GDT_TEXT:
      w = Make(db, "hnd_vtext", x, y);
      if (!w) return nullptr;
      SetText(w, StoresText(d) ? Utf8(d->cur_text ? d->cur_text : "") : NumberText(d));
      SetDim(w, 195, 19);
      PtSetResource(w, Pt_ARG_MAX_LENGTH, kTextValueChars, 0);
      break;
    case HND_GDT_DATETIME: {
      w = Make(db, "hnd_vtext", x, y);
      if (!w) return nullptr;
      char text[40];
      Qvdstrftime(text, sizeof text, "%d/%m/%y %H:%M:%S.ttt", 't', d->cur_value);
      SetText(w, StoresText(d) ? Utf8(d->cur_text ? d->cur_text : "") : Trimmed(text));
      SetDim(w, 160, 19);
      PtSetResource(w, Pt_ARG_EDIT_MASK, "##/##/## ##:##:##.###", 0);
      PtSetResource(w, Pt_ARG_MAX_LENGTH, 21, 0);
      break;
    }
    default: {
      w = Make(db, "hnd_vtext", x, y);
      if (!w) return nullptr;
      const std::string shown = NumberText(d);
      SetText(w, shown);
      // The display width is the range's: a value past the range (1500 in 0..100) and a point
      // without a range must still be shown and typed whole.
      const int longest = std::max({int(d->width), int(shown.size()), kNumberChars});
      PtSetResource(w, Pt_ARG_MAX_LENGTH, longest, 0);
      break;
    }
  }
  PtAddCallback(w, Pt_CB_MODIFY_VERIFY, hnd_value_verify_cb, d);
  PtAddCallback(w, Pt_CB_ACTIVATE, hnd_value_activate_cb, d);
  // Number and text rows offer the record's value menu on the right button.
  if (d->gen_data_type != HND_GDT_DATETIME) {
    PtSetResource(w, Pt_ARG_FLAGS, Pt_MENUABLE, Pt_MENUABLE);
    PtAddCallback(w, Pt_CB_MENU, hnd_value_menu_cb, d);
  }
  return w;
}

}  // namespace

int hnd_build_rows(PtWidget_t* parent, int mode, ApDBase_t* db, DbInfo* list, int count,
                   HndRows rows, int* width, int* height) {
  const int top = mode == 0 ? 10 : mode == 2 ? 165 : 115;
  int y[2] = {top, top};
  int column = 0;
  int content = kSecondColumn;
  PtWidget_t* before = PtSetParentWidget(parent);
  int pos = 0;
  bool ok = true;
  for (DbInfo* d = list; d && pos < HND_MAX_ROWS && ok; d = d->next, ++pos) {
    PtWidget_t** row = rows[pos];
    const int x = column == 0 ? 5 : kSecondColumn;
    const bool found = d->status & DBI_FOUND;
    if (d->rec_type == 0 && !found) {
      y[column] += kPitch;
    } else {
      const int at = y[column];
      if (count >= 2) {
        row[HND_ACTIVE] = Make(db, "hnd_active", x, at);
        ok = ok && row[HND_ACTIVE];
        if (!ok) break;
        PtSetResource(row[HND_ACTIVE], Pt_ARG_FLAGS,
                      (d->alarm_flags & HND_ROW_INACTIVE) ? 0L : long(Pt_SET), Pt_SET);
        PtAddCallback(row[HND_ACTIVE], Pt_CB_ACTIVATE, hnd_item_active_cb, d);
        if (!found) Disable(row[HND_ACTIVE]);
      }
      // The label stands beside the toggle.
      int indent = 0;
      if (row[HND_ACTIVE])
        if (auto* d = static_cast<const PhDim_t*>(PtGetData(row[HND_ACTIVE], Pt_ARG_DIM, nullptr)))
          indent = d->w + 2;
      row[HND_DESC] = Make(db, "hnd_desc", x + indent, at);
      if (!(ok = row[HND_DESC] != nullptr)) break;
      SetText(row[HND_DESC], Utf8(static_cast<const char*>(d->extra)));
      if (!found) Disable(row[HND_DESC]);
      y[0] += kPitch;
      y[1] += kPitch;
      row[HND_VALUE] = ValueWidget(db, d, x + 100, at + kPitch, row);
      if (!(ok = row[HND_VALUE] != nullptr)) break;
      if (!found) Disable(row[HND_VALUE]);
      if (d->gen_data_type == HND_GDT_NUMBER && d->units[0] && d->units[0] != '#') {
        row[HND_UNITS] = Make(db, "hnd_units", x + 200, at + kPitch);
        if (!(ok = row[HND_UNITS] != nullptr)) break;
        ChoiceOnly(row[HND_UNITS]);
        std::string units = Utf8(d->units);
        char selected[256];
        std::snprintf(selected, sizeof selected, "%s", units.c_str());
        UpdateListWidgetList(row[HND_UNITS], units.c_str(), 1, 0, selected, nullptr, 0);
      }
      y[column] += kPitch;
    }
    if (d->alarm_flags & HND_ROW_MARK) {
      column = 1 - column;
      content = kSecondColumn + kColumnWidth;
    }
  }
  PtSetParentWidget(before);
  if (!ok) return 0;
  *width = content;
  *height = list ? (y[0] > y[1] ? y[0] : y[1]) + kPitch : kPitch;
  return 1;
}

void hnd_error_box(const char* text) {
  char button[129];
  Qvmsgtxt(25209, button, nullptr, 0);
  std::string message = Utf8(text ? text : PW_err_msg), label = Utf8(button);
  HndErrorBoxOpen = 1;
  PtAskQuestion(HndWindow, nullptr, message.c_str(), "helv12", label.c_str(), nullptr, nullptr, 1);
  HndErrorBoxOpen = 0;
}

namespace {

// The number a text row of a number record stands for: the whole text (blanks around it aside,
// a decimal comma taken as the point), or refused in words with the text and the value kept.
bool NumberOf(const std::string& cp866, double* number) {
  const std::string taken = Trimmed(cp866.c_str());
  if (!taken.empty() && TextToReal(taken, number)) return true;
  QvSetErrMsg(27569, cp866.c_str());
  hnd_error_box();
  return false;
}

// A text typed into a whole number's row refused, in the words of every whole-number field.
void TellWholeRefused(const std::string& typed) {
  const TypedWholeResult result = TypedTextToWhole(typed.c_str(), LLONG_MIN, LLONG_MAX, nullptr);
  const std::string words = TypedWholeRefusal(result, typed.c_str(), LLONG_MIN, LLONG_MAX);
  hnd_error_box(Cp866(words.c_str()).c_str());
}

}  // namespace

int hnd_item_active_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t*) {
  auto* d = static_cast<DbInfo*>(data);
  const bool set = PtWidgetFlags(widget) & Pt_SET;
  d->alarm_flags = uint8_t((d->alarm_flags & ~HND_ROW_INACTIVE) | (set ? 0 : HND_ROW_INACTIVE));
  d->alarm_flags |= HND_ROW_TOGGLED;
  HndUnsent = true;
  return Pt_CONTINUE;
}

int hnd_value_verify_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info) {
  auto* d = static_cast<DbInfo*>(data);
  auto* cb = info ? static_cast<PtTextCallback_t*>(info->cbdata) : nullptr;
  if (!cb || !cb->text) return Pt_CONTINUE;
  // The field tells the whole new text: the insertion is what differs from the old one.
  const std::string before = PtGetString(widget, Pt_ARG_TEXT_STRING), after = cb->text;
  const TextInsertion edit = TextInserted(before, after, cb->cur_insert);
  const std::string& inserted = edit.inserted;
  if (inserted.empty()) return Pt_CONTINUE;
  const std::string text = d->gen_data_type == HND_GDT_TEXT ? Cp866(inserted.c_str()) : inserted;
  int n = Accepted(d, text.c_str(), int(text.size()));
  // A fraction typed into a whole number's row stays as typed, with the digits after its
  // separator, to be mended: refused in words as the text becomes one, and again at Enter,
  // the value kept. Dropping the separator alone made "12,5" read 125.
  const bool whole = IsWhole(d);
  if (whole)
    while (n < int(text.size()) && (text[size_t(n)] == '.' || text[size_t(n)] == ',' ||
                                    std::isdigit(static_cast<unsigned char>(text[size_t(n)]))))
      ++n;
  const std::string result = n >= int(text.size()) ? after : edit.KeepingFirst(size_t(n));
  if (n < int(text.size())) {
    cb->doit = 0;
    if (n > 0) {  // only the accepted leading part of the insertion stays, the caret after it
      SetText(widget, result);
      PtSetResource(widget, Pt_ARG_CURSOR_POSITION,
                    PtTextCharacters((edit.head + inserted.substr(0, size_t(n))).c_str()), 0);
    }
  }
  if (whole && result.find_first_of(".,") != std::string::npos &&
      before.find_first_of(".,") == std::string::npos)
    TellWholeRefused(result);
  return Pt_CONTINUE;
}

int hnd_value_activate_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t*) {
  auto* d = static_cast<DbInfo*>(data);
  const std::string text = PtGetString(widget, Pt_ARG_TEXT_STRING);
  switch (d->gen_data_type) {
    case HND_GDT_DATETIME: {
      int order[TIME_COMPONENTS];
      if (!check_date_time_string(text.c_str(), HND_DATE_MASK, order)) {
        hnd_error_box();
        break;
      }
      if (StoresText(d)) {
        update_dbinfo_cur_val(d, Cp866(Trimmed(text.c_str()).c_str()).c_str());
      } else {
        const double value = get_double_time2(text.c_str(), order);
        update_dbinfo_cur_val(d, &value);
      }
      HndUnsent = true;
      break;
    }
    case HND_GDT_TEXT: {
      // Stored as shown or refused in words, the text kept for the operator to mend: a sign
      // without a code would come back as other letters, a text past what the record holds
      // would be cut.
      std::string value;
      const TypedTextResult taken = TypedTextToCp866(text.c_str(), size_t(kTextValueChars) + 1, &value);
      if (taken != kTypedTextTaken) {
        QvSetErrMsg(taken == kTypedTextNoCode ? kMsgTextNoCode : kMsgTextTooLong);
        hnd_error_box();
        break;
      }
      if (!StoresText(d)) {
        double number = 0;
        if (!NumberOf(value, &number)) break;
        update_dbinfo_cur_val(d, &number);
      } else {
        update_dbinfo_cur_val(d, value.empty() ? nullptr : value.c_str());
      }
      HndUnsent = true;
      break;
    }
    default: {
      // A whole number's row takes no fraction: "12.5" is neither cut to the 12 it would show
      // nor written as 12.5 behind a field that shows whole numbers. Refused with a word; the
      // text and the value stay.
      if (IsWhole(d) && text.find_first_of(".,") != std::string::npos) {
        TellWholeRefused(text);
        break;
      }
      // The whole text is the number, blanks around it aside (a value the menu put there shows
      // as it is), a decimal comma taken as the point ("3,5" is 3.5). A text that is no number
      // as a whole ("-", "1e", an empty field), one with a character a number has not, or one
      // no record can hold (1e999 is infinite) is refused in words: the text and the value
      // stay, never emptied and taken as 0.
      const std::string taken = Trimmed(text.c_str());
      double number = 0;
      if (taken.empty() || Accepted(d, taken.c_str(), int(taken.size())) < int(taken.size()) ||
          !TextToReal(taken, &number)) {
        QvSetErrMsg(27569, Cp866(text.c_str()).c_str());
        hnd_error_box();
        break;
      }
      update_dbinfo_cur_val(d, &number);
      HndUnsent = true;
      break;
    }
  }
  return Pt_CONTINUE;
}

int hnd_value_menu_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t*) {
  auto* d = static_cast<DbInfo*>(data);
  // A record name that would name a file elsewhere has no menu.
  if (std::strchr(d->record, '/')) return Pt_CONTINUE;
  char path[512];
  std::snprintf(path, sizeof path, "%s/%s.dial", PW_Root_Dir, d->record);
  if (access(path, R_OK) != 0) return Pt_CONTINUE;
  char list[520];
  std::snprintf(list, sizeof list, "@%s", path);
  const char* tag = QvDialogMenu(widget, d->record, "helv12", list);
  if (!tag) return Pt_CONTINUE;
  const std::string item = tag;
  if (d->gen_data_type == HND_GDT_NUMBER) {
    double value = 0;
    char units[21] = "";
    const int n = std::sscanf(item.c_str(), "%lf %20s", &value, units);
    if (n < 1) return Pt_CONTINUE;
    if (!std::isfinite(value)) {
      QvSetErrMsg(27569, item.c_str());
      hnd_error_box();
      return Pt_CONTINUE;
    }
    if (n == 2) {
      int index = 0;
      if (!get_uc_info(0, units, d->units, 0, 0, &index)) {
        hnd_error_box();
        return Pt_CONTINUE;
      }
      if (const UcTabEntry* e = index ? uc_entry(index) : nullptr)
        value = value * e->factor + e->offset;
    }
    // A row without decimals takes the whole number it shows, as a typed value: a converted
    // 6.89 shown "6" is written 6, not 6.89.
    if (d->precision == 0) value = std::trunc(value);
    if (!std::isfinite(value)) {
      QvSetErrMsg(27569, item.c_str());
      hnd_error_box();
      return Pt_CONTINUE;
    }
    if (value == d->cur_value) return Pt_CONTINUE;
    update_dbinfo_cur_val(d, &value);
    HndUnsent = true;
    char text[64];
    if (d->precision == 0) std::snprintf(text, sizeof text, "%.0f", std::trunc(value));
    // Every digit of the value, without the blank a width would put before a short number:
    // the text is the row's, and taken again on Enter it must read as the same value.
    else std::snprintf(text, sizeof text, "%.9f", value);
    SetText(widget, text);
  } else if (d->gen_data_type == HND_GDT_TEXT) {
    double number = 0;
    if (!StoresText(d) && !NumberOf(item, &number)) return Pt_CONTINUE;
    if (StoresText(d)) update_dbinfo_cur_val(d, item.c_str());
    else update_dbinfo_cur_val(d, &number);
    HndUnsent = true;
    SetText(widget, Utf8(item.c_str()));
  } else {
    SetText(widget, Utf8(item.c_str()));
  }
  return Pt_CONTINUE;
}

int hnd_value_selection_cb(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  auto* d = static_cast<DbInfo*>(data);
  auto* cb = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (!cb || !cb->item) return Pt_CONTINUE;
  const std::string chosen = Cp866(cb->item);
  // The entry chosen is the state of its place in the list: two states may share a text.
  const int at = int(cb->item_pos) - 1;
  const bool placed = at >= 0 && at < d->state_count && at < 8 && chosen == d->state_text[at];
  for (int i = placed ? at : 0; i < d->state_count && i < 8; ++i) {
    if (chosen != d->state_text[i]) continue;
    const double value = i;
    update_dbinfo_cur_val(d, &value);
    HndUnsent = true;
    if (d->widget)
      PtSetResource(static_cast<PtWidget_t*>(d->widget), Pt_ARG_FILL_COLOR, d->state_colour[i], 0);
    break;
  }
  return Pt_CONTINUE;
}
