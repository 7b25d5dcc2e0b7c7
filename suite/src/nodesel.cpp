// The node selector: the widget class PtDvlNodeSel and its front end.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gui/events.h"
#include "suite/dvlnodesel.h"
#include "suite/src/dvl_internal.h"
#include "suite/src/selector.h"

// Lets a user switch nodes on and off in a grid of toggle buttons and hands the choice back as a
// bitmap with one bit per node. DvlNodeSel is the way in: it copies the caller's bitmap, creates a
// widget of the class that PtCreateDvlNodeSelClass sets up on first use, and runs it. Initialize
// builds the window from the widget's resources, and the button callbacks receive that widget as
// their data. They write through the pointer held in Pt_ARG_DVLNODE_BITMAP, so changes land in
// DvlNodeSel's copy and reach the caller only when the run succeeds.
PtWidgetClassRef_t PtDvlNodeSel = nullptr;

namespace {

constexpr int kColumns = 16;
// Ties the grid to the bitmap: 8 words of 32 bits are 256 nodes, which at 16 a row gives 16 rows.
constexpr int kMaxRows = kNodeBitmapWords * 32 / kColumns;
constexpr const char* kDefaultFont = "TextFont09b";

dvl::SelectorState* StateOf(PtWidget_t* sel) {
  return static_cast<dvl::SelectorState*>(PtWidgetClassState(sel, sizeof(dvl::SelectorState)));
}

void Finish(PtWidget_t* sel, long list) { dvl::FinishSelector(sel, list, 0); }

// Initialize also passes this to SelectorWindow, so it takes the selector alone and not a
// callback's arguments.
void Cancel(PtWidget_t* sel) { Finish(sel, Pt_CB_DVLNODE_CANCEL); }

int ApplyPressed(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  Finish(static_cast<PtWidget_t*>(data), Pt_CB_DVLNODE_APPLY);
  return Pt_CONTINUE;
}
int CancelPressed(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  Cancel(static_cast<PtWidget_t*>(data));
  return Pt_CONTINUE;
}

// A node button was toggled: its node's bit follows its state.
int NodeToggled(PtWidget_t* button, void* data, PtCallbackInfo_t*) {
  auto* bitmap = static_cast<uint32_t*>(
      const_cast<void*>(PtGetData(static_cast<PtWidget_t*>(data), Pt_ARG_DVLNODE_BITMAP, nullptr)));
  int node = dvl::SwatchIndex(button);
  // Nodes count from 1 and bits from 0, so node 1 is bit 0 of word 0, node 33 bit 0 of word 1 and
  // node 256 bit 31 of word 7. A number outside that range would index past the bitmap or shift by
  // a negative count.
  if (!bitmap || node < 1 || node > kNodeBitmapWords * 32) return Pt_CONTINUE;
  uint32_t bit = 1u << ((node - 1) % 32);
  if (PtWidgetFlags(button) & Pt_SET)
    bitmap[(node - 1) / 32] |= bit;
  else
    bitmap[(node - 1) / 32] &= ~bit;
  return Pt_CONTINUE;
}

// "All" and "none": every node button shown, and its bit, set or cleared.
void SetAllNodes(PtWidget_t* sel, bool on) {
  auto* bitmap = static_cast<uint32_t*>(const_cast<void*>(PtGetData(sel, Pt_ARG_DVLNODE_BITMAP, nullptr)));
  PtWidget_t* window = StateOf(sel)->window;
  for (int node = 1; bitmap && window && node <= kNodeBitmapWords * 32; ++node) {
    // Buttons are found by the names Initialize gave them. With fewer rows than the maximum the
    // later names have no button, so the bits of nodes not on show keep their values.
    PtWidget_t* button = ApGetWidgetPtr(window, ("Node" + std::to_string(node)).c_str());
    if (!button) continue;
    // The mask limits the change to Pt_SET; the bit is then written here directly, without relying
    // on NodeToggled being called.
    PtSetResource(button, Pt_ARG_FLAGS, on ? Pt_SET : 0, Pt_SET);
    uint32_t bit = 1u << ((node - 1) % 32);
    if (on)
      bitmap[(node - 1) / 32] |= bit;
    else
      bitmap[(node - 1) / 32] &= ~bit;
  }
}
int AllPressed(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  SetAllNodes(static_cast<PtWidget_t*>(data), true);
  return Pt_CONTINUE;
}
int NonePressed(PtWidget_t*, void* data, PtCallbackInfo_t*) {
  SetAllNodes(static_cast<PtWidget_t*>(data), false);
  return Pt_CONTINUE;
}

void Initialize(PtWidget_t* sel) {
  dvl::SelectorState* st = StateOf(sel);
  int flags = static_cast<int>(PtGetLong(sel, Pt_ARG_DVLNODE_FLAGS));
  // The font resource counts only when kSelAtPosition is set; otherwise the default font is used
  // whatever the caller gave.
  std::string font =
      (flags & dvl::kSelAtPosition) ? dvl::SelectorText(sel, Pt_ARG_DVLNODE_FONT) : kDefaultFont;
  std::string title = dvl::SelectorText(sel, Pt_ARG_DVLNODE_TITLE);
  PtWidget_t* window = dvl::SelectorWindow(sel, 100, 100, title.c_str(), 0, Cancel);
  // SetAllNodes looks up the node buttons through this pointer and does nothing while it is null.
  st->window = window;
  const auto* bitmap = static_cast<const uint32_t*>(PtGetData(sel, Pt_ARG_DVLNODE_BITMAP, nullptr));
  int rows = static_cast<int>(PtGetLong(sel, Pt_ARG_DVLNODE_ROWS));
  if (rows < 0) rows = 0;
  if (rows > kMaxRows) rows = kMaxRows;  // the bitmap holds 256 nodes

  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      int node = kColumns * r + c + 1;
      // The shift binds tighter than the &, so this picks one bit: node 35 reads bit 2 of word 1.
      // Without a bitmap every button starts unset.
      bool set = bitmap && (bitmap[(node - 1) / 32] >> ((node - 1) % 32) & 1);
      // Cells are 44 by 26 pixels around buttons of 40 by 22, leaving gaps of 4. Node 18 (r = 1, c
      // = 1) sits at 48, 30.
      PhArea_t area{{static_cast<short>(4 + 44 * c), static_cast<short>(4 + 26 * r)}, {40, 22}};
      std::string text = std::to_string(node);
      PtArg_t args[10];
      int n = 0;
      PtSetArg(&args[n++], Pt_ARG_AREA, &area, 0);
      PtSetArg(&args[n++], Pt_ARG_BORDER_WIDTH, 1, 0);
      PtSetArg(&args[n++], Pt_ARG_TEXT_STRING, text.c_str(), 0);
      PtSetArg(&args[n++], Pt_ARG_TEXT_FONT, font.c_str(), 0);
      PtSetArg(&args[n++], Pt_ARG_FILL_COLOR, PtGetLong(sel, Pt_ARG_DVLNODE_BUTTON_COLOR), 0);
      PtSetArg(&args[n++], Pt_ARG_ARM_COLOR, PtGetLong(sel, Pt_ARG_DVLNODE_SET_COLOR), 0);
      PtSetArg(&args[n++], Pt_ARG_ARM_FILL, Pt_TRUE, 0);
      PtSetArg(&args[n++], Pt_ARG_USER_DATA, &node, sizeof node);
      long toggle = Pt_TOGGLE | Pt_SELECTABLE | Pt_HIGHLIGHTED;
      // Pt_SET is in the mask even when it is not in the value, so a node whose bit is clear
      // starts explicitly unset.
      PtSetArg(&args[n++], Pt_ARG_FLAGS, toggle | (set ? long(Pt_SET) : 0L), toggle | Pt_SET);
      PtWidget_t* button = PtCreateWidget(PtButton, window, n, args);
      ApSetName(button, ("Node" + std::to_string(node)).c_str());
      PtAddCallback(button, Pt_CB_ACTIVATE, NodeToggled, sel);
    }

  // "All" and "none" under the grid, then Apply and Cancel centred under them.
  const short gridWidth = 4 + 44 * kColumns;
  // The last row's top plus 30 leaves 8 pixels under its 22-pixel buttons: 16 rows give 4 + 390 +
  // 30 = 424. With no rows the two set buttons are left out as well, and Apply and Cancel start at
  // 8.
  short y = rows ? static_cast<short>(4 + 26 * (rows - 1) + 30) : 8;
  if (rows) {
    const struct {
      const char* name;
      const char* text;
      short x;
      PtCallbackF_t f;
    } sets[] = {{"AllNodes", "Все узлы", 4, AllPressed}, {"NoNodes", "Ни одного", 128, NonePressed}};
    for (const auto& b : sets) {
      PhArea_t area{{b.x, y}, {120, 24}};
      PtArg_t args[3];
      PtSetArg(&args[0], Pt_ARG_AREA, &area, 0);
      PtSetArg(&args[1], Pt_ARG_TEXT_STRING, b.text, 0);
      PtSetArg(&args[2], Pt_ARG_TEXT_FONT, font.c_str(), 0);
      PtWidget_t* button = PtCreateWidget(PtButton, window, 3, args);
      ApSetName(button, b.name);
      PtAddCallback(button, Pt_CB_ACTIVATE, b.f, sel);
    }
    y = static_cast<short>(y + 30);
  }
  short bottom = y;
  PtWidget_t* cancel = dvl::SelectorButtonGroup(
      sel, window, gridWidth, y, dvl::SelectorText(sel, Pt_ARG_DVLNODE_APPLY).c_str(),
      dvl::SelectorText(sel, Pt_ARG_DVLNODE_CANCEL).c_str(), font.c_str(), ApplyPressed,
      CancelPressed, &bottom);
  PtAddHotkeyHandler(cancel, Pk_Escape, 0, 2, nullptr, nullptr);

  // The height is known only after SelectorButtonGroup has been given bottom to fill in, and the
  // window gets its size before PlaceSelector is called.
  PhDim_t size{static_cast<unsigned short>(gridWidth + 4), static_cast<unsigned short>(bottom + 4)};
  PtSetResource(window, Pt_ARG_DIM, &size, 0);
  const auto* pos = static_cast<const PhPoint_t*>(PtGetData(sel, Pt_ARG_DVLNODE_POS, nullptr));
  dvl::PlaceSelector(sel, window, flags, pos, false);
}

int Trace(PtWidget_t*, void*, PtCallbackInfo_t*) {
  std::puts("NodeSelresponse start");
  std::puts("NodeSelresponse end");
  std::fflush(stdout);
  return Pt_CONTINUE;
}

}  // namespace

// Later calls return the class made by the first. The resource table is static, so its address
// stays valid after the call; its values apply where DvlNodeSel passes no argument.
PtWidgetClassRef_t PtCreateDvlNodeSelClass() {
  if (PtDvlNodeSel) return PtDvlNodeSel;
  static const PtResourceRec_t resources[] = {
      {Pt_ARG_DVLNODE_TITLE, Pt_KIND_STRING, 0, nullptr, intptr_t("Node Select")},
      {Pt_ARG_DVLNODE_FONT, Pt_KIND_STRING, 0, nullptr, intptr_t(kDefaultFont)},
      {Pt_ARG_DVLNODE_CANCEL, Pt_KIND_STRING, 0, nullptr, intptr_t("&Cancel")},
      {Pt_ARG_DVLNODE_APPLY, Pt_KIND_STRING, 0, nullptr, intptr_t("&Apply")},
      {Pt_ARG_DVLNODE_POS, Pt_KIND_STRUCT, sizeof(PhPoint_t), nullptr, 0},
      {Pt_CB_DVLNODE_APPLY, Pt_KIND_CALLBACK, 0, nullptr, 0},
      {Pt_CB_DVLNODE_CANCEL, Pt_KIND_CALLBACK, 0, nullptr, 0},
      {Pt_ARG_DVLNODE_BITMAP, Pt_KIND_POINTER, 0, nullptr, 0},
      {Pt_ARG_DVLNODE_ROWS, Pt_KIND_SCALAR, 0, nullptr, kMaxRows},
      {Pt_ARG_DVLNODE_FLAGS, Pt_KIND_SCALAR, 0, nullptr, 0},
      {Pt_ARG_DVLNODE_SET_COLOR, Pt_KIND_SCALAR, 0, nullptr, 0xFF0000},
      {Pt_ARG_DVLNODE_BUTTON_COLOR, Pt_KIND_SCALAR, 0, nullptr, 0xC0C0C0},
  };
  PtDvlNodeSel = dvl::SelectorClass("PtDvlNodeSel", resources,
                                    int(sizeof resources / sizeof resources[0]), Initialize);
  return PtDvlNodeSel;
}

// Returns 1 when the run succeeds and 0 otherwise, in which case the caller's bitmap is untouched.
// A given bitmap must hold all kNodeBitmapWords words however few rows are shown, because it is
// copied whole both ways.
int DvlNodeSel(PtWidget_t* parent, const char* title, const char* font, const char* cancel,
               const char* apply, uint32_t* bitmap, int rows, int setColour, int buttonColour,
               int flags, const PhPoint_t* position) {
  uint32_t work[kNodeBitmapWords] = {};
  if (bitmap) std::memcpy(work, bitmap, sizeof work);
  dvl::SelectorRun run(parent);
  // The arguments hold bare pointers into these strings, so they are kept in locals that outlive
  // the widget's creation and the run.
  std::string texts[3] = {dvl::Utf8Of(title), dvl::Utf8Of(cancel), dvl::Utf8Of(apply)};
  PtArg_t args[12];
  int n = 0;
  if (title) PtSetArg(&args[n++], Pt_ARG_DVLNODE_TITLE, texts[0].c_str(), 0);
  if (font) PtSetArg(&args[n++], Pt_ARG_DVLNODE_FONT, font, 0);
  if (cancel) PtSetArg(&args[n++], Pt_ARG_DVLNODE_CANCEL, texts[1].c_str(), 0);
  if (apply) PtSetArg(&args[n++], Pt_ARG_DVLNODE_APPLY, texts[2].c_str(), 0);
  if ((flags & dvl::kSelAtPosition) && position)
    PtSetArg(&args[n++], Pt_ARG_DVLNODE_POS, position, 0);
  // Zero means "not given" for rows and both colours: rows of 0 shows the default 16, and a colour
  // of 0 cannot be asked for. Negative rows do get through, and Initialize turns them into an
  // empty grid.
  if (rows) PtSetArg(&args[n++], Pt_ARG_DVLNODE_ROWS, rows, 0);
  if (setColour) PtSetArg(&args[n++], Pt_ARG_DVLNODE_SET_COLOR, setColour, 0);
  if (buttonColour) PtSetArg(&args[n++], Pt_ARG_DVLNODE_BUTTON_COLOR, buttonColour, 0);
  PtSetArg(&args[n++], Pt_ARG_DVLNODE_BITMAP, work, 0);
  PtSetArg(&args[n++], Pt_ARG_DVLNODE_FLAGS, flags, 0);
  PtWidget_t* sel = PtCreateWidget(PtCreateDvlNodeSelClass(),
                                   run.window() ? run.window() : Pt_NO_PARENT, n, args);
  PtAddCallback(sel, Pt_CB_DVLNODE_APPLY, Trace, nullptr);
  PtAddCallback(sel, Pt_CB_DVLNODE_CANCEL, Trace, nullptr);
  if (!run.Run(sel, Pt_CB_DVLNODE_APPLY, Pt_CB_DVLNODE_CANCEL, nullptr)) return 0;
  if (bitmap) std::memcpy(bitmap, work, sizeof work);
  return 1;
}
