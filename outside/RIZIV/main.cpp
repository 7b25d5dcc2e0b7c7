// RIZIV: the message manager. Registers "RIZIV" on this node, loads the numbered texts from
// the message files the server reads (the installation's default directory, then the custom
// file of the configuration), answers each 20-byte request 240 with the text's record, and
// stores or deletes a text on requests 242 and 243 as the server does.
// SIGHUP reloads the files; SIGTERM ends it.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/msgtext.h"
#include "platform/ipc/ipc.h"
#include "client/msgstore.h"

namespace {

volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_reload = 0;

void OnTerm(int) { g_stop = 1; }
void OnHup(int) { g_reload = 1; }

void Catch(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: the receive returns, and the loop looks at the flags
  sigaction(sig, &sa, nullptr);
}

}  // namespace

int main() {
  Catch(SIGTERM, OnTerm);
  Catch(SIGINT, OnTerm);
  Catch(SIGHUP, OnHup);

  LoadAllMsgFiles();
  name_attach_t* attach = name_attach(nullptr, kMsgManagerName, 0);
  if (!attach) {
    fprintf(stderr, "RIZIV: cannot register the name %s: %s\n", kMsgManagerName, strerror(errno));
    return 1;
  }

  std::vector<uint8_t> buffer(ZARN_MAX_MESSAGE);
  while (!g_stop) {
    if (g_reload) {
      g_reload = 0;
      MsgStoreClear();
      LoadAllMsgFiles();
    }
    std::memset(buffer.data(), 0, DBMSG_HEADER_SIZE + kMsgTextTextOffset);
    _msg_info info{};
    int rcvid = MsgReceive(attach->chid, buffer.data(), buffer.size(), &info);
    if (rcvid == 0) continue;  // a pulse: a client went away
    if (rcvid < 0) {
      if (errno == EINTR) continue;
      fprintf(stderr, "RIZIV: receive failed: %s\n", strerror(errno));
      break;
    }
    // The text request, and the storing and deleting of a text (an editor's saved texts reach
    // every program at once); the header must cover what was really sent.
    const int code = DbMsgCode(buffer.data());
    if (info.msglen < static_cast<long>(DBMSG_HEADER_SIZE) ||
        (code != REQ_MSG_GET && code != REQ_MSG_PUT && code != REQ_MSG_DELETE) ||
        (code == REQ_MSG_GET && info.msglen < kMsgManagerRequestSize) ||
        DbMsgLength(buffer.data()) > static_cast<size_t>(info.msglen)) {
      MsgError(rcvid, ENOSYS);
      continue;
    }
    if (code == REQ_MSG_PUT) MMPutMsg(buffer.data());
    else if (code == REQ_MSG_DELETE) MMDeleteMsg(buffer.data());
    else MMGetMsg(buffer.data());
    size_t length = DbMsgLength(buffer.data());
    if (length > static_cast<size_t>(kMsgManagerReplyMax)) length = kMsgManagerReplyMax;
    MsgReply(rcvid, 0, buffer.data(), length);
  }
  name_detach(attach, 0);
  return 0;
}
