// The model's links to the request header and the database directory.
#include "server/Zarn/src/model_io.h"

#include <string>
#include <unistd.h>

#include "client/DatabaseMsgHeader.h"
#include "client/paths.h"

void WriteRequestStatus(uint8_t* request, int16_t status) { DbMsgSetStatus(request, status); }

void RemoveGroupFile(const char* groupName) {
  // Group names follow the name rule (no "/" or "."), so the path stays in the directory.
  std::string path = std::string(DatabasePath()) + "/" + groupName + ".Group";
  ::unlink(path.c_str());
}
