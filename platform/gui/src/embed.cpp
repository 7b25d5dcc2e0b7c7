// Windows of other processes: the id a window is known by outside its process, and regions whose
// parent is such a window (an embedded trend drawn by one program into another's window).
//
// On X11 the id is the native window id and the region's window becomes a child of it. Where the
// platform cannot place a window inside another process's (offscreen, ...), the id is made of
// the process id and the widget's region id; a window whose id was handed out publishes the
// console position of its canvas as the file <run dir>/gui/<id> ("x y w h pid parent"), and a
// region over a foreign parent is a frameless window kept at its place over that canvas (and
// publishes itself likewise, with its parent's id).
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <set>
#include <string>

#include "gui_internal.h"
#include "platform/files/files.h"
#include "platform/gui/resources.h"
#include "platform/gui/testing.h"
#include "platform/ipc/ipc.h"

namespace {

// The places published, by their file: the line last written.
std::map<std::string, std::string>& Published() {
  static std::map<std::string, std::string> files;
  return files;
}
std::set<const PtWidget*>& Public() {  // windows whose id was handed out
  static std::set<const PtWidget*> windows;
  return windows;
}

bool NativeEmbedding() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

std::string Dir() {
  const char* run = ipc_run_dir();
  return run ? std::string(run) + "/gui" : std::string();
}

std::string FileOf(unsigned long id) {
  const std::string dir = Dir();
  return dir.empty() ? dir : dir + "/" + std::to_string(id);
}

void RemoveAll() {
  for (const auto& f : Published()) unlink(f.first.c_str());
  Published().clear();
}

struct Place {
  int x = 0, y = 0, w = 0, h = 0;
  long pid = 0;
  unsigned long parent = 0;
};

// A published place whose owner still runs.
bool ReadPlace(const std::string& path, Place* p) {
  FILE* f = fopen(path.c_str(), "r");
  if (!f) return false;
  const int n = fscanf(f, "%d %d %d %d %ld %lu", &p->x, &p->y, &p->w, &p->h, &p->pid, &p->parent);
  fclose(f);
  return n == 6 && p->pid > 0 && (kill(static_cast<pid_t>(p->pid), 0) == 0 || errno == EPERM);
}

unsigned long ForeignParent(PtWidget* w) {
  if (w->parent || w->cls->kind != GuiKind::Region) return 0;
  const long id = gui_long(w, Pt_ARG_REGION_PARENT, 0);
  if (id == 0 || id == -1 || PtWidgetByRid(static_cast<unsigned long>(id))) return 0;
  return static_cast<unsigned long>(id);
}

unsigned long OwnId(PtWidget* w) {
  if (NativeEmbedding()) return w->qw ? static_cast<unsigned long>(w->qw->winId()) : 0;
  return (static_cast<unsigned long>(getpid()) << 32) | w->rid;
}

void Publish(PtWidget* w, unsigned long parent) {
  if (!w->qw || !w->qw->isVisible() || NativeEmbedding()) return;
  const std::string dir = Dir();
  if (dir.empty()) return;
  static bool once = [] { return atexit(RemoveAll) == 0; }();
  (void)once;
  mkdir(dir.c_str(), 0700);
  const QPoint at = w->qw->mapToGlobal(QPoint(0, 0));
  char line[160];
  const int n = snprintf(line, sizeof line, "%d %d %d %d %ld %lu\n", at.x(), at.y(), w->qw->width(),
                         w->qw->height(), static_cast<long>(getpid()), parent);
  const std::string path = FileOf(OwnId(w));
  auto known = Published().find(path);
  if (known != Published().end() && known->second == line) return;
  if (WriteFileAtomic(path.c_str(), line, static_cast<size_t>(n), 0600) == 0) Published()[path] = line;
}

// The region's place: its position over the parent's canvas.
void Follow(PtWidget* w, unsigned long parent) {
  if (!gui_alive(w) || !w->qw) return;
  const PhPoint_t* pos = nullptr;
  PhPoint_t p{0, 0};
  if (PtGetResource(w, Pt_ARG_POS, &pos, 0) == 0 && pos) p = *pos;
  Place over;
  if (!ReadPlace(FileOf(parent), &over)) return;
  const QPoint want(over.x + p.x, over.y + p.y);
  if (w->qw->pos() != want || !w->qw->isVisible()) {
    w->updating = true;
    w->qw->move(want);
    w->updating = false;
  }
  Publish(w, parent);
}

}  // namespace

unsigned long gui_public_window_id(PtWidget* w) {
  if (!NativeEmbedding()) {
    Public().insert(w);
    Publish(w, 0);
    // A widget within a window moves with no move of its own (its window moves, a scroll
    // container scrolls it): its place is looked at as often as a region follows it.
    if (w->cls->kind != GuiKind::Window && w->qw &&
        !w->qw->findChild<QTimer*>(QStringLiteral("publish"), Qt::FindDirectChildrenOnly)) {
      auto* timer = new QTimer(w->qw);
      timer->setObjectName(QStringLiteral("publish"));
      QObject::connect(timer, &QTimer::timeout, [w]() {
        if (gui_alive(w) && Public().count(w)) Publish(w, 0);
      });
      timer->start(100);
    }
  }
  return OwnId(w);
}

void gui_embed_moved(PtWidget* w) {
  if (Public().count(w)) Publish(w, 0);
}

bool gui_embed_place(PtWidget* w) {
  const unsigned long parent = ForeignParent(w);
  if (!parent || !w->qw) return false;
  if (NativeEmbedding()) {
    const PhPoint_t* p = nullptr;
    PtGetResource(w, Pt_ARG_POS, &p, 0);
    if (p) w->qw->move(p->x, p->y);  // relative to the parent window
  } else {
    Follow(w, parent);
  }
  return true;
}

bool gui_embed_show(PtWidget* w) {
  const unsigned long parent = ForeignParent(w);
  if (!parent || !w->qw) return false;
  QWidget* q = w->qw;
  if (NativeEmbedding()) {
    q->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    q->winId();
    if (QWindow* foreign = QWindow::fromWinId(static_cast<WId>(parent)))
      q->windowHandle()->setParent(foreign);
    gui_embed_place(w);
    q->show();
    return true;
  }
  q->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
  q->show();
  Follow(w, parent);
  // Kept over the parent's canvas as it moves.
  if (!q->findChild<QTimer*>(QStringLiteral("follow"))) {
    auto* timer = new QTimer(q);
    timer->setObjectName(QStringLiteral("follow"));
    QObject::connect(timer, &QTimer::timeout, [w, parent]() { Follow(w, parent); });
    timer->start(100);
  }
  return true;
}

void gui_embed_hidden(PtWidget* w) {
  if (NativeEmbedding() || (!Public().count(w) && !ForeignParent(w))) return;
  const std::string path = FileOf(OwnId(w));
  if (Published().erase(path)) unlink(path.c_str());
}

void gui_embed_forget(PtWidget* w) {
  gui_embed_hidden(w);
  Public().erase(w);
}

int PtTestEmbeddedArea(unsigned long parent, PhArea_t* area) {
  const std::string dir = Dir();
  DIR* d = dir.empty() ? nullptr : opendir(dir.c_str());
  if (!d || !area) {
    if (d) closedir(d);
    return -1;
  }
  int found = -1;
  while (dirent* e = readdir(d)) {
    Place p;
    if (e->d_name[0] == '.' || !ReadPlace(dir + "/" + e->d_name, &p) || p.parent != parent) continue;
    *area = PhArea_t{{static_cast<short>(p.x), static_cast<short>(p.y)},
                     {static_cast<unsigned short>(p.w), static_cast<unsigned short>(p.h)}};
    found = 0;
    break;
  }
  closedir(d);
  return found;
}
