// Drawing speed of the GUI layer against Qt itself: the fixed mimic scene (5,000 objects,
// 1280 x 1024) drawn through the Pg* calls into a memory context and, in the same run,
// with a QPainter straight into a QImage of the same size, shape for shape as the layer
// draws them. Prints the median frame time of each, their ratio and the cost per object.
//
//   gui_draw_bench [frames [layer|qt]]   (default 41 frames of each, after 5 to warm up;
//                                         layer or qt: only that side, for a profiler)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QString>

#include "platform/gui/draw.h"
#include "platform/gui/image.h"
#include "bench/mimic_scene.h"

namespace {

using mimic_scene::Object;
using mimic_scene::Scene;

QColor Colour(PgColor_t c) { return QColor(PgRedValue(c), PgGreenValue(c), PgBlueValue(c)); }

// Turns a layer icon into a QImage with alpha, so that the raw side can draw it with a single
// drawImage. A pixel whose mask bit is clear becomes 0, fully transparent; a shown one gets alpha
// FF over its RGB.
QImage IconImage(const PhImage_t* icon) {
  QImage img(icon->size.w, icon->size.h, QImage::Format_ARGB32);
  for (int y = 0; y < icon->size.h; ++y)
    for (int x = 0; x < icon->size.w; ++x) {
      // The mask holds one bit per pixel, leftmost pixel in the highest bit, in rows of mask_bpl
      // bytes: x = 10 tests byte 1 of the row with 0x80 >> 2 = 0x20.
      bool shown = icon->mask_bm[y * icon->mask_bpl + x / 8] & (0x80 >> (x % 8));
      img.setPixel(x, y, shown ? (0xFF000000u | PiGetPixelRGB(icon, x, y)) : 0u);
    }
  return img;
}

// What a program drawing the scene with Qt directly keeps at hand.
struct RawResources {
  QFont font;
  // Indexed by Object::icon, so the order must stay that of scene.icons.
  std::vector<QImage> icons;
};

QPen Pen(const Object& o, bool dashed) {
  QPen pen(QBrush(Colour(o.stroke)), o.width);
  // A flat cap does not cover the line's end point, so one-pixel lines take the square cap to keep
  // their last pixel.
  pen.setCapStyle(o.width == 1 ? Qt::SquareCap : Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  if (dashed) {
    pen.setCapStyle(Qt::FlatCap);
    // Qt counts dash lengths in pen widths. Dividing by the width keeps 4 pixels on and 2 off for
    // every pen: width 2 gives {2, 1}. Square caps would lengthen each dash into its gap, hence
    // the flat cap.
    pen.setDashPattern({4.0 / o.width, 2.0 / o.width});
  }
  return pen;
}

void DrawRaw(QPainter& p, const Scene& scene, const RawResources& res) {
  p.fillRect(QRect(0, 0, mimic_scene::kWidth, mimic_scene::kHeight),
             Colour(mimic_scene::kBackground));
  p.setFont(res.font);
  QFontMetrics fm(res.font);
  for (const mimic_scene::Group& g : scene.groups) {
    // Both calls replace the previous group's setting, so nothing accumulates. The transform comes
    // first because the clip rectangle is read in the coordinates in force when it is set, here
    // the group's own.
    p.setTransform(QTransform::fromTranslate(g.origin.x, g.origin.y));
    p.setClipRect(QRect(QPoint(g.clip.ul.x, g.clip.ul.y), QPoint(g.clip.lr.x, g.clip.lr.y)));
    for (const Object& o : g.objects) {
      // Both corners belong to the box: x = 10 and x2 = 19 make it 10 wide.
      QRect box(QPoint(o.x, o.y), QPoint(o.x2, o.y2));
      switch (o.kind) {
        case mimic_scene::kFilledStrokedRect:
        case mimic_scene::kFilledRect:
          p.fillRect(box, Colour(o.fill));
          if (o.kind == mimic_scene::kFilledRect) break;
          p.setPen(Pen(o, false));
          p.setBrush(Qt::NoBrush);
          // An outline runs along its path, so a rectangle of width w touches w + 1 columns; one
          // less keeps a box of 10..19 within 10..19. Wider pens go through the pixel centres,
          // from 10.5 to 19.5.
          if (o.width == 1)
            p.drawRect(QRect(box.x(), box.y(), box.width() - 1, box.height() - 1));
          else
            p.drawRect(QRectF(box.x() + 0.5, box.y() + 0.5, box.width() - 1, box.height() - 1));
          break;
        case mimic_scene::kLine:
        case mimic_scene::kDashedLine:
          p.setPen(Pen(o, o.kind == mimic_scene::kDashedLine));
          p.setBrush(Qt::NoBrush);
          if (o.width == 1)
            p.drawLine(QPoint(o.x, o.y), QPoint(o.x2, o.y2));
          else
            p.drawLine(QPointF(o.x + 0.5, o.y + 0.5), QPointF(o.x2 + 0.5, o.y2 + 0.5));
          break;
        case mimic_scene::kEllipse:
          p.setPen(Qt::NoPen);
          p.setBrush(Colour(o.fill));
          p.drawEllipse(QRectF(box));
          // The fill is drawn over the whole box without a pen, then the outline on top of it with
          // the brush off, as two separate shapes.
          p.setBrush(Qt::NoBrush);
          p.setPen(Pen(o, false));
          p.drawEllipse(QRectF(box.x() + 0.5, box.y() + 0.5, box.width() - 1, box.height() - 1));
          break;
        case mimic_scene::kText:
          p.setPen(Colour(o.stroke));
          p.drawText(QPoint(o.x, o.y2), QString::fromUtf8(scene.texts[o.text].c_str()));
          break;
        case mimic_scene::kValue: {
          QString s = QString::fromUtf8(scene.texts[o.text].c_str());
          int w = fm.horizontalAdvance(s);
          // Right-aligned to x2: a text 30 wide with x2 = 200 starts at 170 and its background
          // covers 170..199. y2 is the baseline, so the background reaches from the ascent above
          // it to the descent below.
          int x = o.x2 - w;
          p.fillRect(QRect(QPoint(x, o.y2 - fm.ascent()), QPoint(x + w - 1, o.y2 + fm.descent())),
                     Colour(o.fill));
          p.setPen(Colour(o.stroke));
          p.drawText(QPoint(x, o.y2), s);
          break;
        }
        case mimic_scene::kPolygon: {
          PhPoint_t pts[5];
          mimic_scene::PolygonOf(o, pts);
          QPolygonF poly;
          for (const PhPoint_t& pt : pts) poly << QPointF(pt.x + 0.5, pt.y + 0.5);
          p.setPen(Qt::NoPen);
          p.setBrush(Colour(o.fill));
          // Fill and outline are separate calls again; drawPolygon joins the last point to the
          // first by itself.
          p.drawPolygon(poly, Qt::OddEvenFill);
          p.setBrush(Qt::NoBrush);
          p.setPen(Pen(o, false));
          p.drawPolygon(poly);
          break;
        }
        case mimic_scene::kIcon:
          p.drawImage(QPoint(o.x, o.y), res.icons[o.icon]);
          break;
        case mimic_scene::kGradient: {
          QRect r(QPoint(o.x, o.y), QPoint(o.x2 + 12, o.y + 7));
          // Equal y values make the gradient purely horizontal, from the fill colour at the left
          // edge to the stroke colour at the right.
          QLinearGradient grad(r.left(), 0, r.right(), 0);
          grad.setColorAt(0, Colour(o.fill));
          grad.setColorAt(1, Colour(o.stroke));
          p.fillRect(r, grad);
          break;
        }
      }
    }
  }
}

// Sorts its own copy, so the caller's order stays. The vector must not be empty; an even count
// gives the upper of the two middle values.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <typename F>
double Millis(F&& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0 and is raised to 1, so the medians have at least one
  // frame.
  int frames = argc > 1 ? std::max(1, atoi(argv[1])) : 41;
  const char* only = argc > 2 ? argv[2] : "";
  Scene scene;
  mimic_scene::Build(&scene);

  // The layer's memory context (it also starts the Qt application the raw side needs).
  PhImage_t image;
  memset(&image, 0, sizeof image);
  image.type = Pg_IMAGE_DIRECT_8888;
  PhDim_t dim{mimic_scene::kWidth, mimic_scene::kHeight};
  PmMemoryContext_t* mc = PmMemCreateMC(&image, &dim, nullptr);
  if (mc == nullptr) {
    fprintf(stderr, "gui_draw_bench: no memory context\n");
    return 1;
  }
  auto layer_frame = [&] {
    PmMemStart(mc);
    mimic_scene::DrawThroughLayer(scene);
    PmMemStop(mc);
  };

  RawResources res;
  res.font = QFont(QStringLiteral("DejaVu Sans"));
  // Size, kerning and hinting decide the glyph shapes and advances, so a change here alters the
  // value backgrounds and the count of differing pixels too.
  res.font.setPixelSize(10);
  res.font.setKerning(false);
  res.font.setHintingPreference(QFont::PreferFullHinting);
  for (PhImage_t* icon : scene.icons) res.icons.push_back(IconImage(icon));
  QImage raw_image(mimic_scene::kWidth, mimic_scene::kHeight, QImage::Format_RGB32);
  raw_image.fill(Qt::black);
  // The painter lives for one frame, so its setup and end are part of the raw time.
  auto raw_frame = [&] {
    QPainter p(&raw_image);
    DrawRaw(p, scene, res);
  };

  if (strcmp(only, "layer") == 0 || strcmp(only, "qt") == 0) {
    for (int i = 0; i < frames; ++i) {
      // The first letter is enough, as only "layer" and "qt" get here.
      if (only[0] == 'l') layer_frame();
      else raw_frame();
    }
    return 0;
  }
  for (int i = 0; i < 5; ++i) {
    layer_frame();
    raw_frame();
  }
  std::vector<double> layer, raw;
  for (int i = 0; i < frames; ++i) {
    // Alternating, so that both see the same load of the machine.
    layer.push_back(Millis(layer_frame));
    raw.push_back(Millis(raw_frame));
  }

  // How close the two drawings are (gradients are Qt's own on the raw side).
  PmMemFlush(mc, &image);
  // Compares the last frame of each side. The mask drops the top byte, which RGB32 keeps at FF,
  // leaving plain RGB.
  long differing = 0;
  for (int y = 0; y < mimic_scene::kHeight; ++y)
    for (int x = 0; x < mimic_scene::kWidth; ++x)
      if (PiGetPixelRGB(&image, x, y) != (raw_image.pixel(x, y) & 0xFFFFFFu)) ++differing;
  PmMemReleaseMC(mc);
  PhReleaseImage(&image);

  double ml = Median(layer), mr = Median(raw);
  // Turns milliseconds per frame into microseconds per object: with 5,000 objects the factor is
  // 0.2, so a 4 ms frame costs 0.8 us each.
  double per = 1000.0 / scene.objects;
  printf("scene: %d objects, %d x %d, %d frames of each\n", scene.objects, mimic_scene::kWidth,
         mimic_scene::kHeight, frames);
  printf("layer  median %8.3f ms  %6.3f us/object\n", ml, ml * per);
  printf("raw Qt median %8.3f ms  %6.3f us/object\n", mr, mr * per);
  printf("ratio layer/Qt %.3f  (layer overhead %.3f us/object)\n", ml / mr, (ml - mr) * per);
  printf("pixels differing between the two drawings: %ld of %d\n", differing,
         mimic_scene::kWidth * mimic_scene::kHeight);
  // The ratio is only reported; it does not affect the exit status.
  return 0;
}
