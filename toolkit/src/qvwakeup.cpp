// The running instance's side of the wake-up in a windowed program: the registration's channel
// is watched by the GUI loop.
#include <cerrno>
#include <cstring>

#include "platform/gui/events.h"
#include "platform/gui/widgets.h"
#include "platform/ipc/ipc.h"
#include "toolkit/qvinit.h"

namespace {

struct WakeupInput {
  PtWidget_t* window = nullptr;
  QvOtherMsgProc other = nullptr;
  void* data = nullptr;
  int chid = -1;
  bool all = false;  // every message to other, wake-ups too
};
WakeupInput g_input;
PtInputId_t* g_input_id = nullptr;

// Takes every message waiting on the channel, so that the loop is woken once per burst.
int on_channel(void* data, int) {
  auto* in = static_cast<WakeupInput*>(data);
  static char buf[IPC_MAX_MESSAGE];
  for (;;) {
    _msg_info info{};
    int rcvid = MsgReceiveTimeout(in->chid, buf, sizeof buf, &info, 0);
    if (rcvid < 0) break;
    if (rcvid == 0) continue;  // pulses (a client that went away) need nothing
    if (info.msglen < static_cast<int>(QV_WAKEUP_SIZE))
      memset(buf + (info.msglen > 0 ? info.msglen : 0), 0,
             QV_WAKEUP_SIZE - static_cast<size_t>(info.msglen > 0 ? info.msglen : 0));
    if (in->all) {
      in->other(buf, rcvid, &info, in->data);
      continue;
    }
    if (Qv_process_wakeup_msg(buf, rcvid) != -1) {
      if (in->window) PtWindowToFront(in->window);
      continue;
    }
    if (in->other)
      in->other(buf, rcvid, &info, in->data);
    else
      MsgError(rcvid, ENOSYS);
  }
  return Pt_CONTINUE;
}

}  // namespace

int Qv_add_wakeup_input(PtWidget_t* window, QvOtherMsgProc other, void* data) {
  int chid = Qv_registration_chid();
  if (chid < 0) return -1;
  int fd = ChannelFd(chid);
  if (fd < 0) return -1;
  if (g_input_id) PtAppRemoveInput(nullptr, g_input_id);
  g_input = WakeupInput{window, other, data, chid, false};
  g_input_id = PtAppAddInput(nullptr, fd, on_channel, &g_input);
  return g_input_id ? 0 : -1;
}

int Qv_add_channel_input(QvOtherMsgProc handler, void* data) {
  if (!handler) return -1;
  if (Qv_add_wakeup_input(nullptr, handler, data) != 0) return -1;
  g_input.all = true;
  return 0;
}
