// Units-conversion client.
#include "toolkit/qvunits.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/ByteOrder.h"
#include "platform/ipc/ipc.h"
#include "toolkit/qvmsg.h"

// Keeps one connection to a units-conversion server, maps the server's table read-only and sends
// queries through a single buffer. link_uc_tab() connects, asks for the table's size through
// get_uc_info() and then maps the table; uc_entry() reads whichever table is current. Without a
// connection, get_uc_info() answers from built-in neutral values, so callers need no special case.
// Request and reply share the buffer, so an answer is copied out before the next query overwrites
// it.
UcTabEntry dummy_uc_tab[2] = {
    {{0}, {0}, 0, 0, 1.0, 0.0, 0},
    {{0}, {0}, 0, 0, 1.0, 0.0, 0},
};
int uc_id = -1;
int no_uc_srvr = 1;
const UcTabEntry* uc_tab = dummy_uc_tab;
// The highest valid index, not a count: the two neutral entries give 1.
int uc_max_tab_ndx = 1;
int uc_max_grps = 1;
char* el_buf = nullptr;

namespace {

uint8_t* uc_msg = nullptr;   // the message buffer, UC_BUFFER_SIZE bytes
int uc_tab_fd = -1;
void* uc_map = nullptr;
size_t uc_map_size = 0;

// The limits must change together with the pointer, because uc_entry() checks an index against
// uc_max_tab_ndx alone.
void use_neutral_table() {
  uc_tab = dummy_uc_tab;
  uc_max_tab_ndx = 1;
  uc_max_grps = 1;
}

// PW_err_msg = text number with arg, followed by the system's error text.
void set_sys_error(int number, const char* arg, int err) {
  // The error code arrives as an argument, so nothing QvSetErrMsg() does to errno can alter the
  // text appended below.
  QvSetErrMsg(number, arg);
  size_t len = strlen(PW_err_msg);
  snprintf(PW_err_msg + len, sizeof PW_err_msg - len, ": %s", strerror(err));
}

void put_name(uint8_t* at, const char* name) {
  // Clearing the whole field removes what the last reply left in the buffer and terminates a name
  // of full UC_NAME_MAX length.
  memset(at, 0, UC_NAME_MAX + 1);
  if (name) memcpy(at, name, strnlen(name, UC_NAME_MAX));
}

// Copies a reply text of length n into dst (dst_size bytes, nothing without room), bounded by
// the reply received and by dst, terminated.
void copy_text(char* dst, size_t dst_size, size_t reply_len, uint32_t n) {
  if (!dst || dst_size == 0) return;
  // A reply shorter than its header counts as no text; the plain subtraction would wrap to a huge
  // size.
  size_t avail = reply_len > UC_REPLY_DATA ? reply_len - UC_REPLY_DATA : 0;
  size_t len = n < avail ? n : avail;
  // Leaves room for the terminator: 10 announced bytes, 6 received and a dst of 4 copy 3.
  if (len >= dst_size) len = dst_size - 1;
  memcpy(dst, uc_msg + UC_REPLY_DATA, len);
  dst[len] = '\0';
}

int neutral_answer(unsigned type, const char* unit_a, void* result, size_t result_size) {
  switch (type) {
    case UC_CONV_INDEX:
      if (result) *static_cast<int*>(result) = 0;
      break;
    case UC_TAB_ENTRY:
      if (result) memcpy(result, &dummy_uc_tab[0], sizeof(UcTabEntry));
      break;
    case UC_UNIT_TEXT:
    case UC_UNIT_GROUP:
    case UC_BASE_UNITS:
      // The unit is its own only base unit.
      if (result && result_size)
        snprintf(static_cast<char*>(result), result_size, "%.*s;", static_cast<int>(UC_NAME_MAX),
                 unit_a ? unit_a : "");
      break;
    case UC_TAB_SIZE:
      uc_max_tab_ndx = 1;
      uc_max_grps = 1;
      break;
    case UC_UNIT_INDEX:
      if (result && !(unit_a && *unit_a)) *static_cast<int*>(result) = 0;
      break;
    default:
      break;
  }
  return 1;
}

}  // namespace

const UcTabEntry* uc_entry(int index) {
  // The upper limit is inclusive. The table pointer is null after a link that failed while
  // mapping.
  if (!uc_tab || index < 0 || index > uc_max_tab_ndx) return nullptr;
  return &uc_tab[index];
}

// Returns the connection id, or -1 with the reason in PW_err_msg. A failure after name_open()
// leaves the connection open, so get_uc_info() still asks the server.
int link_uc_tab() {
  if (uc_id >= 0) name_close(uc_id);  // connecting again replaces the connection
  no_uc_srvr = 1;
  uc_id = -1;
  int coid = name_open(UC_SERVER_NAME, 0);
  if (coid < 0) {
    set_sys_error(25023, UC_SERVER_NAME, errno);
    use_neutral_table();
    return -1;
  }
  no_uc_srvr = 0;
  uc_id = coid;
  // Allocated once and kept across reconnections. It must exist before the query below, since
  // get_uc_info() gives the neutral answer while it is null.
  if (!uc_msg) {
    uc_msg = static_cast<uint8_t*>(calloc(UC_BUFFER_SIZE, 1));
    if (!uc_msg) Qvmemfail("link_uc_tab()");
  }
  // No result pointer is needed: this request stores its answer in uc_max_tab_ndx and uc_max_grps,
  // which size the mapping.
  if (get_uc_info(UC_TAB_SIZE, nullptr, nullptr, 0, 0, nullptr) == 0) return -1;
  if (uc_max_tab_ndx < 0) uc_max_tab_ndx = 0;

  // The table of this connection replaces any earlier mapping.
  if (uc_map) munmap(uc_map, uc_map_size);
  if (uc_tab_fd >= 0) close(uc_tab_fd);
  // Cleared before the steps that can fail, so an early return leaves no pointer into the unmapped
  // table.
  uc_map = nullptr;
  uc_tab_fd = -1;
  uc_tab = nullptr;

  char path[512];
  int fd = uc_table_path(path, sizeof path) < 0 ? -1 : open(path, O_RDONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    set_sys_error(25024, "shm_open(RDONLY)", errno);
    return -1;
  }
  // Stored before the checks, so that after an early return the next link or reset still closes
  // it.
  uc_tab_fd = fd;
  // The last index plus one gives the entries: index 9 means 10 of them.
  size_t size = (static_cast<size_t>(uc_max_tab_ndx) + 1) * sizeof(UcTabEntry);
  // A table shorter than announced would fault when read: refuse it.
  struct stat st;
  if (fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) < size) {
    set_sys_error(25024, "mmap()", EINVAL);
    return -1;
  }
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    set_sys_error(25024, "mmap()", errno);
    return -1;
  }
  // Set only on success, as MAP_FAILED is not null and would later be passed to munmap().
  uc_map = map;
  uc_map_size = size;
  uc_tab = static_cast<const UcTabEntry*>(map);
  return uc_id;
}

// Returns 0 on failure with the reason in PW_err_msg, otherwise the server's nonzero status, or 1
// for a neutral answer.
int get_uc_info(unsigned type, const char* unit_a, const char* unit_b, int value1, int value2,
                void* result, size_t result_size) {
  PW_err_msg[0] = '\0';
  if (type > UC_UNIT_INDEX) {
    snprintf(PW_err_msg, sizeof PW_err_msg,
             "from get_uc_info(): Unrecognised request type (%d)", static_cast<int>(type));
    return 0;
  }
  if (no_uc_srvr || uc_id < 0 || !uc_msg) return neutral_answer(type, unit_a, result, result_size);

  LePutU16(uc_msg, UC_REQ_TYPE, static_cast<uint16_t>(type));
  put_name(uc_msg + UC_REQ_NAME_A, unit_a);
  put_name(uc_msg + UC_REQ_NAME_B, unit_b);
  LePutI32(uc_msg, UC_REQ_VALUE1, value1);
  LePutI32(uc_msg, UC_REQ_VALUE2, value2);
  if (MsgSend(uc_id, uc_msg, UC_REQUEST_SIZE, uc_msg, UC_BUFFER_SIZE) < 0) {
    set_sys_error(25024, "MsgSend()", errno);
    return 0;
  }
  size_t reply_len = MsgSendReplyLength();
  // Keeps copy_text() within the buffer if the reported length exceeds it.
  if (reply_len > UC_BUFFER_SIZE) reply_len = UC_BUFFER_SIZE;
  uint16_t status = LeGetU16(uc_msg, UC_REPLY_STATUS);
  uint32_t length = LeGetU32(uc_msg, UC_REPLY_LENGTH);
  if (status == 0) {
    copy_text(PW_err_msg, sizeof PW_err_msg, reply_len, length);
    return 0;
  }
  bool named = unit_a && *unit_a;
  switch (type) {
    case UC_CONV_INDEX:
      if (result) memcpy(result, uc_msg + UC_REPLY_DATA, 4);
      break;
    case UC_TAB_ENTRY:
      if (result) memcpy(result, uc_msg + UC_REPLY_DATA, sizeof(UcTabEntry));
      break;
    case UC_UNIT_TEXT:
    case UC_UNIT_GROUP:
    case UC_BASE_UNITS:
      copy_text(static_cast<char*>(result), result_size, reply_len, length);
      break;
    case UC_TAB_SIZE: {
      int32_t v[2];
      memcpy(v, uc_msg + UC_REPLY_DATA, 8);
      uc_max_tab_ndx = v[0];
      uc_max_grps = v[1];
      break;
    }
    case UC_UNIT_INDEX:
      if (!result) break;
      // The presence of unit_a decides the form of the result: a 4-byte index with a name, text
      // without one.
      if (named)
        memcpy(result, uc_msg + UC_REPLY_DATA, 4);
      else
        copy_text(static_cast<char*>(result), result_size, reply_len, length);
      break;
    default:
      break;
  }
  return status;
}

void uc_client_reset() {
  if (uc_map) munmap(uc_map, uc_map_size);
  if (uc_tab_fd >= 0) close(uc_tab_fd);
  if (uc_id >= 0) name_close(uc_id);
  uc_map = nullptr;
  uc_map_size = 0;
  uc_tab_fd = -1;
  uc_id = -1;
  no_uc_srvr = 1;
  // uc_tab may still point into the mapping released above, so it has to be moved back to the
  // built-in table.
  use_neutral_table();
}
