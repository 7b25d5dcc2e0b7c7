// Stand-in for the standby messenger Twinlink on a single node: it tells its server that it is
// the active one, then keeps asking for mirrored requests (request 17) and drops them, as there
// is no partner to pass them to. It ends when the server goes or on SIGTERM.
// With TWINLINK_LOG set, every mirrored request is appended to that file (u32 length, then the
// message), so that what the server mirrors can be looked at; TWINLINK_VERDICT=0 makes its
// server the standby of a pair whose partner it stands in for.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ipc/ipc.h"

namespace {

void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// A bare request header: type, header size, data length 0, status 0.
void Header(uint8_t* msg, uint16_t type, uint16_t headerSize) {
  std::memset(msg, 0, headerSize);
  PutU16(msg, type);
  PutU16(msg + 2, headerSize);
}

}  // namespace

int main(int argc, char** argv) {
  std::string server;
  if (const char* s = std::getenv("SRVRNAME")) server = s;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-s=", 3) == 0) server = argv[i] + 3;
    // -k=<index table size> is accepted: a single node has no partner to update.
  }
  if (server.empty()) {
    std::fprintf(stderr, "Twinlink: no server name\n");
    return 1;
  }
  std::string name = "MRTDBS/" + server;
  int coid = -1;
  for (int tries = 0; tries < 100 && coid < 0; ++tries) {  // the server registers before it starts us
    coid = name_open(name.c_str(), 0);
    if (coid < 0) usleep(100 * 1000);
  }
  if (coid < 0) {
    std::fprintf(stderr, "Twinlink: cannot reach %s\n", name.c_str());
    return 1;
  }

  // Verdict: a single node is always the active server.
  uint8_t msg[20];
  Header(msg, 16, 20);
  const char* verdict = std::getenv("TWINLINK_VERDICT");
  msg[12] = verdict && std::strcmp(verdict, "0") == 0 ? 0 : 1;
  uint8_t ack[20];
  if (MsgSend(coid, msg, sizeof msg, ack, sizeof ack) < 0) return 1;

  const char* log = std::getenv("TWINLINK_LOG");
  std::vector<uint8_t> reply(IPC_MAX_MESSAGE);
  for (;;) {
    Header(msg, 17, 16);
    if (MsgSend(coid, msg, 16, reply.data(), reply.size()) < 0) break;  // server gone
    size_t len = std::min(MsgSendReplyLength(), reply.size());
    if (log && *log && len >= 16 && reply[0] != 18) {
      if (std::FILE* f = std::fopen(log, "ab")) {
        uint32_t n = uint32_t(len);
        std::fwrite(&n, sizeof n, 1, f);
        std::fwrite(reply.data(), 1, len, f);
        std::fclose(f);
      }
    }
  }
  name_close(coid);
  return 0;
}
