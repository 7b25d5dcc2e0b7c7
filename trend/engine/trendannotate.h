// Annotations: a short text attached to a point of a track whose track has a text record in
// one of its slots, written as that record's value stamped with the point's time (into its
// history only), so that every trend of the record shows it; and the dialog that edits it.
#pragma once

#include <cstdint>

#include "trend/engine/trend.h"

constexpr char ANOTATE_PICTURE[] = "anotate_dialog.wgtd";
constexpr int ANOTATE_TEXT_MAX = 40;

// The dialog over the click at index of the track's half. 1 applied, 2 deleted (the text and
// time written), 0 nothing done, -1 the write or the dialog failed.
int anotate_track(GraphRec* graph, TrakRec* track, const PhPoint_t* click, PtWidget* parent,
                  int index, ReadInfo** reads, int nslots);
// Edits text (CP866, len 1-300, other values 300) and *time (shown with show_time). picture
// and title NULL or "": the defaults; pos NULL: at the last pointer press. 1 Apply, 2 Delete,
// 0 Cancel or a dialog already open, -1 the picture or a widget failed (PW_err_msg).
int disp_anotate_dial(PtWidget* parent, const char* picture, const char* title,
                      const PhPoint_t* pos, double* time, char* text, int len, int show_time);
// Closes an open annotation dialog as its Cancel does (it returns 0 and nothing is written):
// for a trend whose points change under it, as when it goes online.
void close_anotate_dial();
