// Node name, /net directory handle and own host name of the client library; private.
#pragma once

// Own node name (as "/net/<name>" names this node); "" when it cannot be had.
const char* ZarnOwnNodeName();
// Closes the /net directory and forgets the cached host name (tests).
void ZarnNetDirReset();
