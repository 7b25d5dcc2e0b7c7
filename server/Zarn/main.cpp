// The real-time database server Zarn.
#include "server/Zarn/zarn.h"

int main(int argc, char** argv) { return ZarnMain(argc, argv); }
