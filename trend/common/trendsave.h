// Saving the current trend under a name the operator gave: the name is a plain file name in
// the directory it is saved in, and a save that fails is told in a box, the trend staying as
// it is in memory.
#pragma once

#include <cstddef>
#include <cstdint>

struct PtWidget;
struct UserRecord;

// What the program asks of the user in force at the node for a change it makes (a trend file
// saved, values written to the plant): a level of at least min_level and none of the bar bits
// (the super-user always may). Set once at start; unset (or a min_level below 0), nothing is
// asked.
void set_trend_change_right(int min_level, uint32_t bar);
// Whether the user logged in at the node now may make such a change: asked of the server at
// the moment of the action, not when the window opened. Nobody logged in may not. 1 yes; 0 with
// the reason in PW_err_msg.
int trend_user_may_change();
// The same judged from an answer already had (the level CurrentAccessDataAM gave and the user it
// filled), for a caller that asks more of that one answer.
int trend_user_may_change(int level, const UserRecord& user);

// Writes the current trend to <dir>/<name>. 1 when written; 0 when the user in force may not
// change trends (nothing written), name is not a plain file name (text 26109, nothing written)
// or the write failed (the reason of write_trend_file). On
// 0 the reason is in PW_err_msg, printed on standard output and shown in a box over parent.
int save_trend_file(PtWidget* parent, const char* dir, const char* name);

// The reason in PW_err_msg printed on standard output and shown in a box over parent, for a
// save, a snapshot or an export that failed; the trend goes on as it is.
void tell_trend_error(PtWidget* parent);

// <trend root>/Formats (PW_Root_Dir) into dir: true, or false with text 26113 in PW_err_msg (and
// dir empty) when it does not fit whole. The file dialog holds 256 bytes: cut, the path would
// name another directory, where trends would be opened or saved.
bool trend_formats_dir(char* dir, size_t size);
