// Dialog-list helpers shared by the toolkit's own modules.
#pragma once

#include <string>

// Path of a dialog file: a name beginning with '.' or '/' as it is, else the first readable
// <root>/Dial/<program>/<name> of the roots PW_Root_Dir, PW_Run_Dir and "../". false when none.
bool qv_resolve_dial_name(const char* name, std::string& path);

// Sorts the items of list (split at sep) in place, byte-wise by text or, with with_tags and
// on_tag, by tag; items are joined by sep with none after the last.
void qv_sort_items(char* list, char sep, int with_tags, int on_tag);
