// The shape and text format dialogs GenFormat and TextData, and the gradient parameters dialog
// DialGradient both open. They edit the dialog object (a copy of the selected object) in place;
// the editor keeps or drops the copy by the dialog result.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>
#include <string>

#include "client/codepage.h"
#include "client/numtext.h"
#include "client/paths.h"
#include "mimic/editor/panelsmith.h"
#include "mimic/editor/src/editor_internal.h"
#include "mimic/objects/gobdraw.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "suite/dvlapp.h"
#include "suite/dvlcolorsel.h"
#include "suite/dvlfont.h"

namespace {

constexpr int kNotTyped = 1000;

PtWidget_t* gGF = nullptr;
PtWidget_t* gText = nullptr;
Gob* gGob = nullptr;

// A polygon's or Bezier's position typed: where its extent begins once applied.
bool position_typed;
// A box's corner when the dialog opened.
PhPoint_t pre_corner;
// Arc state of the general format dialog.
int pre_radius, pre_angle_start, pre_angle_end, new_angle_start, new_angle_end;
// Text state.
char cpTempText[256];
int TempWidth, TempHeight;

short S16(long v) { return static_cast<short>(v); }

using ps::Attach;
using ps::Cb;
using ps::Enable;
using ps::IsSet;
using ps::SetColour;
using ps::SetNumber;
using ps::SetSet;
using ps::BlockCanvas;
PtWidget_t* Wd(PtWidget_t* window, const char* name) { return ps::DialogWidget(window, name); }

void SetText(PtWidget_t* w, long value) {
  char text[24];
  snprintf(text, sizeof text, "%ld", value);
  if (w != nullptr) PtSetResource(w, Pt_ARG_TEXT_STRING, text, 0);
}

const char* TextOf(PtWidget_t* w, PtCallbackInfo_t* info) {
  auto* cb = info != nullptr ? static_cast<PtTextCallback_t*>(info->cbdata) : nullptr;
  if (cb != nullptr && cb->text != nullptr) return cb->text;
  const char* text = nullptr;
  if (w != nullptr) PtGetResource(w, Pt_ARG_TEXT_STRING, &text, 0);
  return text != nullptr ? text : "";
}
long NumberOf(PtCallbackInfo_t* info) {
  auto* cb = info != nullptr ? static_cast<PtNumericIntegerCallback_t*>(info->cbdata) : nullptr;
  return cb != nullptr ? cb->numeric_value : 0;
}

bool IsBoxType(int t) { return t == GT_Rect || t == GT_Ellipse || t == GT_Bevel; }
bool IsPointType(int t) { return t == GT_Poly || t == GT_Bezier; }
bool IsArcType(int t) { return t == GT_Chord || t == GT_Pie || t == GT_Arc; }

int End(PtWidget_t*& window, int result) { return ps::EndDialog(window, result); }

// ---- General format ----

// A coordinate, size, radius or angle typed into a field: a whole number as the field holds it.
// A text that is no such number ("12,5", "12a", a lone "-" while typing) changes nothing; Apply
// refuses it in words.
bool TypedWhole(const char* text, int* value) {
  long long number = 0;
  if (!TextToWhole(text, -32768, 32767, &number)) return false;
  *value = static_cast<int>(number);
  return true;
}
// A box's width or height: from one side to the other across the drawing's coordinates
// (wider than half of them, as the Tools window's size field makes it).
bool TypedSize(const char* text, int* value) {
  long long number = 0;
  if (!TextToWhole(text, -65535, 65535, &number)) return false;
  *value = static_cast<int>(number);
  return true;
}
bool IsSizeField(const char* name) { return strcmp(name, "GFW") == 0 || strcmp(name, "GFH") == 0; }

#define GF_TEXT(fn, ...)                                          \
  int fn(PtWidget_t* w, void*, PtCallbackInfo_t* info) {            \
    int value = 0;                                                  \
    if (gGob == nullptr || !TypedWhole(TextOf(w, info), &value)) return Pt_CONTINUE; \
    __VA_ARGS__;                                                    \
    return Pt_CONTINUE;                                             \
  }

// Whether every point moved stays within the drawing's coordinates.
bool PointsFit(int dx, int dy) {
  for (int i = 0; gGob->points != nullptr && i <= GobPoly(gGob)->count; ++i)
    if (gGob->points[i].x + dx < INT16_MIN || gGob->points[i].x + dx > INT16_MAX ||
        gGob->points[i].y + dy < INT16_MIN || gGob->points[i].y + dy > INT16_MAX)
      return false;
  return true;
}
// The points and the extent moved; false, and nothing moved, where a point would leave the
// drawing's coordinates (kept, it would wrap to the other side of the drawing).
bool MovePoints(int dx, int dy) {
  if (!PointsFit(dx, dy)) return false;
  GobPolyData* poly = GobPoly(gGob);
  for (int i = 0; gGob->points != nullptr && i <= poly->count; ++i)
    gGob->points[i].x = S16(gGob->points[i].x + dx), gGob->points[i].y = S16(gGob->points[i].y + dy);
  gGob->extent.ul.x = S16(gGob->extent.ul.x + dx), gGob->extent.lr.x = S16(gGob->extent.lr.x + dx);
  gGob->extent.ul.y = S16(gGob->extent.ul.y + dy), gGob->extent.lr.y = S16(gGob->extent.lr.y + dy);
  return true;
}

bool Fits(long v) { return v >= INT16_MIN && v <= INT16_MAX; }

// Whether the arc's centre, ends and extent moved stay within the drawing's coordinates.
bool ArcFits(int dx, int dy) {
  const GobArcData* a = GobArc(gGob);
  for (const PhPoint_t& p : {a->centre, a->start, a->end, gGob->extent.ul, gGob->extent.lr})
    if (!Fits(p.x + dx) || !Fits(p.y + dy)) return false;
  return true;
}
// The arc moved; false, and nothing moved, where a point would leave the drawing's coordinates.
bool MoveArc(int dx, int dy) {
  if (!ArcFits(dx, dy)) return false;
  GobArcData* a = GobArc(gGob);
  for (PhPoint_t* p : {&a->centre, &a->start, &a->end}) p->x = S16(p->x + dx), p->y = S16(p->y + dy);
  gGob->extent.ul.x = S16(gGob->extent.ul.x + dx), gGob->extent.lr.x = S16(gGob->extent.lr.x + dx);
  gGob->extent.ul.y = S16(gGob->extent.ul.y + dy), gGob->extent.lr.y = S16(gGob->extent.lr.y + dy);
  return true;
}

// A box's side placed from its corner and size typed; false, and nothing changed, where the far
// side would leave the drawing's coordinates.
bool PlaceSide(short* low, short* high, long from, long size) {
  if (!Fits(from) || !Fits(from + size)) return false;
  *low = S16(from), *high = S16(from + size);
  return true;
}

GF_TEXT(GFX, {
  if (IsBoxType(gGob->type)) {
    GobBoxData* b = GobBox(gGob);
    PlaceSide(&b->x1, &b->x2, value, b->x2 - b->x1);
  } else if (IsPointType(gGob->type)) {
    MovePoints(value - gGob->extent.ul.x, 0);
    position_typed = true;
  }
})
GF_TEXT(GFY, {
  if (IsBoxType(gGob->type)) {
    GobBoxData* b = GobBox(gGob);
    PlaceSide(&b->y1, &b->y2, value, b->y2 - b->y1);
  } else if (IsPointType(gGob->type)) {
    MovePoints(0, value - gGob->extent.ul.y);
    position_typed = true;
  }
})
int GFW(PtWidget_t* w, void*, PtCallbackInfo_t* info) {
  int value = 0;
  if (gGob != nullptr && IsBoxType(gGob->type) && TypedSize(TextOf(w, info), &value))
    PlaceSide(&GobBox(gGob)->x1, &GobBox(gGob)->x2, GobBox(gGob)->x1, value);
  return Pt_CONTINUE;
}
int GFH(PtWidget_t* w, void*, PtCallbackInfo_t* info) {
  int value = 0;
  if (gGob != nullptr && IsBoxType(gGob->type) && TypedSize(TextOf(w, info), &value))
    PlaceSide(&GobBox(gGob)->y1, &GobBox(gGob)->y2, GobBox(gGob)->y1, value);
  return Pt_CONTINUE;
}
GF_TEXT(GFXC, { if (IsArcType(gGob->type)) MoveArc(value - GobArc(gGob)->centre.x, 0); })
GF_TEXT(GFYC, { if (IsArcType(gGob->type)) MoveArc(0, value - GobArc(gGob)->centre.y); })
GF_TEXT(GFR, {
  if (IsArcType(gGob->type)) GobArc(gGob)->radius = PhPoint_t{S16(value), S16(value)};
})
GF_TEXT(GFAS, { new_angle_start = value; })
GF_TEXT(GFAE, { new_angle_end = value; })
#undef GF_TEXT

int GFLineWidth(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  if (gGob != nullptr) static_cast<GobShape*>(gGob->data)->width = static_cast<int16_t>(NumberOf(info));
  return Pt_CONTINUE;
}
int GFNoFill(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (gGob == nullptr) return Pt_CONTINUE;
  if (IsSet(w)) gGob->flags |= GOB_NO_FILL;
  else gGob->flags &= ~GOB_NO_FILL;
  return Pt_CONTINUE;
}
int GFGradient(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (gGob == nullptr) return Pt_CONTINUE;
  const bool on = IsSet(w);
  if (on) gGob->flags |= GOB_GRADIENT;
  else gGob->flags &= ~GOB_GRADIENT;
  Enable(Wd(gGF, "GFParamsGradient"), on);
  return Pt_CONTINUE;
}
int GFStroke(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (gGob != nullptr) ps::EditColour(gGF, w, &GobColours(gGob)->colour);
  return Pt_CONTINUE;
}
int GFFill(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (gGob != nullptr) ps::EditColour(gGF, w, &GobColours(gGob)->fill);
  return Pt_CONTINUE;
}
int GFBottomStroke(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (gGob != nullptr && gGob->type == GT_Bevel)
    ps::EditColour(gGF, w, &reinterpret_cast<GobBevelData*>(gGob->data)->bevel_colour);
  return Pt_CONTINUE;
}
int GradientParams(PtWidget_t*, void*, PtCallbackInfo_t*) {
  if (gGob == nullptr) return Pt_CONTINUE;
  GobGradient* g = gGob->type == GT_Text ? &GobText(gGob)->gradient
                                          : &static_cast<GobShape*>(gGob->data)->gradient;
  EditGradient(g);
  return Pt_CONTINUE;
}

// A point at its distance from the centre scaled, staying in its quadrant. (The quadrant's own
// distances are turned with the quadrant, so they are not used here: taken as x and y they would
// mirror points of the upper left and lower right quadrants across the diagonal.)
void ScalePoint(const PhPoint_t& centre, PhPoint_t* p, double s) {
  p->x = S16(static_cast<long>(centre.x + (p->x - centre.x) * s));
  p->y = S16(static_cast<long>(centre.y + (p->y - centre.y) * s));
}

// The point of an arc at a typed angle in degrees.
void PlaceAtAngle(const PhPoint_t& centre, int radius, int degrees, PhPoint_t* p) {
  const long a = static_cast<long>(degrees) * 182;
  const double r = degrees * 3.141593 / 180;
  const int ds = static_cast<int>(std::fabs(radius * std::sin(r)));
  const int dc = static_cast<int>(std::fabs(radius * std::cos(r)));
  p->x = S16((a <= 0x4000 || a > 0xBFFF) ? centre.x + dc : centre.x - dc);
  p->y = S16(a <= 0x8000 ? centre.y - ds : centre.y + ds);
}

int GFApply(PtWidget_t*, void*, PtCallbackInfo_t*) {
  // Every field that edits this object holds a whole number, or the dialog stays open and says
  // which text it cannot take: the object is never kept with a value cut from what was typed.
  if (gGob != nullptr) {
    const int t = gGob->type;
    const std::initializer_list<const char*> box = {"GFX", "GFY", "GFW", "GFH"};
    const std::initializer_list<const char*> point = {"GFX", "GFY"};
    const std::initializer_list<const char*> arc = {"GFX_C", "GFY_C", "GFR", "GFAS", "GFAE"};
    const std::initializer_list<const char*> none = {};
    for (const char* name : IsBoxType(t) ? box : IsPointType(t) ? point : IsArcType(t) ? arc : none) {
      const char* text = TextOf(Wd(gGF, name), nullptr);
      int value = 0;
      if (Wd(gGF, name) != nullptr && !(IsSizeField(name) ? TypedSize(text, &value) : TypedWhole(text, &value))) {
        const long long high = IsSizeField(name) ? 65535 : 32767, low = IsSizeField(name) ? -65535 : -32768;
        ps::TellWords(TypedWholeRefusal(TypedTextToWhole(text, low, high, nullptr), text, low, high));
        return Pt_CONTINUE;
      }
    }
  }
  // A box takes its corner and size as typed, an arc its centre and radius: a corner, size,
  // centre or radius that would carry a side or a point past the drawing's coordinates is told
  // as a number past them is (kept, it would wrap to the other side of the drawing), and the
  // dialog stays open to mend it. (A keystroke on the way that would carry one past them changes
  // nothing: Apply places the object from what the fields show.)
  auto Typed = [](const char* name) {
    int value = 0;
    const char* text = TextOf(Wd(gGF, name), nullptr);
    if (IsSizeField(name)) TypedSize(text, &value);
    else TypedWhole(text, &value);
    return value;
  };
  auto Refuse = [](const char* name) {
    ps::Tell(27569, Utf8ToCp866(TextOf(Wd(gGF, name), nullptr)).c_str());
    return Pt_CONTINUE;
  };
  if (gGob != nullptr && IsBoxType(gGob->type)) {
    GobBoxData* b = GobBox(gGob);
    const int x = Typed("GFX"), y = Typed("GFY"), w = Typed("GFW"), h = Typed("GFH");
    if (!PlaceSide(&b->x1, &b->x2, x, w)) return Refuse(Fits(pre_corner.x + w) ? "GFX" : "GFW");
    if (!PlaceSide(&b->y1, &b->y2, y, h)) return Refuse(Fits(pre_corner.y + h) ? "GFY" : "GFH");
  }
  if (gGob != nullptr && IsArcType(gGob->type)) {
    GobArcData* a = GobArc(gGob);
    // A radius or an angle typed places the arc's points again on its circle about the centre
    // typed, which must then stay within the coordinates (the radius is to blame where the one
    // it had would fit). Moved only, the arc keeps its points as they are (and an arc whose
    // circle passes the edge, its points within, is applied as it stands).
    const int x = Typed("GFX_C"), y = Typed("GFY_C");
    const long r = std::labs(a->radius.x), was = std::labs(pre_radius);
    const bool placed = a->radius.x != pre_radius ||
                        (new_angle_start != kNotTyped && new_angle_start != pre_angle_start) ||
                        (new_angle_end != kNotTyped && new_angle_end != pre_angle_end);
    auto Round = [](long centre, long radius) { return Fits(centre - radius) && Fits(centre + radius); };
    if (placed && !Round(x, r)) return Refuse(Round(x, was) ? "GFR" : "GFX_C");
    if (placed && !Round(y, r)) return Refuse(Round(y, was) ? "GFR" : "GFY_C");
    const int dx = x - a->centre.x, dy = y - a->centre.y;
    if (!MoveArc(dx, dy)) return Refuse(ArcFits(dx, 0) ? "GFY_C" : "GFX_C");
  }
  if (gGob != nullptr && IsArcType(gGob->type)) {
    GobArcData* a = GobArc(gGob);
    const int radius = a->radius.x;
    // An arc whose radius was 0 when the dialog opened is not rescaled: there is no ratio.
    if (radius != 0 && pre_radius != 0 && radius != pre_radius) {
      const double s = static_cast<double>(radius) / pre_radius;
      ScalePoint(a->centre, &a->start, s);
      ScalePoint(a->centre, &a->end, s);
    }
    if (new_angle_start != kNotTyped && new_angle_start != pre_angle_start)
      PlaceAtAngle(a->centre, radius, new_angle_start, &a->start);
    if (new_angle_end != kNotTyped && new_angle_end != pre_angle_end)
      PlaceAtAngle(a->centre, radius, new_angle_end, &a->end);
    // The radius and angles follow from the points placed, as every draw takes them: the
    // extent the editor gives the arc now is the one it has once drawn (and opened again).
    UpdateArcGeometry(a);
  }
  // The corner typed for a polygon or Bezier is its extent's, which its line width (edited here
  // too) widens around the points: the points are placed so that the corner is the one typed.
  // A corner that would carry a point past the drawing's coordinates is told, as a number past
  // them is, and the dialog stays open to mend it.
  if (gGob != nullptr && IsPointType(gGob->type) && position_typed) {
    int x = 0, y = 0;
    if (TypedWhole(TextOf(Wd(gGF, "GFX"), nullptr), &x) && TypedWhole(TextOf(Wd(gGF, "GFY"), nullptr), &y)) {
      SetGobExtent(gGob);
      const int dx = x - gGob->extent.ul.x, dy = y - gGob->extent.ul.y;
      if (!MovePoints(dx, dy)) {
        ps::Tell(27569, Utf8ToCp866(TextOf(Wd(gGF, PointsFit(dx, 0) ? "GFY" : "GFX"), nullptr)).c_str());
        return Pt_CONTINUE;
      }
    }
  }
  return End(gGF, 1);
}
int GFCancel(PtWidget_t*, void*, PtCallbackInfo_t*) { return End(gGF, -1); }

// ---- Text ----

int TextChange(PtWidget_t* w, void*, PtCallbackInfo_t* info);
int TextApply(PtWidget_t*, void*, PtCallbackInfo_t*);

int TextChange(PtWidget_t* w, void*, PtCallbackInfo_t* info) {
  std::string cp866(strlen(TextOf(w, info)) + 1, '\0');
  unc_to_cp866(TextOf(w, info), cp866.data(), static_cast<int>(cp866.size()));
  snprintf(cpTempText, sizeof cpTempText, "%s", cp866.c_str());
  const size_t n = strlen(cpTempText);
  if (n >= 2 && cpTempText[n - 1] == '\n') {
    cpTempText[n - 1] = '\0';
    const long caret = PtGetLong(w, Pt_ARG_CURSOR_POSITION);
    TextApply(nullptr, nullptr, nullptr);
    if (gText == nullptr) return Pt_CONTINUE;  // applied, the dialog closed
    // Refused: the break Enter put in is taken back out, the caret where it was, so the text is
    // mended and Enter pressed again; left in, every later key applied it again (a message at
    // each one) and the first one that made it codeable applied it half-edited.
    std::string shown = TextOf(w, nullptr);
    size_t at = 0;  // the caret counts characters, the text is UTF-8
    for (long c = 0; c < caret && at < shown.size(); ++c)
      for (++at; at < shown.size() && (static_cast<unsigned char>(shown[at]) & 0xC0) == 0x80;) ++at;
    if (caret > 0 && at > 0 && shown[at - 1] == '\n') {
      shown.erase(at - 1, 1);
      PtSetResource(w, Pt_ARG_TEXT_STRING, shown.c_str(), 0);
      PtSetResource(w, Pt_ARG_CURSOR_POSITION, caret - 1, 0);
    } else if (!shown.empty() && shown.back() == '\n') {
      shown.pop_back();
      PtSetResource(w, Pt_ARG_TEXT_STRING, shown.c_str(), 0);
      PtSetResource(w, Pt_ARG_CURSOR_POSITION, PtTextCharacters(shown.c_str()), 0);
    }
  }
  return Pt_CONTINUE;
}
int TextFontSel(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  const char* font = nullptr;
  PtGetResource(w, Pt_ARG_FONT_NAME, &font, 0);
  if (gGob == nullptr || font == nullptr || font[0] == '\0') return Pt_CONTINUE;
  char* copy = strdup(font);
  if (copy == nullptr) MemoryProblem();
  free(gGob->font);
  gGob->font = copy;
  GobText(gGob)->font_length = static_cast<uint16_t>(strlen(copy) + 1);
  return Pt_CONTINUE;
}
int Align(PtWidget_t*, uint32_t group, uint32_t bit) {
  if (gGob == nullptr) return Pt_CONTINUE;
  GobTextData* t = GobText(gGob);
  t->text_flags &= ~group;
  // One alignment of each kind is always kept (a text opened without one shows the default):
  // the button of the one kept, clicked, stays set.
  t->text_flags |= bit;
  // An alignment of each kind is kept: its buttons show that one alone.
  static const struct {
    const char* name;
    uint32_t bit;
  } kButtons[] = {{"TLEFT", TEXT_LEFT}, {"TRIGHT", TEXT_RIGHT}, {"TCENTER", TEXT_CENTRE},
                  {"TTOP", TEXT_TOP},   {"TMID", TEXT_MIDDLE}};
  for (const auto& b : kButtons)
    if (b.bit & group) SetSet(Wd(gText, b.name), t->text_flags & b.bit);
  return Pt_CONTINUE;
}
int TextLeft(PtWidget_t* w, void*, PtCallbackInfo_t*) { return Align(w, 0x0F, TEXT_LEFT); }
int TextRight(PtWidget_t* w, void*, PtCallbackInfo_t*) { return Align(w, 0x0F, TEXT_RIGHT); }
int TextCenter(PtWidget_t* w, void*, PtCallbackInfo_t*) { return Align(w, 0x0F, TEXT_CENTRE); }
int TextTop(PtWidget_t* w, void*, PtCallbackInfo_t*) { return Align(w, 0xF0, TEXT_TOP); }
int TextMiddle(PtWidget_t* w, void*, PtCallbackInfo_t*) { return Align(w, 0xF0, TEXT_MIDDLE); }
int Flag(PtWidget_t* w, uint32_t bit) {
  if (gGob == nullptr) return Pt_CONTINUE;
  GobTextData* t = GobText(gGob);
  if (IsSet(w)) t->text_flags |= bit;
  else t->text_flags &= ~bit;
  return Pt_CONTINUE;
}
int TextShadowed(PtWidget_t* w, void*, PtCallbackInfo_t*) { return Flag(w, TEXT_SHADOWED); }
int TextAsButton(PtWidget_t* w, void*, PtCallbackInfo_t*) { return Flag(w, TEXT_BUTTON); }
int TextFixedSize(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  Flag(w, TEXT_FIXED_SIZE);
  Enable(Wd(gText, "TW"), IsSet(w));
  Enable(Wd(gText, "TH"), IsSet(w));
  return Pt_CONTINUE;
}
#define TEXT_NUM(fn, ...)                                   \
  int fn(PtWidget_t*, void*, PtCallbackInfo_t* info) {        \
    if (gGob == nullptr) return Pt_CONTINUE;                  \
    GobTextData* t = GobText(gGob);                           \
    const long value = NumberOf(info);                        \
    (void)t;                                                  \
    __VA_ARGS__;                                                     \
    return Pt_CONTINUE;                                       \
  }
TEXT_NUM(ButtonRadius, { t->rounding = PhPoint_t{S16(value), S16(value)}; })
TEXT_NUM(ButtonLineWidth, { t->border = static_cast<int16_t>(value); })
TEXT_NUM(TextMargin, { t->margin = static_cast<int32_t>(value); })
TEXT_NUM(TWidth, { TempWidth = static_cast<int>(value); })
TEXT_NUM(THeight, { TempHeight = static_cast<int>(value); })
#undef TEXT_NUM
int TextColour(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (gGob != nullptr) ps::EditColour(gText, w, &GobText(gGob)->colour);
  return Pt_CONTINUE;
}
int TextFill(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (gGob != nullptr) ps::EditColour(gText, w, &GobText(gGob)->fill);
  return Pt_CONTINUE;
}
int ButtonTop(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (gGob != nullptr) ps::EditColour(gText, w, &GobText(gGob)->outline_colour);
  return Pt_CONTINUE;
}
int ButtonBot(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (gGob != nullptr) ps::EditColour(gText, w, &GobText(gGob)->bevel_colour);
  return Pt_CONTINUE;
}
int TextGradient(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  if (gGob == nullptr) return Pt_CONTINUE;
  if (IsSet(w)) gGob->flags |= GOB_GRADIENT;
  else gGob->flags &= ~GOB_GRADIENT;
  Enable(Wd(gText, "btn_params_gradient"), IsSet(w));
  return Pt_CONTINUE;
}

int TextApply(PtWidget_t*, void*, PtCallbackInfo_t*) {
  // The text is taken as the field shows it, whole: one with a character that has no code is
  // told and refused, the dialog staying open to mend it (converted, the mimic showed other
  // letters than those typed).
  if (PtWidget_t* field = gText != nullptr ? Wd(gText, "TTEXT") : nullptr) {
    std::string shown = TextOf(field, nullptr);
    if (!shown.empty() && shown.back() == '\n') shown.pop_back();
    std::string cp866;
    if (!ps::TypedName(shown, sizeof cpTempText, &cp866)) return Pt_CONTINUE;
    snprintf(cpTempText, sizeof cpTempText, "%s", cp866.c_str());
  }
  if (gGob != nullptr) {
    GobTextData* t = GobText(gGob);
    free(gGob->text);
    gGob->text = nullptr;
    if (cpTempText[0] == '\0') snprintf(cpTempText, sizeof cpTempText, " ");
    const size_t n = strlen(cpTempText);
    gGob->text = static_cast<char*>(malloc((n + 1) * 2));
    if (gGob->text == nullptr) {
      t->text_flags &= ~TEXT_DEFAULTS_SET;
    } else {
      memcpy(gGob->text, cpTempText, n + 1);
      memcpy(gGob->text + n + 1, cpTempText, n + 1);
      t->text_length = static_cast<uint16_t>(n);
      if (t->text_flags & TEXT_FIXED_SIZE) {
        if (TempWidth != 0) t->rect.ul.x = 0, t->rect.lr.x = S16(TempWidth - 1);
        if (TempHeight != 0) t->rect.ul.y = 0, t->rect.lr.y = S16(TempHeight - 1);
      }
      // The text rectangle is the button's face (kept with the object, drawn and saved so);
      // the object's extent follows from it.
      PhRect_t face{};
      GetTextGobExtent(gGob, &face);  // a fixed size is read from the rectangle it replaces
      t->rect = face;
      if (t->text_flags & TEXT_BUTTON) t->text_flags |= TEXT_KEEP_RECT;
      else t->text_flags &= ~TEXT_KEEP_RECT;
      t->text_flags &= ~TEXT_DEFAULTS_SET;
      SetGobExtent(gGob);
    }
  }
  return End(gText, 1);
}
int TextCancel(PtWidget_t*, void*, PtCallbackInfo_t*) { return End(gText, -1); }

}  // namespace

// ---- Opening -----------------------------------------------------------------------------------

// The general format dialog shows the copy it edits (its set-up).
static void SetGF(PtWidget_t*) {
  DvlInitContainerText(gGF);
  BlockCanvas(true);
  GobShape* shape = static_cast<GobShape*>(gGob->data);
  SetColour(Wd(gGF, "GFStroke"), shape->colour);
  SetColour(Wd(gGF, "GFFill"), shape->fill);
  SetSet(Wd(gGF, "GFNoFill"), gGob->flags & GOB_NO_FILL);
  ps::SetRange(Wd(gGF, "GFLineWidth"), 0, ps::LineWidthLimit(gGob->type));
  SetNumber(Wd(gGF, "GFLineWidth"), shape->width);
  SetSet(Wd(gGF, "GFGradient"), gGob->flags & GOB_GRADIENT);
  Enable(Wd(gGF, "GFParamsGradient"), gGob->flags & GOB_GRADIENT);
  Enable(Wd(gGF, "GFBottomStroke"), gGob->type == GT_Bevel);
  const int t = gGob->type;
  if (IsBoxType(t)) {
    GobBoxData* b = GobBox(gGob);
    SetText(Wd(gGF, "GFX"), b->x1);
    SetText(Wd(gGF, "GFY"), b->y1);
    SetText(Wd(gGF, "GFW"), b->x2 - b->x1);
    SetText(Wd(gGF, "GFH"), b->y2 - b->y1);
    pre_corner = PhPoint_t{b->x1, b->y1};
    if (t == GT_Bevel) SetColour(Wd(gGF, "GFBottomStroke"), reinterpret_cast<GobBevelData*>(b)->bevel_colour);
  } else {
    SetText(Wd(gGF, "GFX"), gGob->extent.ul.x);
    SetText(Wd(gGF, "GFY"), gGob->extent.ul.y);
    SetText(Wd(gGF, "GFW"), gGob->extent.lr.x - gGob->extent.ul.x);
    SetText(Wd(gGF, "GFH"), gGob->extent.lr.y - gGob->extent.ul.y);
    Enable(Wd(gGF, "GFW"), false);
    Enable(Wd(gGF, "GFH"), false);
    if (IsPointType(t)) SetNumber(Wd(gGF, "CntPointer"), GobPoly(gGob)->count);
  }
  // The count of points is shown, not edited.
  Enable(Wd(gGF, "CntPointer"), false);
  const bool arc = IsArcType(t);
  for (const char* name : {"GFX_C", "GFY_C", "GFR", "GFAS", "GFAE"}) Enable(Wd(gGF, name), arc);
  if (arc) {
    GobArcData* a = GobArc(gGob);
    SetText(Wd(gGF, "GFX_C"), a->centre.x);
    SetText(Wd(gGF, "GFY_C"), a->centre.y);
    SetText(Wd(gGF, "GFR"), a->radius.x);
    pre_radius = a->radius.x;
    pre_angle_start = a->start_angle / 182;
    pre_angle_end = a->end_angle / 182;
    SetText(Wd(gGF, "GFAS"), pre_angle_start);
    SetText(Wd(gGF, "GFAE"), pre_angle_end);
  }
  new_angle_start = new_angle_end = kNotTyped;
  position_typed = false;
  static const ps::Cb kCbs[] = {
      {"GFApply", Pt_CB_ACTIVATE, GFApply},           {"GFCancel", Pt_CB_ACTIVATE, GFCancel},
      {"GFLineWidth", Pt_CB_NUMERIC_CHANGED, GFLineWidth}, {"GFNoFill", Pt_CB_ACTIVATE, GFNoFill},
      {"GFStroke", Pt_CB_ACTIVATE, GFStroke},         {"GFFill", Pt_CB_ACTIVATE, GFFill},
      {"GFBottomStroke", Pt_CB_ACTIVATE, GFBottomStroke},
      {"GFX", Pt_CB_TEXT_CHANGED, GFX},               {"GFY", Pt_CB_TEXT_CHANGED, GFY},
      {"GFW", Pt_CB_TEXT_CHANGED, GFW},               {"GFH", Pt_CB_TEXT_CHANGED, GFH},
      {"GFX_C", Pt_CB_TEXT_CHANGED, GFXC},            {"GFY_C", Pt_CB_TEXT_CHANGED, GFYC},
      {"GFR", Pt_CB_TEXT_CHANGED, GFR},               {"GFAS", Pt_CB_TEXT_CHANGED, GFAS},
      {"GFAE", Pt_CB_TEXT_CHANGED, GFAE},             {"GFGradient", Pt_CB_ACTIVATE, GFGradient},
      {"GFParamsGradient", Pt_CB_ACTIVATE, GradientParams},
  };
  Attach(gGF, kCbs, sizeof kCbs / sizeof kCbs[0]);
}

PtWidget_t* OpenGenFormat(Gob* gob) {
  gGob = gob;
  GstPS.dialog_result = 0;
  gGF = ApCreateModule("GenFormat", nullptr, nullptr);
  if (gGF == nullptr) return nullptr;
  ps::ForgetWhenGone(&gGF);
  SetGF(gGF);
  PtRealizeWidget(gGF);
  return gGF;
}

// The text dialog shows the copy it edits (its set-up).
static void SetupTextInfo(PtWidget_t*) {
  DvlInitContainerText(gText);
  if (FontGetCoeff(GszFont) > 1) FontArrangeWindow(gText, GszFont, nullptr);
  PtRealizeWidget(gText);
  snprintf(cpTempText, sizeof cpTempText, " ");
  BlockCanvas(true);
  GobTextData* t = GobText(gGob);
  if (PtWidget_t* f = Wd(gText, "TFONTSEL"))
    PtSetResource(f, Pt_ARG_FONT_NAME, gGob->font != nullptr ? gGob->font : "helv12", 0);
  ps::SetRange(Wd(gText, "TBRAD"), -32768, 32767);
  // The border is the button's bevel width, laid around the text: below 0 it would lay the
  // button inside its text.
  ps::SetRange(Wd(gText, "TBLW"), 0, ps::LineWidthLimit(GT_Text));
  // A fixed size is laid from the text's position either way: it stays within the drawing's
  // coordinates.
  ps::SetRange(Wd(gText, "TW"), 1, 32767 - std::abs(t->pos.x));
  ps::SetRange(Wd(gText, "TH"), 1, 32767 - std::abs(t->pos.y));
  // The text field takes what the text holds: 255 characters.
  PtSetResource(Wd(gText, "TTEXT"), Pt_ARG_MAX_LENGTH, static_cast<long>(sizeof cpTempText - 1), 0);
  if (gGob->text != nullptr) {
    snprintf(cpTempText, sizeof cpTempText, "%s", gGob->text);
    PtSetResource(Wd(gText, "TTEXT"), Pt_ARG_TEXT_STRING, ps::Utf8(gGob->text).c_str(), 0);
  }
  SetNumber(Wd(gText, "TBRAD"), t->rounding.x);
  SetNumber(Wd(gText, "TBLW"), t->border);
  SetNumber(Wd(gText, "TBMARGIN"), t->margin);
  if (!(t->text_flags & 0x0F)) t->text_flags |= TEXT_LEFT;
  if (!(t->text_flags & 0xF0)) t->text_flags |= TEXT_TOP;
  SetSet(Wd(gText, "TLEFT"), t->text_flags & TEXT_LEFT);
  SetSet(Wd(gText, "TRIGHT"), t->text_flags & TEXT_RIGHT);
  SetSet(Wd(gText, "TCENTER"), t->text_flags & TEXT_CENTRE);
  SetSet(Wd(gText, "TTOP"), t->text_flags & TEXT_TOP);
  SetSet(Wd(gText, "TMID"), t->text_flags & TEXT_MIDDLE);
  SetSet(Wd(gText, "TASBUTTON"), t->text_flags & TEXT_BUTTON);
  SetSet(Wd(gText, "TSHADOWED"), t->text_flags & TEXT_SHADOWED);
  SetColour(Wd(gText, "TSTROKE"), t->colour);
  SetColour(Wd(gText, "TFILL"), t->fill);
  SetColour(Wd(gText, "TBTOP"), t->outline_colour);
  SetColour(Wd(gText, "TBBOT"), t->bevel_colour);
  const bool fixed = t->text_flags & TEXT_FIXED_SIZE;
  SetSet(Wd(gText, "TFIXEDSIZE"), fixed);
  Enable(Wd(gText, "TX"), false);
  Enable(Wd(gText, "TY"), false);
  TempWidth = fixed ? t->rect.lr.x - t->rect.ul.x + 1 : 0;
  TempHeight = fixed ? t->rect.lr.y - t->rect.ul.y + 1 : 0;
  SetNumber(Wd(gText, "TW"), TempWidth);
  SetNumber(Wd(gText, "TH"), TempHeight);
  Enable(Wd(gText, "TW"), fixed);
  Enable(Wd(gText, "TH"), fixed);
  SetSet(Wd(gText, "btn_gradient"), gGob->flags & GOB_GRADIENT);
  Enable(Wd(gText, "btn_params_gradient"), gGob->flags & GOB_GRADIENT);
  static const ps::Cb kCbs[] = {
      {"TTEXT", Pt_CB_TEXT_CHANGED, TextChange},      {"TFONTSEL", Pt_CB_FONT_MODIFY, TextFontSel},
      {"TEXTAPPLY", Pt_CB_ACTIVATE, TextApply},       {"TEXTCANCEL", Pt_CB_ACTIVATE, TextCancel},
      {"TSTROKE", Pt_CB_ACTIVATE, TextColour},        {"TFILL", Pt_CB_ACTIVATE, TextFill},
      {"TBTOP", Pt_CB_ACTIVATE, ButtonTop},           {"TBBOT", Pt_CB_ACTIVATE, ButtonBot},
      {"TSHADOWED", Pt_CB_ACTIVATE, TextShadowed},    {"TASBUTTON", Pt_CB_ACTIVATE, TextAsButton},
      {"TFIXEDSIZE", Pt_CB_ACTIVATE, TextFixedSize},  {"TBRAD", Pt_CB_NUMERIC_CHANGED, ButtonRadius},
      {"TBLW", Pt_CB_NUMERIC_CHANGED, ButtonLineWidth}, {"TBMARGIN", Pt_CB_NUMERIC_CHANGED, TextMargin},
      {"TW", Pt_CB_NUMERIC_CHANGED, TWidth},          {"TH", Pt_CB_NUMERIC_CHANGED, THeight},
      {"TLEFT", Pt_CB_ACTIVATE, TextLeft},            {"TRIGHT", Pt_CB_ACTIVATE, TextRight},
      {"TCENTER", Pt_CB_ACTIVATE, TextCenter},        {"TTOP", Pt_CB_ACTIVATE, TextTop},
      {"TMID", Pt_CB_ACTIVATE, TextMiddle},           {"btn_gradient", Pt_CB_ACTIVATE, TextGradient},
      {"btn_params_gradient", Pt_CB_ACTIVATE, GradientParams},
  };
  Attach(gText, kCbs, sizeof kCbs / sizeof kCbs[0]);
}

PtWidget_t* OpenTextData(Gob* gob) {
  gGob = gob;
  GstPS.dialog_result = 0;
  gText = ApCreateModule("TextData", nullptr, nullptr);
  if (gText == nullptr) return nullptr;
  ps::ForgetWhenGone(&gText);
  SetupTextInfo(gText);
  return gText;
}

// ---- Gradient parameters -------------------------------------------------------------------------

namespace {

struct TmpGrad {
  GobGradient g;
  int32_t state;  // 0 open, 1 cancelled, 2 applied
} tmp_grad;
PtWidget_t* gGrad = nullptr;

constexpr int kKinds[] = {3, 4, 6, 7, 8};

int SelKind(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info != nullptr ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (cb != nullptr && cb->item_pos >= 1 && cb->item_pos <= 5) tmp_grad.g.kind = static_cast<int16_t>(kKinds[cb->item_pos - 1]);
  return Pt_CONTINUE;
}
int SelTrans(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  auto* cb = info != nullptr ? static_cast<PtListCallback_t*>(info->cbdata) : nullptr;
  if (cb != nullptr && cb->item_pos >= 1 && cb->item_pos <= 4) tmp_grad.g.transition = static_cast<int16_t>(cb->item_pos - 1);
  return Pt_CONTINUE;
}
int Reverse(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  tmp_grad.g.reverse = IsSet(w) ? 1 : 0;
  return Pt_CONTINUE;
}
int Transitions(PtWidget_t*, void*, PtCallbackInfo_t* info) {
  tmp_grad.g.transitions = static_cast<uint16_t>(NumberOf(info));
  return Pt_CONTINUE;
}
int SelectColour(PtWidget_t* w, void*, PtCallbackInfo_t*) {
  const std::string data = ps::UserDataOf(w);
  if (data.empty() || data[0] < '1' || data[0] > '4') return Pt_CONTINUE;
  ps::EditColour(gGrad, w, &tmp_grad.g.colours[data[0] - '1']);
  return Pt_CONTINUE;
}
int cb_grad_apply(PtWidget_t*, void*, PtCallbackInfo_t*) {
  tmp_grad.state = 2;
  return Pt_CONTINUE;
}
int cb_grad_cancel(PtWidget_t*, void*, PtCallbackInfo_t*) {
  tmp_grad.state = 1;
  return Pt_CONTINUE;
}

}  // namespace

// The gradient window shows the block being edited (its opening).
static void cb_open_gradient(PtWidget_t*) {
  DvlInitContainerText(gGrad);
  GobGradient& t = tmp_grad.g;
  int kind = 0;
  for (int i = 0; i < 5; ++i)
    if (t.kind == kKinds[i]) kind = i + 1;
  if (kind == 0) t.kind = 3, kind = 1;
  if (t.transition < 0 || t.transition > 3) t.transition = 0;
  // Both are chosen from their lists: a word typed there would be shown and never taken.
  for (const char* box : {"CBGradType", "CBGradTrans"})
    if (PtWidget_t* w = Wd(gGrad, box)) PtSetResource(w, Pt_ARG_TEXT_FLAGS, 0, Pt_EDITABLE);
  if (PtWidget_t* w = Wd(gGrad, "CBGradType")) PtSetResource(w, Pt_ARG_CBOX_SEL_ITEM, kind, 0);
  if (PtWidget_t* w = Wd(gGrad, "CBGradTrans")) PtSetResource(w, Pt_ARG_CBOX_SEL_ITEM, t.transition + 1, 0);
  SetSet(Wd(gGrad, "btn_revers_grad"), t.reverse == 1);
  ps::SetRange(Wd(gGrad, "TransNumber"), 0, 1000);
  SetNumber(Wd(gGrad, "TransNumber"), t.transitions);
  const char* buttons[] = {"bclr1", "bclr2", "bclr3", "bclr4"};
  for (int i = 0; i < 4; ++i) SetColour(Wd(gGrad, buttons[i]), t.colours[i]);
  static const ps::Cb kCbs[] = {
      {"CBGradType", Pt_CB_SELECTION, SelKind},      {"CBGradTrans", Pt_CB_SELECTION, SelTrans},
      {"btn_revers_grad", Pt_CB_ACTIVATE, Reverse},  {"TransNumber", Pt_CB_NUMERIC_CHANGED, Transitions},
      {"bclr1", Pt_CB_ACTIVATE, SelectColour},       {"bclr2", Pt_CB_ACTIVATE, SelectColour},
      {"bclr3", Pt_CB_ACTIVATE, SelectColour},       {"bclr4", Pt_CB_ACTIVATE, SelectColour},
      {"btn_grad_apply", Pt_CB_ACTIVATE, cb_grad_apply}, {"btn_grad_cancel", Pt_CB_ACTIVATE, cb_grad_cancel},
  };
  Attach(gGrad, kCbs, sizeof kCbs / sizeof kCbs[0]);
}

PtWidget_t* OpenGradient(GobGradient* g) {
  tmp_grad.g = *g;
  tmp_grad.state = 0;
  gGrad = ApCreateModule("DialGradient", nullptr, nullptr);
  if (gGrad == nullptr) return nullptr;
  ps::ForgetWhenGone(&gGrad);
  cb_open_gradient(gGrad);
  PtRealizeWidget(gGrad);
  return gGrad;
}

const GobGradient* GradientBeingEdited() { return &tmp_grad.g; }

void EditGradient(GobGradient* g) {
  PtWidget_t* caller = gText != nullptr ? gText : gGF;
  if (caller != nullptr) PtSetResource(caller, Pt_ARG_FLAGS, Pt_BLOCKED, Pt_BLOCKED);
  PtWidget_t* window = OpenGradient(g);
  if (window != nullptr) {
    const int modal = PtModalStart();
    while (tmp_grad.state == 0 && PtWidgetIsAlive(window)) PtProcessEvent();
    PtModalEnd(modal);
    if (PtWidgetIsAlive(window)) PtDestroyWidget(window);
  }
  gGrad = nullptr;
  if (caller != nullptr) PtSetResource(caller, Pt_ARG_FLAGS, 0, Pt_BLOCKED);
  if (tmp_grad.state == 2) *g = tmp_grad.g;
}

int OpenPropertyDialog(Gob* gob) {
  if (gob == nullptr) return -1;
  PtWidget_t* window = nullptr;
  switch (gob->type) {
    case GT_Rect: case GT_Poly: case GT_Ellipse: case GT_Bezier: case GT_Chord: case GT_Pie:
    case GT_Arc: case GT_Bevel:
      window = OpenGenFormat(gob);
      break;
    case GT_Text:
      window = OpenTextData(gob);
      break;
    case GT_Dial:
      window = OpenDialSetup(gob);
      break;
    case GT_Bar:
      window = OpenBarSetup(gob);
      break;
    case GT_Image:
      window = OpenImageInfo(gob);
      break;
    default:
      return -1;
  }
  if (window == nullptr) return -1;
  ps::ModalWait(window);
  gGob = nullptr;
  return GstPS.dialog_result;
}

int OpenTextDialog(Gob* gob) {
  PtWidget_t* window = OpenTextData(gob);
  if (window == nullptr) return -1;
  ps::ModalWait(window);
  gGob = nullptr;
  return GstPS.dialog_result;
}

// ---- What the dialogs share ----------------------------------------------------------------------

namespace ps {

PtWidget_t* DialogWidget(PtWidget_t* window, const char* name) {
  return window != nullptr ? ApGetWidgetPtr(window, name) : nullptr;
}
void SetNumber(PtWidget_t* w, long value) {
  if (w != nullptr) PtSetResource(w, Pt_ARG_NUMERIC_VALUE, value, 0);
}
void SetRange(PtWidget_t* w, long low, long high) {
  if (w == nullptr) return;
  PtSetResource(w, Pt_ARG_NUMERIC_MIN, low, 0);
  PtSetResource(w, Pt_ARG_NUMERIC_MAX, high, 0);
}
void SetSet(PtWidget_t* w, bool on) {
  if (w != nullptr) PtSetResource(w, Pt_ARG_FLAGS, on ? static_cast<long>(Pt_SET) : 0L, Pt_SET);
}
bool IsSet(PtWidget_t* w) { return w != nullptr && (PtGetLong(w, Pt_ARG_FLAGS) & Pt_SET); }
void Enable(PtWidget_t* w, bool on) {
  if (w != nullptr)
    PtSetResource(w, Pt_ARG_FLAGS, on ? 0L : static_cast<long>(Pt_BLOCKED | Pt_GHOST),
                  Pt_BLOCKED | Pt_GHOST);
}
void SetColour(PtWidget_t* w, int32_t colour) {
  if (w != nullptr) PtSetResource(w, Pt_ARG_FILL_COLOR, static_cast<PgColor_t>(colour), 0);
}
int32_t GetColour(const void* field) {
  int32_t colour;
  memcpy(&colour, field, sizeof colour);
  return colour;
}
void EditColour(PtWidget_t* window, PtWidget_t* button, void* field) {
  int colour = GetColour(field);
  DvlGetSetColor(window, button, &colour);
  memcpy(field, &colour, sizeof colour);
}
void BlockCanvas(bool on) {
  if (PtWidget_t* canvas = DrawFrameWindow())
    PtSetResource(canvas, Pt_ARG_FLAGS, on ? static_cast<long>(Pt_BLOCKED) : 0L, Pt_BLOCKED);
}
void Attach(PtWidget_t* window, const Cb* cbs, size_t n) {
  auto ends_with = [](const char* name, const char* tail) {
    const size_t a = strlen(name), b = strlen(tail);
    return a >= b && strcasecmp(name + a - b, tail) == 0;
  };
  PtWidget_t *apply = nullptr, *cancel = nullptr;
  for (size_t i = 0; i < n; ++i)
    if (PtWidget_t* w = DialogWidget(window, cbs[i].name)) {
      PtAddCallback(w, cbs[i].reason, cbs[i].fn, nullptr);
      if (cbs[i].reason != Pt_CB_ACTIVATE) continue;
      if (ends_with(cbs[i].name, "apply")) apply = w;
      else if (ends_with(cbs[i].name, "cancel")) cancel = w;
    }
  // The dialog's Apply takes Enter and its Cancel Escape.
  if (apply || cancel) PtDialogButtons(PtGetWindow(window), apply, cancel);
}
std::string UserDataOf(PtWidget_t* w) {
  intptr_t len = 0;
  const char* data = w != nullptr ? static_cast<const char*>(PtGetData(w, Pt_ARG_USER_DATA, &len)) : nullptr;
  if (data == nullptr || len <= 0) return {};
  return std::string(data, strnlen(data, static_cast<size_t>(len)));
}

void SetFloat(PtWidget_t* w, double value) {
  if (w == nullptr) return;
  // Every real number the dialogs edit is a record's f64: the field takes any finite double,
  // with the nine decimals the editor's numbers are written with (the canned value's text, the
  // scale labels), not the field's default of two within a billion. It shows the decimals the
  // value needs: nine always shown cut "1000.500000000" at the field's edge.
  constexpr long kRealDecimals = 9;
  const double low = -DBL_MAX, high = DBL_MAX;
  PtSetResource(w, Pt_ARG_NUMERIC_FLAGS, Pt_NUMERIC_SHORTEST, Pt_NUMERIC_SHORTEST);
  PtSetResource(w, Pt_ARG_NUMERIC_PRECISION, kRealDecimals, 0);
  PtSetResource(w, Pt_ARG_NUMERIC_MIN, &low, 0);
  PtSetResource(w, Pt_ARG_NUMERIC_MAX, &high, 0);
  PtSetResource(w, Pt_ARG_NUMERIC_VALUE, &value, 0);
}
void SetLabel(PtWidget_t* w, const std::string& utf8) {
  if (w != nullptr) PtSetResource(w, Pt_ARG_TEXT_STRING, utf8.c_str(), 0);
}
long IntOf(PtCallbackInfo_t* info) { return NumberOf(info); }
double FloatOf(PtCallbackInfo_t* info) {
  auto* cb = info != nullptr ? static_cast<PtNumericFloatCallback_t*>(info->cbdata) : nullptr;
  return cb != nullptr ? cb->numeric_value : 0;
}
std::string TextOf(PtWidget_t* w, PtCallbackInfo_t* info) {
  const char* text = nullptr;
  if (w != nullptr) PtGetResource(w, Pt_ARG_TEXT_STRING, &text, 0);
  if (text == nullptr && info != nullptr && info->cbdata != nullptr)
    text = static_cast<PtTextCallback_t*>(info->cbdata)->text;
  return text != nullptr ? text : "";
}
long TagOf(PtWidget_t* w) {
  const std::string data = UserDataOf(w);
  const size_t bar = data.find('|');
  if (bar == std::string::npos || bar + 1 >= data.size()) return -1;
  const char* tag = data.c_str() + bar + 1;
  const bool hex = tag[0] == '0' && (tag[1] == 'x' || tag[1] == 'X');
  return strtol(hex ? tag + 2 : tag, nullptr, hex ? 16 : 10);
}
bool PressedByEnter(const PtCallbackInfo_t* info) {
  PhEvent_t* event = info != nullptr ? info->event : nullptr;
  if (event == nullptr || event->type != Ph_EV_KEY) return false;
  const auto* key = static_cast<const PhKeyEvent_t*>(PhGetData(event));
  return key != nullptr && (key->key_sym == Pk_Return || key->key_sym == Pk_KP_Enter);
}
int PressForEnter(PtWidget_t* apply, const PtCallbackInfo_t* info) {
  if (apply == nullptr || !PtWidgetIsAlive(apply) || (PtWidgetFlags(apply) & (Pt_BLOCKED | Pt_GHOST)))
    return Pt_CONTINUE;
  PtCallbackInfo_t pressed{Pt_CB_ACTIVATE, 0, info != nullptr ? info->event : nullptr, nullptr};
  PtInvokeCallbackList(apply, Pt_CB_ACTIVATE, &pressed);
  return Pt_CONTINUE;
}
int EndDialog(PtWidget_t*& window, int result) {
  BlockCanvas(false);
  GstPS.dialog_result = result;
  if (window != nullptr && PtWidgetIsAlive(window)) PtDestroyWidget(window);
  window = nullptr;
  return Pt_CONTINUE;
}

}  // namespace ps
