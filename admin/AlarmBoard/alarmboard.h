// AlarmBoard, the operator's banner of current alarms: the list of a server's alarms, filled
// from the database at start and kept current from the server's alarm queue every half second,
// ordered, filtered and coloured; the red acknowledge button while alarms wait; the window
// raised on new alarms and placed by the alarm line format.
#pragma once

#include <cstdint>

#include "client/AlarmEventRecord.h"
#include "client/alevformat.h"
#include "platform/gui/widgets.h"
#include "suite/dvllist.h"

// ---- the alarm list ----

constexpr int kAlarmListCapacity = 1000;
constexpr int kAlarmServerNameSize = 13;

struct AlarmListNode {
  AlarmListNode* prev;
  AlarmListNode* next;
  AlarmEventRecord record;
  char server[kAlarmServerNameSize];  // the server the alarm came from
  uint32_t reserved;
  // Another alarm of the point came before this one was acknowledged: the line stays as the
  // alarm it was, beside the newer one, until the point's acknowledgement. The server's
  // records of the point are the newer line's.
  bool followed;
  // Made from the point's database record at a build: during the queue's replay that follows
  // (until a read brings nothing) it stands in for the point's records older than it, which
  // replace it.
  bool fromDatabase;
};

struct AlarmList {
  uint32_t count;
  AlarmListNode* first;
  AlarmListNode* last;
};

// The operator's filters; the switches hide what they name, level 0 shows every level.
struct AlarmFilter {
  char group[81];  // "*": every group
  uint8_t hideAcked;
  uint8_t hideCleared;
  uint8_t hideInstFail;
  uint8_t hideWarnings;
  uint8_t hideCritical;
  uint8_t level;
};

// Flag bits of an alarm record that the list tests.
namespace AlarmBit {
constexpr uint32_t Active = 0x2;
constexpr uint32_t Unacknowledged = 0x4;
constexpr uint32_t Critical = 0x01000000 | 0x08000000;
constexpr uint32_t Warning = 0x02000000 | 0x04000000;
constexpr uint32_t Rate1 = 0x10000000, Rate2 = 0x20000000;
constexpr uint32_t InstrumentFailure = 0x40000000;
}  // namespace AlarmBit

extern AlarmList GstAlmList;
extern int AlarmsToAck_g;
extern AlarmFilter AlarmFilter_g;
extern DvlListItem ListItems_g[kAlarmListCapacity];
extern AlarmListNode* DisplayedAlarms_g[kAlarmListCapacity];
extern int DisplayedAlarmsCount_g;
extern int FlBuild, UpdateAlarmList_g, NeedWakeUp_g, NoDisplayAlarmMessages;
extern int NewAlarm_g;  // set by UpdateAlarmList when a record brings a new alarm
extern AlEvFormat GstAlmFormat;
// The server's record set as last looked at for records deleted under their alarm lines (0: not
// yet looked at).
extern uint32_t RecordSetChecked_g;
// The list widget the lines go to and the acknowledge button (null when removed).
extern PtWidget_t* AlmListWidget_g;
extern PtWidget_t* AckButton_g;

int DoCheckAlarms(PtWidget_t* timer, void* data, PtCallbackInfo_t* info);
void CheckServerForNewAlarms();
// The reply's data length (> 0 records came), 0 none, or the reconnection's result.
int GetNewAlarms();
void ProcessList(const char* server, const uint8_t* reply);
void BuildAlmListFromDatabase(const char* server);
// One database record (its full image) that is active or unacknowledged into the list.
void ProcessAlarm(const char* server, const uint8_t* data, const char* group,
                  const char* record, int type);
// 1 when a node was added.
int UpdateAlarmList(const char* server, const AlarmEventRecord* record, AlarmList* list,
                    int capacity);
int AddToAlarmList(const char* server, const AlarmEventRecord* record, AlarmList* list,
                   int capacity);
// Puts the nodes in the order the line format now asks for (its order flags changed).
void SortAlarmList(AlarmList* list);
void DeleteAlarmFromList(AlarmListNode** node, AlarmList* list);
int DeleteAllAlarmFromList(const char* server, AlarmList* list);
int FilterAlarm(const AlarmListNode* node);
void DisplayQueue();
void DisplayAlarmMessages(DvlListItem* items, int count);
void SetAlarmIndication();
void ForceWindowOpen(PtWidget_t* window);
int UserAckAlarm(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
void AckAlarms(int first, int count);
// "*" then the server's groups in a new array of new texts (CP866); -1 on failure.
int GetAvailableGroups(const char* server, char*** groups);
void ChangeGroupList(const char* server);
void ChangeGroupFilter(const char* name);
int GroupChanged(PtWidget_t*, void*, PtCallbackInfo_t*);
int ServerChanged(PtWidget_t*, void*, PtCallbackInfo_t*);
int SeeAckedChanged(PtWidget_t*, void*, PtCallbackInfo_t*);
int SeeClearedChanged(PtWidget_t*, void*, PtCallbackInfo_t*);
int SeeInstFailChanged(PtWidget_t*, void*, PtCallbackInfo_t*);
int SeeUrgentChanged(PtWidget_t*, void*, PtCallbackInfo_t*);
int SeeCriticalChanged(PtWidget_t*, void*, PtCallbackInfo_t*);
int SeeEvLevelChanged(PtWidget_t*, void*, PtCallbackInfo_t*);
int BlockDisplayAlarm(PtWidget_t*, void*, PtCallbackInfo_t*);
// The colours of a line: text and fill (-1: the list's own).
void AlarmLineColours(const AlarmEventRecord& record, int32_t* text, int32_t* fill);
// The banner registers for alarms: the server sends its whole list again, oldest first, and the
// kept lines the operator took from the banner await their records in it.
void AwaitTakenLinesAgain();
// Empties the list, the filters, the lines and the flags (tests).
void AlarmListReset();

// ---- the program frame ----

extern char GszServerName[kAlarmServerNameSize];
extern char Fname[256];
extern char ALProcName[33];
extern int OneOnly, NoTitleBar;
extern int16_t Monitor_g, MessageLevel_g;
extern char GszFont[20];
extern PhArea_t OldWinArea;
extern PtWidget_t* MainWindow_g;

// Start-up before the window: signals, options, single instance, the line format file,
// connection and font. Returns 0 to go on; otherwise the exit status (the reason printed).
int AlarmBoardInit(int argc, char** argv);
// 0 connected and registered, -1 attach failed, -2 registration failed.
int ConnectToZarn(const char* server);
int MainWinSetup(PtWidget_t* window, void* data, PtCallbackInfo_t* info);
void SetFonts(PtWidget_t* window);
int PlaceAlarmBoardWindow(PtWidget_t* window, const AlEvFormat* format);
int GetDisplayResolution(int inputGroup, int* width, int* height, int* workWidth,
                         int* workHeight, int* row, int* column);
int WindowOp(PtWidget_t* window, void* data, PtCallbackInfo_t* info);
// Reads the line format again; the list is put in its order when the order flags changed.
void ReloadAlarmFormat();
// The window from the program's picture, set up and realized (null when it cannot be made).
PtWidget_t* AlarmBoardOpenWindow();

// The placement's arithmetic, apart from the window system.
struct AlarmBoardGeometry {
  int consoleWidth, consoleHeight;   // the visible console
  int unitWidth, unitHeight;         // the workspace, by which column and row count
  int row, column;
  int frameLeft, frameTop, frameRight, frameBottom;
  int lineHeight;
  int windowWidth, windowHeight, listHeight;  // as designed
};
PhArea_t AlarmBoardArea(const AlarmBoardGeometry& g, const AlEvFormat& format);
