// Movement, animation, dials and bars over record bytes, and the operator controls on the demo
// plant's server: increments, toggles, repeats, push-buttons, Ctrl-only links, hot keys,
// dialog choices, the access level, the cursor over controls and what a click finds. The
// program Control is caught with its arguments.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "client/ByteOrder.h"
#include "client/RecordHeader.h"
#include "client/RequestType.h"
#include "client/access.h"
#include "client/codepage.h"
#include "client/paths.h"
#include "client/records.h"
#include "client/timestamp.h"
#include "client/transport.h"
#include "data/testing/op_events.h"
#include "mimic/objects/dynvalues.h"
#include "mimic/objects/gauges.h"
#include "mimic/objects/gobdraw.h"
#include "mimic/viewer/panelview.h"
#include "mimic/viewer/pvactions.h"
#include "mimic/viewer/pvcontrols.h"
#include "mimic/viewer/pvfields.h"
#include "mimic/viewer/tests/pv_fixture.h"
#include "platform/gui/events.h"
#include "platform/gui/resources.h"
#include "platform/gui/testing.h"

namespace {

namespace ts = dovrel::test;
using pvtest::Mimic;
using pvtest::Viewer;

// ---- tables ----

TEST(PanelViewMotion, ScaledMovesReverseWrapAndBuddies) {
  std::memset(&GstPV, 0, sizeof GstPV);
  Gob* gob = AllocGob(GT_Rect);
  struct Case {
    uint32_t flags;
    double value;
    int position;
  } cases[] = {{MOVE_SCALED, 25, 200},  {MOVE_SCALED, 80, 300}, {MOVE_SCALED, -10, 100},
               {MOVE_SCALED | MOVE_REVERSE, 25, 200}, {MOVE_SCALED | MOVE_REVERSE, 10, 260},
               // Values whose offset lies beyond any pixel: held at the range's ends.
               {MOVE_SCALED, 1e12, 300}, {MOVE_SCALED, -1e12, 100},
               {MOVE_SCALED | MOVE_REVERSE, 1e12, 100}, {MOVE_SCALED | MOVE_REVERSE, -1e12, 300}};
  for (const Case& c : cases) {
    MoveXYInfo info{};
    info.flags = c.flags;
    info.start = 100, info.end = 300;
    info.value_start = 0, info.value_end = 50;
    int position = 0;
    EXPECT_EQ(PvMovePosition(&info, gob, true, +c.value, &position), 1);
    EXPECT_EQ(position, +c.position) << c.value;
    EXPECT_EQ(PvMovePosition(&info, gob, true, +c.value, &position), 0);  // not moved again
  }
  MoveXYInfo wrap{};
  wrap.flags = MOVE_SCALED | MOVE_WRAP;
  wrap.start = 0, wrap.end = 200, wrap.value_start = 0, wrap.value_end = 200;
  int position = 0;
  PvMovePosition(&wrap, gob, true, 250, &position);
  EXPECT_EQ(position, 50);
  // A buddy that does not exist: nothing, and said so.
  MoveXYInfo lost{};
  lost.flags = MOVE_SCALED | MOVE_USE_BUDDY;
  lost.buddy_id = 77;
  testing::internal::CaptureStdout();
  EXPECT_EQ(PvMovePosition(&lost, gob, true, 5, &position), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Move XY: Unable to find buddy gob id 77\n");
  FreeGob(gob);
}

TEST(PanelViewMotion, UnscaledMoveByValueThenByDifferences) {
  std::memset(&GstPV, 0, sizeof GstPV);
  Mimic m(400, 300, 0xFFFFFF);
  Gob* rect = m.Rect(10, 10, 30, 30, 0xFF0000);
  DynRec* link = AllocDynRec();
  link->h.type = DYN_DB_LINK;
  DynField* f = AllocDynField();
  f->e.kind = 'D', f->e.offset = 12, f->e.size = 8, f->e.dyn_type = DYN_MOVE_X;
  AddDynField(link, f);
  uint8_t bytes[68] = {};
  // The move's areas are its own only when it moved: else the object's other changes in the
  // link are drawn as any other.
  auto Apply = [&](double v, bool moves = true) {
    std::memcpy(bytes + 12, &v, 8);
    bool own = false;
    PvApplyField(link, f, rect, PvData{bytes, 68}, &own);
    EXPECT_EQ(own, moves) << v;
  };
  Apply(15);
  EXPECT_EQ(GobBox(rect)->x1, 25);
  Apply(20);
  EXPECT_EQ(GobBox(rect)->x1, 30);
  Apply(20, false);
  EXPECT_EQ(GobBox(rect)->x1, 30);
  // A change beyond any coordinate moves the object towards the edge in its own direction.
  Apply(1e12);
  EXPECT_GT(GobBox(rect)->x1, 30);
  Apply(-1e12);
  EXPECT_LT(GobBox(rect)->x1, 30);
  FreeAreaList();
  FreeDynRecList(link);
}

TEST(PanelViewMotion, AnimationFrames) {
  const double values[] = {0, 1, 2};
  const double tolerance = PvAnimationTolerance(values, 3);
  EXPECT_DOUBLE_EQ(tolerance, 0.5);
  EXPECT_LE(std::fabs(1 - 1.4), tolerance);
  EXPECT_GT(std::fabs(1 - 1.6), tolerance);
  EXPECT_LE(std::fabs(2 - 1.6), tolerance);
  // The cycling modes over four frames; 1 true, 0 false.
  struct Case {
    uint32_t mode;
    const char* field;
    const char* frames;
  } cases[] = {
      {0x02000000, "1111100111", "1230111230"},  // cycle while true, stay while false
      {0x08000000, "11110011", "12310012"},      // cycle without frame 0 while true
      {0x04000000, "1110000", "1232100"},        // run to the end and back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    int frame = 0;
    std::string shown;
    char last = '0';
    for (const char* p = c.field; *p; ++p) {
      bool keep = true;
      const bool changed = *p != last;
      frame = PvAnimationFrame(c.mode, frame, 4, *p == '1', c.mode == 0x04000000 ? changed : true,
                               &keep);
      if (keep) last = *p;
      shown += static_cast<char>('0' + frame);
    }
    EXPECT_EQ(shown, c.frames);
  }
}

TEST(PanelViewControls, ToggleStatesAndIncrements) {
  DynRec* logical = AllocDynRec();
  logical->h.type = DYN_DB_LINK;
  DynDbLinkOf(logical)->record_type = RecType::Logical;
  DynRec* numeric = AllocDynRec();
  numeric->h.type = DYN_DB_LINK;
  DynDbLinkOf(numeric)->record_type = RecType::Numeric;
  struct Case {
    DynRec* link;
    int state, states, next;
  } cases[] = {{logical, 0, 2, 1}, {logical, 1, 2, 0}, {logical, 3, 4, 0}, {logical, 1, 4, 3},
               {numeric, 0, 0, 1}, {numeric, 5, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(PvToggleState(c.link, c.state, c.states), c.next) << c.state << "/" << c.states;
  EXPECT_DOUBLE_EQ(PvIncDecValue(83, 9.8, 0.5, 10), 10);
  EXPECT_DOUBLE_EQ(PvIncDecValue(83, 9, 0.5, 10), 9.5);
  EXPECT_DOUBLE_EQ(PvIncDecValue(84, 1, 0.5, 0.8), 0.8);
  EXPECT_DOUBLE_EQ(PvIncDecValue(83, 1, 0, 10), 2);  // no step counts as 1
  // Past the limit already: an increment does not lower it, a decrement does not raise it.
  EXPECT_DOUBLE_EQ(PvIncDecValue(83, 12, 0.5, 10), 12);
  EXPECT_DOUBLE_EQ(PvIncDecValue(84, 0.5, 0.5, 0.8), 0.5);
  RecordAddress a{};
  std::snprintf(a.server, sizeof a.server, "DEMO");
  ASSERT_NE(GetZarnRecSpecFromString(&a, "BOILER.1.A_VERY_LONG_RECORD_NAME_INDEED", 0), nullptr);
  EXPECT_STREQ(a.record, "A_VERY_LONG_RECORD_NAME_INDEED");
  EXPECT_STREQ(a.group, "BOILER");
  EXPECT_STREQ(a.server, "DEMO");
  EXPECT_EQ(a.recordType, 1);
  EXPECT_EQ(GetZarnRecSpecFromString(&a, "1.REC", 2), nullptr);
  EXPECT_EQ(GetZarnRecSpecFromString(&a, "a.b.c.d.e", 0), nullptr);
  ASSERT_NE(GetZarnRecSpecFromString(&a, "PUMP1", 2), nullptr);
  EXPECT_EQ(a.recordType, 2);
  // A name longer than its field is refused, not cut into another one.
  const std::string name80(80, 'R'), name81(81, 'R');
  ASSERT_NE(GetZarnRecSpecFromString(&a, ("PLANT_BOILER.G.1." + name80).c_str(), 0), nullptr);
  EXPECT_STREQ(a.server, "PLANT_BOILER");
  EXPECT_EQ(a.record, name80);
  EXPECT_EQ(GetZarnRecSpecFromString(&a, "PLANT_BOILER_B.G.1.R", 0), nullptr);
  EXPECT_EQ(GetZarnRecSpecFromString(&a, ("G.1." + name81).c_str(), 0), nullptr);
  EXPECT_EQ(GetZarnRecSpecFromString(&a, (name81 + ".1.R").c_str(), 0), nullptr);
  EXPECT_STREQ(a.server, "PLANT_BOILER");  // the address as it was
  FreeDynRecList(logical);
  FreeDynRecList(numeric);
}

// ---- with the server ----

std::vector<std::string> gStarted;
std::vector<std::string> gOwners;  // the owner window each was started with ("" none)
int CatchSpawn(int, const char* path, char* const argv[]) {
  std::string line = path;
  for (int i = 1; argv[i]; ++i) line += std::string(" ") + argv[i];
  gStarted.push_back(line);
  const char* owner = getenv("DOVREL_OWNER_WINDOW");
  gOwners.push_back(owner ? owner : "");
  return pvtest::kNoSuchPid;
}

std::string gChoice;
int PickChoice(void*, unsigned) {
  if (PtWidget_t* item = PtTestFind(nullptr, gChoice.c_str()); item && PtTestIsVisible(item))
    PtTestClick(item);
  return Pt_CONTINUE;
}

class PanelViewOperate : public Viewer {
 protected:
  void SetUp() override {
    Viewer::SetUp();
    gStarted.clear();
    gOwners.clear();
    PvSpawnProc = CatchSpawn;
  }
  static uint16_t Index(const char* group, int type, const char* record) {
    return static_cast<uint16_t>(CSGetIndex(DemoServer::kName, group, type, record) & 0xFFFF);
  }
  static double Numeric(const char* record) {
    return ReadNumeric(DemoServer::kName, Index("BOILER", 1, record));
  }
  static void Event(unsigned long type, Gob* gob, unsigned short buttons = Ph_BUTTON_SELECT) {
    PhEvent_t ev{};
    PhPointerEvent_t pe{};
    pe.pos = PhPoint_t{static_cast<short>((gob->extent.ul.x + gob->extent.lr.x) / 2),
                       static_cast<short>((gob->extent.ul.y + gob->extent.lr.y) / 2)};
    pe.buttons = buttons;
    pe.click_count = 1;
    ev.type = type;
    ev.data = &pe;
    PtCallbackInfo_t info{};
    info.event = &ev;
    RawEventHandler(GstPV.window, nullptr, &info);
  }
  static void Click(Gob* gob) {
    Event(Ph_EV_BUT_PRESS, gob);
    Event(Ph_EV_BUT_RELEASE, gob);
  }
  // A click on the box, and the item of the list it offers picked.
  static void Choose(Gob* box, const char* item) {
    gChoice = item;
    const unsigned picker = PtAppAddTimer(30, 30, PickChoice, nullptr);
    Click(FindGobId(box->id, &GstPV.drawing));
    PtAppRemoveTimer(picker);
  }
  // The first four bytes of the field the box's link reads.
  static std::array<uint8_t, 4> FieldOf(Gob* box) {
    DynLinkNode* node = FindGobInDynRecList(GstPV.links, box->id);
    std::array<uint8_t, 4> bytes{};
    uint16_t index = 0;
    EXPECT_EQ(ReadValueFromDatabase(node->first, node->first->fields, &index, bytes.data(),
                                    bytes.size()), 1);
    return bytes;
  }
  static void Key(unsigned long sym, bool down) {
    PhEvent_t ev{};
    PhKeyEvent_t key{};
    key.key_sym = key.key_cap = sym;
    key.key_flags = down ? static_cast<unsigned long>(Pk_KF_Key_Down) : 0UL;
    key.key_mods = sym == Pk_Control_L ? static_cast<unsigned long>(Pk_KM_Ctrl)
                   : sym == Pk_Shift_L ? static_cast<unsigned long>(Pk_KM_Shift)
                                       : 0UL;
    ev.type = Ph_EV_KEY;
    ev.data = &key;
    PtCallbackInfo_t info{};
    info.event = &ev;
    RawEventHandler(GstPV.window, nullptr, &info);
  }
  std::string Control() { return std::string(RunPath()) + "/Control"; }
  // The operator's click on an object, through the window as the pointer gives it.
  static void PointerClick(Gob* gob) {
    ASSERT_NE(gob, nullptr);
    PtTestClickAt(GstPV.window, (gob->extent.ul.x + gob->extent.lr.x) / 2,
                  (gob->extent.ul.y + gob->extent.lr.y) / 2, Ph_BUTTON_SELECT, 1);
  }
};

TEST_F(PanelViewOperate, IncrementsTogglesAndRepeats) {
  Mimic m(400, 300, 0xFFFFFF);
  Gob* up = m.Rect(10, 10, 50, 50, 0xC0C0C0);
  IncDecInfo step{0.5, 10, {}};
  DynRec* sp = m.Link("BOILER", 1, "TEMP_SP");
  m.Entry(sp, pvtest::kValue, 83, &step, sizeof step, 1);
  m.Attach(up, sp);
  Gob* seconds = m.Rect(70, 10, 110, 50, 0xC0C0C0);
  DynRec* alarm = m.Link("BOILER", 2, "BURNER");
  m.Entry(alarm, {'I', LogicalRec::AlarmSeconds, 4}, 83, &step, sizeof step, 1);
  m.Attach(seconds, alarm);
  Gob* toggle = m.Rect(130, 10, 170, 50, 0xC0C0C0);
  DynRec* burner = m.Link("BOILER", 2, "BURNER");
  m.Entry(burner, pvtest::kState, 82);
  m.Attach(toggle, burner);
  // A text without links over the button: a click passes to the button.
  Gob* label = m.Text("UP", 15, 20, 0, 0x000000, -1);
  m.Save("Controls");
  ASSERT_EQ(Start({"-f", "Controls"}), -1000);

  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, Index("BOILER", 1, "TEMP_SP"), 9.8));
  EXPECT_EQ(FindGobAt(20, 25), FindGobId(up->id, &GstPV.drawing));
  Click(FindGobId(label->id, &GstPV.drawing));
  EXPECT_DOUBLE_EQ(Numeric("TEMP_SP"), 10);

  // An I field at 9: 9.5 truncated.
  DynLinkNode* node = FindGobInDynRecList(GstPV.links, seconds->id);
  int32_t nine = 9;
  ASSERT_EQ(WriteValueToDatabase(node->first, node->first->fields, &nine, sizeof nine), 1);
  Click(FindGobId(seconds->id, &GstPV.drawing));
  int32_t now = 0;
  uint16_t index = 0;
  ASSERT_EQ(ReadValueFromDatabase(node->first, node->first->fields, &index, &now, sizeof now), 1);
  EXPECT_EQ(now, 9);

  // Toggles 1 -> 0 -> 1.
  const uint16_t b = Index("BOILER", 2, "BURNER");
  ASSERT_EQ(ReadLogical(DemoServer::kName, b), 1);
  Click(FindGobId(toggle->id, &GstPV.drawing));
  EXPECT_EQ(ReadLogical(DemoServer::kName, b), 0);
  Click(FindGobId(toggle->id, &GstPV.drawing));
  EXPECT_EQ(ReadLogical(DemoServer::kName, b), 1);

  // A held button repeats the increment every ButtonRepeatInterval repeat events.
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, Index("BOILER", 1, "TEMP_SP"), 5));
  Gob* button = FindGobId(up->id, &GstPV.drawing);
  Event(Ph_EV_BUT_PRESS, button);
  for (int i = 0; i < 2 * ButtonRepeatInterval; ++i) Event(Ph_EV_BUT_REPEAT, button);
  EXPECT_DOUBLE_EQ(Numeric("TEMP_SP"), 6);
  Event(Ph_EV_BUT_RELEASE, button);
  EXPECT_DOUBLE_EQ(Numeric("TEMP_SP"), 6.5);
}

// A push-button pressed and let go with the pointer looks as a fresh drawing of its mimic
// does: a text without a background, a filled one and a rectangle; the pressed look (a
// text's dark ground, a bevel) is cleared, not drawn over.
TEST_F(PanelViewOperate, APushButtonLetGoLooksAsAFreshDrawing) {
  const struct {
    const char* mimic;
    bool text;
    int32_t fill;
  } kCases[] = {{"BareText", true, -1}, {"FilledText", true, 0xFFFF00}, {"Box", false, 0xC0C0C0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mimic);
    {
      Mimic m(300, 200, 0xFFFFFF);
      Gob* push = c.text ? m.Text("Pump 1 start", 40, 40, 0, 0x000000, c.fill, "helv14")
                         : m.Rect(40, 40, 120, 70, c.fill, 0x000000, 2);
      m.Attach(push, m.Link("PUMPS", 2, "PUMP1", DYN_OPERATOR_CONTROL | DYN_CARRIES_VALUE));
      m.Save(c.mimic);
    }
    ASSERT_EQ(Start({"-f", c.mimic, "-S", "1"}), -1000);
    const PhRect_t e = FindGobId(1, &GstPV.drawing)->extent;
    const int x = (e.ul.x + e.lr.x) / 2, y = (e.ul.y + e.lr.y) / 2;
    gStarted.clear();
    PtTestClickAt(GstPV.window, x, y, Ph_BUTTON_SELECT, 1);
    ASSERT_EQ(gStarted.size(), 2u);  // "1" pressed, "0" let go
    const pvtest::Shown clicked(tree_.path() + "/clicked.png");
    Reset();
    ASSERT_EQ(Start({"-f", c.mimic, "-S", "1"}), -1000);
    const pvtest::Shown fresh(tree_.path() + "/fresh.png");
    EXPECT_EQ(clicked.Differing(fresh), 0);
    Reset();
  }
}

TEST_F(PanelViewOperate, ControlPushButtonsCtrlOnlyAndHotKeys) {
  Mimic m(400, 300, 0xFFFFFF);
  Gob* push = m.Rect(10, 10, 50, 50, 0xC0C0C0);
  m.Attach(push, m.Link("PUMPS", 2, "PUMP1", DYN_OPERATOR_CONTROL | DYN_CARRIES_VALUE));
  Gob* ctrl = m.Rect(70, 10, 110, 50, 0xC0C0C0);
  m.Attach(ctrl, m.Link("PUMPS", 2, "PUMP2",
                        static_cast<int32_t>(DYN_OPERATOR_CONTROL) | DYN_CTRL_ONLY));
  Gob* keyed = m.Rect(130, 10, 170, 50, 0xC0C0C0);
  DynRec* hot = m.Link("BOILER", 1, "TEMP_SP", DYN_OPERATOR_CONTROL);
  hot->h.key = 'k';
  m.Attach(keyed, hot);
  m.Save("Push");
  ASSERT_EQ(Start({"-f", "Push", "-S", "1"}), -1000);
  const std::string pump1 = Control() + " -D DEMO -G PUMPS -R PUMP1 -T 2";

  // Pressed: "1", released: "0".
  Gob* button = FindGobId(push->id, &GstPV.drawing);
  Event(Ph_EV_BUT_PRESS, button);
  ASSERT_EQ(gStarted.size(), 1u);
  EXPECT_EQ(gStarted[0], pump1 + " -V 1 -S1");
  // Started with the mimic's window as the owner of its value box and of a refusal it tells
  // before the box; PanelView itself is not.
  EXPECT_EQ(gOwners, std::vector<std::string>{std::to_string(PtWindowNativeId(GstPV.window))});
  EXPECT_EQ(getenv("DOVREL_OWNER_WINDOW"), nullptr);
  EXPECT_NE(button->flags & GOB_SET, 0);
  Event(Ph_EV_BUT_RELEASE, button);
  ASSERT_EQ(gStarted.size(), 2u);
  EXPECT_EQ(gStarted[1], pump1 + " -V 0 -S1");
  EXPECT_EQ(button->flags & GOB_SET, 0);
  // With Shift noted, Control asks for the value.
  Key(Pk_Shift_L, true);
  Event(Ph_EV_BUT_PRESS, button);
  ASSERT_EQ(gStarted.size(), 3u);
  EXPECT_EQ(gStarted[2], pump1 + " -S1");
  Key(Pk_Shift_L, false);
  Event(Ph_EV_BUT_RELEASE, button);
  gStarted.clear();

  // Ctrl only: nothing on a plain click, Control once Ctrl was pressed before the click.
  Click(FindGobId(ctrl->id, &GstPV.drawing));
  EXPECT_TRUE(gStarted.empty());
  Key(Pk_Control_L, true);
  Click(FindGobId(ctrl->id, &GstPV.drawing));
  Key(Pk_Control_L, false);
  ASSERT_EQ(gStarted.size(), 1u);
  EXPECT_EQ(gStarted[0], Control() + " -D DEMO -G PUMPS -R PUMP2 -T 2 -S1");

  // The hot key starts Control for its link.
  Key('k', true);
  Key('k', false);
  ASSERT_EQ(gStarted.size(), 2u);
  EXPECT_EQ(gStarted[1], Control() + " -D DEMO -G BOILER -R TEMP_SP -T 1 -S1");
  Key('q', true);
  Key('q', false);
  EXPECT_EQ(gStarted.size(), 2u);
  EXPECT_EQ(KeyCode, 0);

  // The red finger over the control places.
  TestAndMarkControlPlace(20, 20, 0);
  EXPECT_EQ(PtGetLong(GstPV.window, Pt_ARG_CURSOR_TYPE), Ph_CURSOR_FINGER);
  EXPECT_EQ(PtGetLong(GstPV.window, Pt_ARG_CURSOR_COLOR), 0xFF0000);
  TestAndMarkControlPlace(300, 200, 0);
  EXPECT_EQ(PtGetLong(GstPV.window, Pt_ARG_CURSOR_TYPE), Ph_CURSOR_POINTER);
  EXPECT_EQ(PvControlPlaceCount(), 3);
}

// A Ctrl-only push-button: nothing at all on a plain click; with Ctrl its "1" at the press and
// its "0" at the release, even when Ctrl was let go or the object hidden meanwhile.
TEST_F(PanelViewOperate, CtrlOnlyPushButtonSendsItsZero) {
  Mimic m(400, 300, 0xFFFFFF);
  Gob* push = m.Rect(10, 10, 50, 50, 0xC0C0C0);
  m.Attach(push, m.Link("PUMPS", 2, "PUMP2",
                        static_cast<int32_t>(DYN_OPERATOR_CONTROL) | DYN_CARRIES_VALUE |
                            DYN_CTRL_ONLY));
  m.Save("CtrlPush");
  ASSERT_EQ(Start({"-f", "CtrlPush", "-S", "1"}), -1000);
  const std::string pump2 = Control() + " -D DEMO -G PUMPS -R PUMP2 -T 2";
  Gob* button = FindGobId(push->id, &GstPV.drawing);

  Click(button);
  EXPECT_TRUE(gStarted.empty());

  enum Between { kNothing, kCtrlLetGo, kHidden };
  for (Between between : {kNothing, kCtrlLetGo, kHidden}) {
    SCOPED_TRACE(between);
    gStarted.clear();
    Key(Pk_Control_L, true);
    Event(Ph_EV_BUT_PRESS, button);
    ASSERT_EQ(gStarted.size(), 1u);
    EXPECT_EQ(gStarted[0], pump2 + " -V 1 -S1");
    if (between == kCtrlLetGo) Key(Pk_Control_L, false);
    if (between == kHidden) button->flags |= GOB_HIDDEN;
    Event(Ph_EV_BUT_RELEASE, button);
    ASSERT_EQ(gStarted.size(), 2u);
    EXPECT_EQ(gStarted[1], pump2 + " -V 0 -S1");
    Key(Pk_Control_L, false);
    button->flags &= ~GOB_HIDDEN;
  }
}

// A push-button's "0" is owed to the press that sent "1": it goes out at the release even when
// another user, who may not act, logged in at the node, or Shift was pressed, while the button
// was held.
TEST_F(PanelViewOperate, PushButtonSendsItsZeroAfterTheRightIsLost) {
  Mimic m(400, 300, 0xFFFFFF);
  Gob* push = m.Rect(10, 10, 50, 50, 0xC0C0C0);
  DynRec* pump = m.Link("PUMPS", 2, "PUMP1", DYN_OPERATOR_CONTROL | DYN_CARRIES_VALUE);
  pump->h.key = 'p';
  m.Attach(push, pump);
  m.Save("PushRight");
  ASSERT_TRUE(pvtest::AddUsers({{"op", 100}, {"guest", 8}}));
  ASSERT_EQ(Start({"-f", "PushRight", "-S", "1"}), -1000);
  const std::string pump1 = Control() + " -D DEMO -G PUMPS -R PUMP1 -T 2";
  Gob* button = FindGobId(push->id, &GstPV.drawing);
  for (bool key : {false, true}) {
    SCOPED_TRACE(key ? "hot key" : "click");
    gStarted.clear();
    pvtest::gBoxes.clear();
    ASSERT_EQ(pvtest::LogIn("op"), 100);
    if (key) Key('p', true);
    else Event(Ph_EV_BUT_PRESS, button);
    ASSERT_EQ(gStarted.size(), 1u);
    EXPECT_EQ(gStarted[0], pump1 + " -V 1 -S1");
    ASSERT_EQ(pvtest::LogIn("guest"), 8);
    if (key) Key('p', false);
    else Event(Ph_EV_BUT_RELEASE, button);
    ASSERT_EQ(gStarted.size(), 2u);
    EXPECT_EQ(gStarted[1], pump1 + " -V 0 -S1");
    EXPECT_TRUE(pvtest::gBoxes.empty());
  }
  // The guest's own press sends nothing, and so owes nothing.
  gStarted.clear();
  Event(Ph_EV_BUT_PRESS, button);
  Event(Ph_EV_BUT_RELEASE, button);
  EXPECT_TRUE(gStarted.empty());
  EXPECT_EQ(pvtest::gBoxes.size(), 1u);
  // Shift pressed while the button is held: the "0" goes out all the same (Control would ask).
  ASSERT_EQ(pvtest::LogIn("op"), 100);
  Event(Ph_EV_BUT_PRESS, button);
  Key(Pk_Shift_L, true);
  Event(Ph_EV_BUT_RELEASE, button);
  Key(Pk_Shift_L, false);
  ASSERT_EQ(gStarted.size(), 2u);
  EXPECT_EQ(gStarted[0], pump1 + " -V 1 -S1");
  EXPECT_EQ(gStarted[1], pump1 + " -V 0 -S1");
  int level = 0;
  LogoutAM(&level, 0, nullptr);
}

// A control that does not reach the record (the record locked by another writer, Control not
// started) is told to the operator in a box and in the fault log; nothing is written.
TEST_F(PanelViewOperate, AControlThatFailsIsTold) {
  Mimic m(400, 300, 0xFFFFFF);
  Gob* up = m.Rect(10, 10, 50, 50, 0xC0C0C0);
  IncDecInfo step{0.5, 100, {}};
  DynRec* sp = m.Link("BOILER", 1, "TEMP_SP");
  m.Entry(sp, pvtest::kValue, 83, &step, sizeof step, 1);
  m.Attach(up, sp);
  Gob* ack = m.Rect(70, 10, 110, 50, 0xC0C0C0);
  DynRec* burner = m.Link("BOILER", 2, "BURNER");
  m.Entry(burner, pvtest::kState, 88);
  m.Attach(ack, burner);
  Gob* control = m.Rect(130, 10, 170, 50, 0xC0C0C0);
  m.Attach(control, m.Link("PUMPS", 2, "PUMP2", DYN_OPERATOR_CONTROL));
  m.Save("Failing");
  ASSERT_EQ(Start({"-f", "Failing", "-S", "1"}), -1000);
  auto Lock = [](const char* group, int type, const char* record) {
    uint16_t index = 0;
    uint8_t bytes[8];
    EXPECT_EQ(ZarnQuery(REQ_READ_RECORD_LOCK, DemoServer::kName, group, type, record, &index,
                        nullptr, 1, RecHead::State, bytes), 1);
    return index;
  };
  auto Unlock = [](int type, uint16_t index) {
    EXPECT_EQ(ZarnQuery(REQ_WRITE_RECORD_BY_INDEX, DemoServer::kName, nullptr, type, nullptr,
                        &index, nullptr, 0, 0, nullptr), 1);
  };
  auto Logged = [](const std::string& utf8) {
    const std::string log = ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat");
    return log.find(Utf8ToCp866(utf8.c_str())) != std::string::npos;
  };

  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, Index("BOILER", 1, "TEMP_SP"), 20));
  uint16_t locked = Lock("BOILER", 1, "TEMP_SP");
  pvtest::gBoxes.clear();
  Click(FindGobId(up->id, &GstPV.drawing));
  EXPECT_DOUBLE_EQ(Numeric("TEMP_SP"), 20);
  const std::string not_written = "Значение в BOILER TEMP_SP не записано: управление не выполнено";
  ASSERT_EQ(pvtest::gBoxes.size(), 1u);
  EXPECT_EQ(pvtest::gBoxes[0], "PanelView|" + not_written);
  EXPECT_TRUE(Logged(not_written));
  // The lock gone, the same click writes and says nothing.
  Unlock(1, locked);
  Click(FindGobId(up->id, &GstPV.drawing));
  EXPECT_DOUBLE_EQ(Numeric("TEMP_SP"), 20.5);
  EXPECT_EQ(pvtest::gBoxes.size(), 1u);

  locked = Lock("BOILER", 2, "BURNER");
  Click(FindGobId(ack->id, &GstPV.drawing));
  ASSERT_EQ(pvtest::gBoxes.size(), 2u);
  EXPECT_EQ(pvtest::gBoxes[1], "PanelView|Тревога BOILER BURNER не квитирована");
  Unlock(2, locked);

  PvSpawnProc = [](int, const char*, char* const[]) { return -1; };
  Click(FindGobId(control->id, &GstPV.drawing));
  ASSERT_EQ(pvtest::gBoxes.size(), 3u);
  EXPECT_EQ(pvtest::gBoxes[2],
            "PanelView|Программа Control не запущена для PUMPS PUMP2: управление не выполнено");
}

// The user is asked of the server at the moment of the control: a server that does not answer
// knows nobody, and the level an earlier answer gave lets nothing through.
TEST_F(PanelViewOperate, NothingGoesOutWhenTheUserCannotBeAsked) {
  Mimic m(400, 300, 0xFFFFFF);
  Gob* control = m.Rect(10, 10, 50, 50, 0xC0C0C0);
  m.Attach(control, m.Link("PUMPS", 2, "PUMP2", DYN_OPERATOR_CONTROL));
  m.Save("Unasked");
  ASSERT_EQ(Start({"-f", "Unasked", "-S", "1"}), -1000);
  Gob* button = FindGobId(control->id, &GstPV.drawing);
  Click(button);
  ASSERT_EQ(gStarted.size(), 1u);
  ASSERT_EQ(server_.Halt(), 0);
  gStarted.clear();
  pvtest::gBoxes.clear();
  Click(button);
  EXPECT_TRUE(gStarted.empty());
  ASSERT_EQ(pvtest::gBoxes.size(), 1u);
  EXPECT_EQ(pvtest::gBoxes[0], "PanelView|User access not valid");
}

// A canned value handed to Control is the value whole, as Control reads it: a state as "1"
// (Control takes no "1.000000" for a logical point) and a small number with its digits
// ("%f" would give "0.000000").
TEST_F(PanelViewOperate, ACannedValueReachesControlWhole) {
  struct Case {
    const char* group;
    int type;
    const char* record;
    double value;
    const char* sent;
  } cases[] = {{"PUMPS", 2, "PUMP1", 1, "1"}, {"BOILER", 1, "TEMP_SP", 4e-7, "4e-07"},
               {"BOILER", 1, "TEMP_SP", 12.5, "12.5"}};
  Mimic m(400, 300, 0xFFFFFF);
  std::vector<Gob*> boxes;
  for (const Case& c : cases) {
    Gob* box = m.Rect(10 + 60 * static_cast<int>(boxes.size()), 10,
                      50 + 60 * static_cast<int>(boxes.size()), 50, 0xC0C0C0);
    CannedValueInfo canned{};
    canned.value = c.value;
    DynRec* link = m.Link(c.group, c.type, c.record, DYN_OPERATOR_CONTROL);
    m.Entry(link, c.type == 2 ? pvtest::kState : pvtest::kValue, 87, &canned, sizeof canned, 1);
    m.Attach(box, link);
    boxes.push_back(box);
  }
  m.Save("CannedControl");
  ASSERT_EQ(Start({"-f", "CannedControl", "-S", "1"}), -1000);
  for (size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE(cases[i].sent);
    gStarted.clear();
    Click(FindGobId(boxes[i]->id, &GstPV.drawing));
    ASSERT_GE(gStarted.size(), 1u);  // the value's Control first
    EXPECT_EQ(gStarted[0], Control() + " -D DEMO -G " + cases[i].group + " -R " +
                               cases[i].record + " -T " + std::to_string(cases[i].type) +
                               " -V " + cases[i].sent + " -S1");
  }
}

// A scaled canned value kept within limits: a current value that is no number gives none, which
// is refused, and does not become the upper limit; a toggle takes no state from it either.
TEST_F(PanelViewOperate, ACurrentValueThatIsNoNumberIsNotScaledOrToggled) {
  Mimic m(400, 300, 0xFFFFFF);
  Gob* doubled = m.Rect(10, 10, 50, 50, 0xC0C0C0);
  CannedValueInfo canned{};
  canned.flags = CANNED_FACTOR;
  canned.factor = 2;
  canned.minimum = 0;
  canned.maximum = 50;
  DynRec* sp = m.Link("BOILER", 1, "TEMP_SP");
  m.Entry(sp, pvtest::kValue, 87, &canned, sizeof canned, 1);
  m.Attach(doubled, sp);
  Gob* toggle = m.Rect(70, 10, 110, 50, 0xC0C0C0);
  DynRec* on_off = m.Link("BOILER", 1, "TEMP_SP");
  m.Entry(on_off, pvtest::kValue, 82);
  m.Attach(toggle, on_off);
  m.Save("Canned");
  ASSERT_EQ(Start({"-f", "Canned"}), -1000);
  const uint16_t index = Index("BOILER", 1, "TEMP_SP");
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, index, 10));
  Click(FindGobId(doubled->id, &GstPV.drawing));
  EXPECT_DOUBLE_EQ(Numeric("TEMP_SP"), 20);
  Click(FindGobId(doubled->id, &GstPV.drawing));
  EXPECT_DOUBLE_EQ(Numeric("TEMP_SP"), 40);
  Click(FindGobId(doubled->id, &GstPV.drawing));
  EXPECT_DOUBLE_EQ(Numeric("TEMP_SP"), 50);
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, index, std::nan("")));
  ASSERT_TRUE(std::isnan(Numeric("TEMP_SP")));
  pvtest::gBoxes.clear();
  Click(FindGobId(doubled->id, &GstPV.drawing));
  EXPECT_TRUE(std::isnan(Numeric("TEMP_SP")));
  EXPECT_EQ(pvtest::gBoxes.size(), 1u);
  // Nor does a toggle take a state from it.
  Click(FindGobId(toggle->id, &GstPV.drawing));
  EXPECT_TRUE(std::isnan(Numeric("TEMP_SP")));
  EXPECT_EQ(pvtest::gBoxes.size(), 2u);
}

// A control place whose object is missing is named in the fault log by the text of its link's
// kind.
TEST_F(PanelViewOperate, MissingControlObjectsAreNamed) {
  Mimic m(400, 300, 0xFFFFFF);
  m.Rect(10, 10, 50, 50, 0xC0C0C0);
  Gob* ghost = AllocGob(GT_Rect);
  ghost->id = 4000;
  m.Attach(ghost, m.Link("PUMPS", 2, "PUMP2", DYN_OPERATOR_CONTROL));
  Gob* other = AllocGob(GT_Rect);
  other->id = 4001;
  DynRec* back = AllocDynRec();
  back->h.type = 206;
  back->h.length = kDynRecMaxData;
  m.Attach(other, back);
  m.Save("Ghosts");
  FreeGob(ghost);
  FreeGob(other);
  ASSERT_EQ(Start({"-f", "Ghosts"}), -1000);
  const std::string log = ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat");
  EXPECT_NE(log.find(Utf8ToCp866(" Не найден объект связи управления  uGobId = 4000")),
            std::string::npos);
  EXPECT_NE(log.find(Utf8ToCp866(" Не найден объект связи перевода окна назад  uGobId = 4001")),
            std::string::npos);
}

// A box whose click offers the list Precision.dial for the precision of TEMP_SP.
Gob* PrecisionChoice(Mimic& m) {
  Gob* choose = m.Rect(10, 10, 50, 50, 0xC0C0C0);
  DialogListInfo list{};
  std::snprintf(list.file, sizeof list.file, "Precision.dial");
  DynRec* prec = m.Link("BOILER", 1, "TEMP_SP");
  m.Entry(prec, {'u', NumericRec::Precision, 2}, 80, &list, sizeof list, 1);
  m.Attach(choose, prec);
  return choose;
}

TEST_F(PanelViewOperate, DialogChoiceIntoAU16FieldAndTheLevel) {
  ASSERT_TRUE(ts::WriteFile(std::string(DovrelDialPath()) + "/Precision.dial", "Two|2;Three|3"));
  Mimic m(400, 300, 0xFFFFFF);
  Gob* choose = PrecisionChoice(m);
  Gob* toggle = m.Rect(70, 10, 110, 50, 0xC0C0C0);
  DynRec* burner = m.Link("BOILER", 2, "BURNER");
  m.Entry(burner, pvtest::kState, 82);
  m.Attach(toggle, burner);
  m.Save("Dialog");
  ASSERT_EQ(Start({"-f", "Dialog"}), -1000);
  Choose(choose, "Three");
  const std::array<uint8_t, 4> bytes = FieldOf(choose);
  EXPECT_EQ(bytes[0] | (bytes[1] << 8), 3);
  EXPECT_EQ(bytes[2], 0);  // the field's two bytes only

  // A user below level 16 is refused: message 28030, nothing written.
  ASSERT_EQ(pvtest::LogInAs("guest", 8), 8);
  const uint16_t b = Index("BOILER", 2, "BURNER");
  const int before = ReadLogical(DemoServer::kName, b);
  pvtest::gBoxes.clear();
  Click(FindGobId(toggle->id, &GstPV.drawing));
  EXPECT_EQ(ReadLogical(DemoServer::kName, b), before);
  ASSERT_EQ(pvtest::gBoxes.size(), 1u);
  EXPECT_EQ(pvtest::gBoxes[0].rfind("PanelView|", 0), 0u);
  int level = 0;
  LogoutAM(&level, 0, nullptr);
}

// A dialog choice is written as the number its tag is: a decimal comma is the point meant; a
// tag that is no integer for an integer field, or no number at all, writes nothing and is told
// (cut or taken as 0, "12.5" would reach the plant as 12 and "abc" as 0).
TEST_F(PanelViewOperate, DialogChoiceThatIsNoNumberWritesNothing) {
  ASSERT_TRUE(ts::WriteFile(std::string(DovrelDialPath()) + "/Tags.dial",
                            "Half|12.5;Word|abc;Comma|3,5;Two|2"));
  Mimic m(400, 300, 0xFFFFFF);
  DialogListInfo list{};
  std::snprintf(list.file, sizeof list.file, "Tags.dial");
  Gob* prec_box = m.Rect(10, 10, 50, 50, 0xC0C0C0);
  DynRec* prec = m.Link("BOILER", 1, "TEMP_SP");
  m.Entry(prec, {'u', NumericRec::Precision, 2}, 80, &list, sizeof list, 1);
  m.Attach(prec_box, prec);
  Gob* sp_box = m.Rect(70, 10, 110, 50, 0xC0C0C0);
  DynRec* sp = m.Link("BOILER", 1, "TEMP_SP");
  m.Entry(sp, pvtest::kValue, 80, &list, sizeof list, 1);
  m.Attach(sp_box, sp);
  m.Save("Tags");
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, Index("BOILER", 1, "TEMP_SP"), 5));
  ASSERT_EQ(Start({"-f", "Tags"}), -1000);
  auto Precision = [&] {
    const std::array<uint8_t, 4> bytes = FieldOf(prec_box);
    return bytes[0] | (bytes[1] << 8);
  };

  struct Case {
    Gob* box;
    const char* choice;
    bool written;
  } cases[] = {{prec_box, "Two", true},   {prec_box, "Half", false}, {prec_box, "Word", false},
               {sp_box, "Word", false},   {sp_box, "Comma", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    const int precision = Precision();
    const double value = Numeric("TEMP_SP");
    pvtest::gBoxes.clear();
    Choose(c.box, c.choice);
    EXPECT_EQ(pvtest::gBoxes.size(), c.written ? 0u : 1u);
    if (c.box == prec_box) {
      EXPECT_EQ(Precision(), c.written ? 2 : precision);
      EXPECT_DOUBLE_EQ(Numeric("TEMP_SP"), value);
    } else {
      EXPECT_DOUBLE_EQ(Numeric("TEMP_SP"), c.written ? 3.5 : value);
    }
  }
  const std::string log = ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat");
  EXPECT_NE(log.find("The choice \"12.5\" is no number"), std::string::npos);
}

// A value the operator chooses from a dialog list is a value written: the record bears the
// time of the write (it kept the time stamp of the value before), and a historised point's
// history keeps the value. The duty pump's status record and the set point's value.
TEST_F(PanelViewOperate, ADialogChoiceIsStampedAtTheWriteAndKeptInHistory) {
  ASSERT_TRUE(ts::WriteFile(std::string(DovrelDialPath()) + "/Choice.dial", "One|1;Two|2;Sp|71,5"));
  Mimic m(400, 300, 0xFFFFFF);
  DialogListInfo list{};
  std::snprintf(list.file, sizeof list.file, "Choice.dial");
  struct Case {
    const char* group;
    int type;
    const char* record;
    const char* choice;
    double value;
    bool historised;
    Gob* box = nullptr;
  } cases[] = {{"PUMPS", 5, "PUMP_SEL", "Two", 2, false}, {"BOILER", 1, "TEMP_SP", "Sp", 71.5, true}};
  short x = 10;
  for (Case& c : cases) {
    c.box = m.Rect(x, 10, short(x + 40), 50, 0xC0C0C0);
    DynRec* link = m.Link(c.group, c.type, c.record);
    m.Entry(link, pvtest::kValue, 80, &list, sizeof list, 1);
    m.Attach(c.box, link);
    x = short(x + 60);
  }
  m.Save("Stamped");
  ASSERT_EQ(Start({"-f", "Stamped"}), -1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    const uint16_t index = Index(c.group, c.type, c.record);
    uint8_t head[68] = {};
    uint16_t at = index;
    ASSERT_EQ(CSQuery(REQ_READ_RECORD_BY_INDEX, DemoServer::kName, nullptr, c.type, nullptr, &at,
                      nullptr, 68, head), 1);
    const double before = LeGetF64(head, RecHead::TimeStamp);
    const double start = std::floor(TimeStamp(0, 0));
    pvtest::gBoxes.clear();
    Choose(c.box, c.choice);
    EXPECT_TRUE(pvtest::gBoxes.empty());
    at = index;
    ASSERT_EQ(CSQuery(REQ_READ_RECORD_BY_INDEX, DemoServer::kName, nullptr, c.type, nullptr, &at,
                      nullptr, 68, head), 1);
    EXPECT_DOUBLE_EQ(LeGetF64(head, RecHead::Value), c.value);
    const double stamp = LeGetF64(head, RecHead::TimeStamp);
    EXPECT_GE(stamp, start) << "before " << before;
    EXPECT_GT(stamp, before);
    if (!c.historised) continue;
    const bool kept = ts::WaitUntil([&] {
      HistExportBuffer* h = HistExportByIndex(DemoServer::kName, index, c.type, time_t(start), 0, 0, 0);
      bool found = false;
      for (int i = 0; h && i < h->returned; ++i)
        found = found || (HistExpSample(h, i)->value == c.value && HistExpSample(h, i)->time == stamp);
      std::free(h);
      return found;
    }, 20000);
    EXPECT_TRUE(kept) << "the history has no " << c.value << " of " << c.record;
  }
}

// A dialog list whose file name is Cyrillic is kept by the link in CP866, as names are on disk
// (PanelSmith's selector and its typed name keep it so): the list offered is that file's.
TEST_F(PanelViewOperate, DialogListOfAFileNamedInCp866) {
  const std::string boilers = Utf8ToCp866("Котлы"), file = Utf8ToCp866("Котлы/Точность.dial");
  ASSERT_EQ(mkdir((std::string(DovrelDialPath()) + "/" + boilers).c_str(), 0777), 0);
  ASSERT_TRUE(ts::WriteFile(std::string(DovrelDialPath()) + "/" + file, Utf8ToCp866("Три|3")));
  Mimic m(400, 300, 0xFFFFFF);
  Gob* choose = m.Rect(10, 10, 50, 50, 0xC0C0C0);
  DialogListInfo list{};
  std::snprintf(list.file, sizeof list.file, "%s", file.c_str());
  DynRec* prec = m.Link("BOILER", 1, "TEMP_SP");
  m.Entry(prec, {'u', NumericRec::Precision, 2}, 80, &list, sizeof list, 1);
  m.Attach(choose, prec);
  m.Save("CyrillicDial");
  ASSERT_EQ(Start({"-f", "CyrillicDial"}), -1000);
  Choose(choose, "Три");
  const std::array<uint8_t, 4> bytes = FieldOf(choose);
  EXPECT_EQ(bytes[0] | (bytes[1] << 8), 3);
}

// The dialog list is read from the dialog directory however long its path is: cut to the 255
// characters it once had, "<dir>/Precision.dial" named the list "<dir>/Precisi", and that
// list's tag reached the plant.
TEST_F(PanelViewOperate, DialogListOfALongDialogDirectory) {
  std::string dir = tree_.path() + "/";
  dir += std::string(246 - dir.size(), 'd');  // "@<dir>/Precisi" is 255 characters
  ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
  ASSERT_TRUE(ts::WriteFile(dir + "/Precision.dial", "Three|3"));
  ASSERT_TRUE(ts::WriteFile(dir + "/Precisi.dial", "Three|4"));
  setenv("DIALOGS", dir.c_str(), 1);
  DovrelPathsReset();
  struct Restore {
    ~Restore() {
      unsetenv("DIALOGS");
      DovrelPathsReset();
    }
  } restore;
  Mimic m(400, 300, 0xFFFFFF);
  Gob* choose = PrecisionChoice(m);
  m.Save("LongDial");
  ASSERT_EQ(Start({"-f", "LongDial"}), -1000);
  Choose(choose, "Three");
  const std::array<uint8_t, 4> bytes = FieldOf(choose);
  EXPECT_EQ(bytes[0] | (bytes[1] << 8), 3);
}

TEST_F(PanelViewOperate, DamagedFieldLengthsReadAndWriteNothing) {
  Mimic m(400, 300, 0xFFFFFF);
  // A toggle whose field claims 588 bytes of a text record (more than a control reads).
  Gob* toggle = m.Rect(10, 10, 50, 50, 0xC0C0C0);
  DynRec* mode = m.Link("BOILER", 3, "MODE_TEXT");
  m.Entry(mode, {'B', RecHead::Value, 600 - RecHead::Value}, 82);
  m.Attach(toggle, mode);
  // An increment of a floating-point field claiming 16 bytes (a number has 8).
  Gob* up = m.Rect(70, 10, 110, 50, 0xC0C0C0);
  IncDecInfo step{0.5, 100, {}};
  DynRec* sp = m.Link("BOILER", 1, "TEMP_SP");
  m.Entry(sp, {'D', RecHead::Value, 16}, 83, &step, sizeof step, 1);
  m.Attach(up, sp);
  m.Save("Damaged");
  ASSERT_EQ(Start({"-f", "Damaged"}), -1000);
  auto Record = [](int type, uint16_t index) {
    std::string bytes(600, '\0');
    EXPECT_EQ(CSQuery(REQ_READ_RECORD_BY_INDEX, DemoServer::kName, nullptr, type, nullptr, &index,
                      nullptr, ZarnSizeof(type), bytes.data()),
              1);
    bytes.resize(static_cast<size_t>(ZarnSizeof(type)));
    return bytes;
  };
  auto Refusals = [] {
    const std::string log = ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat");
    size_t n = 0;
    for (size_t at = log.find("nothing read or written"); at != std::string::npos;
         at = log.find("nothing read or written", at + 1))
      ++n;
    return n;
  };
  const uint16_t text = Index("BOILER", 3, "MODE_TEXT"), set_point = Index("BOILER", 1, "TEMP_SP");
  const std::string text_before = Record(3, text), set_point_before = Record(1, set_point);
  const size_t refusals = Refusals();
  Click(FindGobId(toggle->id, &GstPV.drawing));
  EXPECT_EQ(Record(3, text), text_before);
  EXPECT_EQ(Refusals(), refusals + 1);
  Click(FindGobId(up->id, &GstPV.drawing));
  EXPECT_EQ(Record(1, set_point).substr(RecHead::Value, 16),
            set_point_before.substr(RecHead::Value, 16));
  EXPECT_DOUBLE_EQ(Numeric("TEMP_SP"), 82);
  EXPECT_EQ(Refusals(), refusals + 2);
}

// A record that cannot be read leaves a dial without its needle and a bar empty; its value,
// back, is shown again even when it is the value shown before.
TEST_F(PanelViewOperate, AnUnreadableValueShowsDialsAndBarsAsMissing) {
  Mimic m(400, 300, 0xFFFFFF);
  Gob* bar = AllocGob(GT_Bar);
  GobBarData* b = GobBar(bar);
  b->box.x1 = 20, b->box.y1 = 20, b->box.x2 = 60, b->box.y2 = 220;
  b->minimum = 0, b->maximum = 150, b->major = 5, b->minor = 2, b->label_width = 4;
  b->flags = BAR_NEW_VALUE | BAR_NEW_BANDS | BAR_NEW_TICKS;
  b->bar_colour = 0x2060D0, b->direction = 1, b->line_width = 1, b->tick_length = 6;
  std::strcpy(b->font, "helv10");
  m.Add(bar);
  Gob* dial = AllocGob(GT_Dial);
  m.Add(dial);
  for (Gob* gob : {bar, dial}) {
    DynRec* link = m.Link("BOILER", 1, "TEMP_OUT");
    m.Entry(link, pvtest::kValue, 50);
    m.Attach(gob, link);
  }
  m.Save("Gauges");
  ASSERT_EQ(Start({"-f", "Gauges"}), -1000);
  for (Gob* made : {bar, dial}) {
    Gob* shown = FindGobId(made->id, &GstPV.drawing);
    SCOPED_TRACE(shown->type);
    ASSERT_NE(shown->scale, nullptr);
    DynRec* l = FindGobInDynRecList(GstPV.links, made->id)->first;
    uint8_t bytes[68] = {};
    auto Apply = [&](bool unavailable, double v) {
      if (unavailable)
        l->h.flags |= DYN_UNAVAILABLE;
      else
        l->h.flags &= ~DYN_UNAVAILABLE;
      std::memcpy(bytes + 12, &v, 8);
      FreeAreaList();
      bool own = false;
      PvApplyField(l, l->fields, shown, PvData{bytes, 68}, &own);
    };
    Apply(false, 120);
    Apply(true, 120);
    EXPECT_NE(pstAreaList, nullptr);
    EXPECT_NE(shown->scale->state & SCALE_VALUE_HIDDEN, 0);
    if (GobDial(shown) != nullptr) {
      DvlChangeDialValue(shown);  // as the dial's redraw does
      EXPECT_EQ(shown->scale->state & SCALE_NEEDLE_DRAWN, 0);
    }
    Apply(false, 120);  // back, with the value shown before the record was lost
    EXPECT_NE(pstAreaList, nullptr);
    EXPECT_EQ(shown->scale->state & SCALE_VALUE_HIDDEN, 0);
    if (GobDial(shown) != nullptr) {
      DvlChangeDialValue(shown);
      EXPECT_NE(shown->scale->state & SCALE_NEEDLE_DRAWN, 0);
    }
    FreeAreaList();
  }
}

TEST_F(PanelViewOperate, DialsAndBarsQueueOnlyTheirOwnAreas) {
  Mimic m(400, 300, 0xFFFFFF);
  Gob* bar = AllocGob(GT_Bar);
  GobBarData* b = GobBar(bar);
  b->box.x1 = 20, b->box.y1 = 20, b->box.x2 = 60, b->box.y2 = 220;
  b->minimum = 0, b->maximum = 150, b->major = 5, b->minor = 2, b->label_width = 4;
  b->flags = BAR_NEW_VALUE | BAR_NEW_BANDS | BAR_NEW_TICKS;
  b->bar_colour = 0x2060D0, b->direction = 1, b->line_width = 1, b->tick_length = 6;
  std::strcpy(b->font, "helv10");
  m.Add(bar);
  DynRec* link = m.Link("BOILER", 1, "TEMP_OUT");
  m.Entry(link, pvtest::kValue, 50);
  m.Attach(bar, link);
  m.Save("Bars");
  ASSERT_EQ(Start({"-f", "Bars"}), -1000);
  Gob* shown = FindGobId(bar->id, &GstPV.drawing);
  ASSERT_NE(shown->flags & GOB_DRAWN, 0);
  DynRec* l = FindGobInDynRecList(GstPV.links, bar->id)->first;
  uint8_t bytes[68] = {};
  // Own areas only when some were queued.
  auto Apply = [&](uint16_t type, double v, bool queued = true) {
    l->fields->e.dyn_type = type;
    std::memcpy(bytes + 12, &v, 8);
    FreeAreaList();
    bool own = false;
    PvApplyField(l, l->fields, shown, PvData{bytes, 68}, &own);
    EXPECT_EQ(own, queued) << type << " " << v;
  };
  Apply(50, 120);
  ASSERT_NE(pstAreaList, nullptr);
  const PhRect_t& area = pstAreaList->damaged;
  EXPECT_GE(area.ul.y, shown->extent.ul.y);
  EXPECT_LT(area.lr.x - area.ul.x, shown->extent.lr.x - shown->extent.ul.x);
  Apply(50, 120, false);  // the same value: nothing
  EXPECT_EQ(pstAreaList, nullptr);
  Apply(57, 100);  // a limit: the whole bar
  ASSERT_NE(pstAreaList, nullptr);
  EXPECT_EQ(pstAreaList->damaged.ul.x, shown->extent.ul.x);
  EXPECT_EQ(+GobBar(shown)->limits[LIMIT_H], 100);
  EXPECT_NE(shown->flags & GOB_MOVE_BUDDIES, 0);
  FreeAreaList();
}

TEST_F(PanelViewOperate, KeypadInAlternativeUnits) {
  // The keypad's picture in the installation, the units server and Imperial units.
  const std::string mvr = tree_.path() + "/mvr", conf = tree_.path() + "/conf";
  mkdir((mvr + "/Pict").c_str(), 0777);
  ASSERT_TRUE(ts::WriteFile(mvr + "/Pict/Qvnum_keyp_window.wgtd",
                            ts::ReadFile(DOVREL_SOURCE_DIR "/toolkit/pict/Qvnum_keyp_window.wgtd")));
  ASSERT_TRUE(ts::WriteFile(conf + "/Database/DEMO.altu",
                            ts::ReadFile(DOVREL_SOURCE_DIR "/demo/config/Database/DEMO.altu")));
  ts::Child units(ts::BinPath("QvUcServer"), {DOVREL_SOURCE_DIR "/demo/config/System/QvUnits.cfg"});
  ASSERT_TRUE(ts::WaitForName("QV_UC_SERVER", 20000));
  ASSERT_EQ(WriteRawLogical(DemoServer::kName, Index("GLOBALS", 2, "UNITS_SYSTEM"), 1), 1);
  Mimic m(400, 300, 0xFFFFFF);
  Gob* pad = m.Rect(10, 10, 50, 50, 0xC0C0C0);
  DynRec* sp = m.Link("BOILER", 1, "TEMP_SP");
  m.Entry(sp, pvtest::kValue, 81)->e.flag_mask = kDynFieldAltUnits;
  m.Attach(pad, sp);
  m.Save("Keypad");
  ASSERT_EQ(Start({"-f", "Keypad"}), -1000);

  static std::string shown, unit;
  shown.clear();
  unsigned typist = PtAppAddTimer(30, 30, [](void*, unsigned) -> int {
    PtWidget_t* w = ApGetWidgetPtr(nullptr, "Qvnum_keyp_window");
    if (w == nullptr || !PtTestIsVisible(w) || !shown.empty()) return Pt_CONTINUE;
    shown = PtTestText(PtTestFind(w, "kp_val"));
    unit = PtTestText(PtTestFind(w, "kp_unit"));
    for (const char* key : {"kp_2", "kp_1", "kp_2", "kp_apply"}) PtTestClick(PtTestFind(w, key));
    return Pt_CONTINUE;
  }, nullptr);
  Click(FindGobId(pad->id, &GstPV.drawing));
  PtAppRemoveTimer(typist);
  // Shown in degF (82 degC), written back in degC.
  EXPECT_EQ(shown, "179.6");
  EXPECT_EQ(unit, "degF");
  EXPECT_NEAR(Numeric("TEMP_SP"), 100, 1e-6);
  WriteRawLogical(DemoServer::kName, Index("GLOBALS", 2, "UNITS_SYSTEM"), 0);
}

// An increment shown in degF steps a degC record by the step's scale only (1 degF is 5/9 degC,
// not 1 degF taken as a temperature); its limit is the record's, in degC, whatever is shown.
TEST_F(PanelViewOperate, IncrementInAlternativeUnits) {
  const std::string conf = tree_.path() + "/conf";
  ASSERT_TRUE(ts::WriteFile(conf + "/Database/DEMO.altu",
                            ts::ReadFile(DOVREL_SOURCE_DIR "/demo/config/Database/DEMO.altu")));
  ts::Child units(ts::BinPath("QvUcServer"), {DOVREL_SOURCE_DIR "/demo/config/System/QvUnits.cfg"});
  ASSERT_TRUE(ts::WaitForName("QV_UC_SERVER", 20000));
  ASSERT_EQ(WriteRawLogical(DemoServer::kName, Index("GLOBALS", 2, "UNITS_SYSTEM"), 1), 1);
  Mimic m(400, 300, 0xFFFFFF);
  IncDecInfo wide{1, 100, {}}, tight{1, 82.3, {}};  // degC, the record's unit
  Gob* up = m.Rect(10, 10, 50, 50, 0xC0C0C0);
  DynRec* a = m.Link("BOILER", 1, "TEMP_SP");
  m.Entry(a, pvtest::kValue, 83, &wide, sizeof wide, 1)->e.flag_mask = kDynFieldAltUnits;
  m.Attach(up, a);
  Gob* capped = m.Rect(70, 10, 110, 50, 0xC0C0C0);
  DynRec* b = m.Link("BOILER", 1, "TEMP_SP");
  m.Entry(b, pvtest::kValue, 83, &tight, sizeof tight, 1)->e.flag_mask = kDynFieldAltUnits;
  m.Attach(capped, b);
  m.Save("Step");
  ASSERT_EQ(Start({"-f", "Step"}), -1000);

  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, Index("BOILER", 1, "TEMP_SP"), 82));
  Click(FindGobId(up->id, &GstPV.drawing));
  EXPECT_NEAR(Numeric("TEMP_SP"), 82 + 5.0 / 9, 1e-6);
  Click(FindGobId(capped->id, &GstPV.drawing));  // past its limit already: left where it is
  EXPECT_NEAR(Numeric("TEMP_SP"), 82 + 5.0 / 9, 1e-6);
  ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, Index("BOILER", 1, "TEMP_SP"), 82));
  Click(FindGobId(capped->id, &GstPV.drawing));  // 82.56 held at the limit
  EXPECT_NEAR(Numeric("TEMP_SP"), 82.3, 1e-6);
  WriteRawLogical(DemoServer::kName, Index("GLOBALS", 2, "UNITS_SYSTEM"), 0);
}

// What the operator types into the keypad's box, then Enter; when the keypad stays open the
// text is left there and the keypad cancelled.
struct Typist {
  static inline const char* text = nullptr;
  static inline bool stayed = false, done = false;
  static int Type(void*, unsigned) {
    PtWidget_t* w = ApGetWidgetPtr(nullptr, "Qvnum_keyp_window");
    if (w == nullptr || !PtTestIsVisible(w) || done) return Pt_CONTINUE;
    done = true;
    PtWidget_t* box = PtTestFind(w, "kp_val");
    PtSetResource(box, Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(box, (std::string(text) + "\n").c_str());
    stayed = PtTestIsVisible(w);
    if (stayed) PtTestClick(PtTestFind(w, "kp_cancel"));
    return Pt_CONTINUE;
  }
};

// Neither the keypad nor any other control writes a value that is not a finite number, or
// one beyond an integer field's range: the field keeps its value and the fault log says why.
TEST_F(PanelViewOperate, NoValueThatIsNoNumberOrOutOfRangeIsWritten) {
  const std::string mvr = tree_.path() + "/mvr";
  mkdir((mvr + "/Pict").c_str(), 0777);
  ASSERT_TRUE(ts::WriteFile(mvr + "/Pict/Qvnum_keyp_window.wgtd",
                            ts::ReadFile(DOVREL_SOURCE_DIR "/toolkit/pict/Qvnum_keyp_window.wgtd")));
  Mimic m(400, 300, 0xFFFFFF);
  Gob* pad = m.Rect(10, 10, 50, 50, 0xC0C0C0);
  DynRec* sp = m.Link("BOILER", 1, "TEMP_SP");
  m.Entry(sp, pvtest::kValue, 81);
  m.Attach(pad, sp);
  // A keypad without limits over a 32-bit integer.
  KeypadInfo unlimited{};
  unlimited.increment = 1;
  Gob* seconds = m.Rect(70, 10, 110, 50, 0xC0C0C0);
  DynRec* alarm = m.Link("BOILER", 2, "BURNER");
  m.Entry(alarm, {'I', LogicalRec::AlarmSeconds, 4}, 81, &unlimited, sizeof unlimited, 1);
  m.Attach(seconds, alarm);
  m.Save("Refused");
  ASSERT_EQ(Start({"-f", "Refused"}), -1000);
  const uint16_t burner = Index("BOILER", 2, "BURNER");
  auto AlarmSeconds = [burner] {
    uint16_t index = burner;
    std::string bytes(static_cast<size_t>(ZarnSizeof(2)), '\0');
    EXPECT_EQ(CSQuery(REQ_READ_RECORD_BY_INDEX, DemoServer::kName, nullptr, 2, nullptr, &index,
                      nullptr, ZarnSizeof(2), bytes.data()), 1);
    int32_t v;
    std::memcpy(&v, bytes.data() + LogicalRec::AlarmSeconds, 4);
    return v;
  };
  auto Refusals = [] {
    const std::string log = ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat");
    size_t n = 0;
    for (size_t at = log.find("nothing written"); at != std::string::npos;
         at = log.find("nothing written", at + 1))
      ++n;
    return n;
  };
  const int32_t seconds_before = AlarmSeconds();
  unsigned typist = PtAppAddTimer(30, 30, Typist::Type, nullptr);
  // Typed into the keypad: refused by the keypad itself, which stays open.
  for (const char* text : {"nan", "inf", "1e999", "-1234.567890123"}) {
    SCOPED_TRACE(text);
    Typist::text = text, Typist::done = false, Typist::stayed = false;
    Click(FindGobId(pad->id, &GstPV.drawing));
    EXPECT_TRUE(Typist::done);
    EXPECT_TRUE(Typist::stayed);
    EXPECT_DOUBLE_EQ(Numeric("TEMP_SP"), 82);
  }
  // A number beyond the integer field: applied by the keypad, refused by the write.
  size_t refusals = Refusals();
  pvtest::gBoxes.clear();
  Typist::text = "1e12", Typist::done = false, Typist::stayed = false;
  Click(FindGobId(seconds->id, &GstPV.drawing));
  EXPECT_TRUE(Typist::done);
  EXPECT_FALSE(Typist::stayed);
  EXPECT_EQ(AlarmSeconds(), seconds_before);
  EXPECT_EQ(Refusals(), refusals + 1);
  // The operator is told as well.
  ASSERT_EQ(pvtest::gBoxes.size(), 1u);
  EXPECT_EQ(pvtest::gBoxes[0],
            "PanelView|Значение в BOILER BURNER не записано: управление не выполнено");
  PtAppRemoveTimer(typist);
  // Whatever calls the write.
  DynRec* sp_link = FindGobInDynRecList(GstPV.links, pad->id)->first;
  DynRec* alarm_link = FindGobInDynRecList(GstPV.links, seconds->id)->first;
  for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL}) PvWriteNumber(sp_link, sp_link->fields, v, "D");
  EXPECT_DOUBLE_EQ(Numeric("TEMP_SP"), 82);
  for (double v : {2147483648.0, -2147483649.0, std::nan("")})
    PvWriteNumber(alarm_link, alarm_link->fields, v, "I");
  EXPECT_EQ(AlarmSeconds(), seconds_before);
  EXPECT_EQ(Refusals(), refusals + 7);
  // In range: written.
  PvWriteNumber(alarm_link, alarm_link->fields, -2147483648.0, "I");
  EXPECT_EQ(AlarmSeconds(), INT32_MIN);
  PvWriteNumber(alarm_link, alarm_link->fields, seconds_before, "I");
}

// The event of a write into a limit names the field written; that of the value names none.
TEST_F(PanelViewOperate, AFieldsWriteIsAnEventNamingTheField) {
  Mimic m(400, 300, 0xFFFFFF);
  Gob* limit = m.Rect(10, 10, 50, 50, 0xC0C0C0);
  DynRec* high = m.Link("BOILER", 1, "TEMP_SP");
  m.Entry(high, {'D', 360, 8}, 81)->e.field = 39;  // HighLimit
  m.Attach(limit, high);
  Gob* value = m.Rect(70, 10, 110, 50, 0xC0C0C0);
  DynRec* sp = m.Link("BOILER", 1, "TEMP_SP");
  m.Entry(sp, pvtest::kValue, 81)->e.field = 1;
  m.Attach(value, sp);
  m.Save("Fields");
  ASSERT_EQ(Start({"-f", "Fields"}), -1000);
  ASSERT_TRUE(OperatorEventsStart(DemoServer::kName));
  DynRec* high_link = FindGobInDynRecList(GstPV.links, limit->id)->first;
  DynRec* sp_link = FindGobInDynRecList(GstPV.links, value->id)->first;
  PvWriteNumber(high_link, high_link->fields, 97.5, "D");
  PvWriteNumber(sp_link, sp_link->fields, 61, "D");
  std::vector<std::string> events;
  for (const AlarmEventRecord& e : NewAlarmEvents(DemoServer::kName))
    if (e.kind == AlarmKind::OperatorEvent)
      events.push_back(std::string(e.body.op.record) + " " + e.body.op.value + " " +
                       e.body.op.action);
  EXPECT_EQ(events, (std::vector<std::string>{"TEMP_SP 97.5 HighLimit: PanelView",
                                              "TEMP_SP 61.0 PanelView"}));
}

// An increment and a keypad read and write their field by the field's own kind, as the
// editor offers them on every integer field: an 8-bit C field at 9 stepped by 2 holds 11 (it
// was read as 0 and given the step), and a 32-bit L or U or a 16-bit u field takes the value
// (it kept its old one without a word).
TEST_F(PanelViewOperate, IncrementAndKeypadOnEveryIntegerKind) {
  const std::string mvr = tree_.path() + "/mvr";
  mkdir((mvr + "/Pict").c_str(), 0777);
  ASSERT_TRUE(ts::WriteFile(mvr + "/Pict/Qvnum_keyp_window.wgtd",
                            ts::ReadFile(DOVREL_SOURCE_DIR "/toolkit/pict/Qvnum_keyp_window.wgtd")));
  struct Kind {
    char kind;
    int size;
  };
  const Kind kinds[] = {{'C', 1}, {'L', 4}, {'U', 4}, {'u', 2}};
  Mimic m(400, 300, 0xFFFFFF);
  IncDecInfo step{2, 100, {}};
  KeypadInfo limits{};
  limits.minimum = 0, limits.maximum = 200;
  std::vector<Gob*> up, pad;
  for (int i = 0; i < 4; ++i) {
    const pvtest::FieldAt at{kinds[i].kind, LogicalRec::AlarmSeconds, kinds[i].size};
    up.push_back(m.Rect(10 + 60 * i, 10, 50 + 60 * i, 50, 0xC0C0C0));
    DynRec* inc = m.Link("BOILER", 2, "BURNER");
    m.Entry(inc, at, 83, &step, sizeof step, 1);
    m.Attach(up.back(), inc);
    pad.push_back(m.Rect(10 + 60 * i, 70, 50 + 60 * i, 110, 0xC0C0C0));
    DynRec* keyed = m.Link("BOILER", 2, "BURNER");
    m.Entry(keyed, at, 81, &limits, sizeof limits, 1);
    m.Attach(pad.back(), keyed);
  }
  m.Save("Kinds");
  ASSERT_EQ(Start({"-f", "Kinds"}), -1000);
  unsigned typist = PtAppAddTimer(30, 30, Typist::Type, nullptr);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(kinds[i].kind);
    const auto Field = [&](Gob* box) {
      const std::array<uint8_t, 4> b = FieldOf(box);
      uint32_t v = 0;
      for (int k = 0; k < kinds[i].size; ++k) v |= static_cast<uint32_t>(b[k]) << (8 * k);
      return v;
    };
    DynRec* link = FindGobInDynRecList(GstPV.links, up[i]->id)->first;
    const uint8_t nine[8] = {9};
    ASSERT_EQ(WriteValueToDatabase(link, link->fields, nine, sizeof nine), 1);
    Click(FindGobId(up[i]->id, &GstPV.drawing));
    EXPECT_EQ(Field(up[i]), 11u);
    Typist::text = "42", Typist::done = false, Typist::stayed = false;
    Click(FindGobId(pad[i]->id, &GstPV.drawing));
    EXPECT_TRUE(Typist::done);
    EXPECT_FALSE(Typist::stayed);
    EXPECT_EQ(Field(pad[i]), 42u);
  }
  PtAppRemoveTimer(typist);
}

// A toggle and a scaled canned value read their field by the field's own kind over every kind
// the editor offers them on: a toggle on an 8-bit C or a 32-bit L field goes 0, 1, 0 (it did
// nothing), and a canned value of twice the current value on a C field at 10 writes 20 (the
// current value was read as 0 and 0 written).
TEST_F(PanelViewOperate, ToggleAndCannedValueOnEveryKind) {
  Mimic m(400, 300, 0xFFFFFF);
  const pvtest::FieldAt kinds[] = {{'C', LogicalRec::AlarmSeconds, 1},
                                   {'L', LogicalRec::AlarmSeconds, 4}};
  std::vector<Gob*> toggles;
  for (int i = 0; i < 2; ++i) {
    toggles.push_back(m.Rect(10 + 60 * i, 10, 50 + 60 * i, 50, 0xC0C0C0));
    DynRec* link = m.Link("BOILER", 2, "BURNER");
    m.Entry(link, kinds[i], 82);
    m.Attach(toggles.back(), link);
  }
  Gob* twice = m.Rect(130, 10, 170, 50, 0xC0C0C0);
  CannedValueInfo canned{};
  canned.flags = CANNED_FACTOR;
  canned.factor = 2;
  DynRec* scaled = m.Link("BOILER", 2, "BURNER");
  m.Entry(scaled, kinds[0], 87, &canned, sizeof canned, 1);
  m.Attach(twice, scaled);
  m.Save("Kinds");
  ASSERT_EQ(Start({"-f", "Kinds"}), -1000);
  const auto Set = [](Gob* box, uint8_t v) {
    DynRec* link = FindGobInDynRecList(GstPV.links, box->id)->first;
    const uint8_t bytes[8] = {v};
    return WriteValueToDatabase(link, link->fields, bytes, sizeof bytes);
  };
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(kinds[i].kind);
    ASSERT_EQ(Set(toggles[i], 0), 1);
    Click(FindGobId(toggles[i]->id, &GstPV.drawing));
    EXPECT_EQ(FieldOf(toggles[i])[0], 1);
    Click(FindGobId(toggles[i]->id, &GstPV.drawing));
    EXPECT_EQ(FieldOf(toggles[i])[0], 0);
  }
  ASSERT_EQ(Set(twice, 10), 1);
  Click(FindGobId(twice->id, &GstPV.drawing));
  EXPECT_EQ(FieldOf(twice)[0], 20);
}

}  // namespace

namespace {

// A canned value scaled on an 8-bit C field is written in the field's byte: twice 100 is 200,
// and twice 200, which the byte cannot hold, is refused and told (the byte was given 144, the
// low byte of 400); the byte beside the field is never written.
TEST_F(PanelViewOperate, AScaledCannedValueOnAByteFieldStaysWithinTheByte) {
  Mimic m(400, 300, 0xFFFFFF);
  const pvtest::FieldAt byte{'C', LogicalRec::AlarmSeconds, 1};
  const pvtest::FieldAt beside{'C', LogicalRec::AlarmSeconds + 1, 1};
  Gob* twice = m.Rect(10, 10, 50, 50, 0xC0C0C0);
  CannedValueInfo canned{};
  canned.flags = CANNED_FACTOR;
  canned.factor = 2;
  DynRec* scaled = m.Link("BOILER", 2, "BURNER");
  m.Entry(scaled, byte, 87, &canned, sizeof canned, 1);
  m.Attach(twice, scaled);
  Gob* next = m.Rect(70, 10, 110, 50, 0xC0C0C0);
  DynRec* neighbour = m.Link("BOILER", 2, "BURNER");
  m.Entry(neighbour, beside, 82);
  m.Attach(next, neighbour);
  m.Save("Byte");
  ASSERT_EQ(Start({"-f", "Byte"}), -1000);
  const auto Set = [](Gob* box, uint8_t v) {
    DynRec* link = FindGobInDynRecList(GstPV.links, box->id)->first;
    const uint8_t bytes[8] = {v};
    return WriteValueToDatabase(link, link->fields, bytes, sizeof bytes);
  };
  ASSERT_EQ(Set(next, 0x5A), 1);
  ASSERT_EQ(Set(twice, 100), 1);
  Click(FindGobId(twice->id, &GstPV.drawing));
  EXPECT_EQ(FieldOf(twice)[0], 200);
  pvtest::gBoxes.clear();
  Click(FindGobId(twice->id, &GstPV.drawing));
  EXPECT_EQ(FieldOf(twice)[0], 200);
  EXPECT_EQ(pvtest::gBoxes.size(), 1u);
  EXPECT_EQ(FieldOf(next)[0], 0x5A);
}

}  // namespace

namespace {

// The set point's keypad as it opens, typed on the keyboard key by key and Enter: a decimal
// comma is the point, on the main keys and on the number pad of a Russian layout; a value past
// the keypad's limits is refused in words with the keypad open, and nothing is sent.
struct KeyByKey {
  static inline std::vector<unsigned long> keys;
  static inline bool done = false, stayed = false;
  static int Act(void*, unsigned) {
    static bool busy = false;
    PtTestNotWithin guard(busy);
    if (!guard) return Pt_CONTINUE;
    PtWidget_t* w = ApGetWidgetPtr(nullptr, "Qvnum_keyp_window");
    if (w == nullptr || !PtTestIsVisible(w) || done) return Pt_CONTINUE;
    // The keys go where the keypad gives the focus, once it has.
    PtWidget_t* focus = PtContainerFindFocus(w);
    if (focus == nullptr) return Pt_CONTINUE;
    done = true;
    for (unsigned long k : keys) PtTestKey(focus, k, 0);
    PtTestKey(focus, Pk_Return, 0);
    stayed = PtTestIsVisible(w);
    if (stayed) PtTestClick(PtTestFind(w, "kp_cancel"));
    return Pt_CONTINUE;
  }
};

TEST_F(PanelViewOperate, ASetPointTypedKeyByKeyWithACommaIsSentAsTyped) {
  const std::string mvr = tree_.path() + "/mvr";
  mkdir((mvr + "/Pict").c_str(), 0777);
  ASSERT_TRUE(ts::WriteFile(mvr + "/Pict/Qvnum_keyp_window.wgtd",
                            ts::ReadFile(DOVREL_SOURCE_DIR "/toolkit/pict/Qvnum_keyp_window.wgtd")));
  Mimic m(400, 300, 0xFFFFFF);
  KeypadInfo range{};
  range.minimum = 40, range.maximum = 110, range.precision = 1, range.increment = 1;
  Gob* pad = m.Rect(10, 10, 50, 50, 0xC0C0C0);
  DynRec* sp = m.Link("BOILER", 1, "TEMP_SP");
  m.Entry(sp, pvtest::kValue, 81, &range, sizeof range, 1);
  m.Attach(pad, sp);
  m.Save("SetPoint");
  ASSERT_EQ(Start({"-f", "SetPoint"}), -1000);
  struct Case {
    std::vector<unsigned long> keys;
    double held;
    bool refused;
  } cases[] = {
      {{'6', '2', ',', '5'}, 62.5, false},
      {{Pk_KP_0 + 7, Pk_KP_0 + 1, Pk_KP_Separator, Pk_KP_0 + 5}, 71.5, false},
      {{'6', '2', '5'}, 71.5, true},
      {{'3', '9', ',', '9'}, 71.5, true},
  };
  unsigned typist = PtAppAddTimer(30, 30, KeyByKey::Act, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    pvtest::gBoxes.clear();
    KeyByKey::keys = c.keys;
    KeyByKey::done = false;
    PointerClick(FindGobId(pad->id, &GstPV.drawing));
    ASSERT_TRUE(KeyByKey::done);
    EXPECT_EQ(KeyByKey::stayed, c.refused);
    EXPECT_DOUBLE_EQ(Numeric("TEMP_SP"), c.held);
    ASSERT_EQ(pvtest::gBoxes.size(), c.refused ? 1u : 0u) << PtTestJoin(pvtest::gBoxes);
    if (c.refused)
      EXPECT_NE(pvtest::gBoxes[0].find("вне пределов от 40.0 до 110.0"), std::string::npos)
          << pvtest::gBoxes[0];
  }
  PtAppRemoveTimer(typist);
}

// A keypad or a toggle on an operator-control link hands its value to Control once: the
// keypad cancelled starts nothing, the keypad applied and the toggle start Control once with
// their value, never a second Control asking for one.
TEST_F(PanelViewOperate, AControlEntryOfAnOperatorControlLinkStartsControlOnceWithItsValue) {
  const std::string mvr = tree_.path() + "/mvr";
  mkdir((mvr + "/Pict").c_str(), 0777);
  ASSERT_TRUE(ts::WriteFile(mvr + "/Pict/Qvnum_keyp_window.wgtd",
                            ts::ReadFile(DOVREL_SOURCE_DIR "/toolkit/pict/Qvnum_keyp_window.wgtd")));
  ASSERT_EQ(pvtest::LogInAs("oper", 20), 20);
  Mimic m(400, 300, 0xFFFFFF);
  KeypadInfo range{};
  range.minimum = 40, range.maximum = 110, range.precision = 1, range.increment = 1;
  Gob* pad = m.Rect(10, 10, 50, 50, 0xC0C0C0);
  DynRec* sp = m.Link("BOILER", 1, "TEMP_SP", DYN_OPERATOR_CONTROL);
  m.Entry(sp, pvtest::kValue, 81, &range, sizeof range, 1);
  m.Attach(pad, sp);
  Gob* toggle = m.Rect(70, 10, 110, 50, 0xC0C0C0);
  DynRec* pump = m.Link("PUMPS", 2, "PUMP1", DYN_OPERATOR_CONTROL);
  m.Entry(pump, pvtest::kState, 82);
  m.Attach(toggle, pump);
  m.Save("Handed");
  ASSERT_EQ(Start({"-f", "Handed", "-S", "1"}), -1000);
  unsigned typist = PtAppAddTimer(30, 30, KeyByKey::Act, nullptr);
  // Cancelled (left open by a value past its limits, then Отмена).
  KeyByKey::keys = {'9', '9', '9'};
  KeyByKey::done = false;
  PointerClick(FindGobId(pad->id, &GstPV.drawing));
  ASSERT_TRUE(KeyByKey::done);
  EXPECT_TRUE(KeyByKey::stayed);
  EXPECT_EQ(PtTestJoin(gStarted), "");
  KeyByKey::keys = {'6', '2', ',', '5'};
  KeyByKey::done = false;
  PointerClick(FindGobId(pad->id, &GstPV.drawing));
  ASSERT_TRUE(KeyByKey::done);
  ASSERT_EQ(gStarted.size(), 1u) << PtTestJoin(gStarted);
  EXPECT_NE(gStarted[0].find("-R TEMP_SP -T 1 -V 62.5"), std::string::npos) << gStarted[0];
  PtAppRemoveTimer(typist);
  gStarted.clear();
  const int state = FieldOf(toggle)[0];
  PointerClick(FindGobId(toggle->id, &GstPV.drawing));
  ASSERT_EQ(gStarted.size(), 1u) << PtTestJoin(gStarted);
  EXPECT_NE(gStarted[0].find("-R PUMP1 -T 2 -V " + std::to_string(state ? 0 : 1)),
            std::string::npos) << gStarted[0];
}

// The keypad as the operator meets it: what its box shows when it opens, the callbacks its
// widgets wait for that no input raises, and a text typed into its box (clicked, its text
// selected, typed, then Enter); when the keypad stays open the text is left and it is cancelled.
struct KeypadOperator {
  static inline std::string text, shown, unraised, prefix;
  static inline bool done = false, stayed = false;
  static int Act(void*, unsigned) {
    static bool busy = false;
    PtTestNotWithin guard(busy);
    if (!guard) return Pt_CONTINUE;
    // The small keypad, or the big one, whose names begin with a "B".
    PtWidget_t* w = ApGetWidgetPtr(nullptr, "Qvnum_keyp_window");
    const char* prefix = "";
    if (w == nullptr || !PtTestIsVisible(w)) w = ApGetWidgetPtr(nullptr, "QvBnum_keyp_window"), prefix = "B";
    if (w == nullptr || !PtTestIsVisible(w) || done) return Pt_CONTINUE;
    done = true;
    KeypadOperator::prefix = prefix;
    unraised = PtTestJoin(PtTestUnraisedCallbacks(w));
    PtWidget_t* box = PtTestFind(w, (std::string(prefix) + "kp_val").c_str());
    shown = PtTestText(box);
    PtTestClick(box);
    PtTestKey(box, 'a', Pk_KM_Ctrl);
    PtTestType(box, text.c_str());
    PtTestKey(box, Pk_Return, 0);
    stayed = PtTestIsVisible(w);
    if (stayed) PtTestClick(PtTestFind(w, (std::string(prefix) + "kp_cancel").c_str()));
    return Pt_CONTINUE;
  }
};

// Values typed into the keypad (small or big) at its field's limits and just past them, with a
// decimal comma (the session's locale is Russian) and with a point: a real value within the
// keypad's limits (the entry's, or the viewer's own of +-100000 when it gives none) is written
// as typed and one past them is refused in words by the keypad, which stays open with the
// typing, the field as it was (never written at the limit); a whole-number field without keypad
// limits takes its type's smallest and largest value, and a value past them is refused by the
// write and told, the field as it was. Each value written is read from the record and shown by
// the keypad opened again with the point's decimals, or the keypad's own where it has more
// (its slider steps by them: TEMP_SP's pad has two), and Enter on the text shown keeps it.
TEST_F(PanelViewOperate, KeypadValuesAtTheFieldsLimitsAndJustPast) {
  const std::string mvr = tree_.path() + "/mvr";
  mkdir((mvr + "/Pict").c_str(), 0777);
  for (const char* picture : {"Qvnum_keyp_window.wgtd", "QvBnum_keyp_window.wgtd"})
    ASSERT_TRUE(ts::WriteFile(mvr + "/Pict/" + picture,
                              ts::ReadFile(std::string(DOVREL_SOURCE_DIR "/toolkit/pict/") + picture)));
  Mimic m(400, 300, 0xFFFFFF);
  KeypadInfo limits{};
  limits.minimum = -50.5, limits.maximum = 150.25, limits.precision = 2, limits.increment = 1;
  KeypadInfo big = limits;
  big.flags = KEYPAD_BIG;
  KeypadInfo none{};  // no limits: the field's own
  none.increment = 1;
  struct Pad {
    const char* record;
    int type;
    pvtest::FieldAt at;
    const KeypadInfo* info;
  } pads[] = {{"TEMP_SP", 1, pvtest::kValue, &limits},
              {"TEMP_SP", 1, pvtest::kValue, nullptr},
              {"BURNER", 2, {'C', LogicalRec::AlarmSeconds, 1}, &none},
              {"BURNER", 2, {'u', LogicalRec::AlarmSeconds, 2}, &none},
              {"BURNER", 2, {'I', LogicalRec::AlarmSeconds, 4}, &none},
              {"BURNER", 2, {'i', LogicalRec::AlarmSeconds, 2}, &none},
              {"BURNER", 2, {'U', LogicalRec::AlarmSeconds, 4}, &none},
              {"TEMP_SP", 1, pvtest::kValue, &big}};
  std::vector<Gob*> boxes;
  for (const Pad& p : pads) {
    const int i = static_cast<int>(boxes.size());
    const int x = 10 + 60 * (i % 6), y = 10 + 60 * (i / 6);
    boxes.push_back(m.Rect(x, y, x + 40, y + 40, 0xC0C0C0));
    DynRec* link = m.Link("BOILER", p.type, p.record);
    if (p.info) m.Entry(link, p.at, 81, p.info, sizeof *p.info, 1);
    else m.Entry(link, p.at, 81);
    m.Attach(boxes.back(), link);
  }
  m.Save("Limits");
  ASSERT_EQ(Start({"-f", "Limits"}), -1000);
  // The field's value as the record holds it, by its kind.
  const auto Held = [&](int pad) -> double {
    if (pads[pad].at.kind == 'D') return Numeric(pads[pad].record);
    const std::array<uint8_t, 4> b = FieldOf(boxes[pad]);
    switch (pads[pad].at.kind) {
      case 'C': return b[0];
      case 'u': return b[0] | b[1] << 8;
      case 'i': return static_cast<int16_t>(b[0] | b[1] << 8);
      case 'U': {
        uint32_t v;
        std::memcpy(&v, b.data(), 4);
        return v;
      }
      default: {
        int32_t v;
        std::memcpy(&v, b.data(), 4);
        return v;
      }
    }
  };
  struct Case {
    int pad;
    const char* typed;
    double held;        // the field's value after the keypad
    const char* shown;  // the keypad's box opened again
    bool told;          // a box tells the value was not written
    bool stays = false;  // the keypad refused the value and stayed open
  } cases[] = {
      {0, "150,25", 150.25, "150.25", false},   {0, "-50.5", -50.5, "-50.50", false},
      {0, "150.26", -50.5, "-50.50", true, true}, {0, "-50,51", -50.5, "-50.50", true, true},
      {0, "99,99", 99.99, "99.99", false},
      {1, "100000", 100000, "100000.0", false}, {1, "-100000,1", 100000, "100000.0", true, true},
      {1, "100000.1", 100000, "100000.0", true, true}, {1, "-12345,6", -12345.6, "-12345.6", false},
      {2, "255", 255, "255", false},            {2, "256", 255, "255", true},
      {2, "0", 0, "0", false},                  {2, "-1", 0, "0", true},
      {3, "65535", 65535, "65535", false},      {3, "65536", 65535, "65535", true},
      {3, "0", 0, "0", false},                  {3, "-1", 0, "0", true},
      {4, "2147483647", 2147483647.0, "2147483647", false},
      {4, "2147483648", 2147483647.0, "2147483647", true},
      {4, "-2147483648", -2147483648.0, "-2147483648", false},
      {4, "-2147483649", -2147483648.0, "-2147483648", true},
      {5, "32767", 32767, "32767", false},      {5, "32768", 32767, "32767", true},
      {5, "-32768", -32768, "-32768", false},   {5, "-32769", -32768, "-32768", true},
      {6, "4294967295", 4294967295.0, "4294967295", false},
      {6, "4294967296", 4294967295.0, "4294967295", true},
      {6, "0", 0, "0", false},                  {6, "-1", 0, "0", true},
      {7, "150,25", 150.25, "150.25", false},   {7, "-50,51", 150.25, "150.25", true, true},
  };
  // The operator's click on a pad, through the window as the pointer gives it.
  const auto PointerClick = [](Gob* gob) {
    ASSERT_NE(gob, nullptr);
    PtTestClickAt(GstPV.window, (gob->extent.ul.x + gob->extent.lr.x) / 2,
                  (gob->extent.ul.y + gob->extent.lr.y) / 2, Ph_BUTTON_SELECT, 1);
  };
  unsigned keypad = PtAppAddTimer(30, 30, KeypadOperator::Act, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(pads[c.pad].record) + " " + pads[c.pad].at.kind + " " + c.typed);
    pvtest::gBoxes.clear();
    KeypadOperator::text = c.typed;
    KeypadOperator::done = false;
    PointerClick(FindGobId(boxes[c.pad]->id, &GstPV.drawing));
    ASSERT_TRUE(KeypadOperator::done);
    EXPECT_EQ(KeypadOperator::prefix, pads[c.pad].info == &big ? "B" : "");
    EXPECT_EQ(KeypadOperator::unraised, "");
    EXPECT_EQ(KeypadOperator::stayed, c.stays);
    EXPECT_DOUBLE_EQ(Held(c.pad), c.held);
    EXPECT_EQ(pvtest::gBoxes.size(), c.told ? 1u : 0u) << PtTestJoin(pvtest::gBoxes);
    if (c.stays && !pvtest::gBoxes.empty())
      EXPECT_NE(pvtest::gBoxes[0].find(std::string("Значение ") + c.typed + " вне пределов"),
                std::string::npos) << pvtest::gBoxes[0];
    // Opened again: the keypad shows what the record holds.
    KeypadOperator::text = "";
    KeypadOperator::done = false;
    PointerClick(FindGobId(boxes[c.pad]->id, &GstPV.drawing));
    ASSERT_TRUE(KeypadOperator::done);
    EXPECT_EQ(KeypadOperator::shown, c.shown);
    EXPECT_DOUBLE_EQ(Held(c.pad), c.held);
  }
  PtAppRemoveTimer(keypad);
}

// The keypad opens on the point's value as the point's format says: PRESSURE has two decimals,
// and 8.5 is shown "8.50" whatever decimals the keypad's own entry gives (one by the viewer's
// defaults, none on this entry); a value with more digits than the point's decimals is shown
// rounded to them, as the mimic shows it (3.01, where all 17 digits were too long for the
// box). The keypad showed "8.5", and "8" for 8.00. The slider keeps the entry's decimals: its
// range and its step (a step of 0.01, and a range of 100 times the limits, on this entry).
TEST_F(PanelViewOperate, TheKeypadShowsTheValueWithThePointsDecimals) {
  const std::string mvr = tree_.path() + "/mvr";
  mkdir((mvr + "/Pict").c_str(), 0777);
  ASSERT_TRUE(ts::WriteFile(mvr + "/Pict/Qvnum_keyp_window.wgtd",
                            ts::ReadFile(DOVREL_SOURCE_DIR "/toolkit/pict/Qvnum_keyp_window.wgtd")));
  Mimic m(400, 300, 0xFFFFFF);
  KeypadInfo none{};
  none.minimum = 0, none.maximum = 16, none.increment = 1;
  Gob* viewers = m.Rect(10, 10, 50, 50, 0xC0C0C0);
  DynRec* a = m.Link("BOILER", 1, "PRESSURE");
  m.Entry(a, pvtest::kValue, 81);
  m.Attach(viewers, a);
  Gob* own = m.Rect(70, 10, 110, 50, 0xC0C0C0);
  DynRec* b = m.Link("BOILER", 1, "PRESSURE");
  m.Entry(b, pvtest::kValue, 81, &none, sizeof none, 1);
  m.Attach(own, b);
  m.Save("Decimals");
  ASSERT_EQ(Start({"-f", "Decimals"}), -1000);
  // What the keypad shows, its slider's range, and the value after one step of the slider.
  static std::string shown, moved;
  static long range;
  unsigned reader = PtAppAddTimer(30, 30, [](void*, unsigned) -> int {
    PtWidget_t* w = ApGetWidgetPtr(nullptr, "Qvnum_keyp_window");
    if (w == nullptr || !PtTestIsVisible(w) || !shown.empty()) return Pt_CONTINUE;
    shown = PtTestText(PtTestFind(w, "kp_val"));
    PtWidget_t* slide = PtTestFind(w, "kp_slide");
    range = PtGetLong(slide, Pt_ARG_GAUGE_MAXIMUM);
    PtTestKey(slide, Pk_Right, 0);
    moved = PtTestText(PtTestFind(w, "kp_val"));
    PtTestClick(PtTestFind(w, "kp_cancel"));
    return Pt_CONTINUE;
  }, nullptr);
  struct Case {
    Gob* pad;
    double value;
    const char* shown;
    long range;
    const char* moved;
  } cases[] = {{viewers, 8.5, "8.50", 1000000, "8.60"}, {own, 8.5, "8.50", 16, "9.00"},
               {viewers, 8, "8.00", 1000000, "8.10"},
               {own, 1234.0 / 4095 * 10, "3.01", 16, "4.00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ASSERT_TRUE(pvtest::WriteNumeric(DemoServer::kName, Index("BOILER", 1, "PRESSURE"), c.value));
    shown.clear();
    Click(FindGobId(c.pad->id, &GstPV.drawing));
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(range, c.range);
    EXPECT_EQ(moved, c.moved);
    EXPECT_DOUBLE_EQ(Numeric("PRESSURE"), c.value);  // cancelled: nothing written
  }
  PtAppRemoveTimer(reader);
}

// A value typed into the keypad is told in the operator event with the point's decimals (one
// for TEMP_SP) where they tell it as it is, else with every digit it has (12.25, never "12.2"),
// never "%g"'s six digits (1234567.5 read 1.23457e+06); a keypad on a text point
// writes the number with every digit it has (4e-07 was written "0.000000").
TEST_F(PanelViewOperate, AKeypadValueIsToldAndWrittenWithItsDigits) {
  const std::string mvr = tree_.path() + "/mvr";
  mkdir((mvr + "/Pict").c_str(), 0777);
  ASSERT_TRUE(ts::WriteFile(mvr + "/Pict/Qvnum_keyp_window.wgtd",
                            ts::ReadFile(DOVREL_SOURCE_DIR "/toolkit/pict/Qvnum_keyp_window.wgtd")));
  Mimic m(400, 300, 0xFFFFFF);
  KeypadInfo wide{};
  wide.minimum = -1e7, wide.maximum = 1e7, wide.precision = 1, wide.increment = 1;
  Gob* pad = m.Rect(10, 10, 50, 50, 0xC0C0C0);
  DynRec* sp = m.Link("BOILER", 1, "TEMP_SP");
  m.Entry(sp, pvtest::kValue, 81, &wide, sizeof wide, 1);
  m.Attach(pad, sp);
  Gob* text = m.Rect(70, 10, 110, 50, 0xC0C0C0);
  DynRec* mode = m.Link("BOILER", 3, "MODE_TEXT");
  m.Entry(mode, pvtest::kText, 81, &wide, sizeof wide, 1);
  m.Attach(text, mode);
  m.Save("Digits");
  ASSERT_EQ(Start({"-f", "Digits"}), -1000);
  ASSERT_TRUE(OperatorEventsStart(DemoServer::kName));
  unsigned keypad = PtAppAddTimer(30, 30, KeypadOperator::Act, nullptr);
  KeypadOperator::text = "1234567,5";
  KeypadOperator::done = false;
  PointerClick(FindGobId(pad->id, &GstPV.drawing));
  ASSERT_TRUE(KeypadOperator::done);
  KeypadOperator::text = "4e-07";
  KeypadOperator::done = false;
  PointerClick(FindGobId(text->id, &GstPV.drawing));
  ASSERT_TRUE(KeypadOperator::done);
  EXPECT_DOUBLE_EQ(Numeric("TEMP_SP"), 1234567.5);
  // More digits than the point's one decimal: told with them all, never rounded to "12.2".
  KeypadOperator::text = "12,25";
  KeypadOperator::done = false;
  PointerClick(FindGobId(pad->id, &GstPV.drawing));
  ASSERT_TRUE(KeypadOperator::done);
  PtAppRemoveTimer(keypad);
  EXPECT_DOUBLE_EQ(Numeric("TEMP_SP"), 12.25);
  std::vector<std::string> events;
  for (const AlarmEventRecord& e : NewAlarmEvents(DemoServer::kName))
    if (e.kind == AlarmKind::OperatorEvent)
      events.push_back(std::string(e.body.op.record) + " " + e.body.op.value);
  EXPECT_EQ(events, (std::vector<std::string>{"TEMP_SP 1234567.5", "MODE_TEXT 4e-07",
                                              "TEMP_SP 12.25"}));
  uint16_t index = Index("BOILER", 3, "MODE_TEXT");
  std::string record(600, '\0');
  ASSERT_EQ(CSQuery(REQ_READ_RECORD_BY_INDEX, DemoServer::kName, nullptr, 3, nullptr, &index,
                    nullptr, ZarnSizeof(3), record.data()), 1);
  EXPECT_STREQ(record.c_str() + TextRec::Value, "4e-07");
}

// A mimic that closes when covered closes when another program's window takes the keyboard,
// never when its own keypad or box takes it as it comes up.
TEST_F(PanelViewOperate, AMimicClosedWhenCoveredStaysForItsOwnKeypadAndBoxes) {
  const std::string mvr = tree_.path() + "/mvr";
  mkdir((mvr + "/Pict").c_str(), 0777);
  ASSERT_TRUE(ts::WriteFile(mvr + "/Pict/Qvnum_keyp_window.wgtd",
                            ts::ReadFile(DOVREL_SOURCE_DIR "/toolkit/pict/Qvnum_keyp_window.wgtd")));
  Mimic m(400, 300, 0xFFFFFF);
  Gob* pad = m.Rect(10, 10, 50, 50, 0xC0C0C0);
  DynRec* sp = m.Link("BOILER", 1, "TEMP_SP");
  m.Entry(sp, pvtest::kValue, 81);
  m.Attach(pad, sp);
  Gob* control = m.Rect(70, 10, 110, 50, 0xC0C0C0);
  m.Attach(control, m.Link("PUMPS", 2, "PUMP2", DYN_OPERATOR_CONTROL));
  m.Save("Covered", 0, kMimicCloseWhenCovered);
  ASSERT_EQ(Start({"-f", "Covered"}), -1000);
  const double before = Numeric("TEMP_SP");
  static bool keypad_seen;
  keypad_seen = false;
  const unsigned canceller = PtAppAddTimer(30, 30, [](void*, unsigned) -> int {
    PtWidget_t* w = ApGetWidgetPtr(nullptr, "Qvnum_keyp_window");
    if (w == nullptr || !PtTestIsVisible(w) || keypad_seen) return Pt_CONTINUE;
    keypad_seen = true;
    PtTestClick(PtTestFind(w, "kp_cancel"));
    return Pt_CONTINUE;
  }, nullptr);
  int exited = -1000;
  try {
    PointerClick(FindGobId(pad->id, &GstPV.drawing));
  } catch (const pvtest::Exited& e) {
    exited = e.status;
  }
  PtAppRemoveTimer(canceller);
  EXPECT_TRUE(keypad_seen);
  EXPECT_EQ(exited, -1000);
  EXPECT_EQ(Numeric("TEMP_SP"), before);
  // Control cannot be started: the box says so, and the viewer stays.
  PvSpawnProc = [](int, const char*, char* const[]) { return -1; };
  try {
    PointerClick(FindGobId(control->id, &GstPV.drawing));
  } catch (const pvtest::Exited& e) {
    exited = e.status;
  }
  EXPECT_EQ(exited, -1000);
  ASSERT_EQ(pvtest::gBoxes.size(), 1u);
  // The keyboard back in the viewer's window, another program's window takes it: it closes.
  ASSERT_TRUE(PtTestWaitUntil([] { return PtFocusInOtherOwnWindow(GstPV.window) == 0; }, 5000));
  try {
    PtTestWindowEvent(GstPV.window, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  } catch (const pvtest::Exited& e) {
    exited = e.status;
  }
  EXPECT_EQ(exited, 0);
}

}  // namespace

namespace {

// A value that a whole-number or flag field cannot hold as typed is told in its operator event
// as it was written: the whole part a keypad's fraction leaves in an I or B field (9,7 wrote 9
// and was told "10"), the state a canned value sets in a flag field (0.4 sets it, told "0").
TEST_F(PanelViewOperate, TheEventTellsTheValueAsWritten) {
  const std::string mvr = tree_.path() + "/mvr";
  mkdir((mvr + "/Pict").c_str(), 0777);
  ASSERT_TRUE(ts::WriteFile(mvr + "/Pict/Qvnum_keyp_window.wgtd",
                            ts::ReadFile(DOVREL_SOURCE_DIR "/toolkit/pict/Qvnum_keyp_window.wgtd")));
  KeypadInfo none{};
  none.increment = 1;
  CannedValueInfo canned{};
  canned.value = 0.4;
  struct Case {
    pvtest::FieldAt at;
    int dyn_type;
    const char* typed;   // on the keypad; none: the canned value
    uint8_t held;        // the field's first byte after
    const char* told;
  } cases[] = {{{'I', LogicalRec::AlarmSeconds, 4}, 81, "9,7", 9, "9"},
               {{'B', LogicalRec::AlarmSeconds, 1}, 81, "255,6", 255, "255"},
               {{'I', LogicalRec::AlarmSeconds, 4}, 81, "-0,4", 0, "0"},
               {{'F', LogicalRec::AlarmSeconds, 4}, 87, nullptr, 4, "1"}};
  Mimic m(400, 300, 0xFFFFFF);
  std::vector<Gob*> boxes;
  for (const Case& c : cases) {
    const int x = 10 + 60 * static_cast<int>(boxes.size());
    boxes.push_back(m.Rect(x, 10, x + 40, 50, 0xC0C0C0));
    DynRec* link = m.Link("BOILER", 2, "BURNER");
    if (c.typed) m.Entry(link, c.at, c.dyn_type, &none, sizeof none, 1);
    else m.Entry(link, c.at, c.dyn_type, &canned, sizeof canned, 1);
    m.Attach(boxes.back(), link);
  }
  m.Save("Told");
  ASSERT_EQ(Start({"-f", "Told"}), -1000);
  ASSERT_TRUE(OperatorEventsStart(DemoServer::kName));
  unsigned keypad = PtAppAddTimer(30, 30, KeypadOperator::Act, nullptr);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(1, c.at.kind) + " " + (c.typed ? c.typed : "canned"));
    DynRec* link = FindGobInDynRecList(GstPV.links, boxes[i]->id)->first;
    const uint8_t zero[8] = {};
    ASSERT_EQ(WriteValueToDatabase(link, link->fields, zero, sizeof zero), 1);
    NewAlarmEvents(DemoServer::kName);
    KeypadOperator::text = c.typed ? c.typed : "";
    KeypadOperator::done = false;
    PointerClick(FindGobId(boxes[i]->id, &GstPV.drawing));
    if (c.typed) ASSERT_TRUE(KeypadOperator::done);
    EXPECT_EQ(FieldOf(boxes[i])[0], c.held);
    std::vector<std::string> told;
    for (const AlarmEventRecord& e : NewAlarmEvents(DemoServer::kName))
      if (e.kind == AlarmKind::OperatorEvent) told.push_back(e.body.op.value);
    EXPECT_EQ(told, std::vector<std::string>{c.told});
  }
  PtAppRemoveTimer(keypad);
}

}  // namespace
