// MsgSmith, the editor of the server's message texts.
#include "admin/MsgSmith/msgsmith.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

int main(int argc, char** argv) {
  if (ApInitialize(argc, argv) != 0) return 1;
  InitiMsgEdit();
  if (!MsgSmithOpenWindow()) return 1;
  PtMainLoop();
  return 0;
}
