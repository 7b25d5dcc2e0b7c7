// Damaged picture files: parsed, every window module created, laid out, shown and destroyed.
// Every input must give a picture or a reason, never a crash, a hang or a read outside a
// buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/pictures.h"
#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"

namespace {

using dovrel::test::FuzzLoader;
using dovrel::test::FuzzRuns;
using dovrel::test::FuzzSeed;

// A dialog: a window, a group of buttons laid out in a row, a text field and a list.
const char kDialog[] =
    "text dialog\n"
    "PtWindow\n1\ntext_window\n"
    "pos\n100,50\ndim\n300,160\n"
    "18013\n0x73f0\n"
    "wtitle\nDialog\n"
    "PtText\n2\ntext_string\n"
    "pos\n10,10\ndim\n280,24\n"
    "data\n#25100|3\n"
    "4005\n40\n"
    "font\nTextFont09\n"
    "PtGroup\n2\nbuttons\n"
    "pos\n10,50\n"
    "12003\n1\n12005\n20\n2005\n4\n2006\n6\n"
    "PtButton\n3\napply\n"
    "data\n#25101\n"
    "flags\n0x400\n"
    "PtButton\n3\ncancel\n"
    "data\n[Cancel\n+\n]|0x1F\n"
    "color\n0xFF0000\n"
    "PtList\n2\nlist\n"
    "area\n10,80,200,60\n"
    "items\nOne;Two;Three\n"
    "23009\n3\n"
    "PtWindow\n1\nsecond\n"
    "PtLabel\n2\nonly\n"
    "pos\n5,5\n";

// A window of many classes with the resources that carry numbers: group rows and spacing,
// numeric and gauge ranges, points, dashes, divider sizes, a column layout.
const char kPanel[] =
    "PtWindow\n1\npanel\n"
    "dim\n420,400\n"
    "PtGroup\n2\ngrid\n"
    "pos\n4,4\n12003\n0\n12004\n2\n12005\n8\n12006\n3\n12007\n5\n1001\n2\n"
    "PtLabel\n3\na\ntitle\nA\n"
    "PtLabel\n3\nb\n3011\nBee\n"
    "PtToggleButton\n3\nt\n8000\n1\n"
    "PtNumericInteger\n2\nint\n"
    "pos\n200,4\n53005\n-100\n53003\n100\n53004\n42\n53002\n5\n"
    "PtNumericFloat\n2\nfloat\n"
    "pos\n200,40\n53006\n3\n53004\n2.5\n53005\n-1e3\n53003\n1e3\n"
    "PtSlider\n2\nslider\n"
    "pos\n200,80\ndim\n150,20\n21002\n0\n21003\n50\n21004\n25\n22001\n5\n"
    "RtProgress\n2\nprogress\n"
    "pos\n200,110\ndim\n150,16\n21002\n0\n21003\n100\n21004\n70\n"
    "PtComboBox\n2\ncombo\n"
    "pos\n200,140\nitems\nm;km;mm\n24001\n2\n"
    "PtLine\n2\npoly\n"
    "pos\n10,150\n25006\n0,0,40,0,40,30,0,30\n25000\n4,2\n25004\n2\n"
    "PtLine\n2\nline\n"
    "pos\n60,150\n25006\n0,0,50,50\n"
    "PtDivider\n2\ndivider\n"
    "pos\n10,220\ndim\n300,40\n29002\n100,100\n"
    "PtLabel\n3\nleft\n"
    "PtLabel\n3\nright\n"
    "PtScrollContainer\n2\nscroll\n"
    "pos\n10,270\ndim\n200,80\n"
    "PtMultiText\n3\nmulti\n"
    "dim\n400,200\n3011\nline one\n+\nline two\n"
    "PtMenuBar\n2\nbar\n"
    "pos\n220,270\n"
    "PtMenuButton\n3\nfile\ntitle\nFile\n"
    "PtPanelGroup\n2\npanels\n"
    "pos\n220,300\ndim\n180,90\n32002\n1\n"
    "PtPane\n3\nfirst\ntitle\nOne\n"
    "PtPane\n3\nsecond_pane\ntitle\nTwo\n";

class PicturesFuzz : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(PtInit("pictures_fuzz_test"), 0); }

  // The picture opened from its text; each of its window modules created, shown, destroyed.
  // Returns the number of modules shown. paint: the windows are drawn too.
  int Load(const std::string& bytes, bool paint = true) {
    ApDBase_t* db = ApOpenDBaseText("fuzz.wgtw", bytes.data(), static_cast<long>(bytes.size()));
    if (!db) return 0;
    int shown = 0;
    std::vector<std::string> modules;
    for (int i = 0; i < ApDBaseCount(db); ++i) {
      int level = 0;
      const char* name = ApDBaseName(db, i, nullptr, &level);
      if (name && level == 1) modules.push_back(name);
    }
    for (const std::string& m : modules) {
      PtWidget_t* w = ApCreateModule(m.c_str(), nullptr, nullptr);
      if (!w) continue;
      PtRealizeWidget(w);
      if (paint) PtProcessPending();
      shown += PtWidgetIsRealized(w);
      PtDestroyWidget(w);
    }
    ApCloseDBase(db);
    PtProcessPending();
    return shown;
  }
};

TEST_F(PicturesFuzz, DamagedPicturesGiveWindowsOrAReason) {
  std::vector<FuzzSeed> seeds = {{"dialog", kDialog, {}}, {"panel", kPanel, {}}};
  EXPECT_GT(FuzzLoader(seeds, FuzzRuns(1000), [&](const std::string& b) { Load(b); }), 0);
}

// Numbers at the ends of their range in the resources that place children: a group's
// spacing and margins of 2^31 and beyond made the layout's arithmetic overflow. (The windows
// are laid out, not drawn: each is the largest a window can be.)
TEST_F(PicturesFuzz, GroupSpacingAndMarginsAtTheEndsOfTheirRange) {
  const char* values[] = {"2147483647", "2147483648", "-2147483648", "4294967295",
                          "9223372036854775807", "-1", "65535"};
  std::vector<FuzzSeed> seeds;
  for (const char* v : values)
    for (const char* key : {"12005", "2005", "2006", "1001"}) {
      std::string text =
          "PtWindow\n1\nw\n"
          "PtGroup\n2\ng\n12003\n1\n" + std::string(key) + "\n" + v + "\n"
          "PtButton\n3\na\nPtButton\n3\nb\nPtButton\n3\nc\n"
          "PtGroup\n2\nh\n12003\n0\n" + std::string(key) + "\n" + v + "\n"
          "PtLabel\n3\nd\nPtLabel\n3\ne\n";
      seeds.push_back({std::string(key) + "=" + v, text, {}});
    }
  int shown = 0;
  EXPECT_EQ(FuzzLoader(seeds, 0, [&](const std::string& b) { shown += Load(b, false); }),
            int(seeds.size()));
  EXPECT_EQ(shown, int(seeds.size()));
}

}  // namespace
