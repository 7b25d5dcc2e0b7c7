// ValveCtl, the valve position controller.
#include "server/ValveCtl/valvectl.h"

int main(int argc, char** argv) { return ValveCtlMain(argc, argv); }
