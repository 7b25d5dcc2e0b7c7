// AlarmBoard's poll at full size: a queue reply of 141 alarm records merged into a list already
// holding 1000 alarms, then all 1000 lines made again and handed to the list widget (the
// queue's read itself is the messaging round trip that ipc_roundtrip measures). The list is
// AlarmBoard's: its dark fill and its dark selection bar, a line selected; the alarms have the
// colours of a plant, each colour acknowledged and not, so that lines are coloured on the list
// and filled. A draw of the whole list (the selected line's text made to read on the bar) is
// timed apart.
// Target: under 16 ms a poll (median). Exits 1 when it is missed.
//
//   alarmboard_bench [polls]   (default 51)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "admin/AlarmBoard/alarmboard.h"
#include "client/DatabaseMsgHeader.h"
#include "suite/dvllist.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBatch = 141;
// A plant's alarm colours: normal, alarm, warning, a state's grey, an operator value's blue.
constexpr uint32_t kColours[] = {0x00FF00, 0xFF0000, 0xFFFF00, 0x808080, 0x0000FF, 0xFFFFFF};

AlarmEventRecord Alarm(int index, double time) {
  AlarmEventRecord r{};
  r.kind = AlarmKind::RecordAlarm;
  r.index = uint16_t(index);
  r.recordType = 1;
  r.timeStamp = time;
  r.value = 123.4;
  // Every colour both ways: acknowledged in one round of the colours, not in the next.
  constexpr int kCount = int(sizeof kColours / sizeof kColours[0]);
  r.flags = AlarmBit::Active | ((index / kCount) % 2 ? AlarmBit::Unacknowledged : 0u) | 0x01000000;
  r.colour = kColours[index % kCount];
  r.level = 2;
  std::snprintf(r.body.alarm.group, sizeof r.body.alarm.group, "BOILER%d", index % 7);
  std::snprintf(r.body.alarm.record, sizeof r.body.alarm.record, "TAG_%d", index);
  std::snprintf(r.body.alarm.units, sizeof r.body.alarm.units, "degC");
  r.body.alarm.detail.numeric.limit = 120;
  r.body.alarm.detail.numeric.precision = 1;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  int polls = argc > 1 ? std::atoi(argv[1]) : 51;
  PtInit("alarmboard_bench");
  DefaultAlmEvCfg(&GstAlmFormat);
  GstAlEvFormat = GstAlmFormat;  // the line formatter's copy
  PtCreateDvlListClass();
  PtWidget_t* window = PtCreateWidget(PtWindow, nullptr, 0, nullptr);
  PhDim_t dim{1280, 400};
  PtSetResource(window, Pt_ARG_DIM, &dim, 0);
  AlmListWidget_g = PtCreateWidget(PtDvlList, window, 0, nullptr);
  PtSetResource(AlmListWidget_g, Pt_ARG_DIM, &dim, 0);
  PtSetResource(AlmListWidget_g, Pt_ARG_LIST_FONT, "cour10", 0);
  PtSetResource(AlmListWidget_g, Pt_ARG_FILL_COLOR, 0x202020, 0);  // as in AlarmBoard's picture
  DvlReadableSelection(AlmListWidget_g);                           // as AlarmBoard's set-up
  PtRealizeWidget(window);
  double time = 1.7e9;
  for (int i = 1; i <= kAlarmListCapacity; ++i) {
    AlarmEventRecord r = Alarm(i, time += 1);
    UpdateAlarmList("DEMO", &r, &GstAlmList, kAlarmListCapacity);
  }
  std::vector<uint8_t> reply(20 + kBatch * kAlarmEventRecordSize);
  std::vector<double> ms, draws;
  int next = kAlarmListCapacity + 1;
  for (int p = 0; p < polls; ++p) {
    DbPutU16(reply.data(), DBMSG_OFF_HEADER_SIZE, 20);
    DbPutU16(reply.data(), DBMSG_OFF_DATA_LENGTH, uint16_t(kBatch * kAlarmEventRecordSize));
    DbPutI16(reply.data(), 18, kBatch);
    for (int i = 0; i < kBatch; ++i) {
      AlarmEventRecord r = Alarm(next++, time += 1);
      EncodeAlarmEvent(r, reply.data() + 20 + i * kAlarmEventRecordSize);
    }
    auto start = Clock::now();
    ProcessList("DEMO", reply.data());
    DisplayQueue();
    SetAlarmIndication();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    PtTestWait(1);
    PtTestClickAt(AlmListWidget_g, 40, 30, Ph_BUTTON_SELECT, 1);  // a line selected
    start = Clock::now();
    PtTestPixel(AlmListWidget_g, 1, 1);  // the list drawn whole
    draws.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::sort(draws.begin(), draws.end());
  double median = ms[ms.size() / 2];
  std::printf("poll of %d records into %u alarms, %d lines: median %.2f ms, max %.2f ms\n",
              kBatch, GstAlmList.count, DisplayedAlarmsCount_g, median, ms.back());
  std::printf("list drawn (line %ld selected): median %.2f ms, max %.2f ms\n",
              PtGetLong(AlmListWidget_g, Dvl_ARG_LIST_CURRENT), draws[draws.size() / 2], draws.back());
  return median < 16.0 ? 0 : 1;
}
