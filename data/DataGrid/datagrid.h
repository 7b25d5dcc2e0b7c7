// DataGrid, the data tables display: the live values of many records of one server as a
// multi-column table, one row per record under heading rows, refreshed ten times a second.
// The table engine chooses the records by server, group and filter, subscribes them with the
// server's update manager and keeps the rows of changed records current; the program around
// it reads its settings, runs the window, acknowledges and starts the point tools on a row.
#pragma once

#include <cstdint>

#include "client/updm.h"
#include "platform/gui/widgets.h"
#include "suite/dvllist.h"

// ---- the table ----

constexpr int DG_COLUMNS = 6;       // Name, Description, Value, Status, Time, Units
constexpr int DG_STATUS_MAX = 55;   // characters of a status text
constexpr int DG_HEADING_COLOUR = 0x00A000;
// The list's selection bar: pale, so that a value in its record's colour made legible on the
// list's white stays legible on the bar too (the layer's blue bar hid green and blue values).
constexpr long DG_SELECTION_FILL = Dvl_SELECTION_PALE;
// The fill of an invalid value's cell that has no fill of its own: the invalid value is shown
// in white, and white on the list's white could not be read (white on it is 6.3:1).
constexpr int32_t DG_INVALID_FILL = 0x606060;

struct TableSummary {
  int nRecords;             // records added
  int nHeadings;            // heading slots (groups or types walked)
  UpdmRecNode* first;       // first watched record, after subscribing
  char server[13];          // the server the list was built for
  char* groupMenu;          // the server's group menu (owned)
  char** headings;          // nHeadings + 1 heading texts, UTF-8 (each owned)
};

// Row data of one watched record (the node's caller data). Texts are UTF-8 for the cells.
struct PointRow {
  char name[162];
  char description[322];
  char units[42];
  char stateText[8][42];
  int32_t stateColour[8];
  int32_t decimals;
  char status[112];
  int32_t row;              // position of the row in the item array, from 0
  char* value;              // owned: 44 bytes, 604 for text records
  DvlListCell* cells;       // owned: seven cells, six used
  char time[32];
};

extern int GnFilter;
extern TableSummary* GstSumm;
extern DvlListItem* GspItemList;
extern int GnItems;                  // items in GspItemList
extern int32_t BitColor_00, BitColor_01, BitColor_10, BitColor_11;
extern char GszStatus[56];           // CP866

// The colour of the row that says why the table is empty.
constexpr int32_t DG_FAILURE_COLOUR = 0xA00000;

int BuildPointList();
// Why the last build could not read the records the table is to show (the server not reached,
// the group not on it, the subscription refused), in CP866; "" when it read them. The table
// shows it in a row of its own, the fault log has it once.
const char* DgTableFailure();
// Whether that failure is the server's subscription table being full: it frees a place only as
// other programs end, so the table is built again (every record read again) less often.
bool DgSubscriptionsFull();
UpdmRecNode* AddPoint(const char* server, const char* group, int recordType, const char* record);
int NCreateList(PtWidget_t* list);
int UpdateList(PtWidget_t* list);
char* MakeStatusString(UpdmRecNode* node);
void FreeAppData(const char* server);
int NDispList(PtWidget_t* list, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
int Update(PtWidget_t* timer, void* data = nullptr, PtCallbackInfo_t* info = nullptr);
UpdmRecNode* FindSelectedItem(int row);
// Whether the watched record's index still holds the record its row names (group, type and
// name): 1 it does, 0 it does not (the record deleted, its index taken by another), or the
// client library's result when the server was not reached (below 0).
int DgRecordAtIndex(const UpdmRecNode* node);

// Texts of a row (exposed for the tests): value text and value colours, time text and colour.
void DgMakeValue(UpdmRecNode* node, bool refresh);
void DgMakeTime(UpdmRecNode* node);
// The status markers are taken from the message texts once; this makes them be taken again.
void DgResetMarkers();
// The width in pixels of the widest status text the Status column can show, in font (UTF-8
// measure of the list's cells).
int DgStatusTextWidth(const char* font);

// ---- the program ----

struct DataGridSettings {
  int name, description, value, status, units, time;  // [Columns]
  int min, resize, help, width, height, x, y;         // [Window]
  int menu, exit;                                     // [Misc]
};
extern DataGridSettings GstSettings;
extern int GnConfigOpened;   // the settings file opened at start
extern char GszFont[20];

// Start-up before the window: options, suite start-up, level check, group, font, settings and
// time colours. 1 to open the window, 0 to end (level 0: the fault log has the reason).
int InitDataGrid(int argc, char** argv);
int get_config_file();
// Writes the settings when the widths or size changed since start (see the .cpp). 1 written,
// 0 nothing to write, -1 failed.
int SaveDataGridSettings(const int widths[DG_COLUMNS], int width, int height);
int SetupDataGrid(PtWidget_t* window, void* data, PtCallbackInfo_t* info);
// The argument vector of a row action: <RunPath>/<first word of tag>, the tag's other words,
// -D server -G group -R record -T type. false for a tag without a bare program name or of more
// than eight words (the vector holds sixteen).
bool DgActionArgv(const char* tag, const char* server, const char* group, const char* record,
                  int type, char out_path[512], char args[16][128], int* nargs);
// Inserts "^~" after each "|" whose tag names a program whose disable bit the user holds where
// that program reads it: tableBits those of the table's server (where it holds him, else his
// own), ownBits those of his own server, read by the recipe and trend programs.
void DgBarEntries(char* text, int size, uint32_t tableBits, uint32_t ownBits);
// The window from the program's picture, set up and realized (null when it cannot be made).
PtWidget_t* DgOpenWindow();
// Writes the column widths and the window size into DataGrid.ini when they changed: 0 nothing
// to write, 1 written, -1 not written (the file stays as it was; told on the console and in
// the system error log).
int close_win();
