// The toolkit takes its texts from the client library (the message manager, else the server),
// and from the installation's message files while neither gives one: a failure before the
// program has a server reads in words.
#include "toolkit/src/qvtext_source.h"

#include <cstring>

#include "client/msgstore.h"
#include "client/msgtext.h"

const char* qv_fetch_numbered_text(int number, int* attribute) {
  const char* text = GetMsg(number, attribute);
  if (!MsgMissing(text)) return text;
  const char* installed = InstalledMsg(number, attribute);
  return installed && *installed ? installed : text;
}
