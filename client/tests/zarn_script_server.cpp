// A scripted database server for the transport tests: registers "MRTDBS/<name>" (with the
// pid:chid entry for other nodes) and answers by request code:
//   23  the 20-byte state reply, byte 12 = the state given with -s (default 1 active)
//   0   16 bytes, status 1, u32 at 8 = 12345
//   33  held without a reply (a deferred request)
//   205 with a wait flag (i16 at 22): held as 33 (a control waiting for the field's answer)
//   31  replies to every held request (16 bytes, status 1), then to itself the same way
//   38  header size 32, data length = u16 at 16: a reply as long as the request asks
//   15  16 bytes, status 1, then exits
//   a client's change (flag bit 0) to a server started as not active: 16 bytes, status 11
//   9   with -w status: 16 bytes with that status (a write the server refuses)
//   7   with -x n: status 1 and n bytes 0xEE more record data than the request asked for
//   with -q code (repeatable): every request of that code fails (an error, no reply), as to
//   a server lost in the middle of the request
//   any other: echoed with status 1
// With -l file every request code received is appended to file, one a line.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/serverlist.h"
#include "platform/ipc/ipc.h"

namespace {

std::uint8_t buffer[ZARN_MAX_MESSAGE];

void Log(const char* file, int code) {
  if (!file) return;
  if (FILE* f = std::fopen(file, "a")) {
    std::fprintf(f, "%d\n", code);
    std::fclose(f);
  }
}

void ReplyShort(int rcvid, int status) {
  std::uint8_t reply[DBMSG_HEADER_SIZE] = {};
  DbPutU16(reply, DBMSG_OFF_HEADER_SIZE, DBMSG_HEADER_SIZE);
  DbMsgSetStatus(reply, status);
  MsgReply(rcvid, 0, reply, sizeof reply);
}

}  // namespace

int main(int argc, char** argv) {
  const char* name = nullptr;
  const char* logFile = nullptr;
  int state = 1;
  int writeStatus = 0;
  int extraData = 0;
  std::vector<int> lost;
  int opt;
  while ((opt = getopt(argc, argv, "n:s:l:w:x:q:")) != -1) {
    if (opt == 'q') lost.push_back(std::atoi(optarg));
    if (opt == 'x') extraData = std::atoi(optarg);
    if (opt == 'n') name = optarg;
    if (opt == 's') state = std::atoi(optarg);
    if (opt == 'l') logFile = optarg;
    if (opt == 'w') writeStatus = std::atoi(optarg);
  }
  if (!name) return 2;
  std::string registered = std::string("MRTDBS/") + name;
  name_attach_t* attach = qnx6_name_attach(1, registered.c_str());
  if (!attach) {
    std::perror("zarn_script_server: name");
    return 1;
  }
  std::vector<int> held;
  for (;;) {
    _msg_info info{};
    int rcvid = MsgReceive(attach->chid, buffer, sizeof buffer, &info);
    if (rcvid < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (rcvid == 0) continue;  // pulses
    int code = DbMsgCode(buffer);
    Log(logFile, code);
    if (std::find(lost.begin(), lost.end(), code) != lost.end()) {
      MsgError(rcvid, EIO);
      continue;
    }
    if (state != 1 && IsChangeRequest(code) && (DbMsgFlags(buffer) & DBMSG_FLAG_CLIENT)) {
      ReplyShort(rcvid, DB_STATUS_NOT_ACTIVE);
      continue;
    }
    if (code == 9 && writeStatus != 0) {
      ReplyShort(rcvid, writeStatus);
      continue;
    }
    if (code == 7 && extraData > 0) {
      std::size_t length = std::size_t(DbGetI32(buffer, 24)) + std::size_t(extraData);
      if (length > sizeof buffer - 32) length = sizeof buffer - 32;
      std::memset(buffer + 32, 0xEE, length);
      DbMsgSetHeaderSize(buffer, 32);
      DbMsgSetDataLength(buffer, length);
      DbMsgSetStatus(buffer, 1);
      MsgReply(rcvid, 0, buffer, 32 + length);
      continue;
    }
    switch (code) {
      case 23:
        DbMsgSetValue(buffer, state);
        DbMsgSetStatus(buffer, 1);
        MsgReply(rcvid, 0, buffer, STATE_REQUEST_SIZE);
        break;
      case 0:
        std::memset(buffer, 0, DBMSG_HEADER_SIZE);
        DbPutU16(buffer, DBMSG_OFF_HEADER_SIZE, DBMSG_HEADER_SIZE);
        DbMsgSetStatus(buffer, 1);
        DbPutU32(buffer, DBMSG_OFF_NODE, 12345);
        MsgReply(rcvid, 0, buffer, DBMSG_HEADER_SIZE);
        break;
      case 33:
        held.push_back(rcvid);
        break;
      case 205:
        if (DbGetI16(buffer, 22) != 0) {
          held.push_back(rcvid);
          break;
        }
        DbMsgSetStatus(buffer, 1);
        MsgReply(rcvid, 0, buffer, DBMSG_HEADER_SIZE);
        break;
      case 31:
        for (int waiting : held) ReplyShort(waiting, 1);
        held.clear();
        ReplyShort(rcvid, 1);
        break;
      case 38: {
        std::size_t length = DbGetU16(buffer, 16);
        if (length > sizeof buffer - 32) length = sizeof buffer - 32;
        DbMsgSetHeaderSize(buffer, 32);
        DbMsgSetDataLength(buffer, length);
        DbMsgSetStatus(buffer, 1);
        MsgReply(rcvid, 0, buffer, 32 + length);
        break;
      }
      case 15:
        ReplyShort(rcvid, 1);
        return 0;
      default: {
        std::size_t length = DbMsgLength(buffer);
        if (length > static_cast<std::size_t>(info.msglen)) length = static_cast<std::size_t>(info.msglen);
        DbMsgSetStatus(buffer, 1);
        MsgReply(rcvid, 0, buffer, length);
      }
    }
  }
}
