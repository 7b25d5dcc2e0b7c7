// CurveWatch's remote control: a viewer started with -r takes from its controlling process the
// fixed-layout message below, answers it at once with "QvPM_RECV_OK" and its NUL, then sets a
// graph's title and the retrieve windows of its halves and chooses online or offline operation.
//
// The message reaches the viewer on the channel of its registered name: with -1 the trend's own
// ("CurveWatch/<trend>"), else "CurveWatch-rc/<the viewer's pid>".
#pragma once

#include <cstddef>
#include <cstdint>

struct _msg_info;

constexpr uint32_t RC_MSG_TYPE = 0x100;
constexpr uint32_t RC_ONLINE = 0x1;       // online operation
constexpr uint32_t RC_NEW_WINDOW0 = 0x4;  // a new window for the lower/left half
constexpr uint32_t RC_NEW_WINDOW1 = 0x8;  // a new window for the upper/right half
constexpr char RC_REPLY[] = "QvPM_RECV_OK";  // sent with its NUL: 13 bytes
constexpr size_t RC_REPLY_SIZE = sizeof RC_REPLY;

// Little-endian. Each window is laid out as the engine's retrieve window: of its 80 bytes the
// f64 start at 4, stop at 12, list start at 20 and list stop at 28 are read. The title is
// CP866, NUL-terminated when shorter than 80; an empty title leaves the graph's title alone.
#pragma pack(push, 1)
struct RemoteControlMsg {
  uint32_t type;         // RC_MSG_TYPE
  uint32_t reserved1;
  uint16_t graph;        // 0 to 3, the position in the plot's graph list
  uint16_t reserved2;
  uint32_t flags;        // RC_*
  uint8_t window[2][80];
  uint8_t reserved3[13];
  char title[80];
};
#pragma pack(pop)
static_assert(sizeof(RemoteControlMsg) == 269, "remote control message layout");
static_assert(offsetof(RemoteControlMsg, flags) == 12 && offsetof(RemoteControlMsg, window) == 16 &&
                  offsetof(RemoteControlMsg, title) == 189,
              "remote control message layout");
constexpr size_t RC_WINDOW_START = 4, RC_WINDOW_STOP = 12, RC_WINDOW_LIST_START = 20,
                 RC_WINDOW_LIST_STOP = 28;

// Serves the message from the loop for process pid (0: any process of the user). With a
// registered trend name its channel is used, else the name "CurveWatch-rc/<pid>" is registered.
// 1, or 0 when the channel cannot be served.
int init_remote_control(int pid, void* data);
// Messages are refused again (with an error reply).
void disable_remote_control();
// One message taken from the channel: answered at once (0x100 with the reply, anything else
// with an error), then applied. Returns 0.
int remote_control_msg_cb(void* data, int rcvid, void* message, size_t size);
