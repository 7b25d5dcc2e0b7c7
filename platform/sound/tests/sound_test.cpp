// WAVE files written and read by the layer's own code, damaged files, and the file sink.
#include "platform/sound/sound.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/testsupport/testsupport.h"

namespace {

namespace ts = dovrel::test;

// Overwrites four bytes in place, little-endian, so the damaged files keep their size and all
// other offsets.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// 100 ms at 8000 Hz are 800 samples or 1600 bytes of data behind a 44-byte header. The tests rely
// on this layout: "fmt " at 12, its length at 16, channels at 22, rate at 24, "data" at 36.
std::vector<uint8_t> Tone() { return WaveEncodePcm16(ToneSamples(440, 100, 8000, 1000), 1, 8000); }

TEST(Wave, EncodedToneParsesBack) {
  std::vector<uint8_t> bytes = Tone();
  ASSERT_EQ(bytes.size(), 44u + 1600u);
  WaveSound s;
  ASSERT_EQ(WaveParse(bytes.data(), bytes.size(), &s), WaveError::kNone);
  EXPECT_EQ(s.format.formatTag, kWaveFormatPcm);
  EXPECT_EQ(s.format.channels, 1);
  EXPECT_EQ(s.format.sampleRate, 8000u);
  // 8000 frames of 2 bytes each. WaveParse works this out itself and does not take it from the
  // header.
  EXPECT_EQ(s.format.byteRate, 16000u);
  EXPECT_EQ(s.format.blockAlign, 2);
  EXPECT_EQ(s.format.bitsPerSample, 16);
  EXPECT_EQ(s.dataOffset, 44u);
  EXPECT_EQ(s.dataLength, 1600u);
  // The tone fades in from silence.
  EXPECT_EQ(bytes[44], 0);
  EXPECT_EQ(bytes[45], 0);
}

TEST(Wave, OtherChunksAreSkippedWithTheirPadding) {
  std::vector<uint8_t> bytes = Tone();
  // An odd-length chunk before "fmt " and one between "fmt " and "data".
  std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  std::vector<uint8_t> fact = {'f', 'a', 'c', 't', 4, 0, 0, 0, 1, 2, 3, 4};
  // The later chunk goes in first, so that offset 36 still points at "data"; inserting at 12 first
  // would move it.
  bytes.insert(bytes.begin() + 36, fact.begin(), fact.end());
  bytes.insert(bytes.begin() + 12, list.begin(), list.end());
  WaveSound s;
  ASSERT_EQ(WaveParse(bytes.data(), bytes.size(), &s), WaveError::kNone);
  // LIST takes 8 + 3 + 1 pad byte and fact takes 8 + 4, so the data move by 24. Without the pad
  // byte the search would read the next header one byte too early.
  EXPECT_EQ(s.dataOffset, 44u + 24u);
  EXPECT_EQ(s.dataLength, 1600u);
}

TEST(Wave, DamagedFilesAreRefused) {
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
    WaveError want;
  };
  // Each damage aims at one check in WaveParse. The "fmt " length of 0x7FFFFFF0 is cut to the
  // bytes present, so the format still parses, but the search for "data" cannot step over that
  // chunk and gives kNoData. For "no channels" one byte is enough, as the high byte at 23 is
  // already 0.
  const Case cases[] = {
      {"not RIFF", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, WaveError::kNotRiffWave},
      {"not WAVE", [](std::vector<uint8_t>& b) { b[8] = 'A'; }, WaveError::kNotRiffWave},
      {"too short", [](std::vector<uint8_t>& b) { b.resize(10); }, WaveError::kNotRiffWave},
      {"no fmt", [](std::vector<uint8_t>& b) { b[12] = 'x'; }, WaveError::kNoFormat},
      {"short fmt", [](std::vector<uint8_t>& b) { PutU32(b, 16, 8); }, WaveError::kNoFormat},
      {"fmt over the data", [](std::vector<uint8_t>& b) { PutU32(b, 16, 0x7FFFFFF0); },
       WaveError::kNoData},
      {"no channels", [](std::vector<uint8_t>& b) { b[22] = 0; }, WaveError::kBadFormat},
      {"no rate", [](std::vector<uint8_t>& b) { PutU32(b, 24, 0); }, WaveError::kBadFormat},
      {"no data", [](std::vector<uint8_t>& b) { b[36] = 'D'; }, WaveError::kNoData},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh tone, so damage does not add up.
    std::vector<uint8_t> bytes = Tone();
    c.damage(bytes);
    WaveSound s;
    EXPECT_EQ(WaveParse(bytes.data(), bytes.size(), &s), c.want) << c.what;
  }
  // A data chunk that claims more than the file holds plays what is there, whole frames.
  std::vector<uint8_t> bytes = Tone();
  // This leaves 1600 - 101 = 1499 data bytes while the header still claims 1600. The odd last byte
  // is half a sample, so 1498 are expected.
  bytes.resize(bytes.size() - 101);
  WaveSound s;
  ASSERT_EQ(WaveParse(bytes.data(), bytes.size(), &s), WaveError::kNone);
  EXPECT_EQ(s.dataLength, 1600u - 102u);
  EXPECT_STREQ(WaveErrorText(WaveError::kNotRiffWave), "CheckHdr #1");
}

TEST(Wave, LoadsFilesAndRefusesMissingOnes) {
  ts::TempDir dir;
  std::vector<uint8_t> tone = Tone();
  ASSERT_TRUE(ts::WriteFile(dir / "a.wav", std::string(tone.begin(), tone.end())));
  std::vector<uint8_t> bytes;
  WaveSound s;
  EXPECT_EQ(WaveLoad((dir / "a.wav").c_str(), &bytes, &s), WaveError::kNone);
  // WaveLoad hands back the whole file, header included, not just the samples.
  EXPECT_EQ(bytes, tone);
  EXPECT_EQ(WaveLoad((dir / "none.wav").c_str(), &bytes, &s), WaveError::kUnreadable);
  // The text is longer than the 12-byte header, so it is the missing "RIFF" tag that refuses it
  // and not its length.
  ASSERT_TRUE(ts::WriteFile(dir / "text.wav", "not a sound at all"));
  EXPECT_EQ(WaveLoad((dir / "text.wav").c_str(), &bytes, &s), WaveError::kNotRiffWave);
}

TEST(FileSink, RecordsEachSoundAndRotates) {
  ts::TempDir dir;
  std::string log = dir / "played.log";
  // Without real time, Write returns at once and the test does not wait for the tone. The sink is
  // declared after dir, so it is destroyed first, while the directory still exists.
  std::unique_ptr<SoundSink> sink(NewFileSink(log.c_str(), false));
  EXPECT_STREQ(sink->Name(), "file");
  std::vector<uint8_t> tone = Tone();
  WaveSound s;
  ASSERT_EQ(WaveParse(tone.data(), tone.size(), &s), WaveError::kNone);
  ASSERT_TRUE(sink->Open(s.format, "/snd/1103.wav"));
  EXPECT_STREQ(sink->Setup().formatName, "S16_LE");
  EXPECT_EQ(sink->Setup().rate, 8000);
  EXPECT_EQ(sink->Setup().voices, 1);
  EXPECT_GT(sink->Setup().fragmentSize, 0);
  // The sound is written in two pieces to show that their sizes are summed into the one bytes=1600
  // of the line.
  EXPECT_EQ(sink->Write(tone.data() + s.dataOffset, 1000), 1000);
  EXPECT_EQ(sink->Write(tone.data() + s.dataOffset + 1000, 600), 600);
  // Open and Write do not touch the file; Close creates it.
  EXPECT_EQ(ts::ReadFile(log), "");  // recorded when the sound is over
  sink->Close();
  EXPECT_EQ(ts::ReadFile(log), "/snd/1103.wav format=1 channels=1 rate=8000 bits=16 bytes=1600\n");
  sink->Close();  // closing twice records nothing more
  // 63 is the length of the line above with its newline, so a second record would show up here.
  EXPECT_EQ(ts::ReadFile(log).size(), 63u);

  // A log past 1 MB is moved aside before the next line.
  ASSERT_TRUE(ts::WriteFile(log, std::string((1 << 20) + 1, 'x')));
  // The file is one byte over the limit, the smallest size that rotates. The move happens in
  // Close, not in Open.
  ASSERT_TRUE(sink->Open(s.format, "next"));
  sink->Close();
  EXPECT_EQ(ts::ReadFile(log), "next format=1 channels=1 rate=8000 bits=16 bytes=0\n");
  EXPECT_EQ(ts::ReadFile(log + ".old").size(), size_t(1 << 20) + 1);
}

TEST(FileSink, PreferredSinkFollowsTheEnvironment) {
  ts::TempDir dir;
  std::string log = dir / "sound.log";
  setenv("DOVREL_SOUND_FILE", log.c_str(), 1);
  std::unique_ptr<SoundSink> sink(SoundOpenPreferred());
  // The sink copied the path when it was made, so the variable can go at once and does not reach
  // other tests in this process.
  unsetenv("DOVREL_SOUND_FILE");
  ASSERT_TRUE(sink);
  EXPECT_STREQ(sink->Name(), "file");
  WaveFormat f;
  // Mu-law with 8-bit samples checks that the name follows the tag, as the sample size alone would
  // give "U8".
  f.formatTag = kWaveFormatMuLaw;
  f.channels = 2;
  f.sampleRate = 8000;
  f.bitsPerSample = 8;
  f.blockAlign = 2;
  f.byteRate = 16000;
  ASSERT_TRUE(sink->Open(f, "x"));
  EXPECT_STREQ(sink->Setup().formatName, "MU_LAW");
  // This sink runs in real time, but nothing was written, so the test does not sleep. The sound is
  // still recorded, with bytes=0.
  sink->Close();
  EXPECT_EQ(ts::ReadFile(log), "x format=7 channels=2 rate=8000 bits=8 bytes=0\n");
}

}  // namespace
