// What the menu and access-manager clients share: the reply's data as a new string.
#pragma once

#include <cstddef>

struct ServerListEntry;

// Sends the request buffer (DoSend) and notes how many reply bytes really came back; DoSend's
// result.
int MenuSend(ServerListEntry* entry);
// The data part at dataOffset of the reply in the request buffer as a new string (free it),
// its length taken no further than the bytes received nor the buffer. NULL when memory fails,
// and when the data is empty and emptyIsNull.
char* ReplyDataString(std::size_t dataOffset, bool emptyIsNull);
