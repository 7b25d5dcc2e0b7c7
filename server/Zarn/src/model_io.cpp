// The model's links to the request header and the database directory, and the byte images
// of its nodes as the group files hold them.
#include "server/Zarn/src/model_io.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "server/Zarn/model.h"

void WriteRequestStatus(uint8_t* request, int16_t status) {
  std::memcpy(request + 6, &status, sizeof status);
}

void RemoveGroupFile(const char* groupName) {
  const char* conf = std::getenv("CONFPATH");
  std::string path = std::string(conf && *conf ? conf : "/") + "/Database/" + groupName + ".Group";
  ::unlink(path.c_str());
}
