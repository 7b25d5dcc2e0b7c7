// DbForge's record form layout files, damaged: the layout reader takes what it can of a record
// type's form and of an I/O server's form and never reads outside its buffers. The field
// descriptions and menus come from a small table of the test, as the server and the dialog
// directory would give them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "dbtools/DbForge/recpict.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"

namespace {

namespace ts = dovrel::test;

// The fields of the forms below: one of every data type the value rules know.
PictSource Source() {
  PictSource s;
  s.field = [](int id, std::uint8_t* d) {
    static const struct {
      int id;
      char type;
      std::uint32_t offset, value;
    } fields[] = {{1, 'D', 12, 0},  {10, 'U', 20, 0}, {11, 'F', 20, 0x2}, {16, 'I', 24, 0},
                  {17, 'B', 29, 0}, {18, 'u', 30, 0}, {20, 'S', 68, 161}, {21, 'i', 270, 0},
                  {25, 'f', 284, 0}, {32, 'S', 288, 21}};
    for (const auto& f : fields)
      if (f.id == id) {
        std::memset(d, 0, FIELD_DESC_SIZE);
        std::uint16_t i = std::uint16_t(id);
        std::memcpy(d, &i, 2);
        d[2] = std::uint8_t(f.type);
        std::memcpy(d + 4, &f.offset, 4);
        std::memcpy(d + 8, &f.value, 4);
        std::snprintf(reinterpret_cast<char*>(d + 12), 48, "Field%d", id);
        return true;
      }
    return false;
  };
  s.menu = [](const std::string&) { return strdup("Low|1;Middle|2;High|3;"); };
  return s;
}

// A record type's form: comments, three sections of every kind, lines after a third END.
const char* const kForm =
    "# Numeric form: id,x,y,kind,arguments,label\n"
    "0,20,10,L,General data\n"
    "20,170,40,T,40,Description\n"
    "32,170,65,T,0,Units\n"
    "1,170,90,F,-1000.5,1000.5,Value\n"
    "17,170,115,C,AlarmLevel.dial,12,Level\n"
    "18,170,140,H,0,FFFF,Alarm code\n"
    "18,170,165,N,0,65535,Code\n"
    "16,170,190,c,Colour\n"
    "11,170,215,B,Alarm\n"
    "10,170,240,R,30,Bits\n"
    "END\n"
    "18,170,40,b,StateBits.dial,10,9,4,Bit group\n"
    "21,170,65,D,Precision.dial,4,Precision\n"
    "25,170,90,U,Unsigned\n"
    "END\n"
    "21,170,40,I,I/O server\n"
    "END\n"
    "20,1,1,T,1,After the third END\n";
// An I/O server's form: one section, its menu file after the label.
const char* const kIOServerForm =
    "# IOSim form\n"
    "0,20,80,L,Simulator\n"
    "1,170,110,F,0,0,Raw value\n"
    "18,170,135,C,20,Conversion,IOSimMode.dial\n"
    "18,170,160,b,10,1,3,Mode bits,IOSimMode.dial\n"
    "21,170,185,I,Server\n";

TEST(RecPictFuzz, DamagedFormsAreReadWithoutFault) {
  ts::TempDir dir;
  const std::string path = dir / "form.dat";
  const PictSource source = Source();
  const std::vector<ts::FuzzSeed> seeds = {{"record form", kForm, {}},
                                           {"I/O server form", kIOServerForm, {}}};
  for (bool ioServer : {false, true}) {
    int entries = 0;
    ts::FuzzLoader(seeds, ts::FuzzRuns(2000), [&](const std::string& bytes) {
      ASSERT_TRUE(ts::WriteFile(path, bytes));
      auto* layout = new RecPict;
      ASSERT_TRUE(ReadPictFile(path.c_str(), ioServer, source, *layout));
      for (PictItem* list : layout->list)
        for (PictItem* e = list; e; e = e->next) {
          ++entries;
          // What the form and the table take of an entry stays within its bounds.
          EXPECT_LE(e->label.size(), std::size_t(PICT_LINE_MAX));
          if (e->menu) EXPECT_LT(std::strlen(e->menu), 4096u);
        }
      FreePict(layout);
    });
    EXPECT_GT(entries, 0);
  }
}

}  // namespace
