// Helpers shared by the sources of ReportSmith.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "report/builder/reportsmith.h"

// Set while a calculation item is edited.
extern int calc_mode;

// Counts the changes made to the form (ReportChanged), so that a question about them can
// tell whether the form was changed again after it was answered.
extern unsigned long Report_edits;

// The form's geometry as the form files hold it.
FormHeader CurrentHeader();
// Takes a header's geometry (also the derived values and the line texts).
void ApplyHeader(const FormHeader& h);
// Height of a line row in Font.
int LineHeight();
// Width of a text in Font, 0 for an unknown font.
int FontTextWidth(const char* text);
inline int PfTextWidthOrZero(const char* text) { return FontTextWidth(text); }

// The window closed by its frame: ends at once when nothing changed, else asks about saving.
void CloseByFrame();

// Shows page p alone in the page area; makes p the current page with editable line texts.
void ShowPage(int p);
void GoToPage(int p);

// Pointer handlers of the lines and items: line mode, object mode, placing and editing
// items act through them.
int ClickPoint_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int ClickNumLine_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int ClickText_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int ClickLine(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int SelectLine_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int ClickTime(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);

// The calculation entries an item widget carries (at most 100); how many.
int ItemCalcEntries(PtWidget_t* widget, calc_entry* out);

// ---- the item being placed or edited ----
constexpr const char* mFont = "dutchs10b";  // menus, buttons and boxes
constexpr const char* DynFont = "cour10";   // the dialog's fields
extern int Disp_typ;          // item kind chosen
extern int Dyn_typ;           // record type chosen (-1 none yet)
extern int set_dynamic;       // 1 while an existing item is open in the dialog
extern int click_point;       // 1: the dialog is for a new item
extern int NumLine, startPos; // where a new item goes
extern int font_width;        // x of a new item
extern PtWidget_t *SymParent, *DynWnd, *Marker_wdg, *Apply_wdg;
extern int LineEdited, NewLine, selvar;
extern PtWidget_t* Copy_wdg;  // the item selected in object mode
extern PtWidget_t* Line_wdg;  // the number label of the line selected in line mode
// Object mode: selects an item (a right click on it).
void SelectItem(PtWidget_t* item);
int LineEnter(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// A static text still being typed, taken as Enter takes it; false, told, when it cannot be.
bool TakeOpenText();
// The static text still being typed (nullptr when none), and in *item what a save that takes
// nothing off the screen writes for it: the text as shown where Enter would take it, else the
// text as it was before the typing (nothing for a new one).
PtWidget_t* OpenTextAsItStands(std::optional<FormItem>* item);

// The fields of the item dialog, bound by name from its picture.
struct HeadFields {
  PtWidget_t *dyntyp, *pcu, *tag, *disptyp, *dispsubtyp, *mask, *desc, *units, *subLab,
      *masklabel, *desclabel, *displabel, *pculabel, *codelabel, *ctrllabel, *control, *color,
      *fill, *colorlabel, *filllabel, *table;
  PtWidget_t* dimSampl;  // the multitext dialog's line count
};
extern HeadFields Head;

// The record read for the dialog: read lengths by record type, the buffer and whether the
// last read filled it.
extern const double RecSize[5];
extern uint8_t Db_record[64000];
extern bool Db_record_read;
// The dialog's texts of the record: description, units (UTF-8); range and limits.
std::string RecordText(size_t offset, size_t size);
double RecordDouble(size_t offset);

// Texts of the catalogue (UTF-8): kind by dt, record type names, accumulator periods.
const char* KindText(int dt);
extern const char* const dyn_typ[5];
extern const char* const dyn_subtyp[12];

int Blank(const char* name);
// The dialogs' parts: a button of the bar, the window manager's close as cancel, the
// binding of the item dialog's fields by name.
PtWidget_t* DialogButton(PtWidget_t* parent, const char* text, int x, PtCallbackF_t cb);
// The window manager's close of a dialog: its cancel (data), the item dialog's when none.
int DialogClosed(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// A dialog window (DynWnd) under the main window: the bar with "ВЫПОЛНИТЬ" (Apply_wdg),
// "УДАЛИТЬ" when asked for and "ПРЕРВАТЬ", and under it the pane that is returned.
struct DialogSpec {
  const char* title;
  PtCallbackF_t apply, erase, cancel;
  bool with_delete = false;
  unsigned short min_width = 0;
  long no_render = 0;  // window decorations taken off
};
PtWidget_t* DialogWindow(const DialogSpec& spec, const PhDim_t& dim);
void BindHead(PtWidget_t* w, const char* name, void* data);
void LoadDynamic();
int SetHdr_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int SetDynTyp_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int SetDispTyp_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int SetDispSubtyp_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int SetMask_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int Apply_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int Delete_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int Cancel_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// An item's dialog up is closed as its ПРЕРВАТЬ closes it (the item being placed and the
// calculation's mode end with it), before another dialog takes its window.
void CancelItemDialog();
// The placeholder of a new date/time or group-name item whose dialog is open; nullptr when none.
PtWidget_t* ItemBeingPlaced();
// Destroys the dialog window (none open: nothing).
void CloseDynWnd();
// The keyboard given back to where the operator works in the item dialog (ВЫПОЛНИТЬ when it can
// be pressed, else the mask): a pane closing over it leaves it on no bar button by chance.
void FocusDialog();
// Destroys the column marker.
void DestroyMarker();
// The placeholder of a format mask: width and prec into head, the text of 0.0 formatted to
// them with every character but "." made letter.
std::string MaskPlaceholder(const char* mask, char letter, dyn_header* head);
// Shows or hides a dialog field (none: nothing).
void ShowField(PtWidget_t* w, bool shown);
// Enables or ghosts and blocks a button.
void EnableButton(PtWidget_t* w, bool enabled);
// A pop-up menu of texts under parent; entry i carries data[i] to cb as its data.
PtWidget_t* PopupMenu(PtWidget_t* parent, const char* const* texts, const int* data, int n,
                      PtCallbackF_t cb);

// Places a copy of the selected item at NumLine, startPos; 1 when made.
int CopyWidget();
int SetDispTxt_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int SetTxtTyp_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);

// ---- the database pickers ----
extern char Pcu_name[81], GszGroupName[81], GszRecordName[81];
extern PtWidget_t *Groups_wdg, *DynMenu;
// The point menu over the item dialog: its own, the report list may be up beside it.
extern PtWidget_t* PointMenu_wdg;
extern int group_rend;
int PcuList(int);
int PointList(int);
int DrawPointMenu(const char* menu);
int Pcu_render_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int Point_render_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int CancelMenu_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int GroupList();
int Group_render_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int Blank_boundary(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int WndClosing_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);

// ---- the kinds beyond the database items: history, time/value, multitext ----
// Whether the dialog may take kind dt (opening its history pane); false rang the bell.
bool HistoryPaneKind(int dt, bool from_menu);
// Apply_cb's part for the kinds other than value, description and units: the placeholder
// into *text; false when the apply stops (the dialog stays open).
bool ApplyOtherKind(std::string* text);
// An existing multi-line item re-applied: its tail labels made again.
void RebuildTail(PtWidget_t* item, const std::string& text, int width);
// After an apply: the title and subtitle items copied onto the pages the item added.
void AfterApply();

// ---- the history pane ----
struct HistFields {
  PtWidget_t *sGroup, *iGroup, *pGroup, *sSec, *sMin, *sHour, *sDay, *sMon, *sYear, *sStar,
      *iSec, *iMin, *iHour, *iDay, *iMon, *pSec, *pMin, *pHour, *pDay, *pMon, *dimSampl,
      *typCount, *typSampl, *histCount, *typHist, *tCount, *tMask, *dCount, *dMask;
};
extern HistFields Hist;
extern PtWidget_t* HistPane_wdg;
extern int BlankAnim;
extern PtWidget_t* SetWidget;    // the start field pressed last
extern PtWidget_t* Time_wdg;     // the date/time item whose dialog is open
extern const char* const typSampl_texts[7];
extern const char* const typHist_texts[3];
int BlankA(const char* name);
// Destroys the pane and forgets its fields.
void CloseHistPane();
int TextChanged_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int NumericChanged_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int PressText(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// The pane's fields from Dyn_data (an existing history or time/value item).
void LoadHistoryFields();

// ---- date/time, page-number and multitext items ----
int BlankT(const char* name);
int BlankTime(const char* name);
int ApplyTime_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int BlankPage();
int TextBlank(const char* name);
// The sample text of a date/time item of date format d and time format t made at now.
std::string TimeItemText(int d, int t, long now);
// Whether an item showing text (UTF-8) from column on ends within the line; when not, the user
// is told and nothing is placed.
bool ItemFitsLine(int column, const char* text);
// Whether a typed text fits the form's file as it stores it (kMaxItemText bytes, the line ends
// made blanks); told in a box when not.
bool TextFitsForm(const char* text);

// ---- the calculation editor ----
extern int set_number, calc_ins_line, num_stack_line;
extern PtWidget_t* stack_line_wdg;
extern PtWidget_t* parent_wdg[kMaxCalcEntries];
extern PtWidget_t* Const_wdg;
void ResetCalcEditor();
// Ends the calculation editing of the item dialog however the dialog ends (apply, cancel,
// delete, the window's close): no mode, line waiting or constant field is left behind.
void EndCalcEditing();
// A replace not yet written ends, nothing changed: its line shows its entry again (not while a
// constant is typed into it).
void EndCalcReplace();
// Builds the calculation area in the dialog's pane.
int StackDraw(PtWidget_t* pane);
void LoadCalcStack();
int SetCop_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int StackNumChanged_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int NumberEnter(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// The constant being typed taken as Enter takes it, before any other entry or the Apply; false
// when it was typed and the form would hold it as another number (told when tell, the field
// kept). A field left as it opened, nothing typed, stays open (set_number).
bool TakeTypedConstant(bool tell);
// The keyboard left the constant's field (Tab, a click on another field or a button): the
// constant typed is taken as Enter takes it, what the line shows being what is stored.
int ConstantLeft(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// Adds a page item as a point operand; 0 when it shows no point value (the bell rang).
int AddCalc(PtWidget_t* item);
int ClickStackLine_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int RegLoad(PtWidget_t* line);
int CalcEdit_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// Whether a line of the calculation still waits for its entry (a line inserted and left blank,
// or a constant not yet entered); the user is told which, and nothing changes.
bool CalcEntryWaiting();

// ---- line mode, object mode and static texts ----
extern int from_line, copy_mode, size_type;
extern bool copy_data;        // the selected item's header is taken
extern dyn_header Copy_data;  // its working copy, moved by the counters and the pad
void MenuLine(PtWidget_t* label);
void LineClear(int line);
void CopyString(int from, int to);
void EndObjectMode();
// Ends the modes that stand on the page of pane, which is being deleted: the item selected on
// it, the line selected on it, the static text typed on it (the typed text goes with the page).
void EndModesOnPage(PtWidget_t* pane);
// The movers: the column counter or the line counter changed to v.
int MoveItem(PtWidget_t* widget, long v);
// The shift pad's button of that letter.
int OperMove(char letter);
int Reset_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// A new static text's field at x of row, w by h, taking the typing.
void PlaceText(PtWidget_t* row, int x, int w, int h);

// ---- page and printer setup, the font menu ----
extern char NewFont[20];      // the font chosen, applied with the page setup
extern int Printer_setup;     // 1 while the dialog sets the printing only
extern PtWidget_t* FontPane_wdg;
extern const char* const list_size[5];
extern const char* const fit_print[3];
int Adjust_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int Adjust_printer_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int AdjustBlank(const char* name);
int FitChanged_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int AdjustPage_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int AdjustCancel_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// The picture with every widget record named by its serial number, "0000" on; false for an
// empty picture.
bool WgtTag(const std::string& picture, std::string* tagged);
int BlankFont_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int FontSet_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
