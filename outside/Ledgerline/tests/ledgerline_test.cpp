// The historian writer on a private tree: entries sent to its queue name as the server sends
// them, and the day file it leaves read back in the historian's file format.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "client/ByteOrder.h"
#include "outside/Ledgerline/histfile.h"
#include "outside/Ledgerline/ledgerline_feed.h"
#include "platform/ipc/ipc.h"
#include "platform/testsupport/testsupport.h"

namespace {

using dovrel::test::BinPath;
using dovrel::test::Child;
using dovrel::test::ReadFile;
using dovrel::test::RunDir;
using dovrel::test::TempDir;
using dovrel::test::WaitForName;
using dovrel::test::WriteFile;

constexpr uint16_t kIndex = 12, kType = 1;
using ledgerline_feed::Morning;

struct Stored {
  double time;
  double value;
  bool operator==(const Stored& o) const { return time == o.time && value == o.value; }
};
std::ostream& operator<<(std::ostream& os, const Stored& s) {
  return os << "(" << s.time << ", " << s.value << ")";
}

std::string StoredBytes(const Stored& s) {
  std::string b(histfile::kSampleSize, '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(b.data());
  LePutF64(p, 0, s.time);   // head bytes 4 and 12, stored from byte 4 on
  LePutF64(p, 8, s.value);
  return b;
}

// Ledgerline with its queue held (as on a stalled disk): everything sent is written at its end,
// in one go, so that what the writer does with a whole back-fill is seen.
class LedgerlineRun {
 public:
  LedgerlineRun() {
    dayDir_ = tmp_ / ("conf/History/" + histfile::DayName(Morning()));
    for (const std::string& dir : {tmp_ / "conf", tmp_ / "conf/History", dayDir_})
      EXPECT_EQ(mkdir(dir.c_str(), 0755), 0) << dir;
  }
  std::string File() const { return dayDir_ + "/" + histfile::FileName(kIndex, kType); }
  // The day file as found before the writer starts.
  void Lay(const std::vector<Stored>& samples) {
    std::string bytes;
    for (const Stored& s : samples) bytes += StoredBytes(s);
    ASSERT_TRUE(WriteFile(File(), bytes));
  }
  void Start() {
    // The day directory watched for files put in place whole (renamed over the day file). The
    // creations of their temporary files are watched too: they stand between the renames,
    // which the kernel would otherwise fold into one event while none is read.
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch_, 0);
    ASSERT_GE(inotify_add_watch(watch_, dayDir_.c_str(), IN_MOVED_TO | IN_CREATE), 0);
    writer_ = Child(BinPath("Ledgerline"), {},
                    {"CONFPATH=" + tmp_ / "conf", "SRVRNAME=T1", "LEDGERLINE_HOLD=1"});
    ASSERT_TRUE(writer_.ok());
    ASSERT_TRUE(WaitForName("MVRHDQ", 10000));
    coid_ = name_open("MVRHDQ", 0);
    ASSERT_GT(coid_, 0);
  }
  ~LedgerlineRun() {
    if (coid_ > 0) ConnectDetach(coid_);
    if (watch_ >= 0) close(watch_);
  }
  // One sample as the server sends it; the writer's answer (0: its queue is full).
  int32_t Send(const Stored& s) {
    return ledgerline_feed::SendSample(coid_, kIndex, kType, s.time, s.value);
  }
  // Ends the writer as the server does; it writes out its queue first.
  int Stop() {
    writer_.Signal(SIGTERM);
    return writer_.Wait(60000);
  }
  // How many times a file was put in place over the day file since the start.
  int Rewrites() {
    int n = 0;
    alignas(inotify_event) char buf[4096];
    const std::string name = histfile::FileName(kIndex, kType);
    for (;;) {
      ssize_t got = read(watch_, buf, sizeof buf);
      if (got <= 0) break;
      for (char* p = buf; p < buf + got;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        if ((e->mask & IN_MOVED_TO) && e->len && name == e->name) ++n;
        p += sizeof(inotify_event) + e->len;
      }
    }
    return n;
  }
  std::vector<Stored> Read() const {
    const std::string bytes = ReadFile(File());
    EXPECT_EQ(bytes.size() % histfile::kSampleSize, 0u);
    std::vector<Stored> out;
    for (size_t at = 0; at + histfile::kSampleSize <= bytes.size(); at += histfile::kSampleSize) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
      out.push_back({LeGetF64(p, 0), LeGetF64(p, 8)});
    }
    return out;
  }

 private:
  RunDir run_;
  TempDir tmp_;
  std::string dayDir_;
  Child writer_;
  int coid_ = -1;
  int watch_ = -1;
};

// Samples that arrive older than the day file's last one (a back-fill) each go to their place
// in time, after those stored at the same time and in the order they came, and the file is
// put in place whole once for the lot, not once for each (which made an hour's back-fill of
// 1-second samples take minutes of synced rewrites).
TEST(Ledgerline, ABackFillGoesToItsPlacesInTimeInOneRewrite) {
  const double t0 = Morning();
  struct Case {
    const char* what;
    std::vector<Stored> stored;   // the day file before
    std::vector<Stored> sent;     // in this order
    std::vector<Stored> expected;
  };
  std::vector<Case> cases;
  {
    // An hour of 1-second samples back-filled before the one sample stored.
    Case c{"an hour oldest first", {{t0 + 3600, -1}}, {}, {}};
    for (int i = 0; i < 3600; ++i) c.sent.push_back({t0 + i, double(i)});
    c.expected = c.sent;
    c.expected.push_back({t0 + 3600, -1});
    cases.push_back(c);
  }
  {
    Case c{"newest first", {{t0 + 100, -1}}, {}, {}};
    for (int i = 99; i >= 0; --i) c.sent.push_back({t0 + i, double(i)});
    for (int i = 0; i < 100; ++i) c.expected.push_back({t0 + i, double(i)});
    c.expected.push_back({t0 + 100, -1});
    cases.push_back(c);
  }
  // Samples at times already stored come after those; in-order samples in between are
  // appended as they come.
  cases.push_back({"same times and appends between",
                   {{t0 + 10, 1}, {t0 + 20, 2}},
                   {{t0 + 10, 3}, {t0 + 30, 4}, {t0 + 5, 5}, {t0 + 10, 6}, {t0 + 25, 7},
                    {t0 + 5, 8}},
                   {{t0 + 5, 5}, {t0 + 5, 8}, {t0 + 10, 1}, {t0 + 10, 3}, {t0 + 10, 6},
                    {t0 + 20, 2}, {t0 + 25, 7}, {t0 + 30, 4}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LedgerlineRun r;
    ASSERT_NO_FATAL_FAILURE(r.Lay(c.stored));
    ASSERT_NO_FATAL_FAILURE(r.Start());
    for (const Stored& s : c.sent) ASSERT_EQ(r.Send(s), 1) << s;
    ASSERT_EQ(r.Stop(), 0);
    EXPECT_EQ(r.Read(), c.expected);
    EXPECT_EQ(r.Rewrites(), 1);
  }
}

}  // namespace
