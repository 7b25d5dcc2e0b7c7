// Menus and the database tree: the builders on a database made in this process (filters,
// order, bounds), then the menus end to end through the real server and the client library.
#include "server/Zarn/menus.h"

#include <csignal>
#include <string>
#include <vector>

#include "client/RequestType.h"
#include "client/access.h"
#include "server/Zarn/access.h"
#include "server/Zarn/tests/am_fixture.h"

namespace am_test {
namespace {

// An overrun by a builder lands in these bytes first, so they need not cover the whole of it to
// show that it happened.
constexpr size_t kGuard = 64;

// A receive buffer with guard bytes behind it.
struct Buffer {
  // The message area and the guard both start as 0xEE. GuardIntact looks only at the bytes from
  // ZARN_MAX_MESSAGE on, so a builder may use the message area up to its last byte.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(ZARN_MAX_MESSAGE + kGuard, 0xEE);
  uint8_t* msg() { return bytes.data(); }
  bool GuardIntact() const {
    for (size_t i = ZARN_MAX_MESSAGE; i < bytes.size(); ++i)
      if (bytes[i] != 0xEE) return false;
    return true;
  }
  // Takes the length from the message header and not from a NUL, so a closing NUL or a wrong
  // length shows in the comparison. at is where the data starts: 16 for the menus, TreeReq::Data
  // for the tree.
  std::string Data(size_t at) const {
    int len = DbMsgDataLength(bytes.data());
    return std::string(reinterpret_cast<const char*>(bytes.data() + at), size_t(len));
  }
};

// Runs the builders directly on a database in the test process. A test fills the database with
// Add, writes a request into a Buffer with Menu or AskTree, and calls a builder, which answers in
// that same buffer; the request is therefore written anew before each further call.
class MenusHere : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitDatabase("M"), 0);
    // The record types come first: Add asks GetGlobRecordSize for a type's size, and AddField
    // needs the definition returned here. Only Numeric gets fields, with masks 2, 1 and 2, so that
    // a field selector can tell them apart.
    RecTypeDef* num = AddRecTypeDef("Numeric", 1, 480, Inherit::FullHead | Inherit::Alarms);
    AddRecTypeDef("Logical", 2, 512, Inherit::FullHead);
    AddRecTypeDef("Text", 3, 600, Inherit::FullHead);
    AddField(num, 1, 'D', "Value", 0x02);
    AddField(num, 2, 'F', "Event bit", 0x01);
    AddField(num, 3, 'F', "Alarm bit", 0x02);
  }
  // The database and the loaded user groups belong to the process, not to the fixture; left in
  // place they would reach the next test.
  void TearDown() override {
    FreeDatabase();
    ResetAccess();
  }
  // Returns void because ASSERT_TRUE leaves the function with a plain return. A failure here ends
  // only this helper, not the test that called it.
  static void AddField(RecTypeDef* t, int16_t id, char kind, const char* name, uint8_t mask) {
    FieldDef f{};
    f.id = id;
    f.kind = kind;
    std::strcpy(f.name, name);
    f.flagMask = mask;
    ASSERT_TRUE(AddFieldDef(t, f));
  }
  // Gives the item, not the record. The item is made at the first record of its type in the group,
  // and later calls append to it. Records get their indexes in the order of these calls, across
  // groups, and the trees expected below rely on that.
  static DbItem* Add(const char* group, uint8_t type, const std::string& name, uint32_t flags = 0,
                     uint16_t ioServer = 0) {
    DbGroup* g = AddGroup(group);
    EXPECT_TRUE(g);
    DbItem* item = FindItem(g, type);
    if (!item) item = AddItem(g, type, GetGlobRecordSize(type));
    std::vector<uint8_t> data(size_t(item->dataSize), 0);
    DbRecord* r = AddRecord(item, name.c_str(), 0, g->number, data.data(), data.size());
    EXPECT_TRUE(r) << name;
    // Flags as given, not as a new record starts.
    if (r) {
      r->view().Put<uint32_t>(RecHead::Flags, flags);
      r->view().Put<uint16_t>(CommonRec::IoServerId, ioServer);
    }
    return item;
  }
  // A menu request as the client writes it, from node.
  static void Menu(Buffer& b, int code, const char* name, int type, int selector, int level,
                   int node = 1) {
    // Clears only the request header, so what an earlier reply left behind it stays in the buffer.
    // name is null for menus that need none; the field menu carries its list of field kinds there.
    std::memset(b.msg(), 0, MENU_REQUEST_SIZE);
    DbPutU16(b.msg(), DBMSG_OFF_TYPE, uint16_t(code));
    DbPutU16(b.msg(), DBMSG_OFF_HEADER_SIZE, MENU_REQUEST_SIZE);
    DbPutI32(b.msg(), DBMSG_OFF_NODE, node);
    MenuRequest r{};
    if (name) std::strcpy(r.name, name);
    r.type = uint8_t(type);
    r.selector = int16_t(selector);
    r.level = uint8_t(level);
    EncodeMenuRequest(r, b.msg());
  }
  // The tree request with its lists.
  static void AskTree(Buffer& b, const std::string& groups = "", const std::string& types = "",
                   uint32_t mask = 0, int mode = 0, int ioServer = 0, int level = 240,
                   const char* group = "", const char* record = "", int type = 0) {
    // The two lists follow the header back to back with nothing between them, and only their
    // lengths tell where one ends. Groups "G1;G2" with types "3;2" would give lengths 5 and 3, a
    // data length of 8, and types starting at TreeReq::Data + 5.
    std::memset(b.msg(), 0, TreeReq::Data);
    DbPutU16(b.msg(), DBMSG_OFF_TYPE, REQ_DB_TREE);
    DbPutU16(b.msg(), DBMSG_OFF_HEADER_SIZE, TreeReq::Data);
    DbPutU16(b.msg(), DBMSG_OFF_DATA_LENGTH, uint16_t(groups.size() + types.size()));
    DbPutI32(b.msg(), DBMSG_OFF_NODE, 1);
    std::strcpy(reinterpret_cast<char*>(b.msg() + TreeReq::Group), group);
    std::strcpy(reinterpret_cast<char*>(b.msg() + TreeReq::Record), record);
    DbPutU8(b.msg(), TreeReq::Type, uint8_t(type));
    DbPutU8(b.msg(), TreeReq::Level, uint8_t(level));
    DbPutU16(b.msg(), TreeReq::GroupListLength, uint16_t(groups.size()));
    DbPutU16(b.msg(), TreeReq::TypeListLength, uint16_t(types.size()));
    DbPutI16(b.msg(), TreeReq::IoServer, int16_t(ioServer));
    DbPutU32(b.msg(), TreeReq::Mask, mask);
    DbPutI16(b.msg(), TreeReq::MaskMode, int16_t(mode));
    std::memcpy(b.msg() + TreeReq::Data, groups.data(), groups.size());
    std::memcpy(b.msg() + TreeReq::Data + groups.size(), types.data(), types.size());
  }
  // Reads up to the first NUL, whatever length the header states; Data is the one that checks the
  // length.
  static std::string Text(Buffer& b, size_t off) {
    return std::string(reinterpret_cast<char*>(b.msg() + off));
  }

  am_test::Tree tree_;  // node 1, its own files
};

TEST_F(MenusHere, GroupMenuInByteOrderWithItsNul) {
  Add("a", 1, "X");
  Add("B", 1, "Y");
  Buffer b;
  Menu(b, REQ_GROUP_MENU, nullptr, 0, 0, 1);
  EXPECT_EQ(BuildGroupMenu(b.msg()), 1);
  EXPECT_EQ(DbMsgHeaderSize(b.msg()), 16);
  // 'B' is 0x42 and 'a' is 0x61, so B comes first although a was added first. The explicit 5 keeps
  // the closing NUL in the expected string; without it the string would end after four characters.
  EXPECT_EQ(b.Data(16), std::string("B;a;\0", 5));
}

TEST_F(MenusHere, RecordMenuSelectors) {
  Add("G", 1, "AD", RecordFlag::AlarmsDisabled);
  Add("G", 1, "AL", RecordFlag::AlarmActive);
  Add("G", 1, "CT", RecordFlag::CountAlarmTime);
  Add("G", 1, "H1", RecordFlag::Historian);
  Add("G", 1, "HS", RecordFlag::HighSpeedHistorian);
  Add("G", 1, "IN", RecordFlag::ControlsInhibited);
  Add("G", 1, "IO3", 0, 3);
  Add("G", 1, "OV", RecordFlag::Overwritten);
  // Selector 255 lists every record, small numbers are I/O server ids, and 128 to 137 go by record
  // flags. 137 picks the same records as 128 but puts the byte 0xFF behind the name of a
  // high-speed historian record, before its semicolon.
  struct Case {
    int selector;
    std::string menu;
  } cases[] = {
      {255, "AD;AL;CT;H1;HS;IN;IO3;OV;"},
      {3, "IO3;"},
      {0, "AD;AL;CT;H1;HS;IN;OV;"},  // I/O server id 0: the records no I/O server serves
      {128, "H1;HS;"},
      {137, "H1;HS\xFF;"},
      {129, "OV;"},
      {130, "AD;"},
      {132, "CT;"},
      {133, "IN;"},
      {134, "AL;"},
      {135, "H1;"},
      {136, "HS;"},
      {131, ""},
  };
  Buffer b;
  for (const Case& c : cases) {
    Menu(b, REQ_RECORD_MENU, "G", 1, c.selector, 1);
    EXPECT_EQ(BuildRecordMenu(b.msg()), 1) << c.selector;
    // Selector 131 matches none of the records, yet the reply still holds one byte, the NUL.
    EXPECT_EQ(b.Data(16), c.menu + std::string(1, '\0')) << c.selector;
  }
  // Unknown group or type: nothing, result 0; a type with no records: empty, result 1.
  Menu(b, REQ_RECORD_MENU, "NOPE", 1, 255, 1);
  EXPECT_EQ(BuildRecordMenu(b.msg()), 0);
  EXPECT_EQ(DbMsgDataLength(b.msg()), 0);
  Menu(b, REQ_RECORD_MENU, "G", 2, 255, 1);
  EXPECT_EQ(BuildRecordMenu(b.msg()), 0);
  // Gives the group an item of type 3 without records. That answers 1 with a data length of 0,
  // unlike a selector that matches nothing among existing records, where the length is 1.
  AddItem(FindGroup("G"), 3, GetGlobRecordSize(3));
  Menu(b, REQ_RECORD_MENU, "G", 3, 255, 1);
  EXPECT_EQ(BuildRecordMenu(b.msg()), 1);
  EXPECT_EQ(DbMsgDataLength(b.msg()), 0);
}

TEST_F(MenusHere, HiddenRecordsByLevelAndNode) {
  Add("G", 1, "HD", RecordFlag::Hidden);
  Add("G", 1, "LO", RecordFlag::LocalOnly);
  Add("G", 1, "PL");
  // At level 100 the Hidden record is left out for both nodes and the LocalOnly record is shown
  // only to node 1, the server's own; level 240 sees both. The tree must follow the same rule as
  // the menu, and the indexes do not close up: PL stays 3 when HD and LO are missing.
  struct Case {
    int level, node;
    std::string menu, tree;
  } cases[] = {
      {100, 2, "PL;", "G(Numeric|1;PL|3);"},
      {100, 1, "LO;PL;", "G(Numeric|1;LO|2;PL|3);"},
      {240, 2, "HD;LO;PL;", "G(Numeric|1;HD|1;LO|2;PL|3);"},
  };
  Buffer b;
  for (const Case& c : cases) {
    Menu(b, REQ_RECORD_MENU, "G", 1, 255, c.level, c.node);
    BuildRecordMenu(b.msg());
    EXPECT_EQ(Text(b, 16), c.menu) << c.level << " " << c.node;
    AskTree(b, "", "", 0, 0, 0, c.level);
    // AskTree writes node 1 itself, so the node of the case has to be set after it.
    DbPutI32(b.msg(), DBMSG_OFF_NODE, c.node);
    EXPECT_EQ(BuildServerDBTree(b.msg()), 1);
    EXPECT_EQ(b.Data(TreeReq::Data), c.tree) << c.level << " " << c.node;
  }
}

TEST_F(MenusHere, TypeFieldUserGroupAndTypeNameMenus) {
  Add("G", 2, "L1");
  Buffer b;
  // Selector 255 lists every defined type, whether the group has it or not. Selector 0 lists only
  // the types present in the group, and falls back to all of them when the group is unknown.
  Menu(b, REQ_TYPE_MENU, "G", 0, 255, 1);
  EXPECT_EQ(BuildTypeMenu(b.msg()), 1);
  EXPECT_EQ(Text(b, 16), "Numeric|1;Logical|2;Text|3;");
  Menu(b, REQ_TYPE_MENU, "G", 0, 0, 1);
  BuildTypeMenu(b.msg());
  EXPECT_EQ(Text(b, 16), "Logical|2;");
  Menu(b, REQ_TYPE_MENU, "NOPE", 0, 0, 1);
  BuildTypeMenu(b.msg());
  EXPECT_EQ(Text(b, 16), "Numeric|1;Logical|2;Text|3;");

  // A field is listed when its kind is among kinds, where an empty string allows all, and its mask
  // shares a bit with the selector. For "DF" and 1, Value and Alarm bit have mask 2, and 2 & 1 is
  // 0, so only Event bit with mask 1 is left.
  struct Case {
    const char* kinds;
    int selector;
    std::string menu;
  } fields[] = {
      {"", 255, "Value|1;Event bit|2;Alarm bit|3;"},
      {"F", 255, "Event bit|2;Alarm bit|3;"},
      {"", 2, "Value|1;Alarm bit|3;"},
      {"F", 2, "Alarm bit|3;"},
      {"DF", 1, "Event bit|2;"},
  };
  for (const Case& c : fields) {
    Menu(b, REQ_FIELD_MENU, c.kinds, 1, c.selector, 1);
    EXPECT_EQ(BuildFieldMenu(b.msg()), 1);
    EXPECT_EQ(Text(b, 16), c.menu) << c.kinds << " " << c.selector;
  }
  // An unknown type still answers 1 with an empty menu, where the record menu answers 0.
  Menu(b, REQ_FIELD_MENU, "", 77, 255, 1);
  EXPECT_EQ(BuildFieldMenu(b.msg()), 1);
  EXPECT_EQ(b.Data(16), std::string(1, '\0'));

  // The second column is the level in hexadecimal: 20 becomes 32 and F0 becomes 240 in the menu's
  // tags.
  ASSERT_TRUE(ts::WriteFile(tree_.def("UserTypes.dat"),
                            "Viewers,0,0,look\nOperators,20,0,run\nSupers,F0,0,all\n"));
  LoadUserData();
  Menu(b, REQ_USER_GROUP_MENU, nullptr, 0, 255, 240);
  EXPECT_EQ(BuildUserGroupMenu(b.msg()), 1);
  EXPECT_EQ(Text(b, 16), "Viewers|0;Operators|32;Supers|240;");
  // A name holding the dialog list's own characters keeps its item and its tag.
  ASSERT_TRUE(ts::WriteFile(tree_.def("UserTypes.dat"),
                            "Shift (A);B|C#1,20,0,run\nSupers,F0,0,all\n"));
  LoadUserData();
  Menu(b, REQ_USER_GROUP_MENU, nullptr, 0, 255, 240);
  EXPECT_EQ(BuildUserGroupMenu(b.msg()), 1);
  // The round brackets become square ones, the semicolon a comma, the bar a slash and the hash
  // sign the byte 0xFC. The literal is split because the hex escape would otherwise take in the
  // digit 1 that follows.
  EXPECT_EQ(Text(b, 16), "Shift [A],B/C\xFC" "1|32;Supers|240;");
  // Puts the plain names back, since the lookup of level 0x20 below expects Operators.
  ASSERT_TRUE(ts::WriteFile(tree_.def("UserTypes.dat"),
                            "Viewers,0,0,look\nOperators,20,0,run\nSupers,F0,0,all\n"));
  LoadUserData();

  // 113: the name from 17; the echo is made to cover it.
  std::memset(b.msg(), 0, 32);
  DbPutU16(b.msg(), DBMSG_OFF_TYPE, REQ_USER_GROUP_NAME);
  // The header ends just behind the level byte at 16, so the request has no room for the name that
  // the reply puts at 17.
  DbPutU16(b.msg(), DBMSG_OFF_HEADER_SIZE, 17);
  DbPutU8(b.msg(), 16, 0x20);
  EXPECT_EQ(UserGroupName(b.msg()), 1);
  EXPECT_EQ(Text(b, 17), "Operators");
  // Operators takes 9 bytes and its NUL one more, so the message must reach at least 27 bytes or
  // the name would be cut on its way back.
  EXPECT_GE(DbMsgLength(b.msg()), 17u + 10u);
  DbPutU8(b.msg(), 16, 0x99);
  // The same message is used again, so a status left by the first call must not pass for the
  // answer to the second.
  DbMsgSetStatus(b.msg(), 0);
  EXPECT_EQ(UserGroupName(b.msg()), 0);

  Menu(b, REQ_RECTYPE_NAME, nullptr, 2, 0, 0);
  EXPECT_EQ(NameOfRecType(b.msg()), 1);
  EXPECT_EQ(b.Data(16), std::string("Logical\0", 8));
  Menu(b, REQ_RECTYPE_NAME, nullptr, 99, 0, 0);
  NameOfRecType(b.msg());
  EXPECT_EQ(Text(b, 16), "");
}

TEST_F(MenusHere, TreeLayoutAndFilters) {
  // The records get indexes 1 to 5 in this order. G10 is there because its name begins with G1,
  // which a comparison by prefix would confuse.
  Add("G1", 1, "A", RecordFlag::ValueInvalid, 4);
  Add("G1", 1, "B");
  Add("G1", 3, "T", RecordFlag::ValueInvalid);
  Add("G10", 1, "C");
  Add("G2", 2, "D", 0, 4);
  // Each type item stands in brackets after its group name, with the record indexes behind the
  // names. An item whose records are all filtered out keeps its brackets, as in (Text|3); a group
  // without a listed type keeps its bare name, hence G10G2. Mode 1 takes records with the mask's
  // bit set, mode 3 those with it clear, and mode 2 those with one of several bits set: 0x21 still
  // finds A and T.
  struct Case {
    const char* what;
    std::string groups, types;
    uint32_t mask;
    int mode, ioServer;
    std::string tree;
  } cases[] = {
      {"all", "", "", 0, 0, 0, "G1(Numeric|1;A|1;B|2);(Text|3;T|3);G10(Numeric|1;C|4);G2(Logical|2;D|5);"},
      {"group list", "G1;G2", "", 0, 0, 0, "G1(Numeric|1;A|1;B|2);(Text|3;T|3);G2(Logical|2;D|5);"},
      {"partial name", "G", "", 0, 0, 0, ""},
      {"type list", "", "3;2", 0, 0, 0, "G1(Text|3;T|3);G10G2(Logical|2;D|5);"},
      {"valid only", "", "", 0x20, 3, 0, "G1(Numeric|1;B|2);(Text|3);G10(Numeric|1;C|4);G2(Logical|2;D|5);"},
      {"invalid only", "", "", 0x20, 1, 0, "G1(Numeric|1;A|1);(Text|3;T|3);G10(Numeric|1);G2(Logical|2);"},
      {"any bit", "", "", 0x21, 2, 0, "G1(Numeric|1;A|1);(Text|3;T|3);G10(Numeric|1);G2(Logical|2);"},
      {"I/O server 4", "", "", 0, 0, 4, "G1(Numeric|1;A|1);(Text|3);G10(Numeric|1);G2(Logical|2;D|5);"},
  };
  Buffer b;
  for (const Case& c : cases) {
    AskTree(b, c.groups, c.types, c.mask, c.mode, c.ioServer);
    EXPECT_EQ(BuildServerDBTree(b.msg()), 1) << c.what;
    EXPECT_EQ(b.Data(TreeReq::Data), c.tree) << c.what;
    // The reply keeps the full request header, so its group, record and type fields can be read
    // back afterwards.
    EXPECT_EQ(DbMsgHeaderSize(b.msg()), int(TreeReq::Data));
  }
  // Group, record and type fields narrow the listing; a finished listing leaves them.
  AskTree(b, "", "", 0, 0, 0, 240, "G1", "B", 1);
  BuildServerDBTree(b.msg());
  EXPECT_EQ(b.Data(TreeReq::Data), "G1(Numeric|1;B|2);");
  EXPECT_EQ(Text(b, TreeReq::Group), "G1");
  EXPECT_EQ(Text(b, TreeReq::Record), "B");
  EXPECT_EQ(DbGetU8(b.msg(), TreeReq::Type), 1);

  // include_it compares whole entries between semicolons, so G1 is not found in G10. An empty list
  // holds nothing here, although an empty list in a tree request means no filter.
  EXPECT_EQ(include_it("G1;G2", "G2"), 1);
  EXPECT_EQ(include_it("G10;G2", "G1"), 0);
  EXPECT_EQ(include_it("", "G1"), 0);
  EXPECT_EQ(include_it("G1", ""), 0);
}

TEST_F(MenusHere, TreeStopsNearItsCutOffAndSaysWhere) {
  // 10 groups of 786 records with 80-character names: far more than one reply holds.
  for (int g = 0; g < 10; ++g) {
    const char group[3] = {'G', char('0' + g), 0};
    for (int r = 0; r < 786; ++r) {
      // Two characters of group, a dash, four digits, another dash and 72 times x make 80, and the
      // NUL fills the 81st byte.
      char name[81];
      std::snprintf(name, sizeof name, "%s-%04d-%.72s", group, r,
                    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
      Add(group, 1, name);
    }
  }
  Buffer b;
  AskTree(b);
  EXPECT_EQ(BuildServerDBTree(b.msg()), 1);
  EXPECT_TRUE(b.GuardIntact());
  size_t len = size_t(DbMsgDataLength(b.msg()));
  EXPECT_GT(len, kTreeCutOff);
  // The listing may pass the cut-off by its last entry and the closing bracket. An entry is at
  // most 86 bytes here: 80 of name, a bar, up to four digits and a semicolon, so 200 leaves room.
  EXPECT_LE(len, kTreeCutOff + 200);
  std::string tree = b.Data(TreeReq::Data);
  // A listing that stops in the middle of an item still closes its bracket, so the text stays well
  // formed.
  EXPECT_EQ(tree.substr(tree.size() - 2), ");");
  std::string group = Text(b, TreeReq::Group), record = Text(b, TreeReq::Record);
  // The first group alone would need over 66,000 bytes for its records, so the listing stops
  // inside it.
  EXPECT_EQ(group, "G0");
  ASSERT_EQ(record.size(), 80u);
  EXPECT_EQ(record.substr(0, 3), "G0-");
  EXPECT_EQ(tree.find(record), std::string::npos);  // the stop record is the next to list
  EXPECT_EQ(DbGetU8(b.msg(), TreeReq::Type), 1);

  // The record menu of a full group of long names fits, marks and all.
  for (DbRecord* r = FindItem(FindGroup("G3"), 1)->firstRecord; r; r = r->next)
    r->view().Put<uint32_t>(RecHead::Flags, RecordFlag::HighSpeedHistorian);
  Menu(b, REQ_RECORD_MENU, "G3", 1, 137, 240);
  EXPECT_EQ(BuildRecordMenu(b.msg()), 1);
  EXPECT_TRUE(b.GuardIntact());
  // Each entry is 80 bytes of name, the mark and the semicolon, so 786 of them and the final NUL
  // make 64453 bytes.
  EXPECT_EQ(DbMsgDataLength(b.msg()), 786 * 82 + 1);
  EXPECT_EQ(b.msg()[16 + 786 * 82], 0);
}

// ---- End to end -------------------------------------------------------------------------------

TEST(MenusEndToEnd, MenusThroughTheServer) {
  Tree tree;
  // Indexes run on across the groups: A is 1, B 2, T 3 and L 4, the number the tree request below
  // expects.
  tree.WritePlant({{"G1", 1, "A", RecordFlag::Historian}, {"G1", 1, "B"}, {"G1", 3, "T"},
                   {"G2", 2, "L", 0, 3}});
  ASSERT_TRUE(ts::WriteFile(tree.def("Numeric.rfd"), "1,D,12,8,Value,3\n2,F,20,1,Event bit,1\n"));
  ASSERT_TRUE(ts::WriteFile(tree.def("UserTypes.dat"), "Operators,20,0,run\nSupers,F0,0,all\n"));
  ts::Child zarn = tree.StartServer();
  ASSERT_TRUE(tree.AttachAs(1));

  // Level 0: the server does not build menus.
  GuAccessLevel = 0;
  EXPECT_EQ(GroupMenu(nullptr, 255), nullptr);
  // The level has to be raised again before the menus below, which at level 0 would come back null
  // like the one above.
  SetAppToSuper();

  // The client library hands over menus that the caller must free. A null menu becomes "(null)",
  // so that no menu and an empty menu stay different in the comparisons.
  auto got = [](char* menu) {
    std::string s = menu ? menu : "(null)";
    std::free(menu);
    return s;
  };
  EXPECT_EQ(got(GroupMenu(nullptr, 255)), "G1;G2;");
  EXPECT_EQ(got(RecordMenu(nullptr, "G1", 1, 255)), "A;B;");
  EXPECT_EQ(got(RecordMenu(nullptr, "G1", 1, 135)), "A;");
  EXPECT_EQ(got(RecordMenu(nullptr, "G2", 2, 3)), "L;");
  EXPECT_EQ(got(RecordMenu(nullptr, "NOPE", 1, 255)), "(null)");
  EXPECT_EQ(got(RecordTypeMenu(nullptr, "G1", 0)), "Numeric|1;Text|3;");
  char kinds[] = "F";
  EXPECT_EQ(got(RecordFieldMenu(nullptr, 1, 255, kinds)), "Event bit|2;");
  // Null kinds means no filter by kind, as the empty string does for the builder.
  EXPECT_EQ(got(RecordFieldMenu(nullptr, 1, 255, nullptr)), "Value|1;Event bit|2;");
  EXPECT_EQ(got(UserGroupMenu(nullptr)), "Operators|32;Supers|240;");
  EXPECT_EQ(got(RecordTypeName(nullptr, 3)), "Text");
  EXPECT_EQ(GroupExists(nullptr, "G1"), 1);
  // Only a whole name counts: G is the beginning of G1 and G2 but not a group.
  EXPECT_EQ(GroupExists(nullptr, "G"), 0);
  EXPECT_EQ(GroupsExist(nullptr), 1);
  EXPECT_EQ(RecordsExist(nullptr, "G1", 3), 1);
  EXPECT_EQ(RecordsExist(nullptr, "G2", 1), 0);

  // The tree, and request 113 through the loop.
  RawClient raw;
  ASSERT_TRUE(raw.ok());
  uint8_t* m = raw.Request(REQ_DB_TREE, int(TreeReq::Data), 1, 2);
  DbPutU8(m, TreeReq::Level, 240);
  DbPutU16(m, TreeReq::GroupListLength, 2);
  // The list is two bytes without a NUL; its length field marks its end, and the message sent is
  // just the header and these two bytes.
  std::memcpy(m + TreeReq::Data, "G2", 2);
  ASSERT_GT(raw.Send(TreeReq::Data + 2), long(TreeReq::Data));
  EXPECT_EQ(DbMsgStatus(raw.buf()), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw.buf() + TreeReq::Data),
                        size_t(DbMsgDataLength(raw.buf()))),
            "G2(Logical|2;L|4);");
  m = raw.Request(REQ_USER_GROUP_NAME, 20, 1);
  DbPutU8(m, 16, 0xF0);
  // The reply outgrows the 20 bytes sent: the name starts at 17, and Supers with its NUL takes 7
  // bytes, which makes 24.
  ASSERT_GE(raw.Send(20), 24);
  EXPECT_EQ(DbMsgStatus(raw.buf()), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(raw.buf() + 17), "Supers");

  // SIGTERM has to lead to an orderly end: the server exits by itself with status 0 within ten
  // seconds.
  EXPECT_TRUE(zarn.Signal(SIGTERM));
  EXPECT_EQ(zarn.Wait(10000), 0);
}

}  // namespace
}  // namespace am_test
