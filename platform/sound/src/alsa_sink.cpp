// The sound device through ALSA: interleaved writes, waited for with a 2-second limit.
#include <alsa/asoundlib.h>

#include <cerrno>
#include <string>

#include "platform/sound/sound.h"

namespace {

// This limits each wait for room in the device's buffer, not a whole Write. A Write of many
// fragments may last much longer as long as the device keeps taking data.
constexpr int kWaitMs = 2000;
constexpr unsigned kLatencyUs = 250000;

// libasound prints its own complaints (no card, no configuration) on standard error; the
// suite reports through its sinks' errors instead.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

// The format tag is tested before the sample size because A-law and mu-law samples are also 8 bits
// wide and would otherwise be played as U8.
snd_pcm_format_t AlsaFormat(const WaveFormat& f, const char** name) {
  if (f.formatTag == kWaveFormatALaw) return *name = "A_LAW", SND_PCM_FORMAT_A_LAW;
  if (f.formatTag == kWaveFormatMuLaw) return *name = "MU_LAW", SND_PCM_FORMAT_MU_LAW;
  if (f.bitsPerSample == 8) return *name = "U8", SND_PCM_FORMAT_U8;
  if (f.bitsPerSample == 24) return *name = "S24_3LE", SND_PCM_FORMAT_S24_3LE;
  return *name = "S16_LE", SND_PCM_FORMAT_S16_LE;
}

class AlsaSink : public SoundSink {
 public:
  explicit AlsaSink(std::string device) : device_(std::move(device)) {}
  ~AlsaSink() override { Close(); }

  bool Open(const WaveFormat& format, const char* /*label*/) override {
    Close();
    error_.clear();
    // Opened non-blocking, so a busy device gives an error here instead of a wait, and a full
    // buffer gives -EAGAIN in Write.
    int rc = snd_pcm_open(&pcm_, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (rc < 0) return Fail("snd_pcm_open failed: ", rc);
    snd_pcm_format_t alsaFormat = AlsaFormat(format, &setup_.formatName);
    rc = snd_pcm_set_params(pcm_, alsaFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels,
                            format.sampleRate, 1, kLatencyUs);
    if (rc < 0) return Fail("snd_pcm_set_params failed: ", rc);
    snd_pcm_uframes_t buffer = 0, period = 0;
    if ((rc = snd_pcm_get_params(pcm_, &buffer, &period)) < 0)
      return Fail("snd_pcm_get_params failed: ", rc);
    if ((rc = snd_pcm_prepare(pcm_)) < 0) return Fail("snd_pcm_prepare failed: ", rc);
    // Write divides by frame_, so a blockAlign of 0 becomes 1.
    frame_ = format.blockAlign ? format.blockAlign : 1;
    // ALSA counts a period in frames, the suite in bytes: 1000 frames of 16-bit stereo are 4000
    // bytes. Without a period, 4096 is rounded down to whole frames, which is 4092 for 6-byte
    // frames.
    setup_.fragmentSize = int(period ? period * frame_ : 4096 - 4096 % frame_);
    setup_.fragments = period ? int(buffer / period) : 1;
    setup_.rate = int(format.sampleRate);
    setup_.voices = format.channels;
    return true;
  }
  const SoundSetup& Setup() const override { return setup_; }

  long Write(const void* data, size_t bytes) override {
    if (!pcm_) return kSoundFailed;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // From here on, left counts frames and p moves in bytes. A partial frame at the end is not
    // written, and the return value leaves it out too: 10 bytes of 4-byte frames return 8.
    snd_pcm_uframes_t left = bytes / frame_;
    while (left > 0) {
      int ready = snd_pcm_wait(pcm_, kWaitMs);
      if (ready == 0) return kSoundTimedOut;
      // A wait that reports an error the library can recover from goes straight on to the write
      // below.
      if (ready < 0 && snd_pcm_recover(pcm_, ready, 1) < 0) return Fail2(ready);
      snd_pcm_sframes_t n = snd_pcm_writei(pcm_, p, left);
      // The device had no room after all. Going back to snd_pcm_wait keeps the 2-second limit in
      // force and avoids a busy loop.
      if (n == -EAGAIN) continue;
      if (n < 0) {
        // An underrun or a suspended device: prepared again, the rest still goes out.
        error_ = std::string("snd_pcm_writei failed: ") + snd_strerror(int(n));
        if (snd_pcm_recover(pcm_, int(n), 1) < 0) return Fail2(int(n));
        continue;
      }
      p += size_t(n) * frame_;
      left -= snd_pcm_uframes_t(n);
    }
    return long(bytes - bytes % frame_);
  }

  void Close() override {
    if (!pcm_) return;
    // In non-blocking mode snd_pcm_drain would return at once and the close would cut off the
    // queued samples. Blocking mode makes it wait until they have played.
    snd_pcm_nonblock(pcm_, 0);
    snd_pcm_drain(pcm_);
    snd_pcm_close(pcm_);
    pcm_ = nullptr;
  }
  const char* Error() const override { return error_.c_str(); }
  const char* Name() const override { return "alsa"; }

 private:
  // Used by Open only. It leaves pcm_ null, which is how Write and Close recognise a sink that is
  // not open.
  bool Fail(const char* what, int rc) {
    error_ = std::string(what) + snd_strerror(rc);
    if (pcm_) snd_pcm_close(pcm_);
    pcm_ = nullptr;
    return false;
  }
  // Unlike Fail, this keeps pcm_ open, so a later Close or Open still has to release the device.
  long Fail2(int rc) {
    error_ = std::string("playback channel error: ") + snd_strerror(rc);
    return kSoundFailed;
  }

  std::string device_;
  snd_pcm_t* pcm_ = nullptr;
  size_t frame_ = 1;
  SoundSetup setup_;
  std::string error_;
};

}  // namespace

SoundSink* NewAlsaSink(const char* device) {
  // The handler applies to the whole process and is set before the probe, since the probe is the
  // first call that may complain.
  snd_lib_error_set_handler(Quiet);
  std::string name = device && *device ? device : "default";
  // A device that cannot be opened now is no device to play on.
  snd_pcm_t* probe = nullptr;
  // The probe is closed again at once, so it does not hold the device when Open wants it. Success
  // here promises nothing for later: Open can still fail and must be checked.
  if (snd_pcm_open(&probe, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
    return nullptr;
  snd_pcm_close(probe);
  return new AlsaSink(name);
}
