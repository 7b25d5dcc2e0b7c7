#include "client/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// glibc's converter, the reference for the letters the suite converts.
std::string Iconv(const char* from, const char* to, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
  std::string src = in;
  std::vector<char> out(in.size() * 4 + 8);
  char* ip = src.data();
  size_t il = src.size();
  char* op = out.data();
  size_t ol = out.size();
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return "<iconv failed>";
  return std::string(out.data(), op - out.data());
}

std::vector<unsigned char> TableBytes() {
  std::vector<unsigned char> v;
  for (int c = 0x80; c <= 0xAF; ++c) v.push_back(static_cast<unsigned char>(c));
  for (int c = 0xE0; c <= 0xF1; ++c) v.push_back(static_cast<unsigned char>(c));
  return v;
}

std::string ToUnc(const std::string& cp866) {
  char out[512];
  int n = cp866_to_unc(cp866.c_str(), out, sizeof out);
  return n < 0 ? "<fail>" : std::string(out, n);
}

std::string ToCp866(const std::string& utf8) {
  char out[512];
  int n = unc_to_cp866(utf8.c_str(), out, sizeof out);
  return n < 0 ? "<fail>" : std::string(out, n);
}

}  // namespace

TEST(Codepage, EveryTableLetterMatchesIconvBothWays) {
  for (unsigned char c : TableBytes()) {
    std::string cp(1, static_cast<char>(c));
    std::string ref = Iconv("CP866", "UTF-8", cp);
    EXPECT_EQ(ToUnc(cp), ref) << "CP866 byte " << int(c);
    EXPECT_EQ(ToCp866(ref), cp) << "CP866 byte " << int(c);
  }
  // A whole sentence with ASCII between the letters.
  std::string utf8 = "Насос N1: ошибка; Ёлка, ёж";
  std::string cp = Iconv("UTF-8", "CP866", utf8);
  EXPECT_EQ(ToCp866(utf8), cp);
  EXPECT_EQ(ToUnc(cp), utf8);
}

TEST(Codepage, ConversionCases) {
  struct Case {
    const char* name;
    std::string in;
    bool to_cp866;
    std::string out;
  } cases[] = {
      {"IO capital to CP866", "\xD0\x81", true, "\xF0"},
      {"IO capital back", "\xF0", false, "\xD0\x81"},
      {"IO small to CP866", "\xD1\x91", true, "\xF1"},
      {"letter outside the table", "\xD0\x80", true, "?"},
      {"Ukrainian small i outside", "\xD1\x96x", true, "?x"},
      {"lead with ASCII second", "\xD0" "A", true, "?"},
      {"lone lead at the end", "ab\xD0", true, "ab?"},
      {"ASCII unchanged", "Pump 12, ok\n", true, "Pump 12, ok\n"},
      {"box drawing D0 copied as a pair", "\xD0\xB0", false, "\xD0\xB0"},
      {"box drawing D1 then letter", "\xD1\x80\x80", false, "\xD1\x80\xD0\x90"},
      {"lone D0 at the end stays", "a\xD0", false, "a\xD0"},
      {"box drawing passes", "\xB0\xDB", false, "\xB0\xDB"},
      {"converting twice changes nothing", "\xD0\x9F\xD1\x80", false, "\xD0\x9F\xD1\x80"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.to_cp866 ? ToCp866(c.in) : ToUnc(c.in), c.out) << c.name;
}

// The signs of CP866 after its letters (0xF2-0xFF: Ukrainian and Belarusian letters, degree,
// number sign, ...) are stored as themselves and come back as typed: "Насос №1" is not read
// back as "Насос тДЦ1".
TEST(Codepage, TheSignsAfterTheLettersMatchIconvBothWays) {
  for (int c = 0xF2; c <= 0xFF; ++c) {
    std::string cp(1, static_cast<char>(c));
    std::string ref = Iconv("CP866", "UTF-8", cp);
    EXPECT_EQ(ToUnc(cp), ref) << "CP866 byte " << c;
    EXPECT_EQ(ToCp866(ref), cp) << "CP866 byte " << c;
    EXPECT_EQ(ToUnc(ref), ref) << "converting twice, CP866 byte " << c;
  }
  const std::string typed = "Насос №1: 20 °C, Ї";
  const std::string stored = Iconv("UTF-8", "CP866", typed);
  EXPECT_EQ(Utf8ToCp866(typed.c_str()), stored);
  EXPECT_EQ(Cp866ToUtf8(stored.c_str()), typed);
  // A sign cut off at the text's end is no sign.
  EXPECT_EQ(ToCp866("a\xE2\x84"), "a\xE2\x84");
}

TEST(Codepage, StringConversionsOfAnyLength) {
  std::string cp866(500, '\x8F');  // longer than any buffer the callers used to keep
  EXPECT_EQ(Cp866ToUtf8(cp866.c_str()), Iconv("CP866", "UTF-8", cp866));
  EXPECT_EQ(Utf8ToCp866(Cp866ToUtf8(cp866.c_str()).c_str()), cp866);
  EXPECT_EQ(Cp866ToUtf8("Pump \xF0"), "Pump \xD0\x81");
  // The signs that take three bytes in UTF-8: a text of them is not lost.
  EXPECT_EQ(Cp866ToUtf8("\xFC"), "№");
  std::string signs(200, '\xFE');
  EXPECT_EQ(Cp866ToUtf8(signs.c_str()), Iconv("CP866", "UTF-8", signs));
  EXPECT_EQ(Cp866ToUtf8(nullptr), "");
  EXPECT_EQ(Utf8ToCp866(""), "");
}

TEST(Codepage, Utf8CutsBetweenCharacters) {
  const std::string text = "a\xD0\x9F\xD1\x8F" "b";  // "aПяb"
  const struct {
    size_t max, length;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 5}, {6, 6}, {100, 6}};
  for (const auto& c : cases) EXPECT_EQ(Utf8CutLength(text, c.max), c.length) << c.max;
}

TEST(Codepage, OutputMustFitWithItsTerminator) {
  std::string ten(10, '\x8F');  // ten capital letters in CP866, twenty bytes in UTF-8
  char out[32];
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(cp866_to_unc(ten.c_str(), out, 20), -1);
  EXPECT_LT(std::strlen(out), 20u);  // terminated where it stood
  EXPECT_EQ(cp866_to_unc(ten.c_str(), out, 21), 20);
  EXPECT_EQ(std::strlen(out), 20u);

  std::string utf8 = Iconv("CP866", "UTF-8", ten);
  EXPECT_EQ(unc_to_cp866(utf8.c_str(), out, 10), -1);
  EXPECT_EQ(std::strlen(out), 9u);
  EXPECT_EQ(unc_to_cp866(utf8.c_str(), out, 11), 10);
  EXPECT_EQ(unc_to_cp866("", out, 1), 0);
  EXPECT_EQ(unc_to_cp866("a", out, 1), -1);
  EXPECT_EQ(out[0], '\0');
}

TEST(Codepage, StrPrmUtf8Cases) {
  struct Case {
    const char* name;
    const char* text;
    int limit;
    int result;
    int bytes;
    int characters;
  } cases[] = {
      {"all allowed", "Tab\tLF\nFF\f ~", 100, 0, 12, 12},
      {"cyrillic letters", "\xD0\x90\xD1\x8F\xD0\x81\xD1\x91", 100, 0, 8, 4},
      {"exactly at the limit", "abc", 3, 0, 3, 3},
      {"carriage return", "ab\rc", 100, -3, 2, 2},
      {"DEL", "a\x7F", 100, -3, 1, 1},
      {"vertical tab", "\v", 100, -3, 0, 0},
      {"limit inside a letter", "a\xD0\x91\xD0\x92", 3, -1, 3, 2},
      {"limit splits a pair", "a\xD0\x91", 2, -1, 1, 1},
      {"lead without allowed second", "x\xD0\x80", 100, -2, 1, 1},
      {"lead at the end", "x\xD1", 100, -2, 1, 1},
      {"other lead byte", "\xD2\x90", 100, -3, 0, 0},
      {"empty", "", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    uint16_t bytes = 999, chars = 999;
    EXPECT_EQ(strPrm_UTF8(c.text, &bytes, &chars, c.limit), c.result) << c.name;
    EXPECT_EQ(bytes, c.bytes) << c.name;
    EXPECT_EQ(chars, c.characters) << c.name;
  }
  EXPECT_EQ(strPrm_UTF8("abc", nullptr, nullptr, 2), -1);
}

TEST(Codepage, StringHelpers) {
  char t1[] = "Pump stopped , \t\r\n";
  EXPECT_STREQ(StringTrim(t1), "Pump stopped");
  char t2[] = ",,  ";
  EXPECT_STREQ(StringTrim(t2), "");
  char t3[] = "a;b;c";
  char* end = StringSubst(t3, ';', '|');
  EXPECT_STREQ(t3, "a|b|c");
  EXPECT_EQ(end, t3 + 5);
  char t4[] = "AbC\x8F z";
  EXPECT_EQ(StringToLower(t4), t4 + 6);
  EXPECT_STREQ(t4, "abc\x8F z");
  EXPECT_EQ(StringToUpper(t4), t4 + 6);
  EXPECT_STREQ(t4, "ABC\x8F Z");
  char t5[] = "name.ext.bak";
  EXPECT_EQ(StringTerminate(t5, '.'), t5 + 4);
  EXPECT_STREQ(t5, "name");
  char t6[] = "name";
  EXPECT_EQ(StringTerminate(t6, '.'), nullptr);
  EXPECT_STREQ(t6, "name");
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(is_space(c), (c >= 9 && c <= 13) || c == ' ' ? 1 : 0) << c;
}

// A text whose every character has its CP866 code goes to the file and back unchanged; one with
// a character that has none is told (its bytes would come back as other letters).
TEST(Codepage, CharactersWithoutACodeAreTold) {
  const struct {
    const char* utf8;
    bool has;
  } cases[] = {
      {"", true},           {"Насос №3, 45°", true},  {"Ёлка ёж Її Єє Ўў", true},
      {"Tab\tand\nline", true}, {"«Кавычки»", false},      {"Тире — длинное", false},
      {"Многоточие…", false}, {"\xE2\x94\x80рамка", false}, {"\xD0", false},
      {"€", false},          {"\xD0\x7F", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8HasCp866(c.utf8), c.has);
    if (c.has) EXPECT_EQ(ToUnc(ToCp866(c.utf8)), c.utf8);
    else EXPECT_NE(ToUnc(ToCp866(c.utf8)), c.utf8);
  }
  EXPECT_TRUE(Utf8HasCp866(nullptr));
}

// What a field stores of a typed text: all of it in CP866, or nothing and the reason; a text that
// fills the field to the last byte before its terminator is taken, one byte more is refused
// ("№" and the Cyrillic letters are one byte each in CP866 however many they take in UTF-8).
TEST(Codepage, ATypedTextIsTakenWholeOrRefusedWithItsReason) {
  const struct {
    const char* utf8;
    size_t capacity;
    TypedTextResult result;
  } cases[] = {
      {"Насос №3", 9, kTypedTextTaken},   {"Насос №3", 8, kTypedTextTooLong},
      {"", 1, kTypedTextTaken},           {"м³/ч", 0, kTypedTextNoCode},
      {"«Пуск»", 80, kTypedTextNoCode},   {"длинный текст", 0, kTypedTextTaken},
      {"тДЦ", 0, kTypedTextNoCode},       {"Котёл №2", 0, kTypedTextTaken},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string stored = "before";
    EXPECT_EQ(TypedTextToCp866(c.utf8, c.capacity, &stored), c.result);
    if (c.result == kTypedTextTaken) EXPECT_EQ(ToUnc(stored), c.utf8);
    else EXPECT_EQ(stored, "before");
  }
}

// A message as the console and the windows show it: a numbered text in CP866, a text already in
// UTF-8 (a path, a typed argument), a CP866 text with a UTF-8 path put into it, or nothing.
TEST(Codepage, MessageTextReadsWholeInUtf8AndInTheConsolesCodeset) {
  const std::string cp = Iconv("UTF-8", "CP866", "Файл не найден: ");
  struct Case {
    const char* what;
    std::string text;
    std::string utf8;  // TextToUtf8, and ConsoleText on a UTF-8 or ASCII console
    std::string koi8;  // ConsoleText on a KOI8-R console, in UTF-8 for reading
  };
  const Case cases[] = {
      {"CP866 text", cp + "Насос", "Файл не найден: Насос", "Файл не найден: Насос"},
      {"CP866 text", Iconv("UTF-8", "CP866", "Ошибка 5"), "Ошибка 5", "Ошибка 5"},
      {"UTF-8 text", "/tmp/Отчёт/café «А».trd", "/tmp/Отчёт/café «А».trd",
       "/tmp/Отчёт/caf? ?А?.trd"},
      {"mixed", cp + "/tmp/Отчёт/café.trd", "Файл не найден: /tmp/Отчёт/café.trd",
       "Файл не найден: /tmp/Отчёт/caf?.trd"},
      {"mixed, CP866 sign", cp + "\xFC" "5 /tmp/Ёж", "Файл не найден: №5 /tmp/Ёж",
       "Файл не найден: ?5 /tmp/Ёж"},
      {"CP866 box drawing", "\xC9\xCD", "╔═", "╔═"},
      {"ASCII", "No server", "No server", "No server"},
      {"empty", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string utf8 = TextToUtf8(c.text.c_str());
    EXPECT_EQ(utf8, c.utf8);
    EXPECT_TRUE(IsUtf8(utf8.c_str()));
    EXPECT_EQ(ConsoleText(c.text.c_str(), "UTF-8"), c.utf8);
    EXPECT_EQ(ConsoleText(c.text.c_str(), "ANSI_X3.4-1968"), c.utf8);
    EXPECT_EQ(Iconv("KOI8-R", "UTF-8", ConsoleText(c.text.c_str(), "KOI8-R")), c.koi8);
  }
  EXPECT_EQ(TextToUtf8(nullptr), "");
  // A CP866 console gets the numbered text back as it is stored, the path in CP866 too.
  EXPECT_EQ(ConsoleText((cp + "/tmp/Отчёт").c_str(), "IBM866"),
            Iconv("UTF-8", "CP866", "Файл не найден: /tmp/Отчёт"));
}

// A path or name of its own, whose code page is not known, in UTF-8: a UTF-8 one as it stands,
// a CP866 one read as CP866, also one whose bytes happen to be valid UTF-8 of another script.
TEST(Codepage, APieceOfUnknownCodePageReadsAsItWasWritten) {
  const struct {
    std::string given;
    const char* shown;
  } cases[] = {
      {"/cfg/«Котёл»—é", "/cfg/«Котёл»—é"},
      {"№ 5 — €", "№ 5 — €"},
      {Utf8ToCp866("/cfg/Котёл"), "/cfg/Котёл"},
      {Utf8ToCp866("сад"), "сад"},
      {Utf8ToCp866("BOILER.тон"), "BOILER.тон"},
      {Utf8ToCp866("чай и сок"), "чай и сок"},
      {"plain", "plain"},
      // UTF-8 of other scripts and signs stands as written.
      {"/home/Ω-μ/файл.bmp", "/home/Ω-μ/файл.bmp"},
      {"/data/→out", "/data/→out"},
      {"Котёл ≤ 5", "Котёл ≤ 5"},
      {"/data/数据", "/data/数据"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(PieceToUtf8(c.given.c_str()), c.shown);
  }
  EXPECT_EQ(PieceToUtf8(nullptr), "");
}

// A path whose parts are of different code pages: each directory and name reads as it was
// written, the installation's "—" too beside a CP866 name below it.
TEST(Codepage, APathReadsPartByPart) {
  const std::string dashed = "/opt/Завод — 1";
  const struct {
    std::string given;
    const char* shown;
  } cases[] = {
      {dashed + "/Recipes/" + Utf8ToCp866("Котёл"), "/opt/Завод — 1/Recipes/Котёл"},
      {dashed + "/" + Utf8ToCp866("Отчёты") + "/", "/opt/Завод — 1/Отчёты/"},
      {dashed + "/" + Utf8ToCp866("сад") + "/é — 2", "/opt/Завод — 1/сад/é — 2"},
      {Utf8ToCp866("/cfg/Котёл"), "/cfg/Котёл"},
      {"Котёл — 1", "Котёл — 1"},
      {"", ""},
      {"//a//", "//a//"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(PathToUtf8(c.given.c_str()), c.shown);
  }
  EXPECT_EQ(PathToUtf8(nullptr), "");
}

TEST(Codepage, IsUtf8RefusesCp866AndBrokenSequences) {
  const struct {
    const char* text;
    bool utf8;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"Отчёт €", true},
      {"\xF0\x9F\x99\x82", true},  // beyond the first plane
      {"\x8D\xA5 \xAD\xA0\xA9\xA4\xA5\xAD", false},  // CP866 "Не найден"
      {"\xC3", false},                  // cut
      {"\xC0\xAF", false},              // overlong "/"
      {"\xE0\x80\xAF", false},          // overlong "/"
      {"\xED\xA0\x80", false},          // surrogate
      {"\xF4\x90\x80\x80", false},      // past U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(IsUtf8(c.text), c.utf8) << c.text;
}
