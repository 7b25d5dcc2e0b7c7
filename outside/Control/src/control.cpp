// Control: the user's check, the record, the value box and the control itself.
#include "outside/Control/control.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/ByteOrder.h"
#include "client/DatabaseMsgHeader.h"
#include "client/RecordHeader.h"
#include "client/RequestType.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/controls.h"
#include "client/events.h"
#include "client/faultlog.h"
#include "client/numtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "platform/gui/events.h"
#include "platform/gui/resources.h"

namespace {

// The window kind the plant's point dialogs share (Lockout, AlarmGate, Dizuvovaz): the value box
// opens beside them and stays over the table that started it, as they do.
constexpr const char* kPointDialogKind = "point";

constexpr const char* kTitle = "Управление";

struct Options {
  std::string server, group, record, value, units;
  int type = 0;         // -1: -T gave no record type
  std::string typeText;  // what -T gave
  bool hasValue = false;
};

// The record as read at start.
struct Point {
  uint16_t index = 0;
  int type = 0;
  std::vector<uint8_t> data;

  uint32_t Flags() const { return LeGetU32(data.data(), RecHead::Flags); }
  std::string Text(size_t offset, size_t size) const {
    if (offset + size > data.size()) return std::string();
    const char* t = reinterpret_cast<const char*>(data.data() + offset);
    return std::string(t, strnlen(t, size - 1));
  }
  // States the record takes: 2 to the power of its state bits.
  int States() const {
    int bits = data.size() > 292 ? LeGetI16(data.data(), LogicalRec::StateBits) : 1;
    if (type == RecType::Logical) bits = bits >= 1 && bits <= 3 ? bits : 1;
    if (type == RecType::MultiState) bits = bits >= 1 && bits <= 8 ? bits : 1;
    return 1 << bits;
  }
  std::string StateText(int state) const {
    if (type != RecType::Logical || state < 0 || state > int(LogicalRec::MaxState)) return "";
    return Text(LogicalRec::StateText(size_t(state)), LogicalRec::StateTextSize);
  }
  int Precision() const {
    int p = LeGetU16(data.data(), NumericRec::Precision);
    return p > 9 ? 9 : p;
  }
};

std::string Utf8(const std::string& cp866) {
  std::vector<char> out(cp866.size() * 3 + 1);
  if (cp866_to_unc(cp866.c_str(), out.data(), int(out.size())) < 0) return cp866;
  return out.data();
}

std::string Cp866(const std::string& utf8) {
  std::vector<char> out(utf8.size() + 1);
  if (unc_to_cp866(utf8.c_str(), out.data(), int(out.size())) < 0) return utf8;
  return out.data();
}

bool g_gui = false;

// The value box while it stands: a refusal or failure is told over it, with what was typed.
PtWidget_t* g_box = nullptr;

// The refusal or failure, in a box and in the system error log.
void Tell(const std::string& utf8) {
  FaultLog(GszAppName, Cp866(utf8).c_str());
  std::fprintf(stderr, "Control: %s\n", utf8.c_str());
  if (!g_gui) g_gui = PtInit("Control") == 0;
  PtWidget_t* over = g_box && PtWidgetIsAlive(g_box) ? g_box : nullptr;
  if (g_gui) PtAskQuestion(over, kTitle, utf8.c_str(), nullptr, "OK", nullptr, nullptr, 1);
}

// The value box goes when the control is done with, however it ends.
struct BoxGone {
  ~BoxGone() {
    if (g_box && PtWidgetIsAlive(g_box)) PtDestroyWidget(g_box);
    g_box = nullptr;
  }
};

std::string PointName(const Options& o) { return Utf8(o.group + "." + o.record); }

// The value typed or given, as the record stores it; false when it is not one the record
// takes (why, in words).
struct Value {
  double number = 0;
  int state = 0;
  std::string text;  // CP866
  std::string shown; // for the event (CP866)
};

// Characters of the value an operator event holds.
constexpr size_t kEventValueMax = 20;

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool ParseValue(const Point& p, const std::string& given, Value* v, std::string* why) {
  std::string t = Trim(given);
  if (p.type == RecType::Text) {
    v->text = given;
    v->shown = given.substr(0, 20);
    return true;
  }
  if (p.type == RecType::Logical || p.type == RecType::MultiState) {
    int states = p.States();
    for (int s = 0; s < states && !t.empty(); ++s)
      if (Trim(p.StateText(s)) == t) {
        v->state = s;
        v->shown = p.StateText(s);
        return true;
      }
    long long n = -1;
    if (!TextToWhole(t, 0, states - 1, &n)) {
      *why = "Точка принимает состояния от 0 до " + std::to_string(states - 1) + ".";
      return false;
    }
    v->state = int(n);
    std::string text = Trim(p.StateText(v->state));
    v->shown = text.empty() ? std::to_string(n) : text;
    return true;
  }
  // "3,5" is 3.5 as the operator meant it; "3.5" is too, whatever the machine's locale.
  double d = 0;
  if (!TextToReal(t, &d)) {
    *why = "Значение должно быть числом.";
    return false;
  }
  v->number = d;
  // The event holds so many characters of the value: a longer one loses decimals first, as many
  // as it must, and only a whole part too long for it is written with an exponent. The point's
  // own decimals tell it where they tell it as sent; otherwise, and on a point without decimals
  // of its own, it is told with every digit it has.
  v->shown = NumberToldWithDecimals(d, p.type == RecType::Numeric ? p.Precision() : -1,
                                    kEventValueMax);
  return true;
}

PtWidget_t* Make(PtWidget_t* window, PtWidgetClassRef_t cls, const char* name, short x, short y,
                 unsigned short w, unsigned short h, const char* text) {
  PhPoint_t pos{x, y};
  PhDim_t size{w, h};
  PtArg_t a[3];
  PtSetArg(&a[0], Pt_ARG_POS, &pos, 0);
  PtSetArg(&a[1], Pt_ARG_DIM, &size, 0);
  PtSetArg(&a[2], Pt_ARG_TEXT_STRING, text, 0);
  PtWidget_t* widget = PtCreateWidget(cls, window, 3, a);
  ApSetName(widget, name);
  return widget;
}

// What the value box says of the values the point takes (UTF-8).
std::string Hint(const Options& o, const Point& p) {
  if (p.type == RecType::Logical || p.type == RecType::MultiState) {
    std::string hint = "Состояния:";
    int states = p.States();
    for (int s = 0; s < states && s < 8; ++s) {
      std::string text = Trim(p.StateText(s));
      hint += (s ? ", " : " ") + std::to_string(s) + (text.empty() ? "" : " — " + Utf8(text));
    }
    if (states > 8) hint += " … " + std::to_string(states - 1);
    return hint;
  }
  if (p.type == RecType::Text) return "Текст";
  std::string units = o.units;
  if (units.empty() && p.type == RecType::Numeric)
    units = Trim(p.Text(NumericRec::Units, NumericRec::UnitsSize));
  return units.empty() ? "Число" : "Число, " + Utf8(units);
}

// Asks for the value: the point's name and description, what it takes, a text field, OK and
// Cancel. False when cancelled (the box is gone). On OK the box stands (g_box) with what was
// typed (given as the field holds it, UTF-8) until the control is done with, and asked again it
// takes up the typing there.
bool AskValue(const Options& o, const Point& p, std::string* value) {
  if (!g_gui) g_gui = PtInit("Control") == 0;
  if (!g_gui) return false;
  static int result = 0;
  result = 0;
  if (g_box && PtWidgetIsAlive(g_box)) {
    PtWidget_t* text = ApGetWidgetPtr(g_box, "value");
    PtWindowFocus(g_box);
    if (text) PtGiveFocus(text, nullptr);
    while (result == 0 && PtWidgetIsAlive(g_box)) PtProcessEvent();
    const bool ok = result == 1 && PtWidgetIsAlive(g_box) && text;
    if (ok) *value = PtGetString(text, Pt_ARG_TEXT_STRING);
    if (!ok && PtWidgetIsAlive(g_box)) PtDestroyWidget(g_box);
    if (!ok) g_box = nullptr;
    return ok;
  }
  PhDim_t dim{380, 150};
  PtArg_t args[2];
  PtSetArg(&args[0], Pt_ARG_DIM, &dim, 0);
  PtSetArg(&args[1], Pt_ARG_WINDOW_TITLE, kTitle, 0);
  PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 2, args);
  ApSetName(window, "Control");
  std::string description = Trim(p.Text(CommonRec::Description, CommonRec::DescriptionSize));
  Make(window, PtLabel, "point", 10, 8, 360, 22, ("Точка " + PointName(o)).c_str());
  Make(window, PtLabel, "description", 10, 30, 360, 22, Utf8(description).c_str());
  Make(window, PtLabel, "hint", 10, 52, 360, 22, Hint(o, p).c_str());
  PtWidget_t* text = Make(window, PtText, "value", 10, 78, 240, 26, "");
  // A text point takes as many characters as a text control carries: the field takes no more.
  if (p.type == RecType::Text) PtSetResource(text, Pt_ARG_MAX_LENGTH, long(CTRL_TEXT_MAX), 0);
  if (!o.units.empty()) Make(window, PtLabel, "units", 260, 78, 110, 26, Utf8(o.units).c_str());
  PtWidget_t* ok = Make(window, PtButton, "ok", 90, 114, 90, 26, "ОК");
  PtWidget_t* cancel = Make(window, PtButton, "cancel", 200, 114, 90, 26, "Отмена");
  PtAddCallback(ok, Pt_CB_ACTIVATE, [](PtWidget_t*, void*, PtCallbackInfo_t*) -> int {
    result = 1;
    return Pt_CONTINUE;
  }, nullptr);
  // Enter in the field sends; leaving it (Tab to the buttons, a click elsewhere) sends nothing.
  PtAddCallback(text, Pt_CB_ACTIVATE, [](PtWidget_t*, void*, PtCallbackInfo_t* info) -> int {
    if (info && info->reason_subtype == Pt_CHANGE_ACTIVATE) return Pt_CONTINUE;
    result = 1;
    return Pt_CONTINUE;
  }, nullptr);
  PtAddCallback(cancel, Pt_CB_ACTIVATE, [](PtWidget_t*, void*, PtCallbackInfo_t*) -> int {
    result = -1;
    return Pt_CONTINUE;
  }, nullptr);
  PtDialogButtons(window, ok, cancel);
  // A dialog on one point, as the point dialogs beside it: it opens clear of them, and over the
  // window that started it (DataGrid's row menu).
  PtWindowKind(window, kPointDialogKind);
  PtRealizeWidget(window);
  // The operator asked for this window: it comes to the front with the typing in its field.
  PtWindowToFront(window);
  PtWindowFocus(window);
  PtGiveFocus(text, nullptr);
  while (result == 0 && PtWidgetIsAlive(window)) PtProcessEvent();
  bool ok_ = result == 1 && PtWidgetIsAlive(window);
  if (ok_) *value = PtGetString(text, Pt_ARG_TEXT_STRING);
  if (ok_) g_box = window;
  else if (PtWidgetIsAlive(window)) PtDestroyWidget(window);
  return ok_;
}

// The refusal of an inhibited point, with its reason.
std::string InhibitedText(const Options& o) {
  char reason[304];
  ControlInhibitReason(o.server.empty() ? nullptr : o.server.c_str(), o.group.c_str(), o.type,
                       o.record.c_str(), reason, sizeof reason);
  std::string text = "Управление точкой " + PointName(o) + " запрещено (запрет управления)";
  return text + (reason[0] ? ": " + Utf8(reason) + "." : ".");
}

// The refusal of a text the control cannot carry whole.
std::string TextRefused(const Options& o) {
  return "Текст для точки " + PointName(o) + " не отправлен: он длиннее " +
         std::to_string(CTRL_TEXT_MAX) + " знаков или в нем есть знак вне набора знаков системы.";
}

}  // namespace

int ControlRun(int argc, char** argv) {
  GszAppName = "Control";
  Options o;
  int c;
  opterr = 0;
  optind = 1;
  while ((c = getopt(argc, argv, "D:G:R:T:V:U:S:")) != -1) {
    switch (c) {
      case 'D': o.server = optarg; break;
      case 'G': o.group = optarg; break;
      case 'R': o.record = optarg; break;
      case 'T': {
        // A record type is a whole number of 1 to 255: "4x" is none, not 4, and 300 is not
        // taken as the byte it would be sent as.
        long long type = 0;
        o.type = TextToWhole(optarg, 1, 255, &type) ? int(type) : -1;
        o.typeText = optarg;
        break;
      }
      case 'V': o.value = optarg, o.hasValue = true; break;
      case 'U': o.units = optarg; break;
      default: break;
    }
  }
  if (o.type < 0) {
    Tell("Тип записи \"" + Utf8(o.typeText) +
         "\" не целое число от 1 до 255: управление не выполнено.");
    return kControlBadArgs;
  }
  if (o.group.empty() || o.record.empty() || o.type <= 0 || o.type > 255) {
    std::fprintf(stderr,
                 "usage: Control -D server -G group -R record -T type [-V value] [-U units]\n");
    return kControlBadArgs;
  }
  const char* server = o.server.empty() ? nullptr : o.server.c_str();
  if (!ClientServerAttach(64000, server)) {
    Tell("Нет связи с сервером базы данных: управление не выполнено.");
    return kControlBadArgs;
  }
  // Who asks: nobody logged in, or a user barred from controls, sends nothing. Asked again
  // when the control is sent: the user in force then is the one who sends it. The user in
  // force and his level are his own server's; his bar is read on the point's server where it
  // holds him, else on his own; a bar that cannot be read refuses, told why.
  std::string userName;
  auto mayControl = [&] {
    UserRecord user{};
    int level = CurrentAccessDataAM(&user, nullptr);
    userName.assign(user.name, strnlen(user.name, sizeof user.name - 1));
    if (level <= 0) {
      Tell("Управление точкой " + PointName(o) +
           " не выполнено: в системе нет пользователя. Войдите в систему.");
      return false;
    }
    if (level >= kSuperUserLevel) return true;
    const UserDisableBitsHeld held = UserDisableBitsWhereHeldAM(userName.c_str(), server);
    if (held.how != DisableBitsRead::Read) {
      Tell(Utf8(RightsUnreadText(userName.c_str(), held.asked.c_str(), held.how,
                                    held.notHeld.empty() ? nullptr : held.notHeld.c_str())));
      return false;
    }
    if (held.bits & kUserBarControls) {
      Tell("Управление запрещено пользователю " + Utf8(userName) + ".");
      return false;
    }
    return true;
  };
  if (!mayControl()) return kControlRefused;

  Point p;
  p.type = o.type;
  int size = ZarnSizeof(o.type);
  p.data.assign(size_t(size > 0 ? size : 0) + 8, 0);
  if (size <= 0 || CSQuery(REQ_READ_RECORD, server, o.group.c_str(), o.type, o.record.c_str(),
                           &p.index, nullptr, size, p.data.data()) != 1 ||
      p.index == 0) {
    Tell("Точка " + PointName(o) + " не найдена: управление не выполнено.");
    return kControlBadArgs;
  }
  if (p.Flags() & RecordFlag::ControlsInhibited) {
    Tell(InhibitedText(o));
    return kControlRefused;
  }

  Value v;
  std::string given = o.value;
  BoxGone box_gone;
  int status = 0;
  for (;;) {
    if (!o.hasValue) {
      std::string typed;
      if (!AskValue(o, p, &typed)) return kControlRefused;
      // A character the system's set has not would go as other characters: told over the box,
      // which keeps it to be mended, and nothing is sent.
      if (p.type == RecType::Text && !Utf8HasCp866(typed.c_str())) {
        Tell(TextRefused(o));
        continue;
      }
      given = Cp866(typed);
    }
    std::string why;
    if (!ParseValue(p, given, &v, &why)) {
      Tell("Неверное значение для точки " + PointName(o) + ". " + why);
      if (o.hasValue) return kControlRefused;
      continue;
    }
    if (!o.hasValue && !mayControl()) return kControlRefused;  // the box may have stood a while
    if (p.type != RecType::Text) break;
    // CP866 as the record keeps it: the box converted what was typed. A text the control
    // cannot carry whole is sent nowhere: told over the box, which keeps it to be mended.
    status = ExecControl(server, CTRL_KIND_TEXT, p.index, 0, v.text.c_str());
    if (status != DB_RESULT_DATA_TOO_LONG || o.hasValue) break;
    Tell(TextRefused(o));
  }

  if (p.type != RecType::Text) {
    // The 8-byte value item as the record stores its value: a state in its first byte, a
    // number as a double.
    uint8_t item[8] = {};
    int kind = CTRL_KIND_NUMERIC;
    if (p.type == RecType::Logical || p.type == RecType::MultiState) {
      kind = CTRL_KIND_LOGICAL;
      item[0] = uint8_t(v.state);
    } else {
      std::memcpy(item, &v.number, sizeof v.number);
    }
    status = ExecControl(server, kind, p.index, 0, item);
  }
  if (status == 1) {
    GenOpLogEvent(o.group.c_str(), o.record.c_str(), userName.c_str(), getnid(),
                  v.shown.c_str(), "Control");
    return kControlDone;
  }
  if (status == CTRL_STATUS_INHIBITED)
    Tell(InhibitedText(o));
  else if (status == 0)
    Tell("Сервер не принял управление точкой " + PointName(o) +
         ": у точки нет работающего сервера ввода-вывода или его очередь полна.");
  else if (status == DB_RESULT_DATA_TOO_LONG && p.type == RecType::Text)
    Tell(TextRefused(o));
  else if (status == -8 || status == -10)
    Tell("Нет связи с сервером базы данных: управление точкой " + PointName(o) +
         " не выполнено.");
  else
    Tell("Управление точкой " + PointName(o) + " не выполнено (ответ сервера " +
         std::to_string(status) + ").");
  return kControlRefused;
}
