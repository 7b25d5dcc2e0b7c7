// The node selector over a parent window, answered by clicks, Escape and the window manager.
#include "suite/dvlnodesel.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "suite/tests/selector_fixture.h"

namespace {

using seltest::AnswerWhenUp;
using Bitmap = std::array<uint32_t, kNodeBitmapWords>;

// Each test hands Open an answer that acts on the dialog while DvlNodeSel is still waiting, then
// checks the return value (1 for Apply, 0 when left otherwise) and the bitmap. Node n is bit (n -
// 1) % 32 of word (n - 1) / 32.
class NodeSelector : public seltest::Selector {
 protected:
  int Open(Bitmap* bits, int rows, std::function<void()> answer, int flags = 0,
           const PhPoint_t* pos = nullptr) {
    // Set up before the call, because DvlNodeSel returns only once the dialog has been answered.
    AnswerWhenUp("Apply", std::move(answer));
    return DvlNodeSel(parent, nullptr, nullptr, nullptr, nullptr, bits->data(), rows, 0, 0, flags,
                      pos);
  }
  // Finds the dialog by its Apply button, so this and Node work only while the dialog is up.
  static PtWidget_t* Dialog() { return PtGetWindow(PtTestFind(nullptr, "Apply")); }
  static PtWidget_t* Node(int n) { return seltest::ByNumber(Dialog(), PtButton, n); }
  // Probes past 256 so that a surplus button would be counted too.
  static int Nodes() {
    int count = 0;
    for (int n = 1; n <= 300; ++n) count += Node(n) != nullptr;
    return count;
  }
};

TEST_F(NodeSelector, SixteenRowsShowEveryNodeAndApplyKeepsTheToggles) {
  Bitmap bits{};
  bits[0] = 0x1;            // node 1
  bits[7] = 0x80000000u;    // node 256
  // A row count of 0 shows all 256 nodes, 16 to a row.
  EXPECT_EQ(Open(&bits, 0, [] {
              EXPECT_EQ(Nodes(), 256);
              EXPECT_STREQ(PtTestText(Node(256)), "256");
              EXPECT_TRUE(PtWidgetFlags(Node(1)) & Pt_SET);
              EXPECT_TRUE(PtWidgetFlags(Node(256)) & Pt_SET);
              EXPECT_FALSE(PtWidgetFlags(Node(2)) & Pt_SET);
              PtTestClick(Node(33));   // on
              PtTestClick(Node(1));    // off
              PtTestClick(PtTestFind(Dialog(), "Apply"));
            }),
            1);
  EXPECT_EQ(bits[0], 0u);
  EXPECT_EQ(bits[1], 0x1u);  // node 33: bit 0 of word 1
  EXPECT_EQ(bits[7], 0x80000000u);
  EXPECT_FALSE(Blocked());
}

TEST_F(NodeSelector, TwoRowsKeepTheHigherNodes) {
  Bitmap bits{};
  // Words 1 and 5 hold nodes 33-64 and 161-192, which two rows don't show, so Apply must hand them
  // back untouched.
  bits[1] = 0xF0F0F0F0u;
  bits[5] = 0x12345678u;
  EXPECT_EQ(Open(&bits, 2, [] {
              EXPECT_EQ(Nodes(), 32);
              EXPECT_EQ(Node(33), nullptr);
              PtTestClick(Node(32));
              PtTestClick(PtTestFind(Dialog(), "Apply"));
            }),
            1);
  // Node 32 is bit 31 of word 0.
  EXPECT_EQ(bits[0], 0x80000000u);
  EXPECT_EQ(bits[1], 0xF0F0F0F0u);
  EXPECT_EQ(bits[5], 0x12345678u);
}

TEST_F(NodeSelector, AllAndNoneSetOrClearEveryNodeShown) {
  Bitmap bits{};
  // Node 3 starts set, so a button that toggled instead of setting would leave it clear.
  bits[0] = 0x4u;
  bits[1] = 0x1u;  // node 33, not shown with two rows
  EXPECT_EQ(Open(&bits, 2, [] {
              PtTestClick(PtTestFind(Dialog(), "AllNodes"));
              EXPECT_TRUE(PtWidgetFlags(Node(32)) & Pt_SET);
              PtTestClick(PtTestFind(Dialog(), "Apply"));
            }),
            1);
  EXPECT_EQ(bits[0], 0xFFFFFFFFu);
  EXPECT_EQ(bits[1], 0x1u);
  // Starts from the bitmap the first dialog left, with nodes 1-32 all set; after NoNodes only the
  // click on node 5 remains, bit 4.
  EXPECT_EQ(Open(&bits, 2, [] {
              PtTestClick(PtTestFind(Dialog(), "NoNodes"));
              EXPECT_FALSE(PtWidgetFlags(Node(1)) & Pt_SET);
              PtTestClick(Node(5));
              PtTestClick(PtTestFind(Dialog(), "Apply"));
            }),
            1);
  EXPECT_EQ(bits[0], 0x10u);
  EXPECT_EQ(bits[1], 0x1u);
}

TEST_F(NodeSelector, CancelEscapeAndCloseLeaveTheBitmap) {
  Bitmap bits{};
  // Nodes 65 and 67 are set and 66 is clear, so each answer below changes a toggle before leaving,
  // and the bitmap must not show it.
  bits[2] = 0x5u;
  const Bitmap before = bits;
  std::function<void()> answers[3] = {
      [] { PtTestClick(Node(65)); PtTestClick(PtTestFind(Dialog(), "Cancel")); },
      [] { PtTestClick(Node(66)); PtTestKey(Dialog(), Pk_Escape, 0); },
      [] { PtTestClick(Node(67)); PtTestWindowClose(Dialog()); },
  };
  for (auto& answer : answers) {
    EXPECT_EQ(Open(&bits, 16, answer), 0);
    EXPECT_EQ(bits, before);
  }
  // A parent blocked before stays blocked; the dialog is at the given position.
  PtSetResource(parent, Pt_ARG_FLAGS, Pt_BLOCKED, Pt_BLOCKED);
  PhPoint_t at{30, 20};
  // The position counts from the parent's origin, and x may be off by up to 10 pixels.
  EXPECT_EQ(Open(&bits, 1, [this] {
              PhPoint_t origin{};
              PtWidgetOffset(parent, &origin);
              PhArea_t a = seltest::AreaOf(Dialog());
              EXPECT_GE(a.pos.x, origin.x + 30 - 10);
              EXPECT_LE(a.pos.x, origin.x + 30 + 10);
              PtTestKey(Dialog(), 'c', 0);
            }, 0x02, &at),
            0);
  EXPECT_TRUE(Blocked());
}

}  // namespace
