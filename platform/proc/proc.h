// Processes: spawning programs without a shell, reaping, signals, finding programs by name.
#pragma once

#include <cstddef>
#include <sys/types.h>

constexpr int P_WAIT = 0;    // spawn and wait for the end
constexpr int P_NOWAIT = 1;  // spawn and return the pid

// Runs file (searched in PATH when it has no "/") with argv (argv[0] first, NULL-terminated), no
// shell. envp NULL inherits the environment. P_WAIT: the exit code (128 + signal number when
// killed); P_NOWAIT: the child's pid. -1 with errno when it cannot be started.
int proc_spawn(int mode, const char* file, char* const argv[], char* const envp[]);
// proc_spawn with the inherited environment.
int spawnvp(int mode, const char* file, char* const argv[]);
// Tasks that end with the process that started them. proc_spawn_task spawns as proc_spawn
// (P_NOWAIT) and tells the child its starter's pid through the environment; proc_starter, called
// first thing in the child, takes that pid (and drops it from the environment, so that the
// task's own children do not inherit it), else getppid(). A task compares getppid() with its
// starter: a starter that ended before the task looked leaves it adopted, and a task that took
// getppid() then would wait for an adopter that never ends.
int proc_spawn_task(const char* file, char* const argv[]);
pid_t proc_starter();
// Replaces the process by file (a path) with argv and envp (NULL: the environment), no shell.
// The new program gets none of this one's descriptors above 2 and an empty signal mask.
// Returns only when it cannot be started: -1 with errno, the process as it was.
int proc_exec(const char* file, char* const argv[], char* const envp[]);
// Reaps child pid (-1: any child). wait false: returns 0 at once when none has ended. Returns the
// pid reaped (its exit code in *code as for P_WAIT, if code is given) or 0, or -1 (ECHILD).
pid_t proc_reap(pid_t pid, int* code, bool wait);
// The same telling an exit from a signal's end: *code the exit code (-1 when killed), *signal
// the signal that ended it (0 when it exited); either may be null.
pid_t proc_reap_status(pid_t pid, int* code, int* signal, bool wait);
// Sends signal sig to pid; 0 or -1 with errno.
int proc_signal(pid_t pid, int sig);
// Whether process pid exists.
bool proc_alive(pid_t pid);
// Whether process pid has ended: it is gone, or it ended and its parent has not collected it yet
// (which a process other than the parent cannot do for it).
bool proc_ended(pid_t pid);
// The program name of this user's process pid as proc_find_by_name matches it: the base name of
// argv[0], else of the executable; into name (size bytes, cut to fit). 0, or -1 when it cannot
// be read (gone, ended, another user's).
int proc_program_name(pid_t pid, char* name, size_t size);
// Pids of this user's processes whose program name (the base name of the executable, or of
// argv[0]) is name, except the own process; stores at most max, returns how many were found.
int proc_find_by_name(const char* name, pid_t* pids, int max);
// Whether pid is one of this user's processes running the program called name (as
// proc_find_by_name matches it), without looking at every process.
bool proc_runs(pid_t pid, const char* name);
// Sends sig to every process proc_find_by_name finds; returns how many were signalled.
int proc_kill_by_name(const char* name, int sig);
