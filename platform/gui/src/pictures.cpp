// Window pictures: parsing the picture text format and creating widgets from its records.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gui_internal.h"
#include "platform/gui/pictures.h"

namespace {

// Picture text is cut into a flat list of records in file order, each with its class, nesting
// level, name, key and value pairs and the index of its parent record. To make a widget, a
// record's pairs are turned into an argument list, the caller's arguments are added and the class
// is looked up by name; children follow by walking the list onward from their parent. Pictures the
// program opens stay in one list until closed, while embedded ones searched for modules are parsed
// once and cached apart. Failures return null or -1, many with a text left in g_error.
struct Record {
  std::string cls;
  int level = 0;
  std::string name;
  std::vector<std::pair<std::string, std::string>> values;
  int parent = -1;
};

// The open functions clear this text first; the create functions only overwrite it when they fail,
// so it means something only after a failed call. The pointer from ApError holds until the next
// change.
std::string g_error;

// The map lives inside the function so that it exists at the first call, even when that comes from
// another unit's static initialiser. Embedded below works the same way.
std::map<std::string, PtWidgetClassRef_t>& ExtraClasses() {
  static std::map<std::string, PtWidgetClassRef_t> classes;
  return classes;
}
std::map<std::string, std::string>& Embedded() {
  static std::map<std::string, std::string> pictures;
  return pictures;
}

// The first two letters alone decide. Parse applies this test to heading lines and to places where
// a key is due, so a value such as "Ptolemy" does not start a new record.
bool IsClassLine(const std::string& l) {
  return l.size() >= 2 && ((l[0] == 'P' && l[1] == 't') || (l[0] == 'R' && l[1] == 't'));
}

// Parses the records; false with g_error set on a malformed text.
bool Parse(const std::string& name, const std::string& text, std::vector<Record>* out) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    lines.push_back(line);
  }
  size_t i = 0;
  // Text before the first record (a heading) is passed over.
  while (i < lines.size() && !IsClassLine(lines[i])) ++i;
  std::vector<int> open;  // index of the last record of each level
  while (i < lines.size()) {
    if (!IsClassLine(lines[i])) {
      ++i;
      continue;
    }
    Record r;
    r.cls = lines[i];
    // A record needs two more lines after its class: the level and the name.
    if (i + 2 >= lines.size()) {
      g_error = name + ": record " + r.cls + " is cut short";
      return false;
    }
    char* end = nullptr;
    errno = 0;
    long level = std::strtol(lines[i + 1].c_str(), &end, 10);
    if (end == lines[i + 1].c_str() || *end || level < 1 || level > 64) {
      g_error = name + ": bad level line \"" + lines[i + 1] + "\" after " + r.cls;
      return false;
    }
    r.level = (int)level;
    r.name = lines[i + 2];
    i += 3;
    while (i < lines.size() && !IsClassLine(lines[i])) {
      // Blank lines are skipped only where a key is due. One that follows a key is that key's
      // empty value.
      if (lines[i].empty()) {
        ++i;
        continue;
      }
      std::string key = lines[i];
      std::string value = i + 1 < lines.size() ? lines[i + 1] : "";
      i += 2;
      // A "+" key continues the value before it with nothing put between: "ab" and then "+" with
      // "cd" give "abcd".
      if (key == "+" && !r.values.empty()) r.values.back().second += value;
      else r.values.emplace_back(key, value);
    }
    // For levels 1, 2, 3, 2 the last record finds open = [0, 1, 2], takes record 0 as its parent
    // and cuts the list to [0, 3], so later records cannot attach to the finished branch. When a
    // level is skipped, as in 1 then 3, the gap holds -1 and the record has no parent.
    if ((int)open.size() < r.level) open.resize(r.level, -1);
    r.parent = r.level >= 2 ? open[r.level - 2] : -1;
    out->push_back(std::move(r));
    open.resize(out->back().level);
    open[out->back().level - 1] = (int)out->size() - 1;
  }
  if (out->empty()) {
    g_error = name + ": no widget records";
    return false;
  }
  return true;
}

// Base 0 accepts decimal, 0x hexadecimal and octal with a leading 0, so "010" is 8. On failure *v
// is left as it was.
bool ParseLong(const std::string& s, long* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long n = std::strtoll(s.c_str(), &end, 0);
  if (*end || errno) {
    // Numbers too large for a signed type are read again as unsigned and keep their bits: with a
    // 64-bit long, 0xFFFFFFFFFFFFFFFF becomes -1.
    unsigned long long u = std::strtoull(s.c_str(), &end, 0);
    if (*end) return false;
    n = (long long)u;
  }
  *v = (long)n;
  return true;
}
// An unreadable part counts as 0 and keeps its place, so "3,x,5" gives 3, 0, 5 and the later
// numbers do not shift.
std::vector<long> ParseList(const std::string& s, char sep = ',') {
  std::vector<long> r;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) {
    long v = 0;
    ParseLong(part, &v);
    r.push_back(v);
  }
  return r;
}

// Arguments built from a record; the storage lives as long as the builder.
struct ArgBuilder {
  std::vector<PtArg_t> args;
  // The arguments hold raw pointers, so each item has its own heap allocation: the vectors may
  // grow without moving it. Strings held directly would not do, as a short string keeps its
  // characters inside the object that moves.
  std::vector<std::unique_ptr<std::string>> strings;
  std::vector<std::unique_ptr<std::vector<char>>> blobs;
  std::vector<std::unique_ptr<std::vector<const char*>>> lists;
  std::vector<std::unique_ptr<double>> doubles;

  void Add(long type, intptr_t value, intptr_t len) {
    PtArg_t a;
    PtSetArg(&a, type, value, len);
    args.push_back(a);
  }
  const char* Str(const std::string& s) {
    strings.push_back(std::make_unique<std::string>(s));
    return strings.back()->c_str();
  }
  // Copies the bytes of v, so it suits only plain structures such as points, dimensions and areas.
  template <typename T>
  const T* Blob(const T& v) {
    blobs.push_back(std::make_unique<std::vector<char>>((const char*)&v, (const char*)&v + sizeof v));
    return (const T*)blobs.back()->data();
  }
};

// A key is one of the words below or the positive number of a resource. For anything else the
// result is 0, and BuildArgs passes over the pair.
long KeyCode(const std::string& key) {
  static const std::map<std::string, long> keys = {
      {"pos", Pt_ARG_POS}, {"dim", Pt_ARG_DIM}, {"area", Pt_ARG_AREA},
      {"data", Pt_ARG_USER_DATA}, {"flags", Pt_ARG_FLAGS}, {"font", Pt_ARG_TEXT_FONT},
      {"color", Pt_ARG_COLOR}, {"fill", Pt_ARG_FILL_COLOR}, {"border", Pt_ARG_BORDER_WIDTH},
      {"cursor", Pt_ARG_CURSOR_TYPE}, {"title", Pt_ARG_TITLE}, {"wtitle", Pt_ARG_WINDOW_TITLE},
      {"items", Pt_ARG_ITEMS},
  };
  auto it = keys.find(key);
  if (it != keys.end()) return it->second;
  long code = 0;
  if (ParseLong(key, &code) && code > 0) return code;
  return 0;
}

void BuildArgs(PtWidgetClassRef_t cls, const Record& r, ArgBuilder* b) {
  for (const auto& [key, value] : r.values) {
    long code = KeyCode(key);
    if (!code) continue;
    if (code == Pt_ARG_POS) {
      std::vector<long> v = ParseList(value);
      // Missing numbers are filled with 0 and surplus ones dropped; dimensions and areas are
      // treated alike.
      v.resize(2, 0);
      // A picture's window at 0,0 has no place of its own: the window manager places it.
      if (cls && cls->kind == GuiKind::Window && v[0] == 0 && v[1] == 0) continue;
      b->Add(code, (intptr_t)b->Blob(PhPoint_t{(short)v[0], (short)v[1]}), 0);
      continue;
    }
    if (code == Pt_ARG_DIM) {
      std::vector<long> v = ParseList(value);
      v.resize(2, 0);
      b->Add(code, (intptr_t)b->Blob(PhDim_t{(unsigned short)v[0], (unsigned short)v[1]}), 0);
      continue;
    }
    if (code == Pt_ARG_AREA) {
      std::vector<long> v = ParseList(value);
      v.resize(4, 0);
      b->Add(code, (intptr_t)b->Blob(PhArea_t{{(short)v[0], (short)v[1]}, {(unsigned short)v[2], (unsigned short)v[3]}}), 0);
      continue;
    }
    if (code == Pt_ARG_FLAGS && key == "flags") {
      long v = 0;
      ParseLong(value, &v);
      b->Add(code, v, v);  // the bits named are set; the others keep their defaults
      continue;
    }
    if (code == Pt_ARG_USER_DATA) {
      b->Add(code, (intptr_t)b->Str(value), 0);
      continue;
    }
    if (code == Pt_ARG_ITEMS) {
      auto list = std::make_unique<std::vector<const char*>>();
      std::string part;
      std::istringstream in(value);
      while (std::getline(in, part, ';')) list->push_back(b->Str(part));
      // The pointer is taken before the list is moved into the builder. Moving the unique_ptr
      // leaves the vector where it is, so the pointer stays good.
      b->Add(code, (intptr_t)list->data(), (intptr_t)list->size());
      b->lists.push_back(std::move(list));
      continue;
    }
    // Any other resource by its kind in this class (asked of a bare record).
    PtWidget probe;
    // The same code can be of a different kind in another class, so the value is read the way the
    // class being created expects it.
    probe.cls = cls;
    int kind = gui_kind_of(&probe, code);
    switch (kind) {
      case Pt_KIND_STRING: b->Add(code, (intptr_t)b->Str(value), 0); break;
      case Pt_KIND_DOUBLE: {
        b->doubles.push_back(std::make_unique<double>(std::strtod(value.c_str(), nullptr)));
        b->Add(code, (intptr_t)b->doubles.back().get(), 0);
        break;
      }
      case Pt_KIND_STRUCT:
      case Pt_KIND_ARRAY: {
        std::vector<long> v = ParseList(value);
        auto blob = std::make_unique<std::vector<char>>();
        // Dash lengths are stored as one byte each, numbers of other structures and arrays as
        // two-byte shorts.
        if (code == Pt_ARG_DASH_LIST) {
          for (long x : v) blob->push_back((char)x);
        } else {
          for (long x : v) {
            short s = (short)x;
            blob->insert(blob->end(), (const char*)&s, (const char*)&s + sizeof s);
          }
        }
        // The length is in bytes for a structure and in elements for an array. A point is two
        // numbers: "0,0,10,0,10,5" is stored as 6 shorts and passed with length 3.
        intptr_t len = kind == Pt_KIND_ARRAY
                           ? (code == Pt_ARG_DASH_LIST ? (intptr_t)v.size()
                              : code == Pt_ARG_POINTS ? (intptr_t)v.size() / 2 : (intptr_t)v.size())
                           : (intptr_t)blob->size();
        b->Add(code, (intptr_t)blob->data(), len);
        b->blobs.push_back(std::move(blob));
        break;
      }
      case Pt_KIND_SCALAR:
      case Pt_KIND_FLAGS: {
        long v = 0;
        // A number that cannot be read adds no argument at all, rather than a 0.
        if (ParseLong(value, &v)) b->Add(code, v, 0);
        break;
      }
      case Pt_KIND_ALLOC: b->Add(code, (intptr_t)b->Str(value), 0); break;
      default: break;  // pointers and callbacks are the program's to give
    }
  }
}

// Classes registered through ApAddClass are searched first and so can replace a built-in one of
// the same name; one registered as null falls back to the built-in lookup.
PtWidgetClassRef_t ClassOf(const std::string& name) {
  auto it = ExtraClasses().find(name);
  if (it != ExtraClasses().end() && it->second) return it->second;
  return PtWidgetClassByName(name.c_str());
}

}  // namespace

struct ApDBase {
  std::string name;
  std::vector<Record> records;
};

namespace {
// The pictures open, in the order they were opened; those not closed go with the program.
std::vector<std::unique_ptr<ApDBase>>& OpenBases() {
  static std::vector<std::unique_ptr<ApDBase>> bases;
  return bases;
}
// Takes ownership of db; the pointer returned to the caller is valid until ApCloseDBase. Null,
// from a failed parse, is passed through and not stored.
ApDBase* AddOpen(ApDBase* db) {
  if (db) OpenBases().emplace_back(db);
  return db;
}
std::map<std::string, std::unique_ptr<ApDBase>>& EmbeddedBases() {
  static std::map<std::string, std::unique_ptr<ApDBase>> bases;
  return bases;
}

// Names are compared exactly, and the first record in file order wins when a name occurs twice.
int FindRecord(const ApDBase* db, const char* name) {
  if (!db || !name) return -1;
  for (size_t i = 0; i < db->records.size(); ++i)
    if (db->records[i].name == name) return (int)i;
  return -1;
}

PtWidget_t* CreateOne(ApDBase* db, int index, PtWidget_t* parent, PtWidgetClassRef_t cls, int x, int y,
                      int nargs, const PtArg_t* args) {
  const Record& r = db->records[index];
  if (!cls) cls = ClassOf(r.cls);
  if (!cls) {
    g_error = db->name + ": unknown class " + r.cls + " of " + r.name;
    return nullptr;
  }
  ArgBuilder b;
  BuildArgs(cls, r, &b);
  // -1 for an axis means that the picture decides. With 10,20 in the picture, x = 5 and y = -1
  // give 5,20. If the picture's position was left out, the other axis is 0.
  if (x != -1 || y != -1) {
    // The picture's position, with the given axes replaced.
    PhPoint_t pos{0, 0};
    for (const PtArg_t& a : b.args)
      if (a.type == Pt_ARG_POS) pos = *(const PhPoint_t*)a.value;
    if (x != -1) pos.x = (short)x;
    if (y != -1) pos.y = (short)y;
    // Added only after the loop over b.args has ended, since growing the vector would invalidate
    // the loop's iterators.
    b.Add(Pt_ARG_POS, (intptr_t)b.Blob(pos), 0);
  }
  for (int i = 0; i < nargs && args; ++i) b.args.push_back(args[i]);
  // The arguments point into b, so b has to live through this call.
  PtWidget_t* w = PtCreateWidget(cls, parent ? parent : Pt_DEFAULT_PARENT, (int)b.args.size(), b.args.data());
  if (w) ApSetName(w, r.name.c_str());
  return w;
}

// A record's descendants follow it directly until one of its own level or higher up, which ends
// the loop. Deeper records are skipped here by the parent test and made by the recursion. When a
// child cannot be created its whole branch is left out, but its siblings are still made.
void CreateChildren(ApDBase* db, int index, PtWidget_t* parent) {
  for (size_t i = index + 1; i < db->records.size(); ++i) {
    if (db->records[i].level <= db->records[index].level) break;
    if (db->records[i].parent != index) continue;
    PtWidget_t* c = CreateOne(db, (int)i, parent, nullptr, -1, -1, 0, nullptr);
    if (c) CreateChildren(db, (int)i, c);
  }
}

ApDBase* OpenText(const std::string& name, const std::string& text) {
  auto db = std::make_unique<ApDBase>();
  db->name = name;
  if (!Parse(name, text, &db->records)) return nullptr;
  return db.release();
}
}  // namespace

ApDBase_t* ApOpenDBaseFile(const char* path) {
  g_error.clear();
  if (!path || !*path) {
    g_error = "no picture file named";
    return nullptr;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    g_error = std::string(path) + ": " + std::strerror(errno);
    return nullptr;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return AddOpen(OpenText(path, ss.str()));
}
// A negative size means that the text ends at its null character; otherwise exactly size bytes are
// taken.
ApDBase_t* ApOpenDBaseText(const char* name, const char* text, long size) {
  g_error.clear();
  if (!text) return nullptr;
  return AddOpen(OpenText(name ? name : "picture", size >= 0 ? std::string(text, size) : std::string(text)));
}
ApDBase_t* ApOpenEmbeddedDBase(const char* name) {
  g_error.clear();
  if (!name) return nullptr;
  std::string base = name;
  // Only the part after the last slash counts, so "dir/main" finds the picture registered as
  // "main". Each call parses its own copy, apart from the cache ApCreateModule uses.
  if (auto slash = base.rfind('/'); slash != std::string::npos) base = base.substr(slash + 1);
  auto it = Embedded().find(base);
  if (it == Embedded().end()) {
    g_error = base + ": no such picture in the program";
    return nullptr;
  }
  return AddOpen(OpenText(base, it->second));
}
// Frees the records too, so names obtained from ApDBaseName end with it. A pointer not in the
// list, including null or one already closed, gives -1.
int ApCloseDBase(ApDBase_t* db) {
  auto& open = OpenBases();
  auto it = std::find_if(open.begin(), open.end(), [db](const auto& o) { return o.get() == db; });
  if (it == open.end()) return -1;
  open.erase(it);
  return 0;
}
const char* ApError(void) { return g_error.c_str(); }

int ApAddClass(const char* name, PtWidgetClassRef_t* cls) {
  if (!name || !cls) return -1;
  // The class is copied now, so *cls must already be set; a later change to the caller's variable
  // has no effect here.
  ExtraClasses()[name] = *cls;
  return 0;
}

PtWidget_t* ApCreateWidget(ApDBase_t* db, const char* name, int x, int y, int nargs, const PtArg_t* args) {
  int i = FindRecord(db, name);
  if (i < 0) {
    g_error = std::string(db ? db->name : "picture") + ": no widget " + (name ? name : "");
    return nullptr;
  }
  return CreateOne(db, i, nullptr, nullptr, x, y, nargs, args);
}
PtWidget_t* ApCreateWidgetFamily(ApDBase_t* db, const char* name, int x, int y, int nargs, const PtArg_t* args) {
  int i = FindRecord(db, name);
  if (i < 0) {
    g_error = std::string(db ? db->name : "picture") + ": no widget " + (name ? name : "");
    return nullptr;
  }
  // The current parent is saved and put back, so building the family does not affect where the
  // caller's next widget goes. Here x, y and args apply to the top widget only.
  PtWidget_t* saved = PtGetParentWidget();
  PtWidget_t* w = CreateOne(db, i, nullptr, nullptr, x, y, nargs, args);
  if (w) CreateChildren(db, i, w);
  PtSetParentWidget(saved);
  return w;
}

PtWidget_t* ApCreateModule(const char* module, PtWidget_t* parent, PtCallbackInfo_t*) {
  if (!module) return nullptr;
  ApDBase* db = nullptr;
  int index = -1;
  // Open pictures are searched first, the earliest opened first, then the embedded ones in order
  // of name. A module in an opened picture therefore hides an embedded one of the same name.
  for (auto& d : OpenBases())
    if ((index = FindRecord(d.get(), module)) >= 0) {
      db = d.get();
      break;
    }
  if (!db) {
    for (auto& [name, text] : Embedded()) {
      auto& cached = EmbeddedBases()[name];
      // Parsed on first need and kept. A picture that fails to parse leaves a null entry and is
      // tried again at the next search.
      if (!cached) cached.reset(OpenText(name, text));
      if (cached && (index = FindRecord(cached.get(), module)) >= 0) {
        db = cached.get();
        break;
      }
    }
  }
  if (!db) {
    g_error = std::string("no module ") + module;
    return nullptr;
  }
  PtWidget_t* saved = PtGetParentWidget();
  PtWidgetClassRef_t cls = ClassOf(db->records[index].cls);
  // A window module placed in a container (not a window) becomes a container there.
  bool embed = cls == PtWindow && parent && PtWidgetClass(parent) != PtWindow;
  // The class passed here overrides the record's, so an embedded window's resources are read as
  // those of a container, and it is placed at 0,0 of its parent whatever the picture says.
  PtWidget_t* root = CreateOne(db, index, parent ? parent : Pt_NO_PARENT, embed ? PtContainer : nullptr,
                               embed ? 0 : -1, embed ? 0 : -1, 0, nullptr);
  if (root) CreateChildren(db, index, root);
  PtSetParentWidget(saved);
  return root;
}

int ApDBaseCount(const ApDBase_t* db) { return db ? (int)db->records.size() : 0; }
// The strings returned belong to db. An index out of range gives null and leaves class_name and
// level untouched.
const char* ApDBaseName(const ApDBase_t* db, int index, const char** class_name, int* level) {
  if (!db || index < 0 || index >= (int)db->records.size()) return nullptr;
  if (class_name) *class_name = db->records[index].cls.c_str();
  if (level) *level = db->records[index].level;
  return db->records[index].name.c_str();
}

int ApRegisterEmbeddedPicture(const char* name, const char* text, long size) {
  if (!name || !text) return -1;
  Embedded()[name] = size >= 0 ? std::string(text, size) : std::string(text);
  // Drops the parsed form of an earlier text under this name, so the next module search reads the
  // new one. Pictures already opened from the old text keep their own records.
  EmbeddedBases().erase(name);
  return 0;
}

int ApInitialize(int argc, char** argv) { return PtInit(argc > 0 && argv ? argv[0] : nullptr); }

// The order is create, setup, realize, so setup can still change the widget before it is realized.
// If setup returns Pt_END, the window is destroyed and the result is null.
PtWidget_t* ApLinkWindow(PtWidget_t* parent, const char* module, ApSetupF_t setup, void* data) {
  PtWidget_t* w = ApCreateModule(module, parent, nullptr);
  if (!w) return nullptr;
  w->base_window = true;
  if (setup) {
    PtCallbackInfo_t info{0, 0, nullptr, nullptr};
    if (setup(w, data, &info) == Pt_END) {
      PtDestroyWidget(w);
      return nullptr;
    }
  }
  // Setup may have destroyed the widget itself, and so may code run while it is being realized,
  // hence the check both before and after.
  if (PtWidgetIsAlive(w)) PtRealizeWidget(w);
  return PtWidgetIsAlive(w) ? w : nullptr;
}
