// DbForge, the engineer's database builder: the program's state, its frame (command line,
// access check, the tree of groups, record types and records), the record form pane and the
// saving of the record being edited.
#pragma once

#include <cstdint>

#include "client/serverlist.h"
#include "platform/gui/widgets.h"

constexpr int DBF_RECORD_MAX = 64000;   // the record image
constexpr int DBF_NAME_MAX = 80;
constexpr int DBF_NO_TYPE = 255;
// Selection levels of the tree.
constexpr int DBF_LEVEL_NONE = 0, DBF_LEVEL_GROUP = 71, DBF_LEVEL_TYPE = 84, DBF_LEVEL_RECORD = 82;
// What the record pane shows: form sections 0-2, or the table.
constexpr int DBF_PANE_TABLE = 3;

// The current server and group are the client library's GszServer and GszGroup.
extern int GuRecType;
extern char GszRecord[DBF_NAME_MAX + 1];
extern int nItemSelLevel;
extern int nEditPane;
extern std::uint8_t GstTempRec[DBF_RECORD_MAX];
extern int GbSingleRecordMode, GbRecordModified, FlagChange, GbDataChanged, GbNameModified;
extern int GuIOServerId;

// A node of the database tree.
struct DbTreeNode {
  DbTreeNode* next = nullptr;
  int level = 0;
  DbTreeNode* parent = nullptr;
  char name[84] = {};
  int recordType = 0;
  PtTreeItem_t* item = nullptr;
};

// Start-up before the main window: options, suite start-up, access check, button texts.
// Returns 0 to go on; ends the process for a refused user.
int InitDbBuild(int argc, char** argv);
// Set-up of the main window (ApLinkWindow): single-record test, first tree build.
int SetupDbBuild(PtWidget_t* window, void* data, PtCallbackInfo_t* info);
void BuildDynTree();
PtTreeItem_t* FindListItem(const char* group, int recordType, const char* record);
int PointCount();
int PointCountOfType(const char* group, int recordType);
// The record read on a selection (request 6 into the image); false when it failed.
bool ReadCurrentRecord();

// The form pane.
void DisplayPicture(int recordType, int section);
void ClearPane();

// Saving.
int DoSaveIt();
inline int SaveRecord() { return DoSaveIt(); }  // the save of the current record, by its other name
void CheckSaveRecord();
// The record shown in the form, when the server's copy of it changed since it was read (an
// import, another program): with nothing edited the form shows it as the server holds it now
// (1); edited, the engineer is told once of each change (2) and the save merges. 0 nothing
// changed, or no record form shown. Run by the window's timer every second.
int FollowServerRecord();
// The exit sequence: asks to save the server's groups when records were written; the
// process ends unless exitAtEnd is false (tests).
void ExitSequence(bool exitAtEnd = true);

// Structural edits: new groups and records, delete, copy and paste.
struct RecordClipboard {
  std::int32_t filled;
  std::int32_t recordType;
  std::uint8_t image[DBF_RECORD_MAX];
};
struct TypeClipboard {
  std::int32_t filled;
  std::int32_t recordType;
  char srcServer[13], srcGroup[DBF_NAME_MAX + 1], dstServer[13], dstGroup[DBF_NAME_MAX + 1];
};
struct GroupClipboard {
  std::int32_t filled;
  char srcServer[13], srcGroup[DBF_NAME_MAX + 1], dstServer[13], dstGroup[DBF_NAME_MAX + 1];
};
extern char GszSaveRecordName[DBF_NAME_MAX + 1];
extern char GszNewGroup[DBF_NAME_MAX + 1];
extern RecordClipboard GstRecPB;
extern TypeClipboard GstTypePB;
extern GroupClipboard GstGrpPB;
void DoNewGroup();   // opens the NewGroup dialog
void DoNewRecord();  // the type menu, then the NewRecord dialog
PtWidget_t* NewDialog();  // the new-group or new-record dialog while it is open
void Delete();
void Copy();
void Paste();
void DoTypePaste();
void DoGrpPaste();

// The main window and its widgets (after SetupDbBuild).
PtWidget_t* DbForgeWindow();
PtWidget_t* DbForgeWidget(const char* name);
