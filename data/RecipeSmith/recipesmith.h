// RecipeSmith: the engineers' recipe builder. One recipe at a time: its header (description,
// inhibit and description records, access level, nodes) and its entries as rows (action,
// point or target, field, value, active), with copy, cut, paste and insert; saved for
// RecipePanel and RecipeFeed to run. It never runs a recipe.
//   RecipeSmith [Photon window options -s -x -y -h -w -S]
#pragma once

#include <string>

#include "platform/gui/widgets.h"

struct DbSelectInfo;
struct RecipeEntry;
struct RecipeHeader;

extern char GszFont[20];
extern char* ActionList;      // "RecpAction.dial": the action codes as tags
extern char* AccessList;      // the default server's user groups, their levels as tags
extern RecipeEntry CPBuffer;  // the clipboard; its number is 0 until something is copied

// Start-up before the window. true: open the window; false: end with *status.
bool RecpInit(int argc, char** argv, int* status);
// The window from the program's picture, set up and realized; null when it cannot be made.
PtWidget_t* RecpOpenWindow();
int Recp_Setup(PtWidget_t* window, void* data, PtCallbackInfo_t* info);

// ---- the frame and the header ----
int main_window_event_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int main_window_lost_focus_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// A message on the program's registered channel: a wake-up from a second start brings the
// window to the front; anything else is refused.
void nonphoton_msg_cb(void* msg, int rcvid, const struct _msg_info* info, void* data);
int file_menu_button_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int desc_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int min_access_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int nodes_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int inhibit_rec_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
int desc_rec_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
void update_recipe_hdr_display(const RecipeHeader* recipe);
// The point dialog over button: text (80 bytes) receives the chosen point's text. Null when
// nothing was chosen.
char* assign_db_rec(PtWidget_t* button, char* text, DbSelectInfo* selection, const char* types,
                    int chooseField, int useSelection);
// Reads "server.group.T.record" into the selection; the number of fields read.
int init_dbsinfo_from_str(DbSelectInfo* selection, const char* text);

// ---- the entry rows ----
void update_recipe_disp(RecipeHeader* recipe);
void setup_entry_data_widget(RecipeEntry* entry);
void destroy_entry_widgets(RecipeHeader* recipe, RecipeEntry* entry, int number);
void clear_recipe(RecipeHeader* recipe);
int delete_entry(RecipeHeader* recipe, RecipeEntry* entry, int number);
void display_list_edit_menu(PtWidget_t* row, RecipeEntry* entry);
int item_area_menu_cb(PtWidget_t* widget, void* data, PtCallbackInfo_t* info);
// Characters a value of the kind may hold; the length of the leading valid part of a text.
bool ZarnIsValidChar(int c, int kind);
int ZarnDataVerify(const char* text, int length, int kind);
// The modal directory selector: a tree of the directories below dir (295 bytes), whose
// chosen directory's full path replaces it (kept when nothing is chosen). Returns 1.
int disp_dir_select_dial(char* dir);
// The script directory: KRELPATH, else <configuration>/Krel.
const char* DovrelKrelPath();
// The row widgets of an entry (null when it has none): item_group, item_num, item_action,
// item_assign, item_field, item_data, item_active.
enum RowSlot { ROW_GROUP, ROW_NUM, ROW_ACTION, ROW_ASSIGN, ROW_FIELD, ROW_DATA, ROW_ACTIVE, ROW_SLOTS = 8 };
PtWidget_t* RowWidget(const RecipeEntry* entry, RowSlot slot);

// Shared by the two parts.
extern PtWidget_t* GRecpWindow;
std::string RecpUtf8(const char* cp866);
std::string RecpCp866(const char* utf8);
// PW_err_msg in a question box with the button of message number button.
void RecpShowError(int button);
// A text typed for a CP866 field of capacity bytes with its terminator: true with *cp866 set,
// or false after the refusal was told in words (a sign without a code, a text too long).
bool RecpTypedText(const char* utf8, std::size_t capacity, std::string* cp866);
PtWidget_t* RecpFind(const char* name);
// How the program ends (PtExit; tests record it instead).
extern void (*RecpExit)(int status);
