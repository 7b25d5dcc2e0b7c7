/*
 * Builds the directory paths of the client library on first request and keeps each as a heap
 * string for later calls. Two base directories come from environment variables; the others are a
 * base plus a fixed leaf name, so asking for one also fills its base. An allocation failure ends
 * the process, so callers get no null path.
 */
#include "client/paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "client/src/clientlog.h"

namespace {

// Cached values; owned here for the life of the process (reset only by tests).
char* gConfPath;
char* gRootPath;
char* gHistDataPath;
char* gEventDataPath;
char* gSystemDataPath;
char* gDatabasePath;
char* gDefaultPath;
char* gRunPath;
char* gDialPath;
char* gPictPath;

char* Duplicate(const char* text) {
  char* copy = strdup(text);
  if (!copy) MemoryProblem();
  return copy;
}

// The variable is read only while the cache is empty, so later changes to the environment go
// unseen. Unset and empty both give "/".
const char* FromEnvironment(char*& cache, const char* variable) {
  if (!cache) {
    const char* value = std::getenv(variable);
    cache = Duplicate(value && *value ? value : "/");
  }
  return cache;
}

// <root>/<leaf>, without doubling the separator when the root ends with one ("/" stays "/x").
const char* Below(char*& cache, const char* root, const char* leaf) {
  if (!cache) {
    std::size_t rootLength = std::strlen(root);
    bool slash = rootLength > 0 && root[rootLength - 1] == '/';
    // Room for the separator is counted even when unused: "/" with "History" reserves 10 bytes and
    // fills 9, the terminator included.
    std::size_t size = rootLength + 1 + std::strlen(leaf) + 1;
    cache = static_cast<char*>(std::malloc(size));
    if (!cache) MemoryProblem();
    std::snprintf(cache, size, "%s%s%s", root, slash ? "" : "/", leaf);
  }
  return cache;
}

// Unset or non-numeric text gives 0; the value is read afresh on each call.
int NodeFromEnvironment() {
  const char* value = std::getenv("MVRNODE");
  return value ? std::atoi(value) : 0;
}

void Forget(char*& cache) {
  std::free(cache);
  cache = nullptr;
}

}  // namespace

const char* ConfPath() { return FromEnvironment(gConfPath, "CONFPATH"); }
const char* RootPath() { return FromEnvironment(gRootPath, "MVRPATH"); }
const char* HistDataPath() { return Below(gHistDataPath, ConfPath(), "History"); }
const char* EventDataPath() { return Below(gEventDataPath, ConfPath(), "Events"); }
const char* SystemDataPath() { return Below(gSystemDataPath, ConfPath(), "System"); }
const char* DatabasePath() { return Below(gDatabasePath, ConfPath(), "Database"); }
const char* DefaultPath() { return Below(gDefaultPath, RootPath(), "default"); }
const char* RunPath() { return Below(gRunPath, RootPath(), "bin"); }
const char* DialPath() { return Below(gDialPath, RootPath(), "dial"); }
const char* PictPath() { return Below(gPictPath, RootPath(), "pict"); }

int getnid() { return NodeFromEnvironment(); }
int getnid_TCP() { return NodeFromEnvironment(); }

void MemoryProblem() {
  ZarnLogText(28135);
  std::exit(-1);
}

// Derived paths hold their own copy of the base, so all are dropped together. Pointers returned
// earlier dangle afterwards.
void ZarnPathsReset() {
  for (char** cache : {&gConfPath, &gRootPath, &gHistDataPath, &gEventDataPath, &gSystemDataPath,
                       &gDatabasePath, &gDefaultPath, &gRunPath, &gDialPath, &gPictPath})
    Forget(*cache);
}
