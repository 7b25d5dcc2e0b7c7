// Saving the current trend under a name the operator gave: the name is a plain file name in
// the directory it is saved in, and a save that fails is told in a box, the trend staying as
// it is in memory.
#pragma once

struct PtWidget;

// Writes the current trend to <dir>/<name>. 1 when written; 0 when name is not a plain file
// name (text 26109, nothing written) or the write failed (the reason of write_trend_file). On
// 0 the reason is in PW_err_msg, printed on standard output and shown in a box over parent.
int save_trend_file(PtWidget* parent, const char* dir, const char* name);

// The reason in PW_err_msg printed on standard output and shown in a box over parent, for a
// save, a snapshot or an export that failed; the trend goes on as it is.
void tell_trend_error(PtWidget* parent);
