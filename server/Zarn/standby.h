// Standby operation, server side: the queue of mirrored requests waiting for the messenger
// (in memory, beyond its capacity in an overflow file), and the holding of client replies
// until the messenger has passed the change on to the partner server.
#pragma once

#include <cstddef>
#include <cstdint>

// Sets the capacity in memory (0 keeps the current one) and creates the queue when missing.
// With overflow, an overflow file is opened when none is open: created with mkstemp in the
// private messaging run directory, O_NOFOLLOW, and unlinked at once, so that nothing is left
// behind when the process ends. False when the file cannot be made.
bool QueueConfig(int capacity, bool overflow);
// Appends a copy of a whole message: 1 done, 0 refused (no queue, no memory, no room in memory
// and no overflow file ("Message is lost" on standard output), or a failed file write).
int QueuePut(const uint8_t* message, size_t length);
// Moves the first message into buffer (at least the receive buffer's size); buffer, or
// nullptr when the queue is empty or the overflow file gave less than was put into it.
uint8_t* QueueGet(uint8_t* buffer);
// Drops every message held (the overflow file is emptied, or closed when the full update
// opened it).
void QueueDrop();
// Closes the overflow file; messages still in it are dropped from the queue.
void RemQueueFile();
// Messages held in all, and of them in the overflow file (for status and tests).
int QueueHeld();
int QueueHeldInFile();
// Forgets the queue and its file (tests).
void QueueReset();

// Replies with the first bytes of the receive buffer to a client whose request changed the
// database: while the messenger still holds mirrored requests it has not confirmed (it
// confirms by asking for the next one, after the partner server has answered), the reply is
// kept and sent once they are, so that a write acknowledged to a client is on both servers.
void ReplyAfterStandby(int rcvid, size_t bytes);
// Sends every held reply now (messenger gone, standby lost, or held too long).
void ReleaseHeldReplies();
