// Applying a database link's record to its object.
#include <cstring>

#include "client/RecordHeader.h"
#include "mimic/viewer/panelview.h"

int PvMomentarySetting(const uint8_t* record) {
  int16_t bits;
  std::memcpy(&bits, record + LogicalRec::StateBits, sizeof bits);
  return bits;
}

void ApplyBalloonSwitch(DynRec*, DynField*, const uint8_t*) {}

int ChangeGob(DynRec*, Gob*, int*) { return 0; }
