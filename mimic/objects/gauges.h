// Dials and bars: round gauges with alarm bands, ticks, labels and a needle, and bars that
// fill from an end or from a mid value with bands and a scale beside them.
//
// Both keep their run-time scale in the object's SegmentedScaleInfo (Gob::scale); an object
// without type data or scale record draws nothing. Both draw into the current draw context and
// show their values in the selected alternative unit system.
//
// A scale of zero range (both ends equal) lays no band: a dial's needle rests at the low end, a
// bar's value area is empty, and every label shows the one value. Band ends are clamped into
// the scale; a band that would run backwards is not laid.
#pragma once

#include <cstdint>

#include "mimic/objects/gob.h"
#include "platform/gui/geometry.h"

// ---- Alternative units -----------------------------------------------------------------------

// 1 when values of the units index are shown converted: the alternative-units table is loaded, a
// system is selected, and its entry for the index names a conversion of the units table in
// use. An index outside either table counts as no conversion.
int DvlAltUnitsActive(int units_index);
// The value in the selected system (value x factor + offset); unchanged without a conversion.
double DvlAltUnitsValue(double value, int units_index);

// Clamps a 16-bit value into low..high in place and returns it.
int16_t LimitInt(int16_t* value, int low, int high);

// What a scale shows at most: ticks in all (no window has more pixels in a row), and the
// decimals of its labels. Intervals beyond are brought down to fit (stored so), minor intervals
// first.
constexpr int kMaxGaugeTicks = 8192;
constexpr int kMaxGaugeDecimals = 9;
constexpr int kMaxBarLabelWidth = 15;  // a bar's label width, in characters
// Brings major and minor intervals to at least 1 and their product to at most kMaxGaugeTicks;
// true when one changed.
bool DvlFitGaugeIntervals(int16_t* major, int16_t* minor);
// The same on a dial's or bar's record. The record is packed: its fields are fitted on aligned
// copies and stored back.
template <typename Gauge>
bool DvlFitGaugeIntervals(Gauge* gauge) {
  int16_t major = gauge->major, minor = gauge->minor;
  const bool changed = DvlFitGaugeIntervals(&major, &minor);
  gauge->major = major;
  gauge->minor = minor;
  return changed;
}

// ---- Dials -----------------------------------------------------------------------------------

// Draws the whole dial: bands, ticks, labels, multiplier, needle and centre disc. 0 when its
// end scale angle lies below the start's (nothing drawn), else 1.
int DvlDrawDial(Gob* dial);
// Defaults for a dial not yet initialised; then, for every dial, measures the label font.
void DvlInitialiseDial(GobDialData* dial);
// Recomputes the needle for the value at 94 when it changed (or DIAL_NEW_NEEDLE is set) and
// draws it.
void DvlChangeDialValue(Gob* dial);
// When the needle is drawn, paints it over in MimicBackgroundColor.
void DvlEraseDialValue(Gob* dial);
// The rectangle the needle would cover for the value (the stored needle rectangle when the value
// is the one shown). The result is overwritten by the next call.
const PhRect_t* DvlCalcPointerExtent(Gob* dial, double value);
// Builds the band polygons; draws band 0..4 alone, or all five for any other number.
void DvlCreateDialSegments(Gob* dial);
void DvlDrawDialSegments(Gob* dial, int band);
// Builds ticks, labels and the multiplier label; draws them.
void DvlCreateDialTickInfo(Gob* dial);
void DvlDrawDialTickMarks(Gob* dial);
// The polygon of a band between two scale angles around the centre (points relative to it),
// malloc'd into *points; its point count, 0 (and NULL) when the band is too short.
int DvlCreateSegmentArray(uint32_t a, uint32_t b, int radius, int width, PhPoint_t** points);
// Default alarm limits at 0.9, 0.8, 0.2 and 0.1 of the range; an empty range becomes 100 wide.
void DvlSetDefDialAlarmLimits(GobDialData* dial);

// ---- Bars ------------------------------------------------------------------------------------

// Draws the whole bar: bands, scale, frame and value.
void DvlDrawBar(Gob* bar);
// Draws the value; given a rectangle, erases that rectangle instead.
void DvlDrawBarValue(Gob* bar, const PhRect_t* rect);
// Takes a new value: 0 nothing changed, 1 the new value area covers the old one, 2 the part of
// the old area in *out (when given) is to be erased.
int DvlUpdateBarValue(Gob* bar, double value, PhRect_t* out);
// The value rectangle for the value last shown (clamped into the scale and kept so).
void DvlCalcBarExtent(Gob* bar);
// Settles the scale; returns the bar's length in pixels along its axis.
int DvlScaleBarEUVals(Gob* bar);
// The scale ends the bar shows, from its record alone (nothing is stored): its ends in the
// selected unit, rounded to nice ends where that unit's range is not whole over the major
// intervals. In the bar's order (low may be the larger end); the next draw settles them so.
void DvlBarScaleEnds(const GobBarData* bar, double* low, double* high);
// The value area (the fill) the bar's next draw gives it, from its record alone (nothing is
// stored): its scale, direction and value as that draw settles them.
PhRect_t DvlBarValueRect(const GobBarData* bar);
void DvlCreateBarTickMarks(Gob* bar);
void DvlDrawBarTickMarks(Gob* bar);
void DvlCreateBarSegments(Gob* bar);
void DvlDrawBarSegments(Gob* bar);
// Defaults for a bar not yet initialised; then measures the label font.
void DvlInitialiseBar(GobBarData* bar);
// Default alarm limits as for dials.
void DvlSetDefBarAlarmLimits(GobBarData* bar);
