// What is typed into DbForge is what the server keeps: every field of every record type's form
// (each section, the I/O server's own form too), the new-record dialog and the table's cell
// editors, typed as the operator types, saved by the program's own button, and read back by a
// new form and by DataGrid; a record opened and saved unchanged keeps every byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/records.h"
#include "data/DataGrid/datagrid.h"
#include "dbtools/DbForge/src/forge_internal.h"
#include "dbtools/DbForge/table.h"
#include "dbtools/DbForge/tools/forge_fixture.h"
#include "platform/gui/testing.h"

namespace {

#define OPEN_FORGE_OR_SKIP(forge)                                            \
  ASSERT_EQ(PtInit("dbforge_harness_test"), 0);                              \
  ForgeFixture forge;                                                        \
  {                                                                          \
    std::string error = forge.Open(DOVREL_SOURCE_DIR);                       \
    if (error.find("not built") != std::string::npos) GTEST_SKIP() << error; \
    ASSERT_EQ(error, "");                                                    \
  }

// The record's bytes as the server holds them (request 6 through the client library).
std::string RecordBytes(const char* group, int type, const char* record) {
  static std::uint8_t back[DBF_RECORD_MAX];
  int size = ZarnSizeof(type);
  if (size <= 0 || CSQuery(6, GszServer, group, type, record, nullptr, nullptr, size, back) != 1)
    return "";
  return std::string(reinterpret_cast<const char*>(back), size);
}

// One record of each type the demo plant's layouts describe; none is served by the simulating
// I/O server, whose writes would change the record between two reads.
struct FormCase {
  const char* group;
  int type;
  const char* record;
};
const FormCase kForms[] = {{"BOILER", 1, "TEMP_OUT"},
                           {"GLOBALS", 2, "UNITS_SYSTEM"},
                           {"BOILER", 3, "MODE_TEXT"},
                           {"METERING", 4, "HEAT_TOTAL"},
                           {"PUMPS", 5, "PUMP_SEL"}};
const char* const kSections[] = {"TAB1", "TAB2", "TAB3"};

void Open(const FormCase& c, const char* section) {
  ForgeFixture::Select(FindListItem(c.group, c.type, nullptr));
  ForgeFixture::Select(FindListItem(c.group, c.type, c.record));
  PtTestClick(DbForgeWidget(section));
}

// The entry of the section shown (or of the I/O server's form drawn below it) whose widget w
// is; the entries of other sections keep the widgets they had when they were drawn.
const PictItem* EntryOf(PtWidget_t* w) {
  RecPict* layout = LoadRecPictData(GuRecType);
  RecPict* ios = GuIOServerId > 0 ? LoadIOServerPictData(GuIOServerId, GuRecType) : nullptr;
  PictItem* lists[] = {layout && nEditPane >= 0 && nEditPane < PICT_SECTIONS ? layout->list[nEditPane] : nullptr,
                       ios ? ios->list[0] : nullptr};
  for (PictItem* list : lists)
    for (PictItem* e = list; e; e = e->next)
      if (e->widget == w) return e;
  return nullptr;
}

bool InRecordsLayout(const PictItem* e) {
  RecPict* layout = LoadRecPictData(GuRecType);
  for (int s = 0; layout && s < PICT_SECTIONS; ++s)
    for (PictItem* i = layout->list[s]; i; i = i->next)
      if (i == e) return true;
  return false;
}

// Left out of the walk, each for its reason:
// - the I/O server choice of the record's form redraws the pane with the chosen server's form
//   as it is chosen: the test chooses the simulator itself, whose form has fields of its own;
// - the high-speed history toggle (field 15) clears the normal one (field 14) when set, as the
//   two exclude each other: set after it, the walk would find the normal one cleared;
// - a whole number in a text field ('D') takes digits and signs only: the test types a number.
bool LeftOut(PtWidget_t* w) {
  const PictItem* e = EntryOf(w);
  return e && ((e->kind == 'I' && InRecordsLayout(e)) || e->fieldId == 15 || e->kind == 'D');
}

// The widgets of the pane's whole numbers in text fields, with the number typed into each.
std::vector<std::pair<int, std::string>> TypeWholeNumbers(PtTestChoice choice) {
  std::vector<std::pair<int, std::string>> typed;
  PtWidget_t* pane = DbForgeWidget("RecordData");
  for (PtWidget_t* w = PtWidgetFamily(pane, nullptr); w; w = PtWidgetFamily(pane, w)) {
    const PictItem* e = EntryOf(w);
    if (!e || e->kind != 'D') continue;
    const long most = PtGetLong(w, Pt_ARG_MAX_LENGTH);
    std::string number = choice == PtTestMaximum ? std::string(most > 0 && most < 4 ? most : 4, '9')
                         : choice == PtTestMinimum ? "0" : "42";
    PtTestClick(w);
    PtTestKey(w, 'a', Pk_KM_Ctrl);
    PtTestType(w, number.c_str());
    PtTestKey(w, Pk_Tab, 0);
    typed.emplace_back(e->fieldId, number);
  }
  return typed;
}

// The texts of the section's text fields ('T') as the form shows them, by field id.
std::map<int, std::string> FormTexts() {
  std::map<int, std::string> texts;
  RecPict* layout = LoadRecPictData(GuRecType);
  if (!layout || nEditPane < 0 || nEditPane >= PICT_SECTIONS) return texts;
  for (PictItem* e = layout->list[nEditPane]; e; e = e->next)
    if (e->kind == 'T' && e->widget && PtWidgetIsAlive(e->widget)) texts[e->fieldId] = PtTestText(e->widget);
  return texts;
}

// The record's row as DataGrid reads it: its table of the group built as the program builds it.
struct GridRow {
  std::string description, units, value, states[8];
  bool found = false;
};
GridRow ReadByDataGrid(const char* group, const char* record) {
  GridRow out;
  char kept[sizeof GszGroup];
  std::memcpy(kept, GszGroup, sizeof kept);
  std::snprintf(GszGroup, sizeof GszGroup, "%s", group);
  PtCreateDvlListClass();
  PhDim_t dim{690, 390};
  PtWidget_t* window = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  PtWidget_t* list = PtCreateWidget(PtDvlList, window, 0, nullptr);
  PtSetResource(list, Pt_ARG_DIM, &dim, 0);
  GnFilter = 0;
  NDispList(list);
  for (UpdmRecNode* n = GstSumm ? GstSumm->first : nullptr; n; n = n->next) {
    if (std::strcmp(n->record, record) != 0 || !n->userData) continue;
    const auto* row = static_cast<const PointRow*>(n->userData);
    out.found = true;
    out.description = row->description;
    out.units = row->units;
    out.value = row->value ? row->value : "";
    for (int i = 0; i < 8; ++i) out.states[i] = row->stateText[i];
  }
  FreeAppData(GszServer);
  PtDestroyWidget(window);
  std::memcpy(GszGroup, kept, sizeof kept);
  return out;
}

// The first n characters of a UTF-8 text.
std::string FirstCharacters(const std::string& utf8, size_t n) {
  size_t at = 0;
  for (size_t count = 0; at < utf8.size() && count < n; ++count)
    for (++at; at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80;) ++at;
  return utf8.substr(0, at);
}

// Each text DataGrid shows of the record holds what the form shows: the description, a numeric
// record's units, a logical record's state texts, a text record's value (all 303 characters the
// record holds).
void ExpectDataGridReadsTheForm(const FormCase& c) {
  const std::map<int, std::string> form = FormTexts();
  const GridRow row = ReadByDataGrid(c.group, c.record);
  ASSERT_TRUE(row.found) << c.record;
  for (const auto& [field, text] : form) {
    SCOPED_TRACE("field " + std::to_string(field));
    if (field == 20) EXPECT_EQ(row.description, text);
    if (field == 32 && c.type == 1) EXPECT_EQ(row.units, text);
    if (field == 1 && c.type == 3) EXPECT_EQ(row.value, FirstCharacters(text, 303));
    if (field >= 33 && field <= 36 && c.type == 2) EXPECT_EQ(row.states[field - 33], text);
  }
}

TEST(DbForgeHarness, EveryFormsFieldsTypedAreSavedAndOpenAgainTheSame) {
  OPEN_FORGE_OR_SKIP(forge);
  for (const FormCase& c : kForms) {
    ASSERT_NE(FindListItem(c.group, c.type, c.record), nullptr) << c.record;
    // Opened, every section shown, and saved unchanged: not a byte changes.
    const std::string before = RecordBytes(c.group, c.type, c.record);
    ASSERT_FALSE(before.empty()) << c.record;
    for (const char* section : kSections) {
      Open(c, section);
      PtTestClick(DbForgeWidget("SaveIt"));
      EXPECT_EQ(PtTestBytesDifference(before, RecordBytes(c.group, c.type, c.record)), "")
          << c.record << " " << section;
    }
    for (const PtTestFillPass& pass : PtTestFillPasses()) {
      const PtTestChoice choice = pass.choice;
      for (const char* section : kSections) {
        SCOPED_TRACE(std::string(c.record) + " " + section + " choice " + std::to_string(choice));
        Open(c, section);
        PtWidget_t* pane = DbForgeWidget("RecordData");
        EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(pane)), "");
        if (std::string(section) == "TAB3") {
          PtWidget_t* ios = ForgeFixture::At(PtComboBox, 170, 40);
          ASSERT_NE(ios, nullptr);
          PtTestSelect(ios, 1);  // the simulator: its form is drawn below
          ASSERT_EQ(GuIOServerId, 1);
        }
        PtTestFillOptions options;
        options.choice = choice;
        options.edit_in_middle = pass.edit_in_middle;
        options.skip = LeftOut;
        const std::vector<PtTestField> typed = PtTestFillFields(pane, options);
        const auto numbers = TypeWholeNumbers(choice);
        PtTestClick(DbForgeWidget("SaveIt"));
        EXPECT_EQ(GbRecordModified, 0);
        Open(c, section);
        EXPECT_EQ(PtTestJoin(PtTestCompareFields(DbForgeWidget("RecordData"), typed)), "");
        for (const auto& [field, number] : numbers) {
          PtWidget_t* shown = nullptr;
          PtWidget_t* pane = DbForgeWidget("RecordData");
          for (PtWidget_t* w = PtWidgetFamily(pane, nullptr); w; w = PtWidgetFamily(pane, w))
            if (const PictItem* e = EntryOf(w); e && e->fieldId == field) shown = w;
          ASSERT_NE(shown, nullptr) << field;
          EXPECT_EQ(PtTestText(shown), number) << "field " << field;
        }
        ExpectDataGridReadsTheForm(c);
      }
    }
  }
  forge.Close();
}

}  // namespace

namespace {

// A choice box of fixed items (a menu's 'C' and 'b', the I/O server's 'I') takes no typed text:
// typed into, it shows the item it showed, in the form and in the table's cell editor (a typed
// text matching no item was shown and stored nothing).
TEST(DbForgeHarness, ChoiceBoxesTakeNoTypedText) {
  OPEN_FORGE_OR_SKIP(forge);
  struct Case {
    FormCase form;
    const char* section;
    int y;
  } cases[] = {{{"BOILER", 1, "TEMP_OUT"}, "TAB1", 115},     // 'C' alarm level
               {{"GLOBALS", 2, "UNITS_SYSTEM"}, "TAB2", 240},  // the number of state bits
               {{"BOILER", 1, "TEMP_OUT"}, "TAB3", 40}};     // 'I' the I/O server
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form.record) + " " + c.section);
    Open(c.form, c.section);
    PtWidget_t* box = ForgeFixture::At(PtComboBox, 170, c.y);
    ASSERT_NE(box, nullptr);
    const std::string shown = PtTestText(box);
    const std::string image(reinterpret_cast<const char*>(GstTempRec), DBF_RECORD_MAX);
    PtTestClick(box);
    PtTestKey(box, Pk_Escape, 0);
    PtTestType(box, "zzz");
    PtTestKey(box, Pk_Tab, 0);
    EXPECT_EQ(PtGetLong(box, Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE, 0);
    EXPECT_EQ(PtTestText(box), shown);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(GstTempRec), DBF_RECORD_MAX), image);

    // The same field's cell editor in the table.
    ForgeFixture::Select(FindListItem(c.form.group, c.form.type, nullptr));
    PtTestClick(DbForgeWidget("TAB4"));
    const PictItem* entry = nullptr;
    RecPict* layout = LoadRecPictData(c.form.type);
    for (int s = 0; layout && s < PICT_SECTIONS; ++s)
      for (PictItem* e = layout->list[s]; e; e = e->next)
        if (e->x == 170 && e->y == c.y && std::string(c.section) == kSections[s]) entry = e;
    ASSERT_NE(entry, nullptr);
    const int col = find_num_col_by_fid(entry->fieldId);
    ASSERT_GE(col, 0);
    const int row = isNewPoint(c.form.record);
    ASSERT_GE(row, 0);
    PtWidget_t* cell = ColumnPosition[col].cells[row];
    const std::string before = PtTestText(cell);
    PtTestClickAt(cell, 5, 5, Ph_BUTTON_SELECT, 2);
    ASSERT_NE(wgt, nullptr);
    PtWidget_t* editor = wgt;
    EXPECT_EQ(PtGetLong(editor, Pt_ARG_TEXT_FLAGS) & Pt_EDITABLE, 0);
    PtTestType(editor, "zzz");
    EXPECT_EQ(PtTestText(editor), before);
    EXPECT_EQ(PtTestText(cell), before);
    EXPECT_EQ(FlagChange, 0);
    PtTestKey(editor, Pk_Escape, 0);
  }
  forge.Close();
}

}  // namespace

namespace {

// The operator's choices in the pop-up menus that come up next, one item text each, in order;
// a box that comes up is answered with its first button and its text kept.
std::vector<std::string> gMenuItems;
std::vector<std::string> gBoxesSeen;
bool gLeaveBoxes = false;  // the boxes are left to another answerer
int AnswerMenusAndBoxes(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  if (PtWidget_t* message = PtTestFind(nullptr, "message");
      !gLeaveBoxes && message && PtTestIsVisible(message)) {
    gBoxesSeen.push_back(PtTestText(message));
    PtTestClick(PtTestFind(PtGetWindow(message), "btn1"));
    return Pt_CONTINUE;
  }
  PtWidget_t* root = DbForgeWindow();
  if (gMenuItems.empty() || !root) return Pt_CONTINUE;
  for (PtWidget_t* w = PtWidgetFamily(root, nullptr); w; w = PtWidgetFamily(root, w)) {
    if (PtWidgetClass(w) != PtMenu || !PtMenuIsUp(w)) continue;
    const std::string wanted = gMenuItems.front();
    gMenuItems.erase(gMenuItems.begin());
    for (PtWidget_t* item = PtWidgetChildFront(w); item; item = PtWidgetBrotherInFront(item))
      if (wanted == PtGetString(item, Pt_ARG_TEXT_STRING)) return PtTestClick(item), Pt_CONTINUE;
    PtTestKey(w, Pk_Escape, 0);
    return Pt_CONTINUE;
  }
  return Pt_CONTINUE;
}

// The New button's menu, then (a new record) the menu of record types.
PtWidget_t* OpenNew(std::vector<std::string> items) {
  gMenuItems = std::move(items);
  unsigned timer = PtAppAddTimer(20, 20, AnswerMenusAndBoxes, nullptr);
  PtTestClick(DbForgeWidget("New"));
  PtAppRemoveTimer(timer);
  return NewDialog();
}

// A new record begun from the New menu and left unmade, each way the program has: its menu of
// types put away (Escape), its name dialog cancelled, created without a name or under the name
// of a record in use (the record shown is BOILER's numeric TEMP_OUT). The boxes are left to the
// caller's answerer.
enum NewRecordLeft { kTypeMenuPutAway, kNameCancelled, kNoName, kNameInUse };
void LeaveNewRecord(NewRecordLeft left) {
  gMenuItems = {"Новая запись", left == kTypeMenuPutAway ? "(none)" : "Числовая"};
  gLeaveBoxes = true;
  unsigned timer = PtAppAddTimer(20, 20, AnswerMenusAndBoxes, nullptr);
  PtTestClick(DbForgeWidget("New"));
  PtAppRemoveTimer(timer);
  gLeaveBoxes = false;
  PtWidget_t* dialog = NewDialog();
  if (left == kTypeMenuPutAway) {
    EXPECT_EQ(dialog, nullptr);
    return;
  }
  ASSERT_NE(dialog, nullptr);
  if (left == kNameInUse) PtTestType(PtTestFind(dialog, "RecName"), "TEMP_OUT");
  PtTestClick(PtTestFind(dialog, left == kNameCancelled ? "RecCancel" : "RecCreate"));
  EXPECT_EQ(NewDialog(), nullptr);
}

// Every box answered with its second button ("no"), a box of one button with its first.
int AnswerNo(void*, unsigned) {
  PtWidget_t* message = PtTestFind(nullptr, "message");
  if (!message || !PtTestIsVisible(message)) return Pt_CONTINUE;
  PtWidget_t* box = PtGetWindow(message);
  gBoxesSeen.push_back(PtTestText(message));
  PtWidget_t* no = PtTestFind(box, "btn2");
  PtTestClick(no ? no : PtTestFind(box, "btn1"));
  return Pt_CONTINUE;
}

// Every field of every form section typed, and the Tag's name edited in its middle, then
// another record chosen and the save question answered no: the edits marked the record changed
// (asked once), nothing is written, byte for byte, and the record opened again carries nothing
// over.
TEST(DbForgeHarness, EditsLeftUnsavedForAnotherRecordChangeNothing) {
  OPEN_FORGE_OR_SKIP(forge);
  // The save question answered no (its second button).
  static unsigned long answered = 0;
  auto answerNo = [](void*, unsigned) -> int {
    PtWidget_t* message = PtTestFind(nullptr, "message");
    if (!message || !PtTestIsVisible(message) || PtWidgetRid(PtGetWindow(message)) == answered)
      return Pt_CONTINUE;
    answered = PtWidgetRid(PtGetWindow(message));
    gBoxesSeen.push_back(PtTestText(message));
    PtTestClick(PtTestFind(PtGetWindow(message), "btn2"));
    return Pt_CONTINUE;
  };
  unsigned timer = PtAppAddTimer(20, 20, answerNo, nullptr);
  for (size_t k = 0; k < std::size(kForms); ++k) {
    const FormCase& c = kForms[k];
    const FormCase& other = kForms[(k + 1) % std::size(kForms)];
    const std::string before = RecordBytes(c.group, c.type, c.record);
    ASSERT_FALSE(before.empty()) << c.record;
    for (const char* section : {"TAB1", "TAB2", "TAB3", "Tag"}) {
      SCOPED_TRACE(std::string(c.record) + " " + section);
      const bool tag = std::string(section) == "Tag";
      Open(c, tag ? "TAB1" : section);
      if (tag) {
        PtWidget_t* field = DbForgeWidget("Tag");
        PtTestClick(field);
        PtTestKey(field, Pk_Home, 0);
        PtTestKey(field, Pk_Right, 0);
        PtTestType(field, "Ж");
      } else {
        if (std::string(section) == "TAB3") PtTestSelect(ForgeFixture::At(PtComboBox, 170, 40), 1);
        PtTestFillOptions options;
        options.choice = PtTestMiddle;
        options.skip = LeftOut;
        const bool typed = !PtTestFillFields(DbForgeWidget("RecordData"), options).empty();
        const bool numbers = !TypeWholeNumbers(PtTestMaximum).empty();
        if (!typed && !numbers && std::string(section) != "TAB3") continue;  // no fields there
      }
      ASSERT_EQ(GbRecordModified, 1) << "the edits mark the record changed";
      gBoxesSeen.clear();
      ForgeFixture::Select(FindListItem(other.group, other.type, other.record));
      EXPECT_EQ(gBoxesSeen.size(), 1u);
      EXPECT_STREQ(GszRecord, other.record);
      EXPECT_EQ(PtTestBytesDifference(before, RecordBytes(c.group, c.type, c.record)), "");
      Open(c, tag ? "TAB1" : section);
      EXPECT_EQ(GbRecordModified, 0);
      EXPECT_STREQ(PtTestText(DbForgeWidget("Tag")), c.record);
      EXPECT_EQ(PtTestBytesDifference(before, std::string(reinterpret_cast<const char*>(GstTempRec),
                                                          before.size())),
                "")
          << "nothing carried over";
    }
  }
  EXPECT_EQ(CSGetIndex(GszServer, "BOILER", 1, Utf8ToCp866("TЖEMP_OUT").c_str()), 0u);
  PtAppRemoveTimer(timer);

  // The new-group and new-record dialogs, their fields changed, then left by their Cancel, by
  // Escape or by their frame: nothing is made, and the dialog opened again shows what it showed.
  ForgeFixture::Select(FindListItem("BOILER", 1, nullptr));
  for (PtTestLeaving how : PtTestLeavings)
    for (const std::vector<std::string>& path :
         {std::vector<std::string>{"Новая группа"}, std::vector<std::string>{"Новая запись", "Числовая"}}) {
      SCOPED_TRACE(path[0] + " " + PtTestLeavingName(how));
      PtWidget_t* dialog = OpenNew(path);
      ASSERT_NE(dialog, nullptr);
      const std::vector<PtTestField> shown = PtTestReadFields(dialog);
      const std::vector<PtTestField> typed = PtTestFillFields(dialog);
      ASSERT_EQ(typed.size(), 1u);
      EXPECT_EQ(PtTestLeaveUnsaved(dialog, how), 0);
      EXPECT_EQ(NewDialog(), nullptr);
      const std::string name = Utf8ToCp866(typed[0].typed.c_str());
      if (path.size() == 1) EXPECT_FALSE(GroupExists(GszServer, name.c_str()));
      else EXPECT_EQ(CSGetIndex(GszServer, "BOILER", 1, name.c_str()), 0u);
      dialog = OpenNew(path);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(PtTestJoin(PtTestCompareFields(dialog, shown)), "");
      PtTestClick(PtTestFindCancel(dialog));
      EXPECT_EQ(NewDialog(), nullptr);
    }
  forge.Close();
}

// The record's form half-typed, then another record, another record type or another group
// chosen in the tree: the save question answered yes saves the typed values into the first
// record, no drops them, cancel (or the box put away) keeps the first record shown with what was
// typed; the other shows what it holds, nothing of the first carried over.
TEST(DbForgeHarness, AnotherRecordOrGroupChosenHalfWayIsAskedAbout) {
  OPEN_FORGE_OR_SKIP(forge);
  const FormCase first = kForms[0];
  // The tree is built anew by a save: its items are looked up at each click.
  auto click = [](PtTreeItem_t* (*item)()) { return [item] { ASSERT_TRUE(ForgeFixture::ClickTree(item())); }; };
  const struct {
    const char* name;
    std::function<void()> choose;
    bool dropped_only;  // no other record is shown: only "no" is driven
  } others[] = {{"a record of another group", click([] { return FindListItem("GLOBALS", 2, "UNITS_SYSTEM"); }), false},
                {"a record of another type", click([] { return FindListItem("BOILER", 3, "MODE_TEXT"); }), false},
                {"another group", click([] { return PtTreeItemParent(FindListItem("PUMPS", 5, nullptr)); }), false},
                {"a new record's type menu put away", [] { LeaveNewRecord(kTypeMenuPutAway); }, true},
                {"a new record's name cancelled", [] { LeaveNewRecord(kNameCancelled); }, true},
                {"a new record left without a name", [] { LeaveNewRecord(kNoName); }, true},
                {"a new record named as one in use", [] { LeaveNewRecord(kNameInUse); }, true}};
  const struct {
    PtTestSwitchAnswer answer;
    int button;
  } answers[] = {{PtTestSwitchSaves, 1}, {PtTestSwitchDiscards, 2}, {PtTestSwitchStays, 3},
                 {PtTestSwitchStays, 0}};
  for (const auto& o : others)
    for (const auto& a : answers) {
      if (o.dropped_only && a.answer != PtTestSwitchDiscards) continue;
      SCOPED_TRACE(std::string(o.name) + ", button " + std::to_string(a.button));
      PtTestSwitch how;
      how.fields = [] { return DbForgeWidget("RecordData"); };
      how.choose_first = [&] {
        ASSERT_TRUE(ForgeFixture::ClickTree(FindListItem(first.group, first.type, first.record)));
      };
      how.choose_other = o.choose;
      how.options.choice = PtTestMiddle;
      how.options.skip = LeftOut;
      how.answer = a.answer;
      how.button = a.button;
      how.choose_first();
      PtTestClick(DbForgeWidget("TAB1"));
      const std::string before = RecordBytes(first.group, first.type, first.record);
      EXPECT_EQ(PtTestJoin(PtTestSwitchHalfWay(how)), "");
      // Saved, the record shows the typed values when chosen again (the move compares them).
      if (a.answer != PtTestSwitchSaves)
        EXPECT_EQ(PtTestBytesDifference(before, RecordBytes(first.group, first.type, first.record)), "");
      if (a.answer == PtTestSwitchStays) {
        EXPECT_STREQ(GszRecord, first.record);
        EXPECT_EQ(GbRecordModified, 1);
        // The edits dropped for the next case: the question answered no.
        const unsigned dropped = PtAppAddTimer(20, 20, [](void*, unsigned) -> int {
          if (PtWidget_t* m = PtTestFind(nullptr, "message"); m && PtTestIsVisible(m))
            PtTestClick(PtTestFind(PtGetWindow(m), "btn2"));
          return Pt_CONTINUE;
        }, nullptr);
        o.choose();
        PtAppRemoveTimer(dropped);
        EXPECT_EQ(GbRecordModified, 0);
      }
    }
  forge.Close();
}

// The record's first section half-typed, then another section of the same record shown, and the
// first again: the sections edit one record image, so nothing is asked, the other section shows
// its own values and the first what was typed; nothing is written until the save.
TEST(DbForgeHarness, AnotherSectionChosenHalfWayKeepsTheEdits) {
  OPEN_FORGE_OR_SKIP(forge);
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.record);
    const std::string before = RecordBytes(c.group, c.type, c.record);
    Open(c, "TAB1");
    PtTestSwitch how;
    how.fields = [] { return DbForgeWidget("RecordData"); };
    how.choose_first = [] { PtTestClick(DbForgeWidget("TAB1")); };
    how.choose_other = [] { PtTestClick(DbForgeWidget("TAB2")); };
    how.options.choice = PtTestMinimum;
    how.options.skip = LeftOut;
    how.answer = PtTestSwitchUnasked;
    EXPECT_EQ(PtTestJoin(PtTestSwitchHalfWay(how)), "");
    EXPECT_EQ(PtTestBytesDifference(before, RecordBytes(c.group, c.type, c.record)), "");
    // Dropped for the next record: the question answered no.
    const unsigned dropped = PtAppAddTimer(20, 20, [](void*, unsigned) -> int {
      if (PtWidget_t* m = PtTestFind(nullptr, "message"); m && PtTestIsVisible(m))
        PtTestClick(PtTestFind(PtGetWindow(m), "btn2"));
      return Pt_CONTINUE;
    }, nullptr);
    ASSERT_TRUE(ForgeFixture::ClickTree(FindListItem(c.group, c.type, nullptr)));
    PtAppRemoveTimer(dropped);
    EXPECT_EQ(GbRecordModified, 0);
  }
  forge.Close();
}

// The new-group and new-record dialogs: the name typed at its longest, shortest and in between
// is the name of the group or record made, and the group's name is offered again as typed.
TEST(DbForgeHarness, NewGroupAndRecordDialogsMakeWhatIsTyped) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerMenusAndBoxes, nullptr);
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE(std::to_string(choice) + (pass.edit_in_middle ? " edited in the middle" : ""));
    gBoxesSeen.clear();
    ForgeFixture::Select(FindListItem("BOILER", 1, nullptr));
    PtWidget_t* dialog = OpenNew({"Новая группа"});
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(dialog)), "");
    PtTestFillOptions options;
    options.choice = choice;
    options.edit_in_middle = pass.edit_in_middle;
    std::vector<PtTestField> typed = PtTestFillFields(dialog, options);
    ASSERT_EQ(typed.size(), 1u);
    PtTestClick(ApGetWidgetPtr(dialog, "GrpCreate"));
    EXPECT_EQ(NewDialog(), nullptr);
    EXPECT_EQ(PtTestJoin(gBoxesSeen), "");
    EXPECT_TRUE(GroupExists(GszServer, Utf8ToCp866(typed[0].typed.c_str()).c_str())) << typed[0].typed;
    dialog = OpenNew({"Новая группа"});
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(PtTestJoin(PtTestCompareFields(dialog, typed)), "");
    PtTestClick(ApGetWidgetPtr(dialog, "GrpCancel"));

    dialog = OpenNew({"Новая запись", "Числовая"});
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(dialog)), "");
    typed = PtTestFillFields(dialog, options);
    ASSERT_EQ(typed.size(), 1u);
    PtTestClick(ApGetWidgetPtr(dialog, "RecCreate"));
    EXPECT_EQ(NewDialog(), nullptr);
    EXPECT_EQ(PtTestJoin(gBoxesSeen), "");
    const std::string name = Utf8ToCp866(typed[0].typed.c_str());
    EXPECT_NE(CSGetIndex(GszServer, "BOILER", 1, name.c_str()), 0u) << typed[0].typed;
    EXPECT_EQ(PtTestText(DbForgeWidget("Tag")), typed[0].typed);
    EXPECT_NE(FindListItem("BOILER", 1, name.c_str()), nullptr);
  }
  PtAppRemoveTimer(timer);
  forge.Close();
}

}  // namespace

namespace {

// A character without a CP866 code (the records hold their texts in CP866, which would read
// its bytes as other letters) typed into a text of the form, of a table cell, or into a new
// group's or record's name: refused in a box, the field keeps what it had and nothing changes.
TEST(DbForgeHarness, ACharacterWithoutACodeIsRefusedWithAWord) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerMenusAndBoxes, nullptr);
  const std::string told = "Текст содержит знак без кода в кодовой странице базы данных: изменение не принято";
  auto typeInto = [&](PtWidget_t* field) -> std::string {
    gBoxesSeen.clear();
    const std::string was = PtTestText(field);
    PtTestKey(field, Pk_End, 0);
    PtTestType(field, "«");
    PtTestWaitUntil([] { return !gBoxesSeen.empty(); }, 5000);
    EXPECT_EQ(PtTestJoin(gBoxesSeen), told + "\n");
    EXPECT_EQ(PtTestText(field), was);
    return was;
  };
  // The form's description.
  Open(kForms[0], "TAB1");
  PtWidget_t* description = ForgeFixture::At(PtText, 170, 40);
  ASSERT_NE(description, nullptr);
  const std::string image(reinterpret_cast<const char*>(GstTempRec), DBF_RECORD_MAX);
  typeInto(description);
  PtTestKey(description, Pk_Return, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(GstTempRec), DBF_RECORD_MAX), image);
  // The record's name in the Tag field: no rename.
  PtWidget_t* tag = DbForgeWidget("Tag");
  PtTestClick(tag);
  typeInto(tag);
  EXPECT_STREQ(GszRecord, "TEMP_OUT");
  EXPECT_EQ(GbNameModified, 0);
  // The description's cell in the table.
  ForgeFixture::Select(FindListItem("BOILER", 1, nullptr));
  PtTestClick(DbForgeWidget("TAB4"));
  const int col = find_num_col_by_fid(20);
  ASSERT_GE(col, 0);
  PtWidget_t* cell = ColumnPosition[col].cells[isNewPoint("TEMP_OUT")];
  PtTestClickAt(cell, 5, 5, Ph_BUTTON_SELECT, 2);
  ASSERT_NE(wgt, nullptr);
  const std::string was = typeInto(wgt);
  EXPECT_EQ(PtTestText(cell), was);
  EXPECT_EQ(FlagChange, 0);
  PtTestKey(wgt, Pk_Escape, 0);
  // The names of a new group and a new record.
  struct Name {
    std::vector<std::string> menus;
    const char *field, *cancel;
  } names[] = {{{"Новая группа"}, "GrpName", "GrpCancel"},
               {{"Новая запись", "Числовая"}, "RecName", "RecCancel"}};
  for (const Name& n : names) {
    SCOPED_TRACE(n.field);
    PtWidget_t* dialog = OpenNew(n.menus);
    ASSERT_NE(dialog, nullptr);
    PtWidget_t* field = ApGetWidgetPtr(dialog, n.field);
    PtTestType(field, "N");
    typeInto(field);
    PtTestClick(ApGetWidgetPtr(dialog, n.cancel));
  }
  PtAppRemoveTimer(timer);
  forge.Close();
}

}  // namespace

namespace {

// The record's row in its type's table of the group.
PtWidget_t* OpenTable(const FormCase& c) {
  ForgeFixture::Select(FindListItem(c.group, c.type, nullptr));
  PtTestClick(DbForgeWidget("TAB4"));
  return DbForgeWidget("RecordData");
}

// The cells of the record's row that open an editor the walk can type into. Left out: a whole
// number in a text ('D', digits only), the colour button (a dialog of its own) and the
// high-speed history flag, which clears the normal one in its row when set.
std::vector<std::pair<int, PtWidget_t*>> EditedCells(const char* record) {
  std::vector<std::pair<int, PtWidget_t*>> cells;
  const int row = isNewPoint(record);
  if (row < 0) return cells;
  for (size_t col = 0; col < ColumnPosition.size(); ++col) {
    if (row >= static_cast<int>(ColumnPosition[col].cells.size())) continue;
    PtWidget_t* cell = ColumnPosition[col].cells[row];
    const CellInfo* info = CellInfoOf(cell);
    if (!info || !info->item) continue;
    const PictItem* e = info->item;
    if (e->kind == 'D' || e->kind == 'c' || e->kind == 'U' || e->kind == 'L' || e->fieldId == 15) continue;
    cells.emplace_back(e->fieldId, cell);
  }
  return cells;
}

// A "no" to the save question drops the edits there and then, whatever the user does next: a
// record renamed in the Tag field and edited, then a new record begun and left unmade, shows its
// own name and what the server keeps, and Save then makes nothing; a record pasted onto a table
// row shows the row's record again and Save writes nothing of the paste; a record gone from the
// server meanwhile leaves the form empty, none of the dropped edits shown.
TEST(DbForgeHarness, ANoToTheSaveQuestionShowsTheRecordAsKept) {
  OPEN_FORGE_OR_SKIP(forge);
  const FormCase c = kForms[0];
  const unsigned no = PtAppAddTimer(20, 20, AnswerNo, nullptr);
  for (NewRecordLeft left : {kTypeMenuPutAway, kNameCancelled, kNoName, kNameInUse}) {
    SCOPED_TRACE("renamed, left " + std::to_string(left));
    Open(c, "TAB1");
    const std::string before = RecordBytes(c.group, c.type, c.record);
    const std::vector<PtTestField> shown = PtTestReadFields(DbForgeWidget("RecordData"));
    PtWidget_t* tag = DbForgeWidget("Tag");
    PtTestClick(tag);
    PtTestKey(tag, Pk_End, 0);
    PtTestType(tag, "Z");
    PtTestFillOptions options;
    options.choice = PtTestMiddle;
    options.skip = LeftOut;
    ASSERT_FALSE(PtTestFillFields(DbForgeWidget("RecordData"), options).empty());
    ASSERT_EQ(GbNameModified, 1);
    gBoxesSeen.clear();
    LeaveNewRecord(left);
    ASSERT_GE(gBoxesSeen.size(), 1u);
    EXPECT_EQ(GbRecordModified, 0);
    EXPECT_EQ(GbNameModified, 0);
    EXPECT_STREQ(GszRecord, c.record);
    EXPECT_STREQ(PtTestText(tag), c.record);
    EXPECT_EQ(PtTestJoin(PtTestCompareFields(DbForgeWidget("RecordData"), shown)), "");
    PtTestClick(DbForgeWidget("SaveIt"));
    EXPECT_EQ(CSGetIndex(GszServer, c.group, c.type, "TEMP_OUTZ"), 0u) << "no record of the name dropped";
    EXPECT_EQ(PtTestBytesDifference(before, RecordBytes(c.group, c.type, c.record)), "");
  }

  // TEMP_IN copied, pasted onto TEMP_OUT's row of the table.
  ForgeFixture::Select(FindListItem("BOILER", 1, nullptr));
  ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_IN"));
  PtTestClick(DbForgeWidget("Copy"));
  {
    const std::string before = RecordBytes(c.group, c.type, c.record);
    OpenTable(c);
    std::vector<std::string> kept;
    for (const auto& [field, cell] : EditedCells(c.record)) kept.push_back(PtTestText(cell));
    ASSERT_GE(isNewPoint(c.record), 0);
    PtTestClick(AreaPoint[isNewPoint(c.record)]->label);
    PtTestClick(DbForgeWidget("Paste"));
    ASSERT_EQ(GbRecordModified, 1);
    std::vector<std::string> pasted;
    for (const auto& [field, cell] : EditedCells(c.record)) pasted.push_back(PtTestText(cell));
    ASSERT_NE(pasted, kept) << "the paste shows in the row";
    gBoxesSeen.clear();
    LeaveNewRecord(kTypeMenuPutAway);
    ASSERT_EQ(gBoxesSeen.size(), 1u);
    EXPECT_EQ(GbRecordModified, 0);
    std::vector<std::string> now;
    for (const auto& [field, cell] : EditedCells(c.record)) now.push_back(PtTestText(cell));
    EXPECT_EQ(now, kept) << "the row shows its record as kept";
    PtTestClick(DbForgeWidget("SaveIt"));
    EXPECT_EQ(PtTestBytesDifference(before, RecordBytes(c.group, c.type, c.record)), "");
  }

  // Edited, and deleted at the server (by another program) before the answer.
  Open(c, "TAB1");
  PtTestFillOptions options;
  options.choice = PtTestMiddle;
  options.skip = LeftOut;
  ASSERT_FALSE(PtTestFillFields(DbForgeWidget("RecordData"), options).empty());
  ASSERT_EQ(CSQuery(5, GszServer, c.group, c.type, c.record, nullptr, nullptr, 0, nullptr), 1);
  LeaveNewRecord(kTypeMenuPutAway);
  EXPECT_EQ(GbRecordModified, 0);
  EXPECT_EQ(PtTestJoin([] {
              std::vector<std::string> keys;
              for (const PtTestField& f : PtTestReadFields(DbForgeWidget("RecordData"))) keys.push_back(f.key);
              return keys;
            }()),
            "")
      << "no field of the dropped edits shown";
  PtTestClick(DbForgeWidget("SaveIt"));
  EXPECT_EQ(CSGetIndex(GszServer, c.group, c.type, c.record), 0u);
  PtAppRemoveTimer(no);
  forge.Close();
}

// Every cell editor of a record's row, typed at the maxima, minima and middles, saved as the
// table is left (the question answered yes) and opened again: each editor shows what was typed.
// Opened and left unchanged, no byte changes.
TEST(DbForgeHarness, EveryTableCellTypedIsSavedAndOpensAgainTheSame) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerMenusAndBoxes, nullptr);
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.record);
    const std::string before = RecordBytes(c.group, c.type, c.record);
    OpenTable(c);
    for (const auto& [field, cell] : EditedCells(c.record)) {
      PtTestClickAt(cell, 5, 5, Ph_BUTTON_SELECT, 2);
      ASSERT_NE(wgt, nullptr) << field;
      EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(wgt)), "") << field;
      PtTestKey(wgt, Pk_Escape, 0);
    }
    // The row highlighted by the editors and saved by the button as it stands.
    PtTestClick(DbForgeWidget("SaveIt"));
    EXPECT_EQ(PtTestBytesDifference(before, RecordBytes(c.group, c.type, c.record)), "");
    gBoxesSeen.clear();
    ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_IN"));
    EXPECT_EQ(PtTestJoin(gBoxesSeen), "");
    EXPECT_EQ(PtTestBytesDifference(before, RecordBytes(c.group, c.type, c.record)), "");

    for (const PtTestFillPass& pass : PtTestFillPasses()) {
      const PtTestChoice choice = pass.choice;
      SCOPED_TRACE(std::to_string(choice) + (pass.edit_in_middle ? " edited in the middle" : ""));
      OpenTable(c);
      std::map<int, std::vector<PtTestField>> typed;
      PtTestFillOptions options;
      options.choice = choice;
      options.edit_in_middle = pass.edit_in_middle;
      for (const auto& [field, cell] : EditedCells(c.record)) {
        PtTestClickAt(cell, 5, 5, Ph_BUTTON_SELECT, 2);
        ASSERT_NE(wgt, nullptr) << field;
        PtWidget_t* editor = wgt;
        typed[field] = PtTestFillFields(editor, options);
        if (wgt == editor) PtTestKey(editor, Pk_Escape, 0);
      }
      gBoxesSeen.clear();
      ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_IN"));  // the table is left: saved
      ASSERT_EQ(gBoxesSeen.size(), 1u);
      EXPECT_EQ(FlagChange, 0);
      OpenTable(c);
      for (const auto& [field, cell] : EditedCells(c.record)) {
        PtTestClickAt(cell, 5, 5, Ph_BUTTON_SELECT, 2);
        ASSERT_NE(wgt, nullptr) << field;
        EXPECT_EQ(PtTestJoin(PtTestCompareFields(wgt, typed[field])), "") << "field " << field;
        PtTestKey(wgt, Pk_Escape, 0);
      }
    }
  }
  PtAppRemoveTimer(timer);
  forge.Close();
}

}  // namespace

namespace {

// A whole number's menu (the precision's, Precision.dial, on the right button): each item
// chosen is the number saved and shown again, the last item's too.
TEST(DbForgeHarness, AWholeNumbersMenuChoiceIsSavedAndShownAgain) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerMenusAndBoxes, nullptr);
  struct Case {
    const char* item;
    const char* shown;
  } cases[] = {{"3 знака", "3"}, {"0 знаков", "0"}, {"2 знака", "2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Open(kForms[0], "TAB2");
    PtWidget_t* precision = ForgeFixture::At(PtText, 170, 240);
    ASSERT_NE(precision, nullptr);
    gMenuItems = {c.item};
    PtTestClickAt(precision, 5, 5, Ph_BUTTON_MENU, 1);
    EXPECT_TRUE(gMenuItems.empty());
    EXPECT_STREQ(PtTestText(precision), c.shown);
    PtTestClick(DbForgeWidget("SaveIt"));
    std::uint16_t stored = 0xFFFF;
    std::memcpy(&stored, RecordBytes("BOILER", 1, "TEMP_OUT").data() + 400, 2);
    EXPECT_EQ(stored, std::atoi(c.shown));
    Open(kForms[0], "TAB2");
    precision = ForgeFixture::At(PtText, 170, 240);
    ASSERT_NE(precision, nullptr);
    EXPECT_STREQ(PtTestText(precision), c.shown);
  }
  PtAppRemoveTimer(timer);
  forge.Close();
}

}  // namespace

namespace {

// The Tag field renames the record shown: a name typed at its longest (the 80 characters a
// record's name has at the server), shortest and in between, saved by the program's button,
// is the name of the record made, which holds the record's bytes and shows the name typed when
// it is opened again from the tree. Opened and saved unchanged, no byte changes.
TEST(DbForgeHarness, TheNameTypedInTheTagIsTheRecordsAndOpensAgainTheSame) {
  OPEN_FORGE_OR_SKIP(forge);
  unsigned timer = PtAppAddTimer(20, 20, AnswerMenusAndBoxes, nullptr);
  const FormCase& c = kForms[0];
  PtWidget_t* tag = DbForgeWidget("Tag");
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(tag)), "");
  const std::string before = RecordBytes(c.group, c.type, c.record);
  ASSERT_FALSE(before.empty());
  Open(c, "TAB1");
  gBoxesSeen.clear();
  PtTestClick(DbForgeWidget("SaveIt"));
  EXPECT_EQ(PtTestBytesDifference(before, RecordBytes(c.group, c.type, c.record)), "");
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE(std::to_string(choice) + (pass.edit_in_middle ? " edited in the middle" : ""));
    Open(c, "TAB1");
    PtTestFillOptions options;
    options.choice = choice;
    options.edit_in_middle = pass.edit_in_middle;
    // The field takes a name as long as the server keeps one; its check refuses a longer one.
    options.unlimited_length = DBF_NAME_MAX;
    const std::vector<PtTestField> typed = PtTestFillFields(tag, options);
    ASSERT_EQ(typed.size(), 1u);
    const std::string name = Utf8ToCp866(typed[0].typed.c_str());
    if (choice == PtTestMaximum) EXPECT_EQ(name.size(), size_t(DBF_NAME_MAX)) << typed[0].typed;
    EXPECT_EQ(GbNameModified, 1);
    PtTestClick(DbForgeWidget("SaveIt"));
    EXPECT_EQ(PtTestJoin(gBoxesSeen), "");
    EXPECT_EQ(GbRecordModified, 0);
    // The record made holds the record's bytes; its index is its own.
    const std::string renamed = RecordBytes(c.group, c.type, name.c_str());
    ASSERT_EQ(renamed.size(), before.size()) << typed[0].typed;
    EXPECT_EQ(PtTestBytesDifference(before.substr(2), renamed.substr(2)), "");
    EXPECT_EQ(PtTestBytesDifference(before, RecordBytes(c.group, c.type, c.record)), "");
    // Opened again from the tree, and saved unchanged.
    ForgeFixture::Select(FindListItem("BOILER", 1, "TEMP_IN"));
    PtTreeItem_t* item = FindListItem(c.group, c.type, name.c_str());
    ASSERT_NE(item, nullptr) << typed[0].typed;
    ForgeFixture::Select(item);
    EXPECT_EQ(PtTestJoin(PtTestCompareFields(tag, typed)), "");
    PtTestClick(DbForgeWidget("SaveIt"));
    EXPECT_EQ(PtTestBytesDifference(renamed, RecordBytes(c.group, c.type, name.c_str())), "");
    EXPECT_EQ(PtTestJoin(gBoxesSeen), "");
  }
  PtAppRemoveTimer(timer);
  forge.Close();
}

// A record's name as long as the server keeps it (80 characters) is shown whole in the Tag
// field. Shown cut to its first 40, the cut was another name: an edit typed back to the name
// shown renamed the record to it, and the save wrote the record under that other name. A name
// pasted longer than 80 is refused in a box, where it was cut to its first 80, another name.
TEST(DbForgeHarness, ALongNameIsShownWholeAndNotCutIntoAnother) {
  dovrel::test::TempDir dir;
  const std::string name(DBF_NAME_MAX, 'L'), cut(40, 'L');
  ASSERT_TRUE(dovrel::test::WriteFile(
      dir / "plant.txt", dovrel::test::ReadFile(DOVREL_SOURCE_DIR "/demo/plant.txt") +
                             "group LONG\nN " + name + " desc=\"Long\" value=1\n"));
  ASSERT_EQ(PtInit("dbforge_harness_test"), 0);
  ForgeFixture forge;
  {
    std::string error = forge.Open(DOVREL_SOURCE_DIR, nullptr, dir / "plant.txt");
    if (error.find("not built") != std::string::npos) GTEST_SKIP() << error;
    ASSERT_EQ(error, "");
  }
  PtTreeItem_t* item = FindListItem("LONG", 1, name.c_str());
  ASSERT_NE(item, nullptr);
  ForgeFixture::Select(item);
  PtWidget_t* tag = DbForgeWidget("Tag");
  EXPECT_EQ(PtTestText(tag), name);
  PtTestClick(tag);
  PtTestKey(tag, Pk_End, 0);
  PtTestKey(tag, Pk_BackSpace, 0);
  PtTestType(tag, "L");
  EXPECT_EQ(PtTestText(tag), name);
  EXPECT_EQ(GbNameModified, 0);
  EXPECT_STREQ(GszRecord, name.c_str());
  PtTestClick(DbForgeWidget("SaveIt"));
  EXPECT_EQ(CSGetIndex(GszServer, "LONG", 1, cut.c_str()), 0u);
  EXPECT_NE(CSGetIndex(GszServer, "LONG", 1, name.c_str()), 0u);

  unsigned timer = PtAppAddTimer(20, 20, AnswerMenusAndBoxes, nullptr);
  gBoxesSeen.clear();
  PtTestClick(tag);
  PtTestKey(tag, 'a', Pk_KM_Ctrl);
  PtTestPaste(tag, (std::string(DBF_NAME_MAX, 'N') + "2").c_str());
  PtTestWaitUntil([] { return !gBoxesSeen.empty(); }, 5000);
  EXPECT_EQ(PtTestJoin(gBoxesSeen), "Имя " + std::string(DBF_NAME_MAX, 'N') + "2 длиннее 80 символов\n");
  EXPECT_EQ(PtTestText(tag), name);
  EXPECT_STREQ(GszRecord, name.c_str());
  EXPECT_EQ(GbNameModified, 0);
  PtAppRemoveTimer(timer);
  forge.Close();
}

}  // namespace
