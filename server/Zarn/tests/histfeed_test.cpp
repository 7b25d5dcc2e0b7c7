// The historian feed end to end: the server feeds the real historian writer, whose files the
// real historian reader serves back through request 60 (and its day menu through 67).
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/controls.h"
#include "platform/proc/proc.h"
#include "server/Zarn/histfeed.h"
#include "server/Zarn/tests/forked.h"
#include "server/Zarn/tests/records_fixture.h"

namespace records_test {
namespace {

struct Sample {
  int index;
  double time;
  double value;
  uint32_t flags;
  std::string text;
};

struct Answer {
  int status = 0;
  std::vector<Sample> samples;
  double start = 0;
  int continuation = 0;
};

constexpr int kFieldIos = 1;

class HistFeed : public RecordsEnv {
 protected:
  // The test's own writes are those of the field: it is the I/O server of the records it
  // makes (Historised), so that the dead band and the minimum interval apply to them.
  void StartWithHistorian(std::vector<std::string> args = {"-d", "-E"}) {
    StartZarn(args);
    ASSERT_TRUE(ts::WaitForName("MVRHDQ", 10000));
    ASSERT_NE(IOServerAttachCtrlMgr(kServer, kFieldIos, 10), nullptr);
    t0_ = std::floor(double(std::time(nullptr))) - 600;
  }

  // A head image of a record with a time stamp, written by index; the write's status.
  int Put(int index, int type, double time, double value, uint32_t flags) {
    std::vector<uint8_t> head = Image(type, value, flags);
    head.resize(68);
    DbPutF64(head.data(), 4, time);
    return WriteByIndex(index, head);
  }

  // One history read through the server (busy answers are asked again).
  Answer HistRead(int index, int type, double start, double end, double step = 0, int wanted = 0,
              int continuation = 0) {
    Answer a;
    zarn_test::Client c;
    for (int tries = 0; tries < 100; ++tries) {
      uint8_t* m = c.Request(60, 76);
      DbPutF64(m, 16, start);
      DbPutF64(m, 24, end);
      DbPutF64(m, 32, step);
      std::strcpy(reinterpret_cast<char*>(m + 40), kServer);
      DbPutI16(m, 54, int16_t(index));
      DbPutI16(m, 56, int16_t(type));
      DbPutI32(m, 60, continuation);
      DbPutI32(m, 64, wanted);
      DbPutU8(m, 72, 1);
      if (c.Send(76) < 16) return a;
      if (c.status() != 10) break;
      usleep(20000);
    }
    a.status = c.status();
    a.start = DbGetF64(c.buf(), 16);
    a.continuation = DbGetI32(c.buf(), 60);
    int n = DbGetI32(c.buf(), 68);
    size_t size = type == 3 ? 340 : 36;
    EXPECT_EQ(DbMsgDataLength(c.buf()), size_t(n) * size);
    for (int i = 0; i < n; ++i) {
      const uint8_t* s = c.buf() + 76 + size_t(i) * size;
      Sample x{DbGetU16(s, 0), DbGetF64(s, 4), type == 2 ? double(s[12]) : DbGetF64(s, 12),
               DbGetU32(s, 20), type == 3 ? std::string(reinterpret_cast<const char*>(s + 36)) : ""};
      a.samples.push_back(x);
    }
    return a;
  }

  // Reads until count samples are there (the writer stores behind the queue, and puts
  // back-filled samples into their day file at its next sync): the bound only keeps a lost
  // sample from hanging the test.
  Answer ReadCount(int index, int type, double start, double end, size_t count) {
    Answer a;
    ts::WaitUntil([&] {
      a = HistRead(index, type, start, end);
      return a.samples.size() >= count;
    }, 60000);
    return a;
  }

  void TearDown() override {
    // Stopped before the server: the stand-in ends its FastQueue too.
    if (fastHist_.ok() && (!fastHist_.Signal(SIGTERM) || fastHist_.Wait(5000) < 0))
      fastHist_.Kill();
    RecordsEnv::TearDown();
  }

  // The high-speed historian stand-in, which starts its queue task under "MVRHSQ" and keeps
  // each entry it takes as a line "<index> <type> <time stamp> <value>" of fastFile_.
  void StartFastHist() {
    fastFile_ = tree_.conf() + "/fasthist.txt";
    fastHist_ = ts::Child(ts::BinPath("FastHist"), {"-o", fastFile_}, tree_.Env());
    ASSERT_TRUE(fastHist_.ok());
    ASSERT_TRUE(ts::WaitForName("MVRHSQ", 10000));
  }
  // Whether the high-speed historian keeps an entry of the record at the time stamp.
  bool FastKept(int index, int type, double time) {
    char head[64];
    std::snprintf(head, sizeof head, "%d %d %.3f ", index, type, time);
    std::string all = ts::ReadFile(fastFile_);
    return all.find(std::string("\n") + head) != std::string::npos || all.rfind(head, 0) == 0;
  }

  double t0_ = 0;
  ts::Child fastHist_;
  std::string fastFile_;
};

std::vector<uint8_t> Historised(int type, double value, double deadBand = 0) {
  std::vector<uint8_t> img = Image(type, value, RecordFlag::Historian);
  if (type == 1) DbPutF64(img.data(), NumericRec::HistDeadBand, deadBand);
  DbPutU16(img.data(), CommonRec::IoServerId, kFieldIos);
  return img;
}

TEST_F(HistFeed, DeadBandAndMinimumIntervalDecideWhatIsKept) {
  StartWithHistorian();
  int idx = MakeRecord("HIST", 1, "FLOW", Historised(1, 0, 0.5));
  ASSERT_GT(idx, 0);
  const uint32_t f = RecordFlag::Historian;
  struct Step { double dt, value; } steps[] = {
      {0, 10.0}, {1, 10.3} /* inside the dead band */, {2, 10.6},
      {2.1, 11.6} /* 0.1 s after the last one kept */, {3, 12.6}};
  for (const Step& s : steps) ASSERT_EQ(Put(idx, 1, t0_ + s.dt, s.value, f), 1);
  // Every write changed the record, kept or not.
  EXPECT_DOUBLE_EQ(ReadNumeric(nullptr, idx), 12.6);

  Answer a = ReadCount(idx, 1, t0_ - 1, t0_ + 10, 3);
  EXPECT_EQ(a.status, 1);
  ASSERT_EQ(a.samples.size(), 3u);
  double times[] = {t0_, t0_ + 2, t0_ + 3}, values[] = {10.0, 10.6, 12.6};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a.samples[size_t(i)].index, idx);
    EXPECT_DOUBLE_EQ(a.samples[size_t(i)].time, times[i]);
    EXPECT_DOUBLE_EQ(a.samples[size_t(i)].value, values[i]);
    EXPECT_TRUE(a.samples[size_t(i)].flags & RecordFlag::Historian);  // the flags word at 20
  }
}

// The field writes the point every second. A value an operator writes a moment after one of
// the field's, or within the dead band, is what was done and stands: it is kept with its own
// time stamp. So is a value the I/O server writes carrying out a control. The field's own
// values are thinned as before.
TEST_F(HistFeed, AnOperatorsValueAMomentAfterTheFieldsIsKept) {
  StartWithHistorian();
  int idx = MakeRecord("HIST", 1, "TEMP_IN", Historised(1, 0, 0.5));
  ASSERT_GT(idx, 0);
  const uint32_t f = RecordFlag::Historian;
  auto byOperator = [&](double dt, double value) {
    zarn_forked::Forked op([&] { return std::vector<double>{double(Put(idx, 1, t0_ + dt, value, f))}; });
    EXPECT_EQ(op.Results(10000), std::vector<double>{1.0}) << dt;
  };
  ASSERT_EQ(Put(idx, 1, t0_, 5.5, f), 1);
  byOperator(0.1, 4.5);   // 0.1 s after the field's value
  byOperator(0.2, 4.6);   // and inside the dead band of the one before
  ASSERT_EQ(Put(idx, 1, t0_ + 1.0, 5.6, f), 1);
  ASSERT_EQ(Put(idx, 1, t0_ + 1.1, 7.0, f | RecordFlag::ControlPending), 1);  // a control
  ASSERT_EQ(Put(idx, 1, t0_ + 1.2, 8.0, f), 1);  // the field again, too soon: thinned
  ASSERT_EQ(Put(idx, 1, t0_ + 3.0, 9.0, f), 1);

  Answer a = ReadCount(idx, 1, t0_ - 1, t0_ + 10, 6);
  ASSERT_EQ(a.samples.size(), 6u);
  std::pair<double, double> want[] = {{0, 5.5}, {0.1, 4.5}, {0.2, 4.6}, {1.0, 5.6}, {1.1, 7.0},
                                      {3.0, 9.0}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(a.samples[i].time, t0_ + want[i].first) << i;
    EXPECT_DOUBLE_EQ(a.samples[i].value, want[i].second) << i;
  }
}

// A writer the server knows nothing of (no I/O server of the record, no control queue: a field
// driver of another kind, FieldLink started without its control option) writing its values
// again and again is thinned as the field is: only a change of writer passes whole.
TEST_F(HistFeed, AnUnknownWritersOwnValuesAreThinned) {
  StartWithHistorian();
  std::vector<uint8_t> img = Historised(1, 0);
  DbPutU16(img.data(), CommonRec::IoServerId, 0);
  int idx = MakeRecord("HIST", 1, "LEVEL", img);
  ASSERT_GT(idx, 0);
  const uint32_t f = RecordFlag::Historian;
  zarn_forked::Forked driver([&] {
    std::vector<double> out;
    for (auto [dt, v] : {std::pair{0.0, 1.0}, {0.1, 2.0}, {1.0, 3.0}})
      out.push_back(double(Put(idx, 1, t0_ + dt, v, f)));
    return out;
  });
  EXPECT_EQ(driver.Results(10000), (std::vector<double>{1.0, 1.0, 1.0}));
  Answer a = ReadCount(idx, 1, t0_ - 1, t0_ + 10, 2);
  ASSERT_EQ(a.samples.size(), 2u);
  EXPECT_DOUBLE_EQ(a.samples[0].value, 1.0);
  EXPECT_DOUBLE_EQ(a.samples[1].value, 3.0);
}

TEST_F(HistFeed, LongerMinimumIntervalFromTheOption) {
  StartWithHistorian({"-d", "-E", "-w", "1"});
  int idx = MakeRecord("HIST", 1, "PRESS", Historised(1, 0));
  ASSERT_GT(idx, 0);
  for (auto [dt, v] : {std::pair{0.0, 1.0}, {0.5, 2.0}, {0.9, 3.0}, {1.5, 4.0}})
    ASSERT_EQ(Put(idx, 1, t0_ + dt, v, RecordFlag::Historian), 1);
  Answer a = ReadCount(idx, 1, t0_ - 1, t0_ + 10, 2);
  ASSERT_EQ(a.samples.size(), 2u);
  EXPECT_DOUBLE_EQ(a.samples[1].value, 4.0);
}

TEST_F(HistFeed, HistorianOnlyWritesReadBackInSlicesAndSteps) {
  StartWithHistorian();
  int idx = MakeRecord("HIST", 1, "BACKFILL", Historised(1, 5.0));
  ASSERT_GT(idx, 0);
  const uint32_t f = RecordFlag::Historian | RecordFlag::HistorianOnlyWrite;
  // 1700 samples, three to a time stamp; written newest first, so the writer must order them.
  const int n = 1700;
  for (int i = n - 1; i >= 0; --i) ASSERT_EQ(Put(idx, 1, t0_ + (i / 3) * 0.01, i, f), 1);
  EXPECT_DOUBLE_EQ(ReadNumeric(nullptr, idx), 5.0);  // the record itself is left alone

  // The oldest samples were written last: once they are kept, all are.
  ASSERT_EQ(ReadCount(idx, 1, t0_, t0_, 3).samples.size(), 3u);
  double end = t0_ + 100;
  Answer all = HistRead(idx, 1, t0_, end);
  ASSERT_EQ(all.status, 2) << all.samples.size();
  ASSERT_EQ(all.samples.size(), 1600u);
  Answer rest = HistRead(idx, 1, all.start, end, 0, 0, all.continuation);
  EXPECT_EQ(rest.status, 1);
  ASSERT_EQ(rest.samples.size(), 100u);
  all.samples.insert(all.samples.end(), rest.samples.begin(), rest.samples.end());
  std::vector<bool> seen(n, false);
  for (size_t i = 0; i < all.samples.size(); ++i) {
    int v = int(all.samples[i].value);
    ASSERT_TRUE(v >= 0 && v < n);
    EXPECT_FALSE(seen[size_t(v)]) << v;
    seen[size_t(v)] = true;
    if (i) {
      EXPECT_GE(all.samples[i].time, all.samples[i - 1].time);
    }
  }

  // One sample per second, each holding the last value kept at its time.
  Answer stepped = HistRead(idx, 1, t0_ - 2, t0_ + 10, 1.0);
  ASSERT_EQ(stepped.samples.size(), 11u);  // nothing before t0
  EXPECT_DOUBLE_EQ(stepped.samples[0].time, t0_);
  EXPECT_EQ(int(stepped.samples[0].value) / 3, 0);
  EXPECT_DOUBLE_EQ(stepped.samples[10].time, t0_ + 10);
  EXPECT_EQ(int(stepped.samples[10].value) / 3, (n - 1) / 3);  // the last time stamp
}

TEST_F(HistFeed, FullQueueGivesMinus6AndTheRecordStillChanges) {
  setenv("LEDGERLINE_HOLD", "1", 1);  // the writer's disk stalls: its queue fills
  StartWithHistorian({"-d", "-E", "-l", "3"});
  int idx = MakeRecord("HIST", 1, "FAST", Historised(1, 0));
  ASSERT_GT(idx, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Put(idx, 1, t0_ + i, i + 1, RecordFlag::Historian), 1);
  EXPECT_EQ(Put(idx, 1, t0_ + 3, 4, RecordFlag::Historian), -6);
  EXPECT_DOUBLE_EQ(ReadNumeric(nullptr, idx), 4.0);
}

TEST_F(HistFeed, NoHistorianGives28153AndTheRecordStillChanges) {
  StartZarn({"-d", "-E", "-H"});
  int idx = MakeRecord("HIST", 1, "LOST", Historised(1, 0));
  ASSERT_GT(idx, 0);
  EXPECT_EQ(Put(idx, 1, double(std::time(nullptr)), 7, RecordFlag::Historian), 28153);
  EXPECT_DOUBLE_EQ(ReadNumeric(nullptr, idx), 7.0);
  // Without the historian flags nothing is fed: no failure.
  EXPECT_EQ(Put(idx, 1, double(std::time(nullptr)), 8, 0), 1);
  // The skip-once flag keeps the historian out and is cleared in the record.
  EXPECT_EQ(Put(idx, 1, double(std::time(nullptr)), 9,
                RecordFlag::Historian | RecordFlag::SkipHistorianOnce), 1);
  std::vector<uint8_t> back = Read(idx, 68);
  EXPECT_FALSE(DbGetU32(back.data(), 20) & RecordFlag::SkipHistorianOnce);
}

// A write for the historian only stores nothing else: one the historian did not take kept
// nothing at all, and the writer is told so (not "stored, history missed"), the first send
// that fails as much as the next ones dropped while the historian counts as out.
TEST_F(HistFeed, AHistorianOnlyWriteTheHistorianDidNotTakeIsAFailure) {
  StartZarn({"-d", "-E", "-H"});
  const uint32_t f = RecordFlag::Historian | RecordFlag::HistorianOnlyWrite;
  struct Case {
    int type;
    const char* name;
  };
  for (const Case& c : {Case{3, "NOTE"}, Case{1, "LEVEL"}, Case{2, "VALVE"}}) {
    SCOPED_TRACE(c.name);
    int idx = MakeRecord("HIST", c.type, c.name, Historised(c.type, 1));
    ASSERT_GT(idx, 0);
    std::vector<uint8_t> before = Read(idx, int(Image(c.type, 0).size()));
    ASSERT_FALSE(before.empty());
    for (int i = 0; i < 2; ++i) {
      std::vector<uint8_t> img = Image(c.type, 0, f);
      DbPutF64(img.data(), RecHead::TimeStamp, double(std::time(nullptr)) - 60 + i);
      if (c.type == 3) std::strcpy(reinterpret_cast<char*>(img.data() + 288), "Annotation");
      uint16_t at = uint16_t(idx);
      int status = CSQuery(REQ_WRITE_RECORD_BY_INDEX, nullptr, nullptr, c.type, nullptr, &at,
                           nullptr, int(img.size()), img.data());
      EXPECT_EQ(status, DB_STATUS_HIST_ONLY_NOT_FED) << i;
      EXPECT_FALSE(DbWriteStored(status));
    }
    std::vector<uint8_t> after = Read(idx, int(before.size()));
    EXPECT_EQ(after, before)
        << "the record itself is left alone";
  }
}

// A history-only write is answered done exactly when a historian keeps its entry, whichever
// historians run or are suspended and whichever keep the record: numeric and logical entries
// go to the normal queue (its writer Ledgerline) and the high-speed one (FastHist), texts to the
// writer whichever historian keeps the record. Suspending either historian suspends the writer,
// which then answers what it is sent and keeps none of it.
struct KeptBy {
  const char* name;
  uint32_t flags;
};
constexpr KeptBy kNormal{"N", RecordFlag::Historian}, kFast{"F", RecordFlag::HighSpeedHistorian},
    kBoth{"B", RecordFlag::Historian | RecordFlag::HighSpeedHistorian}, kNeither{"X", 0};
// Where an entry is kept: L the writer's history files, H the high-speed historian's, - nowhere.
struct OnlyCase {
  KeptBy keptBy;
  const char* numeric;  // where a numeric, a logical and a text entry is kept
  const char* logical;
  const char* text;
};

class HistoryOnly : public HistFeed {
 protected:
  // Writes one history-only entry of each type to records kept by each historian, and checks
  // each answer against where it is kept; the cases' entries are found there.
  void Check(const std::vector<OnlyCase>& cases, const std::string& prefix = "") {
    struct Written {
      int index, type;
      double time;
      std::string where, label;
    };
    std::vector<Written> all;
    int k = 0;
    for (const OnlyCase& c : cases) {
      for (int type : {1, 2, 3}) {
        ++k;
        std::string label = prefix + c.keptBy.name + char('0' + type);
        std::string where = type == 1 ? c.numeric : type == 2 ? c.logical : c.text;
        SCOPED_TRACE(label);
        std::vector<uint8_t> img = Image(type, 0, c.keptBy.flags);
        int idx = MakeRecord("HIST", type, label.c_str(), img);
        ASSERT_GT(idx, 0);
        std::vector<uint8_t> before = Read(idx, int(img.size()));
        img = Image(type, type == 2 ? 1 : 100 + k, c.keptBy.flags | RecordFlag::HistorianOnlyWrite);
        double time = t0_ + k;
        DbPutF64(img.data(), RecHead::TimeStamp, time);
        if (type == 3) std::strcpy(reinterpret_cast<char*>(img.data() + 288), label.c_str());
        uint16_t at = uint16_t(idx);
        int status = CSQuery(REQ_WRITE_RECORD_BY_INDEX, nullptr, nullptr, type, nullptr, &at,
                             nullptr, int(img.size()), img.data());
        EXPECT_EQ(status, where == "-" ? DB_STATUS_HIST_ONLY_NOT_FED : 1) << "kept: " << where;
        EXPECT_EQ(Read(idx, int(before.size())), before) << "the record itself is left alone";
        all.push_back({idx, type, time, where, label});
      }
    }
    // What was answered done is kept.
    for (const Written& w : all) {
      SCOPED_TRACE(w.label);
      if (w.where.find('L') != std::string::npos) {
        Answer a = ReadCount(w.index, w.type, w.time - 0.5, w.time + 0.5, 1);
        ASSERT_EQ(a.samples.size(), 1u);
        EXPECT_DOUBLE_EQ(a.samples[0].time, w.time);
        if (w.type == 3) {
          EXPECT_EQ(a.samples[0].text, w.label);
        }
      }
      if (w.where.find('H') != std::string::npos) {
        EXPECT_TRUE(ts::WaitUntil([&] { return FastKept(w.index, w.type, w.time); }, 20000));
      }
    }
    // And what was answered failed is not (looked at once everything answered done is there).
    for (const Written& w : all) {
      SCOPED_TRACE(w.label);
      if (w.where.find('L') == std::string::npos && writerRuns_) {
        EXPECT_TRUE(HistRead(w.index, w.type, w.time - 0.5, w.time + 0.5).samples.empty());
      }
      if (w.where.find('H') == std::string::npos && !fastFile_.empty()) {
        EXPECT_FALSE(FastKept(w.index, w.type, w.time));
      }
    }
  }
  bool writerRuns_ = true;  // the historian writer and its reader run
};

TEST_F(HistoryOnly, BothHistoriansRunning) {
  StartWithHistorian();
  StartFastHist();
  // A text of a record the high-speed historian alone keeps goes to the writer, which keeps it.
  Check({{kNormal, "L", "L", "L"}, {kFast, "H", "H", "L"}, {kBoth, "LH", "LH", "L"},
         {kNeither, "-", "-", "-"}});
}

TEST_F(HistoryOnly, TheNormalHistorianSuspended) {
  StartWithHistorian();
  StartFastHist();
  ASSERT_EQ(SetHistState(nullptr, 50, 1), 1);
  Check({{kNormal, "-", "-", "-"}, {kFast, "H", "H", "-"}, {kBoth, "H", "H", "-"},
         {kNeither, "-", "-", "-"}});
}

TEST_F(HistoryOnly, TheHighSpeedHistorianSuspended) {
  StartWithHistorian();
  StartFastHist();
  ASSERT_EQ(SetHistState(nullptr, 51, 1), 1);
  Check({{kNormal, "-", "-", "-"}, {kFast, "-", "-", "-"}, {kBoth, "-", "-", "-"},
         {kNeither, "-", "-", "-"}});
  // Resumed, the writer keeps entries again.
  ASSERT_EQ(SetHistState(nullptr, 51, 0), 0);
  t0_ += 100;
  Check({{kNormal, "L", "L", "L"}, {kFast, "H", "H", "L"}}, "R");
}

// A writer started afresh while the historians stand suspended was never told so: it keeps what
// it takes, and what it keeps is answered done.
TEST_F(HistoryOnly, AWriterStartedAfreshKeepsWhatItTakes) {
  StartWithHistorian();
  ASSERT_EQ(SetHistState(nullptr, 51, 1), 1);
  Check({{kNormal, "-", "-", "-"}});
  pid_t writer = WriterOf(server_.pid());
  ASSERT_GT(writer, 0);
  ASSERT_EQ(kill(writer, SIGKILL), 0);
  ASSERT_TRUE(ts::WaitUntil([] { return !ts::WaitForName("MVRHDQ", 0); }, 5000));
  ts::Child again(ts::BinPath("Ledgerline"));
  ASSERT_TRUE(again.ok());
  ASSERT_TRUE(ts::WaitForName("MVRHDQ", 10000));
  // The server tries the historian it lost again within a few seconds, its queue and its
  // direct name each.
  int idx = MakeRecord("HIST", 1, "AFRESH", Image(1, 0, RecordFlag::Historian));
  int txt = MakeRecord("HIST", 3, "AFRESHNOTE", Image(3, 0, RecordFlag::Historian));
  ASSERT_GT(idx, 0);
  ASSERT_GT(txt, 0);
  const uint32_t f = RecordFlag::Historian | RecordFlag::HistorianOnlyWrite;
  double time = t0_ + 100, noteTime = time;
  ASSERT_TRUE(ts::WaitUntil([&] { return Put(idx, 1, time += 1, 7, f) == 1; }, 10000));
  ASSERT_TRUE(ts::WaitUntil([&] { return Put(txt, 3, noteTime += 1, 0, f) == 1; }, 10000));
  Answer a = ReadCount(idx, 1, time - 0.5, time + 0.5, 1);
  ASSERT_EQ(a.samples.size(), 1u);
  EXPECT_DOUBLE_EQ(a.samples[0].value, 7);
  EXPECT_EQ(ReadCount(txt, 3, noteTime - 0.5, noteTime + 0.5, 1).samples.size(), 1u);
  t0_ += 200;
  // The high-speed historian itself stays suspended.
  Check({{kNormal, "L", "L", "L"}, {kFast, "-", "-", "-"}}, "R");
}

TEST_F(HistoryOnly, NoHistorianWriter) {
  StartZarn({"-d", "-E", "-H"});
  writerRuns_ = false;
  t0_ = std::floor(double(std::time(nullptr))) - 600;
  StartFastHist();
  Check({{kNormal, "-", "-", "-"}, {kFast, "H", "H", "-"}, {kBoth, "H", "H", "-"},
         {kNeither, "-", "-", "-"}});
}

TEST_F(HistoryOnly, NoHighSpeedHistorian) {
  StartWithHistorian();
  Check({{kNormal, "L", "L", "L"}, {kFast, "-", "-", "L"}, {kBoth, "L", "L", "L"},
         {kNeither, "-", "-", "-"}});
}

TEST_F(HistFeed, SuspendStopsTheNormalHistorianUntilResumed) {
  StartWithHistorian();
  int idx = MakeRecord("HIST", 1, "SUSP", Historised(1, 0));
  ASSERT_GT(idx, 0);
  EXPECT_EQ(GetHistState(nullptr, 50), 0);
  EXPECT_EQ(SetHistState(nullptr, 50, 1), 1);
  EXPECT_EQ(GetHistState(nullptr, 50), 1);
  EXPECT_EQ(GetHistState(nullptr, 51), 0);
  EXPECT_EQ(Put(idx, 1, t0_, 1, RecordFlag::Historian), 1);
  EXPECT_EQ(SetHistState(nullptr, 50, 0), 0);
  EXPECT_EQ(Put(idx, 1, t0_ + 1, 2, RecordFlag::Historian), 1);
  Answer a = ReadCount(idx, 1, t0_ - 1, t0_ + 10, 1);
  usleep(200000);
  a = HistRead(idx, 1, t0_ - 1, t0_ + 10);
  ASSERT_EQ(a.samples.size(), 1u);
  EXPECT_DOUBLE_EQ(a.samples[0].value, 2.0);
}

// The historian writer the server started: the Ledgerline whose parent it is.
TEST_F(HistFeed, AHungHistorianHoldsUpNoRequestAndIsCountedUntilItAnswersAgain) {
  using zarn_forked::NowMs;
  StartWithHistorian();
  int idx = MakeRecord("HIST", 1, "HUNG", Historised(1, 0));
  int txt = MakeRecord("HIST", 3, "NOTE", Historised(3, 0));
  int plain = MakeRecord("HIST", 1, "PLAIN", Image(1, 0));
  ASSERT_GT(idx, 0);
  ASSERT_GT(txt, 0);
  ASSERT_GT(plain, 0);
  ASSERT_EQ(Put(idx, 1, t0_, 1, RecordFlag::Historian), 1);
  ASSERT_EQ(ReadCount(idx, 1, t0_ - 1, t0_ + 1000, 1).samples.size(), 1u);

  pid_t writer = WriterOf(server_.pid());
  ASSERT_GT(writer, 0);
  ASSERT_EQ(kill(writer, SIGSTOP), 0);
  struct Resume {
    pid_t pid;
    ~Resume() { kill(pid, SIGCONT); }
  } resume{writer};

  // Another client reads by index all the while.
  zarn_forked::Forked reader([&] {
    zarn_test::Client c;
    std::vector<double> times;
    for (double end = NowMs() + 4000; c.ok() && NowMs() < end; usleep(2000)) {
      uint8_t* m = c.Request(REQ_READ_RECORD_BY_INDEX, 32);
      DbPutU8(m, 16, 1);
      DbPutU16(m, 18, uint16_t(plain));
      DbPutU32(m, 24, 36);
      double t = NowMs();
      if (c.Send(32) != 32 + 36 || c.status() != 1) _exit(1);
      times.push_back(NowMs() - t);
    }
    return times;
  });
  ASSERT_TRUE(reader.ok());
  // Ten writes over more than the time between retries: each is stored and answered within
  // the bound, the writer told that history did not take it.
  for (int i = 1; i <= 10; ++i) {
    double t = NowMs();
    EXPECT_EQ(Put(idx, 1, t0_ + i, 1 + i, RecordFlag::Historian), 28153) << i;
    EXPECT_LT(NowMs() - t, 1000) << i;
    EXPECT_DOUBLE_EQ(ReadNumeric(nullptr, idx), 1 + i);
    usleep(300000);
  }
  // The text values' direct message to the writer does not wait either.
  std::time_t at = std::time_t(t0_);
  double t = NowMs();
  EXPECT_EQ(WriteText(nullptr, txt, "while hung", &at), 28153);
  EXPECT_LT(NowMs() - t, 1000);
  std::vector<double> reads = reader.Results(30000);
  ASSERT_FALSE(reads.empty());
  double longest = *std::max_element(reads.begin(), reads.end());
  std::printf("%zu reads while the historian hung, the longest %.1f ms\n", reads.size(), longest);
  EXPECT_LT(longest, 1000);

  // Once the writer goes on, a retry within a few seconds finds it and new values reach the
  // history again.
  ASSERT_EQ(kill(writer, SIGCONT), 0);
  int k = 0;
  EXPECT_TRUE(ts::WaitUntil(
      [&] {
        Put(idx, 1, t0_ + 100 + k, 100 + k, RecordFlag::Historian);
        ++k;
        usleep(100000);
        return !HistRead(idx, 1, t0_ + 100, t0_ + 400).samples.empty();
      },
      20000));
  EXPECT_EQ(Put(idx, 1, t0_ + 100 + k, 100 + k, RecordFlag::Historian), 1);

  // One line when the outage began, one with its count when it ended.
  int began = 0, ended = 0;
  long count = -1;
  for (const std::string& line : tree_.FaultLines()) {
    began += line.find("Historian MVRHDQ does not answer") != std::string::npos;
    size_t again = line.find("Historian MVRHDQ answers again; ");
    if (again == std::string::npos) continue;
    ++ended;
    count = std::strtol(line.c_str() + again + 32, nullptr, 10);
  }
  EXPECT_EQ(began, 1);
  EXPECT_EQ(ended, 1);
  EXPECT_GE(count, 10);
}

TEST_F(HistFeed, AChangeTheHistorianMissedReachesItWithTheRecordsNextWrite) {
  StartWithHistorian();
  int level = MakeRecord("HIST", 1, "LEVEL", Historised(1, 0, 0.5));
  int pump = MakeRecord("HIST", 2, "PUMP", Historised(2, 0));
  ASSERT_GT(level, 0);
  ASSERT_GT(pump, 0);
  const uint32_t f = RecordFlag::Historian;
  ASSERT_EQ(Put(level, 1, t0_, 1, f), 1);
  ASSERT_EQ(Put(pump, 2, t0_, 1, f), 1);
  ASSERT_EQ(ReadCount(level, 1, t0_ - 1, t0_ + 1000, 1).samples.size(), 1u);
  ASSERT_EQ(ReadCount(pump, 2, t0_ - 1, t0_ + 1000, 1).samples.size(), 1u);

  // The historian writer goes away: the level rises to 5 and the pump stops meanwhile.
  pid_t writer = WriterOf(server_.pid());
  ASSERT_GT(writer, 0);
  ASSERT_EQ(kill(writer, SIGKILL), 0);
  ASSERT_TRUE(ts::WaitUntil([] { return !ts::WaitForName("MVRHDQ", 0); }, 5000));
  EXPECT_EQ(Put(level, 1, t0_ + 1, 5, f), 28153);
  EXPECT_EQ(Put(pump, 2, t0_ + 1, 0, f), 28153);

  // A writer is there again; the field goes on writing the same level and state, as every
  // scan does. The history gets them, though neither changes any more.
  ts::Child again(ts::BinPath("Ledgerline"));
  ASSERT_TRUE(again.ok());
  ASSERT_TRUE(ts::WaitForName("MVRHDQ", 10000));
  auto kept = [&](int index, int type, double value) {
    for (const Sample& s : HistRead(index, type, t0_ + 1, t0_ + 1000).samples)
      if (s.value == value) return true;
    return false;
  };
  int k = 0;
  EXPECT_TRUE(ts::WaitUntil(
      [&] {
        ++k;
        Put(level, 1, t0_ + 1 + k, 5, f);
        Put(pump, 2, t0_ + 1 + k, 0, f);
        usleep(100000);
        return kept(level, 1, 5) && kept(pump, 2, 0);
      },
      15000))
      << "level kept: " << kept(level, 1, 5) << ", pump kept: " << kept(pump, 2, 0);
}

TEST_F(HistFeed, TextAndLogicalValuesAndTheDayMenu) {
  StartWithHistorian();
  int txt = MakeRecord("HIST", 3, "NOTE", Historised(3, 0));
  int lg = MakeRecord("HIST", 2, "VALVE", Historised(2, 0));
  ASSERT_GT(txt, 0);
  ASSERT_GT(lg, 0);
  std::time_t at = std::time_t(t0_);
  ASSERT_EQ(WriteText(nullptr, txt, "Batch 42 started", &at), 1);
  Answer t = ReadCount(txt, 3, t0_ - 1, t0_ + 1, 1);
  ASSERT_EQ(t.samples.size(), 1u);
  EXPECT_EQ(t.samples[0].text, "Batch 42 started");
  EXPECT_DOUBLE_EQ(t.samples[0].time, t0_);

  for (auto [dt, state] : {std::pair{0.0, 1}, {1.0, 1}, {2.0, 0}})
    ASSERT_EQ(Put(lg, 2, t0_ + dt, state, RecordFlag::Historian), 1);
  Answer l = ReadCount(lg, 2, t0_ - 1, t0_ + 10, 2);
  ASSERT_EQ(l.samples.size(), 2u);  // the same state twice is kept once
  EXPECT_EQ(l.samples[0].value, 1);
  EXPECT_EQ(l.samples[1].value, 0);

  zarn_test::Client c;
  std::string menu;
  for (int tries = 0; tries < 100; ++tries) {
    c.Request(67, 104);
    ASSERT_GE(c.Send(104), 16);
    if (c.status() != 10) break;
    usleep(20000);
  }
  ASSERT_EQ(c.status(), 1);
  menu.assign(reinterpret_cast<const char*>(c.buf() + DbMsgHeaderSize(c.buf())),
              DbMsgDataLength(c.buf()));
  struct tm tm{};
  localtime_r(&at, &tm);
  char day[32];
  std::snprintf(day, sizeof day, "%02d.%02d.%02d;", tm.tm_mday, tm.tm_mon + 1, tm.tm_year % 100);
  EXPECT_EQ(menu, day);
}

}  // namespace
}  // namespace records_test
