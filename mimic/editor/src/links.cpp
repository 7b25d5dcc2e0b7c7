// The dynamic-type table DynToGOB.dat, the type menus, adding and deleting link records, and the
// writer of the mimic (drawing, index record, dynamics file).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "client/faultlog.h"
#include "client/menus.h"
#include "client/msgtext.h"
#include "mimic/editor/panelsmith.h"
#include "mimic/editor/src/editor_internal.h"
#include "mimic/objects/gobfile.h"
#include "platform/files/files.h"
#include "platform/gui/events.h"
#include "suite/dvlapp.h"
#include "suite/dvlpaths.h"

DynToGobEntry* GstGobToDynList = nullptr;

namespace {

constexpr size_t kLinePiece = 253;

void FreeTable() {
  while (GstGobToDynList != nullptr) {
    DynToGobEntry* next = GstGobToDynList->next;
    delete GstGobToDynList;
    GstGobToDynList = next;
  }
}

}  // namespace

int ParseDynToGobLine(const char* line, DynToGobEntry* row) {
  if (line == nullptr || line[0] == '#' || line[0] == ' ' || strlen(line) <= 3) return 0;
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // Fields split at ",", runs of commas counting as one separator.
  std::vector<std::string> fields;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (fields.size() < 4) return 0;
  *row = DynToGobEntry{};
  row->type = static_cast<uint16_t>(atoi(fields[0].c_str()));
  row->size = static_cast<uint16_t>(atoi(fields[1].c_str()));
  if (!fields[2].empty() && fields[2][0] != ' ') row->filter = fields[2];
  row->label = fields[3];
  for (size_t i = 4; i < fields.size(); ++i)
    row->object_types.insert(row->object_types.begin(),
                             static_cast<uint16_t>(strtoul(fields[i].c_str(), nullptr, 16)));
  // Action records are kept in the 224-byte working record: other sizes cannot be held.
  if (row->type > 200 && (row->size < kDynRecHeaderSize || row->size > kDynRecBufferSize)) {
    char text_out[128];
    snprintf(text_out, sizeof text_out, "DynToGOB.dat: type %u of size %u skipped", row->type,
             row->size);
    FaultLog("PanelSmith", text_out);
    return 0;
  }
  return 1;
}

void LoadDynToGobData() {
  char path[256];
  snprintf(path, sizeof path, "../Dial/%s/DynToGOB.dat", "PanelSmith");
  LoadDynToGobFile(path);
}

void LoadDynToGobFile(const char* path) {
  FreeTable();
  FILE* f = fopen(path, "r");
  if (f == nullptr) return;
  DynToGobEntry** tail = &GstGobToDynList;
  char piece[kLinePiece + 1];
  std::string line;
  while (fgets(piece, sizeof piece, f) != nullptr) {
    line += piece;
    // A line longer than a piece is read on; a piece cut short by a NUL byte counts as read.
    if (!line.empty() && line.back() != '\n' && !feof(f)) continue;
    DynToGobEntry row;
    if (ParseDynToGobLine(line.c_str(), &row)) {
      *tail = new DynToGobEntry(row);
      tail = &(*tail)->next;
    }
    line.clear();
  }
  fclose(f);
}

const DynToGobEntry* FindGobToDynData(int type) {
  for (const DynToGobEntry* e = GstGobToDynList; e != nullptr; e = e->next)
    if (e->type == type) return e;
  return nullptr;
}

int DynDataSize(int type) {
  const DynToGobEntry* e = FindGobToDynData(type);
  return e != nullptr ? e->size : 0;
}

namespace {

char* BuildTypeMenu(int object_type, bool database) {
  std::string text;
  for (const DynToGobEntry* e = GstGobToDynList; e != nullptr; e = e->next) {
    if ((e->type <= 199) != database) continue;
    bool applies = false;
    for (uint16_t t : e->object_types) applies = applies || t == object_type || t == 0xFFFF;
    if (!applies) continue;
    // The label is the site's word for the kind: its menu characters stand as look-alikes.
    text += MenuItemText(e->label.c_str()) + "|" + std::to_string(e->type) + ";";
  }
  return text.empty() ? nullptr : strdup(text.c_str());
}

}  // namespace

char* BuildDBDynDialForGob(int object_type) { return BuildTypeMenu(object_type, true); }
char* BuildDynDialForGob(int object_type) { return BuildTypeMenu(object_type, false); }

int PSAddDynRec(DynLinkNode** list, uint32_t id, Gob* gob, int type, DynRec* record) {
  const int size = type == DYN_DB_LINK ? kDynDbLinkSize : DynDataSize(type);
  if (size == 0 || record == nullptr) return 0;
  record->h.length = size - kDynRecHeaderSize;
  AddDynRec(list, id, gob, type, record);
  return 1;
}

int CountDynInList(const DynLinkNode* list) {
  int n = 0;
  for (; list != nullptr; list = list->next)
    for (const DynRec* r = list->first; r != nullptr; r = r->next) ++n;
  return n;
}

void DelGobsDynamics(Gob* head) {
  for (Gob* g = head; g != nullptr; g = g->next) {
    DynLinkNode* node = FindGobInDynRecList(GstPS.links, g->id);
    if (node == nullptr) continue;
    if (node->prev != nullptr) node->prev->next = node->next;
    else GstPS.links = node->next;
    if (node->next != nullptr) node->next->prev = node->prev;
    node->next = node->prev = nullptr;
    FreeDynamix(&node);
  }
}

namespace {

// A file as it stood before a save, put back when a later step of the save fails.
struct Previous {
  std::string path;
  bool existed = false;
  std::string bytes;
};

// False when the file is there and cannot be read (it could not be put back).
bool KeepPrevious(const std::string& path, Previous* previous) {
  previous->path = path;
  previous->existed = false;
  previous->bytes.clear();
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return errno == ENOENT;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) previous->bytes.append(buffer, n);
  const bool read = ferror(f) == 0;
  fclose(f);
  previous->existed = read;
  return read;
}

void PutBack(const Previous& previous) {
  const bool back = previous.existed
                        ? WriteFileAtomic(previous.path.c_str(), previous.bytes.data(),
                                          previous.bytes.size(), 0644 | kKeepFileMode) == 0
                        : unlink(previous.path.c_str()) == 0 || errno == ENOENT;
  if (back) return;
  char text[600];
  snprintf(text, sizeof text, "Unable to put back %s (errno=%d)", previous.path.c_str(), errno);
  FaultLog("PanelSmith", text);
}

void LogFileFailure(const char* format, const std::string& path, int error) {
  char text[600];
  snprintf(text, sizeof text, format, path.c_str());
  const size_t used = strlen(text);
  snprintf(text + used, sizeof text - used, " (errno=%d)", error);
  FaultLog("PanelSmith", text);
}

}  // namespace

// The drawing, its dynamics and its index record are written together or not at all: both
// files are made in full under temporary names before either replaces its old file, and when a
// later step fails the files already replaced are put back as they were.
int SaveDynamix(PtWidget_t* widget, PtCallbackInfo_t*) {
  const char* pictures = DovrelPictPath();
  const char* name = GstPS.mimic.name;
  snprintf(GstPS.drawing.name, sizeof GstPS.drawing.name, "%s", name);
  ps::GaugesAsOpened();
  std::string drawing;
  const std::string drawing_path = EncodeDrawing(&GstPS.drawing, pictures, name, &drawing);
  // The nodes of objects still in the drawing, in list order; every record at its table size.
  std::vector<DynLinkNode> kept;
  int lost = 0;
  for (DynLinkNode* node = GstPS.links; node != nullptr; node = node->next) {
    if (FindGobId(node->uGobId, &GstPS.drawing) == nullptr) {
      // The links of an object cut (in the undo buffer) are not saved, but not lost either.
      bool cut = false;
      for (const Gob* g = GstPS.undo.head; g != nullptr && !cut; g = g->next) cut = g->id == node->uGobId;
      if (!cut) ++lost;
      continue;
    }
    for (DynRec* r = node->first; r != nullptr; r = r->next) {
      if (r->h.length == 0) continue;
      const int size = r->h.type == DYN_DB_LINK ? kDynDbLinkSize : DynDataSize(r->h.type);
      if (size >= kDynRecHeaderSize && size <= kDynRecBufferSize) r->h.length = size - kDynRecHeaderSize;
    }
    kept.push_back(*node);
  }
  const int total = CountDynInList(GstPS.links);
  GstProgress = ProgressInfo{};
  snprintf(GstProgress.name, sizeof GstProgress.name, "%s", name);
  snprintf(GstProgress.text, sizeof GstProgress.text, "%s", ps::Msg(30436).c_str());
  // The file is made node by node, with the progress shown, and written whole at the end.
  std::string out;
  EncodeDynamix(nullptr, &out);
  if (!kept.empty()) OpenProgress(widget);
  int written = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    DynLinkNode one = kept[i];
    one.next = one.prev = nullptr;
    std::string piece;
    EncodeDynamix(&one, &piece);
    // The node's neighbour words as in the whole list.
    DynLinkNodeImage image;
    memcpy(&image, piece.data() + kDynFileHeaderSize, sizeof image);
    image.next_word = i + 1 < kept.size() ? 1 : 0;
    image.prev_word = i > 0 ? 1 : 0;
    memcpy(piece.data() + kDynFileHeaderSize, &image, sizeof image);
    out.append(piece, kDynFileHeaderSize, std::string::npos);
    for (const DynRec* r = one.first; r != nullptr; r = r->next) {
      ++written;
      GstProgress.percent = total > 0 ? written * 100 / total : 100;
    }
    PtProcessPending();
  }
  CloseProgress();
  if (lost > 0) {
    char text[128];
    snprintf(text, sizeof text, "%d Dynamic Links were NOT assigned to valid GOBs and were NOT saved",
             lost);
    FaultLog("PanelSmith", text);
  }
  const std::string links_path = std::string(pictures) + "/" + name + ".dyn";
  Previous old_drawing, old_links;
  if (!KeepPrevious(drawing_path, &old_drawing) || !KeepPrevious(links_path, &old_links)) {
    LogFileFailure("Unable to read the files of %s before replacing them", drawing_path, errno);
    return 0;
  }
  AtomicFile drawing_file(drawing_path.c_str()), links_file(links_path.c_str());
  drawing_file.Write(drawing.data(), drawing.size());
  if (drawing_file.Error() != 0) {
    LogFileFailure("Failed to open file %s", drawing_path, drawing_file.Error());
    return 0;
  }
  links_file.Write(out.data(), out.size());
  if (links_file.Error() != 0) {
    LogFileFailure("Unable to open dynamic file: %s", links_path, links_file.Error());
    return 0;
  }
  if (drawing_file.Commit() != 0) {
    LogFileFailure("Failed to open file %s", drawing_path, drawing_file.Error());
    return 0;
  }
  if (links_file.Commit() != 0) {
    LogFileFailure("Unable to open dynamic file: %s", links_path, links_file.Error());
    PutBack(old_drawing);
    return 0;
  }
  // The index names the mimic once its files are there.
  if (UpdateMimicIndexFile(&GstPS.mimic) != 1) {
    FaultLog("PanelSmith", GetMsg(30435, nullptr));
    PutBack(old_links);
    PutBack(old_drawing);
    return 0;
  }
  return 1;
}

void ShowDynamicRecords(DynLinkNode* list) {
  for (DynLinkNode* node = list; node != nullptr; node = node->next) {
    Gob* gob = FindGobId(node->uGobId, &GstPS.drawing);
    if (gob == nullptr) continue;
    GstPS.area = gob->extent;
    DrawEditArea();
  }
}
