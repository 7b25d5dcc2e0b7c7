// Where the toolkit's numbered texts come from: the client library's GetMsg.
#pragma once

// The text of number (NULL or empty when there is none); attribute receives its attribute.
const char* qv_fetch_numbered_text(int number, int* attribute);
