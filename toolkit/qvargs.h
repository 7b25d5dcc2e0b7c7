// Option table and command line of the toolkit programs.
//
// A program declares its options in one table (cl_args), one ClArg per option in usage
// order, and hands its command line to procargs, which stores every value straight into the
// program's variable. print_usage_msg lists the options with their current values.
#pragma once

// Value types of an option.
enum ClArgType : unsigned short {
  CLARG_INT = 0,      // int, decimal
  CLARG_TOGGLE = 1,   // int flag, each occurrence inverts it
  CLARG_SET = 2,      // int flag, set to 1
  CLARG_CLEAR = 3,    // int flag, set to 0 (usage shows the inverted sense)
  CLARG_CHAR = 4,     // int, the value's first character
  CLARG_STRING = 5,   // char buffer of length + 1
  CLARG_DOUBLE = 6,   // double
  CLARG_LONG = 7,     // long, decimal
  CLARG_HEX = 8,      // int, hexadecimal
  CLARG_SHORT = 9,    // short, decimal
  CLARG_LIST = 10,    // ClArgNode* list head (NULL before parsing), newest occurrence first
};

struct ClArg {
  short key;                // option letter in the low byte (case matters)
  unsigned short type;      // ClArgType
  void* value;              // the program's variable
  unsigned short length;    // size of the variable; for types 5 and 10 the characters kept
  const char* description;  // one line for the usage text
};

// One occurrence of a type-10 option: one allocation with the text behind the node. The
// toolkit never frees them.
struct ClArgNode {
  char* text;
  ClArgNode* next;
};

// Set by a Photon program before procargs: the letters h, w, x, y, s and S then belong to the
// GUI framework and are passed over.
extern int Qv_PhApp;

// Parses argv[1..argc-1] against the table of count entries: 0 when all were accepted, -1
// after an error (message in PW_err_msg and on standard output, with the usage text). A number
// that does not fit its variable ("Value '%s' out of range for option '%c'") is such an error:
// a short takes -32768 to 65535 (its sixteen bits read signed or unsigned), a hexadecimal
// value 32 bits, a double any finite value; nothing is wrapped into another number. An
// argument beginning with '?' prints the usage text and ends the process with status -1.
int procargs(int argc, char** argv, ClArg* table, int count);

// Usage text of all options (index negative or not below count) or of the option at index.
void print_usage_msg(const ClArg* table, int count, int index, const char* program_name);

// Index of the letter's entry; value_pointer (may be NULL) receives its variable for value
// types. A letter not in the table gives -1 (with "Invalid option" and the usage text unless it
// is a letter reserved for the framework in a Photon program).
int get_option_ndx(int letter, const ClArg* table, int count, void** value_pointer,
                   const char* program_name);

// Index of the letter's entry, -1 when absent; no message.
int is_option(int letter, const ClArg* table, int count);

// 1 for the flag types 1, 2 and 3, else 0.
int is_bool(int type);
