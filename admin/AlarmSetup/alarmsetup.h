// AlarmSetup, the engineer's editor of the alarm and event line layout (AlmMsgCfg.dat): which
// fields a line shows, where each starts and how wide it is, the date pattern at the start of
// the line, and the options of the alarm banner's window.
//
// The layout is edited on a sample line of 160 columns: a field's columns hold its letter
// (S server, G group, R record, V value, U units, D description, C comment, P priority,
// M milliseconds as "." and "M"s), the date's columns "T", free columns a blank.
#pragma once

#include "client/alevformat.h"
#include "platform/gui/widgets.h"

constexpr int kSampleColumns = 160;

extern AlEvFormat GstAlmFormat;
extern char GszDispMsg[kSampleColumns + 1];
extern char GszDate[64];  // the date pattern, CP866
extern int bDataChanged;
extern char Fpath[256];
extern char Fname[256];

// ---- the layout, apart from the window ----

// The date pattern of date codes, CP866 ("0/1/2 3:4:5" gives "ДД/ММ/ГГ чч:мм:сс"); codes the
// pattern cannot show give the default pattern; codes that begin with no field (or are empty)
// give the pattern of the default codes, the date the lines are printed with. Returns pattern
// (64 bytes).
char* make_date_format(const char* codes, char* pattern);
// The codes of a typed pattern (CP866), in the fixed order day, month, year, hour, minute,
// second with each field's separators. 0, or -1 when the pattern breaks the rules or names no
// field.
int ParseDatePattern(const char* pattern, char codes[28]);
// Takes a new date pattern and its codes when its columns and the one after are free or the
// date's; false when it would run over a field (the old pattern stays).
bool DisplayDate(const char* pattern, const char* codes);
// Places a field at a new start (0: the field is removed).
void NewStart(int* start, int* width, char letter, int newStart);
// Gives a placed field a new width (0: the field is removed).
void NewLen(int* start, int* width, char letter, int newWidth);
// The record's fields on the sample line, and the record into the controls when the window is up.
void DisplayCfg();
// Every field off, the defaults' date and the options cleared; and the library's defaults.
void ClearCfg();
void DefaultCfg();
// The milliseconds (letter 'M') or priority ('P') field switched on or off.
void SetAutoField(char letter, int on);
// The width and start fields of a letter within GstAlmFormat; false for an unknown letter.
bool FieldOf(char letter, int** start, int** width);
// Blanks the sample line.
void BlankSample();

// ---- the program ----

// Options before the window: -f, the system data directory, the font. 0 to go on; -1 when the
// system data directory is longer than Fpath holds (message 7003 logged and printed).
int InitApp(int argc, char** argv);
// The window from the program's picture, set up and shown (null when it cannot be made or the
// user may not change the layout).
PtWidget_t* AlarmSetupOpenWindow();
// 1 when the operator confirms leaving with changes (or there are none).
int DoWeExit();
// The file menu's actions by tag (O, S, A, D, E); the file selector's choice given for O and A.
// 1 done; 0 refused, or a save that failed (told in a box, the layout and its mark kept).
int FileAction(char tag, const char* chosen);
// Shows the sample line and the pattern in the window; the record into the controls. Nothing
// while the window is not up.
void ChgMsg();
void ShowCfgControls();
