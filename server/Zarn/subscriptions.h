// Update subscriptions: display programs register a list of record indexes (request 30), the
// server notes the head of every changed record per subscriber (PutInUpdList), and the
// subscriber reads and clears what accumulated (request 33) or unregisters (request 31).
// Runs in the server's single receive loop; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kUpdMaxRows = 911;              // pending rows per subscription
constexpr size_t kUpdRowSize = 68;            // one RecordHeader image
constexpr int kUpdExpirySeconds = 30;         // unread longer than this: dropped
constexpr int kUpdSubscriptionsPerNode = 16;  // GnMaxNodes x 16 subscriptions at most
constexpr uint32_t kUpdBodyChanged = 0x40000; // row flag: more than the head changed

// Request 30: u16 at 20 = filter count, the indexes from the header size on.
constexpr size_t kUpdOffFilterCount = 20;
// Reply of request 33: i32 row count at 16, rows from 20.
constexpr size_t kUpdOffRowCount = 16;
constexpr size_t kUpdOffRows = 20;

struct UpdateSubscription {
  UpdateSubscription* next;
  uint32_t node;          // node number of the subscriber (request header bytes 8-11)
  int32_t rcvid;          // receive id its requests arrive under
  int32_t filterCount;    // 0: every record
  uint16_t* filter;       // record indexes wanted; none for every record
  int32_t pendingCount;   // rows in use, 0..911
  uint8_t* rows;          // kUpdMaxRows x 68 bytes, in order of first change
  double lastRead;        // seconds: registration or last request 33
  bool missed = false;    // a change found the rows full since the last request 33
};

extern UpdateSubscription* GstUpdList;  // newest first
extern int GnSubscriberCount;

// Request 30 in the buffer: registers or replaces the subscription of (node, rcvid). Reply
// header size 16, data length 0. 255 registered; -17 node above the limit or too many
// subscriptions; 0 no memory.
int AddUpdSubs(uint8_t* request, int rcvid);
// Removes the subscription of (node, rcvid) with its filter; nothing when there is none.
void DelUpdSubs(uint32_t node, int rcvid);
// Request 33: the pending rows into the reply (status 1), then cleared. 0 with data length 0
// for an unknown subscriber.
int SubReadList(uint8_t* request, int rcvid);
// Notes one changed record (its data starts with its head) for every interested subscriber;
// body non-zero when more than the head changed. Drops subscriptions unread for more than
// 30 seconds on the way. Always 1.
int PutInUpdList(const uint8_t* record, int body);
// Drops every subscription unread for more than 30 seconds (the per-second work).
void ExpireUpdSubs();

// Loop entries: work on the receive buffer. Request 30 and 33 reply themselves.
int HandleUpdSubscribe(int rcvid);
int HandleUpdRead(int rcvid);
// Request 31 after the loop has replied: removes the sender's subscription.
void HandleUpdUnsubscribe(int rcvid);

// ---- Seams ----
using UpdClockFn = double (*)();
void SetUpdClock(UpdClockFn clock);  // null: the system clock
void ResetUpdSubs();                  // drops every subscription
