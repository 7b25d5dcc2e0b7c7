// What the server's start-up, loop and standby files share among themselves.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// Length of the message in the receive buffer as its header gives it (header size + data
// length), never beyond the buffer.
size_t ReceivedLength();
// Replies to rcvid with the first bytes of the receive buffer.
void ReplyBuffer(int rcvid, size_t bytes);

// Standby operation (the messenger and the queue of mirrored requests).
void RegistrationStartZarn();
void StateWeShouldBe();
void StartStandbyTimer();
// A message from the messenger (types 16 to 24) in the receive buffer.
void MessengerMessage(int rcvid);
// The standby timer expired: tell a waiting messenger there is nothing to do.
void StandbyTimerExpired();
// A connection died: forget the messenger's waiting request if it was on it.
void MessengerConnectionGone(int scoid);
void QueueConfig(int capacity);
// Mirrors a copy of msg (a whole request) to the standby: its node becomes the partner's and
// flag bit 0 is cleared in the copy; msg itself is left as it is. A client's purge is also
// kept for the full updates (on the active server of a pair), whether a standby has it or not.
int MirrorToStandby(const uint8_t* msg, size_t len);
// The full update of a standby: its structure brought in step (the kept purges, then every
// group, item and record created where missing), then every record's data as a write by index.
void UpdateStandby();

// The receive loop; never returns.
[[noreturn]] void ReceiveLoop();
// Timers on the own channel, created by the start-up.
extern int GnSecondTimer;
extern int GnStandbyTimer;
// Set by the SIGTERM handler; the loop runs the shutdown.
extern volatile int GnTermRequested;

// Best-effort scheduling: round-robin with a priority; logs once when the system refuses.
void SetTaskPriority(pid_t pid, int priority);
// Starts a task from the bin directory without waiting; its pid, or -1 after logging msgNo.
pid_t StartTask(const char* program, const char* const* args, int msgNo);
