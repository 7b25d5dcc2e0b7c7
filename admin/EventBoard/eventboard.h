// EventBoard, the day's event list of a server: the events of one day's file as the server's
// event reader gives them, narrowed by the operator's filters, read on as the list is scrolled
// and following today's new events; and their export to a text file.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "client/AlarmEventRecord.h"
#include "client/alevformat.h"
#include "client/serverlist.h"
#include "platform/gui/widgets.h"
#include "suite/dvllist.h"

constexpr int kEventListMax = 65000;
constexpr int kEventBatch = 140;

// ---- the filters (the day as DD.MM.YY) ----
extern char GszFileName[9];
extern char SelectDay[9];
extern char GszRecord[81];  // the group chosen is the suite's GszGroup (client/serverlist.h)
extern char GszGroupPattern[81], GszRecordPattern[81];
extern int GuRecType;
extern char GszRecType[81];
extern int GnEventType, GnAlarmType;
extern uint8_t GuAlmEventLevel;
extern int GnHourS, GnHour;
extern int GbDirection;

// ---- reading ----
extern int GlStartPos;
extern int EndEv;
extern unsigned nTotalEventCount;
// One listed event: its line (UTF-8) in one cell.
struct EvListNode {
  EvListNode* next;
  unsigned short ncells;
  DvlListCell cell;
  char* text;
};
extern EvListNode* GspEvList;
extern EvListNode* GspEvLast;
extern DvlListItem* GspEventList;
extern char GszFontList[32];
extern PtWidget_t* EventListWidget_g;
extern char GszEvServer[13];   // the server shown

// ---- the settings file ----
struct EventBoardSettings {
  int min, resize, help, width, height, x, y, print;
};
extern EventBoardSettings GstSettings;
extern int GnConfigOpened;

// ---- the export ----
extern char OutputPath[1025];
extern char OutputFile[256];

struct EventReadRequest;
// One read (at most count events) of the day shown under the filters in force, with the alarm
// type given; the block to free, or null.
EventReadRequest* ReadDay(int hour, int direction, int position, int count, int alarmType);
// The events a reply holds: its count, never more than a reply block has room for.
int EventCount(const EventReadRequest* batch);
// The hour of a time stamp, local time.
int EventHour(double seconds);

// The list engine.
int BuildEventList(int refresh);
void init_event_var();
void FreeEvList();
// The day shown as YYMMDD, in a buffer the next call overwrites.
const char* get_event_name_file();
void ResetFilter();
void ClearType();
void ClearRecord();
// Today as DD.MM.YY.
void TodayName(char out[9]);
// The colours of an event's line: text and fill (-1: the list's own).
void EventLineColours(const AlarmEventRecord& event, int32_t* text, int32_t* fill);
// The list's scroll callback and the one-second refresh.
int cb_scrolled(PtWidget_t* list, void* data, PtCallbackInfo_t* info);
int timer_events(PtWidget_t* timer, void* data, PtCallbackInfo_t* info);

// The program.
int InitDisp(int argc, char** argv);  // 0 to go on, else the exit status
int ConnectToZarn();
int get_config_file();
// Writes the size when it differs from the settings in force: 1 written, 0 nothing, -1 failed.
int SaveEventBoardSize(int width, int height);
int close_win();
PtWidget_t* EventBoardOpenWindow();
// The group selector's choice (UTF-8): 0; -1 for a name with a character without a CP866 code
// or too long for a group name, told in a box with the group chosen left as it was.
int SelectGroup(const char* group);
// The server selector's choice (UTF-8): 0; -1 for a name longer than a server name (told in a
// box, 28008) or with a character without a CP866 code (told, 29580), the server shown left as
// it was.
int SelectServer(const char* server);

// ---- printing ----

constexpr int kPageEventLines = 198;  // a page holds the header, a blank line and these
extern int NumberofLines;             // event lines a page
extern char GszFontPattern[13];       // the print font
// One text placed on a page.
struct PrintLabel {
  int x, y, width, height;
  std::string text;
};
// The header line (start of printing as DD.MM.YYYY hh:mm:ss, total, pages, page) or, all 0,
// the blank line; in a buffer the next call overwrites. Segments that would not fit the line's
// text are left out.
AlmMsgPieces* ConstructD(time_t start, int total, int pages, int page);
// The printed line of an event: the line the list and the export show (ConstructAlmMsg), its
// columns kept, whole, with the user of an acknowledgement; in a buffer the next call
// overwrites.
AlmMsgPieces* EventPrintLine(AlarmEventRecord* event, const char* server);
// The blank margin, in character cells, left on each side of a printed page.
constexpr int kPrintMarginCells = 4;
// The fixed-pitch font a printout is drawn in for a chosen font of the print window: the same
// size and style ("helv24b" -> "cour24b"), since the lines are laid out by character position.
std::string PrintFont(const char* chosen);
// The labels of a page of lines in a font (taken in its fixed-pitch form): each segment at its
// column, one line a row.
std::vector<PrintLabel> PageLayout(const AlmMsgPieces* lines, int count, const char* font);
// The source size of a page: wide enough for its widest label and the margins on both sides
// and tall enough for its lines, so that the print scales the whole page onto the paper and no
// line is cut or runs to the paper's edge.
PhDim_t PageSource(const std::vector<PrintLabel>& labels, int lines, const char* font);
// Prints one page: into the job of print_to_printer while it runs, else as a job of its own on
// the default printer.
void Print_alm(const AlmMsgPieces* buffer, int lines, const char* font);
// The printout's pages handed to printPage; the number of pages. The pages hold the events
// counted for their headers at the start. A read of the events that fails leaves *complete
// false (when given): a failure while counting prints nothing; one while printing ends the
// printout after the page begun.
using PagePrinter = void (*)(const AlmMsgPieces* buffer, int lines, const char* font);
int PrintEvents(PagePrinter printPage, bool* complete = nullptr);
// Prints the day's events on the default printer as one job; the number of pages, -1 when the
// printer cannot be had or the job fails, -2 when the events could not all be read (the pages
// printed hold those read).
int print_to_printer();
// The print window (lines per page, font, the print and close controls); one at a time.
PtWidget_t* OpenPrintWindow();

// The export to a file: the events of the day shown under the filters in force (name null: the
// day's default name). 1 written, 0 refused (the reason shown in a message box).
int print_to_file(const char* name);
