// A text field of a trend's dialogs held to the bytes the trend keeps its text in (UTF-8: a
// Cyrillic letter takes two): it takes no letter past them, so that it shows what is kept.
#pragma once

#include <cstddef>

struct PtWidget;

// size: the bytes of the text's record, its terminating zero included.
void limit_text_bytes(PtWidget* text, size_t size);
