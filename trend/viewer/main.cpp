// CurveWatch, the trend viewer.
#include "trend/viewer/curvewatch.h"

int main(int argc, char** argv) { return curvewatch_main(argc, argv); }
