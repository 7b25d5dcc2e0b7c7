// The control and motion panes of the database link dialog: movement, hiding on a value, the
// dialog-list menu, increments, the numeric keypad, canned values and balloon texts. Each edits
// one record, the value array (one element) of the entry p_GstField points at; the viewer reads
// the records from the dynamics file as they stand.
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/numtext.h"
#include "client/paths.h"
#include "mimic/editor/panelsmith.h"
#include "mimic/editor/src/editor_internal.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/proc/proc.h"
#include "suite/dvlapp.h"
#include "suite/dvlfont.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvnames.h"

DynField* p_GstField = nullptr;

namespace {

PtWidget_t* gPane = nullptr;  // the pane the open parameter pane was created in

constexpr int kTextNoCode = 29580;          // a name with a character CP866 has no code for
constexpr int kTextNotCp866OnDisk = 28023;  // a file whose name on disk is not in CP866
PtWidget_t* Pw(const char* name) { return ps::PaneWidget(name); }

using ps::Enable;
using ps::IsSet;
using ps::SetSet;

struct Bit {
  const char* name;
  uint32_t bit;
};

// The flags with the button's tag bits set or cleared by its state (the records are packed:
// their flags are read and written by value).
template <class Word>
Word FollowButton(Word flags, PtWidget_t* w) {
  const long tag = ps::TagOf(w);
  if (tag <= 0) return flags;
  return IsSet(w) ? static_cast<Word>(flags | tag) : static_cast<Word>(flags & ~tag);
}

// ---- Movement ----

constexpr Bit kMoveFlags[] = {{"XYScaled", MOVE_SCALED},         {"XYUseBuddy", MOVE_USE_BUDDY},
                              {"XYUseFactor", MOVE_USE_FACTOR},   {"XYUseBuddyPix", MOVE_BUDDY_PIXELS},
                              {"XYUseBuddyScale", MOVE_BUDDY_SCALE}, {"XYOneWay", MOVE_WRAP},
                              {"XYRightLeft", MOVE_REVERSE}};

MoveXYInfo* Move() { return ps::PaneRecord<MoveXYInfo>(); }

void ShowMoveNumbers(const MoveXYInfo* m) {
  ps::SetNumber(Pw("XYBuddyGobID"), m->buddy_id);
  ps::SetNumber(Pw("XYPixMin"), m->start);
  ps::SetNumber(Pw("XYPixMax"), m->end);
  ps::SetFloat(Pw("XYScaleMin"), m->value_start);
  ps::SetFloat(Pw("XYScaleMax"), m->value_end);
  ps::SetFloat(Pw("XYScaleFactor"), m->factor);
  ps::SetNumber(Pw("XYHotspotx"), m->adjust_x);
  ps::SetNumber(Pw("XYHotspoty"), m->adjust_y);
}

void UpdateMoveXY() {
  MoveXYInfo* m = Move();
  if (m == nullptr) return;
  if (!(m->flags & MOVE_SCALED)) {
    for (const char* n : {"XYUseBuddy", "XYUseBuddyPix", "XYUseBuddyScale", "XYUseFactor", "XYBuddyGobID",
                          "XYPixMin", "XYPixMax", "XYScaleFactor", "XYScaleMin", "XYScaleMax"})
      Enable(Pw(n), false);
    m->buddy_id = 0;
    m->start = m->end = 0;
    m->factor = m->value_start = m->value_end = 0;
    ShowMoveNumbers(m);
    return;
  }
  const bool buddy = m->flags & MOVE_USE_BUDDY;
  if (!buddy) {
    m->flags &= ~(MOVE_BUDDY_PIXELS | MOVE_BUDDY_SCALE);
    SetSet(Pw("XYUseBuddyPix"), false);
    SetSet(Pw("XYUseBuddyScale"), false);
    m->buddy_id = 0;
  }
  for (const char* n : {"XYBuddyGobID", "XYUseBuddyPix", "XYUseBuddyScale"}) Enable(Pw(n), buddy);
  const bool own_limits = !(m->flags & MOVE_BUDDY_PIXELS);
  Enable(Pw("XYPixMin"), own_limits);
  Enable(Pw("XYPixMax"), own_limits);
  if (!(m->flags & MOVE_BUDDY_SCALE)) {
    Enable(Pw("XYUseFactor"), true);
    const bool factor = m->flags & MOVE_USE_FACTOR;
    Enable(Pw("XYScaleFactor"), factor);
    Enable(Pw("XYScaleMin"), !factor);
    Enable(Pw("XYScaleMax"), !factor);
  } else {
    m->flags &= ~MOVE_USE_FACTOR;
    SetSet(Pw("XYUseFactor"), false);
    for (const char* n : {"XYUseFactor", "XYScaleFactor", "XYScaleMin", "XYScaleMax"}) Enable(Pw(n), false);
  }
  ShowMoveNumbers(m);
}

int XYFlag_cb(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  MoveXYInfo* m = Move();
  if (m == nullptr) return Pt_CONTINUE;
  m->flags = FollowButton(m->flags, w);
  const long bit = ps::TagOf(w);
  const bool on = IsSet(w);
  if (bit == MOVE_SCALED && on) {
    Enable(Pw("XYUseBuddy"), true);
    Enable(Pw("XYUseFactor"), true);
  } else if (bit == MOVE_SCALED) {
    m->flags &= ~(MOVE_USE_BUDDY | MOVE_BUDDY_PIXELS | MOVE_BUDDY_SCALE | MOVE_USE_FACTOR);
    for (const char* n : {"XYUseBuddy", "XYUseBuddyPix", "XYUseBuddyScale", "XYUseFactor"}) SetSet(Pw(n), false);
  } else if (bit == MOVE_USE_BUDDY && on) {
    m->flags |= MOVE_BUDDY_PIXELS | MOVE_BUDDY_SCALE;
    SetSet(Pw("XYUseBuddyPix"), true);
    SetSet(Pw("XYUseBuddyScale"), true);
  }
  UpdateMoveXY();
  return Pt_CONTINUE;
}

int XYParam_cb(PtWidget_t* w, void*, PtCallbackInfo_t* info) {
  MoveXYInfo* m = Move();
  if (m == nullptr) return Pt_CONTINUE;
  const std::string name = ApName(w);
  const auto i16 = [&] { return static_cast<int16_t>(ps::IntOf(info)); };
  if (name == "XYBuddyGobID") m->buddy_id = static_cast<int32_t>(ps::IntOf(info));
  else if (name == "XYPixMin") m->start = i16();
  else if (name == "XYPixMax") m->end = i16();
  else if (name == "XYHotspotx") m->adjust_x = i16();
  else if (name == "XYHotspoty") m->adjust_y = i16();
  else if (name == "XYScaleMin") m->value_start = ps::FloatOf(info);
  else if (name == "XYScaleMax") m->value_end = ps::FloatOf(info);
  else if (name == "XYScaleFactor") m->factor = ps::FloatOf(info);
  return Pt_CONTINUE;
}

// ---- Hiding on a value ----

HideOnValueInfo* Hide() { return ps::PaneRecord<HideOnValueInfo>(); }

int HideOnAllFlags_cb(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  HideOnValueInfo* h = Hide();
  if (h == nullptr) return Pt_CONTINUE;
  h->compare = FollowButton(h->compare, w);
  const bool any = (h->compare & (HIDE_EQUAL | HIDE_GREATER | HIDE_LESS)) != 0;
  if (!any) {
    h->value = 0;
    ps::SetNumber(Pw("HideOnValue"), 0);
  }
  Enable(Pw("HideOnValue"), any);
  return Pt_CONTINUE;
}
int HideOnValue_cb(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  if (HideOnValueInfo* h = Hide()) h->value = static_cast<int32_t>(ps::IntOf(info));
  return Pt_CONTINUE;
}

// ---- Dialog list ----

DialogListInfo* DialList() { return ps::PaneRecord<DialogListInfo>(); }

int DialSel(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info != nullptr ? static_cast<PtFileSelCallback_t*>(info->cbdata) : nullptr;
  DialogListInfo* d = DialList();
  if (cb == nullptr || cb->path == nullptr || cb->type != Pt_FS_FILE || d == nullptr) return Pt_CONTINUE;
  const std::string name = ps::ChosenFileName(cb->path, DovrelDialPath());
  if (name.empty() || !ps::NameFits(name, sizeof d->file)) return Pt_CONTINUE;
  snprintf(d->file, sizeof d->file, "%s", name.c_str());
  ps::SetLabel(Pw("DialFile"), ps::Utf8(d->file));
  return Pt_CONTINUE;
}
int DialFile_cb(PtWidget_t* w, void*, PtCallbackInfo_t* info) {
  DialogListInfo* d = DialList();
  if (d == nullptr) return Pt_CONTINUE;
  // A name leading out of the dialog directory is refused, as the chooser's is, and one longer
  // than the link holds: the field shows the name kept.
  std::string typed;
  if (ps::TypedFileName(ps::TextOf(w, info).c_str(), &typed) &&
      Qv_name_stays_inside(typed.c_str()) && ps::NameFits(typed, sizeof d->file))
    snprintf(d->file, sizeof d->file, "%s", typed.c_str());
  ps::SetLabel(w, ps::Utf8(d->file));
  return Pt_CONTINUE;
}
// DialogSmith ended: its new files are listed. Editors started are reaped only by their pids.
std::vector<pid_t> gDialogSmiths;
int DialogSmithEnded(int, void*) {
  const size_t before = gDialogSmiths.size();
  std::erase_if(gDialogSmiths, [](pid_t pid) { return proc_reap(pid, nullptr, false) != 0; });
  if (gDialogSmiths.size() != before)
    if (PtWidget_t* sel = Pw("DialSel")) DvlFileSelDirectory(sel, DovrelDialPath(), nullptr);
  return Pt_CONTINUE;
}
int DialFileEdit_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  DialogListInfo* d = DialList();
  if (d == nullptr || d->file[0] == '\0') return Pt_CONTINUE;
  const std::string program = std::string(RunPath()) + "/DialogSmith";
  std::string args[] = {"DialogSmith", "-p", DovrelDialPath(), "-f", d->file, "-C", "-c",
                        "-D", "50", "-d", "1", "-i", "1", "-q"};
  char* argv[sizeof args / sizeof args[0] + 1] = {};
  for (size_t i = 0; i < sizeof args / sizeof args[0]; ++i) argv[i] = args[i].data();
  const int pid = spawnvp(P_NOWAIT, program.c_str(), argv);
  if (pid <= 0) {
    char text[512];
    snprintf(text, sizeof text, "%s could not be started: %s", program.c_str(), strerror(errno));
    FaultLog("PanelSmith", text);
    return Pt_CONTINUE;
  }
  static const bool watching = [] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    return PtAppAddSignalProc(nullptr, &set, DialogSmithEnded, nullptr) == 0;
  }();
  (void)watching;
  gDialogSmiths.push_back(pid);
  return Pt_CONTINUE;
}
int DialTextFont_cb(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  DialogListInfo* d = DialList();
  if (d == nullptr) return Pt_CONTINUE;
  if (d->font[0] == '\0') snprintf(d->font, sizeof d->font, "helv12");
  static const std::string title = ps::Msg(30450);
  const PhPoint_t at{40, 40};
  const char* font = PtFontSelection(ps::Pane(), &at, title.c_str(), d->font, -1, 0x33, nullptr);
  if (font != nullptr) {
    snprintf(d->font, sizeof d->font, "%s", font);
    ps::SetLabel(w, d->font);
  }
  return Pt_CONTINUE;
}

// ---- Increments, keypad ----

IncDecInfo* IncDec() { return ps::PaneRecord<IncDecInfo>(); }
int IncDecStep(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  if (IncDecInfo* r = IncDec()) r->step = ps::FloatOf(info);
  return Pt_CONTINUE;
}
int IncDecLimit(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  if (IncDecInfo* r = IncDec()) r->limit = ps::FloatOf(info);
  return Pt_CONTINUE;
}

void KeypadDefaults(KeypadInfo* k) {
  k->minimum = -100000.0;
  k->maximum = 100000.0;
  k->major = 5;
  k->minor = 5;
  k->increment = 1;
  k->big_increment = 10;
  k->precision = 1;
}
KeypadInfo* Keypad() { return ps::PaneRecord<KeypadInfo>(KeypadDefaults); }
int KPData_cb(PtWidget_t* w, void*, PtCallbackInfo_t* info) {
  KeypadInfo* k = Keypad();
  if (k == nullptr) return Pt_CONTINUE;
  const std::string name = ApName(w);
  const auto u16 = [&] { return static_cast<uint16_t>(ps::IntOf(info)); };
  if (name == "KPMin") k->minimum = ps::FloatOf(info);
  else if (name == "KPMax") k->maximum = ps::FloatOf(info);
  else if (name == "KPMajInt") k->major = u16();
  else if (name == "KPMinInt") k->minor = u16();
  else if (name == "KPIncr") k->increment = u16();
  else if (name == "KPMult") k->big_increment = u16();
  else if (name == "KPPrec") k->precision = u16();
  return Pt_CONTINUE;
}
int KPSize_cb(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (KeypadInfo* k = Keypad()) k->flags = FollowButton(k->flags, w);
  return Pt_CONTINUE;
}

// ---- Canned value ----

CannedValueInfo* Canned() { return ps::PaneRecord<CannedValueInfo>(ps::CannedValueDefaults); }

constexpr Bit kCannedFlags[] = {{"CVIsFactor", CANNED_FACTOR},
                                {"CVNumWrap", CANNED_WRAP},
                                {"CVFlagBit", CANNED_FLAG_BIT},
                                {"CVMsgNdx", CANNED_MESSAGE}};

// The number the value text stands for: the factor or the canned value (a packed record's
// fields, read and written by value).
double CannedNumber(const CannedValueInfo* c) {
  return (c->flags & CANNED_FACTOR) ? c->factor : c->value;
}
void SetCannedNumber(CannedValueInfo* c, double number) {
  if (c->flags & CANNED_FACTOR) c->factor = number;
  else c->value = number;
}
void RewriteCannedText(CannedValueInfo* c) { snprintf(c->text, sizeof c->text, "%.9f", CannedNumber(c)); }

void ShowCannedLimits(const CannedValueInfo* c) {
  const bool factor = (c->flags & CANNED_FACTOR) && !(c->flags & CANNED_TEXT);
  Enable(Pw("CVMin"), factor);
  Enable(Pw("CVMax"), factor);
  ps::SetFloat(Pw("CVMin"), c->minimum);
  ps::SetFloat(Pw("CVMax"), c->maximum);
}

// Whether a typed text fits its field of size bytes (CP866 with its terminator). A longer one
// is told and refused: the field shows the text kept (kept, CP866) again.
// A text typed into a pane's field for a record field of size bytes: taken whole into the field,
// or refused in words (no code, too long) with the field showing the text kept.
bool TakeText(PtWidget_t* w, const std::string& utf8, char* field, size_t size) {
  std::string cp866;
  switch (TypedTextToCp866(utf8.c_str(), size, &cp866)) {
    case kTypedTextTaken:
      snprintf(field, size, "%s", cp866.c_str());
      return true;
    case kTypedTextNoCode:
      ps::Tell(kTextNoCode);
      break;
    case kTypedTextTooLong:
      ps::Tell(28193);
      break;
  }
  ps::SetLabel(w, ps::Utf8(field));
  return false;
}

// A number written in hexadecimal after "0x" (a flag bit, as its switch says): 0x80 is 128.
bool HexNumber(const std::string& text, double* number) {
  const size_t at = text.find_first_not_of(" \t+-");
  long long whole = 0;
  if (at == std::string::npos || (text.compare(at, 2, "0x") != 0 && text.compare(at, 2, "0X") != 0))
    return false;
  if (!TextToWhole(text, -0xFFFFFFFFLL, 0xFFFFFFFFLL, &whole, 16)) return false;
  *number = static_cast<double>(whole);
  return true;
}

int CVFlag_cb(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  CannedValueInfo* c = Canned();
  if (c == nullptr) return Pt_CONTINUE;
  // The value text shown stays the number meant: switched to a factor it is the factor, and
  // back the value written (the other field would be sent while the text showed this one).
  const double shown = CannedNumber(c);
  c->flags = FollowButton(c->flags, w);
  if (!(c->flags & CANNED_TEXT)) SetCannedNumber(c, shown);
  if (ps::TagOf(w) == CANNED_FACTOR && !IsSet(w)) c->minimum = c->maximum = 0;
  ShowCannedLimits(c);
  return Pt_CONTINUE;
}
int CVText_cb(PtWidget_t* w, void*, PtCallbackInfo_t* info) {
  CannedValueInfo* c = Canned();
  if (c == nullptr) return Pt_CONTINUE;
  const std::string typed = ps::TextOf(w, info);
  if (c->flags & CANNED_TEXT) {
    // The text the control sends, whole: a longer one is refused in words and the field shows
    // the text kept, never a cut text sent to the plant.
    TakeText(w, typed, c->text, sizeof c->text);
    return Pt_CONTINUE;
  }
  // The typed number as meant ("3,5" is 3.5); a text that is no number as a whole is refused
  // in words and the field shows the number kept.
  double number = 0;
  if (TextToReal(typed, &number) || HexNumber(typed, &number)) SetCannedNumber(c, number);
  else ps::Tell(27569, Utf8ToCp866(typed.c_str()).c_str());
  RewriteCannedText(c);
  if (typed != c->text) ps::SetLabel(w, c->text);
  return Pt_CONTINUE;
}
int CVMinMax_cb(PtWidget_t* w, void*, PtCallbackInfo_t* info) {
  CannedValueInfo* c = Canned();
  if (c == nullptr) return Pt_CONTINUE;
  if (strcmp(ApName(w), "CVMin") == 0) c->minimum = ps::FloatOf(info);
  else c->maximum = ps::FloatOf(info);
  return Pt_CONTINUE;
}

// ---- Balloon text ----

constexpr Bit kBalloonAlign[] = {{"BLeft", 0x01}, {"BRight", 0x02}, {"BCenter", 0x04},
                                 {"BTop", 0x10},  {"BBottom", 0x20}, {"BMiddle", 0x40}};

void BalloonDefaults(BalloonData* b) { b->position = 0x42; }
BalloonData* Balloon() { return ps::PaneRecord<BalloonData>(BalloonDefaults); }

// The first set bit of each group shows its button on.
void ShowBalloonAlign(int32_t position) {
  for (int group = 0; group < 2; ++group) {
    bool shown = false;
    for (int i = group * 3; i < group * 3 + 3; ++i) {
      const bool on = !shown && (position & kBalloonAlign[i].bit);
      shown = shown || on;
      SetSet(Pw(kBalloonAlign[i].name), on);
    }
  }
}
int balloon_allign_cb(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  BalloonData* b = Balloon();
  const long tag = ps::TagOf(w);
  if (b == nullptr || tag <= 0) return Pt_CONTINUE;
  if (tag & 0x07) b->position &= ~0x07;
  else if (tag & 0x70) b->position &= ~0x70;
  b->position |= static_cast<int32_t>(tag);
  ShowBalloonAlign(b->position);
  return Pt_CONTINUE;
}
int balloon_text_cb(PtWidget_t* w, void*, PtCallbackInfo_t* info) {
  BalloonData* b = Balloon();
  const std::string typed = ps::TextOf(w, info);
  if (b != nullptr) TakeText(w, typed, b->text, sizeof b->text);
  return Pt_CONTINUE;
}

void AttachAll(const ps::Cb* cbs, size_t n) { ps::Attach(ps::Pane(), cbs, n); }

// Enter in a pane's field enters the field's value and stays in the dialog: a field that does
// not act on Enter itself passed it to the dialog's default button, which applied the whole
// link (asking to add the entry being edited) while the engineer was typing its parameters.
int EnterStaysInTheField(PtWidget_t*, void*, PtCallbackInfo_t*) { return Pt_CONTINUE; }
void KeepEnterInFields(PtWidget_t* pane) {
  for (PtWidget_t* w = PtWidgetFamily(pane, nullptr); w != nullptr; w = PtWidgetFamily(pane, w)) {
    const PtWidgetClassRef_t c = PtWidgetClass(w);
    if (c == PtText || c == PtNumericInteger || c == PtNumericFloat)
      PtAddCallback(w, Pt_CB_ACTIVATE, EnterStaysInTheField, nullptr);
  }
}

}  // namespace

namespace ps {

void CannedValueDefaults(CannedValueInfo* info) { info->flags = CANNED_WRAP; }

PtWidget_t* CreatePane(PtWidget_t* pane, const char* module) {
  gPane = nullptr;
  if (pane == nullptr) return nullptr;
  PtClearWidget(pane);
  PtWidget_t* made = ApCreateModule(module, pane, nullptr);
  if (made == nullptr) return nullptr;
  if (PtWidgetIsRealized(pane)) PtRealizeWidget(made);
  DvlInitContainerText(pane);
  if (FontGetCoeff(GszFont) > 1) FontArrangeWindow(pane, GszFont, nullptr);
  KeepEnterInFields(pane);
  return gPane = pane;
}

PtWidget_t* PaneWidget(const char* name) {
  return gPane != nullptr && PtWidgetIsAlive(gPane) ? ApGetWidgetPtr(gPane, name) : nullptr;
}
PtWidget_t* Pane() { return gPane != nullptr && PtWidgetIsAlive(gPane) ? gPane : nullptr; }

std::string ChosenFileName(const char* chosen, const char* dir) {
  // The selector gives its paths absolute and clean ("conf//Dialogs/" of a configuration path
  // ending in "/" is ".../conf/Dialogs"), and in UTF-8: the directory is compared so.
  const std::string root = DvlCleanPath(dir);
  const std::string shown_root = PathToUtf8(root.c_str()), path = chosen != nullptr ? chosen : "";
  if (path.compare(0, shown_root.size(), shown_root) != 0 || path.size() <= shown_root.size() + 1 ||
      path[shown_root.size()] != '/')
    return {};
  std::string name;
  if (!TypedFileName(path.substr(shown_root.size() + 1).c_str(), &name)) return {};
  // Names on disk are CP866: a file whose name is written on disk in another code would not be
  // found by the name the link keeps.
  struct stat st;
  if (stat((root + "/" + name).c_str(), &st) != 0) {
    Tell(kTextNotCp866OnDisk, name.c_str());
    return {};
  }
  return name;
}

bool TypedName(const std::string& typed, size_t size, std::string* cp866) {
  switch (TypedTextToCp866(typed.c_str(), size, cp866)) {
    case kTypedTextTaken:
      return true;
    case kTypedTextNoCode:
      Tell(kTextNoCode);
      return false;
    case kTypedTextTooLong:
      return NameFits(Utf8ToCp866(typed.c_str()), size);
  }
  return false;
}

bool TypedFileName(const char* shown, std::string* name) {
  // A name with a character the names on disk have no code for is refused in words: kept
  // converted, it named another file, or none.
  return TypedName(shown != nullptr ? shown : "", 0, name);
}

std::string ChosenPath(const char* chosen, const char* extension) {
  const std::string path = chosen != nullptr ? chosen : "";
  if (path.empty()) return path;
  // Each directory and name as it is written on disk, in UTF-8 or in CP866 (an installation
  // under "Завод — 1" with CP866 directories below it): a file there, with or without its
  // extension, is named so.
  const auto disk = [](const std::string& shown) {
    std::string out(shown.size() * 2 + 4096, '\0');
    if (PtFSDiskPath(shown.c_str(), out.data(), static_cast<int>(out.size())) < 0) return shown;
    out.resize(strlen(out.c_str()));
    return out;
  };
  struct stat st;
  if (const std::string whole = disk(path); stat(whole.c_str(), &st) == 0) return whole;
  const std::string ext = extension != nullptr ? extension : "";
  if (const std::string whole = disk(path + ext); stat(whole.c_str(), &st) == 0)
    return whole.substr(0, whole.size() - ext.size());
  // A new file: its directory as it is on disk, its name stored in CP866 (a name with a
  // character CP866 has no code for is refused in words; the directories above are not).
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? std::string() : disk(path.substr(0, slash + 1));
  std::string name;
  if (!TypedFileName(path.substr(slash == std::string::npos ? 0 : slash + 1).c_str(), &name)) return {};
  return directory + name;
}

void SetupMoveXY(PtWidget_t* pane) {
  if (!CreatePane(pane, "PxMoveXY")) return;
  MoveXYInfo* m = Move();
  for (const char* name : {"XYPixMin", "XYPixMax", "XYHotspotx", "XYHotspoty"})
    ps::SetRange(Pw(name), -32768, 32767);
  for (const Bit& b : kMoveFlags) SetSet(Pw(b.name), m->flags & b.bit);
  static const Cb kCbs[] = {
      {"XYScaled", Pt_CB_ACTIVATE, XYFlag_cb},        {"XYUseBuddy", Pt_CB_ACTIVATE, XYFlag_cb},
      {"XYUseFactor", Pt_CB_ACTIVATE, XYFlag_cb},     {"XYUseBuddyPix", Pt_CB_ACTIVATE, XYFlag_cb},
      {"XYUseBuddyScale", Pt_CB_ACTIVATE, XYFlag_cb}, {"XYOneWay", Pt_CB_ACTIVATE, XYFlag_cb},
      {"XYRightLeft", Pt_CB_ACTIVATE, XYFlag_cb},     {"XYBuddyGobID", Pt_CB_NUMERIC_CHANGED, XYParam_cb},
      {"XYPixMin", Pt_CB_NUMERIC_CHANGED, XYParam_cb}, {"XYPixMax", Pt_CB_NUMERIC_CHANGED, XYParam_cb},
      {"XYScaleMin", Pt_CB_NUMERIC_CHANGED, XYParam_cb}, {"XYScaleFactor", Pt_CB_NUMERIC_CHANGED, XYParam_cb},
      {"XYScaleMax", Pt_CB_NUMERIC_CHANGED, XYParam_cb}, {"XYHotspotx", Pt_CB_NUMERIC_CHANGED, XYParam_cb},
      {"XYHotspoty", Pt_CB_NUMERIC_CHANGED, XYParam_cb},
  };
  AttachAll(kCbs, sizeof kCbs / sizeof kCbs[0]);
  UpdateMoveXY();
}

void HideOnValueSetup(PtWidget_t* pane) {
  if (!CreatePane(pane, "PxHideOnValue")) return;
  HideOnValueInfo* h = Hide();
  SetSet(Pw("b_le"), h->compare & HIDE_LESS);
  SetSet(Pw("b_eq"), h->compare & HIDE_EQUAL);
  SetSet(Pw("b_mo"), h->compare & HIDE_GREATER);
  ps::SetNumber(Pw("HideOnValue"), h->value);
  Enable(Pw("HideOnValue"), (h->compare & (HIDE_EQUAL | HIDE_GREATER | HIDE_LESS)) != 0);
  static const Cb kCbs[] = {{"b_le", Pt_CB_ACTIVATE, HideOnAllFlags_cb},
                            {"b_eq", Pt_CB_ACTIVATE, HideOnAllFlags_cb},
                            {"b_mo", Pt_CB_ACTIVATE, HideOnAllFlags_cb},
                            {"HideOnValue", Pt_CB_NUMERIC_CHANGED, HideOnValue_cb}};
  AttachAll(kCbs, sizeof kCbs / sizeof kCbs[0]);
}

void SetDialFileSel(PtWidget_t* pane) {
  if (!CreatePane(pane, "PxDialSel")) return;
  DialogListInfo* d = DialList();
  if (PtWidget_t* sel = Pw("DialSel")) {
    // The selector browses the dialog directory and below only: a file above it has no name
    // the link can hold, and was refused without a word when chosen. Its paths are UTF-8.
    DvlFileSelDirectory(sel, DovrelDialPath(), DovrelDialPath());
    PtSetResource(sel, Pt_ARG_FS_LBL_NAME, Msg(30266).c_str(), 0);
  }
  // The name takes no more letters than the link holds (one byte each in CP866): a longer
  // one typed was refused only when entered, after being typed whole.
  PtSetResource(Pw("DialFile"), Pt_ARG_MAX_LENGTH, static_cast<long>(sizeof d->file - 1), 0);
  ps::SetLabel(Pw("DialFile"), Utf8(d->file));
  if (d->font[0] == '\0') snprintf(d->font, sizeof d->font, "%s", GszFont);
  ps::SetLabel(Pw("DialTextFont"), d->font);
  static const Cb kCbs[] = {{"DialSel", Pt_CB_FS_SELECTION, DialSel},
                            {"DialFile", Pt_CB_ACTIVATE, DialFile_cb},
                            {"DialFileEdit", Pt_CB_ACTIVATE, DialFileEdit_cb},
                            {"DialTextFont", Pt_CB_ACTIVATE, DialTextFont_cb}};
  AttachAll(kCbs, sizeof kCbs / sizeof kCbs[0]);
}

void SetupIncDec(PtWidget_t* pane) {
  if (!CreatePane(pane, "PxIncDec")) return;
  IncDecInfo* r = IncDec();
  ps::SetFloat(Pw("IncDecStep"), r->step);
  ps::SetFloat(Pw("IncDecLimit"), r->limit);
  static const Cb kCbs[] = {{"IncDecStep", Pt_CB_NUMERIC_CHANGED, IncDecStep},
                            {"IncDecLimit", Pt_CB_NUMERIC_CHANGED, IncDecLimit}};
  AttachAll(kCbs, sizeof kCbs / sizeof kCbs[0]);
}

void SetupKeypad(PtWidget_t* pane) {
  if (!CreatePane(pane, "PxKeypad")) return;
  KeypadInfo* k = Keypad();
  for (const char* name : {"KPMajInt", "KPMinInt", "KPIncr", "KPMult", "KPPrec"})
    ps::SetRange(Pw(name), 0, 65535);
  SetSet(Pw("KPSize"), k->flags & KEYPAD_BIG);
  ps::SetFloat(Pw("KPMin"), k->minimum);
  ps::SetFloat(Pw("KPMax"), k->maximum);
  ps::SetNumber(Pw("KPMajInt"), k->major);
  ps::SetNumber(Pw("KPMinInt"), k->minor);
  ps::SetNumber(Pw("KPIncr"), k->increment);
  ps::SetNumber(Pw("KPMult"), k->big_increment);
  ps::SetNumber(Pw("KPPrec"), k->precision);
  static const Cb kCbs[] = {
      {"KPMin", Pt_CB_NUMERIC_CHANGED, KPData_cb},  {"KPMax", Pt_CB_NUMERIC_CHANGED, KPData_cb},
      {"KPMajInt", Pt_CB_NUMERIC_CHANGED, KPData_cb}, {"KPMinInt", Pt_CB_NUMERIC_CHANGED, KPData_cb},
      {"KPIncr", Pt_CB_NUMERIC_CHANGED, KPData_cb}, {"KPMult", Pt_CB_NUMERIC_CHANGED, KPData_cb},
      {"KPPrec", Pt_CB_NUMERIC_CHANGED, KPData_cb}, {"KPSize", Pt_CB_ACTIVATE, KPSize_cb},
  };
  AttachAll(kCbs, sizeof kCbs / sizeof kCbs[0]);
}

void SetupCannedValue(PtWidget_t* pane) {
  if (!CreatePane(pane, "PxCannedValue")) return;
  CannedValueInfo* c = Canned();
  const bool text = c->flags & CANNED_TEXT;
  if (text) {
    c->flags &= ~CANNED_WRAP;
    c->minimum = c->maximum = 0;
  } else {
    c->flags &= ~CANNED_MESSAGE;
    RewriteCannedText(c);
  }
  for (const char* n : {"CVIsFactor", "CVNumWrap", "CVFlagBit"}) Enable(Pw(n), !text);
  Enable(Pw("CVMsgNdx"), text);
  for (const Bit& b : kCannedFlags) SetSet(Pw(b.name), c->flags & b.bit);
  ps::SetLabel(Pw("CVText"), Utf8(c->text));
  ShowCannedLimits(c);
  static const Cb kCbs[] = {
      {"CVText", Pt_CB_ACTIVATE, CVText_cb},       {"CVMin", Pt_CB_NUMERIC_CHANGED, CVMinMax_cb},
      {"CVMax", Pt_CB_NUMERIC_CHANGED, CVMinMax_cb}, {"CVIsFactor", Pt_CB_ACTIVATE, CVFlag_cb},
      {"CVNumWrap", Pt_CB_ACTIVATE, CVFlag_cb},    {"CVFlagBit", Pt_CB_ACTIVATE, CVFlag_cb},
      {"CVMsgNdx", Pt_CB_ACTIVATE, CVFlag_cb},
  };
  AttachAll(kCbs, sizeof kCbs / sizeof kCbs[0]);
}

void SetupBalloon(PtWidget_t* pane) {
  if (!CreatePane(pane, "PxBalloon")) return;
  BalloonData* b = Balloon();
  ShowBalloonAlign(b->position);
  ps::SetLabel(Pw("BText"), Utf8(b->text));
  if (PtWidget_t* area = Pw("BClass")) {
    const std::string all = Msg(30490);
    const char* item = all.c_str();
    PtListAddItems(area, &item, 1, 0);
    PtSetResource(area, Pt_ARG_CBOX_SEL_ITEM, 1, 0);
    PtSetResource(area, Pt_ARG_TEXT_FLAGS, 0, Pt_EDITABLE);  // its one choice, not a text
  }
  static const Cb kCbs[] = {
      {"BText", Pt_CB_ACTIVATE, balloon_text_cb},     {"BLeft", Pt_CB_ACTIVATE, balloon_allign_cb},
      {"BRight", Pt_CB_ACTIVATE, balloon_allign_cb},  {"BCenter", Pt_CB_ACTIVATE, balloon_allign_cb},
      {"BTop", Pt_CB_ACTIVATE, balloon_allign_cb},    {"BBottom", Pt_CB_ACTIVATE, balloon_allign_cb},
      {"BMiddle", Pt_CB_ACTIVATE, balloon_allign_cb},
  };
  AttachAll(kCbs, sizeof kCbs / sizeof kCbs[0]);
}

void ForgetPanes() { gPane = nullptr; }

}  // namespace ps
