// The data drivers: the layer between programs that show database points (trend tracks, value
// fields) and the database server. A point lives in a field slot: its display field (QvField),
// its settings and current value (DbInfo) and its history read state (ReadInfo), records of
// toolkit/qvfield.h. This header holds the drivers' process-wide state and text tables, the
// multi-purpose entry get_ZarnDBInfo, the slots, and the current values and point set-up.
//
// Every failure leaves a readable text in PW_err_msg (toolkit/qvmsg.h). Single-threaded.
#pragma once

#include <cstdint>
#include <ctime>

#include "toolkit/qvdbsel.h"
#include "toolkit/qvfield.h"

// ---- Process-wide driver state ------------------------------------------------------------
constexpr int ZARN_DRIVER_ID = 4;          // the database server of this system
constexpr int DB_DRIVERS = 5;              // driver ids known to the model, 0-4
constexpr unsigned ZDB_BUFFER_SIZE = 64000;
constexpr int CLOCK_REC_TYPE = 5;          // the clock pseudo-record (no database record)
constexpr int MAX_OUT_POINTS = 1281;       // output points per time index and array

// The drivers' server, from SRVRNAME on first use (at most 12 characters).
extern char def_srvr[13];
// The client library's current record buffer (NULL while detached). Every attach of the
// library replaces the buffer, so this always names the library's own pointer.
extern uint8_t*& ZRDBmsgPtr;
// The program's driver id (4 in the trend viewer and builder).
extern int16_t DB_id;

// ---- Text tables (copies of numbered texts, filled after the first attach) -----------------
// An end marker is the one-character string "\xFF".
extern char* Qv_DbDrvrsText[DB_DRIVERS];   // short driver names, 25400 + id
extern char* Qv_DbDrvrsDesc[DB_DRIVERS];   // driver descriptions, 25406 + id
extern const char RecTypeMnem[];           // "GNLSAT": a letter per record type 0-5
extern char* RecTypeText[9];               // 25010, 28201-28207, end marker
extern char* AccSubtypeText[13];           // 28850-28861, end marker
extern char* TimeGroupName;                // 25510: the clock's pseudo-group
extern char* TimeRecText[4];               // 25516-25518, end marker: the clock's records
extern char* TimeRecDesc[3];               // 25512-25514
extern char* ReadTypeText[5];              // 25412-25416: the statistics
void qv_db_drvrs_text_init();

// Bytes of record data of a record type (low byte; 0 above 7; type 0 the whole buffer).
int Sizeof_DBRec(int type);

// ---- The driver entry -----------------------------------------------------------------------
// command (low byte): 0 attach (ClientServerAttach) when detached, 1 the same through
// DefaultServerAttach; both then ask the user's access level into *access (when given) and
// return def_srvr, or continue as 11 when dbndx is given. 2 the access level (access must be
// given); 8 reads the record named by info into its settings and current value (the record
// buffer, NULL when not found); 9 clears info's word 568; 10 looks the record's database index
// up; 11 the clock defaults into dbndx and select (each when given); 15 def_srvr. NULL on
// failure with the reason in PW_err_msg; other commands NULL.
char* get_ZarnDBInfo(DbInfo* info, DbndxInfo* dbndx, uint8_t* access, int command, int, int,
                     DbSelectInfo* select);

// ---- Field slots ----------------------------------------------------------------------------
// Fills a slot from a point selection: the 1-based slot when it is given (an occupied one is
// freed and reused, the counter unchanged), else the first empty slot (counter raised). Returns
// the slot number, 0 with text 26012 when every slot is taken or the slot number lies beyond
// count. flag: the number of output points, bounding the freeing of text values.
int assign_data_structs(DbSelectInfo* select, int slot, int16_t* used, int driver_id,
                        QvField** fields, DbInfo** dbinfos, ReadInfo** readinfos, int count,
                        int flag);
// Frees the 1-based slot (counter lowered), or every slot for 0 and below (counter 0).
void delete_data_structs(int slot, int16_t* used, QvField** fields, DbInfo** dbinfos,
                         ReadInfo** readinfos, int count, int flag);
// Copies src into dst with a private text copy and extra block; src NULL clears dst. The
// caller's own fields of dst (widget, next, generic data type) stay.
void copy_dbinfo(DbInfo* dst, const DbInfo* src);

// ---- Current values -------------------------------------------------------------------------
// Reads the current value of the record at index: value receives an f64 (types 1, 2, 4, 5, 6),
// the text (301 bytes, type 3) or the 180-byte address (type 7, may be NULL). Other outputs may
// be NULL. 0, or -1 with the reason in PW_err_msg.
int get_ZarnDBVal(const char* server, int type, int subindex, int, int index, uint32_t* flags,
                  double* time_stamp, void* value, double* second, uint32_t* colour);
// The same for the record db names by server, group and name, wherever it now lies: a record
// deleted and its index taken by another is not read in its place. db's index follows the
// record. A DbInfo without a record name is read by its index.
int get_ZarnDBValByName(DbInfo* db, int type, int subindex, double* time_stamp, void* value);
// Writes value (an f64, a text or a 180-byte address by type) into the record at index, in
// mode 8 (status bits and time only), 12, 13 (also to the historian), 14 (historian only) or
// another. status_bits: the record status bits 0x80000-0x800000 to take (may be NULL).
// time_stamp: NULL or seconds 0 for now (then stored back). full: evaluate alarms on the whole
// record. Returns 1 when written, else the failing result (0 not attached or a bad type).
int put_ZarnDBVal(const char* server, int type, int index, int mode, const void* value,
                  const uint32_t* status_bits, struct timespec* time_stamp, int full);

// Stores a current value (an f64, or a text for text points; NULL clears it). Returns 1.
int update_dbinfo_cur_val(DbInfo* info, const void* value);

// ---- Point set-up ---------------------------------------------------------------------------
void get_ZarnDBSelectInfo(const DbSelectInfo* select, DbInfo* info);
void get_db_select_info(const DbSelectInfo* select, DbInfo* info, int driver_id);
void set_db_select_info(DbSelectInfo* select, const DbInfo* info, uint32_t flags);
// 1 when a and b name different points (type and field index, data-is index, names).
int changed_db_selection(const DbSelectInfo* a, const DbSelectInfo* b);
void init_fld_from_db_info(DbInfo* info, QvField* field);
void update_fld_from_db_info(DbInfo* info, QvField* field);
void init_read_from_db_info(const DbInfo* info, ReadInfo* read);
// Checks a loaded slot (and a time index) against the database; 0 for a foreign driver id or
// clock defaults that cannot be set, else 1 (a missing point sets field flag bit 6).
int ZarnDB_fld_info_check(int driver_id, DbndxInfo* dbndx, QvField* field, DbInfo* info,
                          ReadInfo* read);
