// The numeric keypad control (type 81): the field's value, shown in the alternative unit when
// the entry uses one, entered on the toolkit's keypad and written back in the record's unit.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/RecordHeader.h"
#include "client/RequestType.h"
#include "client/access.h"
#include "client/faultlog.h"
#include "client/records.h"
#include "mimic/viewer/panelview.h"
#include "mimic/viewer/pvactions.h"
#include "mimic/viewer/pvcontrols.h"
#include "mimic/viewer/pvfields.h"
#include "toolkit/qvaltu.h"
#include "toolkit/qvkeypad.h"
#include "toolkit/qvunits.h"

namespace {

// The viewer's keypad parameters for entries without their own.
KeypadInfo gDefaults{};

void Defaults() {
  if (gDefaults.minimum != 0 || gDefaults.maximum != 0) return;
  gDefaults.minimum = -100000;
  gDefaults.maximum = 100000;
  gDefaults.slider1 = 5, gDefaults.slider2 = 5, gDefaults.slider3 = 1, gDefaults.slider4 = 10;
  gDefaults.decimals = 1;
}

}  // namespace

void DoNumKeypad(DynRec* link, DynField* entry) {
  // No keypad is offered to a user who may not act.
  if (!PvMayOperate(kUserBarControls, PvLinkServer(link).c_str())) return;
  uint8_t bytes[512] = {};
  uint16_t index = 0;
  if (ReadValueFromDatabase(link, entry, &index, bytes, sizeof bytes) != 1) {
    PvTellNotWritten(link);
    return;
  }
  DynField at = *entry;
  at.e.offset = 0;
  double value = PvFieldNumber(&at, PvData{bytes, static_cast<int>(sizeof bytes)}, "BCDFILTUiu");
  DynDbLink* db = DynDbLinkOf(link);
  // The record's unit and its conversion to the alternative unit.
  const UcTabEntry* conversion = nullptr;
  const char* alt = nullptr;
  if ((entry->e.flag_mask & kDynFieldAltUnits) && AltUnitsID != 0 && entry->e.units_index &&
      (db->record_type == RecType::Numeric || db->record_type == RecType::Accumulator)) {
    char units[NumericRec::UnitsSize + 1] = {};
    uint16_t i = 0;
    alt = PvAltUnitName(entry->e.units_index);
    if (ZarnQuery(REQ_READ_RECORD, db->server, db->group, db->record_type, db->record, &i,
                  nullptr, 20, NumericRec::Units, units) == 1 && alt[0]) {
      int number = 0;
      if (get_uc_info(0, units, alt, 0, 0, &number) != 0 && number != 0)
        conversion = uc_entry(number);
    }
    if (conversion != nullptr) value = value * conversion->factor + conversion->offset;
  }
  char title[200];
  std::snprintf(title, sizeof title, "%s %s", db->group, db->record);
  const KeypadInfo* info = nullptr;
  if (entry->values != nullptr && entry->e.elem_size == static_cast<int32_t>(sizeof(KeypadInfo)))
    info = reinterpret_cast<const KeypadInfo*>(entry->values);
  if (info == nullptr) {
    Defaults();
    info = &gDefaults;
  }
  // The value is shown as the point's format shows it: with the point's own decimals ("85.00"
  // on a point of two, where the keypad's one showed "85"), none on a whole-number field. A
  // text field, or a real field of a record without decimals of its own, keeps the keypad's.
  // The slider steps by the keypad's decimals still.
  int decimals = entry->e.kind != 'S' ? PvToldDecimals(link, entry) : -1;
  if (decimals > 9) decimals = 9;
  if (Qvdisp_num_keyp_dial(GstPV.window, nullptr, title, nullptr, &value,
                           conversion ? alt : nullptr, info, decimals) != 1)
    return;
  if (conversion != nullptr)
    if (const UcTabEntry* back = uc_entry(conversion->reverse))
      value = value * back->factor + back->offset;
  // The keypad applies finite numbers only; the conversion back may still leave none.
  if (!std::isfinite(value)) {
    char text[256];
    std::snprintf(text, sizeof text, "The value %g is no number for %.80s %.80s: nothing written",
                  value, db->group, db->record);
    FaultLog(GszAppName, text);
    PvTellNotWritten(link);
    return;
  }
  if (link->h.flags & DYN_OPERATOR_CONTROL) {
    DoControl(link, PvControlText(value).c_str(), nullptr);
    return;
  }
  if (entry->e.kind == 'S') {
    // Every digit of the value, as the keypad took it (never six decimals: 4e-07 is not 0).
    PvWriteText(link, entry, PvControlText(value).c_str());
    return;
  }
  PvWriteNumber(link, entry, value, "BCDILTUiu");
}
