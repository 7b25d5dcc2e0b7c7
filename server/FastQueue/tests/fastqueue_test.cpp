// FastQueue started by the FastHist stand-in beside the real server: the overrun at 1201
// entries with its one log line and the resume below 1000, the order and count of the
// dequeue exchange, the system messages of other senders, the 2-second reminder pulse, and
// the server's own high-speed entries reaching the stand-in's history file.
#include "server/FastQueue/fastqueue.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "outside/FastHist/fasthist.h"
#include "server/Zarn/tests/records_fixture.h"

namespace {

namespace ts = dovrel::test;
using records_test::Image;

// One 40-byte entry as the server sends it: record index, type 1, time stamp, value.
std::vector<uint8_t> Entry(int index, double stamp, double value) {
  std::vector<uint8_t> e(kFastQueueEntrySize, 0);
  uint16_t i = uint16_t(index), type = 1;
  std::memcpy(e.data(), &i, 2);
  std::memcpy(e.data() + 2, &type, 2);
  std::memcpy(e.data() + 4, &stamp, 8);
  std::memcpy(e.data() + 12, &value, 8);
  return e;
}
int IndexOf(const uint8_t* e) {
  uint16_t i;
  std::memcpy(&i, e, 2);
  return i;
}
int LeftOf(const uint8_t* e) {
  int32_t left;
  std::memcpy(&left, e + kFastQueueLeftOffset, 4);
  return left;
}

class FastQueueTask : public records_test::RecordsEnv {
 protected:
  void TearDown() override {
    if (queueCoid_ > 0) name_close(queueCoid_);
    if (controlCoid_ > 0) name_close(controlCoid_);
    // Stopped in order, the stand-in ends FastQueue too and reaps it.
    if (fastHist_.ok() && (!fastHist_.Signal(SIGTERM) || fastHist_.Wait(5000) < 0))
      fastHist_.Kill();
    RecordsEnv::TearDown();
  }

  // The server, then the stand-in (held: it leaves the entries waiting), which starts
  // FastQueue under the high-speed queue's name.
  void StartAll(bool held) {
    StartZarn({"-d", "-E", "-H"});
    history_ = tree_.conf() + "/fasthist.txt";
    std::vector<std::string> args = {"-o", history_};
    if (held) args.push_back("-H");
    fastHist_ = ts::Child(ts::BinPath("FastHist"), args, tree_.Env());
    ASSERT_TRUE(fastHist_.ok());
    ASSERT_TRUE(ts::WaitForName(kFastHistControlName, 10000));
    ASSERT_TRUE(ts::WaitForName("MVRHSQ", 10000));
    queueCoid_ = name_open("MVRHSQ", 0);
    controlCoid_ = name_open(kFastHistControlName, 0);
    ASSERT_GT(queueCoid_, 0);
    ASSERT_GT(controlCoid_, 0);
  }

  // Sends an entry as another task would; the i32 reply (-1 when the send failed).
  int Send(const std::vector<uint8_t>& msg) {
    int32_t reply = -1;
    if (MsgSend(queueCoid_, msg.data(), msg.size(), &reply, sizeof reply) < 0) return -1;
    return reply;
  }
  // Asks the stand-in to take at most n entries; the 40-byte replies.
  std::vector<uint8_t> Take(int n) {
    int32_t request[2] = {kFastHistTake, n};
    std::vector<uint8_t> reply(4 + size_t(kFastHistTakeMax) * kFastQueueEntrySize);
    EXPECT_GE(MsgSend(controlCoid_, request, sizeof request, reply.data(), reply.size()), 0);
    int32_t count = 0;
    std::memcpy(&count, reply.data(), 4);
    return std::vector<uint8_t>(reply.begin() + 4,
                                reply.begin() + 4 + long(count) * long(kFastQueueEntrySize));
  }
  void Hold(bool on) {
    int32_t request[2] = {kFastHistHold, on ? 1 : 0}, reply = 0;
    ASSERT_GE(MsgSend(controlCoid_, request, sizeof request, &reply, sizeof reply), 0);
  }
  // Pulses the stand-in received and their times.
  std::vector<double> Pulses(int* count = nullptr) {
    int32_t request[2] = {kFastHistPulses, 0};
    std::vector<uint8_t> reply(12 + 8 * size_t(kFastHistPulseTimes));
    EXPECT_GE(MsgSend(controlCoid_, request, sizeof request, reply.data(), reply.size()), 0);
    int32_t head[3];
    std::memcpy(head, reply.data(), sizeof head);
    if (count) *count = head[0];
    std::vector<double> times(static_cast<size_t>(head[2]));
    if (!times.empty()) std::memcpy(times.data(), reply.data() + 12, times.size() * 8);
    return times;
  }
  int FastQueueLogLines() {
    int n = 0;
    for (const std::string& line : tree_.FaultLines())
      if (line.find("[FastQueue") != std::string::npos) ++n;
    return n;
  }
  std::vector<std::string> HistoryLines() {
    std::istringstream in(ts::ReadFile(history_));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  ts::Child fastHist_;
  std::string history_;
  int queueCoid_ = -1, controlCoid_ = -1;
};

// Record indexes of the entries sent here stay clear of 256-511, which from a sender other
// than the server are system message types.
constexpr int kFirst = 1000;

TEST_F(FastQueueTask, OverrunAt1201LogsOnceAndResumesBelow1000) {
  StartAll(true);
  for (int i = 0; i < GnMaxLength; ++i) ASSERT_EQ(Send(Entry(kFirst + i, 1e9 + i, i)), 1) << i;
  EXPECT_EQ(FastQueueLogLines(), 0);
  EXPECT_EQ(Send(Entry(kFirst + GnMaxLength, 2e9, 0)), 0);  // the 1201st
  EXPECT_TRUE(ts::WaitUntil([&] { return FastQueueLogLines() == 1; }, 5000));
  EXPECT_EQ(Send(Entry(kFirst + GnMaxLength, 2e9, 0)), 0);
  // The full queue was announced to the historian.
  EXPECT_TRUE(ts::WaitUntil([&] { return !Pulses().empty(); }, 3000));

  // Dequeues come oldest first, each with the entries left after it.
  std::vector<uint8_t> got = Take(100);
  ASSERT_EQ(got.size(), 100 * kFastQueueEntrySize);
  for (int k = 0; k < 100; ++k) {
    EXPECT_EQ(IndexOf(&got[size_t(k) * kFastQueueEntrySize]), kFirst + k);
    EXPECT_EQ(LeftOf(&got[size_t(k) * kFastQueueEntrySize]), GnMaxLength - 1 - k);
  }
  EXPECT_EQ(Send(Entry(5000, 3e9, 0)), 0);  // 1100 queued after an overrun: still refused
  EXPECT_EQ(FastQueueLogLines(), 1);        // one line per overrun
  got = Take(101);                           // the last of these found 1000 entries
  ASSERT_EQ(got.size(), 101 * kFastQueueEntrySize);
  EXPECT_EQ(IndexOf(&got[100 * kFastQueueEntrySize]), kFirst + 200);
  EXPECT_EQ(LeftOf(&got[100 * kFastQueueEntrySize]), 999);
  EXPECT_EQ(Send(Entry(5000, 3e9, 0)), 0);  // no dequeue has found 999 yet
  got = Take(1);                             // this one does: the overrun ends
  EXPECT_EQ(LeftOf(got.data()), 998);
  EXPECT_EQ(Send(Entry(5001, 3e9, 7.5)), 1);
  EXPECT_EQ(FastQueueLogLines(), 1);

  // Released, the stand-in drains the rest in order into its history file.
  Hold(false);
  std::vector<std::string> lines = HistoryLines();
  ASSERT_EQ(lines.size(), size_t(GnMaxLength) + 1);  // every entry taken, each once
  EXPECT_EQ(lines[0].rfind("1000 1 ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[202].rfind("1202 1 ", 0), 0u) << lines[202];
  EXPECT_EQ(lines.back().rfind("5001 1 3000000000.000 7.5", 0), 0u) << lines.back();
  // An empty queue answers the request itself with nothing left.
  got = Take(1);
  ASSERT_EQ(got.size(), kFastQueueEntrySize);
  EXPECT_EQ(IndexOf(got.data()), 0);
  EXPECT_EQ(LeftOf(got.data()), 0);
}

TEST_F(FastQueueTask, RefusedEntriesAndSystemMessages) {
  StartAll(true);
  EXPECT_EQ(Send(Entry(0, 1e9, 1)), 0);      // record index 0
  EXPECT_EQ(Send(Entry(1001, 0, 1)), 0);     // time stamp 0
  EXPECT_EQ(Send(std::vector<uint8_t>(12, 5)), 0);  // shorter than an entry
  // Types 256-511 from a sender other than the server: a connect message is accepted with 4
  // bytes, the other system messages are refused.
  std::vector<uint8_t> reply(8, 0xEE);
  std::vector<uint8_t> connect = Entry(256, 1e9, 0);
  ASSERT_EQ(MsgSend(queueCoid_, connect.data(), connect.size(), reply.data(), reply.size()), 0);
  EXPECT_EQ(MsgSendReplyLength(), 4u);
  std::vector<uint8_t> other = Entry(300, 1e9, 0);
  errno = 0;
  EXPECT_EQ(MsgSend(queueCoid_, other.data(), other.size(), reply.data(), reply.size()), -1);
  EXPECT_EQ(errno, ENOSYS);
  std::vector<uint8_t> got = Take(5);
  ASSERT_EQ(got.size(), kFastQueueEntrySize);  // nothing was counted
  EXPECT_EQ(LeftOf(got.data()), 0);
}

TEST_F(FastQueueTask, RemindsEveryTwoSecondsWhileEntriesWait) {
  StartAll(true);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Send(Entry(kFirst + i, 1e9 + i, i)), 1);
  ASSERT_TRUE(ts::WaitUntil([&] { return Pulses().size() >= 3; }, 9000));
  std::vector<double> times = Pulses();
  for (size_t k = 1; k < times.size(); ++k) {
    EXPECT_GT(times[k] - times[k - 1], 1.5);  // the reminder, not a stream of pulses
    EXPECT_LT(times[k] - times[k - 1], 4.0);
  }
  std::vector<uint8_t> got = Take(10);
  ASSERT_EQ(got.size(), 5 * kFastQueueEntrySize);
  EXPECT_EQ(LeftOf(&got[4 * kFastQueueEntrySize]), 0);
  // Nothing waits: the reminders stop.
  int before = 0, after = 0;
  Pulses(&before);
  usleep(2600 * 1000);
  Pulses(&after);
  EXPECT_LE(after - before, 1);  // at most a reminder already under way
}

TEST_F(FastQueueTask, ServerEntriesReachTheHistorian) {
  StartAll(false);
  int idx = MakeRecord("PLANT", 1, "FASTFLOW", Image(1, 1.0, 0x1000), 40);
  ASSERT_EQ(idx, 40);
  ASSERT_EQ(WriteRawNumeric(nullptr, idx, 12.25), 1);
  ASSERT_EQ(WriteRawNumeric(nullptr, idx, 13.5), 1);
  // The reminder pulse makes the stand-in take what the server queued.
  ASSERT_TRUE(ts::WaitUntil([&] { return HistoryLines().size() >= 2; }, 6000));
  std::vector<std::string> lines = HistoryLines();
  EXPECT_EQ(lines[0].rfind("40 1 ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" 12.25"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" 13.5"), std::string::npos) << lines[1];
}

// A record kept by both historians: while the normal one does not answer, the write is stored
// and told so (28153), and the high-speed historian still gets its entry.
TEST_F(FastQueueTask, HighSpeedEntriesGoOnWhileTheNormalHistorianIsOut) {
  StartAll(false);  // the server runs without its normal historian
  const uint32_t both = RecordFlag::Historian | RecordFlag::HighSpeedHistorian;
  int idx = MakeRecord("PLANT", 1, "BOTHFLOW", Image(1, 1.0, both), 41);
  ASSERT_EQ(idx, 41);
  EXPECT_EQ(WriteRawNumeric(nullptr, idx, 12.25), DB_STATUS_HIST_NOT_FED);
  ASSERT_TRUE(ts::WaitUntil([&] { return HistoryLines().size() >= 1; }, 6000));
  std::vector<std::string> lines = HistoryLines();
  EXPECT_EQ(lines[0].rfind("41 1 ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" 12.25"), std::string::npos) << lines[0];
  for (const std::string& line : tree_.FaultLines())
    EXPECT_EQ(line.find("Historian MVRHSQ"), std::string::npos) << line;
}

// Records whose index is a system message type (256-511) from other senders: their entries
// are taken from the server that runs now, after it was started again too.
TEST_F(FastQueueTask, EntriesOfIndexes256To511AfterTheServerIsStartedAgain) {
  StartAll(false);
  const uint32_t fast = RecordFlag::HighSpeedHistorian;
  for (int index : {256, 300, 511})
    ASSERT_EQ(MakeRecord("PLANT", 1, ("FAST" + std::to_string(index)).c_str(),
                         Image(1, 1.0, fast), unsigned(index)),
              index);
  ASSERT_EQ(WriteRawNumeric(nullptr, 300, 1.5), 1);
  ASSERT_TRUE(ts::WaitUntil([&] { return HistoryLines().size() >= 1; }, 6000));

  server_ = ts::Child();  // FastHist and its queue stay
  ASSERT_NO_FATAL_FAILURE(StartZarn({"-d", "-E", "-H"}));
  for (int index : {256, 300, 511})
    if (Read(index, 36).empty())
      ASSERT_EQ(MakeRecord("PLANT", 1, ("FAST" + std::to_string(index)).c_str(),
                           Image(1, 1.0, fast), unsigned(index)),
                index);
  for (int index : {256, 300, 511}) ASSERT_EQ(WriteRawNumeric(nullptr, index, index + 0.25), 1);
  ASSERT_TRUE(ts::WaitUntil([&] { return HistoryLines().size() >= 4; }, 6000))
      << HistoryLines().size();
  std::vector<std::string> lines = HistoryLines();
  ASSERT_EQ(lines.size(), 4u);
  const char* expect[] = {"256 1 ", "300 1 ", "511 1 "};
  const char* value[] = {" 256.25", " 300.25", " 511.25"};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(lines[size_t(k) + 1].rfind(expect[k], 0), 0u) << lines[size_t(k) + 1];
    EXPECT_NE(lines[size_t(k) + 1].find(value[k]), std::string::npos) << lines[size_t(k) + 1];
  }
  for (const std::string& line : tree_.FaultLines())
    EXPECT_EQ(line.find("Historian MVRHSQ"), std::string::npos) << line;
}

}  // namespace

namespace {

TEST(FastQueueStart, RefusesWithoutItsOptionsOrServer) {
  ts::RunDir run;
  ts::TempDir conf;
  std::vector<std::string> env = {"CONFPATH=" + conf.path(), "SRVRNAME=T1"};
  struct Case {
    std::vector<std::string> args;
  };
  for (const Case& c : {Case{{}}, Case{{"-p", "1", "-s", "1"}}, Case{{"-n", "MVRHSQ", "-s", "1"}},
                        Case{{"-p", "1", "-s", "1", "-n", "MVRHSQ"}}}) {  // no server runs
    ts::Child q(ts::BinPath("FastQueue"), c.args, env);
    ASSERT_TRUE(q.ok());
    EXPECT_EQ(q.Wait(10000), 1) << c.args.size();
  }
}

}  // namespace
