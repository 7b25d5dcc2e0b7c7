// The file selection dialog.
#include "toolkit/qvfilesel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvfiles.h"
#include "toolkit/qvmsg.h"
#include "toolkit/src/qvpictdial.h"
#include "toolkit/src/qvwtext.h"

namespace {

constexpr int kPathMax = 255;
constexpr int kNameMax = 48;
constexpr int kTextNameFixed = 25259;  // the name is typed
constexpr int kTextNoCode = 29580;     // a typed character without a CP866 code

char FileSelPath[kPathMax + 1];
char FileSelName[kNameMax + 1];
// The directory opened last is longer than the directory buffer: no name is applied there
// until a directory that fits is opened (cut, the path would name another directory).
bool g_dir_too_long = false;

// The widgets in the order they are made.
enum Slot { kWindow, kSelect, kNameLabel, kName, kMessage, kButtons, kApply, kCancel };

QvPictDialog& Dialog() {
  static QvPictDialog dialog(
      "Qvfile_select_window.wgtd",
      {"Qvfile_select_window", "file_select", "file_select_name_label", "file_select_name",
       "file_select_message", "file_select_buttons", "file_select_apply", "file_select_cancel"},
      {"PtWindow", "PtGroup", "PtFileSel", "PtLabel", "PtButton", "PtText"});
  return dialog;
}
bool g_building = false;  // the widgets are being made: Apply may not exist yet

void CopyCut(char* dst, const char* src, size_t max) {
  snprintf(dst, max + 1, "%s", src ? src : "");
}

// The line under the name of a name to type: what may be typed, or why the name typed is none.
void ShowNameMessage(int number) {
  if (PtWidget_t* message = Dialog().widget(kMessage); message && PtWidgetIsAlive(message))
    qv_set_widget_text(message, Pt_ARG_TEXT_STRING, Qvmsgtxt(number, nullptr, nullptr, 0));
}

int fsel_name_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  // A name longer than the name buffer would be applied cut, as another file's name, and one
  // with a sign without a CP866 code would name a file the list shows as other letters: it is
  // no name until it is mended (Apply stays blocked, and the line under the name says why).
  std::string text;
  const TypedTextResult taken =
      TypedTextToCp866(PtGetString(widget, Pt_ARG_TEXT_STRING), kNameMax + 1, &text);
  if (taken != kTypedTextTaken) text.clear();
  ShowNameMessage(taken == kTypedTextNoCode ? kTextNoCode : kTextNameFixed);
  CopyCut(FileSelName, text.c_str(), kNameMax);
  check_for_valid_fname(FileSelName);
  return Pt_CONTINUE;
}

int file_select_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* item = info ? static_cast<PtFileSelCallback_t*>(info->cbdata) : nullptr;
  if (!item || !item->path) return Pt_CONTINUE;
  // The path as it is written on disk (its names in UTF-8 or in CP866): the file listed is the
  // file the caller opens, in an installation under "Завод — 1" or named "Рецепт — 1" too.
  char disk[4096];
  if (PtFSDiskPath(item->path, disk, sizeof disk) < 0) return Pt_CONTINUE;
  std::string path = disk;
  // A directory opened is the one shown: a name typed afterwards belongs there.
  if (item->type == Pt_FS_DIR) {
    if (item->reason == static_cast<int>(Pt_FS_OPEN_DIR)) {
      g_dir_too_long = path.size() > kPathMax;
      if (!g_dir_too_long) CopyCut(FileSelPath, path.c_str(), kPathMax);
      check_for_valid_fname(FileSelName);
    }
    return Pt_CONTINUE;
  }
  if (item->type != Pt_FS_FILE) return Pt_CONTINUE;
  // A file whose directory or name the buffers cannot hold whole is not taken: cut, they
  // would name another directory or file.
  const size_t slash = path.rfind('/');
  const size_t dir_length = slash == std::string::npos ? 0 : slash + 1;
  if (dir_length > kPathMax || path.size() - dir_length > kNameMax) {
    FileSelName[0] = '\0';
    if (PtWidget_t* field = Dialog().widget(kName)) qv_set_widget_text(field, Pt_ARG_TEXT_STRING, "");
    check_for_valid_fname(FileSelName);
    return Pt_CONTINUE;
  }
  char dir[kPathMax + 1], name[kNameMax + 1], ext[kNameMax + 1];
  split_filename(path.c_str(), nullptr, dir, name, ext, kNameMax);
  CopyCut(FileSelPath, dir, kPathMax);
  g_dir_too_long = false;
  if (*ext) snprintf(FileSelName, sizeof FileSelName, "%s.%s", name, ext);
  else CopyCut(FileSelName, name, kNameMax);
  QvPictDialog& d = Dialog();
  if (PtWidget_t* field = d.widget(kName))
    PtSetResource(field, Pt_ARG_TEXT_STRING, PathToUtf8(FileSelName).c_str(), 0);
  // The name is a file's on disk now: a refusal of the name typed before it goes.
  ShowNameMessage(kTextNameFixed);
  auto* ev = info->event;
  auto* pe = ev ? static_cast<PhPointerEvent_t*>(ev->data) : nullptr;
  if (check_for_valid_fname(FileSelName) && pe && pe->click_count >= 2 &&
      (pe->buttons & Ph_BUTTON_SELECT))
    d.Close(1);
  return Pt_CONTINUE;
}

int fsel_apply_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (!qv_plain_file_name(FileSelName) || g_dir_too_long) return Pt_CONTINUE;
  Dialog().Close(1);
  return Pt_CONTINUE;
}
int fsel_cancel_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  Dialog().Close(0);
  return Pt_CONTINUE;
}
int fsel_window_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  return QvPictDialogWindowEvent(&Dialog(), info);
}

bool IsPattern(const char* s) { return s && strpbrk(s, "*?["); }

// The places the picture gave the widgets, and the window's size then. A larger window gives
// the list its room and the name its width, and keeps the name and the buttons under the list.
struct Placed {
  PhArea_t area[kCancel + 1];
  PhDim_t window;
};
Placed g_placed;

void KeepPlaces() {
  QvPictDialog& d = Dialog();
  for (int i = kWindow; i <= kCancel; ++i)
    if (PtWidget_t* w = d.widget(i)) PtWidgetArea(w, &g_placed.area[i]);
  g_placed.window = g_placed.area[kWindow].size;
}

int fsel_resized_cb(PtWidget_t* window, void*, PtCallbackInfo_t*) {
  PhArea_t now{};
  PtWidgetArea(window, &now);
  const int dw = std::max(0, now.size.w - g_placed.window.w);
  const int dh = std::max(0, now.size.h - g_placed.window.h);
  QvPictDialog& d = Dialog();
  for (int i : {kSelect, kNameLabel, kName, kMessage, kButtons}) {
    PtWidget_t* w = d.widget(i);
    if (!w || !PtWidgetIsAlive(w)) continue;
    PhArea_t a = g_placed.area[i];
    if (i == kSelect) {
      a.size.w = static_cast<unsigned short>(a.size.w + dw);
      a.size.h = static_cast<unsigned short>(a.size.h + dh);
    } else {
      a.pos.y = static_cast<short>(a.pos.y + dh);
      if (i == kName || i == kMessage) a.size.w = static_cast<unsigned short>(a.size.w + dw);
      if (i == kButtons) a.pos.x = static_cast<short>(a.pos.x + dw / 2);
    }
    PtSetResource(w, Pt_ARG_AREA, &a, 0);
  }
  return Pt_CONTINUE;
}

// The window cannot be made smaller than the picture shows the list, the name and the buttons
// (Apply and Cancel were cut off and could not be reached).
void KeepLeastSize() {
  QvPictDialog& d = Dialog();
  std::vector<PtWidget_t*> shown;
  for (int i : {kSelect, kNameLabel, kName, kMessage, kButtons})
    if (PtWidget_t* w = d.widget(i); w && PtWidgetIsAlive(w)) shown.push_back(w);
  PhDim_t least{1, 1};
  if (PtWindowShownSize(d.widget(kWindow), shown.data(), static_cast<int>(shown.size()), &least) == 0)
    PtWindowLeastSize(d.widget(kWindow), &least);
}

}  // namespace

bool qv_plain_file_name(const char* name) {
  return name && *name && !strchr(name, '/') && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

int check_for_valid_fname(const char* name) {
  PtWidget_t* apply = g_building ? nullptr : Dialog().widget(kApply);
  if (!apply || !PtWidgetIsAlive(apply)) return 1;
  bool valid = qv_plain_file_name(name) && !g_dir_too_long;
  PtSetResource(apply, Pt_ARG_FLAGS, valid ? 0 : Pt_BLOCKED | Pt_GHOST, Pt_BLOCKED | Pt_GHOST);
  return valid ? 1 : 0;
}

int disp_file_select_dial(PtWidget_t* parent, const char* picture, const char* title,
                          const PhPoint_t* position, char* dir, char* name, const char* root,
                          const char* columns, int mode, int name_fixed) {
  QvPictDialog& d = Dialog();
  if (!dir || !*dir || !name || d.active()) return 0;
  CopyCut(FileSelPath, dir, kPathMax);
  CopyCut(FileSelName, name, kNameMax);
  g_dir_too_long = false;

  std::string shown_title;
  if (title && *title) shown_title = title;
  else if (mode == 'r' || mode == 'R') shown_title = Qvmsgtxt(25527, nullptr, nullptr, 0);
  else if (mode == 's' || mode == 'S') shown_title = Qvmsgtxt(25526, nullptr, nullptr, 0);
  const bool pattern = IsPattern(root);
  // Paths and names as the system holds them, each directory and name in CP866 or in UTF-8
  // ("Завод — 1" with CP866 directories below it).
  const std::string root_shown = root && *root ? PathToUtf8(root) : std::string();
  const std::string start_shown = PathToUtf8(FileSelPath);
  const std::string name_shown = PathToUtf8(FileSelName);
  const char* format = columns && *columns ? columns : "nkd";
  static PtCallback_t select_cb, name_cb, apply_cb, cancel_cb;
  select_cb = PtCallback_t{file_select_cb, nullptr};
  name_cb = PtCallback_t{fsel_name_cb, nullptr};
  apply_cb = PtCallback_t{fsel_apply_cb, nullptr};
  cancel_cb = PtCallback_t{fsel_cancel_cb, nullptr};
  g_building = true;
  int opened = d.Open(parent, picture, shown_title.c_str(), position, fsel_window_cb,
                      [&](int i, PtArg_t* a) {
    int n = 0;
    switch (i) {
      case kSelect:
        if (!root_shown.empty())
          PtSetArg(&a[n++], pattern ? Pt_ARG_FS_FILE_SPEC : Pt_ARG_FS_TREE_ROOT, root_shown.c_str(), 0);
        PtSetArg(&a[n++], Pt_ARG_FS_FLAGS, 64, 64);
        PtSetArg(&a[n++], Pt_ARG_FS_FORMAT, format, 0);
        PtSetArg(&a[n++], Pt_ARG_SELECTION_MODE, 32800, 0);
        PtSetArg(&a[n++], Pt_ARG_FS_ROOT_DIR, start_shown.c_str(), 0);
        PtSetArg(&a[n++], Pt_CB_FS_SELECTION, &select_cb, 1);
        return n;
      case kName:
        PtSetArg(&a[n++], Pt_ARG_TEXT_STRING, name_shown.c_str(), 0);
        PtSetArg(&a[n++], Pt_CB_TEXT_CHANGED, &name_cb, 1);
        if (!name_fixed) PtSetArg(&a[n++], Pt_ARG_TEXT_FLAGS, 0, Pt_EDITABLE | Pt_TEXT_BLINKING);
        return n;
      case kApply:
        PtSetArg(&a[n++], Pt_CB_ACTIVATE, &apply_cb, 1);
        return n;
      case kCancel:
        PtSetArg(&a[n++], Pt_CB_ACTIVATE, &cancel_cb, 1);
        return n;
      default:
        return 0;
    }
  });
  g_building = false;
  if (opened != 1) return opened;
  if (name_fixed) ShowNameMessage(kTextNameFixed);
  else d.Destroy(kMessage);
  // The places are kept for the window as grown to its least size: a picture's window smaller
  // than its widgets grows to them before it is realized, where it is told of no resize.
  KeepLeastSize();
  KeepPlaces();
  PtAddCallback(d.widget(kWindow), Pt_CB_RESIZE, fsel_resized_cb, nullptr);
  check_for_valid_fname(FileSelName);
  // Enter applies the name, Escape cancels.
  PtDialogButtons(d.widget(kWindow), d.widget(kApply), d.widget(kCancel));
  // A name to type takes the keyboard, the cursor after the name proposed: what the operator
  // types goes into it (it went to the selector, and Enter then applied the proposed name).
  if (name_fixed) PtGiveFocus(d.widget(kName), nullptr);
  int result = d.Run();
  if (result == 1) {
    CopyCut(dir, FileSelPath, kPathMax);
    size_t len = strlen(dir);
    if (len > 1 && dir[len - 1] == '/') dir[len - 1] = '\0';
    CopyCut(name, FileSelName, kNameMax);
  }
  if (parent && PtWidgetIsAlive(parent) && PtWidgetClass(parent) == PtWindow) PtWindowFocus(parent);
  return result;
}
