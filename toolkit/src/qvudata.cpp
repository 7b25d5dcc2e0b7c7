// Widget user data and the initialisation of widgets from it.
#include "toolkit/qvudata.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gui/widgets.h"
#include "toolkit/dial.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvlist.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/src/qvwtext.h"

// Turns the short coded text kept in a widget's user data into what the widget shows. One decoder
// picks the part after a given marker; the initialiser asks it for a message number and a dialog
// file name, then sets the text, accelerator and colour by widget class and fills combo boxes.
// Decoded results lie in static storage that the next call clears, so they must be used or copied
// at once. Separately, a blank-separated record specification is split into names, a record type
// and a packed or looked-up qualifier.
const char rec_type_mnem[] = "GNLSAT";

namespace {

constexpr size_t kPartMax = 512;

// A marker opens a part and also ends the one before it; ']' only ends one.
bool IsMarker(char c) { return c == '#' || c == '@' || c == '[' || c == '|'; }
bool EndsPart(char c) { return IsMarker(c) || c == ']' || c == '\0'; }

// The widget's user data as a text (it is kept as bytes; a NUL ends it).
std::string UserDataOf(PtWidget_t* widget) {
  intptr_t len = 0;
  const char* data = static_cast<const char*>(PtGetData(widget, Pt_ARG_USER_DATA, &len));
  if (!data || len <= 0) return {};
  // The length bounds the search for the NUL, so data without one is not read past its end.
  return std::string(data, strnlen(data, static_cast<size_t>(len)));
}

// The part after marker in text (empty when it has none).
std::string PartOf(const char* text, char marker) {
  // Parts under other markers are stepped over whole: for '@' in "#120@list|7" the scan passes
  // "120", stops at '@' and returns "list".
  for (const char* p = text; *p;) {
    if (!IsMarker(*p)) {
      ++p;
      continue;
    }
    char m = *p++;
    const char* start = p;
    while (!EndsPart(*p)) ++p;
    // The first part with this marker decides, even an empty one. The cut to kPartMax lets the
    // decoder copy the result and its NUL into its buffer.
    if (m == marker) return std::string(start, std::min(static_cast<size_t>(p - start), kPartMax));
  }
  return {};
}

// Fixed labels of a file selector: its title and the six column labels.
void InitFileSelLabels(PtWidget_t* widget) {
  char text[129];
  qv_set_widget_text(widget, Pt_ARG_TITLE, Qvmsgtxt(25249, text, nullptr, 80));
  static const struct {
    long resource;
    int message;
  } labels[] = {
      {Pt_ARG_FS_LBL_NAME, 25252}, {Pt_ARG_FS_LBL_PERMISSIONS, 25253},
      {Pt_ARG_FS_LBL_SIZE, 25254}, {Pt_ARG_FS_LBL_DATE, 25255},
      {Pt_ARG_FS_LBL_OWNER, 25256}, {Pt_ARG_FS_LBL_GROUP, 25256},
  };
  for (const auto& l : labels)
    qv_set_widget_text(widget, l.resource, Qvmsgtxt(l.message, text, nullptr, 40));
}

// The accelerator as the widgets take it: the letter in UTF-8, lower case.
std::string AcceleratorKey(char letter) {
  char one[2] = {letter, '\0'};
  std::string key = qv_widget_text(one);
  if (key.size() == 1) {
    key[0] = static_cast<char>(tolower(static_cast<unsigned char>(key[0])));
  } else if (key.size() == 2) {
    // Cyrillic capitals: А-П (D0 90-9F) -> D0 B0-BF, Р-Я (D0 A0-AF) -> D1 80-8F, Ё -> ё.
    unsigned char lead = static_cast<unsigned char>(key[0]), next = static_cast<unsigned char>(key[1]);
    // tolower works on single bytes, so two-byte letters are shifted by hand. Lower case from р on
    // has another lead byte, which is why the next range changes both bytes.
    if (lead == 0xD0 && next >= 0x90 && next <= 0x9F) key[1] = static_cast<char>(next + 0x20);
    else if (lead == 0xD0 && next >= 0xA0 && next <= 0xAF) key = {'\xD1', static_cast<char>(next - 0x20)};
    else if (lead == 0xD0 && next == 0x81) key = "\xD1\x91";
  }
  return key;
}

// The Unicode code point of a one-character UTF-8 text.
unsigned long CodePoint(const std::string& s) {
  // Two-byte example: D0 B0 gives (0x10 << 6) | 0x30 = 0x430. Empty or longer texts give 0.
  if (s.size() == 1) return static_cast<unsigned char>(s[0]);
  if (s.size() == 2)
    return ((static_cast<unsigned char>(s[0]) & 0x1Fu) << 6) | (static_cast<unsigned char>(s[1]) & 0x3Fu);
  return 0;
}

// Attribute 0 means no colour was given, and the widget keeps its own.
void SetColour(PtWidget_t* widget, long resource, int attribute) {
  if (attribute) PtSetResource(widget, resource, static_cast<unsigned long>(attribute), 0);
}

// The text (CP866) and accelerator go to the widget by its exact class.
void ApplyText(PtWidget_t* widget, const char* text, const char* accel, int attribute) {
  // Classes are compared for identity, so a widget of a derived or unlisted class gets no text
  // here.
  PtWidgetClassRef_t cls = PtWidgetClass(widget);
  if (cls == PtButton || cls == PtMenuButton) {
    qv_set_widget_text(widget, Pt_ARG_TEXT_STRING, text);
    if (accel) {
      std::string key = AcceleratorKey(*accel);
      PtSetResource(widget, Pt_ARG_ACCEL_KEY, key.c_str(), 0);
      // A hotkey of the window's family, activating this widget (no function given).
      if (PtGetWindow(widget)) PtAddHotkeyHandler(widget, CodePoint(key), 0, 0, widget, nullptr);
    }
  } else if (cls == PtLabel || cls == PtComboBox || cls == PtToggleButton || cls == PtOnOffButton) {
    qv_set_widget_text(widget, Pt_ARG_TEXT_STRING, text);
    SetColour(widget, Pt_ARG_COLOR, attribute);
  } else if (cls == PtNumericInteger || cls == PtNumericFloat) {
    qv_set_widget_text(widget, Pt_ARG_NUMERIC_PREFIX, text);
    SetColour(widget, Pt_ARG_COLOR, attribute);
  } else if (cls == PtContainer || cls == PtPane || cls == PtGroup) {
    qv_set_widget_text(widget, Pt_ARG_TITLE, text);
    SetColour(widget, Pt_ARG_COLOR, attribute);
  } else if (cls == PtWindow) {
    qv_set_widget_text(widget, Pt_ARG_WINDOW_TITLE, text);
    SetColour(widget, Pt_ARG_WINDOW_TITLE_COLOR, attribute);
  } else if (cls == PtBitmap) {
    qv_set_widget_text(widget, Pt_ARG_BITMAP_TEXT, text);
  } else if (cls == PtFileSel) {
    qv_set_widget_text(widget, Pt_ARG_TITLE, text);
  }
}

// Fills a combo box from a dialog file of the program's Dial directory.
void FillFromDialFile(PtWidget_t* widget, const std::string& file) {
  char path[256];
  std::string where;
  if (QvGetAppPath(path, "../", "Dial", file.c_str(), 1)) {
    where = path;
  } else {
    if (Monitor) QvConsoleMsg(nullptr);
    where = "../Dial/" + file;
  }
  char* list = make_dial_list_from_file(nullptr, 0, where.c_str(), nullptr);
  // A file that yields no list shows as the single entry "N/A"; free accepts the null pointer.
  UpdateListWidgetList(widget, list ? list : "N/A", 1, 0, nullptr, nullptr, 10);
  free(list);
}

bool IsBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

std::vector<std::string> Fields(const char* spec) {
  std::vector<std::string> fields;
  for (const char* p = spec; *p;) {
    while (IsBlank(*p)) ++p;
    const char* start = p;
    while (*p && !IsBlank(*p)) ++p;
    // Trailing blanks leave p at start, and this test keeps them from adding an empty field.
    if (p > start) fields.emplace_back(start, p);
  }
  return fields;
}

}  // namespace

// The result type depends on the part: '#' gives an int*, '|' an int* when the part starts with a
// digit and otherwise a char*, the other markers a char*. Null means no such part or an empty one.
// The static results are cleared before text is read, so text must not be an earlier result.
void* QvDecodeUserData(PtWidget_t* widget, const char* text, int marker) {
  static char buf[kPartMax + 1];
  static int ndx;
  static int ntag;
  buf[0] = '\0';
  ndx = 0;
  ntag = 0;
  std::string owned;
  if (!text && widget) {
    owned = UserDataOf(widget);
    text = owned.c_str();
  }
  // The text must open with a marker: "ab#5" gives null even for '#'.
  if (!text || !IsMarker(text[0]) || !IsMarker(static_cast<char>(marker))) return nullptr;
  std::string part = PartOf(text, static_cast<char>(marker));
  if (part.empty()) return nullptr;
  switch (marker) {
    case '#':
      ndx = atoi(part.c_str());
      return &ndx;
    case '|':
      // "|0x1F" gives 31 and "|12" gives 12; a part such as "|abc" drops through to the text copy
      // below.
      if (part.size() > 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        ntag = static_cast<int>(strtoul(part.c_str() + 2, nullptr, 16));
        return &ntag;
      }
      if (isdigit(static_cast<unsigned char>(part[0]))) {
        ntag = atoi(part.c_str());
        return &ntag;
      }
      break;
    default:
      break;
  }
  memcpy(buf, part.data(), part.size());
  buf[part.size()] = '\0';
  return buf;
}

namespace {

// The text without its '&', the letter after it as the accelerator.
void ApplyAccelText(PtWidget_t* widget, const char* text, int attribute) {
  std::string shown = text;
  const char* accel = QvFindAccel(text);
  char letter = accel ? *accel : '\0';
  // accel points just past the '&', hence the - 1: in "Sa&ve" it is at offset 3, so offset 2 is
  // erased, leaving "Save" with the key 'v'.
  if (accel) shown.erase(static_cast<size_t>(accel - text - 1), 1);
  ApplyText(widget, shown.c_str(), accel ? &letter : nullptr, attribute);
}

}  // namespace

int QvInitWidget(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  if (!widget) return 0;
  PtWidgetClassRef_t cls = PtWidgetClass(widget);
  // The fixed labels go first, so a message named in the user data can still replace the file
  // selector's title.
  if (cls == PtFileSel) InitFileSelLabels(widget);
  if (cls == PtPrintSel) QvInitPrintSelectWidget(widget);

  std::string user_data = UserDataOf(widget);
  char text[129] = "";
  int attribute = 0;
  if (const int* number = static_cast<const int*>(QvDecodeUserData(nullptr, user_data.c_str(), '#')))
    Qvmsgtxt(*number, text, &attribute, 128);
  const char* file = static_cast<const char*>(QvDecodeUserData(nullptr, user_data.c_str(), '@'));
  // Copied out of the decoder's static buffer, which its next call would clear.
  std::string list_file = file ? file : "";
  if (!*text && list_file.empty()) return 0;

  if (*text) ApplyAccelText(widget, text, attribute);
  if (!list_file.empty() && cls == PtComboBox) FillFromDialFile(widget, list_file);
  return 0;
}

void QvSetAccelText(PtWidget_t* widget, const char* text) {
  if (widget && text) ApplyAccelText(widget, text, 0);
}

int QvInitContainerWidgets(PtWidget_t* widget) {
  if (!widget || !PtWidgetIsA(widget, PtContainer)) return 1;
  // Widgets without user data are passed over entirely, fixed labels included.
  for (PtWidget_t* w = PtWidgetFamily(widget, nullptr); w; w = PtWidgetFamily(widget, w))
    if (!UserDataOf(w).empty()) QvInitWidget(w);
  return 1;
}

int QvInitPrintSelectWidget(PtWidget_t* widget) {
  char text[129];
  // Resources and message numbers advance together, so both ranges must keep the same order.
  for (int i = 0; i <= Pt_ARG_PRINT_LABEL_LAST - Pt_ARG_PRINT_LABEL_FIRST; ++i)
    qv_set_widget_text(widget, Pt_ARG_PRINT_LABEL_FIRST + i, Qvmsgtxt(25275 + i, text, nullptr, 0));
  return 0;
}

// Returns a pointer into label, valid as long as label is; an '&' at the very end marks nothing.
const char* QvFindAccel(const char* label) {
  const char* amp = label ? strchr(label, '&') : nullptr;
  return amp && amp[1] ? amp + 1 : nullptr;
}

// Returns the type's index in rec_type_mnem, 1 to 5, or 0 on failure with an error message set.
// Null outputs are skipped; server, group and record each need room for 13 characters.
int QvDecodeDBSpecString(const char* spec, int, char* server, char* group, char* type,
                         char* record, int* qualifier) {
  constexpr size_t kNameMax = 12;
  if (qualifier) *qualifier = 0;
  if (!spec || !*spec) {
    QvSetErrMsg(25507, " ");
    return 0;
  }
  std::vector<std::string> f = Fields(spec);
  bool fits = f.size() == 4 || f.size() == 5;
  for (const std::string& field : f) fits = fits && field.size() <= kNameMax;
  if (!fits) {
    for (char* name : {server, group, record})
      if (name) *name = '\0';
    QvSetErrMsg(25507, spec);
    return 0;
  }
  const char* at = f[2].size() == 1 ? strchr(rec_type_mnem, f[2][0]) : nullptr;
  // The first letter, 'G', is refused because its index 0 is the failure result.
  if (!at || at == rec_type_mnem || f[2][0] == '\0') {
    QvSetErrMsg(25508, f[2].c_str());
    return 0;
  }
  int record_type = static_cast<int>(at - rec_type_mnem);
  if (server) strcpy(server, f[0].c_str());
  if (group) strcpy(group, f[1].c_str());
  if (type) *type = f[2][0];
  if (record) strcpy(record, f[3].c_str());
  if (f.size() == 5 && qualifier) {
    const std::string& q = f[4];
    if (record_type == 4 && q.size() > 3) {
      *qualifier = get_list_ndx_from_msgmgr(q.c_str(), 0, 28850, 12);
    } else if (record_type == 5 && q.size() > 3) {
      *qualifier = get_list_ndx_from_msgmgr(q.c_str(), 0, 25512, 3);
    } else {
      // Up to three characters are packed, first one highest, with zeros for absent ones: "AB"
      // gives 0x414200.
      auto c = [&](size_t i) { return i < q.size() ? static_cast<unsigned char>(q[i]) : 0u; };
      *qualifier = static_cast<int>((c(0) << 16) | (c(1) << 8) | c(2));
    }
  }
  return record_type;
}
