/*
 * Starts, signals and finds nothing: spawning, reaping and signalling fail with ENOSYS, while the
 * lookups and the kill by name answer as if no process existed.
 */
#include "platform/proc/proc.h"
#include <cerrno>
// Temporary: replaced by the implementation.
int proc_spawn(int, const char*, char* const[], char* const[]) { errno = ENOSYS; return -1; }
int spawnvp(int, const char*, char* const[]) { errno = ENOSYS; return -1; }
pid_t proc_reap(pid_t, int*, bool) { errno = ENOSYS; return -1; }
int proc_signal(pid_t, int) { errno = ENOSYS; return -1; }
bool proc_alive(pid_t) { return false; }
int proc_find_by_name(const char*, pid_t*, int) { return 0; }
int proc_kill_by_name(const char*, int) { return 0; }
