// Value processing on write: a new process value is taken into its record in the client's
// process. The record is read for update (locked), the raw value scaled to engineering units,
// checked against range, alarm limits with hysteresis and rate of change, given its present
// colour, alarm and quality flags, and its head written back (which releases the lock). The
// server raises the alarms and events from the flags set here.
//
// Results of ProcessData and ProcessData2: 1 when the write-back answered 1; -6 when the
// head was stored but the history did not take it (the historian's queue stayed full through
// the repeated writes, or no historian runs); 0 for
// every other outcome (record not readable, send failed, server refusal, a logical record
// without a valid number of state bits, which is released unchanged).
// Single-threaded: the functions use the process-wide request and record buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "client/RecordHeader.h"

// ProcessData quality flags (bits of its last argument).
namespace ValueQuality {
constexpr std::uint32_t Invalid = 0x1;          // record flag "value invalid"
constexpr std::uint32_t Bit7 = 0x80;            // quality word bit 0x40
constexpr int CodeShift = 8;                    // bits 8-23: quality code
constexpr int HighByteShift = 24;               // bits 24-31: quality word high byte
constexpr std::uint32_t PassThrough = 0x20000000;  // store the value as it comes
}  // namespace ValueQuality

// One new value for the record at index on the attached server. value points to an f64 for
// record types 1 (numeric) and 4 (accumulator), to one byte (the state) for 2 (logical) and 6
// (multi-state). seconds 0 means now.
int ProcessData(int index, int recordType, std::time_t seconds, int milliseconds,
                const void* value, std::uint32_t quality);

// The variant with an invalid flag, an element index (accumulators in direct mode: the value
// slot written) and a force flag (store even an insignificant change). A null value
// re-evaluates the record's present value or state, e.g. after its alarm limits changed.
int ProcessData2(int index, int recordType, std::time_t seconds, int milliseconds,
                 const void* value, int invalid, int element, int force);

// Minimum data of a numeric record that the functions below read (up to the fall colour).
constexpr std::size_t kNumericProcessedSize = 448;

// The colour a numeric value shows by its limits alone, with hysteresis; 0 without a record.
std::uint32_t GetNumericPresentColor(const void* record, double value, std::uint32_t colour,
                                     std::size_t size = kNumericProcessedSize);

// The alarm flags of a numeric record for a value an operator holds on it (flag 0x40), which
// the value processing leaves alone: range, the HH, H, LL and L limits with their hysteresis
// and the return to normal, as ProcessData judges a value, no rate of change. The record
// (size bytes, its head holding the held value) is not changed; returns its new flags word.
std::uint32_t HeldValueAlarmFlags(const void* record, std::size_t size);

// Rate-of-change verdict of a numeric record whose head (68 bytes) holds the new value and
// time stamp: 0 none, 1 rising alarm, 2 falling alarm, 3 the same alarm again within the
// hold time. record and head may be the same buffer.
int setROCal(const void* record, const void* head, double previous, double previousTime,
             std::size_t size = kNumericProcessedSize);

// Square-root scaling of a raw value by the record's raw and engineering ranges; the raw value
// itself when the raw range is empty.
double conv_2raw(double raw, const void* record, std::size_t size = kNumericProcessedSize);

// Inverse of square-root scaling: status 0 and the raw value when c < d and a < b, else
// status -1 and -1.
double rev_2eu(const double* value, double a, double b, double c, double d, int* status);

// The value processing as the plain writers call it (seconds 0, quality 0): record types 1
// and 2. Installable with SetValueProcessHandler.
int ProcessValueOnWrite(int index, int recordType, double value);

// Whether a counter accumulator (mode 1) has taken a reading before. Its first reading is the
// meter's standing, the baseline its advance is counted from, and adds nothing: a meter at
// 123456 would otherwise put its whole standing into the totals at once. A record never given a
// reading has a previous reading of 0 and either no time stamp or a shown slot that no counter
// input chose (every counter input shows slot 1); a counter that did read 0 (a meter at 0) is
// stamped and shows slot 1, and counts its advance. Judged on the record as stored, before the
// new reading's time stamp goes into it. Every writer that accumulates a counter asks this.
bool CounterHadReading(const RecordData& record);

// A record made from another's image (a record, type or group pasted where it was not, a record
// saved under a new name) is a new point: as far as its readings go it starts as a record made
// new, with no reading taken. An accumulator's last counter reading and the time of its last
// integration step are cleared, as a new record has them, and a counter's shown slot (which with
// a time stamp counts as a reading), so that its first reading is its baseline and not an advance
// from the other record's meter. An integrator keeps showing its total. What the engineer
// configured, the value and the totals stay as copied. Other types are left as they are.
void ForgetReadings(RecordData& record, int recordType);

// An accumulator that a write turns to counting (its mode changed to counter or to integration)
// counts from its next reading on, as a new one does: what its former mode left (a shown slot 1
// and a time stamp, the last reading or the last integration time of an earlier spell in the
// mode) is no reading of the meter now, and taken for one it would put the meter's whole standing,
// or all the time since, into the totals. written is the image about to be written, stored the
// record as the server holds it before the write. The configuration and totals stay.
void ForgetReadingsOnNewMode(RecordData& written, const RecordData& stored, int recordType);
