// NgwCmd: sends one command to the NetGate instance registered as "NGate-<instance>" and
// prints the reply.
//   NgwCmd <instance> 4401 [1]      reload the access-rights file
//   NgwCmd <instance> 4402 <level>  set the log detail level (0..5)
// Prints "command=<c> result=<r>" (or "reply=<r>" for a 4-byte reply); exit 0 when a reply
// came, 2 on usage errors, 3 when the instance is not found, 4 when the send failed.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/ByteOrder.h"
#include "platform/ipc/ipc.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s <instance> <4401|4402> [argument]\n", argv[0]);
    return 2;
  }
  std::string name = std::string("NGate-") + argv[1];
  std::int32_t command = std::int32_t(std::strtol(argv[2], nullptr, 10));
  std::int32_t argument = argc == 4 ? std::int32_t(std::strtol(argv[3], nullptr, 10)) : 1;
  int coid = name_open(name.c_str(), 0);
  if (coid < 0) {
    std::fprintf(stderr, "%s: %s not found\n", argv[0], name.c_str());
    return 3;
  }
  std::uint8_t msg[8];
  LePutI32(msg, 0, command);
  LePutI32(msg, 4, argument);
  std::uint8_t reply[8] = {};
  if (MsgSendTimeout(coid, msg, sizeof msg, reply, sizeof reply, 10000) < 0) {
    std::fprintf(stderr, "%s: send to %s failed: %s\n", argv[0], name.c_str(), std::strerror(errno));
    name_close(coid);
    return 4;
  }
  size_t len = MsgSendReplyLength();
  std::int32_t first = LeGetI32(reply, 0), second = LeGetI32(reply, 4);
  if (len >= 8) std::printf("command=%d result=%d\n", first, second);
  else std::printf("reply=%d\n", first);
  name_close(coid);
  return 0;
}
