// PanelView, the operators' process display: PanelView -f <mimic> [options]
#include "mimic/viewer/panelview.h"

int main(int argc, char** argv) { return PanelViewMain(argc, argv); }
