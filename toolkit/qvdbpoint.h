// Choosing a database point: the item lists of each level (server, group, record type,
// record, field) from the server, a file or the caller; keeping a DbSelectInfo in line with
// the chooser's combo boxes; the units of the chosen point; and the modal chooser itself
// (PtDvlDBSelect, DvlDBSelectDialog).
#pragma once

#include "platform/gui/geometry.h"
#include "toolkit/qvdbsel.h"

struct PtWidget;
typedef struct PtWidget PtWidget_t;
struct PtWidgetClassRec;
typedef struct PtWidgetClassRec* PtWidgetClassRef_t;

// Levels of GetZarnDBList.
enum : int { DBSEL_LEVEL_SERVER = 0, DBSEL_LEVEL_GROUP, DBSEL_LEVEL_TYPE, DBSEL_LEVEL_RECORD,
             DBSEL_LEVEL_FIELD };

// The item list (';'-separated, CP866) of one level for the point being chosen: 1, or 0 with
// a text in PW_err_msg. count and list (both may be NULL) receive the number of items and the
// list, valid until the next call. pattern is the level's list control: "@file" a dialog-list
// file (the server is not asked), "+..." or "-..." a filter of the usual list (for the record
// types a list of signed type letters, e.g. "-S" or "+N+A+T"), anything else the list itself.
// selector 0 means 255. The server may become the default one.
int GetZarnDBList(DbSelectInfo* info, int level, int* count, char** list, const char* pattern,
                  int selector);

// Rebuilds the chooser's combo boxes below the level named by letter ('i' all, 's' server,
// 'g' group, 't' record type, 'r' record, 'd' data-is, 'u' field; either case) and brings
// info in line with them. 1, or 0 when a list cannot be built (later levels left as they
// were); other letters do nothing and give 1.
int UpdateZARNselection(PtWidget_t* chooser, DbSelectInfo* info, int letter);

// Units and point text of a chosen numeric or accumulator point from the server; for other
// types only empties the units. A failed attach or query leaves the record as it was.
void GetZarnUnitsLabel(DbSelectInfo* info);

// ---- the chooser ----
// Resources of PtDvlDBSelect.
enum : long {
  Qv_ARG_DBSEL_BOLD_FONT = 5600000,
  Qv_ARG_DBSEL_FONT = 5600001,
  Qv_ARG_DBSEL_TITLE = 5600002,
  Qv_ARG_DBSEL_LABEL_FIRST = 5600003,   // server .. data-is labels (6)
  Qv_ARG_DBSEL_RESET_TEXT = 5600009,
  Qv_ARG_DBSEL_APPLY_TEXT = 5600010,
  Qv_ARG_DBSEL_CANCEL_TEXT = 5600011,
  Qv_ARG_DBSEL_CONTROL_FIRST = 5600012, // server .. field list controls (5)
  Qv_ARG_DBSEL_POSITION_FIRST = 5600017, // remembered positions, server .. data-is (6)
  Qv_ARG_DBSEL_FLAGS = 5600023,
  Qv_ARG_DBSEL_POS = 5600024,
  Qv_CB_DBSEL_RESET = 5600030,
  Qv_CB_DBSEL_APPLY = 5600031,
  Qv_CB_DBSEL_CANCEL = 5600032,
};
// Chooser flags.
enum : unsigned {
  DBSEL_PLACE_BY_PLATFORM = 0x01,
  DBSEL_AT_POSITION = 0x02,
  DBSEL_NO_FIELD = 0x04,
  DBSEL_NO_DATA_IS = 0x08,
  DBSEL_NO_RESET = 0x10,
  DBSEL_KEEP_TIME_DATA_IS = 0x20,
  DBSEL_DEFAULT_SERVER_SWITCH = 0x40,
};

extern PtWidgetClassRef_t PtDvlDBSelect;
PtWidgetClassRef_t PtCreateDvlDBSelectClass();

// Opens the chooser over the window of parent and runs it: 1 applied (the record holds the new
// point with units and point text), -2 reset (names, texts and indexes cleared), 0 cancelled
// (record untouched), -1 the chooser cannot be created. Fonts and list controls (CP866) count
// when not NULL and not empty; position only with DBSEL_AT_POSITION.
int DvlDBSelectDialog(PtWidget_t* parent, unsigned flags, const PhPoint_t* position,
                      const char* bold_font, const char* font, DbSelectInfo* info,
                      const char* servers, const char* groups, const char* types,
                      const char* records, const char* fields);
