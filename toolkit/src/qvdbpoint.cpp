// Choosing a database point: the lists of each level and the selection kept in line with the
// chooser's combo boxes, the units of the chosen point, and the modal chooser.
#include "toolkit/qvdbpoint.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/access.h"
#include "client/codepage.h"
#include "client/menus.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "platform/gui/events.h"
#include "platform/gui/widgets.h"
#include "toolkit/dial.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvlist.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvnames.h"
#include "toolkit/qvudata.h"
#include "toolkit/qvwindow.h"
#include "toolkit/src/qvwtext.h"

namespace {

constexpr size_t kListStart = 16384;  // the list buffer grows past this for a larger group
constexpr int kShortItem = 12;  // fixed item texts and the default server name are cut to this
constexpr int kVisibleItems = 20;
constexpr size_t kFilterStop = 31;  // filter_dial_list stops with this much room or less left

char* g_list = nullptr;          // every list is built here
size_t g_list_size = 0;          // its bytes
char* g_menu = nullptr;          // the last menu string from the server
char g_default_server[kShortItem + 1];
bool g_attached = false;

// Copies at most max characters of src into dst (room for max + 1).
void CopyCut(char* dst, const char* src, size_t max) {
  size_t n = strnlen(src ? src : "", max);
  if (n) memcpy(dst, src, n);
  dst[n] = '\0';
}

// Makes room in the list buffer for more characters after those it holds, separators and the
// terminator: a group's records are listed whole, however many (a list cut would leave the
// records past the cut out of the chooser, and a point on one of them would not be found).
void Reserve(size_t more) {
  size_t need = strlen(g_list) + more + 2;
  if (need <= g_list_size) return;
  size_t size = g_list_size;
  while (size < need) size *= 2;
  char* grown = static_cast<char*>(realloc(g_list, size));
  if (!grown) Qvmemfail("GetZarnDBList()");
  g_list = grown;
  g_list_size = size;
}

// Appends item and ';' to the list buffer.
void AddItem(const char* item) {
  size_t n = strlen(item);
  Reserve(n + 1);
  size_t len = strlen(g_list);
  memcpy(g_list + len, item, n);
  g_list[len + n] = ';';
  g_list[len + n + 1] = '\0';
}

bool IsFilter(const char* pattern) { return pattern && (*pattern == '+' || *pattern == '-'); }

// A fixed item passes the level's filter (no filter: every item).
bool Passes(const char* item, const char* pattern) {
  return !IsFilter(pattern) || include_this_one(item, pattern) == 1;
}

// The record-type filter: signed type letters, each sign applying to the letters after it up to
// the next sign or comma. Named with '+': taken; with '-': left out; not named: taken only when
// the list begins with '-'.
bool TypePasses(char letter, const char* pattern) {
  if (!IsFilter(pattern)) return true;
  char sign = 0;
  for (const char* p = pattern; *p; ++p) {
    if (*p == '+' || *p == '-') sign = *p;
    else if (*p == ',') sign = 0;
    else if (sign && toupper(static_cast<unsigned char>(*p)) == letter) return sign == '+';
  }
  return *pattern == '-';
}

// Adds the items of a server menu string, through the level's filter.
void AddMenu(const char* menu, const char* pattern) {
  if (!menu) return;
  size_t len = strlen(g_list);
  if (IsFilter(pattern)) {
    // The filter stops once 31 characters of room or fewer are left: that much more room
    // than the whole menu, so that it never stops before the group's last records.
    Reserve(strlen(menu) + 1 + kFilterStop);
    filter_dial_list(g_list + len, static_cast<int>(g_list_size - len), menu, pattern, ';', 0, 0);
  } else {
    Reserve(strlen(menu) + 1);
    for (const char* p = menu; *p;) {
      const char* end = strchr(p, ';');
      size_t n = end ? static_cast<size_t>(end - p) : strlen(p);
      if (n) {
        memcpy(g_list + len, p, n);
        len += n;
        g_list[len++] = ';';
        g_list[len] = '\0';
      }
      p += n + (end ? 1 : 0);
    }
  }
}

// Drops the "^~" that the server menu puts after a server whose state is unknown: the chooser
// lists, shows and gives back server names, and a marked name would be taken for another
// server (the point's own server, down as the chooser opens, would give way to the first).
void UnmarkServers(char* menu) {
  char* to = menu;
  for (const char* from = menu; *from;) {
    if (from[0] == '^' && from[1] == '~' && (from[2] == ';' || from[2] == '\0')) {
      from += 2;
      continue;
    }
    *to++ = *from++;
  }
  *to = '\0';
}

// The fixed texts first .. first + n - 1, cut to 12 characters, through the filter.
void AddTexts(int first, int n, const char* pattern) {
  char text[kShortItem + 1];
  for (int i = 0; i < n; ++i) {
    Qvmsgtxt(first + i, text, nullptr, kShortItem);
    if (Passes(text, pattern)) AddItem(text);
  }
}

const char* PseudoGroup() {
  static char text[kShortItem + 1];
  return Qvmsgtxt(25510, text, nullptr, kShortItem);
}

// The 0-based position of text among the fixed texts first .. first + n - 1, -1 when absent.
int TextIndex(const char* text, int first, int n) {
  char buf[kShortItem + 1];
  for (int i = 0; i < n; ++i)
    if (strcmp(text, Qvmsgtxt(first + i, buf, nullptr, kShortItem)) == 0) return i;
  return -1;
}

}  // namespace

int GetZarnDBList(DbSelectInfo* info, int level, int* count, char** list, const char* pattern,
                  int selector) {
  if (!g_list) {
    g_list = static_cast<char*>(calloc(kListStart + 1, 1));
    if (!g_list) Qvmemfail("GetZarnDBList()");
    g_list_size = kListStart + 1;
  }
  g_list[0] = '\0';
  free(g_menu);
  g_menu = nullptr;
  auto done = [&](int result) {
    if (count) *count = result ? dial_item_cnt(g_list, ';') : 0;
    if (list) *list = g_list;
    return result;
  };
  if (pattern && *pattern == '@') {
    short n = 0;
    char* read = make_dial_list_from_file(nullptr, 0, pattern + 1, &n);
    if (!read) return done(0);
    Reserve(strlen(read));
    strcpy(g_list, read);
    free(read);
    return done(1);
  }
  if (pattern && *pattern && !IsFilter(pattern)) {
    Reserve(strlen(pattern));
    strcpy(g_list, pattern);
    return done(1);
  }
  if (!*g_default_server) {
    const char* name = getenv("SRVRNAME");
    if (!name || !*name) {
      QvSetErrMsg(25005, "SRVRNAME");
      return done(0);
    }
    // A longer name is refused: cut, it would name another server.
    if (strlen(name) > static_cast<size_t>(kShortItem)) {
      QvSetErrMsg(25027, name, "SRVRNAME", std::to_string(kShortItem).c_str());
      return done(0);
    }
    CopyCut(g_default_server, name, kShortItem);
  }
  if (!g_attached) {
    if (!ClientServerAttach(64000, g_default_server)) {
      QvSetErrMsg(25449, g_default_server);
      return done(0);
    }
    g_attached = true;
    CurrentAccessLevelAM();
  }
  if (!info) return done(0);
  if (!*info->server ||
      ((info->flags & DBSEL_DEFAULT_SERVER_ONLY) && strcmp(info->server, g_default_server) != 0))
    CopyCut(info->server, g_default_server, kShortItem);
  if (selector == 0) selector = MENU_SELECT_ALL;

  switch (level) {
    case DBSEL_LEVEL_SERVER:
      if (!(info->flags & DBSEL_DEFAULT_SERVER_ONLY)) g_menu = ServerMenu();
      if (g_menu) UnmarkServers(g_menu);
      if (g_menu) AddMenu(g_menu, pattern);
      else AddItem(g_default_server);
      break;
    case DBSEL_LEVEL_GROUP:
      if (!(info->flags & DBSEL_NO_PSEUDO_GROUP)) AddItem(PseudoGroup());
      g_menu = GroupMenu(info->server, selector);
      AddMenu(g_menu, pattern);
      break;
    case DBSEL_LEVEL_TYPE: {
      char text[129];
      if (strcmp(info->group, PseudoGroup()) == 0) {
        if (TypePasses(DbTypeLetters[5], pattern)) AddItem(Qvmsgtxt(28205, text, nullptr, 0));
        break;
      }
      for (int type : {1, 2, 3, 4, 6})
        if (TypePasses(DbTypeLetters[type], pattern) && RecordsExist(info->server, info->group, type))
          AddItem(Qvmsgtxt(28200 + type, text, nullptr, 0));
      break;
    }
    case DBSEL_LEVEL_RECORD:
      if (info->type_index == 5) {
        AddTexts(25516, 3, pattern);
      } else if (info->type_index > 0 && RecordsExist(info->server, info->group, info->type_index)) {
        g_menu = RecordMenu(info->server, info->group, info->type_index, selector);
        AddMenu(g_menu, pattern);
      }
      break;
    case DBSEL_LEVEL_FIELD:
      if (info->type_index == 4) AddTexts(28850, 12, pattern);
      else if (info->type_index == 5 || info->data_is_index == 1) AddTexts(25512, 3, pattern);
      break;
    default:
      QvSetErrMsg(25006);
      return done(0);
  }
  return done(1);
}

void GetZarnUnitsLabel(DbSelectInfo* info) {
  if (!info) return;
  if (info->type_index != 1 && info->type_index != 4) {
    info->units[0] = '\0';
    return;
  }
  if (!g_attached && !ClientServerAttach(64000, info->server)) return;
  // Read at the record's own size: a read past the end of a shorter record (an accumulator's
  // 460 bytes) is refused by the server, and its units would never be read.
  uint8_t record[472] = {};
  const int size = ZarnSizeofAt(info->server, info->type_index);
  const int length = size > 0 && size < int(sizeof record) ? size : int(sizeof record);
  if (CSQuery(6, info->server, info->group, info->type_index, info->record, nullptr, nullptr,
              length, record) != 1)
    return;
  CopyCut(info->units, reinterpret_cast<const char*>(record + 288), 20);
  CopyCut(info->point_text, reinterpret_cast<const char*>(record + 229), 20);
}

// ---- the chooser's state -----------------------------------------------------------------------

namespace {

enum Box { kServer, kGroup, kType, kRecord, kField, kDataIs, kBoxes };
enum Button { kCancel, kApply, kReset, kButtons };

struct ChooserState {
  PtWidget_t* window;
  PtWidget_t* def_switch;
  PtWidget_t* box[kBoxes];
  PtWidget_t* button[kButtons];
  PtWidget_t* status;      // tells what cannot be done: lists not built, Apply refused
  short position[kBoxes];  // remembered 1-based positions
  bool opening;            // the first refresh, on the point the chooser was opened with
  char data_is_list[1025];
};

ChooserState& State(PtWidget_t* chooser) {
  return *static_cast<ChooserState*>(PtWidgetClassState(chooser, sizeof(ChooserState)));
}

unsigned Flags(PtWidget_t* chooser) {
  return static_cast<unsigned>(PtGetLong(chooser, Qv_ARG_DBSEL_FLAGS));
}

// Fills a level's combo box from a list and makes field the chosen item's text (at most max
// characters). false when the box cannot be filled. With keep, a text the list does not hold
// (a record gone from the server, a server not answering) is added to it and stays chosen:
// the point the chooser opens on is shown as it is, never replaced by the first item.
bool Fill(ChooserState& st, int box, const char* list, char* field, size_t max, bool keep = false) {
  if (!st.box[box]) return true;
  std::string kept;
  if (keep && *field && is_item_in_list(list ? list : "", field, ';', 0, 0) <= 0) {
    kept = list ? list : "";
    if (!kept.empty() && kept.back() != ';') kept += ';';
    kept += field;
    kept += ';';
    list = kept.c_str();
  }
  char sel[QV_LIST_SEL_TEXT_MAX + 1];
  CopyCut(sel, field, QV_LIST_SEL_TEXT_MAX);
  short pos = st.position[box];
  if (UpdateListWidgetList(st.box[box], list, 1, 0, sel, &pos, kVisibleItems) < 0) return false;
  CopyCut(field, sel, max);
  st.position[box] = pos;
  return true;
}

// Shows item pos (1-based) of the data-is box.
void ShowDataIs(ChooserState& st, int pos) {
  if (!st.box[kDataIs]) return;
  PtSetResource(st.box[kDataIs], Pt_ARG_CBOX_SEL_ITEM, pos, 0);
  qv_set_widget_text(st.box[kDataIs], Pt_ARG_TEXT_STRING,
                     get_dial_item_by_index(st.data_is_list, pos - 1, 0));
}

void ClearBelowServer(DbSelectInfo* info) {
  info->units[0] = info->type_text[0] = info->record[0] = info->group[0] = '\0';
  info->data_is_index = info->field_index = info->type_index = 0;
}

// The type (1..6) whose text this is, 0 when none.
int TypeOfText(const char* type_text) {
  char text[129];
  for (int n = 1; n <= 6; ++n)
    if (*type_text && strcmp(type_text, Qvmsgtxt(28200 + n, text, nullptr, 0)) == 0) return n;
  return 0;
}

const char* Control(PtWidget_t* chooser, int level) {
  const char* c = PtGetString(chooser, Qv_ARG_DBSEL_CONTROL_FIRST + level);
  return c && *c ? c : nullptr;
}

}  // namespace

int UpdateZARNselection(PtWidget_t* chooser, DbSelectInfo* info, int letter) {
  if (!chooser || !info) return 0;
  ChooserState& st = State(chooser);
  const unsigned flags = Flags(chooser);
  int step;
  switch (tolower(letter)) {
    case 'i': step = 1; break;
    case 's': step = 2; break;
    case 'g': case 't': step = 3; break;
    case 'r': step = 5; break;
    case 'd': case 'u': step = 6; break;
    default: return 1;
  }
  const char lower = static_cast<char>(tolower(letter));
  const int type_before = info->type_index;
  char* list = nullptr;
  auto build = [&](int level) {
    return GetZarnDBList(info, level, nullptr, &list, Control(chooser, level), 0) != 0;
  };
  // A box that cannot show its list is told by its label: the list was built, the server reached.
  auto fill = [&](int box, char* field, size_t max, bool keep = false) {
    if (Fill(st, box, list, field, max, keep)) return true;
    const char* label = PtGetString(chooser, Qv_ARG_DBSEL_LABEL_FIRST + box);
    QvSetErrMsg(25520, label ? label : "");
    return false;
  };
  if (step <= 1) {
    if (!build(DBSEL_LEVEL_SERVER)) return 0;
    bool listed = *info->server && is_item_in_list(list, info->server, ';', 0, 0) > 0;
    bool empty = !*info->server;
    if (!fill(kServer, info->server, kShortItem)) return 0;
    if (!listed || empty) {
      char server[kShortItem + 1];
      CopyCut(server, info->server, kShortItem);
      ClearBelowServer(info);
      CopyCut(info->server, server, kShortItem);
    }
  }
  if (step <= 2) {
    if (!build(DBSEL_LEVEL_GROUP) || !fill(kGroup, info->group, 80, st.opening)) return 0;
  }
  if (step <= 3) {
    // The type stands in the point by its index; its text may be missing (a point read from its
    // designation) or of another language (a recipe written elsewhere): the index names it then,
    // else the box would fall to the first type and the point's record be kept under it.
    if (lower != 't' && TypeOfText(info->type_text) == 0 && info->type_index >= 1 &&
        info->type_index <= 6)
      Qvmsgtxt(28200 + info->type_index, info->type_text, nullptr, 80);
    if (lower != 't' &&
        (!build(DBSEL_LEVEL_TYPE) || !fill(kType, info->type_text, 80, st.opening)))
      return 0;
    info->type_index = static_cast<int16_t>(TypeOfText(info->type_text));
  }
  if (step <= 4) {
    // The point's record is kept only under its own type: under another it names another point.
    const bool keep = st.opening && type_before != 0 && info->type_index == type_before;
    if (!build(DBSEL_LEVEL_RECORD) || !fill(kRecord, info->record, 80, keep))
      return 0;
  }
  if (step <= 5 && !(flags & DBSEL_NO_DATA_IS)) {
    if (info->type_index == 5) {
      if (info->field_index == 2 || !(flags & DBSEL_KEEP_TIME_DATA_IS)) {
        info->data_is_index = 1;
        st.position[kDataIs] = 2;
        ShowDataIs(st, 2);
      }
    } else if (type_before == 5) {
      if (info->data_is_index != 0) {
        info->data_is_index = 0;
        st.position[kDataIs] = 1;
      }
      ShowDataIs(st, 1);
    } else {
      ShowDataIs(st, info->data_is_index + 1);
    }
    if (st.box[kDataIs]) {
      std::string shown = PtGetString(st.box[kDataIs], Pt_ARG_TEXT_STRING);
      char text[QV_LIST_SEL_TEXT_MAX + 1];
      unc_to_cp866(shown.c_str(), text, sizeof text);
      CopyCut(info->data_is_text, text, 80);
    }
  }
  if (flags & DBSEL_NO_FIELD) return 1;
  if (lower != 'u' && (!build(DBSEL_LEVEL_FIELD) || !fill(kField, info->field_text, 80)))
    return 0;
  int index = -1;
  if (info->type_index == 4) index = TextIndex(info->field_text, 28850, 12);
  else if (info->type_index == 5) index = TextIndex(info->field_text, 25512, 3);
  info->field_index = static_cast<int16_t>(index < 0 ? 0 : index);
  return 1;
}

// ---- the chooser widget ------------------------------------------------------------------------

PtWidgetClassRef_t PtDvlDBSelect = nullptr;

namespace {

constexpr int kColumn = 280, kRow = 20, kLeft = 5, kRight = 295;
constexpr int kButtonWidth = 100, kButtonHeight = 24, kButtonGap = 20;

// The working block: the selection and the dialog's state, the chooser's user data.
struct DbSelectBlock {
  DbSelectInfo info;
  int32_t unblock;
  int16_t result;
  uint16_t done;
  PtWidget_t* parent;
};

bool ReadBlock(PtWidget_t* chooser, DbSelectBlock* block) {
  intptr_t len = 0;
  const void* data = PtGetData(chooser, Pt_ARG_USER_DATA, &len);
  if (!data || len != static_cast<intptr_t>(sizeof *block)) return false;
  memcpy(block, data, sizeof *block);
  return true;
}

void WriteBlock(PtWidget_t* chooser, const DbSelectBlock& block) {
  PtSetResource(chooser, Pt_ARG_USER_DATA, &block, sizeof block);
}

// Shows a text (CP866) in the chooser's status line.
void Tell(PtWidget_t* chooser, const char* text) {
  ChooserState& st = State(chooser);
  if (st.status) qv_set_widget_text(st.status, Pt_ARG_TEXT_STRING, text);
}

// Refreshes the selection and its status line: what the line told (lists not built, Apply
// refused) is of the selection before, so it gives way to this refresh's failure or to nothing.
int Refresh(PtWidget_t* chooser, DbSelectInfo* info, int letter) {
  PW_err_msg[0] = '\0';
  const int done = UpdateZARNselection(chooser, info, letter);
  if (!done && !PW_err_msg[0]) QvSetErrMsg(25007, ":UpdateZARNselection()");
  Tell(chooser, done ? "" : PW_err_msg);
  return done;
}

int Invoke(PtWidget_t* chooser, long reason, unsigned long subtype, PhEvent_t* event) {
  PtCallbackInfo_t info{static_cast<unsigned long>(reason), subtype, event, nullptr};
  PtInvokeCallbackList(chooser, reason, &info);
  return Pt_CONTINUE;
}

int DvlDBSelectReset(PtWidget_t*, void* chooser, PtCallbackInfo_t* info) {
  return Invoke(static_cast<PtWidget_t*>(chooser), Qv_CB_DBSEL_RESET, 1, info ? info->event : nullptr);
}

// Apply with no record chosen (the lists could not be built, or the group holds none of the
// type) is refused in words: the caller would store a point that names no record.
int DvlDBSelectApply(PtWidget_t*, void* chooser, PtCallbackInfo_t* info) {
  auto* self = static_cast<PtWidget_t*>(chooser);
  ChooserState& st = State(self);
  DbSelectBlock block;
  const char* shown = st.box[kRecord] ? PtGetString(st.box[kRecord], Pt_ARG_TEXT_STRING) : "";
  if (!ReadBlock(self, &block) || !*block.info.record || !shown || !*shown) {
    char text[129];
    Tell(self, Qvmsgtxt(25519, text, nullptr, 0));
    PtBeep();
    return Pt_CONTINUE;
  }
  return Invoke(static_cast<PtWidget_t*>(chooser), Qv_CB_DBSEL_APPLY, 1, info ? info->event : nullptr);
}
int DvlDBSelectCancel(PtWidget_t*, void* chooser, PtCallbackInfo_t* info) {
  return Invoke(static_cast<PtWidget_t*>(chooser), Qv_CB_DBSEL_CANCEL, 0, info ? info->event : nullptr);
}
int DvlDBSelectClose(PtWidget_t*, void* chooser, PtCallbackInfo_t* info) {
  auto* we = info ? static_cast<PhWindowEvent_t*>(info->cbdata) : nullptr;
  if (we && we->event_f == Ph_WM_CLOSE)
    return Invoke(static_cast<PtWidget_t*>(chooser), Qv_CB_DBSEL_CANCEL, 0, info->event);
  return Pt_CONTINUE;
}

int DvlDBSelectSelection(PtWidget_t* widget, void* data, PtCallbackInfo_t* info) {
  auto* chooser = static_cast<PtWidget_t*>(data);
  auto* cb = info ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  DbSelectBlock block;
  if (!cb || !cb->item || !*cb->item || !ReadBlock(chooser, &block)) return Pt_CONTINUE;
  ChooserState& st = State(chooser);
  char item[QV_LIST_SEL_TEXT_MAX + 1];
  unc_to_cp866(cb->item, item, sizeof item);
  DbSelectInfo& s = block.info;
  struct Level { int box; char* field; char letter; };
  const Level levels[] = {{kServer, s.server, 's'}, {kGroup, s.group, 'g'}, {kType, s.type_text, 't'},
                          {kRecord, s.record, 'r'}, {kField, s.field_text, 'u'}};
  for (const Level& l : levels) {
    if (widget != st.box[l.box]) continue;
    if (strcmp(item, l.field) == 0) return Pt_CONTINUE;
    CopyCut(l.field, item, 80);
    st.position[l.box] = static_cast<short>(cb->item_pos);
    Refresh(chooser, &s, l.letter);
  }
  if (widget == st.box[kDataIs]) {
    if (cb->item_pos < 1 || cb->item_pos > 5) return Pt_CONTINUE;
    CopyCut(s.data_is_text, item, 80);
    st.position[kDataIs] = static_cast<short>(cb->item_pos);
    s.data_is_index = static_cast<int16_t>(cb->item_pos - 1);
    Refresh(chooser, &s, 'd');
  }
  WriteBlock(chooser, block);
  return Pt_CONTINUE;
}

void BlockBox(PtWidget_t* box, bool blocked) {
  if (box) PtSetResource(box, Pt_ARG_FLAGS, blocked ? Pt_TRUE : Pt_FALSE, Pt_BLOCKED | Pt_GHOST);
}

int DvlDBSelectUseDefSrvr(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  auto* chooser = static_cast<PtWidget_t*>(data);
  auto* cb = info ? static_cast<PtOnOffCallback_t*>(info->cbdata) : nullptr;
  DbSelectBlock block;
  if (!cb || !ReadBlock(chooser, &block)) return Pt_CONTINUE;
  ChooserState& st = State(chooser);
  if (cb->state) block.info.flags |= DBSEL_DEFAULT_SERVER_ONLY;
  else block.info.flags &= ~DBSEL_DEFAULT_SERVER_ONLY;
  BlockBox(st.box[kServer], cb->state != 0);
  // Both ways the server list is built again: switched off, the box that held the default
  // server alone lists every server again, the server shown staying chosen when it is listed.
  Refresh(chooser, &block.info, 'i');
  WriteBlock(chooser, block);
  return Pt_CONTINUE;
}

PtWidget_t* MakeLabel(PtWidget_t* window, int x, int y, const char* text, const char* font) {
  PtArg_t a[4];
  PhPoint_t pos{static_cast<short>(x), static_cast<short>(y)};
  PhDim_t dim{kColumn, kRow};
  PtSetArg(&a[0], Pt_ARG_POS, &pos, 0);
  PtSetArg(&a[1], Pt_ARG_DIM, &dim, 0);
  PtSetArg(&a[2], Pt_ARG_TEXT_FONT, font, 0);
  PtSetArg(&a[3], Pt_ARG_HORIZONTAL_ALIGNMENT, 0, 0);  // left
  PtWidget_t* label = PtCreateWidget(PtLabel, window, 4, a);
  qv_set_widget_text(label, Pt_ARG_TEXT_STRING, text);
  return label;
}

PtWidget_t* MakeBox(PtWidget_t* chooser, PtWidget_t* window, int x, int y, int rows) {
  PtArg_t a[7];
  PhPoint_t pos{static_cast<short>(x), static_cast<short>(y)};
  PhDim_t dim{kColumn, kRow};
  const char* font = PtGetString(chooser, Qv_ARG_DBSEL_FONT);
  PtSetArg(&a[0], Pt_ARG_POS, &pos, 0);
  PtSetArg(&a[1], Pt_ARG_DIM, &dim, 0);
  PtSetArg(&a[2], Pt_ARG_BORDER_WIDTH, 1, 0);
  PtSetArg(&a[3], Pt_ARG_TEXT_FONT, font, 0);
  PtSetArg(&a[4], Pt_ARG_LIST_FONT, font, 0);
  PtSetArg(&a[5], Pt_ARG_VISIBLE_COUNT, rows, 0);
  PtSetArg(&a[6], Pt_ARG_TEXT_FLAGS, Pt_FALSE, Pt_EDITABLE);
  PtWidget_t* box = PtCreateWidget(PtComboBox, window, 7, a);
  if (box) PtAddCallback(box, Pt_CB_SELECTION, DvlDBSelectSelection, chooser);
  return box;
}

// The data-is items from "DataIs.dial" of the Dial directory, else "N/A".
void LoadDataIs(ChooserState& st) {
  const char* root = PW_Run_Dir[0] ? PW_Run_Dir : "..";
  char path[256];
  const char* found = QvGetAppPath(path, root, "Dial", "DataIs.dial", 1);
  if (!found) {
    if (Monitor) QvConsoleMsg(nullptr);
    snprintf(path, sizeof path, "../Dial/%s", "DataIs.dial");
  }
  if (!make_dial_list_from_file(st.data_is_list, sizeof st.data_is_list - 1, path, nullptr) ||
      !*st.data_is_list)
    snprintf(st.data_is_list, sizeof st.data_is_list, "N/A");
}

// Builds the chooser's window when the chooser is realized.
void dbselect_procreate(PtWidget_t* chooser) {
  ChooserState& st = State(chooser);
  if (st.window) return;
  const unsigned flags = Flags(chooser);
  PtWidget_t* owner = PtWidgetParent(chooser);
  PtWidget_t* owner_window = owner ? (PtGetWindow(owner) ? PtGetWindow(owner) : owner) : nullptr;

  PtArg_t a[6];
  int n = 0;
  PhPoint_t origin{100, 100};
  PtSetArg(&a[n++], Pt_ARG_POS, &origin, 0);
  PtSetArg(&a[n++], Pt_ARG_WINDOW_MANAGED_FLAGS, Pt_FALSE, Ph_WM_CLOSE);
  PtSetArg(&a[n++], Pt_ARG_WINDOW_NOTIFY_FLAGS, Pt_TRUE, Ph_WM_CLOSE);
  PtSetArg(&a[n++], Pt_ARG_WINDOW_CURSOR_OVERRIDE, Pt_TRUE, 0);
  const char* title = PtGetString(chooser, Qv_ARG_DBSEL_TITLE);
  if (!title || !*title) PtSetArg(&a[n++], Pt_ARG_WINDOW_RENDER_FLAGS, Pt_FALSE, Ph_WM_RENDER_TITLE);
  st.window = PtCreateWidget(PtWindow, owner_window ? owner_window : Pt_NO_PARENT, n, a);
  if (!st.window) return;
  ApSetName(st.window, "DvlDBSelect");
  if (title && *title) qv_set_widget_text(st.window, Pt_ARG_WINDOW_TITLE, title);
  PtAddCallback(st.window, Pt_CB_WINDOW, DvlDBSelectClose, chooser);

  DbSelectBlock block{};
  ReadBlock(chooser, &block);
  const char* bold = PtGetString(chooser, Qv_ARG_DBSEL_BOLD_FONT);
  int y = 5;
  if (flags & DBSEL_DEFAULT_SERVER_SWITCH) {
    PtArg_t b[4];
    PhPoint_t pos{kLeft, 5};
    PhDim_t dim{kColumn, kRow};
    PtSetArg(&b[0], Pt_ARG_POS, &pos, 0);
    PtSetArg(&b[1], Pt_ARG_DIM, &dim, 0);
    PtSetArg(&b[2], Pt_ARG_TEXT_FONT, bold, 0);
    PtSetArg(&b[3], Pt_ARG_ONOFF_STATE, (block.info.flags & DBSEL_DEFAULT_SERVER_ONLY) ? 1 : 0, 0);
    st.def_switch = PtCreateWidget(PtOnOffButton, st.window, 4, b);
    char text[129];
    qv_set_widget_text(st.def_switch, Pt_ARG_TEXT_STRING, Qvmsgtxt(25499, text, nullptr, 0));
    PtAddCallback(st.def_switch, Pt_CB_ONOFF_NEW_VALUE, DvlDBSelectUseDefSrvr, chooser);
    y += 25;
  }
  auto label = [&](int box) { return PtGetString(chooser, Qv_ARG_DBSEL_LABEL_FIRST + box); };
  // Rows of two: a label row, then the boxes under it, the next label row 5 below them.
  auto row = [&](int left, int right) {
    int x = kLeft;
    int boxes[2] = {left, right};
    int xs[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      if (boxes[i] < 0) continue;
      xs[i] = x;
      MakeLabel(st.window, x, y, label(boxes[i]), bold);
      x = kRight;
    }
    y += kRow;
    for (int i = 0; i < 2; ++i)
      if (boxes[i] >= 0)
        st.box[boxes[i]] = MakeBox(chooser, st.window, xs[i], y, boxes[i] == kDataIs ? 10 : kVisibleItems);
    y += kRow + 5;
  };
  row(kServer, kGroup);
  row(kType, kRecord);
  int field = (flags & DBSEL_NO_FIELD) ? -1 : kField, data_is = (flags & DBSEL_NO_DATA_IS) ? -1 : kDataIs;
  if (field >= 0 || data_is >= 0) row(field >= 0 ? field : data_is, field >= 0 ? data_is : -1);
  {
    PhDim_t dim{575 - kLeft, kRow};
    st.status = MakeLabel(st.window, kLeft, y, "", PtGetString(chooser, Qv_ARG_DBSEL_FONT));
    PtSetResource(st.status, Pt_ARG_DIM, &dim, 0);
    y += kRow + 5;
  }
  if (block.info.flags & DBSEL_DEFAULT_SERVER_ONLY) BlockBox(st.box[kServer], true);
  if (st.box[kDataIs]) {
    LoadDataIs(st);
    UpdateListWidgetList(st.box[kDataIs], st.data_is_list, 1, 0, nullptr, nullptr, 10);
  }

  // Buttons: Cancel, Apply, Reset, centred in 575.
  const char* button_font = (flags & DBSEL_AT_POSITION) ? bold : "TextFont09b";
  struct { long text; PtCallbackF_t f; } buttons[kButtons] = {
      {Qv_ARG_DBSEL_CANCEL_TEXT, DvlDBSelectCancel},
      {Qv_ARG_DBSEL_APPLY_TEXT, DvlDBSelectApply},
      {Qv_ARG_DBSEL_RESET_TEXT, DvlDBSelectReset}};
  int count = (flags & DBSEL_NO_RESET) ? 2 : 3;
  int x = (575 - (count * kButtonWidth + (count - 1) * kButtonGap)) / 2;
  for (int i = 0; i < count; ++i) {
    PtArg_t b[4];
    PhPoint_t pos{static_cast<short>(x), static_cast<short>(y)};
    PhDim_t dim{kButtonWidth, kButtonHeight};
    PtSetArg(&b[0], Pt_ARG_POS, &pos, 0);
    PtSetArg(&b[1], Pt_ARG_DIM, &dim, 0);
    PtSetArg(&b[2], Pt_ARG_TEXT_FONT, button_font, 0);
    PtSetArg(&b[3], Pt_ARG_FLAGS, PtWidgetFlags(chooser) & Pt_ETCH_HIGHLIGHT, Pt_ETCH_HIGHLIGHT);
    st.button[i] = PtCreateWidget(PtButton, st.window, 4, b);
    QvSetAccelText(st.button[i], PtGetString(chooser, buttons[i].text));
    PtAddCallback(st.button[i], Pt_CB_ACTIVATE, buttons[i].f, chooser);
    x += kButtonWidth + kButtonGap;
  }
  PtAddHotkeyHandler(st.button[kCancel], Pk_Escape, 0, 0, nullptr, nullptr);

  PhDim_t size{580, static_cast<unsigned short>(y + kButtonHeight + 5)};
  PtSetResource(st.window, Pt_ARG_DIM, &size, 0);
  PhPoint_t where{100, 100};
  bool place = true;
  if (flags & DBSEL_AT_POSITION) {
    const void* pos = PtGetData(chooser, Qv_ARG_DBSEL_POS, nullptr);
    PhPoint_t offset{0, 0};
    if (owner_window) PtWidgetOffset(owner_window, &offset);
    if (pos) where = *static_cast<const PhPoint_t*>(pos);
    where.x = static_cast<short>(where.x + offset.x);
    where.y = static_cast<short>(where.y + offset.y);
  } else if (flags & DBSEL_PLACE_BY_PLATFORM) {
    PtCalcAbsPosition(owner_window, nullptr, &size, &where);
  } else if (owner_window) {
    PhArea_t area{};
    PhPoint_t offset{0, 0};
    PtWidgetArea(owner_window, &area);
    PtWidgetOffset(owner_window, &offset);
    where.x = static_cast<short>(offset.x + (area.size.w - size.w) / 2);
    where.y = static_cast<short>(offset.y + (area.size.h - size.h) / 2);
  } else {
    place = false;
  }
  if (place) PtSetResource(st.window, Pt_ARG_POS, &where, 0);
  PtRealizeWidget(st.window);
}

void dbselect_dflts(PtWidget_t* chooser) {
  PtSetResource(chooser, Pt_ARG_FLAGS, Pt_TRUE, Pt_ETCH_HIGHLIGHT);
  char text[129];
  PtSetResource(chooser, Qv_ARG_DBSEL_TITLE, Qvmsgtxt(25500, text, nullptr, 0), 0);
  for (int i = 0; i < 6; ++i)
    PtSetResource(chooser, Qv_ARG_DBSEL_LABEL_FIRST + i, Qvmsgtxt(25501 + i, text, nullptr, 0), 0);
  PtSetResource(chooser, Qv_ARG_DBSEL_RESET_TEXT, Qvmsgtxt(25203, text, nullptr, 0), 0);
  PtSetResource(chooser, Qv_ARG_DBSEL_APPLY_TEXT, Qvmsgtxt(25200, text, nullptr, 0), 0);
  PtSetResource(chooser, Qv_ARG_DBSEL_CANCEL_TEXT, Qvmsgtxt(25201, text, nullptr, 0), 0);
}

void dbselect_unrealize(PtWidget_t* chooser) {
  ChooserState& st = State(chooser);
  if (st.window && PtWidgetIsAlive(st.window)) PtUnrealizeWidget(st.window);
}

void dbselect_destroy(PtWidget_t* chooser) {
  ChooserState& st = State(chooser);
  if (st.window && PtWidgetIsAlive(st.window)) PtDestroyWidget(st.window);
  st = ChooserState{};
}

// A new remembered position: shown in its box, and the whole chooser refreshed.
void dbselect_position(PtWidget_t* chooser, long type) {
  ChooserState& st = State(chooser);
  int box = static_cast<int>(type - Qv_ARG_DBSEL_POSITION_FIRST);
  st.position[box] = static_cast<short>(PtGetLong(chooser, type));
  if (!st.window || !st.box[box]) return;
  PtSetResource(st.box[box], Pt_ARG_CBOX_SEL_ITEM, st.position[box], 0);
  DbSelectBlock block;
  if (!ReadBlock(chooser, &block)) return;
  Refresh(chooser, &block.info, 'i');
  WriteBlock(chooser, block);
}

// Ends the dialog on one of the chooser's three reasons.
int dbselect_response(PtWidget_t*, void* data, PtCallbackInfo_t* info) {
  auto* block = static_cast<DbSelectBlock*>(data);
  if (!info) return Pt_CONTINUE;
  switch (info->reason) {
    case Qv_CB_DBSEL_APPLY: block->result = 1; break;
    case Qv_CB_DBSEL_CANCEL: block->result = 0; break;
    case Qv_CB_DBSEL_RESET: block->result = -2; break;
    default: return Pt_CONTINUE;
  }
  block->done |= 1;
  if (block->unblock && block->parent) PtSetResource(block->parent, Pt_ARG_FLAGS, Pt_FALSE, Pt_BLOCKED);
  return Pt_CONTINUE;
}

}  // namespace

PtWidgetClassRef_t PtCreateDvlDBSelectClass() {
  if (PtDvlDBSelect) return PtDvlDBSelect;
  static PtResourceRec_t resources[35];
  int n = 0;
  static const char* const kFonts[] = {"TextFont09b", "TextFont09"};
  for (long code = Qv_ARG_DBSEL_BOLD_FONT; code <= Qv_ARG_DBSEL_CONTROL_FIRST + 4; ++code) {
    intptr_t deflt = code <= Qv_ARG_DBSEL_FONT ? reinterpret_cast<intptr_t>(kFonts[code - Qv_ARG_DBSEL_BOLD_FONT]) : 0;
    resources[n++] = {code, Pt_KIND_STRING, 0, nullptr, deflt};
  }
  for (int i = 0; i < 6; ++i)
    resources[n++] = {Qv_ARG_DBSEL_POSITION_FIRST + i, Pt_KIND_SCALAR, 0, dbselect_position, 0};
  resources[n++] = {Qv_ARG_DBSEL_FLAGS, Pt_KIND_SCALAR, 0, nullptr, 0};
  resources[n++] = {Qv_ARG_DBSEL_POS, Pt_KIND_STRUCT, sizeof(PhPoint_t), nullptr, 0};
  for (long code : {Qv_CB_DBSEL_RESET, Qv_CB_DBSEL_APPLY, Qv_CB_DBSEL_CANCEL})
    resources[n++] = {code, Pt_KIND_CALLBACK, 0, nullptr, 0};
  static PtClassMethods_t methods{};
  methods.defaults_f = dbselect_dflts;
  methods.realized_f = dbselect_procreate;
  methods.unrealize_f = dbselect_unrealize;
  methods.destroy_f = dbselect_destroy;
  PtDvlDBSelect = PtCreateWidgetClass(PtContainer, "PtDvlDBSelect", resources, n, &methods);
  return PtDvlDBSelect;
}

int DvlDBSelectDialog(PtWidget_t* parent, unsigned flags, const PhPoint_t* position,
                      const char* bold_font, const char* font, DbSelectInfo* info,
                      const char* servers, const char* groups, const char* types,
                      const char* records, const char* fields) {
  if (!info) return -1;
  auto* block = static_cast<DbSelectBlock*>(calloc(1, sizeof(DbSelectBlock)));
  if (!block) Qvmemfail("DvlDBSelectDialog()");
  block->info = *info;
  PtWidget_t* window = parent ? (PtGetWindow(parent) ? PtGetWindow(parent) : parent) : nullptr;
  block->parent = window;
  long cursor = window ? PtGetLong(window, Pt_ARG_CURSOR_TYPE) : 0;
  if (window && !(PtWidgetFlags(window) & Pt_BLOCKED)) {
    PtSetResource(window, Pt_ARG_FLAGS, Pt_TRUE, Pt_BLOCKED);
    block->unblock = 1;
  }
  if (window) PtSetResource(window, Pt_ARG_CURSOR_TYPE, Ph_CURSOR_WAIT, 0);
  auto undo = [&] {
    if (!window) return;
    if (block->unblock) PtSetResource(window, Pt_ARG_FLAGS, Pt_FALSE, Pt_BLOCKED);
    PtSetResource(window, Pt_ARG_CURSOR_TYPE, cursor, 0);
  };

  PtCreateDvlDBSelectClass();
  PtArg_t a[16];
  int n = 0;
  if (bold_font && *bold_font) PtSetArg(&a[n++], Qv_ARG_DBSEL_BOLD_FONT, bold_font, 0);
  if (font && *font) PtSetArg(&a[n++], Qv_ARG_DBSEL_FONT, font, 0);
  if (position && (flags & DBSEL_AT_POSITION)) PtSetArg(&a[n++], Qv_ARG_DBSEL_POS, position, 0);
  const char* controls[] = {servers, groups, types, records, fields};
  for (int i = 0; i < 5; ++i)
    if (controls[i] && *controls[i]) PtSetArg(&a[n++], Qv_ARG_DBSEL_CONTROL_FIRST + i, controls[i], 0);
  PtSetArg(&a[n++], Qv_ARG_DBSEL_FLAGS, flags, 0);
  PtCallback_t response{dbselect_response, block};
  for (long code : {Qv_CB_DBSEL_RESET, Qv_CB_DBSEL_APPLY, Qv_CB_DBSEL_CANCEL})
    PtSetArg(&a[n++], code, &response, 1);
  PtSetArg(&a[n++], Pt_ARG_USER_DATA, block, sizeof *block);
  PtWidget_t* chooser = PtCreateWidget(PtDvlDBSelect, window ? window : Pt_NO_PARENT, n, a);
  if (!chooser) {
    snprintf(PW_err_msg, sizeof PW_err_msg, "Unable to create DB Select widget ?\n");
    undo();
    free(block);
    return -1;
  }
  PtRealizeWidget(chooser);
  DbSelectBlock working;
  if (ReadBlock(chooser, &working)) {
    State(chooser).opening = true;
    // Lists that cannot be built (the server not reached) leave the boxes empty: told.
    Refresh(chooser, &working.info, 'i');
    State(chooser).opening = false;
    WriteBlock(chooser, working);
  }
  int modal = PtModalStart();
  while (!(block->done & 1) && PtWidgetIsAlive(chooser)) PtProcessEvent();
  PtModalEnd(modal);

  int result = block->result;
  if (result == 1 && ReadBlock(chooser, &working)) {
    const DbSelectInfo before = *info;
    *info = working.info;
    // The units and text are those of the point they were fetched for: another point starts
    // without them, so that a fetch that fails leaves none rather than the point's before.
    if (strcmp(before.server, info->server) != 0 || strcmp(before.group, info->group) != 0 ||
        before.type_index != info->type_index || strcmp(before.record, info->record) != 0) {
      info->units[0] = '\0';
      info->point_text[0] = '\0';
    }
    GetZarnUnitsLabel(info);
  } else if (result == -2) {
    info->server[0] = info->group[0] = info->record[0] = '\0';
    info->type_text[0] = info->field_text[0] = info->data_is_text[0] = info->units[0] = '\0';
    info->type_index = info->field_index = info->data_is_index = 0;
  }
  if (window) PtSetResource(window, Pt_ARG_CURSOR_TYPE, cursor, 0);
  PtUnrealizeWidget(chooser);
  PtDestroyWidget(chooser);
  free(block);
  return result;
}
