// Off-screen drawing of the trend viewer: drawing sequences between McStart and McStop go to a
// memory context of the drawing widget's size when the mode is on, and the outermost McStop
// blits the finished picture at once; the zoom letters of the graphs and the snapshot of the
// picture into a BMP file. With the mode off, or without a context, drawing goes straight to
// the drawing widget.
#pragma once

#include <cstdint>

#include "platform/gui/draw.h"
#include "platform/gui/image.h"

struct PtWidget;

extern char Zoom[4];                   // zoom letter per graph number, 0 not zoomed
extern char SnapFullName[256];         // the snapshot stem <directory>/Tr[0]

void SetMcMode(int on);
int GetMcMode();
// The picture drawn off-screen (NULL without a context), as last flushed.
const PhImage_t* McImage();
// Makes the context for widget (the trend window or region) and starts a sequence.
void McInit(PtWidget* widget);
void McStart();
void McStop();
// Ends a sequence without blitting.
void McClose();
void McDestroy();
// Blits the picture into the drawing region at rect's corner.
void McDrawGob(const PhRect_t* rect);

// Keeps the zoom letter of graph (0-3): zooming in gives 'a', then the next letter; out clears
// it. Returns graph.
int set_zoom(int graph, int zoom);
// Writes the picture as <stem>[graph]<yymmdd>_<hhmmss>[Z<letter>].bmp at the time of the
// window shown (online: now). 0, or -1 with the reason printed and in PW_err_msg (no picture,
// a path too long, the file could not be written: nothing of it is left).
int NSaveTrend(int graph);

// Points the engine's calls (trend_hooks) at these and at the write-back.
void install_trend_program_hooks();
