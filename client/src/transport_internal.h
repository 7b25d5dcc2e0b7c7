// Pieces of the transport that the server list and attach code share; private to the library.
#pragma once

struct ServerListEntry;
struct ServerSlot;

// Allocates the request buffer (kept when the size is unchanged) and a new zeroed record buffer;
// sets _GuMaxSize. The record buffer, or NULL when memory fails.
void* ZarnAllocBuffers(unsigned size);

// One exchange over slot index of an entry. On any failure the slot is dropped (connection
// closed, := -1, state -1; no current slot when it was current), also after a TCP time-out
// while the host does not answer: the late reply would answer the next request. 0, -1, -2, or
// the send's non-zero result.
int ZarnSlotExchange(ServerListEntry* entry, int index, const void* request, void* reply,
                     int length, int replyMax);

// Closes a slot's connection (socket or connection id); connection := -1, state := -1.
void ZarnCloseSlot(ServerSlot& slot);

// The reachability test in force (ping unless a test replaced it).
int ZarnReach(const char* host);
