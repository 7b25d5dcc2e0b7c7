// Lockout against the server: the inhibit bit, the reason record and the operator events, the
// display-only start and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "client/controls.h"
#include "data/Lockout/lockout.h"
#include "data/pointdlg/tests/pointdlg_fixture.h"
#include "suite/dvlapp.h"

namespace {

using namespace pointdlg_test;

class Lock : public PointDialogTest {
 protected:
  Lock() : PointDialogTest("Lockout", Init, LoOpenWindow) {}
  // The reason record: its text and description, or "-" when there is none.
  std::string ReasonRecord(const char* name) {
    uint8_t rec[600] = {};
    if (CSQuery(6, DemoServer::kName, "PLANT", 3, name, nullptr, nullptr, 592, rec) != 1) return "-";
    return std::string(reinterpret_cast<char*>(rec + 288)) + "|" + reinterpret_cast<char*>(rec + 68);
  }
  std::string Cp866(const char* utf8) {
    char out[400];
    unc_to_cp866(utf8, out, sizeof out);
    return out;
  }
};

TEST_F(Lock, InhibitWritesTheReasonAndReleaseDeletesIt) {
  const std::vector<std::string> pump = {"-D", "DEMO", "-G", "PLANT", "-R", "PUMP", "-T", "2"};
  ASSERT_EQ(Start(pump), 1);
  EXPECT_STREQ(PtTestText(Find("Reason")), " ");  // no reason yet
  EXPECT_FALSE(PtTestIsSet(Find("Inhibit")));
  // The point's state as it stands, not the choice being made; the reason box has a caption.
  EXPECT_EQ(PtTestText(Find("State")), DvlMsgUtf8(29313));
  EXPECT_EQ(PtTestText(Find("labReason")), DvlMsgUtf8(29312));
  PtTestClick(Find("Inhibit"));
  EXPECT_EQ(PtTestText(Find("State")), DvlMsgUtf8(29313));
  PtSetResource(Find("Reason"), Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(Find("Reason"), "Ремонт насоса");
  PtTestClick(Find("Apply"));
  EXPECT_EQ(gEnded, 0);
  EXPECT_NE(Flags(2, "PUMP") & 0x400, 0u);
  EXPECT_EQ(ReasonRecord("2-PUMP"), Cp866("Ремонт насоса") + "|" + GetMsg(29312, nullptr));
  EXPECT_TRUE(EventSeen("PUMP", 28922));

  ASSERT_EQ(Start(pump), 1);  // the reason is shown again
  EXPECT_TRUE(PtTestIsSet(Find("Inhibit")));
  EXPECT_EQ(PtTestText(Find("State")), DvlMsgUtf8(29314));
  EXPECT_STREQ(PtTestText(Find("Reason")), "Ремонт насоса");
  PtTestClick(Find("Inhibit"));
  PtTestClick(Find("Apply"));
  EXPECT_EQ(Flags(2, "PUMP") & 0x400, 0u);
  EXPECT_EQ(ReasonRecord("2-PUMP"), "-");
  EXPECT_TRUE(EventSeen("PUMP", 28923));

  // Releasing a point that was not inhibited deletes its reason record all the same.
  const std::vector<std::string> level = {"-D", "DEMO", "-G", "PLANT", "-R", "LEVEL", "-T", "1"};
  ASSERT_EQ(Start(level), 1);
  PtTestClick(Find("Inhibit"));
  PtTestClick(Find("Apply"));
  ASSERT_NE(ReasonRecord("1-LEVEL"), "-");
  HeaderBits(DemoServer::kName, Index(1, "LEVEL"), 4, 0);
  ASSERT_EQ(Start(level), 1);
  EXPECT_FALSE(PtTestIsSet(Find("Inhibit")));
  PtTestClick(Find("Apply"));
  EXPECT_EQ(ReasonRecord("1-LEVEL"), "-");
}

TEST_F(Lock, AReasonTypedAfterTheBlankIsKeptWithoutIt) {
  ASSERT_EQ(Start({"-D", "DEMO", "-G", "PLANT", "-R", "PUMP", "-T", "2"}), 1);
  ASSERT_STREQ(PtTestText(Find("Reason")), " ");
  PtTestClick(Find("Inhibit"));
  PtTestType(Find("Reason"), "Ремонт клапана ");  // as typed into the field shown
  PtTestClick(Find("Apply"));
  EXPECT_EQ(ReasonRecord("2-PUMP"), Cp866("Ремонт клапана") + "|" + GetMsg(29312, nullptr));
}

// A reason past the record's 200 characters, or with a sign the record's code page has not
// (quoted to other operators as other letters: "«" came back as "┬л"), is neither cut nor
// converted: Apply says so before anything changes and the window keeps it; mended, it is
// kept whole.
TEST_F(Lock, AReasonTheRecordCannotHoldAsTypedIsRefused) {
  ASSERT_EQ(Start({"-D", "DEMO", "-G", "PLANT", "-R", "PUMP", "-T", "2"}), 1);
  Click("Inhibit");
  std::string reason;
  for (int i = 0; i < 197; ++i) reason += "я";
  struct Case {
    std::string typed, box;
  } cases[] = {
      {reason + "яяяя", "Причина запрета управления не умещается в 200 знаков записи: управление не изменено"},
      {"Ремонт «насоса»", DvlMsgUtf8(29480)},
      {"Ремонт — насос", DvlMsgUtf8(29480)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    gBox.clear();
    PtSetResource(Find("Reason"), Pt_ARG_TEXT_STRING, "", 0);
    PtTestType(Find("Reason"), c.typed.c_str());
    Click("Apply");
    EXPECT_EQ(gBox, c.box);
    EXPECT_EQ(PtTestText(Find("Reason")), c.typed);
    EXPECT_EQ(gEnded, -2);
    EXPECT_EQ(Flags(2, "PUMP") & 0x400, 0u);
    EXPECT_EQ(ReasonRecord("2-PUMP"), "-");
  }
  PtSetResource(Find("Reason"), Pt_ARG_TEXT_STRING, "", 0);
  PtTestType(Find("Reason"), reason.c_str());
  gBox.clear();
  Click("Apply");
  EXPECT_EQ(gBox, "");
  EXPECT_EQ(gEnded, 0);
  EXPECT_EQ(ReasonRecord("2-PUMP"), Cp866(reason.c_str()) + "|" + GetMsg(29312, nullptr));
}

TEST_F(Lock, DisplayOnlyAndCancelAndStarts) {
  ASSERT_EQ(Start({"-D", "DEMO", "-G", "PLANT", "-R", "PUMP", "-T", "2", "-V"}), 1);
  EXPECT_EQ(Find("Apply"), nullptr);
  EXPECT_TRUE(PtWidgetFlags(Find("Inhibit")) & Pt_BLOCKED);
  EXPECT_TRUE(PtWidgetFlags(Find("Reason")) & Pt_BLOCKED);
  PtTestWindowEvent(window_, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  EXPECT_EQ(gEnded, 0);

  ASSERT_EQ(Start({"-D", "DEMO", "-G", "PLANT", "-R", "PUMP", "-T", "2"}), 1);
  PtTestClick(Find("Inhibit"));
  PtTestType(Find("Reason"), "x");
  // A choice and a reason not applied yet: losing the focus (another window opened over it)
  // keeps the window with them.
  PtTestWindowEvent(window_, Ph_WM_FOCUS, Ph_WM_EVSTATE_FOCUSLOST);
  EXPECT_EQ(gEnded, -2);
  PtTestClick(Find("Cancel"));
  EXPECT_EQ(gEnded, 0);
  EXPECT_EQ(Flags(2, "PUMP") & 0x400, 0u);
  EXPECT_EQ(ReasonRecord("2-PUMP"), "-");

  // Without -D or -T the point cannot be read: the start ends.
  EXPECT_EQ(Start({"-G", "PLANT", "-R", "PUMP", "-T", "2"}), 0);
  EXPECT_EQ(gEnded, -1);
  EXPECT_EQ(Start({"-D", "DEMO", "-G", "PLANT", "-R", "PUMP"}), 0);
  EXPECT_EQ(gEnded, -1);
}

// A text record that bears the reason's name but was made for something else is never shown,
// overwritten or deleted as a reason; the failure to keep the reason is told.
TEST_F(Lock, ARecordOfTheReasonsNameMadeForSomethingElseStays) {
  uint8_t rec[592] = {};
  std::snprintf(reinterpret_cast<char*>(rec + 288), 300, "pump schedule");
  std::snprintf(reinterpret_cast<char*>(rec + 68), 160, "Shift notes");
  ASSERT_EQ(CSQuery(8, DemoServer::kName, "PLANT", 3, "2-PUMP", nullptr, nullptr, 592, rec), 1);
  ASSERT_EQ(ReasonRecord("2-PUMP"), "pump schedule|Shift notes");
  const std::vector<std::string> pump = {"-D", "DEMO", "-G", "PLANT", "-R", "PUMP", "-T", "2"};
  ASSERT_EQ(Start(pump), 1);
  EXPECT_STREQ(PtTestText(Find("Reason")), " ");
  PtTestClick(Find("Inhibit"));
  PtTestType(Find("Reason"), "Ремонт");
  PtTestClick(Find("Apply"));
  // The inhibit is taken and logged; its reason is not kept, and that is told.
  EXPECT_EQ(gBox, "Точка DEMO:PLANT.PUMP: причина запрета управления не записана или не удалена: "
                  "запись 2-PUMP занята другими данными");
  EXPECT_EQ(gEnded, -2);
  EXPECT_NE(Flags(2, "PUMP") & 0x400, 0u);
  EXPECT_EQ(ReasonRecord("2-PUMP"), "pump schedule|Shift notes");
  EXPECT_TRUE(EventSeen("PUMP", 28922));
  ASSERT_EQ(Start(pump), 1);
  PtTestClick(Find("Inhibit"));
  PtTestClick(Find("Apply"));
  EXPECT_EQ(Flags(2, "PUMP") & 0x400, 0u);
  EXPECT_EQ(ReasonRecord("2-PUMP"), "pump schedule|Shift notes");
}

// Two points whose names differ only past the 78th character would share one reason record:
// neither keeps one, and the operator is told so; the inhibit itself is taken.
TEST_F(Lock, PointsOfLongNamesAlikeKeepNoReasonOfEachOther) {
  const std::string a = std::string(79, 'P') + "A", b = std::string(79, 'P') + "B";
  const std::string shared = ("2-" + a).substr(0, 80);
  for (const std::string& point : {a, b}) {
    ASSERT_EQ(Start({"-D", "DEMO", "-G", "PLANT", "-R", point, "-T", "2"}), 1) << point;
    EXPECT_STREQ(PtTestText(Find("Reason")), " ");
    Click("Inhibit");
    PtTestType(Find("Reason"), ("Ремонт " + point.substr(79)).c_str());
    Click("Apply");
    EXPECT_EQ(gBox, "Точка DEMO:PLANT." + point +
                        ": причина запрета управления не записана или не удалена: имя записи "
                        "причины 2-" + point + " длиннее 80 знаков");
    EXPECT_NE(Flags(2, point.c_str()) & 0x400, 0u);
    EXPECT_EQ(ReasonRecord(shared.c_str()), "-");
  }
}

// A point name longer than its field is refused at the start and logged as given; cut, it
// named the point of the first 80 characters, which the dialog then inhibited.
TEST_F(Lock, APointNameTooLongIsRefusedNotCutIntoAnother) {
  const std::string a = std::string(79, 'P') + "A";
  ASSERT_EQ(Start({"-D", "DEMO", "-G", "PLANT", "-R", a, "-T", "2"}), 1);
  EXPECT_EQ(Start({"-D", "DEMO", "-G", "PLANT", "-R", a + "Z", "-T", "2"}), 0);
  EXPECT_EQ(gEnded, -1);
  EXPECT_NE(ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat").find(a + "Z"),
            std::string::npos);
}

// A server name longer than its field is refused before anything is asked of a server: cut, it
// may name another server, whose answer about the user's rights was taken.
TEST_F(Lock, AServerNameTooLongIsRefusedBeforeTheRightsAreRead) {
  AddUsers({{"op", 0x40, 0}});
  LogIn("op");
  const std::string server = "DEMO" + std::string(9, 'X');  // kept as its first 12 characters
  EXPECT_EQ(Start({"-D", server, "-G", "PLANT", "-R", "PUMP", "-T", "2"}), 0);
  EXPECT_EQ(gEnded, -1);
  EXPECT_EQ(gBox, "");
  const std::string log = ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat");
  EXPECT_NE(log.find(std::string(GetMsg(28026, nullptr)) + " (" + server + "->PLANT->2->PUMP)"),
            std::string::npos);
  EXPECT_EQ(log.find(server.substr(0, 12) + "."), std::string::npos);
}

// A record type beyond a byte or a session beyond 16 bits, or no number, refuses the start with
// the option as given: -T 258 was sent as type 2, "2x" read as 2, and the dialog opened that
// point.
TEST_F(Lock, ATypeOrSessionThatIsNoNumberOfItsFieldRefusesTheStart) {
  const std::vector<std::string> pump = {"-D", "DEMO", "-G", "PLANT", "-R", "PUMP"};
  const struct {
    const char* option;
    const char* given;
  } cases[] = {{"-T", "258"}, {"-T", "2x"}, {"-T", "-254"}, {"-I", "70000"}, {"-I", "1e3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.given);
    std::vector<std::string> args = pump;
    if (std::string(c.option) == "-I") args.insert(args.end(), {"-T", "2"});
    args.insert(args.end(), {c.option, c.given});
    EXPECT_EQ(Start(args), 0);
    EXPECT_EQ(gEnded, -1);
    EXPECT_NE(ts::ReadFile(std::string(SystemDataPath()) + "/FaultLog.dat")
                  .find(Cp866("Неверное значение: ") + c.option + " " + c.given),
              std::string::npos);
  }
  std::vector<std::string> args = pump;
  args.insert(args.end(), {"-T", "2", "-I", "65535"});
  ASSERT_EQ(Start(args), 1);
}

// An inhibit the server does not take (its read with lock or its write refused, or the server
// gone) is told with the point and the server's reason; the window stays with the reason typed,
// nothing logged.
TEST_F(Lock, AnInhibitTheServerDoesNotTakeIsTold) {
  ExpectRefusedWritesTold({{"11", "сервер отказал в запросе (код 0)"},  // the read with lock
                           {"9", "сервер отказал в запросе (код 0)"},   // the write
                           {"9:10", "сервер отказал в запросе (код 10)"},
                           {nullptr, "нет связи с сервером"}},
                          {"-D", "DEMO", "-G", "PLANT", "-R", "PUMP", "-T", "2"}, 2, "PUMP",
                          [this] {
                            Click("Inhibit");
                            PtTestType(Find("Reason"), "Ремонт");
                          },
                          "Apply", 28922);
  EXPECT_EQ(ReasonRecord("2-PUMP"), Cp866("Ремонт") + "|" + GetMsg(29312, nullptr));
}

// An inhibit the server stored with its history missed (the historian's queue full, or no
// historian) is a change made: its reason is kept, the event logged and the window ends.
TEST_F(Lock, AnInhibitStoredWithItsHistoryMissedIsMade) {
  struct Case {
    const char* refuse;
    const char* record;
    int type;
  } cases[] = {{"9:-6", "PUMP", 2}, {"9:28153", "LEVEL", 1}};
  for (const Case& c : cases) {
    ServeRefusing(c.refuse);
    ASSERT_EQ(Start({"-D", "DEMO", "-G", "PLANT", "-R", c.record, "-T", std::to_string(c.type)}), 1)
        << c.refuse;
    Click("Inhibit");
    PtTestType(Find("Reason"), "Ремонт");
    gBox.clear();
    Click("Apply");
    EXPECT_EQ(gBox, "") << c.refuse;
    EXPECT_EQ(gEnded, 0) << c.refuse;
    EXPECT_TRUE(EventSeen(c.record, 28922)) << c.refuse;
  }
  ServeRefusing("");
}

// The point deleted while the window is open and its index taken by a record made since: the
// inhibit does not reach that record, and the operator is told; the point made again is
// followed to its new index.
TEST_F(Lock, TheInhibitGoesToThePointNotItsFormerIndex) {
  ASSERT_EQ(Start({"-D", "DEMO", "-G", "PLANT", "-R", "PUMP", "-T", "2"}), 1);
  const int former = Index(2, "PUMP");
  ASSERT_NO_FATAL_FAILURE(GiveIndexAway(2, "PUMP", "VALVE"));
  Click("Inhibit");
  Click("Apply");
  EXPECT_EQ(gBox, GoneBox("PUMP"));
  EXPECT_EQ(gEnded, -2);
  EXPECT_EQ(Flags(2, "VALVE") & 0x400, 0u);
  EXPECT_EQ(ReasonRecord("2-PUMP"), "-");

  ASSERT_NE(Make(2, "PUMP"), former);
  gBox.clear();
  Click("Apply");
  EXPECT_EQ(gBox, "");
  EXPECT_EQ(gEnded, 0);
  EXPECT_NE(Flags(2, "PUMP") & 0x400, 0u);
  EXPECT_EQ(Flags(2, "VALVE") & 0x400, 0u);
}

// The inhibit taken but its reason record not written (or, at the release, not deleted): the
// change is logged, the failure told with the point and the reason, and the window stays with
// the reason typed for another try.
TEST_F(Lock, AReasonTheServerDoesNotKeepIsTold) {
  const std::vector<std::string> pump = {"-D", "DEMO", "-G", "PLANT", "-R", "PUMP", "-T", "2"};
  const std::string notKept =
      "Точка DEMO:PLANT.PUMP: причина запрета управления не записана или не удалена: ";
  ServeRefusing("8");  // the write by name of the reason record
  ASSERT_EQ(Start(pump), 1);
  Click("Inhibit");
  PtTestType(Find("Reason"), "Ремонт");
  Click("Apply");
  EXPECT_EQ(gBox, notKept + "сервер отказал в запросе (код 0)");
  EXPECT_EQ(gEnded, -2);
  EXPECT_NE(Flags(2, "PUMP") & 0x400, 0u);
  EXPECT_EQ(ReasonRecord("2-PUMP"), "-");
  EXPECT_TRUE(EventSeen("PUMP", 28922));
  EXPECT_EQ(PtTestText(Find("State")), DvlMsgUtf8(29314));
  ServeRefusing("");
  gBox.clear();
  Click("Apply");  // the same window, its reason kept
  EXPECT_EQ(gBox, "");
  EXPECT_EQ(gEnded, 0);
  EXPECT_EQ(ReasonRecord("2-PUMP"), Cp866("Ремонт") + "|" + GetMsg(29312, nullptr));

  ServeRefusing("5");  // the delete of the reason record
  ASSERT_EQ(Start(pump), 1);
  Click("Inhibit");
  Click("Apply");
  ASSERT_EQ(gEnded, 0);
  ASSERT_NE(ReasonRecord("2-PUMP"), "-");
  ASSERT_EQ(Start(pump), 1);
  Click("Inhibit");  // released
  Click("Apply");
  EXPECT_EQ(gBox, notKept + "сервер отказал в запросе (код 0)");
  EXPECT_EQ(gEnded, -2);
  EXPECT_EQ(Flags(2, "PUMP") & 0x400, 0u);
  EXPECT_NE(ReasonRecord("2-PUMP"), "-");
  EXPECT_TRUE(EventSeen("PUMP", 28923));
}

TEST_F(Lock, RefusalsByLevelAndDisableBit) {
  ExpectRefusals(0x80, {"-D", "DEMO", "-G", "PLANT", "-R", "PUMP", "-T", "2"});
}

// The rights are those of the user in force at Apply, not of the one who opened the window.
class RightsAtTheAction : public Lock {};

TEST_F(RightsAtTheAction, LockoutApply) {
  ExpectRefusedAtTheAction(0x80, {"-D", "DEMO", "-G", "PLANT", "-R", "PUMP", "-T", "2"}, 2, "PUMP",
                           [this] { Click("Inhibit"); }, "Apply");
}

// The user's disable bits are read on the point's server when it holds him, else on his own:
// bits no server gives (no answer, or held on neither) inhibits nothing.
TEST_F(RightsAtTheAction, ReadOnThePointsServer) {
  ExpectRightsReadAtThePointsServer(0x80, 2, "PUMP", [this] { Click("Inhibit"); }, "Apply");
}

}  // namespace

// Every field typed at its maximum, minimum and middle and applied with the window's own
// button is what the window shows when opened again, and an inhibit's reason is what Control
// quotes from the reason record.
TEST_F(Lock, EveryFieldTypedIsKeptAndQuotedByControl) {
  const std::vector<std::string> pump = {"-D", "DEMO", "-G", "PLANT", "-R", "PUMP", "-T", "2"};
  for (const PtTestFillPass& pass : PtTestFillPasses()) {
    const PtTestChoice choice = pass.choice;
    SCOPED_TRACE(std::to_string(choice) + (pass.edit_in_middle ? " edited in the middle" : ""));
    ASSERT_EQ(Start(pump), 1);
    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(window_)), "");
    PtTestFillOptions options;
    options.choice = choice;
    options.edit_in_middle = pass.edit_in_middle;
    std::vector<PtTestField> typed = PtTestFillFields(window_, options);
    ASSERT_EQ(typed.size(), 2u) << "the inhibit and its reason";
    Click("Apply");
    ASSERT_EQ(gEnded, 0) << gBox;
    const bool inhibited = choice != PtTestMinimum;
    EXPECT_EQ((Flags(2, "PUMP") & 0x400) != 0, inhibited);
    const std::string reason = typed[1].key.rfind("Reason", 0) == 0 ? typed[1].typed : typed[0].typed;
    char quoted[400];
    EXPECT_EQ(ControlInhibitReason(DemoServer::kName, "PLANT", 2, "PUMP", quoted, sizeof quoted), inhibited);
    if (inhibited) {
      EXPECT_EQ(quoted, Cp866(reason.c_str()));
    } else {
      // A released point keeps no reason: the field shows none when opened again.
      typed.erase(std::remove_if(typed.begin(), typed.end(),
                                 [](const PtTestField& f) { return f.key.rfind("Reason", 0) == 0; }),
                  typed.end());
    }
    ASSERT_EQ(Start(pump), 1);
    EXPECT_EQ(PtTestJoin(PtTestCompareFields(window_, typed)), "");
  }
}

// Every field changed (the inhibit set, a reason typed), then the window left by Cancel, Escape
// or its close: the point and its reason record are as they were, and the window shows them so.
TEST_F(Lock, EveryFieldChangedAndLeftUnappliedKeepsThePoint) {
  ExpectLeftUnsavedKeeps({"-D", "DEMO", "-G", "PLANT", "-R", "PUMP", "-T", "2"},
                         [this] { return RecordBytes(2, "PUMP") + "|" + ReasonRecord("2-PUMP"); });
}
