// Print contexts: settings, jobs and pages. The BMP driver renders each page into an
// image and spools it as a BMP file; PDF goes through QPdfWriter; system printers
// through QPrinter.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QBuffer>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/files/files.h"
#include "platform/gui/draw.h"
#include "platform/gui/print.h"
#include "platform/gui/src/draw_internal.h"

// The widget half's area query; weak so that printing builds without it.
int PtWidgetArea(PtWidget_t* widget, PhArea_t* area) __attribute__((weak));

namespace {

// The three driver names are compared as whole strings: IsBmp and PpStartJob choose the output
// path by them, and PpSetPC refuses any other text.
constexpr const char* kDriverBmp = "Pp.bmp";
constexpr const char* kDriverPdf = "Pp.pdf";
constexpr const char* kDriverQt = "Pp.qt";

}  // namespace

// One context serves many jobs: the settings stay from job to job, while the job part is set up by
// PpStartJob and taken down page by page in EndPage. Member order matters, because members are
// destroyed from the last to the first.
struct PpPrintContext_t {
  // settings
  std::string name, location, device, driver, page_range = "all", filename, job_name = "job";
  // In thousandths of an inch, and not a rectangle's corners: ul holds the widths of the left and
  // top strips, lr those of the right and bottom ones.
  PhRect_t nonprint{{0, 0}, {0, 0}};
  // Thousandths of an inch, stored upright; PaperPixels swaps the sides for landscape. The default
  // is A4.
  PhDim_t paper{8268, 11693};
  int copies = 1;
  int orientation = Pp_PORTRAIT;
  // In thousandths. Positive values multiply the scale that fits the source to the page, zero
  // counts as 1000, and a negative value gives an absolute ratio, so -2000 draws at twice the size
  // whatever the paper.
  PhPoint_t scale{1000, 1000};
  PhRect_t margins{{0, 0}, {0, 0}};
  PhPoint_t source_offset{0, 0};
  // A zero side means that no source size was given; the printable area or the paper then stands
  // in for it.
  PhDim_t source_size{0, 0};
  int resolution = 100;
  int destination = Pp_DEST_PRINTER;
  int color_mode = 0;
  // Shared by all int members, so one answer is overwritten by the next int query on the same
  // context.
  int int_value = 0;  // PpGetPC answers for int members
  // job
  PhDrawContext_t dc;
  bool in_job = false;
  bool continued = false;
  int page = 0;            // pages begun
  // Not reset by PpStartJob, so it runs on over all the jobs of the context, unlike page.
  int pages_written = 0;
  // Taken from the process-wide counter at the start of a job, to keep spool file names apart.
  int job_seq = 0;
  std::string last_output;
  // Exists only between BeginPage and a successful EndPage of a BMP page.
  QImage page_image;
  // A PDF is made in memory and written whole at the end of the job; its file is taken at
  // the start, so a file that cannot be written fails the job there. The buffer is declared
  // before the writer, so that it outlives it.
  std::unique_ptr<AtomicFile> pdf_file;
  // Must be declared before the buffer, which keeps a pointer to it.
  QByteArray pdf_bytes;
  QBuffer pdf_buffer{&pdf_bytes};
  // In a job that is not BMP either this or printer is set; BeginPage and EndPage tell the two
  // kinds apart by whether this one is null.
  std::unique_ptr<QPdfWriter> pdf;
  std::unique_ptr<QPrinter> printer;
  // Declared last and so destroyed first, while the image, writer or printer it may still be
  // painting on exists.
  QPainter painter;
};

namespace {

// Shared by all contexts of the process, so two contexts with the same job name still get
// different spool files.
int g_job_seq = 0;

// An empty variable counts as an unset one, and both give the BMP driver.
std::string DefaultPrinterName() {
  const char* env = getenv("DOVREL_PRINTER");
  return (env && *env) ? env : "bmp";
}

// The first of these that is set wins: the context's device, the spool variable, a directory under
// the home, and last a directory in /tmp with the user's number in its name.
std::string SpoolDirectory(const PpPrintContext_t* pc) {
  if (!pc->device.empty()) return pc->device;
  const char* env = getenv("DOVREL_PRINT_SPOOL");
  if (env && *env) return env;
  const char* home = getenv("HOME");
  if (home && *home) return std::string(home) + "/.dovrel/spool";
  return "/tmp/dovrel-spool-" + std::to_string(getuid());
}

// Makes each missing directory of the path from the top down. For "/a/b" the search starts after
// the leading slash, so it makes "/a" and then "/a/b".
bool MakeDirs(const std::string& path) {
  if (path.empty()) return false;
  std::string cur;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    cur = path.substr(0, pos);
    if (cur.empty()) continue;
    // A directory that is there already is no failure, also when another process made it a moment
    // ago.
    if (mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  // EEXIST is also what mkdir gives for a plain file of that name, so the end of the path is
  // checked to be a directory.
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Paper in device pixels at dpi, orientation applied.
QSize PaperPixels(const PpPrintContext_t* pc, int dpi) {
  // Thousandths of an inch times dots per inch, cut down to whole pixels: A4 at 100 dpi gives 826
  // by 1169, or 1169 by 826 in landscape. The result is at least 1 by 1, so an image can be made
  // of it.
  int w = static_cast<int>(static_cast<long>(pc->paper.w) * dpi / 1000);
  int h = static_cast<int>(static_cast<long>(pc->paper.h) * dpi / 1000);
  if (pc->orientation == Pp_LANDSCAPE) std::swap(w, h);
  return QSize(std::max(1, w), std::max(1, h));
}

// Transform from source pixels to device pixels for a page of page_px at dpi.
QTransform SourceToDevice(const PpPrintContext_t* pc, QSize page_px, int dpi, bool bmp_one_to_one) {
  double sx_scale = pc->scale.x, sy_scale = pc->scale.y;
  double ox = pc->source_offset.x, oy = pc->source_offset.y;
  // Here the image was sized from the source itself, so there are no margins and no fitting. The
  // scales are negative and are turned positive.
  if (bmp_one_to_one) {
    QTransform t;
    // Qt applies the transform added last to the point first: the offset is taken off, then the
    // rest is scaled. With scale -2000 and offset 10, source x 15 lands on pixel 10.
    t.scale(-sx_scale / 1000.0, -sy_scale / 1000.0);
    t.translate(-ox, -oy);
    return t;
  }
  // Printable area: paper less the non-printable and the extra margins.
  double left = (pc->nonprint.ul.x + pc->margins.ul.x) * dpi / 1000.0;
  double top = (pc->nonprint.ul.y + pc->margins.ul.y) * dpi / 1000.0;
  double right = (pc->nonprint.lr.x + pc->margins.lr.x) * dpi / 1000.0;
  double bottom = (pc->nonprint.lr.y + pc->margins.lr.y) * dpi / 1000.0;
  // Margins wider than the page would leave nothing or less; one pixel keeps the ratios below
  // positive.
  double aw = std::max(1.0, page_px.width() - left - right);
  double ah = std::max(1.0, page_px.height() - top - bottom);
  double fx, fy;
  // One negative component is enough to make both axes absolute. A BMP page comes here with mixed
  // signs, as its one-to-one mode needs both negative.
  if (sx_scale < 0 || sy_scale < 0) {
    fx = std::abs(sx_scale) / 1000.0;
    fy = std::abs(sy_scale) / 1000.0;
  } else {
    // Without a source size the printable area is its own source, which makes the ratio for that
    // axis 1.
    double sw = pc->source_size.w ? pc->source_size.w : aw;
    double sh = pc->source_size.h ? pc->source_size.h : ah;
    // The smaller ratio is taken for both axes, so the whole source fits and keeps its
    // proportions: an area of 800 by 1000 and a source of 400 by 1000 give 2 and 1, so the fit is
    // 1.
    double fit = std::min(aw / sw, ah / sh);
    // The setting works on top of the fit: 500 prints at half the fitted size.
    fx = fit * (sx_scale ? sx_scale : 1000) / 1000.0;
    fy = fit * (sy_scale ? sy_scale : 1000) / 1000.0;
  }
  QTransform t;
  // Read from the bottom up for a point: the source offset comes off, the scale is applied, and
  // the result moves to the corner of the printable area.
  t.translate(left, top);
  t.scale(fx, fy);
  t.translate(-ox, -oy);
  return t;
}

// Asked afresh at the start and end of each page, so the driver must stay the same from PpStartJob
// to PpEndJob.
bool IsBmp(const PpPrintContext_t* pc) { return pc->driver.empty() || pc->driver == kDriverBmp; }

// Page 1 takes the file name as it was given; later pages get their number before the extension,
// so "out.bmp" is followed by "out-2.bmp".
std::string PageFileName(PpPrintContext_t* pc, int page) {
  if (!pc->filename.empty()) {
    if (page <= 1) return pc->filename;
    std::string f = pc->filename;
    size_t slash = f.rfind('/');
    size_t dot = f.rfind('.');
    // A dot before the last slash belongs to a directory: "/a.d/out" has no extension, and its
    // second page is "/a.d/out-2".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = f.size();
    return f.substr(0, dot) + "-" + std::to_string(page) + f.substr(dot);
  }
  // Process, job and page numbers keep spool files from overwriting one another: job "report" in
  // process 812, third job, page 2, gives "report-812-3-002.bmp".
  char tail[64];
  snprintf(tail, sizeof tail, "-%d-%d-%03d.bmp", static_cast<int>(getpid()), pc->job_seq, page);
  std::string job = pc->job_name.empty() ? "job" : pc->job_name;
  // A slash in the job name would otherwise be read as a directory of the spool path.
  for (char& c : job)
    if (c == '/' || c == '\0') c = '_';
  return SpoolDirectory(pc) + "/" + job + tail;
}

// Readies the device, the painter and the base transform for the next page. On failure it sets
// errno and returns false; the caller does the cleaning up.
bool BeginPage(PpPrintContext_t* pc) {
  // Raised first, because the number decides below between starting the document and adding a
  // page, and EndPage later names the file by it.
  ++pc->page;
  if (IsBmp(pc)) {
    QSize size;
    bool one_to_one = pc->scale.x < 0 && pc->scale.y < 0;
    if (one_to_one) {
      // The image is as large as the scaled source: 400 by 300 at -2000 gives 800 by 600. Adding
      // 0.5 rounds to the nearest pixel.
      double fx = -pc->scale.x / 1000.0, fy = -pc->scale.y / 1000.0;
      int sw = pc->source_size.w ? pc->source_size.w : PaperPixels(pc, pc->resolution).width();
      int sh = pc->source_size.h ? pc->source_size.h : PaperPixels(pc, pc->resolution).height();
      size = QSize(std::max(1, static_cast<int>(sw * fx + 0.5)), std::max(1, static_cast<int>(sh * fy + 0.5)));
    } else {
      size = PaperPixels(pc, pc->resolution);
    }
    // Bounds the memory for one page. A4 at 2400 dpi would be 28063 pixels high and is refused.
    if (size.width() > 20000 || size.height() > 20000) {
      errno = EINVAL;
      return false;
    }
    pc->page_image = QImage(size, QImage::Format_RGB32);
    // Qt gives a null image when it cannot get the memory.
    if (pc->page_image.isNull()) {
      errno = ENOMEM;
      return false;
    }
    // A new QImage holds undefined pixels, so the sheet has to be made white before drawing.
    pc->page_image.fill(Qt::white);
    if (!pc->painter.begin(&pc->page_image)) {
      errno = EIO;
      return false;
    }
    pc->dc.base = SourceToDevice(pc, size, pc->resolution, one_to_one);
  } else {
    QPaintDevice* dev = pc->pdf ? static_cast<QPaintDevice*>(pc->pdf.get())
                                : static_cast<QPaintDevice*>(pc->printer.get());
    // The painter stays open over all pages of a PDF or printer job: beginning it opens the first
    // page, and only later pages are asked for.
    if (pc->page > 1) {
      bool ok = pc->pdf ? pc->pdf->newPage() : pc->printer->newPage();
      if (!ok) {
        errno = EIO;
        return false;
      }
    } else if (!pc->painter.begin(dev)) {
      errno = EIO;
      return false;
    }
    // Read from the device, because the PDF and printer resolutions may differ from the context's
    // own setting.
    int dpi = dev->logicalDpiX();
    pc->dc.base = SourceToDevice(pc, QSize(dev->width(), dev->height()), dpi, false);
    // Whatever transform the drawing on the page before left is dropped; the page's own one is
    // kept in dc.base.
    pc->painter.resetTransform();
  }
  pc->dc.painter = &pc->painter;
  pc->dc.base_clip = QRect();
  gui_draw_forget_state();
  return true;
}

// A BMP page is written to its file here, each page at its end. PDF and printer pages are only
// counted until the last, which closes the document. False comes with a file or document that
// could not be written.
bool EndPage(PpPrintContext_t* pc, bool last) {
  if (IsBmp(pc)) {
    // The painter must let go of the image before the image is read, and before the next page
    // begins it again.
    if (pc->painter.isActive()) pc->painter.end();
    pc->dc.painter = nullptr;
    std::string path = PageFileName(pc, pc->page);
    size_t slash = path.rfind('/');
    // A bare file name has no directory to make, and a slash at position 0 is the root, which
    // exists.
    if (slash != std::string::npos && slash > 0 && !MakeDirs(path.substr(0, slash))) return false;
    // The image is encoded in memory first, so an encoding failure leaves no file behind.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    // Going through eight-bit gray drops the colour; the file has 24 bits a pixel either way.
    QImage out = pc->color_mode == 1 ? pc->page_image.convertToFormat(QImage::Format_Grayscale8)
                                          .convertToFormat(QImage::Format_RGB32)
                                     : pc->page_image;
    if (!writer.write(out.convertToFormat(QImage::Format_RGB888))) {
      errno = EIO;
      return false;
    }
    if (!gui_write_file_atomically(path, bytes)) return false;
    // The path is recorded and the page counted only once the file is written.
    pc->last_output = path;
    ++pc->pages_written;
    // Frees the pixels at once, since the next page makes its own image.
    pc->page_image = QImage();
    return true;
  }
  ++pc->pages_written;
  if (!last) return true;
  // Painting has to end before the writer or printer it paints on is destroyed.
  if (pc->painter.isActive()) pc->painter.end();
  pc->dc.painter = nullptr;
  if (pc->pdf) {
    pc->pdf.reset();  // ends the document
    pc->pdf_buffer.close();
    // Each step runs only if the one before it succeeded, so a failed write is never committed.
    bool written = pc->pdf_file &&
                   pc->pdf_file->Write(pc->pdf_bytes.constData(),
                                       static_cast<size_t>(pc->pdf_bytes.size())) == 0 &&
                   pc->pdf_file->Commit() == 0;
    // Releasing the file and the bytes may change errno, and the caller needs the value from the
    // write.
    int saved = errno;
    pc->pdf_file.reset();
    pc->pdf_bytes = QByteArray();
    errno = saved;
    if (!written) return false;
    pc->last_output = pc->filename;
  } else {
    pc->printer.reset();
    // There is no file to tell of here, so the printer's name stands as the output.
    pc->last_output = pc->name;
  }
  return true;
}

// A null pointer clears the field.
void SetText(std::string& field, const void* data) {
  field = data ? static_cast<const char*>(data) : "";
}

}  // namespace

PpPrintContext_t* PpCreatePC() {
  auto* pc = new (std::nothrow) PpPrintContext_t;
  if (pc == nullptr) return nullptr;
  pc->dc.kind = kGuiDcPrint;
  // The name stays empty on purpose of the check in PpStartJob, which loads the default printer
  // for a context without one.
  pc->driver = kDriverBmp;
  return pc;
}

// An open job is ended first, which writes its last page or its document.
void PpReleasePC(PpPrintContext_t* pc) {
  if (pc == nullptr) return;
  if (pc->in_job) PpEndJob(pc);
  // The current drawing context must not point into memory that is about to be freed.
  if (gui_current_dc() == &pc->dc) gui_set_current_dc(pc->dc.previous);
  delete pc;
}

// The list belongs to this function and is built anew on each call; the names are valid until the
// next call.
int PpQueryPrinters(const char* const** names) {
  static std::vector<std::string> store;
  static std::vector<const char*> ptrs;
  gui_ensure_app();
  store = {"bmp", "pdf"};
  for (const QString& n : QPrinterInfo::availablePrinterNames()) store.push_back(n.toStdString());
  // Pointers are taken only when the list is complete, because adding a string can move the ones
  // before it.
  ptrs.clear();
  for (const std::string& s : store) ptrs.push_back(s.c_str());
  if (names) *names = ptrs.data();
  return static_cast<int>(ptrs.size());
}

// A null or empty name means the default printer. A name that Qt does not know gives -1 and leaves
// the context as it was; otherwise the driver, name and non-printable strips are replaced
// together.
int PpLoadPrinter(PpPrintContext_t* pc, const char* name) {
  if (pc == nullptr) return -1;
  std::string n = (name && *name) ? name : DefaultPrinterName();
  if (n == "bmp") {
    pc->driver = kDriverBmp;
    pc->nonprint = PhRect_t{{0, 0}, {0, 0}};
  } else if (n == "pdf") {
    pc->driver = kDriverPdf;
    // A quarter of an inch on each side.
    pc->nonprint = PhRect_t{{250, 250}, {250, 250}};
  } else {
    gui_ensure_app();
    QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(n));
    if (info.isNull()) return -1;
    pc->driver = kDriverQt;
    pc->location = info.location().toStdString();
    pc->nonprint = PhRect_t{{250, 250}, {250, 250}};
  }
  pc->name = n;
  return 0;
}

int PpLoadDefaultPrinter(PpPrintContext_t* pc) { return PpLoadPrinter(pc, nullptr); }

// Copies the value in, reading data as the type that belongs to the member: text, int, point, size
// or rectangle. Null clears a text, is refused for a structure, and counts as 0 for an int. The
// length argument is ignored.
int PpSetPC(PpPrintContext_t* pc, int member, const void* data, int) {
  if (pc == nullptr) return -1;
  auto int_of = [data]() { return data ? *static_cast<const int*>(data) : 0; };
  switch (member) {
    case Pp_PC_NAME: SetText(pc->name, data); return 0;
    case Pp_PC_LOCATION: SetText(pc->location, data); return 0;
    case Pp_PC_DEVICE: SetText(pc->device, data); return 0;
    case Pp_PC_DRIVER: {
      std::string d = data ? static_cast<const char*>(data) : "";
      if (d != kDriverBmp && d != kDriverPdf && d != kDriverQt) return -1;
      pc->driver = d;
      return 0;
    }
    case Pp_PC_NONPRINT_MARGINS:
      if (!data) return -1;
      pc->nonprint = *static_cast<const PhRect_t*>(data);
      return 0;
    case Pp_PC_PAPER_SIZE: {
      if (!data) return -1;
      PhDim_t d = *static_cast<const PhDim_t*>(data);
      // A paper with a zero side is refused here, so the setting always has an area.
      if (d.w == 0 || d.h == 0) return -1;
      pc->paper = d;
      return 0;
    }
    case Pp_PC_COPIES:
      // Null reads as 0, so it is refused here as well.
      if (int_of() < 1) return -1;
      pc->copies = int_of();
      return 0;
    case Pp_PC_ORIENTATION: pc->orientation = int_of() ? Pp_LANDSCAPE : Pp_PORTRAIT; return 0;
    case Pp_PC_PAGE_RANGE: SetText(pc->page_range, data); return 0;
    case Pp_PC_SCALE:
      if (!data) return -1;
      pc->scale = *static_cast<const PhPoint_t*>(data);
      return 0;
    case Pp_PC_MARGINS:
      if (!data) return -1;
      pc->margins = *static_cast<const PhRect_t*>(data);
      return 0;
    case Pp_PC_SOURCE_OFFSET:
      if (!data) return -1;
      pc->source_offset = *static_cast<const PhPoint_t*>(data);
      return 0;
    case Pp_PC_SOURCE_SIZE:
      if (!data) return -1;
      pc->source_size = *static_cast<const PhDim_t*>(data);
      return 0;
    case Pp_PC_RESOLUTION:
      if (int_of() < 10 || int_of() > 2400) return -1;
      pc->resolution = int_of();
      return 0;
    case Pp_PC_FILENAME: SetText(pc->filename, data); return 0;
    case Pp_PC_DESTINATION: pc->destination = int_of() ? Pp_DEST_FILE : Pp_DEST_PRINTER; return 0;
    case Pp_PC_JOB_NAME: SetText(pc->job_name, data); return 0;
    case Pp_PC_COLOR_MODE: pc->color_mode = int_of() ? 1 : 0; return 0;
    default: return -1;
  }
}

// Gives out pointers into the context, not copies: they see later changes, and a text pointer can
// go stale when that text is set again. None may be used after PpReleasePC.
int PpGetPC(PpPrintContext_t* pc, int member, const void** data) {
  if (pc == nullptr || data == nullptr) return -1;
  auto int_out = [pc, data](int v) {
    pc->int_value = v;
    *data = &pc->int_value;
    return 0;
  };
  switch (member) {
    case Pp_PC_NAME: *data = pc->name.c_str(); return 0;
    case Pp_PC_LOCATION: *data = pc->location.c_str(); return 0;
    case Pp_PC_DEVICE: *data = pc->device.c_str(); return 0;
    case Pp_PC_DRIVER: *data = pc->driver.c_str(); return 0;
    case Pp_PC_NONPRINT_MARGINS: *data = &pc->nonprint; return 0;
    case Pp_PC_PAPER_SIZE: *data = &pc->paper; return 0;
    case Pp_PC_COPIES: return int_out(pc->copies);
    case Pp_PC_ORIENTATION: return int_out(pc->orientation);
    case Pp_PC_PAGE_RANGE: *data = pc->page_range.c_str(); return 0;
    case Pp_PC_SCALE: *data = &pc->scale; return 0;
    case Pp_PC_MARGINS: *data = &pc->margins; return 0;
    case Pp_PC_SOURCE_OFFSET: *data = &pc->source_offset; return 0;
    case Pp_PC_SOURCE_SIZE: *data = &pc->source_size; return 0;
    case Pp_PC_RESOLUTION: return int_out(pc->resolution);
    case Pp_PC_FILENAME: *data = pc->filename.c_str(); return 0;
    case Pp_PC_DESTINATION: return int_out(pc->destination);
    case Pp_PC_JOB_NAME: *data = pc->job_name.c_str(); return 0;
    case Pp_PC_COLOR_MODE: return int_out(pc->color_mode);
    default: return -1;
  }
}

// Opens the output and begins page 1, so drawing can follow at once. On failure it returns -1 with
// nothing left open, and the context can be used for another try.
int PpStartJob(PpPrintContext_t* pc) {
  if (pc == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (pc->in_job) {
    errno = EBUSY;
    return -1;
  }
  gui_ensure_app();
  if (pc->name.empty()) PpLoadPrinter(pc, nullptr);
  pc->page = 0;
  pc->job_seq = ++g_job_seq;
  if (IsBmp(pc)) {
    // Making the spool directory now lets the job fail before anything is drawn. With a file name
    // given, EndPage makes the directory instead.
    if (pc->filename.empty() && !MakeDirs(SpoolDirectory(pc))) return -1;
  } else if (pc->driver == kDriverPdf || pc->destination == Pp_DEST_FILE) {
    // Reached by the PDF driver and by a system printer told to print to a file; both make a PDF,
    // and both need a name for it.
    if (pc->filename.empty()) {
      errno = EINVAL;
      return -1;
    }
    pc->pdf_file = std::make_unique<AtomicFile>(pc->filename.c_str(), 0644);
    if (!pc->pdf_file->IsOpen()) {
      // The reason is copied out before the object that holds it is released.
      errno = pc->pdf_file->Error();
      pc->pdf_file.reset();
      return -1;
    }
    // Starts from a closed buffer and empty bytes, so nothing of an earlier job gets into this
    // PDF.
    pc->pdf_buffer.close();
    pc->pdf_bytes = QByteArray();
    if (!pc->pdf_buffer.open(QIODevice::WriteOnly)) {
      pc->pdf_file.reset();
      errno = EIO;
      return -1;
    }
    pc->pdf = std::make_unique<QPdfWriter>(&pc->pdf_buffer);
    // Settings of 100 or less, the default among them, give 300; 150 stays 150.
    pc->pdf->setResolution(pc->resolution > 100 ? pc->resolution : 300);
    pc->pdf->setPageSize(QPageSize(QSizeF(pc->paper.w / 1000.0, pc->paper.h / 1000.0), QPageSize::Inch));
    pc->pdf->setPageOrientation(pc->orientation == Pp_LANDSCAPE ? QPageLayout::Landscape
                                                                : QPageLayout::Portrait);
    // The page must cover the whole sheet, because SourceToDevice takes the margins off itself.
    // The full-page setting of the printer below serves the same end.
    pc->pdf->setPageMargins(QMarginsF(0, 0, 0, 0));
    pc->pdf->setTitle(QString::fromStdString(pc->job_name));
  } else {
    pc->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    pc->printer->setPrinterName(QString::fromStdString(pc->name));
    if (!pc->printer->isValid()) {
      pc->printer.reset();
      errno = ENODEV;
      return -1;
    }
    // The number of copies reaches only a system printer; BMP and PDF jobs write one.
    pc->printer->setCopyCount(pc->copies);
    pc->printer->setPageOrientation(pc->orientation == Pp_LANDSCAPE ? QPageLayout::Landscape
                                                                    : QPageLayout::Portrait);
    pc->printer->setColorMode(pc->color_mode ? QPrinter::GrayScale : QPrinter::Color);
    pc->printer->setDocName(QString::fromStdString(pc->job_name));
    pc->printer->setFullPage(true);
  }
  if (!BeginPage(pc)) {
    // The undoing below may change errno, so it is kept for the caller. The painter ends before
    // its device goes, and the PDF file is dropped without a commit.
    int saved = errno;
    if (pc->painter.isActive()) pc->painter.end();
    pc->pdf.reset();
    pc->printer.reset();
    pc->pdf_buffer.close();
    pc->pdf_bytes = QByteArray();
    pc->pdf_file.reset();
    errno = saved;
    return -1;
  }
  // Set only now, so the other job calls refuse to work on a job that did not start.
  pc->in_job = true;
  return 0;
}

int PpContinueJob(PpPrintContext_t* pc) {
  if (pc == nullptr || !pc->in_job) return -1;
  // If the context is current already, previous is left alone; storing it again would make the
  // context its own predecessor, and PpSuspendJob could not get back.
  if (gui_current_dc() != &pc->dc) {
    pc->dc.previous = gui_current_dc();
    gui_set_current_dc(&pc->dc);
  }
  pc->continued = true;
  return 0;
}

// Gives drawing back to the context that was current before. If another one has become current
// meanwhile, that one stays, and a second call changes nothing.
int PpSuspendJob(PpPrintContext_t* pc) {
  if (pc == nullptr) return -1;
  if (gui_current_dc() == &pc->dc) gui_set_current_dc(pc->dc.previous);
  pc->continued = false;
  return 0;
}

// After a failure the job still counts as open, so PpEndJob must be called all the same.
int PpPrintNewPage(PpPrintContext_t* pc) {
  if (pc == nullptr || !pc->in_job) return -1;
  if (!EndPage(pc, false)) return -1;
  return BeginPage(pc) ? 0 : -1;
}

int PpEndJob(PpPrintContext_t* pc) {
  if (pc == nullptr || !pc->in_job) return -1;
  // Drawing is turned away from this context before its painter is taken down.
  PpSuspendJob(pc);
  bool ok = EndPage(pc, true);
  // The job is over even if the last page could not be written; the result tells which it was.
  pc->in_job = false;
  pc->dc.painter = nullptr;
  return ok ? 0 : -1;
}

// Draws a widget on the current page through the widget half's hook, at the widget's own position
// moved by trans. It needs a running job, though not PpContinueJob, since it paints with the job's
// painter directly.
int PpPrintWidget(PpPrintContext_t* pc, PtWidget_t* widget, const PhPoint_t* trans,
                  const PhRect_t* clip, unsigned) {
  if (pc == nullptr || !pc->in_job || widget == nullptr || !pc->painter.isActive()) return -1;
  GuiDrawHooks hooks = gui_draw_hooks();
  // The hook is empty when nothing has registered a way to draw widgets.
  if (hooks.render_widget == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  PhArea_t area{{0, 0}, {0, 0}};
  // A weak function that was not linked in has a null address; the position then stays at 0, 0.
  if (PtWidgetArea) PtWidgetArea(widget, &area);
  QPoint at(area.pos.x + (trans ? trans->x : 0), area.pos.y + (trans ? trans->y : 0));
  // The transform and clip set here must not stay on for later drawing on the page.
  pc->painter.save();
  pc->painter.setTransform(pc->dc.base);
  // Set after the transform, so it is in source units. Both corners are inside: 0, 0 to 99, 49
  // covers 100 by 50.
  if (clip)
    pc->painter.setClipRect(QRect(QPoint(clip->ul.x, clip->ul.y), QPoint(clip->lr.x, clip->lr.y)));
  bool ok = hooks.render_widget(widget, &pc->painter, at);
  pc->painter.restore();
  gui_draw_forget_state();
  return ok ? 0 : -1;
}

int PpPagesPrinted(const PpPrintContext_t* pc) { return pc ? pc->pages_written : 0; }

// The path of the last BMP page or PDF, or the printer's name. The pointer goes into the context
// and lasts until the next output or the release.
const char* PpLastOutput(const PpPrintContext_t* pc) { return pc ? pc->last_output.c_str() : ""; }
