// EventBoard's export: the day's events under the filters in force, read afresh from the event
// reader newest first, one line each, into a file of the export directory.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "admin/EventBoard/eventboard.h"
#include "client/alevformat.h"
#include "client/codepage.h"
#include "client/histread.h"
#include "client/msgtext.h"
#include "platform/files/files.h"

namespace {

constexpr int kTextTooMany = 29358, kTextNoDirectory = 29359, kTextNoFile = 29360;

// A message box of a numbered text that is a format of up to two texts.
void Box(int number, const char* a, const char* b = "") {
  char text[1400];
  const char* format = GetMsg(number, nullptr);
  std::snprintf(text, sizeof text, format ? format : "%s %s", a, b);
  PtAskQuestion(nullptr, "EventBoard", Cp866ToUtf8(text).c_str(), nullptr, "&OK", nullptr,
                nullptr, 1);
}

}  // namespace

int print_to_file(const char* name) {
  struct stat st;
  if (!OutputPath[0] || stat(OutputPath, &st) != 0 || !S_ISDIR(st.st_mode) ||
      access(OutputPath, X_OK) != 0) {
    Box(kTextNoDirectory, OutputPath);
    return 0;
  }
  if (name) std::snprintf(OutputFile, sizeof OutputFile, "%s", name);
  else std::snprintf(OutputFile, sizeof OutputFile, "%sEV.dat", GszFileName);
  std::string path = std::string(OutputPath) + "/" + OutputFile;
  AtomicFile file(path.c_str());
  if (!file.IsOpen()) {
    Box(kTextNoFile, OutputPath, OutputFile);
    return 0;
  }
  int position = 0, total = 0;
  for (bool done = false; !done;) {
    std::unique_ptr<EventReadRequest, void (*)(void*)> batch(
        ReadDay(GnHour, 0, position, kEventBatch, GnAlarmType), std::free);
    if (!batch || EventReadStatus(batch.get()) != 1 || batch->returned <= 0) break;
    for (int i = 0; i < batch->returned && !done; ++i) {
      AlarmEventRecord* e = EventReadRecord(batch.get(), i);
      if (EventHour(e->timeStamp) < GnHourS) {
        done = true;
      } else if (total + 1 > kEventListMax) {
        Box(kTextTooMany, "");
        done = true;
      } else {
        ++total;
        const char* line = ConstructAlmMsg(e, GszEvServer);
        if (line && *line) {
          file.Write(line, std::strlen(line));
          file.Write("\n", 1);
        }
      }
    }
    position = batch->position;
    if (position <= 0) break;  // a position of 0 would read from the end again
  }
  if (file.Commit() != 0) {
    Box(kTextNoFile, OutputPath, OutputFile);
    return 0;
  }
  return 1;
}
