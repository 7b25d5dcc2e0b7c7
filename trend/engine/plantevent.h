// A value written into the plant told as an operator event naming the user.
#pragma once

struct DbInfo;

// Logs the write of a record's value (server, db naming its group, record and decimals) as an
// operator event naming the user logged in now: type 3 tells text as it is, type 1 number
// with the point's decimals (every digit it has when the point keeps none), other types
// every digit of number. Called after a write that was made only; PW_err_msg is left as it was.
void log_plant_write(const char* server, const DbInfo* db, int type, double number,
                     const char* text);
