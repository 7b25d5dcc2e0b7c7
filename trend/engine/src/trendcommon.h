// Helpers shared by the trend record, file and layout sources.
#pragma once

#include <cstddef>

#include "trend/engine/trend.h"

namespace trend_detail {

// A zero-filled record; out of memory ends the program with function in the message.
void* alloc_record(size_t size, const char* function);
// The font list index of a font name, 0 when the list does not hold it.
uint16_t font_index(const char* name);
void free_text_image(MvText& text);
// src (NULL: empty) cut to size - 1 bytes, always terminated.
void copy_text(char* dst, size_t size, const char* src);
// Numbered text number formatted with arg, cut to size - 1 bytes.
void message_text(char* dst, size_t size, int number, const char* arg);
// Frees the 1-based field slot of the current trend (Trnd_ptr); nothing for 0 or out of range.
void free_slot(int slot);
// The font name of a font list index, NULL for an index the list does not hold.
const char* font_name(uint16_t font);

}  // namespace trend_detail
