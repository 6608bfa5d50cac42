// UTF-8 from outside: validity, lossy decoding and Unicode white space.
#include "core/utf8.h"

#include <gtest/gtest.h>

namespace wrenfield {
namespace {

TEST(Utf8, ValidityAndLossyDecoding) {
  const struct {
    std::string bytes;
    bool valid;
    std::string lossy;
  } cases[] = {
      {"plain", true, "plain"},
      {"Öberg ✓ 𝄞", true, "Öberg ✓ 𝄞"},
      {"\xC0\xAF", false, "\uFFFD\uFFFD"},           // an overlong slash
      {"\xED\xA0\x80", false, "\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"\xF4\x90\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"ab\xE2\x82", false, "ab\uFFFD"},             // cut short: one replacement for the whole prefix
      {std::string("a\0b", 3), true, std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.lossy;
    EXPECT_EQ(lossy_utf8(c.bytes), c.lossy);
    EXPECT_TRUE(is_valid_utf8(lossy_utf8(c.bytes)));
  }
}

TEST(Utf8, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_unicode_whitespace("\u3000\t https://example.test/ \u00A0\u2029"), "https://example.test/");
  EXPECT_EQ(trim_unicode_whitespace(" \u200B x"), "\u200B x") << "a zero-width space is not white space";
  EXPECT_EQ(trim_unicode_whitespace(" \n "), "");
  EXPECT_EQ(trim_unicode_whitespace("é"), "é");
}

}  // namespace
}  // namespace wrenfield
