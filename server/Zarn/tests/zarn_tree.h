// A configuration tree and installation root of a test's own, with the real server Zarn
// started on them, and a plain client to talk to it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/serverlist.h"
#include "platform/ipc/ipc.h"
#include "platform/testsupport/testsupport.h"
#include "server/Zarn/dbfiles.h"
#include "server/Zarn/model.h"
#include "server/Zarn/tests/plant_files.h"

namespace zarn_test {

constexpr const char* kServer = "T1";

// Record types of the test trees: numeric 480 bytes with alarms, a text type, a short type
// that carries no full head.
inline const char* kRecTypes =
    "Numeric,1,480,14\n"
    "Logical,2,512,14\n"
    "Text,3,600,6\n"
    "Short,9,40,0\n";

// One record to write into a group file by code.
struct PlantRecord {
  std::string group;
  uint8_t type;
  std::string name;
  unsigned index;        // requested index
  double value;
  uint16_t ioServer = 0; // not 0: the record starts with "value invalid"
};

class ZarnTree {
 public:
  ZarnTree() {
    conf_ = tmp_ / "conf";
    mvr_ = tmp_ / "mvr";
    for (const std::string& d : {conf_, conf_ + "/Database", conf_ + "/System", mvr_,
                                 mvr_ + "/default"})
      ::mkdir(d.c_str(), 0777);
    // The programs are started from <MVRPATH>/bin: the build's own bin directory.
    EXPECT_EQ(::symlink(DOVREL_BIN_DIR, (mvr_ + "/bin").c_str()), 0);
    dovrel::test::WriteFile(mvr_ + "/default/RecTypes.dat", kRecTypes);
    // The server's own texts, so that its log lines carry them.
    std::string texts = dovrel::test::ReadFile(std::string(DOVREL_SOURCE_DIR) +
                                               "/demo/install/default/SrvrMessages");
    dovrel::test::WriteFile(mvr_ + "/default/SrvrMessages", texts);
  }

  const std::string& conf() const { return conf_; }
  std::string db(const std::string& file) const { return conf_ + "/Database/" + file; }

  std::vector<std::string> Env(const char* server = kServer) const {
    return {"CONFPATH=" + conf_, "MVRPATH=" + mvr_, std::string("SRVRNAME=") + server,
            "SRVRLIST="};
  }

  // Writes group files (and backups) and the real-time values file by code, through the
  // server's own file code. After the group files are written, every value is raised by
  // rtdOffset so the real-time values file carries newer values than the group files.
  void WritePlant(const std::vector<PlantRecord>& records, double rtdOffset = 0) {
    std::vector<plant_files::Record> plant;
    for (const PlantRecord& p : records)
      plant.push_back({.group = p.group, .type = p.type, .name = p.name, .index = p.index,
                       .value = p.value, .ioServer = p.ioServer});
    ASSERT_NO_FATAL_FAILURE(
        plant_files::Build(kServer, mvr_ + "/default", conf_ + "/Database", plant));
    SaveDatabase(nullptr, false);
    SaveDatabase(nullptr, true);
    for (DbGroup* g = GstDatabase->firstGroup; g; g = g->next)
      for (DbItem* it = g->firstItem; it; it = it->next)
        for (DbRecord* r = it->firstRecord; r; r = r->next) {
          RecordData d = r->view();
          d.Put<double>(RecHead::Value, d.Get<double>(RecHead::Value) + rtdOffset);
        }
    SaveAllRtValues();
    FreeDatabase();
  }

  dovrel::test::Child Start(const std::vector<std::string>& args = {"-d"},
                            std::vector<std::string> env = {}) {
    std::vector<std::string> all = Env();
    for (const std::string& e : env) {  // an entry of env replaces the same variable
      std::string key = e.substr(0, e.find('=') + 1);
      std::erase_if(all, [&](const std::string& a) { return a.rfind(key, 0) == 0; });
      all.push_back(e);
    }
    return dovrel::test::Child(dovrel::test::BinPath("Zarn"), args, all);
  }

  // Starts the server and waits until it serves: its name is registered early, and until
  // the messenger's verdict is in, clients are refused.
  dovrel::test::Child StartServing(const std::vector<std::string>& args = {"-d"},
                                   const std::vector<std::string>& env = {});

  // Lines of the system error log.
  std::vector<std::string> FaultLines() const {
    std::string all = dovrel::test::ReadFile(conf_ + "/System/FaultLog.dat");
    std::vector<std::string> lines;
    for (size_t at = 0; at + 240 <= all.size(); at += 240)
      lines.push_back(std::string(all.c_str() + at));  // the text ends at its zero byte
    return lines;
  }

 private:
  dovrel::test::RunDir run_;
  dovrel::test::TempDir tmp_;
  std::string conf_, mvr_;
};

// A client connection to the server with a request buffer.
class Client {
 public:
  explicit Client(const char* server = kServer) {
    coid_ = name_open((std::string("MRTDBS/") + server).c_str(), 0);
  }
  // A connection to the server on the node at nodePath ("/net/<name>"), whose requests give
  // node as the client's node.
  Client(const std::string& nodePath, int node, const char* server = kServer) : node_(node) {
    coid_ = qnx6_name_locate(nodePath.c_str(), (std::string("MRTDBS/") + server).c_str());
  }
  ~Client() {
    if (coid_ > 0) name_close(coid_);
  }
  bool ok() const { return coid_ > 0; }

  // A request header: type (code | subtype << 8), header size, data length; the client's
  // node (1 unless given), flag 1.
  uint8_t* Request(int type, int headerSize, int dataLength = 0) {
    std::memset(buf_.data(), 0, 248);
    DbPutU16(buf_.data(), DBMSG_OFF_TYPE, uint16_t(type));
    DbPutU16(buf_.data(), DBMSG_OFF_HEADER_SIZE, uint16_t(headerSize));
    DbPutU16(buf_.data(), DBMSG_OFF_DATA_LENGTH, uint16_t(dataLength));
    DbPutI32(buf_.data(), DBMSG_OFF_NODE, node_);
    DbPutU8(buf_.data(), DBMSG_OFF_FLAGS, DBMSG_FLAG_CLIENT);
    return buf_.data();
  }
  // Sends len bytes of the buffer; the reply length, or -1.
  long Send(size_t len) {
    if (coid_ <= 0) return -1;
    std::vector<uint8_t> out(buf_.begin(), buf_.begin() + long(len));
    if (MsgSend(coid_, out.data(), len, buf_.data(), buf_.size()) < 0) return -1;
    return long(MsgSendReplyLength());
  }
  uint8_t* buf() { return buf_.data(); }
  int status() const { return DbMsgStatus(buf_.data()); }

 private:
  int coid_ = -1;
  int node_ = 1;
  std::vector<uint8_t> buf_ = std::vector<uint8_t>(ZARN_MAX_MESSAGE);
};

// The fields of a request by index (7, 9) on the numeric record index, behind a header made
// by the caller: with a value, the 68-byte head to write (data length 68) carries it.
inline void NumericByIndex(uint8_t* m, int index, std::optional<double> value = {}) {
  DbPutU8(m, 16, 1);
  DbPutU16(m, 18, uint16_t(index));
  DbPutU32(m, 24, 68);
  if (!value) return;
  DbPutU16(m + 32, RecHead::Index, uint16_t(index));
  DbPutU16(m + 32, RecHead::Type, 1);
  DbPutF64(m + 32, RecHead::Value, *value);
}

// A request naming a record: group at 32, record at 113, record type at 16.
inline uint8_t* NamedRequest(Client& c, int type, const char* group, const char* record,
                             int recType, int dataLength = 0) {
  uint8_t* m = c.Request(type, 196, dataLength);
  std::strcpy(reinterpret_cast<char*>(m + 32), group);
  std::strcpy(reinterpret_cast<char*>(m + 113), record);
  DbPutU8(m, 16, uint8_t(recType));
  return m;
}

inline dovrel::test::Child ZarnTree::StartServing(const std::vector<std::string>& args,
                                                  const std::vector<std::string>& env) {
  dovrel::test::Child c = Start(args, env);
  EXPECT_TRUE(c.ok());
  EXPECT_TRUE(dovrel::test::WaitForName(std::string("MRTDBS/") + kServer, 15000));
  bool serving = dovrel::test::WaitUntil(
      [] {
        Client probe;
        probe.Request(REQ_ACTIVE_OR_STANDBY, 20);
        return probe.ok() && probe.Send(20) == 20;
      },
      15000);
  EXPECT_TRUE(serving);
  return c;
}

}  // namespace zarn_test
