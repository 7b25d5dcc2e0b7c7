// Symbol files and the dialogs: saving in each format, the save dialog's groups, names and new
// groups, refused names and the new-image dialog.
#include <dirent.h>
#include <sys/stat.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "mimic/symbols/tests/pixeledit_env.h"
#include "suite/dvlcolorsel.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvsymbol.h"

namespace {

namespace ts = dovrel::test;

// What the operator does in the save dialog while it is up, a step a tick (the dialog's own
// loop runs between the steps).
std::deque<std::function<void(PtWidget_t*)>> gSteps;

// The modal depth of the test itself: the save dialog's loop is no modal section, a box's is.
int gBaseDepth = 0;

int DriveSaveDialog(void*, unsigned) {
  // A step's click can run a box's loop, where this timer ticks too: the next step waits until
  // the step is done, and until every box has ended its loop, answered or not (a Cancel
  // clicked while Apply's refusal was still going was lost, and the dialog stayed).
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* dialog = PtTestFind(nullptr, "SaveDlg");
  if (!dialog || gSteps.empty()) return Pt_CONTINUE;
  if (PtTestFind(nullptr, "message") || PtModalDepth() > gBaseDepth) return Pt_CONTINUE;
  auto step = std::move(gSteps.front());
  gSteps.pop_front();
  step(dialog);
  return Pt_CONTINUE;
}

class Files : public PixelEditWindow {
 protected:
  void SetUp() override {
    PixelEditWindow::SetUp();
    gSteps.clear();
    gBaseDepth = PtModalDepth();
    drive_ = PtAppAddTimer(30, 30, DriveSaveDialog, nullptr);
    for (const char* group : {"Alpha", "Beta"}) mkdir((library_ / group).c_str(), 0755);
    ts::WriteFile(library_ / "Beta/valve.bmp", "");
  }
  void TearDown() override {
    PtAppRemoveTimer(drive_);
    PixelEditWindow::TearDown();
  }
  // The text typed into the field and left with Tab (the field takes it; Enter would save).
  static void Type(PtWidget_t* dialog, const char* field, const char* text) {
    PtWidget_t* f = ApGetWidgetPtr(dialog, field);
    PtTestClick(f);
    PtTestKey(f, 'a', Pk_KM_Ctrl);
    PtTestType(f, text);
    PtTestKey(f, Pk_Tab, 0);
  }
  static bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
  unsigned drive_ = 0;
};

TEST_F(Files, SavedSymbolsDecodeBackEqual) {
  struct Case {
    int format;
    const char* ext;
  } cases[] = {{0, "bmp"}, {1, "gif"}, {5, "png"}, {2, "bmp"}};
  snprintf(SymGroup_g, sizeof SymGroup_g, "Alpha");
  for (const Case& c : cases) {
    Pxe_InitializeImage(&Image_g, {5, 4}, c.format, 33);
    Pxe_SetPixelColor(&Image_g, Cell(0, 0), 0);
    Pxe_SetPixelColor(&Image_g, Cell(4, 3), 0xFF0000);
    ImageChanged_g = 1;
    snprintf(SymName_g, sizeof SymName_g, "sym%d", c.format);
    EXPECT_EQ(File('S'), -1000);
    EXPECT_EQ(ImageChanged_g, 0);
    EXPECT_EQ(Image_g.format, c.format == 2 ? 0 : c.format);
    std::string path = library_ / ("Alpha/sym" + std::to_string(c.format) + "." + c.ext);
    PhImage_t* back = PxLoadImage(path.c_str(), nullptr);
    ASSERT_NE(back, nullptr) << path;
    EXPECT_EQ(back->size.w, 5);
    EXPECT_EQ(back->size.h, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(PiGetPixelRGB(back, x, y) & 0xFFFFFF,
                  Pxe_GetPixelColor(&Image_g, Cell(x, y)) & 0xFFFFFF) << path << " " << x << "," << y;
    PhReleaseImage(back);
    free(back);
    EXPECT_STREQ(PtTestText(W("Sym_name")), ("/Alpha/sym" + std::to_string(c.format)).c_str());
  }
  EXPECT_TRUE(gBoxes.empty());
}

// A symbol file that cannot be made, written or committed, in each format: told in a box, the
// image stays changed in the window, and no file (nor a temporary one) is left.
TEST_F(Files, AFailedWriteIsToldAndKeepsTheImage) {
  snprintf(SymGroup_g, sizeof SymGroup_g, "Alpha");
  snprintf(SymName_g, sizeof SymName_g, "kept");
  for (int format : {0, 1, 5})
    for (const char* at : {"open", "write", "commit"}) {
      SCOPED_TRACE(std::to_string(format) + " " + at);
      Pxe_InitializeImage(&Image_g, {5, 4}, format, 33);
      ImageChanged_g = 1;
      gBoxes.clear();
      {
        ts::FailingWrites failing(library_ / "Alpha", at);
        EXPECT_EQ(File('S'), -1000);
      }
      ASSERT_EQ(gBoxes.size(), 1u);
      EXPECT_NE(gBoxes[0].find("Не удалось записать файл символа"), std::string::npos) << gBoxes[0];
      EXPECT_EQ(ImageChanged_g, 1);
      std::string left;
      if (DIR* d = opendir((library_ / "Alpha").c_str())) {
        while (dirent* e = readdir(d))
          if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) left += e->d_name;
        closedir(d);
      }
      EXPECT_EQ(left, "");
    }
}

// Save As whose write fails leaves the image under its own group and name, shown so, changed:
// the next Save writes its own file, and nothing is left under the name chosen. The image took
// the new name all the same, and the next Save wrote there.
TEST_F(Files, AFailedSaveAsKeepsTheImagesName) {
  snprintf(SymGroup_g, sizeof SymGroup_g, "Alpha");
  snprintf(SymName_g, sizeof SymName_g, "kept");
  Pxe_InitializeImage(&Image_g, {5, 4}, 0, 33);
  ImageChanged_g = 1;
  ASSERT_EQ(File('S'), -1000);
  const std::string kept = library_ / "Alpha/kept.bmp";
  const std::string saved = ts::ReadFile(kept);
  ASSERT_FALSE(saved.empty());
  Pxe_SetPixelColor(&Image_g, Cell(1, 1), 0xFF0000);
  ImageChanged_g = 1;
  // Save As "Beta/other", the group's directory refusing the file's writing.
  const auto SaveAsFailing = [&] {
    gSteps = {[](PtWidget_t* dialog) { PtTestSelect(ApGetWidgetPtr(dialog, "LstGroups"), 2); },
              [](PtWidget_t* dialog) { Type(dialog, "EbSymbName", "other"); },
              [](PtWidget_t* dialog) { PtTestClick(ApGetWidgetPtr(dialog, "BtnApply")); }};
    {
      ts::FailingWrites failing(library_ / "Beta", "open");
      EXPECT_EQ(File('A'), -1000);
    }
    EXPECT_TRUE(gSteps.empty());
  };
  SaveAsFailing();
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("Не удалось записать файл символа"), std::string::npos) << gBoxes[0];
  EXPECT_STREQ(SymGroup_g, "Alpha");
  EXPECT_STREQ(SymName_g, "kept");
  EXPECT_STREQ(PtTestText(W("Sym_name")), "/Alpha/kept");
  EXPECT_EQ(ImageChanged_g, 1);
  EXPECT_FALSE(Exists(library_ / "Beta/other.bmp"));
  EXPECT_EQ(File('S'), -1000);
  EXPECT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(ImageChanged_g, 0);
  EXPECT_NE(ts::ReadFile(kept), saved);
  EXPECT_FALSE(Exists(library_ / "Beta/other.bmp"));

  // An image never saved stays without a name, and its label shows none (it read "//").
  SymGroup_g[0] = SymName_g[0] = '\0';
  PtSetResource(W("Sym_name"), Pt_ARG_TEXT_STRING, "", 0);
  ImageChanged_g = 1;
  SaveAsFailing();
  EXPECT_EQ(gBoxes.size(), 2u);
  EXPECT_STREQ(SymGroup_g, "");
  EXPECT_STREQ(SymName_g, "");
  EXPECT_STREQ(PtTestText(W("Sym_name")), "");
  EXPECT_EQ(ImageChanged_g, 1);
}

TEST_F(Files, SaveWithoutAGroupOpensTheDialogOnTheFirstGroup) {
  snprintf(SymName_g, sizeof SymName_g, "pump");
  std::string group, symbol, apply;
  auto click = [](const char* button) {
    return [button](PtWidget_t* dialog) { PtTestClick(ApGetWidgetPtr(dialog, button)); };
  };
  // The group field read once the boxes the step brings (the question, maybe a refusal) have
  // been answered and are gone (no box's loop runs): the step comes again on the next tick
  // until then.
  std::string field;
  std::function<void(PtWidget_t*)> read_field_after;
  size_t boxes_expected = 0;
  const int dialog_depth = PtModalDepth();  // the save dialog's loop is no modal section
  read_field_after = [&](PtWidget_t* dialog) {
    if (gBoxes.size() < boxes_expected || PtModalDepth() > dialog_depth) {
      gSteps.push_front(read_field_after);
      return;
    }
    field = PtTestText(ApGetWidgetPtr(dialog, "EbGroupName"));
  };
  gSteps = {[&](PtWidget_t* dialog) {
              group = PtTestText(ApGetWidgetPtr(dialog, "EbGroupName"));
              symbol = PtTestText(ApGetWidgetPtr(dialog, "EbSymbName"));
            },
            click("BtnCancel")};
  EXPECT_EQ(File('S'), -1000);
  EXPECT_TRUE(gSteps.empty());
  EXPECT_EQ(group, "Alpha");
  EXPECT_EQ(symbol, "pump");  // a group without symbols keeps the name
  EXPECT_FALSE(Exists(library_ / "Alpha/pump.bmp"));
  // Apply after choosing the second group and typing a new symbol name: it is saved there.
  snprintf(SymGroup_g, sizeof SymGroup_g, "Beta");
  std::string replacing;
  gSteps = {[&](PtWidget_t* dialog) {
              group = PtTestText(ApGetWidgetPtr(dialog, "EbGroupName"));
              apply = PtTestText(ApGetWidgetPtr(dialog, "BtnApply"));
              PtTestSelect(ApGetWidgetPtr(dialog, "LstGroups"), 2);
            },
            [&](PtWidget_t* dialog) {
              symbol = PtTestText(ApGetWidgetPtr(dialog, "EbSymbName"));
              Type(dialog, "EbSymbName", "valve");
            },
            [&](PtWidget_t* dialog) {
              // An existing symbol named: the button says that it is replaced.
              replacing = PtTestText(ApGetWidgetPtr(dialog, "BtnApply"));
              Type(dialog, "EbSymbName", "tank");
            },
            [&](PtWidget_t* dialog) {
              EXPECT_NE(replacing, PtTestText(ApGetWidgetPtr(dialog, "BtnApply")));
              PtTestClick(ApGetWidgetPtr(dialog, "BtnApply"));
            }};
  EXPECT_EQ(File('A'), -1000);
  // Without the message service the buttons read the installation's own (Russian) texts.
  EXPECT_NE(apply.find("Сохранить"), std::string::npos) << apply;
  EXPECT_NE(replacing.find("Заменить"), std::string::npos) << replacing;
  EXPECT_EQ(group, "Alpha");   // whatever group was current
  EXPECT_EQ(symbol, "pump");   // the name stays: no symbol of the group is taken for it
  EXPECT_STREQ(SymGroup_g, "Beta");
  EXPECT_STREQ(SymName_g, "tank");
  EXPECT_TRUE(Exists(library_ / "Beta/tank.bmp"));
}

// Save As starts from a new name, never from an existing symbol of the group (which Enter or
// Apply would overwrite); the apply button follows every change of the typed name; saving over
// an existing symbol asks, and the default answer keeps it.
TEST_F(Files, SaveAsStartsFromANewNameAndAsksBeforeReplacing) {
  const std::string boiler = library_ / "Alpha/boiler.bmp";
  ASSERT_TRUE(ts::WriteFile(boiler, "the plant's boiler"));
  Pxe_InitializeImage(&Image_g, {3, 3}, 0, 33);
  for (const char* own : {"", "boiler"}) {  // a new image; the boiler itself opened
    SCOPED_TRACE(own);
    snprintf(SymGroup_g, sizeof SymGroup_g, "%s", own[0] ? "Alpha" : "");
    snprintf(SymName_g, sizeof SymName_g, "%s", own);
    std::string symbol, apply;
    gSteps = {[&](PtWidget_t* dialog) {
                symbol = PtTestText(ApGetWidgetPtr(dialog, "EbSymbName"));
                apply = PtTestText(ApGetWidgetPtr(dialog, "BtnApply"));
              },
              [](PtWidget_t* dialog) { PtTestClick(ApGetWidgetPtr(dialog, "BtnCancel")); }};
    EXPECT_EQ(File('A'), -1000);
    EXPECT_EQ(symbol, "");
    EXPECT_EQ(apply.find("Заменить"), std::string::npos) << apply;
  }
  SymGroup_g[0] = SymName_g[0] = '\0';
  std::vector<std::string> labels;
  auto label = [&](PtWidget_t* dialog) { labels.push_back(PtTestText(ApGetWidgetPtr(dialog, "BtnApply"))); };
  auto type = [](const char* text) {
    return [text](PtWidget_t* dialog) {
      PtWidget_t* f = ApGetWidgetPtr(dialog, "EbSymbName");
      PtTestClick(f);
      PtTestKey(f, 'a', Pk_KM_Ctrl);
      PtTestType(f, text);  // typed, not entered
    };
  };
  auto apply = [](PtWidget_t* dialog) { PtTestClick(ApGetWidgetPtr(dialog, "BtnApply")); };
  size_t boxes = gBoxes.size();
  gAnswer = 2;  // the box's default: keep the symbol
  gSteps = {type("boiler"), label, type("boiler2"), label, type("boiler"), apply,
            [](PtWidget_t* dialog) { PtTestClick(ApGetWidgetPtr(dialog, "BtnCancel")); }};
  EXPECT_EQ(File('A'), -1000);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_NE(labels[0].find("Заменить"), std::string::npos) << labels[0];
  EXPECT_EQ(labels[1].find("Заменить"), std::string::npos) << labels[1];
  ASSERT_EQ(gBoxes.size(), boxes + 1);
  EXPECT_NE(gBoxes.back().find("Заменить его?"), std::string::npos) << gBoxes.back();
  EXPECT_EQ(ts::ReadFile(boiler), "the plant's boiler");
  EXPECT_STREQ(SymName_g, "");
  // Answered yes: replaced.
  gAnswer = 1;
  gSteps = {type("boiler"), apply};
  EXPECT_EQ(File('A'), -1000);
  EXPECT_EQ(gBoxes.size(), boxes + 2);
  EXPECT_NE(ts::ReadFile(boiler), "the plant's boiler");
  EXPECT_STREQ(SymName_g, "boiler");
}

// Group and symbol names are CP866 on disk and in the program, UTF-8 in the widgets.
TEST_F(Files, CyrillicGroupAndSymbolOnDisk) {
  const std::string group = Utf8ToCp866("Насосы");
  mkdir((library_ / group).c_str(), 0755);
  Pxe_InitializeImage(&Image_g, {3, 3}, 0, 33);
  gSteps = {[&](PtWidget_t* dialog) {
              PtWidget_t* groups = ApGetWidgetPtr(dialog, "LstGroups");
              PtTestSelect(groups, PtListItemPos(groups, "Насосы"));
            },
            [&](PtWidget_t* dialog) { Type(dialog, "EbSymbName", "Насос"); },
            [&](PtWidget_t* dialog) { PtTestClick(ApGetWidgetPtr(dialog, "BtnApply")); }};
  EXPECT_EQ(File('A'), -1000);
  EXPECT_EQ(std::string(SymGroup_g), group);
  EXPECT_EQ(std::string(SymName_g), Utf8ToCp866("Насос"));
  EXPECT_TRUE(Exists(library_ / (group + "/" + Utf8ToCp866("Насос") + ".bmp")));
  EXPECT_STREQ(PtTestText(W("Sym_name")), "/Насосы/Насос");
}

// Enter in either name field of the save dialog takes the name and saves, as the save button
// does (a new group typed is asked for and made first); Escape cancels and saves nothing. The
// fields took Enter for themselves, and it did nothing more.
TEST_F(Files, EnterInANameFieldSavesAndEscapeCancels) {
  const struct Case {
    const char* field;  // where the key is pressed
    const char* group;  // typed into the group field (null: the list's first group, Alpha)
    unsigned long key;
    const char* saved;  // the file saved, or null
  } cases[] = {
      {"EbSymbName", nullptr, Pk_Return, "Alpha/entered.bmp"},
      {"EbGroupName", "Beta", Pk_Return, "Beta/entered.bmp"},
      {"EbGroupName", "Gamma", Pk_Return, "Gamma/entered.bmp"},  // made when asked
      {"EbSymbName", nullptr, Pk_Escape, nullptr},
      {"EbGroupName", "Beta", Pk_Escape, nullptr},
  };
  gAnswer = 1;  // the new group is made
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + (c.group ? std::string(" ") + c.group : "") +
                 (c.key == Pk_Return ? " Enter" : " Escape"));
    Pxe_InitializeImage(&Image_g, {3, 2}, 0, 33);
    ImageChanged_g = 1;
    SymGroup_g[0] = SymName_g[0] = '\0';
    auto type = [](const char* field, const char* text) {
      return [field, text](PtWidget_t* dialog) {
        PtWidget_t* f = ApGetWidgetPtr(dialog, field);
        PtTestClick(f);
        PtTestKey(f, 'a', Pk_KM_Ctrl);
        PtTestType(f, text);  // typed, not entered
      };
    };
    gSteps = {type("EbSymbName", "entered")};
    if (c.group) gSteps.push_back(type("EbGroupName", c.group));
    gSteps.push_back([&c](PtWidget_t* dialog) {
      PtWidget_t* f = ApGetWidgetPtr(dialog, c.field);
      PtGiveFocus(f, nullptr);
      PtTestKey(f, c.key, 0);
    });
    // Still up after the key: cancelled here, so that the test goes on.
    gSteps.push_back([](PtWidget_t* dialog) { PtTestClick(ApGetWidgetPtr(dialog, "BtnCancel")); });
    EXPECT_EQ(File('A'), -1000);
    EXPECT_EQ(gSteps.size(), 1u) << "the dialog stayed up after the key";
    gSteps.clear();
    for (const char* file : {"Alpha/entered.bmp", "Beta/entered.bmp", "Gamma/entered.bmp"}) {
      EXPECT_EQ(Exists(library_ / file), c.saved && std::strcmp(file, c.saved) == 0) << file;
      unlink((library_ / file).c_str());
    }
    EXPECT_EQ(ImageChanged_g, c.saved ? 0 : 1);
  }
  EXPECT_EQ(gBoxes.size(), 1u) << PtTestJoin(gBoxes);  // the question of the new group
}

TEST_F(Files, NewGroupsAndRefusedNames) {
  snprintf(SymName_g, sizeof SymName_g, "pump");
  auto type_group = [](const char* name) {
    return [name](PtWidget_t* dialog) { Type(dialog, "EbGroupName", name); };
  };
  auto click = [](const char* button) {
    return [button](PtWidget_t* dialog) { PtTestClick(ApGetWidgetPtr(dialog, button)); };
  };
  // The group field read once the boxes the step brings (the question, maybe a refusal) have
  // been answered and are gone (no box's loop runs): the step comes again on the next tick
  // until then.
  std::string field;
  std::function<void(PtWidget_t*)> read_field_after;
  size_t boxes_expected = 0;
  const int dialog_depth = PtModalDepth();  // the save dialog's loop is no modal section
  read_field_after = [&](PtWidget_t* dialog) {
    if (gBoxes.size() < boxes_expected || PtModalDepth() > dialog_depth) {
      gSteps.push_front(read_field_after);
      return;
    }
    field = PtTestText(ApGetWidgetPtr(dialog, "EbGroupName"));
  };
  // A new group answered no: the field shows the selected group again, nothing is made.
  gAnswer = 2;
  boxes_expected = gBoxes.size() + 1;
  gSteps = {type_group("Gamma"), read_field_after, click("BtnCancel")};
  EXPECT_EQ(File('A'), -1000);
  EXPECT_EQ(field, "Alpha");
  EXPECT_EQ(gBoxes.size(), 1u);
  EXPECT_FALSE(Exists(library_ / "Gamma"));
  // Yes: the directory is made (mode 0777 less the umask) and the image saved into it.
  gAnswer = 1;
  boxes_expected = gBoxes.size() + 1;
  gSteps = {type_group("Gamma"), read_field_after, click("BtnApply")};
  mode_t mask = umask(022);
  EXPECT_EQ(File('A'), -1000);
  umask(mask);
  EXPECT_EQ(field, "Gamma");
  struct stat st;
  ASSERT_EQ(stat((library_ / "Gamma").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_TRUE(Exists(library_ / "Gamma/pump.bmp"));
  // Names that are not single file names are refused; nothing is made or written.
  for (const char* bad : {"../out", ".."}) {
    size_t boxes = gBoxes.size();
    boxes_expected = boxes + 2;
    gSteps = {type_group(bad), read_field_after, click("BtnCancel")};
    EXPECT_EQ(File('A'), -1000);
    EXPECT_EQ(gBoxes.size(), boxes + 2) << bad;  // the question, then the refusal
    EXPECT_EQ(field, "Alpha") << bad;
  }
  EXPECT_FALSE(Exists(library_ / "../out"));
  // A typed symbol name: refused on apply, the dialog stays until cancelled.
  size_t boxes = gBoxes.size();
  gSteps = {[](PtWidget_t* dialog) { Type(dialog, "EbSymbName", "a/b"); }, click("BtnApply"),
            click("BtnCancel")};
  EXPECT_EQ(File('A'), -1000);
  EXPECT_EQ(gBoxes.size(), boxes + 1);
  // Saved under such a name (Ctrl+S): refused in a box, nothing written.
  for (const char* bad : {"a/b", ".", ".."}) {
    snprintf(SymGroup_g, sizeof SymGroup_g, "Alpha");
    snprintf(SymName_g, sizeof SymName_g, "%s", bad);
    ImageChanged_g = 1;
    boxes = gBoxes.size();
    EXPECT_EQ(File('S'), -1000);
    EXPECT_EQ(gBoxes.size(), boxes + 1) << bad;
    EXPECT_EQ(ImageChanged_g, 1) << bad;
  }
  EXPECT_FALSE(Exists(library_ / "Alpha/a"));
}

// The name fields take no letter past what the names are kept in, counted as the letters on
// disk (a letter a byte) whatever their UTF-8 takes: what the fields show is the group and
// symbol saved, never a longer name cut unseen into another group's or symbol's. The symbol's
// limit is that of a mimic's image object (42), where every symbol saved is to be placed.
TEST_F(Files, LongNamesStopAtTheFieldsLimits) {
  Pxe_InitializeImage(&Image_g, {3, 3}, 0, 33);
  auto letters = [](size_t n) {
    std::string utf;
    for (size_t i = 0; i < n; ++i) utf += "ж";
    return utf;
  };
  const std::string g48 = Utf8ToCp866(letters(48).c_str());
  ASSERT_EQ(mkdir((library_ / g48).c_str(), 0755), 0);
  snprintf(SymName_g, sizeof SymName_g, "pump");
  gAnswer = 1;
  std::string group, symbol;
  gSteps = {[&](PtWidget_t* dialog) {
              Type(dialog, "EbGroupName", letters(49).c_str());
              group = PtTestText(ApGetWidgetPtr(dialog, "EbGroupName"));
            },
            [&](PtWidget_t* dialog) {
              Type(dialog, "EbSymbName", letters(60).c_str());
              symbol = PtTestText(ApGetWidgetPtr(dialog, "EbSymbName"));
            },
            [](PtWidget_t* dialog) { PtTestClick(ApGetWidgetPtr(dialog, "BtnApply")); }};
  EXPECT_EQ(File('A'), -1000);
  EXPECT_EQ(group, letters(48));
  EXPECT_EQ(symbol, letters(42));
  EXPECT_TRUE(gBoxes.empty()) << PtTestJoin(gBoxes);  // the group is one of the list's
  EXPECT_EQ(std::string(SymGroup_g), g48);
  EXPECT_EQ(std::string(SymName_g), Utf8ToCp866(letters(42).c_str()));
  EXPECT_TRUE(Exists(library_ / (g48 + "/" + Utf8ToCp866(letters(42).c_str()) + ".bmp")));
}

// A group or symbol typed with a character the names on disk have no code for (they are CP866)
// is refused in a box: a group as it is left (the field back to the group chosen), a symbol when
// applied, the dialog staying with the name as typed. Made or written, the directory's or
// file's name held other letters than those typed.
TEST_F(Files, NamesWithoutACodeAreRefused) {
  Pxe_InitializeImage(&Image_g, {3, 3}, 0, 33);
  snprintf(SymName_g, sizeof SymName_g, "pump");
  auto click = [](const char* button) {
    return [button](PtWidget_t* dialog) { PtTestClick(ApGetWidgetPtr(dialog, button)); };
  };
  for (const char* typed : {"Пар — вода", "Ждите…", "«Насос»"}) {
    SCOPED_TRACE(typed);
    for (const char* field : {"EbGroupName", "EbSymbName"}) {
      SCOPED_TRACE(field);
      const bool group = !std::strcmp(field, "EbGroupName");
      gBoxes.clear();
      gAnswer = 1;
      std::string shown;
      gSteps = {[&](PtWidget_t* dialog) { Type(dialog, field, typed); }, click("BtnApply"),
                [&](PtWidget_t* dialog) { shown = PtTestText(ApGetWidgetPtr(dialog, field)); },
                click("BtnCancel")};
      if (group) gSteps.erase(gSteps.begin() + 1);  // the group is refused as it is left
      EXPECT_EQ(File('A'), -1000);
      EXPECT_TRUE(gSteps.empty());
      ASSERT_EQ(gBoxes.size(), 1u) << PtTestJoin(gBoxes);
      EXPECT_NE(gBoxes.back().find("без кода"), std::string::npos) << gBoxes.back();
      EXPECT_EQ(shown, group ? "Alpha" : typed);
      EXPECT_STREQ(SymName_g, "pump");
      EXPECT_FALSE(Exists(library_ / "Alpha/pump.bmp"));
      DIR* d = opendir(library_.path().c_str());
      int entries = 0;  // ".", "..", Alpha and Beta only
      while (readdir(d)) ++entries;
      closedir(d);
      EXPECT_EQ(entries, 4);
    }
  }
}

// The symbol chooser's gallery label of a symbol name, as far as the gallery shows it yet.
PtWidget_t* GalleryLabel(PtWidget_t* chooser, const std::string& name) {
  PtWidget_t* display = ApGetWidgetPtr(chooser, "symbol_display");
  for (PtWidget_t* w = PtWidgetChildFront(display); w; w = PtWidgetBrotherInFront(w))
    if (PtWidgetClass(w) == PtLabel && name == PtGetString(w, Pt_ARG_TEXT_STRING)) return w;
  return nullptr;
}

std::string gOpen;    // the symbol the operator opens in the chooser (double click)
std::string gRemove;  // a file removed just before (the symbol then fails to load)
// The chooser acts once it waits for the operator in its own loop, its gallery filled: a
// described symbol tells only that the gallery has begun, and a symbol not shown yet may still
// come (the chooser was closed before the one asked for had loaded).
int ChooseSymbol(void*, unsigned) {
  PtWidget_t* w = ApGetWidgetPtr(nullptr, "symbol_select_dial");
  if (gOpen.empty() || !w || !PtTestIsVisible(w) || PtModalDepth() <= gBaseDepth) return Pt_CONTINUE;
  PtWidget_t* label = GalleryLabel(w, gOpen);
  gOpen.clear();
  if (!gRemove.empty()) unlink(gRemove.c_str());
  if (label) PtTestClickAt(label, 2, 2, Ph_BUTTON_SELECT, 2);
  else PtTestWindowClose(w);
  return Pt_CONTINUE;
}

TEST_F(Files, OpenTakesTheNameOnlyOnceTheSymbolIsLoaded) {
  ts::TempDir install;
  mkdir((install / "Pict").c_str(), 0775);
  ASSERT_TRUE(ts::WriteFile(install / "Pict/symbol_select_dial.wgtd",
                            ts::ReadFile(std::string(DOVREL_SOURCE_DIR) +
                                         "/toolkit/pict/symbol_select_dial.wgtd")));
  snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", install.path().c_str());
  PhImage_t symbol = {};
  Pxe_InitializeImage(&symbol, {6, 3}, 0, 33);
  Pxe_SetPixelColor(&symbol, Cell(5, 2), 0xFF0000);
  ASSERT_EQ(Pxe_SaveImage(&symbol, (library_ / "Beta/good.bmp").c_str()), 0);
  ASSERT_EQ(Pxe_SaveImage(&symbol, (library_ / "Beta/gone.bmp").c_str()), 0);
  // Symbols saved as PNG and GIF, which the New dialog offers and Save writes.
  Pxe_SetPixelColor(&symbol, Cell(5, 2), 0x00FF00);
  symbol.format = Pi_FORMAT_PNG;
  ASSERT_EQ(Pxe_SaveImage(&symbol, (library_ / "Beta/green.png").c_str()), 0);
  symbol.format = Pi_FORMAT_GIF;
  ASSERT_EQ(Pxe_SaveImage(&symbol, (library_ / "Beta/gif.gif").c_str()), 0);
  // A symbol under a JPEG name, which the editor does not save (it loads by its contents).
  symbol.format = Pi_FORMAT_PNG;
  ASSERT_EQ(Pxe_SaveImage(&symbol, (library_ / "Beta/photo.jpg").c_str()), 0);
  ASSERT_EQ(Pxe_SaveImage(&symbol, (library_ / "Beta/picture.jpeg").c_str()), 0);
  Pxe_ClearImage(&symbol);
  unsigned timer = PtAppAddTimer(30, 30, ChooseSymbol, nullptr);
  snprintf(SymGroup_g, sizeof SymGroup_g, "Beta");
  snprintf(SymName_g, sizeof SymName_g, "old");
  // Edited: asked first; cancel opens nothing.
  ImageChanged_g = 1;
  gAnswer = 3;
  gOpen = "good.bmp";
  EXPECT_EQ(File('O'), -1000);
  EXPECT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(Image_g.size.w, 16);
  // No: the chosen symbol is loaded and becomes the current one.
  gAnswer = 2;
  gOpen = "good.bmp";
  EXPECT_EQ(File('O'), -1000);
  EXPECT_EQ(Image_g.size.w, 6);
  EXPECT_EQ(Pxe_GetPixelColor(&Image_g, Cell(5, 2)) & 0xFFFFFF, 0xFF0000u);
  EXPECT_STREQ(SymName_g, "good");
  EXPECT_STREQ(PtTestText(W("Sym_name")), "/Beta/good");
  EXPECT_EQ(ImageChanged_g, 0);
  // A PNG and a GIF symbol are offered and opened, and saved again in their own kind.
  for (const char* name : {"green", "gif"}) {
    SCOPED_TRACE(name);
    gOpen = name + std::string(name == std::string("gif") ? ".gif" : ".png");
    EXPECT_EQ(File('O'), -1000);
    EXPECT_TRUE(gOpen.empty());
    EXPECT_STREQ(SymName_g, name);
    EXPECT_EQ(Pxe_GetPixelColor(&Image_g, Cell(5, 2)) & 0xFFFFFF, 0x00FF00u);
    EXPECT_STREQ(PixelEdit_Extension(&Image_g.format), name == std::string("gif") ? "gif" : "png");
  }
  // A JPEG symbol is not offered (saved, it became a new BMP beside it that no mimic showed):
  // the chooser, without it, is closed and nothing is opened.
  for (const char* name : {"photo.jpg", "picture.jpeg"}) {
    SCOPED_TRACE(name);
    gOpen = name;
    EXPECT_EQ(File('O'), -1000);
    EXPECT_TRUE(gOpen.empty());
    EXPECT_STREQ(SymName_g, "gif");
    EXPECT_STREQ(PixelEdit_Extension(&Image_g.format), "gif");
  }
  // A symbol that does not load leaves the image, the group and the name, and is told.
  gOpen = "gone.bmp";
  gRemove = library_ / "Beta/gone.bmp";
  EXPECT_EQ(File('O'), -1000);
  gRemove.clear();
  EXPECT_TRUE(gOpen.empty());
  EXPECT_EQ(Image_g.size.w, 6);
  EXPECT_STREQ(SymName_g, "gif");
  ASSERT_FALSE(gBoxes.empty());
  EXPECT_EQ(gBoxes.back(), "Не удалось загрузить рисунок " + (library_ / "Beta/gone.bmp"));
  PtAppRemoveTimer(timer);
}

// A PNG symbol whose pixels are partly transparent (it has no key colour) turned and saved:
// its clear pixels stay clear where they went, the others drawn.
TEST_F(Files, ATransparentSymbolTurnedKeepsItsClearPixels) {
  ts::TempDir install;
  mkdir((install / "Pict").c_str(), 0775);
  ASSERT_TRUE(ts::WriteFile(install / "Pict/symbol_select_dial.wgtd",
                            ts::ReadFile(std::string(DOVREL_SOURCE_DIR) +
                                         "/toolkit/pict/symbol_select_dial.wgtd")));
  snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", install.path().c_str());
  // 3 x 2, its top left pixel clear.
  PhImage_t symbol = {};
  Pxe_InitializeImage(&symbol, {3, 2}, 0, 33);
  Pxe_SetPixelColor(&symbol, Cell(2, 1), 0xFF0000);
  symbol.mask_bm = static_cast<uint8_t*>(malloc(2));
  symbol.mask_bm[0] = 0x60;
  symbol.mask_bm[1] = 0xE0;
  symbol.mask_bpl = 1;
  symbol.flags |= Ph_RELEASE_TRANSPARENCY_MASK;
  symbol.format = Pi_FORMAT_PNG;
  const std::string path = library_ / "Beta/clear.png";
  ASSERT_EQ(Pxe_SaveImage(&symbol, path.c_str()), 0);
  Pxe_ClearImage(&symbol);
  // Whether each pixel of the file is drawn, row by row.
  auto drawn = [&](int w, int h) {
    std::string bits;
    PhImage_t* back = PxLoadImage(path.c_str(), nullptr);
    if (!back) return bits;
    EXPECT_EQ(back->size.w, w);
    EXPECT_EQ(back->size.h, h);
    for (int y = 0; y < back->size.h; ++y)
      for (int x = 0; x < back->size.w; ++x)
        bits += back->mask_bm && !(back->mask_bm[y * back->mask_bpl + x / 8] & (0x80 >> (x % 8))) ? '.' : '#';
    PhReleaseImage(back);
    free(back);
    return bits;
  };
  ASSERT_EQ(drawn(3, 2), ".#####");
  unsigned timer = PtAppAddTimer(30, 30, ChooseSymbol, nullptr);
  snprintf(SymGroup_g, sizeof SymGroup_g, "Beta");
  gOpen = "clear.png";
  EXPECT_EQ(File('O'), -1000);
  PtAppRemoveTimer(timer);
  ASSERT_STREQ(SymName_g, "clear");
  PtTestClick(W("BtnClcRot"));  // clockwise: the top left pixel to the top right
  ASSERT_EQ(Image_g.size.w, 2);
  EXPECT_EQ(Pxe_GetPixelColor(&Image_g, Cell(0, 2)) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(File('S'), -1000);
  EXPECT_EQ(ImageChanged_g, 0);
  EXPECT_EQ(drawn(2, 3), "#.####");
  EXPECT_TRUE(gBoxes.empty());
}

// The new image is made from what is typed; an edited image is asked about first.
TEST_F(Files, NewImageDialog) {
  auto run = [&](int width, int height, int type_item) {
    EXPECT_EQ(File('N'), -1000);
    PtWidget_t* dialog = PtTestFind(nullptr, "NewDlg");
    ASSERT_NE(dialog, nullptr);
    TypeField(ApGetWidgetPtr(dialog, "NiImageWidth"), std::to_string(width));
    TypeField(ApGetWidgetPtr(dialog, "NiImageHeight"), std::to_string(height));
    PtTestSelect(ApGetWidgetPtr(dialog, "CbImageType"), type_item);
    PtTestClick(ApGetWidgetPtr(dialog, "BtnApply_NewDlg"));
    PtTestWait(30);
    EXPECT_EQ(PtTestFind(nullptr, "NewDlg"), nullptr);
  };
  run(40, 30, 2);
  EXPECT_EQ(Image_g.size.w, 40);
  EXPECT_EQ(Image_g.size.h, 30);
  EXPECT_EQ(Image_g.type, 32);
  // An edited image: the question first; cancel keeps it.
  ImageChanged_g = 1;
  gAnswer = 3;
  run(20, 20, 1);
  EXPECT_EQ(Image_g.size.w, 40);
  EXPECT_EQ(gBoxes.size(), 1u);
  gAnswer = 2;
  run(20, 20, 3);
  EXPECT_EQ(Image_g.size.w, 20);
  EXPECT_EQ(Image_g.type, 16);
  EXPECT_EQ(ImageChanged_g, 0);
  // The kind boxes are a choice of their items: text typed and Enter add no item; Enter in the
  // dialog creates the image.
  EXPECT_EQ(File('N'), -1000);
  PtWidget_t* dialog = PtTestFind(nullptr, "NewDlg");
  ASSERT_NE(dialog, nullptr);
  TypeField(ApGetWidgetPtr(dialog, "NiImageWidth"), "24");
  PtWidget_t* format = ApGetWidgetPtr(dialog, "CbImageFormat");
  for (const char* name : {"CbImageType", "CbImageFormat"}) {
    SCOPED_TRACE(name);
    PtWidget_t* box = ApGetWidgetPtr(dialog, name);
    const long items = PtGetLong(box, Pt_ARG_LIST_ITEM_COUNT);
    const std::string chosen = PtTestText(box);
    PtTestType(box, "JPEG");
    EXPECT_EQ(PtTestText(box), chosen);
    EXPECT_EQ(PtGetLong(box, Pt_ARG_LIST_ITEM_COUNT), items);
    EXPECT_EQ(PtGetLong(box, Pt_ARG_CBOX_SEL_ITEM), 1);
  }
  PtTestKey(format, Pk_Return, 0);
  PtTestWait(30);
  EXPECT_EQ(PtTestFind(nullptr, "NewDlg"), nullptr);
  EXPECT_EQ(Image_g.size.w, 24);
  EXPECT_EQ(Image_g.type, Pg_IMAGE_DIRECT_888);
  EXPECT_EQ(Image_g.format, Pi_FORMAT_BMP);
  // Escape cancels: the dialog goes, the image stays as it was.
  EXPECT_EQ(File('N'), -1000);
  dialog = PtTestFind(nullptr, "NewDlg");
  ASSERT_NE(dialog, nullptr);
  PtWidget_t* width = ApGetWidgetPtr(dialog, "NiImageWidth");
  PtTestClick(width);
  PtTestKey(width, 'a', Pk_KM_Ctrl);
  PtTestType(width, "30");
  PtTestKey(width, Pk_Escape, 0);
  PtTestWait(30);
  EXPECT_EQ(PtTestFind(nullptr, "NewDlg"), nullptr);
  EXPECT_EQ(Image_g.size.w, 24);
}

// ---- what is typed is what is saved ----

// The symbol gOpen double-clicked in the chooser once its gallery shows it; a chooser that
// does not show it within half a minute is closed (the labels it shows in gShown).
std::string gShown;
std::string gOpenExt = ".bmp";  // the extension of the symbol gOpen
// A file damaged just before the symbol is double-clicked (its bytes then gDamagedBytes).
std::string gDamaged, gDamagedBytes;
int OpenInChooser(void*, unsigned) {
  static int ticks = 0;
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard) return Pt_CONTINUE;
  PtWidget_t* w = ApGetWidgetPtr(nullptr, "symbol_select_dial");
  if (gOpen.empty() || !w || !PtTestIsVisible(w)) {
    ticks = 0;
    return Pt_CONTINUE;
  }
  // Double-clicked as soon as the gallery shows it: a symbol chosen while the others still
  // load is the one opened.
  PtWidget_t* label = GalleryLabel(w, gOpen + gOpenExt);
  if (label) {
    gOpen.clear();
    if (!gDamaged.empty()) ts::WriteFile(gDamaged, gDamagedBytes);
    PtTestClickAt(label, 2, 2, Ph_BUTTON_SELECT, 2);
  } else if (++ticks > 1000) {
    gShown.clear();
    for (PtWidget_t* l = PtWidgetChildFront(ApGetWidgetPtr(w, "symbol_display")); l;
         l = PtWidgetBrotherInFront(l))
      if (PtWidgetClass(l) == PtLabel) gShown += std::string(PtGetString(l, Pt_ARG_TEXT_STRING)) + ";";
    gShown += std::string(" group ") + PtTestText(ApGetWidgetPtr(w, "symbol_group")) + " descr " + PtTestText(ApGetWidgetPtr(w, "symbol_selected_descr"));
    PtTestWindowClose(w);
  }
  return Pt_CONTINUE;
}

// The window with the symbol chooser's picture, as the program runs installed.
class Typed : public Files {
 protected:
  void SetUp() override {
    Files::SetUp();
    mkdir((install_ / "Pict").c_str(), 0755);
    ts::WriteFile(install_ / "Pict/symbol_select_dial.wgtd",
                  ts::ReadFile(std::string(DOVREL_SOURCE_DIR) +
                               "/toolkit/pict/symbol_select_dial.wgtd"));
    snprintf(PW_Run_Dir, sizeof PW_Run_Dir, "%s", install_.path().c_str());
    chooser_ = PtAppAddTimer(30, 30, OpenInChooser, nullptr);
    gOpenExt = ".bmp";
    gDamaged.clear();
  }
  void TearDown() override {
    PtAppRemoveTimer(chooser_);
    gOpenExt = ".bmp";
    gDamaged.clear();
    Files::TearDown();
  }
  // The window closed and opened again, the symbol (group and name as the program holds them)
  // opened through the File menu's chooser with a double click.
  void OpenAgain(const std::string& name, const std::string& ext = "bmp") {
    gOpenExt = "." + ext;
    PtDestroyWidget(window_);
    PixelEdit_base = nullptr;
    window_ = PixelEdit_OpenWindow();
    ASSERT_NE(window_, nullptr);
    PtTestWait(30);
    EXPECT_STREQ(PtTestText(W("Sym_name")), "");
    gOpen = name;
    Menu("Открыть символ");
    EXPECT_TRUE(gOpen.empty()) << "the chooser did not offer " << name << ", only " << gShown;
    gOpen.clear();
  }
  static std::string Value(const std::vector<PtTestField>& typed, const std::string& key) {
    for (const PtTestField& f : typed)
      if (f.key == key) return f.typed;
    return "";
  }
  // A cell drawn in the draw colour (the pointer tools are the view tests').
  static void DrawAt(PhPoint_t cell) {
    Pxe_DrawPixel(&Image_g, cell);
    ImageChanged_g = 1;
  }
  unsigned chooser_ = 0;
};

// The save dialog's group and symbol, typed (at their longest, shortest and in the middle) or
// chosen in its lists, are the file saved and the symbol the chooser opens again; saved again
// unchanged, the file keeps every byte.
TEST_F(Typed, SaveDialogNamesAreTheSymbolSavedAndOpenedAgain) {
  PhImage_t symbol = {};
  Pxe_InitializeImage(&symbol, {4, 4}, 0, 33);
  ASSERT_EQ(Pxe_SaveImage(&symbol, (library_ / "Alpha/tank.bmp").c_str()), 0);
  Pxe_ClearImage(&symbol);
  const struct {
    PtTestChoice choice;
    bool lists;  // the lists' items chosen (the typed names left), else the names typed
    bool middle = false;  // the names edited in the middle once typed
  } cases[] = {{PtTestMaximum, false}, {PtTestMinimum, false}, {PtTestMiddle, false},
               {PtTestMaximum, true},  {PtTestMinimum, true},  {PtTestMiddle, true},
               {PtTestMaximum, false, true}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.choice) + (c.lists ? " lists" : " names") +
                 (c.middle ? " edited in the middle" : ""));
    // A new image, a pixel drawn in it where the case says.
    Pxe_InitializeImage(&Image_g, {6, 5}, 0, 33);
    Pxei_InitializeImage(1);
    ImageChanged_g = 0;
    SymGroup_g[0] = SymName_g[0] = '\0';
    PtTestWait(30);
    const PhPoint_t cell = Cell(n % 6, n / 6);
    DrawAt(cell);
    ASSERT_EQ(Pxe_GetPixelColor(&Image_g, cell) & 0xFFFFFF, 0u);
    ++n;
    std::vector<std::string> unraised;
    std::vector<PtTestField> typed;
    gAnswer = 1;  // a new group is made, an existing symbol replaced
    gBoxes.clear();
    gSteps = {[&](PtWidget_t* dialog) {
                unraised = PtTestUnraisedCallbacks(dialog);
                PtTestFillOptions options;
                options.choice = c.choice;
                options.edit_in_middle = c.middle;
                options.skip = [&](PtWidget_t* w) {
                  return PtWidgetClass(w) == (c.lists ? PtText : PtList);
                };
                typed = PtTestFillFields(dialog, options);
              },
              [](PtWidget_t* dialog) { PtTestClick(ApGetWidgetPtr(dialog, "BtnApply")); }};
    PtTestKey(window_, 'a', Pk_KM_Ctrl);  // Save As
    ASSERT_TRUE(gSteps.empty());
    EXPECT_EQ(PtTestJoin(unraised), "");
    const std::string group = Value(typed, c.lists ? "LstGroups" : "EbGroupName");
    const std::string name = Value(typed, c.lists ? "LstSymbols" : "EbSymbName");
    ASSERT_NE(group, "");
    ASSERT_NE(name, "");
    EXPECT_STREQ(PtTestText(W("Sym_name")), ("/" + group + "/" + name).c_str()) << PtTestJoin(gBoxes);
    const std::string path =
        library_ / (Utf8ToCp866(group.c_str()) + "/" + Utf8ToCp866(name.c_str()) + ".bmp");
    const std::string saved = ts::ReadFile(path);  // CP866 names: read as bytes
    ASSERT_NE(saved, "") << path << "\n" << PtTestJoin(gBoxes);
    // The mimics' symbol loader finds it under the names typed, drawn as it was.
    ASSERT_EQ(QvSetSymbolRoot(library_.path().c_str()), 1);
    QvSymbol* read = QvLoadSymbol(Utf8ToCp866(group.c_str()).c_str(),
                                  Utf8ToCp866(name.c_str()).c_str(), "bmp", QV_SYMBOL_IMAGE, 0, 0, 0);
    ASSERT_NE(read, nullptr) << PW_err_msg;
    EXPECT_EQ(read->size.w, 6);
    EXPECT_EQ(PiGetPixelRGB(read->image, cell.x, cell.y) & 0xFFFFFF, 0u);
    QvFreeSymbol(&read, 1);
    // Opened again: the symbol the chooser offers under the typed names, drawn as it was.
    OpenAgain(name);
    EXPECT_STREQ(PtTestText(W("Sym_name")), ("/" + group + "/" + name).c_str());
    EXPECT_EQ(Image_g.size.w, 6);
    EXPECT_EQ(Pxe_GetPixelColor(&Image_g, cell) & 0xFFFFFF, 0u);
    // Saved unchanged: the same bytes.
    PtTestKey(window_, 's', Pk_KM_Ctrl);
    EXPECT_EQ(PtTestBytesDifference(saved, ts::ReadFile(path)), "");
  }
}


// The new-image dialog's type, format, width and height, chosen and typed at their largest,
// smallest and in the middle, are the image made and the symbol file saved: its extension, size
// and pixels as the mimics' symbol loader reads it, and as the editor opens it again.
// Saved again unchanged, the file keeps every byte.
TEST_F(Typed, NewImageDialogIsTheImageSaved) {
  const struct {
    PtTestChoice choice;
    const char* one;  // a size typed 1 instead: the other at its largest (10000) or in the middle
                      // (5000) makes an image of tens of megabytes, drawn for minutes
  } cases[] = {{PtTestMaximum, "NiImageHeight"}, {PtTestMaximum, "NiImageWidth"},
               {PtTestMinimum, nullptr},         {PtTestMiddle, "NiImageHeight"},
               {PtTestMiddle, "NiImageWidth"}};
  const struct {
    const char* type_item;
    int type;
  } types[] = {{"24 бита на точку: прямой цвет", 33},
               {"32 бита на точку: прямой цвет", 32},
               {"256 цветов: палитра", 16}};
  const struct {
    const char* format_item;
    int format;
    const char* ext;
  } formats[] = {{"Точечный рисунок BMP (.bmp)", 0, "bmp"},
                 {"Рисунок PNG (.png)", 5, "png"},
                 {"Рисунок GIF (.gif)", 1, "gif"}};
  // First, every field changed and the dialog left by its Cancel, by Escape or by its frame's
  // close: the image is as it was, and the dialog opened again shows what it showed.
  for (PtTestLeaving how : PtTestLeavings) {
    SCOPED_TRACE(PtTestLeavingName(how));
    const PhDim_t size = Image_g.size;
    const int type = Image_g.type, format = Image_g.format;
    ImageChanged_g = 0;
    Menu("Новое изображение");
    PtWidget_t* dialog = PtTestFind(nullptr, "NewDlg");
    ASSERT_NE(dialog, nullptr);
    const std::vector<PtTestField> shown = PtTestReadFields(dialog);
    PtTestFillOptions options;
    options.choice = PtTestMinimum;
    EXPECT_EQ(PtTestFillFields(dialog, options).size(), 4u);
    EXPECT_EQ(PtTestLeaveUnsaved(dialog, how), 0);
    EXPECT_TRUE(PtTestWaitUntil([] { return PtTestFind(nullptr, "NewDlg") == nullptr; }, 5000));
    EXPECT_EQ(Image_g.size.w, size.w);
    EXPECT_EQ(Image_g.size.h, size.h);
    EXPECT_EQ(Image_g.type, type);
    EXPECT_EQ(Image_g.format, format);
    EXPECT_EQ(ImageChanged_g, 0);
    Menu("Новое изображение");
    dialog = PtTestFind(nullptr, "NewDlg");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(PtTestJoin(PtTestCompareFields(dialog, shown)), "");
    PtTestClick(PtTestFindCancel(dialog));
    EXPECT_TRUE(PtTestWaitUntil([] { return PtTestFind(nullptr, "NewDlg") == nullptr; }, 5000));
  }
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.choice) + " " + (c.one ? c.one : "") + " 1");
    ImageChanged_g = 0;
    Menu("Новое изображение");
    PtWidget_t* dialog = PtTestFind(nullptr, "NewDlg");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(dialog)), "");
    PtTestFillOptions options;
    options.choice = c.choice;
    options.skip = [&](PtWidget_t* w) { return c.one && !std::strcmp(ApName(w), c.one); };
    std::vector<PtTestField> typed = PtTestFillFields(dialog, options);
    ASSERT_EQ(typed.size(), c.one ? 3u : 4u);
    if (c.one) {
      TypeField(ApGetWidgetPtr(dialog, c.one), "1");
      typed.push_back({c.one, "integer", "1", 0});
    }
    PtTestClick(ApGetWidgetPtr(dialog, "BtnApply_NewDlg"));
    PtTestWait(30);
    EXPECT_EQ(PtTestFind(nullptr, "NewDlg"), nullptr);
    const int width = std::stoi(Value(typed, "NiImageWidth"));
    const int height = std::stoi(Value(typed, "NiImageHeight"));
    int type = -1, format = -1;
    std::string ext;
    for (const auto& t : types)
      if (Value(typed, "CbImageType") == t.type_item) type = t.type;
    for (const auto& f : formats)
      if (Value(typed, "CbImageFormat") == f.format_item) format = f.format, ext = f.ext;
    EXPECT_EQ(Image_g.size.w, width);
    EXPECT_EQ(Image_g.size.h, height);
    EXPECT_EQ(Image_g.type, type);
    EXPECT_EQ(Image_g.format, format);
    // A pixel drawn, saved as a new symbol of the group Alpha.
    PtTestWait(30);
    DrawAt(Cell(0, 0));
    ASSERT_EQ(Pxe_GetPixelColor(&Image_g, Cell(0, 0)) & 0xFFFFFF, 0u);
    // Each in a group of its own: the chooser's gallery holds a few large symbols only.
    const std::string name = "new" + std::to_string(n++);
    ASSERT_EQ(mkdir((library_ / name).c_str(), 0755), 0);
    gSteps = {[&](PtWidget_t* d) {
                PtWidget_t* groups = ApGetWidgetPtr(d, "LstGroups");
                PtTestSelect(groups, PtListItemPos(groups, name.c_str()));
              },
              [&](PtWidget_t* d) { Type(d, "EbSymbName", name.c_str()); },
              [](PtWidget_t* d) { PtTestClick(ApGetWidgetPtr(d, "BtnApply")); }};
    PtTestKey(window_, 'a', Pk_KM_Ctrl);
    ASSERT_TRUE(gSteps.empty());
    const std::string path = library_ / (name + "/" + name + "." + ext);
    const std::string saved = ts::ReadFile(path);
    ASSERT_NE(saved, "") << path;
    // The mimics' symbol loader: the size typed, the pixel drawn, the rest as the editor shows
    // it (a palette image without the palette file: the system palette's last colour).
    const PgColor_t blank = Pxe_GetPixelColor(&Image_g, Cell(width - 1, height - 1)) & 0xFFFFFF;
    ASSERT_EQ(QvSetSymbolRoot(library_.path().c_str()), 1);
    QvSymbol* read = QvLoadSymbol(name.c_str(), name.c_str(), ext.c_str(), QV_SYMBOL_IMAGE, 0, 0, 0);
    ASSERT_NE(read, nullptr) << PW_err_msg;
    EXPECT_EQ(read->size.w, width);
    EXPECT_EQ(read->size.h, height);
    EXPECT_EQ(PiGetPixelRGB(read->image, 0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(PiGetPixelRGB(read->image, width - 1, height - 1) & 0xFFFFFF, blank);
    QvFreeSymbol(&read, 1);
    // The editor opens it again in its own format: its size fields show the size typed.
    OpenAgain(name, ext);
    EXPECT_EQ(Image_g.format, format);
    const std::vector<PtTestField> size = {{"GridSize_X", "integer", std::to_string(width), 0},
                                           {"GridSize_Y", "integer", std::to_string(height), 0}};
    EXPECT_EQ(PtTestJoin(PtTestCompareFields(window_, size)), "");
    PtTestKey(window_, 's', Pk_KM_Ctrl);
    EXPECT_EQ(PtTestBytesDifference(saved, ts::ReadFile(path)), "");
  }
  EXPECT_TRUE(gBoxes.empty()) << PtTestJoin(gBoxes);
}


// A symbol made PNG or GIF in the new-image dialog, of each type, drawn in several colours and
// saved, is offered by the open dialog and opened again with every pixel as it was; saved
// again unchanged, the file keeps every byte. A file damaged after it was offered is told, the
// image kept. (The open dialog offered bitmaps only.)
TEST_F(Typed, PngAndGifSymbolsOpenAgainPixelForPixel) {
  const struct {
    int item;  // the item of the format box
    const char* ext;
  } formats[] = {{2, "png"}, {3, "gif"}};
  const PgColor_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000, 0xFFFF00, 0x808080};
  const int kW = 7, kH = 5;
  int n = 0;
  std::string last;
  for (const auto& f : formats) {
    for (int type_item = 1; type_item <= 3; ++type_item) {
      SCOPED_TRACE(std::string(f.ext) + " type " + std::to_string(type_item));
      ImageChanged_g = 0;
      Menu("Новое изображение");
      PtWidget_t* dialog = PtTestFind(nullptr, "NewDlg");
      ASSERT_NE(dialog, nullptr);
      TypeField(ApGetWidgetPtr(dialog, "NiImageWidth"), std::to_string(kW));
      TypeField(ApGetWidgetPtr(dialog, "NiImageHeight"), std::to_string(kH));
      PtTestSelect(ApGetWidgetPtr(dialog, "CbImageType"), type_item);
      PtTestSelect(ApGetWidgetPtr(dialog, "CbImageFormat"), f.item);
      PtTestClick(ApGetWidgetPtr(dialog, "BtnApply_NewDlg"));
      PtTestWait(30);
      ASSERT_EQ(PtTestFind(nullptr, "NewDlg"), nullptr);
      ASSERT_STREQ(PixelEdit_Extension(&Image_g.format), f.ext);
      ASSERT_EQ(Image_g.size.w, kW);
      // Each colour on a diagonal of its own.
      for (int i = 0; i < kW * kH; ++i) {
        if ((i % kW + i / kW) % 3 == 0) continue;  // some pixels left blank
        Pxe_SetDrawColor(colours[(i % kW + 2 * (i / kW)) % 6]);
        DrawAt(Cell(i % kW, i / kW));
      }
      // Each pixel's colour as the grid shows it (a 32-bit pixel's top byte is no colour), and
      // none of them clear.
      auto pixels = [&] {
        std::vector<PgColor_t> colours;
        for (int i = 0; i < kW * kH; ++i)
          colours.push_back(Pxe_GetPixelColor(&Image_g, Cell(i % kW, i / kW)) & 0xFFFFFF);
        return colours;
      };
      const std::vector<PgColor_t> drawn = pixels();
      const std::string name = "sym" + std::to_string(n++);
      gSteps = {[](PtWidget_t* d) {
                  PtWidget_t* groups = ApGetWidgetPtr(d, "LstGroups");
                  PtTestSelect(groups, PtListItemPos(groups, "Alpha"));
                },
                [&](PtWidget_t* d) { Type(d, "EbSymbName", name.c_str()); },
                [](PtWidget_t* d) { PtTestClick(ApGetWidgetPtr(d, "BtnApply")); }};
      PtTestKey(window_, 'a', Pk_KM_Ctrl);
      ASSERT_TRUE(gSteps.empty());
      last = library_ / ("Alpha/" + name + "." + f.ext);
      const std::string saved = ts::ReadFile(last);
      ASSERT_NE(saved, "") << last << "\n" << PtTestJoin(gBoxes);
      OpenAgain(name, f.ext);
      EXPECT_STREQ(PtTestText(W("Sym_name")), ("/Alpha/" + name).c_str());
      EXPECT_STREQ(PixelEdit_Extension(&Image_g.format), f.ext);
      ASSERT_EQ(Image_g.size.w, kW);
      ASSERT_EQ(Image_g.size.h, kH);
      EXPECT_EQ(pixels(), drawn);
      EXPECT_EQ(Image_g.mask_bm, nullptr);
      PtTestKey(window_, 's', Pk_KM_Ctrl);
      EXPECT_EQ(PtTestBytesDifference(saved, ts::ReadFile(last)), "");
    }
  }
  EXPECT_TRUE(gBoxes.empty()) << PtTestJoin(gBoxes);
  // The last symbol damaged (cut in half) once the chooser offers it: told, nothing taken.
  const std::string whole = ts::ReadFile(last);
  gDamaged = last;
  gDamagedBytes = whole.substr(0, whole.size() / 2);
  gOpenExt = ".gif";
  gOpen = "sym" + std::to_string(n - 1);
  Menu("Открыть символ");
  EXPECT_TRUE(gOpen.empty());
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Не удалось загрузить рисунок " + last);
  EXPECT_STREQ(PtTestText(W("Sym_name")), ("/Alpha/sym" + std::to_string(n - 1)).c_str());
  EXPECT_EQ(Image_g.size.w, kW);
}

// The main window's size fields, typed at their largest, smallest and in the middle and applied
// with the size button, are the size of the symbol saved: opened again, the fields show them;
// saved again unchanged, the file keeps every byte.
TEST_F(Typed, SizeFieldsAreTheSizeSaved) {
  int n = 0;
  for (PtTestChoice choice : {PtTestMaximum, PtTestMinimum, PtTestMiddle}) {
    SCOPED_TRACE(choice);
    Pxe_InitializeImage(&Image_g, {16, 16}, 0, 33);
    Pxei_InitializeImage(1);
    ImageChanged_g = 0;
    PtTestWait(30);
    EXPECT_EQ(PtTestJoin(PtTestUnraisedCallbacks(window_)), "");
    // The walk selects a field's text with Ctrl+A, which in this window is Save As: the sizes
    // are typed as the walk would, their text selected with Shift+Home instead. (The library
    // chosen in the window's only other field is where symbols are looked for, none of the
    // image's.)
    std::vector<PtTestField> typed;
    for (const char* key : {"GridSize_X", "GridSize_Y"}) {
      PtWidget_t* field = W(key);
      const long lo = PtGetLong(field, Pt_ARG_NUMERIC_MIN), hi = PtGetLong(field, Pt_ARG_NUMERIC_MAX);
      const long v = choice == PtTestMaximum ? hi : choice == PtTestMinimum ? lo : lo + (hi - lo) / 2;
      typed.push_back({key, "integer", std::to_string(v), 0});
      PtTestClick(field);
      PtTestKey(field, Pk_End, 0);
      PtTestKey(field, Pk_Home, Pk_KM_Shift);
      PtTestType(field, typed.back().typed.c_str());
      PtTestKey(field, Pk_Tab, 0);
    }
    PtTestClick(W("Set_new_size"));
    const int width = std::stoi(Value(typed, "GridSize_X"));
    const int height = std::stoi(Value(typed, "GridSize_Y"));
    EXPECT_EQ(Image_g.size.w, width);
    EXPECT_EQ(Image_g.size.h, height);
    EXPECT_EQ(PtTestJoin(PtTestCompareFields(window_, typed)), "");
    // Each in a group of its own: the chooser's gallery holds a few large symbols only.
    const std::string name = "size" + std::to_string(n++);
    ASSERT_EQ(mkdir((library_ / name).c_str(), 0755), 0);
    gSteps = {[&](PtWidget_t* d) {
                PtWidget_t* groups = ApGetWidgetPtr(d, "LstGroups");
                PtTestSelect(groups, PtListItemPos(groups, name.c_str()));
              },
              [&](PtWidget_t* d) { Type(d, "EbSymbName", name.c_str()); },
              [](PtWidget_t* d) { PtTestClick(ApGetWidgetPtr(d, "BtnApply")); }};
    PtTestKey(window_, 'a', Pk_KM_Ctrl);
    ASSERT_TRUE(gSteps.empty());
    const std::string path = library_ / (name + "/" + name + ".bmp");
    const std::string saved = ts::ReadFile(path);
    ASSERT_NE(saved, "") << path;
    OpenAgain(name);
    EXPECT_EQ(PtTestJoin(PtTestCompareFields(window_, typed)), "");
    PtTestKey(window_, 's', Pk_KM_Ctrl);
    EXPECT_EQ(PtTestBytesDifference(saved, ts::ReadFile(path)), "");
  }
  EXPECT_TRUE(gBoxes.empty()) << PtTestJoin(gBoxes);
}


// The draw colour typed in the colour dialog (red, green and blue at their largest, smallest and
// in between, each its own) is the colour drawn, saved and shown again when the symbol is opened.
std::vector<std::string> gColour;  // the red, green and blue typed in the colour dialog
std::string gColourUnraised;       // the dialog's callbacks that no input raises
std::string gColourTitle;  // the colour dialog's title
int TypeColour(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard || gColour.empty()) return Pt_CONTINUE;
  PtWidget_t* apply = PtTestFind(nullptr, "Применить");
  if (!apply || !PtTestIsVisible(apply)) return Pt_CONTINUE;
  PtWidget_t* dialog = PtGetWindow(apply);
  auto nth = [&](PtWidgetClassRef_t cls, int n) -> PtWidget_t* {
    for (PtWidget_t* w = PtWidgetFamily(dialog, nullptr); w; w = PtWidgetFamily(dialog, w)) {
      if (PtWidgetClass(w) != cls) continue;
      intptr_t len = 0;
      const void* data = PtGetData(w, Pt_ARG_USER_DATA, &len);
      int v = -1;
      if (cls == PtRect && data && len == static_cast<intptr_t>(sizeof v)) std::memcpy(&v, data, sizeof v);
      if (cls == PtRect ? v == n : n-- == 0) return w;
    }
    return nullptr;
  };
  gColourUnraised = PtTestJoin(PtTestUnraisedCallbacks(dialog));
  gColourTitle = PtGetString(dialog, Pt_ARG_WINDOW_TITLE);
  // A colour of the palette's own part: its components may be typed.
  PtTestClick(nth(PtRect, 17));
  for (int i = 0; i < 3; ++i) {
    PtWidget_t* field = nth(PtText, i);
    PtTestClick(field);
    PtTestKey(field, 'a', Pk_KM_Ctrl);
    PtTestType(field, gColour[static_cast<size_t>(i)].c_str());
    PtTestKey(field, Pk_Return, 0);
  }
  gColour.clear();
  PtTestClick(apply);
  return Pt_CONTINUE;
}

TEST_F(Typed, ColourTypedIsTheColourSaved) {
  const std::vector<std::vector<std::string>> cases = {
      {"255", "255", "255"}, {"0", "0", "0"}, {"127", "64", "200"}};
  const unsigned timer = PtAppAddTimer(30, 30, TypeColour, nullptr);
  int n = 0;
  for (const auto& rgb : cases) {
    SCOPED_TRACE(rgb[0] + " " + rgb[1] + " " + rgb[2]);
    const PgColor_t want = static_cast<PgColor_t>(std::stoi(rgb[0]) << 16 | std::stoi(rgb[1]) << 8 | std::stoi(rgb[2]));
    Pxe_InitializeImage(&Image_g, {6, 5}, 0, 33);
    Pxei_InitializeImage(1);
    ImageChanged_g = 0;
    PtTestWait(30);

    // The cell first drawn in another colour than the one typed, then in the one typed.
    gColour = {std::to_string(255 - std::stoi(rgb[0])), rgb[1], rgb[2]};
    PtTestClick(W("Btn_Color"));
    ASSERT_TRUE(gColour.empty());
    DrawAt(Cell(1, 1));
    gColour = rgb;
    PtTestClick(W("Btn_Color"));
    ASSERT_TRUE(gColour.empty());
    EXPECT_EQ(gColourUnraised, "");
    // The drawing colour's dialog says what it picks, not PanelSmith's bevel colour.
    EXPECT_EQ(gColourTitle, "Цвет рисования");
    EXPECT_EQ(PtGetLong(W("Btn_Color"), Pt_ARG_FILL_COLOR) & 0xFFFFFF, want);
    DrawAt(Cell(1, 1));
    EXPECT_EQ(Pxe_GetPixelColor(&Image_g, Cell(1, 1)) & 0xFFFFFF, want);
    const std::string name = "colour" + std::to_string(n++);
    gSteps = {[](PtWidget_t* d) {
                PtWidget_t* groups = ApGetWidgetPtr(d, "LstGroups");
                PtTestSelect(groups, PtListItemPos(groups, "Alpha"));
              },
              [&](PtWidget_t* d) { Type(d, "EbSymbName", name.c_str()); },
              [](PtWidget_t* d) { PtTestClick(ApGetWidgetPtr(d, "BtnApply")); }};
    PtTestKey(window_, 'a', Pk_KM_Ctrl);
    ASSERT_TRUE(gSteps.empty());
    const std::string path = library_ / ("Alpha/" + name + ".bmp");
    const std::string saved = ts::ReadFile(path);
    ASSERT_NE(saved, "") << path;
    OpenAgain(name);
    EXPECT_EQ(Pxe_GetPixelColor(&Image_g, Cell(1, 1)) & 0xFFFFFF, want);
    EXPECT_EQ(Pxe_GetPixelColor(&Image_g, Cell(0, 0)) & 0xFFFFFF, 0xFFFFFFu);
    PtTestKey(window_, 's', Pk_KM_Ctrl);
    EXPECT_EQ(PtTestBytesDifference(saved, ts::ReadFile(path)), "");
  }
  PtAppRemoveTimer(timer);
  EXPECT_TRUE(gBoxes.empty()) << PtTestJoin(gBoxes);
}

// A colour of the palette is picked with the mouse and drawn: the pointer rests on swatch 8,
// whose balloon lies over swatch 16 of the next row, and clicks swatch 16 (red). The balloon
// took the click, the colour fields are greyed for the palette's fixed colours, and only black
// could be drawn.
int gPicked = 0;  // the colour dialog was answered
int PickUnderBalloon(void*, unsigned) {
  static bool busy = false;
  PtTestNotWithin guard(busy);
  if (!guard || gPicked) return Pt_CONTINUE;
  PtWidget_t* apply = PtTestFind(nullptr, "Применить");
  if (!apply || !PtTestIsVisible(apply)) return Pt_CONTINUE;
  PtWidget_t* dialog = PtGetWindow(apply);
  auto swatch = [&](int n) -> PtWidget_t* {
    for (PtWidget_t* w = PtWidgetFamily(dialog, nullptr); w; w = PtWidgetFamily(dialog, w)) {
      intptr_t len = 0;
      const void* data = PtGetData(w, Pt_ARG_USER_DATA, &len);
      int v = -1;
      if (PtWidgetClass(w) == PtRect && data && len == static_cast<intptr_t>(sizeof v)) {
        std::memcpy(&v, data, sizeof v);
        if (v == n) return w;
      }
    }
    return nullptr;
  };
  gPicked = 1;
  gColourTitle = PtGetString(dialog, Pt_ARG_WINDOW_TITLE);
  PtTestMove(swatch(8), 8, 8, 0);
  PhArea_t a{};
  PtWidgetArea(swatch(16), &a);
  PtTestClickAt(PtWidgetParent(swatch(16)), a.pos.x + 8, a.pos.y + 8, Ph_BUTTON_SELECT, 1);
  PtTestClick(apply);
  return Pt_CONTINUE;
}

TEST_F(Typed, APaletteColourIsPickedWithTheMouseAndDrawn) {
  Pxe_InitializeImage(&Image_g, {6, 5}, 0, 33);
  Pxei_InitializeImage(1);
  ImageChanged_g = 0;
  gPicked = 0;
  const unsigned timer = PtAppAddTimer(30, 30, PickUnderBalloon, nullptr);
  PtTestClick(W("Btn_Color"));
  PtAppRemoveTimer(timer);
  ASSERT_TRUE(gPicked);
  EXPECT_EQ(gColourTitle, "Цвет рисования");
  EXPECT_EQ(PtGetLong(W("Btn_Color"), Pt_ARG_FILL_COLOR) & 0xFFFFFF, 0xFF0000);
  DrawAt(Cell(2, 3));
  EXPECT_EQ(Pxe_GetPixelColor(&Image_g, Cell(2, 3)) & 0xFFFFFF, 0xFF0000u);
}

}  // namespace
