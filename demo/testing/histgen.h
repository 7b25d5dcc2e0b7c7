// Past history made up for demonstrations and measurements: a daily cycle plus noise, written
// straight into the historian's own files (histfile.h) while the server is not running.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace histgen {

struct Sample {
  double time;   // seconds
  double value;  // a logical record's state for logical records
};

// Every step seconds from start up to end: base plus a daily cycle of the given amplitude
// (highest at 14:00 local time) plus noise of at most noise either way, the same for the
// same seed.
std::vector<Sample> DailyCycle(double start, double end, double step, double base,
                               double amplitude, double noise, uint32_t seed);

// Writes a record's samples (in time order) into its day files under the history directory
// root, made when missing; the day files the samples reach are replaced whole. false with the
// reason in *error when a directory or file cannot be written.
bool WriteHistory(const std::string& root, uint16_t index, uint16_t type,
                  const std::vector<Sample>& samples, std::string* error);

}  // namespace histgen
