// FastQueue, the high-speed historian queue task. Started by the high-speed historian FastHist
// with "-p <pid> -s <chid> -n <name>", it registers the name the server sends its high-speed
// entries to ("MVRHSQ"), keeps the 40-byte entries in arrival order and hands them to its
// parent one at a time. The parent learns with a pulse when the queue has filled, and every
// 2 seconds while entries wait.
//
// The exchange with the parent: it sends any 40 bytes; the reply is the oldest entry (the
// request itself when the queue is empty) with the number of entries left in the i32 at 36.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char* kFastQueueName = "FastQueue";
constexpr int GnMaxLength = 1200;          // entries held; a further one is an overrun
constexpr int GnTellHistorianLevel = 1000; // after an overrun, entries are taken below this
constexpr size_t kFastQueueEntrySize = 40; // HistQueueEntry
constexpr size_t kFastQueueLeftOffset = 36;  // i32 of the dequeue reply: entries left
constexpr int kFastHistPulseCode = 127;    // pulse to the parent: entries wait / queue full
constexpr int kFastQueueTimerCode = 5;     // own reminder timer
constexpr int kFastQueueTimerMs = 2000;
// Messages of other senders than the server with a 16-bit type in this range are system
// messages: the first is a connect message (accepted), the others are refused with ENOSYS.
constexpr uint16_t kFastQueueConnectType = 256;
constexpr uint16_t kFastQueueSystemLast = 511;

// The queue: a ring of GnMaxLength entries, oldest first.
struct FastHistQueue {
  uint8_t entries[GnMaxLength][kFastQueueEntrySize];
  int oldest;       // slot of the oldest entry
  int count;
  bool fullNotice;  // the queue-full pulse was sent; cleared by the next dequeue
};

extern FastHistQueue GstFastQueue;
// Set when an entry arrives at a full queue; while set, nothing is taken. Cleared by a
// dequeue that finds fewer than GnTellHistorianLevel entries.
extern bool GbHistOverun;

// Takes one entry of length bytes: 1 taken, 0 refused (shorter than an entry, record index 0
// or time stamp 0, full queue, overrun). *overrunStarted is set when this entry began an
// overrun (the caller logs it once).
int FastQueueEnqueue(const uint8_t* entry, size_t length, bool* overrunStarted);
// Whether the queue has just filled and the parent has not been told: the caller sends the
// pulse and the flag is set.
bool FastQueueTakeFullNotice();
// The dequeue exchange on a 40-byte message: the oldest entry replaces it (when there is
// one) and the i32 at 36 gets the entries left. Returns that count.
int FastQueueDequeue(uint8_t message[kFastQueueEntrySize]);
// Empties the queue and clears the flags (tests).
void FastQueueReset();

// The program. Returns the exit status.
int FastQueueMain(int argc, char** argv);
