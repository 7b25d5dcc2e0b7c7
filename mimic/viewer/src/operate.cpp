// The operator controls of database links.
#include "mimic/viewer/panelview.h"
#include "mimic/viewer/pvcontrols.h"

int PvDoControlEntry(DynRec*, DynField* entry) { return entry->e.dyn_type == 86; }
void DoIncDec(DynRec*, DynField*) {}
void DoControl(DynRec*, const char*, const char*) {}
