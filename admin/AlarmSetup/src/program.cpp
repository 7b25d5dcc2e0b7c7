// The AlarmSetup program: options, the window "AlmConf" with its field and option controls, the
// date pattern field, the file menu and leaving with changes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "admin/AlarmSetup/alarmsetup.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvldial.h"
#include "suite/dvlfont.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvfilesel.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"

char Fpath[256] = "";
char Fname[256] = "";

namespace {

char gProgram[] = "AlarmSetup";
constexpr int kFontRow = 15;           // AlarmSetup's row of the per-program font table
constexpr int kLevelEngineer = 128;
constexpr int kTextNoRights = 30125, kTextLeave = 30126, kTextYes = 29682, kTextNo = 29683;
constexpr int kTextPatternTitle = 30130, kTextPatternError = 30131;
constexpr int kTextPositions = 30127;  // top, centre and bottom follow
constexpr int kTextNotSaved = 30132;   // a format of the file's path
constexpr int kTextOtherDir = 30133;   // a format of the system data directory
constexpr int kTextOpenUnsaved = 30134;  // another file opened over unsaved changes
constexpr int kTextNoMillis = 29581;   // the columns after the date are taken
constexpr int kTextNoCode = 29580;     // a typed character without a CP866 code
char GszFont[20] = "TextFont09";
PtWidget_t* gWindow = nullptr;
char GPosition[3][64] = {"Top", "Center", "Bottom"};

PtWidget_t* Find(const char* name) { return gWindow ? ApGetWidgetPtr(gWindow, name) : nullptr; }

void SetNumber(const char* name, int value) { DvlSetIntNumber(Find(name), value); }
void SetToggle(const char* name, bool on) { DvlSetState(Find(name), on ? 1 : 0); }
bool Toggled(PtWidget_t* w) { return w && (PtWidgetFlags(w) & Pt_SET); }

// The width and start controls of each field.
struct FieldControls {
  char letter;
  const char* width;
  const char* start;
};
constexpr FieldControls kFields[] = {
    {'S', "SNLen", "SNPos"}, {'G', "GNLen", "GNPos"}, {'R', "RNLen", "RNPos"},
    {'V', "VALen", "VAPos"}, {'U', "UNLen", "UNPos"}, {'D', "DELen", "DEPos"},
    {'C', "CMLen", "CMPos"},
};

// Whether the operator is typing into this control: the keyboard is in it.
bool Typing(PtWidget_t* w) { return w && PtContainerFindFocus(w) == w; }

// Whether the control's last change is a step of its arrows (clicked, or its Up, Down, Page Up
// and Page Down keys) rather than a digit typed: each step is a whole number, taken or not
// from the layout as the step before left it, and the control shows at once what was taken.
bool gStepped = false;
int ControlInput(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  if (!info || !info->event) return Pt_CONTINUE;
  if (info->event->type == Ph_EV_BUT_PRESS) {
    gStepped = true;
    return Pt_CONTINUE;
  }
  const auto* key = static_cast<const PhKeyEvent_t*>(PhGetData(info->event));
  if (!key || !(key->key_flags & Pk_KF_Key_Down)) return Pt_CONTINUE;
  // The number pad's arrows and pages (without Num Lock) are the X keys 0xFF97 and 0xFF99 to
  // 0xFF9B, 0xF0xx here.
  const unsigned long k = key->key_sym;
  gStepped = k == Pk_Up || k == Pk_Down || k == Pk_Prior || k == Pk_Next || k == 0xF097 ||
             (k >= 0xF099 && k <= 0xF09B);
  return Pt_CONTINUE;
}

// A width or start control being typed into: the layout as it was before its first digit, and
// as the control's last value left it. Each value the control takes while it is typed is
// applied to the layout as it was before, so that the leading digits of a number ("16" of
// "160") are not what the field keeps when the whole number does not fit: the field stays as
// it was. Any other change of the layout meanwhile begins anew from the layout as it is.
struct TypedControl {
  PtWidget_t* control = nullptr;
  AlEvFormat before, after;
  char sampleBefore[kSampleColumns + 1], sampleAfter[kSampleColumns + 1];
};
TypedControl gTyped;

bool TypedInto(PtWidget_t* w) { return w && gTyped.control == w; }

void ShowField(char letter) {
  int *start, *width;
  if (!FieldOf(letter, &start, &width)) return;
  if (letter == 'P') return SetToggle("APLen", *width > 0);
  if (letter == 'M') return SetToggle("Msec", *width > 0);
  for (const FieldControls& f : kFields)
    if (f.letter == letter) {
      // A width or start being typed keeps what is typed: the first digit of "25" set back to
      // the column after the date, or the "16" of "160" kept, would make the next digit another
      // number. What the field took is shown when the keyboard leaves the control.
      if (!TypedInto(Find(f.width))) SetNumber(f.width, *width);
      if (!TypedInto(Find(f.start))) SetNumber(f.start, *start);
    }
}

bool LayoutIs(const AlEvFormat& format, const char* sample) {
  return std::memcmp(&format, &GstAlmFormat, sizeof format) == 0 &&
         std::memcmp(sample, GszDispMsg, sizeof GszDispMsg) == 0;
}

// The changed mark and the layout as they were when the keyboard came into a control: a number
// typed over with the one it showed passes through other numbers digit by digit, and a value
// stepped away and back is where it stood. A value of the control that leaves the layout as it
// was then leaves the mark as it was.
struct MarkAtEntry {
  PtWidget_t* control = nullptr;
  AlEvFormat format;
  char sample[sizeof GszDispMsg];
  int changed = 0;
};
MarkAtEntry gEntry;

// The layout as a control found it: a choice that leaves it as it was (the value in force
// chosen again) changes nothing, and leaving asks nothing about it.
struct LayoutBefore {
  AlEvFormat format;
  char sample[sizeof GszDispMsg];
  LayoutBefore() {
    std::memcpy(&format, &GstAlmFormat, sizeof format);
    std::memcpy(sample, GszDispMsg, sizeof sample);
  }
  // The control's change made: the format is marked changed when it is another.
  void Mark(PtWidget_t* control) const {
    if (!Typing(control)) {
      gEntry.control = nullptr;
      if (!LayoutIs(format, sample)) bDataChanged = 1;
      return;
    }
    if (gEntry.control != control) {
      gEntry.control = control;
      std::memcpy(&gEntry.format, &format, sizeof format);
      std::memcpy(gEntry.sample, sample, sizeof sample);
      gEntry.changed = bDataChanged;
    }
    bDataChanged = LayoutIs(gEntry.format, gEntry.sample) ? gEntry.changed : 1;
  }
};

// The keyboard left a width or start control: it shows what its field took.
int ControlLeft(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (gTyped.control == w) gTyped.control = nullptr;
  if (gEntry.control == w) gEntry.control = nullptr;
  for (const FieldControls& f : kFields) {
    int *start, *width;
    if (!FieldOf(f.letter, &start, &width)) continue;
    if (Find(f.start) == w) SetNumber(f.start, *start);
    if (Find(f.width) == w) SetNumber(f.width, *width);
  }
  return Pt_CONTINUE;
}

// The width, start and automatic fields' controls (user data "L" or "P" and the letter).
int BuildMsg(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  const char* data = static_cast<const char*>(PtGetData(w, Pt_ARG_USER_DATA, nullptr));
  if (!data || std::strlen(data) < 2) return Pt_CONTINUE;
  char kind = data[0], letter = data[1];
  int *start, *width;
  if (!FieldOf(letter, &start, &width)) return Pt_CONTINUE;
  const LayoutBefore before;
  if (kind == 'L' && (letter == 'M' || letter == 'P')) {
    SetAutoField(letter, Toggled(w));
    // The milliseconds take the four columns after the date; when another field holds them
    // the toggle goes off again, told, rather than show an edit that was not taken.
    if (letter == 'M' && Toggled(w) && *width == 0) {
      ShowField(letter);
      DvlDisplayMsg(kTextNoMillis, gProgram, "&OK", nullptr, nullptr, GszFont);
      return Pt_CONTINUE;
    }
  } else {
    const bool typing = Typing(w) && !gStepped;
    if (typing && gTyped.control == w && LayoutIs(gTyped.after, gTyped.sampleAfter)) {
      GstAlmFormat = gTyped.before;
      std::memcpy(GszDispMsg, gTyped.sampleBefore, sizeof GszDispMsg);
    } else {
      gTyped.control = typing ? w : nullptr;
      gTyped.before = GstAlmFormat;
      std::memcpy(gTyped.sampleBefore, GszDispMsg, sizeof GszDispMsg);
    }
    int value = int(PtGetLong(w, Pt_ARG_NUMERIC_VALUE));
    if (kind == 'L') NewLen(start, width, letter, value);
    else NewStart(start, width, letter, value);
    gTyped.after = GstAlmFormat;
    std::memcpy(gTyped.sampleAfter, GszDispMsg, sizeof GszDispMsg);
  }
  before.Mark(w);
  ShowField(letter);
  ChgMsg();
  return Pt_CONTINUE;
}

// The date pattern typed into its field, taken as Enter takes it; false when it is refused
// (told in a box, the pattern in force shown again).
bool TakeDatePattern(PtWidget_t* w) {
  std::string pattern;
  const TypedTextResult taken =
      TypedTextToCp866(PtGetString(w, Pt_ARG_TEXT_STRING), sizeof GszDate, &pattern);
  char codes[28];
  if (taken == kTypedTextNoCode) {
    DvlDisplayMsg(kTextNoCode, gProgram, "&OK", nullptr, nullptr, GszFont);
    ChgMsg();
    return false;
  }
  if (taken != kTypedTextTaken || ParseDatePattern(pattern.c_str(), codes) != 0) {
    std::string title = Cp866ToUtf8(GetMsg(kTextPatternTitle, nullptr));
    DvlDisplayMsg(kTextPatternError, title.c_str(), "&OK", nullptr, nullptr, "helv12b");
    ChgMsg();
    return false;
  }
  if (DisplayDate(pattern.c_str(), codes)) bDataChanged = 1;
  ShowField('M');
  ChgMsg();
  return true;
}

int DateFmtAct(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  TakeDatePattern(w);
  return Pt_CONTINUE;
}

// A pattern typed and not yet entered (the window closed by its frame, a save from the menu)
// is taken first, as Enter would take it: it was neither stored nor asked about.
bool TakePendingDatePattern() {
  PtWidget_t* field = Find("DateFormatT");
  if (!field || Cp866ToUtf8(GszDate) == PtGetString(field, Pt_ARG_TEXT_STRING)) return true;
  return TakeDatePattern(field);
}

// The option toggles: a bit of a flag byte, or the acknowledge-button field.
struct OptionToggle {
  const char* name;
  int byte;  // 0 flag byte A, 1 flag byte B, 2 the acknowledge-button field
  uint8_t bit;
};
constexpr OptionToggle kOptions[] = {
    {"AllowAckButt", 2, 0},
    {"AllowGroupSelButton", 1, AlEvFlagB::NoGroupSelector},
    {"FirstUp", 1, AlEvFlagB::OldestFirst},
    {"ByPriority", 0, AlEvFlagA::SortByLevel},
    {"KeepFront", 1, AlEvFlagB::KeepToFront},
    {"FullWidth", 1, AlEvFlagB::FullWidth},
    {"AutoOpen", 0, AlEvFlagA::AutoOpen},
    {"CloseButt", 1, AlEvFlagB::CloseButton},
};

int OptionChanged(PtWidget_t* w, void* data, PtCallbackInfo_t*) {
  const OptionToggle& o = *static_cast<const OptionToggle*>(data);
  const LayoutBefore before;
  bool on = Toggled(w);
  AlEvFormat& f = GstAlmFormat;
  if (o.byte == 2) {
    f.noAckButton = on ? 1 : 0;
  } else {
    uint8_t& flags = o.byte == 0 ? f.displayFlags : f.displayFlags2;
    flags = uint8_t(on ? flags | o.bit : flags & ~o.bit);
  }
  before.Mark(w);
  return Pt_CONTINUE;
}

int NumLines(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  const LayoutBefore before;
  int lines = int(PtGetLong(w, Pt_ARG_NUMERIC_VALUE));
  GstAlmFormat.alarmLines = lines == 0 ? 4 : lines;
  before.Mark(w);
  return Pt_CONTINUE;
}

int YPosOffset(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  const LayoutBefore before;
  GstAlmFormat.verticalOffset = int(PtGetLong(w, Pt_ARG_NUMERIC_VALUE));
  before.Mark(w);
  return Pt_CONTINUE;
}

int DispPos(PtWidget_t* w, void*, PtCallbackInfo_t* info) {
  auto* cb = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (!cb || info->reason_subtype != Pt_LIST_SELECTION_FINAL || cb->item_pos < 1) return Pt_CONTINUE;
  const LayoutBefore before;
  GstAlmFormat.windowPosition = cb->item_pos - 1;
  before.Mark(w);
  return Pt_CONTINUE;
}

// The file selector over the system data directory; the name chosen into name (49 bytes).
bool ChooseFile(int mode, char* name) {
  char dir[256];
  std::snprintf(dir, sizeof dir, "%s", Fpath);
  // The name in use is proposed when the selector takes it whole: cut, it would name another
  // file, which an Apply would then write.
  const char* proposed = Fname[0] ? Fname : kAlmMsgCfgFile;
  std::snprintf(name, 49, "%s", std::strlen(proposed) < 49 ? proposed : "");
  int r = disp_file_select_dial(gWindow, nullptr, nullptr, nullptr, dir, name, "*.dat", "nd",
                                mode, mode == 's');
  // The selector's reason, a numbered text in CP866, is what the engineer needs to read.
  if (r < 0)
    PtAskQuestion(gWindow, gProgram, QvErrMsgUtf8().c_str(), nullptr, "&OK", nullptr,
                  nullptr, 1);
  if (r != 1) return false;
  if (std::strcmp(dir, Fpath) == 0) return true;
  // The programs read the format files of the system data directory only: a file chosen
  // elsewhere is neither loaded nor saved, and the engineer is told so.
  // The path as the system holds it, which may be UTF-8, goes into the text turned into UTF-8.
  const std::string text = QvFormatUtf8(Qvmsgtxt(kTextOtherDir, nullptr, nullptr, 0),
                                        PieceToUtf8(Fpath).c_str());
  PtAskQuestion(gWindow, gProgram, text.c_str(), GszFont, "&OK", nullptr, nullptr, 1);
  return false;
}

// A question about unsaved changes; whether it was answered yes. Asked in these words (UTF-8)
// when the messages file lacks its text or has an empty one: left unasked, it never gave the
// yes that lets the editor be left or another file be opened.
bool AskYesNo(int number, const char* own) {
  const std::string yes = DvlUtf8(DvlMsgOr(kTextYes, "&Да").c_str());
  const std::string no = DvlUtf8(DvlMsgOr(kTextNo, "&Нет").c_str());
  return DvlAskMsg(gWindow, number, own, gProgram, yes.c_str(), no.c_str(), nullptr, GszFont) == 1;
}

int FileMenu(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  char* text = DvlLoadDialog("File");
  if (!text) return Pt_CONTINUE;
  const char* tag = DvlDialogMenu(w, gProgram, GszFont, text);
  std::string chosen = tag ? tag : "";
  std::free(text);
  if (chosen.empty()) return Pt_CONTINUE;
  char name[49] = "";
  if ((chosen[0] == 'O' || chosen[0] == 'A') && !ChooseFile(chosen[0] == 'O' ? 'r' : 's', name))
    return Pt_CONTINUE;
  // Another file opened replaces the layout being edited: unsaved changes are asked about.
  if (chosen[0] == 'O' && bDataChanged &&
      !AskYesNo(kTextOpenUnsaved, "Формат изменён и не сохранён. Открыть другой файл без сохранения?"))
    return Pt_CONTINUE;
  FileAction(chosen[0], name);
  return Pt_CONTINUE;
}

int ClearBtn(PtWidget_t*, void*, PtCallbackInfo_t*) {
  ClearCfg();
  return Pt_CONTINUE;
}
int DefaultBtn(PtWidget_t*, void*, PtCallbackInfo_t*) {
  DefaultCfg();
  return Pt_CONTINUE;
}

int WindowOp(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* wm = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (!wm) return Pt_CONTINUE;
  if (wm->event_f == Ph_WM_HELP) DovrelHelp("Developers Guide/alarmsetup.html");
  else if (wm->event_f == Ph_WM_CLOSE && DoWeExit()) PtExit(0);
  return Pt_CONTINUE;
}

// The column numbers above the sample line: 0 to 160 every ten columns.
std::string Ruler() {
  std::string r(kSampleColumns + 3, ' ');
  for (int c = 0; c <= kSampleColumns; c += 10) {
    std::string n = std::to_string(c);
    r.replace(size_t(c), n.size(), n);
  }
  return r;
}

}  // namespace

void ChgMsg() {
  if (!gWindow) return;
  PtSetResource(Find("Sample"), Pt_ARG_TEXT_STRING, GszDispMsg, 0);
  PtSetResource(Find("DateFormatT"), Pt_ARG_TEXT_STRING, Cp866ToUtf8(GszDate).c_str(), 0);
}

void ShowCfgControls() {
  if (!gWindow) return;
  for (const FieldControls& f : kFields) ShowField(f.letter);
  ShowField('P');
  ShowField('M');
  const AlEvFormat& f = GstAlmFormat;
  SetNumber("NumAlmLines", f.alarmLines);
  SetNumber("YPosOffset", f.verticalOffset);
  int position = f.windowPosition >= 0 && f.windowPosition <= 2 ? f.windowPosition : 0;
  PtSetResource(Find("DispPos"), Pt_ARG_CBOX_SEL_ITEM, position + 1, 0);
  for (const OptionToggle& o : kOptions) {
    bool on = o.byte == 2 ? f.noAckButton != 0
                          : ((o.byte == 0 ? f.displayFlags : f.displayFlags2) & o.bit) != 0;
    SetToggle(o.name, on);
  }
}

int InitApp(int argc, char** argv) {
  // The file selector opens the system data directory and -f is checked there: cut, its path
  // would name another directory, whose files would be offered and found for this one's.
  if (!Qv_take_dir(Fpath, sizeof Fpath, SystemDataPath())) {
    FaultLog(gProgram, PW_err_msg);
    QvConsoleMsg(gProgram);
    return -1;
  }
  optind = 1;
  int c;
  while ((c = getopt(argc, argv, "f:")) != -1) {
    if (c != 'f') continue;
    // A plain file of the system data directory that can be read and written, else the default.
    std::string path = std::string(Fpath) + "/" + optarg;
    if (!std::strchr(optarg, '/') && access(path.c_str(), R_OK | W_OK) == 0)
      std::snprintf(Fname, sizeof Fname, "%s", optarg);
  }
  GetSavedFontByNum(GszFont, sizeof GszFont, kFontRow);
  return 0;
}

int DoWeExit() {
  if (!TakePendingDatePattern()) return 0;
  if (!bDataChanged) return 1;
  return AskYesNo(kTextLeave, "Формат изменён и не сохранён. Выйти?") ? 1 : 0;
}

// Saves the layout being edited to a file of the system data directory (null: the default
// file). A save that fails is told in a box; the layout and its changed mark stay, and so does
// the old file.
bool Save(const char* file) {
  if (!TakePendingDatePattern()) return false;
  // The layout is every node's alarm line: the user in force at the node now must be an
  // engineer.
  if (CurrentAccessLevelAM() < kLevelEngineer) {
    DvlDisplayMsg(kTextNoRights, gProgram, "OK", nullptr, nullptr, GszFont);
    return false;
  }
  if (SaveAlmEvCfg(0, &GstAlmFormat, file)) return true;
  std::string path = std::string(Fpath) + "/" + (file && *file ? file : kAlmMsgCfgFile);
  const std::string text = QvFormatUtf8(Qvmsgtxt(kTextNotSaved, nullptr, nullptr, 0),
                                        PieceToUtf8(path.c_str()).c_str());
  PtAskQuestion(gWindow, gProgram, text.c_str(), GszFont, "&OK", nullptr, nullptr, 1);
  return false;
}

int FileAction(char tag, const char* chosen) {
  // A file read or written is where the changed mark starts again.
  gEntry.control = nullptr;
  switch (tag) {
    case 'O':
      if (!chosen || !*chosen || std::strchr(chosen, '/')) return 0;
      std::snprintf(Fname, sizeof Fname, "%s", chosen);
      LoadAlmEvCfg(0, &GstAlmFormat, Fname);
      BlankSample();
      GszDate[0] = 0;
      DisplayCfg();
      ChgMsg();
      bDataChanged = 1;
      return 1;
    case 'S':
      if (!Save(Fname[0] ? Fname : nullptr)) return 0;
      bDataChanged = 0;
      return 1;
    case 'A':
      if (!chosen || !*chosen || std::strchr(chosen, '/')) return 0;
      if (!Save(chosen)) return 0;  // the name in use stays the one last saved or loaded
      std::snprintf(Fname, sizeof Fname, "%s", chosen);
      bDataChanged = 0;
      return 1;
    case 'D':
      return Save(nullptr) ? 1 : 0;
    case 'E':
      if (DoWeExit()) PtExit(0);
      return 0;
    default:
      return 0;
  }
}

PtWidget_t* AlarmSetupOpenWindow() {
  DvlAppInit(gProgram);
  PtWidget_t* window = ApCreateModule("AlmConf", nullptr, nullptr);
  if (!window) return nullptr;
  gWindow = window;
  gTyped.control = nullptr;
  gEntry.control = nullptr;
  gStepped = false;
  if (FontGetCoeff(GszFont) > 1) {
    PtWidget_t* skip[] = {Find("SampleGroup"), nullptr};
    FontArrangeWindowF(window, GszFont, skip);
    FontChangePropPos(Find("SampleGroup"), FontGetCoeff(GszFont));
  }
  DvlInitContainerText(window);
  if (CurrentAccessLevelAM() < kLevelEngineer) {
    DvlDisplayMsg(kTextNoRights, gProgram, "OK", nullptr, nullptr, GszFont);
    PtDestroyWidget(window);
    gWindow = nullptr;
    return nullptr;
  }
  std::string items;
  for (int i = 0; i < 3; ++i) {
    const char* text = GetMsg(kTextPositions + i, nullptr);
    if (!MsgMissing(text))
      std::snprintf(GPosition[i], sizeof GPosition[i], "%s", text);
    if (i) items += ';';
    items += Cp866ToUtf8(GPosition[i]);
  }
  if (PtWidget_t* box = Find("DispPos")) {
    std::string names[3] = {Cp866ToUtf8(GPosition[0]), Cp866ToUtf8(GPosition[1]), Cp866ToUtf8(GPosition[2])};
    const char* list[3] = {names[0].c_str(), names[1].c_str(), names[2].c_str()};
    PtListDeleteAllItems(box);
    PtListAddItems(box, list, 3, 0);
    // Three fixed places: a text typed over one was shown and stored nothing.
    PtSetResource(box, Pt_ARG_TEXT_FLAGS, 0, Pt_EDITABLE);
  }
  PtSetResource(Find("Ruler"), Pt_ARG_TEXT_STRING, Ruler().c_str(), 0);
  BlankSample();
  GszDate[0] = 0;
  LoadAlmEvCfg(0, &GstAlmFormat, Fname);
  DisplayCfg();
  ChgMsg();
  bDataChanged = 0;
  for (const FieldControls& f : kFields) {
    PtAddCallback(Find(f.width), Pt_CB_NUMERIC_CHANGED, BuildMsg, nullptr);
    PtAddCallback(Find(f.start), Pt_CB_NUMERIC_CHANGED, BuildMsg, nullptr);
    PtAddCallback(Find(f.width), Pt_CB_LOST_FOCUS, ControlLeft, nullptr);
    PtAddCallback(Find(f.start), Pt_CB_LOST_FOCUS, ControlLeft, nullptr);
    PtAddEventHandler(Find(f.width), Ph_EV_KEY | Ph_EV_BUT_PRESS, ControlInput, nullptr);
    PtAddEventHandler(Find(f.start), Ph_EV_KEY | Ph_EV_BUT_PRESS, ControlInput, nullptr);
  }
  PtAddCallback(Find("APLen"), Pt_CB_ACTIVATE, BuildMsg, nullptr);
  PtAddCallback(Find("Msec"), Pt_CB_ACTIVATE, BuildMsg, nullptr);
  PtAddCallback(Find("DateFormatT"), Pt_CB_ACTIVATE, DateFmtAct, nullptr);
  for (const OptionToggle& o : kOptions)
    PtAddCallback(Find(o.name), Pt_CB_ACTIVATE, OptionChanged, const_cast<OptionToggle*>(&o));
  PtAddCallback(Find("NumAlmLines"), Pt_CB_NUMERIC_CHANGED, NumLines, nullptr);
  PtAddCallback(Find("YPosOffset"), Pt_CB_NUMERIC_CHANGED, YPosOffset, nullptr);
  PtAddCallback(Find("DispPos"), Pt_CB_SELECTION, DispPos, nullptr);
  PtAddCallback(Find("FileBtn"), Pt_CB_ACTIVATE, FileMenu, nullptr);
  PtAddCallback(Find("ClearBtn"), Pt_CB_ACTIVATE, ClearBtn, nullptr);
  PtAddCallback(Find("DefaultBtn"), Pt_CB_ACTIVATE, DefaultBtn, nullptr);
  PtAddCallback(window, Pt_CB_WINDOW, WindowOp, nullptr);
  PtSetResource(window, Pt_ARG_WINDOW_NOTIFY_FLAGS, Ph_WM_HELP | Ph_WM_CLOSE,
                Ph_WM_HELP | Ph_WM_CLOSE);
  PtSetResource(window, Pt_ARG_WINDOW_MANAGED_FLAGS, 0L, Ph_WM_CLOSE);
  // The launcher's shutdown ends the program as its frame's close does.
  DvlCloseOnSignal(window);
  PtRealizeWidget(window);
  return window;
}
