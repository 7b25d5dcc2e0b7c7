// CurveSmith, the trend builder.
#include "trend/builder/curvesmith.h"

int main(int argc, char** argv) { return curvesmith_main(argc, argv); }
