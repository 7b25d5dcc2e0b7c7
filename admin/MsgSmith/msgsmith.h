// MsgSmith: the numbered message texts of a server's message store, listed by number with
// their colours; add, change and delete, write them back and have the server save or reload
// its store.
#pragma once

#include <cstdint>

#include "platform/gui/widgets.h"
#include "suite/dvllist.h"

constexpr int kMsgNumberMax = 23999;
constexpr int kMsgTextMax = 128;

struct MsgNode {
  MsgNode* next;
  MsgNode* prev;
  int number;
  int attribute;                 // the message's colour
  int position;                  // 1-based place in the list shown
  char text[kMsgTextMax + 1];    // CP866, as the store holds it
  char numberText[21];           // cell 1
  char cellText[4 * kMsgTextMax + 1];  // cell 2, UTF-8
  DvlListCell cells[2];
};

extern MsgNode* GspMsgList;      // by ascending number
extern MsgNode* GspSelected;
extern MsgNode GstTemp;          // the edit copy
extern int bDataChanged;

int InitiMsgEdit();              // start-up; ends the program below level 128
PtWidget_t* MsgSmithOpenWindow();
void BuildMsgList();
void DisplayMsgData();
void AddMsg(MsgNode* msg);
// The message shown at a 1-based position of the list, or null.
MsgNode* FindMessageIndex(int position);
MsgNode* GetLastMessage();
void RemoveMsgFromList(MsgNode* msg);
void FreeMsgList();
void CopyMessageToTemp(const MsgNode* msg);
// Runs the tag of the file menu (L, S, E) or of the message menu (E, N, D).
void FileMenu(const char* tag);
void MsgOp(const char* tag);
// The edit dialog on GstTemp: 1 saved, -1 closed.
int DoMsgDialog();
void ChangeMsg();
void CreateNewMsg();
void DeleteMessage();
// When the list holds changes, the save question; yes saves. False when the save failed (the
// caller keeps the list and stays).
bool DoWeSave();
// Writes every message to the server in list order until a write fails, then has the server
// save its store. 1 saved (and the message manager told); 0 not, told in a box, the changes
// and their mark kept.
int SaveMessagesToDisk();
// Gives the running message manager the saved texts and the deletions since the last save, so
// that every program reads them at once; the number of texts it took.
int SendMsgsToMsgMgr();
// The server change: the chosen server (UTF-8 name) becomes the current one.
void MsgSmithServer(const char* server);
// The process end (replaceable: tests; must not return).
extern void (*GMsgExit)(int status);
