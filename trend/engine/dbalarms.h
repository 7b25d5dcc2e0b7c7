// Alarm, state and accumulation evaluation of a record on the client side: before a program
// writes a new value into a whole numeric, logical or accumulator record, the drivers bring the
// record's flags, colour and accumulated values in line with the value. Works on the record
// data as the server delivers it and changes it in place; sends nothing.
#pragma once

#include <cstdint>

// Record flag bits the evaluation sets and clears.
constexpr uint32_t ZREC_CHANGED = 0x1;
constexpr uint32_t ZREC_IN_ALARM = 0x2;
constexpr uint32_t ZREC_UNACKNOWLEDGED = 0x4;
constexpr uint32_t ZREC_ALARMS_OFF = 0x10;
constexpr uint32_t ZREC_FIRST_READING = 0x40;
constexpr uint32_t ZREC_LIMIT1 = 0x1000000;
constexpr uint32_t ZREC_LIMIT2 = 0x2000000;
constexpr uint32_t ZREC_LIMIT3 = 0x4000000;
constexpr uint32_t ZREC_LIMIT4 = 0x8000000;
constexpr uint32_t ZREC_OUT_OF_RANGE = 0x40000000;

// Evaluates value against record (the record data of type 1, 2 or 4) and updates it; other
// types are left unchanged. element: for accumulators, 1 when the record's accumulation mode is
// not 0, else 0.
void proc_ZarnAlarms(int type, int element, uint8_t* record, double value);
