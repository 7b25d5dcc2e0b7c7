// What DbForge's parts share among themselves.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/gui/widgets.h"

struct DbTreeNode;
struct PictItem;

namespace forge {
constexpr int kNameInUse = 28961;  // a refused create or rename: the name is in use
constexpr int kChangedAtServer = 28962;  // the record edited in the form changed at the server
constexpr int kNotRead = 28963;  // a save refused: the record was never read from the server
constexpr int kBadNameLength = 28189;  // a record name of no length
constexpr int kPasteUnread = 28966;  // a paste left records whose destination was not read
extern PtWidget_t* gWindow;
extern ::DbTreeNode* gNodes;  // the tree's nodes in the order built
extern std::string gYes, gNo;  // the question boxes' button texts
extern bool gRecordRead;  // the record image holds the current record as read (or saved)
// The record as the server held it when the form read it (or last saved it); valid false when
// the image came from elsewhere (a paste onto a table row).
extern std::uint8_t gReadImage[];
extern bool gReadImageValid;
void KeepReadImage(bool valid);  // the record image becomes the one read
// The name the record shown has at the server while the Tag field renames it (GbNameModified).
extern std::string gNamedAtServer;
// The edits of the record shown dropped (the save question answered no), at the answer: its
// name, its form or its table row (a paste onto it too) show it again as the server keeps it
// now, whatever the user does next; a record the server no longer gives leaves the form empty.
void DropRecordEdits();
// A record was pasted onto the current one: the image as it stands now is the paste's.
void NotePaste();
// Whether the user in force at the node now may change the database (level 128 and up, no
// disable bit 0x8 below level 240); refused: text 28030 in a box and the fault log.
bool MayBuild();
// Request 14 to the server shown (its groups and values written to its disk): the changed
// flag cleared, else the failure told (28104). True when saved.
bool SaveGroups();
// A box telling a failed request: the numbered text with each "%s" filled in turn.
void TellFailure(int number, std::initializer_list<std::string> values);
std::string Utf8(const char* cp866);
std::string Cp866(const char* utf8);
std::string Msg(int number);  // a numbered text in UTF-8
// The text (the numbered one) with each "%s" replaced in turn by the next value (the text is
// never used as a format).
std::string FillText(std::string text, std::initializer_list<std::string> values);
std::string Fill(int number, std::initializer_list<std::string> values);
// The lines the delete question adds about the files of the installation that name the record
// of that type of the server's group (every record of the type when record is null; every
// record of the group, and the group itself, when type is DBF_NO_TYPE too): the mimics, trends
// and report forms, read once now as their programs find them, and those that could not be
// read; a long list is cut, the rest counted. "" when none does.
std::string UsersOf(const char* server, const char* group, int type, const char* record);
// The command line into the group, record and type; the server and session given back. A
// name longer than its field is refused: the message's number, the name and its limit.
int ReadForgeOptions(int argc, char** argv, std::string* server, std::string* session,
                     std::string* tooLong, int* limit);
int Ask(const std::string& question);  // 1 yes, 2 no, 0 closed
void SetTag(const char* utf8);
int RecordSize(int recordType);  // the type's full size, -1 when out of bounds
int Unit();  // the letter unit of "helv12"
// The entry's field in the record image, null when it lies outside the current type's record.
std::uint8_t* FieldPtr(const PictItem* e);
void SetSaveAllowed(bool allowed);
// The limits of a number entry: its own, else its data type's range.
void Limits(const PictItem* e, double* low, double* high);
// A hexadecimal field's text, marked as such ("0x44c"), and its width in characters: the mark
// and the digits of its upper limit.
std::string HexText(long value);
int HexChars(const PictItem* e);
// A real field's text in the table: six decimals where they give the value back exactly, else
// the shortest form that does (as a 32-bit real when single), so that a save writes what the
// cell holds.
std::string RealText(double value, bool single);
// The decimals a real field shows and takes: seven, or as many as the value needs to be shown
// whole (a 32-bit real's value as such).
long RealDecimals(double value, bool single);
// The decimals a real entry shows, and its value as a table cell shows it: a numeric record's
// value (field 1) with the record's display precision, as the point is told everywhere; any
// other real field whole (RealDecimals, RealText).
long ShownDecimals(const PictItem* e, double value);
// A text typed into a text entry ('T') of the form into its field f in CP866,
// through the one conversion of a typed text: taken whole, or refused in words (text 29480 or
// 28193) with the field keeping what it held. False when refused.
bool StoreText(const PictItem* e, std::uint8_t* f, const char* text);
std::string ShownReal(const PictItem* e, double value);
// The check of a whole-number text field ('D', in the form and in the table): what is inserted
// keeps its leading digits, signs and decimal separators; a fraction stays as typed and is
// refused in words as the text becomes one (Enter and a save refuse it again).
int IntegerTextVerify(PtWidget_t* w, void* data, PtCallbackInfo_t* info);
// The words refusing a text a whole-number field of the form shows (a fraction, letters, a
// number beyond the field's type), "" when every one holds a number it takes: no save then.
std::string RefusedFormWhole();
// The check of a text that is stored in CP866 (a text field of the form or the table, a new
// group's or record's name): an insert holding a character without a CP866 code is refused in
// a box (text 29480); the field keeps its text.
int Cp866TextVerify(PtWidget_t* w, void* data, PtCallbackInfo_t* info);
constexpr int kTextNoCode = 29480;
constexpr int kTextTooLong = 28193;  // a text longer than its field
// While the new-record dialog is open, the group, type and name are the dialog's and the form
// is the record shown: a click in the tree is held off (the tree selects again what it had).
// True when the click is to be ignored.
bool HoldTreeClick();
// Asks in a question box with the two buttons (font "helv12"): 1 the first, 2 the second,
// 0 closed; def is the default button.
int AskTwo(const std::string& question, const std::string& yes, const std::string& no, int def);
// The window's least size: its rows whole, and the record pane as large as what it shows
// needs (PaneLeastSize). Asked again whenever the pane shows something else.
void KeepLeastSize();
// The size the record pane needs for what it shows: the form's fields whole (those sized by
// characters at a few characters), or the table's name column beside a strip of its values.
void PaneLeastSize(int* width, int* height);
// The form's fields sized by characters take the pane's width, up to their own.
void FitFormToPane();
// The table's part of PaneLeastSize: 0 when no table is shown.
void TableLeastSize(int* width, int* height);
}  // namespace forge
