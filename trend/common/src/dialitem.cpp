// The item of a dialog-list file that a text typed or chosen in a list box names.
#include "trend/common/dialitem.h"

#include <string>

#include "client/codepage.h"
#include "toolkit/dial.h"
#include "toolkit/qvmsg.h"

int dial_item_named(const char* path, const char* utf8, int* number) {
  if (!utf8) utf8 = "";
  std::string typed;
  const TypedTextResult converted = TypedTextToCp866(utf8, 255, &typed);
  if (converted == kTypedTextTaken && !typed.empty()) {
    int found = 0;
    const int items = get_dial_item_tag(path, typed.c_str(), &found, 'n', 0);
    if (items < 0) return -1;
    if (items > 0) {
      *number = found;
      return 1;
    }
  }
  if (converted == kTypedTextNoCode)
    QvSetErrMsg(29580);
  else
    QvSetErrMsg(26147, *utf8 ? Utf8ToCp866(utf8).c_str() : "\"\"");
  return 0;
}
