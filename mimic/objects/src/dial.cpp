// Dials: scale angles, bands, ticks and labels, the multiplier label and the needle.
//
// Scale angles are measured from straight down, counter-clockwise on the screen (down, right,
// up, left), in 1/65536 of a turn; a point at scale angle a and distance d from the centre lies
// at (centre.x + d sin a, centre.y + d cos a). The scale's low end (the minimum) sits at the
// arc's end, its high end (the maximum) at the arc's start.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mimic/objects/src/coords.h"
#include "mimic/objects/gauges.h"
#include "mimic/objects/gobdraw.h"
#include "mimic/objects/src/gaugescale.h"
#include "mimic/objects/src/still.h"
#include "platform/gui/draw.h"

namespace {

constexpr double kUnitsPerDegree = 182.044444;
constexpr double kRadiansPerDegree = 0.0174532;
constexpr double kUnitsPerTwoDegrees = 364.088888;
constexpr double kTwoPi = 6.283185307179586;
constexpr uint32_t kFullSweep = 65535;
const PhPoint_t kOrigin{0, 0};

short S16(double v) { return coords::Short(v); }
PgColor_t Colour(int32_t c) { return static_cast<PgColor_t>(c); }

// The arc angle (counter-clockwise from the positive x axis) as a scale angle.
uint32_t ScaleAngle(int32_t arc_angle) {
  const uint32_t a = static_cast<uint32_t>(arc_angle);
  return a <= 0xC000 ? a + 0x4000 : a - 0xC000;
}

PhPoint_t AtAngle(PhPoint_t centre, double radians, double distance) {
  return PhPoint_t{S16(centre.x + distance * std::sin(radians)),
                   S16(centre.y + distance * std::cos(radians))};
}

// The needle's scale angle for a value in display units.
uint32_t NeedleAngle(const GobDialData* dial, const SegmentedScaleInfo* scale, double v) {
  const double smaller = std::min(scale->low, scale->high);
  const double larger = std::max(scale->low, scale->high);
  const bool up = dial->direction >= 0;
  const uint32_t start = dial->scale_start, end = dial->scale_end;
  const uint32_t smaller_angle = up ? end : start;
  const uint32_t larger_angle = up ? start : end;
  if (!(scale->range > 0)) return dial->scale_end;  // an empty scale: the low end
  if (std::isnan(v)) return smaller_angle;          // no number: the low end
  if (v > larger) return larger_angle;
  if (v < smaller) return smaller_angle;
  const double per_unit = dial->sweep / scale->range;
  return static_cast<uint32_t>(static_cast<int64_t>(smaller_angle) -
                               static_cast<int64_t>((v - smaller) * per_unit * dial->direction));
}

// The needle's angle in radians, through whole degrees as the needle is placed.
double NeedleRadians(uint32_t angle) {
  return static_cast<int>(angle / kUnitsPerDegree) * kRadiansPerDegree;
}

PhRect_t NeedleBox(PhPoint_t centre, PhPoint_t tip, int width) {
  return PhRect_t{{S16(std::min(centre.x, tip.x) - width), S16(std::min(centre.y, tip.y) - width)},
                  {S16(std::max(centre.x, tip.x) + width), S16(std::max(centre.y, tip.y) + width)}};
}

void DrawNeedle(const GobDialData* dial, const SegmentedScaleInfo* scale, PgColor_t colour) {
  PgSetFillColor(colour);
  PgSetStrokeColor(colour);
  if (dial->flags & DIAL_WEDGE_NEEDLE) {
    PgSetStrokeWidth(1);
    PgDrawPolygon(scale->wedge, 4, &kOrigin, Pg_DRAW_FILL_STROKE | Pg_CLOSED);
  } else {
    PgSetStrokeWidth(dial->needle_width);
    PgDrawLine(&scale->needle.base, &scale->needle.tip);
  }
}

// The text and place of a label, by the tick's angle in degrees (0 down, 90 right, 180 up,
// 270 left); the place is the start of the text on its base line.
PhPoint_t LabelPosition(const ScaleTick& tick, int degrees, int length, int cw, int h,
                        bool outside) {
  const int t = degrees;
  const bool near_vertical = (t >= 0 && t <= 5) || (t >= 175 && t <= 185) || t >= 355;
  const bool near_horizontal = (t >= 85 && t <= 95) || (t >= 265 && t <= 274);
  int x, y;
  if (outside) {
    x = near_vertical ? tick.x2 - length * cw / 2 : (t >= 6 && t <= 174) ? tick.x2 + cw
                                                                          : tick.x2 - length * cw;
    y = near_horizontal ? tick.y2 + h / 2 : (t <= 90 || t >= 270) ? tick.y2 : tick.y2 - h;
  } else {
    x = near_vertical ? tick.x2 - length * cw / 2 : (t >= 6 && t <= 174) ? tick.x2 - length * cw
                                                                          : tick.x2 + cw;
    y = near_horizontal ? tick.y2 + h / 2 : (t >= 91 && t <= 269) ? tick.y2 + h : tick.y2;
  }
  return PhPoint_t{S16(x), S16(y)};
}

// Whether tick k of the scale is drawn (small dials show their major ticks only; a full circle
// has no tick at position 0), and whether it carries a label.
int TickStep(const GobDialData* dial) { return dial->arc.radius.x >= 30 ? 1 : dial->minor; }
bool TickShown(const GobDialData* dial, int k) { return !(k == 0 && dial->sweep == kFullSweep); }
bool LabelShown(const GobDialData* dial, int k, int ticks) {
  if ((dial->flags & DIAL_NO_LABELS) || k % dial->minor != 0) return false;
  const int r = dial->arc.radius.x;
  if (k == 0) return r >= 40;
  return r > 40 || k == ticks;
}

bool MultiplierShown(const GobDialData* dial) {
  return dial->power != 0 && dial->arc.radius.x > 30;
}

// The labels of the scale record drawn in one colour (the label colour, or the background to
// paint them over).
void DrawLabels(const GobDialData* dial, const SegmentedScaleInfo* scale, PgColor_t colour) {
  if (scale->labels == nullptr || scale->label_positions == nullptr || dial->minor < 1) return;
  PgSetTextColor(colour);
  // A label whose box would overlap the one drawn before it is left out: more labels than the
  // scale has room for (up to thousands in a damaged drawing) would be drawn one over another,
  // unreadable, and each draw of the dial would take seconds. The same labels are left out when
  // they are painted over. The record is packed: its measures are read as values.
  const int line_height = dial->line_height, char_width = dial->char_width;
  const int height = std::max(line_height, 1), letter = std::max(char_width, 1);
  bool drawn = false;
  PhPoint_t last{};
  int last_width = 0;
  for (int j = 0; j <= scale->major_count; ++j) {
    const char* text = scale->labels[j].text;
    if (text[0] == '\0') continue;
    const PhPoint_t at = scale->label_positions[j];
    const int width = letter * int(strnlen(text, sizeof scale->labels[j].text));
    const bool overlaps = std::abs(at.y - last.y) < height && at.x < last.x + last_width &&
                          last.x < at.x + width;
    if (drawn && overlaps) continue;
    PgDrawText(text, -1, &at, 0);
    drawn = true;
    last = at;
    last_width = width;
  }
}

// Scale angles, direction, scale ends and needle length, when bands or ticks are rebuilt.
// False when the end's scale angle lies below the start's.
bool SettleScale(Gob* gob) {
  GobDialData* dial = GobDial(gob);
  SegmentedScaleInfo* scale = gob->scale;
  dial->scale_end = ScaleAngle(dial->arc.end_angle);
  dial->scale_start = ScaleAngle(dial->arc.start_angle);
  if (dial->scale_start == 0x10000) dial->scale_start = 1;
  if (dial->scale_end < dial->scale_start) return false;
  dial->sweep = static_cast<int32_t>(dial->scale_end - dial->scale_start);
  dial->direction = dial->minimum > dial->maximum ? -1 : 1;
  DvlFitGaugeIntervals(dial);
  scale->low = dial->minimum;
  scale->high = dial->maximum;
  if (DvlAltUnitsActive(dial->units_index)) {
    scale->low = DvlAltUnitsValue(dial->minimum, dial->units_index);
    scale->high = DvlAltUnitsValue(dial->maximum, dial->units_index);
    gauge::RoundScaleEnds(&scale->low, &scale->high, dial->major, dial->decimals);
    for (int i = 0; i < 4; ++i)
      scale->limits[i] = DvlAltUnitsValue(dial->limits[i], dial->units_index);
  } else {
    if (dial->flags & DIAL_AUTO_SCALE) {
      gauge::RoundScaleEnds(&scale->low, &scale->high, dial->major, dial->decimals);
      dial->flags &= ~DIAL_AUTO_SCALE;
    }
    for (int i = 0; i < 4; ++i) scale->limits[i] = dial->limits[i];
  }
  scale->range = std::fabs(scale->high - scale->low);
  const int length = dial->arc.radius.x - ((dial->flags & DIAL_NO_BANDS) ? dial->band_width : 0);
  dial->needle_length = static_cast<int32_t>(1.02 * length);
  return true;
}

// What the dial's bands, ticks and labels are drawn from: the record but for the value and the
// needle, and the scale in the units shown.
still::Key StillKey(const Gob* gob) {
  const SegmentedScaleInfo* scale = gob->scale;
  still::Key key;
  key.Record(gob, sizeof(GobDialData), {{94, 102}, {118, 122}, {136, 144}});
  key.Add(scale->low).Add(scale->high).Add(scale->range).Bytes(scale->limits, sizeof scale->limits);
  return key;
}

// Where they lie: the circle of the ticks' reach and the labels.
PhRect_t StillArea(const Gob* gob) {
  const GobDialData* dial = static_cast<const GobDialData*>(gob->data);
  const SegmentedScaleInfo* scale = gob->scale;
  const PhPoint_t c = dial->arc.centre;
  const int reach = std::abs(dial->arc.radius.x) + std::abs(dial->tick_length) + 2;
  PhRect_t area{c, c};
  still::Take(&area, c.x - reach, c.y - reach, c.x + reach, c.y + reach);
  if (scale->labels != nullptr && scale->label_positions != nullptr)
    for (int j = 0; j <= scale->major_count; ++j)
      still::TakeText(&area, dial->font, scale->labels[j].text, scale->label_positions[j]);
  still::TakeText(&area, dial->font, scale->multiplier, scale->multiplier_pos);
  return area;
}

}  // namespace

void DvlInitialiseDial(GobDialData* dial) {
  if (dial == nullptr) return;
  if (!(dial->flags & DIAL_DEFAULTS_SET)) {
    dial->value = 50.0;
    dial->minimum = 0.0;
    dial->maximum = 100.0;
    dial->needle_width = 1;
    dial->power = 1;
    dial->limits[LIMIT_HH] = 90, dial->limits[LIMIT_H] = 80;
    dial->limits[LIMIT_L] = 20, dial->limits[LIMIT_LL] = 10;
    dial->major = 5;
    dial->minor = 2;
    for (int i = 0; i < 5; ++i) dial->band_colours[i] = gauge::kBandColours[i];
    dial->major_tick_colour = dial->minor_tick_colour = dial->label_colour = 0;
    dial->needle_colour = dial->reserved228 = dial->band_border_colour = dial->centre_colour = 0;
    dial->background_colour = -1;
    dial->tick_length = 8;
    snprintf(dial->font, sizeof dial->font, "%s", gauge::kLabelFont);
    dial->flags |= DIAL_DEFAULTS_SET | DIAL_NEW_NEEDLE | DIAL_NEW_BANDS | DIAL_NEW_TICKS;
  }
  dial->font[sizeof dial->font - 1] = '\0';  // a fixed field: its name ends there at the latest
  int width = dial->char_width, height = dial->line_height;
  DvlSetFontData(dial->font, &width, &height);
  dial->char_width = width, dial->line_height = height;
}

int DvlCreateSegmentArray(uint32_t a, uint32_t b, int radius, int width, PhPoint_t** points) {
  *points = nullptr;
  const uint32_t lo = std::min(a, b), hi = std::max(a, b);
  const int n = static_cast<int>((hi - lo) / kUnitsPerTwoDegrees) + 1;
  if (n <= 1) return 0;
  auto* p = static_cast<PhPoint_t*>(malloc((2 * n + 1) * sizeof(PhPoint_t)));
  if (p == nullptr) return 0;  // the band is then not drawn
  const double step = static_cast<double>(hi - lo) / (n - 1);
  const PhPoint_t zero{0, 0};
  for (int i = 0; i < n; ++i) {
    const double outer = (hi - i * step) * kTwoPi / 65536.0;
    const double inner = (lo + i * step) * kTwoPi / 65536.0;
    p[i] = AtAngle(zero, outer, radius);
    p[n + i] = AtAngle(zero, inner, radius - width);
  }
  p[2 * n] = p[0];
  *points = p;
  return 2 * n + 1;
}

void DvlCreateDialSegments(Gob* gob) {
  GobDialData* dial = GobDial(gob);
  SegmentedScaleInfo* scale = gob != nullptr ? gob->scale : nullptr;
  if (dial == nullptr || scale == nullptr) return;
  dial->flags &= ~DIAL_NEW_BANDS;
  dial->sweep = static_cast<int32_t>(dial->scale_start > dial->scale_end
                                         ? dial->scale_start - dial->scale_end
                                         : dial->scale_end - dial->scale_start);
  dial->band_width = static_cast<int16_t>(dial->arc.radius.x / 10);
  dial->band_width = static_cast<int16_t>(std::clamp<int>(dial->band_width, 4, 12));
  gauge::CopyBandColours(dial->band_colours, scale->band_colours);
  gauge::ClearBands(scale);
  if (!(scale->range > 0)) return;
  const double smaller = std::min(scale->low, scale->high);
  const double larger = std::max(scale->low, scale->high);
  const uint32_t start = dial->scale_start, end = dial->scale_end;
  const uint32_t larger_angle = dial->direction >= 0 ? start : end;
  gauge::WalkBands(smaller, larger, scale->limits, scale->band_colours, false,
                   [&](const gauge::BandSpan& span) {
                     const uint32_t from = NeedleAngle(dial, scale, span.from);
                     const uint32_t to = span.reaches_top ? larger_angle
                                                          : NeedleAngle(dial, scale, span.to);
                     PhPoint_t* points = nullptr;
                     const int count = DvlCreateSegmentArray(from, to, dial->arc.radius.x,
                                                             dial->band_width, &points);
                     scale->band_polygons[span.band] = points;
                     scale->band_count[span.band] = static_cast<uint16_t>(count);
                     scale->band_present[span.band] = count > 0;
                   });
}

void DvlDrawDialSegments(Gob* gob, int band) {
  GobDialData* dial = GobDial(gob);
  SegmentedScaleInfo* scale = gob != nullptr ? gob->scale : nullptr;
  if (dial == nullptr || scale == nullptr) return;
  if (dial->flags & DIAL_NO_BANDS) {
    dial->band_width = 0;
    if (dial->centre_colour != -1) {
      PgSetStrokeColor(Colour(dial->centre_colour));
      PgSetStrokeWidth(1);
      PgSetFillColor(Pg_TRANSPARENT);
      PgDrawArc(&dial->arc.centre, &dial->arc.radius,
                static_cast<unsigned>(dial->arc.start_angle),
                static_cast<unsigned>(dial->arc.end_angle), Pg_DRAW_STROKE | Pg_ARC);
    }
    return;
  }
  if (dial->flags & DIAL_NEW_BANDS) DvlCreateDialSegments(gob);
  PgSetStrokeWidth(1);
  for (int b = 0; b < 5; ++b) {
    if (band >= 0 && band <= 4 && b != band) continue;
    if (!scale->band_present[b] || scale->band_polygons[b] == nullptr) continue;
    const int32_t colour = scale->band_colours[b];
    PgSetFillColor(Colour(colour));
    PgSetStrokeColor(Colour((dial->flags & DIAL_BANDS_NO_BORDER) ? colour
                                                                  : dial->band_border_colour));
    PgDrawPolygon(scale->band_polygons[b], scale->band_count[b], &dial->arc.centre,
                  Pg_DRAW_FILL_STROKE | Pg_CLOSED);
  }
}

void DvlCreateDialTickInfo(Gob* gob) {
  GobDialData* dial = GobDial(gob);
  SegmentedScaleInfo* scale = gob != nullptr ? gob->scale : nullptr;
  if (dial == nullptr || scale == nullptr) return;
  dial->flags &= ~DIAL_NEW_TICKS;
  DvlFitGaugeIntervals(dial);
  const int ticks = dial->major * dial->minor;
  gauge::ClearTicks(scale);
  scale->tick_count = ticks;
  scale->major_count = static_cast<uint16_t>(dial->major);
  scale->ticks = static_cast<ScaleTick*>(gauge::ZeroedArray(ticks + 1, sizeof(ScaleTick)));
  scale->labels = static_cast<ScaleLabel*>(gauge::ZeroedArray(dial->major + 1, sizeof(ScaleLabel)));
  scale->label_positions =
      static_cast<PhPoint_t*>(gauge::ZeroedArray(dial->major + 1, sizeof(PhPoint_t)));
  const PhPoint_t centre = dial->arc.centre;
  const int radius = dial->arc.radius.x;
  const bool outside = dial->flags & DIAL_TICKS_OUTSIDE;
  const int r0 = outside ? radius : radius - dial->band_width;
  const int h = dial->line_height, cw = dial->char_width;

  scale->multiplier[0] = '\0';
  if (MultiplierShown(dial)) {
    snprintf(scale->multiplier, sizeof scale->multiplier, "x%.0f", std::pow(10.0, dial->power));
    int y;
    if (dial->scale_end <= 0xC000 && dial->scale_start > 0x3FFF) {
      y = centre.y - 2 * h;
    } else {
      uint32_t g = dial->scale_start;
      if (dial->scale_end >= 0xC001 && dial->scale_end <= 0xFFFF && g > 0xBFFF) g = 0;
      y = g > 0x4000 ? centre.y - 3 * h : centre.y + 2 * h;
    }
    scale->multiplier_pos = PhPoint_t{centre.x, S16(y)};
  }

  const double divisor = std::pow(10.0, dial->power);
  const int label_width = static_cast<int>(std::clamp<int64_t>(
      int64_t{dial->label_width} - dial->power, 0, sizeof(ScaleLabel::text) - 1));
  const int step = TickStep(dial);
  // More ticks than the sweep has angle units put several at one angle: the ends of each angle
  // and length are worked out once.
  uint32_t last_angle = 0;
  int last_length = 0;
  bool any = false;
  PhPoint_t p1{}, p2{};
  for (int k = 0; k <= ticks; k += step) {
    if (!TickShown(dial, k)) continue;
    const uint32_t angle = dial->scale_end - static_cast<uint32_t>(k * (dial->sweep / ticks));
    const int length = k % dial->minor == 0 ? dial->tick_length : dial->tick_length / 2;
    if (!any || angle != last_angle || length != last_length) {
      const double radians = angle * kTwoPi / 65536.0;
      if (!any || angle != last_angle) p1 = AtAngle(centre, radians, r0);
      p2 = AtAngle(centre, radians, outside ? r0 + length : r0 - length);
      last_angle = angle, last_length = length, any = true;
    }
    scale->ticks[k] = ScaleTick{p1.x, p1.y, p2.x, p2.y};
    if (!LabelShown(dial, k, ticks)) continue;
    const int j = k / dial->minor;
    const double value = (scale->low + scale->range / ticks * k * dial->direction) / divisor;
    gauge::FormatLabel(scale->labels[j].text, sizeof scale->labels[j].text, label_width,
                       dial->decimals, value, false);
    const int n = static_cast<int>(strlen(scale->labels[j].text));
    scale->label_positions[j] = LabelPosition(scale->ticks[k], static_cast<int>(angle / kUnitsPerDegree),
                                              n, cw, h, outside);
  }
}

void DvlDrawDialTickMarks(Gob* gob) {
  GobDialData* dial = GobDial(gob);
  SegmentedScaleInfo* scale = gob != nullptr ? gob->scale : nullptr;
  if (dial == nullptr || scale == nullptr) return;
  PgSetFont(dial->font);
  if (dial->flags & DIAL_NEW_TICKS) {
    DrawLabels(dial, scale, Colour(MimicBackgroundColor));
    DvlCreateDialTickInfo(gob);
  }
  if (MultiplierShown(dial) && scale->multiplier[0] != '\0') {
    PgSetTextColor(Colour(dial->label_colour));
    PgDrawText(scale->multiplier, -1, &scale->multiplier_pos, Pg_TEXT_CENTER);
  }
  if (scale->ticks == nullptr) return;
  PgSetStrokeWidth(1);
  const int step = TickStep(dial);
  const ScaleTick* last = nullptr;
  int32_t last_colour = 0;
  for (int k = 0; k <= scale->tick_count; k += step) {
    if (!TickShown(dial, k)) continue;
    const ScaleTick& t = scale->ticks[k];
    const int32_t colour = k % dial->minor == 0 ? dial->major_tick_colour : dial->minor_tick_colour;
    // A tick on the very line drawn just before it, in its colour, is not drawn again.
    if (last != nullptr && colour == last_colour && memcmp(last, &t, sizeof t) == 0) continue;
    PgSetStrokeColor(Colour(colour));
    PgDrawILine(t.x1, t.y1, t.x2, t.y2);
    last = &t, last_colour = colour;
  }
  DrawLabels(dial, scale, Colour(dial->label_colour));
}

void DvlEraseDialValue(Gob* gob) {
  GobDialData* dial = GobDial(gob);
  SegmentedScaleInfo* scale = gob != nullptr ? gob->scale : nullptr;
  if (dial == nullptr || scale == nullptr || !(scale->state & SCALE_NEEDLE_DRAWN)) return;
  DrawNeedle(dial, scale, Colour(MimicBackgroundColor));
  scale->state &= ~SCALE_NEEDLE_DRAWN;
}

void DvlChangeDialValue(Gob* gob) {
  GobDialData* dial = GobDial(gob);
  SegmentedScaleInfo* scale = gob != nullptr ? gob->scale : nullptr;
  if (dial == nullptr || scale == nullptr) return;
  const double v = DvlAltUnitsValue(dial->value, dial->units_index);
  if (v != scale->last_value || (dial->flags & DIAL_NEW_NEEDLE)) {
    const uint32_t angle = NeedleAngle(dial, scale, v);
    const double radians = NeedleRadians(angle);
    const PhPoint_t centre = dial->arc.centre;
    scale->needle.base = centre;
    scale->needle.tip = AtAngle(centre, radians, dial->needle_length);
    scale->last_value = v;
    const int w = dial->needle_width;
    const PhPoint_t base = AtAngle(centre, radians, 3.0 * w);
    const double quarter = 90 * kRadiansPerDegree;
    scale->wedge[0] = AtAngle(base, radians + quarter, w);
    scale->wedge[1] = scale->needle.tip;
    scale->wedge[2] = AtAngle(base, radians - quarter, w);
    scale->wedge[3] = scale->wedge[2];
    dial->needle_rect = NeedleBox(centre, scale->needle.tip, w);
  }
  if (scale->state & SCALE_VALUE_HIDDEN) return;
  DrawNeedle(dial, scale, Colour(dial->needle_colour));
  scale->state |= SCALE_NEEDLE_DRAWN;
}

const PhRect_t* DvlCalcPointerExtent(Gob* gob, double value) {
  static PhRect_t rect;
  GobDialData* dial = GobDial(gob);
  SegmentedScaleInfo* scale = gob != nullptr ? gob->scale : nullptr;
  if (dial == nullptr || scale == nullptr) {
    rect = PhRect_t{};
    return &rect;
  }
  const double v = DvlAltUnitsValue(value, dial->units_index);
  if (v == scale->last_value) {
    rect = dial->needle_rect;
    return &rect;
  }
  const PhPoint_t tip =
      AtAngle(dial->arc.centre, NeedleRadians(NeedleAngle(dial, scale, v)), dial->needle_length);
  rect = NeedleBox(dial->arc.centre, tip, dial->needle_width);
  return &rect;
}

int DvlDrawDial(Gob* gob) {
  GobDialData* dial = GobDial(gob);
  if (dial == nullptr || gob->scale == nullptr) return 0;
  DvlInitialiseDial(dial);
  gob->flags |= GOB_DRAWN;
  if (dial->flags & (DIAL_NEW_BANDS | DIAL_NEW_TICKS)) {
    if (!SettleScale(gob)) return 0;
  } else if (dial->scale_end < dial->scale_start) {
    return 0;
  }
  DvlEraseDialValue(gob);
  // The scale is built anew where it changed (the old labels painted over first), then drawn
  // as the dial's still picture; the needle moves over it.
  if (dial->flags & DIAL_NO_BANDS)
    dial->band_width = 0;
  else if (dial->flags & DIAL_NEW_BANDS)
    DvlCreateDialSegments(gob);
  if (dial->flags & DIAL_NEW_TICKS) {
    PgSetFont(dial->font);
    DrawLabels(dial, gob->scale, Colour(MimicBackgroundColor));
    DvlCreateDialTickInfo(gob);
  }
  still::Draw(gob, StillKey(gob), [gob] { return StillArea(gob); }, [gob] {
    DvlDrawDialSegments(gob, 5);
    DvlDrawDialTickMarks(gob);
  });
  DvlChangeDialValue(gob);
  if (dial->scale_end > 0xBFFF || dial->scale_start <= 0x8000) {
    const int r = 3 * dial->needle_width;
    const PhPoint_t radii{S16(r), S16(r)};
    PgSetFillColor(Colour(dial->centre_colour));
    PgSetStrokeColor(Colour(dial->centre_colour));
    PgSetStrokeWidth(1);
    PgDrawEllipse(&dial->arc.centre, &radii, Pg_DRAW_FILL_STROKE);
  }
  return 1;
}
