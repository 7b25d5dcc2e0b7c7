// ReportSmith, the editor of report forms: its program-wide state, the pages and lines of the
// form on screen, the item widgets, reading and writing the form's files, the dialog pictures
// and the start-up. One thread; everything runs in the GUI layer's event loop.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/widgets.h"
#include "report/form/form.h"

// ---- program-wide state ----
extern char crt_name[40];        // form name ("" for a new form)
extern int Argc;                 // 1: a new unnamed form; 3 once the form is saved
extern int Debug;
extern int Report_changed;       // unsaved changes
extern int UserLevel;            // the user's access level, carried by the menus

extern PtWidget_t* window;
extern PtWidget_t *Save_wgt, *RenderButton, *File_wgt, *BACK_wgt, *Pager_wdg;
extern PtWidget_t *ControlPane, *ControlGroup, *ResetButton, *X_POS_wdg, *Y_PANE_wdg,
    *Y_POS_wdg, *Y_POS;
extern PtWidget_t* PagePane;

// ---- page geometry (the form's header) ----
extern int16_t NUM_PAGE;         // index of the last page
extern char Font[20];
extern int16_t Title_lines, REPORT_PAGE, Subtitle_lines;
extern int report_page;          // Title_lines + Subtitle_lines
extern int Page_border;          // REPORT_PAGE * 100
extern int MaxScrollX, MaxScrollY;
extern int LEN_STRING;
extern PhDim_t dim_area;
extern uint8_t Osf[4];
extern char MASK[129], BlankLine[129];  // 128 dots and 128 blanks, cut at LEN_STRING
extern const char Line[129];            // 128 letters "O": columns are measured with it

// ---- pages and lines ----
constexpr int kMaxLines = 10000;
extern int16_t cur_page;
extern PtWidget_t* Current_Page;
extern PtWidget_t *WndPaneMain[MaxPage], *ReportPage_wdg[MaxPage], *NumStr_wdg[MaxPage],
    *Blank_wdg[MaxPage];
extern PtWidget_t *Parent_wdg[kMaxLines], *String_wdg[kMaxLines];

void DrawReportPage(int p);
void MakeString(int p);
void EraseString(int p);
int addpage();
void delpage();
int Move_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// The page counter's suffix " ИЗ <pages>".
void SetPagerSuffix();
// Builds pages 0..NUM_PAGE of the current geometry.
void DrawAllPages();

// ---- item widgets ----
extern dyn_header* dyn_data;     // the header CREATE_WDG builds from
extern const char* dyn_text;     // its display text (UTF-8)
extern int dim_text;             // the widget's width
extern int NumCreatedPage;       // page being filled by a copy, else 0
extern int Open_dyns;            // set while a form is loaded
extern calc_entry CalcStack[kMaxCalcEntries];
extern int stack_ptr;
extern PtWidget_t *Symbol_wdg, *Tail_wdg;
extern dyn_header Dyn_data;      // the header being edited

PtWidget_t* CREATE_WDG();
PtWidget_t* StringCreate(PtWidget_t* item, int y);
PtWidget_t* WidgetCreate(PtWidget_t* item, int p);
void CopyLine(int p);
void DestroyTail();
// The tail labels of a multi-line item on the lines below its own, width wide, showing text;
// the first becomes Tail_wdg and head's tail link (NULL when the item has one line).
PtWidget_t* MakeTail(dyn_header& head, const char* text, int width);
// The header an item widget carries (NULL for other widgets), and its tail mark.
const dyn_header* ItemHeader(PtWidget_t* widget);
bool IsTailLabel(PtWidget_t* widget);
// The widget a header's tail link names (NULL when none).
PtWidget_t* TailWidget(const dyn_header* head);
PtWidget_t* NextTail(PtWidget_t* tail);

// ---- the form's files ----
// The form's two files, as long as a path may be.
constexpr int kFormPathSize = 4096;
extern char StringFileName[kFormPathSize], DynFileName[kFormPathSize];
// Both set to the files of the form in dir; false (both as they were) when a path does not fit.
bool SetFormFileNames(const std::string& dir);
extern int Max_line;
// Writes the form on screen under name; 0, or -1 after telling the user (the old form stays).
int CreateDynFile(int flag, const char* name);
int PictOpen(int argc, const char* name);
int OpenDyns();
// The form on screen as the writer sees it.
void CollectForm(ReportForm* form);
// Marks the form changed (save button red).
void ReportChanged();
// Saving the form: two runs of the writer, so that trailing pages are dropped first.
int SaveReport();
// The automatic save: the form as SaveReport writes it, the screen left as it is.
int SaveReportAsItStands();

// ---- dialog pictures ----
// Registers the widget classes pictures may name.
void base_setup();
// "<MVRPATH>/data/<name>/wgt/<name>.<ext>"
void PicturePath(char* out, int size, const char* name, const char* ext);
// Loads a picture as a widget database and as text: the window's size goes to *dim, then
// every widget record is created under its parent (the container first is stack entry 1)
// and handed to on_widget. Records beginning "Rt" are taken when accept_rt. Records with a
// level outside 2..19 or without a parent are skipped with the bell. 0; -1 when the picture
// cannot be opened as a widget database, -3 when not as text; -2 when a widget could not be
// created (the bell rang; the others are made).
struct PictureLoad {
  const char* name;
  const char* ext = "wgtw";
  bool accept_rt = true;
  // Makes the container of the widgets once the window's size is known.
  PtWidget_t* (*make_container)(const PhDim_t& dim, void* data) = nullptr;
  // Called for every widget created.
  void (*on_widget)(PtWidget_t* widget, const char* name, void* data) = nullptr;
  // Whether the widget is realized as soon as it is made.
  bool realize = false;
  // Only the window's size is read; no widget is made.
  bool header_only = false;
  void* data = nullptr;
};
int LoadPicture(const PictureLoad& load, char* path_out = nullptr, int path_size = 0);
extern PtWidget_t* OperPane_wdg;
int BlankOper(const char* name);
int OperMove_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int AdjustBlankInit(const char* name);

// ---- the program ----
// Start-up up to the event loop: returns kReportRunning when the window is up, else the
// exit status.
constexpr int kReportRunning = 0x7ffff;
int ReportSmithInit(int argc, char** argv);
// The window alone, with a form of the current geometry: builds the bar, control pane and
// pages, reads the form when named.
int BuildReportWindow();
int post_menu_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int Window_op_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int WndResized_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// Shows a one-button box (the form's message font) with "ПРОДОЛЖИТЬ". While a form is read
// (Open_dyns), a text already told for it is not shown again.
void ReportNotice(const char* text);
// Whether the user logged in at the node now may change report forms (the editors' level);
// refused: logged, and told in a notice when tell.
bool MayChangeForms(bool tell);
// The access level of the user logged in at this node now (replaceable: tests without a
// server).
extern int (*GReportSmithAccessLevel)();
// Forgets the texts told while the last form was read (a new form is read).
void ReportNoticesForget();
// Ends the program (tests replace it to see the status).
extern void (*ReportExit)(int status);
// Back to the state of a fresh process (tests): destroys the window, resets the globals.
void ReportSmithReset();

// ---- saving, the edit lock and restarts ----
extern int MINUTE;               // the automatic-save period in whole minutes
extern uint16_t uIndex;          // the record of the point PERIOD, 0 when none
extern PtWidget_t* Dyn_timer_wdg;
// The longest period the timer takes, in ms.
constexpr long kLongestTimerMs = 2147483647;
// How programs are started: kReplaceProgram replaces this one (returns only on failure),
// kStartBeside starts it without waiting (its pid). envp NULL: this environment. -1 when it
// cannot be started. Tests replace it to see what would be started.
constexpr int kReplaceProgram = 0, kStartBeside = 1;
extern int (*ReportStart)(int mode, const char* path, char* const argv[], char* const envp[]);
void SaveDeblock();
void Blocking();
void DeBlock();
void TrueEdit();
void FalseEdit();
// The timer's period of PERIOD's minutes (0 below one minute).
long SavePeriodMs(double minutes);
// Looks PERIOD up (uIndex, MINUTE); its period in ms, -1 when there is no such point.
long ReadSavePeriod();
// The automatic-save timer, when PERIOD exists.
void CreateSaveTimer();
int pSave_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// data non-NULL: the "ВЫХОД" entry.
int Save_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int new_file_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int CloseReport_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int ShowDyn_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// Replaces the program by ReportSmith on the form name (NULL: a new form).
int RestartReportSmith(const char* name);
// Removes the form's directory and its generated reports named exactly like it.
int RemoveFormFiles(const char* name);

// ---- the report list and save-as ----
extern char Crt_name[40];
// The report list's window (one at a time) and its name field (saving under a name only).
extern PtWidget_t *pane_wdg, *Crt_name_wdg;
// mode 1: opening; mode 0: saving under a name. 0, or -1 when the reports directory cannot
// be read (the user was told).
int DrawCrtList(int mode);
int MenuDisplay_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int SaveAs_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int Crt_render_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int CrtName_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int ApplyAs_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// The name field's filter: a character outside the name alphabet is removed.
int PatternChanged_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int is_russ(int position, const char* text);
