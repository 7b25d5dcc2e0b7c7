// The mimic index on a temporary tree, byte-exact, and the mimic menu filtered for the user
// whose level a scripted server reports.
#include <gtest/gtest.h>

#include <signal.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/access.h"
#include "client/faultlog.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "platform/ipc/ipc.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"

namespace {

namespace ts = dovrel::test;

// The access manager of a scripted server "MRTDBS/MS": request 105 answers with the level and
// the user's name of the file it reads at each request ("<level> <name>"; "none": nobody is
// logged in); the state request of the attachment answers active.
[[noreturn]] void ServeLevels(const std::string& levelFile) {
  name_attach_t* a = qnx6_name_attach(1, "MRTDBS/MS");
  if (!a) _exit(1);
  static uint8_t buf[ZARN_MAX_MESSAGE];
  for (;;) {
    _msg_info info{};
    int rcvid = MsgReceive(a->chid, buf, sizeof buf, &info);
    if (rcvid <= 0) continue;
    int code = DbMsgCode(buf);
    if (code == 23 || code == 0) {
      DbPutU8(buf, 12, 1);
      DbMsgSetStatus(buf, 1);
      MsgReply(rcvid, 0, buf, code == 23 ? 20 : 16);
      continue;
    }
    std::string who = ts::ReadFile(levelFile);
    UserRecord r{};
    int level = 0;
    char name[32] = {};
    bool known = std::sscanf(who.c_str(), "%d %24s", &level, name) >= 1;
    r.level = uint8_t(level);
    std::memcpy(r.name, name, sizeof r.name - 1);
    EncodeUserRecord(r, buf + kAccessRecordOffset);
    DbMsgSetStatus(buf, known ? 1 : 0);
    MsgReply(rcvid, 0, buf, int(kAccessHeaderSize));
  }
}

class MimicIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("MVRNODE", "5", 1);
    setenv("DOVREL_NODENAME", "node5", 1);
    setenv("CONFPATH", tmp_.path().c_str(), 1);
    unsetenv("PICTURES");
    mkdir((tmp_ / "System").c_str(), 0700);
    mkdir((tmp_ / "Pictures").c_str(), 0700);
    GszAppName = "mimictest";
    ZarnPathsReset();
    DovrelPathsReset();
  }
  void TearDown() override {
    ZarnServerListReset();
    ZarnTransportReset();
    if (server_ > 0) {
      kill(server_, SIGKILL);
      waitpid(server_, nullptr, 0);
    }
    for (const char* v : {"SRVRLIST", "SRVRNAME", "CONFPATH", "MVRNODE", "DOVREL_NODENAME"})
      unsetenv(v);
    ZarnPathsReset();
    DovrelPathsReset();
  }

  // Starts the scripted server on node 5 and attaches to it; the user as "<level> <name>".
  void StartServer(const std::string& user) {
    SetUser(user);
    setenv("SRVRLIST", "MS,[5]/net/node5", 1);
    setenv("SRVRNAME", "MS", 1);
    ZarnServerListReset();
    ZarnTransportReset();
    server_ = fork();
    if (server_ == 0) ServeLevels(tmp_ / "user");
    ASSERT_GT(server_, 0);
    ASSERT_TRUE(ts::WaitForName("MRTDBS/MS", 5000));
    ASSERT_NE(ClientServerAttach(4000, "MS"), nullptr);
  }
  void SetUser(const std::string& user) { ts::WriteFile(tmp_ / "user", user); }

  std::string Index() const { return ts::ReadFile(tmp_ / "Pictures/Mimic.idx"); }
  std::string IndexPath() const { return tmp_ / "Pictures/Mimic.idx"; }

  static MimicRec Rec(const char* name, const char* title = "", int level = 0,
                      uint32_t flags = 0, std::vector<int> nodes = {5}) {
    MimicRec r{};
    std::snprintf(r.name, sizeof r.name, "%s", name);
    std::snprintf(r.title, sizeof r.title, "%s", title);
    r.accessLevel = int16_t(level);
    r.windowFlags = flags;
    r.updatePeriod = 500;
    r.xOffset = -3;
    r.yOffset = 7;
    for (int n : nodes) r.nodeBits[(n - 1) / 8] |= uint8_t(1u << ((n - 1) % 8));
    return r;
  }
  static std::string Bytes(const MimicRec& r) {
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
  }
  static std::string Header() { return std::string("///Ver 2.0\0\0\0\0\0\0", 16); }

  ts::RunDir run_;
  ts::TempDir tmp_;
  pid_t server_ = -1;
};

TEST_F(MimicIndex, SaveCreatesReplacesAndAppends) {
  MimicRec boiler = Rec("Boiler", "Котёл");
  ASSERT_EQ(UpdateMimicIndexFile(&boiler), 1);
  ASSERT_EQ(Index().size(), 256u);
  EXPECT_EQ(Index(), Header() + Bytes(boiler));

  // The same name again: replaced in place.
  boiler.updatePeriod = 2000;
  boiler.windowFlags = kMimicNoMove | kMimicHidden;
  ASSERT_EQ(UpdateMimicIndexFile(&boiler), 1);
  EXPECT_EQ(Index(), Header() + Bytes(boiler));

  MimicRec pumps = Rec("Pumps");
  ASSERT_EQ(UpdateMimicIndexFile(&pumps), 1);
  EXPECT_EQ(Index(), Header() + Bytes(boiler) + Bytes(pumps));

  MimicRec out{};
  ASSERT_EQ(GetMimicData(&out, "Pumps"), 1);
  EXPECT_EQ(Bytes(out), Bytes(pumps));
  ASSERT_EQ(GetMimicData(&out, "Boiler"), 1);
  EXPECT_EQ(out.updatePeriod, 2000);
  EXPECT_EQ(GetMimicData(&out, "boiler"), 0);  // names are exact
  EXPECT_EQ(GetMimicData(&out, "Pump"), 0);

  // A short tail (a write cut off) is overwritten by the next new record, which readers then
  // find; the records before it stay.
  ts::WriteFile(IndexPath(), Index() + std::string(100, 'x'));
  MimicRec tank = Rec("Tank");
  ASSERT_EQ(UpdateMimicIndexFile(&tank), 1);
  EXPECT_EQ(Index(), Header() + Bytes(boiler) + Bytes(pumps) + Bytes(tank));
  EXPECT_EQ(GetMimicData(&out, "Tank"), 1);
}

TEST_F(MimicIndex, EmptyRecordsAreSkippedAndDroppedByTheNextDelete) {
  MimicRec a = Rec("A"), b = Rec("B"), c = Rec("C"), empty{};
  std::memset(empty.title, 'e', 10);  // an empty name marks it empty, whatever else it holds
  ts::WriteFile(IndexPath(), Header() + Bytes(a) + Bytes(empty) + Bytes(b));
  // An empty name matches nothing, not the empty record.
  MimicRec out{};
  EXPECT_EQ(GetMimicData(&out, ""), 0);
  EXPECT_EQ(GetMimicData(&out, nullptr), 0);
  // A new record goes to the end; the empty one is not reused.
  ASSERT_EQ(UpdateMimicIndexFile(&c), 1);
  EXPECT_EQ(Index(), Header() + Bytes(a) + Bytes(empty) + Bytes(b) + Bytes(c));
  // A delete drops the empty record too.
  DelMimicEntry("B");
  EXPECT_EQ(Index(), Header() + Bytes(a) + Bytes(c));
  // A name present twice goes twice.
  ASSERT_EQ(UpdateMimicIndexFile(&b), 1);
  ts::WriteFile(IndexPath(), Index() + Bytes(a));
  DelMimicEntry("A");
  EXPECT_EQ(Index(), Header() + Bytes(c) + Bytes(b));
  // A name not present: the index is written again unchanged.
  DelMimicEntry("Nothing");
  EXPECT_EQ(Index(), Header() + Bytes(c) + Bytes(b));
  DelMimicEntry("C");
  DelMimicEntry("B");
  EXPECT_EQ(Index(), Header());
}

TEST_F(MimicIndex, FailuresLeaveTheIndexWhole) {
  // No index: nothing to read, nothing to delete, no menu.
  MimicRec out{};
  EXPECT_EQ(GetMimicData(&out, "A"), 0);
  DelMimicEntry("A");
  EXPECT_EQ(Index(), "");
  EXPECT_EQ(access(IndexPath().c_str(), F_OK), -1);
  EXPECT_EQ(BuildMimicMenu(nullptr, 255), nullptr);

  MimicRec a = Rec("A"), b = Rec("B");
  ASSERT_EQ(UpdateMimicIndexFile(&a), 1);
  ASSERT_EQ(UpdateMimicIndexFile(&b), 1);
  const std::string before = Index();
  // The new index cannot be written (no file may grow past 250 bytes: the new index would be
  // 256, a fault log of one line is 240): the old one stays whole and no temporary file is
  // left.
  unlink((tmp_ / "System/FaultLog.dat").c_str());
  {
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 250;
    signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    DelMimicEntry("A");
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
  }
  EXPECT_EQ(Index(), before);
  std::string log = ts::ReadFile(tmp_ / "System/FaultLog.dat");
  EXPECT_NE(log.find("Unable to write to mimix index file"), std::string::npos) << log;
  std::string left;
  if (DIR* d = opendir((tmp_ / "Pictures").c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' || std::strlen(e->d_name) > 2) left += std::string(e->d_name) + " ";
    closedir(d);
  }
  EXPECT_EQ(left, "Mimic.idx ");

  // A save whose new index cannot be made, written or committed: the old index stays whole;
  // where there was none, none is left.
  for (const char* at : {"open", "write", "commit"}) {
    MimicRec c = Rec("C");
    {
      ts::FailingWrites failing(IndexPath(), at);
      EXPECT_EQ(UpdateMimicIndexFile(&c), 0) << at;
    }
    EXPECT_EQ(Index(), before) << at;
    ASSERT_EQ(rename(IndexPath().c_str(), (IndexPath() + ".kept").c_str()), 0);
    {
      ts::FailingWrites failing(IndexPath(), at);
      EXPECT_EQ(UpdateMimicIndexFile(&c), 0) << at;
    }
    EXPECT_EQ(access(IndexPath().c_str(), F_OK), -1) << at;
    ASSERT_EQ(rename((IndexPath() + ".kept").c_str(), IndexPath().c_str()), 0);
  }

  // A picture directory that is missing: the save fails and says so.
  setenv("PICTURES", (tmp_ / "missing").c_str(), 1);
  DovrelPathsReset();
  EXPECT_EQ(UpdateMimicIndexFile(&a), 0);
  log = ts::ReadFile(tmp_ / "System/FaultLog.dat");
  EXPECT_NE(log.find("(errno=2)"), std::string::npos) << log;
}

// Two editors saving and deleting mimics at once: every save survives every delete (a delete
// replaced the index with what it had read, losing a record saved meanwhile, and two deletes
// wrote one temporary file of a fixed name).
TEST_F(MimicIndex, TwoWritersAtOnceLoseNoRecord) {
  constexpr int kSaves = 60;
  MimicRec gone = Rec("Gone");
  ASSERT_EQ(UpdateMimicIndexFile(&gone), 1);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  std::vector<pid_t> writers;
  for (const char* prefix : {"A", "B"}) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      char go;
      if (read(ready[0], &go, 1) != 1) _exit(2);
      for (int i = 0; i < kSaves; ++i) {
        MimicRec r = Rec((prefix + std::to_string(i)).c_str());
        if (UpdateMimicIndexFile(&r) != 1) _exit(1);
        DelMimicEntry("Gone");  // each save of a mimic, then the delete of another
      }
      _exit(0);
    }
    writers.push_back(pid);
  }
  ASSERT_EQ(write(ready[1], "go", 2), 2);  // both start together
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  close(ready[0]);
  close(ready[1]);
  const std::string index = Index();
  ASSERT_EQ(index.size(), 16 + 2 * kSaves * sizeof(MimicRec));
  for (const char* prefix : {"A", "B"})
    for (int i = 0; i < kSaves; ++i) {
      MimicRec out{};
      EXPECT_EQ(GetMimicData(&out, (prefix + std::to_string(i)).c_str()), 1) << prefix << i;
    }
}

TEST_F(MimicIndex, MenuFilteredForTheUserOnThisNode) {
  std::vector<MimicRec> records = {
      Rec("Open0", "Для всех", 0),
      Rec("Lvl64", "Level 64", 64),
      Rec("Excl64", "Exclusive 64", 64, kMimicExclusive),
      Rec("Hidden", "Hidden", 0, kMimicHidden),
      Rec("Node7", "Other node", 0, 0, {7}),
      Rec("Lvl200", "", 200),
  };
  std::string content = Header();
  MimicRec empty{};
  for (const MimicRec& r : records) content += Bytes(r) + Bytes(empty);
  ts::WriteFile(IndexPath(), content);
  ASSERT_NO_FATAL_FAILURE(StartServer("0 nobody"));

  struct Case {
    const char* user;
    int levelSwitch;
    std::string menu;
  };
  const std::string all =
      " Exclusive 64 |Excl64; Hidden |Hidden; Level 64 |Lvl64; Lvl200 |Lvl200; Other node |Node7;"
      " Для всех |Open0;";
  const Case cases[] = {
      {"0 guest", 0, " Для всех |Open0;"},
      {"63 op", 0, " Для всех |Open0;"},
      {"64 op", 0, " Exclusive 64 |Excl64; Level 64 |Lvl64; Для всех |Open0;"},
      {"65 op", 0, " Level 64 |Lvl64; Для всех |Open0;"},
      {"239 op", 0, " Level 64 |Lvl64; Lvl200 |Lvl200; Для всех |Open0;"},
      {"240 admin", 0, all},
      {"255 admin", 0, all},
      {"0 guest", 255, all},
      {"none", 0, " Для всех |Open0;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " / " + std::to_string(c.levelSwitch));
    SetUser(c.user);
    char* menu = BuildMimicMenu("ignored", c.levelSwitch);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(std::string(menu), c.menu);
    std::free(menu);
  }
  // The user's name as the access manager gave it; empty while nobody is logged in.
  SetUser("64 operator");
  std::free(BuildMimicMenu(nullptr, 0));
  EXPECT_STREQ(GszUserName, "operator");
  SetUser("none");
  std::free(BuildMimicMenu(nullptr, 0));
  EXPECT_STREQ(GszUserName, "");

  // Nothing passes: an empty list.
  ts::WriteFile(IndexPath(), Header() + Bytes(Rec("Far", "", 0, 0, {9})));
  SetUser("0 guest");
  char* menu = BuildMimicMenu(nullptr, 0);
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(menu, "");
  std::free(menu);
}

TEST_F(MimicIndex, MenuTitlesLoseTheirSyntaxCharacters) {
  ts::WriteFile(IndexPath(), Header() + Bytes(Rec("B1", "Boiler (north)")) +
                                 Bytes(Rec("B2", "Boiler (a) (b); x|y")) +
                                 Bytes(Rec("B3", "@file ^~ #font <t> !x")) +
                                 Bytes(Rec("B4", "Tank & pump - 1")));
  ASSERT_NO_FATAL_FAILURE(StartServer("0 guest"));
  char* menu = BuildMimicMenu(nullptr, 255);
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(menu,
               "  file  ~  font  t   x |B3; Boiler  a   b   x y |B2; Boiler  north  |B1;"
               " Tank & pump - 1 |B4;");
  std::free(menu);
}

// A name is the item's tag: one with the list's syntax characters would split the item or
// start a sub-menu, so no such name is saved, and one already in the index is left out of the
// menu while the other mimics stay listed whole.
TEST_F(MimicIndex, NamesTheMenuCannotHold) {
  for (const char* bad : {"", "Boiler;2", "A|B", "Pump(1)", "x)", "@more", "a^~", "a#font",
                          "<t>", "!x", "line\nbreak", "tab\there", "del\x7F"})
    EXPECT_FALSE(MimicNameFitsMenu(bad)) << bad;
  EXPECT_FALSE(MimicNameFitsMenu(nullptr));
  for (const char* good : {"Boiler", "Boiler 2", "Boiler.House", "Tank & pump - 1", "a_b+c=d",
                           "\x8A\xAE\xE2\xA5\xAB"})  // CP866 letters
    EXPECT_TRUE(MimicNameFitsMenu(good)) << good;
  ts::WriteFile(IndexPath(), Header() + Bytes(Rec("Boiler;2", "Boiler two")) +
                                 Bytes(Rec("Tank", "Tank")) + Bytes(Rec("A|B")));
  ASSERT_NO_FATAL_FAILURE(StartServer("0 guest"));
  char* menu = BuildMimicMenu(nullptr, 255);
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(menu, " Tank |Tank;");
  std::free(menu);
}

}  // namespace
