// The real server with its historian on a test's own tree, a small plant of records of every
// type the drivers know, and the drivers' state put back between tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/ByteOrder.h"
#include "server/Zarn/tests/records_fixture.h"
#include "toolkit/qvmsg.h"
#include "trend/engine/dbdrivers.h"

namespace drivers_test {

namespace ts = dovrel::test;
using zarn_test::kServer;

// Record types of the plant: the server's numeric, logical and text types, an accumulator and
// a multi-state type.
inline const char* kPlantRecTypes =
    "Numeric,1,480,14\n"
    "Logical,2,512,14\n"
    "Text,3,600,6\n"
    "Accumulator,4,460,6\n"
    "MultiState,6,296,6\n";

// A record image built field by field.
struct Image {
  std::vector<uint8_t> d;
  Image(int type, uint32_t flags = 0) {
    static const size_t sizes[8] = {0, 480, 512, 600, 460, 0, 296, 0};
    d.assign(sizes[type], 0);
    LePutU16(d.data(), 2, uint16_t(type));
    LePutU32(d.data(), 20, flags);
  }
  Image& f64(size_t at, double v) { return LePutF64(d.data(), at, v), *this; }
  Image& u32(size_t at, uint32_t v) { return LePutU32(d.data(), at, v), *this; }
  Image& u16(size_t at, uint16_t v) { return LePutU16(d.data(), at, v), *this; }
  Image& u8(size_t at, uint8_t v) { return LePutU8(d.data(), at, v), *this; }
  Image& text(size_t at, const char* t) {
    std::memcpy(d.data() + at, t, std::strlen(t));
    return *this;
  }
};

class DriversEnv : public records_test::RecordsEnv {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    def_srvr[0] = '\0';
    records_test::RecordsEnv::TearDown();
    unsetenv("TZ");
  }

  std::string MvrPath() {
    for (const std::string& e : tree_.Env())
      if (e.rfind("MVRPATH=", 0) == 0) return e.substr(8);
    return {};
  }

  // The plant's record types and the installation's texts, then the server (with its
  // historian unless asked otherwise), attached.
  void StartPlant(bool historian = true, const std::vector<std::string>& more = {}) {
    const std::string def = MvrPath() + "/default/";
    ts::WriteFile(def + "RecTypes.dat", kPlantRecTypes);
    ts::WriteFile(def + "GUIMessages",
                  ts::ReadFile(std::string(DOVREL_SOURCE_DIR) + "/demo/install/default/GUIMessages"));
    if (historian) {
      std::vector<std::string> args = {"-d", "-E"};
      args.insert(args.end(), more.begin(), more.end());
      StartZarn(args);
      ASSERT_TRUE(ts::WaitForName("MVRHDQ", 10000));
    } else {
      StartZarn({"-d", "-E", "-H"});
    }
    def_srvr[0] = '\0';
  }

  int Make(const char* name, const Image& image) {
    return MakeRecord("PLANT", LeGetU16(image.d.data(), 2), name, image.d);
  }

  // A DbInfo naming a record of the plant.
  static DbInfo Named(int type, const char* record, uint16_t subindex = 0) {
    DbInfo d{};
    std::snprintf(d.server, sizeof d.server, "%s", kServer);
    std::snprintf(d.group, sizeof d.group, "PLANT");
    std::snprintf(d.record, sizeof d.record, "%s", record);
    d.rec_type = uint16_t(type);
    d.subindex = subindex;
    return d;
  }
  static DbSelectInfo Selection(int type, const char* record, int16_t field = 0) {
    DbSelectInfo s{};
    std::snprintf(s.server, sizeof s.server, "%s", kServer);
    std::snprintf(s.group, sizeof s.group, "PLANT");
    std::snprintf(s.record, sizeof s.record, "%s", record);
    s.type_index = int16_t(type);
    s.field_index = field;
    return s;
  }
  static std::string Msg(int number) {
    char text[129];
    return Qvmsgtxt(number, text, nullptr, 128);
  }
};

}  // namespace drivers_test
