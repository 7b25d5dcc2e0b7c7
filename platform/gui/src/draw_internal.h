// Private bridge between the drawing half of the GUI layer (draw context, images,
// fonts, printing) and the widget half (windows, raw widgets, test support).
// Only the layer's .cpp files include this header.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>

#include "platform/gui/geometry.h"
#include "platform/gui/image.h"
#include "platform/gui/draw.h"

struct PmMemoryContext_t;
struct PtWidget;
typedef struct PtWidget PtWidget_t;

// What the drawing half needs from the widget half, installed once at start-up
// (gui_set_draw_hooks). Every member may be NULL.
struct GuiDrawHooks {
  // The backing image of a window's region (a region id as PgSetRegion takes it), for
  // Pg* calls made outside a repaint (programs that draw straight into a window).
  // NULL when the region is unknown: the calls then do nothing.
  QImage* (*region_surface)(unsigned long rid);
  // The area of the region's backing image changed: show it (called at gui_draw_flush).
  void (*region_changed)(unsigned long rid, const QRect& area);
  // Renders a widget and its children with painter at offset (printing a widget).
  // False when the widget cannot be rendered.
  bool (*render_widget)(PtWidget_t* widget, QPainter* painter, const QPoint& offset);
};
void gui_set_draw_hooks(const GuiDrawHooks& hooks);

// Ends drawing into region backing images and reports the changed areas
// (region_changed). The event loop calls it before it waits for events; PgFlush too.
void gui_draw_flush();

// Makes painter the target of the Pg* calls until the matching gui_draw_end. Calls nest
// (a raw widget drawn while a window repaints): each end restores the previous target.
// clip is the damaged area in the painter's coordinates; nothing is drawn outside it.
// The draw state (colours, stroke, font) carries over from before the begin; the
// translation and user clip start empty; the whole state is restored at the end.
void gui_draw_begin(QPainter* painter, const QRect& clip);
void gui_draw_end();
// The painter the Pg* calls draw on now, NULL when there is none (the calls then do
// nothing and return -1 where they return a result).
QPainter* gui_draw_painter();

// Makes sure a Qt application object exists for fonts and painting: when none exists a
// QGuiApplication is created (the widget half creates its QApplication earlier, at PtInit).
void gui_ensure_app();

// The Qt font of a suite font name ("helv10b", "TextFont09", "courier", ...); an unknown
// name gives the default font (DejaVu Sans, 10 pixels).
QFont gui_qfont(const char* suite_font_name);
// The suite font name closest to a Qt font (family, pixel size, weight, style), for the
// font selector.
void gui_font_name_of(const QFont& font, char* name, int size);

// Colour conversions (Pg_TRANSPARENT gives a fully transparent QColor).
QColor gui_qcolor(PgColor_t colour);
PgColor_t gui_pgcolor(const QColor& colour);

// The image as a Qt image (ARGB32 when it has a transparency mask, else RGB32); the
// ghost plane is applied as dimmed pixels. A null QImage for a NULL or bad record.
QImage gui_qimage(const PhImage_t* image);
// A new heap record of the Qt image with every part owned (free with PhReleaseImage
// then free()). type 0 picks: palette images stay palette (type 16), others 33; a
// transparent pixel gives a transparency mask.
PhImage_t* gui_image_from_qimage(const QImage& image, int type = 0);

// The image of a memory context as it stands now (after PmMemFlush), for test support.
QImage gui_mc_qimage(const PmMemoryContext_t* mc);
