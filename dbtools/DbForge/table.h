// DbForge's record table: all records of one type in one group as rows, one column per field
// line of the type's layout.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gui/widgets.h"

struct PictItem;

struct TableRow {
  PtWidget_t* label = nullptr;  // the row's name label
  int state = 0;                // 1: a cell was edited
  std::uint16_t index = 0;      // the record's index in the server's database
  int position = 0;             // the row's place from the top, from 0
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

// Empties the record pane and builds the table of the current server, group and the type.
void DisplayPictureTable(int recordType);
// Empties the record pane and forgets the table.
void clear_RecordData();
// The cell's content from the record image by the column's kind; info gets a menu's value.
void FillCell(PtWidget_t* cell, const PictItem* e, CellInfo* info);
int find_num_col_by_spItem(const PictItem* item);
int find_num_col_by_fid(int fieldId);
