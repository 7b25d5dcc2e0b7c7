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

// The field as a number when its type letter is one of accepted, else 0 (B, C bytes; D the
// value; F 1 when a bit of the mask is set; I, L signed words; T, U unsigned words; i, u
// half-words). Bytes beyond the data held read as zero.
double PvFieldNumber(const DynField* f, const PvData& d, const char* accepted);
// Whether the field holds (B C D F I T U i u).
bool PvFieldTrue(const DynField* f, const PvData& d);
// The 32-bit word at the field's offset.
uint32_t PvFieldWord(const DynField* f, const PvData& d);
// The record's header flags.
uint32_t PvHeadFlags(const PvData& d);
// An elapsed time of v seconds by a template of runs of H (or h), m and s.
std::string PvElapsedText(const char* templ, long v);
// The name of a database unit in the alternative unit system in use; "" when none.
const char* PvAltUnitName(int units_index);
// A value of a database unit in the alternative unit system in use.
double PvAltValue(double value, int units_index);

// One field entry applied to the object; *own is set when the handler queued its own redraw
// areas. Non-zero when the object changed.
int PvApplyField(DynRec* link, DynField* f, Gob* gob, const PvData& d, int* kinds, bool* own);

// Movement, animation, dials, bars, embedded trends and balloons (motion.cpp).
bool PvIsMotionType(uint16_t type);
int PvApplyMotion(DynRec* link, DynField* f, Gob* gob, const PvData& d, bool* own);
