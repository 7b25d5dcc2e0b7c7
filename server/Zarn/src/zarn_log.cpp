// Numbered texts and the system error log, as the server uses them.
#include <string>

#include "client/faultlog.h"
#include "client/msgstore.h"
#include "server/Zarn/zarn.h"

std::string FormatMsg(const std::string& text, std::initializer_list<std::string> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '%' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    // Skip flags, width and precision so that "%5d" or "%-12s" take an argument too.
    size_t j = i + 1;
    if (text[j] == '%') {
      out += '%';
      i = j;
      continue;
    }
    while (j < text.size() && std::string("-+ #0123456789.l").find(text[j]) != std::string::npos) ++j;
    if (j < text.size() && std::string("sdiuxX").find(text[j]) != std::string::npos) {
      if (next != args.end()) out += *next++;
      i = j;
      continue;
    }
    out += c;
  }
  return out;
}

std::string ZarnMsgText(int number) {
  const char* text = OGetMsg(number, nullptr);
  return text ? std::string(text) : std::string();
}

void ZarnFaultLog(int number, std::initializer_list<std::string> args, const std::string& suffix) {
  std::string line = FormatMsg(ZarnMsgText(number), args) + suffix;
  FaultLog("Zarn", line.c_str());
}
