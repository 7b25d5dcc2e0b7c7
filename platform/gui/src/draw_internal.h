// Private bridge between the drawing half of the GUI layer (draw context, images,
// fonts, printing) and the widget half (windows, raw widgets, test support).
// Only the layer's .cpp files include this header.
#pragma once

#include <string>
#include <unordered_map>

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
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
GuiDrawHooks gui_draw_hooks();

// Ends drawing into region backing images and reports the changed areas
// (region_changed). The event loop calls it before it waits for events; PgFlush too.
void gui_draw_flush();
// The surface of a region is freed: drawing into it pending ends without its window's update.
void gui_draw_surface_gone(const QImage* surface);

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
// The Pg* calls keep the painter's state between primitives and set only what changed.
// Whoever begins or ends a painter they draw on, or changes its state behind them,
// calls this so that the next call sets the whole state again.
void gui_draw_forget_state();

// Makes sure a Qt application object exists for fonts and painting: when none exists a
// QApplication is created (so the widget half can use it; it checks for one first).
// Without a display and without QT_QPA_PLATFORM the offscreen platform is chosen.
void gui_ensure_app();
// Creates the one Qt application. Qt takes the whole locale from the environment; the C
// library is then put back to the C locale but for the character type, so that numbers and
// dates through it (printf, strtod, sscanf, strftime) read and write alike on any machine, in
// files, requests and values to the plant. Qt's own widgets keep the user's locale.
void gui_new_application(int& argc, char** argv);
// The object a key press being delivered was sent to first (before Qt hands it on to the
// parents of a widget that left it); null outside a key press's delivery.
QObject* gui_key_first_receiver();

// The Qt font of a suite font name ("helv10b", "TextFont09", "courier", ...); an unknown
// name gives the default font (DejaVu Sans, 10 pixels).
QFont gui_qfont(const char* suite_font_name);
// Its metrics (kept for the life of the process).
const QFontMetrics& gui_qfont_metrics(const char* suite_font_name);
// A suite font resolved once (kept for the life of the process): the Qt font, the same
// underlined, its metrics and the advances of the texts measured in it (UTF-8 text to
// pixels).
struct GuiFont {
  QFont font;
  QFont underlined;
  QFontMetrics metrics{QFont()};
  std::unordered_map<std::string, int> advances;
};
// The resolved font of a suite font name (an unknown name: the default font); never NULL.
GuiFont* gui_font(const char* suite_font_name);
// The advance in pixels of len bytes of UTF-8 text in the font, measured once per text.
int gui_text_advance(GuiFont* font, const char* utf8, size_t len);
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

// ---- shared between the drawing sources (draw*.cpp, image*.cpp, print*.cpp) ----

#include <string>
#include <vector>

#include <QTransform>

struct GuiDither {
  bool on = false;
  PgColor_t c1 = 0;
  PgColor_t c2 = 0;
  unsigned char pattern[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};

// The graphics state of a draw context.
struct GuiGcState {
  PgColor_t stroke = 0x000000;
  PgColor_t fill = 0xFFFFFF;
  PgColor_t text = 0x000000;
  int width = 1;
  int cap = 0;
  int join = 0;
  std::vector<unsigned char> dash;
  long dash_scale = 0x10000;
  GuiDither stroke_dither;
  GuiDither fill_dither;
  GuiDither text_dither;
  std::string font = "helv12";
  PhPoint_t translation{0, 0};
  // User clip stack in target coordinates; the top is in force (empty: none).
  std::vector<QRect> clips;
};

enum GuiDcKind { kGuiDcDefault = 0, kGuiDcMemory = 1, kGuiDcPrint = 2 };

struct PhDrawContext_t {
  GuiDcKind kind = kGuiDcDefault;
  GuiGcState gc;
  unsigned long rid = 0;       // default context: region bound by PgSetRegion
  // Memory and print contexts: the painter while started, its base transform (to which
  // the translation is added) and the area drawing is limited to (null: none).
  QPainter* painter = nullptr;
  QTransform base;
  QRect base_clip;
  PhDrawContext_t* previous = nullptr;  // the context current before this one started
};

PhDrawContext_t* gui_current_dc();
void gui_set_current_dc(PhDrawContext_t* dc);

// The image a picture keeps (premultiplied ARGB) and its place, for PgPictureDraw.
const QImage& gui_picture_image(const PgPicture_t* picture);

// Converts raw pixel data of an image type into a Qt image (a deep copy); palette
// entries for palette types (NULL: the current draw palette). A null image for an
// unknown type.
QImage gui_qimage_of_data(const void* data, int type, int width, int height, int bpl,
                          const PgColor_t* palette, int colors);
// Writes a Qt image into an image record's pixels (its type, size and bpl; the pixel
// data is allocated when NULL). Palette types take the nearest palette entry.
int gui_store_qimage(const QImage& source, PhImage_t* image);
// The system palette (256 entries).
const PgColor_t* gui_system_palette();

// Writes bytes to path through a temporary file in the same directory, so the file is either
// the old one or the whole new one. False (errno set, no temporary left) when that fails.
bool gui_write_file_atomically(const std::string& path, const QByteArray& bytes);
