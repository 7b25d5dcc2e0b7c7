// Record form layouts of DbForge: the layout file of a record type (three sections of field
// lines), the I/O server's form file, the entries the form and the table are built from, and
// the rules that read and store a field's value in the record image by its data type.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct PtWidget;
struct IOSConfigRecord;

constexpr int PICT_SECTIONS = 3;
constexpr int PICT_LINE_MAX = 253;   // characters of a layout line; the rest is cut
constexpr int PICT_MENU_TEXT = 101;  // buffer of a menu item text
constexpr int FIELD_DESC_SIZE = 64;  // the server's description of a field (request 151)

// The field description's parts.
std::uint16_t FieldId(const std::uint8_t* description);
char FieldType(const std::uint8_t* description);
std::uint32_t FieldOffset(const std::uint8_t* description);
std::uint32_t FieldValue(const std::uint8_t* description);  // mask of 'F', length of texts
std::string FieldName(const std::uint8_t* description);
// Bytes the field takes in the record by its data type.
int FieldSize(const std::uint8_t* description);  // text fields (S): the description's value

struct PictItem {
  PictItem* next = nullptr;
  std::uint16_t fieldId = 0;
  std::uint8_t description[FIELD_DESC_SIZE] = {};
  std::int32_t x = 0, y = 0;
  std::int32_t kind = 0;
  std::string menuName;
  char* menu = nullptr;        // the loaded menu file (malloc'ed), or none
  std::int32_t first = 0;      // minimum ('N', 'H'); first bit ('b')
  std::int32_t second = 0;     // maximum ('N', 'H'); bit count ('b')
  std::uint32_t mask = 0;      // 'R'
  double minimum = 0, maximum = 0;  // 'F'
  std::int32_t width = 0;
  PtWidget* widget = nullptr;
  std::string label;
  bool hasLabel = false;
};

struct RecPict {
  RecPict* next = nullptr;
  int key = 0;                 // record type; + 100 x I/O server for an I/O server's form
  char typeName[16] = {};
  PictItem* list[PICT_SECTIONS] = {};
};

// What the reader asks of its surroundings: the server's description of a field of the type
// (false: the server does not describe it), and a menu file's text (malloc'ed, or none).
struct PictSource {
  std::function<bool(int fieldId, std::uint8_t* description)> field;
  std::function<char*(const std::string& name)> menu;
};

// Reads a layout file into layout; ioServer: the I/O server's variant (one section, no menu
// file among the arguments, a menu file after the label). False when the file cannot be opened.
bool ReadPictFile(const char* path, bool ioServer, const PictSource& source, RecPict& layout);
// Parses one line (without its line end) into the layout; returns the section after it.
int ReadPictLine(const char* line, bool ioServer, int section, const PictSource& source,
                 RecPict& layout);

// The layouts of the current server's record types, cached for the run.
RecPict* LoadRecPictData(int recordType);
RecPict* LoadIOServerPictData(int ioServer, int recordType);
RecPict* FindPicture(int recordType);
void FreePict(RecPict* layout);
// A server-given name that may become part of a file name: no '/', not "." nor "..".
bool SafeFileNamePart(const char* name);
// The server the layouts ask (the current server of the program); another server than the
// one before drops the layouts read (their widgets must be gone: the pane cleared first).
void SetPictServer(const char* server);

// ---- Value rules (the field's bytes at its offset in the record image) ----
long GetIntValue(const std::uint8_t* description, const void* value);
double GetDoubleValue(const std::uint8_t* description, const void* value);
void SetIntValue(const std::uint8_t* description, void* field, long value);
void SetDouble(const std::uint8_t* description, void* field, double value);
int IsDataTrue(const std::uint8_t* description, const void* value);
void SetDataTF(const std::uint8_t* description, void* field, int truth);
int IsDataTrueR(const std::uint8_t* description, const void* value, std::uint32_t mask);
// Sets (set) or clears the mask bits where the data type allows it.
void SetMaskBits(const std::uint8_t* description, void* field, std::uint32_t mask, bool set);
void SetBIntValue(PtWidget* toggle, const std::uint8_t* description, void* field,
                  std::uint32_t mask);
// Bit group of kind 'b'.
long GetBitGroupValue(const std::uint8_t* description, const void* value, int firstBit,
                      int bitCount);
// The bits of the field's pattern that a bit group (first bit, bit count) of the field covers,
// as SetBitGroupValue changes them: the whole field where the group is no slice of it.
std::uint32_t BitGroupFieldMask(const std::uint8_t* description, const void* value, int firstBit,
                                int bitCount);
void SetBitGroupValue(const std::uint8_t* description, void* field, int firstBit, int bitCount,
                      long chosen);
// Menu lookups: the text of the first item whose tag equals the value, into out (101 bytes);
// null when none.
const char* GetDialItemWithNumTag(const char* menu, const std::uint8_t* description,
                                  const void* value, char* out);
const char* GetDialbItemWithNumTag(const char* menu, const std::uint8_t* description,
                                   const void* value, int firstBit, int bitCount, char* out);
// The text of item position pos (from 0)'s tag read as a decimal integer; false without a tag.
bool MenuTagAt(const char* menu, int pos, long* tag);
// The tag of the first item showing text (CP866), read as a decimal integer (0 without one);
// false when no item shows it. The last item counts whether a ';' ends it or not.
bool MenuTagOfText(const char* menu, const char* text, long* tag);
// "%2d :%-12s -%-s" of the I/O server in table, "*NONE*" for 0 and above 255 (new string).
char* MakeIOSText(int number, const IOSConfigRecord* table);
// The same from the current server's table; when the table is not had, the number alone ("%2d :?").
char* MakeIOSText(int number);
// The I/O server table of the current server, or null when it is not had now (the server not
// reached, or refusing): the client library then gives the table last read, which may be
// another server's, and none of its I/O servers may be offered for a record of this one.
IOSConfigRecord* CurrentIOSTable();
// Why the last CurrentIOSTable gave none, in words (CP866), naming the server.
std::string IOSTableFailure();
int MaxIntLen(long a, long b);
int MaxUnsLen(unsigned long a, unsigned long b);
int MaxFloatLen(double a, double b);
// The range of a number field's data type, for fields the layout gives no limits.
void FieldTypeRange(const std::uint8_t* description, double* low, double* high);
// Stores a whole number typed as text into an integer field. A fraction ("12,5" is no 125),
// letters or a number beyond the field's type (never held at its end nor wrapped round) are
// refused: nothing is stored. Gives the words of the refusal (UTF-8), "" when stored.
std::string StoreTypedInteger(const std::uint8_t* description, std::uint8_t* field, const char* text);
// The words StoreTypedInteger would refuse the text with, "" when the field takes it.
std::string TypedIntegerRefusal(const std::uint8_t* description, const char* text);
