#include "client/msgstore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "client/DatabaseMsgHeader.h"
#include "client/codepage.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "platform/files/files.h"

namespace {

struct MsgEntry {
  int32_t attribute = 0;
  std::string text;  // as read (line end included) until trimmed by its first lookup
};

// GspMsgList: the texts in ascending order of number; numbers are unique.
std::map<int32_t, MsgEntry> GspMsgList;
std::string g_custom_file;  // the custom file of the last load

[[noreturn]] void OutOfMemory() {
  printf("MsgMgr:Unable to allocate memory for messages\n");
  fflush(stdout);
  exit(-1);
}

// Every backslash-n that does not follow another backslash becomes a line break.
std::string UnescapeLineBreaks(const char* s, size_t n) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (s[i] == '\\' && i + 1 < n && s[i + 1] == 'n' && (i == 0 || s[i - 1] != '\\')) {
      out += '\n';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// One line of a message file; false for lines that are skipped.
bool ParseMsgLine(const char* line, int32_t* number, int32_t* attribute, std::string* text) {
  if (line[0] == ' ' || line[0] == '#' || strlen(line) <= 5) return false;
  const char* first = strchr(line, ',');
  if (!first) return false;
  const char* second = strchr(first + 1, ',');
  if (!second) return false;
  char* end = nullptr;
  errno = 0;
  long n = strtol(line, &end, 10);
  // A number field that is not a number would otherwise read as text 0.
  if (end == line || errno || n < INT32_MIN || n > INT32_MAX) return false;
  *number = static_cast<int32_t>(n);
  *attribute = static_cast<int32_t>(strtoul(first + 1, nullptr, 16));
  const char* start = second + 1;
  const char* third = strchr(start, ',');
  size_t length = third ? static_cast<size_t>(third - start) : strlen(start);
  *text = UnescapeLineBreaks(start, length);
  return true;
}

// Throws std::bad_alloc when memory runs out.
void StoreText(int32_t number, int32_t attribute, std::string text) {
  MsgEntry& e = GspMsgList[number];
  e.attribute = attribute;
  e.text = std::move(text);
}

std::string DirFile(const char* dir, const char* name) {
  std::string path = dir;
  path += '/';
  path += name;
  return path;
}

// A text as the file writes it: the line end it was read with dropped, breaks as "\n".
std::string EscapeForFile(const std::string& text) {
  size_t n = text.size();
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) --n;
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '\n')
      out += "\\n";
    else
      out += text[i];
  }
  return out;
}

// Header checks shared by the handlers: the data part lies inside the receive buffer and holds
// at least need bytes.
bool DataPart(uint8_t* msg, int need, uint8_t** data, int* length) {
  const int header = DbMsgHeaderSize(msg);
  const int data_length = DbMsgDataLength(msg);
  if (header < static_cast<int>(DBMSG_HEADER_SIZE) ||
      static_cast<size_t>(header) + data_length > ZARN_MAX_MESSAGE || data_length < need)
    return false;
  *data = msg + header;
  *length = data_length;
  return true;
}

int Reply(uint8_t* msg, int status, int data_length) {
  DbMsgSetDataLength(msg, data_length);
  DbMsgSetStatus(msg, status);
  return status;
}

// Writes the record of an entry as the reply's data part; the text is cut to the record's 128.
int ReplyRecord(uint8_t* msg, int32_t number, const MsgEntry& e) {
  MsgTextRecord record;
  record.number = number;
  record.attribute = e.attribute;
  const size_t n = e.text.size() < static_cast<size_t>(kMsgTextMaxChars) ? e.text.size()
                                                                          : kMsgTextMaxChars;
  std::memcpy(record.text, e.text.data(), n);
  record.text[n] = '\0';
  record.length = static_cast<int32_t>(strlen(record.text));
  // The request's header size places the record: it must fit the buffer behind it.
  if (static_cast<size_t>(DbMsgHeaderSize(msg)) + MsgTextDataLength(record.length) > ZARN_MAX_MESSAGE)
    return Reply(msg, 0, 0);
  const int size = EncodeMsgTextRecord(record, msg + DbMsgHeaderSize(msg));
  return Reply(msg, 1, size);
}

// Every line of an open message file into the store. Throws std::bad_alloc.
void ReadMsgLines(FILE* f) {
  char line[kMsgFileLineMax + 1];
  while (fgets(line, sizeof line, f)) {
    size_t n = strlen(line);
    if (n == static_cast<size_t>(kMsgFileLineMax) && line[n - 1] != '\n') {
      // Too long for a message line: the rest must not be read as a line of its own.
      int c;
      while ((c = fgetc(f)) != EOF && c != '\n') {
      }
    }
    int32_t number = 0, attribute = 0;
    std::string text;
    if (!ParseMsgLine(line, &number, &attribute, &text)) continue;
    if (GspMsgList.count(number)) continue;  // the first definition wins
    StoreText(number, attribute, std::move(text));
  }
}

}  // namespace

void LoadMsgs(const char* path) {
  FILE* f = fopen(path, "r");
  if (!f) {
    printf("MsgMgr: Unable to open message file %s\n", path);
    fflush(stdout);
    return;
  }
  try {
    ReadMsgLines(f);
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
  fclose(f);
}

void LoadAllMsgFiles() {
  LoadMsgs(DirFile(DefaultPath(), "SrvrMessages").c_str());
  LoadMsgs(DirFile(DefaultPath(), "GUIMessages").c_str());

  const char* system_dir = SystemDataPath();
  if (access(system_dir, X_OK) != 0 && mkdir(system_dir, 0777) != 0) {
    printf("MsgMgr:Unable to create SYSTEM directory %s\n", system_dir);
    fflush(stdout);
  }
  char numbered[4096];
  snprintf(numbered, sizeof numbered, "%s/%s.%d", system_dir, "Messages", 0);
  const std::string plain = DirFile(system_dir, "Messages");
  if (access(numbered, R_OK) == 0) {
    g_custom_file = numbered;
  } else {
    g_custom_file = plain;
    if (access(plain.c_str(), R_OK) != 0) {
      printf("MsgMgr:Unable to access CUSTOM message file, %s\n", plain.c_str());
      fflush(stdout);
    }
  }
  LoadMsgs(g_custom_file.c_str());
}

const char* InstalledMsg(int number, int* attribute) {
  static std::string loaded;  // the default directory read
  if (loaded != DefaultPath()) {
    loaded = DefaultPath();
    const char* system_dir = SystemDataPath();
    const std::string numbered = DirFile(system_dir, "Messages.0");
    const std::string files[] = {DirFile(DefaultPath(), "SrvrMessages"),
                                 DirFile(DefaultPath(), "GUIMessages"),
                                 access(numbered.c_str(), R_OK) == 0
                                     ? numbered
                                     : DirFile(system_dir, "Messages")};
    // Quietly: a file that is not there is no fault of the program asking.
    for (const std::string& file : files)
      if (access(file.c_str(), R_OK) == 0) LoadMsgs(file.c_str());
  }
  return OGetMsg(number, attribute);
}

const char* CustomMsgFile() {
  if (g_custom_file.empty()) {
    const char* system_dir = SystemDataPath();
    const std::string numbered = DirFile(system_dir, "Messages.0");
    g_custom_file = access(numbered.c_str(), R_OK) == 0 ? numbered : DirFile(system_dir, "Messages");
  }
  return g_custom_file.c_str();
}

int SaveMsgs(const char* path, int lowest, int highest) {
  // Written aside and renamed, so a failed save never leaves half a file.
  std::string content;
  for (auto it = GspMsgList.lower_bound(lowest); it != GspMsgList.end() && it->first <= highest;
       ++it) {
    char head[32];
    snprintf(head, sizeof head, "%d,%08X,", it->first,
             static_cast<unsigned>(it->second.attribute));
    content += head;
    content += EscapeForFile(it->second.text).c_str();  // as printed: up to a NUL
    content += '\n';
  }
  if (WriteFileAtomic(path, content.data(), content.size(), 0644) != 0) {
    printf("MsgMgr: Unable to open message file %s\n", path);
    fflush(stdout);
    return 0;
  }
  return 1;
}

char* OGetMsg(int number, int* attribute) {
  if (number == 0) return nullptr;
  auto it = GspMsgList.find(number);
  if (it == GspMsgList.end()) return nullptr;
  std::string& text = it->second.text;
  text.resize(strlen(StringTrim(text.data())));
  if (attribute) *attribute = it->second.attribute;
  return text.data();
}

int MMGetMsg(uint8_t* msg) {
  uint8_t* data;
  int length;
  if (!DataPart(msg, 4, &data, &length)) return Reply(msg, 0, 0);
  const int32_t number = DbGetI32(data, kMsgTextNumberOffset);
  auto it = GspMsgList.find(number);
  if (number == 0 || it == GspMsgList.end()) return Reply(msg, 0, 0);
  return ReplyRecord(msg, number, it->second);
}

int MMGetNextMsg(uint8_t* msg) {
  uint8_t* data;
  int length;
  if (!DataPart(msg, 4, &data, &length)) return Reply(msg, 0, 0);
  const int32_t number = DbGetI32(data, kMsgTextNumberOffset);
  auto it = GspMsgList.upper_bound(number);
  if (it == GspMsgList.end() || it->first > kMsgLastStorable) return Reply(msg, 0, 0);
  return ReplyRecord(msg, it->first, it->second);
}

int MMPutMsg(uint8_t* msg) {
  uint8_t* data;
  int length;
  MsgTextRecord record;
  if (!DataPart(msg, kMsgTextTextOffset, &data, &length) ||
      !DecodeMsgTextRecord(data, length, &record))
    return Reply(msg, 0, 0);
  // A comma would end the text when the file is read again; number 0 is never looked up.
  if (record.number <= 0 || strchr(record.text, ',')) return Reply(msg, 0, 0);
  try {
    StoreText(record.number, record.attribute, std::string(record.text, record.length));
  } catch (const std::bad_alloc&) {
    return Reply(msg, 0, 0);
  }
  return Reply(msg, 1, 0);
}

int MMDeleteMsg(uint8_t* msg) {
  uint8_t* data;
  int length;
  if (!DataPart(msg, 4, &data, &length)) return Reply(msg, 0, 0);
  const int32_t number = DbGetI32(data, kMsgTextNumberOffset);
  return Reply(msg, GspMsgList.erase(number) ? 1 : 0, 0);
}

int MMLoadMsgs(uint8_t* msg) {
  uint8_t* data;
  int length;
  if (DataPart(msg, 4, &data, &length) && DbGetI32(data, 0) != 0) {
    MsgStoreClear();
    LoadAllMsgFiles();
  }
  return Reply(msg, 1, 0);
}

int MMSaveGUIMsgs(uint8_t* msg) {
  return Reply(msg, SaveMsgs(CustomMsgFile(), 0, kMsgLastStorable), 0);
}

void MsgStoreClear() {
  GspMsgList.clear();
  g_custom_file.clear();
}

int MsgStoreCount() { return static_cast<int>(GspMsgList.size()); }
