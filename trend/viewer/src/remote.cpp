// CurveWatch's remote control: the message of the controlling process, answered and applied
// from the loop.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/ByteOrder.h"
#include "client/codepage.h"
#include "platform/gui/resources.h"
#include "platform/gui/widgets.h"
#include "platform/ipc/ipc.h"
#include "toolkit/qvinit.h"
#include "trend/common/mcontext.h"
#include "trend/engine/trendannotate.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendretrieve.h"
#include "trend/viewer/curvewatch.h"
#include "trend/viewer/remotecontrol.h"

namespace {

int g_controller = 0;   // the process served, 0 any
bool g_served = false;

// Messages on the channel that are not wake-ups: only the controlling process is served.
void rc_input(void* message, int rcvid, const _msg_info* info, void* data) {
  if (g_controller && (!info || info->pid != g_controller)) {
    if (Monitor) printf("message from %d refused: not the controlling process\n", info ? info->pid : -1);
    MsgError(rcvid, EPERM);
    return;
  }
  remote_control_msg_cb(data, rcvid, message, info ? static_cast<size_t>(std::max(info->msglen, 0)) : 0);
}

// A graph's title from the message (CP866, at most 80 bytes) in UTF-8, cut to what the title
// holds at a whole character.
void set_title(GraphRec* g, const char* cp866) {
  char raw[81];
  memcpy(raw, cp866, 80);
  raw[80] = '\0';
  std::string text = Cp866ToUtf8(raw);
  const size_t n = Utf8CutLength(text, sizeof g->title.text - 1);
  memcpy(g->title.text, text.data(), n);
  g->title.text[n] = '\0';
}

// The message's window for half h replaces the half's when the check accepts it.
void set_window(GraphRec* g, int h, const uint8_t* w) {
  if (!g->rtrv[h]) return;
  RtrvParams copy = *g->rtrv[h];
  copy.window_start = LeGetF64(w, RC_WINDOW_START);
  copy.window_stop = LeGetF64(w, RC_WINDOW_STOP);
  copy.list_start = LeGetF64(w, RC_WINDOW_LIST_START);
  copy.list_stop = LeGetF64(w, RC_WINDOW_LIST_STOP);
  const double upper = trend_now() + std::max(copy.window_stop - copy.window_start, 0.0) + 1;
  if (check_rtrv_params(&copy, 15, 0, 0.0, upper) != -1) *g->rtrv[h] = copy;
}

void draw_retrieved() {
  McStart();
  trend_draw(TrendWidget, nullptr, 0, 1);
  draw_plot_traks(Trnd_ptr->plot, 1, 0, nullptr, Trnd_ptr->fields, Trnd_ptr->readinfos,
                  Trnd_ptr->dbinfos, nullptr);
  McStop();
}

}  // namespace

int init_remote_control(int pid, void* data) {
  g_controller = pid;
  if (Qv_registration_chid() < 0) {
    char name[64];
    snprintf(name, sizeof name, "CurveWatch-rc/%d", static_cast<int>(getpid()));
    if (Qv_init_process(name, 0, nullptr, 'A', nullptr) != 0) return 0;
  }
  g_served = Qv_add_wakeup_input(EmbeddedPlot ? nullptr : TrendWindow, rc_input, data) == 0;
  return g_served ? 1 : 0;
}

void disable_remote_control() {
  if (!g_served) return;
  Qv_add_wakeup_input(EmbeddedPlot ? nullptr : TrendWindow, nullptr, nullptr);
  g_served = false;
}

int remote_control_msg_cb(void*, int rcvid, void* message, size_t size) {
  const auto* m = static_cast<const uint8_t*>(message);
  if (!m || size < 4 || LeGetU32(m, 0) != RC_MSG_TYPE) {
    if (Monitor) printf("unrecognised message recieved from %d\n", rcvid);
    MsgError(rcvid, ENOSYS);
    return 0;
  }
  // A short message would be read past its end.
  if (size < sizeof(RemoteControlMsg)) {
    MsgError(rcvid, EINVAL);
    return 0;
  }
  if (Monitor) printf("rc message recieved\n");
  MsgReply(rcvid, 0, RC_REPLY, RC_REPLY_SIZE);
  const unsigned graph = LeGetU16(m, offsetof(RemoteControlMsg, graph));
  PlotRec* p = Trnd_ptr ? Trnd_ptr->plot : nullptr;
  GraphRec* g = p && graph < TREND_MAX_GRAPHS && static_cast<int>(graph) < p->ngraphs ? p->graphs[graph] : nullptr;
  if (!g) return 0;
  const char* title = reinterpret_cast<const char*>(m + offsetof(RemoteControlMsg, title));
  const uint32_t flags = LeGetU32(m, offsetof(RemoteControlMsg, flags));
  // An annotation dialog open on a point of the trend shown closes before new windows or the
  // other mode change the trend under it: nothing of it is applied to what comes instead.
  if ((flags & (RC_NEW_WINDOW0 | RC_NEW_WINDOW1)) || bool(flags & RC_ONLINE) != bool(OnlineOperation))
    close_anotate_dial();
  if (title[0]) set_title(g, title);
  const uint8_t* windows = m + offsetof(RemoteControlMsg, window);
  if (flags & RC_NEW_WINDOW0) set_window(g, 0, windows);
  if (flags & RC_NEW_WINDOW1) set_window(g, 1, windows + 80);
  if (!EmbeddedPlot && TrendWindow) PtWindowToFront(TrendWindow);
  const bool online = flags & RC_ONLINE;
  bool drawn = true;  // the whole trend drawn again below
  if (flags & (RC_NEW_WINDOW0 | RC_NEW_WINDOW1)) {
    if (online) {
      switch_online_offline(1);
    } else {
      if (OnlineOperation) stop_online_operation();
      draw_retrieved();
    }
  } else if (online && !OnlineOperation) {
    switch_online_offline(1);
  } else if (!online && OnlineOperation && !(p->flags & PL_REAL_TIME_ONLY)) {
    switch_online_offline(0);
    drawn = false;
  } else {
    drawn = false;
  }
  // A new title alone is shown by drawing its graph again, with the data it has.
  if (title[0] && !drawn) {
    McStart();
    draw_graph(g, Trnd_ptr->fields, nullptr);
    update_graph_display(g, 1, 0, nullptr, Trnd_ptr->fields, Trnd_ptr->readinfos, Trnd_ptr->dbinfos,
                         nullptr);
    McStop();
  }
  if (OnlineOfflineButton) PtSetResource(OnlineOfflineButton, Pt_ARG_ONOFF_STATE, long(OnlineOperation), 0);
  if (Monitor) {
    const RtrvParams* w = g->rtrv[0];
    printf("rc message applied: graph %u %s, window %.0f %.0f, title \"%s\"\n", graph,
           OnlineOperation ? "online" : "offline", w ? w->window_start : 0.0,
           w ? w->window_stop : 0.0, g->title.text);
    fflush(stdout);
  }
  return 0;
}
