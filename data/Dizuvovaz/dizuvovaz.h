// Dizuvovaz: replaces the value of a numeric, logical or text point by an operator value and
// marks it overwritten, or removes the overwrite; tells the point's I/O server and logs the
// operator event. Started for the point the operator picked (-D -G -R -T).
#pragma once

#include "platform/gui/widgets.h"

extern double GdEnteredValue;   // numeric
extern char GszEntry[15];       // the keypad's entry text
extern int GnEntered;           // characters entered
extern int GnChosenState;       // logical
extern char GszEnteredText[304];  // text, CP866: the 303 characters a text record holds

int Init(int argc, char** argv);
int Setup(PtWidget_t* window, void* data, PtCallbackInfo_t* info);
// One keypad key by its first user-data character: a digit, '.', 'C', 'M' (+/-) or 'E'.
void KeypadKey(char key);
// Writes the point's record (type 1, 2 or 6) with or without a value, setting or clearing the
// overwrite; 1, or the status of the read or the write that failed.
int WriteVal(int type, const double* value, int index, int set);
int DizuvovazText(const char* text, int index, int set);
PtWidget_t* DzOpenWindow();
