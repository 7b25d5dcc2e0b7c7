// The server's once-a-second check of its control queues with a full queue of controls that
// wait for their feedback: 1,000 numeric and logical controls handed out, none reached and none
// due, so that every tick looks each one up and compares its value. Time per check, per entry.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "client/DatabaseMsgHeader.h"
#include "client/RequestType.h"
#include "client/RecordHeader.h"
#include "client/controls.h"
#include "server/Zarn/controls.h"
#include "server/Zarn/model.h"

namespace {

uint32_t g_now = 1000;
uint32_t Clock() { return g_now; }

void CheckFeedbackWaiting(benchmark::State& state) {
  const int count = int(state.range(0));
  InitDatabase("B1");
  AddRecTypeDef("Numeric", 1, 480, 14);
  AddRecTypeDef("Logical", 2, 512, 14);
  DbGroup* g = AddGroup("PLANT");
  SetControlClock(Clock);
  uint8_t attach[64] = {};
  DbPutU16(attach, CTRL_OFF_IOS_ID, 1);
  DbPutU16(attach, CTRL_OFF_EXTRA, uint16_t(count));
  AddIOServer(attach, CtrlSender{1, 0});
  DbItem* items[3] = {nullptr, AddItem(g, 1, GetGlobRecordSize(1)),
                      AddItem(g, 2, GetGlobRecordSize(2))};
  std::vector<uint8_t> m(400, 0);
  for (int i = 0; i < count; ++i) {
    uint8_t type = uint8_t(1 + i % 2);
    std::vector<uint8_t> data(size_t(GetGlobRecordSize(type)), 0);
    RecordData d(data.data(), data.size());
    d.Put<uint16_t>(CommonRec::IoServerId, 1);
    d.Put<int16_t>(ControlRec::Link, ControlRec::LinkFeedback);
    d.Put<uint16_t>(ControlRec::TimeOut, 60000);
    char name[16];
    std::snprintf(name, sizeof name, "P%d", i);
    DbRecord* rec = AddRecord(items[type], name, 0, g->number, data.data(), data.size());
    uint8_t value[8] = {};
    double command = 100.0;
    if (type == 1)
      std::memcpy(value, &command, 8);
    else
      value[0] = 1;
    EncodeControlRequest(m.data(), REQ_CTRL_EXEC, type, rec->index, 0, value);
    DbPutU16(m.data() + CTRL_HEADER_SIZE, RecHead::Type, type);
    WriteCtrlQueue(m.data(), -1, m.size());
    DbPutU16(m.data(), CTRL_OFF_IOS_ID, 1);
    ReadCtrlQueue(m.data(), CtrlSender{1, 0});
  }
  for (auto _ : state) CheckForTimeOuts();
  if (GstCtrlList->count != count) state.SkipWithError("controls finished early");
  state.SetItemsProcessed(state.iterations() * count);
  ResetControlQueues();
  FreeDatabase();
}
BENCHMARK(CheckFeedbackWaiting)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
