// Control-manager client: the request layout, and both sides of the control traffic against
// the real server with this process as the I/O server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/RequestType.h"
#include "client/controls.h"
#include "client/records.h"
#include "client/transport.h"
#include "server/Zarn/tests/ios_fixture.h"

namespace ios_test {
namespace {

std::vector<uint8_t> Encode(int type, int kind, int index, int flag, const void* value) {
  std::vector<uint8_t> m(CTRL_REPLY_MAX + 8, 0xEE);
  size_t n = EncodeControlRequest(m.data(), type, kind, index, flag, value);
  m.resize(n);
  return m;
}

TEST(ControlRequestLayout, NumericLogicalAndTextControls) {
  double v = 12.5;
  std::vector<uint8_t> m = Encode(REQ_CTRL_EXEC, 1, 40, 1, &v);
  ASSERT_EQ(m.size(), 24u + 68u);
  EXPECT_EQ(DbMsgType(m.data()), REQ_CTRL_EXEC);
  EXPECT_EQ(DbMsgHeaderSize(m.data()), 24);
  EXPECT_EQ(DbMsgDataLength(m.data()), 68);
  EXPECT_EQ(DbGetI16(m.data(), 18), 40);
  EXPECT_EQ(DbGetI16(m.data(), 20), 1);
  EXPECT_EQ(DbGetI16(m.data(), 22), 1);
  EXPECT_EQ(DbGetI16(m.data() + 24, 0), 40);
  EXPECT_EQ(DbGetI16(m.data() + 24, 2), 1);
  EXPECT_EQ(DbGetF64(m.data() + 24, 12), 12.5);

  uint8_t state[8] = {1};
  m = Encode(REQ_CTRL_OVERWRITE_206, 2, 41, 0, state);
  ASSERT_EQ(m.size(), 24u + 68u);  // a logical control: the state in byte 12, length 68
  EXPECT_EQ(m[24 + 12], 1);
  for (size_t i = 24 + 13; i < m.size(); ++i) ASSERT_EQ(m[i], 0) << i;

  m = Encode(REQ_CTRL_EXEC, 1, 42, 0, nullptr);  // a null value sends zero
  EXPECT_EQ(DbGetF64(m.data() + 24, 12), 0.0);

  // The text is CP866, as the record keeps it: a Cyrillic letter is one byte.
  std::string full(300, 'x');
  full.replace(0, 4, "\x80\x81\xEF\xF1");  // "АБяё"
  m = Encode(REQ_CTRL_EXEC, 3, 43, 0, full.c_str());
  ASSERT_EQ(m.size(), 24u + 369u);
  EXPECT_EQ(DbMsgDataLength(m.data()), 369);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.data() + 24 + 68), 300), full);
  EXPECT_EQ(m[24 + 368], 0);
  for (size_t i = 24 + 12; i < 24 + 20; ++i) ASSERT_EQ(m[i], 0) << i;

  std::string longer = full + "yz";
  m = Encode(REQ_CTRL_EXEC, 3, 43, 0, longer.c_str());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.data() + 24 + 68)), full);
  m = Encode(REQ_CTRL_EXEC, 3, 43, 0, "Open\x01 valve");
  EXPECT_STREQ(reinterpret_cast<char*>(m.data() + 24 + 68), "Open");  // cut before \x01
  m = Encode(REQ_CTRL_EXEC, 3, 43, 0, "\x8D\xA0\xE1\xAE\xE1\xB0\xFC");
  EXPECT_STREQ(reinterpret_cast<char*>(m.data() + 24 + 68), "\x8D\xA0\xE1\xAE\xE1");  // "Насос", cut before a box-drawing sign
}

class ClientControls : public IosEnv {};

TEST_F(ClientControls, ThisProcessAsTheIoServer) {
  StartServer();
  int text = ServedRecord("MESSAGE", 3, 0, 9);
  int flow = ServedRecord("FLOW", 1, 1.0, 9, 0, 30);
  ASSERT_GT(text, 0);
  EXPECT_EQ(IOServerAttachCtrlMgr("NOSUCH", 9, 5), nullptr);
  ASSERT_NE(IOServerAttachCtrlMgr(nullptr, 9, 5), nullptr);
  EXPECT_EQ(GnIOServerId, 9);
  EXPECT_EQ(GnCtrlMgrNode, 1);
  EXPECT_EQ(GetControl(nullptr, 0), nullptr);  // empty queue

  // A text that would reach the field cut is refused, and nothing is queued: longer than the
  // field (300 letters and one more), or with a sign the system does not store (a control
  // character, a carriage return, a box-drawing sign of CP866, the "№" of CP866).
  const std::string tooLong = std::string(300, '\xAE') + "\xA0";
  for (const char* cut : {"Open\x01 valve", "a\rb", "\x8D\xB0", "\xFC 2", tooLong.c_str()}) {
    EXPECT_FALSE(ControlTextCarried(cut)) << cut;
    EXPECT_EQ(ExecControl(nullptr, 3, text, 0, cut), DB_RESULT_DATA_TOO_LONG) << cut;
    EXPECT_EQ(ExecInfoIOS(nullptr, 3, text, REQ_CTRL_OVERWRITE_206, cut),
              DB_RESULT_DATA_TOO_LONG) << cut;
  }
  EXPECT_EQ(GetControl(nullptr, 0), nullptr);
  // 300 Cyrillic letters fill the field whole.
  const std::string full(300, '\xAE');
  EXPECT_TRUE(ControlTextCarried(full.c_str()));
  EXPECT_EQ(ExecControl(nullptr, 3, text, 0, full.c_str()), 1);
  uint8_t* r = static_cast<uint8_t*>(GetControl(nullptr, 0));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r + 24 + 68)), full);
  ControlComplete(1, DbGetI16(r, CTRL_OFF_EXTRA));
  EXPECT_EQ(ExecControl(nullptr, 3, text, 0, "Start pump 2"), 1);
  uint8_t small[60];
  std::memset(small, 0xAB, sizeof small);
  r = static_cast<uint8_t*>(GetControl(small, 50));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(DbMsgCode(r), REQ_CTRL_EXEC);
  EXPECT_EQ(DbGetI16(r, CTRL_OFF_INDEX), text);
  EXPECT_EQ(DbGetI16(r, CTRL_OFF_KIND), 3);
  EXPECT_EQ(DbMsgDataLength(r), 369);
  EXPECT_STREQ(reinterpret_cast<char*>(r + 24 + 68), "Start pump 2");
  EXPECT_EQ(std::memcmp(small, r + 24, 50), 0);  // only 50 bytes copied
  EXPECT_EQ(small[50], 0xAB);
  int id = DbGetI16(r, CTRL_OFF_EXTRA);
  ControlComplete(1, id);

  double v = 4.0;
  EXPECT_EQ(ExecInfoIOS(nullptr, 1, flow, REQ_CTRL_OVERWRITE_207, &v), 1);
  r = static_cast<uint8_t*>(GetControl(nullptr, 0));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(DbMsgCode(r), REQ_CTRL_OVERWRITE_207);
  EXPECT_EQ(DbGetI16(r, CTRL_OFF_EXTRA), id + 1);
  EXPECT_DOUBLE_EQ(DbGetF64(r + 24, 12), 4.0);
  EXPECT_EQ(Flags(flow) & 0x100u, 0u);  // overwrite information marks nothing
  ControlComplete(1, id + 1);

  EXPECT_EQ(SpecControl(nullptr, 2, 4, 9), 1);
  r = static_cast<uint8_t*>(GetControl(nullptr, 0));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(DbMsgCode(r), REQ_CTRL_SPECIAL);
  EXPECT_EQ(DbGetI16(r, CTRL_OFF_INDEX), 4);
  EXPECT_EQ(DbGetI16(r, CTRL_OFF_KIND), 2);
  for (int i = 0; i < 68; ++i) ASSERT_EQ(r[24 + i], 0) << i;  // no record, no data
  ControlComplete(1, id + 2);
  EXPECT_EQ(GetControl(nullptr, 0), nullptr);

  EXPECT_EQ(IOServerDetachCtrlMgr(), 1);
  EXPECT_EQ(ExecControl(nullptr, 1, flow, 0, &v), 0);
  EXPECT_EQ(ControlPending(), 1);
}

}  // namespace
}  // namespace ios_test
