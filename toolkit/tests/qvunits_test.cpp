// The units-conversion client against the units server stand-in, and without a server.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/msgtext.h"
#include "platform/testsupport/testsupport.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvunits.h"

namespace {

using dovrel::test::BinPath;
using dovrel::test::Child;

class QvUnitsTest : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SRVRNAME");
    GetMsgReset();
    uc_client_reset();
    PW_err_msg[0] = '\0';
  }
  void TearDown() override {
    uc_client_reset();
    GetMsgReset();
  }
  bool Start(const std::string& units) {
    if (access(BinPath("QvUcServer").c_str(), X_OK) != 0) return false;
    std::string file = tmp_ / "QvUnits.cfg";
    dovrel::test::WriteFile(file, units);
    server_ = Child(BinPath("QvUcServer"), {file});
    return server_.ok() && dovrel::test::WaitForName(UC_SERVER_NAME, 10000);
  }
  dovrel::test::RunDir run_;
  dovrel::test::TempDir tmp_;
  Child server_;
};

TEST_F(QvUnitsTest, NeutralAnswersWithoutServer) {
  int index = 5;
  // Before connecting, the client answers as without a server.
  EXPECT_EQ(get_uc_info(UC_CONV_INDEX, "degC", "degF", 0, 0, &index), 1);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(link_uc_tab(), -1);
  EXPECT_EQ(std::string(PW_err_msg).rfind("Msg#25023 QV_UC_SERVER:", 0), 0u) << PW_err_msg;
  EXPECT_EQ(uc_tab, dummy_uc_tab);
  EXPECT_EQ(uc_max_tab_ndx, 1);
  EXPECT_EQ(uc_max_grps, 1);
  char text[100];
  EXPECT_EQ(get_uc_info(UC_BASE_UNITS, "degC", nullptr, 0, 0, text, sizeof text), 1);
  EXPECT_STREQ(text, "degC;");
  UcTabEntry e;
  EXPECT_EQ(get_uc_info(UC_TAB_ENTRY, nullptr, nullptr, 0, 0, &e), 1);
  double factor = e.factor, offset = e.offset;  // packed members: read by value
  EXPECT_EQ(factor, 1.0);
  EXPECT_EQ(offset, 0.0);
  EXPECT_EQ(get_uc_info(9, "a", "b", 0, 0, &index), 0);
  EXPECT_STREQ(PW_err_msg, "from get_uc_info(): Unrecognised request type (9)");
}

TEST_F(QvUnitsTest, RequestsAndTableThroughTheServer) {
  if (!Start("# units\ngroup temperature\ndegC 1 0\ndegF 1.8 32\nK 1 273.15\n"
             "group length\nm 1 0\nkm 0.001 0\nbad line\n"))
    GTEST_SKIP() << "QvUcServer not built";
  int id = link_uc_tab();
  ASSERT_GT(id, 0) << PW_err_msg;
  EXPECT_EQ(uc_max_tab_ndx, 8);  // 3 × 2 + 2 × 1 conversions after the neutral entry
  EXPECT_EQ(uc_max_grps, 2);

  int index = -1;
  ASSERT_NE(get_uc_info(UC_CONV_INDEX, "degC", "degF", 0, 0, &index), 0);
  ASSERT_GT(index, 0);
  const UcTabEntry* e = uc_entry(index);
  ASSERT_NE(e, nullptr);
  EXPECT_NEAR(100 * e->factor + e->offset, 212, 1e-9);
  const UcTabEntry* r = uc_entry(e->reverse);
  ASSERT_NE(r, nullptr);
  EXPECT_NEAR(212 * r->factor + r->offset, 100, 1e-9);
  EXPECT_STREQ(e->name, "degC");
  EXPECT_STREQ(e->name2, "degF");

  // The entry by request equals the mapped one.
  UcTabEntry copy{};
  ASSERT_NE(get_uc_info(UC_TAB_ENTRY, nullptr, nullptr, index, 0, &copy), 0);
  EXPECT_EQ(memcmp(&copy, e, sizeof copy), 0);

  char text[200];
  ASSERT_NE(get_uc_info(UC_BASE_UNITS, "km", nullptr, 0, 0, text, sizeof text), 0);
  EXPECT_STREQ(text, "m;km;");
  ASSERT_NE(get_uc_info(UC_UNIT_GROUP, "K", nullptr, 0, 0, text, sizeof text), 0);
  EXPECT_STREQ(text, "temperature");
  ASSERT_NE(get_uc_info(UC_UNIT_INDEX, nullptr, nullptr, 0, 0, text, sizeof text), 0);
  EXPECT_STREQ(text, "degC;degF;K;m;km;");
  ASSERT_NE(get_uc_info(UC_UNIT_INDEX, "m", nullptr, 0, 0, &index), 0);
  EXPECT_EQ(index, 4);
  EXPECT_NE(get_uc_info(UC_NO_DATA, nullptr, nullptr, 0, 0, nullptr), 0);

  // Names are cut to 30 characters: the server sees the cut name.
  std::string long_name = std::string(30, 'x') + "degC";
  EXPECT_EQ(get_uc_info(UC_CONV_INDEX, long_name.c_str(), "degF", 0, 0, &index), 0);
  EXPECT_NE(std::string(PW_err_msg).find(std::string(30, 'x')), std::string::npos);
  EXPECT_EQ(std::string(PW_err_msg).find("xdegC"), std::string::npos) << PW_err_msg;
  // A server's refusal carries its text.
  EXPECT_EQ(get_uc_info(UC_TAB_ENTRY, nullptr, nullptr, 99, 0, &copy), 0);
  EXPECT_NE(std::string(PW_err_msg).find("99"), std::string::npos);

  // A lost server: the request fails with text 25024; the mapped table stays readable.
  ASSERT_TRUE(server_.Signal(SIGTERM));
  EXPECT_EQ(server_.Wait(10000), 0);
  EXPECT_EQ(get_uc_info(UC_CONV_INDEX, "degC", "degF", 0, 0, &index), 0);
  EXPECT_EQ(std::string(PW_err_msg).rfind("Msg#25024 MsgSend():", 0), 0u) << PW_err_msg;
  EXPECT_NEAR(uc_entry(1)->factor * 0 + 1, 1, 0);
  // The table is withdrawn with the server.
  char path[512];
  ASSERT_GT(uc_table_path(path, sizeof path), 0);
  EXPECT_NE(access(path, F_OK), 0);
}

// A group of unit names of 20 characters (the longest the server takes) whose list fills a
// whole reply: 15,532 bytes.
std::string LongGroup(std::string* list) {
  std::string units = "group many\nm 1 0\n";
  *list = "m;";
  for (int i = 1; list->size() < UC_REPLY_TEXT_MAX; ++i) {
    char name[64];
    snprintf(name, sizeof name, "unit_%04d_uuuuuuuuuu", i);
    units += std::string(name) + " " + std::to_string(i) + " 0\n";
    *list += std::string(name) + ";";
  }
  list->resize(UC_REPLY_TEXT_MAX);
  return units;
}

TEST_F(QvUnitsTest, AListFillingTheReplyIsReadWholeAndNeverPastItsBuffer) {
  std::string list;
  if (!Start(LongGroup(&list))) GTEST_SKIP() << "QvUcServer not built";
  ASSERT_GT(link_uc_tab(), 0) << PW_err_msg;
  // A buffer of the reply's size takes the longest list whole.
  std::string whole(UC_TEXT_BUFFER_SIZE + 16, '#');
  ASSERT_NE(get_uc_info(UC_BASE_UNITS, "m", nullptr, 0, 0, whole.data(), UC_TEXT_BUFFER_SIZE), 0)
      << PW_err_msg;
  EXPECT_EQ(strlen(whole.c_str()), UC_REPLY_TEXT_MAX);
  EXPECT_TRUE(whole.compare(0, UC_REPLY_TEXT_MAX, list) == 0);
  EXPECT_EQ(whole.substr(UC_TEXT_BUFFER_SIZE), std::string(16, '#'));
  // Smaller buffers get what fits, terminated, and nothing beyond them; without a size, nothing.
  for (size_t size : {size_t(1), size_t(100), size_t(4096), size_t(8192)}) {
    std::string small(size + 16, '#');
    ASSERT_NE(get_uc_info(UC_BASE_UNITS, "m", nullptr, 0, 0, small.data(), size), 0);
    EXPECT_EQ(strlen(small.c_str()), size - 1) << size;
    EXPECT_TRUE(small.compare(0, size - 1, list, 0, size - 1) == 0) << size;
    EXPECT_EQ(small.substr(size), std::string(16, '#')) << size;
  }
  std::string none(16, '#');
  EXPECT_NE(get_uc_info(UC_BASE_UNITS, "m", nullptr, 0, 0, none.data()), 0);
  EXPECT_EQ(none, std::string(16, '#'));
}

TEST_F(QvUnitsTest, ServerWithoutUnitsFile) {
  if (access(BinPath("QvUcServer").c_str(), X_OK) != 0) GTEST_SKIP();
  Child c(BinPath("QvUcServer"), {tmp_ / "missing.cfg"});
  EXPECT_EQ(c.Wait(10000), 1);
}

}  // namespace
