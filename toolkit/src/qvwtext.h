// Texts crossing between the toolkit's data (CP866) and the widgets (UTF-8).
#pragma once

#include <string>

struct PtWidget;

// CP866 text as the widgets show it (UTF-8); "" for NULL.
std::string qv_widget_text(const char* cp866);
// A widget's UTF-8 text as data (CP866); "" for NULL.
std::string qv_data_text(const char* utf8);
// Sets a string resource of the widget to a CP866 text, converted.
void qv_set_widget_text(struct PtWidget* widget, long resource, const char* cp866);
