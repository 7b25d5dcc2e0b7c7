// The database link dialog against Zarn on the demo plant: the default server filled in, a
// record chosen by group, type and name, field entries added newest first, apply handing the
// list to the link and cancel keeping the stored one, the parameter panes of the entries; then
// the mimic saved and read back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "client/serverlist.h"
#include "mimic/editor/panelsmith.h"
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
  EXPECT_EQ(GstFieldList->e.dyn_type, 9);  // newest first
  DbSelDeleteField(1);
  EXPECT_EQ(GuNumOfFields, 1);
  DbSelApply();
  EXPECT_EQ(GstPS.dialog_result, 1);
  ASSERT_NE(GstDynRec.fields, nullptr);
  EXPECT_EQ(Link()->field_count, 1);
  EXPECT_EQ(GstDynRec.fields->e.field, 16);
  EXPECT_EQ(GstDynRec.fields->e.dyn_type, 1);
  EXPECT_EQ(GstDynRec.fields->e.kind, 'U');
  EXPECT_EQ(GstDynRec.fields->e.offset, 24);

  // Cancel after deleting keeps the stored list.
  ASSERT_NE(OpenDBSelect(GT_Rect), nullptr);
  DbSelDeleteField(1);
  DbSelCancel();
  EXPECT_EQ(GstPS.dialog_result, -1);
  EXPECT_EQ(Link()->field_count, 1);
  EXPECT_NE(GstDynRec.fields, nullptr);

  // The link on a rectangle of a new mimic, saved and read back.
  DynLinkNode* read = SaveAndRead("Linked");
  ASSERT_NE(read, nullptr);
  DynDbLink* link = DynDbLinkOf(read->first);
  ASSERT_NE(link, nullptr);
  EXPECT_STREQ(link->record, "TEMP_OUT");
  ASSERT_NE(read->first->fields, nullptr);
  EXPECT_EQ(read->first->fields->e.field, 16);
  FreeDynamix(&read);
}

}  // namespace

namespace {

void Invoke(PtWidget_t* window, const char* name, long reason, void* cbdata) {
  PtWidget_t* w = ApGetWidgetPtr(window, name);
  ASSERT_NE(w, nullptr) << name;
  PtCallbackInfo_t info{};
  info.cbdata = cbdata;
  PtInvokeCallbackList(w, reason, &info);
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
  PtNumericIntegerCallback_t end{120};
  Invoke(w, "XYPixMax", Pt_CB_NUMERIC_CHANGED, &end);
  PtNumericFloatCallback_t top{200.0};
  Invoke(w, "XYScaleMax", Pt_CB_NUMERIC_CHANGED, &top);
  AddToFieldList();
  // A canned text for the description, a text field: the text kept.
  ASSERT_EQ(DbSelChooseDynType(87), 1);
  ASSERT_EQ(DbSelChooseField(20), 1);
  PtSetResource(ApGetWidgetPtr(w, "CVText"), Pt_ARG_TEXT_STRING, "Котёл 1", 0);
  Invoke(w, "CVText", Pt_CB_ACTIVATE, nullptr);
  AddToFieldList();
  // Fill colours by the value: two ranges.
  ASSERT_EQ(DbSelChooseDynType(100), 1);
  ASSERT_EQ(DbSelChooseField(1), 1);
  PtTestClickAt(ApGetWidgetPtr(w, "tg_color"), 6, 8, Ph_BUTTON_SELECT, 1);
  for (double limit : {90.0, 60.0}) {
    PtNumericFloatCallback_t value{limit};
    Invoke(w, "RangeValue", Pt_CB_NUMERIC_CHANGED, &value);
    Invoke(w, "AddRangeToList", Pt_CB_ACTIVATE, nullptr);
  }
  AddToFieldList();
  // The move and the fill chosen again in the list: their panes edit the stored entries.
  DbSelSelectField(3);
  ASSERT_NE(ApGetWidgetPtr(w, "XYHotspotx"), nullptr);
  PtNumericIntegerCallback_t adjust{-4};
  Invoke(w, "XYHotspotx", Pt_CB_NUMERIC_CHANGED, &adjust);
  DbSelSelectField(1);
  PtNumericFloatCallback_t low{30.0};
  Invoke(w, "RangeValue", Pt_CB_NUMERIC_CHANGED, &low);
  Invoke(w, "AddRangeToList", Pt_CB_ACTIVATE, nullptr);
  DbSelSelectField(2);
  DbSelApply();
  ASSERT_EQ(GstPS.dialog_result, 1);

  DynLinkNode* read = SaveAndRead("Panes");
  ASSERT_NE(read, nullptr);
  const DynField* f = read->first->fields;  // newest first: fill, canned, move
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->e.dyn_type, 100);
  ASSERT_EQ(f->e.elem_count, 3);
  EXPECT_EQ(DynValue<RangeColourEntry>(f, 0)->limit, 30);
  EXPECT_EQ(DynValue<RangeColourEntry>(f, 2)->limit, 90);
  EXPECT_EQ(DynValue<RangeColourEntry>(f, 1)->mode, RANGE_SOLID);
  f = f->next;
  ASSERT_NE(DynValue<CannedValueInfo>(f), nullptr);
  EXPECT_EQ(DynValue<CannedValueInfo>(f)->flags, CANNED_TEXT);
  EXPECT_EQ(std::string(DynValue<CannedValueInfo>(f)->text), "\x8a\xae\xe2\xf1\xab 1");  // CP866
  f = f->next;
  const MoveXYInfo* move = DynValue<MoveXYInfo>(f);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->flags, MOVE_SCALED);
  EXPECT_EQ(move->end, 120);
  EXPECT_EQ(move->value_end, 200);
  EXPECT_EQ(move->adjust_x, -4);
  FreeDynamix(&read);
}

}  // namespace
