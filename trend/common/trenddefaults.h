// What both trend programs do with a trend record: a new trend with its default retrieve
// window, plot and a time field per graph half; an axis scaling from a point's database
// settings; and one value written back into a database record, as its current value and, for
// a historised record, into its history.
#pragma once

#include "toolkit/qvconv.h"
#include "trend/engine/trend.h"

// Creates (*trend NULL) or resets the current trend. 1, or 0 when the plot cannot be set up (a
// record made by this call is freed again and *trend left as it was).
int set_trend_defaults(TrendRec** trend, int plot_type);
// The scaling's time and discrete flags from the point (NULL: cleared); unless flags_only, also
// its range, conversions and width.
void set_scaling_info_from_db(ScalingInfo* scaling, const DbInfo* info, int flags_only);
// Writes *value (an f64, or a text for a text record) into the target's record at start (and,
// for a historised record, into its history at start and stop), converted from the units the
// source field shows into the record's as the kind says (to_record_units: a value, a ratio such
// as a slope, or a bare number). 1 (written, or nothing to do), or 0 with the reason in
// PW_err_msg: text 26242 when the units cannot be converted, 26248 for a ratio shown through a
// transform, 26249 for a value the transform gives from no plain one (nothing written for
// these), or a write the server did not store (the other write is still made).
int send_fld_data_to_db_server(QvField* target, QvField* source, void* value, double start,
                               double stop, int kind = SEND_VALUE);
