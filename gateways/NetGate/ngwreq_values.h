// NetGate's requests on points and on the clock: constant information of a point (12),
// packed dynamic values by index (60), writes, limit writes and controls with access rights
// (13), the server machine's time (110) and setting it (112); the layouts they carry, the
// check of the client's computer against its address, and the clock they read and set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

class RecordData;

// ---- PointConstInfo: the answer to 12 (336 bytes; bytes not listed are 0) --------------------
constexpr int PCI_SIZE = 336;
constexpr std::size_t PCI_TYPE = 0;              // i16
constexpr std::size_t PCI_INDEX = 2;             // i16
constexpr std::size_t PCI_DESCRIPTION = 4;       // 161 bytes: record bytes 68-228
constexpr std::size_t PCI_DESCRIPTION_SIZE = 161;
// numeric
constexpr std::size_t PCI_RAW_LOW = 165;         // i16, truncated toward zero and clamped
constexpr std::size_t PCI_RAW_HIGH = 167;        // i16
constexpr std::size_t PCI_EU_LOW = 169;          // f32 each from here
constexpr std::size_t PCI_EU_HIGH = 173;
constexpr std::size_t PCI_HIGH = 177;
constexpr std::size_t PCI_HIGH_HIGH = 181;
constexpr std::size_t PCI_LOW = 185;
constexpr std::size_t PCI_LOW_LOW = 189;
constexpr std::size_t PCI_UNITS = 193;           // 21 bytes
constexpr std::size_t PCI_UNITS_SIZE = 21;
// logical
constexpr std::size_t PCI_STATE_BITS = 165;      // u8
constexpr std::size_t PCI_ALARM_MASK = 166;      // u8, low byte of the mask
constexpr std::size_t PCI_ALARM_LEVEL = 167;     // u8, head byte 29
constexpr std::size_t PCI_STATE_TEXTS = 168;     // 21 bytes per state, 8 states
// accumulator
constexpr std::size_t PCI_ACCU_BYTES = 165;      // record bytes 288-308
constexpr std::size_t PCI_ACCU_SIZE = 21;
static_assert(PCI_STATE_TEXTS + 8 * 21 <= PCI_SIZE && PCI_UNITS + PCI_UNITS_SIZE <= PCI_SIZE);

// Fills out (PCI_SIZE bytes, zeroed first) from a record of the type read into record (size
// bytes; fields beyond size read as 0).
void EncodePointConstInfo(int type, std::uint16_t index, const std::uint8_t* record,
                          std::size_t size, std::uint8_t* out);

// ---- DynValueItem (request 60, 4 bytes each) and DynValueElem (its answer) ------------------
constexpr int DYN_ITEM_SIZE = 4;
constexpr std::size_t DYN_ITEM_TYPE = 0;         // i8
constexpr std::size_t DYN_ITEM_FIELD = 1;        // i8, only logged
constexpr std::size_t DYN_ITEM_INDEX = 2;        // u16
struct DynValueItem {
  int type;
  int field;
  std::uint16_t index;
};
DynValueItem DecodeDynValueItem(const std::uint8_t* in);

constexpr int DYN_ELEM_SHORT = 2;                // the -4 and -1 elements: i16 only
constexpr int DYN_ELEM_HEAD = 14;                // i16 0, i16 V, i32 s, i16 ms, u32 flags
constexpr std::size_t DYN_ELEM_RESULT = 0;
constexpr std::size_t DYN_ELEM_VSIZE = 2;
constexpr std::size_t DYN_ELEM_SECONDS = 4;
constexpr std::size_t DYN_ELEM_MILLIS = 8;
constexpr std::size_t DYN_ELEM_FLAGS = 10;
constexpr std::size_t DYN_ELEM_VALUE = 14;
constexpr int DYN_ELEM_BAD_TYPE = -4;
constexpr int DYN_ELEM_UNREADABLE = -1;

// The 2-byte element of a failed item.
int EncodeDynValueError(int code, std::uint8_t* out);
// The element of a record read for the type (size bytes of it), its seconds moved by
// correction; returns its length, 14 + valueSize(type).
int EncodeDynValueElem(int type, const std::uint8_t* record, std::size_t size, int correction,
                       std::uint8_t* out);

// ---- WriteCtrlRequest: the data of request 13 ------------------------------------------------
constexpr std::size_t WCR_TYPE = 0;              // i16
constexpr std::size_t WCR_GROUP = 2;             // 81 bytes, NUL-terminated
constexpr std::size_t WCR_POINT = 83;            // 81 bytes, NUL-terminated
constexpr std::size_t WCR_NAME_FIELD = 81;
constexpr std::size_t WCR_VALUE = 164;           // u8 state, f64, or i16 length + text
constexpr int WCR_MIN_LEN = 168;                 // data_len must be above this
constexpr int WCR_TEXT_MAX = 300;

struct WriteCtrlRequest {
  int type = 0;
  const char* group = nullptr;      // these point into the request, NUL-terminated
  const char* point = nullptr;
  const char* computer = nullptr;
  const char* user = nullptr;
  double number = 0;                // types 1 and 4
  std::uint8_t state = 0;           // types 2 and 6
  char text[WCR_TEXT_MAX + 1] = {}; // type 3
  int text_len = 0;
};
// Reads the data of request 13 (data_len bytes) without reading past it. 0, or the detail of
// the -4 answer: 1 lengths (also a name not ended within its field or the data), 2 point type,
// 4 text length, 5 a number that is not finite.
int DecodeWriteCtrlRequest(const std::uint8_t* data, int data_len, WriteCtrlRequest* out);

// The answer to request 13: ret_code and any1.
struct NgwOutcome {
  int rc = 0;
  int any1 = 0;
};
// Sends the control of request r to the point (index; rec its record as read for the request,
// who the requester's description for the logs): 1 accepted; -12 controls inhibited, whether
// rec says so or the server refuses the control for it; -8 with the detail of another failure.
NgwOutcome control_val(const WriteCtrlRequest& r, std::uint16_t index, const RecordData& rec,
                       const char* who);

// ---- Clock answers ---------------------------------------------------------------------------
constexpr int UTC_TIME_SIZE = 16;                // i32 s, i32 ns, both again
constexpr int SET_TIME_SIZE = 16;                // i32 s (0: first of a pair), i32 ns, 8 unused
void EncodeUtcTime(std::int32_t seconds, std::int32_t nanoseconds, std::uint8_t* out);

constexpr double NGW_TIME_MAX_DIFF = 90.0;       // a larger correction is refused
constexpr double NGW_TIME_MIN_DIFF = 0.1;        // a smaller one is not made

// ---- Who may act -----------------------------------------------------------------------------

// Whether the computer a client names is its connection's peer: the dotted IPv4 address
// itself, or a name the hosts database gives that address. 1 by default; 0 (option -a) for
// sites behind address translation, where the peer is the translating router.
extern int Ngw_check_peer;
bool ngw_computer_is_peer(const char* computer, const char* peer);
// Whether the peer address is a computer listed in the access-rights file.
bool ngw_peer_listed(const char* peer);

// ---- The clock -------------------------------------------------------------------------------

// The machine's real-time clock as the clock requests see it: 0, or -1 with errno. When
// DOVREL_NGW_CLOCK_FILE names a file (tests), the clock is the system clock moved by the
// offset kept in that file, and setting it rewrites the offset: the machine's clock is left
// alone.
int ngw_clock_get(timespec* now);
int ngw_clock_set(const timespec& t);
// The clock program (FileName_SetRTC) while it runs, else 0.
int ngw_clock_program_pid();

// ---- Handlers --------------------------------------------------------------------------------
void req_const_info_point(int sock);   // 12
void req_write_ctrl(int sock);         // 13
void req_DynInfo60(int sock);          // 60
void req_utc_time(int sock);           // 110
void set_utc_time(int sock);           // 112
