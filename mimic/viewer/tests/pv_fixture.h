// PanelView's tests: the demo plant's server in a tree of the test's own, mimics made by code
// in its picture directory, and PanelView started in the test process (its end caught).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include "client/RecordHeader.h"
#include "client/access.h"
#include "client/histread.h"
#include "client/records.h"
#include "mimic/objects/dynamix.h"
#include "mimic/objects/extent.h"
#include "mimic/objects/gobfile.h"
#include "mimic/viewer/panelview.h"
#include "platform/gui/events.h"
#include "platform/gui/image.h"
#include "platform/gui/resources.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"
#include "demo/testing/demo_server.h"

namespace pvtest {

// The pid a caught program start answers: above any pid the kernel hands out, so that the
// viewer stopping its trends signals no process of the machine.
constexpr int kNoSuchPid = 2000000000;

// Thrown by the replaced program end.
struct Exited {
  int status;
};
inline void ThrowExit(int status) { throw Exited{status}; }

// title|text of every box shown; each is answered with its first button.
inline std::vector<std::string> gBoxes;
inline int AnswerBoxes(void*, unsigned) {
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message) return Pt_CONTINUE;
  PtWidget_t* window = PtGetWindow(message);
  std::string title = PtGetString(window, Pt_ARG_WINDOW_TITLE);
  if (title == "\1answered") return Pt_CONTINUE;
  gBoxes.push_back(title + "|" + PtTestText(message));
  PtSetResource(window, Pt_ARG_WINDOW_TITLE, "\1answered", 0);
  PtTestClick(PtTestFind(window, "btn1"));
  return Pt_CONTINUE;
}

// Field entries by the record layout.
struct FieldAt {
  char kind;
  int offset;
  int size;
};
constexpr FieldAt kValue{'D', RecHead::Value, 8};
constexpr FieldAt kState{'B', RecHead::State, 1};
constexpr FieldAt kColour{'U', RecHead::Colour, 4};
constexpr FieldAt kText{'S', TextRec::Value, TextRec::ValueSize};

// A mimic made by code.
class Mimic {
 public:
  Mimic(int width, int height, int32_t background) {
    drawing_.header.width = static_cast<int16_t>(width);
    drawing_.header.height = static_cast<int16_t>(height);
    drawing_.header.background = background;
  }
  ~Mimic() {
    FreeDynamix(&links_);
    ClearList(&drawing_.head, &drawing_.tail);
  }
  Gob* Add(Gob* gob) {
    gob->id = ++last_id_;
    SetGobExtent(gob);
    AddGobToDrawing(gob, &drawing_);
    return gob;
  }
  Gob* Rect(int x1, int y1, int x2, int y2, int32_t fill, int32_t colour = 0, int width = 1) {
    Gob* gob = AllocGob(GT_Rect);
    GobBoxData* box = GobBox(gob);
    box->x1 = static_cast<int16_t>(x1), box->y1 = static_cast<int16_t>(y1);
    box->x2 = static_cast<int16_t>(x2), box->y2 = static_cast<int16_t>(y2);
    box->shape.width = static_cast<int16_t>(width);
    box->shape.colour = colour, box->shape.fill = fill;
    box->shape.tint_colour = GreyScale(colour), box->shape.tint_fill = GreyScale(fill);
    return Add(gob);
  }
  // A text (CP866) with room for max characters.
  Gob* Text(const char* text, int x, int y, int max = 0, int32_t colour = 0, int32_t fill = -1,
            const char* font = "helv12", uint32_t flags = TEXT_LEFT | TEXT_TOP) {
    Gob* gob = AllocGob(GT_Text);
    GobTextData* data = GobText(gob);
    data->pos = PhPoint_t{static_cast<short>(x), static_cast<short>(y)};
    data->text_flags = flags;
    data->colour = colour, data->fill = fill;
    const size_t n = std::max(std::strlen(text), static_cast<size_t>(max));
    data->text_length = static_cast<uint16_t>(n);
    gob->text = static_cast<char*>(calloc(2 * n + 2, 1));
    std::memcpy(gob->text, text, std::strlen(text));
    std::memcpy(gob->text + n + 1, text, std::strlen(text));
    data->font_length = static_cast<uint16_t>(std::strlen(font) + 1);
    gob->font = strdup(font);
    if (fill == -1) gob->flags |= GOB_NO_FILL;
    return Add(gob);
  }
  DynRec* Link(const char* group, int type, const char* record, int32_t flags = 0) {
    DynRec* rec = AllocDynRec();
    rec->h.type = DYN_DB_LINK;
    rec->h.length = kDynDbLinkSize - kDynRecHeaderSize;
    rec->h.flags = flags;
    DynDbLink* link = DynDbLinkOf(rec);
    std::snprintf(link->server, sizeof link->server, "%s", DemoServer::kName);
    std::snprintf(link->group, sizeof link->group, "%s", group);
    std::snprintf(link->record, sizeof link->record, "%s", record);
    link->record_type = static_cast<int16_t>(type);
    return rec;
  }
  DynField* Entry(DynRec* rec, FieldAt at, uint16_t dyn_type, const void* values = nullptr,
                  int32_t elem_size = 0, int32_t count = 0) {
    DynField* e = AllocDynField();
    // A field number the server does not describe: the entry keeps the flag mask given here.
    e->e.field = 0x7FFF;
    e->e.kind = at.kind;
    e->e.offset = static_cast<int16_t>(at.offset);
    e->e.size = static_cast<int16_t>(at.size);
    e->e.dyn_type = dyn_type;
    if (values != nullptr) SetDynFieldValues(e, values, elem_size, count);
    AddDynField(rec, e);
    return e;
  }
  void Attach(Gob* gob, DynRec* rec) {
    AddDynRec(&links_, gob->id, gob, rec->h.type, rec);
    FreeDynRecList(rec);
  }
  // Writes the drawing, the index record and the dynamics.
  void Save(const char* name, int level = 0, uint32_t flags = 0, int period = 1000,
            const char* title = "", bool this_node = true) {
    ASSERT_EQ(SaveDrawing(&drawing_, DovrelPictPath(), name), 1);
    MimicRec rec{};
    std::snprintf(rec.name, sizeof rec.name, "%s", name);
    std::snprintf(rec.title, sizeof rec.title, "%s", title);
    if (this_node)
      std::memset(rec.nodeBits, 0xFF, sizeof rec.nodeBits);
    else
      rec.nodeBits[0] = 0x02;  // node 2 only
    rec.accessLevel = static_cast<int16_t>(level);
    rec.updatePeriod = period;
    rec.windowFlags = flags;
    rec.xOffset = 20, rec.yOffset = 30;
    ASSERT_EQ(UpdateMimicIndexFile(&rec), 1);
    ASSERT_EQ(WriteDynamixFile(links_, DovrelPictPath(), name), 1);
  }
  MimicDrawing drawing_{};
  DynLinkNode* links_ = nullptr;
  uint32_t last_id_ = 0;
};

// A user of the tests: name, level and the bars (disable bits) the user has.
struct TestUser {
  const char* name;
  int level;
  uint32_t bars = 0;
};
// Writes a numeric record's value as the field would; true when written. A record the plant
// historises may answer that its history did not take the value (the historian not yet up):
// the value is written all the same.
inline bool WriteNumeric(const char* server, uint32_t index, double value) {
  const int rc = WriteRawNumeric(server, static_cast<int>(index), value);
  return rc == 1 || rc == HIST_ERR_NOT_HISTORISED;
}

// Adds users (password "pw") through the first login of a plant without users, the
// super-user's, which is ended again.
inline bool AddUsers(std::initializer_list<TestUser> users) {
  int level = 0;
  if (LoginAM("first", "", 0, &level, nullptr) != 1) return false;
  bool added = true;
  for (const TestUser& u : users) {
    UserRecord user{};
    std::snprintf(user.name, sizeof user.name, "%s", u.name);
    std::snprintf(user.password, sizeof user.password, "pw");
    std::memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
    user.functions = u.bars;
    added &= AddUserAM(&user, u.level, nullptr) == 1;
  }
  LogoutAM(&level, 0, nullptr);
  return added;
}
// Logs the user in at this node; the level, or -1.
inline int LogIn(const char* name) {
  int level = 0;
  return LoginAM(name, "pw", 0, &level, nullptr) == 1 ? level : -1;
}
inline int LogInAs(const char* name, int level) {
  return AddUsers({{name, level}}) ? LogIn(name) : -1;
}

// The window as shown, as a PNG file in the test's tree, read back.
struct Shown {
  explicit Shown(const std::string& path) {
    if (PtTestRender(GstPV.window, path.c_str()) == 0) image = PxLoadImage(path.c_str(), nullptr);
  }
  ~Shown() {
    if (image == nullptr) return;
    PhReleaseImage(image);
    std::free(image);
  }
  Shown(const Shown&) = delete;
  Shown& operator=(const Shown&) = delete;
  // The pixels that differ from the other's; -1 when either is missing or the sizes differ.
  int Differing(const Shown& other) const {
    if (image == nullptr || other.image == nullptr || image->size.w != other.image->size.w ||
        image->size.h != other.image->size.h)
      return -1;
    int count = 0;
    for (int y = 0; y < image->size.h; ++y)
      for (int x = 0; x < image->size.w; ++x)
        count += PiGetPixelRGB(image, x, y) != PiGetPixelRGB(other.image, x, y);
    return count;
  }
  PhImage_t* image = nullptr;
};

// The demo server and PanelView in this process.
class Viewer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PtInit("PanelView"), 0);
    std::string problem = server_.Start(DOVREL_SOURCE_DIR, tree_.path());
    ASSERT_EQ(problem, "") << problem;
    const std::string conf = tree_.path() + "/conf";
    for (const char* d : {"Pictures", "Symbols", "Dialogs", "Trends"})
      mkdir((conf + "/" + d).c_str(), 0777);
    DovrelPathsReset();
    PvExitProc = ThrowExit;
    gBoxes.clear();
    answer_ = PtAppAddTimer(20, 20, AnswerBoxes, nullptr);
  }
  void TearDown() override {
    PtAppRemoveTimer(answer_);
    Reset();
  }

  // Starts the viewer on the arguments; the exit status when it ended, else -1000.
  int Start(std::vector<std::string> args) {
    args.insert(args.begin(), "PanelView");
    argv_.clear();
    for (std::string& a : args) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    try {
      PanelViewStart(static_cast<int>(args.size()), argv_.data());
    } catch (const Exited& e) {
      return e.status;
    }
    return -1000;
  }
  // Back to the state before a start.
  static void Reset() {
    FreeBalloonList();
    FreeDynamix(&GstPV.links);
    McRelease();
    ClearList(&GstPV.drawing.head, &GstPV.drawing.tail);
    PvUnregisterAll();
    FreeAreaList();
    if (GstPV.window) PtDestroyWidget(GstPV.window);
    std::memset(&GstPV, 0, sizeof GstPV);
    GDrawingRid = 0;
    HoldUpdates = 0;
    GnShowBalloons = 0;
    OneOnly = UseBigCursor = 0;
    XOffsetSet = YOffsetSet = 0;
    DisplNum = 0;
    SrvrReplacementStr[0] = GrpReplacementStr[0] = RecReplacementStr[0] = '\0';
    PvQueryVisibleProc = PhWindowQueryVisible;
    CursorInfo.type = static_cast<unsigned short>(Ph_CURSOR_POINTER);
  }
  // The window's colour at (x, y).
  static unsigned long Pixel(int x, int y) { return PtTestPixel(GstPV.window, x, y); }

  dovrel::test::RunDir run_;
  dovrel::test::TempDir tree_;
  DemoServer server_;
  std::vector<char*> argv_;
  unsigned answer_ = 0;
};

}  // namespace pvtest
