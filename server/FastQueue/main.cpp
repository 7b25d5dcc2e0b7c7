// FastQueue, the high-speed historian queue task, started by FastHist.
#include "server/FastQueue/fastqueue.h"

int main(int argc, char** argv) { return FastQueueMain(argc, argv); }
