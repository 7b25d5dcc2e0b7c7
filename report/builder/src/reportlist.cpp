// The report list: the forms of the reports directory, for opening one (the program restarts
// on it) or for saving the form under a name, picked or typed; the name field's filter.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/paths.h"
#include "platform/gui/fonts.h"
#include "report/builder/reportsmith.h"
#include "report/builder/src/builder_internal.h"

char Crt_name[40] = "";
PtWidget_t *pane_wdg = nullptr, *Crt_name_wdg = nullptr;

namespace {

constexpr const char* kMenuFont = "dutchs10b";

// The Cyrillic letters a form name may hold, in pairs from "А"/"а" to "Я"/"я" without "Щ"/"щ"
// and "Ё"/"ё" (CP866), and their UTF-8 form, two bytes a letter.
struct Alphabet {
  char cp866[63] = {};
  char utf8[128] = {};
  Alphabet() {
    int n = 0;
    for (int i = 0; i < 32; ++i) {
      if (i == 25) continue;  // Щ
      cp866[n++] = static_cast<char>(0x80 + i);
      cp866[n++] = static_cast<char>(i < 16 ? 0xA0 + i : 0xE0 + i - 16);
    }
    cp866_to_unc(cp866, utf8, sizeof utf8);
  }
};
const Alphabet& U_alphabet() {
  static const Alphabet table;
  return table;
}

bool AsciiNameChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '.';
}

std::string ReportsDir() { return std::string(ConfPath()) + "/Reports_1/reports"; }

// The list closed by its frame: nothing points at its window or field any longer.
int ListGone_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  if (widget == pane_wdg) pane_wdg = Crt_name_wdg = nullptr;
  return Pt_CONTINUE;
}

void CloseList() {
  if (pane_wdg && PtWidgetIsAlive(pane_wdg)) PtDestroyWidget(pane_wdg);
  pane_wdg = Crt_name_wdg = nullptr;
}

// A name to take as a form's: else the bell.
bool NameTaken(const char* name) {
  if (FormNameValid(name)) return true;
  PtBeep();
  return false;
}

// The forms of the reports directory by name; false when it cannot be read.
bool ListForms(std::vector<std::string>* names) {
  DIR* dir = opendir(ReportsDir().c_str());
  if (!dir) return false;
  while (dirent* e = readdir(dir))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names->push_back(e->d_name);
  closedir(dir);
  std::sort(names->begin(), names->end());
  return true;
}

PtWidget_t* Label(PtWidget_t* parent, const char* text) {
  PtArg_t a[2];
  PtSetArg(&a[0], Pt_ARG_TEXT_STRING, text, 0);
  PtSetArg(&a[1], Pt_ARG_TEXT_FONT, kMenuFont, 0);
  return PtCreateWidget(PtLabel, parent, 2, a);
}

}  // namespace

int is_russ(int, const char* text) {
  if (!text || !text[0] || !text[1]) return 0;
  const char* letters = U_alphabet().utf8;
  for (size_t i = 0; letters[i] && letters[i + 1]; i += 2)
    if (letters[i] == text[0] && letters[i + 1] == text[1]) return 1;
  return 0;
}

int PatternChanged_cb(PtWidget_t* widget, void*, PtCallbackInfo_t* info) {
  const std::string text = PtGetString(widget, Pt_ARG_TEXT_STRING);
  // The caret as the change left it (the field's own resource follows only later), in characters.
  long caret = PtGetLong(widget, Pt_ARG_CURSOR_POSITION);
  if (info && info->cbdata) caret = static_cast<PtTextCallback_t*>(info->cbdata)->cur_insert;
  // Every character is looked at, wherever it was typed or pasted: only name characters stay,
  // whole, and the caret stays after what was kept before it.
  std::string kept;
  long kept_caret = 0, seen = 0;
  for (size_t at = 0; at < text.size();) {
    size_t length = 1;
    while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) ++length;
    const bool name_char = (length == 1 && AsciiNameChar(static_cast<unsigned char>(text[at]))) ||
                           (length == 2 && is_russ(0, text.c_str() + at));
    if (name_char && kept.size() + length <= 40) {
      kept.append(text, at, length);
      if (seen < caret) ++kept_caret;
    }
    ++seen;
    at += length;
  }
  if (kept == text) return Pt_CONTINUE;
  PtSetResource(widget, Pt_ARG_TEXT_STRING, kept.c_str(), 0);
  PtSetResource(widget, Pt_ARG_CURSOR_POSITION, kept_caret, 0);
  return Pt_CONTINUE;
}

int DrawCrtList(int mode) {
  std::vector<std::string> names;
  if (!ListForms(&names)) {
    ReportNotice(("Не могу открыть директорию\n" + ReportsDir()).c_str());
    return -1;
  }
  // One list at a time: a list left up would save under the name typed into the newer one,
  // or find no field of its own once an opening list had taken its place.
  CloseList();
  PtArg_t a[4];
  PtSetArg(&a[0], Pt_ARG_WINDOW_TITLE, "СПИСОК ОТЧЕТОВ", 0);
  pane_wdg = PtCreateWidget(PtWindow, window, 1, a);
  PtAddCallback(pane_wdg, Pt_CB_DESTROYED, ListGone_cb, nullptr);
  PtSetArg(&a[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_VERTICAL, 0);
  PtWidget_t* column = PtCreateWidget(PtGroup, pane_wdg, 1, a);
  Crt_name_wdg = nullptr;
  if (mode == 0) {
    PtSetArg(&a[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_HORIZONTAL, 0);
    PtSetArg(&a[1], Pt_ARG_GROUP_SPACING, 4, 0);
    PtWidget_t* row = PtCreateWidget(PtGroup, column, 2, a);
    Label(row, "Имя Отчета:");
    PhDim_t dim{static_cast<unsigned short>(PfTextWidth(kMenuFont, "MMMMMMMMMMMMMMMM", -1) + 8),
                24};
    PtSetArg(&a[0], Pt_ARG_MAX_LENGTH, 16, 0);
    PtSetArg(&a[1], Pt_ARG_TEXT_FONT, kMenuFont, 0);
    PtSetArg(&a[2], Pt_ARG_DIM, &dim, 0);
    Crt_name_wdg = PtCreateWidget(PtText, row, 3, a);
    PtAddCallback(Crt_name_wdg, Pt_CB_TEXT_CHANGED, PatternChanged_cb, nullptr);
    PtSetArg(&a[0], Pt_ARG_TEXT_STRING, "СОХРАНИТЬ", 0);
    PtSetArg(&a[1], Pt_ARG_TEXT_FONT, kMenuFont, 0);
    PtWidget_t* apply = PtCreateWidget(PtButton, row, 2, a);
    PtAddCallback(apply, Pt_CB_ACTIVATE, ApplyAs_cb, nullptr);
  }
  PhDim_t size{385, 265};
  PtSetArg(&a[0], Pt_ARG_DIM, &size, 0);
  PtWidget_t* scroll = PtCreateWidget(PtScrollContainer, column, 1, a);
  PtSetArg(&a[0], Pt_ARG_GROUP_ORIENTATION, Pt_GROUP_VERTICAL, 0);
  PtSetArg(&a[1], Pt_ARG_GROUP_SPACING, 2, 0);
  PtSetArg(&a[2], Pt_ARG_BORDER_WIDTH, 0, 0);
  PtWidget_t* entries = PtCreateWidget(PtGroup, scroll, 3, a);
  for (const std::string& name : names) {
    char data[81] = {};
    snprintf(data, sizeof data, "%s", name.c_str());
    PtWidget_t* entry = Label(entries, name.c_str());
    PhDim_t row{365, 22};
    PtSetResource(entry, Pt_ARG_DIM, &row, 0);
    PtSetResource(entry, Pt_ARG_FLAGS, Pt_SELECTABLE | Pt_HIGHLIGHTED,
                  Pt_SELECTABLE | Pt_HIGHLIGHTED);
    PtSetResource(entry, Pt_ARG_USER_DATA, data, sizeof data);
    PtAddCallback(entry, Pt_CB_ACTIVATE, mode == 1 ? Crt_render_cb : CrtName_cb, nullptr);
  }
  PtRealizeWidget(pane_wdg);
  if (mode == 0) PtSetResource(Crt_name_wdg, Pt_ARG_TEXT_STRING, "", 0);
  return 0;
}

namespace {

// The changes answered for when the list for opening came up. The list does not hold the main
// window: a form changed again while it is up is asked about again before a pick replaces it.
unsigned long asked_edits = 0;

// The questions before another form takes the window's place; false: the work stays.
bool MayLeaveForm() {
  if (Report_changed && Argc > 1) {
    int answer = PtAskQuestion(window, nullptr, "СОХРАНИТЬ СНАЧАЛА ИЗМЕНЕНИЯ?", kMenuFont, "ДА",
                               "НЕТ", "ПРЕРВАТЬ", 1);
    if (answer != 1 && answer != 2) return false;  // Escape and the close are "ПРЕРВАТЬ"
    if (answer == 1 && (!MayChangeForms(true) || SaveReport() != 0))
      return false;  // the changes stay on screen
  }
  if (Report_changed && Argc == 1) {
    int answer = PtAskQuestion(window, nullptr, "СОХРАНИТЬ НОВЫЙ ОТЧЕТ?", kMenuFont, "ДА", "НЕТ",
                               nullptr, 1);
    if (answer == 1) return false;  // "СОХРАНИТЬ КАК.." first
    // "НЕТ" gives the work up only when another form is opened in its place: the list closed
    // without a choice leaves it on screen, still marked changed.
    if (answer != 2) return false;
  }
  asked_edits = Report_edits;
  return true;
}

}  // namespace

int MenuDisplay_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (!MayLeaveForm()) return Pt_CONTINUE;
  DrawCrtList(1);
  return Pt_CONTINUE;
}

int SaveAs_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  snprintf(Crt_name, sizeof Crt_name, "%s", crt_name);
  DrawCrtList(0);
  return Pt_CONTINUE;
}

int Crt_render_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  std::string name = PtGetString(widget, Pt_ARG_TEXT_STRING);
  if (!NameTaken(name.c_str())) return Pt_CONTINUE;
  if (Report_changed && Report_edits != asked_edits && !MayLeaveForm()) return Pt_CONTINUE;
  // The form on screen keeps its own name should the restart fail.
  RestartReportSmith(name.c_str());
  return Pt_CONTINUE;
}

int CrtName_cb(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  if (!Crt_name_wdg) return Pt_CONTINUE;
  // A form's name may be longer than a name typed into the field: the field takes the name
  // picked whole, or the form would be saved under its first characters, another form's name.
  const char* name = PtGetString(widget, Pt_ARG_USER_DATA);
  long characters = 0;
  for (const char* c = name; *c; ++c) characters += (static_cast<unsigned char>(*c) & 0xC0) != 0x80;
  if (characters > PtGetLong(Crt_name_wdg, Pt_ARG_MAX_LENGTH))
    PtSetResource(Crt_name_wdg, Pt_ARG_MAX_LENGTH, characters, 0);
  PtSetResource(Crt_name_wdg, Pt_ARG_TEXT_STRING, name, 0);
  return Pt_CONTINUE;
}

int ApplyAs_cb(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (!Crt_name_wdg) return Pt_CONTINUE;
  std::string name = PtGetString(Crt_name_wdg, Pt_ARG_TEXT_STRING);
  if (!NameTaken(name.c_str())) return Pt_CONTINUE;
  if (!MayChangeForms(true)) return Pt_CONTINUE;  // no directory made, nothing replaced
  std::string dir = ReportsDir() + "/" + name;
  // A path the form's file names cannot hold is refused before anything is made: cut, the
  // form would be saved and never opened again.
  if (dir.size() + sizeof "/string" > sizeof StringFileName) {
    ReportNotice(("Путь отчета длиннее " + std::to_string(kFormPathSize - 1) + " байт\n" + dir)
                     .c_str());
    return Pt_CONTINUE;
  }
  const bool made = mkdir(dir.c_str(), 0755) == 0;
  if (!made) {
    if (errno != EEXIST) {
      ReportNotice(("Не могу создать директорию\n" + dir).c_str());
      return Pt_CONTINUE;
    }
    std::string question = "ОТЧЕТ  '" + name + "'  УЖЕ СУЩЕСТВУЕТ.\n ЗАМЕНИТЬ? ";
    // Only "ДА" replaces the form of that name: Escape and the box's close are "НЕТ".
    if (PtAskQuestion(window, nullptr, question.c_str(), kMenuFont, "ДА", "НЕТ", nullptr, 2) != 1) {
      CloseList();
      return Pt_CONTINUE;
    }
    // The user may have logged out, or another logged in, while the question stood: the one in
    // force when the replacement is confirmed is the one who makes it.
    if (!MayChangeForms(true)) return Pt_CONTINUE;  // the form of that name stays
  }
  // The form keeps its name when it cannot be saved under the new one (the failure is told),
  // and a directory made for it goes again: no empty form is left in the list.
  std::string old_name = crt_name, old_dyna = DynFileName, old_string = StringFileName;
  const char* shown = window ? PtGetString(window, Pt_ARG_WINDOW_TITLE) : nullptr;
  const std::string old_title = shown ? shown : "";
  snprintf(crt_name, sizeof crt_name, "%s", name.c_str());
  PtSetResource(window, Pt_ARG_WINDOW_TITLE, crt_name, 0);
  CloseList();
  SetFormFileNames(dir);
  if (SaveReport() != 0) {
    if (made) rmdir(dir.c_str());
    snprintf(crt_name, sizeof crt_name, "%s", old_name.c_str());
    snprintf(DynFileName, sizeof DynFileName, "%s", old_dyna.c_str());
    snprintf(StringFileName, sizeof StringFileName, "%s", old_string.c_str());
    PtSetResource(window, Pt_ARG_WINDOW_TITLE, old_title.c_str(), 0);
  }
  return Pt_CONTINUE;
}
