// HandEntry, manual data entry: the operator types or picks values for a set of points (one
// point spec, a menu of points, a picture file of rows, or a point from the point chooser) and
// writes them all at once with one time stamp, as current values or as history only.
//
// HND_DBUtils (src/dbutils.cpp): the generic data type, point specs, the point list and the
// send. HND_CBS (src/cbs.cpp): the rows of the window and their callbacks. HandEntry
// (src/handentry.cpp): options, start-up, modes, the window, its file menu and the end.
#pragma once

#include <cstddef>

#include <cstdint>
#include <map>
#include <string>

#include "platform/gui/pictures.h"
#include "platform/gui/widgets.h"
#include "toolkit/qvdbsel.h"
#include "toolkit/qvfield.h"

// ---- the point list ----

// Generic data types of a row (DbInfo::gen_data_type).
enum : uint8_t { HND_GDT_NONE = 0, HND_GDT_NUMBER = 1, HND_GDT_STATES = 2, HND_GDT_TEXT = 3,
                 HND_GDT_DATETIME = 5 };
// Row flags (DbInfo::alarm_flags): the record's status bit 0x800000 as read, our mark (a column
// break after the row, from a '!' line of the picture file) and the row's toggle clicked by the
// operator (its status goes to the current record in a history-only send too).
constexpr uint8_t HND_ROW_INACTIVE = 0x10;
constexpr uint8_t HND_ROW_MARK = 0x40;
constexpr uint8_t HND_ROW_TOGGLED = 0x80;
// A row the last send could not write.
constexpr uint8_t HND_ROW_UNWRITTEN = 0x20;
constexpr int HND_MAX_ROWS = 50;
constexpr int HND_LABEL_SIZE = 81;
constexpr uint32_t HND_STATUS_INACTIVE = 0x800000;
constexpr const char* HND_DATE_MASK = "DD/MM/YY hh:mm:ss.ttt";

extern DbInfo* HndList;   // the point list, linked through DbInfo::next
extern int HndCount;      // its entries, blank ones included

int hnd_set_gen_dtype(DbInfo* info);
// A new entry from a point spec (server.group.T.record.class or group.T.record.class), with its
// label buffer; NULL with text 27533 in PW_err_msg. The first argument is not used.
DbInfo* hnd_decode_dbspec_string(DbInfo* unused, const char* spec);
// Builds the list from spec (when not empty) or the picture file at path; the title line goes
// to title (81 bytes) when given. The number of entries, 0 with PW_err_msg.
int hnd_make_dbinfo_list(const char* spec, const char* path, char* title, DbInfo** list);
void hnd_free_dbinfo_list(DbInfo** list);
// Writes every row with the time (seconds; 0 or below: now) in write mode 13, 14 or 0 (nothing).
// A history-only send (14) leaves the current records alone but for the rows whose toggle the
// operator clicked: their status bit and the time stamp go to the current record as well.
// Each row written is an operator event naming the user in force (GszUserName). 1 when every
// row was written; 0 when one or more were not: those rows carry HND_ROW_UNWRITTEN and
// PW_err_msg names them with the first reason (text 27567). The rows after a failing one are
// still written. The rows of a server in refused (server name: the reason, CP866) are not
// written, as failed with that reason.
int send_hnddata(DbInfo* list, double time, int, int, int mode,
                 const std::map<std::string, std::string>* refused = nullptr);

// "HandEntry: <text>" on standard output, in the console's codeset (ConsoleText): the console
// and the launcher's log, which gathers every program's lines, read UTF-8. The text is formed
// with each path and name in UTF-8 on its own (PathToUtf8: a path may be UTF-8, a name from a
// list file CP866); PW_err_msg goes to the console through QvConsoleMsg.
void hnd_console(const char* text);

// ---- the rows ----

enum HndRowWidget { HND_ACTIVE, HND_DESC, HND_VALUE, HND_UNITS, HND_COLOR, HND_ROW_WIDGETS };
typedef PtWidget_t* HndRows[HND_MAX_ROWS][HND_ROW_WIDGETS];
// Creates the rows of the list under parent from the picture's row templates, in the layout of
// the mode. 1 with the content's size, 0 when a widget cannot be made.
int hnd_build_rows(PtWidget_t* parent, int mode, ApDBase_t* db, DbInfo* list, int count,
                   HndRows rows, int* width, int* height);

int hnd_item_active_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int hnd_value_verify_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int hnd_value_activate_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int hnd_value_menu_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int hnd_value_selection_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);

// An error box with PW_err_msg (or text) and one button (text 25209); the window stays open
// on focus loss meanwhile.
void hnd_error_box(const char* text = nullptr);

// ---- the program ----

extern int HndMode;            // -M: 0 picture, 1 menu, 2 database interface, 3 one record
extern int UpdateCV;           // write current values (else history only)
extern int SingleShot;         // -1: end after a send
extern int HndCloseOnFocusLoss;
extern int HndErrorBoxOpen;
// Values taken into the rows (a typed value entered, a menu item, a state, a row's toggle)
// and not yet written by a send: closing the window or choosing other points asks first.
extern bool HndUnsent;
extern double DBIndexVal;      // the time stamp of a send
extern char PictFile[49];
extern char HndServer[81];     // -D, else the node's default server
extern char HndDefServer[81];
extern char HndGroupPattern[256];
extern char HndTypePattern[11];
extern uint8_t HndLevel;
extern DbSelectInfo HndSelect; // the point chooser's selection, kept between choices
extern PtWidget_t* HndWindow;
extern HndRows HndRowWidgets;

// How the program ends (status): by default the process exits. Tests replace it.
extern void (*HndEndProgram)(int status);

int hnd_init(int argc, char** argv);
int hnd_setup();
int hnd_draw_window(int mode);
// The input handler of the messages on the registered channel: a wake-up from a second start
// is answered and raises the window; other messages are refused.
int hnd_msg_cb(void* data, int rcvid, void* message, size_t size);
// The SEND of the file menu: checks the user in force at the node (level 16, no bar 0x200),
// the time stamp field, and writes. A refused or failed send keeps the window and its values,
// marks the rows not written and says why; 1 when everything was written.
int hnd_send();
// Whether the user in force at the node may enter values now; else false with the reason in
// PW_err_msg. A server of the rows that bars him, or whose bits for him cannot be read, goes to
// refused with the reason in words: its rows are not written, the others are; false, with the
// first such row's reason, when no row is left to write.
bool hnd_user_may_enter(std::map<std::string, std::string>* refused = nullptr);
// The group and type patterns of the point chooser from -g and -t (the rules of the options).
void hnd_make_patterns(const char* group, const char* type, char* group_out, char* type_out);
// Resets the process state to the option defaults (tests start the program more than once).
void hnd_reset();
