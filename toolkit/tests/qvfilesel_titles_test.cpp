// The column titles of the file selection dialog's selector: the numbered texts of the
// selector's labels, set when the dialog's widgets take their user data.
#include <gtest/gtest.h>

#include <string>

#include "platform/gui/testing.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvfilesel.h"
#include "toolkit/qvmsg.h"
#include "toolkit/src/qvwtext.h"
#include "toolkit/tests/qvdialog_fixture.h"

namespace {

class QvFileSelTitles : public qvtest::DialogTest {
 protected:
  void SetUp() override { Install("qvfilesel_titles_test", {"Qvfile_select_window.wgtd"}); }
  dovrel::test::TempDir files_;
};

// The selector of the toolkit's picture had no user data, so its labels were never set and
// the selector showed titles of its own.
TEST_F(QvFileSelTitles, SelectorColumnsAreTitledFromTheNumberedTexts) {
  const struct {
    long resource;
    int text;
  } labels[] = {{Pt_ARG_FS_LBL_NAME, 25252}, {Pt_ARG_FS_LBL_PERMISSIONS, 25253},
                {Pt_ARG_FS_LBL_SIZE, 25254}, {Pt_ARG_FS_LBL_DATE, 25255},
                {Pt_ARG_FS_LBL_OWNER, 25256}, {Pt_ARG_FS_LBL_GROUP, 25256}};
  std::vector<std::string> shown;
  char dir[256], name[49] = "x";
  snprintf(dir, sizeof dir, "%s", files_.path().c_str());
  Answered("Qvfile_select_window", [&](PtWidget_t* w) {
    PtWidget_t* sel = PtTestFind(w, "file_select");
    for (const auto& l : labels) shown.push_back(PtGetString(sel, l.resource));
    PtTestClick(PtTestFind(w, "file_select_cancel"));
  }, [&] { return disp_file_select_dial(parent_, nullptr, nullptr, nullptr, dir, name, nullptr, nullptr, 'r', 0); });
  ASSERT_EQ(shown.size(), std::size(labels));
  for (size_t i = 0; i < shown.size(); ++i)
    EXPECT_EQ(shown[i], qv_widget_text(Qvmsgtxt(labels[i].text, nullptr, nullptr, 40))) << labels[i].text;
}

}  // namespace
