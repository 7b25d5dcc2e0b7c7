// AlarmGate against the server: the flags a disable and an enable leave, the operator events,
// the password, focus loss and the refusals at start.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/msgtext.h"
#include "data/AlarmGate/alarmgate.h"
#include "data/pointdlg/tests/pointdlg_fixture.h"

namespace {

using namespace pointdlg_test;

class Gate : public PointDialogTest {
 protected:
  Gate() : PointDialogTest("AlarmGate", Init, AgOpenWindow) {}
  void SetUp() override {
    PointDialogTest::SetUp();
    QuitOnLostFocus = 1;
  }
  // Sets and clears flag bits of a record directly.
  void Poke(int type, const char* record, uint32_t set, uint32_t clear) {
    uint16_t index = uint16_t(Index(type, record));
    uint8_t head[68];
    ASSERT_EQ(CSQuery(11, DemoServer::kName, nullptr, type, nullptr, &index, nullptr, 68, head), 1);
    LePutU32(head, RecHead::Flags, (LeGetU32(head, RecHead::Flags) | set) & ~clear);
    ASSERT_EQ(CSQuery(9, DemoServer::kName, nullptr, type, nullptr, &index, nullptr, 68, head), 1);
  }
  std::string FaultLines() { return ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat"); }
};

TEST_F(Gate, DisableAndEnableANumericPoint) {
  Poke(1, "LEVEL", 0x02 | 0x04 | 0x01000000 | 0x40000000, 0);
  ASSERT_EQ(Start({"-G", "PLANT", "-R", "LEVEL"}), 1);  // the default server, type 1
  EXPECT_TRUE(PtTestIsSet(Find("ENABLE")));
  EXPECT_STREQ(PtTestText(Find("Type")), "Числовая");
  Click("DISABLE");
  Click("Apply");
  EXPECT_EQ(gEnded, 0);
  auto r = Record(1, "LEVEL");
  const uint32_t f = LeGetU32(r.data(), RecHead::Flags);
  EXPECT_NE(f & 0x10, 0u);  // (0x01, the event to report, the server takes at once)
  EXPECT_EQ(f & (0x02 | 0x04 | 0x3F000000 | 0x40000000), 0u);
  EXPECT_EQ(LeGetU32(r.data(), RecHead::Colour), LeGetU32(r.data(), RECFIELD_NORMAL_COLOUR));
  EXPECT_TRUE(EventSeen("LEVEL", 28920));

  ASSERT_EQ(Start({"-D", "DEMO", "-G", "PLANT", "-R", "LEVEL", "-T", "1"}), 1);
  EXPECT_TRUE(PtTestIsSet(Find("DISABLE")));
  Click("ENABLE");
  Click("Apply");
  EXPECT_EQ(gEnded, 0);
  EXPECT_EQ(Flags(1, "LEVEL") & 0x10, 0u);
  EXPECT_TRUE(EventSeen("LEVEL", 28921));
}

// Enter applies the choice the operator ticked, as Apply does; Escape leaves the point as it is.
TEST_F(Gate, EnterAppliesTheTickedChoice) {
  ASSERT_EQ(Start({"-D", "DEMO", "-G", "PLANT", "-R", "LEVEL", "-T", "1"}), 1);
  Click("DISABLE");
  PtTestKey(Find("DISABLE"), Pk_Return, 0);
  EXPECT_EQ(gEnded, 0);
  EXPECT_NE(Flags(1, "LEVEL") & 0x10, 0u);
  EXPECT_TRUE(EventSeen("LEVEL", 28920));
  ASSERT_EQ(Start({"-D", "DEMO", "-G", "PLANT", "-R", "LEVEL", "-T", "1"}), 1);
  Click("ENABLE");
  PtTestKey(Find("ENABLE"), Pk_Escape, 0);
  EXPECT_EQ(gEnded, 0);
  EXPECT_NE(Flags(1, "LEVEL") & 0x10, 0u);
}

// The point deleted while the window is open and its index taken by a record made since: the
// disable does not reach that record, and the operator is told.
TEST_F(Gate, TheDisableGoesToThePointNotItsFormerIndex) {
  ASSERT_EQ(Start({"-G", "PLANT", "-R", "PUMP", "-T", "2"}), 1);
  ASSERT_NO_FATAL_FAILURE(GiveIndexAway(2, "PUMP", "VALVE"));
  Click("DISABLE");
  Click("Apply");
  EXPECT_EQ(gBox, GoneBox("PUMP"));
  EXPECT_EQ(gEnded, -2);
  EXPECT_EQ(Flags(2, "VALVE") & 0x10, 0u);
}

TEST_F(Gate, UntouchedAndTextPointsKeepTheirState) {
  Poke(2, "PUMP", 0x10, 0);
  ASSERT_EQ(Start({"-G", "PLANT", "-R", "PUMP", "-T", "2"}), 1);
  Click("Apply");  // the pending choice is the point's state: disabled
  EXPECT_EQ(gEnded, 0);
  EXPECT_NE(Flags(2, "PUMP") & 0x10, 0u);
  EXPECT_TRUE(EventSeen("PUMP", 28920));

  // Text, accumulator and status points have no alarms: a disable is refused in words, no flag
  // changed, nothing logged, the window stays. It was logged as a disable that changed nothing.
  for (const auto& [type, record] :
       {std::pair{3, "NOTE"}, std::pair{4, "TOTAL"}, std::pair{5, "WORD"}}) {
    const uint32_t before = Flags(type, record);
    ASSERT_EQ(Start({"-G", "PLANT", "-R", record, "-T", std::to_string(type)}), 1) << record;
    Click("DISABLE");
    gBox.clear();
    Click("Apply");
    EXPECT_EQ(gBox, "У точек этого типа нет сигнализации: отключать и включать нечего") << record;
    EXPECT_EQ(gEnded, -2) << record;
    EXPECT_EQ(Flags(type, record), before) << record;
    EXPECT_FALSE(EventSeen(record, 28920)) << record;
  }
}

TEST_F(Gate, PasswordAndFocusLoss) {
  ASSERT_EQ(Start({"-G", "PLANT", "-R", "LEVEL", "-P", "secret"}), 1);
  // The password left the argument vector at once.
  for (char* a : argv_)
    if (a) EXPECT_EQ(std::string(a).find("secret"), std::string::npos);
  Click("DISABLE");
  Click("Apply");  // empty
  EXPECT_EQ(gBox, "Неверный пароль");
  EXPECT_EQ(gEnded, -2);
  gBox.clear();
  PtWidget_t* field = Find("password");
  PtTestType(field, "secrex");
  EXPECT_STREQ(PtTestText(field), "******");
  Click("Apply");
  EXPECT_EQ(gBox, "Неверный пароль");
  EXPECT_EQ(Flags(1, "LEVEL") & 0x10, 0u);
  PtTestType(field, "secret");
  Click("Apply");
  EXPECT_EQ(gEnded, 0);
  EXPECT_NE(Flags(1, "LEVEL") & 0x10, 0u);

  ASSERT_EQ(Start({"-G", "PLANT", "-R", "LEVEL", "-X"}), 1);
  PtTestWindowEvent(window_, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  EXPECT_EQ(gEnded, -2);
  QuitOnLostFocus = 1;
  ASSERT_EQ(Start({"-G", "PLANT", "-R", "LEVEL"}), 1);
  PtTestWindowEvent(window_, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  EXPECT_EQ(gEnded, 0);
}

// A Russian password given with -P (in CP866, as the start files and dialog lists give names)
// is the one the operator types: collected as its UTF-8 bytes it never matched, and showed
// two stars a letter, so that a password of more than six letters did not fit the field.
TEST_F(Gate, ARussianPasswordTypedMatches) {
  const std::string password = Utf8ToCp866("регулятор");
  ASSERT_EQ(Start({"-G", "PLANT", "-R", "LEVEL", "-P", password}), 1);
  Click("DISABLE");
  PtWidget_t* field = Find("password");
  PtTestType(field, "регулятор");
  EXPECT_STREQ(PtTestText(field), "*********");
  Click("Apply");
  EXPECT_EQ(gBox, "");
  EXPECT_EQ(gEnded, 0);
  EXPECT_NE(Flags(1, "LEVEL") & 0x10, 0u);
}

// A password edited in the middle as it is typed (letters deleted there with Delete and
// Backspace, one typed between two others, two typed over, a text pasted) is the password the
// stars stand for: a letter deleted among the stars was taken as the last one deleted.
TEST_F(Gate, APasswordEditedInTheMiddleIsTheOneShownByItsStars) {
  const std::string typed = "регулятор";
  // у and л deleted, ж typed, гж typed over with ы, ёЮ pasted.
  const std::string edited = "реыёЮятор";
  const std::string password = Utf8ToCp866(edited.c_str());
  ASSERT_EQ(Start({"-G", "PLANT", "-R", "LEVEL", "-P", password}), 1);
  Click("DISABLE");
  PtWidget_t* field = Find("password");
  PtTestClick(field);
  PtTestType(field, typed.c_str());
  ASSERT_EQ(PtTestEditInMiddle(field, typed), edited);
  EXPECT_STREQ(PtTestText(field), "*********");
  Click("Apply");
  EXPECT_EQ(gBox, "");
  EXPECT_EQ(gEnded, 0);
  EXPECT_NE(Flags(1, "LEVEL") & 0x10, 0u);
}

// A password that holds stars, edited among its stars: each sign typed, pasted or deleted there
// is collected at the caret's place, over the signs selected. A star typed or pasted between two
// letters, or before the first, was taken one place to the right, and one typed over a selection
// was taken as a deletion, as the stars shown are alike.
TEST_F(Gate, AStarTypedAmongThePasswordsStarsIsCollectedAtTheCaret) {
  const struct {
    const char* typed;  // first, at the end
    int left;           // then the caret moved left so many places
    int selected;       // then so many signs before it selected (Shift+Left)
    const char* key;    // then a sign typed ("\b": Backspace), or
    const char* pasted; // a text pasted
    const char* password;
  } cases[] = {
      {"abcd", 2, 0, "*", nullptr, "ab*cd"},   {"abc", 3, 0, "*", nullptr, "*abc"},
      {"abcd", 2, 0, nullptr, "*x", "ab*xcd"}, {"abcd", 2, 0, nullptr, "x*", "abx*cd"},
      {"a*b*c", 2, 0, "\b", nullptr, "a**c"},  {"ab", 1, 0, "*", nullptr, "a*b"},
      {"abcd", 1, 2, "*", nullptr, "a*d"},     {"abcd", 1, 2, nullptr, "**", "a**d"},
      {"a*cd", 0, 4, "*", nullptr, "*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    ASSERT_EQ(Start({"-G", "PLANT", "-R", "LEVEL", "-P", c.password}), 1);
    Click("DISABLE");
    PtWidget_t* field = Find("password");
    PtTestClick(field);
    PtTestType(field, c.typed);
    for (int i = 0; i < c.left; ++i) PtTestKey(field, Pk_Left, 0);
    for (int i = 0; i < c.selected; ++i) PtTestKey(field, Pk_Left, Pk_KM_Shift);
    if (c.pasted) PtTestPaste(field, c.pasted);
    else if (std::string(c.key) == "\b") PtTestKey(field, Pk_BackSpace, 0);
    else PtTestType(field, c.key);
    EXPECT_EQ(PtTestText(field), std::string(std::strlen(c.password), '*'));
    gBox.clear();
    Click("Apply");
    EXPECT_EQ(gBox, "");
    EXPECT_EQ(gEnded, 0);
    EXPECT_NE(Flags(1, "LEVEL") & 0x10, 0u);
    Poke(1, "LEVEL", 0, 0x10);
  }
}

// A sign without a code typed or pasted between two letters of the password is refused in
// words, what was typed before kept: collected as its bytes it was other letters, and matched
// a password of those ("€" as "тВм").
TEST_F(Gate, APasswordSignWithoutCodeIsRefusedInWords) {
  const std::string noCode = Cp866ToUtf8(GetMsg(29580, nullptr));
  ASSERT_FALSE(noCode.empty());
  for (const char* sign : {"€", "«"}) {
    SCOPED_TRACE(sign);
    const std::string password = Utf8ToCp866("к") + Utf8ToCp866(sign) + Utf8ToCp866("л");
    ASSERT_EQ(Start({"-G", "PLANT", "-R", "LEVEL", "-P", password}), 1);
    Click("DISABLE");
    PtWidget_t* field = Find("password");
    for (bool paste : {false, true}) {
      PtTestType(field, "кл");
      PtTestKey(field, Pk_Left, 0);
      gBox.clear();
      if (paste) PtTestPaste(field, sign);
      else PtTestType(field, sign);
      EXPECT_TRUE(PtTestWaitUntil([] { return !gBox.empty(); }, 5000)) << paste;
      EXPECT_EQ(gBox, noCode) << paste;
      EXPECT_STREQ(PtTestText(field), "**") << paste;
      gBox.clear();
      Click("Apply");  // "кл": not the password
      EXPECT_EQ(gBox, "Неверный пароль") << paste;
      EXPECT_EQ(gEnded, -2) << paste;
      EXPECT_EQ(Flags(1, "LEVEL") & 0x10, 0u) << paste;
    }
  }
}

TEST_F(Gate, RefusalsAtStart) {
  EXPECT_EQ(Start({"-G", "PLANT", "-R", "NOWHERE"}), 0);
  EXPECT_EQ(gEnded, -1);
  EXPECT_EQ(window_, nullptr);
  EXPECT_NE(FaultLines().find("(DEMO->PLANT->1->NOWHERE)"), std::string::npos);
  ExpectRefusals(0x02, {"-G", "PLANT", "-R", "LEVEL"});
}

// A point of a record type larger than the demo's largest (2,000 bytes): read whole into the
// point's record, its description shown.
TEST_F(Gate, PointOfALargeRecordType) {
  server_.Halt();
  const std::string types = tree_.path() + "/mvr/default/RecTypes.dat";
  ASSERT_TRUE(ts::WriteFile(types, ts::ReadFile(types) + "Big,7,2000,6\n"));
  ASSERT_TRUE(ts::WriteFile(tree_.path() + "/mvr/default/Big.rfd",
                            "1,D,12,8,Value,23\n20,S,68,161,Description,21\n30,U,1996,4,Last,01\n"));
  ASSERT_EQ(server_.Resume(true), "");
  ASSERT_EQ(ZarnSizeof(7), 2000);
  std::vector<uint8_t> big(2000, 0);
  std::snprintf(reinterpret_cast<char*>(&big[68]), 161, "Large record");
  LePutU32(big.data(), 1996, 0xA5C3F00Du);
  ASSERT_EQ(CSQuery(8, DemoServer::kName, "PLANT", 7, "BIG1", nullptr, nullptr, 2000, big.data()), 1);
  ASSERT_EQ(Start({"-G", "PLANT", "-R", "BIG1", "-T", "7"}), 1);
  EXPECT_STREQ(PtTestText(Find("Description")), "Large record");
  EXPECT_EQ(LeGetU32(GstPointRec, 1996), 0xA5C3F00Du);
}

// A change the server does not take (its read with lock or its write refused, or the server
// gone) is told with the point and the server's reason; the window stays for another try and
// nothing is logged as done.
TEST_F(Gate, AChangeTheServerDoesNotTakeIsTold) {
  ExpectRefusedWritesTold({{"11", "сервер отказал в запросе (код 0)"},  // the read with lock
                           {"9", "сервер отказал в запросе (код 0)"},   // the write
                           {"9:10", "сервер отказал в запросе (код 10)"},
                           {nullptr, "нет связи с сервером"}},
                          {"-G", "PLANT", "-R", "LEVEL"}, 1, "LEVEL", [this] { Click("DISABLE"); },
                          "Apply", 28920);
}

// A change the server stored with its history missed (the historian's queue full, or no
// historian) is a change made: the window ends and the operator's event is logged.
TEST_F(Gate, AChangeStoredWithItsHistoryMissedIsMade) {
  const auto events = [&] {
    int n = 0;
    for (const std::string& e : Events())
      n += e.rfind(std::string("PUMP:") + GetMsg(28920, nullptr) + ":", 0) == 0;
    return n;
  };
  int logged = events();
  for (const char* refuse : {"9:-6", "9:28153"}) {
    ServeRefusing(refuse);
    ASSERT_EQ(Start({"-G", "PLANT", "-R", "PUMP", "-T", "2"}), 1) << refuse;
    Click("DISABLE");
    gBox.clear();
    Click("Apply");
    EXPECT_EQ(gBox, "") << refuse;
    EXPECT_EQ(gEnded, 0) << refuse;
    ++logged;
    EXPECT_TRUE(ts::WaitUntil([&] { return events() == logged; }, 10000)) << refuse;
  }
  ServeRefusing("");
}

// The rights are those of the user in force at Apply, not of the one who opened the window.
class RightsAtTheAction : public Gate {};

TEST_F(RightsAtTheAction, AlarmGateApply) {
  ExpectRefusedAtTheAction(0x02, {"-G", "PLANT", "-R", "LEVEL"}, 1, "LEVEL",
                           [this] { Click("DISABLE"); }, "Apply");
}

// The user's disable bits are read on the point's server when it holds him, else on his own:
// bits no server gives (no answer, or held on neither) disables no alarm.
TEST_F(RightsAtTheAction, ReadOnThePointsServer) {
  ExpectRightsReadAtThePointsServer(0x02, 1, "LEVEL", [this] { Click("DISABLE"); }, "Apply");
}

}  // namespace

// The choice ticked by the harness, applied with the window's own button, is what the window
// shows when opened again and what the record's flags hold. The two choices are one pair, one
// of them always ticked: ticking one clears the other, and a ticked one is not cleared by a
// click (the minimum leaves the pair as it stood), so the case that ends on "enable" leaves the
// other alone.
TEST_F(Gate, EveryFieldTypedIsKept) {
  const std::vector<std::string> level = {"-D", "DEMO", "-G", "PLANT", "-R", "LEVEL", "-T", "1"};
  struct Case {
    PtTestChoice choice;
    const char* left_alone;
    bool disabled;
  };
  for (const Case& c : {Case{PtTestMaximum, "", true}, Case{PtTestMaximum, "DISABLE", false},
                        Case{PtTestMiddle, "", true}, Case{PtTestMinimum, "", true}}) {
    SCOPED_TRACE(testing::Message() << c.choice << " " << c.left_alone);
    ASSERT_EQ(Start(level), 1);
    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(window_)), "");
    PtTestFillOptions options;
    options.choice = c.choice;
    PtWidget_t* alone = *c.left_alone ? Find(c.left_alone) : nullptr;
    options.skip = [alone](PtWidget_t* w) { return w == alone; };
    PtTestFillFields(window_, options);
    std::vector<PtTestField> chosen;
    for (const char* name : {"ENABLE", "DISABLE"})
      chosen.push_back(PtTestField{name, "toggle", (std::strcmp(name, "DISABLE") == 0) == c.disabled ? "1" : "0"});
    Click("Apply");
    ASSERT_EQ(gEnded, 0) << gBox;
    EXPECT_EQ((Flags(1, "LEVEL") & 0x10) != 0, c.disabled);
    ASSERT_EQ(Start(level), 1);
    EXPECT_EQ(PtTestJoin(PtTestCompareFields(window_, chosen)), "");
  }
}

// Every choice changed, then the window left by Cancel, Escape or its close: the point's
// alarm flags are as they were, and the window shows them so.
TEST_F(Gate, EveryFieldChangedAndLeftUnappliedKeepsThePoint) {
  ExpectLeftUnsavedKeeps({"-D", "DEMO", "-G", "PLANT", "-R", "LEVEL", "-T", "1"},
                         [this] { return RecordBytes(1, "LEVEL"); });
}
