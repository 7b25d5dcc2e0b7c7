/*
 * Converts a message text record to and from its byte layout: number, attribute and length at
 * fixed offsets, then the text.
 */
#include <cstring>

#include "client/DatabaseMsgHeader.h"
#include "client/msgtext.h"

// The caller's data must have room for the size returned; no capacity is passed in to check
// against.
int EncodeMsgTextRecord(const MsgTextRecord& record, unsigned char* data) {
  int length = record.length;
  if (length < 0) length = 0;
  if (length > kMsgTextMaxChars) length = kMsgTextMaxChars;
  const int size = MsgTextDataLength(length);
  std::memset(data, 0, size);
  DbPutI32(data, kMsgTextNumberOffset, record.number);
  DbPutI32(data, kMsgTextAttributeOffset, record.attribute);
  DbPutI32(data, kMsgTextLengthOffset, length);
  std::memcpy(data + kMsgTextTextOffset, record.text, length);
  return size;
}

bool DecodeMsgTextRecord(const unsigned char* data, size_t data_length, MsgTextRecord* record) {
  if (data_length < static_cast<size_t>(kMsgTextTextOffset)) return false;
  const int32_t length = DbGetI32(data, kMsgTextLengthOffset);
  // The size check above keeps this unsigned subtraction from wrapping.
  if (length < 0 || static_cast<size_t>(length) > data_length - kMsgTextTextOffset) return false;
  record->number = DbGetI32(data, kMsgTextNumberOffset);
  record->attribute = DbGetI32(data, kMsgTextAttributeOffset);
  int n = 0;
  const int limit = length < kMsgTextMaxChars ? length : kMsgTextMaxChars;
  // Overlong text is cut, and a zero byte ends it early: length 5 over "ab\0cd" gives "ab" with
  // length 2.
  while (n < limit && data[kMsgTextTextOffset + n]) {
    record->text[n] = static_cast<char>(data[kMsgTextTextOffset + n]);
    ++n;
  }
  record->text[n] = '\0';
  record->length = n;
  return true;
}
