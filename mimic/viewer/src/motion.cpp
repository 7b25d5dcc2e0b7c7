// Movement, animation, dials, bars, embedded trends and balloons driven by the records.
#include "mimic/viewer/panelview.h"
#include "mimic/viewer/pvfields.h"

bool PvIsMotionType(uint16_t type) {
  return type == 4 || type == 5 || type == 11 || type == 17 || type == 23 ||
         (type >= 50 && type <= 60) || type == DYN_BALLOON_TEXT || type == DYN_BALLOON_SWITCH;
}

int PvApplyMotion(DynRec*, DynField*, Gob*, const PvData&, bool*) { return 0; }

void ApplyBalloonSwitch(DynRec*, DynField*, const uint8_t*) {}

void UpdateBuddyGobs(Gob*) {}
