// Recipe files, damaged: the version check and the reader (whole and header only) take what
// they can of a recipe and never read outside their buffers, whatever the counts and texts
// hold. The seeds are recipes made by the recipes' own description parser and encoders.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "data/recipe/recipe.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/testsupport.h"

namespace {

namespace ts = dovrel::test;

// The bytes of a recipe file: the magic, the header, the entries in list order.
std::string FileBytes(const RecipeHeader& h) {
  std::string bytes(kRecipeEntriesOffset, '\0');
  std::memcpy(bytes.data(), kRecipeMagic, sizeof kRecipeMagic);
  EncodeRecipeHeader(h, reinterpret_cast<uint8_t*>(bytes.data()) + kRecipeMagicSize);
  uint8_t image[kRecipeEntrySize];
  for (const RecipeEntry* e = h.head; e; e = e->next) {
    EncodeRecipeEntry(*e, image);
    bytes.append(reinterpret_cast<const char*>(image), sizeof image);
  }
  return bytes;
}

std::string Recipe(const char* description) {
  RecipeHeader* h = new_recipe_header();
  std::string error;
  EXPECT_EQ(ParseRecipeDescription(description, h, &error), 1) << error;
  std::string bytes = FileBytes(*h);
  delete_recipe(&h, 0, 1);
  return bytes;
}

TEST(RecipeFileFuzz, DamagedRecipesAreReadWithoutFault) {
  ts::TempDir dir;
  const std::string warmup = Recipe(
      "description \"Прогрев котла\"\nlevel 32\nnodes 1,34\n"
      "inhibit DEMO.BOILER.L.FLAME_FAIL\ndescrecord DEFSERVER.BOILER.S.MODE_TEXT\n"
      "entry 3 DEMO.BOILER.N.TEMP_OUT 13 \"0\"\n"
      "entry 2 DEMO.BOILER.N.TEMP_SP 1 \"85\"\n"
      "entry 8 - 0 \"1000\"\n"
      "entry 9 - 0 \"echo warm\" inactive\n"
      "entry 10 BoilerHouse 0 \"-x 1\"\n");
  const std::string empty = Recipe("description \"\"\n");
  // The entry count and the text fields' ends: aimed at more often than chance would.
  const size_t count = kRecipeMagicSize + 1546;
  const std::vector<ts::FuzzSeed> seeds = {
      {"warm-up", warmup, {{count, 2}, {kRecipeEntriesOffset + 4, 2}, {kRecipeEntriesOffset + 8, 4}}},
      {"empty", empty, {{count, 2}}}};
  int read = 0;
  ts::FuzzLoader(seeds, ts::FuzzRuns(1500), [&](const std::string& bytes) {
    ASSERT_TRUE(ts::WriteFile(dir / "R", bytes));
    is_file_version_okay(dir.path().c_str(), "R", kRecipeMagic);
    for (int headerOnly : {1, 0}) {
      RecipeHeader* h = read_recipe_file(dir.path().c_str(), "R", headerOnly);
      if (!h) continue;
      ++read;
      int entries = 0;
      for (RecipeEntry* e = h->head; e; e = e->next) {
        ++entries;
        EXPECT_LE(std::strlen(e->value), size_t(kRecipeValueMax));
        make_dbname_str(&e->point);
        get_entry_data_type(e);
      }
      if (!headerOnly) EXPECT_EQ(entries, h->count);
      delete_recipe(&h, 0, 1);
    }
  });
  EXPECT_GT(read, 0);
}

}  // namespace
