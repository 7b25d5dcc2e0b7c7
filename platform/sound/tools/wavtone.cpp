// WavTone: writes a short sine tone as a 16-bit mono WAVE file, for the alarm sounds that the
// build makes (the sources carry no sound files).
//   WavTone <file> <frequency Hz> <milliseconds> [sample rate]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files/files.h"
#include "platform/sound/sound.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <file> <frequency> <milliseconds> [rate]\n", argv[0]);
    return 2;
  }
  double hz = std::atof(argv[2]);
  int ms = std::atoi(argv[3]);
  long rate = argc > 4 ? std::atol(argv[4]) : 22050;
  if (hz <= 0 || ms <= 0 || ms > 60000 || rate < 1000 || rate > 192000) {
    std::fprintf(stderr, "%s: frequency, length or rate out of range\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> bytes =
      WaveEncodePcm16(ToneSamples(hz, ms, uint32_t(rate), 12000), 1, uint32_t(rate));
  // Written aside and renamed, so a build stopped half-way leaves no half file.
  if (WriteFileAtomic(argv[1], bytes.data(), bytes.size(), 0644) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
