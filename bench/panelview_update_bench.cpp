// PanelView's update period on a mimic of 1,000 number texts, each linked to its own numeric
// record of a 1,000-record plant, against the server: one period after 500 of the records
// changed (the changes read, the links applied, the changed texts drawn), measured once the
// viewer has run for three seconds. Then the same on a mimic of 1,000 rectangles whose fill
// colour each record's value chooses (a range table): a period that changes only colours,
// whose areas are cleared and drawn as any other's. The viewer runs in this process; its own
// timer is kept out of the measured periods.
// Target: a period within 20 ms (median), for each mimic. Exits 1 when missed.
//
//   panelview_update_bench [periods]   (default 21)
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/RecordHeader.h"
#include "client/records.h"
#include "mimic/objects/dynamix.h"
#include "mimic/objects/extent.h"
#include "mimic/objects/gobfile.h"
#include "mimic/viewer/panelview.h"
#include "platform/gui/events.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"
#include "bench/bench_server.h"
#include "bench/bench_timing.h"

namespace {

constexpr int kGroups = 10;
constexpr int kPerGroup = 100;
constexpr int kChanged = 500;
using bench::Clock;
using bench::Median;
using bench::Ms;

struct Ended {
  int status;
};
void ThrowEnd(int status) { throw Ended{status}; }

// Puts the object into the drawing as object id, linked to the value of record P<r> of group
// G<g> by one entry of the dynamic type (with the entry's values, when given).
void LinkToValue(MimicDrawing* drawing, DynLinkNode** links, Gob* gob, uint32_t id, int g, int r,
                 uint16_t dyn_type, const void* values = nullptr, int32_t size = 0,
                 int32_t count = 0) {
  gob->id = id;
  SetGobExtent(gob);
  AddGobToDrawing(gob, drawing);

  DynRec* rec = AllocDynRec();
  rec->h.type = DYN_DB_LINK;
  rec->h.length = kDynDbLinkSize - kDynRecHeaderSize;
  DynDbLink* link = DynDbLinkOf(rec);
  std::snprintf(link->server, sizeof link->server, "%s", DemoServer::kName);
  std::snprintf(link->group, sizeof link->group, "G%d", g);
  std::snprintf(link->record, sizeof link->record, "P%d", r);
  link->record_type = RecType::Numeric;
  DynField* e = AllocDynField();
  e->e.field = 0x7FFF;
  e->e.kind = 'D';
  e->e.offset = static_cast<int16_t>(RecHead::Value);
  e->e.size = 8;
  e->e.dyn_type = dyn_type;
  if (values != nullptr) SetDynFieldValues(e, values, size, count);
  AddDynField(rec, e);
  AddDynRec(links, gob->id, gob, rec->h.type, rec);
  FreeDynRecList(rec);
}

// A number text at (x, y) linked to the value of record P<r> of group G<g>.
void AddLinkedText(MimicDrawing* drawing, DynLinkNode** links, uint32_t id, int x, int y, int g,
                   int r) {
  const char* text = "f0000.00";
  const char* font = "helv10";
  Gob* gob = AllocGob(GT_Text);
  GobTextData* data = GobText(gob);
  data->pos = PhPoint_t{static_cast<short>(x), static_cast<short>(y)};
  data->text_flags = TEXT_LEFT | TEXT_TOP;
  data->colour = 0x000000, data->fill = 0xFFFFFF;
  const size_t n = std::strlen(text);
  data->text_length = static_cast<uint16_t>(n);
  gob->text = static_cast<char*>(std::calloc(2 * n + 2, 1));
  std::memcpy(gob->text, text, n);
  std::memcpy(gob->text + n + 1, text, n);
  data->font_length = static_cast<uint16_t>(std::strlen(font) + 1);
  gob->font = strdup(font);
  LinkToValue(drawing, links, gob, id, g, r, 15);  // the value as a number text
}

// A rectangle at (x, y) filled red for the value 2 and green for 3 of record P<r> of group G<g>.
void AddColouredRect(MimicDrawing* drawing, DynLinkNode** links, uint32_t id, int x, int y,
                     int g, int r) {
  Gob* gob = AllocGob(GT_Rect);
  GobBoxData* box = GobBox(gob);
  box->x1 = static_cast<int16_t>(x), box->y1 = static_cast<int16_t>(y);
  box->x2 = static_cast<int16_t>(x + 70), box->y2 = static_cast<int16_t>(y + 15);
  box->shape.width = 1;
  box->shape.colour = 0x000000, box->shape.fill = 0xC0C0C0;
  // The fill colour from a range table of plain colours.
  uint8_t table[2][40] = {};
  const double limits[2] = {2, 3};
  const int32_t flags = 1, colours[2] = {0xC00000, 0x00C000};
  for (int i = 0; i < 2; ++i) {
    std::memcpy(table[i], &limits[i], 8);
    std::memcpy(table[i] + 8, &flags, 4);
    std::memcpy(table[i] + 12, &colours[i], 4);
  }
  LinkToValue(drawing, links, gob, id, g, r, 100, table, 40, 2);
}

using AddLinked = void (*)(MimicDrawing*, DynLinkNode**, uint32_t, int, int, int, int);

// Writes a mimic of one linked object for each record, in 20 columns; the viewer's own period
// a minute, out of the way.
bool SaveMimic(const char* name, AddLinked add) {
  MimicDrawing drawing{};
  drawing.header.width = 1600;
  drawing.header.height = 1000;
  drawing.header.background = 0xFFFFFF;
  DynLinkNode* links = nullptr;
  uint32_t id = 0;
  for (int g = 0; g < kGroups; ++g)
    for (int r = 0; r < kPerGroup; ++r, ++id)
      add(&drawing, &links, id + 1, 10 + int(id % 20) * 78, 10 + int(id / 20) * 19, g, r);
  MimicRec rec{};
  std::snprintf(rec.name, sizeof rec.name, "%s", name);
  std::memset(rec.nodeBits, 0xFF, sizeof rec.nodeBits);
  rec.updatePeriod = 60000;
  const bool saved = SaveDrawing(&drawing, DovrelPictPath(), name) == 1 &&
                     UpdateMimicIndexFile(&rec) == 1 &&
                     WriteDynamixFile(links, DovrelPictPath(), name) == 1;
  FreeDynamix(&links);
  ClearList(&drawing.head, &drawing.tail);
  if (!saved) std::fprintf(stderr, "the mimic %s is not written\n", name);
  return saved;
}

// The median period over the given count, each after kChanged records got the value that
// value(t) gives; the first periods (every object drawn) and three seconds of the viewer's
// run come before.
template <class Value>
double MeasurePeriods(const std::vector<int>& indexes, int periods, Value value) {
  PtTestWait(50);
  UpdateList();
  PtTestWait(3000);
  UpdateList();
  std::vector<double> periodMs;
  for (int t = 0; t < periods; ++t) {
    for (int k = 0; k < kChanged; ++k)
      WriteRawNumeric(DemoServer::kName, indexes[(t * kChanged + k) % indexes.size()], value(t));
    PtTestWait(20);
    auto t0 = Clock::now();
    McStart();
    UpdateList();
    McStop(nullptr);
    periodMs.push_back(Ms(t0, Clock::now()));
  }
  return Median(periodMs);
}

}  // namespace

int main(int argc, char** argv) {
  int periods = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  dovrel::test::RunDir run;
  dovrel::test::TempDir tree;
  if (PtInit("PanelView") != 0) return 2;
  DemoServer server;
  if (!bench::StartNumericPlant(server, tree, kGroups, kPerGroup)) return 2;
  const std::string conf = tree.path() + "/conf";
  for (const char* d : {"Pictures", "Symbols", "Dialogs", "Trends"})
    mkdir((conf + "/" + d).c_str(), 0777);
  DovrelPathsReset();

  if (!SaveMimic("Bench", AddLinkedText) || !SaveMimic("BenchColours", AddColouredRect))
    return 2;
  PvExitProc = ThrowEnd;
  std::vector<std::string> args = {"PanelView", "-f", "Bench"};
  std::vector<char*> argvs;
  for (std::string& a : args) argvs.push_back(a.data());
  argvs.push_back(nullptr);
  try {
    PanelViewStart(static_cast<int>(args.size()), argvs.data());
  } catch (const Ended& e) {
    std::fprintf(stderr, "PanelView ended (%d)\n", e.status);
    return 2;
  }
  std::vector<int> indexes;
  for (int g = 0; g < kGroups; ++g)
    for (int r = 0; r < kPerGroup; ++r) {
      std::string group = "G" + std::to_string(g), record = "P" + std::to_string(r);
      indexes.push_back(int(CSGetIndex(DemoServer::kName, group.c_str(), 1, record.c_str()) & 0xFFFF));
    }
  const double period = MeasurePeriods(indexes, periods, [](int t) { return 2.0 + t; });
  LoadNewMimic("BenchColours");
  const double colours =
      MeasurePeriods(indexes, periods, [](int t) { return 2.0 + (t / 2) % 2; });
  std::printf("linked texts %zu\n", indexes.size());
  std::printf("update period, %d changed:  %8.3f ms\n", kChanged, period);
  std::printf("colour-only period, %d changed:  %8.3f ms\n", kChanged, colours);
  bool ok = true;
  if (period >= 20) ok = false, std::printf("MISSED: a period takes 20 ms or more\n");
  if (colours >= 20) ok = false, std::printf("MISSED: a colour-only period takes 20 ms or more\n");
  return ok ? 0 : 1;
}
