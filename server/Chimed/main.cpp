// Chimed, the alarm sound manager: a stand-alone program; -m prints the sound channel's set-up.
#include "server/Chimed/chimed.h"

int main(int argc, char** argv) { return ChimedMain(argc, argv); }
