// A value written into the plant told as an operator event naming the user.
#include "trend/engine/plantevent.h"

#include <cstring>
#include <string>

#include "client/access.h"
#include "client/events.h"
#include "client/numtext.h"
#include "client/paths.h"
#include "toolkit/qvfield.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"

void log_plant_write(const char* server, const DbInfo* db, int type, double number,
                     const char* text) {
  constexpr size_t kEventValueMax = 20;  // what the event holds of the value
  // The user is the one logged in where the right to write was checked (the default server,
  // as the login program logs in there); the record's own server may hold no login.
  UserRecord user{};
  const char* name = CurrentAccessDataAM(&user, nullptr) > 0 && user.name[0] ? user.name
                                                                             : GszUserName;
  std::string shown;
  if (type == 3) {
    shown = text ? text : "";
  } else {
    const int decimals = db && db->precision >= 0 && db->precision <= 9 ? db->precision : -1;
    shown = NumberToldWithDecimals(number, type == 1 ? decimals : -1, kEventValueMax);
  }
  // The reason of a part not written stays for the caller to tell.
  char reason[sizeof PW_err_msg];
  memcpy(reason, PW_err_msg, sizeof reason);
  GenOpLogEventOn(server, db ? db->group : nullptr, db ? db->record : nullptr, name, getnid(),
                  shown.c_str(), PW_exec_name);
  memcpy(PW_err_msg, reason, sizeof reason);
}
