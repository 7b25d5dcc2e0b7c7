// The toolkit takes its texts from the client library (the message manager, else the server).
#include "toolkit/src/qvtext_source.h"

#include "client/msgtext.h"

const char* qv_fetch_numbered_text(int number, int* attribute) {
  return GetMsg(number, attribute);
}
