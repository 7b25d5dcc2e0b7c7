// DialogSmith's start-up, the reading and writing of a dialog file and the item rows.
#include "admin/DialogSmith/dialogsmith.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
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
#include "suite/dvlwindow.h"
#include "toolkit/dial.h"
#include "toolkit/qvargs.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmenu.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvudata.h"
#include "toolkit/qvwindow.h"
#include "suite/dvlapp.h"

DItem DItems[kDialItems];
int ItemCount = 0;
char Title[kDialText + 1] = "";
char DialFile[kDialFileMax + 1] = "";
char TagDialFile[kDialFileMax + 1] = "";
char DialDir[256] = "";
int NamedFileOnly = 1, CreateFile = 0, NoTagDisplay = 0, QuitOnLostFocus = 0;
short DispItemCount = 0, TagType = 0, TagFlags = 0, nTagSeed = 0;
void (*GDialExit)(int status) = std::exit;

namespace {

constexpr const char* kProgram = "DialogSmith";
constexpr int kFontRow = 24;
constexpr int kTextNoAccess = 28030;
constexpr int kTextNoFile = 25016;
constexpr int kTextDelimiter = 27427;
constexpr int kTextTagNoNumber = 27428;  // the entry's tag, the lowest and the highest
constexpr int kTextNoCode = 27429;       // a typed character the file cannot hold
constexpr int kTextTooLong = 29612;      // a format of the field's length
constexpr int kTextUnsaved = 27419;      // the file (%s) changed and not saved: save it?
constexpr int kTextYes = 25210, kTextNo = 25211, kTextCancel = 25201;
constexpr long kTagLowest = -10000000, kTagHighest = 10000000;  // the numeric tag field's range
constexpr int kCaptionNoTags = 27423, kCaptionTextTags = 27424, kCaptionNumTags = 27425;
char gFont[20] = "";
PtWidget_t* gWindow = nullptr;
// The items differ from the file they were read from (or the new file has items): every path
// that changes an item calls MarkChanged, so that New, Reset, Exit and the window's close ask.
bool gChanged = false;
void MarkChanged() { gChanged = true; }
int gNumX = 0, gTextX = 0, gNum2X = 0, gTagX = 0, gRowHeight = 0;

PtWidget_t* Find(const char* name) { return gWindow ? ApGetWidgetPtr(gWindow, name) : nullptr; }

[[noreturn]] void End(int status) {
  GDialExit(status);
  std::abort();
}

[[noreturn]] void StartFailure() {
  QvConsoleMsg(kProgram);
  End(-1);
}

std::string Utf8(const char* cp866) {
  char utf8[1024];
  cp866_to_unc(cp866 ? cp866 : "", utf8, sizeof utf8);
  return utf8;
}

// A typed text, its blanks at both ends removed as the file keeps an item, through the suite's
// one conversion for typed texts; false (cp866 empty) when a character has no CP866 code or
// the text is longer than an item's field.
TypedTextResult Cp866(const char* utf8, std::string* cp866) {
  std::string text = utf8 ? utf8 : "";
  const size_t first = text.find_first_not_of(' ');
  text = first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
  cp866->clear();
  return TypedTextToCp866(text.c_str(), kDialText + 1, cp866);
}

// The program's own boxes and menus take the focus from its window while they are up: that is
// no loss of focus that ends a program started with -q (a box telling of a failed save would
// go with the program, and the work with it).
int gOwnWindows = 0;
struct OwnWindow {
  OwnWindow() { ++gOwnWindows; }
  ~OwnWindow() { --gOwnWindows; }
  OwnWindow(const OwnWindow&) = delete;
  OwnWindow& operator=(const OwnWindow&) = delete;
};

void BoxUtf8(const std::string& text) {
  OwnWindow own;
  const char* button = GetMsg(25209, nullptr);
  std::string label = Utf8(button && *button ? button : "Ok").substr(0, 80);
  PtAskQuestion(gWindow, kProgram, text.c_str(), nullptr, label.c_str(), nullptr, nullptr, 1);
}
// A text in CP866 (a numbered text, with stored names put in).
void Box(const char* cp866) { BoxUtf8(Utf8(cp866)); }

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

namespace {

// How each item stood in the file, so that a save writes back what the editor does not show:
// the line breaks, the title and empty items before it, the markers after its text ("^"
// attributes, "#" font, "@" sub-menu or include, "!") and its separator. An item whose text or
// tag does not fit its field (over 40 characters, or split by a line break) is shown cut and
// cannot be edited: it is written back as it was.
struct ItemLayout {
  bool read = false;     // the item comes from the file
  std::string lead;      // everything before the item's text
  std::string text;      // the text as read (whole)
  std::string mid;       // between the text and the tag's "|" (or to the end: no tag)
  bool hasTag = false;
  std::string tag;       // the tag as read (whole)
  std::string after;     // after the tag
  std::string sep;       // ";" or nothing (the file's last item)
  bool keptText = false, keptTag = false;
  std::string Raw() const { return lead + text + mid + (hasTag ? "|" + tag : "") + after + sep; }
};

ItemLayout gLayout[kDialItems];
std::string gBeyond;  // the items after the 200th, as read
std::string gEnd;     // what follows the last item (line breaks, empty items)
constexpr size_t kDialFileBytes = 1 << 20;

bool IsBreak(char c) { return c == '\r' || c == '\n'; }
bool IsDelim(char c) { return strchr("!#()<>@^|;", c) != nullptr; }

// The items of a list text at the top level: split at ';' outside parentheses, '!' passing
// over the character after it. Each piece keeps its separator (";" or nothing at the end).
std::vector<std::pair<std::string, std::string>> SplitItems(const std::string& all) {
  std::vector<std::pair<std::string, std::string>> items;
  int depth = 0;
  size_t from = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    char c = all[i];
    if (c == '!') {
      ++i;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth > 0) --depth;
    } else if (c == ';' && depth == 0) {
      items.emplace_back(all.substr(from, i - from), ";");
      from = i + 1;
    }
  }
  items.emplace_back(all.substr(from), "");
  return items;
}

void ClearLayout() {
  for (ItemLayout& l : gLayout) l = ItemLayout{};
  gBeyond.clear();
  gEnd.clear();
}

// Splits one item into its parts; false when it has no text to show (kept in the lead).
bool ParseItem(const std::string& piece, ItemLayout& l) {
  size_t at = 0;
  for (;;) {
    while (at < piece.size() && IsBreak(piece[at])) ++at;
    if (at < piece.size() && piece[at] == '<') {
      size_t close = piece.find('>', at);
      size_t stop = close == std::string::npos ? piece.size() : close + 1;
      if (!Title[0]) {
        std::string title = piece.substr(at + 1, (close == std::string::npos ? piece.size() : close) - at - 1);
        if (title.size() > static_cast<size_t>(kDialText)) title.resize(kDialText);
        snprintf(Title, sizeof Title, "%s", title.c_str());
      }
      at = stop;
      continue;
    }
    if (at < piece.size() && piece[at] == '>') {
      ++at;
      continue;
    }
    break;
  }
  l.lead = piece.substr(0, at);
  size_t textEnd = at;
  while (textEnd < piece.size() && !IsDelim(piece[textEnd])) ++textEnd;
  l.text = piece.substr(at, textEnd - at);
  std::string breaks;
  while (!l.text.empty() && IsBreak(l.text.back())) {
    breaks.insert(breaks.begin(), l.text.back());
    l.text.pop_back();
  }
  if (l.text.empty()) return false;
  // The tag: the first '|' at this level, up to the next marker.
  size_t bar = std::string::npos;
  int depth = 0;
  for (size_t i = textEnd; i < piece.size(); ++i) {
    char c = piece[i];
    if (c == '!') ++i;
    else if (c == '(') ++depth;
    else if (c == ')') depth = depth > 0 ? depth - 1 : 0;
    else if (c == '|' && depth == 0) {
      bar = i;
      break;
    }
  }
  if (bar == std::string::npos) {
    l.mid = breaks + piece.substr(textEnd);
  } else {
    l.mid = breaks + piece.substr(textEnd, bar - textEnd);
    size_t tagEnd = bar + 1;
    while (tagEnd < piece.size() && !IsDelim(piece[tagEnd])) ++tagEnd;
    l.hasTag = true;
    l.tag = piece.substr(bar + 1, tagEnd - bar - 1);
    std::string tagBreaks;
    while (!l.tag.empty() && IsBreak(l.tag.back())) {
      tagBreaks.insert(tagBreaks.begin(), l.tag.back());
      l.tag.pop_back();
    }
    l.after = tagBreaks + piece.substr(tagEnd);
  }
  auto broken = [](const std::string& t) {
    return t.find_first_of("\r\n") != std::string::npos;
  };
  l.keptText = l.text.size() > static_cast<size_t>(kDialText) || broken(l.text);
  l.keptTag = l.tag.size() > static_cast<size_t>(kDialText) || broken(l.tag);
  return true;
}

// The tag an item is written with now: the one read when the item still holds its value.
std::string TagToWrite(int i, int written) {
  const ItemLayout& l = gLayout[i];
  const DItem& item = DItems[i];
  if (TagType == 2 || TagType == 3) {
    int value = TagType == 2 ? item.num : nTagSeed + written;
    if (l.read && l.hasTag && atoi(l.tag.c_str()) == value) return l.tag;
    if (TagType == 2 && l.read && !l.hasTag && value == 0) return "";
    return std::to_string(value);
  }
  if (l.read && (l.keptTag || l.tag.substr(0, kDialText) == item.tag)) return l.tag;
  return item.tag;
}

}  // namespace

int get_dial_contents(const char* path, int max) {
  ClearLayout();
  Title[0] = 0;
  std::string all;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      QvSetErrMsg(25001, path);
      return -1;
    }
    char chunk[4096];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
      all.append(chunk, static_cast<size_t>(in.gcount()));
      if (all.size() > kDialFileBytes) {
        QvSetErrMsg(25001, path);
        return -1;
      }
    }
  }
  if (max > kDialItems) max = kDialItems;
  int count = 0;
  std::string pending;  // empty items and line breaks before the next item
  for (auto& [piece, sep] : SplitItems(all)) {
    if (count >= max) {
      gBeyond += pending + piece + sep;
      pending.clear();
      continue;
    }
    ItemLayout l;
    if (!ParseItem(piece, l)) {
      pending += piece + sep;
      continue;
    }
    l.read = true;
    l.lead = pending + l.lead;
    l.sep = sep;
    pending.clear();
    if (count == 0) {
      if (!l.hasTag) TagType = 0;
      else if (TagType == 0) NoTagDisplay = 1;
    }
    DItem& item = DItems[count];
    snprintf(item.text, sizeof item.text, "%s", l.text.c_str());
    item.tag[0] = 0;
    item.num = TagType == 3 ? nTagSeed + count : 0;
    if (l.hasTag) {
      // Tags are kept whatever the tag type, so that saving writes them back.
      if (TagType == 2 || TagType == 3) {
        item.num = atoi(l.tag.c_str());
        snprintf(item.tag, sizeof item.tag, "%d", item.num);
      } else {
        snprintf(item.tag, sizeof item.tag, "%s", l.tag.c_str());
      }
    }
    gLayout[count] = l;
    ++count;
  }
  gEnd = pending;
  for (int i = count; i < kDialItems; ++i) {
    DItems[i].text[0] = DItems[i].tag[0] = 0;
    DItems[i].num = TagType == 3 ? nTagSeed + i : 0;
  }
  if (count == 0) QvSetErrMsg(25001, path);
  return count;
}

bool DialItemKept(int index, bool tag) {
  if (index < 0 || index >= kDialItems) return false;
  return tag ? gLayout[index].keptTag : gLayout[index].keptText;
}

int put_dial_contents(const char* path, int count) {
  // A file without an item: what it held (a title, empty items) comes before the new items.
  bool none = !gLayout[0].read;
  std::string out = none ? gEnd : "";
  int written = 0;
  bool needSep = false;
  // The file's last item had no ';': one goes before the line breaks that ended it.
  auto separate = [&]() {
    if (!needSep) return;
    size_t end = out.find_last_not_of("\r\n");
    out.insert(end == std::string::npos ? 0 : end + 1, ";");
    needSep = false;
  };
  auto add = [&](const std::string& text) {
    separate();
    out += text;
  };
  for (int i = 0; i < kDialItems; ++i) {
    const ItemLayout& l = gLayout[i];
    const DItem& item = DItems[i];
    if (i >= count) {
      if (l.read) {  // read but not shown (-D): kept as it was
        add(l.Raw());
        needSep = l.sep.empty();
      }
      continue;
    }
    bool textKept = l.read && (l.keptText || l.text.substr(0, kDialText) == item.text);
    if (!item.text[0] && !(l.read && l.keptText)) {
      // An emptied item goes; a title or empty items before it stay.
      if (l.read && l.lead.find_first_not_of("\r\n") != std::string::npos) out += l.lead;
      continue;
    }
    std::string tag = TagToWrite(i, written);
    if (TagType != 2 && TagType != 3 && !item.tag[0] && !(l.read && l.keptTag)) tag.clear();
    if (l.read) {
      std::string text = textKept ? l.text : std::string(item.text);
      bool withTag = !tag.empty() || (l.hasTag && l.tag.empty());
      add(l.lead + text + l.mid + (withTag ? "|" + tag : "") + l.after + l.sep);
      needSep = l.sep.empty();
    } else {
      separate();
      if (!out.empty() && out.back() != '\n') out += "\n";
      std::string line = item.text;
      if (!tag.empty()) line += "|" + tag;
      out += line + ";\n";
    }
    ++written;
  }
  bool hidden = false;
  for (int i = count; i < kDialItems; ++i) hidden = hidden || gLayout[i].read;
  if (written == 0 && !hidden) {
    out = Title[0] ? "<" + std::string(Title) + ">\n" : "";
    out += "Empty File;\n";
  } else {
    if (!gBeyond.empty()) add(gBeyond);
    if (!none) out += gEnd;
  }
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
  ClearLayout();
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
  ClearLayout();
  gChanged = false;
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
    // Cut, a root too long would name another installation, whose dialog files would be used.
    if (run && strcmp(run, "///") != 0 && !Qv_take_dir(PW_Run_Dir, sizeof PW_Run_Dir, run))
      StartFailure();
  }
  DialDir[0] = 0;
  if (PW_Root_Dir[0]) {
    std::string dir = PW_Root_Dir;
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.find("/Dial") == std::string::npos) dir += "/Dial";
    // A directory too long to hold would be cut into another directory's name.
    if (dir.size() >= sizeof DialDir) {
      QvSetErrMsg(25000, dir.c_str());
      StartFailure();
    }
    snprintf(DialDir, sizeof DialDir, "%s", dir.c_str());
  } else if (const char* dial = DovrelDialPath(); dial && strcmp(dial, "///") != 0) {
    if (strlen(dial) >= sizeof DialDir) {
      QvSetErrMsg(25000, dial);
      StartFailure();
    }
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

// A text or tag holding a delimiter of the list syntax would split or change the item in the
// file, and one holding a character the file's code page has no code for would be read back
// as other letters: refused in a box, the field shows the item as it was.
// A text longer than the field would be cut into another text: refused the same way.
bool Acceptable(PtWidget_t* w, TypedTextResult taken, const std::string& cp866, const char* was) {
  int refusal = 0;
  if (taken == kTypedTextNoCode) refusal = kTextNoCode;
  else if (taken == kTypedTextTooLong) refusal = kTextTooLong;
  else if (cp866.find_first_of("!#()<>@^|;") != std::string::npos) refusal = kTextDelimiter;
  if (!refusal) return true;
  char text[512];
  // Only the length's refusal names a number: the others have none to fill in.
  if (refusal == kTextTooLong) QvFormatMsg(text, sizeof text, refusal, std::to_string(kDialText).c_str());
  else QvFormatMsg(text, sizeof text, refusal);
  Box(text);
  SetText(w, was);
  return false;
}

// An item's text or tag takes the value; a different one marks the work changed.
void Take(char* field, const char* value) {
  char before[kDialText + 1];
  memcpy(before, field, sizeof before);
  Keep(field, value);
  if (strcmp(before, field) != 0) MarkChanged();
}

// A numeric tag takes the value; a different one marks the work changed.
void TakeNumber(DItem& item, std::int32_t value) {
  if (item.num != value) MarkChanged();
  item.num = value;
  snprintf(item.tag, sizeof item.tag, "%d", item.num);
}

int vis_text_cb(PtWidget_t* w, void* data, PtCallbackInfo_t* info) {
  DItem& item = DItems[reinterpret_cast<intptr_t>(data)];
  const char* typed = FieldText(w, info);
  std::string text;
  if (Acceptable(w, Cp866(typed, &text), text, item.text)) Take(item.text, text.c_str());
  return Pt_CONTINUE;
}

int text_tag_cb(PtWidget_t* w, void* data, PtCallbackInfo_t* info) {
  DItem& item = DItems[reinterpret_cast<intptr_t>(data)];
  const char* typed = FieldText(w, info);
  std::string text;
  if (Acceptable(w, Cp866(typed, &text), text, item.tag)) Take(item.tag, text.c_str());
  return Pt_CONTINUE;
}

int num_tag_cb(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  DItem& item = DItems[reinterpret_cast<intptr_t>(data)];
  TakeNumber(item, static_cast<std::int32_t>(PtGetLong(w, Pt_ARG_NUMERIC_VALUE)));
  return Pt_CONTINUE;
}

int tag_menu_button_cb(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  DItem& item = DItems[reinterpret_cast<intptr_t>(data)];
  std::string path = std::string(DialDir) + "/" + TagDialFile;
  if (access(path.c_str(), R_OK) != 0) {
    // The path may hold UTF-8: put into the text turned into UTF-8.
    BoxUtf8(QvFormatUtf8(Qvmsgtxt(25001, nullptr, nullptr, 0), PathToUtf8(path.c_str()).c_str()));
    return Pt_CONTINUE;
  }
  const char* chosen = nullptr;
  {
    OwnWindow own;
    chosen = QvDialogMenu(w, kProgram, gFont, ("@" + path).c_str());
  }
  if (!chosen) return Pt_CONTINUE;
  if (TagType == 2) {
    // A numeric tag is the whole entry read as a number the tag field holds: an entry that is
    // no such number is refused, not taken as its leading digits or 0.
    const std::string entry = chosen;
    char* end = nullptr;
    errno = 0;
    const long value = strtol(entry.c_str(), &end, 10);
    if (entry.empty() || *end || errno || value < kTagLowest || value > kTagHighest) {
      char text[512];
      const std::string low = std::to_string(kTagLowest), high = std::to_string(kTagHighest);
      QvFormatMsg(text, sizeof text, kTextTagNoNumber, entry.c_str(), low.c_str(), high.c_str());
      Box(text);
      return Pt_CONTINUE;
    }
    TakeNumber(item, static_cast<std::int32_t>(value));
    PtSetResource(w, Pt_ARG_NUMERIC_VALUE, static_cast<long>(item.num), 0);
  } else if (Acceptable(w, kTypedTextTaken, chosen, item.tag)) {
    Take(item.tag, chosen);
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
  if (DialItemKept(i, false))  // shown cut: written back as it was
    PtSetResource(item.textw, Pt_ARG_FLAGS, Pt_GHOST | Pt_BLOCKED, Pt_GHOST | Pt_BLOCKED);
  item.tagw = nullptr;
  if (!withTag) return;
  bool numeric = TagType == 2 || TagType == 3;
  item.tagw = Row(db, numeric ? "tag_num" : "tag_text", gTagX, y,
                  numeric ? num_tag_cb : text_tag_cb, i);
  if (numeric)
    PtSetResource(item.tagw, Pt_ARG_NUMERIC_VALUE, static_cast<long>(item.num), 0);
  else
    SetText(item.tagw, item.tag);
  if (TagFlags == 0 || DialItemKept(i, true))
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
  // The file's name as given (CP866 or UTF-8), shown whole.
  if (PtWidget_t* w = Find("eddial_file_name"))
    PtSetResource(w, Pt_ARG_TEXT_STRING,
                  (DialFile[0] ? PathToUtf8(DialFile) : Utf8(GetMsg(kTextNoFile, nullptr))).c_str(), 0);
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

namespace {

// Text typed into an item's field counts once Enter takes it; the field that has the keyboard
// when the window is closed, the focus lost or a File menu action chosen still shows text not
// taken. It is taken as Enter would before the items are saved or asked about, so what is
// stored is what is shown and the change is asked about. (A field shows its item in its own
// way: only a text that differs from that is taken.)
void TakeFocusedField() {
  PtWidget_t* focus = PtContainerFindFocus(gWindow);
  if (!focus || (PtGetLong(focus, Pt_ARG_FLAGS) & Pt_BLOCKED)) return;
  for (int i = 0; i < ItemCount && i < kDialItems; ++i) {
    DItem& item = DItems[i];
    void* index = reinterpret_cast<void*>(intptr_t{i});
    const char* shown = PtGetString(focus, Pt_ARG_TEXT_STRING);
    if (focus == item.textw) {
      if (Utf8(item.text) != (shown ? shown : "")) vis_text_cb(focus, index, nullptr);
    } else if (focus == item.tagw) {
      if (TagType == 2 || TagType == 3) num_tag_cb(focus, index, nullptr);
      else if (Utf8(item.tag) != (shown ? shown : "")) text_tag_cb(focus, index, nullptr);
    } else {
      continue;
    }
    return;
  }
}

// Writes the file; a refusal or failure is told in a box. Whether it was written.
bool SaveFile() {
  TakeFocusedField();
  // The file names the programs others start: the user in force now must be an editor.
  if (CurrentAccessLevelAM() < kDialLevel) {
    const char* text = GetMsg(kTextNoAccess, nullptr);
    FaultLog(kProgram, text ? text : "");
    Box(text ? text : "");
    return false;
  }
  std::string path = std::string(DialDir) + "/" + DialFile;
  if (!DialFile[0] || put_dial_contents(path.c_str(), ItemCount) < 0) {
    if (!DialFile[0]) QvSetErrMsg(25002, path.c_str());
    BoxUtf8(QvErrMsgUtf8());
    return false;
  }
  gChanged = false;
  return true;
}

// Before the items are dropped (a new file, the file read again, the end): changed items are
// asked about. Yes saves (a failed save keeps them), no drops them; Cancel, Escape or the
// box's close keep them. Whether the caller may go on.
bool UnsavedWorkSettled() {
  TakeFocusedField();
  if (!gChanged) return true;
  auto text = [](int number) {
    const char* t = GetMsg(number, nullptr);
    return Utf8(t ? t : "");
  };
  // The name is copied first: the format reads its own text into the buffer GetMsg hands out.
  // The file's name (given on the command line: CP866 or UTF-8) turned into UTF-8 on its own.
  const std::string name = DialFile[0] ? PathToUtf8(DialFile) : text(kTextNoFile);
  const std::string question = QvFormatUtf8(Qvmsgtxt(kTextUnsaved, nullptr, nullptr, 0), name.c_str());
  // A file without a name cannot be saved from here: no Yes that is bound to fail.
  const std::string yes = DialFile[0] ? text(kTextYes) : "";
  int answer = 0;
  {
    OwnWindow own;
    answer = PtAskQuestion(gWindow, kProgram, question.c_str(), nullptr,
                           DialFile[0] ? yes.c_str() : nullptr, text(kTextNo).c_str(),
                           text(kTextCancel).c_str(), DialFile[0] ? 1 : 3);
  }
  if (answer == 1) return SaveFile();
  return answer == 2;
}

}  // namespace

void DialFileAction(const char* tag) {
  std::string choice = tag ? tag : "";
  if (choice == "NEW") {
    if (!UnsavedWorkSettled()) return;
    init_new_dialog_file(DispItemCount);
    gChanged = false;
    disp_dialog_file(1);
  } else if (choice == "SAVE") {
    SaveFile();
  } else if (choice == "RESET") {
    if (!UnsavedWorkSettled()) return;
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
    gChanged = false;
    disp_dialog_file(1);
  } else if (choice == "EXIT") {
    if (!UnsavedWorkSettled()) return;
    End(1);
  }
}

int file_menu_button_cb(PtWidget_t* button, void*, PtCallbackInfo_t*) {
  char name[32];
  snprintf(name, sizeof name, "eddial_fmenu_%d.dial", NamedFileOnly ? 1 : 0);
  char path[256];
  if (!QvGetAppPath(path, PW_Run_Dir[0] ? PW_Run_Dir : nullptr, "Dial", name, 1)) {
    QvConsoleMsg(kProgram);
    return Pt_CONTINUE;
  }
  char list[4097];
  if (!make_dial_list_from_file(list, 4096, path, nullptr)) {
    QvConsoleMsg(kProgram);
    return Pt_CONTINUE;
  }
  const char* choice = nullptr;
  {
    OwnWindow own;
    choice = QvDoDialog(button, kProgram, gFont, list);
  }
  DialFileAction(choice);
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
  } else if (event->event_f == Ph_WM_CLOSE) {
    if (UnsavedWorkSettled()) End(0);
  } else if (event->event_f == Ph_WM_FOCUS && event->event_state == Ph_WM_EVSTATE_FOCUSLOST &&
             QuitOnLostFocus && !gOwnWindows) {
    // Changed items are asked about first: the end of a click elsewhere dropped them unasked.
    if (UnsavedWorkSettled()) End(0);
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
  // The close asks about unsaved items first: the program ends it itself.
  PtSetResource(gWindow, Pt_ARG_WINDOW_MANAGED_FLAGS, 0, Ph_WM_CLOSE);
  PtSetResource(gWindow, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_FOCUS | Ph_WM_HELP | Ph_WM_CLOSE,
                Ph_WM_FOCUS | Ph_WM_HELP | Ph_WM_CLOSE);
  // The launcher's shutdown ends the program as its frame's close does.
  DvlCloseOnSignal(gWindow);
  if (FontGetCoeff(gFont) > 1) FontArrangeWindowF(gWindow, gFont, nullptr);
  DvlKeepWindowWhole(gWindow);  // made small, the items' fields were cut off
  QvKeepInView(gWindow);
  PtRealizeWidget(gWindow);
  return gWindow;
}
