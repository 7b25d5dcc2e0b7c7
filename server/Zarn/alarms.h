// The server's alarm and event list: the most recent 6000 alarms and events of the system,
// the subscriptions of the programs that read it (requests 40-42), the entries that programs
// put into it (request 43), and the alarm sounds posted for the sound manager on a POSIX
// message queue. Runs in the server's single receive loop; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/AlarmEventRecord.h"

constexpr int GnMaxAlarms = 6000;     // entries kept; then the oldest is reused
constexpr int GnMaxNodes = 256;       // highest node number a subscriber may have
constexpr int kAlarmSubscriptionTimeout = 30;   // seconds without request 42
constexpr size_t kAlarmReplyHeaderSize = 20;    // requests and replies 40-42
constexpr size_t kAlarmReplyCountOffset = 18;   // i16: minimum level (40), GnMaxAlarms, count
constexpr size_t kAlarmReplyDataLimit = 61475;  // a reply stops once its data passes this
constexpr int kAlarmReplyMaxEntries = 141;

// ---- The list and the subscriptions ----------------------------------------------------------

struct AlarmEntry {
  AlarmEventRecord record;
  AlarmEntry* next;  // the next newer entry
};

struct AlarmList {
  int count;
  AlarmEntry* head;  // oldest
  AlarmEntry* tail;  // newest
};

struct AlarmSubscription {
  AlarmSubscription* next;
  uint32_t node;      // node number of the subscriber (request header bytes 8-11)
  int32_t rcvid;      // receive id of its request 40
  AlarmEntry* cursor; // last entry delivered; none before the first read
  int16_t minLevel;   // level filter for record alarms; 0 none
  int32_t started;    // set once the oldest entry has been delivered as the first entry
  double lastRead;    // seconds: subscription or last request 42
};

extern AlarmList GstAlmList;
extern AlarmSubscription* GstSubList;  // newest subscription first
// Scratch record of the server's own producers: filled and passed to PutInList in one call.
extern AlarmEventRecord GstAlmData;

// Takes one record into the list: 1 taken, 0 refused (a record alarm without a time stamp,
// or without an index above level 1; no memory). Posts the alarm sound when one is due.
int PutInList(const AlarmEventRecord& record);

// ---- Request handlers ------------------------------------------------------------------------
// Each works on the request in the server's receive buffer (ZARN_MAX_MESSAGE bytes), writes
// its reply over it (header size, data length, reply fields) and returns the status, which the
// receive loop stores before replying header size + data length bytes.

// Request 40: subscribe (i16 at 18 = minimum level). 255 with i16 at 18 = GnMaxAlarms; 0 when
// the node exceeds GnMaxNodes or memory runs out.
int AddSubs(uint8_t* request, int rcvid);
// Request 41, after the loop has replied: removes the subscription of (node, receive id).
// 1 when one was removed, else 0.
int DelSubs(uint32_t node, int rcvid);
// Request 42: the entries new since the last read, at most 141, from byte 20; 1, or 0 for an
// unknown subscriber (header size and data length then stay as sent).
int SubReadQueue(uint8_t* request, int rcvid);
// Request 43: one AlarmEventRecord at the header size offset. Reply header size 16, data
// length 0; 1 taken, 0 refused (also when the request carries no whole record).
int PutInListRequest(uint8_t* request);

// Once a second: drops the subscriptions not read for more than 30 seconds.
void RemoveOldSubs();

// ---- Alarm sounds ----------------------------------------------------------------------------

#pragma pack(push, 1)
struct SoundMessage {
  int32_t one;          // 1
  int32_t alarmCode;    // the entry's alarm code
  int16_t recordType;
  uint16_t recordIndex;
  uint8_t level;
  uint8_t zero[3];
};
#pragma pack(pop)
static_assert(sizeof(SoundMessage) == 16);
static_assert(offsetof(SoundMessage, alarmCode) == 4);
static_assert(offsetof(SoundMessage, recordType) == 8);
static_assert(offsetof(SoundMessage, recordIndex) == 10);
static_assert(offsetof(SoundMessage, level) == 12);

constexpr int kSoundCodeFirst = 1000;  // alarm codes that sound: 1000..2000
constexpr int kSoundCodeLast = 2000;
// Numeric and logical alarms sound only while active and unacknowledged without a level
// raise or disabled alarms: flags & kSoundFlagMask == kSoundFlagWant.
constexpr uint32_t kSoundFlagMask = 0x1E;
constexpr uint32_t kSoundFlagWant = 0x06;
constexpr long USR_QUEUE_LEN = 1024;   // capacity asked for; the system may allow fewer
constexpr int USR_MSG_PRIO_SEND = 10;
constexpr long kSoundMessageSize = sizeof(SoundMessage);

// Queue name ("/dovrel_sound"; DOVREL_SOUND_QUEUE or a test may give another) and its
// descriptor (-1 until the first sound, and after a failure).
extern const char* usr_queue_name;
extern int usr_mqdes;
extern SoundMessage GspSnd;

// Posts one message on the queue, opening it first when the descriptor is -1; when the queue
// is full its oldest message is dropped so that the newest sound gets in. 0 sent, -1 not.
int usr_queue_msg_write(const char* name, int* descriptor, long msgSize, const void* msg,
                        size_t length);

// ---- Seams ---------------------------------------------------------------------------------

// Clock of the list in seconds since 1970 (entries stamped in the future, subscription
// ages); null restores the system clock.
using AlarmClockFn = double (*)();
void SetAlarmClock(AlarmClockFn clock);
// Empties the list and the subscriptions and closes the sound queue (tests, and the end).
void ResetAlarmList();
