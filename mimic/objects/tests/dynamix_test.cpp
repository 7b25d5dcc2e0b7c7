// The dynamics file: the layout written, the list read back, the repairs and bounds of the
// reader, and the field flag masks refreshed from a real server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "gob_fixture.h"
#include "mimic/objects/dynamix.h"
#include "mimic/objects/dynvalues.h"
#include "server/Zarn/tests/records_fixture.h"
#include "suite/dvlpaths.h"

using namespace gobtest;
using dovrel::test::ReadFile;
using dovrel::test::TempDir;
using dovrel::test::WriteFile;

namespace {

// A database link to server/group/record with no entries yet.
DynRec* DbLink(const char* server, const char* group, const char* record, int type) {
  DynRec* rec = AllocDynRec();
  rec->h.type = DYN_DB_LINK;
  rec->h.length = kDynDbLinkSize - kDynRecHeaderSize;
  DynDbLink* link = DynDbLinkOf(rec);
  strcpy(link->server, server);
  strcpy(link->group, group);
  strcpy(link->record, record);
  link->record_type = static_cast<int16_t>(type);
  return rec;
}

DynField* Field(uint16_t number, char kind, int offset, int size, uint16_t dyn_type) {
  DynField* field = AllocDynField();
  field->e.field = number;
  field->e.kind = kind;
  field->e.offset = static_cast<int16_t>(offset);
  field->e.size = static_cast<int16_t>(size);
  field->e.dyn_type = dyn_type;
  return field;
}

DynRec* Action(int type, const std::string& data, int32_t flags = 0) {
  DynRec* rec = AllocDynRec();
  rec->h.type = type;
  rec->h.length = static_cast<int32_t>(data.size());
  rec->h.flags = flags;
  memcpy(rec->data, data.data(), data.size());
  return rec;
}

// Adds the record to the list (AddDynRec copies it) and frees the caller's shell.
void Add(DynLinkNode** list, uint32_t id, DynRec* rec) {
  AddDynRec(list, id, nullptr, rec->h.type, rec);
  FreeDynRecList(rec);
}

std::string Encode(const DynLinkNode* list) {
  std::string out;
  EncodeDynamix(list, &out);
  return out;
}

size_t Count(const DynLinkNode* list) {
  size_t n = 0;
  for (; list != nullptr; list = list->next) ++n;
  return n;
}

class DynFile : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("PICTURES", pictures.path().c_str(), 1);
    DovrelPathsReset();
  }
  void TearDown() override {
    FreeDynamix(&list);
    unsetenv("PICTURES");
    DovrelPathsReset();
  }
  // Writes the bytes as <name>.dyn and loads them.
  void Load(const std::string& bytes, const MimicDrawing* drawing = nullptr) {
    ASSERT_TRUE(WriteFile(pictures / "M.dyn", bytes));
    LoadDynRecs(&list, "M", drawing);
  }
  TempDir pictures;
  DynLinkNode* list = nullptr;
};

// A list of two objects: 7 with a database link of three entries and an action link, 9 with
// an action link of length 0.
DynLinkNode* TwoObjects() {
  DynLinkNode* list = nullptr;
  DynRec* rec = DbLink("T1", "BOILER", "TEMP_OUT", 1);
  rec->h.flags = DYN_OPERATOR_CONTROL | 0x30000;
  rec->h.key = 0x66;
  rec->h.modifiers = 0xF0E3;
  DynField* text = Field(4, 'D', 12, 8, 1);
  AddDynField(rec, text);
  DynField* ranges = Field(4, 'D', 12, 8, 100);
  RangeColourEntry colours[2] = {{50.0, RANGE_SOLID, 0x00FF00, {}}, {200.0, RANGE_SOLID, 0xFF0000, {}}};
  SetDynValues(ranges, colours, 2);
  AddDynField(rec, ranges);
  DynField* move = Field(4, 'D', 12, 8, DYN_MOVE_X);
  MoveXYInfo info{};
  info.flags = MOVE_SCALED | MOVE_COMPUTED;
  info.end = 100;
  info.buddy_word = 1;
  SetDynValues(move, &info, 1);
  AddDynField(rec, move);
  Add(&list, 7, rec);
  Add(&list, 7, Action(202, std::string("Metering\0", 9)));
  Add(&list, 9, Action(211, ""));
  return list;
}

}  // namespace

TEST_F(DynFile, LayoutWrittenAndReadBack) {
  DynLinkNode* made = TwoObjects();
  // AddDynRec puts new nodes at the head.
  ASSERT_EQ(Count(made), 2u);
  EXPECT_EQ(made->uGobId, 9u);
  std::string bytes = Encode(made);

  EXPECT_EQ(bytes.substr(0, 20), std::string("DYNDEF_3.11\0\0\0\0\0\0\0\0\0", 20));
  // Node 9: id, count 1, its action record of length 0.
  EXPECT_EQ(At<uint32_t>(bytes, 20), 9u);
  EXPECT_EQ(At<uint16_t>(bytes, 28), 1);
  size_t at = 42;
  EXPECT_EQ(At<int32_t>(bytes, at + 4), 211);
  EXPECT_EQ(At<int32_t>(bytes, at + 8), 0);
  at += 20;
  // Node 7: two records.
  EXPECT_EQ(At<uint32_t>(bytes, at), 7u);
  EXPECT_EQ(At<uint16_t>(bytes, at + 8), 2);
  at += 22;
  size_t rec = at;
  EXPECT_EQ(At<uint32_t>(bytes, rec + 0), 1u);  // a next record follows
  EXPECT_EQ(At<int32_t>(bytes, rec + 4), 0);
  EXPECT_EQ(At<int32_t>(bytes, rec + 8), 196);
  EXPECT_EQ(At<uint16_t>(bytes, rec + 16), 0x66);
  EXPECT_EQ(At<uint16_t>(bytes, rec + 18), 0xF0E3);
  EXPECT_STREQ(bytes.c_str() + rec + 20, "T1");
  EXPECT_EQ(std::string(bytes.c_str() + rec + 33), "BOILER");
  EXPECT_EQ(std::string(bytes.c_str() + rec + 114), "TEMP_OUT");
  EXPECT_EQ(At<int16_t>(bytes, rec + 196), 1);
  EXPECT_EQ(At<uint16_t>(bytes, rec + 204), 3);
  at = rec + 216;
  // The entries, each followed by its values.
  EXPECT_EQ(At<uint16_t>(bytes, at + 4), 4);
  EXPECT_EQ(At<int16_t>(bytes, at + 6), 'D');
  EXPECT_EQ(At<int16_t>(bytes, at + 8), 12);
  EXPECT_EQ(At<uint16_t>(bytes, at + 12), 1);
  EXPECT_EQ(At<int32_t>(bytes, at + 16), 0);
  at += 32;
  EXPECT_EQ(At<uint16_t>(bytes, at + 12), 100);
  EXPECT_EQ(At<int32_t>(bytes, at + 16), 40);
  EXPECT_EQ(At<int32_t>(bytes, at + 20), 2);
  EXPECT_EQ(At<double>(bytes, at + 32 + 40), 200.0);
  EXPECT_EQ(At<int32_t>(bytes, at + 32 + 40 + 12), 0xFF0000);
  at += 32 + 80;
  EXPECT_EQ(At<int32_t>(bytes, at + 16), 62);
  at += 32 + 62;
  EXPECT_EQ(At<int32_t>(bytes, at + 4), 202);
  EXPECT_EQ(At<int32_t>(bytes, at + 8), 9);
  EXPECT_EQ(bytes.substr(at + 20, 9), std::string("Metering\0", 9));
  EXPECT_EQ(at + 29, bytes.size());

  // Read back: nodes reversed, each bound to its object; run-time state cleared.
  Drawing d;
  d.Add(Box(GT_Rect, 0, 0, 5, 5))->id = 7;
  Load(bytes, &d);
  ASSERT_EQ(Count(list), 2u);
  EXPECT_EQ(list->uGobId, 7u);
  EXPECT_EQ(list->spGob, d.head);
  EXPECT_EQ(list->next->spGob, nullptr);
  EXPECT_EQ(list->next->prev, list);
  DynRec* db = list->first;
  EXPECT_EQ(+db->h.flags, DYN_OPERATOR_CONTROL);
  EXPECT_STREQ(DynDbLinkOf(db)->record, "TEMP_OUT");
  EXPECT_EQ(+DynDbLinkOf(db)->field_count, 3);
  ASSERT_NE(db->fields, nullptr);
  RangeColourEntry* second = DynValue<RangeColourEntry>(db->fields->next, 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(+second->colour, 0xFF0000);
  MoveXYInfo* moved = DynValue<MoveXYInfo>(db->fields->next->next);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(+moved->flags, uint32_t{MOVE_SCALED});
  EXPECT_EQ(+moved->buddy_word, 0u);
  EXPECT_EQ(+moved->end, 100);
  EXPECT_EQ(db->next->h.type, 202);
  EXPECT_STREQ(reinterpret_cast<char*>(db->next->data), "Metering");
  EXPECT_EQ(list->next->first->h.length, 0);
  EXPECT_EQ(list->next->first->h.type, 211);

  // Saving what was read gives the nodes in the other order; once more, the first order,
  // byte for byte but for the run-time bits.
  std::string again = Encode(list);
  Load(again);
  std::string third = Encode(list);
  std::string expected = bytes;
  // The run-time bits 0x30000 of the link flags and of the move value are gone.
  size_t flags_at = 20 + 22 + 20 + 22 + 12;
  int32_t clean = DYN_OPERATOR_CONTROL;
  memcpy(&expected[flags_at], &clean, 4);
  size_t move_at = 20 + 22 + 20 + 22 + 216 + 32 + 32 + 80 + 32;
  uint32_t move_flags = MOVE_SCALED, zero = 0;
  memcpy(&expected[move_at], &move_flags, 4);
  memcpy(&expected[move_at + 50], &zero, 4);
  EXPECT_EQ(third, expected);
  EXPECT_NE(again, third);

  // Through the file writer.
  ASSERT_EQ(WriteDynamixFile(made, pictures.path().c_str(), "W"), 1);
  EXPECT_EQ(ReadFile(pictures / "W.dyn"), bytes);
  FreeDynamix(&made);
  EXPECT_EQ(made, nullptr);
}

TEST_F(DynFile, HeaderVersionAndMissingFile) {
  LoadDynRecs(&list, "None", nullptr);
  EXPECT_EQ(list, nullptr);
  Load(std::string("DYNDEF_3.11\0\0\0\0\0\0\0\0\0", 20));
  EXPECT_EQ(list, nullptr);
  DynLinkNode* made = TwoObjects();
  std::string bytes = Encode(made);
  FreeDynamix(&made);
  bytes[10] = '2';  // "DYNDEF_3.12"
  Load(bytes);
  EXPECT_EQ(list, nullptr);
  // A list loaded before is replaced even so.
  bytes[10] = '1';
  Load(bytes);
  EXPECT_EQ(Count(list), 2u);
  Load(std::string("DYNDEF_3.1", 10));  // a header cut short: nothing follows it anyway
  EXPECT_EQ(list, nullptr);
}

TEST_F(DynFile, ShortFilesConversionsAndBounds) {
  // A database link of three entries of which two are whole.
  DynLinkNode* made = nullptr;
  DynRec* rec = DbLink("T1", "G", "R", 1);
  for (int i = 0; i < 3; ++i) AddDynField(rec, Field(uint16_t(i + 1), 'D', 12, 8, 1));
  Add(&made, 1, rec);
  std::string three = Encode(made);
  FreeDynamix(&made);
  Load(three.substr(0, three.size() - 5));
  ASSERT_EQ(Count(list), 1u);
  EXPECT_EQ(+DynDbLinkOf(list->first)->field_count, 2);
  EXPECT_EQ(list->first->fields->next->e.field, 2);
  EXPECT_EQ(list->first->fields->next->next, nullptr);
  // A record whose data is cut: added with what was read, without entries.
  Load(three.substr(0, 20 + 22 + 20 + 100));
  ASSERT_EQ(Count(list), 1u);
  EXPECT_STREQ(DynDbLinkOf(list->first)->record, "R");
  EXPECT_EQ(list->first->fields, nullptr);

  // A dialog-list value stored with 48 bytes: 98 bytes, font "helv12".
  rec = DbLink("T1", "G", "R", 1);
  DynField* dialog = Field(1, 'u', 12, 2, DYN_DIALOG_LIST);
  std::string name(48, 'x');
  SetDynFieldValues(dialog, name.data(), 48, 1);
  AddDynField(rec, dialog);
  DynField* kept = Field(1, 'u', 12, 2, DYN_DIALOG_LIST);
  DialogListInfo info{};
  strcpy(info.file, "Pumps.dial");
  strcpy(info.font, "helv10");
  SetDynValues(kept, &info, 1);
  AddDynField(rec, kept);
  Add(&made, 1, rec);
  Load(Encode(made));
  FreeDynamix(&made);
  ASSERT_EQ(Count(list), 1u);
  DialogListInfo* converted = DynValue<DialogListInfo>(list->first->fields);
  ASSERT_NE(converted, nullptr);
  EXPECT_EQ(std::string(converted->file), std::string(48, 'x'));
  EXPECT_STREQ(converted->font, "helv12");
  EXPECT_STREQ(DynValue<DialogListInfo>(list->first->fields->next)->font, "helv10");

  // Bounds: a record longer than 204 is skipped by its length; a negative length, a negative
  // element size or count, or values above 1 MiB end the load there.
  auto with = [](const std::function<void(DynLinkNode**)>& build) {
    DynLinkNode* l = nullptr;
    build(&l);
    std::string out = Encode(l);
    FreeDynamix(&l);
    return out;
  };
  std::string long_record = with([](DynLinkNode** l) {
    Add(l, 1, Action(201, std::string(10, 'a')));
    Add(l, 1, Action(205, std::string(10, 'b')));
    Add(l, 2, Action(206, "c"));
  });
  // Record 201 claims 300 bytes and carries them.
  std::string patched = long_record;
  int32_t big = 300;
  memcpy(&patched[20 + 22 + 22 + 20 + 1 + 8], &big, 4);  // node 2 comes first
  patched.insert(20 + 22 + 22 + 20 + 1 + 20 + 10, std::string(290, 'z'));
  Load(patched);
  ASSERT_EQ(Count(list), 2u);
  EXPECT_EQ(list->uGobId, 1u);
  EXPECT_EQ(list->uNumDynLinks, 1);
  EXPECT_EQ(list->first->h.type, 205);
  // Negative length: the load ends at that record, keeping the node read before.
  patched = long_record;
  int32_t negative = -5;
  memcpy(&patched[20 + 22 + 22 + 20 + 1 + 8], &negative, 4);
  Load(patched);
  ASSERT_EQ(Count(list), 1u);
  EXPECT_EQ(list->uGobId, 2u);
  // Field entries with sizes no file holds.
  struct Bad {
    int32_t size, count;
  } bads[] = {{-1, 1}, {4, -2}, {1 << 16, 1 << 5}};
  for (Bad b : bads) {
    SCOPED_TRACE(b.size);
    std::string bytes = with([&](DynLinkNode** l) {
      Add(l, 5, Action(201, "x"));
      DynRec* r = DbLink("T1", "G", "R", 1);
      AddDynField(r, Field(1, 'D', 12, 8, 1));
      AddDynField(r, Field(2, 'D', 12, 8, 1));
      Add(l, 6, r);
    });
    // Node 6 is first: its second entry gets the sizes.
    size_t second = 20 + 22 + 216 + 32;
    memcpy(&bytes[second + 16], &b.size, 4);
    memcpy(&bytes[second + 20], &b.count, 4);
    Load(bytes);
    ASSERT_EQ(Count(list), 1u);
    EXPECT_EQ(list->uGobId, 6u);
    EXPECT_EQ(+DynDbLinkOf(list->first)->field_count, 1);
  }
}

TEST_F(DynFile, AddDynRecRefusesARecordWithoutSize) {
  DynRec* rec = Action(77, "");
  rec->h.length = -20;
  AddDynRec(&list, 1, nullptr, 77, rec);
  EXPECT_EQ(list, nullptr);
  FreeDynRecList(rec);
  Add(&list, 3, Action(201, "ab"));
  EXPECT_EQ(FindGobInDynRecList(list, 3), list);
  EXPECT_EQ(FindGobInDynRecList(list, 4), nullptr);
}

namespace {
class DynFileServer : public records_test::RecordsEnv {};
}  // namespace

TEST_F(DynFileServer, FlagMasksRefreshedFromTheServerAndKeptWithoutOne) {
  TempDir pictures;
  setenv("PICTURES", pictures.path().c_str(), 1);
  DovrelPathsReset();
  // Field 4 of numeric records is shown in alternative units, field 10 is not.
  std::string mvr = tree_.conf().substr(0, tree_.conf().rfind('/')) + "/mvr";
  WriteFile(mvr + "/default/Numeric.rfd", "1,u,0,2,Index,01\n4,D,12,8,Value,83\n10,U,20,4,Flags,02\n");
  DynLinkNode* made = nullptr;
  DynRec* rec = DbLink(records_test::kServer, "G", "R", 1);
  DynField* value = Field(4, 'D', 12, 8, 1);
  value->e.units_index = 5;
  AddDynField(rec, value);
  DynField* flags = Field(10, 'U', 20, 4, 1);
  flags->e.flag_mask = 0x80;
  AddDynField(rec, flags);
  AddDynField(rec, Field(99, 'U', 20, 4, 1));  // no such field: its mask stays
  rec->fields->next->next->e.flag_mask = 0x11;
  Add(&made, 1, rec);
  ASSERT_TRUE(WriteFile(pictures / "M.dyn", Encode(made)));
  FreeDynamix(&made);

  // Without a server the stored masks stay.
  DynLinkNode* list = nullptr;
  LoadDynRecs(&list, "M", nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(+list->first->fields->e.flag_mask, 0);
  EXPECT_EQ(+list->first->fields->next->e.flag_mask, 0x80);

  StartZarn({"-d", "-E", "-H"});
  LoadDynRecs(&list, "M", nullptr);
  ASSERT_NE(list, nullptr);
  DynField* f = list->first->fields;
  EXPECT_EQ(+f->e.flag_mask, 0x83);
  EXPECT_EQ(+f->e.units_index, 0);
  EXPECT_EQ(+f->next->e.flag_mask, 0x02);
  EXPECT_EQ(+f->next->next->e.flag_mask, 0x11);
  FreeDynamix(&list);
  unsetenv("PICTURES");
  DovrelPathsReset();
}
