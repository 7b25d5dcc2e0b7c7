// EventBoard against the server and its event reader on day files written here: the hour
// range, reading on as the list scrolls, today's list following new events, the filters'
// side effects, the settings file and the export.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "admin/EventBoard/eventboard.h"
#include "client/codepage.h"
#include "client/events.h"
#include "client/paths.h"
#include "platform/gui/draw.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/testsupport/deepdir.h"
#include "platform/testsupport/shownwhole.h"
#include "platform/testsupport/windowfit.h"
#include "platform/testsupport/smallscreen.h"
#include "platform/testsupport/xdisplay.h"
#include "platform/testsupport/testsupport.h"
#include "demo/testing/demo_server.h"

namespace {

namespace ts = dovrel::test;

// Local time of a day of 2009 at h:m.
double At(int day, int month, int h, int m) {
  struct tm t{};
  t.tm_year = 109;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_isdst = -1;
  return double(std::mktime(&t));
}

AlarmEventRecord Event(double time, const char* record, uint32_t flags = 0x2,
                       uint32_t colour = 0xFF0000) {
  AlarmEventRecord e{};
  e.kind = AlarmKind::RecordAlarm;
  e.index = 1;
  e.recordType = 1;
  e.timeStamp = time;
  e.flags = flags;
  e.colour = colour;
  e.level = 2;
  SetAlarmText(e.body.alarm.group, "BOILER");
  SetAlarmText(e.body.alarm.record, record);
  return e;
}

int gBoxes = 0;
std::string gLastBox;  // the text of the last box answered
// Answers the first box of the window given as data (null: of any window), once.
int AnswerBox(void* owner, unsigned) {
  // Its clicks process events, this timer's next tick too: not again inside itself.
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* message = PtTestFind(static_cast<PtWidget_t*>(owner), "message");
  if (!message) return Pt_CONTINUE;
  // A box already answered may still be up while the click is carried out (this timer can
  // come again meanwhile): its title marks it.
  if (std::string(PtGetString(PtGetWindow(message), Pt_ARG_WINDOW_TITLE)) == "\1") return Pt_CONTINUE;
  PtSetResource(PtGetWindow(message), Pt_ARG_WINDOW_TITLE, "\1", 0);
  ++gBoxes;
  gLastBox = PtTestText(message) ? PtTestText(message) : "";
  PtTestClick(PtTestFind(PtGetWindow(message), "btn1"));
  return Pt_END;
}

// The print window's Printer button clicked with its output going to printer through spool, its
// boxes answered (gBoxes, gLastBox); the print window, open or not, or null when it would not open.
// Only the print window's own boxes: one the list tells meanwhile is not the printout's answer.
PtWidget_t* PrintAnswered(const std::string& spool, const char* printer) {
  setenv("DOVREL_PRINT_SPOOL", spool.c_str(), 1);
  setenv("DOVREL_PRINTER", printer, 1);
  PtWidget_t* print = OpenPrintWindow();
  gBoxes = 0;
  gLastBox.clear();
  if (print) {
    unsigned timer = PtAppAddTimer(20, 20, AnswerBox, print);
    PtTestClick(ApGetWidgetPtr(print, "Printer"));
    PtAppRemoveTimer(timer);
  }
  unsetenv("DOVREL_PRINT_SPOOL");
  unsetenv("DOVREL_PRINTER");
  return print;
}

class EventDay : public ::testing::Test {
 protected:
  void SetUp() override {
    problem_ = server_.Start(DOVREL_SOURCE_DIR, tree_.path());
    if (!problem_.empty()) GTEST_SKIP() << problem_;
    events_ = std::string(EventDataPath());
  }
  void TearDown() override {
    if (window_) PtDestroyWidget(window_);
    EventListWidget_g = nullptr;
    init_event_var();
  }
  void WriteDay(const char* yymmdd, const std::vector<AlarmEventRecord>& events) {
    std::string bytes(reinterpret_cast<const char*>(events.data()),
                      events.size() * sizeof(AlarmEventRecord));
    ASSERT_TRUE(ts::WriteFile(events_ + "/" + yymmdd, bytes));
  }
  void Open() {
    char arg0[] = "EventBoard";
    char* args[] = {arg0, nullptr};
    ApInitialize(1, args);
    ASSERT_EQ(InitDisp(1, args), 0);
    window_ = EventBoardOpenWindow();
    ASSERT_NE(window_, nullptr);
  }
  void ShowDay(const char* day) {
    std::snprintf(GszFileName, sizeof GszFileName, "%s", day);
    std::snprintf(SelectDay, sizeof SelectDay, "%s", day);
    init_event_var();
    BuildEventList(0);
  }
  std::string Line(int n) {
    EvListNode* node = GspEvList;
    while (node && n-- > 0) node = node->next;
    return node ? node->text : "";
  }

  ts::RunDir run_;
  ts::TempDir tree_;
  DemoServer server_;
  std::string problem_, events_;
  PtWidget_t* window_ = nullptr;
};

TEST_F(EventDay, HoursScrollingAndExport) {
  // 02.03.09: an event every 30 minutes, every fourth active and unacknowledged.
  std::vector<AlarmEventRecord> day;
  for (int i = 0; i < 48; ++i)
    day.push_back(Event(At(2, 3, i / 2, 30 * (i % 2)), ("R" + std::to_string(i)).c_str(),
                        i % 4 == 0 ? 0x6 : 0x2));
  WriteDay("090302", day);
  // 03.03.09: 300 events a minute apart from 01:00.
  std::vector<AlarmEventRecord> many;
  for (int i = 0; i < 300; ++i) many.push_back(Event(At(3, 3, 1 + i / 60, i % 60), "M"));
  WriteDay("090303", many);
  Open();
  EXPECT_STREQ(PtTestText(PtTestFind(window_, "DateSel")), SelectDay);

  GnHourS = 8;
  GnHour = 12;
  ShowDay("02.03.09");
  EXPECT_EQ(nTotalEventCount, 8u);  // 08:00:00 to 11:59:59, newest first
  EXPECT_EQ(Line(0).rfind("02/03/09 11:30:00", 0), 0u) << Line(0);
  EXPECT_EQ(Line(7).rfind("02/03/09 08:00:00", 0), 0u) << Line(7);
  EXPECT_EQ(EndEv, 1);
  EXPECT_STREQ(PtTestText(PtTestFind(window_, "e_cnt_rec")), "8");

  // The export applies the alarm type (1: active and unacknowledged) and the hours, and says
  // where it wrote.
  GnAlarmType = 1;
  gBoxes = 0;
  unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  ASSERT_EQ(print_to_file(nullptr), 1);
  PtAppRemoveTimer(timer);
  EXPECT_EQ(gBoxes, 1);
  const std::string file = events_ + "/02.03.09EV.dat";
  EXPECT_NE(gLastBox.find(file), std::string::npos) << gLastBox;
  std::string exported = ts::ReadFile(file);
  ASSERT_EQ(std::count(exported.begin(), exported.end(), '\n'), 2) << exported;
  EXPECT_EQ(exported.rfind("02/03/09 10:00:00", 0), 0u) << exported;
  EXPECT_NE(exported.find("\n02/03/09 08:00:00"), std::string::npos);
  // The lines as long as their text, not padded to their room.
  EXPECT_EQ(exported.find(" \n"), std::string::npos) << exported;
  // A missing export directory: text 29359 in a box naming it whole (here with signs CP866
  // has no code for), nothing written.
  const std::string events = OutputPath;
  std::snprintf(OutputPath, sizeof OutputPath, "%s/«Котёл»—é", events_.c_str());
  gBoxes = 0;
  gLastBox.clear();
  timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  EXPECT_EQ(print_to_file(nullptr), 0);
  PtAppRemoveTimer(timer);
  EXPECT_EQ(gBoxes, 1);
  EXPECT_NE(gLastBox.find(events_ + "/«Котёл»—é"), std::string::npos) << gLastBox;
  // An export the event reader does not finish is told and leaves the old file whole.
  std::snprintf(OutputPath, sizeof OutputPath, "%s", events.c_str());
  std::snprintf(GszFileName, sizeof GszFileName, "02.03.09");
  server_.Halt();
  gBoxes = 0;
  gLastBox.clear();
  timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  EXPECT_EQ(print_to_file(nullptr), 0);
  PtAppRemoveTimer(timer);
  EXPECT_EQ(gBoxes, 1);
  EXPECT_NE(gLastBox.find(file), std::string::npos) << gLastBox;
  EXPECT_EQ(ts::ReadFile(file), exported);
  ASSERT_EQ(server_.Resume(true), "");
  // A disk that fails halfway or at the end: told (29360), the old file whole.
  for (const char* at : {"write", "commit"}) {
    ts::FailingWrites broken(file, at);
    gBoxes = 0;
    gLastBox.clear();
    timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
    EXPECT_EQ(print_to_file(nullptr), 0) << at;
    PtAppRemoveTimer(timer);
    EXPECT_EQ(gBoxes, 1) << at;
    EXPECT_NE(gLastBox.find("02.03.09EV.dat"), std::string::npos) << gLastBox;
    EXPECT_EQ(ts::ReadFile(file), exported) << at;
  }

  // Reading on as the list is scrolled to its end.
  ResetFilter();
  ShowDay("03.03.09");
  EXPECT_EQ(nTotalEventCount, 140u);
  PtTestWait(50);
  PtSetResource(EventListWidget_g, Pt_ARG_TOP_ITEM_POS, 140, 0);
  PtTestWait(50);
  EXPECT_EQ(nTotalEventCount, 280u);
  EXPECT_STREQ(PtTestText(PtTestFind(window_, "e_cnt_rec")), "280");
  PtSetResource(EventListWidget_g, Pt_ARG_TOP_ITEM_POS, 280, 0);
  PtTestWait(50);
  EXPECT_EQ(nTotalEventCount, 300u);
  EXPECT_EQ(EndEv, 1);
}

TEST_F(EventDay, TodayFollowsNewEventsAtItsTop) {
  Open();
  char today[9];
  TodayName(today);
  EXPECT_STREQ(GszFileName, today);
  // The event logger writes today's file from the server's events.
  ASSERT_EQ(GenOpLogEvent("DEMO", "FIRST", "op", 1, nullptr, "first"), 0);
  ASSERT_TRUE(ts::WaitUntil([&] {
    PtTestWait(100);
    return Line(0).find("FIRST") != std::string::npos || Line(0).find("first") != std::string::npos;
  }, 30000)) << Line(0);
  // The lines of a record: the plant's own events come and go beside the test's.
  auto Listed = [&](const char* record) {
    int n = 0;
    for (EvListNode* node = GspEvList; node; node = node->next)
      n += std::string(node->text).find(record) != std::string::npos;
    return n;
  };
  // Scrolled away from the top: not refreshed.
  for (int i = 0; i < 30; ++i) GenOpLogEvent("DEMO", "FILL", "op", 1, nullptr, "fill");
  ASSERT_TRUE(ts::WaitUntil([&] {
    PtTestWait(100);
    return Listed("FILL") == 30;
  }, 30000)) << Listed("FILL");
  PtSetResource(EventListWidget_g, Pt_ARG_TOP_ITEM_POS, 3, 0);
  PtTestWait(50);
  ASSERT_EQ(PtGetLong(EventListWidget_g, Pt_ARG_TOP_ITEM_POS), 3);
  const unsigned scrolled = nTotalEventCount;
  ASSERT_EQ(GenOpLogEvent("DEMO", "LATE", "op", 1, nullptr, "late"), 0);
  PtTestWait(1500);
  EXPECT_EQ(nTotalEventCount, scrolled);
  EXPECT_EQ(Listed("LATE"), 0);
  // Back at the top: at the next refresh (a second or so; a loaded machine's logger may take
  // longer to write the event).
  PtSetResource(EventListWidget_g, Pt_ARG_TOP_ITEM_POS, 1, 0);
  EXPECT_TRUE(ts::WaitUntil([&] {
    PtTestWait(100);
    return Listed("LATE") == 1;
  }, 30000));

  // A group choice clears the record type; a server change shows today.
  GuRecType = 1;
  std::snprintf(GszRecType, sizeof GszRecType, "N");
  SelectGroup("BOILER");
  EXPECT_EQ(GuRecType, 0);
  EXPECT_STREQ(GszRecType, "");
  EXPECT_STREQ(GszGroup, "BOILER");
  std::snprintf(GszFileName, sizeof GszFileName, "02.03.09");
  SelectServer("DEMO");
  EXPECT_STREQ(GszFileName, today);
  EXPECT_STREQ(GszGroup, "");
}

// The same event twice in one second makes two lines of the same text: the second is a new
// event all the same, and the refresh lists it.
TEST_F(EventDay, TheSameEventAgainIsListed) {
  const time_t now = std::time(nullptr);
  char yymmdd[7];
  std::strftime(yymmdd, sizeof yymmdd, "%y%m%d", std::localtime(&now));
  const AlarmEventRecord e = Event(double(now), "TWICE");
  WriteDay(yymmdd, {e});
  Open();
  ASSERT_EQ(nTotalEventCount, 1u);
  EXPECT_EQ(BuildEventList(1), -1);  // nothing new
  WriteDay(yymmdd, {e, e});
  EXPECT_EQ(BuildEventList(1), 2);
  EXPECT_EQ(Line(0), Line(1));
  EXPECT_EQ(BuildEventList(1), -1);
}

// The plant's colours on the dark list, lines in them as they have always been drawn
// (lightened, keeping their hue, by sixteenths until they read on the list's 0x202020), an
// active unacknowledged event's line filled with its colour under a black or white text. Only
// the line clicked has its text made to read on the selection bar as well, where it is drawn;
// the others keep their colours (made for the bar as well, every line was pushed to pastels).
// A filled line keeps its fill when selected, framed two pixels wide in a colour that reads on
// it.
TEST_F(EventDay, OnlyTheClickedLineIsColouredForTheBarInEveryColourOfThePlant) {
  Open();
  PtWidget_t* list = EventListWidget_g;
  ASSERT_NE(list, nullptr);
  const long listFill = PtGetLong(list, Pt_ARG_FILL_COLOR);
  const long bar = PtGetLong(list, Pt_ARG_SELECTION_FILL_COLOR);
  ASSERT_EQ(listFill, 0x202020);
  const int border = int(PtGetLong(list, Pt_ARG_BORDER_WIDTH));
  const PhDim_t* dim = nullptr;
  PtGetResource(list, Pt_ARG_DIM, &dim, 0);
  ASSERT_NE(dim, nullptr);
  const int width = dim->w;
  const struct {
    uint32_t colour, onList;  // the text colour of a line that is not filled
  } colours[] = {{0x00FF00, 0x00FF00}, {0xFF0000, 0xFF3F3F}, {0xFFFF00, 0xFFFF00},
                 {0x808080, 0x878787}, {0x0000FF, 0x7F7FFF}, {0xFFFFFF, 0xFFFFFF},
                 {0x000000, 0x8F8F8F}, {0x000080, 0x8F8FC7}, {0x006000, 0x5F9B5F},
                 {0x008000, 0x3F9F3F}, {0x00C000, 0x00C000}, {0x800000, 0xBF7F7F},
                 {0xC00000, 0xDB6F6F}, {0xFF00FF, 0xFF00FF}, {0xFF8000, 0xFF8000}};
  for (const auto& c : colours) {
    char name[16];
    std::snprintf(name, sizeof name, "C%06X", c.colour);
    // Newest first: the acknowledged event above the unacknowledged one.
    WriteDay("090309", {Event(At(9, 3, 1, 0), name, 0x6, c.colour), Event(At(9, 3, 1, 1), name, 0x2, c.colour)});
    ShowDay("09.03.09");
    ASSERT_EQ(nTotalEventCount, 2u) << name;
    const int h = PtGenListFirstItem(list)->size.h;
    const DvlListCell* cells[2] = {&GspEvList->cell, &GspEvList->next->cell};
    // What is behind line n's text while it is not selected; the text drawn on it.
    auto back = [&](int n) { return n == 1 ? long(c.colour) : listFill; };
    auto ink = [&](int n, long behind) {
      const int top = border + n * h;
      return long(PtTestInk(list, border + 3, top + 2, width - border - 4, top + h - 3, behind));
    };
    EXPECT_EQ(cells[0]->fill, -1);
    EXPECT_EQ(cells[0]->color, long(c.onList)) << std::hex << cells[0]->color;
    EXPECT_EQ(cells[1]->fill, long(c.colour));
    EXPECT_EQ(cells[1]->color, DvlTextOnFill(int32_t(c.colour)));
    for (int n = 0; n < 2; ++n) {
      SCOPED_TRACE(std::string(name) + " line " + std::to_string(n));
      const int top = border + n * h, bottom = top + h - 1;
      ASSERT_EQ(long(PtTestPixel(list, border + 2, top + h / 2)), back(n));
      EXPECT_EQ(ink(n, back(n)), cells[n]->color) << std::hex << ink(n, back(n));
      PtTestClickAt(list, 40, top + h / 2, Ph_BUTTON_SELECT, 1);
      ASSERT_EQ(PtGetLong(list, Dvl_ARG_LIST_CURRENT), n + 1);
      EXPECT_EQ(ink(1 - n, back(1 - n)), cells[1 - n]->color);  // the other line as before
      if (n == 1) {
        EXPECT_EQ(long(PtTestPixel(list, border + 2, top + h / 2)), back(n));  // inside the frame
        const long frame = long(PtTestPixel(list, border + 4, bottom));
        EXPECT_EQ(long(PtTestPixel(list, border + 4, bottom - 1)), frame);
        EXPECT_EQ(long(PtTestPixel(list, border + 1, top + h / 2)), frame);
        EXPECT_GE(DvlContrast(int32_t(frame), int32_t(back(n))), 4.5) << std::hex << frame;
        EXPECT_EQ(ink(n, back(n)), cells[n]->color);
      } else {
        EXPECT_EQ(long(PtTestPixel(list, border + 2, top + h / 2)), bar);
        EXPECT_GE(DvlContrast(int32_t(ink(n, bar)), int32_t(bar)), 4.5)
            << std::hex << ink(n, bar) << " on " << bar;
      }
    }
  }
}

// In a larger font (the operator's font list gives EventBoard twice the standard size) the pane's
// filters and buttons are wider than the screen: the window, no wider than the screen, scrolls
// them across, and Выход, Печать, Применить and Сбросить are reached at the scroll's end; the
// list stands under the scroll bar with three whole lines in that font (the buttons were past the
// screen's edge, out of reach, and the lines counted in the list's own smaller font).
TEST_F(EventDay, InALargeFontThePaneScrollsAcrossToItsButtons) {
  ASSERT_TRUE(ts::WriteFile(std::string(SystemDataPath()) + "/font.cfg", "FONT_EVENTBOARD = TextFont18\n"));
  std::vector<AlarmEventRecord> day;
  for (int i = 0; i < 6; ++i) day.push_back(Event(At(2, 3, 8, 10 * i), "ЙЁЩУ"));
  WriteDay("090302", day);
  Open();
  GnHourS = 0;
  GnHour = 24;
  ShowDay("02.03.09");
  ASSERT_EQ(PtTestWindowResize(window_, 40, 40), 0);
  PtTestWait(50);
  EXPECT_EQ(ts::ControlsNotWhole(window_), std::vector<std::string>{});
  PtWidget_t* scroll = PtTestFind(window_, "pane_scroll");
  PtWidget_t* pane = PtTestFind(window_, "ControlPane");
  ASSERT_NE(scroll, nullptr);
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(ts::ControlsNotWhole(pane), std::vector<std::string>{});
  PhArea_t room{}, controls{}, list{};
  PtWidgetArea(scroll, &room);
  PtWidgetArea(pane, &controls);
  PtWidgetArea(EventListWidget_g, &list);
  ASSERT_GT(controls.size.w, room.size.w) << "the pane fits: no scrolling to see";
  EXPECT_GE(list.pos.y, room.pos.y + room.size.h);
  const PtGenListItem_t* line = PtGenListFirstItem(EventListWidget_g);
  ASSERT_NE(line, nullptr);
  EXPECT_GE(list.size.h, 3 * line->size.h + 2 * PtGetLong(EventListWidget_g, Pt_ARG_BORDER_WIDTH))
      << "lines of " << line->size.h;
  const PhPoint_t end{static_cast<short>(controls.size.w - room.size.w), 0};
  PtSetResource(scroll, Pt_ARG_SCROLL_AREA_POS, &end, 0);
  PtTestWait(20);
  PhPoint_t shown{};
  PtWidgetOffset(scroll, &shown);
  for (const char* name : {"bExit", "PrintAlm1", "FiltApply", "FiltBtnReset"}) {
    SCOPED_TRACE(name);
    PtWidget_t* button = PtTestFind(window_, name);
    ASSERT_NE(button, nullptr);
    PhPoint_t at{};
    PhArea_t a{};
    PtWidgetOffset(button, &at);
    PtWidgetArea(button, &a);
    EXPECT_GE(at.x, shown.x);
    EXPECT_LE(at.x + a.size.w, shown.x + room.size.w);
  }
  // Made wide again, nothing to scroll: the list goes back under the pane.
  ASSERT_EQ(PtTestWindowResize(window_, 3000, 900), 0);
  PtTestWait(50);
  PtWidgetArea(scroll, &room);
  PtWidgetArea(EventListWidget_g, &list);
  PtWidgetArea(pane, &controls);
  EXPECT_EQ(room.size.h, controls.size.h);
  EXPECT_EQ(controls.size.w, room.size.w);
}

// On a screen smaller than the size the settings file gives (800 by 600, under a window
// manager, its frame as its theme draws it and with a border thicker than the one guessed before
// the frame is known), the window opens no larger than the screen, and closed without the
// operator sizing it leaves the file as it was (it wrote the screen's size as his; under the
// thicker border, the size the window was fitted to again once its frame was known).
class EventDayOnASmallScreen : public dovrel::test::OnASmallScreen<EventDay> {};
INSTANTIATE_TEST_SUITE_P(Borders, EventDayOnASmallScreen, ::testing::Values(0, 8));
TEST_P(EventDayOnASmallScreen, OpensWithinItAndKeepsTheFilesSize) {
  const std::string ini = std::string(SystemDataPath()) + "/EventBoard.ini";
  const std::string settings = "[Window]\nWidth=1200\nHeight=800\n";
  ASSERT_TRUE(ts::WriteFile(ini, settings));
  Open();
  // Whole on the screen once the window manager's own frame is known (it was fitted again to it
  // after the size it showed at was taken, and that was written as the operator's).
  ts::XDisplay::Frame frame;
  ASSERT_TRUE(PtTestWaitUntil([&] { return display_->Whole(frame = display_->FrameOf(PtWindowNativeId(window_))); }, 20000))
      << frame.x << "," << frame.y << " " << frame.w << "x" << frame.h;
  EXPECT_LE(frame.w, 800);
  EXPECT_LE(frame.h, 600);
  EXPECT_EQ(ts::ControlsNotWhole(window_), std::vector<std::string>{});
  EXPECT_EQ(close_win(), 0);
  EXPECT_EQ(ts::ReadFile(ini), settings);
}

TEST_F(EventDay, SettingsFile) {
  const std::string ini = std::string(SystemDataPath()) + "/EventBoard.ini";
  EXPECT_EQ(get_config_file(), 0);
  EXPECT_EQ(SaveEventBoardSize(750, 460), 0);  // unchanged: nothing written
  EXPECT_NE(access(ini.c_str(), F_OK), 0);
  EXPECT_EQ(SaveEventBoardSize(800, 500), 1);
  EXPECT_EQ(ts::ReadFile(ini),
            "[Window]\nMIN=1\nRESIZE=1\nHELP=1\nX=-1000\nY=-1000\nWidth=800\nHeight=500\n\n"
            "[Misc]\nPRINT=1\n");
  // PRINT 0 removes the print control; the size is the file's, as wide as the controls at
  // least (Выход was cut off at 700), and closed unchanged the window leaves the file as it was.
  ASSERT_TRUE(ts::WriteFile(ini, "[Window]\nWidth=700\nHeight=400\n[Misc]\nPRINT=0\n"));
  Open();
  EXPECT_EQ(ApGetWidgetPtr(window_, "PrintAlm1"), nullptr);
  PhArea_t area;
  PtWidgetArea(window_, &area);
  EXPECT_EQ(area.size.w, 750);
  EXPECT_EQ(area.size.h, 400);
  EXPECT_EQ(ts::CutWidgets(window_), std::vector<std::string>{});
  EXPECT_EQ(close_win(), 0);
  EXPECT_NE(ts::ReadFile(ini).find("Width=700\n"), std::string::npos);
  // A size the file cannot take is told, the file stays as it was, and the next close tries
  // again.
  const std::string before = ts::ReadFile(ini);
  {
    ts::FailingWrites broken(ini, "commit");
    gBoxes = 0;
    gLastBox.clear();
    unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
    EXPECT_EQ(SaveEventBoardSize(720, 420), -1);
    PhDim_t dim{720, 420};
    PtSetResource(window_, Pt_ARG_DIM, &dim, 0);
    EXPECT_EQ(close_win(), -1);
    PtAppRemoveTimer(timer);
    EXPECT_EQ(gBoxes, 1);
    EXPECT_EQ(gLastBox, "Размер окна не сохранён в файле " + ini);
    EXPECT_EQ(ts::ReadFile(ini), before);
  }
  EXPECT_EQ(close_win(), 1);
  EXPECT_NE(ts::ReadFile(ini).find("Width=720\nHeight=420"), std::string::npos);
}

// Made small by the operator, the window keeps its filters and buttons whole and a few lines
// of the list (Выход was cut off and could not be reached); made large again, the list takes the
// room. The least size is that of the controls the settings leave (without the print button).
// The print window keeps its fields and buttons.
TEST_F(EventDay, AWindowMadeSmallKeepsItsControlsAndAFewLines) {
  const std::string ini = std::string(SystemDataPath()) + "/EventBoard.ini";
  for (const char* settings : {"", "[Window]\nWidth=300\nHeight=120\n[Misc]\nPRINT=0\n"}) {
    SCOPED_TRACE(settings);
    if (*settings) ASSERT_TRUE(ts::WriteFile(ini, settings));
    Open();
    for (const PhDim_t size : {PhDim_t{200, 100}, PhDim_t{1000, 700}, PhDim_t{400, 150}}) {
      SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
      ASSERT_EQ(PtTestWindowResize(window_, size.w, size.h), 0);
      PhArea_t window{}, list{};
      PtWidgetArea(window_, &window);
      PtWidgetArea(EventListWidget_g, &list);
      EXPECT_EQ(ts::CutWidgets(window_), std::vector<std::string>{});
      EXPECT_GE(list.size.h, DvlListHeightFor(EventListWidget_g, 3));
      EXPECT_EQ(list.pos.y + list.size.h, window.size.h - 6) << "the list follows the window";
    }
    PtDestroyWidget(window_);
    window_ = nullptr;
  }
  // The print window made small keeps its fields and buttons whole.
  Open();
  PtWidget_t* print = OpenPrintWindow();
  ASSERT_NE(print, nullptr);
  ASSERT_EQ(PtTestWindowResize(print, 150, 60), 0);
  EXPECT_EQ(ts::CutWidgets(print), std::vector<std::string>{});
  PtDestroyWidget(print);
}

// The pages a printout hands over, as the texts of their lines.
std::vector<std::vector<std::string>> gPages;
void KeepPage(const AlmMsgPieces* buffer, int lines, const char*) {
  std::vector<std::string> page;
  for (int i = 0; i < lines; ++i) page.push_back(buffer[i].text);
  gPages.push_back(page);
}

TEST_F(EventDay, PrintedPages) {
  std::vector<AlarmEventRecord> day;
  for (int i = 0; i < 70; ++i) day.push_back(Event(At(4, 3, 1, i % 60) + 3600 * (i / 60), "P"));
  day.push_back(Event(At(4, 3, 5, 0), "LATE"));  // from the end hour on: not printed
  WriteDay("090304", day);
  Open();
  std::snprintf(GszFileName, sizeof GszFileName, "04.03.09");
  GnHour = 5;
  GnAlarmType = 1;  // not applied to the printout
  NumberofLines = 35;
  gPages.clear();
  EXPECT_EQ(PrintEvents(KeepPage), 2);
  ASSERT_EQ(gPages.size(), 2u);
  for (int p = 0; p < 2; ++p) {
    ASSERT_EQ(gPages[p].size(), 37u);
    const std::string& head = gPages[p][0];
    EXPECT_NE(head.find("Всего событий  70"), std::string::npos) << head;
    EXPECT_NE(head.find("Страниц  2"), std::string::npos) << head;
    EXPECT_NE(head.find("Страница  " + std::to_string(p + 1)), std::string::npos) << head;
    // The start of printing as the suite writes dates: DD.MM.YYYY hh:mm:ss.
    ASSERT_GE(head.size(), 19u);
    for (int c = 0; c < 19; ++c)
      EXPECT_TRUE(c == 2 || c == 5 ? head[c] == '.' : c == 10 ? head[c] == ' '
                  : c == 13 || c == 16 ? head[c] == ':' : std::isdigit(head[c]) != 0)
          << head;
    EXPECT_EQ(gPages[p][1], std::string(322, ' '));
  }
  EXPECT_EQ(gPages[0][2].rfind("04/03/09 01:00:00", 0), 0u) << gPages[0][2];
  EXPECT_EQ(gPages[1][36].rfind("04/03/09 02:09:00", 0), 0u) << gPages[1][36];
  // 36 events: a full page and a page of one.
  GnHour = 2;
  gPages.clear();
  day.resize(36);
  WriteDay("090304", day);
  EXPECT_EQ(PrintEvents(KeepPage), 2);
  ASSERT_EQ(gPages.size(), 2u);
  EXPECT_EQ(gPages[0].size(), 37u);
  EXPECT_EQ(gPages[1].size(), 3u);
  EXPECT_NE(gPages[1][0].find("Всего событий  36"), std::string::npos);

  // The page layout: each segment at its column, later ones moved past a wide one.
  AlmMsgPieces lines[2] = {*ConstructD(std::time(nullptr), 36, 2, 1), *ConstructD(0, 0, 0, 0)};
  std::vector<PrintLabel> labels = PageLayout(lines, 2, "helv18");
  ASSERT_EQ(labels.size(), 5u);
  EXPECT_EQ(labels[0].x, 0);
  EXPECT_EQ(labels[1].text, "Всего событий  36");
  EXPECT_EQ(labels[3].text, "Страница  1");
  for (int i = 0; i < 3; ++i) EXPECT_LE(labels[i].x + labels[i].width, labels[i + 1].x) << i;
  EXPECT_EQ(labels[4].y, labels[4].height);  // the blank line's one segment, on the second row
  EXPECT_EQ(labels[4].text, " ");

  // A page of event lines in the print window's font: every text inside the page printed, in
  // character cells of a fixed-pitch font.
  std::vector<AlmMsgPieces> page(3);
  page[0] = *ConstructD(std::time(nullptr), 36, 2, 1);
  page[1] = *ConstructD(0, 0, 0, 0);
  AlarmEventRecord wide = Event(At(4, 3, 1, 0), "A_RECORD_NAME_THAT_FILLS_ITS_FIELD");
  page[2] = *ConstructMP(&wide, GszEvServer);
  for (const char* font : {"helv24", "helv18b"}) {
    SCOPED_TRACE(font);
    std::vector<PrintLabel> placed = PageLayout(page.data(), 3, font);
    PhDim_t source = PageSource(placed, 3, font);
    for (const PrintLabel& label : placed)
      EXPECT_LE(label.x + label.width, int(source.w)) << label.text;
    PhRect_t e{};
    PhPoint_t at{0, 0};
    ASSERT_TRUE(PgExtentText(&e, &at, PrintFont(font).c_str(), "M", 1));
    const int cell = e.lr.x - e.ul.x + 1;
    EXPECT_EQ(placed.back().x % cell, 0);
    EXPECT_EQ(PrintFont(font).rfind("cour", 0), 0u);
  }

  // On the default printer: the pages of one job, together.
  ts::TempDir spool;
  setenv("DOVREL_PRINT_SPOOL", spool.path().c_str(), 1);
  setenv("DOVREL_PRINTER", "bmp", 1);
  EXPECT_EQ(print_to_printer(), 2);
  unsetenv("DOVREL_PRINT_SPOOL");
  unsetenv("DOVREL_PRINTER");
  std::vector<std::string> bmp;  // "<job>-<pid>-<seq>-<page>.bmp"
  if (DIR* d = opendir(spool.path().c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).find(".bmp") != std::string::npos) bmp.push_back(e->d_name);
    closedir(d);
  }
  ASSERT_EQ(bmp.size(), 2u);
  std::sort(bmp.begin(), bmp.end());
  EXPECT_EQ(bmp[0].substr(0, bmp[0].rfind('-')), bmp[1].substr(0, bmp[1].rfind('-')));
  EXPECT_EQ(bmp[0].substr(bmp[0].rfind('-')), "-001.bmp");
  EXPECT_EQ(bmp[1].substr(bmp[1].rfind('-')), "-002.bmp");

  // The print window: Escape presses its "Cancel", Enter its "Printer"; either closes it.
  static std::string pressed;
  auto key = [](unsigned long sym) {
    PtWidget_t* print = OpenPrintWindow();
    ASSERT_NE(print, nullptr);
    pressed.clear();
    for (const char* name : {"Printer", "Cancel"})
      PtAddCallback(ApGetWidgetPtr(print, name), Pt_CB_ARM, [](PtWidget_t* w, void*, PtCallbackInfo_t*) -> int {
        pressed = ApName(w);
        return Pt_CONTINUE;
      }, nullptr);
    PtWidget_t* lines = ApGetWidgetPtr(print, "NumberLines");
    ASSERT_NE(lines, nullptr);
    PtGiveFocus(lines, nullptr);
    PtTestKey(lines, sym, 0);
    EXPECT_FALSE(PtWidgetIsAlive(print));
  };
  setenv("DOVREL_PRINT_SPOOL", spool.path().c_str(), 1);
  setenv("DOVREL_PRINTER", "bmp", 1);
  key(Pk_Escape);
  EXPECT_EQ(pressed, "Cancel");
  key(Pk_Return);
  EXPECT_EQ(pressed, "Printer");
  unsetenv("DOVREL_PRINT_SPOOL");
  unsetenv("DOVREL_PRINTER");

  // No such printer, and a spool that fails at a page: told, the print window stays.
  for (int failing = 0; failing < 2; ++failing) {
    ts::TempDir broken;
    std::unique_ptr<ts::FailingWrites> disk;
    if (failing) disk = std::make_unique<ts::FailingWrites>(broken.path(), "commit");
    PtWidget_t* print = PrintAnswered(broken.path(), failing ? "bmp" : "no-such-printer");
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(gBoxes, 1) << failing;
    EXPECT_EQ(gLastBox, "Журнал событий не напечатан: принтер недоступен или печать не удалась");
    EXPECT_TRUE(PtWidgetIsAlive(print)) << failing;
    PtDestroyWidget(print);
  }
}

// What a page printer does at the printout's first page (null: nothing), and the event lines
// (not the header and the blank line) of the pages printed.
void (*gAtFirstPage)() = nullptr;
int gEventLines = 0;
void CountPage(const AlmMsgPieces* buffer, int lines, const char* font) {
  KeepPage(buffer, lines, font);
  gEventLines += lines - 2;
  if (gPages.size() == 1 && gAtFirstPage) gAtFirstPage();
}
DemoServer* gServer = nullptr;
std::string gDayFile;
std::vector<AlarmEventRecord> gLater;

// A printout whose reads of the events fail (the server lost, or refusing) is told, not passed
// for the day's events; events logged while it prints do not run its pages past what their
// headers count.
TEST_F(EventDay, APrintoutShortOfTheDaysEventsIsTold) {
  // The list shown is today's, read again each second: with the server lost it tells its own
  // short read once (a box of its own, answered here, not the printout's).
  struct ListBoxAnswered {
    unsigned timer = PtAppAddTimer(20, 20, [](void*, unsigned) -> int {
      PtWidget_t* message = PtTestFind(nullptr, "message");
      if (message && PtTestIsVisible(message) &&
          std::string(PtTestText(message)).find("Список событий неполон") != std::string::npos)
        PtTestClick(PtTestFind(PtGetWindow(message), "btn1"));
      return Pt_CONTINUE;
    }, nullptr);
    ~ListBoxAnswered() { PtAppRemoveTimer(timer); }
  } list_box;
  std::vector<AlarmEventRecord> day;
  for (int i = 0; i < 150; ++i) day.push_back(Event(At(7, 3, 1 + i / 60, i % 60), "E"));
  WriteDay("090307", day);
  Open();
  std::snprintf(GszFileName, sizeof GszFileName, "07.03.09");
  GnHourS = 0;
  GnHour = 24;
  NumberofLines = 35;
  gServer = &server_;
  gDayFile = events_ + "/090307";

  // 20 events logged while the first page prints: the pages hold the 150 counted.
  gLater = day;
  for (int i = 0; i < 20; ++i) gLater.push_back(Event(At(7, 3, 4, i), "LATER"));
  gAtFirstPage = [] {
    ASSERT_TRUE(ts::WriteFile(gDayFile, std::string(reinterpret_cast<const char*>(gLater.data()),
                                                     gLater.size() * sizeof(AlarmEventRecord))));
  };
  gPages.clear();
  gEventLines = 0;
  bool complete = false;
  EXPECT_EQ(PrintEvents(CountPage, &complete), 5);
  EXPECT_TRUE(complete);
  EXPECT_EQ(gEventLines, 150);
  ASSERT_EQ(gPages.size(), 5u);
  EXPECT_NE(gPages[4][0].find("Страниц  5"), std::string::npos) << gPages[4][0];
  EXPECT_EQ(gPages[4].size(), 12u);
  WriteDay("090307", day);

  // The server lost while the first page prints: the pages of the events read, told short.
  gAtFirstPage = [] { gServer->Halt(); };
  gPages.clear();
  gEventLines = 0;
  complete = true;
  EXPECT_EQ(PrintEvents(CountPage, &complete), 4);  // the first reply's 140 events
  EXPECT_FALSE(complete);
  EXPECT_EQ(gEventLines, 140);
  gAtFirstPage = nullptr;

  // A server that refuses the reads: nothing printed, told, and the print window stays.
  setenv("DOVREL_TEST_REFUSE_REQUESTS", "80", 1);
  const std::string problem = server_.Resume(true);
  unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
  ASSERT_EQ(problem, "");
  ts::TempDir spool;
  PtWidget_t* print = PrintAnswered(spool.path(), "bmp");
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(gBoxes, 1);
  EXPECT_EQ(gLastBox, "Печать журнала событий прервана: не все события удалось прочитать");
  EXPECT_TRUE(PtWidgetIsAlive(print));
  if (PtWidgetIsAlive(print)) PtDestroyWidget(print);
  gServer = nullptr;
}

// Acknowledgement lines name who acknowledged at their end: the list widened with the window
// shows each whole, the export writes it whole, and the printout prints the same line whole,
// inside the page's margins.
TEST_F(EventDay, AnAcknowledgementLineIsWholeOnScreenInTheFileAndInPrint) {
  auto cp866 = [](const char* utf8) {
    char out[128];
    unc_to_cp866(utf8, out, sizeof out);
    return std::string(out);
  };
  AlarmEventRecord numeric = Event(At(5, 3, 10, 0), "", 0x2 | 0x1000000);
  SetAlarmText(numeric.body.alarm.group, cp866("КОТЕЛЬНАЯ").c_str());
  SetAlarmText(numeric.body.alarm.record, cp866("ТЕМПЕРАТУРА_ДЫМОВЫХ_ГАЗОВ_КОТЛА_2").c_str());
  SetAlarmText(numeric.body.alarm.units, cp866("°C").c_str());
  numeric.userNode = 1;
  SetAlarmText(numeric.body.alarm.user, "engineer");
  numeric.body.alarm.detail.numeric.precision = 1;
  numeric.body.alarm.detail.numeric.limit = 450;
  AlarmEventRecord logical = Event(At(5, 3, 11, 0), "", 0x2);
  logical.recordType = 2;
  SetAlarmText(logical.body.alarm.group, cp866("КОТЕЛЬНАЯ").c_str());
  SetAlarmText(logical.body.alarm.record, cp866("ПЛАМЯ_ГОРЕЛКИ_КОТЛА_2").c_str());
  SetAlarmText(logical.body.alarm.units, cp866("Погасло").c_str());
  logical.userNode = 1;
  SetAlarmText(logical.body.alarm.user, "operator");
  WriteDay("090305", {numeric, logical});
  const std::vector<std::string> ends = {"Тревога квитирована (operator,1)",
                                         "Верхний аварийный предел (квит.) (engineer,1)"};
  Open();
  // No size saved: the window opens wide enough for each line whole, who acknowledged too.
  PtTestWait(200);
  GnHourS = 0;
  GnHour = 24;
  ShowDay("05.03.09");
  ASSERT_EQ(nTotalEventCount, 2u);
  {
    PhArea_t opened{};
    PtWidgetArea(EventListWidget_g, &opened);
    const char* font = PtGetString(EventListWidget_g, Pt_ARG_LIST_FONT);
    for (int i = 0; i < 2; ++i) {
      std::string line = Line(i);
      line.erase(line.find_last_not_of(' ') + 1);
      const DvlListItem* items = static_cast<const DvlListItem*>(
          PtGetData(EventListWidget_g, Dvl_ARG_LIST_ITEMS, nullptr));
      ASSERT_NE(items, nullptr);
      PhRect_t e{};
      PhPoint_t at{0, 0};
      ASSERT_TRUE(PgExtentText(&e, &at, items[i].font ? items[i].font : font, line.c_str(),
                               int(line.size())));
      EXPECT_LE(e.lr.x - e.ul.x + 1, opened.size.w - 2 * 2 - 16 - 2 * 3) << line;
    }
  }
  // The operator widens the window: the list follows it.
  PtTestWindowResize(window_, 1598, 600);
  PtTestWait(200);  // what the start left pending is done before the day is chosen
  PhArea_t list{};
  PtWidgetArea(EventListWidget_g, &list);
  EXPECT_EQ(list.size.w, 1598 - 6);
  GnHourS = 0;
  GnHour = 24;
  ShowDay("05.03.09");
  ASSERT_EQ(nTotalEventCount, 2u);
  // On screen: each line's text, its padding aside, within the list's row.
  const char* font = PtGetString(EventListWidget_g, Pt_ARG_LIST_FONT);
  for (int i = 0; i < 2; ++i) {
    std::string line = Line(i);
    line.erase(line.find_last_not_of(' ') + 1);
    EXPECT_TRUE(line.size() >= ends[i].size() &&
                line.compare(line.size() - ends[i].size(), ends[i].size(), ends[i]) == 0)
        << line;
    const DvlListItem* items = static_cast<const DvlListItem*>(
        PtGetData(EventListWidget_g, Dvl_ARG_LIST_ITEMS, nullptr));
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(std::string(items[i].cells[0].text).substr(0, line.size()), line);
    PhRect_t e{};
    PhPoint_t at{0, 0};
    ASSERT_TRUE(PgExtentText(&e, &at, items[i].font ? items[i].font : font, line.c_str(),
                             int(line.size())));
    // The row: the list less its frame, the scroll bar and the cell's margins.
    EXPECT_LE(e.lr.x - e.ul.x + 1, list.size.w - 2 * 2 - 16 - 2 * 3) << line;
  }
  // In the file.
  ts::TempDir out;
  std::snprintf(OutputPath, sizeof OutputPath, "%s", out.path().c_str());
  unsigned answer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  EXPECT_EQ(print_to_file("ack.dat"), 1);
  EXPECT_STREQ(GszFileName, "05.03.09");  // the box took the focus: the day shown stays
  PtAppRemoveTimer(answer);
  std::string file = ts::ReadFile(out.path() + "/ack.dat");
  for (const std::string& end : ends) EXPECT_NE(file.find(end + "\n"), std::string::npos) << file;
  // On paper: the same lines, whole, inside the margins.
  gPages.clear();
  NumberofLines = 35;
  EXPECT_EQ(PrintEvents(KeepPage), 1);
  ASSERT_EQ(gPages.size(), 1u);
  ASSERT_EQ(gPages[0].size(), 4u);
  for (int i = 0; i < 2; ++i) {
    const std::string& printed = gPages[0][2 + i];
    EXPECT_NE(file.find(printed + "\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find(ends[1 - i]), std::string::npos) << printed;  // oldest first
  }
  std::vector<AlmMsgPieces> page(4);
  page[0] = *ConstructD(std::time(nullptr), 2, 1, 1);
  page[1] = *ConstructD(0, 0, 0, 0);
  page[2] = *EventPrintLine(&numeric, GszEvServer);
  page[3] = *EventPrintLine(&logical, GszEvServer);
  for (const char* f : {"helv24", "helv18"}) {
    std::vector<PrintLabel> labels = PageLayout(page.data(), 4, f);
    PhDim_t source = PageSource(labels, 4, f);
    PhRect_t e{};
    PhPoint_t at{0, 0};
    ASSERT_TRUE(PgExtentText(&e, &at, PrintFont(f).c_str(), "M", 1));
    const int margin = kPrintMarginCells * (e.lr.x - e.ul.x + 1);
    for (const PrintLabel& label : labels)
      EXPECT_LE(margin + label.x + label.width + margin, int(source.w)) << f << label.text;
  }
}

// An event whose time stamp is no time (a damaged day file) is listed where it was read; the
// older events after it are listed too.
TEST_F(EventDay, AnEventWithoutATimeEndsNothing) {
  WriteDay("090306", {Event(At(6, 3, 9, 0), "OLDER"),
                      Event(std::numeric_limits<double>::quiet_NaN(), "NOTIME"),
                      Event(1e300, "FARAWAY"), Event(At(6, 3, 10, 0), "NEWER")});
  Open();
  GnHourS = 5;
  GnHour = 24;
  ShowDay("06.03.09");
  ASSERT_EQ(nTotalEventCount, 4u);
  EXPECT_NE(Line(3).find("OLDER"), std::string::npos) << Line(3);
  // Not the hour of whatever time was read before.
  ASSERT_EQ(EventHour(At(6, 3, 23, 0)), 23);
  EXPECT_EQ(EventHour(std::numeric_limits<double>::quiet_NaN()), 5);
  ASSERT_EQ(EventHour(At(6, 3, 23, 0)), 23);
  EXPECT_EQ(EventHour(-1e300), 5);
}

// A level or an hour set in its control and not yet applied leaves the list as it is read:
// the events read on as the list is scrolled are those of the filters it was read under.
TEST_F(EventDay, ReadingOnKeepsTheFiltersTheListWasReadUnder) {
  // 04.03.09: 300 events a minute apart from 01:00, every other one of level 5.
  std::vector<AlarmEventRecord> day;
  for (int i = 0; i < 300; ++i) {
    day.push_back(Event(At(4, 3, 1 + i / 60, i % 60), ("E" + std::to_string(i)).c_str()));
    day.back().level = i % 2 ? 5 : 2;
  }
  WriteDay("090304", day);
  Open();
  ShowDay("04.03.09");
  ASSERT_EQ(nTotalEventCount, 140u);
  const struct {
    const char* control;
    int value;
  } cases[] = {{"Level", 5}, {"HourS", 5}, {"Hour", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    ShowDay("04.03.09");
    PtWidget_t* w = PtTestFind(window_, c.control);
    PtTestClick(w);
    PtTestKey(w, 'a', Pk_KM_Ctrl);
    PtTestType(w, std::to_string(c.value).c_str());
    PtTestKey(w, Pk_Return, 0);
    BuildEventList(0);  // scrolled to the end
    ASSERT_EQ(nTotalEventCount, 280u);
    EXPECT_NE(Line(140).find("E159 "), std::string::npos) << Line(140);
    EXPECT_NE(Line(279).find("E20 "), std::string::npos) << Line(279);
    ResetFilter();
  }
}

// A read of the events that fails (the server lost, the reads refused, the reader still busy,
// the day's file gone under the list) is told once, not passed for the end of the day: the
// count marks the list short, and the next scroll reads on once the server answers. A day
// without a file is a day without events.
TEST_F(EventDay, AListShortOfTheDaysEventsIsToldAndReadsOn) {
  std::vector<AlarmEventRecord> day;
  for (int i = 0; i < 300; ++i) day.push_back(Event(At(8, 3, 1 + i / 60, i % 60), "E"));
  WriteDay("090308", day);
  Open();
  PtWidget_t* count = PtTestFind(window_, "e_cnt_rec");
  const std::string told = "Список событий неполон: не все события удалось прочитать";
  gBoxes = 0;
  gLastBox.clear();
  // Every box answered, the test's too many boxes counted rather than left up.
  const unsigned timer = PtAppAddTimer(20, 20, [](void* data, unsigned id) -> int {
    AnswerBox(data, id);
    return Pt_CONTINUE;
  }, nullptr);
  // Up to the top and down to the end again, as the operator scrolls to try again.
  auto ScrollToEnd = [&] {
    PtSetResource(EventListWidget_g, Pt_ARG_TOP_ITEM_POS, 1, 0);
    PtTestWait(50);
    PtSetResource(EventListWidget_g, Pt_ARG_TOP_ITEM_POS, long(nTotalEventCount), 0);
    PtTestWait(50);
  };
  // The refusals: "" the server stopped; else the status the server's refusals of the event
  // reads carry (0 refused, 10 busy, -1 no such file).
  for (const char* refusal : {"", "80", "80:10", "80:-1"}) {
    SCOPED_TRACE(refusal);
    ShowDay("08.03.09");
    ASSERT_EQ(nTotalEventCount, 140u);
    EXPECT_STREQ(PtTestText(count), "140");
    gBoxes = 0;
    gLastBox.clear();
    server_.Halt();
    if (*refusal) {
      setenv("DOVREL_TEST_REFUSE_REQUESTS", refusal, 1);
      const std::string problem = server_.Resume(true);
      unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
      ASSERT_EQ(problem, "");
    }
    ScrollToEnd();
    EXPECT_TRUE(PtTestWaitUntil([] { return gBoxes > 0; }, 20000));
    EXPECT_EQ(gLastBox, told);
    EXPECT_EQ(nTotalEventCount, 140u);
    EXPECT_STREQ(PtTestText(count), "140+");
    // Scrolled again while the reads still fail: the list as it was, not told again.
    ScrollToEnd();
    EXPECT_EQ(gBoxes, 1);
    EXPECT_STREQ(PtTestText(count), "140+");
    // The server answering again: the next scroll reads on.
    server_.Halt();
    ASSERT_EQ(server_.Resume(true), "");
    ScrollToEnd();
    EXPECT_EQ(nTotalEventCount, 280u);
    EXPECT_STREQ(PtTestText(count), "280");
    ScrollToEnd();
    EXPECT_EQ(nTotalEventCount, 300u);
    EXPECT_STREQ(PtTestText(count), "300");
    EXPECT_EQ(EndEv, 1);
    EXPECT_EQ(gBoxes, 1);
  }

  // A list read anew while the server is lost: no events known, not none.
  gBoxes = 0;
  gLastBox.clear();
  server_.Halt();
  ShowDay("08.03.09");
  EXPECT_TRUE(PtTestWaitUntil([] { return gBoxes > 0; }, 20000));
  EXPECT_EQ(gLastBox, told);
  EXPECT_EQ(nTotalEventCount, 0u);
  EXPECT_STREQ(PtTestText(count), "?");
  ASSERT_EQ(server_.Resume(true), "");
  // A day without a file: no events, and nothing to tell.
  gBoxes = 0;
  ShowDay("09.03.09");
  PtTestWait(100);
  EXPECT_EQ(gBoxes, 0);
  EXPECT_EQ(nTotalEventCount, 0u);
  EXPECT_STREQ(PtTestText(count), "0");
  EXPECT_EQ(EndEv, 1);
  PtAppRemoveTimer(timer);
}

// A record name typed into the record selector filters the events by it, as one chosen does.
TEST_F(EventDay, ARecordNameTypedFiltersTheEvents) {
  std::vector<AlarmEventRecord> day;
  for (int i = 0; i < 40; ++i)
    day.push_back(Event(At(5, 3, 1, i), i % 4 ? "PRESSURE" : "FLAME_FAIL"));
  WriteDay("090305", day);
  Open();
  ShowDay("05.03.09");
  ASSERT_EQ(nTotalEventCount, 40u);
  PtWidget_t* record = PtTestFind(window_, "CbxRecord");
  PtTestType(record, "FLAME_FAIL");
  PtTestClick(PtTestFind(window_, "FiltApply"));
  ShowDay("05.03.09");
  EXPECT_EQ(nTotalEventCount, 10u);
  for (unsigned i = 0; i < nTotalEventCount; ++i)
    EXPECT_NE(Line(int(i)).find("FLAME_FAIL"), std::string::npos) << Line(int(i));
}

// A server name typed into the selector longer than a server name is refused in a box (28008):
// cut to its first 12 characters, it named another server, whose events were shown. The
// server shown and the group chosen stay.
TEST_F(EventDay, AServerNameTypedTooLongIsRefused) {
  Open();
  SelectGroup("BOILER");
  gBoxes = 0;
  gLastBox.clear();
  const unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
  const int result = SelectServer("DEMO_BOILER_2X");
  PtAppRemoveTimer(timer);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(gBoxes, 1);
  EXPECT_NE(gLastBox.find("DEMO_BOILER_2X"), std::string::npos) << gLastBox;
  EXPECT_STREQ(GszEvServer, "DEMO");
  EXPECT_STREQ(GszGroup, "BOILER");
  EXPECT_STREQ(PtTestText(PtTestFind(window_, "CbxServer")), "DEMO");
}

// The day list that cannot be had (the server stopped, or refusing the list) is told in words
// with the server and the reason; the day shown stays. It did nothing, as a server without days.
TEST_F(EventDay, ADayListThatCannotBeHadIsTold) {
  WriteDay("090308", {Event(At(8, 3, 1, 0), "E")});
  Open();
  ShowDay("08.03.09");
  const std::string shown = PtTestText(PtTestFind(window_, "DateSel"));
  const struct {
    const char* refusal;  // "" the server stopped
    const char* reason;
  } cases[] = {{"", "нет связи с сервером"}, {"81:-1", "сервер отказал в запросе (код -1)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    server_.Halt();
    if (*c.refusal) {
      setenv("DOVREL_TEST_REFUSE_REQUESTS", c.refusal, 1);
      const std::string problem = server_.Resume(true);
      unsetenv("DOVREL_TEST_REFUSE_REQUESTS");
      ASSERT_EQ(problem, "");
    }
    gBoxes = 0;
    gLastBox.clear();
    const unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
    PtTestClick(PtTestFind(window_, "DateSel"));
    EXPECT_TRUE(PtTestWaitUntil([] { return gBoxes > 0; }, 10000));
    PtAppRemoveTimer(timer);
    EXPECT_EQ(gBoxes, 1);
    EXPECT_EQ(gLastBox, std::string("Список дней событий сервера DEMO не получен: ") + c.reason);
    EXPECT_EQ(PtTestText(PtTestFind(window_, "DateSel")), shown);
    EXPECT_STREQ(GszFileName, "08.03.09");
    server_.Halt();
    ASSERT_EQ(server_.Resume(true), "");
  }
}

// A day whose events cannot be read (a directory under the day's name, the event directory
// gone) is told with its cause in the list, the export and the printout: it was shown as a day
// without events, and exported and printed as one.
TEST_F(EventDay, ADayThatCannotBeReadIsToldWhyNotShownEmpty) {
  Open();
  std::snprintf(OutputPath, sizeof OutputPath, "%s", tree_.path().c_str());
  const std::string kept = events_ + ".kept";
  const struct {
    bool dirGone;  // the event directory moved away; else a directory under the day's name
    const char* reason;
  } cases[] = {{false, "путь файла дня на сервере ведёт не к файлу"},
               {true, "каталог файлов не найден на сервере"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    if (c.dirGone) ASSERT_EQ(rename(events_.c_str(), kept.c_str()), 0);
    else ASSERT_EQ(mkdir((events_ + "/090310").c_str(), 0700), 0);
    gBoxes = 0;
    gLastBox.clear();
    // Every box answered: the list's, then the export's.
    const unsigned timer = PtAppAddTimer(20, 20, [](void* data, unsigned id) -> int {
      AnswerBox(data, id);
      return Pt_CONTINUE;
    }, nullptr);
    ShowDay("10.03.09");
    EXPECT_TRUE(PtTestWaitUntil([] { return gBoxes > 0; }, 10000));
    EXPECT_EQ(gLastBox, std::string("Список событий неполон: не все события удалось прочитать: ") + c.reason);
    EXPECT_STREQ(PtTestText(PtTestFind(window_, "e_cnt_rec")), "?");
    gBoxes = 0;
    EXPECT_EQ(print_to_file(nullptr), 0);
    EXPECT_EQ(gBoxes, 1);
    EXPECT_EQ(gLastBox, "Чтение событий прервано: файл " + tree_.path() + "/10.03.09EV.dat не записан: " +
                            c.reason);
    EXPECT_NE(access((tree_.path() + "/10.03.09EV.dat").c_str(), F_OK), 0);
    PtAppRemoveTimer(timer);
    ts::TempDir spool;
    PtWidget_t* print = PrintAnswered(spool.path(), "bmp");
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(gLastBox, std::string("Печать журнала событий прервана: не все события удалось прочитать: ") +
                            c.reason);
    if (PtWidgetIsAlive(print)) PtDestroyWidget(print);
    if (c.dirGone) ASSERT_EQ(rename(kept.c_str(), events_.c_str()), 0);
    else rmdir((events_ + "/090310").c_str());
  }
}

// The server's event directory that cannot be read (missing, or a file in its place) is told
// with its cause: it was told as the user's lack of rights. The day shown stays.
TEST_F(EventDay, ADayListWhoseDirectoryCannotBeReadTellsWhy) {
  WriteDay("090308", {Event(At(8, 3, 1, 0), "E")});
  Open();
  ShowDay("08.03.09");
  const std::string kept = events_ + ".kept";
  ASSERT_EQ(rename(events_.c_str(), kept.c_str()), 0);
  const struct {
    bool file;  // a file where the directory stands
    const char* reason;
  } cases[] = {{false, "каталог файлов не найден на сервере"},
               {true, "путь каталога файлов на сервере ведёт не к каталогу"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    if (c.file) ASSERT_TRUE(ts::WriteFile(events_, ""));
    gBoxes = 0;
    gLastBox.clear();
    const unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
    PtTestClick(PtTestFind(window_, "DateSel"));
    EXPECT_TRUE(PtTestWaitUntil([] { return gBoxes > 0; }, 10000));
    PtAppRemoveTimer(timer);
    EXPECT_EQ(gLastBox, std::string("Список дней событий сервера DEMO не получен: ") + c.reason);
    EXPECT_STREQ(GszFileName, "08.03.09");
  }
  unlink(events_.c_str());
  ASSERT_EQ(rename(kept.c_str(), events_.c_str()), 0);
}

// Filter fields set and not applied leave today's list read under the filters it shows: a new
// event is listed as those filters list it (it was read again under the fields set, and the
// list emptied). Applied, the fields shown are the filters, a Russian letter typed into the
// middle of a record's name kept.
TEST_F(EventDay, TodaysListKeepsItsFiltersUntilApplied) {
  const time_t now = std::time(nullptr);
  char yymmdd[7];
  std::strftime(yymmdd, sizeof yymmdd, "%y%m%d", std::localtime(&now));
  const std::string sensor = Utf8ToCp866("ДАТЧИК");
  std::vector<AlarmEventRecord> day;
  for (int i = 0; i < 4; ++i) {
    day.push_back(Event(double(now - 4 + i), i % 2 ? sensor.c_str() : "PUMP"));
    day.back().level = i < 2 ? 5 : 2;
  }
  WriteDay(yymmdd, day);
  Open();
  ASSERT_EQ(nTotalEventCount, 4u);
  for (const char* control : {"Level", "HourS"}) {
    PtWidget_t* w = PtTestFind(window_, control);
    PtTestClick(w);
    PtTestKey(w, 'a', Pk_KM_Ctrl);
    PtTestType(w, std::string(control) == "Level" ? "5" : "23");
    PtTestKey(w, Pk_Return, 0);
  }
  PtWidget_t* record = PtTestFind(window_, "CbxRecord");
  PtTestType(record, "ДАТЧК");
  PtTestKey(record, Pk_Left, 0);
  PtTestType(record, "И");
  ASSERT_STREQ(PtTestText(record), "ДАТЧИК");
  day.push_back(Event(double(now), "NEWEST"));
  WriteDay(yymmdd, day);
  ASSERT_TRUE(ts::WaitUntil([&] {
    PtTestWait(100);
    return Line(0).find("NEWEST") != std::string::npos;
  }, 10000)) << Line(0) << " of " << nTotalEventCount;
  EXPECT_EQ(nTotalEventCount, 5u);
  EXPECT_STREQ(GszRecordPattern, "*");
  // Applied: level 5 and the record typed (the first hour back to 0, so that today's events
  // are listed whatever the hour).
  PtWidget_t* first = PtTestFind(window_, "HourS");
  PtTestClick(first);
  PtTestKey(first, 'a', Pk_KM_Ctrl);
  PtTestType(first, "0");
  PtTestKey(first, Pk_Return, 0);
  PtTestClick(PtTestFind(window_, "FiltApply"));
  EXPECT_EQ(std::string(GszRecordPattern), sensor);
  ASSERT_EQ(nTotalEventCount, 1u);
  EXPECT_NE(Line(0).find("ДАТЧИК"), std::string::npos) << Line(0);
  EXPECT_STREQ(PtTestText(record), "ДАТЧИК");
}

// A record name with a character without a CP866 code, or too long for its field, typed into
// the record selector is refused in words at Apply: nothing is filtered by another name (it
// was stored as other letters, or the filter applied without it), the list stays as it was
// read, and the typing stays to be mended.
TEST_F(EventDay, ATypedNameWithoutCodeOrTooLongIsRefusedInWords) {
  std::vector<AlarmEventRecord> day;
  for (int i = 0; i < 6; ++i) day.push_back(Event(At(6, 3, 1, i), i % 2 ? "PUMP" : "FAN"));
  WriteDay("090306", day);
  Open();
  ShowDay("06.03.09");
  ASSERT_EQ(nTotalEventCount, 6u);
  const std::string noCode = "Нет кода в CP866";
  const struct {
    const char* field;
    std::string typed, told;
  } cases[] = {{"CbxRecord", "PUMP«1»", noCode},
               {"CbxRecord", "PUMP—1", noCode},
               {"CbxRecord", std::string(81, 'P'), "80"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    PtWidget_t* w = PtTestFind(window_, c.field);
    PtTestKey(w, 'a', Pk_KM_Ctrl);
    PtTestType(w, c.typed.c_str());
    gBoxes = 0;
    gLastBox.clear();
    const unsigned timer = PtAppAddTimer(20, 20, AnswerBox, nullptr);
    PtTestClick(PtTestFind(window_, "FiltApply"));
    PtAppRemoveTimer(timer);
    EXPECT_EQ(gBoxes, 1);
    if (c.told == noCode) EXPECT_NE(gLastBox.find("CP866"), std::string::npos) << gLastBox;
    else EXPECT_NE(gLastBox.find("длиннее"), std::string::npos) << gLastBox;
    EXPECT_STREQ(GszRecord, "");
    EXPECT_STREQ(GszGroup, "");
    EXPECT_STREQ(GszRecordPattern, "*");
    EXPECT_STREQ(GszGroupPattern, "*");
    EXPECT_EQ(nTotalEventCount, 6u);
    EXPECT_EQ(PtTestText(w), c.typed);
    PtTestKey(w, 'a', Pk_KM_Ctrl);
    PtTestKey(w, Pk_Delete, 0);
  }
}

// A value too long for its option would name another directory, format file or single
// instance once cut (the cut names exist here): the start is refused, the defaults kept.
TEST_F(EventDay, StartRefusesAValueTooLongForItsOption) {
  std::string directory = tree_.path() + "/x";
  while (directory.size() < 1024)
    directory += "/" + std::string(std::min<size_t>(200, 1024 - directory.size() - 1), 'd');
  ASSERT_EQ(directory.size(), 1024u);
  ASSERT_EQ(std::system(("mkdir -p '" + directory + "'").c_str()), 0);
  const std::string cutFile(255, 'a');
  ASSERT_TRUE(ts::WriteFile(std::string(SystemDataPath()) + "/" + cutFile, ""));
  const struct {
    const char* option;
    std::string value;
  } cases[] = {{"-O", directory + "/events"},
               {"-f", cutFile + "aaaa"},
               {"-n", "qvas/EVENTBOARD_OF_THE_BOILER_HOUSE_2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    std::string arg0 = "EventBoard", option = c.option, value = c.value;
    char* args[] = {arg0.data(), option.data(), value.data(), nullptr};
    ApInitialize(3, args);
    EXPECT_EQ(InitDisp(3, args), 1);
    EXPECT_STREQ(OutputPath, EventDataPath());
  }
}

// A configuration root so long that the default export directory does not fit: cut, it would
// be <root>/Event, another directory, into which the exports would go. The start is refused
// and told; a directory given with -O is taken all the same.
TEST_F(EventDay, AnExportDirectoryTooLongByDefaultIsRefusedNotCut) {
  const std::string root = ts::DeepDir(tree_.path(), sizeof OutputPath - 1 - strlen("/Event"));
  ASSERT_NE(root, "");
  ASSERT_EQ(mkdir((root + "/Event").c_str(), 0777), 0);
  const std::string conf = getenv("CONFPATH");
  setenv("CONFPATH", root.c_str(), 1);
  ZarnPathsReset();
  std::string arg0 = "EventBoard";
  char* args[] = {arg0.data(), nullptr};
  ApInitialize(1, args);
  testing::internal::CaptureStdout();
  const int result = InitDisp(1, args);
  const std::string told = testing::internal::GetCapturedStdout();
  setenv("CONFPATH", conf.c_str(), 1);
  ZarnPathsReset();
  EXPECT_EQ(result, 1);
  EXPECT_NE(std::string(OutputPath), root + "/Event");
  EXPECT_NE(told.find("1024"), std::string::npos) << told;
}

// Every line reads on its background: a colour that does on the list's dark fill is kept, a dark
// one (an operator value's blue) is lightened; on a fill of its own colour the text is black or
// white, whichever reads.
TEST(EventLines, Colours) {
  struct Case {
    uint32_t flags, colour;
    int32_t text, fill;  // text -2: any colour that reads on the list
  } cases[] = {
      {0x6, 0x000000, 0xFFFFFF, 0x000000},  // active, unacknowledged, colour 0: white on black
      {0x6, 0xFF0000, 0x000000, 0xFF0000},
      {0x6, 0x0000FF, 0xFFFFFF, 0x0000FF},
      {0x2, 0x00FF00, 0x00FF00, -1},
      {0x4, 0x0000FF, -2, -1},
      {0x0, 0x000080, -2, -1},
      {0x0, 0x000000, -2, -1},
  };
  for (const Case& c : cases) {
    int32_t text = 7, fill = 7;
    EventLineColours(Event(0, "R", c.flags, c.colour), &text, &fill);
    if (c.text == -2) EXPECT_GE(DvlContrast(text, 0x202020), 4.5) << std::hex << c.colour << " " << text;
    else EXPECT_EQ(text, c.text) << std::hex << c.colour;
    EXPECT_EQ(fill, c.fill);
    if (c.text == -2 && (c.colour & 0x0000FF)) EXPECT_GT(text & 0xFF, (text >> 16) & 0xFF);  // still blue
  }
}

}  // namespace
