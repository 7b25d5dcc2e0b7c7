// RIFF WAVE reading and writing, byte by byte and little-endian.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/sound/sound.h"

namespace {

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before the shift, since a byte of 0x80 or more shifted by 24
// would not fit an int. The bytes 44 AC 00 00 (hex) give 44100.
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}

constexpr size_t kRiffHeader = 12;
constexpr size_t kChunkHeader = 8;
constexpr size_t kFormatBytes = 16;

// Finds the chunk of tag from pos on; its body offset and length (cut to the bytes present).
bool FindChunk(const uint8_t* bytes, size_t size, const char* tag, size_t* body, size_t* length,
               size_t* claimed) {
  // Each search starts again behind the RIFF header, so "data" is found even when it stands before
  // "fmt ".
  size_t pos = kRiffHeader;
  // A whole chunk header must be present. That also keeps start at or below size, so size - start
  // below cannot wrap.
  while (pos + kChunkHeader <= size) {
    uint32_t len = U32(bytes + pos + 4);
    size_t start = pos + kChunkHeader;
    if (std::memcmp(bytes + pos, tag, 4) == 0) {
      *body = start;
      *claimed = len;
      *length = len <= size - start ? len : size - start;
      return true;
    }
    // A chunk that runs past the end has nothing behind it to search. The test also ensures that
    // the step below starts from an offset inside the bytes.
    if (len > size - start) return false;
    // An odd body is followed by one pad byte: a 3-byte chunk at 12 has its body at 20, and the
    // next header is at 24.
    pos = start + len + (len & 1);
  }
  return false;
}

}  // namespace

const char* WaveErrorText(WaveError error) {
  switch (error) {
    case WaveError::kNone: return "ok";
    case WaveError::kNotRiffWave: return "CheckHdr #1";
    case WaveError::kNoFormat: return "no fmt chunk";
    case WaveError::kBadFormat: return "unplayable format";
    case WaveError::kNoData: return "no data chunk";
    case WaveError::kUnreadable: return "file cannot be read";
  }
  return "?";
}

WaveError WaveParse(const uint8_t* bytes, size_t size, WaveSound* sound) {
  if (!bytes || size < kRiffHeader || std::memcmp(bytes, "RIFF", 4) != 0 ||
      std::memcmp(bytes + 8, "WAVE", 4) != 0)
    return WaveError::kNotRiffWave;
  size_t body = 0, length = 0, claimed = 0;
  // The length is already cut to the bytes present, so this test is what keeps the 16 bytes read
  // below inside the buffer.
  if (!FindChunk(bytes, size, "fmt ", &body, &length, &claimed) || length < kFormatBytes)
    return WaveError::kNoFormat;
  WaveFormat f;
  f.formatTag = U16(bytes + body);
  f.channels = U16(bytes + body + 2);
  f.sampleRate = U32(bytes + body + 4);
  f.byteRate = U32(bytes + body + 8);
  f.blockAlign = U16(bytes + body + 12);
  f.bitsPerSample = U16(bytes + body + 14);
  // These limits also bound the arithmetic below: at most 8 channels of 4 bytes make a 32-byte
  // frame, and 384000 of those a second fit easily in 32 bits. The frame is at least 1 byte, so
  // the modulo below is valid.
  if (f.channels == 0 || f.channels > 8 || f.sampleRate == 0 || f.sampleRate > 384000 ||
      f.bitsPerSample == 0 || f.bitsPerSample > 32)
    return WaveError::kBadFormat;
  // The frame size and byte rate follow from the samples; a file's own may be wrong.
  f.blockAlign = uint16_t(f.channels * ((f.bitsPerSample + 7) / 8));
  f.byteRate = f.sampleRate * f.blockAlign;
  if (!FindChunk(bytes, size, "data", &body, &length, &claimed)) return WaveError::kNoData;
  // The result is written only on success; on an error the caller's sound keeps its old values.
  sound->format = f;
  sound->dataOffset = body;
  sound->dataLength = length - length % f.blockAlign;  // whole frames only
  return WaveError::kNone;
}

WaveError WaveLoad(const char* path, std::vector<uint8_t>* bytes, WaveSound* sound) {
  std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return WaveError::kUnreadable;
  bytes->clear();
  uint8_t chunk[65536];
  size_t n;
  bool tooLarge = false;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    // Tested before the insert, so the buffer never grows past the limit, whatever size the file
    // has.
    if (bytes->size() + n > kWaveMaxFileSize) {
      tooLarge = true;
      break;
    }
    bytes->insert(bytes->end(), chunk, chunk + n);
  }
  // fread returns 0 both at the end and on an error. Only ferror tells them apart, and it must be
  // asked before fclose.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (tooLarge || failed) return WaveError::kUnreadable;
  // dataOffset counts from the start of *bytes, so the caller must keep that vector for as long as
  // it plays the sound.
  return WaveParse(bytes->data(), bytes->size(), sound);
}

std::vector<uint8_t> WaveEncodePcm16(const std::vector<int16_t>& samples, uint16_t channels,
                                     uint32_t sampleRate) {
  uint32_t dataBytes = uint32_t(samples.size() * 2);
  uint16_t align = uint16_t(channels * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  // The RIFF length leaves out its own tag and length field: 4 for "WAVE", 24 for the "fmt " chunk
  // and 8 for the "data" header make 36. Samples of 2 bytes keep the data even, so no padding is
  // needed.
  PutU32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  PutU32(out, 16);
  PutU16(out, kWaveFormatPcm);
  PutU16(out, channels);
  PutU32(out, sampleRate);
  PutU32(out, sampleRate * align);
  PutU16(out, align);
  PutU16(out, 16);
  PutTag(out, "data");
  PutU32(out, dataBytes);
  for (int16_t s : samples) PutU16(out, uint16_t(s));
  return out;
}

std::vector<int16_t> ToneSamples(double frequency, int milliseconds, uint32_t sampleRate,
                                 int16_t amplitude) {
  // Multiplied before dividing, so short tones keep their precision: 100 ms at 8000 Hz are 800
  // samples. A negative length gives an empty tone.
  size_t n = size_t(milliseconds > 0 ? milliseconds : 0) * sampleRate / 1000;
  size_t fade = sampleRate / 200;  // 5 ms
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; ++i) {
    double gain = 1.0;
    // At 8000 Hz fade is 40 samples, so sample 10 has gain 0.25. Below 200 Hz fade is 0 and
    // neither branch divides by it.
    if (i < fade) gain = double(i) / double(fade);
    // The last sample has n - i = 1 and so gain 1/40. In a tone shorter than two fades, the
    // fade-out wins where both apply.
    if (n - i < fade) gain = double(n - i) / double(fade);
    out[i] = int16_t(std::lround(amplitude * gain *
                                 std::sin(2.0 * M_PI * frequency * double(i) / sampleRate)));
  }
  return out;
}
