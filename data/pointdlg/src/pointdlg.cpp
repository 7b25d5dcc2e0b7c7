// The single-point dialog convention: options, start-up checks and the point's record.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "client/ByteOrder.h"
#include "client/DatabaseMsgHeader.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "data/pointdlg/pointdlg.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvlfont.h"
#include "toolkit/qvmsg.h"

char GszPointServer[13] = "";
char GszPointGroup[81] = "";
char GszPointRecord[81] = "";
int GnPointType = 0;
int GnPointIndex = 0;
char GszPointTypeName[81] = "";
char GszPointUser[25] = "";
char GszPointFont[21] = "TextFont09";
uint8_t GstPointRec[PD_RECORD_MAX] = {};

namespace {

[[noreturn]] void ExitProgram(int status) { PtExit(status); }

// A whole number of the command line within [low, high]; false for a text that is no number
// and for one out of the range, which wrapped into its field would name another thing.
bool WholeOption(const char* text, long low, long high, long* value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || v < low || v > high) return false;
  *value = v;
  return true;
}

constexpr int kLevelDialog = 32;
constexpr int kLevelSuper = 240;
constexpr int kNoAccess = 28030;
constexpr int kNobodyIn = 28035;  // nobody logged in at the node
constexpr int kNotChanged = 28929;     // the point, the reason
constexpr int kReasonGone = 28960;     // the point is no longer at its index

std::string Utf8(const char* cp866) {
  char out[1024];
  if (cp866_to_unc(cp866 ? cp866 : "", out, sizeof out) < 0) return cp866 ? cp866 : "";
  return out;
}

void Show(PtWidget_t* window, const char* name, const std::string& utf8) {
  if (PtWidget_t* w = ApGetWidgetPtr(window, name)) PtSetResource(w, Pt_ARG_TEXT_STRING, utf8.c_str(), 0);
}

void Pause(long ms) {
  struct timespec t{0, ms * 1000000L};
  nanosleep(&t, nullptr);
}

}  // namespace

void (*PdEndProgram)(int status) = ExitProgram;

namespace {
PointDialog gDialog{};  // the program's, from PdInit

// The disable bits of the user in force for an action on the point. The point's server judges a
// user it holds; one it does not hold is judged by his own server (the default one, where he
// logged in and got his level), so that an operator need not be defined on every server of the
// plant, and no user passes unchecked. False when no server could judge him: the point's server
// does not answer, neither holds him, or his own, asked in its turn, does not answer; that is
// told in words (the fault log and a box in font, dialogOpen set while it is up).
bool PointUserBits(const char* program, const char* font, int* dialogOpen, uint32_t* bits) {
  const UserDisableBitsHeld held = UserDisableBitsWhereHeldAM(GszUserName, GszPointServer);
  *bits = held.bits;
  if (held.how == DisableBitsRead::Read) return true;
  if (dialogOpen) *dialogOpen = 1;
  DvlRefuseRightsUnread(nullptr, program, GszUserName, held.asked.c_str(), held.how, font,
                        held.notHeld.empty() ? nullptr : held.notHeld.c_str());
  if (dialogOpen) *dialogOpen = 0;
  return false;
}
}  // namespace

bool PdUserMayAct(int* dialogOpen) {
  const int level = CurrentAccessLevelAM();
  if (level <= 0 && LastAccessResultAM() == 0) {
    // No answer to the rights check: the server is lost. Nothing is sent, and that is told.
    PdNotChanged(gDialog.program ? gDialog.program : "", DB_RESULT_SEND_FAILED, dialogOpen);
    return false;
  }
  const char* program = gDialog.program ? gDialog.program : "";
  bool allowed = level >= kLevelDialog;
  if (allowed && level < kLevelSuper && gDialog.disableBit) {
    uint32_t bits = 0;
    if (!PointUserBits(program, GszPointFont, dialogOpen, &bits)) return false;
    allowed = !(bits & gDialog.disableBit);
  }
  if (allowed) {
    // The event of the action names the user in force now.
    std::snprintf(GszPointUser, sizeof GszPointUser, "%s", GszUserName);
    return true;
  }
  if (dialogOpen) *dialogOpen = 1;
  PdRefuse(program, true);
  if (dialogOpen) *dialogOpen = 0;
  return false;
}

void PdRefuse(const char* program, bool closeButton) {
  // The user in force as the last rights check found it: nobody logged in is told as such.
  const int number = GszUserName[0] ? kNoAccess : kNobodyIn;
  const char* text = GetMsg(number, nullptr);
  FaultLog(program, text ? text : "");
  if (closeButton) DvlDispMsgByNum(number, program, 29010, 0, 0, nullptr);
  else DvlDisplayMsg(number, program, program, nullptr, nullptr, nullptr);
}

void PdPointLine(const char* program, int text) {
  char line[400];
  std::snprintf(line, sizeof line, "%s (%s->%s->%d->%s)", GetMsg(text, nullptr), GszPointServer,
                GszPointGroup, GnPointType, GszPointRecord);
  FaultLog(program, line);
}

namespace {


}  // namespace

std::string PdPointName() {
  return std::string(GszPointServer) + ":" + GszPointGroup + "." + GszPointRecord;
}

void PdTell(const char* program, int text, const char* own, const std::string& reason,
            int* dialogOpen) {
  char told[sizeof PW_err_msg];
  QvFormatText(told, sizeof told, DvlMsgOr(text, own).c_str(), PdPointName().c_str(),
               reason.c_str());
  FaultLog(program, told);
  if (dialogOpen) *dialogOpen = 1;
  PtAskQuestion(nullptr, program, Utf8(told).c_str(), GszPointFont, "&OK", nullptr, nullptr, 1);
  if (dialogOpen) *dialogOpen = 0;
}

void PdNotChanged(const char* program, int status, int* dialogOpen) {
  // Nothing is logged as done and nothing is lost: the window stays with the operator's choice.
  PdTell(program, kNotChanged, "Точка %s не изменена: %s", DvlServerReason(status), dialogOpen);
}

bool PdPointStillThere(int* dialogOpen) {
  const char* program = gDialog.program ? gDialog.program : "";
  uint16_t index = 0;
  const int status = CSQuery(6, GszPointServer, GszPointGroup, GnPointType, GszPointRecord,
                             &index, nullptr, 0, nullptr);
  if (status == 1 && index != 0) {
    // The point as named now: one deleted and made again since is followed to its new index.
    GnPointIndex = index;
    return true;
  }
  if (status == DB_RESULT_SEND_FAILED || status == DB_RESULT_NOT_LOCATED) {
    PdNotChanged(program, status, dialogOpen);
    return false;
  }
  // Deleted since the window opened: its index may be another record's by now.
  PdTell(program, kNotChanged, "Точка %s не изменена: %s",
         DvlMsgOr(kReasonGone, "запись удалена с сервера или её номер занят другой записью"),
         dialogOpen);
  return false;
}

int GetPoint() {
  // No server or no type names no point (the default server is not taken for a missing -D).
  if (!GszPointServer[0] || GnPointType <= 0) return 0;
  int size = ZarnSizeof(GnPointType);
  if (size <= 0 || size > int(sizeof GstPointRec)) return 0;
  for (int i = 0; i < 5; ++i) {
    uint16_t index = 0;
    if (CSQuery(6, GszPointServer, GszPointGroup, GnPointType, GszPointRecord, &index, nullptr,
                size, GstPointRec) == 1)
      return index;
    Pause(20);
  }
  return 0;
}

int PdReadLocked(const char* server, int type, int index, int length, uint8_t* buffer) {
  int status = 0;
  for (int i = 0; i < 10; ++i) {
    uint16_t at = uint16_t(index);
    status = CSQuery(11, server, nullptr, type, nullptr, &at, nullptr, length, buffer);
    if (status == 1) return status;
    Pause(5);
  }
  return status;
}

int PdInit(const PointDialog& dlg, int argc, char** argv, const char* extra,
           void (*onOption)(int, const char*)) {
  gDialog = dlg;
  std::string letters = std::string("D:G:R:T:I:") + (extra ? extra : "");
  long session = long(getpid());
  bool server = false, type = false;
  GszPointServer[0] = GszPointGroup[0] = GszPointRecord[0] = 0;
  GnPointType = GnPointIndex = 0;
  optind = 1;
  int c;
  // A name longer than its field names no point: cut, it could name another one.
  std::string given[3];
  bool tooLong = false;
  // A record type beyond a byte or a session beyond 16 bits (or no number at all): the first
  // such option as given.
  std::string badNumber;
  auto take = [&](char* field, size_t size, std::string& kept) {
    kept = optarg;
    if (kept.size() >= size) tooLong = true;
    std::snprintf(field, size, "%s", optarg);
  };
  while ((c = getopt(argc, argv, letters.c_str())) != -1) {
    switch (c) {
      case 'D': take(GszPointServer, sizeof GszPointServer, given[0]); server = true; break;
      case 'G': take(GszPointGroup, sizeof GszPointGroup, given[1]); break;
      case 'R': take(GszPointRecord, sizeof GszPointRecord, given[2]); break;
      case 'T': {
        long v = 0;
        if (WholeOption(optarg, 0, 255, &v)) GnPointType = int(v);
        else if (badNumber.empty()) badNumber = std::string("-T ") + optarg;
        type = true;
        break;
      }
      case 'I':
        if (!WholeOption(optarg, 0, 65535, &session) && badNumber.empty())
          badNumber = std::string("-I ") + optarg;
        break;
      default:
        if (onOption) onOption(c, optarg);
    }
  }
  char name[31];
  std::snprintf(name, sizeof name, "%s", dlg.program);
  DvlAppInit(name);
  if (!badNumber.empty()) {
    std::string text(badNumber.size() + 512, '\0');
    QvFormatMsg(text.data(), int(text.size()), 27569, badNumber.c_str());
    text.resize(std::strlen(text.c_str()));
    FaultLog(dlg.program, text.c_str());
    std::fprintf(stderr, "%s: %s\n", dlg.program, ConsoleText(text.c_str()).c_str());
    PdEndProgram(-1);
    return 0;
  }
  _GuSessionId = uint16_t(session);
  if (!server && dlg.defaultServer) std::snprintf(GszPointServer, sizeof GszPointServer, "%s", GszServer);
  if (!type && dlg.defaultType) GnPointType = dlg.defaultType;
  const int level = CurrentAccessLevelAM();
  if (level < kLevelDialog) {
    PdRefuse(dlg.program, false);
    PdEndProgram(-1);
    return 0;
  }
  // Before anything is asked of the point's server: a cut server name may name another one.
  if (tooLong) {
    char line[600];
    const char* text = GetMsg(28026, nullptr);
    std::snprintf(line, sizeof line, "%s (%s->%s->%d->%s)", text ? text : "",
                  given[0].empty() ? GszPointServer : given[0].c_str(), given[1].c_str(),
                  GnPointType, given[2].c_str());
    FaultLog(dlg.program, line);
    PdEndProgram(-1);
    return 0;
  }
  std::snprintf(GszPointUser, sizeof GszPointUser, "%s", GszUserName);
  if (level < kLevelSuper && dlg.disableBit) {
    uint32_t bits = 0;
    if (!PointUserBits(dlg.program, nullptr, nullptr, &bits)) {
      PdEndProgram(-1);
      return 0;
    }
    if (bits & dlg.disableBit) {
      PdRefuse(dlg.program, true);
      PdEndProgram(-1);
      return 0;
    }
  }
  GnPointIndex = GetPoint();
  if (GnPointIndex == 0) {
    PdPointLine(dlg.program, 28026);
    PdEndProgram(-1);
    return 0;
  }
  char* typeName = RecordTypeName(GszPointServer, GnPointType);
  std::snprintf(GszPointTypeName, sizeof GszPointTypeName, "%s", typeName ? typeName : "");
  std::free(typeName);
  if (GetSavedFont(GszPointFont, sizeof GszPointFont) != 0)
    std::snprintf(GszPointFont, sizeof GszPointFont, "TextFont09");
  return 1;
}

void PdShowPoint(PtWidget_t* window) {
  static const char* const kBuiltIn[] = {"Numeric", "Logical", "Text", "Accumulator", "Status"};
  std::string type = Utf8(GszPointTypeName);
  for (int i = 0; i < 5; ++i)
    if (std::strcmp(GszPointTypeName, kBuiltIn[i]) == 0) type = Utf8(GetMsg(30161 + i, nullptr));
  char description[81];
  std::snprintf(description, sizeof description, "%.80s", reinterpret_cast<const char*>(GstPointRec + 68));
  Show(window, "Server", Utf8(GszPointServer));
  Show(window, "Group", Utf8(GszPointGroup));
  Show(window, "Type", type);
  Show(window, "Record", Utf8(GszPointRecord));
  Show(window, "Description", Utf8(description));
}
