// Operator and system events: each sends one AlarmEventRecord with request 43 into the
// server's alarm and event list (kind 4 for operator actions, kind 3 for system happenings).
#pragma once

// Logs an operator action (write, control, overwrite, alarm enable or disable, control
// inhibit) with the default server. group, record, user, value and action may be null (the
// field stays empty); node is written as decimal text. 0 when sent and also when no server
// could be located; -10 when the send failed. The reply's status is not examined. An event
// that could not be sent leaves a line in the system error log.
int GenOpLogEvent(const char* group, const char* record, const char* user, int node,
                  const char* value, const char* action);
// The same with the named server (the default one for null): a program that serves another
// server than the default logs its users' actions where the points are.
int GenOpLogEventOn(const char* server, const char* group, const char* record, const char* user,
                    int node, const char* value, const char* action);

// Logs a system event (program or server start and stop, control failures) with the named
// server (the default one for null). Message numbers are numbered texts, 0 for none: the
// source text is that of sourceMsg ("BADMSG %d" when it cannot be had); the description is
// that of descMsg, else descText, else the source text ("BADMSGNUM %d" when none came).
// level 0 stands for 1. Results as GenOpLogEvent.
int GenSysLogEvent(const char* server, int descMsg, int sourceMsg, const char* descText,
                   int level);
