// DialogSmith's start-up, the reading and writing of a dialog file and the item rows.
#include "admin/DialogSmith/dialogsmith.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/serverlist.h"
#include "platform/files/files.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlfont.h"
#include "suite/dvlpaths.h"
#include "toolkit/dial.h"
#include "toolkit/qvargs.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmenu.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvudata.h"
#include "toolkit/qvwindow.h"

DItem DItems[kDialItems];
int ItemCount = 0;
char Title[kDialText + 1] = "";
char DialFile[kDialFileMax + 1] = "";
char TagDialFile[kDialFileMax + 1] = "";
char DialDir[256] = "";
int NamedFileOnly = 1, CreateFile = 0, NoTagDisplay = 0, QuitOnLostFocus = 0;
short DispItemCount = 0, TagType = 0, TagFlags = 0, nTagSeed = 0;
std::vector<std::string> DialTail;
void (*GDialExit)(int status) = std::exit;

namespace {

constexpr const char* kProgram = "DialogSmith";
constexpr int kFontRow = 24;
constexpr int kTextNoAccess = 28030;
constexpr int kTextNoFile = 25016;
constexpr int kCaptionNoTags = 27423, kCaptionTextTags = 27424, kCaptionNumTags = 27425;
char gFont[20] = "";
PtWidget_t* gWindow = nullptr;
int gNumX = 0, gTextX = 0, gNum2X = 0, gTagX = 0, gRowHeight = 0;

PtWidget_t* Find(const char* name) { return gWindow ? ApGetWidgetPtr(gWindow, name) : nullptr; }

[[noreturn]] void End(int status) {
  GDialExit(status);
  std::abort();
}

[[noreturn]] void StartFailure() {
  printf("%s: %s\n", kProgram, PW_err_msg);
  End(-1);
}

std::string Utf8(const char* cp866) {
  char utf8[1024];
  cp866_to_unc(cp866 ? cp866 : "", utf8, sizeof utf8);
  return utf8;
}

std::string Cp866(const char* utf8) {
  char cp866[512];
  unc_to_cp866(utf8 ? utf8 : "", cp866, sizeof cp866);
  return cp866;
}

void Box(const char* cp866) {
  const char* button = GetMsg(25209, nullptr);
  std::string label = Utf8(button && *button ? button : "Ok").substr(0, 80);
  PtAskQuestion(gWindow, kProgram, Utf8(cp866).c_str(), nullptr, label.c_str(), nullptr, nullptr,
                1);
}

// A dialog file name given on the command line stays inside the dialog directory.
bool InsideName(const char* name) {
  if (!*name || name[0] == '/') return *name == 0;
  for (const char* at = name; (at = strstr(at, "..")); at += 2) {
    bool starts = at == name || at[-1] == '/';
    bool ends = at[2] == 0 || at[2] == '/';
    if (starts && ends) return false;
  }
  return true;
}

bool IsDir(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Copies at most 40 characters, blanks removed at both ends.
void Keep(char* dst, const char* src) {
  char buffer[kDialText + 1];
  snprintf(buffer, sizeof buffer, "%s", src);
  del_str_space(buffer, 'b', nullptr);
  memcpy(dst, buffer, sizeof buffer);
}

void ClearItems(int from) {
  for (int i = from; i < kDialItems; ++i) {
    DItems[i].text[0] = DItems[i].tag[0] = 0;
    DItems[i].num = TagType == 3 ? nTagSeed + i : 0;
  }
}

}  // namespace

int get_dial_contents(const char* path, int max) {
  std::ifstream in(path, std::ios::binary);
  DialTail.clear();
  if (!in) {
    QvSetErrMsg(25001, path);
    return -1;
  }
  Title[0] = 0;
  int count = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 512) line.resize(512);
    if (count >= max) {
      DialTail.push_back(line);
      continue;
    }
    size_t open = line.find('<');
    if (open != std::string::npos && open + 1 < line.size()) {
      std::string title = line.substr(open + 1, kDialText);
      title = title.substr(0, title.find('>'));
      snprintf(Title, sizeof Title, "%s", title.c_str());
      continue;
    }
    if (line == ">") continue;
    // The visible text up to '|' or ';' (at most 40 characters), then the tag up to ';'.
    size_t end = line.find_first_of("|;");
    size_t textEnd = end == std::string::npos ? line.size() : end;
    if (textEnd == 0) continue;
    bool cut = textEnd > static_cast<size_t>(kDialText);
    std::string text = line.substr(0, cut ? kDialText : textEnd);
    std::string tag;
    bool hasTag = false;
    if (!cut && end != std::string::npos && line[end] == '|') {
      size_t stop = line.find(';', end + 1);
      tag = line.substr(end + 1, stop == std::string::npos ? std::string::npos : stop - end - 1);
      hasTag = !tag.empty();
      if (tag.size() > static_cast<size_t>(kDialText)) tag.resize(kDialText);
    }
    if (count == 0) {
      if (!hasTag) TagType = 0;
      else if (TagType == 0) NoTagDisplay = 1;
    }
    DItem& item = DItems[count];
    snprintf(item.text, sizeof item.text, "%s", text.c_str());
    item.tag[0] = 0;
    item.num = TagType == 3 ? nTagSeed + count : 0;
    if (hasTag) {
      // Tags are kept whatever the tag type, so that saving writes them back.
      if (TagType == 2 || TagType == 3) {
        item.num = atoi(tag.c_str());
        snprintf(item.tag, sizeof item.tag, "%d", item.num);
      } else {
        snprintf(item.tag, sizeof item.tag, "%s", tag.c_str());
      }
    }
    ++count;
  }
  ClearItems(count);
  if (count == 0) QvSetErrMsg(25001, path);
  return count;
}

int put_dial_contents(const char* path, int count) {
  std::string out;
  if (Title[0]) out += "<" + std::string(Title) + ">\n";
  int written = 0;
  for (int i = 0; i < count && i < kDialItems; ++i) {
    const DItem& item = DItems[i];
    if (!item.text[0]) continue;
    std::string line = item.text;
    if (TagType == 2)
      line += "|" + std::to_string(item.num);
    else if (TagType == 3)
      line += "|" + std::to_string(nTagSeed + written);
    else if (item.tag[0])
      line += "|" + std::string(item.tag);
    out += line + ";\n";
    ++written;
  }
  if (written == 0) out += "Empty File;\n";
  for (const std::string& tail : DialTail) out += tail + "\n";
  if (WriteFileAtomic(path, out.data(), out.size()) != 0) {
    QvSetErrMsg(25002, path);
    return -1;
  }
  return written;
}

void init_new_dialog_file(int count) {
  ItemCount = count > 0 ? count : kDialItems;
  DialFile[0] = 0;
  Title[0] = 0;
  DialTail.clear();
  ClearItems(0);
}

int eddial_init(int argc, char** argv) {
  gWindow = nullptr;  // the window opens after the start-up
  Qv_PhApp = 1;
  NamedFileOnly = 1;
  CreateFile = NoTagDisplay = QuitOnLostFocus = 0;
  DispItemCount = TagType = TagFlags = nTagSeed = 0;
  DialFile[0] = TagDialFile[0] = Title[0] = 0;
  PW_Run_Dir[0] = PW_Root_Dir[0] = 0;
  DialTail.clear();
  Qv_init_process("", 0, nullptr, 'l', argv[0]);
  GszAppName = kProgram;
  ClArg table[] = {
      {'m', CLARG_SET, &Monitor, sizeof Monitor, "Enable Monitor Mode"},
      {'P', CLARG_STRING, PW_Run_Dir, 255, "Runtime Root Path for Executable Files"},
      {'p', CLARG_STRING, PW_Root_Dir, 255,
       "Root path for 'Dial' sub-directory (default is Dovrel Dialog Path)"},
      {'f', CLARG_STRING, DialFile, kDialFileMax, "Name of dialog file (in apps. root dir)"},
      {'C', CLARG_CLEAR, &NamedFileOnly, sizeof NamedFileOnly,
       "Other files than the named one can be edited"},
      {'c', CLARG_SET, &CreateFile, sizeof CreateFile,
       "Create the named dialog file if it does not exist"},
      {'D', CLARG_SHORT, &DispItemCount, sizeof DispItemCount,
       "Display this number of items (0 - only display what is found in file)"},
      {'h', CLARG_SET, &NoTagDisplay, sizeof NoTagDisplay, "Do not display item tags"},
      {'d', CLARG_SHORT, &TagType, sizeof TagType,
       "Tag Type: None - 0, Text - 1, Numeric - 2, Auto-Numeric - 3 (increment from 'seed' "
       "value)"},
      {'i', CLARG_SHORT, &TagFlags, sizeof TagFlags,
       "Editable Tag - 1, Editable+Menuable - 2 (default Blocked)"},
      {'t', CLARG_SHORT, &nTagSeed, sizeof nTagSeed, "Seed value for auto-numeric tagging"},
      {'T', CLARG_STRING, TagDialFile, kDialFileMax,
       "Name of dialog file for the item 'Tags' (in apps. root dir)"},
      {'q', CLARG_SET, &QuitOnLostFocus, sizeof QuitOnLostFocus,
       "Dialog Editor will exit on loss of focus"},
  };
  if (procargs(argc, argv, table, static_cast<int>(sizeof table / sizeof table[0])) != 0)
    StartFailure();
  if (!DefaultServerAttach(64000)) {
    printf("Unable to attach to default Zarn server ?\n");
    End(1);
  }
  // Dialog files name the programs the launcher and the tables start: editors only.
  if (CurrentAccessLevelAM() < kDialLevel) {
    const char* text = GetMsg(kTextNoAccess, nullptr);
    FaultLog(kProgram, text ? text : "");
    Box(text ? text : "");
    End(-1);
  }
  if (DispItemCount < 0) DispItemCount = 0;
  if (DispItemCount > kDialItems) DispItemCount = kDialItems;
  if (!PW_Run_Dir[0]) {
    const char* run = getenv("QvPhUTILS_RUNPATH");
    if (run && strcmp(run, "///") != 0) snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", run);
  }
  DialDir[0] = 0;
  if (PW_Root_Dir[0]) {
    std::string dir = PW_Root_Dir;
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.find("/Dial") == std::string::npos) dir += "/Dial";
    snprintf(DialDir, sizeof DialDir, "%s", dir.c_str());
  } else if (const char* dial = DovrelDialPath(); dial && strcmp(dial, "///") != 0) {
    snprintf(DialDir, sizeof DialDir, "%s", dial);
  }
  if (PW_Run_Dir[0] && !IsDir(PW_Run_Dir)) {
    QvSetErrMsg(25000, PW_Run_Dir);
    StartFailure();
  }
  if (!DialDir[0]) {
    QvSetErrMsg(25009, "");
    StartFailure();
  }
  if (!IsDir(DialDir)) {
    QvSetErrMsg(25000, DialDir);
    StartFailure();
  }
  if (!InsideName(DialFile) || !InsideName(TagDialFile)) {
    QvSetErrMsg(25001, !InsideName(DialFile) ? DialFile : TagDialFile);
    StartFailure();
  }
  if (TagType == 3) TagFlags = 0;
  ClearItems(0);
  if (DialFile[0]) {
    std::string path = std::string(DialDir) + "/" + DialFile;
    int found = get_dial_contents(path.c_str(), kDialItems);
    if (found > 0) {
      ItemCount = DispItemCount ? DispItemCount : found;
    } else if (CreateFile) {
      ItemCount = DispItemCount ? DispItemCount : kDialItems;
    } else {
      StartFailure();
    }
  } else if (!NamedFileOnly || CreateFile) {
    ItemCount = DispItemCount ? DispItemCount : kDialItems;
  } else {
    QvSetErrMsg(25026);
    StartFailure();
  }
  GetSavedFontByNum(gFont, sizeof gFont, kFontRow);
  return 0;
}

namespace {

bool TagsShown() { return TagType != 0 && !NoTagDisplay; }

void SetText(PtWidget_t* w, const char* cp866) {
  if (w) PtSetResource(w, Pt_ARG_TEXT_STRING, Utf8(cp866).c_str(), 0);
}

const char* FieldText(PtWidget_t* w, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtTextCallback_t*>(info->cbdata) : nullptr;
  if (cb && cb->text) return cb->text;
  return PtGetString(w, Pt_ARG_TEXT_STRING);
}

int vis_text_cb(PtWidget_t* w, void* data, PtCallbackInfo_t* info) {
  DItem& item = DItems[reinterpret_cast<intptr_t>(data)];
  Keep(item.text, Cp866(FieldText(w, info)).c_str());
  return Pt_CONTINUE;
}

int text_tag_cb(PtWidget_t* w, void* data, PtCallbackInfo_t* info) {
  DItem& item = DItems[reinterpret_cast<intptr_t>(data)];
  Keep(item.tag, Cp866(FieldText(w, info)).c_str());
  return Pt_CONTINUE;
}

int num_tag_cb(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  DItem& item = DItems[reinterpret_cast<intptr_t>(data)];
  long value = 0;
  PtGetResource(w, Pt_ARG_NUMERIC_VALUE, &value, 0);
  item.num = static_cast<std::int32_t>(value);
  snprintf(item.tag, sizeof item.tag, "%d", item.num);
  return Pt_CONTINUE;
}

int tag_menu_button_cb(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  DItem& item = DItems[reinterpret_cast<intptr_t>(data)];
  std::string path = std::string(DialDir) + "/" + TagDialFile;
  if (access(path.c_str(), R_OK) != 0) {
    char text[512];
    QvFormatMsg(text, sizeof text, 25001, path.c_str());
    Box(text);
    return Pt_CONTINUE;
  }
  const char* chosen = QvDialogMenu(w, kProgram, gFont, ("@" + path).c_str());
  if (!chosen) return Pt_CONTINUE;
  if (TagType == 2) {
    item.num = atoi(chosen);
    snprintf(item.tag, sizeof item.tag, "%d", item.num);
    PtSetResource(w, Pt_ARG_NUMERIC_VALUE, static_cast<long>(item.num), 0);
  } else {
    Keep(item.tag, chosen);
    SetText(w, item.tag);
  }
  return Pt_CONTINUE;
}

PtWidget_t* Row(ApDBase_t* db, const char* name, int x, int y, PtCallbackF_t cb, int index) {
  PtWidget_t* w = ApCreateWidget(db, name, x, y, 0, nullptr);
  if (!w) {
    printf("Errors occurred trying to create the DialogSmith Display?\n");
    End(-1);
  }
  if (cb) PtAddCallback(w, Pt_CB_ACTIVATE, cb, reinterpret_cast<void*>(intptr_t{index}));
  PtRealizeWidget(w);
  return w;
}

void ItemRow(ApDBase_t* db, int i, int numX, int textX, int y, bool withTag) {
  DItem& item = DItems[i];
  char number[12];
  snprintf(number, sizeof number, "%d", i + 1);
  item.numw = Row(db, "item_num", numX, y, nullptr, i);
  SetText(item.numw, number);
  item.textw = Row(db, "vis_text", textX, y, vis_text_cb, i);
  SetText(item.textw, item.text);
  item.tagw = nullptr;
  if (!withTag) return;
  bool numeric = TagType == 2 || TagType == 3;
  item.tagw = Row(db, numeric ? "tag_num" : "tag_text", gTagX, y,
                  numeric ? num_tag_cb : text_tag_cb, i);
  if (numeric)
    PtSetResource(item.tagw, Pt_ARG_NUMERIC_VALUE, static_cast<long>(item.num), 0);
  else
    SetText(item.tagw, item.tag);
  if (TagFlags == 0)
    PtSetResource(item.tagw, Pt_ARG_FLAGS, Pt_GHOST | Pt_BLOCKED, Pt_GHOST | Pt_BLOCKED);
  else if (TagFlags == 2 && TagDialFile[0])
    PtAddCallback(item.tagw, Pt_CB_MENU, tag_menu_button_cb, reinterpret_cast<void*>(intptr_t{i}));
}

}  // namespace

void disp_dialog_file(int rebuild) {
  if (rebuild) {
    for (DItem& item : DItems) {
      for (PtWidget_t** w : {&item.numw, &item.textw, &item.tagw}) {
        if (*w) PtDestroyWidget(*w);
        *w = nullptr;
      }
    }
  }
  int caption = !TagsShown() ? kCaptionNoTags : (TagType >= 2 ? kCaptionNumTags : kCaptionTextTags);
  SetText(Find("tag_text_label"), GetMsg(caption, nullptr));
  SetText(Find("eddial_file_name"), DialFile[0] ? DialFile : GetMsg(kTextNoFile, nullptr));
  char count[12];
  snprintf(count, sizeof count, "%d", ItemCount);
  SetText(Find("eddial_item_cnt"), count);
  ApDBase_t* db = ApOpenEmbeddedDBase("DialogSmith.wgtw");
  if (!db) {
    printf("%s: Unable to widget database from ABM_eddial_window ?\n", kProgram);
    End(-1);
  }
  PtWidget_t* area = Find("eddial_scrollarea");
  PtWidget_t* previous = PtSetParentWidget(area);
  bool tags = TagsShown();
  int rows = tags ? ItemCount : (ItemCount + 1) / 2;
  for (int r = 0; r < rows; ++r) {
    int y = 5 + r * gRowHeight;
    if (tags) {
      ItemRow(db, r, gNumX, gTextX, y, true);
    } else {
      ItemRow(db, 2 * r, gNumX, gTextX, y, false);
      if (2 * r + 1 < ItemCount) ItemRow(db, 2 * r + 1, gNum2X, gTagX, y, false);
    }
  }
  PtSetParentWidget(previous);
}

void DialFileAction(const char* tag) {
  std::string choice = tag ? tag : "";
  if (choice == "NEW") {
    init_new_dialog_file(DispItemCount);
    disp_dialog_file(1);
  } else if (choice == "SAVE") {
    std::string path = std::string(DialDir) + "/" + DialFile;
    if (!DialFile[0] || put_dial_contents(path.c_str(), ItemCount) < 0) {
      if (!DialFile[0]) QvSetErrMsg(25002, path.c_str());
      Box(PW_err_msg);
    }
  } else if (choice == "RESET") {
    if (DialFile[0]) {
      std::string path = std::string(DialDir) + "/" + DialFile;
      int found = get_dial_contents(path.c_str(), kDialItems);
      if (found > 0) {
        ItemCount = DispItemCount ? DispItemCount : found;
      } else {
        std::string keep = DialFile;
        init_new_dialog_file(DispItemCount);
        snprintf(DialFile, sizeof DialFile, "%s", keep.c_str());
      }
    } else {
      init_new_dialog_file(kDialItems);
    }
    disp_dialog_file(1);
  } else if (choice == "EXIT") {
    End(1);
  }
}

int file_menu_button_cb(PtWidget_t* button, void*, PtCallbackInfo_t*) {
  char name[32];
  snprintf(name, sizeof name, "eddial_fmenu_%d.dial", NamedFileOnly ? 1 : 0);
  char path[256];
  if (!QvGetAppPath(path, PW_Run_Dir[0] ? PW_Run_Dir : nullptr, "Dial", name, 1)) {
    printf("%s: %s\n", kProgram, PW_err_msg);
    return Pt_CONTINUE;
  }
  char list[4097];
  if (!make_dial_list_from_file(list, 4096, path, nullptr)) {
    printf("%s: %s\n", kProgram, PW_err_msg);
    return Pt_CONTINUE;
  }
  DialFileAction(QvDoDialog(button, kProgram, gFont, list));
  return Pt_CONTINUE;
}

namespace {

int WindowEvent(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* event = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (!event) return Pt_CONTINUE;
  if (event->event_f == Ph_WM_HELP) {
    std::string page = std::string(kProgram) + ".html";
    for (char& c : page) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    DovrelHelp(("User Guide/" + page).c_str());
  } else if (event->event_f == Ph_WM_FOCUS && event->event_state == Ph_WM_EVSTATE_FOCUSLOST &&
             QuitOnLostFocus) {
    End(0);
  }
  return Pt_CONTINUE;
}

int TemplateX(const char* name, PhArea_t* area) {
  PhArea_t a{};
  if (PtWidget_t* w = Find(name)) PtWidgetArea(w, &a);
  if (area) *area = a;
  return a.pos.x;
}

}  // namespace

PtWidget_t* DialogSmithOpenWindow() {
  ApOpenEmbeddedDBase("DialogSmith.wgtw");
  gWindow = ApCreateModule("eddial_window", nullptr, nullptr);
  if (!gWindow) return nullptr;
  QvInitContainerWidgets(gWindow);
  PhArea_t num, text, tagText, tagNum;
  gNumX = TemplateX("item_num", &num);
  gTextX = TemplateX("vis_text", &text);
  gNum2X = text.pos.x + text.size.w + 5;
  TemplateX("tag_text", &tagText);
  TemplateX("tag_num", &tagNum);
  gTagX = TagType >= 2 ? tagNum.pos.x : tagText.pos.x;
  int height = 0;
  for (const PhArea_t& a : {num, text, tagText, tagNum}) height = a.size.h > height ? a.size.h : height;
  gRowHeight = height + 5;
  // The templates only give the rows their class, size and place.
  for (const char* name : {"item_num", "vis_text", "tag_text", "tag_num"})
    if (PtWidget_t* w = Find(name)) PtDestroyWidget(w);
  disp_dialog_file(0);
  if (PtWidget_t* w = Find("eddial_file_menu_button"))
    PtAddCallback(w, Pt_CB_ACTIVATE, file_menu_button_cb, nullptr);
  PtAddCallback(gWindow, Pt_CB_WINDOW, WindowEvent, nullptr);
  PtSetResource(gWindow, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_FOCUS | Ph_WM_HELP,
                Ph_WM_FOCUS | Ph_WM_HELP);
  if (FontGetCoeff(gFont) > 1) FontArrangeWindowF(gWindow, gFont, nullptr);
  QvKeepInView(gWindow);
  PtRealizeWidget(gWindow);
  return gWindow;
}
