// The item of a dialog-list file that a text typed or chosen in a list box names.
#pragma once

// The tag of the item of the list file at path whose text is the text (UTF-8) whole, converted
// to CP866 as typed, into *number: 1. A text naming no item (a part of an item's text, another
// spelling, nothing) is 0 with the refusal in PW_err_msg (26147 naming the text, 29580 for a
// sign without a CP866 code): taken by its first letters, the box showed one item and the work
// held another. -1 with the reason in PW_err_msg when the file cannot be read.
int dial_item_named(const char* path, const char* utf8, int* number);
