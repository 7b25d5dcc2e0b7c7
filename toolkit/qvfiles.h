// Directory listings as dialog lists, the first file of a directory, disk space and the split
// of a path into node, directory, name and extension.
#pragma once

// Kinds of make_file_list.
constexpr int QV_LIST_DIRS = 'd';   // sub-directories
constexpr int QV_LIST_FILES = 'f';  // regular files

// The entries of dir (names not beginning with '.') of the kind, matching pattern (a shell
// pattern; NULL or empty: all), in UTF-8, each followed by sep (';' when 0), in buffer (size
// bytes; a new buffer the caller frees when NULL, size being its starting size: it grows to
// hold every entry). strip_ext cuts file names at their first '.'; sort orders them by name.
// count (may be NULL) receives the number of entries. NULL with message 25000 when the
// directory cannot be opened; an empty list sets message 25015; entries the caller's buffer
// cannot hold are left out with message 25022 (the directory and how many were left out).
char* make_file_list(const char* dir, char* buffer, int size, int* count, int sep, int kind,
                     const char* pattern, int strip_ext, int sort);

// The first regular file of dir in directory order (names beginning with '.' passed over), at
// most 48 characters, into name (49 bytes). NULL with message 25000 or 25029.
char* find_first_file_in_dir(const char* dir, char* name);

// Free space of the file system of path in kilobytes, the total in *total when given; -1 with
// "<path>: <reason>" in PW_err_msg.
long get_disk_space(const char* path, long* total);

// Splits path into node ("//node" of a network path //node/..., 257 bytes), dir (everything
// before the last '/', the whole path when it has none; 256 bytes), name (after the last '/' up
// to its first '.'; 49 bytes) and ext (after that '.', at most ext_len characters, 48 when
// ext_len is not 1..48). Any buffer may be NULL; absent parts are empty.
void split_filename(const char* path, char* node, char* dir, char* name, char* ext, int ext_len);
