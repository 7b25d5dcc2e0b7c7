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

namespace {

struct Paper {
  const char* name;
  unsigned short w, h;  // 1/1000 inch
};
const Paper kPapers[] = {
    {"A4", 8268, 11693}, {"A3", 11693, 16535}, {"Letter", 8500, 11000}, {"Legal", 8500, 14000}};

std::string Text(PpPrintContext_t* pc, int member) {
  const void* v = nullptr;
  if (PpGetPC(pc, member, &v) != 0 || v == nullptr) return "";
  return static_cast<const char*>(v);
}

int Int(PpPrintContext_t* pc, int member) {
  const void* v = nullptr;
  if (PpGetPC(pc, member, &v) != 0 || v == nullptr) return 0;
  return *static_cast<const int*>(v);
}

}  // namespace

int PtPrintSelection(PtWidget_t*, const PhPoint_t* pos, const char* title, PpPrintContext_t* pc,
                     int) {
  if (pc == nullptr) return Pt_PRINTSEL_CANCEL;
  gui_ensure_app();
  if (Text(pc, Pp_PC_NAME).empty()) PpLoadPrinter(pc, nullptr);

  QDialog dialog;
  dialog.setObjectName("PtPrintSelection");
  dialog.setWindowTitle(QString::fromUtf8(title && *title ? title : "Печать"));
  auto* form = new QFormLayout(&dialog);

  auto* printer = new QComboBox(&dialog);
  printer->setObjectName("printer");
  const char* const* names = nullptr;
  int n = PpQueryPrinters(&names);
  std::string current = Text(pc, Pp_PC_NAME);
  for (int i = 0; i < n; ++i) {
    printer->addItem(QString::fromUtf8(names[i]));
    if (current == names[i]) printer->setCurrentIndex(i);
  }
  form->addRow(QString::fromUtf8("Принтер"), printer);

  auto* file = new QLineEdit(QString::fromUtf8(Text(pc, Pp_PC_FILENAME).c_str()), &dialog);
  file->setObjectName("file");
  form->addRow(QString::fromUtf8("В файл"), file);

  auto* copies = new QSpinBox(&dialog);
  copies->setObjectName("copies");
  copies->setRange(1, 99);
  copies->setValue(std::max(1, Int(pc, Pp_PC_COPIES)));
  form->addRow(QString::fromUtf8("Копии"), copies);

  auto* orientation = new QComboBox(&dialog);
  orientation->setObjectName("orientation");
  orientation->addItem(QString::fromUtf8("Книжная"));
  orientation->addItem(QString::fromUtf8("Альбомная"));
  orientation->setCurrentIndex(Int(pc, Pp_PC_ORIENTATION) ? 1 : 0);
  form->addRow(QString::fromUtf8("Ориентация"), orientation);

  auto* paper = new QComboBox(&dialog);
  paper->setObjectName("paper");
  const void* v = nullptr;
  PhDim_t size{8268, 11693};
  if (PpGetPC(pc, Pp_PC_PAPER_SIZE, &v) == 0 && v) size = *static_cast<const PhDim_t*>(v);
  for (const Paper& p : kPapers) {
    paper->addItem(QString::fromLatin1(p.name));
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

  if (dialog.exec() != QDialog::Accepted) return Pt_PRINTSEL_CANCEL;
  std::string chosen = printer->currentText().toStdString();
  if (PpLoadPrinter(pc, chosen.c_str()) != 0) return Pt_PRINTSEL_CANCEL;
  std::string out = file->text().trimmed().toStdString();
  PpSetPC(pc, Pp_PC_FILENAME, out.c_str(), 0);
  int dest = out.empty() ? Pp_DEST_PRINTER : Pp_DEST_FILE;
  PpSetPC(pc, Pp_PC_DESTINATION, &dest, 0);
  int count = copies->value();
  PpSetPC(pc, Pp_PC_COPIES, &count, 0);
  int orient = orientation->currentIndex();
  PpSetPC(pc, Pp_PC_ORIENTATION, &orient, 0);
  const Paper& p = kPapers[std::max(0, paper->currentIndex())];
  PhDim_t chosen_size{p.w, p.h};
  PpSetPC(pc, Pp_PC_PAPER_SIZE, &chosen_size, 0);
  return Pt_PRINTSEL_PRINT;
}
