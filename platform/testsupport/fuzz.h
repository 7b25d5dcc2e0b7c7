// Seeded mutation of valid files, for the loaders' fuzz tests. Every file a windowed program
// reads is outside input: a loader given a damaged file must answer with an error (or load what
// it can) and never crash, hang or read outside its buffers. The sanitizer build runs these tests
// with AddressSanitizer and UndefinedBehaviorSanitizer, which turn a bad read into a failure.
//
// The mutations are deterministic: input number n of a seed is the same on every machine, so a
// failure names the seed and the input number, and DOVREL_FUZZ_ONLY=<n> replays that input: each
// seed itself, then its input n, whatever the count of inputs (-1: the seed alone).
// DOVREL_FUZZ_SEED=<name> gives the seed of that name alone its inputs (the others load
// themselves only).
// DOVREL_FUZZ_RUNS=<count> sets how many inputs each seed gets (more on demand, a few thousand
// in CI).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dovrel::test {

// Where to aim the mutations of a structured file, besides random places: offsets of binary
// counts and lengths (each 1, 2 or 4 bytes wide, little-endian), so that they are set to 0,
// -1 and huge values far more often than chance would.
struct FuzzField {
  size_t offset;
  int width;  // 1, 2 or 4
};

struct FuzzSeed {
  std::string name;              // shown with a failure
  std::string bytes;             // a valid file
  std::vector<FuzzField> fields; // optional
};

// Number of inputs per seed: DOVREL_FUZZ_RUNS when set, else default_runs.
int FuzzRuns(int default_runs);

// Input number n of seed: one to three mutations (bytes flipped, cut at a length band, counts
// and lengths set to 0, -1 or huge, zero terminators removed, an overlong line or run inserted,
// decimal numbers in a text replaced by extreme ones, a chunk repeated or dropped).
std::string FuzzMutate(const FuzzSeed& seed, uint64_t n);

// Runs load on every input of every seed (the seed itself first, then runs mutations each). A
// load that spends more than seconds_per_input of processor time, or waits ten times as long,
// ends the test process with a message naming the seed and input (a hang is a fault); a crash
// or a sanitizer report does the same. A machine busy with other work does not make a hang. Returns the
// number of inputs run (in a replay, the seeds and input n of each; with runs 0, the seeds
// alone, a replay or not). load returns normally for good and bad input alike; what it returns of
// its own (an error code) is its business.
int FuzzLoader(const std::vector<FuzzSeed>& seeds, int runs,
               const std::function<void(const std::string& bytes)>& load,
               int seconds_per_input = 20);

}  // namespace dovrel::test
