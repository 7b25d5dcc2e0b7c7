// Bars: the scale, the alarm bands beside the bar, ticks and labels, and the value area with the
// part of it to repaint when the value changes.
//
// Along the bar the values grow from the smaller scale end: rightwards from x1 for a horizontal
// bar of direction +1, leftwards from x2 for direction -1, upwards from y2 for a vertical bar of
// direction +1, downwards from y1 for -1. A centred bar grows from its mid value either way.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "mimic/objects/src/coords.h"
#include "mimic/objects/gauges.h"
#include "mimic/objects/gobdraw.h"
#include "mimic/objects/src/gaugescale.h"
#include "mimic/objects/src/still.h"
#include "toolkit/qvnames.h"
#include "platform/gui/draw.h"

namespace {

short S16(long v) { return coords::Short(v); }
PgColor_t Colour(int32_t c) { return static_cast<PgColor_t>(c); }

struct BarBox {
  int x1, y1, x2, y2;
};
BarBox Ordered(const GobBarData* bar) {
  const GobBoxData& b = bar->box;
  return BarBox{std::min(b.x1, b.x2), std::min(b.y1, b.y2), std::max(b.x1, b.x2),
                std::max(b.y1, b.y2)};
}

PhRect_t Rect(int x1, int y1, int x2, int y2) {
  return PhRect_t{{S16(x1), S16(y1)}, {S16(x2), S16(y2)}};
}

bool Horizontal(const GobBarData* bar) { return bar->flags & BAR_HORIZONTAL; }
bool Empty(const PhRect_t& r) { return r.lr.x < r.ul.x || r.lr.y < r.ul.y; }

// A centred bar whose mid value lies strictly inside the scale.
bool Centred(const GobBarData* bar, const SegmentedScaleInfo* scale) {
  const double smaller = std::min(scale->low, scale->high);
  const double larger = std::max(scale->low, scale->high);
  return (bar->flags & BAR_CENTRED) && scale->mid > smaller && scale->mid < larger;
}

void DrawFrame(const GobBarData* bar) {
  if (bar->flags & BAR_NO_FRAME) return;
  const BarBox b = Ordered(bar);
  PgSetFillColor(Colour(bar->background_colour));
  PgSetStrokeColor(Colour(bar->outline_colour));
  PgSetStrokeWidth(1);
  PgDrawIRect(b.x1 - 1, b.y1 - 1, b.x2 + 1, b.y2 + 1, Pg_DRAW_FILL_STROKE);
}

// The labels of the scale record in one colour at their alignment (the label colour, or the
// background to paint them over).
void DrawLabels(const GobBarData* bar, const SegmentedScaleInfo* scale, PgColor_t colour) {
  if (scale->labels == nullptr || scale->label_positions == nullptr) return;
  PgSetTextColor(colour);
  // A label that would stand on the one drawn before it is left out: more labels than the
  // scale has room for (up to thousands in a damaged drawing) would be drawn one over another,
  // unreadable, and each draw of the bar would take seconds. The same labels are left out when
  // they are painted over.
  const bool horizontal = Horizontal(bar);
  // The record is packed: its fields are read as values, never bound to a reference.
  const int line_height = bar->line_height, char_width = bar->char_width;
  const int line = std::max(line_height, 1), letter = std::max(char_width, 1);
  bool drawn = false;
  PhPoint_t last{};
  int last_room = 0;
  for (int j = 0; j <= scale->major_count; ++j) {
    const char* text = scale->labels[j].text;
    if (text[0] == '\0') continue;
    const PhPoint_t at = scale->label_positions[j];
    const int room = horizontal ? letter * (int(strnlen(text, sizeof scale->labels[j].text)) + 1) : line;
    if (drawn) {
      const int apart = horizontal ? std::abs(at.x - last.x) : std::abs(at.y - last.y);
      if (2 * apart < room + last_room) continue;
    }
    PgDrawText(text, -1, &at, static_cast<unsigned>(bar->label_align));
    drawn = true;
    last = at;
    last_room = room;
  }
}

// The part of the previous value rectangle beyond the moving end of the new one, which shares
// the previous one's other end.
PhRect_t CutAtMovingEnd(const PhRect_t& previous, const PhRect_t& next, bool horizontal) {
  PhRect_t cut = previous;
  if (horizontal) {
    if (next.ul.x == previous.ul.x)
      cut.ul.x = next.lr.x;
    else
      cut.lr.x = next.ul.x;
  } else {
    if (next.lr.y == previous.lr.y)
      cut.lr.y = next.ul.y;
    else
      cut.ul.y = next.lr.y;
  }
  return cut;
}

int Length(const PhRect_t& r, bool horizontal) {
  return horizontal ? r.lr.x - r.ul.x : r.lr.y - r.ul.y;
}

// What the bar's bands, ticks and labels are drawn from: the record but for the value, its
// area and the flags that only say what to draw next, and the scale in the units shown.
still::Key StillKey(const Gob* gob) {
  const GobBarData* bar = static_cast<const GobBarData*>(gob->data);
  const SegmentedScaleInfo* scale = gob->scale;
  still::Key key;
  key.Record(gob, sizeof(GobBarData), {{70, 78}, {94, 98}, {118, 126}, {186, 190}});
  key.Add(bar->flags & ~uint32_t{BAR_NEW_VALUE | BAR_VALUE_ONLY});
  key.Add(scale->low).Add(scale->high).Add(scale->range).Add(scale->mid);
  key.Bytes(scale->limits, sizeof scale->limits);
  return key;
}

// Where they lie: the bar, its bands, its ticks and labels.
PhRect_t StillArea(const Gob* gob) {
  const GobBarData* bar = static_cast<const GobBarData*>(gob->data);
  const SegmentedScaleInfo* scale = gob->scale;
  const BarBox b = Ordered(bar);
  PhRect_t area = Rect(b.x1, b.y1, b.x2, b.y2);
  still::Take(&area, b.x1 - 2, b.y1 - 2, b.x2 + 2, b.y2 + 2);
  for (int i = 0; i < 5; ++i)
    if (scale->band_present[i] && scale->band_rects[i] != nullptr) {
      const PhRect_t& r = *scale->band_rects[i];
      still::Take(&area, r.ul.x - 1, r.ul.y - 1, r.lr.x + 1, r.lr.y + 1);
    }
  if (scale->ticks != nullptr && !(bar->flags & BAR_NO_SCALE)) {
    for (int i = 0; i <= scale->tick_count; ++i) {
      const ScaleTick& t = scale->ticks[i];
      still::Take(&area, t.x1 - 1, t.y1 - 1, t.x2 + 1, t.y2 + 1);
    }
    if (scale->labels != nullptr && scale->label_positions != nullptr)
      for (int j = 0; j <= scale->major_count; ++j)
        still::TakeText(&area, bar->font, scale->labels[j].text, scale->label_positions[j]);
  }
  return area;
}

// The scale along the bar as it is drawn: its ends in the units shown, their range, the mid
// value, pixels per unit and the way the values grow.
struct Along {
  double low, high, range, mid, ppu;
  int direction, length;
};

// The value area for the value (clamped to the scale, none taken as the low end or the mid
// value of a centred bar; given back so).
PhRect_t ValueArea(const GobBarData* bar, const Along& a, double* value) {
  const double smaller = std::min(a.low, a.high);
  const double larger = std::max(a.low, a.high);
  SegmentedScaleInfo ends{};
  ends.low = a.low, ends.high = a.high, ends.mid = a.mid;
  const bool centred = Centred(bar, &ends);
  if (std::isnan(*value)) *value = centred ? a.mid : smaller;
  const double v = *value = std::clamp(*value, smaller, larger);
  const double ppu = a.ppu;
  const int direction = a.direction;
  const BarBox b = Ordered(bar);
  if (!(a.range > 0))  // an empty scale: no value area
    return Horizontal(bar) ? Rect(b.x1, b.y1, b.x1 - 1, b.y2) : Rect(b.x1, b.y2 + 1, b.x2, b.y2);
  if (Horizontal(bar)) {
    if (!centred)
      return direction > 0 ? Rect(b.x1, b.y1, b.x2 - coords::Pixels((larger - v) * ppu), b.y2)
                           : Rect(b.x2 - coords::Pixels((v - smaller) * ppu), b.y1, b.x2, b.y2);
    const int mid = (bar->flags & BAR_AUTO_MID)
                        ? b.x1 + (b.x2 - b.x1) / 2
                        : b.x1 + coords::Pixels(std::fabs(a.low - a.mid) * ppu);
    const int d = coords::Pixels((v - a.mid) * ppu * direction);
    return d >= 0 ? Rect(mid, b.y1, mid + d, b.y2) : Rect(mid + d, b.y1, mid, b.y2);
  }
  if (!centred)
    return direction > 0 ? Rect(b.x1, b.y1 + coords::Pixels((larger - v) * ppu), b.x2, b.y2)
                         : Rect(b.x1, b.y1, b.x2, b.y1 + coords::Pixels((v - smaller) * ppu));
  const int mid = (bar->flags & BAR_AUTO_MID)
                      ? b.y1 + (b.y2 - b.y1) / 2
                      : b.y1 + coords::Pixels(std::fabs(a.high - a.mid) * ppu);
  const int d = -coords::Pixels((v - a.mid) * ppu * direction);
  return d >= 0 ? Rect(b.x1, mid, b.x2, mid + d) : Rect(b.x1, mid + d, b.x2, mid);
}

}  // namespace

void DvlInitialiseBar(GobBarData* bar) {
  if (bar == nullptr) return;
  if (!(bar->flags & BAR_DEFAULTS_SET)) {
    bar->value = 25.0;
    bar->minimum = 0.0;
    bar->maximum = 100.0;
    DvlSetDefBarAlarmLimits(bar);
    bar->flags |= 0x8001C400u;
    for (int i = 0; i < 5; ++i) bar->band_colours[i] = gauge::kBandColours[i];
    bar->major_tick_colour = bar->minor_tick_colour = bar->label_colour = 0;
    bar->reserved206 = bar->band_border_colour = bar->outline_colour = 0;
    bar->bar_colour = gauge::kGreen;
    bar->background_colour = -1;
    snprintf(bar->font, sizeof bar->font, "%s", gauge::kLabelFont);
    bar->major = 5;
    bar->minor = 2;
    bar->tick_length = 6;
    bar->label_width = 3;
    bar->decimals = 0;
    bar->line_width = 1;
  }
  bar->font[sizeof bar->font - 1] = '\0';  // a fixed field: its name ends there at the latest
  int width = bar->char_width, height = bar->line_height;
  DvlSetFontData(bar->font, &width, &height);
  bar->char_width = width, bar->line_height = height;
}

void DvlBarScaleEnds(const GobBarData* bar, double* low, double* high) {
  int16_t major = bar->major, minor = bar->minor;
  DvlFitGaugeIntervals(&major, &minor);
  *low = bar->minimum;
  *high = bar->maximum;
  const bool converted = DvlAltUnitsActive(bar->units_index);
  if (converted) {
    *low = DvlAltUnitsValue(*low, bar->units_index);
    *high = DvlAltUnitsValue(*high, bar->units_index);
  }
  if (converted || (bar->flags & BAR_ALT_UNITS)) {
    const double range = std::fabs(*high - *low);
    const double rest = std::fmod(range, major);
    const bool whole = range >= major && (rest <= DBL_EPSILON || major - rest <= DBL_EPSILON);
    if (!whole) gauge::RoundScaleEnds(low, high, major * minor, bar->decimals);
  }
}

namespace {

// The scale along the bar from its record (nothing is stored), for the bar's mid value.
Along AlongOf(const GobBarData* bar, double mid) {
  Along a{};
  DvlBarScaleEnds(bar, &a.low, &a.high);
  a.mid = DvlAltUnitsActive(bar->units_index) ? DvlAltUnitsValue(mid, bar->units_index) : mid;
  a.range = std::fabs(a.high - a.low);
  const double smaller = std::min(a.low, a.high);
  if (bar->flags & BAR_CENTRED) {
    if (bar->flags & BAR_AUTO_MID)
      a.mid = smaller + a.range / 2;
    else
      a.mid = std::clamp(a.mid, smaller, smaller + a.range);
  }
  const BarBox b = Ordered(bar);
  a.length = Horizontal(bar) ? b.x2 - b.x1 : b.y2 - b.y1;
  a.ppu = a.range > 0 ? (a.length + 1) / a.range : 0.0;
  a.direction = bar->direction < 0 ? -1 : 1;
  return a;
}

}  // namespace

int DvlScaleBarEUVals(Gob* gob) {
  GobBarData* bar = GobBar(gob);
  SegmentedScaleInfo* scale = gob != nullptr ? gob->scale : nullptr;
  if (bar == nullptr || scale == nullptr) return 0;
  DvlFitGaugeIntervals(bar);
  scale->tick_count = bar->major * bar->minor;
  const bool horizontal = Horizontal(bar);
  if ((horizontal && bar->minimum > bar->maximum) || (!horizontal && bar->minimum < bar->maximum))
    scale->state |= SCALE_REVERSED;
  else
    scale->state &= ~SCALE_REVERSED;
  for (int i = 0; i < 4; ++i) scale->limits[i] = bar->limits[i];
  if (DvlAltUnitsActive(bar->units_index))
    for (double& limit : scale->limits) limit = DvlAltUnitsValue(limit, bar->units_index);
  const Along along = AlongOf(bar, bar->mid);
  bar->flags &= ~BAR_ALT_UNITS;  // the ends are rounded now
  scale->low = along.low, scale->high = along.high, scale->range = along.range;
  scale->mid = along.mid;
  bar->pixels_per_unit = along.ppu;
  return along.length;
}

void DvlCalcBarExtent(Gob* gob) {
  GobBarData* bar = GobBar(gob);
  SegmentedScaleInfo* scale = gob != nullptr ? gob->scale : nullptr;
  if (bar == nullptr || scale == nullptr) return;
  Along along{};
  along.low = scale->low, along.high = scale->high, along.range = scale->range;
  along.mid = scale->mid, along.ppu = bar->pixels_per_unit;
  along.direction = bar->direction < 0 ? -1 : 1;
  scale->value_rect = ValueArea(bar, along, &scale->last_value);
}

PhRect_t DvlBarValueRect(const GobBarData* bar) {
  // As the next draw settles it: the direction and the mid value from the ends where the
  // scale was changed, the scale from the record, the value converted as the bar shows it.
  const bool anew = !(bar->flags & BAR_DEFAULTS_SET) || (bar->flags & BAR_NEW_TICKS);
  double mid = bar->mid;
  if (anew && (bar->flags & BAR_AUTO_MID))
    mid = std::fmin(bar->minimum, bar->maximum) + std::fabs(bar->maximum - bar->minimum) / 2;
  Along along = AlongOf(bar, mid);
  if (anew) along.direction = bar->minimum > bar->maximum ? -1 : 1;
  double value = DvlAltUnitsValue(bar->value, bar->units_index);
  return ValueArea(bar, along, &value);
}

int DvlUpdateBarValue(Gob* gob, double value, PhRect_t* out) {
  GobBarData* bar = GobBar(gob);
  SegmentedScaleInfo* scale = gob != nullptr ? gob->scale : nullptr;
  if (bar == nullptr || scale == nullptr) return 0;
  if (value == bar->value && !(bar->flags & BAR_NEW_VALUE)) return 0;
  bar->value = value;
  bar->flags |= BAR_VALUE_ONLY;
  bar->flags &= ~BAR_NEW_VALUE;
  const PhRect_t previous = bar->value_rect;
  const double previous_value = scale->last_value;
  scale->last_value = DvlAltUnitsValue(value, bar->units_index);
  DvlCalcBarExtent(gob);
  const double v = scale->last_value;
  const PhRect_t next = scale->value_rect;
  bar->value_rect = next;
  const bool horizontal = Horizontal(bar);
  PhRect_t erase{};
  int result = 1;
  if (Centred(bar, scale)) {
    const bool crossed = (previous_value < scale->mid && v > scale->mid) ||
                         (previous_value > scale->mid && v < scale->mid);
    if (crossed) {
      erase = previous, result = 2;
    } else if (Length(next, horizontal) < Length(previous, horizontal)) {
      erase = CutAtMovingEnd(previous, next, horizontal), result = 2;
    }
  } else if (v < previous_value) {
    erase = CutAtMovingEnd(previous, next, horizontal), result = 2;
  }
  if (result == 2 && out != nullptr) *out = erase;
  return result;
}

void DvlDrawBarValue(Gob* gob, const PhRect_t* rect) {
  GobBarData* bar = GobBar(gob);
  SegmentedScaleInfo* scale = gob != nullptr ? gob->scale : nullptr;
  if (bar == nullptr || scale == nullptr) return;
  DrawFrame(bar);
  if (rect != nullptr) {
    PgSetFillColor(Colour(MimicBackgroundColor));
    PgDrawRect(rect, Pg_DRAW_FILL);
    return;
  }
  bar->flags &= ~BAR_VALUE_ONLY;
  int32_t colour = bar->bar_colour;
  if (colour == 0) {
    int32_t bands[5];
    gauge::CopyBandColours(bar->band_colours, bands);
    colour = bands[BAND_NORMAL];
  }
  PgSetFillColor(Colour(colour));
  PgSetStrokeColor(Colour(colour));
  PgSetStrokeWidth(1);
  const PhRect_t r = scale->value_rect;
  bar->value_rect = r;
  if (Empty(r) || (scale->state & SCALE_VALUE_HIDDEN)) return;
  if (!(bar->flags & BAR_VALUE_LINE)) {
    PgDrawRect(&r, Pg_DRAW_FILL);
    return;
  }
  // Value-line mode: a line (or strip of the line width) at the end that moves with the value.
  const int w = std::max<int>(1, bar->line_width);
  const int direction = bar->direction < 0 ? -1 : 1;
  if (Horizontal(bar)) {
    bool right = direction > 0;
    if (Centred(bar, scale)) right = (scale->last_value - scale->mid) * direction >= 0;
    if (w == 1) {
      const int x = right ? r.lr.x : r.ul.x;
      PgDrawILine(x, r.ul.y, x, r.lr.y);
    } else if (right) {
      PgDrawIRect(std::max(r.lr.x - w, static_cast<int>(r.ul.x)), r.ul.y, r.lr.x, r.lr.y,
                  Pg_DRAW_FILL);
    } else {
      PgDrawIRect(r.ul.x, r.ul.y, std::min(r.ul.x + w, static_cast<int>(r.lr.x)), r.lr.y,
                  Pg_DRAW_FILL);
    }
  } else {
    bool top = direction > 0;
    if (Centred(bar, scale)) top = (scale->last_value - scale->mid) * direction >= 0;
    if (w == 1) {
      const int y = top ? r.ul.y : r.lr.y;
      PgDrawILine(r.ul.x, y, r.lr.x, y);
    } else if (top) {
      PgDrawIRect(r.ul.x, r.ul.y, r.lr.x, std::min(r.ul.y + w, static_cast<int>(r.lr.y)),
                  Pg_DRAW_FILL);
    } else {
      PgDrawIRect(r.ul.x, std::max(r.lr.y - w, static_cast<int>(r.ul.y)), r.lr.x, r.lr.y,
                  Pg_DRAW_FILL);
    }
  }
}

void DvlCreateBarSegments(Gob* gob) {
  GobBarData* bar = GobBar(gob);
  SegmentedScaleInfo* scale = gob != nullptr ? gob->scale : nullptr;
  if (bar == nullptr || scale == nullptr) return;
  bar->flags &= ~BAR_NEW_BANDS;
  const BarBox b = Ordered(bar);
  const bool horizontal = Horizontal(bar);
  if (bar->flags & BAR_NO_BANDS) {
    bar->band_width = 0;
  } else {
    bar->band_width = static_cast<int16_t>(0.2 * (horizontal ? b.y2 - b.y1 : b.x2 - b.x1));
    bar->band_width = static_cast<int16_t>(std::clamp<int>(bar->band_width, 4, 12));
  }
  gauge::CopyBandColours(bar->band_colours, scale->band_colours);
  gauge::ClearBands(scale);
  if ((bar->flags & BAR_NO_BANDS) || !(scale->range > 0)) return;
  const bool after = bar->flags & BAR_SCALE_AFTER;
  const int w = bar->band_width;
  const int across = horizontal ? (after ? b.y2 + 4 : b.y1 - w - 4)
                                : (after ? b.x2 + 4 : b.x1 - w - 4);
  const int direction = bar->direction < 0 ? -1 : 1;
  // Where the smaller end lies and which way the values grow.
  int start, growth, far_end;
  if (horizontal)
    start = direction > 0 ? b.x1 : b.x2, growth = direction, far_end = direction > 0 ? b.x2 : b.x1;
  else
    start = direction > 0 ? b.y2 : b.y1, growth = -direction, far_end = direction > 0 ? b.y1 : b.y2;
  const double ppu = bar->pixels_per_unit;
  int position = start;
  gauge::WalkBands(std::min(scale->low, scale->high), std::max(scale->low, scale->high),
                   scale->limits, scale->band_colours, true, [&](const gauge::BandSpan& span) {
                     const int end =
                         span.reaches_top
                             ? far_end
                             : position + growth * coords::Pixels((span.to - span.from) * ppu);
                     const int lo = std::min(position, end), hi = std::max(position, end);
                     auto* rect = static_cast<PhRect_t*>(gauge::ZeroedArray(1, sizeof(PhRect_t)));
                     *rect = horizontal ? Rect(lo, across, hi, across + w)
                                        : Rect(across, lo, across + w, hi);
                     scale->band_rects[span.band] = rect;
                     scale->band_present[span.band] = 1;
                     position = end;
                   });
}

void DvlDrawBarSegments(Gob* gob) {
  GobBarData* bar = GobBar(gob);
  SegmentedScaleInfo* scale = gob != nullptr ? gob->scale : nullptr;
  if (bar == nullptr || scale == nullptr) return;
  if (bar->flags & BAR_NEW_BANDS) DvlCreateBarSegments(gob);
  PgSetStrokeWidth(1);
  for (int b = 0; b < 5; ++b) {
    if (!scale->band_present[b] || scale->band_rects[b] == nullptr) continue;
    const int32_t colour = scale->band_colours[b];
    PgSetFillColor(Colour(colour));
    const int32_t border = bar->band_border_colour;  // a packed record's field, by value
    PgSetStrokeColor(Colour((bar->flags & BAR_BANDS_NO_BORDER) ? colour : border));
    PgDrawRect(scale->band_rects[b], Pg_DRAW_FILL_STROKE);
  }
}

void DvlCreateBarTickMarks(Gob* gob) {
  GobBarData* bar = GobBar(gob);
  SegmentedScaleInfo* scale = gob != nullptr ? gob->scale : nullptr;
  if (bar == nullptr || scale == nullptr) return;
  bar->flags &= ~BAR_NEW_TICKS;
  const bool horizontal = Horizontal(bar);
  const bool after = bar->flags & BAR_SCALE_AFTER;
  bar->label_align = static_cast<int32_t>(
      horizontal ? (Pg_TEXT_CENTER | (after ? Pg_TEXT_TOP : Pg_TEXT_BOTTOM))
                 : ((after ? Pg_TEXT_LEFT : Pg_TEXT_RIGHT) | Pg_TEXT_MIDDLE));
  // The record is packed: its fields are read as values, never bound to a reference.
  const int16_t label_width = bar->label_width, decimals = bar->decimals;
  bar->label_width = std::clamp<int16_t>(label_width, 0, 15);
  bar->decimals = std::clamp<int16_t>(decimals, 0, kMaxGaugeDecimals);
  DvlFitGaugeIntervals(bar);
  const int ticks = scale->tick_count = bar->major * bar->minor;
  gauge::ClearTicks(scale);
  scale->major_count = static_cast<uint16_t>(bar->major);
  scale->ticks = static_cast<ScaleTick*>(gauge::ZeroedArray(ticks + 1, sizeof(ScaleTick)));
  scale->labels = static_cast<ScaleLabel*>(gauge::ZeroedArray(bar->major + 1, sizeof(ScaleLabel)));
  scale->label_positions =
      static_cast<PhPoint_t*>(gauge::ZeroedArray(bar->major + 1, sizeof(PhPoint_t)));
  const BarBox b = Ordered(bar);
  const int gap = (bar->flags & BAR_NO_BANDS) ? 3 : bar->band_width + 7;
  const int length = horizontal ? b.x2 - b.x1 : b.y2 - b.y1;
  // range / ticks x pixels per unit; an empty scale spreads its ticks over the bar all the same.
  const double step = scale->range > 0 ? scale->range / ticks * bar->pixels_per_unit
                                       : static_cast<double>(length + 1) / ticks;
  const int direction = bar->direction < 0 ? -1 : 1;
  const int outwards = after ? 1 : -1;
  for (int i = 0; i <= ticks; ++i) {
    const int len = (bar->minor > 1 && i % bar->minor != 0) ? bar->tick_length / 2 : bar->tick_length;
    ScaleTick& t = scale->ticks[i];
    if (horizontal) {
      const int x = b.x1 + coords::Pixels(i * step);
      const int y = after ? b.y2 + gap : b.y1 - gap;
      t = ScaleTick{x, y, x, y + outwards * len};
    } else {
      const int y = b.y1 + coords::Pixels(i * step);
      const int x = after ? b.x2 + gap : b.x1 - gap;
      t = ScaleTick{x, y, x + outwards * len, y};
    }
    if (i % bar->minor != 0) continue;
    const int j = i / bar->minor;
    const double offset = scale->range / ticks * i * direction;
    const double value = horizontal ? scale->low + offset : scale->high - offset;
    char* text = scale->labels[j].text;
    gauge::FormatLabel(text, sizeof scale->labels[j].text, bar->label_width, bar->decimals, value,
                       true);
    del_str_space(text, 'b', nullptr);
    scale->label_positions[j] =
        horizontal ? PhPoint_t{S16(t.x2), S16(t.y2 + outwards * (bar->line_height / 4))}
                   : PhPoint_t{S16(t.x2 + outwards * (bar->char_width / 2)), S16(t.y2)};
  }
}

void DvlDrawBarTickMarks(Gob* gob) {
  GobBarData* bar = GobBar(gob);
  SegmentedScaleInfo* scale = gob != nullptr ? gob->scale : nullptr;
  if (bar == nullptr || scale == nullptr) return;
  if (bar->flags & BAR_NO_SCALE) {
    bar->flags &= ~BAR_NEW_TICKS;
    return;
  }
  PgSetFont(bar->font);
  if ((bar->flags & BAR_NEW_TICKS) || scale->ticks == nullptr) {
    DrawLabels(bar, scale, Colour(MimicBackgroundColor));
    DvlCreateBarTickMarks(gob);
  }
  const ScaleTick& first = scale->ticks[0];
  const ScaleTick& last = scale->ticks[scale->tick_count];
  PgSetStrokeWidth(1);
  PgSetStrokeColor(Colour(bar->major_tick_colour));
  PgDrawILine(first.x1, first.y1, last.x1, last.y1);
  for (int i = 0; i <= scale->tick_count; ++i) {
    const ScaleTick& t = scale->ticks[i];
    const int32_t major = bar->major_tick_colour, minor = bar->minor_tick_colour;
    PgSetStrokeColor(Colour(i % bar->minor == 0 ? major : minor));
    PgDrawILine(t.x1, t.y1, t.x2, t.y2);
  }
  DrawLabels(bar, scale, Colour(bar->label_colour));
}

void DvlDrawBar(Gob* gob) {
  GobBarData* bar = GobBar(gob);
  SegmentedScaleInfo* scale = gob != nullptr ? gob->scale : nullptr;
  if (bar == nullptr || scale == nullptr) return;
  const bool fresh = !(bar->flags & BAR_DEFAULTS_SET);
  DvlInitialiseBar(bar);
  if (fresh || (bar->flags & BAR_NEW_TICKS)) {
    bar->direction = bar->minimum > bar->maximum ? -1 : 1;
    if (bar->flags & BAR_AUTO_MID)
      bar->mid = std::fmin(bar->minimum, bar->maximum) + std::fabs(bar->maximum - bar->minimum) / 2;
  }
  DvlScaleBarEUVals(gob);
  // Bands and scale are built anew where they changed (the old labels painted over first),
  // then drawn as the bar's still picture; the value is drawn over it.
  if (bar->flags & BAR_NEW_BANDS) DvlCreateBarSegments(gob);
  if (bar->flags & BAR_NO_SCALE) {
    bar->flags &= ~BAR_NEW_TICKS;
  } else if ((bar->flags & BAR_NEW_TICKS) || scale->ticks == nullptr) {
    PgSetFont(bar->font);
    DrawLabels(bar, scale, Colour(MimicBackgroundColor));
    DvlCreateBarTickMarks(gob);
  }
  still::Draw(gob, StillKey(gob), [gob] { return StillArea(gob); }, [gob] {
    DvlDrawBarSegments(gob);
    DvlDrawBarTickMarks(gob);
  });
  if (fresh || !(gob->flags & GOB_DRAWN) || (bar->flags & BAR_NEW_VALUE)) {
    // The value area is worked out whatever the value shown before.
    bar->flags |= BAR_NEW_VALUE;
    DvlUpdateBarValue(gob, bar->value, nullptr);
    gob->flags |= GOB_DRAWN;
  }
  DvlDrawBarValue(gob, nullptr);
}
