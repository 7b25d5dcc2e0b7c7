// Units-conversion client: conversion indexes and unit lists from the units server
// ("QV_UC_SERVER") and its table of conversions, shared read-only as "/QV_UC_TABLE".
//
// Without a units server (or before link_uc_tab) every answer is neutral: conversion index 0,
// whose table entry converts nothing. Converting a value reads the table and sends nothing.
//
// The shared-memory object lives, as on the original platform, below the node's /dev/shmem:
// here <node root>/dev/shmem/QV_UC_TABLE of the messaging run directory (uc_table_path).
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/ucformat.h"

// The table entry, the request and reply layouts and the names: client/ucformat.h.

// ---- Client state ------------------------------------------------------------------------------

extern int uc_id;                  // connection to the units server, -1 none
extern int no_uc_srvr;             // 1 when no server was found
extern const UcTabEntry* uc_tab;   // the table in use (dummy_uc_tab without a server)
extern UcTabEntry dummy_uc_tab[2]; // the neutral table
extern int uc_max_tab_ndx;         // highest table index
extern int uc_max_grps;            // number of unit groups
extern char* el_buf;               // process-wide buffer for base-unit lists (callers allocate)
constexpr size_t EL_BUF_SIZE = 65535;  // el_buf's size, as the programs allocate it

// Connects to the units server and maps its table. The connection id, or -1: no server (the
// neutral table is used; text 25023 in PW_err_msg) or the table could not be opened or mapped.
int link_uc_tab();

// Asks the units server: request type, unit names a and b (NULL sent empty, cut to 30
// characters), two values, and result (an int, a 64-byte entry or a text buffer, by type).
// A text (types 2 to 4, and 7 without a unit name) is written only into a buffer whose size is
// given as result_size, cut to fit and terminated; UC_TEXT_BUFFER_SIZE bytes hold the longest
// reply whole. Returns the reply status (non-zero success), or 0 with the reason in PW_err_msg.
// Without a server every answer is neutral and the result is 1.
int get_uc_info(unsigned type, const char* unit_a, const char* unit_b, int value1, int value2,
                void* result, size_t result_size = 0);

// Conversion entry i of the table in use, NULL when i is outside it.
const UcTabEntry* uc_entry(int index);

// Drops the connection and the mapping and returns to the neutral state (tests).
void uc_client_reset();
