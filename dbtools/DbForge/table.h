// DbForge's record table: all records of one type in one group as rows, one column per field
// line of the type's layout.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/widgets.h"

struct PictItem;
struct RecPict;

struct TableRow {
  PtWidget_t* label = nullptr;  // the row's name label
  int state = 0;                // 1: a cell was edited
  std::uint16_t index = 0;      // the record's index in the server's database
  int position = 0;             // the row's place from the top, from 0
  // Its record as the table last had it from the server (read, or written by a save).
  std::vector<std::uint8_t> read;
};

struct TableColumn {
  int x = 0, width = 0;
  int direction = 0;            // the sort direction
  PtWidget_t* header = nullptr;
  PtWidget_t* group = nullptr;  // the column's cells in the value area
  std::vector<PtWidget_t*> cells;  // in row order
  PictItem* item = nullptr;
  int section = 0;              // the layout section the entry comes from
};

// The user data of every cell.
struct CellInfo {
  std::int32_t value = 0;       // the number a menu cell (C, I, b) stands for
  std::int32_t changed = 0;     // an edit changed the cell
  // A real cell's value with every digit, while the cell shows it as drawn from the record (its
  // text may be rounded to the display precision): the editor opens on it, not on the text.
  std::int32_t drawnReal = 0;
  double real = 0;
  TableRow* row = nullptr;
  PictItem* item = nullptr;
};

extern std::vector<TableColumn> ColumnPosition;
extern std::vector<TableRow*> AreaPoint;
extern int CntPoint;
extern int w_first_field;
extern int cnt_v_points;
extern int max_x, max_y;
extern int curRecType;
extern int FlagSort_Name;
extern PtWidget_t *sa_h, *sa_t, *sa_p, *GroupNamePoints;
// The highlighted row name and its fill before; the focused cell's colours before.
extern PtWidget_t* wgt_Point;
extern PgColor_t color_Point;
extern PgColor_t t_color, b_color, f_color;
// The cell being edited and its editor; a copy of the cell's user data.
extern PtWidget_t* current_widget;
extern PtWidget_t* wgt;
extern CellInfo InfoCurWidget;

// The headers, then the rows of the current group's records of the type, then the pane drawn
// anew (the pane emptied before, by DisplayPictureTable).
void DrawPictureTable(RecPict* layout, int recordType);
// Empties the record pane and builds the table of the current server, group and the type.
void DisplayPictureTable(int recordType);
// Empties the record pane and forgets the table.
void clear_RecordData();
// The cell's content from the record image by the column's kind; info gets a menu's value.
void FillCell(PtWidget_t* cell, const PictItem* e, CellInfo* info);
int find_num_col_by_spItem(const PictItem* item);
int find_num_col_by_fid(int fieldId);

// The table as built: the type's layout while the table is shown, else null.
RecPict* TableLayout();
// Inserts the row of the record now in the record image at the position (0: on top).
void add_record_in_table(RecPict* layout, int position, std::uint16_t index, const char* name);
// Removes the row whose name label is given.
void del_ele_scroll_area(PtWidget_t* label);
// The pane took a new size: the areas follow it.
void TableResize();
// The rows in view of the value area shown; the others wait until they come into view.
void ShowRowsInView();
// Real columns as wide as their widest value, the columns after them moved along (none
// becomes narrower): every real cell's, or only that cell's when one is given.
void FitRealColumns(PtWidget_t* cell = nullptr);
// The cell's user data (kept by the cell), and the column a cell stands in, -1 when none.
CellInfo* CellInfoOf(PtWidget_t* cell);
int CellColumn(PtWidget_t* cell);
// A colour cell's own colour (not the highlight it shows while it has the focus).
PgColor_t CellColour(PtWidget_t* cell);
// Calls fn for each column's cell of the row, the table's record type current meanwhile.
void ForEachRowCell(TableRow* row, const std::function<void(TableColumn&, PtWidget_t*)>& fn);
// A row's name label (UTF-8) and its record name (CP866).
std::string RowName(const TableRow* row);

// The cell's row made the chosen one, as its focus does (a name typed for the highlighted row's
// new record asked about first); false when it stays another's: no editor, no move from it.
// A double click's second press asks nothing when its first was refused.
bool ChooseCellRow(PtWidget_t* cell, bool secondPress = false);

// Editing (keys and clicks on the cells, one editor over a cell at a time).
void create_edit_wgt(PtWidget_t* cell, PhEvent_t* event, bool byKey);
void DestroyEditor();
int raw(PtWidget_t* cell, void* data, PtCallbackInfo_t* info);

// Sorting and moving columns.
void sort(int column);  // -1: by record name
int cb_sort(PtWidget_t* header, void* data, PtCallbackInfo_t* info);
int initiateDraggingCB(PtWidget_t* header, void* data, PtCallbackInfo_t* info);
int draggingCB(PtWidget_t* pane, void* data, PtCallbackInfo_t* info);

// Saving from the table.
int isNewPoint(const char* name);         // the row position showing the name, or -1
// The row's cells into the record image: with changedOnly the cells an edit changed (the
// others keep the record's own values, as the image holds them: a live value or a real's
// digits beyond those shown are not written back from the display). A whole number a cell
// shows that its field refuses (a fraction, letters, a number beyond the field's type) is not
// stored: the words of the first such refusal are given, "" when every cell was taken.
std::string form_buf_for_save(TableRow* row, bool changedOnly = false);
// The row's record read anew into the record image with the row's cells over it; for the
// row a record was pasted onto (and not saved since), the pasted image with the cells over it.
bool RowImage(TableRow* row, std::string* refused = nullptr);
// The record image (a pasted record) kept as the row's until the row is saved, removed or the
// table is cleared; null forgets it.
void PasteOntoRow(TableRow* row);
// The image pasted onto the row into the record image; false when none was.
bool PastedImage(TableRow* row);
// Which of a row's cells are filled from the record image: all, those not edited (an edited one
// keeps what was typed), the edited ones only (their edits forgotten), or all with every edit
// forgotten (a record pasted onto the row replaces what was typed: nothing of it is left to
// save with the rows).
enum class RowCells { All, Unedited, Edited, Replaced };
void ChangeValueColumn(TableRow* row, RowCells which = RowCells::All);
// The record image is the row's record as the server holds it now (just written or read).
void KeepRowRead(TableRow* row);
// The rows' edits dropped (the table's save question answered no), at the answer: each changed
// row shows again the record as the server keeps it (or the record pasted onto it), none is left
// marked for a later save. No row is taken away: one whose record the server does not give now
// (gone, or no answer) shows it as last had, until the table is built anew.
void DropRowEdits();
// A record pasted onto a row and dropped: the row shows its record as the server keeps it now
// (or as last had, when the server does not give it), the cells edited since the paste keeping
// what was typed.
void DropPasteOntoRow();
bool save_DB();                           // writes every changed row; false: one failed
void chk_saveDB();                        // asks, then saves the changed rows
