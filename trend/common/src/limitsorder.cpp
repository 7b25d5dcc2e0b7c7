// A fixed scale's limits as a dialog shows them, checked before they are taken.
#include "trend/common/limitsorder.h"

#include <string>

#include "client/numtext.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvtime.h"
#include "trend/common/trendsave.h"

// Reads both fields in one pass, keeping beside each number the text a refusal would quote, so the
// message shows the very values compared. For plain numbers that text is formatted from the value
// read, for times it is the text as typed.
bool fixed_limits_ordered(PtWidget* min, PtWidget* max, bool time, PtWidget* window) {
  if (!min || !max) return true;
  double limit[2] = {};
  std::string told[2];
  PtWidget* field[2] = {min, max};
  for (int i : {0, 1}) {
    if (time) {
      const char* text = PtGetString(field[i], Pt_ARG_TEXT_STRING);
      if (!text || !text[0] || get_double_time(text, &limit[i]) != 1) return true;
      told[i] = text;
    } else {
      limit[i] = PtGetDouble(field[i], Pt_ARG_NUMERIC_VALUE);
      told[i] = NumberToldText(limit[i], -1);
    }
  }
  // Equal limits are refused too: 5 and 5 goes on to the message.
  if (limit[1] > limit[0]) return true;
  QvSetErrMsg(26146, told[1].c_str(), told[0].c_str());
  tell_trend_error(window);
  PtGiveFocus(max, nullptr);
  return false;
}
