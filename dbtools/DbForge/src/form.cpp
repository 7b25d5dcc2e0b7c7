// The record form pane: one section of the record type's layout drawn into RecordData, every
// edit written at once into the record image.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/iosmgr.h"
#include "client/numtext.h"
#include "client/serverlist.h"
#include "dbtools/DbForge/dbforge.h"
#include "dbtools/DbForge/recpict.h"
#include "dbtools/DbForge/table.h"
#include "dbtools/DbForge/src/forge_internal.h"
#include "platform/gui/draw.h"
#include "platform/gui/events.h"
#include "platform/gui/fonts.h"
#include "suite/dvlcolorsel.h"
#include "suite/dvldial.h"

int GuIOServerId = 0;

using namespace forge;

std::uint8_t* forge::FieldPtr(const PictItem* e) {
  std::uint32_t off = FieldOffset(e->description);
  int size = FieldSize(e->description);
  int limit = RecordSize(GuRecType);
  if (limit < 0 || size <= 0 || off + static_cast<std::uint32_t>(size) > static_cast<std::uint32_t>(limit))
    return nullptr;
  return GstTempRec + off;
}

int forge::Unit() {
  static int unit = 0;
  if (!unit) {
    unit = PfTextWidth("helv12", "H", 1) + 1;
    if (unit < 2) unit = 8;
  }
  return unit;
}

void forge::Limits(const PictItem* e, double* low, double* high) {
  if (e->kind == 'F') {
    *low = e->minimum;
    *high = e->maximum;
  } else {
    *low = e->first;
    *high = e->second;
  }
  if ((*low == 0 && *high == 0) || e->kind == 'U') FieldTypeRange(e->description, low, high);
  // Never beyond what the field's type holds: a value past it would be stored wrapped round.
  double typeLow, typeHigh;
  FieldTypeRange(e->description, &typeLow, &typeHigh);
  if (typeLow < typeHigh) {
    *low = std::max(*low, typeLow);
    *high = std::min(*high, typeHigh);
    if (*low > *high) *low = typeLow, *high = typeHigh;
  }
  if (e->kind == 'N' || e->kind == 'H') {
    // An integer field holds what a long of 32 bits holds.
    if (*low < -2147483647.0) *low = -2147483647.0;
    if (*high > 2147483647.0) *high = 2147483647.0;
    if (e->kind == 'H' && *low < 0) *low = 0;
  }
}

std::string forge::HexText(long value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(value) & 0xFFFFFFFFUL);
  return text;
}

namespace {
bool ReadsBack(const char* text, double value, bool single) {
  double read = 0;
  if (!TextToReal(text, &read)) return false;
  return single ? static_cast<float>(read) == static_cast<float>(value) : read == value;
}
}  // namespace

std::string forge::RealText(double value, bool single) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  if (!std::isfinite(value) || ReadsBack(text, value, single)) return text;
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (ReadsBack(text, value, single)) break;
  }
  return text;
}

long forge::RealDecimals(double value, bool single) {
  if (!std::isfinite(value)) return 7;
  char text[400];
  for (int decimals = 7; decimals <= 330; ++decimals) {
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    if (ReadsBack(text, value, single)) return decimals;
    // Past the digits a double holds after its first one: the rest are zeros to the end.
    const double magnitude = std::fabs(value);
    if (decimals >= 17 && magnitude >= 1e-300 && decimals > 17 - std::floor(std::log10(magnitude)))
      break;
  }
  return 7;
}

namespace {
// The decimals a numeric record's reading is shown with, or -1 when the entry is not one of
// the record's readings: its value (field 1) in the record's display precision; the raw value
// its I/O server read (field 30, on the I/O server's form) in the seven decimals its raw range
// is shown with, as it is in the instrument's units, not the value's (a 3.6 mA broken wire in
// a precision-0 value's decimals read as a healthy 4).
long ValuePrecision(const PictItem* e) {
  if (GuRecType != 1 || (e->fieldId != 1 && e->fieldId != 30)) return -1;
  if (e->fieldId == 30) return 7;
  std::uint16_t precision = 0;
  std::memcpy(&precision, GstTempRec + 400, 2);
  return precision <= 15 ? precision : 15;
}
}  // namespace

bool forge::StoreText(const PictItem* e, std::uint8_t* f, const char* text) {
  const int len = FieldSize(e->description);
  if (len <= 0) return false;
  std::string cp;
  const TypedTextResult taken = TypedTextToCp866(text, static_cast<size_t>(len), &cp);
  if (taken != kTypedTextTaken) {
    if (taken == kTypedTextNoCode) TellFailure(kTextNoCode, {});
    else TellFailure(kTextTooLong, {});
    return false;
  }
  std::memset(f, 0, len);
  std::memcpy(f, cp.data(), cp.size());
  return true;
}

long forge::ShownDecimals(const PictItem* e, double value) {
  const long precision = ValuePrecision(e);
  return precision >= 0 && std::isfinite(value) ? precision
                                                : RealDecimals(value, FieldType(e->description) == 'f');
}

std::string forge::ShownReal(const PictItem* e, double value) {
  const long precision = ValuePrecision(e);
  if (precision < 0 || !std::isfinite(value)) return RealText(value, FieldType(e->description) == 'f');
  char text[400];
  std::snprintf(text, sizeof text, "%.*f", static_cast<int>(precision), value);
  return text;
}

int forge::HexChars(const PictItem* e) {
  double low, high;
  Limits(e, &low, &high);
  return static_cast<int>(HexText(static_cast<long>(high)).size());
}

namespace {

constexpr int kHeight = 19;
PictItem* spItem_norm_hist = nullptr;
PictItem* spItem_speed_hist = nullptr;



std::vector<std::string> MenuTexts(const char* menu) {
  std::vector<std::string> out;
  if (!menu) return out;
  for (const char* p = menu; *p;) {
    const char* end = std::strchr(p, ';');
    size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
    const char* bar = static_cast<const char*>(std::memchr(p, '|', len));
    std::string text(p, bar ? static_cast<size_t>(bar - p) : len);
    if (!text.empty() || bar) out.push_back(Utf8(text.c_str()));
    if (!end) break;
    p = end + 1;
  }
  return out;
}

// A choice of the menu's items only: a typed text would stand for no item and store nothing.
void ChoiceOnly(PtWidget_t* combo) { PtSetResource(combo, Pt_ARG_TEXT_FLAGS, 0, Pt_EDITABLE); }

void SetItems(PtWidget_t* combo, const std::vector<std::string>& items) {
  std::vector<const char*> p;
  for (const auto& s : items) p.push_back(s.c_str());
  if (!p.empty()) PtListAddItems(combo, p.data(), static_cast<int>(p.size()), 0);
}

void Modified() { GbRecordModified = 1; }

// The form's fields sized by characters, each with its own width: they take the pane's width
// up to it, and keep a few characters when the window is made as small as it goes (a real
// field widened for its digits never less than its width by its limits, floor).
struct Fitted {
  PtWidget_t* widget;
  int own, floor;
};
std::vector<Fitted> gFitted;
constexpr int kLeastFieldChars = 6;

int PaneWidth(PtWidget_t* pane) {
  PhRect_t r{};
  PtWidgetExtent(pane, &r);
  return r.lr.x - r.ul.x + 1;
}

// A field's width within the pane: its own, less what would lie past the pane's edge.
int FittedWidth(int own, int x, int paneWidth, int floor = 1) {
  return std::max(floor, std::min(own, paneWidth - 10 - x));
}

PtWidget_t* Create(PtWidgetClassRef_t cls, PtWidget_t* pane, const PictItem* e, int w, int h) {
  PhPoint_t pos{static_cast<short>(e->x), static_cast<short>(e->y)};
  PtArg_t a[3];
  int n = 0;
  PtSetArg(&a[n++], Pt_ARG_POS, &pos, 0);
  PhDim_t dim{static_cast<unsigned short>(w > 0 ? w : 0), static_cast<unsigned short>(h)};
  if (w > 0) PtSetArg(&a[n++], Pt_ARG_DIM, &dim, 0);
  PtSetArg(&a[n++], Pt_ARG_BORDER_WIDTH, 1, 0);
  return PtCreateWidget(cls, pane, n, a);
}

// ---- callbacks ----
int BitChangeCB(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  auto* e = static_cast<PictItem*>(data);
  std::uint8_t* f = FieldPtr(e);
  if (!f) return Pt_CONTINUE;
  bool set = (PtWidgetFlags(w) & Pt_SET) != 0;
  SetDataTF(e->description, f, set);
  Modified();
  PictItem* other = nullptr;
  if (set && e->fieldId == 14) other = spItem_speed_hist;
  if (set && e->fieldId == 15) other = spItem_norm_hist;
  if (other && other != e) {
    if (std::uint8_t* of = FieldPtr(other)) SetDataTF(other->description, of, 0);
    if (other->widget) PtSetResource(other->widget, Pt_ARG_FLAGS, 0, Pt_SET);
  }
  return Pt_CONTINUE;
}

int NumberBChangeCB(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  auto* e = static_cast<PictItem*>(data);
  if (std::uint8_t* f = FieldPtr(e)) {
    SetBIntValue(w, e->description, f, e->mask);
    Modified();
  }
  return Pt_CONTINUE;
}

// The tag of the menu item chosen in a combo box of the entry; false without one.
bool ChosenTag(PictItem* e, PtCallbackInfo_t* info, long* tag) {
  auto* cb = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  return cb && cb->item_pos && FieldPtr(e) && MenuTagAt(e->menu, cb->item_pos - 1, tag);
}

// 'C': the chosen item's tag into the field.
int ComboSelCB(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  auto* e = static_cast<PictItem*>(data);
  long tag = 0;
  if (!ChosenTag(e, info, &tag)) return Pt_CONTINUE;
  // The item the field holds chosen again: the record is as it was.
  if (GetIntValue(e->description, FieldPtr(e)) == tag) return Pt_CONTINUE;
  SetIntValue(e->description, FieldPtr(e), tag);
  Modified();
  return Pt_CONTINUE;
}

// 'b': the chosen item's tag into the entry's bit group of the field.
int ComboBSelCB(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  auto* e = static_cast<PictItem*>(data);
  long tag = 0;
  if (!ChosenTag(e, info, &tag)) return Pt_CONTINUE;
  if (GetBitGroupValue(e->description, FieldPtr(e), e->first, e->second) == tag) return Pt_CONTINUE;
  SetBitGroupValue(e->description, FieldPtr(e), e->first, e->second, tag);
  Modified();
  return Pt_CONTINUE;
}

std::string gIOSMenu;

int IOSSelCB(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  auto* e = static_cast<PictItem*>(data);
  auto* cb = static_cast<PtListCallback_t*>(info->cbdata);
  std::uint8_t* f = FieldPtr(e);
  if (!cb || !cb->item_pos || !f) return Pt_CONTINUE;
  long tag = 0;
  if (!MenuTagAt(gIOSMenu.c_str(), cb->item_pos - 1, &tag)) tag = 0;
  // The server the record has chosen again: the record and its server's form stay as they are.
  if (GetIntValue(e->description, f) == tag) return Pt_CONTINUE;
  GuIOServerId = static_cast<int>(tag);
  SetIntValue(e->description, f, tag);
  Modified();
  DisplayPicture(GuRecType, 2);
  return Pt_CONTINUE;
}

// The form's whole-number fields that show a text they refuse (a fraction, letters, a number
// beyond the field's type), with the words of the refusal: no save is made while one stands.
std::map<PtWidget_t*, std::string> gRefusedWholes;

int ForgetRefusedWhole(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  gRefusedWholes.erase(w);
  return Pt_CONTINUE;
}

// An empty field is taken as 0, as Enter shows it.
void NoteWhole(PtWidget_t* w, const PictItem* e, const char* text) {
  const std::string refused = *text ? TypedIntegerRefusal(e->description, text) : "";
  if (refused.empty()) gRefusedWholes.erase(w);
  else gRefusedWholes[w] = refused;
}

void TellWords(const std::string& words) {
  PtAskQuestion(gWindow, "DbForge", words.c_str(), nullptr, "OK", nullptr, nullptr, 1);
}

// A text or whole-number text field goes into the record as it is typed (a number when the
// field takes it whole), so that another record chosen or the window closed, by its frame too,
// while the field is still being edited asks about the edit as about any other. Enter then
// shows the number as stored. A whole number the field refuses stores nothing.
int TextTypedCB(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  auto* e = static_cast<PictItem*>(data);
  std::uint8_t* f = FieldPtr(e);
  const char* text = PtGetString(w, Pt_ARG_TEXT_STRING);
  const int len = FieldSize(e->description);
  if (!f || !text || len <= 0) return Pt_CONTINUE;
  const std::vector<std::uint8_t> held(f, f + len);
  if (e->kind == 'T') {
    if (!StoreText(e, f, text)) return Pt_CONTINUE;
  } else {
    NoteWhole(w, e, text);
    if (!*text) SetIntValue(e->description, f, 0);
    else if (!StoreTypedInteger(e->description, f, text).empty()) return Pt_CONTINUE;
  }
  if (std::memcmp(held.data(), f, len) != 0) Modified();
  return Pt_CONTINUE;
}

int TextChangeCB(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  auto* e = static_cast<PictItem*>(data);
  std::uint8_t* f = FieldPtr(e);
  if (!f) return Pt_CONTINUE;
  const char* text = PtGetString(w, Pt_ARG_TEXT_STRING);
  if (e->kind == 'T') {
    if (!StoreText(e, f, text)) return Pt_CONTINUE;
  } else {
    if (!*text) {
      PtSetResource(w, Pt_ARG_TEXT_STRING, "0", 0);
      SetIntValue(e->description, f, 0);
    } else {
      // A fraction, letters or a number beyond the field's type is refused in words: the
      // typing stays to be mended and nothing is stored. A number taken is shown as stored.
      const std::string refused = StoreTypedInteger(e->description, f, text);
      if (!refused.empty()) {
        gRefusedWholes[w] = refused;
        TellWords(refused);
        return Pt_CONTINUE;
      }
      const std::string shown = std::to_string(GetIntValue(e->description, f));
      if (shown != text) PtSetResource(w, Pt_ARG_TEXT_STRING, shown.c_str(), 0);
    }
    gRefusedWholes.erase(w);
  }
  Modified();
  return Pt_CONTINUE;
}

}  // namespace

std::string forge::RefusedFormWhole() {
  for (const auto& [w, words] : gRefusedWholes)
    if (PtWidgetIsAlive(w)) return words;
  return "";
}

int forge::IntegerTextVerify(PtWidget_t* w, void*, PtCallbackInfo_t* info) {
  auto* cb = static_cast<PtTextCallback_t*>(info->cbdata);
  if (!cb || !cb->text) return Pt_CONTINUE;
  // Only digits, signs and a decimal separator go into an integer field: what is inserted
  // (typed or pasted) keeps its leading part of them; nothing of them refuses the change. A
  // fraction typed stays as typed, for the engineer to mend, and is refused in words as it
  // comes (Enter and a save refuse it again, storing nothing): dropping the separator alone
  // made "12,5" read 125.
  std::string before = PtGetString(w, Pt_ARG_TEXT_STRING) ? PtGetString(w, Pt_ARG_TEXT_STRING) : "";
  std::string after = cb->text;
  const TextInsertion edit = TextInserted(before, after, cb->cur_insert);
  const std::string& inserted = edit.inserted;
  size_t kept = 0;
  while (kept < inserted.size() && ((inserted[kept] >= '0' && inserted[kept] <= '9') ||
                                    inserted[kept] == '+' || inserted[kept] == '-' ||
                                    inserted[kept] == '.' || inserted[kept] == ','))
    ++kept;
  const std::string result = kept == inserted.size() ? after : edit.KeepingFirst(kept);
  const bool fraction = result.find_first_of(".,") != std::string::npos &&
                        before.find_first_of(".,") == std::string::npos;
  if (kept < inserted.size()) {
    cb->doit = 0;
    // The field gets the text with the accepted part in place of the insert, the caret after
    // that part (where the next key goes, in the middle too).
    if (kept > 0) {
      PtSetResource(w, Pt_ARG_TEXT_STRING, result.c_str(), 0);
      PtSetResource(w, Pt_ARG_CURSOR_POSITION,
                    PtTextCharacters((edit.head + inserted.substr(0, kept)).c_str()), 0);
    }
  }
  if (fraction)
    TellWords(TypedWholeRefusal(TypedTextToWhole(result.c_str(), LLONG_MIN, LLONG_MAX, nullptr),
                                result.c_str(), LLONG_MIN, LLONG_MAX));
  return Pt_CONTINUE;
}

int forge::Cp866TextVerify(PtWidget_t* w, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtTextCallback_t*>(info->cbdata) : nullptr;
  if (!cb || !cb->text) return Pt_CONTINUE;
  const char* before = PtGetString(w, Pt_ARG_TEXT_STRING);
  const TextInsertion edit = TextInserted(before ? before : "", cb->text, cb->cur_insert);
  if (Utf8HasCp866(edit.inserted.c_str())) return Pt_CONTINUE;
  cb->doit = 0;
  PtAskQuestion(gWindow, "DbForge", Msg(kTextNoCode).c_str(), nullptr, "OK", nullptr, nullptr, 1);
  return Pt_CONTINUE;
}

namespace {

// The form's whole-number field: the part of a paste the check keeps is put into the field in
// place of the paste, which tells no text change; the record takes that text here as it takes
// a typed one, so that what the field shows is what is saved, asked about and kept.
int FormIntegerTextVerify(PtWidget_t* w, void* data, PtCallbackInfo_t* info) {
  const char* was = PtGetString(w, Pt_ARG_TEXT_STRING);
  const std::string before = was ? was : "";
  const int rc = IntegerTextVerify(w, data, info);
  auto* cb = info ? static_cast<PtTextCallback_t*>(info->cbdata) : nullptr;
  if (!cb || cb->doit || !PtWidgetIsAlive(w)) return rc;
  const char* now = PtGetString(w, Pt_ARG_TEXT_STRING);
  if (now && before != now) TextTypedCB(w, data, nullptr);
  return rc;
}

int TextMenuCB(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  auto* e = static_cast<PictItem*>(data);
  std::uint8_t* f = FieldPtr(e);
  if (!e->menu || !f) return Pt_CONTINUE;
  // The window is held while the menu is up: the form is not drawn again from the server's
  // copy meanwhile, and the number chosen goes into the field it was chosen for.
  PtBlockedList_t* blocked = PtBlockAllWindows(nullptr, 0, 0);
  const char* tag = DvlDialogMenu(w, nullptr, nullptr, e->menu);
  PtUnblockWindows(blocked);
  if (!PtWidgetIsAlive(w)) return Pt_CONTINUE;
  if (!tag || !((*tag >= '0' && *tag <= '9') || *tag == '+' || *tag == '-')) return Pt_CONTINUE;
  // Refused in words as a typed number is, or shown as stored.
  const std::string refused = StoreTypedInteger(e->description, f, tag);
  if (!refused.empty()) {
    TellWords(refused);
    return Pt_CONTINUE;
  }
  // The field shows the number taken: a refusal of what it showed before goes with it.
  PtSetResource(w, Pt_ARG_TEXT_STRING, std::to_string(GetIntValue(e->description, f)).c_str(), 0);
  gRefusedWholes.erase(w);
  Modified();
  return Pt_CONTINUE;
}

int NumberChangeCB(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  auto* e = static_cast<PictItem*>(data);
  auto* cb = static_cast<PtNumericIntegerCallback_t*>(info->cbdata);
  if (std::uint8_t* f = FieldPtr(e); f && cb) {
    SetIntValue(e->description, f, cb->numeric_value);
    Modified();
  }
  return Pt_CONTINUE;
}

int FloatNumChangeCB(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  auto* e = static_cast<PictItem*>(data);
  auto* cb = static_cast<PtNumericFloatCallback_t*>(info->cbdata);
  if (std::uint8_t* f = FieldPtr(e); f && cb) {
    SetDouble(e->description, f, cb->numeric_value);
    Modified();
  }
  return Pt_CONTINUE;
}

// A value shown with the point's display precision takes every digit once entered: its decimals
// become those of the value held (no fewer than seven), the value unrounded, so that 12.345 can
// be typed on a point shown in two decimals and a field gone through keeps what it holds.
int TakeEveryDigitCB(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  auto* e = static_cast<PictItem*>(data);
  const std::uint8_t* f = FieldPtr(e);
  if (!f) return Pt_CONTINUE;
  const double v = GetDoubleValue(e->description, f);
  const long decimals = RealDecimals(v, FieldType(e->description) == 'f');
  if (PtGetLong(w, Pt_ARG_NUMERIC_PRECISION) >= decimals) return Pt_CONTINUE;
  PtSetResource(w, Pt_ARG_NUMERIC_VALUE, &v, 0);
  PtSetResource(w, Pt_ARG_NUMERIC_PRECISION, decimals, 0);
  return Pt_CONTINUE;
}

int ColorChangeCB(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  auto* e = static_cast<PictItem*>(data);
  std::uint8_t* f = FieldPtr(e);
  if (!f) return Pt_CONTINUE;
  static std::string title = Msg(30238), transparent = Msg(29935), model = Msg(29987),
                     cancel = Msg(30240), apply = Msg(30241);
  std::uint32_t old;
  std::memcpy(&old, f, 4);
  int chosen = DvlRGBColorSel(w, title.c_str(), transparent.c_str(), model.c_str(), "helv10b",
                              cancel.c_str(), apply.c_str(), static_cast<int>(old), 2, nullptr);
  if (static_cast<std::uint32_t>(chosen) == old) return Pt_CONTINUE;
  std::uint32_t c = static_cast<std::uint32_t>(chosen);
  std::memcpy(f, &c, 4);
  PtSetResource(w, Pt_ARG_FILL_COLOR, c, 0);
  Modified();
  return Pt_CONTINUE;
}

void DoLabel(PtWidget_t* pane, const PictItem* e) {
  if (e->fieldId == 0) return;
  std::string text = e->hasLabel ? Utf8(e->label.c_str()) : Utf8(FieldName(e->description).c_str());
  int width = PfTextWidth("helv12", text.c_str(), static_cast<int>(text.size())) + 1;
  PhPoint_t pos{static_cast<short>(e->x - width - 10), static_cast<short>(e->y)};
  PhDim_t dim{static_cast<unsigned short>(width), kHeight};
  PtArg_t a[4];
  PtSetArg(&a[0], Pt_ARG_POS, &pos, 0);
  PtSetArg(&a[1], Pt_ARG_DIM, &dim, 0);
  PtSetArg(&a[2], Pt_ARG_TEXT_STRING, text.c_str(), 0);
  PtSetArg(&a[3], Pt_ARG_TEXT_FONT, "helv12", 0);
  if (PtWidget_t* label = PtCreateWidget(PtLabel, pane, 4, a)) PtRealizeWidget(label);
}

void DrawPicture(RecPict* layout, PictItem* list, bool ioServerForm = false);

// One entry's caption and widget; 1 when it drew an I/O server's form. Within an I/O server's
// form an 'I' entry is a choice like any other: it draws no form again (its own would draw
// itself without end).
int DrawItem(PtWidget_t* pane, PictItem* e, bool ioServerForm = false) {
  DoLabel(pane, e);
  // Every kind but a caption shows a field of the record: a line without one (field id 0, or
  // a field outside the record) draws nothing, as the table skips it.
  std::uint8_t* f = e->fieldId ? FieldPtr(e) : nullptr;
  if (!f && e->kind != 'L') return 0;
  const int paneWidth = PaneWidth(pane);
  const int unit = Unit();
  int own = 0, floor = 1;  // the widths of a field that follows the pane's width
  PtWidget_t* w = nullptr;
  char text[PICT_MENU_TEXT];
  switch (e->kind) {
    case 'B': case 'R': {
      w = Create(PtToggleButton, pane, e, 0, 0);
      bool set = e->kind == 'B' ? IsDataTrue(e->description, f) : IsDataTrueR(e->description, f, e->mask);
      PtSetResource(w, Pt_ARG_FLAGS, set ? long(Pt_SET) : 0L, Pt_SET);
      PtSetResource(w, Pt_ARG_TEXT_STRING, "", 0);
      PtAddCallback(w, Pt_CB_ACTIVATE, e->kind == 'B' ? BitChangeCB : NumberBChangeCB, e);
      if (e->kind == 'B' && e->fieldId == 14) spItem_norm_hist = e;
      if (e->kind == 'B' && e->fieldId == 15) spItem_speed_hist = e;
      break;
    }
    case 'C': case 'b': {
      own = e->width * unit;
      w = Create(PtComboBox, pane, e, FittedWidth(own, e->x, paneWidth), kHeight);
      ChoiceOnly(w);
      SetItems(w, MenuTexts(e->menu));
      const char* cur = e->kind == 'C'
                            ? GetDialItemWithNumTag(e->menu, e->description, f, text)
                            : GetDialbItemWithNumTag(e->menu, e->description, f, e->first, e->second, text);
      if (cur) {
        int pos = PtListItemPos(w, Utf8(cur).c_str());
        if (pos > 0) PtSetResource(w, Pt_ARG_CBOX_SEL_ITEM, pos, 0);
      }
      PtAddCallback(w, Pt_CB_SELECTION, e->kind == 'C' ? ComboSelCB : ComboBSelCB, e);
      break;
    }
    case 'D': case 'T': {
      int chars = e->width > 0 ? e->width : static_cast<int>(FieldValue(e->description));
      own = chars * unit;
      w = Create(PtText, pane, e, FittedWidth(own, e->x, paneWidth), kHeight);
      // A text takes its field's length less the terminating zero, whatever the width it is
      // shown in: a longer stored text is shown whole, and an edit keeps it.
      int most = chars;
      if (e->kind == 'T' && FieldSize(e->description) > 0) most = FieldSize(e->description) - 1;
      PtSetResource(w, Pt_ARG_MAX_LENGTH, most, 0);
      if (e->kind == 'D') {
        std::snprintf(text, sizeof text, "%ld", GetIntValue(e->description, f));
        PtSetResource(w, Pt_ARG_TEXT_STRING, text, 0);
        PtAddCallback(w, Pt_CB_MODIFY_VERIFY, FormIntegerTextVerify, e);
        PtAddCallback(w, Pt_CB_MENU, TextMenuCB, e);
        PtAddCallback(w, Pt_CB_DESTROYED, ForgetRefusedWhole, nullptr);
      } else {
        int len = FieldSize(e->description);
        std::string s(reinterpret_cast<const char*>(f), strnlen(reinterpret_cast<const char*>(f), len));
        PtSetResource(w, Pt_ARG_TEXT_STRING, Utf8(s.c_str()).c_str(), 0);
        PtAddCallback(w, Pt_CB_MODIFY_VERIFY, Cp866TextVerify, e);
      }
      PtAddCallback(w, Pt_CB_ACTIVATE, TextChangeCB, e);
      PtAddCallback(w, Pt_CB_TEXT_CHANGED, TextTypedCB, e);
      break;
    }
    case 'N': case 'H': {
      double low, high;
      Limits(e, &low, &high);
      int chars = e->kind == 'N' ? MaxIntLen(static_cast<long>(low), static_cast<long>(high))
                                 : HexChars(e) + 1;
      w = Create(PtNumericInteger, pane, e, unit * chars + 19, kHeight);
      PtSetResource(w, Pt_ARG_NUMERIC_MIN, static_cast<long>(low), 0);
      PtSetResource(w, Pt_ARG_NUMERIC_MAX, static_cast<long>(high), 0);
      if (e->kind == 'H') {
        // Marked as hexadecimal: "44c" alone reads as a mistyped decimal.
        PtSetResource(w, Pt_ARG_NUMERIC_FLAGS, Pt_NUMERIC_HEXADECIMAL, Pt_NUMERIC_HEXADECIMAL);
        PtSetResource(w, Pt_ARG_NUMERIC_PREFIX, "0x", 0);
      }
      PtSetResource(w, Pt_ARG_NUMERIC_VALUE, GetIntValue(e->description, f), 0);
      PtAddCallback(w, Pt_CB_NUMERIC_CHANGED, NumberChangeCB, e);
      break;
    }
    case 'F': case 'U': {
      double low, high;
      Limits(e, &low, &high);
      int chars = e->kind == 'F' ? MaxFloatLen(e->minimum, e->maximum) : 2;
      double v = GetDoubleValue(e->description, f);
      // A limit or range keeps the decimals typed, shown whole, the field widened for it as far
      // as the pane goes (cut, 1e15 would read as another number); a numeric record's value is
      // the point's, with its display precision.
      const long decimals = e->kind == 'F' ? ShownDecimals(e, v) : 0;
      const int width = unit * chars + 19;
      const int need = unit * (std::snprintf(nullptr, 0, "%.*f", static_cast<int>(decimals), v) + 1) + 19;
      if (need > width) own = need, floor = width;
      w = Create(PtNumericFloat, pane, e, need > width ? FittedWidth(need, e->x, paneWidth, width) : width,
                 kHeight);
      PtSetResource(w, Pt_ARG_NUMERIC_PRECISION, decimals, 0);
      PtSetResource(w, Pt_ARG_NUMERIC_MIN, &low, 0);
      PtSetResource(w, Pt_ARG_NUMERIC_MAX, &high, 0);
      PtSetResource(w, Pt_ARG_NUMERIC_VALUE, &v, 0);
      PtAddCallback(w, Pt_CB_NUMERIC_CHANGED, FloatNumChangeCB, e);
      if (e->kind == 'F' && decimals < RealDecimals(v, FieldType(e->description) == 'f'))
        PtAddCallback(w, Pt_CB_GOT_FOCUS, TakeEveryDigitCB, e);
      break;
    }
    case 'I': {
      own = 40 * unit;
      w = Create(PtComboBox, pane, e, FittedWidth(own, e->x, paneWidth), kHeight);
      ChoiceOnly(w);
      GuIOServerId = static_cast<int>(GetIntValue(e->description, f));
      IOSConfigRecord* table = CurrentIOSTable();
      if (!table) {
        // No choice offered, another server's I/O servers least of all, nor *NONE*: the box
        // tells why, and the record keeps its I/O server.
        gIOSMenu.clear();
        SetItems(w, {});
        PtSetResource(w, Pt_ARG_TEXT_STRING, Utf8(IOSTableFailure().c_str()).c_str(), 0);
        PtSetResource(w, Pt_ARG_FLAGS, Pt_BLOCKED, Pt_BLOCKED);
        break;
      }
      const char* menu = MakeIOSMenu(table);
      gIOSMenu = std::string(menu ? menu : "") + "*NONE*|0;";
      SetItems(w, MenuTexts(gIOSMenu.c_str()));
      char* cur = MakeIOSText(GuIOServerId);
      int pos = PtListItemPos(w, Utf8(cur).c_str());
      std::free(cur);
      if (pos > 0) PtSetResource(w, Pt_ARG_CBOX_SEL_ITEM, pos, 0);
      PtAddCallback(w, Pt_CB_SELECTION, IOSSelCB, e);
      break;
    }
    case 'L': {
      std::string label = Utf8(e->label.c_str());
      w = Create(PtLabel, pane, e, unit * static_cast<int>(e->label.size()), kHeight);
      PtSetResource(w, Pt_ARG_TEXT_STRING, label.c_str(), 0);
      PtSetResource(w, Pt_ARG_COLOR, PgRGB(0, 0, 160), 0);
      break;
    }
    case 'c': {
      w = Create(PtButton, pane, e, 19, kHeight);
      std::uint32_t c;
      std::memcpy(&c, f, 4);
      PtSetResource(w, Pt_ARG_FILL_COLOR, c, 0);
      PtSetResource(w, Pt_ARG_TEXT_STRING, "", 0);
      PtAddCallback(w, Pt_CB_ACTIVATE, ColorChangeCB, e);
      break;
    }
    default: break;
  }
  e->widget = w;
  if (w && own > 0) gFitted.push_back({w, own, floor});
  if (w) PtRealizeWidget(w);
  if (e->kind == 'I' && !ioServerForm && GuIOServerId >= 1 && GuIOServerId <= 255) {
    if (RecPict* ios = LoadIOServerPictData(GuIOServerId, GuRecType)) {
      DrawPicture(ios, ios->list[0], true);
      return 1;
    }
  }
  return 0;
}

// The entries of one list of a layout, in list order, until one draws an I/O server's form;
// then the pane is drawn anew.
void DrawPicture(RecPict*, PictItem* list, bool ioServerForm) {
  PtWidget_t* pane = DbForgeWidget("RecordData");
  if (!pane) return;
  spItem_norm_hist = spItem_speed_hist = nullptr;
  for (PictItem* e = list; e; e = e->next)
    if (DrawItem(pane, e, ioServerForm)) break;
  // The entries are made in the reverse order of the layout file: Tab goes by their places.
  PtFocusOrderByPlace(pane);
  PtDamageWidget(pane);
}

}  // namespace

void ClearPane() {
  clear_RecordData();  // empties the pane, and forgets a table shown
  spItem_norm_hist = spItem_speed_hist = nullptr;
  gFitted.clear();
  KeepLeastSize();
}

void forge::FitFormToPane() {
  PtWidget_t* pane = DbForgeWidget("RecordData");
  if (!pane) return;
  const int paneWidth = PaneWidth(pane);
  for (const Fitted& f : gFitted) {
    if (!PtWidgetIsAlive(f.widget)) continue;
    PhArea_t a{};
    PtWidgetArea(f.widget, &a);
    const int width = FittedWidth(f.own, a.pos.x, paneWidth, f.floor);
    if (width == a.size.w) continue;
    const PhDim_t dim{static_cast<unsigned short>(width), a.size.h};
    PtSetResource(f.widget, Pt_ARG_DIM, &dim, 0);
  }
}

void forge::PaneLeastSize(int* width, int* height) {
  *width = *height = 0;
  TableLeastSize(width, height);
  PtWidget_t* pane = DbForgeWidget("RecordData");
  if (!pane || *width > 0) return;
  for (PtWidget_t* w = PtWidgetChildFront(pane); w; w = PtWidgetBrotherInFront(w)) {
    if (!PtWidgetIsRealized(w) || PtWidgetIsClass(w, PtTimer)) continue;
    PhArea_t a{};
    PtWidgetArea(w, &a);
    int right = a.pos.x + a.size.w;
    for (const Fitted& f : gFitted)
      if (f.widget == w) right = a.pos.x + std::max(f.floor, std::min(f.own, kLeastFieldChars * Unit()));
    *width = std::max(*width, right + 10);
    *height = std::max(*height, a.pos.y + a.size.h + 10);
  }
}

void DisplayPicture(int recordType, int section) {
  ClearPane();
  PtWidget_t* pane = DbForgeWidget("RecordData");
  if (!pane || section < 0 || section >= PICT_SECTIONS) return;
  RecPict* layout = LoadRecPictData(recordType);
  if (!layout) return;
  DrawPicture(layout, layout->list[section]);
  KeepLeastSize();
}
