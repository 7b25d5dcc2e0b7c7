// What DbTransfer's frame and its group text file code share.
#pragma once

#include <string>

namespace transfer {
// A numbered text in UTF-8.
std::string Msg(int number);
// A box titled with the program's name showing a text (UTF-8).
void Tell(const std::string& text);
// A numbered text in UTF-8 with its arguments (paths, CP866 names: each turned into UTF-8 on
// its own, so that a path with "—" beside a CP866 name is shown whole).
std::string MsgText(int number, const char* arg1, const char* arg2 = "", const char* arg3 = "",
                    const char* arg4 = "");
// The same in a box.
void TellMsg(int number, const char* arg1, const char* arg2 = "");
// Text 25000 with the path (CP866) in a box.
void TellCannotOpen(const char* path);

// The progress window around the work on one file: opened with the file's name (CP866), the
// main window blocked meanwhile; Progress shows the share done and the labels (CP866 texts)
// and lets pending events run (a percent below 0 and null texts leave what is shown); closed
// after pending events ran ten more times.
void ProgressOpen(const char* file);
void Progress(int percent, const char* group, const char* type, const char* record);
void ProgressClose();
}  // namespace transfer
