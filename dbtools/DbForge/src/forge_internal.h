// What DbForge's parts share among themselves.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/widgets.h"

struct DbTreeNode;
struct PictItem;

namespace forge {
extern PtWidget_t* gWindow;
extern ::DbTreeNode* gNodes;  // the tree's nodes in the order built
extern std::string gYes, gNo;  // the question boxes' button texts
extern bool gRecordRead;  // the record image holds the current record as read (or saved)
std::string Utf8(const char* cp866);
std::string Cp866(const char* utf8);
std::string Msg(int number);  // a numbered text in UTF-8
int Ask(const std::string& question);  // 1 yes, 2 no, 0 closed
void SetTag(const char* utf8);
int RecordSize(int recordType);
int Unit();
// The entry's field in the record image, null when it lies outside the current type's record.
std::uint8_t* FieldPtr(const PictItem* e);  // the letter unit of "helv12"  // the type's full size, -1 when out of bounds
void SetSaveAllowed(bool allowed);
}  // namespace forge
