// Control: the operator's control of one record (see control.h).
#include "outside/Control/control.h"

int main(int argc, char** argv) { return ControlRun(argc, argv); }
