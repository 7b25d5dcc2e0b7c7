// PanelSmith's dynamic-type table, the writer of the mimic (drawing, index record, dynamics
// file), the File menu's steps and the mimic details dialog, on real files.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "client/access.h"
#include "client/codepage.h"
#include "client/faultlog.h"
#include "demo/testing/answer_boxes.h"
#include "editor_env.h"
#include "mimic/editor/panelsmith.h"
#include "mimic/editor/src/editor_internal.h"
#include "mimic/objects/gobfile.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"

namespace ts = dovrel::test;

namespace {

using editortest::gConf;

template <class T>
T At(const std::string& bytes, size_t offset) {
  T v{};
  if (offset + sizeof(T) <= bytes.size()) memcpy(&v, bytes.data() + offset, sizeof(T));
  return v;
}

void UseTable(std::initializer_list<const char*> lines) {
  while (GstGobToDynList != nullptr) {
    DynToGobEntry* next = GstGobToDynList->next;
    delete GstGobToDynList;
    GstGobToDynList = next;
  }
  DynToGobEntry** tail = &GstGobToDynList;
  for (const char* line : lines) {
    DynToGobEntry row;
    if (!ParseDynToGobLine(line, &row)) continue;
    *tail = new DynToGobEntry(row);
    tail = &(*tail)->next;
  }
}

Gob* AddBox(int x1, int y1, int x2, int y2) {
  Gob* gob = AllocGob(GT_Rect);
  GobBoxData* b = GobBox(gob);
  b->x1 = static_cast<short>(x1), b->y1 = static_cast<short>(y1);
  b->x2 = static_cast<short>(x2), b->y2 = static_cast<short>(y2);
  b->shape.width = 1;
  gob->id = ++GstPS.last_id;
  SetGobExtent(gob);
  AddGobToDrawing(gob, &GstPS.drawing);
  return gob;
}

class Files : public testing::Test {
 protected:
  void SetUp() override {
    FreeDrawing();
    FreeDynamix(&GstPS.links);
    GstPS.mimic = MimicRec{};
    GstPS.drawing.header.width = 400, GstPS.drawing.header.height = 300;
    GstPS.drawing.header.background = 0xC0C0C0;
    UseTable({"1,216,ILU,Fill,20,30,A0", "201,224, ,Open mimic,FFFF", "203,20, ,Close,FFFF"});
  }
  void TearDown() override {
    FreeDynamix(&GstPS.links);
    FreeDrawing();
  }
  std::string Pictures() const { return *gConf / "Pictures"; }
};

TEST(DynTable, Lines) {
  struct Case {
    const char* line;
    int made;
    int type, size;
    const char* filter;
    const char* label;
    std::vector<uint16_t> types;
  } cases[] = {
      {"1,216,ILU,Fill colour,20,30", 1, 1, 216, "ILU", "Fill colour", {0x30, 0x20}},
      {"201,224, ,Open mimic,FFFF", 1, 201, 224, "", "Open mimic", {0xFFFF}},
      {"7,216,,Text,A0", 1, 7, 216, "Text", "A0", {}},  // two commas count as one
      {"# a comment,1,2,3", 0, 0, 0, "", "", {}},
      {" 9,216,F,Hide,FFFF", 0, 0, 0, "", "", {}},
      {"1,\n", 0, 0, 0, "", "", {}},
      {"9,216,F", 0, 0, 0, "", "", {}},
      {"205,300, ,Too big,FFFF", 0, 0, 0, "", "", {}},
      {"206,8, ,Too small,FFFF", 0, 0, 0, "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    DynToGobEntry row{};
    ASSERT_EQ(ParseDynToGobLine(c.line, &row), c.made);
    if (!c.made) continue;
    EXPECT_EQ(+row.type, c.type);
    EXPECT_EQ(+row.size, c.size);
    EXPECT_EQ(row.filter, c.filter);
    EXPECT_EQ(row.label, c.label);
    EXPECT_EQ(row.object_types, c.types);
  }
  UseTable({"1,216,ILU,Fill,20,30", "9,216,F,Hide,FFFF", "201,224, ,Open,FFFF", "203,20, ,Close,10"});
  char* db = BuildDBDynDialForGob(GT_Rect);
  ASSERT_NE(db, nullptr);
  EXPECT_STREQ(db, "Fill|1;Hide|9;");
  free(db);
  char* actions = BuildDynDialForGob(GT_Rect);
  EXPECT_STREQ(actions, "Open|201;");
  free(actions);
  char* other = BuildDBDynDialForGob(GT_Image);  // only the row for every type
  EXPECT_STREQ(other, "Hide|9;");
  free(other);
  char* image_actions = BuildDynDialForGob(GT_Image);
  EXPECT_STREQ(image_actions, "Open|201;");
  free(image_actions);
  EXPECT_EQ(DynDataSize(203), 20);
  EXPECT_EQ(DynDataSize(204), 0);
}

TEST_F(Files, SaveDynamixBytes) {
  snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Plant");
  Gob* a = AddBox(10, 10, 50, 40);
  Gob* b = AddBox(60, 10, 90, 40);
  // Object a: a database link of two field entries and two action links.
  DynRec db{};
  auto* link = reinterpret_cast<DynDbLink*>(db.data);
  strcpy(link->server, "DEMO");
  strcpy(link->group, "BOILER");
  strcpy(link->record, "TEMP_OUT");
  link->record_type = 1;
  for (int i = 0; i < 2; ++i) {
    DynField* f = AllocDynField();
    f->e.dyn_type = 1;
    f->e.field = static_cast<uint16_t>(10 + i);
    const int32_t values[2] = {0xFF0000, 0x00FF00};
    if (i == 1) SetDynFieldValues(f, values, 4, 2);
    AddDynField(&db, f);
  }
  ASSERT_EQ(PSAddDynRec(&GstPS.links, a->id, a, DYN_DB_LINK, &db), 1);
  DynRec open{};
  strcpy(reinterpret_cast<char*>(open.data), "Metering");
  ASSERT_EQ(PSAddDynRec(&GstPS.links, a->id, a, 201, &open), 1);
  DynRec close{};
  close.h.key = 'q';
  ASSERT_EQ(PSAddDynRec(&GstPS.links, a->id, a, 203, &close), 1);
  EXPECT_EQ(PSAddDynRec(&GstPS.links, a->id, a, 204, &close), 0);  // no row: not added
  // Object b: a database link stored with length 0. Object 99: gone from the drawing.
  DynRec empty{};
  PSAddDynRec(&GstPS.links, b->id, b, DYN_DB_LINK, &empty);
  FindGobInDynRecList(GstPS.links, b->id)->first->h.length = 0;
  DynRec lost{};
  PSAddDynRec(&GstPS.links, 99, nullptr, 203, &lost);
  EXPECT_EQ(CountDynInList(GstPS.links), 5);

  ASSERT_EQ(SaveDynamix(nullptr, nullptr), 1);
  // The progress shown went through the records of the objects still there (4 of 5).
  EXPECT_EQ(+GstProgress.percent, 80);
  EXPECT_STREQ(GstProgress.name, "Plant");
  const std::string bytes = ts::ReadFile(Pictures() + "/Plant.dyn");
  EXPECT_EQ(bytes.substr(0, 11), "DYNDEF_3.11");
  // Nodes in list order (newest first), the lost one left out: b, then a.
  size_t at = 20;
  EXPECT_EQ(At<uint32_t>(bytes, at), b->id);
  at += 22;
  EXPECT_EQ(At<int32_t>(bytes, at + 8), 0);  // the bare header
  at += 20;
  EXPECT_EQ(At<uint32_t>(bytes, at), a->id);
  EXPECT_EQ(At<uint16_t>(bytes, at + 8), 3);
  at += 22;
  EXPECT_EQ(At<int32_t>(bytes, at + 4), DYN_DB_LINK);
  EXPECT_EQ(At<int32_t>(bytes, at + 8), 196);
  EXPECT_EQ(bytes.substr(at + 20, 4), std::string("DEMO", 4));
  at += 216;
  EXPECT_EQ(At<uint16_t>(bytes, at + 4), 10);  // first entry
  at += 32;
  EXPECT_EQ(At<uint16_t>(bytes, at + 4), 11);
  EXPECT_EQ(At<int32_t>(bytes, at + 16), 4);
  at += 32 + 8;
  EXPECT_EQ(At<int32_t>(bytes, at + 4), 201);
  EXPECT_EQ(At<int32_t>(bytes, at + 8), 204);
  EXPECT_EQ(bytes.substr(at + 20, 8), "Metering");
  at += 224;
  EXPECT_EQ(At<int32_t>(bytes, at + 4), 203);
  EXPECT_EQ(At<uint16_t>(bytes, at + 16), 'q');
  at += 20;
  EXPECT_EQ(bytes.size(), at);
  const std::string log = ts::ReadFile(*gConf / "System/FaultLog.dat");
  EXPECT_NE(log.find("1 Dynamic Links were NOT assigned"), std::string::npos);
  // The drawing and the index record came first.
  EXPECT_EQ(access((Pictures() + "/Plant.dvp").c_str(), R_OK), 0);
  MimicRec rec{};
  EXPECT_EQ(GetMimicData(&rec, "Plant"), 1);
}

TEST(FilePaths, SplitAndNames) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
  } cases[] = {{"/p/a.dvp", "/p", "a"},
               {"/p/a.b.dvp", "/p", "a.b"},
               {"a.dvp", ".", "a"},
               {"/a.dvp", "/", "a"},
               {"/p/q/plain", "/p/q", "plain"}};
  for (const Case& c : cases) {
    char dir[64], name[64];
    SplitPath(c.path, dir, sizeof dir, name, sizeof name);
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
  }
  for (const char* bad : {"", ".", "..", "a/b", "../x"}) EXPECT_FALSE(IsMimicFileName(bad)) << bad;
  EXPECT_TRUE(IsMimicFileName("Boiler.House"));
}

// A drawing file's directory longer than 255 bytes and its name longer than 127 are kept
// whole: the file written and read is the one chosen. A name no file can have is refused,
// nothing written.
TEST_F(Files, LongDrawingPathsKeptWhole) {
  const std::string dir = Pictures() + "/" + std::string(250, 'd');
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  const std::string name(200, 'n');
  const std::string path = dir + "/" + name + ".dvp";
  AddBox(10, 10, 50, 40);
  ASSERT_EQ(SaveDrawingFile(path.c_str()), 1);
  EXPECT_EQ(access(path.c_str(), R_OK), 0);
  FreeDrawing();
  ASSERT_EQ(LoadDrawingFile(path.c_str()), 1);
  EXPECT_NE(GstPS.drawing.head, nullptr);
  char d[8], n[8];
  EXPECT_FALSE(SplitPath("/p/abcdefgh.dvp", d, sizeof d, n, sizeof n));
  EXPECT_STREQ(d, "");
  EXPECT_STREQ(n, "");
  const std::string too_long = dir + "/" + std::string(300, 'x') + ".dvp";
  EXPECT_EQ(SaveDrawingFile(too_long.c_str()), 0);
  EXPECT_EQ(LoadDrawingFile(too_long.c_str()), 0);
  int entries = 0;
  if (DIR* listing = opendir(dir.c_str())) {
    while (dirent* e = readdir(listing)) entries += e->d_name[0] != '.';
    closedir(listing);
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(Files, FileSteps) {
  NewMimic();
  EXPECT_EQ(static_cast<int16_t>(GstPS.drawing.header.width), 796);
  EXPECT_EQ(static_cast<int16_t>(GstPS.drawing.header.height), 480);
  EXPECT_EQ(+GstPS.mimic.name[0], '\0');
  AddBox(10, 10, 50, 40);
  AddBox(60, 10, 90, 40);
  // The drawing alone as a file, and back; a name with two dots stays whole.
  const std::string path = Pictures() + "/a.b.dvp";
  ASSERT_EQ(SaveDrawingFile(path.c_str()), 1);
  EXPECT_EQ(access(path.c_str(), R_OK), 0);
  EXPECT_NE(access((Pictures() + "/a.dvp").c_str(), R_OK), 0);
  FreeDrawing();
  AddBox(1, 1, 5, 5);
  ASSERT_EQ(LoadDrawingFile(path.c_str()), 1);
  int n = 0;
  for (Gob* g = GstPS.drawing.head; g != nullptr; g = g->next) ++n;
  EXPECT_EQ(n, 2);
  EXPECT_EQ(+GstPS.last_id, 2);
  // Ids as wide as the file keeps them: the next object goes on from the highest read.
  FreeDrawing();
  Gob* high = AddBox(1, 1, 5, 5);
  high->id = GstPS.last_id = 70000;
  const std::string wide = Pictures() + "/wide.dvp";
  ASSERT_EQ(SaveDrawingFile(wide.c_str()), 1);
  FreeDrawing();
  ASSERT_EQ(LoadDrawingFile(wide.c_str()), 1);
  EXPECT_EQ(+GstPS.last_id, 70000u);
  EXPECT_EQ(AddBox(6, 6, 9, 9)->id, 70001u);
  ASSERT_EQ(LoadDrawingFile(path.c_str()), 1);
  // A drawing that cannot be loaded keeps the current one.
  EXPECT_EQ(LoadDrawingFile((Pictures() + "/missing.dvp").c_str()), 0);
  EXPECT_NE(+GstPS.drawing.head, nullptr);

  // Saved as a mimic, opened again with its links; a refused name opens nothing.
  snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Second");
  DynRec close{};
  PSAddDynRec(&GstPS.links, GstPS.drawing.head->id, GstPS.drawing.head, 203, &close);
  ASSERT_EQ(SaveDynamix(nullptr, nullptr), 1);
  NewMimic();
  EXPECT_EQ(OpenMimic("../Pictures/Second"), 0);
  EXPECT_EQ(OpenMimic("Nothing"), 0);
  ASSERT_EQ(OpenMimic("Second"), 1);
  EXPECT_STREQ(GstPS.mimic.name, "Second");
  EXPECT_EQ(CountDynInList(GstPS.links), 1);
}

// The engineer's hand on PanelSmith's windows: the File menu's item chosen by its text once the
// menu is up, and the mimic details dialog worked by its script once it is up (its modal loop
// runs meanwhile). Boxes are answered by AnswerBoxes, a timer of its own.
std::deque<std::string> gMenuItems;
std::function<void(PtWidget_t*)> gInDetails;
PtWidget_t* gToolsWindow = nullptr;

int WorkMenuAndDetails(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  for (PtWidget_t* w = PtWidgetFamily(gToolsWindow, nullptr); gToolsWindow && w;
       w = PtWidgetFamily(gToolsWindow, w)) {
    if (PtWidgetClass(w) != PtMenu || !PtMenuIsUp(w)) continue;
    const std::string want = gMenuItems.empty() ? "" : gMenuItems.front();
    if (!gMenuItems.empty()) gMenuItems.pop_front();
    for (PtWidget_t* i = PtWidgetFamily(w, nullptr); i; i = PtWidgetFamily(w, i)) {
      std::string text = PtGetString(i, Pt_ARG_TEXT_STRING) ? PtGetString(i, Pt_ARG_TEXT_STRING) : "";
      text.erase(0, text.find_first_not_of(' '));
      text.erase(text.find_last_not_of(' ') + 1);
      if (PtWidgetClass(i) == PtLabel && text == want) {
        PtTestClick(i);
        return Pt_CONTINUE;
      }
    }
    PtTestKey(w, Pk_Escape, 0);
    return Pt_CONTINUE;
  }
  PtWidget_t* mark = PtTestFind(nullptr, "MimicName");
  if (gInDetails && mark != nullptr && PtTestIsVisible(mark)) {
    auto act = std::move(gInDetails);
    gInDetails = nullptr;
    act(PtGetWindow(mark));
  }
  return Pt_CONTINUE;
}

// The mimic details dialog opened from the File menu of PanelSmith's windows, run from a
// directory beside the installation's menus.
class Details : public Files {
 protected:
  void SetUp() override {
    Files::SetUp();
    mkdir((run_ / "bin").c_str(), 0755);
    ASSERT_EQ(symlink(DOVREL_SOURCE_DIR "/demo/install/Dial", (run_ / "Dial").c_str()), 0);
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir((run_ / "bin").c_str()), 0);
    program_ = GszAppName;
    GszAppName = "PanelSmith";
    // No server here: the user in force is an engineer.
    GPanelSmithAccessLevel = [] { return 200; };
    frame_ = ApLinkWindow(nullptr, "DrawFrame", InitDrawFrame, nullptr);
    gToolsWindow = ApLinkWindow(nullptr, "Tools", InitTools, nullptr);
    ASSERT_NE(frame_, nullptr);
    ASSERT_NE(gToolsWindow, nullptr);
    gMenuItems.clear();
    gInDetails = nullptr;
    gBoxes.clear();
    boxes_ = PtAppAddTimer(30, 30, AnswerBoxes, nullptr);
    hand_ = PtAppAddTimer(30, 30, WorkMenuAndDetails, nullptr);
  }
  void TearDown() override {
    PtAppRemoveTimer(hand_);
    PtAppRemoveTimer(boxes_);
    GPanelSmithAccessLevel = CurrentAccessLevelAM;
    Files::TearDown();
    if (gToolsWindow != nullptr) PtDestroyWidget(gToolsWindow);
    if (frame_ != nullptr && PtWidgetIsAlive(frame_)) PtDestroyWidget(frame_);
    gToolsWindow = nullptr;
    ps::ForgetWindows();
    if (program_ != nullptr) GszAppName = program_;
    if (cwd_[0] != '\0') EXPECT_EQ(chdir(cwd_), 0);
  }
  // File › the item, with the details dialog worked by the script when it comes up.
  void File(const char* item, std::function<void(PtWidget_t*)> in_details = nullptr) {
    gMenuItems = {item};
    gInDetails = std::move(in_details);
    PtTestClick(PtTestFind(gToolsWindow, "MFile"));
  }
  // A field of the dialog typed over as the user does: clicked, all selected, typed, left.
  static void Type(PtWidget_t* dialog, const char* name, const std::string& text) {
    PtWidget_t* f = ApGetWidgetPtr(dialog, name);
    ASSERT_NE(f, nullptr) << name;
    PtTestClick(f);
    PtTestKey(f, 'a', Pk_KM_Ctrl);
    PtTestType(f, text.c_str());
    PtTestKey(f, Pk_Tab, 0);
  }

  ts::TempDir run_;
  char cwd_[4096] = "";
  const char* program_ = nullptr;
  PtWidget_t* frame_ = nullptr;
  unsigned boxes_ = 0, hand_ = 0;
};

TEST_F(Details, DetailsToTheIndexRecord) {
  bool shown = false;
  File("Параметры мнемосхемы", [&](PtWidget_t* w) {
    shown = true;
    auto press = [&](const char* name) { PtTestClickAt(ApGetWidgetPtr(w, name), 6, 8, Ph_BUTTON_SELECT, 1); };
    Type(w, "MimicName", "Boiler2");
    Type(w, "MenuNameAndTitle", "Котельная 2");
    Type(w, "UpdateRate", "500");
    Type(w, "XOffset", "40");
    Type(w, "PicWidth", "640");
    press("TitleBar");
    press("Hidden");
    press("Apply");
  });
  EXPECT_TRUE(shown);
  EXPECT_EQ(GbInDialog, 0);
  EXPECT_EQ(PtTestFind(nullptr, "MimicName"), nullptr);  // the dialog closed
  EXPECT_STREQ(GstPS.mimic.name, "Boiler2");
  EXPECT_EQ(static_cast<int16_t>(GstPS.drawing.header.width), 640);
  File("Сохранить");
  EXPECT_TRUE(gBoxes.empty()) << PtTestJoin(gBoxes);
  const std::string index = ts::ReadFile(Pictures() + "/Mimic.idx");
  const size_t at = index.find("Boiler2");
  ASSERT_NE(at, std::string::npos);
  const std::string rec = index.substr(at, 240);
  EXPECT_EQ(At<uint8_t>(rec, 61), 0x8A);  // "К" in CP866
  EXPECT_EQ(At<int32_t>(rec, 156), 500);
  EXPECT_EQ(At<int16_t>(rec, 160), 40);
  EXPECT_EQ(At<uint32_t>(rec, 164), 0x8008u);
}

// The drawing's size and the window offsets are 16-bit: a number typed past their range is held
// within it, and at its end, not wrapped into another size or offset (a width of 70000 would be
// 4464, 40000 a negative width).
TEST_F(Details, DetailsSizesAndOffsetsStayWithinTheirRange) {
  std::snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Wide");
  bool shown = false;
  File("Параметры мнемосхемы", [&](PtWidget_t* w) {
    shown = true;
    // What the operator can type: the offsets end where the record's numbers end, the size
    // where a drawing is read back (kGobFileMinimumSize to kGobFileMaximumSize).
    for (const char* field : {"PicWidth", "PicHeight", "XOffset", "YOffset"}) {
      const bool size = field[0] == 'P';
      EXPECT_EQ(PtGetLong(ApGetWidgetPtr(w, field), Pt_ARG_NUMERIC_MAX),
                size ? kGobFileMaximumSize : 32767)
          << field;
    }
    // A digit that would take the number past the field's end is not taken, and a number
    // outside it is not (the field keeps what it showed); at either end the arrow keys hold it
    // there.
    struct Case {
      const char* field;
      const char* typed;
      unsigned long key;  // pressed after, or 0
      int kept;
    } cases[] = {{"PicWidth", "70000", 0, 7000},
                 {"PicHeight", "40000", 0, 4000},
                 {"PicWidth", "-5", 0, 7000},
                 {"XOffset", "-40000", 0, -4000},
                 {"YOffset", "65536", 0, 6553},
                 {"XOffset", "-40", 0, -40},
                 {"PicWidth", "8192", Pk_Up, kGobFileMaximumSize},
                 {"PicHeight", "50", Pk_Down, kGobFileMinimumSize},
                 {"XOffset", "-32768", Pk_Down, -32768},
                 {"YOffset", "32767", Pk_Up, 32767}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.field) + " " + c.typed);
      Type(w, c.field, c.typed);
      if (c.key != 0) {
        PtWidget_t* f = ApGetWidgetPtr(w, c.field);
        PtTestClick(f);
        PtTestKey(f, c.key, 0);
        PtTestKey(f, c.key, 0);
        PtTestKey(f, Pk_Tab, 0);
      }
      const int now = c.field[0] == 'P' ? (c.field[3] == 'W' ? GstPS.edit_width
                                                             : GstPS.edit_height)
                                        : (c.field[0] == 'X' ? GstPS.mimic_edit.xOffset
                                                             : GstPS.mimic_edit.yOffset);
      EXPECT_EQ(static_cast<int16_t>(now), c.kept);
      EXPECT_EQ(PtGetLong(ApGetWidgetPtr(w, c.field), Pt_ARG_NUMERIC_VALUE), c.kept);
    }
    PtTestClickAt(ApGetWidgetPtr(w, "Cancel"), 6, 8, Ph_BUTTON_SELECT, 1);
  });
  EXPECT_TRUE(shown);
  EXPECT_EQ(GbInDialog, 0);
}

TEST(Links, KeyConv) {
  struct Case {
    uint16_t mod, key;
    const char* text;
  } cases[] = {{0xF0E3, 'a', "Ctrl-A"}, {0, 0xF0C2, "F5"},     {0xF0E1, 0xF0C2, "Shft-F5"},
               {0, 0x20, "Space"},     {0xF0E9, 0xF099, "Alt-"}, {0, 0xF0AE, "KPDel"},
               {0, 'x', "X"},          {0, 0, ""}};
  for (const Case& c : cases) EXPECT_STREQ(KeyConv(c.mod, c.key), c.text) << c.text;
}

TEST_F(Files, ShortcutCaptureAndSearchReplace) {
  Gob* a = AddBox(10, 10, 50, 40);
  // A link already on Ctrl-X: capturing Ctrl, then x, is refused; Ctrl, then y, is taken.
  DynRec used{};
  used.h.modifiers = 0xF0E3, used.h.key = 'x';
  PSAddDynRec(&GstPS.links, a->id, a, 203, &used);
  GstDynRec = DynRec{};
  ArmShortcutCapture();
  EXPECT_EQ(CaptureShortcut(0xF0E3, 0xF0E3, Pk_KM_Ctrl), 0);
  EXPECT_EQ(CaptureShortcut('x', 'x', Pk_KM_Ctrl), -1);
  EXPECT_EQ(CaptureShortcut('y', 'y', Pk_KM_Ctrl), 1);
  EXPECT_STREQ(KeyConv(GstDynRec.h.modifiers, GstDynRec.h.key), "Ctrl-Y");

  auto db = [&](const char* server, const char* group) {
    DynRec r{};
    auto* link = reinterpret_cast<DynDbLink*>(r.data);
    snprintf(link->server, sizeof link->server, "%s", server);
    snprintf(link->group, sizeof link->group, "%s", group);
    link->record_type = 1;
    PSAddDynRec(&GstPS.links, a->id, a, DYN_DB_LINK, &r);
  };
  db("DEMO", "BOILER");
  db("DEMO", "PUMPS");
  db("OTHER", "BOILER");
  auto groups = [&] {
    std::string out;
    DynLinkNode* node = FindGobInDynRecList(GstPS.links, a->id);
    for (DynRec* r = node->first; r != nullptr; r = r->next)
      if (r->h.type == DYN_DB_LINK) {
        auto* link = reinterpret_cast<DynDbLink*>(r->data);
        out += std::string(link->server) + "." + link->group + " ";
      }
    return out;
  };
  EXPECT_EQ(DoSearchAndReplace("*", "", "", "*"), 0);  // replace group "*" changes nothing
  EXPECT_EQ(groups(), "DEMO.BOILER DEMO.PUMPS OTHER.BOILER ");
  DoSearchAndReplace("DEMO", "*", "", "G2");
  EXPECT_EQ(groups(), "DEMO.G2 DEMO.G2 OTHER.BOILER ");
  DoSearchAndReplace("OTHER", "BOILER", "DEMO", "");
  EXPECT_EQ(groups(), "DEMO.G2 DEMO.G2 DEMO.BOILER ");
}

TEST_F(Files, LinkTreeCommands) {
  Gob* a = AddBox(10, 10, 50, 40);
  DynRec db{};
  auto* link = reinterpret_cast<DynDbLink*>(db.data);
  strcpy(link->server, "DEMO"), strcpy(link->group, "BOILER"), strcpy(link->record, "TEMP_OUT");
  link->record_type = 1;
  DynField* f = AllocDynField();
  f->e.dyn_type = 1, f->e.field = 16;
  AddDynField(&db, f);
  PSAddDynRec(&GstPS.links, a->id, a, DYN_DB_LINK, &db);
  DynRec open{};
  strcpy(reinterpret_cast<char*>(open.data), "Metering");
  PSAddDynRec(&GstPS.links, a->id, a, 201, &open);
  DynLinkNode* node = FindGobInDynRecList(GstPS.links, a->id);
  DynRec* first = node->first;
  DynRec* second = first->next;
  EXPECT_EQ(DynTreeText(first), "DEMO -> BOILER -> 1 -> TEMP_OUT");
  EXPECT_EQ(DynTreeText(second), "Open mimic -> Metering");
  // The owner of a record; a record of no node has none.
  EXPECT_EQ(FindGobPtrForDynRec(second), a);
  EXPECT_EQ(FindGobPtrForDynRec(&open), nullptr);
  // A copy has a field list of its own; a cleared record is empty.
  DynRec copy{};
  CopyDynRecord(&copy, first);
  EXPECT_NE(+copy.fields, nullptr);
  EXPECT_NE(+copy.fields, first->fields);
  EXPECT_EQ(std::memcmp(copy.data, first->data, sizeof copy.data), 0);
  // Deleted from a list of records it is not in: nothing.
  DynRec* loose = nullptr;
  EXPECT_EQ(DelDynRecInList(&loose, first), 0);
  FreeFieldList(copy.fields);
  ClearDynRecord(&copy);
  EXPECT_EQ(+copy.fields, nullptr);
  EXPECT_EQ(copy.h.type, 0);
  DynTreeCommand(first, 'C');  // copied with its own field list
  EXPECT_NE(+GstCopyDynRec.fields, nullptr);
  EXPECT_NE(+GstCopyDynRec.fields, first->fields);
  DynTreeCommand(first, 'T');
  EXPECT_EQ(+first->fields, nullptr);
  EXPECT_EQ(DynDbLinkOf(first)->field_count, 0);
  DynTreeCommand(second, 'D');
  EXPECT_EQ(CountDynInList(GstPS.links), 1);
  GspEditDynRec = node;  // the node the link tree shows
  DelRecFromList(first);  // the node left empty goes, and the tree lets go of it
  EXPECT_EQ(+GstPS.links, nullptr);
  EXPECT_EQ(GspEditDynRec, nullptr);
  FreeFieldList(GstCopyDynRec.fields);
  GstCopyDynRec = DynRec{};
}

// A field typed as the engineer types: clicked, its text selected and typed over, left with Tab.
void TypeInto(PtWidget_t* w, const char* text) {
  ASSERT_NE(w, nullptr);
  PtTestClick(w);
  PtTestKey(w, 'a', Pk_KM_Ctrl);
  PtTestType(w, text);
  PtTestKey(w, Pk_Tab, 0);
}

// A trend format chosen in the trend link's selector, which lists the formats' directory alone
// (no ".." above it, where a file chosen was refused without a word): one whose name is longer
// than the link's 80 bytes is refused with a box, the name before kept; one that fits is taken
// whole. A Cyrillic name is kept in CP866 as it is on disk; a name with a character CP866 has no
// code for, or one written on disk in UTF-8, names no file by what the link keeps: refused in a
// box.
TEST_F(Files, TrendFormatsChosenInTheSelector) {
  const std::string formats = std::string(DovrelTrendPath()) + "/Formats";
  mkdir(DovrelTrendPath(), 0777);
  mkdir(formats.c_str(), 0777);
  const std::string fits = std::string(70, 'f') + ".trd", too_long = std::string(80, 't') + ".trd";
  const std::string boiler = Utf8ToCp866("Котёл.trd");
  // Rows by their names: "fff...", "ttt...", "«Пар».trd", "Котёл.trd", "Пар.trd".
  for (const std::string& name : {fits, too_long, std::string("«Пар».trd"), boiler, std::string("Пар.trd")})
    ASSERT_TRUE(ts::WriteFile(formats + "/" + name, "TREND_2.010"));
  GuDynType = 204;
  GstDynRec = DynRec{};
  PtWidget_t* w = OpenSystemLink();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(PtTestUnraisedCallbacks(w).empty()) << PtTestJoin(PtTestUnraisedCallbacks(w));
  gBoxes.clear();
  const unsigned timer = PtAppAddTimer(30, 30, AnswerBoxes, nullptr);
  PtWidget_t* sel = ApGetWidgetPtr(w, "TrendSel");
  const auto kept = [] { return std::string(reinterpret_cast<const char*>(GstDynRec.data)); };
  PtTestSelect(sel, 1);
  EXPECT_EQ(kept(), fits);
  PtTestSelect(sel, 2);
  EXPECT_EQ(kept(), fits);
  ASSERT_EQ(gBoxes.size(), 1u);
  // The name and its limit (the installation's text, or the number and its arguments).
  EXPECT_NE(gBoxes[0].find(too_long), std::string::npos) << gBoxes[0];
  EXPECT_NE(gBoxes[0].find(" 80"), std::string::npos) << gBoxes[0];
  PtTestSelect(sel, 4);
  EXPECT_EQ(kept(), boiler);
  EXPECT_STREQ(PtTestText(ApGetWidgetPtr(w, "TrendName")), "Котёл.trd");
  for (int row : {3, 5}) PtTestSelect(sel, row);
  EXPECT_EQ(kept(), boiler);
  ASSERT_EQ(gBoxes.size(), 3u) << PtTestJoin(gBoxes);
  EXPECT_NE(gBoxes[2].find("Пар.trd"), std::string::npos) << gBoxes[2];
  PtAppRemoveTimer(timer);
  CloseSystemLink();
}

// A trend format typed into the trend link's field, left with Tab or Enter, is taken in CP866 as
// one chosen is; a name with a character CP866 has no code for is refused in the box the
// selector's refusal shows (29580), the name before kept and the field keeping what was typed:
// stored, it named another file, or none.
TEST_F(Files, ATrendFormatTypedIsRefusedAsOneChosen) {
  // The trends' directory named in Cyrillic on disk (CP866), or in UTF-8 with a dash (an
  // installation under "Завод — 1"), as the selector lists it: its rows "«Пар».trd" (a name
  // CP866 cannot hold) and "Котёл.trd".
  for (const std::string& dir : {Utf8ToCp866("Тренды"), std::string("Завод — 1")}) {
    SCOPED_TRACE(PieceToUtf8(dir.c_str()));
    ts::TempDir tree;
    const std::string trends = tree.path() + "/" + dir;
    ASSERT_EQ(mkdir(trends.c_str(), 0777), 0);
    setenv("TRNDPATH", trends.c_str(), 1);
    DovrelPathsReset();
    const std::string formats = std::string(DovrelTrendPath()) + "/Formats";
    ASSERT_EQ(mkdir(formats.c_str(), 0777), 0);
    const std::string boiler = Utf8ToCp866("Котёл.trd");
    for (const std::string& name : {std::string("«Пар».trd"), boiler})
      ASSERT_TRUE(ts::WriteFile(formats + "/" + name, "TREND_2.010"));
    const auto kept = [] { return std::string(reinterpret_cast<const char*>(GstDynRec.data)); };
    for (unsigned long leave : {Pk_Tab, Pk_Return}) {
      SCOPED_TRACE(leave);
      GuDynType = 204;
      GstDynRec = DynRec{};
      PtWidget_t* w = OpenSystemLink();
      ASSERT_NE(w, nullptr);
      gBoxes.clear();
      const unsigned timer = PtAppAddTimer(30, 30, AnswerBoxes, nullptr);
      PtTestSelect(ApGetWidgetPtr(w, "TrendSel"), 2);
      EXPECT_EQ(kept(), boiler);
      EXPECT_TRUE(gBoxes.empty()) << PtTestJoin(gBoxes);
      PtTestSelect(ApGetWidgetPtr(w, "TrendSel"), 1);  // refused in a box
      ASSERT_EQ(gBoxes.size(), 1u);
      EXPECT_EQ(kept(), boiler);
      PtWidget_t* field = ApGetWidgetPtr(w, "TrendName");
      for (const char* typed : {"Котёл.trd", "«Пар».trd"}) {
        PtTestClick(field);
        PtTestKey(field, 'a', Pk_KM_Ctrl);
        PtTestType(field, typed);
        PtTestKey(field, leave, 0);
        EXPECT_EQ(kept(), boiler) << typed;
        EXPECT_STREQ(PtTestText(field), typed);
      }
      ASSERT_EQ(gBoxes.size(), 2u) << PtTestJoin(gBoxes);
      EXPECT_EQ(gBoxes[1], gBoxes[0]);
      PtTestClickAt(ApGetWidgetPtr(w, "SysApply"), 6, 8, Ph_BUTTON_SELECT, 1);
      EXPECT_EQ(+GstPS.dialog_result, 1);
      EXPECT_EQ(gBoxes.size(), 2u) << PtTestJoin(gBoxes);
      PtAppRemoveTimer(timer);
      CloseSystemLink();
      EXPECT_EQ(kept(), boiler);
    }
  }
  unsetenv("TRNDPATH");
  DovrelPathsReset();
}

// A trend format typed into the trend link's field and the dialog applied at once, the pointer
// going from the field straight to Apply (no Enter, no Tab), is taken as it is typed. The field
// takes no more than the link's 80 bytes (one CP866 byte a letter): it shows the name kept, never
// one cut into another without a word.
TEST_F(Files, ATrendFormatTypedIsTakenByApplyAsItShows) {
  // Five letters and 80 digits typed: five letters and 75 digits are the 80 bytes kept.
  const std::string long_name = "Котёл" + std::string(80, '7');
  struct Case {
    const char* typed;
    std::string shown;
  } cases[] = {{"Котёл.trd", "Котёл.trd"}, {long_name.c_str(), "Котёл" + std::string(75, '7')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    GuDynType = 204;
    GstDynRec = DynRec{};
    PtWidget_t* w = OpenSystemLink();
    ASSERT_NE(w, nullptr);
    PtWidget_t* field = ApGetWidgetPtr(w, "TrendName");
    PtTestClick(field);
    PtTestType(field, c.typed);
    PtTestClick(ApGetWidgetPtr(w, "SysApply"));
    EXPECT_EQ(+GstPS.dialog_result, 1);
    EXPECT_EQ(PtTestText(field), c.shown);
    CloseSystemLink();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(GstDynRec.data)), Utf8ToCp866(c.shown.c_str()));
  }
}

TEST_F(Files, ActionPanes) {
  struct Case {
    uint32_t type;
    const char* field;
    const char* toggle;
    int text_at, byte_at;
  } cases[] = {{201, "MimicName", "Replace", 20, 101},
               {202, "Command", "Wait", 20, 222},
               {204, "TrendName", nullptr, 20, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    GuDynType = c.type;
    GstDynRec = DynRec{};
    PtWidget_t* w = OpenSystemLink();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(PtTestUnraisedCallbacks(w).empty()) << PtTestJoin(PtTestUnraisedCallbacks(w));
    TypeInto(ApGetWidgetPtr(w, c.field), "Metering");
    TypeInto(ApGetWidgetPtr(w, "Args"), "-x 1");
    if (c.toggle != nullptr) PtTestClickAt(ApGetWidgetPtr(w, c.toggle), 6, 8, Ph_BUTTON_SELECT, 1);
    PtTestClickAt(ApGetWidgetPtr(w, "SysApply"), 6, 8, Ph_BUTTON_SELECT, 1);
    EXPECT_EQ(+GstPS.dialog_result, 1);
    CloseSystemLink();
    const char* data = reinterpret_cast<const char*>(GstDynRec.data);
    EXPECT_STREQ(data + c.text_at - 20, "Metering");
    EXPECT_STREQ(data + (c.type == 202 ? 101 : 102) - 20, "-x 1");
    if (c.byte_at) EXPECT_EQ(+GstDynRec.data[c.byte_at - 20], 1);
  }
}

}  // namespace
