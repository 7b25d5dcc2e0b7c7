// Helpers shared by the suite library's sources.
#pragma once

#include <string>

#include "platform/gui/widgets.h"

namespace dvl {

// A CP866 text (messages, server texts) as the UTF-8 the widgets show.
std::string Utf8Of(const char* cp866);

// The text of a numbered message as UTF-8 ("" when none can be had); its colour attribute into
// *attribute when asked.
std::string MessageUtf8(int number, int* attribute = nullptr);

// A button's label (UTF-8): the text without its first "&", the character after it as the
// accelerator, and a hotkey for its lower-case letter in the enclosing window.
void SetButtonText(PtWidget_t* widget, const std::string& text);

}  // namespace dvl
