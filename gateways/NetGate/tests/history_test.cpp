// NetGate's history requests end to end: a scripted TCP client on 127.0.0.1 against the real
// NetGate, the real server and its historian reader, over history day files laid down by the
// test in the historian's file format.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gateways/NetGate/ngwhist.h"
#include "gateways/NetGate/ngwreq.h"
#include "gateways/NetGate/tests/ngw_fixture.h"
#include "outside/Ledgerline/histfile.h"
#include "client/RecordHeader.h"
#include "server/Zarn/tests/plant_files.h"

using namespace ngw_test;

namespace {

constexpr double H1 = 3600.0;

// Local midnight of the day `back` days before today.
double DayStart(int back) {
  time_t now = time(nullptr);
  struct tm tm{};
  localtime_r(&now, &tm);
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  tm.tm_mday -= back;
  tm.tm_isdst = -1;
  return double(mktime(&tm));
}

struct Sample {
  Sample(double t, double v = 0, uint32_t f = RecordFlag::Historian, std::string tx = "")
      : time(t), value(v), flags(f), text(std::move(tx)) {}
  double time;
  double value;                // numeric value, or the state for logical points
  uint32_t flags;
  std::string text;
};

struct HistPlantRecord {
  const char* name;
  uint8_t type;
  unsigned index;
  uint32_t flags;
};

// Group PLANT: numeric HN (3000 samples 10 s apart), HB (hourly over two days), HV (four
// samples, one unusable), logical HL, text HT, multi-state HM, text HX (200 samples a minute
// apart), numeric HE (historised, no history), NH (not historised) and text HK (long texts, laid
// down by the test that reads them).
const HistPlantRecord kPlant[] = {
    {"HN", 1, 1, RecordFlag::Historian}, {"HB", 1, 2, RecordFlag::Historian},
    {"HV", 1, 3, RecordFlag::Historian}, {"HL", 2, 4, RecordFlag::Historian},
    {"HT", 3, 5, RecordFlag::Historian}, {"HE", 1, 6, RecordFlag::Historian},
    {"NH", 1, 7, 0},         {"HM", 6, 8, RecordFlag::Historian},
    {"HX", 3, 9, RecordFlag::Historian}, {"HK", 3, 10, RecordFlag::Historian},
    {"HS", 1, 11, RecordFlag::Historian}, {"HU", 1, 12, RecordFlag::Historian},
    {"HF", 1, 13, RecordFlag::Historian}, {"HD", 1, 14, RecordFlag::Historian},
};

class HistRun {
 public:
  // serverEnv: more of the server's environment.
  // serverEnv: more of the server's environment; ngwArgs: more of NetGate's options; hk: the
  // number of HK's samples.
  // everySecond: HS has a sample every second of a whole day (from d2 on).
  // unusableRun: HU has 10.0 at d1 noon, then as many unusable samples a second apart from d2
  // on, then 30.0 at d3 noon.
  explicit HistRun(std::vector<std::string> serverEnv = {}, std::vector<std::string> ngwArgs = {},
                   int hk = 0, bool everySecond = false, int unusableRun = 0) {
    d0_ = DayStart(7);
    d1_ = DayStart(6);
    d2_ = DayStart(5);
    d3_ = DayStart(4);
    // The test types and a multi-state type.
    EXPECT_TRUE(WriteFile(run_.tree().conf() + "/../mvr/default/RecTypes.dat",
                          std::string(zarn_test::kRecTypes) + "MultiState,6,304,6\n"));
    WriteDatabase();
    std::vector<Sample> hn, hb, hv, hl, ht, hm, nh;
    for (int i = 0; i < 3000; ++i) hn.push_back({HnTime(i), double(i)});
    for (int h = 0; h < 48; ++h) hb.push_back({HbTime(h), double(h)});
    hv = {{d1_ + 12 * H1, 10.0},
          {d1_ + 12 * H1 + 600, 20.0},
          {d1_ + 12 * H1 + 1200, 99.0, RecordFlag::Historian | RecordFlag::ValueInvalid},
          {d1_ + 12 * H1 + 1800, 30.0}};
    hl = {{d1_ + 12 * H1, 1}, {d1_ + 13 * H1, 0}};
    ht = {{d1_ + 12 * H1, 0, RecordFlag::Historian, "пуск"},
          {d1_ + 13 * H1, 0, RecordFlag::Historian, "стоп"}};
    hm = {{d1_ + 12 * H1, 3}, {d1_ + 13 * H1, 5}};
    nh = {{d3_ + 12 * H1, 5.0}};   // a day file the other points have nothing in
    WriteHistory(1, 1, hn);
    WriteHistory(2, 1, hb);
    WriteHistory(3, 1, hv);
    WriteHistory(4, 2, hl);
    WriteHistory(5, 3, ht);
    WriteHistory(7, 1, nh);
    WriteHistory(8, 6, hm);
    std::vector<Sample> hf;
    for (int i = 0; i < 3000; ++i) hf.push_back({HfTime(i), double(i)});
    WriteHistory(13, 1, hf);
    std::vector<Sample> hd;
    for (int i = 0; i < 3000; ++i) hd.push_back({HdTime(i), double(i)});
    WriteHistory(14, 1, hd);
    std::vector<Sample> hx;
    for (int i = 0; i < 200; ++i)
      hx.emplace_back(HxTime(i), 0, RecordFlag::Historian, HxText(i));
    WriteHistory(9, 3, hx);
    hk0_ = DayStart(25);
    std::vector<Sample> hk_samples;
    for (int i = 0; i < hk; ++i)
      hk_samples.emplace_back(HkTime(i), 0, RecordFlag::Historian, HkText(i));
    WriteHistory(10, 3, hk_samples);
    if (everySecond) {
      std::vector<Sample> hs;
      for (int i = 0; i < kDaySeconds; ++i) hs.push_back({HsTime(i), double(i)});
      WriteHistory(11, 1, hs);
    }
    if (unusableRun > 0) {
      std::vector<Sample> hu = {{d1_ + 12 * H1, 10.0}};
      for (int i = 0; i < unusableRun; ++i)
        hu.push_back({d2_ + i, 99.0, RecordFlag::Historian | RecordFlag::ValueInvalid});
      hu.push_back({d3_ + 12 * H1, 30.0});
      WriteHistory(12, 1, hu);
    }
    serverEnv.push_back("SRVRLIST=T1,[0]/net/ngwnode");
    zarn_ = run_.tree().StartServing({"-d"}, serverEnv);
    ngw_ = run_.Start(ngwArgs);
    client_ = std::make_unique<TcpClient>(run_.port());
    EXPECT_TRUE(client_->ok());
    Answer a;
    EXPECT_TRUE(WaitUntil([&] { return client_->Send(Pack(52, 1)) && client_->Read(a) &&
                                       a.h.ret_code == 1; }, 15000));
  }

  static constexpr int kDaySeconds = 86400;
  double HnTime(int i) const { return d0_ + H1 + 10.0 * i; }
  // Sampled faster than ten times a second.
  double HfTime(int i) const { return d0_ + 2 * H1 + 0.01 * i; }
  // Stamped to the millisecond, as values written in the field are.
  double HsTime(int i) const { return d2_ + i + 0.013 * (i % 10); }
  double HbTime(int h) const { return d1_ + h * H1; }
  // 10 s apart, but samples 1598 to 1600 share one time: an export of 1600 from the first one on
  // ends with two of them, and the third is in the next export only.
  double HdTime(int i) const {
    return d0_ + 3 * H1 + 10.0 * (i >= kHdSame && i <= kHdSame + 2 ? kHdSame : i);
  }
  static constexpr int kHdSame = 1598;
  double HxTime(int i) const { return d0_ + 12 * H1 + 60.0 * i; }
  // 4000 samples a day from 25 days back on.
  double HkTime(int i) const { return hk0_ + (i / 4000) * 24 * H1 + 60 + (i % 4000) * 21.0; }
  // Texts of 280 bytes: four elements fill a packet.
  static std::string HkText(int i) {
    std::string t = std::to_string(i);
    return t + std::string(280 - t.size(), '.');
  }
  // Long texts: a few elements fill a packet.
  static std::string HxText(int i) { return "текст " + std::to_string(i) + std::string(180, '.'); }
  double d1() const { return d1_; }
  double d2() const { return d2_; }
  double d3() const { return d3_; }
  TcpClient& c() { return *client_; }
  NetGateRun& run() { return run_; }
  void StopServer() { zarn_.Kill(); }

 private:
  void WriteDatabase() {
    zarn_test::ZarnTree& tree = run_.tree();
    std::vector<plant_files::Record> records;
    for (const HistPlantRecord& p : kPlant)
      records.push_back({"PLANT", p.type, p.name, p.index, 0, p.flags});
    ASSERT_NO_FATAL_FAILURE(plant_files::Build(zarn_test::kServer, tree.conf() + "/../mvr/default",
                                               tree.conf() + "/Database", records));
    SaveDatabase(nullptr, false);
    SaveDatabase(nullptr, true);
    SaveAllRtValues();
    FreeDatabase();
  }

  // The samples of a record into its day files, as the historian writer stores them.
  void WriteHistory(uint16_t index, uint16_t type, const std::vector<Sample>& samples) {
    std::string root = run_.tree().conf() + "/History";
    ::mkdir(root.c_str(), 0777);
    std::map<std::string, std::string> files;
    for (const Sample& s : samples) {
      std::string rec(histfile::StoredSize(type), '\0');
      uint8_t* p = reinterpret_cast<uint8_t*>(rec.data());
      std::memcpy(p + RecHead::TimeStamp - 4, &s.time, 8);
      if (type == 2 || type == 6) p[RecHead::State - 4] = uint8_t(s.value);
      else std::memcpy(p + RecHead::Value - 4, &s.value, 8);
      std::memcpy(p + RecHead::Flags - 4, &s.flags, 4);
      uint16_t quality = 7;
      std::memcpy(p + RecHead::QualityWord - 4, &quality, 2);
      if (type == histfile::kTextType)
        std::memcpy(p + histfile::kStoredHead, s.text.c_str(), s.text.size() + 1);
      files[histfile::DayName(s.time)] += rec;
    }
    for (auto& [day, bytes] : files) {
      std::string dir = root + "/" + day;
      ::mkdir(dir.c_str(), 0777);
      ASSERT_TRUE(WriteFile(dir + "/" + histfile::FileName(index, type), bytes));
    }
  }

  NetGateRun run_;
  double d0_, d1_, d2_, d3_, hk0_;
  Child zarn_, ngw_;
  std::unique_ptr<TcpClient> client_;
};

// ---- Requests and answers ----------------------------------------------------------------------

std::vector<uint8_t> Names(const std::string& group, const std::string& point) {
  std::vector<uint8_t> n(group.begin(), group.end());
  n.push_back(0);
  n.insert(n.end(), point.begin(), point.end());
  n.push_back(0);
  return n;
}

void PutF64(std::vector<uint8_t>& v, double x) {
  size_t at = v.size();
  v.resize(at + 8);
  NgwPutF64(v.data() + at, x);
}
void PutI32(std::vector<uint8_t>& v, int32_t x) {
  size_t at = v.size();
  v.resize(at + 4);
  NgwPutI32(v.data() + at, x);
}

std::vector<uint8_t> Count80(int type, const std::string& point, double s, double e,
                             const std::string& group = "PLANT") {
  std::vector<uint8_t> d;
  PutF64(d, s);
  PutF64(d, e);
  std::vector<uint8_t> n = Names(group, point);
  d.insert(d.end(), n.begin(), n.end());
  return Pack(80, 11, type, int(group.size() + 1), int(point.size() + 1), d);
}

std::vector<uint8_t> Read81(int type, const std::string& point, int bounds, int limit, double s,
                            double e, const std::string& group = "PLANT") {
  std::vector<uint8_t> d;
  PutI32(d, bounds);
  PutI32(d, limit);
  PutF64(d, s);
  PutF64(d, e);
  std::vector<uint8_t> n = Names(group, point);
  d.insert(d.end(), n.begin(), n.end());
  return Pack(81, 12, type, int(group.size() + 1), int(point.size() + 1), d);
}

std::vector<uint8_t> AtTime86(int type, const std::string& point, const std::vector<double>& ts,
                              const std::string& group = "PLANT") {
  std::vector<uint8_t> d(4);
  NgwPutI16(d.data(), int16_t(group.size() + 1));
  NgwPutI16(d.data() + 2, int16_t(point.size() + 1));
  std::vector<uint8_t> n = Names(group, point);
  d.insert(d.end(), n.begin(), n.end());
  d.resize((d.size() + 7) / 8 * 8, 0);
  for (double t : ts) PutF64(d, t);
  return Pack(86, 13, type, int(ts.size()), 0, d);
}

// The packets of one answer, up to the one marked last.
std::vector<Answer> Packets(TcpClient& c, const std::vector<uint8_t>& request) {
  std::vector<Answer> out;
  if (!c.Send(request)) return out;
  for (int i = 0; i < 5000; ++i) {
    Answer a;
    if (!c.Read(a, 30000)) {
      ADD_FAILURE() << "answer cut after " << out.size() << " packets";
      break;
    }
    out.push_back(a);
    if (a.h.packet_type != PACK_TYPE_MORE) break;
  }
  return out;
}

struct Elem {
  double time;
  int32_t flags;
  double value;   // numeric value or the state
  std::string text;
  size_t size;
};

// History answer elements of all packets; checks the packet frame on the way.
std::vector<Elem> HistElems(const std::vector<Answer>& packets, int type) {
  std::vector<Elem> out;
  for (size_t p = 0; p < packets.size(); ++p) {
    const Answer& a = packets[p];
    EXPECT_EQ(a.h.packet_no, int(p + 1));
    EXPECT_EQ(a.h.packet_type, p + 1 == packets.size() ? PACK_TYPE_LAST : PACK_TYPE_MORE);
    EXPECT_LE(a.data.size(), size_t(TCPPACK_MAX_DATA));
    size_t at = 0;
    int count = 0;
    while (at < a.data.size()) {
      const uint8_t* e = a.data.data() + at;
      Elem x{NgwGetF64(e + HELEM_TIME), NgwGetI32(e + HELEM_FLAGS), 0, "", 0};
      if (type == 3) {
        uint16_t len = NgwGetU16(e + HELEM_VALUE);
        x.text = std::string(reinterpret_cast<const char*>(e + HELEM_TEXT));
        EXPECT_EQ(len, x.text.size() + 1);
        x.size = HELEM_TEXT + len;
      } else {
        x.value = type == 2 || type == 6 ? e[HELEM_VALUE] : NgwGetF64(e + HELEM_VALUE);
        x.size = HELEM_SIZE;
      }
      at += x.size;
      out.push_back(x);
      ++count;
    }
    EXPECT_EQ(at, a.data.size());
    EXPECT_EQ(a.h.any1, count);
  }
  return out;
}

std::vector<double> Times(const std::vector<Elem>& elems) {
  std::vector<double> t;
  for (const Elem& e : elems) t.push_back(e.time);
  return t;
}

// ---- Tests -------------------------------------------------------------------------------------

TEST(NetGateHistory, CountsAndForwardReadsAcrossPackets) {
  HistRun r;
  // 80: counts over the whole day (two exports), five samples, type 0 read as numeric.
  struct CountCase {
    int type;
    double s, e;
    int count;
  } counts[] = {
      {1, r.HnTime(0) - 100, r.HnTime(2999) + 100, 3000},
      {1, r.HnTime(10), r.HnTime(14), 5},
      {0, r.HnTime(10) - 1, r.HnTime(14) + 1, 5},
      {1, r.HnTime(10) + 1, r.HnTime(10) + 2, 0},
  };
  for (const CountCase& k : counts) {
    std::vector<Answer> a = Packets(r.c(), Count80(k.type, "HN", k.s, k.e));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].h.msg_type, 80);
    EXPECT_EQ(a[0].h.pack_ID, 11);
    EXPECT_EQ(a[0].h.ret_code, 0);
    ASSERT_EQ(a[0].data.size(), 4u);
    EXPECT_EQ(NgwGetI32(a[0].data.data()), k.count) << k.s;
  }

  // 81 forward over 3000 samples: 51 packets of at most 59 elements, in time order.
  std::vector<Answer> a = Packets(r.c(), Read81(1, "HN", 0, 0, r.HnTime(0) - 1,
                                                 r.HnTime(2999) + 1));
  ASSERT_EQ(a.size(), 51u);
  for (const Answer& p : a) {
    EXPECT_EQ(p.h.msg_type, 81);
    EXPECT_EQ(p.h.pack_ID, 12);
    EXPECT_EQ(p.h.ret_code, 0);
    EXPECT_EQ(p.h.any2, 0);
    EXPECT_LE(p.h.any1, 59);
  }
  std::vector<Elem> e = HistElems(a, 1);
  ASSERT_EQ(e.size(), 3000u);
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(e[i].time, r.HnTime(i)) << i;
    ASSERT_EQ(e[i].value, double(i)) << i;
  }
  EXPECT_EQ(e[0].flags, int32_t(RecordFlag::Historian));

  // Samples 0.01 s apart over several exports: counted as many as are read.
  a = Packets(r.c(), Read81(1, "HF", 0, 0, r.HfTime(0) - 1, r.HfTime(2999) + 1));
  EXPECT_EQ(HistElems(a, 1).size(), 3000u);
  a = Packets(r.c(), Count80(1, "HF", r.HfTime(0) - 1, r.HfTime(2999) + 1));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(NgwGetI32(a[0].data.data()), 3000);

  // Text samples go 150 to an export: 200 are counted and read whole, in time order.
  a = Packets(r.c(), Count80(3, "HX", r.HxTime(0), r.HxTime(199)));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(NgwGetI32(a[0].data.data()), 200);
  a = Packets(r.c(), Read81(3, "HX", 0, 0, r.HxTime(0) - 1, r.HxTime(199)));
  e = HistElems(a, 3);
  ASSERT_EQ(e.size(), 200u);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(e[i].time, r.HxTime(i));
    EXPECT_EQ(e[i].text, HistRun::HxText(i));
  }

  // Limit 10 with bounds: the left bound and nine samples, any2 1, no right bound.
  a = Packets(r.c(), Read81(1, "HN", 1, 10, r.HnTime(0) + 5, r.HnTime(500)));
  e = HistElems(a, 1);
  ASSERT_EQ(e.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(e[i].time, r.HnTime(i));
  EXPECT_EQ(a.back().h.any2, 1);
  // Limit without bounds: the start's own sample is not sent.
  a = Packets(r.c(), Read81(1, "HN", 0, 3, r.HnTime(4), r.HnTime(500)));
  e = HistElems(a, 1);
  EXPECT_EQ(Times(e), (std::vector<double>{r.HnTime(5), r.HnTime(6), r.HnTime(7)}));
  EXPECT_EQ(a.back().h.any2, 1);

  // The largest limit a client can give is no limit in effect: every sample comes.
  for (int bounds : {0, 1}) {
    a = Packets(r.c(), Read81(1, "HN", bounds, 2147483647, r.HnTime(10) - 0.5,
                              r.HnTime(14) + 0.5));
    ASSERT_FALSE(a.empty()) << bounds;
    e = HistElems(a, 1);
    EXPECT_EQ(e.size(), bounds ? 7u : 5u) << bounds;
    EXPECT_EQ(a.back().h.any2, 0) << bounds;
  }

  // Bounds over an interval without samples: the samples around it.
  a = Packets(r.c(), Read81(1, "HN", 1, 0, r.HnTime(0) + 1, r.HnTime(0) + 9));
  e = HistElems(a, 1);
  EXPECT_EQ(Times(e), (std::vector<double>{r.HnTime(0), r.HnTime(1)}));
  // ... and of a point without any history: two empty elements.
  a = Packets(r.c(), Read81(1, "HE", 1, 0, r.d1() + 12 * H1, r.d1() + 13 * H1));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].data.size(), 48u);
  e = HistElems(a, 1);
  ASSERT_EQ(e.size(), 2u);
  for (const Elem& x : e) {
    EXPECT_EQ(x.time, -1.0);
    EXPECT_EQ(x.flags, 0);
    EXPECT_EQ(x.value, 0.0);
  }
  // Without bounds nothing at all: a header-only answer.
  a = Packets(r.c(), Read81(1, "HE", 0, 0, r.d1() + 12 * H1, r.d1() + 13 * H1));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].h.ret_code, 0);
  EXPECT_EQ(a[0].h.data_len, 0);
}

// Samples that share one time across the end of an export: the next export, which begins at
// that time, starts with those the client got already. Each sample is counted and sent once,
// forward and backward (where that time is the seam of two windows); those of that time that
// the first export did not hold are sent too.
TEST(NetGateHistory, SamplesSharingATimeAtAnExportsEndAreSentOnce) {
  HistRun r;
  std::vector<double> forward, backward;
  for (int i = 0; i < 3000; ++i) forward.push_back(double(i));
  backward.assign(forward.rbegin(), forward.rend());
  const double s = r.HdTime(0) - 1, e = r.HdTime(2999) + 1;
  std::vector<Answer> a = Packets(r.c(), Count80(1, "HD", s, e));
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(a[0].data.size(), 4u);
  EXPECT_EQ(NgwGetI32(a[0].data.data()), 3000);
  struct ReadCase {
    const char* what;
    double from, to;
    const std::vector<double>& values;
  } reads[] = {
      {"forward", s, e, forward},
      // The first 12-hour window begins at the shared time.
      {"backward", r.HdTime(HistRun::kHdSame) + 43200, s, backward},
  };
  for (const ReadCase& k : reads) {
    std::vector<Elem> got = HistElems(Packets(r.c(), Read81(1, "HD", 0, 0, k.from, k.to)), 1);
    std::vector<double> values;
    for (const Elem& x : got) values.push_back(x.value);
    EXPECT_EQ(values.size(), k.values.size()) << k.what;
    EXPECT_EQ(values, k.values) << k.what;
  }
}

// Limited reads over samples that share one time at an export's end. A read that the limit cuts
// says so (any2 1) and holds the limit's number of elements, whatever the exports in it passed
// over; the client asking on from the last time it got (where it may hold only some of the
// samples of that time) gets every sample that it has not, possibly one again, none lost.
TEST(NetGateHistory, ALimitedReadOverSamplesSharingATimeIsCutAndReadOnWhole) {
  HistRun r;
  const double s = r.HdTime(0) - 1, e = r.HdTime(2999) + 1;
  const int same = HistRun::kHdSame;
  struct LimitCase {
    int bounds, limit;
    int last;    // the last sample of the first answer
    int next;    // the first sample after the left bound of the answer asked on from its end
  } cases[] = {
      // With bounds the first element is the left bound (none before s: the empty element).
      {1, 2000, 1998, 1999},
      {1, same + 4, same + 2, same + 1},
      {0, same + 1, same, same + 1},
      {0, same + 2, same + 1, same + 1},
      {0, 2000, 1999, 2000},
  };
  auto read = [&](const LimitCase& k) {
    std::vector<Answer> a = Packets(r.c(), Read81(1, "HD", k.bounds, k.limit, s, e));
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.back().h.any2, 1);
    std::vector<Elem> first = HistElems(a, 1);
    ASSERT_EQ(first.size(), size_t(k.limit));
    std::vector<double> want;
    if (k.bounds) want.push_back(0.0);   // the empty left bound
    for (int i = 0; i <= k.last; ++i) want.push_back(double(i));
    std::vector<double> values;
    for (const Elem& x : first) values.push_back(x.value);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), double(k.last));
    EXPECT_EQ(values, want);
    // Asking on from the last time got, as long as the answers say they were cut.
    std::vector<Elem> got = first;
    for (int answer = 1; answer < 10 && a.back().h.any2 == 1; ++answer) {
      a = Packets(r.c(), Read81(1, "HD", k.bounds, k.limit, got.back().time, e));
      ASSERT_FALSE(a.empty());
      std::vector<Elem> more = HistElems(a, 1);
      ASSERT_GT(more.size(), size_t(k.bounds)) << answer;
      if (answer == 1) EXPECT_EQ(more[size_t(k.bounds)].value, double(k.next));
      got.insert(got.end(), more.begin(), more.end());
    }
    EXPECT_EQ(a.back().h.any2, 0);
    // Every sample came, each at its time: the empty bounds and those sent again aside.
    std::map<double, double> samples;
    for (const Elem& x : got)
      if (x.time >= 0) samples.emplace(x.value, x.time);
    ASSERT_EQ(samples.size(), 3000u);
    int i = 0;
    for (const auto& [value, time] : samples) {
      EXPECT_EQ(value, double(i)) << i;
      EXPECT_EQ(time, r.HdTime(i)) << i;
      ++i;
    }
  };
  for (const LimitCase& k : cases) {
    SCOPED_TRACE("bounds " + std::to_string(k.bounds) + ", limit " + std::to_string(k.limit));
    read(k);
  }
}

TEST(NetGateHistory, ReadsAcrossDayFilesForwardAndBackward) {
  HistRun r;
  auto hours = [&](std::vector<int> hs) {
    std::vector<double> t;
    for (int h : hs) t.push_back(r.HbTime(h));
    return t;
  };
  auto range = [](int from, int to) {   // from down or up to to, both included
    std::vector<int> v;
    for (int h = from; from <= to ? h <= to : h >= to; h += from <= to ? 1 : -1) v.push_back(h);
    return v;
  };
  struct ReadCase {
    const char* what;
    int bounds;
    double s, e;
    std::vector<int> hours;
  } cases[] = {
      // Forward over midnight with the samples just outside.
      {"forward bounds", 1, r.HbTime(20) + 1800, r.HbTime(30) + 1800, range(20, 31)},
      {"forward", 0, r.HbTime(20), r.HbTime(30), range(21, 30)},
      // Backward over 30 hours in three windows; the seams are on samples.
      {"backward", 0, r.HbTime(42), r.HbTime(12), range(41, 13)},
      {"backward bounds on samples", 1, r.HbTime(42), r.HbTime(12), range(42, 12)},
      {"backward bounds", 1, r.HbTime(42) + 1800, r.HbTime(12) + 1800, range(43, 12)},
      // Backward from an empty day: straight to the last sample of the day before.
      {"backward jump", 0, r.d3() + 12 * H1, r.HbTime(36), range(47, 37)},
  };
  for (const ReadCase& k : cases) {
    std::vector<Answer> a = Packets(r.c(), Read81(1, "HB", k.bounds, 0, k.s, k.e));
    ASSERT_FALSE(a.empty()) << k.what;
    EXPECT_EQ(a.back().h.ret_code, 0) << k.what;
    std::vector<Elem> e = HistElems(a, 1);
    EXPECT_EQ(Times(e), hours(k.hours)) << k.what;
    for (const Elem& x : e) EXPECT_EQ(r.HbTime(int(x.value)), x.time) << k.what;
  }
  // A negative end reads up to now without bounds, even when bounds are asked.
  for (int bounds : {0, 1}) {
    std::vector<Elem> e =
        HistElems(Packets(r.c(), Read81(1, "HB", bounds, 0, r.HbTime(43) + 1800, -1)), 1);
    EXPECT_EQ(Times(e), hours(range(44, 47))) << bounds;
  }
  // Text samples carry their text.
  std::vector<Answer> a = Packets(r.c(), Read81(3, "HT", 0, 0, r.d1() + 11 * H1, r.d1() + 14 * H1));
  ASSERT_EQ(a.size(), 1u);
  std::vector<Elem> e = HistElems(a, 3);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].text, "пуск");
  EXPECT_EQ(e[1].text, "стоп");
  EXPECT_EQ(a[0].data.size(), 2 * HELEM_TEXT + e[0].text.size() + e[1].text.size() + 2);
  // Logical samples carry their state.
  e = HistElems(Packets(r.c(), Read81(2, "HL", 1, 0, r.d1() + 12 * H1 + 60, r.d1() + 12 * H1 + 120)), 2);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].value, 1.0);
  EXPECT_EQ(e[1].value, 0.0);
  EXPECT_EQ(e[1].time, r.d1() + 13 * H1);
  // Multi-state samples carry their state byte.
  e = HistElems(Packets(r.c(), Read81(6, "HM", 0, 0, r.d1() + 11 * H1, r.d1() + 14 * H1)), 6);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].value, 3.0);
  EXPECT_EQ(e[1].value, 5.0);
}

// A read longer than a connection's queue holds, from a client that takes nothing until the
// answer is made: the answer ends within the queue as a read stopped by its limit (any2 1), the
// connection stays, and the client reading on from its last sample gets every sample once,
// forward and backward.
TEST(NetGateHistory, ALongReadEndsWithinTheQueueAndTheClientReadsOn) {
  // 15000 packets of four elements: more than the 4096 queued and what the sockets hold.
  const int kSamples = 60000;
  HistRun r({}, {}, kSamples);
  for (bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "backward");
    TcpClient slow(r.run().port(), 4096);
    ASSERT_TRUE(slow.ok());
    double from = forward ? r.HkTime(0) - 1 : r.HkTime(kSamples - 1) + 1;
    const double to = forward ? r.HkTime(kSamples - 1) + 1 : r.HkTime(0) - 1;
    std::vector<Elem> got;
    int stopped = 0;
    for (int answer = 0; answer < 10; ++answer) {
      ASSERT_TRUE(slow.Send(Read81(3, "HK", 0, 0, from, to)));
      // Nothing is read until NetGate has made the whole answer (or given up on the client): the
      // answer has begun once its first bytes are there, and it is made in one pass, so another
      // client's request is answered after it.
      pollfd p{slow.fd(), POLLIN, 0};
      ASSERT_EQ(::poll(&p, 1, 30000), 1);
      Answer other;
      ASSERT_TRUE(r.c().Send(Pack(52, 1)) && r.c().Read(other, 60000));
      std::vector<Answer> packets;
      for (;;) {
        Answer a;
        ASSERT_TRUE(slow.Read(a, 30000)) << "answer cut after " << packets.size() << " packets";
        packets.push_back(a);
        if (a.h.packet_type != PACK_TYPE_MORE) break;
      }
      EXPECT_EQ(packets.back().h.ret_code, 0);
      std::vector<Elem> e = HistElems(packets, 3);
      ASSERT_FALSE(e.empty());
      got.insert(got.end(), e.begin(), e.end());
      if (packets.back().h.any2 == 0) break;
      ++stopped;
      from = got.back().time;
    }
    EXPECT_GE(stopped, 1);
    ASSERT_EQ(got.size(), size_t(kSamples));
    for (int i = 0; i < kSamples; ++i) {
      const int k = forward ? i : kSamples - 1 - i;
      ASSERT_EQ(got[i].time, r.HkTime(k)) << i;
      ASSERT_EQ(got[i].text, HistRun::HkText(k)) << i;
    }
  }
  EXPECT_TRUE(r.run().LogHas("Err", "Очередь ответов полна"));
}

// A backward read of a point logged every second: every sample once, newest first, in a number
// of exports of the order of the samples over what one export holds.
TEST(NetGateHistory, ABackwardReadOfAPointLoggedEverySecondEnds) {
  HistRun r({}, {}, 0, true);
  const int n = HistRun::kDaySeconds;
  std::vector<Elem> got;
  double from = r.HsTime(n - 1) + 0.5;
  const double to = r.HsTime(0) - 0.5;
  for (int answer = 0; answer < 100 && got.size() < size_t(n); ++answer) {
    std::vector<Answer> a = Packets(r.c(), Read81(1, "HS", 0, 0, from, to));
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.back().h.ret_code, 0);
    std::vector<Elem> e = HistElems(a, 1);
    ASSERT_FALSE(e.empty());
    got.insert(got.end(), e.begin(), e.end());
    if (a.back().h.any2 == 0) break;
    from = got.back().time;
  }
  ASSERT_EQ(got.size(), size_t(n));
  for (int i = 0; i < n; ++i) ASSERT_EQ(got[size_t(i)].time, r.HsTime(n - 1 - i)) << i;
  // Each export is logged once: "n_rec=" when taken, "Повторное чтение" when read again.
  size_t exports = 0;
  for (const char* kind : {"Log", "Err"}) {
    std::string log = r.run().Log(kind);
    for (const std::string& mark : {std::string("n_rec="), Cp("Повторное чтение")})
      for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
        ++exports;
  }
  EXPECT_GT(exports, 0u);
  EXPECT_LE(exports, 200u);
}

TEST(NetGateHistory, ValuesAtTimeStamps) {
  HistRun r;
  double noon = r.d1() + 12 * H1;
  struct AtCase {
    double t;
    int flags;
    double value;
  } numeric[] = {
      {noon, 0, 10.0},                   // on a sample
      {noon + 0.005, 0, 10.0},           // within 0.01 s after it
      {noon + 300, 2, 15.0},             // interpolated
      {noon + 1500, 6, 27.5},            // over the unusable sample at 12:20
      {noon + 1200, 6, 25.0},            // on the unusable sample
      {noon + 2400, 6, 30.0},            // after the last sample: held
      {r.d2() + 12 * H1, 6, 30.0},       // the next day: found in the day file before
      {r.d1() + 6 * H1, 1, 0.0},         // before all history
  };
  std::vector<double> ts;
  for (const AtCase& k : numeric) ts.push_back(k.t);
  for (int type : {1, 0}) {
    std::vector<Answer> a = Packets(r.c(), AtTime86(type, "HV", ts));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].h.msg_type, 86);
    EXPECT_EQ(a[0].h.ret_code, 0);
    EXPECT_EQ(a[0].h.packet_type, PACK_TYPE_LAST);
    EXPECT_EQ(a[0].h.any1, int(ts.size()));
    ASSERT_EQ(a[0].data.size(), ts.size() * VATE_SIZE);
    for (size_t i = 0; i < ts.size(); ++i) {
      const uint8_t* e = a[0].data.data() + i * VATE_SIZE;
      EXPECT_EQ(e[VATE_FLAGS], numeric[i].flags) << i;
      EXPECT_DOUBLE_EQ(NgwGetF64(e + VATE_VALUE), numeric[i].value) << i;
    }
  }
  // A dense day: the sample before a time is found behind 1600 others.
  struct DenseCase {
    double t;
    int flags;
    double value;
  } dense[] = {
      {r.HnTime(1234) + 5, 2, 1234.5},
      {r.HnTime(2999) + H1, 6, 2999.0},
      {r.d1() + H1, 6, 2999.0},
      {1e300, 6, 2999.0},                // beyond any calendar: the newest sample held
  };
  ts.clear();
  for (const DenseCase& k : dense) ts.push_back(k.t);
  std::vector<Answer> hn = Packets(r.c(), AtTime86(1, "HN", ts));
  ASSERT_EQ(hn.size(), 1u);
  ASSERT_EQ(hn[0].data.size(), ts.size() * VATE_SIZE);
  for (size_t i = 0; i < ts.size(); ++i) {
    const uint8_t* e = hn[0].data.data() + i * VATE_SIZE;
    EXPECT_EQ(e[VATE_FLAGS], dense[i].flags) << i;
    EXPECT_DOUBLE_EQ(NgwGetF64(e + VATE_VALUE), dense[i].value) << i;
  }
  // Logical: the state held from the sample before, or the sample's own.
  std::vector<Answer> a =
      Packets(r.c(), AtTime86(2, "HL", {noon + 1800, r.d1() + 13 * H1, r.d1() + 11 * H1}));
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(a[0].data.size(), 3 * VATE_SIZE);
  const uint8_t* d = a[0].data.data();
  EXPECT_EQ(d[0], 2);
  EXPECT_EQ(d[1], 1);
  EXPECT_EQ(d[9], 0);
  EXPECT_EQ(d[10], 0);
  EXPECT_EQ(d[18], 1);
  for (int i = 19; i < 27; ++i) EXPECT_EQ(d[i], 0);
  // Multi-state: the state held.
  a = Packets(r.c(), AtTime86(6, "HM", {noon + 1800}));
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(a[0].data.size(), VATE_SIZE);
  EXPECT_EQ(a[0].data[0], 2);
  EXPECT_EQ(a[0].data[1], 3);
  // Text: the text held, and the empty text before all history.
  a = Packets(r.c(), AtTime86(3, "HT", {noon + 1800, r.d1() + 11 * H1}));
  ASSERT_EQ(a.size(), 1u);
  std::string held = "пуск";
  ASSERT_EQ(a[0].data.size(), VATE_TEXT + held.size() + 1 + VATE_TEXT + 1);
  d = a[0].data.data();
  EXPECT_EQ(d[0], 2);
  EXPECT_EQ(NgwGetU16(d + 1), held.size() + 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 3)), held);
  d += VATE_TEXT + held.size() + 1;
  EXPECT_EQ(d[0], 1);
  EXPECT_EQ(NgwGetU16(d + 1), 1);
  EXPECT_EQ(d[3], 0);
  // Eight long texts: seven fill the first packet, the last one goes alone.
  std::string text = HistRun::HxText(5);
  size_t size = VATE_TEXT + text.size() + 1;
  ASSERT_EQ(TCPPACK_MAX_DATA / size, 7u);
  a = Packets(r.c(), AtTime86(3, "HX", std::vector<double>(8, r.HxTime(5))));
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].h.packet_type, PACK_TYPE_MORE);
  EXPECT_EQ(a[0].h.any1, 7);
  EXPECT_EQ(a[0].data.size(), 7 * size);
  EXPECT_EQ(a[1].h.packet_type, PACK_TYPE_LAST);
  EXPECT_EQ(a[1].h.packet_no, 2);
  EXPECT_EQ(a[1].h.any1, 1);
  ASSERT_EQ(a[1].data.size(), size);
  EXPECT_EQ(a[1].data[0], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a[1].data.data() + VATE_TEXT)), text);
}

// A long run of unusable samples around the time stamps is passed over in one search, not a
// search per sample: the answer comes at once, and other clients are served meanwhile.
TEST(NetGateHistory, ValuesAtTimeStampsPassOverALongUnusableRun) {
  const int run = 40000;
  HistRun r({}, {}, 0, false, run);
  const double left = r.d1() + 12 * H1, right = r.d3() + 12 * H1;
  const double before = r.d1() + 13 * H1;   // the run lies between it and the next sample
  const double after = r.d2() + run + 100;  // the run lies between it and the sample before
  auto lin = [&](double t) { return 10.0 + 20.0 * (t - left) / (right - left); };
  TcpClient other(r.run().port());
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(r.c().Send(AtTime86(1, "HU", {before, after})));
  std::vector<Answer> b = Packets(other, Count80(1, "HB", r.d1(), r.d1() + 24 * H1));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(NgwGetI32(b[0].data.data()), 25);
  Answer a;
  ASSERT_TRUE(r.c().Read(a, 30000));
  EXPECT_EQ(a.h.ret_code, 0);
  ASSERT_EQ(a.data.size(), 2 * VATE_SIZE);
  const uint8_t* e = a.data.data();
  EXPECT_EQ(e[VATE_FLAGS], VAT_HELD | VAT_PASSED);
  EXPECT_NEAR(NgwGetF64(e + VATE_VALUE), lin(before), 1e-9);
  e += VATE_SIZE;
  EXPECT_EQ(e[VATE_FLAGS], VAT_HELD | VAT_PASSED);
  EXPECT_NEAR(NgwGetF64(e + VATE_VALUE), lin(after), 1e-9);
}

// Clients send any f64 as a time: one beyond the calendar is a day of its own, after (or
// before) every day file, so the searches around it do not walk the whole history.
TEST(NetGateHistory, TimesBeyondTheCalendar) {
  double day = DayStart(3);
  EXPECT_EQ(timeBegDay(day + 5 * H1), day);
  for (double t : {1e300, -1e300, 1e16, HUGE_VAL, -HUGE_VAL}) EXPECT_EQ(timeBegDay(t), t) << t;
  EXPECT_TRUE(std::isnan(timeBegDay(std::nan(""))));
  char text[40];
  for (double t : {1e300, -1e300, std::nan("")}) EXPECT_LT(std::strlen(timeInString(text, t)), 40u);
}

// A historian reader that fails every read: values at time stamps are an error answer (-5) at
// once, as a history read is, not "no sample" stamp after stamp.
TEST(NetGateHistory, AFailingReaderIsAnErrorAnswer) {
  HistRun r({"DOVREL_TEST_REFUSE_REQUESTS=60"});
  double noon = r.d1() + 12 * H1;
  for (const std::vector<uint8_t>& req :
       {AtTime86(1, "HV", {noon, noon + 300, noon + 600}),
        Read81(1, "HV", 1, 0, noon, noon + 600)}) {
    std::vector<Answer> a = Packets(r.c(), req);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].h.ret_code, NGW_RC_READ_FAILED) << a[0].h.msg_type;
    EXPECT_EQ(a[0].h.data_len, 0) << a[0].h.msg_type;
    EXPECT_EQ(a[0].h.packet_type, PACK_TYPE_LAST) << a[0].h.msg_type;
  }
}

// A historian reader that answers a history read's first export and fails the search of a bound
// or of the next sample behind an empty window: the answer is the error (-5), not an empty
// bound passed for a sample, nor what was read passed as the whole.
TEST(NetGateHistory, AFailingBoundSearchIsAnErrorAnswer) {
  struct Case {
    const char* what;
    int bounds;
    double s, e;  // hours after the first day's midnight
  } cases[] = {
      {"forward, its left bound", 1, 20.5, 30.5},
      {"backward, its right bound", 1, 42.5, 12.5},
      {"backward from an empty window", 0, 60, 36},
  };
  for (const Case& k : cases) {
    HistRun r({"DOVREL_TEST_REFUSE_REQUESTS=60", "DOVREL_TEST_REFUSE_FROM=2"});
    std::vector<Answer> a =
        Packets(r.c(), Read81(1, "HB", k.bounds, 0, r.d1() + k.s * H1, r.d1() + k.e * H1));
    // The search fails before any element is sent: the error alone answers.
    EXPECT_EQ(a.size(), 1u) << k.what;
    ASSERT_FALSE(a.empty()) << k.what;
    EXPECT_EQ(a.back().h.ret_code, NGW_RC_READ_FAILED) << k.what;
    EXPECT_EQ(a.back().h.data_len, 0) << k.what;
    EXPECT_EQ(a.back().h.packet_type, PACK_TYPE_LAST) << k.what;
  }
}

// The list of day files refused, or a history directory that cannot be listed: a search that
// needs the earlier days is an error answer (-5), not "no sample before" as if the plant had no
// history.
TEST(NetGateHistory, AFailedDayFileListIsAnErrorAnswer) {
  for (bool refused : {true, false}) {
    HistRun r(refused ? std::vector<std::string>{"DOVREL_TEST_REFUSE_REQUESTS=67"}
                      : std::vector<std::string>{});
    if (!refused) {
      // Listing fails even for root where a directory is expected and a file stands.
      const std::string history = r.run().tree().conf() + "/History";
      ASSERT_EQ(::rename(history.c_str(), (history + ".moved").c_str()), 0);
      ASSERT_TRUE(WriteFile(history, "not a directory"));
    }
    const double next = r.d2() + 12 * H1;  // HV's samples all lie in the day before
    for (const std::vector<uint8_t>& req :
         {AtTime86(1, "HV", {next}), Read81(1, "HV", 1, 0, next, next + H1)}) {
      std::vector<Answer> a = Packets(r.c(), req);
      ASSERT_EQ(a.size(), 1u);
      EXPECT_EQ(a[0].h.ret_code, NGW_RC_READ_FAILED) << refused << " " << a[0].h.msg_type;
      EXPECT_EQ(a[0].h.data_len, 0) << refused << " " << a[0].h.msg_type;
      EXPECT_EQ(a[0].h.packet_type, PACK_TYPE_LAST) << refused << " " << a[0].h.msg_type;
    }
  }
}

TEST(NetGateHistory, RefusesBadRequestsAndPointsWithoutHistory) {
  HistRun r;
  double s = r.d1(), e = r.d1() + 24 * H1;
  std::vector<uint8_t> bad_len = Read81(1, "HB", 0, 0, s, e);
  bad_len.push_back(0);                             // one byte more than the names
  NgwPutI16(bad_len.data() + TCPPACK_OFF_DATA_LEN, int16_t(bad_len.size() - TCPPACK_HEADER));
  std::vector<uint8_t> no_nul = Read81(1, "HB", 0, 0, s, e);
  no_nul.back() = 'X';                              // point name not ended
  // No group name at all: G 0 and the point right behind the fixed fields.
  std::vector<uint8_t> g0(24, 0);
  NgwPutF64(g0.data() + 8, s);
  NgwPutF64(g0.data() + 16, e);
  for (char ch : std::string("HB")) g0.push_back(uint8_t(ch));
  g0.push_back(0);
  g0 = Pack(81, 12, 1, 0, 3, g0);
  // A group name too long (G 200, check 3) with data_len adding up: the point name behind it
  // lies inside the data and is judged there (check 6 only when it is not ended).
  std::string long_group(199, 'G');
  std::vector<uint8_t> long_no_nul = Count80(1, "HB", s, e, long_group);
  long_no_nul.back() = 'X';
  struct BadCase {
    const char* what;
    std::vector<uint8_t> request;
    int ret, any1;
  } cases[] = {
      {"80 start after end", Count80(1, "HB", e, s), -4, 7},
      {"80 type 5", Count80(5, "HB", s, e), -4, 2},
      {"80 G 200", Count80(1, "HB", s, e, long_group), -4, 3},
      {"80 G 200, point not ended", long_no_nul, -4, 6},
      {"80 not historised", Count80(1, "NH", s, e), -3, 0},
      {"80 no such point", Count80(1, "NOPE", s, e), -2, 0},
      {"81 data_len", bad_len, -4, 1},
      {"81 name not ended", no_nul, -4, 6},
      {"81 G 0", g0, -4, 4},
      {"81 type 4", Read81(4, "HB", 0, 0, s, e), -4, 2},
      {"81 not historised", Read81(1, "NH", 0, 0, s, e), -3, 0},
      {"81 no such point", Read81(1, "NOPE", 0, 0, s, e), -2, 0},
      {"81 no such group", Read81(1, "HB", 0, 0, s, e, "NOGROUP"), -2, 0},
      // A start that is no number fails in the historian's export: -5 with its error.
      {"81 start NaN", Read81(1, "HB", 0, 0, std::nan(""), e), -5, 28154},
      {"86 no stamps", AtTime86(1, "HV", {}), -4, 7},
      {"86 not historised", AtTime86(1, "NH", {s}), -3, 0},
      {"86 type 5", AtTime86(5, "HV", {s}), -4, 2},
      {"86 G 200", AtTime86(1, "HV", {s}, long_group), -4, 3},
  };
  for (const BadCase& k : cases) {
    std::vector<Answer> a = Packets(r.c(), k.request);
    ASSERT_EQ(a.size(), 1u) << k.what;
    EXPECT_EQ(a[0].h.ret_code, k.ret) << k.what;
    EXPECT_EQ(a[0].h.any1, k.any1) << k.what;
    EXPECT_EQ(a[0].h.data_len, 0) << k.what;
    EXPECT_EQ(a[0].h.packet_type, PACK_TYPE_LAST) << k.what;
  }
  EXPECT_TRUE(r.run().LogHas("Log", "HIST_READ(81). Ответ: Для точки не задан 'Сбор истории'"));
  // The connection still serves.
  std::vector<Answer> a = Packets(r.c(), Count80(1, "HB", s, e));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(NgwGetI32(a[0].data.data()), 25);
  // Without the server: -1 for every history request.
  r.StopServer();
  for (const std::vector<uint8_t>& req :
       {Count80(1, "HB", s, e), Read81(1, "HB", 0, 0, s, e), AtTime86(1, "HV", {s})}) {
    a = Packets(r.c(), req);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].h.ret_code, -1) << a[0].h.msg_type;
    EXPECT_EQ(a[0].h.data_len, 0) << a[0].h.msg_type;
  }
}

}  // namespace
