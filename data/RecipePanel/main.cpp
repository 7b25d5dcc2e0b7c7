// RecipePanel: the operators' recipe loader.
#include "data/RecipePanel/recipepanel.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

// Toolkit, start-up and window must succeed in that order before the event loop runs; a failure
// ends the program early.
int main(int argc, char** argv) {
  if (ApInitialize(argc, argv) != 0) return 1;
  int status = 0;
  if (!RecpLInit(argc, argv, &status)) return status;
  if (!RecpLOpenWindow()) return -1;
  PtMainLoop();
  return 0;
}
