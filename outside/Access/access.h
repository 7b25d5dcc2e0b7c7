// Access, the login program: a small window with the user's name, a masked password and the
// buttons Login, Logout and Cancel. Login logs the user in at this node on the default server
// (request 100) and ends; a refused login says so and lets the operator try again. Logout logs
// out the user of this node (request 101) and ends; Cancel ends.
//   Access [-S<n>] [-C]   (-S: the caller's server-active flag, -C: started from the bar;
//                          both accepted, neither changes what the window does)
#pragma once

#include "platform/gui/widgets.h"

// The window, created and realized; null when it cannot be.
PtWidget_t* AccessOpenWindow();
// The end of the program (replaceable: tests); status 0 after a login, a logout or Cancel.
extern void (*GAccessExit)(int status);
