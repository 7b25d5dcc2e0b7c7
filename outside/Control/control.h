// Control, the operator's control of one record, started by the mimic viewer (and the other
// programs that control points):
//   Control -D server -G group -R record -T type [-V value] [-U units] [-S<n>]
// The names are CP866 bytes, as stored. Control checks the user logged in at this node (a
// level above 0 and no "no controls" bar below the super-user's level), finds the record,
// refuses a point whose controls are inhibited with the reason kept for it, asks for the value
// when none is given (a small window with the point's name, the states a logical record takes
// or the units of a number), and sends the value as the record's type stores it (request 205).
// A control sent is logged as an operator event under the user's name, the value with the
// record's precision. Every refusal is told in a box and in the system error log.
#pragma once

#include "platform/gui/widgets.h"

// Exit statuses.
constexpr int kControlDone = 0;      // the server took the control
constexpr int kControlRefused = 1;   // refused (user, inhibit, server) or cancelled
constexpr int kControlBadArgs = 2;   // wrong arguments, no server, no such record

// The whole program; its exit status.
int ControlRun(int argc, char** argv);
