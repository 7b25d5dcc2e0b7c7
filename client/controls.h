// The control manager as the client library sees it. Operator programs hand controls (a new
// numeric or logical value, a text, a special action on an I/O server) to the database server,
// which queues them for the I/O server that serves the record; I/O servers attach their queue,
// take controls out of it and report their completion.
//
// ControlRequest: a request of header size 24 (the common 16 bytes, then four i16 fields) and,
// for requests 205-207 and the reply to 202, a data part of 68 bytes (369 for text controls):
// an image of the record head carrying the commanded value, then for texts 301 text bytes.
// This header is the one place that knows the layout; the server uses the same constants.
//
// Single-threaded: the functions use the process's one request buffer.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Layout --------------------------------------------------------------------------------

constexpr std::size_t CTRL_HEADER_SIZE = 24;
constexpr std::size_t CTRL_OFF_IOS_ID = 16;     // i16: I/O server id (200, 202, 203, 210)
constexpr std::size_t CTRL_OFF_INDEX = 18;      // i16: record index; 210: field-bus number
constexpr std::size_t CTRL_OFF_KIND = 20;       // i16: kind; 210: action code
constexpr std::size_t CTRL_OFF_EXTRA = 22;      // i16: 200 capacity, 202/203 control id,
                                                //      205 wait flag, 206/207 zero
constexpr std::size_t CTRL_DATA_SIZE = 68;      // the record head image
constexpr std::size_t CTRL_TEXT_SIZE = 301;     // kind 3: text field after the image
constexpr std::size_t CTRL_TEXT_MAX = 300;      // CP866 bytes (characters) of a text control
constexpr std::size_t CTRL_TEXT_DATA_SIZE = CTRL_DATA_SIZE + CTRL_TEXT_SIZE;  // 369
constexpr std::size_t CTRL_REPLY_MAX = CTRL_HEADER_SIZE + CTRL_TEXT_DATA_SIZE;  // 393

// Offsets in the data part.
constexpr std::size_t CTRL_DATA_INDEX = 0;      // i16 record index
constexpr std::size_t CTRL_DATA_KIND = 2;       // i16 kind (the record type)
constexpr std::size_t CTRL_DATA_VALUE = 12;     // f64, or the logical state in its first byte
constexpr std::size_t CTRL_DATA_TEXT = 68;      // kind 3: the text, zero-filled to 301

constexpr int CTRL_KIND_NUMERIC = 1;
constexpr int CTRL_KIND_LOGICAL = 2;
constexpr int CTRL_KIND_TEXT = 3;

// Data length of a control of a kind: 369 for texts, else 68.
inline std::size_t ControlDataLength(int kind) {
  return kind == CTRL_KIND_TEXT ? CTRL_TEXT_DATA_SIZE : CTRL_DATA_SIZE;
}

// Writes a control request (205, 206 or 207) into msg, which must hold CTRL_REPLY_MAX bytes:
// header and data cleared first, then type, sizes, index, kind, flag, and the value (8 bytes
// for kinds 1 and 2; for kind 3 the CP866 text cut before the first character that may not be
// stored or would pass 300 bytes). A null value sends zero. The node field is left at 0.
// Returns the message length.
std::size_t EncodeControlRequest(std::uint8_t* msg, int type, int kind, int index, int flag,
                                 const void* value);

// Status of a control (205) refused because the point's controls are inhibited (record flag
// 0x400); the reason is the text record "<type>-<name>" of the point's group.
constexpr int CTRL_STATUS_INHIBITED = -12;

// ---- Operator side -------------------------------------------------------------------------
// Each locates the server (NULL: the default server), sends and returns the reply's status
// (1 queued or done; 0 refused; CTRL_STATUS_INHIBITED refused, controls inhibited; -1 timed
// out or feedback missed; -2 queue deleted), or -8 when the server cannot be located, -10 when
// the send fails.

// A text (kind 3) is CP866, as the record keeps it: one the request cannot carry whole (more
// than CTRL_TEXT_MAX bytes, or a character the system does not store) is refused with
// DB_RESULT_DATA_TOO_LONG (-7) and nothing is sent. ControlTextCarried tells it beforehand,
// so that a program can refuse such a text before it changes anything.
bool ControlTextCarried(const char* text);

// Request 205. A wait flag not 0 holds the reply until the control is done or failed.
int ExecControl(const char* server, int kind, int index, int waitFlag, const void* value);
// Request type 206 (overwrite set) or 207 (removed), wait flag 0.
int ExecInfoIOS(const char* server, int kind, int index, int requestType, const void* value);
// Request 210: a special action on an I/O server or one of its field buses; no data.
int SpecControl(const char* server, int actionCode, int fieldBus, int iosId);
// Always 1.
int ControlPending();

// The reason kept for a point whose controls are inhibited: the text of the text record
// "<type>-<record>" in the point's group, cut to size - 1 bytes and without the blanks around
// it (CP866). 1 when the record was read, else 0 with an empty reason.
int ControlInhibitReason(const char* server, const char* group, int recordType,
                         const char* record, char* reason, std::size_t size);

// Installs ExecControl as the control path of DoNumericControl and DoLogicalControl
// (client/records.h). Programs that control points call it once at start.
void InstallControlManager();

// ---- I/O-server side -----------------------------------------------------------------------

// Attaches this process as I/O server iosId: the server's slot on the own node, else its
// active slot, becomes the control manager connection; request 200 asks for a queue of
// capacity entries. The request buffer, or NULL (no slot, node down, no connection, no
// request buffer, send failed, status 0 or below).
void* IOServerAttachCtrlMgr(const char* server, int iosId, int capacity);
// Request 202: the next control of the queue. NULL when the queue is empty or on failure.
// With a buffer, the data part (369 or 68 bytes, at most length) is copied into it. Returns
// the request buffer: type at 0 (205, 206, 207, 210), index or field bus at 18, kind or action
// at 20, control id at 22, the data part at 24.
void* GetControl(void* buffer, int length);
// Request 203: result not 0 when the control was carried out, 0 when it failed.
void ControlComplete(int result, int controlId);
// Request 201: the queue is deleted; 1 when the server answered with status 1, else 0.
int IOServerDetachCtrlMgr();

// Process-wide state of the I/O-server side.
extern int GnIOServerId;      // own I/O server id, 0 before attaching
extern int GnCtrlMgrCoid;     // control manager connection, -1 none
extern int GnCtrlMgrNode;     // node of the control manager

// Forgets the I/O-server side's state (tests).
void ControlsReset();
