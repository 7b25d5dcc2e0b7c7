#include "platform/testsupport/fuzz.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/time.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define DOVREL_FUZZ_SANITIZED 1
#endif

namespace dovrel::test {
namespace {

uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t Fnv(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() { return SplitMix(state_); }
  // 0 .. n-1 (0 when n is 0)
  size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }
  bool OneIn(int n) { return Below(static_cast<size_t>(n)) == 0; }

 private:
  uint64_t state_;
};

// Values a count or length field is set to: the edges a loader must survive.
uint32_t EdgeValue(Rng& r, int width) {
  static const uint32_t kEdges[] = {0u,          0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u,
                                    0x7FFFu,     0x8000u,     0xFFFFu,     0x7Fu,
                                    0x80u,       0xFFu,       0x10000u,    1u << 20,
                                    1u << 24,    1u,          2u,          0x40000000u};
  uint32_t v = r.OneIn(5) ? static_cast<uint32_t>(r.Next())
                          : kEdges[r.Below(sizeof kEdges / sizeof kEdges[0])];
  if (width == 1) return v & 0xFF;
  if (width == 2) return v & 0xFFFF;
  return v;
}

void PutLe(std::string& b, size_t off, int width, uint32_t v) {
  for (int i = 0; i < width && off + i < b.size(); ++i) b[off + i] = static_cast<char>(v >> (8 * i));
}

void Flip(std::string& b, Rng& r) {
  if (b.empty()) return;
  int k = 1 + static_cast<int>(r.Below(8));
  for (int i = 0; i < k; ++i) {
    size_t at = r.Below(b.size());
    b[at] = static_cast<char>(r.OneIn(2) ? b[at] ^ (1 << r.Below(8)) : static_cast<char>(r.Next()));
  }
}

void Cut(std::string& b, Rng& r) {
  size_t len = b.size();
  size_t to;
  switch (r.Below(6)) {
    case 0: to = 0; break;
    case 1: to = 1 + r.Below(8); break;
    case 2: to = 9 + r.Below(56); break;
    case 3: to = len / 2; break;
    case 4: to = len ? len - 1 : 0; break;
    default: to = r.Below(len + 1); break;
  }
  if (to < len) b.resize(to);
}

void SetField(std::string& b, const std::vector<FuzzField>& fields, Rng& r) {
  if (b.empty()) return;
  size_t off;
  int width;
  if (!fields.empty() && !r.OneIn(4)) {
    const FuzzField& f = fields[r.Below(fields.size())];
    off = f.offset;
    width = f.width;
  } else {
    static const int kWidths[] = {1, 2, 4};
    width = kWidths[r.Below(3)];
    off = r.Below(b.size());
  }
  PutLe(b, off, width, EdgeValue(r, width));
}

void Unterminate(std::string& b, Rng& r) {
  std::vector<size_t> zeros;
  for (size_t i = 0; i < b.size(); ++i)
    if (b[i] == '\0') zeros.push_back(i);
  if (zeros.empty()) return;
  size_t at = zeros[r.Below(zeros.size())];
  size_t run = 1 + r.Below(r.OneIn(3) ? 4096 : 64);
  for (size_t i = at; i < b.size() && i < at + run; ++i)
    if (b[i] == '\0') b[i] = 'A';
}

void Overlong(std::string& b, Rng& r) {
  static const size_t kLengths[] = {81, 160, 256, 511, 512, 1025, 5000, 70000};
  size_t n = kLengths[r.Below(sizeof kLengths / sizeof kLengths[0])];
  static const char kFill[] = "x9 ;|@#(<\xA0";
  char c = kFill[r.Below(sizeof kFill - 1)];
  b.insert(r.Below(b.size() + 1), n, c);
}

void Number(std::string& b, Rng& r) {
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t i = 0; i < b.size();) {
    if (b[i] >= '0' && b[i] <= '9') {
      size_t j = i;
      while (j < b.size() && b[j] >= '0' && b[j] <= '9') ++j;
      runs.emplace_back(i, j - i);
      i = j;
    } else {
      ++i;
    }
  }
  if (runs.empty()) return;
  static const char* const kNumbers[] = {"0",           "-1",         "2147483647",
                                         "2147483648",  "-2147483648", "4294967296",
                                         "99999999999999999999", "1e308", "nan",
                                         "32767",       "32768",      "65536",
                                         "-32769",      "255",        "256"};
  auto [at, len] = runs[r.Below(runs.size())];
  b.replace(at, len, kNumbers[r.Below(sizeof kNumbers / sizeof kNumbers[0])]);
}

void Repeat(std::string& b, Rng& r) {
  if (b.empty()) return;
  size_t at = r.Below(b.size());
  size_t len = 1 + r.Below(std::min<size_t>(256, b.size() - at));
  // A whole line when the input is text.
  if (r.OneIn(2)) {
    size_t s = b.rfind('\n', at);
    s = (s == std::string::npos) ? 0 : s + 1;
    size_t e = b.find('\n', at);
    e = (e == std::string::npos) ? b.size() : e + 1;
    at = s;
    len = e - s;
  }
  std::string chunk = b.substr(at, len);
  size_t times = r.OneIn(4) ? 200 + r.Below(2000) : 2 + r.Below(8);
  if (chunk.size() * times > (1u << 22)) times = (1u << 22) / (chunk.size() + 1) + 1;
  std::string rep;
  rep.reserve(chunk.size() * times);
  for (size_t i = 0; i < times; ++i) rep += chunk;
  b.insert(at, rep);
}

void Drop(std::string& b, Rng& r) {
  if (b.empty()) return;
  size_t at = r.Below(b.size());
  size_t len = 1 + r.Below(std::min<size_t>(256, b.size() - at));
  b.erase(at, len);
}

void Insert(std::string& b, Rng& r) {
  size_t n = 1 + r.Below(16);
  std::string add;
  for (size_t i = 0; i < n; ++i) add += static_cast<char>(r.Next());
  b.insert(r.Below(b.size() + 1), add);
}

// The input under test, told when the process dies on it.
char g_current[512];

void TellCurrent() {
  ssize_t n = write(2, g_current, strlen(g_current));
  (void)n;
}

void OnAlarm(int) {
  static const char kHang[] = "fuzz: input took too long (a hang) - ";
  ssize_t n = write(2, kHang, sizeof kHang - 1);
  (void)n;
  TellCurrent();
  _exit(3);
}

#if !defined(DOVREL_FUZZ_SANITIZED)
void OnCrash(int sig) {
  static const char kCrash[] = "fuzz: crashed on ";
  ssize_t n = write(2, kCrash, sizeof kCrash - 1);
  (void)n;
  TellCurrent();
  signal(sig, SIG_DFL);
  raise(sig);
}
#endif

// The bound of an input: the processor time the process spends on it, which a machine busy
// with other work does not stretch (an input that loops for ever spends it all); and, for an
// input stuck in a wait that spends none, ten times as long on the clock.
constexpr int kWaitFactor = 10;
void SetTimer(int seconds) {
  itimerval t{};
  t.it_value.tv_sec = seconds;
  setitimer(ITIMER_PROF, &t, nullptr);
  t.it_value.tv_sec = long(seconds) * kWaitFactor;
  setitimer(ITIMER_REAL, &t, nullptr);
}

}  // namespace

int FuzzRuns(int default_runs) {
  const char* env = getenv("DOVREL_FUZZ_RUNS");
  if (env && *env) {
    int n = atoi(env);
    if (n > 0) return n;
  }
  return default_runs;
}

std::string FuzzMutate(const FuzzSeed& seed, uint64_t n) {
  Rng r(Fnv(seed.name) ^ (n * 0x2545F4914F6CDD1Dull) ^ seed.bytes.size());
  std::string b = seed.bytes;
  int count = 1 + static_cast<int>(r.Below(3));
  for (int i = 0; i < count; ++i) {
    switch (r.Below(10)) {
      case 0: Flip(b, r); break;
      case 1: Cut(b, r); break;
      case 2:
      case 3: SetField(b, seed.fields, r); break;
      case 4: Unterminate(b, r); break;
      case 5: Overlong(b, r); break;
      case 6: Number(b, r); break;
      case 7: Repeat(b, r); break;
      case 8: Drop(b, r); break;
      default: Insert(b, r); break;
    }
  }
  if (b == seed.bytes) Insert(b, r);  // never spend an input on the seed itself
  return b;
}

int FuzzLoader(const std::vector<FuzzSeed>& seeds, int runs,
               const std::function<void(const std::string& bytes)>& load, int seconds_per_input) {
  // A replay (DOVREL_FUZZ_ONLY=n) runs each seed itself and then input n, wherever n lies
  // against the count of inputs: a whole run has run the seed first as well, and the test's
  // checks on its seeds and counts hold. n = -1 replays the seed alone. A load of the seeds
  // alone (runs 0) stays so.
  const char* only_env = getenv("DOVREL_FUZZ_ONLY");
  const bool replay = only_env && *only_env && runs > 0;
  const long only = replay ? atol(only_env) : -1;
  // DOVREL_FUZZ_SEED=<name> gives that seed alone its inputs: the others load themselves only,
  // so that a long run can go on with one seed where it stopped.
  const char* seed_env = getenv("DOVREL_FUZZ_SEED");
  const std::string seed_only = seed_env ? seed_env : "";
#if defined(DOVREL_FUZZ_SANITIZED)
  __sanitizer_set_death_callback(TellCurrent);
  seconds_per_input *= 3;  // the sanitizer build runs a few times slower
#else
  struct sigaction crash {};
  crash.sa_handler = OnCrash;
  struct sigaction old_segv, old_bus, old_abrt, old_fpe;
  sigaction(SIGSEGV, &crash, &old_segv);
  sigaction(SIGBUS, &crash, &old_bus);
  sigaction(SIGABRT, &crash, &old_abrt);
  sigaction(SIGFPE, &crash, &old_fpe);
#endif
  struct sigaction alarm_action {};
  alarm_action.sa_handler = OnAlarm;
  struct sigaction old_alarm, old_prof;
  sigaction(SIGALRM, &alarm_action, &old_alarm);
  sigaction(SIGPROF, &alarm_action, &old_prof);

  int done = 0;
  for (const FuzzSeed& seed : seeds) {
    const bool others = !seed_only.empty() && seed.name != seed_only;
    const long last = others ? -1L : replay ? only : runs - 1L;
    for (long n = -1; n <= last; ++n) {
      if (replay && n >= 0 && n != only) continue;
      snprintf(g_current, sizeof g_current,
               "seed \"%s\", input %ld (replay: DOVREL_FUZZ_ONLY=%ld; -1 is the seed itself)\n",
               seed.name.c_str(), n, n);
      std::string bytes = n < 0 ? seed.bytes : FuzzMutate(seed, static_cast<uint64_t>(n));
      SetTimer(seconds_per_input);
      load(bytes);
      SetTimer(0);
      ++done;
    }
  }

  sigaction(SIGALRM, &old_alarm, nullptr);
  sigaction(SIGPROF, &old_prof, nullptr);
#if defined(DOVREL_FUZZ_SANITIZED)
  __sanitizer_set_death_callback(nullptr);
#else
  sigaction(SIGSEGV, &old_segv, nullptr);
  sigaction(SIGBUS, &old_bus, nullptr);
  sigaction(SIGABRT, &old_abrt, nullptr);
  sigaction(SIGFPE, &old_fpe, nullptr);
#endif
  g_current[0] = '\0';
  return done;
}

}  // namespace dovrel::test
