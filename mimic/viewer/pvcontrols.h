// PanelView's operator controls of database links: the control entries (types 80-88), the
// program Control, and reading and writing a record's field.
#pragma once

#include <string>

#include <cstdint>

#include "client/records.h"
#include "mimic/objects/dynamix.h"

// Carries out one field entry of a click's release (80 dialog, 81 keypad, 82 toggle, 83/84
// increment and decrement, 87 canned value, 88 acknowledgement; 86 only counts). 1 when the
// entry is a control.
int PvDoControlEntry(DynRec* link, DynField* entry);
void DoDialog(DynRec* link, DynField* entry);
void DoNumKeypad(DynRec* link, DynField* entry);
void DoToggle(DynRec* link, DynField* entry);
void DoIncDec(DynRec* link, DynField* entry);
void DoCannedValue(DynRec* link, DynField* entry);
void DoSelAlarmNod(DynRec* link, DynField* entry);
// Starts Control for the link's record with the value and units text (either may be NULL),
// for a user who may act (level and bars); 1 when started.
int DoControl(DynRec* link, const char* value, const char* units);
// The value a push-button owes at its release ("0" after the "1" of its press) handed to
// Control as it is, without asking for the user again: the press was the user's action, and
// neither a user who logged out or lost a right while holding the button nor Shift pressed
// meanwhile (which makes Control ask) may leave the record at "1".
int PvControlReleased(DynRec* link, const char* value);

// Reads the entry's field by the record's names into buffer of size bytes; the status, *index
// the record's. A field longer than the buffer (or of no length) is not read: 0, and a line in
// the fault log.
int ReadValueFromDatabase(DynRec* link, DynField* entry, uint16_t* index, void* buffer,
                          int size);
// Writes the entry's field (read with lock, write by index, save) from value of size bytes; 1
// when written. A field longer than the value is not written (0, a line in the fault log).
int WriteValueToDatabase(DynRec* link, DynField* entry, const void* value, int size);
// A control whose value did not reach the record (read or write failed): said in the fault log
// and to the operator in a box.
void PvTellNotWritten(const DynRec* link);
// Parses "record", "type.record", "group.type.record" or "server.group.type.record" into the
// address (items up to the fields' widths); NULL when it does not parse or the type differs
// from a required one.
RecordAddress* GetZarnRecSpecFromString(RecordAddress* address, const char* text,
                                        int required_type);

// A direct write of the operator (level 16 at least, logged as an operator event): the value in
// the field's type when its letter is one of kinds ('W' in kinds: C is 16 bits), or a text.
void PvWriteNumber(DynRec* link, DynField* f, double v, const char* kinds);
// The decimals a value of the field is told and shown with: none for a whole-number field, the
// point's own for a real field of a numeric record (every digit where they would round it),
// else -1: every digit the value has.
int PvToldDecimals(DynRec* link, const DynField* f);
// A number as the text handed to Control: the shortest text that reads back as the same value
// in any locale ("1" for a state, "4e-07" kept, where "%f" would give "1.000000" and
// "0.000000").
std::string PvControlText(double v);
void PvWriteText(DynRec* link, DynField* f, const char* text);
// The next state of a toggle from state a of a record of that many states (the head's count).
int PvToggleState(const DynRec* link, int a, int states);
// An increment (83) or decrement (84) by step up or down to the limit.
double PvIncDecValue(uint16_t type, double value, double step, double limit);

// The control places of the loaded mimic.
void ClearDynControlList();
int PvControlPlaceCount();
