// EventPump, the event reader task, started by the server without arguments.
#include "server/EventPump/eventpump.h"

int main() { return EventPumpMain(); }
