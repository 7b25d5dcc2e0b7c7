// The suite's directories, the mimic index Mimic.idx and the help pages.
//
// Each directory comes from its environment variable, else from the configuration path
// (ConfPath) and a fixed word; the help tree from DOVRELHELP, else <RootPath>/help. A path is
// computed on the first call and kept for the life of the process (callers neither free nor
// change it); a variable set but empty gives an empty path.
//
// Mimic.idx, in the picture directory: a 16-byte header ("///Ver 2.0" and six NUL bytes, never
// compared by readers), then one 240-byte MimicRec per mimic in the order in which the mimics
// were first saved. A record whose name is empty is skipped by every reader; readers stop at a
// short tail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

const char* DovrelRecpPath();    // RECPPATH, else <conf>/Recipes
const char* DovrelClipPath();    // CLIPART, else <conf>/Clipart
const char* DovrelReportPath();  // REPTPATH, else <conf>/data
const char* DovrelTrendPath();   // TRNDPATH, else <conf>/Trends
const char* DovrelGogsPath();    // GOGS, else <conf>/Gogs
const char* DovrelSymbPath();    // SYMBOLS, else <conf>/Symbols
const char* DovrelWallPath();    // WALLPAPER, else <conf>/Wallpaper
const char* DovrelDialPath();    // DIALOGS, else <conf>/Dialogs
const char* DovrelPictPath();    // PICTURES, else <conf>/Pictures
const char* DovrelHelpPath();    // DOVRELHELP, else <root>/help
// Forgets the computed paths, so that the environment is read again (tests).
void DovrelPathsReset();
// The path as a file selector gives the paths it lists: absolute, without "." or ".." parts,
// doubled "/" or a "/" at its end ("/" itself stays). A directory built from a root path ending
// in "/" (or being "/") is compared with a chosen path in this form. The path unchanged when the
// working directory cannot be had for a relative one.
std::string DvlCleanPath(const char* path);

// ---- the mimic index ----

// One program at a time changes the index (a lock on the file): a save writes its record in
// place, a delete writes a new index under a name of its own and renames it over the index.
constexpr const char* kMimicIndexFile = "Mimic.idx";
constexpr std::size_t kMimicIndexHeaderSize = 16;
constexpr const char kMimicIndexHeader[kMimicIndexHeaderSize] = "///Ver 2.0";
constexpr std::size_t kMimicNameSize = 61;  // at most 60 characters and the NUL

// One mimic's record: 240 bytes, little-endian, no gaps; also the head of the editor's and the
// viewer's mimic state, copied to and from the file as one block.
#pragma pack(push, 1)
struct MimicRec {
  char name[kMimicNameSize];   // key; base name of <name>.dvp and <name>.dyn; empty: unused
  char title[kMimicNameSize];  // menu and window title; empty: the name is shown
  uint8_t nodeBits[32];        // node n (1..256) may show it: bit (n-1)%32 of word (n-1)/32
  int16_t accessLevel;         // level needed to see it (with kMimicExclusive: the one level)
  int32_t updatePeriod;        // milliseconds; 0: 1000
  int16_t xOffset;             // window position on the display
  int16_t yOffset;
  uint32_t windowFlags;        // kMimic* below
  uint8_t reserved[72];        // zero
};
#pragma pack(pop)
static_assert(sizeof(MimicRec) == 240);
static_assert(offsetof(MimicRec, title) == 61);
static_assert(offsetof(MimicRec, nodeBits) == 122);
static_assert(offsetof(MimicRec, accessLevel) == 154);
static_assert(offsetof(MimicRec, updatePeriod) == 156);
static_assert(offsetof(MimicRec, xOffset) == 160);
static_assert(offsetof(MimicRec, yOffset) == 162);
static_assert(offsetof(MimicRec, windowFlags) == 164);
static_assert(offsetof(MimicRec, reserved) == 168);

// Window flags of a mimic.
constexpr uint32_t kMimicNoCloseButton = 0x0001;
constexpr uint32_t kMimicNoResize = 0x0002;
constexpr uint32_t kMimicCloseWhenCovered = 0x0004;
constexpr uint32_t kMimicNoTitleBar = 0x0008;
constexpr uint32_t kMimicNoMove = 0x0010;
constexpr uint32_t kMimicExclusive = 0x0020;      // only users of exactly accessLevel see it
constexpr uint32_t kMimicAlwaysFront = 0x0080;
constexpr uint32_t kMimicBigCursor = 0x0100;
constexpr uint32_t kMimicOneInstance = 0x0200;
constexpr uint32_t kMimicLocalDisplay = 0x0400;   // x offset advanced per local display
constexpr uint32_t kMimicHidden = 0x8000;         // left out of filtered menus

// Writes the record over the record of the same name, or at the end of the index (which is
// created when missing). 1 when written, 0 when the index cannot be opened or written (logged).
int UpdateMimicIndexFile(const MimicRec* record);
// Copies the record of that name into out: 1 when found, 0 otherwise (also for an empty name
// or a missing index).
int GetMimicData(MimicRec* out, const char* name);
// Rewrites the index without every record of that name and without empty records. When the new
// index cannot be written the old one stays and the failure is logged: 0; else 1 (no index at
// all: 1, nothing names the mimic).
int DelMimicEntry(const char* name);
// A dialog list of the mimics, one item " <title> |<name>;" each (blanks in place of the menu
// syntax characters of the title; the name when the title is empty), sorted; a new string the
// caller frees, "" when no mimic passes, null when the index cannot be read. Unless level is 255
// or the user's level is 240 or more, only the mimics the user may open on this node are
// listed: not hidden, the node's bit set, and the level high enough (or, exclusive, equal).
// server is not used.
char* BuildMimicMenu(const char* server, int level);
// Whether a mimic's name can stand as the tag of its item in that list: not empty and without
// the list's syntax characters (! # ( ) ; < > @ ^ |) and control characters, any of which would
// split the item or start a sub-menu. A mimic is saved under such a name only.
bool MimicNameFitsMenu(const char* name);

// ---- help ----
// Opens the help page topic (a path below the help tree's URL root, such as
// "User Guide/x.html") with the desktop's opener, without waiting. 0.
int DovrelHelp(const char* topic);
// The same with another help root (a directory of the installation, such as the I/O server
// directory whose programs bring their own pages). 0.
int DovrelHelpAt(const char* root, const char* topic);
// The help path (<RootPath>/help) and the URL root DovrelHelp uses: <RootPath>/help/Dovrel when
// the help path holds a capital D, else <RootPath>/help/Kelvaro when it holds a capital K, else
// the help path.
void DovrelHelpLocation(char* path, char* urlRoot, std::size_t size);
// The program that opens a help page (argv: the program, the page); NULL restores xdg-open
// (tests).
using DovrelHelpOpener = int (*)(const char* page);
void DovrelSetHelpOpener(DovrelHelpOpener opener);
