// Control queues of the server: one queue per attached I/O server. Programs ask for a control
// on a record (205), pass overwrite information (206, 207) or a special action (210); the
// control waits in the queue of the I/O server that serves the record until the I/O server
// reads it (202) and reports its end (203). Once a second the queues are checked for controls
// that timed out or whose feedback (the field value reaching the commanded value) came. The
// request layout is the client library's (client/controls.h).
//
// Runs in the server's single receive loop; nothing is locked.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// Control fields of the record data of types with controls.
namespace ControlRec {
constexpr size_t Link = 264;       // i16: 3 = control with feedback check
constexpr size_t TimeOut = 266;    // u16 seconds; 0 stands for 10
constexpr int LinkFeedback = 3;
}  // namespace ControlRec

constexpr double GdFeedbackCheck = 0.02442;   // relative deviation still counted as reached
constexpr double kFeedbackNearZero = 1e-7;
constexpr uint32_t kCtrlDefaultTimeOut = 10;  // seconds, 205 with a time-out of 0
constexpr uint32_t kCtrlInfoTimeOut = 3;      // 206, 207
constexpr uint32_t kCtrlSpecialTimeOut = 2;   // 210
constexpr size_t kCtrlRefuseReply = 248;      // bytes of a refusal and of a waiter's answer

// Failure flags or-ed into the record's flags word by ContFail.
constexpr uint32_t kCtrlFailed = 0x200;
constexpr uint32_t kCtrlFailedTimeOut = 0x100200;   // not done in time or feedback missed
constexpr uint32_t kCtrlFailedReported = 0x200200;  // the I/O server reported failure

struct ControlEntry {
  ControlEntry* next;      // next newer entry
  int16_t read;            // 1 once handed out by 202
  uint32_t deadline;       // seconds
  int32_t waitingWriter;   // receive id of a requester waiting for the end; -1 none
  int16_t controlId;
  int16_t requestType;     // 205, 206, 207, 210
  uint16_t recordIndex;    // 210: the field-bus number
  int16_t valueKind;       // 210: the action code
  uint8_t image[68];       // the record head with the commanded value; zero for 210
  uint8_t text[301];       // kind 3
};

struct ControlQueue {
  ControlQueue* next;
  int16_t iosId;
  int32_t node;            // node number of the I/O server (request header)
  pid_t pid;               // process that attached the queue; 0 unknown
  uint16_t capacity;
  int16_t idCounter;       // last control id given
  int32_t count;
  ControlEntry* first;     // oldest
  ControlEntry* last;      // newest
  ControlEntry* nextUnread;
};

extern ControlQueue* GstCtrlList;  // newest queue first

// Who sent a queue request: the header's node and, where the transport knows it, the
// process (0 unknown). Requests 201, 202 and 203 are taken only from the queue's attacher.
struct CtrlSender {
  int32_t node = 0;
  pid_t pid = 0;
};

// ---- Requests (work on the request buffer; each writes its reply over it) -----------------

// 200: a new queue for the I/O server id at 16 with the capacity at 22 (an existing queue of
// the id is deleted first). Reply header 16, no data; returns its status (1 created, 0 node
// above the node limit, id outside 1-255, no memory).
int AddIOServer(uint8_t* request, const CtrlSender& from);
// 201: deletes the queue of the id at 16 when from attached it. Reply header 16; status 1
// deleted, 0 refused.
int DelIOServerRequest(uint8_t* request, const CtrlSender& from);
// 202: the next unread control of the queue of the id at 16 (only for its attacher); the
// reply's length (24 + data, or 16 when there is none).
size_t ReadCtrlQueue(uint8_t* request, const CtrlSender& from);
// 205, 206, 207, 210: queues the control. The length of the reply to send now; 0 when the
// requester (rcvid) waits for the control's end and is answered later. received: the bytes
// that came; a control whose value part did not come whole is refused.
size_t WriteCtrlQueue(uint8_t* request, int rcvid, size_t received);
// 203, after its sender got its one-byte answer: the end of a control (status at 6, 0 failed;
// control id at 22). Only the queue's attacher is heard.
void UpdateCtrlComplete(uint8_t* request, const CtrlSender& from);

// Deletes the queue of id; its waiting requesters are answered with status -2.
void DelIOServer(int id);
// Marks a control failure on a record: flags, a record alarm of level 11, update noted.
void ContFail(unsigned index, uint32_t failureFlags);
// The once-a-second check of time-outs and feedback. A waiting sender is answered status 1
// when the feedback came, -1 when the time ran out.
void CheckForTimeOuts();

// ---- Loop entries (receive buffer; they reply themselves) -----------------------------------
int HandleCtrlAttach(int rcvid);   // 200
int HandleCtrlRead(int rcvid);     // 202
int HandleCtrlWrite(int rcvid);    // 205, 206, 207, 210
void HandleCtrlDelete(int rcvid);  // 201
void HandleCtrlComplete(int rcvid);  // 203: the one-byte answer first

// ---- Seams ---------------------------------------------------------------------------------

// Clock of the deadlines in seconds; null restores the system clock.
using ControlClockFn = uint32_t (*)();
void SetControlClock(ControlClockFn clock);
// Deletes every queue without answering anyone (tests).
void ResetControlQueues();
