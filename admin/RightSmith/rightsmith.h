// RightSmith: the administrator's window on the users of a server's access manager: one user
// record at a time, new users by typing a name, password, user group, login nodes, event
// logging and the tools the user is barred from; save, delete, log out, another server.
//   RightSmith [-O]   (-O is accepted and ignored: level 240 is always required)
#pragma once

#include <cstdint>

#include "client/access.h"
#include "platform/gui/widgets.h"

extern UserRecord GstUser;          // the edited record
extern int bNewUser;                // a name was typed
extern int bDataChanged;            // the record was edited
extern char GszRsServer[13];        // the server of the requests

// The disable bits and the toggles that show them ("Dis<hex>").
struct RsDisableBit {
  uint32_t bit;
  const char* widget;
};
constexpr int kRsDisableBits = 13;
extern const RsDisableBit RsDisable[kRsDisableBits];
constexpr uint32_t kRsScreenLoading = 0x10000;  // shown only

// Options and the font. 0, or 2 when the font cannot be had.
int InitRightSmith(int argc, char** argv);
// Creates the window, sets it up (InitDisp: the level check ends the program below 240) and
// realizes it; null when it cannot be created.
PtWidget_t* RightSmithOpenWindow();
void DisplayUser(const UserRecord* record);
int UserSelect(PtWidget_t* widget = nullptr, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
int SaveUserData(PtWidget_t* widget = nullptr, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
int DeleteUser(PtWidget_t* widget = nullptr, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
int SelectServer(PtWidget_t* widget = nullptr, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
int SelectUserGroup(PtWidget_t* widget = nullptr, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
int NodeSelect(PtWidget_t* widget = nullptr, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
int SaveOnExit(PtWidget_t* widget = nullptr, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
// The process end (replaceable: tests; must not return).
extern void (*GRsExit)(int status);
