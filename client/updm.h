// Update-manager client: per database server a list of watched records, subscribed with the
// server's update manager (request 30), whose changed heads are fetched once per display
// period (request 33) and copied into the list nodes, marked as changed; unsubscribed with
// request 31. The lists hang on the server list entries.
//
// Single-threaded. A fetch uses the record buffer: take values from the nodes' heads.
#pragma once

#include <cstdint>
#include <cstring>

#include "client/ByteOrder.h"

struct ServerListEntry;

constexpr int UPDM_MAX_LISTED = 911;  // the count saturates here: subscribe every record
constexpr int UPDM_HEAD_SIZE = 68;    // the record head kept per node

// Update flag of a node.
constexpr int UPDM_CHANGED = 1;
constexpr int UPDM_SEEN = 0;
constexpr int UPDM_INVALID = -1;

// One watched record, owned by the list of its server entry.
struct UpdmRecNode {
  UpdmRecNode* next;
  UpdmRecNode* prev;
  char group[81];
  char record[81];
  std::int16_t recordType;
  std::uint8_t head[UPDM_HEAD_SIZE];  // the record's head as last seen: index at 0, type at 2
  std::int16_t updateFlag;            // UPDM_CHANGED, UPDM_SEEN, UPDM_INVALID
  void* userData;                     // the program's; freed (free) with the node
  // The record-set generation (UpdmRecordSetGeneration) at which the program last found the
  // record its names name at the head's index; 0 never.
  std::uint32_t namesFound;
};

// Index and type of the record, from the node's head.
inline std::uint16_t UpdmNodeIndex(const UpdmRecNode* n) { return LeGetU16(n->head, 0); }
inline std::uint16_t UpdmNodeType(const UpdmRecNode* n) { return LeGetU16(n->head, 2); }

// ---- The list --------------------------------------------------------------------------------

// Adds a record to the server's list (null: the default server) and returns its node (the
// existing one, re-read, when listed already); null when the server is unknown, the record
// is not found or memory fails.
UpdmRecNode* UpdmAddRecToList(const char* server, const char* group, int recordType,
                              const char* record);
UpdmRecNode* UpdmFindRec(ServerListEntry* entry, const char* group, int recordType,
                         const char* record);
UpdmRecNode* UpdmGetFirst(const char* server);
UpdmRecNode* UpdmGetLast(const char* server);
// Unlinks and frees one node; the only node: the list is unsubscribed and freed instead.
void UpdmDelRecFromList(const char* server, UpdmRecNode* node);
// Frees the named server's list, or every list for null. 1.
int UpdmFreeRecList(const char* server);
// The nodes of every server's list held in the process now (tests: a list set free with the
// server list, ZarnServerListReset, leaves none).
int UpdmNodesHeld();
// Reads the whole record of a node by its index into the record buffer; the status, 0 for
// a null node.
int UpdmReadRec(const char* server, UpdmRecNode* node);

// ---- Subscription ----------------------------------------------------------------------------

// Subscribes the named server's list (every list for null, stopping at -17). 255 accepted,
// 1 empty list, -1 not located, -2 failed, or the server's status; 1 for null.
int UpdmRegisterList(const char* server);
int UpdmUnregisterList(const char* server);
// Fetches the changes of the named server's list (UpdmDoGet's result), or of every non-empty
// list for null: 254 when a fetch failed to send, else 1 when any delivered, else 0.
int UpdmGetData(const char* server);

int UpdmDoRegister(ServerListEntry* entry);
int UpdmDoUnregister(ServerListEntry* entry);
// Rows delivered, 1 after a re-read of every node, -1 not located, -2 send failed, or the
// server's status (the list is then subscribed again).
int UpdmDoGet(ServerListEntry* entry);

// ---- The record set ------------------------------------------------------------------------
//
// Changes come by index, and a record deleted gives its index to the next record made: a
// change is the named record's only while its index still holds it. Asking the server by
// names at every change costs a request per change; the look-up is needed only when records
// may have been added or deleted since the node's names were last found. The server tells
// the time (whole seconds) of its last change of the database structure (request 0 with a
// subtype): a time that moved, or one first seen less than two seconds before (a further
// change in the same second leaves it as it is), leaves every node's index in doubt.

// The generation of the named server's set of records (null: the default server), one
// request: the same number as at the call before only when no record can have been added
// or deleted since that call's request; a new number otherwise. 0 when the server is not
// reached. Numbers are never given twice in the process.
std::uint32_t UpdmRecordSetGeneration(const char* server);
// Whether the node's index held its record when last looked at by names under this
// generation (a generation 0 confirms nothing).
inline bool UpdmNamesConfirmed(const UpdmRecNode* n, std::uint32_t generation) {
  return generation != 0 && n->namesFound == generation;
}
// Whether each of count nodes' index still holds the record of its names, asked for all of
// them in a few multi-record reads instead of a request each: at[i] = 1 when it does, 0 when it
// does not (the record deleted, or at another index) or the answer left it out, negative (the
// request's status) when the server was not reached. Returns 1, or the first failure's status.
int UpdmIndexesHoldNames(const char* server, UpdmRecNode* const* nodes, int count, int* at);
// Milliseconds of a steady clock for the two-second rule, and of the wall clock (since the
// epoch) whose step back leaves the time in doubt again; null restores the system's (tests).
using UpdmClockFn = std::uint64_t (*)();
void UpdmSetRecordSetClock(UpdmClockFn clock);
void UpdmSetRecordSetWallClock(UpdmClockFn clock);

// ---- Flags -----------------------------------------------------------------------------------

int UpdmSetInvalid(ServerListEntry* entry);       // -1 on every node; 0
int SetChangeDataToFail(ServerListEntry* entry);  // the same
int UpdmDoClearUpdFlag(ServerListEntry* entry);   // 0 on every node; 1
int UpdmDoSetUpdFlag(ServerListEntry* entry);     // 1 on every node; 1
int UpdmClearUpdateFlag(const char* server);      // null: every server; 1
int UpdmSetUpdateFlag(const char* server);
