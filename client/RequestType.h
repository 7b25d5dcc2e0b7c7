// Request codes of the database server's dispatch table: the low byte of the request type field
// of DatabaseMsgHeader. One table for the client library (sender) and the server (dispatcher).
#pragma once

#include <cstdint>

enum RequestType : std::uint8_t {
  REQ_PING = 0,                       // subtype not 0: u32 at 8 = time of the last structure change
  REQ_CREATE_GROUP = 1,
  REQ_CREATE_ITEM = 2,
  REQ_PURGE_GROUP = 3,
  REQ_PURGE_ITEM = 4,
  REQ_PURGE_RECORD = 5,
  REQ_READ_RECORD = 6,                // by names, no lock
  REQ_READ_RECORD_BY_INDEX = 7,       // no lock
  REQ_WRITE_RECORD = 8,               // by names
  REQ_WRITE_RECORD_BY_INDEX = 9,
  REQ_READ_RECORD_LOCK = 10,          // by names, with lock
  REQ_READ_RECORD_BY_INDEX_LOCK = 11,
  REQ_RECORD_COUNT = 12,
  REQ_SAVE_BACKUP = 13,               // save to the backup files
  REQ_SAVE = 14,
  REQ_STOP_SERVER = 15,

  // Standby messenger protocol; 16 and 23 are also requests of any client.
  REQ_STATE = 16,                     // messenger: verdict (byte 12 = role); others: state
  REQ_SBY_NEXT = 17,                  // messenger asks for the next mirrored request
  REQ_SBY_IDLE = 18,                  // server to messenger: nothing to pass on
  REQ_SBY_BECOME_ACTIVE = 19,
  REQ_SBY_STANDBY_LOST = 20,
  REQ_SBY_RESERVED_21 = 21,           // echoed, no action
  REQ_SBY_RESERVED_22 = 22,           // echoed, no action
  REQ_ACTIVE_OR_STANDBY = 23,         // the 20-byte state request; reply byte 12 = state
  REQ_SBY_STANDBY_BACK = 24,

  REQ_GROUP_MENU = 25,
  REQ_RECORD_MENU = 26,
  REQ_TYPE_MENU = 27,
  REQ_FIELD_MENU = 28,
  REQ_DB_TREE = 29,

  REQ_UPD_SUBSCRIBE = 30,
  REQ_UPD_UNSUBSCRIBE = 31,
  REQ_UPD_READ = 33,

  REQ_MULTI_READ = 37,
  REQ_BLOCK_READ_BY_INDEX = 38,
  REQ_BLOCK_WRITE_BY_INDEX = 39,

  REQ_ALARM_SUBSCRIBE = 40,
  REQ_ALARM_UNSUBSCRIBE = 41,
  REQ_ALARM_READ = 42,
  REQ_PUT_EVENT = 43,
  REQ_GROUP_POINT_COUNT = 44,

  REQ_HIST_SUSPEND = 50,              // historian suspend or resume
  REQ_FASTHIST_SUSPEND = 51,          // high-speed historian suspend or resume
  REQ_HIST_READER_READY = 53,
  REQ_HIST_READ = 60,
  REQ_HIST_FILE_MENU = 67,
  REQ_EVENT_READER_READY = 70,
  REQ_EVENT_READ = 80,
  REQ_EVENT_FILE_MENU = 81,

  // Users and access (100 to 111).
  REQ_ACCESS_FIRST = 100,
  REQ_AM_LOGIN = 100,
  REQ_AM_LOGOUT = 101,
  REQ_AM_ADD_USER = 102,
  REQ_AM_DELETE_USER = 103,
  REQ_AM_LIST_USERS = 104,
  REQ_AM_CURRENT_USER = 105,
  REQ_AM_USER_DATA = 106,
  REQ_ACCESS_LAST = 111,
  REQ_USER_GROUP_MENU = 112,
  REQ_USER_GROUP_NAME = 113,

  // I/O servers (120 to 145).
  REQ_IOS_FIRST = 120,
  REQ_IOS_WRITE_INFO = 120,
  REQ_IOS_DELETE = 121,
  REQ_IOS_STOP = 122,
  REQ_IOS_START = 123,
  REQ_IOS_SAVE_SETUP = 124,
  REQ_IOS_GET_DATA = 125,
  REQ_IOS_FB_ACK_ERROR = 126,
  REQ_IOS_GET_ALL_DATA = 127,
  REQ_IOS_NUM_FBS = 131,
  REQ_IOS_FB_DATA = 132,
  REQ_IOS_FB_RESET = 133,
  REQ_IOS_FB_UPDATE = 135,
  REQ_IOS_ADD_FB_STATS = 140,
  REQ_IOS_UPDATE_FB_STATS = 141,
  REQ_IOS_LAST = 145,

  REQ_RECTYPE_NAME = 150,
  REQ_FIELD_DEFS = 151,
  REQ_RECINFO_BY_INDEX = 152,
  REQ_RECTYPE_SIZE = 153,

  // Control manager.
  REQ_CTRL_ATTACH_QUEUE = 200,
  REQ_CTRL_DELETE_QUEUE = 201,
  REQ_CTRL_READ_QUEUE = 202,
  REQ_CTRL_COMPLETE = 203,
  REQ_CTRL_EXEC = 205,
  REQ_CTRL_OVERWRITE_206 = 206,       // overwrite information
  REQ_CTRL_OVERWRITE_207 = 207,       // overwrite information
  REQ_CTRL_SPECIAL = 210,

  // Message texts.
  REQ_MSG_GET = 240,
  REQ_MSG_GET_NEXT = 241,
  REQ_MSG_PUT = 242,
  REQ_MSG_DELETE = 243,
  REQ_MSG_LOAD = 244,
  REQ_MSG_SAVE_GUI = 245,
};

// Requests that change records or the structure, controls, and user additions and deletions:
// only the active server of a pair takes them from a client (a standby refuses them with
// DB_STATUS_NOT_ACTIVE, and the client library sends them to the active server).
inline bool IsChangeRequest(int code) {
  switch (code) {
    case REQ_CREATE_GROUP: case REQ_CREATE_ITEM: case REQ_PURGE_GROUP: case REQ_PURGE_ITEM:
    case REQ_PURGE_RECORD: case REQ_WRITE_RECORD: case REQ_WRITE_RECORD_BY_INDEX:
    case REQ_BLOCK_WRITE_BY_INDEX: case REQ_CTRL_EXEC: case REQ_CTRL_OVERWRITE_206:
    case REQ_CTRL_OVERWRITE_207: case REQ_CTRL_SPECIAL: case REQ_AM_ADD_USER:
    case REQ_AM_DELETE_USER:
      return true;
    default:
      return false;
  }
}
