// CurveMenu, the trend menu.
#include "trend/menu/curvemenu.h"

int main(int argc, char** argv) { return curvemenu_main(argc, argv); }
