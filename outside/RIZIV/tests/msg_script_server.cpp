// A scripted database server for the message text tests, until the server program serves
// them: registers "MRTDBS/<name>" (-n), loads the message store from the message files and
// answers the state request 23 (active) and requests 240-245 with the store's handlers.
// With -l file every request code received is appended to file, one a line.
#include <unistd.h>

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
#include "client/msgstore.h"

int main(int argc, char** argv) {
  const char* name = nullptr;
  const char* log_file = nullptr;
  int opt;
  while ((opt = getopt(argc, argv, "n:l:")) != -1) {
    if (opt == 'n') name = optarg;
    if (opt == 'l') log_file = optarg;
  }
  if (!name) return 2;
  LoadAllMsgFiles();
  name_attach_t* attach = qnx6_name_attach(1, (std::string("MRTDBS/") + name).c_str());
  if (!attach) {
    perror("msg_script_server: name");
    return 1;
  }
  std::vector<uint8_t> buffer(ZARN_MAX_MESSAGE);
  for (;;) {
    _msg_info info{};
    int rcvid = MsgReceive(attach->chid, buffer.data(), buffer.size(), &info);
    if (rcvid < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (rcvid == 0) continue;
    uint8_t* msg = buffer.data();
    const int code = DbMsgCode(msg);
    if (log_file) {
      if (FILE* f = fopen(log_file, "a")) {
        fprintf(f, "%d\n", code);
        fclose(f);
      }
    }
    if (code == 23) {
      DbMsgSetValue(msg, 1);
      DbMsgSetStatus(msg, 1);
      MsgReply(rcvid, 0, msg, STATE_REQUEST_SIZE);
      continue;
    }
    switch (code) {
      case REQ_MSG_GET: MMGetMsg(msg); break;
      case REQ_MSG_GET_NEXT: MMGetNextMsg(msg); break;
      case REQ_MSG_PUT: MMPutMsg(msg); break;
      case REQ_MSG_DELETE: MMDeleteMsg(msg); break;
      case REQ_MSG_LOAD: MMLoadMsgs(msg); break;
      case REQ_MSG_SAVE_GUI: MMSaveGUIMsgs(msg); break;
      default:
        DbMsgSetDataLength(msg, 0);
        DbMsgSetStatus(msg, 0);
    }
    MsgReply(rcvid, 0, msg, DbMsgLength(msg));
  }
}
