// Names, patterns and paths shared by the toolkit and the programs.
#pragma once

#include <cstddef>

// Default result buffer of QvGetAppPath.
extern char PW_FullPath[512];

// Changes name (room for maxlen characters and a terminator) by a name pattern:
//   "*text" appends text, "_text" appends "_text", "text*" puts text in front,
//   "text_" puts "text_" in front, anything else replaces the name.
// 1 when changed; 0 when maxlen is not 1..255 or the result would not fit.
int Qv_update_name(char* name, const char* pattern, int maxlen);

// Applies a replacement rule "old,new": a name equal to old is changed by new as a name
// pattern; otherwise the first occurrence of old in the name is replaced by new when the
// result fits. A rule without ',' is a name pattern (Qv_update_name). 1 changed, 0 not.
int Qv_replace_name(char* name, const char* rule, int maxlen);

// Replaces the first occurrence of find in text (which must have room) by replacement; an
// empty replacement removes it, NULL only tests. 1 when find occurs, else 0.
int str_search_and_replace(char* text, const char* find, const char* replacement,
                           int ignore_case);

// Removes white space from the end ('t'), the start ('l') or both (any other mode) in place;
// length (may be NULL) receives the remaining length. Returns the characters removed.
int del_str_space(char* text, int mode, int* length);

// The directory of environment variable variable into buffer (256 bytes), made relative to
// prefix when it does not begin with '/', one trailing '/' removed. Unset: buffer unchanged and
// returned, message 7001. Too long: message 7003, NULL.
char* get_path(const char* variable, const char* prefix, char* buffer);

// A directory of the environment into dir (size bytes) whole: 1. A path that does not fit is
// refused with message 7003 (cut, it would name another directory) and dir is left as it was: 0.
int Qv_take_dir(char* dir, size_t size, const char* path);

// root (or "../") / subdir / program name / file into dst (256 bytes; PW_FullPath when NULL),
// at most 255 characters. With must_exist the path must be readable, else message 25000, NULL.
char* QvGetAppPath(char* dst, const char* root, const char* subdir, const char* file,
                   int must_exist);

// 1 when name is a path relative to a directory that stays inside it: not empty, not starting
// with '/', no empty, "." or ".." part. 0 otherwise (NULL too).
int Qv_name_stays_inside(const char* name);

// 0 when the directory exists and can be searched, or, with create, when it was made (mode
// 0775); -1 with message 25000 otherwise.
int QvFindOrCreateDir(const char* path, int create);
