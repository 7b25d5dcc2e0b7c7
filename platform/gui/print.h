// Printing: print contexts that render pages drawn with the Pg* calls or printed
// widgets. Printers:
//   "bmp"  driver "Pp.bmp": each page is spooled as a BMP file (the default printer);
//   "pdf"  driver "Pp.pdf": the job is one PDF file;
//   any system printer known to the print system (driver "Pp.qt").
// The default printer is $DOVREL_PRINTER when set, else "bmp". BMP pages go to the
// output file when one is set (page n > 1: "<name>-<n><ext>"), else to the spool
// directory (the device when set, else $DOVREL_PRINT_SPOOL, else ~/.dovrel/spool) as
// "<job>-<pid>-<seq>-<page>.bmp". Every file is written whole and renamed into place.
#pragma once

#include "platform/gui/geometry.h"

struct PpPrintContext_t;
struct PtWidget;
typedef struct PtWidget PtWidget_t;

// Members of a print context (PpSetPC / PpGetPC). Texts are char*; PhRect_t, PhDim_t
// and PhPoint_t members point to those; the others point to an int.
enum : int {
  Pp_PC_NAME = 1,              // printer name
  Pp_PC_LOCATION = 2,
  Pp_PC_DEVICE = 3,            // BMP: spool directory; system printer: its device
  Pp_PC_DRIVER = 4,            // "Pp.bmp", "Pp.pdf", "Pp.qt"
  Pp_PC_NONPRINT_MARGINS = 5,  // PhRect_t, 1/1000 inch: left, top, right, bottom
  Pp_PC_PAPER_SIZE = 6,        // PhDim_t, 1/1000 inch (default A4 8268 x 11693)
  Pp_PC_COPIES = 7,            // int
  Pp_PC_ORIENTATION = 8,       // int: 0 portrait, 1 landscape
  Pp_PC_PAGE_RANGE = 9,        // text: "all" (default) or "from-to"
  Pp_PC_SCALE = 10,            // PhPoint_t: > 0 fit to the page x/1000; < 0 device pixels
                               // per source pixel x/1000 (-1000: one to one)
  Pp_PC_MARGINS = 11,          // PhRect_t, 1/1000 inch, added to the non-printable ones
  Pp_PC_SOURCE_OFFSET = 12,    // PhPoint_t: source pixel at the printable origin
  Pp_PC_SOURCE_SIZE = 13,      // PhDim_t: source pixels to print (0,0: the page)
  Pp_PC_RESOLUTION = 14,       // int: device dots per inch (BMP default 100)
  Pp_PC_FILENAME = 15,         // text: output file ("" none)
  Pp_PC_DESTINATION = 16,      // int: 0 printer, 1 file
  Pp_PC_JOB_NAME = 17,         // text
  Pp_PC_COLOR_MODE = 18,       // int: 0 colour, 1 grey
  Pp_PC_MAX = 19,
};

enum : int {
  Pp_PORTRAIT = 0,
  Pp_LANDSCAPE = 1,
  Pp_DEST_PRINTER = 0,
  Pp_DEST_FILE = 1,
};

// PpPrintWidget options.
enum : unsigned {
  Pp_PRINT_WIDGET_FAMILY = 0x2,  // the widget with its children (always the case here)
};

// Print selector flags (Pt_ARG_PRINT_FLAGS): the page and selection ranges are left out (the
// selector shows neither; the flags are kept for the programs that set them).
enum : long {
  Pt_PRINTSEL_NO_PAGE_RANGE = 0x2,
  Pt_PRINTSEL_NO_SELECT_RANGE = 0x4,
};

// Print-selection dialog results.
enum : int {
  Pt_PRINTSEL_PRINT = 1,
  Pt_PRINTSEL_PREVIEW = 2,
  Pt_PRINTSEL_CANCEL = 3,
};

// A new context with the default settings and no printer loaded. NULL on no memory.
PpPrintContext_t* PpCreatePC();
void PpReleasePC(PpPrintContext_t* pc);
// Loads a printer's settings (NULL or "": the default printer). 0, or -1 for an
// unknown printer (the context keeps its settings).
int PpLoadPrinter(PpPrintContext_t* pc, const char* name);
int PpLoadDefaultPrinter(PpPrintContext_t* pc);
// Sets a member (data copied); lock is accepted. 0, or -1 for a bad member or value.
int PpSetPC(PpPrintContext_t* pc, int member, const void* data, int lock);
// Points *data to the member's current value (owned by the context). 0 or -1.
int PpGetPC(PpPrintContext_t* pc, int member, const void** data);

// Jobs. Start opens the output (first page); continue makes the context the current
// draw context; suspend restores the previous one; new page ends the current page and
// begins the next; end ends the last page and closes the output. 0, or -1 (errno).
int PpStartJob(PpPrintContext_t* pc);
int PpContinueJob(PpPrintContext_t* pc);
int PpSuspendJob(PpPrintContext_t* pc);
int PpPrintNewPage(PpPrintContext_t* pc);
int PpEndJob(PpPrintContext_t* pc);
// Prints a widget and its children at its place in the source, moved by trans and
// limited to clip (source coordinates) when given. 0 or -1.
int PpPrintWidget(PpPrintContext_t* pc, PtWidget_t* widget, const PhPoint_t* trans,
                  const PhRect_t* clip, unsigned opt);
// Pages written by the context so far and the path of the last one ("" for none).
int PpPagesPrinted(const PpPrintContext_t* pc);
const char* PpLastOutput(const PpPrintContext_t* pc);

// The printers to choose from: the number, names in *names (static until the next call).
int PpQueryPrinters(const char* const** names);

// Modal dialog in which the operator picks the printer, an output file, copies,
// orientation and paper of pc. Pt_PRINTSEL_PRINT with pc updated, or Pt_PRINTSEL_CANCEL
// with pc unchanged. parent and flags are accepted as the programs pass them.
int PtPrintSelection(PtWidget_t* parent, const PhPoint_t* pos, const char* title,
                     PpPrintContext_t* pc, int flags);
