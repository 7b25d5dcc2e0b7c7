// NetGate: the TCP request server through which remote clients read, write and control the
// plant.
#include "gateways/NetGate/netgate.h"

int main(int argc, char** argv) { return ngw_main(argc, argv); }
