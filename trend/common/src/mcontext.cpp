// Off-screen drawing of the trend viewer, the zoom letters and snapshots.
#include "trend/common/mcontext.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/gui/widgets.h"
#include "toolkit/qvmsg.h"
#include "trend/common/avg.h"
#include "trend/common/trenddefaults.h"
#include "trend/common/trendsave.h"
#include "trend/engine/trend.h"
#include "trend/engine/trendretrieve.h"

namespace {

// Off-screen drawing is on from the start; McStart and stop() do nothing while this is 0 or no
// context exists.
uint8_t mode = 1;
PmMemoryContext_t* mc = nullptr;
PhImage_t mc_image{};
// Corners are inclusive: a widget 640 wide gives lr.x 639.
PhRect_t mcExtent{};
// Depth of nested sequences: the memory context is started on the step from 0 to 1 and stopped on
// the step back to 0.
int mcStarted = 0;
PhRid_t GDrawingRid = 0;

}  // namespace

char Zoom[4];
char SnapFullName[256] = "/tmp/Tr[0]";

void SetMcMode(int on) { mode = on ? 1 : 0; }
int GetMcMode() { return mode; }
const PhImage_t* McImage() { return mc ? &mc_image : nullptr; }

// Besides preparing the context this opens a sequence, so the caller owes a matching McStop or
// McClose. A context that already exists is kept, and only the extent and region are taken anew.
void McInit(PtWidget* widget) {
  if (!mode || !widget) return;
  // The picture covers the widget; the region's coordinates start at its corner.
  PhArea_t area{};
  PtWidgetArea(widget, &area);
  mcExtent = PhRect_t{{0, 0}, {static_cast<short>(area.size.w - 1), static_cast<short>(area.size.h - 1)}};
  GDrawingRid = PtWidgetRid(widget);
  if (mc) {
    McStart();
    return;
  }
  // One pixel more than the widget each way: for a width of 640, 639 - 0 + 2 = 641.
  const short w = static_cast<short>(mcExtent.lr.x - mcExtent.ul.x + 2);
  const short h = static_cast<short>(mcExtent.lr.y - mcExtent.ul.y + 2);
  PhReleaseImage(&mc_image);
  mc_image = PhImage_t{};
  mc_image.type = Pg_IMAGE_DIRECT_888;
  const PhDim_t dim{static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
  const PhPoint_t origin{0, 0};
  mc = PmMemCreateMC(&mc_image, &dim, &origin);
  if (mc) McStart();
}

void McStart() {
  if (!mode || !mc) return;
  if (++mcStarted == 1) PmMemStart(mc);
}

namespace {

// Ends a sequence; the outermost end flushes the picture, and blits it with blit.
void stop(bool blit) {
  // An end without a start is ignored, so the depth never falls below 0.
  if (!mode || !mc || mcStarted <= 0) return;
  if (--mcStarted > 0) return;
  // The flush brings the drawing into mc_image, which McDrawGob reads, so it has to come before
  // the blit.
  PmMemFlush(mc, &mc_image);
  PmMemStop(mc);
  if (blit) McDrawGob(&mcExtent);
}

}  // namespace

void McStop() { stop(true); }
void McClose() { stop(false); }

void McDestroy() {
  if (mc) {
    // A sequence still open is stopped before its context is released; the depth is then reset
    // below.
    if (mcStarted > 0) PmMemStop(mc);
    PmMemReleaseMC(mc);
    mc = nullptr;
  }
  PhReleaseImage(&mc_image);
  mc_image = PhImage_t{};
  mcStarted = 0;
}

void McDrawGob(const PhRect_t* rect) {
  if (!rect || !mc_image.image) return;
  if (rect->lr.x <= 0 || rect->lr.y <= 0) return;
  PhPoint_t at = rect->ul;
  PhDim_t size{static_cast<unsigned short>(rect->lr.x - rect->ul.x + 1),
               static_cast<unsigned short>(rect->lr.y - rect->ul.y + 1)};
  // A left edge outside the region is cut off: ul.x -4 with lr.x 99 becomes 100 pixels from 0.
  if (at.x < 0) {
    at.x = 0;
    size.w = static_cast<unsigned short>(rect->lr.x + 1);
  }
  if (at.y < 0) at.y = 0;
  size.w = static_cast<unsigned short>(std::min<int>(size.w, mc_image.size.w - at.x));
  size.h = static_cast<unsigned short>(std::min<int>(size.h, mc_image.size.h - at.y));
  // The drawing region is switched only for the blit; the previous one is put back at the end.
  const PhRid_t previous = PgSetRegion(GDrawingRid);
  const PhPoint_t zero{0, 0};
  PgSetTranslation(&zero, 0);
  // Three bytes per pixel, bpl bytes per row: at (10, 5) with a bpl of 1924 the source starts at
  // byte 5 * 1924 + 30 = 9650.
  const uint8_t* source = mc_image.image + at.y * mc_image.bpl + 3 * at.x;
  if (PgDrawImageCx(PgDefaultContext(), source, mc_image.type, &at, &size, mc_image.bpl, 0) != 0)
    printf("PgDrawImage--> Error!\n");
  PgFlush();
  PgSetRegion(previous);
}

int set_zoom(int graph, int zoom) {
  if (graph < 0 || graph > 3) return graph;
  if (zoom)
    Zoom[graph] = Zoom[graph] ? static_cast<char>(Zoom[graph] + 1) : 'a';
  else
    Zoom[graph] = 0;
  return graph;
}

int NSaveTrend(int graph) {
  if (graph < 0 || graph > 3) graph = 0;
  double when;
  if (OnlineOperation) {
    when = trend_now();
  } else {
    // Flushed here so that the file also holds what was drawn since the last sequence ended.
    if (mode && mc) PmMemFlush(mc, &mc_image);
    when = _HTimeStamp;
  }
  // With off-screen drawing off the window is drawn straight on: a context made before the
  // switch holds the picture of then, not the one shown.
  if (!mode || !mc || !mc_image.image) {
    printf("NSaveTrend(): no picture to save\n");
    QvSetErrMsg(25002, SnapFullName);
    return -1;
  }
  const time_t t = static_cast<time_t>(when);
  struct tm tm {};
  localtime_r(&t, &tm);
  // tm_year counts from 1900, so 2024 is 124 and prints as 24: 5 March 2024, 14:07:09, zoom letter
  // a gives 240305_140709Za.bmp.
  char name[48];
  if (Zoom[graph])
    snprintf(name, sizeof name, "%d%02d%02d_%02d%02d%02dZ%c.bmp", tm.tm_year - 100, tm.tm_mon + 1,
             tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, Zoom[graph]);
  else
    snprintf(name, sizeof name, "%d%02d%02d_%02d%02d%02d.bmp", tm.tm_year - 100, tm.tm_mon + 1,
             tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  char* bracket = strrchr(SnapFullName, ']');
  // The name is appended to the global stem in place; this length is where it is cut off again
  // after the write, whether or not that succeeded.
  const size_t stem = strlen(SnapFullName);
  if (!bracket || bracket == SnapFullName || stem + strlen(name) > 255) {
    printf("NSaveTrend(): %s%s: no room for the snapshot's name\n", SnapFullName, name);
    QvSetErrMsg(25002, (std::string(SnapFullName) + name).c_str());
    return -1;
  }
  // Replaces the one character before the bracket: for graph 2, /tmp/Tr[0] becomes /tmp/Tr[2], and
  // the digit stays after the return.
  bracket[-1] = static_cast<char>('0' + graph);
  strcat(SnapFullName, name);
  const int rc = PxWriteImage(SnapFullName, &mc_image, nullptr, Pi_FORMAT_BMP, 0);
  if (rc != 0) {
    // Saved first, because printf may change errno.
    const int e = errno;
    printf("NSaveTrend(): %s: cannot be written\n", SnapFullName);
    QvSetErrMsg(25002, (std::string(SnapFullName) + ": " + strerror(e ? e : EIO)).c_str());
  }
  SnapFullName[stem] = '\0';
  return rc == 0 ? 0 : -1;
}

void install_trend_program_hooks() {
  trend_hooks.calc_avg = calc_avg;
  trend_hooks.McStart = McStart;
  trend_hooks.McStop = McStop;
  trend_hooks.set_zoom = set_zoom;
  trend_hooks.send_fld_data_to_db_server = send_fld_data_to_db_server;
  trend_hooks.user_may_change = trend_user_may_change;
}
