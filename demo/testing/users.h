// Users made for a test through the rights server, as RightSmith makes them: every node
// allowed, the bars and the group given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "client/ByteOrder.h"
#include "client/access.h"

struct TestUser {
  const char* name;
  const char* server;       // the server he is made on; nullptr: this process's own
  std::uint32_t functions;  // his bars (kUserBar*)
  int level = 200;          // his group's code
};

// Makes each user with the password given; "" once all are made, else the first refused, named
// with its server. A login with the rights to make users must be in force on each server.
inline std::string AddTestUsers(std::initializer_list<TestUser> users, const char* password = "") {
  for (const TestUser& x : users) {
    UserRecord u{};
    std::snprintf(u.name, sizeof u.name, "%s", x.name);
    std::snprintf(u.password, sizeof u.password, "%s", password);
    std::memset(u.nodeBits, 0xFF, sizeof u.nodeBits);
    LePutU32(&u, offsetof(UserRecord, functions), x.functions);
    if (AddUserAM(&u, x.level, x.server) != 1)
      return std::string(x.name) + " on " + (x.server ? x.server : "the own server") + " refused";
  }
  return "";
}
