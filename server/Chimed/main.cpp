// Chimed, the alarm sound manager: a stand-alone program without options.
#include "server/Chimed/chimed.h"

int main() { return ChimedMain(); }
