/*
 * Makes up a sampled curve and stores such samples as fixed-size binary records. DailyCycle
 * returns a plain vector that can go straight into WriteHistory, which packs the samples in memory
 * by day and then writes one file per day. Neither function keeps state between calls.
 */
#include "demo/testing/histgen.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>

#include "client/RecordHeader.h"
#include "outside/Ledgerline/histfile.h"
#include "platform/files/files.h"

namespace histgen {

std::vector<Sample> DailyCycle(double start, double end, double step, double base,
                               double amplitude, double noise, uint32_t seed) {
  std::vector<Sample> out;
  // Negated comparisons refuse NaN as well as a zero or negative step, which would never reach
  // end.
  if (!(step > 0) || !(start <= end)) return out;
  uint32_t state = seed * 2654435761u + 1;
  const double pi = std::acos(-1.0);
  for (double t = start; t <= end; t += step) {
    time_t secs = time_t(t);
    struct tm tm{};
    localtime_r(&secs, &tm);
    double hour = tm.tm_hour + tm.tm_min / 60.0 + tm.tm_sec / 3600.0;
    state = state * 1664525u + 1013904223u;
    // The upper 24 bits map to -1 up to just below 1: 0 gives -1 and 8388608 gives 0.
    double unit = double(state >> 8) / double(1u << 24) * 2 - 1;  // -1 .. 1
    // At hour 14 the cosine is 1, at hour 2 it is -1.
    out.push_back({t, base + amplitude * std::cos((hour - 14) * pi / 12) + noise * unit});
  }
  return out;
}

bool WriteHistory(const std::string& root, uint16_t index, uint16_t type,
                  const std::vector<Sample>& samples, std::string* error) {
  const size_t size = histfile::StoredSize(type);
  std::map<std::string, std::string> days;
  for (const Sample& s : samples) {
    std::string rec(size, '\0');
    uint8_t* p = reinterpret_cast<uint8_t*>(rec.data());
    std::memcpy(p + RecHead::TimeStamp - 4, &s.time, 8);
    if (type == 2) p[RecHead::State - 4] = uint8_t(s.value);
    else std::memcpy(p + RecHead::Value - 4, &s.value, 8);
    uint32_t flags = HIST_FLAG_NORMAL;
    std::memcpy(p + RecHead::Flags - 4, &flags, 4);
    uint16_t quality = 7;
    std::memcpy(p + RecHead::QualityWord - 4, &quality, 2);
    // Records are appended as they come, so the caller's order becomes the file's order.
    days[histfile::DayName(s.time)] += rec;
  }
  if (::mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
    *error = root + ": " + std::strerror(errno);
    return false;
  }
  // A failure here leaves the days already written in place.
  for (const auto& [day, bytes] : days) {
    std::string dir = root + "/" + day;
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
      *error = dir + ": " + std::strerror(errno);
      return false;
    }
    std::string path = dir + "/" + histfile::FileName(index, type);
    if (WriteFileAtomic(path.c_str(), bytes.data(), bytes.size()) != 0) {
      *error = path + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace histgen
