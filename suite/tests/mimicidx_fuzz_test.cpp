// Damaged mimic indexes: looked up, listed as a menu, saved into and deleted from. Every input
// must give records or none, never a crash, a hang or a read outside a buffer; a save and a
// delete leave an index that reads whole.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/faultlog.h"
#include "client/paths.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"

namespace {

namespace ts = dovrel::test;

MimicRec Rec(const char* name, const char* title, uint32_t flags) {
  MimicRec r{};
  std::snprintf(r.name, sizeof r.name, "%s", name);
  std::snprintf(r.title, sizeof r.title, "%s", title);
  r.accessLevel = 10;
  r.updatePeriod = 500;
  r.windowFlags = flags;
  r.nodeBits[0] = 0x1F;
  return r;
}
std::string Bytes(const MimicRec& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

class MimicIndexFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("CONFPATH", tmp_.path().c_str(), 1);
    unsetenv("PICTURES");
    mkdir((tmp_ / "System").c_str(), 0700);
    mkdir((tmp_ / "Pictures").c_str(), 0700);
    GszAppName = "mimicfuzz";
    ZarnPathsReset();
    DovrelPathsReset();
  }
  void TearDown() override {
    unsetenv("CONFPATH");
    ZarnPathsReset();
    DovrelPathsReset();
  }

  void Load(const std::string& bytes) {
    const std::string path = tmp_ / "Pictures/Mimic.idx";
    unlink(path.c_str());  // a file written over is flushed to the disk when closed: slow
    ts::WriteFile(path, bytes);
    MimicRec out;
    GetMimicData(&out, "Boiler");
    GetMimicData(&out, "");
    if (char* menu = BuildMimicMenu(nullptr, 255)) std::free(menu);
    if (++loads_ % 4) return;  // a save and a delete now and then (a delete waits for the disk)
    MimicRec saved = Rec("Pumps", "Насосы (север)", 0);
    ASSERT_EQ(UpdateMimicIndexFile(&saved), 1);
    ASSERT_EQ(GetMimicData(&out, "Pumps"), 1);
    DelMimicEntry("Boiler");
    ASSERT_EQ(GetMimicData(&out, "Pumps"), 1);
    // What the delete wrote is whole: a header and whole records.
    ASSERT_EQ((ts::ReadFile(path).size() - kMimicIndexHeaderSize) % sizeof(MimicRec), 0u);
  }

  ts::RunDir run_;
  ts::TempDir tmp_;
  int loads_ = 0;
};

TEST_F(MimicIndexFuzz, DamagedIndexesGiveRecordsOrNone) {
  std::string header("///Ver 2.0\0\0\0\0\0\0", 16);
  std::string index = header + Bytes(Rec("Boiler", "Котельная", kMimicNoMove)) +
                      Bytes(MimicRec{}) + Bytes(Rec("Pumps", "Pumps (north) (2)", kMimicHidden)) +
                      Bytes(Rec("Tank", "", kMimicExclusive));
  // The counts and lengths a record holds: level, period, offsets, flags.
  std::vector<ts::FuzzField> fields;
  for (size_t r = 0; r < 4; ++r) {
    size_t at = 16 + 240 * r;
    fields.insert(fields.end(), {{at + 154, 2}, {at + 156, 4}, {at + 160, 2}, {at + 164, 4}});
  }
  std::vector<ts::FuzzSeed> seeds = {{"index", index, fields}, {"short", header + "Boiler", {}}};
  EXPECT_GT(ts::FuzzLoader(seeds, ts::FuzzRuns(500), [&](const std::string& b) { Load(b); }), 0);
}

}  // namespace
