/*
 * Checks the includes of a source tree against folder rules by reading the text alone, without a
 * preprocessor. ReadTable comes first and turns the table's lines into rules and the list of Qt
 * folders. CheckTree then walks the tree, sorts the sources it finds and hands those that a rule
 * covers to CheckFile, which picks out the include lines, has Resolve find the file meant and asks
 * Refusal for a reason. Among these helpers an empty string means nothing found: no file of the
 * tree, no owner, no objection. Paths are compared relative to the root, with forward slashes.
 */
#include "scripts/layers/layers.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace layers {

namespace {

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// The extension is compared as written, so "a.h" is a source but "a.H" is not.
bool IsSource(const fs::path& p) {
  static const char* const kExtensions[] = {".h", ".hh", ".hpp", ".hxx", ".c",   ".cc",
                                            ".cpp", ".cxx", ".ipp", ".inl", ".inc"};
  const std::string ext = p.extension().string();
  return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                     [&](const char* e) { return ext == e; });
}

std::vector<std::string> Parts(const std::string& rel) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(rel);
  while (std::getline(in, part, '/'))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// Compares whole path parts: "client/tests/a.h" has the part "tests", "client/mytests/a.h" does
// not.
bool HasPart(const std::string& rel, const char* name) {
  const auto parts = Parts(rel);
  return std::find(parts.begin(), parts.end(), name) != parts.end();
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// The module of a path relative to the root: its first two levels, or the top folder alone
// when the second level is src/ or tests/ or the file itself.
std::string Module(const std::string& rel) {
  const auto parts = Parts(rel);
  // "server/Zarn/model.h" gives "server/Zarn", while "client/paths.h" and "client/src/paths.cpp"
  // both give "client", so a top folder's public headers and its src/ are one module.
  if (parts.size() >= 3 && parts[1] != "src" && parts[1] != "tests") return parts[0] + "/" + parts[1];
  return parts.empty() ? std::string() : parts[0];
}

// The module whose private src/ a path lies in ("" when none): everything before its first src.
std::string PrivateOwner(const std::string& rel) {
  const auto parts = Parts(rel);
  std::string owner;
  // The last part is left out because it is the file's own name: only a folder called src makes a
  // path private.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] == "src") return owner;
    owner += (owner.empty() ? "" : "/") + parts[i];
  }
  return "";
}

bool IsQtHeader(const std::string& name, bool angle) {
  static const std::regex kQt(R"(^(Qt[A-Z][A-Za-z]*(/.*)?|Q[A-Z][A-Za-z0-9]*)$)");
  static const std::regex kQtLower(R"(^q[a-z0-9_]+\.h$)");
  // The lower-case form counts only in angle brackets, because a quoted name such as "queue.h"
  // could be any project's header.
  return std::regex_match(name, kQt) || (angle && std::regex_match(name, kQtLower));
}

// The path below root an include names, or "" when it is no file of the tree.
std::string Resolve(const fs::path& root, const fs::path& dir, const std::string& name, bool angle) {
  std::vector<fs::path> tries;
  // A quoted name is tried beside the including file before the root, so "widget_p.h" in
  // platform/gui/src finds its neighbour there.
  if (!angle) tries.push_back((dir / name).lexically_normal());
  tries.push_back((root / name).lexically_normal());
  for (const auto& p : tries) {
    const fs::path rel = p.lexically_relative(root);
    // A path that climbs out of the root is no file of the tree, even if it exists on disk.
    if (rel.empty() || *rel.begin() == "..") continue;
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return rel.generic_string();
  }
  return "";
}

// The longest matching folder wins, so a rule for "server/Zarn/" overrides one for "server/"
// wherever it stands in the table. Between equal folders the earlier rule stays, since only a
// longer one replaces it.
const Rule* RuleFor(const Table& table, const std::string& rel, std::string* folder) {
  const Rule* best = nullptr;
  folder->clear();
  for (const auto& rule : table.rules)
    for (const auto& f : rule.from)
      if (StartsWith(rel, f) && f.size() > folder->size()) {
        best = &rule;
        *folder = f;
      }
  return best;
}

bool Allowed(const Rule& rule, const std::string& target) {
  for (const auto& a : rule.allow) {
    if (a == "*" || target == a) return true;
    // Only an entry ending in "/" covers what lies below it; any other entry has to equal the
    // whole path. Words yields no empty entries, so back() has a character to read.
    if (a.back() == '/' && StartsWith(target, a)) return true;
  }
  return false;
}

std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// The reason an include of a file is refused, "" when it is allowed.
std::string Refusal(const Table& table, const std::string& rel, const std::string& target,
                    bool qt) {
  if (qt) {
    for (const auto& f : table.qt)
      if (StartsWith(rel, f)) return "";
    return "Qt headers only in " + Join(table.qt);
  }
  // Comes before the test for the file's own module, so code may not include even its own module's
  // tests.
  if (HasPart(target, "tests")) return "code outside tests/ includes nothing of tests/";
  const std::string module = Module(rel);
  const std::string owner = PrivateOwner(target);
  // Private folders are decided before the table is asked, so no entry there, not even "*", opens
  // another module's src/.
  if (!owner.empty() && owner != module)
    return owner + "/src/ is private to " + owner;
  // A module may include its own files without a line in the table saying so.
  if (target == module || StartsWith(target, module + "/")) return "";
  std::string folder;
  const Rule* rule = RuleFor(table, rel, &folder);
  if (!rule || Allowed(*rule, target)) return "";
  if (rule->allow.empty()) return folder + " includes nothing of other folders";
  return folder + " may include only " + Join(rule->allow);
}

void CheckFile(const fs::path& root, const fs::path& file, const std::string& rel,
               const Table& table, std::ostream& out, int* faults) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
  std::ifstream in(file);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::smatch m;
    // Lines are matched one at a time, so an include under a false #if is checked too, while one
    // behind // is not.
    if (!std::regex_search(line, m, kInclude)) continue;
    const bool angle = m[1] == "<";
    const std::string name = m[2];
    const std::string target = Resolve(root, file.parent_path(), name, angle);
    // Qt is considered only when the tree has no such file, so a project header with a Qt-like
    // name is judged by its folder.
    const bool qt = target.empty() && IsQtHeader(name, angle);
    if (target.empty() && !qt) continue;  // the system's and the libraries' own headers
    const std::string why = Refusal(table, rel, target, qt);
    if (why.empty()) continue;
    out << rel << ":" << number << ": includes " << (angle ? "<" : "\"") << name
        << (angle ? ">" : "\"") << ": " << why << "\n";
    ++*faults;
  }
}

}  // namespace

bool ReadTable(const std::string& path, Table* table, std::string* error) {
  *table = Table{};
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Without a '#', find gives npos and substr keeps the whole line.
    const std::string text = line.substr(0, line.find('#'));
    if (Words(text).empty()) continue;
    const size_t colon = text.find(':');
    const auto left = Words(text.substr(0, colon));
    // The case without a colon is kept apart because npos + 1 wraps to 0, which would take the
    // whole line as the right side too.
    const auto right = colon == std::string::npos ? std::vector<std::string>{}
                                                   : Words(text.substr(colon + 1));
    auto fail = [&](const std::string& why) {
      *error = path + ":" + std::to_string(number) + ": " + why;
      return false;
    };
    if (colon == std::string::npos || left.empty()) return fail("expected \"<folders> : <what they may include>\"");
    // Several qt lines add up, and "qt" is special only when it stands alone on the left.
    if (left.size() == 1 && left[0] == "qt") {
      for (const auto& f : right)
        if (f.back() != '/') return fail("\"" + f + "\" is no folder (a folder ends in /)");
      table->qt.insert(table->qt.end(), right.begin(), right.end());
      continue;
    }
    // Only the left side must be folders. The right may also hold single files or "*", or be
    // empty, which forbids other folders altogether.
    for (const auto& f : left)
      if (f.back() != '/') return fail("\"" + f + "\" is no folder (a folder ends in /)");
    table->rules.push_back({left, right});
  }
  return true;
}

int CheckTree(const std::string& root_dir, const Table& table, std::ostream& out, int* files) {
  const fs::path root = fs::absolute(root_dir).lexically_normal();
  int faults = 0, read = 0;
  std::vector<std::pair<std::string, fs::path>> sources;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string name = p.filename().string();
    // Only folders below the root are tested, so a root that is itself hidden or called tests is
    // still read.
    if (it->is_directory(ec)) {
      // Hidden folders, build trees and tests are not the code the layers are about.
      if (name[0] == '.' || name == "tests" || fs::exists(p / "CMakeCache.txt"))
        it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec) && IsSource(p))
      sources.emplace_back(p.lexically_relative(root).generic_string(), p);
  }
  // Directory iteration has no fixed order; sorting gives the same report for the same tree.
  std::sort(sources.begin(), sources.end());
  for (const auto& [rel, path] : sources) {
    ++read;
    std::string folder;
    // Such a file costs one line however many includes it has, as they are not looked at. It still
    // counts as read.
    if (!RuleFor(table, rel, &folder)) {
      out << rel << ": no line of the layers table is for its folder\n";
      ++faults;
      continue;
    }
    CheckFile(root, path, rel, table, out, &faults);
  }
  if (files) *files = read;
  return faults;
}

}  // namespace layers
