// Annotations through the dialog, the real server and its historian: a text written comes
// back through retrieval at its point and time, is edited and deleted; an X-Y half writes
// nothing; one dialog at a time.
#include "trend/engine/trendannotate.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "client/access.h"
#include "client/codepage.h"
#include "data/testing/op_events.h"
#include "platform/gui/testing.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvtime.h"
#include "toolkit/tests/qvdialog_fixture.h"
#include "trend/engine/tests/trend_fixture.h"
#include "trend/engine/trenddraw.h"
#include "trend/engine/trendonline.h"

namespace drivers_test {
namespace {

std::string Cp866(const char* utf8) {
  char out[256];
  unc_to_cp866(utf8, out, sizeof out);
  return out;
}

class TrendAnnotateTest : public TrendEnv {
 protected:
  void SetUp() override {
    TrendEnv::SetUp();
    ASSERT_EQ(PtInit("trendannotate_test"), 0);
    snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s/demo/install", DOVREL_SOURCE_DIR);
    snprintf(PW_exec_name, sizeof PW_exec_name, "CurveWatch");
    PhArea_t area{{100, 100}, {400, 300}};
    PtArg_t a[1];
    PtSetArg(&a[0], Pt_ARG_AREA, &area, 0);
    parent_ = PtCreateWidget(PtWindow, Pt_NO_PARENT, 1, a);
    PtRealizeWidget(parent_);
    PtTestWait(20);
  }
  void TearDown() override {
    PtDestroyWidget(parent_);
    PtTestWait(10);
    PW_Run_Dir[0] = PW_exec_name[0] = '\0';
    TrendEnv::TearDown();
  }

  // The plant with FLOW and the historised text record NOTE; a trend over the last hour with a
  // point a minute, FLOW annotated from NOTE.
  void Start() {
    ASSERT_NO_FATAL_FAILURE(StartTrend(PhArea_t{{10, 10}, {121, 101}}));
    const int flow = Make("FLOW", Image(1, kHist).f64(336, 100));
    ASSERT_GT(flow, 0);
    ASSERT_GT(Make("NOTE", Image(3, kHist)), 0);
    // FLOW's history of the hour: the track's points, where annotations are drawn.
    ASSERT_NO_FATAL_FAILURE(FeedHour(flow, "FLOW", [](int) { return 50.0; }));
    Window(t0_, t0_ + 3600, 60, 0x01);
    t_ = Track(0, "FLOW", 3);
    t_->slots[1] = static_cast<int16_t>(Assign(Selection(3, "NOTE")));
    t_->slot_kind[0] = 1;
    ASSERT_TRUE(t_->flags & TRK_ANNOTATIONS);
    Retrieve();
    ASSERT_EQ(t_->pixels[0].count, 61);
    ASSERT_EQ(t_->annotation_slot, 1);
    ASSERT_EQ(g_->dbndx[0]->count, 61u);
  }
  ReadInfo* Note() { return Trend->readinfos[t_->slots[1] - 1]; }
  // The text the history holds at point j after the next retrievals (waited for).
  std::string TextAt(int j, const std::string& want) {
    std::string got;
    ts::WaitUntil([&] {
      Retrieve();
      const ReadElement& e = Note()->values[0].array[j];
      got = e.text && (e.flags & 1) ? e.text : "";
      return got == want;
    }, 10000);
    return got;
  }
  // The dialog with the operator acting once it shows.
  int Annotate(int index, std::function<void(PtWidget_t*)> act) {
    qvtest::Operator op{"anotate_dialog", std::move(act)};
    const unsigned timer = PtAppAddTimer(20, 20, qvtest::Act, &op);
    const PhPoint_t click{0, 0};
    const int r = anotate_track(g_, t_, &click, parent_, index, Trend->readinfos, Trend->count);
    PtAppRemoveTimer(timer);
    EXPECT_TRUE(op.done);
    return r;
  }

  PtWidget_t* parent_ = nullptr;
  TrakRec* t_ = nullptr;
};

TEST_F(TrendAnnotateTest, WrittenEditedAndDeleted) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // A new annotation at point 30, its time shown; a second dialog meanwhile gets 0.
  int second = -1;
  std::string shown_time;
  EXPECT_EQ(Annotate(30, [&](PtWidget_t* w) {
              shown_time = PtTestText(PtTestFind(w, "rt_anot_ndx"));
              double t = 0;
              char text[41] = "";
              second = disp_anotate_dial(parent_, nullptr, nullptr, nullptr, &t, text, 40, 1);
              PtTestType(PtTestFind(w, "anot_text"), "Пуск насоса");
              PtTestClick(PtTestFind(w, "anot_apply"));
            }),
            1);
  EXPECT_EQ(second, 0);
  char want_time[32];
  Qvdstrftime(want_time, sizeof want_time, "%d/%m/%y %H:%M:%S.ttt", 't', t0_ + 1800);
  EXPECT_EQ(shown_time, want_time);
  EXPECT_EQ(TextAt(30, Cp866("Пуск насоса")), Cp866("Пуск насоса"));
  EXPECT_DOUBLE_EQ(Note()->times[0].array[30].value, t0_ + 1800);

  // Drawn, the annotation is found again at its point and edited.
  draw_trak_anotations(t_, 0, -1, nullptr);
  ASSERT_GE(t_->nannotations, 1);
  std::string shown_text;
  EXPECT_EQ(Annotate(30, [&](PtWidget_t* w) {
              PtWidget_t* text = PtTestFind(w, "anot_text");
              shown_text = PtTestText(text);
              PtSetResource(text, Pt_ARG_TEXT_STRING, "", 0);
              PtTestType(text, "Стоп");
              PtTestClick(PtTestFind(w, "anot_apply"));
            }),
            1);
  EXPECT_EQ(shown_text, "Пуск насоса");
  EXPECT_EQ(TextAt(30, Cp866("Стоп")), Cp866("Стоп"));

  // Delete: an empty text at the annotation's time.
  draw_trak_anotations(t_, 0, -1, nullptr);
  EXPECT_EQ(Annotate(30, [](PtWidget_t* w) { PtTestClick(PtTestFind(w, "anot_delete")); }), 2);
  EXPECT_EQ(Note()->values[0].array[30].flags & 1, 0) << "cleared at once";
  EXPECT_EQ(TextAt(30, ""), "");
}

// A time typed that is no time: Apply tells it and the dialog stays open with the text (the
// annotation went to the time the dialog opened with, at the point clicked). A time typed that
// is one takes the annotation to its point.
TEST_F(TrendAnnotateTest, ATimeThatIsNoTimeIsToldOnApply) {
  ASSERT_NO_FATAL_FAILURE(Start());
  std::string told, kept;
  EXPECT_EQ(Annotate(30, [&](PtWidget_t* w) {
              PtWidget_t* time = PtTestFind(w, "rt_anot_ndx");
              PtTestType(PtTestFind(w, "anot_text"), "Пуск");
              PtSetResource(time, Pt_ARG_TEXT_STRING, "", 0);
              PtTestType(time, "12/03/24 25:00:00");
              auto answer = [](void* out, unsigned) {
                auto* text = static_cast<std::string*>(out);
                PtWidget_t* message = PtTestFind(nullptr, "message");
                if (message && text->empty() && PtTestIsVisible(message)) {
                  *text = PtTestText(message);
                  PtTestClick(PtTestFind(nullptr, "btn1"));
                }
                return int(Pt_CONTINUE);
              };
              const unsigned timer = PtAppAddTimer(20, 20, answer, &told);
              PtTestClick(PtTestFind(w, "anot_apply"));
              PtAppRemoveTimer(timer);
              kept = PtTestText(time);
              PtTestClick(PtTestFind(w, "anot_cancel"));
            }),
            0)
      << "still open after the Apply refused, then cancelled";
  EXPECT_FALSE(told.empty());
  EXPECT_EQ(kept, "12/03/24 25:00:00");
  EXPECT_EQ(Note()->values[0].array[30].flags & 1, 0) << "nothing at the point clicked";
  char later[32];
  Qvdstrftime(later, sizeof later, "%d/%m/%y %H:%M:%S.ttt", 't', t0_ + 2400);
  EXPECT_EQ(Annotate(30, [&](PtWidget_t* w) {
              PtWidget_t* time = PtTestFind(w, "rt_anot_ndx");
              PtTestType(PtTestFind(w, "anot_text"), "Пуск");
              PtSetResource(time, Pt_ARG_TEXT_STRING, "", 0);
              PtTestType(time, later);
              PtTestClick(PtTestFind(w, "anot_apply"));
            }),
            1);
  EXPECT_EQ(TextAt(40, Cp866("Пуск")), Cp866("Пуск"));
  EXPECT_DOUBLE_EQ(Note()->times[0].array[40].value, t0_ + 2400);
}

// The text typed is stored as typed or refused in words, the dialog left open with the typing:
// "«", "—" and "€" have no CP866 code and were stored as other letters. A Russian letter typed in the middle of a word and a
// selection replaced in the middle are stored as shown.
TEST_F(TrendAnnotateTest, TextTypedIsStoredAsShownOrRefusedInWords) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto message = [](int number, const char* arg) {
    char text[129] = "";
    QvFormatMsg(text, sizeof text, number, arg);
    return Cp866ToUtf8(text);
  };
  const struct {
    const char* name;
    std::function<void(PtWidget_t*)> edit;  // on the text field
    std::string shown;                      // what the field shows after the edit
    int told;                               // the refusal, 0 stored
  } cases[] = {
      {"guillemets", [](PtWidget_t* f) { PtTestType(f, "«Пуск»"); }, "«Пуск»", 26126},
      {"dash", [](PtWidget_t* f) { PtTestType(f, "Пуск — стоп"); }, "Пуск — стоп", 26126},
      {"euro", [](PtWidget_t* f) { PtTestType(f, "Цена 5 €"); }, "Цена 5 €", 26126},
      {"letter in the middle",
       [](PtWidget_t* f) {
         PtTestType(f, "Псск");
         PtTestKey(f, Pk_Home, 0);
         PtTestKey(f, Pk_Right, 0);
         PtTestType(f, "у");  // "Пусск"
         PtTestKey(f, Pk_Delete, 0);
       },
       "Пуск", 0},
      {"selection replaced in the middle",
       [](PtWidget_t* f) {
         PtTestType(f, "Пуск насоса");
         PtTestKey(f, Pk_Home, 0);
         for (int i = 0; i < 5; ++i) PtTestKey(f, Pk_Right, 0);
         for (int i = 0; i < 5; ++i) PtTestKey(f, Pk_Right, Pk_KM_Shift);
         PtTestType(f, "котла");
       },
       "Пуск котлаа", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string told, kept;
    bool open_after_apply = false;
    const int r = Annotate(30, [&](PtWidget_t* w) {
      PtWidget_t* field = PtTestFind(w, "anot_text");
      PtSetResource(field, Pt_ARG_TEXT_STRING, "", 0);
      c.edit(field);
      auto answer = [](void* out, unsigned) {
        auto* text = static_cast<std::string*>(out);
        PtWidget_t* box = PtTestFind(nullptr, "message");
        if (box && text->empty() && PtTestIsVisible(box)) {
          *text = PtTestText(box);
          PtTestClick(PtTestFind(nullptr, "btn1"));
        }
        return int(Pt_CONTINUE);
      };
      const unsigned timer = PtAppAddTimer(20, 20, answer, &told);
      PtTestClick(PtTestFind(w, "anot_apply"));
      PtAppRemoveTimer(timer);
      open_after_apply = ApGetWidgetPtr(nullptr, "anotate_dialog") != nullptr &&
                         PtTestFind(nullptr, "anot_text") == field;
      kept = PtTestText(field);
      if (open_after_apply) PtTestClick(PtTestFind(w, "anot_cancel"));
    });
    if (c.told) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(told, message(c.told, nullptr));
      EXPECT_TRUE(open_after_apply);
      EXPECT_EQ(kept, c.shown) << "the typing kept";
      EXPECT_EQ(Note()->values[0].array[30].flags & 1, 0) << "nothing written";
    } else {
      EXPECT_EQ(r, 1);
      EXPECT_EQ(told, "");
      EXPECT_EQ(TextAt(30, Cp866(c.shown.c_str())), Cp866(c.shown.c_str()));
      draw_trak_anotations(t_, 0, -1, nullptr);
      EXPECT_EQ(Annotate(30, [](PtWidget_t* w) { PtTestClick(PtTestFind(w, "anot_delete")); }), 2);
      EXPECT_EQ(TextAt(30, ""), "");
    }
  }
}

// A text written into the plant, and one deleted, is an operator event naming the user logged
// in with the text; a text refused in the dialog and one for a record gone are none.
TEST_F(TrendAnnotateTest, ATextWrittenIntoThePlantIsAnEventNamingTheUser) {
  ASSERT_NO_FATAL_FAILURE(Start());
  int level = 0;
  ASSERT_EQ(LoginAM("admin", "", 0, &level, nullptr), 1);  // no users yet: everyone is 240
  UserRecord oper{};
  snprintf(oper.name, sizeof oper.name, "oper");
  snprintf(oper.password, sizeof oper.password, "o1");
  memset(oper.nodeBits, 0xFF, sizeof oper.nodeBits);
  ASSERT_EQ(AddUserAM(&oper, 16, nullptr), 1);
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
  ASSERT_EQ(LoginAM("oper", "o1", 0, &level, nullptr), 1);
  ASSERT_TRUE(OperatorEventsStart(kServer));
  const auto apply = [](const char* text) {
    return [text](PtWidget_t* w) {
      PtTestType(PtTestFind(w, "anot_text"), text);
      PtTestClick(PtTestFind(w, "anot_apply"));
    };
  };
  EXPECT_EQ(Annotate(30, apply("Пуск")), 1);
  EXPECT_EQ(OperatorEvents(kServer, "NOTE"), std::vector<std::string>{"oper=" + Cp866("Пуск")});
  EXPECT_EQ(TextAt(30, Cp866("Пуск")), Cp866("Пуск"));
  draw_trak_anotations(t_, 0, -1, nullptr);
  EXPECT_EQ(Annotate(30, [](PtWidget_t* w) { PtTestClick(PtTestFind(w, "anot_delete")); }), 2);
  EXPECT_EQ(OperatorEvents(kServer, "NOTE"), std::vector<std::string>{"oper="});

  // Refused in the dialog (no CP866 code), then cancelled: nothing written, no event.
  EXPECT_EQ(Annotate(30, [](PtWidget_t* w) {
              PtTestType(PtTestFind(w, "anot_text"), "«Пуск»");
              auto answer = [](void*, unsigned) {
                PtWidget_t* box = PtTestFind(nullptr, "message");
                if (box && PtTestIsVisible(box)) PtTestClick(PtTestFind(nullptr, "btn1"));
                return int(Pt_CONTINUE);
              };
              const unsigned timer = PtAppAddTimer(20, 20, answer, nullptr);
              PtTestClick(PtTestFind(w, "anot_apply"));
              PtAppRemoveTimer(timer);
              PtTestClick(PtTestFind(w, "anot_cancel"));
            }),
            0);
  // The record gone: the write refused, no event.
  ASSERT_EQ(ZarnQuery(5, nullptr, "PLANT", 3, "NOTE", nullptr, nullptr, 0, 0, nullptr), 1);
  EXPECT_EQ(Annotate(30, apply("Стоп")), -1);
  EXPECT_EQ(OperatorEvents(kServer), std::vector<std::string>{});
  ASSERT_EQ(LogoutAM(&level, 0, nullptr), 1);
}

// The historian writer gone (stopped, restarting): the text written for the history alone
// is kept nowhere, so the annotation is told as not written and not shown as saved.
TEST_F(TrendAnnotateTest, AnAnnotationTheHistorianDidNotTakeIsToldAndNotShown) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const pid_t writer = records_test::WriterOf(server_.pid());
  ASSERT_GT(writer, 0);
  ASSERT_EQ(kill(writer, SIGKILL), 0);
  ASSERT_TRUE(ts::WaitUntil([] { return !ts::WaitForName("MVRHDQ", 0); }, 5000));
  const auto apply = [](PtWidget_t* w) {
    PtTestType(PtTestFind(w, "anot_text"), "Пуск");
    PtTestClick(PtTestFind(w, "anot_apply"));
  };
  // The first send that fails, and one dropped while the historian counts as out.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Annotate(30, apply), -1);
    EXPECT_NE(std::string(PW_err_msg).find(Cp866("Не удалось записать историю")),
              std::string::npos)
        << PW_err_msg;
    const ReadElement& e = Note()->values[0].array[30];
    EXPECT_FALSE(e.text && (e.flags & 1)) << e.text;
  }
}

// After an online step the texts moved one point towards the front; their times moved with
// them, so the annotation deleted offline is the one written, at its own moment.
TEST_F(TrendAnnotateTest, DeletedAfterAnOnlineStep) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(Annotate(30, [](PtWidget_t* w) {
              PtTestType(PtTestFind(w, "anot_text"), "Пуск");
              PtTestClick(PtTestFind(w, "anot_apply"));
            }),
            1);
  ASSERT_EQ(TextAt(30, Cp866("Пуск")), Cp866("Пуск"));
  OnlineOperation = InitOnlineOperation = 1;
  Clock() = t0_ + 3600 + 65;
  ASSERT_EQ(realtime_trak_data_update(nullptr, Trend->fields, Trend->readinfos, Trend->dbinfos),
            ONLINE_APPENDED);
  OnlineOperation = 0;
  const ReadElement& moved = Note()->values[0].array[29];
  ASSERT_TRUE(moved.text && Cp866("Пуск") == moved.text) << "the text moved with its point";
  EXPECT_DOUBLE_EQ(Note()->times[0].array[29].value, t0_ + 1800) << "and its time with it";
  EXPECT_DOUBLE_EQ(g_->dbndx[0]->points[29].value, t0_ + 1800);

  draw_trak_anotations(t_, 0, -1, nullptr);
  EXPECT_EQ(Annotate(29, [](PtWidget_t* w) { PtTestClick(PtTestFind(w, "anot_delete")); }), 2);
  Window(t0_, t0_ + 3600, 60, 0x01);
  EXPECT_EQ(TextAt(30, ""), "") << "the annotation written is gone";
}

// The annotation record deleted and its index given to another text record: the text is not
// written for the other record; the record made again elsewhere gets it.
TEST_F(TrendAnnotateTest, ARecordDeletedAndItsIndexTakenByAnother) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const int note = Note()->db_index;
  ASSERT_GT(note, 0);
  ASSERT_EQ(ZarnQuery(5, nullptr, "PLANT", 3, "NOTE", nullptr, nullptr, 0, 0, nullptr), 1);
  ASSERT_EQ(MakeRecord("PLANT", 3, "OTHER", Image(3, kHist).d, unsigned(note)), note);
  const auto type = [](PtWidget_t* w) {
    PtTestType(PtTestFind(w, "anot_text"), "Пуск");
    PtTestClick(PtTestFind(w, "anot_apply"));
  };
  EXPECT_EQ(Annotate(30, type), -1);
  EXPECT_NE(std::string(PW_err_msg).find("NOTE"), std::string::npos) << PW_err_msg;

  const int again = Make("NOTE", Image(3, kHist));
  ASSERT_GT(again, 0);
  ASSERT_NE(again, note);
  EXPECT_EQ(Annotate(30, type), 1) << PW_err_msg;
  EXPECT_EQ(Note()->db_index, again);
}

TEST_F(TrendAnnotateTest, AnXYHalfWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(Start());
  g_->dbndx[0]->rec_type = 1;  // an index of a record's values, not of times
  bool time_shown = true;
  EXPECT_EQ(Annotate(40, [&](PtWidget_t* w) {
              time_shown = PtTestFind(w, "rt_anot_ndx") != nullptr;
              PtTestType(PtTestFind(w, "anot_text"), "X");
              PtTestClick(PtTestFind(w, "anot_apply"));
            }),
            1);
  EXPECT_FALSE(time_shown);
  g_->dbndx[0]->rec_type = CLOCK_REC_TYPE;
  PtTestWait(300);
  Retrieve();
  const ReadElement& e = Note()->values[0].array[40];
  EXPECT_TRUE(!e.text || !e.text[0]) << "nothing written";
  // Cancel and a track without annotations do nothing.
  EXPECT_EQ(Annotate(40, [](PtWidget_t* w) { PtTestClick(PtTestFind(w, "anot_cancel")); }), 0);
  t_->flags &= static_cast<uint8_t>(~TRK_ANNOTATIONS);
  const PhPoint_t click{0, 0};
  EXPECT_EQ(anotate_track(g_, t_, &click, parent_, 40, Trend->readinfos, Trend->count), 0);
}

}  // namespace
}  // namespace drivers_test
