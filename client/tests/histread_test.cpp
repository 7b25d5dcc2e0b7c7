// History and event reads through the real server: history kept by the real historian writer
// and served by the real reader, busy answers while no reader is there, and events that the
// event logger Diarist writes read back through EventPump.
#include "client/histread.h"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/histnav.h"
#include "demo/testing/histgen.h"
#include "server/Zarn/tests/records_fixture.h"

namespace records_test {
namespace {

struct Free {
  void operator()(void* p) const { std::free(p); }
};
using History = std::unique_ptr<HistExportBuffer, Free>;
using Events = std::unique_ptr<EventReadRequest, Free>;

// 2024-03-07 00:00:00 UTC; the server and its tasks run in UTC here.
constexpr double kDay = 1709769600.0;

class HistReadTest : public RecordsEnv {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    RecordsEnv::TearDown();
    unsetenv("TZ");
  }
  // A historised numeric record (or another type).
  int Historised(const char* name, int type = 1, uint32_t flags = RecordFlag::Historian) {
    return MakeRecord("HIST", type, name, Image(type, 0, flags));
  }
  int Put(int index, double time, double value, uint32_t flags) {
    std::vector<uint8_t> head = Image(1, value, flags);
    head.resize(68);
    DbPutF64(head.data(), 4, time);
    return WriteByIndex(index, head);
  }
  // One event into the server's list with request 43.
  int PutEvent(const AlarmEventRecord& r) {
    zarn_test::Client c;
    uint8_t* m = c.Request(43, 16, int(kAlarmEventRecordSize));
    std::memcpy(m + 16, &r, sizeof r);
    if (c.Send(16 + kAlarmEventRecordSize) < 16) return -1;
    return c.status();
  }
  std::string EventFile(const char* day) { return tree_.conf() + "/Events/" + day; }
};

TEST_F(HistReadTest, HistoryWithContinuationAndTheExportChecks) {
  StartZarn({"-d", "-E"});
  ASSERT_TRUE(ts::WaitForName("MVRHDQ", 10000));
  int idx = Historised("FLOW");
  ASSERT_GT(idx, 0);
  double t0 = std::floor(double(std::time(nullptr))) - 3600;
  // 1700 samples a second apart, fed as historian-only writes.
  const uint32_t f = RecordFlag::Historian | RecordFlag::HistorianOnlyWrite;
  for (int i = 0; i < 1700; ++i) ASSERT_EQ(Put(idx, t0 + i, i, f), 1);
  // The writer stores behind its queue: wait until the last sample is kept.
  History last;
  ASSERT_TRUE(ts::WaitUntil([&] {
    last.reset(dHistExportByIndex(nullptr, idx, 1, t0 + 1699, 0, 0, 0, 0, RecordFlag::Historian));
    return last && last->returned >= 1;
  }, 10000));

  History first(HistExportByIndex(nullptr, idx, 1, time_t(t0), time_t(t0 + 1699), 0, 0));
  ASSERT_TRUE(first) << HistErrno;
  EXPECT_EQ(first->wanted, 1600);
  EXPECT_EQ(first->step, 0);
  EXPECT_EQ(first->historian, 1);
  ASSERT_EQ(HistExpStatus(first.get()), HIST_STATUS_MORE);
  ASSERT_EQ(first->returned, 1600);
  HistExpLastSample(first.get());
  EXPECT_EQ(GetHistValue(first.get()), 1599);
  // The continuation and the moved start go into the next read.
  History rest(dHistExportByIndex(nullptr, idx, 1, first->start, t0 + 1699, 0, 0,
                                  first->continuation, RecordFlag::Historian));
  ASSERT_TRUE(rest);
  EXPECT_EQ(HistExpStatus(rest.get()), 1);
  ASSERT_EQ(rest->returned, 100);
  HistExpFirstSample(rest.get());
  EXPECT_EQ(GetHistValue(rest.get()), 1600);

  // By names, with a count: the step is the interval divided by the count.
  History named(HistExport(nullptr, "HIST", 1, "FLOW", time_t(t0), time_t(t0 + 100), 10, 1));
  ASSERT_TRUE(named) << HistErrno;
  EXPECT_DOUBLE_EQ(named->step, 10.0);
  EXPECT_EQ(named->wanted, 10);
  EXPECT_EQ(named->returned, 10);  // t0 + 100 would be the eleventh
  History dnamed(dHistExport(nullptr, "HIST", 1, "FLOW", t0, t0 + 9, 0, 0, RecordFlag::Historian));
  ASSERT_TRUE(dnamed);
  EXPECT_EQ(dnamed->returned, 10);
  EXPECT_DOUBLE_EQ(HistExpAverage(dnamed.get()), 4.5);

  // An end in the future, or 0, is now.
  double before = double(std::time(nullptr));
  History open(HistExportByIndex(nullptr, idx, 1, time_t(t0), time_t(before + 1000), 0, 0));
  ASSERT_TRUE(open);
  EXPECT_GE(open->end, before);
  EXPECT_LE(open->end, before + 5);

  int text = Historised("NOTE", 3);
  int plain = MakeRecord("HIST", 1, "PLAIN", Image(1, 0));
  History t(HistExportByIndex(nullptr, text, 3, time_t(t0), 0, 10, 5));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->wanted, 150);
  EXPECT_EQ(t->step, 0);

  struct Case {
    const char* name;
    std::function<void*()> call;
    int error;
  } cases[] = {
      {"start 0", [&] { return HistExportByIndex(nullptr, idx, 1, 0, 0, 0, 0); }, HIST_ERR_BAD_TIME},
      {"start later than now",
       [&] { return HistExportByIndex(nullptr, idx, 1, time_t(before + 100), 0, 0, 0); },
       HIST_ERR_BAD_TIME},
      {"d-variant start later than now",
       [&] { return dHistExportByIndex(nullptr, idx, 1, before + 100, 0, 0, 0, 0, 0x800); },
       HIST_ERR_BAD_TIME},
      {"not historised",
       [&] { return HistExportByIndex(nullptr, plain, 1, time_t(t0), 0, 0, 0); },
       HIST_ERR_NOT_HISTORISED},
      {"no such record",
       [&] { return HistExport(nullptr, "HIST", 1, "NONE", time_t(t0), 0, 0, 0); },
       HIST_ERR_NOT_FOUND},
      {"no such record by names",
       [&] { return dHistExport(nullptr, "HIST", 1, "NONE", t0, 0, 0, 0, 0x800); },
       HIST_ERR_NOT_FOUND},
      {"index 0", [&] { return dHistExportByIndex(nullptr, 0, 1, t0, 0, 0, 0, 0, 0x800); },
       HIST_ERR_NOT_FOUND},
      {"flags not given", [&] { return dHistExportByIndex(nullptr, idx, 1, t0, 0, 0, 0, 0, 0); },
       HIST_ERR_NOT_HISTORISED},
      {"no record at the index",
       [&] { return HistExportByIndex(nullptr, idx + 100, 1, time_t(t0), 0, 0, 0); },
       HIST_ERR_NOT_FOUND},
      {"unknown server",
       [&] { return HistExportByIndex("NOSUCH", idx, 1, time_t(t0), 0, 0, 0); },
       HIST_ERR_NOT_LOCATED},
      {"unknown server by names",
       [&] { return HistExport("NOSUCH", "HIST", 1, "FLOW", time_t(t0), 0, 0, 0); },
       HIST_ERR_NOT_LOCATED},
      {"unknown server by names, d-variant",
       [&] { return dHistExport("NOSUCH", "HIST", 1, "FLOW", t0, 0, 0, 0, 0x800); },
       HIST_ERR_NOT_LOCATED},
      {"event file of 7 characters",
       [&] { return EventExport("2403071", nullptr, "", "", 0, 0, 0, 0, 1, 0, 10); },
       HIST_ERR_BAD_FILE_NAME},
      {"no event file name",
       [&] { return EventExport(nullptr, nullptr, "", "", 0, 0, 0, 0, 1, 0, 10); },
       HIST_ERR_BAD_FILE_NAME},
  };
  for (const Case& c : cases) {
    void* result = c.call();
    EXPECT_EQ(result, nullptr) << c.name;
    EXPECT_EQ(HistErrno, c.error) << c.name;
    std::free(result);
  }
  HistExportBuffer unknown{};
  std::strcpy(unknown.server, "NOSUCH");
  EXPECT_EQ(HRead(&unknown), -1);
  EXPECT_EQ(HistErrno, HIST_ERR_NOT_LOCATED);
}

// A reader of a long history sends its next request as soon as it has the answer: the
// historian reader must be ready for it by then, or the request is answered busy and the
// library waits 100 ms before asking again. Read block after block with bare requests (which
// show a busy answer that the library's retries would hide), two samples a block.
TEST_F(HistReadTest, BlockAfterBlockTheReaderIsNeverFoundBusy) {
  StartZarn({"-d", "-E"});
  ASSERT_TRUE(ts::WaitForName("MVRHDQ", 10000));
  int idx = Historised("FLOW");
  ASSERT_GT(idx, 0);
  constexpr int kSamples = 400;
  double t0 = std::floor(double(std::time(nullptr))) - 3600;
  const uint32_t f = RecordFlag::Historian | RecordFlag::HistorianOnlyWrite;
  for (int i = 0; i < kSamples; ++i) ASSERT_EQ(Put(idx, t0 + i, i, f), 1);
  ASSERT_TRUE(ts::WaitUntil([&] {
    History last(dHistExportByIndex(nullptr, idx, 1, t0 + kSamples - 1, 0, 0, 0, 0,
                                    RecordFlag::Historian));
    return last && last->returned >= 1;
  }, 10000));

  zarn_test::Client c;
  ASSERT_TRUE(c.ok());
  double start = t0;
  int continuation = 0, read = 0, blocks = 0;
  for (;;) {
    uint8_t* m = c.Request(REQ_HIST_READ, int(HIST_HEADER_SIZE));
    DbPutF64(m, offsetof(HistExportBuffer, start), start);
    DbPutF64(m, offsetof(HistExportBuffer, end), t0 + kSamples - 1);
    DbPutI16(m, offsetof(HistExportBuffer, index), int16_t(idx));
    DbPutI16(m, offsetof(HistExportBuffer, recordType), 1);
    DbPutI32(m, offsetof(HistExportBuffer, continuation), continuation);
    DbPutI32(m, offsetof(HistExportBuffer, wanted), 2);
    DbPutU8(m, offsetof(HistExportBuffer, historian), 1);
    ASSERT_GE(c.Send(HIST_HEADER_SIZE), long(HIST_HEADER_SIZE)) << "block " << blocks;
    ASSERT_NE(c.status(), DB_STATUS_BUSY) << "block " << blocks << " found the reader busy";
    ++blocks;
    const uint8_t* b = c.buf();
    int n = DbGetI32(b, offsetof(HistExportBuffer, returned));
    for (int k = 0; k < n; ++k)
      EXPECT_EQ(DbGetF64(b, HIST_HEADER_SIZE + size_t(k) * HIST_SAMPLE_SIZE +
                                offsetof(HistSample, value)),
                read + k);
    read += n;
    if (c.status() != HIST_STATUS_MORE) break;
    start = DbGetF64(b, offsetof(HistExportBuffer, start));
    continuation = DbGetI32(b, offsetof(HistExportBuffer, continuation));
  }
  EXPECT_EQ(c.status(), 1);
  EXPECT_EQ(read, kSamples);
  EXPECT_EQ(blocks, kSamples / 2);
}

// Read in blocks of a few samples, history that crosses midnight (two day files) with several
// samples on one time stamp at either side of it comes back whole, each sample once and in
// order, wherever the blocks end.
TEST_F(HistReadTest, BlocksAcrossMidnightAndSharedTimeStampsGiveEverySampleOnce) {
  StartZarn({"-d", "-E"});
  int idx = Historised("FLOW");
  ASSERT_GT(idx, 0);
  const double times[] = {kDay - 3, kDay - 2, kDay - 2, kDay - 2, kDay - 1,
                          kDay,     kDay,     kDay,     kDay + 1, kDay + 2};
  std::vector<histgen::Sample> samples;
  for (double t : times) samples.push_back({t, double(samples.size())});
  std::string error;
  ASSERT_TRUE(histgen::WriteHistory(tree_.conf() + "/History", uint16_t(idx), 1, samples, &error))
      << error;

  for (int wanted : {1, 2, 3, 4, 1600}) {
    std::vector<double> values;
    double start = kDay - 10;
    int continuation = 0;
    for (int blocks = 0; blocks < 20; ++blocks) {
      History b(dHistExportByIndex(nullptr, idx, 1, start, kDay + 10, wanted, 0, continuation,
                                   RecordFlag::Historian));
      ASSERT_TRUE(b) << HistErrno;
      ASSERT_LE(b->returned, wanted);
      for (int i = 0; i < b->returned; ++i)
        values.push_back(double{HistExpSample(b.get(), i)->value});  // a copy: the field is packed
      if (HistExpStatus(b.get()) != HIST_STATUS_MORE) break;
      start = b->start;
      continuation = b->continuation;
    }
    EXPECT_EQ(values, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << wanted << " a block";
  }
}

// The reader keeps its list of day directories while the history directory is unchanged; a
// day directory made after it has listed them (the directory untouched for an hour before)
// is read all the same.
TEST_F(HistReadTest, ADayDirectoryMadeAfterTheReaderListedTheDaysIsRead) {
  StartZarn({"-d", "-E"});
  int idx = Historised("FLOW");
  ASSERT_GT(idx, 0);
  const std::string root = tree_.conf() + "/History";
  std::string error;
  ASSERT_TRUE(histgen::WriteHistory(root, uint16_t(idx), 1, {{kDay + 10, 1}}, &error)) << error;
  const timeval anHourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimes(root.c_str(), anHourAgo), 0);
  auto values = [&] {
    std::vector<double> v;
    History b(dHistExportByIndex(nullptr, idx, 1, kDay - 86400, kDay + 100, 0, 0, 0,
                                 RecordFlag::Historian));
    for (int i = 0; b && i < b->returned; ++i)
      v.push_back(double{HistExpSample(b.get(), i)->value});  // a copy: the field is packed
    return v;
  };
  EXPECT_EQ(values(), std::vector<double>{1});
  EXPECT_EQ(values(), std::vector<double>{1});
  ASSERT_TRUE(histgen::WriteHistory(root, uint16_t(idx), 1, {{kDay - 86400 + 10, 0}}, &error))
      << error;
  EXPECT_EQ(values(), (std::vector<double>{0, 1}));
}

// A server that went away is told as not reached, never as a record it does not have: a
// report would say the point has no history where it has. The first request after the stop
// finds its connection gone (the send fails), the later ones find no server.
TEST_F(HistReadTest, AServerAwayIsNotAMissingRecord) {
  StartZarn({"-d", "-E"});
  ASSERT_TRUE(ts::WaitForName("MVRHDQ", 10000));
  int idx = Historised("FLOW");
  ASSERT_GT(idx, 0);
  const time_t t0 = std::time(nullptr) - 3600;
  History running(HistExportByIndex(nullptr, idx, 1, t0, 0, 0, 0));
  ASSERT_TRUE(running) << HistErrno;
  server_ = ts::Child();  // stopped, with its tasks
  struct Case {
    const char* name;
    std::function<void*()> call;
    int error;
  } cases[] = {
      {"by index, connection gone", [&] { return HistExportByIndex(nullptr, idx, 1, t0, 0, 0, 0); },
       HIST_ERR_NOT_ATTACHED},
      {"by index", [&] { return HistExportByIndex(nullptr, idx, 1, t0, 0, 0, 0); },
       HIST_ERR_NOT_LOCATED},
      {"by names", [&] { return HistExport(nullptr, "HIST", 1, "FLOW", t0, 0, 0, 0); },
       HIST_ERR_NOT_LOCATED},
      {"by names, d-variant",
       [&] { return dHistExport(nullptr, "HIST", 1, "FLOW", double(t0), 0, 0, 0, 0x800); },
       HIST_ERR_NOT_LOCATED},
  };
  for (const Case& c : cases) {
    void* result = c.call();
    EXPECT_EQ(result, nullptr) << c.name;
    EXPECT_EQ(HistErrno, c.error) << c.name;
    std::free(result);
  }
}

TEST_F(HistReadTest, NotAttached) {
  ResetClient();
  EXPECT_EQ(HistExportByIndex(nullptr, 1, 1, 1000, 0, 0, 0), nullptr);
  EXPECT_EQ(HistErrno, HIST_ERR_NOT_ATTACHED);
  EXPECT_EQ(EventExport("240307", nullptr, "", "", 0, 0, 0, 0, 1, 0, 10), nullptr);
  EXPECT_EQ(HistErrno, HIST_ERR_NOT_ATTACHED);
}

TEST_F(HistReadTest, BusyWithoutAReaderThenServedByOneThatComesLate) {
  StartZarn({"-d", "-E", "-R"});  // no historian reader: the first sender of 53 becomes it
  ASSERT_TRUE(ts::WaitForName("MVRHDQ", 10000));
  int idx = Historised("LEVEL");
  ASSERT_GT(idx, 0);
  double t0 = std::floor(double(std::time(nullptr))) - 60;
  ASSERT_EQ(Put(idx, t0, 3.5, RecordFlag::Historian), 1);

  auto started = std::chrono::steady_clock::now();
  History busy(dHistExportByIndex(nullptr, idx, 1, t0 - 1, 0, 0, 0, 0, RecordFlag::Historian));
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_TRUE(busy);  // returned for the caller to decide
  EXPECT_EQ(HistExpStatus(busy.get()), DB_STATUS_BUSY);
  EXPECT_GE(took, 0.95);  // ten pauses of 100 ms between eleven sends

  ts::Child reader("/bin/sh", {"-c", "sleep 0.4; exec '" + ts::BinPath("Ledgerscan") + "'"});
  ASSERT_TRUE(reader.ok());
  History served;
  ASSERT_TRUE(ts::WaitUntil([&] {
    served.reset(dHistExportByIndex(nullptr, idx, 1, t0 - 1, 0, 0, 0, 0, RecordFlag::Historian));
    return served && HistExpStatus(served.get()) == 1 && served->returned == 1;
  }, 10000));
  EXPECT_EQ(GetHistValue(served.get()), 3.5);
}

AlarmEventRecord OperatorEvent(double time, const char* group, const char* record, int n) {
  AlarmEventRecord r{};
  r.kind = AlarmKind::OperatorEvent;
  r.timeStamp = time;
  r.level = 2;
  SetAlarmText(r.body.op.group, group);
  SetAlarmText(r.body.op.record, record);
  SetAlarmText(r.body.op.value, std::to_string(n).c_str());
  return r;
}

int Number(const AlarmEventRecord& r) { return std::atoi(r.body.op.value); }

TEST_F(HistReadTest, EventsLoggedByDiaristReadBackThroughEventPump) {
  StartZarn({"-d", "-H"});
  // 150 operator events on one day (every tenth of group "PUMPS"), a system event and three
  // operator events on the next day.
  for (int i = 0; i < 150; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "R%d", i);
    ASSERT_EQ(PutEvent(OperatorEvent(kDay + 3600 + i * 60, i % 10 ? "TANKS" : "PUMPS", name, i)), 1);
  }
  AlarmEventRecord sys{};
  sys.kind = AlarmKind::SystemEvent;
  sys.timeStamp = kDay + 86400 + 10;
  SetAlarmText(sys.body.system.description, "restart");
  ASSERT_EQ(PutEvent(sys), 1);
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(PutEvent(OperatorEvent(kDay + 86400 + 20 + i, "TANKS", "NEXT", 1000 + i)), 1);
  ASSERT_TRUE(ts::WaitUntil([&] {
    return ts::ReadFile(EventFile("240307")).size() == 150 * 436 &&
           ts::ReadFile(EventFile("240308")).size() == 4 * 436;
  }, 15000));

  // Forward in slices of 140, continuing at the reply's position.
  Events first(EventExport("240307", nullptr, "", "", 0, 0, 0, 0, EVREAD_FORWARD, 0, 140));
  ASSERT_TRUE(first) << HistErrno;
  EXPECT_EQ(EventReadStatus(first.get()), 1);
  EXPECT_EQ(first->inFile, 150);
  ASSERT_EQ(first->returned, 140);
  EXPECT_EQ(Number(*EventReadRecord(first.get(), 0)), 0);
  EXPECT_EQ(Number(*EventReadRecord(first.get(), 139)), 139);
  Events rest(EventExport("240307", nullptr, "", "", 0, 0, 0, 0, EVREAD_FORWARD,
                          first->position, 140));
  ASSERT_TRUE(rest);
  ASSERT_EQ(rest->returned, 10);
  EXPECT_EQ(Number(*EventReadRecord(rest.get(), 0)), 140);

  // Backward from the end, newest first.
  Events back(EventExport("240307", nullptr, "", "", 0, 0, 0, 0, EVREAD_BACKWARD, 0, 3));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->returned, 3);
  EXPECT_EQ(Number(*EventReadRecord(back.get(), 0)), 149);
  EXPECT_EQ(Number(*EventReadRecord(back.get(), 2)), 147);

  // Filters: group and record patterns, the hour, the kind.
  Events pumps(EventExport("240307", nullptr, "PUMPS", "R1*", 5, 0, 0, 0, EVREAD_FORWARD, 0, 140));
  ASSERT_TRUE(pumps);
  std::vector<int> got;
  for (int i = 0; i < pumps->returned; ++i) got.push_back(Number(*EventReadRecord(pumps.get(), i)));
  EXPECT_EQ(got, (std::vector<int>{10, 100, 110, 120, 130, 140}));
  Events late(EventExport("240307", nullptr, "", "", 0, 0, 0, 3, EVREAD_FORWARD, 0, 140));
  ASSERT_TRUE(late);
  ASSERT_GT(late->returned, 0);
  EXPECT_EQ(Number(*EventReadRecord(late.get(), 0)), 120);  // 03:00 is 120 minutes after 01:00

  // The next day's file: its system event only, then all four.
  Events system(EventExport("240308", nullptr, "", "", 4, 0, 0, 0, EVREAD_FORWARD, 0, 140));
  ASSERT_TRUE(system);
  ASSERT_EQ(system->returned, 1);
  EXPECT_STREQ(EventReadRecord(system.get(), 0)->body.system.description, "restart");
  Events day2(EventExport("240308", nullptr, "", "", 0, 0, 0, 0, EVREAD_BACKWARD, 0, 140));
  ASSERT_TRUE(day2);
  EXPECT_EQ(day2->returned, 4);
  EXPECT_LT(day2->position, 0);

  // A day without a file, and a name that is no day: status -1, nothing returned.
  for (const char* name : {"240309", "../Sy"}) {
    Events none(EventExport(name, nullptr, "", "", 0, 0, 0, 0, EVREAD_FORWARD, 0, 140));
    ASSERT_TRUE(none) << name;
    EXPECT_EQ(EventReadStatus(none.get()), -1) << name;
    EXPECT_EQ(none->returned, 0);
  }

  // The file list through the server, asked for again the moment each answer is in: the pump
  // is always found ready, never answered busy (which a client would take for no files).
  zarn_test::Client c;
  for (int i = 0; i < 300; ++i) {
    c.Request(81, 16);
    ASSERT_GT(c.Send(16), 16) << "request " << i << ", status " << c.status();
    ASSERT_EQ(c.status(), 1);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(c.buf() + 16)), "08.03.24;07.03.24;");
  }
}

}  // namespace
}  // namespace records_test
