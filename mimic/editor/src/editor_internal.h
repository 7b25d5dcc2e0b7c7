// What PanelSmith's parts share among themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mimic/editor/panelsmith.h"
#include "mimic/objects/dynvalues.h"

namespace ps {

std::string Utf8(const char* cp866);
std::string Msg(int number);
// A box over the Tools window with a numbered text formatted with the argument.
void Tell(int number, const char* argument = nullptr);
// A box over the Tools window with words already made (UTF-8), as a refused typed number's.
void TellWords(const std::string& utf8);
// Makes the suite's symbol directory the symbol library's root. A directory the library refuses
// (too long to hold whole) is told in a box: no symbol can be loaded then. False when refused.
bool TakeSymbolRoot();
// Whether the user logged in at this node now may change mimics, groups and settings (level 128,
// as to start the editor); when not, said in the fault log and in a box, and false.
// Whether a name (CP866) fits a field of size bytes with its terminator; a longer one is told
// and refused, never cut into another name.
bool NameFits(const std::string& cp866, size_t size);
// The name (CP866, as the links keep it) of a file chosen in a file selector (its path in
// UTF-8), relative to the directory dir; empty for a file outside it. A name the links cannot
// keep so that it names the file is told and refused (empty): one with a character CP866 has
// no code for, or one written on disk in another code.
std::string ChosenFileName(const char* chosen, const char* dir);
// A name or text typed, pasted or chosen (UTF-8) for a field of size bytes with its terminator
// (0: no limit), in CP866 as the records keep it. One with a character CP866 has no code for, or
// longer than the field, is told in words and refused (false, *cp866 as it was): converted or
// cut it would be another name or text.
bool TypedName(const std::string& typed, size_t size, std::string* cp866);
// The name (CP866, as the links keep it) of a file typed (UTF-8) in the name field beside a
// file selector. A name with a character CP866 has no code for is told and refused (false).
bool TypedFileName(const char* shown, std::string* name);
// The path on disk of a path chosen or typed in a file selector (UTF-8), of a file with the
// extension (which a name typed may leave out): as it stands when a file is there so, else in
// CP866 as the names on disk are. A path with a character CP866 has no code for is told and
// refused (empty).
std::string ChosenPath(const char* chosen, const char* extension);
bool MayChange();
void SetCursor(long cursor);
// The RGB colour selector on a colour with the title text; -2 when cancelled. It is a dialog of
// the window of from (the button pressed for it; NULL: the tool window) and opens where the
// button was pressed, over that window.
int ChooseColour(int title, int colour, PtWidget_t* from = nullptr);
void ShowColour(const char* patch, uint32_t colour);
void ShowNumber(const char* name, long value);
void ShowState(const char* name, int on);
void ShowText(const char* name, const char* utf8);
void AttachToolsCallbacks(PtWidget_t* tools);
// Runs events until the dialog result is set, then destroys the window; the other windows are
// blocked meanwhile.
void ModalWait(PtWidget_t* window);
// Clears *window when the window goes, however it goes (Apply, Cancel or its frame's close),
// so that nothing blocks, unblocks or reads a window that is gone or a widget at its address.
void ForgetWhenGone(PtWidget_t** window);
// Loads the dynamic-type table.
void LoadDynTypes();
// The windows are gone (tests).
void ForgetWindows();
// The grid settings as the object engine takes them.
GridSettings Grid();
// Snaps a point to the grid in force.
void Snap(PhPoint_t* p);
// Clears every selection flag of the drawing.
void ClearSelection();
// Makes the canvas's region the draw target; without a canvas window (off-screen) the current
// draw context stays.
void CanvasContext();
// Draws the dashed frame around a rectangle.
void DashedFrame(const PhRect_t& r);
// The readout of a point without size.
void ReadoutPoint(PhPoint_t p);
// The file of an image object's symbol ("name.ext", none without a name), as the symbol chooser
// is opened on it: an extension not stored is "bmp".
void SymbolFile(char* out, size_t size, const GobImageData& image);
// Whether a symbol chosen (names CP866) fits an image object's fields; a name too long is
// told in a box.
bool SymbolFits(const char* group, const char* name, const char* ext);

// ---- Dialog helpers ----
// Whether a button was pressed by Enter (it had the keyboard). The key button of a link does not
// arm the capture so: Enter confirms the key captured before, and pressed again it was taken as
// the key.
bool PressedByEnter(const PtCallbackInfo_t* info);
// Enter on a button that keeps no Enter of its own does what Enter does in its dialog: the
// dialog's default button (apply) is pressed. Pt_CONTINUE.
int PressForEnter(PtWidget_t* apply, const PtCallbackInfo_t* info);
PtWidget_t* DialogWidget(PtWidget_t* window, const char* name);
void SetNumber(PtWidget_t* w, long value);
// A numeric field takes no number beyond what its record field holds (low..high): the field
// refuses it as it is typed, so the number shown is the number kept, never one wrapped.
void SetRange(PtWidget_t* w, long low, long high);
// The widest line an object of the type keeps (a bevel's depth, a pipe's half width are
// narrower than the 16 bits others hold); none is narrower than 0.
int LineWidthLimit(int type);
void SetSet(PtWidget_t* w, bool on);
bool IsSet(PtWidget_t* w);
void Enable(PtWidget_t* w, bool on);
void SetColour(PtWidget_t* w, int32_t colour);
// A colour field of a record (packed records too: read and written through its bytes), and
// the colour chooser on it in place.
int32_t GetColour(const void* field);
void EditColour(PtWidget_t* window, PtWidget_t* button, void* field);
// Blocks or unblocks the canvas while a dialog is open.
void BlockCanvas(bool on);
struct Cb {
  const char* name;
  long reason;
  PtCallbackF_t fn;
};
// Attaches the callbacks to the window's widgets by name.
void Attach(PtWidget_t* window, const Cb* cbs, size_t n);
// The widget's user data as text ("" when none).
std::string UserDataOf(PtWidget_t* w);
// Unblocks the canvas, sets the dialog result and destroys the window.
int EndDialog(PtWidget_t*& window, int result);
void SetFloat(PtWidget_t* w, double value);
void SetLabel(PtWidget_t* w, const std::string& utf8);
// The values a callback carries: a numeric field's (integer or floating) and a text's (the
// widget's text when the callback carries none).
long IntOf(PtCallbackInfo_t* info);
double FloatOf(PtCallbackInfo_t* info);
std::string TextOf(PtWidget_t* w, PtCallbackInfo_t* info);
// The tag of a widget's user data: hexadecimal after "0x", else decimal; -1 when none.
long TagOf(PtWidget_t* w);

// ---- Extra-data panes of the link dialog ----
// The record of the entry p_GstField points at (its value array of one element), made with its
// defaults when the entry has none of that size.
template <class T>
T* PaneRecord(void (*defaults)(T*) = nullptr) {
  if (p_GstField == nullptr) return nullptr;
  if (T* r = DynValue<T>(p_GstField)) return r;
  T fresh{};
  if (defaults != nullptr) defaults(&fresh);
  SetDynValues(p_GstField, &fresh, 1);
  return DynValue<T>(p_GstField);
}
void CannedValueDefaults(CannedValueInfo* info);
void BalloonInfoDefaults(BalloonSettings* info);
// Creates a pane's picture in the pane (emptied first) with its texts, arranged for the editor
// font; the pane, or NULL when the picture is missing.
PtWidget_t* CreatePane(PtWidget_t* pane, const char* module);
// The pane holding the open parameter pane and a widget of it by name (NULL when gone).
PtWidget_t* Pane();
PtWidget_t* PaneWidget(const char* name);
// Each creates its picture in the pane and shows the record of p_GstField, allocating it with
// its defaults when the entry has none.
void SetupMoveXY(PtWidget_t* pane);
void HideOnValueSetup(PtWidget_t* pane);
void SetDialFileSel(PtWidget_t* pane);
void SetupIncDec(PtWidget_t* pane);
void SetupKeypad(PtWidget_t* pane);
void SetupCannedValue(PtWidget_t* pane);
void SetupBalloon(PtWidget_t* pane);
void ShowRangeInfo(PtWidget_t* pane);
// The dynamic type the range fill pane opens for (100 fill, 101 stroke: no gradients).
void SetRangeDynType(int type);
void TextIndexInfo(PtWidget_t* pane);
void ShowRangeTextInfo(PtWidget_t* pane);
void ShowSymInfo(PtWidget_t* pane);
// The symbol group an animation's symbols were chosen from, held for the link dialog: put into
// the linked image object when the dialog is applied, dropped when it is cancelled or opened.
void ApplyAnimationGroup();
void DropAnimationGroup();
// The balloon settings pane on GspBalloonInfo; with_key: the pane's own shortcut-key part.
void SetupBalloonInfo(PtWidget_t* pane, bool with_key);
// Forgets the pane widgets (their pane is gone).
void ForgetPanes();

// Every dial and bar of the drawing brought to the value shown when the mimic is opened (the
// scale's minimum), redrawn where it showed another: what is saved then opens the same.
void GaugesAsOpened();

}  // namespace ps
