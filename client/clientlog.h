// Numbered fault texts in the system error log (client/faultlog.h) under the program's name:
// the client library's own few fatal and configuration texts, and a program's that has its
// faults' texts among the server's numbered ones. One place, so all of them go the same way.
#pragma once

// Writes numbered text msgNumber (looked up as GetMsg does; the number alone when none is
// found) to the system error log under the program's name.
void ZarnLogText(int msgNumber);
// The same with one text argument: the text's "%s" takes it, or it follows the text.
void ZarnLogText(int msgNumber, const char* argument);
