// The symbol chooser: its window from the picture "symbol_select_dial.wgtd", the gallery of a
// group's images, rotations, the colour picked, and the modal dialog.
#include "toolkit/qvsymsel.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "platform/gui/events.h"
#include "platform/gui/image.h"
#include "platform/gui/pictures.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvbitmap.h"
#include "toolkit/qvcolour.h"
#include "toolkit/qvfiles.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvlist.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvpict.h"
#include "toolkit/qvsymbol.h"
#include "toolkit/qvudata.h"
#include "toolkit/qvwindow.h"
#include "toolkit/src/qvpictdial.h"
#include "toolkit/src/qvwtext.h"

PtWidgetClassRef_t PtQvSymbolSelect = nullptr;

namespace {

constexpr int kName = 48;
constexpr int kExt = 4;  // the longest image extension ("jpeg")
constexpr int kNamesMax = 5000;
constexpr int kGap = 15;
// The lowest bottom a gallery label may have: positions are 16-bit, and a label placed past
// them would wrap above the gallery, unseen and unchoosable. Room is kept below for the note
// that tells the symbols left out.
constexpr int kGalleryBottom = 32767 - 200;
const char kPicture[] = "symbol_select_dial.wgtd";

// The widgets of the picture, in creation order, with the flag that leaves each out.
enum Part {
  kWindow, kDivider, kGroupList, kDisplay, kToolBar, kScale, kScaleX, kScaleY, kSwatchLabel,
  kSwatch, kRotation, kRotateL, kRotateR, kFlipH, kFlipV, kImageOnly, kSelectedLabel,
  kSelectedDescr, kMenuBar, kApply, kCancel, kParts,
};
struct PartDef {
  const char* name;
  unsigned omit;
};
const PartDef kPartDefs[kParts] = {
    {"symbol_select_dial", 0}, {"symbol_divider", 0}, {"symbol_group", SYMSEL_FIXED_GROUP},
    {"symbol_display", 0}, {"symbol_tool_bar", 0}, {"symbol_scale", SYMSEL_NO_SCALE},
    {"symbol_scale_x", SYMSEL_NO_SCALE}, {"symbol_scale_y", SYMSEL_NO_SCALE},
    {"symbol_background_label", 0}, {"symbol_background", 0},
    {"symbol_rotation", SYMSEL_NO_ROTATION}, {"rotatel", SYMSEL_NO_ROTATION},
    {"rotater", SYMSEL_NO_ROTATION}, {"fliph", SYMSEL_NO_ROTATION}, {"flipv", SYMSEL_NO_ROTATION},
    {"symbol_image_only", 0}, {"symbol_selected_label", 0}, {"symbol_selected_descr", 0},
    {"symbol_menu_bar", 0}, {"symbol_select_apply", 0}, {"symbol_select_cancel", 0},
};

struct SymbolState {
  PtWidget_t* w[kParts];
  PtWidget_t* selected;          // the selected label
  char group[kName + 1];         // CP866, as on disk
  char file[kName + 1];          // the selected symbol's name (CP866, without its extension)
  char ext[kExt + 1];            // and its extension
  // The symbol the chooser opens on ("name" or "name.ext", CP866), whose colour is the one
  // given, and whether the gallery shows it selected: else the colour is no shown symbol's.
  char current[kName + kExt + 2];
  bool on_current;
  // The colour shown was picked by the operator with the swatch: theirs, kept until they show
  // another symbol.
  bool picked;
  // Apply or Cancel pressed: the rest of the fill selects nothing and the operator's acts
  // count no more.
  bool answered;
  double scale_x, scale_y;
  int result;                    // 2 open, 1 applied, 0 cancelled
  bool failed;                   // the window could not be built
  bool filling;                  // the gallery is being filled (events run while images load)
  bool refill;                   // asked for again meanwhile: the fill starts over
  std::vector<PhImage_t*>* images;  // the gallery's images
};

SymbolState& State(PtWidget_t* chooser) {
  return *static_cast<SymbolState*>(PtWidgetClassState(chooser, sizeof(SymbolState)));
}

// Process-wide: the open chooser, the gallery's bounds, the file being loaded.
PtWidget_t* g_open = nullptr;
short g_max_width = 2000;
char g_loading[kName + 1];
bool g_progress_shown = false;

void CopyCut(char* dst, const char* src, size_t max) {
  size_t n = strnlen(src ? src : "", max);
  if (n) memcpy(dst, src, n);
  dst[n] = '\0';
}

std::string Cp866(const char* utf8) {
  std::vector<char> out(strlen(utf8) + 1);
  unc_to_cp866(utf8, out.data(), static_cast<int>(out.size()));
  return out.data();
}

unsigned Flags(PtWidget_t* chooser) { return static_cast<unsigned>(PtGetLong(chooser, Qv_ARG_SYMSEL_FLAGS)); }

void FreeImages(SymbolState& st) {
  if (!st.images) return;
  for (PhImage_t* image : *st.images) QvFreeImage(&image, 1);
  st.images->clear();
}

// Makes the gallery file (CP866) the selection: its name and extension apart. False for a file
// whose name is longer than a symbol name can be (a record could not name it).
bool SelectFile(SymbolState& st, const std::string& file, const char* filter);

// The extension of a gallery file (lower case, with its '.') for one kind of a filter (kind,
// length n; none: every image kind), "" when it is not that image kind.
const char* ImageExtensionOfKind(const char* file, const char* kind, size_t n) {
  const char* dot = nullptr;
  if (n > 0) {
    for (const char* p = strchr(file, '.'); p; p = strchr(p + 1, '.'))
      if (strncmp(p + 1, kind, n) == 0) {
        dot = p;
        break;
      }
  } else {
    dot = strrchr(file, '.');
  }
  if (!dot) return "";
  for (const char* image : {".bmp", ".gif", ".png", ".jpg", ".jpeg"})
    if (strcmp(dot, image) == 0) {
      // With a filter the extension found must be the filter's kind itself.
      if (n > 0 && (strlen(dot + 1) != n || strncmp(dot + 1, kind, n) != 0)) return "";
      return dot;
    }
  return "";
}

// The extension of a gallery file, "" when it is not an image kind the filter names. A filter
// names one kind ("bmp"), several ("bmp,png,gif": a program that saves only those
// offers only those), or none (every image kind).
const char* ImageExtension(const char* file, const char* filter) {
  if (!filter || !*filter) return ImageExtensionOfKind(file, "", 0);
  for (const char* kind = filter;;) {
    const char* comma = strchr(kind, ',');
    const size_t n = comma ? static_cast<size_t>(comma - kind) : strlen(kind);
    if (n > 0) {
      const char* dot = ImageExtensionOfKind(file, kind, n);
      if (*dot) return dot;
    }
    if (!comma) return "";
    kind = comma + 1;
  }
}

bool SelectFile(SymbolState& st, const std::string& file, const char* filter) {
  const char* dot = ImageExtension(file.c_str(), filter);
  const size_t stem = file.size() - strlen(dot);
  if (!*dot || stem == 0 || stem > static_cast<size_t>(kName)) return false;
  CopyCut(st.file, file.substr(0, stem).c_str(), kName);
  CopyCut(st.ext, dot + 1, kExt);
  return true;
}

void SetSwatch(SymbolState& st, int colour) {
  if (st.w[kSwatch])
    PtSetResource(st.w[kSwatch], Pt_ARG_FILL_COLOR, colour < 0 ? Pg_TRANSPARENT : colour, 0);
}

// Another symbol shown drops the colour picked on the one before: a colour is the symbol's it was
// picked on (another symbol chosen by its name took the transparent colour of the one before).
void ForgetColour(PtWidget_t* chooser, SymbolState& st) {
  PtSetResource(chooser, Qv_ARG_SYMSEL_COLOR, -1, 0);
  SetSwatch(st, -1);
  st.picked = false;
}

// The operator's choice stands: a gallery still filling no longer moves the selection to the
// symbol opened on, and the colour given stays only with that symbol (a colour the operator
// picked stays).
void ChoiceStands(PtWidget_t* chooser, SymbolState& st) {
  if (!st.current[0]) return;
  if (!st.on_current && !st.picked) ForgetColour(chooser, st);
  st.current[0] = '\0';
}

// Whether a gallery file (its name and extension apart in probe) is the symbol opened on.
bool IsCurrent(const SymbolState& st, const SymbolState& probe) {
  if (!st.current[0]) return false;
  const std::string stem = probe.file, whole = stem + "." + probe.ext;
  return stem == st.current || whole == st.current;
}

// Makes the symbol opened on the selection, as its group holds it on disk (the first of its
// files the filter offers, as the gallery would show it). False when the group holds none.
bool SelectCurrent(PtWidget_t* chooser, SymbolState& st) {
  const std::string dir = std::string(PtGetString(chooser, Qv_ARG_SYMSEL_ROOT)) + "/" + st.group;
  const std::string filter = PtGetString(chooser, Qv_ARG_SYMSEL_EXT);
  int count = 0;
  char* names = make_file_list(dir.c_str(), nullptr, kNamesMax, &count, ';', QV_LIST_FILES, nullptr, 0, 1);
  bool found = false;
  for (char* p = names; p && *p && !found;) {
    char* end = strchr(p, ';');
    const std::string file(p, end ? static_cast<size_t>(end - p) : strlen(p));
    p = end ? end + 1 : p + strlen(p);
    SymbolState probe{};
    const std::string on_disk = Cp866(file.c_str());
    found = !file.empty() && SelectFile(probe, on_disk, filter.c_str()) && IsCurrent(st, probe) &&
            SelectFile(st, on_disk, filter.c_str());
  }
  free(names);
  return found;
}

int Respond(PtWidget_t* chooser, long reason, unsigned long subtype, PhEvent_t* event) {
  SymbolState& st = State(chooser);
  // Answered once: what is pressed after it, while the rest of the gallery loads, counts no more.
  if (st.answered) return Pt_CONTINUE;
  if (reason == Qv_CB_SYMSEL_APPLY) {
    // Applied while the gallery still loads: the symbol selected then is the one given; with
    // none shown yet, the symbol opened on, with its colour.
    if (!st.selected && st.current[0] && SelectCurrent(chooser, st)) st.current[0] = '\0';
    else ChoiceStands(chooser, st);
  }
  st.answered = true;
  PtCallbackInfo_t info{static_cast<unsigned long>(reason), subtype, event, nullptr};
  PtInvokeCallbackList(chooser, reason, &info);
  return Pt_CONTINUE;
}

int SymbolSelectApply(PtWidget_t*, void* chooser, PtCallbackInfo_t* info) {
  return Respond(static_cast<PtWidget_t*>(chooser), Qv_CB_SYMSEL_APPLY, 1, info ? info->event : nullptr);
}
int SymbolSelectCancel(PtWidget_t*, void* chooser, PtCallbackInfo_t* info) {
  return Respond(static_cast<PtWidget_t*>(chooser), Qv_CB_SYMSEL_CANCEL, 0, info ? info->event : nullptr);
}
int SymbolSelectWindowCB(PtWidget_t*, void* chooser, PtCallbackInfo_t* info) {
  auto* we = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (we && we->event_f == Ph_WM_CLOSE)
    return Respond(static_cast<PtWidget_t*>(chooser), Qv_CB_SYMSEL_CANCEL, 0, info->event);
  return Pt_CONTINUE;
}

// The colour chooser's texts, fetched once.
const char* ColourText(int i) {
  static char texts[5][129];
  static bool fetched = false;
  if (!fetched) {
    const int numbers[5] = {30432, 29935, 29987, 30392, 30241};
    for (int n = 0; n < 5; ++n) Qvmsgtxt(numbers[n], texts[n], nullptr, 0);
    fetched = true;
  }
  return texts[i];
}

int SymbolSelectSelection(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);

}  // namespace

void update_selection(PtWidget_t* chooser) {
  SymbolState& st = State(chooser);
  if (!st.w[kSelectedDescr]) return;
  char text[256] = "";
  const PhImage_t* image =
      st.selected ? static_cast<const PhImage_t*>(PtGetData(st.selected, Pt_ARG_LABEL_IMAGE, nullptr)) : nullptr;
  if (image && *st.group && *st.file)
    snprintf(text, sizeof text, "%s | %s.%s (%d x %d)", st.group, st.file, st.ext, image->size.w,
             image->size.h);
  qv_set_widget_text(st.w[kSelectedDescr], Pt_ARG_TEXT_STRING, text);
}

void SymDrawProgress(int progress) {
  if (!g_open || !PtWidgetIsAlive(g_open)) return;
  int percent = progress >> 16;
  if (!g_progress_shown) {
    disp_progress_dial(g_open, nullptr, nullptr, nullptr, percent, "%", 0, 100, g_loading);
    g_progress_shown = true;
  } else {
    update_progress_dial(0, percent, g_loading, 0);
  }
  PtProcessPending();
}

namespace {

int FillGallery(PtWidget_t* chooser, int per_row);

}  // namespace

int draw_symbols(PtWidget_t* chooser, int per_row) {
  if (!chooser) return 0;
  SymbolState& st = State(chooser);
  // Loading an image lets pending events run (the progress dialog): a group or the image-only
  // switch chosen meanwhile must not fill the gallery under the fill in progress, which would
  // go on adding the labels of the group before. It is noted and the fill starts over.
  if (st.filling) {
    st.refill = true;
    return 0;
  }
  st.filling = true;
  int count = 0;
  do {
    st.refill = false;
    count = FillGallery(chooser, per_row);
  } while (st.refill && !st.answered && PtWidgetIsAlive(chooser));
  st.filling = false;
  st.refill = false;
  // The colour given is the symbol's opened on: with another shown instead, it is dropped, as
  // when another is clicked. Only the first fill is opened on it.
  if (PtWidgetIsAlive(chooser)) ChoiceStands(chooser, st);
  return count;
}

namespace {

int FillGallery(PtWidget_t* chooser, int per_row) {
  SymbolState& st = State(chooser);
  if (per_row < 1 || per_row > 50) per_row = 5;
  // The selection goes with the gallery it was made in: a group that shows no symbol has none
  // selected, and Apply gives no name rather than a symbol of the group shown before.
  st.file[0] = '\0';
  st.ext[0] = '\0';
  st.on_current = false;
  // Names on disk are CP866, as the mimics name the symbols; the widgets show UTF-8.
  const std::string root = PtGetString(chooser, Qv_ARG_SYMSEL_ROOT);
  const std::string dir = root + "/" + st.group;
  int count = 0;
  char* names = make_file_list(dir.c_str(), nullptr, kNamesMax, &count, ';', QV_LIST_FILES, nullptr, 0, 1);
  if (!names || count == 0) {
    free(names);
    if (st.w[kDisplay]) PtClearWidget(st.w[kDisplay]);
    FreeImages(st);
    st.selected = nullptr;
    update_selection(chooser);
    return 0;
  }
  PtWidget_t* display = st.w[kDisplay];
  PtClearWidget(display);
  FreeImages(st);
  st.selected = nullptr;
  PhPoint_t top{0, 0};
  PtSetResource(display, Pt_ARG_SCROLL_AREA_POS, &top, 0);

  const std::string filter = PtGetString(chooser, Qv_ARG_SYMSEL_EXT);
  const std::string font = PtGetString(chooser, Qv_ARG_SYMSEL_FONT);
  const bool image_only = Flags(chooser) & SYMSEL_IMAGE_ONLY;
  int x = kGap, y = kGap, in_row = 0, row_bottom = y, placed = 0, left_out = 0;
  bool full = false;
  // Every symbol of the group is placed, as far as a position can hold it: the gallery
  // scrolls, so symbols below its visible height can be scrolled to and chosen. Those that
  // fit no more are counted and told below the last (never hidden without a word).
  for (char* p = names; *p;) {
    char* end = strchr(p, ';');
    std::string file(p, end ? static_cast<size_t>(end - p) : strlen(p));
    p = end ? end + 1 : p + strlen(p);
    const std::string on_disk = Cp866(file.c_str());
    // Only image files whose names a record can hold are offered.
    SymbolState probe{};
    if (file.empty() || !SelectFile(probe, on_disk, filter.c_str())) continue;
    if (full) {
      ++left_out;
      continue;
    }
    const std::string path = dir + "/" + on_disk;
    CopyCut(g_loading, on_disk.c_str(), kName);
    PxMethods_t methods{};
    methods.px_progress = SymDrawProgress;
    bool bmp = strcmp(ImageExtension(file.c_str(), filter.c_str()), ".bmp") == 0;
    PhImage_t* image = QvLoadImage(path.c_str(), bmp ? nullptr : &methods);
    // Asked for again, or answered: the rest is not loaded (after Apply or Cancel the window
    // would stay up until the whole group had loaded).
    if (st.refill || st.answered) {
      QvFreeImage(&image, 1);
      break;
    }
    if (!image) continue;
    // A row is filled across the gallery's width, with a gap at its right edge. (A margin
    // growing with each row started would narrow the rows down to one symbol each.)
    if (in_row > 0 && (in_row >= per_row || x + image->size.w + kGap >= g_max_width)) {
      x = kGap;
      y = row_bottom + kGap;
      in_row = 0;
    }
    if (y + image->size.h > kGalleryBottom) {
      QvFreeImage(&image, 1);
      full = true;
      ++left_out;
      continue;
    }
    st.images->push_back(image);
    PtArg_t a[6];
    PhPoint_t pos{static_cast<short>(x), static_cast<short>(y)};
    PtSetArg(&a[0], Pt_ARG_POS, &pos, 0);
    PtSetArg(&a[1], Pt_ARG_TEXT_STRING, file.c_str(), 0);
    PtSetArg(&a[2], Pt_ARG_TEXT_FONT, font.c_str(), 0);
    PtSetArg(&a[3], Pt_ARG_LABEL_IMAGE, image, 0);
    PtSetArg(&a[4], Pt_ARG_LABEL_TYPE, image_only ? Pt_IMAGE : Pt_TEXT_IMAGE, 0);
    PtSetArg(&a[5], Pt_ARG_FLAGS, Pt_TRUE, Pt_SELECTABLE);
    PtWidget_t* label = PtCreateWidget(PtLabel, display, 6, a);
    if (!label) continue;
    std::string udata = "@" + on_disk;
    PtSetResource(label, Pt_ARG_USER_DATA, udata.c_str(), 0);
    PtAddCallback(label, Pt_CB_ACTIVATE, SymbolSelectSelection, chooser);
    PtRealizeWidget(label);
    PtExtentWidget(label);  // sized to its image and name
    PhArea_t area{};
    PtWidgetArea(label, &area);
    if (y + area.size.h > kGalleryBottom) {  // its name below the image passes the bottom
      PtDestroyWidget(label);  // the label's image goes with the gallery's images
      full = true;
      ++left_out;
      continue;
    }
    ++placed;
    x = area.pos.x + area.size.w + kGap;
    if (area.pos.y + area.size.h > row_bottom) row_bottom = area.pos.y + area.size.h;
    ++in_row;
    // The symbol opened on is selected, its own colour shown; else the first. Once answered,
    // the selection given stays.
    const bool current = IsCurrent(st, probe);
    if (!st.answered && (!st.selected || (current && !st.on_current))) {
      st.selected = label;
      st.on_current = current;
      SelectFile(st, on_disk, filter.c_str());
      update_selection(chooser);
    }
  }
  free(names);
  if (left_out) {
    // The note below the last row: the first symbols are shown, so many more are not.
    char text[512];
    const std::string shown = std::to_string(placed), more = std::to_string(left_out);
    QvFormatMsg(text, sizeof text, 25541, shown.c_str(), st.group, more.c_str());
    const std::string note = Cp866ToUtf8(text);
    PtArg_t a[3];
    PhPoint_t pos{static_cast<short>(kGap), static_cast<short>(row_bottom + kGap)};
    PtSetArg(&a[0], Pt_ARG_POS, &pos, 0);
    PtSetArg(&a[1], Pt_ARG_TEXT_STRING, note.c_str(), 0);
    PtSetArg(&a[2], Pt_ARG_TEXT_FONT, font.c_str(), 0);
    if (PtWidget_t* label = PtCreateWidget(PtLabel, display, 3, a)) {
      PtSetResource(label, Pt_ARG_USER_DATA, "!", 0);  // no symbol: not chosen by a click
      PtRealizeWidget(label);
      PtExtentWidget(label);
    }
  }
  PtExtentWidget(display);  // the scrolled area fits the gallery
  if (g_progress_shown) {
    update_progress_dial(0, 0, nullptr, 1);
    g_progress_shown = false;
  }
  if (st.selected) PtGiveFocus(st.selected, nullptr);
  if (!st.selected) update_selection(chooser);
  return count;
}

}  // namespace

int destroyed_label(PtWidget_t* label, void*, PtCallbackInfo_t*) {
  auto* image = static_cast<PhImage_t*>(const_cast<void*>(PtGetData(label, Pt_ARG_LABEL_IMAGE, nullptr)));
  if (image) {
    PtSetResource(label, Pt_ARG_LABEL_IMAGE, nullptr, 0);
    QvFreeImage(&image, 1);
    printf("free()'ed image structure\n");
  }
  printf("Destroyed Label Widget\n");
  return Pt_CONTINUE;
}

int unrealized_label(PtWidget_t* label, void*, PtCallbackInfo_t*) {
  PtSetResource(label, Pt_ARG_LABEL_IMAGE, nullptr, 0);
  return Pt_CONTINUE;
}

namespace {

// The file name of a gallery label: its user data after the '@', empty for another widget.
std::string GalleryFile(PtWidget_t* label) {
  intptr_t len = 0;
  const char* data = static_cast<const char*>(PtGetData(label, Pt_ARG_USER_DATA, &len));
  if (!data || len < 2 || data[0] != '@') return {};
  return std::string(data + 1, strnlen(data + 1, static_cast<size_t>(len) - 1));
}

int SymbolSelectSelection(PtWidget_t* widget, void* data, PtCallbackInfo_t* info) {
  auto* chooser = static_cast<PtWidget_t*>(data);
  SymbolState& st = State(chooser);
  if (st.answered) return Pt_CONTINUE;  // the rest of the gallery loading after Apply or Cancel
  if (widget == st.w[kGroupList]) {
    auto* cb = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
    if (!cb || !cb->item || !*cb->item) return Pt_CONTINUE;
    std::string group = Cp866(cb->item);
    if (group == st.group || group.size() > static_cast<size_t>(kName)) return Pt_CONTINUE;
    CopyCut(st.group, group.c_str(), kName);
    // Nothing of the group before is chosen in this one: neither the symbol selected there
    // (its name given with this group's, a symbol never shown) nor the one opened on.
    st.selected = nullptr;
    st.file[0] = '\0';
    st.ext[0] = '\0';
    st.current[0] = '\0';
    st.on_current = false;
    ForgetColour(chooser, st);
    draw_symbols(chooser, 6);
  } else if (widget == st.w[kRotateL] || widget == st.w[kRotateR] || widget == st.w[kFlipH] ||
             widget == st.w[kFlipV]) {
    const char* code = static_cast<const char*>(QvDecodeUserData(widget, nullptr, '@'));
    int c = code ? atoi(code) : 0;
    if (c < 1 || c > 5 || !st.selected) return Pt_CONTINUE;
    const PhImage_t* image = static_cast<const PhImage_t*>(PtGetData(st.selected, Pt_ARG_LABEL_IMAGE, nullptr));
    PhImage_t* rotated = image ? QvRotateImage(image, c, Pg_TRANSPARENT) : nullptr;
    if (!rotated) return Pt_CONTINUE;
    st.images->push_back(rotated);
    PtSetResource(st.selected, Pt_ARG_LABEL_IMAGE, rotated, 0);
    PtExtentWidget(st.w[kDisplay]);
    update_selection(chooser);
  } else if (widget == st.w[kScale]) {
    printf("Rescale the selected image\n");
  } else if (widget == st.w[kScaleX] || widget == st.w[kScaleY]) {
    auto* cb = info ? static_cast<PtNumericFloatCallback_t*>(info->cbdata) : nullptr;
    if (cb) (widget == st.w[kScaleX] ? st.scale_x : st.scale_y) = cb->numeric_value;
  } else if (widget == st.w[kImageOnly]) {
    auto* cb = info ? static_cast<PtOnOffCallback_t*>(info->cbdata) : nullptr;
    unsigned flags = Flags(chooser);
    flags = (cb && cb->state) ? (flags | SYMSEL_IMAGE_ONLY) : (flags & ~SYMSEL_IMAGE_ONLY);
    PtSetResource(chooser, Qv_ARG_SYMSEL_FLAGS, flags, 0);
    ForgetColour(chooser, st);
    draw_symbols(chooser, 6);
  } else if (widget == st.w[kSwatch]) {
    const int before = static_cast<int>(PtGetLong(chooser, Qv_ARG_SYMSEL_COLOR));
    const int colour = QvChooseColor(st.w[kWindow], ColourText(0), ColourText(1), ColourText(2),
                                     "helv10b", ColourText(3), ColourText(4), before, 0, nullptr);
    // The operator's own pick: kept while the gallery still loads and on Apply.
    if (colour != before) st.picked = true;
    PtSetResource(chooser, Qv_ARG_SYMSEL_COLOR, colour, 0);
    SetSwatch(st, colour);
    PtSetResource(st.w[kWindow], Pt_ARG_FLAGS, Pt_FALSE, Pt_BLOCKED);
  } else if (PtWidgetClass(widget) == PtLabel && !GalleryFile(widget).empty()) {
    // A gallery asked for again (another group chosen while this one loads) still shows the
    // labels of the one before until the fill starts over: they are no choice in the new one.
    if (st.refill) return Pt_CONTINUE;
    // The whole file name after the '@': a name may hold the other markers of user data.
    const std::string file = GalleryFile(widget);
    const std::string filter = PtGetString(chooser, Qv_ARG_SYMSEL_EXT);
    if (widget != st.selected && SelectFile(st, file, filter.c_str())) {
      st.selected = widget;
      st.on_current = false;
      ForgetColour(chooser, st);
      update_selection(chooser);
    }
    // A symbol double-clicked before the one opened on was loaded is the one given.
    ChoiceStands(chooser, st);
    PhEvent_t* event = info ? info->event : nullptr;
    auto* pe = event ? static_cast<PhPointerEvent_t*>(PhGetData(event)) : nullptr;
    const PhImage_t* image = static_cast<const PhImage_t*>(PtGetData(widget, Pt_ARG_LABEL_IMAGE, nullptr));
    if (pe && image) {
      PhRect_t canvas{};
      PtCalcCanvas(widget, &canvas);
      int x = pe->pos.x - canvas.ul.x, y = pe->pos.y - canvas.ul.y;
      // With its name under it, the image is centred across the label.
      if (PtGetLong(widget, Pt_ARG_LABEL_TYPE) == Pt_TEXT_IMAGE)
        x -= (canvas.lr.x - canvas.ul.x + 1 - image->size.w) / 2;
      if (x >= 0 && y >= 0 && x < image->size.w && y < image->size.h) {
        int colour = static_cast<int>(QvGetImageColor(image, x, y));
        PtSetResource(chooser, Qv_ARG_SYMSEL_COLOR, colour, 0);
        SetSwatch(st, colour);
      }
      if (pe->click_count == 2 && (pe->buttons & Ph_BUTTON_SELECT))
        Respond(chooser, Qv_CB_SYMSEL_APPLY, 1, event);
    }
  }
  return Pt_CONTINUE;
}

// The picture: the program's Pict directory, else ../Pict, else the run directory's Pict.
std::string FindPicture() {
  const char* run_root = PW_Run_Dir[0] ? PW_Run_Dir : "..";
  char path[512];
  if (QvGetAppPath(path, run_root, "Pict", kPicture, 1)) return path;
  if (Monitor) QvConsoleMsg(nullptr);
  snprintf(path, sizeof path, "../%s/%s", "Pict", kPicture);
  if (access(path, R_OK) == 0) return path;
  snprintf(path, sizeof path, "%s/%s/%s", run_root, "Pict", kPicture);
  return path;
}

void symbol_select_procreate(PtWidget_t* chooser) {
  SymbolState& st = State(chooser);
  if (st.w[kWindow] || st.failed) return;
  for (const char* name : {"PtWindow", "PtPane", "PtGroup", "PtLabel", "PtNumericFloat", "PtMenuBar",
                           "PtMenuButton", "PtBitmap", "PtRect", "PtDivider", "PtList",
                           "PtScrollContainer", "PtOnOffButton", "PtButton"}) {
    PtWidgetClassRef_t cls = PtWidgetClassByName(name);
    if (cls) ApAddClass(name, &cls);
  }
  const std::string path = FindPicture();
  ApDBase_t* db = ApOpenDBaseFile(path.c_str());
  if (!db) {
    QvSetErrMsg(25000, path.c_str(), ApError());
    if (Monitor) QvConsoleMsg(nullptr);
    st.failed = true;
    return;
  }
  const unsigned flags = Flags(chooser);
  PtWidget_t* owner = PtWidgetParent(chooser);
  PtWidget_t* owner_window = owner ? (PtGetWindow(owner) ? PtGetWindow(owner) : owner) : nullptr;
  PtWidget_t* saved = PtSetParentWidget(owner_window ? owner_window : Pt_NO_PARENT);
  std::vector<PtWidget_t*> by_level(8, nullptr);
  const char* title = PtGetString(chooser, Qv_ARG_SYMSEL_TITLE);
  for (int i = 0; i < kParts; ++i) {
    if (kPartDefs[i].omit & flags) continue;
    int level = i == kWindow ? 1 : QvPictLevelOf(db, kPartDefs[i].name);
    if (level < 1 || level >= static_cast<int>(by_level.size()) || (level > 1 && !by_level[level - 1]))
      continue;
    PtArg_t a[6];
    int n = 0;
    PtCallback_t window_cb{SymbolSelectWindowCB, chooser};
    if (i == kWindow) {
      PtSetArg(&a[n++], Pt_CB_WINDOW, &window_cb, 1);
      PtSetArg(&a[n++], Pt_ARG_WINDOW_MANAGED_FLAGS, Pt_FALSE, Ph_WM_CLOSE);
      PtSetArg(&a[n++], Pt_ARG_WINDOW_NOTIFY_FLAGS, Pt_TRUE, Ph_WM_CLOSE);
      PtSetArg(&a[n++], Pt_ARG_WINDOW_CURSOR_OVERRIDE, Pt_TRUE, 0);
      if (!title || !*title) PtSetArg(&a[n++], Pt_ARG_WINDOW_RENDER_FLAGS, Pt_FALSE, Ph_WM_RENDER_TITLE);
    } else {
      PtSetParentWidget(by_level[level - 1]);
    }
    st.w[i] = ApCreateWidget(db, kPartDefs[i].name, -1, -1, n, a);
    by_level[level] = st.w[i];
    for (size_t l = level + 1; l < by_level.size(); ++l) by_level[l] = nullptr;
  }
  PtSetParentWidget(saved);
  ApCloseDBase(db);
  if (!st.w[kWindow]) {
    QvSetErrMsg(25000, path.c_str(), ApError());
    st.failed = true;
    return;
  }
  PtWidget_t* window = st.w[kWindow];
  if (title && *title) qv_set_widget_text(window, Pt_ARG_WINDOW_TITLE, title);
  for (int i : {kRotateL, kRotateR, kFlipH, kFlipV, kScale, kSwatch})
    if (st.w[i]) PtAddCallback(st.w[i], Pt_CB_ACTIVATE, SymbolSelectSelection, chooser);
  if (st.w[kGroupList]) PtAddCallback(st.w[kGroupList], Pt_CB_SELECTION, SymbolSelectSelection, chooser);
  for (int i : {kScaleX, kScaleY})
    if (st.w[i]) PtAddCallback(st.w[i], Pt_CB_NUMERIC_CHANGED, SymbolSelectSelection, chooser);
  if (st.w[kImageOnly]) {
    PtSetResource(st.w[kImageOnly], Pt_ARG_ONOFF_STATE, (flags & SYMSEL_IMAGE_ONLY) ? 1 : 0, 0);
    PtAddCallback(st.w[kImageOnly], Pt_CB_ONOFF_NEW_VALUE, SymbolSelectSelection, chooser);
  }
  if (st.w[kApply]) PtAddCallback(st.w[kApply], Pt_CB_ACTIVATE, SymbolSelectApply, chooser);
  if (st.w[kCancel]) {
    PtAddCallback(st.w[kCancel], Pt_CB_ACTIVATE, SymbolSelectCancel, chooser);
    PtAddHotkeyHandler(st.w[kCancel], Pk_Escape, 0, 0, nullptr, nullptr);
  }
  for (int i : {kScaleX, kScaleY}) {
    double one = 1.0;
    if (st.w[i]) PtSetResource(st.w[i], Pt_ARG_NUMERIC_VALUE, &one, 0);
  }
  SetSwatch(st, static_cast<int>(PtGetLong(chooser, Qv_ARG_SYMSEL_COLOR)));
  QvInitContainerWidgets(window);
  if (st.w[kSelectedDescr]) PtSetResource(st.w[kSelectedDescr], Pt_ARG_TEXT_STRING, "", 0);

  // The groups: the root's subdirectories.
  if (st.w[kGroupList]) {
    const std::string root = PtGetString(chooser, Qv_ARG_SYMSEL_ROOT);
    char* dirs = make_file_list(root.c_str(), nullptr, kNamesMax, nullptr, ';', QV_LIST_DIRS, nullptr, 0, 1);
    // Only groups whose names a record can hold are offered: cut, a name would be another
    // group's.
    const std::string all = Cp866(dirs ? dirs : "");
    free(dirs);
    std::string groups;
    for (size_t at = 0; at < all.size();) {
      size_t end = all.find(';', at);
      if (end == std::string::npos) end = all.size();
      if (end > at && end - at <= static_cast<size_t>(kName)) groups += all.substr(at, end - at) + ";";
      at = end + 1;
    }
    char sel[QV_LIST_SEL_TEXT_MAX + 1];
    CopyCut(sel, st.group, kName);
    short pos = 0;
    UpdateListWidgetList(st.w[kGroupList], groups.c_str(), 1, 0, sel, &pos, 0);
    if (!*st.group) CopyCut(st.group, sel, kName);
    if (pos > 0) PtListSelectPos(st.w[kGroupList], pos);
  }

  PhArea_t area{};
  PtWidgetArea(window, &area);
  if (area.size.w == 0 || area.size.h == 0) {
    PhDim_t dim{620, 500};
    PtSetResource(window, Pt_ARG_DIM, &dim, 0);
  }
  if (flags & SYMSEL_PLACE_BY_PLATFORM) {
    PhDim_t dim = area.size;
    PhPoint_t where{};
    if (PtCalcAbsPosition(owner_window, nullptr, &dim, &where) == 0) PtSetResource(window, Pt_ARG_POS, &where, 0);
  } else if (const void* pos = PtGetData(chooser, Qv_ARG_SYMSEL_POS, nullptr)) {
    PtSetResource(window, Pt_ARG_POS, pos, 0);
  }
  QvSetWindowPos(window, 0, 0);
  PtRealizeWidget(window);
  if (st.w[kDisplay]) {
    PhArea_t display{};
    PtWidgetArea(st.w[kDisplay], &display);
    // The gallery keeps the picture's size whatever it holds.
    PtSetResource(st.w[kDisplay], Pt_ARG_DIM, &display.size, 0);
    g_max_width = static_cast<short>(display.size.w ? display.size.w : 2000);
  }
}

void symbol_select_dflts(PtWidget_t* chooser) {
  PtSetResource(chooser, Pt_ARG_FLAGS, Pt_TRUE, Pt_ETCH_HIGHLIGHT);
  char text[129];
  PtSetResource(chooser, Qv_ARG_SYMSEL_TITLE, Qvmsgtxt(25535, text, nullptr, 0), 0);
  SymbolState& st = State(chooser);
  st.scale_x = st.scale_y = 1.0;
  st.images = new std::vector<PhImage_t*>;
}

void symbol_select_destroy(PtWidget_t* chooser) {
  SymbolState& st = State(chooser);
  if (st.w[kWindow] && PtWidgetIsAlive(st.w[kWindow])) PtDestroyWidget(st.w[kWindow]);
  FreeImages(st);
  delete st.images;
  st = SymbolState{};
}

// Ends the dialog: the result by the reason, the parent unblocked with flag 0x04.
int symbol_select_response(PtWidget_t* chooser, void*, PtCallbackInfo_t* info) {
  SymbolState& st = State(chooser);
  if (info && info->reason == Qv_CB_SYMSEL_APPLY) st.result = 1;
  else if (info && info->reason == Qv_CB_SYMSEL_CANCEL) st.result = 0;
  else printf("Unrecognised response\n");
  if (Flags(chooser) & SYMSEL_BLOCK_PARENT) {
    PtWidget_t* owner = PtWidgetParent(chooser);
    if (owner) PtSetResource(owner, Pt_ARG_FLAGS, Pt_FALSE, Pt_BLOCKED);
  }
  return Pt_CONTINUE;
}

}  // namespace

PtWidgetClassRef_t PtCreateQvSymbolSelectClass() {
  if (PtQvSymbolSelect) return PtQvSymbolSelect;
  static const PtResourceRec_t resources[] = {
      {Qv_ARG_SYMSEL_TITLE, Pt_KIND_STRING, 0, nullptr, 0},
      {Qv_ARG_SYMSEL_FONT, Pt_KIND_STRING, 0, nullptr, reinterpret_cast<intptr_t>("helv10b")},
      {Qv_ARG_SYMSEL_COLOR, Pt_KIND_SCALAR, 0, nullptr, -1},
      {Qv_ARG_SYMSEL_ROOT, Pt_KIND_STRING, 0, nullptr, 0},
      {Qv_ARG_SYMSEL_EXT, Pt_KIND_STRING, 0, nullptr, reinterpret_cast<intptr_t>("")},
      {Qv_ARG_SYMSEL_FLAGS, Pt_KIND_SCALAR, 0, nullptr, 0},
      {Qv_ARG_SYMSEL_POS, Pt_KIND_STRUCT, sizeof(PhPoint_t), nullptr, 0},
      {Qv_CB_SYMSEL_APPLY, Pt_KIND_CALLBACK, 0, nullptr, 0},
      {Qv_CB_SYMSEL_CANCEL, Pt_KIND_CALLBACK, 0, nullptr, 0},
  };
  static PtClassMethods_t methods{};
  methods.defaults_f = symbol_select_dflts;
  methods.realized_f = symbol_select_procreate;
  methods.destroy_f = symbol_select_destroy;
  PtQvSymbolSelect = PtCreateWidgetClass(PtContainer, "PtQvSymbolSelect", resources,
                                         static_cast<int>(sizeof resources / sizeof *resources), &methods);
  return PtQvSymbolSelect;
}

int QvSymbolSelectDialog(PtWidget_t* parent, unsigned flags, const PhPoint_t* position,
                         const char* font, const char* root, char* group, char* name_out,
                         int* colour_out, char* ext) {
  if ((flags & SYMSEL_FIXED_GROUP) && (!group || !*group)) {
    QvSetErrMsg(25540);
    return -1;
  }
  PtWidget_t* window = parent ? (PtGetWindow(parent) ? PtGetWindow(parent) : parent) : nullptr;
  long cursor = 0;
  if (window && !(PtWidgetFlags(window) & Pt_BLOCKED)) flags |= SYMSEL_BLOCK_PARENT;
  if (window && (flags & SYMSEL_BLOCK_PARENT)) cursor = QvBlockWidget(window, Ph_CURSOR_WAIT);
  auto unblock = [&] {
    if (window && (flags & SYMSEL_BLOCK_PARENT)) QvUnblockWidget(window, static_cast<unsigned short>(cursor));
  };

  PtCreateQvSymbolSelectClass();
  PtArg_t a[10];
  int n = 0;
  if (font && *font) PtSetArg(&a[n++], Qv_ARG_SYMSEL_FONT, font, 0);
  if (position && (flags & SYMSEL_AT_POSITION)) PtSetArg(&a[n++], Qv_ARG_SYMSEL_POS, position, 0);
  PtSetArg(&a[n++], Qv_ARG_SYMSEL_ROOT, root && *root ? root : QvSymbolRootPath, 0);
  PtSetArg(&a[n++], Qv_ARG_SYMSEL_EXT, ext ? ext : "bmp", 0);
  PtSetArg(&a[n++], Qv_ARG_SYMSEL_FLAGS, flags, 0);
  if (colour_out) PtSetArg(&a[n++], Qv_ARG_SYMSEL_COLOR, *colour_out, 0);
  PtCallback_t response{symbol_select_response, nullptr};
  PtSetArg(&a[n++], Qv_CB_SYMSEL_APPLY, &response, 1);
  PtSetArg(&a[n++], Qv_CB_SYMSEL_CANCEL, &response, 1);
  PtWidget_t* chooser = PtCreateWidget(PtQvSymbolSelect, window ? window : Pt_NO_PARENT, n, a);
  if (!chooser) {
    unblock();
    return -1;
  }
  SymbolState& st = State(chooser);
  if (group) CopyCut(st.group, group, kName);
  if (name_out) CopyCut(st.current, name_out, sizeof st.current - 1);
  PtRealizeWidget(chooser);
  if (st.failed || !st.w[kWindow]) {
    PtDestroyWidget(chooser);
    unblock();
    return -1;
  }
  g_open = st.w[kWindow];
  // Open before the gallery fills: Apply, Cancel or a close while the images load counts.
  st.result = 2;
  draw_symbols(chooser, 6);
  int modal = PtModalStart();
  while (st.result == 2 && PtWidgetIsAlive(chooser)) PtProcessEvent();
  PtModalEnd(modal);
  int result = st.result;
  if (result == 1) {
    if (group) CopyCut(group, st.group, kName);
    if (ext) CopyCut(ext, st.ext, kExt);
    if (name_out) CopyCut(name_out, st.file, kName);
    if (colour_out) *colour_out = static_cast<int>(PtGetLong(chooser, Qv_ARG_SYMSEL_COLOR));
  }
  unblock();
  PtUnrealizeWidget(chooser);
  PtDestroyWidget(chooser);
  g_open = nullptr;
  return result;
}
