// SymbolMaker: draws the demo symbol library with the GUI layer (the sources carry no image
// files): one directory per symbol group below the given root, one BMP or PNG file per symbol.
// White (0xFFFFFF) is the key colour of every symbol: the pixels a symbol leaves out.
//   SymbolMaker <root directory>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "platform/gui/draw.h"
#include "platform/gui/image.h"

namespace {

constexpr PgColor_t kKey = Pg_WHITE;
constexpr PgColor_t kOutline = PgRGB(32, 32, 32);
constexpr PgColor_t kShine = PgRGB(236, 236, 236);

bool MakeDir(const std::string& path) {
  return mkdir(path.c_str(), 0775) == 0 || errno == EEXIST;
}

void Fill(PgColor_t colour) {
  PgSetFillColor(colour);
  PgSetStrokeColor(kOutline);
}

void Polygon(std::initializer_list<PhPoint_t> points, unsigned flags = Pg_DRAW_FILL_STROKE) {
  const PhPoint_t origin{0, 0};
  PgDrawPolygon(points.begin(), static_cast<int>(points.size()), &origin, flags | Pg_CLOSED);
}

void Ellipse(short cx, short cy, short rx, short ry, unsigned flags = Pg_DRAW_FILL_STROKE) {
  const PhPoint_t centre{cx, cy}, radii{rx, ry};
  PgDrawEllipse(&centre, &radii, flags);
}

// Draws one symbol of w x h on the key colour and writes it; false on failure.
bool Symbol(const std::string& root, const char* group, const char* name, int format, short w,
            short h, const std::function<void()>& draw) {
  std::string dir = root + "/" + group;
  std::string path = dir + "/" + name + (format == Pi_FORMAT_PNG ? ".png" : ".bmp");
  PhImage_t* image = PhCreateImage(nullptr, w, h, Pg_IMAGE_DIRECT_888, nullptr, 0, 0);
  if (image == nullptr || !MakeDir(dir)) {
    fprintf(stderr, "SymbolMaker: %s: cannot make the symbol\n", path.c_str());
    return false;
  }
  PhDim_t size{static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
  PmMemoryContext_t* mc = PmMemCreateMC(image, &size, nullptr);
  PmMemStart(mc);
  PgSetFillColor(kKey);
  PgDrawIRect(0, 0, w - 1, h - 1, Pg_DRAW_FILL);
  PgSetStrokeWidth(1);
  draw();
  PmMemStop(mc);
  PmMemFlush(mc, image);
  PmMemReleaseMC(mc);
  bool ok = PxWriteImage(path.c_str(), image, nullptr, format, 0) == 0;
  if (!ok) fprintf(stderr, "SymbolMaker: %s: %s\n", path.c_str(), strerror(errno));
  PhReleaseImage(image);
  free(image);
  return ok;
}

// A centrifugal pump: round casing, outlet to the right, a foot; the impeller's blade turned by
// a third of a turn per frame (the frames of a running pump).
void Pump(PgColor_t body, int frame = 0) {
  Fill(PgRGB(96, 96, 96));
  Polygon({{8, 24}, {23, 24}, {27, 30}, {4, 30}});
  Fill(body);
  Polygon({{16, 4}, {30, 4}, {30, 12}, {22, 12}});
  Ellipse(14, 16, 11, 11);
  Fill(kShine);
  Ellipse(14, 16, 4, 4);
  Fill(body);
  static const PhPoint_t blades[3][3] = {
      {{12, 13}, {18, 16}, {12, 19}}, {{14, 20}, {11, 14}, {17, 13}}, {{17, 19}, {11, 18}, {14, 12}}};
  const PhPoint_t* b = blades[frame % 3];
  Polygon({b[0], b[1], b[2]});
}

// A gate valve: two triangles meeting at the stem, a handwheel on top.
void Valve(PgColor_t body) {
  Fill(body);
  Polygon({{2, 12}, {16, 20}, {2, 28}});
  Polygon({{30, 12}, {16, 20}, {30, 28}});
  PgSetStrokeColor(kOutline);
  PgDrawILine(16, 20, 16, 7);
  Fill(PgRGB(96, 96, 96));
  PgDrawIRect(9, 4, 23, 7, Pg_DRAW_FILL_STROKE);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <symbol library root>\n", argv[0]);
    return 2;
  }
  std::string root = argv[1];
  if (!MakeDir(root)) {
    perror(argv[1]);
    return 1;
  }
  bool ok = true;
  ok &= Symbol(root, "pumps", "pump_on", Pi_FORMAT_BMP, 32, 32, [] { Pump(PgRGB(0, 160, 64)); });
  ok &= Symbol(root, "pumps", "pump_run1", Pi_FORMAT_BMP, 32, 32, [] { Pump(PgRGB(0, 160, 64), 1); });
  ok &= Symbol(root, "pumps", "pump_run2", Pi_FORMAT_BMP, 32, 32, [] { Pump(PgRGB(0, 160, 64), 2); });
  ok &= Symbol(root, "pumps", "pump_off", Pi_FORMAT_BMP, 32, 32, [] { Pump(PgRGB(150, 150, 150)); });
  ok &= Symbol(root, "valves", "valve_open", Pi_FORMAT_BMP, 32, 32, [] { Valve(PgRGB(0, 160, 64)); });
  ok &= Symbol(root, "valves", "valve_closed", Pi_FORMAT_BMP, 32, 32, [] { Valve(PgRGB(200, 32, 32)); });
  ok &= Symbol(root, "valves", "valve_vertical", Pi_FORMAT_PNG, 32, 32, [] {
    Fill(PgRGB(40, 100, 200));
    Polygon({{8, 2}, {16, 16}, {24, 2}});
    Polygon({{8, 30}, {16, 16}, {24, 30}});
    PgDrawILine(16, 16, 28, 16);
    Fill(PgRGB(96, 96, 96));
    PgDrawIRect(27, 9, 30, 23, Pg_DRAW_FILL_STROKE);
  });
  ok &= Symbol(root, "boilers", "boiler", Pi_FORMAT_BMP, 32, 48, [] {
    // A drum on a firebox with its burner window.
    Fill(PgRGB(176, 64, 48));
    const PhRect_t body{{3, 8}, {28, 46}};
    const PhPoint_t round{6, 6};
    PgDrawRoundRect(&body, &round, Pg_DRAW_FILL_STROKE);
    Fill(PgRGB(120, 120, 120));
    PgDrawIRect(12, 1, 19, 8, Pg_DRAW_FILL_STROKE);
    Fill(PgRGB(255, 200, 0));
    PgDrawIRect(9, 32, 22, 41, Pg_DRAW_FILL_STROKE);
    Fill(kShine);
    PgDrawIRect(7, 14, 24, 17, Pg_DRAW_FILL_STROKE);
  });
  ok &= Symbol(root, "boilers", "flame", Pi_FORMAT_PNG, 24, 32, [] {
    Fill(PgRGB(255, 96, 0));
    PgSetStrokeColor(PgRGB(200, 40, 0));
    Polygon({{12, 1}, {19, 12}, {22, 22}, {18, 30}, {6, 30}, {2, 22}, {5, 12}});
    Fill(PgRGB(255, 216, 0));
    PgSetStrokeColor(PgRGB(255, 216, 0));
    Polygon({{12, 12}, {16, 20}, {15, 28}, {9, 28}, {8, 20}});
  });
  ok &= Symbol(root, "tanks", "tank", Pi_FORMAT_PNG, 32, 48, [] {
    // A vertical tank half full: the liquid in blue below the level line.
    Fill(PgRGB(200, 200, 200));
    Ellipse(15, 6, 13, 5);
    PgDrawIRect(2, 6, 28, 42, Pg_DRAW_FILL);
    Ellipse(15, 42, 13, 5);
    Fill(PgRGB(40, 100, 200));
    PgDrawIRect(3, 24, 27, 42, Pg_DRAW_FILL);
    Ellipse(15, 42, 12, 4, Pg_DRAW_FILL);
    PgSetStrokeColor(kOutline);
    PgDrawILine(2, 6, 2, 42);
    PgDrawILine(28, 6, 28, 42);
    PgDrawILine(3, 24, 27, 24);
  });
  // Point markers of the trends: one colour, drawn in the track's colour. "dot1" is a track's
  // default.
  ok &= Symbol(root, "points", "dot1", Pi_FORMAT_BMP, 5, 5, [] {
    Fill(Pg_BLACK);
    PgSetStrokeColor(Pg_BLACK);
    PgDrawIRect(1, 0, 3, 4, Pg_DRAW_FILL_STROKE);
    PgDrawIRect(0, 1, 4, 3, Pg_DRAW_FILL_STROKE);
  });
  ok &= Symbol(root, "points", "circle", Pi_FORMAT_BMP, 9, 9, [] {
    Fill(Pg_BLACK);
    Ellipse(4, 4, 4, 4);
  });
  ok &= Symbol(root, "points", "square", Pi_FORMAT_BMP, 9, 9, [] {
    Fill(Pg_BLACK);
    PgDrawIRect(1, 1, 7, 7, Pg_DRAW_FILL_STROKE);
  });
  ok &= Symbol(root, "points", "triangle", Pi_FORMAT_BMP, 9, 9, [] {
    Fill(Pg_BLACK);
    Polygon({{4, 0}, {8, 8}, {0, 8}});
  });
  ok &= Symbol(root, "points", "cross", Pi_FORMAT_BMP, 9, 9, [] {
    PgSetStrokeColor(Pg_BLACK);
    PgSetStrokeWidth(2);
    PgDrawILine(1, 1, 7, 7);
    PgDrawILine(1, 7, 7, 1);
  });
  return ok ? 0 : 1;
}
