// Convenience dialogs built from the layer's own widgets (so tests drive them like any
// window): questions and messages with up to three buttons, file and font selection.
// Each runs a modal section; the parent's window is blocked meanwhile.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>

#include "gui_internal.h"
#include "platform/gui/draw.h"

namespace {

int g_bells = 0;

struct DialogState {
  PtModalCtrl_t ctrl{};
  PtWidget_t* window = nullptr;
  // The window the box is over, found once when the box is made, and its id: a parent
  // destroyed before the box was asked for is no owner, and the address of a widget gone
  // meanwhile may be given to one of the box's own widgets.
  PtWidget_t* owner = nullptr;
  unsigned long owner_rid = 0;
};

// Whether the box's owner is still the widget it was when the box was made.
bool OwnerStays(const DialogState* st) {
  return st->owner && PtWidgetRid(st->owner) == st->owner_rid;
}

// The first answer stands and the box goes at once: on a busy machine the box's loop may end a
// moment after the press, and a second press meanwhile would change the answer given.
void Answer(DialogState* st, int n) {
  if (st->ctrl.done) return;
  PtModalUnblock(&st->ctrl, (void*)(intptr_t)n);
  if (st->window != nullptr && PtWidgetIsAlive(st->window)) PtUnrealizeWidget(st->window);
}

int ButtonCb(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  auto* st = (DialogState*)data;
  intptr_t len = 0;
  const void* d = PtGetData(w, Pt_ARG_USER_DATA, &len);
  int n = 0;
  if (d && len == sizeof(int)) std::memcpy(&n, d, sizeof n);
  Answer(st, n);
  return Pt_CONTINUE;
}
int WindowCb(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  auto* st = (DialogState*)data;
  if (info->reason_subtype == Ph_WM_CLOSE) Answer(st, 0);
  return Pt_CONTINUE;
}
int EscapeCb(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  Answer((DialogState*)data, 0);
  return Pt_CONTINUE;
}

// Strips the "&" that marks the accelerator; returns the accelerator character (its
// UTF-8 bytes in accel_utf8, its code point in *accel; 0 when none).
std::string StripAccel(const char* text, unsigned long* accel, std::string* accel_utf8) {
  std::string r;
  *accel = 0;
  for (const unsigned char* p = (const unsigned char*)(text ? text : ""); *p; ++p) {
    if (*p == '&' && p[1] && !*accel) {
      int n = p[1] < 0x80 ? 1 : (p[1] >> 5) == 6 ? 2 : (p[1] >> 4) == 14 ? 3 : (p[1] >> 3) == 30 ? 4 : 1;
      unsigned long cp = n == 1 ? p[1] : (p[1] & (0x7F >> n));
      for (int i = 1; i < n && p[1 + i]; ++i) cp = (cp << 6) | (p[1 + i] & 0x3F);
      *accel = cp;
      accel_utf8->assign((const char*)p + 1, n);
      continue;
    }
    r += (char)*p;
  }
  return r;
}

PtWidget_t* MakeWindow(PtWidget_t* parent, const char* title, DialogState* st) {
  PtArg_t a[4];
  int n = 0;
  PtWidget_t* owner = parent ? PtGetWindow(parent) : nullptr;
  // A box given no title bears its owner's (the window manager would show the toolkit's name).
  std::string named = title ? title : "";
  if (named.empty() && owner) named = PtGetString(owner, Pt_ARG_WINDOW_TITLE);
  PtSetArg(&a[n++], Pt_ARG_WINDOW_TITLE, named.c_str(), 0);
  PtSetArg(&a[n++], Pt_ARG_WINDOW_MANAGED_FLAGS, 0, Ph_WM_CLOSE);
  PtSetArg(&a[n++], Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_CLOSE, Ph_WM_CLOSE);
  PtWidget_t* win = PtCreateWidget(PtWindow, owner ? owner : Pt_NO_PARENT, n, a);
  // Over no window of its own (told before the program's window is up): in a program started
  // from another's window it is kept over that one, where the operator asked for it.
  if (!owner) gui_window_box_unowned(win);
  st->owner = owner;
  st->owner_rid = PtWidgetRid(owner);
  PtAddCallback(win, Pt_CB_WINDOW, WindowCb, st);
  PtAddHotkeyHandler(win, Pk_Escape, 0, 0, st, EscapeCb);
  st->window = win;
  return win;
}

PtWidget_t* AddButtons(PtWidget_t* win, int y, int width, const char** texts, const char** fonts, int count,
                       DialogState* st) {
  const int bw = 90, gap = 10;
  int total = count * bw + (count - 1) * gap;
  int x = std::max(10, (width - total) / 2);
  PtWidget_t* first = nullptr;
  for (int i = 0; i < count; ++i) {
    unsigned long accel = 0;
    std::string accel_utf8;
    std::string text = StripAccel(texts[i], &accel, &accel_utf8);
    int number = i + 1;
    PhPoint_t pos{(short)x, (short)y};
    PhDim_t dim{(unsigned short)bw, 26};
    PtArg_t a[6];
    int n = 0;
    PtSetArg(&a[n++], Pt_ARG_TEXT_STRING, text.c_str(), 0);
    PtSetArg(&a[n++], Pt_ARG_POS, &pos, 0);
    PtSetArg(&a[n++], Pt_ARG_DIM, &dim, 0);
    PtSetArg(&a[n++], Pt_ARG_USER_DATA, &number, sizeof number);
    if (fonts && fonts[i]) PtSetArg(&a[n++], Pt_ARG_TEXT_FONT, fonts[i], 0);
    PtWidget_t* b = PtCreateWidget(PtButton, win, n, a);
    char name[16];
    std::snprintf(name, sizeof name, "btn%d", number);
    ApSetName(b, name);
    PtAddCallback(b, Pt_CB_ACTIVATE, ButtonCb, st);
    if (accel) {
      PtSetResource(b, Pt_ARG_ACCEL_KEY, accel_utf8.c_str(), 0);
      PtAddHotkeyHandler(b, accel, 0, 0, nullptr, nullptr);
    }
    if (!first) first = b;
    x += bw + gap;
  }
  return first;
}

int RunDialog(DialogState* st) {
  PtWidget_t* owner = OwnerStays(st) ? st->owner : nullptr;
  bool blocked = false;
  long cursor = 0;
  if (owner && !(PtGetLong(owner, Pt_ARG_FLAGS) & Pt_BLOCKED)) {
    cursor = PtGetLong(owner, Pt_ARG_CURSOR_TYPE);
    PtSetResource(owner, Pt_ARG_FLAGS, Pt_BLOCKED, Pt_BLOCKED);
    PtSetResource(owner, Pt_ARG_CURSOR_TYPE, Ph_CURSOR_WAIT, 0);
    blocked = true;
  }
  PtRealizeWidget(st->window);
  int result = (int)(intptr_t)PtModalBlock(&st->ctrl, 0);
  if (PtWidgetIsAlive(st->window)) PtDestroyWidget(st->window);
  if (blocked && OwnerStays(st)) {
    PtSetResource(owner, Pt_ARG_FLAGS, 0, Pt_BLOCKED);
    PtSetResource(owner, Pt_ARG_CURSOR_TYPE, cursor, 0);
  }
  return result;
}

PtWidget_t* AddMessage(PtWidget_t* win, const char* text, const char* font, int* width, int* height) {
  PhPoint_t pos{10, 10};
  PtArg_t a[3];
  int n = 0;
  PtSetArg(&a[n++], Pt_ARG_TEXT_STRING, text ? text : "", 0);
  PtSetArg(&a[n++], Pt_ARG_POS, &pos, 0);
  if (font) PtSetArg(&a[n++], Pt_ARG_TEXT_FONT, font, 0);
  PtWidget_t* l = PtCreateWidget(PtLabel, win, n, a);
  ApSetName(l, "message");
  PtExtentWidget(l);
  PhArea_t area;
  PtWidgetArea(l, &area);
  *width = std::max<int>(area.size.w + 20, *width);
  *height = area.size.h + 20;
  return l;
}

}  // namespace

int PtAlert(PtWidget_t* parent, const PhPoint_t* location, const char* title, const void*,
            const char* message, const char* msg_font, int btn_count, const char** buttons,
            const char** btn_fonts, int def_btn, int escape_btn, int) {
  gui_ensure_init();
  btn_count = std::clamp(btn_count, 1, 3);
  static const char* ok[] = {"OK"};
  if (!buttons) buttons = ok, btn_count = 1;
  DialogState st;
  PtWidget_t* win = MakeWindow(parent, title, &st);
  int width = btn_count * 100 + 20, height = 0;
  AddMessage(win, message, msg_font, &width, &height);
  // The frame shows the whole title: the box is as wide as the title in a frame's bold font
  // and the frame's own buttons beside it.
  if (title && *title) {
    PhRect_t extent;
    PhPoint_t at{0, 0};
    if (PgExtentText(&extent, &at, "helv12b", title, (int)strlen(title)))
      width = std::max(width, extent.lr.x - extent.ul.x + 1 + 120);
  }
  PtWidget_t* first = AddButtons(win, height, width, buttons, btn_fonts, btn_count, &st);
  PhDim_t dim{(unsigned short)width, (unsigned short)(height + 40)};
  PtSetResource(win, Pt_ARG_DIM, &dim, 0);
  PhPoint_t pos;
  if (location) pos = *location;
  else PtCalcAbsPosition(nullptr, nullptr, &dim, &pos);
  PtSetResource(win, Pt_ARG_POS, &pos, 0);
  (void)first;
  // Enter presses the default button (Escape, a hotkey of the window, cancels).
  char name[16];
  std::snprintf(name, sizeof name, "btn%d", std::clamp(def_btn, 1, btn_count));
  PtDialogButtons(win, ApGetWidgetPtr(win, name), nullptr);
  int r = RunDialog(&st);
  if (r == 0 && escape_btn > 0) r = escape_btn;
  return r;
}

int PtAskQuestion(PtWidget_t* parent, const char* title, const char* question, const char* font,
                  const char* btn1, const char* btn2, const char* btn3, int def_btn) {
  // Only the buttons given are shown; the answer is the place of the pressed one (1..3).
  const char* buttons[3];
  int place[4] = {0, 1, 2, 3};
  int n = 0, at = 0;
  for (const char* b : {btn1, btn2, btn3}) {
    ++at;
    if (b) {
      place[n + 1] = at;
      buttons[n++] = b;
    }
  }
  if (!n) buttons[n++] = "OK";
  int shown_default = 1;  // the default button among those shown
  for (int i = 1; i <= n; ++i)
    if (place[i] == def_btn) shown_default = i;
  int pressed = PtAlert(parent, nullptr, title, nullptr, question, font, n, buttons, nullptr,
                        shown_default, 0, 0);
  return pressed >= 1 && pressed <= 3 ? place[pressed] : pressed;
}
int PtNotice(PtWidget_t* parent, const PhPoint_t* location, const char* title, const void*,
             const char* message, const char* msg_font, const char* button, const char* btn_font, int) {
  const char* b[1] = {button ? button : "OK"};
  const char* f[1] = {btn_font};
  return PtAlert(parent, location, title, nullptr, message, msg_font, 1, b, f, 1, 1, 0);
}
int PtMessageBox(PtWidget_t* parent, const char* title, const char* message, const char* font,
                 const char* button) {
  return PtNotice(parent, nullptr, title, nullptr, message, font, button, font, 0);
}

// ---- file selection ----
namespace {
struct FileDialog {
  DialogState st;
  PtWidget_t* name = nullptr;
};
int FileSelectedCb(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  auto* fd = (FileDialog*)data;
  std::string path = PtGetString(w, Pt_ARG_FS_SELECTED);
  PtSetResource(fd->name, Pt_ARG_TEXT_STRING, path.c_str(), 0);
  return Pt_CONTINUE;
}
}  // namespace

int PtFileSelection(PtWidget_t* parent, const PhPoint_t* pos, const char* title, const char* root_dir,
                    const char* file_spec, const char* btn1, const char* btn2, const char*,
                    PtFileSelectionInfo_t* info, int) {
  gui_ensure_init();
  if (!info) return -1;
  FileDialog fd;
  PtWidget_t* win = MakeWindow(parent, title ? title : "", &fd.st);
  PhPoint_t p{10, 10};
  PhDim_t d{360, 240};
  PtArg_t a[4];
  PtSetArg(&a[0], Pt_ARG_POS, &p, 0);
  PtSetArg(&a[1], Pt_ARG_DIM, &d, 0);
  PtSetArg(&a[2], Pt_ARG_FS_FILE_SPEC, file_spec ? file_spec : "", 0);
  PtSetArg(&a[3], Pt_ARG_FS_ROOT_DIR, root_dir && *root_dir ? root_dir : ".", 0);
  PtWidget_t* sel = PtCreateWidget(PtFileSel, win, 4, a);
  ApSetName(sel, "selector");
  PtAddCallback(sel, Pt_CB_FS_SELECTION, FileSelectedCb, &fd);
  PhPoint_t np{10, 258};
  PhDim_t nd{360, 24};
  PtSetArg(&a[0], Pt_ARG_POS, &np, 0);
  PtSetArg(&a[1], Pt_ARG_DIM, &nd, 0);
  fd.name = PtCreateWidget(PtText, win, 2, a);
  ApSetName(fd.name, "name");
  const char* texts[2] = {btn1 ? btn1 : "&Открыть", btn2 ? btn2 : "О&тмена"};
  AddButtons(win, 292, 380, texts, nullptr, 2, &fd.st);
  PhDim_t wd{380, 330};
  PtSetResource(win, Pt_ARG_DIM, &wd, 0);
  if (pos) PtSetResource(win, Pt_ARG_POS, pos, 0);
  int r = 0;
  // The name field must survive the dialog's end to be read: read it before destroying.
  PtRealizeWidget(win);
  PtWidget_t* owner = OwnerStays(&fd.st) ? fd.st.owner : nullptr;
  bool blocked = owner && !(PtGetLong(owner, Pt_ARG_FLAGS) & Pt_BLOCKED);
  if (blocked) PtSetResource(owner, Pt_ARG_FLAGS, Pt_BLOCKED, Pt_BLOCKED);
  r = (int)(intptr_t)PtModalBlock(&fd.st.ctrl, 0);
  std::string path = PtWidgetIsAlive(fd.name) ? PtGetString(fd.name, Pt_ARG_TEXT_STRING) : "";
  if (PtWidgetIsAlive(win)) PtDestroyWidget(win);
  if (blocked && OwnerStays(&fd.st)) PtSetResource(owner, Pt_ARG_FLAGS, 0, Pt_BLOCKED);
  if (r == 1 && !path.empty()) {
    if (path[0] != '/' && root_dir && *root_dir) path = std::string(root_dir) + "/" + path;
    std::snprintf(info->path, sizeof info->path, "%s", path.c_str());
    info->ret = Pt_FSDIALOG_BTN1;
    return 0;
  }
  info->path[0] = 0;
  info->ret = Pt_FSDIALOG_BTN2;
  return -1;
}

const char* PtFontSelection(PtWidget_t* parent, const PhPoint_t* pos, const char* title, const char* font,
                            long, unsigned, const char*) {
  gui_ensure_init();
  static char chosen[64];
  DialogState st;
  PtWidget_t* win = MakeWindow(parent, title ? title : "", &st);
  PhPoint_t p{10, 10};
  PtArg_t a[2];
  PtSetArg(&a[0], Pt_ARG_POS, &p, 0);
  PtSetArg(&a[1], Pt_ARG_FONT_NAME, font ? font : "helv12", 0);
  PtWidget_t* sel = PtCreateWidget(PtFontSel, win, 2, a);
  ApSetName(sel, "fontsel");
  const char* texts[2] = {"&Выбрать", "О&тмена"};
  AddButtons(win, 100, 220, texts, nullptr, 2, &st);
  PhDim_t wd{220, 140};
  PtSetResource(win, Pt_ARG_DIM, &wd, 0);
  if (pos) PtSetResource(win, Pt_ARG_POS, pos, 0);
  PtRealizeWidget(win);
  int r = (int)(intptr_t)PtModalBlock(&st.ctrl, 0);
  std::string name = PtWidgetIsAlive(sel) ? PtGetString(sel, Pt_ARG_FONT_NAME) : "";
  if (PtWidgetIsAlive(win)) PtDestroyWidget(win);
  (void)parent;
  if (r != 1 || name.empty()) return nullptr;
  std::snprintf(chosen, sizeof chosen, "%s", name.c_str());
  return chosen;
}

void PtBeep(void) {
  gui_ensure_init();
  ++g_bells;
  QApplication::beep();
}
int PtTestBellCount(void) { return g_bells; }
