// Helpers shared by the page and the track drawing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gui/draw.h"
#include "trend/engine/trend.h"
#include "trendcommon.h"

namespace trend_detail {

PhRect_t rect_of(const PhArea_t& area);
// A damage rectangle that limits drawing (height not 0).
bool partial(const PhRect_t* clip);
void use_font(uint16_t font);
int font_height(uint16_t font);
int font_width(uint16_t font);
// True when black text reads better than white on colour (0x00RRGGBB).
bool light_colour(PgColor_t colour);
// Solid one-pixel stroke in colour.
void solid_stroke(PgColor_t colour);
// The field's value (NULL: its current value) as text into out of size bytes (cut to it), with
// its state colour (-1: none).
char* field_value_text(char* out, size_t size, QvField* field, const void* value,
                       int32_t* colour);

// The end points of a fitted line as last drawn (x1, y1, x2, y2), kept in its run-time bytes.
inline int16_t* last_drawn(FittedLine& line) { return reinterpret_cast<int16_t*>(line.reserved10); }

}  // namespace trend_detail
