// Movement, animation, dials, bars, embedded trends and balloons driven by the records. These
// handlers queue their own redraw areas, and answer 1 when they did. An object's old place is
// queued with its new one: every area is cleared as it is drawn, and needs no erasing here.
#include <cfloat>
#include <cstddef>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/RecordHeader.h"
#include "client/msgtext.h"
#include "client/transport.h"
#include "client/updm.h"
#include "mimic/objects/extent.h"
#include "mimic/objects/gauges.h"
#include "mimic/objects/gobdraw.h"
#include "mimic/objects/dynvalues.h"
#include "mimic/viewer/panelview.h"
#include "mimic/viewer/pvfields.h"
#include "toolkit/qvsymbol.h"

namespace {

bool Inverse(const DynRec* link) { return link->h.flags & DYN_INVERSE; }

void Queue(const PhRect_t& old_extent, const PhRect_t& new_extent) {
  PhRect_t all = old_extent;
  MaxExtent(&all, &new_extent);
  AddAreaToList(&all, &GstPV.drawing);
}

void MoveBy(Gob* gob, int dx, int dy) {
  if (IsGroupMarker(gob))
    AdjustGrpPos(gob, dx, dy);
  else
    AdjustGobPosition(gob, dx, dy);
}

// ---- movement ----

struct Range {
  double low, high;  // pixels
  bool reversed;
  double value_start, value_end;
  bool values_from_bar;
  int units;  // the bar's alternative-units index: values go along its scale as it shows them
};

bool MoveRange(MoveXYInfo* info, Gob* gob, bool x, Range* r) {
  r->low = info->start, r->high = info->end, r->reversed = false;
  r->value_start = info->value_start, r->value_end = info->value_end;
  r->values_from_bar = false;
  r->units = 0;
  if (!(info->flags & MOVE_USE_BUDDY) || info->buddy_id == 0) return true;
  Gob* buddy = FindGobId(static_cast<uint32_t>(info->buddy_id), &GstPV.drawing);
  if (buddy == nullptr) {
    std::printf("Move XY: Unable to find buddy gob id %d\n", info->buddy_id);
    return false;
  }
  (void)gob;
  if (buddy->type == GT_Line || buddy->type == GT_Rect || buddy->type == GT_Bevel) {
    // The record is packed: its corners are copied before they are compared.
    const GobBoxData* b = GobBox(buddy);
    const int x1 = b->x1, x2 = b->x2, y1 = b->y1, y2 = b->y2;
    if (x)
      r->low = std::min(x1, x2), r->high = std::max(x1, x2);
    else
      r->low = std::min(y1, y2), r->high = std::max(y1, y2), r->reversed = true;
  } else if (GobBarData* bar = GobBar(buddy)) {
    const bool horizontal = bar->flags & BAR_HORIZONTAL;
    if (info->flags & MOVE_BUDDY_PIXELS) {
      // The fill as the bar shows it: a bar waiting to be drawn again (its scale changed, its
      // value back) has its fill worked out only when drawn, later in this period.
      const PhRect_t fill = (buddy->flags & GOB_DRAWN) ? bar->value_rect : DvlBarValueRect(bar);
      if (horizontal)
        r->low = fill.ul.x, r->high = fill.lr.x;
      else
        r->low = fill.ul.y, r->high = fill.lr.y, r->reversed = true;
    }
    if (info->flags & MOVE_BUDDY_SCALE) {
      // The scale as the bar shows it: in the alternative unit, as the value moved along it
      // is, with the ends the bar rounds them to (a bar waiting to be drawn again, as it
      // will be drawn in this period); the object keeps to the bar's value end.
      const SegmentedScaleInfo* scale = buddy->scale;
      if (scale != nullptr && scale->range > 0 && (buddy->flags & GOB_DRAWN))
        r->value_start = scale->low, r->value_end = scale->high;
      else
        DvlBarScaleEnds(bar, &r->value_start, &r->value_end);
      r->values_from_bar = true;
      r->units = bar->units_index;
      if (bar->direction < 0) r->reversed = !r->reversed;
    }
  } else {
    if (x)
      r->low = buddy->extent.ul.x, r->high = buddy->extent.lr.x;
    else
      r->low = buddy->extent.ul.y, r->high = buddy->extent.lr.y, r->reversed = true;
  }
  return true;
}

}  // namespace

int PvMovePosition(MoveXYInfo* info, Gob* gob, bool x, double value, int* position) {
  Range r{};
  if (!MoveRange(info, gob, x, &r)) return -1;
  double factor, origin;
  if (info->flags & MOVE_USE_FACTOR) {
    factor = info->factor != 0 ? info->factor : 1;
    origin = 0;
  } else {
    const double span = std::fabs(r.value_end - r.value_start);
    factor = span > FLT_EPSILON ? (r.high - r.low) / span : 1;
    info->factor = factor;
    origin = std::min(r.value_start, r.value_end);
  }
  // Along a bar's scale the value is converted as the bar converts its own, so that the
  // object and the bar's value end keep together.
  double v = r.values_from_bar ? DvlAltUnitsValue(value, r.units) : value;
  if (info->flags & MOVE_WRAP) {
    double span = r.high - r.low;
    if (!(span > FLT_EPSILON)) span = 1;
    v = std::fabs(v) + info->wrap_offset;
    if (v > span) v -= span * std::trunc(v / span);
  }
  const bool reverse = r.reversed != ((info->flags & MOVE_REVERSE) != 0);
  // Worked out in floating point and held within the range before it becomes a pixel: a value
  // far beyond the range (or none at all) stops at an end.
  const double offset = std::trunc(factor * (v - origin));
  double at = reverse ? r.high - offset : r.low + offset;
  if (std::isnan(at)) at = r.low;
  at = std::max(r.low, std::min(at, r.high));
  int pos = static_cast<int>(at);
  if (x)
    pos += reverse ? -info->adjust_x : info->adjust_x;
  else
    pos += reverse ? info->adjust_y : -info->adjust_y;
  const bool changed = !(info->flags & MOVE_COMPUTED) || pos != info->current;
  info->current = static_cast<int16_t>(pos);
  info->flags |= MOVE_COMPUTED;
  *position = pos;
  return changed ? 1 : 0;
}

namespace {

// Types 4 and 5; force: a buddy update.
int DynXYMoveObject(DynRec*, DynField* f, Gob* gob, const PvData& d, bool force) {
  if (!std::strchr("BDFILUiu", f->e.kind) || f->e.kind == 0) return 0;
  const bool x = f->e.dyn_type == DYN_MOVE_X;
  double value = PvFieldNumber(f, d, "BDFILUiu");
  PvFieldState* s = PvStateOf(f);
  if (!force && !HoldUpdates && s->applied && std::fabs(value - s->last_value) <= FLT_EPSILON)
    return 0;
  MoveXYInfo* info = DynValue<MoveXYInfo>(f);
  const PhRect_t old_extent = gob->extent;
  if (info == nullptr || !(info->flags & MOVE_SCALED)) {
    // No move goes further than a 16-bit coordinate can travel (nor anywhere for no number).
    double step = std::trunc(value - (s->applied ? s->last_value : 0));
    if (std::isnan(step)) step = 0;
    const int delta = static_cast<int>(std::clamp(step, -65535.0, 65535.0));
    s->applied = 1;
    s->last_value = value;
    if (delta == 0) return 0;
    MoveBy(gob, x ? delta : 0, x ? 0 : delta);
    Queue(old_extent, gob->extent);
    return 1;
  }
  s->applied = 1;
  s->last_value = value;
  if (force || HoldUpdates) info->flags &= ~static_cast<uint32_t>(MOVE_COMPUTED);
  if (!(info->flags & MOVE_COMPUTED)) {
    info->wrap_offset = 0;
    if ((info->flags & MOVE_WRAP) && (info->flags & MOVE_USE_BUDDY)) {
      if (Gob* buddy = FindGobId(static_cast<uint32_t>(info->buddy_id), &GstPV.drawing))
        info->wrap_offset = x ? buddy->extent.ul.x - gob->extent.ul.x
                              : buddy->extent.ul.y - gob->extent.ul.y;
    }
  }
  int position = 0;
  if (PvMovePosition(info, gob, x, value, &position) <= 0) return 0;
  const int now = x ? gob->extent.ul.x : gob->extent.ul.y;
  MoveBy(gob, x ? position - now : 0, x ? 0 : position - now);
  Queue(old_extent, gob->extent);
  return 1;
}

// ---- animation ----

// The kinds of image a symbol file may be saved as.
constexpr const char* kSymbolKinds[] = {"bmp", "gif", "png", "jpg", "jpeg"};

// The symbol of the image's group by name, loaded on first use (shared). A frame is kept by
// its name alone and the editor offers every kind of the group: the image's own kind is taken
// when the group has the name in it (whatever other objects loaded), else the first other kind
// that it has.
QvSymbol* Symbol(Gob* gob, const char* name) {
  GobImageData* image = GobImage(gob);
  if (image == nullptr || name == nullptr || name[0] == '\0') return nullptr;
  // Names from the database stay plain file names within the image's group.
  if (std::strchr(name, '/') || std::strstr(name, "..")) return nullptr;
  const int transparent = (image->image_flags & IMAGE_TRANSPARENT) ? 1 : 0;
  char ext[sizeof image->ext + 1];
  std::snprintf(ext, sizeof ext, "%.*s", static_cast<int>(sizeof image->ext), image->ext);
  const char* own = ext[0] == '.' ? ext + 1 : ext;
  if (own[0] == '\0') own = "bmp";
  std::vector<const char*> kinds{own};
  for (const char* kind : kSymbolKinds)
    if (std::strcmp(kind, own) != 0) kinds.push_back(kind);
  auto find = [&](const char* kind, int load) {
    return QvFindSymbol(image->group, name, load, kind, QV_SYMBOL_IMAGE | QV_SYMBOL_BITMAP,
                        static_cast<PgColor_t>(image->key_colour), transparent, transparent);
  };
  // The image's own kind is settled first, listed or read from its file: another kind of the
  // same name loaded by another object must not stand in for it. Of the other kinds the listed
  // ones come first, so a frame is read from its file once, not looked for every period.
  if (QvSymbol* symbol = find(own, 1)) return symbol;
  for (int load = 0; load <= 1; ++load)
    for (size_t i = 1; i < kinds.size(); ++i)
      if (QvSymbol* symbol = find(kinds[i], load)) return symbol;
  return nullptr;
}

// The same frame: a rotated image holds its own copy of the frame, known by its file.
bool SameFrame(const QvSymbol* shown, const QvSymbol* frame) {
  if (shown == frame) return true;
  return shown != nullptr && std::strcmp(shown->group, frame->group) == 0 &&
         std::strcmp(shown->name, frame->name) == 0 && std::strcmp(shown->ext, frame->ext) == 0;
}

// Shows the symbol (a frame of the library) in the image; 1 when it changed. The old and new
// areas are queued. A rotated image shows every frame rotated as the image is: each frame is
// turned once and kept by the image.
int Show(Gob* gob, QvSymbol* symbol) {
  if (symbol == nullptr) return 0;
  GobImageData* image = GobImage(gob);
  if (image == nullptr) return 0;
  const bool rotated = (image->image_flags & IMAGE_DYNAMIC) && image->rotation != IMAGE_ROT_NONE;
  if (rotated ? SameFrame(gob->symbol, symbol) : symbol == gob->symbol) return 0;
  QvSymbol* shown = symbol;
  if (rotated) {
    shown = GobTurnedFrame(gob, symbol);
    if (shown == nullptr) return 0;  // the image keeps what it shows
  }
  ReleaseGobSymbol(gob);
  const PhRect_t old_extent = gob->extent;
  gob->symbol = shown;
  SetImageGobExtent(gob);
  gob->flags &= ~static_cast<uint16_t>(GOB_DRAWN);
  Queue(old_extent, gob->extent);
  return 1;
}

int DynAnimByValue(DynField* f, Gob* gob, const PvData& d) {
  if (PvUnchanged(f, d)) return 0;
  PvFieldState* s = PvStateOf(f);
  const int count = f->e.elem_count;
  AnimationEntry* first = DynValue<AnimationEntry>(f);
  if (first == nullptr || count < 1) return 0;
  if (!s->bounds_set) {
    std::vector<double> values;
    for (int i = 0; i < count; ++i) {
      const double v = DynValue<AnimationEntry>(f, i)->value;  // a packed field, by value
      values.push_back(v);
    }
    s->tolerance = PvAnimationTolerance(values.data(), count);
    s->bounds_set = 1;
  }
  const double value = PvFieldNumber(f, d, "BCDFILUiu");
  for (int i = 0; i < count; ++i) {
    AnimationEntry* e = DynValue<AnimationEntry>(f, i);
    const bool match = f->e.kind == 'D' ? std::fabs(e->value - value) <= s->tolerance
                                        : e->value == value;
    if (!match) continue;
    char name[50];
    std::snprintf(name, sizeof name, "%.48s", e->symbol);
    QvSymbol* symbol = Symbol(gob, name);
    if (symbol == nullptr) continue;
    s->frame = i;
    return Show(gob, symbol);
  }
  return 0;
}

}  // namespace

double PvAnimationTolerance(const double* values, int count) {
  if (count < 1) return 0;
  double lo = values[0], hi = values[0];
  for (int i = 0; i < count; ++i) lo = std::min(lo, values[i]), hi = std::max(hi, values[i]);
  return (hi - lo) / std::max(count - 1, 1) / 2;
}

int PvAnimationFrame(uint32_t mode, int frame, int count, bool on, bool data_changed,
                     bool* keep) {
  *keep = true;
  if (count < 1) return 0;
  const int last = count - 1;
  if (mode & 0x02000000) return on ? (frame >= last ? 0 : frame + 1) : frame;
  if (mode & 0x04000000) {
    int next;
    if (!data_changed)
      next = on ? last : 0;
    else
      next = on ? (frame >= last ? 0 : frame + 1) : std::max(frame - 1, 0);
    *keep = next == last || next == 0;
    return next;
  }
  if (mode & 0x08000000) {
    if (!on) return 0;
    return frame >= last ? (count > 1 ? 1 : 0) : frame + 1;
  }
  return frame;
}

namespace {

int DynAnimAutoRotate(DynRec* link, DynField* f, Gob* gob, const PvData& d) {
  PvFieldState* s = PvStateOf(f);
  AnimationEntry* first = DynValue<AnimationEntry>(f);
  if (first == nullptr || f->e.elem_count < 1) return 0;
  uint8_t now[8];
  PvFieldBytes(d, f->e.offset, now);
  const bool changed = s->applied && std::memcmp(now, s->last, 8) != 0;
  bool keep = true;
  s->frame = PvAnimationFrame(static_cast<uint32_t>(link->h.flags), s->frame, f->e.elem_count,
                              PvFieldTrue(f, d), changed, &keep);
  if (!s->applied || keep) std::memcpy(s->last, now, 8);
  s->applied = 1;
  AnimationEntry* e = DynValue<AnimationEntry>(f, s->frame);
  char name[50];
  std::snprintf(name, sizeof name, "%.48s", e->symbol);
  return Show(gob, Symbol(gob, name));
}

int DynAnimByText(DynRec* link, DynField* f, Gob* gob, const PvData& d) {
  std::string name;
  if (f->e.kind == 'S') {
    name = PvFieldText(f, d, static_cast<size_t>(d.length));
  } else {
    if (PvUnchanged(f, d)) return 0;
    const int n = static_cast<int>(PvFieldNumber(f, d, "BDIUiu"));
    if (DynDbLinkOf(link)->record_type == RecType::Logical) {
      auto* node = static_cast<UpdmRecNode*>(link->watched);
      if (n < 0 || n > static_cast<int>(LogicalRec::MaxState) || node == nullptr ||
          UpdmReadRec(DynDbLinkOf(link)->server, node) != 1 || GstDbRec == nullptr)
        return 0;
      const char* p = reinterpret_cast<const char*>(GstDbRec + LogicalRec::StateText(n));
      name.assign(p, strnlen(p, LogicalRec::StateTextSize));
    } else {
      name = GetMsg(n, nullptr);
    }
  }
  PvFieldState* s = PvStateOf(f);
  const size_t kept = sizeof s->text - 1;
  if (name.size() <= kept ? name == s->text : name.compare(0, kept, s->text) == 0) return 0;
  std::snprintf(s->text, sizeof s->text, "%s", name.c_str());
  // Symbols are known by at most 48 characters: a longer name, cut, would be another symbol.
  if (name.size() > static_cast<size_t>(QV_SYMBOL_NAME_MAX)) {
    std::printf("Anim by text: symbol name longer than %d characters: %s\n", QV_SYMBOL_NAME_MAX,
                name.c_str());
    return 0;
  }
  return Show(gob, Symbol(gob, name.c_str()));
}

// ---- dials and bars ----

// A value that cannot be read is shown as missing: a dial without its needle, a bar empty.
// The value the record brings back is then shown again, whatever was shown before.
int GaugeMissing(DynField* f, Gob* gob, GobDialData* dial) {
  PvFieldState* s = PvStateOf(f);
  if (s->missing || gob->scale == nullptr) return 0;
  s->missing = 1;
  gob->scale->state |= SCALE_VALUE_HIDDEN;
  if (dial != nullptr) {
    const PhRect_t area = dial->needle_rect;
    DvlSetClip(&area);
    DvlEraseDialValue(gob);
    DvlSetClip(nullptr);
    AddAreaToList(&area, &GstPV.drawing);
    return 1;
  }
  gob->flags &= ~static_cast<uint16_t>(GOB_DRAWN);
  AddAreaToList(&gob->extent, &GstPV.drawing);
  return 1;
}

int Gauge(DynRec* link, DynField* f, Gob* gob, const PvData& d) {
  GobDialData* dial = GobDial(gob);
  GobBarData* bar = GobBar(gob);
  if (dial == nullptr && bar == nullptr) return 0;
  const uint16_t type = f->e.dyn_type;
  if (type == 50) {
    if (link->h.flags & DYN_UNAVAILABLE) return GaugeMissing(f, gob, dial);
    PvFieldState* s = PvStateOf(f);
    if (s->missing) {
      s->missing = 0;
      if (gob->scale != nullptr) gob->scale->state &= ~SCALE_VALUE_HIDDEN;
      const double value = PvFieldNumber(f, d, "BDFILUiu");
      if (dial != nullptr) {
        dial->value = value;
        Queue(dial->needle_rect, *DvlCalcPointerExtent(gob, value));
        return 1;
      }
      bar->value = value;
      bar->flags |= BAR_NEW_VALUE;
      gob->flags &= ~static_cast<uint16_t>(GOB_DRAWN);
      gob->flags |= GOB_MOVE_BUDDIES;
      AddAreaToList(&gob->extent, &GstPV.drawing);
      return 1;
    }
    const double value = PvFieldNumber(f, d, "BDFILUiu");
    if (dial != nullptr) {
      if (value == dial->value && (gob->flags & GOB_DRAWN)) return 0;
      dial->value = value;
      const PhRect_t old_area = dial->needle_rect;
      DvlSetClip(&old_area);
      DvlEraseDialValue(gob);
      DvlSetClip(nullptr);
      const PhRect_t new_area = *DvlCalcPointerExtent(gob, value);
      Queue(old_area, new_area);
      return 1;
    }
    if ((gob->flags & GOB_DRAWN) && value == bar->value) return 0;
    if (!(gob->flags & GOB_DRAWN)) {
      bar->value = value;
      AddAreaToList(&gob->extent, &GstPV.drawing);
      return 1;
    }
    PhRect_t part{};
    const int rc = DvlUpdateBarValue(gob, value, &part);
    if (rc == 0) return 0;
    if (rc == 2) {
      DvlSetClip(&part);
      DvlDrawBarValue(gob, &part);
      DvlSetClip(nullptr);
      AddAreaToList(&part, &GstPV.drawing);
    }
    AddAreaToList(&bar->value_rect, &GstPV.drawing);
    gob->flags |= GOB_MOVE_BUDDIES;
    return 1;
  }
  // Scale ends, limits and band colours: fields of the packed record, by their offsets.
  const bool colour = type == 54 || type == 56 || type == 58 || type == 60;
  auto Of = [dial](size_t in_dial, size_t in_bar) { return dial ? in_dial : in_bar; };
  const size_t limits = Of(offsetof(GobDialData, limits), offsetof(GobBarData, limits));
  const size_t bands = Of(offsetof(GobDialData, band_colours), offsetof(GobBarData, band_colours));
  size_t at = 0;
  switch (type) {
    case 51: at = Of(offsetof(GobDialData, maximum), offsetof(GobBarData, maximum)); break;
    case 52: at = Of(offsetof(GobDialData, minimum), offsetof(GobBarData, minimum)); break;
    case 53: at = limits + 8 * LIMIT_L; break;
    case 55: at = limits + 8 * LIMIT_LL; break;
    case 57: at = limits + 8 * LIMIT_H; break;
    case 59: at = limits + 8 * LIMIT_HH; break;
    case 54: at = bands + 4 * BAND_L; break;
    case 56: at = bands + 4 * BAND_LL; break;
    case 58: at = bands + 4 * BAND_H; break;
    case 60: at = bands + 4 * BAND_HH; break;
    default: return 0;
  }
  uint8_t* field = static_cast<uint8_t*>(gob->data) + at;
  if (colour) {
    const int32_t v = static_cast<int32_t>(PvFieldWord(f, d));
    int32_t now;
    std::memcpy(&now, field, sizeof now);
    if (now == v) return 0;
    std::memcpy(field, &v, sizeof v);
  } else {
    // Every kind the editor offers a scale end or limit on, integers as well as D.
    const double v = PvFieldNumber(f, d, "BCDILUiu");
    double now;
    std::memcpy(&now, field, sizeof now);
    if (now == v) return 0;
    std::memcpy(field, &v, sizeof v);
  }
  if (dial != nullptr) {
    dial->flags |= DIAL_NEW_NEEDLE | DIAL_NEW_BANDS | DIAL_NEW_TICKS;
  } else {
    bar->flags |= BAR_NEW_VALUE | BAR_NEW_BANDS | BAR_NEW_TICKS;
    gob->flags |= GOB_MOVE_BUDDIES;
  }
  gob->flags &= ~static_cast<uint16_t>(GOB_DRAWN);
  AddAreaToList(&gob->extent, &GstPV.drawing);
  return 1;
}

// ---- embedded trends and balloons ----

int TrendFile(DynField* f, Gob* gob, const PvData& d) {
  if (gob->type != GT_Rect && gob->type != GT_Bevel) return 0;
  // Read whole: a name longer than the state keeps is no trend's (cut, it would start another).
  const std::string file = PvFieldText(f, d, static_cast<size_t>(d.length));
  if (file.size() > sizeof PvFieldState::text - 1) return 0;
  PvFieldState* s = PvStateOf(f);
  if (file == s->text) return 0;
  // A file from the database is taken only as a plain file name in the trend directory.
  if (file.empty() || file.find('/') != std::string::npos || file.find("..") != std::string::npos)
    return 0;
  if (s->pid > 0) StopTrends(s->pid);
  const GobBoxData* box = GobBox(gob);
  const int lw = box->shape.width;
  s->pid = StartTrend(file.c_str(), 0, box->x1 + lw, box->y1 + lw,
                      box->y2 - box->y1 - 2 * lw + 1, box->x2 - box->x1 - 2 * lw + 1, nullptr);
  std::snprintf(s->text, sizeof s->text, "%s", file.c_str());
  return 0;
}

int BalloonText(DynRec* link, DynField* f, Gob* gob, const PvData& d) {
  BalloonData* data = DynValue<BalloonData>(f);
  if (data == nullptr || f->e.kind != 'S') return 0;
  char text[81] = {};
  const int offset = f->e.offset;  // the field's 80 characters, within the data held
  if (offset >= 0 && offset < d.length)
    std::memcpy(text, d.bytes + offset, static_cast<size_t>(std::min(80, d.length - offset)));
  if (std::strncmp(text, data->dynamic_text, 80) == 0) return 0;
  std::memcpy(data->dynamic_text, text, sizeof text);
  Gob* balloon = BalloonOfLink(link);
  if (balloon == nullptr) return 0;
  const PhRect_t old_extent = balloon->extent;
  const char* shown = GsBalloonInfo.text_source == 2 ? data->dynamic_text : balloon->text;
  std::string keep = shown;
  UpdateBalloonTextGob(&GsBalloonInfo, data, balloon, gob, keep.c_str());
  if (GnShowBalloons) {
    // The old balloon's extent too: a shorter text leaves the longer one's end to clear.
    PhRect_t all = old_extent;
    MaxExtent(&all, &balloon->extent);
    MaxExtent(&all, &gob->extent);
    AddAreaToList(&all, &GstPV.drawing);
    return 1;
  }
  return 0;  // balloons hidden: the text waits in the balloon's data
}

}  // namespace

bool PvIsMotionType(uint16_t type) {
  return type == 4 || type == 5 || type == 11 || type == 17 || type == 23 ||
         (type >= 50 && type <= 60) || type == DYN_BALLOON_TEXT || type == DYN_BALLOON_SWITCH;
}

int PvApplyMotion(DynRec* link, DynField* f, Gob* gob, const PvData& d, bool* own) {
  int queued = 0;
  switch (f->e.dyn_type) {
    case DYN_MOVE_X:
    case DYN_MOVE_Y: queued = DynXYMoveObject(link, f, gob, d, false); break;
    case 11:
      if (gob->type != GT_Image) break;
      if (link->h.flags & 0x01000000)
        queued = DynAnimByValue(f, gob, d);
      else
        queued = DynAnimAutoRotate(link, f, gob, d);
      break;
    case 17: queued = gob->type == GT_Image ? DynAnimByText(link, f, gob, d) : 0; break;
    case 23: TrendFile(f, gob, d); break;  // drawn by the trend's own program
    case DYN_BALLOON_TEXT: queued = BalloonText(link, f, gob, d); break;
    case DYN_BALLOON_SWITCH: DynBalloonInfoChange(link, f, d.bytes); break;
    default: queued = Gauge(link, f, gob, d); break;
  }
  // Only an area queued here is the object's own; an unchanged field leaves the object's
  // other changes in the link to be drawn as any other.
  if (queued) *own = true;
  return queued;
}

void DynBalloonInfoChange(DynRec* link, DynField* f, const uint8_t* record) {
  if (!std::strchr("BCDFILUiu", f->e.kind) || f->e.kind == 0) return;
  const PvData d{record, static_cast<int>(UPDM_HEAD_SIZE)};
  const bool on = (PvFieldNumber(f, d, "BCDFILUiu") != 0) != Inverse(link);
  BalloonSettings* settings = DynValue<BalloonSettings>(f);
  PvFieldState* s = PvStateOf(f);
  const bool first = !s->applied;
  s->applied = 1;
  const bool differ =
      settings && std::memcmp(reinterpret_cast<uint8_t*>(settings) + kDynRecHeaderSize,
                              reinterpret_cast<uint8_t*>(&GsBalloonInfo) + kDynRecHeaderSize,
                              sizeof *settings - kDynRecHeaderSize) != 0;
  if (settings && (first || (on && differ))) {
    std::memcpy(reinterpret_cast<uint8_t*>(&GsBalloonInfo) + kDynRecHeaderSize,
                reinterpret_cast<uint8_t*>(settings) + kDynRecHeaderSize,
                sizeof *settings - kDynRecHeaderSize);
    UpdateBalloonList(&GsBalloonInfo, GstPV.links);
    GnShowBalloons = on;
    return;
  }
  if ((GnShowBalloons != 0) != on) GnShowBalloons = on;
}

namespace {

// A value in a field's type (B, D, I, L, U, i, u) as the field's bytes; false for other types.
bool SetDataUnionFromDouble(int kind, double v, uint8_t bytes[8]) {
  switch (kind) {
    case 'B': bytes[0] = static_cast<uint8_t>(v); return true;
    case 'D': std::memcpy(bytes, &v, 8); return true;
    case 'I': case 'L': { const int32_t i = static_cast<int32_t>(v); std::memcpy(bytes, &i, 4); return true; }
    case 'U': { const uint32_t u = static_cast<uint32_t>(v); std::memcpy(bytes, &u, 4); return true; }
    case 'i': { const int16_t i = static_cast<int16_t>(v); std::memcpy(bytes, &i, 2); return true; }
    case 'u': { const uint16_t u = static_cast<uint16_t>(v); std::memcpy(bytes, &u, 2); return true; }
    default: return false;
  }
}

}  // namespace

void UpdateBuddyGobs(Gob* bar) {
  for (DynLinkNode* node = GstPV.links; node != nullptr; node = node->next) {
    if (node->spGob == nullptr || node->spGob == bar) continue;
    for (DynRec* link = node->first; link != nullptr; link = link->next) {
      if (link->h.type != DYN_DB_LINK) continue;
      for (DynField* f = link->fields; f != nullptr; f = f->next) {
        if (f->e.dyn_type != DYN_MOVE_X && f->e.dyn_type != DYN_MOVE_Y) continue;
        MoveXYInfo* info = DynValue<MoveXYInfo>(f);
        if (info == nullptr || !(info->flags & MOVE_USE_BUDDY) ||
            static_cast<uint32_t>(info->buddy_id) != bar->id)
          continue;
        // The last value again, in the field's type.
        uint8_t bytes[16] = {};
        if (!SetDataUnionFromDouble(f->e.kind, PvStateOf(f)->last_value, bytes)) continue;
        DynField copy = *f;
        copy.e.offset = 0;
        const PvData d{bytes, static_cast<int>(sizeof bytes)};
        copy.buffer = f->buffer;
        DynXYMoveObject(link, &copy, node->spGob, d, true);
      }
    }
  }
}
