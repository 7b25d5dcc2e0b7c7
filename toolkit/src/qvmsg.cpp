// Numbered texts and the out-of-memory end.
#include "toolkit/qvmsg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "client/msgtext.h"
#include "toolkit/qvinit.h"
#include "toolkit/src/qvtext_source.h"

// Fetches message texts by number, fills in their arguments and keeps the latest error for
// display. QvSetErrMsg writes the error to the shared PW_err_msg and remembers a UTF-8 twin, which
// QvErrMsgUtf8 returns and QvConsoleMsg prints. Each new error replaces the one before it.
char PW_err_msg[512];
char MsgTxtBuf[129];

// The maxlen limit excludes the terminator, so buffer needs maxlen + 1 bytes, or 129 when maxlen
// is out of range. A number without text yields, for example, "Msg#25018" and leaves attribute
// unset.
char* Qvmsgtxt(int number, char* buffer, int* attribute, int maxlen) {
  if (maxlen <= 0 || maxlen > 128) maxlen = 128;
  char* dst = buffer ? buffer : MsgTxtBuf;
  int attr = 0;
  const char* text = qv_fetch_numbered_text(number, &attr);
  if (text && *text) {
    size_t n = strnlen(text, static_cast<size_t>(maxlen));
    memcpy(dst, text, n);
    dst[n] = '\0';
    if (attribute) *attribute = attr;
  } else {
    snprintf(dst, static_cast<size_t>(maxlen) + 1, "Msg#%d", number);
  }
  return dst;
}

void Qvmemfail(const char* function_name) {
  char text[129];
  Qvmsgtxt(25004, text, nullptr, 128);
  snprintf(PW_err_msg, sizeof PW_err_msg, "%s %s: %s", PW_exec_name,
           function_name ? function_name : "", text);
  // Running out of memory is a failure: the status tells the starter so.
  exit(1);
}

namespace {

// Appends src to dst (size bytes in all) as far as it fits.
void append(char* dst, size_t size, size_t& len, const char* src) {
  while (*src && len + 1 < size) dst[len++] = *src++;
  dst[len] = '\0';
}

}  // namespace

char* QvFormatText(char* dst, int size, const char* text, const char* arg1, const char* arg2,
                   const char* arg3, const char* arg4) {
  if (!dst || size <= 0) return dst;
  // The whole text is formed before dst is touched, so an argument may itself point into dst.
  const std::string text_out = MsgWithArgs(text, {arg1, arg2, arg3, arg4});
  size_t len = 0;
  dst[0] = '\0';
  append(dst, static_cast<size_t>(size), len, text_out.c_str());
  return dst;
}

// Only the text is converted from code page 866; the arguments must already be UTF-8.
std::string QvFormatUtf8(const char* text, const char* arg1, const char* arg2, const char* arg3,
                         const char* arg4) {
  const std::string format = Cp866ToUtf8(text);
  size_t room = format.size() + 1;
  for (const char* arg : {arg1, arg2, arg3, arg4})
    if (arg) room += strlen(arg) + 1;
  std::string out(room, '\0');
  QvFormatText(out.data(), static_cast<int>(out.size()), format.c_str(), arg1, arg2, arg3, arg4);
  // Drops the unused zero bytes, so that size() matches the text.
  out.resize(strlen(out.c_str()));
  return out;
}

char* QvFormatMsg(char* dst, int size, int number, const char* arg1, const char* arg2,
                  const char* arg3, const char* arg4) {
  if (!dst || size <= 0) return dst;
  char text[129];
  Qvmsgtxt(number, text, nullptr, 128);
  return QvFormatText(dst, size, text, arg1, arg2, arg3, arg4);
}

namespace {
// PW_err_msg as QvSetErrMsg wrote it, and the same text formed in UTF-8.
std::string g_err_written, g_err_utf8;
}  // namespace

char* QvSetErrMsg(int number, const char* arg1, const char* arg2, const char* arg3,
                  const char* arg4) {
  const char* given[4] = {arg1, arg2, arg3, arg4};
  // Holds the converted arguments while the pointers from arg() are in use; a null argument stays
  // null instead of becoming empty.
  std::string utf8[4];
  for (int i = 0; i < 4; ++i)
    if (given[i]) utf8[i] = PathToUtf8(given[i]);
  auto arg = [&](int i) { return given[i] ? utf8[i].c_str() : nullptr; };
  char text[129];
  Qvmsgtxt(number, text, nullptr, 128);
  g_err_utf8 = QvFormatUtf8(text, arg(0), arg(1), arg(2), arg(3));
  QvFormatText(PW_err_msg, sizeof PW_err_msg, text, arg1, arg2, arg3, arg4);
  // Copied back from the buffer, so that a text cut to its size still compares equal later.
  g_err_written = PW_err_msg;
  return PW_err_msg;
}

std::string QvErrMsgUtf8() {
  // Other code, such as Qvvalid_mask, writes PW_err_msg directly. The twin then no longer belongs
  // to it, and the buffer itself is converted.
  if (!g_err_written.empty() && g_err_written == PW_err_msg) return g_err_utf8;
  return TextToUtf8(PW_err_msg);
}

void QvConsoleMsg(const char* program) {
  const std::string text = ConsoleText(QvErrMsgUtf8().c_str());
  if (program && *program)
    printf("%s: %s\n", ConsoleText(program).c_str(), text.c_str());
  else
    printf("%s\n", text.c_str());
  fflush(stdout);
}
