/*
 * Drives the message text store from its files on disk to the replies of its request handlers.
 * Each test writes message files below two temporary roots, loads them with LoadAllMsgFiles, and
 * then looks texts up through OGetMsg or passes request buffers to the MM functions, which answer
 * in the same buffer. Store and path settings are global to the process, so the environment must
 * be set and the paths reset before a load, and both are cleared again after each test. Changes
 * made by requests live in the store until a save writes them to the custom file, from which a
 * later load takes them back.
 */
#include "client/msgstore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "platform/testsupport/testsupport.h"

namespace {

using dovrel::test::ReadFile;
using dovrel::test::TempDir;

// Creates the file or replaces its content. A failed ASSERT in here returns only from this helper,
// so the calling test runs on and must not rely on the file being there.
void WriteText(const std::string& path, const std::string& content) {
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  fwrite(content.data(), 1, content.size(), f);
  fclose(f);
}

// An installation root with its default directory and a configuration root with its system
// data directory, in the environment for the store.
class MsgStoreTest : public testing::Test {
 protected:
  // The variables are set before ZarnPathsReset so that the next path lookup works from this
  // test's directories, and the store is emptied so that no text of an earlier test can win over a
  // new definition.
  void SetUp() override {
    mkdir((root_ / "default").c_str(), 0777);
    mkdir((conf_ / "System").c_str(), 0777);
    setenv("MVRPATH", root_.path().c_str(), 1);
    setenv("CONFPATH", conf_.path().c_str(), 1);
    ZarnPathsReset();
    MsgStoreClear();
  }
  void TearDown() override {
    MsgStoreClear();
    unsetenv("MVRPATH");
    unsetenv("CONFPATH");
    ZarnPathsReset();
  }
  std::string Default(const char* name) { return root_ / "default" + "/" + name; }
  std::string System(const char* name) { return conf_ / "System" + "/" + name; }

  // A request of code type with the header size 16 and the given data part.
  std::vector<uint8_t> Request(int type, const std::vector<uint8_t>& data) {
    // The buffer has the full receive size because the handlers write their reply into it. Bytes
    // after the data part stay 0xEE, so a handler that reads past the given data length meets junk
    // rather than convenient zeros.
    std::vector<uint8_t> msg(ZARN_MAX_MESSAGE, 0xEE);
    std::memset(msg.data(), 0, DBMSG_HEADER_SIZE);
    DbPutU16(msg.data(), DBMSG_OFF_TYPE, static_cast<uint16_t>(type));
    DbMsgSetHeaderSize(msg.data(), DBMSG_HEADER_SIZE);
    DbMsgSetDataLength(msg.data(), data.size());
    std::copy(data.begin(), data.end(), msg.begin() + DBMSG_HEADER_SIZE);
    return msg;
  }
  std::vector<uint8_t> Number(int32_t n) {
    std::vector<uint8_t> d(4);
    DbPutI32(d.data(), 0, n);
    return d;
  }
  std::vector<uint8_t> Record(int32_t number, int32_t attribute, const std::string& text) {
    MsgTextRecord r;
    r.number = number;
    r.attribute = attribute;
    // The length field gets the full text size while the copy below stops at kMsgTextMaxChars, so
    // texts given here should not be longer than that.
    r.length = static_cast<int32_t>(text.size());
    std::memcpy(r.text, text.data(), std::min<size_t>(text.size(), kMsgTextMaxChars));
    std::vector<uint8_t> d(MsgTextDataLength(kMsgTextMaxChars));
    // The vector starts at the size of the largest record, so the encoder has room, and is then
    // shrunk to the bytes the encoder reports.
    d.resize(EncodeMsgTextRecord(r, d.data()));
    return d;
  }
  // Reads the record of a 240/241 reply.
  MsgTextRecord ReplyRecord(const std::vector<uint8_t>& msg) {
    // The record is found through the header size in the message itself, not at a fixed offset. A
    // record that cannot be decoded fails the test but does not stop it.
    MsgTextRecord r;
    EXPECT_TRUE(DecodeMsgTextRecord(msg.data() + DbMsgHeaderSize(msg.data()),
                                    DbMsgDataLength(msg.data()), &r));
    return r;
  }

  TempDir root_;
  TempDir conf_;
};

}  // namespace

TEST_F(MsgStoreTest, FileLinesAndEscapes) {
  std::string long_line = "40,1," + std::string(260, 'x') + ",\n";
  // The part past the 254 characters of a long line looks like a line of its own.
  std::string tricky = "41,1," + std::string(249, 'y') + "77,1,Ghost text\n";
  // One line for each rule of the format. A line needs two commas (13 has one), must start with
  // its number (15 is indented) and must have a text (2 has none). The attribute is hexadecimal,
  // so 1a gives 0x1A, and a third comma ends the text, so 6 keeps just "text". Backslash and n
  // become a line end, but after a second backslash they stay as written, as 4 shows. The carriage
  // return at the end of 7 is dropped, and the second definition of 12 is ignored.
  WriteText(Default("SrvrMessages"),
            "12,FF,Pump\n"
            "13,FF\n"
            "#14,1,commented\n"
            " 15,1,indented\n"
            "1,0,A\n"
            "2,0,\n"
            "3,0,A\\nB\n"
            "4,0,A\\\\nB\n"
            "5,0,A\\n\\nB\n"
            "6,1a,text,extra part\n"
            "abc,1,not a number\n"
            "7,0,\xCD\xA0\xE1\xAE\xE1 \xAE\xE1\xE2\xA0\xAD\xAE\xA2\xAB\xA5\xAD\r\n" +
            long_line + tricky + "8,0,after the long lines\n" + "12,1,second definition\n");
  LoadAllMsgFiles();

  int attribute = -1;
  struct {
    int number;
    const char* text;  // nullptr: not stored
    int attribute;
  } cases[] = {
      {12, "Pump", 0xFF},
      {13, nullptr, 0},
      {14, nullptr, 0},
      {15, nullptr, 0},
      {1, "A", 0},
      {2, nullptr, 0},
      {3, "A\nB", 0},
      {4, "A\\\\nB", 0},
      {5, "A\n\nB", 0},
      {6, "text", 0x1A},
      {7, "\xCD\xA0\xE1\xAE\xE1 \xAE\xE1\xE2\xA0\xAD\xAE\xA2\xAB\xA5\xAD", 0},
      {77, nullptr, 0},
      {8, "after the long lines", 0},
      {0, nullptr, 0},
  };
  for (auto& c : cases) {
    // Reset for each case, so that a lookup that leaves the attribute alone cannot pass with the
    // value of the case before.
    attribute = -1;
    char* text = OGetMsg(c.number, &attribute);
    if (!c.text) {
      EXPECT_EQ(text, nullptr) << c.number;
      continue;
    }
    ASSERT_NE(text, nullptr) << c.number;
    EXPECT_STREQ(text, c.text) << c.number;
    EXPECT_EQ(attribute, c.attribute) << c.number;
  }
  // A line counts up to 254 characters, and "40,1," takes 5 of them, so 249 of the 260 x remain.
  // In the same way 41 is filled up exactly to the limit by 5 + 249 characters; the rest,
  // "77,1,Ghost text", must be thrown away and not read as the next line, which the case for 77
  // checks.
  char* cut = OGetMsg(40, nullptr);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(strlen(cut), 254u - 5u);
  EXPECT_NE(OGetMsg(41, nullptr), nullptr);
  EXPECT_EQ(OGetMsg(12, nullptr), OGetMsg(12, nullptr)) << "the store keeps the trimmed text";
}

TEST_F(MsgStoreTest, LoadOrderFirstDefinitionWins) {
  // 28045 stands in all three files and 100 in two, each time with another text and attribute, so
  // the result shows which file was read first: server messages, GUI messages, then the custom
  // file. The blank after "Node" is trimmed on lookup.
  WriteText(Default("SrvrMessages"), "28045,0,Node \n");
  WriteText(Default("GUIMessages"), "100,2,gui text\n28045,1,from gui\n");
  WriteText(System("Messages"), "28045,3,custom\n100,4,custom gui\n200,5,site text\n");
  LoadAllMsgFiles();
  int attribute = -1;
  EXPECT_STREQ(OGetMsg(28045, &attribute), "Node");
  EXPECT_EQ(attribute, 0);
  EXPECT_STREQ(OGetMsg(100, &attribute), "gui text");
  EXPECT_STREQ(OGetMsg(200, &attribute), "site text");
  EXPECT_EQ(attribute, 5);
  EXPECT_EQ(std::string(CustomMsgFile()), System("Messages"));

  // "Messages.0" stands in for "Messages" when it is readable.
  MsgStoreClear();
  // The plain "Messages" file from above is still there with its own text for 200, so the lookup
  // below tells which of the two files was taken.
  WriteText(System("Messages.0"), "200,6,numbered custom\n");
  LoadAllMsgFiles();
  EXPECT_STREQ(OGetMsg(200, nullptr), "numbered custom");
  EXPECT_EQ(std::string(CustomMsgFile()), System("Messages.0"));
}

TEST_F(MsgStoreTest, MissingFilesAreReportedAndSkipped) {
  // Removes the directory that SetUp made, so the load finds neither message files nor a place for
  // the custom file.
  rmdir((conf_ / "System").c_str());
  testing::internal::CaptureStdout();
  LoadAllMsgFiles();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("MsgMgr: Unable to open message file " + Default("SrvrMessages")),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("MsgMgr:Unable to access CUSTOM message file, " + System("Messages")),
            std::string::npos)
      << out;
  EXPECT_EQ(MsgStoreCount(), 0);
  struct stat st {};
  EXPECT_EQ(stat((conf_ / "System").c_str(), &st), 0) << "the system directory is made";
}

TEST_F(MsgStoreTest, ReadAndBrowseRequests) {
  WriteText(Default("SrvrMessages"), "28003,0,server text\n");
  // 24000 and the server text 28003 are loaded like the others but lie outside the numbers that
  // requests may reach. The literals for 9 join to "9,7," and its 150 characters fit the file's
  // line limit, so it is cut in the reply and not on loading.
  WriteText(Default("GUIMessages"),
            "5,10,five\n1,0,one\n23999,2,last storable\n24000,3,beyond\n" "9," "7," +
                std::string(150, 'w') + "\n");
  LoadAllMsgFiles();

  auto msg = Request(REQ_MSG_GET, Number(5));
  EXPECT_EQ(MMGetMsg(msg.data()), 1);
  EXPECT_EQ(DbMsgStatus(msg.data()), 1);
  MsgTextRecord r = ReplyRecord(msg);
  EXPECT_EQ(r.number, 5);
  EXPECT_EQ(r.attribute, 0x10);
  // A request returns the text with its line end, which OGetMsg trims off; hence the data length
  // for 5 characters, four letters and the line end.
  EXPECT_STREQ(r.text, "five\n") << "the text as stored";
  EXPECT_EQ(DbMsgDataLength(msg.data()), MsgTextDataLength(5));

  msg = Request(REQ_MSG_GET, Number(9));
  EXPECT_EQ(MMGetMsg(msg.data()), 1);
  EXPECT_EQ(ReplyRecord(msg).length, kMsgTextMaxChars) << "cut to the record's 128";

  // No text has the numbers 0, 2 and -5, and 24001 is also above the range. A refused request must
  // set the data length to 0, or the caller would take its own number for a reply.
  for (int missing : {0, 2, 24001, -5}) {
    msg = Request(REQ_MSG_GET, Number(missing));
    EXPECT_EQ(MMGetMsg(msg.data()), 0) << missing;
    EXPECT_EQ(DbMsgDataLength(msg.data()), 0) << missing;
  }
  msg = Request(REQ_MSG_GET, {1, 0});  // data part too short for a number
  EXPECT_EQ(MMGetMsg(msg.data()), 0);

  // Browsing from 0 walks the storable texts in number order and stops before 24000.
  std::vector<int> walked;
  int32_t n = 0;
  for (;;) {
    // Each reply's number is the key for the next request, and the handler looks for the next
    // greater one. The limit of 10 steps ends the test if the walk ever stops moving forward.
    msg = Request(REQ_MSG_GET_NEXT, Number(n));
    if (MMGetNextMsg(msg.data()) != 1) break;
    n = ReplyRecord(msg).number;
    walked.push_back(n);
    ASSERT_LT(walked.size(), 10u);
  }
  EXPECT_EQ(walked, (std::vector<int>{1, 5, 9, 23999}));
  // The start number need not exist: 23998 is not stored and still leads to 23999. From 23999 the
  // next stored number is 24000, which ends the walk though the store holds it.
  msg = Request(REQ_MSG_GET_NEXT, Number(23998));
  EXPECT_EQ(MMGetNextMsg(msg.data()), 1);
  EXPECT_EQ(ReplyRecord(msg).number, 23999);
  msg = Request(REQ_MSG_GET_NEXT, Number(23999));
  EXPECT_EQ(MMGetNextMsg(msg.data()), 0);
  EXPECT_EQ(DbMsgDataLength(msg.data()), 0);
}

// A header that leaves no room for the record after it: refused, nothing written past the
// receive buffer.
TEST_F(MsgStoreTest, ReplyRecordStaysInsideTheBuffer) {
  WriteText(Default("GUIMessages"), "5,10,five\n");
  LoadAllMsgFiles();
  for (int type : {REQ_MSG_GET, REQ_MSG_GET_NEXT}) {
    auto msg = Request(type, {});
    // Leaves exactly 4 bytes after the header: enough for the number asked for, too few for a
    // record. Both requests would find text 5, the second one by browsing from 0, so the refusal
    // comes from the missing room and not from a missing text.
    const size_t header = ZARN_MAX_MESSAGE - 4;
    DbMsgSetHeaderSize(msg.data(), header);
    DbMsgSetDataLength(msg.data(), 4);
    DbPutI32(msg.data(), header, type == REQ_MSG_GET ? 5 : 0);
    EXPECT_EQ(type == REQ_MSG_GET ? MMGetMsg(msg.data()) : MMGetNextMsg(msg.data()), 0) << type;
    EXPECT_EQ(DbMsgDataLength(msg.data()), 0) << type;
  }
}

TEST_F(MsgStoreTest, StoreDeleteReloadAndSave) {
  WriteText(Default("GUIMessages"), "10,1,ten\n30,3,thirty\n28045,0,server own\n");
  LoadAllMsgFiles();

  // 10 is already loaded and gets replaced, text and attribute; 20 and 5 are new. A put is not
  // bound by the rule that the first definition wins, which holds for loading.
  auto msg = Request(REQ_MSG_PUT, Record(10, 0x20, "TEN"));
  EXPECT_EQ(MMPutMsg(msg.data()), 1);
  msg = Request(REQ_MSG_PUT, Record(20, 0x10, "line one\nline two"));
  EXPECT_EQ(MMPutMsg(msg.data()), 1);
  msg = Request(REQ_MSG_PUT, Record(5, 16, "five"));
  EXPECT_EQ(MMPutMsg(msg.data()), 1);
  int attribute = 0;
  EXPECT_STREQ(OGetMsg(10, &attribute), "TEN");
  EXPECT_EQ(attribute, 0x20);

  struct {
    const char* name;
    std::vector<uint8_t> data;
  } refused[] = {
      {"comma", Record(21, 0, "a,b")},
      {"number 0", Record(0, 0, "zero")},
      {"short record", {1, 2, 3}},
  };
  for (auto& c : refused) {
    msg = Request(REQ_MSG_PUT, c.data);
    EXPECT_EQ(MMPutMsg(msg.data()), 0) << c.name;
  }
  // The record is well formed at first; then its length field alone is overwritten, so that it
  // claims 5000 characters where three were sent.
  auto bad = Record(22, 0, "abc");
  DbPutI32(bad.data(), kMsgTextLengthOffset, 5000);  // length past the data part
  msg = Request(REQ_MSG_PUT, bad);
  EXPECT_EQ(MMPutMsg(msg.data()), 0);
  EXPECT_EQ(OGetMsg(21, nullptr), nullptr);
  EXPECT_EQ(OGetMsg(22, nullptr), nullptr);

  msg = Request(REQ_MSG_DELETE, Number(30));
  EXPECT_EQ(MMDeleteMsg(msg.data()), 1);
  // The first delete removed the text, so the second finds nothing and reports 0.
  msg = Request(REQ_MSG_DELETE, Number(30));
  EXPECT_EQ(MMDeleteMsg(msg.data()), 0);

  // Browsing still sees the store in order after the changes.
  std::vector<int> walked;
  for (int32_t n = 0;;) {
    msg = Request(REQ_MSG_GET_NEXT, Number(n));
    if (MMGetNextMsg(msg.data()) != 1) break;
    walked.push_back(n = ReplyRecord(msg).number);
  }
  // 5 was added last but comes first, 30 is deleted, and 28045 is loaded but out of range for
  // browsing.
  EXPECT_EQ(walked, (std::vector<int>{5, 10, 20}));

  msg = Request(REQ_MSG_SAVE_GUI, {});
  EXPECT_EQ(MMSaveGUIMsgs(msg.data()), 1);
  // Saving writes number order, eight hexadecimal digits for the attribute, and a line end inside
  // a text as backslash and n, so that each text stays on one line. 28045 is above the saved range
  // and is left out.
  EXPECT_EQ(ReadFile(System("Messages")),
            "5,00000010,five\n"
            "10,00000020,TEN\n"
            "20,00000010,line one\\nline two\n");

  // A reload with the flag 0 changes nothing; with the flag set the files come back.
  msg = Request(REQ_MSG_PUT, Record(20, 1, "changed"));
  EXPECT_EQ(MMPutMsg(msg.data()), 1);
  msg = Request(REQ_MSG_LOAD, Number(0));
  EXPECT_EQ(MMLoadMsgs(msg.data()), 1);
  EXPECT_STREQ(OGetMsg(20, nullptr), "changed");
  msg = Request(REQ_MSG_LOAD, Number(1));
  EXPECT_EQ(MMLoadMsgs(msg.data()), 1);
  // "changed" was never saved, so it is lost, and the escape in the file is a line end again. The
  // saved "TEN" loses to the default file's 10, and 30 returns because the delete did not touch
  // the default files.
  EXPECT_STREQ(OGetMsg(20, nullptr), "line one\nline two");
  EXPECT_STREQ(OGetMsg(10, nullptr), "ten") << "the default files come first";
  EXPECT_STREQ(OGetMsg(30, nullptr), "thirty");
  EXPECT_STREQ(OGetMsg(5, nullptr), "five");
}

TEST_F(MsgStoreTest, SaveGoesBackToTheFileThatWasLoaded) {
  WriteText(System("Messages.0"), "7,1,seven\n");
  LoadAllMsgFiles();
  auto msg = Request(REQ_MSG_PUT, Record(8, 2, "eight"));
  EXPECT_EQ(MMPutMsg(msg.data()), 1);
  msg = Request(REQ_MSG_SAVE_GUI, {});
  EXPECT_EQ(MMSaveGUIMsgs(msg.data()), 1);
  // The save writes the whole range, the loaded 7 as well as the new 8, into the numbered file,
  // and puts nothing into "Messages".
  EXPECT_EQ(ReadFile(System("Messages.0")), "7,00000001,seven\n8,00000002,eight\n");
  EXPECT_EQ(ReadFile(System("Messages")), "");

  // A save that cannot be written reports failure and leaves the old file whole.
  ASSERT_EQ(SaveMsgs((conf_ / "no such dir/Messages").c_str(), 0, 23999), 0);
  EXPECT_EQ(ReadFile(System("Messages.0")), "7,00000001,seven\n8,00000002,eight\n");
}

// The suite's own message files as installed: CP866, every line readable, and a text for
// every number the client library and the server use.
TEST_F(MsgStoreTest, InstalledMessageFiles) {
  const std::string dir = std::string(DOVREL_SOURCE_DIR) + "/demo/install/default";
  for (const char* name : {"SrvrMessages", "GUIMessages"}) {
    const std::string content = ReadFile(dir + "/" + name);
    ASSERT_FALSE(content.empty()) << name;
    // Collected for each file separately, so a number is reported if it occurs twice in one file,
    // where the second definition would never be used, but not if both files have it.
    std::vector<int> seen;
    size_t start = 0;
    while (start < content.size()) {
      size_t end = content.find('\n', start);
      ASSERT_NE(end, std::string::npos) << name << ": the last line ends with a line end";
      const std::string line = content.substr(start, end - start);
      start = end + 1;
      for (unsigned char c : line) {
        // ASCII and the Cyrillic letters of CP866 only (UTF-8 would show 0xD0/0xD1 leads).
        ASSERT_TRUE(c < 0x80 || (c <= 0xAF) || (c >= 0xE0 && c <= 0xF1))
            << name << ": " << line;
        ASSERT_NE(c, '\r') << name << ": " << line;
      }
      // Comment lines are skipped only after the byte check above, so they too must be in CP866
      // and without carriage returns.
      if (line.empty() || line[0] == '#') continue;
      ASSERT_LE(line.size(), static_cast<size_t>(kMsgFileLineMax)) << line;
      size_t c1 = line.find(','), c2 = line.find(',', c1 + 1);
      ASSERT_TRUE(c1 != std::string::npos && c2 != std::string::npos) << name << ": " << line;
      EXPECT_EQ(line.find(',', c2 + 1), std::string::npos) << "a comma in a text: " << line;
      EXPECT_EQ(c2 - c1 - 1, 8u) << "eight hexadecimal digits: " << line;
      int number = atoi(line.c_str());
      EXPECT_GT(number, 0) << line;
      EXPECT_LE(line.size() - c2 - 1, static_cast<size_t>(kMsgTextMaxChars)) << line;
      for (int n : seen) EXPECT_NE(n, number) << name << ": twice: " << number;
      seen.push_back(number);
    }
  }

  // Only the installation root changes. The configuration root is still the empty temporary one,
  // so no custom text can fill in for a number that the installed files lack.
  setenv("MVRPATH", (std::string(DOVREL_SOURCE_DIR) + "/demo/install").c_str(), 1);
  ZarnPathsReset();
  testing::internal::CaptureStdout();
  LoadAllMsgFiles();
  testing::internal::GetCapturedStdout();

  // Format texts: the conversions each caller fills in.
  struct {
    int number;
    const char* conversions;
  } formats[] = {
      {28008, "s"}, {28011, "sss"}, {28013, "s"}, {28025, "ss"}, {28027, "s"}, {28028, "ss"},
      {28036, "ss"}, {28038, "ss"}, {28104, "s"}, {28105, "ss"}, {28106, "s"}, {28139, "d"},
  };
  // Collects the character after each percent sign, so "%s: %s" gives "ss". A width or a doubled
  // percent sign would add its own character, so "%5d" gives "5" and fails: the texts must use
  // plain conversions.
  auto conversions = [](const char* text) {
    std::string found;
    for (const char* p = text; *p; ++p)
      if (*p == '%' && p[1]) found += *++p;
    return found;
  };
  std::vector<int> used = {8000,  28003, 28004, 28005, 28006, 28007, 28008, 28009, 28010, 28011,
                           28012, 28013, 28014, 28017, 28018, 28019, 28020, 28021, 28022, 28024,
                           28025, 28027, 28028, 28029, 28031, 28032, 28033, 28034, 28036, 28037, 28038,
                           28039, 28040, 28041, 28042, 28044, 28045, 28104, 28105, 28106,
                           28132, 28133, 28135, 28139, 28150, 28151, 28152, 28153, 28154,
                           28157, 29376};
  for (int n = 28049; n <= 28050; ++n) used.push_back(n);    // field-bus states -1 and 0
  for (int n = 28201; n <= 28206; ++n) used.push_back(n);    // record type names
  for (int n = 28500; n <= 28509; ++n) used.push_back(n);    // state markers
  for (int n = 28600; n <= 28620; ++n) used.push_back(n);    // numeric alarm texts
  for (int n = 28701; n <= 28707; ++n) used.push_back(n);    // logical alarm texts
  for (int n = 28850; n <= 28861; ++n) used.push_back(n);    // accumulator periods
  for (int n : used) {
    const char* text = OGetMsg(n, nullptr);
    ASSERT_NE(text, nullptr) << n;
    EXPECT_GT(strlen(text), 0u) << n;
    // Stays empty for a number without an entry in formats, so a text that is not a format must
    // not contain a conversion at all. For the others both the order and the number of conversions
    // must match, since a printf-style call with a surplus %s would read an argument that was not
    // passed.
    std::string expected;
    for (auto& f : formats)
      if (f.number == n) expected = f.conversions;
    EXPECT_EQ(conversions(text), expected) << n << ": " << text;
  }
  // CP866 has one byte for each character, so strlen gives the width in characters here. The
  // lookups cannot return null, as these numbers passed the ASSERT in the loop above.
  for (int n = 28500; n <= 28509; ++n) EXPECT_LE(strlen(OGetMsg(n, nullptr)), 6u) << n;
  EXPECT_LE(strlen(OGetMsg(28045, nullptr)), 12u);
  EXPECT_LE(strlen(OGetMsg(28034, nullptr)), 24u);
}
