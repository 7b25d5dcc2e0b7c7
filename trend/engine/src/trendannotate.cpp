// Annotations of track points and their dialog.
#include "trend/engine/trendannotate.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/records.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/resources.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvtime.h"
#include "toolkit/qvudata.h"
#include "toolkit/qvwindow.h"
#include "trend/engine/dbdrivers.h"
#include "trend/engine/plantevent.h"
#include "trend/engine/trendretrieve.h"

namespace {

// A time rounded to whole milliseconds.
double to_ms(double t) {
  const double whole = std::floor(t);
  return whole + std::trunc((t - whole + 0.0001) * 1000) * 0.001;
}

// ---- The dialog -------------------------------------------------------------------------------

enum Widget { kWindow, kTimeLabel, kTime, kText, kButtons, kApply, kDelete, kCancel, kWidgets };
const char* const kNames[kWidgets] = {"anotate_dialog", "rt_anot_ndx_label", "rt_anot_ndx",
                                      "anot_text", "anot_buttons", "anot_apply", "anot_delete",
                                      "anot_cancel"};

struct Dialog {
  bool active = false;
  int result = 0;
  int len = 0;         // the text's CP866 bytes at most
  std::string typed;   // the text applied, in CP866
  PtWidget* w[kWidgets] = {};
};
Dialog g_dialog;

int end_dialog(int result) {
  if (!g_dialog.active) return Pt_CONTINUE;
  g_dialog.result = result;
  g_dialog.active = false;
  return Pt_CONTINUE;
}
// A refusal told in a box over the dialog, which stays open with the field focused.
void refuse(PtWidget* field) {
  QvConsoleMsg(nullptr);
  char button[129] = "";
  Qvmsgtxt(25227, button, nullptr, 128);
  PtNotice(g_dialog.w[kWindow], nullptr, nullptr, nullptr, QvErrMsgUtf8().c_str(),
           nullptr, Cp866ToUtf8(button).c_str(), nullptr, 0);
  PtGiveFocus(field, nullptr);
}

// A time typed that is no time is told and the dialog stays open with it: applied, the
// annotation would go to the time the dialog opened with. An emptied field keeps that time.
// The text is stored as typed or refused in words with the typing kept: a sign without a
// CP866 code ("«", "—") was stored as other letters, a longer text cut into another.
int apply_cb(PtWidget*, void*, PtCallbackInfo_t*) {
  if (PtWidget* field = g_dialog.w[kText]) {
    std::string typed;
    const TypedTextResult taken = TypedTextToCp866(PtGetString(field, Pt_ARG_TEXT_STRING),
                                                   size_t(g_dialog.len) + 1, &typed);
    if (taken != kTypedTextTaken) {
      if (taken == kTypedTextNoCode)
        QvSetErrMsg(26126);
      else
        QvSetErrMsg(26127, std::to_string(g_dialog.len).c_str());
      refuse(field);
      return Pt_CONTINUE;
    }
    g_dialog.typed = std::move(typed);
  }
  if (PtWidget* field = g_dialog.w[kTime]) {
    const char* typed = PtGetString(field, Pt_ARG_TEXT_STRING);
    double t = 0;
    if (typed && typed[0] && !get_double_time(typed, &t)) {
      refuse(field);
      return Pt_CONTINUE;
    }
  }
  return end_dialog(1);
}
int delete_cb(PtWidget*, void*, PtCallbackInfo_t*) { return end_dialog(2); }
int cancel_cb(PtWidget*, void*, PtCallbackInfo_t*) { return end_dialog(0); }
int window_cb(PtWidget*, void*, PtCallbackInfo_t* info) {
  auto* we = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (we && we->event_f == Ph_WM_CLOSE) {
    g_dialog.w[kWindow] = nullptr;  // the window manager removes it
    end_dialog(0);
  }
  return Pt_CONTINUE;
}

int level_of(ApDBase_t* db, const char* name) {
  for (int i = 0; i < ApDBaseCount(db); ++i) {
    int level = 0;
    const char* n = ApDBaseName(db, i, nullptr, &level);
    if (n && strcmp(n, name) == 0) return level;
  }
  return 0;
}

}  // namespace

int disp_anotate_dial(PtWidget* parent, const char* picture, const char* title,
                      const PhPoint_t* pos, double* time, char* text, int len, int show_time) {
  if (g_dialog.active) return 0;
  if (!time || !text) return 0;
  if (len < 1 || len > 300) len = 300;
  for (const char* name : {"PtWindow", "PtGroup", "PtLabel", "PtButton", "PtText",
                           "PtNumericFloat"}) {
    PtWidgetClassRef_t cls = PtWidgetClassByName(name);
    if (cls) ApAddClass(name, &cls);
  }
  if (!picture || !*picture) picture = ANOTATE_PICTURE;
  const char* root = PW_Run_Dir[0] ? PW_Run_Dir : "..";
  char path[512];
  if (!QvGetAppPath(path, root, "Pict", picture, 1)) {
    if (Monitor) QvConsoleMsg(nullptr);
    snprintf(path, sizeof path, "%s/%s/%s", root, "Pict", picture);
  }
  ApDBase_t* db = ApOpenDBaseFile(path);
  if (!db) {
    QvSetErrMsg(25000, path, ApError());
    return -1;
  }
  // The widgets under the last widget one level up in the picture.
  Dialog& d = g_dialog;
  d = Dialog{};
  d.len = len;
  PtWidget* by_level[8] = {parent};
  PtWidget_t* saved = PtSetParentWidget(parent);
  bool ok = true;
  for (int i = 0; i < kWidgets && ok; ++i) {
    if (!show_time && (i == kTimeLabel || i == kTime)) continue;
    const int level = level_of(db, kNames[i]);
    if (level < 1 || level > 7) {
      ok = false;
      break;
    }
    PtSetParentWidget(by_level[level - 1]);
    PtArg_t a[6];
    int n = 0;
    PtCallback_t cb{window_cb, nullptr};
    if (i == kWindow) {
      if (pos) PtSetArg(&a[n++], Pt_ARG_POS, pos, 0);
      PtSetArg(&a[n++], Pt_CB_WINDOW, &cb, 1);
      PtSetArg(&a[n++], Pt_ARG_WINDOW_MANAGED_FLAGS, Pt_TRUE, Ph_WM_CLOSE);
      PtSetArg(&a[n++], Pt_ARG_WINDOW_NOTIFY_FLAGS, Pt_TRUE, Ph_WM_CLOSE);
    }
    d.w[i] = ApCreateWidget(db, kNames[i], -1, -1, n, a);
    ok = d.w[i] != nullptr;
    if (ok) by_level[level] = d.w[i];
  }
  PtSetParentWidget(saved);
  ApCloseDBase(db);
  if (!ok) {
    if (d.w[kWindow]) PtDestroyWidget(d.w[kWindow]);
    d = Dialog{};
    QvSetErrMsg(25000, path, ApError());
    return -1;
  }
  PtWidget* window = d.w[kWindow];
  QvInitContainerWidgets(window);
  if (title && *title) {
    char shown[256];
    cp866_to_unc(title, shown, sizeof shown);
    PtSetResource(window, Pt_ARG_WINDOW_TITLE, shown, 0);
  }
  char time_text[32] = "";
  if (show_time) {
    Qvdstrftime(time_text, sizeof time_text, "%d/%m/%y %H:%M:%S.ttt", 't', *time);
    PtSetResource(d.w[kTime], Pt_ARG_MAX_LENGTH, 21, 0);
    PtSetResource(d.w[kTime], Pt_ARG_TEXT_STRING, time_text, 0);
  }
  std::vector<char> shown(4 * (len + 1));
  std::vector<char> own(len + 1);
  snprintf(own.data(), own.size(), "%s", text);
  cp866_to_unc(own.data(), shown.data(), static_cast<int>(shown.size()));
  PtSetResource(d.w[kText], Pt_ARG_MAX_LENGTH, len, 0);
  PtSetResource(d.w[kText], Pt_ARG_TEXT_STRING, shown.data(), 0);
  PtAddCallback(d.w[kApply], Pt_CB_ACTIVATE, apply_cb, nullptr);
  PtAddCallback(d.w[kDelete], Pt_CB_ACTIVATE, delete_cb, nullptr);
  PtAddCallback(d.w[kCancel], Pt_CB_ACTIVATE, cancel_cb, nullptr);
  // Escape is the cancel button: the dialog left with the key stayed up, the trend waiting on it.
  PtDialogButtons(window, nullptr, d.w[kCancel]);

  const unsigned short cursor = QvBlockWidget(parent, Ph_CURSOR_WAIT);
  if (!pos) QvSetWindowPos(window, 1, 0);
  PtRealizeWidget(window);
  d.active = true;
  const int modal = PtModalStart();
  while (d.active) PtProcessEvent();
  PtModalEnd(modal);
  if (d.result == 1) {
    snprintf(text, static_cast<size_t>(len) + 1, "%s", d.typed.c_str());
    if (show_time) {
      char edited[32];
      snprintf(edited, sizeof edited, "%s", PtGetString(d.w[kTime], Pt_ARG_TEXT_STRING));
      double t = 0;
      if (get_double_time(edited, &t)) *time = t;
    }
  }
  QvUnblockWidget(parent, cursor);
  if (d.w[kWindow]) PtDestroyWidget(d.w[kWindow]);
  const int result = d.result;
  d = Dialog{};
  return result;
}

void close_anotate_dial() {
  if (!g_dialog.active) return;
  // Gone from the screen at once: what the caller draws next is no longer under a dialog
  // that can still be pressed.
  if (g_dialog.w[kWindow]) PtUnrealizeWidget(g_dialog.w[kWindow]);
  end_dialog(0);
}

// ---- Annotating a point -----------------------------------------------------------------------

namespace {

// The names of the record read into slot, when the reads are those of the trend shown.
DbInfo* db_of(ReadInfo** reads, int slot) {
  const TrendRec* tr = Trnd_ptr ? Trnd_ptr : Trend;
  return tr && reads == tr->readinfos ? tr->dbinfos[slot - 1] : nullptr;
}

// The annotation record found again by its names just before the write: the index kept from
// the set-up may since belong to another record, which must not get the text. False with the
// reason in PW_err_msg when the record is gone.
bool current_text_index(ReadInfo** reads, int slot, ReadInfo* r) {
  DbInfo* db = db_of(reads, slot);
  if (!db || !db->record[0]) return true;
  const uint32_t found = CSGetIndex(db->server, db->group, 3, db->record);
  if (!found) {
    char type_name[129];
    Qvmsgtxt(28203, type_name, nullptr, 80);
    QvSetErrMsg(25450, type_name, db->server, db->group, db->record);
    return false;
  }
  db->db_index = r->db_index = static_cast<uint16_t>(found & 0xFFFF);
  return true;
}

}  // namespace

int anotate_track(GraphRec* g, TrakRec* t, const PhPoint_t* click, PtWidget* parent, int index,
                  ReadInfo** reads, int nslots) {
  if (!g || !t || !reads) return 0;
  const int h = t->half == 1 ? 1 : 0;
  if (g->annotation_block[h] || !t->annotation_slot || !(t->flags & TRK_ANNOTATIONS)) return 0;
  const int slot = t->slots[t->annotation_slot];
  if (slot <= 0 || slot > nslots || slot > TREND_SLOTS) return 0;
  ReadInfo* r = reads[slot - 1];
  if (!r || !r->values[0].array) return 0;
  ReadArray& values = r->values[0];
  ReadArray& times = r->times[0];
  const DbndxInfo* x = g->dbndx[h];
  // An annotation already drawn at the click or at the point, else the point's time.
  int chosen = -1;
  const TrakAnnotation* table = static_cast<const TrakAnnotation*>(t->annotations);
  for (int i = 0; table && i < t->nannotations && chosen < 0; ++i)
    if ((click && is_point_in_area(click, &table[i].area)) || table[i].point == index)
      chosen = table[i].point;
  double when = 0;
  char text[ANOTATE_TEXT_MAX + 1] = "";
  if (chosen >= 0 && uint32_t(chosen) < values.filled) {
    if (times.array && uint32_t(chosen) < times.filled) when = to_ms(times.array[chosen].value);
    if (values.array[chosen].text) snprintf(text, sizeof text, "%s", values.array[chosen].text);
  } else {
    chosen = -1;
    if (!x || !x->points || index < 0 || uint32_t(index) >= x->count) return 0;
    when = to_ms(x->points[index].value);
  }
  const bool time_index = x && x->rec_type == CLOCK_REC_TYPE;
  const int result = disp_anotate_dial(parent, nullptr, nullptr, nullptr, &when, text,
                                       ANOTATE_TEXT_MAX, time_index);
  if (result <= 0) return result;
  int point;
  if (result == 2 && chosen >= 0) {
    text[0] = '\0';
    point = chosen;
    if (times.array && uint32_t(chosen) < times.filled) when = to_ms(times.array[chosen].value);
  } else {
    if (!x || !x->points || x->count == 0) return 0;
    if (when > x->points[x->count - 1].value) return 0;
    point = 0;
    for (uint32_t j = 0; j < x->count && x->points[j].value <= when; ++j) point = static_cast<int>(j);
  }
  // Only a time index names the moment to write the text at.
  if (!time_index) return result;
  timespec stamp{};
  timespec* at = nullptr;
  if (when > 1) {
    stamp.tv_sec = static_cast<time_t>(std::floor(when));
    stamp.tv_nsec = static_cast<long>(std::llround((when - std::floor(when)) * 1000)) * 1000000L;
    at = &stamp;
  }
  // The text goes into the plant's record: for the user logged in at the node now, who may.
  if (!trend_hooks.user_may_change()) return -1;
  if (!current_text_index(reads, slot, r)) return -1;
  if (put_ZarnDBVal(r->server, 3, r->db_index, 14, text, nullptr, at, 0) <= 0) return -1;
  log_plant_write(r->server, db_of(reads, slot), 3, 0, text);
  if (uint32_t(point) >= values.allocated) return result;
  ReadElement& e = values.array[point];
  ReadElement* te = times.array && uint32_t(point) < times.allocated ? &times.array[point] : nullptr;
  free(e.text);
  e.text = text[0] ? strdup(text) : nullptr;
  if (e.text) {
    const char* before = point > 0 ? values.array[point - 1].text : nullptr;
    const bool fresh = !before || strcmp(before, e.text) != 0;
    e.flags = static_cast<uint8_t>((e.flags & ~0x03) | 0x01 | (fresh ? 0x02 : 0));
    if (te) {
      te->value = when;
      te->flags = static_cast<uint8_t>((te->flags & ~0x03) | (e.flags & 0x03));
    }
  } else {
    e.flags &= static_cast<uint8_t>(~0x03);
    if (te) {
      te->value = 0;
      te->flags &= static_cast<uint8_t>(~0x03);
    }
  }
  if (uint32_t(point) >= values.filled) values.filled = static_cast<uint32_t>(point + 1);
  return result;
}
