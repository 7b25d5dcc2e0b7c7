// The message text record and the client's text requests when nothing answers. The exchanges
// with the message manager and a server run in the manager's tests (outside/RIZIV).
#include "client/msgtext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/paths.h"
#include "client/serverlist.h"
#include "client/transport.h"
#include "platform/testsupport/testsupport.h"

// Lays out one encoded record byte by byte, then decodes it back and feeds the decoder damaged
// copies of it. Number is at 0, attribute at 4, sixteen zero bytes at 8, length at 24 and text at
// 28, so "Node" takes 28 + 4 characters + 4 zero bytes = 36.
TEST(MsgTextRecord, EncodeDecode) {
  MsgTextRecord r;
  r.number = 28045;
  r.attribute = 0x00FF8000;
  r.length = 4;
  std::memcpy(r.text, "Node", 4);
  // The filler is not zero, so the zeros checked below must have been written by the encoder, and
  // byte 36 shows where it stopped.
  std::vector<unsigned char> data(300, 0xEE);
  ASSERT_EQ(EncodeMsgTextRecord(r, data.data()), 36);
  EXPECT_EQ(DbGetI32(data.data(), 0), 28045);
  EXPECT_EQ(DbGetI32(data.data(), 4), 0x00FF8000);
  for (int i = 8; i < 24; ++i) EXPECT_EQ(data[i], 0) << "reserved byte " << i;
  EXPECT_EQ(DbGetI32(data.data(), 24), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data.data() + 28)), "Node");
  for (int i = 32; i < 36; ++i) EXPECT_EQ(data[i], 0);
  EXPECT_EQ(data[36], 0xEE) << "nothing past the data length";

  MsgTextRecord back;
  ASSERT_TRUE(DecodeMsgTextRecord(data.data(), 36, &back));
  EXPECT_EQ(back.number, 28045);
  EXPECT_EQ(back.attribute, 0x00FF8000);
  EXPECT_EQ(back.length, 4);
  EXPECT_STREQ(back.text, "Node");

  struct {
    const char* name;
    int length_field;
    size_t data_length;
    bool ok;
    int length;
  } cases[] = {
      {"head only", 0, 28, true, 0},
      {"shorter than the head", 0, 27, false, 0},
      {"negative length", -1, 100, false, 0},
      {"length past the data", 10, 37, false, 0},
      {"stops at the terminator", 20, 100, true, 4},
  };
  // The buffer still holds the "Node" record and only its length field changes. A length of 10
  // needs 28 + 10 = 38 bytes, so 37 are refused; a length of 20 fits in 100, but the zero at byte
  // 32 ends the text at 4.
  for (auto& c : cases) {
    DbPutI32(data.data(), 24, c.length_field);
    MsgTextRecord d;
    EXPECT_EQ(DecodeMsgTextRecord(data.data(), c.data_length, &d), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(d.length, c.length) << c.name;
    }
  }

  // A long text is cut to the record's 128 characters either way.
  std::vector<unsigned char> big(400, 'x');
  // 28 + 300 fits in the 400 bytes and no zero follows, so only the 128 limit can shorten this
  // text.
  DbPutI32(big.data(), 24, 300);
  ASSERT_TRUE(DecodeMsgTextRecord(big.data(), big.size(), &back));
  EXPECT_EQ(back.length, kMsgTextMaxChars);
  EXPECT_EQ(strlen(back.text), static_cast<size_t>(kMsgTextMaxChars));
  back.length = 300;
  EXPECT_EQ(EncodeMsgTextRecord(back, big.data()), MsgTextDataLength(kMsgTextMaxChars));
}

// A text from the message files takes its arguments in place of its conversions, whatever
// their letters, "%%" as "%", and after it when it has none; nothing in it is a format.
TEST(MsgText, ArgumentsGoInPlaceOfTheConversions) {
  // A null argument empties its conversion, or is skipped without an extra space when arguments
  // are appended. A percent sign that starts no conversion stays as text and uses up no argument.
  const struct {
    const char* text;
    std::vector<const char*> args;
    const char* told;
  } cases[] = {
      {"Права %s на %s не прочитаны", {"op", "DEMO"}, "Права op на DEMO не прочитаны"},
      {"%-12s|%5d|%.2f", {"a", "b", "c"}, "a|b|c"},
      {"100%% of %s", {"x"}, "100% of x"},
      {"Нет прав", {"op", nullptr, "DEMO"}, "Нет прав op DEMO"},
      {"%s and %s", {"one"}, "one and "},
      {"%s", {nullptr}, ""},
      {"cut %", {"x"}, "cut % x"},
      {"90% нормы, %s", {"x"}, "90% нормы, x"},
      {"%n%s", {"a", "b"}, "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string told;
    // The braced lists have a fixed size, so each count is spelled out; a row must have one to
    // three arguments.
    switch (c.args.size()) {
      case 1: told = MsgWithArgs(c.text, {c.args[0]}); break;
      case 2: told = MsgWithArgs(c.text, {c.args[0], c.args[1]}); break;
      default: told = MsgWithArgs(c.text, {c.args[0], c.args[1], c.args[2]}); break;
    }
    EXPECT_EQ(told, c.told);
  }
  // A null text counts as empty, yet the argument is still appended after its space.
  EXPECT_EQ(MsgWithArgs(nullptr, {"x"}), " x");
}

TEST(MsgTextClient, NeitherManagerNorServer) {
  dovrel::test::RunDir run;
  unsetenv("SRVRLIST");
  unsetenv("SRVRNAME");
  ZarnServerListReset();
  ZarnTransportReset();
  GetMsgReset();
  // A value no call here would supply, to show that a failed lookup leaves the caller's attribute
  // alone.
  int attribute = 42;
  EXPECT_STREQ(GetMsg(12, &attribute), "");
  EXPECT_EQ(attribute, 42);
  EXPECT_EQ(ReadMsg(nullptr, 12, &attribute), nullptr);
  int number = 0;
  EXPECT_EQ(ReadNextMsg(nullptr, &number, &attribute), nullptr);
  EXPECT_EQ(ReadNextMsg(nullptr, nullptr, &attribute), nullptr);
  char text[] = "text";
  // Numbers 0 and 24000 are refused before any search for a server, while 1 and 23999 get as far
  // as the search and report its failure.
  EXPECT_EQ(PutMsg(nullptr, 0, 0, text), -1);
  EXPECT_EQ(PutMsg(nullptr, 24000, 0, text), -1);
  EXPECT_EQ(PutMsg(nullptr, 1, 0, text), DB_RESULT_NOT_LOCATED);
  EXPECT_EQ(DeleteMsg(nullptr, 0), -1);
  EXPECT_EQ(DeleteMsg(nullptr, 24000), -1);
  EXPECT_EQ(DeleteMsg(nullptr, 23999), DB_RESULT_NOT_LOCATED);
  EXPECT_EQ(LoadMsgFile(nullptr), DB_RESULT_NOT_LOCATED);
  EXPECT_EQ(SaveMsgFile(nullptr), DB_RESULT_NOT_LOCATED);
  GetMsgReset();
  ZarnServerListReset();
}
