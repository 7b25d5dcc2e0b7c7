// Numbers read from typed texts and file columns: the whole text a number, a decimal comma
// taken as meant, anything more refused, alike in the C locale and in a decimal-comma locale.
#include "client/numtext.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace {

struct RealCase {
  const char* text;
  bool taken;
  double value;
};

const RealCase kReals[] = {
    {"3.5", true, 3.5},       {"3,5", true, 3.5},        {" -0,25 ", true, -0.25},
    {"+7", true, 7},          {"4e-7", true, 4e-7},      {"1,5E3", true, 1500},
    {",5", true, 0.5},        {"5.", true, 5},           {"\t12\t", true, 12},
    {"12a", false, 0},        {"3,5,0", false, 0},       {"1.234,5", false, 0},
    {"1 234", false, 0},      {"", false, 0},            {"  ", false, 0},
    {"-", false, 0},          {".", false, 0},           {"nan", false, 0},
    {"inf", false, 0},        {"-infinity", false, 0},   {"1e999", false, 0},
    {"0x10", false, 0},       {"1e", false, 0},          {"abc", false, 0},
    {"++1", false, 0},        {"3.5 бар", false, 0},
};

void CheckReals() {
  for (const RealCase& c : kReals) {
    double v = -42;
    EXPECT_EQ(TextToReal(c.text, &v), c.taken) << c.text;
    EXPECT_EQ(v, c.taken ? c.value : -42) << c.text;
  }
  double v = 0;
  EXPECT_FALSE(TextToReal(std::string("1\0" "5", 3), &v));
  EXPECT_FALSE(TextToReal(static_cast<const char*>(nullptr), &v));
}

TEST(NumberText, RealsAsAWholeWithAPointOrAComma) { CheckReals(); }

// The same in a process whose C library writes and reads a decimal comma.
TEST(NumberText, RealsReadAlikeUnderADecimalCommaLocale) {
  if (!std::setlocale(LC_ALL, "ru_RU.UTF-8")) GTEST_SKIP() << "ru_RU.UTF-8 is not made on this machine";
  CheckReals();
  std::setlocale(LC_ALL, "C");
}

TEST(NumberText, WholeNumbersWithinTheirRange) {
  struct Case {
    const char* text;
    long long low, high;
    int base;
    bool taken;
    long long value;
  } cases[] = {
      {"42", 0, 255, 10, true, 42},          {" -5 ", -32768, 32767, 10, true, -5},
      {"+9", 0, 9, 10, true, 9},             {"256", 0, 255, 10, false, 0},
      {"70000", 0, 65535, 10, false, 0},     {"-1", 0, 65535, 10, false, 0},
      {"3,5", 0, 100, 10, false, 0},         {"3.0", 0, 100, 10, false, 0},
      {"12a", 0, 100, 10, false, 0},         {"", 0, 100, 10, false, 0},
      {"ff", 0, 255, 16, true, 255},         {"0x1F", 0, 255, 16, true, 31},
      {"0x", 0, 255, 16, false, 0},          {"g", 0, 255, 16, false, 0},
      {"99999999999999999999", -1, 1, 10, false, 0},
      {"-9223372036854775808", INT64_MIN, 0, 10, true, INT64_MIN},
  };
  for (const Case& c : cases) {
    long long v = -42;
    EXPECT_EQ(TextToWhole(c.text, c.low, c.high, &v, c.base), c.taken) << c.text;
    EXPECT_EQ(v, c.taken ? c.value : -42) << c.text;
  }
}

TEST(NumberText, HowFarATextIsANumber) {
  EXPECT_EQ(NumberPrefixLength("12a", true), 2u);
  EXPECT_EQ(NumberPrefixLength("12,5x", true), 4u);
  EXPECT_EQ(NumberPrefixLength("12,5x", false), 2u);
  EXPECT_EQ(NumberPrefixLength(" -3e2z", true), 5u);
  EXPECT_EQ(NumberPrefixLength("1e", true), 1u);
  EXPECT_EQ(NumberPrefixLength("abc", true), 0u);
  EXPECT_EQ(NumberPrefixLength("", false), 0u);
}

}  // namespace

// What an edit inserted is made of whole letters: Cyrillic letters sharing their lead byte
// (or their last byte) with the neighbour are reported whole.
TEST(NumberText, AnInsertionIsMadeOfWholeLetters) {
  struct Case {
    const char *before, *after, *head, *inserted, *tail;
  } cases[] = {
      {"аб", "авб", "а", "в", "б"},       {"авб", "гвб", "", "г", "вб"},
      {"гвб", "гдевб", "г", "де", "вб"},  {"гдевб", "гдвб", "гд", "", "вб"},
      {"пс", "прс", "п", "р", "с"},       {"ab", "a1b", "a", "1", "b"},
      {"", "ж", "", "ж", ""},             {"ёё", "ё", "ё", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    const TextInsertion edit = TextInserted(c.before, c.after);
    EXPECT_EQ(edit.head, c.head);
    EXPECT_EQ(edit.inserted, c.inserted);
    EXPECT_EQ(edit.tail, c.tail);
  }
}

// With the caret the field shows after the edit, the insertion ends there, though its first
// letters are those beside it ("53y" between the 2 and the 5 of "125" was found as "3y5" after
// "125", and the field kept "1253"); a caret that does not end the change is no help.
TEST(NumberText, AnInsertionEndsAtTheCaret) {
  struct Case {
    const char *before, *after;
    int caret;
    const char *head, *inserted, *tail;
  } cases[] = {
      {"125", "1253y5", 5, "12", "53y", "5"},   {"125", "125y5", 4, "12", "5y", "5"},
      {"1000", "10x000", 3, "1", "0x", "000"},  {"125", "1235", 3, "12", "3", "5"},
      {"аб", "аввб", 3, "а", "вв", "б"},        {"1245", "125", 2, "12", "", "5"},
      {"125", "1253y5", 1, "125", "3y5", ""},   {"12", "1😀2", 3, "1", "😀", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.after) + " at " + std::to_string(c.caret));
    const TextInsertion edit = TextInserted(c.before, c.after, c.caret);
    EXPECT_EQ(edit.head, c.head);
    EXPECT_EQ(edit.inserted, c.inserted);
    EXPECT_EQ(edit.tail, c.tail);
  }
}

namespace {

TEST(NumberText, ANumberToldHasItsDigits) {
  struct Case {
    double value;
    int decimals;
    size_t max;
    const char* told;
  } cases[] = {
      {1234.567, 3, 20, "1234.567"},   {1234567, 2, 20, "1234567.00"},
      {62.5, 1, 20, "62.5"},           {4e-07, -1, 0, "4e-07"},
      {1234.567, -1, 20, "1234.567"},  {1234567890123.25, 9, 20, "1234567890123.250000"},
      {1234567890123456768.0, 2, 20, "1234567890123456768"},
      {1e30, 0, 20, "1e+30"},          {0.1, -1, 0, "0.1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NumberToldText(c.value, c.decimals, c.max), c.told) << c.value << " " << c.decimals;
}

// The point's own decimals where they tell the value as it is, else every digit it has; within
// max characters either way.
TEST(NumberText, AValueToldWithAPointsDecimalsKeepsItsDigits) {
  struct Case {
    double value;
    int decimals;
    size_t max;
    const char* told;
  } cases[] = {
      {12.25, 1, 20, "12.25"},  {12.5, 1, 20, "12.5"},     {84, 1, 20, "84.0"},
      {7.125, 2, 0, "7.125"},   {-0.25, 4, 20, "-0.2500"}, {43.0123456789, 4, 20, "43.0123456789"},
      {0.5, 0, 0, "0.5"},       {3, 0, 0, "3"},            {12.25, -1, 20, "12.25"},
      {0.1, 20, 0, "0.100000000"},
      // Too long for the field: fewer digits, a whole number still.
      {1234567890123456768.0, 2, 20, "1234567890123456768"},
      {0.1234567890123456789, 3, 10, "0.12345679"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NumberToldWithDecimals(c.value, c.decimals, c.max), c.told)
        << c.value << " " << c.decimals;
}

}  // namespace

// A whole number typed into a field: a fraction is refused as such, never read as its digits
// run together ("12,5" is not 125), and so are letters and a number beyond the field's range;
// the words name what was typed.
TEST(NumberText, TypedWholeNumbersRefuseAFractionInWords) {
  struct Case {
    const char* typed;
    TypedWholeResult result;
    long long value;
    const char* named;  // a part of the words
  } cases[] = {
      {"12", kTypedWholeTaken, 12, ""},
      {" -5 ", kTypedWholeTaken, -5, ""},
      {"12,5", kTypedWholeFraction, 0, "дробное \"12,5\""},
      {"0.5", kTypedWholeFraction, 0, "\"0.5\""},
      {"7,", kTypedWholeFraction, 0, "\"7,\""},
      {"-,5", kTypedWholeFraction, 0, "\"-,5\""},
      {"12a", kTypedWholeNoNumber, 0, "\"12a\" не число"},
      {"абв", kTypedWholeNoNumber, 0, "\"абв\""},
      {"", kTypedWholeNoNumber, 0, "\"\""},
      {"-", kTypedWholeNoNumber, 0, "\"-\""},
      {",", kTypedWholeNoNumber, 0, "\",\""},
      {"1e3", kTypedWholeNoNumber, 0, "\"1e3\""},
      {"70000", kTypedWholeOutOfRange, 0, "70000 вне пределов от -100 до 32767"},
      {"-101", kTypedWholeOutOfRange, 0, "-101 вне пределов"},
      {"99999999999999999999", kTypedWholeOutOfRange, 0, "99999999999999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    long long v = -42;
    EXPECT_EQ(TypedTextToWhole(c.typed, -100, 32767, &v), c.result);
    EXPECT_EQ(v, c.result == kTypedWholeTaken ? c.value : -42);
    const std::string words = TypedWholeRefusal(c.result, c.typed, -100, 32767);
    if (c.result == kTypedWholeTaken) EXPECT_EQ(words, "");
    else EXPECT_NE(words.find(c.named), std::string::npos) << words;
  }
}
