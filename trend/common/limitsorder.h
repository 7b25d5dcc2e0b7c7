// A fixed scale's limits as a dialog shows them, checked before they are taken.
#pragma once

struct PtWidget;

// Whether the maximum field's value is above the minimum field's: the values as the fields
// show them (times as typed when time is set). Not above: told over window (26146, both
// values with all their digits), the maximum given the focus, false. A field missing or a time
// that is no time is left to the caller's own check: true.
bool fixed_limits_ordered(PtWidget* min, PtWidget* max, bool time, PtWidget* window);
