// Recipes: the recipe file, the recipe in memory (a header with a doubly linked list of
// entries), its list operations, the reader and the safe writer with its backup and the copy
// to the partner server node, and the running of a recipe ("loading" it). Shared by the
// builder RecipeSmith and the loaders RecipePanel and RecipeFeed.
//
// The recipe file, little-endian:
//   0     21 bytes   magic "ZRRECIPE_2.002" and 7 zero bytes
//   21    1636 bytes the header image (EncodeRecipeHeader)
//   1657  892 bytes  each entry image (EncodeRecipeEntry), in list order
// The images keep the in-memory layout of the original system; link words are written as 0
// and ignored when read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "toolkit/qvdbsel.h"

constexpr char kRecipeMagic[] = "ZRRECIPE_2.002";
constexpr std::size_t kRecipeMagicSize = 21;
constexpr std::size_t kRecipeHeaderSize = 1636;
constexpr std::size_t kRecipeEntrySize = 892;
constexpr std::size_t kRecipeEntriesOffset = kRecipeMagicSize + kRecipeHeaderSize;  // 1657
constexpr int kRecipeNameMax = 48;   // characters of a recipe name
constexpr int kRecipeDirMax = 255;   // characters of the recipe directory
constexpr int kRecipeValueMax = 128; // characters of an entry's value text
constexpr int kRecipeTargetMax = 48; // characters of the target of actions 10 to 13

// Entry flags.
constexpr uint32_t RECP_ENTRY_ACTIVE = 0x1;
constexpr uint32_t RECP_ENTRY_NO_POINT = 0x2;  // action codes 8 and above

// Action codes of an entry.
enum RecipeAction : int32_t {
  RECP_NONE = 0,
  RECP_CONTROL = 1,
  RECP_CONTROL_WAIT = 2,
  RECP_WRITE = 3,
  RECP_DELAY = 8,
  RECP_SHELL = 9,
  RECP_PANELVIEW = 10,
  RECP_CURVEWATCH = 11,
  RECP_REPORTRUN = 12,
  RECP_KREL = 13,
};

// The field description the server returns (64 bytes): kind letter at 2, byte offset at 4,
// length (for 'F' the bit mask) at 8, name at 12.
constexpr std::size_t kFieldDefSize = 64;
inline char FieldDefKind(const uint8_t* d) { return char(d[2]); }
int32_t FieldDefOffset(const uint8_t* d);
int32_t FieldDefLength(const uint8_t* d);
// The name, at most 51 characters.
std::string FieldDefName(const uint8_t* d);

struct RecipeEntry {
  uint32_t flags;            // RECP_ENTRY_*
  int16_t number;            // 1..n in list order after every insertion
  uint8_t reserved6[2];
  int32_t action;            // RecipeAction
  int32_t kind;              // kind letter of the value (get_entry_data_type)
  DbSelectInfo point;        // actions 10 to 13: point.server holds the target name
  int16_t index;             // record index; found again before each write
  uint16_t field;            // field number, 0 none
  uint8_t fieldDef[kFieldDefSize];
  char value[kRecipeValueMax + 1];
  uint8_t reserved825[23];
  RecipeEntry* next;
  RecipeEntry* prev;
  void* row;                 // the builder's row of widgets
  uint8_t reserved860[32];
};

struct RecipeHeader {
  uint8_t reserved0[36];
  double saveTime;           // seconds since 1970, whole
  char saveUser[31];
  char description[161];
  DbSelectInfo inhibit;      // a point whose state forbids loading
  DbSelectInfo descRecord;   // a text point that receives the description at each load
  uint8_t reserved1460[4];
  uint16_t minLevel;         // minimum access level for saving and loading
  uint8_t reserved1466[2];
  uint8_t nodes[32];         // bit (n-1)%32 of word (n-1)/32 allows node n
  double loadTime;
  uint8_t reserved1508[13];
  char loadUser[25];
  uint16_t count;            // entries
  RecipeEntry* head;
  RecipeEntry* tail;
  uint8_t reserved1556[80];
};

// The images of the file; links are written as 0 and cleared when read.
void EncodeRecipeHeader(const RecipeHeader& h, uint8_t out[kRecipeHeaderSize]);
void DecodeRecipeHeader(const uint8_t in[kRecipeHeaderSize], RecipeHeader& h);
void EncodeRecipeEntry(const RecipeEntry& e, uint8_t out[kRecipeEntrySize]);
void DecodeRecipeEntry(const uint8_t in[kRecipeEntrySize], RecipeEntry& e);

// ---- process-wide state of the recipe programs ----
extern RecipeHeader Recp;     // the open recipe
extern char RecpFSpec[305];   // the recipe directory (255), then at 256 the recipe name (48)
constexpr int kRecpFSpecName = 256;
extern int CurrEntry;         // number of Recp's current entry, 0 none
extern int AccessLevel;       // the user's level
extern char DefServer[13];    // the default server (SRVRNAME)

// The target name of an entry of actions 10 to 13.
inline char* RecipeTarget(RecipeEntry* e) { return e->point.server; }
inline const char* RecipeTarget(const RecipeEntry* e) { return e->point.server; }

// ---- list operations ----
// A new entry (active, field 1, or a copy of the template with its links cleared) inserted
// after the entry numbered after (0: first; at or above the count: last); entries renumbered.
// Null when recipe is null. CurrEntry follows the insertions and deletions of Recp only.
RecipeEntry* create_recipe_entry(RecipeHeader* recipe, const RecipeEntry* tmpl, int after);
RecipeEntry* find_recipe_entry(RecipeHeader* recipe, int number);
// number 0: every entry; another number: the entry bearing it (the others keep their numbers).
// With freeHeader the header is freed (and *recipe nulled) once the count reaches 0. Recp's
// current entry deleted, the next entry becomes current, else the one before, else none (0).
void delete_recipe(RecipeHeader** recipe, int number, int freeHeader);
// A new, zeroed header (free with delete_recipe(&h, 0, 1)).
RecipeHeader* new_recipe_header();

int get_entry_data_type(const RecipeEntry* entry);
// The field's description from the point's server (DefServer for DEFSERVER points) into
// fieldDef; field 0 succeeds without change. 1 or 0.
int get_field_data_fom_server(const DbSelectInfo* point, uint8_t* fieldDef, int field);
int update_recipe_field_data(RecipeHeader* recipe);

// ---- files ----
int is_file_version_okay(const char* dir, const char* name, const char* magic);
RecipeHeader* read_recipe_file(const char* dir, const char* name, int headerOnly);
// Whether the last read_recipe_file read the whole recipe: the header and, for a full read,
// every entry the header counts without a broken one. A loader runs only a whole recipe.
extern bool RecpLastReadWhole;
// Writes the recipe safely: the old file copied to the backup name first, the new one put in
// place whole (a failed write keeps the old file); a header-only write records a load: the
// file's header as it is then gets the recipe's load time and user, the entries stay. The
// user's level (AccessLevel) must reach the minimum of the recipe written and, for a full
// write, of the one on disk (27721). On a server node the file is copied to the partner node and the
// backup removed. 1; 2 when the recipe was written but its copy to the partner node failed
// (the reason in PW_err_msg and in the fault log); or 0 with the reason in PW_err_msg.
int write_recipe_file(const char* dir, const char* name, RecipeHeader* recipe, int headerOnly);
// The backup name of a recipe: ".<name>.bak", hidden, and a name no recipe can bear.
std::string recipe_backup_name(const char* name);

// ---- helpers of the three programs ----
char* get_status_dial_list(char* buffer, int size, const DbSelectInfo* point);
int UpdateUserInfo();
const char* make_dbname_str(const DbSelectInfo* point);
// A name the loaders run: not empty, at most 48 characters, no '/', no "..", no leading '.'.
bool recipe_name_allowed(const char* name);

// ---- running a recipe ----
// 1 when the recipe was run, also when single entries failed; 0 when it was refused (the
// reason in PW_err_msg). Entries that fail do not stop the recipe; they are counted in
// RecpRunFailures, and when an entry failed PW_err_msg names the entries written and those
// not written with the last failure's reason (27740), for the loader to tell.
int process_recipe(RecipeHeader* recipe);
// Entries, and the description record, that the last process_recipe could not carry out.
extern int RecpRunFailures;
int put_zarn_data(RecipeEntry* entry);
void* get_value(RecipeEntry* entry);
// The words of a text as the shell splits plain words: blanks separate, single and double
// quotes group (a backslash outside single quotes takes the next character); nothing is
// expanded or redirected. A trailing "&" is dropped.
std::vector<std::string> recipe_split_words(const char* text);
// The pause of a delay entry's text (milliseconds; nothing for 0, a negative number or no
// number), as whole seconds and nanoseconds.
timespec recipe_delay(const char* text);
// The program of actions 10 to 13 ("PanelView", "CurveWatch", "ReportRun", "krel").
const char* recipe_program(int action);
// The arguments text of actions 10 to 13, as the recipe gives it to the program.
std::string recipe_program_args(const RecipeEntry* entry);
// Reaps the programs the recipes started that have ended.
void recipe_reap_children();

// ---- recipes from text (the demo's recipes) ----
// Reads a recipe description, one statement a line ('#' starts a comment; texts UTF-8, stored
// CP866):
//   description "<text>"          level <n>          nodes <n>,<n>,...
//   inhibit <point>               descrecord <point>
//   entry <action> <point|target|-> <field> "<value>" [inactive]
// A point is server.group.T.record (T a record type letter; server DEFSERVER for the default
// server). The entries are appended in order. 1, or 0 with the line's fault in *error.
int ParseRecipeDescription(const std::string& text, RecipeHeader* recipe, std::string* error);

// ---- the loaders ----
// Whether the current user, below level 240, holds the disable bit of recipe loading (0x400),
// or has bits that cannot be read (barred as well). server null or empty: the bits of his own
// server (the default one); else those in force for writing to server: that server's when it
// holds him, else his own server's (UserDisableBitsWhereHeldAM). reason (may be null): why, in
// words (CP866): text 28030 for his own server's bit, text 27747 naming the user and the
// server whose bit bars him for a server given, the unread rights' text else. unread (may be
// null): set when server is given, is not his own, and its bits on him could not be read there
// (not reached, busy, not in the server list): a load leaves that server's points unwritten
// rather than refusing the whole recipe.
bool recipe_load_barred(std::string* reason = nullptr, const char* server = nullptr,
                        bool* unread = nullptr);
// Marks the items of a dialog text whose tag is tag as disabled ("^~").
void recipe_menu_disable(std::string& menu, const char* tag);
// The installation root (RootPath) as the second root of the program's files, unless it is
// empty or "///". false with message 7003 when it is longer than PW_Run_Dir holds.
bool recipe_second_root();
// SRVRNAME, a name given, into DefServer. false with DefServer empty when it is longer than
// DefServer holds (message 25027 in PW_err_msg): cut, it would name another server, whose
// records the recipes would write.
bool recipe_default_server(const char* name);
// The recipe directory (DovrelRecpPath) into RecpFSpec, the name cleared. false with message
// 25005 ("RECPPATH"), 25013 (not searchable) or 7003 (longer than RecpFSpec holds for it) in
// PW_err_msg.
bool recipe_directory_ready();
// A recipe chosen in a file selector: a name the loaders run (recipe_name_allowed), in the
// recipe directory itself, as -f names one. false with message 25040 (the name and the recipe
// directory) in PW_err_msg.
bool recipe_choice_allowed(const char* dir, const char* name);
// Texts for the widgets: CP866 to UTF-8 and back, a numbered message in UTF-8 (at most max
// characters), and a time as "%d/%m/%y %H:%M:%S" ("" for 0).
std::string recipe_utf8(const char* cp866);
std::string recipe_cp866(const char* utf8);
std::string recipe_msg_utf8(int number, int max = 128);
std::string recipe_time_text(double seconds);
