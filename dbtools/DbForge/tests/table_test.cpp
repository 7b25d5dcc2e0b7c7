// DbForge's record table against the real server: a plant of status records shown through a
// layout of every kind, the cells, the areas scrolling together, editing in place, saving the
// changed rows, sorting and moving columns; and on the demo plant a copied group's numeric
// records edited column-wise and saved.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/faultlog.h"
#include "client/menus.h"
#include "client/numtext.h"
#include "client/records.h"
#include "dbtools/DbForge/src/forge_internal.h"
#include "dbtools/DbForge/table.h"
#include "dbtools/DbForge/tools/forge_fixture.h"
#include "dbtools/DbForge/tools/forge_requests.h"
#include "platform/gui/fonts.h"
#include "platform/gui/testing.h"

namespace {

namespace ts = dovrel::test;

// Status records (type 5) in the group TABLE; the fields set by the test's Setup.
const char* const kPlant =
    "group TABLE\n"
    "T A10 desc=\"10\" value=1\n"
    "T B9 desc=\"9\" value=2\n"
    "T C1A desc=\"1a\" value=3\n"
    "T DFF desc=\"ff\" value=4\n"
    "group ONE\n"
    "T ONLY desc=\"only\" value=1\n";

// The status records' layout: a column of every kind. A section's entries make columns from
// its last line up.
const char* const kLayout =
    "0,20,10,L,Общие данные\n"
    "19,170,240,L,Метка\n"
    "10,170,215,U,Флаги\n"
    "10,170,190,R,30,Биты\n"
    "15,380,165,B,Быстрый архив\n"
    "14,170,165,B,Архив\n"
    "17,170,140,C,AlarmLevel.dial,12,Уровень\n"
    "16,170,115,c,Цвет\n"
    "18,170,90,H,0,0,Код hex\n"
    "18,170,65,N,0,0,Код\n"
    "20,170,40,T,40,Описание\n"
    "END\n"
    "1,170,40,F,0,0,Значение\n"
    "END\n"
    "21,170,40,I,Сервер\n"
    "END\n";
enum Col { kT, kN, kH, kColour, kC, kHist, kFast, kR, kU, kL, kF, kI, kColumns };

struct RecordSetup {
  const char* name;
  std::uint16_t code;
  std::uint32_t colour;
  std::uint8_t level;
  std::uint32_t flags;
  std::uint16_t ios;
};
const RecordSetup kRecords[] = {
    {"A10", 10, 0xFF0000, 2, 0x830, 0},
    {"B9", 9, 0x0000FF, 7, 0x010, 300},
    {"C1A", 26, 0x00FF00, 0, 0x1000, 0},
    {"DFF", 255, 0x000001, 3, 0, 0},
};

std::string Cp866Of(const std::string& utf8) {
  std::string out(utf8.size() + 1, '\0');
  unc_to_cp866(utf8.c_str(), out.data(), static_cast<int>(out.size()));
  out.resize(std::strlen(out.c_str()));
  return out;
}

template <class T>
void Put(std::uint8_t* image, int offset, T value) {
  std::memcpy(image + offset, &value, sizeof value);
}
template <class T>
T Get(const std::uint8_t* image, int offset) {
  T value;
  std::memcpy(&value, image + offset, sizeof value);
  return value;
}

std::uint8_t gRec[DBF_RECORD_MAX];
bool ReadRecord(const char* group, int type, const char* name) {
  return CSQuery(6, GszServer, group, type, name, nullptr, nullptr, ZarnSizeof(type), gRec) == 1;
}

// The operator's answer to the next question box, and the texts seen.
struct Answer {
  int button = 2;
  std::vector<int> buttons;  // the buttons of the next boxes in turn, before button
  std::vector<std::string> seen;
};
Answer gAnswer;
int AnswerBox(void*, unsigned) {
  static unsigned long answered = 0;
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message || PtWidgetRid(PtGetWindow(message)) == answered) return Pt_CONTINUE;
  answered = PtWidgetRid(PtGetWindow(message));
  gAnswer.seen.push_back(PtTestText(message));
  int button = gAnswer.button;
  if (!gAnswer.buttons.empty()) {
    button = gAnswer.buttons.front();
    gAnswer.buttons.erase(gAnswer.buttons.begin());
  }
  if (button == 0) {  // the box closed by its frame
    PtTestWindowClose(PtGetWindow(message));
    return Pt_CONTINUE;
  }
  char name[8];
  std::snprintf(name, sizeof name, "btn%d", button);
  PtTestClick(PtTestFind(PtGetWindow(message), name));
  return Pt_CONTINUE;
}

// The operator's choice in the next pop-up menu, by the item's position.
int gMenuPick = 0;
bool gMenuDone = false;
int AnswerMenu(void*, unsigned) {
  PtWidget_t* root = DbForgeWindow();
  if (gMenuDone || !root) return Pt_CONTINUE;
  for (PtWidget_t* w = PtWidgetFamily(root, nullptr); w; w = PtWidgetFamily(root, w)) {
    if (PtWidgetClass(w) != PtMenu || !PtMenuIsUp(w)) continue;
    gMenuDone = true;
    int n = 0;
    for (PtWidget_t* item = PtWidgetChildFront(w); item; item = PtWidgetBrotherInFront(item))
      if (n++ == gMenuPick) return PtTestClick(item), Pt_CONTINUE;
    PtTestKey(w, Pk_Escape, 0);
    return Pt_CONTINUE;
  }
  return Pt_CONTINUE;
}

// The next colour dialog answered with its apply button, the colour left as it was.
bool gColourSeen = false;
int AnswerColour(void*, unsigned) {
  // Its clicks process events, this timer's next tick too: not again inside itself.
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  for (const char* text : {"&Применить", "Применить"})
    if (PtWidget_t* apply = PtTestFind(nullptr, text)) {
      gColourSeen = true;
      PtTestClick(apply);
      return Pt_CONTINUE;
    }
  return Pt_CONTINUE;
}

class Table : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PtInit("table_test"), 0);
    const std::string plant = plantDir_.path() + "/plant.txt";
    ASSERT_TRUE(ts::WriteFile(plant, kPlant));
    std::string error = forge_.Open(DOVREL_SOURCE_DIR, nullptr, plant);
    if (error.find("not built") != std::string::npos) GTEST_SKIP() << error;
    ASSERT_EQ(error, "");
    ASSERT_TRUE(ts::WriteFile(forge_.root() + "/work/Dial/DbForge/Status.dat", Cp866Of(kLayout)));
    for (const RecordSetup& r : kRecords) {
      ASSERT_TRUE(ReadRecord("TABLE", 5, r.name)) << r.name;
      Put(gRec, 30, r.code);
      Put(gRec, 24, r.colour);
      Put(gRec, 29, r.level);
      Put(gRec, 20, r.flags);
      Put(gRec, 270, r.ios);
      ASSERT_EQ(CSQuery(8, GszServer, "TABLE", 5, r.name, nullptr, nullptr, ZarnSizeof(5), gRec), 1);
    }
    timer_ = PtAppAddTimer(20, 20, AnswerBox, nullptr);
    gAnswer = Answer{};
  }
  void TearDown() override {
    if (timer_) PtAppRemoveTimer(timer_);
    forge_.Close();
  }
  static void ShowTable(const char* group, int type) {
    ForgeFixture::Select(FindListItem(group, type, nullptr));
    PtTestClick(DbForgeWidget("TAB4"));
  }
  static PtWidget_t* Cell(int col, int row) { return ColumnPosition.at(col).cells.at(row); }
  static std::string Text(int col, int row) { return PtTestText(Cell(col, row)); }
  static std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (TableRow* row : AreaPoint) out.push_back(PtTestText(row->label));
    return out;
  }
  static PtWidget_t* Focused() { return PtContainerFindFocus(DbForgeWindow()); }
  static void DoubleClick(PtWidget_t* w) { PtTestClickAt(w, 5, 5, Ph_BUTTON_SELECT, 2); }
  static void DoubleClickHeader(PtWidget_t* header) {
    PtTestClickAt(header, 5, 5, Ph_BUTTON_SELECT, 2);
    PtTestWait(10);
  }
  std::string FaultLog() { return ts::ReadFile(forge_.root() + "/conf/System/FaultLog.dat"); }

  ts::TempDir plantDir_;
  ForgeFixture forge_;
  unsigned timer_ = 0;
};

int TextExtentWidth(const char* text) {
  PhRect_t r{};
  PhPoint_t at{0, 0};
  PfExtentText(&r, &at, "helv12", text, -1);
  return r.lr.x - r.ul.x;
}

// Every kind's cell and width; 'U' shows "%u" right-aligned, C without a tag is empty, I of 0
// or above 255 "*NONE*", R only with every mask bit, H marked "0x" and wide enough for its
// field's largest value.
TEST_F(Table, CellsAndWidthsByKind) {
  ShowTable("TABLE", 5);
  ASSERT_EQ(static_cast<int>(ColumnPosition.size()), kColumns);
  ASSERT_EQ(CntPoint, 4);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A10", "B9", "C1A", "DFF"}));
  int u = PfTextWidth("helv12", "H", 1) + 1;
  struct WidthCase {
    int col;
    int before;  // the width before the header rule
  } widths[] = {{kT, 41 * u}, {kColour, 100}, {kC, 13 * u}, {kHist, 100}, {kH, 7 * u},
                {kU, u * MaxUnsLen(0, 4294967295UL)}, {kL, 6 * u}, {kI, 41 * u}};
  for (const WidthCase& w : widths) {
    SCOPED_TRACE(w.col);
    EXPECT_EQ(ColumnPosition[w.col].width,
              std::max(w.before, TextExtentWidth(PtTestText(ColumnPosition[w.col].header))) + 6);
  }
  struct CellCase {
    int col, row;
    const char* text;
  } cells[] = {
      {kT, 0, "10"},     {kN, 3, "255"},    {kH, 2, "0x1a"},   {kH, 3, "0xff"},
      {kC, 0, "Средний"}, {kC, 1, ""},       {kC, 2, "Нет"},    {kHist, 0, "1"},
      {kHist, 2, "0"},   {kFast, 2, "1"},   {kR, 0, "1"},      {kR, 1, "0"},
      {kU, 0, "2096"},   {kL, 1, "Метка"},  {kI, 0, "*NONE*"}, {kI, 1, "*NONE*"},
  };
  for (const CellCase& c : cells) EXPECT_EQ(Text(c.col, c.row), c.text) << c.col << "," << c.row;
  EXPECT_EQ(CellColour(Cell(kColour, 1)), 0x0000FFu);
  EXPECT_EQ(PtGetLong(Cell(kU, 0), Pt_ARG_HORIZONTAL_ALIGNMENT), long(Pt_RIGHT));
  EXPECT_EQ(PtGetLong(Cell(kHist, 0), Pt_ARG_HORIZONTAL_ALIGNMENT), long(Pt_CENTER));
  EXPECT_EQ(CellInfoOf(Cell(kC, 0))->value, 2);
  // A right-aligned text ends 2 pixels inside its cell, clear of a left-aligned neighbour's.
  PtWidget_t* hex = Cell(kH, 3);
  PhArea_t area{};
  PtWidgetArea(hex, &area);
  int last = -1;
  for (int x = 0; x < area.size.w; ++x)
    for (int y = 4; y < 20; ++y)
      if (PtTestPixel(hex, x, y) != 0xFFFFFFu) last = x;
  EXPECT_GT(last, 0);
  EXPECT_LE(last, area.size.w - 1 - 2);
}

// A record that cannot be read between the list and its read (another client deleted it) gets
// no row and leaves one fault-log line.
// A 'U' column on a 16-bit field shows the field's value, as the form does: not a number made
// of the field and the two bytes behind it.
TEST_F(Table, UnsignedColumnShowsItsFieldByItsType) {
  std::string layout = kLayout;
  const std::string u = "10,170,215,U,Флаги\n";
  layout.replace(layout.find(u), u.size(), "18,170,215,U,Код\n");
  ASSERT_TRUE(ts::WriteFile(forge_.root() + "/work/Dial/DbForge/Status.dat", Cp866Of(layout)));
  SetPictServer("");
  SetPictServer(GszServer);
  ASSERT_TRUE(ReadRecord("TABLE", 5, "A10"));
  Put<std::uint16_t>(gRec, 32, 7);
  ASSERT_EQ(CSQuery(8, GszServer, "TABLE", 5, "A10", nullptr, nullptr, ZarnSizeof(5), gRec), 1);
  ASSERT_TRUE(ReadRecord("TABLE", 5, "A10"));
  ASSERT_EQ(Get<std::uint16_t>(gRec, 32), 7);
  ShowTable("TABLE", 5);
  ASSERT_EQ(Names()[0], "A10");
  EXPECT_EQ(Text(kU, 0), "10");
  EXPECT_EQ(Text(kU, 3), "255");
}

TEST_F(Table, UnreadableRecordGetsNoRow) {
  auto lines = [this] {
    std::string log = FaultLog();
    int n = 0;
    for (size_t at = log.find("Error reading record"); at != std::string::npos;
         at = log.find("Error reading record", at + 1))
      ++n;
    return n;
  };
  int before = lines();
  gFailRead = "B9";
  ShowTable("TABLE", 5);
  gFailRead.clear();
  EXPECT_EQ(CntPoint, 3);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A10", "C1A", "DFF"}));
  EXPECT_EQ(lines(), before + 1);
  for (const TableColumn& c : ColumnPosition) EXPECT_EQ(c.cells.size(), 3u);
  EXPECT_EQ(Text(kT, 1), "1a");
}

// The value area alone scrolls: the header area follows across; a focused cell right of the
// view scrolls its column's left edge one pixel inside.
TEST_F(Table, AreasScrollTogetherAndFocusScrolls) {
  ShowTable("TABLE", 5);
  ASSERT_NE(sa_p, nullptr);
  PtTestWait(20);
  const TableColumn& last = ColumnPosition[kI];
  ASSERT_GE(last.x, max_x) << "the last column starts right of the view";
  PtTestClick(Cell(kI, 1));
  auto pos = [](PtWidget_t* area) {
    PhPoint_t* at = nullptr;
    PtGetResource(area, Pt_ARG_SCROLL_AREA_POS, &at, 0);
    return at ? *at : PhPoint_t{-1, -1};
  };
  EXPECT_EQ(pos(sa_p).x, last.x - 1);
  EXPECT_EQ(pos(sa_h).x, last.x - 1);
  // Highlighted: the cell cyan, its row's name green, the Tag field its name.
  EXPECT_EQ(PtTestPixel(Cell(kI, 1), 3, 3), 0x00FFFFu);
  EXPECT_EQ(PtGetLong(AreaPoint[1]->label, Pt_ARG_FILL_COLOR), 0x00FF00);
  EXPECT_STREQ(PtTestText(DbForgeWidget("Tag")), "B9");
  // The first column brings the view back to the left edge.
  PtTestClick(Cell(kT, 1));
  EXPECT_EQ(pos(sa_p).x, 0);
  EXPECT_EQ(PtGetLong(Cell(kI, 1), Pt_ARG_FILL_COLOR), 0xFFFFFF);
  // The operator's scrolling: a click in the horizontal bar's trough.
  PhArea_t area{};
  PtWidgetArea(sa_p, &area);
  PtTestClickAt(sa_p, area.size.w - 40, area.size.h - 5, Ph_BUTTON_SELECT, 1);
  PtTestWait(20);
  EXPECT_GT(pos(sa_p).x, 0);
  EXPECT_EQ(pos(sa_h).x, pos(sa_p).x);
  EXPECT_EQ(pos(sa_t).y, pos(sa_p).y);

  // The pane resized: the areas follow its width and height.
  PtWidget_t* pane = DbForgeWidget("RecordData");
  PhArea_t before{};
  PtWidgetArea(pane, &before);
  PhDim_t bigger{static_cast<unsigned short>(before.size.w + 200), static_cast<unsigned short>(before.size.h + 96)};
  PtSetResource(pane, Pt_ARG_DIM, &bigger, 0);
  PtTestWait(20);
  PtWidgetArea(sa_p, &area);
  // (The pane's width and height are those of its extent: lower right minus upper left.)
  EXPECT_EQ(area.size.w, bigger.w - 1 - w_first_field - 40);
  EXPECT_EQ(cnt_v_points, (bigger.h - 1 - 69) / 24);
  EXPECT_EQ(area.size.h, cnt_v_points * 24 + 18);
  EXPECT_EQ(max_x, area.size.w - 25);
  PtWidgetArea(sa_h, &area);
  EXPECT_EQ(area.size.w, bigger.w - 1 - w_first_field - 55);
}

// Double click and Enter open the editor of the cell's kind; B starts as the cell by pointer,
// inverted by Enter; kinds without an editor clear the Tag field; Escape closes, keeping edits.
TEST_F(Table, EditorsPerKindAndEscape) {
  ShowTable("TABLE", 5);
  struct EditorCase {
    int col;
    PtWidgetClassRef_t cls;  // null: no editor
  } cases[] = {{kT, PtText},           {kN, PtNumericInteger}, {kH, PtNumericInteger},
               {kColour, PtButton},   {kC, PtComboBox},       {kHist, PtToggleButton},
               {kR, PtToggleButton},  {kU, nullptr},          {kL, PtText},
               {kF, PtNumericFloat},  {kI, PtComboBox}};
  for (const EditorCase& c : cases) {
    SCOPED_TRACE(c.col);
    for (bool byKey : {false, true}) {
      PtTestClick(Cell(c.col, 0));
      EXPECT_EQ(wgt, nullptr);
      if (byKey) PtTestKey(Cell(c.col, 0), Pk_Return, 0);
      else DoubleClick(Cell(c.col, 0));
      if (!c.cls) {
        EXPECT_EQ(wgt, nullptr);
        EXPECT_STREQ(PtTestText(DbForgeWidget("Tag")), " ");
        continue;
      }
      ASSERT_NE(wgt, nullptr);
      EXPECT_EQ(PtWidgetClass(wgt), c.cls);
      EXPECT_STREQ(PtTestText(DbForgeWidget("Tag")), "A10");
      if (c.cls == PtToggleButton) {
        EXPECT_EQ(PtTestIsSet(wgt) != 0, !byKey);  // the cells show 1
      }
      PtTestKey(wgt, Pk_Escape, 0);
      EXPECT_EQ(wgt, nullptr);
      EXPECT_EQ(Focused(), Cell(c.col, 0));
      EXPECT_EQ(FlagChange, 0) << byKey;
    }
  }
  EXPECT_EQ(FlagChange, 0);
  // Typing into the text editor changes the cell at once; Escape keeps it.
  DoubleClick(Cell(kT, 2));
  ASSERT_NE(wgt, nullptr);
  PtTestType(wgt, "b");
  EXPECT_EQ(Text(kT, 2), "1ab");
  PtTestKey(wgt, Pk_Escape, 0);
  EXPECT_EQ(Text(kT, 2), "1ab");
  EXPECT_EQ(CellInfoOf(Cell(kT, 2))->changed, 1);
  EXPECT_EQ(AreaPoint[2]->state, 1);
  EXPECT_EQ(AreaPoint[1]->state, 0);
  EXPECT_EQ(FlagChange, 1);
}

// A row edited, then another server chosen while records written stand unsaved on the server's
// disk: the rows' question answered no, then the save of the groups cancelled, keeps the server
// and the table; the row shows its record as the server keeps it, marked unchanged, and a later
// save of the table (another row edited, yes on leaving) writes nothing of what was dropped.
TEST_F(Table, RowsDroppedByNoStayDroppedWhenTheServerStays) {
  ShowTable("TABLE", 5);
  const std::string name = PtTestText(AreaPoint.at(0)->label), kept = Text(kT, 0);
  DoubleClick(Cell(kT, 0));
  ASSERT_NE(wgt, nullptr);
  PtTestType(wgt, "x");
  PtTestKey(wgt, Pk_Escape, 0);
  ASSERT_EQ(FlagChange, 1);
  ASSERT_NE(Text(kT, 0), kept);
  GbDataChanged = 1;  // records written before, not yet on the server's disk
  const std::string server = GszServer;
  gAnswer = Answer{};
  gAnswer.buttons = {2, 3};  // the rows dropped, the save of the groups cancelled
  PtWidget_t* servers = DbForgeWidget("ServerSel");
  PtTestClick(servers);
  PtTestKey(servers, 'a', Pk_KM_Ctrl);
  PtTestType(servers, "ELSEWHERE");
  PtTestKey(servers, Pk_Return, 0);
  EXPECT_EQ(gAnswer.seen.size(), 2u);
  EXPECT_EQ(GszServer, server);
  EXPECT_EQ(FlagChange, 0);
  ASSERT_EQ(nEditPane, DBF_PANE_TABLE);
  EXPECT_EQ(Text(kT, 0), kept);
  EXPECT_EQ(AreaPoint.at(0)->state, 0);
  DoubleClick(Cell(kT, 1));
  ASSERT_NE(wgt, nullptr);
  PtTestType(wgt, "y");
  PtTestKey(wgt, Pk_Escape, 0);
  gAnswer = Answer{};
  gAnswer.button = 1;
  ASSERT_TRUE(ForgeFixture::ClickTree(FindListItem("TABLE", 5, "C1A")));
  EXPECT_EQ(gAnswer.seen.size(), 1u);  // no rows' question: nothing typed is left
  EXPECT_EQ(FlagChange, 0);
  ASSERT_TRUE(ReadRecord("TABLE", 5, name.c_str()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(gRec + 68)), kept);
}

// A row edited whose record is then deleted elsewhere: the rows' question answered no (another
// server chosen, the save of the groups cancelled) keeps the row, showing its record as last read
// and unmarked, until the table is built anew.
TEST_F(Table, RowsDroppedByNoKeepARowWhoseRecordIsGone) {
  ShowTable("TABLE", 5);
  DoubleClick(Cell(kT, 3));
  ASSERT_NE(wgt, nullptr);
  PtTestType(wgt, "x");
  PtTestKey(wgt, Pk_Escape, 0);
  ASSERT_EQ(Text(kT, 3), "ffx");
  ASSERT_EQ(CSQuery(5, GszServer, "TABLE", 5, "DFF", nullptr, nullptr, 0, nullptr), 1);
  GbDataChanged = 1;  // records written before, not yet on the server's disk
  gAnswer = Answer{};
  gAnswer.buttons = {2, 3};  // the rows dropped, the save of the groups cancelled
  PtWidget_t* servers = DbForgeWidget("ServerSel");
  PtTestClick(servers);
  PtTestKey(servers, 'a', Pk_KM_Ctrl);
  PtTestType(servers, "ELSEWHERE");
  PtTestKey(servers, Pk_Return, 0);
  EXPECT_EQ(gAnswer.seen.size(), 2u);
  EXPECT_EQ(FlagChange, 0);
  ASSERT_EQ(nEditPane, DBF_PANE_TABLE);
  ASSERT_EQ(Names(), (std::vector<std::string>{"A10", "B9", "C1A", "DFF"}));
  EXPECT_EQ(Text(kT, 3), "ff");
  EXPECT_EQ(AreaPoint[3]->state, 0);
}

// A cell typed into, then a record pasted onto its row: the paste replaces what was typed. The
// paste declined (no to the record's question as another item is chosen) brings every cell the
// paste wrote back to the record as the server keeps it, unmarked: nothing of the paste is left
// for the rows' question to write. A cell typed into after the paste keeps what was typed, and
// the rows' question writes that alone.
TEST_F(Table, APasteDeclinedLeavesNothingOfItToSave) {
  for (bool typedAfter : {false, true}) {
    SCOPED_TRACE(typedAfter ? "a cell typed after the paste" : "nothing typed after the paste");
    ShowTable("TABLE", 5);
    DoubleClick(Cell(kT, 3));
    ASSERT_NE(wgt, nullptr);
    PtTestType(wgt, "x");
    PtTestKey(wgt, Pk_Escape, 0);
    ASSERT_EQ(Text(kT, 3), "ffx");
    PtTestClick(AreaPoint[0]->label);
    PtTestClick(DbForgeWidget("Copy"));
    PtTestClick(AreaPoint[3]->label);
    ASSERT_STREQ(GszRecord, "DFF");
    PtTestClick(DbForgeWidget("Paste"));
    ASSERT_EQ(Text(kT, 3), "10");
    EXPECT_EQ(AreaPoint[3]->state, 0);
    if (typedAfter) {
      DoubleClick(Cell(kN, 3));
      ASSERT_NE(wgt, nullptr);
      PtTestType(wgt, "7");
      PtTestKey(wgt, Pk_Escape, 0);
      ASSERT_EQ(Text(kN, 3), "710");
    }
    gAnswer = Answer{};
    gAnswer.buttons = {2, 1};  // the paste dropped; the rows saved, when asked
    ASSERT_TRUE(ForgeFixture::ClickTree(FindListItem("TABLE", 5, "C1A")));
    // The rows' question only for what was typed after the paste.
    EXPECT_EQ(gAnswer.seen.size(), typedAfter ? 2u : 1u);
    EXPECT_EQ(FlagChange, 0);
    ASSERT_TRUE(ReadRecord("TABLE", 5, "DFF"));
    EXPECT_STREQ(reinterpret_cast<const char*>(gRec + 68), "ff");
    EXPECT_EQ(Get<std::uint16_t>(gRec, 30), typedAfter ? 710 : 255);
    EXPECT_EQ(Get<std::uint8_t>(gRec, 29), 3);
  }
}

// A record pasted onto a row, another row renamed in the Tag field, and the pasted row's record
// deleted elsewhere: clicking a cell or the name of the pasted row asks about the name, and no
// (dropping the paste too) leaves the row in the table, showing its record as last read and
// chosen, until the table is built anew. The row was freed under the click that asked.
TEST_F(Table, APasteDroppedOntoARecordGoneKeepsItsRow) {
  struct Case {
    bool byName;
    size_t row;
    const char* name;
    const char* shown;
  };
  // The second case goes on with the table the first left: its record gone, three rows.
  for (const Case& c : {Case{false, 3, "DFF", "ff"}, Case{true, 2, "C1A", "1a"}}) {
    SCOPED_TRACE(c.byName ? "the row's name" : "a cell of the row");
    ShowTable("TABLE", 5);
    ASSERT_EQ(AreaPoint.size(), c.row + 1);
    PtTestClick(AreaPoint[0]->label);
    PtTestClick(DbForgeWidget("Copy"));
    PtTestClick(AreaPoint[c.row]->label);
    PtTestClick(DbForgeWidget("Paste"));
    ASSERT_EQ(Text(kT, c.row), "10");
    PtTestClick(AreaPoint[1]->label);
    PtWidget_t* tag = DbForgeWidget("Tag");
    PtTestClick(tag);
    PtTestKey(tag, 'a', Pk_KM_Ctrl);
    PtTestType(tag, "B9NEW");
    ASSERT_EQ(GbNameModified, 1);
    ASSERT_EQ(CSQuery(5, GszServer, "TABLE", 5, c.name, nullptr, nullptr, 0, nullptr), 1);
    std::vector<std::string> names = Names();
    gAnswer = Answer{};
    gAnswer.button = 2;
    PtTestClick(c.byName ? AreaPoint[c.row]->label : Cell(kT, c.row));
    EXPECT_EQ(gAnswer.seen.size(), 1u);
    ASSERT_EQ(Names(), names);
    EXPECT_EQ(Text(kT, c.row), c.shown);
    EXPECT_EQ(wgt_Point, AreaPoint[c.row]->label);
    EXPECT_STREQ(GszRecord, c.name);
    EXPECT_EQ(GbRecordModified, 0);
    EXPECT_EQ(CSGetIndex(GszServer, "TABLE", 5, "B9NEW"), 0u);
    // Built anew, the table has no row for the record gone.
    ShowTable("TABLE", 5);
    names.pop_back();
    EXPECT_EQ(Names(), names);
  }
}

// A Cyrillic text opened in its cell's editor has the caret at its end, counted in characters:
// moved back from there, the keys go where it stands. It was placed at the text's byte count.
TEST_F(Table, ACyrillicTextIsEditedWhereTheCaretIs) {
  ShowTable("TABLE", 5);
  DoubleClick(Cell(kT, 0));
  ASSERT_NE(wgt, nullptr);
  PtTestKey(wgt, 'a', Pk_KM_Ctrl);
  PtTestType(wgt, "Котёл");
  PtTestKey(wgt, Pk_Escape, 0);
  ASSERT_EQ(Text(kT, 0), "Котёл");
  DoubleClick(Cell(kT, 0));
  ASSERT_NE(wgt, nullptr);
  EXPECT_EQ(PtGetLong(wgt, Pt_ARG_CURSOR_POSITION), 5);
  PtTestKey(wgt, Pk_Left, 0);
  PtTestKey(wgt, Pk_Left, 0);
  PtTestType(wgt, "ь");
  EXPECT_EQ(Text(kT, 0), "Котьёл");
  EXPECT_EQ(PtGetLong(wgt, Pt_ARG_CURSOR_POSITION), 4);
  PtTestKey(wgt, Pk_Escape, 0);
}

// The arrows move along the row and wrap at both ends.
TEST_F(Table, ArrowsWrap) {
  ShowTable("TABLE", 5);
  PtTestClick(Cell(kT, 1));
  PtTestKey(Cell(kT, 1), Pk_Left, 0);
  EXPECT_EQ(Focused(), Cell(kI, 1));
  PtTestKey(Cell(kI, 1), Pk_Right, 0);
  EXPECT_EQ(Focused(), Cell(kT, 1));
  PtTestKey(Cell(kT, 1), Pk_Right, 0);
  EXPECT_EQ(Focused(), Cell(kN, 1));
}

// Fields 14 and 15 exclude each other when switched on; off touches nothing else; the colour
// dialog giving the button's own colour changes nothing.
TEST_F(Table, HistoryFlagsAndSameColour) {
  ShowTable("TABLE", 5);
  ASSERT_EQ(Text(kFast, 2), "1");
  DoubleClick(Cell(kHist, 2));  // shows 0: the toggle opens off
  ASSERT_NE(wgt, nullptr);
  EXPECT_FALSE(PtTestIsSet(wgt));
  PtTestClickAt(wgt, 8, 11, Ph_BUTTON_SELECT, 1);
  EXPECT_EQ(Text(kHist, 2), "1");
  EXPECT_EQ(Text(kFast, 2), "0");
  PtTestClickAt(wgt, 8, 11, Ph_BUTTON_SELECT, 1);
  EXPECT_EQ(Text(kHist, 2), "0");
  EXPECT_EQ(Text(kFast, 2), "0");
  EXPECT_EQ(AreaPoint[2]->state, 1);

  DoubleClick(Cell(kColour, 0));
  ASSERT_NE(wgt, nullptr);
  EXPECT_EQ(PtGetLong(wgt, Pt_ARG_FILL_COLOR), 0xFF0000);
  unsigned colour = PtAppAddTimer(50, 50, AnswerColour, nullptr);
  PtTestClick(wgt);
  PtAppRemoveTimer(colour);
  EXPECT_TRUE(gColourSeen);
  EXPECT_EQ(AreaPoint[0]->state, 0);
  EXPECT_EQ(CellInfoOf(Cell(kColour, 0))->changed, 0);
}

// The editor's menu item tagged "0..." copies its value into the whole column after the
// question: no changes nothing, yes marks every row. save_DB writes the changed rows (a row
// still locked after five tries is skipped with a line); the other fields keep their values.
// Table rows whose write the server refuses stay changed, and so does the table they are in: a
// click in the tree, another tab or another server keeps the table and its rows, the question
// coming again; the question closed drops nothing either. "No" lets them go.
TEST_F(Table, RowsNotWrittenKeepTheTable) {
  ShowTable("TABLE", 5);
  DoubleClick(Cell(kT, 0));
  ASSERT_NE(wgt, nullptr);
  PtTestType(wgt, "w");
  PtTestClick(AreaPoint[1]->label);
  ASSERT_EQ(FlagChange, 1);
  const std::string typed = Text(kT, 0);
  ASSERT_NE(typed, "");
  gFailWrite = "A10";
  struct Step {
    const char* what;
    int answer;  // 1 yes (the write refused), 0 the box closed
    std::function<void()> leave;
  } steps[] = {
      {"a tree click, yes", 1, [] { ForgeFixture::ClickTree(FindListItem("TABLE", 5, "C1A")); }},
      {"the form's tab, yes", 1, [] { PtTestClick(DbForgeWidget("TAB1")); }},
      {"a tree click, the box closed", 0, [] { ForgeFixture::ClickTree(FindListItem("TABLE", 5, "C1A")); }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    gAnswer = Answer{};
    gAnswer.button = s.answer;
    s.leave();
    EXPECT_EQ(gAnswer.seen.empty(), false);
    EXPECT_EQ(FlagChange, 1);
    EXPECT_EQ(nEditPane, DBF_PANE_TABLE);
    ASSERT_FALSE(AreaPoint.empty());
    EXPECT_EQ(Text(kT, 0), typed);
    EXPECT_EQ(AreaPoint[0]->state, 1);
  }
  gFailWrite.clear();
  // "No": the rows go and the click is taken.
  gAnswer = Answer{};
  gAnswer.button = 2;
  ASSERT_TRUE(ForgeFixture::ClickTree(FindListItem("TABLE", 5, "C1A")));
  EXPECT_EQ(gAnswer.seen.size(), 1u);  // no rows' question: nothing typed is left
  EXPECT_EQ(FlagChange, 0);
  EXPECT_STREQ(GszRecord, "C1A");
  ASSERT_TRUE(ReadRecord("TABLE", 5, "A10"));
  EXPECT_STRNE(reinterpret_cast<const char*>(gRec + 68), typed.c_str());
}

TEST_F(Table, ApplyToAllAndSave) {
  ShowTable("TABLE", 5);
  DoubleClick(Cell(kT, 0));
  ASSERT_NE(wgt, nullptr);
  PtTestType(wgt, "0");
  for (int answer : {2, 1}) {
    SCOPED_TRACE(answer);
    gAnswer.button = answer;
    gMenuPick = 0;
    gMenuDone = false;
    unsigned menu = PtAppAddTimer(20, 20, AnswerMenu, nullptr);
    PtTestClickAt(wgt, 5, 5, Ph_BUTTON_MENU, 1);
    PtAppRemoveTimer(menu);
    EXPECT_TRUE(gMenuDone);
    ASSERT_FALSE(gAnswer.seen.empty());
    EXPECT_EQ(gAnswer.seen.back(), "Записать значение во все строки столбца Описание?");
    for (int r = 1; r < 4; ++r) EXPECT_EQ(Text(kT, r) == "100", answer == 1) << r;
    EXPECT_EQ(AreaPoint[3]->state, answer == 1 ? 1 : 0);
  }
  EXPECT_EQ(FlagChange, 1);
  // B9 locked by another hold: skipped with a line; the others written.
  static std::uint8_t other[DBF_RECORD_MAX];
  ASSERT_EQ(CSQuery(10, GszServer, "TABLE", 5, "B9", nullptr, nullptr, ZarnSizeof(5), other), 1);
  gRequests.clear();
  gLogging = true;
  save_DB();
  gLogging = false;
  EXPECT_EQ(gRequests, (std::vector<std::string>{
                           "DEMO 10 A10", "DEMO 8 A10", "DEMO 10 B9", "DEMO 10 B9", "DEMO 10 B9",
                           "DEMO 10 B9", "DEMO 10 B9", "DEMO 10 C1A", "DEMO 8 C1A", "DEMO 10 DFF",
                           "DEMO 8 DFF"}));
  EXPECT_NE(FaultLog().find("Error locking to record: DEMO->TABLE->B9"), std::string::npos);
  for (const RecordSetup& r : kRecords) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(ReadRecord("TABLE", 5, r.name));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(gRec + 68)),
              std::string(r.name) == "B9" ? "9" : "100");
    EXPECT_EQ(Get<std::uint16_t>(gRec, 30), r.code);
    EXPECT_EQ(Get<std::uint32_t>(gRec, 24), r.colour);
    EXPECT_EQ(Get<std::uint8_t>(gRec, 29), std::string(r.name) == "B9" ? 7 : r.level);
  }
  CSQuery(8, GszServer, "TABLE", 5, "B9", nullptr, nullptr, ZarnSizeof(5), other);
}

// A row's save writes the cells an edit changed onto the record as the server holds it: the
// value changed at the server since the table read it stays, and so do a real's digits beyond
// those the cell shows.
TEST_F(Table, RowSaveWritesTheEditedCellsOnly) {
  ASSERT_TRUE(ReadRecord("TABLE", 5, "A10"));
  Put(gRec, 12, 1.234567891);
  ASSERT_EQ(CSQuery(8, GszServer, "TABLE", 5, "A10", nullptr, nullptr, ZarnSizeof(5), gRec), 1);
  ShowTable("TABLE", 5);
  ASSERT_EQ(Names()[0], "A10");
  DoubleClick(Cell(kT, 0));
  ASSERT_NE(wgt, nullptr);
  PtTestType(wgt, "X");
  EXPECT_EQ(FlagChange, 1);
  // Meanwhile another program changes the value.
  ASSERT_TRUE(ReadRecord("TABLE", 5, "A10"));
  Put(gRec, 12, 2.718281828459);
  ASSERT_EQ(CSQuery(8, GszServer, "TABLE", 5, "A10", nullptr, nullptr, ZarnSizeof(5), gRec), 1);
  EXPECT_TRUE(save_DB());
  ASSERT_TRUE(ReadRecord("TABLE", 5, "A10"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(gRec + 68)), "10X");
  EXPECT_EQ(Get<double>(gRec, 12), 2.718281828459);
  // B9, not edited: its real keeps every digit.
  ASSERT_TRUE(ReadRecord("TABLE", 5, "B9"));
  Put(gRec, 12, 1.234567891);
  ASSERT_EQ(CSQuery(8, GszServer, "TABLE", 5, "B9", nullptr, nullptr, ZarnSizeof(5), gRec), 1);
  for (TableRow* row : AreaPoint) row->state = 1;
  EXPECT_TRUE(save_DB());
  ASSERT_TRUE(ReadRecord("TABLE", 5, "B9"));
  EXPECT_EQ(Get<double>(gRec, 12), 1.234567891);
}

// A real cell keeps every decimal its editor takes and the field holds: the save writes what was
// typed, and a value of more decimals than six is shown so that it reads back.
TEST_F(Table, RealCellKeepsEveryDecimal) {
  ASSERT_TRUE(ReadRecord("TABLE", 5, "B9"));
  Put(gRec, 12, 4e-07);
  ASSERT_EQ(CSQuery(8, GszServer, "TABLE", 5, "B9", nullptr, nullptr, ZarnSizeof(5), gRec), 1);
  ShowTable("TABLE", 5);
  ASSERT_EQ(Names()[1], "B9");
  double shown = 0;
  ASSERT_TRUE(TextToReal(Text(kF, 1), &shown)) << Text(kF, 1);
  EXPECT_EQ(shown, 4e-07) << Text(kF, 1);
  struct Case {
    const char* typed;
    double stored;
  } cases[] = {{"1.2345678", 1.2345678}, {"-25.0000001", -25.0000001}, {"12.5", 12.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    DoubleClick(Cell(kF, 0));
    ASSERT_NE(wgt, nullptr);
    PtTestKey(wgt, 'a', Pk_KM_Ctrl);
    PtTestType(wgt, c.typed);
    PtTestKey(wgt, Pk_Return, 0);
    EXPECT_TRUE(save_DB());
    ASSERT_TRUE(ReadRecord("TABLE", 5, "A10"));
    EXPECT_EQ(Get<double>(gRec, 12), c.stored);
    PtTestKey(Focused() ? Focused() : DbForgeWindow(), Pk_Escape, 0);
  }
}

// A real wider than its column's width from the layout widens the column, as shown or as typed,
// the columns after it moving along: cut at the column's edge it read as another number
// ("1000000000000000.000000" showed as 10000000000).
TEST_F(Table, ARealWiderThanItsColumnWidensIt) {
  // The cell shows its whole text within it, and the next column begins where it ends.
  auto whole = [](int row) {
    PtWidget_t* cell = Cell(kF, row);
    PhArea_t area{};
    PtWidgetArea(cell, &area);
    int first = -1, last = -1;
    for (int x = 0; x < area.size.w; ++x)
      for (int y = 4; y < 20; ++y)
        if (const unsigned long p = PtTestPixel(cell, x, y);  // the text's dark ink
            (p >> 16 & 0xFF) < 160 && (p >> 8 & 0xFF) < 160 && (p & 0xFF) < 160) {
          if (first < 0) first = x;
          last = x;
        }
    EXPECT_GE(first, 2) << Text(kF, row);
    EXPECT_LE(last, area.size.w - 1 - 2) << Text(kF, row);
    EXPECT_GE(last - first + 3, TextExtentWidth(Text(kF, row).c_str())) << Text(kF, row);
    const TableColumn &real = ColumnPosition[kF], &next = ColumnPosition[kI];
    EXPECT_EQ(area.size.w, real.width);
    EXPECT_EQ(next.x, real.x + real.width);
    PtWidgetArea(next.header, &area);
    EXPECT_EQ(area.pos.x, next.x);
  };
  ShowTable("TABLE", 5);
  const int layoutWidth = ColumnPosition[kF].width;
  for (double value : {-1.5, -123456789.123, 1e15}) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(ReadRecord("TABLE", 5, "B9"));
    Put(gRec, 12, value);
    ASSERT_EQ(CSQuery(8, GszServer, "TABLE", 5, "B9", nullptr, nullptr, ZarnSizeof(5), gRec), 1);
    ShowTable("TABLE", 5);
    ASSERT_EQ(Names()[1], "B9");
    double shown = 0;
    ASSERT_TRUE(TextToReal(Text(kF, 1), &shown)) << Text(kF, 1);
    EXPECT_EQ(shown, value);
    whole(1);
    if (value == -1.5) {
      EXPECT_EQ(ColumnPosition[kF].width, layoutWidth);  // fits as it was
    }
  }
  // Typed into the editor.
  ASSERT_TRUE(ReadRecord("TABLE", 5, "B9"));
  Put(gRec, 12, 0.0);
  ASSERT_EQ(CSQuery(8, GszServer, "TABLE", 5, "B9", nullptr, nullptr, ZarnSizeof(5), gRec), 1);
  ShowTable("TABLE", 5);
  ASSERT_EQ(ColumnPosition[kF].width, layoutWidth);
  DoubleClick(Cell(kF, 0));
  ASSERT_NE(wgt, nullptr);
  PtTestKey(wgt, 'a', Pk_KM_Ctrl);
  PtTestType(wgt, "-987654321.125");
  PtTestKey(wgt, Pk_Return, 0);
  PtTestKey(Focused() ? Focused() : DbForgeWindow(), Pk_Escape, 0);
  double typed = 0;
  ASSERT_TRUE(TextToReal(Text(kF, 0), &typed)) << Text(kF, 0);
  EXPECT_EQ(typed, -987654321.125);
  EXPECT_GT(ColumnPosition[kF].width, layoutWidth);
  whole(0);
}

// A 'D' column's typed text is a whole number stored by its field's type, or refused in words
// at the save with the record left as the server holds it and the row changed: a fraction
// typed ("12,5" read 125, the comma refused and the digits after it taken) and a number beyond
// the field (70000 into a 16-bit code was held at 65535, -5 at 0) store nothing.
TEST_F(Table, ATypedWholeNumberItsFieldRefusesIsToldAndNotSaved) {
  std::string layout = kLayout;
  const std::string n = "18,170,65,N,0,0,Код\n";
  layout.replace(layout.find(n), n.size(), "18,170,65,D,AlarmLevel.dial,6,Код\n");
  ASSERT_TRUE(ts::WriteFile(forge_.root() + "/work/Dial/DbForge/Status.dat", Cp866Of(layout)));
  SetPictServer("");
  SetPictServer(GszServer);
  ShowTable("TABLE", 5);
  ASSERT_EQ(Names()[0], "A10");
  struct Case {
    const char* typed;
    const char* told;  // a part of the words, "" when stored
    std::uint16_t stored;
  } cases[] = {{"12,5", "дробное \"12,5\"", 0}, {"70000", "70000 вне пределов от 0 до 65535", 0},
               {"-5", "-5 вне пределов", 0},       {"1234", "", 1234}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(ReadRecord("TABLE", 5, "A10"));
    const std::vector<std::uint8_t> before(gRec, gRec + ZarnSizeof(5));
    DoubleClick(Cell(kN, 0));
    ASSERT_NE(wgt, nullptr);
    PtSetResource(wgt, Pt_ARG_TEXT_STRING, "", 0);
    gAnswer = Answer{1};
    PtTestType(wgt, c.typed);
    EXPECT_EQ(Text(kN, 0), c.typed);
    PtTestKey(Focused() ? Focused() : DbForgeWindow(), Pk_Escape, 0);
    EXPECT_EQ(save_DB(), !*c.told);
    ASSERT_TRUE(ReadRecord("TABLE", 5, "A10"));
    if (*c.told) {
      EXPECT_EQ(std::vector<std::uint8_t>(gRec, gRec + ZarnSizeof(5)), before);
      ASSERT_FALSE(gAnswer.seen.empty());
      EXPECT_NE(gAnswer.seen.back().find(c.told), std::string::npos) << gAnswer.seen.back();
      EXPECT_EQ(Text(kN, 0), c.typed);  // the typing kept to be mended
    } else {
      EXPECT_TRUE(gAnswer.seen.empty()) << gAnswer.seen[0];
      EXPECT_EQ(Get<std::uint16_t>(gRec, 30), c.stored);
    }
  }
}

// A value chosen from a 'D' field's menu beyond the field's type is refused in words as a
// typed one is, the field keeping what it held: never held at its end nor wrapped round
// (70000 into a 16-bit code was 4464).
TEST_F(Table, AMenuValueBeyondItsFieldIsRefused) {
  std::string layout = kLayout;
  const std::string n = "18,170,65,N,0,0,Код\n";
  layout.replace(layout.find(n), n.size(), "18,170,65,D,Codes.dial,6,Код\n");
  ASSERT_TRUE(ts::WriteFile(forge_.root() + "/work/Dial/DbForge/Status.dat", Cp866Of(layout)));
  ASSERT_TRUE(ts::WriteFile(forge_.root() + "/work/Dial/DbForge/Codes.dial", "Big|70000;Small|5;"));
  SetPictServer("");
  SetPictServer(GszServer);
  ForgeFixture::Select(FindListItem("TABLE", 5, "A10"));
  PtWidget_t* field = ForgeFixture::At(PtText, 170, 65);
  ASSERT_NE(field, nullptr);
  const std::uint16_t held = Get<std::uint16_t>(GstTempRec, 30);
  const std::string shown = PtTestText(field);
  struct {
    int pick;
    std::uint16_t stored;
    bool told;
  } cases[] = {{0, held, true}, {1, 5, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pick);
    gMenuPick = c.pick;
    gMenuDone = false;
    gAnswer = Answer{1};
    unsigned menu = PtAppAddTimer(20, 20, AnswerMenu, nullptr);
    PtTestClickAt(field, 5, 5, Ph_BUTTON_MENU, 1);
    PtAppRemoveTimer(menu);
    EXPECT_TRUE(gMenuDone);
    EXPECT_EQ(Get<std::uint16_t>(GstTempRec, 30), c.stored);
    EXPECT_EQ(std::string(PtTestText(field)), c.told ? shown : std::to_string(c.stored));
    ASSERT_EQ(gAnswer.seen.size(), c.told ? 1u : 0u);
    if (c.told) EXPECT_NE(gAnswer.seen[0].find("70000 вне пределов"), std::string::npos) << gAnswer.seen[0];
  }
}

// A value chosen from a 'D' field's menu over a fraction the field refused is the field's
// number: the refusal goes with the fraction, and the save takes the value the field shows (it
// was refused in the fraction's words, the record not saved).
TEST_F(Table, AMenuValueChosenOverARefusedFractionIsSaved) {
  std::string layout = kLayout;
  const std::string n = "18,170,65,N,0,0,Код\n";
  layout.replace(layout.find(n), n.size(), "18,170,65,D,Codes.dial,6,Код\n");
  ASSERT_TRUE(ts::WriteFile(forge_.root() + "/work/Dial/DbForge/Status.dat", Cp866Of(layout)));
  ASSERT_TRUE(ts::WriteFile(forge_.root() + "/work/Dial/DbForge/Codes.dial", "One|1;Two|2;"));
  SetPictServer("");
  SetPictServer(GszServer);
  ForgeFixture::Select(FindListItem("TABLE", 5, "A10"));
  PtWidget_t* field = ForgeFixture::At(PtText, 170, 65);
  ASSERT_NE(field, nullptr);
  gAnswer = Answer{1};
  PtTestClick(field);
  PtTestKey(field, 'a', Pk_KM_Ctrl);
  PtTestType(field, "1,5");
  PtTestKey(field, Pk_Return, 0);
  ASSERT_FALSE(gAnswer.seen.empty());
  EXPECT_NE(gAnswer.seen.back().find("дробное \"1,5\""), std::string::npos) << gAnswer.seen.back();
  EXPECT_STREQ(PtTestText(field), "1,5");
  gMenuPick = 1;
  gMenuDone = false;
  unsigned menu = PtAppAddTimer(20, 20, AnswerMenu, nullptr);
  PtTestClickAt(field, 5, 5, Ph_BUTTON_MENU, 1);
  PtAppRemoveTimer(menu);
  ASSERT_TRUE(gMenuDone);
  EXPECT_STREQ(PtTestText(field), "2");
  gAnswer = Answer{1};
  PtTestClick(DbForgeWidget("SaveIt"));
  EXPECT_TRUE(gAnswer.seen.empty()) << gAnswer.seen[0];
  ASSERT_TRUE(ReadRecord("TABLE", 5, "A10"));
  EXPECT_EQ(Get<std::uint16_t>(gRec, 30), 2);
}

// Leaving the table after edits asks 30237: no writes nothing, yes writes; a record added in the
// table comes on top, the only row deleted leaves the headers, and a record made then gets its
// row at once.
// A number field whose layout limits pass its field's type (a 16-bit code given 100000, a
// negative minimum) offers only what the field holds, in the form and in the table: a value
// beyond it is never wrapped round into another one.
TEST_F(Table, NumberFieldsOfferOnlyWhatTheirFieldHolds) {
  std::string layout = kLayout;
  const std::string n = "18,170,65,N,0,0,Код\n";
  layout.replace(layout.find(n), n.size(), "18,170,65,N,-5,100000,Код\n");
  ASSERT_TRUE(ts::WriteFile(forge_.root() + "/work/Dial/DbForge/Status.dat", Cp866Of(layout)));
  SetPictServer("");
  SetPictServer(GszServer);
  ForgeFixture::Select(FindListItem("TABLE", 5, "A10"));
  PtWidget_t* field = ForgeFixture::At(PtNumericInteger, 170, 65);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(PtGetLong(field, Pt_ARG_NUMERIC_MIN), 0);
  EXPECT_EQ(PtGetLong(field, Pt_ARG_NUMERIC_MAX), 65535);
  ShowTable("TABLE", 5);
  DoubleClick(Cell(kN, 0));
  ASSERT_NE(wgt, nullptr);
  EXPECT_EQ(PtGetLong(wgt, Pt_ARG_NUMERIC_MIN), 0);
  EXPECT_EQ(PtGetLong(wgt, Pt_ARG_NUMERIC_MAX), 65535);
  PtTestKey(Focused() ? Focused() : DbForgeWindow(), Pk_Escape, 0);
}

TEST_F(Table, SaveQuestionOnTabChangeInsertAndRemove) {
  ShowTable("TABLE", 5);
  for (int answer : {2, 1}) {
    SCOPED_TRACE(answer);
    if (nEditPane != DBF_PANE_TABLE) ShowTable("TABLE", 5);
    // (The hexadecimal column of the same field is written after the decimal one.)
    DoubleClick(Cell(kH, 3));
    ASSERT_NE(wgt, nullptr);
    PtTestKey(wgt, Pk_Down, 0);
    EXPECT_EQ(Text(kH, 3), "0xfe");
    EXPECT_EQ(Text(kN, 3), "255");
    gAnswer.button = answer;
    size_t asked = gAnswer.seen.size();
    PtTestClick(DbForgeWidget("TAB1"));
    ASSERT_EQ(gAnswer.seen.size(), asked + 1);
    EXPECT_EQ(gAnswer.seen.back(), "Строки таблицы изменены. Сохранить их на сервере?");
    EXPECT_EQ(FlagChange, 0);
    ASSERT_TRUE(ReadRecord("TABLE", 5, "DFF"));
    EXPECT_EQ(Get<std::uint16_t>(gRec, 30), answer == 1 ? 254 : 255);
  }
  // The table of one record: a new one goes on top; deleting rows leaves the headers.
  ShowTable("ONE", 5);
  ASSERT_EQ(CntPoint, 1);
  GszRecord[0] = '\0';
  ASSERT_TRUE(ReadRecord("ONE", 5, "ONLY"));
  std::snprintf(GszRecord, sizeof GszRecord, "NEW");
  ASSERT_EQ(CSQuery(8, GszServer, "ONE", 5, "NEW", nullptr, nullptr, ZarnSizeof(5), gRec), 1);
  std::memcpy(GstTempRec, gRec, sizeof gRec);
  add_record_in_table(TableLayout(), 0, 77, "NEW");
  EXPECT_EQ(Names(), (std::vector<std::string>{"NEW", "ONLY"}));
  EXPECT_EQ(AreaPoint[1]->position, 1);
  EXPECT_EQ(Text(kT, 0), "only");
  PhArea_t area{};
  PtWidgetArea(Cell(kT, 1), &area);
  EXPECT_EQ(area.pos.y, 24);
  gAnswer.button = 1;
  for (const char* name : {"NEW", "ONLY"}) {
    PtTestClick(AreaPoint[0]->label);
    EXPECT_STREQ(GszRecord, name);
    EXPECT_EQ(nItemSelLevel, DBF_LEVEL_RECORD);
    PtTestClick(DbForgeWidget("Delete"));
    EXPECT_EQ(CSGetIndex(GszServer, "ONE", 5, name), 0u);
    EXPECT_STREQ(GszRecord, "");
    EXPECT_STREQ(PtTestText(DbForgeWidget("Tag")), " ");
  }
  EXPECT_EQ(CntPoint, 0);
  EXPECT_TRUE(AreaPoint.empty());
  EXPECT_NE(sa_h, nullptr);
  for (const TableColumn& c : ColumnPosition) EXPECT_TRUE(c.cells.empty());
  // A record made while the table shows its headers only gets its row at once.
  ASSERT_EQ(CSQuery(8, GszServer, "ONE", 5, "FIRST", nullptr, nullptr, ZarnSizeof(5), gRec), 1);
  std::memcpy(GstTempRec, gRec, sizeof gRec);
  add_record_in_table(TableLayout(), 0, 78, "FIRST");
  EXPECT_EQ(Names(), std::vector<std::string>{"FIRST"});
  EXPECT_EQ(Text(kT, 0), "only");
  EXPECT_EQ(std::memcmp(GstTempRec, gRec, 300), 0);
}

// The highlighted row saved alone (its cells over the record's other fields), copied and pasted
// onto another row (written only by its save), and saved under a name typed in the Tag field:
// a new record whose row comes below.
TEST_F(Table, RowSaveCopyPasteAndRename) {
  ShowTable("TABLE", 5);
  DoubleClick(Cell(kT, 0));
  ASSERT_NE(wgt, nullptr);
  PtTestType(wgt, "x");
  PtTestClick(AreaPoint[0]->label);
  EXPECT_STREQ(GszRecord, "A10");
  EXPECT_EQ(DoSaveIt(), 1);
  ASSERT_TRUE(ReadRecord("TABLE", 5, "A10"));
  EXPECT_STREQ(reinterpret_cast<const char*>(gRec + 68), "10x");
  EXPECT_EQ(Get<std::uint32_t>(gRec, 24), 0xFF0000u);
  EXPECT_EQ(Get<std::uint16_t>(gRec, 270), 0);
  // A byte the table does not show goes with the copied record.
  gRec[240] = 0x5A;
  ASSERT_EQ(CSQuery(8, GszServer, "TABLE", 5, "A10", nullptr, nullptr, ZarnSizeof(5), gRec), 1);

  PtTestClick(DbForgeWidget("Copy"));
  EXPECT_EQ(GstRecPB.filled, 1);
  PtTestClick(AreaPoint[3]->label);
  EXPECT_STREQ(GszRecord, "DFF");
  PtTestClick(DbForgeWidget("Paste"));
  EXPECT_EQ(Text(kT, 3), "10x");
  EXPECT_EQ(Text(kN, 3), "10");
  EXPECT_EQ(GbRecordModified, 1);
  ASSERT_TRUE(ReadRecord("TABLE", 5, "DFF"));
  EXPECT_STREQ(reinterpret_cast<const char*>(gRec + 68), "ff");
  EXPECT_EQ(DoSaveIt(), 1);
  ASSERT_TRUE(ReadRecord("TABLE", 5, "DFF"));
  EXPECT_STREQ(reinterpret_cast<const char*>(gRec + 68), "10x");
  EXPECT_EQ(Get<std::uint16_t>(gRec, 30), 10);
  EXPECT_EQ(gRec[240], 0x5A);

  // Renamed in the Tag field: saved as a new record, its row below the highlighted one.
  PtTestClick(AreaPoint[1]->label);
  PtWidget_t* tag = DbForgeWidget("Tag");
  PtTestClick(tag);
  PtTestKey(tag, 'a', Pk_KM_Ctrl);
  PtTestType(tag, "B9COPY");
  EXPECT_EQ(DoSaveIt(), 1);
  EXPECT_NE(CSGetIndex(GszServer, "TABLE", 5, "B9COPY"), 0u);
  EXPECT_NE(CSGetIndex(GszServer, "TABLE", 5, "B9"), 0u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A10", "B9", "B9COPY", "C1A", "DFF"}));
  EXPECT_EQ(Text(kT, 2), "9");
  ASSERT_TRUE(ReadRecord("TABLE", 5, "B9COPY"));
  EXPECT_EQ(Get<std::uint8_t>(gRec, 29), 7);

  // A text as long as its whole field: saved with the field's terminating zero.
  PtTestClick(AreaPoint[0]->label);
  PtSetResource(Cell(kT, 0), Pt_ARG_TEXT_STRING, std::string(161, 'a').c_str(), 0);
  EXPECT_EQ(DoSaveIt(), 1);
  ASSERT_TRUE(ReadRecord("TABLE", 5, "A10"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(gRec + 68)), std::string(160, 'a'));
}

// The Save button writes the row the Tag field names. A name typed for a row's new record is
// asked about before another row is chosen: yes makes the record of that row's cells, no
// drops the name, cancel (or the box closed) keeps the row and the name; its own row chosen
// again keeps the name.
TEST_F(Table, SaveWritesTheRowTheTagShows) {
  ShowTable("TABLE", 5);
  PtWidget_t* tag = DbForgeWidget("Tag");
  PtWidget_t* save = DbForgeWidget("SaveIt");
  ASSERT_NE(save, nullptr);
  auto row = [](const char* name) {
    for (TableRow* r : AreaPoint)
      if (PtTestText(r->label) == std::string(name)) return r;
    return static_cast<TableRow*>(nullptr);
  };
  // A row's name chosen, another row's cell edited: that row is the one saved.
  PtTestClick(AreaPoint[0]->label);
  DoubleClick(Cell(kT, 1));
  ASSERT_NE(wgt, nullptr);
  PtTestType(wgt, "y");
  PtTestKey(wgt, Pk_Return, 0);
  EXPECT_STREQ(PtTestText(tag), "B9");
  PtTestClick(save);
  ASSERT_TRUE(ReadRecord("TABLE", 5, "B9"));
  EXPECT_STREQ(reinterpret_cast<const char*>(gRec + 68), "9y");

  enum How { kClick, kDoubleClick, kClickAndReturn };  // how row B9's cell is gone to
  struct Case {
    int answer;        // 1 yes, 2 no, 3 cancel, 0 the box closed
    const char* name;  // typed for row A10's new record
    bool moved;        // the highlight went to the row clicked
    How how = kClick;
  };
  for (const Case& c : {Case{3, "A10X", false}, Case{0, "A10Y", false}, Case{2, "A10Z", true},
                        Case{1, "A10W", true}, Case{3, "A10V", false, kDoubleClick},
                        Case{3, "A10U", false, kClickAndReturn}, Case{1, "A10T", true, kDoubleClick}}) {
    SCOPED_TRACE(c.name);
    PtTestClick(row("A10")->label);
    PtTestClick(tag);
    PtTestKey(tag, 'a', Pk_KM_Ctrl);
    PtTestType(tag, c.name);
    // Its own row chosen again: the name stays.
    PtTestClick(row("A10")->label);
    EXPECT_STREQ(GszRecord, c.name);
    EXPECT_EQ(GbNameModified, 1);
    gAnswer.button = c.answer;
    size_t asked = gAnswer.seen.size();
    TableRow* b9 = row("B9");
    if (c.how == kDoubleClick) DoubleClick(Cell(kT, b9->position));
    else PtTestClick(Cell(kT, b9->position));
    if (c.how == kClickAndReturn) PtTestKey(Cell(kT, b9->position), Pk_Return, 0);
    // A double click asks once; the key on the cell kept refused asks again.
    ASSERT_EQ(gAnswer.seen.size(), asked + (c.how == kClickAndReturn ? 2 : 1));
    EXPECT_EQ(wgt_Point == b9->label, c.moved);
    // The cell editor opens on the row gone to only.
    EXPECT_EQ(wgt != nullptr, c.moved && c.how == kDoubleClick);
    if (!c.moved && c.how != kClickAndReturn) {
      // Double-clicked later while it keeps the focus (after a refused double click or click):
      // asked again, never a dead click.
      PtTestWait(500);
      const size_t before = gAnswer.seen.size();
      DoubleClick(Cell(kT, b9->position));
      EXPECT_EQ(gAnswer.seen.size(), before + 1);
      EXPECT_EQ(wgt, nullptr);
    }
    EXPECT_STREQ(PtTestText(tag), c.moved ? "B9" : c.name);
    EXPECT_STREQ(GszRecord, c.moved ? "B9" : c.name);
    EXPECT_EQ(CSGetIndex(GszServer, "TABLE", 5, c.name) != 0, c.answer == 1);
    // What the Save button writes is what the Tag shows: never row B9's cells under the name.
    PtTestClick(save);
    EXPECT_EQ(CSGetIndex(GszServer, "TABLE", 5, c.name) != 0, c.answer != 2);
    if (c.answer != 2) {
      ASSERT_TRUE(ReadRecord("TABLE", 5, c.name));
      EXPECT_STREQ(reinterpret_cast<const char*>(gRec + 68), "10");
    }
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"A10", "A10T", "A10U", "A10V", "A10W", "A10Y", "A10X",
                                               "B9", "C1A", "DFF"}));
}

// The table shown over a selected record, no row highlighted: a copy takes the record as the
// server holds it, not the image the table cleared.
TEST_F(Table, CopyWithoutHighlightedRowTakesTheRecord) {
  ForgeFixture::Select(FindListItem("TABLE", 5, "B9"));
  PtTestClick(DbForgeWidget("TAB4"));
  ASSERT_EQ(CntPoint, 4);
  ASSERT_EQ(nItemSelLevel, DBF_LEVEL_RECORD);
  ASSERT_EQ(wgt_Point, nullptr);
  PtTestClick(DbForgeWidget("Copy"));
  EXPECT_EQ(GstRecPB.filled, 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(GstRecPB.image + 68), "9");
  EXPECT_EQ(Get<std::uint16_t>(GstRecPB.image, 270), 300);
}

// A row name chosen in the table, then a form section: the form shows that row's record as
// the server holds it (or as pasted onto the row), and saves it.
TEST_F(Table, FormAfterTableShowsTheRowRecord) {
  ShowTable("TABLE", 5);
  PtTestClick(AreaPoint[1]->label);
  ASSERT_STREQ(GszRecord, "B9");
  PtTestClick(DbForgeWidget("TAB1"));
  PtWidget_t* description = ForgeFixture::At(PtText, 170, 40);
  ASSERT_NE(description, nullptr);
  EXPECT_STREQ(PtTestText(description), "9");
  EXPECT_EQ(DoSaveIt(), 1);
  ASSERT_TRUE(ReadRecord("TABLE", 5, "B9"));
  EXPECT_EQ(Get<std::uint16_t>(gRec, 270), 300);
  // A record pasted onto a row goes with it into the form.
  PtTestClick(DbForgeWidget("TAB4"));
  PtTestClick(AreaPoint[0]->label);
  PtTestClick(DbForgeWidget("Copy"));
  PtTestClick(AreaPoint[3]->label);
  PtTestClick(DbForgeWidget("Paste"));
  PtTestClick(DbForgeWidget("TAB1"));
  description = ForgeFixture::At(PtText, 170, 40);
  ASSERT_NE(description, nullptr);
  EXPECT_STREQ(PtTestText(description), "10");
  EXPECT_EQ(GbRecordModified, 1);
  EXPECT_EQ(DoSaveIt(), 1);
  ASSERT_TRUE(ReadRecord("TABLE", 5, "DFF"));
  EXPECT_STREQ(reinterpret_cast<const char*>(gRec + 68), "10");
}

// Sorting: the name descending first; a column ascending first, its direction its own; numbers
// by value, texts by bytes, hexadecimal by value, colours by value; a label column not at all.
TEST_F(Table, Sorting) {
  ShowTable("TABLE", 5);
  PtWidget_t* nameHeader = PtTestFind(DbForgeWidget("RecordData"), "Имя записи");
  ASSERT_NE(nameHeader, nullptr);
  using Names_t = std::vector<std::string>;
  struct SortCase {
    int col;  // -1: the name header
    Names_t order;
  } cases[] = {
      {-1, {"DFF", "C1A", "B9", "A10"}},
      {-1, {"A10", "B9", "C1A", "DFF"}},
      {kN, {"B9", "A10", "C1A", "DFF"}},
      {kT, {"A10", "C1A", "B9", "DFF"}},
      {kN, {"DFF", "C1A", "A10", "B9"}},
      {kH, {"B9", "A10", "C1A", "DFF"}},
      {kColour, {"DFF", "B9", "C1A", "A10"}},
      {kT, {"DFF", "B9", "C1A", "A10"}},
      {kL, {"DFF", "B9", "C1A", "A10"}},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.col);
    DoubleClickHeader(c.col < 0 ? nameHeader : ColumnPosition[c.col].header);
    EXPECT_EQ(Names(), c.order);
    for (size_t r = 0; r < AreaPoint.size(); ++r) {
      EXPECT_EQ(AreaPoint[r]->position, static_cast<int>(r));
      PhArea_t area{};
      PtWidgetArea(AreaPoint[r]->label, &area);
      EXPECT_EQ(area.pos.y, static_cast<int>(24 * r));
      for (const TableColumn& col : ColumnPosition) {
        EXPECT_EQ(CellInfoOf(col.cells[r])->row, AreaPoint[r]);
        PtWidgetArea(col.cells[r], &area);
        EXPECT_EQ(area.pos.y, static_cast<int>(24 * r));
      }
    }
  }
  EXPECT_EQ(ColumnPosition[kL].direction, 0);
  EXPECT_EQ(Text(kT, 0), "ff");
  EXPECT_STREQ(PtTestText(DbForgeWidget("Tag")), " ");
}

// An 'N' column of an unsigned 32-bit field sorts its values above 2^31 as the numbers they are,
// not wrapped to negatives.
TEST_F(Table, SortingUnsignedNumbersBeyondTheSignedRange) {
  std::string layout = kLayout;
  const std::string n = "18,170,65,N,0,0,Код\n";
  layout.replace(layout.find(n), n.size(), "10,170,65,N,0,0,Флаги\n");
  ASSERT_TRUE(ts::WriteFile(forge_.root() + "/work/Dial/DbForge/Status.dat", Cp866Of(layout)));
  SetPictServer("");
  SetPictServer(GszServer);
  ASSERT_TRUE(ReadRecord("TABLE", 5, "DFF"));
  Put<std::uint32_t>(gRec, 20, 3000000000u);
  ASSERT_EQ(CSQuery(8, GszServer, "TABLE", 5, "DFF", nullptr, nullptr, ZarnSizeof(5), gRec), 1);
  ShowTable("TABLE", 5);
  ASSERT_EQ(Text(kN, 3), "3000000000");
  DoubleClickHeader(ColumnPosition[kN].header);
  EXPECT_EQ(Names(), (std::vector<std::string>{"B9", "A10", "C1A", "DFF"}));
}

// A real column holding a NaN sorts its numbers in order and the NaN after them (before them
// the other way round).
TEST_F(Table, SortingARealColumnWithANaN) {
  const struct {
    const char* name;
    double value;
  } values[] = {{"A10", 3}, {"B9", std::nan("")}, {"C1A", 1}, {"DFF", 2}};
  for (const auto& v : values) {
    ASSERT_TRUE(ReadRecord("TABLE", 5, v.name));
    Put<double>(gRec, 12, v.value);
    ASSERT_EQ(CSQuery(8, GszServer, "TABLE", 5, v.name, nullptr, nullptr, ZarnSizeof(5), gRec), 1);
  }
  ShowTable("TABLE", 5);
  DoubleClickHeader(ColumnPosition[kF].header);
  EXPECT_EQ(Names(), (std::vector<std::string>{"C1A", "DFF", "A10", "B9"}));
  DoubleClickHeader(ColumnPosition[kF].header);
  EXPECT_EQ(Names(), (std::vector<std::string>{"B9", "A10", "DFF", "C1A"}));
}

// The name sort brings rows into view that were never drawn (more rows than the view holds):
// they are drawn at once, as after a column's sort.
TEST_F(Table, SortingByNameDrawsTheRowsItBringsIntoView) {
  ASSERT_TRUE(ReadRecord("TABLE", 5, "A10"));
  for (int i = 0; i < 60; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "Z%02d", i);
    ASSERT_EQ(CSQuery(8, GszServer, "TABLE", 5, name, nullptr, nullptr, ZarnSizeof(5), gRec), 1);
  }
  ShowTable("TABLE", 5);
  ASSERT_GT(AreaPoint.size(), 60u);
  ASSERT_FALSE(PtWidgetIsRealized(AreaPoint.back()->label)) << "the last rows are not drawn yet";
  PtWidget_t* nameHeader = PtTestFind(DbForgeWidget("RecordData"), "Имя записи");
  ASSERT_NE(nameHeader, nullptr);
  DoubleClickHeader(nameHeader);  // descending: Z59 first
  EXPECT_EQ(PtTestText(AreaPoint[0]->label), std::string("Z59"));
  for (int r = 0; r < 5; ++r) {
    SCOPED_TRACE(r);
    EXPECT_TRUE(PtWidgetIsRealized(AreaPoint[r]->label));
    for (const TableColumn& col : ColumnPosition) EXPECT_TRUE(PtWidgetIsRealized(col.cells[r]));
  }
}

// Dragging a column header: less than half the narrower width moves nothing, past it the
// columns and their cells swap; one direction per drag; the arrows follow the new order.
TEST_F(Table, ColumnDrag) {
  ShowTable("TABLE", 5);
  PtWidget_t* pane = DbForgeWidget("RecordData");
  PhArea_t headers{};
  PtWidgetArea(sa_h, &headers);
  PtWidget_t* nHeader = ColumnPosition[kN].header;
  PtWidget_t* hHeader = ColumnPosition[kH].header;
  PtWidget_t* nStack = ColumnPosition[kN].group;
  int nX = ColumnPosition[kN].x, nW = ColumnPosition[kN].width, hW = ColumnPosition[kH].width;
  int half = std::min(nW, hW) / 2;
  int y = headers.pos.y + 10;
  // The column's cell focused scrolls the headers to it.
  PtTestClick(Cell(kN, 0));
  PhPoint_t* scroll = nullptr;
  PtGetResource(sa_h, Pt_ARG_SCROLL_AREA_POS, &scroll, 0);
  ASSERT_NE(scroll, nullptr);
  int sx = scroll->x;
  auto paneX = [&](int x) { return headers.pos.x + x - sx; };
  PtTestPress(nHeader, 5, 10, Ph_BUTTON_SELECT);
  EXPECT_EQ(PtGetLong(nHeader, Pt_ARG_FILL_COLOR), 0xFFFF00);
  PtTestMove(pane, paneX(nX + 5 + half - 2), y, Ph_BUTTON_SELECT);
  EXPECT_EQ(ColumnPosition[kN].header, nHeader);
  PtTestMove(pane, paneX(nX + 5 + half + 2), y, Ph_BUTTON_SELECT);
  ASSERT_EQ(ColumnPosition[kN].header, hHeader);
  EXPECT_EQ(ColumnPosition[kH].header, nHeader);
  EXPECT_EQ(ColumnPosition[kN].x, nX);
  EXPECT_EQ(ColumnPosition[kH].x, nX + hW);
  PhArea_t area{};
  PtWidgetArea(nStack, &area);
  EXPECT_EQ(area.pos.x, nX + hW);
  // Back left in the same drag: nothing moves.
  PtTestMove(pane, paneX(nX - 30), y, Ph_BUTTON_SELECT);
  EXPECT_EQ(ColumnPosition[kH].header, nHeader);
  PtTestRelease(pane, paneX(nX - 30), y, Ph_BUTTON_SELECT);
  PtWidgetArea(nHeader, &area);
  EXPECT_EQ(area.pos.x, nX + hW);
  EXPECT_EQ(PtGetLong(nHeader, Pt_ARG_FILL_COLOR), 0xC0C0C0);
  EXPECT_EQ(*static_cast<const int*>(PtGetData(nHeader, Pt_ARG_USER_DATA, nullptr)), int(kH));
  EXPECT_EQ(*static_cast<const int*>(PtGetData(hHeader, Pt_ARG_USER_DATA, nullptr)), int(kN));
  // The arrows and the cells' columns follow.
  PtTestClick(Cell(kT, 0));
  PtTestKey(Cell(kT, 0), Pk_Right, 0);
  EXPECT_EQ(Focused(), Cell(kN, 0));
  EXPECT_EQ(CellColumn(Cell(kN, 0)), int(kN));
  EXPECT_EQ(PtWidgetParent(Cell(kN, 0)), ColumnPosition[kN].group);
  EXPECT_EQ(Text(kN, 3), "0xff");
  // A new drag moves it back left.
  PtTestPress(nHeader, 5, 10, Ph_BUTTON_SELECT);
  PtTestMove(pane, paneX(nX + hW + 5 - half - 2), y, Ph_BUTTON_SELECT);
  PtTestRelease(pane, paneX(nX + hW + 5 - half - 2), y, Ph_BUTTON_SELECT);
  EXPECT_EQ(ColumnPosition[kN].header, nHeader);
  EXPECT_EQ(ColumnPosition[kN].x, nX);
}

// The right button in a number, real or choice editor opens the menu that writes its value
// into every row of the column, as in a text editor; the rows saved hold it.
TEST_F(Table, ApplyToAllFromNumberRealAndChoiceEditors) {
  ShowTable("TABLE", 5);
  struct Case {
    int col;
    std::string shown;
  } cases[] = {{kN, "77"}, {kF, ""}, {kC, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.col);
    DoubleClick(Cell(c.col, 0));
    ASSERT_NE(wgt, nullptr);
    if (c.col == kN) {
      PtTestKey(wgt, 'a', Pk_KM_Ctrl);
      PtTestType(wgt, "77");
      PtTestKey(wgt, Pk_Return, 0);
    }
    const std::string value = Text(c.col, 0);
    gAnswer.button = 1;
    gAnswer.seen.clear();
    gMenuPick = 0;
    gMenuDone = false;
    unsigned menu = PtAppAddTimer(20, 20, AnswerMenu, nullptr);
    PtTestClickAt(wgt, 5, 5, Ph_BUTTON_MENU, 1);
    PtTestWaitUntil([] { return gMenuDone && !gAnswer.seen.empty(); }, 3000);
    PtAppRemoveTimer(menu);
    EXPECT_TRUE(gMenuDone);
    ASSERT_FALSE(gAnswer.seen.empty());
    for (int r = 1; r < 4; ++r) {
      EXPECT_EQ(Text(c.col, r), value) << r;
      EXPECT_EQ(AreaPoint[r]->state, 1) << r;
    }
    if (wgt) PtTestKey(wgt, Pk_Escape, 0);
  }
  EXPECT_TRUE(save_DB());
  for (const RecordSetup& r : kRecords) {
    ASSERT_TRUE(ReadRecord("TABLE", 5, r.name)) << r.name;
    EXPECT_EQ(Get<std::uint16_t>(gRec, 30), 77) << r.name;
    EXPECT_EQ(Get<std::uint8_t>(gRec, 29), 2) << r.name;  // A10's alarm level
  }
}

// On the demo plant: BOILER copied to a new group, a column of its numeric records edited in
// the table and saved on leaving it, read back equal.
TEST(TableDemo, CopiedGroupColumnEditedAndSaved) {
  ASSERT_EQ(PtInit("table_test"), 0);
  ForgeFixture forge;
  std::string error = forge.Open(DOVREL_SOURCE_DIR);
  if (error.find("not built") != std::string::npos) GTEST_SKIP() << error;
  ASSERT_EQ(error, "");
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  gAnswer = Answer{};
  gAnswer.button = 1;
  ForgeFixture::Select(PtTreeItemParent(FindListItem("BOILER", 1, nullptr)));
  PtTestClick(DbForgeWidget("Copy"));
  ASSERT_EQ(CSQuery(1, GszServer, "BOILER2", 0, nullptr, nullptr, nullptr, 0, nullptr), 1);
  BuildDynTree();
  PtTreeItem_t* copy = nullptr;
  for (DbTreeNode* n = forge::gNodes; n; n = n->next)
    if (n->level == DBF_LEVEL_GROUP && std::strcmp(n->name, "BOILER2") == 0) copy = n->item;
  ASSERT_NE(copy, nullptr);
  ForgeFixture::Select(copy);
  PtTestClick(DbForgeWidget("Paste"));
  ForgeFixture::Select(FindListItem("BOILER2", 1, nullptr));
  PtTestClick(DbForgeWidget("TAB4"));
  ASSERT_EQ(CntPoint, 4);
  int units = -1;
  for (size_t c = 0; c < ColumnPosition.size(); ++c)
    if (ColumnPosition[c].item->fieldId == 32) units = static_cast<int>(c);
  ASSERT_GE(units, 0);
  PtWidget_t* cell = ColumnPosition[units].cells[0];
  PtTestClickAt(cell, 5, 5, Ph_BUTTON_SELECT, 2);
  ASSERT_NE(wgt, nullptr);
  PtSetResource(wgt, Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(wgt, "kPa");
  gMenuPick = 0;
  gMenuDone = false;
  unsigned menu = PtAppAddTimer(20, 20, AnswerMenu, nullptr);
  PtTestClickAt(wgt, 5, 5, Ph_BUTTON_MENU, 1);
  PtAppRemoveTimer(menu);
  std::vector<std::string> names;
  for (TableRow* row : AreaPoint) names.push_back(RowName(row));
  PtTestClick(DbForgeWidget("TAB1"));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(ReadRecord("BOILER2", 1, name.c_str()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(gRec + 288)), "kPa");
    static std::uint8_t source[DBF_RECORD_MAX];
    ASSERT_EQ(CSQuery(6, GszServer, "BOILER", 1, name.c_str(), nullptr, nullptr, ZarnSizeof(1), source), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(gRec + 68)),
              std::string(reinterpret_cast<const char*>(source + 68)));
  }
  PtAppRemoveTimer(timer);
  forge.Close();
}

// On the demo plant: a numeric record's value cell shows the row's own display precision, and
// its editor takes every digit typed, whatever record was read before; Apply-to-all writes the
// value typed into every row, not a whole number.
TEST(TableDemo, AValueCellEditorTakesEveryDigitTyped) {
  ASSERT_EQ(PtInit("table_test"), 0);
  ForgeFixture forge;
  std::string error = forge.Open(DOVREL_SOURCE_DIR);
  if (error.find("not built") != std::string::npos) GTEST_SKIP() << error;
  ASSERT_EQ(error, "");
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  gAnswer = Answer{};
  gAnswer.button = 1;
  ASSERT_TRUE(ReadRecord("BOILER", 1, "PRESSURE"));
  Put(gRec, 12, 6.816537944921383);
  ASSERT_EQ(CSQuery(8, GszServer, "BOILER", 1, "PRESSURE", nullptr, nullptr, ZarnSizeof(1), gRec), 1);
  const std::uint16_t precision = Get<std::uint16_t>(gRec, 400);
  ASSERT_GT(precision, 0);
  ForgeFixture::Select(FindListItem("BOILER", 1, nullptr));
  PtTestClick(DbForgeWidget("TAB4"));
  const int col = find_num_col_by_fid(1);
  ASSERT_GE(col, 0);
  const int row = isNewPoint("PRESSURE");
  ASSERT_GE(row, 0);
  char told[64];
  std::snprintf(told, sizeof told, "%.*f", std::min<int>(precision, 15), 6.816537944921383);
  EXPECT_EQ(std::string(PtTestText(ColumnPosition[col].cells[row])), told);
  PtTestClickAt(ColumnPosition[col].cells[row], 5, 5, Ph_BUTTON_SELECT, 2);
  ASSERT_NE(wgt, nullptr);
  // The editor opens on the value as the record holds it, every digit.
  EXPECT_EQ(std::strtod(PtTestText(wgt), nullptr), 6.816537944921383) << PtTestText(wgt);
  PtTestKey(wgt, 'a', Pk_KM_Ctrl);
  PtTestType(wgt, "12.34567");
  PtTestKey(wgt, Pk_Return, 0);
  EXPECT_EQ(std::strtod(PtTestText(ColumnPosition[col].cells[row]), nullptr), 12.34567)
      << PtTestText(ColumnPosition[col].cells[row]);
  PtTestClickAt(ColumnPosition[col].cells[row], 5, 5, Ph_BUTTON_SELECT, 2);
  ASSERT_NE(wgt, nullptr);
  gMenuPick = 0;
  gMenuDone = false;
  unsigned menu = PtAppAddTimer(20, 20, AnswerMenu, nullptr);
  PtTestClickAt(wgt, 5, 5, Ph_BUTTON_MENU, 1);
  PtAppRemoveTimer(menu);
  ASSERT_TRUE(gMenuDone);
  std::vector<std::string> names;
  for (TableRow* r : AreaPoint) names.push_back(RowName(r));
  PtTestClick(DbForgeWidget("TAB1"));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(ReadRecord("BOILER", 1, name.c_str()));
    EXPECT_EQ(Get<double>(gRec, 12), 12.34567);
  }
  PtAppRemoveTimer(timer);
  forge.Close();
}

}  // namespace

