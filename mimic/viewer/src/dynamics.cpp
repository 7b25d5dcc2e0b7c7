// Applying a database link's record to its object: for every field entry of the link the
// field's bytes are taken out of the record and the object changes by the entry's dynamic
// type: colours, texts, visibility, flashing, enabling and stacking here; movement,
// animation, dials, bars, trends and balloons in motion.cpp; the operator controls act on a
// click or key only.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/RecordHeader.h"
#include "client/msgtext.h"
#include "client/numtext.h"
#include "client/records.h"
#include "client/updm.h"
#include "mimic/objects/extent.h"
#include "mimic/objects/gauges.h"
#include "mimic/viewer/panelview.h"
#include "mimic/viewer/pvfields.h"
#include "client/transport.h"
#include "suite/dvlapp.h"
#include "toolkit/qvaltu.h"
#include "toolkit/qvunits.h"

namespace {

constexpr int kSlot = kPvStateSlot;
using FieldState = PvFieldState;

FieldState* StateOf(DynField* f) { return PvStateOf(f); }
bool Unchanged(DynField* f, const PvData& d) { return PvUnchanged(f, d); }
void FieldBytes(const PvData& d, int offset, uint8_t out[8]) { PvFieldBytes(d, offset, out); }

bool Unavailable(const DynRec* link) { return link->h.flags & DYN_UNAVAILABLE; }
bool Inverse(const DynRec* link) { return link->h.flags & DYN_INVERSE; }

// ---- colours ----

// The colour setters and handlers give 1 when the object looks otherwise, 0 when it keeps its
// colours: a record updated without a new colour redraws nothing.

// Calls each(member, its colours) for the members of the group with colours, in the group's
// order from the marker on.
template <typename Each>
void ForMembers(Gob* marker, Each each) {
  auto One = [&each](Gob* g) {
    if (IsGroupMarker(g)) return;
    if (GobCommon* c = GobColours(g)) each(g, c);
  };
  if (marker->type == GT_GroupStart) {
    for (Gob* g = marker->next; g != nullptr && g->level > marker->level; g = g->next) One(g);
  } else {
    for (Gob* g = marker->prev; g != nullptr && g->level > marker->level; g = g->prev) One(g);
  }
}

// Gives a group's members the colour, tinted from their own base colours.
int ColourGroup(Gob* marker, int32_t colour) {
  int changed = 0;
  ForMembers(marker, [colour, &changed](Gob* g, GobCommon* c) {
    const int32_t stroke = Colorise(c->tint_colour, colour), fill = Colorise(c->tint_fill, colour);
    if (c->colour == stroke && c->fill == fill) return;
    c->colour = stroke, c->fill = fill;
    g->flags |= GOB_DAMAGED;
    changed = 1;
  });
  return changed;
}

// The stroke colour rule of types 2 and 6: black on a black fill becomes white.
int SetStroke(Gob* gob, int32_t colour) {
  if (IsGroupMarker(gob)) return ColourGroup(gob, colour);
  GobCommon* c = GobColours(gob);
  if (c == nullptr) return 0;
  const int32_t shown = (colour == 0 && c->fill == 0) ? 0xFFFFFF : colour;
  if (c->colour == shown) return 0;
  c->colour = shown;
  return 1;
}

int SetFill(Gob* gob, int32_t colour) {
  if (IsGroupMarker(gob)) return ColourGroup(gob, colour);
  GobCommon* c = GobColours(gob);
  if (c == nullptr || c->fill == colour) return 0;
  c->fill = colour;
  return 1;
}

// Leaves the object's gradient for a plain colour; 1 when it had one.
int DropGradient(Gob* gob) {
  if (!(gob->flags & GOB_GRADIENT)) return 0;
  gob->flags &= ~static_cast<uint16_t>(GOB_GRADIENT);
  return 1;
}

// ---- the look before the record went missing ----

// A value that maps to nothing (a message without a colour, a value in no range) leaves its
// object as it is. A record that cannot be read shows it missing (white, stars): the look the
// object had before is kept behind the field's state, and shown again when the record comes
// back with a value that maps to nothing, as if the record had never gone missing; white or
// stars kept would read "cannot be read" while the record is fine.

// Room for n bytes behind the field's state, the state's block grown to hold them (it is
// freed with the field); null when no memory is left. The state is where it was no longer.
uint8_t* KeptRoom(DynField* f, size_t n) {
  if (static_cast<size_t>(StateOf(f)->kept_room) < n) {
    void* grown = std::realloc(f->buffer, sizeof(FieldState) + n);
    if (grown == nullptr) return nullptr;
    f->buffer = grown;
    StateOf(f)->kept_room = static_cast<int>(n);
  }
  return static_cast<uint8_t*>(f->buffer) + sizeof(FieldState);
}

// Keeps the n bytes as the look before the record went missing, at the first application
// without the record only: later ones find the missing look.
void KeepLook(DynField* f, const void* look, size_t n) {
  if (StateOf(f)->missing) return;
  uint8_t* room = KeptRoom(f, n);
  if (room != nullptr) std::memcpy(room, look, n);
  FieldState* s = StateOf(f);
  s->missing = 1;
  s->kept = room != nullptr ? static_cast<int>(n) : 0;
}

// The look kept when the record was missing before this application, else empty; the record
// is shown as readable from now on.
std::vector<uint8_t> LookBefore(DynField* f) {
  FieldState* s = StateOf(f);
  std::vector<uint8_t> look;
  if (s->missing && s->kept > 0) {
    const uint8_t* kept = static_cast<const uint8_t*>(f->buffer) + sizeof(FieldState);
    look.assign(kept, kept + s->kept);
  }
  s->missing = 0;
  s->kept = 0;
  return look;
}

// Keeps the colours of the object (its stroke and fill, whether it shows its gradient), or
// of a group's members.
void KeepColours(DynField* f, Gob* gob) {
  if (StateOf(f)->missing) return;
  std::vector<int32_t> look;
  if (IsGroupMarker(gob)) {
    ForMembers(gob, [&look](Gob*, GobCommon* c) { look.insert(look.end(), {c->colour, c->fill}); });
  } else if (GobCommon* c = GobColours(gob)) {
    look = {c->colour, c->fill, (gob->flags & GOB_GRADIENT) ? 1 : 0};
  }
  KeepLook(f, look.data(), look.size() * sizeof(int32_t));
}

// The colours kept (the stroke, or the fill, of an object; both of a group's members) shown
// again; 1 when the object looks otherwise.
int ColoursBefore(Gob* gob, const std::vector<uint8_t>& look, bool fill) {
  if (look.empty()) return 0;
  std::vector<int32_t> kept(look.size() / sizeof(int32_t));
  std::memcpy(kept.data(), look.data(), kept.size() * sizeof(int32_t));
  int changed = 0;
  if (IsGroupMarker(gob)) {
    size_t i = 0;
    ForMembers(gob, [&](Gob* g, GobCommon* c) {
      if (i + 2 > kept.size()) return;
      const int32_t colour = kept[i++], inside = kept[i++];
      if (c->colour == colour && c->fill == inside) return;
      c->colour = colour, c->fill = inside;
      g->flags |= GOB_DAMAGED;
      changed = 1;
    });
    return changed;
  }
  GobCommon* c = GobColours(gob);
  if (c == nullptr || kept.size() != 3) return 0;
  int32_t& shown = fill ? c->fill : c->colour;
  const int32_t before = kept[fill ? 1 : 0];
  if (shown != before) {
    shown = before;
    changed = 1;
  }
  if (kept[2] && !(gob->flags & GOB_GRADIENT)) {
    gob->flags |= GOB_GRADIENT;
    changed = 1;
  }
  return changed;
}

// ---- value colours ----

int FillColour(DynRec* link, DynField* f, Gob* gob, const PvData& d) {
  const int32_t colour = Unavailable(link) ? 0xFFFFFF : static_cast<int32_t>(PvFieldWord(f, d));
  const int gradient = DropGradient(gob);
  return SetFill(gob, colour) | gradient;
}

int StrokeColour(DynRec* link, DynField* f, Gob* gob, const PvData& d) {
  const int32_t value = static_cast<int32_t>(PvFieldWord(f, d));
  if (GobBarData* bar = GobBar(gob)) {
    // The bar's value colour: its area is queued here, and 1 answered when it was.
    if (bar->bar_colour == value) return 0;
    bar->bar_colour = value;
    gob->flags |= GOB_DAMAGED;
    AddAreaToList(&gob->extent, &GstPV.drawing);
    return 1;
  }
  return SetStroke(gob, Unavailable(link) ? 0xFFFFFF : value);
}

int MessageColour(DynRec* link, DynField* f, Gob* gob, const PvData& d) {
  if (Unavailable(link)) {
    // White as the other value colours; the message of the value the record brings back is
    // applied again, even when its bytes are those shown before.
    KeepColours(f, gob);
    StateOf(f)->applied = 0;
    return SetStroke(gob, 0xFFFFFF);
  }
  const std::vector<uint8_t> before = LookBefore(f);
  if (Unchanged(f, d)) return 0;
  const int number = static_cast<int>(PvFieldNumber(f, d, "BCDILUiu"));
  int attribute = 0;
  bool found = false;
  {
    int a = INT32_MIN;
    GetMsg(number, &a);
    found = a != INT32_MIN;
    attribute = a;
  }
  if (!found) return ColoursBefore(gob, before, false);
  return SetStroke(gob, attribute);
}

// The gradient description of shapes and button texts.
GobGradient* GradientOf(Gob* gob) {
  if (GobTextData* t = GobText(gob)) return &t->gradient;
  switch (gob->type) {
    case GT_Line: case GT_Rect: case GT_Ellipse: case GT_Bevel:
    case GT_Poly: case GT_Pipe: case GT_Bezier:
    case GT_Chord: case GT_Pie: case GT_Arc:
      return &reinterpret_cast<GobShape*>(gob->data)->gradient;
    default: return nullptr;
  }
}

int RangeColour(DynRec* link, DynField* f, Gob* gob, const PvData& d, bool fill) {
  if (Unavailable(link)) {
    // No range holds a value that cannot be read: white, as the other value colours.
    KeepColours(f, gob);
    const int gradient = DropGradient(gob);
    return (fill ? SetFill(gob, 0xFFFFFF) : SetStroke(gob, 0xFFFFFF)) | gradient;
  }
  const std::vector<uint8_t> before = LookBefore(f);
  const double value = PvFieldNumber(f, d, "BCDFILUiu");
  const bool exact = f->e.kind == 'F' || DynDbLinkOf(link)->record_type == RecType::Logical;
  constexpr int kEntry = 40;
  if (f->values == nullptr || f->e.elem_size < kEntry) return ColoursBefore(gob, before, fill);
  for (int i = 0; i < f->e.elem_count; ++i) {
    const uint8_t* e = f->values + static_cast<size_t>(i) * f->e.elem_size;
    double limit;
    int32_t flags, colour;
    std::memcpy(&limit, e, 8);
    std::memcpy(&flags, e + 8, 4);
    std::memcpy(&colour, e + 12, 4);
    if (exact ? limit != value : limit < value) continue;
    if (IsGroupMarker(gob)) return ColourGroup(gob, colour);
    if ((flags & 1) || !(flags & 2)) {
      // A plain colour; an entry of neither kind (stored so by older editors) too, not an
      // all-zero gradient that paints the object black.
      const int gradient = DropGradient(gob);
      return (fill ? SetFill(gob, colour) : SetStroke(gob, colour)) | gradient;
    }
    GobGradient* g = GradientOf(gob);
    if (g == nullptr) return ColoursBefore(gob, before, fill);
    static_assert(sizeof(GobGradient) == 24);
    if ((gob->flags & GOB_GRADIENT) && std::memcmp(g, e + 16, sizeof *g) == 0) return 0;
    gob->flags |= GOB_GRADIENT;
    std::memcpy(g, e + 16, sizeof *g);
    return 1;
  }
  return ColoursBefore(gob, before, fill);
}

// ---- texts ----

bool IsText(Gob* gob) {
  if (gob->type == GT_Text) return true;
  std::printf("%d, wrong Gob type, must be GT_Text\n", gob->type);
  return false;
}

const char* TextOf(Gob* gob) { return gob->text ? gob->text : ""; }

// Puts the text into the object's buffer (at most its length); 1 when it changed. The object
// is laid out again, and the area it covered joins the redraw areas.
int SetText(Gob* gob, const std::string& text) {
  GobTextData* t = GobText(gob);
  const size_t max = t->text_length;
  const std::string cut = text.substr(0, std::min(text.size(), max));
  if (gob->text != nullptr && cut == gob->text) return 0;
  if (gob->text == nullptr) gob->text = static_cast<char*>(std::calloc(2 * max + 2, 1));
  std::memcpy(gob->text, cut.c_str(), cut.size() + 1);
  t->text_flags |= TEXT_CHANGED | TEXT_KEEP_RECT;
  AddAreaToList(&gob->extent, &GstPV.drawing);
  SetGobExtent(gob);
  return 1;
}

// The template of a text dynamic: the object's text at the first application.
const char* Template(DynField* f, Gob* gob) {
  FieldState* s = StateOf(f);
  if (!s->applied && s->templ[0] == '\0')
    std::snprintf(s->templ, sizeof s->templ, "%s", TextOf(gob));
  return s->templ;
}

// The text of a record that is unavailable: stars for the object's length, as a state text
// shows them. The value the record brings back is shown again, even when its bytes are those
// shown before the stars. keep: the text before the stars is kept, for a value back that
// maps to no text.
int MissingText(DynField* f, Gob* gob, bool keep = false) {
  if (keep) KeepLook(f, TextOf(gob), std::strlen(TextOf(gob)) + 1);
  StateOf(f)->applied = 0;
  return SetText(gob, std::string(GobText(gob)->text_length, '*'));
}

}  // namespace

void PvTakeTemplates(DynRec* link, Gob* gob) {
  if (gob == nullptr || gob->type != GT_Text) return;
  for (DynField* f = link->fields; f != nullptr; f = f->next) Template(f, gob);
}

namespace {

int FieldText(DynRec* link, DynField* f, Gob* gob, const PvData& d) {
  if (f->e.kind != 'S') return 0;
  if (Unavailable(link)) return MissingText(f, gob);
  std::string text;
  const bool alt = (f->e.flag_mask & kDynFieldAltUnits) && AltUnitsID != 0 && f->e.units_index;
  if (alt) {
    text = PvAltUnitName(f->e.units_index);
  } else {
    text = PvFieldText(f, d, static_cast<size_t>(d.length));
  }
  return SetText(gob, text);
}

int MessageText(DynRec* link, DynField* f, Gob* gob, const PvData& d) {
  if (Unavailable(link)) return MissingText(f, gob);
  if (Unchanged(f, d)) return 0;
  int32_t base = 0;
  if (f->values != nullptr && f->e.elem_size * f->e.elem_count >= 4) std::memcpy(&base, f->values, 4);
  const int number = base + static_cast<int>(PvFieldNumber(f, d, "BCDILUiu"));
  return SetText(gob, GetMsg(number, nullptr));
}

// The text kept before the stars shown again, when there was one.
int TextBefore(Gob* gob, const std::vector<uint8_t>& look) {
  if (look.empty()) return 0;
  return SetText(gob, std::string(reinterpret_cast<const char*>(look.data())));
}

int RangeText(DynRec* link, DynField* f, Gob* gob, const PvData& d) {
  if (Unavailable(link)) return MissingText(f, gob, true);
  const std::vector<uint8_t> before = LookBefore(f);
  Unchanged(f, d);
  const double value = PvFieldNumber(f, d, "BCDFILUiu");
  constexpr int kEntry = 12;
  if (f->values == nullptr || f->e.elem_size < kEntry) return TextBefore(gob, before);
  for (int i = 0; i < f->e.elem_count; ++i) {
    const uint8_t* e = f->values + static_cast<size_t>(i) * f->e.elem_size;
    double limit;
    int32_t message;
    std::memcpy(&limit, e, 8);
    std::memcpy(&message, e + 8, 4);
    if (f->e.kind == 'F' ? limit != value : limit < value) continue;
    int attribute = INT32_MIN;
    const char* text = GetMsg(message, &attribute);
    // A message that does not exist shows the placeholder the message texts give for it: the
    // text of the range before would name a state the point is not in.
    SetText(gob, text ? text : "");
    return attribute == INT32_MIN ? 0 : 1;
  }
  return TextBefore(gob, before);
}

// A number printed by its template that is wider than the object's text holds (room
// characters), in a form that fits and reads as the same value: cut, 1000 in "fff" would read
// "100". A fixed-point number loses decimals first, then goes to exponent form with as many
// digits as fit (as an operator event tells a number); an exponent-form one loses decimals;
// a hexadecimal, octal or unsigned one has no shorter form. One that fits in no form shows the
// overflow mark '#', not the stars of a record that cannot be read. Right-aligned in the
// template's width as the printed number is.
std::string FittedNumber(const std::string& printed, double value, char form, int precision,
                         int width, size_t room) {
  if (printed.size() <= room) return printed;
  std::string text;
  if (form == 'E') {
    char out[64];
    for (int p = std::min(precision, 30) - 1; p >= 0 && text.empty(); --p) {
      std::snprintf(out, sizeof out, "%.*E", p, value);
      if (std::strlen(out) <= room) text = out;
    }
  } else if (form == 'f') {
    text = NumberToldText(value, precision, room);
  }
  const size_t shown = std::min(static_cast<size_t>(width), room);
  if (text.empty() || text.size() > room) return std::string(shown, '#');
  return std::string(shown > text.size() ? shown - text.size() : 0, ' ') + text;
}

int NumberText(DynRec* link, DynField* f, Gob* gob, const PvData& d) {
  const char* templ = Template(f, gob);
  Unchanged(f, d);
  const int width = static_cast<int>(std::strlen(templ));
  if (Unavailable(link)) return SetText(gob, std::string(static_cast<size_t>(width), '*'));
  const char kind = std::strchr("fdXEou", templ[0]) && templ[0] ? templ[0] : 'f';
  const char* point = std::strchr(templ, '.');
  const int precision = point ? static_cast<int>(std::strlen(point + 1)) : 0;
  char out[128];
  double value = 0;
  int decimals = 0;
  char form = 'f';  // how a number too wide is shortened: 'f', 'E', or none
  if (f->e.kind == 'D') {
    value = PvFieldNumber(f, d, "D");
    if ((f->e.flag_mask & kDynFieldAltUnits) && AltUnitsID != 0 && f->e.units_index)
      value = DvlAltUnitsValue(value, f->e.units_index);
    std::snprintf(out, sizeof out, kind == 'E' ? "%*.*E" : "%*.*f", width, precision, value);
    form = kind == 'E' ? 'E' : 'f';
    decimals = precision;
  } else if (f->e.kind != 0 && std::strchr("BCFILTUiu", f->e.kind)) {
    const long long v = static_cast<long long>(PvFieldNumber(f, d, "BCFILTUiu"));
    const char* fmt = kind == 'X' ? "%*llX" : kind == 'o' ? "%*llo" : kind == 'u' ? "%*llu" : "%*lld";
    if (kind == 'X' || kind == 'o' || kind == 'u') {
      std::snprintf(out, sizeof out, fmt, width, static_cast<unsigned long long>(v) & 0xFFFFFFFFull);
      form = '\0';
    } else {
      std::snprintf(out, sizeof out, fmt, width, v);
      value = static_cast<double>(v);
    }
  } else {
    return 0;
  }
  return SetText(gob, FittedNumber(out, value, form, decimals, width, GobText(gob)->text_length));
}

// The stars of a record that is unavailable. The value the record brings back is shown as at
// the first application, even when its bytes are those shown before the stars.
int Stars(DynField* f, Gob* gob, size_t length) {
  const int changed = SetText(gob, std::string(length, '*'));
  StateOf(f)->applied = 0;
  return changed;
}

int TimeText(DynRec* link, DynField* f, Gob* gob, const PvData& d) {
  FieldState* s = StateOf(f);
  const char* mask = Template(f, gob);
  if (s->format[0] == '\0') DvlMakeTimeFmtStr(mask, s->format, 31);
  const int length = static_cast<int>(std::strlen(mask));
  if (Unavailable(link)) return Stars(f, gob, static_cast<size_t>(length));
  if (Unchanged(f, d)) return 0;
  const time_t seconds = static_cast<time_t>(PvFieldNumber(f, d, "BDILTUiu"));
  struct tm local;
  localtime_r(&seconds, &local);
  char out[64] = "";
  std::strftime(out, std::min<size_t>(sizeof out, static_cast<size_t>(length) + 1), s->format,
                &local);
  return SetText(gob, out);
}

int ElapsedText(DynRec* link, DynField* f, Gob* gob, const PvData& d) {
  const char* templ = Template(f, gob);
  if (Unavailable(link)) return Stars(f, gob, std::strlen(templ));
  if (Unchanged(f, d)) return 0;
  SetText(gob, PvElapsedText(templ, static_cast<long>(PvFieldNumber(f, d, "BDILTUiu"))));
  return 1;
}

// The state texts of a logical record (its names) or a multi-state record (messages).
void BuildStateTable(DynRec* link, FieldState* s) {
  UpdmRecNode* node = static_cast<UpdmRecNode*>(link->watched);
  DynDbLink* db = DynDbLinkOf(link);
  if (node == nullptr || UpdmReadRec(db->server, node) != 1 || GstDbRec == nullptr) return;
  const uint8_t* rec = GstDbRec;
  if (db->record_type == RecType::Logical) {
    s->states = LogicalRec::MaxState + 1;
    for (int n = 0; n < s->states; ++n) {
      std::memcpy(s->table[n], rec + LogicalRec::StateText(static_cast<size_t>(n)), kSlot);
      s->table[n][kSlot - 1] = '\0';
    }
  } else if (db->record_type == RecType::MultiState) {
    int16_t bits;
    uint16_t base;
    std::memcpy(&bits, rec + MultiStateRec::StateBits, 2);
    std::memcpy(&base, rec + MultiStateRec::Base, 2);
    bits = static_cast<int16_t>(std::clamp<int>(bits, 0, 8));
    s->states = 1 << bits;
    for (int n = 0; n < s->states; ++n)
      std::snprintf(s->table[n], kSlot, "%.20s", GetMsg(base + n, nullptr));
  }
}

int StateText(DynRec* link, DynField* f, Gob* gob, const PvData& d) {
  const int16_t type = DynDbLinkOf(link)->record_type;
  if (type != RecType::Logical && type != RecType::MultiState) return 0;
  FieldState* s = StateOf(f);
  Unchanged(f, d);
  if (Unavailable(link))
    return SetText(gob, std::string(GobText(gob)->text_length, '*'));
  // Built from the record the link follows now (once more after it was bound to another).
  if (s->states == 0) BuildStateTable(link, s);
  // The state in any integer kind the editor offers the state text on.
  if (f->e.kind == 0 || !std::strchr("BCILUiu", f->e.kind)) return 0;
  const double number = PvFieldNumber(f, d, "BCILUiu");
  const int state = number >= 0 && number < s->states ? static_cast<int>(number) : -1;
  std::string text = state >= 0 ? std::string(s->table[state]) : std::string("*");
  if (f->e.offset == static_cast<int16_t>(RecHead::Value) &&
      (PvHeadFlags(d) & RecordFlag::ValueInvalid)) {
    // The name is cut to leave room for the mark: cut away, an invalid value looks valid.
    const size_t max = GobText(gob)->text_length;
    if (max > 0 && text.size() >= max) text.resize(max - 1);
    text += '*';
  }
  return SetText(gob, text);
}

// ---- visibility, state and stacking ----

int Hide(DynRec* link, DynField* f, Gob* gob, const PvData& d) {
  Unchanged(f, d);
  bool hidden;
  int32_t info[2] = {0, 0};
  if (f->values != nullptr && f->e.elem_size * f->e.elem_count >= 8) std::memcpy(info, f->values, 8);
  if ((info[0] & 7) != 0) {
    int bits = info[0] & 7;
    if (Inverse(link)) bits ^= 7;
    // Truncated toward zero and compared as it is: a value past a long's range (1e30, an
    // infinity) converted to an integer would wrap and compare as far below the limit.
    const double value = std::trunc(PvFieldNumber(f, d, "BCDFILTUiu"));
    const double limit = info[1];
    hidden = ((bits & 4) && value < limit) || ((bits & 1) && value == limit) ||
             ((bits & 2) && value > limit);
  } else {
    hidden = PvFieldTrue(f, d) != Inverse(link);
  }
  if (hidden)
    MarkGOBNoDraw(gob);
  else
    ClearGOBNoDraw(gob);
  return 1;
}

int Disable(DynRec* link, DynField* f, Gob* gob, const PvData& d) {
  if (Unchanged(f, d)) return 0;
  if (PvFieldTrue(f, d) != Inverse(link))
    MarkGOBDisabled(gob);
  else
    ClearGOBDisabled(gob);
  return 1;
}

void DisableControls(DynRec* link, DynField* f, Gob* gob, const PvData& d) {
  if (Unchanged(f, d)) return;
  const bool disable = PvFieldTrue(f, d) != Inverse(link);
  for (DynLinkNode* node = GstPV.links; node != nullptr; node = node->next) {
    if (node->spGob == nullptr || node->spGob == gob) continue;
    for (DynRec* r = node->first; r != nullptr; r = r->next) {
      if (r->h.type != DYN_DB_LINK || !(r->h.flags & DYN_OPERATOR_CONTROL) ||
          (r->h.flags & DYN_KEEP_ENABLED))
        continue;
      if (disable)
        MarkGOBDisabled(node->spGob);
      else
        ClearGOBDisabled(node->spGob);
      break;
    }
  }
}

int Invert(DynRec* link, DynField* f, Gob* gob, const PvData& d) {
  if (Unchanged(f, d)) return 0;
  if (PvFieldTrue(f, d) != Inverse(link))
    MarkGOBSet(gob);
  else
    ClearGOBSet(gob);
  return 1;
}

int Flash(DynField* f, Gob* gob, const PvData& d, bool fast) {
  if (Unchanged(f, d)) return 0;
  if (PvFieldTrue(f, d)) {
    if (fast)
      MarkGOBHiFlash(gob);
    else
      MarkGOBLoFlash(gob);
  } else {
    if (fast)
      ClearGOBHiFlash(gob);
    else
      ClearGOBLoFlash(gob);
    ClearGOBNoDraw(gob);
  }
  return 1;
}

int BackOrFront(DynRec* link, DynField* f, Gob* gob, const PvData& d) {
  if (Unchanged(f, d)) return 0;
  const bool back = PvFieldTrue(f, d) != Inverse(link);
  MarkGOBSelected(gob);
  Gob* marked[4096];
  int n = 0;
  for (Gob* g = GstPV.drawing.head; g != nullptr && n < 4096; g = g->next)
    if (g->flags & GOB_SELECTED) marked[n++] = g;
  if (back)
    for (int i = n - 1; i >= 0; --i) MoveGobToBack(marked[i], &GstPV.drawing);
  else
    for (int i = 0; i < n; ++i) MoveGobToFront(marked[i], &GstPV.drawing);
  ClearGobMNSFlag(&GstPV.drawing);
  return 1;
}

// The end of the field's bytes in the record.
int FieldEnd(const DynField* f) {
  return f->e.offset + std::max<int>(1, f->e.kind == 'F' ? 4 : f->e.size);
}

// The record data for the link's entries: the header of the last change, or the full record
// kept with the watched record when an entry lies beyond the header. False when the full
// record cannot be read.
bool LinkData(DynRec* link, PvData* out) {
  auto* node = static_cast<UpdmRecNode*>(link->watched);
  bool full = false;
  for (DynField* f = link->fields; f != nullptr; f = f->next)
    full |= FieldEnd(f) > static_cast<int>(UPDM_HEAD_SIZE);
  if (!full) {
    out->bytes = node->head;
    out->length = UPDM_HEAD_SIZE;
    return true;
  }
  const int size = ZarnSizeof(DynDbLinkOf(link)->record_type);
  if (link->h.flags & DYN_UNAVAILABLE) {
    // A record that cannot be read (deleted, its server lost) is not read: every handler shows
    // it missing from what is kept. Read and failed, it showed nothing: a dial kept its needle
    // and a bar its fill at the last value while the link's number showed the stars.
    // Never read whole (gone before its first whole read), only its head is known: the
    // entries past it are not applied (ShownMissing).
    if (node->userData != nullptr && size >= static_cast<int>(UPDM_HEAD_SIZE)) {
      out->bytes = static_cast<const uint8_t*>(node->userData);
      out->length = size;
    } else {
      out->bytes = node->head;
      out->length = UPDM_HEAD_SIZE;
    }
    return true;
  }
  if (size < static_cast<int>(UPDM_HEAD_SIZE)) return false;
  uint32_t flags;
  std::memcpy(&flags, node->head + RecHead::Flags, 4);
  if (node->userData == nullptr || (flags & kPvMoreThanHead)) {
    if (UpdmReadRec(DynDbLinkOf(link)->server, node) != 1 || GstDbRec == nullptr) {
      std::printf("Failed to read complete record\n");
      return false;
    }
    if (node->userData == nullptr) node->userData = std::calloc(1, static_cast<size_t>(size));
    std::memcpy(node->userData, GstDbRec, static_cast<size_t>(size));
  } else {
    std::memcpy(node->userData, node->head, UPDM_HEAD_SIZE);
  }
  out->bytes = static_cast<const uint8_t*>(node->userData);
  out->length = size;
  return true;
}

}  // namespace

// ---- field values ----

void PvForgetRecordTexts(DynRec* link) {
  for (DynField* f = link->fields; f != nullptr; f = f->next)
    if (f->e.dyn_type == 70 && f->buffer != nullptr) StateOf(f)->states = 0;
}

PvFieldState* PvStateOf(DynField* f) {
  if (f->buffer == nullptr) f->buffer = std::calloc(1, sizeof(PvFieldState));
  return static_cast<PvFieldState*>(f->buffer);
}

void PvFieldBytes(const PvData& d, int offset, uint8_t out[8]) {
  std::memset(out, 0, 8);
  for (int i = 0; i < 8; ++i)
    if (offset + i >= 0 && offset + i < d.length) out[i] = d.bytes[offset + i];
}

bool PvUnchanged(DynField* f, const PvData& d) {
  PvFieldState* s = PvStateOf(f);
  uint8_t now[8];
  PvFieldBytes(d, f->e.offset, now);
  const bool same = s->applied && std::memcmp(now, s->last, 8) == 0;
  std::memcpy(s->last, now, 8);
  s->applied = 1;
  return same;
}

double PvFieldNumber(const DynField* f, const PvData& d, const char* accepted) {
  const char kind = static_cast<char>(f->e.kind);
  if (kind == '\0' || std::strchr(accepted, kind) == nullptr) return 0;
  uint8_t b[8];
  FieldBytes(d, f->e.offset, b);
  switch (kind) {
    case 'B': case 'C': return b[0];
    case 'D': { double v; std::memcpy(&v, b, 8); return v; }
    case 'F': { uint32_t v; std::memcpy(&v, b, 4); return (v & static_cast<uint32_t>(f->e.size)) ? 1 : 0; }
    case 'I': case 'L': { int32_t v; std::memcpy(&v, b, 4); return v; }
    case 'T': case 'U': { uint32_t v; std::memcpy(&v, b, 4); return v; }
    case 'i': { int16_t v; std::memcpy(&v, b, 2); return v; }
    case 'u': { uint16_t v; std::memcpy(&v, b, 2); return v; }
    default: return 0;
  }
}

bool PvFieldTrue(const DynField* f, const PvData& d) {
  return PvFieldNumber(f, d, "BCDFILTUiu") != 0;
}

uint32_t PvFieldWord(const DynField* f, const PvData& d) {
  uint8_t b[8];
  FieldBytes(d, f->e.offset, b);
  uint32_t v;
  std::memcpy(&v, b, 4);
  return v;
}

std::string PvFieldText(const DynField* f, const PvData& d, size_t max) {
  const int offset = f->e.offset, size = f->e.size;
  if (offset < 0 || offset >= d.length || size <= 0) return std::string();
  const size_t n = std::min({static_cast<size_t>(size), static_cast<size_t>(d.length - offset), max});
  const char* p = reinterpret_cast<const char*>(d.bytes + offset);
  return std::string(p, strnlen(p, n));
}

uint32_t PvHeadFlags(const PvData& d) {
  if (d.length < static_cast<int>(RecHead::Flags + 4)) return 0;
  uint32_t v;
  std::memcpy(&v, d.bytes + RecHead::Flags, 4);
  return v;
}

std::string PvElapsedText(const char* templ, long v) {
  const bool h = std::strpbrk(templ, "Hh") != nullptr, m = std::strchr(templ, 'm') != nullptr,
             s = std::strchr(templ, 's') != nullptr;
  long hours = 0, minutes = 0, secs = 0;
  if (h && m && s) hours = v / 3600, minutes = (v % 3600) / 60, secs = v % 60;
  else if (h && m) hours = v / 3600, minutes = (v % 3600) / 60;
  else if (h && s) hours = v / 3600, secs = v % 3600;
  else if (m && s) minutes = v / 60, secs = v % 60;
  else if (h) hours = v / 3600;
  else if (m) minutes = v / 60;
  else if (s) secs = v;
  std::string out;
  for (const char* p = templ; *p;) {
    const char c = *p;
    const bool hour = c == 'H' || c == 'h';
    if (hour || c == 'm' || c == 's') {
      int run = 0;
      while (*p && (hour ? (*p == 'H' || *p == 'h') : *p == c)) ++p, ++run;
      char field[32];
      std::snprintf(field, sizeof field, "%0*ld", run, hour ? hours : c == 'm' ? minutes : secs);
      out += field;
      continue;
    }
    if (std::ispunct(static_cast<unsigned char>(c)) || c == ' ') out += c;
    ++p;
  }
  return out;
}

const char* PvAltUnitName(int units_index) {
  if (AltUnitsID >= ALTU_MAX_SYSTEMS || units_index <= 0 || units_index > ALTU_MAX_UNITS)
    return "";
  const AltUnitEntry* e = AltUnitsSysTab[AltUnitsID][units_index];
  return e ? e->name : "";
}

double PvAltReverse(double value, int units_index, bool difference) {
  if (!DvlAltUnitsActive(units_index)) return value;
  const UcTabEntry* c = uc_entry(AltUnitsSysTab[AltUnitsID][units_index]->uc_index);
  const UcTabEntry* back = c ? uc_entry(c->reverse) : nullptr;
  if (back == nullptr) return value;
  // A difference of two values has no zero point to move: only the scale applies.
  return difference ? value * back->factor : value * back->factor + back->offset;
}

int PvMomentarySetting(const uint8_t* record) {
  int16_t bits;
  std::memcpy(&bits, record + LogicalRec::StateBits, sizeof bits);
  return bits;
}

int PvApplyField(DynRec* link, DynField* f, Gob* gob, const PvData& d, bool* own) {
  int result = 0;
  switch (f->e.dyn_type) {
    case 1: result = FillColour(link, f, gob, d); break;
    case 2:
      result = StrokeColour(link, f, gob, d);
      if (gob->type == GT_Bar && result) *own = true;
      break;
    case 6: result = MessageColour(link, f, gob, d); break;
    case 100: result = RangeColour(link, f, gob, d, true); break;
    case 101: result = RangeColour(link, f, gob, d, false); break;
    case 7: case 8: case 24: case 25: case 15: case 13: case 16: case 70:
      if (!IsText(gob)) return 0;
      switch (f->e.dyn_type) {
        case 7: result = FieldText(link, f, gob, d); break;
        case 8: case 24: result = MessageText(link, f, gob, d); break;
        case 25: result = RangeText(link, f, gob, d); break;
        case 15: result = NumberText(link, f, gob, d); break;
        case 13: result = TimeText(link, f, gob, d); break;
        case 16: result = ElapsedText(link, f, gob, d); break;
        default: result = StateText(link, f, gob, d); break;
      }
      break;
    case 9: result = Hide(link, f, gob, d); break;
    case 12: result = BackOrFront(link, f, gob, d); break;
    case 18: DisableControls(link, f, gob, d); break;  // the object itself shows no change
    case 19: result = Disable(link, f, gob, d); break;
    case 20: result = Flash(f, gob, d, false); break;
    case 21: result = Flash(f, gob, d, true); break;
    case DYN_INVERT: result = Invert(link, f, gob, d); break;
    case 80: case 81: case 82: case 83: case 84: case 87: case 88: break;
    default:
      if (PvIsMotionType(f->e.dyn_type)) {
        result = PvApplyMotion(link, f, gob, d, own);
        break;
      }
      std::printf("%d unknown dynamic type\n", f->e.dyn_type);
      break;
  }
  return result;
}

namespace {

// Whether the entry, on a record that cannot be read, shows it missing without reading its
// field: the dynamics that show the value (white colours, stars, a dial without its needle, an
// empty bar). The others show what the field holds (a scale's end, a limit, a band's colour,
// visibility, a position).
bool ShownMissing(const DynField* f, Gob* gob) {
  switch (f->e.dyn_type) {
    case 1: case 6: case 100: case 101:
    case 7: case 8: case 24: case 25: case 15: case 13: case 16: case 70:
    case 50:
      return true;
    case 2: return GobBar(gob) == nullptr;  // a bar's value colour is read from the field
    default: return false;
  }
}

}  // namespace

int ChangeGob(DynRec* link, Gob* gob) {
  if (link == nullptr || gob == nullptr || link->watched == nullptr || link->fields == nullptr)
    return 0;
  PvData d{};
  if (!LinkData(link, &d)) return 0;
  // A field whose handler queued its own areas asks for nothing more; any other change of the
  // object (a colour, shown again, flashing) still has its whole extent redrawn, whatever
  // else the link moved or redrew.
  int result = 0;
  for (DynField* f = link->fields; f != nullptr; f = f->next) {
    // A record that cannot be read and was never read whole: its fields past the head are not
    // known, and are not applied as zeros (a dial's scale ending at 0, its bands black); the
    // object keeps them as drawn, and the dynamics of its value show it missing.
    if (Unavailable(link) && FieldEnd(f) > d.length && !ShownMissing(f, gob)) continue;
    bool own = false;
    const int changed = PvApplyField(link, f, gob, d, &own);
    if (!own) result |= changed;
  }
  return result;
}
