// The draw context: graphics state and primitives over a QPainter, the repaint and
// region targets of the default context, and the application object for painting.
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include <QCoreApplication>
#include <QApplication>
#include <QPainterPath>
#include <QPolygon>

#include "platform/gui/draw.h"
#include "platform/gui/fonts.h"
#include "platform/gui/src/draw_internal.h"

// Draws lines, shapes, text and images through a QPainter looked up anew for each primitive.
// Setters store colours, pen, font, translation and clips in the current context; a primitive
// calls Prepare, which finds the painter, applies what changed and hands back the state to draw
// with. The default context paints into the innermost repaint between gui_draw_begin and
// gui_draw_end, or otherwise into its region's backing image, announced at the next flush; other
// contexts bring their own painter. The last settings are remembered globally, so code that alters
// a painter directly must call gui_draw_forget_state.
const unsigned char Pg_PAT_DEFAULT[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const unsigned char Pg_PAT_HALF[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
const unsigned char Pg_PAT_BACK_HALF[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
const unsigned char Pg_PAT_HORIZ[8] = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};
const unsigned char Pg_PAT_VERT[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};

namespace {

// A clip through which nothing shows (a null QRect would mean "no clip").
const QRect kNothing(0, 0, -1, -1);

// A repaint in progress (gui_draw_begin).
struct RepaintFrame {
  QPainter* painter;
  // The painter's transform when the repaint began; the context's translation is applied on top of
  // it.
  QTransform base;
  // In the coordinates of base; a null rectangle sets no limit.
  QRect clip;
  // A full copy of the default context's state, put back by gui_draw_end, so colours and fonts set
  // during a repaint do not leak out of it.
  GuiGcState saved_gc;
  // May be null, which stands for the default context.
  PhDrawContext_t* saved_current;
};

// What the Pg* calls last set on a painter, so that a primitive sets only what changed.
struct PainterState {
  QPainter* painter = nullptr;  // NULL: nothing is known, everything is set again
  QTransform base;
  bool clipping = false;
  QRect clip;  // in base coordinates
  PhPoint_t translation{0, 0};
  // Compared by address, as fonts come from gui_font; null after a change of painter, so that the
  // next text sets its font again.
  const GuiFont* font = nullptr;
  bool underline = false;
};

// The pen of the last stroke state, built again only when the state differs.
struct PenCache {
  // False until MakePen has built its first pen; the fields below mean nothing before that.
  bool valid = false;
  PgColor_t stroke = 0;
  int width = 0;
  int cap = 0;
  int join = 0;
  GuiDither dither;
  // Copies of the context's dash list and scale, because both go into the Qt dash pattern and a
  // change of either calls for a new pen.
  std::vector<unsigned char> dash;
  long dash_scale = 0;
  QPen pen;
};

// An image drawn again and again (a mimic's symbols) is converted once: the converted
// image is kept with a copy of the parts it came from and used while they stay the same.
struct ConvertedImage {
  PhImage_t record;  // the fields as converted; the parts must still be at the same places
  std::vector<uint8_t> pixels, mask, ghost;
  std::vector<PgColor_t> palette;
  QImage image;
};

// The state shared by the drawing calls: the contexts, the stack of repaints, the painter open on
// a region's image, and the caches that spare repeated conversions.
struct DrawGlobals {
  PhDrawContext_t default_dc;
  // Null stands for default_dc; read it through gui_current_dc, which makes that substitution.
  PhDrawContext_t* current = nullptr;
  // A stack, as repaints may nest; the last frame is the one the default context draws into.
  std::vector<RepaintFrame> frames;
  GuiDrawHooks hooks{};
  // Drawing outside a repaint into a region's backing image.
  QPainter region_painter;
  // The image region_painter is open on, null when it is closed. gui_draw_surface_gone compares
  // this address to learn whether a dying image is in use.
  QImage* region_surface = nullptr;
  // The region the open painter belongs to, 0 when it is closed; a different region in the context
  // makes ResolveRaw flush first.
  unsigned long region_rid = 0;
  // Meaningful once palette_set is true; until then DrawPalette gives out the system palette
  // instead.
  PgColor_t draw_palette[256];
  bool palette_set = false;
  // One record serves whichever painter was used last. Switching to another painter discards it,
  // so going back and forth sets everything again.
  PainterState applied;
  PenCache pen;
  // Searched from the front and emptied when it reaches 32 entries.
  std::vector<std::pair<GuiDither, QBrush>> dither_brushes;
  std::string font_name;  // the font name last resolved, and its font
  GuiFont* font = nullptr;
  // Keyed by the address of the caller's record. An address may come to hold a different image, so
  // SameParts compares the contents before an entry is used.
  std::unordered_map<const PhImage_t*, ConvertedImage> images;
};

// Made at first use and not deleted, so the painter, brushes and images inside are not torn down
// by static destructors at exit.
DrawGlobals& G() {
  static DrawGlobals* g = new DrawGlobals;
  return *g;
}

// What the current context draws on, with the transform and clip set from its state.
struct Target {
  // Null when there is nothing to draw on; the clipped flag then tells a hidden drawing from a
  // missing target.
  QPainter* p = nullptr;
  GuiGcState* gc = nullptr;
  bool clipped = false;  // there is a target, but the clip leaves nothing to draw
};

// Finds the painter for dc, with its base transform and clip, or returns false when there is none.
// A context of its own kind must have an active painter. The default one prefers the innermost
// repaint, and turns to its region's image only outside a repaint, opening the painter there on
// demand.
bool ResolveRaw(PhDrawContext_t* dc, QPainter** painter, QTransform* base, QRect* clip) {
  DrawGlobals& g = G();
  // Checked before the frames, so a context with its own painter keeps drawing to it even while a
  // window is being repainted.
  if (dc->kind != kGuiDcDefault) {
    if (dc->painter == nullptr || !dc->painter->isActive()) return false;
    *painter = dc->painter;
    *base = dc->base;
    *clip = dc->base_clip;
    return true;
  }
  // A repaint outranks the context's region: drawing done inside it goes to the repaint's painter
  // whatever rid is set.
  if (!g.frames.empty()) {
    const RepaintFrame& f = g.frames.back();
    *painter = f.painter;
    *base = f.base;
    *clip = f.clip;
    return true;
  }
  // Region 0 names no image, and without the hook there is no way to get one.
  if (dc->rid == 0 || g.hooks.region_surface == nullptr) return false;
  // One painter serves the regions in turn, so what was drawn on the previous region is ended and
  // announced before the painter moves on.
  if (g.region_painter.isActive() && g.region_rid != dc->rid) gui_draw_flush();
  if (!g.region_painter.isActive()) {
    QImage* surface = g.hooks.region_surface(dc->rid);
    if (surface == nullptr || surface->isNull()) return false;
    if (!g.region_painter.begin(surface)) return false;
    // begin() resets the painter's transform, clip and font, yet its address is the same as
    // before; without this Prepare would trust settings that are gone.
    gui_draw_forget_state();
    g.region_surface = surface;
    g.region_rid = dc->rid;
  }
  *painter = &g.region_painter;
  *base = QTransform();
  *clip = QRect();
  return true;
}

// Sets the painter up for a primitive: the context's clip and translation over the
// target's base transform, no antialiasing, drawing over what is there. Only what changed
// since the last primitive on the same painter is set.
Target Prepare() {
  // A result with p null and clipped false means no target, and callers return -1; with clipped
  // true they return 0, since drawing outside the clip is a success that shows nothing.
  Target t;
  PhDrawContext_t* dc = gui_current_dc();
  QPainter* p = nullptr;
  QTransform base;
  QRect clip;
  if (!ResolveRaw(dc, &p, &base, &clip)) return t;
  GuiGcState& gc = dc->gc;
  QRect c = clip;
  // A null target clip is no limit, so the context's clip then stands alone; intersecting with a
  // null rectangle would give an empty one. With a target of 0..99 and a context clip of 50..149,
  // 50..99 remains. The last clip is enough, as PgPushClip stores levels already intersected.
  if (!gc.clips.empty()) c = c.isNull() ? gc.clips.back() : (c & gc.clips.back());
  bool clipping = !clip.isNull() || !gc.clips.empty();
  // Tested before the painter is touched, so a hidden primitive costs no state change.
  if (clipping && c.isEmpty()) {
    t.clipped = true;
    return t;
  }
  PainterState& s = G().applied;
  bool moved = false;
  // Starting from a fresh record also drops the remembered font, so SetFont will set it on the new
  // painter.
  if (s.painter != p) {
    s = PainterState{};
    s.painter = p;
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    moved = true;
  }
  // This step comes before the translation because it puts the bare base transform on the painter,
  // which wipes the translation; moved then makes the next step apply it again.
  if (moved || s.base != base || s.clipping != clipping || (clipping && s.clip != c)) {
    // The clip is in the target's coordinates: set under the base transform alone.
    p->setTransform(base);
    if (clipping)
      p->setClipRect(c);
    else
      p->setClipping(false);
    s.base = base;
    s.clipping = clipping;
    s.clip = c;
    moved = true;
  }
  if (moved || s.translation.x != gc.translation.x || s.translation.y != gc.translation.y) {
    // The translation acts first and the base second, so with a base that scales by 2 a
    // translation of 10 moves the drawing 20 device pixels.
    p->setTransform(QTransform::fromTranslate(gc.translation.x, gc.translation.y) * base);
    s.translation = gc.translation;
  }
  t.p = p;
  t.gc = &gc;
  return t;
}

bool Transparent(PgColor_t c) { return c == Pg_TRANSPARENT; }

// Two dithers that are off count as equal whatever colours and pattern they still carry, since the
// setters of plain colours clear just the flag.
bool SameDither(const GuiDither& a, const GuiDither& b) {
  return a.on == b.on &&
         (!a.on || (a.c1 == b.c1 && a.c2 == b.c2 && memcmp(a.pattern, b.pattern, 8) == 0));
}

// Turns the pattern into an 8 by 8 tile used as a repeating brush. The highest bit of a row is its
// leftmost pixel: a row of 0xC0 gives two pixels of c1 and six of c2. The brush is returned by
// value, so emptying the list later does not affect a caller holding one.
QBrush DitherBrush(const GuiDither& d) {
  auto& known = G().dither_brushes;
  for (const auto& [dither, brush] : known)
    if (SameDither(dither, d)) return brush;
  QImage tile(8, 8, QImage::Format_ARGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      PgColor_t c = (d.pattern[y] & (0x80 >> x)) ? d.c1 : d.c2;
      // A transparent colour becomes a pixel with zero alpha, leaving what is beneath visible;
      // others are made fully opaque.
      tile.setPixel(x, y, Transparent(c) ? 0u : (0xFF000000u | (c & 0xFFFFFFu)));
    }
  // The list is dropped whole rather than by age, which bounds both its memory and the linear
  // search above.
  if (known.size() >= 32) known.clear();
  known.emplace_back(d, QBrush(tile));
  return known.back().second;
}

// A dither that is on wins over the plain colour, which is why the setters of plain colours switch
// it off.
QBrush ColourBrush(PgColor_t colour, const GuiDither& d) {
  if (d.on) return DitherBrush(d);
  return QBrush(gui_qcolor(colour));
}

// Fills r with the colour or its dither (a plain colour without making a brush).
void FillRect(QPainter* p, const QRect& r, PgColor_t colour, const GuiDither& d) {
  if (d.on)
    p->fillRect(r, DitherBrush(d));
  else
    p->fillRect(r, gui_qcolor(colour));
}

// With a dither the stroke counts even if gc.stroke is transparent: that field holds the first
// dither colour, and the second may still be visible.
bool HasStroke(const GuiGcState& gc) {
  return gc.stroke_dither.on || !Transparent(gc.stroke);
}
bool HasFill(const GuiGcState& gc) { return gc.fill_dither.on || !Transparent(gc.fill); }

// Returns the cached pen by reference, and the next call with a different state overwrites it. A
// caller that wants to change the pen must work on a copy, or later strokes would inherit the
// change.
const QPen& MakePen(const GuiGcState& gc) {
  PenCache& c = G().pen;
  if (c.valid && c.stroke == gc.stroke && c.width == gc.width && c.cap == gc.cap &&
      c.join == gc.join && SameDither(c.dither, gc.stroke_dither) && c.dash == gc.dash &&
      c.dash_scale == gc.dash_scale)
    return c.pen;
  c.valid = true;
  c.stroke = gc.stroke;
  c.width = gc.width;
  c.cap = gc.cap;
  c.join = gc.join;
  c.dither = gc.stroke_dither;
  c.dash = gc.dash;
  c.dash_scale = gc.dash_scale;
  // Widths of 0 and 1 both draw one pixel wide; a Qt pen of width 0 would instead be cosmetic and
  // ignore the transform.
  int w = std::max(1, gc.width);
  QPen& pen = c.pen;
  pen = QPen(ColourBrush(gc.stroke, gc.stroke_dither), w);
  pen.setCapStyle(gc.cap == Pg_ROUND_CAP    ? Qt::RoundCap
                  : gc.cap == Pg_SQUARE_CAP ? Qt::SquareCap
                                            : Qt::FlatCap);
  pen.setJoinStyle(gc.join == Pg_ROUND_JOIN   ? Qt::RoundJoin
                   : gc.join == Pg_BEVEL_JOIN ? Qt::BevelJoin
                                              : Qt::MiterJoin);
  // Qt's flat cap does not cover the end point of a line, so a one pixel line would lose its last
  // pixel; a square cap includes it.
  if (w == 1 && gc.cap == Pg_BUTT_CAP) pen.setCapStyle(Qt::SquareCap);
  if (!gc.dash.empty()) {
    QList<qreal> pattern;
    // The scale is a fixed-point number in which 65536 is 1.0.
    double scale = gc.dash_scale > 0 ? gc.dash_scale / 65536.0 : 1.0;
    // Qt counts dashes in pen widths, so lengths are divided by w: a dash of 8 at scale 131072
    // with a pen of 4 becomes 8 * 2 / 4 = 4 widths, or 16 pixels. The floor of 0.01 keeps zero
    // entries positive.
    for (unsigned char v : gc.dash) pattern.push_back(std::max(0.01, v * scale / w));
    // Qt wants pairs of dash and gap. An odd list is repeated, so 4, 2, 1 becomes 4, 2, 1, 4, 2, 1
    // and dashes and gaps trade places in the second half.
    if (pattern.size() % 2) {
      QList<qreal> twice = pattern;
      pattern.append(twice);
    }
    // Qt's dashes are in pen widths and square caps would lengthen them.
    pen.setCapStyle(Qt::FlatCap);
    pen.setDashPattern(pattern);
  }
  return pen;
}

// The font of the context's font name (looked up again only when the name changes).
GuiFont* CurrentFont(const GuiGcState& gc) {
  DrawGlobals& g = G();
  if (g.font == nullptr || g.font_name != gc.font) {
    g.font_name = gc.font;
    g.font = gui_font(gc.font.c_str());
  }
  return g.font;
}

// Sets the font on the painter Prepare set up, when it is not the one there already.
void SetFont(QPainter* p, const GuiFont* font, bool underline) {
  PainterState& s = G().applied;
  // The painter is compared too, because the record describes only the painter Prepare saw last.
  if (s.painter == p && s.font == font && s.underline == underline) return;
  p->setFont(underline ? font->underlined : font->font);
  s.font = font;
  s.underline = underline;
}

// Takes two opposite corners in either order, both inside the result: (5, 5) and (2, 1) give x
// from 2 to 5 and y from 1 to 5, a width of 4 and a height of 5.
QRect NormRect(int x1, int y1, int x2, int y2) {
  return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
               QPoint(std::max(x1, x2), std::max(y1, y2)));
}

// Strokes the outline through the border pixels of the inclusive rectangle r.
void StrokeRect(QPainter* p, const GuiGcState& gc, const QRect& r) {
  p->setPen(MakePen(gc));
  p->setBrush(Qt::NoBrush);
  // A rectangle one pixel thick has no inside, so its outline is a single line from corner to
  // corner.
  if (r.width() == 1 || r.height() == 1) {
    p->drawLine(r.topLeft(), r.bottomRight());
    return;
  }
  if (std::max(1, gc.width) == 1) {
    // With a one pixel pen Qt's outline covers one pixel more than the size given, hence the minus
    // one: x from 10 to 19 is passed as width 9 and strokes columns 10 and 19.
    p->drawRect(QRect(r.x(), r.y(), r.width() - 1, r.height() - 1));
  } else {
    // Wider pens are centred on the middle of the border pixels: width 3 on column 10 runs from
    // 9.0 to 12.0, covering columns 9 to 11.
    p->drawRect(QRectF(r.x() + 0.5, r.y() + 0.5, r.width() - 1, r.height() - 1));
  }
}

// The path through pixel centres of the points, so that strokes of any width are
// centred on the pixels the programs name.
QPolygonF CentredPolygon(const PhPoint_t* pts, int count, const PhPoint_t* pos,
                         bool relative) {
  QPolygonF poly;
  poly.reserve(count);
  double ox = pos ? pos->x : 0, oy = pos ? pos->y : 0;
  double x = 0, y = 0;
  for (int i = 0; i < count; ++i) {
    // In relative form the first point is absolute and later ones are steps from the point before:
    // (10, 10), (5, 0), (0, 5) becomes (10, 10), (15, 10), (15, 15). The optional pos shifts the
    // finished points, and is not part of the running sum.
    if (relative && i > 0) {
      x += pts[i].x;
      y += pts[i].y;
    } else {
      x = pts[i].x;
      y = pts[i].y;
    }
    poly << QPointF(ox + x + 0.5, oy + y + 0.5);
  }
  return poly;
}

// Fills before stroking, so that the outline stays on top of the fill.
void FillAndStroke(Target& t, const QPainterPath& path, unsigned flags) {
  if ((flags & Pg_DRAW_FILL) && HasFill(*t.gc)) {
    t.p->setPen(Qt::NoPen);
    t.p->fillPath(path, ColourBrush(t.gc->fill, t.gc->fill_dither));
  }
  if ((flags & Pg_DRAW_STROKE) && HasStroke(*t.gc)) {
    t.p->setBrush(Qt::NoBrush);
    // A copy, because the cap may be changed below and the cached pen must keep its own for other
    // primitives.
    QPen pen = MakePen(*t.gc);
    if (std::max(1, t.gc->width) == 1 && pen.capStyle() == Qt::SquareCap)
      pen.setCapStyle(Qt::FlatCap);
    t.p->strokePath(path, pen);
  }
}

// Shape flags without a fill or stroke bit draw the outline, as the programs expect
// of a bare call.
unsigned DefaultFlags(unsigned flags) {
  return (flags & Pg_DRAW_FILL_STROKE) ? flags : (flags | Pg_DRAW_STROKE);
}

// The light shade goes two thirds of the way to white and the dark one halves the channel: 100
// becomes 203 or 50.
QColor Shade(PgColor_t c, bool light) {
  int r = PgRedValue(c), g = PgGreenValue(c), b = PgBlueValue(c);
  if (light) {
    r += (255 - r) * 2 / 3;
    g += (255 - g) * 2 / 3;
    b += (255 - b) * 2 / 3;
  } else {
    r = r / 2;
    g = g / 2;
    b = b / 2;
  }
  return QColor(r, g, b);
}

// Maps a position from 0 to 1 to the share of the second colour. The hill rises to 1 at the middle
// and falls back to 0; the double hill peaks at 0.25 and 0.75; the exponential form squares, so
// 0.5 gives 0.25; unknown kinds stay linear.
double Transition(int transition, double t) {
  switch (transition) {
    case Pg_GRAD_HILL: return 1.0 - std::fabs(2.0 * t - 1.0);
    case Pg_GRAD_HILL2: {
      double u = 2.0 * t;
      double f = u - std::floor(u);
      if (t >= 1.0) f = 0.0;
      return 1.0 - std::fabs(2.0 * f - 1.0);
    }
    case Pg_GRAD_EXP: return t * t;
    default: return t;
  }
}

// Blends two colours channel by channel, f = 0 giving a and f = 1 giving b.
QRgb Mix(PgColor_t a, PgColor_t b, double f) {
  auto ch = [f](unsigned x, unsigned y) {
    // The subtraction is done in double because the channels are unsigned: going from 200 to 100
    // at 0.5 must give 150, while an unsigned difference would wrap round.
    return static_cast<int>(std::lround(x + (static_cast<double>(y) - x) * f));
  };
  return qRgb(ch(PgRedValue(a), PgRedValue(b)), ch(PgGreenValue(a), PgGreenValue(b)),
              ch(PgBlueValue(a), PgBlueValue(b)));
}

// Cuts a smooth share into equal steps that still reach both end colours. With 4 transitions the
// values are 0, 1/3, 2/3 and 1, so t = 0.3 gives k = 1 and 1/3. Counts of 0 and 1 leave the
// gradient smooth, which also avoids dividing by zero.
double Bands(double t, unsigned transitions) {
  if (transitions <= 1) return t;
  double k = std::floor(t * transitions);
  // At t = 1 the floor gives one step too many; it is folded into the last band.
  if (k >= transitions) k = transitions - 1;
  return k / (transitions - 1);
}

// Makes dc current for the duration of a ...Cx call.
struct CxScope {
  PhDrawContext_t* saved;
  // A null context leaves the current one in place, so the call then acts like its plain
  // counterpart. The destructor restores the previous context on early returns as well.
  explicit CxScope(PhDrawContext_t* dc) : saved(gui_current_dc()) {
    if (dc) gui_set_current_dc(dc);
  }
  ~CxScope() { gui_set_current_dc(saved); }
};

}  // namespace

// ---- application, colours, contexts ----

// The widget half's start-up; weak so that drawing works in builds without it.
int PtInit(const char* name) __attribute__((weak));

// Makes sure a Qt application exists before something needs it. PtInit is tried first, and its
// success counts only if an application is really there afterwards; the plain application below is
// the fallback.
void gui_ensure_app() {
  if (QCoreApplication::instance() != nullptr) return;
  // Drawing used before PtInit: start the layer the same way PtInit does, so that its
  // hooks and event handling are in place when the program makes widgets later.
  if (PtInit != nullptr && PtInit(nullptr) == 0 && QCoreApplication::instance() != nullptr) return;
  // A batch program (printing a report) may have no display: draw off-screen then.
  if (getenv("QT_QPA_PLATFORM") == nullptr && getenv("DISPLAY") == nullptr &&
      getenv("WAYLAND_DISPLAY") == nullptr)
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // These are static because QApplication keeps a reference to argc and uses argv for as long as
  // it lives.
  static int argc = 1;
  static char arg0[] = "dovrel";
  static char* argv[] = {arg0, nullptr};
  // A full widget application, so that the widget half finds the one it needs.
  gui_new_application(argc, argv);
}

namespace {

QObject* g_key_receiver = nullptr;  // the first receiver of the key press being delivered

// The layer's application notes the first receiver of each key press: Qt hands a key a widget
// leaves to its parents as the same event, and a program's box shown while the widget took the
// key leaves no focus widget behind it, so that the parents' pass looked like a key of its own.
class GuiApplication : public QApplication {
 public:
  using QApplication::QApplication;
  // The receiver is noted before Qt delivers the key and put back afterwards. Qt's passing of an
  // unhandled key up to parent widgets happens inside this one call, so the first receiver stays
  // on record throughout.
  bool notify(QObject* receiver, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return QApplication::notify(receiver, e);
    QObject* const outer = g_key_receiver;  // a key delivered inside another's handling
    g_key_receiver = receiver;
    const bool done = QApplication::notify(receiver, e);
    g_key_receiver = outer;
    return done;
  }
};

}  // namespace

// Null when no key press is being delivered.
QObject* gui_key_first_receiver() { return g_key_receiver; }

// Both argc and argv must outlive the application. The object is not kept here, as Qt itself gives
// it out through QCoreApplication::instance().
void gui_new_application(int& argc, char** argv) {
  new GuiApplication(argc, argv);
  // Qt has set every category from the environment. Only the character type stays the user's:
  // numbers, dates and month names (strftime), collation and the C library's own messages go
  // back to the C locale, as in the suite's programs without windows.
  std::setlocale(LC_ALL, "C");
  // Must follow the line above, which would otherwise set the character type back to the C locale
  // as well.
  std::setlocale(LC_CTYPE, "");
}

QColor gui_qcolor(PgColor_t colour) {
  if (colour == Pg_TRANSPARENT) return QColor(0, 0, 0, 0);
  return QColor(PgRedValue(colour), PgGreenValue(colour), PgBlueValue(colour));
}

// Zero alpha maps to the transparent colour; a partly transparent colour loses its alpha and
// becomes opaque.
PgColor_t gui_pgcolor(const QColor& colour) {
  if (colour.alpha() == 0) return Pg_TRANSPARENT;
  return PgRGB(colour.red(), colour.green(), colour.blue());
}

// Does not return null, so callers may use the result without a check.
PhDrawContext_t* gui_current_dc() {
  DrawGlobals& g = G();
  return g.current ? g.current : &g.default_dc;
}

void gui_set_current_dc(PhDrawContext_t* dc) { G().current = dc; }

// Until hooks are set, the default context has no target outside a repaint and primitives there
// return -1.
void gui_set_draw_hooks(const GuiDrawHooks& hooks) { G().hooks = hooks; }

GuiDrawHooks gui_draw_hooks() { return G().hooks; }

// Opens a repaint on the painter and makes the default context current for it. It must be paired
// with gui_draw_end, in nested order. Translation and clips start empty, while colours, pen and
// font carry over from before; the old state is kept in the frame.
void gui_draw_begin(QPainter* painter, const QRect& clip) {
  DrawGlobals& g = G();
  // The painter's own clip (the widget's canvas) stays in force as well.
  QRect limit = clip;
  if (painter->hasClipping()) {
    QRect own = painter->clipBoundingRect().toAlignedRect();
    limit = limit.isNull() ? own : (limit & own);
    // Rectangles that do not overlap intersect to a null one, which would read as no limit at all.
    if (limit.isNull()) limit = kNothing;
  }
  // Captured before the lines below change the context, the current pointer and the painter.
  RepaintFrame f{painter, painter->transform(), limit, g.default_dc.gc, g.current};
  painter->save();
  gui_draw_forget_state();
  g.frames.push_back(f);
  g.default_dc.gc.translation = PhPoint_t{0, 0};
  g.default_dc.gc.clips.clear();
  g.current = &g.default_dc;
}

// Closes the innermost repaint, undoing what the program changed on the painter and in the default
// context since the matching begin; a call without an open repaint does nothing.
void gui_draw_end() {
  DrawGlobals& g = G();
  if (g.frames.empty()) return;
  RepaintFrame f = g.frames.back();
  g.frames.pop_back();
  f.painter->restore();
  // restore() has just replaced the painter's transform, clip and font, so the remembered settings
  // no longer describe it.
  gui_draw_forget_state();
  g.default_dc.gc = f.saved_gc;
  g.current = f.saved_current;
}

// Hands out the current target's painter for direct use, or null when there is no target. The
// context's clip and translation are not applied first, so the painter still has whatever the last
// primitive set.
QPainter* gui_draw_painter() {
  QPainter* p = nullptr;
  QTransform base;
  QRect clip;
  if (!ResolveRaw(gui_current_dc(), &p, &base, &clip)) return nullptr;
  // The caller may change the painter's state.
  gui_draw_forget_state();
  return p;
}

// Clearing the pointer is enough: Prepare and SetFont both compare it first, and Prepare then
// rebuilds the whole record.
void gui_draw_forget_state() { G().applied.painter = nullptr; }

// Ends drawing on a region's image and tells the hook that it changed. The whole image is
// reported, not just the part drawn on. Drawing inside a repaint does not pass through here.
void gui_draw_flush() {
  DrawGlobals& g = G();
  if (!g.region_painter.isActive()) return;
  g.region_painter.end();
  gui_draw_forget_state();
  QRect area = g.region_surface ? g.region_surface->rect() : QRect();
  // Region and area are copied out and the fields cleared before the hook runs, so that a hook
  // which draws or flushes again finds a closed painter.
  unsigned long rid = g.region_rid;
  g.region_surface = nullptr;
  g.region_rid = 0;
  if (g.hooks.region_changed) g.hooks.region_changed(rid, area);
}

// To be called while the image still exists, as ending the painter touches it. Unlike a flush it
// does not call the hook; an image other than the open one is ignored.
void gui_draw_surface_gone(const QImage* surface) {
  DrawGlobals& g = G();
  if (surface == nullptr || g.region_surface != surface) return;
  // Its window is going: what was drawn since the last flush goes with it.
  if (g.region_painter.isActive()) g.region_painter.end();
  gui_draw_forget_state();
  g.region_surface = nullptr;
  g.region_rid = 0;
}

PhDrawContext_t* PhDCGetCurrent() { return gui_current_dc(); }

// Null selects the default context. The previous context is returned so that the caller can put it
// back.
PhDrawContext_t* PhDCSetCurrent(PhDrawContext_t* dc) {
  PhDrawContext_t* previous = gui_current_dc();
  gui_set_current_dc(dc ? dc : &G().default_dc);
  return previous;
}

PhDrawContext_t* PgDefaultContext() { return &G().default_dc; }

PhRid_t PgSetRegionCx(PhDrawContext_t* dc, PhRid_t rid) {
  if (dc == nullptr) dc = &G().default_dc;
  PhRid_t old = dc->rid;
  // Leaving the region the painter is open on flushes it, so its drawing is announced now and not
  // at some later switch.
  if (old != rid && G().region_rid == old) gui_draw_flush();
  dc->rid = rid;
  return old;
}

PhRid_t PgSetRegion(PhRid_t rid) { return PgSetRegionCx(&G().default_dc, rid); }

// There is no command buffer to size, so the call just reports success.
int PgSetDrawBufferSize(unsigned) { return 0; }
int PgSetDrawBufferSizeCx(PhDrawContext_t*, unsigned) { return 0; }

int PgFlush() {
  gui_draw_flush();
  return 0;
}

// ---- graphics state ----

#define GC (gui_current_dc()->gc)

// Turns the dither off as well, since it would otherwise hide the new colour. The returned colour
// is the first dither colour if a dither was on, so setting it back does not bring the dither
// back.
PgColor_t PgSetStrokeColor(PgColor_t colour) {
  PgColor_t old = GC.stroke;
  GC.stroke = colour;
  GC.stroke_dither.on = false;
  return old;
}

PgColor_t PgSetFillColor(PgColor_t colour) {
  PgColor_t old = GC.fill;
  GC.fill = colour;
  GC.fill_dither.on = false;
  return old;
}

PgColor_t PgSetTextColor(PgColor_t colour) {
  PgColor_t old = GC.text;
  GC.text = colour;
  GC.text_dither.on = false;
  return old;
}

PgColor_t PgGetStrokeColor() { return GC.stroke; }
PgColor_t PgGetFillColor() { return GC.fill; }
PgColor_t PgGetTextColor() { return GC.text; }
int PgGetStrokeWidth() { return GC.width; }

int PgSetStrokeWidth(int width) {
  int old = GC.width;
  // 0 is stored as given, and PgGetStrokeWidth reports it, though MakePen draws it one pixel wide;
  // a negative width becomes 0.
  GC.width = std::clamp(width, 0, 4096);
  return old;
}

// The value is stored unchecked; MakePen treats one it does not know as a butt cap.
int PgSetStrokeCap(int cap) {
  int old = GC.cap;
  GC.cap = cap;
  return old;
}

// An unknown value is stored too and draws as a mitred join.
int PgSetStrokeJoin(int join) {
  int old = GC.join;
  GC.join = join;
  return old;
}

// Takes alternating dash and gap lengths, up to 64 of them. A null or empty list, or one of zeros
// alone, gives a solid line; a scale of zero or less becomes the unit scale.
void PgSetStrokeDash(const unsigned char* list, int len, long scale) {
  GC.dash.clear();
  bool any_on = false;
  if (list != nullptr && len > 0) {
    GC.dash.assign(list, list + std::min(len, 64));
    for (unsigned char v : GC.dash) any_on |= v != 0;
  }
  if (!any_on) GC.dash.clear();
  GC.dash_scale = scale > 0 ? scale : Pg_DASH_SCALE_1;
}

void PgSetStrokeDashCx(PhDrawContext_t* dc, const unsigned char* list, int len, long scale) {
  CxScope scope(dc);
  PgSetStrokeDash(list, len, scale);
}

// Reads eight pattern bytes, one for each row of the tile; a null pattern selects the default one.
static void SetDither(GuiDither& d, PgColor_t c1, PgColor_t c2, const unsigned char* pattern) {
  d.on = true;
  d.c1 = c1;
  d.c2 = c2;
  memcpy(d.pattern, pattern ? pattern : Pg_PAT_DEFAULT, 8);
}

void PgSetStrokeDither(PgColor_t c1, PgColor_t c2, const unsigned char* pattern) {
  SetDither(GC.stroke_dither, c1, c2, pattern);
  // Keeps the plain colour in step, so PgGetStrokeColor returns the first dither colour.
  GC.stroke = c1;
}

void PgSetStrokeDitherCx(PhDrawContext_t* dc, PgColor_t c1, PgColor_t c2,
                         const unsigned char* pattern) {
  CxScope scope(dc);
  PgSetStrokeDither(c1, c2, pattern);
}

void PgSetFillDither(PgColor_t c1, PgColor_t c2, const unsigned char* pattern) {
  SetDither(GC.fill_dither, c1, c2, pattern);
  GC.fill = c1;
}

void PgSetTextDither(PgColor_t c1, PgColor_t c2, const unsigned char* pattern) {
  SetDither(GC.text_dither, c1, c2, pattern);
  GC.text = c1;
}

// Stores the name even when the font is not found and returns -1 for it; later text then uses
// whatever gui_font gives for that name. A null name changes nothing.
int PgSetFont(const char* font) {
  if (font == nullptr) return -1;
  GC.font = font;
  return PfFontExists(font) ? 0 : -1;
}

// Points into the context's own string, so the text must be copied if it is to outlast a later
// PgSetFont.
const char* PgGetFont() { return GC.font.c_str(); }

// Affects what is drawn and clipped from now on; clips already set stay where they are.
void PgSetTranslation(const PhPoint_t* translation, int flags) {
  if (translation == nullptr) return;
  if (flags & Pg_RELATIVE) {
    GC.translation.x = static_cast<short>(GC.translation.x + translation->x);
    GC.translation.y = static_cast<short>(GC.translation.y + translation->y);
  } else {
    GC.translation = *translation;
  }
}

PhPoint_t PgGetTranslation() { return GC.translation; }

// The translation is added once, when the clip is set, because clips are kept in the target's base
// coordinates. With a translation of 10, columns 0 to 9 become 10 to 19 and stay there if the
// translation changes later.
static QRect ClipInTarget(const PhRect_t* rect) {
  const PhPoint_t& t = GC.translation;
  return NormRect(rect->ul.x + t.x, rect->ul.y + t.y, rect->lr.x + t.x, rect->lr.y + t.y);
}

// Replaces the whole stack of clips by one level, or by none for null, so a matching PgPopClip for
// earlier levels no longer finds them.
void PgSetUserClip(const PhRect_t* rect) {
  GC.clips.clear();
  if (rect != nullptr) GC.clips.push_back(ClipInTarget(rect));
}

// Stores the new clip already cut by the level below, so drawing reads just the last entry and a
// pop brings back the previous limit without working it out again.
int PgPushClip(const PhRect_t* rect) {
  if (rect == nullptr) return -1;
  QRect r = ClipInTarget(rect);
  if (!GC.clips.empty()) {
    r = r & GC.clips.back();
    if (r.isNull()) r = kNothing;  // nothing visible, but still a level
  }
  GC.clips.push_back(r);
  return 0;
}

int PgPopClip() {
  if (GC.clips.empty()) return -1;
  GC.clips.pop_back();
  return 0;
}

// ---- primitives ----

int PgDrawIRect(int ulx, int uly, int lrx, int lry, unsigned flags) {
  Target t = Prepare();
  // The same convention holds in the other primitives: -1 says there is nothing to draw on, while
  // 0 covers a drawing hidden by the clip.
  if (!t.p) return t.clipped ? 0 : -1;
  QRect r = NormRect(ulx, uly, lrx, lry);
  flags = DefaultFlags(flags);
  // The fill goes first and covers the border pixels too; the stroke is then laid over them.
  if ((flags & Pg_DRAW_FILL) && HasFill(*t.gc)) FillRect(t.p, r, t.gc->fill, t.gc->fill_dither);
  if ((flags & Pg_DRAW_STROKE) && HasStroke(*t.gc)) StrokeRect(t.p, *t.gc, r);
  return 0;
}

int PgDrawRect(const PhRect_t* rect, unsigned flags) {
  if (rect == nullptr) return -1;
  return PgDrawIRect(rect->ul.x, rect->ul.y, rect->lr.x, rect->lr.y, flags);
}

int PgDrawRoundRect(const PhRect_t* rect, const PhPoint_t* radius, unsigned flags) {
  if (rect == nullptr) return -1;
  // Without a usable radius the corners are square, and the plain rectangle takes over.
  if (radius == nullptr || radius->x <= 0 || radius->y <= 0) return PgDrawRect(rect, flags);
  Target t = Prepare();
  if (!t.p) return t.clipped ? 0 : -1;
  QRect r = NormRect(rect->ul.x, rect->ul.y, rect->lr.x, rect->lr.y);
  QPainterPath path;
  // Two outlines are needed: the stroke runs through the centres of the border pixels, while the
  // fill reaches their outer edges, half a pixel further out, with radii larger by the same half.
  path.addRoundedRect(QRectF(r.x() + 0.5, r.y() + 0.5, r.width() - 1, r.height() - 1),
                      radius->x, radius->y);
  QPainterPath fill;
  fill.addRoundedRect(QRectF(r.x(), r.y(), r.width(), r.height()), radius->x + 0.5,
                      radius->y + 0.5);
  flags = DefaultFlags(flags);
  if ((flags & Pg_DRAW_FILL) && HasFill(*t.gc)) {
    t.p->setPen(Qt::NoPen);
    t.p->fillPath(fill, ColourBrush(t.gc->fill, t.gc->fill_dither));
  }
  // The fill bit is removed because the wider fill path has been painted already.
  FillAndStroke(t, path, flags & ~Pg_DRAW_FILL);
  return 0;
}

int PgDrawILine(int x1, int y1, int x2, int y2) {
  Target t = Prepare();
  if (!t.p) return t.clipped ? 0 : -1;
  if (!HasStroke(*t.gc)) return 0;
  t.p->setBrush(Qt::NoBrush);
  QPen pen = MakePen(*t.gc);
  t.p->setPen(pen);
  // A line of no length is drawn as a square of the pen's width: at x = 10, width 3 covers 9 to 11
  // and width 4 covers 9 to 12, the extra pixel going to the right and below.
  if (x1 == x2 && y1 == y2) {
    int w = std::max(1, t.gc->width);
    t.p->fillRect(QRect(x1 - (w - 1) / 2, y1 - (w - 1) / 2, w, w), pen.brush());
    return 0;
  }
  if (std::max(1, t.gc->width) == 1)
    t.p->drawLine(QPoint(x1, y1), QPoint(x2, y2));
  else
    t.p->drawLine(QPointF(x1 + 0.5, y1 + 0.5), QPointF(x2 + 0.5, y2 + 0.5));
  return 0;
}

int PgDrawLine(const PhPoint_t* p1, const PhPoint_t* p2) {
  if (p1 == nullptr || p2 == nullptr) return -1;
  return PgDrawILine(p1->x, p1->y, p2->x, p2->y);
}

// Uses the stroke colour or its dither, and covers one pixel whatever the stroke width.
int PgDrawPixel(const PhPoint_t* point) {
  if (point == nullptr) return -1;
  Target t = Prepare();
  if (!t.p) return t.clipped ? 0 : -1;
  FillRect(t.p, QRect(point->x, point->y, 1, 1), t.gc->stroke, t.gc->stroke_dither);
  return 0;
}

int PgDrawPolygon(const PhPoint_t* points, int count, const PhPoint_t* pos, unsigned flags) {
  if (points == nullptr || count <= 0) return -1;
  Target t = Prepare();
  if (!t.p) return t.clipped ? 0 : -1;
  flags = DefaultFlags(flags);
  QPolygonF poly = CentredPolygon(points, count, pos, flags & Pg_POLY_RELATIVE);
  // One point makes no outline, so it becomes a single pixel in the stroke colour, whichever of
  // fill and stroke was asked for.
  if (count == 1) {
    t.p->fillRect(QRectF(poly[0].x() - 0.5, poly[0].y() - 0.5, 1, 1),
                  ColourBrush(t.gc->stroke, t.gc->stroke_dither));
    return 0;
  }
  if ((flags & Pg_DRAW_FILL) && HasFill(*t.gc)) {
    t.p->setPen(Qt::NoPen);
    t.p->setBrush(ColourBrush(t.gc->fill, t.gc->fill_dither));
    // Odd-even filling leaves parts that the outline covers twice unfilled.
    t.p->drawPolygon(poly, Qt::OddEvenFill);
  }
  if ((flags & Pg_DRAW_STROKE) && HasStroke(*t.gc)) {
    t.p->setBrush(Qt::NoBrush);
    t.p->setPen(MakePen(*t.gc));
    if (flags & Pg_CLOSED)
      t.p->drawPolygon(poly);
    else
      t.p->drawPolyline(poly);
  }
  return 0;
}

int PgDrawPolyline(const PhPoint_t* points, int count, const PhPoint_t* pos) {
  return PgDrawPolygon(points, count, pos, Pg_DRAW_STROKE);
}

// The first point is the start and then three points at a time make a curve, two controls and an
// end; points left over are joined by straight lines. Six points give one curve through points 1
// to 3 and then lines to points 4 and 5.
int PgDrawBezier(const PhPoint_t* points, int count, unsigned flags) {
  if (points == nullptr || count < 2) return -1;
  Target t = Prepare();
  if (!t.p) return t.clipped ? 0 : -1;
  flags = DefaultFlags(flags);
  QPolygonF poly = CentredPolygon(points, count, nullptr, false);
  QPainterPath path(poly[0]);
  int i = 1;
  for (; i + 2 < count; i += 3) path.cubicTo(poly[i], poly[i + 1], poly[i + 2]);
  for (; i < count; ++i) path.lineTo(poly[i]);
  if ((flags & Pg_CLOSED) || (flags & Pg_DRAW_FILL)) path.closeSubpath();
  if ((flags & Pg_DRAW_FILL) && HasFill(*t.gc)) {
    t.p->setPen(Qt::NoPen);
    t.p->fillPath(path, ColourBrush(t.gc->fill, t.gc->fill_dither));
  }
  if ((flags & Pg_DRAW_STROKE) && HasStroke(*t.gc)) {
    // The path is built again because the first one is closed for filling; stroking that would
    // draw a closing edge on an open curve.
    QPainterPath stroke(poly[0]);
    int k = 1;
    for (; k + 2 < count; k += 3) stroke.cubicTo(poly[k], poly[k + 1], poly[k + 2]);
    for (; k < count; ++k) stroke.lineTo(poly[k]);
    if (flags & Pg_CLOSED) stroke.closeSubpath();
    t.p->setBrush(Qt::NoBrush);
    t.p->setPen(MakePen(*t.gc));
    t.p->drawPath(stroke);
  }
  return 0;
}

// The ellipse's bounding box: pixel-inclusive from the centre and radii, or the two
// corners with Pg_EXTENT_BASED.
static QRect EllipseBox(const PhPoint_t* c, const PhPoint_t* r, unsigned flags) {
  if (flags & Pg_EXTENT_BASED) return NormRect(c->x, c->y, r->x, r->y);
  // The centre pixel is counted once, so a radius of 5 about x = 20 spans 15 to 25, a width of 11.
  int rx = std::abs(r->x), ry = std::abs(r->y);
  return QRect(c->x - rx, c->y - ry, 2 * rx + 1, 2 * ry + 1);
}

int PgDrawEllipse(const PhPoint_t* centre, const PhPoint_t* radii, unsigned flags) {
  if (centre == nullptr || radii == nullptr) return -1;
  Target t = Prepare();
  if (!t.p) return t.clipped ? 0 : -1;
  flags = DefaultFlags(flags);
  QRect box = EllipseBox(centre, radii, flags);
  if ((flags & Pg_DRAW_FILL) && HasFill(*t.gc)) {
    t.p->setPen(Qt::NoPen);
    t.p->setBrush(ColourBrush(t.gc->fill, t.gc->fill_dither));
    t.p->drawEllipse(QRectF(box));
  }
  if ((flags & Pg_DRAW_STROKE) && HasStroke(*t.gc)) {
    t.p->setBrush(Qt::NoBrush);
    t.p->setPen(MakePen(*t.gc));
    // The stroke is drawn inset by half a pixel to run through the border pixels' centres, while
    // the fill above uses the whole box.
    t.p->drawEllipse(QRectF(box.x() + 0.5, box.y() + 0.5, box.width() - 1, box.height() - 1));
  }
  return 0;
}

// Draws an arc, a chord or a pie from start to end; angles count 65536 to the full turn. A plain
// arc has no area and so is not filled even when the fill flag is set.
int PgDrawArc(const PhPoint_t* centre, const PhPoint_t* radii, unsigned start, unsigned end,
              unsigned flags) {
  if (centre == nullptr || radii == nullptr) return -1;
  Target t = Prepare();
  if (!t.p) return t.clipped ? 0 : -1;
  QRect box = EllipseBox(centre, radii, flags);
  start &= 0xFFFF;
  end &= 0xFFFF;
  // The mask makes spans across zero work: from 0xC000 to 0x4000 the difference wraps to 0x8000,
  // half a turn. Equal angles would give 0 and are taken as the full circle.
  unsigned span = (end - start) & 0xFFFF;
  if (span == 0) span = 0x10000;
  // Qt counts in 1/16 degree, counter-clockwise from 3 o'clock like the programs.
  int a16 = static_cast<int>(std::lround(start * 5760.0 / 65536.0));
  // A full turn is 5760 of Qt's units, so 16384, a quarter, becomes 1440, or 90 degrees.
  int s16 = static_cast<int>(std::lround(span * 5760.0 / 65536.0));
  bool chord = flags & Pg_ARC_CHORD, pie = flags & Pg_ARC_PIE;
  if (!(flags & Pg_DRAW_FILL_STROKE)) flags |= Pg_DRAW_STROKE;
  if ((chord || pie) && (flags & Pg_DRAW_FILL) && HasFill(*t.gc)) {
    t.p->setPen(Qt::NoPen);
    t.p->setBrush(ColourBrush(t.gc->fill, t.gc->fill_dither));
    if (pie)
      t.p->drawPie(QRectF(box), a16, s16);
    else
      t.p->drawChord(QRectF(box), a16, s16);
  }
  if ((flags & Pg_DRAW_STROKE) && HasStroke(*t.gc)) {
    QRectF sb(box.x() + 0.5, box.y() + 0.5, box.width() - 1, box.height() - 1);
    t.p->setBrush(Qt::NoBrush);
    t.p->setPen(MakePen(*t.gc));
    if (pie)
      t.p->drawPie(sb, a16, s16);
    else if (chord)
      t.p->drawChord(sb, a16, s16);
    else
      t.p->drawArc(sb, a16, s16);
  }
  return 0;
}

int PgDrawGrid(const PhRect_t* rect, const PhPoint_t* grid) {
  if (rect == nullptr || grid == nullptr || grid->x <= 0 || grid->y <= 0) return -1;
  Target t = Prepare();
  if (!t.p) return t.clipped ? 0 : -1;
  if (!HasStroke(*t.gc)) return 0;
  QRect r = NormRect(rect->ul.x, rect->ul.y, rect->lr.x, rect->lr.y);
  QBrush b = ColourBrush(t.gc->stroke, t.gc->stroke_dither);
  // Lines start at the left edge and step on, so the right edge gets one only if a step lands
  // there: columns 0 to 10 with a step of 4 give lines at 0, 4 and 8. The rows below work alike.
  for (int x = r.left(); x <= r.right(); x += grid->x) t.p->fillRect(QRect(x, r.top(), 1, r.height()), b);
  for (int y = r.top(); y <= r.bottom(); y += grid->y) t.p->fillRect(QRect(r.left(), y, r.width(), 1), b);
  return 0;
}

// Paints a bevelled frame and, if the flags ask, the inside and an outline. DefaultFlags is not
// applied here, so a call with neither flag draws the frame alone.
static int BevelBox(const PhRect_t* rect, const PhPoint_t* round, PgColor_t colour, int depth,
                    unsigned flags) {
  if (rect == nullptr) return -1;
  Target t = Prepare();
  if (!t.p) return t.clipped ? 0 : -1;
  QRect r = NormRect(rect->ul.x, rect->ul.y, rect->lr.x, rect->lr.y);
  // At most half the shorter side, so that opposite edges do not cross: a box of 20 by 8 with
  // depth 10 gets 4.
  int d = std::clamp(depth, 0, std::min(r.width(), r.height()) / 2);
  bool set = flags & Pg_BEVEL_SET;
  // A set bevel swaps the two shades, putting the dark one at the top and left so that the box
  // looks pressed in.
  QColor light = Shade(colour, !set), dark = Shade(colour, set);
  bool rounded = round != nullptr && round->x >= 1;
  QRectF outer(r.x(), r.y(), r.width(), r.height());
  QRectF inner = outer.adjusted(d, d, -d, -d);
  double rx = rounded ? round->x : 0, ry = rounded ? std::max<short>(round->y, 1) : 0;
  if (rounded && ry <= 0) ry = rx;
  QPainterPath outer_path, inner_path;
  if (rounded) {
    outer_path.addRoundedRect(outer, rx, ry);
    // The inner corners follow the outer ones at distance d; once the depth exceeds the radius
    // they become square.
    inner_path.addRoundedRect(inner, std::max(0.0, rx - d), std::max(0.0, ry - d));
  } else {
    outer_path.addRect(outer);
    inner_path.addRect(inner);
  }
  t.p->setPen(Qt::NoPen);
  if (d > 0) {
    QPainterPath ring = outer_path.subtracted(inner_path);
    // The edge splits on the diagonal from the bottom-left to the top-right corner.
    QPainterPath upper;
    upper.addPolygon(QPolygonF() << outer.topLeft() << outer.topRight()
                                 << QPointF(outer.right() - d, outer.top() + d)
                                 << QPointF(outer.left() + d, outer.bottom() - d)
                                 << outer.bottomLeft());
    upper.closeSubpath();
    // The whole ring is painted dark first and its upper left half then covered with the light
    // shade, so this order matters.
    t.p->fillPath(ring, dark);
    t.p->fillPath(ring.intersected(upper), light);
  }
  if ((flags & Pg_DRAW_FILL) && HasFill(*t.gc))
    t.p->fillPath(inner_path, ColourBrush(t.gc->fill, t.gc->fill_dither));
  if ((flags & Pg_DRAW_STROKE) && HasStroke(*t.gc)) {
    if (rounded) {
      QPainterPath line;
      line.addRoundedRect(QRectF(r.x() + 0.5, r.y() + 0.5, r.width() - 1, r.height() - 1), rx, ry);
      FillAndStroke(t, line, Pg_DRAW_STROKE);
    } else {
      StrokeRect(t.p, *t.gc, r);
    }
  }
  return 0;
}

int PgDrawBevelBox(const PhRect_t* rect, PgColor_t colour, int depth, unsigned flags) {
  return BevelBox(rect, nullptr, colour, depth, flags);
}

int PgDrawRoundBevelBox(const PhRect_t* rect, const PhPoint_t* round, PgColor_t colour,
                        int depth, unsigned flags) {
  return BevelBox(rect, round, colour, depth, flags);
}

int PgDrawGradient(const PhPoint_t* ul, const PhPoint_t* lr, int kind, int transition,
                   unsigned transitions, PgColor_t c1, PgColor_t c2, PgColor_t c3,
                   PgColor_t c4) {
  if (ul == nullptr || lr == nullptr) return -1;
  Target t = Prepare();
  if (!t.p) return t.clipped ? 0 : -1;
  QRect r = NormRect(ul->x, ul->y, lr->x, lr->y);
  int w = r.width(), h = r.height();
  // Larger shapes are refused before any image memory is taken.
  if (w > 8192 || h > 8192) return -1;
  // Only the part that can show is worked out: within the target and its clip (a large shape
  // mostly outside the window costs no more than the part of it in view).
  QRect shown = r;
  if (QPaintDevice* device = t.p->device()) {
    // The device's rectangle is mapped back through the transform, so that it can be compared with
    // the shape in the shape's own coordinates.
    QRect in = t.p->transform().inverted().mapRect(QRect(0, 0, device->width(), device->height()));
    if (t.p->hasClipping()) in &= t.p->clipBoundingRect().toAlignedRect();
    // One pixel of margin absorbs rounding in the mapping, so no edge column or row is lost.
    shown &= in.adjusted(-1, -1, 1, 1);
  }
  if (shown.isEmpty()) return 0;
  QImage img(shown.width(), shown.height(), QImage::Format_RGB32);
  // The visible part's offset inside the full shape. Colours are worked out from the full size, so
  // clipping does not shift the gradient.
  const int x0 = shown.left() - r.left(), y0 = shown.top() - r.top();
  const int sw = shown.width(), sh = shown.height();
  // Dividing by the size less one makes the last pixel reach exactly 1 and so the pure end colour;
  // the lower bound of 1 avoids dividing by zero for a single row or column.
  double dw = std::max(1, w - 1), dh = std::max(1, h - 1);
  auto f = [&](double v) { return Bands(Transition(transition, std::clamp(v, 0.0, 1.0)), transitions); };
  if (kind == Pg_GRAD_VERTICAL) {
    for (int y = 0; y < sh; ++y) {
      QRgb c = Mix(c1, c2, f((y0 + y) / dh));
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      std::fill(line, line + sw, c);
    }
  } else if (kind == Pg_GRAD_HORIZONTAL || (kind != Pg_GRAD_DIAGR && kind != Pg_GRAD_DIAGF &&
                                            kind != Pg_GRAD_FOUR_COLOR)) {
    std::vector<QRgb> row(sw);
    // Rows are identical in a horizontal gradient, so one is worked out and copied to the others.
    for (int x = 0; x < sw; ++x) row[x] = Mix(c1, c2, f((x0 + x) / dw));
    for (int y = 0; y < sh; ++y) memcpy(img.scanLine(y), row.data(), sw * sizeof(QRgb));
  } else {
    for (int y = 0; y < sh; ++y) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      double fy = (y0 + y) / dh;
      for (int x = 0; x < sw; ++x) {
        double fx = (x0 + x) / dw;
        if (kind == Pg_GRAD_FOUR_COLOR) {
          double a = f(fx), b = f(fy);
          // c1 and c2 are the top left and top right corners, c3 and c4 the bottom ones: the two
          // edges are blended across first, then the results downwards.
          QRgb top = Mix(c1, c2, a), bottom = Mix(c3, c4, a);
          // Mix returns pixels with an alpha byte; it is masked off to turn them back into plain
          // colours for the second blend.
          line[x] = Mix(top & 0xFFFFFF, bottom & 0xFFFFFF, b);
        } else if (kind == Pg_GRAD_DIAGF) {
          // Runs from the top left corner, where the sum is 0, to the bottom right, where it is 2
          // and halves to 1.
          line[x] = Mix(c1, c2, f((fx + fy) / 2));
        } else {
          // Runs from the bottom left (0 + 1 - 1 = 0) to the top right (1 + 1 - 0 = 2, halved to
          // 1).
          line[x] = Mix(c1, c2, f((fx + 1.0 - fy) / 2));
        }
      }
    }
  }
  t.p->drawImage(shown.topLeft(), img);
  return 0;
}

// ---- text ----

int PgDrawText(const char* text, int len, const PhPoint_t* pos, unsigned flags) {
  if (text == nullptr || pos == nullptr) return -1;
  Target t = Prepare();
  if (!t.p) return t.clipped ? 0 : -1;
  // A negative length means the text ends at its zero byte; a given length is a limit, and an
  // earlier zero byte still ends the text.
  size_t bytes = len < 0 ? strlen(text) : strnlen(text, static_cast<size_t>(len));
  GuiFont* font = CurrentFont(*t.gc);
  const QFontMetrics& fm = font->metrics;
  // The width is needed only to align the text or fill behind it.
  int w = (flags & (Pg_TEXT_RIGHT | Pg_TEXT_CENTER | Pg_BACK_FILL))
              ? gui_text_advance(font, text, bytes)
              : 0;
  int x = pos->x, base = pos->y;
  if (flags & Pg_TEXT_RIGHT)
    x -= w;
  else if (flags & Pg_TEXT_CENTER)
    x -= w / 2;
  // The baseline is moved so that pos.y becomes the top, bottom or middle of the line. For the
  // middle, an ascent of 12 and a descent of 4 move it down by 4.
  if (flags & Pg_TEXT_TOP)
    base += fm.ascent();
  else if (flags & Pg_TEXT_BOTTOM)
    base -= fm.descent();
  else if (flags & Pg_TEXT_MIDDLE)
    base += (fm.ascent() - fm.descent()) / 2;
  // Comes before the test for a transparent text colour, so the background is filled even when the
  // letters themselves are not drawn.
  if ((flags & Pg_BACK_FILL) && HasFill(*t.gc) && w > 0)
    FillRect(t.p, QRect(QPoint(x, base - fm.ascent()), QPoint(x + w - 1, base + fm.descent())),
             t.gc->fill, t.gc->fill_dither);
  if (!t.gc->text_dither.on && Transparent(t.gc->text)) return 0;
  // A text that cannot reach the surface is not laid out (a scale of thousands of labels mostly
  // off the window would take seconds); the box is an upper bound of the text's.
  const int widest = std::max(fm.maxWidth(), 1);
  // The exact width is used when it was measured; otherwise bytes stand in for characters, which
  // UTF-8 never has more of: 10 bytes with a widest letter of 20 reach 200 pixels. The cap on
  // bytes keeps the product small enough for an int.
  const int reach = w > 0 ? w : widest * static_cast<int>(std::min<size_t>(bytes, 4096));
  const QRect box(QPoint(x - widest, base - fm.ascent() - 1),
                  QPoint(x + reach + widest, base + fm.descent() + 1));
  const QRect device(0, 0, t.p->device()->width(), t.p->device()->height());
  // Both forms are in the painter's logical coordinates, as the box is: Qt reports the clip that
  // way, and the device rectangle is mapped back through the transform.
  const QRect surface = t.p->hasClipping() ? t.p->clipBoundingRect().toAlignedRect()
                                           : t.p->transform().inverted().mapRect(device);
  if (!box.intersects(surface)) return 0;
  SetFont(t.p, font, flags & Pg_TEXT_UNDERLINE);
  t.p->setPen(QPen(ColourBrush(t.gc->text, t.gc->text_dither), 1));
  t.p->setBrush(Qt::NoBrush);
  t.p->drawText(QPoint(x, base), QString::fromUtf8(text, static_cast<qsizetype>(bytes)));
  return 0;
}

int PgDrawString(const char* text, const PhPoint_t* pos) { return PgDrawText(text, -1, pos, 0); }

PhRect_t* PgExtentText(PhRect_t* extent, const PhPoint_t* pos, const char* font,
                       const char* text, int len) {
  return PfExtentText(extent, pos, font, text, len);
}

// ---- bitmaps and images ----

int PgDrawBitmap(const void* bits, unsigned flags, const PhPoint_t* pos, const PhDim_t* size,
                 int bpl, long) {
  if (bits == nullptr || pos == nullptr || size == nullptr) return -1;
  if (size->w == 0 || size->h == 0) return 0;
  // A row must hold its pixels in whole bytes: 9 pixels need 2.
  if (bpl < (size->w + 7) / 8) return -1;
  Target t = Prepare();
  if (!t.p) return t.clipped ? 0 : -1;
  // The image uses the caller's bits in place, without a copy, and is drawn before the call
  // returns.
  QImage plane(static_cast<const uchar*>(bits), size->w, size->h, bpl, QImage::Format_Mono);
  QColor back = ((flags & Pg_BACK_FILL) && !Transparent(t.gc->fill)) ? gui_qcolor(t.gc->fill)
                                                                      : QColor(0, 0, 0, 0);
  QColor fore = gui_qcolor(t.gc->text);
  plane.setColorTable({back.rgba(), fore.rgba()});
  t.p->drawImage(QPoint(pos->x, pos->y), plane);
  return 0;
}

int PgDrawBitmapCx(PhDrawContext_t* dc, const void* bits, unsigned flags, const PhPoint_t* pos,
                   const PhDim_t* size, int bpl, long tag) {
  CxScope scope(dc);
  return PgDrawBitmap(bits, flags, pos, size, bpl, tag);
}

int PgDrawBitmapCxv(PhDrawContext_t* dc, const void* bits, unsigned flags, const PhPoint_t* pos,
                    const PhDim_t* size, int bpl, long tag) {
  return PgDrawBitmapCx(dc, bits, flags, pos, size, bpl, tag);
}

// Changes part of the palette used for indexed images, or puts the system palette back when given
// null or no entries.
int PgSetPalette(const PgColor_t* palette, long, short first, short count, int) {
  DrawGlobals& g = G();
  // The first call copies the system palette in, so the entries a partial change leaves alone have
  // proper colours.
  if (!g.palette_set) {
    memcpy(g.draw_palette, gui_system_palette(), sizeof g.draw_palette);
    g.palette_set = true;
  }
  if (palette == nullptr || count <= 0) {
    memcpy(g.draw_palette, gui_system_palette(), sizeof g.draw_palette);
    return 0;
  }
  // The range must fit the 256 entries: first 250 with count 10 would end at 260 and is refused.
  if (first < 0 || first + count > 256) return -1;
  memcpy(g.draw_palette + first, palette, count * sizeof(PgColor_t));
  return 0;
}

static const PgColor_t* DrawPalette() {
  DrawGlobals& g = G();
  return g.palette_set ? g.draw_palette : gui_system_palette();
}

int PgDrawImage(const void* data, int type, const PhPoint_t* pos, const PhDim_t* size, int bpl,
                long) {
  if (data == nullptr || pos == nullptr || size == nullptr) return -1;
  Target t = Prepare();
  if (!t.p) return t.clipped ? 0 : -1;
  QImage img = gui_qimage_of_data(data, type, size->w, size->h, bpl, DrawPalette(), 256);
  if (img.isNull()) return -1;
  t.p->drawImage(QPoint(pos->x, pos->y), img);
  return 0;
}

int PgDrawImageCx(PhDrawContext_t* dc, const void* data, int type, const PhPoint_t* pos,
                  const PhDim_t* size, int bpl, long tag) {
  CxScope scope(dc);
  return PgDrawImage(data, type, pos, size, bpl, tag);
}

// Draws an image through a one-bit mask: where the mask bit is clear the pixel is made
// transparent. A missing mask, or one whose rows are too short for the width, is ignored and the
// image drawn whole.
int PgDrawTImage(const void* data, int type, const PhPoint_t* pos, const PhDim_t* size, int bpl,
                 long, const void* mask, int mask_bpl) {
  if (data == nullptr || pos == nullptr || size == nullptr) return -1;
  Target t = Prepare();
  if (!t.p) return t.clipped ? 0 : -1;
  QImage img = gui_qimage_of_data(data, type, size->w, size->h, bpl, DrawPalette(), 256);
  if (img.isNull()) return -1;
  if (mask != nullptr && mask_bpl >= (size->w + 7) / 8) {
    // Clearing single pixels needs a format with alpha and 32 bits a pixel; the conversion also
    // keeps the caller's data from being written to.
    img = img.convertToFormat(QImage::Format_ARGB32);
    const auto* m = static_cast<const unsigned char*>(mask);
    for (int y = 0; y < img.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      const unsigned char* mr = m + static_cast<size_t>(y) * mask_bpl;
      for (int x = 0; x < img.width(); ++x)
        if (!(mr[x >> 3] & (0x80 >> (x & 7)))) line[x] = 0;
    }
  }
  t.p->drawImage(QPoint(pos->x, pos->y), img);
  return 0;
}

// Whether the kept conversion was made of the image's parts as they are now.
static bool SameParts(const ConvertedImage& c, const PhImage_t* image, size_t pixel_bytes,
                      size_t mask_bytes, size_t ghost_bytes) {
  const PhImage_t& r = c.record;
  // Addresses and sizes are compared first as the cheap test, and sizes again before the memcmp
  // calls so that those read equal lengths. The bytes must be compared too, since a program may
  // change pixels in the same buffer.
  return r.type == image->type && r.bpl == image->bpl && r.size.w == image->size.w &&
         r.size.h == image->size.h && r.image == image->image && r.mask_bm == image->mask_bm &&
         r.mask_bpl == image->mask_bpl && r.ghost_bitmap == image->ghost_bitmap &&
         r.ghost_bpl == image->ghost_bpl && r.palette == image->palette &&
         r.colors == image->colors && c.pixels.size() == pixel_bytes &&
         memcmp(c.pixels.data(), image->image, pixel_bytes) == 0 &&
         c.mask.size() == mask_bytes &&
         (mask_bytes == 0 || memcmp(c.mask.data(), image->mask_bm, mask_bytes) == 0) &&
         c.ghost.size() == ghost_bytes &&
         (ghost_bytes == 0 || memcmp(c.ghost.data(), image->ghost_bitmap, ghost_bytes) == 0) &&
         (image->palette == nullptr ||
          (c.palette.size() == static_cast<size_t>(std::max(0, image->colors)) &&
           memcmp(c.palette.data(), image->palette, c.palette.size() * sizeof(PgColor_t)) == 0));
}

// The image record as a Qt image; small images are converted once while they stay the same.
static QImage ImageOf(const PhImage_t* image) {
  // Without pixels or a row length there is nothing to compare later, so such records are
  // converted anew at each call.
  if (image->image == nullptr || image->bpl <= 0) return gui_qimage(image);
  size_t h = image->size.h;
  size_t pixel_bytes = static_cast<size_t>(image->bpl) * h;
  size_t mask_bytes = image->mask_bm && image->mask_bpl > 0 ? image->mask_bpl * h : 0;
  size_t ghost_bytes = image->ghost_bitmap && image->ghost_bpl > 0 ? image->ghost_bpl * h : 0;
  // Large images skip the cache, as keeping and comparing copies would cost too much: 64 rows of
  // 512 bytes, exactly 32768, are still kept.
  if (pixel_bytes > 32 * 1024) return gui_qimage(image);
  auto& images = G().images;
  auto it = images.find(image);
  if (it != images.end() && SameParts(it->second, image, pixel_bytes, mask_bytes, ghost_bytes))
    return it->second.image;
  QImage img = gui_qimage(image);
  // A failed conversion is not kept, so the next call tries again.
  if (img.isNull()) return img;
  // The cache is emptied only to make room for a new record; a changed image replaces its own
  // entry below.
  if (it == images.end() && images.size() >= 128) images.clear();
  ConvertedImage& c = images[image];
  c.record = *image;
  c.pixels.assign(image->image, image->image + pixel_bytes);
  c.mask.assign(image->mask_bm, image->mask_bm + mask_bytes);
  c.ghost.assign(image->ghost_bitmap, image->ghost_bitmap + ghost_bytes);
  if (image->palette != nullptr)
    c.palette.assign(image->palette, image->palette + std::max(0, image->colors));
  else
    c.palette.clear();
  c.image = img;
  return img;
}

int PgDrawPhImageRect(const PhPoint_t* pos, const PhImage_t* image, const PhRect_t* rect,
                      unsigned) {
  if (pos == nullptr || image == nullptr) return -1;
  Target t = Prepare();
  if (!t.p) return t.clipped ? 0 : -1;
  QImage img = ImageOf(image);
  if (img.isNull()) return -1;
  if (rect != nullptr) {
    // The part asked for is cut to the image, so one wholly outside it is empty and counts as
    // drawn.
    QRect src = NormRect(rect->ul.x, rect->ul.y, rect->lr.x, rect->lr.y) & img.rect();
    if (src.isEmpty()) return 0;
    t.p->drawImage(QPoint(pos->x, pos->y), img, src);
  } else {
    t.p->drawImage(QPoint(pos->x, pos->y), img);
  }
  return 0;
}

int PgPictureDraw(const PgPicture_t* picture) {
  if (picture == nullptr) return -1;
  Target t = Prepare();
  if (!t.p) return t.clipped ? 0 : -1;
  const QImage& image = gui_picture_image(picture);
  if (image.isNull()) return 0;  // nothing was drawn into it
  const PhRect_t area = PgPictureArea(picture);
  // The picture goes to the upper left corner of its own area, moved by the context's translation
  // like other primitives.
  t.p->drawImage(QPoint(area.ul.x, area.ul.y), image);
  return 0;
}

int PgDrawPhImage(const PhPoint_t* pos, const PhImage_t* image, unsigned flags) {
  return PgDrawPhImageRect(pos, image, nullptr, flags);
}

// Plain zeroed memory of this process, to be released with PgShmemDestroy. A size of 0 gets one
// byte, so a null result means that memory ran out.
void* PgShmemCreate(unsigned size, const char*) { return calloc(size ? size : 1, 1); }

int PgShmemDestroy(void* memory) {
  free(memory);
  return 0;
}
