// Chimed against the real server, with the sounds played into the file sink: the file chosen
// for each kind of alarm and none where no sound belongs, the repeat modes of sound.cfg, and
// the order of two alarms by level. The test posts the server's SoundMessages on a queue of
// its own.
#include "server/Chimed/chimed.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <mqueue.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sound/sound.h"
#include "server/Zarn/alarms.h"
#include "server/Zarn/tests/records_fixture.h"

namespace {

namespace ts = dovrel::test;
using records_test::Image;

constexpr uint32_t kActiveUnacked = RecordFlag::AlarmActive | RecordFlag::AlarmUnacknowledged;

std::string ToneFile(int ms) {
  std::vector<uint8_t> b = WaveEncodePcm16(ToneSamples(500, ms, 8000, 1000), 1, 8000);
  return std::string(b.begin(), b.end());
}

TEST(ChimedConfig, LinesTakenAndSkipped) {
  ts::TempDir dir;
  for (int code : {1100, 1200, 1300, 1500, 1600})
    ASSERT_TRUE(ts::WriteFile(dir / (std::to_string(code) + ".wav"), ToneFile(20)));
  ASSERT_TRUE(ts::WriteFile(dir / "1300.voc", ToneFile(20)));
  ASSERT_TRUE(ts::WriteFile(dir / "sound.cfg",
                            "# code mode plays interval\n"
                            "\n"
                            "1100 2 3 5000\n"
                            "1200 1\n"
                            "1300 1\n"            // the voc file is preferred
                            "1500 2 3\n"          // mode 2 needs four numbers
                            "1500 1 7\n"          // mode 1 needs two
                            "1600\n"              // one number
                            "1700 1\n"            // no file of the code itself
                            "1600 3\n"            // no such mode
                            "1600 1" + std::string(120, ' ') + "\n"));  // rest of a long line
  bool opened = false;
  std::vector<SoundConfigEntry> c = ReadSoundConfig(dir.path(), &opened);
  EXPECT_TRUE(opened);
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].code, 1100);
  EXPECT_EQ(c[0].mode, 2);
  EXPECT_EQ(c[0].plays, 3);
  EXPECT_EQ(c[0].intervalMs, 5000);
  EXPECT_EQ(c[0].ext, "wav");
  EXPECT_EQ(c[0].dir, dir.path());
  EXPECT_EQ(c[1].code, 1200);
  EXPECT_EQ(c[1].mode, 1);
  EXPECT_EQ(c[2].code, 1300);
  EXPECT_EQ(c[2].ext, "voc");
  EXPECT_EQ(c[3].code, 1600);  // the long line's first 99 characters
  ReadSoundConfig(dir / "none", &opened);
  EXPECT_FALSE(opened);
}

TEST(ChimedConfig, AlarmStates) {
  struct Case {
    int type;
    uint32_t flags;
    int state;
    uint16_t mask;
    int want;
  };
  const Case cases[] = {
      {1, 0x40000000 | 0x2000000, 0, 0, 0},  // out of range comes first
      {1, 0x1000000, 0, 0, 1},  {1, 0x8000000, 0, 0, 2},  {1, 0x2000000, 0, 0, 3},
      {1, 0x4000000, 0, 0, 4},  {1, 0x10000000, 0, 0, 5}, {1, 0x20000000, 0, 0, 6},
      {1, 0x80000000, 0, 0, 7}, {1, 0x6, 0, 0, -1},
      {2, 0, 2, 0x4, 4},        {2, 0, 2, 0x2, -1},       {2, 0, 0, 0x1, 1},
      {3, 0x2000000, 0, 0, -1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> r = Image(c.type == 2 ? 2 : 1, c.state, c.flags);
    RecordData d(r.data(), r.size());
    d.Put<uint16_t>(LogicalRec::AlarmStateMask, c.mask);
    EXPECT_EQ(AlarmSoundState(c.type, r.data(), r.size()), c.want)
        << "type " << c.type << " flags " << std::hex << c.flags;
  }
}

class ChimedTask : public records_test::RecordsEnv {
 protected:
  void SetUp() override {
    static std::atomic<int> serial{0};
    queueName_ = "/dovrel_sound_test_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    mq_attr attr{};
    attr.mq_maxmsg = 10;
    attr.mq_msgsize = sizeof(SoundMessage);
    queue_ = mq_open(queueName_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600, &attr);
    ASSERT_NE(queue_, mqd_t(-1)) << std::strerror(errno);
    sounds_ = tree_.conf() + "/sounds";
    ASSERT_EQ(::mkdir(sounds_.c_str(), 0777), 0);
    played_ = tree_.conf() + "/played.log";
  }
  void TearDown() override {
    if (chimed_.ok()) chimed_.Kill();
    if (queue_ != mqd_t(-1)) mq_close(queue_);
    mq_unlink(queueName_.c_str());
    RecordsEnv::TearDown();
  }

  void Sound(int number, int ms = 40) {
    ASSERT_TRUE(ts::WriteFile(sounds_ + "/" + std::to_string(number) + ".wav", ToneFile(ms)));
  }

  void StartChimed(const std::string& config = "") {
    if (!config.empty()) {
      ASSERT_TRUE(ts::WriteFile(sounds_ + "/sound.cfg", config));
    }
    std::vector<std::string> env = tree_.Env();
    std::erase_if(env, [](const std::string& e) { return e.rfind("SRVRLIST=", 0) == 0; });
    env.push_back(std::string("SRVRLIST=") + getenv("SRVRLIST"));
    env.push_back("DOVREL_SOUND_DIR=" + sounds_);
    env.push_back("DOVREL_SOUND_QUEUE=" + queueName_);
    env.push_back("DOVREL_SOUND_FILE=" + played_);
    // Its standard output, as the demo collects it into the suite's log.
    output_ = sounds_ + "/chimed.out";
    chimed_ = ts::Child("/bin/sh",
                        {"-c", "exec \"$0\" > \"$1\" 2>&1", ts::BinPath("Chimed"), output_}, env);
    ASSERT_TRUE(chimed_.ok());
  }

  // A record in alarm: alarm code and level in its head, its flags written after creation
  // (creation clears the active and unacknowledged bits).
  int Alarm(int type, const char* name, int code, int level, uint32_t flags, int state = 0,
            uint16_t mask = 0) {
    std::vector<uint8_t> image = Image(type, state, 0);
    RecordData d(image.data(), image.size());
    d.Put<uint16_t>(RecHead::AlarmCode, uint16_t(code));
    d.Put<uint8_t>(RecHead::AlarmLevel, uint8_t(level));
    d.Put<uint16_t>(LogicalRec::AlarmStateMask, mask);
    int idx = MakeRecord("PLANT", type, name, image);
    EXPECT_GT(idx, 0);
    SetFlags(type, idx, flags);
    return idx;
  }
  void SetFlags(int type, int idx, uint32_t flags) {
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &flags, 4);
    EXPECT_EQ(WriteByIndex(idx, bytes, int(RecHead::Flags), type), 1);
  }
  void Post(int type, int idx, int code, int level, int kind = 1) {
    SoundMessage m{};
    m.one = kind;
    m.alarmCode = code;
    m.recordType = int16_t(type);
    m.recordIndex = uint16_t(idx);
    m.level = uint8_t(level);
    ASSERT_EQ(mq_send(queue_, reinterpret_cast<const char*>(&m), sizeof m, 10), 0);
  }

  // Files played so far, in order.
  std::vector<std::string> Played() {
    std::istringstream in(ts::ReadFile(played_));
    std::vector<std::string> files;
    for (std::string line; std::getline(in, line);) {
      std::string path = line.substr(0, line.find(' '));
      files.push_back(path.substr(path.rfind('/') + 1));
    }
    return files;
  }
  int Count(const std::string& file) {
    int n = 0;
    for (const std::string& f : Played()) n += f == file;
    return n;
  }

  std::string queueName_, sounds_, played_, output_;
  mqd_t queue_ = mqd_t(-1);
  ts::Child chimed_;
};

TEST_F(ChimedTask, SoundChosenForEachKindOfAlarm) {
  StartZarn({"-d", "-E", "-H"});
  // Files beside the right ones show that no other state or code is taken by mistake.
  for (int n : {1100, 1101, 1103, 1200, 1201, 1202, 1304, 1401, 1404, 903, 1503}) Sound(n);
  int high = Alarm(1, "HIGH", 1100, 3, RecordFlag::High | kActiveUnacked);
  int noFile = Alarm(1, "NOFILE", 1200, 3, RecordFlag::High | kActiveUnacked);
  int logical = Alarm(2, "LOGIC", 1300, 3, kActiveUnacked, 2, 0x4);
  int masked = Alarm(2, "MASKED", 1400, 3, kActiveUnacked, 2, 0x2);
  int lowCode = Alarm(1, "LOWCODE", 900, 3, RecordFlag::High | kActiveUnacked);
  // Acknowledged, so that it is not due again: only its message could have played it.
  int otherKind = Alarm(1, "KIND", 1500, 3, RecordFlag::High | RecordFlag::AlarmActive);
  StartChimed();
  Post(1, noFile, 1200, 3);
  Post(2, masked, 1400, 3);
  Post(1, lowCode, 900, 3);
  Post(1, otherKind, 1500, 3, 2);
  Post(3, high, 1100, 3);  // not a numeric or logical record
  Post(1, high, 1100, 3);
  Post(2, logical, 1300, 3);
  ASSERT_TRUE(ts::WaitUntil([&] { return Count("1304.wav") >= 1 && Count("1103.wav") >= 1; },
                            10000));
  // Unacknowledged, and of the default mode 1: the first of them repeats.
  ASSERT_TRUE(ts::WaitUntil([&] { return Count("1103.wav") >= 3; }, 5000));
  std::vector<std::string> played = Played();
  for (const std::string& f : played) EXPECT_TRUE(f == "1103.wav" || f == "1304.wav") << f;
  EXPECT_EQ(played[0], "1103.wav");
  EXPECT_EQ(played[1], "1304.wav");
  // Nothing of the channel's set-up in the log for every sound: that is monitor output.
  const std::string out = ts::ReadFile(output_);
  EXPECT_EQ(out.find("Frag Size"), std::string::npos) << out;
  EXPECT_EQ(out.find("file1"), std::string::npos) << out;

  // Acknowledged, the sounds stop.
  SetFlags(1, high, RecordFlag::High | RecordFlag::AlarmActive);
  ASSERT_TRUE(ts::WaitUntil([&] { return Count("1304.wav") >= 3; }, 5000));  // now the other one
  SetFlags(2, logical, RecordFlag::AlarmActive);
  usleep(300 * 1000);
  size_t settled = Played().size();
  usleep(600 * 1000);
  EXPECT_LE(Played().size(), settled + 1);  // at most one play already under way
}

TEST_F(ChimedTask, ConfiguredRepeatModes) {
  StartZarn({"-d", "-E", "-H"});
  for (int n : {1600, 1603, 1700, 1703, 1800, 1803}) Sound(n);
  int counted = Alarm(1, "COUNTED", 1600, 3, RecordFlag::High | kActiveUnacked);
  int ignored = Alarm(1, "IGNORED", 1700, 2, RecordFlag::High | kActiveUnacked);
  StartChimed("1600 2 3 300\n"
              "1700 2 3\n");  // three numbers: not taken, the default mode 1 applies
  Post(1, counted, 1600, 3);
  // Three plays in all, at least the interval apart.
  ASSERT_TRUE(ts::WaitUntil([&] { return Count("1603.wav") >= 3; }, 8000));
  Post(1, ignored, 1700, 2);
  ASSERT_TRUE(ts::WaitUntil([&] { return Count("1703.wav") >= 4; }, 8000));
  EXPECT_EQ(Count("1603.wav"), 3);
  // A new alarm of the record starts its count again.
  Post(1, counted, 1600, 3);
  ASSERT_TRUE(ts::WaitUntil([&] { return Count("1603.wav") >= 6; }, 8000));
  SetFlags(1, ignored, RecordFlag::High);
  usleep(1200 * 1000);
  EXPECT_EQ(Count("1603.wav"), 6);
}

TEST_F(ChimedTask, HigherLevelSoundsFirst) {
  StartZarn({"-d", "-E", "-H"});
  for (int n : {1100, 1103, 1200, 1201}) Sound(n);
  int low = Alarm(1, "LOWLEVEL", 1100, 2, RecordFlag::High | kActiveUnacked);
  int high = Alarm(1, "HIGHLEVEL", 1200, 5, RecordFlag::HighHigh | kActiveUnacked);
  StartChimed();
  Post(1, low, 1100, 2);
  Post(1, high, 1200, 5);
  ASSERT_TRUE(ts::WaitUntil([&] { return Count("1201.wav") >= 4; }, 8000));
  EXPECT_EQ(Count("1103.wav"), 1);  // played for its message only: the higher level repeats
  SetFlags(1, high, RecordFlag::HighHigh | RecordFlag::AlarmActive);
  ASSERT_TRUE(ts::WaitUntil([&] { return Count("1103.wav") >= 3; }, 8000));
}

// A record deleted and another made under its index, with an alarm code of its own: the new
// record's alarm sounds its own code's file, not the one of the record that sounded before.
TEST_F(ChimedTask, ANewAlarmSoundsTheRecordAsItIsNow) {
  StartZarn({"-d", "-E", "-H"});
  for (int n : {1100, 1103, 1200, 1203}) Sound(n);
  int first = Alarm(1, "FIRST", 1100, 3, RecordFlag::High | kActiveUnacked);
  StartChimed();
  Post(1, first, 1100, 3);
  ASSERT_TRUE(ts::WaitUntil([&] { return Count("1103.wav") >= 1; }, 8000));
  SetFlags(1, first, RecordFlag::High | RecordFlag::AlarmActive);  // acknowledged
  usleep(300 * 1000);  // a repeat already under way ends
  ASSERT_EQ(ZarnQuery(5, nullptr, "PLANT", 1, "FIRST", nullptr, nullptr, 0, 0, nullptr), 1);

  std::vector<uint8_t> image = Image(1, 0, 0);
  RecordData d(image.data(), image.size());
  d.Put<uint16_t>(RecHead::AlarmCode, 1200);
  d.Put<uint8_t>(RecHead::AlarmLevel, 3);
  ASSERT_EQ(MakeRecord("PLANT", 1, "SECOND", image, unsigned(first)), first);
  SetFlags(1, first, RecordFlag::High | RecordFlag::AlarmActive);
  const int before = Count("1103.wav");
  Post(1, first, 1200, 3);
  ASSERT_TRUE(ts::WaitUntil([&] { return Count("1203.wav") >= 1; }, 8000));
  // Unacknowledged, it repeats its own sound too.
  SetFlags(1, first, RecordFlag::High | kActiveUnacked);
  ASSERT_TRUE(ts::WaitUntil([&] { return Count("1203.wav") >= 3; }, 8000));
  EXPECT_EQ(Count("1103.wav"), before);
}

// A sound file without one whole sample frame (here half of a 16-bit stereo frame, and no data
// at all) is nothing played: told on the output, never handed to the device, and the alarm's
// repeats pause between their tries rather than spin; another alarm's sound still plays.
TEST_F(ChimedTask, ASoundShorterThanOneFrameIsNotPlayed) {
  StartZarn({"-d", "-E", "-H"});
  std::vector<uint8_t> half = WaveEncodePcm16({1000}, 2, 8000);
  std::vector<uint8_t> none = WaveEncodePcm16({}, 1, 8000);
  ASSERT_TRUE(ts::WriteFile(sounds_ + "/1201.wav", std::string(half.begin(), half.end())));
  ASSERT_TRUE(ts::WriteFile(sounds_ + "/1301.wav", std::string(none.begin(), none.end())));
  Sound(1100);
  Sound(1103);
  int shortOne = Alarm(1, "SHORT", 1200, 5, RecordFlag::HighHigh | kActiveUnacked);
  int empty = Alarm(1, "EMPTY", 1300, 4, RecordFlag::HighHigh | kActiveUnacked);
  int other = Alarm(1, "OTHER", 1100, 2, RecordFlag::High | kActiveUnacked);
  StartChimed();
  Post(1, shortOne, 1200, 5);
  Post(1, empty, 1300, 4);
  Post(1, other, 1100, 2);
  ASSERT_TRUE(ts::WaitUntil([&] { return Count("1103.wav") >= 1; }, 8000));
  ASSERT_TRUE(ts::WaitUntil(
      [&] { return ts::ReadFile(output_).find("1301.wav: no whole sample frame") != std::string::npos; },
      8000));
  EXPECT_NE(ts::ReadFile(output_).find("1201.wav: no whole sample frame"), std::string::npos);
  EXPECT_EQ(Count("1201.wav"), 0);
  EXPECT_EQ(Count("1301.wav"), 0);
}

}  // namespace

namespace {

// Sockets a process holds: its connections to the servers, once it has attached.
int Sockets(pid_t pid) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    n += std::filesystem::read_symlink(e.path(), ec).string().rfind("socket:", 0) == 0;
  return n;
}

// Role of the pair's server on a node: 1 active, 0 standby, -1 not there.
int Role(const char* node) {
  int coid = qnx6_name_locate((std::string("/net/") + node).c_str(), "MRTDBS/T1");
  if (coid < 0) return -1;
  std::vector<uint8_t> buf(ZARN_MAX_MESSAGE, 0);
  DbPutU16(buf.data(), DBMSG_OFF_TYPE, REQ_ACTIVE_OR_STANDBY);
  DbPutU16(buf.data(), DBMSG_OFF_HEADER_SIZE, 20);
  DbPutI32(buf.data(), DBMSG_OFF_NODE, 3);
  DbPutU8(buf.data(), DBMSG_OFF_FLAGS, DBMSG_FLAG_CLIENT);
  long n = MsgSend(coid, buf.data(), 20, buf.data(), buf.size());
  qnx6_vc_detach(coid);
  return n < 0 || MsgSendReplyLength() != 20 ? -1 : DbGetU8(buf.data(), DBMSG_OFF_VALUE);
}

// Chimed waits on the standby of a pair; that server stops during the wait (the connection
// Chimed had is gone for good) and stays down a while, the other node's server active: Chimed
// still waits. Restarted, it is found again, and Chimed starts once it takes over.
TEST_F(ChimedTask, WaitFindsItsServerAgainAfterARestart) {
  const std::string list = "T1,[1]/net/alpha,[2]/net/beta";
  ::setenv("MVRNODE", "3", 1);
  ::setenv("DOVREL_NODENAME", "gamma", 1);
  zarn_test::ZarnTree alpha, beta;
  const std::vector<zarn_test::PlantRecord> plant = {{"G1", 1, "R1", 4, 1.5}};
  alpha.WritePlant(plant);
  beta.WritePlant(plant);
  auto start = [&](zarn_test::ZarnTree& t, int node, const char* name) {
    return t.Start({"-d", "-E", "-H"}, {"MVRNODE=" + std::to_string(node),
                                        std::string("DOVREL_NODENAME=") + name, "SRVRLIST=" + list});
  };
  auto role = [](const char* node, int want, int ms) {
    return ts::WaitUntil([&] { return Role(node) == want; }, ms);
  };
  ts::Child a = start(alpha, 1, "alpha");
  ASSERT_TRUE(role("alpha", 1, 20000));
  ts::Child b = start(beta, 2, "beta");
  ASSERT_TRUE(role("beta", 0, 20000));
  output_ = sounds_ + "/chimed.out";
  chimed_ = ts::Child("/bin/sh", {"-c", "exec \"$0\" > \"$1\" 2>&1", ts::BinPath("Chimed"), output_},
                      {"MVRNODE=2", "DOVREL_NODENAME=beta", "SRVRLIST=" + list, "SRVRNAME=T1",
                       "CONFPATH=" + beta.conf(), "DOVREL_SOUND_DIR=" + sounds_,
                       "DOVREL_SOUND_QUEUE=" + queueName_, "DOVREL_SOUND_FILE=" + played_});
  ASSERT_TRUE(chimed_.ok());
  // Attached (a connection to each server of the pair), and waiting.
  ASSERT_TRUE(ts::WaitUntil([&] { return Sockets(chimed_.pid()) >= 2; }, 10000));

  // Past its wait Chimed reads its configuration, and says that there is none.
  auto started = [&] { return ts::ReadFile(output_).find("Couldn't open file") != std::string::npos; };
  b.Kill();
  ASSERT_TRUE(role("beta", -1, 10000));
  // It has asked beta, failed and dropped that connection; while beta stays down (alpha active
  // on the other node) it goes on waiting.
  ASSERT_TRUE(ts::WaitUntil([&] { return Sockets(chimed_.pid()) == 1; }, 10000));
  EXPECT_FALSE(ts::WaitUntil(started, 4000)) << "passed its wait while its own server was down";
  b = start(beta, 2, "beta");
  ASSERT_TRUE(role("beta", 0, 20000));
  // Found again, and waiting: its server is the standby.
  ASSERT_TRUE(ts::WaitUntil([&] { return Sockets(chimed_.pid()) == 2; }, 10000));
  EXPECT_FALSE(started());
  a.Kill();
  ASSERT_TRUE(role("beta", 1, 15000));
  EXPECT_TRUE(ts::WaitUntil(started, 15000));
  chimed_.Kill();
  b.Kill();
  for (const char* v : {"MVRNODE", "DOVREL_NODENAME"}) ::unsetenv(v);
}

TEST_F(ChimedTask, StartFailures) {
  // Without SRVRNAME: -2; with a server that does not run: -1 and a log line.
  std::vector<std::string> env = tree_.Env();
  std::erase_if(env, [](const std::string& e) { return e.rfind("SRVRNAME=", 0) == 0; });
  ts::Child noName(ts::BinPath("Chimed"), {}, env);
  ASSERT_TRUE(noName.ok());
  EXPECT_EQ(noName.Wait(10000), 254);
  env.push_back("SRVRNAME=T1");
  env.push_back("SRVRLIST=T1,[1]/net/node1");
  env.push_back("MVRNODE=1");
  env.push_back("DOVREL_NODENAME=node1");
  ts::Child noServer(ts::BinPath("Chimed"), {}, env);
  ASSERT_TRUE(noServer.ok());
  EXPECT_EQ(noServer.Wait(20000), 255);
  int lines = 0;
  for (const std::string& l : tree_.FaultLines()) lines += l.find("[Chimed") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

}  // namespace
