// The layout reader and the value rules of DbForge's record form, without a server: field
// descriptions come from a small table of the test.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/iosmgr.h"
#include "dbtools/DbForge/recpict.h"

namespace {

// A layout read by a test, freed with its items at the end of the scope.
struct Layout {
  // On the heap because FreePict takes the pointer over. As a member of a scoped object it is also
  // released when a failed ASSERT leaves the test early.
  RecPict* pict = new RecPict;
  ~Layout() { FreePict(pict); }
};

// A raw field description as the reader gets it: id in bytes 0 and 1, type letter in byte 2,
// offset from byte 4, value from byte 8, name from byte 12. Numbers are copied in the host's byte
// order.
struct Desc {
  std::uint8_t b[FIELD_DESC_SIZE] = {};
  Desc(int id, char type, std::uint32_t offset = 0, std::uint32_t value = 0, const char* name = "") {
    std::uint16_t i = static_cast<std::uint16_t>(id);
    std::memcpy(b, &i, 2);
    b[2] = static_cast<std::uint8_t>(type);
    std::memcpy(b + 4, &offset, 4);
    std::memcpy(b + 8, &value, 4);
    // At most 47 characters go into the zeroed array, so a longer name is cut and still ends with
    // a zero byte.
    std::strncpy(reinterpret_cast<char*>(b + 12), name, 47);
  }
};

// Stands in for the server and the menu directory. When menus is given, each menu name asked for
// is appended to it; the lambda keeps only the pointer, so the vector must outlive the source.
PictSource TestSource(std::vector<std::string>* menus = nullptr) {
  PictSource s;
  s.field = [](int id, std::uint8_t* d) {
    static const std::map<int, Desc> fields = {
        {12, Desc(12, 'T', 20, 40, "Name")}, {14, Desc(14, 'F', 8, 0x800, "NormHist")},
        {15, Desc(15, 'F', 8, 0x1000, "FastHist")}, {20, Desc(20, 'u', 30, 0, "Bits")},
        {21, Desc(21, 'D', 40, 0, "Value")}};
    auto it = fields.find(id);
    // An unknown id leaves the buffer untouched and returns false; the line for field 99 below
    // relies on this to be dropped.
    if (it == fields.end()) return false;
    std::memcpy(d, it->second.b, FIELD_DESC_SIZE);
    return true;
  };
  s.menu = [menus](const std::string& name) {
    if (menus) menus->push_back(name);
    // A separate heap copy for each request, so no two items share one menu buffer.
    return strdup("One|1;Two|2;");
  };
  return s;
}

// Keeps the order of the linked list, so the last line read comes first. The items still belong to
// the layout and the pointers are good only as long as it lives.
std::vector<PictItem*> Items(const RecPict& layout, int section) {
  std::vector<PictItem*> v;
  for (PictItem* p = layout.list[section]; p; p = p->next) v.push_back(p);
  return v;
}

// An empty DOVREL_TEST_TMP counts as unset. The stream is a temporary, so the file is flushed and
// closed before the path is returned and the reader can open it at once.
std::string WriteFile(const std::string& name, const std::string& text) {
  const char* tmp = std::getenv("DOVREL_TEST_TMP");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name;
  std::ofstream(path) << text;
  return path;
}

// Each END moves on to the next of three sections. ENDx counts as one too: otherwise "After third"
// would become a third item of section 2, where two are expected.
TEST(RecPictReader, SectionsCommentsAndFieldLines) {
  std::string text =
      "# comment\n"
      " 12,1,1,T,10,Blank\n"
      "12\n"
      "12,10,20,T,30,First\n"
      "12,10,40,T,,30,Second\n"
      "99,5,5,N,0,10,Unknown\n"
      "12,10,60\n"
      "END\n"
      "21,100,40,D,values.dial,8,Value\n"
      "END\n"
      "0,10,10,L,Caption\n"
      "20,5,5,b,bits,6,9,4,Group\n"
      "ENDx\n"
      "12,1,1,T,5,After third\n"
      "END\n"
      "12,1,1,T,5,After fourth\n"
      "END\n";
  std::vector<std::string> menus;
  Layout held;
  RecPict& layout = *held.pict;
  ASSERT_TRUE(ReadPictFile(WriteFile("five_end.dat", text).c_str(), false, TestSource(&menus), layout));
  // Section 0: two entries of the same field, the list in reverse file order.
  auto s0 = Items(layout, 0);
  // Of the six lines after the comment only two give entries. A leading blank, a lone id, an
  // unknown field and a line without a kind each give none.
  ASSERT_EQ(s0.size(), 2u);
  EXPECT_EQ(s0[0]->label, "Second");
  // The line has an empty token before the 30. Empty tokens are skipped, so 30 is still the width
  // and not the label.
  EXPECT_EQ(s0[0]->width, 30);
  EXPECT_EQ(s0[1]->label, "First");
  EXPECT_EQ(s0[1]->y, 20);
  EXPECT_EQ(FieldOffset(s0[1]->description), 20u);
  auto s1 = Items(layout, 1);
  ASSERT_EQ(s1.size(), 1u);
  EXPECT_EQ(s1[0]->kind, 'D');
  EXPECT_EQ(s1[0]->menuName, "values.dial");
  EXPECT_EQ(s1[0]->width, 8);
  ASSERT_NE(s1[0]->menu, nullptr);
  auto s2 = Items(layout, 2);
  ASSERT_EQ(s2.size(), 2u);
  EXPECT_EQ(s2[0]->kind, 'b');
  EXPECT_EQ(s2[0]->first, 9);
  EXPECT_EQ(s2[0]->second, 4);
  // Field 0 is not in the table either, yet its caption line is kept, unlike the line for field
  // 99.
  EXPECT_EQ(s2[1]->fieldId, 0);
  EXPECT_EQ(s2[1]->label, "Caption");
  // Menus are requested while the lines are read, so the names come in file order although the
  // items are listed in reverse.
  EXPECT_EQ(menus, (std::vector<std::string>{"values.dial", "bits"}));
}

// The kind decides how the arguments are read: N fills first and second in decimal, H the same two
// in hexadecimal, F the real limits, R the hexadecimal mask. In the first case the empty tokens
// vanish, so "Name" lands in the width's place, reads as 0, and no label is left. "Zed" counts by
// its first letter and takes no arguments.
TEST(RecPictReader, EmptyTokensAndLimits) {
  struct Case {
    const char* line;
    int kind, width, first, second;
    double min, max;
    std::uint32_t mask;
    const char* label;
  } cases[] = {
      {"12,100,40,,T,,Name", 'T', 0, 0, 0, 0, 0, 0, nullptr},
      {"21,1,2,N,-5,300,Number", 'N', 0, -5, 300, 0, 0, 0, "Number"},
      {"21,1,2,H,ff,1A0", 'H', 0, 0xff, 0x1a0, 0, 0, 0, nullptr},
      {"21,1,2,F,-1.5,2.25,Real", 'F', 0, 0, 0, -1.5, 2.25, 0, "Real"},
      {"21,1,2,R,0C,Mask", 'R', 0, 0, 0, 0, 0, 0xC, "Mask"},
      {"21,1,2,C", 'C', 0, 0, 0, 0, 0, 0, nullptr},
      {"21,1,2,Zed,Only caption", 'Z', 0, 0, 0, 0, 0, 0, "Only caption"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Layout held;
    RecPict& layout = *held.pict;
    ReadPictLine(c.line, false, 0, TestSource(), layout);
    ASSERT_NE(layout.list[0], nullptr);
    const PictItem& it = *layout.list[0];
    EXPECT_EQ(it.kind, c.kind);
    EXPECT_EQ(it.width, c.width);
    EXPECT_EQ(it.first, c.first);
    EXPECT_EQ(it.second, c.second);
    EXPECT_EQ(it.minimum, c.min);
    EXPECT_EQ(it.maximum, c.max);
    EXPECT_EQ(it.mask, c.mask);
    // A missing label is told apart by the flag, not by an empty text.
    EXPECT_EQ(it.hasLabel, c.label != nullptr);
    if (c.label) {
      EXPECT_EQ(it.label, c.label);
    }
  }
}

// A field id beyond 16 bits names no field: wrapped round it would be another one (65548 is
// field 12 plus 65536), whose value the engineer would then edit under the line's caption.
TEST(RecPictReader, AFieldIdBeyondSixteenBitsGivesNoEntry) {
  // 4294967308 is 2 to the 32nd plus 12, so it would become field 12 even if the id were first cut
  // to 32 bits.
  struct Case {
    const char* line;
    bool entry;
  } cases[] = {{"12,1,2,T,5,Name", true}, {"65548,1,2,T,5,Name", false},
               {"4294967308,1,2,T,5,Name", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Layout held;
    ReadPictLine(c.line, false, 0, TestSource(), *held.pict);
    EXPECT_EQ(held.pict->list[0] != nullptr, c.entry);
  }
}

// In this variant the menu name follows the label, and END opens no new section: the lines after
// it join section 0 and section 1 stays empty.
TEST(RecPictReader, IOServerVariantAndLongLines) {
  std::string longLine = "12,1,1,T,5," + std::string(300, 'x') + "\n";
  // The rest of the long line starts with digits: it must not be read as a line of its own.
  longLine.replace(253, 10, "12,7,7,T,5");
  std::string text = "12,1,1,C,7,Kind,kinds.dial\nEND\n20,2,2,b,6,9,4,Bits,bits\n" + longLine;
  std::vector<std::string> menus;
  Layout held;
  RecPict& layout = *held.pict;
  ASSERT_TRUE(ReadPictFile(WriteFile("ios.dat", text).c_str(), true, TestSource(&menus), layout));
  auto s0 = Items(layout, 0);
  ASSERT_EQ(s0.size(), 3u);
  // The reader keeps 253 characters of a line. The eleven of "12,1,1,T,5," come off, which leaves
  // a label of 242; the count of three items above shows that the cut-off rest gave no fourth.
  EXPECT_EQ(s0[0]->label.size(), 253u - 11u);
  EXPECT_EQ(s0[1]->kind, 'b');
  EXPECT_EQ(s0[1]->width, 6);
  EXPECT_EQ(s0[1]->first, 9);
  EXPECT_EQ(s0[1]->menuName, "bits");
  EXPECT_EQ(s0[2]->width, 7);
  EXPECT_EQ(s0[2]->label, "Kind");
  EXPECT_EQ(s0[2]->menuName, "kinds.dial");
  EXPECT_EQ(layout.list[1], nullptr);
  EXPECT_EQ(menus, (std::vector<std::string>{"kinds.dial", "bits"}));
  EXPECT_FALSE(ReadPictFile("/nonexistent/file.dat", false, TestSource(), layout));
}

// The name becomes one part of a path: a dot name would stand for a directory and a slash would
// lead into another one, so both are refused, as is an empty name.
TEST(RecPictNames, FileNamePartsFromTheServer) {
  EXPECT_TRUE(SafeFileNamePart("Numeric"));
  for (const char* bad : {"", ".", "..", "a/b", "/etc"}) EXPECT_FALSE(SafeFileNamePart(bad)) << bad;
}

// Integer types keep the low bits that fit, so 0x12345 in a 'u' reads back as 0x2345, and they
// drop a fraction towards zero, so -3.7 becomes -3. The types 'C', 'F', 'T' and the unknown 'x'
// ignore numeric stores and read as 0.
TEST(FieldValues, ReadStoreTruthMaskByDataType) {
  struct Case {
    char type;
    long storeInt, readInt;        // integer store then read
    double storeReal, readReal;    // real store then read
    bool maskOps;                  // mask set and clear change the field
  } cases[] = {
      {'B', 0x1FF, 0xFF, 7.9, 7, true},   {'C', 5, 0, 5, 0, false},
      {'D', -12, -12, 2.5, 2.5, false},   {'F', 5, 0, 5, 0, false},
      {'I', -70000, -70000, -3.7, -3, true}, {'T', 5, 0, 5, 0, false},
      {'U', 70000, 70000, 9.9, 9, true},   {'f', 3, 3, 1.5, 1.5, false},
      {'i', -2, -2, -2.9, -2, true},       {'u', 0x12345, 0x2345, 65535.5, 65535, true},
      {'x', 5, 0, 5, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.type));
    // The value 0x4 gives type 'F' a flag bit to set and test.
    Desc d(1, c.type, 0, 0x4);
    // Eight bytes hold the widest type, the double of 'D'. They are cleared before each group of
    // checks so that none passes on what an earlier store left.
    std::uint8_t f[8] = {};
    SetIntValue(d.b, f, c.storeInt);
    EXPECT_EQ(GetIntValue(d.b, f), c.readInt);
    std::memset(f, 0, sizeof f);
    SetDouble(d.b, f, c.storeReal);
    EXPECT_DOUBLE_EQ(GetDoubleValue(d.b, f), c.readReal);
    std::memset(f, 0, sizeof f);
    SetMaskBits(d.b, f, 0x3, true);
    // Where masks are not stored the field stays zero, so this test and the next are both false.
    // An integer field holds 3 here and 2 after bit 0 is cleared.
    EXPECT_EQ(IsDataTrueR(d.b, f, 0x3) != 0, c.maskOps);
    SetMaskBits(d.b, f, 0x1, false);
    EXPECT_FALSE(IsDataTrueR(d.b, f, 0x1));
    std::memset(f, 0, sizeof f);
    SetDataTF(d.b, f, 1);
    // Unlike the numeric stores, setting true or false works on 'C', 'F' and 'T' as well; only the
    // unknown type ignores it.
    EXPECT_EQ(IsDataTrue(d.b, f) != 0, c.type != 'x');
    SetDataTF(d.b, f, 0);
    EXPECT_FALSE(IsDataTrue(d.b, f));
  }
  // 'C' and 'T' test masks on their bytes without storing through them.
  Desc t(1, 'T');
  std::uint32_t word = 0x0F;
  EXPECT_TRUE(IsDataTrueR(t.b, &word, 0x0C));
  // 'i' is sign-extended for the mask test.
  Desc i(1, 'i');
  // Widened without its sign this would be 0x0000FFFF and bit 31 would be missing.
  std::int16_t neg = -1;
  EXPECT_TRUE(IsDataTrueR(i.b, &neg, 0x80000000u));
  // Not a number counts as true for 'D'.
  Desc dd(1, 'D');
  double nan = std::nan("");
  EXPECT_TRUE(IsDataTrue(dd.b, &nan));
  // C++ leaves the conversion of such a value to an integer undefined, so the function has to give
  // a fixed result.
  EXPECT_EQ(GetIntValue(dd.b, &nan), 0);
}

TEST(FieldValues, FlagWordTruthNeedsAllBits) {
  Desc d(14, 'F', 0, 0x0C);
  for (std::uint32_t w : {0x0u, 0x4u, 0x8u, 0xCu, 0xFu}) {
    EXPECT_EQ(IsDataTrue(d.b, &w) != 0, (w & 0xC) == 0xC) << w;
  }
  // Several flags can share a word, as fields 14 and 15 of TestSource do, so bits outside the mask
  // must survive: 0x11 with 0x0C set is 0x1D, and clearing gives 0x11 back.
  std::uint32_t w = 0x11;
  SetDataTF(d.b, &w, 1);
  EXPECT_EQ(w, 0x1Du);
  SetDataTF(d.b, &w, 0);
  EXPECT_EQ(w, 0x11u);
}

TEST(FieldValues, BitGroups) {
  Desc u(20, 'u');
  std::uint16_t v = 0xA5C3;
  // Bits count from 1 at the low end: first bit 9 and count 4 mean a shift by 8 and a mask of 0xF,
  // so 0xA5C3 gives 5. Storing 12 there changes only that digit.
  EXPECT_EQ(GetBitGroupValue(u.b, &v, 9, 4), 5);
  SetBitGroupValue(u.b, &v, 9, 4, 12);
  EXPECT_EQ(v, 0xACC3);
  // A count of 0 or 1 takes one bit; a first bit above 16 takes the whole value.
  EXPECT_EQ(GetBitGroupValue(u.b, &v, 1, 0), 1);
  EXPECT_EQ(GetBitGroupValue(u.b, &v, 17, 4), 0xACC3);
  Desc big(1, 'U');
  std::uint32_t w = 0x12345;
  // A 'U' field is not split into groups: the whole value comes back even for a group that lies
  // within it.
  EXPECT_EQ(GetBitGroupValue(big.b, &w, 1, 4), 0x12345);
  char out[PICT_MENU_TEXT];
  std::uint16_t x = 0x0300;
  ASSERT_NE(GetDialbItemWithNumTag("Zero|0;Three|3;", u.b, &x, 9, 2, out), nullptr);
  EXPECT_STREQ(out, "Three");
}

TEST(FieldValues, MenuLookupsAndWidths) {
  Desc d(1, 'I');
  std::int32_t v = 2;
  char out[PICT_MENU_TEXT];
  // With a repeated tag the first item wins. No match, an empty menu and a null menu all give
  // null.
  EXPECT_STREQ(GetDialItemWithNumTag("One|1;Two|2;Two again|2;", d.b, &v, out), "Two");
  EXPECT_EQ(GetDialItemWithNumTag("One|1;", d.b, &v, out), nullptr);
  EXPECT_EQ(GetDialItemWithNumTag("", d.b, &v, out), nullptr);
  EXPECT_EQ(GetDialItemWithNumTag(nullptr, d.b, &v, out), nullptr);
  std::string longMenu = std::string(150, 'a') + "|2;";
  // The 150 characters of the label are cut to 100 to fit the caller's buffer.
  EXPECT_EQ(std::strlen(GetDialItemWithNumTag(longMenu.c_str(), d.b, &v, out)), 100u);
  long tag = 0;
  // Positions count from 0. An item without a tag and a position past the end both return false.
  EXPECT_TRUE(MenuTagAt("A|4;B|7;C;", 1, &tag));
  EXPECT_EQ(tag, 7);
  EXPECT_FALSE(MenuTagAt("A|4;B|7;C;", 2, &tag));
  EXPECT_FALSE(MenuTagAt("A|4;", 3, &tag));

  // The length is one more than the longest text: "-100" takes four characters, hence 5, and
  // "65535" takes five, hence 6.
  EXPECT_EQ(MaxIntLen(-100, 5), 5);
  EXPECT_EQ(MaxUnsLen(0, 65535), 6);
  EXPECT_EQ(MaxFloatLen(0, 1), 9);
  EXPECT_EQ(MaxFloatLen(-1e10, 1), 15);
}

TEST(FieldValues, IOServerText) {
  // The caller frees the text, even when it is only the placeholder for no server.
  char* none = MakeIOSText(0);
  EXPECT_STREQ(none, "*NONE*");
  std::free(none);
  static IOSConfigRecord table[IOS_TABLE_SIZE] = {};
  table[3].id = 3;
  std::strcpy(table[3].program, "IOSim");
  std::strcpy(table[3].description, "Simulator");
  char* text = MakeIOSText(3, table);
  // The program name is padded to twelve characters; the blank, the dash and the description
  // follow only if there is a description.
  EXPECT_STREQ(text, " 3 :IOSim        -Simulator");
  std::free(text);
  // Without a description: named as the I/O server menu names it.
  table[4].id = 4;
  std::strcpy(table[4].program, "IOPlain");
  char* plain = MakeIOSText(4, table);
  EXPECT_STREQ(plain, " 4 :IOPlain     ");
  const char* menu = MakeIOSMenu(table);
  ASSERT_NE(menu, nullptr);
  // The separator in front and the tag behind make sure that the text is one complete menu item,
  // not part of a longer one.
  EXPECT_NE(std::string(menu).find(std::string(";") + plain + "|4;"), std::string::npos) << menu;
  std::free(plain);
  // A description holding the menu's separators: the entry is one item, found by its text.
  table[5].id = 5;
  std::strcpy(table[5].program, "IOSep");
  std::strcpy(table[5].description, "Boiler;1|2");
  char* separated = MakeIOSText(5, table);
  // The semicolon becomes a comma and the bar a slash; left as they are, they would split the item
  // or end its text early.
  EXPECT_STREQ(separated, " 5 :IOSep        -Boiler,1/2");
  menu = MakeIOSMenu(table);
  ASSERT_NE(menu, nullptr);
  EXPECT_NE(std::string(menu).find(std::string(";") + separated + "|5;"), std::string::npos) << menu;
  std::free(separated);
  char* high = MakeIOSText(256, table);
  EXPECT_STREQ(high, "*NONE*");
  std::free(high);
}

}  // namespace
