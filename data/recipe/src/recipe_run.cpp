// Running a recipe: the checks before any entry, then each active entry in list order (field
// writes, controls, delays, shell commands, program starts), the description record and the
// record of the load in the header.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "client/ByteOrder.h"
#include "client/DatabaseMsgHeader.h"
#include "client/RecordHeader.h"
#include "client/RequestType.h"
#include "client/access.h"
#include "client/controls.h"
#include "client/events.h"
#include "client/faultlog.h"
#include "client/numtext.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/timestamp.h"
#include "data/recipe/recipe.h"
#include "platform/proc/proc.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvtime.h"

extern char** environ;

int RecpRunFailures = 0;

namespace {

constexpr int kMsgDescriptionLeft = 27748, kMsgDescriptionNotWritten = 27755;
constexpr int kMsgRecord = 25450, kMsgRecordWrite = 25453, kMsgLevel = 27732, kMsgNode = 27733,
              kMsgInhibited = 27734, kMsgControlInhibited = 27736, kMsgLoadRefused = 27737,
              kMsgPartial = 27740, kMsgNoEntries = 27741, kMsgNotDone = 27742, kMsgFieldChanged = 27743,
              kMsgUnconfirmed = 27744, kMsgTextNotWhole = 27745,
              kMsgBadValue = 27569, kMsgControlField = 27720,
              kMsgRefused = 28030;
// Room for each list of entry numbers in the message of a recipe loaded in part.
constexpr std::size_t kEntryListMax = 120;
constexpr int kLoaderLevel = 32;  // the loaders' own minimum
constexpr int kHeadSize = 68;
constexpr int kTextRecordType = 3, kDescriptionOffset = 288, kDescriptionSize = 300;

uint8_t gValue[8];
bool gValueBad = false;  // the last get_value found a text its field cannot take
bool gFieldChanged = false;  // the last put_zarn_data found its field described otherwise
std::vector<pid_t> gStarted;  // programs started by recipes, reaped when they end

const char* RecipeName() { return RecpFSpec + kRecpFSpecName; }

// The server of a selection: the default server for DEFSERVER points.
const char* ServerOf(const DbSelectInfo& p) {
  if (p.flags & DBSEL_DEFAULT_SERVER_ONLY) {
    if (!DefServer[0]) {
      const char* s = std::getenv("SRVRNAME");
      std::snprintf(DefServer, sizeof DefServer, "%s", s ? s : "");
    }
    return DefServer;
  }
  return p.server;
}

void RecordMsg(const DbSelectInfo& p) {
  QvSetErrMsg(kMsgRecord, p.type_text, ServerOf(p), p.group, p.record);
}

void Report() {
  if (Monitor) QvConsoleMsg(nullptr);
}

// Entry numbers as the builder shows them, runs joined ("1-3, 5"); a list longer than its room
// ends with "..." after a whole item.
std::string EntryNumbers(const std::vector<int>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    std::string item = std::to_string(numbers[i]);
    if (j > i) item += (j == i + 1 ? ", " : "-") + std::to_string(numbers[j]);
    if (!text.empty() && text.size() + 2 + item.size() > kEntryListMax) {
      text += ", ...";
      break;
    }
    text += (text.empty() ? "" : ", ") + item;
    i = j + 1;
  }
  if (text.empty()) {
    char none[40];
    text = Qvmsgtxt(kMsgNoEntries, none, nullptr, 30);
  }
  return text;
}

// Starts a program of actions 10 to 13, without a shell and without waiting.
void StartProgram(const RecipeEntry* e) {
  const std::string args = recipe_program_args(e);
  if (args.empty()) return;
  const char* program = recipe_program(e->action);
  const std::string path = std::string(RunPath()) + "/" + program;
  // The target is one name, blanks and all ("Boiler House"); only the argument text is
  // split into words.
  std::string target(RecipeTarget(e), strnlen(RecipeTarget(e), kRecipeTargetMax));
  std::vector<std::string> words;
  if (e->action == RECP_REPORTRUN || !target.empty())
    words.push_back(e->action == RECP_REPORTRUN ? "-F" : "-f");
  if (!target.empty()) words.push_back(target);
  for (std::string& w : recipe_split_words(e->value)) words.push_back(std::move(w));
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program));
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // ReportRun reads the forms under HOME: the configuration root, as ReportSmith starts it.
  std::vector<std::string> env;
  std::vector<char*> envp;
  if (e->action == RECP_REPORTRUN) {
    for (char** v = environ; *v; ++v)
      if (std::strncmp(*v, "HOME=", 5) != 0) env.emplace_back(*v);
    env.push_back(std::string("HOME=") + ConfPath());
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
  }
  pid_t pid = proc_spawn(P_NOWAIT, path.c_str(), argv.data(), envp.empty() ? nullptr : envp.data());
  const std::string command = path + " " + args;
  if (pid < 0) {
    if (Monitor) std::printf("'%s'\n- shell could not be run\n", command.c_str());
    return;
  }
  gStarted.push_back(pid);
  if (Monitor) std::printf("'%s'\n- returned %d\n", command.c_str(), 0);
}

void RunShell(const char* command) {
  char sh[] = "sh", c[] = "-c";
  char* argv[] = {sh, c, const_cast<char*>(command), nullptr};
  int status = proc_spawn(P_WAIT, "/bin/sh", argv, nullptr);
  if (!Monitor) return;
  if (status < 0) std::printf("'%s' - shell could not be run\n", command);
  else std::printf("'%s' returned %d\n", command, status);
}

// The action text of a load's events: the loading program and the recipe.
std::string LoadAction() {
  return std::string(GszAppName && *GszAppName ? GszAppName : "Recipe") + " " + RecipeName();
}

// False when the description could not be written (the reason in PW_err_msg).
bool WriteDescription(RecipeHeader* recipe) {
  const DbSelectInfo& p = recipe->descRecord;
  if (!p.record[0] || p.type_index != kTextRecordType) return true;
  const char* server = ServerOf(p);
  const int length = ZarnSizeof(kTextRecordType);
  if (length < kDescriptionOffset + kDescriptionSize + 1) {
    RecordMsg(p);
    Report();
    return false;
  }
  std::vector<uint8_t> record(std::size_t(length), 0);
  uint16_t index = 0;
  if (CSQuery(10, server, p.group, kTextRecordType, p.record, &index, nullptr, length,
              record.data()) != 1) {
    RecordMsg(p);
    Report();
    return false;
  }
  std::memset(record.data() + kDescriptionOffset, 0, kDescriptionSize + 1);
  std::memcpy(record.data() + kDescriptionOffset, recipe->description,
              strnlen(recipe->description, sizeof recipe->description - 1));
  LePutF64(record.data(), 4, TimeStamp(0, 0));
  // Stored with its history missed (-6, 28153) is written.
  if (!DbWriteStored(CSQuery(9, server, nullptr, kTextRecordType, nullptr, &index, nullptr, length,
                             record.data()))) {
    QvSetErrMsg(kMsgRecordWrite, p.record, std::to_string(index).c_str());
    Report();
    return false;
  }
  // The description written is a change of the plant too: its event names the user.
  GenOpLogEvent(p.group, p.record, GszUserName, getnid(), recipe->description, LoadAction().c_str());
  return true;
}

// The operator event of an entry the server took: the point, the value as the entry gives it
// (a state by its text where the record has one), the user in force and the recipe.
void LogEntryEvent(const RecipeEntry* e) {
  std::string value(e->value, strnlen(e->value, kRecipeValueMax));
  if (e->field == 1 && (e->point.type_index == 2 || e->point.type_index == 6) &&
      (e->action == RECP_CONTROL || e->action == RECP_CONTROL_WAIT || e->kind == 'B')) {
    char list[24 * 8 + 1];
    if (get_status_dial_list(list, sizeof list, &e->point)) {
      const std::string items = list, want = "|" + std::to_string(std::strtol(e->value, nullptr, 10));
      std::size_t start = 0;
      while (start < items.size()) {
        std::size_t end = items.find(';', start);
        const std::string item = items.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::size_t bar = item.rfind('|');
        if (bar != std::string::npos && item.compare(bar, std::string::npos, want) == 0) {
          value = item.substr(0, bar);
          break;
        }
        if (end == std::string::npos) break;
        start = end + 1;
      }
    }
  }
  // A field other than the value (a limit, a flag, a text) is named first, so that the event
  // is not read as a process value of the point.
  std::string action = LoadAction();
  if (e->field != 1) {
    std::string field = FieldDefName(e->fieldDef);
    if (field.empty()) field = "field " + std::to_string(e->field);
    action = field + ": " + action;
  }
  GenOpLogEvent(e->point.group, e->point.record, GszUserName, getnid(), value.c_str(),
                action.c_str());
}

}  // namespace

timespec recipe_delay(const char* text) {
  errno = 0;
  long long ms = std::strtoll(text ? text : "", nullptr, 10);
  if (ms <= 0) return timespec{0, 0};
  return timespec{time_t(ms / 1000), long(ms % 1000) * 1000000L};
}

const char* recipe_program(int action) {
  switch (action) {
    case RECP_PANELVIEW: return "PanelView";
    case RECP_CURVEWATCH: return "CurveWatch";
    case RECP_REPORTRUN: return "ReportRun";
    case RECP_KREL: return "krel";
    default: return "";
  }
}

std::string recipe_program_args(const RecipeEntry* e) {
  const char* target = RecipeTarget(e);
  std::string t(target, strnlen(target, kRecipeTargetMax));
  if (t.empty() && !e->value[0]) return std::string();
  if (e->action == RECP_REPORTRUN) return "-F " + t + " " + e->value;
  if (!t.empty()) return "-f " + t + " " + e->value;
  return e->value;
}

std::vector<std::string> recipe_split_words(const char* text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, ampersandLast = false;
  for (const char* p = text ? text : ""; *p; ++p) {
    char c = *p;
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    ampersandLast = false;
    if (c == '\'') {
      for (++p; *p && *p != '\''; ++p) word += *p;
      if (!*p) break;
    } else if (c == '"') {
      for (++p; *p && *p != '"'; ++p) {
        if (*p == '\\' && p[1] && std::strchr("\"\\$`", p[1])) ++p;
        word += *p;
      }
      if (!*p) break;
    } else if (c == '\\') {
      if (p[1]) word += *++p;
    } else {
      if (c == '&') ampersandLast = true;
      word += c;
    }
  }
  if (inWord) words.push_back(word);
  // A trailing "&" asked the shell for the background: the program runs there anyway.
  if (ampersandLast && !words.empty()) {
    std::string& last = words.back();
    last.pop_back();
    if (last.empty()) words.pop_back();
  }
  return words;
}

void recipe_reap_children() {
  gStarted.erase(std::remove_if(gStarted.begin(), gStarted.end(),
                                [](pid_t pid) { return proc_reap(pid, nullptr, false) != 0; }),
                 gStarted.end());
}

namespace {

// The number a text holds as a whole: blanks around it and a sign allowed, nothing more; a real
// may have a decimal comma ("1,5" is 1.5, as typed in the recipe's value), a whole number may
// not ("1,5" is not 1). Read the same way in any locale of the process.
bool ParseNumber(const char* text, long long* out) { return TextToWhole(text, LLONG_MIN, LLONG_MAX, out); }
bool ParseNumber(const char* text, double* out) { return TextToReal(text, out); }

}  // namespace

void* get_value(RecipeEntry* e) {
  std::memset(gValue, 0, sizeof gValue);
  gValueBad = false;
  if (!e) return nullptr;
  const bool point = !(e->flags & RECP_ENTRY_NO_POINT) && e->point.record[0];
  if (point) {
    uint32_t found = CSGetIndex(ServerOf(e->point), e->point.group, e->point.type_index,
                                e->point.record);
    e->index = found ? int16_t(found & 0xFFFF) : 0;
  }
  const char* text = e->value;
  // A text the field cannot take gives no value: nothing is written rather than a wrapped,
  // infinite or made-up one. That is a number beyond the field's range, infinity, not a
  // number, an empty text, or a number followed by more than blanks ("1,5" is not 1).
  auto bad = [] {
    gValueBad = true;
    return nullptr;
  };
  auto whole = [&](long long low, long long high, long long* out) {
    long long v = 0;
    if (!ParseNumber(text, &v) || v < low || v > high) return false;
    *out = v;
    return true;
  };
  auto real = [&](double* out) {
    double v = 0;
    if (!ParseNumber(text, &v) || !std::isfinite(v)) return false;
    *out = v;
    return true;
  };
  long long n = 0;
  switch (e->kind) {
    case 'B':
      if (!whole(0, UINT8_MAX, &n)) return bad();
      gValue[0] = uint8_t(n);
      break;
    case 'C':
    case 'U':
      if (!whole(0, UINT32_MAX, &n)) return bad();
      LePutU32(gValue, 0, uint32_t(n));
      break;
    case 'D': {
      double v = 0;
      if (!real(&v)) return bad();
      LePutF64(gValue, 0, v);
      break;
    }
    case 'f': {
      double v = 0;
      if (!real(&v) || std::fabs(v) > double(FLT_MAX)) return bad();
      LePutF32(gValue, 0, float(v));
      break;
    }
    case 'I':
    case 'L':
      if (!whole(INT32_MIN, INT32_MAX, &n)) return bad();
      LePutI32(gValue, 0, int32_t(n));
      break;
    case 'i':
      if (!whole(INT16_MIN, INT16_MAX, &n)) return bad();
      LePutI16(gValue, 0, int16_t(n));
      break;
    case 'u':
      if (!whole(INT16_MIN, UINT16_MAX, &n)) return bad();
      LePutI16(gValue, 0, int16_t(uint16_t(n)));
      break;
    case 'S': return e->value;
    case 'T': {
      double t = 0;
      // A text that is no time gives no value rather than the start of 1970.
      if (!get_double_time(text, &t)) return bad();
      if (FieldDefLength(e->fieldDef) == 8) {
        LePutF64(gValue, 0, t);
      } else {
        // Whole seconds in 32 bits, as the fields keep them (unsigned: to 2106); a time
        // before 1970 or after that has no such value.
        if (!(t >= 0 && t <= double(UINT32_MAX))) return bad();
        LePutU32(gValue, 0, uint32_t(t));
      }
      break;
    }
    case 'F': {
      if (!point) break;
      // 0 clears the field's bits, any other number sets them; a text that is no number is no
      // value (not 0).
      long long bits = 0;
      if (!ParseNumber(text, &bits)) return bad();
      uint16_t index = uint16_t(e->index);
      if (ZarnQuery(7, ServerOf(e->point), nullptr, e->point.type_index, nullptr, &index, nullptr,
                    4, FieldDefOffset(e->fieldDef), gValue) != 1)
        return nullptr;
      uint32_t word = LeGetU32(gValue, 0), mask = uint32_t(FieldDefLength(e->fieldDef));
      word = bits != 0 ? (word | mask) : (word & ~mask);
      LePutU32(gValue, 0, word);
      break;
    }
    default: return nullptr;
  }
  return gValue;
}

namespace {

// The servers the recipe's active entries write to (their writes and controls) and that of its
// description record, each once, in the order first named.
std::vector<std::string> WrittenServers(const RecipeHeader* recipe) {
  std::vector<std::string> servers;
  auto add = [&](const DbSelectInfo& p) {
    const std::string server = ServerOf(p);
    if (std::find(servers.begin(), servers.end(), server) == servers.end())
      servers.push_back(server);
  };
  for (const RecipeEntry* e = recipe->head; e; e = e->next) {
    if (!(e->flags & RECP_ENTRY_ACTIVE) || (e->flags & RECP_ENTRY_NO_POINT)) continue;
    if (e->action == RECP_CONTROL || e->action == RECP_CONTROL_WAIT || e->action == RECP_WRITE)
      add(e->point);
  }
  const DbSelectInfo& d = recipe->descRecord;
  if (d.record[0] && d.type_index == kTextRecordType) add(d);
  return servers;
}

}  // namespace

int put_zarn_data(RecipeEntry* e) {
  gFieldChanged = false;
  if (!e || (e->flags & RECP_ENTRY_NO_POINT)) return 0;
  void* value = get_value(e);
  if (!value) return 0;
  // A record not found has no index: nothing is sent, rather than a change of whatever
  // record bears index 0.
  if (e->index == 0) return 0;
  const char* server = ServerOf(e->point);
  const int type = e->point.type_index;
  switch (e->action) {
    case RECP_CONTROL:
    case RECP_CONTROL_WAIT:
      return ExecControl(server, type, e->index, e->action == RECP_CONTROL_WAIT ? 1 : 0, value);
    case RECP_WRITE: {
      // The field as the server describes it now. A description kept from the recipe file
      // (the server has no such field any more, or a record type laid out otherwise) would put
      // the value into other bytes of the record.
      if (e->field != 0) {
        uint8_t now[kFieldDefSize] = {};
        if (!get_field_data_fom_server(&e->point, now, e->field) ||
            FieldDefKind(now) != FieldDefKind(e->fieldDef) ||
            FieldDefOffset(now) != FieldDefOffset(e->fieldDef) ||
            FieldDefLength(now) != FieldDefLength(e->fieldDef)) {
          gFieldChanged = true;
          return 0;
        }
      }
      // The value goes into a zeroed buffer of the field's length, within the record.
      const int offset = FieldDefOffset(e->fieldDef);
      const int length = e->kind == 'F' ? 4 : FieldDefLength(e->fieldDef);
      const int size = ZarnSizeof(type);
      if (offset < 0 || length <= 0 || size <= 0 || offset + length > size) return 0;
      std::vector<uint8_t> field(std::size_t(length), 0);
      if (e->kind == 'S')
        std::memcpy(field.data(), e->value, std::min<std::size_t>(strnlen(e->value, kRecipeValueMax), field.size()));
      else
        std::memcpy(field.data(), value, std::min<std::size_t>(sizeof gValue, field.size()));
      // A field of the head (the value, the state, the flags) or a text record's text changes
      // the point itself: it goes back with the time of the write, as every writer's value
      // does. A lock held by someone else for too long does not stop the recipe.
      return WriteFieldStamped(server, type, e->index, offset, field.data(), length, true);
    }
    default: return 0;
  }
}

int process_recipe(RecipeHeader* recipe) {
  if (!recipe) {
    std::snprintf(PW_err_msg, sizeof PW_err_msg, "process_recipe(): NULL pointer\n");
    return 0;
  }
  RecpRunFailures = 0;
  recipe_reap_children();
  // The user in force at the node now, not the one who opened the window: nobody logged in,
  // a level below the loaders', or the bar of recipe loading runs nothing.
  UpdateUserInfo();
  std::string barred;
  if (AccessLevel < kLoaderLevel || recipe_load_barred(&barred)) {
    char reason[129];
    Qvmsgtxt(kMsgRefused, reason, nullptr, 80);
    QvSetErrMsg(kMsgLoadRefused, RecipeName(), barred.empty() ? reason : barred.c_str());
    return 0;
  }
  // Each server the recipe writes to judges the user by its own bar, before anything is
  // written: a load one of them refuses is not carried out in part. A server (not his own)
  // whose bits on him cannot be read is written nothing, its entries failed with the reason
  // why, as any entry that fails: the others load.
  std::vector<std::pair<std::string, std::string>> unread;  // the server and why
  for (const std::string& server : WrittenServers(recipe)) {
    bool unknown = false;
    if (recipe_load_barred(&barred, server.c_str(), &unknown)) {
      if (unknown) {
        unread.emplace_back(server, barred);
        continue;
      }
      QvSetErrMsg(kMsgLoadRefused, RecipeName(), barred.c_str());
      return 0;
    }
  }
  // Why the user's rights on server could not be read, or null when they were.
  auto unreadOn = [&](const char* server) -> const char* {
    for (const auto& [name, why] : unread)
      if (name == server) return why.c_str();
    return nullptr;
  };
  if (AccessLevel < recipe->minLevel) {
    QvSetErrMsg(kMsgLevel, RecipeName());
    return 0;
  }
  const int node = getnid();
  if (!CheckNodeBits(recipe->nodes, node)) {
    QvSetErrMsg(kMsgNode, RecipeName(), std::to_string(node).c_str());
    return 0;
  }
  if (const DbSelectInfo& p = recipe->inhibit; p.record[0]) {
    uint8_t head[kHeadSize] = {};
    if (CSQuery(6, ServerOf(p), p.group, p.type_index, p.record, nullptr, nullptr, kHeadSize,
                head) != 1) {
      RecordMsg(p);
      return 0;
    }
    bool inhibited = false;
    if (p.type_index == 1) inhibited = LeGetF64(head, 12) > DBL_EPSILON;
    else if (p.type_index == 2 || p.type_index == 6) inhibited = head[12] != 0;
    if (inhibited) {
      QvSetErrMsg(kMsgInhibited, RecipeName());
      return 0;
    }
  }
  // Which entries reached the plant and which did not: a recipe loaded in part is told so
  // (its entries go on as the recipe says; the operator must know where it stands).
  std::vector<int> written, failed;
  std::string lastReason;
  int number = 0;
  for (RecipeEntry* e = recipe->head; e; e = e->next) {
    ++number;  // the entry's number as the builder shows it
    if (!(e->flags & RECP_ENTRY_ACTIVE) || e->action < 0 || e->action > RECP_KREL) continue;
    switch (e->action) {
      case RECP_CONTROL:
      case RECP_CONTROL_WAIT:
      case RECP_WRITE:
        if (const char* why = unreadOn(ServerOf(e->point));
            why && !(e->flags & RECP_ENTRY_NO_POINT)) {
          std::snprintf(PW_err_msg, sizeof PW_err_msg, "%s", why);
          Report();
          failed.push_back(number);
          lastReason = PW_err_msg;
          break;
        }
        // A control drives the point's output with the value field alone: an entry naming
        // another field (a limit of 95 would become a control to 95) is not carried out.
        if (e->action != RECP_WRITE && e->field != 0 && e->field != 1) {
          QvSetErrMsg(kMsgControlField);
          Report();
          failed.push_back(number);
          lastReason = PW_err_msg;
          break;
        }
        if (int result = put_zarn_data(e); result == 1) {
          // Every change of the plant names the user who loaded the recipe.
          LogEntryEvent(e);
          written.push_back(number);
        } else {
          if (result == -1 && e->action != RECP_WRITE) {
            // The control went out but its completion was not confirmed (no feedback, or the
            // time ran out): the command given is an event all the same, as an unwaited
            // control's is, and the operator is told it is unconfirmed.
            LogEntryEvent(e);
            QvSetErrMsg(kMsgUnconfirmed, e->point.group, e->point.record);
          } else if (result == CTRL_STATUS_INHIBITED) {
            // The server refused the control of an inhibited point: why, with the reason kept.
            char reason[204];
            ControlInhibitReason(ServerOf(e->point), e->point.group, e->point.type_index,
                                 e->point.record, reason, sizeof reason);
            QvSetErrMsg(kMsgControlInhibited, e->point.group, e->point.record, reason);
          } else if (result == DB_RESULT_DATA_TOO_LONG && e->action != RECP_WRITE) {
            // The text would not reach the field whole: nothing was sent, and the server is
            // not to blame.
            QvSetErrMsg(kMsgTextNotWhole, e->point.group, e->point.record);
          } else if (e->index == 0) {
            RecordMsg(e->point);
          } else if (gValueBad) {
            QvSetErrMsg(kMsgBadValue, e->value);
          } else if (gFieldChanged) {
            QvSetErrMsg(kMsgFieldChanged, std::to_string(e->field).c_str(), ServerOf(e->point),
                        e->point.group, e->point.record);
          } else {
            // Found, but the server refused the request or could not be reached.
            QvSetErrMsg(kMsgNotDone, ServerOf(e->point), e->point.group, e->point.record);
          }
          Report();
          failed.push_back(number);
          lastReason = PW_err_msg;
        }
        break;
      case RECP_DELAY: {
        // Whole seconds and the rest: a delay of hours does not wrap around.
        const timespec pause = recipe_delay(e->value);
        if (pause.tv_sec > 0 || pause.tv_nsec > 0) {
          timespec left = pause;
          while (nanosleep(&left, &left) != 0 && errno == EINTR) {
          }
        }
        break;
      }
      case RECP_SHELL:
        if (e->value[0]) RunShell(e->value);
        break;
      case RECP_PANELVIEW:
      case RECP_CURVEWATCH:
      case RECP_REPORTRUN:
      case RECP_KREL: StartProgram(e); break;
      default: break;
    }
  }
  // The description record left unwritten: its name and why, told with the entries' outcome.
  bool described = false;
  std::string descRecord, descWhy;
  if (recipe->descRecord.record[0] && recipe->descRecord.type_index == kTextRecordType)
    descRecord = std::string(ServerOf(recipe->descRecord)) + ":" + recipe->descRecord.group + "." +
                 recipe->descRecord.record;
  if (const char* why = unreadOn(ServerOf(recipe->descRecord)); why && !descRecord.empty()) {
    // The entries went: the operator is told the recipe ran, and which record was left.
    descWhy = why;
    QvSetErrMsg(kMsgDescriptionLeft, RecipeName(), descRecord.c_str(), why);
    Report();
  } else {
    described = WriteDescription(recipe);
    if (!described) descWhy = PW_err_msg;
  }
  RecpRunFailures = int(failed.size()) + (described ? 0 : 1);
  if (!failed.empty()) {
    QvSetErrMsg(kMsgPartial, RecipeName(), EntryNumbers(written).c_str(),
                EntryNumbers(failed).c_str(), lastReason.c_str());
    // A recipe loaded in part whose description was left too: the operator is told both, the
    // entries not written and the record that did not get the description.
    if (!described) {
      const std::string partial = PW_err_msg;
      QvSetErrMsg(kMsgDescriptionNotWritten, descRecord.c_str(), descWhy.c_str());
      const std::string left = PW_err_msg;
      const bool ended = !partial.empty() && partial.back() == '.';
      std::snprintf(PW_err_msg, sizeof PW_err_msg, "%s%s %s", partial.c_str(), ended ? "" : ".",
                    left.c_str());
    }
  }
  std::snprintf(recipe->loadUser, sizeof recipe->loadUser, "%.24s", GszUserName);
  recipe->loadTime = double(std::time(nullptr));
  return 1;
}
