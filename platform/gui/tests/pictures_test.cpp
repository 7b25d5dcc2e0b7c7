// Window pictures: parsing, widgets created by name with the picture's resources, modules
// in windows and containers, embedded pictures, bad files; and the gallery of every class.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "platform/gui/image.h"
#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"

namespace {

std::string TempDir() {
  const char* base = std::getenv("DOVREL_TEST_TMP");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/gui_pictures_XXXXXX";
  ::mkdir(base && *base ? base : "/tmp", 0700);
  char* d = mkdtemp(tmpl.data());
  return d ? d : "";
}

// The dialog picture of a text prompt: window, group with two buttons, a text field.
const char kDialog[] =
    "text dialog\n"  // a heading before the first record is passed over
    "PtWindow\n1\ntext_window\n"
    "pos\n100,50\ndim\n300,120\n"
    "18013\n0x73f0\n"
    "PtText\n2\ntext_string\n"
    "pos\n10,10\ndim\n280,24\n"
    "data\n#25100|3\n"
    "4005\n40\n"
    "font\nTextFont09\n"
    "PtGroup\n2\nbuttons\n"
    "pos\n10,50\n12005\n20\n"
    "PtButton\n3\napply\n"
    "data\n#25101\n"
    "flags\n0x400\n"
    "PtButton\n3\ncancel\n"
    "data\n[Отмена\n+\n]|0x1F\n"
    "color\n0xFF0000\n"
    "PtWindow\n1\nsecond\n"
    "pos\n0,0\n"  // no place of its own: the window manager's to choose
    "PtLabel\n2\nonly\n"
    "pos\n5,5\n"
    "PtLabel\n2\ncorner\n"
    "pos\n0,0\n";

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PtInit("pictures_test"), 0);
    dir = TempDir();
    ASSERT_FALSE(dir.empty());
    path = dir + "/dialog.wgtw";
    std::ofstream(path) << kDialog;
  }
  std::string dir, path;
};

TEST_F(Pictures, EveryLineFitsInNineteenCharacterPieces) {
  std::ifstream in(std::string(DOVREL_SOURCE_DIR) + "/platform/gui/tools/gallery.wgtw");
  ASSERT_TRUE(in);
  std::string line;
  int records = 0;
  while (std::getline(in, line)) {
    EXPECT_LE(line.size(), 18u) << line;
    if (line.rfind("Pt", 0) == 0 || line.rfind("Rt", 0) == 0) ++records;
  }
  EXPECT_GT(records, 36);
}

TEST_F(Pictures, ModuleIsCreatedWithThePicturesResources) {
  ApDBase_t* db = ApOpenDBaseFile(path.c_str());
  ASSERT_NE(db, nullptr) << ApError();
  ASSERT_EQ(ApDBaseCount(db), 8);
  const char* cls = nullptr;
  int level = 0;
  EXPECT_STREQ(ApDBaseName(db, 3, &cls, &level), "apply");
  EXPECT_STREQ(cls, "PtButton");
  EXPECT_EQ(level, 3);

  PtWidget_t* win = ApCreateModule("text_window", nullptr, nullptr);
  ASSERT_NE(win, nullptr) << ApError();
  EXPECT_TRUE(PtWidgetIsClass(win, PtWindow));
  EXPECT_STREQ(ApName(win), "text_window");
  PtWidget_t* text = ApGetWidgetPtr(win, "text_string");
  PtWidget_t* group = ApGetWidgetPtr(win, "buttons");
  PtWidget_t* apply = ApGetWidgetPtr(win, "apply");
  PtWidget_t* cancel = ApGetWidgetPtr(win, "cancel");
  ASSERT_TRUE(text && group && apply && cancel);
  EXPECT_EQ(ApGetWidgetPtr(win, "only"), nullptr);  // another module
  EXPECT_EQ(PtWidgetParent(apply), group);
  EXPECT_EQ(PtWidgetParent(group), win);
  EXPECT_TRUE(PtWidgetIsClass(text, PtText));
  PhPoint_t* pos = nullptr;
  PtGetResource(win, Pt_ARG_POS, &pos, 0);
  EXPECT_EQ(pos->x, 100);
  EXPECT_EQ(pos->y, 50);
  EXPECT_EQ(PtGetLong(win, Pt_ARG_WINDOW_RENDER_FLAGS), 0x73F0);
  EXPECT_EQ(PtGetLong(text, Pt_ARG_MAX_LENGTH), 40);
  EXPECT_STREQ(PtGetString(text, Pt_ARG_TEXT_FONT), "TextFont09");
  EXPECT_STREQ(PtGetString(text, Pt_ARG_USER_DATA), "#25100|3");
  EXPECT_EQ(PtGetLong(group, Pt_ARG_GROUP_SPACING), 20);
  EXPECT_TRUE(PtGetLong(apply, Pt_ARG_FLAGS) & Pt_ETCH_HIGHLIGHT);
  EXPECT_STREQ(PtGetString(cancel, Pt_ARG_USER_DATA), "[Отмена]|0x1F");  // continued value
  EXPECT_EQ(PtGetLong(cancel, Pt_ARG_COLOR), 0xFF0000);
  PtRealizeWidget(win);
  // The group laid its buttons out in a row, 20 pixels apart.
  PhArea_t a1, a2;
  PtWidgetArea(apply, &a1);
  PtWidgetArea(cancel, &a2);
  EXPECT_EQ(a2.pos.x, a1.pos.x + a1.size.w + 20);
  PtDestroyWidget(win);
  // A window linked with a set-up function is realized after it.
  static PtWidget_t* set_up = nullptr;
  PtWidget_t* linked = ApLinkWindow(nullptr, "second", [](PtWidget_t* w, void*, PtCallbackInfo_t*) -> int {
    set_up = w;
    EXPECT_FALSE(PtWidgetIsRealized(w));
    return Pt_CONTINUE;
  }, nullptr);
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(set_up, linked);
  EXPECT_TRUE(PtWidgetIsRealized(linked));
  // A window of the picture at 0,0 is given no position; a widget in it at 0,0 is.
  EXPECT_FALSE(PtWidgetHasResource(linked, Pt_ARG_POS));
  EXPECT_TRUE(PtWidgetHasResource(ApGetWidgetPtr(linked, "corner"), Pt_ARG_POS));
  PtDestroyWidget(linked);
  EXPECT_EQ(ApCloseDBase(db), 0);
}

TEST_F(Pictures, WidgetsByNameUnderTheCurrentParentWithExtraResources) {
  ApDBase_t* db = ApOpenDBaseFile(path.c_str());
  ASSERT_NE(db, nullptr);
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  PtSetParentWidget(win);
  PtArg_t a[1];
  PtSetArg(&a[0], Pt_ARG_TEXT_STRING, "начало", 0);
  PtWidget_t* text = ApCreateWidget(db, "text_string", 0, -1, 1, a);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(PtWidgetParent(text), win);
  EXPECT_EQ(PtWidgetChildFront(text), nullptr);
  PhPoint_t* pos = nullptr;
  PtGetResource(text, Pt_ARG_POS, &pos, 0);
  EXPECT_EQ(pos->x, 0);   // given
  EXPECT_EQ(pos->y, 10);  // -1: the picture's
  EXPECT_STREQ(PtGetString(text, Pt_ARG_TEXT_STRING), "начало");
  EXPECT_EQ(ApCreateWidget(db, "missing", -1, -1, 0, nullptr), nullptr);
  EXPECT_NE(std::string(ApError()).find("missing"), std::string::npos);
  // A family: the group with its buttons.
  PtSetParentWidget(win);
  PtWidget_t* group = ApCreateWidgetFamily(db, "buttons", -1, -1, 0, nullptr);
  ASSERT_NE(group, nullptr);
  EXPECT_NE(ApGetWidgetPtr(group, "cancel"), nullptr);
  PtDestroyWidget(win);
  ApCloseDBase(db);
}

TEST_F(Pictures, WindowModuleInsideAContainerAndClassesByName) {
  ApDBase_t* db = ApOpenDBaseFile(path.c_str());
  ASSERT_NE(db, nullptr);
  PtWidget_t* win = PtCreateWidget(PtWindow, Pt_NO_PARENT, 0, nullptr);
  PtWidget_t* pane = PtCreateWidget(PtPane, win, 0, nullptr);
  PtWidget_t* placed = ApCreateModule("text_window", pane, nullptr);
  ASSERT_NE(placed, nullptr);
  EXPECT_TRUE(PtWidgetIsClass(placed, PtContainer));
  EXPECT_EQ(PtWidgetParent(placed), pane);
  EXPECT_NE(ApGetWidgetPtr(placed, "apply"), nullptr);
  // A dialog module under a window stays a window of its own.
  PtWidget_t* dialog = ApCreateModule("second", win, nullptr);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(PtWidgetIsClass(dialog, PtWindow));
  // A program class registered under a picture's class name.
  PtWidgetClassRef_t mine = PtCreateWidgetClass(PtButton, "PtMyButton", nullptr, 0, nullptr);
  ApAddClass("PtButton", &mine);
  PtSetParentWidget(win);
  PtWidget_t* b = ApCreateWidget(db, "apply", -1, -1, 0, nullptr);
  EXPECT_TRUE(PtWidgetIsClass(b, mine));
  ApAddClass("PtButton", &PtButton);
  PtDestroyWidget(win);
  ApCloseDBase(db);
}

TEST_F(Pictures, EmbeddedPicturesAndBadFiles) {
  ASSERT_EQ(ApRegisterEmbeddedPicture("inline.wgtw", kDialog, (long)std::strlen(kDialog)), 0);
  ApDBase_t* db = ApOpenEmbeddedDBase("/any/dir/inline.wgtw");
  ASSERT_NE(db, nullptr);
  ApCloseDBase(db);
  PtWidget_t* w = ApCreateModule("second", nullptr, nullptr);  // found among the embedded
  ASSERT_NE(w, nullptr);
  EXPECT_NE(ApGetWidgetPtr(w, "only"), nullptr);
  PtDestroyWidget(w);
  // Opened twice, as a window opened again does, each opening is closed on its own. The last
  // opening is left open, as programs leave theirs: it goes with the program, not leaked.
  ApDBase_t* first = ApOpenEmbeddedDBase("inline.wgtw");
  ApDBase_t* again = ApOpenEmbeddedDBase("inline.wgtw");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(ApCloseDBase(first), 0);
  EXPECT_GT(ApDBaseCount(again), 0);
  w = ApCreateWidget(again, "second", -1, -1, 0, nullptr);
  ASSERT_NE(w, nullptr);
  PtDestroyWidget(w);
  EXPECT_EQ(ApCloseDBase(again), 0);
  EXPECT_EQ(ApCloseDBase(again), -1);
  ASSERT_NE(ApOpenEmbeddedDBase("inline.wgtw"), nullptr);
  EXPECT_EQ(ApOpenEmbeddedDBase("none.wgtw"), nullptr);
  EXPECT_EQ(ApOpenDBaseFile((dir + "/missing.wgtw").c_str()), nullptr);
  EXPECT_NE(std::string(ApError()).find("missing.wgtw"), std::string::npos);
  const char* bad[] = {"", "just text\n", "PtWindow\nx\nname\n", "PtWindow\n1\n"};
  for (const char* text : bad) {
    std::string p = dir + "/bad.wgtw";
    std::ofstream(p) << text;
    EXPECT_EQ(ApOpenDBaseFile(p.c_str()), nullptr) << text;
    EXPECT_STRNE(ApError(), "");
  }
  // An unknown class is passed over with its family; the rest is created.
  std::string p = dir + "/unknown.wgtw";
  std::ofstream(p) << "PtWindow\n1\nw\nPtNoSuch\n2\nx\nPtLabel\n3\ny\nPtLabel\n2\nz\n";
  db = ApOpenDBaseFile(p.c_str());
  ASSERT_NE(db, nullptr);
  w = ApCreateModule("w", nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(ApGetWidgetPtr(w, "y"), nullptr);
  EXPECT_NE(ApGetWidgetPtr(w, "z"), nullptr);
  PtDestroyWidget(w);
  ApCloseDBase(db);
}

TEST_F(Pictures, GalleryOfEveryClassLoadsRealizesAndRenders) {
  std::string gallery = std::string(DOVREL_SOURCE_DIR) + "/platform/gui/tools/gallery.wgtw";
  ApDBase_t* db = ApOpenDBaseFile(gallery.c_str());
  ASSERT_NE(db, nullptr) << ApError();
  PtWidget_t* win = ApCreateModule("gallery", nullptr, nullptr);
  ASSERT_NE(win, nullptr);
  std::set<PtWidgetClassRef_t> seen;
  int widgets = 0;
  for (PtWidget_t* w = PtWidgetFamily(win, nullptr); w; w = PtWidgetFamily(win, w)) {
    seen.insert(PtWidgetClass(w));
    // The print selector's own parts are no records of the picture.
    if (PtWidgetClass(PtWidgetParent(w)) != PtPrintSel) ++widgets;
  }
  EXPECT_EQ(widgets, ApDBaseCount(db));  // every record became a widget
  for (PtWidgetClassRef_t c :
       {PtWindow, PtButton, PtLabel, PtText, PtMultiText, PtComboBox, PtList, PtGenList, PtTree,
        PtMenu, PtMenuButton, PtMenuBar, PtSeparator, PtToggleButton, PtOnOffButton,
        PtNumericInteger, PtNumericFloat, PtSlider, PtGroup, PtPane, PtContainer,
        PtScrollContainer, PtRaw, PtBitmap, PtRect, PtLine, PtEllipse, PtDivider, PtPanelGroup,
        PtTab, PtFileSel, PtPrintSel, PtFontSel, PtTimer, PtRegion, RtProgress})
    EXPECT_TRUE(seen.count(c)) << PtWidgetClassName(c);
  PtRealizeWidget(win);
  for (PtWidget_t* w = PtWidgetFamily(win, nullptr); w; w = PtWidgetFamily(win, w)) {
    bool in_menu = PtWidgetClass(w) == PtMenu || PtWidgetClass(PtWidgetParent(w)) == PtMenu;
    if (!in_menu) {
      EXPECT_TRUE(PtWidgetIsRealized(w)) << ApName(w);
    }
  }
  std::string png = dir + "/gallery.png";
  ASSERT_EQ(PtTestRender(win, png.c_str()), 0);
  PhImage_t* img = PxLoadImage(png.c_str(), 0);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->size.w, 660);
  EXPECT_EQ(img->size.h, 520);
  // The rectangle's fill and the window's fill where the picture puts them.
  EXPECT_EQ(PiGetPixelRGB(img, 430, 50), 0x60A0E0u);
  EXPECT_EQ(PiGetPixelRGB(img, 650, 510), 0xD0D0D0u);
  EXPECT_EQ(PtTestPixel(ApGetWidgetPtr(win, "region"), 75, 20), 0xC0E0C0u);
  PhReleaseImage(img);
  free(img);
  PtDestroyWidget(win);
  ApCloseDBase(db);
}

}  // namespace
