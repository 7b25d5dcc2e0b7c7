// Access, the login program: a small window with the user's name, a masked password and the
// buttons Login, Logout and Cancel. Login logs the user in at this node on the default server
// (request 100) and ends; a refused login says so and lets the operator try again. Logout logs
// out the user of this node (request 101) and ends; Cancel ends.
//   Access [-S<n>] [-C]   (-S: the caller's server-active flag, -C: started from the bar;
//                          both accepted, neither changes what the window does)
#pragma once

#include "platform/gui/widgets.h"

// The login window's registered name: one login window at a node.
constexpr const char kAccessRegName[] = "qvas/ACCESS";
// One login window at a node, whoever starts it (the launcher's login button, the viewer's):
// 1 when one is open already, which is brought to the front (this start then ends with
// QV_EXIT_RUNNING_COPY); 0 when this start is the node's login window. A registration that
// fails is logged and the window opens all the same: a login must not be barred by it.
int AccessOnlyOne(const char* argv0);
// The window, created and realized; null when it cannot be. Registered (AccessOnlyOne), a
// later start brings it to the front.
PtWidget_t* AccessOpenWindow();
// The end of the program (replaceable: tests); status 0 after a login, a logout or Cancel.
extern void (*GAccessExit)(int status);
