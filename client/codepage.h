// Cyrillic text between the stored code page CP866 and the UTF-8 the windows show, and the
// small in-place string helpers of the message and event functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// UTF-8 to CP866. Cyrillic pairs of the table become their CP866 byte, any other pair led by
// 0xD0/0xD1 becomes "?", other bytes are copied. Returns the output length, or -1 when the
// output and its terminator do not fit in size bytes (the output is then terminated where it
// stands).
int unc_to_cp866(const char* source, char* destination, int size);

// CP866 to UTF-8 by the same table. A 0xD0/0xD1 byte is taken as the lead of a UTF-8 pair and
// copied with the byte after it, so converting twice changes nothing. Result as above.
int cp866_to_unc(const char* source, char* destination, int size);

// Whether every character of a UTF-8 text has a CP866 code of the table (ASCII, the Cyrillic
// letters and the signs after them): unc_to_cp866 copies any other character byte for byte
// ("«", "—", "…", box drawing), and a CP866 reader takes those bytes for other letters. Callers
// that store a typed name or text refuse a text for which this is false. A null text is true.
bool Utf8HasCp866(const char* utf8);

// A text the user typed, pasted or chose, taken for a field that stores CP866 in capacity bytes
// with its terminator (capacity 0: no limit). A field that stores a typed text goes through
// this one function and refuses in words what it refuses, so that what is stored is what was
// shown: nothing converted into other letters, nothing cut into another text.
enum TypedTextResult {
  kTypedTextTaken = 0,    // *cp866 holds the text in CP866
  kTypedTextNoCode = 1,   // a character has no CP866 code (*cp866 left as it was)
  kTypedTextTooLong = 2,  // the CP866 text and its terminator do not fit (*cp866 left as it was)
};
TypedTextResult TypedTextToCp866(const char* utf8, size_t capacity, std::string* cp866);

// The same conversions into a string of whatever length they need; a null text gives "".
std::string Cp866ToUtf8(const char* cp866);
std::string Utf8ToCp866(const char* utf8);

// Whether the text is valid UTF-8 as it stands (no stray, overlong or cut sequence, no
// surrogate, nothing past U+10FFFF). A CP866 text with Cyrillic letters almost never is: its
// capital letters and most small ones are UTF-8 continuation bytes. A null text is true.
bool IsUtf8(const char* text);

// A message in UTF-8, whatever it holds: a numbered text in CP866, a text already in UTF-8
// (a path or an argument the user typed, a text of the source), or a CP866 text with such a
// UTF-8 part put into it. A text that is valid UTF-8 is returned as it is; in any other, a
// valid UTF-8 pair (lead 0xC2-0xDF: CP866's box drawing, which no message holds before a
// letter) and the signs' UTF-8 stay as they are and every other byte is read as CP866. The
// result is always valid UTF-8; a null text gives "".
std::string TextToUtf8(const char* text);

// A path, a name or another text of its own whose code page is not known (a path as the system
// holds it, a name given on the command line), in UTF-8, to be put into a message turned into
// UTF-8 apart from it: as it stands when it is valid UTF-8 made of the characters this system's
// texts are written in (Latin, Greek and Cyrillic letters, their accents, general punctuation
// such as "—", currency and letterlike signs such as "№", arrows and mathematical signs); other
// valid UTF-8 is read as CP866 only when each of its bytes above ASCII is a Russian letter there
// (a CP866 name whose bytes happen to be valid UTF-8 of another script: "сад" are the bytes of
// U+1824), else it stands too; a text that is no UTF-8 is read as TextToUtf8 reads it. A null
// text gives "".
std::string PieceToUtf8(const char* text);

// A path as the system holds it, in UTF-8 to be shown or given to a file selector: each of its
// '/'-separated directories and names through PieceToUtf8 on its own. The parts of one path are
// often of different code pages (an installation's directory written in UTF-8, "Завод — 1",
// with the system's own files or names typed by the user in CP866 below it): read whole, the
// CP866 bytes made the text no UTF-8 and the UTF-8 signs such as "—" were read as CP866. A null
// path gives "".
std::string PathToUtf8(const char* path);

// A message as the console prints it: TextToUtf8 on a console whose codeset is UTF-8 (and on one
// of plain ASCII, which holds no Russian letter: its log or terminal reads UTF-8 far more likely
// than anything else), else converted into that codeset (CP866, KOI8-R, ...) with "?" for a
// character it has no code for. The codeset is the console's locale's (LC_ALL, LC_CTYPE, LANG),
// taken whether or not the program has set its locale yet; the second form takes it given.
std::string ConsoleText(const char* text);
std::string ConsoleText(const char* text, const char* codeset);

// The length of a UTF-8 text cut to at most max bytes, never inside a character.
size_t Utf8CutLength(const std::string& text, size_t max);

// Checks that a UTF-8 text holds only characters the system can store (tab, line feed, form
// feed, printable ASCII, the Cyrillic letters of the table). Returns 0 when all of it is
// allowed and at most limit bytes long, -1 when the next character would pass the limit, -2
// for a 0xD0/0xD1 byte without an allowed second byte, -3 for any other byte. The bytes and
// characters accepted before the stop are stored when the pointers are given.
int strPrm_UTF8(const char* text, uint16_t* bytes, uint16_t* characters, int limit);

// Removes trailing tabs, line feeds, carriage returns, blanks and commas in place.
char* StringTrim(char* text);
// Replaces every from by to; returns the address of the terminator.
char* StringSubst(char* text, char from, char to);
// ASCII case change in place; return the address of the terminator.
char* StringToLower(char* text);
char* StringToUpper(char* text);
// Cuts the text at the first occurrence of the character and returns that position; nullptr
// (text unchanged) when it does not occur.
char* StringTerminate(char* text, char character);
// 1 for tab, line feed, vertical tab, form feed, carriage return and blank, else 0.
int is_space(int character);
// The words of a line of a text description, split at blanks and tabs; double quotes keep
// blanks inside a word (key="text with blanks") and are dropped.
std::vector<std::string> StringWords(const std::string& line);
