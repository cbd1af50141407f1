/*
 * Pins down how two trimming functions differ in what they count as blank, and how far case
 * folding reaches.
 */
#include "util/strings.h"

#include <gtest/gtest.h>

namespace util {
namespace {

TEST(StringsTest, TrimSpaceRemovesUnicodeWhiteSpace) {
  EXPECT_EQ(TrimSpace("  a b \t\n"), "a b");
  EXPECT_EQ(TrimSpace("\u3000仓库\u3000\u00A0"), "仓库");
  EXPECT_EQ(TrimSpace("\u2003"), "");
  // White space between other characters stays.
  EXPECT_EQ(TrimSpace("中\u3000文"), "中\u3000文");
  EXPECT_EQ(TrimSpace(""), "");
}

TEST(StringsTest, TrimBlanksRemovesOnlySpacesAndTabs) {
  EXPECT_EQ(TrimBlanks(" \t7 \t"), "7");
  EXPECT_EQ(TrimBlanks("\u30007"), "\u30007");
  EXPECT_EQ(TrimBlanks("   "), "");
}

TEST(StringsTest, EqualsIgnoreCaseFoldsAsciiLettersOnly) {
  EXPECT_TRUE(EqualsIgnoreCase("Multipart/Form-Data", "multipart/form-data"));
  EXPECT_TRUE(EqualsIgnoreCase("", ""));
  EXPECT_FALSE(EqualsIgnoreCase("Content-Length", "Content-Lengt"));
  EXPECT_FALSE(EqualsIgnoreCase("a-b", "a_b"));
  // These are UTF-8 Ä and ä, whose last bytes differ by 0x20 just as ASCII cases do; folding every
  // byte blindly would match them.
  EXPECT_FALSE(EqualsIgnoreCase("\xc3\x84", "\xc3\xa4"));
}

}  // namespace
}  // namespace util
