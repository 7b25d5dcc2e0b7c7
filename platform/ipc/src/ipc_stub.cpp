/*
 * Gives the channel, message, name, timer and node calls bodies that do no work and keep no state,
 * so callers can link but operations fail at once. Calls that report failure set errno to ENOSYS
 * and return -1 or null; the plain queries return zero, null or an empty string and leave errno
 * alone.
 */
#include "platform/ipc/ipc.h"
#include <cerrno>
// Temporary: replaced by the implementation.
int ChannelCreate(unsigned) { errno = ENOSYS; return -1; }
int ChannelDestroy(int) { errno = ENOSYS; return -1; }
int ChannelFd(int) { errno = ENOSYS; return -1; }
int ConnectAttach(uint32_t, pid_t, int, unsigned, int) { errno = ENOSYS; return -1; }
int ConnectDetach(int) { errno = ENOSYS; return -1; }
long MsgSend(int, const void*, size_t, void*, size_t) { errno = ENOSYS; return -1; }
long MsgSendTimeout(int, const void*, size_t, void*, size_t, int) { errno = ENOSYS; return -1; }
// The unsigned result has no room for a negative error value, so zero stands for no reply.
size_t MsgSendReplyLength() { return 0; }
int MsgSendPulse(int, int, int, int) { errno = ENOSYS; return -1; }
int MsgReceive(int, void*, size_t, struct _msg_info*) { errno = ENOSYS; return -1; }
int MsgReceiveTimeout(int, void*, size_t, struct _msg_info*, int) { errno = ENOSYS; return -1; }
ssize_t MsgRead(int, void*, size_t, size_t) { errno = ENOSYS; return -1; }
int MsgInfo(int, struct _msg_info*) { errno = ENOSYS; return -1; }
int MsgReply(int, long, const void*, size_t) { errno = ENOSYS; return -1; }
int MsgError(int, int) { errno = ENOSYS; return -1; }
// names.cpp defines this and the next three functions with the same signatures, so one program can
// link only one set.
name_attach_t* name_attach(void*, const char*, unsigned) { errno = ENOSYS; return nullptr; }
int name_detach(name_attach_t*, unsigned) { errno = ENOSYS; return -1; }
int name_open(const char*, int) { errno = ENOSYS; return -1; }
int name_close(int) { errno = ENOSYS; return -1; }
int timer_create_pulse(int, int, int) { errno = ENOSYS; return -1; }
int timer_settime_ms(int, long, long) { errno = ENOSYS; return -1; }
int timer_delete_pulse(int) { errno = ENOSYS; return -1; }
int netmgr_strtond(const char*, char**) { errno = ENOSYS; return -1; }
int netmgr_remote_nd(int, int) { errno = ENOSYS; return -1; }
int netmgr_ndtostr(unsigned, int, char*, size_t) { errno = ENOSYS; return -1; }
// On null, name_count_live returns 0 without opening a directory.
const char* ipc_run_dir() { return nullptr; }
// Null makes RegistryPath return an empty path, which name_attach and name_open turn into failure.
const char* ipc_node_root() { return nullptr; }
int ipc_node_number() { return 0; }
const char* ipc_node_name() { return ""; }
const char* ipc_qnet_dir() { return nullptr; }
// The buffer stays unwritten, so callers must test the result first, as name_owner does.
int ipc_real_path(const char*, char*, size_t) { errno = ENOSYS; return -1; }
