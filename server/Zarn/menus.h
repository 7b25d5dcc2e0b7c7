// Menus the server builds from its database for the programs' choosers (requests 25-28, 112,
// 113, 150) and the database tree (request 29). Each builder works on the request in the
// receive buffer (ZARN_MAX_MESSAGE bytes), writes its reply over it and returns the status;
// no builder writes past the buffer, and every menu ends with a NUL inside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/menus.h"

// Menu requests are the client's MenuRequest (header size 104) with the sender's node at 8.
// Menu replies: header size 16, the menu from 16, data length = its length with the NUL.

// Tree request (request 29): header size 208.
namespace TreeReq {
constexpr size_t Group = 29;        // 81 bytes: only this group; in the reply, where it stopped
constexpr size_t Record = 110;      // 81 bytes: only records of this name; where it stopped
constexpr size_t Type = 191;        // u8: only this type; where it stopped
constexpr size_t Level = 192;       // u8
constexpr size_t GroupListLength = 194;  // u16
constexpr size_t TypeListLength = 196;   // u16
constexpr size_t IoServer = 198;    // i16: 1..254 only records of that I/O server
constexpr size_t Mask = 200;        // u32
constexpr size_t MaskMode = 204;    // i16: 0 none, 1 and 4 all bits, 2 any bit, 3 no bit
constexpr size_t Data = 208;        // group list, then type list; the tree in the reply
}  // namespace TreeReq
// The tree stops once this much is written, so that it fits the reply.
constexpr size_t kTreeCutOff = 61910;

int BuildGroupMenu(uint8_t* msg);      // 25
int BuildRecordMenu(uint8_t* msg);     // 26: 0 for an unknown group or type
int BuildTypeMenu(uint8_t* msg);       // 27
int BuildFieldMenu(uint8_t* msg);      // 28
int BuildUserGroupMenu(uint8_t* msg);  // 112
int NameOfRecType(uint8_t* msg);       // 150
// 113: the name of the user group whose code is byte 16, from byte 17, status 1 (the echoed
// length then covers it); an unknown code leaves the request as it came and returns its status.
int UserGroupName(uint8_t* msg);
// 29: the tree; 0 when the list copies cannot be had.
int BuildServerDBTree(uint8_t* msg);

// 1 when word is one whole item of the ";"-separated list, else 0 (also for empty ones).
int include_it(const char* list, const char* word);
// The tree's record filter: hidden records (below level 240), the mask test, the I/O server.
// request is the tree request (its fields at TreeReq offsets); ownNode the server's node.
int include_rec(const uint8_t* data, size_t size, const uint8_t* request, int ownNode);
