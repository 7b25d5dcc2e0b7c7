// RecipeFeed: runs a recipe from the command line.
#include "data/RecipeFeed/recipefeed.h"

int main(int argc, char** argv) { return RecipeFeedMain(argc, argv); }
