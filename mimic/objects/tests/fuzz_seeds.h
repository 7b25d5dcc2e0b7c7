// Seeds of the mimic loaders' fuzz tests, written by code: a drawing of every object type and
// look (groups nested), the same objects as a group file, and a dynamics file whose links drive
// every dynamic of the viewer on those objects; with the fields of each file (counts, lengths,
// sizes, offsets, coordinates) the mutations aim at.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gob_fixture.h"
#include "mimic/objects/dynamix.h"
#include "mimic/objects/dynvalues.h"
#include "mimic/objects/gauges.h"
#include "mimic/objects/gobfile.h"
#include "platform/gui/draw.h"
#include "platform/gui/image.h"
#include "platform/testsupport/fuzz.h"

namespace fuzzseeds {

namespace ts = dovrel::test;
using namespace gobtest;

// The bytes of a file being built and the fields of it the mutations aim at.
struct Builder {
  std::string bytes;
  std::vector<ts::FuzzField> fields;
  void Field(size_t offset, int width) { fields.push_back({offset, width}); }
  // The high half of a double: set to 0, -1 or huge it makes NaN, infinities and extremes.
  void Double(size_t offset) { Field(offset + 4, 4); }

  // Appends the object's record, aiming at its counts, lengths, sizes and coordinates.
  void Add(Gob* gob) {
    const size_t o = bytes.size();
    WriteGob(&bytes, gob);
    Field(o, 2);      // type
    Field(o + 8, 2);  // level
    for (size_t c = 10; c < 18; c += 2) Field(o + c, 2);  // extent
    const size_t d = o + sizeof(GobRecordHeader);
    switch (gob->type) {
      case GT_Line: case GT_Rect: case GT_Ellipse: case GT_Bevel:
        Field(d + 16, 2);  // line width, bevel depth
        Field(d + 22, 2), Field(d + 28, 2);  // gradient kind, transitions
        for (size_t c = 62; c < 70; c += 2) Field(d + c, 2);
        break;
      case GT_Poly: case GT_Pipe: case GT_Bezier:
        Field(d + 16, 2);  // line width; a pipe's half width
        Field(d + 62, 2);  // point count
        Field(d + GetGobDataSize(gob->type), 2), Field(d + GetGobDataSize(gob->type) + 6, 2);
        break;
      case GT_Chord: case GT_Pie: case GT_Arc:
        Field(d + 16, 2);
        for (size_t c = 62; c < 74; c += 2) Field(d + c, 2);
        break;
      case GT_Dial:
        for (size_t c = 62; c < 74; c += 2) Field(d + c, 2);
        Field(d + 134, 2);  // needle width
        Field(d + 144, 2), Field(d + 146, 2), Field(d + 148, 4);  // label width, decimals, power
        Field(d + 184, 2), Field(d + 186, 2), Field(d + 246, 2);  // major, minor, tick length
        Field(d + 208, 4);  // flags
        for (size_t v : {94, 102, 110, 152, 160}) Double(d + v);
        break;
      case GT_Bar:
        for (size_t c = 62; c < 70; c += 2) Field(d + c, 2);
        Field(d + 126, 2), Field(d + 128, 2);  // label width, decimals
        Field(d + 162, 2), Field(d + 164, 2), Field(d + 222, 2);  // major, minor, tick length
        Field(d + 186, 4), Field(d + 257, 2);  // flags, line width
        for (size_t v : {70, 78, 86, 110, 130}) Double(d + v);
        break;
      case GT_Text:
        Field(d + 16, 2), Field(d + 18, 2);  // position
        Field(d + 20, 4), Field(d + 24, 2);  // flags, rotation
        Field(d + 40, 2), Field(d + 44, 2);  // rounding, border
        for (size_t c = 48; c < 56; c += 2) Field(d + c, 2);  // rectangle
        Field(d + 56, 4), Field(d + 60, 2), Field(d + 66, 2);  // margin, font and text lengths
        Field(d + 72, 2), Field(d + 78, 2);  // gradient kind, transitions
        break;
      case GT_Image:
        Field(d + 118, 2), Field(d + 124, 4);  // flags, rotation
        for (size_t c = 132; c < 144; c += 2) Field(d + c, 2);  // rectangle, anchor
        break;
      default:
        break;
    }
    FreeGob(gob);
  }
};

inline Gob* Coloured(Gob* gob, int32_t colour, int32_t fill, uint16_t flags = 0) {
  GobColours(gob)->colour = colour;
  GobColours(gob)->fill = fill;
  gob->flags |= flags;
  return gob;
}

inline void Gradient(GobGradient* g, int kind) {
  g->kind = static_cast<int16_t>(kind);
  g->transitions = 2;
  g->colours[0] = 0xFF0000, g->colours[1] = 0x0000FF, g->colours[2] = 0x00FF00;
  g->colours[3] = 0xFFFF00;
}

inline Gob* Dial(PhPoint_t centre, int radius) {
  Gob* gob = Arc(GT_Dial, centre, PhPoint_t{static_cast<short>(centre.x + radius * 7 / 10),
                                            static_cast<short>(centre.y + radius * 7 / 10)},
                 PhPoint_t{static_cast<short>(centre.x - radius * 7 / 10),
                           static_cast<short>(centre.y + radius * 7 / 10)});
  gob->scale = AllocSegmentedScaleInfo();
  DvlInitialiseDial(GobDial(gob));
  GobDial(gob)->power = 1;
  GobDial(gob)->label_width = 4;
  GobDial(gob)->flags |= DIAL_TICKS_OUTSIDE | DIAL_WEDGE_NEEDLE;
  return gob;
}

inline Gob* Bar(int x1, int y1, int x2, int y2, uint32_t flags) {
  Gob* gob = Box(GT_Bar, x1, y1, x2, y2);
  gob->scale = AllocSegmentedScaleInfo();
  DvlInitialiseBar(GobBar(gob));
  GobBar(gob)->flags |= flags;
  GobBar(gob)->value = 60;
  return gob;
}

inline Gob* Image(int x, int y, uint16_t flags) {
  Gob* gob = AllocGob(GT_Image);
  GobImageData* image = GobImage(gob);
  std::strcpy(image->group, "fuzz"), std::strcpy(image->name, "lamp");
  std::strcpy(image->ext, "bmp");
  image->key_colour = 0xFFFFFF;
  image->tint = 0x00FF00, image->last_tint = -1;
  image->image_flags = flags;
  image->anchor = PhPoint_t{static_cast<short>(x), static_cast<short>(y)};
  gob->extent = Rect(x, y, x + 15, y + 15);
  return gob;
}

// Every object type and look, a nested group among them.
inline std::vector<Gob*> EveryType() {
  std::vector<Gob*> gobs;
  auto add = [&](Gob* gob) {
    gob->id = static_cast<uint32_t>(gobs.size() + 1);
    SetGobExtent(gob);
    gobs.push_back(gob);
    return gob;
  };
  add(Coloured(Box(GT_Line, 10, 10, 60, 10, 2), 0xFF0000, -1));
  add(Coloured(Box(GT_Rect, 10, 20, 60, 50, 2), 0x000000, 0x00FF00));
  Gradient(&GobBox(add(Coloured(Box(GT_Rect, 70, 20, 120, 50), 0, 0xFFFFFF, GOB_GRADIENT)))
                ->shape.gradient,
           GOB_GRAD_HORIZONTAL);
  Gradient(&GobBox(add(Coloured(Box(GT_Ellipse, 130, 20, 180, 50), 0, 0xFFFFFF, GOB_GRADIENT)))
                ->shape.gradient,
           GOB_GRAD_VERTICAL);
  Gradient(&GobPoly(add(Coloured(Poly(GT_Poly, {{190, 50}, {210, 20}, {230, 50}}), 0, 0xFFFFFF,
                                 GOB_GRADIENT)))
                ->shape.gradient,
           GOB_GRAD_HORIZONTAL);
  add(Coloured(Poly(GT_Pipe, {{10, 70}, {90, 70}, {90, 100}, {150, 100}}, 3), 0x4080C0, -1));
  add(Coloured(Poly(GT_Bezier, {{160, 100}, {170, 60}, {200, 60}, {210, 100}}), 0, 0x00FFFF));
  add(Coloured(Arc(GT_Chord, {40, 140}, {40, 120}, {60, 140}), 0, 0xFF0000));
  add(Coloured(Arc(GT_Pie, {100, 140}, {100, 120}, {120, 140}), 0, 0xFF0000));
  Gradient(&GobArc(add(Coloured(Arc(GT_Arc, {160, 140}, {140, 120}, {180, 140}), 0, 0xFF0000,
                                GOB_GRADIENT)))
                ->shape.gradient,
           GOB_GRAD_DIAG_RISING);
  Gob* bevel = add(Coloured(Box(GT_Bevel, 200, 110, 250, 150, 4), 0, 0xC0C0C0));
  reinterpret_cast<GobBevelData*>(bevel->data)->bevel_colour = 0x808080;
  add(Dial(PhPoint_t{320, 80}, 50));
  add(Bar(400, 20, 420, 120, 0));
  add(Bar(440, 20, 560, 40, BAR_HORIZONTAL | BAR_CENTRED | BAR_AUTO_MID | BAR_VALUE_LINE));
  Gob* start = add(Marker(GT_GroupStart));
  add(Coloured(Text("Label", 10, 180), 0, -1, GOB_NO_FILL))->level = 1;
  Gob* inner = add(Marker(GT_GroupStart, 1));
  add(Coloured(Text("Shadow", 80, 180, TEXT_SHADOWED), 0xFF0000, -1))->level = 2;
  Gob* turned = add(Coloured(Text("Turned", 160, 180), 0, 0xFFFF00));
  GobText(turned)->rotation = 1, GobText(turned)->mirror = TEXT_MIRROR_TOP_BOTTOM;
  turned->level = 2;
  SetGobExtent(turned);
  inner->extent = Rect(80, 180, 200, 240);
  Gob* inner_end = add(Marker(GT_GroupEnd, 1));
  inner_end->extent = inner->extent;
  Gob* end = add(Marker(GT_GroupEnd));
  start->extent = end->extent = Rect(10, 180, 200, 240);
  Gob* button = add(Coloured(Text("Pump 1", 260, 190, TEXT_BUTTON), 0, 0xC0C0C0, GOB_GRADIENT));
  GobText(button)->rounding = PhPoint_t{5, 5};
  Gradient(&GobText(button)->gradient, GOB_GRAD_VERTICAL);
  Gob* fixed = add(Coloured(Text("Fixed", 360, 190, TEXT_BUTTON | TEXT_FIXED_SIZE), 0, 0xC0C0C0));
  GobText(fixed)->rect = Rect(360, 190, 420, 210);
  add(Image(450, 180, IMAGE_TRANSPARENT));
  add(Image(480, 180, IMAGE_DYNAMIC | IMAGE_CENTRE | IMAGE_MIDDLE))->extent =
      Rect(480, 180, 495, 195);
  GobImage(gobs.back())->rotation = 1;
  return gobs;
}

inline ts::FuzzSeed DrawingSeed() {
  Builder b;
  b.bytes.assign(kGobFileVersion, sizeof kGobFileVersion);
  b.bytes.resize(kGobFileHeaderSize, '\0');
  DrawingHeader h{};
  h.background = 0xC0C0C0;
  h.width = 640, h.height = 480;
  b.Field(b.bytes.size() + 8, 2), b.Field(b.bytes.size() + 10, 2);
  b.bytes.append(reinterpret_cast<const char*>(&h), sizeof h);
  for (Gob* gob : EveryType()) b.Add(gob);
  return {"every type", b.bytes, b.fields};
}

// A group file: the group's markers' headers around its members.
inline ts::FuzzSeed GroupSeed() {
  Builder b;
  b.bytes.assign(kGobFileVersion, sizeof kGobFileVersion);
  b.bytes.resize(kGobFileHeaderSize, '\0');
  std::vector<Gob*> gobs = EveryType();
  Gob* start = Marker(GT_GroupStart);
  start->extent = Rect(0, 0, 560, 240);
  auto header = [&](Gob* marker) {
    GobRecordHeader h{marker->type, marker->id, marker->flags, marker->level, marker->extent};
    b.Field(b.bytes.size() + 8, 2);
    b.bytes.append(reinterpret_cast<const char*>(&h), sizeof h);
    FreeGob(marker);
  };
  header(start);
  for (Gob* gob : gobs) {
    gob->level = static_cast<int16_t>(gob->level + 1);
    if (IsGroupMarker(gob))
      header(gob);
    else
      b.Add(gob);
  }
  Gob* end = Marker(GT_GroupEnd);
  end->extent = Rect(0, 0, 560, 240);
  header(end);
  return {"group", b.bytes, b.fields};
}

// A symbol the image objects name: a 16 x 16 lamp with a white key colour.
inline void WriteSymbol(const std::string& directory) {
  mkdir(directory.c_str(), 0755);
  PhImage_t* image = PhCreateImage(nullptr, 16, 16, Pg_IMAGE_DIRECT_888, nullptr, 0, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      PiSetPixelRGB(image, x, y, (x - 8) * (x - 8) + (y - 8) * (y - 8) < 49 ? Pg_GREY : Pg_WHITE);
  ASSERT_EQ(PxWriteImage((directory + "/lamp.bmp").c_str(), image, nullptr, Pi_FORMAT_BMP, 0), 0);
  PhReleaseImage(image);
  free(image);
}


// ---- dynamics ----

// The link flag that gives a database link its balloon.
constexpr int32_t kBalloonFlag = 0x8000;

// The ids of EveryType's objects the dynamics seed links.
enum : uint32_t {
  kRectId = 2, kPipeId = 6, kBevelId = 11, kDialId = 12, kBarId = 13, kGroupId = 15,
  kLabelId = 16, kButtonId = 22, kImageId = 24, kTurningImageId = 25, kMissingId = 999
};

inline DynRec* DbLink(const char* group, const char* record, int type, int32_t flags = 0) {
  DynRec* rec = AllocDynRec();
  rec->h.type = DYN_DB_LINK;
  rec->h.length = kDynDbLinkSize - kDynRecHeaderSize;
  rec->h.flags = flags;
  DynDbLink* link = DynDbLinkOf(rec);
  std::strcpy(link->server, "DEMO");
  std::strcpy(link->group, group);
  std::strcpy(link->record, record);
  link->record_type = static_cast<int16_t>(type);
  return rec;
}

// A field entry of the kind at offset and size in the record driving the dynamic, with count
// values of T.
template <class T = char>
DynField* Entry(DynRec* rec, char kind, int offset, int size, uint16_t dyn_type,
                const T* values = nullptr, int count = 0) {
  DynField* e = AllocDynField();
  e->e.field = 0x7FFF;
  e->e.kind = kind;
  e->e.offset = static_cast<int16_t>(offset);
  e->e.size = static_cast<int16_t>(size);
  e->e.dyn_type = dyn_type;
  if (values != nullptr) SetDynValues(e, values, count);
  AddDynField(rec, e);
  return e;
}

inline DynRec* ActionLink(int type, const std::string& data) {
  DynRec* rec = AllocDynRec();
  rec->h.type = type;
  rec->h.length = static_cast<int32_t>(std::min<size_t>(data.size(), kDynRecMaxData));
  std::memcpy(rec->data, data.data(), static_cast<size_t>(rec->h.length));
  return rec;
}

inline void Attach(DynLinkNode** list, uint32_t id, DynRec* rec) {
  AddDynRec(list, id, nullptr, rec->h.type, rec);
  FreeDynRecList(rec);
}

// Record offsets the entries read: the value, state and colour words of the head, a text and
// a name beyond it (the fake records of the tests are 600 bytes).
constexpr int kValueAt = 12, kStateAt = 20, kWordAt = 24, kTextAt = 288, kTextSize = 304;

// Links on EveryType's objects that drive every dynamic the viewer applies, the controls and
// the action links, and a node of an object the drawing lacks.
inline std::string DynamicsBytes() {
  DynLinkNode* list = nullptr;
  // Colours, visibility, state, stacking, movement and the controls on the rectangle.
  DynRec* rect = DbLink("BOILER", "TEMP_OUT", 1, DYN_OPERATOR_CONTROL);
  Entry(rect, 'U', kWordAt, 4, 1);
  Entry(rect, 'U', kWordAt, 4, 2);
  Entry(rect, 'I', kWordAt, 4, 6);
  const HideOnValueInfo hide{HIDE_EQUAL | HIDE_GREATER, 3};
  Entry(rect, 'I', kWordAt, 4, 9, &hide, 1);
  for (uint16_t type : {12, 18, 19, 20, 21, 22}) Entry(rect, 'B', kStateAt, 1, type);
  RangeColourEntry colours[2] = {{10, RANGE_SOLID, 0xFF0000, {}}, {20, RANGE_GRADIENT, 0, {}}};
  colours[1].gradient.kind = GOB_GRAD_VERTICAL;
  Entry(rect, 'D', kValueAt, 8, 100, colours, 2);
  Entry(rect, 'D', kValueAt, 8, 101, colours, 2);
  MoveXYInfo move{};
  move.flags = MOVE_SCALED | MOVE_USE_BUDDY | MOVE_BUDDY_SCALE | MOVE_WRAP;
  move.start = 10, move.end = 300, move.value_end = 100, move.buddy_id = kBarId;
  Entry(rect, 'D', kValueAt, 8, DYN_MOVE_X, &move, 1);
  Entry(rect, 'I', kWordAt, 4, DYN_MOVE_Y);
  DialogListInfo list_info{};
  std::strcpy(list_info.file, "Fuzz.dial"), std::strcpy(list_info.font, "helv12");
  Entry(rect, 'u', kStateAt, 2, 80, &list_info, 1);
  KeypadInfo keypad{};
  keypad.maximum = 100;
  Entry(rect, 'D', kValueAt, 8, 81, &keypad, 1);
  Entry(rect, 'B', kStateAt, 1, 82);
  const IncDecInfo step{0.5, 10, {}};
  Entry(rect, 'D', kValueAt, 8, 83, &step, 1);
  Entry(rect, 'D', kValueAt, 8, 84, &step, 1);
  CannedValueInfo canned{};
  canned.flags = CANNED_TEXT;
  std::strcpy(canned.text, "BOILER.1.TEMP_IN");
  Entry(rect, 'R', kTextAt, 180, 87, &canned, 1);
  Entry(rect, 'B', kStateAt, 1, 88);
  Attach(&list, kRectId, rect);
  // Texts of every kind, and the balloon, on the label.
  DynRec* label = DbLink("BOILER", "MODE_TEXT", 3, kBalloonFlag);
  Entry(label, 'S', kTextAt, kTextSize, 7);
  const int32_t base = 28030;
  Entry(label, 'I', kWordAt, 4, 8, &base, 1);
  Entry(label, 'i', kWordAt, 2, 24, &base, 1);
  const RangeTextEntry texts[2] = {{10, 28030}, {20, 28031}};
  Entry(label, 'D', kValueAt, 8, 25, texts, 2);
  for (uint16_t type : {13, 15, 16}) Entry(label, 'I', kWordAt, 4, type);
  Entry(label, 'B', kStateAt, 1, 70);
  BalloonData balloon{};
  balloon.position = 0x42;
  std::strcpy(balloon.text, "Mode");
  Entry(label, 'S', kTextAt, kTextSize, 85, &balloon, 1);
  BalloonSettings settings{};
  settings.flags = BALLOON_BORDER, settings.text_source = 2, settings.fill_colour = -1;
  std::strcpy(settings.font, "helv10");
  Entry(label, 'B', kStateAt, 1, 86, &settings, 1);
  Attach(&list, kLabelId, label);
  // The gauges' values, scales, limits and colours.
  for (uint32_t id : {kDialId, kBarId}) {
    DynRec* gauge = DbLink("BOILER", "PRESSURE", 1);
    for (uint16_t type = 50; type <= 60; ++type) {
      const bool colour = type == 54 || type == 56 || type == 58 || type == 60;
      Entry(gauge, colour ? 'U' : 'D', colour ? kWordAt : kValueAt, colour ? 4 : 8, type);
    }
    Entry(gauge, 'U', kWordAt, 4, 2);
    Attach(&list, id, gauge);
  }
  // A group coloured, images animated, a trend file, a pipe's colour.
  DynRec* group = DbLink("PUMPS", "PUMP1", 2);
  Entry(group, 'U', kWordAt, 4, 1);
  Attach(&list, kGroupId, group);
  DynRec* animated = DbLink("PUMPS", "PUMP1", 2, 0x01000000);
  AnimationEntry frames[3] = {{0, "lamp", 0}, {1, "lamp", 0}, {2, "none", 0}};
  Entry(animated, 'D', kValueAt, 8, 11, frames, 3);
  Attach(&list, kImageId, animated);
  DynRec* named = DbLink("PUMPS", "PUMP1", 2);
  Entry(named, 'S', kTextAt, 48, 17);
  Attach(&list, kTurningImageId, named);
  DynRec* trend = DbLink("BOILER", "MODE_TEXT", 3);
  Entry(trend, 'S', kTextAt, 80, 23);
  Attach(&list, kBevelId, trend);
  DynRec* pipe = DbLink("PUMPS", "FLOW", 1);
  Entry(pipe, 'F', kWordAt, 0x10, 21);
  Attach(&list, kPipeId, pipe);
  // Action links on the button; a link of an object that is not there.
  std::string open(kDynRecMaxData, '\0');
  open.replace(0, 8, "Metering");
  open.replace(82, 8, "-D PLANT");
  Attach(&list, kButtonId, ActionLink(201, open));
  std::string command(kDynRecMaxData, '\0');
  command.replace(0, 4, "true");
  Attach(&list, kButtonId, ActionLink(202, command));
  Attach(&list, kButtonId, ActionLink(209, ""));
  std::string balloons(sizeof(BalloonSettings) - kDynRecHeaderSize, '\0');
  std::memcpy(balloons.data(), reinterpret_cast<const char*>(&settings) + kDynRecHeaderSize,
              balloons.size());
  Attach(&list, kButtonId, ActionLink(213, balloons));
  Attach(&list, kMissingId, ActionLink(205, ""));
  std::string bytes;
  EncodeDynamix(list, &bytes);
  FreeDynamix(&list);
  return bytes;
}

// The fields of a dynamics file: node counts, record types, lengths and flags, field counts,
// and each entry's offset, size, type and value sizes (walked as the reader walks them).
inline std::vector<ts::FuzzField> DynamicsFields(const std::string& bytes) {
  std::vector<ts::FuzzField> fields;
  auto i32 = [&](size_t at) {
    int32_t v = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  auto u16 = [&](size_t at) {
    uint16_t v = 0;
    if (at + 2 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 2);
    return v;
  };
  size_t at = kDynFileHeaderSize;
  while (at + kDynNodeSize <= bytes.size()) {
    fields.push_back({at, 4}), fields.push_back({at + 8, 2});
    const int count = u16(at + 8);
    at += kDynNodeSize;
    for (int r = 0; r < count && at + kDynRecHeaderSize <= bytes.size(); ++r) {
      const int32_t type = i32(at + 4), length = i32(at + 8);
      fields.push_back({at + 4, 4}), fields.push_back({at + 8, 4}), fields.push_back({at + 12, 4});
      const size_t data = at + kDynRecHeaderSize;
      at = data + static_cast<size_t>(std::max(length, 0));
      if (type != DYN_DB_LINK || length <= 0) continue;
      fields.push_back({data + 176, 2}), fields.push_back({data + 184, 2});
      fields.push_back({data + 187, 1});
      const int entries = u16(data + 184);
      for (int e = 0; e < entries && at + kDynFieldSize <= bytes.size(); ++e) {
        for (size_t f : {6, 8, 10, 12}) fields.push_back({at + f, 2});
        fields.push_back({at + 16, 4}), fields.push_back({at + 20, 4});
        const int64_t values = int64_t{i32(at + 16)} * i32(at + 20);
        at += kDynFieldSize + static_cast<size_t>(std::max<int64_t>(values, 0));
      }
    }
  }
  return fields;
}

inline ts::FuzzSeed DynamicsSeed() {
  std::string bytes = DynamicsBytes();
  std::vector<ts::FuzzField> fields = DynamicsFields(bytes);
  return {"every dynamic", bytes, fields};
}

}  // namespace fuzzseeds
