// What the model needs from outside itself: the status field of the request being served,
// and the group files of the database directory.
#pragma once

#include <cstdint>

// Writes the status field of a request in the receive buffer.
void WriteRequestStatus(uint8_t* request, int16_t status);
// Deletes "<database directory>/<group>.Group"; the backup file stays.
void RemoveGroupFile(const char* groupName);
