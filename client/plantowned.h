// What of a record the plant owns: what the value processing and the server change as the plant
// runs. An engineering tool that writes a record's configuration over a record that exists (an
// import in replace mode, a paste) keeps these as the server holds them; the rest is the
// engineer's.
#pragma once

#include <cstdint>

// Whether byte `at` of a record of this type is one the plant owns: the time stamp, the value or
// state, the present colour and quality code; a numeric record's raw value, writer flags and the
// historian's last sample; a logical record's state text, alarm time and last stored state; a
// text record's text; an accumulator's readings, totals and shown slot; a multi-state record's
// state message and alarm time. The flags word is shared: its state bits are the plant's.
bool RecordBytePlantOwned(int recordType, int at);

// The state bits of the flags word (alarm, limit, control and validity bits).
uint32_t RecordStateFlags();

// What the plant owns copied from held (the record as the server holds it) into image (size
// bytes), with the state bits of the flags word. Nothing is copied unless held is a record of
// this type and, when index is not negative, of this index. With since (image as it was first
// made), a stretch that image no longer has as since has it (typed over since) stays as it is,
// and so do the state bits when they were changed.
void KeepPlantOwned(const uint8_t* held, uint8_t* image, int recordType, int size,
                    const uint8_t* since = nullptr, int index = -1);
