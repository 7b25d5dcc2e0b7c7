// NetGate's request dispatch: the table of request types with their handlers, the result codes
// of answers, point types and sizes, the point lookup with its diagnosis, and the simple
// requests (server state 52, server name 63, end of connection 200).
//
// Adding a request: write `void handler(int sock)` in its own src/*.cpp (read the request from
// Log_con[sock].request: DecodeTcpPackHeader, data at TCPPACK_HEADER), declare it below, and
// add one line {type, handler, "LABEL(type)"} to kNgwRequests in src/dispatch.cpp. Answer with
// get_answ_struct + MakeAnswPack (stop when the result is negative: the connection is gone) or
// MakeAnswHdrOnly; call check_ZARN after a failed server request and answer NGW_RC_NO_SERVER
// when it is negative.
#pragma once

#include <cstdint>

// Request types.
constexpr int NGW_REQ_POINT_CONST_INFO = 12;
constexpr int NGW_REQ_WRITE_CTRL = 13;
constexpr int NGW_REQ_SERVER_STATE = 52;
constexpr int NGW_REQ_PACK_DYN_VAL = 60;
constexpr int NGW_REQ_SERVER_NAME = 63;
constexpr int NGW_REQ_HIST_COUNT = 80;
constexpr int NGW_REQ_HIST_READ = 81;
constexpr int NGW_REQ_HIST_AT_TIME = 86;
constexpr int NGW_REQ_UTC_TIME = 110;
constexpr int NGW_REQ_SET_UTC_TIME = 112;
constexpr int NGW_REQ_CLIENT_TERMINATE = 200;

// Result codes (ret_code of answers).
constexpr int NGW_RC_DONE = 0;
constexpr int NGW_RC_CONTROL_ACCEPTED = 1;
constexpr int NGW_RC_NO_SERVER = -1;
constexpr int NGW_RC_NO_GROUP = -2;
constexpr int NGW_RC_NO_POINT = -3;
constexpr int NGW_RC_BAD_REQUEST = -4;
constexpr int NGW_RC_READ_FAILED = -5;
constexpr int NGW_RC_ZONE_DIFFERS = -6;
constexpr int NGW_RC_OVERWRITTEN = -7;
constexpr int NGW_RC_CONTROL_REFUSED = -8;
constexpr int NGW_RC_NO_RIGHTS = -9;
constexpr int NGW_RC_WRITE_FAILED = -10;
constexpr int NGW_RC_LIMIT_FAILED = -11;
constexpr int NGW_RC_CONTROL_INHIBITED = -12;
constexpr int NGW_RC_NO_PACKET = -990;
constexpr int NGW_RC_UNKNOWN_TYPE = -999;

constexpr int NGW_NAME_MAX = 80;            // group and point names, without the NUL
constexpr int NGW_RECORD_BUFFER = 64000;

using NgwRequestFn = void (*)(int sock);
struct NgwRequest {
  int msg_type;
  NgwRequestFn handler;
  const char* label;                        // for log lines, e.g. "REQ_POINT_CONST_INFO(12)"
};
extern const NgwRequest kNgwRequests[];     // ends with {0, nullptr, nullptr}

// Process-wide record buffer of the point reads.
extern std::uint8_t RecordDB[NGW_RECORD_BUFFER];

// Record bytes read for a whole point of the type (0 for other types), and its value size.
int getPointTypeSize(int type);
int valueSize(int type);

// Dispatch of the complete request in the connection's buffer.
void proc_request(int sock);
// Reads a point by group, type and name into buffer (the type's record size). 0 read (index
// set), -1 server gone, -2 no such group, -3 no such point, -5 listed but unreadable.
int get_GrpPntRecord(const char* server, const char* group, const char* point, int type,
                     std::uint16_t* index, void* buffer);
// A name for the logs: the UTF-8 name in CP866 (static buffer, overwritten by the next call of
// the same slot 0 or 1).
const char* ngw_log_name(const char* utf8, int slot);

// Handlers of this module.
void req_is_ZARN(int sock);
void req_server_name(int sock);
void req_client_terminate(int sock);
