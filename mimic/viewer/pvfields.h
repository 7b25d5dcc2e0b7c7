// PanelView's reading of record fields for the dynamics: the record data a link is applied
// with, field values by the type letters of the field entries, and the text helpers the
// handlers share.
#pragma once

#include <cstdint>
#include <string>

#include "mimic/objects/dynamix.h"
#include "mimic/objects/gob.h"

// The header flag of the update manager's copies: more than the header changed.
constexpr uint32_t kPvMoreThanHead = 0x40000;

// Record data held for a link: the 68-byte header, or the full record.
struct PvData {
  const uint8_t* bytes;
  int length;
};

// The run-time state of a field entry (its DynField::buffer), made at its first application.
constexpr int kPvStateSlot = 21;  // a state text: 20 characters and a NUL
constexpr int kPvMaxStates = 256;
struct PvFieldState {
  int applied;                     // applied at least once
  uint8_t last[8];                 // the 8 bytes at the field's offset last applied
  char templ[31];                  // texts: the template or mask taken from the object
  char format[32];                 // dates: the strftime format
  double last_value;               // moves: the value last applied
  int missing;                     // dials, bars, range and message colours, range texts:
                                   // the record shown as missing
  int kept_room;                   // range and message colours, range texts: the bytes behind
  int kept;                        // the state, and those holding the object's look before
                                   // its record went missing (none: 0)
  int frame;                       // animations: the frame shown
  int bounds_set;                  // animations by value: the tolerance computed
  double tolerance;
  int pid;                         // embedded trends: the trend started
  char text[82];                   // embedded trends: its file; symbols: the name shown
  int states;                      // state texts: the slots of the table (0: not built)
  char table[kPvMaxStates][kPvStateSlot];
};
PvFieldState* PvStateOf(DynField* f);
// Forgets what the link's texts took from the record they were bound to (the state names of
// its state texts): bound to another record, or to its record made anew, they take them from
// that one at their next application.
void PvForgetRecordTexts(DynRec* link);
// Takes the templates of the link's text fields from the text object as loaded, before any
// link of the object writes it: another link's value or stars are no template.
void PvTakeTemplates(DynRec* link, Gob* gob);
// The 8 bytes at the offset within the data held (zero beyond it).
void PvFieldBytes(const PvData& d, int offset, uint8_t out[8]);
// True when the field's bytes are what was last applied (never on the first application);
// notes the bytes either way.
bool PvUnchanged(DynField* f, const PvData& d);

// The field as a number when its type letter is one of accepted, else 0 (B, C bytes; D the
// value; F 1 when a bit of the mask is set; I, L signed words; T, U unsigned words; i, u
// half-words). Bytes beyond the data held read as zero.
double PvFieldNumber(const DynField* f, const PvData& d, const char* accepted);
// Whether the field holds (B C D F I T U i u).
bool PvFieldTrue(const DynField* f, const PvData& d);
// The 32-bit word at the field's offset.
uint32_t PvFieldWord(const DynField* f, const PvData& d);
// The text of an S field: the field's bytes up to its NUL, its size, the end of the data held
// or max, whichever comes first; "" for a field that does not lie within the data.
std::string PvFieldText(const DynField* f, const PvData& d, size_t max);
// The record's header flags.
uint32_t PvHeadFlags(const PvData& d);
// An elapsed time of v seconds by a template of runs of H (or h), m and s.
std::string PvElapsedText(const char* templ, long v);
// The name of a database unit in the alternative unit system in use; "" when none.
const char* PvAltUnitName(int units_index);
// A value of the alternative unit in use back in its database unit (DvlAltUnitsValue, of
// mimic/objects/gauges.h, converts the other way). A difference (a step) is scaled only.
double PvAltReverse(double value, int units_index, bool difference = false);

// One field entry applied to the object; *own is set when the handler queued its own redraw
// areas. Non-zero when the object changed.
int PvApplyField(DynRec* link, DynField* f, Gob* gob, const PvData& d, bool* own);

// Movement, animation, dials, bars, embedded trends and balloons (motion.cpp).
struct MoveXYInfo;
// The position of a scaled move for the value (x: along x, else y); 1 when it changed, 0 when
// not, -1 when the buddy named does not exist.
int PvMovePosition(MoveXYInfo* info, Gob* gob, bool x, double value, int* position);
// Half the mean step between the values of an animation by value: a D field shows the first
// entry within it.
double PvAnimationTolerance(const double* values, int count);
// The next frame of a cycling animation (mode: the link's top-byte flags) of count frames;
// *keep tells whether the field's data is to be kept as the last data.
int PvAnimationFrame(uint32_t mode, int frame, int count, bool on, bool data_changed, bool* keep);
bool PvIsMotionType(uint16_t type);
int PvApplyMotion(DynRec* link, DynField* f, Gob* gob, const PvData& d, bool* own);
