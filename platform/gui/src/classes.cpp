// The Qt side of each widget class: which Qt widget shows it, how each kept resource
// shows on it, and how the operator's input on it turns into resources and callbacks.
#include <QKeyEvent>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QIcon>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QScreen>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <functional>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gui_internal.h"

namespace {

QColor ToQColor(long c) {
  if ((unsigned long)c == 0xFFFFFFFFUL) return QColor(0, 0, 0, 0);
  return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

PhPoint_t GetPos(PtWidget* w) {
  PhPoint_t p{0, 0};
  if (GuiValue* v = gui_find(w, Pt_ARG_POS))
    if (v->bytes.size() >= sizeof p) std::memcpy(&p, v->bytes.data(), sizeof p);
  return p;
}
bool GetDim(PtWidget* w, PhDim_t* d) {
  if (GuiValue* v = gui_find(w, Pt_ARG_DIM))
    if (v->bytes.size() >= sizeof *d) {
      std::memcpy(d, v->bytes.data(), sizeof *d);
      return true;
    }
  return false;
}
// The largest side of a window.
constexpr int kWindowMax = 8192;

// Coordinates and sizes outside what a position or a size holds end at its limit.
short ClampPos(long long v) { return (short)std::clamp<long long>(v, SHRT_MIN, SHRT_MAX); }
unsigned short ClampDim(long long v) { return (unsigned short)std::clamp<long long>(v, 0, USHRT_MAX); }

void StoreDim(PtWidget* w, long long width, long long height) {
  PhDim_t d{ClampDim(width), ClampDim(height)};
  GuiValue& v = w->res[Pt_ARG_DIM];
  v.kind = Pt_KIND_STRUCT;
  v.bytes.assign((const char*)&d, (const char*)&d + sizeof d);
  v.len = sizeof d;
}
void StorePos(PtWidget* w, long long x, long long y) {
  PhPoint_t p{ClampPos(x), ClampPos(y)};
  GuiValue& v = w->res[Pt_ARG_POS];
  v.kind = Pt_KIND_STRUCT;
  v.bytes.assign((const char*)&p, (const char*)&p + sizeof p);
  v.len = sizeof p;
}

long Flags(PtWidget* w) { return gui_long(w, Pt_ARG_FLAGS, 0); }
void SetFlagBits(PtWidget* w, long bits, bool on) {
  GuiValue& v = w->res[Pt_ARG_FLAGS];
  v.kind = Pt_KIND_FLAGS;
  v.num = on ? (v.num | bits) : (v.num & ~bits);
}

QString Text(PtWidget* w) { return QString::fromUtf8(gui_str(w, Pt_ARG_TEXT_STRING, "")); }

// A menu item's text as its action shows it: the accelerator letter underlined (the first
// occurrence, in either case), any other '&' shown as it is.
QString ActionText(PtWidget* w) {
  QString text = Text(w);
  QString accel = QString::fromUtf8(gui_str(w, Pt_ARG_ACCEL_KEY, ""));
  int at = accel.isEmpty() ? -1 : text.indexOf(accel.left(1), 0, Qt::CaseInsensitive);
  int before = at >= 0 ? (int)text.left(at).count('&') : 0;
  text.replace('&', QStringLiteral("&&"));
  if (at >= 0) text.insert(at + before, '&');
  return text;
}

QFont FontOf(PtWidget* w, long code = Pt_ARG_TEXT_FONT) {
  const char* name = gui_str(w, code, nullptr);
  if (!name || !*name) name = gui_is_a(w, GuiKind::Text) || gui_is_a(w, GuiKind::MultiText) ? "TextFont09" : "helv12";
  return gui_qfont(name);
}

// The border's width: 0 to the largest size, whatever a damaged picture gave.
int Border(PtWidget* w) {
  return static_cast<int>(std::clamp<long>(PtGetLong(w, Pt_ARG_BORDER_WIDTH), 0, SHRT_MAX));
}

// A line widget's line: its points (or across its rectangle) with its width, dash list, dash
// scale (16.16; 0 or less is 1.0) and colour.
void DrawLineShape(PtWidget* w, QPainter& p, const QRect& r, long colour) {
  int lw = std::max<long>(1, gui_long(w, Pt_ARG_LINE_WIDTH, 1));
  QPen pen(ToQColor(colour), lw);
  pen.setCapStyle(Qt::FlatCap);
  if (GuiValue* d = gui_find(w, Pt_ARG_DASH_LIST); d && !d->bytes.empty()) {
    QVector<qreal> dashes;
    long raw = gui_long(w, Pt_ARG_DASH_SCALE, 0x10000);
    double scale = (raw > 0 ? raw : 0x10000) / 65536.0;
    for (char b : d->bytes) dashes << std::max(1.0, (double)(unsigned char)b * scale / lw);
    if (dashes.size() % 2) dashes << dashes.back();
    pen.setDashPattern(dashes);
  }
  p.setPen(pen);
  GuiValue* pts = gui_find(w, Pt_ARG_POINTS);
  if (pts && pts->len >= 2) {
    const PhPoint_t* pp = (const PhPoint_t*)pts->bytes.data();
    for (int i = 1; i < pts->len; ++i) p.drawLine(pp[i - 1].x, pp[i - 1].y, pp[i].x, pp[i].y);
  } else if (r.height() <= lw + 1) {
    p.drawLine(0, r.height() / 2, r.width() - 1, r.height() / 2);
  } else if (r.width() <= lw + 1) {
    p.drawLine(r.width() / 2, 0, r.width() / 2, r.height() - 1);
  } else {
    p.drawLine(0, 0, r.width() - 1, r.height() - 1);
  }
}

// The clicks that reach a menu no longer shown: made while it was up, they waited in the queue
// while the program was busy (a loaded machine), and the first of them took the choice and
// closed the menu. A second click of a double click then chose the item again (a mode the
// first switched on switched off at once): they are dropped, whether they reach the menu or a
// widget in it (a line, a container's choices), which the menu's window hands them to. A click
// is the press and its release: the release of a press taken while the menu was up goes on (a
// choice nested in a selectable container is made on it after the container's press closed the
// menu).
class StaleMenuClicks : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease &&
        t != QEvent::MouseButtonDblClick)
      return false;
    auto* menu = o->isWidgetType() ? qobject_cast<QMenu*>(static_cast<QWidget*>(o)->window()) : nullptr;
    const bool stale = menu && !menu->isVisible();
    if (t != QEvent::MouseButtonRelease) {
      dropping_ = stale;
      return stale;
    }
    const bool drop = stale && dropping_;
    dropping_ = false;
    return drop;
  }

 private:
  bool dropping_ = false;  // the press of the click under way was dropped
};

// The widgets that hold a value (numbers, choices, sliders, tabs) take the wheel only while the
// operator works in them (they have the keyboard focus): a wheel turned to scroll a form or a
// dialog passing over one would change a set point or switch a choice without a word. Any other
// turn goes on to the container under them, which scrolls. Nor does a turn give them the focus
// (it would then be theirs at once).
class WheelWhenFocused : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Wheel && e->type() != QEvent::Polish) return false;
    if (!o->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(o);
    if (!HoldsValue(w)) return false;
    if (e->type() == QEvent::Polish) {
      if ((w->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
      return false;
    }
    const QWidget* f = QApplication::focusWidget();
    if (f && (f == w || w->isAncestorOf(f))) return false;
    e->ignore();
    return true;
  }

 private:
  static bool HoldsValue(QWidget* w) {
    if (qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QTabBar*>(w))
      return true;
    return qobject_cast<QAbstractSlider*>(w) && !qobject_cast<QScrollBar*>(w);
  }
};

// A line as an item of a menu: shown at its size; a click activates it and ends the menu.
class LineItem : public QWidget {
 public:
  LineItem(PtWidget* w, QWidget* parent) : QWidget(parent), w_(w) { Resize(); }
  void Resize() {
    PhDim_t d{100, 15};
    GetDim(w_, &d);
    setFixedSize(std::max(1, (int)d.w), std::max(1, (int)d.h));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!gui_alive(w_)) return;
    QPainter p(this);
    if (underMouse()) p.fillRect(rect(), palette().highlight());
    DrawLineShape(w_, p, rect(), PtGetLong(w_, Pt_ARG_COLOR));
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || !gui_alive(w_) || !w_->action) return;
    QPointer<QMenu> menu = qobject_cast<QMenu*>(parentWidget());
    w_->action->trigger();
    if (menu) menu->hide();
  }

 private:
  PtWidget* w_;
};

QString FromUtf8(const char* s) { return QString::fromUtf8(s ? s : ""); }

// ---- the file selector ----
// The directory a path names, made absolute and without "." and "..".
QString CleanDir(const QString& path) { return QDir::cleanPath(QDir(path).absolutePath()); }

// The tree's root ("" none) and whether dir lies within it.
QString FsTreeRoot(PtWidget* w) {
  const char* root = gui_str(w, Pt_ARG_FS_TREE_ROOT, "");
  return *root ? CleanDir(FromUtf8(root)) : QString();
}
bool FsInside(const QString& root, const QString& dir) {
  if (root.isEmpty() || dir == root) return true;
  return dir.startsWith(root == "/" ? root : root + "/");
}

// The directory shown: the start directory, kept within the tree's root.
QString FsCurrent(PtWidget* w) {
  QString dir = CleanDir(FromUtf8(gui_str(w, Pt_ARG_FS_ROOT_DIR, ".")));
  QString root = FsTreeRoot(w);
  return FsInside(root, dir) ? dir : root;
}

// ---- names on disk ----
// Names on disk are the system's code page, CP866, which no locale decodes (Qt leaves such names
// out of its listings); a name in UTF-8 is taken as it is. The selector shows and gives every
// name in UTF-8, and finds the bytes on disk of a path it is given in UTF-8.
const char16_t kCp866High[128] = {
    0x410, 0x411, 0x412, 0x413, 0x414, 0x415, 0x416, 0x417, 0x418, 0x419, 0x41A, 0x41B, 0x41C, 0x41D, 0x41E, 0x41F,
    0x420, 0x421, 0x422, 0x423, 0x424, 0x425, 0x426, 0x427, 0x428, 0x429, 0x42A, 0x42B, 0x42C, 0x42D, 0x42E, 0x42F,
    0x430, 0x431, 0x432, 0x433, 0x434, 0x435, 0x436, 0x437, 0x438, 0x439, 0x43A, 0x43B, 0x43C, 0x43D, 0x43E, 0x43F,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xB0-0xDF: the box drawing, no letter of a name
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x440, 0x441, 0x442, 0x443, 0x444, 0x445, 0x446, 0x447, 0x448, 0x449, 0x44A, 0x44B, 0x44C, 0x44D, 0x44E, 0x44F,
    0x401, 0x451, 0x404, 0x454, 0x407, 0x457, 0x40E, 0x45E, 0xB0, 0x2219, 0xB7, 0x221A, 0x2116, 0xA4, 0x25A0, 0xA0};

bool FsHasCp866(char32_t c) {
  return c < 0x80 || (c <= 0xFFFF && std::find(std::begin(kCp866High), std::end(kCp866High), c) != std::end(kCp866High));
}

// The name shown for a name on disk: a name that reads as UTF-8 in letters CP866 has as it
// stands, any other in CP866 when it reads so whole (CP866's box drawing is no letter of a
// name), else in UTF-8; a null string for a name neither reads. Many a CP866 name of small
// letters is valid UTF-8 too ("ток" reads U+2BAA), of signs no name of this system holds.
QString FsShownName(const QByteArray& disk) {
  auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString utf8 = decoder.decode(disk);
  const bool is_utf8 = !decoder.hasError();
  if (is_utf8) {
    const QList<uint> chars = utf8.toUcs4();
    if (std::all_of(chars.begin(), chars.end(), [](uint c) { return FsHasCp866(c); })) return utf8;
  }
  QString out;
  for (char ch : disk) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) out += QChar(c);
    else if (kCp866High[c - 0x80] != 0) out += QChar(kCp866High[c - 0x80]);
    else return is_utf8 ? utf8 : QString();
  }
  return out;
}

// A name's bytes in CP866: each character with a code there as its byte, any other as it stands
// in UTF-8 (a Cyrillic one without a code as "?").
QByteArray FsCp866Name(const QString& name) {
  QByteArray out;
  for (char32_t c : name.toUcs4()) {
    const char16_t* at = c < 0x80 || c > 0xFFFF ? std::end(kCp866High)
                                                : std::find(std::begin(kCp866High), std::end(kCp866High), c);
    if (c < 0x80) out += static_cast<char>(c);
    else if (at != std::end(kCp866High)) out += static_cast<char>(0x80 + (at - std::begin(kCp866High)));
    else if (c >= 0x400 && c <= 0x4FF) out += '?';
    else out += QString::fromUcs4(&c, 1).toUtf8();
  }
  return out;
}

// The bytes on disk of a path given in UTF-8: each part as it is written when that exists, else
// in CP866.
QByteArray FsDiskPath(const QString& path) {
  QByteArray out;
  const QStringList parts = path.split('/');
  for (int i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    const QByteArray utf8 = parts[i].toUtf8();
    const QByteArray cp866 = FsCp866Name(parts[i]);
    struct stat st;
    if (cp866 != utf8 && stat((out + utf8).constData(), &st) != 0 &&
        stat((out + cp866).constData(), &st) == 0)
      out += cp866;
    else
      out += utf8;
  }
  return out;
}

// An entry of a directory: its name as shown, what it is and its state.
struct FsEntry {
  QString name;
  bool dir = false;
  struct stat st {};
};

// The entries of a directory given in UTF-8, by name, hidden ones left out: the directories, or
// the files (each through symbolic links) whose name matches one of the patterns (any case).
std::vector<FsEntry> FsList(const QString& dir, bool dirs, const QStringList& patterns = {}) {
  std::vector<FsEntry> out;
  const QByteArray disk = FsDiskPath(dir);
  DIR* d = opendir(disk.constData());
  if (d == nullptr) return out;
  std::vector<QRegularExpression> matches;
  for (const QString& p : patterns)
    matches.emplace_back(QRegularExpression::wildcardToRegularExpression(p), QRegularExpression::CaseInsensitiveOption);
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    FsEntry entry;
    if (stat((disk + '/' + e->d_name).constData(), &entry.st) != 0) continue;
    entry.dir = S_ISDIR(entry.st.st_mode);
    if (entry.dir != dirs || (!dirs && !S_ISREG(entry.st.st_mode))) continue;
    entry.name = FsShownName(QByteArray(e->d_name));
    if (entry.name.isEmpty()) continue;
    if (!dirs && !matches.empty() &&
        std::none_of(matches.begin(), matches.end(), [&](const QRegularExpression& m) { return m.match(entry.name).hasMatch(); }))
      continue;
    out.push_back(entry);
  }
  closedir(d);
  std::sort(out.begin(), out.end(), [](const FsEntry& a, const FsEntry& b) { return a.name < b.name; });
  return out;
}

QString FsColumn(const FsEntry& e, QChar c, bool up) {
  switch (c.unicode()) {
    case 'n': return up ? QStringLiteral("..") : e.dir ? e.name + "/" : e.name;
    case 's': return up || e.dir ? QString() : QString::number((qlonglong)e.st.st_size);
    case 'k': return up || e.dir ? QString() : QString::number(((qlonglong)e.st.st_size + 1023) / 1024) + "k";
    case 'd':
      return up ? QString()
                : QDateTime::fromSecsSinceEpoch(e.st.st_mtime).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    case 'p': {
      if (up) return QString();
      QString r = e.dir ? QStringLiteral("d") : QStringLiteral("-");
      const mode_t bits[9] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP, S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
      for (int i = 0; i < 9; ++i) r += (e.st.st_mode & bits[i]) ? QChar("rwx"[i % 3]) : QChar('-');
      return r;
    }
    case 'o': {
      if (up) return QString();
      const passwd* pw = getpwuid(e.st.st_uid);
      return pw != nullptr ? QString::fromUtf8(pw->pw_name) : QString::number(e.st.st_uid);
    }
    case 'g': {
      if (up) return QString();
      const group* gr = getgrgid(e.st.st_gid);
      return gr != nullptr ? QString::fromUtf8(gr->gr_name) : QString::number(e.st.st_gid);
    }
    default: return QString();
  }
}

// The columns of a format: its column letters in order, each once; other characters are
// passed over ("nkd" when none is left).
QString FsFormat(const char* format) {
  QString columns;
  for (const char* p = format; *p; ++p)
    if (std::strchr("nskdpog", *p) && !columns.contains(QLatin1Char(*p))) columns += QLatin1Char(*p);
  return columns.isEmpty() ? QStringLiteral("nkd") : columns;
}

// The title of a column when the program gives none (UTF-8).
const char* FsLabel(char c) {
  switch (c) {
    case 'n': return "Имя";
    case 's': case 'k': return "Размер";
    case 'd': return "Дата";
    case 'p': return "Права";
    case 'o': return "Владелец";
    default: return "Группа";
  }
}

bool FsDirTree(PtWidget* w) { return (gui_long(w, Pt_ARG_FS_FLAGS, 0) & Pt_FS_DIR_TREE) != 0; }

// The directories of dir as items under parent (or at the top), each to be read when opened.
void AddDirItems(QTreeWidget* t, QTreeWidgetItem* parent, const QString& dir) {
  for (const FsEntry& e : FsList(dir, true)) {
    auto* it = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(t);
    const QString path = CleanDir(QDir(dir).filePath(e.name));
    it->setText(0, e.name);
    it->setData(0, Qt::UserRole, path);
    it->setData(0, Qt::UserRole + 1, true);
    it->setData(0, Qt::UserRole + 2, false);  // not read yet
    bool has = !FsList(path, true).empty();
    it->setChildIndicatorPolicy(has ? QTreeWidgetItem::ShowIndicator
                                    : QTreeWidgetItem::DontShowIndicatorWhenChildless);
  }
}

// A branch of the directory tree opens: read once, with the state callback around it.
void FileSelExpanded(PtWidget* w, QTreeWidgetItem* it) {
  if (!gui_alive(w) || !it || it->data(0, Qt::UserRole + 2).toBool()) return;
  it->setData(0, Qt::UserRole + 2, true);
  QByteArray path = it->data(0, Qt::UserRole).toString().toUtf8();
  PtFileSelCallback_t cb{path.constData(), 0, Pt_FS_DIR};
  gui_invoke(w, Pt_CB_FS_STATE, Pt_FS_STATE_START, nullptr, &cb);
  if (!gui_alive(w)) return;
  if (auto* t = qobject_cast<QTreeWidget*>(w->qw.data())) AddDirItems(t, it, QString::fromUtf8(path));
  gui_invoke(w, Pt_CB_FS_STATE, Pt_FS_STATE_END, nullptr, &cb);
}

// Rows: ".." while above lies within the tree, the directories, then the files the pattern
// lets through (none with Pt_FS_NO_FILES); columns by the format. With Pt_FS_DIR_TREE: the tree of the directories.
void FillFileSel(PtWidget* w) {
  auto* t = qobject_cast<QTreeWidget*>(w->qw.data());
  if (!t) return;
  QSignalBlocker b(t);
  t->clear();
  if (FsDirTree(w)) {
    t->setRootIsDecorated(true);
    t->setColumnCount(1);
    t->setHeaderLabels({FromUtf8(gui_str(w, Pt_ARG_FS_LBL_NAME, FsLabel('n')))});
    AddDirItems(t, nullptr, CleanDir(FromUtf8(gui_str(w, Pt_ARG_FS_ROOT_DIR, "."))));
    return;
  }
  t->setRootIsDecorated(false);
  const QString format = FsFormat(gui_str(w, Pt_ARG_FS_FORMAT, ""));
  QStringList heads;
  for (QChar c : format) {
    long label = c == 'n' ? Pt_ARG_FS_LBL_NAME : c == 's' || c == 'k' ? Pt_ARG_FS_LBL_SIZE
                 : c == 'd' ? Pt_ARG_FS_LBL_DATE : c == 'p' ? Pt_ARG_FS_LBL_PERMISSIONS
                 : c == 'o' ? Pt_ARG_FS_LBL_OWNER : Pt_ARG_FS_LBL_GROUP;
    heads << FromUtf8(gui_str(w, label, FsLabel(c.toLatin1())));
  }
  t->setColumnCount((int)heads.size());
  t->setHeaderLabels(heads);
  QString current = FsCurrent(w);
  auto add = [&](const FsEntry& e, bool up) {
    auto* it = new QTreeWidgetItem(t);
    for (int i = 0; i < (int)format.size(); ++i) it->setText(i, FsColumn(e, format[i], up));
    it->setData(0, Qt::UserRole, up ? QStringLiteral("..") : e.name);
    it->setData(0, Qt::UserRole + 1, up || e.dir);
  };
  if (current != "/" && current != FsTreeRoot(w)) add(FsEntry{}, true);
  for (const FsEntry& e : FsList(current, true)) add(e, false);
  QStringList filters = FromUtf8(gui_str(w, Pt_ARG_FS_FILE_SPEC, "")).split(' ', Qt::SkipEmptyParts);
  if (!(gui_long(w, Pt_ARG_FS_FLAGS, 0) & Pt_FS_NO_FILES))
    for (const FsEntry& e : FsList(current, false, filters)) add(e, false);
  for (int i = 0; i < t->columnCount(); ++i) t->resizeColumnToContents(i);
}

// A click on a row: the callback with the item's path and the click count; a double click
// on a directory opens it first (never above the tree's root).
// The full path of a row: a directory made clean, a file in the directory shown; in the
// directory tree an item holds its full path.
QString FsItemPath(PtWidget* w, QTreeWidgetItem* it) {
  QString name = it->data(0, Qt::UserRole).toString();
  if (FsDirTree(w)) return name;
  QString current = FsCurrent(w);
  return it->data(0, Qt::UserRole + 1).toBool() ? CleanDir(QDir(current).filePath(name))
                                               : QDir(current).filePath(name);
}

void FileSelClicked(PtWidget* w, QTreeWidgetItem* it, int clicks) {
  if (!gui_alive(w) || w->updating || !it) return;
  bool is_dir = it->data(0, Qt::UserRole + 1).toBool();
  QString path = FsItemPath(w, it);
  // A double click in the directory tree opens or closes its branch (the tree view does that).
  const bool tree = FsDirTree(w);
  unsigned long reason = Pt_FS_NEW_ITEM;
  if (is_dir && clicks >= 2 && !tree) {
    if (!FsInside(FsTreeRoot(w), path)) return;
    gui_store_string(w, Pt_ARG_FS_ROOT_DIR, path.toUtf8().constData());
    FillFileSel(w);
    reason = Pt_FS_OPEN_DIR;
  }
  QByteArray u = path.toUtf8();
  gui_store_string(w, Pt_ARG_FS_SELECTED, u.constData());
  PhPointerEvent_t pe{};
  pe.buttons = Ph_BUTTON_SELECT;
  pe.click_count = (unsigned char)clicks;
  PhEvent_t ev{};
  ev.type = Ph_EV_BUT_RELEASE;
  ev.timestamp = PtEventTime();
  ev.data = &pe;
  PtFileSelCallback_t cb{gui_str(w, Pt_ARG_FS_SELECTED, ""), (int)reason, is_dir ? Pt_FS_DIR : Pt_FS_FILE};
  gui_invoke(w, Pt_CB_FS_SELECTION, reason, &ev, &cb);
}

// The menu a widget lies in through a container item of that menu; null outside menus.
// Activating such a widget is choosing an item: the menu goes down after its callbacks.
static QMenu* MenuHolding(PtWidget* w) {
  for (PtWidget* p = w ? w->parent : nullptr; p; p = p->parent) {
    if (p->cls->kind == GuiKind::Menu) return p->menu;
    if (p->cls->kind == GuiKind::Window) return nullptr;
  }
  return nullptr;
}

// Windows, containers and every widget the layer paints itself.
class Canvas : public QWidget {
 public:
  explicit Canvas(PtWidget* w, QWidget* parent) : QWidget(parent), w_(w) {}
  PtWidget* w_;
  QScrollBar* vbar = nullptr;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void closeEvent(QCloseEvent* e) override {
    bool allow = true;
    if (gui_alive(w_)) gui_window_event(w_, Ph_WM_CLOSE, 0, &allow);
    if (allow) e->accept();
    else e->ignore();
  }
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
  // A widget with rows to scroll takes the wheel; any other leaves it to its parent (a drawing
  // inside a scroll container: the container scrolls).
  void wheelEvent(QWheelEvent* e) override {
    if (vbar && vbar->maximum() > vbar->minimum()) {
      vbar->setValue(vbar->value() - e->angleDelta().y() / 4);
      e->accept();
      return;
    }
    e->ignore();
  }
};

void DrawListRows(Canvas* c, PtWidget* w, QPainter& p, const QRect& clip);

void Canvas::paintEvent(QPaintEvent* e) {
  if (!gui_alive(w_)) return;
  PtWidget* w = w_;
  QPainter p(this);
  GuiKind k = w->cls->kind;
  long fill = PtGetLong(w, Pt_ARG_FILL_COLOR);
  if (k == GuiKind::Window && (unsigned long)fill == 0xFFFFFFFFUL) fill = 0xC8C8C8;
  QRect r = rect();
  if ((unsigned long)fill != 0xFFFFFFFFUL && k != GuiKind::Rect && k != GuiKind::Ellipse)
    p.fillRect(e->rect(), ToQColor(fill));
  int bw = Border(w);
  long colour = PtGetLong(w, Pt_ARG_COLOR);
  // A repaint inside the border (a list's row) leaves the border as it is.
  bool inside = r.adjusted(bw, bw, -bw, -bw).contains(e->rect());
  if (bw > 0 && !inside && k != GuiKind::Rect && k != GuiKind::Ellipse && k != GuiKind::Line) {
    QColor light(0xF0, 0xF0, 0xF0), dark(0x70, 0x70, 0x70);
    for (int i = 0; i < bw; ++i) {
      QRect b = r.adjusted(i, i, -i - 1, -i - 1);
      p.setPen(light);
      p.drawLine(b.topLeft(), b.topRight());
      p.drawLine(b.topLeft(), b.bottomLeft());
      p.setPen(dark);
      p.drawLine(b.bottomLeft(), b.bottomRight());
      p.drawLine(b.topRight(), b.bottomRight());
    }
  }
  if (const char* title = gui_str(w, Pt_ARG_TITLE, nullptr)) {
    if (*title && k != GuiKind::Window) {
      p.setFont(FontOf(w, Pt_ARG_TITLE_FONT));
      p.setPen(ToQColor(colour));
      p.drawText(QRect(bw + 4, bw, r.width() - 2 * bw - 8, p.fontMetrics().height()),
                 Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(title));
    }
  }
  switch (k) {
    case GuiKind::Rect:
    case GuiKind::Ellipse: {
      QColor out = ToQColor(PtGetLong(w, Pt_ARG_COLOR));
      int lw = std::max<long>(1, gui_long(w, Pt_ARG_LINE_WIDTH, 1));
      p.setPen(QPen(out, lw));
      p.setBrush((unsigned long)fill == 0xFFFFFFFFUL ? QBrush(Qt::NoBrush) : QBrush(ToQColor(fill)));
      QRect in = r.adjusted(lw / 2, lw / 2, -(lw + 1) / 2, -(lw + 1) / 2);
      if (k == GuiKind::Rect) p.drawRect(in);
      else p.drawEllipse(in);
      break;
    }
    case GuiKind::Line:
      DrawLineShape(w, p, r, colour);
      break;
    case GuiKind::Bitmap: {
      p.setFont(FontOf(w));
      p.setPen(ToQColor(colour));
      QString t = QString::fromUtf8(gui_str(w, Pt_ARG_BITMAP_TEXT, ""));
      if (t.isEmpty()) t = QString::fromUtf8(gui_str(w, Pt_ARG_BITMAP_CAPS, ""));
      p.drawText(r, Qt::AlignCenter, t);
      break;
    }
    case GuiKind::GenList:
    case GuiKind::FileSel:
      DrawListRows(this, w, p, e->rect());
      break;
    default: break;
  }
  // The program's own drawing: raw widgets and custom classes, with the draw context.
  PtRawDrawF_t raw = k == GuiKind::Raw ? (PtRawDrawF_t)PtGetData(w, Pt_ARG_RAW_DRAW_F, nullptr) : nullptr;
  void (*draw_f)(PtWidget_t*, const PhRect_t*) = nullptr;
  for (PtWidgetClassRec* c = w->cls; c; c = c->base)
    if (c->methods.draw_f) { draw_f = c->methods.draw_f; break; }
  if (raw || draw_f) {
    PhRect_t damage{{(short)e->rect().left(), (short)e->rect().top()},
                    {(short)e->rect().right(), (short)e->rect().bottom()}};
    gui_draw_begin(&p, e->rect());
    if (raw) raw(w, &damage);
    if (draw_f && gui_alive(w)) draw_f(w, &damage);
    gui_draw_end();
  }
  if (gui_alive(w) && w->surface) p.drawImage(0, 0, *w->surface);
  // The picture is grabbed whole afterwards, so the first paint counts even when the window
  // system asked for a part only (a window larger than the screen). A paint within the window
  // counts as the window's: children that fill it (a scroll container) leave the window itself
  // nothing to paint.
  if (gui_alive(w)) {
    PtWidget* top = w;
    while (top && !(top->cls->kind == GuiKind::Window && (!top->parent || top->base_window)))
      top = top->parent;
    if (top) gui_screenshot_after_paint(top);
  }
}

void Canvas::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (!gui_alive(w_)) return;
  if (vbar) {
    vbar->setGeometry(width() - 16, 0, 16, height());
  }
  if (w_->cls->kind == GuiKind::Window && !w_->updating && isVisible()) {
    StoreDim(w_, width(), height());
    w_->dim_set = true;  // the operator's size stays
    bool allow = true;
    gui_window_event(w_, Ph_WM_RESIZE, 0, &allow);
    gui_invoke(w_, Pt_CB_RESIZE, 0, nullptr, nullptr);
  }
}

// ---- generic lists ----
int RowCount(PtWidget* w) {
  int n = 0;
  for (PtGenListItem_t* i = w->first_item; i; i = i->next) ++n;
  return n;
}
int TotalHeight(PtWidget* w) {
  int h = 0;
  for (PtGenListItem_t* i = w->first_item; i; i = i->next) h += std::max<int>(1, i->size.h);
  return h;
}
void UpdateScroll(Canvas* c, PtWidget* w) {
  if (!c->vbar) return;
  int bw = Border(w);
  int view = c->height() - 2 * bw;
  int total = TotalHeight(w);
  c->vbar->setVisible(total > view);
  c->vbar->setRange(0, std::max(0, total - view));
  c->vbar->setPageStep(std::max(1, view));
}

void DrawListRows(Canvas* c, PtWidget* w, QPainter& p, const QRect& clip) {
  int bw = Border(w);
  int width = c->width() - 2 * bw - (c->vbar && c->vbar->isVisible() ? 16 : 0);
  int y = bw - (c->vbar ? c->vbar->value() : 0);
  void (*draw)(PtWidget_t*, PtGenListItem_t*, unsigned, unsigned, const PhRect_t*) = nullptr;
  for (PtWidgetClassRec* k = w->cls; k; k = k->base)
    if (k->methods.list_draw_f) { draw = k->methods.list_draw_f; break; }
  QColor sel = ToQColor(gui_long(w, Pt_ARG_SELECTION_FILL_COLOR, kDefaultSelectionFill));
  unsigned index = 0;
  p.save();
  p.setClipRect(QRect(bw, bw, width, c->height() - 2 * bw));
  QRect inner = clip.intersected(QRect(bw, bw, width, c->height() - 2 * bw));
  for (PtGenListItem_t* it = w->first_item; it; it = it->next, ++index) {
    int h = std::max<int>(1, it->size.h);
    QRect row(bw, y, width, h);
    if (row.bottom() >= clip.top() && row.top() <= clip.bottom() && row.bottom() >= bw) {
      if (it->flags & Pt_LIST_ITEM_SELECTED) p.fillRect(row, sel);
      if (draw) {
        // One draw frame per row: what the hook leaves on the painter (its clips above all)
        // is undone before the next row's selection fill.
        gui_draw_begin(&p, inner);
        PhRect_t where{{(short)row.left(), (short)row.top()}, {(short)row.right(), (short)row.bottom()}};
        draw(w, it, index + 1, 1, &where);
        gui_draw_end();
      }
      it->flags &= ~Pt_LIST_ITEM_DAMAGED;
    }
    y += h;
    if (y > clip.bottom() + 1) break;
  }
  p.restore();
}

void ListSelectAt(PtWidget* w, Canvas* c, const QPoint& pos, PhEvent_t* ev, int clicks) {
  int bw = Border(w);
  int y = bw - (c->vbar ? c->vbar->value() : 0);
  int index = 0;
  for (PtGenListItem_t* it = w->first_item; it; it = it->next) {
    ++index;
    int h = std::max<int>(1, it->size.h);
    if (pos.y() >= y && pos.y() < y + h) {
      for (PtGenListItem_t* o = w->first_item; o; o = o->next) o->flags &= ~(Pt_LIST_ITEM_SELECTED | Pt_LIST_ITEM_CURRENT);
      it->flags |= Pt_LIST_ITEM_SELECTED | Pt_LIST_ITEM_CURRENT;
      c->update();
      int column = 0;
      const PtListColumn_t* cols = nullptr;
      int nc = PtGenListColumns(w, &cols);
      for (int i = 0; i < nc; ++i)
        if (pos.x() >= cols[i].from && pos.x() <= cols[i].to) column = i;
      int subtype = clicks > 1 ? Pt_LIST_SELECTION_FINAL : Pt_LIST_SELECTION_BROWSE;
      bool custom = false;
      for (PtWidgetClassRec* k = w->cls; k; k = k->base)
        if (k->methods.list_selection_f) {
          k->methods.list_selection_f(w, it, index, column, 1, subtype, ev);
          custom = true;
          break;
        }
      if (!custom) {
        PtListCallback_t cb{};
        cb.item_pos = (unsigned short)index;
        cb.sel_items = 1;
        gui_invoke(w, Pt_CB_SELECTION, subtype, ev, &cb);
      }
      return;
    }
    y += h;
  }
}

void Canvas::mousePressEvent(QMouseEvent* e) {
  if (!gui_alive(w_)) return;
  GuiKind k = w_->cls->kind;
  if (k == GuiKind::GenList) {
    PhEvent_t ev{};
    PhPointerEvent_t pe{};
    gui_fill_pointer_event(w_, e->position(), e->globalPosition(), e->button(), e->buttons(),
                           e->modifiers(), e->type() == QEvent::MouseButtonDblClick ? 2 : 1, &ev,
                           &pe, Ph_EV_BUT_PRESS);
    ListSelectAt(w_, this, e->position().toPoint(), &ev, pe.click_count);
    return;
  }
  // Selectable labels and plain widgets activate on the select button, on every button
  // with Pt_ALL_BUTTONS.
  if ((Flags(w_) & Pt_SELECTABLE) && (e->button() == Qt::LeftButton || (Flags(w_) & Pt_ALL_BUTTONS))) {
    PhEvent_t ev{};
    PhPointerEvent_t pe{};
    gui_fill_pointer_event(w_, e->position(), e->globalPosition(), e->button(), e->buttons(),
                           e->modifiers(), e->type() == QEvent::MouseButtonDblClick ? 2 : 1, &ev,
                           &pe, Ph_EV_BUT_PRESS);
    if (Flags(w_) & Pt_TOGGLE) {
      SetFlagBits(w_, Pt_SET, !(Flags(w_) & Pt_SET));
      update();
    }
    QPointer<QMenu> menu = MenuHolding(w_);
    gui_invoke(w_, Pt_CB_ACTIVATE, Pt_CB_ACTIVATE_POINTER, &ev, nullptr);
    if (menu) menu->hide();
    return;
  }
  QWidget::mousePressEvent(e);
}

// Labels that activate when selectable (menu items, report labels).
class Label : public QLabel {
 public:
  Label(PtWidget* w, QWidget* parent) : QLabel(parent), w_(w) {}
  PtWidget* w_;
  int clicks_ = 1;

 protected:
  // The release that ends a double click activates with a click count of 2.
  // (The base class passes a double click on as a press.)
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    QLabel::mouseDoubleClickEvent(e);
    clicks_ = 2;
  }
  void mousePressEvent(QMouseEvent* e) override {
    clicks_ = 1;
    // A selectable label arms on the press, as a button does.
    if (gui_alive(w_) && (Flags(w_) & Pt_SELECTABLE) && e->button() == Qt::LeftButton)
      gui_invoke(w_, Pt_CB_ARM, 0, nullptr, nullptr);
    QLabel::mousePressEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (gui_alive(w_) && (Flags(w_) & Pt_SELECTABLE) &&
        (e->button() == Qt::LeftButton || (Flags(w_) & Pt_ALL_BUTTONS)) &&
        rect().contains(e->position().toPoint())) {
      PhEvent_t ev{};
      PhPointerEvent_t pe{};
      gui_fill_pointer_event(w_, e->position(), e->globalPosition(), e->button(), e->buttons(),
                             e->modifiers(), clicks_, &ev, &pe, Ph_EV_BUT_RELEASE);
      clicks_ = 1;
      if (Flags(w_) & Pt_TOGGLE) SetFlagBits(w_, Pt_SET, !(Flags(w_) & Pt_SET));
      QPointer<QMenu> menu = MenuHolding(w_);
      gui_invoke(w_, Pt_CB_ACTIVATE, Pt_CB_ACTIVATE_POINTER, &ev, nullptr);
      if (menu) menu->hide();
      return;
    }
    QLabel::mouseReleaseEvent(e);
  }
};

// A combo box whose list, opened, is as wide as its widest item (never narrower than the box,
// never wider than the screen), so that a long item is read whole instead of cut in its middle.
class ComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;

  void showPopup() override {
    QAbstractItemView* list = view();
    int wanted = list->sizeHintForColumn(0) + 2 * list->frameWidth();
    if (count() > maxVisibleItems())  // a scroll bar beside the items
      wanted += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    if (QScreen* s = screen()) {
      // The list's frame around it takes its share of the screen too.
      QWidget* frame = list->parentWidget();
      QMargins around = frame->contentsMargins();
      if (QLayout* l = frame->layout()) around += l->contentsMargins();
      wanted = std::min(wanted, s->availableGeometry().width() - around.left() - around.right());
    }
    list->setMinimumWidth(wanted > width() ? wanted : 0);
    QComboBox::showPopup();
  }
};

// One-line text fields: leaving a field whose text the operator changed activates it. A
// field flagged Pt_SELECTABLE and Pt_ALL_BUTTONS also activates on the release of any
// pointer button over it (after the select button placed the caret), with the pointer event.
class TextLine : public QLineEdit {
 public:
  TextLine(PtWidget* w, QWidget* parent) : QLineEdit(parent), w_(w) {}
  PtWidget* w_;
  bool changed = false;  // edited since the last activation
  bool verifying = false;  // the program's check of an edit runs, the edit not yet in the text
  bool caret_placed = false;  // that check placed the caret itself (Pt_ARG_CURSOR_POSITION)
  // The selection, or the caret, as it was before the edit under way: Qt tells the edit's text
  // before its caret and selection.
  int held_from = 0, held_to = 0;

 protected:
  bool ClickActivates() const {
    long f = gui_alive(w_) ? Flags(w_) : 0;
    return (f & Pt_SELECTABLE) && (f & Pt_ALL_BUTTONS);
  }
  void contextMenuEvent(QContextMenuEvent* e) override {
    if (ClickActivates()) e->accept();
    else QLineEdit::contextMenuEvent(e);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton && ClickActivates()) e->accept();
    else QLineEdit::mousePressEvent(e);
    if (gui_alive(w_) && w_->focus_by_press) {
      w_->focus_by_press = false;
      w_->focus_told = true;
      gui_store_long(w_, Pt_ARG_CURSOR_POSITION, cursorPosition());
      // The focus tells of the press that gave it (which button, which keys held).
      PhEvent_t ev{};
      PhPointerEvent_t pe{};
      gui_fill_pointer_event(w_, e->position(), e->globalPosition(), e->button(), e->buttons(),
                             e->modifiers(), 1, &ev, &pe, Ph_EV_BUT_PRESS);
      gui_invoke(w_, Pt_CB_GOT_FOCUS, 0, &ev, nullptr);
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) QLineEdit::mouseReleaseEvent(e);
    if (!ClickActivates() || !rect().contains(e->position().toPoint())) return;
    PhEvent_t ev{};
    PhPointerEvent_t pe{};
    gui_fill_pointer_event(w_, e->position(), e->globalPosition(), e->button(), e->buttons(),
                           e->modifiers(), 1, &ev, &pe, Ph_EV_BUT_RELEASE);
    gui_invoke(w_, Pt_CB_ACTIVATE, Pt_CB_ACTIVATE_POINTER, &ev, nullptr);
  }
  // A box the program's check of an edit shows (a refusal told as it is typed) takes the window
  // while the text is still the one from before the edit: the field is not left by the operator
  // and nothing is taken from it ("12" taken of "12,5" being typed). It stays changed, to be
  // activated with the text as it then is.
  void focusOutEvent(QFocusEvent* e) override {
    QLineEdit::focusOutEvent(e);
    if (verifying) return;
    if (!changed || !gui_alive(w_) || w_->updating || e->reason() == Qt::PopupFocusReason) return;
    changed = false;
    PtTextCallback_t cb{};
    cb.text = gui_str(w_, Pt_ARG_TEXT_STRING, "");
    cb.length = (int)std::strlen(cb.text);
    gui_invoke(w_, Pt_CB_ACTIVATE, Pt_CHANGE_ACTIVATE, nullptr, &cb);
  }
};

// The input of a toggle's activation under way: the program's own setting carries none.
struct ToggleInput {
  PhEvent_t* cause = nullptr;
};

// Toggles (check boxes and on/off buttons) as the operator meets them: a click anywhere in the
// rectangle works it, not only on the box and its words; the menu button's press works one
// flagged Pt_ALL_BUTTONS, as every other widget of the layer takes it (elsewhere a right click
// on a check box changes nothing); the activation carries the event that caused it (the button,
// the keys held), which programs read (a tool chosen with the menu button or with Shift does
// more). A toggle whose Pt_SELECTABLE is cleared takes no click and no key.
template <class Base>
class Toggle : public Base, public ToggleInput {
 public:
  Toggle(PtWidget* w, QWidget* parent) : Base(parent), w_(w) {}
  PtWidget* w_;

 protected:
  bool Selectable() const { return gui_alive(w_) && (Flags(w_) & Pt_SELECTABLE); }
  bool AllButtons() const { return gui_alive(w_) && (Flags(w_) & Pt_ALL_BUTTONS); }
  bool hitButton(const QPoint& pos) const override { return Selectable() && this->rect().contains(pos); }
  // Works the toggle as a click does, with ev as its cause.
  void Work(PhEvent_t* ev) {
    QPointer<QWidget> self(this);
    cause = ev;
    this->click();
    if (self) cause = nullptr;
  }
  void Pointer(QMouseEvent* e, unsigned long type, PhEvent_t* ev, PhPointerEvent_t* pe) {
    gui_fill_pointer_event(w_, e->position(), e->globalPosition(), e->button(), e->buttons(),
                           e->modifiers(), clicks_, ev, pe, type);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->type() != QEvent::MouseButtonDblClick) clicks_ = 1;
    if (!Selectable()) return e->accept();
    if (e->button() == Qt::RightButton) {
      if (!AllButtons()) return e->ignore();
      e->accept();
      PhEvent_t ev{};
      PhPointerEvent_t pe{};
      Pointer(e, Ph_EV_BUT_PRESS, &ev, &pe);
      Work(&ev);
      return;
    }
    Base::mousePressEvent(e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    clicks_ = 2;
    Base::mouseDoubleClickEvent(e);  // a press again
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!Selectable()) return e->accept();
    PhEvent_t ev{};
    PhPointerEvent_t pe{};
    Pointer(e, Ph_EV_BUT_RELEASE, &ev, &pe);
    QPointer<QWidget> self(this);
    cause = &ev;
    Base::mouseReleaseEvent(e);
    if (self) cause = nullptr;
  }
  void contextMenuEvent(QContextMenuEvent* e) override {
    // The menu button's press has worked the toggle: no menu of the widgets under it.
    if (Selectable() && AllButtons()) e->accept();
    else Base::contextMenuEvent(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (!Selectable()) return e->ignore();
    Base::keyPressEvent(e);
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    if (!Selectable()) return e->ignore();
    PhEvent_t ev{};
    PhKeyEvent_t kev{};
    gui_fill_key_event(e, &ev, &kev);
    QPointer<QWidget> self(this);
    cause = &ev;
    Base::keyReleaseEvent(e);
    if (self) cause = nullptr;
  }
  bool event(QEvent* e) override {
    // Its hot key too.
    if (e->type() == QEvent::Shortcut && !Selectable()) return true;
    return Base::event(e);
  }

 private:
  int clicks_ = 1;
};

// A choice-only combo box shows its text: the item of that text made current, or, when no item
// has it, the text itself over no current item. Its selection follows what it shows. A text
// never given (or emptied) shows the selected item, if any.
void SyncSelectionIndexes(PtWidget* w, const std::vector<unsigned short>& sel);
void ShowChoice(PtWidget* w, QComboBox* cb) {
  QSignalBlocker b(cb);
  const QString t = Text(w);
  int i = t.isEmpty() ? -1 : cb->findText(t, Qt::MatchExactly);
  if (t.isEmpty()) {
    long sel = gui_long(w, Pt_ARG_CBOX_SEL_ITEM, 0);
    if (sel > 0 && sel <= cb->count()) i = (int)sel - 1;
  }
  cb->setCurrentIndex(i);
  cb->setPlaceholderText(i < 0 ? t : QString());
  if (i >= 0) {
    QByteArray u = cb->itemText(i).toUtf8();
    gui_store_string(w, Pt_ARG_TEXT_STRING, u.constData());
    gui_store_long(w, Pt_ARG_CBOX_SEL_ITEM, i + 1);
    SyncSelectionIndexes(w, {(unsigned short)(i + 1)});
  } else if (!t.isEmpty()) {
    gui_store_long(w, Pt_ARG_CBOX_SEL_ITEM, 0);
    SyncSelectionIndexes(w, {});
  }
}

// Fills a list or combo box from the kept items.
void RefillItems(PtWidget* w) {
  GuiValue* v = gui_find(w, Pt_ARG_ITEMS);
  QStringList items;
  if (v)
    for (auto& s : v->items) items << QString::fromUtf8(s.c_str());
  if (auto* lw = qobject_cast<QListWidget*>(w->qw.data())) {
    QSignalBlocker b(lw);
    lw->clear();
    lw->addItems(items);
  } else if (auto* cb = qobject_cast<QComboBox*>(w->qw.data())) {
    QSignalBlocker b(cb);
    cb->clear();
    cb->addItems(items);
    if (!cb->isEditable()) return ShowChoice(w, cb);  // the text shown stays shown
    long sel = gui_long(w, Pt_ARG_CBOX_SEL_ITEM, 0);
    cb->setCurrentIndex(sel > 0 && sel <= items.size() ? (int)sel - 1 : -1);
    cb->setEditText(FromUtf8(gui_str(w, Pt_ARG_TEXT_STRING, "")));
  }
}

void SyncSelectionIndexes(PtWidget* w, const std::vector<unsigned short>& sel) {
  GuiValue& v = w->res[Pt_ARG_SELECTION_INDEXES];
  v.kind = Pt_KIND_ARRAY;
  v.bytes.assign((const char*)sel.data(), (const char*)(sel.data() + sel.size()));
  v.len = (intptr_t)sel.size();
}

void ApplyPalette(PtWidget* w) {
  QWidget* q = w->qw;
  if (!q) return;
  GuiKind k = w->cls->kind;
  QPalette pal = q->palette();
  if (GuiValue* c = gui_find(w, k == GuiKind::NumericInteger || k == GuiKind::NumericFloat
                                    ? Pt_ARG_NUMERIC_TEXT_COLOR : Pt_ARG_COLOR);
      c || gui_find(w, Pt_ARG_COLOR)) {
    QColor col = ToQColor(c ? c->num : gui_long(w, Pt_ARG_COLOR, 0));
    pal.setColor(QPalette::WindowText, col);
    pal.setColor(QPalette::ButtonText, col);
    pal.setColor(QPalette::Text, col);
  }
  if (GuiValue* f = gui_find(w, Pt_ARG_FILL_COLOR)) {
    if ((unsigned long)f->num != 0xFFFFFFFFUL) {
      QColor col = ToQColor(f->num);
      pal.setColor(QPalette::Window, col);
      pal.setColor(QPalette::Button, col);
      pal.setColor(QPalette::Base, col);
      if (!dynamic_cast<Canvas*>(q)) q->setAutoFillBackground(true);
    }
  }
  // A set button with its armed fill on shows the armed colour (the node buttons of a node
  // selector); unset it shows its fill again.
  if (gui_find(w, Pt_ARG_ARM_COLOR) && (k == GuiKind::Button || k == GuiKind::ToggleButton)) {
    bool armed = (Flags(w) & Pt_SET) && gui_long(w, Pt_ARG_ARM_FILL, 0) != 0;
    GuiValue* f = gui_find(w, Pt_ARG_FILL_COLOR);
    QColor col = armed ? ToQColor(gui_long(w, Pt_ARG_ARM_COLOR, 0))
                 : f   ? ToQColor(f->num)
                       : QApplication::palette(q).color(QPalette::Button);
    pal.setColor(QPalette::Button, col);
  }
  q->setPalette(pal);
}

// The pointer arrow drawn at twice the usual size: black with a white edge.
QCursor BigPointerCursor() {
  static const QCursor cursor = [] {
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF arrow[] = {{1, 1}, {1, 33}, {9, 25}, {15, 38}, {21, 35}, {15, 23}, {26, 23}};
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::black);
    p.drawPolygon(arrow, 7);
    p.end();
    return QCursor(pixmap, 1, 1);
  }();
  return cursor;
}

// Enter in a combo box's text activates the combo box, as Enter in a text field does (with its
// text). Its field is made anew whenever the box becomes editable again: connected once each.
void ConnectComboEnter(PtWidget* w, QComboBox* c) {
  QLineEdit* e = c->lineEdit();
  if (!e || e->property("dovrel_enter").toBool()) return;
  e->setProperty("dovrel_enter", true);
  QObject::connect(e, &QLineEdit::returnPressed, [w, e]() {
    if (!gui_alive(w) || w->updating) return;
    // The key passes the field twice (the combo box hands it on to its field): one activation.
    // The mark is taken off once the key has passed, after the callbacks: one that tells
    // something in a box runs the box's loop meanwhile, and the key's second pass comes after.
    if (e->property("dovrel_entered").toBool()) return;
    e->setProperty("dovrel_entered", true);
    const QPointer<QLineEdit> field(e);
    PtTextCallback_t cb{};
    cb.text = gui_str(w, Pt_ARG_TEXT_STRING, "");
    cb.length = (int)std::strlen(cb.text);
    gui_invoke(w, Pt_CB_ACTIVATE, Pt_CB_ACTIVATE_KEY, nullptr, &cb);
    if (field) QTimer::singleShot(0, field, [field]() {
      if (field) field->setProperty("dovrel_entered", false);
    });
  });
}

// Numbers in the spin boxes are shown and read in the one form the rest of the suite writes
// them (a decimal point, no group separators), whatever the user's locale: Qt would otherwise
// show "3,50" beside texts that say 3.50, and refuse a typed point.
void SetNumberLocale(QAbstractSpinBox* box) {
  QLocale c = QLocale::c();
  c.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
  box->setLocale(c);
}

// Whether a number field takes the text it shows as Enter or leaving it would read it (after
// the box's own mending): an emptied field, a number below its least, a fraction in a whole
// field is none it takes.
bool TakesShown(const QAbstractSpinBox* box) {
  QString text = box->text();
  int pos = int(text.size());
  if (box->validate(text, pos) == QValidator::Acceptable) return true;
  box->fixup(text);
  pos = int(text.size());
  return box->validate(text, pos) == QValidator::Acceptable;
}

// Ctrl+Tab or Ctrl+Shift+Tab in a field on a panel of a panel group: the key switches the panel,
// hiding the field with its text.
bool SwitchesPanel(const QWidget* box, const QKeyEvent* e) {
  if ((e->key() != Qt::Key_Tab && e->key() != Qt::Key_Backtab) || !(e->modifiers() & Qt::ControlModifier))
    return false;
  for (const QWidget* q = box->parentWidget(); q && !q->isWindow(); q = q->parentWidget())
    if (qobject_cast<const QTabWidget*>(q)) return true;
  return false;
}

// A number field's refusal of the text it shows, told in words over its window: what the field
// takes (a whole number or a number, within its least and greatest where the program set them:
// low and high empty where not) and the text refused. The one wording of every number field.
void TellRefusedNumber(QAbstractSpinBox* box, bool whole, const QString& low, const QString& high,
                       const QString& typed, const QString& back = QString()) {
  QString takes = whole ? QString::fromUtf8("целое число") : QString::fromUtf8("число");
  if (!low.isEmpty() && !high.isEmpty())
    takes += QString::fromUtf8(" от %1 до %2").arg(low, high);
  else if (!low.isEmpty())
    takes += QString::fromUtf8(" не меньше %1").arg(low);
  else if (!high.isEmpty())
    takes += QString::fromUtf8(" не больше %1").arg(high);
  const QString shown = typed.trimmed();
  bool fraction = false;
  if (whole)
    for (QChar c : shown) fraction = fraction || c == u',' || c == u'.';
  QString refused;
  if (shown.isEmpty()) refused = QString::fromUtf8("пустое поле не принято");
  else if (fraction) refused = QString::fromUtf8("дробное «%1» не принято").arg(typed);
  else refused = QString::fromUtf8("«%1» не принято").arg(typed);
  QString text = QString::fromUtf8("В это поле вводится %1: %2.").arg(takes, refused);
  if (!back.isEmpty()) text += QString::fromUtf8(" В поле возвращено прежнее значение %1.").arg(back);
  PtWidget* w = gui_widget_of(box);
  PtBeep();
  PtNotice(w ? PtGetWindow(w) : nullptr, nullptr, nullptr, nullptr, text.toUtf8().constData(),
           nullptr, "OK", nullptr, 0);
}

// A number field showing a text it does not take, left for another widget of its own window by
// a click or Tab, tells so in words: not when the window goes or hides (the focus leaves with
// another reason), nor for another window or the box that tells it.
bool TellsOnLeaving(const QWidget* box, const QFocusEvent* e) {
  const Qt::FocusReason r = e->reason();
  if (r != Qt::MouseFocusReason && r != Qt::TabFocusReason && r != Qt::BacktabFocusReason) return false;
  const QWidget* to = QApplication::focusWidget();
  const QWidget* win = box->window();
  if (!to || to == box || box->isAncestorOf(to) || to->window() != win) return false;
  if (!win->isVisible() || !box->isVisible()) return false;
  PtWidget* w = gui_widget_of(box);
  return w && gui_alive(PtGetWindow(w));
}

// A menu item chosen while a number field of the item's window (of the window with the keyboard,
// for a menu of none) shows a text it does not take: refused there in words as Enter is, the
// typing kept, and the command not run; it would act on the value the field held before. A
// command that takes no value of the window (PtMenuItemLeavesValues) runs.
bool MenuCommandRefused(PtWidget* item) {
  if (item->leaves_values) return false;
  PtWidget* win = PtGetWindow(item);
  PtWidget* focus = gui_widget_of(QApplication::focusWidget());
  if (!win && focus) win = PtGetWindow(focus);
  if (!gui_alive(win)) return false;
  if (focus && PtGetWindow(focus) != win) focus = nullptr;
  return gui_hotkey_refused(win, focus, item);
}

// The press whose focus change was told in a box acts on nothing: the operator clicks again,
// knowing the field went back to its value. Armed once told, for the press under way in that
// window (it reaches its widget after the focus moved); disarmed when the loop runs again.
// A press that acts and leaves the focus in a number field showing a text it does not take (an
// up-down's arrow, a selectable label or drawing, a widget with handlers of the pointer: none
// takes the focus on a click) is refused there in words as Enter is, the typing kept, and acts
// on nothing: it would act on the value the field held before. The dialog's Cancel still goes.
class PressAfterRefusal : public QObject {
 public:
  using QObject::QObject;
  static void Arm(QWidget* window) {
    window_ = window;
    QTimer::singleShot(0, [] { window_ = nullptr; });
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (!o->isWidgetType()) return false;
    auto* pressed = static_cast<QWidget*>(o);
    const bool release = e->type() == QEvent::MouseButtonRelease;
    if (!release && e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick)
      return false;
    const Qt::MouseButton button = static_cast<QMouseEvent*>(e)->button();
    // The release of a press that acted on nothing does not either (a label acts on it).
    if (release) {
      if (!released_ || pressed != released_ || button != released_button_) return false;
      released_ = nullptr;
      return true;
    }
    // A press of that button again: its release went by already. It comes while the box that
    // refused the press is up (the operator lets the button go at once), to a window the box
    // blocks, which drops it; waited for still, it would be the release of this press.
    if (button == released_button_) released_ = nullptr;
    const QPointer<QWidget> alive(pressed);
    if (window_ ? pressed->window() != window_
                : !LeavesFocusInRefused(pressed, static_cast<QMouseEvent*>(e)))
      return false;
    window_ = nullptr;
    released_ = alive;
    released_button_ = button;
    return true;
  }

 private:
  // Whether the press reaches a widget that acts on it: a button (a toggle that takes clicks),
  // a selectable label or drawing, raw handlers of the press, menu callbacks on the menu button,
  // a panel group's tab other than the one shown (it switches the panel, hiding the field there),
  // a row of a list the program draws (it chooses the row).
  static bool Acts(PtWidget* w, QWidget* pressed, const QMouseEvent* e) {
    if (PtWidgetIsBlocked(w)) return false;
    const long flags = Flags(w);
    const GuiKind k = w->cls->kind;
    if (auto* bar = qobject_cast<QTabBar*>(pressed); bar && k == GuiKind::PanelGroup) {
      const int tab = bar->tabAt(e->position().toPoint());
      return tab >= 0 && tab != bar->currentIndex() && bar->isTabEnabled(tab);
    }
    if (k == GuiKind::GenList && pressed == w->qw) return true;
    for (QWidget* q = pressed; q; q = q->parentWidget()) {
      if (auto* b = qobject_cast<QAbstractButton*>(q))
        return b->isEnabled() &&
               ((k != GuiKind::ToggleButton && k != GuiKind::OnOffButton) || (flags & Pt_SELECTABLE));
      if (q == w->qw) break;
    }
    if (flags & Pt_SELECTABLE) return true;
    if (e->button() == Qt::RightButton && gui_has_callbacks(w, Pt_CB_MENU)) return true;
    for (PtWidget* t = w; t; t = t->parent) {
      for (const PtRawCallback_t& r : t->raw)
        if (r.event_mask & Ph_EV_BUT_PRESS) return true;
      if (t->cls->kind == GuiKind::Window || t->cls->kind == GuiKind::Menu) break;
    }
    return false;
  }
  // A press that left the focus where it was (a widget that takes it on a click has it already),
  // or chose an item of a menu's panel (its widgets are the menu's items).
  static bool LeavesFocusInRefused(QWidget* pressed, const QMouseEvent* e) {
    if (qobject_cast<QMenu*>(pressed->window())) {
      PtWidget* item = gui_widget_of(pressed);
      return gui_alive(item) && item->cls->kind != GuiKind::Menu && Acts(item, pressed, e) &&
             MenuCommandRefused(item);
    }
    QWidget* focus = QApplication::focusWidget();
    QAbstractSpinBox* box = nullptr;
    for (QWidget* q = focus; q && !box; q = q->isWindow() ? nullptr : q->parentWidget())
      box = qobject_cast<QAbstractSpinBox*>(q);
    if (!box || box == pressed || box->isAncestorOf(pressed) || pressed->window() != box->window())
      return false;
    PtWidget* field = gui_widget_of(box);
    PtWidget* target = gui_widget_of(pressed);
    PtWidget* win = field ? PtGetWindow(field) : nullptr;
    if (!gui_alive(win) || !gui_alive(target) || !Acts(target, pressed, e)) return false;
    return gui_hotkey_refused(win, field, target);
  }

  static inline QPointer<QWidget> window_;
  static inline QPointer<QWidget> released_;  // the widget of a press that acted on nothing
  static inline Qt::MouseButton released_button_ = Qt::NoButton;  // and its button
};

// The real-number spin box. A decimal comma typed or pasted is the decimal point the operator
// meant ("3,5" is 3.5, never 35). What is inserted (typed or pasted) and is no number as a whole
// is kept as far as it is one, as the integer fields keep theirs: a paste of "12a" gives 12;
// an insert with nothing of a number changes nothing.
class RealSpin : public QDoubleSpinBox {
 public:
  explicit RealSpin(QWidget* parent) : QDoubleSpinBox(parent) {
    SetNumberLocale(this);
    shown_ = lineEdit()->text();
    QObject::connect(lineEdit(), &QLineEdit::textChanged, [this](const QString& t) { shown_ = t; });
    // A text the field does not take typed (emptied, a number below its least): the box, and the
    // program, go back to the value held before this typing, never one met on the way ("45" on
    // the way to "4"); the field keeps the text as typed.
    QObject::connect(lineEdit(), &QLineEdit::textEdited, [this](const QString& text) {
      if (TakesShown(this) || value() == kept_) return;
      const int at = lineEdit()->cursorPosition();
      setValue(kept_);
      if (lineEdit()->text() != text) {
        lineEdit()->setText(text);
        lineEdit()->setCursorPosition(at);
      }
    });
  }

  // Enter, or leaving the box after a change, once the box has taken what was typed (the
  // program's activate callbacks, with the reason's subtype).
  std::function<void(unsigned long)> entered;
  bool changed = false;  // changed by the operator since the last activation
  bool shortest = false;  // Pt_NUMERIC_SHORTEST: no trailing zero shown

  QString textFromValue(double value) const override {
    QString text = QDoubleSpinBox::textFromValue(value);
    if (!shortest || !text.contains(u'.')) return text;
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
    return text;
  }

  QValidator::State validate(QString& input, int& pos) const override {
    QString text = Points(input);
    QValidator::State state = QDoubleSpinBox::validate(text, pos);
    if (state != QValidator::Invalid) {
      input = text;
      return state;
    }
    // The insert: what differs from the text shown before.
    const QString& before = shown_;
    qsizetype head = 0;
    while (head < before.size() && head < input.size() && before[head] == input[head]) ++head;
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < input.size() - head &&
           before[before.size() - 1 - tail] == input[input.size() - 1 - tail])
      ++tail;
    const QString inserted = input.mid(head, input.size() - head - tail);
    qsizetype kept = 0;
    while (kept < inserted.size() && QStringLiteral("0123456789+-.,eE").contains(inserted[kept])) ++kept;
    if (kept == 0 || kept == inserted.size()) return QValidator::Invalid;
    QString cut = Points(before.left(head) + inserted.left(kept) + before.mid(before.size() - tail));
    int at = int(head + kept);
    state = QDoubleSpinBox::validate(cut, at);
    if (state == QValidator::Invalid) return state;
    input = cut;
    pos = at;
    return state;
  }

 private:
  // The text with a decimal comma between the prefix and the suffix made the point.
  QString Points(const QString& text) const {
    const qsizetype from = text.startsWith(prefix()) ? prefix().size() : 0;
    const qsizetype to = text.endsWith(suffix()) ? text.size() - suffix().size() : text.size();
    QString out = text;
    for (qsizetype i = from; i < to; ++i)
      if (out[i] == u',') out[i] = u'.';
    return out;
  }

  // Enter on a text the field does not take (emptied, a number below its least) is refused in
  // words, the text kept as typed for the operator to mend, and nothing activated: the box would
  // put back the number it held and hand that on as if it had been typed. So is the key that
  // switches the panel the field is on.
  void keyPressEvent(QKeyEvent* e) override {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if ((enter || SwitchesPanel(this, e)) && !TakesShown(this)) {
      Tell(cleanText());
      return;
    }
    QDoubleSpinBox::keyPressEvent(e);
    if (enter) changed = false;
    if (enter) kept_ = value();
    if (enter && entered) entered(Pt_CB_ACTIVATE_KEY);
  }
  // Back from a pop-up menu, the typing goes on: the value to go back to stays the one taken
  // last (the menu took nothing of what the field shows).
  void focusInEvent(QFocusEvent* e) override {
    if (e->reason() != Qt::PopupFocusReason && TakesShown(this)) kept_ = value();
    QDoubleSpinBox::focusInEvent(e);
  }
  void stepBy(int steps) override {
    QDoubleSpinBox::stepBy(steps);
    kept_ = value();
  }
  // Left after the operator changed it: activated as a text field is. Left for the box that
  // tells a refusal, or for another window, a text it does not take stays as typed; left
  // otherwise, the field goes back to the value it held before that text was typed, and is not
  // activated (what it holds meanwhile is no number the operator finished typing).
  // Left for another widget of the window by a click or Tab, that is told in words with the
  // value put back, and the press that left it acts on nothing.
  void focusOutEvent(QFocusEvent* e) override {
    const bool taken = TakesShown(this);
    if (!taken && (telling_ || e->reason() == Qt::ActiveWindowFocusReason ||
                   e->reason() == Qt::PopupFocusReason)) {
      QWidget::focusOutEvent(e);
      return;
    }
    const QString typed = cleanText();
    const bool tell = !taken && TellsOnLeaving(this, e);
    if (!taken && value() != kept_) setValue(kept_);
    QDoubleSpinBox::focusOutEvent(e);
    if (!taken) changed = false;
    if (tell) {
      const QPointer<QWidget> win(window());
      if (Tell(typed, cleanText()) && win && e->reason() == Qt::MouseFocusReason) PressAfterRefusal::Arm(win);
      return;
    }
    if (!changed || e->reason() == Qt::PopupFocusReason) return;
    changed = false;
    if (entered) entered(Pt_CHANGE_ACTIVATE);
  }
  // Whether the field is still there after the box.
  bool Tell(const QString& typed, const QString& back = QString()) {
    const bool low = minimum() > -1e9, high = maximum() < 1e9;
    const QPointer<RealSpin> self(this);
    telling_ = true;
    TellRefusedNumber(this, false, low ? textFromValue(minimum()) : QString(),
                      high ? textFromValue(maximum()) : QString(), typed, back);
    if (!self) return false;
    telling_ = false;
    return true;
  }

 public:
  // A value set by the program: the one a text refused on leaving goes back to.
  void Held(double value) { kept_ = value; }

 private:
  QString shown_;
  double kept_ = 0;        // the value held before the number being typed (or pasted)
  bool telling_ = false;   // the box that tells a refusal is up
};

// The whole-number spin box. A comma or a point is no part of a whole number: Qt would take
// "1,5" in a field of four digits or more as 15 (a group separator), the field still showing
// 1,5, and a separator dropped alone, silently, made "12,5" read 125. A fraction typed is
// refused in words and kept in the field as typed, for the operator to mend: while the field
// shows it, the box holds (and the program has) the value it held before that number was typed,
// so that nothing of the fraction is taken; Enter refuses it again. A pasted fraction is
// refused whole, in words, and changes nothing.
class WholeSpin : public QSpinBox {
 public:
  explicit WholeSpin(QWidget* parent) : QSpinBox(parent) {
    SetNumberLocale(this);
    // The keys typed reach the box's line edit first (its focus proxy).
    lineEdit()->installEventFilter(this);
    QObject::connect(lineEdit(), &QLineEdit::textEdited, [this](const QString& text) {
      const bool fraction = HasSeparator(text);
      if (fraction && !fraction_) {
        if (!Refuse(text)) return;
      } else if (!fraction && !TakesShown(this)) {
        // Emptied, or a number below its least: as for a fraction, the value goes back, never
        // one met on the way ("45" on the way to "4"), and the text stays as typed.
        PutBack(text);
      }
      fraction_ = fraction;
    });
  }

  // Enter, or leaving the box after a change, once the box has taken what was typed (the
  // program's activate callbacks, with the reason's subtype).
  std::function<void(unsigned long)> entered;
  bool changed = false;  // changed by the operator since the last activation

  bool ShowsFraction() const { return fraction_; }
  // A value set by the program: the one a fraction typed next goes back to.
  void Held(int value) {
    kept_ = value;
    fraction_ = false;
  }

  QValidator::State validate(QString& input, int& pos) const override {
    // A fraction stays in the field as typed, never taken as a number.
    if (HasSeparator(input)) return QValidator::Intermediate;
    return QSpinBox::validate(input, pos);
  }
  // A fraction is mended by nobody but the operator: QSpinBox would drop a comma taken for a
  // group separator, making "12,5" 125 on leaving the field.
  void fixup(QString& input) const override {
    if (!HasSeparator(input)) QSpinBox::fixup(input);
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (Refused(e)) return;
    QSpinBox::keyPressEvent(e);
    if (enter) changed = false;
    if (enter) kept_ = value();
    if (enter && entered) entered(Pt_CB_ACTIVATE_KEY);
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == lineEdit() && e->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(e);
      if (Refused(key)) return true;
    }
    return QSpinBox::eventFilter(o, e);
  }
  // Back from a pop-up menu, the typing goes on: the value to go back to stays the one taken
  // last (the menu took nothing of what the field shows).
  void focusInEvent(QFocusEvent* e) override {
    if (e->reason() != Qt::PopupFocusReason && !fraction_ && TakesShown(this)) kept_ = value();
    QSpinBox::focusInEvent(e);
  }
  // Up, Down, the wheel or the arrows: Qt puts back the number the box holds in place of a
  // fraction shown, which is then no longer refused (Enter takes it).
  void stepBy(int steps) override {
    QSpinBox::stepBy(steps);
    if (fraction_ && !HasSeparator(lineEdit()->text())) fraction_ = false;
    if (!fraction_) kept_ = value();
  }
  // A paste of a fraction, or Enter on one (or the key that switches the panel the field is on):
  // told, and taken by nothing.
  bool Refused(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if ((enter || SwitchesPanel(this, e)) && (fraction_ || !TakesShown(this))) {
      Tell(lineEdit()->text());
      return true;
    }
    if (!e->matches(QKeySequence::Paste)) return false;
    const QString inserted = QApplication::clipboard()->text();
    if (!IsFraction(inserted)) return false;
    // The number named as the field would have read: the insertion at the caret, over the
    // selection.
    QString typed = lineEdit()->text();
    int at = lineEdit()->cursorPosition(), replaced = 0;
    if (lineEdit()->hasSelectedText()) {
      at = lineEdit()->selectionStart();
      replaced = lineEdit()->selectionLength();
    }
    typed.replace(at, replaced, inserted.trimmed());
    Tell(typed);
    return true;
  }
  // A separator typed: the box goes back to the value held before this number was typed, the
  // field keeping the text as typed.
  // Whether the field is still there after the box.
  bool Refuse(const QString& text) {
    fraction_ = true;
    PutBack(text);
    return Tell(text);
  }
  // The box, and the program, go back to the value held before this number was typed; the field
  // keeps the text as typed.
  void PutBack(const QString& text) {
    if (value() == kept_) return;
    const int at = lineEdit()->cursorPosition();
    setValue(kept_);
    if (lineEdit()->text() != text) {
      lineEdit()->setText(text);
      lineEdit()->setCursorPosition(at);
    }
  }
  // Whether the text between the prefix and the suffix holds a decimal separator.
  bool HasSeparator(const QString& input) const {
    const qsizetype from = input.startsWith(prefix()) ? prefix().size() : 0;
    const qsizetype to = input.endsWith(suffix()) ? input.size() - suffix().size() : input.size();
    for (qsizetype i = from; i < to; ++i)
      if (input[i] == u',' || input[i] == u'.') return true;
    return false;
  }
  // A text whose first character that is no digit or sign is a decimal separator.
  static bool IsFraction(const QString& text) {
    for (QChar c : text) {
      if (c.isDigit() || c == u'+' || c == u'-' || c.isSpace()) continue;
      return c == u',' || c == u'.';
    }
    return false;
  }
  // Whether the field is still there after the box.
  bool Tell(const QString& typed, const QString& back = QString()) {
    const qsizetype from = typed.startsWith(prefix()) ? prefix().size() : 0;
    const qsizetype to = typed.endsWith(suffix()) ? typed.size() - suffix().size() : typed.size();
    const bool low = minimum() > -2147483647, high = maximum() < 2147483647;
    const QPointer<WholeSpin> self(this);
    telling_ = true;
    TellRefusedNumber(this, true, low ? textFromValue(minimum()) : QString(),
                      high ? textFromValue(maximum()) : QString(),
                      to > from ? typed.mid(from, to - from) : QString(), back);
    if (!self) return false;
    telling_ = false;
    return true;
  }
  // Left after the operator changed it: activated as a text field is. Left for the box that
  // tells a refusal, or for another window, a text it does not take stays as typed; left
  // otherwise, the field shows the value it held before that text was typed, and is not
  // activated (what it holds meanwhile is no number the operator finished typing). Left for
  // another widget of the window by a click or Tab, that is told in words with the value put
  // back, and the press that left it acts on nothing.
  void focusOutEvent(QFocusEvent* e) override {
    const bool taken = !fraction_ && TakesShown(this);
    if (!taken && (telling_ || e->reason() == Qt::ActiveWindowFocusReason ||
                   e->reason() == Qt::PopupFocusReason)) {
      QWidget::focusOutEvent(e);
      return;
    }
    const QString typed = lineEdit()->text();
    const bool tell = !taken && TellsOnLeaving(this, e);
    if (!taken && value() != kept_) setValue(kept_);
    QSpinBox::focusOutEvent(e);
    fraction_ = false;
    if (!taken) changed = false;
    if (tell) {
      const QPointer<QWidget> win(window());
      if (Tell(typed, cleanText()) && win && e->reason() == Qt::MouseFocusReason) PressAfterRefusal::Arm(win);
      return;
    }
    if (!changed || e->reason() == Qt::PopupFocusReason) return;
    changed = false;
    if (entered) entered(Pt_CHANGE_ACTIVATE);
  }

 private:
  int kept_ = 0;          // the value held before the number being typed (or pasted)
  bool fraction_ = false;  // the field shows a fraction typed
  bool telling_ = false;   // the box that tells a refusal is up
};

}  // namespace

// The filter of clicks reaching menus no longer shown, once for the application (the widgets in
// a menu come and go with it). Installed with the layer's own filter, when the application is
// made: an application filter installed while another one delivers an event (a menu made by a
// program's handler of a press) makes the list of filters shift under that delivery, which
// then hands the press to the program's handler again.
void gui_menu_click_filter_install() {
  static QPointer<StaleMenuClicks> filter;
  if (filter || !qApp) return;
  filter = new StaleMenuClicks(qApp);
  qApp->installEventFilter(filter);
}
// The filter keeping the wheel from value widgets the operator is not working in: every such
// widget of the layer, the dialogs' own too. Installed with the layer's own filter.
void gui_wheel_filter_install() {
  static QPointer<WheelWhenFocused> filter;
  if (filter || !qApp) return;
  filter = new WheelWhenFocused(qApp);
  qApp->installEventFilter(filter);
}
// The filter of a press whose focus change was told in a box, installed with the layer's own
// filter.
void gui_refusal_press_filter_install() {
  static QPointer<PressAfterRefusal> filter;
  if (filter || !qApp) return;
  filter = new PressAfterRefusal(qApp);
  qApp->installEventFilter(filter);
}

Qt::CursorShape gui_cursor_shape(long code) {
  switch (code) {
    case Ph_CURSOR_MOVE: return Qt::SizeAllCursor;
    case Ph_CURSOR_DRAG_VERTICAL: return Qt::SizeVerCursor;
    case Ph_CURSOR_DRAG_HORIZONTAL: return Qt::SizeHorCursor;
    case Ph_CURSOR_DRAG_TL: return Qt::SizeFDiagCursor;
    case Ph_CURSOR_DRAG_TR: return Qt::SizeBDiagCursor;
    case Ph_CURSOR_WAIT: return Qt::WaitCursor;
    case Ph_CURSOR_LONG_WAIT: return Qt::BusyCursor;
    case Ph_CURSOR_DONT: return Qt::ForbiddenCursor;
    case Ph_CURSOR_NOINPUT: return Qt::BlankCursor;
    case Ph_CURSOR_CROSSHAIR: return Qt::CrossCursor;
    case Ph_CURSOR_INSERT: return Qt::IBeamCursor;
    case Ph_CURSOR_FINGER: return Qt::PointingHandCursor;
    case Ph_CURSOR_QUESTION_POINT: return Qt::WhatsThisCursor;
    default: break;
  }
  // Odd codes are the same shapes as their even neighbours (the colour variants).
  if (code > 0xE900 && code <= 0xE91A && (code & 1)) return gui_cursor_shape(code - 1);
  return Qt::ArrowCursor;
}

QWidget* gui_child_host(PtWidget* parent) {
  if (!parent) return nullptr;
  if (parent->inner) return parent->inner;
  return parent->qw;
}

namespace {

void HoldSelection(TextLine* t) {
  t->held_from = t->hasSelectedText() ? t->selectionStart() : t->cursorPosition();
  t->held_to = t->hasSelectedText() ? t->selectionEnd() : t->cursorPosition();
}

// The range of the text before an edit that the edit replaced (start_pos to end_pos, in
// characters as the cursor position counts them), from the selection or caret before it and
// the caret after it: the selection when there was one, else the caret's place for a text put
// in there, else what a deletion took. -1 for both where they do not make the edit (an undo).
void EditedRange(const TextLine* t, int before, int after, PtTextCallback_t* v) {
  const int caret = v->cur_insert;
  int start = t->held_from, end = t->held_to;
  if (start == end && caret < start) end = caret + (before - after), start = caret;
  else if (start == end && caret == start) end = start + (before - after);
  const bool fits = start >= 0 && start <= end && end <= before && caret >= start &&
                    after == before - (end - start) + (caret - start);
  v->start_pos = fits ? start : -1;
  v->end_pos = fits ? end : -1;
}

}  // namespace

// ---- building the Qt side ----
void gui_create_qt(PtWidget* w) {
  PtWidget* parent = w->parent;
  GuiKind k = w->cls->kind;
  // Items of a menu are actions of the menu.
  if (parent && parent->menu && k != GuiKind::Menu) {
    if (k == GuiKind::Separator) {
      w->action = parent->menu->addSeparator();
    } else if (k == GuiKind::Line) {
      auto* item = new QWidgetAction(parent->menu);
      item->setDefaultWidget(new LineItem(w, parent->menu));
      item->setVisible(false);
      parent->menu->addAction(item);
      w->action = item;
      QObject::connect(w->action, &QAction::triggered, [w](bool) {
        if (!gui_alive(w) || w->updating || MenuCommandRefused(w)) return;
        gui_invoke(w, Pt_CB_ACTIVATE, Pt_CB_ACTIVATE_POINTER, nullptr, nullptr);
      });
    } else if (k == GuiKind::Group || k == GuiKind::Container || k == GuiKind::Pane) {
      // A container in a menu is one item: the container itself with what it holds (a panel
      // of samples); its selectable widgets act as the menu's items.
      auto* item = new QWidgetAction(parent->menu);
      auto* panel = new Canvas(w, parent->menu);
      item->setDefaultWidget(panel);
      item->setVisible(false);
      parent->menu->addAction(item);
      w->action = item;
      w->qw = panel;
      gui_register_qobject(panel, w);
    } else {
      w->action = parent->menu->addAction(QString());
      w->action->setVisible(false);
      if (k == GuiKind::ToggleButton || k == GuiKind::OnOffButton) w->action->setCheckable(true);
      QObject::connect(w->action, &QAction::triggered, [w](bool checked) {
        if (!gui_alive(w) || w->updating) return;
        const QPointer<QAction> action(w->action);
        if (MenuCommandRefused(w)) {
          // Refused: a ticked item stays as it was.
          if (action && action->isCheckable()) {
            QSignalBlocker b(action);
            action->setChecked(!checked);
          }
          return;
        }
        if (w->action->isCheckable()) {
          SetFlagBits(w, Pt_SET, checked);
          gui_store_long(w, Pt_ARG_ONOFF_STATE, checked ? 1 : 0);
        }
        gui_invoke(w, Pt_CB_ACTIVATE, Pt_CB_ACTIVATE_POINTER, nullptr, nullptr);
      });
    }
    gui_register_qobject(w->action, w);
    return;
  }
  if (k == GuiKind::Timer) {
    w->timer = new QTimer;
    w->timer->setSingleShot(true);
    gui_register_qobject(w->timer, w);
    QObject::connect(w->timer, &QTimer::timeout, [w]() {
      if (!gui_alive(w)) return;
      long repeat = gui_long(w, Pt_ARG_TIMER_REPEAT, 0);
      if (repeat > 0) w->timer->start((int)repeat);
      PhEvent_t ev{};
      ev.type = Ph_EV_TIMER;
      ev.timestamp = PtEventTime();
      gui_invoke(w, Pt_CB_TIMER_ACTIVATE, 0, &ev, nullptr);
    });
    return;
  }
  if (k == GuiKind::Menu) {
    QWidget* host = parent ? gui_child_host(PtGetWindow(parent) ? PtGetWindow(parent) : parent) : nullptr;
    w->menu = new QMenu(host);
    gui_register_qobject(w->menu, w);
    QObject::connect(w->menu, &QMenu::aboutToHide, [w]() {
      // Leaving the menu ends it: its activations are queued before the hide finishes. A
      // menu destroyed meanwhile (hiding it is part of the destruction) is left alone; a
      // sub-menu closes and opens again with its menu up: it ends with that menu.
      QPointer<QMenu> menu = w->menu;
      QTimer::singleShot(0, [w, menu]() {
        if (menu && gui_alive(w) && w->menu == menu && w->realized && !menu->isVisible() &&
            !(w->parent && w->parent->action))
          PtUnrealizeWidget(w);
      });
    });
    // A menu held by a menu button that is an item of another menu is its sub-menu.
    if (parent && parent->action) parent->action->setMenu(w->menu);
    w->qw = w->menu;
    return;
  }
  QWidget* host = gui_child_host(parent);
  bool window = k == GuiKind::Window;
  if (window) host = nullptr;
  QWidget* q = nullptr;
  switch (k) {
    case GuiKind::Button:
    case GuiKind::MenuButton: {
      auto* b = new QPushButton(host);
      b->setAutoDefault(false);
      if (k == GuiKind::MenuButton) b->setFlat(true);
      QObject::connect(b, &QPushButton::pressed, [w]() {
        if (gui_alive(w) && !w->updating) gui_invoke(w, Pt_CB_ARM, 0, nullptr, nullptr);
      });
      QObject::connect(b, &QPushButton::clicked, [w, b](bool checked) {
        if (!gui_alive(w) || w->updating) return;
        if (b->isCheckable()) {
          SetFlagBits(w, Pt_SET, checked);
          if (gui_find(w, Pt_ARG_ARM_COLOR)) ApplyPalette(w);
        }
        QPointer<QMenu> holder = MenuHolding(w);
        gui_invoke(w, Pt_CB_ACTIVATE, Pt_CB_ACTIVATE_POINTER, nullptr, nullptr);
        if (holder) holder->hide();
        // A menu button with a menu of its own drops it down.
        if (gui_alive(w) && w->cls->kind == GuiKind::MenuButton)
          for (PtWidget* c : w->children)
            if (c->cls->kind == GuiKind::Menu) {
              QPoint g = b->mapToGlobal(QPoint(0, b->height()));
              PhPoint_t pos{(short)g.x(), (short)g.y()};
              PtSetResource(c, Pt_ARG_POS, &pos, 0);
              PtRealizeWidget(c);
              break;
            }
      });
      q = b;
      break;
    }
    case GuiKind::Label: q = new Label(w, host); break;
    case GuiKind::Text: {
      auto* t = new TextLine(w, host);
      QObject::connect(t, &QLineEdit::textEdited, [w, t](const QString& s) {
        if (!gui_alive(w) || w->updating) return;
        t->changed = true;
        QByteArray u = s.toUtf8();
        // Verify callbacks may refuse the change (doit = 0): the text stays as it was.
        if (gui_has_callbacks(w, Pt_CB_MODIFY_VERIFY)) {
          PtTextCallback_t v{};
          v.cur_insert = v.new_insert = t->cursorPosition();
          v.length = (int)u.size();
          v.text = u.constData();
          v.doit = 1;
          const std::string was = gui_str(w, Pt_ARG_TEXT_STRING, "");
          EditedRange(t, (int)QString::fromUtf8(was).size(), (int)s.size(), &v);
          t->verifying = true;
          t->caret_placed = false;
          gui_invoke(w, Pt_CB_MODIFY_VERIFY, 0, nullptr, &v);
          if (!gui_alive(w)) return;
          t->verifying = false;
          if (!v.doit) {
            // Refused, the text as it was: the caret goes back where the key was typed (the
            // cursor position kept is still the one before the edit), the next key goes there.
            // A text the callback set itself keeps the caret at its end, or where the callback
            // placed it (an edit it made itself in the middle).
            const bool kept = was == gui_str(w, Pt_ARG_TEXT_STRING, "");
            const int caret = (int)gui_long(w, Pt_ARG_CURSOR_POSITION, 0);
            QSignalBlocker b(t);
            t->setText(QString::fromUtf8(gui_str(w, Pt_ARG_TEXT_STRING, "")));
            if (kept || t->caret_placed) t->setCursorPosition(caret);
            return;
          }
        }
        gui_store_string(w, Pt_ARG_TEXT_STRING, u.constData());
        PtTextCallback_t cb{};
        cb.cur_insert = cb.new_insert = t->cursorPosition();
        cb.length = (int)u.size();
        cb.text = gui_str(w, Pt_ARG_TEXT_STRING, "");
        cb.doit = 1;
        gui_invoke(w, Pt_CB_TEXT_CHANGED, 0, nullptr, &cb);
      });
      // The caret's place is the field's cursor position.
      QObject::connect(t, &QLineEdit::cursorPositionChanged, [w, t](int, int now) {
        HoldSelection(t);
        if (gui_alive(w)) gui_store_long(w, Pt_ARG_CURSOR_POSITION, now);
      });
      QObject::connect(t, &QLineEdit::selectionChanged, [t]() { HoldSelection(t); });
      QObject::connect(t, &QLineEdit::returnPressed, [w, t]() {
        if (!gui_alive(w) || w->updating) return;
        t->changed = false;
        PtTextCallback_t cb{};
        cb.text = gui_str(w, Pt_ARG_TEXT_STRING, "");
        cb.length = (int)std::strlen(cb.text);
        gui_invoke(w, Pt_CB_ACTIVATE, Pt_CB_ACTIVATE_KEY, nullptr, &cb);
      });
      q = t;
      break;
    }
    case GuiKind::MultiText: {
      auto* t = new QPlainTextEdit(host);
      t->setTabChangesFocus(true);  // Tab goes to the next field, as from any other field
      QObject::connect(t, &QPlainTextEdit::textChanged, [w, t]() {
        if (!gui_alive(w) || w->updating) return;
        QByteArray u = t->toPlainText().toUtf8();
        gui_store_string(w, Pt_ARG_TEXT_STRING, u.constData());
        PtTextCallback_t cb{};
        cb.length = (int)u.size();
        cb.text = gui_str(w, Pt_ARG_TEXT_STRING, "");
        cb.doit = 1;
        gui_invoke(w, Pt_CB_TEXT_CHANGED, 0, nullptr, &cb);
      });
      // The caret's place is the field's cursor position here too, read and set as a line's.
      QObject::connect(t, &QPlainTextEdit::cursorPositionChanged, [w, t]() {
        if (gui_alive(w)) gui_store_long(w, Pt_ARG_CURSOR_POSITION, t->textCursor().position());
      });
      q = t;
      break;
    }
    case GuiKind::ComboBox: {
      auto* c = new ComboBox(host);
      c->setEditable(true);
      ConnectComboEnter(w, c);
      QObject::connect(c, &QComboBox::activated, [w, c](int index) {
        if (!gui_alive(w) || w->updating) return;
        QByteArray u = c->itemText(index).toUtf8();
        gui_store_long(w, Pt_ARG_CBOX_SEL_ITEM, index + 1);
        gui_store_string(w, Pt_ARG_TEXT_STRING, u.constData());
        SyncSelectionIndexes(w, {(unsigned short)(index + 1)});
        PtListCallback_t cb{};
        cb.item = gui_str(w, Pt_ARG_TEXT_STRING, "");
        cb.item_len = (unsigned short)u.size();
        cb.item_pos = (unsigned short)(index + 1);
        cb.sel_items = 1;
        gui_invoke(w, Pt_CB_SELECTION, Pt_LIST_SELECTION_FINAL, nullptr, &cb);
      });
      QObject::connect(c, &QComboBox::editTextChanged, [w](const QString& s) {
        if (!gui_alive(w) || w->updating) return;
        QByteArray u = s.toUtf8();
        gui_store_string(w, Pt_ARG_TEXT_STRING, u.constData());
        PtTextCallback_t cb{};
        cb.text = gui_str(w, Pt_ARG_TEXT_STRING, "");
        cb.length = (int)u.size();
        cb.doit = 1;
        gui_invoke(w, Pt_CB_TEXT_CHANGED, 0, nullptr, &cb);
      });
      q = c;
      break;
    }
    case GuiKind::FileSel: {
      auto* t = new QTreeWidget(host);
      t->setRootIsDecorated(false);
      t->setUniformRowHeights(true);
      QObject::connect(t, &QTreeWidget::itemClicked, [w](QTreeWidgetItem* it, int) { FileSelClicked(w, it, 1); });
      QObject::connect(t, &QTreeWidget::itemDoubleClicked, [w](QTreeWidgetItem* it, int) { FileSelClicked(w, it, 2); });
      QObject::connect(t, &QTreeWidget::itemExpanded, [w](QTreeWidgetItem* it) { FileSelExpanded(w, it); });
      // The column titles in the operator's language until the program sets its own.
      static const struct {
        long label;
        const char* text;
      } kTitles[] = {{Pt_ARG_FS_LBL_NAME, "Имя"},     {Pt_ARG_FS_LBL_SIZE, "Размер"},
                     {Pt_ARG_FS_LBL_DATE, "Дата"},    {Pt_ARG_FS_LBL_PERMISSIONS, "Права"},
                     {Pt_ARG_FS_LBL_OWNER, "Владелец"}, {Pt_ARG_FS_LBL_GROUP, "Группа"}};
      for (const auto& title : kTitles) gui_store_string(w, title.label, title.text);
      q = t;
      break;
    }
    case GuiKind::List: {
      auto* l = new QListWidget(host);
      QObject::connect(l, &QListWidget::itemSelectionChanged, [w, l]() {
        if (!gui_alive(w) || w->updating) return;
        std::vector<unsigned short> sel;
        for (QListWidgetItem* it : l->selectedItems()) sel.push_back((unsigned short)(l->row(it) + 1));
        std::sort(sel.begin(), sel.end());
        SyncSelectionIndexes(w, sel);
        int pos = l->currentRow() + 1;
        QByteArray u = pos > 0 ? l->item(pos - 1)->text().toUtf8() : QByteArray();
        PtListCallback_t cb{};
        cb.item = u.constData();
        cb.item_len = (unsigned short)u.size();
        cb.item_pos = (unsigned short)std::max(0, pos);
        GuiValue* sv = gui_find(w, Pt_ARG_SELECTION_INDEXES);
        cb.sel_array = sv && !sv->bytes.empty() ? (const unsigned short*)sv->bytes.data() : nullptr;
        cb.sel_items = (int)sel.size();
        gui_invoke(w, Pt_CB_SELECTION, Pt_LIST_SELECTION_FINAL, nullptr, &cb);
      });
      q = l;
      break;
    }
    case GuiKind::Tree: {
      auto* t = new QTreeWidget(host);
      t->setHeaderHidden(true);
      QObject::connect(t, &QTreeWidget::itemSelectionChanged, [w, t]() {
        if (!gui_alive(w) || w->updating) return;
        PtTreeCallback_t cb{};
        QTreeWidgetItem* cur = t->currentItem();
        for (auto& it : w->tree_items)
          if (it->qitem == cur) cb.item = it.get();
        gui_invoke(w, Pt_CB_TREE_SELECTION, 0, nullptr, &cb);
        gui_invoke(w, Pt_CB_SELECTION, 0, nullptr, &cb);
      });
      q = t;
      break;
    }
    case GuiKind::UpDown: {
      // Two arrows, one above the other, each half of the widget.
      auto* box = new QWidget(host);
      auto* up = new QToolButton(box);
      auto* down = new QToolButton(box);
      up->setArrowType(Qt::UpArrow);
      down->setArrowType(Qt::DownArrow);
      auto* lay = new QVBoxLayout(box);
      lay->setContentsMargins(0, 0, 0, 0);
      lay->setSpacing(0);
      for (QToolButton* b : {up, down}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        lay->addWidget(b);
      }
      for (auto [b, subtype] : {std::pair{up, Pt_UPDOWN_UP}, std::pair{down, Pt_UPDOWN_DOWN}})
        QObject::connect(b, &QToolButton::clicked, [w, subtype = subtype]() {
          if (!gui_alive(w) || w->updating) return;
          gui_invoke(w, Pt_CB_ACTIVATE, subtype, nullptr, nullptr);
        });
      q = box;
      break;
    }
    case GuiKind::Separator: {
      auto* f = new QFrame(host);
      f->setFrameShape(QFrame::HLine);
      f->setFrameShadow(QFrame::Sunken);
      q = f;
      break;
    }
    case GuiKind::ToggleButton:
    case GuiKind::OnOffButton: {
      QAbstractButton* b = nullptr;
      ToggleInput* input = nullptr;
      if (k == GuiKind::ToggleButton) {
        auto* t = new Toggle<QCheckBox>(w, host);
        b = t, input = t;
      } else {
        auto* t = new Toggle<QRadioButton>(w, host);
        b = t, input = t;
      }
      b->setAutoExclusive(false);
      QObject::connect(b, &QAbstractButton::toggled, [w, input](bool on) {
        if (!gui_alive(w) || w->updating) return;
        SetFlagBits(w, Pt_SET, on);
        // In an exclusive group one toggle is set at a time.
        if (on && w->parent && w->parent->cls->kind == GuiKind::Group &&
            (PtGetLong(w->parent, Pt_ARG_GROUP_FLAGS) & Pt_GROUP_EXCLUSIVE))
          for (PtWidget* sib : w->parent->children)
            if (sib != w && (PtGetLong(sib, Pt_ARG_FLAGS) & Pt_SET)) PtSetResource(sib, Pt_ARG_FLAGS, 0, Pt_SET);
        gui_store_long(w, Pt_ARG_ONOFF_STATE, on ? 1 : 0);
        PtOnOffCallback_t cb{on ? 1 : 0};
        PhEvent_t* ev = input->cause;
        gui_invoke(w, Pt_CB_ONOFF_NEW_VALUE, 0, ev, &cb);
        if (!gui_alive(w)) return;
        gui_invoke(w, Pt_CB_ACTIVATE,
                   ev && ev->type == Ph_EV_KEY ? Pt_CB_ACTIVATE_KEY : Pt_CB_ACTIVATE_POINTER, ev, &cb);
      });
      q = b;
      break;
    }
    case GuiKind::NumericInteger: {
      auto* s = new WholeSpin(host);
      s->setRange(-2147483647, 2147483647);
      QObject::connect(s, &QSpinBox::valueChanged, [w, s](int value) {
        if (!gui_alive(w) || w->updating) return;
        s->changed = true;
        gui_store_long(w, Pt_ARG_NUMERIC_VALUE, value);
        PtNumericIntegerCallback_t cb{value};
        gui_invoke(w, Pt_CB_NUMERIC_CHANGED, Pt_NUMERIC_CHANGED, nullptr, &cb);
      });
      // Enter in a number field, or leaving it after a change, activates it, as a text field.
      s->entered = [w, s](unsigned long subtype) {
        if (!gui_alive(w) || w->updating) return;
        PtNumericIntegerCallback_t cb{s->value()};
        gui_invoke(w, Pt_CB_ACTIVATE, subtype, nullptr, &cb);
      };
      q = s;
      break;
    }
    case GuiKind::NumericFloat: {
      auto* s = new RealSpin(host);
      s->setRange(-1e9, 1e9);
      QObject::connect(s, &QDoubleSpinBox::valueChanged, [w, s](double value) {
        if (!gui_alive(w) || w->updating) return;
        s->changed = true;
        gui_store_double(w, Pt_ARG_NUMERIC_VALUE, value);
        PtNumericFloatCallback_t cb{value};
        gui_invoke(w, Pt_CB_NUMERIC_CHANGED, Pt_NUMERIC_CHANGED, nullptr, &cb);
      });
      s->entered = [w, s](unsigned long subtype) {
        if (!gui_alive(w) || w->updating) return;
        PtNumericFloatCallback_t cb{s->value()};
        gui_invoke(w, Pt_CB_ACTIVATE, subtype, nullptr, &cb);
      };
      q = s;
      break;
    }
    case GuiKind::Slider: {
      auto* s = new QSlider(Qt::Horizontal, host);
      QObject::connect(s, &QSlider::valueChanged, [w](int value) {
        if (!gui_alive(w) || w->updating) return;
        gui_store_long(w, Pt_ARG_GAUGE_VALUE, value);
        gui_store_long(w, Pt_ARG_SLIDER_VALUE, value);
        PtSliderCallback_t cb{value, 0};
        gui_invoke(w, Pt_CB_SLIDER_MOVE, 0, nullptr, &cb);
      });
      q = s;
      break;
    }
    case GuiKind::ScrollContainer: {
      auto* a = new QScrollArea(host);
      auto* inner = new Canvas(w, nullptr);
      inner->resize(10, 10);
      a->setWidget(inner);
      a->setWidgetResizable(false);
      w->inner = inner;
      gui_register_qobject(inner, w);
      // The operator's scrolling moves the scroll position (Pt_ARG_SCROLL_AREA_POS) and tells
      // the program (Pt_CB_SCROLLED); a position the program sets is not reported back.
      auto scrolled = [w, a](int) {
        if (!gui_alive(w) || w->updating) return;
        PhPoint_t p{(short)a->horizontalScrollBar()->value(), (short)a->verticalScrollBar()->value()};
        GuiValue& v = w->res[Pt_ARG_SCROLL_AREA_POS];
        v.kind = Pt_KIND_STRUCT;
        v.bytes.assign((const char*)&p, (const char*)&p + sizeof p);
        v.len = sizeof p;
        gui_invoke(w, Pt_CB_SCROLLED, 0, nullptr, nullptr);
      };
      QObject::connect(a->horizontalScrollBar(), &QScrollBar::valueChanged, scrolled);
      QObject::connect(a->verticalScrollBar(), &QScrollBar::valueChanged, scrolled);
      q = a;
      break;
    }
    case GuiKind::PanelGroup: {
      auto* t = new QTabWidget(host);
      QObject::connect(t, &QTabWidget::currentChanged, [w, t](int index) {
        if (!gui_alive(w) || w->updating) return;
        QByteArray title = t->tabText(index).toUtf8();
        gui_store_long(w, Pt_ARG_PG_CURRENT_INDEX, index);
        gui_store_string(w, Pt_ARG_PG_CURRENT, title.constData());
        PtPanelSwitchCallback_t cb{"", gui_str(w, Pt_ARG_PG_CURRENT, ""), index};
        gui_invoke(w, Pt_CB_PG_PANEL_SWITCHING, 0, nullptr, &cb);
      });
      q = t;
      break;
    }
    case GuiKind::Progress: {
      auto* p = new QProgressBar(host);
      p->setRange(0, 100);
      p->setValue(0);
      q = p;
      break;
    }
    case GuiKind::GenList: {
      auto* c = new Canvas(w, host);
      c->vbar = new QScrollBar(Qt::Vertical, c);
      c->vbar->hide();
      // A list fills every pixel it paints (its fill is opaque unless set otherwise): what
      // lies under it is not painted for a row's update.
      c->setAttribute(Qt::WA_OpaquePaintEvent, true);
      // The program learns of the scrolling (Pt_CB_SCROLLED); it reads the rows in view.
      QObject::connect(c->vbar, &QScrollBar::valueChanged, [c, w](int) {
        c->update();
        if (gui_alive(w)) gui_invoke(w, Pt_CB_SCROLLED, 0, nullptr, nullptr);
      });
      q = c;
      break;
    }
    default:
      q = new Canvas(w, host);
      break;
  }
  if (window) {
    q->setWindowFlag(Qt::Window, true);
    q->setAttribute(Qt::WA_DeleteOnClose, false);
    gui_window_created(q);
  }
  // Print and font selectors: a few plain controls of their own.
  if (k == GuiKind::FontSel) {
    auto* combo = new QComboBox(q);
    combo->setObjectName("font");
    const char* const* descs = nullptr;
    const char* const* stems = nullptr;
    static const char* fallback[] = {"helv8", "helv10", "helv12", "helv14", "TextFont09",
                                     "TextFont10", "TextFont12", "TextFont14", "courier"};
    combo->setEditable(true);
    (void)descs;
    (void)stems;
    for (const char* f : fallback) combo->addItem(f);
    combo->setGeometry(4, 4, 180, 24);
    auto* sample = new QLabel("AaBbCc АаБбВв", q);
    sample->setGeometry(4, 32, 180, 40);
    QObject::connect(combo, &QComboBox::currentTextChanged, [w, sample](const QString& s) {
      if (!gui_alive(w) || w->updating) return;
      QByteArray u = s.toUtf8();
      gui_store_string(w, Pt_ARG_FONT_NAME, u.constData());
      sample->setFont(gui_qfont(u.constData()));
      gui_invoke(w, Pt_CB_FONT_MODIFY, 0, nullptr, nullptr);
    });
  }
  w->qw = q;
  gui_register_qobject(q, w);
  if (w->pointer_through) q->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  q->hide();
  // A panel of a panel group is one of its tabs.
  if (parent && parent->cls->kind == GuiKind::PanelGroup)
    if (auto* tabs = qobject_cast<QTabWidget*>(parent->qw.data())) {
      QSignalBlocker b(tabs);
      tabs->addTab(q, FromUtf8(gui_str(w, Pt_ARG_TITLE, "")));
    }
}

// ---- showing resources ----
void gui_apply_balloon(PtWidget* w) {
  QWidget* q = w->qw;
  if (!q || (!qobject_cast<QLabel*>(q) && !qobject_cast<QAbstractButton*>(q))) return;
  QString text;
  if (PtGetLong(w, Pt_ARG_LABEL_FLAGS) & Pt_SHOW_BALLOON) {
    const char* balloon = gui_str(w, Pt_ARG_BALLOON_TEXT, "");
    text = *balloon ? FromUtf8(balloon) : Text(w);
  } else if (qobject_cast<QLabel*>(q) &&
             gui_long(w, Pt_ARG_LABEL_TYPE, Pt_Z_STRING) == Pt_IMAGE &&
             PtGetData(w, Pt_ARG_LABEL_IMAGE, nullptr)) {
    // An image-only label shows its text as a balloon while the pointer rests on it.
    text = Text(w);
  }
  q->setToolTip(text);
}

void gui_apply(PtWidget* w, long type) {
  GuiKind k = w->cls->kind;
  if (k == GuiKind::Timer) {
    if ((type == Pt_ARG_TIMER_INITIAL || type == Pt_ARG_TIMER_REPEAT) && w->realized) {
      long initial = gui_long(w, Pt_ARG_TIMER_INITIAL, 0);
      if (initial > 0) w->timer->start((int)initial);
      else w->timer->stop();
    }
    return;
  }
  // Menu items are actions; a container in a menu is a widget of its own (below).
  if (w->action && !w->qw) {
    QSignalBlocker b(w->action);
    w->updating = true;
    if (type == Pt_ARG_TEXT_STRING || type == Pt_ARG_ACCEL_KEY) w->action->setText(ActionText(w));
    else if (type == Pt_ARG_TEXT_FONT) w->action->setFont(FontOf(w));

    else if (type == Pt_ARG_FLAGS) {
      w->action->setEnabled(!(Flags(w) & (Pt_GHOST | Pt_BLOCKED)));
      if (w->action->isCheckable()) w->action->setChecked(Flags(w) & Pt_SET);
    } else if (type == Pt_ARG_ONOFF_STATE && w->action->isCheckable()) {
      w->action->setChecked(gui_long(w, type, 0));
    }
    if (auto* item = qobject_cast<QWidgetAction*>(w->action))
      if (auto* line = dynamic_cast<LineItem*>(item->defaultWidget())) line->Resize();
    w->updating = false;
    return;
  }
  QWidget* q = w->qw;
  if (!q) return;
  w->updating = true;
  bool resized = false;
  switch (type) {
    case Pt_ARG_POS: {
      PhPoint_t p = GetPos(w);
      if (k == GuiKind::Menu || gui_embed_place(w)) break;
      if (k == GuiKind::Window) gui_window_place(w);
      else q->move(p.x, p.y);
      break;
    }
    case Pt_ARG_DIM: {
      PhDim_t d;
      QSize before = q->size();
      // A window is at most kWindowMax a side, more than any screen shows: a window a
      // damaged picture makes tens of thousands of pixels wide would take minutes to draw.
      const int most = k == GuiKind::Window ? kWindowMax : USHRT_MAX;
      if (GetDim(w, &d)) q->resize(std::clamp<int>(d.w, 1, most), std::clamp<int>(d.h, 1, most));
      if (w->action) q->setFixedSize(q->size());  // the menu gives its item that room
      // A container other than a window tells its new size to its resize callbacks.
      resized = k != GuiKind::Window && q->size() != before && gui_has_callbacks(w, Pt_CB_RESIZE);
      if (auto* c = dynamic_cast<Canvas*>(q)) UpdateScroll(c, w);
      break;
    }
    case Pt_ARG_FLAGS: {
      long f = Flags(w);
      q->setEnabled(!(f & Pt_GHOST));
      if (auto* b = qobject_cast<QAbstractButton*>(q)) {
        if (k == GuiKind::Button && (f & Pt_TOGGLE)) b->setCheckable(true);
        if (b->isCheckable()) {
          QSignalBlocker bl(b);
          b->setChecked(f & Pt_SET);
        }
        if (k == GuiKind::ToggleButton || k == GuiKind::OnOffButton) {
          w->res[Pt_ARG_ONOFF_STATE].num = (f & Pt_SET) ? 1 : 0, w->res[Pt_ARG_ONOFF_STATE].kind = Pt_KIND_SCALAR;
          // One that takes no click takes no focus either.
          q->setFocusPolicy(f & Pt_SELECTABLE ? Qt::StrongFocus : Qt::NoFocus);
        }
        if (gui_find(w, Pt_ARG_ARM_COLOR)) ApplyPalette(w);
      }
      if (auto* c = dynamic_cast<Canvas*>(q)) c->update();
      // A label that gets focus takes it on a click too, and then the keys; a scroll container
      // the program keeps from the focus leaves it where it was on a click on what it shows (a
      // window that takes its keys itself keeps them).
      if (k == GuiKind::Label || k == GuiKind::ScrollContainer)
        q->setFocusPolicy(f & Pt_GETS_FOCUS ? Qt::StrongFocus : Qt::NoFocus);
      break;
    }
    case Pt_ARG_HORIZONTAL_ALIGNMENT:
      if (auto* l = qobject_cast<QLabel*>(q)) {
        long a = gui_long(w, type, Pt_LEFT);
        Qt::Alignment h = a == Pt_RIGHT ? Qt::AlignRight : a == Pt_CENTER ? Qt::AlignHCenter : Qt::AlignLeft;
        l->setAlignment(h | (l->alignment() & Qt::AlignVertical_Mask));
      }
      break;
    case Pt_ARG_MARGIN_WIDTH:
      // A label's text stands its margin in from the left and right edges.
      if (auto* l = qobject_cast<QLabel*>(q)) {
        int m = std::max<int>(0, ClampPos(gui_long(w, type, 0)));
        QMargins cm = l->contentsMargins();
        l->setContentsMargins(m, cm.top(), m, cm.bottom());
      }
      break;
    case Pt_ARG_SCROLL_AREA_POS:
      if (auto* a = qobject_cast<QScrollArea*>(q)) {
        PhPoint_t p{};
        if (const GuiValue* v = gui_find(w, type); v && v->bytes.size() >= sizeof p)
          std::memcpy(&p, v->bytes.data(), sizeof p);
        a->horizontalScrollBar()->setValue(p.x);
        a->verticalScrollBar()->setValue(p.y);
      }
      break;
    case Pt_ARG_BORDER_WIDTH:
      // A scroll container without a border has no frame: its area's corner is its own, so a
      // picture inside stands where it would stand in the window itself.
      if (auto* a = qobject_cast<QScrollArea*>(q))
        a->setFrameShape(gui_long(w, type, 1) == 0 ? QFrame::NoFrame : QFrame::StyledPanel);
      break;
    case Pt_ARG_SCROLLBAR_X_DISPLAY:
    case Pt_ARG_SCROLLBAR_Y_DISPLAY:
      if (auto* a = qobject_cast<QScrollArea*>(q)) {
        long d = gui_long(w, type, Pt_AS_REQUIRED);
        Qt::ScrollBarPolicy policy = d == Pt_NEVER    ? Qt::ScrollBarAlwaysOff
                                     : d == Pt_ALWAYS ? Qt::ScrollBarAlwaysOn
                                                      : Qt::ScrollBarAsNeeded;
        if (type == Pt_ARG_SCROLLBAR_X_DISPLAY) a->setHorizontalScrollBarPolicy(policy);
        else a->setVerticalScrollBarPolicy(policy);
      }
      break;
    case Pt_ARG_ONOFF_STATE: {
      bool on = gui_long(w, type, 0) != 0;
      SetFlagBits(w, Pt_SET, on);
      if (auto* b = qobject_cast<QAbstractButton*>(q)) {
        b->setCheckable(true);
        QSignalBlocker bl(b);
        b->setChecked(on);
      }
      break;
    }
    case Pt_ARG_CURSOR_TYPE: {
      long c = gui_long(w, type, 0);
      if (c == Ph_CURSOR_INHERIT) q->unsetCursor();
      else if (c == Ph_CURSOR_BIG_POINTER) q->setCursor(BigPointerCursor());
      else q->setCursor(gui_cursor_shape(c));
      break;
    }
    case Pt_ARG_COLOR:
    case Pt_ARG_FILL_COLOR:
    case Pt_ARG_NUMERIC_TEXT_COLOR:
    case Pt_ARG_ARM_COLOR:
    case Pt_ARG_ARM_FILL:
      if (type == Pt_ARG_FILL_COLOR && k == GuiKind::GenList &&
          dynamic_cast<Canvas*>(q))
        q->setAttribute(Qt::WA_OpaquePaintEvent,
                        (unsigned long)PtGetLong(w, Pt_ARG_FILL_COLOR) != 0xFFFFFFFFUL);
      ApplyPalette(w);
      q->update();
      break;
    case Pt_ARG_TEXT_FONT:
    case Pt_ARG_LIST_FONT:
    case Pt_ARG_NUMERIC_TEXT_FONT:
      if (type == Pt_ARG_TEXT_FONT || k == GuiKind::ComboBox || k == GuiKind::List ||
          k == GuiKind::NumericFloat || k == GuiKind::NumericInteger)
        q->setFont(FontOf(w, type));
      break;
    case Pt_ARG_LABEL_FLAGS:
    case Pt_ARG_BALLOON_TEXT:
      gui_apply_balloon(w);
      break;
    case Pt_ARG_TEXT_STRING: {
      QString t = Text(w);
      gui_apply_balloon(w);
      if (auto* b = qobject_cast<QAbstractButton*>(q)) b->setText(t);
      else if (auto* l = qobject_cast<QLabel*>(q)) l->setText(t);
      else if (auto* e = qobject_cast<QLineEdit*>(q)) e->setText(t);
      else if (auto* m = qobject_cast<QPlainTextEdit*>(q)) m->setPlainText(t);
      else if (auto* c = qobject_cast<QComboBox*>(q)) {
        if (c->isEditable()) c->setEditText(t);
        else {
          // The text set is what the box shows; an empty one shows nothing chosen.
          if (t.isEmpty()) gui_store_long(w, Pt_ARG_CBOX_SEL_ITEM, 0);
          ShowChoice(w, c);
        }
      }
      else q->update();
      break;
    }
    case Pt_ARG_ACCEL_KEY:
      break;
    case Pt_ARG_TITLE:
      if (w->parent && w->parent->cls->kind == GuiKind::PanelGroup)
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parent->qw.data())) {
          int i = tabs->indexOf(q);
          if (i >= 0) tabs->setTabText(i, FromUtf8(gui_str(w, type, "")));
        }
      q->update();
      break;
    case Pt_ARG_WINDOW_TITLE:
      q->setWindowTitle(FromUtf8(gui_str(w, type, "")));
      break;
    case Pt_ARG_ITEMS:
      RefillItems(w);
      gui_list_items_changed(w);
      break;
    case Pt_ARG_SELECTION_INDEXES:
      if (auto* l = qobject_cast<QListWidget*>(q)) {
        QSignalBlocker b(l);
        l->clearSelection();
        GuiValue* v = gui_find(w, type);
        const unsigned short* idx = v && !v->bytes.empty() ? (const unsigned short*)v->bytes.data() : nullptr;
        for (intptr_t i = 0; idx && i < v->len; ++i)
          if (idx[i] >= 1 && idx[i] <= l->count()) {
            l->item(idx[i] - 1)->setSelected(true);
            l->setCurrentRow(idx[i] - 1, QItemSelectionModel::Select);
          }
      }
      break;
    case Pt_ARG_SELECTION_MODE:
      if (auto* l = qobject_cast<QAbstractItemView*>(q); l && (k == GuiKind::List || k == GuiKind::FileSel)) {
        long m = gui_long(w, type, 0) & 0xF;
        l->setSelectionMode(m == Pt_MULTIPLE_MODE ? QAbstractItemView::MultiSelection
                            : m == Pt_EXTENDED_MODE ? QAbstractItemView::ExtendedSelection
                                                    : QAbstractItemView::SingleSelection);
      }
      break;
    case Pt_ARG_CBOX_SEL_ITEM:
      if (auto* c = qobject_cast<QComboBox*>(q)) {
        long sel = gui_long(w, type, 0);
        QSignalBlocker b(c);
        c->setCurrentIndex(sel > 0 && sel <= c->count() ? (int)sel - 1 : -1);
        if (sel > 0 && sel <= c->count()) {
          QByteArray u = c->itemText((int)sel - 1).toUtf8();
          gui_store_string(w, Pt_ARG_TEXT_STRING, u.constData());
          c->setPlaceholderText(QString());
        } else if (!c->isEditable()) {
          // No item chosen: nothing shown, nothing read back.
          gui_store_string(w, Pt_ARG_TEXT_STRING, "");
          c->setPlaceholderText(QString());
        }
      }
      break;
    case Pt_ARG_CBOX_FLAGS:
      break;
    case Pt_ARG_TEXT_FLAGS: {
      long flags = gui_long(w, type, Pt_EDITABLE);
      bool editable = flags & Pt_EDITABLE;
      if (auto* e = qobject_cast<QLineEdit*>(q)) {
        e->setReadOnly(!editable);
        e->setEchoMode(flags & Pt_NOECHO ? QLineEdit::Password : QLineEdit::Normal);
      }
      else if (auto* m = qobject_cast<QPlainTextEdit*>(q)) m->setReadOnly(!editable);
      else if (auto* c = qobject_cast<QComboBox*>(q)) {
        if (editable == c->isEditable()) break;
        c->setEditable(editable);
        ConnectComboEnter(w, c);
        if (editable) {
          QSignalBlocker b(c);
          c->setPlaceholderText(QString());
          c->setEditText(Text(w));
        } else {
          ShowChoice(w, c);
        }
      }
      break;
    }
    case Pt_ARG_CURSOR_POSITION:
      if (auto* e = qobject_cast<QLineEdit*>(q)) {
        e->setCursorPosition((int)gui_long(w, type, 0));
        if (auto* t = dynamic_cast<TextLine*>(e); t && t->verifying) t->caret_placed = true;
      }
      else if (auto* m = qobject_cast<QPlainTextEdit*>(q)) {
        QTextCursor c = m->textCursor();
        c.setPosition(std::clamp((int)gui_long(w, type, 0), 0, (int)m->document()->characterCount() - 1));
        m->setTextCursor(c);
      }
      break;
    case Pt_ARG_MAX_LENGTH:
      if (auto* e = qobject_cast<QLineEdit*>(q)) {
        long n = gui_long(w, type, 0);
        e->setMaxLength(n > 0 ? (int)n : 32767);
      }
      break;
    case Pt_ARG_NUMERIC_VALUE:
    case Pt_ARG_NUMERIC_MIN:
    case Pt_ARG_NUMERIC_MAX:
    case Pt_ARG_NUMERIC_FLAGS:
    case Pt_ARG_NUMERIC_INCREMENT:
    case Pt_ARG_NUMERIC_PRECISION:
    case Pt_ARG_NUMERIC_PREFIX:
    case Pt_ARG_NUMERIC_SUFFIX:
      // The value the box holds already, written back (as a program's changed callback does
      // on each key), leaves the text as typed: rewritten, it would move what is under the caret.
      if (type == Pt_ARG_NUMERIC_VALUE) {
        // A fraction refused and still shown is no value held: the program's value replaces it.
        if (auto* s = qobject_cast<QSpinBox*>(q); s && s->value() == gui_long(w, type, 0)) {
          auto* whole = dynamic_cast<WholeSpin*>(s);
          if (!whole || !whole->ShowsFraction()) break;
        }
        if (auto* d = qobject_cast<QDoubleSpinBox*>(q);
            d && d->value() == d->valueFromText(d->textFromValue(PtGetDouble(w, type))))
          break;
      }
      if (auto* s = qobject_cast<QSpinBox*>(q)) {
        QSignalBlocker b(s);
        s->setRange((int)std::max(-2147483647L, PtGetLong(w, Pt_ARG_NUMERIC_MIN)),
                    (int)std::min(2147483647L, PtGetLong(w, Pt_ARG_NUMERIC_MAX)));
        s->setSingleStep((int)PtGetLong(w, Pt_ARG_NUMERIC_INCREMENT));
        s->setDisplayIntegerBase((PtGetLong(w, Pt_ARG_NUMERIC_FLAGS) & Pt_NUMERIC_HEXADECIMAL) ? 16 : 10);
        s->setPrefix(FromUtf8(gui_str(w, Pt_ARG_NUMERIC_PREFIX, "")));
        s->setSuffix(FromUtf8(gui_str(w, Pt_ARG_NUMERIC_SUFFIX, "")));
        s->setValue((int)gui_long(w, Pt_ARG_NUMERIC_VALUE, 0));
        if (auto* whole = dynamic_cast<WholeSpin*>(s)) whole->Held(s->value());
      } else if (auto* d = qobject_cast<QDoubleSpinBox*>(q)) {
        QSignalBlocker b(d);
        if (auto* r = dynamic_cast<RealSpin*>(d))
          r->shortest = (PtGetLong(w, Pt_ARG_NUMERIC_FLAGS) & Pt_NUMERIC_SHORTEST) != 0;
        d->setDecimals((int)PtGetLong(w, Pt_ARG_NUMERIC_PRECISION));
        d->setRange(PtGetDouble(w, Pt_ARG_NUMERIC_MIN), PtGetDouble(w, Pt_ARG_NUMERIC_MAX));
        d->setSingleStep(PtGetDouble(w, Pt_ARG_NUMERIC_INCREMENT));
        d->setPrefix(FromUtf8(gui_str(w, Pt_ARG_NUMERIC_PREFIX, "")));
        d->setSuffix(FromUtf8(gui_str(w, Pt_ARG_NUMERIC_SUFFIX, "")));
        d->setValue(PtGetDouble(w, Pt_ARG_NUMERIC_VALUE));
        if (auto* r = dynamic_cast<RealSpin*>(d)) r->Held(d->value());
      }
      break;
    case Pt_ARG_GAUGE_MINIMUM:
    case Pt_ARG_GAUGE_MAXIMUM:
    case Pt_ARG_GAUGE_VALUE:
    case Pt_ARG_GAUGE_VALUE_SUFFIX:
    case Pt_ARG_SLIDER_TICK_MAJOR_DIV:
    case Pt_ARG_SLIDER_TICK_MINOR_DIV:
    case Pt_ARG_SLIDER_VALUE:
    case Pt_ARG_SLIDER_INCREMENT:
    case Pt_ARG_SLIDER_ORIENTATION:
      if (auto* p = qobject_cast<QProgressBar*>(q)) {
        p->setRange((int)PtGetLong(w, Pt_ARG_GAUGE_MINIMUM), (int)PtGetLong(w, Pt_ARG_GAUGE_MAXIMUM));
        p->setValue((int)PtGetLong(w, Pt_ARG_GAUGE_VALUE));
        p->setFormat(QStringLiteral("%v") + FromUtf8(gui_str(w, Pt_ARG_GAUGE_VALUE_SUFFIX, "")));
      } else if (auto* s = qobject_cast<QSlider*>(q)) {
        QSignalBlocker b(s);
        s->setRange((int)PtGetLong(w, Pt_ARG_GAUGE_MINIMUM), (int)PtGetLong(w, Pt_ARG_GAUGE_MAXIMUM));
        s->setSingleStep((int)std::max(1L, PtGetLong(w, Pt_ARG_SLIDER_INCREMENT)));
        long ticks = PtGetLong(w, Pt_ARG_SLIDER_TICK_MAJOR_DIV);
        s->setTickPosition(ticks > 0 ? QSlider::TicksBelow : QSlider::NoTicks);
        if (ticks > 0) {
          // The span of a range over the whole int (a keypad's) does not fit an int itself.
          long long span = (static_cast<long long>(s->maximum()) - s->minimum()) / ticks;
          s->setTickInterval(static_cast<int>(std::clamp<long long>(span, 1, INT_MAX)));
        }
        s->setOrientation(gui_long(w, Pt_ARG_SLIDER_ORIENTATION, 0) ? Qt::Vertical : Qt::Horizontal);
        long v = type == Pt_ARG_SLIDER_VALUE ? PtGetLong(w, Pt_ARG_SLIDER_VALUE) : PtGetLong(w, Pt_ARG_GAUGE_VALUE);
        s->setValue((int)v);
      }
      break;
    case Pt_ARG_VISIBLE_COUNT:
      if (auto* c = qobject_cast<QComboBox*>(q)) c->setMaxVisibleItems(std::max(1L, gui_long(w, type, 10)));
      break;
    case Pt_ARG_TOP_ITEM_POS:
      if (k == GuiKind::GenList) gui_genlist_set_top(w, gui_long(w, type, 1));
      break;
    case Pt_ARG_FS_ROOT_DIR:
    case Pt_ARG_FS_FLAGS:
    case Pt_ARG_FS_FILE_SPEC:
    case Pt_ARG_FS_REFRESH:
    case Pt_ARG_FS_TREE_ROOT:
    case Pt_ARG_FS_FORMAT:
    case Pt_ARG_FS_LBL_NAME: case Pt_ARG_FS_LBL_SIZE: case Pt_ARG_FS_LBL_DATE:
    case Pt_ARG_FS_LBL_PERMISSIONS: case Pt_ARG_FS_LBL_OWNER: case Pt_ARG_FS_LBL_GROUP:
      if (k == GuiKind::FileSel) FillFileSel(w);
      break;
    case Pt_ARG_FONT_NAME:
      if (k == GuiKind::FontSel)
        if (auto* c = q->findChild<QComboBox*>("font")) c->setEditText(FromUtf8(gui_str(w, type, "")));
      break;
    case Pt_ARG_PG_CURRENT_INDEX:
      if (auto* t = qobject_cast<QTabWidget*>(q)) t->setCurrentIndex((int)gui_long(w, type, 0));
      break;
    case Pt_ARG_WINDOW_RENDER_FLAGS:
      if (k == GuiKind::Window) {
        long f = gui_long(w, type, 0x73F0);
        bool had = q->isVisible();
        q->setWindowFlag(Qt::FramelessWindowHint, !(f & (Ph_WM_RENDER_TITLE | Ph_WM_RENDER_BORDER)));
        if (had) q->show();
      }
      break;
    case Pt_ARG_WINDOW_STATE:
      if (k == GuiKind::Window) {
        long st = gui_long(w, type, 0);
        bool had = q->isVisible();
        q->setWindowFlag(Qt::WindowStaysOnTopHint, st & Ph_WM_STATE_ISFRONT);
        Qt::WindowStates ws = Qt::WindowNoState;
        if (st & Ph_WM_STATE_ISHIDDEN) ws |= Qt::WindowMinimized;
        if (st & Ph_WM_STATE_ISMAX) ws |= Qt::WindowMaximized;
        gui_window_set_state(w, ws);
        if (had) q->show();
      }
      break;
    case Pt_ARG_LABEL_TYPE:
    case Pt_ARG_LABEL_IMAGE: {
      long lt = gui_long(w, Pt_ARG_LABEL_TYPE, Pt_Z_STRING);
      const PhImage_t* img = (const PhImage_t*)PtGetData(w, Pt_ARG_LABEL_IMAGE, nullptr);
      QPixmap pm = img && lt != Pt_Z_STRING ? QPixmap::fromImage(gui_qimage(img)) : QPixmap();
      if (auto* l = qobject_cast<QLabel*>(q)) {
        QString text = Text(w);
        if (lt == Pt_TEXT_IMAGE && !pm.isNull() && !text.isEmpty()) {
          // The text under the image.
          QFontMetrics fm(l->font());
          int th = fm.height();
          QPixmap both(std::max(pm.width(), fm.horizontalAdvance(text)), pm.height() + th);
          both.fill(Qt::transparent);
          QPainter p(&both);
          p.setFont(l->font());
          p.drawPixmap((both.width() - pm.width()) / 2, 0, pm);
          p.setPen(l->palette().color(QPalette::WindowText));
          p.drawText(QRect(0, pm.height(), both.width(), th), Qt::AlignCenter, text);
          p.end();
          pm = both;
        }
        if (pm.isNull()) l->setText(text);
        else l->setPixmap(pm);
        gui_apply_balloon(w);
      } else if (auto* b = qobject_cast<QAbstractButton*>(q)) {
        b->setIcon(QIcon(pm));
        if (!pm.isNull()) b->setIconSize(pm.size());
        if (lt == Pt_IMAGE) b->setText(QString());
      }
      break;
    }
    case Pt_ARG_MIN_WIDTH: case Pt_ARG_MIN_HEIGHT: {
      // A window's least size is within what a window may be.
      const int side = (int)std::clamp(gui_long(w, type, 0), 0L, long{k == GuiKind::Window ? kWindowMax : QWIDGETSIZE_MAX});
      if (type == Pt_ARG_MIN_WIDTH) q->setMinimumWidth(side);
      else q->setMinimumHeight(side);
      break;
    }
    case Pt_ARG_MAX_WIDTH: q->setMaximumWidth((int)std::clamp(gui_long(w, type, QWIDGETSIZE_MAX), 1L, long{QWIDGETSIZE_MAX})); break;
    case Pt_ARG_MAX_HEIGHT: q->setMaximumHeight((int)std::clamp(gui_long(w, type, QWIDGETSIZE_MAX), 1L, long{QWIDGETSIZE_MAX})); break;
    case Pt_ARG_MENU_FONT:
      // The menu's items all take its font, whatever font they were made with: the rows keep
      // one height each time the menu comes up.
      if (w->menu) {
        const QFont font = gui_qfont(gui_str(w, type, "helv12"));
        w->menu->setFont(font);
        for (PtWidget* c : w->children)
          if (c->action) {
            gui_store_string(c, Pt_ARG_TEXT_FONT, gui_str(w, type, "helv12"));
            c->action->setFont(font);
            if (auto* item = qobject_cast<QWidgetAction*>(c->action))
              if (auto* line = dynamic_cast<LineItem*>(item->defaultWidget())) line->Resize();
          }
      }
      break;
    case Pt_ARG_MENU_TITLE:
      if (w->menu) {
        // The title heads the menu, above its items.
        QString title = FromUtf8(gui_str(w, type, ""));
        w->menu->setTitle(title);
        if (!w->title_action) {
          QList<QAction*> items = w->menu->actions();
          w->title_action = items.isEmpty() ? w->menu->addSection(title)
                                            : w->menu->insertSection(items.first(), title);
        }
        w->title_action->setText(title);
        w->title_action->setVisible(!title.isEmpty());
      }
      break;
    default:
      if (k == GuiKind::PrintSel) {
        w->updating = false;
        gui_print_sel_show(w, type);
        return;
      }
      if (auto* c = dynamic_cast<Canvas*>(q)) c->update();
      break;
  }
  w->updating = false;
  if (resized) gui_invoke(w, Pt_CB_RESIZE, 0, nullptr, nullptr);
  // A shown window its program makes larger than the screen shows is fitted to it, as it is
  // when it opens.
  if (k == GuiKind::Window && type == Pt_ARG_DIM) gui_window_sized(w);
}

// ---- sizes at realize ----
static QSize NaturalSize(PtWidget* w) {
  QWidget* q = w->qw;
  GuiKind k = w->cls->kind;
  const int bw = ClampPos(PtGetLong(w, Pt_ARG_BORDER_WIDTH));
  switch (k) {
    case GuiKind::Label: case GuiKind::Button: case GuiKind::MenuButton: case GuiKind::Text:
    case GuiKind::ComboBox: case GuiKind::ToggleButton: case GuiKind::OnOffButton:
    case GuiKind::NumericInteger: case GuiKind::NumericFloat: case GuiKind::Slider:
    case GuiKind::Progress: case GuiKind::Separator:
      return q ? q->sizeHint().expandedTo(QSize(8, 8)) : QSize(8, 8);
    case GuiKind::MultiText: case GuiKind::List: case GuiKind::Tree: case GuiKind::FileSel:
      return QSize(200, 120);
    case GuiKind::GenList: return QSize(200, 120);
    case GuiKind::FontSel: return QSize(190, 80);
    case GuiKind::PrintSel: return QSize(330, 160);
    case GuiKind::Raw: case GuiKind::Rect: case GuiKind::Line: case GuiKind::Ellipse:
    case GuiKind::Bitmap: case GuiKind::Basic:
      return QSize(20, 20);
    default: break;
  }
  // Containers fit their children.
  int right = 0, bottom = 0;
  for (PtWidget* c : w->children) {
    if (!c->qw || c->cls->kind == GuiKind::Window || c->cls->kind == GuiKind::Menu) continue;
    PhPoint_t p = GetPos(c);
    PhDim_t d{};
    GetDim(c, &d);
    right = std::max(right, p.x + d.w);
    bottom = std::max(bottom, p.y + d.h);
  }
  if (k == GuiKind::PanelGroup) return QSize(right + 8, bottom + 32);
  return QSize(std::max(right + bw, 10), std::max(bottom + bw, 10));
}

// Every widget of the family after the widgets below it (a list of its own, not calls of
// itself: a family may nest deep).
static void LayoutOne(PtWidget* w);
void gui_layout(PtWidget* root) {
  std::vector<std::pair<PtWidget*, size_t>> open{{root, 0}};
  while (!open.empty()) {
    auto& [w, next] = open.back();
    if (next < w->children.size()) {
      PtWidget* c = w->children[next++];
      open.emplace_back(c, 0);
      continue;
    }
    PtWidget* done = w;
    open.pop_back();
    LayoutOne(done);
  }
}
static void LayoutOne(PtWidget* w) {
  if (!w->qw) return;
  GuiKind k = w->cls->kind;
  // Groups arrange their children in a row or column.
  if (k == GuiKind::Group || k == GuiKind::MenuBar || k == GuiKind::Divider) {
    // Menu bars and dividers put their children side by side; a menu bar set to
    // Pt_GROUP_ASIS leaves them where the program put them.
    long orient = k == GuiKind::Divider ? Pt_GROUP_HORIZONTAL : PtGetLong(w, Pt_ARG_GROUP_ORIENTATION);
    if (orient != Pt_GROUP_ASIS) {
      // Spacing and margins as a picture gives them, whatever their size: the sums are
      // made wide and end at the limits of a position.
      const long long spacing = ClampPos(gui_long(w, Pt_ARG_GROUP_SPACING, 0));
      const long long bw = ClampPos(PtGetLong(w, Pt_ARG_BORDER_WIDTH));
      long long at = bw + ClampPos(gui_long(w, orient == Pt_GROUP_HORIZONTAL ? Pt_ARG_MARGIN_WIDTH : Pt_ARG_MARGIN_HEIGHT, 0));
      for (PtWidget* c : w->children) {
        if (!c->qw || c->cls->kind == GuiKind::Menu || c->cls->kind == GuiKind::Timer) continue;
        PhDim_t d{};
        GetDim(c, &d);
        if (orient == Pt_GROUP_HORIZONTAL) StorePos(c, at, bw), at += d.w + spacing;
        else StorePos(c, bw, at), at += d.h + spacing;
        at = std::clamp<long long>(at, SHRT_MIN, SHRT_MAX);
        gui_apply(c, Pt_ARG_POS);
      }
    }
  }
  if (k == GuiKind::ScrollContainer) {
    // The scrolled area fits the children, and is at least the size the program gave; the
    // container keeps its own size.
    int right = std::max(10, int(w->scroll_area.w)), bottom = std::max(10, int(w->scroll_area.h));
    for (PtWidget* c : w->children) {
      PhPoint_t p = GetPos(c);
      PhDim_t d{};
      GetDim(c, &d);
      right = std::max(right, p.x + d.w);
      bottom = std::max(bottom, p.y + d.h);
    }
    if (w->inner) w->inner->resize(right, bottom);
    if (!w->dim_set) StoreDim(w, std::min(right + 20, 400), std::min(bottom + 20, 300));
    gui_apply(w, Pt_ARG_DIM);
    return;
  }
  // Sizes the program did not give follow the contents at every realize.
  if (!w->dim_set) {
    QSize s = NaturalSize(w);
    StoreDim(w, s.width(), s.height());
  }
  gui_apply(w, Pt_ARG_DIM);
}

// The family below w shown, parents before their children; a window or a menu of the family
// shows its own (the walk keeps a list of its own: a family may nest deep).
static void ShowFamily(PtWidget* root) {
  std::vector<PtWidget*> open(root->children.rbegin(), root->children.rend());
  while (!open.empty()) {
    PtWidget* c = open.back();
    open.pop_back();
    if (!c->realized) continue;
    if (c->qw && c->cls->kind != GuiKind::Window && c->cls->kind != GuiKind::Menu) c->qw->show();
    if (c->action) c->action->setVisible(true);
    if (c->cls->kind == GuiKind::Timer) gui_apply(c, Pt_ARG_TIMER_INITIAL);
    if (c->cls->kind == GuiKind::Window || c->cls->kind == GuiKind::Menu) gui_realize_qt(c);
    else open.insert(open.end(), c->children.rbegin(), c->children.rend());
  }
}

void gui_realize_qt(PtWidget* w) {
  GuiKind k = w->cls->kind;
  if (k == GuiKind::Timer) {
    gui_apply(w, Pt_ARG_TIMER_INITIAL);
    return;
  }
  if (w->action) {
    w->action->setVisible(true);
    return;
  }
  if (k == GuiKind::Menu) {
    ShowFamily(w);
    // A sub-menu shows through its item; a top menu pops up at its position.
    if (w->parent && w->parent->action) return;
    PhPoint_t p = GetPos(w);
    const QPoint at(p.x, p.y);
    w->menu->popup(at);
    // Qt keeps a pop-up within the work area the window manager hands out, which leaves out
    // the bands of the suite (the alarm list's band under the bar): a menu of the bar's buttons
    // came up below the band. A menu is kept on the screen only, as the program placed it.
    if (QScreen* screen = w->menu->screen()) {
      const QRect shown = w->menu->geometry();
      if (shown.topLeft() != at && screen->geometry().contains(QRect(at, shown.size())))
        w->menu->move(at);
    }
    // A menu of no window is a program's main window (a menu program's).
    if (!w->parent) gui_screenshot_after_paint(w);
    return;
  }
  if (!w->qw) return;
  ShowFamily(w);
  if (k == GuiKind::Window) {
    w->updating = true;
    gui_window_place(w);
    gui_window_transient(w);
    w->qw->show();
    w->updating = false;
    gui_embed_moved(w);
  } else if (!gui_embed_show(w)) {
    w->qw->show();
  }
}

static void HideFamily(PtWidget* root) {
  std::vector<PtWidget*> open{root};
  while (!open.empty()) {
    PtWidget* w = open.back();
    open.pop_back();
    if (w->timer) w->timer->stop();
    if (w->action) w->action->setVisible(false);
    for (PtWidget* c : w->children) {
      if (c->cls->kind == GuiKind::Window && c->qw) c->qw->hide();
      if (c->cls->kind == GuiKind::Menu && c->menu) c->menu->hide();
    }
    open.insert(open.end(), w->children.rbegin(), w->children.rend());
  }
}

void gui_unrealize_qt(PtWidget* w) {
  gui_embed_hidden(w);
  HideFamily(w);
  if (w->menu) {
    w->menu->hide();
    return;
  }
  if (w->qw) w->qw->hide();
}

void gui_destroy_qt(PtWidget* w) {
  const std::vector<PtWidget*> family = gui_family(w);
  for (PtWidget* f : family) {
    gui_embed_forget(f);
    if (f->cls->kind == GuiKind::Window) gui_dialog_forget(f);
  }
  // A menu going away is hidden first: a shown menu measures itself again at every change.
  for (PtWidget* f : family)
    if (f->menu) f->menu->hide();
  // Forget the Qt objects of the family, then delete the top ones (children go along).
  for (PtWidget* f : family) {
    f->updating = true;  // what hiding causes (a lost focus) calls nothing any more
    if (f->timer) {  // may be the timer whose callback is running: deleted later
      gui_forget_qobject(f->timer);
      f->timer->stop();
      f->timer->deleteLater();
      f->timer = nullptr;
    }
    if (f->action) {
      gui_forget_qobject(f->action);
      // An item leaves its menu; the items of a menu that goes too are deleted with it (one
      // by one, each would make the menu look through all its items).
      const bool menu_goes = f != w && f->parent && f->parent->menu;
      if (!menu_goes) {
        if (f->parent && f->parent->menu && !f->parent->destroyed)
          f->parent->menu->removeAction(f->action);
        f->action->deleteLater();
      }
      f->action = nullptr;
    }
    if (f->qw) gui_forget_qobject(f->qw);
    if (f->inner) gui_forget_qobject(f->inner);
  }
  for (PtWidget* f : family) {
    bool top = f == w || f->cls->kind == GuiKind::Window || f->cls->kind == GuiKind::Menu;
    if (top && f->qw) {
      f->qw->hide();
      f->qw->deleteLater();
    }
  }
}

void gui_reparent_qt(PtWidget* w) {
  PtWidget* parent = w->parent;
  if (w->menu) {
    QWidget* host = parent ? gui_child_host(PtGetWindow(parent) ? PtGetWindow(parent) : parent) : nullptr;
    w->menu->setParent(host, w->menu->windowFlags());
    if (parent && parent->action) parent->action->setMenu(w->menu);
    return;
  }
  if (!w->qw || w->cls->kind == GuiKind::Window) return;  // windows stay top-level
  bool shown = w->qw->isVisible();
  w->qw->setParent(gui_child_host(parent));
  if (shown && parent && parent->realized) w->qw->show();
}

void gui_list_items_changed(PtWidget* w) {
  if (auto* c = dynamic_cast<Canvas*>(w->qw.data())) {
    UpdateScroll(c, w);
    c->update();
  }
}

void gui_render(PtWidget* w, QPainter* p, const QPoint& offset) {
  if (w->qw) w->qw->render(p, offset, QRegion(), QWidget::DrawChildren);
}

QImage gui_grab(PtWidget* w) {
  // A menu item drawn by a widget of its own (a line) shows as that widget.
  if (auto* item = qobject_cast<QWidgetAction*>(w->action); item && item->defaultWidget())
    return item->defaultWidget()->grab().toImage();
  if (!w->qw) return QImage();
  return w->qw->grab().toImage();
}

// ---- generic lists ----
int PtGenListAddItems(PtWidget_t* w, PtGenListItem_t* items, PtGenListItem_t* after) {
  if (!gui_alive(w) || !items) return -1;
  PtGenListItem_t* last = items;
  items->prev = nullptr;
  while (last->next) {
    last->next->prev = last;
    last = last->next;
  }
  if (!after) {
    last->next = w->first_item;
    if (w->first_item) w->first_item->prev = last;
    w->first_item = items;
  } else {
    last->next = after->next;
    if (after->next) after->next->prev = last;
    after->next = items;
    items->prev = after;
  }
  gui_list_items_changed(w);
  return 0;
}
int PtGenListRemoveItems(PtWidget_t* w, PtGenListItem_t* first, PtGenListItem_t* last) {
  if (!gui_alive(w)) return -1;
  if (!first) first = w->first_item;
  if (!first) return 0;
  if (!last) {
    last = first;
    while (last->next) last = last->next;
  }
  if (first->prev) first->prev->next = last->next;
  else w->first_item = last->next;
  if (last->next) last->next->prev = first->prev;
  first->prev = nullptr;
  last->next = nullptr;
  gui_list_items_changed(w);
  return 0;
}
PtGenListItem_t* PtGenListFirstItem(const PtWidget_t* w) { return gui_alive(w) ? w->first_item : nullptr; }
int PtGenListItemCount(const PtWidget_t* w) { return gui_alive(w) ? RowCount(const_cast<PtWidget*>(w)) : 0; }
int PtGenListSelect(PtWidget_t* w, PtGenListItem_t* item) {
  if (!gui_alive(w) || !item) return -1;
  for (PtGenListItem_t* o = w->first_item; o; o = o->next) o->flags &= ~(Pt_LIST_ITEM_SELECTED | Pt_LIST_ITEM_CURRENT);
  item->flags |= Pt_LIST_ITEM_SELECTED | Pt_LIST_ITEM_CURRENT;
  gui_list_items_changed(w);
  return 0;
}
int PtGenListUnselect(PtWidget_t* w, PtGenListItem_t* item) {
  if (!gui_alive(w) || !item) return -1;
  item->flags &= ~Pt_LIST_ITEM_SELECTED;
  gui_list_items_changed(w);
  return 0;
}
int PtGenListClearSelection(PtWidget_t* w) {
  if (!gui_alive(w)) return -1;
  for (PtGenListItem_t* o = w->first_item; o; o = o->next) o->flags &= ~(Pt_LIST_ITEM_SELECTED | Pt_LIST_ITEM_CURRENT);
  gui_list_items_changed(w);
  return 0;
}
int PtGenListDamageItem(PtWidget_t* w, PtGenListItem_t* item) {
  if (!gui_alive(w) || !item) return -1;
  item->flags |= Pt_LIST_ITEM_DAMAGED;
  auto* c = dynamic_cast<Canvas*>(w->qw.data());
  if (!c) return -1;
  int bw = Border(w);
  int y = bw - (c->vbar ? c->vbar->value() : 0);
  // The row inside the border, left of the scroll bar: neither is painted again for it.
  int width = c->width() - 2 * bw - (c->vbar && c->vbar->isVisible() ? c->vbar->width() : 0);
  for (PtGenListItem_t* it = w->first_item; it; it = it->next) {
    int h = std::max<int>(1, it->size.h);
    if (it == item) {
      QRect row = QRect(bw, y, width, h) & QRect(bw, bw, width, c->height() - 2 * bw);
      if (!row.isEmpty()) c->update(row);  // one row only, and only when shown
      return 0;
    }
    y += h;
  }
  return -1;
}
int PtGenListGoto(PtWidget_t* w, PtGenListItem_t* item) {
  auto* c = gui_alive(w) ? dynamic_cast<Canvas*>(w->qw.data()) : nullptr;
  if (!c || !c->vbar) return -1;
  int y = 0;
  for (PtGenListItem_t* it = w->first_item; it && it != item; it = it->next) y += std::max<int>(1, it->size.h);
  int view = c->height() - 2 * Border(w);
  if (y < c->vbar->value()) c->vbar->setValue(y);
  else if (y + (item ? item->size.h : 0) > c->vbar->value() + view) c->vbar->setValue(y + item->size.h - view);
  return 0;
}
// The rows a generic list shows: the first one whose top is in view (1-based, 0 for an empty
// list) and how many rows fit whole in the view from it on.
void gui_genlist_view(PtWidget* w, long* top, long* visible) {
  auto* c = dynamic_cast<Canvas*>(w->qw.data());
  int view = 0;
  if (c) {
    view = c->height() - 2 * Border(w);
  } else {
    PhArea_t area{};
    PtWidgetArea(w, &area);
    view = area.size.h - 2 * Border(w);
  }
  int scrolled = c && c->vbar ? c->vbar->value() : 0;
  int y = 0, index = 0;
  long first = 0, fit = 0;
  for (PtGenListItem_t* it = w->first_item; it; it = it->next) {
    ++index;
    int h = std::max<int>(1, it->size.h);
    if (!first && y >= scrolled) first = index;
    if (y >= scrolled && y + h <= scrolled + view) ++fit;
    y += h;
    if (y > scrolled + view) break;
  }
  if (first && fit == 0) fit = 1;  // a row taller than the view still counts as shown
  *top = first;
  *visible = fit;
}
// Scrolls a generic list so that row pos (1-based) is its first row, as far as the list goes.
void gui_genlist_set_top(PtWidget* w, long pos) {
  auto* c = dynamic_cast<Canvas*>(w->qw.data());
  if (!c || !c->vbar) return;
  UpdateScroll(c, w);
  int y = 0, index = 1;
  for (PtGenListItem_t* it = w->first_item; it && index < pos; it = it->next, ++index)
    y += std::max<int>(1, it->size.h);
  c->vbar->setValue(std::min(y, c->vbar->maximum()));
}
int PtGenListColumns(const PtWidget_t* cw, const PtListColumn_t** columns) {
  PtWidget* w = const_cast<PtWidget*>(cw);
  static thread_local PtListColumn_t whole;
  if (!gui_alive(w)) return 0;
  GuiValue* v = gui_find(w, Pt_ARG_LIST_COLUMN_POS);
  if (v && v->len > 0) {
    if (columns) *columns = (const PtListColumn_t*)v->bytes.data();
    return (int)v->len;
  }
  int width = w->qw ? w->qw->width() : 0;
  whole = PtListColumn_t{0, (short)std::max(0, width - 1)};
  if (columns) *columns = &whole;
  return 1;
}

// ---- lists ----
static GuiValue& Items(PtWidget* w) {
  GuiValue& v = w->res[Pt_ARG_ITEMS];
  v.kind = Pt_KIND_ARRAY;
  return v;
}
static void ItemsChanged(PtWidget* w) {
  GuiValue& v = Items(w);
  v.item_ptrs.clear();
  for (auto& s : v.items) v.item_ptrs.push_back(s.c_str());
  v.len = (intptr_t)v.items.size();
  RefillItems(w);
}
int PtListAddItems(PtWidget_t* w, const char** items, int count, unsigned position) {
  if (!gui_alive(w)) return -1;
  GuiValue& v = Items(w);
  size_t at = position == 0 || position > v.items.size() ? v.items.size() : position - 1;
  for (int i = 0; i < count && items; ++i) v.items.insert(v.items.begin() + at + i, items[i] ? items[i] : "");
  ItemsChanged(w);
  return 0;
}
int PtListDeleteAllItems(PtWidget_t* w) {
  if (!gui_alive(w)) return -1;
  Items(w).items.clear();
  SyncSelectionIndexes(w, {});
  ItemsChanged(w);
  return 0;
}
int PtListDeleteItemPos(PtWidget_t* w, int count, int position) {
  if (!gui_alive(w) || position < 1) return -1;
  GuiValue& v = Items(w);
  if ((size_t)position > v.items.size()) return -1;
  size_t end = std::min(v.items.size(), (size_t)(position - 1 + count));
  v.items.erase(v.items.begin() + position - 1, v.items.begin() + end);
  ItemsChanged(w);
  return 0;
}
int PtListReplaceItemPos(PtWidget_t* w, const char** items, int count, int position) {
  if (!gui_alive(w) || position < 1) return -1;
  GuiValue& v = Items(w);
  for (int i = 0; i < count && items; ++i)
    if ((size_t)(position - 1 + i) < v.items.size()) v.items[position - 1 + i] = items[i] ? items[i] : "";
  ItemsChanged(w);
  return 0;
}
PtFileSelItem_t** PtFSGetSelectedItems(PtWidget_t* w) {
  if (!gui_is_a(w, GuiKind::FileSel)) return nullptr;
  w->fs_paths.clear();
  w->fs_items.clear();
  std::vector<int> types;
  if (auto* t = qobject_cast<QTreeWidget*>(w->qw.data())) {
    for (QTreeWidgetItemIterator i(t, QTreeWidgetItemIterator::Selected); *i; ++i) {
      w->fs_paths.push_back(FsItemPath(w, *i).toStdString());
      types.push_back((*i)->data(0, Qt::UserRole + 1).toBool() ? Pt_FS_DIR : Pt_FS_FILE);
    }
  }
  for (size_t i = 0; i < types.size(); ++i) w->fs_items.push_back({w->fs_paths[i].c_str(), types[i]});
  auto** out = static_cast<PtFileSelItem_t**>(std::calloc(w->fs_items.size() + 1, sizeof(PtFileSelItem_t*)));
  for (size_t i = 0; out && i < w->fs_items.size(); ++i) out[i] = &w->fs_items[i];
  return out;
}

int PtFSDiskPath(const char* path, char* out, int size) {
  if (!out || size <= 0) return -1;
  const QByteArray disk = FsDiskPath(QString::fromUtf8(path ? path : ""));
  if (disk.size() >= size) {
    out[0] = '\0';
    return -1;
  }
  std::memcpy(out, disk.constData(), size_t(disk.size()));
  out[disk.size()] = '\0';
  return int(disk.size());
}

int PtFSUnselect(PtWidget_t* w, const char* fullpath) {
  auto* t = gui_is_a(w, GuiKind::FileSel) ? qobject_cast<QTreeWidget*>(w->qw.data()) : nullptr;
  if (!t) return -1;
  bool found = false;
  w->updating = true;
  for (QTreeWidgetItemIterator i(t); *i; ++i)
    if (!fullpath || FsItemPath(w, *i).toStdString() == fullpath) {
      found = true;
      (*i)->setSelected(false);
    }
  w->updating = false;
  return found || !fullpath ? 0 : -1;
}

int PtListSelectPos(PtWidget_t* w, int position) {
  if (!gui_alive(w)) return -1;
  if (w->cls->kind == GuiKind::ComboBox) return PtSetResource(w, Pt_ARG_CBOX_SEL_ITEM, position, 0);
  unsigned short p = (unsigned short)position;
  return PtSetResource(w, Pt_ARG_SELECTION_INDEXES, &p, 1);
}
int PtListUnselectPos(PtWidget_t* w, int position) {
  if (!gui_alive(w)) return -1;
  GuiValue* v = gui_find(w, Pt_ARG_SELECTION_INDEXES);
  if (!v) return 0;
  std::vector<unsigned short> keep;
  const unsigned short* idx = (const unsigned short*)v->bytes.data();
  for (intptr_t i = 0; i < v->len; ++i)
    if (idx[i] != position) keep.push_back(idx[i]);
  return PtSetResource(w, Pt_ARG_SELECTION_INDEXES, keep.data(), keep.size());
}
int PtListItemPos(PtWidget_t* w, const char* item) {
  if (!gui_alive(w) || !item) return 0;
  GuiValue& v = Items(w);
  for (size_t i = 0; i < v.items.size(); ++i)
    if (v.items[i] == item) return (int)i + 1;
  return 0;
}
int PtListGotoPos(PtWidget_t* w, int position) {
  if (auto* l = gui_alive(w) ? qobject_cast<QListWidget*>(w->qw.data()) : nullptr) {
    if (position >= 1 && position <= l->count()) l->scrollToItem(l->item(position - 1), QAbstractItemView::PositionAtTop);
    return 0;
  }
  return -1;
}

// ---- trees ----
PtTreeItem_t* PtTreeAllocItem(PtWidget_t* tree, const char* text, short image, short) {
  if (!gui_alive(tree)) return nullptr;
  tree->tree_items.push_back(std::make_unique<PtTreeItem>());
  PtTreeItem* it = tree->tree_items.back().get();
  it->text = text ? text : "";
  it->image = image;
  auto* q = new QTreeWidgetItem(QStringList(QString::fromUtf8(it->text.c_str())));
  if (image >= 0 && size_t(image) < tree->tree_images.size()) q->setIcon(0, tree->tree_images[size_t(image)]);
  it->qitem = q;
  return it;
}
static QTreeWidgetItem* QItem(PtTreeItem* it) {
  if (!it->qitem) it->qitem = new QTreeWidgetItem(QStringList(QString::fromUtf8(it->text.c_str())));
  return (QTreeWidgetItem*)it->qitem;
}
int PtTreeAddImages(PtWidget_t* tree, const PhImage_t* const* images, int n) {
  if (!gui_alive(tree) || !images || n <= 0) return -1;
  const int first = int(tree->tree_images.size());
  for (int i = 0; i < n; ++i)
    tree->tree_images.push_back(images[i] ? QIcon(QPixmap::fromImage(gui_qimage(images[i]))) : QIcon());
  return first;
}
int PtTreeRemoveItem(PtWidget_t* tree, PtTreeItem_t* item) {
  auto* t = gui_alive(tree) ? qobject_cast<QTreeWidget*>(tree->qw.data()) : nullptr;
  if (!t || !item) return -1;
  auto below = [&](PtTreeItem* it) {
    for (PtTreeItem* p = it; p; p = p->parent)
      if (p == item) return true;
    return false;
  };
  QSignalBlocker b(t);
  delete QItem(item);  // with its children
  auto& items = tree->tree_items;
  items.erase(std::remove_if(items.begin(), items.end(),
                             [&](const std::unique_ptr<PtTreeItem>& it) { return below(it.get()); }),
              items.end());
  return 0;
}
int PtTreeAddFirst(PtWidget_t* tree, PtTreeItem_t* item, PtTreeItem_t* parent) {
  auto* t = gui_alive(tree) ? qobject_cast<QTreeWidget*>(tree->qw.data()) : nullptr;
  if (!t || !item) return -1;
  item->parent = parent;
  if (parent) QItem(parent)->insertChild(0, QItem(item));
  else t->insertTopLevelItem(0, QItem(item));
  return 0;
}
int PtTreeAddAfter(PtWidget_t* tree, PtTreeItem_t* item, PtTreeItem_t* brother) {
  auto* t = gui_alive(tree) ? qobject_cast<QTreeWidget*>(tree->qw.data()) : nullptr;
  if (!t || !item) return -1;
  if (!brother) return PtTreeAddFirst(tree, item, nullptr);
  item->parent = brother->parent;
  QTreeWidgetItem* b = QItem(brother);
  if (QTreeWidgetItem* p = b->parent()) p->insertChild(p->indexOfChild(b) + 1, QItem(item));
  else t->insertTopLevelItem(t->indexOfTopLevelItem(b) + 1, QItem(item));
  return 0;
}
int PtTreeClearSelection(PtWidget_t* tree) {
  auto* t = gui_alive(tree) ? qobject_cast<QTreeWidget*>(tree->qw.data()) : nullptr;
  if (!t) return -1;
  QSignalBlocker b(t);
  t->clearSelection();
  return 0;
}
int PtTreeSelect(PtWidget_t* tree, PtTreeItem_t* item) {
  auto* t = gui_alive(tree) ? qobject_cast<QTreeWidget*>(tree->qw.data()) : nullptr;
  if (!t || !item) return -1;
  QSignalBlocker b(t);
  t->setCurrentItem(QItem(item));
  return 0;
}
PtTreeItem_t* PtTreeGetCurrent(PtWidget_t* tree) {
  auto* t = gui_alive(tree) ? qobject_cast<QTreeWidget*>(tree->qw.data()) : nullptr;
  if (!t) return nullptr;
  for (auto& it : tree->tree_items)
    if (it->qitem && it->qitem == t->currentItem()) return it.get();
  return nullptr;
}
const char* PtTreeItemText(const PtTreeItem_t* item) { return item ? item->text.c_str() : ""; }
void PtTreeItemSetData(PtTreeItem_t* item, void* data) {
  if (item) item->data = data;
}
void* PtTreeItemData(const PtTreeItem_t* item) { return item ? item->data : nullptr; }
PtTreeItem_t* PtTreeItemParent(const PtTreeItem_t* item) { return item ? item->parent : nullptr; }
int PtTreeExpand(PtWidget_t* tree, PtTreeItem_t* item, PhEvent_t*) {
  if (!gui_alive(tree) || !item || !item->qitem) return -1;
  ((QTreeWidgetItem*)item->qitem)->setExpanded(true);
  return 0;
}
int PtTreeCollapse(PtWidget_t* tree, PtTreeItem_t* item, PhEvent_t*) {
  if (!gui_alive(tree) || !item || !item->qitem) return -1;
  ((QTreeWidgetItem*)item->qitem)->setExpanded(false);
  return 0;
}
int PtTreeItemIsOpen(const PtTreeItem_t* item) {
  return item && item->qitem && ((QTreeWidgetItem*)item->qitem)->isExpanded() ? 1 : 0;
}
int PtTreeShow(PtWidget_t* tree, PtTreeItem_t* item) {
  auto* t = gui_alive(tree) ? qobject_cast<QTreeWidget*>(tree->qw.data()) : nullptr;
  if (!t || !item || !item->qitem) return -1;
  for (PtTreeItem* p = item->parent; p; p = p->parent)
    if (p->qitem) ((QTreeWidgetItem*)p->qitem)->setExpanded(true);
  t->scrollToItem((QTreeWidgetItem*)item->qitem);
  return 0;
}
int PtTreeRemoveAll(PtWidget_t* tree) {
  auto* t = gui_alive(tree) ? qobject_cast<QTreeWidget*>(tree->qw.data()) : nullptr;
  if (!t) return -1;
  // Removing the items is no selection by the operator: no selection callback.
  QSignalBlocker b(t);
  t->clear();
  tree->tree_items.clear();
  return 0;
}

// ---- menus, panels, timers ----
int PtPositionMenu(PtWidget_t* menu, PhEvent_t* event) {
  if (!gui_alive(menu) || !menu->menu) return -1;
  PtWidget* button = menu->parent;
  if (button && button->cls->kind == GuiKind::MenuButton && button->qw && button->qw->isVisible()) {
    QPoint g = button->qw->mapToGlobal(QPoint(0, button->qw->height()));
    StorePos(menu, g.x(), g.y());
  } else if (event && event->data && (event->type & (Ph_EV_BUT_PRESS | Ph_EV_BUT_RELEASE))) {
    const PhPointerEvent_t* pe = (const PhPointerEvent_t*)event->data;
    StorePos(menu, pe->abs.x, pe->abs.y);
  } else if (!gui_find(menu, Pt_ARG_POS)) {
    PhPoint_t p = PtLastPointerPress();
    StorePos(menu, p.x, p.y);
  }
  return 0;
}
int PtMenuItemLeavesValues(PtWidget_t* item) {
  if (!gui_alive(item)) return -1;
  item->leaves_values = true;
  return 0;
}
int PtMenuIsUp(PtWidget_t* menu) { return gui_alive(menu) && menu->menu && menu->menu->isVisible(); }
int PtPanelGroupSwitch(PtWidget_t* group, int index) {
  auto* t = gui_alive(group) ? qobject_cast<QTabWidget*>(group->qw.data()) : nullptr;
  if (!t || index < 0 || index >= t->count()) return -1;
  t->setCurrentIndex(index);
  return 0;
}
int PtTimerArm(PtWidget_t* timer, long msec) {
  if (!gui_alive(timer)) return -1;
  if (!timer->timer) return PhTimerArm(timer->rid, msec > 0 ? (unsigned long)msec : 0);
  if (msec > 0) timer->timer->start((int)msec);
  else timer->timer->stop();
  return 0;
}
int PtSuperClassDraw(PtWidgetClassRef_t, PtWidget_t*, void*) { return 0; }

// ---- geometry ----
int PtWidgetArea(PtWidget_t* w, PhArea_t* area) {
  if (!gui_alive(w) || !area) return -1;
  area->pos = GetPos(w);
  PhDim_t d{};
  if (!GetDim(w, &d) && w->qw) {
    QSize s = NaturalSize(w);
    d = PhDim_t{(unsigned short)s.width(), (unsigned short)s.height()};
  }
  area->size = d;
  return 0;
}
PhRect_t* PtWidgetExtent(PtWidget_t* w, PhRect_t* extent) {
  PhArea_t a;
  if (!extent || PtWidgetArea(w, &a) < 0) return nullptr;
  extent->ul = a.pos;
  extent->lr = PhPoint_t{(short)(a.pos.x + a.size.w - 1), (short)(a.pos.y + a.size.h - 1)};
  return extent;
}
int PtWidgetOffset(PtWidget_t* w, PhPoint_t* offset) {
  if (!gui_alive(w) || !offset) return -1;
  if (w->qw && w->qw->isVisible()) {
    QPoint g = w->qw->mapToGlobal(QPoint(0, 0));
    *offset = PhPoint_t{(short)g.x(), (short)g.y()};
    return 0;
  }
  int x = 0, y = 0;
  for (PtWidget* p = w; p; p = p->parent) {
    PhPoint_t pos = GetPos(p);
    x += pos.x;
    y += pos.y;
    if (p->cls->kind == GuiKind::Window) break;
  }
  *offset = PhPoint_t{(short)x, (short)y};
  return 0;
}
int PtCalcCanvas(PtWidget_t* w, PhRect_t* canvas) {
  PhArea_t a;
  if (!canvas || PtWidgetArea(w, &a) < 0) return -1;
  int bw = Border(w);
  canvas->ul = PhPoint_t{(short)bw, (short)bw};
  canvas->lr = PhPoint_t{(short)(a.size.w - 1 - bw), (short)(a.size.h - 1 - bw)};
  return 0;
}
int PtExtentWidget(PtWidget_t* w) {
  if (!gui_alive(w)) return -1;
  gui_layout(w);
  return 0;
}
int PtExtentWidgetFamily(PtWidget_t* w) { return PtExtentWidget(w); }
int PtScrollAreaSize(PtWidget_t* w, const PhDim_t* size) {
  if (!gui_alive(w) || !size || w->cls->kind != GuiKind::ScrollContainer) return -1;
  w->scroll_area = *size;
  gui_layout(w);
  return 0;
}
int PtFrameSize(unsigned long render, int border, int* left, int* top, int* right, int* bottom) {
  // The frame the window manager draws; the widget's own border width comes inside it.
  int l = 0, t = 0, r = 0, b = 0;
  gui_frame_extents(render, &l, &t, &r, &b);
  if (left) *left = l + border;
  if (right) *right = r + border;
  if (top) *top = t + border;
  if (bottom) *bottom = b + border;
  return 0;
}
PhRect_t* PtWidgetCanvas(PtWidget_t* w, PhRect_t* canvas) {
  return PtCalcCanvas(w, canvas) == 0 ? canvas : nullptr;
}
int PtHold(void) { return 0; }
int PtRelease(void) { return 0; }
int PtContainerHold(PtWidget_t* w) { return gui_alive(w) ? 0 : -1; }
int PtContainerRelease(PtWidget_t* w) {
  if (!gui_alive(w)) return -1;
  if (w->qw) w->qw->update();
  return 0;
}
int PtDamageWidget(PtWidget_t* w) {
  if (!gui_alive(w) || !w->qw) return -1;
  w->qw->update();
  return 0;
}
int PtDamageExtent(PtWidget_t* w, const PhRect_t* r) {
  if (!gui_alive(w) || !w->qw) return -1;
  if (!r) return PtDamageWidget(w);
  w->qw->update(QRect(QPoint(r->ul.x, r->ul.y), QPoint(r->lr.x, r->lr.y)));
  return 0;
}
