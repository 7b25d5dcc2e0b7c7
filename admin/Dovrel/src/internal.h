// What the launcher's parts share beyond its header.
#pragma once

#include "admin/Dovrel/dovrel.h"

bool DovrelShuttingDown();
void DovrelSetShuttingDown();
// Whether a SIGTERM came while the shutdown was under way: the shutdown then goes on as a
// signal's does, whatever the operator has still to answer.
bool DovrelTermMeanwhile();
// The server ran before the launcher: the launcher never stops it.
bool DovrelServerFound();
// Whether slot index of the server's entry is this host by its TCP host name.
bool DovrelSlotIsThisHost(int index);
// The same for slot index of the entry.
struct ServerListEntry;
bool DovrelEntrySlotIsThisHost(const ServerListEntry* entry, int index);

// The loading window shown or hidden, and the text of one of its labels.
void DovrelShowZarnLoad(bool show);
void DovrelSetLoadText(const char* label, const char* text);
// The splash window at the start file's beginning (shown) and end (hidden), and its
// progress line.
void DovrelStartSplash(bool show);
void DovrelSetOperation(const char* text);
// Collects the programs started here as they end (SIGCHLD, through the event loop).
void DovrelCollectChildren();
// A launcher text, written to the system error log and shown in a box that holds up nothing.
void DovrelLogAndShow(const char* text);
// Shows in the bar the user in force at the node now, as the server tells it: name and menus.
void DovrelFollowUser();
