// The file that stands for the units server's shared table.
#include "client/ucformat.h"

#include <cstdio>

#include "platform/ipc/ipc.h"

int uc_table_path(char* buf, size_t size) {
  const char* root = ipc_node_root();
  if (!root) return -1;
  int n = snprintf(buf, size, "%s/dev/shmem%s", root, UC_TABLE_NAME);
  return n < 0 || static_cast<size_t>(n) >= size ? -1 : n;
}
