// The client library's own entries in the system error log go through the numbered texts'
// writer that programs use too.
#pragma once

#include "client/clientlog.h"
