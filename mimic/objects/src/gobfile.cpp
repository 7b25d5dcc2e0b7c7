// Drawing and group files.
#include "mimic/objects/gobfile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/paths.h"
#include "mimic/objects/extent.h"
#include "mimic/objects/gauges.h"
#include "mimic/objects/gobdraw.h"
#include "platform/files/files.h"
#include "platform/gui/resources.h"
#include "platform/gui/widgets.h"
#include "suite/dvlpaths.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvsymbol.h"

namespace {

constexpr int kDrawingTitleMsg = 30510;
constexpr int kDrawingVersionMsg = 30509;
constexpr int kDrawingButtonMsg = 30508;

void* ZeroedOrDie(size_t size) {
  void* block = calloc(1, size);
  if (block == nullptr) MemoryProblem();
  return block;
}

void Append(std::string* out, const void* data, size_t size) {
  out->append(static_cast<const char*>(data), size);
}

void AppendFileHeader(std::string* out) {
  char header[kGobFileHeaderSize] = {};
  memcpy(header, kGobFileVersion, sizeof kGobFileVersion);
  Append(out, header, sizeof header);
}

// True when the file begins with a header of this version.
bool ReadFileHeader(FILE* file) {
  char header[kGobFileHeaderSize] = {};
  if (fread(header, 1, sizeof header, file) != sizeof header) return false;
  return memcmp(header, kGobFileVersion, sizeof kGobFileVersion) == 0;
}

// The mark of having been drawn is not written: reading clears it, and whether an object was
// drawn before a save (a gauge moved off the canvas was, until then) is no part of the drawing.
void AppendHeader(std::string* out, const Gob* gob) {
  const uint16_t flags = static_cast<uint16_t>(gob->flags & ~GOB_DRAWN);
  GobRecordHeader h{gob->type, gob->id, flags, gob->level, gob->extent};
  Append(out, &h, sizeof h);
}

// Reads up to size bytes; what the file does not hold stays as it was (zero).
void ReadSome(FILE* file, void* data, size_t size) {
  if (size > 0) (void)fread(data, 1, size, file);
}

bool IsPointType(int type) { return type == GT_Poly || type == GT_Pipe || type == GT_Bezier; }

void ClearShapeCache(GobShape* shape) {
  shape->cache_gradient = shape->cache_extent = shape->cache_shape = shape->cache_image = 0;
}

void ReadText(FILE* file, Gob* gob) {
  GobTextData* text = GobText(gob);
  text->font_word = text->text_word = 0;
  if (text->font_length > 0) {
    // One byte more than stored, so that a name stored without its NUL still ends.
    gob->font = static_cast<char*>(ZeroedOrDie(text->font_length + 1u));
    ReadSome(file, gob->font, text->font_length);
  }
  if (text->text_length > 0) {
    size_t n = text->text_length;
    gob->text = static_cast<char*>(ZeroedOrDie(2 * n + 2));
    ReadSome(file, gob->text, n);
    gob->text[n] = 0;
    memcpy(gob->text + n + 1, gob->text, n);
    if (gob->text[0] != 0 && !(text->text_flags & (TEXT_BUTTON | TEXT_FIXED_SIZE)))
      GetTextGobExtent(gob, &text->rect);
  }
  text->cache_gradient = text->cache_size = text->cache_rounding = text->cache_image = 0;
}

void LoadImageSymbol(Gob* gob) {
  GobImageData* image = GobImage(gob);
  image->rect = gob->extent;
  if (image->anchor.x == 0 && image->anchor.y == 0) image->anchor = gob->extent.ul;
  if (!(image->image_flags & (IMAGE_LEFT | IMAGE_RIGHT | IMAGE_CENTRE)))
    image->image_flags |= IMAGE_LEFT;
  if (!(image->image_flags & (IMAGE_TOP | IMAGE_BOTTOM | IMAGE_MIDDLE)))
    image->image_flags |= IMAGE_TOP;
  image->symbol_word = 0;
  // The names are fixed fields: terminate them before they are used as texts.
  image->group[sizeof image->group - 1] = 0;
  image->name[sizeof image->name - 1] = 0;
  image->ext[sizeof image->ext - 1] = 0;
  int transparent = (image->image_flags & IMAGE_TRANSPARENT) ? 1 : 0;
  constexpr unsigned kForms = QV_SYMBOL_IMAGE | QV_SYMBOL_BITMAP;
  if (image->image_flags & IMAGE_DYNAMIC)
    gob->symbol = QvLoadRotatedSymbol(image->group, image->name, image->ext, kForms,
                                      static_cast<PgColor_t>(image->key_colour), transparent,
                                      transparent, image->rotation);
  else
    gob->symbol = QvFindSymbol(image->group, image->name, 1, image->ext, kForms,
                               static_cast<PgColor_t>(image->key_colour), transparent,
                               transparent);
}

// What ReadGob had to bring within bounds in the object it read last ("" when nothing).
std::string gRepaired;

void Note(const char* what) {
  if (!gRepaired.empty()) gRepaired += ", ";
  gRepaired += what;
}

// A gauge's label font: a fixed field, ended at its last byte; the measures taken from it again
// (they are derived, and a file may hold anything there).
template <class Gauge>
void RepairGauge(Gauge* gauge) {
  if (memchr(gauge->font, '\0', sizeof gauge->font) == nullptr) Note("label font name not ended");
  gauge->font[sizeof gauge->font - 1] = '\0';
  int width = 0, height = 0;
  DvlSetFontData(gauge->font[0] ? gauge->font : "helv10", &width, &height);
  gauge->char_width = width, gauge->line_height = height;
  // Intervals below 1 are taken as 1 when drawn; more ticks than can be shown are damage.
  if (int{gauge->major} * gauge->minor > kMaxGaugeTicks || gauge->major > kMaxGaugeTicks) {
    DvlFitGaugeIntervals(gauge);
    Note("tick intervals");
  }
  if (gauge->decimals > kMaxGaugeDecimals) {
    gauge->decimals = kMaxGaugeDecimals;
    Note("label decimals");
  }
}

// Brings what the object's record says within what can be drawn, noting what was changed.
void Repair(Gob* gob) {
  gRepaired.clear();
  if (GobDialData* dial = GobDial(gob)) {
    RepairGauge(dial);
  } else if (GobBarData* bar = GobBar(gob)) {
    RepairGauge(bar);
    if (bar->label_width < 0 || bar->label_width > kMaxBarLabelWidth) {
      bar->label_width = std::clamp<int16_t>(bar->label_width, 0, kMaxBarLabelWidth);
      Note("label width");
    }
  } else if (gob->type == GT_Pipe) {
    GobPolyData* pipe = GobPoly(gob);
    if (pipe->shape.width > kMaxPipeHalfWidth) {
      pipe->shape.width = kMaxPipeHalfWidth;
      Note("pipe width");
    }
  }
}

// The file's name without its directory (fault log records are short).
const char* FileName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// One line in the fault log for an object the loader had to bring within bounds.
void LogRepair(const char* path, const Gob* gob) {
  if (gRepaired.empty()) return;
  char text[600];
  snprintf(text, sizeof text, "%s: object %u (type 0x%02X) damaged (%s): brought within bounds",
           FileName(path), gob->id, gob->type, gRepaired.c_str());
  FaultLog(GszAppName, text);
}

void LogOpenFailure(const char* format, const char* path) {
  std::string text(format);
  text.replace(text.find("%s"), 2, path);
  FaultLog(GszAppName, text.c_str());
}

void KeepPathAndName(MimicDrawing* drawing, const char* path, const char* name) {
  strncpy(drawing->path, path, sizeof drawing->path - 1);
  drawing->path[sizeof drawing->path - 1] = 0;
  strncpy(drawing->name, name, sizeof drawing->name - 1);
  drawing->name[sizeof drawing->name - 1] = 0;
}

// The operator is told that the file is not a drawing of this version. The drawing's name
// (CP866, or UTF-8 as a chooser gives it) is turned into UTF-8 apart from the text.
void TellWrongVersion(const char* name) {
  const std::string title = Cp866ToUtf8(GetMsg(kDrawingTitleMsg, nullptr));
  const std::string button = Cp866ToUtf8(GetMsg(kDrawingButtonMsg, nullptr));
  const std::string question =
      Cp866ToUtf8(GetMsg(kDrawingVersionMsg, nullptr)) + "  " + PieceToUtf8(name) + ".dvp";
  PtAskQuestion(nullptr, title.c_str(), question.c_str(), "helv14", button.c_str(), nullptr, nullptr, 1);
}

}  // namespace

int WriteGob(std::string* out, Gob* gob) {
  if (out == nullptr || gob == nullptr) return 0;
  AppendHeader(out, gob);
  int size = GetGobDataSize(gob->type);
  if (gob->data == nullptr || size == 0) return 1;
  SetGobPointerWords(gob);
  Append(out, gob->data, static_cast<size_t>(size));
  if (GobPolyData* poly = GobPoly(gob)) {
    size_t n = (poly->count + 1u) * sizeof(PhPoint_t);
    if (gob->points != nullptr)
      Append(out, gob->points, n);
    else
      out->append(n, '\0');
  } else if (GobTextData* text = GobText(gob)) {
    // A missing block is written as zero bytes, so the lengths stored stay true.
    if (text->font_length > 0) {
      size_t have = gob->font ? std::min<size_t>(strlen(gob->font) + 1, text->font_length) : 0;
      Append(out, gob->font, have);
      out->append(text->font_length - have, '\0');
    }
    if (text->text_length > 0) {
      size_t have = gob->text ? std::min<size_t>(strlen(gob->text), text->text_length) : 0;
      Append(out, gob->text, have);
      out->append(text->text_length - have, '\0');
    }
  }
  return 1;
}

Gob* ReadGob(FILE* file) {
  if (file == nullptr) return nullptr;
  GobRecordHeader h;
  if (fread(&h, 1, sizeof h, file) != sizeof h) return nullptr;
  Gob* gob = AllocGob(h.type);
  gob->id = h.id;
  gob->flags = static_cast<uint16_t>(h.flags & ~GOB_DRAWN);
  gob->level = h.level;
  gob->extent = h.extent;
  if (gob->data == nullptr) return gob;
  ReadSome(file, gob->data, static_cast<size_t>(GetGobDataSize(gob->type)));
  if (IsPointType(gob->type)) {
    GobPolyData* poly = GobPoly(gob);
    gob->points = static_cast<PhPoint_t*>(ZeroedOrDie((poly->count + 1u) * sizeof(PhPoint_t)));
    ReadSome(file, gob->points, (poly->count + 1u) * sizeof(PhPoint_t));
    poly->points_word = 0;
    ClearShapeCache(&poly->shape);
  } else if (GobDialData* dial = GobDial(gob)) {
    ClearShapeCache(&dial->arc.shape);
    gob->scale = AllocSegmentedScaleInfo();
    dial->scale_word = 0;
    dial->value = dial->minimum;
    dial->flags |= DIAL_DEFAULTS_SET | DIAL_NEW_NEEDLE | DIAL_NEW_BANDS | DIAL_NEW_TICKS;
  } else if (GobBarData* bar = GobBar(gob)) {
    ClearShapeCache(&bar->box.shape);
    gob->scale = AllocSegmentedScaleInfo();
    bar->scale_word = 0;
    bar->value = bar->minimum;
    bar->flags |= BAR_DEFAULTS_SET | BAR_NEW_VALUE | BAR_VALUE_ONLY | BAR_NEW_BANDS | BAR_NEW_TICKS;
  } else if (GobBoxData* box = GobBox(gob)) {
    ClearShapeCache(&box->shape);
  } else if (GobArcData* arc = GobArc(gob)) {
    ClearShapeCache(&arc->shape);
  } else if (GobText(gob)) {
    ReadText(file, gob);
  } else if (GobImage(gob)) {
    LoadImageSymbol(gob);
  }
  Repair(gob);
  return gob;
}

std::string EncodeDrawing(MimicDrawing* drawing, const char* directory, const char* name,
                          std::string* out) {
  ClearGobMNSFlag(drawing);
  // Formed whole: a path cut to a buffer would name another file.
  const std::string path = std::string(directory) + "/" + name + ".dvp";
  KeepPathAndName(drawing, path.c_str(), name);
  out->clear();
  AppendFileHeader(out);
  Append(out, &drawing->header, sizeof drawing->header);
  for (Gob* gob = drawing->head; gob != nullptr; gob = gob->next) WriteGob(out, gob);
  return path;
}

int SaveDrawing(MimicDrawing* drawing, const char* directory, const char* name) {
  if (drawing == nullptr || directory == nullptr || name == nullptr) return 0;
  std::string out;
  const std::string path = EncodeDrawing(drawing, directory, name, &out);
  if (WriteFileAtomic(path.c_str(), out.data(), out.size()) != 0) {
    LogOpenFailure("Failed to open file %s", path.c_str());
    return 0;
  }
  return 1;
}

int LoadDrawing(MimicDrawing* drawing, const char* directory, const char* name,
                uint32_t* highest_id) {
  if (highest_id != nullptr) *highest_id = 0;
  if (drawing == nullptr || directory == nullptr || name == nullptr) return 0;
  // A symbol directory the library refuses (too long to hold whole) leaves the images without
  // their symbols: said in the fault log.
  if (!QvSetSymbolRoot(DovrelSymbPath())) {
    const std::string text = std::string("Symbol directory ") + DovrelSymbPath() + " refused: " + PW_err_msg;
    FaultLog(GszAppName, text.c_str());
  }
  const std::string whole = std::string(directory) + "/" + name + ".dvp";
  const char* path = whole.c_str();
  KeepPathAndName(drawing, path, name);
  FILE* file = fopen(path, "rb");
  if (file == nullptr) {
    LogOpenFailure("Failed to open file %s", path);
    return 0;
  }
  if (!ReadFileHeader(file)) {
    printf("LoadDrawing: %s is NOT a %s version file\n", path, kGobFileVersion);
    fflush(stdout);
    fclose(file);
    TellWrongVersion(name);
    return 0;
  }
  ReadSome(file, &drawing->header, sizeof drawing->header);
  if (drawing->header.width > kGobFileMaximumSize || drawing->header.height > kGobFileMaximumSize) {
    if (drawing->header.width > kGobFileMaximumSize) drawing->header.width = kGobFileMaximumSize;
    if (drawing->header.height > kGobFileMaximumSize) drawing->header.height = kGobFileMaximumSize;
    char text[600];
    snprintf(text, sizeof text, "%s: drawing larger than %d pixels: loaded that large",
             FileName(path), kGobFileMaximumSize);
    FaultLog(GszAppName, text);
  }

  struct OpenGroup {
    Gob* start;
    int members;
    PhRect_t united;  // the extents of its members other than markers, nested groups' too
    bool any;
  };
  auto Unite = [](OpenGroup* group, const PhRect_t& extent) {
    if (group->any) {
      MaxExtent(&group->united, &extent);
    } else {
      group->united = extent;
      group->any = true;
    }
  };
  std::vector<OpenGroup> open;
  uint32_t highest = 0;
  while (Gob* gob = ReadGob(file)) {
    LogRepair(path, gob);
    if (gob->type == GT_Image && GobImage(gob)->name[0] == 0) {
      FreeGob(gob);
      continue;
    }
    highest = std::max(highest, gob->id);
    if (gob->type == GT_GroupStart) {
      AddGobToDrawing(gob, drawing);
      if (!open.empty()) ++open.back().members;
      open.push_back({gob, 0, PhRect_t{}, false});
    } else if (gob->type == GT_GroupEnd) {
      if (open.empty()) {
        FreeGob(gob);
        continue;
      }
      OpenGroup& top = open.back();
      if (memcmp(&top.start->extent, &gob->extent, sizeof(PhRect_t)) != 0) {
        // Grouping a group again, PanelSmith gave the new group's start marker the extent of
        // its first member and the start marker of the last group inside it the new group's
        // extent. An end marker at its start marker's level that spans the group's members
        // exactly is that group's: its start marker takes its extent. Any other is dropped.
        if (gob->level != top.start->level || !top.any ||
            memcmp(&top.united, &gob->extent, sizeof(PhRect_t)) != 0) {
          FreeGob(gob);
          continue;
        }
        top.start->extent = gob->extent;
        char text[600];
        snprintf(text, sizeof text, "%s: group %u: start marker's extent taken from its end marker %u",
                 FileName(path), top.start->id, gob->id);
        FaultLog(GszAppName, text);
      }
      OpenGroup group = top;
      open.pop_back();
      if (group.members > 0) {
        AddGobToDrawing(gob, drawing);
        if (!open.empty() && group.any) Unite(&open.back(), group.united);
      } else {
        RemoveGob(group.start, drawing);
        FreeGob(group.start);
        FreeGob(gob);
        // The emptied group no longer counts as a member of the group around it.
        if (!open.empty()) --open.back().members;
      }
    } else {
      AddGobToDrawing(gob, drawing);
      if (!open.empty()) {
        ++open.back().members;
        Unite(&open.back(), gob->extent);
      }
    }
  }
  for (OpenGroup& group : open) {
    RemoveGob(group.start, drawing);
    FreeGob(group.start);
  }
  fclose(file);
  if (highest_id != nullptr) *highest_id = highest;
  return 1;
}

int SaveGroup(Gob* marker, const char* path) {
  if (marker == nullptr || path == nullptr) return 0;
  Gob* start = marker;
  if (marker->type == GT_GroupEnd) {
    start = marker->prev;
    while (start != nullptr && start->level != 0) start = start->prev;
  }
  if (start == nullptr || start->type != GT_GroupStart || start->level != 0) return 0;
  std::string out;
  AppendFileHeader(&out);
  AppendHeader(&out, start);
  for (Gob* gob = start->next; gob != nullptr; gob = gob->next) {
    if (gob->level == 0) {
      AppendHeader(&out, gob);
      break;
    }
    gob->flags &= static_cast<uint16_t>(~GOB_HIDDEN);
    WriteGob(&out, gob);
  }
  if (WriteFileAtomic(path, out.data(), out.size()) != 0) {
    LogOpenFailure("Failed to open gog file %s", path);
    return 0;
  }
  return 1;
}

int LoadGroup(const char* path, Gob** head, Gob** tail) {
  if (path == nullptr || head == nullptr || tail == nullptr) return 0;
  FILE* file = fopen(path, "rb");
  if (file == nullptr) {
    LogOpenFailure("Failed to open gog file %s", path);
    return 0;
  }
  if (ReadFileHeader(file)) {
    ClearList(head, tail);
    while (Gob* gob = ReadGob(file)) {
      LogRepair(path, gob);
      AddGobToList(gob, head, tail);
    }
  } else {
    printf("LoadGroup(): %s is NOT a %s version file\n", path, kGobFileVersion);
    fflush(stdout);
  }
  fclose(file);
  return 1;
}

void SetDrawingSize(PtWidget_t* canvas, MimicDrawing* drawing) {
  if (drawing == nullptr) return;
  DrawingHeader& h = drawing->header;
  // The header is packed: its fields by value.
  h.width = std::max<int16_t>(static_cast<int16_t>(h.width), kGobFileMinimumSize);
  h.height = std::max<int16_t>(static_cast<int16_t>(h.height), kGobFileMinimumSize);
  if (canvas == nullptr) return;
  PhDim_t dim{static_cast<unsigned short>(h.width), static_cast<unsigned short>(h.height)};
  PtArg_t args[2];
  PtSetArg(&args[0], Pt_ARG_DIM, &dim, 0);
  PtSetArg(&args[1], Pt_ARG_FILL_COLOR, h.background, 0);
  PtSetResources(canvas, 2, args);
  PtRealizeWidget(canvas);
}
