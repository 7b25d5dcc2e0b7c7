// The launcher's own numbered texts. The launcher runs before the message manager and the
// server, so its texts come from a small file of its own, read straight from disk:
// <MVRPATH>/Dial/<program name>/Dovrel.msgs, CP866, one "number,text" a line; a line whose first
// character is not a digit is a comment. The system error display reads the same file.
#pragma once

// The launcher's text file name and the program name whose dialog directory holds it.
constexpr const char* kDovrelMsgsFile = "Dovrel.msgs";

// Text number into buffer (size bytes), converted to UTF-8: 0 found; -1 the file cannot be
// opened; -2 no line with that number; -3 the line ends at its ','. On any failure the buffer
// holds "Error: <number>". The directory is that of the program name GszAppName.
int GetDovrelStartMsg(int number, char* buffer, int size);

// A modal error box: title text 3 ("ERROR" without it), body text, or when text is null the
// launcher text number ("Error: <number>" without it). Returns when it is closed.
int PutErrorMsg(int number, const char* text);

// A question with the launcher text number; each non-zero button number is replaced by that
// launcher text (a missing one leaves the button out; no button number at all: one "&OK").
// The chosen button (1..3; 0 closed), or -1 without a box when text number is missing.
int Dvl_DispQuestByNum(int number, const char* title, int button1, int button2, int button3,
                       const char* font);

// Launcher text number filled with up to three text arguments into out (size bytes): each
// conversion of the text takes the next argument as text, never more. fallback (may be null)
// is used as the format when the launcher lacks the text; without one the "Error: <number>"
// text stands. Returns out.
char* DovrelFormatMsg(char* out, int size, int number, const char* fallback,
                      const char* arg1 = nullptr, const char* arg2 = nullptr,
                      const char* arg3 = nullptr);
