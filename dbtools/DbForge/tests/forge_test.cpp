// DbForge against the real server on the demo plant: the tree, a record's form, edits in the
// record image, and the save read back from the server.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "client/access.h"
#include "client/codepage.h"
#include "client/iosmgr.h"
#include "client/menus.h"
#include "client/records.h"
#include "client/valproc.h"
#include "dbtools/DbForge/src/forge_internal.h"
#include "dbtools/DbForge/table.h"
#include "dbtools/DbForge/tools/forge_fixture.h"
#include "dbtools/DbForge/tools/forge_requests.h"
#include "platform/gui/fonts.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/windowfit.h"
#include "platform/testsupport/xdisplay.h"
#include "suite/dvltesting.h"
#include "demo/testing/other_server.h"
#include "demo/testing/users.h"

namespace {

std::string FieldText(const std::uint8_t* image, int offset) {
  return std::string(reinterpret_cast<const char*>(image + offset));
}

// A text as the records hold it (CP866), and as the widgets show it (UTF-8).
std::string Cp866(const char* utf8) {
  char out[512];
  unc_to_cp866(utf8, out, sizeof out);
  return out;
}
std::string Utf8(const std::string& cp866) {
  char out[1024];
  cp866_to_unc(cp866.c_str(), out, sizeof out);
  return out;
}

// The operator clicks the field, selects its text and types (Enter after it when enter).
void Retype(PtWidget_t* field, const char* text, bool enter = true) {
  PtTestClick(field);
  PtTestKey(field, 'a', Pk_KM_Ctrl);
  if (*text) PtTestType(field, text);
  else PtTestKey(field, Pk_BackSpace, 0);
  if (enter) PtTestKey(field, Pk_Return, 0);
}

// DbForge started on the demo plant's server for one test (PtInit, the fixture, the program
// opened); the test is skipped when the plant's programs are not built.
#define OPEN_FORGE_OR_SKIP(forge)                                            \
  ASSERT_EQ(PtInit("dbforge_test"), 0);                                      \
  ForgeFixture forge;                                                        \
  {                                                                          \
    std::string error = forge.Open(DOVREL_SOURCE_DIR);                       \
    if (error.find("not built") != std::string::npos) GTEST_SKIP() << error; \
    ASSERT_EQ(error, "");                                                    \
  }

TEST(DbForge, TreeFormEditsAndSave) {
  OPEN_FORGE_OR_SKIP(forge);

  // The tree: groups, record types labelled by message with their count, records.
  std::string count = PtTestText(DbForgeWidget("Count"));
  EXPECT_EQ(count.size(), 5u);
  int records = 0;
  for (DbTreeNode* n = forge::gNodes; n; n = n->next) records += n->level == DBF_LEVEL_RECORD;
  EXPECT_EQ(std::atoi(count.c_str()), records);
  PtTreeItem_t* type = FindListItem("BOILER", 1, nullptr);
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(PtTreeItemText(type), "Числовая [ 4 ]");
  PtTreeItem_t* record = FindListItem("BOILER", 1, "TEMP_OUT");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(FindListItem("BOILER", 1, "NO_SUCH"), nullptr);

  // A type selected: the pane is empty, the Tag field holds one blank.
  ForgeFixture::Select(type);
  EXPECT_EQ(nItemSelLevel, DBF_LEVEL_TYPE);
  EXPECT_STREQ(PtTestText(DbForgeWidget("Tag")), " ");

  // The record's form, section 0.
  ForgeFixture::Select(record);
  EXPECT_EQ(nItemSelLevel, DBF_LEVEL_RECORD);
  EXPECT_STREQ(PtTestText(DbForgeWidget("Tag")), "TEMP_OUT");
  PtWidget_t* description = ForgeFixture::At(PtText, 170, 40);
  ASSERT_NE(description, nullptr);
  EXPECT_STREQ(PtTestText(description), "Температура воды на выходе котла");
  EXPECT_NE(PtTestFind(DbForgeWidget("RecordData"), "Описание"), nullptr);
  // The alarm code, a hexadecimal field, is marked as one.
  PtWidget_t* code = ForgeFixture::At(PtNumericInteger, 170, 140);
  ASSERT_NE(code, nullptr);
  EXPECT_STREQ(PtGetString(code, Pt_ARG_NUMERIC_PREFIX), "0x");
  EXPECT_EQ(PtGetLong(code, Pt_ARG_NUMERIC_VALUE), 1100);

  // Edits go into the record image.
  Retype(description, "Outlet temperature");
  EXPECT_EQ(FieldText(GstTempRec, 68), "Outlet temperature");
  EXPECT_EQ(GbRecordModified, 1);

  // Field 14 set clears field 15 (the historian flags are exclusive).
  PtWidget_t* hist = ForgeFixture::At(PtToggleButton, 170, 190);
  PtWidget_t* fast = ForgeFixture::At(PtToggleButton, 380, 190);
  ASSERT_NE(hist, nullptr);
  ASSERT_NE(fast, nullptr);
  if (!PtTestIsSet(fast)) PtTestClick(fast);
  std::uint32_t flags;
  std::memcpy(&flags, GstTempRec + 20, 4);
  EXPECT_TRUE(flags & 0x1000);
  if (PtTestIsSet(hist)) PtTestClick(hist);
  PtTestClick(hist);
  std::memcpy(&flags, GstTempRec + 20, 4);
  EXPECT_TRUE(flags & 0x800);
  EXPECT_FALSE(flags & 0x1000);
  EXPECT_FALSE(PtTestIsSet(fast));

  // Tab changes keep the edits: they live in the image.
  PtTestClick(DbForgeWidget("TAB2"));
  EXPECT_EQ(nEditPane, 1);
  EXPECT_EQ(ForgeFixture::At(PtText, 170, 40), nullptr);
  PtTestClick(DbForgeWidget("TAB1"));
  description = ForgeFixture::At(PtText, 170, 40);
  ASSERT_NE(description, nullptr);
  EXPECT_STREQ(PtTestText(description), "Outlet temperature");

  // Section 2: the I/O server choice; "*NONE*" stores 0, IOSim draws its own form below.
  PtTestClick(DbForgeWidget("TAB3"));
  EXPECT_EQ(GuIOServerId, 0);
  for (int pos : {1, 2, 1}) {
    SCOPED_TRACE(pos);
    PtWidget_t* ios = ForgeFixture::At(PtComboBox, 170, 40);
    ASSERT_NE(ios, nullptr);
    PtTestSelect(ios, pos);
    int chosen = pos == 1 ? 1 : 0;  // IOSim, then "*NONE*"
    EXPECT_EQ(GuIOServerId, chosen);
    EXPECT_EQ(GstTempRec[270], chosen);
    EXPECT_EQ(PtTestFind(DbForgeWidget("RecordData"), "Имитатор IOSim") != nullptr, chosen == 1);
  }

  // The save button writes the image; read back equal.
  PtTestClick(DbForgeWidget("SaveIt"));
  EXPECT_EQ(GbRecordModified, 0);
  EXPECT_EQ(GbDataChanged, 1);
  static std::uint8_t back[DBF_RECORD_MAX];
  ASSERT_EQ(CSQuery(6, GszServer, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, ZarnSizeof(1), back), 1);
  EXPECT_EQ(FieldText(back, 68), "Outlet temperature");
  std::uint32_t stored;
  std::memcpy(&stored, back + 20, 4);
  EXPECT_EQ(stored & 0x1800u, 0x800u);
  EXPECT_EQ(back[270], 1);

  // A rename through the Tag field creates the new record, keeps the old, selects the new.
  PtWidget_t* tag = DbForgeWidget("Tag");
  Retype(tag, "TEMP_OUT2", false);
  EXPECT_EQ(GbNameModified, 1);
  PtTestClick(DbForgeWidget("SaveIt"));
  EXPECT_EQ(GbNameModified, 0);
  EXPECT_EQ(GbRecordModified, 0);
  EXPECT_NE(CSGetIndex(GszServer, "BOILER", 1, "TEMP_OUT2"), 0u);
  EXPECT_NE(CSGetIndex(GszServer, "BOILER", 1, "TEMP_OUT"), 0u);
  PtTreeItem_t* renamed = FindListItem("BOILER", 1, "TEMP_OUT2");
  ASSERT_NE(renamed, nullptr);
  PtTreeItem_t* current = PtTreeGetCurrent(DbForgeWidget("DbList"));
  EXPECT_EQ(current, renamed) << PtTreeItemText(current) << " " << GszGroup << " " << GszRecord;
  forge.Close();
}

// Made as small as it goes, the window shows every control whole, whatever the pane shows (a
// section of the form, the I/O server's form below its choice, the table): the picture is wider
// than the screen, and the server box, the last tabs and the pane's fields were cut off. Made
// large again, the frame follows the window: the server box and the pane to its right edge, the
// pane to its bottom, the form's fields and the table's values to the pane's new width.
TEST(DbForge, MadeSmallNothingIsCutAndMadeLargeEverythingFollows) {
  namespace ts = dovrel::test;
  OPEN_FORGE_OR_SKIP(forge);
  PtWidget_t* window = DbForgeWindow();
  ASSERT_TRUE(ForgeFixture::ClickTree(FindListItem("BOILER", 1, "TEMP_OUT")));
  auto area = [](PtWidget_t* w) {
    PhArea_t a{};
    if (w) PtWidgetArea(w, &a);
    return a;
  };
  struct Case {
    const char* tab;
    bool ioServer;  // IOSim chosen: its form drawn below the choice
    int field[2];   // a field that follows the pane's width (x, y), none for the table
  } cases[] = {{"TAB1", false, {170, 40}}, {"TAB4", false, {-1, -1}}, {"TAB3", true, {170, 40}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    PtTestClick(DbForgeWidget(c.tab));
    if (c.ioServer) PtTestSelect(ForgeFixture::At(PtComboBox, 170, 40), 1);
    ASSERT_EQ(PtTestWindowResize(window, 40, 40), 0);
    EXPECT_EQ(PtTestJoin(ts::ControlsNotWhole(window)), "") << "made small";
    const PhArea_t small = area(window);
    EXPECT_LT(small.size.w, 901);
    PtWidget_t* field = c.field[0] < 0 ? sa_p
                                       : c.ioServer ? ForgeFixture::At(PtComboBox, c.field[0], c.field[1])
                                                    : ForgeFixture::At(PtText, c.field[0], c.field[1]);
    ASSERT_NE(field, nullptr);
    const PhArea_t narrow = area(field);
    const int w = small.size.w + 300, h = small.size.h + 60;
    ASSERT_EQ(PtTestWindowResize(window, w, h), 0);
    ASSERT_EQ(area(window).size.w, w);
    EXPECT_EQ(PtTestJoin(ts::ControlsNotWhole(window)), "") << "made large";
    const PhArea_t pane = area(DbForgeWidget("RecordData")), server = area(DbForgeWidget("ServerSel")),
                   last = area(DbForgeWidget("TAB4")), tree = area(DbForgeWidget("DbList"));
    EXPECT_EQ(pane.pos.x + pane.size.w, w - 4);
    EXPECT_EQ(pane.pos.y + pane.size.h, h - 4);
    EXPECT_EQ(tree.pos.y + tree.size.h, h - 4);
    EXPECT_EQ(last.pos.x + last.size.w, w - 4);
    EXPECT_EQ(server.pos.x + server.size.w, w - 6);
    // Forty characters wide at most, less what would lie past the pane; the table's values take
    // the pane's whole new width.
    if (field == sa_p) {
      EXPECT_EQ(area(field).size.w, narrow.size.w + 300);
    } else {
      const PhArea_t before = narrow;
      EXPECT_EQ(area(field).size.w, std::min(40 * forge::Unit(), pane.size.w - 10 - 170));
      EXPECT_EQ(before.size.w, std::min(40 * forge::Unit(), pane.size.w - 300 - 10 - 170));
    }
  }
  forge.Close();
}

// On a screen smaller than its picture (800 by 600, under a window manager), the window opens no
// larger than the screen, and each section of the form, the I/O server's form and the table show
// every control whole: it opened at its picture's size, its server box and its last tab past the
// screen's right edge. The record's form makes the window wider than it opened (up to the
// screen): its frame stays on the screen (the window manager left it where it stood at times,
// its right side past the edge).
TEST(DbForge, OnASmallScreenTheWindowOpensWithinItAndShowsEveryControl) {
  namespace ts = dovrel::test;
  constexpr int kWidth = 800, kHeight = 600;
  ts::XDisplay display(kWidth, kHeight);
  if (!display.why().empty()) GTEST_SKIP() << display.why();
  ASSERT_EQ(display.error(), "");
  display.Use();
  OPEN_FORGE_OR_SKIP(forge);
  PtWidget_t* window = DbForgeWindow();
  ts::XDisplay::Frame frame;
  // The window manager moves the frame when it gets to it: what is waited for is the frame on
  // the screen.
  auto onScreen = [&] {
    frame = display.FrameOf(PtWindowNativeId(window));
    return frame.shown && frame.x >= 0 && frame.y >= 0 && frame.x + frame.w <= kWidth &&
           frame.y + frame.h <= kHeight;
  };
  auto where = [&] {
    return std::to_string(frame.x) + "," + std::to_string(frame.y) + " " + std::to_string(frame.w) + "x" +
           std::to_string(frame.h);
  };
  ASSERT_TRUE(PtTestWaitUntil([&] { return (frame = display.FrameOf(PtWindowNativeId(window))).shown; }, 20000));
  EXPECT_TRUE(PtTestWaitUntil(onScreen, 5000)) << where();
  ASSERT_TRUE(ForgeFixture::ClickTree(FindListItem("BOILER", 1, "TEMP_OUT")));
  for (const char* tab : {"TAB1", "TAB2", "TAB3", "TAB4"}) {
    SCOPED_TRACE(tab);
    PtTestClick(DbForgeWidget(tab));
    EXPECT_TRUE(PtTestWaitUntil(onScreen, 5000)) << where();
    EXPECT_EQ(PtTestJoin(ts::ControlsNotWhole(window)), "");
  }
  forge.Close();
}

// An I/O server's form that holds an I/O server choice of its own: drawn once below the
// record's section, its choice a combo box like any other (it draws no form again).
TEST(DbForge, IOServerFormWithItsOwnServerChoice) {
  OPEN_FORGE_OR_SKIP(forge);
  std::string form = dovrel::test::ReadFile(forge.root() + "/mvr/IOServers/IOSimNumeric.dat");
  ASSERT_FALSE(form.empty());
  ASSERT_TRUE(dovrel::test::WriteFile(forge.root() + "/mvr/IOServers/IOSimNumeric.dat",
                                      form + "21,170,160,I,IOS\n"));
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  PtTestClick(DbForgeWidget("TAB3"));
  PtTestSelect(ForgeFixture::At(PtComboBox, 170, 40), 1);  // IOSim
  EXPECT_EQ(GuIOServerId, 1);
  EXPECT_NE(PtTestFind(DbForgeWidget("RecordData"), "Имитатор IOSim"), nullptr);
  PtWidget_t* own = ForgeFixture::At(PtComboBox, 170, 160);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(PtGetLong(own, Pt_ARG_CBOX_SEL_ITEM), 1);
  forge.Close();
}

// The operator's answer to the next question box: the button pressed; the text seen is kept.
struct Answer {
  int button = 2;
  std::string text;
  int shown = 0;
};
Answer gAnswer;
int AnswerBox(void*, unsigned) {
  static unsigned long answered = 0;  // the box answered last, until it is gone
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message || PtWidgetRid(PtGetWindow(message)) == answered) return Pt_CONTINUE;
  answered = PtWidgetRid(PtGetWindow(message));
  gAnswer.text = PtTestText(message);
  ++gAnswer.shown;
  if (gAnswer.button == 0) {  // the box closed by its frame, no button pressed
    PtTestWindowClose(PtGetWindow(message));
    return Pt_CONTINUE;
  }
  char name[8];
  std::snprintf(name, sizeof name, "btn%d", gAnswer.button);
  PtTestClick(PtTestFind(PtGetWindow(message), name));
  return Pt_CONTINUE;
}

// A click on the tree's row of item as the operator clicks it (its branch opened first).
void ClickTree(PtTreeItem_t* item) { ASSERT_TRUE(ForgeFixture::ClickTree(item)); }

std::string Description(const char* record) {
  static std::uint8_t back[DBF_RECORD_MAX];
  if (CSQuery(6, GszServer, "BOILER", 1, record, nullptr, nullptr, ZarnSizeof(1), back) != 1)
    return "(not read)";
  return FieldText(back, 68);
}

void EditDescription(const char* text) {
  PtWidget_t* description = ForgeFixture::At(PtText, 170, 40);
  ASSERT_NE(description, nullptr);
  Retype(description, text);
}

// Leaving an edited record asks 30231 with its name: no writes nothing and the next record is
// read with its own values, yes writes. Closing asks 30230 only after records were written.
TEST(DbForge, SaveQuestionsAndExit) {
  OPEN_FORGE_OR_SKIP(forge);
  GbDataChanged = 0;
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  EditDescription("Not to be kept");
  gAnswer = Answer{2};
  ForgeFixture::Select(FindListItem("BOILER", 1, "PRESSURE"));
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_NE(gAnswer.text.find("TEMP_OUT"), std::string::npos) << gAnswer.text;
  EXPECT_EQ(Description("TEMP_OUT"), Cp866("Температура воды на выходе котла"));
  EXPECT_EQ(FieldText(GstTempRec, 68), Cp866("Давление в барабане котла"));
  EXPECT_EQ(GbDataChanged, 0);

  EditDescription("Drum pressure");
  gAnswer = Answer{1};
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_IN"));
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_EQ(Description("PRESSURE"), "Drum pressure");
  EXPECT_EQ(GbDataChanged, 1);

  // Closing with an edit not yet written: offered for saving first.
  EditDescription("Saved at the close");
  gAnswer = Answer{1};
  GbDataChanged = 0;
  ExitSequence(false);
  EXPECT_EQ(Description("TEMP_IN"), "Saved at the close");
  EXPECT_EQ(gAnswer.shown, 2);  // the record's question, then the groups' one (answered yes)

  gAnswer = Answer{2};
  GbDataChanged = 1;
  ExitSequence(false);
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_EQ(gAnswer.text, "Записи изменены. Сохранить базу данных на диске?");
  GbDataChanged = 0;
  gAnswer = Answer{2};
  ExitSequence(false);
  EXPECT_EQ(gAnswer.shown, 0);
  PtAppRemoveTimer(timer);
  forge.Close();
}

// The record changed at the server after the form read it (as a DbTransfer import writes it):
// the save puts the form's edits onto the server's record and keeps the rest of the change;
// an entry changed on both sides asks 30245 first (no: nothing written, the edit kept).
TEST(DbForge, SaveOfARecordChangedAtTheServer) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  static std::uint8_t other[DBF_RECORD_MAX];
  auto import = [&](const char* description) {
    ASSERT_EQ(CSQuery(6, GszServer, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, ZarnSizeof(1), other), 1);
    std::memset(other + 68, 0, 80);
    std::memcpy(other + 68, description, std::strlen(description));
    ASSERT_EQ(CSQuery(8, GszServer, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, ZarnSizeof(1), other), 1);
  };
  auto units = [&]() {
    CSQuery(6, GszServer, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, ZarnSizeof(1), other);
    return FieldText(other, 288);
  };
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  PtWidget_t* unit = ForgeFixture::At(PtText, 170, 65);
  ASSERT_NE(unit, nullptr);
  Retype(unit, "K");
  import("Imported outlet");
  gAnswer = Answer{2};
  EXPECT_EQ(DoSaveIt(), 1);
  EXPECT_EQ(gAnswer.shown, 0);
  EXPECT_EQ(Description("TEMP_OUT"), "Imported outlet") << "the import is not written over";
  EXPECT_EQ(units(), "K");
  EXPECT_STREQ(PtTestText(ForgeFixture::At(PtText, 170, 40)), "Imported outlet");

  // Both changed the description: asked; no writes nothing.
  EditDescription("Mine");
  import("Imported again");
  gAnswer = Answer{2};
  EXPECT_EQ(DoSaveIt(), 0);
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_NE(gAnswer.text.find("TEMP_OUT"), std::string::npos) << gAnswer.text;
  EXPECT_EQ(Description("TEMP_OUT"), "Imported again");
  EXPECT_EQ(GbRecordModified, 1);
  gAnswer = Answer{1};
  EXPECT_EQ(DoSaveIt(), 1);
  EXPECT_EQ(Description("TEMP_OUT"), "Mine");
  EXPECT_EQ(units(), "K");
  PtAppRemoveTimer(timer);
  forge.Close();
}

// The open form while the server's copy of its record changes (as a DbTransfer import writes
// it): with nothing edited the form follows it; a change of the plant's own bytes (the value)
// does not draw the form anew; with an edit the engineer is told once, the edit stays, and the
// save merges.
TEST(DbForge, TheOpenFormFollowsTheRecordAtTheServer) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  static std::uint8_t other[DBF_RECORD_MAX];
  auto change = [&](const char* description, double value) {
    ASSERT_EQ(CSQuery(6, GszServer, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, ZarnSizeof(1), other), 1);
    if (description) {
      std::memset(other + 68, 0, 80);
      std::memcpy(other + 68, description, std::strlen(description));
    }
    std::memcpy(other + 12, &value, sizeof value);
    ASSERT_EQ(CSQuery(8, GszServer, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, ZarnSizeof(1), other), 1);
  };
  auto shown = [] {
    PtWidget_t* description = ForgeFixture::At(PtText, 170, 40);
    return std::string(description ? PtTestText(description) : "(none)");
  };
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  ASSERT_EQ(shown(), "Температура воды на выходе котла");
  gAnswer = Answer{1};
  change("Imported outlet", 80);
  EXPECT_TRUE(PtTestWaitUntil([&] { return shown() == "Imported outlet"; }, 10000));
  EXPECT_EQ(FieldText(GstTempRec, 68), "Imported outlet");
  EXPECT_EQ(GbRecordModified, 0);
  EXPECT_EQ(gAnswer.shown, 0);
  // The value alone: nothing to follow.
  PtWidget_t* before = ForgeFixture::At(PtText, 170, 40);
  change(nullptr, 81);
  EXPECT_EQ(FollowServerRecord(), 0);
  EXPECT_EQ(ForgeFixture::At(PtText, 170, 40), before);

  // Edited, then changed at the server: told once naming the record; the edit stays.
  PtWidget_t* unit = ForgeFixture::At(PtText, 170, 65);
  ASSERT_NE(unit, nullptr);
  Retype(unit, "K");
  ASSERT_EQ(GbRecordModified, 1);
  change("Imported again", 82);
  EXPECT_EQ(FollowServerRecord(), 2);
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_NE(gAnswer.text.find("изменена на сервере"), std::string::npos) << gAnswer.text;
  EXPECT_NE(gAnswer.text.find("TEMP_OUT"), std::string::npos) << gAnswer.text;
  EXPECT_EQ(FollowServerRecord(), 0);
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_EQ(FieldText(GstTempRec, 288), "K");
  EXPECT_EQ(GbRecordModified, 1);
  EXPECT_EQ(DoSaveIt(), 1);
  EXPECT_EQ(Description("TEMP_OUT"), "Imported again");
  EXPECT_EQ(shown(), "Imported again");
  PtAppRemoveTimer(timer);
  forge.Close();
}

// The operator's choice in the next pop-up menu, by the item's text.
std::string gMenuItem;
bool gMenuDone = false;
PtWidget_t* MenuUp() {
  PtWidget_t* root = DbForgeWindow();
  if (!root) return nullptr;
  for (PtWidget_t* w = PtWidgetFamily(root, nullptr); w; w = PtWidgetFamily(root, w))
    if (PtWidgetClass(w) == PtMenu && PtMenuIsUp(w)) return w;
  return nullptr;
}
int AnswerMenu(void*, unsigned) {
  PtWidget_t* menu = gMenuDone ? nullptr : MenuUp();
  if (!menu) return Pt_CONTINUE;
  gMenuDone = true;
  for (PtWidget_t* w = PtWidgetChildFront(menu); w; w = PtWidgetBrotherInFront(w))
    if (gMenuItem == PtGetString(w, Pt_ARG_TEXT_STRING)) return PtTestClick(w), Pt_CONTINUE;
  PtTestKey(menu, Pk_Escape, 0);
  return Pt_CONTINUE;
}

void ChooseFile(const char* item) {
  gMenuItem = item;
  gMenuDone = false;
  unsigned timer = PtAppAddTimer(20, 20, AnswerMenu, nullptr);
  PtTestClick(DbForgeWidget("File"));
  PtAppRemoveTimer(timer);
}

// The server writes its files after its reply: wait for them.
bool FileHolds(const std::string& path, const std::string& text, int msec = 5000) {
  return dovrel::test::WaitUntil(
      [&] { return dovrel::test::ReadFile(path).find(text) != std::string::npos; }, msec);
}

// The File menu: B has the server write its backup copies (13), S save the groups (14).
TEST(DbForge, FileMenuBackupAndSave) {
  ASSERT_EQ(PtInit("dbforge_test"), 0);
  ForgeFixture forge;
  std::string error = forge.Open(DOVREL_SOURCE_DIR);
  const std::string root = forge.root();
  if (error.find("not built") != std::string::npos) GTEST_SKIP() << error;
  ASSERT_EQ(error, "");
  const std::string db = root + "/conf/Database/";
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  EditDescription("Saved outlet temperature");
  ASSERT_EQ(DoSaveIt(), 1);
  EXPECT_FALSE(FileHolds(db + "BOILER.Group", "Saved outlet temperature", 0));
  ChooseFile("Сохранить резервную копию");
  EXPECT_TRUE(gMenuDone);
  EXPECT_TRUE(FileHolds(db + "BOILER.BUGroup", "Saved outlet temperature"));
  EXPECT_EQ(GbDataChanged, 1);
  ChooseFile("Сохранить базу данных");
  EXPECT_TRUE(FileHolds(db + "BOILER.Group", "Saved outlet temperature"));
  EXPECT_EQ(GbDataChanged, 0);
  forge.Close();
}

// An emptied integer field shows "0" and holds 0; a save while another client holds the
// record's lock tries the lock five times, 10 ms apart, then writes (which ends the lock).
TEST(DbForge, EmptiedIntegerFieldAndSaveUnderLock) {
  OPEN_FORGE_OR_SKIP(forge);
  ForgeFixture::Select(FindListItem("BOILER", 1, "PRESSURE"));
  PtTestClick(DbForgeWidget("TAB2"));
  PtWidget_t* precision = ForgeFixture::At(PtText, 170, 240);
  ASSERT_NE(precision, nullptr);
  EXPECT_STREQ(PtTestText(precision), "2");
  Retype(precision, "");
  EXPECT_STREQ(PtTestText(precision), "0");
  std::uint16_t value = 7;
  std::memcpy(&value, GstTempRec + 400, 2);
  EXPECT_EQ(value, 0);

  static std::uint8_t other[DBF_RECORD_MAX];
  std::uint16_t index = 0;
  ASSERT_EQ(CSQuery(10, GszServer, "BOILER", 1, "PRESSURE", &index, nullptr, ZarnSizeof(1), other), 1);
  EXPECT_NE(CSQuery(10, GszServer, "BOILER", 1, "PRESSURE", nullptr, nullptr, ZarnSizeof(1), other), 1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(DoSaveIt(), 1);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(50));
  ASSERT_EQ(CSQuery(10, GszServer, "BOILER", 1, "PRESSURE", nullptr, nullptr, ZarnSizeof(1), other), 1);
  std::memcpy(&value, other + 400, 2);
  EXPECT_EQ(value, 0);
  CSQuery(8, GszServer, "BOILER", 1, "PRESSURE", nullptr, nullptr, ZarnSizeof(1), other);

  // A record gone from the server since the tree was built: the read fails, the pane stays
  // empty, the image holds nothing of the previous record and cannot be saved.
  PtWidget_t* save = DbForgeWidget("SaveIt");
  EXPECT_FALSE(PtWidgetFlags(save) & Pt_GHOST);
  ASSERT_EQ(CSQuery(5, GszServer, "BOILER", 1, "TEMP_SP", nullptr, nullptr, 0, nullptr), 1);
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_SP"));
  EXPECT_EQ(PtWidgetChildFront(DbForgeWidget("RecordData")), nullptr);
  EXPECT_TRUE(PtWidgetFlags(save) & Pt_GHOST);
  EXPECT_EQ(FieldText(GstTempRec, 68), "");
  EXPECT_EQ(DoSaveIt(), 0);
  EXPECT_EQ(CSGetIndex(GszServer, "BOILER", 1, "TEMP_SP"), 0u);
  ForgeFixture::Select(FindListItem("BOILER", 1, "PRESSURE"));
  EXPECT_FALSE(PtWidgetFlags(save) & Pt_GHOST);
  forge.Close();
}

// A real field shows the value it holds whole, in seven decimals or more, not in the record's
// display precision; a paste of "12a" into an integer field keeps "12", a paste without a digit or sign changes
// nothing.
TEST(DbForge, RealFieldsShowTheValueAsThePointIsToldAndIntegerPasteKeepsItsDigits) {
  OPEN_FORGE_OR_SKIP(forge);
  // The value as the point is told (PRESSURE 2 decimals, TEMP_OUT 1), in the form and in the
  // table, not every digit of the double the plant gave; a limit keeps every digit it has.
  for (const char* record : {"PRESSURE", "TEMP_OUT"}) {
    static std::uint8_t back[DBF_RECORD_MAX];
    ASSERT_EQ(CSQuery(6, GszServer, "BOILER", 1, record, nullptr, nullptr, ZarnSizeof(1), back), 1);
    const double value = 6.816537944921383, limit = 95.123456789;
    std::memcpy(back + 12, &value, 8);
    std::memcpy(back + 360, &limit, 8);
    ASSERT_EQ(CSQuery(8, GszServer, "BOILER", 1, record, nullptr, nullptr, ZarnSizeof(1), back), 1);
    std::uint16_t precision = 0;
    std::memcpy(&precision, back + 400, 2);
    char told[32];
    std::snprintf(told, sizeof told, "%.*f", precision, value);
    ForgeFixture::Select(FindListItem("BOILER", 1, record));
    PtWidget_t* shown = ForgeFixture::At(PtNumericFloat, 170, 90);
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(PtTestText(shown), told) << record;
    PtTestClick(DbForgeWidget("TAB2"));
    PtWidget_t* high = ForgeFixture::At(PtNumericFloat, 170, 165);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(std::strtod(PtTestText(high), nullptr), limit) << PtTestText(high);
    ForgeFixture::Select(FindListItem("BOILER", 1, nullptr));
    PtTestClick(DbForgeWidget("TAB4"));
    const int col = find_num_col_by_fid(1);
    ASSERT_GE(col, 0);
    const int row = isNewPoint(record);
    ASSERT_GE(row, 0);
    EXPECT_STREQ(PtTestText(ColumnPosition[col].cells[row]), told) << record;
    PtTestClick(DbForgeWidget("TAB1"));
  }
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  PtTestClick(DbForgeWidget("TAB2"));
  PtWidget_t* precision = ForgeFixture::At(PtText, 170, 240);
  ASSERT_NE(precision, nullptr);
  EXPECT_STREQ(PtTestText(precision), "1");
  // A paste at a place in the text (-1: its end), as far as it makes a number.
  auto paste = [&](int at, const char* pasted) {
    PtTestClick(precision);
    PtTestKey(precision, at < 0 ? Pk_End : Pk_Home, 0);
    for (int i = 0; i < at; ++i) PtTestKey(precision, Pk_Right, 0);
    PtTestPaste(precision, pasted);
  };
  paste(-1, "12a");
  EXPECT_STREQ(PtTestText(precision), "112");
  paste(-1, "x");
  EXPECT_STREQ(PtTestText(precision), "112");
  paste(-1, "5");
  EXPECT_STREQ(PtTestText(precision), "1125");
  Retype(precision, "3", false);
  paste(0, "4b");  // before the 3
  EXPECT_STREQ(PtTestText(precision), "43");
  // A fraction pasted stays as pasted, refused in words as it comes and again at Enter; the
  // field's number stays 43: "1,5" never reads 15.
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  const struct {
    int at;
    const char* pasted;
    const char* whole;
  } fractions[] = {{-1, ",", "43,"}, {1, ".5", "4.53"}, {1, "7,", "47,3"}};
  for (const auto& f : fractions) {
    SCOPED_TRACE(f.whole);
    Retype(precision, "43");
    gAnswer = Answer{1};
    paste(f.at, f.pasted);
    PtTestWaitUntil([] { return gAnswer.shown > 0; }, 5000);
    EXPECT_EQ(gAnswer.shown, 1);
    EXPECT_NE(gAnswer.text.find(f.whole), std::string::npos) << gAnswer.text;
    EXPECT_NE(gAnswer.text.find("дробное"), std::string::npos) << gAnswer.text;
    EXPECT_STREQ(PtTestText(precision), f.whole);
    PtTestKey(precision, Pk_Return, 0);
    PtTestWaitUntil([] { return gAnswer.shown > 1; }, 5000);
    EXPECT_EQ(gAnswer.shown, 2);
    EXPECT_STREQ(PtTestText(precision), f.whole);
    std::uint16_t kept = 0;
    std::memcpy(&kept, GstTempRec + 400, 2);
    EXPECT_EQ(kept, 43);
  }
  // The field takes its four characters; a number below the field's unsigned 16 bits is
  // refused in words, not held at its end nor wrapped round.
  Retype(precision, "70000");
  std::uint16_t held = 0;
  std::memcpy(&held, GstTempRec + 400, 2);
  EXPECT_EQ(held, 7000);
  gAnswer = Answer{1};
  Retype(precision, "-5");
  PtTestWaitUntil([] { return gAnswer.shown > 0; }, 5000);
  EXPECT_NE(gAnswer.text.find("-5 вне пределов от 0 до 65535"), std::string::npos) << gAnswer.text;
  std::memcpy(&held, GstTempRec + 400, 2);
  EXPECT_EQ(held, 7000);
  PtAppRemoveTimer(timer);
  EXPECT_STREQ(PtTestText(precision), "-5");
  forge.Close();
}

// The form's fields are made from the bottom of its layout up; Tab still goes down the form
// as it reads, from the left in a row.
TEST(DbForge, TabGoesDownTheFormAsItReads) {
  OPEN_FORGE_OR_SKIP(forge);
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  PtTestClick(DbForgeWidget("TAB2"));
  PtWidget_t* pane = DbForgeWidget("RecordData");
  PtWindowFocus(PtGetWindow(pane));
  PtTestWait(30);
  // The field at the top of the form, and the place of each field.
  auto place = [](PtWidget_t* w) {
    PhPoint_t at{};
    PtWidgetOffset(w, &at);
    return at;
  };
  auto in_pane = [&](PtWidget_t* w) {
    for (; w; w = PtWidgetParent(w))
      if (w == pane) return true;
    return false;
  };
  PtWidget_t* first = nullptr;
  for (PtWidget_t* w = PtWidgetFamily(pane, nullptr); w; w = PtWidgetFamily(pane, w)) {
    if (w == pane || (PtWidgetClass(w) != PtNumericFloat && PtWidgetClass(w) != PtText)) continue;
    if (!first || place(w).y < place(first).y) first = w;
  }
  ASSERT_NE(first, nullptr);
  PtGiveFocus(first, nullptr);
  PtTestWait(10);
  ASSERT_EQ(PtContainerFindFocus(nullptr), first);
  PhPoint_t last = place(first);
  int steps = 0;
  for (; steps < 20; ++steps) {
    PtTestKey(PtContainerFindFocus(nullptr), Pk_Tab, 0);
    PtTestWait(10);
    PtWidget_t* now = PtContainerFindFocus(nullptr);
    if (!now || !in_pane(now)) break;  // past the form's last field
    const PhPoint_t at = place(now);
    EXPECT_TRUE(at.y > last.y || (at.y == last.y && at.x > last.x))
        << "Tab went from " << last.x << "," << last.y << " to " << at.x << "," << at.y;
    last = at;
  }
  EXPECT_GE(steps, 8) << "the form's fields";
  forge.Close();
}

// A real field ("Верхний предел") takes a number typed with a decimal point or a decimal comma
// as meant, whatever the machine's locale; a paste that is no number as a whole is kept as far
// as it is one ("12a" gives 12), as an integer field keeps its digits, and a paste with nothing
// of a number changes nothing. The record's image gets exactly the number shown.
TEST(DbForge, RealFieldsTakeACommaAndKeepAPasteAsFarAsItIsANumber) {
  OPEN_FORGE_OR_SKIP(forge);
  ForgeFixture::Select(FindListItem("BOILER", 1, "PRESSURE"));
  PtTestClick(DbForgeWidget("TAB2"));
  PtWidget_t* high = ForgeFixture::At(PtNumericFloat, 170, 165);
  ASSERT_NE(high, nullptr);
  struct Case {
    const char* text;
    bool paste;
    double stored;
    const char* shown;
  } cases[] = {
      {"7,25", false, 7.25, "7.2500000"}, {"6.75", true, 6.75, "6.7500000"},
      {"12a", true, 12, "12.0000000"},    {"abc", true, 12, "12.0000000"},
      {"8,5", true, 8.5, "8.5000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PtTestKey(high, 'a', Pk_KM_Ctrl);
    if (c.paste) PtTestPaste(high, c.text);
    else PtTestType(high, c.text);
    PtTestKey(high, Pk_Return, 0);
    double stored = 0;
    std::memcpy(&stored, GstTempRec + 360, 8);
    EXPECT_EQ(stored, c.stored);
    EXPECT_STREQ(PtTestText(high), c.shown);
  }
  forge.Close();
}

// Started for one record (-G -R -T): the tree holds that record alone and its form is drawn;
// a record that does not exist leaves the whole tree with nothing selected.
TEST(DbForge, SingleRecordModeAndMissingRecord) {
  ASSERT_EQ(PtInit("dbforge_test"), 0);
  struct Case {
    const char* record;
    int single;
  } cases[] = {{"PUMP1", 1}, {"NO_SUCH", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    std::snprintf(GszRecord, sizeof GszRecord, "%s", c.record);
    GuRecType = 2;
    ForgeFixture forge;
    std::string error = forge.Open(DOVREL_SOURCE_DIR, "PUMPS");
    if (error.find("not built") != std::string::npos) GTEST_SKIP() << error;
    ASSERT_EQ(error, "");
    EXPECT_EQ(GbSingleRecordMode, c.single);
    if (c.single) {
      EXPECT_EQ(nItemSelLevel, DBF_LEVEL_RECORD);
      PtTreeItem_t* item = FindListItem("PUMPS", 2, "PUMP1");
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(PtTreeGetCurrent(DbForgeWidget("DbList")), item);
      EXPECT_STREQ(PtTreeItemText(PtTreeItemParent(item)), "Логическая");
      EXPECT_EQ(FindListItem("PUMPS", 2, "PUMP2"), nullptr);
      EXPECT_NE(ForgeFixture::At(PtText, 170, 40), nullptr);
    } else {
      EXPECT_EQ(nItemSelLevel, DBF_LEVEL_NONE);
      EXPECT_EQ(GuRecType, DBF_NO_TYPE);
      EXPECT_NE(FindListItem("PUMPS", 2, "PUMP2"), nullptr);
      EXPECT_EQ(PtTreeGetCurrent(DbForgeWidget("DbList")), nullptr);
    }
    forge.Close();
  }
  GbSingleRecordMode = 0;
}

// A dialog's text field typed into as the operator does, then one of its buttons pressed, or
// a key ("Enter", "Escape") pressed in the field.
void Dialog(const char* field, const char* text, const char* button) {
  PtWidget_t* dialog = NewDialog();
  ASSERT_NE(dialog, nullptr);
  PtWidget_t* f = ApGetWidgetPtr(dialog, field);
  Retype(f, text, false);
  if (std::strcmp(button, "Enter") == 0) PtTestKey(f, Pk_Return, 0);
  else if (std::strcmp(button, "Escape") == 0) PtTestKey(f, Pk_Escape, 0);
  else PtTestClick(ApGetWidgetPtr(dialog, button));
  EXPECT_EQ(NewDialog(), nullptr);
}

std::int32_t Word(const std::uint8_t* image, int offset) {
  std::int32_t v;
  std::memcpy(&v, image + offset, 4);
  return v;
}

// The new-record dialog opened for the type chosen in its menu, the name typed into it; the
// dialog stays open.
void OpenNewRecord(const char* typeLabel, const char* name) {
  gMenuItem = typeLabel;
  gMenuDone = false;
  unsigned menu = PtAppAddTimer(20, 20, AnswerMenu, nullptr);
  DoNewRecord();
  PtAppRemoveTimer(menu);
  PtWidget_t* field = ApGetWidgetPtr(NewDialog(), "RecName");
  ASSERT_NE(field, nullptr);
  PtTestType(field, name);
}

// The record shown's units field (a numeric form's) given suffix at its end and Enter; *typed is
// the text it then holds.
void AppendToUnits(const char* suffix, std::string* typed) {
  PtWidget_t* units = ForgeFixture::At(PtText, 170, 65);
  ASSERT_NE(units, nullptr);
  *typed = std::string(PtTestText(units)) + suffix;
  PtTestKey(units, Pk_End, 0);
  PtTestType(units, suffix);
  PtTestKey(units, Pk_Return, 0);
}

void NewRecord(const char* typeLabel, const char* name, const char* button = "RecCreate") {
  gMenuItem = typeLabel;
  gMenuDone = false;
  unsigned timer = PtAppAddTimer(20, 20, AnswerMenu, nullptr);
  DoNewRecord();
  PtAppRemoveTimer(timer);
  EXPECT_TRUE(gMenuDone);
  Dialog("RecName", name, button);
}

// New groups and records: request 1, an existing group answered with 30229, a bad name with
// the status's text; a new record's image (-1 words) written by 8, selected with its form.
TEST(DbForge, NewGroupAndRecord) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  DoNewGroup();
  gAnswer = Answer{1};
  Dialog("GrpName", "NEWGRP", "GrpCreate");
  EXPECT_EQ(gAnswer.shown, 0);
  EXPECT_TRUE(GroupExists(GszServer, "NEWGRP"));
  EXPECT_STREQ(GszNewGroup, "NEWGRP");
  DoNewGroup();  // the name typed last is offered again
  EXPECT_STREQ(PtTestText(ApGetWidgetPtr(NewDialog(), "GrpName")), "NEWGRP");
  Dialog("GrpName", "BOILER", "GrpCreate");
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_EQ(gAnswer.text, "Группа BOILER уже существует или не может быть добавлена");
  DoNewGroup();
  Dialog("GrpName", "BAD NAME", "GrpCreate");
  EXPECT_EQ(gAnswer.shown, 2);
  EXPECT_EQ(gAnswer.text, "Недопустимый символ в имени");
  DoNewGroup();
  Dialog("GrpName", "NOT_MADE", "GrpCancel");
  EXPECT_FALSE(GroupExists(GszServer, "NOT_MADE"));
  DoNewGroup();  // Escape cancels too
  Dialog("GrpName", "NOT_MADE", "Escape");
  EXPECT_FALSE(GroupExists(GszServer, "NOT_MADE"));
  // "Новая запись" with nothing chosen in the tree says what is missing and opens nothing.
  const int level = nItemSelLevel, shown = gAnswer.shown;
  nItemSelLevel = DBF_LEVEL_NONE;
  DoNewRecord();
  EXPECT_EQ(gAnswer.shown, shown + 1);
  EXPECT_EQ(gAnswer.text, "Новая запись: выберите в дереве группу или запись");
  EXPECT_EQ(NewDialog(), nullptr);
  nItemSelLevel = level;
  PtAppRemoveTimer(timer);

  // A group selected: a numeric record, then a logical one.
  PtTreeItem_t* group = nullptr;
  for (DbTreeNode* n = forge::gNodes; n; n = n->next)
    if (n->level == DBF_LEVEL_GROUP && std::strcmp(n->name, "NEWGRP") == 0) group = n->item;
  ASSERT_NE(group, nullptr);
  ForgeFixture::Select(group);
  int counted = std::atoi(PtTestText(DbForgeWidget("Count")));
  NewRecord("Числовая", "N1");
  // The record count follows.
  EXPECT_EQ(std::atoi(PtTestText(DbForgeWidget("Count"))), counted + 1);
  static std::uint8_t back[DBF_RECORD_MAX];
  ASSERT_EQ(CSQuery(6, GszServer, "NEWGRP", 1, "N1", nullptr, nullptr, ZarnSizeof(1), back), 1);
  // The colours of the server's numeric records (the group has none yet), not -1.
  static std::uint8_t model[DBF_RECORD_MAX];
  ASSERT_EQ(CSQuery(6, GszServer, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, ZarnSizeof(1), model), 1);
  for (int offset : {260, 404, 408, 412, 416, 440, 444})
    EXPECT_EQ(Word(back, offset), Word(model, offset)) << offset;
  EXPECT_EQ(Word(back, 260), 0x00FF00);
  EXPECT_EQ(Word(back, 24), 0x00FF00) << "its colour now: the normal one";
  for (int offset : {264, 400, 420, 436, 448}) EXPECT_EQ(Word(back, offset), 0) << offset;
  EXPECT_EQ(nItemSelLevel, DBF_LEVEL_RECORD);
  EXPECT_STREQ(PtTestText(DbForgeWidget("Tag")), "N1");
  EXPECT_EQ(PtTreeGetCurrent(DbForgeWidget("DbList")), FindListItem("NEWGRP", 1, "N1"));
  EXPECT_NE(ForgeFixture::At(PtText, 170, 40), nullptr);
  NewRecord("Логическая", "L1", "Enter");  // Enter in the name presses "Создать"
  ASSERT_EQ(CSQuery(6, GszServer, "NEWGRP", 2, "L1", nullptr, nullptr, ZarnSizeof(2), back), 1);
  ASSERT_EQ(CSQuery(6, GszServer, "BOILER", 2, "BURNER", nullptr, nullptr, ZarnSizeof(2), model), 1);
  for (int offset = 464; offset <= 492; offset += 4)
    EXPECT_EQ(Word(back, offset), Word(model, offset)) << offset;
  EXPECT_EQ(Word(back, 260), Word(model, 260));
  EXPECT_EQ(Word(back, 24), Word(model, 464));
  EXPECT_EQ(Word(back, 496), 0);
  // Cancel keeps the name the record had.
  gMenuItem = "Числовая";
  gMenuDone = false;
  timer = PtAppAddTimer(20, 20, AnswerMenu, nullptr);
  DoNewRecord();
  PtAppRemoveTimer(timer);
  Dialog("RecName", "N2", "RecCancel");
  EXPECT_STREQ(GszRecord, "L1");
  EXPECT_EQ(CSGetIndex(GszServer, "NEWGRP", 1, "N2"), 0u);
  forge.Close();
}

// "New record" with the name of a record of that group and type: refused with 28081 saying
// that the name is in use, the record untouched, the record shown stays current (its type
// too); a new record in a group that has records of its type takes their colours. Cancel
// after choosing another type keeps the type of the record shown.
TEST(DbForge, NewRecordWithANameInUse) {
  OPEN_FORGE_OR_SKIP(forge);
  static std::uint8_t before[DBF_RECORD_MAX], after[DBF_RECORD_MAX];
  ASSERT_EQ(CSQuery(6, GszServer, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, ZarnSizeof(1), before), 1);
  ForgeFixture::Select(FindListItem("BOILER", 1, "PRESSURE"));
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  gAnswer = Answer{1};
  NewRecord("Числовая", "TEMP_OUT");
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_NE(gAnswer.text.find("Запись не создана"), std::string::npos) << gAnswer.text;
  EXPECT_NE(gAnswer.text.find("запись с таким именем уже есть"), std::string::npos) << gAnswer.text;
  EXPECT_NE(gAnswer.text.find("TEMP_OUT)"), std::string::npos) << gAnswer.text;
  ASSERT_EQ(CSQuery(6, GszServer, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, ZarnSizeof(1), after), 1);
  EXPECT_EQ(std::memcmp(before + 68, after + 68, ZarnSizeof(1) - 68), 0) << "the record kept whole";
  EXPECT_STREQ(GszRecord, "PRESSURE");
  EXPECT_EQ(FieldText(GstTempRec, 68), Cp866("Давление в барабане котла"));

  gMenuItem = "Логическая";
  gMenuDone = false;
  unsigned menu = PtAppAddTimer(20, 20, AnswerMenu, nullptr);
  DoNewRecord();
  PtAppRemoveTimer(menu);
  Dialog("RecName", "L_NOT_MADE", "RecCancel");
  EXPECT_EQ(GuRecType, 1);
  EXPECT_STREQ(GszRecord, "PRESSURE");

  // An edit of the record shown is offered for saving before the new record takes the image.
  EditDescription("Saved before the new one");
  gAnswer = Answer{1};
  NewRecord("Числовая", "TEMP_NEW");
  EXPECT_EQ(Description("PRESSURE"), "Saved before the new one");
  ASSERT_EQ(CSQuery(6, GszServer, "BOILER", 1, "TEMP_NEW", nullptr, nullptr, ZarnSizeof(1), after), 1);
  for (int offset : {260, 404, 408, 412, 416}) EXPECT_EQ(Word(after, offset), Word(before, offset)) << offset;
  PtAppRemoveTimer(timer);
  forge.Close();
}

// A record renamed in the Tag field, then another record clicked in the tree and the save
// answered yes: the save rebuilds the tree; the record clicked is shown and selected (the
// clicked item is not used after the rebuild freed it).
TEST(DbForge, RenameSavedOnLeavingSelectsTheRecordClicked) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  PtWidget_t* tag = DbForgeWidget("Tag");
  Retype(tag, "TEMP_OUT2", false);
  gAnswer = Answer{1};
  ForgeFixture::Select(FindListItem("BOILER", 1, "PRESSURE"));
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_NE(CSGetIndex(GszServer, "BOILER", 1, "TEMP_OUT2"), 0u);
  EXPECT_STREQ(GszRecord, "PRESSURE");
  EXPECT_EQ(nItemSelLevel, DBF_LEVEL_RECORD);
  EXPECT_STREQ(PtTestText(DbForgeWidget("Tag")), "PRESSURE");
  EXPECT_EQ(FieldText(GstTempRec, 68), Cp866("Давление в барабане котла"));
  EXPECT_EQ(PtTreeGetCurrent(DbForgeWidget("DbList")), FindListItem("BOILER", 1, "PRESSURE"));
  // A type clicked the same way.
  Retype(tag, "PRESSURE2", false);
  ForgeFixture::Select(FindListItem("PUMPS", 2, nullptr));
  EXPECT_EQ(gAnswer.shown, 2);
  EXPECT_NE(CSGetIndex(GszServer, "BOILER", 1, "PRESSURE2"), 0u);
  EXPECT_EQ(nItemSelLevel, DBF_LEVEL_TYPE);
  EXPECT_STREQ(GszGroup, "PUMPS");
  EXPECT_EQ(GuRecType, 2);
  EXPECT_EQ(PtTreeGetCurrent(DbForgeWidget("DbList")), FindListItem("PUMPS", 2, nullptr));
  PtAppRemoveTimer(timer);
  forge.Close();
}

// A rename in the Tag field onto the name of another record of the group: refused with 28081,
// nothing written over, the renamed edits stay current (also when the save comes from leaving
// the record).
TEST(DbForge, RenameOntoANameInUseIsRefused) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  PtWidget_t* tag = DbForgeWidget("Tag");
  Retype(tag, "PRESSURE", false);
  gAnswer = Answer{1};
  EXPECT_EQ(DoSaveIt(), 0);
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_NE(gAnswer.text.find("Запись не создана"), std::string::npos) << gAnswer.text;
  EXPECT_NE(gAnswer.text.find("запись с таким именем уже есть"), std::string::npos) << gAnswer.text;
  EXPECT_EQ(Description("PRESSURE"), Cp866("Давление в барабане котла"));
  EXPECT_EQ(GbRecordModified, 1);
  gAnswer = Answer{1};
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_IN"));
  EXPECT_GE(gAnswer.shown, 2);  // the save question, then the refusal
  EXPECT_NE(gAnswer.text.find("Запись не создана"), std::string::npos) << gAnswer.text;
  EXPECT_STREQ(GszRecord, "PRESSURE");
  EXPECT_EQ(FieldText(GstTempRec, 68), Cp866("Температура воды на выходе котла"));
  EXPECT_EQ(Description("PRESSURE"), Cp866("Давление в барабане котла"));
  // Named back as it was read: no rename any more, the edits are saved on the record itself.
  EditDescription("Outlet, edited");
  Retype(tag, "TEMP_OUT", false);
  EXPECT_EQ(GbNameModified, 0);
  EXPECT_EQ(DoSaveIt(), 1);
  EXPECT_EQ(Description("TEMP_OUT"), "Outlet, edited");
  EXPECT_EQ(Description("PRESSURE"), Cp866("Давление в барабане котла"));
  PtAppRemoveTimer(timer);
  forge.Close();
}

// A new record of the table's type made while the table is shown: its row comes on top, the
// table stays.
TEST(DbForge, NewRecordInTheTable) {
  OPEN_FORGE_OR_SKIP(forge);
  ForgeFixture::Select(FindListItem("BOILER", 1, nullptr));
  PtTestClick(DbForgeWidget("TAB4"));
  ASSERT_EQ(CntPoint, 4);
  NewRecord("Числовая", "N_TOP");
  EXPECT_EQ(nEditPane, DBF_PANE_TABLE);
  ASSERT_EQ(CntPoint, 5);
  EXPECT_STREQ(PtTestText(AreaPoint[0]->label), "N_TOP");
  EXPECT_EQ(0xFFFF0000u + AreaPoint[0]->index, CSGetIndex(GszServer, "BOILER", 1, "N_TOP"));
  EXPECT_STREQ(PtTestText(DbForgeWidget("Tag")), "N_TOP");
  EXPECT_NE(FindListItem("BOILER", 1, "N_TOP"), nullptr);
  forge.Close();
}

// Each group shows the record types it holds records of, and no other: GLOBALS, with its one
// logical record, shows the logical type alone; no type item is without records.
TEST(DbForge, TheTreeShowsTheTypesAGroupHolds) {
  OPEN_FORGE_OR_SKIP(forge);
  std::vector<int> globals;
  for (DbTreeNode* n = forge::gNodes; n; n = n->next) {
    if (n->level != DBF_LEVEL_TYPE) continue;
    if (std::strcmp(n->parent->name, "GLOBALS") == 0) globals.push_back(n->recordType);
    bool records = false;
    for (DbTreeNode* r = forge::gNodes; r && !records; r = r->next)
      records = r->level == DBF_LEVEL_RECORD && r->parent == n;
    EXPECT_TRUE(records) << n->parent->name << " " << n->recordType;
  }
  EXPECT_EQ(globals, std::vector<int>{2});
  forge.Close();
}

// A form's tab pressed while the table of a type is shown: the table goes (no record to draw
// the section for), and the record chosen next shows that section.
TEST(DbForge, AFormTabLeavesTheTableOfAType) {
  OPEN_FORGE_OR_SKIP(forge);
  ForgeFixture::Select(FindListItem("BOILER", 1, nullptr));
  PtTestClick(DbForgeWidget("TAB4"));
  ASSERT_EQ(CntPoint, 4);
  PtTestClick(DbForgeWidget("TAB3"));
  PtWidget_t* pane = DbForgeWidget("RecordData");
  int shown = 0;
  for (PtWidget_t* w = PtWidgetFamily(pane, nullptr); w; w = PtWidgetFamily(pane, w))
    shown += w != pane;
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(CntPoint, 0);
  EXPECT_EQ(nEditPane, 2);
  ASSERT_TRUE(ForgeFixture::ClickTree(FindListItem("BOILER", 1, "TEMP_OUT")));
  EXPECT_EQ(nEditPane, 2);
  EXPECT_NE(ForgeFixture::At(PtComboBox, 170, 40), nullptr);  // the I/O server's section
  forge.Close();
}

std::vector<std::string> Records(const char* group, int type) {
  std::vector<std::string> out;
  char* menu = RecordMenu(GszServer, group, type, MENU_SELECT_ALL);
  for (int i = 0, n = MenuItemCount(menu); i < n; ++i) out.push_back(GetMenuItem(menu, i));
  std::free(menu);
  return out;
}

// Deleting records in the form pane (the following record becomes current with its own values;
// after the last, everything is cleared), a type and a group; "no" deletes nothing.
TEST(DbForge, DeleteRecordTypeAndGroup) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  std::vector<std::string> numeric = Records("BOILER", 1);
  ASSERT_GE(numeric.size(), 2u);
  ForgeFixture::Select(FindListItem("BOILER", 1, numeric[0].c_str()));
  gAnswer = Answer{2};
  PtTestClick(DbForgeWidget("Delete"));
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_EQ(gAnswer.text, "Удалить запись " + numeric[0] + " из группы BOILER?");
  EXPECT_NE(CSGetIndex(GszServer, "BOILER", 1, numeric[0].c_str()), 0u);
  EditDescription("Unsaved");
  gAnswer = Answer{1};
  PtTestClick(DbForgeWidget("Delete"));
  EXPECT_EQ(CSGetIndex(GszServer, "BOILER", 1, numeric[0].c_str()), 0u);
  EXPECT_EQ(GbRecordModified, 0);
  EXPECT_EQ(std::string(GszRecord), numeric[1]);
  EXPECT_STREQ(PtTestText(DbForgeWidget("Tag")), numeric[1].c_str());
  EXPECT_EQ(PtTreeGetCurrent(DbForgeWidget("DbList")), FindListItem("BOILER", 1, numeric[1].c_str()));
  EXPECT_EQ(FieldText(GstTempRec, 68), Description(numeric[1].c_str()));
  PtWidget_t* description = ForgeFixture::At(PtText, 170, 40);
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(PtTestText(description), Utf8(Description(numeric[1].c_str())));

  // The last record of its type: group, type and record cleared.
  std::vector<std::string> texts = Records("BOILER", 3);
  ASSERT_EQ(texts.size(), 1u);
  ForgeFixture::Select(FindListItem("BOILER", 3, texts[0].c_str()));
  PtTestClick(DbForgeWidget("Delete"));
  EXPECT_EQ(CSGetIndex(GszServer, "BOILER", 3, texts[0].c_str()), 0u);
  EXPECT_STREQ(GszGroup, "");
  EXPECT_STREQ(GszRecord, "");
  EXPECT_EQ(GuRecType, DBF_NO_TYPE);
  EXPECT_EQ(nItemSelLevel, DBF_LEVEL_NONE);
  EXPECT_STREQ(PtTestText(DbForgeWidget("Tag")), " ");
  EXPECT_EQ(PtWidgetChildFront(DbForgeWidget("RecordData")), nullptr);

  // A record type of a group.
  ForgeFixture::Select(FindListItem("PUMPS", 2, nullptr));
  int shown = gAnswer.shown;
  PtTestClick(DbForgeWidget("Delete"));
  EXPECT_EQ(gAnswer.shown, shown + 1);
  EXPECT_NE(gAnswer.text.find("PUMPS"), std::string::npos) << gAnswer.text;
  EXPECT_TRUE(Records("PUMPS", 2).empty());
  EXPECT_FALSE(Records("PUMPS", 1).empty());
  EXPECT_EQ(GuRecType, DBF_NO_TYPE);
  EXPECT_EQ(FindListItem("PUMPS", 2, nullptr), nullptr);

  // A whole group.
  PtTreeItem_t* group = PtTreeItemParent(FindListItem("METERING", 4, nullptr));
  ASSERT_NE(group, nullptr);
  ForgeFixture::Select(group);
  PtTestClick(DbForgeWidget("Delete"));
  EXPECT_EQ(gAnswer.text, "Удалить группу METERING со всеми записями?");
  EXPECT_FALSE(GroupExists(GszServer, "METERING"));
  EXPECT_STREQ(GszGroup, "");
  EXPECT_EQ(FindListItem("METERING", 4, nullptr), nullptr);

  // A record another client deleted meanwhile: the failed delete leaves a fault-log line.
  ForgeFixture::Select(FindListItem("PUMPS", 1, "FLOW"));
  ASSERT_EQ(CSQuery(5, GszServer, "PUMPS", 1, "FLOW", nullptr, nullptr, 0, nullptr), 1);
  PtTestClick(DbForgeWidget("Delete"));
  EXPECT_NE(dovrel::test::ReadFile(forge.root() + "/conf/System/FaultLog.dat")
                .find("Error deleting PUMPS->FLOW"),
            std::string::npos);
  EXPECT_EQ(FindListItem("PUMPS", 1, "FLOW"), nullptr);
  PtAppRemoveTimer(timer);
  forge.Close();
}

// The delete question names the files of the installation that use what is deleted: the demo's
// mimics, trends and shift report, written by the demo's own tools into the server's tree. A
// record's question names the three kinds (a record of another type under the same name is
// used by none), a record type's those using any record of it; a group's also the files that
// could not be read, those behind links too, and a long list is cut with the rest counted. A
// message file without the texts still names them. No, or the box closed, deletes nothing.
TEST(DbForge, TheDeleteQuestionNamesTheMimicsTrendsAndReportsThatUseIt) {
  OPEN_FORGE_OR_SKIP(forge);
  namespace ts = dovrel::test;
  const std::string conf = forge.root() + "/conf", mvr = forge.root() + "/mvr";
  for (const std::string& d : {conf + "/Pictures", conf + "/Dialogs", conf + "/Trends"})
    ASSERT_EQ(mkdir(d.c_str(), 0777), 0) << d;
  ts::Child mimics(ts::BinPath("DemoPlant"), {"mimics", mvr + "/default"});
  ASSERT_EQ(mimics.Wait(30000), 0);
  ts::Child trends(ts::BinPath("DemoTrends"), {conf + "/Trends", mvr, DemoServer::kName});
  ASSERT_EQ(trends.Wait(30000), 0);
  ts::Child report(ts::BinPath("ReportFormWrite"),
                   {DOVREL_SOURCE_DIR "/demo/reports/SHIFT.txt", conf, "SHIFT"});
  ASSERT_EQ(report.Wait(30000), 0);
  // A logical TEMP_OUT beside the numeric one.
  static std::uint8_t image[DBF_RECORD_MAX];
  ASSERT_EQ(CSQuery(6, GszServer, "BOILER", 2, "BURNER", nullptr, nullptr, ZarnSizeof(2), image), 1);
  ASSERT_EQ(CSQuery(8, GszServer, "BOILER", 2, "TEMP_OUT", nullptr, nullptr, ZarnSizeof(2), image), 1);
  BuildDynTree();
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);

  const struct {
    const char* what;
    int type;
    const char* record;
    std::string text;
  } kAsked[] = {
      {"the numeric record", 1, "TEMP_OUT",
       "Удалить запись TEMP_OUT из группы BOILER?\n"
       "Её используют мнемосхемы: BoilerHouse\n"
       "Её используют тренды: Boiler, BoilerDay\n"
       "Её используют отчёты: SHIFT"},
      {"the logical record of the same name", 2, "TEMP_OUT",
       "Удалить запись TEMP_OUT из группы BOILER?"},
      {"the numeric records", 1, nullptr,
       "Удалить все записи типа Numeric из группы BOILER?\n"
       "Их используют мнемосхемы: BoilerHouse\n"
       "Их используют тренды: Boiler, BoilerDay\n"
       "Их используют отчёты: SHIFT"},
  };
  for (const auto& asked : kAsked) {
    SCOPED_TRACE(asked.what);
    gAnswer = Answer{2};
    ASSERT_TRUE(ForgeFixture::ClickTree(FindListItem("BOILER", asked.type, asked.record)));
    PtTestClick(DbForgeWidget("Delete"));
    EXPECT_EQ(gAnswer.shown, 1);
    EXPECT_EQ(gAnswer.text, asked.text);
    EXPECT_NE(CSGetIndex(GszServer, "BOILER", asked.type, "TEMP_OUT"), 0u);
  }

  // More mimics than are named, a trend file that is not one, a form without its files and
  // a dynamics file of another version.
  const std::string links = ts::ReadFile(conf + "/Pictures/BoilerHouse.dyn");
  ASSERT_FALSE(links.empty());
  for (int i = 1; i <= 9; ++i)
    ASSERT_TRUE(ts::WriteFile(conf + "/Pictures/Copy" + std::to_string(i) + ".dyn", links));
  ASSERT_TRUE(ts::WriteFile(conf + "/Pictures/Old.dyn", "DYNDEF_2.00" + std::string(40, '\0')));
  ASSERT_TRUE(ts::WriteFile(conf + "/Trends/Formats/Notes", "not a trend\n"));
  ASSERT_EQ(mkdir((conf + "/Reports_1/reports/EMPTY").c_str(), 0777), 0);
  // Linked folders of trends: one elsewhere, one back up to Formats, and a link leading nowhere.
  const std::string formats = conf + "/Trends/Formats";
  ASSERT_EQ(mkdir((conf + "/Shared").c_str(), 0777), 0);
  ASSERT_TRUE(ts::WriteFile(conf + "/Shared/Boiler", ts::ReadFile(formats + "/Boiler")));
  ASSERT_EQ(symlink((conf + "/Shared").c_str(), (formats + "/Linked").c_str()), 0);
  ASSERT_EQ(symlink(formats.c_str(), (formats + "/Loop").c_str()), 0);
  ASSERT_EQ(symlink((conf + "/Gone").c_str(), (formats + "/Gone").c_str()), 0);
  const std::string groupAsked =
      "Удалить группу BOILER со всеми записями?\n"
      "Её используют мнемосхемы: BoilerHouse, Copy1, Copy2, Copy3, Copy4, Copy5, Copy6, "
      "Copy7 и ещё 2\n"
      "Её используют тренды: Boiler, BoilerDay, Linked/Boiler, Pumps\n"
      "Её используют отчёты: SHIFT\n"
      "Не удалось прочитать: " + conf + "/Pictures/Old.dyn, " + formats + "/Gone, " + formats +
      "/Notes, " + conf + "/Reports_1/reports/EMPTY";
  gAnswer = Answer{0};
  PtTreeItem_t* group = PtTreeItemParent(FindListItem("BOILER", 1, nullptr));
  ASSERT_TRUE(ForgeFixture::ClickTree(group));
  PtTestClick(DbForgeWidget("Delete"));
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_EQ(gAnswer.text, groupAsked);
  EXPECT_TRUE(GroupExists(GszServer, "BOILER"));
  EXPECT_NE(CSGetIndex(GszServer, "BOILER", 1, "TEMP_OUT"), 0u);

  // A site's message file without the question's texts: the program's own words name them.
  const std::string texts = forge.root() + "/mvr/default/SrvrMessages";
  std::istringstream lines(ts::ReadFile(texts));
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    const int number = std::atoi(line.c_str());
    if (!(number >= 30206 && number <= 30208) && number != 30239 && number != 30242 &&
        !(number >= 30247 && number <= 30249))
      kept += line + "\n";
  }
  ASSERT_EQ(forge.server().Halt(), 0);
  ASSERT_TRUE(ts::WriteFile(texts, kept));
  ASSERT_EQ(forge.server().Resume(true), "");
  GetMsgReset();
  // The server list made anew leaves no server chosen: the program's own is chosen again.
  std::snprintf(GszServer, sizeof GszServer, "%s", DemoServer::kName);
  ASSERT_TRUE(ForgeFixture::ClickTree(FindListItem("BOILER", 1, nullptr)));
  gAnswer = Answer{2};
  PtTestClick(DbForgeWidget("Delete"));
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_EQ(gAnswer.text,
            "Удалить все записи типа Numeric из группы BOILER?\n"
            "Их используют мнемосхемы: BoilerHouse, Copy1, Copy2, Copy3, Copy4, Copy5, Copy6, "
            "Copy7 и ещё 2\n"
            "Их используют тренды: Boiler, BoilerDay, Linked/Boiler\n"
            "Их используют отчёты: SHIFT\n"
            "Не удалось прочитать: " + conf + "/Pictures/Old.dyn, " + formats + "/Gone, " +
                formats + "/Notes, " + conf + "/Reports_1/reports/EMPTY");
  gAnswer = Answer{2};
  ASSERT_TRUE(ForgeFixture::ClickTree(PtTreeItemParent(FindListItem("BOILER", 1, nullptr))));
  PtTestClick(DbForgeWidget("Delete"));
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_EQ(gAnswer.text, groupAsked);
  EXPECT_TRUE(GroupExists(GszServer, "BOILER"));
  PtAppRemoveTimer(timer);
  forge.Close();
}

// Copy and paste: a record's image onto another of its type (written only by the save), another
// type refused with 30227; a record type and a whole group into another group (per record a read
// from the source, a read of the destination's record and a write); a paste onto its own source
// asks nothing.
TEST(DbForge, CopyAndPaste) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  // A field the form does not show (the dead band at 344) travels with the copy.
  static std::uint8_t source[DBF_RECORD_MAX];
  ASSERT_EQ(CSQuery(6, GszServer, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, ZarnSizeof(1), source), 1);
  const double band = 1.5;
  std::memcpy(source + 344, &band, 8);
  ASSERT_EQ(CSQuery(8, GszServer, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, ZarnSizeof(1), source), 1);
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  EditDescription("Copied, not saved");
  PtTestClick(DbForgeWidget("Copy"));
  EXPECT_EQ(GstRecPB.filled, 1);
  gAnswer = Answer{2};
  ForgeFixture::Select(FindListItem("BOILER", 1, "PRESSURE"));  // the edit is not kept
  ForgeFixture::Select(FindListItem("BOILER", 2, "BURNER"));
  std::string burner = FieldText(GstTempRec, 68);
  gAnswer = Answer{1};
  int shown = gAnswer.shown;
  PtTestClick(DbForgeWidget("Paste"));
  EXPECT_EQ(gAnswer.shown, shown + 1);
  EXPECT_EQ(gAnswer.text, "Тип записи в буфере не совпадает с типом текущей записи");
  EXPECT_EQ(FieldText(GstTempRec, 68), burner);
  EXPECT_EQ(GbRecordModified, 0);
  ForgeFixture::Select(FindListItem("PUMPS", 1, "FLOW"));
  PtTestClick(DbForgeWidget("Paste"));
  EXPECT_EQ(GbRecordModified, 1);
  EXPECT_STREQ(PtTestText(ForgeFixture::At(PtText, 170, 40)), "Copied, not saved");
  EXPECT_EQ(Description("TEMP_OUT"), Cp866("Температура воды на выходе котла"));
  EXPECT_EQ(DoSaveIt(), 1);
  static std::uint8_t back[DBF_RECORD_MAX];
  ASSERT_EQ(CSQuery(6, GszServer, "PUMPS", 1, "FLOW", nullptr, nullptr, ZarnSizeof(1), back), 1);
  EXPECT_EQ(FieldText(back, 68), "Copied, not saved");
  double copied = 0;
  std::memcpy(&copied, back + 344, 8);
  EXPECT_EQ(copied, band);
  std::uint16_t index;
  std::memcpy(&index, back, 2);
  EXPECT_EQ(0xFFFF0000u + index, CSGetIndex(GszServer, "PUMPS", 1, "FLOW"));

  // A record type into another group.
  ForgeFixture::Select(FindListItem("BOILER", 2, nullptr));
  PtTestClick(DbForgeWidget("Copy"));
  shown = gAnswer.shown;
  PtTestClick(DbForgeWidget("Paste"));  // onto its own source
  EXPECT_EQ(gAnswer.shown, shown);
  ForgeFixture::Select(FindListItem("PUMPS", 2, nullptr));
  gAnswer.button = 2;
  PtTestClick(DbForgeWidget("Paste"));
  EXPECT_EQ(gAnswer.shown, shown + 1);
  EXPECT_EQ(CSGetIndex(GszServer, "PUMPS", 2, "BURNER"), 0u);
  gAnswer.button = 1;
  PtTestClick(DbForgeWidget("Paste"));
  EXPECT_EQ(gAnswer.shown, shown + 2);
  EXPECT_NE(gAnswer.text.find("DEMO->BOILER"), std::string::npos) << gAnswer.text;
  EXPECT_NE(gAnswer.text.find("DEMO->PUMPS"), std::string::npos) << gAnswer.text;
  for (const char* r : {"BURNER", "FLAME_FAIL"}) {
    ASSERT_EQ(CSQuery(6, GszServer, "PUMPS", 2, r, nullptr, nullptr, ZarnSizeof(2), back), 1) << r;
    EXPECT_EQ(FieldText(back, 68), Cp866(r == std::string("BURNER") ? "Горелка" : "Погасание пламени"));
  }
  EXPECT_NE(FindListItem("PUMPS", 2, "FLAME_FAIL"), nullptr);
  EXPECT_EQ(Records("PUMPS", 1), std::vector<std::string>{"FLOW"});
  EXPECT_FALSE(PtWidgetIsBlocked(DbForgeWidget("DbList")));

  // A whole group into a new one.
  PtTreeItem_t* boiler = PtTreeItemParent(FindListItem("BOILER", 1, nullptr));
  ForgeFixture::Select(boiler);
  PtTestClick(DbForgeWidget("Copy"));
  shown = gAnswer.shown;
  PtTestClick(DbForgeWidget("Paste"));
  EXPECT_EQ(gAnswer.shown, shown);
  ASSERT_EQ(CSQuery(1, GszServer, "COPY", 0, nullptr, nullptr, nullptr, 0, nullptr), 1);
  BuildDynTree();
  PtTreeItem_t* copy = nullptr;
  for (DbTreeNode* n = forge::gNodes; n; n = n->next)
    if (n->level == DBF_LEVEL_GROUP && std::strcmp(n->name, "COPY") == 0) copy = n->item;
  ASSERT_NE(copy, nullptr);
  ForgeFixture::Select(copy);
  PtTestClick(DbForgeWidget("Paste"));
  EXPECT_EQ(gAnswer.shown, shown + 1);
  for (int type : {1, 2, 3}) EXPECT_EQ(Records("COPY", type), Records("BOILER", type)) << type;
  ASSERT_EQ(CSQuery(6, GszServer, "COPY", 3, "MODE_TEXT", nullptr, nullptr, ZarnSizeof(3), back), 1);
  EXPECT_EQ(FieldText(back, 288), Cp866("Автомат, двухступенчатое горение"));
  EXPECT_NE(FindListItem("COPY", 1, "TEMP_SP"), nullptr);
  PtAppRemoveTimer(timer);
  forge.Close();
}

// A record pasted onto another one and saved gives it its configuration, never the value,
// time stamp and state of the record it was copied from: the saved record keeps what the plant
// owns as the server holds it at the save (in the form and in the table), unless the engineer
// typed a value after the paste.
TEST(DbForge, APastedRecordKeepsWhatThePlantOwns) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  const int size = ZarnSizeof(1);
  auto index = [](const char* group, const char* record) {
    return static_cast<int>(CSGetIndex(GszServer, group, 1, record) & 0xFFFF);
  };
  auto value = [](const std::uint8_t* image) {
    double v = 0;
    std::memcpy(&v, image + 12, 8);
    return v;
  };
  ASSERT_TRUE(DbWriteStored(WriteRawNumeric(GszServer, index("BOILER", "TEMP_OUT"), 85.2)));
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  PtTestClick(DbForgeWidget("Copy"));
  static std::uint8_t back[DBF_RECORD_MAX], live[DBF_RECORD_MAX];
  struct {
    const char* group;
    const char* record;
    bool table;
    double typed;  // a value typed in the form after the paste, 0 for none
    double plant;  // the value the plant gives the record between the paste and the save
  } cases[] = {{"PUMPS", "FLOW", false, 0, 42.5}, {"BOILER", "PRESSURE", true, 0, 6.25},
               {"BOILER", "TEMP_IN", false, 12.5, 55.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    gAnswer = Answer{1};
    if (c.table) {
      ForgeFixture::Select(FindListItem(c.group, 1, nullptr));
      PtTestClick(DbForgeWidget("TAB4"));
      ASSERT_EQ(nEditPane, DBF_PANE_TABLE);
      TableRow* row = nullptr;
      for (TableRow* r : AreaPoint)
        if (std::string(PtTestText(r->label)) == c.record) row = r;
      ASSERT_NE(row, nullptr);
      PtTestClick(row->label);
    } else {
      ForgeFixture::Select(FindListItem(c.group, 1, c.record));
      PtTestClick(DbForgeWidget("TAB1"));
    }
    ASSERT_STREQ(GszRecord, c.record);
    PtTestClick(DbForgeWidget("Paste"));
    ASSERT_EQ(GbRecordModified, 1);
    // The form shows the record's own value, not the copied one (a table row, whose record was
    // not read when the row was chosen, once it is saved).
    auto text = [](double v) {
      char t[64];
      std::snprintf(t, sizeof t, "%f", v);
      return std::string(t);
    };
    auto shown = [&]() -> std::string {
      if (!c.table) return text(PtGetDouble(ForgeFixture::At(PtNumericFloat, 170, 90), Pt_ARG_NUMERIC_VALUE));
      const int col = find_num_col_by_fid(1);
      return col < 0 ? "" : PtTestText(ColumnPosition[col].cells[AreaPoint[isNewPoint(c.record)]->position]);
    };
    ASSERT_EQ(CSQuery(6, GszServer, c.group, 1, c.record, nullptr, nullptr, size, live), 1);
    if (!c.table) EXPECT_EQ(shown(), text(value(live)));
    if (c.typed != 0) {
      PtWidget_t* field = ForgeFixture::At(PtNumericFloat, 170, 90);
      ASSERT_NE(field, nullptr);
      PtTestClick(field);  // entered, as the operator does before selecting its text
      PtTestKey(field, 'a', Pk_KM_Ctrl);
      PtTestType(field, "12.5");
      PtTestKey(field, Pk_Return, 0);
    }
    // The plant goes on between the paste and the save.
    ASSERT_TRUE(DbWriteStored(WriteRawNumeric(GszServer, index(c.group, c.record), c.plant)));
    ASSERT_EQ(CSQuery(6, GszServer, c.group, 1, c.record, nullptr, nullptr, size, live), 1);
    EXPECT_EQ(DoSaveIt(), 1);
    ASSERT_EQ(CSQuery(6, GszServer, c.group, 1, c.record, nullptr, nullptr, size, back), 1);
    EXPECT_EQ(FieldText(back, 68), Description("TEMP_OUT")) << "the configuration pasted";
    EXPECT_EQ(value(back), c.typed != 0 ? c.typed : c.plant);
    if (c.typed == 0) EXPECT_EQ(std::memcmp(back + 4, live + 4, 8), 0) << "the time stamp";
    if (c.table) {
      // A table cell tells the value with the record's display precision.
      std::uint16_t precision = 0;
      std::memcpy(&precision, back + 400, 2);
      char told[64];
      std::snprintf(told, sizeof told, "%.*f", precision, value(back));
      EXPECT_EQ(shown(), told) << "the value saved shown";
    } else {
      EXPECT_EQ(shown(), text(value(back))) << "the value saved shown";
    }
    std::uint16_t own = 0;
    std::memcpy(&own, back, 2);
    EXPECT_EQ(own, index(c.group, c.record));
  }
  PtAppRemoveTimer(timer);
  forge.Close();
}

// A record type or a group pasted into a group that has records of those names already gives
// them the copied configuration, not the copied value, time stamp and state: those stay as the
// server holds them. A record the paste creates takes the copy's.
TEST(DbForge, APastedTypeOrGroupKeepsWhatThePlantOwnsOfRecordsThatExist) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  gAnswer = Answer{1};
  const int size = ZarnSizeof(1);
  auto index = [](const char* group, const char* record) {
    return static_cast<int>(CSGetIndex(GszServer, group, 1, record) & 0xFFFF);
  };
  auto value = [](const std::uint8_t* image) {
    double v = 0;
    std::memcpy(&v, image + 12, 8);
    return v;
  };
  static std::uint8_t image[DBF_RECORD_MAX], live[DBF_RECORD_MAX], back[DBF_RECORD_MAX];
  ASSERT_TRUE(DbWriteStored(WriteRawNumeric(GszServer, index("BOILER", "TEMP_OUT"), 85.2)));
  ASSERT_EQ(CSQuery(1, GszServer, "COPY", 0, nullptr, nullptr, nullptr, 0, nullptr), 1);
  for (bool group : {false, true}) {
    SCOPED_TRACE(group ? "group" : "record type");
    // COPY holds a TEMP_OUT of its own, with the plant's value on it.
    CSQuery(5, GszServer, "COPY", 1, "PRESSURE", nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(CSQuery(6, GszServer, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, size, image), 1);
    std::strcpy(reinterpret_cast<char*>(image + 68), "Mine");
    ASSERT_EQ(CSQuery(8, GszServer, "COPY", 1, "TEMP_OUT", nullptr, nullptr, size, image), 1);
    ASSERT_TRUE(DbWriteStored(WriteRawNumeric(GszServer, index("COPY", "TEMP_OUT"), 42.5)));
    ASSERT_EQ(CSQuery(6, GszServer, "COPY", 1, "TEMP_OUT", nullptr, nullptr, size, live), 1);
    BuildDynTree();
    PtTreeItem_t* copy = FindListItem("COPY", 1, nullptr);
    ASSERT_NE(copy, nullptr);
    if (group) {
      ForgeFixture::Select(PtTreeItemParent(FindListItem("BOILER", 1, nullptr)));
      PtTestClick(DbForgeWidget("Copy"));
      ForgeFixture::Select(PtTreeItemParent(copy));
    } else {
      ForgeFixture::Select(FindListItem("BOILER", 1, nullptr));
      PtTestClick(DbForgeWidget("Copy"));
      ForgeFixture::Select(copy);
    }
    PtTestClick(DbForgeWidget("Paste"));
    ASSERT_EQ(CSQuery(6, GszServer, "COPY", 1, "TEMP_OUT", nullptr, nullptr, size, back), 1);
    EXPECT_EQ(FieldText(back, 68), Description("TEMP_OUT")) << "the configuration copied";
    EXPECT_EQ(value(back), 42.5);
    EXPECT_EQ(std::memcmp(back + 4, live + 4, 8), 0) << "the time stamp";
    EXPECT_EQ(std::memcmp(back + 20, live + 20, 4), 0) << "the flags";
    ASSERT_EQ(CSQuery(6, GszServer, "BOILER", 1, "PRESSURE", nullptr, nullptr, size, image), 1);
    ASSERT_EQ(CSQuery(6, GszServer, "COPY", 1, "PRESSURE", nullptr, nullptr, size, back), 1);
    EXPECT_EQ(value(back), value(image)) << "a record made by the paste";
  }
  PtAppRemoveTimer(timer);
  forge.Close();
}

// The menus the engineer picks from, in turn: each menu that comes up takes the next item.
std::vector<std::string> gMenuPicks;
int PickMenus(void*, unsigned) {
  PtWidget_t* root = DbForgeWindow();
  if (gMenuPicks.empty() || !root) return Pt_CONTINUE;
  PtWidget_t* menu = nullptr;
  for (PtWidget_t* w = PtWidgetFamily(root, nullptr); w && !menu; w = PtWidgetFamily(root, w))
    if (PtWidgetClass(w) == PtMenu && PtMenuIsUp(w)) menu = w;
  if (!menu) return Pt_CONTINUE;
  const std::string item = gMenuPicks.front();
  gMenuPicks.erase(gMenuPicks.begin());
  for (PtWidget_t* w = PtWidgetChildFront(menu); w; w = PtWidgetBrotherInFront(w))
    if (item == PtGetString(w, Pt_ARG_TEXT_STRING)) return PtTestClick(w), Pt_CONTINUE;
  ADD_FAILURE() << "no menu item " << item;
  gMenuPicks.clear();
  PtTestKey(menu, Pk_Escape, 0);
  return Pt_CONTINUE;
}

// A record made from a copy of a counter that has read (a record pasted onto a new one and
// saved, its group pasted where it was not, the record saved under a new name) is a new point:
// its first reading is its baseline and adds nothing to its totals, and the next one adds the
// meter's advance. The copy counted as having read (the copied shown slot or last reading), so
// the first reading put the meter's whole standing into the totals, or its distance from the
// other meter's last reading. Likewise an integrating one's first input integrates over no
// time, not over the time since the source's last input. What the engineer configured goes
// with the copy.
TEST(DbForge, ARecordMadeFromACopyOfAnAccumulatorTakesNoReadingFromIt) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned boxes = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  unsigned menus = PtAppAddTimer(20, 20, PickMenus, nullptr);
  gAnswer = Answer{1};
  const int size = ZarnSizeof(4);
  auto read = [size](const char* group, const char* record) {
    std::vector<std::uint8_t> image(std::size_t(size), 0);
    EXPECT_EQ(CSQuery(6, GszServer, group, 4, record, nullptr, nullptr, size, image.data()), 1)
        << group << "->" << record;
    return image;
  };
  auto reading = [](const char* group, const char* record, double value, std::time_t at = 0) {
    const int index = static_cast<int>(CSGetIndex(GszServer, group, 4, record) & 0xFFFF);
    return DbWriteStored(ProcessData(index, 4, at, 0, &value, 0));
  };
  // GAS_TOTAL counts the gas meter (counter mode), which has been read at 500000 and 500010.
  std::vector<std::uint8_t> source = read("METERING", "GAS_TOTAL");
  LePutU16(source.data(), AccumulatorRec::Mode, 1);
  LePutF64(source.data(), AccumulatorRec::WrapValue, 1e9);
  ASSERT_EQ(CSQuery(8, GszServer, "METERING", 4, "GAS_TOTAL", nullptr, nullptr, size, source.data()), 1);
  ASSERT_TRUE(reading("METERING", "GAS_TOTAL", 500000));
  ASSERT_TRUE(reading("METERING", "GAS_TOTAL", 500010));
  // HEAT_TOTAL integrates its input (integration mode); its last input came an hour ago.
  const std::time_t now = std::time(nullptr);
  std::vector<std::uint8_t> heat = read("METERING", "HEAT_TOTAL");
  LePutU16(heat.data(), AccumulatorRec::Mode, 2);
  ASSERT_EQ(CSQuery(8, GszServer, "METERING", 4, "HEAT_TOTAL", nullptr, nullptr, size, heat.data()), 1);
  ASSERT_TRUE(reading("METERING", "HEAT_TOTAL", 5, now - 3600));
  source = read("METERING", "GAS_TOTAL");
  ASSERT_EQ(LeGetF64(source.data(), AccumulatorRec::PreviousReading), 500010);
  PtWidget_t* tag = DbForgeWidget("Tag");

  struct Case {
    const char* how;
    const char* group;
    const char* record;
  } cases[] = {{"pasted onto a new record", "METERING", "PASTED"},
               {"its group pasted into a new group", "COPY", "GAS_TOTAL"},
               {"saved under a new name", "METERING", "RENAMED"},
               {"saved under a new name from the record table", "METERING", "TABLED"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string how = c.how;
    if (how == "pasted onto a new record") {
      ASSERT_TRUE(ForgeFixture::ClickTree(FindListItem("METERING", 4, "GAS_TOTAL")));
      PtTestClick(DbForgeWidget("Copy"));
      gMenuPicks = {"Новая запись", "Счетчик"};
      PtTestClick(DbForgeWidget("New"));
      EXPECT_TRUE(gMenuPicks.empty());
      Dialog("RecName", c.record, "RecCreate");
      ASSERT_STREQ(GszRecord, c.record);
      PtTestClick(DbForgeWidget("Paste"));
      PtTestClick(DbForgeWidget("SaveIt"));
    } else if (how == "its group pasted into a new group") {
      ASSERT_TRUE(ForgeFixture::ClickTree(PtTreeItemParent(FindListItem("METERING", 4, nullptr))));
      PtTestClick(DbForgeWidget("Copy"));
      gMenuPicks = {"Новая группа"};
      PtTestClick(DbForgeWidget("New"));
      EXPECT_TRUE(gMenuPicks.empty());
      Dialog("GrpName", c.group, "GrpCreate");
      PtTreeItem_t* copy = nullptr;
      for (DbTreeNode* n = forge::gNodes; n; n = n->next)
        if (n->level == DBF_LEVEL_GROUP && std::strcmp(n->name, c.group) == 0) copy = n->item;
      ASSERT_TRUE(ForgeFixture::ClickTree(copy));
      PtTestClick(DbForgeWidget("Paste"));
    } else if (how == "saved under a new name") {
      ASSERT_TRUE(ForgeFixture::ClickTree(FindListItem("METERING", 4, "GAS_TOTAL")));
      Retype(tag, c.record, false);
      PtTestClick(DbForgeWidget("SaveIt"));
    } else {
      ASSERT_TRUE(ForgeFixture::ClickTree(FindListItem("METERING", 4, nullptr)));
      PtTestClick(DbForgeWidget("TAB4"));
      ASSERT_EQ(nEditPane, DBF_PANE_TABLE);
      const int position = isNewPoint("GAS_TOTAL");
      ASSERT_GE(position, 0);
      PtTestClick(AreaPoint[position]->label);
      Retype(tag, c.record, false);
      PtTestClick(DbForgeWidget("SaveIt"));
      PtTestClick(DbForgeWidget("TAB1"));
    }
    EXPECT_EQ(GbRecordModified, 0);
    std::vector<std::uint8_t> made = read(c.group, c.record);
    // The configuration copied.
    EXPECT_EQ(FieldText(made.data(), 68), FieldText(source.data(), 68));
    EXPECT_EQ(LeGetU16(made.data(), AccumulatorRec::Mode), 1);
    EXPECT_EQ(LeGetF64(made.data(), AccumulatorRec::WrapValue), 1e9);
    struct Step {
      double reading, added;
    } steps[] = {{123456, 0}, {123460, 4}};
    for (const Step& s : steps) {
      SCOPED_TRACE(s.reading);
      ASSERT_TRUE(reading(c.group, c.record, s.reading));
      std::vector<std::uint8_t> back = read(c.group, c.record);
      EXPECT_EQ(LeGetF64(back.data(), AccumulatorRec::Slot1),
                LeGetF64(made.data(), AccumulatorRec::Slot1) + s.added);
      for (std::size_t at : AccumulatorRec::PeriodTotals)
        EXPECT_EQ(LeGetF64(back.data(), at), LeGetF64(made.data(), at) + s.added) << at;
    }
  }
  // The integrating accumulator copied with the group integrates its first input over no time
  // (not over the hour since the source's last input), the next one over the time since.
  std::vector<std::uint8_t> made = read("COPY", "HEAT_TOTAL");
  EXPECT_EQ(LeGetU16(made.data(), AccumulatorRec::Mode), 2);
  for (auto [at, added] : {std::pair<std::time_t, double>{now, 0}, {now + 10, 50}}) {
    SCOPED_TRACE(at - now);
    ASSERT_TRUE(reading("COPY", "HEAT_TOTAL", 5, at));
    std::vector<std::uint8_t> back = read("COPY", "HEAT_TOTAL");
    EXPECT_EQ(LeGetF64(back.data(), AccumulatorRec::Slot1),
              LeGetF64(made.data(), AccumulatorRec::Slot1) + added);
  }
  // The source counts on as before.
  std::vector<std::uint8_t> kept = read("METERING", "GAS_TOTAL");
  EXPECT_EQ(LeGetF64(kept.data(), AccumulatorRec::PreviousReading), 500010);
  EXPECT_EQ(LeGetF64(kept.data(), AccumulatorRec::Slot1), LeGetF64(source.data(), AccumulatorRec::Slot1));
  PtAppRemoveTimer(menus);
  PtAppRemoveTimer(boxes);
  forge.Close();
}

// An accumulator as the server holds it, and a reading (at a time, or now) put into it as the
// plant puts its values.
std::vector<std::uint8_t> Accumulator(const char* group, const char* record) {
  std::vector<std::uint8_t> image(std::size_t(ZarnSizeof(4)), 0);
  EXPECT_EQ(CSQuery(6, GszServer, group, 4, record, nullptr, nullptr, ZarnSizeof(4), image.data()), 1)
      << group << "->" << record;
  return image;
}
bool Reading(const char* group, const char* record, double value, std::time_t at = 0) {
  const int index = static_cast<int>(CSGetIndex(GszServer, group, 4, record) & 0xFFFF);
  return DbWriteStored(ProcessData(index, 4, at, 0, &value, 0));
}
// An accumulator of that mode (and a wrap value far off) written as another program writes it.
void SetMode(const char* group, const char* record, std::uint16_t mode) {
  std::vector<std::uint8_t> image = Accumulator(group, record);
  LePutU16(image.data(), AccumulatorRec::Mode, mode);
  LePutF64(image.data(), AccumulatorRec::WrapValue, 1e9);
  ASSERT_EQ(CSQuery(8, GszServer, group, 4, record, nullptr, nullptr, ZarnSizeof(4), image.data()), 1);
}
// The readings and totals of an accumulator: the last counter reading and integration time,
// the shown slot, the running total and the period totals.
void ExpectCountsAsIn(const std::vector<std::uint8_t>& back, const std::vector<std::uint8_t>& live) {
  EXPECT_EQ(LeGetF64(back.data(), AccumulatorRec::PreviousReading),
            LeGetF64(live.data(), AccumulatorRec::PreviousReading));
  EXPECT_EQ(LeGetI32(back.data(), AccumulatorRec::PreviousInputTime),
            LeGetI32(live.data(), AccumulatorRec::PreviousInputTime));
  EXPECT_EQ(back[RecHead::SlotShown], live[RecHead::SlotShown]);
  EXPECT_EQ(LeGetF64(back.data(), AccumulatorRec::Slot1), LeGetF64(live.data(), AccumulatorRec::Slot1));
  for (std::size_t at : AccumulatorRec::PeriodTotals)
    EXPECT_EQ(LeGetF64(back.data(), at), LeGetF64(live.data(), at)) << at;
}

// A record pasted onto a counter whose save did not go through (a name the server refuses,
// then the record's own name typed back; a write refused) is saved again from the edits as the
// engineer left them: what the plant owns stays as the server holds it at the save that goes
// through. The failed save had changed the edits themselves (readings cleared, the plant's
// values of that moment put in), and the next save took them for typed over and wrote the
// totals of the paste, or of the failed save, over the ones counted since.
TEST(DbForge, ARefusedSaveOfAPastedRecordLeavesItsEditsAsTheyWere) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  for (const char* r : {"GAS_TOTAL", "HEAT_TOTAL"}) SetMode("METERING", r, 1);
  ASSERT_TRUE(Reading("METERING", "GAS_TOTAL", 500000));
  ASSERT_TRUE(Reading("METERING", "GAS_TOTAL", 500010));
  ASSERT_TRUE(Reading("METERING", "HEAT_TOTAL", 7000));
  ASSERT_TRUE(Reading("METERING", "HEAT_TOTAL", 7005));
  PtWidget_t* tag = DbForgeWidget("Tag");
  struct Case {
    const char* how;
    const char* refusedName;  // typed for the refused save, or null: the write refused
    double counted;           // the meter read before the refused save and after it
  } cases[] = {{"a name the server refuses", "HEAT TOTAL", 7010}, {"the write refused", nullptr, 7020}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ASSERT_TRUE(ForgeFixture::ClickTree(FindListItem("METERING", 4, "GAS_TOTAL")));
    PtTestClick(DbForgeWidget("Copy"));
    ASSERT_TRUE(ForgeFixture::ClickTree(FindListItem("METERING", 4, "HEAT_TOTAL")));
    PtTestClick(DbForgeWidget("Paste"));
    ASSERT_TRUE(Reading("METERING", "HEAT_TOTAL", c.counted - 3));  // the plant goes on
    gAnswer = Answer{1};
    if (c.refusedName) {
      Retype(tag, c.refusedName, false);
      PtTestClick(DbForgeWidget("SaveIt"));
      Retype(tag, "HEAT_TOTAL", false);
      EXPECT_EQ(GbNameModified, 0);
    } else {
      gFailWrite = "HEAT_TOTAL";
      PtTestClick(DbForgeWidget("SaveIt"));
      gFailWrite.clear();
    }
    EXPECT_EQ(gAnswer.shown, 1);
    EXPECT_NE(gAnswer.text.find("Не удалось записать запись"), std::string::npos) << gAnswer.text;
    EXPECT_EQ(GbRecordModified, 1);
    ASSERT_TRUE(Reading("METERING", "HEAT_TOTAL", c.counted));
    const std::vector<std::uint8_t> live = Accumulator("METERING", "HEAT_TOTAL");
    PtTestClick(DbForgeWidget("SaveIt"));
    EXPECT_EQ(GbRecordModified, 0);
    const std::vector<std::uint8_t> back = Accumulator("METERING", "HEAT_TOTAL");
    EXPECT_EQ(FieldText(back.data(), 68), FieldText(Accumulator("METERING", "GAS_TOTAL").data(), 68))
        << "the configuration pasted";
    ExpectCountsAsIn(back, live);
    EXPECT_EQ(CSGetIndex(GszServer, "METERING", 4, "HEAT TOTAL"), 0u);
  }
  PtAppRemoveTimer(timer);
  forge.Close();
}

// An accumulator whose mode the engineer changes to counter, in the form or in the record
// table, counts from its next reading as a new counter: that reading is its baseline, the next
// adds the meter's advance. Its slot 1 shown and its time stamp (from integrating) counted as a
// reading taken, and the first counter reading put the meter's whole standing into the totals.
// Likewise one changed back to integration integrates its first input over no time, not over
// the time since it last integrated.
TEST(DbForge, AnAccumulatorTurnedToCountingCountsFromItsNextReading) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  const std::time_t now = std::time(nullptr);
  struct Step {
    double reading;
    std::time_t at;
    double added;
  };
  struct Case {
    const char* how;
    bool table;
    std::uint16_t from, to;
    std::vector<Step> steps;
  } cases[] = {
      {"to counter in the form", false, 2, 1, {{123456, 0, 0}, {123460, 0, 4}}},
      {"to counter in the table", true, 2, 1, {{123456, 0, 0}, {123460, 0, 4}}},
      {"back to integration in the form", false, 1, 2, {{5, now, 0}, {5, now + 10, 50}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // HEAT_TOTAL integrated its input an hour ago, then (for the last case) counted a while.
    SetMode("METERING", "HEAT_TOTAL", 2);
    ASSERT_TRUE(Reading("METERING", "HEAT_TOTAL", 5, now - 3600));
    ASSERT_TRUE(Reading("METERING", "HEAT_TOTAL", 5, now - 3590));
    if (c.from == 1) {
      SetMode("METERING", "HEAT_TOTAL", 1);
      ASSERT_TRUE(Reading("METERING", "HEAT_TOTAL", 7000));
    }
    ASSERT_EQ(Accumulator("METERING", "HEAT_TOTAL")[RecHead::SlotShown], 1);
    gAnswer = Answer{1};
    if (c.table) {
      ASSERT_TRUE(ForgeFixture::ClickTree(FindListItem("METERING", 4, nullptr)));
      PtTestClick(DbForgeWidget("TAB4"));
      ASSERT_EQ(nEditPane, DBF_PANE_TABLE);
      const int col = find_num_col_by_fid(30);
      const int position = isNewPoint("HEAT_TOTAL");
      ASSERT_GE(col, 0);
      ASSERT_GE(position, 0);
      PtWidget_t* cell = ColumnPosition[col].cells[AreaPoint[position]->position];
      PtTestClickAt(cell, 5, 5, Ph_BUTTON_SELECT, 2);
      ASSERT_NE(wgt, nullptr);
      PtTestSelect(wgt, c.to + 1);
      PtTestKey(wgt, Pk_Escape, 0);
      ASSERT_EQ(FlagChange, 1);
      PtTestClick(DbForgeWidget("TAB1"));  // the rows' save asked, and answered yes
      EXPECT_EQ(FlagChange, 0);
    } else {
      ASSERT_TRUE(ForgeFixture::ClickTree(FindListItem("METERING", 4, "HEAT_TOTAL")));
      PtTestClick(DbForgeWidget("TAB2"));
      PtWidget_t* menu = ForgeFixture::At(PtComboBox, 170, 40);
      ASSERT_NE(menu, nullptr);
      PtTestSelect(menu, c.to + 1);
      PtTestClick(DbForgeWidget("SaveIt"));
      EXPECT_EQ(GbRecordModified, 0);
      PtTestClick(DbForgeWidget("TAB1"));
    }
    const std::vector<std::uint8_t> saved = Accumulator("METERING", "HEAT_TOTAL");
    ASSERT_EQ(LeGetU16(saved.data(), AccumulatorRec::Mode), c.to);
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.reading);
      ASSERT_TRUE(Reading("METERING", "HEAT_TOTAL", s.reading, s.at));
      const std::vector<std::uint8_t> back = Accumulator("METERING", "HEAT_TOTAL");
      EXPECT_EQ(LeGetF64(back.data(), AccumulatorRec::Slot1),
                LeGetF64(saved.data(), AccumulatorRec::Slot1) + s.added);
      for (std::size_t at : AccumulatorRec::PeriodTotals)
        EXPECT_EQ(LeGetF64(back.data(), at), LeGetF64(saved.data(), at) + s.added) << at;
    }
  }
  PtAppRemoveTimer(timer);
  forge.Close();
}

// A row of the record table renamed to the name of a record the server has but the table does
// not show (made since the table was drawn) is refused as the form refuses it, in the same
// words: the record is not written over, the edits stay.
TEST(DbForge, ATableRowRenamedOntoANameInUseIsRefused) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  ASSERT_TRUE(ForgeFixture::ClickTree(FindListItem("METERING", 4, nullptr)));
  PtTestClick(DbForgeWidget("TAB4"));
  ASSERT_EQ(nEditPane, DBF_PANE_TABLE);
  // Another program makes HEAT_METER meanwhile.
  std::vector<std::uint8_t> other = Accumulator("METERING", "HEAT_TOTAL");
  std::strcpy(reinterpret_cast<char*>(other.data() + 68), "Made elsewhere");
  ASSERT_EQ(CSQuery(8, GszServer, "METERING", 4, "HEAT_METER", nullptr, nullptr, ZarnSizeof(4),
                    other.data()), 1);
  ASSERT_TRUE(Reading("METERING", "HEAT_METER", 42));
  const std::vector<std::uint8_t> before = Accumulator("METERING", "HEAT_METER");
  ASSERT_LT(isNewPoint("HEAT_METER"), 0);
  const int position = isNewPoint("GAS_TOTAL");
  ASSERT_GE(position, 0);
  PtTestClick(AreaPoint[position]->label);
  Retype(DbForgeWidget("Tag"), "HEAT_METER", false);
  gAnswer = Answer{1};
  PtTestClick(DbForgeWidget("SaveIt"));
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_NE(gAnswer.text.find("Запись не создана"), std::string::npos) << gAnswer.text;
  EXPECT_NE(gAnswer.text.find("запись с таким именем уже есть"), std::string::npos) << gAnswer.text;
  EXPECT_EQ(Accumulator("METERING", "HEAT_METER"), before);
  EXPECT_EQ(GbRecordModified, 1);
  EXPECT_STREQ(GszRecord, "HEAT_METER");
  EXPECT_LT(isNewPoint("HEAT_METER"), 0);
  PtAppRemoveTimer(timer);
  forge.Close();
}

// A group pasted where records of its names exist decides by each record itself: one the
// engineer's menus do not show (hidden from a user below level 240) is there all the same and
// keeps what the plant owns of it; one that could not be read is not written and is told. The
// records the menu left out were taken as made by the paste, their totals and readings
// replaced by the copy's; an unread one was written with the copy's whole image.
TEST(DbForge, APastedGroupAsksEachRecordWhetherItIsThere) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  gAnswer = Answer{1};
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  UserRecord user{};
  std::snprintf(user.name, sizeof user.name, "%s", "eng");
  std::memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
  ASSERT_EQ(AddUserAM(&user, 200, nullptr), 1);
  // COPY holds counters of the names that METERING has, which have counted on their own;
  // its HEAT_TOTAL is hidden.
  for (const char* r : {"GAS_TOTAL", "HEAT_TOTAL"}) {
    SetMode("METERING", r, 1);
    ASSERT_TRUE(Reading("METERING", r, 500000));
    ASSERT_TRUE(Reading("METERING", r, 500010));
  }
  ASSERT_EQ(CSQuery(1, GszServer, "COPY", 0, nullptr, nullptr, nullptr, 0, nullptr), 1);
  for (const char* r : {"GAS_TOTAL", "HEAT_TOTAL"}) {
    std::vector<std::uint8_t> own = Accumulator("METERING", r);
    LePutF64(own.data(), AccumulatorRec::PreviousReading, 0);
    own[RecHead::SlotShown] = 0;
    if (std::string(r) == "HEAT_TOTAL")
      LePutU32(own.data(), RecHead::Flags, LeGetU32(own.data(), RecHead::Flags) | RecordFlag::Hidden);
    ASSERT_EQ(CSQuery(8, GszServer, "COPY", 4, r, nullptr, nullptr, ZarnSizeof(4), own.data()), 1);
    ASSERT_TRUE(Reading("COPY", r, 7000));
    ASSERT_TRUE(Reading("COPY", r, 7005));
  }
  const std::vector<std::uint8_t> hidden = Accumulator("COPY", "HEAT_TOTAL");
  const std::vector<std::uint8_t> unread = Accumulator("COPY", "GAS_TOTAL");
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  ASSERT_EQ(LoginAM("eng", "", 0, &level, nullptr), 1);
  BuildDynTree();
  ASSERT_TRUE(ForgeFixture::ClickTree(PtTreeItemParent(FindListItem("METERING", 4, nullptr))));
  PtTestClick(DbForgeWidget("Copy"));
  PtTreeItem_t* copy = nullptr;
  for (DbTreeNode* n = forge::gNodes; n; n = n->next)
    if (n->level == DBF_LEVEL_GROUP && std::strcmp(n->name, "COPY") == 0) copy = n->item;
  ASSERT_TRUE(ForgeFixture::ClickTree(copy));
  gLoseRead = "COPY->GAS_TOTAL";
  PtTestClick(DbForgeWidget("Paste"));
  gLoseRead.clear();
  EXPECT_EQ(gAnswer.shown, 2);  // the paste's question, then the record not pasted
  EXPECT_EQ(gAnswer.text, "Записи не вставлены в DEMO->COPY: их не удалось прочитать на сервере "
                          "назначения: GAS_TOTAL");
  std::vector<std::uint8_t> back = Accumulator("COPY", "HEAT_TOTAL");
  EXPECT_EQ(FieldText(back.data(), 68), FieldText(Accumulator("METERING", "HEAT_TOTAL").data(), 68));
  ExpectCountsAsIn(back, hidden);
  EXPECT_EQ(Accumulator("COPY", "GAS_TOTAL"), unread) << "the record not read is left alone";
  PtAppRemoveTimer(timer);
  forge.Close();
}

int TextExtentWidth(const char* text) {
  PhRect_t r{};
  PhPoint_t at{0, 0};
  PfExtentText(&r, &at, "helv12", text, -1);
  return r.lr.x - r.ul.x;
}

// The record table of a type: the name column 41 u, a column per layout field line never
// narrower than its header text + 6, a row per record with its cells drawn from the record,
// the index balloon; a type without records shows the headers only.
TEST(DbForge, RecordTable) {
  OPEN_FORGE_OR_SKIP(forge);
  ForgeFixture::Select(FindListItem("BOILER", 1, nullptr));
  PtTestClick(DbForgeWidget("TAB4"));
  EXPECT_EQ(nEditPane, DBF_PANE_TABLE);
  EXPECT_EQ(curRecType, 1);
  int u = PfTextWidth("helv12", "H", 1) + 1;
  EXPECT_EQ(w_first_field, 41 * u);
  PtWidget_t* nameHeader = PtTestFind(DbForgeWidget("RecordData"), "Имя записи");
  ASSERT_NE(nameHeader, nullptr);
  ASSERT_FALSE(ColumnPosition.empty());
  int x = 0;
  for (const TableColumn& c : ColumnPosition) {
    SCOPED_TRACE(PtTestText(c.header));
    EXPECT_EQ(c.x, x);
    EXPECT_GE(c.width, TextExtentWidth(PtTestText(c.header)) + 6);
    if (c.item->kind == 'B' || c.item->kind == 'R' || c.item->kind == 'c')
      EXPECT_EQ(c.width, std::max(100, TextExtentWidth(PtTestText(c.header))) + 6);
    if (c.item->kind == 'I')
      EXPECT_EQ(c.width, std::max(41 * u, TextExtentWidth(PtTestText(c.header))) + 6);
    x += c.width;
    EXPECT_EQ(c.cells.size(), 4u);
  }
  // Rows in the record menu's order, each cell drawn from its record.
  std::vector<std::string> names = Records("BOILER", 1);
  ASSERT_EQ(CntPoint, 4);
  ASSERT_EQ(AreaPoint.size(), names.size());
  static std::uint8_t rec[DBF_RECORD_MAX];
  for (size_t r = 0; r < names.size(); ++r) {
    SCOPED_TRACE(names[r]);
    TableRow* row = AreaPoint[r];
    EXPECT_STREQ(PtTestText(row->label), names[r].c_str());
    EXPECT_EQ(0xFFFF0000u + row->index, CSGetIndex(GszServer, "BOILER", 1, names[r].c_str()));
    char balloon[32];
    std::snprintf(balloon, sizeof balloon, "INDEX : %u\n", row->index);
    PtTestHover(row->label);
    EXPECT_STREQ(PtTestBalloon(row->label), balloon);
    ASSERT_EQ(CSQuery(6, GszServer, "BOILER", 1, names[r].c_str(), nullptr, nullptr, ZarnSizeof(1), rec), 1);
    int col = find_num_col_by_fid(ColumnPosition[0].item->fieldId);
    EXPECT_EQ(col, 0);
    for (const TableColumn& c : ColumnPosition) {
      const std::uint8_t* f = rec + FieldOffset(c.item->description);
      std::string cell = PtTestText(c.cells[r]);
      switch (c.item->kind) {
        case 'T': EXPECT_EQ(cell, Utf8(FieldText(rec, FieldOffset(c.item->description)))); break;
        case 'N': EXPECT_EQ(cell, std::to_string(GetIntValue(c.item->description, f))); break;
        case 'B': EXPECT_EQ(cell, IsDataTrue(c.item->description, f) ? "1" : "0"); break;
        case 'R': EXPECT_EQ(cell, IsDataTrueR(c.item->description, f, c.item->mask) ? "1" : "0"); break;
        case 'F': {
          // The value with the record's display precision; the other reals whole.
          std::uint16_t precision = 6;
          if (c.item->fieldId == 1) std::memcpy(&precision, rec + 400, 2);
          char text[64];
          std::snprintf(text, sizeof text, "%.*f", precision, GetDoubleValue(c.item->description, f));
          EXPECT_EQ(cell, text);
          break;
        }
        case 'I': if (GetIntValue(c.item->description, f) == 0) EXPECT_EQ(cell, "*NONE*"); break;
        default: break;
      }
    }
  }
  // The header text colours come with the tab captions' texts.
  EXPECT_EQ(PtWidgetFamily(DbForgeWidget("RecordData"), nullptr) != nullptr, true);
  bool firstSection = false;
  for (const TableColumn& c : ColumnPosition)
    if (c.section == 0) {
      firstSection = true;
      const PgColor_t* colour = nullptr;
      PtGetResource(c.header, Pt_ARG_COLOR, &colour, 0);
      ASSERT_NE(colour, nullptr);
      EXPECT_EQ(*colour, 0x000080u);
    }
  EXPECT_TRUE(firstSection);

  // A type without records in the group: the headers alone.
  std::snprintf(GszGroup, sizeof GszGroup, "PUMPS");
  DisplayPictureTable(3);
  EXPECT_EQ(CntPoint, 0);
  EXPECT_EQ(sa_p, nullptr);
  EXPECT_NE(sa_h, nullptr);
  EXPECT_FALSE(ColumnPosition.empty());
  // A record selected leaves the table for the form's first section.
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  EXPECT_EQ(nEditPane, 0);
  EXPECT_EQ(CntPoint, 0);
  EXPECT_NE(ForgeFixture::At(PtText, 170, 40), nullptr);
  forge.Close();
}

// The server selector's choice of name: picked from its list when there, else typed, then Enter.
void ChooseServer(PtWidget_t* servers, const std::string& name) {
  if (int pos = PtListItemPos(servers, name.c_str()); pos > 0) {
    PtTestSelect(servers, pos);
    return;
  }
  Retype(servers, name.c_str());
}

void UseServer(const char* server) {
  ClearPane();
  std::snprintf(GszServer, sizeof GszServer, "%s", server);
  SetPictServer(GszServer);
  BuildDynTree();
}

// A server whose I/O server table is not had (it refuses the request): its record's form offers
// none of the I/O servers last read, which were another server's, nor *NONE*; the box tells
// why and the record keeps its I/O server.
TEST(DbForge, AnIOServerTableNotHadOffersNoneOfAnotherServers) {
  OPEN_FORGE_OR_SKIP(forge);
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  PtTestClick(DbForgeWidget("TAB3"));
  PtWidget_t* box = ForgeFixture::At(PtComboBox, 170, 40);
  ASSERT_NE(box, nullptr);
  EXPECT_GT(PtListItemPos(box, "*NONE*"), 1) << "DEMO's I/O servers offered";
  ClearPane();
  OtherServer other;
  setenv("DOVREL_TEST_REFUSE_REQUESTS", "127", 1);
  const std::string started = other.Start(DOVREL_SOURCE_DIR, "group KEPT\nN K1 desc=\"Kept\" value=1 ios=3\n");
  unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  ASSERT_EQ(started, "");
  std::snprintf(GszServer, sizeof GszServer, "DEMO");
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  gAnswer = Answer{1};
  ChooseServer(DbForgeWidget("ServerSel"), OtherServer::kName);
  ASSERT_STREQ(GszServer, OtherServer::kName);
  ForgeFixture::Select(FindListItem("KEPT", 1, "K1"));
  PtTestClick(DbForgeWidget("TAB3"));
  box = ForgeFixture::At(PtComboBox, 170, 40);
  ASSERT_NE(box, nullptr);
  EXPECT_LE(PtListItemPos(box, "*NONE*"), 0) << "nothing offered";
  EXPECT_STREQ(PtTestText(box), "Серверы ввода-вывода сервера OTHER не получены: сервер отказал в запросе (код 0)");
  EXPECT_TRUE(PtWidgetFlags(box) & Pt_BLOCKED);
  EXPECT_EQ(GuIOServerId, 3);
  EXPECT_EQ(PtTestFind(DbForgeWidget("RecordData"), "Имитатор IOSim"), nullptr) << "no form of DEMO's IOSim";
  PtAppRemoveTimer(timer);
  forge.Close();
}

// Pastes between two servers: a group into a server that lacks it (the group is created
// there first, then every record read from the source and written to the destination), and a
// record type into a group of the other server.
TEST(DbForge, PasteAcrossServers) {
  OPEN_FORGE_OR_SKIP(forge);
  OtherServer other;
  ASSERT_EQ(other.Start(DOVREL_SOURCE_DIR, "group KEPT\nN K1 desc=\"Kept\" value=1\n"), "");
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  gAnswer = Answer{1};
  UseServer("DEMO");
  ForgeFixture::Select(PtTreeItemParent(FindListItem("BOILER", 1, nullptr)));
  PtTestClick(DbForgeWidget("Copy"));
  // The server chosen shows nothing selected: the copied group goes there under its own name,
  // BOILER, which OTHER does not have.
  ChooseServer(DbForgeWidget("ServerSel"), OtherServer::kName);
  ASSERT_STREQ(GszServer, OtherServer::kName);
  EXPECT_EQ(nItemSelLevel, DBF_LEVEL_NONE);
  EXPECT_FALSE(GroupExists(OtherServer::kName, "BOILER"));
  EXPECT_EQ(FindListItem("KEPT", 1, "K1") != nullptr, true);
  gRequests.clear();
  gLogging = true;
  PtTestClick(DbForgeWidget("Paste"));
  gLogging = false;
  std::vector<std::string> logged = gRequests;
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_EQ(gAnswer.text, "Копировать группу DEMO->BOILER в OTHER->BOILER?");
  EXPECT_TRUE(GroupExists(OtherServer::kName, "BOILER"));
  auto records = [](const char* server, const char* group, int type) {
    std::vector<std::string> out;
    char* menu = RecordMenu(server, group, type, MENU_SELECT_ALL);
    for (int i = 0, n = MenuItemCount(menu); i < n; ++i) out.push_back(GetMenuItem(menu, i));
    std::free(menu);
    return out;
  };
  // The requests: the group created on OTHER first, then per record a read from DEMO, a read
  // of OTHER's record of the name (whether it has one) and a write to OTHER.
  std::vector<std::string> expected{"OTHER 1 BOILER"};
  for (int type : {1, 2, 3})
    for (const std::string& name : records("DEMO", "BOILER", type)) {
      expected.push_back("DEMO 6 " + name);
      expected.push_back("OTHER 6 " + name);
      expected.push_back("OTHER 8 " + name);
    }
  EXPECT_EQ(logged, expected);
  for (int type : {1, 2, 3}) {
    SCOPED_TRACE(type);
    std::vector<std::string> names = records("DEMO", "BOILER", type);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(records(OtherServer::kName, "BOILER", type), names);
    static std::uint8_t a[DBF_RECORD_MAX], b[DBF_RECORD_MAX];
    ASSERT_EQ(CSQuery(6, "DEMO", "BOILER", type, names[0].c_str(), nullptr, nullptr, ZarnSizeof(type), a), 1);
    ASSERT_EQ(CSQuery(6, OtherServer::kName, "BOILER", type, names[0].c_str(), nullptr, nullptr, ZarnSizeof(type), b), 1);
    EXPECT_EQ(FieldText(a, 68), FieldText(b, 68));
  }
  EXPECT_NE(FindListItem("BOILER", 3, "MODE_TEXT"), nullptr);

  // A record being edited when another server is chosen: offered for saving on its own server
  // first (then the save of DEMO's groups); the other server never gets the image.
  UseServer("DEMO");
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  EditDescription("Edited on DEMO");
  gAnswer = Answer{1};
  PtWidget_t* servers = DbForgeWidget("ServerSel");
  ASSERT_NE(servers, nullptr);
  ChooseServer(servers, OtherServer::kName);
  EXPECT_STREQ(GszServer, OtherServer::kName);
  EXPECT_EQ(gAnswer.shown, 2);
  EXPECT_EQ(gAnswer.text, "Записи изменены. Сохранить базу данных на диске?");
  static std::uint8_t onDemo[DBF_RECORD_MAX], onOther[DBF_RECORD_MAX];
  ASSERT_EQ(CSQuery(6, "DEMO", "BOILER", 1, "TEMP_OUT", nullptr, nullptr, ZarnSizeof(1), onDemo), 1);
  EXPECT_EQ(FieldText(onDemo, 68), "Edited on DEMO") << "saved on DEMO";
  ASSERT_EQ(CSQuery(6, OtherServer::kName, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, ZarnSizeof(1), onOther), 1);
  EXPECT_NE(FieldText(onOther, 68), "Edited on DEMO");
  EXPECT_EQ(PtWidgetChildFront(DbForgeWidget("RecordData")), nullptr) << "the pane emptied";
  EXPECT_EQ(FindPicture(1), nullptr) << "the layouts of DEMO's types are read anew from OTHER";
  EXPECT_EQ(nItemSelLevel, DBF_LEVEL_NONE) << "OTHER's tree shows nothing selected";
  GbRecordModified = 1;
  EXPECT_EQ(DoSaveIt(), 0) << "the image of DEMO's record is not written on OTHER";
  EXPECT_EQ(gAnswer.shown, 2);
  ASSERT_EQ(CSQuery(6, OtherServer::kName, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, ZarnSizeof(1), onOther), 1);
  EXPECT_NE(FieldText(onOther, 68), "Edited on DEMO");
  GbRecordModified = 0;

  // A record type of DEMO's PUMPS into OTHER's KEPT.
  UseServer("DEMO");
  ForgeFixture::Select(FindListItem("PUMPS", 2, nullptr));
  PtTestClick(DbForgeWidget("Copy"));
  UseServer(OtherServer::kName);
  ForgeFixture::Select(FindListItem("KEPT", 1, nullptr));
  gRequests.clear();
  gLogging = true;
  PtTestClick(DbForgeWidget("Paste"));
  gLogging = false;
  expected.clear();
  for (const std::string& name : records("DEMO", "PUMPS", 2)) {
    expected.push_back("DEMO 6 " + name);
    expected.push_back("OTHER 6 " + name);
    expected.push_back("OTHER 8 " + name);
  }
  EXPECT_EQ(gRequests, expected);
  EXPECT_EQ(gAnswer.shown, 3);
  EXPECT_NE(gAnswer.text.find("DEMO->PUMPS"), std::string::npos) << gAnswer.text;
  EXPECT_NE(gAnswer.text.find("OTHER->KEPT"), std::string::npos) << gAnswer.text;
  EXPECT_EQ(records(OtherServer::kName, "KEPT", 2), records("DEMO", "PUMPS", 2));
  EXPECT_EQ(records(OtherServer::kName, "KEPT", 1), std::vector<std::string>{"K1"});
  EXPECT_NE(FindListItem("KEPT", 2, "PUMP1"), nullptr);
  PtAppRemoveTimer(timer);
  forge.Close();
}

// Single-record mode, another server chosen with the record's description edited: asked about
// as in the tree (cancel keeps the server and the edit, yes saves on the server it was read
// from); the form then shows the record as the server chosen holds it, and a save writes there.
TEST(DbForge, SingleRecordModeAsksBeforeAnotherServerAndShowsItsRecord) {
  ASSERT_EQ(PtInit("dbforge_test"), 0);
  std::snprintf(GszRecord, sizeof GszRecord, "PUMP1");
  GuRecType = 2;
  ForgeFixture forge;
  std::string error = forge.Open(DOVREL_SOURCE_DIR, "PUMPS");
  if (error.find("not built") != std::string::npos) GTEST_SKIP() << error;
  ASSERT_EQ(error, "");
  ASSERT_EQ(GbSingleRecordMode, 1);
  OtherServer other;
  ASSERT_EQ(other.Start(DOVREL_SOURCE_DIR, "group PUMPS\nL PUMP1 desc=\"Other pump\"\n"), "");
  // Its start reads the server list anew (the names in force emptied): DbForge's again.
  std::snprintf(GszServer, sizeof GszServer, "DEMO");
  std::snprintf(GszGroup, sizeof GszGroup, "PUMPS");
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  static std::uint8_t back[DBF_RECORD_MAX];
  auto description = [&](const char* server) {
    if (CSQuery(6, server, "PUMPS", 2, "PUMP1", nullptr, nullptr, ZarnSizeof(2), back) != 1)
      return std::string("(not read)");
    return FieldText(back, 68);
  };
  const std::string onOther = description(OtherServer::kName);
  ASSERT_EQ(onOther, "Other pump");
  PtWidget_t* servers = DbForgeWidget("ServerSel");
  ASSERT_NE(servers, nullptr);
  EditDescription("Edited on DEMO");
  for (int answer : {3, 1}) {
    SCOPED_TRACE(answer);
    gAnswer = Answer{answer};
    ChooseServer(servers, OtherServer::kName);
    // Saved: the save of DEMO's groups is asked after (and answered yes as well).
    EXPECT_EQ(gAnswer.shown, answer == 1 ? 2 : 1);
    if (answer != 1) EXPECT_NE(gAnswer.text.find("PUMP1"), std::string::npos) << gAnswer.text;
    EXPECT_STREQ(GszServer, answer == 1 ? OtherServer::kName : "DEMO");
  }
  EXPECT_EQ(description("DEMO"), "Edited on DEMO");
  EXPECT_EQ(description(OtherServer::kName), onOther);
  for (const char* tab : {"TAB1", "TAB2", "TAB1"}) PtTestClick(DbForgeWidget(tab));
  PtWidget_t* field = ForgeFixture::At(PtText, 170, 40);
  ASSERT_NE(field, nullptr);
  EXPECT_STREQ(PtTestText(field), "Other pump") << "OTHER's record, not DEMO's image";
  EditDescription("Edited on OTHER");
  gAnswer = Answer{1};
  PtTestClick(DbForgeWidget("SaveIt"));
  EXPECT_EQ(GbRecordModified, 0);
  EXPECT_EQ(description(OtherServer::kName), "Edited on OTHER");
  EXPECT_EQ(description("DEMO"), "Edited on DEMO");
  PtAppRemoveTimer(timer);
  forge.Close();
  GbSingleRecordMode = 0;
}

// Records written on one server, then another server chosen: the save of the groups is asked
// for the server left (Yes sends it there, a refused one is told and stays; No drops it; Cancel
// and the box closed stay on it with nothing sent). The question then belongs to the server
// chosen: leaving the program asks nothing and sends nothing to either.
TEST(DbForge, WrittenRecordsAreSavedOnTheServerLeft) {
  OPEN_FORGE_OR_SKIP(forge);
  OtherServer other;
  ASSERT_EQ(other.Start(DOVREL_SOURCE_DIR, "group KEPT\nN K1 desc=\"Kept\" value=1\n"), "");
  UseServer("DEMO");
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  PtWidget_t* servers = DbForgeWidget("ServerSel");
  ASSERT_NE(servers, nullptr);
  const std::string demoGroup = forge.root() + "/conf/Database/BOILER.Group";
  struct {
    int button;
    bool failing;
    const char* server;
    std::vector<std::string> saves;
    int shown;
  } cases[] = {{3, false, "DEMO", {}, 1},         {0, false, "DEMO", {}, 1},
               {1, true, "DEMO", {"DEMO"}, 2},    {2, false, OtherServer::kName, {}, 1},
               {1, false, OtherServer::kName, {"DEMO"}, 1}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    const std::string text = "Written before leaving " + std::to_string(n++);
    if (std::strcmp(GszServer, "DEMO") != 0) ChooseServer(servers, "DEMO");
    ASSERT_STREQ(GszServer, "DEMO");
    ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
    EditDescription(text.c_str());
    PtTestClick(DbForgeWidget("SaveIt"));
    ASSERT_EQ(Description("TEMP_OUT"), text);
    ASSERT_EQ(GbDataChanged, 1);
    gGroupSaves.clear();
    gFailGroupSave = c.failing;
    gAnswer = Answer{c.button};
    ChooseServer(servers, OtherServer::kName);
    gFailGroupSave = false;
    EXPECT_EQ(gAnswer.shown, c.shown);
    if (c.shown == 2) EXPECT_NE(gAnswer.text.find("DEMO"), std::string::npos) << gAnswer.text;
    else EXPECT_EQ(gAnswer.text, "Записи изменены. Сохранить базу данных на диске?");
    EXPECT_STREQ(GszServer, c.server);
    EXPECT_STREQ(PtGetString(servers, Pt_ARG_TEXT_STRING), c.server);
    EXPECT_EQ(gGroupSaves, c.saves);
    EXPECT_EQ(GbDataChanged, std::strcmp(c.server, "DEMO") == 0 ? 1 : 0);
    if (c.saves.size() && !c.failing) EXPECT_TRUE(FileHolds(demoGroup, text));
    else EXPECT_FALSE(FileHolds(demoGroup, text, 0));
  }
  gGroupSaves.clear();
  gAnswer = Answer{1};
  ExitSequence(false);
  EXPECT_EQ(gAnswer.shown, 0);
  EXPECT_TRUE(gGroupSaves.empty());
  PtAppRemoveTimer(timer);
  forge.Close();
}

// Every change of the server's database (a group made, a record deleted, a type pasted) reaches
// its disk only by the save of the groups: each marks the data changed, so that leaving (or
// choosing another server) asks for that save.
TEST(DbForge, StructuralChangesAskForTheSaveOfTheGroups) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  gAnswer = Answer{1};
  GbDataChanged = 0;
  DoNewGroup();
  Dialog("GrpName", "MADE", "GrpCreate");
  ASSERT_TRUE(GroupExists(GszServer, "MADE"));
  EXPECT_EQ(GbDataChanged, 1) << "a group made";
  GbDataChanged = 0;
  ClickTree(FindListItem("BOILER", 1, "TEMP_SP"));
  PtTestClick(DbForgeWidget("Delete"));
  ASSERT_EQ(CSGetIndex(GszServer, "BOILER", 1, "TEMP_SP"), 0u);
  EXPECT_EQ(GbDataChanged, 1) << "a record deleted";
  GbDataChanged = 0;
  ClickTree(FindListItem("PUMPS", 2, nullptr));
  PtTestClick(DbForgeWidget("Copy"));
  ClickTree(FindListItem("BOILER", 1, nullptr));
  PtTestClick(DbForgeWidget("Paste"));
  ASSERT_NE(CSGetIndex(GszServer, "BOILER", 2, "PUMP1"), 0u);
  EXPECT_EQ(GbDataChanged, 1) << "a type pasted";
  const int shown = gAnswer.shown;
  gAnswer = Answer{2};
  ExitSequence(false);
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_EQ(gAnswer.text, "Записи изменены. Сохранить базу данных на диске?");
  EXPECT_GT(shown, 0);
  PtAppRemoveTimer(timer);
  forge.Close();
}

// What was selected on one server is not acted on after another server is chosen: the other
// tree shows nothing selected, and Delete (answered yes, were it asked) deletes nothing of the
// group, type or record of the same names there.
TEST(DbForge, DeleteAfterAnotherServerIsChosenDeletesNothing) {
  OPEN_FORGE_OR_SKIP(forge);
  OtherServer other;
  ASSERT_EQ(other.Start(DOVREL_SOURCE_DIR, "group BOILER\nN TEMP_OUT desc=\"Other\" value=1\n"), "");
  UseServer("DEMO");
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  PtWidget_t* servers = DbForgeWidget("ServerSel");
  ASSERT_NE(servers, nullptr);
  for (int level : {DBF_LEVEL_GROUP, DBF_LEVEL_TYPE, DBF_LEVEL_RECORD}) {
    SCOPED_TRACE(level);
    if (std::strcmp(GszServer, "DEMO") != 0) ChooseServer(servers, "DEMO");
    PtTreeItem_t* item = FindListItem("BOILER", 1, "TEMP_OUT");
    if (level != DBF_LEVEL_RECORD) item = PtTreeItemParent(item);
    if (level == DBF_LEVEL_GROUP) item = PtTreeItemParent(item);
    ClickTree(item);
    ASSERT_EQ(nItemSelLevel, level);
    gAnswer = Answer{1};
    ChooseServer(servers, OtherServer::kName);
    ASSERT_STREQ(GszServer, OtherServer::kName);
    PtTestClick(DbForgeWidget("Delete"));
    EXPECT_EQ(gAnswer.shown, 0) << gAnswer.text;
    EXPECT_TRUE(GroupExists(OtherServer::kName, "BOILER"));
    EXPECT_NE(CSGetIndex(OtherServer::kName, "BOILER", 1, "TEMP_OUT"), 0u);
    EXPECT_NE(FindListItem("BOILER", 1, "TEMP_OUT"), nullptr);
  }
  PtAppRemoveTimer(timer);
  forge.Close();
}

// A server name typed into the server selector longer than a server name is refused in a box
// (28008): cut to its first 12 characters, it named another server, whose database the tree
// then showed and the edits were saved to. The server in force and its tree stay.
TEST(DbForge, AServerNameTypedTooLongIsRefused) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  gAnswer = Answer{1};
  PtWidget_t* servers = DbForgeWidget("ServerSel");
  ASSERT_NE(servers, nullptr);
  const std::string typed = "DEMO_BOILER_2X";
  ChooseServer(servers, typed);
  PtAppRemoveTimer(timer);
  EXPECT_STREQ(GszServer, "DEMO");
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_NE(gAnswer.text.find(typed), std::string::npos) << gAnswer.text;
  EXPECT_STREQ(PtGetString(servers, Pt_ARG_TEXT_STRING), "DEMO");
  EXPECT_NE(FindListItem("BOILER", 1, "TEMP_OUT"), nullptr) << "DEMO's tree stays";
  forge.Close();
}

// Every change DbForge makes checks the user in force at the node when it is made: the window
// was opened by an entitled user; then nobody, a viewer (level 127) and a user barred from the
// database builder (level 200, disable bit 0x8) are in force. Each action is refused in a box
// (28030) and nothing changes; the form's edit is kept.
TEST(RightsAtTheAction, DbForge) {
  OPEN_FORGE_OR_SKIP(forge);
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  for (auto [name, lvl, bits] : {std::tuple{"viewer", 127, 0u}, std::tuple{"barred", 200, 0x8u},
                                 std::tuple{"eng", 200, 0u}}) {
    UserRecord user{};
    std::snprintf(user.name, sizeof user.name, "%s", name);
    std::memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
    user.functions = bits;
    ASSERT_EQ(AddUserAM(&user, lvl, nullptr), 1);
  }
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  const std::string refused = "Недостаточно прав доступа";
  // The new-record dialog opened by the entitled user, its Create clicked after the logout.
  gMenuItem = "Числовая";
  gMenuDone = false;
  unsigned menu = PtAppAddTimer(20, 20, AnswerMenu, nullptr);
  DoNewRecord();
  PtAppRemoveTimer(menu);
  ASSERT_TRUE(gMenuDone);
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  gAnswer = Answer{1};
  Dialog("RecName", "NOT_MADE", "RecCreate");
  EXPECT_EQ(gAnswer.text, refused);
  EXPECT_EQ(CSGetIndex(GszServer, "BOILER", 1, "NOT_MADE"), 0u);
  EXPECT_STREQ(GszRecord, "TEMP_OUT");
  EXPECT_EQ(GuRecType, 1);
  ASSERT_EQ(LoginAM("eng", "", 0, &level, nullptr), 1);
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  EditDescription("Not allowed");
  int counted = std::atoi(PtTestText(DbForgeWidget("Count")));
  for (const char* who : {"", "viewer", "barred"}) {
    SCOPED_TRACE(*who ? who : "nobody");
    LogoutAM(&level, 0, nullptr);
    if (*who) ASSERT_EQ(LoginAM(who, "", 0, &level, nullptr), 1) << LastAccessResultAM();
    gAnswer = Answer{1};
    EXPECT_EQ(DoSaveIt(), 0);
    EXPECT_EQ(gAnswer.shown, 1);
    EXPECT_EQ(gAnswer.text, refused);
    EXPECT_EQ(GbRecordModified, 1) << "the edit is kept";
    EXPECT_EQ(Description("TEMP_OUT"), Cp866("Температура воды на выходе котла"));
    gAnswer = Answer{1};
    DoNewGroup();
    Dialog("GrpName", "NOT_MADE", "GrpCreate");
    EXPECT_EQ(gAnswer.text, refused);
    EXPECT_FALSE(GroupExists(GszServer, "NOT_MADE"));
    gAnswer = Answer{1};  // yes to the question, then refused
    PtTestClick(DbForgeWidget("Delete"));
    EXPECT_EQ(gAnswer.text, refused);
    EXPECT_NE(CSGetIndex(GszServer, "BOILER", 1, "TEMP_OUT"), 0u);
    gAnswer = Answer{1};
    ChooseFile("Сохранить базу данных");
    EXPECT_EQ(gAnswer.text, refused);
    EXPECT_EQ(std::atoi(PtTestText(DbForgeWidget("Count"))), counted);
  }
  PtAppRemoveTimer(timer);
  forge.Close();
}

// Bits that cannot be read (the server does not give the user's record) bar the builder too:
// the save is refused in words and the edit is kept.
TEST(RightsAtTheAction, DbForgeWithTheBitsUnread) {
  OPEN_FORGE_OR_SKIP(forge);
  ASSERT_EQ(forge.server().Halt(), 0);
  setenv("DOVREL_TEST_REFUSE_REQUESTS", "106", 1);
  const std::string resumed = forge.server().Resume(true);
  unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  ASSERT_EQ(resumed, "");
  std::snprintf(GszServer, sizeof GszServer, "DEMO");  // attached afresh
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);
  UserRecord user{};
  std::snprintf(user.name, sizeof user.name, "eng");
  std::memset(user.nodeBits, 0xFF, sizeof user.nodeBits);
  ASSERT_EQ(AddUserAM(&user, 200, nullptr), 1);
  ASSERT_EQ(LoginAM("eng", "", 0, &level, nullptr), 1);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  EditDescription("Not allowed");
  gAnswer = Answer{1};
  EXPECT_EQ(DoSaveIt(), 0);
  EXPECT_EQ(gAnswer.text, "Права пользователя eng не прочитаны с сервера DEMO. Действие запрещено");
  EXPECT_EQ(GbRecordModified, 1) << "the edit is kept";
  EXPECT_EQ(Description("TEMP_OUT"), Cp866("Температура воды на выходе котла"));
  PtAppRemoveTimer(timer);
  forge.Close();
}

// The builder's bar that counts is the one of the server built when it holds the user (eng,
// barred on OTHER alone: the save there refused, the edit kept), else the one of his own
// server (chief, held on DEMO only: saved).
TEST(RightsAtTheAction, DbForgeOnAnotherServer) {
  OPEN_FORGE_OR_SKIP(forge);
  OtherServer other;
  ASSERT_EQ(other.Start(DOVREL_SOURCE_DIR,
                        "group BOILER\nN TEMP_OUT desc=\"Kept\" value=1\n"),
            "");
  int level = 0;
  for (const char* server : {"DEMO", OtherServer::kName})
    ASSERT_EQ(LoginAM("admin", "", 0, &level, server), 1) << server;
  ASSERT_EQ(AddTestUsers({{"eng", "DEMO", 0},
                          {"eng", OtherServer::kName, 0x8},
                          {"chief", "DEMO", 0}}),
            "");
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  GbDataChanged = 0;
  gAnswer = Answer{2};
  ChooseServer(DbForgeWidget("ServerSel"), OtherServer::kName);
  ASSERT_STREQ(GszServer, OtherServer::kName);
  ASSERT_EQ(LoginAM("eng", "", 0, &level, "DEMO"), 1);
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  EditDescription("Not allowed");
  gAnswer = Answer{1};
  PtTestClick(DbForgeWidget("SaveIt"));
  EXPECT_EQ(gAnswer.text, "Недостаточно прав доступа");
  EXPECT_EQ(GbRecordModified, 1) << "the edit is kept";
  EXPECT_EQ(Description("TEMP_OUT"), "Kept");
  ASSERT_EQ(LoginAM("chief", "", 0, &level, "DEMO"), 1);
  gAnswer = Answer{1};
  PtTestClick(DbForgeWidget("SaveIt"));
  EXPECT_EQ(GbRecordModified, 0);
  EXPECT_EQ(Description("TEMP_OUT"), "Not allowed");
  PtAppRemoveTimer(timer);
  forge.Close();
}

// DbForge started on a server (-D) opens for a user by the builder's bar every save there reads
// later: the server's own when it holds him, whatever his own server's bar (eng, barred on OTHER
// alone; op, barred on DEMO alone). Run in a process of its own: a refusal ends it (code 0),
// going on to the window ends it with 7; the servers are stopped as it ends.
ForgeFixture* gStartedForge = nullptr;
OtherServer* gStartedOther = nullptr;
void StopStartedServers() {
  if (gStartedOther) gStartedOther->Halt();
  if (gStartedForge) gStartedForge->Close();
}
void StartForgeOn(const char* server) {
  std::atexit(StopStartedServers);
  char program[] = "DbForge", option[] = "-D";
  std::string name = server;
  char* argv[] = {program, option, name.data(), nullptr};
  InitDbBuild(3, argv);
  StopStartedServers();
  std::_Exit(7);
}
TEST(RightsAtTheAction, DbForgeStartedOnAServerIsJudgedByItsBars) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  OPEN_FORGE_OR_SKIP(forge);
  OtherServer other;
  ASSERT_EQ(other.Start(DOVREL_SOURCE_DIR, "group BOILER\nN TEMP_OUT desc=\"Other\" value=1\n"), "");
  gStartedForge = &forge;
  gStartedOther = &other;
  int level = 0;
  for (const char* server : {"DEMO", OtherServer::kName})
    ASSERT_EQ(LoginAM("admin", "", 0, &level, server), 1) << server;
  ASSERT_EQ(AddTestUsers({{"eng", "DEMO", 0},
                          {"eng", OtherServer::kName, 0x8},
                          {"op", "DEMO", 0x8},
                          {"op", OtherServer::kName, 0}}),
            "");
  const struct {
    const char* user;
    const char* server;
    int code;  // 0 refused, 7 opened
  } cases[] = {{"eng", OtherServer::kName, 0}, {"op", OtherServer::kName, 7},
               {"eng", "DEMO", 7}, {"op", "DEMO", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " on " + c.server);
    ASSERT_EQ(LoginAM(c.user, "", 0, &level, "DEMO"), 1);
    EXPECT_EXIT(StartForgeOn(c.server), ::testing::ExitedWithCode(c.code), "");
  }
  gStartedForge = nullptr;
  gStartedOther = nullptr;
  forge.Close();
}

// A write the server refuses is told in words and the edit stays to be saved again; a save of
// the groups the server refuses is told and the groups stay marked as changed.
TEST(DbForge, RefusedWritesAreTold) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  EditDescription("Refused");
  gLogging = false;
  gFailWrite = "TEMP_OUT";
  gAnswer = Answer{1};
  EXPECT_NE(DoSaveIt(), 1);
  gFailWrite.clear();
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_NE(gAnswer.text.find("Не удалось записать запись"), std::string::npos) << gAnswer.text;
  EXPECT_EQ(GbRecordModified, 1);
  EXPECT_EQ(Description("TEMP_OUT"), Cp866("Температура воды на выходе котла"));
  EXPECT_EQ(DoSaveIt(), 1);
  EXPECT_EQ(Description("TEMP_OUT"), "Refused");
  GbDataChanged = 1;
  gFailGroupSave = true;
  ChooseFile("Сохранить базу данных");
  gFailGroupSave = false;
  EXPECT_EQ(gAnswer.shown, 2);
  EXPECT_NE(gAnswer.text.find("Не удалось записать файл группы"), std::string::npos) << gAnswer.text;
  EXPECT_EQ(GbDataChanged, 1);
  gFailBackup = true;
  ChooseFile("Сохранить резервную копию");
  gFailBackup = false;
  EXPECT_EQ(gAnswer.shown, 3);
  EXPECT_NE(gAnswer.text.find("Не удалось записать файл группы"), std::string::npos) << gAnswer.text;
  PtAppRemoveTimer(timer);
  forge.Close();
}

}  // namespace

namespace {

// The command line's names are taken whole or refused with the message that names them; a
// longer server, group or record name is never cut into another one.
TEST(DbForge, CommandLineNamesTakenWholeOrRefused) {
  const std::string r80(80, 'R'), g81(81, 'G');
  struct Case {
    std::vector<std::string> args;
    int refused;
    const char* server;
    std::string group, record, tooLong;
    int limit;
    int type = DBF_NO_TYPE;
  } cases[] = {
      {{"-D", "SERVER_12CHR", "-G", "PUMPS", "-R", r80, "-T", "2"}, 0, "SERVER_12CHR", "PUMPS",
       r80, "", 0, 2},
      // A record type is a byte: one beyond it, or no number, is refused, not wrapped.
      {{"-T", "255"}, 0, "", "", "", "", 0, 255},
      {{"-T", "257"}, 25508, "", "", "", "257", 0},
      {{"-T", "-1"}, 25508, "", "", "", "-1", 0},
      {{"-T", "1x"}, 25508, "", "", "", "1x", 0},
      {{"-T", "Numeric"}, 25508, "", "", "", "Numeric", 0},
      {{"-D", "SERVER_13CHRS", "-G", "PUMPS"}, 28008, "", "PUMPS", "", "SERVER_13CHRS", 12},
      {{"-G", g81, "-R", "PUMP1"}, 30265, "", "", "PUMP1", g81, 80},
      {{"-R", r80 + "X"}, 30265, "", "", "", r80 + "X", 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    GszGroup[0] = GszRecord[0] = '\0';
    GuRecType = DBF_NO_TYPE;
    std::vector<char*> argv{const_cast<char*>("DbForge")};
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::string server = "unset", session, tooLong;
    int limit = 0;
    EXPECT_EQ(forge::ReadForgeOptions(static_cast<int>(argv.size()) - 1, argv.data(), &server,
                                      &session, &tooLong, &limit),
              c.refused);
    EXPECT_EQ(server, c.server);
    EXPECT_EQ(GszGroup, c.group);
    EXPECT_EQ(GszRecord, c.record);
    EXPECT_EQ(tooLong, c.tooLong);
    EXPECT_EQ(limit, c.limit);
    EXPECT_EQ(GuRecType, c.type);
  }
  GszGroup[0] = GszRecord[0] = '\0';
  GuRecType = DBF_NO_TYPE;
}

}  // namespace

namespace {

// The record as the server holds it now.
const std::uint8_t* AtServer(const char* group, int type, const char* record) {
  static std::uint8_t back[DBF_RECORD_MAX];
  std::memset(back, 0, sizeof back);
  if (CSQuery(6, GszServer, group, type, record, nullptr, nullptr, ZarnSizeof(type), back) != 1)
    return nullptr;
  return back;
}

std::int16_t Short(const std::uint8_t* image, int offset) {
  std::int16_t v;
  std::memcpy(&v, image + offset, 2);
  return v;
}

// The state bits of a logical record ("Биты состояния", bits 1 and 2 of its 16-bit field)
// chosen in the form and saved: the server holds the bits chosen, and the form opened again
// shows them.
TEST(DbForge, StateBitsAreSavedAtTheBitsTheFormEdits) {
  OPEN_FORGE_OR_SKIP(forge);
  struct Case {
    const char* item;
    int pos;
    std::int16_t stored;
  } cases[] = {{"2 бита, 4 состояния", 2, 2}, {"1 бит, 2 состояния", 1, 1},
               {"3 бита, 8 состояний", 3, 3}, {"2 бита, 4 состояния", 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ForgeFixture::Select(FindListItem("BOILER", 2, "BURNER"));
    PtTestClick(DbForgeWidget("TAB2"));
    PtWidget_t* bits = ForgeFixture::At(PtComboBox, 170, 240);
    ASSERT_NE(bits, nullptr);
    PtTestSelect(bits, c.pos);
    PtTestClick(DbForgeWidget("SaveIt"));
    EXPECT_EQ(GbRecordModified, 0);
    const std::uint8_t* back = AtServer("BOILER", 2, "BURNER");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Short(back, 290), c.stored);
    // Opened again: the form shows what was saved.
    ForgeFixture::Select(FindListItem("BOILER", 2, nullptr));
    ForgeFixture::Select(FindListItem("BOILER", 2, "BURNER"));
    bits = ForgeFixture::At(PtComboBox, 170, 240);
    ASSERT_NE(bits, nullptr);
    EXPECT_STREQ(PtTestText(bits), c.item);
  }
  forge.Close();
}

// Each item of the conversion menus (the record's own and the IOSim form's), chosen and saved,
// makes value processing convert a raw value as the item's words say: raw 25 of 0-100 onto
// 0-1000.
TEST(DbForge, EachConversionChosenIsTheConversionValueProcessingMakes) {
  OPEN_FORGE_OR_SKIP(forge);
  static std::uint8_t image[DBF_RECORD_MAX];
  ASSERT_NE(AtServer("BOILER", 1, "TEMP_OUT"), nullptr);
  std::memcpy(image, AtServer("BOILER", 1, "TEMP_OUT"), ZarnSizeof(1));
  for (const auto& [offset, v] : {std::pair{312, 0.0}, {320, 100.0}, {328, 0.0}, {336, 1000.0}})
    std::memcpy(image + offset, &v, 8);
  ASSERT_EQ(CSQuery(8, GszServer, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, ZarnSizeof(1), image), 1);
  const int index = CSGetIndex(GszServer, "BOILER", 1, "TEMP_OUT");
  ASSERT_NE(index, 0);
  struct Case {
    const char* tab;
    int y, pos;
    const char* item;
    double value;
  } cases[] = {
      {"TAB2", 265, 1, "Линейное", 250},  {"TAB2", 265, 2, "Корень", 500},
      {"TAB2", 265, 3, "Без преобразования", 25},
      {"TAB3", 135, 2, "Корень", 500},    {"TAB3", 135, 1, "Линейное", 250},
      {"TAB3", 135, 3, "Без преобразования", 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tab) + " " + c.item);
    ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
    PtTestClick(DbForgeWidget(c.tab));
    if (std::strcmp(c.tab, "TAB3") == 0) PtTestSelect(ForgeFixture::At(PtComboBox, 170, 40), 1);  // IOSim
    PtWidget_t* menu = ForgeFixture::At(PtComboBox, 170, c.y);
    ASSERT_NE(menu, nullptr);
    PtTestSelect(menu, c.pos);
    EXPECT_STREQ(PtTestText(menu), c.item);
    PtTestClick(DbForgeWidget("SaveIt"));
    ASSERT_EQ(GbRecordModified, 0);
    const double raw = 25;
    ASSERT_TRUE(DbWriteStored(ProcessData(index, 1, 0, 0, &raw, 0)));  // no historian runs here
    double value = 0;
    std::memcpy(&value, AtServer("BOILER", 1, "TEMP_OUT") + 12, 8);
    EXPECT_DOUBLE_EQ(value, c.value);
  }
  forge.Close();
}

// The value a list field holds chosen again (a conversion, a logical record's state bits, the
// I/O server): the record is not changed, so leaving it asks nothing and the server's record
// keeps every byte.
TEST(DbForge, TheValueAListHoldsChosenAgainChangesNothing) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  struct Case {
    const char* record;
    int type;
    const char* tab;
    int y;
  } cases[] = {{"TEMP_OUT", 1, "TAB2", 265}, {"BURNER", 2, "TAB2", 240}, {"TEMP_OUT", 1, "TAB3", 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.record) + " " + c.tab + " " + std::to_string(c.y));
    ClickTree(FindListItem("BOILER", c.type, c.record));
    PtTestClick(DbForgeWidget(c.tab));
    ASSERT_NE(AtServer("BOILER", c.type, c.record), nullptr);
    const std::string before(reinterpret_cast<const char*>(AtServer("BOILER", c.type, c.record)),
                             ZarnSizeof(c.type));
    PtWidget_t* box = ForgeFixture::At(PtComboBox, 170, c.y);
    ASSERT_NE(box, nullptr);
    const long held = PtGetLong(box, Pt_ARG_CBOX_SEL_ITEM);
    ASSERT_GT(held, 0);
    const std::string shown = PtTestText(box);
    PtTestSelect(box, static_cast<int>(held));
    EXPECT_EQ(GbRecordModified, 0);
    box = ForgeFixture::At(PtComboBox, 170, c.y);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(PtTestText(box), shown);
    gAnswer = Answer{1};
    ClickTree(FindListItem("BOILER", 1, "PRESSURE"));
    EXPECT_EQ(gAnswer.shown, 0) << gAnswer.text;
    EXPECT_STREQ(GszRecord, "PRESSURE");
    const std::uint8_t* after = AtServer("BOILER", c.type, c.record);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(PtTestBytesDifference(before, std::string(reinterpret_cast<const char*>(after), ZarnSizeof(c.type))), "");
  }
  PtAppRemoveTimer(timer);
  forge.Close();
}

// A text or whole-number field being edited (no Enter) when another record is chosen: the
// edit is asked about as any other and saved on its own record with yes; with no, nothing of
// it is written or carried over.
TEST(DbForge, AFieldBeingEditedIsAskedAboutWhenAnotherRecordIsChosen) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  struct Case {
    const char* tab;
    int y, offset;
    const char* typed;
    int answer;
  } cases[] = {{"TAB1", 40, 68, "Вода на выходе", 1}, {"TAB1", 40, 68, "Не записано", 2},
               {"TAB2", 240, 400, "5", 1}, {"TAB2", 240, 400, "3", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
    PtTestClick(DbForgeWidget(c.tab));
    static std::uint8_t before[DBF_RECORD_MAX];
    std::memcpy(before, AtServer("BOILER", 1, "TEMP_OUT"), ZarnSizeof(1));
    PtWidget_t* field = ForgeFixture::At(PtText, 170, c.y);
    ASSERT_NE(field, nullptr);
    Retype(field, c.typed, false);
    gAnswer = Answer{c.answer};
    ForgeFixture::Select(FindListItem("BOILER", 1, "PRESSURE"));
    EXPECT_EQ(gAnswer.shown, 1);
    EXPECT_NE(gAnswer.text.find("TEMP_OUT"), std::string::npos) << gAnswer.text;
    EXPECT_STREQ(GszRecord, "PRESSURE");
    const std::uint8_t* back = AtServer("BOILER", 1, "TEMP_OUT");
    ASSERT_NE(back, nullptr);
    if (c.offset == 68)
      EXPECT_EQ(FieldText(back, 68), c.answer == 1 ? Cp866(c.typed) : FieldText(before, 68));
    else
      EXPECT_EQ(Short(back, 400), c.answer == 1 ? std::atoi(c.typed) : Short(before, 400));
    if (c.answer == 2) EXPECT_EQ(std::memcmp(back + 68, before + 68, ZarnSizeof(1) - 68), 0);
    EXPECT_EQ(GbRecordModified, 0);
  }
  PtAppRemoveTimer(timer);
  forge.Close();
}

// The table tab pressed with a description typed into the form: asked about as on leaving the
// record. Yes saves, no drops the edit (the table comes in both, and a tree click then goes on
// without a question); cancel, or the box closed, keeps the form with the edit, asked again at
// the next tree click.
TEST(DbForge, FormEditsAreAskedAboutBeforeTheTable) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  struct Case {
    const char* typed;
    int answer;
  } cases[] = {{"Записано перед таблицей", 1}, {"Не записано", 2}, {"Отменено", 3},
               {"Окно закрыто", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ClickTree(FindListItem("BOILER", 1, "TEMP_OUT"));
    PtTestClick(DbForgeWidget("TAB1"));
    const std::string before = Description("TEMP_OUT");
    EditDescription(c.typed);
    gAnswer = Answer{c.answer};
    PtTestClick(DbForgeWidget("TAB4"));
    EXPECT_EQ(gAnswer.shown, 1);
    EXPECT_NE(gAnswer.text.find("TEMP_OUT"), std::string::npos) << gAnswer.text;
    EXPECT_EQ(Description("TEMP_OUT"), c.answer == 1 ? Cp866(c.typed) : before);
    const bool left = c.answer == 1 || c.answer == 2;
    EXPECT_EQ(nEditPane, left ? DBF_PANE_TABLE : 0);
    EXPECT_EQ(GbRecordModified, left ? 0 : 1);
    if (!left) {
      PtWidget_t* description = ForgeFixture::At(PtText, 170, 40);
      ASSERT_NE(description, nullptr);
      EXPECT_STREQ(PtTestText(description), c.typed);
      EXPECT_EQ(FieldText(GstTempRec, 68), Cp866(c.typed));
    }
    // Another record: asked again only for an edit kept; no drops it now.
    gAnswer = Answer{2};
    ClickTree(FindListItem("BOILER", 1, "PRESSURE"));
    EXPECT_EQ(gAnswer.shown, left ? 0 : 1);
    EXPECT_STREQ(GszRecord, "PRESSURE");
    EXPECT_EQ(GbRecordModified, 0);
    EXPECT_EQ(nEditPane, 0);
    EXPECT_EQ(FieldText(GstTempRec, 68), Cp866("Давление в барабане котла"));
    EXPECT_EQ(Description("TEMP_OUT"), c.answer == 1 ? Cp866(c.typed) : before);
  }
  PtAppRemoveTimer(timer);
  forge.Close();
}

// A save that cannot be done is told in words, and the user stays with the edit: a rename of
// a record whose read failed (no image to write), and a name emptied in the Tag field. Asked
// again at the next click, no goes on.
TEST(DbForge, ASaveThatCannotBeDoneIsTold) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  struct Case {
    const char* unread;
    const char* typed;
    const char* told;
  } cases[] = {{"PRESSURE", "PRESSURE2", "Запись PRESSURE2 не сохранена: она не прочитана с сервера DEMO"},
               {"", "", "Недопустимая длина имени"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    gFailRead = c.unread;
    ClickTree(FindListItem("BOILER", 1, "PRESSURE"));
    gFailRead.clear();
    EXPECT_STREQ(GszRecord, "PRESSURE");
    Retype(DbForgeWidget("Tag"), c.typed, false);
    EXPECT_EQ(GbRecordModified, 1);
    gAnswer = Answer{1};
    ClickTree(FindListItem("BOILER", 1, "TEMP_IN"));
    EXPECT_EQ(gAnswer.shown, 2);  // the question, then what could not be done
    EXPECT_EQ(gAnswer.text, c.told);
    EXPECT_STREQ(GszRecord, c.typed) << "the edit stays current";
    EXPECT_EQ(GbRecordModified, 1);
    EXPECT_EQ(CSGetIndex(GszServer, "BOILER", 1, "PRESSURE2"), 0u);
    gAnswer = Answer{2};
    ClickTree(FindListItem("BOILER", 1, "TEMP_IN"));
    EXPECT_EQ(gAnswer.shown, 1);
    EXPECT_STREQ(GszRecord, "TEMP_IN");
    EXPECT_EQ(GbRecordModified, 0);
  }
  EXPECT_NE(CSGetIndex(GszServer, "BOILER", 1, "PRESSURE"), 0u);
  PtAppRemoveTimer(timer);
  forge.Close();
}

// The window closed by its frame while a field is being edited (no Enter): the edit is asked
// about, and yes saves it before the program ends. Checked as the program exits. A description
// typed, and a whole number pasted kept as far as it is a number (after the "1" it showed, "2a"
// gives 12: the field sets that text itself, refusing the paste as it came).
struct Closing {
  const char* tab;
  short x, y;
  const char* edit;
  bool paste;
  bool (*kept)();
};
const Closing kClosings[] = {
    {"TAB1", 170, 40, "Закрыто рамкой", false,
     [] { return Description("TEMP_OUT") == Cp866("Закрыто рамкой"); }},
    {"TAB2", 170, 240, "2a", true, [] {
       const std::uint8_t* back = AtServer("BOILER", 1, "TEMP_OUT");
       std::uint16_t precision = 0;
       if (back) std::memcpy(&precision, back + 400, 2);
       return precision == 12;
     }},
};
ForgeFixture* gClosing = nullptr;
const Closing* gClosingCase = nullptr;
void CheckAtExit() {
  const bool kept = gClosingCase->kept();
  gClosing->Close();
  std::_Exit(kept && gAnswer.shown >= 1 ? 0 : 3);
}
void CloseWhileEditing(ForgeFixture* forge, const Closing& c) {
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  (void)timer;
  gAnswer = Answer{1};
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  PtTestClick(DbForgeWidget(c.tab));
  PtWidget_t* field = ForgeFixture::At(PtText, c.x, c.y);
  if (!field) std::_Exit(5);
  if (c.paste) {
    PtTestClick(field);
    PtTestKey(field, Pk_End, 0);
    PtTestPaste(field, c.edit);
  } else {
    Retype(field, c.edit, false);
  }
  gClosing = forge;
  gClosingCase = &c;
  std::atexit(CheckAtExit);
  PtTestWindowClose(PtGetWindow(DbForgeWidget("DbList")));
  std::_Exit(4);  // the program did not end
}
TEST(DbForge, AFieldBeingEditedIsAskedAboutWhenTheWindowIsClosedByItsFrame) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  OPEN_FORGE_OR_SKIP(forge);
  for (const Closing& c : kClosings) {
    SCOPED_TRACE(c.edit);
    EXPECT_EXIT(CloseWhileEditing(&forge, c), ::testing::ExitedWithCode(0), "");
  }
  forge.Close();
}

// The server's copy of TEMP_OUT given another description, as an import writes it.
void DescribeAtServer(const char* description) {
  static std::uint8_t other[DBF_RECORD_MAX];
  const int size = ZarnSizeof(1);
  ASSERT_EQ(CSQuery(6, GszServer, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, size, other), 1);
  std::memset(other + 68, 0, 80);
  std::memcpy(other + 68, description, std::strlen(description));
  ASSERT_EQ(CSQuery(8, GszServer, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, size, other), 1);
}

std::uint16_t HeldPrecision() {
  std::uint16_t held = 0;
  std::memcpy(&held, GstTempRec + 400, 2);
  return held;
}

// A paste into a whole number kept as far as it is one (the field sets that text itself,
// refusing the paste as it came) is the record's at once, as a typed number is, and marks it
// changed: the server's copy changing meanwhile is told, not drawn over the number shown, and
// the save writes the number shown onto the server's copy.
TEST(DbForge, APasteKeptInPartIsTheRecordsAsTheFieldShowsIt) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  gAnswer = Answer{1};
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  PtTestClick(DbForgeWidget("TAB2"));
  PtWidget_t* precision = ForgeFixture::At(PtText, 170, 240);
  ASSERT_NE(precision, nullptr);
  ASSERT_STREQ(PtTestText(precision), "1");
  const struct {
    bool home;
    const char* pasted;
    const char* shown;
  } cases[] = {{false, "2a", "12"}, {true, "3 знака", "312"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pasted);
    PtTestClick(precision);
    PtTestKey(precision, c.home ? Pk_Home : Pk_End, 0);
    PtTestPaste(precision, c.pasted);
    EXPECT_STREQ(PtTestText(precision), c.shown);
    EXPECT_EQ(HeldPrecision(), std::atoi(c.shown));
    EXPECT_EQ(GbRecordModified, 1);
  }
  ASSERT_NO_FATAL_FAILURE(DescribeAtServer("Imported outlet"));
  EXPECT_EQ(FollowServerRecord(), 2);  // the once-a-second follow: told, the form kept
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_EQ(ForgeFixture::At(PtText, 170, 240), precision);
  EXPECT_STREQ(PtTestText(precision), "312");
  PtTestClick(DbForgeWidget("SaveIt"));
  const std::uint8_t* back = AtServer("BOILER", 1, "TEMP_OUT");
  ASSERT_NE(back, nullptr);
  std::uint16_t saved = 0;
  std::memcpy(&saved, back + 400, 2);
  EXPECT_EQ(saved, 312);
  EXPECT_EQ(FieldText(back, 68), "Imported outlet");
  PtAppRemoveTimer(timer);
  forge.Close();
}

// While a whole number's menu is up the server's copy changes and the once-a-second follow
// runs: the form is not drawn again under the menu, and the number chosen is the one the field
// shows and the record holds.
int gFollowedUnderMenu = -1;
int FollowUnderMenu(void* data, unsigned id) {
  if (!gMenuDone && gFollowedUnderMenu < 0 && MenuUp()) {
    DescribeAtServer("Imported outlet");
    gFollowedUnderMenu = FollowServerRecord();
  }
  return AnswerMenu(data, id);
}
TEST(DbForge, AWholeNumbersMenuChoiceIsShownWhileTheServersCopyChanges) {
  OPEN_FORGE_OR_SKIP(forge);
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  PtTestClick(DbForgeWidget("TAB2"));
  PtWidget_t* precision = ForgeFixture::At(PtText, 170, 240);
  ASSERT_NE(precision, nullptr);
  ASSERT_STREQ(PtTestText(precision), "1");
  gMenuItem = "3 знака";
  gMenuDone = false;
  gFollowedUnderMenu = -1;
  unsigned timer = PtAppAddTimer(20, 20, FollowUnderMenu, nullptr);
  PtTestClickAt(precision, 5, 5, Ph_BUTTON_MENU, 1);
  PtAppRemoveTimer(timer);
  EXPECT_EQ(gFollowedUnderMenu, 0) << "the form drawn again under the menu";
  ASSERT_TRUE(gMenuDone);
  EXPECT_EQ(HeldPrecision(), 3);
  EXPECT_EQ(GbRecordModified, 1);
  precision = ForgeFixture::At(PtText, 170, 240);
  ASSERT_NE(precision, nullptr);
  EXPECT_STREQ(PtTestText(precision), "3");
  forge.Close();
}

// The colour chooser answered with palette swatch gSwatch and its apply button; gSwatchColour
// is the colour of that swatch.
int gSwatch = 0;
std::uint32_t gSwatchColour = 0;
int AnswerSwatch(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* apply = PtTestFind(nullptr, "Применить");
  if (!apply) apply = PtTestFind(nullptr, "&Применить");
  if (!apply) return Pt_CONTINUE;
  PtWidget_t* swatch = DvlColorSelSwatch(PtGetWindow(apply), gSwatch);
  if (!swatch) return Pt_CONTINUE;
  gSwatchColour = static_cast<std::uint32_t>(PtGetLong(swatch, Pt_ARG_FILL_COLOR)) & 0xFFFFFF;
  PtTestClick(swatch);
  PtTestClick(apply);
  return Pt_CONTINUE;
}

// A colour button of the form clicked and a swatch chosen; the colour chosen.
std::uint32_t ChooseColour(PtWidget_t* button, int swatch) {
  gSwatch = swatch;
  gSwatchColour = 0xFFFFFFFF;
  unsigned timer = PtAppAddTimer(30, 30, AnswerSwatch, nullptr);
  PtTestClick(button);
  PtAppRemoveTimer(timer);
  return gSwatchColour;
}

// The colours the forms edit are those value processing gives the record: a numeric record's
// normal and high-high colours, a logical record's state colour with the number of state bits
// chosen; and the accumulator's mode menu offers the four modes value processing knows.
TEST(DbForge, TheColoursAndModesTheFormsEditAreThoseValueProcessingUses) {
  OPEN_FORGE_OR_SKIP(forge);
  static std::uint8_t image[DBF_RECORD_MAX];
  std::memcpy(image, AtServer("BOILER", 1, "TEMP_OUT"), ZarnSizeof(1));
  for (const auto& [offset, v] :
       {std::pair{312, 0.0}, {320, 1000.0}, {328, 0.0}, {336, 1000.0}, {352, 900.0}, {384, 1.0}})
    std::memcpy(image + offset, &v, 8);
  image[29] = 2;                                   // alarms reported
  image[20] &= ~0x10;                              // alarms not disabled
  std::memset(image + 408, 0, 12);                 // only the high-high limit in use
  std::memset(image + 420, 0, 2);                  // no rate of change
  ASSERT_EQ(CSQuery(8, GszServer, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, ZarnSizeof(1), image), 1);
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  const std::uint32_t normal = ChooseColour(ForgeFixture::At(PtButton, 170, 165), 5);
  PtTestClick(DbForgeWidget("TAB2"));
  const std::uint32_t high = ChooseColour(ForgeFixture::At(PtButton, 450, 140), 9);
  ASSERT_NE(normal, 0xFFFFFFFFu);
  ASSERT_NE(high, 0xFFFFFFFFu);
  ASSERT_NE(normal, high);
  PtTestClick(DbForgeWidget("SaveIt"));
  ASSERT_EQ(GbRecordModified, 0);
  const int numeric = CSGetIndex(GszServer, "BOILER", 1, "TEMP_OUT");
  for (const auto& [raw, colour] : {std::pair{500.0, normal}, {950.0, high}, {500.0, normal}}) {
    SCOPED_TRACE(raw);
    ASSERT_TRUE(DbWriteStored(ProcessData(numeric, 1, 0, 0, &raw, 0)));
    EXPECT_EQ(static_cast<std::uint32_t>(Word(AtServer("BOILER", 1, "TEMP_OUT"), 24)) & 0xFFFFFF, colour);
  }

  ForgeFixture::Select(FindListItem("BOILER", 2, "BURNER"));
  PtTestClick(DbForgeWidget("TAB2"));
  PtTestSelect(ForgeFixture::At(PtComboBox, 170, 240), 2);  // two bits, four states
  const std::uint32_t third = ChooseColour(ForgeFixture::At(PtButton, 450, 90), 12);
  ASSERT_NE(third, 0xFFFFFFFFu);
  PtTestClick(DbForgeWidget("SaveIt"));
  ASSERT_EQ(GbRecordModified, 0);
  const std::uint8_t state = 2;
  ASSERT_TRUE(DbWriteStored(ProcessData(CSGetIndex(GszServer, "BOILER", 2, "BURNER"), 2, 0, 0, &state, 0)));
  EXPECT_EQ(AtServer("BOILER", 2, "BURNER")[12], 2);
  EXPECT_EQ(static_cast<std::uint32_t>(Word(AtServer("BOILER", 2, "BURNER"), 24)) & 0xFFFFFF, third);

  // The accumulator's modes: direct, counter, integration, reset only.
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    ForgeFixture::Select(FindListItem("METERING", 4, "GAS_TOTAL"));
    PtTestClick(DbForgeWidget("TAB2"));
    PtWidget_t* menu = ForgeFixture::At(PtComboBox, 170, 40);
    ASSERT_NE(menu, nullptr);
    PtTestSelect(menu, mode + 1);
    PtTestClick(DbForgeWidget("SaveIt"));
    EXPECT_EQ(Short(AtServer("METERING", 4, "GAS_TOTAL"), 264), mode);
  }
  forge.Close();
}

// The new-record dialog opens with its name field empty, and so is the name: Create with
// nothing typed makes no record (of the name shown before, or told as in use); a name typed
// makes that record.
TEST(DbForge, NewRecordTakesOnlyTheNameTyped) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  ForgeFixture::Select(FindListItem("BOILER", 1, "PRESSURE"));
  const int records = std::atoi(PtTestText(DbForgeWidget("Count")));
  for (const char* type : {"Числовая", "Логическая"}) {
    SCOPED_TRACE(type);
    gAnswer = Answer{1};
    gMenuItem = type;
    gMenuDone = false;
    unsigned menu = PtAppAddTimer(20, 20, AnswerMenu, nullptr);
    DoNewRecord();
    PtAppRemoveTimer(menu);
    PtWidget_t* dialog = NewDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(PtTestText(ApGetWidgetPtr(dialog, "RecName")), "");
    PtTestClick(ApGetWidgetPtr(dialog, "RecCreate"));
    EXPECT_EQ(NewDialog(), nullptr);
    EXPECT_EQ(gAnswer.shown, 0) << gAnswer.text;
    EXPECT_EQ(std::atoi(PtTestText(DbForgeWidget("Count"))), records);
    EXPECT_EQ(CSGetIndex(GszServer, "BOILER", 2, "PRESSURE"), 0u);
    // The record shown stays current with its own values.
    EXPECT_STREQ(GszRecord, "PRESSURE");
    EXPECT_EQ(GuRecType, 1);
    EXPECT_EQ(FieldText(GstTempRec, 68), Cp866("Давление в барабане котла"));
  }
  ASSERT_NO_FATAL_FAILURE(OpenNewRecord("Логическая", "L_TYPED"));
  const std::time_t before = std::time(nullptr);
  PtTestClick(ApGetWidgetPtr(NewDialog(), "RecCreate"));
  const std::time_t after = std::time(nullptr);
  EXPECT_NE(CSGetIndex(GszServer, "BOILER", 2, "L_TYPED"), 0u);
  EXPECT_STREQ(PtTestText(DbForgeWidget("Tag")), "L_TYPED");
  // Stamped at its making, not at 1970 until a first write.
  double made = 0;
  ASSERT_NE(AtServer("BOILER", 2, "L_TYPED"), nullptr);
  std::memcpy(&made, AtServer("BOILER", 2, "L_TYPED") + 4, 8);
  EXPECT_GE(made, double(before));
  EXPECT_LE(made, double(after) + 1);
  PtAppRemoveTimer(timer);
  forge.Close();
}

// A new record is stamped with the time it is made where its type has a head (a numeric one);
// a type that is a plain data block keeps its own bytes 4-11 as made (zero), no time in them.
TEST(DbForge, OnlyARecordWithAHeadIsStampedAtItsMaking) {
  ASSERT_EQ(PtInit("dbforge_test"), 0);
  ForgeFixture forge;
  forge.server().extra_types = "Block,9,40,0\n";
  std::string error = forge.Open(DOVREL_SOURCE_DIR);
  if (error.find("not built") != std::string::npos) GTEST_SKIP() << error;
  ASSERT_EQ(error, "");
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  gAnswer = Answer{1};
  struct Case {
    const char* label;  // the type in the new-record menu
    int type;
    const char* name;
    bool stamped;
  } cases[] = {{"Block", 9, "B_MADE", false}, {"Числовая", 1, "N_MADE", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForgeFixture::Select(FindListItem("BOILER", 1, "PRESSURE"));
    ASSERT_NO_FATAL_FAILURE(OpenNewRecord(c.label, c.name));
    const std::time_t before = std::time(nullptr);
    PtTestClick(ApGetWidgetPtr(NewDialog(), "RecCreate"));
    const std::time_t after = std::time(nullptr);
    const std::uint8_t* made = AtServer("BOILER", c.type, c.name);
    ASSERT_NE(made, nullptr);
    double stamp = 0;
    std::memcpy(&stamp, made + 4, 8);
    if (c.stamped) {
      EXPECT_GE(stamp, double(before));
      EXPECT_LE(stamp, double(after) + 1);
    } else {
      static const std::uint8_t zero[8] = {};
      EXPECT_EQ(std::memcmp(made + 4, zero, 8), 0);
    }
  }
  PtAppRemoveTimer(timer);
  forge.Close();
}

// While the new-record dialog is open the form does not follow the server: the record shown
// stays the record shown (not the one of the name typed, an existing record of the chosen
// type), an edit typed into it meanwhile is held off with the main window, and the dialog
// cancelled, an edit is saved on that record at its own field.
TEST(DbForge, TheFormStaysWhileTheNewRecordDialogIsOpen) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  gAnswer = Answer{1};
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  static std::uint8_t burner[DBF_RECORD_MAX];
  std::memcpy(burner, AtServer("BOILER", 2, "BURNER"), ZarnSizeof(2));
  ASSERT_NO_FATAL_FAILURE(OpenNewRecord("Логическая", "BURNER"));  // a logical record of the group
  // The server's copy of BURNER changes while the name stands in the dialog; the follow runs.
  static std::uint8_t other[DBF_RECORD_MAX];
  std::memcpy(other, burner, ZarnSizeof(2));
  std::memcpy(other + 68, "Changed burner", 15);
  ASSERT_EQ(CSQuery(8, GszServer, "BOILER", 2, "BURNER", nullptr, nullptr, ZarnSizeof(2), other), 1);
  EXPECT_EQ(FollowServerRecord(), 0);  // the once-a-second follow
  PtWidget_t* description = ForgeFixture::At(PtText, 170, 40);
  ASSERT_NE(description, nullptr);
  EXPECT_STREQ(PtTestText(description), "Температура воды на выходе котла");
  EXPECT_NE(ForgeFixture::At(PtText, 170, 65), nullptr) << "the numeric form's units";
  // An edit typed into the form meanwhile is held off.
  std::string typed;
  const std::string units = FieldText(GstTempRec, 288);
  ASSERT_NO_FATAL_FAILURE(AppendToUnits("/s", &typed));
  EXPECT_EQ(FieldText(GstTempRec, 288), units);
  PtTestClick(ApGetWidgetPtr(NewDialog(), "RecCancel"));
  EXPECT_EQ(NewDialog(), nullptr);
  EXPECT_STREQ(GszRecord, "TEMP_OUT");
  EXPECT_EQ(GuRecType, 1);
  ASSERT_NO_FATAL_FAILURE(AppendToUnits("/s", &typed));
  PtTestClick(DbForgeWidget("SaveIt"));
  const std::uint8_t* back = AtServer("BOILER", 1, "TEMP_OUT");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(FieldText(back, 288), typed);
  EXPECT_EQ(FieldText(back, 68), Cp866("Температура воды на выходе котла"));
  back = AtServer("BOILER", 2, "BURNER");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(FieldText(back, 68), "Changed burner");
  EXPECT_EQ(std::memcmp(back + 68, other + 68, ZarnSizeof(2) - 68), 0) << "BURNER untouched";
  PtAppRemoveTimer(timer);
  forge.Close();
}

// While the new-record dialog is open the main window takes no input: a tab clicked, a field
// typed into, Copy and Save do nothing, and Cancel leaves the record shown, its image, its form
// and the clipboard as they were. The window takes input again once the dialog is answered.
TEST(DbForge, TheNewRecordDialogHoldsTheMainWindow) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  gAnswer = Answer{1};
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  const int size = ZarnSizeof(1);
  static std::uint8_t shown[DBF_RECORD_MAX], held[DBF_RECORD_MAX];
  std::memcpy(shown, GstTempRec, size);
  ASSERT_NE(AtServer("BOILER", 1, "TEMP_OUT"), nullptr);
  std::memcpy(held, AtServer("BOILER", 1, "TEMP_OUT"), size);
  const std::int32_t copied = GstTypePB.recordType;
  ASSERT_NO_FATAL_FAILURE(OpenNewRecord("Логическая", "L_HELD"));
  PtTestClick(DbForgeWidget("TAB1"));
  if (PtWidget_t* description = ForgeFixture::At(PtText, 170, 40)) Retype(description, "Held");
  PtTestClick(DbForgeWidget("Copy"));
  PtTestClick(DbForgeWidget("SaveIt"));
  EXPECT_EQ(GstTypePB.recordType, copied);
  ASSERT_NE(NewDialog(), nullptr);
  PtTestClick(ApGetWidgetPtr(NewDialog(), "RecCancel"));
  EXPECT_EQ(NewDialog(), nullptr);
  EXPECT_STREQ(GszRecord, "TEMP_OUT");
  EXPECT_EQ(GuRecType, 1);
  EXPECT_EQ(GbRecordModified, 0);
  EXPECT_EQ(std::memcmp(GstTempRec, shown, size), 0) << "the image of the record shown";
  PtWidget_t* description = ForgeFixture::At(PtText, 170, 40);
  ASSERT_NE(description, nullptr);
  EXPECT_STREQ(PtTestText(description), "Температура воды на выходе котла");
  EXPECT_NE(ForgeFixture::At(PtText, 170, 65), nullptr) << "the numeric form's units";
  EXPECT_EQ(std::memcmp(AtServer("BOILER", 1, "TEMP_OUT") + 68, held + 68, size - 68), 0);
  EXPECT_EQ(CSGetIndex(GszServer, "BOILER", 2, "L_HELD"), 0u);
  // Answered, the window takes input again: an edit is saved on the record shown.
  std::string typed;
  ASSERT_NO_FATAL_FAILURE(AppendToUnits("/s", &typed));
  PtTestClick(DbForgeWidget("SaveIt"));
  EXPECT_EQ(FieldText(AtServer("BOILER", 1, "TEMP_OUT"), 288), typed);
  PtAppRemoveTimer(timer);
  forge.Close();
}

// The new-record dialog closed by its window's frame is cancelled: the record shown stays
// current with its own type and name, an edit of it is saved on it, and no record of the name
// typed is made (the save made one of the chosen type from the record shown).
TEST(DbForge, TheNewRecordDialogClosedByItsFrameIsCancelled) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  gAnswer = Answer{1};
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  ASSERT_NO_FATAL_FAILURE(OpenNewRecord("Логическая", "L_CLOSED"));
  PtTestWindowClose(NewDialog());
  EXPECT_EQ(NewDialog(), nullptr);
  EXPECT_STREQ(GszRecord, "TEMP_OUT");
  EXPECT_EQ(GuRecType, 1);
  std::string typed;
  ASSERT_NO_FATAL_FAILURE(AppendToUnits("/h", &typed));
  PtTestClick(DbForgeWidget("SaveIt"));
  const std::uint8_t* back = AtServer("BOILER", 1, "TEMP_OUT");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(FieldText(back, 288), typed);
  EXPECT_EQ(CSGetIndex(GszServer, "BOILER", 2, "L_CLOSED"), 0u);
  PtAppRemoveTimer(timer);
  forge.Close();
}

// A click in the tree while the new-record dialog is open, then Cancel, Escape or a Create
// refused: the record shown stays current whole (group, type, name, form, tree), an edit goes
// onto it, and the record clicked is not touched.
TEST(DbForge, ATreeClickUnderTheNewRecordDialogChangesNoSelection) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  struct Case {
    const char* name;  // typed into the dialog
    const char* how;   // "cancel", "escape" or "create"
  } cases[] = {{"L_CANCELLED", "cancel"}, {"L_ESCAPED", "escape"}, {"BURNER", "create"}};
  static std::uint8_t flow[DBF_RECORD_MAX];
  ASSERT_NE(AtServer("PUMPS", 1, "FLOW"), nullptr);
  std::memcpy(flow, AtServer("PUMPS", 1, "FLOW"), ZarnSizeof(1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    gAnswer = Answer{1};
    ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
    ASSERT_NO_FATAL_FAILURE(OpenNewRecord("Логическая", c.name));
    ForgeFixture::Select(FindListItem("PUMPS", 1, "FLOW"));
    EXPECT_EQ(PtTreeGetCurrent(DbForgeWidget("DbList")), FindListItem("BOILER", 1, "TEMP_OUT"));
    PtWidget_t* dialog = NewDialog();
    ASSERT_NE(dialog, nullptr);
    if (std::strcmp(c.how, "cancel") == 0) PtTestClick(ApGetWidgetPtr(dialog, "RecCancel"));
    else if (std::strcmp(c.how, "escape") == 0) PtTestKey(ApGetWidgetPtr(dialog, "RecName"), Pk_Escape, 0);
    else PtTestClick(ApGetWidgetPtr(dialog, "RecCreate"));
    EXPECT_EQ(NewDialog(), nullptr);
    EXPECT_STREQ(GszGroup, "BOILER");
    EXPECT_STREQ(GszRecord, "TEMP_OUT");
    EXPECT_EQ(GuRecType, 1);
    EXPECT_EQ(PtTreeGetCurrent(DbForgeWidget("DbList")), FindListItem("BOILER", 1, "TEMP_OUT"));
    PtWidget_t* description = ForgeFixture::At(PtText, 170, 40);
    ASSERT_NE(description, nullptr);
    EXPECT_STREQ(PtTestText(description), Utf8(FieldText(AtServer("BOILER", 1, "TEMP_OUT"), 68)).c_str());
    std::string typed;
    ASSERT_NO_FATAL_FAILURE(AppendToUnits("+", &typed));
    PtTestClick(DbForgeWidget("SaveIt"));
    EXPECT_EQ(Utf8(FieldText(AtServer("BOILER", 1, "TEMP_OUT"), 288)), typed);
    EXPECT_EQ(std::memcmp(AtServer("PUMPS", 1, "FLOW") + 68, flow + 68, ZarnSizeof(1) - 68), 0)
        << "FLOW untouched";
    EXPECT_EQ(CSGetIndex(GszServer, "PUMPS", 2, c.name), 0u);
  }
  PtAppRemoveTimer(timer);
  forge.Close();
}

// "Сохранить запись" while the new-record dialog is open saves nothing (the type and name are
// the dialog's, the form the record shown): no record of the name typed is made of the shown
// record's bytes, the record shown is not written, an edit typed meanwhile is held off; an edit
// typed once the dialog is cancelled is saved on it.
TEST(DbForge, NoSaveWhileTheNewRecordDialogIsOpen) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  gAnswer = Answer{1};
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  ASSERT_NO_FATAL_FAILURE(OpenNewRecord("Логическая", "L_SAVED"));
  static std::uint8_t before[DBF_RECORD_MAX];
  std::memcpy(before, AtServer("BOILER", 1, "TEMP_OUT"), ZarnSizeof(1));
  std::string typed;
  ASSERT_NO_FATAL_FAILURE(AppendToUnits("/m", &typed));
  EXPECT_EQ(FieldText(GstTempRec, 288), FieldText(before, 288));
  PtTestClick(DbForgeWidget("SaveIt"));
  EXPECT_EQ(CSGetIndex(GszServer, "BOILER", 2, "L_SAVED"), 0u);
  EXPECT_EQ(std::memcmp(AtServer("BOILER", 1, "TEMP_OUT") + 68, before + 68, ZarnSizeof(1) - 68), 0)
      << "TEMP_OUT untouched";
  ASSERT_NE(NewDialog(), nullptr) << "the dialog stays";
  PtTestClick(ApGetWidgetPtr(NewDialog(), "RecCancel"));
  EXPECT_EQ(NewDialog(), nullptr);
  ASSERT_NO_FATAL_FAILURE(AppendToUnits("/m", &typed));
  PtTestClick(DbForgeWidget("SaveIt"));
  const std::uint8_t* back = AtServer("BOILER", 1, "TEMP_OUT");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(FieldText(back, 288), typed);
  EXPECT_EQ(CSGetIndex(GszServer, "BOILER", 2, "L_SAVED"), 0u);
  PtAppRemoveTimer(timer);
  forge.Close();
}

}  // namespace

namespace {

// Whether a layout entry's kind works on a field of the data type: the value rules store a
// truth on every type but texts, a mask on the integer words and bytes, an integer on the
// integer types, a real on the reals, a text on a text, a colour on a 32-bit word.
bool KindFitsType(char kind, char type) {
  const std::string integers = "BIUiu", reals = "Df";
  switch (kind) {
    case 'B': return type != 'S' && (integers + reals + "CFT").find(type) != std::string::npos;
    case 'R': return integers.find(type) != std::string::npos;
    case 'C': case 'D': case 'N': case 'H': case 'I': case 'b':
      return integers.find(type) != std::string::npos;
    case 'F': case 'U': return reals.find(type) != std::string::npos;
    case 'T': return type == 'S';
    case 'c': return type == 'U' || type == 'I';
    default: return true;
  }
}

// A layout line with field id 0 of a kind that shows a field (a colour, a text, a number...)
// has no field to show: the form is drawn without it (it crashed reading from no field), its
// captions and the other fields as they are.
TEST(DbForge, LayoutLinesWithoutAFieldAreSkipped) {
  OPEN_FORGE_OR_SKIP(forge);
  const std::string file = forge.root() + "/work/Dial/DbForge/Numeric.dat";
  std::string layout = dovrel::test::ReadFile(file);
  const size_t end = layout.find("\nEND");  // the first section's end
  ASSERT_NE(end, std::string::npos);
  layout.insert(end + 1, "0,170,240,c,Colour\n0,170,265,T,10,Name\n0,170,290,B,Flag\n"
                     "0,170,315,R,1,Bits\n0,170,340,N,0,10,Count\n0,170,365,H,0,FF,Hex\n"
                     "0,170,390,F,0,0,Real\n0,170,415,D,Precision.dial,4,Digits\n"
                     "0,170,440,C,ConvMode.dial,20,Mode\n0,170,465,b,ConvMode.dial,20,0,1,Part\n"
                     "0,170,490,I,Server\n0,20,515,L,Caption without a field\n");
  ASSERT_TRUE(dovrel::test::WriteFile(file, layout));
  SetPictServer("");  // the layouts read anew
  SetPictServer(GszServer);
  ClickTree(FindListItem("BOILER", 1, "TEMP_OUT"));
  ASSERT_EQ(nItemSelLevel, DBF_LEVEL_RECORD);
  PtWidget_t* description = ForgeFixture::At(PtText, 170, 40);
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(Cp866(PtTestText(description)), Description("TEMP_OUT"));
  EXPECT_NE(ForgeFixture::At(PtButton, 170, 165), nullptr) << "the colour of field 45";
  EXPECT_NE(PtTestFind(DbForgeWidget("RecordData"), "Caption without a field"), nullptr);
  PtWidget_t* pane = DbForgeWidget("RecordData");
  for (PtWidget_t* w = PtWidgetFamily(pane, nullptr); w; w = PtWidgetFamily(pane, w)) {
    if (w == pane || PtWidgetClass(w) == PtLabel) continue;
    PhArea_t a{};
    PtWidgetArea(w, &a);
    EXPECT_LT(a.pos.y, 240) << "a widget for a line without a field at y " << a.pos.y;
  }
  forge.Close();
}

// Every layout the installation ships (and the I/O server's form) lays each field out in a
// kind its data type at the server holds: a toggle of a flag field as its truth, a real as a
// real.
TEST(DbForge, DemoLayoutsFitTheServersFieldTypes) {
  OPEN_FORGE_OR_SKIP(forge);
  std::vector<RecPict*> layouts;
  int files = 0;
  for (int type = 1; type < 256; ++type) {
    char* name = RecordTypeName(GszServer, type);
    if (!name) continue;
    std::string file = std::string(DOVREL_SOURCE_DIR) + "/demo/install/Dial/DbForge/" + name + ".dat";
    std::free(name);
    if (dovrel::test::ReadFile(file).empty()) continue;
    ++files;
    RecPict* layout = LoadRecPictData(type);
    ASSERT_NE(layout, nullptr) << file;
    layouts.push_back(layout);
  }
  EXPECT_EQ(files, 5);
  RecPict* ios = LoadIOServerPictData(1, 1);
  ASSERT_NE(ios, nullptr);
  layouts.push_back(ios);
  int entries = 0;
  for (RecPict* layout : layouts)
    for (PictItem* list : layout->list)
      for (PictItem* e = list; e; e = e->next) {
        if (!e->fieldId) continue;
        ++entries;
        EXPECT_TRUE(KindFitsType(static_cast<char>(e->kind), FieldType(e->description)))
            << layout->typeName << ": field " << e->fieldId << " laid out as '"
            << static_cast<char>(e->kind) << "', held as '" << FieldType(e->description) << "'";
      }
  EXPECT_GT(entries, 40);
  forge.Close();
}

// "Тревоги запрещены" on a numeric record's form: set and saved, the server holds the flag
// (and DataGrid's alarm state with it); the form opened again shows it; cleared the same way.
// "Зона архива", a real, shows the server's 0.2 and saves a typed 0,5.
TEST(DbForge, AlarmsDisabledAndHistoryBandAreEditedAsTheServerHoldsThem) {
  OPEN_FORGE_OR_SKIP(forge);
  for (bool disabled : {true, false}) {
    SCOPED_TRACE(disabled);
    ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
    PtWidget_t* toggle = ForgeFixture::At(PtToggleButton, 170, 215);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(PtTestIsSet(toggle) != 0, !disabled);
    PtTestClick(toggle);
    PtTestClick(DbForgeWidget("SaveIt"));
    const std::uint8_t* back = AtServer("BOILER", 1, "TEMP_OUT");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ((Word(back, 20) & 0x10) != 0, disabled);
    ForgeFixture::Select(FindListItem("BOILER", 1, nullptr));
    ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
    toggle = ForgeFixture::At(PtToggleButton, 170, 215);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(PtTestIsSet(toggle) != 0, disabled);
  }
  static std::uint8_t image[DBF_RECORD_MAX];
  std::memcpy(image, AtServer("BOILER", 1, "TEMP_OUT"), ZarnSizeof(1));
  const double band = 0.2;
  std::memcpy(image + 448, &band, 8);
  ASSERT_EQ(CSQuery(8, GszServer, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, ZarnSizeof(1), image), 1);
  ForgeFixture::Select(FindListItem("BOILER", 1, nullptr));
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  PtTestClick(DbForgeWidget("TAB2"));
  PtWidget_t* zone = ForgeFixture::At(PtNumericFloat, 170, 290);
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(std::strtod(PtTestText(zone), nullptr), 0.2) << PtTestText(zone);
  PtTestKey(zone, 'a', Pk_KM_Ctrl);
  PtTestType(zone, "0,5");
  PtTestKey(zone, Pk_Return, 0);
  PtTestClick(DbForgeWidget("SaveIt"));
  double stored = 0;
  std::memcpy(&stored, AtServer("BOILER", 1, "TEMP_OUT") + 448, 8);
  EXPECT_EQ(stored, 0.5);
  forge.Close();
}

}  // namespace

namespace {

// Limits typed into a numeric record keep their decimals whatever the record's display
// precision ("Точность", after them in Tab order): on a new record (precision 0) and on one of
// precision 1; saved, the server holds them, and the form opened again shows them whole.
// A numeric record's value field shows the display precision, takes every digit typed (12.345
// on a precision-2 point, 1.5 on a new record of precision 0), and left unchanged, even when
// gone through, keeps every digit the record holds. The raw value on the I/O server's form is
// read in the instrument's units, in the seven decimals of its raw range (not the value's
// precision), every digit held once the field is entered, and kept to the byte by a save that
// did not change it.
TEST(DbForge, TheValueFieldTakesEveryDigitTyped) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  gAnswer = Answer{1};
  static std::uint8_t image[DBF_RECORD_MAX];
  std::memcpy(image, AtServer("BOILER", 1, "PRESSURE"), ZarnSizeof(1));
  const double held = 6.816537944921383;
  std::memcpy(image + 12, &held, 8);
  std::memcpy(image + 36, &held, 8);
  const std::uint16_t two = 2;
  std::memcpy(image + 400, &two, 2);
  ASSERT_EQ(CSQuery(8, GszServer, "BOILER", 1, "PRESSURE", nullptr, nullptr, ZarnSizeof(1), image), 1);
  ForgeFixture::Select(FindListItem("BOILER", 1, "PRESSURE"));
  NewRecord("Числовая", "N_DIGITS");
  ASSERT_STREQ(GszRecord, "N_DIGITS");
  auto stored = [](const char* record) {
    double v = 0;
    std::memcpy(&v, AtServer("BOILER", 1, record) + 12, 8);
    return v;
  };
  // Gone through unchanged: nothing rounded.
  ForgeFixture::Select(FindListItem("BOILER", 1, "PRESSURE"));
  PtWidget_t* value = ForgeFixture::At(PtNumericFloat, 170, 90);
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(PtTestText(value), "6.82");
  PtTestClick(value);
  PtTestKey(value, Pk_Tab, 0);
  std::string typed;
  ASSERT_NO_FATAL_FAILURE(AppendToUnits("+", &typed));
  PtTestClick(DbForgeWidget("SaveIt"));
  EXPECT_EQ(Utf8(FieldText(AtServer("BOILER", 1, "PRESSURE"), 288)), typed);
  EXPECT_EQ(stored("PRESSURE"), held);
  PtTestClick(DbForgeWidget("TAB3"));
  PtWidget_t* raw = ForgeFixture::At(PtNumericFloat, 170, 110);
  ASSERT_NE(raw, nullptr);
  EXPECT_STREQ(PtTestText(raw), "6.8165379");
  PtTestClick(raw);
  std::string entered = PtTestText(raw);
  for (char& ch : entered) ch = ch == ',' ? '.' : ch;
  EXPECT_EQ(std::strtod(entered.c_str(), nullptr), held) << entered;
  PtTestKey(raw, Pk_Tab, 0);
  PtTestClick(DbForgeWidget("TAB1"));
  ASSERT_NO_FATAL_FAILURE(AppendToUnits("+", &typed));
  PtTestClick(DbForgeWidget("SaveIt"));
  EXPECT_EQ(Utf8(FieldText(AtServer("BOILER", 1, "PRESSURE"), 288)), typed);
  EXPECT_EQ(std::memcmp(AtServer("BOILER", 1, "PRESSURE") + 36, &held, 8), 0) << "the raw value";
  struct Case {
    const char* record;
    const char* typed;
    double value;
  } cases[] = {{"PRESSURE", "12.345", 12.345}, {"N_DIGITS", "1.5", 1.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    ForgeFixture::Select(FindListItem("BOILER", 1, c.record));
    value = ForgeFixture::At(PtNumericFloat, 170, 90);
    ASSERT_NE(value, nullptr);
    PtTestClick(value);
    PtTestKey(value, 'a', Pk_KM_Ctrl);
    PtTestType(value, c.typed);
    PtTestKey(value, Pk_Tab, 0);
    PtTestClick(DbForgeWidget("SaveIt"));
    EXPECT_EQ(stored(c.record), c.value);
  }
  PtAppRemoveTimer(timer);
  forge.Close();
}

TEST(DbForge, LimitsKeepTheDecimalsTypedWhateverTheDisplayPrecision) {
  OPEN_FORGE_OR_SKIP(forge);
  ForgeFixture::Select(FindListItem("BOILER", 1, "PRESSURE"));
  NewRecord("Числовая", "N_LIMITS");
  ASSERT_STREQ(GszRecord, "N_LIMITS");
  struct Case {
    const char* record;
    int y, offset;  // "Авар. верхний", "Верхний предел"
    const char* typed;
    double stored;
  } cases[] = {{"N_LIMITS", 140, 352, "120,5", 120.5}, {"N_LIMITS", 165, 360, "5,25", 5.25},
               {"TEMP_OUT", 140, 352, "5,25", 5.25},   {"TEMP_OUT", 165, 360, "0,125", 0.125}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.record) + " " + c.typed);
    ForgeFixture::Select(FindListItem("BOILER", 1, c.record));
    PtTestClick(DbForgeWidget("TAB2"));
    PtWidget_t* limit = ForgeFixture::At(PtNumericFloat, 170, c.y);
    ASSERT_NE(limit, nullptr);
    PtTestKey(limit, 'a', Pk_KM_Ctrl);
    PtTestType(limit, c.typed);
    PtTestKey(limit, Pk_Tab, 0);
    PtTestClick(DbForgeWidget("SaveIt"));
    double stored = 0;
    std::memcpy(&stored, AtServer("BOILER", 1, c.record) + c.offset, 8);
    EXPECT_EQ(stored, c.stored);
    ForgeFixture::Select(FindListItem("BOILER", 1, nullptr));
    ForgeFixture::Select(FindListItem("BOILER", 1, c.record));
    limit = ForgeFixture::At(PtNumericFloat, 170, c.y);
    ASSERT_NE(limit, nullptr);
    std::string shown = PtTestText(limit);
    for (char& ch : shown) ch = ch == ',' ? '.' : ch;
    EXPECT_EQ(std::strtod(shown.c_str(), nullptr), c.stored) << shown;
  }
  // A value with more decimals than seven is shown whole, and stays so unchanged.
  static std::uint8_t image[DBF_RECORD_MAX];
  std::memcpy(image, AtServer("BOILER", 1, "TEMP_OUT"), ZarnSizeof(1));
  const double third = 1.0 / 3;
  std::memcpy(image + 368, &third, 8);
  ASSERT_EQ(CSQuery(8, GszServer, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, ZarnSizeof(1), image), 1);
  ForgeFixture::Select(FindListItem("BOILER", 1, nullptr));
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  PtWidget_t* low = ForgeFixture::At(PtNumericFloat, 170, 190);
  ASSERT_NE(low, nullptr);
  std::string shown = PtTestText(low);
  for (char& ch : shown) ch = ch == ',' ? '.' : ch;
  EXPECT_EQ(std::strtod(shown.c_str(), nullptr), third) << shown;
  // A value wider than the field's width from its limits widens the field: shown cut, 1e15 read
  // as another number.
  const double wide = 1e15;
  std::memcpy(image, AtServer("BOILER", 1, "TEMP_OUT"), ZarnSizeof(1));
  std::memcpy(image + 360, &wide, 8);
  ASSERT_EQ(CSQuery(8, GszServer, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, ZarnSizeof(1), image), 1);
  ForgeFixture::Select(FindListItem("BOILER", 1, nullptr));
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  PtWidget_t* high = ForgeFixture::At(PtNumericFloat, 170, 165);
  ASSERT_NE(high, nullptr);
  const std::string text = PtTestText(high);
  EXPECT_EQ(std::strtod(text.c_str(), nullptr), wide) << text;
  PhArea_t area{};
  PtWidgetArea(high, &area);
  EXPECT_GE(area.size.w, PfTextWidth("helv12", text.c_str(), static_cast<int>(text.size())) + 19) << text;
  forge.Close();
}

}  // namespace

namespace {

// Texts longer than the width a layout shows them in (a description of 150 characters in a
// field 40 wide, units of 18 in one 10 wide, a text record's value of 300 in one 40 wide): the
// form shows them whole, an edit keeps them, and the table's editor the same.
TEST(DbForge, TextsLongerThanTheirFieldsWidthAreKeptWhole) {
  OPEN_FORGE_OR_SKIP(forge);
  static std::uint8_t image[DBF_RECORD_MAX];
  const std::string description(150, 'd'), units = "м3/ч при 20 град";
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  ASSERT_NE(AtServer("BOILER", 1, "TEMP_OUT"), nullptr) << GszServer;
  std::memcpy(image, AtServer("BOILER", 1, "TEMP_OUT"), ZarnSizeof(1));
  std::memset(image + 68, 0, 161);
  std::memcpy(image + 68, description.data(), description.size());
  std::memset(image + 288, 0, 21);
  const std::string units866 = Cp866(units.c_str());
  std::memcpy(image + 288, units866.data(), units866.size());
  ASSERT_EQ(CSQuery(8, GszServer, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, ZarnSizeof(1), image), 1);
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  struct Case {
    int y, offset;
    std::string whole;
  } cases[] = {{40, 68, description}, {65, 288, units}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    PtWidget_t* field = ForgeFixture::At(PtText, 170, c.y);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(PtTestText(field), c.whole);
    PtTestKey(field, Pk_End, 0);
    PtTestType(field, "!");
    PtTestKey(field, Pk_Return, 0);
  }
  PtTestClick(DbForgeWidget("SaveIt"));
  const std::uint8_t* back = AtServer("BOILER", 1, "TEMP_OUT");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(FieldText(back, 68), description + "!");
  EXPECT_EQ(Utf8(FieldText(back, 288)), units + "!");

  // A text record's value, 300 characters.
  const std::string text = "MODE_TEXT";
  const std::string value(300, 'v');
  ASSERT_NE(AtServer("BOILER", 3, text.c_str()), nullptr);
  std::memcpy(image, AtServer("BOILER", 3, text.c_str()), ZarnSizeof(3));
  std::memset(image + 288, 0, 304);
  std::memcpy(image + 288, value.data(), value.size());
  ASSERT_EQ(CSQuery(8, GszServer, "BOILER", 3, text.c_str(), nullptr, nullptr, ZarnSizeof(3), image), 1);
  ForgeFixture::Select(FindListItem("BOILER", 3, text.c_str()));
  PtWidget_t* field = ForgeFixture::At(PtText, 170, 65);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(PtTestText(field), value);
  PtTestKey(field, Pk_End, 0);
  PtTestKey(field, Pk_BackSpace, 0);
  PtTestType(field, "!");
  PtTestKey(field, Pk_Return, 0);
  PtTestClick(DbForgeWidget("SaveIt"));
  EXPECT_EQ(FieldText(AtServer("BOILER", 3, text.c_str()), 288), value.substr(0, 299) + "!");

  // The table's editor of the description.
  ForgeFixture::Select(FindListItem("BOILER", 1, nullptr));
  PtTestClick(DbForgeWidget("TAB4"));
  const int col = find_num_col_by_fid(20);
  ASSERT_GE(col, 0);
  int row = isNewPoint("TEMP_OUT");
  ASSERT_GE(row, 0);
  PtWidget_t* cell = ColumnPosition[col].cells[row];
  EXPECT_EQ(PtTestText(cell), description + "!");
  PtTestClickAt(cell, 5, 5, Ph_BUTTON_SELECT, 2);
  ASSERT_NE(wgt, nullptr);
  PtTestKey(wgt, Pk_End, 0);
  PtTestType(wgt, "?");
  EXPECT_TRUE(save_DB());
  EXPECT_EQ(FieldText(AtServer("BOILER", 1, "TEMP_OUT"), 68), description + "!?");
  forge.Close();
}

// A Russian word corrected in its middle, in the record's text fields and a table cell: a
// letter typed between two others, a selection typed over, a paste into the middle and a
// delete there are taken without a word, and the record holds the text the field shows.
TEST(DbForge, ARussianWordEditedInItsMiddleIsStoredAsShown) {
  OPEN_FORGE_OR_SKIP(forge);
  gAnswer = Answer{1};
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  struct Step {
    unsigned long key, mods;  // moves the caret or selects before the text (0: none)
    const char* typed;        // typed, or pasted when paste
    bool paste;
    unsigned long after;      // a key after the text (a delete), 0: none
    const char* shown;
  } steps[] = {
      {Pk_Left, 0, "в", false, 0, "авб"},            // between "а" and "б"
      {Pk_Home, 0, nullptr, false, 0, "авб"},
      {Pk_Right, Pk_KM_Shift, "г", false, 0, "гвб"},  // "а" selected and typed over
      {0, 0, "де", true, 0, "гдевб"},                 // pasted after "г"
      {Pk_Left, 0, nullptr, false, Pk_Delete, "гдвб"},
      {0, 0, "прс", false, 0, "гдпрсвб"},
  };
  auto edit = [&](PtWidget_t* field) {
    PtTestKey(field, 'a', Pk_KM_Ctrl);
    PtTestType(field, "аб");
    for (const Step& s : steps) {
      SCOPED_TRACE(s.shown);
      if (s.key) PtTestKey(field, s.key, s.mods);
      if (s.typed && s.paste) PtTestPaste(field, s.typed);
      else if (s.typed) PtTestType(field, s.typed);
      if (s.after) PtTestKey(field, s.after, 0);
      EXPECT_STREQ(PtTestText(field), s.shown);
    }
  };
  const std::string last = steps[std::size(steps) - 1].shown;
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  for (const int y : {40, 65}) {
    PtWidget_t* field = ForgeFixture::At(PtText, 170, y);
    ASSERT_NE(field, nullptr);
    PtTestClick(field);
    edit(field);
    PtTestKey(field, Pk_Return, 0);
  }
  EXPECT_EQ(FieldText(GstTempRec, 68), Cp866(last.c_str()));
  EXPECT_EQ(FieldText(GstTempRec, 288), Cp866(last.c_str()));
  PtTestClick(DbForgeWidget("SaveIt"));
  ASSERT_NE(AtServer("BOILER", 1, "TEMP_OUT"), nullptr);
  EXPECT_EQ(FieldText(AtServer("BOILER", 1, "TEMP_OUT"), 68), Cp866(last.c_str()));
  EXPECT_EQ(FieldText(AtServer("BOILER", 1, "TEMP_OUT"), 288), Cp866(last.c_str()));

  // The table's editor of the description.
  ForgeFixture::Select(FindListItem("BOILER", 1, nullptr));
  PtTestClick(DbForgeWidget("TAB4"));
  const int col = find_num_col_by_fid(20);
  ASSERT_GE(col, 0);
  const int row = isNewPoint("PRESSURE");
  ASSERT_GE(row, 0);
  PtTestClickAt(ColumnPosition[col].cells[row], 5, 5, Ph_BUTTON_SELECT, 2);
  ASSERT_NE(wgt, nullptr);
  edit(wgt);
  EXPECT_TRUE(save_DB());
  EXPECT_EQ(FieldText(AtServer("BOILER", 1, "PRESSURE"), 68), Cp866(last.c_str()));
  EXPECT_EQ(gAnswer.shown, 0) << gAnswer.text;
  PtAppRemoveTimer(timer);
  forge.Close();
}

// A whole-number cell ("Точность") takes what the form's field takes: a word typed into its
// editor is refused; a fraction typed or pasted stays as typed, refused in words as it comes
// and again at the save, which leaves the record as the server holds it ("1,5" was kept "1"
// and the digits typed after the comma taken: "12,5" read 125). Mended, the save writes the
// number typed.
TEST(DbForge, AWholeNumberCellRefusesWordsAndFractions) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  ForgeFixture::Select(FindListItem("BOILER", 1, nullptr));
  PtTestClick(DbForgeWidget("TAB4"));
  const int col = find_num_col_by_fid(43);
  ASSERT_GE(col, 0);
  const int row = isNewPoint("TEMP_OUT");
  ASSERT_GE(row, 0);
  PtWidget_t* cell = ColumnPosition[col].cells[row];
  ASSERT_STREQ(PtTestText(cell), "1");
  const std::vector<std::uint8_t> before(AtServer("BOILER", 1, "TEMP_OUT"),
                                         AtServer("BOILER", 1, "TEMP_OUT") + ZarnSizeof(1));
  struct Case {
    const char* typed;
    int backspaces;  // keys before the typing
    bool paste;
    const char* kept;
    int told;
    int left = 0;  // Left keys before the typing, after the backspaces
    const char* then = nullptr;  // typed after, where the caret was left
  } cases[] = {{"two", 0, false, "1", 0}, {"2,5", 0, false, "12,5", 1}, {",5", 4, true, ",5", 1},
               {"12", 2, false, "12", 0},  {"5x", 0, true, "125", 0},
               // Pasted in the middle, the digits kept leave the caret after them.
               {"3y", 1, true, "1342", 0, 1, "4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    gAnswer = Answer{1};
    PtTestClickAt(cell, 5, 5, Ph_BUTTON_SELECT, 2);
    ASSERT_NE(wgt, nullptr);
    PtTestKey(wgt, Pk_End, 0);
    for (int i = 0; i < c.backspaces; ++i) PtTestKey(wgt, Pk_BackSpace, 0);
    for (int i = 0; i < c.left; ++i) PtTestKey(wgt, Pk_Left, 0);
    if (c.paste) PtTestPaste(wgt, c.typed);
    else PtTestType(wgt, c.typed);
    if (c.then) PtTestType(wgt, c.then);
    if (c.told) PtTestWaitUntil([] { return gAnswer.shown > 0; }, 5000);
    EXPECT_EQ(gAnswer.shown, c.told) << gAnswer.text;
    if (c.told) EXPECT_NE(gAnswer.text.find("дробное"), std::string::npos) << gAnswer.text;
    EXPECT_STREQ(PtTestText(wgt), c.kept);
    EXPECT_STREQ(PtTestText(cell), c.kept);
    PtTestKey(wgt, Pk_Escape, 0);
    if (!std::strchr(c.kept, ',')) continue;
    // The save is refused in words: the record at the server keeps every byte.
    gAnswer = Answer{1};
    EXPECT_FALSE(save_DB());
    EXPECT_EQ(gAnswer.shown, 1);
    EXPECT_NE(gAnswer.text.find(c.kept), std::string::npos) << gAnswer.text;
    EXPECT_EQ(std::vector<std::uint8_t>(AtServer("BOILER", 1, "TEMP_OUT"),
                                        AtServer("BOILER", 1, "TEMP_OUT") + ZarnSizeof(1)),
              before);
    EXPECT_STREQ(PtTestText(cell), c.kept);
  }
  EXPECT_TRUE(save_DB());
  std::uint16_t precision = 0;
  std::memcpy(&precision, AtServer("BOILER", 1, "TEMP_OUT") + 400, 2);
  EXPECT_EQ(precision, 1342);
  PtAppRemoveTimer(timer);
  forge.Close();
}

// A fraction typed into a whole-number field of the form ("Точность") stays as typed and is
// refused in words as it comes, at Enter and at the save, which writes nothing: the record at
// the server keeps every byte ("12,5" read 125, the comma refused and the 5 taken). Mended,
// the number is saved.
TEST(DbForge, AFractionTypedIntoAWholeNumberFieldIsRefusedAndNotSaved) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  PtTestClick(DbForgeWidget("TAB2"));
  PtWidget_t* precision = ForgeFixture::At(PtText, 170, 240);
  ASSERT_NE(precision, nullptr);
  const std::vector<std::uint8_t> before(AtServer("BOILER", 1, "TEMP_OUT"),
                                         AtServer("BOILER", 1, "TEMP_OUT") + ZarnSizeof(1));
  gAnswer = Answer{1};
  Retype(precision, "12", false);
  PtTestType(precision, ",5");
  PtTestWaitUntil([] { return gAnswer.shown > 0; }, 5000);
  EXPECT_EQ(gAnswer.shown, 1);
  EXPECT_NE(gAnswer.text.find("дробное \"12,\""), std::string::npos) << gAnswer.text;
  EXPECT_STREQ(PtTestText(precision), "12,5");
  PtTestKey(precision, Pk_Return, 0);
  PtTestWaitUntil([] { return gAnswer.shown > 1; }, 5000);
  EXPECT_NE(gAnswer.text.find("дробное \"12,5\""), std::string::npos) << gAnswer.text;
  EXPECT_STREQ(PtTestText(precision), "12,5");
  PtTestClick(DbForgeWidget("SaveIt"));
  PtTestWaitUntil([] { return gAnswer.shown > 2; }, 5000);
  EXPECT_EQ(gAnswer.shown, 3);
  EXPECT_NE(gAnswer.text.find("дробное \"12,5\""), std::string::npos) << gAnswer.text;
  EXPECT_EQ(std::vector<std::uint8_t>(AtServer("BOILER", 1, "TEMP_OUT"),
                                      AtServer("BOILER", 1, "TEMP_OUT") + ZarnSizeof(1)),
            before);
  EXPECT_STREQ(PtTestText(precision), "12,5");
  // Mended: the number typed is saved.
  PtTestKey(precision, Pk_End, 0);
  PtTestKey(precision, Pk_BackSpace, 0);
  PtTestKey(precision, Pk_BackSpace, 0);
  PtTestKey(precision, Pk_Return, 0);
  PtTestClick(DbForgeWidget("SaveIt"));
  std::uint16_t saved = 0;
  std::memcpy(&saved, AtServer("BOILER", 1, "TEMP_OUT") + 400, 2);
  EXPECT_EQ(saved, 12);
  EXPECT_EQ(gAnswer.shown, 3) << gAnswer.text;
  PtAppRemoveTimer(timer);
  forge.Close();
}

// An I/O server without a description: the form's I/O server box shows it for a record it
// serves (it was blank), and the table's cell names it as the box does.
TEST(DbForge, AnIOServerWithoutADescriptionIsShown) {
  OPEN_FORGE_OR_SKIP(forge);
  IOSConfigRecord plain{};
  plain.id = 7;
  std::snprintf(plain.program, sizeof plain.program, "IOPlain");
  ASSERT_EQ(WriteIOServerInfo(7, &plain, GszServer), 1);
  static std::uint8_t image[DBF_RECORD_MAX];
  ASSERT_NE(AtServer("BOILER", 1, "TEMP_OUT"), nullptr);
  std::memcpy(image, AtServer("BOILER", 1, "TEMP_OUT"), ZarnSizeof(1));
  const std::uint16_t seven = 7;
  std::memcpy(image + 270, &seven, 2);
  ASSERT_EQ(CSQuery(8, GszServer, "BOILER", 1, "TEMP_OUT", nullptr, nullptr, ZarnSizeof(1), image), 1);
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_OUT"));
  PtTestClick(DbForgeWidget("TAB3"));
  PtWidget_t* box = ForgeFixture::At(PtComboBox, 170, 40);
  ASSERT_NE(box, nullptr);
  EXPECT_STREQ(PtTestText(box), " 7 :IOPlain     ");
  EXPECT_EQ(GuIOServerId, 7);
  ForgeFixture::Select(FindListItem("BOILER", 1, nullptr));
  PtTestClick(DbForgeWidget("TAB4"));
  const int col = find_num_col_by_fid(21);
  ASSERT_GE(col, 0);
  PtWidget_t* cell = ColumnPosition[col].cells[isNewPoint("TEMP_OUT")];
  EXPECT_STREQ(PtTestText(cell), " 7 :IOPlain     ");
  PtTestClickAt(cell, 5, 5, Ph_BUTTON_SELECT, 2);
  ASSERT_NE(wgt, nullptr);
  EXPECT_STREQ(PtTestText(wgt), " 7 :IOPlain     ");
  forge.Close();
}

// A record deleted while its I/O server (the simulator) writes it, and a new record made at
// once in DbForge: the new record takes another index, so the simulator's values of the deleted
// point do not come into it (nor their alarm), and while the engineer types into its form the
// form is not told changed at the server.
TEST(DbForge, ANewRecordTakesNoDeletedServedRecordsValues) {
  OPEN_FORGE_OR_SKIP(forge);
  namespace ts = dovrel::test;
  const std::string sim = forge.root() + "/mvr/IOServers/IOSim";
  ASSERT_EQ(::symlink(ts::BinPath("IOSim").c_str(), sim.c_str()), 0);
  ASSERT_EQ(StartIOServer(1, GszServer), 1);
  // The simulator moves the values of its points every second.
  auto value = [](const char* record) {
    const std::uint8_t* image = AtServer("BOILER", 1, record);
    double v = -1;
    if (image) std::memcpy(&v, image + 12, sizeof v);
    return v;
  };
  const double start = value("TEMP_IN");
  ASSERT_TRUE(PtTestWaitUntil([&] { return value("TEMP_IN") != start; }, 20000));
  const std::uint32_t served = CSGetIndex(GszServer, "BOILER", 1, "TEMP_IN") & 0xFFFF;
  ASSERT_NE(served, 0u);
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_IN"));
  gAnswer = Answer{1};
  PtTestClick(DbForgeWidget("Delete"));
  ASSERT_EQ(CSGetIndex(GszServer, "BOILER", 1, "TEMP_IN"), 0u);
  NewRecord("Числовая", "TEMP_RET");
  const std::uint32_t made = CSGetIndex(GszServer, "BOILER", 1, "TEMP_RET") & 0xFFFF;
  ASSERT_NE(made, 0u);
  EXPECT_NE(made, served) << "the deleted served record's index was given again";
  ASSERT_EQ(std::string(GszRecord), "TEMP_RET");
  // The engineer types into the new record's form while the simulator goes on: a few of its
  // seconds, seen on another of its points.
  PtWidget_t* units = ForgeFixture::At(PtText, 170, 65);
  ASSERT_NE(units, nullptr);
  Retype(units, "degC");
  ASSERT_EQ(GbRecordModified, 1);
  gAnswer = Answer{1};
  for (int second = 0; second < 3; ++second) {
    const double pressure = value("PRESSURE");
    ASSERT_TRUE(PtTestWaitUntil([&] { return value("PRESSURE") != pressure; }, 10000));
    EXPECT_EQ(FollowServerRecord(), 0) << second;
  }
  EXPECT_EQ(gAnswer.shown, 0) << gAnswer.text;
  const std::uint8_t* image = AtServer("BOILER", 1, "TEMP_RET");
  ASSERT_NE(image, nullptr);
  double v = -1;
  std::memcpy(&v, image + 12, sizeof v);
  EXPECT_EQ(v, 0.0) << "the deleted point's simulated value";
  std::uint32_t flags = 0;
  std::memcpy(&flags, image + 20, sizeof flags);
  EXPECT_EQ(flags & 0x40000000u, 0u) << "out of scale";
  PtAppRemoveTimer(timer);
  forge.Close();
}

}  // namespace
