// Widget texts from numbered messages, the date and time label and the message boxes.
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "client/DatabaseMsgHeader.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "suite/dvlapp.h"
#include "suite/src/dvl_internal.h"
#include "toolkit/qvmsg.h"

namespace {

// The user data of a widget as a text ("" when none).
std::string UserData(PtWidget_t* widget) {
  intptr_t len = 0;
  const char* data = static_cast<const char*>(PtGetData(widget, Pt_ARG_USER_DATA, &len));
  if (!data || len <= 0) return {};
  return std::string(data, strnlen(data, std::size_t(len)));
}

// The code point of the UTF-8 character at text and its length in bytes.
unsigned long DecodeUtf8(const char* text, int* length) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  int n = p[0] < 0x80 ? 1 : (p[0] >> 5) == 6 ? 2 : (p[0] >> 4) == 14 ? 3 : (p[0] >> 3) == 30 ? 4 : 1;
  unsigned long cp = n == 1 ? p[0] : (p[0] & (0x7F >> n));
  int i = 1;
  for (; i < n && p[i]; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  *length = i;
  return cp;
}

// Lower case of the letters a hotkey can carry: Latin and Cyrillic.
unsigned long LowerLetter(unsigned long cp) {
  if (cp < 0x80) return unsigned(std::tolower(int(cp)));
  if (cp >= 0x410 && cp <= 0x42F) return cp + 0x20;
  if (cp >= 0x400 && cp <= 0x40F) return cp + 0x50;
  return cp;
}

constexpr short kHotkeyFlags = 2;

}  // namespace

namespace dvl {

void SetButtonText(PtWidget_t* widget, const std::string& text) {
  const char* accel = DvlFindAccelKey(text.c_str());
  if (!accel || !*accel) {
    PtSetResource(widget, Pt_ARG_TEXT_STRING, text.c_str(), 0);
    return;
  }
  int length = 0;
  unsigned long key = DecodeUtf8(accel, &length);
  std::size_t amp = std::size_t(accel - text.c_str()) - 1;
  std::string label = text.substr(0, amp) + text.substr(amp + 1);
  std::string accelKey(accel, std::size_t(length));
  PtSetResource(widget, Pt_ARG_ACCEL_KEY, accelKey.c_str(), 0);
  PtSetResource(widget, Pt_ARG_TEXT_STRING, label.c_str(), 0);
  // The hotkey belongs to the button and works anywhere in its window (the layer looks for it
  // in the window's family); it goes with the button. Texts are set again when a window is
  // shown again: one hotkey per button.
  unsigned long lower = LowerLetter(key);
  PtRemoveHotkeyHandler(widget, lower, 0, kHotkeyFlags, nullptr, nullptr);
  PtAddHotkeyHandler(widget, lower, 0, kHotkeyFlags, nullptr, nullptr);
}

}  // namespace dvl

namespace {

// The message number of user data "<any text>#<digits>...", or 0.
int MessageNumberOf(const std::string& data) {
  if (data.empty() || std::isdigit(static_cast<unsigned char>(data[0]))) return 0;
  std::size_t hash = data.find('#');
  if (hash == std::string::npos || hash + 1 >= data.size() ||
      !std::isdigit(static_cast<unsigned char>(data[hash + 1])))
    return 0;
  long number = std::strtol(data.c_str() + hash + 1, nullptr, 10);
  return number > INT_MAX ? 0 : int(number);
}

// One piece of a date format, appended when it fits; false when the format is full.
bool Append(char* out, int size, const char* piece) {
  std::size_t have = std::strlen(out);
  std::size_t add = std::strlen(piece);
  if (have + add + 1 > std::size_t(size)) return false;
  std::memcpy(out + have, piece, add + 1);
  return have + add < 30;
}

// Length of the run of c at p, counting at most max characters (matched case-insensitively
// when fold is set).
int RunLength(const char* p, char c, int max, bool fold = false) {
  int n = 0;
  while (n < max && p[n] &&
         (p[n] == c || (fold && std::tolower(static_cast<unsigned char>(p[n])) == c)))
    ++n;
  return n;
}

}  // namespace

int DvlInitText(PtWidget_t* widget, void*, PtCallbackInfo_t*) {
  if (!widget) return 0;
  int number = MessageNumberOf(UserData(widget));
  if (number <= 0) return 0;
  int colour = 0;
  std::string text = dvl::MessageUtf8(number, &colour);
  if (text.empty()) return 0;

  PtWidgetClassRef_t cls = PtWidgetClass(widget);
  long textResource = 0, colourResource = Pt_ARG_COLOR;
  if (cls == PtButton || cls == PtMenuButton) {
    dvl::SetButtonText(widget, text);
    return 0;
  }
  if (cls == PtLabel || cls == PtComboBox || cls == PtTab || cls == PtOnOffButton ||
      cls == PtToggleButton) {
    textResource = Pt_ARG_TEXT_STRING;
  } else if (cls == PtContainer || cls == PtPane || cls == PtGroup) {
    textResource = Pt_ARG_TITLE;
  } else if (cls == PtFontSel) {
    textResource = Pt_ARG_FONT_NAME;
  } else if (cls == PtNumericFloat || cls == PtNumericInteger) {
    textResource = Pt_ARG_NUMERIC_SUFFIX;
    colourResource = Pt_ARG_NUMERIC_TEXT_COLOR;
  } else if (cls == PtWindow) {
    textResource = Pt_ARG_WINDOW_TITLE;
    colourResource = Pt_ARG_WINDOW_TITLE_COLOR;
  } else if (cls == PtBitmap) {
    textResource = Pt_ARG_BITMAP_TEXT;
    colourResource = 0;
  } else {
    return 0;
  }
  PtArg_t args[2];
  int n = 0;
  PtSetArg(&args[n++], textResource, text.c_str(), 0);
  if (colour > 0 && colourResource) PtSetArg(&args[n++], colourResource, colour, 0);
  PtSetResources(widget, n, args);
  return 0;
}

int DvlInitContainerText(PtWidget_t* container) {
  for (PtWidget_t* w = PtWidgetFamily(container, nullptr); w; w = PtWidgetFamily(container, w))
    DvlInitText(w);
  return 0;
}

char* DvlMakeTimeFmtStr(const char* pattern, char* out, int size) {
  if (!out || size <= 0) return out;
  out[0] = '\0';
  if (!pattern) return out;
  for (const char* p = pattern; *p;) {
    const char* piece = nullptr;
    char literal[2] = {*p, '\0'};
    int used = 1;
    switch (*p) {
      case 'D':
        used = RunLength(p, 'D', 2);
        piece = "%d";
        break;
      case 'H':
      case 'h':
        used = RunLength(p, 'h', 2, true);
        piece = "%H";
        break;
      case 'M':
        used = RunLength(p, 'M', 1 << 30);
        piece = used <= 2 ? "%m" : used == 3 ? "%b" : "%B";
        break;
      case 'Y':
        used = RunLength(p, 'Y', 1 << 30);
        piece = used <= 2 ? "%y" : "%Y";
        break;
      case 'm':
        used = RunLength(p, 'm', 2);
        piece = "%M";
        break;
      case 's':
        used = RunLength(p, 's', 2);
        piece = "%S";
        break;
      case 't':
        piece = literal;
        break;
      default:
        if (std::ispunct(static_cast<unsigned char>(*p)) || *p == ' ') piece = literal;
        break;
    }
    p += used;
    if (piece && !Append(out, size, piece)) break;
  }
  return out;
}

std::string DvlUtf8(const char* cp866) { return cp866 ? dvl::Utf8Of(cp866) : std::string(); }

std::string DvlMsgUtf8(int number) { return dvl::MessageUtf8(number); }

void DvlFileSelDirectory(PtWidget_t* selector, const char* dir, const char* tree_root) {
  if (!selector) return;
  // The tree's top first: the directory shown is then taken within it.
  // A path as the system holds it: each directory in CP866 or in UTF-8 ("é", "—"), read on its own.
  if (tree_root) PtSetResource(selector, Pt_ARG_FS_TREE_ROOT, PathToUtf8(tree_root).c_str(), 0);
  if (dir) PtSetResource(selector, Pt_ARG_FS_ROOT_DIR, PathToUtf8(dir).c_str(), 0);
}

std::string DvlMsgOr(int number, const char* own) {
  // The server's own mark of a missing text ("MNI:") is no text either.
  const char* text = GetMsg(number, nullptr);
  if (!MsgMissing(text)) return text;
  char cp866[400];
  if (unc_to_cp866(own ? own : "", cp866, sizeof cp866) < 0) cp866[0] = 0;
  return cp866;
}

std::string DvlDayFileReason(int status) {
  const struct {
    int status, number;
    const char* own;
  } kDayFileReasons[] = {
      {DB_STATUS_DIR_MISSING, 28976, "каталог файлов не найден на сервере"},
      {DB_STATUS_DIR_NOT_DIR, 28977, "путь каталога файлов на сервере ведёт не к каталогу"},
      {DB_STATUS_DIR_NO_ACCESS, 28978, "у программы сервера нет прав на чтение каталога файлов"},
      {DB_STATUS_DIR_UNREADABLE, 28979, "ошибка чтения каталога файлов на сервере"},
      {DB_STATUS_FILE_NOT_FILE, 28980, "путь файла дня на сервере ведёт не к файлу"},
      {DB_STATUS_FILE_NO_ACCESS, 28981, "у программы сервера нет прав на чтение файла дня"},
      {DB_STATUS_FILE_UNREADABLE, 28982, "ошибка чтения файла дня на сервере"},
  };
  for (const auto& r : kDayFileReasons)
    if (status == r.status) return DvlMsgOr(r.number, r.own);
  return {};
}

std::string DvlServerReason(int status) {
  constexpr int kReasonServerLost = 28927, kReasonRefused = 28928, kReasonLocked = 28934;
  constexpr int kRecordLocked = -12;  // the server's status for a record another program locked
  // The client library's own results: the server was not reached.
  if (status == DB_RESULT_SEND_FAILED || status == DB_RESULT_NOT_LOCATED)
    return DvlMsgOr(kReasonServerLost, "нет связи с сервером");
  if (status == kRecordLocked)
    return DvlMsgOr(kReasonLocked, "запись заблокирована другой программой");
  if (std::string cause = DvlDayFileReason(status); !cause.empty()) return cause;
  const std::string refused = DvlMsgOr(kReasonRefused, "сервер отказал в запросе (код %s)");
  char text[200];
  QvFormatText(text, sizeof text, refused.c_str(), std::to_string(status).c_str());
  return text;
}

std::string DvlUserGroupText(const char* server, int level) {
  const char* group = GetUserGroupName(server, level);
  return group && *group ? std::string(group) : std::to_string(level);
}

namespace {

struct ShownName {
  const char* name;  // as the installation's files hold it
  int number;        // its text
  const char* own;   // the program's own words when the text cannot be had
};

std::string ShownFrom(const ShownName* table, size_t n, const char* name) {
  if (!name) return {};
  for (size_t i = 0; i < n; ++i)
    if (std::strcmp(name, table[i].name) == 0) return DvlMsgOr(table[i].number, table[i].own);
  return name;
}

}  // namespace

std::string DvlFieldNameText(const char* name) {
  static const ShownName kFields[] = {
      {"Value", 27800, "Значение"},
      {"RecordType", 27801, "Тип записи"},
      {"TimeStamp", 27802, "Метка времени"},
      {"Index", 27803, "Индекс"},
      {"Flags", 27804, "Флаги"},
      {"AlarmActive", 27805, "Тревога активна"},
      {"AlarmUnacknowledged", 27806, "Тревога не квитирована"},
      {"AlarmsDisabled", 27807, "Тревоги отключены"},
      {"Historian", 27808, "Архив"},
      {"HighSpeedHistorian", 27809, "Быстрый архив"},
      {"Colour", 27810, "Цвет"},
      {"AlarmLevel", 27811, "Уровень тревоги"},
      {"AlarmCode", 27812, "Код тревоги"},
      {"ValueInvalid", 27813, "Значение недостоверно"},
      {"Description", 27814, "Описание"},
      {"IOServer", 27815, "Сервер ввода-вывода"},
      {"ControlsInhibited", 27816, "Запрет управления"},
      {"RawValue", 27817, "Сырое значение"},
      {"ConversionMode", 27818, "Режим пересчёта"},
      {"Units", 27819, "Единицы"},
      {"RawLow", 27820, "Низ сырого значения"},
      {"RawHigh", 27821, "Верх сырого значения"},
      {"EuLow", 27822, "Низ шкалы"},
      {"EuHigh", 27823, "Верх шкалы"},
      {"DeadBand", 27824, "Зона нечувствительности"},
      {"HighHighLimit", 27825, "Граница HH"},
      {"HighLimit", 27826, "Граница H"},
      {"LowLimit", 27827, "Граница L"},
      {"LowLowLimit", 27828, "Граница LL"},
      {"Hysteresis", 27829, "Гистерезис"},
      {"Precision", 27830, "Точность"},
      {"HistDeadBand", 27831, "Зона нечувствительности архива"},
      {"NormalColour", 27832, "Цвет нормы"},
      {"HighHighColour", 27833, "Цвет HH"},
      {"HighColour", 27834, "Цвет H"},
      {"LowColour", 27835, "Цвет L"},
      {"LowLowColour", 27836, "Цвет LL"},
      {"State", 27837, "Состояние"},
      {"PreviousState", 27838, "Предыдущее состояние"},
      {"StateText", 27839, "Текст состояния"},
      {"StateBits", 27840, "Биты состояния"},
      {"AlarmStateMask", 27841, "Маска тревожных состояний"},
      {"Text", 27842, "Текст"},
      {"Mode", 27843, "Режим"},
      {"Total", 27844, "Итог"},
      {"WrapValue", 27845, "Значение переполнения"},
      {"FactorA", 27846, "Коэффициент A"},
      {"FactorB", 27847, "Коэффициент B"},
      {"RiseColour", 27848, "Цвет роста"},
      {"FallColour", 27849, "Цвет спада"},
      {"State0Text", 27850, "Текст состояния 0"},
      {"State1Text", 27851, "Текст состояния 1"},
      {"State2Text", 27852, "Текст состояния 2"},
      {"State3Text", 27853, "Текст состояния 3"},
      {"State4Text", 27854, "Текст состояния 4"},
      {"State5Text", 27855, "Текст состояния 5"},
      {"State6Text", 27856, "Текст состояния 6"},
      {"State7Text", 27857, "Текст состояния 7"},
      {"State0Colour", 27858, "Цвет состояния 0"},
      {"State1Colour", 27859, "Цвет состояния 1"},
      {"State2Colour", 27860, "Цвет состояния 2"},
      {"State3Colour", 27861, "Цвет состояния 3"},
      {"State4Colour", 27862, "Цвет состояния 4"},
      {"State5Colour", 27863, "Цвет состояния 5"},
      {"State6Colour", 27864, "Цвет состояния 6"},
      {"State7Colour", 27865, "Цвет состояния 7"},
  };
  return ShownFrom(kFields, sizeof kFields / sizeof kFields[0], name);
}

std::string DvlUserGroupNameText(const char* name) {
  static const ShownName kGroups[] = {
      {"Viewer", 27870, "Наблюдатель"},
      {"SecondOp", 27871, "Второй оператор"},
      {"FirstOp", 27872, "Первый оператор"},
      {"Manager", 27873, "Начальник смены"},
      {"Engineer", 27874, "Инженер-технолог"},
      {"SuperUser", 27875, "Администратор системы"},
  };
  return ShownFrom(kGroups, sizeof kGroups / sizeof kGroups[0], name);
}

std::string DvlShownMenuText(const char* menu, std::string (*shown)(const char* name)) {
  std::string out;
  if (!menu) return out;
  const std::string text = menu;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    const size_t bar = item.find('|');
    // The words shown are a text the site may edit: a ')' in it would end the menu, a ';' split
    // the item, a '#' '!' '^' '<' take the rest as a font, an attribute or a title, and a '&'
    // the letter after it as the item's key.
    // Each becomes its look-alike, as in every label the server gives.
    if (bar != std::string::npos)
      out += MenuItemText(shown(item.substr(0, bar).c_str()).c_str()) + item.substr(bar);
    else out += item;
    if (end < text.size()) out += ';';
    at = end + 1;
  }
  return out;
}

std::string DvlMenuFailure() {
  constexpr int kReasonNoRights = 28974, kReasonNameTooLong = 28975;
  const int status = LastMenuStatus();
  // The request given back unchanged: the server builds menus only for a user of its level.
  if (status == 0)
    return DvlMsgOr(kReasonNoRights,
                    "нет прав: сервер не даёт список этому пользователю (никто не вошёл или мал уровень доступа)");
  if (status == DB_RESULT_NAME_TOO_LONG) return DvlMsgOr(kReasonNameTooLong, "имя длиннее 80 знаков");
  // Done, yet no menu taken: the reply came damaged, as from a server not reached whole.
  if (status == DB_STATUS_DONE) return DvlServerReason(DB_RESULT_SEND_FAILED);
  return DvlServerReason(status);
}

bool DvlMenuRetry() {
  const int status = LastMenuStatus();
  return status == DB_RESULT_NOT_LOCATED || status == DB_RESULT_SEND_FAILED || status == DB_STATUS_BUSY ||
         status == DB_STATUS_DONE;
}

std::string DvlRightsUnreadText(const char* user, const char* server, DisableBitsRead how,
                                const char* alsoNotHeld) {
  return RightsUnreadText(user, server, how, alsoNotHeld);
}

void DvlRefuseRightsUnread(PtWidget_t* parent, const char* program, const char* user,
                           const char* server, DisableBitsRead how, const char* font,
                           const char* alsoNotHeld) {
  const std::string text = DvlRightsUnreadText(user, server, how, alsoNotHeld);
  FaultLog(program, text.c_str());
  std::string button = dvl::MessageUtf8(29010);
  if (button.empty()) button = "&OK";
  PtAskQuestion(parent, dvl::Utf8Of(program).c_str(), dvl::Utf8Of(text.c_str()).c_str(),
                font && *font ? font : nullptr, button.c_str(), nullptr, nullptr, 1);
}

int DvlDateTime(PtWidget_t* label) {
  if (!label) return 0;
  std::string pattern = UserData(label);
  if (pattern.empty()) return 0;
  int colour = 0;
  if (std::isdigit(static_cast<unsigned char>(pattern[0]))) {
    long number = std::strtol(pattern.c_str(), nullptr, 10);
    const char* text = GetMsg(number > INT_MAX ? 0 : int(number), &colour);
    if (!MsgMissing(text)) {
      pattern = text;
      PtSetResource(label, Pt_ARG_USER_DATA, pattern.c_str(), 0);
    }
  }
  char format[32];
  DvlMakeTimeFmtStr(pattern.c_str(), format, sizeof format);
  if (!format[0]) return 0;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char shown[31];
  if (std::strftime(shown, sizeof shown, format, &local) == 0) shown[0] = '\0';
  if (PtWidgetClass(label) != PtLabel) return 0;
  std::string utf8 = dvl::Utf8Of(shown);
  PtArg_t args[2];
  int n = 0;
  PtSetArg(&args[n++], Pt_ARG_TEXT_STRING, utf8.c_str(), 0);
  if (colour > 0) PtSetArg(&args[n++], Pt_ARG_COLOR, colour, 0);
  PtSetResources(label, n, args);
  return 0;
}

namespace {

// A notice's text (UTF-8); without it (none answers, the file lacks it or holds it empty) its
// number and a line saying so, as the stand-ins of the message manager and the server tell it.
std::string NoticeText(int number) {
  const char* found = GetMsg(number, nullptr);
  return MsgMissing(found) ? "Сообщение " + std::to_string(number) + ": текст не найден"
                                    : dvl::Utf8Of(found);
}

}  // namespace

int DvlDispMsgByNum(int number, const char* title, int button1, int button2, int button3,
                    const char* font) {
  // A notice is never left unshown: a missing text is told by its number, a missing button
  // label by its number too, so the box can still be answered.
  const std::string text = NoticeText(number);
  std::string labels[3];
  const int numbers[3] = {button1, button2, button3};
  const char* buttons[3] = {};
  for (int i = 0; i < 3; ++i) {
    if (!numbers[i]) continue;
    const char* label = GetMsg(numbers[i], nullptr);
    labels[i] = MsgMissing(label) ? std::to_string(numbers[i]) : dvl::Utf8Of(label);
    buttons[i] = labels[i].c_str();
  }
  if (!button1 && !button2 && !button3) buttons[0] = "&OK";
  std::string caption = dvl::Utf8Of(title);
  return PtAskQuestion(nullptr, caption.c_str(), text.c_str(), font, buttons[0], buttons[1],
                       buttons[2], 1);
}

int DvlDisplayMsg(int number, const char* title, const char* button1, const char* button2,
                  const char* button3, const char* font) {
  // A notice is never left unshown.
  const std::string text = NoticeText(number);
  std::string labels[3] = {dvl::Utf8Of(button1 ? button1 : "&OK"), dvl::Utf8Of(button2),
                           dvl::Utf8Of(button3)};
  std::string caption = dvl::Utf8Of(title);
  return PtAskQuestion(nullptr, caption.c_str(), text.c_str(), font, labels[0].c_str(),
                       button2 ? labels[1].c_str() : nullptr,
                       button3 ? labels[2].c_str() : nullptr, 1);
}

int DvlAskMsg(PtWidget_t* parent, int number, const char* own, const char* title,
              const char* button1, const char* button2, const char* button3, const char* font,
              int default_button) {
  const std::string text = dvl::Utf8Of(DvlMsgOr(number, own).c_str());
  return PtAskQuestion(parent, title, text.c_str(), font && *font ? font : nullptr,
                       button1 ? button1 : "&OK", button2, button3, default_button);
}
