// The database link dialog against Zarn on the demo plant: the default server filled in, a
// record chosen by group, type and name, field entries added newest first, apply handing the
// list to the link and cancel keeping the stored one, the parameter panes of the entries; then
// the mimic saved and read back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/msgtext.h"
#include "client/records.h"
#include "client/serverlist.h"
#include "mimic/editor/panelsmith.h"
#include "mimic/editor/src/editor_internal.h"
#include "mimic/objects/dynvalues.h"
#include "mimic/objects/gobfile.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/testsupport.h"
#include "suite/dvlpaths.h"
#include "demo/testing/demo_server.h"

namespace ts = dovrel::test;

namespace {

class DbSelect : public testing::Test {
 protected:
  void SetUp() override {
    PtInit("PanelSmith");
    const std::string error = server_.Start(DOVREL_SOURCE_DIR, tree_.path());
    if (!error.empty()) GTEST_SKIP() << error;
    mkdir((tree_.path() + "/conf/Pictures").c_str(), 0777);
    DovrelPathsReset();
    snprintf(GszServer, sizeof GszServer, "%s", DemoServer::kName);
    DynToGobEntry** tail = &GstGobToDynList;
    for (const char* line : {"1,216,ILU,Fill,20,A0", "9,216,BCFILUiu,Hide,FFFF"}) {
      DynToGobEntry row;
      if (ParseDynToGobLine(line, &row)) {
        *tail = new DynToGobEntry(row);
        tail = &(*tail)->next;
      }
    }
    GstDynRec = DynRec{};
  }
  void TearDown() override {
    FreeFieldList(GstDynRec.fields);
    GstDynRec = DynRec{};
    while (GstGobToDynList != nullptr) {
      DynToGobEntry* next = GstGobToDynList->next;
      delete GstGobToDynList;
      GstGobToDynList = next;
    }
    FreeDynamix(&GstPS.links);
    FreeDrawing();
  }
  DynDbLink* Link() { return reinterpret_cast<DynDbLink*>(GstDynRec.data); }
  // The working link on a rectangle of a new mimic, saved; its links as the viewer reads them
  // (NULL when the save failed or the rectangle has none).
  DynLinkNode* SaveAndRead(const char* name) {
    NewMimic();
    Gob* box = AllocGob(GT_Rect);
    GobBox(box)->x1 = 10, GobBox(box)->y1 = 10, GobBox(box)->x2 = 60, GobBox(box)->y2 = 40;
    box->id = ++GstPS.last_id;
    SetGobExtent(box);
    AddGobToDrawing(box, &GstPS.drawing);
    PSAddDynRec(&GstPS.links, box->id, box, DYN_DB_LINK, &GstDynRec);
    GstDynRec.fields = nullptr;
    snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "%s", name);
    if (SaveDynamix(nullptr, nullptr) != 1) return nullptr;
    DynLinkNode* read = nullptr;
    LoadDynRecs(&read, name, &GstPS.drawing);
    if (read != nullptr && read->uGobId != box->id) FreeDynamix(&read);
    return read;
  }
  ts::RunDir run_;
  ts::TempDir tree_;
  DemoServer server_;
};

TEST_F(DbSelect, LinkAFieldSaveAndReadBack) {
  ASSERT_NE(OpenDBSelect(GT_Rect), nullptr);
  EXPECT_STREQ(Link()->server, DemoServer::kName);  // the default server filled in
  DbSelChooseGroup("BOILER");
  DbSelChooseType(1);
  DbSelChooseRecord("TEMP_OUT");
  // A type of 200 or more leaves the entry without a type: nothing is added.
  EXPECT_EQ(DbSelChooseDynType(201), 0);
  ASSERT_EQ(DbSelChooseDynType(1), 1);
  ASSERT_EQ(DbSelChooseField(16), 1);  // Colour
  EXPECT_EQ(GbAddingFields, 3);
  AddToFieldList();
  ASSERT_EQ(DbSelChooseDynType(9), 1);
  ASSERT_EQ(DbSelChooseField(11), 1);  // AlarmActive, a bit of the flags
  AddToFieldList();
  EXPECT_EQ(GuNumOfFields, 2);
  EXPECT_EQ(+GstFieldList->e.dyn_type, 9);  // newest first
  DbSelDeleteField(1);
  EXPECT_EQ(GuNumOfFields, 1);
  DBSelApply();
  EXPECT_EQ(+GstPS.dialog_result, 1);
  ASSERT_NE(+GstDynRec.fields, nullptr);
  EXPECT_EQ(Link()->field_count, 1);
  EXPECT_EQ(+GstDynRec.fields->e.field, 16);
  EXPECT_EQ(+GstDynRec.fields->e.dyn_type, 1);
  EXPECT_EQ(+GstDynRec.fields->e.kind, 'U');
  EXPECT_EQ(+GstDynRec.fields->e.offset, 24);

  // Cancel after deleting keeps the stored list.
  ASSERT_NE(OpenDBSelect(GT_Rect), nullptr);
  DbSelDeleteField(1);
  DBSelCancel();
  EXPECT_EQ(+GstPS.dialog_result, -1);
  EXPECT_EQ(Link()->field_count, 1);
  EXPECT_NE(+GstDynRec.fields, nullptr);

  // The link on a rectangle of a new mimic, saved and read back.
  DynLinkNode* read = SaveAndRead("Linked");
  ASSERT_NE(read, nullptr);
  DynDbLink* link = DynDbLinkOf(read->first);
  ASSERT_NE(link, nullptr);
  EXPECT_STREQ(link->record, "TEMP_OUT");
  ASSERT_NE(+read->first->fields, nullptr);
  EXPECT_EQ(+read->first->fields->e.field, 16);
  FreeDynamix(&read);
}

}  // namespace

namespace {

// A field of a pane typed as the engineer types: clicked, its text selected and typed over, left
// with Tab (with Enter for a text, which takes its text so).
void TypeInto(PtWidget_t* window, const char* name, const std::string& text, bool enter = false) {
  PtWidget_t* w = ApGetWidgetPtr(window, name);
  ASSERT_NE(w, nullptr) << name;
  PtTestClick(w);
  PtTestKey(w, 'a', Pk_KM_Ctrl);
  PtTestType(w, text.c_str());
  PtTestKey(w, enter ? Pk_Return : Pk_Tab, 0);
}
// A button of a pane clicked.
void Push(PtWidget_t* window, const char* name) {
  PtWidget_t* w = ApGetWidgetPtr(window, name);
  ASSERT_NE(w, nullptr) << name;
  PtTestClick(w);
}

// Parameter records made in the dialog's panes, saved with the mimic and read back as the
// viewer reads them.
TEST_F(DbSelect, PaneRecordsSavedAndReadBack) {
  DynToGobEntry** tail = &GstGobToDynList;
  while (*tail != nullptr) tail = &(*tail)->next;
  for (const char* line : {"4,216,DILUiu,Move,FFFF", "87,216,BCDILSUiu,Canned,FFFF", "100,216,BCDILUiu,Fill,FFFF"}) {
    DynToGobEntry row;
    ASSERT_TRUE(ParseDynToGobLine(line, &row));
    *tail = new DynToGobEntry(row);
    tail = &(*tail)->next;
  }
  PtWidget_t* w = OpenDBSelect(GT_Rect);
  ASSERT_NE(w, nullptr);
  DbSelChooseGroup("BOILER");
  DbSelChooseType(1);
  DbSelChooseRecord("TEMP_OUT");

  // A scaled move on the value.
  ASSERT_EQ(DbSelChooseDynType(4), 1);
  ASSERT_EQ(DbSelChooseField(1), 1);
  PtTestClickAt(ApGetWidgetPtr(w, "XYScaled"), 6, 8, Ph_BUTTON_SELECT, 1);
  TypeInto(w, "XYPixMax", "120");
  TypeInto(w, "XYScaleMax", "200");
  AddToFieldList();
  // A canned text for the description, a text field: the text kept.
  ASSERT_EQ(DbSelChooseDynType(87), 1);
  ASSERT_EQ(DbSelChooseField(20), 1);
  TypeInto(w, "CVText", "Котёл 1", true);
  AddToFieldList();
  // Fill colours by the value: two ranges.
  ASSERT_EQ(DbSelChooseDynType(100), 1);
  ASSERT_EQ(DbSelChooseField(1), 1);
  PtTestClickAt(ApGetWidgetPtr(w, "tg_color"), 6, 8, Ph_BUTTON_SELECT, 1);
  for (const char* limit : {"90", "60"}) {
    TypeInto(w, "RangeValue", limit);
    Push(w, "AddRangeToList");
  }
  AddToFieldList();
  // The move and the fill chosen again in the list: their panes edit the stored entries.
  DbSelSelectField(3);
  ASSERT_NE(ApGetWidgetPtr(w, "XYHotspotx"), nullptr);
  TypeInto(w, "XYHotspotx", "-4");
  DbSelSelectField(1);
  TypeInto(w, "RangeValue", "30");
  Push(w, "AddRangeToList");
  DbSelSelectField(2);
  DBSelApply();
  ASSERT_EQ(+GstPS.dialog_result, 1);

  DynLinkNode* read = SaveAndRead("Panes");
  ASSERT_NE(read, nullptr);
  const DynField* f = read->first->fields;  // newest first: fill, canned, move
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(+f->e.dyn_type, 100);
  ASSERT_EQ(+f->e.elem_count, 3);
  EXPECT_EQ(static_cast<double>(DynValue<RangeColourEntry>(f, 0)->limit), 30);
  EXPECT_EQ(static_cast<double>(DynValue<RangeColourEntry>(f, 2)->limit), 90);
  EXPECT_EQ(DynValue<RangeColourEntry>(f, 1)->mode, RANGE_SOLID);
  f = f->next;
  ASSERT_NE(DynValue<CannedValueInfo>(f), nullptr);
  EXPECT_EQ(static_cast<int32_t>(DynValue<CannedValueInfo>(f)->flags), CANNED_TEXT);
  EXPECT_EQ(std::string(DynValue<CannedValueInfo>(f)->text), "\x8a\xae\xe2\xf1\xab 1");  // CP866
  f = f->next;
  ASSERT_NE(DynValue<MoveXYInfo>(f), nullptr);
  const MoveXYInfo move = *DynValue<MoveXYInfo>(f);  // a packed record, read by value
  EXPECT_EQ(static_cast<uint32_t>(move.flags), static_cast<uint32_t>(MOVE_SCALED));
  EXPECT_EQ(static_cast<int16_t>(move.end), 120);
  EXPECT_EQ(static_cast<double>(move.value_end), 200);
  EXPECT_EQ(static_cast<int16_t>(move.adjust_x), -4);
  FreeDynamix(&read);
}

}  // namespace

namespace {

// A record type chosen while a list entry's pane is open: the list and the pane go together,
// nothing is left pointing into the freed list.
TEST_F(DbSelect, ChoosingATypeClosesThePaneOfTheEntriesItFrees) {
  DynToGobEntry** tail = &GstGobToDynList;
  while (*tail != nullptr) tail = &(*tail)->next;
  DynToGobEntry row;
  ASSERT_TRUE(ParseDynToGobLine("100,216,BCDILUiu,Fill,FFFF", &row));
  *tail = new DynToGobEntry(row);
  PtWidget_t* w = OpenDBSelect(GT_Rect);
  ASSERT_NE(w, nullptr);
  DbSelChooseGroup("BOILER");
  DbSelChooseType(1);
  DbSelChooseRecord("TEMP_OUT");
  ASSERT_EQ(DbSelChooseDynType(100), 1);
  ASSERT_EQ(DbSelChooseField(1), 1);
  AddToFieldList();
  // The entry chosen again: its ranges added, updated and removed in its own value array.
  DbSelSelectField(1);
  ASSERT_NE(p_GstField, nullptr);
  ASSERT_NE(ps::PaneWidget("AddRangeToList"), nullptr);
  for (const char* limit : {"10", "20"}) {
    TypeInto(w, "RangeValue", limit);
    Push(w, "AddRangeToList");
  }
  PtTestSelect(ps::PaneWidget("RangeList"), 1);
  TypeInto(w, "RangeValue", "30");
  Push(w, "UpdateRangeToList");
  PtTestSelect(ps::PaneWidget("RangeList"), 1);
  Push(w, "RemoveRangeFromList");
  ASSERT_EQ(+GstFieldList->e.elem_count, 1);
  EXPECT_EQ(static_cast<double>(DynValue<RangeColourEntry>(GstFieldList, 0)->limit), 30);
  const unsigned told = PtAppAddTimer(20, 20, PtTestCloseBoxes, nullptr);  // the entries' drop is told
  DbSelChooseType(2);
  PtAppRemoveTimer(told);
  EXPECT_EQ(GstFieldList, nullptr);
  EXPECT_EQ(p_GstField, nullptr);
  EXPECT_EQ(ps::PaneWidget("AddRangeToList"), nullptr);
  // The pane's buttons are gone: nothing can write into the freed entry.
  DBSelCancel();
}

// Keys typed into the dialog's fields are text; only the key button arms the shortcut.
TEST_F(DbSelect, OnlyTheKeyButtonTakesAShortcut) {
  // "12.5" is no record of the group: told when the box is left for the key button.
  const unsigned told = PtAppAddTimer(20, 20, PtTestCloseBoxes, nullptr);
  PtWidget_t* w = OpenDBSelect(GT_Rect);
  ASSERT_NE(w, nullptr);
  PtWidget_t* record = ApGetWidgetPtr(w, "SelRecord");
  ASSERT_NE(record, nullptr);
  PtTestType(record, "12.5");
  EXPECT_EQ(+GstDynRec.h.key, 0);
  EXPECT_STREQ(PtTestText(ApGetWidgetPtr(w, "KeyCode")), "");
  PtTestClick(ApGetWidgetPtr(w, "KeySel"));
  PtTestKey(record, 'q', 0);
  EXPECT_EQ(+GstDynRec.h.key, 'q');
  EXPECT_STREQ(PtTestText(ApGetWidgetPtr(w, "KeyCode")), "Q");
  PtTestType(record, "5");  // the capture ended with the key
  EXPECT_EQ(+GstDynRec.h.key, 'q');
  DBSelCancel();
  PtAppRemoveTimer(told);
}

// The key button arms the capture, and the next key is the link's, Enter included, typed where
// the keyboard is (a box too): the box takes no text of it, and the next key typed is text. Enter
// on the key button with no capture armed is the dialog's Enter: Apply, the key captured
// standing. Enter was refused as a key; on the key button it armed the capture again, the next
// key typed into a box taken as the link's.
TEST_F(DbSelect, EnterConfirmsTheKeyAndIsNotTakenForIt) {
  const unsigned told = PtAppAddTimer(20, 20, PtTestCloseBoxes, nullptr);
  // The key button, F5, then Enter there.
  PtWidget_t* w = OpenDBSelect(GT_Rect);
  ASSERT_NE(w, nullptr);
  PtWidget_t* button = ApGetWidgetPtr(w, "KeySel");
  PtTestClick(button);
  PtTestKey(button, Pk_F5, 0);
  EXPECT_EQ(+GstDynRec.h.key, +Pk_F5);
  EXPECT_STREQ(PtTestText(ApGetWidgetPtr(w, "KeyCode")), "F5");
  PtTestKey(button, Pk_Return, 0);
  EXPECT_FALSE(PtWidgetIsAlive(w));
  EXPECT_EQ(+GstPS.dialog_result, 1);
  EXPECT_EQ(+GstDynRec.h.key, +Pk_F5);
  if (PtWidgetIsAlive(w)) DBSelCancel();
  // The key button, then Enter in a box.
  GstDynRec = DynRec{};
  w = OpenDBSelect(GT_Rect);
  ASSERT_NE(w, nullptr);
  PtWidget_t* record = ApGetWidgetPtr(w, "SelRecord");
  PtTestClick(ApGetWidgetPtr(w, "KeySel"));
  PtTestKey(record, Pk_Return, 0);
  EXPECT_EQ(+GstDynRec.h.key, +Pk_Return);
  EXPECT_STREQ(PtTestText(ApGetWidgetPtr(w, "KeyCode")), "Ret");
  PtTestType(record, "6");
  ASSERT_TRUE(PtWidgetIsAlive(w));
  EXPECT_EQ(+GstDynRec.h.key, +Pk_Return);
  EXPECT_STREQ(PtTestText(record), "6");
  DBSelCancel();
  PtAppRemoveTimer(told);
}

// The key button pressed and the dialog left without a key (Cancel, Apply, its frame closed):
// the next link dialog takes the names typed as text, not the first key as its shortcut.
TEST_F(DbSelect, AKeyCaptureLeftUnusedEndsWithTheDialog) {
  const unsigned told = PtAppAddTimer(20, 20, PtTestCloseBoxes, nullptr);
  const std::pair<const char*, std::function<void(PtWidget_t*)>> exits[] = {
      {"Cancel", [](PtWidget_t* w) { PtTestClick(ApGetWidgetPtr(w, "DBSCancel")); }},
      {"Apply", [](PtWidget_t* w) { PtTestClick(ApGetWidgetPtr(w, "DBSApply")); }},
      {"close", [](PtWidget_t* w) { PtTestWindowClose(w); }},
  };
  for (const auto& [name, leave] : exits) {
    SCOPED_TRACE(name);
    GstDynRec = DynRec{};
    PtWidget_t* w = OpenDBSelect(GT_Rect);
    ASSERT_NE(w, nullptr);
    PtTestClick(ApGetWidgetPtr(w, "KeySel"));
    leave(w);
    ASSERT_FALSE(PtWidgetIsAlive(w));
    GstDynRec = DynRec{};
    w = OpenDBSelect(GT_Rect);
    ASSERT_NE(w, nullptr);
    PtTestType(ApGetWidgetPtr(w, "SelRecord"), "TEMP_OUT");
    EXPECT_EQ(+GstDynRec.h.key, 0);
    EXPECT_STREQ(PtTestText(ApGetWidgetPtr(w, "KeyCode")), "");
    EXPECT_STREQ(PtTestText(ApGetWidgetPtr(w, "SelRecord")), "TEMP_OUT");
    DBSelCancel();
  }
  PtAppRemoveTimer(told);
}

// The list's stand-in for a server that gave no records is not taken for a record: chosen in the
// list of a type of which the group holds none, the link names no record; a record chosen in the
// list of another type is taken.
TEST_F(DbSelect, TheNoRecordsItemIsNoRecord) {
  PtWidget_t* w = OpenDBSelect(GT_Rect);
  ASSERT_NE(w, nullptr);
  PtWidget_t* records = ApGetWidgetPtr(w, "SelRecord");
  ASSERT_NE(records, nullptr);
  auto Items = [&] {
    PtArg_t arg;
    PtSetArg(&arg, Pt_ARG_ITEMS, 0, 0);
    PtGetResources(records, 1, &arg);
    std::vector<std::string> items;
    for (long i = 0; arg.value != 0 && i < arg.len; ++i) items.push_back(reinterpret_cast<const char* const*>(arg.value)[i]);
    return items;
  };
  DbSelChooseGroup("BOILER");
  DbSelChooseType(4);  // the boiler has no accumulator
  ASSERT_EQ(Items(), std::vector<std::string>{"NO RECORDS"});
  PtTestSelect(records, 1);
  EXPECT_STREQ(Link()->record, "");
  DbSelChooseType(1);
  const std::vector<std::string> numeric = Items();
  const auto at = std::find(numeric.begin(), numeric.end(), "TEMP_IN");
  ASSERT_NE(at, numeric.end());
  PtTestSelect(records, static_cast<int>(at - numeric.begin()) + 1);
  EXPECT_STREQ(Link()->record, "TEMP_IN");
  DBSelCancel();
}

// The texts of the boxes shown while it runs, each closed.
std::vector<std::string> gBoxes;
int CloseBox(void*, unsigned) {
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (message != nullptr && PtTestIsVisible(message)) {
    ApSetName(message, "");
    gBoxes.push_back(PtTestText(message));
    PtTestWindowClose(PtGetWindow(message));
  }
  return Pt_CONTINUE;
}

// A server name typed longer than a link holds and entered is told (30265), and the link keeps its
// server, which its box shows again: cut to its first 12 characters it named another server.
TEST_F(DbSelect, AServerNameTypedTooLongIsRefused) {
  PtWidget_t* w = OpenDBSelect(GT_Rect);
  ASSERT_NE(w, nullptr);
  ASSERT_STREQ(Link()->server, DemoServer::kName);
  gBoxes.clear();
  const unsigned timer = PtAppAddTimer(30, 30, CloseBox, nullptr);
  PtWidget_t* server = ApGetWidgetPtr(w, "SelServer");
  PtTestClick(server);
  PtTestKey(server, 'a', Pk_KM_Ctrl);
  PtTestType(server, "DEMO_STATION1");
  PtTestKey(server, Pk_Return, 0);
  PtAppRemoveTimer(timer);
  EXPECT_STREQ(Link()->server, DemoServer::kName);
  EXPECT_STREQ(PtTestText(server), DemoServer::kName);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("12"), std::string::npos) << gBoxes[0];
  DBSelCancel();
}

// Another server typed after a group and record: the group and the record both go, the boxes
// showing none; the record kept, Apply stored a link of no group naming the old record.
TEST_F(DbSelect, AnotherServerClearsTheGroupAndTheRecord) {
  PtWidget_t* w = OpenDBSelect(GT_Rect);
  ASSERT_NE(w, nullptr);
  TypeInto(w, "SelGroup", "BOILER", true);
  TypeInto(w, "SelRecord", "TEMP_IN", true);
  ASSERT_STREQ(Link()->record, "TEMP_IN");
  gBoxes.clear();
  const unsigned timer = PtAppAddTimer(30, 30, CloseBox, nullptr);  // the server is not found
  TypeInto(w, "SelServer", "OTHER", true);
  PtAppRemoveTimer(timer);
  EXPECT_STREQ(Link()->server, "OTHER");
  EXPECT_STREQ(Link()->group, "");
  EXPECT_STREQ(Link()->record, "");
  EXPECT_STREQ(PtTestText(ApGetWidgetPtr(w, "SelGroup")), "");
  EXPECT_STREQ(PtTestText(ApGetWidgetPtr(w, "SelRecord")), "");
  DBSelCancel();
}

// Closed by its frame, the dialog is cancelled: the drawing is usable again and the working
// list is gone.
TEST_F(DbSelect, ClosedByItsFrameTheDialogLeavesTheDrawingFree) {
  PtWidget_t* frame = ApLinkWindow(nullptr, "DrawFrame", InitDrawFrame, nullptr);
  ASSERT_NE(frame, nullptr);
  GstDynRec = DynRec{};
  PtWidget_t* w = OpenDBSelect(GT_Rect);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(PtGetLong(frame, Pt_ARG_FLAGS) & Pt_BLOCKED);
  DbSelChooseGroup("BOILER");
  DbSelChooseType(1);
  DbSelChooseRecord("TEMP_OUT");
  ASSERT_EQ(DbSelChooseDynType(1), 1);
  ASSERT_EQ(DbSelChooseField(16), 1);
  AddToFieldList();
  PtTestWindowClose(w);
  EXPECT_FALSE(PtWidgetIsAlive(w));
  EXPECT_EQ(+GstPS.dialog_result, -1);
  EXPECT_FALSE(PtGetLong(frame, Pt_ARG_FLAGS) & Pt_BLOCKED);
  EXPECT_EQ(GstFieldList, nullptr);
  EXPECT_EQ(+GstDynRec.fields, nullptr);
  PtDestroyWidget(frame);
  ps::ForgetWindows();
}

}  // namespace

namespace {

// What the engineer types in the search and replace pane (field, UTF-8 text), and the texts of
// the boxes shown once it is applied (each closed).
std::vector<std::pair<std::string, std::string>> gTyped;
std::vector<std::string> gPaneBoxes;
bool gApplied = false;

// The engineer's part in the search and replace pane, once it is up.
int FillSearchPane(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  if (gApplied) {
    PtWidget_t* message = PtTestFind(nullptr, "message");
    if (message != nullptr && PtTestIsVisible(message)) {
      ApSetName(message, "");
      gPaneBoxes.push_back(PtTestText(message));
      PtTestWindowClose(PtGetWindow(message));
    }
    return Pt_CONTINUE;
  }
  PtWidget_t* search = PtTestFind(nullptr, "SrchGroup");
  if (search == nullptr || !PtTestIsVisible(search)) return Pt_CONTINUE;
  PtWidget_t* window = PtGetWindow(search);
  for (const auto& [field, text] : gTyped) {
    PtWidget_t* w = ApGetWidgetPtr(window, field.c_str());
    PtSetResource(w, Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(w, text.c_str());
  }
  gApplied = true;
  PtTestClick(ApGetWidgetPtr(window, "SysApply"));
  return Pt_CONTINUE;
}

// The search and replace pane filled with the texts and applied; the link of the box after it.
DynDbLink* SearchAndReplace(Gob* box, std::vector<std::pair<std::string, std::string>> typed) {
  gTyped = std::move(typed);
  gPaneBoxes.clear();
  gApplied = false;
  const unsigned timer = PtAppAddTimer(30, 30, FillSearchPane, nullptr);
  GroupSearchAndReplace();
  PtAppRemoveTimer(timer);
  return DynDbLinkOf(FindGobInDynRecList(GstPS.links, box->id)->first);
}

// Group names typed in the search and replace pane are matched and stored as the links keep
// them (CP866).
TEST_F(DbSelect, SearchAndReplaceOfCyrillicGroups) {
  Gob* box = AllocGob(GT_Rect);
  box->id = ++GstPS.last_id;
  AddGobToDrawing(box, &GstPS.drawing);
  DynRec r{};
  snprintf(Link()->server, sizeof Link()->server, "%s", DemoServer::kName);
  Link()->record_type = 1;
  snprintf(Link()->group, sizeof Link()->group, "%s", Utf8ToCp866("КОТЁЛ").c_str());
  r = GstDynRec;
  PSAddDynRec(&GstPS.links, box->id, box, DYN_DB_LINK, &r);
  GstDynRec = DynRec{};
  DynDbLink* link = SearchAndReplace(box, {{"SrchGroup", "КОТЁЛ"}, {"ReplGroup", "ПЕЧЬ"}});
  EXPECT_EQ(std::string(link->group), Utf8ToCp866("ПЕЧЬ"));
  EXPECT_TRUE(gPaneBoxes.empty());
}

// A replacement longer than a link holds is told and the links are left as they were: cut, the
// server or group typed became another one (here "ПЕЧЬ" followed by 76 letters "Ь" and "X", cut,
// is the group "ПЕЧЬЬЬ...Ь").
TEST_F(DbSelect, SearchAndReplaceRefusesANameTooLong) {
  Gob* box = AllocGob(GT_Rect);
  box->id = ++GstPS.last_id;
  AddGobToDrawing(box, &GstPS.drawing);
  snprintf(Link()->server, sizeof Link()->server, "%s", DemoServer::kName);
  Link()->record_type = 1;
  snprintf(Link()->group, sizeof Link()->group, "%s", Utf8ToCp866("КОТЁЛ").c_str());
  DynRec r = GstDynRec;
  PSAddDynRec(&GstPS.links, box->id, box, DYN_DB_LINK, &r);
  GstDynRec = DynRec{};
  std::string group = "ПЕЧЬ";
  for (int i = 0; i < 76; ++i) group += "Ь";
  const struct {
    const char* field;
    std::string text;
    const char* limit;
  } cases[] = {{"ReplGroup", group + "X", "80"}, {"ReplServer", "DEMO_STATION1", "12"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    DynDbLink* link = SearchAndReplace(box, {{"SrchGroup", "КОТЁЛ"}, {c.field, c.text}});
    EXPECT_EQ(std::string(link->group), Utf8ToCp866("КОТЁЛ"));
    EXPECT_STREQ(link->server, DemoServer::kName);
    EXPECT_EQ(gPaneBoxes.size(), 1u);
    if (!gPaneBoxes.empty())
      EXPECT_NE(gPaneBoxes[0].find(c.limit), std::string::npos) << gPaneBoxes[0];
  }
}

}  // namespace

namespace {

// The field list taking the focus drops the pair chosen but not added; an entry chosen in the
// list keeps its pane when the focus goes on to that pane.
TEST_F(DbSelect, FieldListFocus) {
  DynToGobEntry** tail = &GstGobToDynList;
  while (*tail != nullptr) tail = &(*tail)->next;
  DynToGobEntry row;
  ASSERT_TRUE(ParseDynToGobLine("100,216,BCDILUiu,Fill,FFFF", &row));
  *tail = new DynToGobEntry(row);
  PtWidget_t* w = OpenDBSelect(GT_Rect);
  ASSERT_NE(w, nullptr);
  DbSelChooseGroup("BOILER");
  DbSelChooseType(1);
  DbSelChooseRecord("TEMP_OUT");
  ASSERT_EQ(DbSelChooseDynType(100), 1);
  ASSERT_EQ(DbSelChooseField(1), 1);
  AddToFieldList();
  ASSERT_EQ(DbSelChooseDynType(100), 1);
  ASSERT_EQ(DbSelChooseField(2), 1);
  ASSERT_EQ(GbAddingFields, 3);
  ASSERT_NE(ps::PaneWidget("RangeValue"), nullptr);
  PtWidget_t* list = ApGetWidgetPtr(w, "FieldList");
  PtTestSelect(list, 1);
  EXPECT_EQ(GbAddingFields, 4);  // the pair not added is gone
  EXPECT_EQ(p_GstField, GstFieldList);
  ASSERT_NE(ps::PaneWidget("RangeValue"), nullptr);
  PtTestClick(ps::PaneWidget("RangeValue"));
  EXPECT_EQ(p_GstField, GstFieldList);  // the entry's pane stays for editing
  EXPECT_NE(ps::PaneWidget("RangeValue"), nullptr);
  DBSelCancel();
}

}  // namespace

namespace {

// The link tree names a database link's record type as the server does (a standard type in the
// user's language) and lists its field entries by dynamic and field.
TEST_F(DbSelect, LinkTreeTexts) {
  DynRec r{};
  auto* link = reinterpret_cast<DynDbLink*>(r.data);
  snprintf(link->server, sizeof link->server, "%s", DemoServer::kName);
  snprintf(link->group, sizeof link->group, "BOILER");
  snprintf(link->record, sizeof link->record, "TEMP_OUT");
  link->record_type = 1;
  DynField* f = AllocDynField();
  f->e.dyn_type = 1, f->e.field = 16;
  AddDynField(&r, f);
  ASSERT_FALSE(ps::Msg(30161).empty());
  EXPECT_EQ(DynTreeText(&r), "DEMO -> BOILER -> " + Utf8ToCp866(ps::Msg(30161).c_str()) + " -> TEMP_OUT");
  EXPECT_EQ(DynTreeFieldTexts(&r), std::vector<std::string>{Utf8ToCp866("Fill -> Цвет")});
  FreeFieldList(r.fields);
}

// Names typed into the server, group and record boxes are the link's: Enter takes a box's text
// and leaves the dialog open (it pressed Apply, which kept the names the boxes had replaced), a
// record typed by name brings its type (without it no field could be chosen), another type
// clears a record of the old one, and what stands typed when Apply is clicked is applied.
TEST_F(DbSelect, TypedNamesAreTheLinks) {
  PtWidget_t* w = OpenDBSelect(GT_Rect);
  ASSERT_NE(w, nullptr);
  auto type = [&](const char* box, const char* text, bool enter) {
    PtWidget_t* field = ApGetWidgetPtr(w, box);
    PtTestClick(field);
    PtTestKey(field, 'a', Pk_KM_Ctrl);
    PtTestType(field, text);
    if (enter) PtTestKey(field, Pk_Return, 0);
  };
  // No type yet: the record list says what to do.
  PtArg_t arg;
  PtSetArg(&arg, Pt_ARG_ITEMS, 0, 0);
  PtGetResources(ApGetWidgetPtr(w, "SelRecord"), 1, &arg);
  EXPECT_GE(arg.len, 1);
  if (arg.len >= 1)
    EXPECT_NE(std::string(reinterpret_cast<const char**>(arg.value)[0]).find("тип записи"), std::string::npos);

  type("SelGroup", "BOILER", true);
  EXPECT_TRUE(PtWidgetIsAlive(w));
  EXPECT_EQ(+GstPS.dialog_result, 0);
  EXPECT_STREQ(Link()->group, "BOILER");
  type("SelRecord", "TEMP_OUT", true);
  EXPECT_TRUE(PtWidgetIsAlive(w));
  EXPECT_STREQ(Link()->record, "TEMP_OUT");
  EXPECT_EQ(Link()->record_type, 1);
  EXPECT_STRNE(PtTestText(ApGetWidgetPtr(w, "SelType")), "");
  ASSERT_EQ(DbSelChooseDynType(1), 1);
  EXPECT_EQ(DbSelChooseField(16), 1);  // the record's fields are there to choose
  AddToFieldList();
  // Another type: the numeric record is none of it (the entry of its field goes, told).
  const unsigned told = PtAppAddTimer(20, 20, PtTestCloseBoxes, nullptr);
  DbSelChooseType(2);
  PtAppRemoveTimer(told);
  EXPECT_STREQ(Link()->record, "");
  EXPECT_STREQ(PtTestText(ApGetWidgetPtr(w, "SelRecord")), "");
  // Typed, not entered, then Apply: the names shown are the link's.
  type("SelRecord", "TEMP_IN", false);
  PtTestClick(ApGetWidgetPtr(w, "DBSApply"));
  EXPECT_EQ(+GstPS.dialog_result, 1);
  EXPECT_STREQ(Link()->group, "BOILER");
  EXPECT_STREQ(Link()->record, "TEMP_IN");
  EXPECT_EQ(Link()->record_type, 1);
}

}  // namespace

namespace {

// What the engineer picks in the menus that come up (a record type, a dynamic, a field, the
// File menu's entries and its mimics), by the item's text, in order; and the boxes shown.
std::deque<std::string> gPicks;
std::vector<std::string> gMenus;  // the items of each menu answered, for a failure message
std::vector<std::string> gTold;
std::vector<PtWidget_t*> gRoots;  // the windows whose menus are answered

int Operate(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  if (PtWidget_t* message = PtTestFind(nullptr, "message"); message != nullptr && PtTestIsVisible(message)) {
    ApSetName(message, "");
    gTold.push_back(PtTestText(message));
    PtTestWindowClose(PtGetWindow(message));
    return Pt_CONTINUE;
  }
  for (PtWidget_t* top : gRoots)
    for (PtWidget_t* w = PtWidgetFamily(top, nullptr); w != nullptr; w = PtWidgetFamily(top, w)) {
      if (PtWidgetClass(w) != PtMenu || !PtMenuIsUp(w)) continue;
      const std::string want = gPicks.empty() ? "" : gPicks.front();
      if (!gPicks.empty()) gPicks.pop_front();
      std::string items;
      for (PtWidget_t* i = PtWidgetFamily(w, nullptr); i != nullptr; i = PtWidgetFamily(w, i))
        if (PtWidgetClass(i) == PtLabel) {
          std::string text = PtGetString(i, Pt_ARG_TEXT_STRING) ? PtGetString(i, Pt_ARG_TEXT_STRING) : "";
          text.erase(0, text.find_first_not_of(' '));
          text.erase(text.find_last_not_of(' ') + 1);
          items += "«" + text + "» ";
          if (!want.empty() && text == want) {
            gMenus.push_back(items);
            PtTestClick(i);
            return Pt_CONTINUE;
          }
        }
      gMenus.push_back("not found «" + want + "» in " + items);
      PtTestKey(w, Pk_Escape, 0);
      return Pt_CONTINUE;
    }
  return Pt_CONTINUE;
}

// The position (1-based) of a list's or combo box's item, 0 when it has none such.
int ItemPos(PtWidget_t* w, const char* text) {
  PtArg_t arg;
  PtSetArg(&arg, Pt_ARG_ITEMS, 0, 0);
  PtGetResources(w, 1, &arg);
  const auto* const* items = reinterpret_cast<const char* const*>(arg.value);
  for (long i = 0; items != nullptr && i < arg.len; ++i)
    if (std::strcmp(items[i], text) == 0) return static_cast<int>(i + 1);
  return 0;
}

class LinkAsTyped : public DbSelect {
 protected:
  void SetUp() override {
    DbSelect::SetUp();
    if (IsSkipped()) return;
    GszAppName = "PanelSmith";
    // The menus are read from the installation's Dial directory beside the program's.
    mkdir((run_dir_ / "bin").c_str(), 0755);
    ASSERT_EQ(symlink((std::string(DOVREL_SOURCE_DIR) + "/demo/install/Dial").c_str(), (run_dir_ / "Dial").c_str()), 0);
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir((run_dir_ / "bin").c_str()), 0);
    NewMimic();
    frame_ = ApLinkWindow(nullptr, "DrawFrame", InitDrawFrame, nullptr);
    tools_ = ApLinkWindow(nullptr, "Tools", InitTools, nullptr);
    ASSERT_NE(frame_, nullptr);
    ASSERT_NE(tools_, nullptr);
    gPicks.clear();
    gMenus.clear();
    gTold.clear();
    gRoots = {tools_, frame_};
    timer_ = PtAppAddTimer(5, 5, Operate, nullptr);
  }
  void TearDown() override {
    if (timer_ != 0) PtAppRemoveTimer(timer_);
    if (cwd_[0] != '\0') EXPECT_EQ(chdir(cwd_), 0);
    DbSelect::TearDown();
    if (tools_ != nullptr) PtDestroyWidget(tools_);
    if (frame_ != nullptr && PtWidgetIsAlive(frame_)) PtDestroyWidget(frame_);
    ps::ForgetWindows();
  }
  Gob* AddBox(short x) {
    Gob* box = AllocGob(GT_Rect);
    GobBox(box)->x1 = x, GobBox(box)->y1 = 10, GobBox(box)->x2 = static_cast<short>(x + 50), GobBox(box)->y2 = 40;
    box->id = ++GstPS.last_id;
    SetGobExtent(box);
    AddGobToDrawing(box, &GstPS.drawing);
    GstPS.modified = 1;
    return box;
  }
  // A File menu entry chosen, then the items of the menus it brings up.
  void File(std::deque<std::string> picks) {
    gRoots = {tools_, frame_};
    gPicks = std::move(picks);
    PtTestClick(PtTestFind(tools_, "MFile"));
    EXPECT_TRUE(gPicks.empty()) << PtTestJoin(gMenus);
  }
  // Text typed into a box, left with Tab (or Enter).
  static void Type(PtWidget_t* w, const std::string& text, bool enter) {
    PtTestClick(w);
    PtTestKey(w, 'a', Pk_KM_Ctrl);
    PtTestType(w, text.c_str());
    PtTestKey(w, enter ? Pk_Return : Pk_Tab, 0);
  }
  // A button of the dialog that brings up a menu, and the item picked in it.
  static void Pick(PtWidget_t* button, const std::string& item) {
    gPicks = {item};
    PtTestClick(button);
    EXPECT_TRUE(gPicks.empty()) << ApName(button) << ": " << PtTestJoin(gMenus);
    gPicks.clear();
  }
  ts::TempDir run_dir_;
  char cwd_[4096] = {};
  PtWidget_t* frame_ = nullptr;
  PtWidget_t* tools_ = nullptr;
  unsigned timer_ = 0;
};

// A link made in the dialog as the engineer makes it: the group typed and left with Tab, the
// record type picked from its menu, the record typed and left with Tab or chosen from the list,
// a dynamic and a field picked, the entry added, a shortcut key pressed and Apply clicked. The
// mimic saved from the File menu and opened again, the dialog shows the link as made, the viewer
// reads the object bound to that record, and a save unchanged leaves the files as they were.
TEST_F(LinkAsTyped, ALinkMadeInTheDialogIsSavedAndOpensAgainTheSame) {
  // The link's switches and the bits of its flags they set.
  static const struct {
    const char* name;
    uint16_t bit;
  } kSwitches[] = {{"SelConf", 0x0400}, {"NoCtrlDisable", 0x0800}, {"SelCtrl", 0x1000},
                   {"Invert", 0x2000},  {"UseDefSrvr", 0x4000},    {"HasBalloon", 0x8000}};
  constexpr uint16_t kSwitchBits = 0x0080 | 0x0400 | 0x0800 | 0x1000 | 0x2000 | 0x4000 | 0x8000;
  const std::string numeric = ps::Msg(30161);
  struct Case {
    const char* what;
    bool typed;  // the record typed (else chosen from the list)
    bool enter;  // boxes left with Enter (else Tab)
    const char* record;
  } cases[] = {{"typed, Tab", true, false, "TEMP_OUT"},
               {"typed, Enter", true, true, "PRESSURE"},
               {"chosen", false, false, "TEMP_IN"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File({"Новая"});
    Gob* box = AddBox(10);
    const auto id = box->id;
    snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Linked");
    snprintf(GstPS.mimic.title, sizeof GstPS.mimic.title, "Linked");
    GstDynRec = DynRec{};
    PtWidget_t* w = OpenDBSelect(GT_Rect);
    ASSERT_NE(w, nullptr);
    gRoots = {tools_, frame_, w};
    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(w)), "");
    Type(ApGetWidgetPtr(w, "SelServer"), DemoServer::kName, c.enter);
    Type(ApGetWidgetPtr(w, "SelGroup"), "BOILER", c.enter);
    EXPECT_TRUE(PtWidgetIsAlive(w));
    if (c.typed) {
      Type(ApGetWidgetPtr(w, "SelRecord"), c.record, c.enter);
      // The type the record is of is shown: its fields can be chosen.
      EXPECT_EQ(std::string(PtTestText(ApGetWidgetPtr(w, "SelType"))), numeric);
    } else {
      // A record of one type chosen, then another type: the record shown goes with it.
      PtWidget_t* records = ApGetWidgetPtr(w, "SelRecord");
      for (const std::string& type : {numeric, ps::Msg(30162), numeric}) {
        Pick(ApGetWidgetPtr(w, "SelType"), type);
        EXPECT_STREQ(PtTestText(records), "") << type;
        EXPECT_STREQ(Link()->record, "") << type;
        const int pos = ItemPos(records, type == numeric ? c.record : "BURNER");
        ASSERT_GT(pos, 0) << type;
        PtTestSelect(records, pos);
      }
    }
    Pick(ApGetWidgetPtr(w, "TypeSelect"), "Fill");
    Pick(ApGetWidgetPtr(w, "FldType"), "Цвет");
    PtTestClick(ApGetWidgetPtr(w, "FieldAdd"));
    PtTestClick(ApGetWidgetPtr(w, "KeySel"));
    PtTestKey(ApGetWidgetPtr(w, "KeyCode"), 'q', 0);
    PtWidget_t* control = ApGetWidgetPtr(w, "SelCont");
    PtTestClickAt(control, 8, 8, Ph_BUTTON_SELECT, 1);  // on its indicator
    EXPECT_TRUE(PtTestIsSet(control));
    // The link's own switches: every one set in the first case, none in the second, every other
    // one in the third. (Indirect addressing is offered for records of the indirect type alone,
    // of which the demo plant has none: its switch stays ghosted here.)
    const size_t at = &c - cases;
    uint16_t switched = 0x0080;
    for (size_t i = 0; i < sizeof kSwitches / sizeof kSwitches[0]; ++i)
      if (at == 0 || (at == 2 && i % 2 == 0)) {
        PtTestClickAt(ApGetWidgetPtr(w, kSwitches[i].name), 8, 8, Ph_BUTTON_SELECT, 1);
        EXPECT_TRUE(PtTestIsSet(ApGetWidgetPtr(w, kSwitches[i].name))) << kSwitches[i].name;
        switched |= kSwitches[i].bit;
      }
    EXPECT_FALSE(PtTestIsSet(ApGetWidgetPtr(w, "UseIndAdr")));
    const std::string shown[] = {PtTestText(ApGetWidgetPtr(w, "SelServer")), PtTestText(ApGetWidgetPtr(w, "SelGroup")),
                                 PtTestText(ApGetWidgetPtr(w, "SelType")), PtTestText(ApGetWidgetPtr(w, "SelRecord")),
                                 PtTestText(ApGetWidgetPtr(w, "KeyCode"))};
    EXPECT_EQ(shown[3], c.record);
    EXPECT_EQ(shown[4], "Q");
    PtTestClick(ApGetWidgetPtr(w, "DBSApply"));
    ASSERT_EQ(+GstPS.dialog_result, 1);
    EXPECT_STREQ(Link()->group, "BOILER");
    EXPECT_STREQ(Link()->record, c.record);
    EXPECT_EQ(Link()->record_type, 1);
    EXPECT_EQ(+GstDynRec.h.key, 'q');
    EXPECT_EQ(GstDynRec.h.flags & kSwitchBits, switched);
    ASSERT_NE(+GstDynRec.fields, nullptr);
    EXPECT_EQ(+GstDynRec.fields->e.field, 16);
    PSAddDynRec(&GstPS.links, box->id, box, DYN_DB_LINK, &GstDynRec);
    GstDynRec.fields = nullptr;

    File({"Сохранить"});
    EXPECT_TRUE(gTold.empty()) << PtTestJoin(gTold);
    ASSERT_EQ(+GstPS.modified, 0);
    const std::string pictures = tree_.path() + "/conf/Pictures/";
    const std::string dvp = pictures + "Linked.dvp", dyn = pictures + "Linked.dyn";
    const std::string saved = PtTestFileBytes(dvp.c_str()) + PtTestFileBytes(dyn.c_str());
    // As the viewer reads it: the object bound to the record made.
    {
      MimicDrawing drawing{};
      ASSERT_EQ(LoadDrawing(&drawing, pictures.c_str(), "Linked", nullptr), 1);
      DynLinkNode* read = nullptr;
      LoadDynRecs(&read, "Linked", &drawing);
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(read->uGobId, id);
      DynDbLink* link = DynDbLinkOf(read->first);
      ASSERT_NE(link, nullptr);
      EXPECT_STREQ(link->group, "BOILER");
      EXPECT_STREQ(link->record, c.record);
      EXPECT_EQ(+read->first->h.key, 'q');
      EXPECT_EQ(read->first->h.flags & kSwitchBits, switched);
      ASSERT_NE(+read->first->fields, nullptr);
      EXPECT_EQ(+read->first->fields->e.field, 16);
      FreeDynamix(&read);
      while (Gob* gob = drawing.head) {
        drawing.head = gob->next;
        FreeGob(gob);
      }
    }

    File({"Новая"});
    File({"Открыть", "Linked"});
    ASSERT_STREQ(GstPS.mimic.name, "Linked");
    DynLinkNode* node = FindGobInDynRecList(GstPS.links, id);
    ASSERT_NE(node, nullptr);
    GstDynRec = *node->first;
    GstDynRec.fields = CopyFieldList(node->first->fields);
    w = OpenDBSelect(GT_Rect);
    ASSERT_NE(w, nullptr);
    gRoots = {tools_, frame_, w};
    const char* names[] = {"SelServer", "SelGroup", "SelType", "SelRecord", "KeyCode"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(PtTestText(ApGetWidgetPtr(w, names[i])), shown[i]) << names[i];
    EXPECT_TRUE(PtTestIsSet(ApGetWidgetPtr(w, "SelCont")));
    for (const auto& sw : kSwitches)
      EXPECT_EQ(PtTestIsSet(ApGetWidgetPtr(w, sw.name)) != 0, (switched & sw.bit) != 0) << sw.name;
    EXPECT_EQ(ItemPos(ApGetWidgetPtr(w, "FieldList"), "Fill\tЦвет"), 1);
    PtTestClick(ApGetWidgetPtr(w, "DBSCancel"));
    FreeFieldList(GstDynRec.fields);
    GstDynRec = DynRec{};
    // Opened, the field entries take the flag masks the server gives their fields now (the
    // dialog leaves a new entry's at 0): saved once so, a mimic opened and saved unchanged
    // keeps its bytes.
    File({"Сохранить"});
    const std::string once = PtTestFileBytes(dvp.c_str()) + PtTestFileBytes(dyn.c_str());
    EXPECT_EQ(once.size(), saved.size());
    File({"Новая"});
    File({"Открыть", "Linked"});
    File({"Сохранить"});
    EXPECT_EQ(PtTestBytesDifference(once, PtTestFileBytes(dvp.c_str()) + PtTestFileBytes(dyn.c_str())), "");
  }
}

}  // namespace

namespace {

// The demo plant with indirect-address records: in BOILER, IND_N pointing at the numeric
// TEMP_OUT, IND_L at the logical BURNER, IND_M at METER (a meter record, whose fields lie where
// the numeric's do under other names) and IND_X at a record no group holds; in PUMPS, IND_P
// pointing at the numeric FLOW.
class IndirectLinks : public LinkAsTyped {
 protected:
  void SetUp() override {
    server_.extra_types = "Indirect,7,436,6\nMeter,8,480,6\n";
    // The meter's fields, laid where the server reads the plant's field files.
    for (const char* dir : {"/mvr", "/mvr/default"}) mkdir((tree_.path() + dir).c_str(), 0777);
    ASSERT_TRUE(ts::WriteFile(tree_.path() + "/mvr/default/Meter.rfd",
                              "1,D,12,8,Reading,23\n16,U,24,4,Lamp,23\n"));
    LinkAsTyped::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // A number shown from a field of any kind but a text.
    DynToGobEntry** tail = &GstGobToDynList;
    while (*tail != nullptr) tail = &(*tail)->next;
    DynToGobEntry row;
    ASSERT_TRUE(ParseDynToGobLine("15,216,BCDFILTUiu,Number,FFFF", &row));
    *tail = new DynToGobEntry(row);
    ZarnQuery(2, nullptr, "BOILER", 8, nullptr, nullptr, nullptr, 0, 0, nullptr);
    std::vector<uint8_t> meter(480, 0);
    uint16_t at = 0;
    ASSERT_EQ(ZarnQuery(8, nullptr, "BOILER", 8, "METER", &at, nullptr, int(meter.size()), 0, meter.data()), 1);
    const struct {
      const char* group;
      const char* name;
      const char* target;
      int16_t type;
    } kRecords[] = {{"BOILER", "IND_N", "TEMP_OUT", 1}, {"BOILER", "IND_L", "BURNER", 2},
                    {"BOILER", "IND_M", "METER", 8},    {"BOILER", "IND_X", "GONE", 1},
                    {"PUMPS", "IND_P", "FLOW", 1}};
    for (const auto& r : kRecords) {
      ZarnQuery(2, nullptr, r.group, 7, nullptr, nullptr, nullptr, 0, 0, nullptr);
      std::vector<uint8_t> image(436, 0);
      uint16_t index = 0;
      ASSERT_EQ(ZarnQuery(8, nullptr, r.group, 7, r.name, &index, nullptr, int(image.size()), 0, image.data()), 1);
      RecordAddress a{};
      snprintf(a.server, sizeof a.server, "%s", DemoServer::kName);
      snprintf(a.group, sizeof a.group, "%s", r.group);
      snprintf(a.record, sizeof a.record, "%s", r.target);
      a.recordType = r.type;
      ASSERT_EQ(WriteIndirectAddressInfo(nullptr, index, &a), 1);
    }
  }
  // The items of a list, one a line.
  static std::string Items(PtWidget_t* w) {
    PtArg_t arg;
    PtSetArg(&arg, Pt_ARG_ITEMS, 0, 0);
    PtGetResources(w, 1, &arg);
    const auto* const* items = reinterpret_cast<const char* const*>(arg.value);
    std::vector<std::string> lines;
    for (long i = 0; items != nullptr && i < arg.len; ++i) lines.push_back(items[i]);
    return PtTestJoin(lines);
  }
  // The positions a list shows selected, one a line.
  static std::string Selected(PtWidget_t* w) {
    intptr_t n = 0;
    const auto* at = static_cast<const unsigned short*>(PtGetData(w, Pt_ARG_SELECTION_INDEXES, &n));
    std::vector<std::string> lines;
    for (intptr_t i = 0; at != nullptr && i < n; ++i) lines.push_back(std::to_string(at[i]));
    return PtTestJoin(lines);
  }
  PtWidget_t* W(const char* name) { return ApGetWidgetPtr(w_, name); }
  // A record of the list picked as the engineer picks it.
  void PickRecord(const char* name) {
    PtWidget_t* records = W("SelRecord");
    ASSERT_GT(ItemPos(records, name), 0) << name << ": " << Items(records);
    PtTestSelect(records, ItemPos(records, name));
  }
  // A dynamic and a field of the record shown picked for a new entry.
  void ChooseEntry(const char* field) {
    Pick(W("TypeSelect"), "Number");
    Pick(W("FldType"), field);
  }
  // The dialog on a new link to BOILER.IND_N read through its target, with entries for the
  // target's Colour and Value.
  void OpenOnIndN() {
    gTold.clear();
    w_ = OpenDBSelect(GT_Rect);
    ASSERT_NE(w_, nullptr);
    gRoots = {tools_, frame_, w_};
    Type(W("SelGroup"), "BOILER", false);
    Pick(W("SelType"), "Indirect");
    ASSERT_NO_FATAL_FAILURE(PickRecord("IND_N"));
    PtTestClickAt(W("UseIndAdr"), 8, 8, Ph_BUTTON_SELECT, 1);
    ASSERT_TRUE(PtTestIsSet(W("UseIndAdr")));
    ASSERT_EQ(+Link()->indirect_type, 1);
    for (const char* field : {"Цвет", "Значение"}) {
      ChooseEntry(field);
      PtTestClick(W("FieldAdd"));
    }
    ASSERT_EQ(Items(W("FieldList")), kIndN) << PtTestJoin(gMenus);
    ASSERT_TRUE(gTold.empty()) << PtTestJoin(gTold);
  }
  // The link's entries once applied: field, kind and place.
  static std::string Stored() {
    std::vector<std::string> stored;
    for (const DynField* f = GstDynRec.fields; f != nullptr; f = f->next)
      stored.push_back(std::to_string(f->e.field) + " " + static_cast<char>(f->e.kind) + " at " +
                       std::to_string(f->e.offset));
    return PtTestJoin(stored);
  }
  static constexpr const char* kIndN = "Number\tЗначение\nNumber\tЦвет\n";
  PtWidget_t* w_ = nullptr;
};

// The kind of dynamic chosen for a new entry through another record: kept while the record's
// type has fields for it (a number through the meter's reading), dropped and told when it has
// none (a balloon text, which reads a text, through the meter, which has none); the field menu
// came up empty without a word.
TEST_F(IndirectLinks, AKindOfDynamicTheRecordHasNoFieldsForIsDroppedInWords) {
  DynToGobEntry** tail = &GstGobToDynList;
  while (*tail != nullptr) tail = &(*tail)->next;
  DynToGobEntry row;
  ASSERT_TRUE(ParseDynToGobLine("85,216,S,Tip,FFFF", &row));
  *tail = new DynToGobEntry(row);
  ASSERT_NO_FATAL_FAILURE(OpenOnIndN());
  const struct {
    const char* kind;
    const char* from;
    bool kept;
  } kCases[] = {{"Number", "IND_N", true}, {"Tip", "IND_L", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.kind);
    ASSERT_NO_FATAL_FAILURE(PickRecord(c.from));
    Pick(W("TypeSelect"), c.kind);
    ASSERT_STREQ(PtTestText(W("ShowDynType")), c.kind);
    gTold.clear();
    ASSERT_NO_FATAL_FAILURE(PickRecord("IND_M"));
    EXPECT_EQ(+Link()->indirect_type, 8);
    if (c.kept) {
      EXPECT_STREQ(PtTestText(W("ShowDynType")), c.kind);
      EXPECT_EQ(GbAddingFields & 1, 1);
      for (const std::string& told : gTold) EXPECT_EQ(told.find(c.kind), std::string::npos) << told;
    } else {
      EXPECT_STREQ(PtTestText(W("ShowDynType")), " ");
      EXPECT_EQ(GbAddingFields & 1, 0);
      ASSERT_FALSE(gTold.empty());
      for (const std::string word : {"IND_M", c.kind})
        EXPECT_NE(gTold.back().find(word), std::string::npos) << word << ": " << gTold.back();
    }
  }
  PtTestClick(W("DBSCancel"));
}

// Entries made for the fields of the record an indirect-address record points at, then another
// indirect-address record chosen that points at a record of another type: the entry whose field
// that type has not (the numeric Value: the logical record's field of that number is its State,
// one byte where the value is eight) goes, told; the field both have (Colour) stays, and the list
// shows what Apply stores. The list kept the numeric record's entries, and Apply bound the
// logical record to the numeric field's kind and size.
TEST_F(IndirectLinks, AnotherRecordOfAnotherTypeKeepsOnlyEntriesOfItsFields) {
  ASSERT_NO_FATAL_FAILURE(OpenOnIndN());
  PtWidget_t* list = W("FieldList");
  ASSERT_NO_FATAL_FAILURE(PickRecord("IND_L"));
  EXPECT_STREQ(Link()->record, "IND_L");
  EXPECT_EQ(+Link()->indirect_type, 2);
  EXPECT_EQ(Items(list), "Number\tЦвет\n");
  ASSERT_EQ(gTold.size(), 1u) << PtTestJoin(gTold);
  EXPECT_NE(gTold[0].find("удалены из списка связи"), std::string::npos) << gTold[0];
  // The logical record's fields are offered: its own field of that number, not the numeric's.
  ChooseEntry("Состояние");
  PtTestClick(W("FieldAdd"));
  EXPECT_EQ(Items(list), "Number\tСостояние\nNumber\tЦвет\n");
  PtTestClick(W("DBSApply"));
  ASSERT_EQ(+GstPS.dialog_result, 1);
  EXPECT_EQ(Stored(), "1 B at 12\n16 U at 24\n");
  EXPECT_EQ(Link()->field_count, 2);
}

// A link moved to another indirect-address record pointing at a record of the same type, as the
// engineer moves it: the record shown goes while no record is chosen (another group typed that
// holds no record of its name, another server typed) or the record chosen points at one that
// cannot be read, which is told as it is chosen: the type beside the switch stays blank. Nothing
// then says what fields the link reads: the entries stay as they are, and the next record read
// through the switch keeps them. They went, each with its parameters, told that the record has
// no such fields: they were judged against the indirect-address record's own type. Apply refuses
// the link so, told, the dialog staying as it is: it stored the switch off and the record type of
// the indirect-address record with the entries made for its target's, and the viewer bound them
// to the indirect-address record itself, reading (and for a control writing) its bytes at the
// target's places.
TEST_F(IndirectLinks, EntriesStayWhileNoRecordIsResolved) {
  const struct {
    const char* what;
    std::function<void()> away;  // what leaves the link with no record resolved
    const char* record;          // the record shown then
    const char* told;            // what is told of it (nothing of the entries)
    std::function<void()> back;  // a record read through the switch again
    const char* group;
  } kCases[] = {
      {"another group typed", [this] { Type(W("SelGroup"), "PUMPS", false); }, "", nullptr,
       [this] { PickRecord("IND_P"); }, "PUMPS"},
      {"another server typed", [this] { Type(W("SelServer"), "OTHER", false); }, "", nullptr,
       [this] {
         Type(W("SelServer"), DemoServer::kName, false);
         Type(W("SelGroup"), "BOILER", false);
         PickRecord("IND_N");
       },
       "BOILER"},
      {"a target that cannot be read", [this] { PickRecord("IND_X"); }, "IND_X", "не прочитана",
       [this] { PickRecord("IND_N"); }, "BOILER"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(OpenOnIndN());
    ASSERT_NO_FATAL_FAILURE(c.away());
    EXPECT_STREQ(Link()->record, c.record);
    EXPECT_EQ(+Link()->indirect_type, 0);
    EXPECT_STREQ(PtTestText(W("IndType")), "");
    // The engineer's switch stays: the next record chosen is read through it.
    EXPECT_TRUE(PtTestIsSet(W("UseIndAdr")));
    EXPECT_EQ(Items(W("FieldList")), kIndN);
    // (Another server's groups that cannot be had are told: nothing is told of the entries.)
    for (const std::string& told : gTold)
      EXPECT_EQ(told.find("списка связи"), std::string::npos) << told;
    if (c.told != nullptr) {
      ASSERT_EQ(gTold.size(), 1u) << PtTestJoin(gTold);
      for (const std::string word : {c.record, c.told})
        EXPECT_NE(gTold[0].find(word), std::string::npos) << word << ": " << gTold[0];
    }
    gTold.clear();
    PtTestClick(W("DBSApply"));
    EXPECT_TRUE(PtWidgetIsAlive(w_));
    EXPECT_EQ(+GstPS.dialog_result, 0);
    EXPECT_EQ(+GstDynRec.fields, nullptr);
    ASSERT_EQ(gTold.size(), 1u) << PtTestJoin(gTold);
    EXPECT_NE(gTold[0].find("не применена"), std::string::npos) << gTold[0];
    EXPECT_STREQ(Link()->record, c.record);
    EXPECT_TRUE(PtTestIsSet(W("UseIndAdr")));
    EXPECT_EQ(Items(W("FieldList")), kIndN);
    gTold.clear();
    ASSERT_NO_FATAL_FAILURE(c.back());
    EXPECT_STREQ(Link()->group, c.group);
    EXPECT_EQ(+Link()->indirect_type, 1);
    EXPECT_EQ(Items(W("FieldList")), kIndN);
    EXPECT_TRUE(gTold.empty()) << PtTestJoin(gTold);
    PtTestClick(W("DBSApply"));
    ASSERT_EQ(+GstPS.dialog_result, 1);
    EXPECT_EQ(Stored(), "1 D at 12\n16 U at 24\n");
    FreeFieldList(GstDynRec.fields);
    GstDynRec = DynRec{};
  }
}

// The server stops answering, then the link is read another way (the switch turned off): no
// answer is no word on the fields. The entries and the field chosen stay as they are, and the
// engineer is told that the server did not answer. Every entry went, each with its parameters,
// told that the record has no such fields. Apply then refuses the entries never judged against
// the record the link now reads, told, the dialog staying as it is: it stored the switch off with
// the entries made for the target's fields, bound so to the indirect-address record itself.
TEST_F(IndirectLinks, NoAnswerFromTheServerKeepsTheEntries) {
  ASSERT_NO_FATAL_FAILURE(OpenOnIndN());
  ChooseEntry("Цвет");
  ASSERT_STREQ(PtTestText(W("ShowFieldType")), "Цвет");
  server_.Halt();
  PtTestClickAt(W("UseIndAdr"), 8, 8, Ph_BUTTON_SELECT, 1);
  EXPECT_FALSE(PtTestIsSet(W("UseIndAdr")));
  EXPECT_EQ(Items(W("FieldList")), kIndN);
  EXPECT_STREQ(PtTestText(W("ShowFieldType")), "Цвет");
  ASSERT_EQ(gTold.size(), 1u) << PtTestJoin(gTold);
  // In the program's own words: its texts come from the server that does not answer.
  for (const std::string word : {"IND_N", DemoServer::kName, "не проверены"})
    EXPECT_NE(gTold[0].find(word), std::string::npos) << word << ": " << gTold[0];
  gTold.clear();
  // (Apply asks first whether the field chosen is added: the question closed, it is not.)
  PtTestClick(W("DBSApply"));
  EXPECT_TRUE(PtWidgetIsAlive(w_));
  EXPECT_EQ(+GstPS.dialog_result, 0);
  EXPECT_EQ(+GstDynRec.fields, nullptr);
  ASSERT_FALSE(gTold.empty());
  for (const std::string word : {"не применена", "IND_N", DemoServer::kName})
    EXPECT_NE(gTold.back().find(word), std::string::npos) << word << ": " << gTold.back();
  EXPECT_FALSE(PtTestIsSet(W("UseIndAdr")));
  EXPECT_EQ(Items(W("FieldList")), kIndN);
  PtTestClick(W("DBSCancel"));
}

// Another record whose fields lie where the entries' do, under other names: nothing goes, the
// entry chosen in the list is shown chosen still (Delete removes the one shown), and the field
// chosen for a new entry shows the new record's name. The list showed no entry chosen while
// Delete removed one, and the field chosen kept the old record's name.
TEST_F(IndirectLinks, AnotherRecordWithTheSameFieldsKeepsWhatIsChosen) {
  ASSERT_NO_FATAL_FAILURE(OpenOnIndN());
  PtWidget_t* list = W("FieldList");
  PtTestSelect(list, 2);
  ASSERT_NO_FATAL_FAILURE(PickRecord("IND_M"));
  EXPECT_EQ(+Link()->indirect_type, 8);
  EXPECT_EQ(Items(list), "Number\tReading\nNumber\tLamp\n");
  EXPECT_EQ(Selected(list), "2\n");
  PtTestClick(W("DeleteField"));
  EXPECT_EQ(Items(list), "Number\tReading\n");

  ChooseEntry("Lamp");
  ASSERT_STREQ(PtTestText(W("ShowFieldType")), "Lamp");
  ASSERT_NO_FATAL_FAILURE(PickRecord("IND_N"));
  EXPECT_EQ(+Link()->indirect_type, 1);
  EXPECT_STREQ(PtTestText(W("ShowFieldType")), "Цвет");
  EXPECT_TRUE(gTold.empty()) << PtTestJoin(gTold);
  PtTestClick(W("FieldAdd"));
  EXPECT_EQ(Items(list), "Number\tЦвет\nNumber\tЗначение\n");
  PtTestClick(W("DBSApply"));
  ASSERT_EQ(+GstPS.dialog_result, 1);
  EXPECT_EQ(Stored(), "16 U at 24\n1 D at 12\n");
}

// A kind of dynamic the site named (its line of the dynamics file) with the menu's own
// characters is listed whole, the kinds after it as well: its ')' ended the menu, its ';' split
// the item. Chosen, it is that kind, shown as written.
TEST_F(IndirectLinks, AKindOfDynamicTheSiteNamedWithMenuCharactersIsListedWhole) {
  DynToGobEntry row;
  ASSERT_TRUE(ParseDynToGobLine(Utf8ToCp866("85,216,S,Подсказка (всплыв.); текст & знак,FFFF").c_str(), &row));
  row.next = GstGobToDynList;
  GstGobToDynList = new DynToGobEntry(row);
  w_ = OpenDBSelect(GT_Rect);
  ASSERT_NE(w_, nullptr);
  gRoots = {tools_, frame_, w_};
  Type(W("SelGroup"), "BOILER", false);
  Type(W("SelRecord"), "TEMP_OUT", false);
  Pick(W("TypeSelect"), "Подсказка [всплыв.], текст + знак");
  EXPECT_STREQ(PtTestText(W("ShowDynType")), "Подсказка (всплыв.); текст & знак");
  Pick(W("TypeSelect"), "Number");
  EXPECT_STREQ(PtTestText(W("ShowDynType")), "Number");
  PtTestClick(W("DBSCancel"));
}

// A field's name as the site wrote it (its text edited in GUIMessages) holding the menu's own
// characters: the field menu shows it whole, its ')' not ending the menu nor its ';' splitting
// the item, and the fields after it are still offered; chosen, the entry is that field's. The
// list shows the words as written.
TEST_F(IndirectLinks, AFieldNameTheSiteWroteWithMenuCharactersIsChosenWhole) {
  const std::string file = tree_.path() + "/mvr/default/GUIMessages";
  std::string texts = ts::ReadFile(file);
  const std::string value = "\n27800,00000000," + Utf8ToCp866("Значение") + "\n";
  const size_t at = texts.find(value);
  ASSERT_NE(at, std::string::npos);
  texts.replace(at, value.size(), "\n27800,00000000," + Utf8ToCp866("Значение (тек.); ед & мин") + "\n");
  ASSERT_TRUE(ts::WriteFile(file, texts));
  ASSERT_GT(LoadMsgFile(DemoServer::kName), 0);
  w_ = OpenDBSelect(GT_Rect);
  ASSERT_NE(w_, nullptr);
  gRoots = {tools_, frame_, w_};
  Type(W("SelGroup"), "BOILER", false);
  Type(W("SelRecord"), "TEMP_OUT", false);
  for (const char* field : {"Значение [тек.], ед + мин", "Цвет"}) {
    ChooseEntry(field);
    PtTestClick(W("FieldAdd"));
  }
  EXPECT_EQ(Items(W("FieldList")), "Number\tЦвет\nNumber\tЗначение (тек.); ед & мин\n") << PtTestJoin(gMenus);
  PtTestClick(W("DBSApply"));
  ASSERT_EQ(+GstPS.dialog_result, 1) << PtTestJoin(gTold);
  EXPECT_EQ(Stored(), "16 U at 24\n1 D at 12\n");
}

}  // namespace

namespace {

// What the engineer does in a window once it is up (found by a widget of its own).
std::string gPaneMark;
std::function<void(PtWidget_t*)> gInPane;
int ActInPane(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard || !gInPane) return Pt_CONTINUE;
  PtWidget_t* mark = PtTestFind(nullptr, gPaneMark.c_str());
  if (mark == nullptr || !PtTestIsVisible(mark)) return Pt_CONTINUE;
  const auto act = std::move(gInPane);
  gInPane = nullptr;
  act(PtGetWindow(mark));
  return Pt_CONTINUE;
}

// The search and replace pane opened from the canvas's menu in the links mode, as the engineer
// opens it, its boxes filled with the harness at the maximum, the minimum and a middle choice
// (the server's and groups' names its lists offer), applied: the links of the group searched
// take the server and group put in their place, saved from the File menu they are read so by the
// viewer and opened again so, and the mimic opened and saved unchanged keeps its bytes.
TEST_F(LinkAsTyped, TheSearchAndReplacePaneFilledIsSavedAndOpensAgainTheSame) {
  const unsigned acting = PtAppAddTimer(5, 5, ActInPane, nullptr);
  const char* const groups[] = {"BOILER", "GLOBALS", "METERING", "PUMPS"};
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE("choice " + std::to_string(choice));
    File({"Новая"});
    snprintf(GstPS.mimic.name, sizeof GstPS.mimic.name, "Replaced");
    snprintf(GstPS.mimic.title, sizeof GstPS.mimic.title, "Replaced");
    // A box linked to a record of each group.
    std::vector<uint32_t> ids;
    for (int i = 0; i < 4; ++i) {
      Gob* box = AddBox(static_cast<short>(10 + 60 * i));
      ids.push_back(box->id);
      DynRec r{};
      DynDbLink* link = DynDbLinkOf(&r);
      snprintf(link->server, sizeof link->server, "%s", DemoServer::kName);
      snprintf(link->group, sizeof link->group, "%s", groups[i]);
      snprintf(link->record, sizeof link->record, "R%d", i);
      link->record_type = 1;
      ASSERT_EQ(PSAddDynRec(&GstPS.links, box->id, box, DYN_DB_LINK, &r), 1);
    }
    File({"Сохранить"});
    // The links mode, and the canvas's menu away from the objects.
    gRoots = {tools_, frame_};
    gPicks = {"Связи"};
    PtTestClick(PtTestFind(tools_, "DMode"));
    ASSERT_EQ(+GstPS.mode, PS_MODE_DYNAMIC);
    // Once (at the maximum), every box filled, then the pane left by its Cancel, by Escape or by
    // its frame's close: no link changes, the mimic is not marked changed, and the pane opened
    // again shows what it showed.
    auto links = [&] {
      std::string held;
      for (uint32_t id : ids) {
        DynLinkNode* node = FindGobInDynRecList(GstPS.links, id);
        const DynDbLink* link = node != nullptr ? DynDbLinkOf(node->first) : nullptr;
        held += link != nullptr ? std::string(link->server) + "." + link->group + " " : "? ";
      }
      return held;
    };
    for (PtTestLeaving how : PtTestLeavings) {
      if (choice != PtTestMaximum) break;
      SCOPED_TRACE(PtTestLeavingName(how));
      const std::string before = links();
      std::vector<PtTestField> shown;
      int left = 1;
      gPaneMark = "SrchGroup";
      gInPane = [&](PtWidget_t* window) {
        shown = PtTestReadFields(window);
        PtTestFillFields(window);
        left = PtTestLeaveUnsaved(window, how);
      };
      gPicks = {"Поиск и замена"};
      PtTestClickAt(frame_, 400, 300, Ph_BUTTON_MENU, 1);
      EXPECT_EQ(left, 0);
      EXPECT_EQ(links(), before);
      EXPECT_EQ(+GstPS.modified, 0);
      std::vector<std::string> wrong;
      gInPane = [&](PtWidget_t* window) {
        wrong = PtTestCompareFields(window, shown);
        PtTestClick(PtTestFindCancel(window));
      };
      gPicks = {"Поиск и замена"};
      PtTestClickAt(frame_, 400, 300, Ph_BUTTON_MENU, 1);
      EXPECT_FALSE(gInPane) << "the pane did not open";
      EXPECT_EQ(PtTestJoin(wrong), "");
    }
    std::vector<PtTestField> typed;
    std::vector<std::string> unraised;
    gPaneMark = "SrchGroup";
    gInPane = [&](PtWidget_t* window) {
      unraised = PtTestUnraisedCallbacks(window);
      PtTestFillOptions options;
      options.choice = choice;
      options.edit_in_middle = pass.edit_in_middle;
      // The lists of both halves are the same: the names put in place are typed (as long as a
      // link holds them, with a "№"), or the replacement would be the name searched for.
      options.skip = [](PtWidget_t* w) {
        const char* name = ApName(w);
        return name != nullptr && (strcmp(name, "ReplServer") == 0 || strcmp(name, "ReplGroup") == 0);
      };
      typed = PtTestFillFields(window, options);
      // The server as long as a link holds it (12), one letter, and one between; the group of
      // 80 characters (a "№" and Cyrillic, one byte each as the link holds them), one letter,
      // and one between.
      const char* const servers[] = {"SRV_NORTH_12", "S", "NODE2"};
      std::string group = choice == PtTestMinimum ? "Я" : "ПЕЧЬ №2";
      if (choice == PtTestMaximum) {
        group = "№";
        const char* letters[] = {"П", "Е", "Ч", "Ь"};
        for (int i = 0; i < 79; ++i) group += letters[i % 4];
      }
      const std::string server = servers[choice];
      for (const auto& [name, text] : {std::pair<const char*, std::string>{"ReplServer", server},
                                       std::pair<const char*, std::string>{"ReplGroup", group}}) {
        Type(ApGetWidgetPtr(window, name), text, false);
        typed.push_back({name, "combo", text, 0});
      }
      PtTestClick(ApGetWidgetPtr(window, "SysApply"));
    };
    gPicks = {"Поиск и замена"};
    PtTestClickAt(frame_, 400, 300, Ph_BUTTON_MENU, 1);
    EXPECT_TRUE(gPicks.empty()) << PtTestJoin(gMenus);
    EXPECT_FALSE(gInPane) << "the pane did not open";
    gInPane = nullptr;
    EXPECT_EQ(PtTestJoin(unraised), "");
    std::map<std::string, std::string> as_typed;
    for (const PtTestField& f : typed) as_typed[f.key] = Utf8ToCp866(f.typed.c_str());
    EXPECT_EQ(as_typed.size(), 4u) << typed.size();
    // What the links hold now, group by group.
    std::vector<std::pair<std::string, std::string>> want;
    for (const char* group : groups) {
      std::string server = DemoServer::kName, held = group;
      if (server == as_typed["SrchServer"] || as_typed["SrchServer"] == "*") {
        if (!as_typed["ReplServer"].empty()) server = as_typed["ReplServer"];
        if (held == as_typed["SrchGroup"] && !as_typed["ReplGroup"].empty()) held = as_typed["ReplGroup"];
      }
      want.emplace_back(server, held);
    }
    auto Held = [&](DynLinkNode* links) {
      std::vector<std::pair<std::string, std::string>> held;
      for (uint32_t id : ids) {
        DynLinkNode* node = FindGobInDynRecList(links, id);
        const DynDbLink* link = node != nullptr ? DynDbLinkOf(node->first) : nullptr;
        held.emplace_back(link != nullptr ? link->server : "?", link != nullptr ? link->group : "?");
      }
      return held;
    };
    // (The group searched for is one of the links': one link at least takes the names typed.)
    EXPECT_NE(std::count_if(want.begin(), want.end(), [&](const auto& w) { return w.second == as_typed["ReplGroup"]; }), 0);
    EXPECT_EQ(Held(GstPS.links), want);
    File({"Сохранить"});
    EXPECT_TRUE(gTold.empty()) << PtTestJoin(gTold);
    const std::string pictures = tree_.path() + "/conf/Pictures/";
    const std::string dvp = pictures + "Replaced.dvp", dyn = pictures + "Replaced.dyn";
    const std::string saved = PtTestFileBytes(dvp.c_str()) + PtTestFileBytes(dyn.c_str());
    {
      MimicDrawing drawing{};
      ASSERT_EQ(LoadDrawing(&drawing, pictures.c_str(), "Replaced", nullptr), 1);
      DynLinkNode* read = nullptr;
      LoadDynRecs(&read, "Replaced", &drawing);
      EXPECT_EQ(Held(read), want);
      FreeDynamix(&read);
      ClearList(&drawing.head, &drawing.tail);
    }
    File({"Новая"});
    File({"Открыть", "Replaced"});
    ASSERT_STREQ(GstPS.mimic.name, "Replaced");
    EXPECT_EQ(Held(GstPS.links), want);
    // Saved unchanged: the drawing and the links of the several objects keep their bytes (the
    // links their order, in which the viewer acts on them).
    File({"Сохранить"});
    EXPECT_EQ(PtTestBytesDifference(saved, PtTestFileBytes(dvp.c_str()) + PtTestFileBytes(dyn.c_str())), "");
  }
  PtAppRemoveTimer(acting);
}

// The next object linked to the database starts as the last link made, dynamics and all: A
// linked with a fill in the dialog, then B clicked, the dialog opens on A's record with A's
// entry listed; applied, B has its own copy and A's entries are as they were.
TEST_F(LinkAsTyped, TheNextLinkStartsWithTheLastLinksDynamics) {
  const unsigned acting = PtAppAddTimer(5, 5, ActInPane, nullptr);
  FreeFieldList(GstLastDynRec.fields);
  GstLastDynRec = DynRec{};
  File({"Новая"});
  const uint32_t a = AddBox(10)->id, b = AddBox(100)->id;
  gRoots = {tools_, frame_};
  gPicks = {"Связи"};
  PtTestClick(PtTestFind(tools_, "DMode"));
  ASSERT_EQ(+GstPS.mode, PS_MODE_DYNAMIC);
  std::string listed;
  gPaneMark = "DBSApply";
  gInPane = [&](PtWidget_t* w) {
    gRoots = {tools_, frame_, w};
    Type(ApGetWidgetPtr(w, "SelServer"), DemoServer::kName, false);
    Type(ApGetWidgetPtr(w, "SelGroup"), "BOILER", false);
    Type(ApGetWidgetPtr(w, "SelRecord"), "TEMP_OUT", false);
    Pick(ApGetWidgetPtr(w, "TypeSelect"), "Fill");
    Pick(ApGetWidgetPtr(w, "FldType"), "Цвет");
    PtTestClick(ApGetWidgetPtr(w, "FieldAdd"));
    PtTestClick(ApGetWidgetPtr(w, "DBSApply"));
  };
  gPicks = {"Связь с базой данных"};
  PtTestClickAt(frame_, 30, 25, Ph_BUTTON_SELECT, 1);
  EXPECT_FALSE(gInPane) << "the dialog did not open for A";
  gInPane = nullptr;

  gPaneMark = "DBSApply";
  gInPane = [&](PtWidget_t* w) {
    gRoots = {tools_, frame_, w};
    listed = ItemPos(ApGetWidgetPtr(w, "FieldList"), "Fill\tЦвет") == 1 ? "Fill\tЦвет" : "";
    EXPECT_STREQ(PtTestText(ApGetWidgetPtr(w, "SelRecord")), "TEMP_OUT");
    PtTestClick(ApGetWidgetPtr(w, "DBSApply"));
  };
  gRoots = {tools_, frame_};
  gPicks = {"Связь с базой данных"};
  PtTestClickAt(frame_, 120, 25, Ph_BUTTON_SELECT, 1);
  EXPECT_FALSE(gInPane) << "the dialog did not open for B";
  gInPane = nullptr;
  PtAppRemoveTimer(acting);
  EXPECT_EQ(listed, "Fill\tЦвет");

  DynLinkNode* na = FindGobInDynRecList(GstPS.links, a);
  DynLinkNode* nb = FindGobInDynRecList(GstPS.links, b);
  ASSERT_NE(na, nullptr);
  ASSERT_NE(nb, nullptr);
  for (DynLinkNode* node : {na, nb}) {
    DynDbLink* link = DynDbLinkOf(node->first);
    ASSERT_NE(link, nullptr);
    EXPECT_STREQ(link->record, "TEMP_OUT");
    EXPECT_EQ(static_cast<int>(link->field_count), 1);
    ASSERT_NE(+node->first->fields, nullptr);
    EXPECT_EQ(+node->first->fields->e.dyn_type, 1);
    EXPECT_EQ(+node->first->fields->e.field, 16);
    EXPECT_EQ(node->first->fields->next, nullptr);
  }
  EXPECT_NE(na->first->fields, nb->first->fields);  // each its own list
  FreeFieldList(GstLastDynRec.fields);
  GstLastDynRec = DynRec{};
}

}  // namespace
