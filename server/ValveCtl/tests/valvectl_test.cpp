// ValveCtl against the real server, its outputs carried out by the simulating I/O server: a
// valve opens, holds and closes around its setpoint with the setpoint's dead band, writes its
// position error, sends its controls once, and holds when a read fails. The configuration's
// line rules are checked on the parser.
#include "server/ValveCtl/valvectl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "server/Zarn/tests/ios_fixture.h"

namespace {

namespace ts = dovrel::test;
using ios_test::IosEnv;
using records_test::Image;

TEST(ValveConfig, FieldsAsWritten) {
  std::vector<ValveLine> l = ParseValveConfig(
      "# server,group,setpoint,position,open,close[,error]\n"
      "T1,PLANT,SP,POS,OPEN,CLOSE,ERR\n"
      "T1,PLANT,SP2,POS2,OPEN2,CLOSE2\r\n"
      "T1,PLANT,SP, POS,OPEN,CLOSE\n"        // a blank belongs to the name
      "T1,PLANT,SP,POS,OPEN\n"               // five fields
      "\n"
      "SERVERNAME_13,PLANT,SP,POS,OPEN,CLOSE\n" +
      std::string("T1,PLANT,") + std::string(80, 'S') + ",POS,OPEN,CLOSE\n" +
      std::string("T1,PLANT,") + std::string(81, 'S') + ",POS,OPEN,CLOSE\n" +
      "T1,PLANT,SP,POS,OPEN,CLOSE," + std::string(240, 'E') + "\n");  // a line over 254
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0].server, "T1");
  EXPECT_EQ(l[0].group, "PLANT");
  EXPECT_EQ(l[0].setpoint, "SP");
  EXPECT_EQ(l[0].position, "POS");
  EXPECT_EQ(l[0].open, "OPEN");
  EXPECT_EQ(l[0].close, "CLOSE");
  EXPECT_EQ(l[0].error, "ERR");
  EXPECT_EQ(l[1].close, "CLOSE2");
  EXPECT_EQ(l[1].error, "");
  EXPECT_EQ(l[2].position, " POS");
  EXPECT_EQ(l[3].setpoint.size(), 80u);  // names of up to 80 characters
}

TEST(ValveConfig, DeadBandIsTheNeutralZone) {
  struct Case {
    double position;
    int want;
  };
  for (Case c : {Case{47.9, 1}, Case{48, 0}, Case{50, 0}, Case{52, 0}, Case{52.1, -1}})
    EXPECT_EQ(ValveDirection(50, 2, c.position), c.want) << c.position;
}

class ValveTask : public IosEnv {
 protected:
  void TearDown() override {
    if (valveCtl_.ok()) valveCtl_.Kill();
    if (sim_.ok()) sim_.Kill();
    IosEnv::TearDown();
  }

  // The server, a valve's records (the outputs served by the simulator through controls of
  // that control link) and the simulator. With endsByFeedback the simulator leaves the ends of
  // the controls of outputs with a feedback check (link 3) to that check, as a field driver that
  // does not report them (-f).
  void StartPlant(int outputLink = 1, bool endsByFeedback = false) {
    StartServer();
    sp_ = Setpoint("SP", 50, 2);
    pos_ = MakeRecord("PLANT", 1, "POS", Image(1, 50));
    open_ = ServedRecord("OPEN", 2, 0, 1, outputLink, 5);
    close_ = ServedRecord("CLOSE", 2, 0, 1, outputLink, 5);
    err_ = MakeRecord("PLANT", 1, "ERR", Image(1, 0));
    ASSERT_TRUE(sp_ > 0 && pos_ > 0 && open_ > 0 && close_ > 0 && err_ > 0);
    std::vector<std::string> sim = {"-i", "1", "-v", "-p", "20"};
    if (endsByFeedback) sim.push_back("-f");
    sim_ = StartSimulator(sim);
    ASSERT_TRUE(WaitForBuses(1));
  }
  int Setpoint(const char* name, double value, double deadBand, unsigned index = 0) {
    std::vector<uint8_t> img = Image(1, value);
    RecordData(img.data(), img.size()).Put<double>(NumericRec::DeadBand, deadBand);
    return MakeRecord("PLANT", 1, name, img, index);
  }
  void StartValveCtl(const std::string& config, const char* period = "0.2") {
    ASSERT_TRUE(ts::WriteFile(tree_.conf() + "/System/ValveCtl.cfg", config));
    std::vector<std::string> env = tree_.Env();
    std::erase_if(env, [](const std::string& e) { return e.rfind("SRVRLIST=", 0) == 0; });
    env.push_back(std::string("SRVRLIST=") + getenv("SRVRLIST"));
    valveCtl_ = ts::Child(ts::BinPath("ValveCtl"), {"-r", period}, env);
    ASSERT_TRUE(valveCtl_.ok());
  }
  // The position below, above and below the set point again: the outputs follow each time, and
  // no output is marked failed.
  void DrivesTheValveMarkingNothing() {
    StartValveCtl("T1,PLANT,SP,POS,OPEN,CLOSE\n");
    for (double p : {47.9, 52.1, 47.9}) {
      ASSERT_EQ(WriteRawNumeric(nullptr, pos_, p), 1);
      EXPECT_TRUE(Outputs(p > 50 ? 0 : 1, p > 50 ? 1 : 0)) << p;
    }
    EXPECT_EQ(Flags(open_) & 0x200u, 0u);
    EXPECT_EQ(Flags(close_) & 0x200u, 0u);
  }
  // Waits until the outputs show open and close.
  bool Outputs(int open, int close, int openIndex = 0, int closeIndex = 0) {
    int o = openIndex ? openIndex : open_, c = closeIndex ? closeIndex : close_;
    return ts::WaitUntil(
        [&] { return ReadLogical(nullptr, o) == open && ReadLogical(nullptr, c) == close; }, 6000);
  }
  // An engineer's change of a logical record's control link; the link read back.
  int SetControlLink(int index, int16_t link) {
    uint16_t idx = uint16_t(index);
    uint8_t bytes[2] = {uint8_t(link & 0xFF), uint8_t(link >> 8)};
    if (ZarnQuery(REQ_WRITE_RECORD_BY_INDEX, nullptr, nullptr, 2, nullptr, &idx, nullptr, 2,
                  ios_test::kControlLink, bytes) != 1)
      return -1;
    bytes[0] = bytes[1] = 0xFF;
    if (ZarnQuery(REQ_READ_RECORD_BY_INDEX, nullptr, nullptr, 2, nullptr, &idx, nullptr, 2,
                  ios_test::kControlLink, bytes) != 1)
      return -1;
    return int16_t(bytes[0] | bytes[1] << 8);
  }
  uint16_t Counter(int index) {
    uint16_t idx = uint16_t(index), counter = 0;
    std::vector<uint8_t> buf(68);
    CSQuery(7, nullptr, nullptr, 1, nullptr, &idx, &counter, 68, buf.data());
    return counter;
  }

  int sp_ = 0, pos_ = 0, open_ = 0, close_ = 0, err_ = 0;
  ts::Child sim_, valveCtl_;
};

TEST_F(ValveTask, OpensHoldsAndClosesAroundTheSetpoint) {
  StartPlant();
  // A second valve of six fields (no error record), and lines that are dropped.
  int sp2 = Setpoint("SP2", 10, 1);
  int pos2 = MakeRecord("PLANT", 1, "POS2", Image(1, 20));
  int open2 = ServedRecord("OPEN2", 2, 0, 1, 1, 5);
  int close2 = ServedRecord("CLOSE2", 2, 0, 1, 1, 5);
  ASSERT_TRUE(sp2 > 0 && pos2 > 0 && open2 > 0 && close2 > 0);
  StartValveCtl("# valves\n"
                "T1,PLANT,SP,POS,OPEN,CLOSE,ERR\n"
                "T1,PLANT,SP2,POS2,OPEN2,CLOSE2\n"
                "T1,PLANT,SP,NOPE,OPEN2,CLOSE2\n"
                "T1,PLANT,SP, POS2,OPEN2,CLOSE2\n");
  EXPECT_TRUE(Outputs(0, 1, open2, close2));  // 20 is above 10 + 1

  struct Step {
    double position;
    int open, close;
  };
  for (Step s : {Step{47.9, 1, 0}, Step{48, 0, 0}, Step{52, 0, 0}, Step{52.1, 0, 1},
                 Step{47.9, 1, 0}}) {
    ASSERT_EQ(WriteRawNumeric(nullptr, pos_, s.position), 1);
    EXPECT_TRUE(Outputs(s.open, s.close)) << s.position;
    double error = s.position - 50;
    EXPECT_TRUE(ts::WaitUntil([&] { return ReadNumeric(nullptr, err_) == error; }, 3000))
        << s.position;
  }

  // Open already: the controls are not sent again, so a change by someone else stays.
  ASSERT_EQ(WriteRawLogical(nullptr, open_, 0), 1);
  uint16_t errorCounter = Counter(err_);
  usleep(1000 * 1000);
  EXPECT_EQ(ReadLogical(nullptr, open_), 0);
  // Unchanged position and setpoint: the error was written once.
  EXPECT_EQ(Counter(err_), errorCounter);
  // A new setpoint with its own dead band: 47.9 lies within 45 +- 3.
  std::vector<uint8_t> head = Read(sp_, 352);
  RecordData(head.data(), head.size()).Put<double>(RecHead::Value, 45.0);
  RecordData(head.data(), head.size()).Put<double>(NumericRec::DeadBand, 3.0);
  ASSERT_EQ(WriteByIndex(sp_, head), 1);
  EXPECT_TRUE(Outputs(0, 0));
  EXPECT_TRUE(ts::WaitUntil([&] { return ReadNumeric(nullptr, err_) == 47.9 - 45.0; }, 3000));
}

TEST_F(ValveTask, HoldsWhenAReadFails) {
  StartPlant();
  StartValveCtl("T1,PLANT,SP,POS,OPEN,CLOSE,ERR\n");
  ASSERT_EQ(WriteRawNumeric(nullptr, pos_, 52.1), 1);
  ASSERT_TRUE(Outputs(0, 1));
  ASSERT_TRUE(ts::WaitUntil([&] { return ReadNumeric(nullptr, err_) == 52.1 - 50; }, 3000));

  // The position is gone: no value to drive from, the valve stays as it is.
  ASSERT_EQ(ZarnQuery(5, nullptr, "PLANT", 1, "POS", nullptr, nullptr, 0, 0, nullptr), 1);
  usleep(1000 * 1000);
  EXPECT_EQ(ReadLogical(nullptr, open_), 0);
  EXPECT_EQ(ReadLogical(nullptr, close_), 1);
  EXPECT_EQ(ReadNumeric(nullptr, err_), 52.1 - 50);
  // Back under its index, it is used again.
  ASSERT_EQ(MakeRecord("PLANT", 1, "POS", Image(1, 50), unsigned(pos_)), pos_);
  EXPECT_TRUE(Outputs(0, 0));

  // The setpoint is gone: likewise.
  ASSERT_EQ(ZarnQuery(5, nullptr, "PLANT", 1, "SP", nullptr, nullptr, 0, 0, nullptr), 1);
  ASSERT_EQ(WriteRawNumeric(nullptr, pos_, 47.9), 1);
  usleep(1000 * 1000);
  EXPECT_EQ(ReadLogical(nullptr, open_), 0);
  EXPECT_EQ(ReadLogical(nullptr, close_), 0);
  ASSERT_GT(Setpoint("SP", 50, 2), 0);
  EXPECT_TRUE(Outputs(1, 0));
}

// Outputs confirmed by their feedback, not by a report of the I/O server: a control whose
// output reached its commanded state is done, and the valve's next output follows it.
TEST_F(ValveTask, OutputsConfirmedByFeedbackDriveTheValve) {
  StartPlant(3, /*endsByFeedback=*/true);
  DrivesTheValveMarkingNothing();
}

// An output whose check was taken away after the simulator saw it is reported again: a control
// waited for is done, not timed out.
TEST_F(ValveTask, AnOutputWhoseFeedbackCheckWasTakenAwayIsReportedAgain) {
  StartPlant(3, /*endsByFeedback=*/true);
  ASSERT_EQ(SetControlLink(open_, 1), 1);
  InstallControlManager();
  for (int state : {1, 0}) EXPECT_EQ(DoLogicalControl(nullptr, open_, state), 0) << state;
  EXPECT_EQ(ReadLogical(nullptr, open_), 0);
  EXPECT_EQ(Flags(open_) & 0x200u, 0u);
}

// A driver that leaves those ends to the server still reports the ends of outputs without the
// check: they are done, not timed out.
TEST_F(ValveTask, OutputsWithoutFeedbackAreReportedByADriverLeavingEndsToIt) {
  StartPlant(1, /*endsByFeedback=*/true);
  DrivesTheValveMarkingNothing();
}

// Outputs whose I/O server has no control queue: every control is refused and marked failed.
// The refused controls are sent once, not every period, and the other valves go on.
TEST_F(ValveTask, ARefusedControlIsNotSentAgainEveryPeriod) {
  StartPlant();
  int sp2 = Setpoint("SP2", 10, 1);
  int pos2 = MakeRecord("PLANT", 1, "POS2", Image(1, 10));
  int open2 = ServedRecord("OPEN2", 2, 0, 2, 1, 5);
  int close2 = ServedRecord("CLOSE2", 2, 0, 2, 1, 5);
  ASSERT_TRUE(sp2 > 0 && pos2 > 0 && open2 > 0 && close2 > 0);
  ios_test::AlarmReader alarms;
  ASSERT_TRUE(alarms.ok());
  StartValveCtl("T1,PLANT,SP2,POS2,OPEN2,CLOSE2\n"
                "T1,PLANT,SP,POS,OPEN,CLOSE\n");
  auto failures = [&] {
    int n = 0;
    for (const AlarmEventRecord& e : alarms.Read())
      if (e.kind == AlarmKind::RecordAlarm && (e.index == open2 || e.index == close2)) ++n;
    return n;
  };
  ASSERT_EQ(WriteRawNumeric(nullptr, pos2, 8.5), 1);  // the failing valve wants to open
  int seen = 0;
  ASSERT_TRUE(ts::WaitUntil([&] { return (seen += failures()) > 0; }, 6000));
  // The working valve is driven back and forth: each move is some periods of ValveCtl.
  for (double p : {52.1, 47.9, 52.1, 47.9}) {
    ASSERT_EQ(WriteRawNumeric(nullptr, pos_, p), 1);
    EXPECT_TRUE(Outputs(p > 50 ? 0 : 1, p > 50 ? 1 : 0)) << p;
    seen += failures();
  }
  // Switching the close output off failed, so the open output was not switched on.
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(ReadLogical(nullptr, open2), 0);
}

// Outputs written directly (no control link) and every record kept in history, on a server
// whose historian does not run: each write that changes a record is stored and answered 28153,
// history missed. A stored write is a write done: the valve opens and closes, and its
// unchanged error is written once (each period here lies past the historian's interval).
TEST_F(ValveTask, AStoredWriteWithoutHistoryIsAWriteDone) {
  StartServer();
  const uint32_t kept = RecordFlag::Historian;
  std::vector<uint8_t> sp = Image(1, 50, kept);
  RecordData(sp.data(), sp.size()).Put<double>(NumericRec::DeadBand, 2);
  ASSERT_GT(MakeRecord("PLANT", 1, "SP", sp), 0);
  pos_ = MakeRecord("PLANT", 1, "POS", Image(1, 50, kept));
  open_ = MakeRecord("PLANT", 2, "OPEN", Image(2, 0, kept));
  close_ = MakeRecord("PLANT", 2, "CLOSE", Image(2, 0, kept));
  err_ = MakeRecord("PLANT", 1, "ERR", Image(1, 0, kept));
  ASSERT_TRUE(pos_ > 0 && open_ > 0 && close_ > 0 && err_ > 0);

  StartValveCtl("T1,PLANT,SP,POS,OPEN,CLOSE,ERR\n", "0.4");
  ASSERT_EQ(WriteRawNumeric(nullptr, pos_, 47.9), 28153);  // stored, history missed
  EXPECT_TRUE(Outputs(1, 0));
  ASSERT_TRUE(ts::WaitUntil([&] { return ReadNumeric(nullptr, err_) == 47.9 - 50; }, 3000));
  uint16_t errorCounter = Counter(err_);
  usleep(1300 * 1000);  // three periods of an unchanged position
  EXPECT_EQ(Counter(err_), errorCounter);

  // Switching the open output off is stored too: the close output follows it.
  ASSERT_EQ(WriteRawNumeric(nullptr, pos_, 52.1), 28153);
  EXPECT_TRUE(Outputs(0, 1));
}

}  // namespace

namespace {

TEST_F(ValveTask, MissingConfigurationStops) {
  StartServer();
  std::vector<std::string> env = tree_.Env();
  std::erase_if(env, [](const std::string& e) { return e.rfind("SRVRLIST=", 0) == 0; });
  env.push_back(std::string("SRVRLIST=") + getenv("SRVRLIST"));
  ts::Child v(ts::BinPath("ValveCtl"), {"-f", "Other.cfg"}, env);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v.Wait(10000), 255);
  std::vector<std::string> lines;
  for (const std::string& l : tree_.FaultLines())
    if (l.find("[ValveCtl") != std::string::npos) lines.push_back(l);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("/System/Other.cfg"), std::string::npos) << lines[0];
}

}  // namespace
