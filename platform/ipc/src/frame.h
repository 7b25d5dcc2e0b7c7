// The frame every message, reply, error and pulse travels in: one SOCK_SEQPACKET record of this
// header followed by the payload bytes. Both ends are processes of one host and one build, so
// the header is sent in host order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ipc_frame {

enum Kind : uint8_t {
  kMessage = 1,  // value: the sender's reply maximum; seq: the sender's message number
  kReply = 2,    // value: the reply status; seq: the number of the message answered
  kError = 3,    // value: the errno for the sender; seq as for kReply
  kPulse = 4,    // code, value: the pulse
  // A message as kMessage with the sender's next message queued behind it in the same record:
  // after this frame's payload come a second header (kind kMessage) and that message's payload.
  kMessageThen = 5,
};

struct Header {
  uint8_t kind;
  int8_t code;      // pulse code
  uint16_t node;    // sender's node number
  uint32_t length;  // payload bytes after the header
  int32_t coid;     // sender's connection id in its own process
  uint32_t seq;     // message number; a reply echoes it so that late replies can be told apart
  int64_t value;
};
static_assert(sizeof(Header) == 24, "frame header layout");
static_assert(offsetof(Header, code) == 1 && offsetof(Header, node) == 2 &&
                  offsetof(Header, length) == 4 && offsetof(Header, coid) == 8 &&
                  offsetof(Header, seq) == 12 && offsetof(Header, value) == 16,
              "frame header layout");

}  // namespace ipc_frame
