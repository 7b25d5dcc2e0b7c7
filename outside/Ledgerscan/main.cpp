// Stand-in for the historian reader Ledgerscan: announces itself ready to the server with
// request 53 and answers each history request handed to it. It has no history yet, so a read
// (60) and a file menu (67) are answered with no data.
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ipc/ipc.h"

namespace {

uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

}  // namespace

int main(int, char**) {
  const char* server = std::getenv("SRVRNAME");
  if (!server || !*server) {
    std::fprintf(stderr, "Ledgerscan: SRVRNAME not set\n");
    return 1;
  }
  std::string name = std::string("MRTDBS/") + server;
  int coid = -1;
  for (int tries = 0; tries < 100 && coid < 0; ++tries) {
    coid = name_open(name.c_str(), 0);
    if (coid < 0) usleep(100 * 1000);
  }
  if (coid < 0) {
    std::fprintf(stderr, "Ledgerscan: cannot reach %s\n", name.c_str());
    return 1;
  }
  std::vector<uint8_t> buf(IPC_MAX_MESSAGE);
  for (;;) {
    uint8_t ready[16] = {};
    PutU16(ready, 53);
    PutU16(ready + 2, 16);
    if (MsgSend(coid, ready, sizeof ready, buf.data(), buf.size()) < 0) break;
    // buf holds the client's request. Answer it with its own header: no history, no data.
    uint16_t headerSize = GetU16(buf.data() + 2);
    if (headerSize < 16 || headerSize > 248) headerSize = 16;
    PutU16(buf.data() + 2, headerSize);
    PutU16(buf.data() + 4, 0);
    PutU16(buf.data() + 6, uint16_t(int16_t(-1)));
    uint8_t ack[4];
    if (MsgSend(coid, buf.data(), headerSize, ack, sizeof ack) < 0) break;
  }
  name_close(coid);
  return 0;
}
