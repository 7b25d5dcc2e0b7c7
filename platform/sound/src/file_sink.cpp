// The file sink: records what would have been played, one line per sound.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/sound/sound.h"

namespace {

// The size is compared with ">", so a file of exactly 1048576 bytes is still appended to.
constexpr off_t kRotateSize = 1 << 20;
constexpr int kFragmentBytes = 4096;

class FileSink : public SoundSink {
 public:
  FileSink(const char* path, bool realTime) : path_(path ? path : ""), realTime_(realTime) {}
  ~FileSink() override { Close(); }

  bool Open(const WaveFormat& format, const char* label) override {
    // The previous sound must be recorded before its label, format and byte count are overwritten
    // below.
    Close();
    // A blockAlign of 0 would divide by zero in the fragment size below. After a refusal the sink
    // stays closed, so Write fails and Close records nothing.
    if (format.channels == 0 || format.sampleRate == 0 || format.blockAlign == 0) {
      error_ = "format refused";
      return false;
    }
    format_ = format;
    label_ = label ? label : "";
    bytes_ = 0;
    setup_.formatName = format.formatTag == kWaveFormatALaw    ? "A_LAW"
                        : format.formatTag == kWaveFormatMuLaw ? "MU_LAW"
                        : format.bitsPerSample == 8            ? "U8"
                        : format.bitsPerSample == 24           ? "S24_3LE"
                                                               : "S16_LE";
    // Rounded down to whole frames: 6-byte frames give 4096 - 4 = 4092.
    setup_.fragmentSize = kFragmentBytes - kFragmentBytes % format.blockAlign;
    // A frame larger than 4096 bytes rounds down to 0, so the fragment becomes one whole frame.
    if (setup_.fragmentSize <= 0) setup_.fragmentSize = format.blockAlign;
    setup_.fragments = 4;
    setup_.rate = int(format.sampleRate);
    setup_.voices = format.channels;
    open_ = true;
    error_.clear();
    return true;
  }
  const SoundSetup& Setup() const override { return setup_; }

  long Write(const void*, size_t bytes) override {
    if (!open_) {
      error_ = "not open";
      return kSoundFailed;
    }
    bytes_ += bytes;
    if (realTime_ && format_.byteRate > 0) {
      // 24000 bytes at 16000 bytes a second are 1.5 s, split into 1 second and 500000000 ns,
      // because nanosleep wants the nanoseconds below one second.
      double seconds = double(bytes) / double(format_.byteRate);
      timespec ts{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
      // nanosleep stores the time left in the same ts, so a signal resumes the wait and does not
      // start it over.
      while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
      }
    }
    return long(bytes);
  }

  void Close() override {
    if (!open_) return;
    // Cleared before anything can fail, so each successful Open leads to one attempt to record.
    // The destructor's Close after an explicit one does nothing.
    open_ = false;
    struct stat st{};
    // Done before the append, so the new line starts the fresh file. The rename replaces an
    // earlier ".old", so only one older log is kept.
    if (::stat(path_.c_str(), &st) == 0 && st.st_size > kRotateSize)
      std::rename(path_.c_str(), (path_ + ".old").c_str());
    char line[1200];
    int n = std::snprintf(line, sizeof line, "%s format=%u channels=%u rate=%u bits=%u bytes=%zu\n",
                          label_.c_str(), format_.formatTag, format_.channels,
                          format_.sampleRate, format_.bitsPerSample, bytes_);
    if (n < 0) return;
    // snprintf returns the length it wanted, not what fitted. A long label cuts the line to 1199
    // bytes, the last of them turned into the newline so that the next record starts on its own
    // line.
    if (size_t(n) >= sizeof line) {
      n = int(sizeof line) - 1;
      line[n - 1] = '\n';
    }
    // One append of the whole line, so readers never see half of it.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
      error_ = std::string("cannot open ") + path_ + ": " + std::strerror(errno);
      return;
    }
    if (::write(fd, line, size_t(n)) != n) error_ = std::strerror(errno);
    ::close(fd);
  }
  const char* Error() const override { return error_.c_str(); }
  const char* Name() const override { return "file"; }

 private:
  std::string path_;
  bool realTime_;
  bool open_ = false;
  WaveFormat format_;
  SoundSetup setup_;
  std::string label_;
  size_t bytes_ = 0;
  std::string error_;
};

}  // namespace

SoundSink* NewFileSink(const char* path, bool realTime) { return new FileSink(path, realTime); }

SoundSink* SoundOpenPreferred() {
  const char* file = std::getenv("DOVREL_SOUND_FILE");
  // The variable is looked at before the device, so a test that sets it never opens the sound
  // card.
  if (file && *file) return NewFileSink(file, true);
  if (SoundSink* device = NewAlsaSink(nullptr)) return device;
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/dovrel-sound-" +
                     std::to_string(getuid()) + ".log";
  // The user id keeps the logs of different users apart in a shared /tmp. Real time makes Write
  // take as long here as it would with a device.
  return NewFileSink(path.c_str(), true);
}
