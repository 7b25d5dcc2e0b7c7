// The symbol library on a temporary tree of symbol files written by the test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "platform/testsupport/testsupport.h"
#include "toolkit/qvinit.h"
#include "toolkit/qvmsg.h"
#include "toolkit/qvsymbol.h"
#include "toolkit/tests/qvimage_fixture.h"

namespace {

using qvtest::Bit;
using qvtest::Image;
using qvtest::MakeImage;

constexpr PgColor_t kKey = Pg_WHITE;

// The pump: a white key around a red body with a blue stripe, 9 x 6.
PgColor_t Pump(int x, int y) {
  if (x == 0 || y == 0 || x == 8) return kKey;
  return y == 3 ? Pg_BLUE : Pg_RED;
}
// The gif of the same name: green where the bmp is red.
PgColor_t PumpGif(int x, int y) {
  PgColor_t c = Pump(x, y);
  return c == Pg_RED ? Pg_GREEN : c;
}

// <tmp>/pumps: pump.bmp, pump.gif, small.png (a palette image), pal.jpg and pal.JPG (a palette
// PNG under a JPEG name), broken.bmp; <tmp>/valves: valve.bmp, gate.bmp, check.bmp.
class SymbolLibrary : public testing::Test {
 protected:
  void SetUp() override {
    snprintf(QvSymbolRootPath, sizeof QvSymbolRootPath, "%s", root_.path().c_str());
    PW_err_msg[0] = '\0';
    for (const char* group : {"pumps", "valves"})
      ASSERT_EQ(mkdir((root_ / group).c_str(), 0775), 0);
    Write("pumps/pump.bmp", MakeImage(Pg_IMAGE_DIRECT_888, 9, 6, Pump), Pi_FORMAT_BMP);
    Write("pumps/pump.gif", MakeImage(Pg_IMAGE_PALETTE_BYTE, 9, 6, PumpGif), Pi_FORMAT_GIF);
    Write("pumps/small.png", MakeImage(Pg_IMAGE_PALETTE_BYTE, 9, 6, Pump), Pi_FORMAT_PNG);
    Write("pumps/pal.jpg", MakeImage(Pg_IMAGE_PALETTE_BYTE, 9, 6, Pump), Pi_FORMAT_PNG);
    Write("pumps/pal.JPG", MakeImage(Pg_IMAGE_PALETTE_BYTE, 9, 6, Pump), Pi_FORMAT_PNG);
    ASSERT_TRUE(dovrel::test::WriteFile(root_ / "pumps/broken.bmp", "BM this is no bitmap"));
    for (const char* valve : {"valve", "gate", "check"})
      Write(std::string("valves/") + valve + ".bmp",
            MakeImage(Pg_IMAGE_DIRECT_888, 4, 4, [](int x, int) { return x ? Pg_YELLOW : kKey; }),
            Pi_FORMAT_BMP);
  }
  void TearDown() override {
    QvDeleteSymbolList();
    QvSymbolRootPath[0] = '\0';
    Monitor = 0;
  }
  void Write(const std::string& name, const Image& image, int format) {
    ASSERT_TRUE(image);
    ASSERT_EQ(PxWriteImage((root_ / name).c_str(), image.get(), nullptr, format, 0), 0) << name;
  }
  static int Count(const QvSymbolGroup* group) {
    int n = 0;
    for (const QvSymbol* s = group->first; s; s = s->next) ++n;
    return n;
  }
  static void ExpectPixels(const QvSymbol* symbol, PgColor_t (*colour)(int, int)) {
    ASSERT_NE(symbol->image, nullptr);
    for (int y = 0; y < symbol->size.h; ++y)
      for (int x = 0; x < symbol->size.w; ++x)
        ASSERT_EQ(PiGetPixelRGB(symbol->image, x, y), colour(x, y)) << x << "," << y;
  }
  dovrel::test::TempDir root_;
};

struct SymbolFree {
  void operator()(QvSymbol* symbol) const { QvFreeSymbol(&symbol, 1); }
};
using Symbol = std::unique_ptr<QvSymbol, SymbolFree>;

}  // namespace

// A library root that does not fit is refused, not cut: the cut path names another directory,
// here one that holds a pump of its own, and no symbol may come from there.
TEST_F(SymbolLibrary, ARootTooLongIsRefusedNotCut) {
  const std::string base = root_.path();
  const std::string cut = base + "/" + std::string(sizeof QvSymbolRootPath - 1 - base.size() - 1, 'a');
  ASSERT_EQ(cut.size(), sizeof QvSymbolRootPath - 1);
  ASSERT_EQ(symlink(base.c_str(), cut.c_str()), 0);
  EXPECT_EQ(QvSetSymbolRoot((cut + "b/Symbols").c_str()), 0);
  EXPECT_STREQ(QvSymbolRootPath, "");
  EXPECT_NE(std::string(PW_err_msg).find("255"), std::string::npos) << PW_err_msg;
  EXPECT_EQ(QvLoadSymbol("pumps", "pump", "bmp", QV_SYMBOL_IMAGE, 0, kKey, 0), nullptr);
  // Nor from the file system's root, which the empty root would make of a path: a symbol of the
  // group "tmp" there is not taken.
  const std::string stray = "dovrel_root_symbol_" + std::to_string(getpid());
  const Image image = MakeImage(Pg_IMAGE_DIRECT_888, 9, 6, Pump);
  ASSERT_EQ(PxWriteImage(("/tmp/" + stray + ".bmp").c_str(), image.get(), nullptr, Pi_FORMAT_BMP, 0), 0);
  QvSymbol* from_root = QvLoadSymbol("tmp", stray.c_str(), "bmp", QV_SYMBOL_IMAGE, 0, kKey, 0);
  unlink(("/tmp/" + stray + ".bmp").c_str());
  EXPECT_EQ(from_root, nullptr);
  if (from_root) QvFreeSymbol(&from_root, 1);
  // A root that fits is taken whole.
  EXPECT_EQ(QvSetSymbolRoot(cut.c_str()), 1);
  EXPECT_EQ(QvSymbolRootPath, cut);
  QvSymbol* pump = QvLoadSymbol("pumps", "pump", "bmp", QV_SYMBOL_IMAGE, 0, kKey, 0);
  EXPECT_NE(pump, nullptr);
  if (pump) QvFreeSymbol(&pump, 1);
}

TEST_F(SymbolLibrary, LoadsByExtensionWithForms) {
  // No extension: the .bmp; ".gif": the gif.
  Symbol bmp(QvLoadSymbol("pumps", "pump", nullptr, 3, kKey, 1, 1));
  ASSERT_TRUE(bmp);
  EXPECT_STREQ(bmp->name, "pump");
  EXPECT_STREQ(bmp->group, "pumps");
  EXPECT_EQ(bmp->size.w, 9);
  EXPECT_EQ(bmp->size.h, 6);
  EXPECT_EQ(bmp->forms, 3);
  EXPECT_EQ(bmp->options, QV_SYMBOL_MASK | QV_SYMBOL_KEY_OUT);
  ExpectPixels(bmp.get(), Pump);
  // The mask hides the key; the bitmap leaves it out; the loaded pixels are saved.
  EXPECT_FALSE(Bit(bmp->image->mask_bm, bmp->image->mask_bpl, 0, 0));
  EXPECT_TRUE(Bit(bmp->image->mask_bm, bmp->image->mask_bpl, 1, 1));
  ASSERT_NE(bmp->bitmap, nullptr);
  EXPECT_EQ(bmp->bitmap->count, 2);
  ASSERT_NE(bmp->saved_pixels, nullptr);
  EXPECT_EQ(memcmp(bmp->saved_pixels, bmp->image->image, bmp->image->bpl * 6), 0);

  Symbol gif(QvLoadSymbol("pumps", "pump", ".gif", QV_SYMBOL_IMAGE, kKey, 0, 0));
  ASSERT_TRUE(gif);
  ExpectPixels(gif.get(), PumpGif);
  EXPECT_EQ(gif->bitmap, nullptr);
  EXPECT_EQ(gif->image->mask_bm, nullptr);
  EXPECT_NE(gif->saved_palette, nullptr);

  // The bitmap alone: no image is kept.
  Symbol only(QvLoadSymbol("pumps", "pump", "bmp", QV_SYMBOL_BITMAP, kKey, 0, 0));
  ASSERT_TRUE(only);
  EXPECT_EQ(only->image, nullptr);
  ASSERT_NE(only->bitmap, nullptr);
  EXPECT_EQ(only->bitmap->count, 3);  // key kept

  // "jpg" asks the loader for direct colour, "JPG" does not (both files are palette PNGs).
  Symbol small(QvLoadSymbol("pumps", "pal", "jpg", 1, kKey, 0, 0));
  Symbol large(QvLoadSymbol("pumps", "pal", "JPG", 1, kKey, 0, 0));
  ASSERT_TRUE(small && large);
  EXPECT_EQ(small->image->type, Pg_IMAGE_DIRECT_888);
  EXPECT_EQ(large->image->type, Pg_IMAGE_PALETTE_BYTE);
  ExpectPixels(small.get(), Pump);
  ExpectPixels(large.get(), Pump);
}

TEST_F(SymbolLibrary, BadFilesAndNamesFailThatLoadOnly) {
  struct Case {
    const char* group;
    const char* name;
    const char* ext;
    const char* path_tail;
  };
  const Case cases[] = {
      {"pumps", "broken", nullptr, "/pumps/broken.bmp"},
      {"pumps", "missing", "png", "/pumps/missing.png"},
      {"pumps", "../pumps/pump", nullptr, "/pumps/../pumps/pump.bmp"},
      {"..", "pumps", nullptr, "/../pumps.bmp"},
      {"pumps", ".", "bmp", "/pumps/..bmp"},
      {"pumps", "pump", "/../../pump.bmp", "/pumps/pump./../../pump.bmp"},
      {"", "pump", nullptr, "//pump.bmp"},
  };
  for (const Case& c : cases) {
    PW_err_msg[0] = '\0';
    EXPECT_EQ(QvLoadSymbol(c.group, c.name, c.ext, 3, kKey, 1, 1), nullptr) << c.name;
    std::string message = PW_err_msg;
    EXPECT_NE(message.find(root_.path() + c.path_tail), std::string::npos) << message;
    PW_err_msg[0] = '\0';
    EXPECT_EQ(QvFindSymbol(c.group, c.name, 1, c.ext, 3, kKey, 1, 1), nullptr) << c.name;
    EXPECT_NE(std::string(PW_err_msg).find(c.path_tail), std::string::npos) << c.name;
  }
  // Nothing was listed for the refused names; the process goes on and loads the next one.
  EXPECT_EQ(QvFindSymbolGroup("..", 0), nullptr);
  EXPECT_EQ(QvFindSymbolGroup("", 1), nullptr);
  ASSERT_NE(QvFindSymbolGroup("pumps", 0), nullptr);
  EXPECT_EQ(QvFindSymbolGroup("pumps", 0)->first, nullptr);
  EXPECT_NE(QvFindSymbol("pumps", "pump", 1, nullptr, 3, kKey, 1, 1), nullptr);
  EXPECT_EQ(QvFindSymbol(nullptr, "pump", 1, nullptr, 3, kKey, 1, 1), nullptr);
}

TEST_F(SymbolLibrary, LoaderFunctionsReportAndGoOn) {
  PxMethods_t methods{};
  methods.px_progress = QvImageLoadProgress;
  methods.px_warning = QvImageLoadWarning;
  methods.px_error = QvImageLoadError;
  std::string pump = root_ / "pumps/pump.bmp", broken = root_ / "pumps/broken.bmp";

  testing::internal::CaptureStdout();
  QvImageLoadPcntDone = -1;
  Image good(QvLoadImage(pump.c_str(), &methods));
  EXPECT_TRUE(good);
  EXPECT_EQ(QvImageLoadPcntDone, 100.0);
  EXPECT_EQ(QvLoadImage(broken.c_str(), &methods), nullptr);
  EXPECT_EQ(QvImageLoadPcntDone, 0.0);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("broken.bmp"), std::string::npos) << printed;
  EXPECT_NE(std::string(PW_err_msg).find(broken), std::string::npos);

  // Progress is 16.16 percent; the fraction counts in ten-thousandths.
  QvImageLoadProgress(42 << 16 | 20000);
  EXPECT_EQ(QvImageLoadPcntDone, 44.0);
}

// One name saved in two kinds of image is two symbols of the list: each is found by its kind,
// whichever was loaded first (no extension is "bmp", a leading dot is left out).
TEST_F(SymbolLibrary, OneNameInTwoKindsIsTwoSymbols) {
  for (const char* first : {"gif", "bmp"}) {
    SCOPED_TRACE(first);
    QvFindSymbol("pumps", "pump", 1, first, 3, kKey, 0, 0);
    QvSymbol* bmp = QvFindSymbol("pumps", "pump", 1, "bmp", 3, kKey, 0, 0);
    QvSymbol* gif = QvFindSymbol("pumps", "pump", 1, "gif", 3, kKey, 0, 0);
    ASSERT_TRUE(bmp && gif);
    EXPECT_NE(bmp, gif);
    EXPECT_STREQ(bmp->ext, "bmp");
    EXPECT_STREQ(gif->ext, "gif");
    ExpectPixels(bmp, Pump);
    ExpectPixels(gif, PumpGif);
    EXPECT_EQ(QvFindSymbol("pumps", "pump", 0, nullptr, 3, kKey, 0, 0), bmp);
    EXPECT_EQ(QvFindSymbol("pumps", "pump", 0, ".gif", 3, kKey, 0, 0), gif);
    EXPECT_EQ(QvFindSymbol("pumps", "pump", 0, "png", 3, kKey, 0, 0), nullptr);
    EXPECT_EQ(Count(QvFindSymbolGroup("pumps", 0)), 2);
    QvDeleteSymbolList();
  }
  // An extension longer than a record keeps is refused, not cut to another kind's.
  EXPECT_EQ(QvFindSymbol("pumps", "pump", 1, "gifgifgifgifgifgif", 3, kKey, 0, 0), nullptr);
  EXPECT_NE(std::string(PW_err_msg).find("pump.gifgif"), std::string::npos) << PW_err_msg;
}

// A PNG with transparent pixels of its own, loaded with a mask and no key colour: its clear
// pixels stay clear, the others drawn; an image without transparency and without a key is drawn
// whole.
TEST_F(SymbolLibrary, AnImagesOwnTransparencyStandsWithoutAKeyColour) {
  // The pump with its top row and its left column clear (the white key there too).
  Image clear = MakeImage(Pg_IMAGE_DIRECT_888, 9, 6, Pump);
  ASSERT_TRUE(clear);
  const int bpl = (9 + 7) / 8;
  clear->mask_bm = static_cast<uint8_t*>(calloc(size_t(bpl) * 6, 1));
  clear->mask_bpl = bpl;
  clear->flags |= Ph_RELEASE_TRANSPARENCY_MASK;
  auto drawn = [](int x, int y) { return x > 0 && y > 0; };
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x)
      if (drawn(x, y)) clear->mask_bm[y * bpl + x / 8] |= uint8_t(0x80 >> (x % 8));
  Write("pumps/clear.png", clear, Pi_FORMAT_PNG);
  const struct {
    const char* name;
    PgColor_t key;
    std::function<bool(int, int)> shown;
  } cases[] = {
      {"clear", Pg_TRANSPARENT, drawn},
      {"small", Pg_TRANSPARENT, [](int, int) { return true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.key));
    Symbol symbol(QvLoadSymbol("pumps", c.name, "png", QV_SYMBOL_IMAGE, c.key, 1, 0));
    ASSERT_TRUE(symbol) << PW_err_msg;
    ASSERT_NE(symbol->image->mask_bm, nullptr);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 9; ++x)
        EXPECT_EQ(Bit(symbol->image->mask_bm, symbol->image->mask_bpl, x, y), c.shown(x, y))
            << x << "," << y;
  }
}

TEST_F(SymbolLibrary, TheListFindsLoadsAndDeletes) {
  QvSymbol* first = QvFindSymbol("pumps", "pump", 1, nullptr, QV_SYMBOL_BITMAP, kKey, 1, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->options & QV_SYMBOL_LISTED);
  EXPECT_EQ(first->image, nullptr);
  // Found again: the same record, now also with the image made from the bitmap.
  QvSymbol* again = QvFindSymbol("pumps", "pump", 1, nullptr, 3, kKey, 1, 1);
  EXPECT_EQ(again, first);
  EXPECT_EQ(Count(QvFindSymbolGroup("pumps", 0)), 1);
  EXPECT_EQ(first->forms, 3);
  ASSERT_NE(first->image, nullptr);
  EXPECT_EQ(first->image->type, Pg_IMAGE_DIRECT_888);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) {
      bool key = Pump(x, y) == kKey;
      EXPECT_EQ(Bit(first->image->mask_bm, first->image->mask_bpl, x, y), !key);
      if (!key) {
        EXPECT_EQ(PiGetPixelRGB(first->image, x, y), Pump(x, y));
      }
    }
  // An image-only symbol gets its bitmap the same way.
  QvSymbol* gif = QvFindSymbol("pumps", "small", 1, "png", QV_SYMBOL_IMAGE, kKey, 0, 0);
  ASSERT_NE(gif, nullptr);
  EXPECT_EQ(gif->bitmap, nullptr);
  EXPECT_EQ(QvFindSymbol("pumps", "small", 0, "png", 3, kKey, 0, 0), gif);
  ASSERT_NE(gif->bitmap, nullptr);
  EXPECT_EQ(gif->bitmap->count, 3);
  EXPECT_EQ(QvFindSymbol("pumps", "other", 0, nullptr, 3, kKey, 0, 0), nullptr);
  EXPECT_EQ(QvFindSymbol("nogroup", "pump", 0, nullptr, 3, kKey, 0, 0), nullptr);
  EXPECT_EQ(QvFindSymbolGroup("nogroup", 0), nullptr);

  // A listed symbol is not freed by QvFreeSymbol (monitor mode says so).
  Monitor = 1;
  QvSymbol* held = first;
  testing::internal::CaptureStdout();
  QvFreeSymbol(&held, 1);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(held, first);
  EXPECT_NE(first->image, nullptr);
  EXPECT_NE(printed.find("Use QvDeleteSymbol() instead"), std::string::npos);

  // Valves: deleting the first of three leaves the others findable.
  for (const char* name : {"valve", "gate", "check"})
    ASSERT_NE(QvFindSymbol("valves", name, 1, nullptr, 3, kKey, 1, 1), nullptr);
  EXPECT_EQ(QvDeleteSymbol("valves", "valve"), 0);
  EXPECT_EQ(QvFindSymbol("valves", "valve", 0, nullptr, 3, kKey, 1, 1), nullptr);
  QvSymbolGroup* valves = QvFindSymbolGroup("valves", 0);
  ASSERT_NE(valves, nullptr);
  EXPECT_STREQ(valves->first->name, "gate");
  EXPECT_EQ(valves->first->prev, nullptr);
  EXPECT_NE(QvFindSymbol("valves", "check", 0, nullptr, 3, kKey, 1, 1), nullptr);
  EXPECT_EQ(QvDeleteSymbol("valves", "valve"), -1);

  // Groups in the order of creation; deleting the first leaves the others.
  ASSERT_NE(QvFindSymbolGroup("third", 1), nullptr);
  EXPECT_STREQ(QvSymbolList->name, "pumps");
  EXPECT_STREQ(QvSymbolList->next->name, "valves");
  EXPECT_EQ(QvDeleteSymbolGroup("pumps", 1), 0);
  EXPECT_STREQ(QvSymbolList->name, "valves");
  EXPECT_EQ(QvSymbolList->prev, nullptr);
  EXPECT_NE(QvFindSymbol("valves", "gate", 0, nullptr, 3, kKey, 1, 1), nullptr);
  EXPECT_NE(QvFindSymbolGroup("third", 0), nullptr);
  EXPECT_EQ(QvFindSymbol("pumps", "pump", 0, nullptr, 3, kKey, 1, 1), nullptr);

  // Deleting a group's only symbol deletes the group.
  EXPECT_EQ(QvDeleteSymbol("valves", "gate"), 0);
  EXPECT_NE(QvFindSymbolGroup("valves", 0), nullptr);
  EXPECT_EQ(QvDeleteSymbol("valves", "check"), 0);
  EXPECT_EQ(QvFindSymbolGroup("valves", 0), nullptr);
  EXPECT_STREQ(QvSymbolList->name, "third");
  QvDeleteSymbolList();
  EXPECT_EQ(QvSymbolList, nullptr);
}

// Two names alike in their first 48 characters are two symbols: a name longer than a record
// keeps is refused with its path, never found as the other one.
TEST_F(SymbolLibrary, NamesLongerThanARecordKeepsAreRefused) {
  const std::string first = std::string(48, 'p') + "_RUNNING", second = std::string(48, 'p') + "_STOPPED";
  const std::string kept(48, 'p');
  Write("pumps/" + first + ".bmp", MakeImage(Pg_IMAGE_DIRECT_888, 9, 6, Pump), Pi_FORMAT_BMP);
  Write("pumps/" + second + ".bmp", MakeImage(Pg_IMAGE_DIRECT_888, 9, 6, PumpGif), Pi_FORMAT_BMP);
  Write("pumps/" + kept + ".bmp", MakeImage(Pg_IMAGE_DIRECT_888, 4, 4, Pump), Pi_FORMAT_BMP);
  for (const std::string& name : {first, second}) {
    PW_err_msg[0] = '\0';
    EXPECT_EQ(QvFindSymbol("pumps", name.c_str(), 1, nullptr, 3, kKey, 1, 1), nullptr) << name;
    EXPECT_NE(std::string(PW_err_msg).find(name + ".bmp"), std::string::npos) << PW_err_msg;
    EXPECT_EQ(Symbol(QvLoadSymbol("pumps", name.c_str(), nullptr, 3, kKey, 1, 1)), nullptr) << name;
  }
  // The symbol of exactly 48 characters is its own.
  QvSymbol* symbol = QvFindSymbol("pumps", kept.c_str(), 1, nullptr, 3, kKey, 1, 1);
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->size.w, 4);
  EXPECT_EQ(QvFindSymbol("pumps", second.c_str(), 0, nullptr, 3, kKey, 1, 1), nullptr);
  EXPECT_EQ(Count(QvFindSymbolGroup("pumps", 0)), 1);
  // A group name past 48 characters names no group.
  EXPECT_EQ(QvFindSymbolGroup((std::string(48, 'g') + "x").c_str(), 1), nullptr);
}

TEST_F(SymbolLibrary, TintTintAgainAndRestore) {
  const PgColor_t tint1 = PgRGB(0, 200, 0), tint2 = PgRGB(0, 0, 255);
  auto tinted = [](PgColor_t c, PgColor_t tint) {
    return c == kKey ? c : QvConvertColor(&c, nullptr, tint);
  };
  // Direct colour: the pixels; palette: the palette entries.
  for (const char* ext : {"bmp", "gif"}) {
    Symbol symbol(QvLoadSymbol("pumps", "pump", ext, 1, kKey, 1, 0));
    ASSERT_TRUE(symbol) << ext;
    PgColor_t (*original)(int, int) = strcmp(ext, "bmp") == 0 ? Pump : PumpGif;
    QvColoriseImage(symbol.get(), kKey, Pg_TRANSPARENT);
    ExpectPixels(symbol.get(), original);
    for (PgColor_t tint : {tint1, tint2}) {
      QvColoriseImage(symbol.get(), kKey, tint);
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x)
          ASSERT_EQ(PiGetPixelRGB(symbol->image, x, y), tinted(original(x, y), tint))
              << ext << " " << x << "," << y;
    }
    QvRestoreOriginalImage(symbol.get());
    ExpectPixels(symbol.get(), original);
    // A copy tints and restores on its own.
    QvColoriseImage(symbol.get(), kKey, tint1);
    Symbol copy(QvDuplicateSymbol(symbol.get()));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->image, symbol->image);
    EXPECT_EQ(copy->options & QV_SYMBOL_LISTED, 0u);
    QvRestoreOriginalImage(copy.get());
    ExpectPixels(copy.get(), original);
    EXPECT_EQ(PiGetPixelRGB(symbol->image, 2, 2), tinted(original(2, 2), tint1));
  }
  EXPECT_EQ(QvDuplicateSymbol(nullptr), nullptr);
  QvColoriseImage(nullptr, kKey, tint1);
}

TEST_F(SymbolLibrary, RotatedLoad) {
  Symbol symbol(QvLoadRotatedSymbol("pumps", "pump", nullptr, 3, kKey, 1, 1, QV_ROTATE_90));
  ASSERT_TRUE(symbol);
  EXPECT_EQ(symbol->size.w, 6);
  EXPECT_EQ(symbol->size.h, 9);
  ASSERT_NE(symbol->image, nullptr);
  ASSERT_NE(symbol->bitmap, nullptr);
  auto expect_turned = [&symbol]() {
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 9; ++x) {
        int nx = 6 - 1 - y, ny = x;
        ASSERT_EQ(PiGetPixelRGB(symbol->image, nx, ny), Pump(x, y));
        ASSERT_EQ(Bit(symbol->image->mask_bm, symbol->image->mask_bpl, nx, ny), Pump(x, y) != kKey);
        ASSERT_EQ(Bit(symbol->bitmap->planes[0], 1, nx, ny), Pump(x, y) == Pg_RED);
      }
  };
  expect_turned();
  // Tinting and restoring work on the turned pixels.
  QvColoriseImage(symbol.get(), kKey, Pg_BLUE);
  EXPECT_EQ(PiGetPixelRGB(symbol->image, 3, 4), Pg_BLUE);  // the red of (4, 2)
  QvRestoreOriginalImage(symbol.get());
  expect_turned();
  // No such code: the symbol stays as loaded.
  Symbol same(QvLoadRotatedSymbol("pumps", "pump", nullptr, 1, kKey, 0, 0, 9));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->size.w, 9);
  ExpectPixels(same.get(), Pump);
}

TEST(DemoSymbolLibrary, EverySymbolLoadsWithItsKeyLeftOut) {
  dovrel::test::TempDir root;
  dovrel::test::Child maker(dovrel::test::BinPath("SymbolMaker"), {root / "Symbols"});
  ASSERT_TRUE(maker.ok());
  ASSERT_EQ(maker.Wait(60000), 0);
  snprintf(QvSymbolRootPath, sizeof QvSymbolRootPath, "%s", (root / "Symbols").c_str());
  struct Entry {
    const char* group;
    const char* name;
    const char* ext;
  };
  const Entry entries[] = {
      {"pumps", "pump_on", nullptr},       {"pumps", "pump_off", nullptr},
      {"valves", "valve_open", nullptr},   {"valves", "valve_closed", nullptr},
      {"valves", "valve_vertical", "png"}, {"boilers", "boiler", nullptr},
      {"boilers", "flame", "png"},         {"tanks", "tank", "png"},
      {"points", "circle", nullptr},       {"points", "square", nullptr},
      {"points", "triangle", nullptr},     {"points", "cross", nullptr},
  };
  for (const Entry& e : entries) {
    QvSymbol* symbol = QvFindSymbol(e.group, e.name, 1, e.ext, 3, kKey, 1, 1);
    ASSERT_NE(symbol, nullptr) << e.name << ": " << PW_err_msg;
    ASSERT_NE(symbol->image, nullptr);
    ASSERT_NE(symbol->bitmap, nullptr) << e.name;
    // The corner is key colour, left out of mask and bitmap; the middle is drawn.
    EXPECT_EQ(PiGetPixelRGB(symbol->image, 0, 0), kKey) << e.name;
    EXPECT_FALSE(Bit(symbol->image->mask_bm, symbol->image->mask_bpl, 0, 0)) << e.name;
    int cx = symbol->size.w / 2, cy = symbol->size.h / 2;
    EXPECT_TRUE(Bit(symbol->image->mask_bm, symbol->image->mask_bpl, cx, cy)) << e.name;
    for (int i = 0; i < symbol->bitmap->count; ++i) EXPECT_NE(symbol->bitmap->colours[i], kKey);
  }
  QvDeleteSymbolList();
  QvSymbolRootPath[0] = '\0';
}
