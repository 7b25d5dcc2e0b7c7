// The suite's own texts, CP866 on disk, shown in UTF-8.
#include <gtest/gtest.h>

#include "suite/src/dvl_internal.h"

namespace {

// The signs that take three bytes in UTF-8 are kept whole, however many a text holds.
TEST(DvlUtf8Of, SignsOfThreeBytesKeptWhole) {
  EXPECT_EQ(dvl::Utf8Of("\xFC"), "№");
  EXPECT_EQ(dvl::Utf8Of("\xFC\xFC"), "№№");
  EXPECT_EQ(dvl::Utf8Of("\xFC" "1 \x8D\xA0\xE1\xAE\xE1"), "№1 Насос");
}

}  // namespace
