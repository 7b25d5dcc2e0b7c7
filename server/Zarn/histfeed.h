// The historian feed: after a record head is written by index, UpdateHistorian decides by the
// record's flags, type, dead band and minimum interval whether the change goes to the normal
// historian queue "MVRHDQ", the high-speed queue "MVRHSQ", or (text values) directly to the
// historian writer under "MVRHST/<server>". Also requests 50 and 51 (suspend and resume).
#pragma once

#include <cstddef>
#include <cstdint>

// HistQueueEntry: the 40-byte message to "MVRHDQ" and "MVRHSQ"; an i32 reply (0 queue full).
namespace HistQueueEntry {
constexpr size_t Size = 40;
constexpr size_t Head = 0;       // bytes 0-35 of the record's data
constexpr size_t HeadSize = 36;
constexpr size_t Zero = 36;      // u32, 0
}  // namespace HistQueueEntry

// HistDirectMessage: the 356-byte message to "MVRHST/<server>"; a 4-byte reply not looked at.
namespace HistDirectMessage {
constexpr size_t Size = 356;
constexpr size_t Kind = 0;       // 'E' text value, '?' suspend, '@' resume
constexpr size_t Head = 16;      // 'E': bytes 0-35 of the record's data
constexpr size_t HeadSize = 36;
constexpr size_t Text = 52;      // 'E': the text value, NUL-terminated
constexpr size_t TextSize = 304;
constexpr char KindText = 'E';
constexpr char KindSuspend = '?';
constexpr char KindResume = '@';
}  // namespace HistDirectMessage

constexpr const char* kHistQueueName = "MVRHDQ";
constexpr const char* kFastHistQueueName = "MVRHSQ";
constexpr const char* kHistDirectPrefix = "MVRHST/";

// Requests 50 and 51: u8 at 16 = 1 set, 0 ask; u8 at 12 = 1 suspend, 0 resume / the reply.
constexpr size_t kHistStateOffSet = 16;

extern int GbHistDisable;      // normal historian suspended
extern int GbFastHistDisable;  // high-speed historian suspended
extern uint8_t GstHistMsg[HistDirectMessage::Size];

// Feeds one record image of size bytes (the stored record, or a written image that is not
// stored). 1 nothing to send or the normal queue not involved; the normal queue's reply when
// it was sent to (0: full); -1 when the normal queue or the direct historian could not be
// reached. A historian that fails or does not answer within half a second is not waited for
// again: what it would get is counted and not sent (-1), and it is tried again every few
// seconds until it answers; the system error log has the outage and its count.
// A history-only write (flag HistorianOnlyWrite) is answered by what became of its entry: 1
// when a historian kept it (the high-speed queue took it, or the normal queue or the direct
// historian did while the historian writer is not suspended); otherwise 0 when the queue it
// reached was full, -1 when none took it (no historian to send to, none reached, or only a
// suspended writer).
// ownEntry: the write is a record of what was done (a value an operator or a program set, a
// control carried out), not a field value: it is sent whatever the dead band, the minimum
// interval or the last state sent would say, for a value that stood must not be missing.
int UpdateHistorian(uint8_t* record, size_t size, uint8_t inheritance, bool ownEntry = false);
// '?' or '@' to the historian writer; 1 sent, -1 not.
int HistSuspend();
int HistResume();
// seconds + min(milliseconds, 1000) / 1000.
double get_last_write_time(uint32_t seconds, uint16_t milliseconds);
// Requests 50 and 51 on the buffer (reply: the request, status 1). Sets (and tells the
// historian writer) when byte 16 is not 0, else answers the flag in byte 12. Returns 1;
// *set tells whether it set.
int HistStateRequest(uint8_t* request, bool* set);
// Loop entry for 50 and 51: handles, replies, and mirrors a setting request to the standby.
int HandleHistState(int rcvid);

// Forgets the connections and resets the suspend flags (tests).
void ResetHistFeed();
