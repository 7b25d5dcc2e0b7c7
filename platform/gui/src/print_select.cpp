// The print-selection dialog: printer, destination file, copies, orientation and paper
// of a print context, chosen by the operator.
#include <cstring>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "platform/gui/print.h"
#include "platform/gui/src/draw_internal.h"
#include "platform/gui/src/gui_internal.h"

namespace {

// One offered paper, upright, in the units of the context's paper size.
struct Paper {
  const char* name;
  unsigned short w, h;  // 1/1000 inch
};
// The order is part of the logic: the row in either paper list is turned back into an index of
// this table.
const Paper kPapers[] = {
    {"A4", 8268, 11693}, {"A3", 11693, 16535}, {"Letter", 8500, 11000}, {"Legal", 8500, 14000}};

// For text members only, since the answer is read as characters. It makes a copy, so later changes
// to the context do not touch it; a failed query gives an empty text.
std::string Text(PpPrintContext_t* pc, int member) {
  const void* v = nullptr;
  if (PpGetPC(pc, member, &v) != 0 || v == nullptr) return "";
  return static_cast<const char*>(v);
}

// For int members only. The value is copied out at once, because the context reuses one place for
// all its int answers.
int Int(PpPrintContext_t* pc, int member) {
  const void* v = nullptr;
  if (PpGetPC(pc, member, &v) != 0 || v == nullptr) return 0;
  return *static_cast<const int*>(v);
}

}  // namespace

// Fills a modal dialog from the context and writes the choices back only when the operator
// accepts. A cancel leaves the settings alone, apart from a default printer loaded into a context
// that had none.
int PtPrintSelection(PtWidget_t*, const PhPoint_t* pos, const char* title, PpPrintContext_t* pc,
                     int) {
  if (pc == nullptr) return Pt_PRINTSEL_CANCEL;
  gui_ensure_app();
  if (Text(pc, Pp_PC_NAME).empty()) PpLoadPrinter(pc, nullptr);

  QDialog dialog;
  dialog.setObjectName("PtPrintSelection");
  dialog.setWindowTitle(QString::fromUtf8(title && *title ? title : "Печать"));
  // The form and the fields have the dialog as parent, so they are destroyed with it and need no
  // deleting.
  auto* form = new QFormLayout(&dialog);

  auto* printer = new QComboBox(&dialog);
  printer->setObjectName("printer");
  const char* const* names = nullptr;
  int n = PpQueryPrinters(&names);
  std::string current = Text(pc, Pp_PC_NAME);
  for (int i = 0; i < n; ++i) {
    printer->addItem(QString::fromUtf8(names[i]));
    // If the context's printer is not in the list, the first entry stays chosen, as Qt selects it
    // when it is added.
    if (current == names[i]) printer->setCurrentIndex(i);
  }
  form->addRow(QString::fromUtf8("Принтер"), printer);

  auto* file = new QLineEdit(QString::fromUtf8(Text(pc, Pp_PC_FILENAME).c_str()), &dialog);
  file->setObjectName("file");
  form->addRow(QString::fromUtf8("В файл"), file);

  auto* copies = new QSpinBox(&dialog);
  copies->setObjectName("copies");
  // The spin box keeps any value within its range, so a larger number of copies shows as 99.
  copies->setRange(1, 99);
  copies->setValue(std::max(1, Int(pc, Pp_PC_COPIES)));
  form->addRow(QString::fromUtf8("Копии"), copies);

  auto* orientation = new QComboBox(&dialog);
  orientation->setObjectName("orientation");
  orientation->addItem(QString::fromUtf8("Книжная"));
  orientation->addItem(QString::fromUtf8("Альбомная"));
  // Row 0 is portrait and row 1 landscape; the row number is later stored as it is, so the two
  // entries must keep this order.
  orientation->setCurrentIndex(Int(pc, Pp_PC_ORIENTATION) ? 1 : 0);
  form->addRow(QString::fromUtf8("Ориентация"), orientation);

  auto* paper = new QComboBox(&dialog);
  paper->setObjectName("paper");
  const void* v = nullptr;
  PhDim_t size{8268, 11693};
  if (PpGetPC(pc, Pp_PC_PAPER_SIZE, &v) == 0 && v) size = *static_cast<const PhDim_t*>(v);
  for (const Paper& p : kPapers) {
    paper->addItem(QString::fromLatin1(p.name));
    // The row just added is the last one. A size that matches no paper leaves the first row
    // chosen.
    if (p.w == size.w && p.h == size.h) paper->setCurrentIndex(paper->count() - 1);
  }
  form->addRow(QString::fromUtf8("Бумага"), paper);

  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* print = buttons->addButton(QString::fromUtf8("Печать"), QDialogButtonBox::AcceptRole);
  print->setObjectName("print");
  QPushButton* cancel = buttons->addButton(QString::fromUtf8("Отмена"), QDialogButtonBox::RejectRole);
  cancel->setObjectName("cancel");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (pos) dialog.move(pos->x, pos->y);

  // Blocks in Qt's own event loop until the operator answers.
  if (dialog.exec() != QDialog::Accepted) return Pt_PRINTSEL_CANCEL;
  std::string chosen = printer->currentText().toStdString();
  // Comes before the other settings, so a printer that cannot be loaded ends as a cancel with none
  // of them changed.
  if (PpLoadPrinter(pc, chosen.c_str()) != 0) return Pt_PRINTSEL_CANCEL;
  std::string out = file->text().trimmed().toStdString();
  PpSetPC(pc, Pp_PC_FILENAME, out.c_str(), 0);
  // The file field alone decides the destination: empty means the printer.
  int dest = out.empty() ? Pp_DEST_PRINTER : Pp_DEST_FILE;
  PpSetPC(pc, Pp_PC_DESTINATION, &dest, 0);
  int count = copies->value();
  PpSetPC(pc, Pp_PC_COPIES, &count, 0);
  int orient = orientation->currentIndex();
  PpSetPC(pc, Pp_PC_ORIENTATION, &orient, 0);
  // An index of -1, meaning no choice, falls back to the first paper.
  const Paper& p = kPapers[std::max(0, paper->currentIndex())];
  PhDim_t chosen_size{p.w, p.h};
  PpSetPC(pc, Pp_PC_PAPER_SIZE, &chosen_size, 0);
  return Pt_PRINTSEL_PRINT;
}

// ---- the print selector widget (PtPrintSel) ----
// Its parts are widgets of the layer inside it, named "print_printer", "print_file",
// "print_copies", "print_orientation" and "print_paper", each with a label before it. The
// parts show the context given by Pt_ARG_PRINT_CONTEXT; reading that resource back puts the
// operator's choices into the context.
namespace {

// One line of the selector: a label and the part that the operator works with.
struct SelRow {
  const char* name;         // the part's name
  PtWidgetClassRef_t* cls;  // its class
  long label;               // the resource of its label
  const char* text;         // the label's text until the program sets it
};
// Other code picks rows by number: 0 printer, 1 file, 2 copies, 3 orientation, 4 paper. A change
// of order here has to be carried over to each Part call.
const SelRow kSelRows[] = {
    {"print_printer", &PtComboBox, Pt_ARG_PRINT_LABEL_FIRST + 0, "Принтер:"},
    {"print_file", &PtText, Pt_ARG_PRINT_LABEL_FIRST + 15, "Файл:"},
    {"print_copies", &PtNumericInteger, Pt_ARG_PRINT_LABEL_FIRST + 8, "Число копий:"},
    {"print_orientation", &PtComboBox, Pt_ARG_PRINT_LABEL_FIRST + 17, "Ориентация"},
    {"print_paper", &PtComboBox, Pt_ARG_PRINT_LABEL_FIRST + 13, "Тип:"},
};
// Pixels. With a border of 4 and a gap of 6, the fields begin at x 120; row 2 has its field at y
// 64 and its label at 67.
constexpr int kSelLabelWidth = 110;
constexpr int kSelFieldWidth = 200;
constexpr int kSelRowHeight = 30;

PtWidget_t* Part(PtWidget_t* sel, int row) { return ApGetWidgetPtr(sel, kSelRows[row].name); }
PtWidget_t* PartLabel(PtWidget_t* sel, int row) {
  // The suffix must be the same as the one given in gui_print_sel_build, or the label is not
  // found.
  std::string name = std::string(kSelRows[row].name) + "_label";
  return ApGetWidgetPtr(sel, name.c_str());
}

// List positions count from 1, so an index from C++ needs 1 added.
void SelectItem(PtWidget_t* combo, int pos) { PtSetResource(combo, Pt_ARG_CBOX_SEL_ITEM, pos, 0); }

// The context's settings into the parts.
void ShowContext(PtWidget_t* sel) {
  auto* pc = static_cast<PpPrintContext_t*>(gui_find(sel, Pt_ARG_PRINT_CONTEXT)
                                                ? gui_find(sel, Pt_ARG_PRINT_CONTEXT)->ptr : nullptr);
  PtWidget_t* printer = Part(sel, 0);
  // Without a context there is nothing to show, and without the first part the selector is not
  // built yet; gui_print_sel_build calls this again at its end.
  if (!pc || !printer) return;
  if (Text(pc, Pp_PC_NAME).empty()) PpLoadPrinter(pc, nullptr);
  const char* const* names = nullptr;
  int n = PpQueryPrinters(&names);
  // The printers are asked for anew each time, so the old entries go first to avoid doubles.
  PtListDeleteAllItems(printer);
  PtListAddItems(printer, const_cast<const char**>(names), n, 0);
  std::string current = Text(pc, Pp_PC_NAME);
  for (int i = 0; i < n; ++i)
    if (current == names[i]) SelectItem(printer, i + 1);
  PtSetResource(Part(sel, 1), Pt_ARG_TEXT_STRING, Text(pc, Pp_PC_FILENAME).c_str(), 0);
  PtSetResource(Part(sel, 2), Pt_ARG_NUMERIC_VALUE, std::max(1, Int(pc, Pp_PC_COPIES)), 0);
  SelectItem(Part(sel, 3), Int(pc, Pp_PC_ORIENTATION) ? 2 : 1);
  const void* v = nullptr;
  PhDim_t size{8268, 11693};
  if (PpGetPC(pc, Pp_PC_PAPER_SIZE, &v) == 0 && v) size = *static_cast<const PhDim_t*>(v);
  // A size that is in none of the rows leaves the selection of the paper list as it is.
  for (size_t i = 0; i < sizeof kPapers / sizeof kPapers[0]; ++i)
    if (kPapers[i].w == size.w && kPapers[i].h == size.h) SelectItem(Part(sel, 4), (int)i + 1);
}

}  // namespace

void gui_print_sel_build(PtWidget* sel) {
  // The current parent is put back when the parts are made, so the caller's next widgets are not
  // affected.
  PtWidget_t* saved = PtGetParentWidget();
  for (int row = 0; row < (int)(sizeof kSelRows / sizeof kSelRows[0]); ++row) {
    short y = (short)(4 + row * kSelRowHeight);
    PhArea_t label_area{{4, (short)(y + 3)}, {kSelLabelWidth, 22}};
    PhArea_t field_area{{4 + kSelLabelWidth + 6, y}, {kSelFieldWidth, 26}};
    PtArg_t args[2];
    PtSetArg(&args[0], Pt_ARG_AREA, &label_area, 0);
    PtSetArg(&args[1], Pt_ARG_TEXT_STRING, kSelRows[row].text, 0);
    PtWidget_t* label = PtCreateWidget(PtLabel, sel, 2, args);
    ApSetName(label, (std::string(kSelRows[row].name) + "_label").c_str());
    PtSetArg(&args[0], Pt_ARG_AREA, &field_area, 0);
    PtWidget_t* part = PtCreateWidget(*kSelRows[row].cls, sel, 1, args);
    ApSetName(part, kSelRows[row].name);
  }
  // The same range as in the dialog. It is set before ShowContext puts a value in.
  PtSetResource(Part(sel, 2), Pt_ARG_NUMERIC_MIN, 1, 0);
  PtSetResource(Part(sel, 2), Pt_ARG_NUMERIC_MAX, 99, 0);
  const char* orientations[] = {"Книжная", "Альбомная"};
  // Portrait must be item 1 and landscape item 2, as ShowContext and gui_print_sel_store expect.
  PtListAddItems(Part(sel, 3), orientations, 2, 0);
  for (const Paper& p : kPapers) {
    const char* name = p.name;
    PtListAddItems(Part(sel, 4), &name, 1, 0);
  }
  // Clears the editable flag, so that the operator can only choose from these lists and not type
  // into them.
  for (PtWidget_t* combo : {Part(sel, 0), Part(sel, 3), Part(sel, 4)})
    PtSetResource(combo, Pt_ARG_TEXT_FLAGS, 0, Pt_EDITABLE);
  PtSetParentWidget(saved);
  // What the program set while the parts did not exist yet.
  for (const SelRow& row : kSelRows)
    if (gui_find(sel, row.label)) gui_print_sel_show(sel, row.label);
  // Comes last, when the parts, their ranges and their items are all there to take the settings.
  ShowContext(sel);
}

// Called for one resource that has changed: a new context refreshes all parts, a label resource
// rewrites the one label it belongs to, and other types match no row.
void gui_print_sel_show(PtWidget* sel, long type) {
  if (type == Pt_ARG_PRINT_CONTEXT) {
    ShowContext(sel);
    return;
  }
  for (int row = 0; row < (int)(sizeof kSelRows / sizeof kSelRows[0]); ++row)
    if (kSelRows[row].label == type)
      if (PtWidget_t* label = PartLabel(sel, row))
        PtSetResource(label, Pt_ARG_TEXT_STRING, gui_str(sel, type, ""), 0);
}

// The reverse of ShowContext: puts what the parts show into the context, through the same checks
// of PpSetPC that a program's own values pass.
void gui_print_sel_store(PtWidget* sel) {
  GuiValue* v = gui_find(sel, Pt_ARG_PRINT_CONTEXT);
  auto* pc = static_cast<PpPrintContext_t*>(v ? v->ptr : nullptr);
  if (!pc || !Part(sel, 0)) return;
  std::string printer = PtGetString(Part(sel, 0), Pt_ARG_TEXT_STRING);
  // With nothing chosen the context keeps its printer.
  if (!printer.empty()) PpLoadPrinter(pc, printer.c_str());
  // Spaces around the name are dropped, so a field with only spaces counts as empty and means the
  // printer.
  std::string out = QString::fromUtf8(PtGetString(Part(sel, 1), Pt_ARG_TEXT_STRING)).trimmed().toStdString();
  PpSetPC(pc, Pp_PC_FILENAME, out.c_str(), 0);
  int dest = out.empty() ? Pp_DEST_PRINTER : Pp_DEST_FILE;
  PpSetPC(pc, Pp_PC_DESTINATION, &dest, 0);
  int copies = std::max(1L, PtGetLong(Part(sel, 2), Pt_ARG_NUMERIC_VALUE));
  PpSetPC(pc, Pp_PC_COPIES, &copies, 0);
  // Anything but item 2, no selection included, is portrait.
  int orientation = PtGetLong(Part(sel, 3), Pt_ARG_CBOX_SEL_ITEM) == 2 ? Pp_LANDSCAPE : Pp_PORTRAIT;
  PpSetPC(pc, Pp_PC_ORIENTATION, &orientation, 0);
  long paper = PtGetLong(Part(sel, 4), Pt_ARG_CBOX_SEL_ITEM);
  // Without a valid selection the context keeps its paper size, which may be one that the table
  // does not have.
  if (paper >= 1 && paper <= (long)(sizeof kPapers / sizeof kPapers[0])) {
    PhDim_t size{kPapers[paper - 1].w, kPapers[paper - 1].h};
    PpSetPC(pc, Pp_PC_PAPER_SIZE, &size, 0);
  }
}
