// The launcher's text file, its error box and its question box.
#include "admin/Dovrel/dovrelmsgs.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/paths.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvmsg.h"

namespace {

int Missing(int number, char* buffer, int size, int result) {
  if (buffer && size > 0) snprintf(buffer, static_cast<size_t>(size), "Error: %d", number);
  return result;
}

// Cuts trailing blanks, tabs, line ends and carriage returns.
void CutTrailing(char* line) {
  size_t n = strlen(line);
  while (n > 0 && strchr(" \t\r\n", line[n - 1])) line[--n] = '\0';
}

}  // namespace

int GetDovrelStartMsg(int number, char* buffer, int size) {
  // Whole under a root of any length: cut, it would name another file.
  const std::string path = std::string(RootPath()) + "/Dial/" +
                           (GszAppName && *GszAppName ? GszAppName : "Dovrel") + "/" +
                           kDovrelMsgsFile;
  FILE* file = fopen(path.c_str(), "r");
  if (!file) return Missing(number, buffer, size, -1);
  char line[256];
  int result = -2;
  while (fgets(line, sizeof line, file)) {
    const size_t n = strlen(line);
    if (n == sizeof line - 1 && line[n - 1] != '\n') {
      // A line longer than it is read: its rest is no line of its own (a long comment whose
      // rest began with a number would give that number's text).
      for (int c; (c = fgetc(file)) != EOF && c != '\n';) {
      }
    }
    if (!isdigit(static_cast<unsigned char>(line[0]))) continue;
    CutTrailing(line);
    char* comma = strchr(line, ',');
    if (!comma) continue;
    *comma = '\0';
    if (atoi(line) != number) continue;
    if (comma[1] == '\0') {
      result = -3;
    } else {
      result = 0;
      // A text longer than the buffer is cut there.
      if (buffer && size > 0) cp866_to_unc(comma + 1, buffer, size);
    }
    break;
  }
  fclose(file);
  if (result != 0) return Missing(number, buffer, size, result);
  return 0;
}

int PutErrorMsg(int number, const char* text) {
  char title[65];
  if (GetDovrelStartMsg(3, title, sizeof title) != 0) snprintf(title, sizeof title, "ERROR");
  char body[513];
  if (!text) {
    GetDovrelStartMsg(number, body, sizeof body);
    text = body;
  }
  PtAskQuestion(nullptr, title, text, nullptr, nullptr, nullptr, nullptr, 1);
  return 0;
}

int Dvl_DispQuestByNum(int number, const char* title, int button1, int button2, int button3,
                       const char* font) {
  char text[257];
  if (GetDovrelStartMsg(number, text, sizeof text) != 0) return -1;
  const int numbers[3] = {button1, button2, button3};
  char labels[3][33];
  const char* buttons[3] = {nullptr, nullptr, nullptr};
  for (int i = 0; i < 3; ++i)
    if (numbers[i] != 0 && GetDovrelStartMsg(numbers[i], labels[i], sizeof labels[i]) == 0)
      buttons[i] = labels[i];
  if (!button1 && !button2 && !button3) buttons[0] = "&OK";
  return PtAskQuestion(nullptr, title, text, font, buttons[0], buttons[1], buttons[2], 1);
}

char* DovrelFormatMsg(char* out, int size, int number, const char* fallback, const char* arg1,
                      const char* arg2, const char* arg3) {
  char format[512];
  if (GetDovrelStartMsg(number, format, sizeof format) != 0 && fallback)
    snprintf(format, sizeof format, "%s", fallback);
  return QvFormatText(out, size, format, arg1, arg2, arg3);
}
