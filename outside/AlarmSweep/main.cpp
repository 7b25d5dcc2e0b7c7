// AlarmSweep -S server: acknowledges every unacknowledged record alarm of the server for the
// user logged in at this node, when that user may acknowledge alarms (level 16 or more, and
// below 240 the acknowledge restriction bit clear where the server holds him, else on his own
// server); otherwise text 28030 goes to the system error log. Ends with 0 when it swept, 1 when
// refused, 2 on a bad command line or server.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/RecordHeader.h"
#include "client/access.h"
#include "client/faultlog.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "client/records.h"
#include "client/serverlist.h"

namespace {

constexpr int kAckLevel = 16;
constexpr int kRecordSelector = 134;  // records whose flags hold any of 0x1, 0x2, 0x4

// The items of a menu string.
std::vector<std::string> Items(const char* menu) {
  std::vector<std::string> items;
  for (int i = 0, n = MenuItemCount(menu); i < n; ++i)
    if (const char* item = GetMenuItem(menu, i)) items.push_back(item);
  return items;
}

// Acknowledges the unacknowledged alarms of one group's records of one type; the count.
int SweepType(const char* server, const std::string& group, int type) {
  char* menu = RecordMenu(server, group.c_str(), type, kRecordSelector);
  if (!menu) return 0;
  std::vector<std::string> records = Items(menu);
  free(menu);
  int size = ZarnSizeof(type);
  if (size < static_cast<int>(kRecordHeaderSize)) return 0;
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  int acknowledged = 0;
  for (const std::string& record : records) {
    int index = CSReadRecord(server, group.c_str(), type, record.c_str(), size, nullptr,
                             buffer.data());
    if (index <= 0) continue;
    uint32_t flags;
    memcpy(&flags, buffer.data() + RecHead::Flags, sizeof flags);
    if ((flags & RecordFlag::AlarmUnacknowledged) && HeaderBits(server, index, 1, 0) == 1)
      ++acknowledged;
  }
  return acknowledged;
}

}  // namespace

int main(int argc, char** argv) {
  GszAppName = "AlarmSweep";
  const char* server = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-S") == 0 && i + 1 < argc) server = argv[++i];
    else if (strncmp(argv[i], "-S", 2) == 0 && argv[i][2]) server = argv[i] + 2;
  }
  if (!server || strlen(server) > SERVER_NAME_MAX) {
    fprintf(stderr, "usage: AlarmSweep -S server\n");
    return 2;
  }
  if (!ClientServerAttach(64000, server)) {
    FaultLog(GszAppName, GetMsg(28004, nullptr));
    return 2;
  }
  // The user in force at this node and his level are his own server's; his acknowledge bar is
  // read on the swept server where it holds him, else on his own. A bar that cannot be read
  // refuses, told why.
  UserRecord user;
  int level = CurrentAccessDataAM(&user, nullptr);
  bool allowed = level >= kAckLevel;
  if (allowed && level < kSuperUserLevel) {
    const std::string name(user.name, strnlen(user.name, sizeof user.name - 1));
    const UserDisableBitsHeld held = UserDisableBitsWhereHeldAM(name.c_str(), server);
    if (held.how != DisableBitsRead::Read) {
      FaultLog(GszAppName,
               RightsUnreadText(name.c_str(), held.asked.c_str(), held.how,
                                   held.notHeld.empty() ? nullptr : held.notHeld.c_str())
                   .c_str());
      return 1;
    }
    allowed = !(held.bits & kUserBarAlarmAck);
  }
  if (!allowed) {
    FaultLog(GszAppName, GetMsg(28030, nullptr));
    return 1;
  }
  // Every group and record is looked at, whatever the user's level hides.
  GuAccessLevel = kSuperUserLevel;
  char* groups = GroupMenu(server, MENU_SELECT_ALL);
  int acknowledged = 0;
  for (const std::string& group : Items(groups))
    for (int type = 1; type <= 4; ++type) acknowledged += SweepType(server, group, type);
  free(groups);
  printf("AlarmSweep: %d alarms acknowledged on %s\n", acknowledged, server);
  return 0;
}
