// ServerBoard: one line per server of SRVRLIST with its active and standby node and the state
// of its historians, refreshed every 5 s; from level 128 a line's menu suspends or resumes
// the server's historians.
#pragma once

#include "platform/gui/widgets.h"

struct ServerListEntry;

constexpr int kServerLineSize = 255;
constexpr int kHistorian = 50;
constexpr int kHighSpeedHistorian = 51;
constexpr int kHistSwitchLevel = 128;

// The entry's active and standby node: pair[0] active, pair[1] standby; a negative number is
// a node configured but not in that state, 0 none.
void WorkoutServerState(const ServerListEntry* entry, int pair[2]);
// The entry's list line into buffer (kServerLineSize bytes, UTF-8); returns buffer.
char* BuildServerStatusMessage(const ServerListEntry* entry, char* buffer);
// Fills (and UpdateList refreshes) the list from the refreshed server list.
void CreateServerList();
int UpdateList(PtWidget_t* widget = nullptr, void* data = nullptr,
               PtCallbackInfo_t* info = nullptr);
int ServerSel(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int SetFontsServerBoard(PtWidget_t* window);
// The window "base" created, set up (InitDisp: the start-up, the font, the list) and realized.
PtWidget_t* ServerBoardOpenWindow();
