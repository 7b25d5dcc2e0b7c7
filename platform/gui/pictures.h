// Window pictures: the text format of the suite's window layouts, opened from files or
// from the texts a program carries in its binary, and widgets created from them.
//
// A picture file is a sequence of widget records: a class line ("Pt..." or "Rt..."), a
// level line (the module's top widget is level 1, its children 2, ...), a name line, then
// key and value lines in pairs. Keys: pos, dim, area, data (user data), flags, font,
// color, fill, border, cursor, title, wtitle, items (";" between items) or a resource
// code in decimal; a key "+" continues the previous value (lines hold at most 18
// characters). Values are numbers (decimal, 0x hex, negative), "x,y" points,
// "w,h" sizes or text.
#pragma once

#include "platform/gui/widgets.h"

typedef struct ApDBase ApDBase_t;

// Opens a picture file; NULL when it cannot be read or parsed.
ApDBase_t* ApOpenDBaseFile(const char* path);
// Opens a picture from its text (name is used in messages).
ApDBase_t* ApOpenDBaseText(const char* name, const char* text, long size);
// Opens a picture the program carries (see dovrel_embed_pictures) by its file name
// (the base name, e.g. "print.wgtw"); NULL when it has none of that name.
ApDBase_t* ApOpenEmbeddedDBase(const char* name);
int ApCloseDBase(ApDBase_t* db);
// The reason of the last failure of the calls above ("" when none).
const char* ApError(void);

// Registers a class under a name for the pictures (the layer's classes are known by
// their own names already).
int ApAddClass(const char* name, PtWidgetClassRef_t* cls);

// Creates the named widget alone (no children) under the current parent
// (PtSetParentWidget), with the picture's resources, then args. x, y other than -1
// replace the picture's position in that axis. NULL when it has no such widget.
PtWidget_t* ApCreateWidget(ApDBase_t* db, const char* name, int x, int y, int nargs,
                           const PtArg_t* args);
// The same with all of the widget's descendants.
PtWidget_t* ApCreateWidgetFamily(ApDBase_t* db, const char* name, int x, int y, int nargs,
                                 const PtArg_t* args);
// Creates a module (a level-1 record with its family) under parent. A window module
// created inside a container (parent not NULL and not a window's own parent) becomes a
// PtContainer holding the window's children. The module is looked up in every open
// picture and then in the embedded ones. NULL when none has it.
PtWidget_t* ApCreateModule(const char* module, PtWidget_t* parent, PtCallbackInfo_t* cbinfo);
// Start-up of a program built from pictures: PtInit with the program name (argv stays
// as it is). 0 on success.
int ApInitialize(int argc, char** argv);
// Creates a window module under parent (NULL: top level), runs setup on it (when given;
// it returns Pt_CONTINUE to keep the window, Pt_END to destroy it) and realizes it.
typedef int (*ApSetupF_t)(PtWidget_t* window, void* data, PtCallbackInfo_t* info);
PtWidget_t* ApLinkWindow(PtWidget_t* parent, const char* module, ApSetupF_t setup, void* data);
// Names of the records of a picture in order (count stored in *n); for tools.
int ApDBaseCount(const ApDBase_t* db);
const char* ApDBaseName(const ApDBase_t* db, int index, const char** class_name, int* level);

// Registration of embedded pictures (generated code calls this at start).
int ApRegisterEmbeddedPicture(const char* name, const char* text, long size);
