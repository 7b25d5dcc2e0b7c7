// The client library's own entries in the system error log (numbered texts under the program
// name). One place, so the library's few fatal and configuration texts go the same way.
#pragma once

// Writes numbered text msgNumber to the system error log under the program's name.
void ZarnLogText(int msgNumber);
// The same with one text argument: the text's "%s" takes it, or it follows the text.
void ZarnLogText(int msgNumber, const char* argument);
