// Sound playback for the suite: RIFF WAVE files read by the suite's own code, and sinks that
// take sample data: the machine's sound device (ALSA) where one exists, and a file sink that
// records what would have been played (tests, machines without sound). Programs talk to the
// SoundSink interface only; which sink they get is decided in one place, SoundOpenPreferred.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- RIFF WAVE ---------------------------------------------------------------------------
// "RIFF", u32 length, "WAVE", then chunks of a 4-byte tag and a u32 length (padded to an even
// length). The "fmt " chunk's first 16 bytes describe the samples; "data" holds them.

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatALaw = 6;
constexpr uint16_t kWaveFormatMuLaw = 7;
constexpr size_t kWaveMaxFileSize = 64u << 20;  // larger files are refused, never read whole

struct WaveFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t byteRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
};

// A parsed sound: its format and where the sample data lie in the bytes.
struct WaveSound {
  WaveFormat format;
  size_t dataOffset = 0;
  size_t dataLength = 0;  // cut to the bytes present when the chunk claims more
};

enum class WaveError {
  kNone = 0,
  kNotRiffWave,   // the first 12 bytes are not "RIFF", 4 bytes, "WAVE"
  kNoFormat,      // no whole "fmt " chunk of at least 16 bytes
  kBadFormat,     // channels, rate or sample size that no sink can play
  kNoData,        // no "data" chunk
  kUnreadable,    // the file cannot be opened or read, or is too large
};
// A short text of the error ("CheckHdr #1" for a file that is not RIFF WAVE).
const char* WaveErrorText(WaveError error);

// Parses the bytes of a whole file.
WaveError WaveParse(const uint8_t* bytes, size_t size, WaveSound* sound);
// Reads a whole file (at most kWaveMaxFileSize bytes) and parses it.
WaveError WaveLoad(const char* path, std::vector<uint8_t>* bytes, WaveSound* sound);
// The bytes of a WAVE file of 16-bit PCM samples (interleaved when channels > 1).
std::vector<uint8_t> WaveEncodePcm16(const std::vector<int16_t>& samples, uint16_t channels,
                                     uint32_t sampleRate);
// Samples of a sine tone (mono, 16-bit) of the given frequency, length and peak amplitude,
// faded in and out over 5 ms so that it starts and ends without a click.
std::vector<int16_t> ToneSamples(double frequency, int milliseconds, uint32_t sampleRate,
                                 int16_t amplitude);

// ---- Sinks ---------------------------------------------------------------------------------

// What a sink agreed to after Open.
struct SoundSetup {
  const char* formatName = "";  // "S16_LE", "U8", "S24_3LE", "A_LAW", "MU_LAW"
  int fragmentSize = 0;         // bytes per write the sink takes best
  int fragments = 0;
  int rate = 0;
  int voices = 0;
};

// Results of Write besides a byte count.
constexpr long kSoundTimedOut = -2;  // the device took nothing for 2 seconds: open it again
constexpr long kSoundFailed = -3;    // the channel failed and could not be prepared again

class SoundSink {
 public:
  virtual ~SoundSink() = default;
  // Opens the sink for samples of format; label names the sound (its file). false with
  // Error() set when the device or the format is refused.
  virtual bool Open(const WaveFormat& format, const char* label) = 0;
  virtual const SoundSetup& Setup() const = 0;
  // Writes sample data, waiting at most 2 seconds for the device to take it. Returns the
  // bytes taken (fewer: a short write, Error() set), kSoundTimedOut or kSoundFailed.
  virtual long Write(const void* data, size_t bytes) = 0;
  // Lets what was written play out, then closes. Safe to call when not open.
  virtual void Close() = 0;
  virtual const char* Error() const = 0;
  virtual const char* Name() const = 0;  // "alsa" or "file"
};

// The machine's sound device through ALSA ("default" when device is null or empty); null
// when there is no device to play on.
SoundSink* NewAlsaSink(const char* device);
// A sink that appends one line per sound to path when the sound is closed:
//   "<label> format=<tag> channels=<n> rate=<hz> bits=<n> bytes=<n>"
// With realTime, Write takes as long as playing would, so that repeated sounds keep their
// pace. The file is moved to path + ".old" when it passes 1 MB.
SoundSink* NewFileSink(const char* path, bool realTime);
// The sink a program plays through: a file sink (real time) on DOVREL_SOUND_FILE when that is
// set; else the sound device when one exists; else a file sink on
// <XDG_RUNTIME_DIR or /tmp>/dovrel-sound-<uid>.log. Never null; the caller deletes it.
SoundSink* SoundOpenPreferred();
