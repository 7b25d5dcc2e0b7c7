// RecipeSmith: the engineers' recipe builder.
#include "data/RecipeSmith/recipesmith.h"
#include "platform/gui/events.h"
#include "platform/gui/pictures.h"

// Sets up the toolkit, the program and its window in that order, then runs the event loop; a false
// RecpInit ends with its own status.
int main(int argc, char** argv) {
  if (ApInitialize(argc, argv) != 0) return 1;
  int status = 0;
  if (!RecpInit(argc, argv, &status)) return status;
  if (!RecpOpenWindow()) return -1;
  PtMainLoop();
  return 0;
}
