// Recipes from their text description.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "client/codepage.h"
#include "data/recipe/recipe.h"

namespace {

// Builds a recipe in memory from a UTF-8 description, one setting or entry to a line, and marks
// items in menu strings. The first word of a line chooses what the rest fills; points, targets and
// texts are converted to CP866 on the way. Parsing stops at the first bad line, returning 0 with
// its number in the error, and what earlier lines set stays in the recipe.
const char* const kTypeNames[] = {"", "Numeric", "Logical", "Text", "Accumulator", "Status",
                                  "Message", "Indirect"};

bool ToCp866(const std::string& utf8, char* out, int size) {
  return unc_to_cp866(utf8.c_str(), out, size) >= 0;
}

// Names are kept in CP866, as the database holds them (the description is UTF-8).
bool ParsePoint(const std::string& text, DbSelectInfo* p) {
  *p = DbSelectInfo{};
  const std::string cp866 = Utf8ToCp866(text.c_str());
  if (init_db_select_info_from_dbrec_string(cp866.c_str(), p, '.') < 4) return false;
  // Keeps the index below inside kTypeNames, whose place 0 is an unused blank.
  if (p->type_index < 1 || p->type_index > 7) return false;
  // The word DEFSERVER becomes a flag with an empty server name, so the point is not tied to a
  // server called that.
  if (std::strcmp(p->server, "DEFSERVER") == 0) {
    p->flags |= DBSEL_DEFAULT_SERVER_ONLY;
    p->server[0] = 0;
  }
  std::snprintf(p->type_text, sizeof p->type_text, "%s", kTypeNames[p->type_index]);
  return true;
}

}  // namespace

int ParseRecipeDescription(const std::string& text, RecipeHeader* recipe, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(number) + ": " + why;
    return 0;
  };
  while (std::getline(in, line)) {
    ++number;
    std::size_t hash = line.find('#');
    // A # starts a comment only ahead of the line's first quote, so a quoted value may hold one.
    if (hash != std::string::npos && line.find('"') > hash) line.resize(hash);
    std::vector<std::string> w = recipe_split_words(line.c_str());
    if (w.empty()) continue;
    const std::string& key = w[0];
    if (key == "description" && w.size() == 2) {
      if (!ToCp866(w[1], recipe->description, sizeof recipe->description))
        return fail("description too long");
    } else if (key == "level" && w.size() == 2) {
      recipe->minLevel = uint16_t(std::strtoul(w[1].c_str(), nullptr, 10));
    } else if (key == "nodes" && w.size() == 2) {
      std::istringstream nodes(w[1]);
      std::string n;
      while (std::getline(nodes, n, ',')) {
        int node = std::atoi(n.c_str());
        if (node < 1 || node > 256) return fail("node out of 1..256");
        // The map is 32-bit words, low byte first: node 34 is word 1, byte 0, bit 1, so nodes[4]
        // gets 0x02. Bits are added, so repeated nodes do no harm.
        recipe->nodes[((node - 1) / 32) * 4 + ((node - 1) % 32) / 8] |= uint8_t(1u << ((node - 1) % 8));
      }
    } else if ((key == "inhibit" || key == "descrecord") && w.size() == 2) {
      if (!ParsePoint(w[1], key == "inhibit" ? &recipe->inhibit : &recipe->descRecord))
        return fail("bad point " + w[1]);
    } else if (key == "entry" && (w.size() == 5 || (w.size() == 6 && w[5] == "inactive"))) {
      RecipeEntry e{};
      e.action = std::atoi(w[1].c_str());
      if (e.action < 0 || e.action > RECP_KREL) return fail("action out of 0..13");
      e.flags = w.size() == 6 ? 0 : RECP_ENTRY_ACTIVE;
      e.field = uint16_t(std::atoi(w[3].c_str()));
      // Actions from RECP_DELAY up work on no database point, so the field given in the line is
      // dropped.
      if (e.action >= RECP_DELAY) {
        e.flags |= RECP_ENTRY_NO_POINT;
        e.field = 0;
        if (e.action >= RECP_PANELVIEW && w[2] != "-") {
          // A mimic or trend name, CP866 as the files are named.
          const std::string target = Utf8ToCp866(w[2].c_str());
          // Measured in CP866 bytes, after conversion; snprintf would otherwise cut the name
          // silently.
          if (target.size() > std::size_t(kRecipeTargetMax)) return fail("target too long");
          std::snprintf(RecipeTarget(&e), kRecipeTargetMax + 1, "%s", target.c_str());
        }
      } else if (w[2] != "-" && !ParsePoint(w[2], &e.point)) {
        return fail("bad point " + w[2]);
      }
      if (!ToCp866(w[4], e.value, sizeof e.value)) return fail("value too long");
      // Inserting after number count appends, which keeps the order of the lines. The kind is then
      // set on the list's own entry, not on e.
      RecipeEntry* made = create_recipe_entry(recipe, &e, recipe->count);
      made->kind = get_entry_data_type(made);
    } else {
      return fail("cannot read \"" + line + "\"");
    }
  }
  return 1;
}

void recipe_menu_disable(std::string& menu, const char* tag) {
  std::size_t start = 0;
  while (start < menu.size()) {
    std::size_t end = menu.find(';', start);
    if (end == std::string::npos) end = menu.size();
    std::size_t bar = menu.find('|', start);
    // The search for the bar runs on past this item, so one found beyond its end belongs to a
    // later item.
    if (bar != std::string::npos && bar < end) {
      std::size_t tagEnd = menu.find_first_of("^#!;", bar + 1);
      if (tagEnd == std::string::npos || tagEnd > end) tagEnd = end;
      // The whole tag must match: save does not disable saveas.
      if (menu.compare(bar + 1, tagEnd - bar - 1, tag) == 0) {
        menu.insert(tagEnd, "^~");
        // The item grew by two, so its end moves too: disabling x in "A|x;B|y" gives "A|x^~;B|y",
        // end goes from 3 to 5, and the next item starts at 6.
        end += 2;
      }
    }
    start = end + 1;
  }
}
