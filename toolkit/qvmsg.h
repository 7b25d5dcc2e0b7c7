// Numbered texts of the toolkit, its process-wide error text and the out-of-memory end.
//
// Every toolkit function that fails leaves a readable reason in PW_err_msg, formatted from a
// numbered text of the current language.
#pragma once

#include <string>

// Process-wide error text of the toolkit (511 characters and a terminator).
extern char PW_err_msg[512];
// Result buffer of Qvmsgtxt when the caller gives none (128 characters and a terminator).
extern char MsgTxtBuf[129];

// Text of message number, copied into buffer (MsgTxtBuf when NULL): at most maxlen characters
// and a terminator (maxlen 0 or above 128 means 128). attribute (may be NULL) receives the
// text's attribute. A number without a text gives "Msg#<number>".
char* Qvmsgtxt(int number, char* buffer, int* attribute, int maxlen);

// Ends the process on running out of memory: PW_err_msg becomes "<program> <function>: <text
// 25004>"; the exit status is 1. Does not return.
[[noreturn]] void Qvmemfail(const char* function_name);

// Formats numbered text number into dst (size bytes) with up to four text arguments. Each
// conversion of the text ("%s", "%d", "%c", with flags and width) takes the next argument as
// text, so a text file can never make the formatting read what was not given; "%%" is a '%'.
// A text without conversions gets the given arguments appended, so the reason stays readable
// when a text is missing. Returns dst.
char* QvFormatMsg(char* dst, int size, int number, const char* arg1 = nullptr,
                  const char* arg2 = nullptr, const char* arg3 = nullptr,
                  const char* arg4 = nullptr);
// The same with the format text given rather than numbered (a null text counts as empty).
char* QvFormatText(char* dst, int size, const char* text, const char* arg1 = nullptr,
                   const char* arg2 = nullptr, const char* arg3 = nullptr,
                   const char* arg4 = nullptr);
// A message for a box or a label, in UTF-8: the format text (CP866, as a numbered text or
// DvlMsgOr gives it) turned into UTF-8 on its own, then the arguments, given in UTF-8, put in
// as QvFormatText puts them. The caller turns a CP866 argument (a stored name) into UTF-8
// itself (Cp866ToUtf8) and gives a UTF-8 one (a typed name, a path, a text of the system) as it
// is: the pieces are never joined first, so a CP866 text with a UTF-8 part in it is never
// guessed at, and "«Котёл»—é" is shown whole.
std::string QvFormatUtf8(const char* text, const char* arg1 = nullptr, const char* arg2 = nullptr,
                         const char* arg3 = nullptr, const char* arg4 = nullptr);
// QvFormatMsg into PW_err_msg; returns PW_err_msg. The same text is kept in UTF-8 beside it,
// formed as QvFormatUtf8 forms it with each argument turned into UTF-8 on its own, each
// directory of a path on its own too (PathToUtf8: a path or name may be CP866 or UTF-8, and a
// path both, "Завод — 1" with CP866 names below it), for QvErrMsgUtf8.
char* QvSetErrMsg(int number, const char* arg1 = nullptr, const char* arg2 = nullptr,
                  const char* arg3 = nullptr, const char* arg4 = nullptr);
// PW_err_msg in UTF-8, for a box, a label or the console: the UTF-8 form QvSetErrMsg kept while
// PW_err_msg still holds the text it wrote (a path with "«Котёл»—é" put into a CP866 text is
// shown whole), else TextToUtf8(PW_err_msg) for a text written there otherwise.
std::string QvErrMsgUtf8();

// Prints PW_err_msg on standard output as one console line, "<program>: <text>" (the text alone
// for a null or empty program), in the console's codeset (ConsoleText): the numbered text and
// a path or argument put into it read whole on the operator's terminal.
void QvConsoleMsg(const char* program);
