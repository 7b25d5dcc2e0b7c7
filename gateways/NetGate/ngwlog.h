// NetGate's own three log files (start/stop, main, error) in CP866 under /tmp, each with a
// size limit and one older generation, and the two code-page converters it uses.
#pragma once

#include <cstddef>

// Which logs a formatted line goes to (log_mesf).
constexpr int NGW_LOG_MAIN = 1;
constexpr int NGW_LOG_ERR = 2;
constexpr int NGW_LOG_SS = 4;
constexpr int NGW_LOG_ALL = 7;
// With the main or error log: the line, though written without time, opens a new entry of the
// stop's reason (ngw_stop_reason) rather than joining the one before it: a failure told in
// lines without time, as the rights file's, is its own entry, not a tail of the last one.
constexpr int NGW_LOG_ENTRY = 8;

// Log detail level (-m, command 4402) and size limit in bytes (-g).
extern int Monitor_mode;
extern long RegFilesMaxSize;

// Appends one line (with the local time in front when with_time is non-zero). The text is
// UTF-8 (CP866 passes through), written in CP866, cut to 255 characters, a line feed added
// when missing. A log that cannot be opened or is not our own regular file loses the line.
void log_mes(const char* text, int with_time);
void log_mes_err(const char* text, int with_time);
void log_mes_StartStop(const char* text, int with_time);
// printf-style line into every log of the mask.
void log_mesf(int logs, int with_time, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// What the program last told in its main or error log: its last entry there, a line written
// with time (or with NGW_LOG_ENTRY) and the lines without time that followed it, on one line
// (UTF-8 as given, cut on a character), "" after a line written to every log. The stop routine
// tells it in the system error log as the stop's reason.
const char* ngw_stop_reason();

// Builds the main and error log names for the instance; until then both are the start/stop log.
void make_log_files(int instance);
// Hex dump of count bytes into the main log, 20 bytes a line.
void print16_mes(const void* bytes, int count);

// Directory of the logs, "/tmp/" unless DOVREL_NGW_LOGDIR names another (tests); ends in "/".
const char* ngw_log_dir();
// Current file names (for tests and the stop routine).
const char* ngw_main_log_name();
const char* ngw_err_log_name();
const char* ngw_ss_log_name();

// UTF-8 to CP866: Cyrillic pairs of the table become their byte, other 0xD0/0xD1 pairs "?".
// Returns the characters written, -1 when the source did not fit (size - 1 written), -2 for a
// null source (empty destination), -3 for a null destination.
int utf8_to_cp866(const char* source, char* destination, int size);
// CP866 to UTF-8; a 0xD0/0xD1 byte is taken as an encoded pair. Result as above (bytes).
int cp866_to_utf8(const char* source, char* destination, int size);
