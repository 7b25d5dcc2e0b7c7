// Conversion of texts between the toolkit's data and its widgets.
#include "toolkit/src/qvwtext.h"

#include <cstring>
#include <vector>

#include "client/codepage.h"
#include "platform/gui/widgets.h"

std::string qv_widget_text(const char* cp866) {
  if (!cp866) return {};
  // Each CP866 byte becomes at most three bytes of UTF-8 (the number sign and the like).
  std::vector<char> out(3 * strlen(cp866) + 1);
  cp866_to_unc(cp866, out.data(), static_cast<int>(out.size()));
  return out.data();
}

std::string qv_data_text(const char* utf8) {
  if (!utf8) return {};
  std::vector<char> out(strlen(utf8) + 1);
  unc_to_cp866(utf8, out.data(), static_cast<int>(out.size()));
  return out.data();
}

void qv_set_widget_text(PtWidget* widget, long resource, const char* cp866) {
  PtSetResource(widget, resource, qv_widget_text(cp866).c_str(), 0);
}
