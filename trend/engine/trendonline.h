// The online update of a trend: on every tick of the viewer's update timer every graph half
// of the current plot (Plt_ptr) is brought up to the present: its time index and the arrays of
// its fields slide by the sample steps that have passed, the newest values are stored and
// folded into the running statistics, automatic scales grow with new values or are fitted
// again after half a window, and only what changed is redrawn. When more time has passed than
// the window holds, the window is moved to end now and the graph is read again. The time is
// trend_now() (trendretrieve.h).
#pragma once

#include <cstdint>

#include "trend/engine/trend.h"

// Online shift modes of a half.
constexpr int16_t ONLINE_NONE = 0;      // nothing shifted: the current step's point replaced
constexpr int16_t ONLINE_APPENDED = 1;  // points appended at the end
constexpr int16_t ONLINE_INSERTED = 2;  // points inserted at the front (the clock went back)
constexpr int16_t ONLINE_REREAD = 3;    // the graph was read again

// One tick. index is not used; fields, reads and dbs are the trend's slot arrays. The mode of
// the last half handled, or -1 with the reason in PW_err_msg (no plot, a failed value read).
int16_t realtime_trak_data_update(DbndxInfo* index, QvField** fields, ReadInfo** reads,
                                  DbInfo** dbs);
