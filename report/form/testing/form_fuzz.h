// The seeds of the report programs' form fuzz tests.
#pragma once

#include <vector>

#include "platform/testsupport/fuzz.h"
#include "report/form/form.h"

namespace dovrel::test {

// The seeds of the report programs' form fuzz tests: a small plant (a historised numeric, a
// logical and an accumulator point) and a form of two pages with an item of every kind on its
// points, calculations of every operand and control code among them. FormFuzzSeeds gives the
// form's string (names "string") and dyna (named "dyna") as seeds, the dyna's counts, kinds,
// lines and record fields aimed at; the other file of a seed is the valid one.
extern const char* const kFuzzPlant;
ReportForm FuzzSeedForm();
std::vector<FuzzSeed> FormFuzzSeeds(const ReportForm& form);

}  // namespace dovrel::test
