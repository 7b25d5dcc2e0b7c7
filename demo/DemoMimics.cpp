// The demo plant's mimics, drawn and linked by code.
#include "demo/DemoMimics.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "client/codepage.h"
#include "client/RecordHeader.h"
#include "mimic/objects/dynamix.h"
#include "mimic/objects/dynvalues.h"
#include "mimic/objects/extent.h"
#include "mimic/objects/gobfile.h"
#include "platform/files/files.h"
#include "suite/dvlpaths.h"

namespace {

// Builds two linked process pictures and the two dialog files they use, and writes them below the
// configured directories. Field descriptions are read once into a lookup table. Each picture is
// then assembled in a builder object that owns both the drawing and the list of dynamic links. A
// drawing object has to be added before it can be linked, because the link list refers to it by
// the id it gets on being added. A field missing from the descriptions does not stop the assembly,
// but it is remembered and keeps the picture from being saved.
constexpr const char* kServer = "DEMO";

// Dynamic types the demo uses.
enum : uint16_t {
  kFillColour = 1,
  kTextField = 7,
  kHide = 9,
  kAnimation = 11,
  kTimeText = 13,
  kNumberText = 15,
  kFastFlash = 21,
  kScaleValue = 50,
  kStateText = 70,
  kDialogList = 80,
  kKeypad = 81,
  kIncrement = 83,
  kDecrement = 84,
  kBalloon = 85,
  kRangeFill = 100,
};
// Action links.
enum : int32_t { kOpenMimic = 201, kRunCommand = 202, kAcknowledge = 205, kBalloonSwitch = 213 };
constexpr int32_t kOpenMimicSize = 184;  // name at 20, same window at 101, options at 102
constexpr int32_t kRunCommandSize = 224;  // program at 20, options at 101, wait 222, close 223
// Turns a hide round: with it the object is hidden while the field is 0 and shown while it is set.
// The flame, the failure banner and the lockout notice all rely on this.
constexpr int32_t kInverse = 0x2000;
constexpr int32_t kBalloonLink = 0x8000;  // the link shows its balloon
constexpr int32_t kAnimate0Off1Rotate = 0x08000000;
// Band colours of the scales: alarm, warning, normal, warning, alarm.
constexpr int32_t kBands[5] = {0xE02020, 0xF0C000, 0x20A040, 0xF0C000, 0xE02020};

// A field of a record type as the installation's description file gives it.
struct FieldInfo {
  // 0 marks a field that was not found in the description files.
  uint16_t id = 0;
  char kind = 0;
  int offset = 0;
  int size = 0;
};

// Lookup of record fields by type number and name, filled once from the .rfd files. A failed
// lookup is remembered for good, so a caller can make many lookups and ask ok() once at the end.
class Fields {
 public:
  // Reads lines of the form id,kind,offset,size,name. Blank lines, lines starting with # and lines
  // with fewer than five parts are skipped. A file that cannot be opened simply adds no fields,
  // which shows up later when Get misses one.
  explicit Fields(const std::string& dir) {
    // The keys are the record type numbers that Link takes, so a link to a type not listed here
    // finds no fields.
    const std::map<int, const char*> files = {{1, "Numeric"}, {2, "Logical"}, {3, "Text"},
                                              {4, "Accumulator"}, {5, "Status"}};
    for (auto [type, name] : files) {
      std::ifstream in(dir + "/" + name + ".rfd");
      std::string line;
      while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream s(line);
        std::string id, kind, offset, size, field;
        if (!std::getline(s, id, ',') || !std::getline(s, kind, ',') ||
            !std::getline(s, offset, ',') || !std::getline(s, size, ',') ||
            !std::getline(s, field, ','))
          continue;
        FieldInfo f;
        f.id = static_cast<uint16_t>(atoi(id.c_str()));
        f.kind = kind.empty() ? 0 : kind[0];
        f.offset = atoi(offset.c_str());
        // Sizes of kind F are written in hexadecimal and the others in decimal: "10" gives 16 for
        // kind F and 10 for the rest. The kind therefore has to be set before the size is read.
        f.size = static_cast<int>(strtol(size.c_str(), nullptr, f.kind == 'F' ? 16 : 10));
        // A name that comes twice in one file keeps its last description.
        fields_[{type, field}] = f;
      }
    }
  }
  // The field, or a field of id 0 (the link then misses it) when not described.
  FieldInfo Get(int type, const char* name) const {
    auto it = fields_.find({type, name});
    if (it == fields_.end()) {
      fprintf(stderr, "DemoPlant: no field %s of record type %d\n", name, type);
      // Stays false from here on. The flag is mutable because the builders hold the table as
      // const.
      ok_ = false;
      return {};
    }
    return it->second;
  }
  bool ok() const { return ok_; }

 private:
  std::map<std::pair<int, std::string>, FieldInfo> fields_;
  mutable bool ok_ = true;
};

// Converts a UTF-8 literal to the single-byte code page used in the drawings and dialog files. The
// result has to fit the 512-byte buffer with its terminator, which is enough for labels and short
// dialog files.
std::string Cp866(const char* utf8) {
  char out[512];
  unc_to_cp866(utf8, out, sizeof out);
  return out;
}

// Builds one mimic: its drawing and its links.
class Mimic {
 public:
  // Keeps a reference to the field table, so the table must outlive the builder. The drawing is a
  // plain structure and is zeroed before its header is filled.
  Mimic(const Fields& fields, int width, int height) : fields_(fields) {
    memset(&drawing_, 0, sizeof drawing_);
    drawing_.header.background = 0xD0D4D8;
    drawing_.header.width = static_cast<int16_t>(width);
    drawing_.header.height = static_cast<int16_t>(height);
  }
  // Releases the links and the drawing's objects, so the Gob pointers given out by the methods
  // below must not be used after the builder is gone.
  ~Mimic() {
    FreeDynamix(&links_);
    ClearList(&drawing_.head, &drawing_.tail);
  }

  // Gives the object its id, counted from 1, computes its extent and puts it into the drawing.
  // Geometry and text must be complete before this call, and Attach must come after it because it
  // passes the id on.
  Gob* Add(Gob* gob) {
    gob->id = ++last_id_;
    SetGobExtent(gob);
    AddGobToDrawing(gob, &drawing_);
    return gob;
  }
  // A fill of -1 means no fill and also sets the object's flag for it. Coordinates are narrowed to
  // 16 bits, so they must stay within that range.
  Gob* Shape(int type, int x1, int y1, int x2, int y2, int32_t colour, int32_t fill,
             int width = 1) {
    Gob* gob = AllocGob(type);
    GobBoxData* box = GobBox(gob);
    box->x1 = static_cast<int16_t>(x1), box->y1 = static_cast<int16_t>(y1);
    box->x2 = static_cast<int16_t>(x2), box->y2 = static_cast<int16_t>(y2);
    box->shape.colour = colour;
    box->shape.fill = fill;
    box->shape.tint_colour = GreyScale(colour);
    box->shape.tint_fill = GreyScale(fill);
    box->shape.width = static_cast<int16_t>(width);
    if (fill == -1) gob->flags |= GOB_NO_FILL;
    return Add(gob);
  }
  // The list needs at least one point, because the closing copy below reads the point before the
  // end.
  Gob* Poly(int type, std::initializer_list<PhPoint_t> points, int32_t colour, int32_t fill,
            int width) {
    Gob* gob = AllocGob(type);
    GobPolyData* poly = GobPoly(gob);
    poly->count = static_cast<uint16_t>(points.size());
    poly->shape.colour = colour;
    poly->shape.fill = fill;
    poly->shape.width = static_cast<int16_t>(width);
    if (fill == -1) gob->flags |= GOB_NO_FILL;
    // One slot more than there are points; the extra one repeats the last point and is not
    // counted. Three points take four slots, with index 3 a copy of index 2.
    gob->points = static_cast<PhPoint_t*>(calloc(points.size() + 1, sizeof(PhPoint_t)));
    int i = 0;
    for (PhPoint_t p : points) gob->points[i++] = p;
    gob->points[i] = gob->points[i - 1];
    return Add(gob);
  }
  // A text (UTF-8 here, CP866 in the drawing) with room for at least room characters (the
  // texts its dynamics write); a button when asked.
  Gob* Text(const char* utf8, int x, int y, int32_t colour, const char* font = "helv12",
            uint32_t flags = TEXT_LEFT | TEXT_TOP, int32_t fill = -1, size_t room = 0) {
    const std::string text = Cp866(utf8);
    // The length is in CP866 bytes, one for each character, so a Cyrillic letter counts once
    // although it takes two bytes in the source.
    const size_t length = std::max(text.size(), room);
    Gob* gob = AllocGob(GT_Text);
    GobTextData* t = GobText(gob);
    t->colour = colour;
    t->fill = fill;
    t->pos = PhPoint_t{static_cast<short>(x), static_cast<short>(y)};
    t->text_flags = flags;
    if (flags & TEXT_BUTTON) {
      t->outline_colour = 0xFFFFFF;
      t->bevel_colour = 0x606060;
      t->reserved36 = 0xC0C0C0;
      t->border = 2;
      t->margin = 4;
      // Added to the flags already stored from the argument, so this has to follow that
      // assignment.
      t->text_flags |= TEXT_DEFAULTS_SET;
      // A button without a colour of its own gets the grey face; a given fill, such as the red of
      // the alarm banner, is kept.
      t->fill = fill == -1 ? 0xC8C8C8 : fill;
    }
    // Counts the terminating zero, unlike text_length below.
    t->font_length = static_cast<uint16_t>(strlen(font) + 1);
    gob->font = strdup(font);
    // The reserved length and not the length in use, so that a longer text can be written into the
    // object later.
    t->text_length = static_cast<uint16_t>(length);
    // Holds two zero-terminated copies of the text, the second starting at length + 1. For "f0"
    // with a room of 5 the length is 5, the buffer 12 bytes and the second copy starts at 6;
    // calloc has already zeroed the unused places.
    gob->text = static_cast<char*>(calloc(2 * length + 2, 1));
    memcpy(gob->text, text.data(), text.size());
    memcpy(gob->text + length + 1, text.data(), text.size());
    // Measures the text, so the font, flags and text must be set by now.
    GetTextGobExtent(gob, &t->rect);
    return Add(gob);
  }
  Gob* Button(const char* utf8, int x, int y) {
    return Text(utf8, x, y, 0x000000, "helv12", TEXT_LEFT | TEXT_TOP | TEXT_BUTTON);
  }
  // Places a bitmap named by group and name. The object is numbered and added here and not through
  // Add, so its extent stays the rectangle set below and is not computed again.
  Gob* Image(const char* group, const char* name, int x, int y) {
    Gob* gob = AllocGob(GT_Image);
    GobImageData* im = GobImage(gob);
    im->colour = 0;
    im->tint = -1;
    im->last_tint = -1;
    snprintf(im->group, sizeof im->group, "%s", group);
    snprintf(im->name, sizeof im->name, "%s", name);
    snprintf(im->ext, sizeof im->ext, "bmp");
    im->key_colour = 0xFFFFFF;
    im->image_flags = IMAGE_LEFT | IMAGE_TOP | IMAGE_TRANSPARENT;
    im->anchor = PhPoint_t{static_cast<short>(x), static_cast<short>(y)};
    // The far corner is inclusive, which makes a 32 by 32 area: x = 700 covers 700 to 731.
    im->rect = PhRect_t{{static_cast<short>(x), static_cast<short>(y)},
                        {static_cast<short>(x + 31), static_cast<short>(y + 31)}};
    gob->id = ++last_id_;
    gob->extent = im->rect;
    AddGobToDrawing(gob, &drawing_);
    return gob;
  }
  // A vertical tank bar (or a horizontal one) with the record's range and limit bands.
  Gob* Bar(int x1, int y1, int x2, int y2, double low, double high, const double limits[4],
           bool horizontal) {
    Gob* gob = AllocGob(GT_Bar);
    GobBarData* bar = GobBar(gob);
    bar->box.x1 = static_cast<int16_t>(x1), bar->box.y1 = static_cast<int16_t>(y1);
    bar->box.x2 = static_cast<int16_t>(x2), bar->box.y2 = static_cast<int16_t>(y2);
    // The value starts at the low end until the link brings a live one.
    bar->minimum = low;
    bar->maximum = high;
    bar->value = low;
    bar->mid = (low + high) / 2;
    // Four limits in the order high-high, high, low, low-low separate the five colours of kBands.
    for (int i = 0; i < 4; ++i) bar->limits[i] = limits[i];
    memcpy(bar->band_colours, kBands, sizeof kBands);
    bar->major = 5;
    bar->minor = 2;
    bar->label_width = 4;
    bar->decimals = 0;
    bar->flags = (horizontal ? uint32_t{BAR_HORIZONTAL} : 0u) | BAR_SCALE_AFTER | BAR_NEW_VALUE |
                 BAR_NEW_BANDS | BAR_NEW_TICKS | BAR_DEFAULTS_SET;
    bar->bar_colour = 0x2060D0;
    bar->band_border_colour = 0x404040;
    bar->outline_colour = 0x000000;
    bar->background_colour = 0xFFFFFF;
    bar->tick_length = 6;
    bar->direction = 1;
    bar->line_width = 1;
    strcpy(bar->font, "helv10");
    return Add(gob);
  }
  // A round gauge with the same limits and colours as Bar. The fonts and band colours are copied
  // with no length check, so they must fit the fields they go into.
  Gob* Dial(int cx, int cy, int radius, double low, double high, const double limits[4]) {
    Gob* gob = AllocGob(GT_Dial);
    GobDialData* dial = GobDial(gob);
    dial->arc.centre = PhPoint_t{static_cast<short>(cx), static_cast<short>(cy)};
    // Arcs run counter-clockwise from start to end: from lower right round the top to lower
    // left, the scale's low end at the lower left.
    dial->arc.start = PhPoint_t{static_cast<short>(cx + radius * 7 / 10),
                                static_cast<short>(cy + radius * 7 / 10)};
    // Mirrors the start point on the left. With centre (120, 160) and radius 70 the offset is 490
    // / 10 = 49, so the arc runs from (169, 209) to (71, 209). Multiplying before dividing keeps
    // the integer result exact here.
    dial->arc.end = PhPoint_t{static_cast<short>(cx - radius * 7 / 10),
                              static_cast<short>(cy + radius * 7 / 10)};
    // Works from the centre, start and end, so all three have to be set first.
    UpdateArcGeometry(&dial->arc);
    dial->arc.shape.colour = 0x000000;
    dial->arc.shape.fill = 0xF4F4F4;
    dial->arc.shape.width = 1;
    dial->minimum = low;
    dial->maximum = high;
    dial->value = low;
    for (int i = 0; i < 4; ++i) dial->limits[i] = limits[i];
    memcpy(dial->band_colours, kBands, sizeof kBands);
    dial->major = 4;
    dial->minor = 2;
    dial->label_width = 3;
    dial->decimals = 0;
    dial->needle_width = 2;
    dial->flags = DIAL_NEW_NEEDLE | DIAL_NEW_BANDS | DIAL_NEW_TICKS | DIAL_DEFAULTS_SET;
    dial->needle_colour = 0xC00000;
    dial->centre_colour = 0x000000;
    dial->background_colour = 0xF4F4F4;
    dial->band_border_colour = 0x404040;
    dial->tick_length = 8;
    dial->direction = 1;
    strcpy(dial->font, "helv10");
    return Add(gob);
  }

  // A database link of the object to a record; entries follow with Entry.
  DynRec* Link(const char* group, int type, const char* record, int32_t flags = 0) {
    DynRec* rec = AllocDynRec();
    rec->h.type = DYN_DB_LINK;
    // The length counts only what follows the record header.
    rec->h.length = kDynDbLinkSize - kDynRecHeaderSize;
    rec->h.flags = flags;
    DynDbLink* link = DynDbLinkOf(rec);
    snprintf(link->server, sizeof link->server, "%s", kServer);
    snprintf(link->group, sizeof link->group, "%s", group);
    snprintf(link->record, sizeof link->record, "%s", record);
    link->record_type = static_cast<int16_t>(type);
    return rec;
  }
  // Adds one dynamic to a link, looking the field up under the link's own record type. One link
  // may carry several entries, even on the same field, for example one to show a value and one to
  // change it. Values for the returned entry must be set before the link is attached, because
  // Attach frees the original.
  DynField* Entry(DynRec* rec, const char* field, uint16_t dyn_type) {
    FieldInfo f = fields_.Get(DynDbLinkOf(rec)->record_type, field);
    DynField* e = AllocDynField();
    e->e.field = f.id;
    e->e.kind = f.kind;
    e->e.offset = static_cast<int16_t>(f.offset);
    e->e.size = static_cast<int16_t>(f.size);
    e->e.dyn_type = dyn_type;
    AddDynField(rec, e);
    return e;
  }
  // Hands the record to the object's links (the list keeps a copy).
  void Attach(Gob* gob, DynRec* rec) {
    // The object must already have its id from Add. After this call neither the record nor its
    // entries may be touched.
    AddDynRec(&links_, gob->id, gob, rec->h.type, rec);
    FreeDynRecList(rec);
  }
  // Attaches a link that acts when the object is operated and has no database record. The data is
  // the part after the record header; it may be null when the length is 0.
  void Action(Gob* gob, int32_t type, const void* data, int32_t length) {
    DynRec* rec = AllocDynRec();
    rec->h.type = type;
    rec->h.length = length;
    if (data != nullptr) memcpy(rec->data, data, static_cast<size_t>(length));
    Attach(gob, rec);
  }
  void OpenMimic(Gob* gob, const char* name) {
    // The offsets given with the size constants count from the start of the whole record, so the
    // header size is taken off here. The name fills 81 bytes, 20 to 100, and ends just before the
    // option byte at 101.
    uint8_t data[kOpenMimicSize - kDynRecHeaderSize] = {};
    snprintf(reinterpret_cast<char*>(data), 81, "%s", name);
    data[101 - kDynRecHeaderSize] = 1;  // in this window
    Action(gob, kOpenMimic, data, sizeof data);
  }
  // A program of the installation run with its options, not waited for.
  void RunCommand(Gob* gob, const char* program, const char* options) {
    uint8_t data[kRunCommandSize - kDynRecHeaderSize] = {};
    snprintf(reinterpret_cast<char*>(data), 81, "%s", program);
    // The options fill 121 bytes, 101 to 221. The wait and close bytes at 222 and 223 stay 0 from
    // the initialiser.
    snprintf(reinterpret_cast<char*>(data) + 101 - kDynRecHeaderSize, 121, "%s", options);
    Action(gob, kRunCommand, data, sizeof data);
  }

  // Writes the drawing, the dynamics file and the index record. The plant's mimics open in one
  // window each, below the launcher's bar and the alarm list (x, y: the window's canvas).
  bool Save(const char* name, const char* title, int16_t x = 0, int16_t y = 240,
            uint32_t flags = kMimicOneInstance) {
    const char* pictures = DovrelPictPath();
    // The three writes run in order and the first failure ends the save, leaving what was written
    // before it in place.
    if (!SaveDrawing(&drawing_, pictures, name)) return false;
    MimicRec rec{};
    snprintf(rec.name, sizeof rec.name, "%s", name);
    snprintf(rec.title, sizeof rec.title, "%s", Cp866(title).c_str());
    // All bits set: the mimic is enabled for every node.
    memset(rec.nodeBits, 0xFF, sizeof rec.nodeBits);
    rec.accessLevel = 0;
    rec.updatePeriod = 1000;
    rec.xOffset = x;
    rec.yOffset = y;
    rec.windowFlags = flags;
    if (!UpdateMimicIndexFile(&rec)) return false;
    // This writer reports success as 1, so its result is compared and not used as a truth value.
    return WriteDynamixFile(links_, pictures, name) == 1;
  }

 private:
  const Fields& fields_;
  MimicDrawing drawing_;
  DynLinkNode* links_ = nullptr;
  uint32_t last_id_ = 0;
};

constexpr int32_t kInk = 0x101010;

// A number text: the template's width and precision, the units beside it.
Gob* Number(Mimic& m, const char* templ, const char* units, int x, int y) {
  // The number is right-aligned, so x is its right edge and longer values grow to the left. The
  // units start 6 pixels after it: for x = 660 they stand at 666.
  Gob* text = m.Text(templ, x, y, kInk, "helv14", TEXT_RIGHT | TEXT_TOP, 0xFFFFFF);
  m.Text(units, x + 6, y + 2, kInk, "helv12");
  // Only the number is returned, since the units are fixed text and need no link.
  return text;
}

// The type selects the description file as well as the record, so an accumulator total needs type
// 4 here even though its field is also called "Value".
void NumberLink(Mimic& m, Gob* text, const char* group, int type, const char* record,
                const char* field = "Value") {
  DynRec* rec = m.Link(group, type, record);
  m.Entry(rec, field, kNumberText);
  m.Attach(text, rec);
}

// The record type is fixed at 1, so this serves numeric records only.
void BarLink(Mimic& m, Gob* bar, const char* group, const char* record) {
  DynRec* rec = m.Link(group, 1, record);
  m.Entry(rec, "Value", kScaleValue);
  m.Attach(bar, rec);
}

// Assembles the whole boiler house picture before asking whether any field was missing, so one run
// reports every field that could not be found. Links are built in the same order each time: Link,
// Entry, values, Attach.
bool BuildBoilerHouse(const Fields& f) {
  Mimic m(f, 900, 600);
  const int32_t water_hot = 0xD04020, water_cold = 0x3060C0;
  m.Text("Котельная", 20, 12, kInk, "helv18b");

  // The boiler, its burner and flame, and the pipes.
  m.Shape(GT_Bevel, 300, 120, 470, 360, 0x303030, 0xA8B0B8, 4);
  m.Text("Котёл", 360, 128, kInk, "helv14");
  m.Shape(GT_Rect, 320, 372, 450, 410, 0x303030, 0x808080, 1);
  // The base of the flame lies at y = 372, the top edge of the burner's box.
  Gob* flame = m.Poly(GT_Poly, {{350, 372}, {365, 330}, {385, 355}, {400, 320}, {420, 372}},
                      0xC04000, 0xFF9000, 1);
  m.Text("Горелка", 352, 384, 0xFFFFFF, "helv12");
  // The pipes run clear of the temperature bars and their scales: the outlet below its bar,
  // the return below the return bar.
  m.Poly(GT_Pipe, {{470, 240}, {640, 240}, {640, 250}}, 0x202020, water_hot, 6);
  m.Poly(GT_Pipe, {{640, 330}, {640, 480}, {470, 480}, {470, 330}}, 0x202020, water_cold, 6);
  m.Poly(GT_Pipe, {{120, 440}, {300, 440}, {300, 390}}, 0x202020, 0xE0C020, 4);  // gas

  // The burner's flame shows while it burns.
  DynRec* burner = m.Link("BOILER", 2, "BURNER", kInverse);
  m.Entry(burner, "State", kHide);
  m.Attach(flame, burner);
  // The trailing blanks are part of the reserved length: they give the state text seven characters
  // of room where the word alone would give four.
  Gob* burner_state = m.Text("Вкл.   ", 330, 420, kInk, "helv12");
  DynRec* burner_text = m.Link("BOILER", 2, "BURNER");
  m.Entry(burner_text, "State", kStateText);
  m.Attach(burner_state, burner_text);

  // Temperatures: tank bars with their limits, numbers with units, colours over the limits.
  const double out_limits[4] = {120, 105, 40, 20}, in_limits[4] = {110, 95, 30, 10};
  Gob* out_bar = m.Bar(510, 60, 540, 220, 0, 150, out_limits, false);
  BarLink(m, out_bar, "BOILER", "TEMP_OUT");
  Gob* in_bar = m.Bar(510, 310, 540, 450, 0, 150, in_limits, false);
  BarLink(m, in_bar, "BOILER", "TEMP_IN");
  m.Text("Подача", 590, 60, kInk);
  Gob* out_back = m.Shape(GT_Rect, 586, 80, 666, 104, 0x404040, 0x20A040);
  DynRec* ranges = m.Link("BOILER", 1, "TEMP_OUT");
  // Each range entry gives the upper end of its band, in rising order, and the last one, 1e9,
  // takes everything above. A value of 82 is past 20 and 40 but not past 105, so it gets the green
  // of the third entry.
  DynField* colours = m.Entry(ranges, "Value", kRangeFill);
  const RangeColourEntry bands[5] = {{20, RANGE_SOLID, 0xE02020, {}},
                                     {40, RANGE_SOLID, 0xF0C000, {}},
                                     {105, RANGE_SOLID, 0x20A040, {}},
                                     {120, RANGE_SOLID, 0xF0C000, {}},
                                     {1e9, RANGE_SOLID, 0xE02020, {}}};
  SetDynValues(colours, bands, 5);
  m.Attach(out_back, ranges);
  NumberLink(m, Number(m, "f000.0", "°C", 660, 84), "BOILER", 1, "TEMP_OUT");
  Gob* when = m.Text("DD/MM/YY hh:mm:ss", 590, 110, kInk, "helv10");
  DynRec* stamp = m.Link("BOILER", 1, "TEMP_OUT");
  m.Entry(stamp, "TimeStamp", kTimeText);
  m.Attach(when, stamp);
  m.Text("Обратка", 512, 256, kInk);
  NumberLink(m, Number(m, "f000.0", "°C", 600, 276), "BOILER", 1, "TEMP_IN");

  // Gas flow as a horizontal bar.
  const double gas_limits[4] = {110, 100, 0, 0};
  m.Text("Расход газа", 40, 460, kInk);
  Gob* gas_bar = m.Bar(40, 480, 260, 500, 0, 120, gas_limits, true);
  BarLink(m, gas_bar, "METERING", "GAS_FLOW");
  NumberLink(m, Number(m, "f000.0", "м3/ч", 220, 456), "METERING", 1, "GAS_FLOW");

  // Dials with balloons.
  const double p_limits[4] = {12, 6.6, 2, 1}, flow_limits[4] = {75, 70, 10, 5};
  m.Text("Давление, бар", 60, 60, kInk);
  Gob* pressure = m.Dial(120, 160, 70, 0, 16, p_limits);
  m.Text("Расход воды, м3/ч", 60, 270, kInk);
  Gob* flow = m.Dial(120, 370, 70, 0, 80, flow_limits);
  struct DialLink {
    Gob* dial;
    const char* group;
    const char* record;
    const char* balloon;
  } dials[] = {{pressure, "BOILER", "PRESSURE", "Давление в барабане котла"},
               {flow, "PUMPS", "FLOW", "Расход в контуре"}};
  for (const DialLink& d : dials) {
    // The link shows its balloon while the pointer rests on the dial.
    DynRec* rec = m.Link(d.group, 1, d.record, kBalloonLink);
    m.Entry(rec, "Value", kScaleValue);
    // The second entry is there to carry the balloon text, while the "Value" entry moves the
    // needle.
    DynField* balloon = m.Entry(rec, "Description", kBalloon);
    BalloonData b{};
    b.position = 0x42;
    snprintf(b.text, sizeof b.text, "%s", Cp866(d.balloon).c_str());
    SetDynValues(balloon, &b, 1);
    m.Attach(d.dial, rec);
  }
  NumberLink(m, Number(m, "f00.00", "бар", 150, 200), "BOILER", 1, "PRESSURE");
  NumberLink(m, Number(m, "f000.0", "м3/ч", 150, 410), "PUMPS", 1, "FLOW");

  // The operating mode.
  // Room for the whole text the record holds.
  Gob* mode = m.Text("Режим работы", 20, 40, kInk, "helv12", TEXT_LEFT | TEXT_TOP, -1,
                     TextRec::ValueSize - 1);
  // Type 3 is the text record, whose field is called "Text" and not "Value".
  DynRec* mode_link = m.Link("BOILER", 3, "MODE_TEXT");
  m.Entry(mode_link, "Text", kTextField);
  m.Attach(mode, mode_link);

  // Flame failure: a banner hidden while normal, flashing on failure.
  Gob* banner = m.Text("АВАРИЯ: ПОГАСАНИЕ ПЛАМЕНИ", 300, 512, 0xFFFFFF, "helv14b",
                       TEXT_LEFT | TEXT_TOP | TEXT_BUTTON, 0xD02020);
  // The flash first: clearing it shows the object, which the hide then hides again.
  DynRec* fail = m.Link("BOILER", 2, "FLAME_FAIL", kInverse);
  m.Entry(fail, "State", kFastFlash);
  m.Entry(fail, "State", kHide);
  m.Attach(banner, fail);

  // The pumps: images turning while running, state texts, and a button each handing the pump
  // to Control, which asks for the state.
  const AnimationEntry frames[4] = {
      {0, "pump_off", 0}, {1, "pump_on", 0}, {1, "pump_run1", 0}, {1, "pump_run2", 0}};
  struct Pump {
    const char* record;
    const char* label;
    int x;
  } pumps[] = {{"PUMP1", "Насос 1", 700}, {"PUMP2", "Насос 2", 790}};
  for (const Pump& p : pumps) {
    // The middle of the 32-pixel image: 700 gives 716 and 790 gives 806. The cast is needed
    // because a braced point does not accept an int variable for a short.
    const short px = static_cast<short>(p.x + 16);
    // Starts where the outlet pipe ends, at (640, 250), and comes down to the top of the image at
    // y = 300.
    m.Poly(GT_Pipe, {{640, 250}, {640, 290}, {px, 290}, {px, 300}}, 0x202020,
           water_cold, 4);
    Gob* image = m.Image("pumps", "pump_off", p.x, 300);
    // In state 0 the single pump_off frame is shown; in state 1 the three frames with value 1 take
    // turns.
    DynRec* anim = m.Link("PUMPS", 2, p.record, kAnimate0Off1Rotate);
    SetDynValues(m.Entry(anim, "State", kAnimation), frames, 4);
    m.Attach(image, anim);
    Gob* state = m.Text("Остановлен", p.x - 10, 340, kInk, "helv10");
    DynRec* state_link = m.Link("PUMPS", 2, p.record);
    m.Entry(state_link, "State", kStateText);
    m.Attach(state, state_link);
    Gob* button = m.Button(p.label, p.x - 8, 360);
    // This link has no entries: the record's address and the operator-control flag are all it
    // carries.
    m.Attach(button, m.Link("PUMPS", 2, p.record, DYN_OPERATOR_CONTROL));
  }

  // The duty pump, chosen from a dialog list and written directly.
  m.Text("Ведущий насос:", 700, 410, kInk);
  Gob* sel = m.Text("f0", 850, 410, kInk, "helv12", TEXT_RIGHT | TEXT_TOP, 0xFFFFFF);
  // No operator-control flag is given, in contrast to the set point below, which is what makes
  // this a direct write. The second entry on the same field opens the list file that
  // BuildDemoMimics writes.
  DynRec* sel_link = m.Link("PUMPS", 5, "PUMP_SEL");
  m.Entry(sel_link, "Value", kNumberText);
  DialogListInfo pumps_dial{};
  strcpy(pumps_dial.file, "PumpSel.dial");
  strcpy(pumps_dial.font, "helv12");
  SetDynValues(m.Entry(sel_link, "Value", kDialogList), &pumps_dial, 1);
  m.Attach(sel, sel_link);

  // The outlet set point: keypad and up and down buttons, operator controls carrying their
  // value (the I/O server carries them out).
  m.Text("Уставка подачи", 700, 450, kInk);
  Gob* sp = Number(m, "f000.0", "°C", 800, 470);
  DynRec* sp_link = m.Link("BOILER", 1, "TEMP_SP", DYN_OPERATOR_CONTROL | DYN_CARRIES_VALUE);
  m.Entry(sp_link, "Value", kNumberText);
  KeypadInfo keypad{};
  // The keypad's range of 40 to 110 has to agree with the limits of the + and - buttons below, or
  // the two ways of entry would allow different set points.
  keypad.minimum = 40;
  keypad.maximum = 110;
  keypad.major = 5;
  keypad.minor = 5;
  keypad.increment = 1;
  keypad.big_increment = 10;
  keypad.precision = 1;
  SetDynValues(m.Entry(sp_link, "Value", kKeypad), &keypad, 1);
  m.Attach(sp, sp_link);
  struct Step {
    const char* label;
    uint16_t type;
    double limit;
    int x;
  } steps[] = {{"+", kIncrement, 110, 840}, {"-", kDecrement, 40, 866}};
  for (const Step& s : steps) {
    Gob* button = m.Button(s.label, s.x, 466);
    DynRec* rec = m.Link("BOILER", 1, "TEMP_SP", DYN_OPERATOR_CONTROL | DYN_CARRIES_VALUE);
    IncDecInfo step{};
    step.step = 1;
    // Each button carries only the end it moves towards: 110 for + and 40 for -.
    step.limit = s.limit;
    SetDynValues(m.Entry(rec, "Value", s.type), &step, 1);
    m.Attach(button, rec);
  }

  // Shown while the set point's controls are inhibited (Lockout): controls are refused then.
  Gob* locked = m.Text("Запрет управления", 700, 500, 0xFFFFFF, "helv12b",
                       TEXT_LEFT | TEXT_TOP | TEXT_BUTTON, 0xD02020);
  // A separate link to the set point's record, because the inverse flag applies to the link as a
  // whole.
  DynRec* lock = m.Link("BOILER", 1, "TEMP_SP", kInverse);
  m.Entry(lock, "ControlsInhibited", kHide);
  m.Attach(locked, lock);

  // The units system, chosen from a dialog list and written directly.
  m.Text("Единицы:", 20, 560, kInk);
  // Room for the longest state text a logical record can hold, less its terminator, which Text
  // adds itself.
  Gob* units = m.Text("Метрическая", 100, 560, kInk, "helv12", TEXT_LEFT | TEXT_TOP, 0xFFFFFF,
                      LogicalRec::StateTextSize - 1);
  DynRec* units_link = m.Link("GLOBALS", 2, "UNITS_SYSTEM");
  m.Entry(units_link, "State", kStateText);
  DialogListInfo units_dial{};
  strcpy(units_dial.file, "UnitsSystem.dial");
  strcpy(units_dial.font, "helv12");
  SetDynValues(m.Entry(units_link, "State", kDialogList), &units_dial, 1);
  m.Attach(units, units_link);

  // Acknowledge, the balloon switch and the way to the metering mimic.
  m.Action(m.Button("Квитировать", 300, 560), kAcknowledge, nullptr, 0);
  BalloonSettings balloons{};
  balloons.flags = BALLOON_BORDER | 0x42;
  balloons.fill_colour = 0xFEFFB1;
  strcpy(balloons.font, "helv10");
  // The settings structure includes the record header, which Action fills in itself, so both the
  // pointer and the length leave it out.
  m.Action(m.Button("Подсказки", 430, 560), kBalloonSwitch,
           reinterpret_cast<uint8_t*>(&balloons) + kDynRecHeaderSize,
           sizeof balloons - kDynRecHeaderSize);
  // Must be the name under which BuildMetering saves its picture; nothing here checks that the two
  // agree.
  m.OpenMimic(m.Button("Учёт >>", 560, 560), "Metering");
  // The gas meter's totals in the accumulator display.
  m.RunCommand(m.Button("Счётчик газа", 660, 560), "TallyPanel",
               "-D DEMO -G METERING -R GAS_TOTAL -T 4");
  // The field check comes first, so nothing of this picture is written when a field was missing.
  return f.ok() && m.Save("BoilerHouse", "Котельная");
}

// Shows the same gas and water flow records as the boiler house, and its limits repeat the figures
// used there, so a changed limit has to be changed in both functions.
bool BuildMetering(const Fields& f) {
  Mimic m(f, 640, 400);
  m.Text("Учёт газа и тепла", 20, 12, kInk, "helv18b");
  const double gas_limits[4] = {110, 100, 0, 0}, flow_limits[4] = {75, 70, 10, 5};
  m.Text("Расход газа", 40, 70, kInk);
  BarLink(m, m.Bar(40, 90, 300, 112, 0, 120, gas_limits, true), "METERING", "GAS_FLOW");
  NumberLink(m, Number(m, "f000.0", "м3/ч", 420, 90), "METERING", 1, "GAS_FLOW");
  m.Text("Расход воды", 40, 160, kInk);
  BarLink(m, m.Bar(40, 180, 300, 202, 0, 80, flow_limits, true), "PUMPS", "FLOW");
  NumberLink(m, Number(m, "f000.0", "м3/ч", 420, 180), "PUMPS", 1, "FLOW");
  m.Text("Газ всего", 40, 250, kInk);
  // Type 4 makes Entry look in the accumulator's description file.
  NumberLink(m, Number(m, "f0000000.0", "м3", 300, 250), "METERING", 4, "GAS_TOTAL");
  m.Text("Тепло всего", 40, 290, kInk);
  NumberLink(m, Number(m, "f0000000.0", "ГДж", 300, 290), "METERING", 4, "HEAT_TOTAL");
  // The way back, by the name the boiler house picture is saved under.
  m.OpenMimic(m.Button("<< Котельная", 40, 350), "BoilerHouse");
  return f.ok() && m.Save("Metering", "Учёт");
}

// The text holds one choice a line as label|value; and is converted to CP866 before it is written.
// The writer returns 0 on success, hence the comparison.
bool WriteDialog(const char* name, const char* utf8) {
  std::string text = Cp866(utf8);
  std::string path = std::string(DovrelDialPath()) + "/" + name;
  return WriteFileAtomic(path.c_str(), text.data(), text.size()) == 0;
}

}  // namespace

// Writes the dialog files first and then the two pictures, stopping at the first failure. Files
// finished before that point stay on disk, and a missing field ends in the same closing message as
// a failed write.
int BuildDemoMimics(const char* defaultDir) {
  Fields fields(defaultDir);
  bool ok = WriteDialog("PumpSel.dial", "Насос 1|1;\nНасос 2|2;\n") &&
            WriteDialog("UnitsSystem.dial", "Единицы базы|0;\nИмперские|1;\nСИ|2;\n");
  ok = ok && BuildBoilerHouse(fields) && BuildMetering(fields);
  if (!ok) fprintf(stderr, "DemoPlant: the demo mimics could not be written in %s\n",
                   DovrelPictPath());
  return ok ? 0 : 1;
}
