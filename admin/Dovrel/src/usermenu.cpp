// The launcher's button bar: the elements of the dialog file "UserMenu", their widgets in the
// bar's menu bar, the per-user pop-up menus, the commands of tags, and the state, server, clock
// and login labels.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <string>

#include "admin/Dovrel/dovrel.h"
#include "admin/Dovrel/dovrelmsgs.h"
#include "admin/Dovrel/src/internal.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "client/access.h"
#include "platform/gui/image.h"
#include "platform/gui/widgets.h"
#include "platform/proc/proc.h"
#include "suite/dvlapp.h"
#include "suite/dvldial.h"
#include "suite/dvlfont.h"
#include "suite/dvlpaths.h"

UCMElem* GUCMList = nullptr;
UCMReservedButtons UCM_ReservedButtons = {nullptr, nullptr, nullptr};
PtWidget_t* UCM_RightGroup = nullptr;

namespace {

constexpr int kGap = 10;                 // pixels between packed elements
constexpr int kStateWidth = 105;         // the state and server labels, before scaling
constexpr int kStateHeight = 21;
constexpr PgColor_t kActiveFill = 0xFF00FF;
constexpr PgColor_t kStandbyFill = 0x0000FF;
constexpr long kLabelFlags = Pt_SELECTABLE;  // a label's flags, exactly

bool Reserved(const char* name) {
  for (const char* r : {"_ACCESS_", "_CLOCKSET_", "_STATUS_", "_SERVER_", "_VKBD_"})
    if (strcmp(name, r) == 0) return true;
  return false;
}

std::string Utf8(const char* cp866) { return DvlUtf8(cp866); }

float Factor() {
  float factor = FontGetCoeff(GszFont);
  return factor > 0 ? factor : 1;
}

PtWidget_t* MenuBar() { return GwBar ? ApGetWidgetPtr(GwBar, "DVLMENU") : nullptr; }

// Starts a background program of the installation; -1 when it could not be started.
int StartProgram(const std::string& path, char* const argv[]) {
  return GDovrelHooks.spawn(P_NOWAIT, path.c_str(), argv);
}

std::string InstallProgram(const char* name) {
  return std::string(RootPath()) + "/bin/" + name;
}

}  // namespace

// ---- parsing ----

void UCM_RemoveComments(char* text) {
  for (char* p = text; (p = strstr(p, "/*"));) {
    char* end = strstr(p + 2, "*/");
    char* stop = end ? end + 2 : p + strlen(p);
    memset(p, ' ', static_cast<size_t>(stop - p));
    p = stop;
  }
}

int UCM_GetSpRec(const char* record, char* value, int size, const char* key) {
  value[0] = '\0';
  const char* at = strstr(record, key);
  if (!at) return 1;
  int n = 0;
  bool quoted = false;
  for (const char* p = at + strlen(key); *p; ++p) {
    if (*p == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && *p == ';') break;
    if (!quoted && (*p == ' ' || *p == '\t')) continue;
    if (n < size - 1) value[n++] = *p;
  }
  value[n] = '\0';
  return 0;
}

void UCM_ParseFileDialogString(UCMElem* element) {
  const char* mark = strstr(element->command, "DIALOG@");
  if (!mark) {
    element->plain = 1;
    return;
  }
  element->plain = 0;
  memmove(element->command, mark + 7, strlen(mark + 7) + 1);
}

UCMElem* UCM_CreateUCMElem() { return static_cast<UCMElem*>(calloc(1, sizeof(UCMElem))); }

void UCM_AddUCMElem(const UCMElem* element) {
  UCMElem* copy = UCM_CreateUCMElem();
  if (!copy) return;
  *copy = *element;
  copy->next = nullptr;
  UCMElem** end = &GUCMList;
  while (*end) end = &(*end)->next;
  *end = copy;
}

void UCM_DeleteList() {
  while (GUCMList) {
    UCMElem* next = GUCMList->next;
    // The bar may outlive its list (the last seconds of the run): its press must not find the
    // freed element.
    if (GUCMList->widget && PtWidgetIsAlive(GUCMList->widget))
      PtRemoveCallback(GUCMList->widget, Pt_CB_ARM, UCM_ButtonCallback, GUCMList);
    free(GUCMList);
    GUCMList = next;
  }
  UCM_ReservedButtons = {nullptr, nullptr, nullptr};
  UCM_RightGroup = nullptr;
}

namespace {

// The value of a number key: a whole number that fits the element's field. Any other text
// ("left", "24px", 70000) would be taken as another number (0, 24, 4464) and the element would
// stand elsewhere than written: it is told in the system error log and counts as missing.
bool KeyNumber(const char* record, const char* key, int16_t* out) {
  char value[kUcmText];
  UCM_GetSpRec(record, value, kUcmText, key);
  if (!value[0]) return false;
  char* end = nullptr;
  errno = 0;
  const long number = strtol(value, &end, 10);
  if (end != value && *end == '\0' && errno == 0 && number >= INT16_MIN && number <= INT16_MAX) {
    *out = static_cast<int16_t>(number);
    return true;
  }
  char name[64];
  UCM_GetSpRec(record, name, sizeof name, "NAME=");
  std::string text = std::string("UserMenu ") + name + ": " + key + value +
                     " is no number of -32768..32767; taken as not given";
  FaultLog(GszAppName && *GszAppName ? GszAppName : "Dovrel", text.c_str());
  return false;
}

}  // namespace

void UCM_ParseOneRec(const char* record) {
  UCMElem* e = UCM_CreateUCMElem();
  if (!e) return;
  char value[kUcmText];
  UCM_GetSpRec(record, e->name, kUcmText, "NAME=");
  UCM_GetSpRec(record, e->image, kUcmText, "IMAGE=");
  UCM_GetSpRec(record, e->balloon, kUcmText, "BALLOON=");
  UCM_GetSpRec(record, value, kUcmText, "X=");
  e->alignment = 1;  // "LEFT", or not given
  if (strcmp(value, "RIGHT") == 0) e->alignment = 2;
  else if (value[0] && strcmp(value, "LEFT") != 0 && KeyNumber(record, "X=", &e->x)) e->alignment = 0;
  KeyNumber(record, "Y=", &e->y);
  KeyNumber(record, "W=", &e->w);
  KeyNumber(record, "H=", &e->h);
  UCM_GetSpRec(record, value, kUcmText, "IMAGE_TEXT_POS=");
  const struct {
    const char* name;
    int position;
  } positions[] = {{"Pt_BALLOON_INPLACE", Pt_BALLOON_INPLACE},
                   {"Pt_BALLOON_TOP", Pt_BALLOON_TOP},
                   {"Pt_BALLOON_BOTTOM", Pt_BALLOON_BOTTOM},
                   {"Pt_BALLOON_RIGHT", Pt_BALLOON_RIGHT},
                   {"Pt_BALLOON_LEFT", Pt_BALLOON_LEFT}};
  e->textPos = Pt_BALLOON_INPLACE;
  for (const auto& p : positions)
    if (strcmp(value, p.name) == 0) e->textPos = p.position;
  UCM_GetSpRec(record, e->command, kUcmText, "FILE_DIALOG=");
  UCM_ParseFileDialogString(e);
  UCM_GetSpRec(record, value, kUcmText, "WIDGET_TYPE=");
  e->widgetClass = strcmp(value, "PtLabel") == 0 ? PtLabel : PtButton;
  UCM_GetSpRec(record, value, kUcmText, "Pt_ARG_FLAGS=");
  unsigned flags = 0;
  if (sscanf(value, "%x", &flags) == 1) e->flags = flags;
  UCM_AddUCMElem(e);
  free(e);
}

void UCM_ParseDialog(const char* text) {
  for (const char* p = text;;) {
    const char* start = strstr(p, "BUTTON");
    if (!start) return;
    start += 6;
    const char* end = strstr(start, "END_BUT");
    if (!end) return;
    // The whole record: a comment inside it is blanked, not taken out, and a record cut to a
    // length would lose the keys written after it (a button without its command).
    std::string record(start, static_cast<size_t>(end - start));
    UCM_ParseOneRec(record.c_str());
    p = end + 7;
  }
}

// ---- the widgets ----

int UCM_SetFlags(PtWidget_t* widget, long resource, unsigned long bits) {
  if (!widget || !PtWidgetIsAlive(widget)) return -1;
  long flags = PtGetLong(widget, resource);
  if (PtSetResource(widget, resource, static_cast<long>(flags | bits), Pt_TRUE) != 0) return -2;
  return 0;
}

PtWidget_t* UCM_my_inflate(PtWidget_t* window, PtWidget_t* widget, int, const char* text,
                           const char* font, PgColor_t fill, PgColor_t color) {
  return PtInflateBalloon(window, widget, Pt_BALLOON_INPLACE, text, font, fill, color);
}

void UCM_AddBalloon(UCMElem* element) {
  if (!element->balloon[0] || !element->widget) return;
  std::string text = Utf8(element->balloon);
  PtArg_t args[3];
  PtSetArg(&args[0], Pt_ARG_LABEL_FLAGS, Pt_SHOW_BALLOON, Pt_SHOW_BALLOON);
  PtSetArg(&args[1], Pt_ARG_BALLOON_TEXT, text.c_str(), 0);
  PtSetArg(&args[2], Pt_ARG_LABEL_BALLOON, UCM_my_inflate, 0);
  PtSetResources(element->widget, 3, args);
}

namespace {
std::string gShownUser;  // the name the login button shows ("" nobody)
}  // namespace

void UCM_ShowAccess(PtWidget_t* widget) {
  if (!widget) return;
  gShownUser.assign(GszUserName, strnlen(GszUserName, sizeof GszUserName));
  DvlShowUserName(widget);
  if (!GszUserName[0]) PtSetResource(widget, Pt_ARG_TEXT_STRING, "Вход", 0);
}

void DovrelFollowUser() {
  // A login or logout at this node may come from anywhere (the bar's login window, one the
  // viewer opened, a login window whose end the bar did not see): the bar asks the server who
  // is in force at each tick and shows that user's name and menus. While the server cannot be
  // reached nothing is asked (nor logged) and the bar stands; each item still asks at its click.
  if (!GwBar || !ZarnServerLoc(nullptr)) return;
  UserRecord record;
  CurrentAccessDataAM(&record, nullptr);
  // Only the two answers that say who is in force are followed: a user (done) or nobody. Any
  // other (no answer, a busy server) leaves the bar as it stands; read as nobody, it turned the
  // bar to the viewer's menus for a tick and back.
  const int result = LastAccessResultAM();
  if (result != kAccessOk && result != kAccessFailed) return;
  std::string set = record.title[0] == '\0'
                        ? "Viewer"
                        : std::string(record.title, strnlen(record.title, 30));
  std::string name(record.name, strnlen(record.name, kUserNameSize - 1));
  if (set == GszDialogMenu && name == gShownUser) return;
  snprintf(GszDialogMenu, sizeof GszDialogMenu, "%s", set.c_str());
  snprintf(GszUserName, sizeof GszUserName, "%s", name.c_str());
  DovrelLoadMenus();
  if (UCM_ReservedButtons.access) UCM_ShowAccess(UCM_ReservedButtons.access);
  else gShownUser = name;
}

int DovrelStartAccess(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (DovrelShuttingDown()) return Pt_CONTINUE;
  char name[] = "Access";
  char server[16];
  snprintf(server, sizeof server, "-S%d", ServerActive);
  char* argv[] = {name, server, nullptr};
  // One login window at the node: a click while it is open (hidden, perhaps, behind other
  // windows) starts Access again, which brings the open one to the front and ends at once. Its
  // pid is not kept: the open window's end is the one that tells the bar of a login.
  if (nAccessPid > 0 && proc_alive(nAccessPid)) {
    StartProgram(InstallProgram("Access"), argv);
    return Pt_CONTINUE;
  }
  int pid = StartProgram(InstallProgram("Access"), argv);
  nAccessPid = pid > 0 ? pid : 0;
  return Pt_CONTINUE;
}

namespace {

int AccessRealized(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  UCM_ShowAccess(widget);
  return Pt_CONTINUE;
}

int ClockRealized(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  DvlDateTime(widget);
  return Pt_CONTINUE;
}

int StateRealized(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  ShowState(widget);
  return Pt_CONTINUE;
}

int ServerRealized(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  ShowServer(widget);
  return Pt_CONTINUE;
}

// The state and server labels: a fixed size grown with the font, a border.
void StateLabel(PtWidget_t* widget) {
  float factor = Factor();
  PhDim_t dim = {static_cast<unsigned short>(static_cast<int>(kStateWidth * factor)),
                 static_cast<unsigned short>(static_cast<int>(kStateHeight * factor))};
  PtSetResource(widget, Pt_ARG_DIM, &dim, 0);
  UCM_SetFlags(widget, Pt_ARG_FLAGS, Pt_HIGHLIGHTED);
  PtSetResource(widget, Pt_ARG_BORDER_WIDTH, 2, 0);
}

}  // namespace

int UCM_ShowMenuElem(UCMElem* element) {
  PtArg_t args[12];
  int n = 0;
  PhImage_t* image = nullptr;
  if (element->image[0]) {
    char path[2 * kUcmText];
    if (element->image[0] == '/' || strncmp(element->image, "./", 2) == 0)
      snprintf(path, sizeof path, "%s", element->image);
    else if (GszAppName && *GszAppName)
      snprintf(path, sizeof path, "../Dial/%s/Images/%s", GszAppName, element->image);
    else
      snprintf(path, sizeof path, "../Dial/Images/%s", element->image);
    image = PxLoadImage(path, nullptr);
    if (image) {
      PtSetArg(&args[n++], Pt_ARG_LABEL_TYPE, Pt_TEXT_IMAGE, 0);
      PtSetArg(&args[n++], Pt_ARG_BALLOON_POSITION, element->textPos, 0);
      PtSetArg(&args[n++], Pt_ARG_LABEL_IMAGE, image, 0);
    }
  }
  std::string text = Utf8(element->name);
  if (element->name[0]) {
    PtSetArg(&args[n++], Pt_ARG_TEXT_STRING, text.c_str(), 0);
    if (GszFont[0]) PtSetArg(&args[n++], Pt_ARG_TEXT_FONT, GszFont, 0);
  }
  const char* name = element->name;
  // The login button is a button (framed, its text whole); the other reserved places are labels.
  if (Reserved(name)) element->widgetClass = strcmp(name, "_ACCESS_") == 0 ? PtButton : PtLabel;
  if (element->widgetClass == PtLabel) PtSetArg(&args[n++], Pt_ARG_FLAGS, kLabelFlags, Pt_TRUE);
  PhPoint_t pos = {element->x, element->y};
  PtSetArg(&args[n++], Pt_ARG_POS, &pos, 0);
  PtWidget_t* bar = MenuBar();
  PtWidget_t* widget = bar ? PtCreateWidget(element->widgetClass, bar, n, args) : nullptr;
  if (!widget) return -1;
  element->widget = widget;
  if (element->w > 0 || element->h > 0) {
    // A size not given is the contents' size.
    PtExtentWidget(widget);
    PhArea_t area;
    PtWidgetArea(widget, &area);
    PhDim_t dim = {element->w > 0 ? static_cast<unsigned short>(element->w) : area.size.w,
                   element->h > 0 ? static_cast<unsigned short>(element->h) : area.size.h};
    PtSetResource(widget, Pt_ARG_DIM, &dim, 0);
  }
  if (element->flags) UCM_SetFlags(widget, Pt_ARG_FLAGS, element->flags);

  if (strcmp(name, "_ACCESS_") == 0) {
    UCM_ReservedButtons.access = widget;
    UCM_SetFlags(widget, Pt_ARG_FLAGS, Pt_MENU_BUTTON | Pt_HIGHLIGHTED);
    PtAddCallback(widget, Pt_CB_REALIZED, AccessRealized, nullptr);
    PtAddCallback(widget, Pt_CB_ACTIVATE, DovrelStartAccess, nullptr);
  } else if (strcmp(name, "_CLOCKSET_") == 0) {
    UCM_ReservedButtons.clock = widget;
    PtSetResource(widget, Pt_ARG_USER_DATA, "29500", 0);
    UCM_SetFlags(widget, Pt_ARG_FLAGS, Pt_MENU_BUTTON | Pt_HIGHLIGHTED);
    PtAddCallback(widget, Pt_CB_REALIZED, ClockRealized, nullptr);
    PtAddCallback(widget, Pt_CB_ACTIVATE, DateTimeSelected, nullptr);
  } else if (strcmp(name, "_HELP_") == 0) {
    UCM_SetFlags(widget, Pt_ARG_FLAGS, Pt_MENU_BUTTON);
    PtSetResource(widget, Pt_ARG_TEXT_STRING, "", 0);
    PtAddCallback(widget, Pt_CB_ACTIVATE, Help, nullptr);
  } else if (strcmp(name, "_STATUS_") == 0) {
    UCM_ReservedButtons.state = widget;
    StateLabel(widget);
    PtAddCallback(widget, Pt_CB_REALIZED, StateRealized, nullptr);
  } else if (strcmp(name, "_SERVER_") == 0) {
    StateLabel(widget);
    PtAddCallback(widget, Pt_CB_REALIZED, ServerRealized, nullptr);
  } else if (strcmp(name, "_VKBD_") == 0) {
    UCM_SetFlags(widget, Pt_ARG_FLAGS, Pt_MENU_BUTTON);
    PtSetResource(widget, Pt_ARG_TEXT_STRING, "", 0);
    PtAddCallback(widget, Pt_CB_ACTIVATE, exec_vkbd, nullptr);
  } else {
    PtAddCallback(widget, Pt_CB_ARM, UCM_ButtonCallback, element);
    if (element->flags) UCM_SetFlags(widget, Pt_ARG_FLAGS, element->flags);
    if (element->plain)
      PtSetResource(widget, Pt_ARG_USER_DATA, element->command, strlen(element->command) + 1);
  }
  UCM_AddBalloon(element);
  PtExtentWidget(widget);
  PtRealizeWidget(widget);
  return 0;
}

int UCM_ArrangeButtons() {
  PtWidget_t* bar = MenuBar();
  if (!bar) return -1;
  PhArea_t area;
  PtWidgetArea(bar, &area);
  int bar_width = area.size.w, bar_height = area.size.h;
  PtSetResource(bar, Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_ASIS, 0);
  PtArg_t args[2];
  PhDim_t none = {0, static_cast<unsigned short>(bar_height)};
  PtSetArg(&args[0], Pt_ARG_DIM, &none, 0);
  PtSetArg(&args[1], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_ASIS, 0);
  UCM_RightGroup = PtCreateWidget(PtGroup, bar, 2, args);
  if (!UCM_RightGroup) return -1;
  int left = -1, right = -1;  // the previous element's right edge; -1 none yet
  int group_width = 0;
  for (UCMElem* e = GUCMList; e; e = e->next) {
    if (!e->widget) continue;
    PhArea_t own;
    PtWidgetArea(e->widget, &own);
    int x;
    switch (e->alignment) {
      case 0: x = own.pos.x; left = x + own.size.w; break;
      case 1: x = left < 0 ? 0 : left + kGap; left = x + own.size.w; break;
      case 2:
        x = right < 0 ? 0 : right + kGap;
        right = x + own.size.w;
        group_width = right;
        PtReParentWidget(e->widget, UCM_RightGroup);
        break;
      default: return -2;
    }
    int y = own.size.h > bar_height ? 0 : (bar_height - own.size.h) / 2;
    PhPoint_t pos = {static_cast<short>(x), static_cast<short>(y)};
    PtSetResource(e->widget, Pt_ARG_POS, &pos, 0);
  }
  PhArea_t group = {{static_cast<short>(bar_width - group_width), 0},
                    {static_cast<unsigned short>(group_width),
                     static_cast<unsigned short>(bar_height)}};
  PtSetResource(UCM_RightGroup, Pt_ARG_AREA, &group, 0);
  PtRealizeWidget(UCM_RightGroup);
  return 0;
}

int AddUserConfMenu() {
  char* text = DvlLoadDialog("UserMenu");
  if (!text) return 0;
  UCM_RemoveComments(text);
  UCM_ParseDialog(text);
  free(text);
  for (UCMElem* e = GUCMList; e; e = e->next)
    if (UCM_ShowMenuElem(e) != 0) return -1;
  UCM_ArrangeButtons();
  return 0;
}

// ---- pressing an element and its menus ----

void UCM_CreateButtonMenu(UCMElem* element) {
  if (!element->menu || !element->widget) return;
  PhArea_t area;
  PtWidgetArea(element->widget, &area);
  PhPoint_t below = {area.pos.x, static_cast<short>(area.pos.y + area.size.h)};
  PhPoint_t at;
  PtCalcAbsPosition(PtWidgetParent(element->widget), &below, &area.size, &at);
  PtSetResource(element->menu, Pt_ARG_POS, &at, 0);
  if (GszFont[0]) PtSetResource(element->menu, Pt_ARG_MENU_FONT, GszFont, 0);
  PtRealizeWidget(element->menu);
}

int UCM_ButtonCallback(PtWidget_t* widget, void* data, PtCallbackInfo_t*) {
  // While the run ends the bar stays up but does nothing: its list is being freed, and a
  // program started now would outlive the launcher that stops them.
  if (DovrelShuttingDown()) return Pt_CONTINUE;
  auto* element = static_cast<UCMElem*>(data);
  if (!element) return Pt_CONTINUE;
  if (element->plain) HandleMenu(widget);
  else UCM_CreateButtonMenu(element);
  return Pt_CONTINUE;
}

void DetachMenuDialog(UCMElem* element) {
  if (element->menu && PtWidgetIsAlive(element->menu)) PtDestroyWidget(element->menu);
  element->menu = nullptr;
}

void AttachMenuDialog(char* text, UCMElem* element) {
  PtCallback_t activate = {HandleMenu, nullptr};
  element->menu = DvlCreateMenu(element->widget, text, &activate, 0);
}

namespace {

// A menu element with no menu for the user's set would be a button that does nothing: it is
// shown greyed and takes no presses until a user with a menu logs in.
void ShowMenuState(const UCMElem* element) {
  if (!element->widget || !PtWidgetIsAlive(element->widget)) return;
  const long off = Pt_GHOST | Pt_BLOCKED;
  PtSetResource(element->widget, Pt_ARG_FLAGS, element->menu ? 0L : off, off);
}

}  // namespace

void LoadDialogMenu(const char* set, UCMElem* element) {
  if (element->plain) return;
  LoadUserMenu(set, element);
  ShowMenuState(element);
}

namespace {
// The user's menu set each element's menu was built for.
std::map<const UCMElem*, std::string> gMenuSet;

// The menu set of the user in force at the node now, as DoUserStuff reads it.
std::string MenuSetNow() {
  UserRecord record;
  CurrentAccessDataAM(&record, nullptr);
  if (record.title[0] == '\0') return "Viewer";
  return std::string(record.title, strnlen(record.title, std::min<size_t>(sizeof record.title, 30)));
}

// The element whose menu holds the item, null for anything else (a command element's button).
const UCMElem* MenuOf(PtWidget_t* item) {
  for (PtWidget_t* w = PtWidgetParent(item); w; w = PtWidgetParent(w))
    for (UCMElem* e = GUCMList; e; e = e->next)
      if (e->menu && e->menu == w) return e;
  return nullptr;
}
}  // namespace

void LoadUserMenu(const char* set, UCMElem* element) {
  DetachMenuDialog(element);
  gMenuSet[element] = set;
  std::string menu_set = strcmp(set, "            ") == 0 ? "SuperUser" : set;
  std::string base = element->command;
  // Only plain names: the set comes from the server's user record.
  for (const std::string& part : {menu_set, base})
    if (part.find('/') != std::string::npos || part.find("..") != std::string::npos) return;
  bool suffix = base.size() > 5 && base.compare(base.size() - 5, 5, ".dial") == 0;
  if (suffix) base.resize(base.size() - 5);
  std::string name = base + "." + menu_set + (suffix ? ".dial" : "");
  std::string system = std::string(SystemDataPath()) + "/" + base + "." + menu_set + ".dial";
  char* text = DvlLoadDialog(system.c_str());
  if (!text) text = DvlLoadDialog(name.c_str());
  if (!text) return;
  text = DvlDialExpEmb(text);
  AttachMenuDialog(text, element);
  free(text);
}

void DovrelLoadMenus() {
  for (UCMElem* e = GUCMList; e; e = e->next) LoadDialogMenu(GszDialogMenu, e);
}

// ---- commands ----

int HandleMenu(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  if (DovrelShuttingDown()) return Pt_CONTINUE;
  if (!widget) {
    puts("Widget point not valid");
    return Pt_CONTINUE;
  }
  intptr_t length = 0;
  const char* data = static_cast<const char*>(PtGetData(widget, Pt_ARG_USER_DATA, &length));
  std::string tag = data && length > 0 ? std::string(data, strnlen(data, length)) : "";
  if (tag.empty()) return Pt_CONTINUE;
  // A menu item runs with the rights of whoever is logged in at the node now: a menu built for
  // another user (one who logged out since) runs nothing; the menus follow the user now.
  if (const UCMElem* owner = MenuOf(widget)) {
    auto built = gMenuSet.find(owner);
    if (built == gMenuSet.end() || built->second != MenuSetNow()) {
      const char* text = GetMsg(28030, nullptr);
      FaultLog("Dovrel", text ? text : "");
      std::string utf8 = DvlUtf8(text ? text : "");
      PtAskQuestion(GwBar, "Dovrel", utf8.c_str(), GszFont[0] ? GszFont : nullptr, "OK", nullptr,
                    nullptr, 1);
      // The menus are made anew once this one is done with.
      PtAppAddTimer(1, 0, [](void*, unsigned) -> int {
        if (DovrelShuttingDown()) return Pt_END;
        DoUserStuff();
        DovrelLoadMenus();
        if (UCM_ReservedButtons.access) UCM_ShowAccess(UCM_ReservedButtons.access);
        return Pt_END;
      }, nullptr);
      return Pt_CONTINUE;
    }
  }
  if (tag == "_EXIT_") {
    DoWeShutdown();
  } else if (tag == "_ABOUT_") {
    if (!GnSplashOpen) ShowSplash();
  } else if (tag == "_MIMIC_MENU_") {
    char* list = BuildMimicMenu(GszServer, 0);
    if (list && *list) {
      const char* chosen = DvlDialogMenu(GwBar, "Select Mimic", GszFont, list);
      if (chosen && *chosen) {
        std::string mimic = chosen;
        char program[] = "PanelView", file[] = "-f";
        char server[16];
        snprintf(server, sizeof server, "-S%d", ServerActive);
        char* argv[] = {program, file, mimic.data(), server, nullptr};
        TaskAdd("PanelView", StartProgram(InstallProgram("PanelView"), argv));
      }
    }
    free(list);
  } else if (tag == "_ACK_ALL_ALARMS_") {
    if (CurrentAccessLevelAM() != 0) {  // someone logged in at the node now
      char program[] = "AlarmSweep", option[] = "-S";
      std::string server = GszServer;
      char* argv[] = {program, option, server.data(), nullptr};
      StartProgram(InstallProgram("AlarmSweep"), argv);
    }
  } else if (tag == "_USPD_STOP_" || tag == "_USPD_STOP_S_") {
    std::string program = tag == "_USPD_STOP_" ? "USPD_STOP" : "USPD_STOP_S";
    char* argv[] = {program.data(), nullptr};
    GDovrelHooks.spawn(P_WAIT, InstallProgram(program.c_str()).c_str(), argv);
  } else if (tag[0] == '_') {
    // A reserved word this launcher does not know: nothing.
  } else {
    std::string path = tag[0] == '/' ? tag : InstallProgram(tag.c_str());
    char* argv[] = {tag.data(), nullptr};
    TaskAdd(tag.c_str(), StartProgram(path, argv));
  }
  return Pt_CONTINUE;
}

int DateTimeSelected(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (DovrelShuttingDown()) return Pt_CONTINUE;
  char name[] = "ClockSet";
  char* argv[] = {name, nullptr};
  StartProgram(InstallProgram("ClockSet"), argv);
  return Pt_CONTINUE;
}

int nHelpPid = 0;

namespace {

std::string gHelpPage;  // the page the running opener was given

// Opens a help page with the desktop's opener, through the launcher's spawner; the opener's
// end is collected by the update timer, which tells the operator when it failed.
int OpenHelpPage(const char* page) {
  gHelpPage = page;
  char program[] = "xdg-open";
  char* argv[] = {program, const_cast<char*>(page), nullptr};
  int pid = GDovrelHooks.spawn(P_NOWAIT, program, argv);
  nHelpPid = pid > 0 ? pid : 0;
  if (pid <= 0) DovrelHelpFailed();
  return pid;
}

}  // namespace

void DovrelHelpFailed() {
  char text[600];
  DovrelFormatMsg(text, sizeof text, 67, "Cannot open the help page %s", gHelpPage.c_str());
  PutErrorMsg(67, text);
}

int Help(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (DovrelShuttingDown()) return Pt_CONTINUE;
  // A page that is not there, or no program that can show it, is told: the operator asked.
  char path[1024], root[1024];
  DovrelHelpLocation(path, root, sizeof path);
  std::string page = std::string(root) + "/dovrel.html";
  if (access(page.c_str(), R_OK) != 0) {
    char text[1200];
    DovrelFormatMsg(text, sizeof text, 66, "No help page %s", page.c_str());
    PutErrorMsg(66, text);
    return Pt_CONTINUE;
  }
  DovrelSetHelpOpener(OpenHelpPage);
  DovrelHelp("dovrel.html");
  DovrelSetHelpOpener(nullptr);
  return Pt_CONTINUE;
}

int exec_vkbd(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  // The button's rectangle on the screen; no keyboard is started.
  PhPoint_t offset = {0, 0};
  PhArea_t area;
  if (widget && PtWidgetOffset(widget, &offset) == 0) PtWidgetArea(widget, &area);
  return Pt_CONTINUE;
}

// ---- the state and server labels ----

void ShowState(PtWidget_t* label) { ShowStateOf(label, ServerNodesPlease(GszServer)); }

void ShowStateOf(PtWidget_t* label, const ServerListEntry* entry) {
  static std::string active, standby, workstation;
  if (active.empty()) {
    active = DvlMsgUtf8(29206);
    standby = DvlMsgUtf8(29207);
    workstation = DvlMsgUtf8(29208);
  }
  if (GnWorkstation) {
    ServerActive = 0;
    if (label) PtSetResource(label, Pt_ARG_TEXT_STRING, workstation.c_str(), 0);
    return;
  }
  bool is_active = true;
  const ServerSlot* partner = nullptr;
  if (entry) {
    auto state_of = [&](int index) {
      is_active = entry->slot[index].state == SLOT_STATE_ACTIVE;
      partner = entry->slotCount > 1 - index ? &entry->slot[1 - index] : nullptr;
    };
    const char* host = ZarnOwnHostName();
    auto host_is = [&](int index) {
      return index < entry->slotCount && host && *host &&
             strcmp(entry->slot[index].host, host) == 0;
    };
    if (DovrelEntrySlotIsThisHost(entry, 0)) {
      state_of(0);
    } else if (DovrelEntrySlotIsThisHost(entry, 1)) {
      state_of(1);
    } else if (GnPrime != 0) {
      is_active = getnid() == GnPrime;
      for (int i = 0; i < entry->slotCount; ++i)
        if (entry->slot[i].node != GnPrime) partner = &entry->slot[i];
    } else if (host_is(0)) {
      state_of(0);
    } else if (host_is(1)) {
      state_of(1);
    } else {
      return;
    }
  } else {
    is_active = GnPrime == 0 || getnid() == GnPrime;
  }
  ServerActive = is_active ? 1 : 0;
  bool connected = partner && partner->connection > 0;
  const char* mark = !connected || StandbyType == 0 ? " [S]" : StandbyType == 1 ? " [Q]" : " [T]";
  std::string shown = (is_active ? active : standby) + mark;
  if (!label) return;
  PtSetResource(label, Pt_ARG_TEXT_STRING, shown.c_str(), 0);
  PtSetResource(label, Pt_ARG_FILL_COLOR, ServerActive ? kActiveFill : kStandbyFill, 0);
}

void ShowServer(PtWidget_t* label) {
  if (!label) return;
  PtSetResource(label, Pt_ARG_TEXT_STRING,
                GnPrime == -1 && GnBackup == -1 ? "***ERROR***" : GszServer, 0);
}
