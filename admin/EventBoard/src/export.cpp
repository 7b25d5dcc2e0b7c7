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
#include "suite/dvlapp.h"
#include "toolkit/qvmsg.h"

namespace {

constexpr int kTextTooMany = 29358, kTextNoDirectory = 29359, kTextNoFile = 29360;
constexpr int kTextWritten = 29361, kTextInterrupted = 29363;

// A message box of a numbered text filled with up to two paths or names (as the system holds
// them, which may be UTF-8), and the reason (CP866) after it when one is given; texts are never
// formats. Each piece is turned into UTF-8 on its own.
void Box(int number, const char* a, const char* b = nullptr, const std::string& reason = "") {
  const std::string first = PieceToUtf8(a), second = PieceToUtf8(b);
  std::string shown = QvFormatUtf8(Qvmsgtxt(number, nullptr, nullptr, 0),
                                   a ? first.c_str() : nullptr, b ? second.c_str() : nullptr);
  if (!reason.empty()) shown += ": " + Cp866ToUtf8(reason.c_str());
  PtAskQuestion(nullptr, "EventBoard", shown.c_str(), nullptr, "&OK", nullptr, nullptr, 1);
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
  bool failed = false;
  int failure = 0;  // the reader's status when it failed
  for (bool done = false, first = true; !done; first = false) {
    std::unique_ptr<EventReadRequest, void (*)(void*)> batch(
        ReadDay(GnHour, 0, position, kEventBatch, GnAlarmType), std::free);
    // A day without an event file has no events; any other failed read leaves the export
    // incomplete, and an incomplete export must not pass for the day's events.
    int status = batch ? EventReadStatus(batch.get()) : 0;
    if (status != 1) {
      failed = !(first && status == -1);
      failure = status;
      break;
    }
    int count = EventCount(batch.get());
    if (count <= 0) break;
    for (int i = 0; i < count && !done; ++i) {
      AlarmEventRecord* e = EventReadRecord(batch.get(), i);
      if (EventHour(e->timeStamp) < GnHourS) {
        done = true;
      } else if (total + 1 > kEventListMax) {
        Box(kTextTooMany, "");
        done = true;
      } else {
        ++total;
        const char* line = ConstructAlmMsg(e, GszEvServer);
        // The line's room is padded with blanks; the file gets the text only.
        size_t length = line ? std::strlen(line) : 0;
        while (length > 0 && line[length - 1] == ' ') --length;
        if (length > 0) {
          file.Write(line, length);
          file.Write("\n", 1);
        }
      }
    }
    position = batch->position;
    if (position <= 0) break;  // a position of 0 would read from the end again
  }
  if (failed) {
    file.Abort();
    Box(kTextInterrupted, path.c_str(), nullptr, DvlDayFileReason(failure));
    return 0;
  }
  if (file.Commit() != 0) {
    Box(kTextNoFile, OutputPath, OutputFile);
    return 0;
  }
  Box(kTextWritten, path.c_str());
  return 1;
}
