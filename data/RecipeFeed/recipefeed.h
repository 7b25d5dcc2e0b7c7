// RecipeFeed: loads (runs) one recipe from the command line, without a window, for start
// files, scripts and programs that start other programs.
//   RecipeFeed -f <recipe> [-m] [-o]
// -m prints messages and progress on standard output; -o is accepted and changes nothing.
// Ends with 0 when the recipe ran and its load was recorded, else -1.
#pragma once

int RecipeFeedMain(int argc, char** argv);
